// The main window with the real data module, engine and grid, in a home of its own: bookings by double
// click in and out of series mode, the wheel, a pupil dragged from another window, a lesson moved by drag
// and deleted with Ctrl+Delete, the week keys, and a new main window on the same home showing the rest.

#include "../data/program_fixture.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "diary/diary_neighbour.h"
#include "diary/booktest.h"
#include "diary/diarydef.h"
#include "diary/seriesbooking.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_opendb.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/sesn_seam.h"
#include "shell/startpage.h"

namespace diary_test {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The program's diary neighbour, with the block booking and the pupil-drop question the booking dialogs
// will bring answered here.
class TRoadDiary : public TDiaryGrid {
public:
    bool BookLessonBlock(const AnsiString& pupKey, int start, TDateTime date) override {
        Blocks.push_back({pupKey, start, date});
        return false;
    }
    int AskPupilDropChoice() override { return DropChoice; }
    void DoWheel(int delta) override {
        ++Wheels;
        TDiaryGrid::DoWheel(delta);
    }
    int Wheels = 0;
    std::vector<std::tuple<AnsiString, int, TDateTime>> Blocks;
    int DropChoice = pdoMakeDiff;
};

// A window with a pupil to drag onto the grid.
class TPupilForm : public TForm {
public:
    explicit TPupilForm(const AnsiString& pupil) : TForm(nullptr), fPupil(pupil) {
        SetBounds(1150, 60, 200, 100);
        Pupil = new TPanel(this);
        Pupil->SetParent(this);
        Pupil->SetBounds(10, 10, 120, 40);
        Pupil->SetDragMode(dmAutomatic);
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg != UM_DIARYDRAG) {
            TForm::Dispatch(m);
            return;
        }
        Asked.push_back(int(m.WParam));
        if (m.WParam == 1) m.Result = 1;
        if (m.WParam == 2) reinterpret_cast<TBooking*>(m.LParam)->PupSID = fPupil;
        if (m.WParam == 3) Written = reinterpret_cast<TBooking*>(m.LParam)->LsnSID;
    }
    TPanel* Pupil;
    std::vector<int> Asked;
    AnsiString Written;

private:
    AnsiString fPupil;
};

class MainWindow : public data_test::TDataTest {
protected:
    void SetUp() override {
        TDataTest::SetUp();
        FixClock(EncodeDateTime(2025, 3, 12, 9, 0, 0, 0));
        // No diary yet: the first start makes one.
        std::filesystem::remove_all(DiaryFolder());
        delete SESN;
        SESN = nullptr;
        InstallDataModules();
        InstallDiaryNeighbour(&road);
        InitDiaryDefinitions();
        CommonPause = [](DWord) {};
        StartPageTicks = [this] { return ticks; };
        StartPageWait = [this](DWord ms, bool) { ticks += ms; };
    }
    void TearDown() override {
        CloseMain();
        ClearTestAnswers();
        InstallDiaryNeighbour(nullptr);
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        CommonPause = [](DWord ms) { Sleep(ms); };
        StartPageTicks = [] { return GetTickCount(); };
        StartPageWait = [](DWord ms, bool) { Sleep(ms); };
        TDataTest::TearDown();
    }
    // The first start: no diary is found and a new one, "Road", is made and opened.
    void FirstStart() {
        AnswerNextModal([](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDbNew*>(form);
            ASSERT_NE(dialog, nullptr);
            dialog->eLocator->SetText("Road");
            dialog->SetModalResult(dialog->CheckName() ? mrOk : mrCancel);
        });
        OpenMain();
    }
    // The main window made and shown as the program does: it opens the one diary folder of the home.
    void OpenMain() {
        Main = new TFMain(Application);
        Main->Show();
        ProcessPendingEvents();
        Main->Timer1->SetEnabled(false);
        Grid = dynamic_cast<TDiary*>(Main->Diary);
    }
    void CloseMain() {
        if (!Main) return;
        delete Main;
        Main = nullptr;
        Grid = nullptr;
        Application->SetMainForm(nullptr);
        while (TFStartPage* p = FindStartPage()) {
            p->SetTag(0);
            delete p;
        }
    }
    int RowOf(int minutes) const { return (minutes - Grid->CurStart()) / Grid->TimeInterval(); }
    TPoint Middle(int minutes, TDateTime date) const {
        const TRect r = Grid->GetCellCoord(RowOf(minutes), int(date - Grid->WeekStart()));
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void DoubleClick(int minutes, TDateTime date, TShiftState shift = 0) {
        const TPoint p = Middle(minutes, date);
        SimulateDblClick(Grid->PaintBox, p.X, p.Y, shift);
    }
    void Menu(const char* name) {
        auto* item = dynamic_cast<TMenuItem*>(Main->FindComponent(name));
        ASSERT_NE(item, nullptr) << name;
        item->Click();
        ProcessPendingEvents();
    }
    // The lessons shown, as "day hh:mm+minutes pupils" in the grid's order.
    std::vector<std::string> Shown() {
        TStringList week;
        Grid->GetWeekLessons(&week);
        std::vector<std::string> out;
        for (int i = 0; i < week.Count(); ++i) {
            auto* l = static_cast<TLesson*>(week.Objects(i));
            out.push_back(std::to_string(int(l->LsnDate - Grid->WeekStart())) + " " + l->LsnTime.GetText() + "+" +
                          std::to_string(l->Dura.Minutes()) + " " + std::string(l->GetPupilsStr(0)) +
                          (l->LsnKind == LsnKindDNB ? " DNB" : ""));
        }
        return out;
    }
    // The Groups rows of a lesson, whatever lesson is current.
    static int GroupRows(const AnsiString& lessonSID) {
        int n = 0;
        TbGrp->LinkToMaster(false);
        TDataSet* ds = TbGrp->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) n += TbGrp->LsnSID->AsString() == lessonSID;
        TbGrp->LinkToMaster(true);
        return n;
    }

