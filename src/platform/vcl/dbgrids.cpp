// The data-aware grid and its in-place list editor.

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "platform/vcl/dbgrids.h"
#include "platform/vcl/dblists.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_private.inl"

// --------------------------------------------------------------------------------------------- TColumn

TColumn::TColumn(TCollection* collection) : TCollectionItem(collection) {}

TColumn::~TColumn() = default;

// The cast relies on columns living in a TDBGridColumns. A column without a collection has no
// grid, so callers must expect null.
TCustomDBGrid* TColumn::Grid() const {
    auto* c = static_cast<TDBGridColumns*>(Collection());
    return c ? c->Grid() : nullptr;
}

// The cached field belongs to the old name, so it is dropped and the next Field() looks up the new
// one.
void TColumn::SetFieldName(const AnsiString& name) {
    fFieldName = name;
    fField = nullptr;
    Changed(false);
}

// The field is looked up on first use and kept. A lookup that finds nothing is tried again on the
// next call, because null is also the mark for "not looked up yet". LayoutChanged clears the cache
// in every column, since the pointer may belong to a dataset the grid no longer shows.
TField* TColumn::Field() const {
    if (!fField && !fFieldName.empty())
        if (TCustomDBGrid* g = Grid(); g && g->DataLink()->Active())
            fField = g->DataLink()->DataSet()->FindField(fFieldName);
    return fField;
}

// A title caption set on the column wins, then the field's display label, then the bare field
// name, which still gives a heading while the dataset is closed.
AnsiString TColumn::ShownCaption() const {
    if (!fTitle.Caption.empty()) return fTitle.Caption;
    if (TField* f = Field()) return f->DisplayLabel();
    return fFieldName;
}

// The width follows the field's display width in the grid's font, and is widened to fit the
// heading when titles are shown. With a "0" 7 pixels wide and a display width of 10 it is 7 * 10 +
// 4 = 74; a heading 90 pixels wide raises it to 94. Without a field the grid's default is used,
// and without a grid 64.
int TColumn::DefaultWidth() const {
    TCustomDBGrid* g = Grid();
    TField* f = Field();
    if (!g || !f) return g ? g->DefaultColWidth() : 64;
    // A one-pixel bitmap lends its canvas for measuring, so this works before the grid has a
    // window.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(*g->Font());
    int w = scratch.Canvas()->TextWidth("0") * f->DisplayWidth() + 4;
    if (g->DBOptions() & dgoTitles) w = std::max(w, scratch.Canvas()->TextWidth(ShownCaption()) + 4);
    return w;
}

// A stored width of 0 means that none was set. The default is then computed on each call and so
// follows the font, the field and the caption.
int TColumn::Width() const {
    if (!fVisible) return 0;
    return fWidth > 0 ? fWidth : DefaultWidth();
}

// Zero or a negative width returns the column to its default width; it does not hide it.
void TColumn::SetWidth(int w) {
    fWidth = std::max(0, w);
    Changed(false);
}

void TColumn::SetVisible(bool v) {
    fVisible = v;
    Changed(false);
}

// An alignment set on the column stays in force even if it equals the field's, because a separate
// flag records that it was set.
TAlignment TColumn::Alignment() const {
    if (fAlignmentSet) return fAlignment;
    if (TField* f = Field()) return f->Alignment();
    return taLeftJustify;
}

void TColumn::SetAlignment(TAlignment a) {
    fAlignment = a;
    fAlignmentSet = true;
    Changed(false);
}

// The list is made on first request. HasPickList asks without making one and treats an empty list
// as none.
TStrings* TColumn::PickList() {
    if (!fPickList) fPickList = std::make_unique<TStringList>();
    return fPickList.get();
}

bool TColumn::HasPickList() const {
    return fPickList && fPickList->Count() > 0;
}

namespace {

// The two texts a yes/no field shows ("True;False" unless its display values name others): the choices
// of its cells.
bool BooleanChoices(TField* field, TStrings& items) {
    // Any other field, or null, leaves the items untouched and returns false, so the caller can
    // fill them another way.
    auto* flag = dynamic_cast<TBooleanField*>(field);
    if (!flag) return false;
    const AnsiString values = flag->DisplayValues().empty() ? AnsiString("True;False") : flag->DisplayValues();
    // "Yes;No" has its semicolon at 3 and gives "Yes" and "No". Without a semicolon the whole text
    // is the first choice and the second is empty.
    const std::size_t semi = values.find(';');
    items.Clear();
    items.Add(values.substr(0, semi));
    items.Add(semi == AnsiString::npos ? AnsiString() : values.substr(semi + 1));
    return true;
}

} // namespace

// -------------------------------------------------------------------------------------- TDBGridColumns

TDBGridColumns::TDBGridColumns(TCustomDBGrid* grid) : TCollection(ItemClassOf<TColumn>(), grid), fGrid(grid) {}

// Which column changed does not matter: widths, captions and the set of columns are all worked out
// again together.
void TDBGridColumns::Update(TCollectionItem* item) {
    (void)item;
    if (fGrid) fGrid->LayoutChanged();
}

// -------------------------------------------------------------------------------------- TPopupListbox

TPopupListbox::TPopupListbox(TComponent* owner) : TCustomListBox(owner) {
    SetTabStop(false);
}

void TPopupListbox::MouseMove(TShiftState s, int x, int y) {
    TCustomListBox::MouseMove(s, x, y);
    // The item under the pointer becomes the selected one without a click. Off the items the index
    // is negative and the last selection stays.
    const int i = ItemAtPos(TPoint{x, y}, true);
    if (i >= 0 && i != ItemIndex()) SetItemIndex(i);
}

