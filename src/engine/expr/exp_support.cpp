/*
 * Passes the expression code's calls on to the data engine, the operating system layer and the
 * global helpers, and converts arguments and results on the way. Fixed-point numbers travel as raw
 * Int64 values and BCD records as plain bytes; they become Currency and TBCD only around the
 * global call. Where a global helper shares its name with a function here, the leading :: is
 * essential, because an unqualified name would find the function of this namespace. The data
 * engine is looked up anew at each use, and its absence is handled there.
 */
#include "engine/expr/exp_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/expr/exp_errors.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

namespace detail {

// Goes through the data engine when there is one and otherwise builds the exception here. The
// final throw also covers an engine call that returns, so the [[noreturn]] promise holds either
// way.
void RaiseExprError(Word code, const AnsiString& database, const AnsiString& table, const AnsiString& message,
                    Integer line, Integer column) {
    AnsiString text = message.size() > 255 ? message.substr(0, 255) : message;
    if (TDataEngine* engine = DataEngine())
        engine->RaiseError(code, "", "", database, table, "", "", text, "", "", line, column);
    TErrorContexts contexts;
    contexts.Code = code;
    contexts.Database = database;
    contexts.Table = table;
    contexts.Message = text;
    contexts.Line = line;
    contexts.Column = column;
    throw EVANTOREngineError(contexts);
}

int CompareStrings(Cardinal locale, const char* a, const char* b, Integer length, bool caseInsensitive) {
    return OSCompareStrings(locale, a, b, length, caseInsensitive);
}

void UpperString(Cardinal locale, char* text) {
    OSUpperString(locale, text);
}

void LowerString(Cardinal locale, char* text) {
    OSLowerString(locale, text);
}

// The operating system layer decides equality here, whereas SameName compares as text without
// regard to case.
bool SameFileName(const AnsiString& a, const AnsiString& b) {
    return OSCompareFileNames(a.c_str(), b.c_str()) == 0;
}

bool SameName(const AnsiString& a, const AnsiString& b) {
    return AnsiSameText(a, b);
}

AnsiString CreateGUIDString() {
    return OSCreateGUIDString();
}

// Blanks are trimmed first so that a trailing one cannot hide the extension. Without an engine the
// extension ".dat" is assumed.
AnsiString StripTableName(const AnsiString& name) {
    AnsiString extension = DataEngine() ? DataEngine()->TableDataExtension : AnsiString(".dat");
    return StripFilePathAndExtension(Trim(name), extension);
}

// --- Custom functions --------------------------------------------------------------------------------

const TFunctionDefinition* FindCustomFunction(const AnsiString& name) {
    TDataEngine* engine = DataEngine();
    return engine ? engine->GetFunctionDefinitionByName(name) : nullptr;
}

// A null definition, as FindCustomFunction gives for no engine, counts as having no parameters.
// The count is capped at 64, so a loop over it never asks for an index above 63.
Integer CustomFunctionParamCount(const TFunctionDefinition* definition) {
    return definition ? std::min<Integer>(definition->ArgumentCount, 64) : 0;
}

// This and the three accessors below read the definition directly: it must not be null, and an
// index must lie below the parameter count.
Byte CustomFunctionParamType(const TFunctionDefinition* definition, Integer index) {
    return definition->Arguments[index].Type;
}

Byte CustomFunctionParamSubType(const TFunctionDefinition* definition, Integer index) {
    return definition->Arguments[index].SubType;
}

Byte CustomFunctionResultType(const TFunctionDefinition* definition) {
    return definition->ResultType;
}

Byte CustomFunctionResultSubType(const TFunctionDefinition* definition) {
    return definition->ResultSubType;
}

// An absent engine and a null output both give false and leave the result untouched. A non-null
// output of size zero is a success with an empty result.
bool CallCustomFunction(const AnsiString& name, Word count, const void* definitions, const void* data,
                        const std::vector<AnsiString>& blobs, Byte resultType, Byte resultSubType,
                        std::vector<Byte>& result) {
    TDataEngine* engine = DataEngine();
    if (!engine) return false;
    Integer size = 0;
    void* output = nullptr;
    engine->CustomFunction(name, count, definitions, data, blobs, resultType, resultSubType, size, output);
    if (!output) return false;
    // The bytes are copied before the buffer is released. It is released with std::free, so the
    // hook has to allocate it with malloc or a relative; a negative size counts as zero.
    result.assign(static_cast<Byte*>(output), static_cast<Byte*>(output) + std::max(size, 0));
    std::free(output);
    return true;
}

// --- Fixed-point values and BCD records ---------------------------------------------------------------

namespace {

// Two to the power 63, one more than the largest Int64, which is why the upper bound is tested
// with "<".
constexpr long double Int64Limit = 9223372036854775808.0L;

[[noreturn]] void InvalidOperation() {
    throw EInvalidOperation("Invalid floating point operation");
}

} // namespace

// For example 2.5 gives 2 and 3.5 gives 4. The conditions are written as negated ranges so that
// NaN, for which every comparison is false, raises as well.
Int64 RoundToInt64(long double value) {
    if (!(value > -Int64Limit - 0.5L && value < Int64Limit)) InvalidOperation();
    long double r = std::nearbyint(value); // the default rounding mode: to nearest, ties to even
    if (!(r >= -Int64Limit && r < Int64Limit)) InvalidOperation();
    return static_cast<Int64>(r);
}

// Truncates before the range test, so the test sees the very value that is cast: -2.7 becomes -2.
Int64 TruncToInt64(long double value) {
    long double t = std::trunc(value);
    if (!(t >= -Int64Limit && t < Int64Limit)) InvalidOperation();
    return static_cast<Int64>(t);
}

// --- BCD records ------------------------------------------------------------------------------------

Int64 TBCDToCurr(const Byte* bcd) {
    // Copied bytewise because the value buffer gives no guarantee of the alignment a TBCD needs.
    TBCD record;
    std::memcpy(&record, bcd, sizeof record);
    return ::TBCDToCurr(record).Raw();
}

void CurrToTBCD(Byte decimals, Int64 value, Byte* bcd) {
    TBCD record = ::CurrToTBCD(decimals, Currency::FromRaw(value));
    std::memcpy(bcd, &record, sizeof record);
}

Int64 RoundCurr(Integer decimals, Int64 value) {
    return ::RoundCurr(decimals, Currency::FromRaw(value)).Raw();
}

Int64 TruncateCurr(Integer decimals, Int64 value) {
    return ::TruncateCurr(decimals, Currency::FromRaw(value)).Raw();
}

// --- Dates and literals ------------------------------------------------------------------------------

TDateTime DayNumberToDateTime(Integer day) {
    // The timestamp's time part is zero, so the result is midnight of that day; day 693594 gives
    // 0, which is 30 December 1899.
    return TimeStampToDateTime(TTimeStamp{0, day});
}

Integer DateTimeToDayNumber(TDateTime value) {
    return DateTimeToTimeStamp(value).Date;
}

Integer DateTimeToTimeMSecs(TDateTime value) {
    return DateTimeToTimeStamp(value).Time;
}

Int64 StrToAnsiFixed(const AnsiString& text) {
    return ::StrToAnsiCurr(text).Raw();
}

// Surplus decimals are cut off, not rounded: -12345 is -1.2345 and gives "-1.23" with two
// decimals. With six decimals 12345 gives "1.234500", and with none there is no separator.
AnsiString CurrToDecimalsStr(Int64 value, Integer decimals) {
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest Int64, whose magnitude has no
    // signed counterpart.
    UInt64 magnitude = negative ? UInt64(0) - UInt64(value) : UInt64(value);
    UInt64 whole = magnitude / 10000, fraction = magnitude % 10000;
    AnsiString text = (negative ? "-" : "") + std::to_string(whole);
    if (decimals > 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(fraction));
        AnsiString f = digits;
        if (decimals < 4)
            f = f.substr(0, decimals);
        else
            f += AnsiString(decimals - 4, '0');
        text += FormatSettings().DecimalSeparator + f;
    }
    return text;
}

bool IsAnInteger(const AnsiString& text, Integer& value) {
    return TryStrToInt(text, value);
}

bool IsALargeInt(const AnsiString& text, Int64& value) {
    return TryStrToInt64(text, value);
}

// Turns the parser's exception into false; the caller's value then keeps what it held.
bool IsAFloat(const AnsiString& text, double& value) {
    try {
        value = StrToAnsiFloat(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// Too small a buffer gives false before anything is read or written.
bool ConvertStringToDateTime(Byte* buffer, Integer capacity, Byte dataType) {
    // The converter reads at most 255 characters and writes at most 8 bytes.
    if (capacity < 256) return false;
    return ::ConvertStringToDateTime(buffer, dataType);
}

} // namespace detail
