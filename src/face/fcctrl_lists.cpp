// Themed list boxes: two-column items, the locator edit, and moving items by mouse and by command.

#include "face/fcctrl_lists.h"

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_drawing.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

namespace {

// Draws list boxes in theme colours, splits each row's text into two columns, and lets the user
// find a row by typing and move rows by mouse or command. To paint a row, GetColors sets up the
// canvas, TSplitColumns draws the text and OnCustomDraw comes last. The locator edit selects a row
// as its text changes, and a click writes the row's text back with the edit's OnChange set aside.
// A drag runs from MouseDown, which keeps the pressed point, through DoStartDrag and DragOver to
// DragDrop. Drags and move commands both call DoOnMoveItem before Move, so its handler sees the
// old order.
bool BeginsWithText(const AnsiString& item, const AnsiString& text) {
    // An empty text begins every item, so a caller that wants no match for it has to test for that
    // itself.
    return item.size() >= text.size() && AnsiLowerCase(item.substr(0, text.size())) == AnsiLowerCase(text);
}

Cardinal AlignFlag(THAlignment a) {
    return a == aCenter ? DT_CENTER : a == aRight ? DT_RIGHT : DT_LEFT;
}

// The column's text rectangle: moved in by the margin on its aligned side and by 2 on the other.
TRect ColumnRect(TRect r, THAlignment align, int margin) {
    // A centred column keeps the whole rectangle and its margin has no effect.
    if (align == aLeft) {
        r.Left += margin;
        r.Right -= 2;
    } else if (align == aRight) {
        r.Right -= margin;
        r.Left += 2;
    }
    return r;
}

} // namespace

// ------------------------------------------------------------------------------------- TSplitColumns

namespace {
// A new value repaints the list box.
template <class T> void SetAndRepaint(T& field, T v, JSplitListBox* owner) {
    if (field == v) return;
    field = v;
    if (owner) owner->Invalidate();
}
} // namespace

void TSplitColumns::SetColumn1Align(THAlignment v) {
    SetAndRepaint(fColumn1Align, v, fOwner);
}
void TSplitColumns::SetColumn2Align(THAlignment v) {
    SetAndRepaint(fColumn2Align, v, fOwner);
}
void TSplitColumns::SetColumn1Margin(int v) {
    SetAndRepaint(fColumn1Margin, v, fOwner);
}
void TSplitColumns::SetColumn2Margin(int v) {
    SetAndRepaint(fColumn2Margin, v, fOwner);
}
void TSplitColumns::SetSplitWidth(int v) {
    SetAndRepaint(fSplitWidth, v, fOwner);
}

void TSplitColumns::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TSplitColumns*>(source);
    // A null source or one of another class comes here, and TPersistent decides what happens to
    // it.
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    // The fields are written directly, not through the setters, so one repaint serves them all.
    // fOwner is not copied: these columns stay with their own list box.
    fColumn1Align = s->fColumn1Align;
    fColumn2Align = s->fColumn2Align;
    fColumn1Margin = s->fColumn1Margin;
    fColumn2Margin = s->fColumn2Margin;
    fSplitWidth = s->fSplitWidth;
    fSplitChars = s->fSplitChars;
    if (fOwner) fOwner->Invalidate();
}

