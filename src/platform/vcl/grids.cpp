// The drawn grid.

#include <QApplication>
#include <QFrame>
#include <QPalette>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/grids.h"
#include "platform/vcl/qt_private.inl"

namespace {
// How far, in pixels, a press may miss the end of a column or row and still grab it. With 3, a
// column ending at x = 91 is caught from x = 88 to x = 94.
constexpr int kSizingMargin = 3;
}

// ---------------------------------------------------------------------------------------- TInplaceEdit

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    SetBorderStyle(bsNoneStyle);
    SetTabStop(false);
    SetAutoSelect(true);
}

// Fetches the text of the grid's current cell, not of a cell the editor remembers, so it must run
// after the current cell is settled. Without a grid it leaves the text alone; ShowEditor sets
// fGrid before calling it.
void TInplaceEdit::UpdateContents() {
    if (fGrid) SetText(fGrid->GetEditText(fGrid->Col(), fGrid->Row()));
}

void TInplaceEdit::KeyPress(char& key) {
    // Characters that change the text (Backspace, Ctrl+V, Ctrl+X and printable ones) need the grid's leave.
    const unsigned char k = static_cast<unsigned char>(key);
    // The comparison uses the unsigned value: a code page character such as 0xE9 is negative where
    // char is signed and would slip past k >= 32. A refused character is set to 0 so that nothing
    // after this handles it.
    if (fGrid && (k >= 32 || k == 8 || k == 22 || k == 24) && !fGrid->CanEditModify()) {
        key = 0;
        return;
    }
    TCustomEdit::KeyPress(key);
}

// The base class goes first and may use the key up by setting it to 0. Keys that leave the cell
// are then handed to the grid, while Left, Right, Home and End fall to the default branch and stay
// with the text.
void TInplaceEdit::KeyDown(Word& key, TShiftState s) {
    TCustomEdit::KeyDown(key, s);
    if (!fGrid || key == 0) return;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_TAB:
        // If the grid moves to another cell, its FocusCell calls HideEditor, which stores the text
        // of the cell being left. If the move is clamped away, as with Up in the first scrolling
        // row, the editor stays open.
        fGrid->KeyDown(key, s);
        key = 0;
        break;
    case VK_RETURN:
        // Return accepts the text: HideEditor passes it to SetEditText and gives the focus back to
        // the grid.
        fGrid->HideEditor();
        key = 0;
        break;
    case VK_ESCAPE:
        // Escape drops what was typed by loading the cell's text again.
        SetText(fGrid->GetEditText(fGrid->Col(), fGrid->Row()));
        // The mode is ended by hand instead of through HideEditor, which would store the text.
        // Clearing the flag before Hide and SetFocus also makes a HideEditor call that they set
        // off return at once.
        fGrid->fEditorMode = false;
        Hide();
        fGrid->SetFocus();
        key = 0;
        break;
    default:
        break;
    }
}

// ----------------------------------------------------------------------------------------- TCustomGrid

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, fColCount * fDefaultColWidth, fRowCount * fDefaultRowHeight);
}

TCustomGrid::~TCustomGrid() {
    // The timer is made without a Qt parent and its handler captures this, so the grid has to
    // delete it. The pointer is null when no timed state ever began, and deleting null does
    // nothing.
    delete fScrollTimer;
    // The scroll bar handlers capture this as well, so they must not run once the grid is gone.
    detail::CutSignals(fWidget);
}

// The control's window is the frame; the cells are drawn on a surface inside it, which also holds the
// scroll bars and the in-place editor, so client coordinates start inside the frame.
QWidget* TCustomGrid::CreateQtWidget(QWidget* parent) {
    // The frame is the Qt parent of the surface and both bars, so Qt destroys them together with
    // it and the grid does not delete them itself.
    auto* w = new QFrame(parent);
    w->setFrameStyle(fBorderStyle == bsSingleStyle ? QFrame::WinPanel | QFrame::Sunken : QFrame::NoFrame);
    // The sunken panel in the system's edge colours, as the canvas draws EDGE_SUNKEN.
    QPalette pal = w->palette();
    pal.setColor(QPalette::Dark, detail::ToQColor(clBtnShadow));
    pal.setColor(QPalette::Light, detail::ToQColor(clBtnHighlight));
    pal.setColor(QPalette::Shadow, detail::ToQColor(cl3DDkShadow));
    pal.setColor(QPalette::Midlight, detail::ToQColor(cl3DLight));
    w->setPalette(pal);
    fSurface = new QWidget(w);
    // The surface and the bars refuse the focus; it belongs to the frame, which InitWidget gives a
    // strong focus policy. A click on a bar therefore does not take the keyboard away from the
    // cells.
    fSurface->setFocusPolicy(Qt::NoFocus);
    // The scroll bars stand beside the surface, not on it, so that painting the cells leaves them be.
    fHorz = new QScrollBar(Qt::Horizontal, w);
    fVert = new QScrollBar(Qt::Vertical, w);
    fHorz->setFocusPolicy(Qt::NoFocus);
    fVert->setFocusPolicy(Qt::NoFocus);
    // valueChanged also fires when UpdateScrollBars writes the bar, and fUpdatingBars keeps that
    // from running back into SetTopRow. With a data bar the value is a position in the data, not a
    // row, so this handler stays out of it.
    QObject::connect(fVert, &QScrollBar::valueChanged, detail::SignalContext(w), [this](int v) {
        if (!fUpdatingBars && !fDataBar) detail::Guarded(this, [&] { SetTopRow(v); });
    });
    // In data bar mode the user's action counts, not the value. Each slider action is translated
    // to its SB_ code and given to DataBarAction; other actions are ignored.
    QObject::connect(fVert, &QScrollBar::actionTriggered, detail::SignalContext(w), [this](int action) {
        if (fUpdatingBars || !fDataBar) return;
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBPOSITION; break;
        default: return;
        }
        // Qt emits actionTriggered after moving the slider position but before changing the value,
        // so value() would still give the old place here.
        int pos = fVert->sliderPosition();
        detail::Guarded(this, [&] { DataBarAction(code, pos); });
        // The bar shows the data's position, not where the user left the slider.
        fUpdatingBars = true;
        // If the action led to a SetDataBar call, fDataPos already holds the new position; if not,
        // the slider springs back to the old one. Setting the value also resets the slider
        // position that Qt would otherwise apply after this signal.
        fVert->setValue(fDataPos);
        fUpdatingBars = false;
    });
    QObject::connect(fHorz, &QScrollBar::valueChanged, detail::SignalContext(w), [this](int v) {
        if (!fUpdatingBars) detail::Guarded(this, [&] { SetLeftCol(v); });
    });
    return w;
}

void TCustomGrid::InitWidget() {
    fWidget->setFocusPolicy(Qt::StrongFocus);
    // The input method composes in the grid too: its first text opens the editor, which takes it.
    fWidget->setAttribute(Qt::WA_InputMethodEnabled);
    LayOutSurface();
    UpdateScrollBars();
}

// Before the widget exists qobject_cast gets null and just the field is kept, which CreateQtWidget
// reads later. Afterwards the changed border alters the room inside, so the surface, the bars and
// the top left cell are worked out again.
void TCustomGrid::SetBorderStyle(TBorderStyle v) {
    if (v == fBorderStyle) return;
    fBorderStyle = v;
    if (auto* frame = qobject_cast<QFrame*>(fWidget))
        frame->setFrameStyle(v == bsSingleStyle ? QFrame::WinPanel | QFrame::Sunken : QFrame::NoFrame);
    LayOutSurface();
    Resize();
}

