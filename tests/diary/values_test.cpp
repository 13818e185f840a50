// The diary's value types: times of day with their out-of-range flag, periods and their strict overlap,
// booking requests, the lesson record's texts, highlights, test centres and cell formats.

#include <gtest/gtest.h>

#include "data/dm_hilite.h"
#include "data/dm_lesson.h"
#include "diary/diarybase.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "shell/diary_seam.h"

namespace {

// Pins down the rules of the diary's small value types by building them directly in memory,
// without opening a diary. Several tests run a table of cases and stream the input into the
// failure message, so a broken case names itself. What they share is process-wide: the format
// settings, which some tests change halfway, and the date formats in Global. SetUp puts both into
// a known state before a test, and TearDown restores the format settings, so a changed time
// separator does not reach the tests that follow.
class Values : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings() = TFormatSettings::EnglishGB();
        // Global outlives a test, so emptying the formats keeps one set elsewhere, as the reminder
        // test does with dfMedium, away from the date texts expected here.
        Global.DateFormats = {};
    }
    void TearDown() override { FormatSettings() = TFormatSettings::EnglishGB(); }
};

TEST_F(Values, TimesClampToTheDayAndFlagWhatTheyClamped) {
    struct TCase {
        int Stored, Minutes;
        bool Flag;
    };
    // The cases stand on both edges of the day: 1440 is one minute too many and becomes 1439 with
    // the flag, while 1439 itself fits. At the lower edge -5 becomes 0 with the flag, while a true
    // 0 has none.
    for (const TCase& c : {TCase{1440, 1439, true}, TCase{1439, 1439, false}, TCase{-5, 0, true}, TCase{0, 0, false},
                           TCase{600, 600, false}}) {
        THMTime t(c.Stored);
        EXPECT_EQ(t.Minutes(), c.Minutes) << c.Stored;
        EXPECT_EQ(t.OutOfRange(), c.Flag) << c.Stored;
    }
    // A clamped sum keeps its flag; a copy or an assignment stores the minutes again with the flag clear.
    const THMTime late = THMTime(23 * 60) + THMTime(120);
    // 1380 + 120 gives 1500, which is past the last minute of the day.
    EXPECT_EQ(late.Minutes(), 1439);
    EXPECT_TRUE(late.OutOfRange());
    THMTime copy(late);
    EXPECT_FALSE(copy.OutOfRange());
    THMTime assigned;
    assigned = late;
    EXPECT_EQ(assigned.Minutes(), 1439);
    EXPECT_FALSE(assigned.OutOfRange());
    // The two now differ in their flag only, so comparison goes by the minutes alone.
    EXPECT_FALSE(late != assigned);
    // 60 - 90 gives -30, so a difference is clamped at the lower edge just as a sum is at the
    // upper one.
    EXPECT_TRUE((THMTime(60) - THMTime(90)).OutOfRange());
    EXPECT_EQ((THMTime(60) - THMTime(90)).Minutes(), 0);
    EXPECT_TRUE(THMTime(10) < THMTime(11));
    EXPECT_TRUE(THMTime(12) > THMTime(11));
}

