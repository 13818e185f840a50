/*
 * Checks the conversions between dates, times, periods and text, together with the week arithmetic
 * and the time identifiers. The code under test reads process-wide format settings, options and a
 * clock, so the fixture saves the settings, sets British ones and stops the clock before each
 * test, then puts things back afterwards. A test that changes the options must run both init calls
 * again before it looks at the formats.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"

namespace {

// British formats, diary date order and a fixed clock.
class DatesFixture : public ::testing::Test {
protected:
    // The old values are saved before anything is overwritten. The init calls come after the
    // settings and options are in place, because they work from them.
    void SetUp() override {
        savedFs = FormatSettings();
        savedGlobal = Global;
        FormatSettings() = TFormatSettings::EnglishGB();
        Global = TGlobal{};
        InitDateOrder();
        InitDateFormat();
        // The clock reads the fixture's member at each call, so it must be removed in TearDown
        // before the fixture goes away.
        SetClock([this] { return now; });
        ClearMessageHooks();
    }
    void TearDown() override {
        SetClock(nullptr);
        FormatSettings() = savedFs;
        Global = savedGlobal;
        ClearMessageHooks();
    }
    TFormatSettings savedFs;
    TGlobal savedGlobal;
    TDateTime now = EncodeDateTime(2010, 11, 2, 14, 5, 9, 0);
};

TEST_F(DatesFixture, MinutesAndEditTexts) {
    EXPECT_EQ(MinutesToHours(0), "00:00");
    EXPECT_EQ(MinutesToHours(90), "01:30");
    EXPECT_EQ(MinutesToHours(1439), "23:59");
    // An underscore inside a typed number counts as 0, so "1_:3_" is 10:30 or 630 minutes, while
    // "12:3" is 12:03 or 723. Minutes take two digits at most, so "9:059" is 9:05, and text
    // without digits gives 0.
    const std::pair<const char*, int> times[] = {
        {"1_:3_", 630}, {" 9", 540},  {"__:__", 0},   {" 9:05", 545},
        {"12:3", 723},  {"ab:cd", 0}, {"9:059", 545},
    };
    for (const auto& [text, minutes] : times)
        EXPECT_EQ(StrToLongTime(text), minutes) << text;
    // 999 hours are 59940 minutes, more than a 16-bit signed value holds, so the result stops at
    // 32767.
    EXPECT_EQ(StrToShortTime("999:00"), 32767);
    EXPECT_EQ(TrimMinutes(2000), 1439);
    EXPECT_EQ(TrimMinutes(-5), 0);
    EXPECT_EQ(MakeMinutes(2, 15), 135);
    EXPECT_EQ(GetHours(135), 2);
    EXPECT_EQ(GetMinutes(135), 15);
    // 13 * 60 + 45 = 825; the 59 seconds are dropped, not rounded up.
    EXPECT_EQ(TimeToShortTime(EncodeTime(13, 45, 59, 0)), 825);
    EXPECT_EQ(GetTimeEditMask(), "!99:99;1;_");
}

TEST_F(DatesFixture, IsoDates) {
    EXPECT_EQ(DateToISO(EncodeDate(2010, 2, 3)), "2010-02-03");
    TDateTime d;
    EXPECT_FALSE(ISOtoDate("2010-02-30", d));
    // Single-digit months and days are accepted, but a day that the month does not have is
    // refused.
    EXPECT_TRUE(ISOtoDate("2010-2-3", d));
    EXPECT_EQ(d, EncodeDate(2010, 2, 3));
    EXPECT_FALSE(ISOtoDate("garbage", d));
    EXPECT_EQ(ISOtoDateDef("x", 5), 5);
}

TEST_F(DatesFixture, DisplayFormatsAndMasks) {
    EXPECT_EQ(FetchDateFormat(dfLittle), "dd/mm/yyyy");
    EXPECT_EQ(FetchDateFormat(dfSmall), "dd mmm yyyy");
    EXPECT_EQ(FetchDateFormat(dfMedium), "ddd, dd mmm yyyy");
    EXPECT_EQ(FetchDateFormat(dfFull), "dddd, dd mmmm yyyy");
    EXPECT_EQ(GetDateEditMask(), "!99/99/9999;1;_");

    Global.SDateOrder = sdoYYYY_MM_DD;
    Global.LDateOrder = ldoMMMM_DD_YYYY;
    FormatSettings().DateSeparator = '-';
    InitDateOrder();
    InitDateFormat();
    EXPECT_EQ(FormatSettings().ShortDateFormat, "YYYY-MM-DD");
    EXPECT_EQ(Global.LongDateFmt, "MMMM DD, YYYY");
    EXPECT_EQ(FetchDateFormat(dfLittle), "yyyy-mm-dd");
    TDateTime d;
    EXPECT_TRUE(MaskedDateToDate("2010-11-02", d));
    EXPECT_EQ(d, EncodeDate(2010, 11, 2));

    // Windows formats stay as they are.
    Global.WODF = wodfWindows;
    FormatSettings().ShortDateFormat = "d/m/yy";
    FormatSettings().DateSeparator = '/';
    InitDateOrder();
    InitDateFormat();
    EXPECT_EQ(FormatSettings().ShortDateFormat, "d/m/yy");
    // The box's year takes four digits, as a typed date is read, though the format shows two.
    EXPECT_EQ(GetDateEditMask(), "!99/99/9999;1;_");
}

TEST_F(DatesFixture, MaskedAndFreeTextDates) {
    TDateTime d = 0;
    EXPECT_TRUE(MaskedDateToDate("02/11/2010", d));
    EXPECT_EQ(d, EncodeDate(2010, 11, 2));
    EXPECT_TRUE(MaskedDateToDate(" 2/11/2010", d));
    // An empty mask fails and also resets the result, which still held the date from the call
    // before.
    EXPECT_FALSE(MaskedDateToDate("__/__/____", d));
    EXPECT_EQ(d, NullDate);
    EXPECT_FALSE(MaskedDateToDate("31/02/2010", d));

    EXPECT_TRUE(StringToDate("3 March 2010", d));
    EXPECT_EQ(d, EncodeDate(2010, 3, 3));
    // The parts may come in another order, with the month shortened and in lower case. Day, month
    // and year must all be there, so "March 2010" fails.
    EXPECT_TRUE(StringToDate("2010 mar 3", d));
    EXPECT_EQ(d, EncodeDate(2010, 3, 3));
    EXPECT_FALSE(StringToDate("March 2010", d));
    EXPECT_EQ(d, NullDate);
    EXPECT_FALSE(StringToDate("45 March 2010", d));
    // A numeric date is found inside other words and read day first under the British settings,
    // which makes 04/05 the fourth of May.
    EXPECT_TRUE(StringToDate("on 04/05/2011", d));
    EXPECT_EQ(d, EncodeDate(2011, 5, 4));
    EXPECT_FALSE(StringToDate("30 February 2010", d));
}

TEST_F(DatesFixture, CalendarRange) {
    AnsiString shown;
    OnInform = [&](const AnsiString& t) { shown = t; };
    EXPECT_TRUE(CalendarMinMaxDate(EncodeDate(1753, 1, 1)));
    EXPECT_TRUE(CalendarMinMaxDate(EncodeDate(9999, 12, 31)));
    EXPECT_TRUE(shown.empty());
    // This is one day below the lowest date accepted above. Only a refusal sends a message, and it
    // names the whole range.
    EXPECT_FALSE(CalendarMinMaxDate(EncodeDate(1752, 12, 31)));
    EXPECT_NE(shown.find("01 Jan 1753 to 31 Dec 9999."), AnsiString::npos) << shown;
}

TEST_F(DatesFixture, Weeks) {
    // A Sunday at noon. Weekdays count from Monday as 0, so Sunday is 6, and the start of the week
    // keeps the time of day.
    const TDateTime sunday = EncodeDate(2010, 11, 7) + 0.5;
    EXPECT_EQ(GetWeekDay(sunday), 6);
    EXPECT_EQ(GetFirstDateOfWeek(sunday, dwMonday), EncodeDate(2010, 11, 1) + 0.5);
    EXPECT_EQ(GetFirstDateOfWeek(sunday, dwSunday), sunday);
    EXPECT_EQ(GetFirstDateOfWeek(sunday, dwLocaleDefault), EncodeDate(2010, 11, 1) + 0.5);
    // The day bits start with Sunday as 1 and double up to Saturday as 64.
    EXPECT_EQ(BitOfTheWeek(sunday), 1);
    EXPECT_EQ(BitOfTheWeek(EncodeDate(2010, 11, 6)), 64);
    const TDateTime friday = EncodeDate(2010, 11, 5);
    // 2 | 16 is Monday and Thursday, so the next match after Friday the 5th is Monday the 8th. A
    // mask that holds the day itself returns that day, and an empty mask returns the date
    // unchanged.
    EXPECT_EQ(GetNextDay(friday, 2 | 16), EncodeDate(2010, 11, 8));
    EXPECT_EQ(GetNextDay(friday, 32), friday);
    EXPECT_EQ(GetNextDay(friday, 0), friday);
}

TEST_F(DatesFixture, Periods) {
    const TPeriod p{EncodeDate(2010, 1, 1), EncodeDate(2010, 1, 31)};
    EXPECT_EQ(PeriodToStr(p, dfLittle), "Between  01/01/2010  and  31/01/2010");
    EXPECT_EQ(PeriodToStr({0, EncodeDate(2010, 1, 31)}, dfLittle), "");
    EXPECT_TRUE(IsPeriodNull({NullDate, 5}));
    EXPECT_FALSE(IsPeriodNull(p));
    EXPECT_EQ(PeriodToISO(p), "2010-01-01/2010-01-31");
    TPeriod q;
    EXPECT_TRUE(ISOtoPeriod(" 2010-01-01 / 2010-01-31", q));
    EXPECT_TRUE(IsPeriodsEq(p, q));
    EXPECT_FALSE(ISOtoPeriod("2010-01-01/bad", q));
    // Each half falls back on its own: the good start is kept and only the bad end comes from the
    // default.
    const TPeriod r = ISOtoPeriodDef("2011-05-05/bad", p);
    EXPECT_EQ(r.Start, EncodeDate(2011, 5, 5));
    EXPECT_EQ(r.End, p.End);
}

TEST_F(DatesFixture, TimeIdentifiersDifferWithinASecond) {
    // The clock stands still, so the first 19 characters agree and the two identifiers can differ
    // only in what follows.
    const AnsiString a = TimeID();
    const AnsiString b = TimeID();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 19), b.substr(0, 19));
    EXPECT_EQ(b.back(), ')');
    EXPECT_NE(TimeName(), TimeName());
    TSystemTime st;
    GetTimeID(st);
    const TDateTime utc = NowUTC();
    // The number is the second of the UTC day; 14:05:09 would give 50400 + 300 + 9 = 50709.
    EXPECT_EQ(GetTimeID(st), static_cast<int>(HourOf(utc) * 3600 + MinuteOf(utc) * 60 + SecondOf(utc)));
}

TEST_F(DatesFixture, DbTimeId) {
    EXPECT_EQ(SystemTimeToDbTimeID(EncodeDateTime(2010, 9, 2, 16, 30, 0, 0)), 0);
    // The count is in seconds from the moment above, which gives 0. One day and one second later
    // is 86400 + 1.
    EXPECT_EQ(SystemTimeToDbTimeID(EncodeDateTime(2010, 9, 3, 16, 30, 1, 0)), 86401);
    LastJixError.clear();
    // A value that is no date also gives 0, so only the recorded error tells it from the starting
    // moment.
    EXPECT_EQ(SystemTimeToDbTimeID(std::nan("")), 0);
    EXPECT_EQ(LastJixError.rfind("[Error: FN-399]", 0), 0u);
}

} // namespace