// Repaints the border ring alone by taking the inner rectangle out of the whole one. In a 100 by
// 80 frame with a border of 2, the inner 96 by 76 pixels are left as they are.
void TCustomGrid::InvalidateFrame() {
    if (!fWidget || BorderWidth() == 0) return;
    const QRect all = fWidget->rect();
    const int bw = BorderWidth();
    fWidget->update(QRegion(all).subtracted(QRegion(all.adjusted(bw, bw, -bw, -bw))));
}

// The surface takes the room inside the frame that the scroll bars leave.
void TCustomGrid::LayOutSurface() {
    if (!fSurface) return;
    int w = InnerWidth(), h = InnerHeight();
    // isVisibleTo asks whether the bar would show once the frame does, so the sum is right even
    // before the window is on screen. ClientRect does the same sum, and the two must agree or hit
    // testing and drawing would drift apart.
    if (fVert && fVert->isVisibleTo(fWidget)) w -= fVert->width();
    if (fHorz && fHorz->isVisibleTo(fWidget)) h -= fHorz->height();
    const QRect r(BorderWidth(), BorderWidth(), std::max(0, w), std::max(0, h));
    if (fSurface->geometry() != r) fSurface->setGeometry(r);
}

// The vector stays empty until a column gets a width of its own, so an index it does not hold,
// even one outside the grid, gives the default width instead of an error.
int TCustomGrid::ColWidths(int i) const {
    return i >= 0 && i < int(fColWidths.size()) ? fColWidths[size_t(i)] : fDefaultColWidth;
}

// Falls back to the default height in the same way as ColWidths.
int TCustomGrid::RowHeights(int i) const {
    return i >= 0 && i < int(fRowHeights.size()) ? fRowHeights[size_t(i)] : fDefaultRowHeight;
}

void TCustomGrid::SetColWidths(int i, int w) {
    if (i < 0 || i >= fColCount) throw EInvalidOperation("Grid index out of range");
    // The first width set for a single column fills the vector for all columns with the present
    // default, so the others keep their look.
    if (fColWidths.size() < size_t(fColCount)) fColWidths.resize(size_t(fColCount), fDefaultColWidth);
    // Zero is allowed and negative widths become zero.
    fColWidths[size_t(i)] = std::max(0, w);
    ColWidthsChanged();
    UpdateScrollBars();
    // An open editor has to follow its cell, which a change in any column before it shifts.
    UpdateEdit();
    Invalidate();
}

// Works as SetColWidths does, with its own vector, hook and default height.
void TCustomGrid::SetRowHeights(int i, int h) {
    if (i < 0 || i >= fRowCount) throw EInvalidOperation("Grid index out of range");
    if (fRowHeights.size() < size_t(fRowCount)) fRowHeights.resize(size_t(fRowCount), fDefaultRowHeight);
    fRowHeights[size_t(i)] = std::max(0, h);
    RowHeightsChanged();
    UpdateScrollBars();
    UpdateEdit();
    Invalidate();
}

void TCustomGrid::SetColCount(int v) {
    v = std::max(v, 1);
    fColCount = v;
    // An empty vector means that all columns use the default and is left empty; a filled one must
    // keep one entry per column.
    if (!fColWidths.empty()) fColWidths.resize(size_t(v), fDefaultColWidth);
    // At least one column must scroll, so with 3 fixed columns a new count of 3 leaves 2 fixed.
    // This comes before FocusCell, which clamps between fFixedCols and fColCount - 1 and needs the
    // lower bound not to exceed the upper.
    if (fFixedCols >= v) fFixedCols = v - 1;
    if (fCurrent.X >= v) FocusCell(v - 1, fCurrent.Y, true);
    // With the count cut to 5, a left column of 7 becomes 4, the last one there is.
    if (fTopLeft.X >= v) fTopLeft.X = std::max(fFixedCols, v - 1);
    UpdateScrollBars();
    Invalidate();
}

