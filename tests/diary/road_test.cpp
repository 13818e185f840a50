// The road of a user with a diary: the program started through its entry with main()'s installs on a
// fresh home makes a diary, and the week is booked with the mouse: One Click Bookings for a pupil, DNB
// periods without one, a pupil dropped from another window, a lesson moved by drag and one deleted with
// Ctrl+Delete. The program is started again on the same home and shows the week as it was left. Each run
// is a child process that writes what it saw, line by line, and a picture of its main window.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_modules.h"
#include "diary_road.h"
#include "data/dat_fields.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary/diary_neighbour.h"
#include "net/net_modules.h"
#include "diary/seriesbooking.h"
#include "platform/rtl/dateutils.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

// A window with a pupil to drag onto the grid: it accepts any cell and gives the pupil's key.
class TPupilWindow : public TForm {
public:
    explicit TPupilWindow(const AnsiString& pupil) : TForm(nullptr), fPupil(pupil) {
        SetCaption("Pupils");
        SetBounds(1100, 60, 200, 100);
        Pupil = new TPanel(this);
        Pupil->SetParent(this);
        Pupil->SetBounds(10, 10, 150, 40);
        Pupil->SetCaption("Ben Bell");
        Pupil->SetDragMode(dmAutomatic);
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg != UM_DIARYDRAG) {
            TForm::Dispatch(m);
            return;
        }
        if (m.WParam == 1) m.Result = 1;
        if (m.WParam == 2) reinterpret_cast<TBooking*>(m.LParam)->PupSID = fPupil;
    }
    TPanel* Pupil;

private:
    AnsiString fPupil;
};

// The first run: a new diary, bookings made, moved and deleted.
void FirstRun(TDiaryRoad& road) {
    // The instructor works Monday to Friday; the pupil is current.
    TbOvu->Edit(true);
    TbOvu->WkDays->SetAsInteger(0x1F);
    TbOvu->Post(true);
    TbOvu->ReselectInstructor();
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->SelectPupil(amy);
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    TbPup->SelectPupil(amy);
    TDiary* grid = road.Grid();
    grid->ResetDate(Day(12));
    grid->SetVertScrollPos(0);

    // Bookings > One Click Bookings: Amy at 10:00 on Wednesday, and for two hours on Thursday.
    road.Click("SeriesBook1");
    road.Note(std::string("series: ") + (grid->RSeriesBookingMode() ? "on" : "off"));
    road.DoubleClick(600, Day(12));
    road.DoubleClick(600, Day(13), ssCtrl);
    if (auto* panel = dynamic_cast<TFSeriesBooking*>(grid->Find_FSeriesBooking()))
        road.Note("panel: " + std::string(panel->LabBookings->Caption()) + "; " + std::string(panel->LabHours->Caption()));
    // Bookings > DNB: a do-not-book hour on Wednesday afternoon, no pupil needed.
    road.Click("DNB1");
    road.DoubleClick(840, Day(12));
    grid->SeriesBookingOFF();
    ProcessPendingEvents();
    road.Note(std::string("series after: ") + (grid->RSeriesBookingMode() ? "on" : "off"));

    // Ben dragged from another window onto Friday 09:00.
    TPupilWindow pupils(ben);
    pupils.Show();
    ProcessPendingEvents();
    TControl* source = pupils.Pupil;
    SimulateMouseDown(source, 20, 20);
    SimulateMouseMove(source, 40, 30, ssLeft);
    const TPoint at = source->ScreenToClient(grid->PaintBox->ClientToScreen(road.Middle(540, Day(14))));
    SimulateMouseMove(source, at.X, at.Y, ssLeft);
    SimulateMouseUp(source, at.X, at.Y);
    pupils.Hide();
    road.Week("booked");

    // Thursday's lesson dragged to Tuesday 11:00; the move is confirmed.
    road.Box(mrOk);
    const TPoint from = road.Middle(600, Day(13)), to = road.Middle(660, Day(11));
    SimulateMouseDown(grid->PaintBox, from.X, from.Y);
    SimulateMouseMove(grid->PaintBox, from.X + 1, from.Y + 1, ssLeft);
    SimulateMouseMove(grid->PaintBox, from.X + 6, from.Y + 6, ssLeft);
    SimulateMouseMove(grid->PaintBox, to.X, to.Y, ssLeft);
    SimulateMouseUp(grid->PaintBox, to.X, to.Y);
    if (PendingModalAnswers() != 0) road.Note("unanswered move");
    ClearTestAnswers();

    // Friday's lesson selected and deleted with Ctrl+Delete.
    const TPoint friday = road.Middle(540, Day(14));
    SimulateClick(grid->PaintBox, friday.X, friday.Y);
    road.Box(mrOk);
    DiaryNeighbour().FocusGrid();
    SimulateKey(grid->PaintBox, VK_DELETE, ssCtrl);
    if (PendingModalAnswers() != 0) road.Note("unanswered delete");
    ClearTestAnswers();
    road.Week("left");
    road.Picture("road-diary-week");
}

