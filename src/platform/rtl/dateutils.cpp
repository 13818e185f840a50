/*
 * Converts TDateTime values to and from calendar fields, text and clock readings; such a value is
 * a double whose whole part counts days from 1899-12-30. Calendar fields come from SplitDateTime,
 * which settles rounding and range, followed by FromDayNumber; DayNumber goes the other way for
 * the encoders. A date outside the years 1 to 9999 shows up as zero fields or as EConvertError.
 * FormatDateTime walks a format string over fields decoded once, while the parsers move a Scanner
 * through ScanDate, ScanTime or ScanDateTime and require the whole text to be used. The shared
 * state is the replaceable clock guarded by gClockMutex, which ScanDate also reaches through Now
 * to learn the current year.
 */
#include "platform/rtl/dateutils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <utility>

// First index is 1 for a leap year, second is the month. Slot 0 is padding, so months 1 to 12
// index directly; FromDayNumber and DayNumber start their walks at 1 for that reason.
const std::array<std::array<Word, 13>, 2> MonthDays{{
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

namespace {

// Calendar day numbers relative to TDateTime 0 (1899-12-30) that the routines accept.
constexpr Int64 kFirstDay = 1 - DateDelta;      // 0001-01-01
constexpr Int64 kLastDay = 3652059 - DateDelta; // 9999-12-31

// A moment split into the calendar day (days from 1899-12-30) and the milliseconds since its midnight.
struct DayAndTime {
    // May be negative, for dates before 1899-12-30.
    Int64 day = 0;
    Integer msec = 0;
    // Stays false for NaN, infinities and days outside the range. Near the edges day and msec may
    // already be filled in, so test this flag rather than looking for zeros.
    bool valid = false;
};

// Splits a TDateTime: the whole part is the day, the fraction's magnitude the time of day (so negative
// values keep counting time forwards from midnight). The time is rounded to the millisecond; a time that
// rounds up to 24:00 becomes the next calendar day.
DayAndTime SplitDateTime(TDateTime dt) {
    DayAndTime r;
    // Rejects NaN and huge values before the cast to Int64 below, which would be undefined for
    // them. The margin of one day is needed because a time of day moves a negative value away from
    // zero: noon on the first day is kFirstDay - 0.5. The exact range check follows once the day
    // is known.
    if (!std::isfinite(dt) || dt < static_cast<double>(kFirstDay) - 1.0 ||
        dt > static_cast<double>(kLastDay) + 1.0)
        return r;
    const double whole = std::trunc(dt);
    r.day = static_cast<Int64>(whole);
    // For -1.25 the whole part is -1 and the distance 0.25, so the result is 06:00 on 1899-12-29,
    // not 18:00 on the day before.
    Int64 ms = static_cast<Int64>(std::nearbyint(std::fabs(dt - whole) * MSecsPerDay));
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        // Adding one is right on both sides of zero: -1.9999999999 rounds to 24:00 of day -1 and
        // so becomes day 0 at midnight.
        ++r.day;
    }
    r.msec = static_cast<Integer>(ms);
    r.valid = r.day >= kFirstDay && r.day <= kLastDay;
    return r;
}

// Inverse of SplitDateTime. On negative days the time is subtracted, because its magnitude is what
// counts: day -1 at 06:00 becomes -1.25. Adding would give -0.75, which reads back as 18:00 on day
// 0.
TDateTime JoinDateTime(Int64 day, Integer msec) {
    const double t = static_cast<double>(msec) / MSecsPerDay;
    return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

// Milliseconds along the time line from 1899-12-30 00:00.
Int64 ToLinearMSecs(TDateTime dt) {
    // Unlike the double, this count grows steadily through zero, so it can be added to and
    // subtracted from. The value -1.25 gives -86400000 + 21600000 = -64800000.
    const DayAndTime p = SplitDateTime(dt);
    return p.day * MSecsPerDay + p.msec;
}

TDateTime FromLinearMSecs(Int64 ms) {
    Int64 day = ms / MSecsPerDay;
    Int64 rest = ms % MSecsPerDay;
    // Division in C++ truncates towards zero, but the time of day must lie between 0 and one day.
    // For -64800000 the quotient is 0 and the remainder -64800000; the correction yields day -1
    // and 21600000 ms, which joins to -1.25 again.
    if (rest < 0) {
        rest += MSecsPerDay;
        --day;
    }
    return JoinDateTime(day, static_cast<Integer>(rest));
}

// Day number with 0001-01-01 = 1 of a valid date.
Int64 DayNumber(Word year, Word month, Word day) {
    // Counts the days of the finished years, with their leap days, then the finished months. For
    // 2000-03-01, y is 1999: 729635 + 499 - 19 + 4 = 730119, plus 31 + 29 for January and
    // February, plus 1, gives 730180.
    const Int64 y = year - 1;
    Int64 n = y * 365 + y / 4 - y / 100 + y / 400;
    const auto& days = MonthDays[IsLeapYear(year) ? 1 : 0];
    for (Word m = 1; m < month; ++m)
        n += days[m];
    return n + day;
}

// A zero year, month and day means that there is no valid date; no real date has a zero in these
// fields.
struct Ymd {
    Word year = 0, month = 0, day = 0;
};

// The calendar date of a day number (0001-01-01 = 1), by 400-, 100-, 4- and 1-year cycles.
Ymd FromDayNumber(Int64 n) {
    // Lengths of the cycles in days: 365, 1461, 36524 and 146097. The 100-year cycle lacks one
    // leap day, and the 400-year cycle gets it back.
    constexpr Int64 D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    // Requires n >= 1. Tracing 730180: r = 730179 holds 4 cycles of 400 years, leaving 145791; 3
    // of 100, leaving 36219; 24 of 4, leaving 1155; and 3 single years, leaving 60. The year is
    // 1600 + 300 + 96 + 3 + 1 = 2000, and day index 60 in a leap year is 1 March.
    Int64 r = n - 1;
    const Int64 c400 = r / D400;
    r %= D400;
    Int64 c100 = r / D100;
    // Remainder 146096 divided by 36524 gives 4, though the centuries are numbered 0 to 3. Without
    // the clamp, 2000-12-31 would be taken for a day of the next year.
    if (c100 == 4) // the last day of a 400-year cycle
        c100 = 3;
    r -= c100 * D100;
    const Int64 c4 = r / D4;
    r %= D4;
    Int64 c1 = r / D1;
    // The same effect in the 4-year cycle: remainder 1460 divided by 365 gives 4, and 31 December
    // of a leap year would turn into 1 January.
    if (c1 == 4) // the last day of a leap year
        c1 = 3;
    r -= c1 * D1;
    Ymd out;
    out.year = static_cast<Word>(c400 * 400 + c100 * 100 + c4 * 4 + c1 + 1);
    const auto& days = MonthDays[IsLeapYear(out.year) ? 1 : 0];
    Word m = 1;
    // After the clamps r is a zero-based day within the year, so the loop stops in December at the
    // latest and stays inside the table.
    while (r >= days[m]) {
        r -= days[m];
        ++m;
    }
    out.month = m;
    out.day = static_cast<Word>(r + 1);
    return out;
}

Ymd CalendarDate(TDateTime dt) {
    const DayAndTime p = SplitDateTime(dt);
    // Callers rely on the zeros: IncMonth and DecodeDateFully test the year, and the encoders
    // reject month 0.
    if (!p.valid) return {};
    return FromDayNumber(p.day + DateDelta);
}

TDateTime DayToDateTime(Int64 dayNumber) {
    return static_cast<double>(dayNumber - DateDelta);
}

// Puts the time of day of `timeSource` on the date `date`.
TDateTime WithTimeOf(TDateTime date, TDateTime timeSource) {
    // The date is expected to be a whole number, as EncodeDate returns it; JoinDateTime then gives
    // the time the sign that fits the day.
    return JoinDateTime(static_cast<Int64>(std::trunc(date)), SplitDateTime(timeSource).msec);
}

} // namespace

// ---- Encoding and decoding --------------------------------------------------------------------------

bool IsLeapYear(Word year) {
    // Thus 2000 is a leap year and 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

Word DaysInAMonth(Word year, Word month) {
    // Zero for a bad month also carries through DaysInMonth, whose decoded month is 0 when the
    // date is out of range.
    if (month < 1 || month > 12) return 0;
    return MonthDays[IsLeapYear(year) ? 1 : 0][month];
}

Word DaysInMonth(Word year, Word month) {
    return DaysInAMonth(year, month);
}

Word DaysInMonth(TDateTime dt) {
    const Ymd d = CalendarDate(dt);
    return DaysInAMonth(d.year, d.month);
}

bool IsValidDate(Word year, Word month, Word day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

bool IsValidTime(Word hour, Word min, Word sec, Word msec) {
    // 24:00:00.000 is the instant that ends a day; no other time of hour 24 exists.
    if (hour == HoursPerDay) return min == 0 && sec == 0 && msec == 0;
    return hour < HoursPerDay && min < MinsPerHour && sec < SecsPerMin && msec < MSecsPerSec;
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
    // On failure the caller's variable is left as it was. FromTm depends on the same behaviour in
    // TryEncodeDateTime for its zero result.
    if (!IsValidDate(year, month, day)) return false;
    date = DayToDateTime(DayNumber(year, month, day));
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
    // A time of day is below 24:00; the end-of-day instant is valid but encodes as no time of day.
    if (hour >= HoursPerDay || !IsValidTime(hour, min, sec, msec)) return false;
    // At most 86399999, so it fits an Integer. For 18:30 this is 1110 minutes or 66600000 ms,
    // about 0.770833 of a day.
    const Integer ms = ((hour * MinsPerHour + min) * SecsPerMin + sec) * MSecsPerSec + msec;
    time = static_cast<double>(ms) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec,
                       TDateTime& dt) {
    TDateTime d, t;
    // Both parts go into locals first, so a valid date with a bad time does not leave dt half set.
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
    // Same sign rule as JoinDateTime: 1899-12-29 at 06:00 is -1 - 0.25 = -1.25.
    dt = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, min, sec, msec);
    return d >= 0 ? d + t : d - t;
}

// Rounds to the millisecond before choosing the day, just as DecodeTime does. A value a fraction
// of a millisecond before midnight therefore decodes as the next day at 00:00 in both, never as a
// mix. Out of range, the three fields are 0.
void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day) {
    const Ymd d = CalendarDate(dt);
    year = d.year;
    month = d.month;
    day = d.day;
}

// The result says whether the year is a leap year, not whether decoding worked; an out-of-range
// date gives false with year and dow 0.
bool DecodeDateFully(TDateTime dt, Word& year, Word& month, Word& day, Word& dow) {
    DecodeDate(dt, year, month, day);
    dow = DayOfWeek(dt);
    return year != 0 && IsLeapYear(year);
}

void DecodeTime(TDateTime dt, Word& hour, Word& min, Word& sec, Word& msec) {
    // Peels units off from the smallest up: each remainder is a field and each quotient goes on to
    // the next. With 66600000 ms, msec is 0, then 66600 seconds leave sec 0, and 1110 minutes
    // leave min 30 and hour 18.
    Integer ms = SplitDateTime(dt).msec;
    msec = static_cast<Word>(ms % MSecsPerSec);
    ms /= MSecsPerSec;
    sec = static_cast<Word>(ms % SecsPerMin);
    ms /= SecsPerMin;
    min = static_cast<Word>(ms % MinsPerHour);
    hour = static_cast<Word>(ms / MinsPerHour);
}

void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

// ---- Parts and arithmetic -----------------------------------------------------------------------------

Word DayOfWeek(TDateTime dt) {
    // Numbers Sunday as 1 to Saturday as 7, with 0 for an invalid date. Valid day numbers are at
    // least 1, so the remainder cannot be negative.
    const DayAndTime p = SplitDateTime(dt);
    if (!p.valid) return 0;
    // Day number 1 (0001-01-01) was a Monday.
    return static_cast<Word>((p.day + DateDelta) % DaysPerWeek + 1);
}

// Renumbers to Monday = 1 and Sunday = 7, keeping 0 for an invalid date.
Word DayOfTheWeek(TDateTime dt) {
    const Word d = DayOfWeek(dt);
    if (d == 0) return 0;
    return d == 1 ? 7 : d - 1;
}

Word DayOfTheYear(TDateTime dt) {
    const DayAndTime p = SplitDateTime(dt);
    if (!p.valid) return 0;
    const Ymd d = FromDayNumber(p.day + DateDelta);
    // Counts from 1, so 1 January gives 1 and 31 December gives 365 or 366.
    return static_cast<Word>(p.day + DateDelta - DayNumber(d.year, 1, 1) + 1);
}

Word WeekOfTheYear(TDateTime dt) {
    const DayAndTime p = SplitDateTime(dt);
    if (!p.valid) return 0;
    // The week belongs to the year of its Thursday.
    const Int64 n = p.day + DateDelta;
    const Int64 isoDow = (n - 1) % DaysPerWeek + 1; // Monday = 1
    // Thursday of the same Monday-to-Sunday week. For Friday 2021-01-01, isoDow is 5 and the
    // Thursday is 2020-12-31. That lies 365 days after 1 January 2020, so the week is 365 / 7 + 1
    // = 53.
    const Int64 thursday = n - isoDow + 4;
    const Ymd ty = FromDayNumber(thursday);
    return static_cast<Word>((thursday - DayNumber(ty.year, 1, 1)) / DaysPerWeek + 1);
}

// Cuts the double without rounding, unlike the decoding functions. In the last half millisecond
// before midnight DateOf still gives the old day while DayOf gives the new one.
TDateTime DateOf(TDateTime dt) {
    // trunc gives -0.0 for values between -1 and 0; stored dates and their hashes must see one zero.
    const double day = std::trunc(dt);
    return day == 0 ? 0.0 : day;
}

TDateTime TimeOf(TDateTime dt) {
    // The magnitude is needed because the fraction of a negative value is negative too: -1.25
    // gives 0.25, that is 06:00.
    return std::fabs(dt - std::trunc(dt));
}

Word YearOf(TDateTime dt) {
    return CalendarDate(dt).year;
}
Word MonthOf(TDateTime dt) {
    return CalendarDate(dt).month;
}
Word DayOf(TDateTime dt) {
    return CalendarDate(dt).day;
}
Word HourOf(TDateTime dt) {
    // The divisor is the number of milliseconds in an hour. The parts below use the same rounded
    // milliseconds, so they agree with DecodeTime.
    return static_cast<Word>(SplitDateTime(dt).msec / (MSecsPerDay / HoursPerDay));
}
Word MinuteOf(TDateTime dt) {
    return static_cast<Word>(SplitDateTime(dt).msec / (SecsPerMin * MSecsPerSec) % MinsPerHour);
}
Word SecondOf(TDateTime dt) {
    return static_cast<Word>(SplitDateTime(dt).msec / MSecsPerSec % SecsPerMin);
}
Word MilliSecondOf(TDateTime dt) {
    return static_cast<Word>(SplitDateTime(dt).msec % MSecsPerSec);
}

TDateTime StartOfTheMonth(TDateTime dt) {
    const Ymd d = CalendarDate(dt);
    // An out-of-range dt arrives here with zero fields and makes EncodeDate throw.
    return EncodeDate(d.year, d.month, 1);
}

TDateTime EndOfTheMonth(TDateTime dt) {
    const Ymd d = CalendarDate(dt);
    // The last millisecond of the month, which is the finest step the encoders offer. A range test
    // that uses this value as its upper end should include it.
    return EncodeDateTime(d.year, d.month, DaysInAMonth(d.year, d.month), 23, 59, 59, 999);
}

TDateTime IncMonth(TDateTime dt, Integer numberOfMonths) {
    const Ymd d = CalendarDate(dt);
    // Counts months from a notional year 0, so January of year 1 is 12 and December 9999 is
    // 119999. The sum is made in Int64 so that a large numberOfMonths cannot overflow it before
    // the range check.
    const Int64 months = static_cast<Int64>(d.year) * 12 + (d.month - 1) + numberOfMonths;
    if (d.year == 0 || months < 12 || months >= 10000 * 12)
        throw EConvertError("Invalid argument to date encode");
    const Word year = static_cast<Word>(months / 12);
    const Word month = static_cast<Word>(months % 12 + 1);
    // Cuts the day to the length of the target month. 2023-01-31 plus one month gives 2023 * 12 +
    // 0 + 1 = 24277, hence year 2023, month 2 and day 28. Stepping back a month then lands on 28
    // January, so the operation is not reversible.
    const Word day = std::min(d.day, DaysInAMonth(year, month));
    return WithTimeOf(EncodeDate(year, month, day), dt);
}

TDateTime IncYear(TDateTime dt, Integer numberOfYears) {
    // Goes through IncMonth for its clamping: 29 February plus one year becomes 28 February.
    return IncMonth(dt, numberOfYears * 12);
}

TDateTime IncMilliSecond(TDateTime dt, Int64 numberOfMSecs) {
    // Works on the linear count because adding to the double goes wrong around zero. Adding 18
    // hours to -1.25 must reach midnight of 1899-12-30: -64800000 + 64800000 = 0. Plain addition
    // would give -0.5, which is noon of that day. The result is rounded to whole milliseconds.
    return FromLinearMSecs(ToLinearMSecs(dt) + numberOfMSecs);
}
TDateTime IncSecond(TDateTime dt, Int64 n) {
    return IncMilliSecond(dt, n * MSecsPerSec);
}
TDateTime IncMinute(TDateTime dt, Int64 n) {
    return IncMilliSecond(dt, n * SecsPerMin * MSecsPerSec);
}
TDateTime IncHour(TDateTime dt, Int64 n) {
    return IncMilliSecond(dt, n * (MSecsPerDay / HoursPerDay));
}
TDateTime IncDay(TDateTime dt, Integer n) {
    // The cast comes before the multiplication; in 32 bits the product would overflow from 25 days
    // on.
    return IncMilliSecond(dt, static_cast<Int64>(n) * MSecsPerDay);
}
TDateTime IncWeek(TDateTime dt, Integer n) {
    return IncDay(dt, n * DaysPerWeek);
}

Integer DaysBetween(TDateTime a, TDateTime b) {
    // Counts full 24-hour spans in either direction, not midnights crossed: 23:00 to 01:00 the
    // next day gives 0. Use CompareDate or SameDate where calendar days matter.
    const Int64 diff = ToLinearMSecs(a) - ToLinearMSecs(b);
    return static_cast<Integer>((diff < 0 ? -diff : diff) / MSecsPerDay);
}

int CompareDate(TDateTime a, TDateTime b) {
    // The time of day is ignored, apart from a time that rounds up to midnight and so counts as
    // the next day.
    const Int64 da = SplitDateTime(a).day, db = SplitDateTime(b).day;
    return da < db ? -1 : (da > db ? 1 : 0);
}

bool SameDate(TDateTime a, TDateTime b) {
    return CompareDate(a, b) == 0;
}

// ---- Clock --------------------------------------------------------------------------------------------

namespace {

// Protects gClock and gClockIsUTC together, so that a reader cannot pair a new clock with the old
// flag.
std::mutex gClockMutex;
// Empty means that the system clock is used.
TClockFunc gClock;
// Tells whether gClock delivers UTC; Now and NowUTC convert when the clock's kind is not the one
// they return.
bool gClockIsUTC = false;

// The TDateTime of broken-down calendar fields plus milliseconds; 0 when out of range.
TDateTime FromTm(const std::tm& tm, Integer msec) {
    // Stays 0 if encoding fails, since TryEncodeDateTime writes dt on success only. Seconds are
    // capped at 59 because std::tm allows 60 for a leap second, which IsValidTime would refuse.
    TDateTime dt = 0;
    TryEncodeDateTime(static_cast<Word>(tm.tm_year + 1900), static_cast<Word>(tm.tm_mon + 1),
                      static_cast<Word>(tm.tm_mday), static_cast<Word>(tm.tm_hour),
                      static_cast<Word>(tm.tm_min), static_cast<Word>(std::min(tm.tm_sec, 59)),
                      static_cast<Word>(msec), dt);
    return dt;
}

// std::tm has no place for milliseconds, so they travel separately and are handed back to FromTm
// after the conversion.
std::tm ToTm(TDateTime dt, Integer& msec) {
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = n;
    tm.tm_sec = s;
    // A negative value asks mktime to work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    msec = ms;
    return tm;
}

TDateTime SystemNow(bool utc) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Seconds and milliseconds come from one reading, so they cannot fall on different sides of a
    // second's edge.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (utc)
        gmtime_r(&secs, &tm);
    else
        localtime_r(&secs, &tm);
    return FromTm(tm, static_cast<Integer>(ms % 1000));
}

} // namespace

// Installs a clock that returns local time. Passing an empty function brings the system clock
// back.
void SetClock(TClockFunc clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
    gClockIsUTC = false;
}

void SetClockUTC(TClockFunc utcClock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(utcClock);
    // An empty function resets the flag as well, leaving the same state as SetClock with an empty
    // function.
    gClockIsUTC = gClock != nullptr;
}

TDateTime Now() {
    TClockFunc clock;
    bool utc;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        // Copies the clock under the lock and calls it after the lock is released. A clock that
        // itself calls Now or SetClock would otherwise block on the mutex, which is not recursive.
        clock = gClock;
        utc = gClockIsUTC;
    }
    if (!clock) return SystemNow(false);
    return utc ? UTCToLocal(clock()) : clock();
}