void TSplitColumns::DrawItem(int index, const TRect& rect, TOwnerDrawState) {
    TCanvas& c = *fOwner->Canvas();
    // The background is filled before the index is tested, so a row past the end of the items is
    // still wiped.
    c.FillRect(rect);
    if (index >= fOwner->Count()) return;
    const AnsiString text = fOwner->ItemString(index);
    // Pos counts from 1 and gives 0 for no match. With "=" as SplitChars, "size=10" gives p = 5:
    // the name is the first 4 characters and the value starts at offset 5. Only the first
    // separator splits, so "a=b=c" has the value "b=c".
    const int p = fSplitChars.empty() ? 0 : Pos(fSplitChars, text);
    AnsiString name = text, value;
    int splitX = rect.Right;
    if (p > 0) {
        name = text.substr(0, std::size_t(p - 1));
        value = text.substr(std::size_t(p - 1) + fSplitChars.size());
        // In a row from 0 to 200 a split width of 50 puts the separator at 50, and one of -50 puts
        // it at 150.
        splitX = fSplitWidth >= 0 ? rect.Left + fSplitWidth : rect.Right + fSplitWidth;
    }
    c.SetTextTransparent(true);
    const Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    TRect nameRect = ColumnRect(TRect{rect.Left, rect.Top, splitX, rect.Bottom}, fColumn1Align, fColumn1Margin);
    c.DrawText(name, nameRect, flags | AlignFlag(fColumn1Align));
    if (p <= 0) return;
    const TFaceSet* face = fOwner->GetFace();
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetWidth(1);
    c.Pen()->SetColor(face && face->Pen() ? face->Pen()->Color() : clGray);
    c.MoveTo(splitX, rect.Top);
    c.LineTo(splitX, rect.Bottom);
    // The separator line is already drawn, so "size=" still shows two columns, the second one
    // blank.
    if (value.empty()) return;
    TRect valueRect = ColumnRect(TRect{splitX, rect.Top, rect.Right, rect.Bottom}, fColumn2Align, fColumn2Margin);
    c.DrawText(value, valueRect, flags | AlignFlag(fColumn2Align));
}

// ------------------------------------------------------------------------------------------ JListBox

JListBox::JListBox(TComponent* owner) : TCustomListBox(owner) {
    SetPaintHooks(true);
    UpdateFace();
}

// Null without a theme, or when the face found is not a TFaceSet, so callers test the result
// before using it.
TFaceSet* JListBox::GetFace() const {
    if (!THEME) return nullptr;
    return dynamic_cast<TFaceSet*>(THEME->GetFace(VersionFaceID(J_ListBox, fVersionFace)));
}

void JListBox::SetVersionFace(TVersionFace v) {
    fVersionFace = v;
    UpdateFace();
}

void JListBox::SetItemHeightMin(int v) {
    fItemHeightMin = v;
    // Raising the minimum lifts the rows at once, while lowering it leaves them alone: at height
    // 16 a minimum of 20 gives 20, and a later minimum of 12 still leaves 20.
    if (ItemHeight() < v) TCustomListBox::SetItemHeight(v);
}

void JListBox::SetItemHeight(int v) {
    TCustomListBox::SetItemHeight(fItemHeightMin > 0 ? std::max(v, fItemHeightMin) : v);
}

void JListBox::UpdateFace() {
    const TFaceSet* face = GetFace();
    if (!face) return;
    if (face->Brush()) SetColor(face->Brush()->Color());
    if (face->Font()) {
        Font()->Assign(*face->Font());
        // This goes through JListBox's own SetItemHeight, so a small face font cannot take the
        // rows below fItemHeightMin.
        SetItemHeight(GetFontHeight(*face->Font()));
    }
    Invalidate();
}

void JListBox::Loaded() {
    TCustomListBox::Loaded();
    // In the designer the hint keeps its slashes; at run time each one becomes a line break.
    if (!ComponentState().Contains(csDesigning)) SetHint(StringReplace(Hint(), "/", "\r", rfReplaceAll));
    TVersionFace stored = fVersionFace;
    if (OnLoaded_ReadVersionFace(this, stored)) SetVersionFace(stored);
}

void JListBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case UM_THEMECHANGED:
        if (NeedUpdate(m, GetFace())) UpdateFace();
        break;
    case WM_HELP:
        HelpRequest(this);
        m.Result = 1;
        break;
    default:
        TCustomListBox::Dispatch(m);
    }
}

void JListBox::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    // A true answer means the press was used to change the colour scheme, so it must not select an
    // item as well.
    if (UserSetVersionFace(this, fVersionFace, b, s, [this](TVersionFace v) { SetVersionFace(v); })) return;
    TCustomListBox::MouseDown(b, s, x, y);
}

void JListBox::PaintFrame(TCanvas* canvas) {
    const TFaceSet* face = GetFace();
    if (BorderStyle() == bsNoneStyle || !face || !face->Border()) return;
    face->Border()->Draw(*canvas, TRect{0, 0, Width(), Height()});
}

// ------------------------------------------------------------------------------------- JSplitListBox