// The row side of SetColCount: the fixed count is lowered before the current cell and the top row
// are pulled back into the grid.
void TCustomGrid::SetRowCount(int v) {
    v = std::max(v, 1);
    fRowCount = v;
    if (!fRowHeights.empty()) fRowHeights.resize(size_t(v), fDefaultRowHeight);
    if (fFixedRows >= v) fFixedRows = v - 1;
    if (fCurrent.Y >= v) FocusCell(fCurrent.X, v - 1, true);
    if (fTopLeft.Y >= v) fTopLeft.Y = std::max(fFixedRows, v - 1);
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetFixedCols(int v) {
    // One scrolling column must remain: a grid of 3 columns takes 0, 1 or 2 fixed ones.
    if (v < 0 || v >= fColCount) throw EInvalidOperation("Fixed column count must be less than column count");
    // As the platform's grid does, the first scrolling column shows next to the fixed ones: with fewer
    // fixed columns the first column is no longer scrolled away.
    fFixedCols = v;
    fTopLeft.X = v;
    // The current cell cannot stand in a fixed column, so it moves to the first scrolling one.
    if (fCurrent.X < v) FocusCell(v, fCurrent.Y, true);
    UpdateScrollBars();
    Invalidate();
}

// Follows SetFixedCols: the top row goes back to the first scrolling row, and the current cell is
// moved out of the fixed rows.
void TCustomGrid::SetFixedRows(int v) {
    if (v < 0 || v >= fRowCount) throw EInvalidOperation("Fixed row count must be less than row count");
    fFixedRows = v;
    fTopLeft.Y = v;
    if (fCurrent.Y < v) FocusCell(fCurrent.X, v, true);
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int v) {
    fDefaultColWidth = v;
    // Widths set for single columns are dropped, so every column takes the new default.
    fColWidths.clear();
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
    fDefaultRowHeight = v;
    // As with the columns, heights set for single rows are given up here.
    fRowHeights.clear();
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int v) {
    fGridLineWidth = std::max(0, v);
    // Each cell's extent includes its line, so a new line width changes how much fits and whether
    // bars are needed.
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions v) {
    fOptions = v;
    // Row selection rules out editing, see CanEditShow; an editor still open is closed here and
    // its text stored.
    if (v & goRowSelect) HideEditor();
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor c) {
    fFixedColor = c;
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle v) {
    fScrollBars = v;
    UpdateScrollBars();
}

// The size is reckoned from the inner room and the visible bars rather than read from the surface.
// The origin is the surface's corner inside the frame, the same one that CellRect and the mouse
// coordinates use.
TRect TCustomGrid::ClientRect() const {
    int w = InnerWidth(), h = InnerHeight();
    if (fVert && fVert->isVisibleTo(fWidget)) w -= fVert->width();
    if (fHorz && fHorz->isVisibleTo(fWidget)) h -= fHorz->height();
    return Rect(0, 0, std::max(0, w), std::max(0, h));
}

// Adds up the cells from "from" up to but not including "to", each with the line after it: 4 rows
// of 20 pixels with 1-pixel lines give 84.
int TCustomGrid::Extent(bool cols, int from, int to) const {
    int total = 0;
    for (int i = from; i < to; ++i)
        total += (cols ? ColWidths(i) : RowHeights(i)) + fGridLineWidth;
    return total;
}

// Finds the first index from which "last" is still wholly in view by walking back while the cells
// fit beside the fixed ones. With 100 pixels of room and cells of 24 + 1, last = 9 gives 6, since
// 6 to 9 use exactly 100. A last cell larger than the room gives itself.
int TCustomGrid::FirstToShow(bool cols, int last) const {
    int fixed = cols ? fFixedCols : fFixedRows;
    int room = (cols ? ClientWidth() : ClientHeight()) - Extent(cols, 0, fixed);
    auto size = [&](int i) { return (cols ? ColWidths(i) : RowHeights(i)) + fGridLineWidth; };
    int first = last, used = size(last);
    while (first > fixed && used + size(first - 1) <= room)
        used += size(--first);
    return std::max(first, fixed);
}

// Counts the scrolling cells that fit whole from the top left on; the line after the last one may
// be cut off. With cells of 24 + 1, a room of 99 ends at -1 and counts 4, while 98 ends at -2 and
// counts 3.
int TCustomGrid::VisibleCount(bool cols) const {
    int fixed = cols ? fFixedCols : fFixedRows, count = cols ? fColCount : fRowCount;
    int room = (cols ? ClientWidth() : ClientHeight()) - Extent(cols, 0, fixed), n = 0;
    for (int i = cols ? fTopLeft.X : fTopLeft.Y; i < count; ++i) {
        room -= (cols ? ColWidths(i) : RowHeights(i)) + fGridLineWidth;
        if (room < -fGridLineWidth) break;
        ++n;
    }
    return n;
}

// The furthest the grid scrolls down: the last row is then at the bottom. The result is at least
// fFixedRows, which the std::clamp calls using it as their upper bound depend on.
int TCustomGrid::MaxTopRow() const {
    return FirstToShow(false, fRowCount - 1);
}
int TCustomGrid::MaxLeftCol() const {
    return FirstToShow(true, fColCount - 1);
}
int TCustomGrid::VisibleColCount() const {
    return VisibleCount(true);
}
int TCustomGrid::VisibleRowCount() const {
    return VisibleCount(false);
}

namespace {
// Start and end of one cell along an axis; false when it is out of view.
bool AxisSpan(const TCustomGrid& g, bool cols, int index, int& start, int& end) {
    // Lays the fixed cells out from 0 and lets the scrolling ones follow directly, starting with
    // the first in view. With one fixed column of 30, lines of 1 and column 5 (60 wide) leftmost,
    // column 5 spans 31 to 91. The end leaves out the grid line, and on false start and end may be
    // unset.
    int fixed = cols ? g.FixedCols() : g.FixedRows();
    int count = cols ? g.ColCount() : g.RowCount();
    int first = cols ? g.LeftCol() : g.TopRow();
    int limit = cols ? g.ClientWidth() : g.ClientHeight();
    int line = g.GridLineWidth();
    auto size = [&](int i) { return cols ? g.ColWidths(i) : g.RowHeights(i); };
    int pos = 0;
    for (int i = 0; i < fixed; ++i) {
        if (i == index) {
            start = pos;
            end = pos + size(i);
            return start < limit;
        }
        pos += size(i) + line;
    }
    // Turns down cells scrolled away behind the fixed ones, negative indexes and those past the
    // end.
    if (index < first || index >= count) return false;
    // A cell counts as in view as soon as it starts before the limit, so one cut by the edge is
    // found too and its end may lie beyond the client area.
    for (int i = first; i < count && pos < limit; ++i) {
        if (i == index) {
            start = pos;
            end = pos + size(i);
            return true;
        }
        pos += size(i) + line;
    }
    return false;
}

int AxisHit(const TCustomGrid& g, bool cols, int p) {
    // The reverse of AxisSpan, with each line belonging to the cell before it: with a 30-pixel
    // fixed column and a line of 1, p = 30 hits the fixed column and p = 31 the first scrolling
    // one. It gives -1 before the grid and past the last cell. The window's edge is not tested, so
    // callers limit p themselves.
    int fixed = cols ? g.FixedCols() : g.FixedRows();
    int count = cols ? g.ColCount() : g.RowCount();
    int first = cols ? g.LeftCol() : g.TopRow();
    int line = g.GridLineWidth();
    auto size = [&](int i) { return cols ? g.ColWidths(i) : g.RowHeights(i); };
    if (p < 0) return -1;
    int pos = 0;
    for (int i = 0; i < fixed; ++i) {
        if (p < pos + size(i) + line) return i;
        pos += size(i) + line;
    }
    for (int i = first; i < count; ++i) {
        if (p < pos + size(i) + line) return i;
        pos += size(i) + line;
    }
    return -1;
}
} // namespace

bool TCustomGrid::CellSpan(bool cols, int index, int& start, int& end) const {
    return AxisSpan(*this, cols, index, start, end);
}

// Gives an empty rectangle when the cell is out of view on either axis. ShowEditor, UpdateEdit and
// InvalidateCells rely on that to tell whether there is anything to place or paint.
TRect TCustomGrid::CellRect(int col, int row) const {
    int l, r, t, b;
    if (!AxisSpan(*this, true, col, l, r) || !AxisSpan(*this, false, row, t, b)) return TRect{};
    return Rect(l, t, r, b);
}

// Outside the client area both results are -1. Inside it, a point past the last column can still
// have a valid row, and the other way round, so callers must check both.
void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    TRect cr = ClientRect();
    if (!cr.Contains({x, y})) {
        col = row = -1;
        return;
    }
    col = AxisHit(*this, true, x);
    row = AxisHit(*this, false, y);
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    TGridCoord c;
    MouseToCell(x, y, c.X, c.Y);
    return c;
}

// The anchor and the current cell may lie in any order: anchor (3, 5) and current (1, 2) give
// columns 1 to 3 and rows 2 to 5. With goRowSelect the columns widen to all scrolling ones while
// the rows keep their range.
TGridRect TCustomGrid::Selection() const {
    TGridRect r{std::min(fAnchor.X, fCurrent.X), std::min(fAnchor.Y, fCurrent.Y),
                std::max(fAnchor.X, fCurrent.X), std::max(fAnchor.Y, fCurrent.Y)};
    if (fOptions & goRowSelect) {
        r.Left = fFixedCols;
        r.Right = fColCount - 1;
    }
    return r;
}

// The anchor takes the top left corner and the current cell goes to the bottom right. Without
// goRangeSelect FocusCell pulls the anchor along, so the selection shrinks to that one cell.
void TCustomGrid::SetSelection(const TGridRect& r) {
    fAnchor = {r.Left, r.Top};
    FocusCell(r.Right, r.Bottom, false);
}

void TCustomGrid::SetCol(int v) {
    FocusCell(v, fCurrent.Y, true);
}
void TCustomGrid::SetRow(int v) {
    FocusCell(fCurrent.X, v, true);
}

void TCustomGrid::SetLeftCol(int v) {
    // The bounds cannot cross, since MaxLeftCol is at least fFixedCols. Callers may therefore pass
    // one step too far, as KeyDown does with fTopLeft.X - 1.
    v = std::clamp(v, fFixedCols, MaxLeftCol());
    if (v == fTopLeft.X) return;
    fTopLeft.X = v;
    UpdateScrollBars();
    UpdateEdit();
    Invalidate();
    // The notification comes last, so a handler finds the bars and the editor already in their new
    // places.
    TopLeftChanged();
}

// Scrolls by rows in the same order of steps as SetLeftCol; an unchanged row returns early and
// sends no event.
void TCustomGrid::SetTopRow(int v) {
    v = std::clamp(v, fFixedRows, MaxTopRow());
    if (v == fTopLeft.Y) return;
    fTopLeft.Y = v;
    UpdateScrollBars();
    UpdateEdit();
    Invalidate();
    TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Asks whether the cell may become current; without a handler the answer is yes.
bool TCustomGrid::SelectCell(int col, int row) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    return can;
}

