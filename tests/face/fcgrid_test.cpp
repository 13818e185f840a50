// The themed data grid over a client dataset: layout, keys, title popups, the locator, the in-place
// editor's key routing, the coded errors, and the pixels of stripes, group bands, the no-records cover
// and the totals bar.

#include "face_fixture.h"
#include "grid_records.h"
#include "picture.h"
#include "stage.h"

#include "face/data_grid_seam.h"
#include "face/fcedit_value.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/vcl/testing_unicode.h"

namespace {

class GridTest : public FaceTest {
protected:
    void SetUp() override {
        FaceTest::SetUp();
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(0, 0, 640, 400);
    }
    void TearDown() override {
        stage.reset();
        FaceTest::TearDown();
    }
    // A grid over the lessons, shown and focused.
    template <class G = TfcDbGrid> G* Grid(TLessons& data, int w = 420, int h = 200) {
        auto* g = stage->Put<G>(8, 8, w, h);
        g->SetDataSource(data.src);
        stage->Show();
        g->SetFocus();
        return g;
    }
    // Columns on the given fields, added in one layout.
    static void SetColumns(TCustomDBGridCo* g, std::initializer_list<const char*> fields) {
        g->BeginLayout();
        g->Columns()->Clear();
        for (const char* f : fields)
            g->Columns()->Add()->SetFieldName(f);
        g->EndLayout();
    }
    static int ID(TLessons& d) { return d.ds->FieldByName("ID")->AsInteger(); }
    // Client rectangles in a picture of the grid, which holds the two-pixel frame.
    static TRect Pic(const TRect& r) { return TRect{r.Left + 2, r.Top + 2, r.Right + 2, r.Bottom + 2}; }
    std::unique_ptr<TStage> stage;
};

// A popup menu that remembers where and how it was asked to pop up.
class TRecordingMenu : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    void Popup(int x, int y) override {
        At = {x, y};
        Aligned = TPopupMenu::Alignment();
        ++Count;
    }
    TPoint At{};
    TPopupAlignment Aligned = paLeft;
    int Count = 0;
};

} // namespace

TEST_F(GridTest, LayoutTakesRowHeightsFromTheFontKeepsTheTitleHeightAndStretchesTheLastColumn) {
    TLessons data(12);
    auto* g = Grid(data, 500, 220);
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(*THEME->GridColumn->Font());
    const int wg = scratch.Canvas()->TextHeight("Wg");
    // Editing grids are at least as high as the spin knob's picture.
    EXPECT_EQ(g->DefaultRowHeight(), std::max(wg + 3 + 1, THEME->bkeScroll->RImageHeight() + 4));
    g->SetOptions(g->Options() & ~TfcGridOptions(goEditing));
    EXPECT_EQ(g->DefaultRowHeight(), wg + 3 + 1);
    EXPECT_EQ(g->ColWidths(0), 11);
    EXPECT_EQ(g->ColCount(), 1 + 7);

    g->WTitleHeight(40);
    EXPECT_EQ(g->RowHeights(0), 40);
    g->SetSmallFont(true); // a re-layout measures the rows again
    g->LayoutChanged();
    EXPECT_EQ(g->RowHeights(0), 40);
    EXPECT_EQ(g->GetTitleHeight(), 40);

    // The last column fills the client width; widening the grid widens only it.
    auto total = [&] {
        int sum = 11;
        for (int i = 1; i < g->ColCount(); ++i)
            sum += g->ColWidths(i);
        return sum + g->ColCount();
    };
    SetColumns(g, {"ID", "Name1", "Notes"});
    EXPECT_EQ(total() + 1, g->ClientWidth());
    const int first = g->ColWidths(1), last = g->ColWidths(3);
    g->SetWidth(g->Width() + 60);
    EXPECT_EQ(g->ColWidths(1), first);
    EXPECT_EQ(g->ColWidths(3), last + 60);
    // Narrower than the other columns: the last column stays as it was.
    const int now = g->ColWidths(3);
    g->SetWidth(100);
    EXPECT_EQ(g->ColWidths(3), now);
}

TEST_F(GridTest, TabWrapsToTheNextRecordAndAppendsAfterTheLast) {
    TLessons data(3);
    auto* g = Grid(data);
    SetColumns(g, {"ID", "Name1", "Name2"});
    g->SetSelectedIndex(0);
    SimulateKey(g, VK_TAB);
    EXPECT_EQ(g->GetSelectedIndex(), 1);
    SimulateKey(g, VK_TAB);
    SimulateKey(g, VK_TAB); // wraps to the next record's first column
    EXPECT_EQ(g->GetSelectedIndex(), 0);
    EXPECT_EQ(ID(data), 2);
    SimulateKey(g, VK_TAB, ssShift); // and back to the previous record's last column
    EXPECT_EQ(g->GetSelectedIndex(), 2);
    EXPECT_EQ(ID(data), 1);

    data.ds->Last();
    g->SetSelectedIndex(2);
    SimulateKey(g, VK_TAB);
    EXPECT_EQ(data.ds->State(), dsInsert);
    EXPECT_EQ(g->GetSelectedIndex(), 0);
}

TEST_F(GridTest, DownOnTheLastRecordAppendsThroughOnAppendAndIsRefusedWithoutNewRecords) {
    TLessons data(3);
    auto* g = Grid(data);
    int asked = 0;
    g->OnAppend = [&](TCustomDBGridCo*, bool&) { ++asked; };
    data.ds->Last();
    SimulateKey(g, VK_DOWN);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(data.ds->State(), dsBrowse);

    g->OnAppend = nullptr;
    SimulateKey(g, VK_DOWN);
    EXPECT_EQ(data.ds->State(), dsInsert);
    SimulateKey(g, VK_ESCAPE);
    EXPECT_EQ(data.ds->State(), dsBrowse);
    EXPECT_EQ(data.ds->RecordCount(), 3);

    g->SetOptions(g->Options() & ~TfcGridOptions(goAllowNewRecords));
    data.ds->Last();
    for (Word key : {Word(VK_DOWN), Word(VK_INSERT)}) {
        SimulateKey(g, key);
        EXPECT_EQ(data.ds->State(), dsBrowse);
        EXPECT_EQ(ID(data), 3);
    }
    data.ds->First();
    SimulateKey(g, VK_DOWN, ssShift); // moves, and never extends a selection
    EXPECT_EQ(ID(data), 2);
    EXPECT_EQ(g->SelectedRows()->Count(), 0);
}