TEST_F(Values, TimesReadAndWriteTheirTexts) {
    // Seconds are dropped, not rounded: 10 * 60 + 45 is 645, although 59 seconds have passed.
    EXPECT_EQ(THMTime(EncodeTime(10, 45, 59, 0)).Minutes(), 645);
    EXPECT_EQ(THMTime(645).GetTime(), EncodeTime(10, 45, 0, 0));
    EXPECT_EQ(THMTime(5).GetText(), "00:05");
    EXPECT_EQ(THMTime(600).GetText(), "10:00");
    EXPECT_EQ(THMTime(545).GetHour(), 9);
    EXPECT_EQ(THMTime(545).GetMinute(), 5);
    struct TCase {
        const char* Text;
        int Minutes;
        bool Flag;
    };
    // A lone number is an hour, and blanks or underscores beside the digits are skipped, so "9:_5"
    // is 9 * 60 + 5 = 545. "25:00" is a time too late and is flagged, but a text without a number
    // gives 0 with no flag: the flag cannot tell "abc" from midnight.
    for (const TCase& c : {TCase{"8", 480, false}, TCase{"8:3", 483, false}, TCase{" 8:_0", 480, false},
                           TCase{"9:_5", 545, false}, TCase{"25:00", 1439, true}, TCase{"abc", 0, false},
                           TCase{"", 0, false}}) {
        THMTime t{AnsiString(c.Text)};
        EXPECT_EQ(t.Minutes(), c.Minutes) << c.Text;
        EXPECT_EQ(t.OutOfRange(), c.Flag) << c.Text;
    }
    // The locale's separator is the one read and written.
    FormatSettings().TimeSeparator = '.';
    EXPECT_EQ(THMTime(AnsiString("9.30")).Minutes(), 570);
    EXPECT_EQ(THMTime(570).GetText(), "09.30");
}

TEST_F(Values, PeriodsKeepTheirMembersConsistentAndOverlapStrictly) {
    THMPeriod p;
    // The end lies before the start. The bare difference, 540 - 600, would be flagged, but the
    // period gives a plain zero duration.
    p.SetSE(600, 540);
    EXPECT_EQ(p.Duration().Minutes(), 0);
    EXPECT_FALSE(p.Duration().OutOfRange());
    // 1400 + 100 would be 1500. The end stops at 1439 with its flag clear, so a caller cannot
    // learn from End() that the period was cut.
    p.SetSD(1400, 100);
    EXPECT_EQ(p.End().Minutes(), 1439);
    EXPECT_FALSE(p.End().OutOfRange());
    EXPECT_EQ(THMPeriod(540, 60).End().Minutes(), 600);

    struct TCase {
        int StartA, DuraA, StartB, DuraB;
        bool Overlap;
    };
    // Periods that only touch do not overlap: 540+60 ends at 600, where the other begins, and one
    // minute more makes them collide. An empty period overlaps when it lies inside the other, as
    // 600 does in 540 to 660, but not when it stands on the other's start.
    for (const TCase& c : {TCase{540, 60, 600, 60, false}, TCase{540, 61, 600, 60, true}, TCase{600, 0, 540, 120, true},
                           TCase{600, 0, 600, 60, false}, TCase{540, 60, 560, 10, true}}) {
        const THMPeriod a(c.StartA, c.DuraA), b(c.StartB, c.DuraB);
        EXPECT_EQ(a.Overlaps(b), c.Overlap) << c.StartA << "+" << c.DuraA << " / " << c.StartB << "+" << c.DuraB;
        EXPECT_EQ(b.Overlaps(a), c.Overlap) << "the other way";
    }
}

TEST_F(Values, ABookingRequestClearsToNoChargeGivenAndNoDates) {
    TBooking b;
    b.PupSID = "P1";
    b.Charge = Currency(12);
    b.HourRate = Currency(30);
    b.LsnDate = 45000;
    b.Clear();
    // The rate clears to -1 but the charge to zero, so code that looks for an unset value must
    // test the two differently.
    EXPECT_EQ(b.HourRate, Currency(-1));
    EXPECT_EQ(b.Charge, Currency());
    EXPECT_EQ(b.LsnDate, NullDate);
    EXPECT_EQ(b.InvDate, NullDate);
    EXPECT_TRUE(b.PupSID.empty());
    EXPECT_EQ(BookKindString(1), "Test");
    EXPECT_EQ(BookKindString(2), "DNB");
    // A number without a kind of its own falls back to "Lesson".
    EXPECT_EQ(BookKindString(7), "Lesson");
}

