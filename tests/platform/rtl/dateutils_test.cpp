/*
 * Checks date arithmetic, formatting, parsing and clock functions built on a TDateTime: a double
 * whose whole part counts days from 1899-12-30 and whose fraction is the time of day. Expected
 * results come from a generated calendar table, hand-written case rows and round trips. Decode
 * gathers the seven decoded fields into a Parts, and DecodesTo compares them and prints the
 * decoded value on a mismatch. Tests that depend on the current date use the DateClock fixture,
 * which installs a fixed clock and removes it afterwards. The clock and the TZ variable are
 * process-wide state, so the tests that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/rtl/dateutils.h"

namespace {

// Reference rows written by gen_date_table.py.
struct CalendarRow {
    // dow counts from Sunday = 1 to Saturday = 7. nextMonth and thirteenBack are not dates but
    // serials: the row's day moved by +1 and by -13 months.
    int serial, year, month, day, dow, isoWeek, dayOfYear, nextMonth, thirteenBack;
};
const CalendarRow kCalendar[] = {
#include "platform/rtl/date_table.inc"
};

TFormatSettings British() {
    return TFormatSettings::EnglishGB();
}

struct Parts {
    Word y, m, d, h, n, s, ms;
};

// Parts holds the out-parameters in the order year, month, day, hour, minute, second, millisecond,
// so a braced list such as {2026, 3, 5, 14, 7, 0, 0} can stand for an expected moment.
Parts Decode(TDateTime dt) {
    Parts p{};
    DecodeDateTime(dt, p.y, p.m, p.d, p.h, p.n, p.s, p.ms);
    return p;
}

::testing::AssertionResult DecodesTo(TDateTime dt, Parts want) {
    const Parts p = Decode(dt);
    if (p.y == want.y && p.m == want.m && p.d == want.d && p.h == want.h && p.n == want.n && p.s == want.s &&
        p.ms == want.ms)
        return ::testing::AssertionSuccess();
    // The raw double is printed along with the decoded fields, because two different doubles can
    // decode to the same fields.
    return ::testing::AssertionFailure() << dt << " decodes to " << p.y << "-" << p.m << "-" << p.d << " "
                                         << p.h << ":" << p.n << ":" << p.s << "." << p.ms;
}

// Fixes "now" at 2026-06-15 10:30 for every test of the fixture.
class DateClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed year 2026 is what the parsing tests rely on when a text has no year or only
        // two digits of it.
        SetClock([] { return EncodeDateTime(2026, 6, 15, 10, 30, 0, 0); });
    }
    // A null clock brings the system clock back, so a test that replaced the fixture's clock does
    // not affect later ones.
    void TearDown() override { SetClock(nullptr); }
};

} // namespace

TEST(DateUtils, CalendarAgreesWithReferenceTable) {
    // An empty or cut-off table would let the loop below pass without checking anything, so the
    // size is asserted first.
    ASSERT_GT(std::size(kCalendar), 4000u);
    for (const CalendarRow& r : kCalendar) {
        SCOPED_TRACE(r.serial);
        EXPECT_EQ(EncodeDate(r.year, r.month, r.day), r.serial);
        // Adding 0.75 means 18:00 only for serials from 0 upwards. With -2 the sum would be -1.25,
        // which is 06:00 on day -1, so the table's own dates must not lie before the epoch.
        const TDateTime afternoon = r.serial + 0.75;
        EXPECT_TRUE(DecodesTo(afternoon, {Word(r.year), Word(r.month), Word(r.day), 18, 0, 0, 0}));
        EXPECT_EQ(DayOfWeek(afternoon), r.dow);
        // DayOfTheWeek counts from Monday = 1 to Sunday = 7, so the table's Sunday 1 becomes 7 and
        // its Monday 2 becomes 1.
        EXPECT_EQ(DayOfTheWeek(afternoon), r.dow == 1 ? 7 : r.dow - 1);
        EXPECT_EQ(WeekOfTheYear(afternoon), r.isoWeek);
        EXPECT_EQ(DayOfTheYear(afternoon), r.dayOfYear);
        // This compares two functions with each other instead of with the table: February has 29
        // days exactly when the year is a leap year.
        EXPECT_EQ(IsLeapYear(r.year), DaysInAMonth(r.year, 2) == 29);
        // Before 1899-12-30 the time of day is subtracted from the day.
        auto at1800 = [](int serial) { return serial >= 0 ? serial + 0.75 : serial - 0.75; };
        // The moved day can lie before the epoch even when the row does not: 1900-06-15 less 13
        // months is 1899-05-15. The comparison can be exact because 0.75 has an exact binary form.
        EXPECT_EQ(IncMonth(afternoon, 1), at1800(r.nextMonth));
        EXPECT_EQ(IncMonth(afternoon, -13), at1800(r.thirteenBack));
    }
}

TEST(DateUtils, EveryDayFromYear1To9999RoundTrips) {
    // The starting "previous day" is 0 January of year 1, so the first serial must decode to 1
    // January to count as its successor.
    Word py = 1, pm = 1, pd = 0;
    long count = 0;
    // 2958465 is 9999-12-31, the last supported day. It is the whole part of MaxDateTime.
    for (int serial = static_cast<int>(MinDateTime); serial <= 2958465; ++serial, ++count) {
        Word y, m, d;
        DecodeDate(serial, y, m, d);
        // Each day follows the one before it in the calendar.
        const bool next = (y == py && m == pm && d == pd + 1) ||
                          (y == py && m == pm + 1 && d == 1 && pd == DaysInAMonth(py, pm)) ||
                          (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
        // FAIL leaves the test at the first bad day. Otherwise one shifted day could report an
        // error for millions of days after it.
        if (!next || EncodeDate(y, m, d) != serial)
            FAIL() << "serial " << serial << " decodes to " << y << "-" << m << "-" << d;
        py = y, pm = m, pd = d;
    }
    // From -693593 to 2958465 inclusive there are 2958465 + 693593 + 1 = 3652059 days. Together
    // with the successor check, this rules out skipped or repeated days.
    EXPECT_EQ(count, 3652059);
    EXPECT_EQ(py, 9999);
    EXPECT_EQ(MinDateTime, EncodeDate(1, 1, 1));
    EXPECT_EQ(DayOfWeek(MinDateTime), 2); // Monday
    EXPECT_TRUE(DecodesTo(MaxDateTime, {9999, 12, 31, 23, 59, 59, 999}));
}

TEST(DateUtils, EncodeRejectsInvalidParts) {
    // The odd start value shows whether a failed Try function writes to its output; it must still
    // be 123 after all the refusals.
    TDateTime dt = 123;
    EXPECT_FALSE(TryEncodeDate(2021, 2, 29, dt));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, dt));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, dt));
    EXPECT_FALSE(TryEncodeDate(2020, 13, 1, dt));
    EXPECT_FALSE(TryEncodeDate(2020, 4, 31, dt));
    // Hour 24 is refused here with all other parts zero, although IsValidTime accepts the same
    // values further down. It is valid as a time but cannot be encoded as a fraction of a day.
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, dt));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, dt));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, dt));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, dt));
    EXPECT_EQ(dt, 123);
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, dt));
    struct TimeCase {
        Word h, n, s, ms;
        bool valid;
    };
    // 24:00:00.000 ends a day; nothing later on hour 24 exists.
    const TimeCase times[] = {{0, 0, 0, 0, true},    {23, 59, 59, 999, true}, {24, 0, 0, 0, true},
                              {24, 0, 0, 1, false},  {24, 0, 1, 0, false},    {24, 1, 0, 0, false},
                              {25, 0, 0, 0, false},  {0, 60, 0, 0, false},    {0, 0, 0, 1000, false}};
    for (const TimeCase& c : times)
        EXPECT_EQ(IsValidTime(c.h, c.n, c.s, c.ms), c.valid) << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // The date is valid, so the refusal comes from hour 24 alone: it is not carried over into 2
    // January.
    EXPECT_FALSE(TryEncodeDateTime(2026, 1, 1, 24, 0, 0, 0, dt));
    EXPECT_TRUE(IsValidDate(1600, 2, 29));
    // Century years are leap years only when divisible by 400, so 1600 has a 29 February and 1900
    // does not.
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    // The exception is caught by hand because its text is checked too; FAIL covers the case where
    // nothing is thrown.
    try {
        EncodeDate(2021, 2, 29);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
    try {
        EncodeTime(25, 0, 0, 0);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
}

TEST(DateUtils, NegativeValuesCountTimeForwardsFromMidnight) {
    // The whole part -1 selects 1899-12-29 and the fraction 0.25 is read as 06:00 forwards from
    // that midnight. Hence -1.25 is later than -1.0, although the number is smaller.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_TRUE(DecodesTo(-1.25, {1899, 12, 29, 6, 0, 0, 0}));
    // The whole part is zero, so -0.25 and 0.25 both stand for 1899-12-30 06:00.
    EXPECT_TRUE(DecodesTo(-0.25, {1899, 12, 30, 6, 0, 0, 0}));
    EXPECT_TRUE(DecodesTo(-1.0, {1899, 12, 29, 0, 0, 0, 0}));
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    EXPECT_EQ(DateOf(-1.25), -1.0);
    // Values within the first day before the epoch have date +0.0, one bit pattern with 0.
    for (TDateTime t : {-0.5, -0.25, -0.0}) {
        EXPECT_EQ(DateOf(t), 0.0) << t;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so only the sign bit shows whether a negative
        // zero came back.
        EXPECT_FALSE(std::signbit(DateOf(t))) << t;
    }
    // Along the time line: 1899-12-30 06:00 minus 7 hours is 1899-12-29 23:00.
    EXPECT_TRUE(DecodesTo(IncHour(-0.25, -7), {1899, 12, 29, 23, 0, 0, 0}));
    // 06:00 plus 20 hours is 26:00, which is 02:00 on the next day. Adding 20/24 to -1.25 directly
    // would give about -0.42, which reads as 10:00.
    EXPECT_TRUE(DecodesTo(IncHour(-1.25, 20), {1899, 12, 30, 2, 0, 0, 0}));
    EXPECT_TRUE(DecodesTo(IncMinute(0.0, -1), {1899, 12, 29, 23, 59, 0, 0}));
    // Plain addition would give 1.75, which is 1899-12-31 18:00. The value has to be moved on the
    // time line first: -1 + 0.25 + 3 = 2.25.
    EXPECT_TRUE(DecodesTo(IncDay(-1.25, 3), {1900, 1, 1, 6, 0, 0, 0}));
    // On the time line -1.25 lies at -0.75. The distance to 0.5 is 1.25 days, to 0.25 exactly 1
    // and to 0.24 only 0.99, and the result keeps whole days only.
    EXPECT_EQ(DaysBetween(-1.25, 0.5), 1);
    EXPECT_EQ(DaysBetween(-1.25, 0.25), 1);
    EXPECT_EQ(DaysBetween(-1.25, 0.24), 0);
    EXPECT_TRUE(DecodesTo(IncMonth(-1.25, 1), {1900, 1, 29, 6, 0, 0, 0}));
}

TEST(DateUtils, DecodeTimeRoundsToTheNearestMillisecond) {
    struct Case {
        Integer msOfDay; // an exact millisecond
        double offset;   // added, in milliseconds
        Parts want;
    };
    const Case cases[] = {
        {0, 0.4, {2026, 3, 5, 0, 0, 0, 0}},
        {0, 0.6, {2026, 3, 5, 0, 0, 0, 1}},
        {999, 0.49, {2026, 3, 5, 0, 0, 0, 999}},
        {999, 0.51, {2026, 3, 5, 0, 0, 1, 0}},
        {59999, 0.9995, {2026, 3, 5, 0, 1, 0, 0}},
        {3599999, 0.6, {2026, 3, 5, 1, 0, 0, 0}},
        {43200000, -0.4, {2026, 3, 5, 12, 0, 0, 0}},
        {43200000, -0.6, {2026, 3, 5, 11, 59, 59, 999}},
        {86399999, 0.4, {2026, 3, 5, 23, 59, 59, 999}},
        // Rounds up into the next day's midnight: the date moves too.
        {86399999, 0.9995, {2026, 3, 6, 0, 0, 0, 0}},
        {86399999, 0.6, {2026, 3, 6, 0, 0, 0, 0}},
    };
    const TDateTime day = EncodeDate(2026, 3, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msOfDay + c.offset);
        // The fraction is computed directly because EncodeTime takes whole milliseconds and could
        // not express the offsets below one.
        const TDateTime dt = day + (c.msOfDay + c.offset) / MSecsPerDay;
        EXPECT_TRUE(DecodesTo(dt, c.want));
        // The weekday has to follow the same rounding as the date. For 86399999.6 ms on 5 March
        // the decoded date is 6 March, so the weekday must be that of 6 March.
        EXPECT_EQ(DayOfWeek(dt), DayOfWeek(EncodeDate(c.want.y, c.want.m, c.want.d)));
    }
    // Every millisecond of a day encodes and decodes to itself, far from 1899 too.
    for (const TDateTime base : {0.0, 2958465.0, -693593.0, 45000.0}) {
        // Stepping by 997 ms takes 86660 samples per base day. As 997 and 1000 share no factor,
        // each millisecond value from 0 to 999 still turns up.
        for (Integer ms = 0; ms < MSecsPerDay; ms += 997) {
            // For ms = 3988000 this gives hour 1, minute 66 % 60 = 6, second 3988 % 60 = 28 and
            // millisecond 0.
            const Word h = ms / 3600000, n = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
            const TDateTime t = EncodeTime(h, n, s, z);
            // Before the epoch the time is subtracted, since the fraction counts away from zero
            // there. At 2958465 neighbouring doubles are about 0.04 ms apart, so the sum is
            // inexact and decoding has to round to recover the millisecond.
            const TDateTime dt = base >= 0 ? base + t : base - t;
            Word h2, n2, s2, z2;
            DecodeTime(dt, h2, n2, s2, z2);
            ASSERT_TRUE(h == h2 && n == n2 && s == s2 && z == z2) << base << " " << ms;
        }
    }
}

TEST(DateUtils, IncMonthClipsTheDayAndKeepsTheTime) {
    struct Case {
        Parts from;
        Integer months;
        Parts want;
    };
    // The day is cut to the length of the target month and the time stays. 2021-05-31 less 13
    // months lands in April 2020 and becomes the 30th. A month's last day does not stick to month
    // ends: 30 November gives 30 December.
    const Case cases[] = {
        {{2020, 1, 31, 9, 15, 0, 0}, 1, {2020, 2, 29, 9, 15, 0, 0}},
        {{2021, 1, 31, 9, 15, 0, 0}, 1, {2021, 2, 28, 9, 15, 0, 0}},
        {{2021, 3, 31, 0, 0, 0, 0}, -1, {2021, 2, 28, 0, 0, 0, 0}},
        {{2024, 3, 31, 0, 0, 0, 0}, -1, {2024, 2, 29, 0, 0, 0, 0}},
        {{2020, 12, 31, 23, 59, 59, 999}, 2, {2021, 2, 28, 23, 59, 59, 999}},
        {{2021, 5, 31, 0, 0, 0, 0}, -13, {2020, 4, 30, 0, 0, 0, 0}},
        {{2021, 1, 15, 0, 0, 0, 0}, -1, {2020, 12, 15, 0, 0, 0, 0}},
        {{2021, 1, 15, 0, 0, 0, 0}, 0, {2021, 1, 15, 0, 0, 0, 0}},
        {{2020, 2, 29, 0, 0, 0, 0}, 12, {2021, 2, 28, 0, 0, 0, 0}},
        {{2020, 2, 29, 0, 0, 0, 0}, 48, {2024, 2, 29, 0, 0, 0, 0}},
        {{1, 1, 31, 0, 0, 0, 0}, 1, {1, 2, 28, 0, 0, 0, 0}},
        {{9999, 11, 30, 0, 0, 0, 0}, 1, {9999, 12, 30, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Parts& f = c.from;
        SCOPED_TRACE(std::to_string(f.y) + "-" + std::to_string(f.m) + "-" + std::to_string(f.d) + " " +
                     std::to_string(c.months));
        EXPECT_TRUE(
            DecodesTo(IncMonth(EncodeDateTime(f.y, f.m, f.d, f.h, f.n, f.s, f.ms), c.months), c.want));
    }
    EXPECT_TRUE(DecodesTo(IncYear(EncodeDate(2020, 2, 29), 1), {2021, 2, 28, 0, 0, 0, 0}));
    // The supported years are 1 to 9999; a step past either end throws instead of returning a
    // value that could not be decoded.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
}

TEST(DateUtils, PartsAndComparisons) {
    const TDateTime dt = EncodeDateTime(2024, 2, 10, 13, 45, 30, 250);
    EXPECT_EQ(YearOf(dt), 2024);
    EXPECT_EQ(MonthOf(dt), 2);
    EXPECT_EQ(DayOf(dt), 10);
    EXPECT_EQ(HourOf(dt), 13);
    EXPECT_EQ(MinuteOf(dt), 45);
    EXPECT_EQ(SecondOf(dt), 30);
    EXPECT_EQ(MilliSecondOf(dt), 250);
    EXPECT_EQ(DateOf(dt), EncodeDate(2024, 2, 10));
    // Next to a day number above 45000 the fraction keeps fewer bits than it has alone, so the
    // time is compared with a tolerance, while the whole day above can be compared exactly.
    EXPECT_NEAR(TimeOf(dt), EncodeTime(13, 45, 30, 250), 1e-9);
    EXPECT_EQ(DaysInMonth(dt), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    // A month that does not exist has 0 days; the function does not throw.
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);
    // The first index is 1 for leap years and 0 for others; the second is the month counted from
    // 1.
    EXPECT_EQ(MonthDays[1][2], 29);
    EXPECT_EQ(MonthDays[0][12], 31);
    EXPECT_EQ(StartOfTheMonth(dt), EncodeDate(2024, 2, 1));
    EXPECT_TRUE(DecodesTo(EndOfTheMonth(dt), {2024, 2, 29, 23, 59, 59, 999}));
    Word y, m, d, dow;
    // The return value tells whether the year is a leap year, not whether decoding worked: for
    // 2023 it is false and the weekday is still filled in.
    EXPECT_TRUE(DecodeDateFully(dt, y, m, d, dow));
    EXPECT_EQ(dow, 7); // a Saturday
    EXPECT_FALSE(DecodeDateFully(EncodeDate(2023, 1, 1), y, m, d, dow));
    EXPECT_EQ(dow, 1); // a Sunday

    // ISO weeks start on Monday and belong to the year that holds their Thursday. Friday
    // 2021-01-01 is therefore in week 53 of 2020, and Tuesday 2024-12-31 is already in week 1 of
    // 2025.
    EXPECT_EQ(WeekOfTheYear(EncodeDate(2021, 1, 1)), 53);
    EXPECT_EQ(WeekOfTheYear(EncodeDate(2021, 1, 4)), 1);
    EXPECT_EQ(WeekOfTheYear(EncodeDate(2024, 12, 31)), 1);

    EXPECT_EQ(CompareDate(dt, EncodeDate(2024, 2, 10)), 0);
    EXPECT_EQ(CompareDate(dt, EncodeDate(2024, 2, 11)), -1);
    EXPECT_EQ(CompareDate(dt, EncodeDate(2024, 2, 9) + 0.99), 1);
    EXPECT_TRUE(SameDate(dt, EncodeDate(2024, 2, 10) + 0.01));
    EXPECT_FALSE(SameDate(-1.25, -0.25));
    EXPECT_EQ(DaysBetween(dt, IncDay(dt, 30)), 30);
    // The arguments are in reverse order and the gap is one millisecond short of 30 days, so the
    // result is a positive count of 29 full days.
    EXPECT_EQ(DaysBetween(IncDay(dt, 30), IncMilliSecond(dt, 1)), 29);
    EXPECT_TRUE(DecodesTo(IncWeek(dt, -1), {2024, 2, 3, 13, 45, 30, 250}));
    EXPECT_TRUE(DecodesTo(IncSecond(dt, 30), {2024, 2, 10, 13, 46, 0, 250}));
}

TEST(DateUtils, OutOfRangeValuesDecodeToZerosWithoutHarm) {
    // The last two values lie one day outside the supported range at either end; the others are
    // far outside it or not a number at all.
    for (const TDateTime bad : {1e12, -1e12, std::nan(""), 2958466.5, -693594.5}) {
        Word y = 1, m = 1, d = 1;
        DecodeDate(bad, y, m, d);
        EXPECT_EQ(y + m + d, 0);
        EXPECT_EQ(DayOfWeek(bad), 0);
        // With month and weekday 0 there is no name to look up. Each name field must come out
        // empty, which leaves just the three spaces of the format.
        EXPECT_EQ(FormatDateTime("ddd dddd mmm mmmm", bad, British()), "   ");
    }
}

TEST(DateUtils, FormatDateTimeLetters) {
    TFormatSettings fs = British();
    const TDateTime dt = EncodeDateTime(2026, 3, 5, 14, 7, 9, 45); // a Thursday
    struct Case {
        const char* format;
        const char* want;
    };
    // "mm" means minutes after an hour field and the month elsewhere, so "mm/dd/yyyy hh:mm" prints
    // 03 first and 07 last, while "nn" is minutes in either place. Letter case is ignored. Any
    // am/pm form switches the hours to the 12-hour clock: 14 becomes 2. Quoted text is copied,
    // even when its closing quote is absent.
    const Case cases[] = {
        {"d/m/yy", "5/3/26"},
        {"dd/mm/yyyy", "05/03/2026"},
        {"DD MMM YYYY", "05 Mar 2026"},
        {"y yyy", "26 2026"},
        {"ddd dddd", "Thu Thursday"},
        {"mmm mmmm", "Mar March"},
        {"ddddd", "05/03/2026"},
        {"dddddd", "05 March 2026"},
        {"h:n:s.z", "14:7:9.45"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"hh:mm", "14:07"},
        {"HH:MM:SS", "14:07:09"},
        {"hh:mm am/pm", "02:07 pm"},
        {"h:mm AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"hh:mm:ss.zzz ampm", "02:07:09.045 PM"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "05/03/2026 14:07:09"},
        {"", "05/03/2026 14:07:09"},
        {"\"day\" d 'of' mmmm", "day 5 of March"},
        {"'h' hh", "h 14"},
        {"yyyy-mm-dd hh.nn", "2026-03-05 14.07"},
        {"YYYY-MM-DD HH.NN.SS", "2026-03-05 14.07.09"},
        {"dd mmm yyyy, ddd", "05 Mar 2026, Thu"},
        {"dddd, mmmm d, yyyy hh:mm am/pm", "Thursday, March 5, 2026 02:07 pm"},
        {"mm/dd/yyyy hh:mm", "03/05/2026 14:07"},
        {"d mmm yy", "5 Mar 26"},
        {"[x] & #", "[x] & #"},
        {"'unterminated", "unterminated"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, dt, fs), c.want) << c.format;

    // "c" leaves the time out when it is exactly midnight.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2026, 3, 5), fs), "05/03/2026");
    // The 12-hour clock has no hour 0: 00:30 prints as 12:30 am, and noon as 12:00 pm.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0), fs), "12:30 am");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 0, 0, 0), fs), "12:00 pm");
    EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(11, 59, 0, 0), fs), "11:59 AM");
    EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(5, 1, 1), fs), "0005");

    // Separators, names and nested formats come from the settings.
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = "vorm.";
    fs.TimePMString = "nachm.";
    // The name arrays count from 0: index 2 is March, and index 4 is Thursday because the days
    // start with Sunday.
    fs.ShortMonthNames[2] = "Mrz";
    fs.LongDayNames[4] = "Donnerstag";
    // '/' and ':' in a format stand for the separators of the settings, here '-' and '.'; other
    // punctuation is copied as it is.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", dt, fs), "05-03-2026 14.07");
    EXPECT_EQ(FormatDateTime("c", dt, fs), "2026-03-05 14.07.09");
    EXPECT_EQ(FormatDateTime("d mmm, dddd", dt, fs), "5 Mrz, Donnerstag");
    EXPECT_EQ(FormatDateTime("h ampm", dt, fs), "2 nachm.");
    EXPECT_EQ(DateToStr(dt, fs), "2026-03-05");
    EXPECT_EQ(TimeToStr(dt, fs), "14.07.09");
    EXPECT_EQ(DateTimeToStr(dt, fs), "2026-03-05 14.07.09");

    // A format that names itself stops after two levels instead of recursing.
    fs.ShortDateFormat = "c";
    EXPECT_NO_THROW(FormatDateTime("c", dt, fs));
}

TEST_F(DateClock, StrToDateReadsTheShortDateOrder) {
    const TFormatSettings gb = British();
    TFormatSettings us = British();
    us.ShortDateFormat = "mm/dd/yyyy";
    TFormatSettings iso = British();
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    TFormatSettings noWindow = British();
    noWindow.TwoDigitYearCenturyWindow = 0;
    TFormatSettings dotted = British();
    dotted.ShortDateFormat = "dd.mm.yyyy";
    dotted.DateSeparator = '.';
    TFormatSettings upperUs = British();
    upperUs.ShortDateFormat = "MM-DD-YYYY";
    upperUs.DateSeparator = '-';

    struct Case {
        const TFormatSettings* fs;
        const char* text;
        int y, m, d; // y == 0: not a valid date
    };
    // With the clock in 2026, two-digit years fall between 1976 and 2075: 76 gives 1976 and 75
    // gives 2075. A window of 0 keeps the current century, so 99 gives 2099. Four digits are taken
    // literally, so 0026 is the year 26. A leading four-digit year is read as year, month, day
    // even in the British order.
    const Case cases[] = {
        {&gb, "05/03/2026", 2026, 3, 5},
        {&gb, "5/3/2026", 2026, 3, 5},
        {&gb, "  5 / 3 / 2026  ", 2026, 3, 5},
        {&gb, "29/02/2024", 2024, 2, 29},
        {&gb, "5/3", 2026, 3, 5},
        {&gb, "5/3/26", 2026, 3, 5},
        {&gb, "5/3/76", 1976, 3, 5},
        {&gb, "5/3/75", 2075, 3, 5},
        {&gb, "5/3/0026", 26, 3, 5},
        {&gb, "2026/03/05", 2026, 3, 5},
        {&us, "3/5/2026", 2026, 3, 5},
        {&us, "3/5", 2026, 3, 5},
        {&iso, "2026-03-05", 2026, 3, 5},
        {&iso, "3-5", 2026, 3, 5},
        {&iso, "26-3-5", 2026, 3, 5},
        {&noWindow, "5/3/99", 2099, 3, 5},
        {&dotted, "05.03.2026", 2026, 3, 5},
        {&upperUs, "03-05-2026", 2026, 3, 5},
        {&gb, "", 0, 0, 0},
        {&gb, "   ", 0, 0, 0},
        {&gb, "abc", 0, 0, 0},
        {&gb, "5", 0, 0, 0},
        {&gb, "29/02/2023", 0, 0, 0},
        {&gb, "31/04/2026", 0, 0, 0},
        {&gb, "5/13/2026", 0, 0, 0},
        {&gb, "0/3/2026", 0, 0, 0},
        {&gb, "5-3-2026", 0, 0, 0},
        {&gb, "5/3/2026x", 0, 0, 0},
        {&gb, "5//3/2026", 0, 0, 0},
        {&gb, "5/3/10000", 0, 0, 0},
        {&gb, "5/3/2026/1", 0, 0, 0},
        {&gb, "65541/3/2026", 0, 0, 0}, // would wrap to 5 in 16 bits
        {&gb, "5/3/2026 10:00", 0, 0, 0},
        {&us, "13/5/2026", 0, 0, 0},
        {&dotted, "05/03/2026", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The values -7 and -8 tell the two failure paths apart: the Try function must leave its
        // output alone, and the Def function must return the default it was given.
        TDateTime dt = -7;
        const bool ok = TryStrToDate(c.text, dt, *c.fs);
        if (c.y == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(dt, -7);
            EXPECT_EQ(StrToDateDef(c.text, -8, *c.fs), -8);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(dt, EncodeDate(c.y, c.m, c.d));
        }
    }
    try {
        StrToDate("31/02/2026", gb);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'31/02/2026' is not a valid date");
    }
}

TEST_F(DateClock, StrToTimeAndDateTime) {
    const TFormatSettings gb = British();
    TFormatSettings dots = British();
    dots.TimeSeparator = '.';
    dots.DecimalSeparator = ',';
    dots.TimeAMString = "vorm.";
    dots.TimePMString = "nachm.";
    struct Case {
        const TFormatSettings* fs;
        const char* text;
        int h, n, s, ms; // h < 0: not a valid time
    };
    // A lone number is a time only with an am/pm marker: "2 pm" passes and "2" does not. Digits
    // after the decimal separator are a count of milliseconds, not a fraction, so ",5" is 5 ms and
    // ".1000" is out of range. The marker "nachm." contains the time separator itself and must
    // still be recognised.
    const Case cases[] = {
        {&gb, "14:07", 14, 7, 0, 0},
        {&gb, " 14:07:09 ", 14, 7, 9, 0},
        {&gb, "14:07:09.045", 14, 7, 9, 45},
        {&gb, "0:00", 0, 0, 0, 0},
        {&gb, "2:07 PM", 14, 7, 0, 0},
        {&gb, "2:07pm", 14, 7, 0, 0},
        {&gb, "PM 2:07", 14, 7, 0, 0},
        {&gb, "12:00 AM", 0, 0, 0, 0},
        {&gb, "12:30 pm", 12, 30, 0, 0},
        {&gb, "2 pm", 14, 0, 0, 0},
        {&dots, "14.07.09,5", 14, 7, 9, 5},
        {&dots, "2.07 nachm.", 14, 7, 0, 0},
        {&gb, "", -1, 0, 0, 0},
        {&gb, "2", -1, 0, 0, 0},
        {&gb, "24:00", -1, 0, 0, 0},
        {&gb, "10:60", -1, 0, 0, 0},
        {&gb, "10:00:60", -1, 0, 0, 0},
        {&gb, "10:", -1, 0, 0, 0},
        {&gb, "10:00:00.1000", -1, 0, 0, 0},
        {&gb, "13:00 PM", -1, 0, 0, 0},
        {&gb, "0:30 AM", 0, 30, 0, 0},
        {&gb, "10:00 xm", -1, 0, 0, 0},
        {&gb, "10.00", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime t = -7;
        const bool ok = TryStrToTime(c.text, t, *c.fs);
        if (c.h < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(t, -7);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(t, EncodeTime(c.h, c.n, c.s, c.ms));
        }
    }
    try {
        StrToTime("25:00", gb);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
    }

    EXPECT_EQ(StrToDateTime("05/03/2026 14:07", gb), EncodeDateTime(2026, 3, 5, 14, 7, 0, 0));
    EXPECT_EQ(StrToDateTime("05/03/2026", gb), EncodeDate(2026, 3, 5));
    // Text with a time alone gives day 0, so the result is just the fraction.
    EXPECT_EQ(StrToDateTime("2:07 pm", gb), EncodeTime(14, 7, 0, 0));
    // Before the epoch the parsed time has to be subtracted from the day; adding it would give
    // -0.75, a moment on 1899-12-30.
    EXPECT_EQ(StrToDateTime("29/12/1899 06:00", gb), -1.25);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(EncodeDateTime(2026, 3, 5, 14, 7, 9, 0), gb), gb),
              EncodeDateTime(2026, 3, 5, 14, 7, 9, 0));
    TDateTime dt = -7;
    EXPECT_FALSE(TryStrToDateTime("05/03/2026 x", dt, gb));
    // The date part is valid here, but the output must stay untouched when only the time fails.
    EXPECT_FALSE(TryStrToDateTime("05/03/2026 25:00", dt, gb));
    EXPECT_EQ(dt, -7);
    EXPECT_THROW(StrToDateTime("tomorrow", gb), EConvertError);
    EXPECT_EQ(StrToDateTimeDef("tomorrow", 3, gb), 3);
}

TEST(DateUtils, IsoDates) {
    EXPECT_EQ(DateToISO(EncodeDateTime(2026, 3, 5, 23, 0, 0, 0)), "2026-03-05");
    EXPECT_EQ(DateToISO(EncodeDate(1, 1, 1)), "0001-01-01");
    EXPECT_EQ(DateToISO(-1.25), "1899-12-29");
    EXPECT_EQ(ISOToDate("2024-02-29"), EncodeDate(2024, 2, 29));
    // Only the exact form of four, two and two digits joined by '-' is accepted. "+010-02-03" also
    // has ten characters, but a sign is not a digit.
    for (const char* bad : {"2010-02-30", "2010-2-3", "2010/02/03", "20100203", "2010-02-03 ", "",
                            "0000-01-01", "2010-0a-03", "+010-02-03"}) {
        TDateTime dt = -7;
        EXPECT_FALSE(TryISOToDate(bad, dt)) << bad;
        EXPECT_EQ(dt, -7);
    }
    EXPECT_THROW(ISOToDate("2010-02-30"), EConvertError);
}

TEST_F(DateClock, ClockCanBeFixedAndRestored) {
    EXPECT_EQ(Now(), EncodeDateTime(2026, 6, 15, 10, 30, 0, 0));
    EXPECT_EQ(Date(), EncodeDate(2026, 6, 15));
    // Exact comparison works because 10:30 is 10.5 / 24 = 0.4375, which a double holds without
    // rounding.
    EXPECT_EQ(Time(), EncodeTime(10, 30, 0, 0));
    SetClock([] { return EncodeDateTime(1999, 12, 31, 23, 59, 59, 999); });
    EXPECT_EQ(Date(), EncodeDate(1999, 12, 31));
    SetClock(nullptr);
    // The system clock again: a date of this century, and Now() agrees with time(nullptr).
    const TDateTime now = Now();
    EXPECT_GE(YearOf(now), 2020);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_sec can be 60 in a leap second, which the encoder refuses, so it is capped at 59. The two
    // minutes of tolerance cover the time that passes between the two clock readings.
    EXPECT_LE(std::fabs(now - EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                             tm.tm_min, std::min(tm.tm_sec, 59), 0)),
              120.0 / SecsPerDay);
}

TEST(DateUtils, LocalAndUtcFollowTheTimeZoneRules) {
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards old serves only to tell whether the variable existed.
    const std::string saved = old ? old : "";
    // British rules written out, so no zone database is needed.
    setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
    // tzset makes the C library read TZ again, so it follows each change of the variable.
    tzset();
    const TDateTime summer = EncodeDateTime(2026, 7, 1, 12, 0, 0, 250);
    const TDateTime winter = EncodeDateTime(2026, 1, 15, 0, 30, 0, 0);
    // British summer time is one hour ahead of UTC, so 12:00 local is 11:00 UTC; the 250 ms must
    // survive the conversion.
    EXPECT_TRUE(DecodesTo(LocalToUTC(summer), {2026, 7, 1, 11, 0, 0, 250}));
    EXPECT_TRUE(
        DecodesTo(UTCToLocal(EncodeDateTime(2026, 7, 1, 11, 0, 0, 250)), {2026, 7, 1, 12, 0, 0, 250}));
    EXPECT_EQ(LocalToUTC(winter), winter);
    EXPECT_EQ(UTCToLocal(winter), winter);
    // Across midnight.
    EXPECT_TRUE(DecodesTo(LocalToUTC(EncodeDateTime(2026, 7, 1, 0, 30, 0, 0)), {2026, 6, 30, 23, 30, 0, 0}));

    setenv("TZ", "UTC0", 1);
    tzset();
    // With the zone set to UTC the fixed local time and its UTC value are the same, so NowUTC can
    // be compared exactly.
    SetClock([] { return EncodeDateTime(2026, 6, 15, 10, 30, 0, 0); });
    EXPECT_EQ(NowUTC(), EncodeDateTime(2026, 6, 15, 10, 30, 0, 0));
    SetClock(nullptr);
    EXPECT_LE(std::fabs(NowUTC() - Now()), 60.0 / SecsPerDay);

    // The checks above use EXPECT, which does not leave the test on failure, so this restore is
    // still reached. An unset variable is removed again, because an empty TZ is not the same as
    // none.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