    TRoadDiary road;
    DWord ticks = 100000;
    TFMain* Main = nullptr;
    TDiary* Grid = nullptr;
};

TEST_F(MainWindow, TheWeekIsBookedMovedAndDeletedWithTheMouseAndKeys) {
    // The first start finds no diary and asks for a new one.
    FirstStart();
    ASSERT_TRUE(DmNeighbour().IsDiaryOpen()) << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().c_str());
    ASSERT_NE(Grid, nullptr);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->SelectPupil(amy);
    Grid->ResetDate(Day(12));

    // Outside series mode the block booking gets the request, with the current pupil.
    DoubleClick(600, Day(12));
    ASSERT_EQ(road.Blocks.size(), 1u);
    EXPECT_EQ(std::get<0>(road.Blocks[0]), amy);
    EXPECT_EQ(std::get<1>(road.Blocks[0]), 600);

    // One click bookings for Amy: 10:00 to 11:00, with Ctrl to 12:00; the panel counts both.
    Menu("SeriesBook1");
    ASSERT_TRUE(Grid->RSeriesBookingMode());
    EXPECT_EQ(Screen->Cursor(), crSeriesBooking);
    SimulateKeyDown(Main, VK_CONTROL);
    EXPECT_EQ(Screen->Cursor(), crSeriesBookingCtrl) << "the Ctrl key reaches the grid through the application";
    SimulateKeyUp(Main, VK_CONTROL);
    EXPECT_EQ(Screen->Cursor(), crSeriesBooking);
    DoubleClick(600, Day(12));
    DoubleClick(600, Day(13), ssCtrl);
    auto* panel = dynamic_cast<TFSeriesBooking*>(Grid->Find_FSeriesBooking());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->LabBookings->Caption(), "Bookings for: Amy Pond");
    EXPECT_EQ(panel->LabHours->Caption(), "Number of hours booked:  03:00");
    // DNB periods need no pupil.
    Menu("DNB1");
    DoubleClick(840, Day(12));
    panel = dynamic_cast<TFSeriesBooking*>(Grid->Find_FSeriesBooking());
    ASSERT_NE(panel, nullptr);
    panel->LinkExit->Click();
    ProcessPendingEvents();
    EXPECT_FALSE(Grid->RSeriesBookingMode());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"2 10:00+60 Amy Pond", "2 14:00+60 <No Pupil> DNB", "3 10:00+120 Amy Pond"}));
    EXPECT_EQ(Grid->LessonsCount, 2);

    // The wheel over the grid scrolls it through the main window (made low enough to need scrolling).
    Main->SetHeight(600);
    ProcessPendingEvents();
    Grid->SetVertScrollPos(0);
    Grid->WWheelScroll(40);
    const TPoint wheelAt = Middle(540, Day(12));
    SimulateWheel(Grid->PaintBox, wheelAt.X, wheelAt.Y, -120);
    EXPECT_EQ(Grid->VertScrollPos(), 40);
    SimulateWheel(Grid->PaintBox, wheelAt.X, wheelAt.Y, 120);
    EXPECT_EQ(Grid->VertScrollPos(), 0);
    EXPECT_EQ(road.Wheels, 2) << "through the main window's wheel handling";

    // A pupil dragged from another window onto a free cell and onto a booking (a separate booking).
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    TPupilForm pupils(ben);
    pupils.Show();
    ProcessPendingEvents();
    auto dropOn = [&](int minutes, TDateTime date) {
        TControl* source = pupils.Pupil;
        SimulateMouseDown(source, 20, 20);
        SimulateMouseMove(source, 40, 30, ssLeft);
        const TPoint at = source->ScreenToClient(Grid->PaintBox->ClientToScreen(Middle(minutes, date)));
        SimulateMouseMove(source, at.X, at.Y, ssLeft);
        SimulateMouseUp(source, at.X, at.Y);
    };
    dropOn(540, Day(14));
    EXPECT_EQ(pupils.Asked, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(pupils.Written.empty());
    dropOn(630, Day(12));
    EXPECT_TRUE(Grid->IsDoubleBooked(pupils.Written));

    // Friday's lesson dragged to 13:00 moves after the question.
    const TPoint from = Middle(540, Day(14)), to = Middle(780, Day(14));
    SimulateMouseDown(Grid->PaintBox, from.X, from.Y);
    SimulateMouseMove(Grid->PaintBox, from.X + 1, from.Y + 1, ssLeft);
    SimulateMouseMove(Grid->PaintBox, from.X + 6, from.Y + 6, ssLeft);
    SimulateMouseMove(Grid->PaintBox, to.X, to.Y, ssLeft);
    SimulateMouseUp(Grid->PaintBox, to.X, to.Y);
    EXPECT_TRUE(Boxes.Has("Move lesson from:\nFriday, 14 March 2025 - 09:00\nTo:\nFriday, 14 March 2025 - 13:00"));
    EXPECT_EQ(Grid->GetTime().Minutes(), 780);
    ASSERT_EQ(Grid->RSelected()->LessonsCount, 1);
    const AnsiString moved = Grid->RSelected()->Lesson.LsnSID;
    EXPECT_EQ(GroupItemName(Grid->RSelected()->Lesson.Pupils, 0), "Ben Bell");

    // Ctrl+Delete in the grid, answered OK, deletes it with its Groups row.
    pupils.Hide();
    EXPECT_EQ(GroupRows(moved), 1);
    DiaryNeighbour().FocusGrid();
    SimulateKey(Grid->PaintBox, VK_DELETE, ssCtrl);
    EXPECT_TRUE(Boxes.Has("Are you sure you want to delete selected lesson?\rDate: Friday, 14 March 2025"));
    EXPECT_FALSE(Grid->IsLessonDisplayed(moved));
    EXPECT_FALSE(TbLsn->LocateSID(moved));
    EXPECT_EQ(GroupRows(moved), 0);

    // Page Down, Page Up and F11 move the week and come back to today.
    SimulateKey(Grid->PaintBox, VK_NEXT);
    EXPECT_EQ(Grid->WeekStart(), Day(17));
    EXPECT_TRUE(Shown().empty());
    SimulateKey(Grid->PaintBox, VK_PRIOR);
    SimulateKey(Grid->PaintBox, VK_PRIOR);
    EXPECT_EQ(Grid->WeekStart(), Day(3));
    SimulateKey(Grid->PaintBox, VK_F11);
    EXPECT_EQ(Grid->WeekStart(), Day(10));
    EXPECT_EQ(Grid->GetDate(), Day(12));
    const std::vector<std::string> week = Shown();
    EXPECT_EQ(week.size(), 4u);

    // A new main window on the same home shows the rest.
    CloseMain();
    OpenMain();
    ASSERT_TRUE(DmNeighbour().IsDiaryOpen());
    Grid->ResetDate(Day(12));
    EXPECT_EQ(Shown(), week);
}

