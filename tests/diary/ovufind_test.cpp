// The available-instructor search's rules: the free gaps of a day, the instructor filters and the orders
// of the instructors found.

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diary/ovufind.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"

namespace diary_test {
namespace {

std::vector<std::string> Lines(const TStrings& rows) {
    std::vector<std::string> lines;
    for (int i = 0; i < rows.Count(); ++i) lines.push_back(rows.Strings(i));
    return lines;
}

TEST(OvuFind, FreeGapsOfADayWithinTheWorkingHours) {
    Global.DateFormats[dfMedium] = "dd mmm yyyy";
    struct TCase {
        const char* name;
        std::vector<TDayBooking> bookings;
        int minGap;
        std::vector<std::string> rows; // between the header and the separator
    };
    const TCase cases[] = {
        {"back to back", {{480, 60}, {540, 60}}, 60, {"10:00|17:00=07:00"}},
        {"a booking inside a longer one", {{480, 240}, {540, 60}}, 60, {"12:00|17:00=05:00"}},
        {"only cancelled bookings", {{600, 60, true}}, 60, {"08:00|17:00=09:00"}},
        {"59 minutes is short, 60 is enough", {{539, 60}, {659, 302}}, 60, {"09:59|10:59=01:00"}},
        {"a booking before the working start", {{420, 120}}, 60, {"09:00|17:00=08:00"}},
        {"no booking at all", {}, 60, {"!"}},
        {"bookings and no gap long enough", {{480, 500}}, 60, {"#"}},
        {"gaps before, between and after", {{600, 60}, {780, 60}}, 30,
         {"08:00|10:00=02:00", "11:00|13:00=02:00", "14:00|17:00=03:00"}},
    };
    const TDateTime day = EncodeDate(2025, 3, 12);
    for (const TCase& c : cases) {
        TStringList rows;
        AddDayFreeTime(rows, day, 480, 1020, c.minGap, c.bookings);
        std::vector<std::string> expected{"12 Mar 2025"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        expected.push_back("");
        EXPECT_EQ(Lines(rows), expected) << c.name;
        for (int i = 0; i < rows.Count(); ++i)
            EXPECT_EQ(reinterpret_cast<intptr_t>(rows.Objects(i)), intptr_t(day)) << c.name;
    }
}

TEST(OvuFind, InstructorFilters) {
    // Working days: Monday bit 1 .. Sunday bit 64, and only for an active instructor.
    EXPECT_TRUE(IsOvuWorkingDay(true, 0x04, EncodeDate(2025, 3, 12)));  // Wednesday
    EXPECT_FALSE(IsOvuWorkingDay(true, 0x1F, EncodeDate(2025, 3, 16))); // Sunday
    EXPECT_TRUE(IsOvuWorkingDay(true, 0x40, EncodeDate(2025, 3, 16)));
    EXPECT_FALSE(IsOvuWorkingDay(false, 0x7F, EncodeDate(2025, 3, 12)));
    // Categories: all chosen ones, or any for none.
    EXPECT_TRUE(OvuHasCategories(0, 0));
    EXPECT_TRUE(OvuHasCategories(0x06, 0x07));
    EXPECT_FALSE(OvuHasCategories(0x06, 0x02));
    // Postcodes: at the start or after a comma, as typed.
    struct TCase {
        const char* filter;
        const char* postcodes;
        bool match;
    };
    for (const TCase& c : {TCase{"", "LS1", true}, TCase{"AB1", "AB1,CD2", true}, TCase{"AB1", "CD2,AB12", true},
                           TCase{"AB1", "XAB1", false}, TCase{"AB1", "cd2,ab1", false},
                           TCase{"AB1", "CD2, AB1", false}})
        EXPECT_EQ(OvuOperatesIn(c.filter, c.postcodes), c.match) << c.filter << " in " << c.postcodes;
}

TEST(OvuFind, OrdersOfTheInstructorsFound) {
    TVirtualData data;
    for (const char* row : {"08:30|3=Cat Cole", "12:00|2=amy Ames", "09:30|12=Bob Baker"})
        data.AddObject(row, new TAvailableTime);
    auto order = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < data.Count(); ++i) names.push_back(data.Strings(i).substr(data.Strings(i).find('=') + 1));
        return names;
    };
    // Hours ascending lists the most hours first (hours compare as text).
    EXPECT_EQ(order(), (std::vector<std::string>{"amy Ames", "Bob Baker", "Cat Cole"}));
    data.SetSort(TVirtualData::skHours, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"Cat Cole", "Bob Baker", "amy Ames"}));
    data.SetSort(TVirtualData::skBookings, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"amy Ames", "Cat Cole", "Bob Baker"}));
    data.SetSort(TVirtualData::skBookings, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"Bob Baker", "Cat Cole", "amy Ames"}));
    data.SetSort(TVirtualData::skName, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"Cat Cole", "Bob Baker", "amy Ames"}));
    data.Clear();
    EXPECT_EQ(data.Count(), 0);
}

} // namespace
} // namespace diary_test