JSplitListBox::JSplitListBox(TComponent* owner)
    : JListBox(owner), fSplitColumns(std::make_unique<TSplitColumns>(this)) {
    SetStyle(lbOwnerDrawFixed);
}

JSplitListBox::~JSplitListBox() = default;

void JSplitListBox::SetVirtualData(bool v) {
    fVirtualData = v;
    // Both styles are owner-drawn, so DrawItem paints the rows whichever source the texts come
    // from.
    SetStyle(v ? lbVirtualOwnerDraw : lbOwnerDrawFixed);
}

AnsiString JSplitListBox::GetItemName(int index) const {
    const AnsiString text = ItemText(index);
    const std::size_t p = text.find(fSplitColumns->SplitChars());
    return p == AnsiString::npos ? text : text.substr(0, p);
}

AnsiString JSplitListBox::GetItemValue(int index) const {
    const AnsiString text = ItemText(index);
    const std::size_t p = text.find(fSplitColumns->SplitChars());
    return p == AnsiString::npos ? AnsiString() : text.substr(p + fSplitColumns->SplitChars().size());
}

void JSplitListBox::SetItemName(int index, const AnsiString& name) {
    // The old value is read before the item is overwritten: "a=1" renamed to "b" becomes "b=1". An
    // item without a separator gains one, so "abc" renamed to "x" becomes "x=".
    Items()->SetStrings(index, name + fSplitColumns->SplitChars() + GetItemValue(index));
}

void JSplitListBox::SetItemValue(int index, const AnsiString& value) {
    Items()->SetStrings(index, GetItemName(index) + fSplitColumns->SplitChars() + value);
}

int JSplitListBox::ItemExists(const AnsiString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemText(i) == text) return i;
    return -1;
}

void JSplitListBox::GetColors(bool selected) {
    TCanvas& c = *Canvas();
    // Copying the control's font for each row also undoes the highlight text colour that a
    // selected row drawn earlier left on the canvas.
    c.Font()->Assign(*Font());
    c.Brush()->SetStyle(bsSolid);
    if (selected) {
        c.Font()->SetColor(clHighlightText);
        c.Brush()->SetColor(clHighlight);
    } else {
        c.Brush()->SetColor(Color());
    }
}

void JSplitListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    GetColors(state & odSelected);
    // A call without an item gets the background only, and OnCustomDraw is not called for it.
    if (index < 0) {
        Canvas()->FillRect(rect);
        return;
    }
    fSplitColumns->DrawItem(index, rect, state);
    if (OnCustomDraw) OnCustomDraw(this, Canvas(), state, rect, index);
}

// ---------------------------------------------------------------------------------------- TfcListBox

TfcListBox::TfcListBox(TComponent* owner) : JSplitListBox(owner) {}

TfcListBox::~TfcListBox() {
    // The edit's OnChange holds this list box's pointer; left in place, it would call into a
    // destroyed object at the next change of text.
    SetLocator(nullptr);
}

void TfcListBox::SetLocator(TCustomEdit* edit) {
    // The old edit is let go before the new one is taken, so setting the same edit again leaves it
    // attached. While attached, the edit's OnChange belongs to the list box: a handler it had
    // before is replaced, and is not put back afterwards.
    if (fLocator) {
        fLocator->OnChange = nullptr;
        fLocator->RemoveFreeNotification(this);
    }
    fLocator = edit;
    if (edit) {
        edit->FreeNotification(this);
        edit->OnChange = [this](TObject*) { LocatorChange(); };
    }
}

void TfcListBox::Notification(TComponent* c, TOperation op) {
    JSplitListBox::Notification(c, op);
    // The edit is being destroyed, so only the pointer is dropped; SetLocator and the destructor
    // then have nothing to detach.
    if (op == opRemove && c == fLocator) fLocator = nullptr;
}

void TfcListBox::LocatorChange() {
    if (!fLocator) return;
    const AnsiString text = fLocator->Text();
    // With an empty locator the first item matches and is selected.
    for (int i = 0; i < Count(); ++i)
        if (BeginsWithText(ItemString(i), text)) {
            SetItemIndex(i);
            return;
        }
    SetItemIndex(-1);
}