TDateTime Date() {
    // Date and Time each take their own reading, so a pair of calls around midnight can mix two
    // days. Code that needs both should split a single Now.
    return DateOf(Now());
}

TDateTime Time() {
    return TimeOf(Now());
}

TDateTime NowUTC() {
    TClockFunc clock;
    bool utc;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        clock = gClock;
        utc = gClockIsUTC;
    }
    // Mirrors Now: the system clock is read as UTC directly, and a local clock is converted by
    // LocalToUTC.
    if (!clock) return SystemNow(true);
    return utc ? clock() : LocalToUTC(clock());
}

TDateTime LocalToUTC(TDateTime local) {
    Integer msec = 0;
    std::tm tm = ToTm(local, msec);
    // mktime reads the fields as local time in the process's time zone. Where clocks are set back,
    // one local time stands for two instants, and the library picks one; a round trip through UTC
    // need not return the same value there.
    const std::time_t t = mktime(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    return FromTm(out, msec);
}

TDateTime UTCToLocal(TDateTime utc) {
    Integer msec = 0;
    std::tm tm = ToTm(utc, msec);
    // timegm reads the fields as UTC, the counterpart of mktime in LocalToUTC; swapping the two
    // would apply the zone offset wrongly.
    const std::time_t t = timegm(&tm);
    std::tm out{};
    localtime_r(&t, &out);
    return FromTm(out, msec);
}

// ---- Formatting ---------------------------------------------------------------------------------------

namespace {

// Covers ASCII letters and ignores the locale, so other bytes in names or formats pass unchanged.
char UpCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool StartsWithNoCase(const AnsiString& s, size_t pos, const char* prefix) {
    // Running out of text counts as no match, but an empty prefix matches anywhere; Scanner::Text
    // has to rule that case out itself.
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (pos + i >= s.size() || UpCase(s[pos + i]) != UpCase(prefix[i])) return false;
    }
    return true;
}

void AppendNumber(AnsiString& out, unsigned value, int digits) {
    AnsiString s = std::to_string(value);
    // Pads with zeros and never shortens: 7 with two digits gives 07, 123 stays 123.
    if (static_cast<int>(s.size()) < digits) out.append(static_cast<size_t>(digits) - s.size(), '0');
    out += s;
}

// Formats one value, decoded in the constructor so that nested formats see the same fields. Make a
// new object for each call: Run appends to fOut without clearing it. The settings are held by
// reference and must outlive the object.
class DateTimeFormatter {
public:
    DateTimeFormatter(TDateTime dt, const TFormatSettings& fs) : fFs(fs) {
        DecodeDateTime(dt, fYear, fMonth, fDay, fHour, fMin, fSec, fMSec);
        fDow = DayOfWeek(dt);
    }

    AnsiString Run(const AnsiString& format) {
        Append(format.empty() ? AnsiString("c") : format, 0);
        return fOut;
    }

private:
    // Nested formats (c, ddddd, t ...) expand at most two levels deep, so settings that name themselves
    // cannot recurse for ever.
    void Append(const AnsiString& f, int level) {
        // Level 0 is the caller's format. If ShortDateFormat itself contained ddddd, the expansion
        // would end here and add nothing.
        if (level > 2) return;
        char lastToken = ' ';
        size_t i = 0;
        while (i < f.size()) {
            const char starter = f[i];
            char token = UpCase(starter);
            if (token >= 'A' && token <= 'Z') {
                // After an hour token, m means minutes, so hh:mm works. The separator does not
                // matter, since lastToken remembers letters only. The token is stored as N, so a
                // further m after the minutes is the month again.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            size_t count = 1;
            auto countRun = [&] {
                // Compares with the exact starting character, so a change of case begins a new
                // run: Mm is two tokens of length 1.
                while (i + count < f.size() && f[i + count] == starter)
                    ++count;
            };
            switch (token) {
            case 'Y':
                countRun();
                if (count <= 2)
                    AppendNumber(fOut, fYear % 100, 2);
                else
                    AppendNumber(fOut, fYear, 4);
                break;
            case 'M':
                countRun();
                if (count <= 2)
                    AppendNumber(fOut, fMonth, static_cast<int>(count));
                else if (fMonth >= 1 && fMonth <= 12)
                    fOut += count == 3 ? fFs.ShortMonthNames[fMonth - 1] : fFs.LongMonthNames[fMonth - 1];
                break;
            case 'D':
                countRun();
                if (count <= 2)
                    AppendNumber(fOut, fDay, static_cast<int>(count));
                else if (count <= 4) {
                    if (fDow >= 1 && fDow <= 7)
                        fOut += count == 3 ? fFs.ShortDayNames[fDow - 1] : fFs.LongDayNames[fDow - 1];
                } else
                    Append(count == 5 ? fFs.ShortDateFormat : fFs.LongDateFormat, level + 1);
                break;
            case 'H': {
                countRun();
                unsigned hour = fHour;
                // Looks ahead in the current format string only, from behind the hour run, so a
                // marker must come after the hours to affect them. Hour 0 then prints as 12 and
                // hour 13 as 1.
                if (TwelveHourClockAhead(f, i + count)) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                AppendNumber(fOut, hour, count == 1 ? 1 : 2);
                break;
            }
            case 'N':
                countRun();
                AppendNumber(fOut, fMin, count == 1 ? 1 : 2);
                break;
            case 'S':
                countRun();
                AppendNumber(fOut, fSec, count == 1 ? 1 : 2);
                break;
            case 'Z':
                countRun();
                // One or two letters print without padding, three or more with three digits: 7 ms
                // gives 7 or 007.
                AppendNumber(fOut, fMSec, count <= 2 ? 1 : 3);
                break;
            case 'T':
                countRun();
                Append(count == 1 ? fFs.ShortTimeFormat : fFs.LongTimeFormat, level + 1);
                break;
            case 'C':
                countRun();
                Append(fFs.ShortDateFormat, level + 1);
                // A time of midnight is left out and the date stands alone. Milliseconds are not
                // considered, so 00:00:00.500 also prints as a date.
                if (fHour != 0 || fMin != 0 || fSec != 0) {
                    fOut += ' ';
                    Append(fFs.LongTimeFormat, level + 1);
                }
                break;
            case 'A':
                // The marker mixes letters, so its length cannot come from countRun and is
                // returned by the helper.
                count = AppendAmPm(f, i);
                break;
            case '/':
                // A zero character in the settings means no separator, so nothing is written.
                if (fFs.DateSeparator != 0) fOut += fFs.DateSeparator;
                break;
            case ':':
                if (fFs.TimeSeparator != 0) fOut += fFs.TimeSeparator;
                break;
            case '"':
            case '\'': {
                size_t end = f.find(starter, i + 1);
                // An unclosed quote makes the rest of the format literal; count then carries i
                // past the end and the loop stops. For a closed quote, the two quote characters
                // are skipped and the text between them is copied.
                if (end == AnsiString::npos) end = f.size();
                fOut.append(f, i + 1, end - i - 1);
                count = end - i + 1;
                break;
            }
            default:
                fOut += starter;
                break;
            }
            i += count;
        }
    }

    // Whether an am/pm, a/p or ampm marker follows (outside quoted text): the hours are then 1..12.
    static bool TwelveHourClockAhead(const AnsiString& f, size_t pos) {
        while (pos < f.size()) {
            const char c = f[pos];
            if (c == '"' || c == '\'') {
                const size_t end = f.find(c, pos + 1);
                // The rest is literal text after an unclosed quote, so no marker can follow.
                if (end == AnsiString::npos) return false;
                pos = end + 1;
                continue;
            }
            if (UpCase(c) == 'A' && (StartsWithNoCase(f, pos, "AM/PM") || StartsWithNoCase(f, pos, "A/P") ||
                                     StartsWithNoCase(f, pos, "AMPM")))
                return true;
            ++pos;
        }
        return false;
    }

    // Writes the marker at f[pos] and returns how many format characters it used.
    size_t AppendAmPm(const AnsiString& f, size_t pos) {
        const bool pm = fHour >= 12;
        if (StartsWithNoCase(f, pos, "AM/PM")) {
            // Copies the letters from the format itself, which keeps their case: am/pm writes am
            // or pm, AM/PM writes AM or PM. Offset 3 is where the second half starts.
            fOut.append(f, pos + (pm ? 3 : 0), 2);
            return 5;
        }
        if (StartsWithNoCase(f, pos, "A/P")) {
            fOut += f[pos + (pm ? 2 : 0)];
            return 3;
        }
        if (StartsWithNoCase(f, pos, "AMPM")) {
            // This form alone uses the marker texts from the settings.
            fOut += pm ? fFs.TimePMString : fFs.TimeAMString;
            return 4;
        }
        // An a that starts no marker is ordinary text.
        fOut += f[pos];
        return 1;
    }

    const TFormatSettings& fFs;
    Word fYear, fMonth, fDay, fHour, fMin, fSec, fMSec, fDow;
    AnsiString fOut;
};

} // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt, const TFormatSettings& fs) {
    return DateTimeFormatter(dt, fs).Run(format);
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt) {
    return FormatDateTime(format, dt, FormatSettings());
}

AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs) {
    // These wrappers choose the format by token: ddddd stands for ShortDateFormat, tt for
    // LongTimeFormat, and c for the date with the time when it is not midnight.
    return FormatDateTime("ddddd", dt, fs);
}
AnsiString DateToStr(TDateTime dt) {
    return DateToStr(dt, FormatSettings());
}
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime("tt", dt, fs);
}
AnsiString TimeToStr(TDateTime dt) {
    return TimeToStr(dt, FormatSettings());
}
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime("c", dt, fs);
}
AnsiString DateTimeToStr(TDateTime dt) {
    return DateTimeToStr(dt, FormatSettings());
}

// ---- Parsing ------------------------------------------------------------------------------------------

namespace {

// A cursor over the text being parsed. Its reading methods skip leading blanks, and Text, like
// Char with a non-blank separator, restores the position when nothing matches, so alternatives can
// be tried in turn. Number does not go back. The text is held by reference and must outlive the
// scanner.
class Scanner {
public:
    explicit Scanner(const AnsiString& s) : fS(s) {}

    bool AtEnd() {
        SkipBlanks();
        return fPos >= fS.size();
    }

    void SkipBlanks() {
        while (fPos < fS.size() && fS[fPos] == ' ')
            ++fPos;
    }

    // Digits after optional blanks; false when there are none (or too many to be a date part).
    bool Number(Integer& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (fPos < fS.size() && fS[fPos] >= '0' && fS[fPos] <= '9') {
            // Nine digits stay within a 32-bit Integer; a tenth makes the number fail instead of
            // overflowing.
            if (digits == 9) return false;
            value = value * 10 + (fS[fPos] - '0');
            ++digits;
            ++fPos;
        }
        return digits > 0;
    }

