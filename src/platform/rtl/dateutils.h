#pragma once
// Dates and times as TDateTime: whole days since 1899-12-30 plus the time of day as the fraction.
// Before 1899-12-30 the value is negative and the time of day is still counted forwards from midnight:
// -1.25 is 1899-12-29 06:00. Calendar routines work on the proleptic Gregorian calendar, years 1..9999.
//
// "Now" comes from a replaceable clock so tests can fix it (SetClock).

#include <array>
#include <functional>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/types.h"

// A date alone and a time of day alone, kept in the same representation.
using TDate = TDateTime;
using TTime = TDateTime;

// ---- Constants --------------------------------------------------------------------------------------

constexpr Integer HoursPerDay = 24;
constexpr Integer MinsPerHour = 60;
constexpr Integer SecsPerMin = 60;
constexpr Integer MSecsPerSec = 1000;
constexpr Integer MinsPerDay = HoursPerDay * MinsPerHour;
constexpr Integer SecsPerDay = MinsPerDay * SecsPerMin;
constexpr Integer MSecsPerDay = SecsPerDay * MSecsPerSec;
constexpr Integer DaysPerWeek = 7;

// Days from 0001-01-01 (day 1) to 1899-12-30 (TDateTime 0).
constexpr Integer DateDelta = 693594;
// 0001-01-01 00:00 and 9999-12-31 23:59:59.999.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958465.0 + (MSecsPerDay - 1.0) / MSecsPerDay;

// Days of each month; MonthDays[IsLeapYear(y)][m] with m = 1..12 (index 0 is unused and 0).
extern const std::array<std::array<Word, 13>, 2> MonthDays;

// ---- Encoding and decoding --------------------------------------------------------------------------

bool IsLeapYear(Word year);
// Days in month m (1..12) of year y; 0 when the month is out of range.
Word DaysInAMonth(Word year, Word month);
Word DaysInMonth(Word year, Word month);
// Days in the month of the given date.
Word DaysInMonth(TDateTime dt);
bool IsValidDate(Word year, Word month, Word day);
// True for every time of day and for exactly 24:00:00.000, the instant that ends a day (which
// EncodeTime still refuses: it is no time of day).
bool IsValidTime(Word hour, Word min, Word sec, Word msec);

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
// Throws EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);
// Throws EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec,
                       TDateTime& dt);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec);

// Decoding rounds the value to the nearest millisecond first, so 23:59:59.9996 is the next day's
// midnight. Values outside 0001-01-01 .. 9999-12-31 decode to a date of zeros.
void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day);
// Also gives the day of the week (Sunday = 1) and returns whether the year is a leap year.
bool DecodeDateFully(TDateTime dt, Word& year, Word& month, Word& day, Word& dow);
void DecodeTime(TDateTime dt, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);

// ---- Parts and arithmetic -----------------------------------------------------------------------------

// Sunday = 1 .. Saturday = 7.
Word DayOfWeek(TDateTime dt);
// Monday = 1 .. Sunday = 7.
Word DayOfTheWeek(TDateTime dt);
// The ISO 8601 week (weeks start on Monday; week 1 holds 4 January), 1..53.
Word WeekOfTheYear(TDateTime dt);
// 1 for 1 January.
Word DayOfTheYear(TDateTime dt);

// The date alone (the time dropped) and the time of day alone (always 0 <= t < 1).
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
Word YearOf(TDateTime dt);
Word MonthOf(TDateTime dt);
Word DayOf(TDateTime dt);
Word HourOf(TDateTime dt);
Word MinuteOf(TDateTime dt);
Word SecondOf(TDateTime dt);
Word MilliSecondOf(TDateTime dt);

TDateTime StartOfTheMonth(TDateTime dt);
// The last millisecond of the month: 23:59:59.999 on its last day.
TDateTime EndOfTheMonth(TDateTime dt);

// Adds months keeping the day, clipped to the length of the new month (31 Jan + 1 -> 28/29 Feb); the
// time of day stays. Throws EConvertError when the result leaves years 1..9999.
TDateTime IncMonth(TDateTime dt, Integer numberOfMonths = 1);
TDateTime IncYear(TDateTime dt, Integer numberOfYears = 1);
// These count along the time line (correct on both sides of 1899-12-30) to the millisecond.
TDateTime IncWeek(TDateTime dt, Integer numberOfWeeks = 1);
TDateTime IncDay(TDateTime dt, Integer numberOfDays = 1);
TDateTime IncHour(TDateTime dt, Int64 numberOfHours = 1);
TDateTime IncMinute(TDateTime dt, Int64 numberOfMinutes = 1);
TDateTime IncSecond(TDateTime dt, Int64 numberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime dt, Int64 numberOfMSecs = 1);