// "Book a Practical Test" with a lesson selected: the test dialog opens for the lesson's pupil at the
// cell's date and slot.
TEST_F(MainWindow, BookAPracticalTestOnABookedCellOpensTheTestDialogForItsPupil) {
    FirstStart();
    ASSERT_TRUE(DmNeighbour().IsDiaryOpen());
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    TbPup->SelectPupil(ben);
    TBooking b;
    b.Clear();
    b.PupSID = amy;
    b.LsnDate = Day(12);
    b.LsnTime = 600;
    b.Dura = 60;
    ASSERT_TRUE(TbLsn->BookLesson(b));
    Grid->ResetDate(Day(12));
    Grid->MoveSelected(RowOf(600), 2);
    ASSERT_TRUE(Grid->RSelected() && Grid->RSelected()->LessonsCount == 1);
    struct TWay {
        const char* What;
        std::function<void()> Ask;
    };
    const TWay ways[] = {
        {"the menu item", [&] { Menu("BookTest1"); }},
        {"Ctrl+T in the grid",
         [&] {
             DiaryNeighbour().FocusGrid();
             SimulateKey(Grid->PaintBox, 'T', ssCtrl);
             ProcessPendingEvents();
         }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.What);
        bool opened = false;
        AnsiString pupil, date, time;
        AnswerNextModal([&](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFBookTest*>(form);
            ASSERT_NE(dialog, nullptr) << form->Name();
            opened = true;
            pupil = TbPup->CurrentPupSID();
            date = FormatDateTime("yyyy-mm-dd", dialog->eDate->Field()->AsDateTime());
            time = dialog->eTestTime->Text();
            dialog->SetModalResult(mrCancel);
        });
        way.Ask();
        ClearTestAnswers();
        EXPECT_TRUE(opened);
        EXPECT_EQ(pupil, amy);
        EXPECT_EQ(date, "2025-03-12");
        EXPECT_EQ(time, "10:00");
    }
}