// ---------------------------------------------------------------------------------------------- the window

#include "../face/picture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/ini.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/listview.h"
#include "people/motocat.h"
#include "people/people_module.h"
#include "real_diary_fixture.h"
#include "shell/dlg_period.h"
#include "../money/sqlite_copy.h"
#include "foundation/fn_dates.h"
#include "platform/rtl/format.h"

namespace diary_test {
namespace {

class OvuSearchBase : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        amy = OpenDiaryWithBob();
        // The diary's own first instructor is off duty.
        TDataSet* ovus = TbOvu->DataSet();
        for (ovus->First(); !ovus->Eof(); ovus->Next()) {
            if (TbOvu->OvuID->AsInteger() == 7) continue;
            ASSERT_TRUE(TbOvu->Edit(true));
            TbOvu->OvuActive->SetAsBoolean(false);
            ASSERT_TRUE(TbOvu->Post(true));
        }
        ASSERT_TRUE(TbOvu->LocateOvuID(7));
        ASSERT_TRUE(TbOvu->Edit(true));
        TbOvu->OvuActive->SetAsBoolean(true);
        TbOvu->WkPoCo->SetAsString("LS1,LS2");
        ASSERT_TRUE(TbOvu->Post(true));
        ASSERT_TRUE(TbOvu->AppendNew(true));
        TbOvu->OvuID->SetAsInteger(8);
        TbOvu->Name1->SetAsString("Cat");
        TbOvu->Name2->SetAsString("Cole");
        TbOvu->OvuActive->SetAsBoolean(true);
        TbOvu->WkDays->SetAsInteger(0x04); // Wednesdays only
        TbOvu->WkHoursSta->SetAsInteger(540);
        TbOvu->WkHoursEnd->SetAsInteger(960);
        TbOvu->WkPoCo->SetAsString("LS2");
        ASSERT_TRUE(TbOvu->Post(true));
        TbOvu->SelectInstructor(7);
        // Bob: Wednesday 10:00 for an hour and Thursday 09:00 for two (a cancelled hour beside it).
        AddLesson(EncodeDate(2025, 3, 12), 600, 60, amy);
        AddLesson(EncodeDate(2025, 3, 13), 540, 120, amy);
        AddLesson(EncodeDate(2025, 3, 13), 720, 60, amy, LsnKindLesson, LsnStatusCancelled);
        Grid()->LoadWeekData();
    }
    static std::vector<std::string> Found(TFOvuFind& f) {
        std::vector<std::string> rows;
        for (int i = 0; i < f.Data.Count(); ++i) rows.push_back(f.Data.Strings(i));
        return rows;
    }
    static std::vector<std::string> Times(TFOvuFind& f, int ovuRow) {
        const auto* t = static_cast<TAvailableTime*>(f.Data.Objects(ovuRow));
        std::vector<std::string> rows;
        for (int i = 0; i < t->Count(); ++i) rows.push_back(t->Strings(i));
        return rows;
    }
    AnsiString amy;
};

class OvuSearch : public OvuSearchBase {};

