// The grid core: the no-records cover, the themed cell painting, the coded structure errors and the
// in-place editor.

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_ui.h"
#include "platform/vcl/forms.h"

namespace {

[[noreturn]] void GridIndexError(const char* code) {
    throw EInvalidOperation(AnsiString("Error No. ") + code + "\r\nGrid index out of range");
}

constexpr long long kMaxGridItems = 134217725;

} // namespace

// ------------------------------------------------------------------------------------- TNoRecordsGrid

TNoRecordsGrid::TNoRecordsGrid(TComponent* owner) : TCustomGrid(owner) {}

void TNoRecordsGrid::WNoRecords(bool v) {
    if (v == fNoRecords) return;
    fNoRecords = v;
    SetScrollBars(v ? ssNone : ssHorizontal);
    SetEnabled(!v);
    Invalidate();
}

void TNoRecordsGrid::SetNoRecordsStr(const AnsiString& v) {
    fNoRecordsStr = v;
    if (fNoRecords) Invalidate();
}

void TNoRecordsGrid::DoDataSetScrolled() {
    if (OnDataSetScrolled) OnDataSetScrolled(this);
}

void TNoRecordsGrid::PaintNoRecords(TCanvas& canvas) {
    TRect r = ClientRect();
    r.Top = GetTitleHeight();
    if (r.IsEmpty()) return;
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(THEME ? THEME->cDisabledBk : clBtnFace);
    canvas.FillRect(r);
    canvas.Font()->Assign(*Font());
    AnsiString text = fNoRecordsStr;
    for (char& ch : text)
        if (ch == '|') ch = '\n';
    TRect calc = r;
    const Cardinal flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    int h = canvas.DrawText(text, calc, flags | DT_CALCRECT);
    TRect place = r;
    place.Top += (r.Height() - h) / 2;
    canvas.Brush()->SetStyle(bsClear);
    canvas.DrawText(text, place, flags);
}

// -------------------------------------------------------------------------------------- TCustomGridCo

TCustomGridCo::TCustomGridCo(TComponent* owner) : TNoRecordsGrid(owner) {
    TCustomGrid::SetOptions(DefaultFcGridOptions);
    TCustomGrid::SetColCount(2);
    TCustomGrid::SetRowCount(2);
    SetTabStop(true);
    SetParentColor(false);
    SetBounds(Left(), Top(), 2 * DefaultColWidth(), 2 * DefaultRowHeight());
    // The frame around the cells is drawn over the platform's, in the theme's grid border.
    SetPaintHooks(true);
}

void TCustomGridCo::PaintFrame(TCanvas* canvas) {
    const TFaceSet* face = THEME ? THEME->Grid : nullptr;
    if (BorderStyle() == bsNoneStyle || !face || !face->Border()) return;
    face->Border()->Draw(*canvas, TRect{0, 0, Width(), Height()});
}

TCustomGridCo::~TCustomGridCo() = default;

void TCustomGridCo::SetOptions(TfcGridOptions v) {
    TCustomGrid::SetOptions(v);
}

void TCustomGridCo::ChangeSize(int cols, int rows) {
    const int oldCols = ColCount(), oldRows = RowCount();
    try {
        if (cols < 0 || rows < 0) throw EInvalidOperation("Too many rows or columns deleted");
        if ((long long)cols * rows > kMaxGridItems) throw EInvalidOperation("Grid too large for operation");
        cols = std::max(cols, 1);
        rows = std::max(rows, 1);
        if (cols != oldCols) TCustomGrid::SetColCount(cols);
        if (rows != oldRows) TCustomGrid::SetRowCount(rows);
        if (int(fTabStops.size()) > cols) fTabStops.resize(size_t(cols));
    } catch (...) {
        TCustomGrid::SetColCount(oldCols);
        TCustomGrid::SetRowCount(oldRows);
        Invalidate();
        throw;
    }
}

void TCustomGridCo::SetColCount(int v) {
    ChangeSize(v, RowCount());
}

void TCustomGridCo::SetRowCount(int v) {
    ChangeSize(ColCount(), v);
}