TEST_F(Values, GroupItemsGiveTheirPartsOnlyWhenTheMarksArePresent) {
    TGroupList list;
    AddGroupItem(list, "Amy Pond", "P1", "G1");
    list.Add("Only a name");
    // Character 1 ends the name, but the pupil's key counts only when character 2 closes it, so
    // "P2" is not given out below.
    list.Add(AnsiString("Half\x01P2"));
    EXPECT_EQ(GroupItemName(list, 0), "Amy Pond");
    EXPECT_EQ(GroupItemPupSID(list, 0), "P1");
    EXPECT_EQ(GroupItemGrpSID(list, 0), "G1");
    EXPECT_EQ(GroupItemName(list, 1), "Only a name");
    EXPECT_EQ(GroupItemPupSID(list, 1), "");
    EXPECT_EQ(GroupItemName(list, 2), "Half");
    EXPECT_EQ(GroupItemPupSID(list, 2), "") << "no character 2";
    EXPECT_EQ(GroupItemGrpSID(list, 2), "");
}

TEST_F(Values, PupilNamesJoinUpToTheLimit) {
    TLesson l;
    for (const char* name : {"Amy", "Ben", "Cal"}) AddGroupItem(l.Pupils, name, "K", "G");
    // The dots appear only when pupils are left out: a limit of 2 cuts three names, a limit of 3
    // does not, and 0 means no limit.
    EXPECT_EQ(l.GetPupilsStr(2), "Amy, Ben...");
    EXPECT_EQ(l.GetPupilsStr(0), "Amy, Ben, Cal");
    EXPECT_EQ(l.GetPupilsStr(3), "Amy, Ben, Cal");
    l.Pupils.Insert(1, "");
    EXPECT_EQ(l.GetPupilsStr(0), "Amy, Ben, Cal") << "an empty item is skipped";
    // A lesson record copies its pupils item by item; Clear empties them and marks no hours counted.
    TLesson copy(l);
    // The empty item is counted here, though the joined text skips it. Code that needs the number
    // of named pupils cannot rely on Count().
    EXPECT_EQ(copy.Pupils.Count(), 4);
    l.Clear();
    EXPECT_EQ(l.Pupils.Count(), 0);
    EXPECT_EQ(l.HoursCount, -1);
    EXPECT_EQ(copy.GetPupilsStr(0), "Amy, Ben, Cal");
}

TEST_F(Values, CellTextsFollowTheFormatAndStopAtItsFirstEmptyItem) {
    TLesson l;
    AddGroupItem(l.Pupils, "Amy Pond", "P1", "G1");
    AddGroupItem(l.Pupils, "Ben Bell", "P2", "G2");
    l.LsnTime = 570;
    l.TestTime = 630;
    l.Dura = 90;
    l.Subject = "Leeds North";
    // The raw value counts ten-thousandths, so 425000 is 42.50.
    l.Charge = Currency::FromRaw(425000);
    l.HoursCount = 135;
    l.CellPhone = "07700 900123";
    l.Vehicle = "Manual";
    auto format = [](std::initializer_list<std::pair<int, const char*>> items) {
        TCellFormat f;
        int i = 0;
        for (auto [item, caption] : items) {
            f.Items[size_t(i)] = item;
            // The index moves on only here, after the item is stored, so an item and its caption
            // share one slot.
            f.Captions[size_t(i++)] = caption;
        }
        return f;
    };
    struct TCase {
        TCellFormat Format;
        const char* Text;
    };
    // In the first case item 0 ends the text, so the hours after it are not written although 135
    // are counted. The pound sign stands in a literal of its own because the 4 after it would
    // otherwise be read as part of the hex escape.
    const TCase cases[] = {
        {format({{1, ""}, {4, "Duration: "}, {0, ""}, {7, "Hours: "}}), "Amy Pond\r\nBen Bell\r\nDuration: 01:30"},
        {format({{2, "Pickup: "}, {5, "in "}, {3, "at "}, {6, ""}}), "Pickup: 09:30\nin Leeds North\nat 10:30\n\xA3" "42.50"},
        {format({{7, "Hours: "}, {10, "Mob: "}, {17, ""}}), "Hours: 02:15\nMob: 07700 900123\nManual"},
        {format({}), ""},
        // A label typed without its blank after the colon still stands apart from the value.
        {format({{6, "Fee:"}, {4, "Time:"}, {5, ":"}}), "Fee: \xA3" "42.50\nTime: 01:30\n: Leeds North"},
    };
    for (const TCase& c : cases) EXPECT_EQ(l.GetDrawingText(c.Format), c.Text);
    // Without a counted hours figure the whole item goes, caption and all.
    l.HoursCount = -1;
    // Unlike item 0, an hours item without a figure does not end the text: the subject after it is
    // still written.
    EXPECT_EQ(l.GetDrawingText(format({{4, "D "}, {7, "Hours: "}, {5, "S "}})), "D 01:30\nS Leeds North");
}