// The callback runs after the base class has handled the release, so the selection is settled when
// the in-place editor reads it and closes the list.
void TPopupListbox::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TCustomListBox::MouseUp(b, s, x, y);
    if (OnListMouseUp) OnListMouseUp(this, b, s, x, y);
}

// ----------------------------------------------------------------------------------- TInplaceEditList

TInplaceEditList::TInplaceEditList(TComponent* owner) : TInplaceEdit(owner) {
    // The next line asks the application for its style, so the application object has to exist
    // first.
    detail::EnsureApp();
    fButtonWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    SetPaintHooks(true);
}

TInplaceEditList::~TInplaceEditList() = default;

void TInplaceEditList::SetEditStyle(TEditStyle v) {
    if (v == fEditStyle) return;
    fEditStyle = v;
    // The right margin keeps the text from running under the button; a simple editor has no button
    // and gives the space back.
    SetTextMargins(0, v == esSimple ? 0 : fButtonWidth);
    Invalidate();
}

void TInplaceEditList::SetButtonWidth(int v) {
    fButtonWidth = std::max(0, v);
    if (fEditStyle != esSimple) SetTextMargins(0, fButtonWidth);
    Invalidate();
}

// The list is made on first use and has no component owner, because the unique_ptr frees it. The
// callback can hold a plain this, as the list is a member and does not outlive the editor.
TPopupListbox* TInplaceEditList::PickList() {
    if (!fPickList) {
        fPickList = std::make_unique<TPopupListbox>(nullptr);
        MakeDropDownWindow(fPickList.get());
        fPickList->SetVisible(false);
        fPickList->OnListMouseUp = [this](TObject* l, TMouseButton b, TShiftState s, int x, int y) {
            ListMouseUp(l, b, s, x, y);
        };
    }
    return fPickList.get();
}

// The button takes the full height at the right edge: an editor 100 wide with a 17 pixel button
// gives 83 to 100. A simple editor yields an empty rectangle.
TRect TInplaceEditList::ButtonRect() const {
    if (fEditStyle == esSimple) return TRect{};
    return TRect{Width() - fButtonWidth, 0, Width(), Height()};
}

// This asks the grid without putting the dataset into edit mode. That happens later, in the grid's
// SetEditText, once there is a value to write.
bool TInplaceEditList::EditCanModify() const {
    if (auto* g = dynamic_cast<TCustomDBGrid*>(Grid())) return g->FieldCanModify();
    return !ReadOnly();
}

void TInplaceEditList::UpdateContents() {
    // The open list belongs to the contents being replaced, so it closes first and its selection
    // is not taken.
    if (fListVisible) CloseUp(false);
    TInplaceEdit::UpdateContents();
    TEditStyle style = esSimple;
    if (TCustomGrid* g = Grid()) style = g->GetEditStyle(g->Col(), g->Row());
    if (auto* g = dynamic_cast<TCustomDBGrid*>(Grid())) {
        if (TColumn* c = g->SelectedColumn()) fDropDownRows = c->DropDownRows;
        SetReadOnly(!g->FieldCanModify());
    }
    // With no active list DropDown does nothing, so for the other styles this line is what keeps
    // the list shut.
    fActiveList = style == esPickList ? PickList() : nullptr;
    SetEditStyle(style);
}

// Fills, sizes and places the list before showing it. It does nothing when the list is already
// open or the cell has no list.
void TInplaceEditList::DropDown() {
    if (fListVisible || !fActiveList) return;
    fActiveList->SetWidth(Width());
    if (fActiveList == fPickList.get()) {
        TStrings* items = fPickList->Items();
        if (auto* g = dynamic_cast<TCustomDBGrid*>(Grid()))
            if (TColumn* c = g->SelectedColumn()) {
                // The column's own pick list comes first, then the two texts of a yes/no field.
                // When neither exists the column's empty list is assigned, which clears choices
                // left over from another cell.
                if (c->HasPickList() || !BooleanChoices(c->Field(), *items)) items->Assign(c->PickList());
            }
        // Three choices with room for seven rows show three, twenty show seven, and an empty list
        // still shows one blank row. fDropDownRows has to be at least 1, as clamp needs its lower
        // bound not above its upper one.
        const int rows = std::clamp(items->Count(), 1, fDropDownRows);
        fPickList->SetHeight(rows * fPickList->ItemHeight() + 4);
        // A text that is not among the choices gives -1. Nothing is then selected, and closing the
        // list leaves the cell as it was.
        fPickList->SetItemIndex(items->IndexOf(Text()));
    }
    TPoint p = ClientToScreen(TPoint{0, Height()});
    // A list that would pass the bottom of the screen opens above the editor. With a screen 1080
    // high, an editor at 1000 that is 20 high and a list of 100, the bottom would be 1120, so the
    // list goes to 1000 - 100 = 900.
    if (p.Y + fActiveList->Height() > Screen->Height()) p.Y = ClientToScreen(TPoint{0, 0}).Y - fActiveList->Height();
    fActiveList->SetBounds(p.X, p.Y, fActiveList->Width(), fActiveList->Height());
    fActiveList->SetVisible(true);
    fListVisible = true;
    Invalidate();
    if (CanFocus() && !Focused()) SetFocus();
}

// The mouse states are cleared with the list, so a later move or release is not taken for part of
// a drag that has ended.
void TInplaceEditList::HideList() {
    fTracking = false;
    fPressed = false;
    if (fActiveList) fActiveList->SetVisible(false);
    fListVisible = false;
    Invalidate();
}

