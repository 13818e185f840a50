#pragma once
// Themed tabs: a row of tabs along the bottom edge in the Tabs face's look (text on a coloured body
// between sloped edges, the selected tab in its own colour, a base line), a two-arrow scroller when the
// tabs do not fit, and an optional paged container whose page follows the selected tab.

#include <functional>
#include <memory>
#include <vector>

#include "face/fcctrl_containers.h"

class TLeadTabs;

enum TEdgeType { etNone, etFirstIsSel, etFirstNotSel, etLastIsSel, etLastNotSel, etNotSelToSel, etSelToNotSel, etNotSelToNotSel };

// The tab texts; every change repaints the control and keeps TabIndex on a tab.
class TTabList : public TStringList {
public:
    explicit TTabList(TLeadTabs* tabs) : fTabs(tabs) {}
    int Add(const AnsiString& s) override;
    int Add(AnsiString&& s) override { return Add(static_cast<const AnsiString&>(s)); }
    void Insert(int index, const AnsiString& s) override;
    void Insert(int index, AnsiString&& s) override { Insert(index, static_cast<const AnsiString&>(s)); }
    void Put(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    void AddStrings(const TStrings& strings) override;

private:
    TLeadTabs* fTabs;
};

// The two arrows that scroll the tab row, 23 x 13 pixels.
class TScroller : public TCustomControl {
public:
    explicit TScroller(TComponent* owner);
    int Min() const { return fMin; }
    int Max() const { return fMax; }
    int Position() const { return fPosition; }
    void SetMin(int v);
    void SetMax(int v);
    void SetPosition(int v);
    int Change = 1;
    bool CanScrollLeft() const { return fMin < fPosition; }
    bool CanScrollRight() const { return fPosition < fMax; }
    TNotifyEvent OnClick;

protected:
    void Paint() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

private:
    int fMin = 0, fMax = 0, fPosition = 0;
    int fArrow = 0;
    bool fPressed = false, fDown = false;
};

using TTabChangeEvent = std::function<void(TObject* sender, int newIndex, bool& allow)>;

class TLeadTabs : public JFaceWinControl {
public:
    explicit TLeadTabs(TComponent* owner);
    ~TLeadTabs() override;

    TLeafs* Leafs() const { return fLeafs; }
    void SetLeafs(TLeafs* l);
    TStrings* Tabs() const { return fTabs.get(); }
    void SetTabList(const TStrings& strings);
    int TabIndex() const { return fTabIndex; }
    void SetTabIndex(int index);
    void SelectNext(bool forward);
    int TabHeight() const { return fTabHeight; }
    void SetTabHeight(int h);
    bool AutoScroll() const { return fAutoScroll; }
    void SetAutoScroll(bool v);
    int FirstIndex() const { return fFirstIndex; }
    void SetFirstIndex(int index);
    int VisibleCount() const { return int(fPositions.size()); }
    int RowHeight() const { return fRowHeight; }
    TScroller* Scroller() const { return fScroller; }

    int ItemAtPos(TPoint p) const;
    TRect ItemRect(int position) const;
    int ItemWidth(int tabIndex);
    // The visible tabs: left x and text-area width each.
    const std::vector<std::pair<int, int>>& Positions() const { return fPositions; }
    void FixTabPos();
    void CreateEdgeParts();
    // Lays the row out as a paint would (tests and the benchmark measure with it).
    void LayOut();

    TFaceSet* GetFace() const override;
    TTabsFace* Face() const;
    void ThemeChanged() override;

    TTabChangeEvent OnChange;
    // Text widths in the face font; tests set their own.
    std::function<int(const AnsiString&)> TextWidthHook;

protected:
    friend class TTabList;
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void Notification(TComponent* c, TOperation op) override;
    int DialogCode() const override { return DLGC_WANTALLKEYS; }
    void Dispatch(TMessage& m) override;
    void TabIndexMoved(int v) { fTabIndex = v; }

private:
    int StartX() const;
    int EndX(bool narrowed) const;
    void LayOutTabs(int end);
    void DrawEdge(TCanvas& c, TEdgeType kind, int x, int y);
    TLeafs* fLeafs = nullptr;
    std::unique_ptr<TTabList> fTabs;
    int fTabIndex = -1, fTabHeight = 0;
    bool fAutoScroll = true;
    int fFirstIndex = 0, fRowHeight = 24;
    std::vector<std::pair<int, int>> fPositions;
    TScroller* fScroller = nullptr;
    bool fFixPending = false;
};
