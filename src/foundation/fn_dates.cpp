// Dates, times of day, periods, week questions and time identifiers.

#include "foundation/fn_dates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

namespace {

// Blanks and '_' of an edit text read as '0'; anything else that is not a number gives 0.
int MaskedNumber(const AnsiString& text) {
    // A blank counts as a zero wherever it stands: "_5" is read as 05, but "5_" as 50.
    AnsiString s = text;
    for (char& c : s)
        if (c == ' ' || c == '_') c = '0';
    return StrToIntDef(s, 0);
}

AnsiString Digits(const AnsiString& s) {
    AnsiString out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

AnsiString Pad(int value, int width) {
    // The width is a minimum: 5 in width 2 gives "05", while 123 keeps its three digits.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.*d", width, value);
    return buf;
}

// The little date format's three parts split at the date separator.
std::vector<AnsiString> SplitAt(const AnsiString& s, char sep) {
    // Empty parts are kept, so a part's position still tells which one it is, and there is at
    // least one part even for an empty text.
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == AnsiString::npos ? AnsiString::npos : p - start));
        if (p == AnsiString::npos) break;
        start = p + 1;
    }
    return parts;
}

constexpr Int64 kDbEpochUnix = 1283445000; // 2010-09-02 16:30:00 UTC
constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as a date-time

int SecondOfDay(TDateTime dt) {
    // A time stored as a fraction of a day can lie a hair below its whole second, and the small
    // addition stops floor from giving the second before. The remainder turns a result of 86400
    // back into 0.
    return static_cast<int>(std::floor((dt - std::floor(dt)) * SecsPerDay + 1e-6)) % SecsPerDay;
}

// Shared by all calls of GetTimeID: the second of the last identifier and its number within that
// second. -1 matches no second, so the first call starts with counter 0.
int gLastSecond = -1;
int gCounter = 0;

} // namespace

// ---- Times of day ----

AnsiString MinutesToHours(int minutes) {
    // Hours are not limited to a day: 95 gives 01 and 35, and 1500 gives 25 and 00.
    return Pad(minutes / 60, 2) + FormatSettings().TimeSeparator + Pad(minutes % 60, 2);
}

int StrToLongTime(const AnsiString& text) {
    const char sep = FormatSettings().TimeSeparator;
    const std::size_t p = text.find(sep);
    if (p != AnsiString::npos) {
        const int hours = MaskedNumber(TrimLeft(text.substr(0, p), ' '));
        // Just two characters are taken after the separator, so seconds are ignored: with ':' as
        // separator "8:30:15" gives 8 * 60 + 30 = 510.
        const int minutes = MaskedNumber(text.substr(p + 1, 2));
        return hours * 60 + minutes;
    }
    // Without a separator the text is whole hours. Here '_' becomes a blank that is trimmed, not a
    // zero, so "8_" is 8 hours or 480 minutes and not 80 hours.
    AnsiString s = text;
    for (char& c : s)
        if (c == '_') c = ' ';
    return StrToIntDef(Trim(s), 0) * 60;
}

SmallInt StrToShortTime(const AnsiString& text) {
    // Limits the minutes before narrowing: 600 hours are 36000 minutes and come back as 32767
    // instead of wrapping to a negative time.
    return static_cast<SmallInt>(std::clamp(StrToLongTime(text), -32768, 32767));
}

int TrimMinutes(int minutes) {
    // 1439 is 23:59, the last minute of a day.
    return std::clamp(minutes, 0, 1439);
}
int MakeMinutes(int hours, int minutes) {
    return hours * 60 + minutes;
}
int GetHours(int minutes) {
    return minutes / 60;
}
int GetMinutes(int minutes) {
    return minutes % 60;
}

int TimeToShortTime(TDateTime dt) {
    Word h, m, s, ms;
    DecodeTime(dt, h, m, s, ms);
    return TrimMinutes(h * 60 + m);
}

AnsiString GetTimeEditMask() {
    // The 1 keeps the separator in the edited text, where StrToLongTime looks for it, and '_' is
    // the filler that MaskedNumber understands.
    return AnsiString("!99") + FormatSettings().TimeSeparator + "99;1;_";
}

// ---- Dates ----