void TInplaceEditList::CloseUp(bool accept) {
    // The early return makes a second call harmless, such as the one from DoExit after a choice
    // has already closed the list.
    if (!fListVisible) return;
    AnsiString value;
    bool chosen = false;
    // The choice is copied before the list is hidden, and it counts only if an item is selected.
    if (fActiveList == fPickList.get() && fPickList->ItemIndex() >= 0) {
        value = fPickList->Items()->Strings(fPickList->ItemIndex());
        chosen = true;
    }
    HideList();
    if (accept && chosen && EditCanModify()) {
        SetText(value);
        // The mark has to be set before the grid's SetEditText. SetText has just made the editor's
        // text equal to the value, and the grid takes equal text in an unmodified editor as no
        // change and would drop the choice.
        SetModified(true);
        if (TCustomGrid* g = Grid()) g->SetEditText(g->Col(), g->Row(), value);
    }
}

void TInplaceEditList::DoEditButtonClick() {
    if (auto* g = dynamic_cast<TCustomDBGrid*>(Grid())) g->EditButtonClick();
}

void TInplaceEditList::ListMouseUp(TObject* list, TMouseButton b, TShiftState, int x, int y) {
    if (b != mbLeft || !fListVisible) return;
    auto* c = dynamic_cast<TControl*>(list);
    // A release inside the list's client area takes the selected item; one outside it closes the
    // list without a choice.
    CloseUp(c && c->ClientRect().Contains({x, y}));
}

bool TInplaceEditList::PointInList(int x, int y, TPoint& inList) const {
    if (!fActiveList || !fListVisible) return false;
    // The list is a window of its own, so the point goes from the editor's coordinates to the
    // screen's and then to the list's.
    inList = fActiveList->ScreenToClient(ClientToScreen(TPoint{x, y}));
    return fActiveList->ClientRect().Contains(inList);
}

// An open list gets the navigation and closing keys first; a closed one can be opened from here.
// Setting key to 0 marks it as used. Keys not handled in either case go on to the text editor,
// even while the list is open.
void TInplaceEditList::KeyDown(Word& key, TShiftState s) {
    // The state is cut down to the three modifier keys, so the exact comparisons below are not
    // upset by its other bits.
    const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
    if (fListVisible) {
        switch (key) {
        case VK_RETURN:
            CloseUp(true);
            key = 0;
            return;
        case VK_ESCAPE:
            CloseUp(false);
            key = 0;
            return;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
            // Alt with an arrow closes the list and takes the choice, mirroring the same keys that
            // open it.
            if ((key == VK_UP || key == VK_DOWN) && (mods & ssAlt)) {
                CloseUp(true);
            } else if (fActiveList == fPickList.get()) {
                const int count = fPickList->Items()->Count();
                // The step is one item or a page of fDropDownRows, and the result is held within
                // the list. From item 2 of 6 a page of 7 would reach 9 and stops at index 5. With
                // nothing selected, a downward step starts at the first item rather than skipping
                // it.
                const int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -fDropDownRows : fDropDownRows;
                if (count > 0)
                    fPickList->SetItemIndex(std::clamp(fPickList->ItemIndex() < 0 && step > 0 ? 0 : fPickList->ItemIndex() + step, 0, count - 1));
            } else {
                // A list other than the built-in pick list gets the key as a message and moves its
                // own selection.
                fActiveList->Perform(WM_KEYDOWN, key, 0);
            }
            key = 0;
            return;
        case VK_F4:
            CloseUp(true);
            key = 0;
            return;
        default:
            break;
        }
    } else if (fEditStyle == esPickList && fActiveList &&
               (key == VK_F4 || ((key == VK_UP || key == VK_DOWN) && mods == ssAlt))) {
        DropDown();
        key = 0;
        return;
    } else if (fEditStyle == esEllipsis && key == VK_RETURN && mods == ssCtrl) {
        DoEditButtonClick();
        key = 0;
        return;
    }
    TInplaceEdit::KeyDown(key, s);
}

void TInplaceEditList::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    // A left press on the button is kept from the text editor, so it does not move the caret or
    // start a selection.
    if (b == mbLeft && fEditStyle != esSimple && ButtonRect().Contains({x, y})) {
        if (fListVisible) {
            CloseUp(false);
        } else if (fEditStyle == esPickList) {
            DropDown();
            // Tracking starts only if the list really opened, since DropDown may return without
            // showing it.
            fTracking = fListVisible;
        } else {
            // The ellipsis button only goes down here. Its click comes from MouseUp, so dragging
            // off the button before letting go cancels it.
            fPressed = true;
            Invalidate();
        }
        return;
    }
    TInplaceEdit::MouseDown(b, s, x, y);
}

void TInplaceEditList::MouseMove(TShiftState s, int x, int y) {
    TInplaceEdit::MouseMove(s, x, y);
    // A press on the button that drags into the dropped pick list chooses as it goes.
    TPoint p;
    if (fTracking && fActiveList == fPickList.get() && PointInList(x, y, p)) {
        const int i = fPickList->ItemAtPos(p, true);
        if (i >= 0 && i != fPickList->ItemIndex()) fPickList->SetItemIndex(i);
    }
}

void TInplaceEditList::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (fPressed) {
        // The pressed state ends before the click handler runs, so the button is already up if the
        // handler opens a dialog or moves the editor.
        fPressed = false;
        Invalidate();
        if (b == mbLeft && ButtonRect().Contains({x, y})) DoEditButtonClick();
        return;
    }
    if (fTracking) {
        fTracking = false;
        TPoint p;
        // Letting go over the list takes the item there. Letting go elsewhere, for instance on the
        // button after a plain click, leaves the list open for a second click.
        if (b == mbLeft && PointInList(x, y, p)) {
            if (fActiveList == fPickList.get()) {
                const int i = fPickList->ItemAtPos(p, true);
                if (i >= 0) fPickList->SetItemIndex(i);
            }
            CloseUp(true);
        }
        return;
    }
    TInplaceEdit::MouseUp(b, s, x, y);
}

