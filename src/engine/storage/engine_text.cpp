/*
 * Turns dates into interval counts and week numbers, edits texts and paths, matches LIKE patterns
 * and gives SQL names for types, keeping no state between calls. The interval functions all divide
 * one signed millisecond difference, so they round alike. Edits of an AnsiString return a new
 * value, while Extract and RightExtract also shorten the text they are given, which lets a caller
 * take a list apart piece by piece. The char* routines write into memory the caller owns and check
 * no capacity, so a buffer for ReplaceString can be sized with CalculateReplaceSize plus one byte
 * for the terminator.
 */
#include "engine/storage/engine_text.h"

#include <cstring>

#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

constexpr Int64 kMSecsPerDay = 86400000;
// A year here is a flat 365 days without leap days. The product exceeds 32 bits, so both constants
// have to stay Int64.
constexpr Int64 kMSecsPerYear = 365 * kMSecsPerDay;

// Milliseconds from first to second, from their day numbers and times of day.
Int64 MSecsBetween(TDateTime first, TDateTime second) {
    // Whole day numbers and milliseconds are subtracted instead of the TDateTime values, which
    // keeps fractions of a day out of the result. Widening to Int64 comes before the
    // multiplication, since 25 days in milliseconds already overflow 32 bits. The result is
    // negative when second is the earlier one.
    TTimeStamp a = DateTimeToTimeStamp(first), b = DateTimeToTimeStamp(second);
    return (Int64(b.Date) - a.Date) * kMSecsPerDay + (Int64(b.Time) - a.Time);
}

// Blanks go first and the cut to 255 characters comes after, so leading blanks use up none of that
// length.
AnsiString TrimmedPath(const AnsiString& path) {
    return Trim(path).substr(0, 255);
}

bool SameFileNames(const AnsiString& a, const AnsiString& b) {
    return OSCompareFileNames(a.c_str(), b.c_str()) == 0;
}

// Position of the extension's "." when it comes after the last backslash; npos otherwise.
std::size_t ExtensionDot(const AnsiString& path) {
    // In "C:\a.b\file" the last dot is at 4 and the last backslash at 6, so the dot belongs to a
    // directory and there is no extension. Only a backslash counts as a separator here, not "/" or
    // ":".
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('\\');
    if (dot == AnsiString::npos || (slash != AnsiString::npos && dot < slash)) return AnsiString::npos;
    return dot;
}

AnsiString RemoveChars(const AnsiString& text, const char* chars) {
    AnsiString result;
    // strchr also finds the terminator of chars, so without the test for 0 a zero byte inside the
    // text would be dropped as well.
    for (char c : text)
        if (!std::strchr(chars, c) || c == 0) result += c;
    return result;
}

// Gives the Monday on which ISO week 1 of the year starts, which can lie in the December before.
TDateTime WeekOneStart(Integer year) {
    // 1 January is the day after 31 December of the year before; computed that way so year 10000 works.
    TDateTime jan1 = year == 1 ? EncodeDate(1, 1, 1) : EncodeDate(Word(year - 1), 12, 31) + 1;
    // The first Monday on or after 1 January; the remainder makes the step 0 when 1 January is
    // itself a Monday.
    TDateTime monday = jan1 + (8 - ISODayOfWeek(jan1)) % 7;
    // Week 1 must hold at least four days of the year, so a Monday on 1 to 4 January starts it and
    // a later one starts week 2. For 2021 the Monday is 4 January and is kept; for 2020 it is 6
    // January, so week 1 starts on 30 December 2019.
    return monday - jan1 + 1 <= 4 ? monday : monday - 7;
}

} // namespace

// --- Dates and intervals ---------------------------------------------------------------------------------

Int64 GetMilliSecondsBetween(TDateTime first, TDateTime second) {
    return MSecsBetween(first, second);
}
Int64 GetSecondsBetween(TDateTime first, TDateTime second) {
    // The division drops the remainder towards zero in both directions: 1999 ms give 1 and -1999
    // ms give -1. The functions for longer units below do the same.
    return MSecsBetween(first, second) / 1000;
}
Int64 GetMinutesBetween(TDateTime first, TDateTime second) {
    return MSecsBetween(first, second) / 60000;
}
Int64 GetHoursBetween(TDateTime first, TDateTime second) {
    return MSecsBetween(first, second) / 3600000;
}
Int64 GetDaysBetween(TDateTime first, TDateTime second) {
    return MSecsBetween(first, second) / kMSecsPerDay;
}
Int64 GetWeeksBetween(TDateTime first, TDateTime second) {
    return MSecsBetween(first, second) / (7 * kMSecsPerDay);
}