TEST_F(Values, HintsTellEachKindOfBooking) {
    TLesson l;
    l.LsnDate = EncodeDate(2025, 3, 12);
    l.LsnTime = 570;
    l.TestTime = 630;
    l.Dura = 90;
    l.Course = "Manual";
    l.Subject = "Leeds North";
    l.Charge = Currency(42);
    AddGroupItem(l.Pupils, "Amy Pond", "P1", "G1");
    AddGroupItem(l.Pupils, "Ben Bell", "P2", "G2");
    struct TCase {
        Word Kind;
        const char* Text;
    };
    // InfoStr(1) names one pupil, hence the dots after Amy. A test shows LsnTime 570 as its pickup
    // and TestTime 630 as its start; a DNB booking has neither pupil nor charge lines, and its
    // subject becomes the thing to do.
    for (const TCase& c : {
             TCase{LsnKindTest, "Pupil:\tAmy Pond...\nDate:\t12 Mar 2025\nTest in:\tLeeds North\nPickup:\t09:30\n"
                                "Starts:\t10:30\nDuration:\t01:30\nCharge:\t\xA3" "42.00"},
             TCase{LsnKindDNB, "Date:\t12 Mar 2025\nTime:\t09:30\nDuration:\t01:30\nTo do:\tLeeds North"},
             TCase{LsnKindLesson, "Pupil:\tAmy Pond...\nDate:\t12 Mar 2025\nTime:\t09:30\nDuration:\t01:30\n"
                                  "Course:\tManual\nSubject:\tLeeds North\nCharge:\t\xA3" "42.00"},
         }) {
        l.LsnKind = c.Kind;
        EXPECT_EQ(l.InfoStr(1), c.Text) << c.Kind;
    }
    // The end of a booking past midnight is clamped and flagged; the lock and update flags are bits.
    l.LsnTime = 23 * 60;
    l.Dura = 120;
    EXPECT_TRUE(l.REndTime().OutOfRange());
    l.WLocked(true);
    l.WPdaNeedUpdate(true);
    EXPECT_EQ(l.Flags, 3);
    // Both flags together made 3, one bit each; clearing one must leave the other set.
    l.WLocked(false);
    EXPECT_FALSE(l.RLocked());
    EXPECT_TRUE(l.RPdaNeedUpdate());
}