// Leaving the editor closes the list without taking its selection; otherwise the list would stay
// open with no editor in use.
void TInplaceEditList::DoExit() {
    CloseUp(false);
    TInplaceEdit::DoExit();
}

// Draws the button over the margin that SetEditStyle reserved, and nothing for a simple editor.
void TInplaceEditList::PaintWindow(TCanvas* canvas) {
    if (fEditStyle == esSimple) return;
    const TRect r = ButtonRect();
    if (fEditStyle == esPickList) {
        Cardinal state = DFCS_SCROLLCOMBOBOX;
        if (!fActiveList) state |= DFCS_INACTIVE;
        if (fPressed || fListVisible) state |= DFCS_PUSHED;
        canvas->DrawFrameControl(r, DFC_SCROLL, state);
        return;
    }
    TRect e = r;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->DrawEdge(e, fPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // Three dots across the middle.
    const int d = std::max(1, fButtonWidth / 8);
    // A pressed button shifts its dots by one pixel down and right. For a width of 17, d is 2 and
    // the dots are 2 by 2 pixels with gaps of 2, starting at cx - 5, cx - 1 and cx + 3.
    const int cx = r.Left + r.Width() / 2 + (fPressed ? 1 : 0), cy = r.Top + r.Height() / 2 + (fPressed ? 1 : 0);
    canvas->Brush()->SetColor(clBtnText);
    for (int i = -1; i <= 1; ++i)
        canvas->FillRect(TRect{cx + i * 2 * d - d / 2, cy - d / 2, cx + i * 2 * d - d / 2 + d, cy - d / 2 + d});
}

// ------------------------------------------------------------------------------------- TGridDataLink

TGridDataLink::TGridDataLink(TCustomDBGrid* grid) : fGrid(grid) {
    SetVisualControl(true);
}

// The link only passes its events to the grid and decides nothing itself, so the response to each
// dataset change is found in the grid's method of that purpose.
void TGridDataLink::ActiveChanged() {
    fGrid->LinkActive(Active());
}

void TGridDataLink::DataSetChanged() {
    fGrid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int distance) {
    fGrid->Scroll(distance);
}

void TGridDataLink::LayoutChanged() {
    fGrid->LayoutChanged();
}

void TGridDataLink::EditingChanged() {
    fGrid->EditingChanged();
}

void TGridDataLink::RecordChanged(TField* field) {
    fGrid->RecordChanged(field);
}

void TGridDataLink::UpdateData() {
    fGrid->UpdateData();
}

// ------------------------------------------------------------------------------------- TCustomDBGrid

TCustomDBGrid::TCustomDBGrid(TComponent* owner)
    : TCustomGrid(owner), fDataLink(std::make_unique<TGridDataLink>(this)),
      fColumns(std::make_unique<TDBGridColumns>(this)) {
    // The base class scrolls only sideways. The vertical bar is the data bar, which stands for the
    // position in the dataset, as the rows hold just the records that fit.
    SetScrollBars(ssHorizontal);
    // This runs a layout, which uses both the link and the columns, so they have to be made in the
    // initializer list.
    SetDBOptions(DefaultDBGridOptions);
    SetDataBar(true, 0, 0, 0, 0);
}

TCustomDBGrid::~TCustomDBGrid() {
    // The link is detached while the columns still exist, because closing it can call back into
    // the grid's layout.
    fDataLink->SetDataSource(nullptr);
    // reset() sets the pointer to null before it destroys the columns, so a change reported while
    // they go finds no columns in LayoutChanged and returns.
    fColumns.reset();
}

// The grid asks to be told when the new source is freed, and withdraws that request from the old
// one. LinkActive is called directly so that the columns are rebuilt even when both sources are
// active.
void TCustomDBGrid::SetDataSource(TDataSource* source) {
    if (source == fDataLink->DataSource()) return;
    if (TDataSource* old = fDataLink->DataSource()) old->RemoveFreeNotification(this);
    fDataLink->SetDataSource(source);
    if (source) source->FreeNotification(this);
    LinkActive(fDataLink->Active());
}

void TCustomDBGrid::Notification(TComponent* c, TOperation op) {
    TCustomGrid::Notification(c, op);
    // The source is being freed, so the link lets go of it and the grid falls back to its empty
    // layout.
    if (op == opRemove && fDataLink && c == fDataLink->DataSource()) {
        fDataLink->SetDataSource(nullptr);
        LinkActive(false);
    }
}

void TCustomDBGrid::SetDBOptions(TDBGridOptions v) {
    // Selecting whole rows rules out editing a cell, so both editor options are taken out before
    // the value is stored: dgoRowSelect with dgoEditing and dgoTabs keeps only dgoRowSelect and
    // dgoTabs.
    if (v & dgoRowSelect) v &= ~TDBGridOptions(dgoEditing | dgoAlwaysShowEditor);
    fDBOptions = v;
    // The drawn grid's own options that these stand for.
    TGridOptions o = 0;
    if (v & dgoColLines) o |= goFixedVertLine | goVertLine;
    if (v & dgoRowLines) o |= goFixedHorzLine | goHorzLine;
    if (v & dgoColumnResize) o |= goColSizing;
    if (v & dgoEditing) o |= goEditing;
    if (v & dgoAlwaysShowEditor) o |= goAlwaysShowEditor;
    if (v & dgoTabs) o |= goTabs;
    if (v & dgoRowSelect) o |= goRowSelect;
    if (v & dgoAlwaysShowSelection) o |= goDrawFocusSelected;
    TCustomGrid::SetOptions(o);
    LayoutChanged();
}

// The index counts data columns, while the grid also counts the indicator. With an indicator,
// index 2 is grid column 3.
void TCustomDBGrid::SetSelectedIndex(int i) {
    MoveCol(i + fIndicatorOffset);
}

TColumn* TCustomDBGrid::SelectedColumn() const {
    const int i = SelectedIndex();
    // The grid keeps one data column even when fColumns is empty, so the current cell may have no
    // column object.
    return i >= 0 && i < fColumns->Count() ? (*fColumns)[i] : nullptr;
}

TField* TCustomDBGrid::SelectedField() const {
    TColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

// A plain question with no side effects. The grid, the link, the column and the field must all
// permit the change.
bool TCustomDBGrid::FieldCanModify() const {
    if (fReadOnly || !fDataLink->Active() || fDataLink->ReadOnly()) return false;
    TColumn* c = SelectedColumn();
    TField* f = c ? c->Field() : nullptr;
    return c && !c->ReadOnly() && f && f->CanModify();
}

// Unlike FieldCanModify, this can put the dataset into edit mode, so call it only when a change is
// about to be written.
bool TCustomDBGrid::CanEditModify() {
    return FieldCanModify() && fDataLink->Edit();
}

// ----- layout

void TCustomDBGrid::LayoutChanged() {
    // Adding, deleting and clearing columns below reports back through TDBGridColumns::Update to
    // this method. The flag stops that recursion, and the null test covers the destructor.
    if (fInLayout || !fColumns) return;
    fInLayout = true;
    // Clears the flag on every way out, including an exception; left set, it would block all later
    // layouts.
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{fInLayout};
    // The editor sits on a cell that may move or vanish, so it closes before the columns change.
    HideEditor();
    // While no column was added, the grid shows a column per visible field of its dataset; the first
    // column added replaces them.
    bool added = false;
    for (int i = 0; i < fColumns->Count(); ++i)
        added = added || !(*fColumns)[i]->fGridMade;
    if (added) {
        fColumns->BeginUpdate();
        // Deleting from the end keeps the indexes still to be visited valid.
        for (int i = fColumns->Count() - 1; i >= 0; --i)
            if ((*fColumns)[i]->fGridMade) fColumns->Delete(i);
        fColumns->EndUpdate();
    } else {
        fColumns->BeginUpdate();
        fColumns->Clear();
        if (fDataLink->Active())
            for (int i = 0; i < fDataLink->DataSet()->FieldCount(); ++i) {
                TField* f = fDataLink->DataSet()->Fields(i);
                if (!f->Visible()) continue;
                TColumn* c = fColumns->Add();
                // The members are set directly, since SetFieldName would report another change.
                // fGridMade marks the column as one the next layout may throw away.
                c->fFieldName = f->FieldName();
                c->fGridMade = true;
            }
        fColumns->EndUpdate();
    }
    for (int i = 0; i < fColumns->Count(); ++i)
        (*fColumns)[i]->fField = nullptr;
    // These offsets turn grid coordinates into column indexes and record rows throughout the
    // class: with both shown, grid cell (1, 1) is the first column of the first record.
    fIndicatorOffset = (fDBOptions & dgoIndicator) ? 1 : 0;
    fTitleOffset = (fDBOptions & dgoTitles) ? 1 : 0;
    // One data column remains even when there are none to show, so the fixed columns never take up
    // the whole grid. Three columns with an indicator give 4, and no columns give 2.
    SetColCount(std::max(fColumns->Count() + fIndicatorOffset, fIndicatorOffset + 1));
    SetFixedCols(fIndicatorOffset);
    // Rows as high as the font's text with a line.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(*Font());
    // Text 13 pixels high with a line of 1 gives rows of 13 + 3 + 1 = 17.
    const int h = scratch.Canvas()->TextHeight("Wg") + 3 + ((fDBOptions & dgoRowLines) ? GridLineWidth() : 0);
    SetDefaultRowHeight(h);
    if (fIndicatorOffset) SetColWidths(0, 11);
    for (int i = 0; i < fColumns->Count(); ++i)
        SetColWidths(i + fIndicatorOffset, (*fColumns)[i]->Width());
    // The row height has to be set by now, as the count of visible rows depends on it. The active
    // row comes after, because it is checked against the new row count.
    UpdateRowCount();
    UpdateActive();
    Invalidate();
}

void TCustomDBGrid::ColWidthsChanged() {
    // A column sized with the mouse keeps its new width.
    if (fInLayout || !fColumns) return;
    for (int i = 0; i < fColumns->Count(); ++i) {
        const int w = ColWidths(i + fIndicatorOffset);
        TColumn* c = (*fColumns)[i];
        // Hidden columns are skipped, as their grid width of 0 would otherwise overwrite the
        // stored one. A column whose width differs from the expected one gets it stored and no
        // longer follows its default.
        if (c->Visible() && w != c->Width()) c->fWidth = w;
    }
}

// Fits the number of rows to the window and to the records the link holds, ending with the scroll
// bar.
void TCustomDBGrid::UpdateRowCount() {
    const int oldRows = RowCount();
    // The row count is raised first, so that it exceeds the fixed rows set on the next line.
    if (RowCount() <= fTitleOffset) SetRowCount(fTitleOffset + 1);
    SetFixedRows(fTitleOffset);
    int n = 0;
    // Without a window there is no height to measure, and a single blank row is kept until
    // InitWidget runs the layout again.
    if (fDataLink->Active() && HandleAllocated()) {
        // Room for as many records as rows show.
        SetRowCount(1000);
        SetTopRow(FixedRows());
        fDataLink->SetBufferCount(std::max(1, VisibleRowCount()));
        n = fDataLink->RecordCount();
    }
    // Five records under a title row give 6 rows. With no records one blank row remains, giving 2.
    SetRowCount(std::max(n, 1) + fTitleOffset);
    SetTopRow(FixedRows());
    if (RowCount() != oldRows) Invalidate();
    UpdateScrollBar();
}

void TCustomDBGrid::UpdateActive() {
    if (!fDataLink->Active() || fDataLink->RecordCount() == 0) return;
    // ActiveRecord is an index into the records the link holds, not into the dataset: index 3
    // below a title row is grid row 4. A row beyond the present count is left alone.
    const int r = fTitleOffset + fDataLink->ActiveRecord();
    if (r != Row() && r < RowCount()) {
        HideEditor();
        FocusCell(Col(), r, true);
    }
}

void TCustomDBGrid::UpdateScrollBar() {
    TDataSet* ds = fDataLink->DataSet();
    if (!fDataLink->Active() || !ds) {
        SetDataBar(true, 0, 0, 0, 0);
        return;
    }
    // The range is extended by a page less one, because a scroll bar's thumb stops a page short of
    // its maximum. With 100 records and 10 rows the maximum is 109, and the last thumb position is
    // 109 - 10 + 1 = 100, the last record.
    if (ds->IsSequenced()) {
        const int visible = std::max(1, RowCount() - fTitleOffset);
        SetDataBar(true, 1, std::max(1, ds->RecordCount() + visible - 1), visible, std::max(1, ds->RecNo()));
    } else {
        // Without record numbers the bar has three places: 0 at the start, 4 at the end and 2
        // between. DataBarAction reads the two ends back in the same way.
        SetDataBar(true, 0, 4, 0, ds->Bof() ? 0 : ds->Eof() ? 4 : 2);
    }
}

// The bar moves the dataset, not the rows; the grid follows through the link's events.
void TCustomDBGrid::DataBarAction(int action, int position) {
    TDataSet* ds = fDataLink->DataSet();
    if (!fDataLink->Active() || !ds) return;
    const int visible = std::max(1, VisibleRowCount());
    switch (action) {
    case SB_LINEUP: ds->Prior(); break;
    case SB_LINEDOWN: ds->Next(); break;
    case SB_PAGEUP: ds->MoveBy(-visible); break;
    case SB_PAGEDOWN: ds->MoveBy(visible); break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    // A sequenced dataset goes to the record number under the thumb, held between 1 and the record
    // count. Otherwise only the ends act, and positions 1 to 3 do nothing.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (ds->IsSequenced())
            ds->SetRecNo(std::clamp(position, 1, std::max(1, ds->RecordCount())));
        else if (position <= 0)
            ds->First();
        else if (position >= 4)
            ds->Last();
        break;
    default:
        break;
    }
}

void TCustomDBGrid::InitWidget() {
    TCustomGrid::InitWidget();
    // Earlier layouts had no window to measure, so the row count is worked out again here.
    LayoutChanged();
}

void TCustomDBGrid::Resize() {
    TCustomGrid::Resize();
    // A new height changes how many records fit, and with the buffer size the active record's
    // index may change too.
    if (fDataLink->Active()) {
        UpdateRowCount();
        UpdateActive();
    }
}

// ----- link events

void TCustomDBGrid::LinkActive(bool active) {
    if (!active) HideEditor();
    LayoutChanged();
}

void TCustomDBGrid::DataChanged() {
    if (!HandleAllocated()) return;
    // The row count comes first, since UpdateActive ignores a row the grid does not have yet.
    UpdateRowCount();
    UpdateActive();
    // A shown editor takes the record's value unless it holds a change of its own.
    if (TInplaceEdit* e = InplaceEditor(); e && EditorMode() && !e->Modified()) e->UpdateContents();
    Invalidate();
}

void TCustomDBGrid::Scroll(int distance) {
    (void)distance;
    if (!HandleAllocated()) return;
    // Rows are counted again only if the active record lies below the last one: with 11 rows and a
    // title, indexes 0 to 9 fit and 10 does not.
    if (fDataLink->ActiveRecord() >= RowCount() - fTitleOffset) UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    Invalidate();
}

void TCustomDBGrid::EditingChanged() {
    // The indicator's shape depends on the dataset's state, so redrawing that one cell is enough.
    if (fIndicatorOffset) InvalidateCell(0, Row());
}

void TCustomDBGrid::RecordChanged(TField* field) {
    if (!HandleAllocated()) return;
    Invalidate();
    // While SetEditText writes the field, the resulting event must not reload the editor whose
    // text is being written.
    if (fWritingEdit) return;
    if (TInplaceEdit* e = InplaceEditor(); e && EditorMode() && (!field || field == SelectedField())) {
        e->UpdateContents();
        e->SetModified(false);
    }
}

void TCustomDBGrid::UpdateData() {
    // The record is being written: the editor's change goes into the field first, once.
    if (TInplaceEdit* e = InplaceEditor(); e && EditorMode() && e->Modified()) {
        // The order matters: SetEditText passes over an unmodified editor holding the same text.
        // If the write throws, the mark stays and the typed text still counts as a change.
        SetEditText(Col(), Row(), e->Text());
        e->SetModified(false);
    }
}

// ----- editing

TInplaceEdit* TCustomDBGrid::CreateEditor() {
    return new TInplaceEditList(this);
}

void TCustomDBGrid::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

TEditStyle TCustomDBGrid::GetEditStyle(int col, int row) {
    (void)row;
    // The indicator gives -1 and so gets a simple editor, as does a column index with no column
    // behind it.
    const int i = col - fIndicatorOffset;
    TColumn* c = i >= 0 && i < fColumns->Count() ? (*fColumns)[i] : nullptr;
    if (!c) return esSimple;
    switch (c->ButtonStyle()) {
    case cbsEllipsis:
        return esEllipsis;
    case cbsNone:
        return esSimple;
    case cbsAuto:
        // With automatic style the choice falls to the column's own list first, then to a lookup
        // field, then to a yes/no field.
        if (c->HasPickList()) return esPickList;
        if (TField* f = c->Field(); f && f->FieldKind() == fkLookup) return esPickList;
        // A yes/no field offers its two texts.
        if (dynamic_cast<TBooleanField*>(c->Field())) return esPickList;
        return esSimple;
    }
    return esSimple;
}

bool TCustomDBGrid::CanEditShow() const {
    return TCustomGrid::CanEditShow() && fDataLink->Active() && SelectedColumn() != nullptr;
}

// The row is ignored because the editor sits on the active record's row, and the field reads from
// that record.
AnsiString TCustomDBGrid::GetEditText(int col, int row) {
    (void)row;
    const int i = col - fIndicatorOffset;
    TColumn* c = i >= 0 && i < fColumns->Count() ? (*fColumns)[i] : nullptr;
    TField* f = c ? c->Field() : nullptr;
    return f ? f->Text() : AnsiString();
}

void TCustomDBGrid::SetEditText(int col, int row, const AnsiString& value) {
    (void)row;
    const int i = col - fIndicatorOffset;
    TColumn* c = i >= 0 && i < fColumns->Count() ? (*fColumns)[i] : nullptr;
    TField* f = c ? c->Field() : nullptr;
    // An editor closing without a change of its own writes nothing.
    if (TInplaceEdit* e = InplaceEditor(); e && !e->Modified() && value == e->Text()) return;
    // CanEditModify is tested last because it can put the dataset into edit mode; an unchanged
    // text must not do that.
    if (!f || f->Text() == value || !CanEditModify()) return;
    // The flag is taken back on both ways out, or RecordChanged would stop refreshing the editor
    // after a rejected value.
    fWritingEdit = true;
    try {
        f->SetText(value);
    } catch (...) {
        fWritingEdit = false;
        throw;
    }
    fWritingEdit = false;
}

// ----- keys and mouse

void TCustomDBGrid::MoveCol(int col) {
    // The target is held within the data columns, so stepping left from the first or right from
    // the last changes nothing and raises no events.
    col = std::clamp(col, fIndicatorOffset, ColCount() - 1);
    if (col == Col()) return;
    // The exit handler still sees the old column as selected, and the enter handler below sees the
    // new one.
    if (OnColExit) OnColExit(this);
    HideEditor();
    FocusCell(col, Row(), true);
    if (OnColEnter) OnColEnter(this);
}

void TCustomDBGrid::KeyDown(Word& key, TShiftState s) {
    // The inherited TCustomGrid::KeyDown is passed over on purpose: up and down must move the
    // dataset, and the focused row then follows through the link. A key set to 0 by now has been
    // used already.
    TWinControl::KeyDown(key, s);
    TDataSet* ds = fDataLink->Active() ? fDataLink->DataSet() : nullptr;
    if (key == 0 || !ds) return;
    const bool ctrl = s & ssCtrl;
    const int visible = std::max(1, VisibleRowCount());
    switch (key) {
    case VK_UP:
        ds->Prior();
        break;
    case VK_DOWN:
        ds->Next();
        break;
    case VK_PRIOR:
        ds->MoveBy(-visible);
        break;
    case VK_NEXT:
        ds->MoveBy(visible);
        break;
    case VK_HOME:
        if (ctrl)
            ds->First();
        else
            MoveCol(fIndicatorOffset);
        break;
    case VK_END:
        if (ctrl)
            ds->Last();
        else
            MoveCol(ColCount() - 1);
        break;
    case VK_LEFT:
        if (!(fDBOptions & dgoRowSelect)) MoveCol(Col() - 1);
        break;
    case VK_RIGHT:
        if (!(fDBOptions & dgoRowSelect)) MoveCol(Col() + 1);
        break;
    case VK_TAB:
        // Returning with the key intact leaves Tab free for moving between controls.
        if (!(fDBOptions & dgoTabs) || (s & ssAlt)) return;
        if (s & ssShift) {
            // From the first column Shift+Tab goes to the last column of the previous record. If
            // Prior reaches the start because there is none, the column stays. Tab forward does
            // the same with Next and Eof.
            if (Col() > fIndicatorOffset) {
                MoveCol(Col() - 1);
            } else if (!ds->Bof()) {
                ds->Prior();
                if (!ds->Bof()) MoveCol(ColCount() - 1);
            }
        } else if (Col() < ColCount() - 1) {
            MoveCol(Col() + 1);
        } else {
            ds->Next();
            if (!ds->Eof()) MoveCol(fIndicatorOffset);
        }
        break;
    case VK_ESCAPE:
        // The record's change is dropped and the editor closes.
        if (TInplaceEdit* e = InplaceEditor(); e && EditorMode()) e->SetModified(false);
        // With the modified mark cleared first, closing the editor writes nothing back to the
        // field before the record is cancelled.
        HideEditor();
        if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
        break;
    case VK_F2:
        ShowEditor();
        break;
    case VK_RETURN:
        // A grid that does not edit leaves Enter unused, for instance for a form's default button.
        if (!(fDBOptions & dgoEditing)) return;
        if (EditorMode())
            HideEditor();
        else
            ShowEditor();
        break;
    default:
        return;
    }
    // Reached only by keys the switch has acted on; the others returned earlier with their key
    // intact.
    key = 0;
}

void TCustomDBGrid::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    int col, row;
    MouseToCell(x, y, col, row);
    // The title row and the lines between titles belong to the drawn grid (sizing columns).
    if (!fDataLink->Active() || row < fTitleOffset || col < fIndicatorOffset) {
        TCustomGrid::MouseDown(b, s, x, y);
        return;
    }
    if (CanFocus() && !Focused()) SetFocus();
    // Other buttons give the grid the focus but do not change the record or the column.
    if (b != mbLeft) return;
    // This is worked out before the move, because afterwards the clicked cell is the current one
    // in any case. Only a click on a cell that was already current opens the editor.
    const bool current = col == Col() && row == Row();
    // A click on row 6 while row 3 is current moves the dataset by 3. The focus is not set here,
    // since UpdateActive does that when the link reports the move.
    const int distance = row - Row();
    if (distance != 0) {
        HideEditor();
        fDataLink->DataSet()->MoveBy(distance);
    }
    MoveCol(col);
    if (current && (fDBOptions & dgoEditing)) ShowEditor();
}

void TCustomDBGrid::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TCustomGrid::MouseUp(b, s, x, y);
    if (b != mbLeft || !fDataLink->Active()) return;
    int col, row;
    MouseToCell(x, y, col, row);
    const int i = col - fIndicatorOffset;
    TColumn* c = i >= 0 && i < fColumns->Count() ? (*fColumns)[i] : nullptr;
    if (!c || row < 0) return;
    if (row < fTitleOffset) {
        if (OnTitleClick) OnTitleClick(c);
    } else if (OnCellClick) {
        OnCellClick(c);
    }
}

