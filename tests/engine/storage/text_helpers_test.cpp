/*
 * Checks the engine's date, text, path and type-name helpers against fixed inputs and expected
 * results. The tests stand alone and share only Moment, which builds the date values. Larger
 * groups are tables run through a loop, and since the checks are EXPECT, one wrong row does not
 * hide the rows after it. Some helpers change their argument or fill a caller's buffer, so there
 * the order of the statements matters: a later check reads what the call before it left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/engine_text.h"
#include "platform/rtl/dateutils.h"

namespace {

// The time is added as a fraction of a day; without one the moment is midnight.
TDateTime Moment(Word y, Word m, Word d, Word h = 0, Word n = 0, Word s = 0, Word ms = 0) {
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

TEST(TextHelpers, IntervalsBetweenMoments) {
    // 30 days of 86400000 ms make 2592000000, more than a signed 32-bit number holds, so the
    // result must be 64 bits wide.
    EXPECT_EQ(GetMilliSecondsBetween(Moment(2021, 1, 1), Moment(2021, 1, 31)), 2592000000LL);
    // The second moment lies 500 ms before the first. Part units are cut toward zero, so this
    // gives 0; rounding down would give -1.
    EXPECT_EQ(GetSecondsBetween(Moment(2021, 1, 1, 10), Moment(2021, 1, 1, 9, 59, 59, 500)), 0);
    EXPECT_EQ(GetSecondsBetween(Moment(2021, 1, 1, 10), Moment(2021, 1, 2, 9, 59, 59, 500)), 86399);
    // The result is signed: an earlier second moment gives a negative count, here one day of 1440
    // minutes.
    EXPECT_EQ(GetMinutesBetween(Moment(2021, 1, 2), Moment(2021, 1, 1)), -1440);
    // The century has 25 years divisible by four, but 1900 is no leap year: 36500 + 24 = 36524
    // days.
    EXPECT_EQ(GetHoursBetween(Moment(1850, 1, 1), Moment(1950, 1, 1)), Int64(36524) * 24);
    // 47 hours hold only one whole day, although the calendar dates are two apart.
    EXPECT_EQ(GetDaysBetween(Moment(2021, 1, 1, 12), Moment(2021, 1, 3, 11)), 1);
    EXPECT_EQ(GetWeeksBetween(Moment(2021, 1, 1), Moment(2021, 1, 15)), 2);

    const Int64 samples[] = {31536000000LL, 0, 123456789012LL, 86399999, 999};
    for (Int64 ms : samples) {
        Int64 years = GetYearsFromMilliseconds(ms), days = GetDaysFromMilliseconds(ms),
              hours = GetHoursFromMilliseconds(ms), minutes = GetMinutesFromMilliseconds(ms),
              seconds = GetSecondsFromMilliseconds(ms), rest = GetMilliSecondsFromMilliseconds(ms);
        // Each part must be only what the larger units leave over, or the sum would count some
        // time twice.
        EXPECT_EQ(years * 31536000000LL + days * 86400000 + hours * 3600000 + minutes * 60000 +
                      seconds * 1000 + rest,
                  ms);
    }
    // A year is a flat 365 days here, so exactly 365 days give 1 year and 0 days left.
    EXPECT_EQ(GetYearsFromMilliseconds(31536000000LL), 1);
    EXPECT_EQ(GetDaysFromMilliseconds(31536000000LL), 0);

    // The text starts at the largest unit that is not zero and then names every smaller one, zeros
    // included; 0 seconds give an empty text. A month counts as 31 days: 2678400 is 31 * 86400,
    // and the further 61 seconds become 1 minute and 1 second.
    const std::pair<Int64, const char*> texts[] = {
        {3600, "1 Hour, 0 Minutes, 0 Seconds"},
        {1, "1 Second"},
        {0, ""},
        {1209600, "2 Weeks, 0 Days, 0 Hours, 0 Minutes, 0 Seconds"},
        {2678400 + 61, "1 Month, 0 Weeks, 0 Days, 0 Hours, 1 Minute, 1 Second"},
    };
    for (auto [seconds, text] : texts)
        EXPECT_EQ(TextTimeInterval(seconds), text);
}

TEST(TextHelpers, CalendarOccurrencesAndIsoWeeks) {
    // Both dates are Tuesdays: the 9th is the second of its month, the 30th the fifth and last.
    // Each is tried with a number that matches and a neighbouring one that must not.
    EXPECT_TRUE(IsDayofMonth(Moment(2021, 3, 9), 33, 3));
    EXPECT_FALSE(IsDayofMonth(Moment(2021, 3, 9), 32, 3));
    EXPECT_TRUE(IsDayofMonth(Moment(2021, 3, 30), 36, 3));
    EXPECT_FALSE(IsDayofMonth(Moment(2021, 3, 30), 37, 3));
    // An ISO week belongs to the year that holds its Thursday. So Friday 1 January 2021 is still
    // in week 53 of 2020, and Tuesday 31 December 2024 is already in week 1 of 2025.
    const std::pair<TDateTime, Integer> weeks[] = {
        {Moment(2021, 1, 1), 53},   {Moment(2021, 1, 4), 1},   {Moment(2024, 12, 31), 1},
        {Moment(2020, 12, 31), 53}, {Moment(2018, 12, 31), 1}, {Moment(2010, 6, 15, 13), 24},
        {Moment(9999, 12, 31), 52}, {Moment(1, 1, 1), 1},
    };
    for (auto [date, week] : weeks)
        EXPECT_EQ(ISOWeekNumber(date), week) << date;
    EXPECT_EQ(ISODayOfWeek(Moment(2021, 1, 4)), 1);
    EXPECT_EQ(ISODayOfWeek(Moment(2021, 1, 3)), 7);
    // 2020 is a leap year, and the late hour must not round the day up.
    EXPECT_EQ(ISODayOfYear(Moment(2020, 12, 31, 23)), 366);
}

TEST(TextHelpers, RightsMask) {
    Cardinal mask = 0;
    SetRight(mask, 10, true);
    SetRight(mask, 0, true);
    EXPECT_TRUE(IsRightSet(mask, 10));
    EXPECT_TRUE(IsRightSet(mask, 42)); // right numbers wrap at 32
    SetRight(mask, 10, false);
    // Clearing right 10 takes the mask from 1025 to 1, so right 0 is untouched.
    EXPECT_EQ(mask, 1u);
}

TEST(TextHelpers, CountedTexts) {
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    // Padding never shortens: a text longer than the width comes back whole.
    EXPECT_EQ(PadRight("abcd", 3, ' '), "abcd");
    EXPECT_EQ(Replicate("ab", 3), "ababab");
    EXPECT_EQ(Replicate("ab", -1), "");
    EXPECT_EQ(GetLeft("abcdef", 2), "ab");
    EXPECT_EQ(GetRight("abcdef", 2), "ef");
    EXPECT_EQ(GetRight("ab", 5), "ab");
    EXPECT_EQ(Substr("abcdef", 2, 3), "bcd");
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(At("cd", "abcdcd"), 3);
    EXPECT_EQ(Rat("cd", "abcdcd"), 5);
    EXPECT_EQ(Rat("x", "abc"), 0);
    AnsiString text = "a,b,,c,";
    // Extract returns the part before the first separator and removes both from its argument. Only
    // one separator goes, so the empty field between the two commas is kept for a later call.
    EXPECT_EQ(Extract(text, ","), "a");
    EXPECT_EQ(text, "b,,c,");
    AnsiString right = "dir\\sub\\file";
    EXPECT_EQ(RightExtract(right, "\\"), "file");
    EXPECT_EQ(right, "dir\\sub");
    AnsiString none = "plain";
    // Without a separator the whole text is taken and the source is left empty, which lets a loop
    // of extractions end.
    EXPECT_EQ(RightExtract(none, ","), "plain");
    EXPECT_EQ(none, "");
    EXPECT_EQ(ParseOriginTable("Customer.Name"), "Customer");
    EXPECT_EQ(ParseOriginField("Customer.Name"), "Name");
    EXPECT_EQ(ParseOriginTable("Name"), "");
    // The characters come back in character order, not the order given, and the zero character is
    // left out.
    TCharSet set = StringToCharSet(AnsiString("ba") + '\0');
    EXPECT_EQ(CharSetToString(set), "ab");
}

TEST(TextHelpers, ZeroTerminatedTexts) {
    // These helpers are given no buffer size, so the caller must provide room for the result and
    // its closing zero.
    char buffer[64];
    std::strcpy(buffer, "xxabcxx");
    TrimString(buffer, 'x');
    EXPECT_STREQ(buffer, "abc");
    LeftString("abcdef", 10, buffer);
    EXPECT_STREQ(buffer, "abcdef");
    RightString("abcdef", 10, buffer);
    EXPECT_STREQ(buffer, "abcdef");
    RightString("abcdef", 2, buffer);
    EXPECT_STREQ(buffer, "ef");
    // A count of 0 still writes the text once, unlike Replicate, which gives an empty text for -1.
    RepeatString("ab", 0, buffer);
    EXPECT_STREQ(buffer, "ab");
    RepeatString("ab", 3, buffer);
    EXPECT_STREQ(buffer, "ababab");
    EXPECT_EQ(PosString("cd", "abcd"), 3);
    EXPECT_EQ(PosString("", "abcd"), 0);
    // Matches do not overlap: five letters hold two pairs.
    EXPECT_EQ(OccursString("aa", "aaaaa"), 2);
    EXPECT_EQ(OccursString("", "aaaaa"), 0);
    // Three matches each grow by two characters: 6 + 3 * 2 = 12. The closing zero is not counted,
    // so a buffer needs one more.
    EXPECT_EQ(CalculateReplaceSize("a", "xyz", "banana"), 12);
    ReplaceString("a", "xyz", "banana", buffer);
    EXPECT_STREQ(buffer, "bxyznxyznxyz");
    // Replaced text is not searched again: two pairs become one letter each and the odd letter
    // stays, giving three.
    ReplaceString("aa", "a", "aaaaa", buffer);
    EXPECT_STREQ(buffer, "aaa");
}

TEST(TextHelpers, LikePatterns) {
    struct TCase {
        const char* Text;
        const char* Pattern;
        char Escape;
        bool Matches;
    };
    // An escape of 0 means that the pattern has none. In "abcbc" the first "bc" is not at the end,
    // so % must be able to give up an early match and take more text. Letter case counts.
    const TCase cases[] = {
        {"abc", "a%c", 0, true},   {"ac", "a%c", 0, true},       {"ab", "a%c", 0, false},
        {"abx", "_b%", 0, true},   {"10%", "10\\%", '\\', true}, {"100", "10\\%", '\\', false},
        {"ab", "ab%%", 0, false},  {"", "%", 0, true},           {"", "_", 0, false},
        {"abcbc", "%bc", 0, true}, {"abcbd", "%bc", 0, false},   {"mississippi", "m%ss%pi", 0, true},
        {"ABC", "abc", 0, false},  {"a_c", "a\\_c", '\\', true}, {"abc", "a\\_c", '\\', false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LikeString(0, c.Text, c.Pattern, c.Escape), c.Matches) << c.Text << " LIKE " << c.Pattern;
}

TEST(TextHelpers, QuotingAndLiterals) {
    EXPECT_EQ(StripCRLFs("a\r\nb"), "ab");
    EXPECT_EQ(StripQuotes("'a\"b'"), "ab");
    EXPECT_EQ(StripDateTimeLiterals("2010-11-02 10:30:00.5"), "20101102_1030005");
    EXPECT_EQ(ConvertQuotes('\'', "O''''Brien"), "O''Brien");
    // A character that is no quote makes ConvertQuotes halve doubled quotes of both kinds, while
    // ExpandQuotes then changes nothing.
    EXPECT_EQ(ConvertQuotes('x', "a''b\"\"c"), "a'b\"c");
    EXPECT_EQ(ExpandQuotes('\'', "O'Brien"), "O''Brien");
    EXPECT_EQ(ExpandQuotes('"', "say \"hi\""), "say \"\"hi\"\"");
    EXPECT_EQ(ExpandQuotes('x', "O'Brien"), "O'Brien");
    // A control character cannot stand inside the quotes, so the literal is closed, joined to the
    // character's number and opened again.
    EXPECT_EQ(ConvertToLiteral("a\tb"), "'a'+#9+'b'");
    EXPECT_EQ(ConvertToLiteral("it's"), "'it''s'");
    EXPECT_EQ(Escape("a\\b"), "a\\\\b");
}

TEST(TextHelpers, PathsAndNames) {
    // Each row pairs a call's result with the text expected. The rows show where similar helpers
    // differ: RemoveBS takes one trailing backslash, RemoveAllTrailingBS all of them.
    // ExtractFileRoot ignores letter case, keeps an extension other than the one named, removes
    // whichever there is when none is named, and does not take the dot in a folder's name for one.
    const std::pair<AnsiString, AnsiString> cases[] = {
        {AddBS(" C:\\data "), "C:\\data\\"},
        {AddBS(""), ""},
        {AddBS("C:\\"), "C:\\"},
        {RemoveBS("C:\\data\\\\"), "C:\\data\\"},
        {RemoveLeadingBS("\\\\x"), "\\x"},
        {RemoveAllLeadingBS("\\\\x\\"), "x\\"},
        {RemoveAllTrailingBS("\\x\\\\"), "\\x"},
        {RemoveAllBS(" \\\\x\\\\ "), "x"},
        {AddFS("a/b"), "a/b/"},
        {RemoveFS("a/b/"), "a/b"},
        {RemoveLastDir("C:\\a\\b"), "C:\\a"},
        {RemoveLastDir("plain"), "plain"},
        {StripSlash("a/b/c"), "abc"},
        {ConvertSlashes("a/b/c"), "a\\b\\c"},
        {ExtractFileRoot("C:\\dir.x\\table", ".dat"), "C:\\dir.x\\table"},
        {ExtractFileRoot("customer.DAT", ".dat"), "customer"},
        {ExtractFileRoot("customer.idx", ".dat"), "customer.idx"},
        {ExtractFileRoot("customer.idx", ""), "customer"},
        {StripFilePathAndExtension("C:\\db\\customer.dat", ".dat"), "customer"},
        {StripFilePathAndExtension("C:customer.dat", ""), "customer"},
        {EnsureFileExt(" backup.BKP ", ".bkp", ".zip"), "backup.zip"},
        {EnsureFileExt("backup", ".bkp", ".zip"), "backup.zip"},
        {EnsureFileExt("backup.txt", ".bkp", ".zip"), "backup.txt.zip"},
        {RemoveDriveRoot("C:\\data\\x"), "data\\x"},
        {RemoveDriveRoot("C:data"), "data"},
        {RemoveDriveRoot("server\\share\\x"), "share\\x"},
        {RemoveDriveRoot("plain"), "plain"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
    EXPECT_TRUE(ContainsDirectory("C:x"));
    EXPECT_TRUE(ContainsDirectory("a\\b"));
    // Only a backslash or a drive colon marks a folder here; a forward slash does not.
    EXPECT_FALSE(ContainsDirectory("a/b"));
    EXPECT_TRUE(MemoryDirectory("\\memory\\"));
    EXPECT_TRUE(MemoryDirectory(" MEMORY "));
    EXPECT_FALSE(MemoryDirectory("Memory2"));
}

TEST(TextHelpers, FixedTexts) {
    EXPECT_EQ(GetOptimizeLevelText(olPartial), "PARTIALLY-OPTIMIZED");
    EXPECT_EQ(GetJoinTypeText(jtNone), "CARTESIAN JOIN");
    EXPECT_EQ(GetJoinTypeText(jtFullOuter), "");
    EXPECT_EQ(GetMergeTypeText(mtExceptAll), "EXCEPT ALL");
    EXPECT_EQ(GetMergeTypeText(mtNone), "");
    // Columns are type, subtype, size, scale and the SQL text. For the sized character types the
    // length is one less than the size, 31 giving VARCHAR(30), while BYTES and VARBYTES show the
    // size as it is. A type without a name gives an empty text.
    const std::tuple<Byte, Byte, Integer, Integer, const char*> types[] = {
        {1, 0, 31, 0, "VARCHAR(30)"},  {1, 31, 11, 0, "CHAR(10)"}, {1, 32, 21, 0, "WIDECHAR(20)"},
        {1, 50, 39, 0, "GUID"},        {3, 22, 8, 0, "MEMO"},      {3, 26, 8, 0, "GRAPHIC"},
        {3, 0, 8, 0, "BLOB"},          {6, 29, 4, 0, "AUTOINC"},   {7, 21, 8, 0, "MONEY"},
        {8, 0, 34, 2, "DECIMAL(0,2)"}, {9, 0, 16, 0, "BYTES(16)"}, {15, 0, 20, 0, "VARBYTES(20)"},
        {18, 0, 8, 0, "LARGEINT"},     {13, 0, 0, 0, ""},
    };
    for (auto [type, sub, size, scale, text] : types)
        EXPECT_EQ(NativeDataTypeToSQLString(type, sub, size, scale), text);
}

} // namespace