TEST_F(GridTest, ShiftArrowsSelectRowsAndCtrlDeleteAsksOnceForThemAll) {
    TLessons data(6);
    auto* g = Grid(data);
    g->SetOptions(g->Options() | dgMultiSelect);
    data.ds->First();
    SimulateKey(g, VK_DOWN, ssShift);
    SimulateKey(g, VK_DOWN, ssShift);
    EXPECT_EQ(g->SelectedRows()->Count(), 3);
    SimulateKey(g, VK_UP, ssShift); // back toward the anchor: the row left is deselected
    EXPECT_EQ(g->SelectedRows()->Count(), 2);
    SimulateKey(g, VK_DOWN, ssShift);
    EXPECT_EQ(g->SelectedRows()->Count(), 3);

    ClearTestAnswers();
    AnswerNextMessageBox(IDOK);
    SimulateKey(g, VK_DELETE, ssCtrl);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Delete all selected records?"), AnsiString::npos);
    EXPECT_EQ(data.ds->RecordCount(), 3);
    std::vector<int> ids;
    for (data.ds->First(); !data.ds->Eof(); data.ds->Next())
        ids.push_back(ID(data));
    EXPECT_EQ(ids, (std::vector<int>{4, 5, 6}));

    // BeforeDelete replaces the question; a plain arrow clears the selection.
    data.ds->First();
    int asked = 0;
    g->BeforeDelete = [&](TObject*, bool& ok) {
        ++asked;
        ok = false;
    };
    SimulateKey(g, VK_DELETE, ssCtrl);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(data.ds->RecordCount(), 3);
}

TEST_F(GridTest, TitlePopupsOpenLeftAlignedOnTheFirstThreeColumnsAndRightAlignedAfter) {
    TLessons data(3);
    auto* g = Grid(data, 600);
    TRecordingMenu menu(stage.get());
    menu.SetAlignment(paCenter);
    for (int i = 0; i < g->Columns()->Count(); ++i)
        (*g->Columns())[i]->SetPopupMenu(&menu);
    for (int index : {0, 2, 3}) {
        const TRect cell = g->GetScreenCellRect(g->DataToRawColumn(index), 0);
        g->TitleClick((*g->Columns())[index]);
        EXPECT_EQ(menu.Aligned, index <= 2 ? paLeft : paRight) << index;
        EXPECT_EQ(menu.At.X, index <= 2 ? cell.Left : cell.Right) << index;
        EXPECT_EQ(menu.At.Y, cell.Top + g->GetTitleHeight()) << index;
        EXPECT_EQ(menu.Alignment(), paCenter);
    }

    // A list filled by OnTitlePopup becomes a temporary menu that reports the chosen line.
    AnsiString chosen;
    g->OnTitlePopup = [](TGdbColumn*, TStrings* items, TPopupAlignment& a) {
        items->Add("Sort by date");
        items->Add("Hide column");
        a = paLeft;
    };
    g->OnTitleMenuClick = [&](TGdbColumn* c, TMenuItem* item) { chosen = c->FieldName() + ":" + item->Caption(); };
    AnswerNextPopup("Hide column");
    g->TitleClick((*g->Columns())[4]);
    EXPECT_EQ(chosen, "Hours:Hide column");
}

TEST_F(GridTest, TheLocatorFindsByTwoNamePartsAndShowsWhatItCannotFind) {
    TLessons data(16);
    auto* g = Grid(data);
    g->SetOptions((g->Options() & ~TfcGridOptions(goEditing)) | dgAlwaysShowSelection);
    auto* locator = stage->Put<TEdit>(8, 220, 120, 22);
    g->WLocator(locator);
    g->SetSelectedIndex(1); // Name1
    int scrolled = 0;
    g->OnDataSetScrolled = [&](TObject*) { ++scrolled; };
    // No Name1 starts with the whole text: first name and surname are searched apart.
    locator->SetText("eve fox");
    EXPECT_EQ(data.ds->FieldByName("Name1")->AsString(), "Eve");
    EXPECT_EQ(data.ds->FieldByName("Name2")->AsString(), "Fox");
    EXPECT_EQ(scrolled, 1);
    locator->SetText("gu");
    EXPECT_EQ(data.ds->FieldByName("Name1")->AsString(), "Gus");

    // Up and Down in the locator move the dataset.
    Word key = VK_DOWN;
    locator->OnKeyDown(locator, key, 0);
    EXPECT_EQ(key, 0);

    // A letter typed into the grid goes to the locator; on a numeric column it is not found and the
    // current cell shows the not-found colours until it is painted again.
    g->SetSelectedIndex(0);
    const int before = ID(data);
    g->SetFocus();
    SimulateText(g, "x");
    EXPECT_EQ(locator->Text(), "x");
    EXPECT_EQ(ID(data), before);
    Application->ProcessMessages();
    locator->SetText("xy"); // once the focus has settled in the locator
    auto pic = GrabControl(g);
    const TRect cell = Pic(g->CellRect(g->Col(), g->Row()));
    EXPECT_LE(picture::Distance(pic->Pixel(cell.Left + 1, cell.Top + 2), THEME->GridColumn->HiliteNotFoundBk), 8);
    EXPECT_EQ(g->HiliteBk(), THEME->GridColumn->HiliteBk);

    // A click copies the selected field into the locator.
    const TRect row2 = g->CellRect(g->DataToRawColumn(1), 2);
    SimulateClick(g, row2.Left + 5, row2.Top + 5);
    EXPECT_EQ(locator->Text(), data.ds->FieldByName("Name1")->AsString());
    // A freed locator is forgotten.
    delete locator;
    EXPECT_EQ(g->Locator(), nullptr);
}

