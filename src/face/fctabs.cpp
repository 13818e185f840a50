// Themed tabs, their list of texts and the scroller.

#include <algorithm>

#include "face/face_theme.h"
#include "face/fctabs.h"

// -------------------------------------------------------------------------------------------- TTabList

int TTabList::Add(const AnsiString& s) {
    const int i = TStringList::Add(s);
    fTabs->Invalidate();
    return i;
}

// A tab put at or before the selected one pushes it up: with tab 2 selected, inserting at 1 makes
// the index 3. With no selection (-1) the test can't hold, so nothing moves.
void TTabList::Insert(int index, const AnsiString& s) {
    TStringList::Insert(index, s);
    if (index <= fTabs->TabIndex()) fTabs->TabIndexMoved(fTabs->TabIndex() + 1);
    fTabs->Invalidate();
}

void TTabList::Put(int index, const AnsiString& s) {
    TStringList::Put(index, s);
    fTabs->Invalidate();
}

void TTabList::Delete(int index) {
    // Read before the deletion, since the tests below compare against the index as it stood with
    // the old list.
    const int selected = fTabs->TabIndex();
    TStringList::Delete(index);
    // A tab before the selected one leaves: the same tab stays selected, one place lower, as Insert
    // raises the index for a tab put before it.
    if (index < selected) fTabs->TabIndexMoved(selected - 1);
    // If the selected tab goes, its index now names the tab that followed it. If it was the last,
    // the index drops to the new last tab, or to -1 once the list is empty.
    if (fTabs->TabIndex() > Count() - 1) fTabs->TabIndexMoved(Count() - 1);
    fTabs->Invalidate();
    // The selection now stands on another tab, or on none, so the handler must cope with a
    // TabIndex of -1.
    if (index == selected && fTabs->OnClick) fTabs->OnClick(fTabs);
}

void TTabList::Clear() {
    TStringList::Clear();
    fTabs->TabIndexMoved(-1);
    fTabs->Invalidate();
}

void TTabList::AddStrings(const TStrings& strings) {
    TStringList::AddStrings(strings);
    fTabs->Invalidate();
}

// ------------------------------------------------------------------------------------------- TScroller

TScroller::TScroller(TComponent* owner) : TCustomControl(owner) {
    // Paint and the mouse methods rely on this size: the second arrow is drawn at x 11, clicks are
    // split at x 12 and the height is 13.
    SetBounds(0, 0, 23, 13);
}

void TScroller::SetMin(int v) {
    // A minimum that does not lie below the maximum is ignored. The position is left alone here;
    // SetPosition is what brings it into range.
    if (v < fMax) fMin = v, Invalidate();
}

void TScroller::SetMax(int v) {
    if (v > fMin) fMax = v, Invalidate();
}

void TScroller::SetPosition(int v) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    v = std::clamp(v, fMin, std::max(fMin, fMax));
    if (v == fPosition) return;
    fPosition = v;
    Invalidate();
    // Runs for a change made by code as well as by the mouse, which is why TLeadTabs::LayOut
    // detaches the handler while it sets the position.
    if (OnClick) OnClick(this);
}

void TScroller::Paint() {
    TCanvas* c = Canvas();
    auto draw = [&](bool left, int x) {
        const bool can = left ? CanScrollLeft() : CanScrollRight();
        const bool down = fPressed && fDown && fArrow == (left ? 0 : 1);
        TBitmap bmp;
        // The disabled picture wins over the pressed one. A left arrow held down gives "SBLEFTDN",
        // one with nothing to scroll to gives "SBLEFTDIS".
        bmp.LoadFromResourceName(AnsiString(left ? "SBLEFT" : "SBRIGHT") + (!can ? "DIS" : down ? "DN" : ""));
        c->Draw(x, 0, &bmp);
    };
    draw(true, 0);
    draw(false, 11);
}

