// The data grid: one row per record of the link's buffer, the indicator column, the title row with group
// bands, the themed cell colours, keys, mouse, title popups and the selected rows.

#include <algorithm>
#include <limits>

#include "face/face_theme.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "platform/vcl/forms.h"

namespace {
// DeferLayout posts this message to the grid's own window and Dispatch answers it, so the layout
// runs when the message loop reaches it instead of inside the caller.
constexpr Cardinal CM_DEFERLAYOUT = 0x464;
constexpr int kIndicatorWidth = 11;
// The order is fixed, because DrawIndicator picks a picture by its index: 0 current row, 1 edit, 2
// insert, 3 selected, 4 current and selected.
const char* const kIndicatorNames[] = {"DBGARROW", "DBEDIT", "DBINSERT", "DBMULTIDOT", "DBMULTIARROW"};

// Brings the link back to its active record however the drawing ends.
struct ActiveRecordGuard {
    // Borrowed, not owned; the link has to outlive the guard.
    TDataLink* link;
    int saved;
    // The old record is saved in the initialiser list, before the body moves the link, so the
    // destructor has the right one to go back to.
    ActiveRecordGuard(TDataLink* l, int record) : link(l), saved(l->ActiveRecord()) { link->SetActiveRecord(record); }
    ~ActiveRecordGuard() { link->SetActiveRecord(saved); }
};
} // namespace

// ------------------------------------------------------------------------------------------ data link

TGridDataLinkCo::TGridDataLinkCo(TCustomDBGridCo* grid) : fGrid(grid) {
    SetVisualControl(true);
}

// The refusal comes before the grid is told, so no layout is started for a dataset that cannot
// step backwards, which the row window depends on.
void TGridDataLinkCo::ActiveChanged() {
    if (Active() && DataSet() && DataSet()->IsUniDirectional())
        DatabaseError("Operation not allowed on a unidirectional dataset");
    fGrid->LinkActive(Active());
}

void TGridDataLinkCo::DataSetChanged() {
    fGrid->DataChanged();
}

// The grid moves its picture and current row first; the scrolled notice follows, so whoever
// receives it finds the grid already in its new position.
void TGridDataLinkCo::DataSetScrolled(int distance) {
    fGrid->Scroll(distance);
    fGrid->DoDataSetScrolled();
}

void TGridDataLinkCo::LayoutChanged() {
    fGrid->LayoutChanged();
}

void TGridDataLinkCo::EditingChanged() {
    fGrid->EditingChanged();
}

void TGridDataLinkCo::RecordChanged(TField* field) {
    fGrid->RecordChanged(field);
}

// Clearing the caller's reference is the answer that this grid has taken the field. It stays
// untouched when the field has no column here or the grid cannot get the focus.
void TGridDataLinkCo::FocusControl(TField** fieldRef) {
    if (!fieldRef || !*fieldRef) return;
    fGrid->SetSelectedField(*fieldRef);
    // The selection is read back because SetSelectedField can fail without a sign: no column may
    // show the field, or a column exit handler may have moved elsewhere.
    if (fGrid->GetSelectedField() == *fieldRef && fGrid->AcquireFocus()) {
        *fieldRef = nullptr;
        fGrid->ShowEditor();
    }
}

// Text still standing in the cell editor is written into the record before the dataset uses it. A
// hidden or unmodified editor has nothing to hand over.
void TGridDataLinkCo::UpdateData() {
    if (TInplaceEditor* e = fGrid->InplaceEditor(); e && e->Visible() && e->DataLink()->IsModified())
        e->DataLink()->UpdateRecord();
}

// ------------------------------------------------------------------------------------- bookmark list

int TBookmarkListCo::Compare(const TBookmark& a, const TBookmark& b) const {
    // The dataset's own bookmark order is the sort order of the list; Find's binary search and the
    // inserts in SetCurrentRowSelected both depend on it.
    return fGrid->DataLink()->DataSet()->CompareBookmarks(a, b);
}

void TBookmarkListCo::Clear() {
    if (fList.empty()) return;
    fList.clear();
    fCacheValid = false;
    fGrid->Invalidate();
}

// Binary search over the sorted bookmarks. Returns whether b is there and sets index to its place,
// or to the place where it would have to be inserted. With three entries and b between the second
// and third, lo goes 0, 2 and hi ends at 1, so index is 2.
bool TBookmarkListCo::Find(const TBookmark& b, int& index) {
    // Drawing asks for the same record once per cell of a row, so the last answer is kept. Code
    // that changes fList must clear fCacheValid, or a stale index is used for the next insert or
    // erase.
    if (fCacheValid && b == fCacheBookmark) {
        index = fCacheIndex;
        return fCacheFound;
    }
    int lo = 0, hi = int(fList.size()) - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(fList[size_t(mid)], b);
        if (c < 0)
            lo = mid + 1;
        else {
            hi = mid - 1;
            // On a match lo is set to the hit itself, since index is taken from lo below.
            if (c == 0) found = true, lo = mid;
            if (found) break;
        }
    }
    index = lo;
    fCacheBookmark = b;
    fCacheIndex = index;
    fCacheFound = found;
    fCacheValid = true;
    return found;
}

// Turns Find's insertion point into -1 when the bookmark is not in the list.
int TBookmarkListCo::IndexOf(const TBookmark& b) {
    int i;
    return Find(b, i) ? i : -1;
}

// Raises on a closed dataset. CurrentRowSelected tests for that itself and answers false, so
// painting does not run into the exception.
TBookmark TBookmarkListCo::CurrentRow() const {
    if (!fGrid->DataLink()->Active()) DatabaseError("Cannot perform this operation on a closed dataset");
    return fGrid->DataLink()->DataSet()->GetBookmark();
}

bool TBookmarkListCo::CurrentRowSelected() {
    if (!fGrid->DataLink()->Active() || fList.empty()) return false;
    int i;
    return Find(CurrentRow(), i);
}

// Works on the dataset's current record, so callers have to move there first. Asking for the state
// the row already has changes nothing and repaints nothing.
void TBookmarkListCo::SetCurrentRowSelected(bool v) {
    const TBookmark b = CurrentRow();
    int i;
    const bool found = Find(b, i);
    if (found == v) return;
    // Find's index doubles as the insertion point, which keeps the list sorted without a separate
    // sort.
    if (v)
        fList.insert(fList.begin() + i, b);
    else
        fList.erase(fList.begin() + i);
    fCacheValid = false;
    fGrid->InvalidateRow(fGrid->Row());
}

// Deletes the selected records from the last to the first, with controls disabled so that the grid
// does not follow each step. Going backwards keeps the indexes of the entries still to be handled
// unchanged.
void TBookmarkListCo::Delete() {
    TDataSet* ds = fGrid->DataLink()->DataSet();
    ds->DisableControls();
    try {
        for (int i = int(fList.size()) - 1; i >= 0; --i) {
            // A bookmark whose record has already gone is merely taken off the list.
            if (ds->BookmarkValid(fList[size_t(i)])) {
                ds->GotoBookmark(fList[size_t(i)]);
                ds->Delete();
            }
            // Reached after the record's deletion has succeeded. If Delete raises, this entry and
            // those before it stay selected.
            fList.erase(fList.begin() + i);
        }
    } catch (...) {
        // The cache is dropped before the controls come back, because EnableControls can notify
        // the grid, which may then look rows up again.
        fCacheValid = false;
        ds->EnableControls();
        throw;
    }
    fCacheValid = false;
    ds->EnableControls();
}

// Drops the bookmarks whose records no longer exist, and all of them when there is no dataset. The
// result tells whether the selection shrank.
bool TBookmarkListCo::Refresh() {
    TDataSet* ds = fGrid->DataLink()->DataSet();
    bool dropped = false;
    for (int i = int(fList.size()) - 1; i >= 0; --i)
        if (!ds || !ds->BookmarkValid(fList[size_t(i)])) {
            fList.erase(fList.begin() + i);
            dropped = true;
        }
    fCacheValid = false;
    if (dropped) fGrid->Invalidate();
    return dropped;
}

// Bookmarks belong to one opening of the dataset, so the selection is emptied both on opening and
// on closing.
void TBookmarkListCo::LinkActive(bool v) {
    Clear();
    fLinkActive = v;
}

// ------------------------------------------------------------------------------------ TCustomDBGridCo

TCustomDBGridCo::TCustomDBGridCo(TComponent* owner) : ILocatorGrid(owner) {
    // A picture that cannot be loaded is replaced by a 10 by 12 bitmap, so the vector still gets
    // one entry per name. DrawIndicator indexes it without a check.
    for (const char* name : kIndicatorNames) {
        auto bmp = std::make_unique<TBitmap>();
        try {
            bmp->LoadFromResourceName(name);
        } catch (const std::exception&) {
            bmp->SetSize(10, 12);
        }
        bmp->SetTransparent(true);
        bmp->SetTransparentColor(clWhite);
        fIndicatorImages.push_back(std::move(bmp));
    }
    fTitleBtn = std::make_unique<TBitmap>();
    try {
        fTitleBtn->LoadFromResourceName("GTBUTTON");
    } catch (const std::exception&) {
        fTitleBtn->SetSize(11, 11);
    }
    // The columns, link and bookmarks have to exist before SetColumnAttributes at the end, which
    // goes through the columns and asks the link whether it is active.
    fColumns = std::make_unique<TGdbColumns>(this);
    fDataLink = std::make_unique<TGridDataLinkCo>(this);
    fBookmarks = std::make_unique<TBookmarkListCo>(this);
    SetScrollBars(ssHorizontal);
    SetDataBar(true, 0, 4, 0, 0);
    SetColumnAttributes();
}

