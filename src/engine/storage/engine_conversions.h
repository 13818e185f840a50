#pragma once
// Heap buffers, block multiples, and the conversions of dates, times, timestamps, booleans and numbers
// between the engine's stored forms and text: the fixed ANSI literal forms of expressions and SQL, and
// the formatted forms of delimited-text import and export.

#include <cstddef>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

// A date-time split into the day number (1 January of year 1 = day 1) and milliseconds since midnight.
struct TTimeStamp {
    Integer Time;
    Integer Date;
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Day number x 86,400,000 + milliseconds: the stored form of a timestamp.
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

// Native type codes that the conversions distinguish.
constexpr Byte NATIVE_DATE = 2;
constexpr Byte NATIVE_FLOAT = 7;
constexpr Byte NATIVE_BCD = 8;
constexpr Byte NATIVE_TIME = 10;
constexpr Byte NATIVE_TIMESTAMP = 11;

// Grows (zero-filling the new tail), shrinks only when asked, frees for a size of 0 or less.
void ResizeBuffer(Integer size, Byte*& buffer, Integer& capacity, bool shrink);
// n rounded up to a multiple of the block size.
Int64 BlockOffset(Int64 n, Int64 blockSize);

// Buffer converters: the buffer holds a zero-terminated text (at most 255 characters) on the way in and
// the stored form on the way out, or the other way round. False on a malformed value.
bool ConvertStringToDateTime(void* buffer, Byte dataType);
bool ConvertFormatToDateTime(void* buffer, Byte dataType, const AnsiString& dateFormat,
                             const AnsiString& timeFormat);
bool ConvertDateTimeToFormat(void* buffer, Byte dataType, const AnsiString& dateFormat,
                             const AnsiString& timeFormat);
bool ConvertFormatToNumber(void* buffer, Byte dataType, Integer decimals, char decimalSeparator);
bool ConvertNumberToFormat(void* buffer, Byte dataType, char decimalSeparator);

TDateTime FormatStrToDate(const AnsiString& text, const AnsiString& format);
TDateTime FormatStrToTime(const AnsiString& text, const AnsiString& format);
TDateTime FormatStrToDateTime(const AnsiString& text, const AnsiString& dateFormat,
                              const AnsiString& timeFormat);
Word GetCurrentYear();
double FormatStrToFloat(const AnsiString& text, char decimalSeparator);
Currency FormatStrToCurr(const AnsiString& text, char decimalSeparator);
AnsiString FloatToFormatStr(char decimalSeparator, double value);
AnsiString CurrToFormatStr(char decimalSeparator, Currency value);

AnsiString AnsiDateToStr(TDateTime value);
AnsiString AnsiTimeToStr(TDateTime value, bool hours24);
AnsiString AnsiDateTimeToStr(TDateTime value, bool hours24);
TDateTime StrToAnsiDate(const AnsiString& text);
TDateTime StrToAnsiTime(const AnsiString& text);
TDateTime StrToAnsiDateTime(const AnsiString& text);
AnsiString AnsiBooleanToStr(bool value);
bool StrToAnsiBoolean(const AnsiString& text);
AnsiString AnsiFloatToStr(double value);
AnsiString AnsiCurrToStr(Currency value);
double StrToAnsiFloat(const AnsiString& text);
Currency StrToAnsiCurr(const AnsiString& text);