TEST_F(OvuSearch, ATimeFindsTheFreeInstructorsAndAPeriodTheirGaps) {
    Global.DateFormats[dfMedium] = "dd mmm yyyy";
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    // Wednesday 10:00 to 11:00: Bob is booked, Cat is free; the hours are Cat's week.
    f.SearchTimeClick();
    EXPECT_EQ(Found(f), (std::vector<std::string>{"00:00|0=Cat Cole"}));
    EXPECT_EQ(Times(f, 0), (std::vector<std::string>{"12 Mar 2025", "!", ""}));
    EXPECT_TRUE(f.BtnOK->Enabled());
    EXPECT_EQ(f.SelectedOvuID(), 8);
    // The week: Bob's working days with their gaps (the cancelled hour stays free), Cat's Wednesday.
    f.SearchPeriodClick();
    ASSERT_EQ(Found(f), (std::vector<std::string>{"03:00|2=Bob Baker", "00:00|0=Cat Cole"}));
    const std::vector<std::string> bob = Times(f, 0);
    ASSERT_GE(bob.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(bob.begin(), bob.begin() + 10),
              (std::vector<std::string>{"10 Mar 2025", "!", "", "11 Mar 2025", "!", "", "12 Mar 2025",
                                        "08:00|10:00=02:00", "11:00|17:00=06:00", ""}));
    ASSERT_GE(bob.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(bob.begin() + 10, bob.begin() + 14),
              (std::vector<std::string>{"13 Mar 2025", "08:00|09:00=01:00", "11:00|17:00=06:00", ""}));
    // A postcode only Cat operates in.
    f.ePostcode->SetText("LS2 4AB");
    f.SearchPeriodClick();
    EXPECT_EQ(Found(f).size(), 2u);
    f.ePostcode->SetText("LS2");
    Lif->wInt("FOvuFind", "sort", 0);
    f.eDate->Field()->SetAsDateTime(EncodeDate(2025, 3, 13));
    f.SearchTimeClick();
    EXPECT_TRUE(Found(f).empty());
    EXPECT_FALSE(f.BtnOK->Enabled());
    EXPECT_TRUE(Boxes.Has("No instructors were found for the given search criteria."));
}

// The time search's overlap test: the lesson being moved is left out, a lesson that only touches the span
// does not overlap, a cancelled lesson does; an instructor listed carries the week's hours and bookings.
TEST_F(OvuSearch, ATimeSearchTestsOverlapsAsTheLessonQueriesDo) {
    const TDateTime wednesday = EncodeDate(2025, 3, 12);
    // Bob's Wednesday: 10:00 for an hour (the fixture's), and a cancelled 14:00 for an hour.
    AnsiString ten;
    TDataSet* lessons = TbLsn->DataSet();
    for (lessons->First(); !lessons->Eof(); lessons->Next())
        if (TbLsn->LsnDate->AsDateTime() == wednesday && TbLsn->LsnTime->AsInteger() == 600)
            ten = lessons->FieldByName("SID")->AsString();
    ASSERT_FALSE(ten.empty());
    AddLesson(wednesday, 840, 60, amy, LsnKindLesson, LsnStatusCancelled);
    const struct {
        int from, till;
        bool skipTen;
        bool bobListed;
    } cases[] = {
        {600, 660, false, false}, {600, 660, true, true},  {599, 601, false, false}, {660, 720, false, true},
        {540, 600, false, true},  {840, 900, false, false}, {870, 960, true, false},
    };
    for (const auto& c : cases) {
        TFOvuFind f(nullptr, c.skipTen ? ten : AnsiString(), AnsiString(), 0, c.from, c.till, wednesday);
        f.SearchTimeClick();
        const std::vector<std::string> found = Found(f);
        const bool bob = std::find(found.begin(), found.end(), "03:00|2=Bob Baker") != found.end();
        EXPECT_EQ(bob, c.bobListed) << c.from << "-" << c.till << (c.skipTen ? " leaving out 10:00" : "");
    }
}