// This and the next five functions split one duration into parts that add up to it again.
// 31626061001 ms give 1 year, 1 day, 1 hour, 1 minute, 1 second and 1 millisecond. They must share
// the 365-day year, or the days would no longer fit the years.
Int64 GetYearsFromMilliseconds(Int64 ms) {
    return ms / kMSecsPerYear;
}
Int64 GetDaysFromMilliseconds(Int64 ms) {
    return ms % kMSecsPerYear / kMSecsPerDay;
}
Int64 GetHoursFromMilliseconds(Int64 ms) {
    return ms % kMSecsPerYear % kMSecsPerDay / 3600000;
}
Int64 GetMinutesFromMilliseconds(Int64 ms) {
    return ms % kMSecsPerYear % kMSecsPerDay % 3600000 / 60000;
}
Int64 GetSecondsFromMilliseconds(Int64 ms) {
    // The hours need no remainder of their own, because an hour is a whole number of minutes.
    return ms % kMSecsPerYear % kMSecsPerDay % 60000 / 1000;
}
Int64 GetMilliSecondsFromMilliseconds(Int64 ms) {
    return ms % 1000;
}

// Writes the interval from the largest unit down, beginning at the first unit that is not zero and
// then naming each smaller one even when it is zero. 3605 gives "1 Hour, 0 Minutes, 5 Seconds",
// and 0 gives an empty text.
AnsiString TextTimeInterval(Int64 seconds) {
    // The order from large to small matters, as each unit takes its share of what the larger ones
    // left. A month counts as 31 days.
    static const struct {
        Int64 Seconds;
        const char* Name;
    } kUnits[] = {{2678400, "Month"}, {604800, "Week"}, {86400, "Day"},
                  {3600, "Hour"},     {60, "Minute"},   {1, "Second"}};
    AnsiString text;
    Int64 rest = seconds;
    bool started = false;
    for (const auto& unit : kUnits) {
        Int64 value = rest / unit.Seconds;
        rest -= value * unit.Seconds;
        started = started || value != 0;
        if (!started) continue;
        if (!text.empty()) text += ", ";
        text += IntToStr(static_cast<long long>(value)) + " " + unit.Name + (value != 1 ? "s" : "");
    }
    return text.substr(0, 255);
}

// Finds the day of the month on which the wanted weekday occurs and compares it with the date's
// own day. For the second Monday (33 and 2) in a month that starts on a Wednesday, the Mondays
// found are 6 and 13, so just the 13th gives true.
bool IsDayofMonth(TDateTime date, Integer occurrence, Integer weekday) {
    if (occurrence < 32 || occurrence > 36) return false;
    Word y, m, d;
    DecodeDate(date, y, m, d);
    Word last = DaysInAMonth(y, m);
    int found = 0;
    // The last occurrence may be the fourth or the fifth, so it is searched backwards from the end
    // of the month, and the first hit decides.
    if (occurrence == 36) {
        for (Word day = last; day >= 1; --day)
            if (DayOfWeek(EncodeDate(y, m, day)) == weekday) return day == d;
        return false;
    }
    // Subtracting 31 turns codes 32 to 35 into counts 1 to 4. The counter moves only on a matching
    // weekday, and since each month has at least 28 days, the loop ends without a hit only for a
    // weekday outside 1 to 7.
    for (Word day = 1; day <= last; ++day)
        if (DayOfWeek(EncodeDate(y, m, day)) == weekday && ++found == occurrence - 31) return day == d;
    return false;
}

Integer ISODayOfWeek(TDateTime date) {
    // Moves the start of the week from Sunday to Monday: Sunday 1 becomes 7 and Monday 2 becomes
    // 1.
    return (DayOfWeek(date) + 5) % 7 + 1;
}

Integer ISODayOfYear(TDateTime date) {
    // The time of day is removed first, so the difference is a whole number of days; 1 January
    // gives 1.
    return Integer(DateOf(date) - EncodeDate(YearOf(date), 1, 1)) + 1;
}