// Moves the current cell for the keys, the mouse and the Col, Row and Selection setters.
// moveAnchor false stretches the selection from the anchor instead of starting a new one.
void TCustomGrid::FocusCell(int col, int row, bool moveAnchor) {
    // Positions outside the scrolling cells are drawn back to the nearest edge, so callers can add
    // or subtract a step or a page without checking.
    col = std::clamp(col, fFixedCols, fColCount - 1);
    row = std::clamp(row, fFixedRows, fRowCount - 1);
    // The handler is asked just for a real change of cell; when it refuses, the selection, the
    // scroll position and the editor stay as they were.
    if ((col != fCurrent.X || row != fCurrent.Y) && !SelectCell(col, row)) return;
    bool moved = col != fCurrent.X || row != fCurrent.Y;
    // Must come before fCurrent changes: HideEditor stores the text under the current cell, and
    // later it would land in the new one.
    if (moved) HideEditor();
    // The old selection is taken before the move, because its cells need repainting once they lose
    // the highlight.
    const TGridRect oldSelection = Selection();
    const TGridCoord oldAnchor = fAnchor;
    fCurrent = {col, row};
    if (moveAnchor || !(fOptions & goRangeSelect)) fAnchor = fCurrent;
    // Scroll the current cell into view.
    if (row < fTopLeft.Y)
        SetTopRow(row);
    else if (VisibleRowCount() > 0 && row >= fTopLeft.Y + VisibleRowCount())
        SetTopRow(FirstToShow(false, row));
    // With goRowSelect the column of the current cell does not matter for scrolling; Left and
    // Right move the left column directly in KeyDown.
    if (!(fOptions & goRowSelect)) {
        if (col < fTopLeft.X)
            SetLeftCol(col);
        else if (VisibleColCount() > 0 && col >= fTopLeft.X + VisibleColCount())
            SetLeftCol(FirstToShow(true, col));
    }
    // Runs after the scrolling, since ShowEditor gives up on a cell that is out of view.
    if ((fOptions & goAlwaysShowEditor) && Focused()) ShowEditor();
    // Only the cells whose look changed are painted again: the old and the new selection, each holding
    // its current cell.
    if (moved || !(fAnchor == oldAnchor)) {
        InvalidateCells(oldSelection);
        InvalidateCells(Selection());
    }
}

void TCustomGrid::InvalidateCell(int col, int row) {
    InvalidateCells(TGridRect{col, row, col, row});
}

void TCustomGrid::InvalidateCells(const TGridRect& cells) {
    if (!HandleAllocated()) return;
    // Cells out of view give empty rectangles; a box over the visible ones is enough.
    TRect box{};
    // The range is cut to the grid, so a caller may pass cells that do not exist.
    const int firstRow = std::max(cells.Top, 0), lastRow = std::min(cells.Bottom, fRowCount - 1);
    const int firstCol = std::max(cells.Left, 0), lastCol = std::min(cells.Right, fColCount - 1);
    for (int r = firstRow; r <= lastRow; ++r) {
        // Rows between the fixed ones and the top row are scrolled away. They are skipped rather
        // than ending the loop, because rows further down can be in view again.
        if (r >= fFixedRows && r < fTopLeft.Y) continue;
        TRect rowBox{};
        for (int c = firstCol; c <= lastCol; ++c) {
            if (c >= fFixedCols && c < fTopLeft.X) continue;
            TRect cr = CellRect(c, r);
            if (cr.IsEmpty()) {
                if (c >= fTopLeft.X) break;
                continue;
            }
            rowBox = rowBox.IsEmpty() ? cr : TRect{std::min(rowBox.Left, cr.Left), cr.Top,
                                                   std::max(rowBox.Right, cr.Right), cr.Bottom};
        }
        if (rowBox.IsEmpty()) {
            if (r >= fTopLeft.Y) break;
            continue;
        }
        // The lines to the right of and below the cells are painted with them but lie outside
        // CellRect, so the box grows to take them in.
        rowBox.Right += fGridLineWidth;
        rowBox.Bottom += fGridLineWidth;
        box = box.IsEmpty() ? rowBox
                            : TRect{std::min(box.Left, rowBox.Left), std::min(box.Top, rowBox.Top),
                                    std::max(box.Right, rowBox.Right), std::max(box.Bottom, rowBox.Bottom)};
    }
    TControl::InvalidateRect(box);
}

void TCustomGrid::UpdateScrollBars() {
    if (!fHorz || !fVert) return;
    // setRange and setValue can emit valueChanged; with this flag set the handlers ignore it and
    // do not scroll the grid again.
    fUpdatingBars = true;
    int extent = fWidget ? fWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    bool wantV = fScrollBars == ssVertical || fScrollBars == ssBoth || fDataBar;
    bool wantH = fScrollBars == ssHorizontal || fScrollBars == ssBoth;
    const int w = InnerWidth(), h = InnerHeight();
    // Each bar takes room from the other axis. With 200 by 100 inside, bars of 16, columns 210
    // wide and rows 90 high, the rows fit at first and the columns do not; the horizontal bar
    // leaves 84, so the vertical one is needed too. A data bar shows regardless of the rows.
    bool needV = fDataBar || (wantV && Extent(false, 0, fRowCount) > h);
    bool needH = wantH && Extent(true, 0, fColCount) > w - (needV ? extent : 0);
    if (wantV && !needV && needH && !fDataBar) needV = Extent(false, 0, fRowCount) > h - extent;
    // Written only when they change: each write of a bar repaints it.
    const int bw = BorderWidth();
    // Where both bars show, each stops short of the corner they would share.
    const QRect vr(bw + w - extent, bw, extent, h - (needH ? extent : 0));
    const QRect hr(bw, bw + h - extent, w - (needV ? extent : 0), extent);
    // Visibility is settled before the surface and the ranges, as LayOutSurface, ClientRect and
    // through it MaxTopRow read it.
    if (fVert->isVisibleTo(fWidget) != needV) fVert->setVisible(needV);
    if (fHorz->isVisibleTo(fWidget) != needH) fHorz->setVisible(needH);
    if (fVert->geometry() != vr) fVert->setGeometry(vr);
    if (fHorz->geometry() != hr) fHorz->setGeometry(hr);
    LayOutSurface();
    if (fDataBar) {
        // The range ends where the last page begins: 0 to 99 with a page of 10 gives 0 to 90. The
        // outer max keeps the range from turning over when the page is larger than the data.
        fVert->setRange(fDataMin, std::max(fDataMin, fDataMax - std::max(0, fDataPage - 1)));
        fVert->setPageStep(std::max(1, fDataPage));
        fVert->setValue(fDataPos);
    } else {
        // The values are row indexes, from the first scrolling row to the furthest top row. The
        // range is set before the value because Qt clamps a value to the range in force.
        fVert->setRange(fFixedRows, MaxTopRow());
        fVert->setPageStep(std::max(1, VisibleRowCount()));
        fVert->setValue(fTopLeft.Y);
    }
    fHorz->setRange(fFixedCols, MaxLeftCol());
    fHorz->setPageStep(std::max(1, VisibleColCount()));
    fHorz->setValue(fTopLeft.X);
    fUpdatingBars = false;
}

// Turns the vertical bar from the grid's rows to a position in data that the grid does not hold,
// or back. Calling it with unchanged numbers costs nothing.
void TCustomGrid::SetDataBar(bool on, int min, int max, int page, int pos) {
    if (on == fDataBar && min == fDataMin && max == fDataMax && page == fDataPage && pos == fDataPos) return;
    fDataBar = on;
    fDataMin = min;
    fDataMax = max;
    fDataPage = page;
    fDataPos = pos;
    UpdateScrollBars();
}

void TCustomGrid::Resize() {
    LayOutSurface();
    UpdateScrollBars();
    // A larger window lowers MaxTopRow, so the top row is drawn back to avoid empty room below.
    // With 10 rows of 25 pixels, growing from 100 to 150 takes it from 6 to 4. The field is
    // written directly, so TopLeftChanged is not called.
    fTopLeft.Y = std::clamp(fTopLeft.Y, fFixedRows, MaxTopRow());
    fTopLeft.X = std::clamp(fTopLeft.X, fFixedCols, MaxLeftCol());
    TCustomControl::Resize();
}