    // The separator after optional blanks. A blank separator needs at least one blank.
    bool Char(char c) {
        const size_t start = fPos;
        SkipBlanks();
        // Blanks at the very end of the text do not count as a separator, so trailing blanks do
        // not make the caller look for another part.
        if (c == ' ') return fPos > start && fPos < fS.size();
        if (fPos < fS.size() && fS[fPos] == c) {
            ++fPos;
            return true;
        }
        fPos = start;
        return false;
    }

    // Case-insensitive word after optional blanks.
    bool Text(const AnsiString& w) {
        // An empty word would match everywhere; with an empty TimeAMString, times would then be
        // read as morning.
        if (w.empty()) return false;
        const size_t start = fPos;
        SkipBlanks();
        if (StartsWithNoCase(fS, fPos, w.c_str())) {
            fPos += w.size();
            return true;
        }
        fPos = start;
        return false;
    }

    size_t Pos() const { return fPos; }
    void SetPos(size_t p) { fPos = p; }

private:
    const AnsiString& fS;
    size_t fPos = 0;
};

enum class DateOrder { MDY, DMY, YMD };

DateOrder DateOrderOf(const AnsiString& shortDateFormat) {
    // The first d, m or y in the format decides: dd/mm/yyyy gives DMY, yyyy-mm-dd gives YMD.
    // Without such a letter the order is MDY.
    for (char c : shortDateFormat) {
        switch (UpCase(c)) {
        case 'D':
            return DateOrder::DMY;
        case 'M':
            return DateOrder::MDY;
        case 'Y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

bool ScanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs) {
    Integer n1, n2, n3 = 0;
    int l1, l2, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    bool three = false;
    const size_t afterTwo = sc.Pos();
    if (sc.Char(fs.DateSeparator)) {
        if (sc.Number(n3, l3))
            three = true;
        else
            sc.SetPos(afterTwo);
    }
    // Supplies the year of a two-part date and the base for two-digit years; results therefore
    // depend on the installed clock.
    const Integer currentYear = YearOf(Now());
    Integer y = currentYear, m, d;
    int yearDigits = 4;
    DateOrder order = DateOrderOf(fs.ShortDateFormat);
    // A first number of three or more digits must be a year, so 2024/05/06 is understood whatever
    // order the settings give.
    if (three && l1 > 2) order = DateOrder::YMD;
    if (!three) {
        // With two numbers there is no year, so YMD reads them month first, as MDY does.
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    } else {
        switch (order) {
        case DateOrder::MDY:
            m = n1, d = n2, y = n3, yearDigits = l3;
            break;
        case DateOrder::DMY:
            d = n1, m = n2, y = n3, yearDigits = l3;
            break;
        default:
            y = n1, m = n2, d = n3, yearDigits = l1;
            break;
        }
        if (yearDigits <= 2) {
            // Places a two-digit year in the 100 years starting at base. In 2024 with a window of
            // 50, base is 1974: 80 becomes 1980, while 30 becomes 1930, lies below base and moves
            // to 2030. With a window of 0 the current century is used unchanged.
            const Integer base = currentYear - fs.TwoDigitYearCenturyWindow;
            y += base / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
        }
    }
    // Must come before the casts to Word, where a large number could wrap round into a valid one.
    // Days too high for the month are left to TryEncodeDate.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

// -1 none, 0 am, 1 pm.
int ScanAmPm(Scanner& sc, const TFormatSettings& fs) {
    if (sc.Text(fs.TimeAMString) || sc.Text("AM")) return 0;
    if (sc.Text(fs.TimePMString) || sc.Text("PM")) return 1;
    return -1;
}

bool ScanTime(Scanner& sc, TDateTime& time, const TFormatSettings& fs) {
    // The marker may stand before or after the time; the second try further down runs only if none
    // was found here.
    int ampm = ScanAmPm(sc, fs);
    Integer h, n = 0, s = 0, ms = 0;
    int digits;
    if (!sc.Number(h, digits)) return false;
    bool minutes = false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(n, digits)) return false;
        minutes = true;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, digits)) return false;
            // The digits after the decimal separator are taken as a count of milliseconds, not as
            // a fraction: .5 means 5 ms and .500 means 500 ms.
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(ms, digits)) return false;
        }
    }
    if (ampm < 0) ampm = ScanAmPm(sc, fs);
    // A number alone is too ambiguous to be a time: 7 is refused, while 7:00 and 7 pm are
    // accepted.
    if (!minutes && ampm < 0) return false;
    if (ampm >= 0) {
        if (h > 12) return false;
        // 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13.
        h = h % 12 + (ampm == 1 ? 12 : 0);
    }
    if (h > 23 || n > 59 || s > 59 || ms > 999) return false;
    return TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(s),
                         static_cast<Word>(ms), time);
}

