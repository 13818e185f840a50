#pragma once
// The drawn grid: cells painted by the owner, fixed rows and columns, scrolling, column widths and row
// heights, a current cell with a selection, sizing with the mouse and a slot for an in-place editor.

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "platform/vcl/stdctrls.h"

class QScrollBar;
class QTimer;

using TGridOptions = unsigned;
enum : TGridOptions {
    goFixedVertLine = 1,
    goFixedHorzLine = 2,
    goVertLine = 4,
    goHorzLine = 8,
    goRangeSelect = 16,
    goDrawFocusSelected = 32,
    goRowSizing = 64,
    goColSizing = 128,
    goRowMoving = 256,
    goColMoving = 512,
    goEditing = 1024,
    goTabs = 2048,
    goRowSelect = 4096,
    goAlwaysShowEditor = 8192,
    goThumbTracking = 16384,
};
// What the in-place editor of a cell offers besides the text: nothing, an ellipsis button, a pick list.
enum TEditStyle { esSimple, esEllipsis, esPickList };
using TGridDrawState = unsigned;
enum : TGridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
// The ways the grid scrolls toward a pointer held outside its data cells (a set of bits).
using TGridScrollDirection = unsigned;
enum : TGridScrollDirection { sdLeft = 1, sdRight = 2, sdUp = 4, sdDown = 8 };

struct TGridCoord {
    int X = 0;
    int Y = 0;
    bool operator==(const TGridCoord&) const = default;
};
// Left/Top/Right/Bottom in cells, inclusive.
using TGridRect = TRect;

class TCustomGrid;
class TInplaceEditList;

// The in-place editor: an edit that hands navigation keys to its grid.
class TInplaceEdit : public TCustomEdit {
public:
    explicit TInplaceEdit(TComponent* AOwner);
    TCustomGrid* Grid() const { return fGrid; }
    // Takes the current cell's text (and whatever else the editor shows of the cell) as it is placed.
    virtual void UpdateContents();

protected:
    friend class TCustomGrid;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    int DialogCode() const override {
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    }
    TCustomGrid* fGrid = nullptr;
};

class TCustomGrid : public TCustomControl {
public:
    explicit TCustomGrid(TComponent* AOwner);
    ~TCustomGrid() override;