void TCustomGridCo::SetFixedCols(int v) {
    if (v < 0) GridIndexError("G004");
    if (v >= ColCount()) throw EInvalidOperation("Fixed column count must be less than column count");
    TCustomGrid::SetFixedCols(v);
}

void TCustomGridCo::SetFixedRows(int v) {
    if (v < 0) GridIndexError("G005");
    if (v >= RowCount()) throw EInvalidOperation("Fixed row count must be less than row count");
    TCustomGrid::SetFixedRows(v);
}

void TCustomGridCo::SetColWidths(int i, int w) {
    if (i < 0 || i >= ColCount()) GridIndexError("G003");
    TCustomGrid::SetColWidths(i, w);
}

void TCustomGridCo::SetRowHeights(int i, int h) {
    if (i < 0 || i >= RowCount()) GridIndexError("G006");
    TCustomGrid::SetRowHeights(i, h);
}

bool TCustomGridCo::TabStops(int i) const {
    return i < 0 || i >= int(fTabStops.size()) || fTabStops[size_t(i)];
}

void TCustomGridCo::SetTabStops(int i, bool v) {
    if (i < 0 || i >= ColCount()) GridIndexError("G007");
    if (fTabStops.size() < size_t(ColCount())) fTabStops.resize(size_t(ColCount()), 1);
    fTabStops[size_t(i)] = v;
}

void TCustomGridCo::MoveColumn(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= ColCount() || to >= ColCount()) return;
    if (fTabStops.size() == size_t(ColCount())) {
        char t = fTabStops[size_t(from)];
        fTabStops.erase(fTabStops.begin() + from);
        fTabStops.insert(fTabStops.begin() + to, t);
    }
    // The widths, the current cell and the notice of the move are the drawn grid's.
    TCustomGrid::MoveColumn(from, to);
}

void TCustomGridCo::MoveRow(int from, int to) {
    TCustomGrid::MoveRow(from, to);
}

void TCustomGridCo::DeleteColumn(int index) {
    MoveColumn(index, ColCount() - 1);
    SetColCount(ColCount() - 1);
}

void TCustomGridCo::DeleteRow(int index) {
    MoveRow(index, RowCount() - 1);
    SetRowCount(RowCount() - 1);
}