bool ISOtoDate(const AnsiString& text, TDateTime& date) {
    const int y = StrToIntDef(GetBefore(text, '-'), 0);
    const AnsiString rest = GetAfter(text, '-');
    const int m = StrToIntDef(GetBefore(rest, '-'), 0);
    const int d = StrToIntDef(GetAfter(rest, '-'), 0);
    // The range is tested before the casts, because a Word would wrap: year 67560 would pass as
    // 2024. Parts that are not numbers became 0 and fail here too. TryEncodeDate then refuses days
    // a month does not have, such as 30 February.
    if (y <= 0 || y > 9999 || m <= 0 || m > 12 || d <= 0 || d > 31) return false;
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

TDateTime ISOtoDateDef(const AnsiString& text, TDateTime def) {
    TDateTime date;
    return ISOtoDate(text, date) ? date : def;
}

AnsiString GetDateEditMask() {
    const char sep = FormatSettings().DateSeparator;
    AnsiString mask;
    for (const AnsiString& part : SplitAt(FetchDateFormat(dfLittle), sep)) {
        AnsiString p = part;
        for (char& c : p)
            if (c == 'd' || c == 'm' || c == 'y') c = '9';
        // Single-letter parts are widened so that two digits can be typed. With '/' as separator
        // both "d/m/yy" and "dd/mm/yyyy" end as "!99/99/9999;1;_".
        if (p.size() == 1) p = "99";
        // A typed date's year has four digits, whatever the short date format shows.
        if (!part.empty() && part[0] == 'y') p = "9999";
        if (!mask.empty()) mask += sep;
        mask += p;
    }
    return "!" + mask + ";1;_";
}

bool MaskedDateToDate(const AnsiString& text, TDateTime& date) {
    const char sep = FormatSettings().DateSeparator;
    AnsiString s = text;
    for (char& c : s)
        if (c == ' ' || c == '_') c = '0';
    const std::vector<AnsiString> parts = SplitAt(s, sep);
    // The order of day, month and year comes from the same format that GetDateEditMask builds its
    // mask from, so the two must stay in step.
    const std::vector<AnsiString> order = SplitAt(FetchDateFormat(dfLittle), sep);
    int d = 0, m = 0, y = 0;
    for (std::size_t i = 0; i < 3 && i < parts.size() && i < order.size(); ++i) {
        const int value = StrToIntDef(Digits(parts[i]), 0);
        switch (order[i].empty() ? ' ' : order[i][0]) {
        case 'd':
            d = value;
            break;
        case 'm':
            m = value;
            break;
        case 'y':
            y = value;
            break;
        default:
            break;
        }
    }
    if (d == 0 && m == 0 && y == 0) {
        // An empty field answers false with NullDate, while a date out of range answers false just
        // below without touching the caller's date. Callers can use this to tell the two apart.
        date = NullDate;
        return false;
    }
    if (y <= 0 || y > 9999 || m <= 0 || m > 12 || d <= 0 || d > 31) return false;
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

bool StringToDate(const AnsiString& text, TDateTime& date) {
    const TFormatSettings& fs = FormatSettings();
    int d = 0, m = 0, y = 0;
    for (const AnsiString& word : SplitAt(text, ' ')) {
        if (word.empty()) continue;
        int number = 0;
        const bool isNumber = TryStrToInt(word, number);
        // Words may come in any order and are told apart by their value: 1 to 31 is a day, above
        // 59 a year. So "15 March 2024" and "2024 March 15" give the same date. Words that match
        // nothing, such as a weekday, are passed over.
        if (isNumber && number >= 1 && number <= 31) {
            d = number;
            continue;
        }
        bool isMonth = false;
        for (int i = 0; i < 12 && !isMonth; ++i)
            if (AnsiSameText(word, fs.LongMonthNames[i]) || AnsiSameText(word, fs.ShortMonthNames[i])) {
                m = i + 1;
                isMonth = true;
            }
        if (isMonth) continue;
        if (isNumber && number > 59) {
            y = number;
            continue;
        }
        // A word holding a complete date with separators settles the answer at once, whatever the
        // other words say. If it cannot be read, the search goes on.
        if (word.find(fs.DateSeparator) != AnsiString::npos && MaskedDateToDate(word, date)) return true;
    }
    if (d == 0 || m == 0 || y == 0 || y > 9999) {
        date = NullDate;
        return false;
    }
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

bool CalendarMinMaxDate(TDateTime date) {
    constexpr TDateTime first = -53688; // 1753-01-01
    constexpr TDateTime last = 2958465; // 9999-12-31
    // Comparing with the day after the last one lets every time of day on 9999-12-31 through.
    if (date >= first && date < last + 1) return true;
    const AnsiString fmt = FetchDateFormat(dfSmall);
    Inform("The range of the Windows Calendar does not allow dates outside the period:\r\r" +
           FormatDateTime(fmt, first) + " to " + FormatDateTime(fmt, last) +
           ".\r\rIf you want to select dates outside of the period shown above, please use manual input.");
    return false;
}

TDateTime LocalToSysTime(TDateTime local) {
    return LocalToUTC(local);
}

AnsiString FetchDateFormat(TDateFormat kind) {
    // The formats are filled in on first use and then kept. After a change of the date settings
    // InitDateFormat has to run again, as this test will not notice it.
    if (Global.DateFormats[kind].empty()) InitDateFormat();
    return Global.DateFormats[kind];
}

// ---- Weeks ----

int GetWeekDay(TDateTime date) {
    // DayOfWeek counts from Sunday = 1; this turns it into Monday = 0 up to Sunday = 6.
    return (DayOfWeek(date) + 5) % 7;
}

TDateTime GetFirstDateOfWeek(TDateTime date, Byte firstDay) {
    const int first = firstDay >= dwLocaleDefault ? GetLocaleFirstDayOfWeek() : firstDay;
    // Adding 7 keeps the difference from going negative. For a Wednesday (2) and weeks that begin
    // on Sunday (6) it is (2 - 6 + 7) % 7 = 3 days back. A time of day in the date is kept.
    return date - (GetWeekDay(date) - first + 7) % 7;
}

int GetLocaleFirstDayOfWeek() {
    return dwMonday;
}

Byte BitOfTheWeek(TDateTime date) {
    // Sunday is bit 1, Monday 2 and Saturday 64, which is a different order from GetWeekDay.
    return static_cast<Byte>(1u << (DayOfWeek(date) - 1));
}

TDateTime GetNextDay(TDateTime date, Byte days) {
    // Bit 128 stands for no weekday; without this test a set with no day in it would keep the loop
    // below running for ever.
    if ((days & 0x7F) == 0) return date;
    // The date itself counts when its weekday is in the set; otherwise a match comes within six
    // steps.
    while (!(BitOfTheWeek(date) & days))
        date += 1;
    return date;
}

// ---- Periods ----

bool IsPeriodsEq(const TPeriod& a, const TPeriod& b) {
    return a.Start == b.Start && a.End == b.End;
}

bool IsPeriodNull(const TPeriod& p) {
    // One missing end is enough to make the whole period null.
    return p.Start == NullDate || p.End == NullDate || p.Start == 0 || p.End == 0;
}

AnsiString PeriodToStr(const TPeriod& p, TDateFormat kind) {
    if (IsPeriodNull(p)) return AnsiString();
    const AnsiString fmt = FetchDateFormat(kind);
    return "Between  " + FormatDateTime(fmt, p.Start) + "  and  " + FormatDateTime(fmt, p.End);
}

AnsiString PeriodToISO(const TPeriod& p) {
    return DateToISO(p.Start) + "/" + DateToISO(p.End);
}

bool ISOtoPeriod(const AnsiString& text, TPeriod& p) {
    TDateTime start, end;
    // Both ends are read into locals first, so p stays unchanged when either fails.
    if (!ISOtoDate(Trim(GetBefore(text, '/')), start) || !ISOtoDate(Trim(GetAfter(text, '/')), end))
        return false;
    p.Start = start;
    p.End = end;
    return true;
}

TPeriod ISOtoPeriodDef(const AnsiString& text, const TPeriod& def) {
    // Each end falls back by itself, so the result can join a date from the text with one from the
    // default.
    return {ISOtoDateDef(Trim(GetBefore(text, '/')), def.Start),
            ISOtoDateDef(Trim(GetAfter(text, '/')), def.End)};
}

// ---- Identifiers ----

int GetTimeID(TSystemTime& st) {
    TDateTime now = NowUTC();
    int second = SecondOfDay(now);
    // Within one second the calls are told apart by the counter, which is handed out in
    // wMilliseconds. That field is therefore a number from 0 to 65535 and not a time.
    if (second == gLastSecond) {
        if (++gCounter > 65535) {
            // Every counter of this second is used: wait for the next second.
            while (second == gLastSecond) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The full time is read again, not just the second, so the date below is right
                // even when the wait passes midnight.
                now = NowUTC();
                second = SecondOfDay(now);
            }
            gCounter = 0;
        }
    } else {
        gCounter = 0;
    }
    gLastSecond = second;
    DecodeDate(now, st.wYear, st.wMonth, st.wDay);
    st.wDayOfWeek = static_cast<Word>(DayOfWeek(now) - 1);
    // The time is taken from the second compared above, so the fields and the counter belong
    // together: 45296 gives 12, 34 and 56.
    st.wHour = static_cast<Word>(second / 3600);
    st.wMinute = static_cast<Word>(second / 60 % 60);
    st.wSecond = static_cast<Word>(second % 60);
    st.wMilliseconds = static_cast<Word>(gCounter);
    return second;
}

AnsiString TimeID() {
    TSystemTime st;
    GetTimeID(st);
    return Pad(st.wYear, 4) + "-" + Pad(st.wMonth, 2) + "-" + Pad(st.wDay, 2) + " " + Pad(st.wHour, 2) + "." +
           Pad(st.wMinute, 2) + "." + Pad(st.wSecond, 2) + "(" + IntToStr(st.wMilliseconds) + ")";
}

AnsiString TimeName() {
    TSystemTime st;
    const int second = GetTimeID(st);
    const TDateTime day = EncodeDate(st.wYear, st.wMonth, st.wDay);
    // Days before 2008-07-25 count as 0, since a negative number has no defined conversion to an
    // unsigned one.
    const auto days = static_cast<UInt64>(std::max(0.0, day - EncodeDate(2008, 7, 25)));
    return reverse(utoa62(days, 62)) + reverse(utoa62(static_cast<UInt64>(second), 62)) +
           reverse(utoa62(st.wMilliseconds, 62));
}

Int64 SystemTimeToDbTimeID(TDateTime utc) {
    // isfinite is needed beside the limits, because both comparisons are false for a NaN.
    if (!std::isfinite(utc) || utc < MinDateTime || utc > MaxDateTime) {
        LastJixError = FmtECode("FN-399", "Invalid date and time");
        return 0;
    }
    // Rounding removes the error of a time held as a fraction of a day. The result counts seconds
    // from kDbEpochUnix, so 2010-09-02 16:31:00 UTC gives 60 and earlier times are negative.
    const double unixSeconds = std::round((utc - kUnixEpochDays) * SecsPerDay);
    return static_cast<Int64>(unixSeconds) - kDbEpochUnix;
}

Int64 SystemTimeToDbTimeID(const TSystemTime& st) {
    TDateTime dt;
    // Milliseconds are passed as 0, because a time filled by GetTimeID holds its counter there,
    // which can exceed 999.
    if (!TryEncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0, dt)) {
        LastJixError = FmtECode("FN-399", "Invalid date and time");
        return 0;
    }
    return SystemTimeToDbTimeID(dt);
}

// ---- Start-up ----

void InitDateOrder() {
    // Must run before InitDateFormat, which derives its four formats from the settings changed
    // here. Unless the diary's own order is chosen, the existing formats stay and are merely
    // copied to Global.
    TFormatSettings& fs = FormatSettings();
    if (Global.WODF == wodfDiary) {
        const AnsiString sep(1, fs.DateSeparator);
        switch (Global.SDateOrder) {
        case sdoMM_DD_YYYY:
            fs.ShortDateFormat = "MM" + sep + "DD" + sep + "YYYY";
            break;
        case sdoYYYY_MM_DD:
            fs.ShortDateFormat = "YYYY" + sep + "MM" + sep + "DD";
            break;
        default:
            fs.ShortDateFormat = "DD" + sep + "MM" + sep + "YYYY";
            break;
        }
        fs.LongDateFormat = Global.LDateOrder == ldoMMMM_DD_YYYY ? "MMMM DD, YYYY" : "DD MMMM YYYY";
    }
    Global.ShortDateFmt = fs.ShortDateFormat;
    Global.LongDateFmt = fs.LongDateFormat;
}

void InitDateFormat() {
    const TFormatSettings& fs = FormatSettings();
    AnsiString little = AnsiLowerCase(fs.ShortDateFormat);
    // Every character that is not part of the day, month or year becomes the date separator,
    // because GetDateEditMask and MaskedDateToDate split the format there.
    for (char& c : little)
        if (c != 'd' && c != 'm' && c != 'y') c = fs.DateSeparator;
    const AnsiString longFmt = AnsiLowerCase(fs.LongDateFormat);
    // The long format is already in lower case, so the full month name is found however it was
    // written: "DD MMMM YYYY" becomes "dd mmm yyyy", and the medium format puts the short weekday
    // before it.
    const AnsiString small = StringReplace(longFmt, "mmmm", "mmm", rfReplaceAll);
    Global.DateFormats[dfLittle] = little;
    Global.DateFormats[dfSmall] = small;
    Global.DateFormats[dfMedium] = "ddd, " + small;
    Global.DateFormats[dfFull] = "dddd, " + longFmt;
}