TEST_F(GridTest, EditorKeysGoToTheGridOrStayByKnobKind) {
    TLessons data(4);
    auto* g = Grid(data);
    SetColumns(g, {"Name1", "Charge", "Notes"});
    struct Case {
        int column;
        TKnopkaKind kind;
        Word key;
        TShiftState shift;
        bool movesRow;
    };
    const Case cases[] = {
        {0, knopNone, VK_DOWN, 0, true},           {0, knopEllipsis, VK_DOWN, 0, true},
        {2, knopPickString, VK_DOWN, 0, true},     {2, knopPickString, VK_DOWN, ssAlt, false},
        {1, knopRolMoney, VK_DOWN, 0, false},      {1, knopRolMoney, VK_UP, 0, false},
        {0, knopNone, VK_NEXT, 0, true},
    };
    for (const Case& c : cases) {
        data.ds->First();
        data.ds->Next();
        (*g->Columns())[c.column]->KnopkaKind = c.kind;
        g->SetSelectedIndex(c.column);
        g->SetFocus();
        g->ShowEditor();
        ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible()) << c.kind;
        const int before = ID(data);
        SimulateKey(g->InplaceEditor(), c.key, c.shift);
        EXPECT_EQ(ID(data) != before, c.movesRow) << c.kind << " key " << c.key;
        EXPECT_EQ(g->InplaceEditor()->Visible(), !c.movesRow) << c.kind;
        g->HideEditor();
        data.ds->Cancel();
    }
    // Ctrl+Enter neither opens nor closes the editor; Enter toggles it.
    g->SetSelectedIndex(0);
    g->SetFocus();
    SimulateKey(g, VK_RETURN, ssCtrl);
    EXPECT_FALSE(g->EditorMode());
    SimulateKey(g, VK_RETURN);
    EXPECT_TRUE(g->EditorMode());
}

// A key typed on a closed cell opens the editor and is its first character, for a text, a money and a
// date column alike: the record's change of state must not reload the editor over it.
TEST_F(GridTest, TheKeyThatOpensTheEditorIsItsFirstCharacter) {
    TLessons data(2);
    auto* g = Grid(data);
    SetColumns(g, {"Name1", "Charge", "Date"});
    struct Case {
        int column;
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{1, "23", "23"}, {0, "Jo", "Jo"}, {2, "05/04/2026", "05/04/2026"}};
    for (const Case& c : cases) {
        data.ds->First();
        g->SetSelectedIndex(c.column);
        g->SetFocus();
        ASSERT_FALSE(g->EditorMode());
        SimulateText(g, AnsiString(1, c.typed[0]));
        ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible()) << c.typed;
        SimulateText(g->InplaceEditor(), c.typed + 1);
        SimulateKey(g->InplaceEditor(), VK_RETURN);
        if (data.ds->State() == dsEdit) data.ds->Post();
        data.ds->First();
        TField* f = data.ds->FieldByName(c.column == 1 ? "Charge" : c.column == 2 ? "Date" : "Name1");
        EXPECT_EQ(c.column == 1 ? AnsiString(FloatToStr(f->AsFloat())) : f->AsString(), AnsiString(c.stored)) << c.typed;
    }
}

TEST_F(GridTest, TheWheelMovesTheRecordsByTheUsersLinesPerNotchAlsoOverTheEditor) {
    TLessons data(20);
    auto* g = Grid(data);
    SetColumns(g, {"Name1", "Notes"});
    const Word saved = GridWheel;
    GridWheel = 3;
    data.ds->First();
    const TPoint over{g->ClientWidth() / 2, g->ClientHeight() / 2};
    SimulateWheel(g, over.X, over.Y, -120); // one notch toward the user: down the records
    EXPECT_EQ(ID(data), 4);
    SimulateWheel(g, over.X, over.Y, -60); // half notches add up
    EXPECT_EQ(ID(data), 4);
    SimulateWheel(g, over.X, over.Y, -60);
    EXPECT_EQ(ID(data), 7);
    SimulateWheel(g, over.X, over.Y, 240);
    EXPECT_EQ(ID(data), 1);
    // A handler that takes the wheel leaves the records alone.
    g->OnMouseWheel = [](TObject*, TShiftState, int, TPoint, bool& handled) { handled = true; };
    SimulateWheel(g, over.X, over.Y, -120);
    EXPECT_EQ(ID(data), 1);
    g->OnMouseWheel = nullptr;
    // Over the in-place editor the wheel scrolls the grid.
    g->SetSelectedIndex(0);
    g->ShowEditor();
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
    SimulateWheel(g->InplaceEditor(), 3, 3, -120);
    EXPECT_EQ(ID(data), 4);
    GridWheel = saved;
}

TEST_F(GridTest, StructureErrorsCarryTheirCodesAndKeepTheOldCounts) {
    TLessons data(2);
    auto* g = Grid(data);
    const int cols = g->ColCount(), rows = g->RowCount();
    struct Case {
        std::function<void()> act;
        const char* text;
    };
    const Case cases[] = {
        {[&] { g->SetColWidths(cols, 10); }, "Error No. G003\r\nGrid index out of range"},
        {[&] { g->SetFixedCols(-1); }, "Error No. G004\r\nGrid index out of range"},
        {[&] { g->SetFixedRows(-1); }, "Error No. G005\r\nGrid index out of range"},
        {[&] { g->SetRowHeights(rows, 10); }, "Error No. G006\r\nGrid index out of range"},
        {[&] { g->SetTabStops(cols + 2, false); }, "Error No. G007\r\nGrid index out of range"},
        {[&] { g->SetFixedCols(cols); }, "Fixed column count must be less than column count"},
        {[&] { g->SetFixedRows(rows); }, "Fixed row count must be less than row count"},
        {[&] { g->SetColCount(100000); g->SetRowCount(100000); }, "Grid too large for operation"},
        {[&] { g->SetRowCount(-5); }, "Too many rows or columns deleted"},
    };
    for (const Case& c : cases) {
        AnsiString text = "(no error)";
        try {
            c.act();
        } catch (const Exception& e) {
            text = e.Message();
        }
        EXPECT_EQ(text, c.text);
        g->SetColCount(cols);
        EXPECT_EQ(g->RowCount(), rows) << c.text;
    }
}

