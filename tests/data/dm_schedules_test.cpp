// Payment schedule runs: the due dates of daily, weekly and monthly schedules from a fixed run date (a
// start on the 31st included), which schedules give jobs, the jobs handed to the processor window and the
// text of a job.

#include <algorithm>

#include "lessons_fixture.h"
#include "shell/reports_seam.h"

namespace data_test {
namespace {

// The schedule processor window: the jobs it was shown, as their texts.
class TJobWindow : public TReportsNeighbour {
public:
    // The call is counted before the cast, so Shown tells that the window was called even if the
    // dataset is of another type. The jobs are copied as strings because the dataset goes when the
    // run ends, and the test looks at them only after that.
    void ShowScheduleJobs(TComponent*, TDataSet* jobs) override {
        ++Shown;
        auto* list = dynamic_cast<CTbJob*>(jobs);
        if (!list) return;
        for (list->First(); !list->Eof(); list->Next()) {
            TStringList lines;
            list->GetJobText(lines);
            // The first line of a job's text is the label "Name:" padded to 16 characters, then
            // the name. Cutting 16 characters from "Name:           Fuel" leaves "Fuel", and with
            // the date the entry reads "Fuel 2024-06-08".
            Jobs.push_back(std::string(lines[0].substr(16)) + " " +
                           std::string(FormatDateTime("yyyy-mm-dd", list->JobDate->AsDateTime())));
            Texts.push_back(std::string(lines.Text()));
        }
    }
    int Shown = 0;
    std::vector<std::string> Jobs, Texts;
};

class Schedules : public TLessonsTest {
protected:
    // Both switches have to be set: a new module starts with SchedulesON false and ScheduleOffHere
    // true, and either of these alone stops a run.
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallReportsNeighbour(&Window);
        DM->SchedulesON = true;
        DM->ScheduleOffHere = false;
    }
    // Window is a member of the fixture, so it is unhooked before the base tears down and before
    // the member itself is destroyed.
    void TearDown() override {
        InstallReportsNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    // The tests fill this by position, so the order of the members matters: a member put in the
    // middle would shift the values after it without an error wherever the types convert.
    struct TSchedule {
        const char* Name;
        TDateTime Start;
        int Interval = 0; // 0 daily, 1 weekly, 2 monthly
        // A bit for each weekday from Monday: 1 is Monday, 8 Thursday, 64 Sunday. In a weekly
        // schedule 0 stands for every day.
        int WeekDays = 0;
        int Account = 1;  // 0 franchise, 1 expenses
        int Payer = 0;
        // Zero means the schedule never ran; LastJobDate is then left unset.
        TDateTime LastJob = 0;
        bool Disabled = false;
        // Zero means no end date; another value also sets the DateTillEnab flag.
        TDateTime Until = 0;
    };
    // A failed ASSERT leaves only this function, not the test that called it, so a row that was
    // not added shows up later as missing jobs too.
    static void AddSchedule(const TSchedule& s) {
        ASSERT_TRUE(TbSch->AppendNew(true)) << LastJixError;
        TbSch->ScheduleName->SetAsString(s.Name);
        TbSch->StaDate->SetAsDateTime(s.Start);
        TbSch->Interval->SetAsInteger(s.Interval);
        TbSch->WeekDays->SetAsInteger(s.WeekDays);
        TbSch->Account->SetAsInteger(s.Account);
        TbSch->PayerID->SetAsInteger(s.Payer);
        TbSch->PayerName->SetAsString(s.Payer ? "Bob Baker" : "");
        TbSch->Amount->SetAsCurrency(Currency(25));
        TbSch->PayMethod->SetAsString("Cheque");
        if (s.LastJob != 0) TbSch->LastJobDate->SetAsDateTime(s.LastJob);
        TbSch->ScheduleDisab->SetAsBoolean(s.Disabled);
        TbSch->DateTillEnab->SetAsBoolean(s.Until != 0);
        if (s.Until != 0) TbSch->DateTill->SetAsDateTime(s.Until);
        ASSERT_TRUE(TbSch->Post(true)) << LastJixError;
    }
    // Copies the list the last DueDatesDaily, DueDatesWeekly or DueDatesMonthly call left. The
    // cases below share one table object and each expects just its own dates, so those calls must
    // start from an empty list.
    static std::vector<std::string> DueDates() {
        std::vector<std::string> dates;
        for (int i = 0; i < TbSch->DueDates.Count(); ++i) dates.push_back(std::string(TbSch->DueDates[i]));
        return dates;
    }
    TJobWindow Window;
};

TEST_F(Schedules, DueDatesFromAFixedRunDate) {
    // Earlier than each start date in the table, so the start alone decides the first due date.
    const TDateTime never = EncodeDate(1957, 4, 21);
    struct TCase {
        const char* What;
        int Interval;
        int Days; // weekdays for weekly, the day of the month for monthly
        // From is the day of the last job and is left out; Run is counted in. From 9 June to Run
        // 10 June gives 10 June alone, and no date comes before Start.
        TDateTime Start, From, Run;
        std::vector<std::string> Dates;
    } cases[] = {
        {"daily, never ran, started three days ago", 0, 0, EncodeDate(2024, 6, 7), never, EncodeDate(2024, 6, 10),
         {"07 Jun 2024, Fri", "08 Jun 2024, Sat", "09 Jun 2024, Sun", "10 Jun 2024, Mon"}},
        {"daily, ran yesterday", 0, 0, EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 9), EncodeDate(2024, 6, 10),
         {"10 Jun 2024, Mon"}},
        {"Mondays and Thursdays, last ran on Tuesday", 1, 1 | 8, EncodeDate(2024, 6, 10), EncodeDate(2024, 6, 11),
         EncodeDate(2024, 6, 14), {"13 Jun 2024, Thu"}},
        {"Sundays", 1, 64, EncodeDate(2024, 6, 1), never, EncodeDate(2024, 6, 17),
         {"02 Jun 2024, Sun", "09 Jun 2024, Sun", "16 Jun 2024, Sun"}},
        {"no weekday: every day", 1, 0, EncodeDate(2024, 6, 8), never, EncodeDate(2024, 6, 9),
         {"08 Jun 2024, Sat", "09 Jun 2024, Sun"}},
        {"the 15th, never ran", 2, 15, EncodeDate(2024, 3, 15), never, EncodeDate(2024, 6, 20),
         {"15 Mar 2024, Fri", "15 Apr 2024, Mon", "15 May 2024, Wed", "15 Jun 2024, Sat"}},
        {"the 31st falls on each month's last day", 2, 31, EncodeDate(2024, 1, 31), never, EncodeDate(2024, 5, 31),
         {"31 Jan 2024, Wed", "29 Feb 2024, Thu", "31 Mar 2024, Sun", "30 Apr 2024, Tue", "31 May 2024, Fri"}},
        {"the 30th in a common year's February", 2, 30, EncodeDate(2023, 1, 30), EncodeDate(2023, 1, 30),
         EncodeDate(2023, 3, 29), {"28 Feb 2023, Tue"}},
        {"started after the run date", 2, 20, EncodeDate(2024, 6, 20), never, EncodeDate(2024, 6, 19),
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Set before the call, because the date functions get only the start and the last job as
        // dates and take the end of the range from here.
        TbSch->RunDate = c.Run;
        if (c.Interval == 0) TbSch->DueDatesDaily(c.Start, c.From);
        if (c.Interval == 1) TbSch->DueDatesWeekly(c.Days, c.Start, c.From);
        if (c.Interval == 2) TbSch->DueDatesMonthly(c.Days, c.Start, c.From);
        EXPECT_EQ(DueDates(), c.Dates);
    }
}

TEST_F(Schedules, ARunHandsTheDueJobsOfActiveSchedulesToTheWindow) {
    const TDateTime today = EncodeDate(2024, 6, 10);
    // The clock stands at 07:00, not midnight: a time of day must not keep today's job from being
    // due.
    FixClock(today + EncodeTime(7, 0, 0, 0));
    AddSchedule({"Fuel", today - 2});
    AddSchedule({"Off", today - 2, 0, 0, 1, 0, 0, true});
    // Started on 1 June and ended on 9 June, without a job so far. An end date before the run date
    // drops the whole schedule, its missed days included.
    AddSchedule({"Ended", today - 9, 0, 0, 1, 0, 0, false, today - 1});
    // A franchise schedule needs a payer: with payer 0 it gives no job, while the next one, with
    // payer 7, gives 9 and 10 June.
    AddSchedule({"Nobody pays", today - 2, 0, 0, 0, 0});
    AddSchedule({"Franchise", today - 1, 0, 0, 0, 7});
    AddSchedule({"Not yet", today + 1});
    // The last job is today's, so no day is left between it and the run date.
    AddSchedule({"Done today", today - 5, 0, 0, 1, 0, today});
    // Monthly from 31 January with the last job on 30 April: between 1 May and 10 June only 31 May
    // is due.
    AddSchedule({"Rent", EncodeDate(2024, 1, 31), 2, 0, 1, 0, EncodeDate(2024, 4, 30)});
    TbSch->RunDueSchedules();
    EXPECT_EQ(Window.Shown, 1);
    // Sorted, so that the check does not depend on the order in which the schedules are gone
    // through.
    std::vector<std::string> jobs = Window.Jobs;
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs, (std::vector<std::string>{"Franchise 2024-06-09", "Franchise 2024-06-10", "Fuel 2024-06-08",
                                              "Fuel 2024-06-09", "Fuel 2024-06-10", "Rent 2024-05-31"}));
    EXPECT_EQ(TbSch->Jobs(), nullptr) << "the jobs go with the run";
    EXPECT_EQ(StatusLinesWith("DMT-2901"), 0);
    // Stops the test here if there is no job, as the lines below read the first text.
    ASSERT_FALSE(Window.Texts.empty());
    EXPECT_EQ(Window.Texts[0].substr(0, 16), "Name:           ");
    EXPECT_NE(Window.Texts[0].find("\nPayment Method: Cheque"), std::string::npos) << Window.Texts[0];
    EXPECT_NE(Window.Texts[0].find("\nAccount:        Expenses"), std::string::npos) << Window.Texts[0];
}

TEST_F(Schedules, NoRunWhileSchedulesAreOffOrNothingIsDue) {
    const TDateTime today = EncodeDate(2024, 6, 10);
    FixClock(today);
    AddSchedule({"Fuel", today - 2});
    // Each switch is tried alone: first SchedulesON is off while ScheduleOffHere allows the run,
    // then the other way round.
    DM->SchedulesON = false;
    TbSch->RunDueSchedules();
    DM->SchedulesON = true;
    DM->ScheduleOffHere = true;
    TbSch->RunDueSchedules();
    EXPECT_EQ(Window.Shown, 0);
    DM->ScheduleOffHere = false;
    ASSERT_TRUE(TbSch->LocateSID(TbSch->SIDField->AsString()));
    ASSERT_TRUE(TbSch->Edit(true));
    // Both switches allow a run by now, so only the missing due date can keep the window closed.
    TbSch->LastJobDate->SetAsDateTime(today);
    ASSERT_TRUE(TbSch->Post(true));
    TbSch->RunDueSchedules();
    EXPECT_EQ(Window.Shown, 0) << "no job: no window";
}

} // namespace
} // namespace data_test