// Draws the background, then for each cell in view its fill, its content through DrawCell, the
// raised edge or focus rectangle, and last its grid lines. The order matters, as later steps paint
// over earlier ones.
void TCustomGrid::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    // The whole inner area is filled first, which also covers the room past the last row and
    // column.
    c->FillRect(Rect(0, 0, InnerWidth(), InnerHeight()));
    TGridRect sel = Selection();
    bool focused = Focused();
    int lastRight = 0, lastBottom = 0;
    // Calls fn for the fixed rows and then for the scrolling ones until the first that is out of
    // view.
    auto rowsToDraw = [&](auto&& fn) {
        for (int r = 0; r < fFixedRows; ++r)
            fn(r);
        for (int r = fTopLeft.Y; r < fRowCount; ++r) {
            int t, b;
            if (!AxisSpan(*this, false, r, t, b)) break;
            fn(r);
        }
    };
    auto colsToDraw = [&](auto&& fn) {
        for (int k = 0; k < fFixedCols; ++k)
            fn(k);
        for (int k = fTopLeft.X; k < fColCount; ++k) {
            int l, rr;
            if (!AxisSpan(*this, true, k, l, rr)) break;
            fn(k);
        }
    };
    rowsToDraw([&](int r) {
        colsToDraw([&](int k) {
            TRect rect = CellRect(k, r);
            if (rect.IsEmpty() && rect.Width() == 0) return;
            bool fixed = r < fFixedRows || k < fFixedCols;
            TGridDrawState st = fixed ? TGridDrawState(gdFixed) : 0u;
            bool inSel = !fixed && k >= sel.Left && k <= sel.Right && r >= sel.Top && r <= sel.Bottom;
            bool current = k == fCurrent.X && r == fCurrent.Y;
            if (current && focused) st |= gdFocused;
            // The current cell is left without the highlight unless goDrawFocusSelected or
            // goRowSelect asks for it, so it stands out in a selected range.
            if (inSel && ((fOptions & (goDrawFocusSelected | goRowSelect)) || !current)) st |= gdSelected;
            // The font is set anew for each cell, since the highlight colour or a draw handler may
            // have changed it for the one before.
            c->Font()->Assign(*Font());
            c->Brush()->SetStyle(bsSolid);
            if (st & gdSelected) {
                c->Brush()->SetColor(clHighlight);
                c->Font()->SetColor(clHighlightText);
            } else {
                c->Brush()->SetColor(fixed ? fFixedColor : Color());
            }
            if (fDefaultDrawing) c->FillRect(rect);
            // Keeps long text and a handler's drawing inside the cell. The clip is lifted right
            // after DrawCell, because the grid lines lie outside the cell's rectangle.
            c->SetClipRect(rect);
            DrawCell(k, r, rect, st);
            c->ClearClip();
            if (fDefaultDrawing && fixed) {
                // DrawEdge takes its rectangle by reference and may change it, while rect is still
                // needed for the lines below.
                TRect e = rect;
                c->DrawEdge(e, BDR_RAISEDINNER, BF_RECT);
            }
            // No focus rectangle while editing, as the editor covers the cell, and none with
            // goRowSelect, where the row is marked instead.
            if (current && focused && !fixed && !(fOptions & goRowSelect) && !fEditorMode)
                c->DrawFocusRect(rect);
            lastRight = std::max(lastRight, rect.Right);
            lastBottom = std::max(lastBottom, rect.Bottom);
            // Grid lines to the right of and below the cell.
            if (fGridLineWidth > 0) {
                bool vert = fixed ? (fOptions & goFixedVertLine) : (fOptions & goVertLine);
                bool horz = fixed ? (fOptions & goFixedHorzLine) : (fOptions & goHorzLine);
                c->Brush()->SetColor(fixed ? clBlack : clSilver);
                // Both lines reach over the corner at the lower right, so there is no gap where
                // they cross.
                if (vert)
                    c->FillRect(Rect(rect.Right, rect.Top, rect.Right + fGridLineWidth,
                                     rect.Bottom + fGridLineWidth));
                if (horz)
                    c->FillRect(Rect(rect.Left, rect.Bottom, rect.Right + fGridLineWidth,
                                     rect.Bottom + fGridLineWidth));
            }
        });
    });
}

void TCustomGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

// Editing needs goEditing, no row selection and a current cell outside the fixed ones. ShowEditor
// and KeyPress both depend on this test.
bool TCustomGrid::CanEditShow() const {
    return (fOptions & goEditing) && !(fOptions & goRowSelect) && fCurrent.X >= fFixedCols &&
           fCurrent.Y >= fFixedRows;
}

TInplaceEdit* TCustomGrid::CreateEditor() {
    auto* e = new TInplaceEdit(this);
    return e;
}

// The text is empty unless a handler fills it in; this grid stores no text of its own.
AnsiString TCustomGrid::GetEditText(int col, int row) {
    AnsiString v;
    if (OnGetEditText) OnGetEditText(this, col, row, v);
    return v;
}

void TCustomGrid::SetEditText(int col, int row, const AnsiString& value) {
    if (OnSetEditText) OnSetEditText(this, col, row, value);
}

void TCustomGrid::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_IME_STARTCOMPOSITION:
        // The editor has to be there before the composed text arrives, and the message is not
        // passed on to the base class.
        ShowEditor();
        return;
    case WM_CANCELMODE:
    // LParam is compared with this control: a message naming the grid itself does not end its own
    // drag.
    case CM_CANCELMODE:
        // The mouse is taken away (by another control, a menu or a dialog): sizing, selecting or moving
        // ends where it is.
        if (fState != gsNormal && reinterpret_cast<TControl*>(m.LParam) != this) CancelMode();
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
}

// Opens the editor over the current cell. It can return without opening, so callers that go on to
// use the editor must check fEditorMode, as KeyPress does.
void TCustomGrid::ShowEditor() {
    if (!CanEditShow()) return;
    // The editor is created at the first use and kept; afterwards it is just hidden and shown.
    if (!fEditor) {
        fEditor = CreateEditor();
        fEditor->fGrid = this;
        fEditor->SetParent(this);
    }
    TRect r = CellRect(fCurrent.X, fCurrent.Y);
    if (r.IsEmpty()) return;
    fEditor->SetBoundsRect(r);
    fEditor->UpdateContents();
    // Loading the text is not a change by the user, so the mark is cleared after UpdateContents.
    fEditor->SetModified(false);
    fEditorMode = true;
    fEditor->Show();
    if (Showing()) fEditor->SetFocus();
    // Repaints the cell without its focus rectangle, which Paint leaves out while fEditorMode is
    // set.
    InvalidateCell(fCurrent.X, fCurrent.Y);
}

void TCustomGrid::HideEditor() {
    if (!fEditor || !fEditorMode) return;
    // Cleared before the text is stored: if a handler of SetEditText moves the current cell,
    // FocusCell calls HideEditor again, and that call returns here instead of storing twice.
    fEditorMode = false;
    SetEditText(fCurrent.X, fCurrent.Y, fEditor->Text());
    // Read before Hide, since a hidden control loses the focus and the grid could no longer tell
    // whether to take it back.
    bool hadFocus = fEditor->Focused();
    fEditor->Hide();
    if (hadFocus && Showing()) SetFocus();
    InvalidateCell(fCurrent.X, fCurrent.Y);
}