void TScroller::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft) return;
    fArrow = x < 12 ? 0 : 1;
    // An arrow that has nowhere to go never enters the pressed state, so the move and release
    // handlers ignore the rest of the click.
    if (fArrow == 0 ? !CanScrollLeft() : !CanScrollRight()) return;
    fPressed = fDown = true;
    Invalidate();
}

void TScroller::MouseMove(TShiftState s, int x, int y) {
    TCustomControl::MouseMove(s, x, y);
    if (!fPressed) return;
    // While the button is held, the arrow follows the pointer: it rises when the pointer leaves
    // its 12 by 13 area and sinks again on return.
    const int left = fArrow == 0 ? 0 : 12;
    const bool inside = x >= left && x < left + 12 && y >= 0 && y < 13;
    if (inside != fDown) {
        fDown = inside;
        Invalidate();
    }
}

void TScroller::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseUp(b, s, x, y);
    if (!fPressed) return;
    fPressed = false;
    // The scroll happens on release, and only over the arrow first pressed; dragging off before
    // letting go cancels it. SetPosition clamps a step of Change that would pass either end.
    if (fDown) {
        fDown = false;
        SetPosition(fPosition + (fArrow == 0 ? -Change : Change));
    }
    Invalidate();
}

// ------------------------------------------------------------------------------------------ TLeadTabs

TLeadTabs::TLeadTabs(TComponent* owner) : JFaceWinControl(owner), fTabs(std::make_unique<TTabList>(this)) {
    SetBounds(0, 0, 185, 21);
    fScroller = new TScroller(this);
    fScroller->SetParent(this);
    fScroller->SetTop(3);
    fScroller->SetVisible(false);
    // Route from an arrow click to the row: the scroller's position becomes the index of the first
    // tab shown.
    fScroller->OnClick = [this](TObject*) { SetFirstIndex(fScroller->Position()); };
    CreateEdgeParts();
}

TLeadTabs::~TLeadTabs() = default;

TFaceSet* TLeadTabs::GetFace() const {
    return THEME ? THEME->Tabs : nullptr;
}

// Null without a theme, so the measuring methods carry fallback sizes and Paint draws nothing.
TTabsFace* TLeadTabs::Face() const {
    return THEME ? THEME->Tabs : nullptr;
}

void TLeadTabs::ThemeChanged() {
    // The row height may be measured from the theme's font or taken from its TabHeight, so it is
    // worked out again below.
    if (TTabsFace* f = Face()) Font()->Assign(*f->Font());
    CreateEdgeParts();
    Invalidate();
}

void TLeadTabs::SetLeafs(TLeafs* l) {
    // The notifications keep fLeafs from dangling: when the component is destroyed, Notification
    // clears the pointer. The old one is unsubscribed before the new one is taken.
    if (fLeafs) fLeafs->RemoveFreeNotification(this);
    fLeafs = l;
    if (l) l->FreeNotification(this);
}

void TLeadTabs::Notification(TComponent* c, TOperation op) {
    JFaceWinControl::Notification(c, op);
    if (op == opRemove && c == fLeafs) fLeafs = nullptr;
}

void TLeadTabs::SetTabList(const TStrings& strings) {
    fTabs->TStringList::Assign(&strings);
    // Forces a real change: were the old index 0, SetTabIndex(0) would return at once, without
    // OnChange, the page switch or OnClick for the new first tab.
    fTabIndex = -1;
    if (fTabs->Count() > 0)
        SetTabIndex(0);
    else
        Invalidate();
}

void TLeadTabs::SetTabIndex(int index) {
    if (index == fTabIndex) return;
    index = std::clamp(index, -1, fTabs->Count() - 1);
    // Tested again after clamping: with three tabs and the last selected, a request for 9 becomes
    // 2 and raises no events.
    if (index == fTabIndex) return;
    bool allow = true;
    // The handler can refuse by clearing allow. TabIndex still gives the old tab here, and nothing
    // has been changed yet.
    if (OnChange) OnChange(this, index, allow);
    if (!allow) return;
    if (fLeafs) fLeafs->SetPageNumber(index);
    // Set before FixTabPos, which scrolls to fTabIndex, and before OnClick, whose handler then
    // sees the new index.
    fTabIndex = index;
    FixTabPos();
    if (OnClick) OnClick(this);
    Invalidate();
}