TEST_F(GridTest, ZebraStripesOddRowsOnlyInColumnsWithoutTheirOwnTextColour) {
    TLessons data(6);
    auto* g = Grid(data, 420, 200);
    SetColumns(g, {"Name1", "Name2", "Notes"});
    (*g->Columns())[1]->ColorTx = clMaroon;
    THEME->GridColumn->ZebraBk = 0x40E0FF;
    g->WZebra(true);
    g->SetOptions(g->Options() & ~TfcGridOptions(goEditing));
    auto pic = GrabControl(g);
    for (int row = 1; row <= 4; ++row) {
        const TRect name1 = Pic(g->CellRect(1, row)), name2 = Pic(g->CellRect(2, row));
        const bool odd = (row - 1) % 2 == 1;
        if (row == g->Row()) continue;
        EXPECT_EQ(picture::Distance(pic->Pixel(name1.Right - 3, name1.Top + 2), 0x40E0FF) < 10, odd) << row;
        EXPECT_GT(picture::Distance(pic->Pixel(name2.Right - 3, name2.Top + 2), 0x40E0FF), 10) << row;
    }
    // Without zebra a column without a text colour draws in the face font's colour, not "none".
    g->WZebra(false);
    THEME->GridColumn->Font()->SetColor(0x0000C0);
    data.ds->First();
    data.ds->Next();
    pic = GrabControl(g);
    const TRect cell = Pic(g->CellRect(1, 1));
    EXPECT_FALSE(picture::InkBox(*pic, cell, 0x0000C0, 30).IsEmpty());
}

TEST_F(GridTest, AGroupBandCoversTheUpperHalfOfItsTitlesAndRepaintsWholeAfterASidewaysScroll) {
    TLessons data(4);
    auto* g = Grid(data, 240, 160);
    g->WLastColMin(0);
    SetColumns(g, {"Date", "Hours", "Charge", "Notes", "Name1"});
    THEME->GridGroup->Brush()->SetColor(0x2080F0);
    THEME->GridGroup->Brush()->SetGradDirection(gdNone);
    (*g->Columns())[2]->Title()->SetGroupTitle("Booked Lessons", 0);
    g->WTitleHeight(40);
    auto pic = GrabControl(g);
    const TRect left = Pic(g->CellRect(1, 0)), right = Pic(g->CellRect(3, 0));
    const TRect band = picture::InkBox(*pic, Pic(TRect{0, 0, g->ClientWidth(), 40}), 0x2080F0, 12);
    EXPECT_EQ(band.Left, left.Left);
    EXPECT_EQ(band.Right, right.Right);
    EXPECT_EQ(band.Top, 2);
    EXPECT_NEAR(band.Bottom, 2 + 20, 1);
    EXPECT_TRUE(picture::InkBox(*pic, TRect{left.Left, 2 + 21, right.Right, 2 + 40}, 0x2080F0, 12).IsEmpty());

    g->SetLeftCol(2); // the band's start column is now out of view
    pic = GrabControl(g);
    const TRect now = Pic(g->CellRect(3, 0));
    const TRect band2 = picture::InkBox(*pic, Pic(TRect{0, 0, g->ClientWidth(), 40}), 0x2080F0, 12);
    EXPECT_EQ(band2.Left, Pic(g->CellRect(2, 0)).Left);
    EXPECT_EQ(band2.Right, now.Right);
}

TEST_F(GridTest, NoRecordsCoversTheCellsInTheDisabledColourAndTakesNoInput) {
    TLessons data(0);
    auto* g = Grid(data);
    g->SetNoRecordsStr("No lessons|in this period");
    g->WNoRecords(true);
    EXPECT_FALSE(g->Enabled());
    auto pic = GrabControl(g);
    const TRect body = Pic(TRect{0, g->GetTitleHeight() + 2, g->ClientWidth(), g->ClientHeight()});
    EXPECT_EQ(picture::At(*pic, 40, body.Top + 4), ColorToRGB(THEME->cDisabledBk) & 0xFFFFFF);
    // Two centred lines of text.
    const TRect ink = picture::InkBox(*pic, body, THEME->GridColumn->Font()->Color(), 60);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_NEAR((ink.Left + ink.Right) / 2, (body.Left + body.Right) / 2, 6);
    EXPECT_GT(ink.Height(), 2 * 8);
}

TEST_F(GridTest, TheTotalsBarDrawsItsLinesAndAMoneyTotalUnderItsColumnAfterASidewaysScroll) {
    TLessons data(5);
    auto* g = Grid<TfcSumDbGrid>(data, 300, 200);
    g->WLastColMin(0);
    SetColumns(g, {"Name1", "Name2", "Notes", "Charge", "Hours"});
    THEME->GridSummary->Pen()->SetColor(0x0000FF);
    THEME->GridSummary->Font()->SetColor(0xA00000);
    data.charge->Total = "888.00";
    g->WSumBarStatus("Totals:");
    g->WSumBarHeight(39);
    EXPECT_EQ(g->GetSumBarRect().Height(), 39);
    EXPECT_LE(g->CellRect(1, g->RowCount() - 1).Bottom, g->GetSumBarRect().Top);
    g->SetLeftCol(3);
    auto pic = GrabControl(g);
    const TRect bar = Pic(g->GetSumBarRect());
    // The two lines along the top.
    EXPECT_LE(picture::Distance(pic->Pixel(30, bar.Top), 0x0000FF), 8);
    EXPECT_LE(picture::Distance(pic->Pixel(30, bar.Top + 2), 0x0000FF), 8);
    // The total sits under the Charge column where it is now.
    const TRect charge = Pic(g->CellRect(g->DataToRawColumn(3), 0));
    ASSERT_FALSE(charge.IsEmpty());
    const TRect ink = picture::InkBox(*pic, TRect{charge.Left, bar.Top + 3, charge.Right, bar.Bottom}, 0xA00000, 60);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.Left, charge.Left);
    EXPECT_LE(ink.Right, charge.Right);

    // An OnBalance that answers false leaves its column empty.
    g->OnBalance = [](TGdbColumn*, AnsiString& s) {
        s = "1.00";
        return false;
    };
    g->SetLeftCol(1);
    pic = GrabControl(g);
    const TRect name2 = Pic(g->CellRect(2, 0));
    EXPECT_TRUE(picture::InkBox(*pic, TRect{name2.Left, bar.Top + 3, name2.Right, bar.Bottom}, 0xA00000, 60).IsEmpty());

    // With no records the bar keeps its lines and its status text but shows no total.
    g->SetLeftCol(3);
    g->WNoRecords(true);
    pic = GrabControl(g);
    const TRect barNow = Pic(g->GetSumBarRect());
    const TRect chargeNow = Pic(g->CellRect(g->DataToRawColumn(3), 0));
    ASSERT_FALSE(chargeNow.IsEmpty());
    EXPECT_TRUE(picture::InkBox(*pic,
                                TRect{chargeNow.Left + 1, barNow.Top + 3, chargeNow.Right - 1, barNow.Bottom},
                                0xA00000, 60)
                    .IsEmpty());
    EXPECT_LE(picture::Distance(pic->Pixel(chargeNow.Left - 1, barNow.Bottom - 4), 0x0000FF), 8)
        << "its left line";
    EXPECT_LE(picture::Distance(pic->Pixel(30, barNow.Top + 2), 0x0000FF), 8);
    EXPECT_FALSE(picture::InkBox(*pic, TRect{barNow.Left, barNow.Top + 3, barNow.Left + 60, barNow.Bottom},
                                 0xA00000, 60)
                     .IsEmpty())
        << "the status text stays";
}