// Counts weeks from the start of the ISO year that holds the day, which near New Year need not be
// its calendar year.
Integer ISOWeekNumber(TDateTime date) {
    TDateTime day = DateOf(date);
    Integer year = YearOf(day);
    TDateTime start = WeekOneStart(year);
    TDateTime base = start;
    // Late December can belong to week 1 of the next year, and early January to the last week of
    // the year before. 31 December 2019 counts from 30 December 2019 and gets week 1; 1 January
    // 2021 counts from the same Monday as day 369 and gets week 53. The year tests keep the
    // neighbouring year within 1 to 9999.
    if (year < 9999 && day >= WeekOneStart(year + 1))
        base = WeekOneStart(year + 1);
    else if (day < start && year > 1)
        base = WeekOneStart(year - 1);
    Integer d = Integer(day - base) + 1;
    // Rounds up to whole weeks: days 1 to 7 give 1, day 8 gives 2.
    return (d + 6) / 7;
}

// --- Rights ------------------------------------------------------------------------------------------

bool IsRightSet(Cardinal mask, Integer right) {
    // Masking with 31 keeps the shift within the 32 bits, where a larger one would be undefined;
    // right 33 therefore reads the same bit as right 1.
    return (mask >> (right & 31)) & 1;
}

void SetRight(Cardinal& mask, Integer right, bool on) {
    Cardinal bit = Cardinal(1) << (right & 31);
    mask = on ? (mask | bit) : (mask & ~bit);
}

// --- Counted texts -----------------------------------------------------------------------------------

AnsiString PadLeft(const AnsiString& text, Integer length, char c) {
    // A text that is long enough comes back whole, never cut. The test also keeps the unsigned
    // subtraction from wrapping round.
    return Integer(text.size()) >= length ? text : AnsiString(std::size_t(length) - text.size(), c) + text;
}

AnsiString PadRight(const AnsiString& text, Integer length, char c) {
    return Integer(text.size()) >= length ? text : text + AnsiString(std::size_t(length) - text.size(), c);
}

AnsiString Replicate(const AnsiString& text, Integer count) {
    AnsiString result;
    for (Integer i = 0; i < count; ++i)
        result += text;
    return result;
}

AnsiString GetLeft(const AnsiString& text, Integer count) {
    return Copy(text, 1, count);
}

AnsiString GetRight(const AnsiString& text, Integer count) {
    // This test must come before the conversion to size_t, which would turn a negative count into
    // a huge one.
    if (count <= 0) return {};
    return Integer(text.size()) <= count ? text : text.substr(text.size() - std::size_t(count));
}

AnsiString Substr(const AnsiString& text, Integer from, Integer count) {
    return Copy(text, from, count);
}

Integer At(const AnsiString& pattern, const AnsiString& text) {
    return Pos(pattern, text);
}

Integer Rat(const AnsiString& pattern, const AnsiString& text) {
    // An empty pattern counts as not found; rfind would report it at the end of the text.
    if (pattern.empty() || pattern.size() > text.size()) return 0;
    std::size_t p = text.rfind(pattern);
    return p == AnsiString::npos ? 0 : Integer(p) + 1;
}

// Takes the part before the first delimiter and removes it from text together with the delimiter:
// "a,b,c" gives "a" and leaves "b,c". When the delimiter is empty or absent, the whole text is
// taken and text becomes empty.
AnsiString Extract(AnsiString& text, const AnsiString& delimiter) {
    std::size_t p = delimiter.empty() ? AnsiString::npos : text.find(delimiter);
    AnsiString part;
    if (p == AnsiString::npos) {
        part = text;
        text.clear();
    } else {
        part = text.substr(0, p);
        text.erase(0, p + delimiter.size());
    }
    return part;
}

AnsiString RightExtract(AnsiString& text, const AnsiString& delimiter) {
    std::size_t p = delimiter.empty() ? AnsiString::npos : text.rfind(delimiter);
    // With no delimiter to find, Extract hands over the whole text and empties it, so both
    // directions end the same way.
    if (p == AnsiString::npos) return Extract(text, delimiter);
    AnsiString part = text.substr(p + delimiter.size());
    text.erase(p);
    return part;
}