void TLeadTabs::SelectNext(bool forward) {
    const int n = fTabs->Count();
    if (n < 2) return;
    // Wraps at both ends: with three tabs, forward from 2 gives 0, and back from 0 gives (0 - 1 +
    // 3) % 3 = 2.
    SetTabIndex(forward ? (fTabIndex + 1) % n : (fTabIndex - 1 + n) % n);
}

void TLeadTabs::SetTabHeight(int h) {
    if (h == fTabHeight) return;
    const int old = fTabHeight;
    // CreateEdgeParts reads fTabHeight, so it has to be set first; if that call throws, the old
    // value is put back.
    fTabHeight = h;
    try {
        CreateEdgeParts();
    } catch (...) {
        fTabHeight = old;
        throw;
    }
    Invalidate();
}

void TLeadTabs::SetAutoScroll(bool v) {
    if (v == fAutoScroll) return;
    fAutoScroll = v;
    // Hidden for now; the next paint runs LayOut, which shows it again if the tabs do not all fit.
    fScroller->SetVisible(false);
    Invalidate();
}

void TLeadTabs::SetFirstIndex(int index) {
    // An index outside the list is ignored. The positions are not updated here but by LayOut at
    // the next paint.
    if (index < 0 || index >= fTabs->Count()) return;
    fFirstIndex = index;
    Invalidate();
}

// Settles the row height: a positive fTabHeight wins, then the theme's TabHeight, then the height
// of a text line plus 4.
void TLeadTabs::CreateEdgeParts() {
    TTabsFace* f = Face();
    if (fTabHeight > 0)
        fRowHeight = fTabHeight;
    else if (f && f->TabHeight > 0)
        fRowHeight = f->TabHeight;
    else {
        // A one-pixel bitmap lends a canvas for measuring, so no window handle of the control is
        // needed.
        TBitmap scratch;
        scratch.SetSize(1, 1);
        if (f) scratch.Canvas()->Font()->Assign(*f->Font());
        fRowHeight = scratch.Canvas()->TextHeight("T") + 4;
    }
}

// Width of a tab's body, text plus margin; the sloping edges beside it are not included and
// callers add EdgeWidth themselves.
int TLeadTabs::ItemWidth(int tabIndex) {
    const AnsiString& text = fTabs->Strings(tabIndex);
    int w;
    if (TextWidthHook)
        w = TextWidthHook(text);
    else {
        TBitmap scratch;
        scratch.SetSize(1, 1);
        scratch.Canvas()->Font()->Assign(Face() ? static_cast<const TFont&>(*Face()->Font()) : *Font());
        w = scratch.Canvas()->TextWidth(text);
    }
    return w + (Face() ? Face()->MarginText : 16);
}

// Left side of the first tab's body, leaving room for the slope that Paint draws before it.
int TLeadTabs::StartX() const {
    TTabsFace* f = Face();
    return f ? f->MarginStart + f->EdgeWidth : 0;
}

int TLeadTabs::EndX(bool narrowed) const {
    TTabsFace* f = Face();
    int end = Width() - (f ? f->MarginEnd : 0);
    // At the scroller's initial width of 23, this takes 19 pixels off the row.
    if (narrowed) end -= fScroller->Width() - 4;
    return end;
}

// Fills fPositions with the left side and width of the tab bodies, entry 0 being tab fFirstIndex.
// Bodies lie one edge width apart, since neighbours share the space of their slopes.
void TLeadTabs::LayOutTabs(int end) {
    fPositions.clear();
    const int e = Face() ? Face()->EdgeWidth : 9;
    int x = StartX();
    for (int i = fFirstIndex; i < fTabs->Count() && x < end; ++i) {
        const int w = ItemWidth(i);
        const int next = x + w + e;
        // A tab counts only if its right slope fits too. From x 10 with edge 9 and end 100, a body
        // of 40 is placed and the next starts at 59; a body of 50 would end at 118, so it is left
        // out and the loop stops.
        if (next <= end) fPositions.push_back({x, w});
        x = next;
    }
}