[[noreturn]] void ThrowNotValid(const AnsiString& s, const char* what) {
    throw EConvertError("'" + s + "' is not a valid " + what);
}

// Reads the whole text (blanks around allowed) with one of the scanners; `value` is set only on success.
bool ScanWhole(bool (*scan)(Scanner&, TDateTime&, const TFormatSettings&), const AnsiString& s,
               TDateTime& value, const TFormatSettings& fs) {
    Scanner sc(s);
    TDateTime v;
    // Text left over after a successful scan is a failure. The scanners may have written v by
    // then, which is why the result goes to a local first.
    if (!scan(sc, v, fs) || !sc.AtEnd()) return false;
    value = v;
    return true;
}

bool ScanDateTime(Scanner& sc, TDateTime& dt, const TFormatSettings& fs) {
    TDateTime d = 0, t = 0;
    if (ScanDate(sc, d, fs)) {
        // Once a date has been read, anything left must be a time; there is no falling back to
        // reading the whole text as a time.
        if (!sc.AtEnd() && !ScanTime(sc, t, fs)) return false;
        dt = d >= 0 ? d + t : d - t;
        return true;
    }
    // ScanDate may have consumed digits before failing, as with 10:30, so the time scan starts
    // over. The result then lies on day 0, 1899-12-30.
    sc.SetPos(0);
    return ScanTime(sc, dt, fs);
}

