/*
 * Provides colour values and a small component tree in which owners delete what they own. A
 * component joins its owner's list on construction, and destroying the owner destroys the list
 * from its end. Apart from ownership, two components can link through FreeNotification, so that
 * each hears through Notification when the other goes. The lists hold raw pointers, so the order
 * of unlinking, notifying and deleting is what keeps them valid. Nothing here locks, so a tree
 * must not be changed from two threads at once.
 */
#pragma once
// Temporary local copies of shared runtime names until the shared headers land on main.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/types.h"

class TObject {
public:
    // Virtual so that deleting through a base pointer, as DestroyComponents does, runs the derived
    // destructor.
    virtual ~TObject() = default;
};
class TPersistent : public TObject {};
using TNotifyEvent = std::function<void(TObject* Sender)>;

using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clScrollBar = 0x80000000, clBackground = 0x80000001, clActiveCaption = 0x80000002,
                 clInactiveCaption = 0x80000003, clMenu = 0x80000004, clWindow = 0x80000005,
                 clWindowFrame = 0x80000006, clMenuText = 0x80000007, clWindowText = 0x80000008,
                 clCaptionText = 0x80000009, clActiveBorder = 0x8000000A, clInactiveBorder = 0x8000000B,
                 clAppWorkSpace = 0x8000000C, clHighlight = 0x8000000D, clHighlightText = 0x8000000E,
                 clBtnFace = 0x8000000F, clBtnShadow = 0x80000010, clGrayText = 0x80000011,
                 clBtnText = 0x80000012, clInactiveCaptionText = 0x80000013, clBtnHighlight = 0x80000014,
                 cl3DDkShadow = 0x80000015, cl3DLight = 0x80000016, clInfoText = 0x80000017,
                 clInfoBk = 0x80000018;
inline TColor ColorToRGB(TColor c)
{
    // The order must match the system colour constants: clBtnFace is 0x8000000F and takes entry
    // 15, 0xF0F0F0.
    static const TColor sys[] = {0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464,
                                 0x000000, 0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933,
                                 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF,
                                 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF};
    // Only a top byte of exactly 0x80 marks a system colour; clNone and clDefault pass through
    // unchanged. An index past the table gives black.
    if ((c & 0xFF000000u) == 0x80000000u) {
        unsigned i = c & 0xFF;
        return i < sizeof(sys) / sizeof(sys[0]) ? sys[i] : 0;
    }
    return c;
}

enum TOperation { opInsert, opRemove };
enum TComponentStateBit : unsigned { csLoading = 1, csReading = 2, csWriting = 4, csDestroying = 8,
                                     csDesigning = 16 };

class TComponent : public TPersistent {
public:
    // The owner's Notification runs while the new component is still only a TComponent, so a
    // handler must not use its derived part yet.
    explicit TComponent(TComponent* AOwner) { if (AOwner) AOwner->InsertComponent(this); }
    ~TComponent() override
    {
        Destroying();
        // Partners are unlinked first, then told. Both loops walk a copy, because a handler may
        // change fFree.
        for (auto* c : std::vector<TComponent*>(fFree)) c->RemoveFreeNotification(this);
        for (auto* c : std::vector<TComponent*>(fFree)) c->Notification(this, opRemove);
        fFree.clear();
        // The derived parts are already gone here, so Notification calls on this object reach only
        // the empty base version. A derived class that must hear of its children going has to call
        // DestroyComponents in its own destructor.
        DestroyComponents();
        if (fOwner) fOwner->RemoveComponent(this);
    }
    TComponent* Owner() const { return fOwner; }
    const AnsiString& Name() const { return fName; }
    virtual void SetName(const AnsiString& n) { fName = n; }
    int ComponentCount() const { return int(fComps.size()); }
    // An index out of range throws std::out_of_range.
    TComponent* Components(int i) const { return fComps.at(i); }
    int ComponentIndex() const
    {
        if (!fOwner) return -1;
        auto& v = fOwner->fComps;
        return int(std::find(v.begin(), v.end(), this) - v.begin());
    }
    // Searches direct children only, ignoring letter case, and returns the first match or null.
    TComponent* FindComponent(const AnsiString& n) const
    {
        for (auto* c : fComps) {
            if (c->fName.size() == n.size() &&
                std::equal(n.begin(), n.end(), c->fName.begin(),
                           [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
                return c;
        }
        return nullptr;
    }
    unsigned ComponentState() const { return fState; }
    intptr_t Tag() const { return fTag; }
    void SetTag(intptr_t t) { fTag = t; }
    void FreeNotification(TComponent* c)
    {
        if (!c || c == this) return;
        if (std::find(fFree.begin(), fFree.end(), c) == fFree.end()) fFree.push_back(c);
        // The link is made on both sides, so whichever component dies first can reach the other.
        // Repeated calls add nothing.
        if (std::find(c->fFree.begin(), c->fFree.end(), this) == c->fFree.end()) c->fFree.push_back(this);
    }
    void RemoveFreeNotification(TComponent* c)
    {
        fFree.erase(std::remove(fFree.begin(), fFree.end(), c), fFree.end());
    }
    void InsertComponent(TComponent* c)
    {
        c->fOwner = this;
        fComps.push_back(c);
        // Sent after linking, so a handler already sees the owner and the list entry.
        Notification(c, opInsert);
    }
    void RemoveComponent(TComponent* c)
    {
        // Sent before unlinking, so the handler can still ask for the component's owner and index.
        Notification(c, opRemove);
        fComps.erase(std::remove(fComps.begin(), fComps.end(), c), fComps.end());
        c->fOwner = nullptr;
    }
    void DestroyComponents()
    {
        // The list is read afresh each time, as deleting one child may remove others. Newest
        // children go first.
        while (!fComps.empty()) {
            TComponent* c = fComps.back();
            // Clears the child's owner, so its destructor does not try to remove itself again.
            RemoveComponent(c);
            delete c;
        }
    }
    void Destroying() { fState |= csDestroying; }
    virtual void Loaded() { fState &= ~unsigned(csLoading); }

protected:
    virtual void Notification(TComponent*, TOperation) {}
    unsigned fState = 0;

private:
    TComponent* fOwner = nullptr;
    AnsiString fName;
    intptr_t fTag = 0;
    // Owned: these are deleted with this component, so they must have been created with new.
    std::vector<TComponent*> fComps;
    // Not owned, only notified.
    std::vector<TComponent*> fFree;
};