TRect TCustomGridCo::BoxRect(int left, int top, int right, int bottom) const {
    TRect a = CellRect(left, top), b = CellRect(right, bottom);
    if (a.IsEmpty() && b.IsEmpty()) return TRect{};
    if (a.IsEmpty()) a = b;
    if (b.IsEmpty()) b = a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

TRect TCustomGridCo::GetScreenCellRect(int col, int row) const {
    TRect r = CellRect(col, row);
    if (r.IsEmpty()) return r;
    TPoint p = const_cast<TCustomGridCo*>(this)->ClientToScreen(TPoint{r.Left, r.Top});
    return TRect{p.X, p.Y, p.X + r.Width(), p.Y + r.Height()};
}

TRect TCustomGridCo::GetScreenCellRect() const {
    return GetScreenCellRect(Col(), Row());
}

TRect TCustomGridCo::GetClientCellRect() const {
    TRect r = CellRect(Col(), Row());
    return TRect{r.Left + Left(), r.Top + Top(), r.Right + Left(), r.Bottom + Top()};
}

int TCustomGridCo::GetGridWidth() const {
    int w = 0;
    for (int i = 0; i < ColCount(); ++i)
        w += ColWidths(i) + GridLineWidth();
    return std::min(w, ClientWidth());
}

int TCustomGridCo::GetGridHeight() const {
    int h = 0;
    for (int i = 0; i < RowCount(); ++i)
        h += RowHeights(i) + GridLineWidth();
    return std::min(h, ClientHeight());
}

void TCustomGridCo::MoveColRow(int col, int row, bool moveAnchor, bool show) {
    (void)show;
    FocusCell(col, row, moveAnchor);
    UpdateEdit();
}

void TCustomGridCo::InvalidateCell(int col, int row) {
    InvalidateRect(TGridRect{col, row, col, row});
}

void TCustomGridCo::InvalidateCol(int col) {
    InvalidateRect(TGridRect{col, 0, col, RowCount() - 1});
}

void TCustomGridCo::InvalidateRow(int row) {
    InvalidateRect(TGridRect{0, row, ColCount() - 1, row});
}

void TCustomGridCo::InvalidateRect(const TGridRect& cells) {
    InvalidateCells(cells);
}

bool TCustomGridCo::GridIsActive() const {
    if (const TCustomForm* f = GetParentForm()) return f->ActiveControl() == this;
    return Focused();
}

// The grid lines: right of and below every cell shown, in the title face's colours between fixed cells
// and in the column face's between data cells (a line that is off takes the background colour). They are
// drawn one run of cells at a time, before the cells: a group band painted over several titles covers
// the lines between them.
void TCustomGridCo::DrawLines(TCanvas& c, const std::vector<int>& rows, const std::vector<int>& cols) {
    const int lw = GridLineWidth();
    if (lw <= 0 || !THEME || rows.empty() || cols.empty()) return;
    const TfcGridOptions o = Options();
    const TColor fixedOn = THEME->GridTitle->Pen()->Color(), fixedOff = THEME->GridTitle->Brush()->Color();
    const TColor dataOn = THEME->GridColumn->Pen()->Color(), dataOff = THEME->Grid->Brush()->Color();
    const TColor vertFixed = (o & goFixedVertLine) ? fixedOn : fixedOff;
    const TColor vertData = (o & goVertLine) ? dataOn : dataOff;
    const TColor horzFixed = (o & goFixedHorzLine) ? fixedOn : fixedOff;
    const TColor horzData = (o & goHorzLine) ? dataOn : dataOff;
    // The spans of the rows and columns shown (empty for a row or column of no size).
    std::vector<TRect> rowSpan, colSpan;
    for (int r : rows)
        rowSpan.push_back(CellRect(cols.front(), r));
    for (int k : cols)
        colSpan.push_back(CellRect(k, rows.front()));
    c.Brush()->SetStyle(bsSolid);
    auto fill = [&](TColor color, const TRect& r) {
        c.Brush()->SetColor(color);
        c.FillRect(r);
    };
    // Vertical lines, column by column, in runs of rows of one kind (fixed or not).
    for (size_t ki = 0; ki < cols.size(); ++ki) {
        const TRect& cs = colSpan[ki];
        if (cs.IsEmpty()) continue;
        size_t ri = 0;
        while (ri < rows.size()) {
            if (rowSpan[ri].IsEmpty()) {
                ++ri;
                continue;
            }
            const bool fixed = rows[ri] < FixedRows() || cols[ki] < FixedCols();
            const int top = rowSpan[ri].Top;
            int bottom = rowSpan[ri].Bottom;
            for (++ri; ri < rows.size() && !rowSpan[ri].IsEmpty() &&
                       (rows[ri] < FixedRows() || cols[ki] < FixedCols()) == fixed;
                 ++ri)
                bottom = rowSpan[ri].Bottom;
            fill(fixed ? vertFixed : vertData, TRect{cs.Right, top, cs.Right + lw, bottom + lw});
        }
    }
    // Horizontal lines, row by row, in runs of columns of one kind; they cross the vertical ones.
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const TRect& rs = rowSpan[ri];
        if (rs.IsEmpty()) continue;
        size_t ki = 0;
        while (ki < cols.size()) {
            if (colSpan[ki].IsEmpty()) {
                ++ki;
                continue;
            }
            const bool fixed = rows[ri] < FixedRows() || cols[ki] < FixedCols();
            const int left = colSpan[ki].Left;
            int right = colSpan[ki].Right;
            for (++ki; ki < cols.size() && !colSpan[ki].IsEmpty() &&
                       (rows[ri] < FixedRows() || cols[ki] < FixedCols()) == fixed;
                 ++ki)
                right = colSpan[ki].Right;
            fill(fixed ? horzFixed : horzData, TRect{left, rs.Bottom, right + lw, rs.Bottom + lw});
        }
    }
}