TCustomDBGridCo::~TCustomDBGridCo() {
    fLoaded = false;
    // The link is cut while the columns and bookmarks still exist, because detaching can call back
    // into LinkActive, which uses both.
    fDataLink->SetDataSource(nullptr);
    fColumns.reset();
}

void TCustomDBGridCo::SetColumns(TGdbColumns* columns) {
    fColumns->Assign(columns);
}

// The selection is cleared before the switch, as its bookmarks mean nothing to another dataset.
// The free notification moves from the old source to the new one, so that Notification hears when
// the source is destroyed.
void TCustomDBGridCo::SetDataSource(TDataSource* source) {
    if (source == fDataLink->DataSource()) return;
    fBookmarks->Clear();
    if (TDataSource* old = fDataLink->DataSource()) old->RemoveFreeNotification(this);
    fDataLink->SetDataSource(source);
    if (source) source->FreeNotification(this);
    // Called here as well as from the link, so the grid is laid out anew even when the link's
    // active state is the same before and after the switch.
    LinkActive(fDataLink->Active());
}

// Lets go of a data source or column popup menu that is being destroyed, before its pointer
// dangles. The null checks matter during teardown, when the columns are released ahead of the
// rest.
void TCustomDBGridCo::Notification(TComponent* c, TOperation op) {
    ILocatorGrid::Notification(c, op);
    if (op != opRemove) return;
    if (fDataLink && c == fDataLink->DataSource()) {
        fDataLink->SetDataSource(nullptr);
        LinkActive(false);
    }
    if (fColumns)
        for (int i = 0; i < fColumns->Count(); ++i)
            if ((*fColumns)[i]->PopupMenu() == c) (*fColumns)[i]->SetPopupMenu(nullptr);
}

void TCustomDBGridCo::SetSmallFont(bool v) {
    if (v == fSmallFont) return;
    fSmallFont = v;
    LayoutChanged();
}

TFaceSet* TCustomDBGridCo::GetFaceFont() const {
    // The cast gives both arms of the conditional the same pointer type.
    return fSmallFont ? THEME->Grid : static_cast<TFaceSet*>(THEME->GridColumn);
}

void TCustomDBGridCo::SetOptions(TfcGridOptions v) {
    // Row selection wins over editing. The bit is removed before the comparison below, so asking
    // for both when goRowSelect alone is set counts as no change.
    if (v & goRowSelect) v &= ~TfcGridOptions(goEditing);
    if (v == Options()) return;
    if (!EditorMode()) HideEditor();
    TCustomGridCo::SetOptions(v);
    if (v & dgMultiSelect) fBookmarks->Clear();
    LayoutChanged();
    Invalidate();
}

// ----- columns and fields

void TCustomDBGridCo::SetSelectedIndex(int i) {
    // Direction 0 means that MoveCol takes the column as given and does not search past zero-width
    // ones; an index out of range is clamped there.
    MoveCol(DataToRawColumn(i), 0);
}

// Null when the current grid column has no column object behind it, so callers have to check.
TGdbColumn* TCustomDBGridCo::RSelectedColumn() const {
    const int i = GetSelectedIndex();
    return i >= 0 && i < fColumns->Count() ? (*fColumns)[i] : nullptr;
}

void TCustomDBGridCo::WSelectedColumn(TGdbColumn* c) {
    if (c) SetSelectedIndex(c->Index());
}

TField* TCustomDBGridCo::GetSelectedField() const {
    TGdbColumn* c = RSelectedColumn();
    return c ? c->GetField() : nullptr;
}

void TCustomDBGridCo::SetSelectedField(TField* f) {
    if (!f) return;
    for (int i = 0; i < fColumns->Count(); ++i)
        if ((*fColumns)[i]->GetField() == f) SetSelectedIndex(i);
}

TField* TCustomDBGridCo::GetFields(int i) const {
    if (!ValidFieldIndex(i) || !fDataLink->DataSet()) return nullptr;
    // The map holds -1 for a column whose field name the dataset does not know; see
    // DefineFieldMap.
    const int idx = fDataLink->FieldMap[size_t(i)];
    return idx >= 0 ? fDataLink->DataSet()->Fields(idx) : nullptr;
}

TField* TCustomDBGridCo::GetColField(int i) const {
    if (!fDataLink->Active() || i < 0 || i >= fColumns->Count()) return nullptr;
    return (*fColumns)[i]->GetField();
}

AnsiString TCustomDBGridCo::GetFieldValue(int i) const {
    TField* f = GetColField(i);
    return f ? f->DisplayText() : AnsiString();
}

// ----- layout

void TCustomDBGridCo::BeginLayout() {
    ++fUpdateLock;
    if (++fLayoutLock == 1 && fColumns) fColumns->BeginUpdate();
}

// The layout runs when the outermost bracket closes; inner ones merely count down. On an exception
// the counters and the collection's update are unwound the same way before it goes on, so a failed
// layout does not leave the grid locked.
void TCustomDBGridCo::EndLayout() {
    if (fLayoutLock <= 0) return;
    try {
        // Done while the lock still counts 1, so a LayoutChanged raised from inside the layout is
        // turned away by AcquireLayoutLock instead of recursing.
        if (fLayoutLock == 1) InternalLayout();
    } catch (...) {
        --fLayoutLock;
        if (fUpdateLock > 0) --fUpdateLock;
        if (fLayoutLock == 0 && fColumns) EndColumnsUpdate();
        throw;
    }
    --fLayoutLock;
    if (fUpdateLock > 0) --fUpdateLock;
    if (fLayoutLock == 0 && fColumns) EndColumnsUpdate();
}

// The collection's own change notice at the end of a layout bracket would only ask for the layout that
// the bracket has just done.
void TCustomDBGridCo::EndColumnsUpdate() {
    fEndingLayout = true;
    try {
        fColumns->EndUpdate();
    } catch (...) {
        fEndingLayout = false;
        throw;
    }
    fEndingLayout = false;
}

// Closes a bracket without laying out, for callers such as ColWidthsChanged whose changes need no
// new layout.
void TCustomDBGridCo::CancelLayout() {
    if (fLayoutLock <= 0) return;
    --fLayoutLock;
    if (fUpdateLock > 0) --fUpdateLock;
    if (fLayoutLock == 0 && fColumns) EndColumnsUpdate();
}

// On true the caller owns a bracket and has to close it. False means that an update or layout
// bracket is already open.
bool TCustomDBGridCo::AcquireLayoutLock() {
    if (fUpdateLock > 0 || fLayoutLock > 0) return false;
    BeginLayout();
    return true;
}

// Inside an open layout bracket this does nothing, and the layout comes when that bracket ends.
void TCustomDBGridCo::LayoutChanged() {
    if (AcquireLayoutLock()) EndLayout();
}

// The flag keeps repeated calls from filling the queue: while one request is pending no further
// one is posted. The call also closes one open layout bracket, if there is one, without laying
// out.
void TCustomDBGridCo::DeferLayout() {
    if (!fLayoutQueued && HandleAllocated()) {
        fLayoutQueued = true;
        PostMessage(Handle(), CM_DEFERLAYOUT, 0, 0);
    }
    CancelLayout();
}

void TCustomDBGridCo::Dispatch(TMessage& m) {
    if (m.Msg == CM_DEFERLAYOUT) {
        // Cleared first, because DeferLayout posts nothing while the flag is set and could not
        // queue another try if the grid is locked now.
        fLayoutQueued = false;
        if (AcquireLayoutLock())
            EndLayout();
        else
            DeferLayout();
        return;
    }
    ILocatorGrid::Dispatch(m);
}

// Appends to the map, so the caller has to empty it first, and it needs a dataset. Stored columns
// get one entry each, -1 for an unknown field; otherwise the visible fields of the dataset are
// listed by index.
void TCustomDBGridCo::DefineFieldMap() {
    TDataSet* ds = fDataLink->DataSet();
    auto& map = fDataLink->FieldMap;
    if (fColumns->Customized()) {
        fDataLink->SparseMap = true;
        for (int i = 0; i < fColumns->Count(); ++i) {
            const AnsiString& name = (*fColumns)[i]->FieldName();
            // A column may name several fields separated by semicolons, and the map takes the
            // first: "A;B" is looked up as "A".
            const size_t semi = name.find(';');
            TField* f = ds->FindField(semi == AnsiString::npos ? name : name.substr(0, semi));
            map.push_back(f ? ds->Fields().IndexOf(f) : -1);
        }
    } else {
        fDataLink->SparseMap = false;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            if (!f->Visible()) continue;
            // FieldByName raises on an unknown name, so a field that cannot be found again under
            // its full name stops the layout here.
            ds->FieldByName(f->FullName());
            map.push_back(i);
        }
    }
    if (map.size() > 268435455u) throw EInvalidOperation("Grid requested to display more than 256 columns");
}