// SQLite runs the search's two statistics statements as they stand over a copy of the same lessons
// (dates as ISO text, so the period literals compare as dates); the sum of "Dura" over their rows must be
// the hours and bookings the window lists for each instructor.
TEST_F(OvuSearch, TheStatisticsAgreeWithSqliteRunningTheSameStatements) {
    // Another hour on Wednesday (two rows in one duration group), a do-not-book period and a cancelled
    // lesson that must not count, and a lesson of the next week outside the period.
    AddLesson(EncodeDate(2025, 3, 12), 840, 60, amy);
    AddLesson(EncodeDate(2025, 3, 14), 780, 90, amy, LsnKindDNB);
    AddLesson(EncodeDate(2025, 3, 11), 600, 45, amy, LsnKindLesson, LsnStatusCancelled);
    AddLesson(EncodeDate(2025, 3, 17), 600, 60, amy);
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    f.SearchPeriodClick();
    const std::vector<std::string> found = Found(f);
    ASSERT_EQ(found.size(), 2u);

    sqlite3* lite = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    money_test::CopyToSqlite(lite, "Lessons", {"OvuID", "LsnDate", "Dura", "Status", "LsnKind"}, "Copied");
    money_test::SqliteExec(lite, "create table Lessons(OvuID integer, LsnDate text, Dura integer, Status integer, "
                                 "LsnKind integer)");
    money_test::SqliteExec(lite, "insert into Lessons select OvuID, date(LsnDate + 2415018.5), Dura, Status, LsnKind "
                                 "from Copied");
    const char* statements[2] = {
        "SELECT SUM(Dura) as Dura\nFROM Lessons\nWHERE (OvuID = %d) and\n(LsnDate >= '%s') and\n(LsnDate <= '%s') "
        "and\n(Status <> 1) and\n(LsnKind <> 2)\nGROUP BY Dura\nORDER BY Dura",
        "select COUNT(LsnDate) as Dura\nFROM Lessons\nWHERE (OvuID = %d) and\n(LsnDate >= '%s') and\n(LsnDate <= '%s') "
        "and\n(Status <> 1) and\n(LsnKind <> 2)\nGROUP BY Dura\nORDER BY Dura"};
    const struct {
        int ovu;
        const char* name;
    } instructors[] = {{7, "Bob Baker"}, {8, "Cat Cole"}};
    std::vector<std::string> expected;
    for (const auto& i : instructors) {
        int totals[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const AnsiString sql = Format(statements[k], {i.ovu, AnsiString("2025-03-10"), AnsiString("2025-03-16")});
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
            while (sqlite3_step(st) == SQLITE_ROW) totals[k] += sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        expected.push_back(std::string(MinutesToHours(totals[0]) + "|" + IntToStr(totals[1]) + "=" + i.name));
    }
    sqlite3_close(lite);
    EXPECT_EQ(expected[0], "04:00|3=Bob Baker") << "the fixture's own figures";
    EXPECT_EQ(found, expected);
}

TEST_F(OvuSearch, AChosenGapMakesItsInstructorCurrentAndMovesTheDiaryThere) {
    AnswerNextModal([](TCustomForm* form) {
        auto* f = dynamic_cast<TFOvuFind*>(form);
        ASSERT_NE(f, nullptr);
        // Before a search OK asks for a selection.
        f->BtnOK->Click();
        f->SearchPeriodClick();
        // Bob's Wednesday 11:00 gap.
        f->ListTime->SetItemIndex(8);
        ProcessPendingEvents();
        picture::SaveGallery(*GrabControl(f), "ovu-find");
        f->BtnOK->Click();
    });
    EXPECT_EQ(FindAvailableOvu(AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12)), 7);
    EXPECT_TRUE(Boxes.Has("Please make your selection in the list above"));
    EXPECT_EQ(TbOvu->CurrentOvuID(), 7);
    EXPECT_EQ(Grid()->GetDate(), EncodeDate(2025, 3, 12));
    EXPECT_EQ(Grid()->GetTime().Minutes(), 660);
}

} // namespace
} // namespace diary_test