using TryParseFunc = bool (*)(const AnsiString&, TDateTime&, const TFormatSettings&);

TDateTime ParseOrThrow(TryParseFunc parse, const AnsiString& s, const TFormatSettings& fs, const char* what) {
    TDateTime v;
    if (!parse(s, v, fs)) ThrowNotValid(s, what);
    return v;
}

TDateTime ParseOrDefault(TryParseFunc parse, const AnsiString& s, TDateTime def, const TFormatSettings& fs) {
    TDateTime v;
    return parse(s, v, fs) ? v : def;
}

} // namespace

bool TryStrToDate(const AnsiString& s, TDateTime& date, const TFormatSettings& fs) {
    return ScanWhole(ScanDate, s, date, fs);
}
bool TryStrToDate(const AnsiString& s, TDateTime& date) {
    return TryStrToDate(s, date, FormatSettings());
}
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs) {
    // TryStrToDate is overloaded; the TryParseFunc parameter type selects the version that takes
    // settings.
    return ParseOrThrow(TryStrToDate, s, fs, "date");
}
TDateTime StrToDate(const AnsiString& s) {
    return StrToDate(s, FormatSettings());
}
TDateTime StrToDateDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs) {
    return ParseOrDefault(TryStrToDate, s, def, fs);
}
TDateTime StrToDateDef(const AnsiString& s, TDateTime def) {
    return StrToDateDef(s, def, FormatSettings());
}