// Keeps an open editor on its cell after scrolling or sizing. When the cell goes out of view the
// editor is hidden but fEditorMode stays set, so it returns with its text once the cell is back.
void TCustomGrid::UpdateEdit() {
    if (!fEditor || !fEditorMode) return;
    TRect r = CellRect(fCurrent.X, fCurrent.Y);
    if (r.IsEmpty())
        fEditor->Hide();
    else {
        fEditor->SetBoundsRect(r);
        fEditor->Show();
    }
}

void TCustomGrid::SetEditorMode(bool v) {
    if (v)
        ShowEditor();
    else
        HideEditor();
}

// Tells which keys the grid wants for itself; Tab is among them just with goTabs and otherwise
// moves between controls.
int TCustomGrid::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS | ((fOptions & goTabs) ? DLGC_WANTTAB : 0);
}

// Also called by the in-place editor for the keys that leave a cell. A key acted on is set to 0 at
// the end; the early returns leave it for others to handle.
void TCustomGrid::KeyDown(Word& key, TShiftState s) {
    TCustomControl::KeyDown(key, s);
    if (key == 0) return;
    bool extend = (s & ssShift) && (fOptions & goRangeSelect);
    // At least 1, so that Page Up and Page Down still move when no whole row fits.
    int page = std::max(1, VisibleRowCount());
    switch (key) {
    case VK_UP:
        FocusCell(fCurrent.X, fCurrent.Y - 1, !extend);
        break;
    case VK_DOWN:
        FocusCell(fCurrent.X, fCurrent.Y + 1, !extend);
        break;
    case VK_LEFT:
        // With a whole row selected there is no column to move to, so the arrows scroll the view
        // by one column.
        if (fOptions & goRowSelect)
            SetLeftCol(fTopLeft.X - 1);
        else
            FocusCell(fCurrent.X - 1, fCurrent.Y, !extend);
        break;
    case VK_RIGHT:
        if (fOptions & goRowSelect)
            SetLeftCol(fTopLeft.X + 1);
        else
            FocusCell(fCurrent.X + 1, fCurrent.Y, !extend);
        break;
    case VK_PRIOR:
        FocusCell(fCurrent.X, fCurrent.Y - page, !extend);
        break;
    case VK_NEXT:
        FocusCell(fCurrent.X, fCurrent.Y + page, !extend);
        break;
    case VK_HOME:
        if (s & ssCtrl)
            FocusCell(fCurrent.X, fFixedRows, !extend);
        else
            FocusCell(fFixedCols, fCurrent.Y, !extend);
        break;
    case VK_END:
        if (s & ssCtrl)
            FocusCell(fCurrent.X, fRowCount - 1, !extend);
        else
            FocusCell(fColCount - 1, fCurrent.Y, !extend);
        break;
    case VK_TAB:
        if (!(fOptions & goTabs)) return;
        // Tab runs through the scrolling cells row by row. With 3 columns, 1 of them fixed, it
        // goes from column 2 of row 4 to column 1 of row 5. At the last cell, or with Shift at the
        // first, it stays put but the key is still used up.
        if (s & ssShift) {
            if (fCurrent.X > fFixedCols)
                FocusCell(fCurrent.X - 1, fCurrent.Y, true);
            else if (fCurrent.Y > fFixedRows)
                FocusCell(fColCount - 1, fCurrent.Y - 1, true);
        } else {
            if (fCurrent.X < fColCount - 1)
                FocusCell(fCurrent.X + 1, fCurrent.Y, true);
            else if (fCurrent.Y < fRowCount - 1)
                FocusCell(fFixedCols, fCurrent.Y + 1, true);
        }
        break;
    case VK_F2:
        ShowEditor();
        break;
    case VK_RETURN:
        if (fOptions & goEditing)
            ShowEditor();
        else
            return;
        break;
    default:
        return;
    }
    key = 0;
}

// The first character typed on a cell opens the editor and replaces the cell's text.
void TCustomGrid::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    // Control characters, cells that cannot be edited and an editor already open leave the key
    // untouched. The unsigned cast keeps characters above 127 from looking like control
    // characters.
    if (key == 0 || (unsigned char)key < 0x20 || !CanEditShow() || fEditorMode) return;
    if (!CanEditModify()) {
        key = 0;
        return;
    }
    ShowEditor();
    if (fEditor && fEditorMode) {
        // Overwrites the text ShowEditor has just loaded, and the caret goes behind the character
        // so that typing continues after it.
        fEditor->SetText(AnsiString(1, key));
        fEditor->SetSelStart(1);
    }
    key = 0;
}

// The press is tried in turn as sizing, moving, editing and selecting. Sizing comes first, as its
// narrow zone at the cell ends lies inside the fixed cells that also start a move.
void TCustomGrid::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft) return;
    if (CanFocus() && !Focused()) SetFocus();
    int col, row;
    MouseToCell(x, y, col, row);
    if (col < 0 || row < 0) return;
    // Sizing starts on the line at the right of a column in the fixed rows.
    if ((fOptions & goColSizing) && row < fFixedRows) {
        // The end of a column can be near on either side of the pointer. With an end at 91 and a
        // line of 1, x = 93 already hits the next column, so col - 1 is tried as well; x = 89
        // still hits the column itself.
        for (int k = col - 1; k <= col; ++k) {
            int l, r;
            if (k >= 0 && AxisSpan(*this, true, k, l, r) && std::abs(x - r) <= kSizingMargin) {
                fState = gsColSizing;
                fSizingIndex = k;
                // Keeps how far the press missed the end, so the line starts at the cell's true
                // end instead of jumping to the pointer.
                fSizingOfs = x - r;
                // A position of -1 means that no line is shown yet. State and offset must be set
                // before MoveSizingLine, which works out the line's rectangle from them.
                fSizingPos = -1;
                MoveSizingLine(x);
                return;
            }
        }
    }
    // The same search for rows, over the fixed columns and along y.
    if ((fOptions & goRowSizing) && col < fFixedCols) {
        for (int k = row - 1; k <= row; ++k) {
            int t, bt;
            if (k >= 0 && AxisSpan(*this, false, k, t, bt) && std::abs(y - bt) <= kSizingMargin) {
                fState = gsRowSizing;
                fSizingIndex = k;
                fSizingOfs = y - bt;
                fSizingPos = -1;
                MoveSizingLine(y);
                return;
            }
        }
    }
    // Moving starts on a column's title (goColMoving) or a row's fixed cell (goRowMoving).
    if ((fOptions & goColMoving) && row < fFixedRows && col >= fFixedCols) {
        // Source and target start out equal, so a plain click on a title moves nothing on release.
        fMoveIndex = fMovePos = col;
        fLastMouse = {x, y};
        BeginTimedState(gsColMoving);
        UpdateMoveLine();
        return;
    }
    if ((fOptions & goRowMoving) && col < fFixedCols && row >= fFixedRows) {
        fMoveIndex = fMovePos = row;
        fLastMouse = {x, y};
        BeginTimedState(gsRowMoving);
        UpdateMoveLine();
        return;
    }
    if (row < fFixedRows || col < fFixedCols) return;
    // ShowEditor opens on the current cell, not on the one found here.
    if ((s & ssDouble) && (fOptions & goEditing)) {
        ShowEditor();
        return;
    }
    FocusCell(col, row, !((s & ssShift) && (fOptions & goRangeSelect)));
    fLastMouse = {x, y};
    // Selecting is a timed state too, so that holding the pointer beyond the edge keeps scrolling.
    BeginTimedState(gsSelecting);
}