void StringToList(const AnsiString& text, const AnsiString& delimiter, TStrings& list) {
    list.Clear();
    AnsiString rest = text;
    // Each pass removes at least one character, so the loop ends even with an empty delimiter,
    // which yields a single item. "a,,b," gives "a", "" and "b": an empty item in the middle is
    // kept, but a closing delimiter adds none, so ListToString does not bring it back.
    while (!rest.empty())
        list.Add(Extract(rest, delimiter));
}

AnsiString ListToString(const TStrings& list, const AnsiString& delimiter) {
    AnsiString result;
    for (int i = 0; i < list.Count(); ++i)
        result += (i > 0 ? delimiter : AnsiString()) + list[i];
    return result;
}

AnsiString ParseOriginTable(const AnsiString& name) {
    // The first dot divides the name, here and in ParseOriginField, so "a.b.c" gives "a" and
    // "b.c". A name without a dot gives an empty text from both.
    std::size_t p = name.find('.');
    return p == AnsiString::npos ? AnsiString() : name.substr(0, p);
}

AnsiString ParseOriginField(const AnsiString& name) {
    std::size_t p = name.find('.');
    return p == AnsiString::npos ? AnsiString() : name.substr(p + 1);
}

AnsiString CharSetToString(const TCharSet& set) {
    AnsiString result;
    // Character 0 is left out of the text. The counter is an int because a Byte could never reach
    // 256 and the loop would not end.
    for (int c = 1; c < 256; ++c)
        if (set[std::size_t(c)]) result += char(c);
    return result;
}

TCharSet StringToCharSet(const AnsiString& text) {
    TCharSet set;
    // A plain char can be negative, so it is made a Byte before it serves as a bit number from 0
    // to 255.
    for (char c : text)
        set.set(static_cast<Byte>(c));
    return set;
}

// --- Zero-terminated texts ---------------------------------------------------------------------------

void LeftTrimString(char* text, char c) {
    std::size_t skip = 0;
    // The test for the terminator stops the scan when c is itself 0.
    while (text[skip] && text[skip] == c)
        ++skip;
    // Source and target overlap, which memmove permits and memcpy does not; the extra byte carries
    // the terminator along.
    std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void RightTrimString(char* text, char c) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == c)
        text[--length] = 0;
}

void TrimString(char* text, char c) {
    RightTrimString(text, c);
    LeftTrimString(text, c);
}

void LeftString(const char* text, Integer count, char* destination) {
    // A count of zero or less gives an empty text, and one beyond the length gives the whole text.
    // The destination needs one byte more than is copied.
    std::size_t n = std::min<std::size_t>(std::strlen(text), count > 0 ? std::size_t(count) : 0);
    std::memmove(destination, text, n);
    destination[n] = 0;
}

void RightString(const char* text, Integer count, char* destination) {
    std::size_t length = std::strlen(text);
    std::size_t n = std::min<std::size_t>(length, count > 0 ? std::size_t(count) : 0);
    std::memmove(destination, text + length - n, n);
    destination[n] = 0;
}

void RepeatString(const char* text, Integer count, char* destination) {
    std::size_t length = std::strlen(text);
    // A count below 1 still writes one copy, unlike Replicate, which then returns an empty text.
    Integer copies = count < 1 ? 1 : count;
    for (Integer i = 0; i < copies; ++i)
        std::memcpy(destination + std::size_t(i) * length, text, length);
    destination[std::size_t(copies) * length] = 0;
}

Integer PosString(const char* pattern, const char* text) {
    // strstr finds an empty pattern at the start of any text, so that case is answered with 0
    // beforehand.
    const char* found = *pattern ? std::strstr(text, pattern) : nullptr;
    return found ? Integer(found - text) + 1 : 0;
}

Integer OccursString(const char* pattern, const char* text) {
    std::size_t length = std::strlen(pattern);
    if (length == 0) return 0;
    Integer count = 0;
    // The search resumes after the whole hit, so hits do not overlap: "aa" occurs twice in "aaaa"
    // and once in "aaa". A pattern of length 0 would never move on, hence the early return above.
    for (const char* p = std::strstr(text, pattern); p; p = std::strstr(p + length, pattern))
        ++count;
    return count;
}

