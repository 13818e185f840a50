#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/testing.h"

namespace {

// A grid of 6 columns and 20 rows on a form, of which 4 columns and 5 rows of 50+1 by 20+1 show inside the
// two-pixel sunken frame.
void PutGrid(TForm* form, TCustomGrid* grid) {
    form->SetBounds(0, 0, 400, 300);
    grid->SetParent(form);
    grid->SetScrollBars(ssNone);
    grid->SetColCount(6);
    grid->SetRowCount(20);
    grid->SetDefaultColWidth(50);
    grid->SetDefaultRowHeight(20);
    grid->SetBounds(0, 0, 203 + 4, 105 + 4);
}

class Grids : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        grid = new TDrawGrid(form);
        PutGrid(form, grid);
    }
    void TearDown() override { delete form; }
    TForm* form = nullptr;
    TDrawGrid* grid = nullptr;
};

TEST_F(Grids, CellRectanglesFollowWidthsAndLines) {
    EXPECT_EQ(grid->CellRect(0, 0), Rect(0, 0, 50, 20));
    EXPECT_EQ(grid->CellRect(1, 1), Rect(51, 21, 101, 41));
    grid->SetColWidths(1, 30);
    EXPECT_EQ(grid->CellRect(2, 1), Rect(82, 21, 132, 41));
    EXPECT_EQ(grid->CellRect(5, 1), TRect{}); // out of view
    int c, r;
    grid->MouseToCell(81, 41, c, r); // the line belongs to the cell before it
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 1);
    grid->MouseToCell(300, 10, c, r);
    EXPECT_EQ(c, -1);
}

TEST_F(Grids, ScrollingKeepsFixedCellsAndReportsTopLeft) {
    int changes = 0;
    grid->OnTopLeftChanged = [&](TObject*) { ++changes; };
    EXPECT_EQ(grid->VisibleRowCount(), 4);
    grid->SetTopRow(5);
    EXPECT_EQ(grid->TopRow(), 5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(grid->CellRect(0, 0), Rect(0, 0, 50, 20));    // fixed row stays
    EXPECT_EQ(grid->CellRect(1, 5), Rect(51, 21, 101, 41)); // first scrolled row under it
    EXPECT_EQ(grid->CellRect(1, 4), TRect{});
    grid->SetTopRow(100);
    EXPECT_EQ(grid->TopRow(), 16); // the last four rows fill the view
    grid->SetRow(3);
    EXPECT_EQ(grid->TopRow(), 3); // moving the current cell scrolls it into view
    grid->SetRow(19);
    EXPECT_EQ(grid->TopRow(), 16);
}

TEST_F(Grids, WithoutFixedCellsTheFirstColumnAndRowShow) {
    grid->SetTopRow(5);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    EXPECT_EQ(grid->LeftCol(), 0);
    EXPECT_EQ(grid->TopRow(), 0);
    EXPECT_EQ(grid->CellRect(0, 0), Rect(0, 0, 50, 20));
    grid->SetFixedRows(2);
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(grid->CellRect(1, 2), Rect(51, 42, 101, 62));
}

// The mouse over the grid's sunken frame reaches the frame's widget, which holds the cells' surface: its
// place is given in the surface's own coordinates (left of and above the first cell) instead of
// crashing while mapping from the outer widget into the inner one.
TEST_F(Grids, TheMouseOverTheFrameIsPlacedFromTheCells) {
    form->Show();
    std::vector<TPoint> seen;
    grid->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { seen.push_back({x, y}); };
    SimulateMouseMoveOnFrame(grid, 1, 1);
    ASSERT_EQ(seen.size(), 1u);
    // The frame is two pixels wide: one pixel inside it lies one pixel left of and above the cells.
    EXPECT_EQ(seen[0].X, -1);
    EXPECT_EQ(seen[0].Y, -1);
}

TEST_F(Grids, KeyboardAndMouseMoveTheCurrentCell) {
    std::vector<std::pair<int, int>> refused;
    grid->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
        if (c == 3 && r == 1) {
            can = false;
            refused.push_back({c, r});
        }
    };
    form->Show();
    grid->SetFocus();
    SimulateKey(form, VK_DOWN);
    EXPECT_EQ(grid->Row(), 2);
    SimulateKey(form, VK_RIGHT);
    EXPECT_EQ(grid->Col(), 2);
    TRect r = grid->CellRect(3, 1);
    SimulateClick(grid, r.Left + 5, r.Top + 5);
    EXPECT_EQ(grid->Col(), 2); // refused by OnSelectCell
    EXPECT_EQ(refused.size(), 1u);
    r = grid->CellRect(1, 3);
    SimulateClick(grid, r.Left + 5, r.Top + 5);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 3);
    form->Hide();
}