namespace diary_test {
namespace {

class OvuSearchWindow : public OvuSearchBase {};

TEST_F(OvuSearchWindow, TheSortMenuReordersTheListAndThePicturesFollowTheInstructor) {
    Lif->wInt("FOvuFind", "sort", 0);
    Lif->wInt("FOvuFind", "order", 0);
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->MotoCat->SetAsInteger(0x02 | 0x40);
    ASSERT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(7);
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    EXPECT_EQ(f.lSort->Caption(), "Sort by Hours");
    EXPECT_TRUE(f.MiAscending->Checked());
    f.SearchPeriodClick();
    EXPECT_FALSE(f.Progress->Visible());
    ASSERT_EQ(Found(f), (std::vector<std::string>{"03:00|2=Bob Baker", "00:00|0=Cat Cole"}));
    // By name, then descending.
    f.SortChosen(TVirtualData::skName, -1);
    EXPECT_EQ(f.lSort->Caption(), "Sort by Name");
    EXPECT_EQ(Found(f), (std::vector<std::string>{"03:00|2=Bob Baker", "00:00|0=Cat Cole"}));
    f.SortChosen(-1, 1);
    EXPECT_TRUE(f.MiDescending->Checked());
    EXPECT_FALSE(f.MiAscending->Checked());
    EXPECT_EQ(Found(f), (std::vector<std::string>{"00:00|0=Cat Cole", "03:00|2=Bob Baker"}));
    // Cat's row: Manual and Pass Plus highlighted, the rest grey.
    f.ListOvu->SetItemIndex(1);
    f.ListOvu->SetItemIndex(0);
    ProcessPendingEvents();
    const bool expected[7] = {false, true, false, false, false, false, true};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f.CatShown[i], expected[i]) << i;
    f.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&f), "instructor-search-sorted");
    f.Hide();
}

// The category edit's knob and a double click drop the people module's vehicle category picker; the
// categories ticked there name themselves in the edit and narrow the search.
TEST_F(OvuSearchWindow, TheCategoryPickerNarrowsTheSearch) {
    InstallPeople();
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->MotoCat->SetAsInteger(0x02 | 0x04);
    ASSERT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(7);
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    f.Show();
    // Ticks the boxes of the bits and confirms; the picker opened on what the edit held.
    const auto tick = [](int set, int* openedOn) {
        AnswerNextModal([set, openedOn](TCustomForm* form) {
            auto* picker = dynamic_cast<TFMotoCat*>(form);
            ASSERT_NE(picker, nullptr);
            *openedOn = 0;
            for (int i = 0; i < 7; ++i) {
                if (picker->Boxes[i]->Selected()) *openedOn |= 1 << i;
                picker->Boxes[i]->SetSelected((set >> i) & 1);
            }
            picker->OK->Click();
        });
    };
    int openedOn = -1;
    tick(0x02, &openedOn);
    EXPECT_EQ(f.eCategory->KnopkaKind(), knopEllipsis) << "the edit shows its knob";
    f.eCategory->ClickKnopku();
    EXPECT_EQ(PendingModalAnswers(), 0) << "the knob opens the picker";
    EXPECT_EQ(openedOn, 0);
    EXPECT_EQ(f.eCategory->Text(), "Manual");
    tick(0x02 | 0x04, &openedOn);
    f.eCategory->OnDblClick(f.eCategory);
    EXPECT_EQ(PendingModalAnswers(), 0) << "a double click opens the picker";
    EXPECT_EQ(openedOn, 0x02);
    EXPECT_EQ(f.eCategory->Text(), "Manual, Automatic");
    f.SearchPeriodClick();
    EXPECT_EQ(Found(f), (std::vector<std::string>{"00:00|0=Cat Cole"}));
    ClearTestAnswers();
    InstallPeopleNeighbour(nullptr);
    f.Hide();
}