Integer CalculateReplaceSize(const char* oldText, const char* newText, const char* text) {
    // Gives the length without the terminator: replacing "-" by "--" in "a-b-c" gives 5 + 2 * (2 -
    // 1) = 7. The lengths become Integer before they are subtracted, so a shorter new text yields
    // a negative difference. Hits are counted just as ReplaceString finds them, and the two must
    // stay in step.
    return Integer(std::strlen(text)) +
           OccursString(oldText, text) * (Integer(std::strlen(newText)) - Integer(std::strlen(oldText)));
}

void ReplaceString(const char* oldText, const char* newText, const char* text, char* destination) {
    std::size_t oldLength = std::strlen(oldText), newLength = std::strlen(newText);
    // The result is built apart and copied at the end, so destination may be the same memory as
    // text. Replaced parts are not searched again, so a new text that contains the old one does
    // not loop.
    AnsiString result;
    if (oldLength == 0 || std::strcmp(oldText, newText) == 0) {
        result = text;
    } else {
        const char* p = text;
        for (const char* hit = std::strstr(p, oldText); hit; hit = std::strstr(p, oldText)) {
            result.append(p, std::size_t(hit - p));
            result.append(newText, newLength);
            p = hit + oldLength;
        }
        result += p;
    }
    std::memcpy(destination, result.c_str(), result.size() + 1);
}

// Matches text and pattern side by side, and on a mismatch goes back to the latest "%" and lets it
// take one more character. With "aXbXc" and "%Xc", the "%" takes nothing, then "a", "aX" and
// "aXb", after which "Xc" fits. Earlier "%" need no second try, because the latest can take up
// whatever they would have.
bool LikeString(Cardinal locale, const char* text, const char* pattern, char escape) {
    const bool multiByte = locale != 0;
    const char* t = text;
    const char* p = pattern;
    const char* percentPattern = nullptr; // the most recent unescaped "%"
    const char* percentText = nullptr;    // where the text stood when it was met
    for (;;) {
        // A "%" at the very end accepts whatever text is left, including none.
        if (p[0] == '%' && p[1] == 0) return true;
        if (!*t && !*p) return true;
        if (*t && *p) {
            // An escape of 0 turns escaping off, and an escape character that ends the pattern is
            // compared as an ordinary one.
            if (escape && *p == escape && p[1]) {
                if (CompareMBCSChar(locale, t, p + 1) == 0) {
                    MBCSInc(multiByte, t);
                    ++p;
                    MBCSInc(multiByte, p);
                    continue;
                }
            } else if (*p == '%') {
                // The text stays where it is, so the "%" first stands for no characters at all.
                percentPattern = p++;
                percentText = t;
                continue;
            } else if (*p == '_' || CompareMBCSChar(locale, t, p) == 0) {
                MBCSInc(multiByte, t);
                MBCSInc(multiByte, p);
                continue;
            }
        }
        // Mismatch or one side exhausted: retry from the last "%" one character further on.
        if (!percentPattern || !*percentText) return false;
        // Steps by a whole character, so in multi-byte text the comparison never restarts in the
        // middle of one.
        MBCSInc(multiByte, percentText);
        t = percentText;
        p = percentPattern + 1;
    }
}

// --- Quoting ------------------------------------------------------------------------------------------

AnsiString StripCRLFs(const AnsiString& text) {
    return RemoveChars(text, "\r\n");
}
AnsiString StripQuotes(const AnsiString& text) {
    return RemoveChars(text, "\"'");
}

// Makes a date or time usable as part of a name: "10:20:30.5 x" becomes "1020305_x".
AnsiString StripDateTimeLiterals(const AnsiString& text) {
    AnsiString result = RemoveChars(text, "-:.");
    for (char& c : result)
        if (c == ' ') c = '_';
    return result;
}

AnsiString ExpandQuotes(char quote, const AnsiString& text) {
    // Only the two quote characters are doubled; with any other one the text is returned as it is.
    if (quote != '"' && quote != '\'') return text;
    AnsiString result;
    for (char c : text) {
        result += c;
        if (c == quote) result += c;
    }
    return result;
}