TEST_F(Grids, OwnerDrawsEveryVisibleCell) {
    int cells = 0;
    grid->OnDrawCell = [&](TObject*, int, int, const TRect& rect, TGridDrawState) {
        ++cells;
        grid->Canvas()->Brush()->SetColor(clYellow);
        grid->Canvas()->FillRect(rect);
    };
    form->Show();
    auto pic = GrabControl(grid);
    EXPECT_EQ(cells, 4 * 5);
    const int frame = 2; // the picture holds the frame; client coordinates start inside it
    EXPECT_EQ(pic->Pixel(frame + 60, frame + 25), clYellow);
    EXPECT_EQ(pic->Pixel(frame + 50, frame + 25), clBlack); // the line right of the fixed column
    // The sunken frame: shadow on the outer top-left, highlight on the outer bottom-right.
    EXPECT_EQ(pic->Pixel(0, 50), ColorToRGB(clBtnShadow));
    EXPECT_EQ(pic->Pixel(grid->Width() - 1, 50), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(grid->ClientRect(), Rect(0, 0, 203, 105));
    // Without a frame the cells start at the control's edge, and the client area grows.
    grid->SetBorderStyle(bsNoneStyle);
    pic = GrabControl(grid);
    EXPECT_EQ(pic->Pixel(60, 25), clYellow);
    EXPECT_EQ(grid->ClientRect(), Rect(0, 0, 207, 109));
    form->Hide();
}

TEST_F(Grids, StringGridEditsInPlace) {
    auto* sg = new TStringGrid(form);
    sg->SetParent(form);
    sg->SetBounds(0, 120, 300, 150);
    sg->SetOptions(sg->Options() | goEditing);
    sg->SetCells(1, 1, "old");
    form->Show();
    sg->SetFocus();
    SimulateKey(form, VK_F2);
    ASSERT_TRUE(sg->EditorMode());
    EXPECT_EQ(sg->InplaceEditor()->Text(), "old");
    sg->InplaceEditor()->SetText("new");
    SimulateKey(form, VK_RETURN);
    EXPECT_FALSE(sg->EditorMode());
    EXPECT_EQ(sg->Cells(1, 1), "new");
    SimulateText(form, "x");
    EXPECT_TRUE(sg->EditorMode());
    SimulateKey(form, VK_ESCAPE);
    EXPECT_FALSE(sg->EditorMode());
    EXPECT_EQ(sg->Cells(1, 1), "new");
    form->Hide();
}

} // namespace

namespace {

// A grid whose timer step can be run by hand, as the 60 ms timer runs it.
class TTimedGrid : public TStringGrid {
public:
    explicit TTimedGrid(TComponent* owner) : TStringGrid(owner) {}
    void Tick() { ScrollTowardPointer(); }
};

class MovingGrids : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        grid = new TTimedGrid(form);
        PutGrid(form, grid);
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 20; ++r) grid->SetCells(c, r, AnsiString(1, char('A' + c)) + std::to_string(r));
        form->Show();
        ProcessPendingEvents();
    }
    void TearDown() override { delete form; }
    std::string Row(int r) const {
        std::string s;
        for (int c = 0; c < 6; ++c) s += std::string(grid->Cells(c, r)) + " ";
        return s;
    }
    TForm* form = nullptr;
    TTimedGrid* grid = nullptr;
};

} // namespace