void TCustomGrid::MouseMove(TShiftState s, int x, int y) {
    TCustomControl::MouseMove(s, x, y);
    // Kept for the scroll timer, whose ticks bring no mouse position of their own.
    if (fState != gsNormal) fLastMouse = {x, y};
    switch (fState) {
    case gsColMoving:
    case gsRowMoving:
        fMovePos = MovePosAt(x, y);
        UpdateMoveLine();
        break;
    case gsColSizing:
        MoveSizingLine(x);
        break;
    case gsRowSizing:
        MoveSizingLine(y);
        break;
    case gsSelecting:
        if ((s & ssLeft) && (fOptions & goRangeSelect)) {
            int col, row;
            MouseToCell(x, y, col, row);
            // Outside the client area the cell is -1 and fails this test; the timer then carries
            // the selection on.
            if (col >= fFixedCols && row >= fFixedRows) FocusCell(col, row, false);
        }
        break;
    default:
        break;
    }
}

void TCustomGrid::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    const TGridState was = fState;
    // Taken now because EndTimedState sets both to -1 before they are used.
    const int from = fMoveIndex, to = fMovePos;
    if (was == gsColSizing || was == gsRowSizing) {
        // The size is set where the line was let go, when more than a pixel is left.
        const bool cols = was == gsColSizing;
        // The offset from the press is taken off again. A column starting at 31 and ending at 91,
        // grabbed at 93 and let go at 123, ends at 121 and becomes 90 wide.
        const int index = fSizingIndex, pos = (cols ? x : y) - fSizingOfs;
        // The line must be wiped while fState still says sizing; in gsNormal its rectangle is
        // empty and the old line would stay on screen.
        MoveSizingLine(-1);
        fState = gsNormal;
        fSizingIndex = -1;
        int a, e;
        if (AxisSpan(*this, cols, index, a, e) && pos - a > 1) {
            if (cols)
                SetColWidths(index, pos - a);
            else
                SetRowHeights(index, pos - a);
        }
    }
    EndTimedState();
    fSizingIndex = -1;
    // The move runs after the state has ended, so its repainting and events find the grid at rest.
    if (was == gsColMoving && from >= 0 && to >= 0 && from != to) MoveColumn(from, to);
    if (was == gsRowMoving && from >= 0 && to >= 0 && from != to) MoveRow(from, to);
    TCustomControl::MouseUp(b, s, x, y);
}

// ------------------------------------------------------------------------------- moving and timed scroll

namespace {
// An index that moved from one place to another, seen from an index that stays: where it is afterwards.
int MovedIndex(int index, int from, int to) {
    // Moving 1 to 3 gives 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 gives 3 to 1, 1 to 2 and 2 to
    // 3. Indexes outside that stretch keep their place.
    if (index == from) return to;
    if (from < to && index > from && index <= to) return index - 1;
    if (from > to && index >= to && index < from) return index + 1;
    return index;
}

void MoveEntry(std::vector<int>& sizes, int from, int to) {
    // An empty list means that all sizes are the default, so there is nothing to move. Negative
    // indexes are not checked here; MoveColumn and MoveRow turn them away first.
    if (sizes.empty() || from >= int(sizes.size()) || to >= int(sizes.size())) return;
    const int moved = sizes[size_t(from)];
    sizes.erase(sizes.begin() + from);
    // After the erase, "to" is the right place in both directions: moving 0 to 2 in 10, 20, 30, 40
    // leaves 20, 30, 40 and then gives 20, 30, 10, 40.
    sizes.insert(sizes.begin() + to, moved);
}
} // namespace

void TCustomGrid::MoveColumn(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= fColCount || to >= fColCount) return;
    // Stores the edited text while the cell still has its old index.
    HideEditor();
    MoveEntry(fColWidths, from, to);
    // The current cell and the anchor go with their contents, so the same data stays selected
    // although its index changes.
    fCurrent.X = MovedIndex(fCurrent.X, from, to);
    fAnchor.X = MovedIndex(fAnchor.X, from, to);
    ColumnMoved(from, to);
    ColWidthsChanged();
    UpdateScrollBars();
    Invalidate();
}