    int ColCount() const { return fColCount; }
    void SetColCount(int v);
    int RowCount() const { return fRowCount; }
    void SetRowCount(int v);
    int FixedCols() const { return fFixedCols; }
    void SetFixedCols(int v);
    int FixedRows() const { return fFixedRows; }
    void SetFixedRows(int v);
    int DefaultColWidth() const { return fDefaultColWidth; }
    void SetDefaultColWidth(int v);
    int DefaultRowHeight() const { return fDefaultRowHeight; }
    void SetDefaultRowHeight(int v);
    int ColWidths(int i) const;
    void SetColWidths(int i, int w);
    int RowHeights(int i) const;
    void SetRowHeights(int i, int h);
    int GridLineWidth() const { return fGridLineWidth; }
    void SetGridLineWidth(int v);
    TGridOptions Options() const { return fOptions; }
    virtual void SetOptions(TGridOptions v);
    TColor FixedColor() const { return fFixedColor; }
    void SetFixedColor(TColor c);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle v);
    bool DefaultDrawing() const { return fDefaultDrawing; }
    void SetDefaultDrawing(bool v) { fDefaultDrawing = v; }

    int Col() const { return fCurrent.X; }
    void SetCol(int v);
    int Row() const { return fCurrent.Y; }
    void SetRow(int v);
    int LeftCol() const { return fTopLeft.X; }
    void SetLeftCol(int v);
    int TopRow() const { return fTopLeft.Y; }
    void SetTopRow(int v);
    int VisibleColCount() const;
    int VisibleRowCount() const;
    TGridRect Selection() const;
    void SetSelection(const TGridRect& r);
    TGridState GridState() const { return fState; }

    // The cell's rectangle in client coordinates; empty when the cell is not in view.
    TRect CellRect(int col, int row) const;
    // Where a column (cols) or row lies along its axis: false when it is out of view. A cell's rectangle
    // is its column's span by its row's.
    bool CellSpan(bool cols, int index, int& start, int& end) const;
    void MouseToCell(int x, int y, int& col, int& row) const;
    TGridCoord MouseCoord(int x, int y) const;
    TRect ClientRect() const override;
    // A sunken two-pixel frame around the client area (bsSingleStyle, the default) or none.
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    // Paints the frame around the client area again (the cells stay as they are).
    void InvalidateFrame();
    QWidget* SurfaceWidget() override { return fSurface ? fSurface : fWidget; }
    QWidget* EventWidget() override { return SurfaceWidget(); }
    QWidget* ClientWidget() override { return SurfaceWidget(); }

    bool EditorMode() const { return fEditorMode; }
    void SetEditorMode(bool v);
    TInplaceEdit* InplaceEditor() const { return fEditor; }
    void InvalidateCell(int col, int row);
    void InvalidateGrid() { Invalidate(); }
    // Invalidates the box of the cells (inclusive) that are in view.
    void InvalidateCells(const TGridRect& cells);

    std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>
        OnDrawCell;
    std::function<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)> OnGetEditText;
    std::function<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)> OnSetEditText;
    // Told after a column (row) was moved from one index to another, by MoveColumn or by dragging its
    // fixed cell with goColMoving (goRowMoving).
    std::function<void(TObject* Sender, int FromIndex, int ToIndex)> OnColumnMoved;
    std::function<void(TObject* Sender, int FromIndex, int ToIndex)> OnRowMoved;

    // Moves a column (row) with its width (height) to another index; the current cell and the selection
    // go with it. ColumnMoved (RowMoved) follows.
    virtual void MoveColumn(int from, int to);
    virtual void MoveRow(int from, int to);
    // While a column or row is dragged: the index it would be dropped at (-1 otherwise).
    int MoveTarget() const { return fState == gsColMoving || fState == gsRowMoving ? fMovePos : -1; }
    // Whether the timer that scrolls toward the pointer runs (while cells are selected or a column or row
    // is dragged with the button held).
    bool ScrollTimerRunning() const;
    // The timer's step in milliseconds.
    static constexpr int ScrollTimerInterval = 60;

    // Moves the current cell (and the anchor unless extending the range), scrolling it into view.
    void FocusCell(int col, int row, bool moveAnchor);

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    void Paint() override;
    // The cells, then the sizing line over them while a column or row is sized.
    void PaintControl() override;
    void Resize() override;
    void KeyDown(Word& key, TShiftState s) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    int DialogCode() const override;
    // A composition of the input method starting in the grid opens the editor.
    void Dispatch(TMessage& m) override;
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    virtual bool SelectCell(int col, int row);
    virtual void TopLeftChanged();
    virtual bool CanEditShow() const;
    virtual TInplaceEdit* CreateEditor();
    // Asked before the editor changes the current cell's text (typing, pasting): false refuses the change.
    virtual bool CanEditModify() { return true; }
    virtual TEditStyle GetEditStyle(int col, int row) {
        (void)col, (void)row;
        return esSimple;
    }
    virtual AnsiString GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const AnsiString& value);
    virtual void ColWidthsChanged() {}
    virtual void RowHeightsChanged() {}
    // A column (row) was moved: a grid that keeps cells of its own moves them too; the base tells
    // OnColumnMoved (OnRowMoved).
    virtual void ColumnMoved(int from, int to);
    virtual void RowMoved(int from, int to);
    // One step of the timer toward a pointer outside the data cells: scrolls one column or row that way
    // and, while selecting, takes the current cell along to the edge.
    virtual void TimedScroll(TGridScrollDirection directions);
    // What a tick of the timer does: the directions from the pointer's last place, then TimedScroll; a
    // dragged column or row takes the place under the pointer again.
    void ScrollTowardPointer();
    // Starts (stops) the timer and the state it serves; a grid that selects by its own rules (over a
    // dataset) enters the selecting state through it.
    void BeginTimedState(TGridState state);
    void EndTimedState();
    void ShowEditor();
    void HideEditor();
    void UpdateEdit();
    void UpdateScrollBars();
    // A vertical bar that belongs to the data shown rather than to the rows (a grid over a dataset keeps
    // only the visible records as rows): its values come from SetDataBar and its moves go to
    // DataBarAction (SB_LINEUP .. SB_BOTTOM, with the thumb position).
    void SetDataBar(bool on, int min, int max, int page, int pos);
    virtual void DataBarAction(int action, int position) { (void)action, (void)position; }
    // The largest top row / left column that still fills the client area.
    int MaxTopRow() const;
    int MaxLeftCol() const;
    friend class TInplaceEdit;
    friend class TInplaceEditList;