// "Set Period" opens the period dialog on the search's two dates and gives them the period chosen there;
// Cancel leaves them.
TEST_F(OvuSearchWindow, SetPeriodChoosesThePeriodOfThePeriodSearch) {
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    TPeriod openedOn{};
    AnswerNextModal([&](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFSelectPeriod*>(form);
        ASSERT_NE(dialog, nullptr);
        openedOn = dialog->Period();
        dialog->MoveClick(TFSelectPeriod::puWeek, 1);
        dialog->OkClick();
    });
    f.BtnSetPeriod->Click();
    EXPECT_EQ(PendingModalAnswers(), 0) << "the button opens the period dialog";
    EXPECT_EQ(openedOn.Start, EncodeDate(2025, 3, 10));
    EXPECT_EQ(openedOn.End, EncodeDate(2025, 3, 16));
    EXPECT_EQ(f.ePeriodFrom->Field()->AsDateTime(), EncodeDate(2025, 3, 17));
    EXPECT_EQ(f.ePeriodTill->Field()->AsDateTime(), EncodeDate(2025, 3, 23));
    AnswerNextModalWith(mrCancel);
    f.BtnSetPeriod->Click();
    EXPECT_EQ(f.ePeriodFrom->Field()->AsDateTime(), EncodeDate(2025, 3, 17));
    ASSERT_NE(f.lAlternative, nullptr);
    EXPECT_EQ(f.lAlternative->HelpKeyword(), "Q_3401-Alternative_OVU_Search.htm");
}

// The searches read their edits whole: an empty search date is today and an empty period date the
// "Invalid period" warning, as before; a date, time or gap typed wrong or emptied is refused at its edit
// and nothing is searched.
TEST_F(OvuSearchWindow, ATypedValueIsTakenWholeOrRefusedBeforeAnySearch) {
    struct TCase {
        const char* What;
        TfcDbEditScroll* TFOvuFind::*Edit;
        const char* Typed; // after emptying the edit
        bool Period;       // the period search, else the time search
        const char* Refusal;  // the error hint; empty: searched or warned
        const char* Warning;  // a box shown
    };
    const TCase cases[] = {
        {"no day of February", &TFOvuFind::eDate, "31022025", false,
         "Invalid value for the field Date\rThe text typed is not a valid date\rType the date as DD MM YYYY", ""},
        {"from emptied", &TFOvuFind::eFrom, "", false, "Field 'From' must have a value", ""},
        {"gap emptied", &TFOvuFind::eMinGap, "", true, "Field 'Minimum' must have a value", ""},
        {"gap too long", &TFOvuFind::eMinGap, "2100", true,
         "Invalid value for the field Minimum\rThe allowed range is 00:01 to 20:00", ""},
        {"period start emptied", &TFOvuFind::ePeriodFrom, "", true, "", "Invalid period"},
        {"date emptied: today", &TFOvuFind::eDate, "", false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
        f.Show();
        TfcDbEditScroll* edit = f.*c.Edit;
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        SimulateText(edit, c.Typed);
        ErrHint->HideHint();
        const bool searched = !*c.Refusal && !*c.Warning;
        // The search button pressed as a user presses it: the focus leaves the edit for the button.
        SimulateClick(c.Period ? f.BtnSearchPeriod : f.BtnSearchTime, 4, 4);
        ProcessPendingEvents();
        EXPECT_EQ(ErrHint->ErrShowing(), *c.Refusal != 0);
        if (*c.Refusal) {
            EXPECT_EQ(ErrHint->HintText(), c.Refusal);
            EXPECT_TRUE(edit->Focused());
        }
        if (*c.Warning) {
            EXPECT_TRUE(Boxes.Has(c.Warning));
            EXPECT_TRUE(edit->Focused()) << "the focus stayed on the pressed button, not the empty date";
        }
        // A search always ends with its list or the box saying none was found.
        EXPECT_EQ(!Found(f).empty() || Boxes.Has("No instructors were found for the given search criteria."), searched);
        if (searched) {
            EXPECT_EQ(f.eDate->Field()->AsDateTime(), std::floor(Date()));
        }
        ErrHint->HideHint();
    }
}

TEST_F(OvuSearchWindow, CancelStopsThePeriodSearchWithinOneInstructorDay) {
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    // The first pending message run of the search presses Cancel; the bar is up meanwhile.
    bool barShown = false;
    int position = 0;
    const Cardinal press = WM_USER + 77;
    auto saved = Application->OnMessage;
    Application->OnMessage = [&](TMessage& m, bool& handled) {
        if (m.Msg != press) return;
        handled = true;
        barShown = f.Progress->Visible();
        position = f.Progress->Position();
        f.CancelClick();
    };
    PostMessage(f.Handle(), press, 0, 0);
    f.SearchPeriodClick();
    Application->OnMessage = saved;
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(f.Progress->Visible());
    EXPECT_FALSE(f.Searching());
    // The diary's own instructor is off duty and has no days to walk: the bar stepped past it and the
    // messages ran; Bob, the next one, was never walked.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(f.Data.Count(), 0);
    // With the off-duty instructor gone, the cancel comes after Bob's first day.
    TDataSet* ovus = TbOvu->DataSet();
    for (ovus->First(); !ovus->Eof();) {
        if (TbOvu->OvuActive->AsBoolean()) {
            ovus->Next();
            continue;
        }
        ASSERT_TRUE(TbOvu->Delete(true)) << LastJixError;
    }
    Application->OnMessage = [&](TMessage& m, bool& handled) {
        if (m.Msg != press) return;
        handled = true;
        position = f.Progress->Position();
        f.CancelClick();
    };
    PostMessage(f.Handle(), press, 0, 0);
    f.SearchPeriodClick();
    Application->OnMessage = saved;
    EXPECT_EQ(position, 1);
    ASSERT_EQ(f.Data.Count(), 1);
    ASSERT_EQ(Times(f, 0).size(), 3u);
    EXPECT_NE(Times(f, 0)[0].find("10 Mar 2025"), std::string::npos);
}

} // namespace
} // namespace diary_test

