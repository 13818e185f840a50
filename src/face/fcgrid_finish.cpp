// The locator and zebra layer, the finished grid (title height, stretching last column, unselectable
// columns, rules for new and deleted records, picker drop by field name, HTML export) and the totals bar.

#include <algorithm>

#include "face/data_grid_seam.h"
#include "face/face_theme.h"
#include "face/fcgrid.h"

// ---------------------------------------------------------------------------------------------- seams

std::function<void(TDataSet* ds)> DatPostHook;
// Reports whether the record is open for changes; when set, its answer replaces the built-in
// handling in DatEdit completely.
std::function<bool(TDataSet* ds)> DatEditHook;
std::function<void(TDataSet* ds, const AnsiString& start, const AnsiString& end)> DatSetRangeHook;
std::function<void(TDataSet* ds)> DatCancelRangeHook;
// Fills the HTML text and returns whether it succeeded. Without it IGrid::ExportToHTML returns
// false.
std::function<bool(TDataSet* ds, AnsiString& html)> TableToHTMLHook;
// Tells the exporter whether a field belongs in the output. IGrid::ExportToHTML installs its own
// answer here for the length of one export and then puts the former one back.
std::function<bool(TField* field)> OnAskVisibleHook;

// Without a hook it posts only in edit or insert state, so calling it with a null data set or one
// that is merely browsing does nothing.
void DatPost(TDataSet* ds) {
    if (DatPostHook)
        DatPostHook(ds);
    else if (ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->Post();
}

// True means that the record can now be written to. A browsing data set is switched to edit first,
// while one already in edit or insert state is left as it is. The state is read again after Edit,
// so the result reflects what really happened.
bool DatEdit(TDataSet* ds) {
    if (DatEditHook) return DatEditHook(ds);
    if (!ds || !ds->Active()) return false;
    if (ds->State() == dsBrowse) ds->Edit();
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

// Ranges exist only through the hooks: with none installed, this call and DatCancelRange do
// nothing.
void DatSetRange(TDataSet* ds, const AnsiString& start, const AnsiString& end) {
    if (DatSetRangeHook) DatSetRangeHook(ds, start, end);
}

void DatCancelRange(TDataSet* ds) {
    if (DatCancelRangeHook) DatCancelRangeHook(ds);
}

// ---------------------------------------------------------------------------------------- ILocatorGrid

ILocatorGrid::ILocatorGrid(TComponent* owner) : TCustomGridCo(owner) {
    ReadHiliteColors();
}

// The handlers placed on the edit capture this grid, so they must be gone before the grid is, or
// the next keystroke would call into a destroyed object.
ILocatorGrid::~ILocatorGrid() {
    RemoveLocatorProcedures();
}

void ILocatorGrid::ReadHiliteColors() {
    if (!THEME) return;
    fHiliteBk = THEME->GridColumn->HiliteBk;
    fHiliteTx = THEME->GridColumn->HiliteTx;
}

void ILocatorGrid::RemoveLocatorProcedures() {
    if (!fLocator) return;
    fLocator->OnChange = nullptr;
    fLocator->OnKeyDown = nullptr;
    fLocator->RemoveFreeNotification(this);
    fLocator = nullptr;
}

// The old edit is detached before the new one is stored, since RemoveLocatorProcedures works on
// fLocator. Passing null only detaches. The grid does not own the edit; it asks for a free
// notification so that Notification can drop the pointer.
void ILocatorGrid::WLocator(TCustomEdit* edit) {
    if (edit == fLocator) return;
    RemoveLocatorProcedures();
    fLocator = edit;
    if (!edit) return;
    // While the keys are in the locator the grid is not focused, yet its current row must show whether the
    // text was found: a grid with a locator always shows its selection.
    if (!(Options() & dgAlwaysShowSelection)) SetOptions(Options() | dgAlwaysShowSelection);
    edit->FreeNotification(this);
    edit->OnChange = [this](TObject* sender) { LocatorOnChange(sender); };
    edit->OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { LocatorOnKeyDown(sender, key, shift); };
}

// The edit is being destroyed here, so only the pointer is cleared and its handlers are not
// touched.
void ILocatorGrid::Notification(TComponent* c, TOperation op) {
    TCustomGridCo::Notification(c, op);
    if (op == opRemove && c == fLocator) fLocator = nullptr;
}

void ILocatorGrid::WZebra(bool v) {
    if (v == fZebra) return;
    fZebra = v;
    Invalidate();
}

bool ILocatorGrid::LocatorShowing() const {
    return fLocator && fLocator->Visible();
}

// Returns null for a closed data set too, so callers need a single test before they search or
// move.
TDataSet* ILocatorGrid::GetDataSet() const {
    TDataSource* s = GetDataSource();
    TDataSet* ds = s ? s->DataSet() : nullptr;
    return ds && ds->Active() ? ds : nullptr;
}

// OnChange is taken off while the text is set, so that filling the locator from the grid does not
// start a search and move the current record. A caller that wants the search must call
// LocatorOnChange itself, as KeyPress does.
void ILocatorGrid::SetLocatorText(const AnsiString& text) {
    if (!LocatorShowing()) return;
    auto handler = std::move(fLocator->OnChange);
    fLocator->OnChange = nullptr;
    fLocator->SetText(text);
    fLocator->OnChange = std::move(handler);
}

void ILocatorGrid::SetLocatorText() {
    TField* f = GetSelectedField();
    SetLocatorText(f ? f->AsString() : AnsiString());
}

// The result says whether a record was found, and done whether the search was handled here at all;
// it stays false for fields other than Name1, which leaves them to the caller. The whole text is
// tried on Name1 first, then split at the first blank: "smith jo" looks for Name1 starting with
// "smith" and Name2 with "jo". fLocator is used unchecked, so LocatorShowing must have been tested
// before.
bool ILocatorGrid::SerachName2(bool& done) {
    done = false;
    TField* f = GetSelectedField();
    TDataSet* ds = GetDataSet();
    if (!f || !ds || f->FieldName() != "Name1") return false;
    done = true;
    const AnsiString text = fLocator->Text();
    const TLocateOptions options{loCaseInsensitive, loPartialKey};
    if (ds->Locate("Name1", Variant(text), options)) return true;
    const size_t blank = text.find(' ');
    if (blank == AnsiString::npos) return false;
    const AnsiString first = Trim(text.substr(0, blank)), second = Trim(text.substr(blank + 1));
    return ds->Locate("Name1;Name2", VarArrayOf({Variant(first), Variant(second)}), options);
}

void ILocatorGrid::LocatorOnChange(TObject*) {
    if (!LocatorShowing()) return;
    TField* f = GetSelectedField();
    TDataSet* ds = GetDataSet();
    if (!f || !ds) return;
    bool done = false;
    if (SerachName2(done)) {
        DrawAsNotFound(true);
        DoDataSetScrolled();
        return;
    }
    // A Name1 search that failed is final and is not repeated below. Fields that are not strings
    // are not searched and show the not-found colours.
    if (done || !dynamic_cast<TStringField*>(f)) {
        DrawAsNotFound(false);
        return;
    }
    const bool found =
        ds->Locate(f->FieldName(), Variant(fLocator->Text()), TLocateOptions{loCaseInsensitive, loPartialKey});
    DrawAsNotFound(found);
    DoDataSetScrolled();
}

// Up and Down move the record while the focus stays in the locator. Clearing the key keeps the
// edit from also acting on it.
void ILocatorGrid::LocatorOnKeyDown(TObject*, Word& key, TShiftState) {
    TDataSet* ds = GetDataSet();
    if (!LocatorShowing() || !ds) return;
    if (key == VK_UP) {
        ds->Prior();
        key = 0;
    } else if (key == VK_DOWN) {
        ds->Next();
        key = 0;
    }
}

void ILocatorGrid::DrawAsNotFound(bool found) {
    if (THEME) {
        fHiliteBk = found ? THEME->GridColumn->HiliteBk : THEME->GridColumn->HiliteNotFoundBk;
        fHiliteTx = found ? THEME->GridColumn->HiliteTx : THEME->GridColumn->HiliteNotFoundTx;
    }
    // The current cell is drawn at once in these colours; they last until it is painted again.
    InvalidateCell(Col(), Row());
    // The paint has to happen while the temporary colours are set. ReadHiliteColors below restores
    // the normal ones, so a paint left pending would never show the not-found state.
    if (HandleAllocated()) Update();
    ReadHiliteColors();
}

// --------------------------------------------------------------------------------------------- IGrid

IGrid::IGrid(TComponent* owner) : TCustomDBGridCo(owner) {}

void IGrid::WLastColMin(int v) {
    if (v == fLastColMin) return;
    fLastColMin = v;
    AdjustColumns();
}

void IGrid::WTitleHeight(int v) {
    if (v == fTitleHeight) return;
    fTitleHeight = v;
    SetTitleHeight();
}

// A stored height of 0 means that the title is as high as a default row.
int IGrid::GetTitleHeight() const {
    return (Options() & dgTitles) && fTitleHeight != 0 ? fTitleHeight : DefaultRowHeight();
}

void IGrid::SetTitleHeight() {
    if (!(Options() & dgTitles) || RowCount() < 1) return;
    // The comparison ends the cycle with RowHeightsChanged, which calls back into this method:
    // once the height is right nothing more is set.
    if (RowHeights(0) != GetTitleHeight()) TCustomGrid::SetRowHeights(0, GetTitleHeight());
}

void IGrid::RowHeightsChanged() {
    TCustomDBGridCo::RowHeightsChanged();
    if (fTitleHeight != 0) SetTitleHeight();
}

void IGrid::ColWidthsChanged() {
    TCustomDBGridCo::ColWidthsChanged();
    AdjustColumns();
}

void IGrid::Resize() {
    TCustomDBGridCo::Resize();
    if (fLoaded) {
        AdjustColumns();
        Invalidate();
    }
}

// Gives the last column the width left over by the others. It waits until the grid is loaded, and
// a minimum of 0 or less turns it off. Setting widths can lead back here through ColWidthsChanged,
// and fAdjusting stops that recursion.
void IGrid::AdjustColumns() {
    if (!fLoaded || fLastColMin <= 0 || fAdjusting || !Columns() || Columns()->Count() == 0) return;
    const int last = ColCount() - 1;
    if (last < IndicatorOffset()) return;
    fAdjusting = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{fAdjusting};
    // For example, a client width of 400 with the indicator leaves 389. With 4 columns, grid lines
    // and 200 taken by the other data columns, 389 - 200 - 4 = 185 remain, and the last column
    // becomes 184 wide if the minimum is at most 185. With less room it keeps its width.
    int space = ClientWidth();
    if (Options() & goIndicator) space -= 11;
    const int lines = (Options() & (goVertLine | goFixedVertLine)) ? ColCount() : 0;
    int sum = 0;
    for (int i = IndicatorOffset(); i < last; ++i)
        sum += ColWidths(i);
    if (space - sum - lines >= fLastColMin) TCustomGrid::SetColWidths(last, space - sum - lines - 1);
    const int first = IndicatorOffset();
    // A first column wider than the grid is cut to fit, but not below the minimum: with a minimum
    // of 40, a space of 100 gives 99 and a space of 30 gives 40.
    if (ColWidths(first) > space) TCustomGrid::SetColWidths(first, std::max(space - 1, fLastColMin));
}

TGdbColumn* IGrid::FindColumn(const AnsiString& fieldName) const {
    for (int i = 0; i < Columns()->Count(); ++i)
        if ((*Columns())[i]->FieldName() == fieldName) return (*Columns())[i];
    return nullptr;
}

// Rows above TitleOffset skip the column test and go straight to the base class. Below them, a
// column that is marked coNoSelect or has no data column behind it is refused.
bool IGrid::SelectCell(int col, int row) {
    const int i = RawToDataColumn(col);
    if (row >= TitleOffset() && (i < 0 || i >= Columns()->Count() || (*Columns())[i]->Options() == coNoSelect))
        return false;
    return TCustomDBGridCo::SelectCell(col, row);
}

// Takes and returns raw column numbers, the start included, and gives -1 when no selectable column
// is left on that side.
int IGrid::FindSelectableColumnRight(int start) const {
    for (int c = std::max(start, FixedCols()); c < ColCount(); ++c) {
        const int i = RawToDataColumn(c);
        if (i >= 0 && i < Columns()->Count() && (*Columns())[i]->Options() != coNoSelect) return c;
    }
    return -1;
}

int IGrid::FindSelectableColumnLeft(int start) const {
    for (int c = std::min(start, ColCount() - 1); c >= FixedCols(); --c) {
        const int i = RawToDataColumn(c);
        if (i >= 0 && i < Columns()->Count() && (*Columns())[i]->Options() != coNoSelect) return c;
    }
    return -1;
}

void IGrid::KeyDown(Word& key, TShiftState s) {
    const TfcGridOptions o = Options();
    if (key == VK_INSERT && !(o & goAllowNewRecords)) {
        key = 0;
        return;
    }
    if (key == VK_DELETE && !(o & goAllowDelRecords)) {
        key = 0;
        return;
    }
    // Down is turned into a plain Next, so the base class never sees a key that could append a
    // record at the end. Alt+Down is passed on.
    if (key == VK_DOWN && !(o & goAllowNewRecords) && !(s & ssAlt)) {
        if (TDataSet* ds = GetDataSet()) ds->Next();
        key = 0;
        return;
    }
    TCustomDBGridCo::KeyDown(key, s);
}

void IGrid::KeyPress(char& key) {
    // The cast matters where char is signed: a letter with code 233 would otherwise be negative
    // and fail the test against 32.
    if (LocatorShowing() && !(Options() & goEditing) && (key == '\b' || (unsigned char)key >= 32)) {
        TCustomEdit* loc = Locator();
        if (loc->CanFocus()) loc->SetFocus();
        // The typed character replaces the old text and Backspace empties it. The caret then goes
        // to the end so that the next key appends, and the search is called by hand because
        // SetLocatorText suppresses OnChange.
        SetLocatorText(key == '\b' ? AnsiString() : AnsiString(1, key));
        loc->SetSelStart(int(loc->Text().size()));
        loc->SetSelLength(0);
        LocatorOnChange(loc);
        key = 0;
        return;
    }
    TCustomDBGridCo::KeyPress(key);
}

void IGrid::CellClick(TGdbColumn* column) {
    SetLocatorText();
    TCustomDBGridCo::CellClick(column);
}

void IGrid::DblClick() {
    SetLocatorText();
    TCustomDBGridCo::DblClick();
    ShowEditor();
}

// Pending changes are posted and the editor hidden before the column is looked up, so both happen
// even when the field name is unknown. The button is clicked only if the editor really became
// visible.
void IGrid::DropColumn(const AnsiString& fieldName) {
    if (TDataSet* ds = DataLink()->DataSet()) DatPost(ds);
    HideEditor();
    TGdbColumn* c = FindColumn(fieldName);
    if (!c) return;
    if (CanFocus()) SetFocus();
    WSelectedColumn(c);
    ShowEditor();
    if (InplaceEditor() && InplaceEditor()->Visible()) InplaceEditor()->ClickKnopku();
}

bool IGrid::DoOnAskVisible(TField* field) const {
    if (!field) return false;
    for (int i = 0; i < Columns()->Count(); ++i) {
        TGdbColumn* c = (*Columns())[i];
        // A column of width 0 or 1 counts as hidden. When several columns show the same field, one
        // wide enough is sufficient.
        if (c->FieldName() == field->FieldName() && c->GetWidth() > 1) return true;
    }
    return false;
}

bool IGrid::ExportToHTML(AnsiString& html) {
    TDataSet* ds = DataLink()->DataSet();
    if (!ds || !TableToHTMLHook) return false;
    // The former hook is put back on both ways out, the exception included; otherwise the lambda
    // would stay behind holding a pointer to this grid.
    auto saved = std::move(OnAskVisibleHook);
    OnAskVisibleHook = [this](TField* f) { return DoOnAskVisible(f); };
    bool ok = false;
    try {
        ok = TableToHTMLHook(ds, html);
    } catch (...) {
        OnAskVisibleHook = std::move(saved);
        throw;
    }
    OnAskVisibleHook = std::move(saved);
    return ok;
}

// -------------------------------------------------------------------------------------- TfcSumDbGrid

TfcSumDbGrid::TfcSumDbGrid(TComponent* owner) : TfcDbGrid(owner) {}

// A negative height is stored as 0, which means no bar. Resize is needed because the height
// changes ClientRect.
void TfcSumDbGrid::WSumBarHeight(int v) {
    if (v == fSumBarHeight) return;
    fSumBarHeight = std::max(0, v);
    Resize();
    Invalidate();
}

void TfcSumDbGrid::WSumBarStatus(const AnsiString& v) {
    if (v == fSumBarStatus) return;
    fSumBarStatus = v;
    InvalidateSumBar();
}

// The bar is cut from the bottom of the client area, so code that uses this rectangle leaves it
// free. With a height of 300 and a bar of 20 the cells end at 280 and GetSumBarRect covers 280 to
// 300.
TRect TfcSumDbGrid::ClientRect() const {
    TRect r = TfcDbGrid::ClientRect();
    r.Bottom = std::max(r.Top, r.Bottom - fSumBarHeight);
    return r;
}

TRect TfcSumDbGrid::GetSumBarRect() const {
    const TRect r = ClientRect();
    return TRect{r.Left, r.Bottom, r.Right, r.Bottom + fSumBarHeight};
}

void TfcSumDbGrid::InvalidateSumBar() {
    if (HandleAllocated()) TControl::InvalidateRect(GetSumBarRect());
}

// The horizontal position comes from the column's title cell, which keeps the total under its
// column; an empty title rectangle means nothing is drawn. Without records the text is blank but
// the separators remain. A handler that sets handled replaces only the text.
void TfcSumDbGrid::DrawSumCell(TCanvas& c, TGdbColumn* column, const TRect& bar, const AnsiString& text) {
    const AnsiString shown = NoRecords() ? AnsiString() : text;
    const TRect title = CellRect(DataToRawColumn(column->Index()), 0);
    if (title.IsEmpty()) return;
    const int x1 = title.Left - 1, x2 = title.Right;
    c.MoveTo(x1, bar.Top);
    c.LineTo(x1, bar.Bottom);
    c.MoveTo(x2, bar.Top);
    c.LineTo(x2, bar.Bottom);
    const TRect r{x1, bar.Top, x2 - 2, bar.Bottom};
    bool handled = false;
    if (OnCustomSumDrawText) OnCustomSumDrawText(column, r, shown, handled);
    if (!handled) {
        c.SetClipRect(r);
        DrawCellText(c, column, r, shown);
        c.ClearClip();
    }
}

void TfcSumDbGrid::Paint() {
    TfcDbGrid::Paint();
    if (fSumBarHeight <= 0 || !THEME) return;
    TCanvas& c = *Canvas();
    TRect bar = GetSumBarRect();
    const TRect clip = c.ClipRect();
    // Skips the bar when the area being repainted does not touch it.
    if (bar.Top >= clip.Bottom || bar.Bottom <= clip.Top) return;
    TFaceSet* face = THEME->GridSummary;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(face->Brush()->Color());
    c.FillRect(bar);
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetWidth(1);
    c.Pen()->SetColor(face->Pen()->Color());
    c.MoveTo(bar.Left, bar.Top);
    c.LineTo(bar.Right, bar.Top);
    c.MoveTo(bar.Left, bar.Top + 2);
    c.LineTo(bar.Right, bar.Top + 2);
    // The bar now starts at the second of the two rules, so separators and texts stay below the
    // first.
    bar.Top += 2;
    c.Font()->Assign(*face->Font());
    for (int i = 0; i < Columns()->Count(); ++i) {
        TGdbColumn* col = (*Columns())[i];
        TField* f = DataLink()->Active() ? col->GetField() : nullptr;
        // A closed data set gives a null field, and the cast of null is null, so such columns also
        // go to OnBalance. A summing field takes precedence over OnBalance.
        if (auto* sum = dynamic_cast<TSumTotalField*>(f)) {
            DrawSumCell(c, col, bar, sum->GetSumStr());
        } else if (OnBalance) {
            AnsiString balance;
            if (OnBalance(col, balance)) DrawSumCell(c, col, bar, balance);
        }
    }
    if (!fSumBarStatus.empty()) {
        c.Font()->SetStyle(c.Font()->Style() & ~TFontStyles(fsBold));
        TRect status = bar;
        status.Left += 4;
        bool handled = false;
        // The handler gets the whole bar, without the 4 pixel indent of the default text, and the
        // first column as its argument. With no columns it is not called and the default text is
        // drawn.
        if (OnCustomSumDrawStat && Columns()->Count() > 0)
            OnCustomSumDrawStat((*Columns())[0], bar, fSumBarStatus, handled);
        if (!handled) {
            // The clear brush lets the status text lie over the totals already drawn without
            // erasing them.
            c.Brush()->SetStyle(bsClear);
            c.DrawText(fSumBarStatus, status, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            c.Brush()->SetStyle(bsSolid);
        }
    }
}

// ------------------------------------------------------------------------------- drop-down grids

TPickReco::TPickReco(TComponent* owner) : TfcDbGrid(owner) {
    OnCellColors = [](TGdbColumn*, TCanvas* c, bool highlighted, bool title, bool& handled) {
        // Leaving handled false hands highlighted and title cells back to the grid's own
        // colouring; only ordinary cells take the pick list colours.
        if (highlighted || title || !THEME) return;
        c->Brush()->SetColor(THEME->PickList->Brush()->Color());
        c->Font()->Assign(*THEME->PickList->Font());
        handled = true;
    };
}

// The base class finishes its own mouse handling first, so the listener sees the grid after the
// click has taken effect.
void TPickReco::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TfcDbGrid::MouseUp(b, s, x, y);
    if (OnListMouseUp) OnListMouseUp(this, b, s, x, y);
}

void TPickZip::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TfcDbGrid::MouseUp(b, s, x, y);
    if (OnListMouseUp) OnListMouseUp(this, b, s, x, y);
}