// The second run: the same home, the diary opened as it was left.
void SecondRun(TDiaryRoad& road) {
    road.Note(std::string("caption: ") + std::string(FMain->Caption()));
    road.Grid()->ResetDate(Day(12));
    road.Grid()->SetVertScrollPos(0);
    road.Week("restart");
    road.Picture("road-diary-week-restart");
}

// Runs this test program again as the program, for one run on the home; the report's lines.
std::vector<std::string> RunProgram(const std::string& home, const char* run) {
    const std::string report = home + "road.txt";
    std::remove(report.c_str());
    setenv("TARVELIX_DIARY_ROAD_RUN", run, 1);
    const auto [ended, status] = LaunchRoadProgram("DiaryRoadProgram.Runs", home);
    unsetenv("TARVELIX_DIARY_ROAD_RUN");
    std::vector<std::string> lines = ReadLines(report);
    lines.push_back("exit: " + std::to_string(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return lines;
}

} // namespace

// The program itself: this test program started again with the home to run in, and main()'s installs.
TEST(DiaryRoadProgram, Runs) {
    const char* run = std::getenv("TARVELIX_DIARY_ROAD_RUN");
    const bool first = run && std::string(run) == "first";
    TDiaryRoad road;
    RunRoadProgram(
        road,
        [&road, first] {
            const TDateTime now = EncodeDateTime(2025, 3, 12, 9, 0, 0, 0);
            SetClock([now] { return now; });
            // main()'s modules above the data layer (LAN notices are off in a new home: nothing is sent).
            InstallProgramModules();
            // The first start finds no diary and asks for a new one; the new diary is converted.
            if (first) {
                road.NewDiaryDialog("My Diary");
            }
        },
        [&road, first] {
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            if (!DmNeighbour().IsDiaryOpen() || !road.Grid()) return;
            if (first)
                FirstRun(road);
            else
                SecondRun(road);
        });
}

TEST(DiaryRoad, AWeekIsBookedMovedAndDeletedWithTheMouseAndIsThereAfterARestart) {
    test_support::TTempFolder folder{"tarvelix-diary-road"};
    const std::string home = folder.Path();
    // A fresh home, but the record keys never wait for an Internet time server in tests.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::string all;
    for (const std::string& line : RunProgram(home, "first")) all += line + "\n";
    for (const std::string& line : RunProgram(home, "second")) all += line + "\n";
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_NE(all.find("new-diary dialog: "), std::string::npos) << all;
    EXPECT_EQ(all.find("new-diary dialog: none"), std::string::npos) << all;
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("series: on")) << all;
    EXPECT_TRUE(has("panel: Bookings for: Amy Pond; Number of hours booked:  03:00")) << all;
    EXPECT_TRUE(has("series after: off")) << all;
    for (const char* line : {"booked lesson: 2 10:00+60 Lesson Amy Pond", "booked lesson: 2 14:00+60 DNB <No Pupil>",
                             "booked lesson: 3 10:00+120 Lesson Amy Pond", "booked lesson: 4 09:00+60 Lesson Ben Bell",
                             "booked counts: 0011100 days off: -----xx"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_NE(all.find("box: Move lesson from: Thursday, 13 March 2025 - 10:00 To: Tuesday, 11 March 2025 - 11:00"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("box: Are you sure you want to delete selected lesson? Date: Friday, 14 March 2025 Time: "
                       "09:00 Please Confirm!"),
              std::string::npos)
        << all;
    const std::vector<std::string> left = {"lesson: 1 11:00+120 Lesson Amy Pond", "lesson: 2 10:00+60 Lesson Amy Pond",
                                           "lesson: 2 14:00+60 DNB <No Pupil>", "counts: 0110000 days off: -----xx",
                                           "totals: 2 lessons, 0 double"};
    for (const std::string& line : left) {
        EXPECT_TRUE(has("left " + line)) << line << "\n" << all;
        EXPECT_TRUE(has("restart " + line)) << line << "\n" << all;
    }
    EXPECT_EQ(all.find("restart lesson: 4"), std::string::npos) << "the deleted lesson stays deleted\n" << all;
    EXPECT_TRUE(has("caption: Tarvelix.NET  [Diary: My Diary] - [User: Free Access] - [Access Method: Single-user at "
                    "Local Computer]"))
        << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
    int ended = 0;
    for (size_t at = all.find("exit: 0\n"); at != std::string::npos; at = all.find("exit: 0\n", at + 1)) ++ended;
    EXPECT_EQ(ended, 2) << "both runs end well\n" << all;
}

} // namespace diary_test