TEST_F(GridTest, AOneRowScrollWithoutZebraDrawsOnlyTheUncoveredRowAndTheIndicatorCells) {
    TLessons data(30);
    auto* g = Grid(data, 420, 200);
    g->SetOptions(g->Options() & ~TfcGridOptions(goEditing));
    const int visible = g->RowCount() - 1;
    data.ds->MoveBy(visible - 1); // the last visible row
    GrabControl(g);
    g->CellsDrawn = 0;
    SimulateKey(g, VK_DOWN);
    auto scrolled = GrabControl(g);
    const int perRow = g->ColCount();
    EXPECT_GT(g->CellsDrawn, 0);
    // The uncovered row, the old current cell and the indicator cells.
    EXPECT_LE(g->CellsDrawn, perRow + 3);
    // What was painted in part shows what a whole paint shows: the highlight and the indicator left
    // the row that moved up.
    g->Invalidate();
    EXPECT_TRUE(scrolled->SameAs(*GrabControl(g)));

    // A move inside the rows shown paints the current cell and the indicator of the two rows only.
    g->CellsDrawn = 0;
    SimulateKey(g, VK_UP);
    auto moved = GrabControl(g);
    EXPECT_EQ(g->CellsDrawn, 4);
    g->Invalidate();
    EXPECT_TRUE(moved->SameAs(*GrabControl(g)));
    SimulateKey(g, VK_DOWN); // back on the last row shown

    g->WZebra(true);
    GrabControl(g);
    g->CellsDrawn = 0;
    SimulateKey(g, VK_DOWN);
    GrabControl(g);
    // Every row shown is painted again.
    int shownPerRow = 0;
    for (int k = 0; k < g->ColCount(); ++k)
        if (!g->CellRect(k, 1).IsEmpty()) ++shownPerRow;
    EXPECT_GE(g->CellsDrawn, visible * shownPerRow);
}

TEST_F(GridTest, ColumnsJoinFieldsPrintTheirTextsAndTotalByFieldKind) {
    TLessons data(3);
    auto* g = Grid(data);
    SetColumns(g, {"Name1;Name2", "Charge", "Hours", "Notes", "Date"});
    TGdbColumn* names = (*g->Columns())[0];
    EXPECT_EQ(names->GetFieldText(), "Ann Baker");
    names->FieldsSeparator = ", ";
    EXPECT_EQ(names->GetFieldText(), "Ann, Baker");

    TGdbColumn* notes = (*g->Columns())[3];
    notes->Title()->SetCaption("Booked|Hours");
    EXPECT_EQ(notes->Title()->PrintCaption1(8, ' '), "Booked  ");
    EXPECT_EQ(notes->Title()->PrintCaption2(8, ' '), "Hours   ");
    // Width 0 is the column's print width, as for its cells.
    EXPECT_EQ(notes->Title()->PrintCaption1(0, ' '), "Booked              ");
    EXPECT_EQ(notes->PrintText(6, '.'), "Town..");
    EXPECT_EQ(notes->RPrintSize(), 20);
    notes->HideColumn(true);
    EXPECT_EQ(notes->RPrintSize(), -1);
    EXPECT_EQ(notes->PrintText(0, ' '), "");
    EXPECT_EQ(notes->Title()->PrintCaption1(0, ' '), "");

    data.charge->Total = "75.00";
    data.hours->Total = "3:30";
    EXPECT_EQ((*g->Columns())[1]->GetTotal(), "75.00");
    EXPECT_EQ((*g->Columns())[2]->GetTotal(), "3:30");
    EXPECT_EQ((*g->Columns())[4]->GetTotal(), "");
    EXPECT_EQ((*g->Columns())[1]->PrintTotal(8, ' '), "   75.00");
}

TEST_F(GridTest, ColumnLayoutsOfTwelveColumnsComeBackInTheirOrder) {
    InitUtilities(false);
    ASSERT_TRUE(Lif);
    TLessons data(2);
    auto* g = Grid(data, 600);
    g->WLastColMin(0);
    const char* fields[] = {"ID", "Name1", "Name2", "Date", "Hours", "Charge", "Notes"};
    g->BeginLayout();
    g->Columns()->Clear();
    for (int i = 0; i < 12; ++i)
        g->Columns()->Add()->SetFieldName(i < 7 ? fields[i] : (AnsiString("Name1;Name2;") + fields[i - 7]).c_str());
    g->EndLayout();
    std::vector<AnsiString> order;
    for (int i = 0; i < 12; ++i)
        (*g->Columns())[i]->SetWidth(30 + i);
    // Reverse the order, then save it.
    for (int i = 0; i < 12; ++i)
        (*g->Columns())[11]->SetIndex(i);
    for (int i = 0; i < 12; ++i)
        order.push_back((*g->Columns())[i]->FieldName());
    g->Columns()->WriteWidth("TestGrid");
    EXPECT_EQ(Lif->ReadString("TestGrid", "0", ""), order[0] + "," + IntToStr((*g->Columns())[0]->GetWidth()));

    // Back to the first order; reading the layout puts every column back.
    for (int i = 0; i < 12; ++i)
        (*g->Columns())[11]->SetIndex(i);
    g->Columns()->ReadWidth("TestGrid", 500);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ((*g->Columns())[i]->FieldName(), order[size_t(i)]) << i;
    EXPECT_EQ((*g->Columns())[0]->GetWidth(), 41);
    DoneUtilities();
}