// Measured on the canvas of a one-pixel bitmap, so it works before the grid has a window.
int TCustomDBGridCo::TextHeight(const TFont& font, const AnsiString& text) const {
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(font);
    return scratch.Canvas()->TextHeight(text);
}

// Rebuilds the grid from the options, the dataset's fields and the theme: columns first, then
// fixed columns and rows, row heights, and last the current row. Each stage uses the results of
// the ones before it. Does nothing while loading or when called from within itself.
void TCustomDBGridCo::InternalLayout() {
    if (Loading() || !fColumns || fInLayout) return;
    fInLayout = true;
    // Clears the flag on every way out, exceptions included; otherwise no later layout would run.
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{fInLayout};
    fLayoutQueued = false;
    // Grid-made columns standing before stored ones are dropped.
    bool seenGridMade = false;
    for (int i = 0; i < fColumns->Count(); ++i) {
        if (!(*fColumns)[i]->Stored())
            seenGridMade = true;
        else if (seenGridMade) {
            // One stored column after a grid-made one makes all grid-made ones go, also those
            // behind it: of stored A, made B, stored C, made D, just A and C stay. The loop runs
            // backwards because deleting a column shortens the collection.
            for (int k = fColumns->Count() - 1; k >= 0; --k)
                if (!(*fColumns)[k]->Stored()) delete (*fColumns)[k];
            break;
        }
    }
    // Also the shift between grid and data columns: with the indicator shown it is grid column 0
    // and the first data column is grid column 1.
    fIndicatorOffset = (Options() & goIndicator) ? 1 : 0;
    fDataLink->FieldMap.clear();
    if (fDataLink->Active()) DefineFieldMap();
    TDataSet* ds = fDataLink->DataSet();
    if (fColumns->Customized()) {
        for (int i = 0; i < fColumns->Count(); ++i) {
            TGdbColumn* c = (*fColumns)[i];
            // Stored columns stay, but their field pointers may belong to an earlier opening of
            // the dataset, so they are dropped to be looked up again.
            c->fField = nullptr;
            c->fFields.clear();
            c->fFieldsBuilt = false;
        }
    } else {
        const auto& map = fDataLink->FieldMap;
        // A field of another dataset gives index -1, which is not in the map here, as this branch
        // maps real field indexes.
        auto inMap = [&](TField* f) {
            if (!f || !ds) return false;
            const int idx = ds->Fields().IndexOf(f);
            return std::find(map.begin(), map.end(), idx) != map.end();
        };
        // With the link active, columns whose field is still mapped survive as the same objects.
        // With it closed the map is empty, so no column passes the test and all of them go in
        // either branch.
        if (fDataLink->Active() || (ds && !ds->DefaultFields())) {
            for (int i = fColumns->Count() - 1; i >= 0; --i)
                if (!inMap((*fColumns)[i]->fField)) delete (*fColumns)[i];
        } else {
            for (int i = fColumns->Count() - 1; i >= 0; --i)
                delete (*fColumns)[i];
        }
        // With no field and no column left, one position is still counted, and the loop then adds
        // a single column without a field, so the grid has something to show.
        const size_t positions = map.empty() && fColumns->Count() == 0 ? 1 : map.size();
        for (size_t i = 0; i < positions; ++i) {
            TField* f = i < map.size() && ds ? ds->Fields(map[i]) : nullptr;
            if (f) {
                bool kept = false;
                for (int k = int(i); k < fColumns->Count(); ++k)
                    if ((*fColumns)[k]->fField == f) {
                        kept = true;
                        break;
                    }
                if (!kept) {
                    TGdbColumn* c = fColumns->AddGridMade();
                    c->fField = f;
                    c->fFieldName = f->FullName();
                }
            } else if (int(i) >= fColumns->Count()) {
                fColumns->AddGridMade();
            }
        }
    }
    const int cols = fColumns->Count() + fIndicatorOffset;
    // At least one data column is kept beside the indicator: with no columns and an indicator this
    // gives 2. The count is set before FixedCols, which must stay below it.
    TCustomGridCo::SetColCount(std::max(cols, fIndicatorOffset + 1));
    TCustomGrid::SetFixedCols(fIndicatorOffset);
    fTitleOffset = (Options() & dgTitles) ? 1 : 0;
    // A first count puts the title row in place. It is repeated after the heights are set, because
    // the number of rows that fit depends on them.
    UpdateRowCount();
    // Row heights from the face font.
    const TFont& font = *GetFaceFont()->Font();
    // The sample text has a capital and a descender, so the height covers both. A text height of
    // 13 gives 16, and 17 with a one-pixel horizontal line.
    int h = TextHeight(font, "Wg") + 3;
    if (Options() & goHorzLine) h += GridLineWidth();
    if ((Options() & goEditing) && THEME && THEME->bkeScroll) {
        // With editing on, the row must also have room for the image used by the cell editor, so a
        // small font does not shrink it below that.
        h = std::max(h, THEME->bkeScroll->RImageHeight() + 4 * 1);
    }
    TCustomGrid::SetDefaultRowHeight(h);
    if (Options() & dgTitles) TCustomGrid::SetRowHeights(0, TextHeight(*THEME->GridTitle->Font(), "Wg") + 4);
    RowHeightsChanged();
    UpdateRowCount();
    SetColumnAttributes();
    // The columns' widths may have shown or hidden the horizontal bar: the rows are counted for the room
    // left.
    if (ClientHeight() != fRowsCountedFor) UpdateRowCount();
    UpdateActive();
    Invalidate();
}

// Carries each column's width and editability over to the grid. The tab stops set here are what
// TabMove later tests, and a width of 0 is how a column is hidden from cursor movement.
void TCustomDBGridCo::SetColumnAttributes() {
    if (!fColumns) return;
    for (int i = 0; i < fColumns->Count(); ++i) {
        TGdbColumn* c = (*fColumns)[i];
        const int raw = DataToRawColumn(i);
        if (raw >= ColCount()) break;
        TField* f = c->GetField();
        // A column without a field, or with a read-only or calculated one, gets no tab stop.
        bool readOnly = !f || f->ReadOnly() || f->Calculated();
        // Editing a lookup field really changes its key field, so the key decides whether the
        // column can be edited; a key that is not found counts as read-only.
        if (f && f->FieldKind() == fkLookup && f->DataSet()) {
            TField* key = f->DataSet()->FindField(f->KeyFields());
            readOnly = !key || key->ReadOnly();
        }
        SetTabStops(raw, c->Visible() && !c->RReadOnly() && fDataLink->Active() && !readOnly);
        const int w = c->GetWidth();
        TCustomGrid::SetColWidths(raw, std::max(w, 0));
    }
    if (fIndicatorOffset) TCustomGrid::SetColWidths(0, kIndicatorWidth);
}

// Fits the link's buffer to the window and then the rows to the records in the buffer. With room
// for 20 rows, 7 records and a title, the buffer is set to 20, the link reports 7 and the grid
// gets 8 rows. Without records one blank row stays below the title.
void TCustomDBGridCo::UpdateRowCount() {
    const int oldRows = RowCount();
    // The row count has to exceed the fixed rows before FixedRows is set.
    if (RowCount() <= fTitleOffset) TCustomGridCo::SetRowCount(fTitleOffset + 1);
    TCustomGrid::SetFixedRows(fTitleOffset);
    int n = 0;
    if (fDataLink->Active() && HandleAllocated()) {
        // Set high for the moment, so that VisibleRowCount tells how many rows the window has room
        // for and not how many there were before.
        TCustomGridCo::SetRowCount(1000);
        TCustomGrid::SetTopRow(FixedRows());
        fDataLink->SetBufferCount(std::max(1, VisibleRowCount()));
        // InternalLayout compares this height with the current one to see whether a scroll bar has
        // come or gone since the count.
        fRowsCountedFor = ClientHeight();
        n = fDataLink->RecordCount();
    }
    if (n > 0) {
        TCustomGridCo::SetRowCount(n + fTitleOffset);
        // The grid itself does not scroll vertically: the first row below the title shows the
        // first buffered record, and the link's buffer moves over the dataset instead.
        TCustomGrid::SetTopRow(FixedRows());
        UpdateActive();
    } else {
        TCustomGridCo::SetRowCount(fTitleOffset + 1);
    }
    if (RowCount() != oldRows) Invalidate();
    UpdateScrollBar();
}

// Makes the grid's current row follow the link: with a title, active record 4 is grid row 5. A row
// beyond RowCount is ignored, so the rows have to be counted first.
void TCustomDBGridCo::UpdateActive() {
    if (!fDataLink->Active() || fDataLink->RecordCount() == 0) return;
    const int r = fTitleOffset + fDataLink->ActiveRecord();
    if (r != Row() && r < RowCount()) {
        // The editor is closed before the row changes, because its text belongs to the record
        // being left.
        HideEditor();
        FocusCell(Col(), r, true);
        UpdateEdit();
    } else if (GetSelectedField()) {
        UpdateEdit();
    }
}