// Whole days between two moments (never negative), counting only complete 24-hour spans.
Integer DaysBetween(TDateTime a, TDateTime b);
// -1, 0 or 1 comparing only the dates.
int CompareDate(TDateTime a, TDateTime b);
bool SameDate(TDateTime a, TDateTime b);

// ---- Clock --------------------------------------------------------------------------------------------

using TClockFunc = std::function<TDateTime()>;
// Replaces the source of Now() (local time); nullptr restores the system clock.
void SetClock(TClockFunc clock);
// Replaces the source of NowUTC() with a clock that tells UTC; Now() is then its time converted by
// UTCToLocal. A local clock cannot tell the two runs of the hour that repeats when summer time ends; a
// UTC clock can. nullptr restores the system clock.
void SetClockUTC(TClockFunc utcClock);
TDateTime Now();
TDateTime Date();
TDateTime Time();
// The current time in UTC; with a replaced local clock, that clock's time converted by LocalToUTC.
TDateTime NowUTC();
// Conversions between local time and UTC with the C library's time zone rules (TZ).
TDateTime LocalToUTC(TDateTime local);
TDateTime UTCToLocal(TDateTime utc);

// ---- Text ---------------------------------------------------------------------------------------------

// Formats with the platform's letters (case-insensitive):
//   c            short date, then a blank and the long time unless the time is midnight
//   d dd         day;  ddd dddd  short/long day name;  ddddd  short date;  dddddd  long date
//   m mm         month; mmm mmmm  short/long month name (m right after h/hh means minutes)
//   yy yyyy      year of two / four digits
//   h hh         hour (12-hour when am/pm, a/p or ampm follows);  n nn  minute;  s ss  second
//   z zzz        millisecond;  t  short time;  tt  long time
//   am/pm a/p    "am"/"pm" in the case written;  ampm  TimeAMString / TimePMString
//   /  :         the date and time separators of the settings
//   "x" 'x'      literal text; any other character is copied as it is
// An empty format is "c".
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt);
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt, const TFormatSettings& fs);

// ShortDateFormat, LongTimeFormat and "c".
AnsiString DateToStr(TDateTime dt);
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString TimeToStr(TDateTime dt);
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString DateTimeToStr(TDateTime dt);
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// Reads a date of two or three numbers separated by DateSeparator, in the order of d, m and y in
// ShortDateFormat (a first number of three or more digits is always the year). A missing year is the
// current one; a year of one or two digits falls within TwoDigitYearCenturyWindow years before the
// current year (window 0: the current century). Blanks around the numbers are allowed.
bool TryStrToDate(const AnsiString& s, TDateTime& date);
bool TryStrToDate(const AnsiString& s, TDateTime& date, const TFormatSettings& fs);
// Throws EConvertError "'<s>' is not a valid date".
TDateTime StrToDate(const AnsiString& s);
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs);
TDateTime StrToDateDef(const AnsiString& s, TDateTime def);
TDateTime StrToDateDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs);

// Reads h[:n[:s[.z]]] with TimeSeparator and DecimalSeparator, with an optional AM/PM marker
// (TimeAMString/TimePMString or "AM"/"PM") before or after; an hour alone needs the marker.
bool TryStrToTime(const AnsiString& s, TDateTime& time);
bool TryStrToTime(const AnsiString& s, TDateTime& time, const TFormatSettings& fs);
// Throws EConvertError "'<s>' is not a valid time".
TDateTime StrToTime(const AnsiString& s);
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& fs);
TDateTime StrToTimeDef(const AnsiString& s, TDateTime def);
TDateTime StrToTimeDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs);

// A date, a date followed by a time, or a time alone (on day 0).
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt);
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs);
// Throws EConvertError "'<s>' is not a valid date and time".
TDateTime StrToDateTime(const AnsiString& s);
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& fs);
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def);
TDateTime StrToDateTimeDef(const AnsiString& s, TDateTime def, const TFormatSettings& fs);

// "YYYY-MM-DD" (the date part only), and its strict reading: exactly four digits, "-", two digits, "-",
// two digits forming a valid date.
AnsiString DateToISO(TDateTime dt);
bool TryISOToDate(const AnsiString& s, TDateTime& date);
// Throws EConvertError "'<s>' is not a valid date".
TDateTime ISOToDate(const AnsiString& s);