void TLeadTabs::LayOut() {
    fScroller->SetLeft(Width() - fScroller->Width() - 2);
    LayOutTabs(EndX(false));
    // Tabs are first laid out over the full width; if some stay hidden, a second pass leaves room
    // for the scroller.
    const bool scrolls = fAutoScroll && VisibleCount() < fTabs->Count();
    if (scrolls) LayOutTabs(EndX(true));
    fScroller->SetVisible(scrolls);
    // Resize leaves this to the next layout. It comes after the scroller's visibility is set,
    // because FixTabPos reads that to find the end of the row.
    if (fFixPending) {
        FixTabPos();
        fFixPending = false;
    }
    if (scrolls) {
        // The scroller shows the row as it is drawn, after any re-placing; setting its position here
        // must not scroll the row again.
        fScroller->SetMin(0);
        // With 8 tabs of which 5 show, the position can run from 0 to 3.
        fScroller->SetMax(fTabs->Count() - VisibleCount());
        TNotifyEvent click = std::move(fScroller->OnClick);
        // Cleared explicitly, as a moved-from function object is not guaranteed to be empty.
        fScroller->OnClick = nullptr;
        fScroller->SetPosition(fFirstIndex);
        fScroller->OnClick = std::move(click);
    }
}

// Scrolls the row so that the selected tab shows, judging by the positions of the last layout.
void TLeadTabs::FixTabPos() {
    const int n = fTabs->Count();
    if (n == 0) return;
    const int lastVisible = fFirstIndex + VisibleCount() - 1;
    if (fTabIndex > lastVisible && HandleAllocated()) {
        const bool narrowed = fAutoScroll && VisibleCount() < n - 1;
        const int room = EndX(narrowed) - StartX();
        const int e = Face() ? Face()->EdgeWidth : 9;
        // Walks back from the selected tab, taking in earlier ones while they fit, so it ends up
        // last in the row. With room 200 and edge 9, bodies of 61, 51 and 61 use 70, 130 and 200;
        // the next one back stays out.
        int first = fTabIndex, used = ItemWidth(fTabIndex) + e;
        while (first > 0 && used + ItemWidth(first - 1) + e <= room)
            used += ItemWidth(--first) + e;
        fFirstIndex = first;
    }
    if (fTabIndex >= 0 && fTabIndex < fFirstIndex) fFirstIndex = fTabIndex;
    // Keeps fPositions in step with fFirstIndex, so that a click arriving before the next paint
    // finds the right tab.
    LayOutTabs(EndX(fScroller->Visible()));
}

// Gives a place in the visible row, not an index in the list; add fFirstIndex for that. Points on
// the slopes between bodies give -1.
int TLeadTabs::ItemAtPos(TPoint p) const {
    if (p.Y < 0 || p.Y >= ClientHeight()) return -1;
    for (size_t i = 0; i < fPositions.size(); ++i)
        if (p.X >= fPositions[i].first && p.X < fPositions[i].first + fPositions[i].second) return int(i);
    return -1;
}

// Takes a place in the visible row, as ItemAtPos returns it; one outside the row gives an empty
// rectangle.
TRect TLeadTabs::ItemRect(int position) const {
    if (position < 0 || position >= int(fPositions.size())) return TRect{};
    const auto [x, w] = fPositions[size_t(position)];
    return TRect{x - 1, 2, x + w + 1, fRowHeight - 2};
}