void TCustomGridCo::Paint() {
    TCanvas& c = *Canvas();
    const TRect clip = c.ClipRect();
    const TRect client = ClientRect();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(THEME ? THEME->Grid->Brush()->Color() : clWindow);
    c.FillRect(clip.IsEmpty() ? client : clip);
    const TfcGridOptions o = Options();
    const TGridRect sel = Selection();
    const bool active = GridIsActive();
    const bool focusedLook = Focused() || active;
    std::vector<int> rows, cols;
    for (int r = 0; r < FixedRows(); ++r)
        rows.push_back(r);
    for (int r = TopRow(); r < RowCount(); ++r) {
        if (CellRect(FixedCols() < ColCount() ? FixedCols() : 0, r).IsEmpty() && CellRect(0, r).IsEmpty()) break;
        rows.push_back(r);
    }
    for (int k = 0; k < FixedCols(); ++k)
        cols.push_back(k);
    for (int k = LeftCol(); k < ColCount(); ++k) {
        if (CellRect(k, 0).IsEmpty() && CellRect(k, std::max(0, RowCount() - 1)).IsEmpty() &&
            CellRect(k, TopRow()).IsEmpty())
            break;
        cols.push_back(k);
    }
    DrawLines(c, rows, cols);
    // Every cell's rectangle is its column's span by its row's: each span is found once.
    struct Span {
        bool Shown;
        int Start, End;
    };
    std::vector<Span> rowSpan(rows.size()), colSpan(cols.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rowSpan[i].Shown = CellSpan(false, rows[i], rowSpan[i].Start, rowSpan[i].End);
    for (size_t i = 0; i < cols.size(); ++i)
        colSpan[i].Shown = CellSpan(true, cols[i], colSpan[i].Start, colSpan[i].End);
    for (size_t ri = 0; ri < rows.size(); ++ri)
        for (size_t ki = 0; ki < cols.size(); ++ki) {
            const int r = rows[ri], k = cols[ki];
            const Span &rs = rowSpan[ri], &ks = colSpan[ki];
            const TRect rect = rs.Shown && ks.Shown ? Rect(ks.Start, rs.Start, ks.End, rs.End) : TRect{};
            if (rect.IsEmpty()) continue;
            const bool fixed = r < FixedRows() || k < FixedCols();
            if (!c.RectVisible(rect) && !(r < FixedRows() && IsGroupTitle(k))) continue;
            TfcGridDrawState st = fixed ? TfcGridDrawState(fgdFixed) : 0u;
            const bool current = k == Col() && r == Row();
            if (current && active) st |= fgdFocused;
            if (!fixed && k >= sel.Left && k <= sel.Right && r >= sel.Top && r <= sel.Bottom) st |= fgdSelected;
            const bool covered = current && !fixed && (o & goEditing) && fEditorModeCo;
            if (covered) continue;
            ++CellsDrawn;
            c.SetClipRect(rect);
            DrawCellCo(k, r, rect, st);
            c.ClearClip();
            if (fixed && ThemeID == tiW98) {
                // Raised fixed cells; with the lines of one axis off the edge reaches over that line.
                TRect e = rect;
                Cardinal sides = 0;
                if (o & goFixedVertLine) sides |= BF_LEFT | BF_RIGHT;
                if (o & goFixedHorzLine) sides |= BF_TOP | BF_BOTTOM;
                if (!(o & goFixedHorzLine)) e.Bottom += GridLineWidth();
                if (!(o & goFixedVertLine)) e.Right += GridLineWidth();
                if (sides) c.DrawEdge(e, BDR_RAISEDINNER, sides);
            }
            if (current && focusedLook && !fixed && !(o & (goEditing | goRowSelect))) c.DrawFocusRect(rect);
        }
    if ((o & goRowSelect) && focusedLook && !NoRecords()) {
        TRect box = BoxRect(sel.Left, sel.Top, sel.Right, sel.Bottom);
        if (!box.IsEmpty()) c.DrawFocusRect(box);
    }
    if (NoRecords()) PaintNoRecords(c);
}

TInplaceEditor* TCustomGridCo::CreateEditorCo() {
    return new TInplaceEditor(this);
}

bool TCustomGridCo::CanEditShow() {
    const TfcGridOptions o = Options();
    if (!(o & goEditing) || (o & goRowSelect) || !fEditorModeCo || !HandleAllocated()) return false;
    if (const TCustomForm* f = GetParentForm()) return f->ActiveControl() == this || f->ActiveControl() == static_cast<TWinControl*>(fInplace);
    return Focused() || (fInplace && fInplace->Focused());
}

void TCustomGridCo::UpdateEdit() {
    if (!CanEditShow()) return;
    if (!fInplace) {
        fInplace = CreateEditorCo();
        fInplace->SetGrid(this);
        fInplace->SetParent(this);
        fInplace->OnKnopkaClick = OnKnopkaClick;
        fInplace->LookupWidth = [this](const AnsiString& f, int& l, int& w) { GetLookupFieldsWidth(f, l, w); };
        fInplace->SetVisible(false);
    }
    fInplace->UpdateContents();
    if (CanEditShow()) fInplace->Move(CellRect(Col(), Row()));
}

void TCustomGridCo::ShowEditor() {
    fEditorModeCo = true;
    UpdateEdit();
    if (!fInplace || !fInplace->Visible()) fEditorModeCo = false;
    InvalidateCell(Col(), Row());
}

void TCustomGridCo::HideEditor() {
    fEditorModeCo = false;
    try {
        if (fInplace) fInplace->Hide();
    } catch (...) {
        // The editor refused its text and stays shown for mending: the grid stays in editor mode.
        fEditorModeCo = fInplace && fInplace->Visible();
        throw;
    }
    InvalidateCell(Col(), Row());
}

void TCustomGridCo::SetEditorMode(bool v) {
    if (v)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGridCo::InvalidateEditor() {
    if (fInplace && fInplace->Visible()) fInplace->Invalidate();
}

void TCustomGridCo::ShowEditorChar(char ch) {
    ShowEditor();
    if (fInplace && fInplace->Visible()) {
        // The record goes into edit first: its change notice reloads the editor from the field, which
        // would otherwise take back the key that opened it.
        if (fInplace->DataLink()->DataSet() && !fInplace->DataLink()->Edit()) return;
        fInplace->TypeChar(ch);
    }
}

void TCustomGridCo::TopLeftChanged() {
    TCustomGrid::TopLeftChanged();
    if (fInplace && fInplace->Visible()) fInplace->UpdateLoc(CellRect(Col(), Row()));
    InvalidateSumBar();
}

void TCustomGridCo::ColWidthsChanged() {
    if (fInplace && fInplace->Visible()) fInplace->UpdateLoc(CellRect(Col(), Row()));
}

void TCustomGridCo::RowHeightsChanged() {
    if (fInplace && fInplace->Visible()) fInplace->UpdateLoc(CellRect(Col(), Row()));
}

void TCustomGridCo::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    if (key == 0) return;
    if (key == '\r') {
        // Ctrl as the key was typed with: a Ctrl+Enter typed ahead of a busy program is read after Ctrl
        // was let go.
        if (EventShiftState() & ssCtrl) return;
        if (fEditorModeCo)
            HideEditor();
        else
            ShowEditor();
        key = 0;
        return;
    }
    if ((Options() & goEditing) && (key == '\b' || (unsigned char)key >= 32)) {
        ShowEditorChar(key);
        key = 0;
    }
}

int TCustomGridCo::DialogCode() const {
    int code = DLGC_WANTARROWS;
    const TfcGridOptions o = Options();
    if (!(o & goRowSelect)) {
        if (o & goTabs) code |= DLGC_WANTTAB;
        if (o & goEditing) code |= DLGC_WANTCHARS;
    }
    // Ctrl+Enter is left to the form (its Ctrl+Enter button), judged by the key being handled rather than
    // the keyboard now, so that a Ctrl+Enter read late still reaches the button.
    if ((o & goEditing) && !(EventShiftState() & ssCtrl)) code |= DLGC_WANTRETURN;
    return code;
}

void TCustomGridCo::DoEnter() {
    TCustomGrid::DoEnter();
    InvalidateRect(Selection());
    UpdateEdit();
}

void TCustomGridCo::DoExit() {
    TCustomGrid::DoExit();
    InvalidateRect(Selection());
    // Leaving the grid ends the editing: the editor writes its value and goes.
    if (LeftFor(fFocusTo) && (fEditorModeCo || (fInplace && fInplace->Visible()))) HideEditor();
}

bool TCustomGridCo::LeftFor(const TWinControl* to) const {
    if (!to || to == this || ContainsControl(to)) return false;
    return GetParentForm() == ::GetParentForm(to);
}

void TCustomGridCo::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_KILLFOCUS:
        fFocusTo = TWinControl::FindControl(HWND(m.WParam));
        // Where the focus went is kept for the exit notice that follows: leaving for another control of
        // the form ends the editing there (DoExit); another window (a box, another program) leaves the
        // editing as it is.
        TNoRecordsGrid::Dispatch(m);
        return;
    case CM_EXIT: {
        // The focus went to the grid's own editor: the grid is not left. The control it went to is
        // known only while the notice is handled.
        struct Forget {
            TWinControl*& to;
            ~Forget() { to = nullptr; }
        } forget{fFocusTo};
        if (fFocusTo && (fFocusTo == this || ContainsControl(fFocusTo))) return;
        TNoRecordsGrid::Dispatch(m);
        return;
    }
    case WM_IME_STARTCOMPOSITION:
        // The input method's text goes to the editor (the bridge hands it on to the focus), the record
        // going into edit as for a key typed on the cell.
        if (NoRecords() || !(Options() & goEditing)) return;
        ShowEditor();
        if (fInplace && fInplace->Visible() && fInplace->DataLink()->DataSet()) fInplace->DataLink()->Edit();
        return;
    default:
        break;
    }
    if (m.Msg == UM_THEMECHANGED) {
        if (m.WParam == 0 || (m.WParam == 1 && THEME && (m.LParam >> 16) == THEME->Grid->Kind && HandleAllocated())) {
            // The whole window, its frame included.
            InvalidateFrame();
            Invalidate();
        }
        return;
    }
    if (m.Msg == WM_KEYDOWN && m.WParam == VK_F1) {
        HTHELP_Mode = 0;
        if (HelpContext())
            ShowLearnWin(this);
        else
            GotoHelp(this);
        m.Result = 1;
        return;
    }
    TNoRecordsGrid::Dispatch(m);
}

