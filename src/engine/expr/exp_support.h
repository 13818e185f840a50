#pragma once
// Private to the expression code: the engine services it builds on (errors, locale comparisons, BCD and
// fixed-point values, ANSI literals, calendar helpers, LIKE, custom functions), gathered in one place so
// the rest of the folder names each service once.

#include "engine/expr/exp_token.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/types.h"

namespace detail {

// Raises the engine error with the database and table names, a message (cut to 255 characters), a line
// and a column.
[[noreturn]] void RaiseExprError(Word code, const AnsiString& database, const AnsiString& table,
                                 const AnsiString& message, Integer line, Integer column);

// Text comparisons and case mapping under a locale (0 = byte order); results -1, 0, 1.
int CompareStrings(Cardinal locale, const char* a, const char* b, Integer length, bool caseInsensitive);
void UpperString(Cardinal locale, char* text);
void LowerString(Cardinal locale, char* text);
bool SameFileName(const AnsiString& a, const AnsiString& b);
bool SameName(const AnsiString& a, const AnsiString& b);
AnsiString CreateGUIDString();
// The table name without directory and the engine's table file extension.
AnsiString StripTableName(const AnsiString& name);

// Fixed-point values (number x 10,000) and the BCD record in a value buffer.
Int64 TBCDToCurr(const Byte* bcd);
void CurrToTBCD(Byte decimals, Int64 value, Byte* bcd);
// Rounds an extended value to the nearest 64-bit integer, ties to even, or truncates it toward zero;
// both raise EInvalidOperation when the value leaves the 64-bit range.
Int64 RoundToInt64(long double value);
Int64 TruncToInt64(long double value);
using ::RoundFloat;
using ::TruncateFloat;
Int64 RoundCurr(Integer decimals, Int64 value);
Int64 TruncateCurr(Integer decimals, Int64 value);

// Day numbers (1 = 1 January of year 1) and milliseconds of the day against the runtime's date-time
// values; a timestamp is day number x 86,400,000 + milliseconds.
constexpr double MSecsPerDay = 86400000.0;
TDateTime DayNumberToDateTime(Integer day);
Integer DateTimeToDayNumber(TDateTime value);
Integer DateTimeToTimeMSecs(TDateTime value);

// ANSI literal texts: each parser raises EConvertError for a text that is not a literal of its kind.
using ::AnsiBooleanToStr;
using ::AnsiDateTimeToStr;
using ::AnsiDateToStr;
using ::AnsiFloatToStr;
using ::AnsiTimeToStr;
using ::StrToAnsiBoolean;
using ::StrToAnsiDate;
using ::StrToAnsiDateTime;
using ::StrToAnsiFloat;
using ::StrToAnsiTime;
// The operating system's reading of a currency text, as a fixed-point value.
Int64 StrToAnsiFixed(const AnsiString& text);
// The fixed-point value written with exactly the given decimals and the system's decimal separator.
AnsiString CurrToDecimalsStr(Int64 value, Integer decimals);
// The number tests of the parser, giving the value too.
bool IsAnInteger(const AnsiString& text, Integer& value);
bool IsALargeInt(const AnsiString& text, Int64& value);
bool IsAFloat(const AnsiString& text, double& value);
// A text in the buffer converted in place to the stored form of a date (2), time (10) or timestamp (11);
// the buffer holds at least 256 bytes.
bool ConvertStringToDateTime(Byte* buffer, Integer capacity, Byte dataType);

using ::ISODayOfWeek;
using ::ISODayOfYear;
using ::ISOWeekNumber;
using ::LikeString;

// Custom functions registered with the engine.
const TFunctionDefinition* FindCustomFunction(const AnsiString& name);
Integer CustomFunctionParamCount(const TFunctionDefinition* definition);
Byte CustomFunctionParamType(const TFunctionDefinition* definition, Integer index);
Byte CustomFunctionParamSubType(const TFunctionDefinition* definition, Integer index);
Byte CustomFunctionResultType(const TFunctionDefinition* definition);
Byte CustomFunctionResultSubType(const TFunctionDefinition* definition);
// Calls the evaluation hook; returns false when it produced no result.
bool CallCustomFunction(const AnsiString& name, Word count, const void* definitions, const void* data,
                        const std::vector<AnsiString>& blobs, Byte resultType, Byte resultSubType,
                        std::vector<Byte>& result);

} // namespace detail