void TLeadTabs::Resize() {
    JFaceWinControl::Resize();
    const int n = fTabs->Count();
    if (n > 1) {
        // How many tabs the new width holds, counted from the first tab: when that is more than show now
        // (the row grew), or all of them, the row ends at the last tab, so tabs scrolled out of a narrow row
        // come back once there is room for them.
        const int e = Face() ? Face()->EdgeWidth : 9;
        const int room = EndX(false) - StartX();
        int fit = 0, used = 0;
        for (int i = 0; i < n && used + ItemWidth(i) + e <= room; ++i) {
            used += ItemWidth(i) + e;
            ++fit;
        }
        // With 6 tabs, 3 showing and room for 4, the row starts at tab 2; when all 6 fit, it
        // starts at 0.
        if (VisibleCount() < fit || fit == n) fFirstIndex = n - fit;
    }
    // The positions still belong to the old width, so bringing the selected tab into view waits
    // for LayOut.
    fFixPending = true;
    Invalidate();
}

void TLeadTabs::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    JFaceWinControl::MouseDown(b, s, x, y);
    const int h = Height(), r = fRowHeight;
    // The tabs stand at the bottom of the control; clicks above the row select nothing.
    if (b != mbLeft || y <= h - r) return;
    const int e = Face() ? Face()->EdgeWidth : 9;
    // Part of the slope counts as the tab: with edge 9, 4 pixels in the upper half and 3 in the
    // lower. At no more than half an edge per side, neighbouring zones can't overlap.
    const int slop = y > h - r / 2 ? e / 3 : e / 2;
    for (size_t i = 0; i < fPositions.size(); ++i) {
        const auto [tx, w] = fPositions[i];
        if (x >= tx - slop && x < tx + w + slop) {
            SetTabIndex(fFirstIndex + int(i));
            return;
        }
    }
}

void TLeadTabs::Dispatch(TMessage& m) {
    if (m.Msg == CM_DIALOGCHAR) {
        const char ch = char(m.WParam);
        for (int i = 0; i < fTabs->Count(); ++i) {
            const AnsiString& t = fTabs->Strings(i);
            const size_t amp = t.find('&');
            // The letter after the first "&" is the access key, compared without regard to case.
            // The casts matter because toupper is undefined for negative char values.
            if (amp != AnsiString::npos && amp + 1 < t.size() &&
                std::toupper((unsigned char)t[amp + 1]) == std::toupper((unsigned char)ch)) {
                if (i != fTabIndex) SetTabIndex(i);
                // Marks the key as handled, even when its tab is already selected, and keeps it
                // from the inherited dispatch.
                m.Result = 1;
                return;
            }
        }
    }
    JFaceWinControl::Dispatch(m);
}

// Draws the slopes in one space between bodies, EdgeWidth wide, with its top left corner at x, y.
// Face() is not checked here: Paint returns early without a theme.
void TLeadTabs::DrawEdge(TCanvas& c, TEdgeType kind, int x, int y) {
    TTabsFace* f = Face();
    const int e = f->EdgeWidth, b = fRowHeight - 1;
    auto left = [&](bool selected) {
        const std::vector<TPoint> pts{{x + e, y}, {x + e - f->SlopeLeftX1, y + f->SlopeLeftY1},
                                      {x + e - f->SlopeLeftX2, y + f->SlopeLeftY2}, {x, y + b}, {x + e, y + b}, {x + e, y}};
        c.Pen()->SetColor(selected ? f->ColorSelected : f->ColorUnselected);
        c.Brush()->SetColor(selected ? f->ColorSelected : f->ColorUnselected);
        c.Polygon(pts);
        c.Pen()->SetColor(f->ColorPen);
        // Outlines just the slope, the first four points; the bottom and inner side stay unlined
        // so that the edge runs into the body.
        c.Polyline({pts[0], pts[1], pts[2], pts[3]});
        // An unselected tab gets the base line under its slope; the selected one is left open at
        // the bottom.
        if (!selected) {
            c.Pen()->SetColor(f->ColorEdge);
            c.MoveTo(x, y + b);
            c.LineTo(x + e, y + b);
        }
    };
    auto right = [&](bool selected) {
        const std::vector<TPoint> pts{{x, y}, {x + f->SlopeRightX1, y + f->SlopeRightY1},
                                      {x + f->SlopeRightX2, y + f->SlopeRightY2}, {x + e, y + b}, {x - 1, y + b}, {x, y}};
        c.Pen()->SetColor(selected ? f->ColorSelected : f->ColorUnselected);
        c.Brush()->SetColor(selected ? f->ColorSelected : f->ColorUnselected);
        c.Polygon(pts);
        c.Pen()->SetColor(f->ColorPen);
        c.Polyline({pts[0], pts[1], pts[2], pts[3]});
        if (!selected) {
            c.Pen()->SetColor(f->ColorEdge);
            c.MoveTo(x - 1, y + b);
            c.LineTo(x + e, y + b);
        }
    };
    switch (kind) {
    case etFirstIsSel: left(true); break;
    case etFirstNotSel: left(false); break;
    case etLastIsSel: right(true); break;
    case etLastNotSel: right(false); break;
    // Where two slopes share the space, the later one lies on top, so the selected tab's slope is
    // drawn second in both mixed cases.
    case etNotSelToSel: right(false), left(true); break;
    case etSelToNotSel: left(false), right(true); break;
    case etNotSelToNotSel: left(false), right(false); break;
    case etNone: break;
    }
}