// A title dragged with goColMoving moves its column (texts and width) and tells OnColumnMoved; the dotted
// line shows the place meanwhile. Without the option a press on a title moves nothing.
TEST_F(MovingGrids, DraggingATitleOrARowHeadMovesIt) {
    std::vector<std::string> told;
    grid->OnColumnMoved = [&](TObject*, int from, int to) { told.push_back("col " + std::to_string(from) + ">" + std::to_string(to)); };
    grid->OnRowMoved = [&](TObject*, int from, int to) { told.push_back("row " + std::to_string(from) + ">" + std::to_string(to)); };
    grid->SetColWidths(1, 40);

    SimulateMouseDown(grid, 60, 10); // the title of column 1, without the option
    SimulateMouseMove(grid, 160, 10, ssLeft);
    SimulateMouseUp(grid, 160, 10);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Row(0), "A0 B0 C0 D0 E0 F0 ");

    grid->SetOptions(grid->Options() | goColMoving | goRowMoving);
    SimulateMouseDown(grid, 60, 10);
    EXPECT_EQ(grid->GridState(), gsColMoving);
    EXPECT_TRUE(grid->ScrollTimerRunning());
    const auto before = GrabControl(grid);
    SimulateMouseMove(grid, 160, 10, ssLeft); // over column 3
    EXPECT_EQ(grid->MoveTarget(), 3);
    {
        // A band of five dotted lines, every other pixel inverted, at the right of column 3.
        const auto moving = GrabControl(grid);
        const TRect target = grid->CellRect(3, 0);
        const int y = target.Bottom + 10, x = target.Right + 2; // in the picture, past the two-pixel frame
        int inverted = 0;
        for (int dx = -2; dx <= 2; ++dx)
            inverted += (moving->Pixel(x + dx, y) & 0xFFFFFF) == ((before->Pixel(x + dx, y) & 0xFFFFFF) ^ 0xFFFFFF);
        EXPECT_GE(inverted, 2);
        EXPECT_LE(inverted, 3);
        EXPECT_EQ(moving->Pixel(x + 4, y), before->Pixel(x + 4, y));
    }
    SimulateMouseUp(grid, 160, 10);
    EXPECT_EQ(grid->GridState(), gsNormal);
    EXPECT_FALSE(grid->ScrollTimerRunning());
    EXPECT_EQ(Row(0), "A0 C0 D0 B0 E0 F0 ");
    EXPECT_EQ(Row(7), "A7 C7 D7 B7 E7 F7 ");
    EXPECT_EQ(grid->ColWidths(3), 40) << "the width goes with its column";
    EXPECT_EQ(grid->ColWidths(1), 50);

    // A row head dragged up.
    SimulateMouseDown(grid, 10, 75); // row 3's fixed cell
    EXPECT_EQ(grid->GridState(), gsRowMoving);
    SimulateMouseMove(grid, 10, 25, ssLeft); // row 1
    SimulateMouseUp(grid, 10, 25);
    EXPECT_EQ(Row(1), "A3 C3 D3 B3 E3 F3 ");
    EXPECT_EQ(Row(2), "A1 C1 D1 B1 E1 F1 ");
    EXPECT_EQ(told, (std::vector<std::string>{"col 1>3", "row 3>1"}));
}

// While cells are selected or a column is dragged, each step of the timer scrolls toward a pointer held
// outside the data cells; inside them it does nothing.
TEST_F(MovingGrids, TheTimerScrollsTowardThePointerWhileSelectingOrMoving) {
    grid->SetOptions(grid->Options() | goRangeSelect | goColMoving);
    SimulateMouseDown(grid, 60, 30); // cell (1, 1)
    EXPECT_EQ(grid->GridState(), gsSelecting);
    EXPECT_TRUE(grid->ScrollTimerRunning());
    SimulateMouseMove(grid, 60, 60, ssLeft);
    grid->Tick();
    EXPECT_EQ(grid->TopRow(), 1) << "inside the cells nothing scrolls";
    SimulateMouseMove(grid, 60, 200, ssLeft); // below the grid
    grid->Tick();
    grid->Tick();
    EXPECT_EQ(grid->TopRow(), 3);
    EXPECT_EQ(grid->Row(), grid->TopRow() + grid->VisibleRowCount() - 1) << "the current cell follows to the edge";
    EXPECT_EQ(grid->Selection().Top, 1) << "the anchor stays";
    SimulateMouseUp(grid, 60, 200);
    EXPECT_FALSE(grid->ScrollTimerRunning());
    grid->Tick();
    EXPECT_EQ(grid->TopRow(), 3) << "no scrolling once released";

    // A title dragged past the right edge: the columns scroll and the target follows.
    SimulateMouseDown(grid, 60, 10);
    SimulateMouseMove(grid, 300, 10, ssLeft);
    grid->Tick();
    EXPECT_EQ(grid->LeftCol(), 2);
    EXPECT_EQ(grid->MoveTarget(), 4) << "the last column in view";
    SimulateMouseUp(grid, 300, 10);
    EXPECT_EQ(Row(0), "A0 C0 D0 E0 B0 F0 ");
}