namespace {
// A data grid whose timer step runs by hand, as its 60 ms timer runs it.
class TTimedDbGrid : public TfcDbGrid {
public:
    using TfcDbGrid::TfcDbGrid;
    void Tick() { ScrollTowardPointer(); }
};
} // namespace

// A title dragged with goColMoving moves its column to the place it is dropped and tells OnColumnMoved
// the data indexes; a title only clicked still opens its title action. Held below the records while
// the button is down, the pointer moves the records down at each step of the timer.
TEST_F(GridTest, ATitleDraggedMovesItsColumnAndThePointerHeldBelowScrollsTheRecords) {
    TLessons data(30);
    auto* g = Grid<TTimedDbGrid>(data);
    SetColumns(g, {"ID", "Name1", "Name2", "Date"});
    g->SetOptions(g->Options() | goColMoving);
    std::vector<std::pair<int, int>> moved;
    g->OnColumnMoved = [&](TObject*, int from, int to) { moved.push_back({from, to}); };
    int titleClicks = 0;
    g->OnTitleClick = [&](TGdbColumn*) { ++titleClicks; };
    const TRect id = g->CellRect(1, 0), name2 = g->CellRect(3, 0);
    SimulateMouseDown(g, id.Left + 5, id.Top + 5);
    EXPECT_EQ(g->GridState(), gsColMoving);
    SimulateMouseMove(g, name2.Left + 5, name2.Top + 5, ssLeft);
    SimulateMouseUp(g, name2.Left + 5, name2.Top + 5);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], std::make_pair(0, 2));
    EXPECT_EQ(g->Columns()->GetColumn(0)->FieldName(), "Name1");
    EXPECT_EQ(g->Columns()->GetColumn(2)->FieldName(), "ID");
    EXPECT_EQ(titleClicks, 0) << "a drag is no click";
    const TRect first = g->CellRect(1, 0);
    SimulateClick(g, first.Left + 5, first.Top + 5);
    EXPECT_EQ(titleClicks, 1);
    EXPECT_EQ(moved.size(), 1u);

    // Records: the button held below the last row shown moves the records on at each step.
    data.ds->First();
    const TRect cell = g->CellRect(2, 1);
    SimulateMouseDown(g, cell.Left + 5, cell.Top + 5);
    EXPECT_TRUE(g->ScrollTimerRunning());
    const int before = ID(data);
    SimulateMouseMove(g, cell.Left + 5, g->ClientHeight() + 30, ssLeft);
    g->Tick();
    EXPECT_GT(ID(data), before);
    const int after = ID(data);
    g->Tick();
    EXPECT_GT(ID(data), after);
    SimulateMouseUp(g, cell.Left + 5, g->ClientHeight() + 30);
    EXPECT_FALSE(g->ScrollTimerRunning());
}

// Leaving the grid for another control of its form ends the editing: the editor writes its value and
// goes, and the grid hears of the exit once. Showing the editor is no exit; neither is a click that takes
// no focus, nor another window taking the focus (the grid stays its form's control).
TEST_F(GridTest, LeavingTheGridEndsTheEditingButAnotherWindowDoesNot) {
    TLessons data(3);
    auto* g = Grid(data);
    SetColumns(g, {"Name1", "Name2"});
    auto* ok = stage->Put<TfcButton>(8, 260, 90, 26, "OK");
    AnsiString seenByOk;
    ok->OnClick = [&](TObject*) { seenByOk = data.ds->FieldByName("Name1")->AsString(); };
    auto* label = stage->Put<TfcLabel>(200, 260, 120, 20, "Notes");
    int exits = 0;
    g->OnExit = [&](TObject*) { ++exits; };
    data.ds->First();
    g->SetSelectedIndex(0);
    SimulateText(g, "J");
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
    SimulateText(g->InplaceEditor(), "o");
    EXPECT_EQ(exits, 0) << "the editor taking the focus does not leave the grid";

    SimulateClick(label, 5, 5);
    EXPECT_TRUE(g->InplaceEditor()->Visible());

    TStage elsewhere(nullptr);
    elsewhere.SetBounds(400, 300, 200, 100);
    auto* there = elsewhere.Put<TfcEdit>(8, 8, 120, 22);
    elsewhere.Show();
    there->SetFocus();
    ProcessPendingEvents();
    EXPECT_TRUE(g->InplaceEditor()->Visible());
    EXPECT_TRUE(g->EditorMode());
    elsewhere.Hide();
    stage->SetFocus();
    g->InplaceEditor()->SetFocus();
    ProcessPendingEvents();
    const int exitsBefore = exits;

    SimulateClick(ok, 5, 5);
    EXPECT_TRUE(ok->Focused());
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(exits, exitsBefore + 1);
    EXPECT_EQ(seenByOk, "Jo") << "the button's work sees the value typed";
    // Back in the grid, the editor waits for a key.
    g->SetFocus();
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    // Left from the grid itself with the editor mode on, the same.
    SimulateKey(g, VK_RETURN);
    ASSERT_TRUE(g->EditorMode());
    g->SetFocus();
    SimulateClick(ok, 5, 5);
    EXPECT_FALSE(g->EditorMode());
    EXPECT_FALSE(g->InplaceEditor()->Visible());
}