void TfcListBox::FillLocator() {
    if (!fLocator || ItemIndex() < 0) return;
    // Without this the new text would start LocatorChange, which could pick another row: with the
    // items "abcd" and "abc", a click on "abc" would jump to "abcd", the first item that begins
    // with it.
    TNotifyEvent keep = fLocator->OnChange;
    fLocator->OnChange = nullptr;
    fLocator->SetText(ItemString(ItemIndex()));
    fLocator->OnChange = keep;
}

void TfcListBox::Click() {
    JSplitListBox::Click();
    FillLocator();
}

void TfcListBox::DblClick() {
    JSplitListBox::DblClick();
    FillLocator();
}

// ------------------------------------------------------------------------------------- TMultiListBox

TMultiListBox::TMultiListBox(TComponent* owner) : TfcListBox(owner) {
    SetDragMode(dmAutomatic);
}

int TMultiListBox::GetFirstSelected(TErrAction action) {
    int found = -1;
    if (MultiSelect()) {
        for (int i = 0; i < Count() && found < 0; ++i)
            if (Selected(i)) found = i;
    } else {
        found = ItemIndex();
    }
    if (found >= 0) return found;
    if (action == gsMsg) Exclaim("Please select an item");
    // The answer is still -1 after selecting; a caller that wants the new index has to ask again.
    if (action == gsSel && Count() > 0) SetItemIndex(0);
    return -1;
}

int TMultiListBox::GetLastSelected(TErrAction action) {
    int found = -1;
    if (MultiSelect()) {
        for (int i = Count() - 1; i >= 0 && found < 0; --i)
            if (Selected(i)) found = i;
    } else {
        found = ItemIndex();
    }
    if (found >= 0) return found;
    if (action == gsMsg) Exclaim("Please select an item");
    if (action == gsSel && Count() > 0) SetItemIndex(Count() - 1);
    return -1;
}

void TMultiListBox::SelectItem(int index) {
    if (MultiSelect())
        SetSelected(index, true);
    else
        SetItemIndex(index);
}

void TMultiListBox::Move(int from, int to) {
    if (!MultiSelect()) {
        Items()->Move(from, to);
        return;
    }
    // The selection moves with the items; the item moved arrives unselected.
    std::vector<bool> selected;
    for (int i = 0; i < Count(); ++i)
        selected.push_back(Selected(i));
    Items()->Move(from, to);
    // The index to counts in the list as it is once the item has been taken out. With four items,
    // 0 and 3 selected, moving 3 to 1 turns the flags T F F T into T F F and then T F F F; Step
    // selects row 1 afterwards.
    selected.erase(selected.begin() + from);
    selected.insert(selected.begin() + to, false);
    for (int i = 0; i < Count(); ++i)
        SetSelected(i, selected[size_t(i)]);
}

bool TMultiListBox::Step(int from, int to) {
    // This also covers to equal to from, which is what MoveUp and MoveDown ask for when the
    // selection already touches the end it is moving to.
    if (Selected(to)) return false;
    DoOnMoveItem(from, to);
    Move(from, to);
    SelectItem(to);
    return true;
}

void TMultiListBox::DoOnMoveItem(int from, int to) {
    if (OnMoveItem) OnMoveItem(this, from, to);
    Invalidate();
}

bool TMultiListBox::MoveUp(TMultiMove mode) {
    // A sorted list would not keep an order made by hand.
    SetSorted(false);
    const int first = GetFirstSelected(gsMsg);
    if (first == -1) return false;
    bool moved = false;
    Items()->BeginUpdate();
    // The rows are taken from the top because a move up shifts only the rows between the two
    // places, so selected rows further down keep their indexes. With 2, 4 and 5 selected, first is
    // 2, and mvToTheEnd sends 2 to 0, 4 to 2 and 5 to 3. Row 0 cannot go higher, so the loop
    // starts at 1.
    for (int i = 1; i < Count(); ++i) {
        if (!Selected(i)) continue;
        moved |= Step(i, mode == mvToTheEnd ? i - first : i - 1);
    }
    Items()->EndUpdate();
    return moved;
}

