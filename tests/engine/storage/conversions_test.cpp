/*
 * Checks the engine's conversions between dates, times, numbers, their text forms and the binary
 * forms kept in field buffers. Most tests send a value one way, compare it with a result worked
 * out by hand, and then often send it back, so the readers and writers are held to the same rules.
 * The fixture replaces process-wide settings that several conversions read, so a test that changes
 * them, such as the decimal separator, relies on teardown to undo it. The buffer resizing test at
 * the end depends on no such settings and stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"

namespace {

// Fixes the clock and the format settings that the conversions read, and restores them afterwards.
class ConversionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old settings must be copied before the next line overwrites them, or teardown would
        // put back the test's own values.
        fSaved = FormatSettings();
        FormatSettings() = TFormatSettings::EnglishGB();
        // The fraction of a date-time is the part of the day gone by, so this clock stands at noon
        // on 15 June 2010. The expected current year and the two-digit years below belong to that
        // date.
        SetClock([] { return EncodeDate(2010, 6, 15) + 0.5; });
    }
    void TearDown() override {
        FormatSettings() = fSaved;
        SetClock(nullptr);
    }
    TFormatSettings fSaved;
};

// Walks the whole calendar beside a second one, kept in y, m and d and stepped by hand. A mistake
// shared by the encoder and decoder would cancel out in a round trip, but it shows up against this
// separate count. The last day number checks by hand: 9999 * 365 + 2499 - 99 + 24 leap days =
// 3652059.
TEST_F(ConversionsTest, EveryDayFromYear1To9999MatchesItsDayNumber) {
    TDateTime first = EncodeDate(1, 1, 1);
    EXPECT_EQ(DateTimeToTimeStamp(first).Date, 1);
    // This is the date whose date-time value is 0, so 693594 is the distance between a day number
    // and the whole part of a date-time.
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1899, 12, 30)).Date, 693594);
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(9999, 12, 31)).Date, 3652059);
    Word y = 1, m = 1, d = 1;
    for (Integer day = 1; day <= 3652059; ++day) {
        // The time comes first in the braces and the day number second, so this is midnight at the
        // start of the day.
        TDateTime value = TimeStampToDateTime({0, day});
        ASSERT_EQ(DateTimeToTimeStamp(value).Date, day);
        Word yy, mm, dd;
        DecodeDate(value, yy, mm, dd);
        ASSERT_TRUE(yy == y && mm == m && dd == d) << day;
        // The text round trip runs on every 997th day only, 3663 of them, which still lands on
        // varied months and days.
        if (day % 997 == 0) {
            ASSERT_EQ(DateTimeToTimeStamp(StrToAnsiDate(AnsiDateToStr(value))).Date, day);
        }
        // Steps the hand-kept calendar with carries. After 28 February 1900, d becomes 29, which
        // exceeds the 28 days of that month, so the next day is 1 March.
        if (++d > DaysInAMonth(y, m)) {
            d = 1;
            if (++m > 12) m = 1, ++y;
        }
    }
}

TEST_F(ConversionsTest, TimeStampsBeforeAndAfterTheBaseDate) {
    // 1899-12-29 06:00 is -1.25: the time counts forwards from midnight also before the base date.
    TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
    // The whole part -1 moves one day back from 693594, while the fraction 0.25 is taken without
    // its sign and gives 6 hours.
    EXPECT_EQ(stamp.Date, 693593);
    EXPECT_EQ(stamp.Time, 6 * 3600000);
    // On the way back the fraction has to be subtracted for a negative day: -1 - 0.25. Adding it
    // would give -0.75, which is 18:00 on the same day.
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(stamp), -1.25);
    // The single count is the day number times 86400000 plus the time, here 432001234, and it must
    // split again without loss.
    TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs({1234, 5}));
    EXPECT_EQ(back.Date, 5);
    EXPECT_EQ(back.Time, 1234);
    EXPECT_EQ(TimeStampToMSecs({0, 1}), 86400000.0);
}

TEST_F(ConversionsTest, AnsiLiteralsWriteAndRead) {
    EXPECT_EQ(AnsiDateToStr(EncodeDate(5, 3, 2)), "0005-03-02");
    // The flag picks the 24-hour form when true and the AM/PM form when false. Zero seconds and
    // milliseconds are left out, and milliseconds are written as a plain count without padding, so
    // 5 ms gives ".5" and 250 ms gives ".250".
    const std::tuple<TDateTime, bool, const char*> times[] = {
        {EncodeTime(14, 5, 0, 0), true, "14:05"},      {EncodeTime(14, 5, 0, 0), false, "02:05 PM"},
        {EncodeTime(0, 30, 0, 0), false, "12:30 AM"},  {EncodeTime(14, 5, 7, 250), true, "14:05:07.250"},
        {EncodeTime(14, 5, 7, 5), true, "14:05:07.5"}, {EncodeTime(12, 0, 0, 0), false, "12:00 PM"},
    };
    for (auto [value, h24, text] : times)
        EXPECT_EQ(AnsiTimeToStr(value, h24), text);
    EXPECT_EQ(AnsiDateTimeToStr(EncodeDate(2010, 11, 2) + EncodeTime(14, 30, 0, 0), true),
              "2010-11-02 14:30");

    // Twelve is the special hour: 12 AM reads as hour 0 and 12 PM stays 12, while other PM hours
    // gain 12. Digits after the point are a count of milliseconds, so ".4" is 4 ms, matching the
    // writer.
    const std::pair<const char*, TDateTime> readTimes[] = {
        {"12:15 AM", EncodeTime(0, 15, 0, 0)},
        {"12:15 PM", EncodeTime(12, 15, 0, 0)},
        {"1:02:03.4", EncodeTime(1, 2, 3, 4)},
        {"11:59:59 pm", EncodeTime(23, 59, 59, 0)},
        {"00:00", 0},
    };
    for (auto [text, value] : readTimes)
        EXPECT_DOUBLE_EQ(StrToAnsiTime(text), value) << text;
    EXPECT_DOUBLE_EQ(StrToAnsiDateTime("2010-11-02 14:30"),
                     EncodeDate(2010, 11, 2) + EncodeTime(14, 30, 0, 0));
    // A text with only a time is accepted and leaves the date part at zero.
    EXPECT_DOUBLE_EQ(StrToAnsiDateTime("14:30"), EncodeTime(14, 30, 0, 0));
    EXPECT_TRUE(StrToAnsiBoolean("true"));
    EXPECT_FALSE(StrToAnsiBoolean("FaLsE"));
    EXPECT_EQ(AnsiBooleanToStr(true), "True");

    // Each message quotes the whole input and names the kind of value wanted, so both the text and
    // the choice of reader matter.
    const std::pair<const char*, const char*> errors[] = {
        {"1430", "'1430' is not a valid time"},
        {"25:00", "'25:00' is not a valid time"},
        {"2010/11/02", "'2010/11/02' is not a valid date and time"},
        {"2010-02-30", "'2010-02-30' is not a valid date"},
        {"yes", "'yes' is not a valid boolean"},
    };
    for (auto [text, message] : errors) {
        try {
            AnsiString t = text;
            // Picks the reader by the text itself; the two time texts take the last branch.
            if (t == "yes")
                StrToAnsiBoolean(t);
            else if (t == "2010/11/02")
                StrToAnsiDateTime(t);
            else if (t == "2010-02-30")
                StrToAnsiDate(t);
            else
                StrToAnsiTime(t);
            // Reached only when a reader accepted the bad text instead of throwing.
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST_F(ConversionsTest, NumbersAsLiteralsIgnoreThePlatformSeparator) {
    // A comma here would break literals if their converters read the setting. The first four
    // checks must keep the point, and only FloatToString follows the setting.
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(AnsiFloatToStr(1.5), "1.5");
    EXPECT_DOUBLE_EQ(StrToAnsiFloat("2.25"), 2.25);
    // A raw currency value counts ten-thousandths, so 12345 is 1.2345 and 35000 is 3.5.
    EXPECT_EQ(AnsiCurrToStr(Currency::FromRaw(12345)), "1.2345");
    EXPECT_EQ(StrToAnsiCurr("3.5"), Currency::FromRaw(35000));
    EXPECT_EQ(FloatToString(0.1 + 0.2), "0,3"); // 15 significant digits, the platform's separator
    EXPECT_EQ(FloatToString(1.0 / 3.0), "0,333333333333333");
}

TEST_F(ConversionsTest, FormattedDatesAndTimes) {
    // With the clock in 2010, year 10 falls in this century and year 75 in the last one.
    EXPECT_DOUBLE_EQ(FormatStrToDate("02/11/10", "dd/mm/yy"), EncodeDate(2010, 11, 2));
    EXPECT_DOUBLE_EQ(FormatStrToDate("02/11/75", "dd/mm/yy"), EncodeDate(1975, 11, 2));
    EXPECT_DOUBLE_EQ(FormatStrToDate("11-02-2010", "MM-DD-YYYY"), EncodeDate(2010, 11, 2));
    // The text has two parts where the format asks for three; no missing year is filled in.
    EXPECT_THROW(FormatStrToDate("2/11", "dd/mm/yy"), EConvertError);
    EXPECT_DOUBLE_EQ(FormatStrToTime("10:30:15.5", "hh:mm:ss.zzz"), EncodeTime(10, 30, 15, 5));
    EXPECT_DOUBLE_EQ(FormatStrToTime("1:05 pm", "h:mm am/pm"), EncodeTime(13, 5, 0, 0));
    EXPECT_DOUBLE_EQ(FormatStrToTime("12:05 am", "h:mm am/pm"), EncodeTime(0, 5, 0, 0));
    // "n" is no format letter: that slot is lost and the minutes read as 0.
    EXPECT_DOUBLE_EQ(FormatStrToTime("10:30", "hh:nn"), EncodeTime(10, 0, 0, 0));
    EXPECT_DOUBLE_EQ(FormatStrToDateTime("02/11/2010 10:30", "dd/mm/yyyy", "hh:mm"),
                     EncodeDate(2010, 11, 2) + EncodeTime(10, 30, 0, 0));
    // Both parts are required when both formats are given: a missing time is an error and does not
    // count as midnight.
    EXPECT_THROW(FormatStrToDateTime("02/11/2010", "dd/mm/yyyy", "hh:mm"), EConvertError);
    EXPECT_EQ(GetCurrentYear(), 2010);
}

// The converters work in place: the buffer holds text on entry and the native form on return, or
// the reverse. The native bytes are therefore copied out with memcpy before they are compared.
TEST_F(ConversionsTest, BufferConvertersStoreForms) {
    char buffer[256];
    std::strcpy(buffer, "2010-11-02");
    ASSERT_TRUE(ConvertStringToDateTime(buffer, NATIVE_DATE));
    Integer day;
    std::memcpy(&day, buffer, 4);
    EXPECT_EQ(day, DateTimeToTimeStamp(EncodeDate(2010, 11, 2)).Date);
    // A date field uses just the date format, so the time format leaves no trace in the result.
    ASSERT_TRUE(ConvertDateTimeToFormat(buffer, NATIVE_DATE, "dd/mm/yyyy", "hh:mm"));
    EXPECT_STREQ(buffer, "02/11/2010");

    std::strcpy(buffer, "2010-02-30");
    // A failed conversion still overwrites the text, so the buffer ends up holding a defined
    // native value.
    EXPECT_FALSE(ConvertStringToDateTime(buffer, NATIVE_DATE));
    std::memcpy(&day, buffer, 4);
    EXPECT_EQ(day, 693594); // the zero date-time

    std::strcpy(buffer, "2010-11-02 14:30");
    ASSERT_TRUE(ConvertStringToDateTime(buffer, NATIVE_TIMESTAMP));
    double stamp;
    std::memcpy(&stamp, buffer, 8);
    EXPECT_EQ(stamp,
              TimeStampToMSecs(DateTimeToTimeStamp(EncodeDate(2010, 11, 2) + EncodeTime(14, 30, 0, 0))));
    // When writing, "nn" does give the minutes, unlike in the format reader tested above.
    ASSERT_TRUE(ConvertDateTimeToFormat(buffer, NATIVE_TIMESTAMP, "yyyy-mm-dd", "hh:nn"));
    EXPECT_STREQ(buffer, "2010-11-02 14:30");

    std::strcpy(buffer, "3,5");
    // The 0 does not round a float: 3.5 keeps its fraction. For the BCD field below, the 2 in the
    // same place does set the decimals.
    ASSERT_TRUE(ConvertFormatToNumber(buffer, NATIVE_FLOAT, 0, ','));
    double number;
    std::memcpy(&number, buffer, 8);
    EXPECT_EQ(number, 3.5);
    ASSERT_TRUE(ConvertNumberToFormat(buffer, NATIVE_FLOAT, ','));
    EXPECT_STREQ(buffer, "3,5");

    std::strcpy(buffer, "12,345");
    ASSERT_TRUE(ConvertFormatToNumber(buffer, NATIVE_BCD, 2, ','));
    TBCD bcd;
    std::memcpy(&bcd, buffer, sizeof bcd);
    EXPECT_EQ(TBCDToCurr(bcd), Currency::FromRaw(123400)); // 12.345 to two decimals, tie to even
    std::strcpy(buffer, "abc");
    EXPECT_FALSE(ConvertFormatToNumber(buffer, NATIVE_FLOAT, 0, '.'));
    // As with dates, a failure leaves zero in the buffer and not the old characters.
    std::memcpy(&number, buffer, 8);
    EXPECT_EQ(number, 0.0);
}

TEST(Buffers, ResizeAndBlockOffsets) {
    Byte* buffer = nullptr;
    Integer capacity = 0;
    // Starting from a null pointer and zero capacity allocates the buffer, and its bytes must be
    // zeroed.
    ResizeBuffer(100, buffer, capacity, false);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(capacity, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(buffer[i], 0);
    // A fill of 7 tells kept bytes from new ones: after growth to 150, byte 99 is still 7 and byte
    // 100 is 0.
    std::memset(buffer, 7, 100);
    // Without the last flag a smaller request changes nothing; with it, further down, the capacity
    // does drop to 50.
    ResizeBuffer(50, buffer, capacity, false);
    EXPECT_EQ(capacity, 100);
    ResizeBuffer(150, buffer, capacity, false);
    EXPECT_EQ(buffer[99], 7);
    EXPECT_EQ(buffer[100], 0);
    ResizeBuffer(50, buffer, capacity, true);
    EXPECT_EQ(capacity, 50);
    // Size zero frees the buffer even without the flag and resets both variables, so nothing is
    // left for the test to release.
    ResizeBuffer(0, buffer, capacity, false);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(capacity, 0);
    // Rounds up to a whole number of blocks: 4097 needs two blocks of 4096, while an exact
    // multiple, zero included, stays as it is.
    EXPECT_EQ(BlockOffset(4097, 4096), 8192);
    EXPECT_EQ(BlockOffset(8192, 4096), 8192);
    EXPECT_EQ(BlockOffset(0, 512), 0);
}

} // namespace