// Gives the bar real record numbers when the dataset can count them, otherwise five coarse
// positions from 0 to 4.
void TCustomDBGridCo::UpdateScrollBar() {
    TDataSet* ds = fDataLink->DataSet();
    if (!fDataLink->Active() || !ds) {
        SetDataBar(true, 0, 0, 0, 0);
        return;
    }
    if (ds->IsSequenced()) {
        const int visible = std::max(1, RowCount() - fTitleOffset);
        const int count = ds->RecordCount();
        // A record being inserted has no number of its own yet, so the thumb stays where it last
        // was.
        int pos = ds->State() == dsInsert ? fDataPosKept : ds->RecNo();
        fDataPosKept = pos;
        // The range is longer by a page less one, so that the thumb's last position equals the
        // record count. With 100 records and 10 rows the range is 1 to 109 with a page of 10, and
        // the thumb stops at 100.
        SetDataBar(true, 1, std::max(1, count + visible - 1), visible, std::max(1, pos));
    } else {
        // The thumb rests at 0, 2 or 4 for first, somewhere between, or last. Positions 1 and 3
        // come from dragging and are read by DataBarAction as a page up or down.
        const int pos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
        SetDataBar(true, 0, 4, 0, pos);
    }
}

void TCustomDBGridCo::DataBarAction(int action, int position) {
    TDataSet* ds = fDataLink->DataSet();
    if (!fDataLink->Active() || !ds) return;
    if (CanFocus() && !Focused()) SetFocus();
    const int visible = std::max(1, VisibleRowCount());
    switch (action) {
    case SB_LINEUP:
        // Goes to the record just above the window, so that the rows scroll by one wherever the
        // current record stood. With the active record at 3 this moves by -4.
        ds->MoveBy(-fDataLink->ActiveRecord() - 1);
        break;
    case SB_LINEDOWN:
        // The counterpart downwards: with 10 buffered records and the active one at 3, a move by 7
        // lands just below the last row.
        ds->MoveBy(fDataLink->RecordCount() - fDataLink->ActiveRecord());
        break;
    case SB_PAGEUP:
        ds->MoveBy(-visible);
        break;
    case SB_PAGEDOWN:
        ds->MoveBy(visible);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // For a sequenced dataset the position is a record number. The two ends go through First
        // and Last so that the dataset also knows it is at its beginning or end.
        if (ds->IsSequenced()) {
            if (position <= 1)
                ds->First();
            else if (position >= ds->RecordCount())
                ds->Last();
            else
                ds->SetRecNo(position);
        } else if (position == 0)
            ds->First();
        else if (position == 1)
            ds->MoveBy(-visible);
        else if (position == 3)
            ds->MoveBy(visible);
        else if (position == 4)
            ds->Last();
        break;
    case SB_TOP:
        ds->First();
        break;
    case SB_BOTTOM:
        ds->Last();
        break;
    default:
        break;
    }
}

// Covers the whole title strip over the full width, since a group band spans several columns.
void TCustomDBGridCo::InvalidateTitles() {
    if (!HandleAllocated() || !(Options() & dgTitles)) return;
    int bottom = 0;
    for (int r = 0; r < FixedRows(); ++r)
        bottom += RowHeights(r) + GridLineWidth();
    TControl::InvalidateRect(TRect{0, 0, ClientWidth(), bottom});
}

// ----- link events

void TCustomDBGridCo::LinkActive(bool v) {
    if (!v) {
        try {
            // Closing the editor can be refused with an abort when its text is not accepted.
            HideEditor();
        } catch (const EAbort&) {
            // The records a refused cell text was typed for are going (the dataset closes, the window
            // goes): the text is dropped with them, unwritten.
            if (TInplaceEditor* e = InplaceEditor()) e->DataLink()->Reset();
            HideEditor();
        }
    }
    fBookmarks->LinkActive(v);
    if (!v && fColumns)
        for (int i = 0; i < fColumns->Count(); ++i) {
            // Fields the dataset made for itself are destroyed when it closes, so the cached
            // pointers are dropped before the layout below can touch them.
            TGdbColumn* c = (*fColumns)[i];
            c->fField = nullptr;
            c->fFields.clear();
            c->fFieldsBuilt = false;
        }
    LayoutChanged();
    UpdateScrollBar();
}

void TCustomDBGridCo::DataChanged() {
    if (!HandleAllocated()) return;
    // The rows are counted before the current row is placed, because UpdateActive skips a row that
    // lies beyond RowCount.
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    InvalidateEditor();
    Invalidate();
}

void TCustomDBGridCo::EditingChanged() {
    // Going in or out of edit state changes nothing in the row but the indicator picture.
    if (Options() & goIndicator) InvalidateCell(0, Row());
}

// A null field stands for the whole record. Otherwise just the columns bound to that field are
// repainted, and the open editor is refreshed when it shows that field.
void TCustomDBGridCo::RecordChanged(TField* field) {
    if (!HandleAllocated()) return;
    if (!field) {
        Invalidate();
    } else {
        for (int i = 0; i < fColumns->Count(); ++i)
            if ((*fColumns)[i]->fField == field) InvalidateCol(DataToRawColumn(i));
    }
    TField* selected = GetSelectedField();
    if (InplaceEditor() && InplaceEditor()->Visible() && (!field || field == selected)) InvalidateEditor();
}

// The cells of a row whose look follows the current record: its indicator and its highlight (the
// current cell, or the whole row with goRowSelect).
void TCustomDBGridCo::InvalidateCurrentLook(int row) {
    if (Options() & goRowSelect) {
        InvalidateRow(row);
        return;
    }
    InvalidateCell(Col(), row);
    if (fIndicatorOffset) InvalidateCell(0, row);
}

// The distance is the number of records the buffer has moved; 0 means that the current record
// changed inside the window. On a real scroll the pixels already drawn are shifted and just the
// uncovered rows need painting.
void TCustomDBGridCo::Scroll(int distance) {
    if (!HandleAllocated()) return;
    const int oldRow = Row();
    // Done before UpdateActive moves the row; afterwards the old position would be lost and its
    // highlight would stay on the screen.
    InvalidateCurrentLook(oldRow);
    if (fDataLink->ActiveRecord() >= RowCount() - fTitleOffset) UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    if (distance != 0) {
        HideEditor();
        const int visible = RowCount() - fTitleOffset;
        const int step = DefaultRowHeight() + GridLineWidth();
        int top = 0;
        for (int r = 0; r < fTitleOffset; ++r)
            top += RowHeights(r) + GridLineWidth();
        // The strip of data rows alone, so the title does not move with them.
        const TRect area{0, top, ClientWidth(), top + visible * step};
        if (Zebra() || std::abs(distance) >= visible) {
            // Every row is painted again (zebra stripes stay on the odd rows of the window); the titles
            // above them do not change.
            TControl::InvalidateRect(TRect{0, top, ClientWidth(), ClientHeight()});
        } else {
            // The picture on the screen is shifted with the indicator in it, so the cell where it
            // was last drawn is repainted too.
            if (fIndicatorOffset && fIndicatorRow >= 0) InvalidateCell(0, fIndicatorRow);
            // Moving forward shifts the picture up: a distance of 2 with rows of 17 pixels and a
            // one-pixel line gives -36.
            ScrollRect(0, -distance * step, area);
            if (fIndicatorOffset) InvalidateCell(0, Row());
        }
    }
    InvalidateCurrentLook(Row());
    // Painted at once, because the next scroll shifts whatever is on the screen, and stale rows
    // would be carried along.
    if (!UpdateLocked() && HandleAllocated()) Update();
}

// ----- drawing

bool TCustomDBGridCo::RowSelected(int dataRow) {
    if (!(Options() & dgMultiSelect) || fBookmarks->Count() == 0 || !fDataLink->Active()) return false;
    // Bookmarks are read from the current record, so the link is moved to the row for the lookup,
    // and the guard moves it back.
    ActiveRecordGuard guard(fDataLink.get(), dataRow);
    return fBookmarks->CurrentRowSelected();
}

// The picture follows the record's state. Edit and insert take precedence over selection, so a
// selected current row being edited shows picture 1, not 4.
void TCustomDBGridCo::DrawIndicator(TCanvas& c, int dataRow, const TRect& rect) {
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(THEME->GridTitle->Brush()->Color());
    c.FillRect(rect);
    if (!fDataLink->Active() || dataRow < 0 || dataRow >= fDataLink->RecordCount()) return;
    const bool active = dataRow == fDataLink->ActiveRecord();
    const bool selected = RowSelected(dataRow);
    if (!active && !selected) return;
    int image = 0;
    const TDataSetState st = fDataLink->DataSet()->State();
    if (active && st == dsEdit)
        image = 1;
    else if (active && st == dsInsert)
        image = 2;
    else if (selected)
        image = active ? 4 : 3;
    TBitmap* bmp = fIndicatorImages[size_t(image)].get();
    c.Draw(rect.Right - bmp->Width() - 2, rect.Top + (rect.Height() - bmp->Height()) / 2, bmp);
    // Kept for Scroll, which has to repaint this cell after the pixels have been shifted.
    if (active) fIndicatorRow = dataRow + fTitleOffset;
}