// The row side of MoveColumn, with the same need to close the editor before the rows are
// renumbered.
void TCustomGrid::MoveRow(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= fRowCount || to >= fRowCount) return;
    HideEditor();
    MoveEntry(fRowHeights, from, to);
    fCurrent.Y = MovedIndex(fCurrent.Y, from, to);
    fAnchor.Y = MovedIndex(fAnchor.Y, from, to);
    RowMoved(from, to);
    RowHeightsChanged();
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::ColumnMoved(int from, int to) {
    if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TCustomGrid::RowMoved(int from, int to) {
    if (OnRowMoved) OnRowMoved(this, from, to);
}

// Gives the index a dragged column or row would take, kept among the scrolling ones. Over the
// fixed cells that is the first in view, past the end the last in view.
int TCustomGrid::MovePosAt(int x, int y) const {
    const bool cols = fState == gsColMoving;
    const int fixed = cols ? fFixedCols : fFixedRows, count = cols ? fColCount : fRowCount;
    const int p = cols ? x : y, limit = cols ? ClientWidth() : ClientHeight();
    int fixedEnd = 0;
    for (int i = 0; i < fixed; ++i) fixedEnd += (cols ? ColWidths(i) : RowHeights(i)) + fGridLineWidth;
    const int first = cols ? fTopLeft.X : fTopLeft.Y;
    if (p < fixedEnd) return std::clamp(first, fixed, count - 1);
    // AxisHit does not stop at the window's edge, so a pointer beyond it is treated as past the
    // last cell instead of hitting one out of view.
    const int hit = p < limit ? AxisHit(*this, cols, p) : -1;
    if (hit >= fixed) return hit;
    // Past the last cell shown: the last one in view.
    int last = first;
    for (int i = first; i < count; ++i) {
        int a, b;
        if (!AxisSpan(*this, cols, i, a, b)) break;
        last = i;
    }
    return std::clamp(last, fixed, count - 1);
}

TRect TCustomGrid::MoveLineRect() const {
    const bool moving = fState == gsColMoving || fState == gsRowMoving;
    // fMovePos is -1 when no move is under way.
    if (!moving || fMovePos < 0) return TRect{};
    const bool cols = fState == gsColMoving;
    int a = 0, b = 0;
    if (!AxisSpan(*this, cols, fMovePos, a, b)) return TRect{};
    // The line stands on the side of the target cell the moved one goes to.
    const int at = fMovePos > fMoveIndex ? b : a;
    if (cols) return Rect(at - 2, 0, at + 3, ClientHeight());
    return Rect(0, at - 2, ClientWidth(), at + 3);
}

// Remembers the rectangle on screen, so the old band can be repainted even after the state or the
// target has changed.
void TCustomGrid::UpdateMoveLine() {
    const TRect now = MoveLineRect();
    if (now == fMoveLineShown) return;
    InvalidateRect(fMoveLineShown);
    InvalidateRect(now);
    fMoveLineShown = now;
}

TRect TCustomGrid::SizingLineRect() const {
    if ((fState != gsColSizing && fState != gsRowSizing) || fSizingPos < 0) return TRect{};
    // The line marks where the cell would end, which is off the pointer by the distance kept at
    // the press.
    const int at = fSizingPos - fSizingOfs;
    if (fState == gsColSizing) return Rect(at, 0, at + 1, ClientHeight());
    return Rect(0, at, ClientWidth(), at + 1);
}

// Repaints the line's old place and then its new one; -1 just takes the line away. Call it while
// fState is still a sizing state.
void TCustomGrid::MoveSizingLine(int pos) {
    InvalidateRect(SizingLineRect());
    fSizingPos = pos;
    InvalidateRect(SizingLineRect());
}

void TCustomGrid::PaintControl() {
    Paint();
    // A one-pixel dotted line, every other pixel inverted, where a sized column or row would end; a band
    // of five such lines where a moved one would go.
    const TRect line = SizingLineRect();
    if (!line.IsEmpty()) Canvas()->DrawFocusRect(line);
    // Drawn from the remembered rectangle, the same one UpdateMoveLine repaints when the band
    // moves on.
    const TRect band = fMoveLineShown;
    if (!band.IsEmpty()) {
        const bool cols = fState == gsColMoving;
        for (int i = 0; i < 5; ++i)
            Canvas()->DrawFocusRect(cols ? Rect(band.Left + i, band.Top, band.Left + i + 1, band.Bottom)
                                         : Rect(band.Left, band.Top + i, band.Right, band.Top + i + 1));
    }
}

// Ends a drag without setting a size or moving anything. The sizing line goes first, before
// EndTimedState resets the state it is worked out from.
void TCustomGrid::CancelMode() {
    MoveSizingLine(-1);
    fSizingIndex = -1;
    EndTimedState();
}

bool TCustomGrid::ScrollTimerRunning() const {
    return fScrollTimer && fScrollTimer->isActive();
}

void TCustomGrid::BeginTimedState(TGridState state) {
    fState = state;
    detail::EnsureApp();
    // The timer is made for the first timed state and used again for later ones.
    if (!fScrollTimer) {
        fScrollTimer = new QTimer();
        fScrollTimer->setInterval(ScrollTimerInterval);
        QObject::connect(fScrollTimer, &QTimer::timeout, [this] {
            detail::Guarded(this, [this] {
                // A release missed (the button let go outside every window) ends the state.
                if (!(detail::Bridge::HeldButtons() & Qt::LeftButton)) {
                    // Ends the drag as it stands: a column being moved stays in its old place.
                    EndTimedState();
                    return;
                }
                ScrollTowardPointer();
            });
        });
    }
    fScrollTimer->start();
}

void TCustomGrid::EndTimedState() {
    if (fScrollTimer) fScrollTimer->stop();
    // The state is reset before UpdateMoveLine, which then finds no band to show and repaints
    // where the last one was.
    fState = gsNormal;
    fMoveIndex = fMovePos = -1;
    UpdateMoveLine();
}

// Runs on each timer tick and scrolls one step toward the side where the pointer lies past the
// scrolling cells.
void TCustomGrid::ScrollTowardPointer() {
    if (fState != gsSelecting && fState != gsColMoving && fState != gsRowMoving) return;
    int fixedRight = 0, fixedBottom = 0;
    for (int i = 0; i < fFixedCols; ++i) fixedRight += ColWidths(i) + fGridLineWidth;
    for (int i = 0; i < fFixedRows; ++i) fixedBottom += RowHeights(i) + fGridLineWidth;
    TGridScrollDirection d = 0;
    // A dragged row scrolls just up and down, a dragged column just sideways, and a selection both
    // ways. Being over the fixed cells counts as left or up: with fixed columns ending at 31, x =
    // 20 scrolls left.
    if (fState != gsRowMoving) {
        if (fLastMouse.X < fixedRight) d |= sdLeft;
        if (fLastMouse.X >= ClientWidth()) d |= sdRight;
    }
    if (fState != gsColMoving) {
        if (fLastMouse.Y < fixedBottom) d |= sdUp;
        if (fLastMouse.Y >= ClientHeight()) d |= sdDown;
    }
    if (d == 0) return;
    // The band over the cells scrolls with them: it is drawn anew wherever it is after the scroll.
    if (!fMoveLineShown.IsEmpty()) Invalidate();
    TimedScroll(d);
    if (fState == gsColMoving || fState == gsRowMoving) {
        // The pointer may have stood still, but after the scroll another cell lies under it, so
        // the target is worked out again.
        fMovePos = MovePosAt(fLastMouse.X, fLastMouse.Y);
        UpdateMoveLine();
    }
}

// Moves the view by one column, one row or both, and notes the cell at the edge that comes into
// view for a selection to follow.
void TCustomGrid::TimedScroll(TGridScrollDirection d) {
    TGridCoord topLeft = fTopLeft, current = fCurrent;
    if (d & sdLeft) {
        topLeft.X = std::max(fFixedCols, topLeft.X - 1);
        current.X = topLeft.X;
    }
    if (d & sdRight) {
        topLeft.X = std::min(MaxLeftCol(), topLeft.X + 1);
        // The last column in view after the step: a left column of 6 with 4 showing gives 9. The
        // count is at least 1 so that a column wider than the room still moves the selection.
        current.X = std::min(fColCount - 1, topLeft.X + std::max(1, VisibleColCount()) - 1);
    }
    if (d & sdUp) {
        topLeft.Y = std::max(fFixedRows, topLeft.Y - 1);
        current.Y = topLeft.Y;
    }
    if (d & sdDown) {
        topLeft.Y = std::min(MaxTopRow(), topLeft.Y + 1);
        current.Y = std::min(fRowCount - 1, topLeft.Y + std::max(1, VisibleRowCount()) - 1);
    }
    SetLeftCol(topLeft.X);
    SetTopRow(topLeft.Y);
    // Selecting cells: the current cell follows to the edge that came into view, the anchor stays.
    if (fState == gsSelecting && !(current == fCurrent)) {
        if (fOptions & goRangeSelect)
            FocusCell(current.X, current.Y, false);
        else
            FocusCell(current.X, current.Y, true);
    }
}

// ----------------------------------------------------------------------------------------- TStringGrid

AnsiString TStringGrid::Cells(int col, int row) const {
    // A cell without an entry reads as an empty string, whatever its index.
    auto it = fCells.find({col, row});
    return it == fCells.end() ? AnsiString() : it->second;
}

void TStringGrid::SetCells(int col, int row, const AnsiString& v) {
    // Empty text removes the entry, so the map does not fill up with emptied cells.
    if (v.empty())
        fCells.erase({col, row});
    else
        fCells[{col, row}] = v;
    InvalidateCell(col, row);
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    // The text is drawn by default or when there is no handler; with default drawing off, a
    // handler has the cell to itself.
    if (!OnDrawCell || DefaultDrawing()) {
        TRect r = rect;
        r.Left += 2;
        // A clear brush leaves the fill from Paint, with its highlight or fixed colour, showing
        // behind the text.
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->DrawText(Cells(col, row), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // The base class calls the handler after the text is drawn, so the handler paints on top of
    // it.
    TDrawGrid::DrawCell(col, row, rect, state);
}

// Builds a second map, because changing keys one by one in the first would overwrite neighbours
// not yet moved. The event follows once the texts are in place.
void TStringGrid::ColumnMoved(int from, int to) {
    std::map<std::pair<int, int>, AnsiString> moved;
    for (auto& [cell, text] : fCells) moved[{MovedIndex(cell.first, from, to), cell.second}] = std::move(text);
    fCells = std::move(moved);
    TDrawGrid::ColumnMoved(from, to);
}

// The same for rows: just the second part of each key changes.
void TStringGrid::RowMoved(int from, int to) {
    std::map<std::pair<int, int>, AnsiString> moved;
    for (auto& [cell, text] : fCells) moved[{cell.first, MovedIndex(cell.second, from, to)}] = std::move(text);
    fCells = std::move(moved);
    TDrawGrid::RowMoved(from, to);
}

// Offers the stored text first; a handler may replace it for editing without changing the cell.
AnsiString TStringGrid::GetEditText(int col, int row) {
    AnsiString v = Cells(col, row);
    if (OnGetEditText) OnGetEditText(this, col, row, v);
    return v;
}

// The text is stored before the handler runs, so the handler reads the new value from Cells.
void TStringGrid::SetEditText(int col, int row, const AnsiString& value) {
    SetCells(col, row, value);
    TDrawGrid::SetEditText(col, row, value);
}