bool TryStrToTime(const AnsiString& s, TDateTime& time, const TFormatSettings& fs) {
    return ScanWhole(ScanTime, s, time, fs);
}
bool TryStrToTime(const AnsiString& s, TDateTime& time) {
    return TryStrToTime(s, time, FormatSettings());
}
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& fs) {
    return ParseOrThrow(TryStrToTime, s, fs, "time");
}
TDateTime StrToTime(const AnsiString& s) {
    return StrToTime(s, FormatSettings());
}
TDateTime StrToTimeDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs) {
    return ParseOrDefault(TryStrToTime, s, def, fs);
}
TDateTime StrToTimeDef(const AnsiString& s, TDateTime def) {
    return StrToTimeDef(s, def, FormatSettings());
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs) {
    // Accepts a date, a date with a time, or a time alone, whereas TryStrToDate refuses a text
    // with a time in it.
    return ScanWhole(ScanDateTime, s, dt, fs);
}
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt) {
    return TryStrToDateTime(s, dt, FormatSettings());
}
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& fs) {
    return ParseOrThrow(TryStrToDateTime, s, fs, "date and time");
}
TDateTime StrToDateTime(const AnsiString& s) {
    return StrToDateTime(s, FormatSettings());
}
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs) {
    return ParseOrDefault(TryStrToDateTime, s, def, fs);
}
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def) {
    return StrToDateTimeDef(s, def, FormatSettings());
}

// ---- ISO dates ----------------------------------------------------------------------------------------

AnsiString DateToISO(TDateTime dt) {
    // Independent of the format settings, so the text suits storage and sorts by date. An
    // out-of-range value gives 0000-00-00, which TryISOToDate does not accept.
    const Ymd d = CalendarDate(dt);
    AnsiString out;
    AppendNumber(out, d.year, 4);
    out += '-';
    AppendNumber(out, d.month, 2);
    out += '-';
    AppendNumber(out, d.day, 2);
    return out;
}

bool TryISOToDate(const AnsiString& s, TDateTime& date) {
    // The exact length is checked first, so the fixed positions used below exist. Blanks and
    // shortened parts such as 2024-5-6 are refused.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    auto digits = [&](size_t from, size_t n) {
        Integer v = 0;
        for (size_t i = from; i < from + n; ++i) {
            // Returns -1 as the mark for a non-digit; real values cannot be negative, so the three
            // parts can be tested together before the casts to Word.
            if (s[i] < '0' || s[i] > '9') return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const Integer y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0) return false;
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

TDateTime ISOToDate(const AnsiString& s) {
    TDateTime d;
    if (!TryISOToDate(s, d)) ThrowNotValid(s, "date");
    return d;
}