bool TMultiListBox::MoveDown(TMultiMove mode) {
    SetSorted(false);
    const int last = GetLastSelected(gsMsg);
    if (last == -1) return false;
    // The number of rows below the lowest selected one: with 6 items and 1 and 3 selected it is 6
    // - 3 - 1 = 2, so 3 goes to 5 and 1 goes to 3.
    const int step = mode == mvToTheEnd ? Count() - last - 1 : 1;
    bool moved = false;
    Items()->BeginUpdate();
    // The rows are taken from the bottom, so each move down leaves the indexes of the selected
    // rows above it unchanged.
    for (int i = last; i >= 0; --i) {
        if (!Selected(i) || i >= Count() - 1) continue;
        moved |= Step(i, i + step);
    }
    Items()->EndUpdate();
    return moved;
}

int TMultiListBox::FindStrings(const AnsiString& text) {
    if (!MultiSelect()) {
        int found = -1;
        if (VirtualData()) {
            // Without a handler found stays -1, and the selection is cleared below.
            if (OnDataFind) found = OnDataFind(this, text);
        } else {
            for (int i = 0; i < Count() && found < 0; ++i)
                if (BeginsWithText(ItemString(i), text)) found = i;
        }
        SetItemIndex(found);
        return found;
    }
    int count = 0;
    for (int i = 0; i < Count(); ++i) {
        // An empty text selects nothing here, while in the single-select search over Items it
        // finds the first item.
        const bool match = !text.empty() && BeginsWithText(ItemString(i), text);
        SetSelected(i, match);
        count += match ? 1 : 0;
    }
    return count;
}

void TMultiListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    // The index needs its own test for being negative, because fDragHighlight is -1 too when no
    // row is highlighted.
    if (index < 0 || index != fDragHighlight) {
        JSplitListBox::DrawItem(index, rect, state);
        return;
    }
    // The item under a drag: the inverse of the highlight colours.
    GetColors(true);
    Canvas()->Brush()->SetColor(InvertColor(clHighlight));
    Canvas()->Font()->SetColor(InvertColor(clHighlightText));
    SplitColumns()->DrawItem(index, rect, state);
    if (OnCustomDraw) OnCustomDraw(this, Canvas(), state, rect, index);
}

void TMultiListBox::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    // DoStartDrag is given no position, so the pressed point is kept here for it.
    fPressed = TPoint{x, y};
    TfcListBox::MouseDown(b, s, x, y);
}

void TMultiListBox::DoStartDrag() {
    // The item where the drag began.
    const int item = ItemAtPos(fPressed, true);
    // In a single-select list this makes the pressed item ItemIndex, which DragDrop reads as the
    // item to move.
    if (item >= 0) {
        if (MultiSelect())
            SetSelected(item, true);
        else
            SetItemIndex(item);
    }
    TfcListBox::DoStartDrag();
}

void TMultiListBox::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    TfcListBox::DragOver(source, x, y, state, accept);
    // Only drags that began in this list are accepted, whatever the inherited handler answered.
    accept = source == this;
    if (!accept) return;
    const int item = ItemAtPos(TPoint{x, y}, true);
    // Between rows or on the same row nothing changes, which spares a repaint for each small
    // movement of the mouse.
    if (item < 0 || item == fDragUnder) return;
    // The item drawn highlighted last goes back to its normal colours; the item under the pointer takes
    // the highlight unless it is the current item.
    fDragHighlight = item != ItemIndex() ? item : -1;
    fDragUnder = item;
    Invalidate();
}

void TMultiListBox::DragDrop(TObject* source, int x, int y) {
    TfcListBox::DragDrop(source, x, y);
    if (source != this || ItemIndex() < 0) return;
    const int from = ItemIndex();
    int to = ItemAtPos(TPoint{x, y}, true);
    // A drop below the last item means the end of the list: with 5 items, to becomes 4.
    if (to < 0) to = Count() - 1;
    if (from != to) {
        DoOnMoveItem(from, to);
        Move(from, to);
    }
    // Move does not carry the selection to the new place, so the dropped item is made current
    // here.
    SetItemIndex(to);
}

void TMultiListBox::DoEndDrag(TObject* target, int x, int y) {
    // Both indexes are cleared on every end of a drag, dropped or not, so no row stays in the drag
    // colours.
    fDragHighlight = -1;
    fDragUnder = -1;
    Invalidate();
    TfcListBox::DoEndDrag(target, x, y);
}
