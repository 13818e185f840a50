// The road of a user through the name order and the year calendar: a new diary with an instructor, two
// pupils and bookings written by the program's booking road; Filter > Sort Order > by Last Name rewrites
// both bars last name first, and so they stay after the program is started again; Tools > Show Year
// Calendar then shows the instructor's booked days in bold (a cancelled lesson too) and a day with only a
// do-not-book period, or only another instructor's lesson, plain.

#include <fstream>
#include <string>
#include <vector>

#include "data/dm_tabfun.h"
#include "face/fcctrl_calendar.h"
#include "face/fcmenu.h"
#include "platform/rtl/dateutils.h"
#include "road_fixture.h"
#include "shell/diary_seam.h"
#include "shell/dlg_period.h"
#include "shell/dm_seam.h"
#include "support/temp_folder.h"

namespace {

// The day of the current month.
TDateTime DayOfThisMonth(int day) {
    Word y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    return EncodeDate(y, m, Word(day));
}

AnsiString BookThroughTheProgram(int ovuID, const AnsiString& pupil, int day, int start, int duration) {
    TBooking booking;
    booking.OvuID = ovuID;
    booking.PupSID = pupil;
    booking.LsnDate = DayOfThisMonth(day);
    booking.LsnTime = Word(start);
    booking.Dura = Word(duration);
    return DmNeighbour().BookLesson(booking) ? booking.LsnSID : AnsiString();
}

// The first start: a new diary, its people and bookings, then the surname order.
void FirstStart(TRoad& road) {
    road.State("new");
    const int bob = TbOvu->AddInstructor("Bob", "Baker");
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    DmNeighbour().SelectInstructor(bob);
    DmNeighbour().SelectPupil(amy);
    int booked = 0;
    booked += !BookThroughTheProgram(bob, amy, 10, 600, 60).empty();
    TLesson cancelled;
    cancelled.LsnSID = BookThroughTheProgram(bob, ben, 12, 660, 90);
    booked += !cancelled.LsnSID.empty();
    DmNeighbour().ToggleCancelled(&cancelled);
    booked += !BookThroughTheProgram(bob, "D", 14, 540, 480).empty();
    booked += !BookThroughTheProgram(1, amy, 20, 600, 60).empty();
    road.Note("bookings written: " + std::to_string(booked));
    DmNeighbour().SelectInstructor(bob);
    DmNeighbour().SelectPupil(amy);
    road.State("booked");
    road.Click("byLastName1");
    road.State("sorted");
    // The menu marks the order when it opens.
    road.Click("SortOrder1");
    road.Note(std::string("last name checked: ") + (FMain->byLastName1->Checked() ? "yes" : "no"));
    road.Picture("road-sort-order");
}

// The next start: the same diary and order; the year calendar.
void NextStart(TRoad& road) {
    road.State("restarted");
    road.Click("SortOrder1");
    road.Note(std::string("last name still checked: ") + (FMain->byLastName1->Checked() ? "yes" : "no"));
    road.Click("ShowYearCalendar1");
    TFYearCalendar* calendar = FindYearCalendar();
    road.Note(std::string("year calendar: ") + (calendar ? "open" : "missing"));
    if (!calendar) return;
    Application->ProcessMessages();
    for (int day : {10, 12, 14, 20, 11})
        road.Note("day " + std::to_string(day) + ": " + (calendar->Calendar1->IsBold(DayOfThisMonth(day)) ? "bold" : "plain"));
    road.Picture("road-year-calendar", calendar);
    road.Picture("road-restarted");
    calendar->Close();
}

} // namespace

TEST(SortAndCalendarRoadProgram, Runs) {
    TRoad road;
    const char* home = std::getenv("TARVELIX_ROAD_HOME");
    const bool first = home && ReadLines(std::string(home) + "run.txt") == std::vector<std::string>{"1"};
    RunRoadProgram(
        road,
        [&road, first] {
            if (!first) return;
            // A fresh home: the first start asks for a new diary, then about the common tables.
            road.NewDiaryDialog("Road Diary");
        },
        [&road, first] {
            if (first)
                FirstStart(road);
            else
                NextStart(road);
        });
}

TEST(SortAndCalendarRoad, TheSurnameOrderLastsAndTheYearCalendarShowsBookedDays) {
    test_support::TTempFolder folder{"tarvelix-road-sort"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::string all;
    for (const char* run : {"1", "2"}) {
        std::ofstream(home + "run.txt") << run << "\n";
        const auto [ended, status] = LaunchRoadProgram("SortAndCalendarRoadProgram.Runs", home);
        for (const std::string& line : ReadLines(home + "road.txt")) all += line + "\n";
        EXPECT_TRUE(ended) << "the program did not end\n" << all;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run;
    }
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("new-diary dialog: Create New Diary")) << all;
    EXPECT_TRUE(has("bookings written: 4")) << all;
    EXPECT_NE(all.find("booked instructor bar: [2] Bob Baker (M)"), std::string::npos) << all;
    EXPECT_NE(all.find("] Amy Pond (M)"), std::string::npos) << all;
    EXPECT_NE(all.find("sorted instructor bar: [2] Baker Bob (M)"), std::string::npos) << all;
    EXPECT_NE(all.find("] Pond Amy (M)"), std::string::npos) << all;
    EXPECT_TRUE(has("last name checked: yes")) << all;
    EXPECT_TRUE(has("last name still checked: yes")) << all;
    EXPECT_NE(all.find("restarted instructor bar: [2] Baker Bob (M)"), std::string::npos) << all;
    EXPECT_NE(all.find("restarted pupil bar: ["), std::string::npos) << all;
    EXPECT_NE(all.find("] Pond Amy (M)", all.find("restarted pupil bar")), std::string::npos) << all;
    EXPECT_TRUE(has("year calendar: open")) << all;
    EXPECT_TRUE(has("day 10: bold")) << all;
    EXPECT_TRUE(has("day 12: bold")) << all;
    EXPECT_TRUE(has("day 14: plain")) << all;
    EXPECT_TRUE(has("day 20: plain")) << all;
    EXPECT_TRUE(has("day 11: plain")) << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
}