// ------------------------------------------------------------------------------------- TInplaceEditor

TInplaceEditor::TInplaceEditor(TComponent* owner) : TfcDbLookupCombo(owner) {
    SetInGrid(true);
    WCaret(cCaret);
    SetTabStop(false);
}

bool TInplaceEditor::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    if (fGrid) return fGrid->DoMouseWheel(shift, wheelDelta, mousePos);
    return TfcDbLookupCombo::DoMouseWheel(shift, wheelDelta, mousePos);
}

void TInplaceEditor::UpdateContents() {
    auto* grid = dynamic_cast<TCustomDBGridCo*>(fGrid);
    if (!grid) return;
    SetDataSource(grid->DataSource());
    TGdbColumn* col = grid->RSelectedColumn();
    if (!col) return;
    SetKnopkaKind(col->EditorKnopkaKind());
    // The form's knob handler serves the knobs its columns name; a knob of the field's kind works by
    // itself (a list, a calendar, a spin).
    OnKnopkaClick = col->KnopkaKind != knopNone ? fGrid->OnKnopkaClick : TNotifyEvent();
    DropDownRows = col->DropDownRows;
    PkLookFields = col->LookupFields;
    // The pick strings are the column's own; another column's stay behind otherwise.
    if (col->HasPickList())
        PkStrsItems()->Assign(col->PickList());
    else
        PkStrsItems()->Clear();
    SetDataField(col->FieldName());
}