void TCustomDBGrid::DoExit() {
    TCustomGrid::DoExit();
    // The highlight depends on the focus, so the current cell has to be drawn again.
    Invalidate();
}

// ----- drawing

void TCustomDBGrid::DrawIndicator(TCanvas& c, const TRect& rect) {
    TDataSet* ds = fDataLink->DataSet();
    // The shapes are built around the centre. A rectangle's right and bottom edges are not filled,
    // so cx to cx + 1 is one pixel wide.
    const int cx = rect.Left + rect.Width() / 2, cy = rect.Top + rect.Height() / 2;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(clBtnText);
    c.Pen()->SetColor(clBtnText);
    if (ds && ds->State() == dsEdit) {
        // An I-beam.
        c.FillRect(TRect{cx - 2, cy - 4, cx + 3, cy - 3});
        c.FillRect(TRect{cx, cy - 4, cx + 1, cy + 5});
        c.FillRect(TRect{cx - 2, cy + 4, cx + 3, cy + 5});
    } else if (ds && ds->State() == dsInsert) {
        // A star.
        c.FillRect(TRect{cx - 3, cy, cx + 4, cy + 1});
        c.FillRect(TRect{cx, cy - 3, cx + 1, cy + 4});
        c.FillRect(TRect{cx - 2, cy - 2, cx - 1, cy - 1});
        c.FillRect(TRect{cx + 2, cy - 2, cx + 3, cy - 1});
        c.FillRect(TRect{cx - 2, cy + 2, cx - 1, cy + 3});
        c.FillRect(TRect{cx + 2, cy + 2, cx + 3, cy + 3});
    } else {
        // An arrow pointing at the record.
        c.Polygon({TPoint{cx - 2, cy - 4}, TPoint{cx + 2, cy}, TPoint{cx - 2, cy + 4}});
    }
}

void TCustomDBGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TCanvas& c = *Canvas();
    // A negative i means the indicator column, and a negative dataRow means the title row.
    const int i = col - fIndicatorOffset;
    const int dataRow = row - fTitleOffset;
    if (i < 0) {
        if (dataRow >= 0 && fDataLink->Active() && dataRow == fDataLink->ActiveRecord()) DrawIndicator(c, rect);
        TCustomGrid::DrawCell(col, row, rect, state);
        return;
    }
    TColumn* column = i < fColumns->Count() ? (*fColumns)[i] : nullptr;
    if (!column) return;
    AnsiString text;
    TAlignment align = taLeftJustify;
    if (dataRow < 0) {
        text = column->ShownCaption();
    } else if (fDataLink->Active() && dataRow < fDataLink->RecordCount()) {
        // The row's record is the active one while it is drawn.
        const int saved = fDataLink->ActiveRecord();
        // Moving the link's active record makes the field read that row's values. It has to be put
        // back even after an exception, because the arrow, the focused row and editing depend on
        // it.
        fDataLink->SetActiveRecord(dataRow);
        try {
            if (TField* f = column->Field()) text = f->DisplayText();
        } catch (...) {
            fDataLink->SetActiveRecord(saved);
            throw;
        }
        fDataLink->SetActiveRecord(saved);
        align = column->Alignment();
        // The current cell of a focused grid, or of a grid that keeps its selection shown, is highlighted.
        const bool current = row == Row() && (col == Col() || (fDBOptions & dgoRowSelect));
        if (current && (Focused() || (fDBOptions & dgoAlwaysShowSelection))) {
            c.Brush()->SetColor(clHighlight);
            c.Font()->SetColor(clHighlightText);
            c.FillRect(rect);
        }
    }
    TRect r = rect;
    // DT_NOPREFIX draws an ampersand in the data as it is, where it would otherwise underline the
    // next letter.
    Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (align == taRightJustify) {
        r.Right -= 2;
        flags |= DT_RIGHT;
    } else if (align == taCenter) {
        flags |= DT_CENTER;
    } else {
        r.Left += 2;
    }
    // The clear brush lets the highlight show behind the text; the solid style is put back for
    // whatever draws next.
    c.Brush()->SetStyle(bsClear);
    c.DrawText(text, r, flags);
    c.Brush()->SetStyle(bsSolid);
    // The inherited drawing comes last, so anything it paints lies on top of the text.
    TCustomGrid::DrawCell(col, row, rect, state);
}
