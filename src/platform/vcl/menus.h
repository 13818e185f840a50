#pragma once
// Menus: main menus, popup menus and their items. A popup runs its own event loop and returns after the
// chosen item's click handler has run.

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

class TMenu;
class TImageList;
class TAction;

using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, unsigned State)>;
using TMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;
enum : unsigned {
    odMenuSelected = 1,
    odMenuGrayed = 2,
    odMenuDisabled = 4,
    odMenuChecked = 8,
    odMenuDefault = 32,
    odMenuNoAccel = 0x100
};

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
// Whether access keys and doubled separators are put right by the menu itself (kept as data).
enum TMenuItemAutoFlag { maAutomatic, maManual, maParent };

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const AnsiString& Caption() const { return fCaption; }
    void SetCaption(const AnsiString& v) { fCaption = v; }
    bool IsLine() const { return fCaption == "-"; }
    bool Checked() const { return fChecked; }
    void SetChecked(bool v);
    bool RadioItem() const { return fRadioItem; }
    void SetRadioItem(bool v) { fRadioItem = v; }
    Byte GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(Byte v) { fGroupIndex = v; }
    bool AutoCheck() const { return fAutoCheck; }
    void SetAutoCheck(bool v) { fAutoCheck = v; }
    bool Default() const { return fDefault; }
    void SetDefault(bool v) { fDefault = v; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v) { fEnabled = v; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool v) { fVisible = v; }
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut v) { fShortCut = v; }
    const AnsiString& Hint() const { return fHint; }
    void SetHint(const AnsiString& v) { fHint = v; }
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int v) { fImageIndex = v; }
    int HelpContext() const { return fHelpContext; }
    void SetHelpContext(int v) { fHelpContext = v; }
    TAction* Action() const { return fAction; }
    void SetAction(TAction* a);
    // Starts a new column of the menu (kept for owners that lay out their own menus).
    TMenuBreak Break() const { return fBreak; }
    void SetBreak(TMenuBreak v) { fBreak = v; }
    // The picture drawn before the caption (with its transparent colour left out when the bitmap is
    // transparent); made on first use.
    TBitmap* Bitmap();
    bool HasBitmap() const { return fBitmap && !fBitmap->Empty(); }
    TMenuItemAutoFlag AutoHotkeys() const { return fAutoHotkeys; }
    void SetAutoHotkeys(TMenuItemAutoFlag v) { fAutoHotkeys = v; }
    TMenuItemAutoFlag AutoLineReduction() const { return fAutoLineReduction; }
    void SetAutoLineReduction(TMenuItemAutoFlag v) { fAutoLineReduction = v; }
    // The images of the item's sub-menu (none: the menu's).
    TImageList* SubMenuImages() const { return fSubMenuImages; }
    void SetSubMenuImages(TImageList* v) { fSubMenuImages = v; }

    int Count() const { return int(fItems.size()); }
    TMenuItem* Items(int i) const { return fItems.at(i); }
    TMenuItem* Parent() const { return fParent; }
    int MenuIndex() const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Delete(int index);
    // Frees every sub-item.
    void Clear();
    TMenuItem* Find(const AnsiString& caption) const;
    int IndexOf(const TMenuItem* item) const;
    TMenu* GetParentMenu() const;

    // Runs the item as if chosen: auto-check, action, OnClick.
    virtual void Click();
    // The size of an owner-drawn line: OnMeasureItem may change the proposed width and height.
    virtual void MeasureItem(TCanvas* canvas, int& width, int& height);
    // Draws an owner-drawn line (topLevel: an item of a menu bar): OnAdvancedDrawItem when assigned, else
    // the plain look (picture or check mark, caption); then OnDrawItem.
    virtual void AdvancedDrawItem(TCanvas* canvas, const TRect& rect, unsigned state, bool topLevel);
    TNotifyEvent OnClick;
    TMenuMeasureItemEvent OnMeasureItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
    TMenuDrawItemEvent OnDrawItem;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    friend class TMenu;
    AnsiString fCaption;
    bool fChecked = false, fRadioItem = false, fAutoCheck = false, fDefault = false;
    bool fEnabled = true, fVisible = true;
    Byte fGroupIndex = 0;
    TShortCut fShortCut = 0;
    AnsiString fHint;
    int fImageIndex = -1;
    int fHelpContext = 0;
    TAction* fAction = nullptr;
    TMenuBreak fBreak = mbNone;
    TMenuItemAutoFlag fAutoHotkeys = maParent, fAutoLineReduction = maParent;
    TImageList* fSubMenuImages = nullptr;
    std::unique_ptr<TBitmap> fBitmap;
    std::vector<TMenuItem*> fItems;
    TMenuItem* fParent = nullptr;
    TMenu* fMenu = nullptr;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    TMenuItem* Items() const { return fItems; }
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* v) { fImages = v; }
    bool OwnerDraw() const { return fOwnerDraw; }
    void SetOwnerDraw(bool v) { fOwnerDraw = v; }
    // Runs the item with that shortcut (enabled and visible, searched in depth); true when found.
    bool IsShortCut(TShortCut sc);
    TMenuItem* FindItem(TShortCut sc) const;
    // Told when the highlighted line of an open menu of this menu changes: the item (a separator too),
    // or null when the menu closed.
    std::function<void(TMenuItem* item)> OnItemSelect;
    // Told when F1 is pressed while a line of an open menu is highlighted.
    std::function<void(TMenuItem* item)> OnItemHelp;

protected:
    TMenuItem* fItems;
    TImageList* fImages = nullptr;
    bool fOwnerDraw = false;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;
    // Shows the menu at a screen point; returns after the chosen item's handler ran (or the menu was
    // dismissed).
    virtual void Popup(int x, int y);
    bool AutoPopup() const { return fAutoPopup; }
    void SetAutoPopup(bool v) { fAutoPopup = v; }
    TComponent* PopupComponent() const { return fPopupComponent; }
    void SetPopupComponent(TComponent* c) { fPopupComponent = c; }
    TPopupAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TPopupAlignment v) { fAlignment = v; }
    TPoint PopupPoint() const { return fPopupPoint; }
    // The popup being shown now, if any.
    static TPopupMenu* Dropped();
    // Closes a dropped popup without choosing (used by tests and by shutdown).
    static void CloseDropped();
    TNotifyEvent OnPopup;
    TNotifyEvent OnClose;

private:
    bool fAutoPopup = true;
    TComponent* fPopupComponent = nullptr;
    TPopupAlignment fAlignment = paLeft;
    TPoint fPopupPoint;
};

// The menu item a test or the event loop chooses in the dropped popup (by caption, "&" ignored).
bool ChooseDroppedMenuItem(const AnsiString& caption);
// A key pressed and released in the dropped popup, as the user's keyboard gives it (tests).
bool PressKeyInDroppedMenu(Word key);
// Paints the dropped popup at once, as the screen would show it now (tests that watch its drawing).
bool PaintDroppedMenu();

// The screen rectangle of the line highlighted now in an open menu (empty while none is): a hint placed
// beside the open menu is placed by it, wherever the mouse is.
TRect HighlightedMenuLine();
