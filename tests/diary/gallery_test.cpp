// The grid's pixels: what a shared cell paints, a DNB's note or hatch, the header's count spot and cross,
// how little a moving selection repaints, the print picture; and pictures of the week view for a person
// to look at, in the "Default" look and in a look of the user's own.

#include "../face/picture.h"
#include "../shell/outside_tools.h"
#include "foundation/ini.h"
#include "platform/vcl/printers.h"
#include "grid_fixture.h"

namespace diary_test {
namespace {

using picture::InkBox;

class Pixels : public TGridTest {
protected:
    // The painted picture of the grid's page and header as they show now.
    std::unique_ptr<TBitmap> Page() {
        ProcessPendingEvents();
        return GrabControl(Grid->PaintBox);
    }
    // The body of a booked cell (below its head band), inset a little from its frame.
    TRect Body(int minutes, int column) {
        TRect r = Grid->GetBookedCellCoord(*Grid->Matrix()->CELL(RowOf(minutes), column));
        return TRect{r.Left + 4, r.Top + Grid->LsnHeadHeight() + 4, r.Right - 4, r.Bottom - 4};
    }

    void FillWeek() {
        // Courses with colours of their own.
        Grid->RHiliteList()->AddHilite("Default", new THilite("Lesson", TColor(0x00F2E6D9), clBlack));
        Grid->RHiliteList()->AddHilite("Motorway", new THilite("Motorway", TColor(0x00C8E8C8), clBlack));
        Grid->RHiliteList()->AddHilite("TEST", new THilite("Driving test", TColor(0x00C0E0FF), clBlack));
        Grid->RHiliteList()->AddHilite("DNB", new THilite("DNB", TColor(0x00D8D8D8), TColor(0x00404040)));
        Book(Day(10), 540, 60, {"Amy Pond"}).Subject = "Parking";
        TLesson& group = Book(Day(10), 660, 90, {"Ben Bell", "Cal Cole"});
        group.Course = "Motorway";
        group.InvSID = "I1";
        Book(Day(11), 600, 60, {"Dora Dean"}, LsnKindLesson, LsnStatusCancelled).Charge = Currency(30);
        Book(Day(11), 600, 60, {"Eve Eden"}).HoursCount = 360;
        Book(Day(12), 480, 120, {}, LsnKindDNB).Subject = "Car service";
        Book(Day(12), 720, 60, {}, LsnKindDNB);
        TLesson& test = Book(Day(13), 570, 90, {"Fay Ford"}, LsnKindTest);
        test.Subject = "Leeds North";
        test.TestTime = 630;
        TLesson& cancelled = Book(Day(14), 840, 60, {"Gus Gray"}, LsnKindLesson, LsnStatusCancelled);
        cancelled.Charge = Currency(35);
        TLesson& locked = Book(Day(14), 600, 60, {"Hal Hart"});
        locked.Flags = LsnFlagLocked;
        locked.PayKind = 1;
        locked.CbSID = "C1";
        Header->OnUpdateMemoMarks = [](TDateTime, bool* marks) { marks[2] = true; };
        Header->UpdateWorkDays(0x1F);
        Grid->LoadWeekData();
    }
};

TEST_F(Pixels, ACancelledBookingSharingACellIsNotTheOnePainted) {
    Book(Day(10), 600, 60, {"Amy Pond"}, LsnKindLesson, LsnStatusCancelled);
    Book(Day(11), 600, 60, {"Ben Bell"}, LsnKindLesson, LsnStatusCancelled);
    Book(Day(11), 600, 60, {"Cal Cole"});
    Grid->LoadWeekData();
    auto page = Page();
    const TColor cross = Grid->CancelledCross;
    EXPECT_FALSE(InkBox(*page, Body(600, 0), cross, 12).IsEmpty()) << "a cancelled booking alone shows its cross";
    EXPECT_TRUE(InkBox(*page, Body(600, 1), cross, 12).IsEmpty()) << "the active booking is painted";
    // The shared cell carries the double-booking spot in the spot colours.
    const TRect cell = Grid->GetBookedCellCoord(*Grid->Matrix()->CELL(RowOf(600), 1));
    EXPECT_FALSE(InkBox(*page, TRect{cell.Left, cell.Top, cell.Right, cell.Top + Grid->LsnHeadHeight()},
                        Grid->DblBookSpotBk, 8)
                     .IsEmpty());
}

TEST_F(Pixels, ADoNotBookPeriodShowsItsNoteOrElseTheHatch) {
    Book(Day(12), 480, 120, {}, LsnKindDNB).Subject = "Car service";
    Book(Day(13), 480, 120, {}, LsnKindDNB);
    Grid->LoadWeekData();
    auto page = Page();
    const TColor ink = Grid->RHiliteList()->DefaultHilite()->Text;
    // The note is one line at the top: the lower half of that body stays clear; the hatch fills it all.
    TRect note = Body(480, 2), hatch = Body(480, 3);
    note.Top += 30;
    hatch.Top += 30;
    EXPECT_TRUE(InkBox(*page, note, ink, 30).IsEmpty());
    const TRect hatched = InkBox(*page, hatch, ink, 30);
    ASSERT_FALSE(hatched.IsEmpty());
    EXPECT_GT(hatched.Height(), 40);
    EXPECT_GT(hatched.Width(), Grid->GetColWidth() - 30);
    EXPECT_FALSE(InkBox(*page, Body(480, 2), ink, 60).IsEmpty()) << "the note's letters";
}

TEST_F(Pixels, TheHeaderShowsEachDaysCountInItsSpotAndCrossesTheDaysOff) {
    Book(Day(10), 540, 60);
    Book(Day(10), 660, 60);
    Header->UpdateWorkDays(0x1F);
    Grid->LoadWeekData();
    EXPECT_EQ(Header->LessonCounts[0], 2);
    ProcessPendingEvents();
    auto head = GrabControl(Header);
    for (int day = 0; day < 7; ++day) {
        const TRect b = Header->ButtonRect(day);
        const TRect corner{b.Right - 24, b.Bottom - 24, b.Right, b.Bottom};
        EXPECT_FALSE(InkBox(*head, corner, Header->LessonsCountSpotCl(), 8).IsEmpty()) << "spot of day " << day;
        const TRect middle{b.Left + 20, b.Top + 8, b.Right - 30, b.Bottom - 8};
        EXPECT_EQ(InkBox(*head, middle, Header->WeekendCross(), 8).IsEmpty(), day < 5) << "cross of day " << day;
    }
}

TEST_F(Pixels, MovingTheSelectionPaintsTwoCells) {
    Book(Day(10), 540, 60);
    Book(Day(12), 600, 60);
    Grid->LoadWeekData();
    Page();
    Grid->CellsDrawn = 0;
    Grid->MoveSelected(RowOf(720), 4);
    Page();
    EXPECT_EQ(Grid->CellsDrawn, 2);
    // The selected empty cell takes the selected head colour; while printing it is white.
    auto page = Page();
    const TPoint mid = CellMiddle(RowOf(720), 4);
    EXPECT_LE(picture::Distance(page->Pixel(mid.X, mid.Y), Grid->LsnHeadSelectedBk), 8);
    auto print = Grid->GetPrintPageBitmap(20, 10);
    const int headerHeight = Header->ClientHeight();
    EXPECT_EQ(print->Height(), 20 + headerHeight + Grid->PageHeight() + 10);
    EXPECT_EQ(picture::At(*print, mid.X, 20 + headerHeight + mid.Y), TColor(0xFFFFFF));
    EXPECT_FALSE(Grid->Printing);
}

// The week printed: one page turned to the picture's shape and filled by it within its margin, drawn so
// that its texts stay text (a reader finds the pupils' names and the titles); the printer's settings are
// given back.
TEST_F(Pixels, ThePrintedWeekFillsAPageTurnedToItAndKeepsItsTexts) {
    FillWeek();
    const std::string pdf = home.Path() + "/week.pdf";
    TPrinter* printer = Printer();
    const TPrinterOrientation orientation = printer->Orientation();
    const int resolution = printer->Resolution();
    printer->SetOutputFileName(pdf.c_str());
    Grid->PrintWeek({"Bob Baker", "Leeds Driving School"});
    printer->SetOutputFileName("");
    EXPECT_EQ(printer->Orientation(), orientation);
    EXPECT_EQ(printer->Resolution(), resolution);
    const std::string text = RunTool("pdftotext -layout '" + pdf + "' -");
    for (const char* words : {"Bob Baker", "Leeds Driving School", "Amy Pond", "Hal Hart", "Car service", "Hours: 06:00"})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    const std::string info = RunTool("pdfinfo '" + pdf + "'");
    double width = 0, height = 0;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height), 2) << info;
    const TSize picture = Grid->PrintPageSize(50, 0);
    EXPECT_EQ(width > height, picture.cx > picture.cy) << info;
    int pages = 0;
    const size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    EXPECT_EQ(std::sscanf(info.c_str() + pagesAt, "Pages: %d", &pages), 1);
    EXPECT_EQ(pages, 1) << info;
}