// Ctrl and Shift with Home and End in the grid, through the main window's shortcut handling: the week's
// first and last lessons, the start and the end of the week; with Alt the grid leaves the key alone.
TEST_F(MainWindow, CtrlAndShiftWithHomeAndEndGoToTheWeeksLessonsAndEnds) {
    FirstStart();
    ASSERT_TRUE(DmNeighbour().IsDiaryOpen());
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    for (const auto& [day, minutes] : {std::pair{Day(11), 600}, std::pair{Day(13), 840}}) {
        TBooking b;
        b.Clear();
        b.PupSID = amy;
        b.LsnDate = day;
        b.LsnTime = Word(minutes);
        b.Dura = 60;
        ASSERT_TRUE(TbLsn->BookLesson(b));
    }
    Grid->ResetDate(Day(12));
    struct TCase {
        Word Key;
        TShiftState Shift;
        int Column, Minutes; // where the selection lands
    };
    const TCase cases[] = {
        {VK_END, ssCtrl, 3, 840},     // last lesson of the week: Thursday 14:00
        {VK_HOME, ssCtrl, 1, 600},    // first lesson of the week: Tuesday 10:00
        {VK_HOME, ssShift, 0, -1},    // start of the week: Monday, first row
        {VK_END, ssShift, 6, -2},     // end of the week: Sunday, last row
        {VK_HOME, ssAlt, 4, 720},     // with Alt the key is not the grid's: Friday 12:00 stays
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Key) + (c.Shift == ssCtrl ? " with Ctrl" : c.Shift == ssAlt ? " with Alt" : " with Shift"));
        Grid->MoveSelected(RowOf(720), 4); // Friday 12:00
        DiaryNeighbour().FocusGrid();
        ProcessPendingEvents();
        SimulateKey(Grid->PaintBox, c.Key, c.Shift);
        EXPECT_EQ(Grid->SelCol(), c.Column);
        const int row = c.Minutes == -1 ? 0 : c.Minutes == -2 ? Grid->RTotalRows() - 1 : RowOf(c.Minutes);
        EXPECT_EQ(Grid->SelRow(), row);
    }
}

} // namespace
} // namespace diary_test