void TInplaceEditor::TypeChar(char ch) {
    // The key goes through the editor's own rules as if typed into it: a pick list chooses the item it
    // starts, a money or number cell refuses a letter, a masked cell places it in its mask. A key left
    // over replaces the whole text.
    SelectAll();
    char key = ch;
    KeyPress(key);
    if (key == 0) return;
    SetText(AnsiString(1, key));
    SetSelStart(1);
    DataLink()->Modified();
}

bool TInplaceEditor::IsNoCaret() const {
    return TfcDbLookupCombo::IsNoCaret() || (KnopkaKind() == knopPickString && dynamic_cast<const TBooleanField*>(Field()));
}

void TInplaceEditor::InternalMove(const TRect& r, bool redraw) {
    if (r.IsEmpty()) {
        Hide();
        return;
    }
    const bool wasHidden = !Visible();
    SetBoundsRect(r);
    SetVisible(true);
    if (redraw || wasHidden) Invalidate();
    if (fGrid && fGrid->Focused() && CanFocus()) SetFocus();
}

void TInplaceEditor::Hide() {
    if (fHiding || !Visible()) return;
    fHiding = true;
    try {
        if (DataLink()->IsModified()) DataLink()->UpdateRecord();
    } catch (...) {
        fHiding = false;
        throw;
    }
    // The grid takes the focus before the editor goes, so that it never passes to another control.
    const bool hadFocus = Focused();
    if (hadFocus && fGrid && fGrid->CanFocus()) fGrid->SetFocus();
    SetVisible(false);
    fHiding = false;
}