// Sizing a column shows a dotted line, every other pixel inverted, where the column would end; the width
// is set when the button is let go, and only to more than one pixel. A cancel-mode notice drops it.
TEST_F(GridTest, SizingAColumnShowsADottedLineAndSetsTheWidthOnRelease) {
    TLessons data(3);
    auto* g = Grid(data);
    SetColumns(g, {"ID", "Name1", "Name2"});
    g->SetOptions(g->Options() | goColSizing);
    const int before = g->ColWidths(1);
    const TRect title = g->CellRect(1, 0);
    const int press = title.Right - 1, y = title.Top + 5;
    SimulateMouseDown(g, press, y);
    ASSERT_EQ(g->GridState(), gsColSizing);
    const auto still = GrabControl(g);
    SimulateMouseMove(g, press + 30, y, ssLeft);
    EXPECT_EQ(g->ColWidths(1), before) << "the width waits for the release";
    const auto moving = GrabControl(g);
    // Count, down the picture's column at x, the pixels the line inverted.
    auto inverted = [&](int x) {
        int n = 0, rows = 0;
        for (int py = 2; py < moving->Height() - 2; ++py, ++rows)
            n += picture::At(*moving, x, py) == (picture::At(*still, x, py) ^ 0xFFFFFF);
        return std::make_pair(n, rows);
    };
    const int lineX = title.Right + 30 + 2;
    const auto [onLine, rows] = inverted(lineX);
    EXPECT_NEAR(onLine, rows / 2, 2) << "every other pixel of the line";
    EXPECT_EQ(inverted(lineX + 1).first, 0);
    EXPECT_EQ(inverted(lineX - 1).first, 0);
    SimulateMouseUp(g, press + 30, y);
    EXPECT_EQ(g->GridState(), gsNormal);
    EXPECT_EQ(g->ColWidths(1), before + 30);
    EXPECT_EQ((*g->Columns())[0]->GetWidth(), before + 30) << "the column keeps it";
    const auto after = GrabControl(g);
    int left = 0;
    for (int py = 2; py < after->Height() - 2; ++py)
        left += picture::At(*after, lineX, py) == (picture::At(*still, lineX, py) ^ 0xFFFFFF);
    EXPECT_LT(left, rows / 4) << "the line is gone";

    // Let go one pixel from the column's left edge: nothing changes.
    const TRect now = g->CellRect(1, 0);
    SimulateMouseDown(g, now.Right - 1, y);
    SimulateMouseMove(g, now.Left, y, ssLeft);
    SimulateMouseUp(g, now.Left, y);
    EXPECT_EQ(g->ColWidths(1), before + 30);
    // The mouse taken away midway: the sizing ends, the width stays.
    SimulateMouseDown(g, now.Right - 1, y);
    SimulateMouseMove(g, now.Right + 20, y, ssLeft);
    g->Perform(WM_CANCELMODE);
    EXPECT_EQ(g->GridState(), gsNormal);
    SimulateMouseUp(g, now.Right + 20, y);
    EXPECT_EQ(g->ColWidths(1), before + 30);
}

// A composition of the input method starting on a closed cell opens the editor, which takes the
// composed text; the record goes into edit as for a typed key.
TEST_F(GridTest, ACompositionStartingInTheGridOpensTheEditorWithIt) {
    TLessons data(2);
    auto* g = Grid(data);
    SetColumns(g, {"Name1", "Name2"});
    data.ds->First();
    g->SetSelectedIndex(1);
    ASSERT_FALSE(g->EditorMode());
    SimulateComposition(g, "k", "");
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
    EXPECT_TRUE(g->EditorMode());
    EXPECT_TRUE(g->InplaceEditor()->Focused());
    EXPECT_EQ(data.ds->State(), dsEdit);
    SimulateComposition(g, "", "Ka");
    EXPECT_EQ(g->InplaceEditor()->Text(), "Ka");
    SimulateKey(g->InplaceEditor(), VK_RETURN);
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(data.ds->FieldByName("Name2")->AsString(), "Ka");
    // A grid that does not edit opens nothing.
    g->SetOptions(g->Options() & ~goEditing);
    data.ds->Cancel();
    SimulateComposition(g, "x", "");
    EXPECT_FALSE(g->EditorMode());
}

namespace {

// An enumeration as the data layer keeps one: the index of one item, shown and entered as its text.
class TTestEnumField : public TSmallintField, public TPickItemsField {
public:
    explicit TTestEnumField(TComponent* owner) : TSmallintField(owner) { fItems.SetText("\n1 - One\n2 - Two\nPassed"); }
    bool IsEnumeration() const override { return true; }
    TStrings* PickItems() const override { return &fItems; }

protected:
    void GetText(AnsiString& text, bool) const override {
        const int i = IsNull() ? -1 : AsInteger();
        text = i >= 0 && i < fItems.Count() ? fItems.Strings(i) : AnsiString();
    }
    void SetTextValue(const AnsiString& text) override {
        const int i = fItems.IndexOf(text);
        if (i < 0 && !text.empty()) DatabaseErrorFmt("'%s' is no item", {text});
        SetAsInteger(i);
    }

private:
    mutable TStringList fItems;
};

// A set of flags over a list: its value is no one item.
class TTestFlagsField : public TTestEnumField {
public:
    using TTestEnumField::TTestEnumField;
    bool HoldsOneItem() const override { return false; }
};

// A row of each kind of field a cell can edit.
class TCells {
public:
    TCells() {
        ds = new TClientDataSet(&owner);
        Add<TIntegerField>("ID");
        Add<TTestEnumField>("Mark");
        Add<TTestFlagsField>("Flags");
        Add<TBooleanField>("Ignore")->SetDisplayValues("Yes;No");
        auto* charge = Add<TCurrencyField>("Charge");
        charge->SetMinValue(0);
        charge->SetMaxValue(9999);
        Add<TDateField>("Date");
        Add<TStringField>("Notes")->SetSize(20);
        ds->CreateDataSet();
        ds->AppendRecord({Variant(1), Variant(1), Variant(0), Variant(false), Variant(25.0),
                          Variant::FromDateTime(EncodeDate(2026, 3, 2)), Variant(AnsiString("Town"))});
        ds->First();
        src = new TDataSource(&owner);
        src->SetDataSet(ds);
    }
    TField* operator[](const char* name) const { return ds->FieldByName(name); }
    TComponent owner;
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;

private:
    template <class T> T* Add(const char* name) {
        auto* f = new T(ds);
        f->SetFieldName(name);
        f->SetDataSet(ds);
        return f;
    }
};

// Grids over the row of cells.
class CellTest : public GridTest {
protected:
    // A grid over the row with columns on the fields, shown and focused.
    TfcDbGrid* CellsGrid(TCells& data, std::initializer_list<const char*> fields) {
        auto* g = stage->Put<TfcDbGrid>(8, 8, 600, 200);
        g->SetDataSource(data.src);
        SetColumns(g, fields);
        stage->Show();
        g->SetFocus();
        return g;
    }
};

} // namespace