// Undoes ExpandQuotes by making one quote of each doubled pair. When quote is neither kind of
// quote mark, pairs of both kinds are reduced, but a pair is always two of the same.
AnsiString ConvertQuotes(char quote, const AnsiString& text) {
    AnsiString result = text;
    auto isQuote = [quote](char c) {
        return quote == '"' || quote == '\'' ? c == quote : c == '"' || c == '\'';
    };
    // Going from the end keeps the positions still to be visited valid after an erase. Stepping
    // over both characters of a pair keeps the remaining quote from being paired again, so four
    // quotes become two and not one.
    for (std::size_t i = result.size(); i >= 2;) {
        if (isQuote(result[i - 1]) && result[i - 2] == result[i - 1]) {
            result.erase(i - 1, 1);
            i -= 2;
        } else {
            --i;
        }
    }
    return result;
}

AnsiString ConvertToLiteral(const AnsiString& text) {
    AnsiString result = "'";
    // Control characters cannot stand inside the quotes, so the literal is closed around their
    // code: a, tab, b gives 'a'+#9+'b'. The cast to Byte keeps characters from 128 up out of that
    // branch where char is signed.
    for (char c : text) {
        if (c == '\'')
            result += "''";
        else if (static_cast<Byte>(c) < 32)
            result += "'+#" + IntToStr(int(static_cast<Byte>(c))) + "+'";
        else
            result += c;
    }
    return result + "'";
}

AnsiString Escape(const AnsiString& text) {
    return StringReplace(text, "\\", "\\\\", rfReplaceAll);
}

// --- Paths --------------------------------------------------------------------------------------------

AnsiString AddBS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    // An empty path stays empty, as a lone backslash would turn it into the root.
    return p.empty() || p.back() == '\\' ? p : p + "\\";
}

AnsiString RemoveBS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    if (!p.empty() && p.back() == '\\') p.pop_back();
    return p;
}

AnsiString RemoveLeadingBS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    if (!p.empty() && p.front() == '\\') p.erase(0, 1);
    return p;
}

AnsiString RemoveAllLeadingBS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    // When nothing but backslashes is there, the search gives npos, and min turns that into the
    // full length, so the path is emptied.
    p.erase(0, std::min(p.find_first_not_of('\\'), p.size()));
    return p;
}

AnsiString RemoveAllTrailingBS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    std::size_t last = p.find_last_not_of('\\');
    p.erase(last == AnsiString::npos ? 0 : last + 1);
    return p;
}

AnsiString RemoveAllBS(const AnsiString& path) {
    return RemoveAllTrailingBS(RemoveAllLeadingBS(path));
}

AnsiString AddFS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    return p.empty() || p.back() == '/' ? p : p + "/";
}

AnsiString RemoveFS(const AnsiString& path) {
    AnsiString p = TrimmedPath(path);
    if (!p.empty() && p.back() == '/') p.pop_back();
    return p;
}

AnsiString RemoveLastDir(const AnsiString& path) {
    // Cuts at the last backslash, so "C:\data\x" gives "C:\data", while "C:\data\" loses just its
    // closing backslash.
    std::size_t p = path.rfind('\\');
    return p == AnsiString::npos ? path : path.substr(0, p);
}

AnsiString StripSlash(const AnsiString& path) {
    return RemoveChars(path, "/");
}