namespace diary_test {
namespace {

class OvuSearchChoice : public OvuSearchBase {};

// OK takes what the user selected: a list whose row was unselected by a Ctrl+click is named, with the
// focus in it, and the dialog stays open; with a row selected in each list it closes.
TEST_F(OvuSearchChoice, OkWithoutASelectedRowNamesTheListAndKeepsTheDialog) {
    TFOvuFind f(nullptr, AnsiString(), AnsiString(), 0, 600, 660, EncodeDate(2025, 3, 12));
    f.Show();
    SimulateClick(f.BtnSearchPeriod, 4, 4);
    ProcessPendingEvents();
    ASSERT_GT(f.Data.Count(), 0);
    struct TCase {
        const char* What;
        TListView* TFOvuFind::*Unselected; // the list whose selected row is Ctrl+clicked; null for none
    };
    const TCase cases[] = {{"no instructor selected", &TFOvuFind::ListOvu},
                           {"no time selected", &TFOvuFind::ListTime},
                           {"both selected", nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        f.SetModalResult(mrNone);
        SimulateClick(f.ListOvu, 20, 5);
        SimulateClick(f.ListTime, 20, 5);
        ASSERT_EQ(f.ListOvu->ItemIndex(), 0);
        ASSERT_EQ(f.ListTime->ItemIndex(), 0);
        if (c.Unselected) {
            TListView* list = f.*c.Unselected;
            SimulateClick(list, 20, 5, mbLeft, ssCtrl);
            ASSERT_EQ(list->ItemIndex(), -1) << "the Ctrl+click took the selection away";
            SimulateClick(f.eMinGap, 4, 4); // the focus elsewhere before OK
        }
        SimulateClick(f.BtnOK, 4, 4);
        ProcessPendingEvents();
        if (c.Unselected) {
            EXPECT_TRUE(Boxes.Has("Please make your selection in the list above"));
            EXPECT_EQ(f.ModalResult(), mrNone);
            EXPECT_TRUE((f.*c.Unselected)->Focused());
        } else {
            EXPECT_FALSE(Boxes.Has("Please make your selection in the list above"));
            EXPECT_EQ(f.ModalResult(), mrOk);
        }
    }
}

} // namespace
} // namespace diary_test
