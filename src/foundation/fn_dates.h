#pragma once
// Dates, times of day in minutes, periods and their texts; the program-wide date order and display
// formats; week questions; unique time-based identifiers.

#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/types.h"

// ---- Times of day (whole minutes since midnight) ----

// "hh<sep>nn" of minutes (90 -> "01:30").
AnsiString MinutesToHours(int minutes);
// Minutes from masked edit text ("1_:3_" -> 630; " 9" -> 540).
int StrToLongTime(const AnsiString& text);
SmallInt StrToShortTime(const AnsiString& text);
int TrimMinutes(int minutes); // 0..1439
int MakeMinutes(int hours, int minutes);
int GetHours(int minutes);
int GetMinutes(int minutes);
// The time of day of a date-time in minutes, 0..1439.
int TimeToShortTime(TDateTime dt);
// "!99<sep>99;1;_".
AnsiString GetTimeEditMask();

// ---- Dates ----

// The ISO form "YYYY-MM-DD" is the runtime's DateToISO; ISOtoDate is the lenient reading (one-digit
// month and day, non-numeric parts as 0).
bool ISOtoDate(const AnsiString& text, TDateTime& date);
TDateTime ISOtoDateDef(const AnsiString& text, TDateTime def);
// The edit mask of the little date format ("!99/99/9999;1;_").
AnsiString GetDateEditMask();
// A date typed into the masked edit, in the order of the little format. All parts 0 gives the null date
// and false.
bool MaskedDateToDate(const AnsiString& text, TDateTime& date);
// A free-text date of words: day numbers, month names, years above 59, or a masked date.
bool StringToDate(const AnsiString& text, TDateTime& date);
// Whether the date lies in 1753-01-01 .. 9999-12-31; otherwise the information box explains and false.
bool CalendarMinMaxDate(TDateTime date);
TDateTime LocalToSysTime(TDateTime local);
AnsiString FetchDateFormat(TDateFormat kind);

// ---- Weeks ----

// Monday 0 .. Sunday 6.
int GetWeekDay(TDateTime date);
// The first day of the week holding date, for weeks starting on firstDay (dwLocaleDefault: the locale's);
// the time of day stays.
TDateTime GetFirstDateOfWeek(TDateTime date, Byte firstDay);
// The program's locale (en-GB) starts weeks on Monday: 0.
int GetLocaleFirstDayOfWeek();
// Sunday 1, Monday 2, Tuesday 4 ... Saturday 64.
Byte BitOfTheWeek(TDateTime date);
// The first date from date onward whose week-day bit is in days; date itself for an empty set.
TDateTime GetNextDay(TDateTime date, Byte days);

// ---- Periods ----

bool IsPeriodsEq(const TPeriod& a, const TPeriod& b);
// Either end is the null date or 0.
bool IsPeriodNull(const TPeriod& p);
// "Between  <start>  and  <end>" in the kind's format; empty for a null period.
AnsiString PeriodToStr(const TPeriod& p, TDateFormat kind);
AnsiString PeriodToISO(const TPeriod& p);
bool ISOtoPeriod(const AnsiString& text, TPeriod& p);
TPeriod ISOtoPeriodDef(const AnsiString& text, const TPeriod& def);

// ---- Identifiers ----

struct TSystemTime {
    Word wYear = 0;
    Word wMonth = 0;
    Word wDayOfWeek = 0;
    Word wDay = 0;
    Word wHour = 0;
    Word wMinute = 0;
    Word wSecond = 0;
    Word wMilliseconds = 0;
};

// The UTC time with its milliseconds replaced by a counter that separates calls within one second;
// answers the second of the day.
int GetTimeID(TSystemTime& st);
// "YYYY-MM-DD HH.NN.SS(counter)" in UTC.
AnsiString TimeID();
// Days since 2008-07-25, second of the day and counter in base 62, least significant digit first.
AnsiString TimeName();
// Seconds since 2010-09-02 16:30:00 of a UTC date-time; 0 with "FN-399" in LastJixError on failure.
Int64 SystemTimeToDbTimeID(TDateTime utc);
Int64 SystemTimeToDbTimeID(const TSystemTime& st);

// ---- Start-up ----

// With diary date formats: the short and long date formats from Global's date orders.
void InitDateOrder();
// The four display formats of Global from the short and long date formats.
void InitDateFormat();