void TCustomDBGridCo::DrawTitle(TCanvas& c, TGdbColumn* column, int gridCol, const TRect& rect,
                                TfcGridDrawState state) {
    TGroupTitle* group = column->Title()->GroupTitle();
    // Left edge of the band that this column draws for its group. When the start column is
    // scrolled out there is no cell to ask, so the widths are subtracted from this column's edge:
    // at left edge 12, with two columns of 50 and one-pixel lines before it, the band starts at
    // -90.
    auto bandLeft = [&]() {
        int left = rect.Left;
        if (group->StartColumn >= 0) {
            int x = 0;
            // The band starts at the start column's left edge, even when it is scrolled out of view.
            const int start = DataToRawColumn(group->StartColumn);
            if (start >= LeftCol() || start < FixedCols()) {
                TRect sr = CellRect(start, 0);
                if (!sr.IsEmpty()) return sr.Left;
            }
            x = rect.Left;
            for (int k = gridCol - 1; k >= std::max(start, FixedCols()); --k) {
                if (k >= LeftCol()) {
                    x -= ColWidths(k) + GridLineWidth();
                } else {
                    x -= ColWidths(k) + GridLineWidth();
                }
            }
            left = x;
        }
        return left;
    };
    // The canvas is shared by the cells, and a clip left by another title would cut this one.
    c.ClearClip();
    if (Options() & dgTitlesGroupOnly) {
        TRect band{bandLeft(), rect.Top, rect.Right, rect.Bottom};
        // A band reaching left past the indicator is cut at the indicator's right edge, or at 0
        // when there is no fixed column.
        band.Left = std::max(band.Left, FixedCols() ? CellRect(0, 0).Right + GridLineWidth() : 0);
        c.SetClipRect(TRect{band.Left, rect.Top, rect.Right, rect.Bottom});
        THEME->GridGroup->Brush()->Paint(c, band);
        c.Font()->Assign(*THEME->GridGroup->Font());
        column->Title()->aCaption()->DrawCaption(c, group->Caption, band, false, true);
        return;
    }
    // The title looks pressed just while the left button is still down on it.
    const bool pressed = fPressedTitle == gridCol && (GetShiftState() & ssLeft);
    bool handled = false;
    // A handler that sets handled has chosen font and brush itself; the cell is then filled flat
    // with its brush instead of the theme's painting.
    if (OnCellColors) OnCellColors(column, &c, false, true, handled);
    if (!handled) {
        c.Font()->Assign(*THEME->GridTitle->Font());
        c.Brush()->SetColor(THEME->GridTitle->Brush()->Color());
    }
    c.SetClipRect(rect);
    c.Brush()->SetStyle(bsSolid);
    if (handled)
        c.FillRect(rect);
    else
        THEME->GridTitle->Brush()->Paint(c, rect);
    TRect captionRect = rect;
    const bool hasGroup = group->StartColumn >= 0;
    // Band and caption share the height: in a title 40 pixels high the band takes the upper 20 and
    // the caption the lower 20.
    if (hasGroup) captionRect.Top = rect.Top + rect.Height() / 2;
    column->Title()->aCaption()->DrawCaption(c, column->Title()->ShownCaption(), captionRect, pressed, true);
    if (hasGroup) {
        TRect band{bandLeft(), rect.Top, rect.Right, rect.Top + rect.Height() / 2};
        const int fixedRight = FixedCols() ? CellRect(0, 0).Right + GridLineWidth() : 0;
        // The clip hides the part over the indicator while the band keeps its true left edge, so
        // the group caption stays centred over the whole group when the columns scroll.
        c.SetClipRect(TRect{std::max(band.Left, fixedRight), rect.Top, rect.Right, rect.Bottom});
        THEME->GridGroup->Brush()->Paint(c, band);
        c.Pen()->SetColor(THEME->GridGroup->Pen()->Color());
        c.Pen()->SetStyle(psSolid);
        c.Pen()->SetWidth(1);
        c.MoveTo(band.Left, band.Bottom - 1);
        c.LineTo(band.Right, band.Bottom - 1);
        c.Font()->Assign(*THEME->GridGroup->Font());
        c.Brush()->SetStyle(bsClear);
        TRect textRect = band;
        c.DrawText(group->Caption, textRect, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // Back to the column's own cell, so that the button cannot be drawn over its neighbours.
        c.SetClipRect(rect);
    }
    // Under a group band (its own or a later column's that starts at or before it) the button stands
    // beside the column's own caption, clear of the band that is painted over the title's upper half.
    const int dataCol = RawToDataColumn(gridCol);
    bool underBand = false;
    for (int j = std::max(dataCol, 0); j < fColumns->Count() && !underBand; ++j) {
        const int start = (*fColumns)[j]->Title()->GroupTitle()->StartColumn;
        // For column 2, a band held by column 4 that starts at column 1 counts, since 1 is not
        // greater than 2 and the band passes over it.
        underBand = start >= 0 && start <= dataCol;
    }
    TRect buttonRect = rect;
    if (underBand) buttonRect.Top = rect.Top + rect.Height() / 2;
    column->DrawButton(c, buttonRect, pressed);
    // The fixed flag lets the handler tell a title from a data cell, for which the same event is
    // raised.
    if (OnDrawCustomCell) OnDrawCustomCell(this, rect, RawToDataColumn(gridCol), column, state | fgdFixed);
}

// Draws over the background already filled by the caller. A column set to caField takes the
// alignment from its field and falls back to left when it has none.
void TCustomDBGridCo::DrawCellText(TCanvas& c, TGdbColumn* column, const TRect& rect, const AnsiString& text) {
    TAlignment a = taLeftJustify;
    switch (column->Alignment()) {
    case caLeft: a = taLeftJustify; break;
    case caRight: a = taRightJustify; break;
    case caCenter: a = taCenter; break;
    case caField:
        if (TField* f = column->GetField()) a = f->Alignment();
        break;
    }
    TRect r = rect;
    Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (a == taLeftJustify) {
        // Padding is applied on the side the text leans to; centred text gets none.
        r.Left += column->Padding;
    } else if (a == taRightJustify) {
        r.Right -= column->Padding;
        flags |= DT_RIGHT;
    } else {
        flags |= DT_CENTER;
    }
    // The clear brush keeps the text from painting a box over the cell colour; it is set solid
    // again for whatever is drawn next on the shared canvas.
    c.Brush()->SetStyle(bsClear);
    c.DrawText(text, r, flags);
    c.Brush()->SetStyle(bsSolid);
}

void TCustomDBGridCo::DrawDataCell(TCanvas& c, TGdbColumn* column, int dataCol, int dataRow, const TRect& rect,
                                   TfcGridDrawState state) {
    if (dataRow >= fDataLink->RecordCount()) {
        c.Brush()->SetColor(THEME->Grid->Brush()->Color());
        c.FillRect(rect);
        return;
    }
    // For the rest of the method the link stands on this row's record, so that the field text, the
    // bookmark test and the event handlers all see that record.
    ActiveRecordGuard guard(fDataLink.get(), dataRow);
    TFaceColumn* face = THEME->GridColumn;
    c.Font()->Assign(*GetFaceFont()->Font());
    bool handled = false;
    if (!Enabled()) {
        c.Font()->SetColor(THEME->cDisabledTx);
        c.Brush()->SetColor(face->Brush()->Color());
    } else if ((Options() & goNotFocusGray) && !Focused()) {
        // Without the focus the handler is told that the cell is not highlighted, whatever the
        // selection says.
        if (OnCellColors) OnCellColors(column, &c, false, false, handled);
        if (!handled) {
            c.Font()->SetColor(face->NotFocusedTx);
            c.Brush()->SetColor(face->Brush()->Color());
        }
    } else {
        // Selected rows are highlighted with or without the focus. The current cell needs the
        // focus or dgAlwaysShowSelection, and while updates are locked it is highlighted just in
        // row select mode.
        const bool selectedRow = (Options() & dgMultiSelect) && fBookmarks->Count() > 0 &&
                                 fBookmarks->CurrentRowSelected();
        const bool highlighted =
            selectedRow || ((state & fgdSelected) && ((Options() & dgAlwaysShowSelection) || Focused()) &&
                            (!UpdateLocked() || (Options() & goRowSelect)));
        if (OnCellColors) OnCellColors(column, &c, highlighted, false, handled);
        if (!handled) {
            if (highlighted) {
                c.Brush()->SetColor(fHiliteBk);
                c.Font()->SetColor(fHiliteTx);
            } else if (column->ColorTx == clNone && Zebra()) {
                // Counted from the top of the window: row 0 takes the plain brush and row 1 the
                // zebra colour. A column with its own text colour takes the other branch and gets
                // no stripes.
                c.Brush()->SetColor(dataRow % 2 ? face->ZebraBk : face->Brush()->Color());
            } else {
                // An unset text colour draws in the face font's colour rather than handing "none" on.
                if (column->ColorTx != clNone) c.Font()->SetColor(column->ColorTx);
                c.Brush()->SetColor(column->CanvasColor());
            }
        }
    }
    c.Brush()->SetStyle(bsSolid);
    c.FillRect(rect);
    DrawCellText(c, column, rect, column->GetFieldText());
    if (OnDrawCustomCell) OnDrawCustomCell(this, rect, dataCol, column, state);
}

// Sorts the cell by position: indicator, blank column, title, closed dataset, data. The order
// matters, since the column and record used further down are valid just because the earlier cases
// have returned.
void TCustomDBGridCo::DrawCellCo(int col, int row, const TRect& rect, TfcGridDrawState state) {
    TCanvas& c = *Canvas();
    // The indicator gives a negative dataCol and the title row a dataRow of -1.
    const int dataCol = RawToDataColumn(col), dataRow = row - fTitleOffset;
    c.Brush()->SetStyle(bsSolid);
    if (dataCol < 0) {
        DrawIndicator(c, dataRow, rect);
        return;
    }
    if (dataCol >= fColumns->Count() || !(*fColumns)[dataCol]->Visible()) {
        c.Brush()->SetColor(THEME->Grid->Brush()->Color());
        c.FillRect(rect);
        return;
    }
    TGdbColumn* column = (*fColumns)[dataCol];
    if (dataRow < 0) {
        DrawTitle(c, column, col, rect, state);
        return;
    }
    if (!fDataLink->Active()) {
        c.Brush()->SetColor(THEME->Grid->Brush()->Color());
        c.FillRect(rect);
        if (OnDrawCustomCell) OnDrawCustomCell(this, rect, dataCol, column, state);
        return;
    }
    if (NoRecords()) return;
    DrawDataCell(c, column, dataCol, dataRow, rect, state);
}

bool TCustomDBGridCo::IsGroupTitle(int gridCol) const {
    const int i = RawToDataColumn(gridCol);
    if (i < 0 || i >= fColumns->Count()) return false;
    return (*fColumns)[i]->Title()->GroupTitle()->StartColumn >= 0 || (Options() & dgTitlesGroupOnly);
}

// Adds up the widths of the columns that share the same lookup fields, including those scrolled
// out of view. The left edge comes from the visible ones and stays at the largest int when none is
// visible, so callers have to allow for that.
void TCustomDBGridCo::GetLookupFieldsWidth(const AnsiString& lookupFields, int& left, int& width) {
    width = 0;
    left = std::numeric_limits<int>::max();
    for (int i = 0; i < fColumns->Count(); ++i) {
        TGdbColumn* c = (*fColumns)[i];
        if (c->LookupFields != lookupFields) continue;
        width += c->GetWidth();
        TRect r = CellRect(DataToRawColumn(i), 0);
        if (!r.IsEmpty()) left = std::min(left, r.Left);
    }
}

// ----- editing

bool TCustomDBGridCo::CanEditShow() {
    TDataSet* ds = fDataLink->DataSet();
    if (!(Options() & goAllowNewRecords) && (!ds || ds->IsEmpty())) return false;
    TGdbColumn* c = RSelectedColumn();
    bool can = c && c->Options() == coNormal && fLayoutLock == 0 && !fReadOnly && TCustomGridCo::CanEditShow();
    if (can && OnCanEditShow) OnCanEditShow(this, c, can);
    return can;
}

// The single way by which the current column changes on keys, clicks and code. Direction -1 or 1
// looks further that way for a column with a width; 0 takes the given one.
void TCustomDBGridCo::MoveCol(int gridCol, int direction) {
    if (fColumns->Count() == 0) return;
    gridCol = std::clamp(gridCol, FixedCols(), ColCount() - 1);
    if (direction) {
        // Home passes the first column with direction 1, so a hidden first column leads to the
        // next visible one. When nothing visible is found the cursor stays.
        while (gridCol >= FixedCols() && gridCol < ColCount() && ColWidths(gridCol) <= 0)
            gridCol += direction;
        if (gridCol < FixedCols() || gridCol >= ColCount()) return;
    }
    if (gridCol == Col()) return;
    // A handler may itself move the column. The flag keeps that inner move from raising the exit
    // event again.
    if (!fInColExit) {
        fInColExit = true;
        const int before = Col();
        try {
            ColExit();
        } catch (...) {
            fInColExit = false;
            throw;
        }
        fInColExit = false;
        // The exit handler has already moved the cursor, and its choice stands.
        if (Col() != before) return;
    }
    // Comes before the focus moves: if the editor refuses to close, the exception leaves the user
    // in the same cell.
    HideEditor();
    FocusCell(gridCol, Row(), true);
    ColEnter();
}

void TCustomDBGridCo::ColEnter() {
    if (OnColEnter) OnColEnter(this);
}

void TCustomDBGridCo::ColExit() {
    if (OnColExit) OnColExit(this);
}

void TCustomDBGridCo::DoAppend() {
    TDataSet* ds = fDataLink->DataSet();
    if (!ds) return;
    // With a handler set, adding the record is left to it and nothing is appended here.
    if (OnAppend) {
        bool can = true;
        OnAppend(this, can);
        return;
    }
    ds->Append();
    // A row the keys added and nobody filled in is not saved by a later Save or Exit.
    ds->DiscardInsertIfUnchanged();
}

bool TCustomDBGridCo::AcquireFocus() {
    if (Focused()) return true;
    if (!CanFocus()) return false;
    SetFocus();
    return true;
}

// ----- selection

void TCustomDBGridCo::ClearSelection() {
    if (Options() & dgMultiSelect) {
        fBookmarks->Clear();
        fHasAnchor = false;
    }
}

// Extends or shrinks the selection from an anchor while Shift is held; without Shift, or without
// multi-select, it drops the selection and just moves.
void TCustomDBGridCo::DoSelection(bool select, int direction) {
    TDataSet* ds = fDataLink->DataSet();
    if (!select || !(Options() & dgMultiSelect)) {
        ClearSelection();
        ds->MoveBy(direction);
        return;
    }
    if (!fHasAnchor || fBookmarks->Count() == 0) {
        // The first step with Shift fixes the anchor on the row it starts from and selects both
        // that row and the one it reaches.
        fSelectionAnchor = fBookmarks->CurrentRow();
        fHasAnchor = true;
        fBookmarks->SetCurrentRowSelected(true);
        ds->MoveBy(direction);
        if (!ds->Bof() || direction > 0) fBookmarks->SetCurrentRowSelected(true);
        return;
    }
    const TBookmark current = fBookmarks->CurrentRow();
    const int cmp = ds->CompareBookmarks(fSelectionAnchor, current);
    // Moving back towards the anchor takes rows off again. With the anchor at record 5 and the
    // cursor at 8, Up unselects 8 and goes to 7, while Down goes to 9 and selects it.
    const bool backToAnchor = (cmp < 0 && direction < 0) || (cmp > 0 && direction > 0);
    // Unselecting works on the current record, so it comes before the move and selecting comes
    // after it.
    if (backToAnchor) fBookmarks->SetCurrentRowSelected(false);
    const int moved = ds->MoveBy(direction);
    // At the end of the data nothing moved, so there is no new row to mark.
    if (!backToAnchor && moved) fBookmarks->SetCurrentRowSelected(true);
}

// Deletes the selected rows, or the current record when none is selected. With dgConfirmDelete a
// BeforeDelete handler takes the place of the question.
void TCustomDBGridCo::DeleteRecords() {
    TDataSet* ds = fDataLink->DataSet();
    if (fReadOnly || ds->IsEmpty() || !ds->CanModify()) return;
    const int selected = fBookmarks->Count();
    bool ok = true;
    if (Options() & dgConfirmDelete) {
        if (BeforeDelete)
            BeforeDelete(this, ok);
        else
            ok = Ask(selected < 2 ? "Delete record?" : "Delete all selected records?");
    }
    if (!ok) return;
    if (selected > 0)
        fBookmarks->Delete();
    else
        ds->Delete();
}

// Walks to the next cell with a tab stop, going over to the next or previous record at the row's
// ends.
void TCustomDBGridCo::TabMove(bool back) {
    TDataSet* ds = fDataLink->DataSet();
    const int start = Col(), startRow = fDataLink->ActiveRecord();
    BeginUpdate();
    // Pairs with BeginUpdate on each of the returns below and on exceptions.
    struct End {
        TCustomDBGridCo* g;
        ~End() { g->EndUpdate(); }
    } end{this};
    int col = Col();
    // The bound ends the walk when no column has a tab stop: with 5 grid columns it gives up after
    // 12 steps.
    for (int guard = 0; guard < 2 * ColCount() + 2; ++guard) {
        if (back) {
            if (col > FixedCols())
                --col;
            else {
                // There is no record before the first one, so the cursor stays where it was.
                if (ds->Bof() || ds->MoveBy(-1) == 0) return;
                col = ColCount() - 1;
            }
        } else {
            if (col < ColCount() - 1)
                ++col;
            else {
                col = FixedCols();
                ClearSelection();
                // An inserted record in which nothing was entered is not left by Tab; otherwise
                // holding the key would go on adding rows.
                if (ds->State() == dsInsert && !ds->Modified()) return;
                ds->Next();
                // Next ran past the last record. A new one is added if the options and the dataset
                // permit it, else the walk ends.
                if (ds->Eof()) {
                    if ((Options() & goAllowNewRecords) && !fReadOnly && ds->CanModify() && (Options() & goEditing))
                        DoAppend();
                    else
                        return;
                }
            }
        }
        // Once round and back at the starting cell, there is nowhere else to go.
        if (col == start && fDataLink->ActiveRecord() == startRow) return;
        if (TabStops(col) && ColWidths(col) > 0) {
            MoveCol(col, 0);
            return;
        }
    }
}

void TCustomDBGridCo::MoveBy(int distance) {
    fDataLink->DataSet()->MoveBy(distance);
}

bool TCustomDBGridCo::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    if (ILocatorGrid::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    if (!fDataLink->Active()) return false;
    // A notch is 120; finer wheels add up their parts until a notch is reached.
    fWheelRest += wheelDelta;
    // The division cuts towards zero and the rest is kept: three turns of 50 give 0, 0 and then 1
    // notch with 30 left over.
    const int notches = fWheelRest / 120;
    fWheelRest -= notches * 120;
    // A positive delta turns away from the user, which means towards earlier records, hence the
    // minus sign.
    if (notches != 0) fDataLink->DataSet()->MoveBy(-notches * std::max<int>(1, GridWheel));
    return true;
}

void TCustomDBGridCo::KeyDown(Word& key, TShiftState s) {
    // The base class goes first so that key handlers can consume the key; a key set to 0 ends the
    // handling here.
    TWinControl::KeyDown(key, s);
    if (key == 0 || !fDataLink->Active()) return;
    // Alt+Down and F4 on a cell with a pick list open its editor with the list dropped.
    const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
    if (((key == VK_DOWN && mods == ssAlt) || (key == VK_F4 && mods == 0)) && (Options() & goEditing)) {
        TGdbColumn* column = RSelectedColumn();
        if (column && JDbCombo::IsPickKind(column->EditorKnopkaKind())) {
            ShowEditor();
            if (InplaceEditor() && InplaceEditor()->Visible()) {
                InplaceEditor()->DropDown();
                key = 0;
                return;
            }
        }
    }
    TDataSet* ds = fDataLink->DataSet();
    const int visible = std::max(1, RowCount() - fTitleOffset);
    // Assumes that the key is used up; the branches that do not want it say so, and at the end a
    // used key is set to 0 to stop further handling.
    bool spent = true;
    if (s & ssCtrl) {
        switch (key) {
        case VK_UP:
        case VK_PRIOR:
            ClearSelection();
            // Goes to the top row of the window, not of the dataset: with the active record at 4
            // it moves by -4.
            ds->MoveBy(-fDataLink->ActiveRecord());
            break;
        case VK_DOWN:
        case VK_NEXT:
            ClearSelection();
            // Goes to the last buffered row: with 10 records and the active one at 4 it moves by
            // 5.
            ds->MoveBy(fDataLink->RecordCount() - 1 - fDataLink->ActiveRecord());
            break;
        case VK_HOME:
            ClearSelection();
            ds->First();
            DoDataSetScrolled();
            break;
        case VK_END:
            ClearSelection();
            ds->Last();
            DoDataSetScrolled();
            break;
        case VK_LEFT:
            // Starts at the edge and searches inwards, so hidden columns at the edge are passed
            // over.
            MoveCol(FixedCols(), 1);
            break;
        case VK_RIGHT:
            MoveCol(ColCount() - 1, -1);
            break;
        case VK_DELETE:
            DeleteRecords();
            break;
        default:
            spent = false;
        }
    } else {
        switch (key) {
        case VK_TAB:
            if (s & ssAlt) {
                spent = false;
                break;
            }
            TabMove(s & ssShift);
            break;
        case VK_ESCAPE:
            ds->Cancel();
            ClearSelection();
            HideEditor();
            break;
        case VK_PRIOR:
            ClearSelection();
            ds->MoveBy(-visible);
            break;
        case VK_NEXT:
            ClearSelection();
            ds->MoveBy(visible);
            break;
        case VK_HOME:
            // With a single column or whole-row selection there is nowhere to go sideways, so Home
            // and End move through the records instead.
            if (fColumns->Count() == 1 || (Options() & goRowSelect)) {
                ClearSelection();
                ds->First();
            } else
                MoveCol(FixedCols(), 1);
            break;
        case VK_END:
            if (fColumns->Count() == 1 || (Options() & goRowSelect)) {
                ClearSelection();
                ds->Last();
            } else
                MoveCol(ColCount() - 1, -1);
            break;
        case VK_LEFT:
            if (Options() & goRowSelect)
                ds->MoveBy(-1);
            else {
                // The search result is negative when no selectable column lies on that side, and
                // the cursor then stays.
                const int c = FindSelectableColumnLeft(Col() - 1);
                if (c >= 0) MoveCol(c, -1);
            }
            break;
        case VK_RIGHT:
            if (Options() & goRowSelect)
                ds->MoveBy(1);
            else {
                const int c = FindSelectableColumnRight(Col() + 1);
                if (c >= 0) MoveCol(c, 1);
            }
            break;
        case VK_UP:
            DoSelection(s & ssShift, -1);
            break;
        case VK_DOWN:
            // Down on an untouched new record in the last row does nothing, so that repeated
            // presses do not pile up empty records. The key still counts as used.
            if (ds->State() == dsInsert && !ds->Modified() && fDataLink->ActiveRecord() == fDataLink->RecordCount() - 1) {
                break;
            }
            DoSelection(s & ssShift, 1);
            // Eof after the move means that there was no further record, which is the point where
            // a new one is started. With Shift held the selection is being extended, so none is
            // added.
            if (ds->Eof() && !(s & ssShift) && (Options() & goAllowNewRecords) && (Options() & goEditing) &&
                !fReadOnly && ds->CanModify())
                DoAppend();
            break;
        case VK_INSERT:
            if (ds->CanModify() && !fReadOnly && (Options() & goEditing)) {
                ClearSelection();
                ds->Insert();
                ds->DiscardInsertIfUnchanged();
            }
            break;
        case VK_F2:
            ShowEditor();
            break;
        case VK_RETURN:
            // Enter opens or closes the editor; with Ctrl it is left to the form.
            if (!(Options() & goEditing)) {
                spent = false;
                break;
            }
            if (EditorMode())
                HideEditor();
            else
                ShowEditor();
            break;
        default:
            spent = false;
        }
    }
    if (spent) key = 0;
}

// ----- mouse

void TCustomDBGridCo::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (!AcquireFocus()) return;
    if (s & ssDouble) {
        // The double click has told DblClick already (a control taking double clicks hears it from the
        // message itself); the press that comes with it only ends here, so a double click opens a
        // window once, not again when that window closes.
        if (!(ControlStyle() & csDoubleClicks)) DblClick();
        return;
    }
    const TGridCoord cell = MouseCoord(x, y);
    if (cell.X < 0 || cell.Y < 0) {
        TCustomGrid::MouseDown(b, s, x, y);
        return;
    }
    if (cell.Y < fTitleOffset) {
        // Remembered until the button is released, so that DrawTitle shows this title pressed.
        if (b == mbLeft) {
            fPressedTitle = cell.X;
            InvalidateCell(cell.X, cell.Y);
        }
        if (Options() & (goColSizing | goColMoving)) {
            TCustomGrid::MouseDown(b, s, x, y);
            // The base class has started sizing or moving a column, so the press is not reported
            // as a click on the title.
            if (GridState() != gsNormal) return;
        }
        if (cell.X >= FixedCols() && OnTitleMouseDown) OnTitleMouseDown((*fColumns)[RawToDataColumn(cell.X)]);
        return;
    }
    if (!fDataLink->Active()) return;
    BeginUpdate();
    const int oldCol = Col(), oldRow = Row();
    try {
        // The open text is dealt with before the record changes; if the editor refuses, the
        // exception leaves the cursor on the old record.
        HideEditor();
        const int dataRow = cell.Y - fTitleOffset;
        // A relative move, since rows are positions in the link's buffer: with the active record
        // at 2, a click on row 5 moves by 3. A click on the blank row below the records moves
        // nothing.
        if (dataRow < fDataLink->RecordCount()) fDataLink->DataSet()->MoveBy(dataRow - fDataLink->ActiveRecord());
        if (cell.X >= FixedCols()) MoveCol(cell.X, 0);
        if (b == mbLeft && (Options() & dgMultiSelect)) {
            // Ctrl toggles this row and keeps the others; a plain click leaves it as the one
            // selected row. Both act on the current record, so the move above has to come first.
            if (s & ssCtrl)
                fBookmarks->SetCurrentRowSelected(!fBookmarks->CurrentRowSelected());
            else {
                fBookmarks->Clear();
                fBookmarks->SetCurrentRowSelected(true);
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // While the left button is held the grid is selecting: held above or below the records, the pointer
    // scrolls them (the timer of the drawn grid).
    if (b == mbLeft) BeginTimedState(gsSelecting);
    // The first click on a cell selects it; a left click on the cell that is already current opens
    // its editor.
    if (b != mbLeft || Col() != oldCol || Row() != oldRow) {
        UpdateEdit();
        if (OnMouseDown) OnMouseDown(this, b, s, cell.X, cell.Y);
    } else {
        ShowEditor();
    }
}

void TCustomDBGridCo::ColumnMoved(int from, int to) {
    const int dataFrom = RawToDataColumn(from), dataTo = RawToDataColumn(to);
    if (dataFrom < 0 || dataTo < 0 || dataFrom >= fColumns->Count() || dataTo >= fColumns->Count()) return;
    // Tells MouseUp that the release ends a drag, so it is not taken for a title click.
    fColumnDragged = true;
    (*fColumns)[dataFrom]->SetIndex(dataTo);
    if (OnColumnMoved) OnColumnMoved(this, dataFrom, dataTo);
}

void TCustomDBGridCo::TimedScroll(TGridScrollDirection directions) {
    if (fDataLink->Active()) {
        TDataSet* ds = fDataLink->DataSet();
        if (directions & sdUp) {
            // As with the bar's arrows, the current record goes one past the edge of the window,
            // which scrolls the rows by one on each tick.
            ds->MoveBy(-fDataLink->ActiveRecord() - 1);
            directions &= ~sdUp;
        }
        if (directions & sdDown) {
            ds->MoveBy(fDataLink->RecordCount() - fDataLink->ActiveRecord());
            directions &= ~sdDown;
        }
    }
    // Sideways the columns scroll; the current column stays the user's.
    if (directions & sdLeft) SetLeftCol(LeftCol() - 1);
    if (directions & sdRight) SetLeftCol(LeftCol() + 1);
}

void TCustomDBGridCo::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    // Read before the base class handles the release, because that ends the sizing state.
    const bool sizing = GridState() == gsColSizing || GridState() == gsRowSizing;
    TCustomGrid::MouseUp(b, s, x, y);
    // Kept in a local so that the field is already reset when the title is repainted, now without
    // the pressed look.
    const int pressedTitle = fPressedTitle;
    fPressedTitle = -1;
    if (sizing) return;
    // A release over the open editor belongs to the editor and is no cell click.
    if (InplaceEditor() && InplaceEditor()->Visible() && InplaceEditor()->BoundsRect().Contains({x, y})) return;
    const TGridCoord cell = MouseCoord(x, y);
    if (b != mbLeft || cell.X < FixedCols() || cell.Y < 0) {
        if (b == mbRight && cell.X >= FixedCols() && cell.Y >= fTitleOffset) {
            TGdbColumn* c = (*fColumns)[RawToDataColumn(cell.X)];
            if (TPopupMenu* m = c->PopupMenu(); m && m->AutoPopup()) {
                m->SetPopupComponent(this);
                TPoint p = ClientToScreen(TPoint{x, y});
                m->Popup(p.X, p.Y);
            }
        }
        if (OnGridClick) OnGridClick(this);
        fColumnDragged = false;
        return;
    }
    if (cell.Y < fTitleOffset) {
        if (pressedTitle >= 0) InvalidateCell(pressedTitle, 0);
        if (!fColumnDragged) TitleClick((*fColumns)[RawToDataColumn(cell.X)]);
    } else {
        CellClick(RSelectedColumn());
    }
    fColumnDragged = false;
}

void TCustomDBGridCo::DblClick() {
    TWinControl::DblClick();
}

void TCustomDBGridCo::CellClick(TGdbColumn* column) {
    if (OnCellClick) OnCellClick(column);
}

// Shows the column's popup menu, or one built for this click when OnTitlePopup fills in items, and
// raises OnTitleClick after the menu is done. Just the menu built here is deleted here; the
// column's own is left alone.
void TCustomDBGridCo::TitleClick(TGdbColumn* column) {
    TPopupMenu* menu = column->PopupMenu();
    std::unique_ptr<TStringList> items;
    TStringsPopup* temporary = nullptr;
    if (OnTitlePopup) {
        items = std::make_unique<TStringList>();
        TPopupAlignment alignment = paLeft;
        OnTitlePopup(column, items.get(), alignment);
        if (items->Count() > 0) {
            auto onItem = [this, column](TMenuItem* item, void*) {
                if (OnTitleMenuClick) OnTitleMenuClick(column, item);
            };
            if (PStringsPopupCreateDat)
                temporary = PStringsPopupCreateDat(items.get(), column, onItem);
            else
                temporary = new TStringsPopup(Application, items.get(), onItem, column);
            temporary->Build();
            menu = temporary;
        }
    }
    if (menu) {
        const int raw = DataToRawColumn(column->Index());
        TRect r = GetScreenCellRect(raw, 0);
        // The title of a column scrolled out of view has no rectangle, so the menu opens at the
        // current column instead.
        if (r.IsEmpty()) r = GetScreenCellRect(Col(), 0);
        menu->SetPopupComponent(this);
        PopupDropped = menu;
        const TPopupAlignment saved = menu->Alignment();
        const int y = r.Top + GetTitleHeight();
        try {
            // The first three columns open the menu from their left edge; for later ones it is
            // aligned to the right edge, so that it extends to the left.
            if (column->Index() <= 2) {
                menu->SetAlignment(paLeft);
                menu->Popup(r.Left, y);
            } else {
                menu->SetAlignment(paRight);
                menu->Popup(r.Right, y);
            }
        } catch (...) {
            // The alignment was changed for this popup alone, and the menu may be the user's own,
            // so it is put back on this path as well.
            menu->SetAlignment(saved);
            PopupDropped = nullptr;
            delete temporary;
            throw;
        }
        menu->SetAlignment(saved);
        PopupDropped = nullptr;
        // Messages still queued by the menu, such as the command of the chosen item, are handled
        // here while a temporary menu and its items still exist.
        Application->ProcessMessages();
    }
    delete temporary;
    if (OnTitleClick) OnTitleClick(column);
}

// ----- focus and size

void TCustomDBGridCo::DoEnter() {
    TCustomGridCo::DoEnter();
    // With this option the cell colours depend on the focus, so gaining or losing it repaints
    // everything.
    if (Options() & goNotFocusGray) Invalidate();
}

void TCustomDBGridCo::DoExit() {
    TCustomGridCo::DoExit();
    if (Options() & goNotFocusGray) Invalidate();
    TDataSet* ds = fDataLink->DataSet();
    // An inserted record that nobody filled in is given up when the focus leaves. Text still
    // waiting in the cell editor counts as input and prevents that.
    if ((Options() & dgCancelOnExit) && ds && ds->State() == dsInsert && !ds->Modified() &&
        !(InplaceEditor() && InplaceEditor()->DataLink()->IsModified())) {
        try {
            ds->Cancel();
        } catch (...) {
            // When cancelling fails the focus comes back to the grid, since the unfinished record
            // is still there.
            if (CanFocus()) SetFocus();
            throw;
        }
    }
}

void TCustomDBGridCo::InitWidget() {
    ILocatorGrid::InitWidget();
    // Rows cannot be counted without a window, so the layout is repeated now that there is one.
    LayoutChanged();
}

void TCustomDBGridCo::Resize() {
    TCustomGridCo::Resize();
    // The frame runs along the new edges.
    InvalidateFrame();
    // A new height changes how many records fit, and with them the size of the link's buffer.
    if (!UpdateLocked()) UpdateRowCount();
    InvalidateTitles();
}

// Takes widths changed on the grid, by dragging for example, back into the columns. A width equal
// to the default is stored as 0: with a default of 64, 80 is stored as 80 and a return to 64 as 0.
void TCustomDBGridCo::ColWidthsChanged() {
    TCustomGridCo::ColWidthsChanged();
    // Width changes made by a running layout come from the columns themselves and must not be
    // stored back as the user's own.
    if ((fDataLink->Active() || fColumns->Customized()) && fLayoutLock == 0) {
        BeginLayout();
        try {
            for (int i = 0; i < fColumns->Count(); ++i) {
                const int raw = DataToRawColumn(i);
                if (raw < ColCount() && ColWidths(raw) != (*fColumns)[i]->GetWidth())
                    (*fColumns)[i]->fStoredWidth =
                        ColWidths(raw) == (*fColumns)[i]->DefaultWidth() ? 0 : ColWidths(raw);
            }
        } catch (...) {
            CancelLayout();
            throw;
        }
        // The widths are already on the grid, so the bracket is closed without a layout.
        CancelLayout();
    }
}

void TCustomDBGridCo::TopLeftChanged() {
    TCustomGridCo::TopLeftChanged();
    // A group band is painted by one column across those before it, so after sideways scrolling
    // the whole strip is drawn again and not just the newly shown titles.
    InvalidateTitles();
}

void TCustomDBGridCo::Loaded() {
    ILocatorGrid::Loaded();
    fLoaded = true;
    // InternalLayout does nothing while the grid is loading, so the layout is made up for here.
    LayoutChanged();
    // The cursor starts on the first selectable column, and stays put when the result is negative
    // because there is none.
    const int first = FindSelectableColumnRight(FixedCols());
    if (first >= 0) MoveCol(first, 0);
}