// Where a column names no knob, its cell editor takes the knob of the field's kind: a pick list for an
// enumeration or a Boolean, the money knob for money, the date knob for a date, none for text, numbers
// and flags. A knob the column names wins.
TEST_F(CellTest, ACellEditorTakesTheKnobOfItsFieldsKindWhereTheColumnNamesNone) {
    TCells data;
    auto* g = CellsGrid(data, {"Mark", "Flags", "Ignore", "Charge", "Date", "Notes", "ID", "Charge"});
    (*g->Columns())[7]->KnopkaKind = knopEllipsis;
    const TKnopkaKind expected[] = {knopPickString, knopNone, knopPickString, knopRolMoney,
                                    knopRolDate,    knopNone, knopNone,       knopEllipsis};
    for (int i = 0; i < 8; ++i) {
        g->SetSelectedIndex(i);
        g->ShowEditor();
        TInplaceEditor* ed = g->InplaceEditor();
        ASSERT_TRUE(ed && ed->Visible()) << i;
        EXPECT_EQ(ed->KnopkaKind(), expected[i]) << (*g->Columns())[i]->FieldName();
        EXPECT_EQ(ed->Knopka() && ed->Knopka()->Visible(), expected[i] != knopNone) << (*g->Columns())[i]->FieldName();
        g->HideEditor();
    }
}

// An enumeration cell is picked, never typed: a key chooses the item it starts (a key no item starts
// changes nothing), and Alt+Down or F4 drop the list, on the closed cell as in its editor.
TEST_F(CellTest, AnEnumerationCellIsPickedByItsFirstCharacterOrFromItsList) {
    TCells data;
    auto* g = CellsGrid(data, {"Mark", "Notes"});
    g->SetSelectedIndex(0);
    SimulateText(g, "2");
    TInplaceEditor* ed = g->InplaceEditor();
    ASSERT_TRUE(ed && ed->Visible());
    EXPECT_EQ(ed->Text(), "2 - Two");
    SimulateText(ed, "9");
    EXPECT_EQ(ed->Text(), "2 - Two") << "no item starts with 9";
    SimulateKey(ed, VK_RETURN);
    data.ds->Post();
    EXPECT_EQ(data["Mark"]->AsInteger(), 2);

    struct Case {
        const char* name;
        Word key;
        TShiftState shift;
    };
    for (const Case& c : {Case{"F4", VK_F4, 0}, Case{"Alt+Down", VK_DOWN, ssAlt}}) {
        g->HideEditor();
        SimulateKey(g, c.key, c.shift);
        ed = g->InplaceEditor();
        ASSERT_TRUE(ed->Visible() && ed->Dropped()) << c.name << " on the closed cell";
        SimulateKey(ed, VK_DOWN);
        SimulateKey(ed, c.key, c.shift); // the same key closes the list with the item shown
        EXPECT_FALSE(ed->Dropped()) << c.name;
        EXPECT_EQ(ed->Text(), "Passed") << c.name;
        SimulateKey(ed, VK_ESCAPE);
        EXPECT_EQ(data["Mark"]->AsInteger(), 2) << c.name << ": Esc keeps the stored mark";
    }
    // The knob drops the list too.
    g->ShowEditor();
    SimulateClick(ed->Knopka(), ed->Knopka()->Width() / 2, ed->Knopka()->Height() / 2);
    EXPECT_TRUE(ed->Dropped());
    SimulateKey(ed, VK_UP);
    SimulateKey(ed, VK_RETURN);
    SimulateKey(ed, VK_RETURN);
    data.ds->Post();
    EXPECT_EQ(data["Mark"]->AsInteger(), 1);
}

// A money cell reads its text as money: "12,50" is refused once, with the reason under the cell, the
// editor stays for mending and the stored amount stays; "1,250.00" is 1250. Letters are not typed.
TEST_F(CellTest, AMoneyCellRefusesWhatIsNoAmountOnceAndKeepsTheAmount) {
    TCells data;
    auto* g = CellsGrid(data, {"Charge", "Notes"});
    g->SetSelectedIndex(0);
    SimulateText(g, "a");
    TInplaceEditor* ed = g->InplaceEditor();
    ASSERT_TRUE(ed && ed->Visible());
    EXPECT_EQ(ed->Text(), "25.00") << "a letter opens the cell but is not typed";
    ed->SelectAll();
    SimulateText(ed, "12,50");
    const unsigned refusals = ValueRefusals;
    SimulateKey(ed, VK_RETURN);
    EXPECT_EQ(ValueRefusals, refusals + 1);
    EXPECT_TRUE(ed->Visible());
    EXPECT_TRUE(g->EditorMode());
    EXPECT_EQ(ed->Text(), "12,50");
    EXPECT_NE(ErrHint->HintText().find("'12,50' is not an amount of money"), AnsiString::npos) << ErrHint->HintText();
    EXPECT_EQ(data["Charge"]->AsFloat(), 25);
    ed->SelectAll();
    SimulateText(ed, "1,250.00");
    SimulateKey(ed, VK_RETURN);
    EXPECT_FALSE(ed->Visible());
    data.ds->Post();
    EXPECT_EQ(data["Charge"]->AsFloat(), 1250);
    EXPECT_EQ(ValueRefusals, refusals + 1);
}

// A row that Tab or Down added after the last one and nobody filled in is not saved when the dataset
// is posted; one typed into is.
TEST_F(GridTest, ARowTheKeysAddedIsSavedOnlyWhenSomethingWasTypedIntoIt) {
    TLessons data(2);
    auto* g = Grid(data);
    SetColumns(g, {"Name1", "Notes"});
    data.ds->Last();
    g->SetSelectedIndex(1);
    SimulateKey(g, VK_TAB);
    ASSERT_EQ(data.ds->State(), dsInsert);
    data.ds->Post();
    EXPECT_EQ(data.ds->RecordCount(), 2);
    data.ds->Last();
    SimulateKey(g, VK_DOWN);
    ASSERT_EQ(data.ds->State(), dsInsert);
    g->SetSelectedIndex(0);
    SimulateText(g, "Z");
    SimulateText(g->InplaceEditor(), "oe");
    data.ds->Post();
    EXPECT_EQ(data.ds->RecordCount(), 3);
    data.ds->Last();
    EXPECT_EQ(data.ds->FieldByName("Name1")->AsString(), "Zoe");
}