AnsiString ConvertSlashes(const AnsiString& path) {
    AnsiString result = path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

AnsiString ExtractFileRoot(const AnsiString& path, const AnsiString& extension) {
    std::size_t dot = ExtensionDot(path);
    if (dot == AnsiString::npos) return path;
    // An extension given by the caller acts as a condition: "t.dat" becomes "t" for ".dat" but
    // stays whole for ".idx".
    if (!extension.empty() && !SameFileNames(path.substr(dot), extension)) return path;
    return path.substr(0, dot);
}

AnsiString StripFilePathAndExtension(const AnsiString& path, const AnsiString& extension) {
    std::size_t p = path.find_last_of("\\:");
    return ExtractFileRoot(p == AnsiString::npos ? path : path.substr(p + 1), extension);
}

AnsiString EnsureFileExt(const AnsiString& name, const AnsiString& expectedExtension,
                         const AnsiString& newExtension) {
    AnsiString n = TrimmedPath(name);
    std::size_t dot = ExtensionDot(n);
    AnsiString extension = dot == AnsiString::npos ? AnsiString() : n.substr(dot);
    // Only the expected extension is replaced; any other is taken as part of the name. With ".dat"
    // expected and ".idx" new, "t.dat" becomes "t.idx" and "my.table" becomes "my.table.idx".
    if (SameFileNames(extension, expectedExtension))
        return (dot == AnsiString::npos ? n : n.substr(0, dot)) + newExtension;
    return n + newExtension;
}

AnsiString RemoveDriveRoot(const AnsiString& path) {
    std::size_t colon = path.find(':');
    // Without a drive, everything through the first backslash goes: "\data\t" gives "data\t".
    if (colon == AnsiString::npos) {
        std::size_t slash = path.find('\\');
        return slash == AnsiString::npos ? path : path.substr(slash + 1);
    }
    // A backslash right after the colon is the root and goes with the drive, so "C:\data" and
    // "C:data" both give "data". The length is tested first because the colon may be the last
    // character.
    if (colon + 1 < path.size() && path[colon + 1] == '\\') return path.substr(colon + 2);
    return path.substr(colon + 1);
}

bool ContainsDirectory(const AnsiString& name) {
    return name.find_first_of(":\\") != AnsiString::npos;
}

bool MemoryDirectory(const AnsiString& name) {
    // Backslashes and blanks around the name do not matter, so "\Memory\" is recognised; a name
    // made of nothing else is rejected before the substring is formed.
    std::size_t first = name.find_first_not_of("\\ ");
    if (first == AnsiString::npos) return false;
    std::size_t last = name.find_last_not_of("\\ ");
    return SameText(name.substr(first, last - first + 1), "Memory");
}

// --- Fixed texts -------------------------------------------------------------------------------------

AnsiString GetOptimizeLevelText(TOptimizeLevel level) {
    switch (level) {
    case olNone:
        return "UN-OPTIMIZED";
    case olPartial:
        return "PARTIALLY-OPTIMIZED";
    case olFull:
        return "OPTIMIZED";
    }
    return {};
}

AnsiString GetJoinTypeText(TJoinType joinType) {
    switch (joinType) {
    case jtNone:
        return "CARTESIAN JOIN";
    case jtInner:
        return "INNER JOIN";
    case jtLeftOuter:
        return "LEFT OUTER JOIN";
    default:
        return {};
    }
}

AnsiString GetMergeTypeText(TMergeType mergeType) {
    switch (mergeType) {
    case mtUnion:
        return "UNION";
    case mtUnionAll:
        return "UNION ALL";
    case mtIntersect:
        return "INTERSECT";
    case mtIntersectAll:
        return "INTERSECT ALL";
    case mtExcept:
        return "EXCEPT";
    case mtExceptAll:
        return "EXCEPT ALL";
    default:
        return {};
    }
}

// The type codes are numbered as in the enumeration of field_helpers.cpp, and the subtype picks
// among names that share a code. Character types show size less one, so a size of 21 gives
// "VARCHAR(20)", while the byte types show size unchanged. An unknown code gives an empty text.
AnsiString NativeDataTypeToSQLString(Byte dataType, Byte subType, Integer size, Integer scale) {
    switch (dataType) {
    case 1:
        if (subType == 31) return "CHAR(" + IntToStr(int(size - 1)) + ")";
        if (subType == 32) return "WIDECHAR(" + IntToStr(int(size - 1)) + ")";
        if (subType == 50) return "GUID";
        return "VARCHAR(" + IntToStr(int(size - 1)) + ")";
    case 2:
        return "DATE";
    case 3:
        return subType == 22 ? "MEMO" : subType == 26 ? "GRAPHIC" : "BLOB";
    case 4:
        return "BOOLEAN";
    case 5:
        return "SMALLINT";
    case 6:
        return subType == 29 ? "AUTOINC" : "INTEGER";
    case 7:
        return subType == 21 ? "MONEY" : "FLOAT";
    case 8:
        return "DECIMAL(0," + IntToStr(int(scale)) + ")";
    case 9:
        return "BYTES(" + IntToStr(int(size)) + ")";
    case 10:
        return "TIME";
    case 11:
        return "TIMESTAMP";
    case 12:
        return "WORD";
    case 15:
        return "VARBYTES(" + IntToStr(int(size)) + ")";
    case 18:
        return "LARGEINT";
    default:
        return {};
    }
}