void TInplaceEditor::Dispatch(TMessage& m) {
    if (m.Msg == WM_KILLFOCUS) fFocusTo = TWinControl::FindControl(HWND(m.WParam));
    TfcDbLookupCombo::Dispatch(m);
}

void TInplaceEditor::DoExit() {
    TWinControl* to = fFocusTo;
    fFocusTo = nullptr;
    TfcDbLookupCombo::DoExit();
    if (!fGrid || fHiding || !fGrid->LeftFor(to)) return;
    fGrid->fFocusTo = to;
    fGrid->Perform(CM_EXIT);
}

void TInplaceEditor::KeyDown(Word& key, TShiftState s) {
    // F4 drops a pick list and closes it choosing the item shown, as Alt+Down does.
    if (key == VK_F4 && IsPickKind(KnopkaKind()) && !(s & (ssShift | ssAlt | ssCtrl))) {
        if (Dropped())
            CloseUp(true);
        else
            DropDown();
        key = 0;
        return;
    }
    // A dropped list takes its keys before the grid does.
    if (fGrid && !Dropped()) {
        const TKnopkaKind kind = KnopkaKind();
        bool toGrid = false;
        switch (key) {
        case VK_TAB:
            toGrid = !(s & ssAlt);
            break;
        case VK_RETURN:
            toGrid = !(s & ssCtrl);
            break;
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
            toGrid = true;
            break;

        case VK_UP:
        case VK_DOWN:
            if (kind == knopNone || kind == knopEllipsis)
                toGrid = true;
            else if (kind == knopPickString || kind == knopPickLookup || kind == knopPickRecord)
                toGrid = !(s & ssAlt);
            break;
        default:
            break;
        }
        if (key == VK_RETURN && toGrid) {
            // Enter goes to the grid, which closes the editor.
            fGrid->KeyDown(key, s);
            key = 0;
            return;
        }
        if (toGrid) {
            TCustomGridCo* g = fGrid;
            if (key == VK_ESCAPE) DataLink()->Reset();
            g->HideEditor();
            g->KeyDown(key, s);
            key = 0;
            return;
        }
    }
    TfcDbLookupCombo::KeyDown(key, s);
}

void TInplaceEditor::KeyPress(char& key) {
    if (key == '\r' && fGrid && !(EventShiftState() & ssCtrl)) {
        fGrid->KeyPress(key);
        key = 0;
        return;
    }
    TfcDbLookupCombo::KeyPress(key);
}

int TInplaceEditor::DialogCode() const {
    int code = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTRETURN;
    if (fGrid && (fGrid->Options() & goTabs)) code |= DLGC_WANTTAB;
    return code;
}