void TLeadTabs::Paint() {
    TTabsFace* f = Face();
    if (!f) return;
    TCanvas& c = *Canvas();
    // Laid out afresh at each paint, so the setters need only invalidate. It must come before
    // VisibleCount and fPositions are read below.
    LayOut();
    const int h = Height(), r = fRowHeight, e = f->EdgeWidth;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Parent() ? Parent()->Color() : THEME->cFormBk);
    c.FillRect(ClientRect());
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetWidth(1);
    c.Pen()->SetColor(f->ColorEdge);
    c.MoveTo(0, h - 1);
    c.LineTo(Width(), h - 1);
    const int count = VisibleCount();
    for (int p = 0; p < count; ++p) {
        const auto [x, w] = fPositions[size_t(p)];
        const int tab = fFirstIndex + p;
        const bool first = p == 0, last = p == count - 1, selected = tab == fTabIndex, after = tab == fTabIndex + 1;
        // Each gap is drawn once, as the left edge of the tab after it. Three tabs with the middle
        // one selected give etFirstNotSel, etNotSelToSel and etSelToNotSel, then etLastNotSel to
        // close the row.
        const TEdgeType leftKind = first ? (selected ? etFirstIsSel : etFirstNotSel)
                                   : after ? etSelToNotSel
                                   : selected ? etNotSelToSel
                                              : etNotSelToNotSel;
        DrawEdge(c, leftKind, x - e, h - r);
        c.Brush()->SetColor(selected ? f->ColorSelected : f->ColorUnselected);
        // Reaches down to the control's bottom, covering the base line drawn earlier. That leaves
        // the selected tab open below; the others get the line back at the end of the loop.
        c.FillRect(TRect{x, h - r, x + w, h});
        c.Font()->Assign(*f->Font());
        // Lets the text be drawn without a background of its own; the solid style is restored for
        // the fills that follow.
        c.Brush()->SetStyle(bsClear);
        TRect tr{x, h - r, x + w, h};
        c.DrawText(fTabs->Strings(tab), tr, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        c.Brush()->SetStyle(bsSolid);
        if (last) DrawEdge(c, selected ? etLastIsSel : etLastNotSel, x + w, h - r);
        // The top border comes after the body's fill, which would otherwise paint over it.
        c.Pen()->SetColor(f->ColorPen);
        c.MoveTo(x, h - r);
        c.LineTo(x + w, h - r);
        if (!selected) {
            c.Pen()->SetColor(f->ColorEdge);
            c.MoveTo(x, h - 1);
            c.LineTo(x + w, h - 1);
        }
    }
}