private:
    int Extent(bool cols, int from, int to) const;
    // The first scrolled column (row) that still shows `last` in full, and how many show in full now.
    int FirstToShow(bool cols, int last) const;
    int VisibleCount(bool cols) const;
    int BorderWidth() const { return fBorderStyle == bsSingleStyle ? 2 : 0; }
    // The size inside the frame, scroll bars included.
    int InnerWidth() const { return std::max(0, Width() - 2 * BorderWidth()); }
    int InnerHeight() const { return std::max(0, Height() - 2 * BorderWidth()); }
    void LayOutSurface();
    // Where a column (row) dragged to the pointer would go.
    int MovePosAt(int x, int y) const;
    // Shows the dotted band at the place a dragged column or row would go (hides it otherwise).
    void UpdateMoveLine();
    TRect MoveLineRect() const;
    // Where the sizing line stands (the whole client height at a column's new right edge, or the whole
    // width at a row's new bottom edge); empty while nothing is sized.
    TRect SizingLineRect() const;
    // Moves the sizing line to a new place along its axis.
    void MoveSizingLine(int pos);
    // Ends sizing, selecting or moving: the timer stops and the lines go.
    void CancelMode();
    QTimer* fScrollTimer = nullptr;
    TRect fMoveLineShown{};
    int fMoveIndex = -1, fMovePos = -1;
    TPoint fLastMouse{0, 0};
    int fColCount = 5, fRowCount = 5, fFixedCols = 1, fFixedRows = 1;
    int fDefaultColWidth = 64, fDefaultRowHeight = 24, fGridLineWidth = 1;
    std::vector<int> fColWidths, fRowHeights;
    TGridOptions fOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TColor fFixedColor = clBtnFace;
    TScrollStyle fScrollBars = ssBoth;
    bool fDefaultDrawing = true;
    TGridCoord fCurrent{1, 1}, fAnchor{1, 1}, fTopLeft{1, 1};
    TGridState fState = gsNormal;
    int fSizingIndex = -1, fSizingPos = 0, fSizingOfs = 0;
    bool fEditorMode = false;
    TInplaceEdit* fEditor = nullptr;
    QScrollBar* fHorz = nullptr;
    QScrollBar* fVert = nullptr;
    QWidget* fSurface = nullptr;
    TBorderStyle fBorderStyle = bsSingleStyle;
    bool fUpdatingBars = false;
    bool fDataBar = false;
    int fDataMin = 0, fDataMax = 0, fDataPage = 0, fDataPos = 0;
};

class TDrawGrid : public TCustomGrid {
public:
    explicit TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}
};

// A grid holding a text per cell.
class TStringGrid : public TDrawGrid {
public:
    explicit TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}
    AnsiString Cells(int col, int row) const;
    void SetCells(int col, int row, const AnsiString& v);

protected:
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    // The texts go with a moved column or row.
    void ColumnMoved(int from, int to) override;
    void RowMoved(int from, int to) override;
    AnsiString GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const AnsiString& value) override;

private:
    std::map<std::pair<int, int>, AnsiString> fCells;
};