TEST_F(Values, HighlightsComeByKindAndCourseWithADefaultForTheRest) {
    THiliteList list;
    for (const char* course : {"DNB", "TEST", "Default", "Motorway"})
        list.AddHilite(course, new THilite(course, TColor(0x112233), clBlack));
    struct TCase {
        Word Kind;
        const char* Course;
        const char* Entry; // "" for the default entry
    };
    // The kind decides before the course, so a DNB booking with the course "Motorway" still gets
    // "DNB". A lesson without a course takes the entry named "Default", and course names match
    // whatever their case. An unknown course or kind gets the nameless built-in entry, which is
    // not the one named "Default".
    for (const TCase& c : {TCase{LsnKindDNB, "Motorway", "DNB"}, TCase{LsnKindTest, "", "TEST"},
                           TCase{LsnKindLesson, "", "Default"}, TCase{LsnKindLesson, "motorway", "Motorway"},
                           TCase{LsnKindLesson, "Night", ""}, TCase{5, "Motorway", ""}}) {
        TLesson l;
        l.LsnKind = c.Kind;
        l.Course = c.Course;
        list.AssignHilite(l);
        THilite* h = list.HiliteOfLesson(l);
        EXPECT_EQ(h->Abbreviation, c.Entry) << c.Kind << " " << c.Course;
        if (!*c.Entry) EXPECT_EQ(l.HiliteIdx, -1);
    }
    // The default entry: no name, a grey body, black text; it stays when the list is cleared.
    list.Clear();
    TLesson none;
    list.AssignHilite(none);
    EXPECT_EQ(list.HiliteOfLesson(none)->Background, TColor(0x00E0E0E0));
    EXPECT_EQ(list.HiliteOfLesson(none)->Text, clBlack);
    EXPECT_TRUE(list.HiliteOfLesson(none)->Abbreviation.empty());
}

// Test times are stored with the locale's time separator: a computer whose separator is not ":" must
// not lose them to the built-in list.
TEST_F(Values, TestCentresKeepTheTimesWrittenWithEitherSeparator) {
    struct TCase {
        char Separator;
        const char* Times;
        const char* Kept;
    };
    // Kept times are rewritten as two-digit hours and minutes with ":" and a line end after each,
    // whatever separator was read. Times outside the day are dropped here, not clamped as THMTime
    // does: "24:00" and "10:60" vanish.
    for (const TCase& c : {TCase{':', "9:30\r\n24:00\r\nabc\r\n10:60\r\n08:05", "09:30\r\n08:05\r\n"},
                           TCase{'.', "09.30\r\n14.42\r\n9:15", "09:30\r\n14:42\r\n09:15\r\n"},
                           TCase{'.', "25.00\r\n9.5x", ""}}) {
        FormatSettings().TimeSeparator = c.Separator;
        TTestCentreList centres;
        centres.AddCentre("Leeds", c.Times);
        // The centre stays listed even when none of its times is kept, as in the last case. The
        // lines below read entry 0, so a wrong count ends the test here.
        ASSERT_EQ(centres.Count(), 1);
        EXPECT_EQ(centres.Name(0), "Leeds");
        EXPECT_EQ(centres.TestTimes(0), c.Kept) << c.Times;
    }
}

TEST_F(Values, CellFormatsReadTheirTextsAndCompact) {
    TCellFormat f;
    CellFormatFromText(f, DefaultTestFormat);
    EXPECT_EQ(f.Items[0], 2);
    EXPECT_EQ(f.Captions[0], "Pickup: ");
    EXPECT_EQ(f.Captions[2], "in ");
    EXPECT_EQ(f.Items[5], 0);
    // A line is an item number, a blank and a caption, in which an underscore stands for a blank.
    // The unreadable first line still uses up slot 0, and the eighth finds no slot.
    CellFormatFromText(f, "x caption\r\n3 at_\r\n1 \r\n4 a\r\n5 b\r\n6 c\r\n7 d\r\n8 e");
    EXPECT_EQ(f.Items[0], 0) << "not a number";
    EXPECT_EQ(f.Items[6], 7) << "only seven lines";
    // Cell texts stop at the first empty item, so the hole in slot 0 would hide the rest.
    // Compacting turns 0, 3, 1, 4, 5, 6, 7 into 3, 1, 4, 5, 6, 7, 0, with the captions moving
    // along.
    CellFormatCompact(f);
    EXPECT_EQ(f.Items[0], 3);
    EXPECT_EQ(f.Captions[0], "at ");
    EXPECT_EQ(f.Items[5], 7);
    EXPECT_EQ(f.Items[6], 0);
    EXPECT_EQ(f.Captions[6], "");
}

} // namespace