class Gallery : public Pixels {};

TEST_F(Gallery, TheWeekViewInTheDefaultLook) {
    FillWeek();
    Grid->MoveSelected(RowOf(540), 0);
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(Form), "diary-week-default");
    // Eve's lesson shares Tuesday's 10:00 cell with Dora's cancelled one: a double booking, and a lesson
    // of the week all the same.
    EXPECT_EQ(Grid->LessonsCount, 5);
    EXPECT_EQ(Grid->DoubleCount, 1);
    EXPECT_EQ(Grid->CancelledCount, 2);
    EXPECT_EQ(Grid->CancelledCharged, 2);
}

TEST_F(Gallery, TheWeekViewInALookOfTheUsersOwn) {
    // The user's choices as the preferences store them.
    const char* d = "Diary";
    Lif->wInt(d, "TimeInterval", 30);
    Lif->wInt(d, "RowHeight", 26);
    Lif->wInt(d, "TimeColWidth", 54);
    Lif->wCol(d, "Color", TColor(0x00FBF7F2));
    Lif->wCol(d, "TimeColBk", TColor(0x00704830));
    Lif->wInt(d, "LineHourStyle", lnEtched);
    Lif->wInt(d, "LineMinuStyle", exDash);
    Lif->wInt(d, "LineVertStyle", lnEtched);
    Lif->wCol(d, "LineMinuColor", TColor(0x00C0B0A0));
    Lif->wCol(d, "LsnHeadBk2", TColor(0x00A06030));
    Lif->wCol(d, "LsnHeadTx", clWhite);
    Lif->wCol(d, "LsnHeadSelectedBk", TColor(0x000060C0));
    Lif->wCol(d, "OvertimeTx", TColor(0x0080FFFF));
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(9);
    font.SetColor(clWhite);
    Lif->wFont(d, "ClmFont", &font);
    const char* h = "DiaryHead";
    Lif->wCol(h, "Color", TColor(0x00704830));
    Lif->wCol(h, "MidweekCl", clWhite);
    Lif->wCol(h, "WeekendCl", TColor(0x0080FFFF));
    Lif->wCol(h, "LessonsCountSpotCl", TColor(0x000080FF));
    Lif->wStr(h, "DateFmt", "dd.mm.yyyy");
    Lif->wStr(h, "DayFmt", "dddd");
    delete Form;
    MakeGrid(900, 640);
    Grid->OvuChanged(0x1F, 450, 1020);
    FillWeek();
    Grid->MoveSelected(RowOf(600), 3);
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(Form), "diary-week-custom");
    EXPECT_EQ(Grid->TimeInterval(), 30);
    EXPECT_EQ(Header->DateFmt(), "dd.mm.yyyy");
}

} // namespace
} // namespace diary_test
