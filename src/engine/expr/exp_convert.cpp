/*
 * Turns one native value into another type by two routes with different rules. ConvertExpression
 * works in place: it reads the source out of the buffer, then lets FromString, StoreDateOrTime or
 * StoreNumber write the result over it, and a number too large for 64 bits fails. ConvertConstant
 * writes to a separate target and limits such a number instead, reporting the loss through flags.
 * Between the two, BCD values travel as 64-bit integers in units of 1/10,000, so 12.5 is 125000.
 */
#include "engine/expr/exp_convert.h"

#include <cmath>
#include <cstring>

#include "engine/expr/exp_support.h"
#include "engine/expr/exp_token.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

// Copying the bytes lets a value be read from any address, aligned or not.
template <typename T> T Get(const Byte* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Clears the larger of the target size and the value's own size, so the buffer needs at least
// sizeof(T) bytes even for a smaller target. The value is passed by copy, so it may have come from
// this same buffer.
template <typename T> void Put(Byte* buffer, Integer targetSize, T value) {
    std::memset(buffer, 0, std::max<Integer>(targetSize, sizeof(T)));
    std::memcpy(buffer, &value, sizeof(T));
}

// Writes the terminator too and takes no size, so the caller must provide room for the whole text
// plus one byte.
void PutText(Byte* buffer, const AnsiString& text) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

bool IsIntegerType(Byte t) {
    return t == ntSmallInt || t == ntInteger || t == ntWord || t == ntLargeInt;
}

// An integer value of any integer type, widened to 64 bits.
Int64 ReadInteger(Byte type, const Byte* value) {
    switch (type) {
    case ntSmallInt:
        return Get<SmallInt>(value);
    case ntWord:
        return Get<Word>(value);
    case ntInteger:
        return Get<Integer>(value);
    case ntLargeInt:
        return Get<Int64>(value);
    default:
        return 0;
    }
}

// Stores a 64-bit integer into an integer type, keeping the low bits.
void WriteInteger(Byte type, Int64 value, Byte* buffer, Integer targetSize) {
    // No range check takes place: 70000 stored as a WORD becomes 70000 - 65536 = 4464.
    // ConvertConstant limits the value before it narrows it.
    switch (type) {
    case ntSmallInt:
        Put<SmallInt>(buffer, targetSize, static_cast<SmallInt>(value));
        break;
    case ntWord:
        Put<Word>(buffer, targetSize, static_cast<Word>(value));
        break;
    case ntInteger:
        Put<Integer>(buffer, targetSize, static_cast<Integer>(value));
        break;
    case ntLargeInt:
        Put<Int64>(buffer, targetSize, value);
        break;
    default:
        break;
    }
}

void WriteBCD(Byte decimals, Int64 fixedPoint, Byte* buffer) {
    detail::CurrToTBCD(decimals, fixedPoint, buffer);
}

// Drops the fraction towards zero, so -2.7 gives -2. The range test is written as a negation so
// that NaN, which fails every comparison, is refused as well; the upper bound is exclusive because
// 2^63 itself does not fit.
bool TruncateToInt64(long double value, Int64& result) {
    long double t = std::trunc(value);
    if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) return false;
    result = static_cast<Int64>(t);
    return true;
}

Int64 TodayDayNumber() {
    return detail::DateTimeToDayNumber(Date());
}

// A failed conversion leaves the target zeroed.
bool Fail(Byte* buffer, Integer targetSize) {
    // Returns false so that callers can clear and report failure in one statement. A target size
    // of 0 clears nothing.
    if (targetSize > 0) std::memset(buffer, 0, targetSize);
    return false;
}

// A number in 1/10,000 units, rounded to the nearest; false when it does not fit in 64 bits.
bool ScaleToFixed(long double value, Int64& fixed) {
    // For example, 1.23456 becomes 12345.6 and is stored as 12346. NaN fails the negated test just
    // as a value that is too large does.
    long double scaled = value * 10000.0L;
    if (!(std::fabs(scaled) < 9223372036854775807.0L)) return false;
    fixed = static_cast<Int64>(std::nearbyint(scaled));
    return true;
}

// A byte target keeps the bytes, cut to its size by the caller; any other target fails.
bool KeepBytesOrFail(Byte tt, Byte* buffer, Integer ts) {
    return tt == ntBytes || tt == ntVarBytes || Fail(buffer, ts);
}

// Stores a date or a time as text or as a timestamp; the source gives each on demand.
template <typename TextOf, typename StampOf>
bool StoreDateOrTime(Byte tt, Integer ts, Byte* buffer, TextOf text, StampOf stamp) {
    // Only the function for the chosen target runs, so the text or the timestamp is not computed
    // needlessly. A date cast to a time, or a time to a date, ends in the default branch and
    // fails.
    switch (tt) {
    case ntString:
        PutText(buffer, text());
        return true;
    case ntTimeStamp:
        Put<double>(buffer, ts, stamp());
        return true;
    default:
        return KeepBytesOrFail(tt, buffer, ts);
    }
}

// Stores a boolean or numeric source value as the target type. The source gives its truth, its
// double value, and on demand its text, its whole part and its 1/10,000 fixed-point value; the last
// two report false when the value does not fit, which fails the conversion.
template <typename TextOf, typename WholeOf, typename FixedOf>
bool StoreNumber(Byte tt, Integer ts, Byte td, Byte* buffer, bool nonZero, double real, TextOf text,
                 WholeOf wholeOf, FixedOf fixedOf) {
    switch (tt) {
    case ntString:
        PutText(buffer, text());
        return true;
    case ntBoolean:
        // True is stored as 65535 here but as 1 when it comes from text or from a constant. The
        // readers in this code test for non-zero, so both count as true.
        Put<Word>(buffer, ts, nonZero ? 65535 : 0);
        return true;
    case ntSmallInt:
    case ntWord:
    case ntInteger:
    case ntLargeInt: {
        Int64 whole = 0;
        // The value is fetched before anything is written, so a number that does not fit leaves a
        // cleared target and not a partial one.
        if (!wholeOf(whole)) return Fail(buffer, ts);
        WriteInteger(tt, whole, buffer, ts);
        return true;
    }
    case ntFloat:
        Put<double>(buffer, ts, real);
        return true;
    case ntBCD: {
        Int64 fixed = 0;
        if (!fixedOf(fixed)) return Fail(buffer, ts);
        WriteBCD(td, fixed, buffer);
        return true;
    }
    default:
        return KeepBytesOrFail(tt, buffer, ts);
    }
}

bool FromString(const Byte* buffer, Integer sourceSize, Byte targetType, Integer targetSize,
                Byte targetDecimals, Byte* out) {
    // The text must be copied before anything is stored, because the cast passes the same buffer
    // as source and target. The length stops at the terminator or the source size, whichever comes
    // first, and a negative size gives an empty text.
    AnsiString text(
        reinterpret_cast<const char*>(buffer),
        strnlen(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::max(sourceSize, 0))));
    try {
        switch (targetType) {
        case ntDate:
            Put<Integer>(out, targetSize, detail::DateTimeToDayNumber(detail::StrToAnsiDate(text)));
            return true;
        case ntTime:
            Put<Integer>(out, targetSize, detail::DateTimeToTimeMSecs(detail::StrToAnsiTime(text)));
            return true;
        case ntTimeStamp: {
            TDateTime value = detail::StrToAnsiDateTime(text);
            // A timestamp counts milliseconds: day number 2 at one second past midnight is 2 *
            // 86400000 + 1000 = 172801000.
            double stamp = double(detail::DateTimeToDayNumber(value)) * detail::MSecsPerDay +
                           detail::DateTimeToTimeMSecs(value);
            Put<double>(out, targetSize, stamp);
            return true;
        }
        case ntBoolean:
            Put<Word>(out, targetSize, detail::StrToAnsiBoolean(text) ? 1 : 0);
            return true;
        case ntSmallInt:
        case ntWord:
        case ntInteger: {
            Integer value;
            // Text that is no whole 32-bit number fails here. One that is gets cut to the target
            // type, so "40000" cast to SMALLINT becomes -25536.
            if (!TryStrToInt(text, value)) return false;
            WriteInteger(targetType, value, out, targetSize);
            return true;
        }
        case ntLargeInt: {
            Int64 value;
            if (!TryStrToInt64(text, value)) return false;
            Put<Int64>(out, targetSize, value);
            return true;
        }
        case ntFloat:
            Put<double>(out, targetSize, detail::StrToAnsiFloat(text));
            return true;
        case ntBCD: {
            Int64 value = detail::StrToAnsiFixed(text);
            WriteBCD(targetDecimals, value, out);
            return true;
        }
        // The cast's source and target are one buffer, so the text bytes are already in place.
        case ntBytes:
        case ntVarBytes:
            return true;
        default:
            // The parsing helpers report bad text by throwing; the cast turns these two exceptions
            // into a plain false.
            return false;
        }
    } catch (const EConvertError&) {
        return false;
    } catch (const EInvalidOperation&) {
        return false;
    }
}

} // namespace

long double ConvertToExtended(Byte type, const Byte* value) {
    switch (type) {
    case ntSmallInt:
    case ntWord:
    case ntInteger:
    case ntLargeInt:
        return static_cast<long double>(ReadInteger(type, value));
    case ntFloat:
        return Get<double>(value);
    case ntBCD:
        return static_cast<long double>(detail::TBCDToCurr(value)) / 10000.0L;
    default:
        return 0;
    }
}

Integer ConvertToInteger(Byte type, const Byte* value) {
    // Null is accepted here and gives 0, while ConvertToExtended needs a valid pointer for numeric
    // types.
    return value ? static_cast<Integer>(ReadInteger(type, value)) : 0;
}

bool ConvertExpression(Byte st, Integer ss, Byte sd, Byte tt, Integer ts, Byte td, Byte* buffer) {
    if (st == tt) {
        // A shorter string target cuts the text to leave room for the terminator: with a size of
        // 5, "abcdefgh" becomes "abcd".
        if (st == ntString && ts < ss && ts > 0) buffer[ts - 1] = 0;
        // A BCD value carries its scale: one cast to another scale is packed again with it.
        if (st == ntBCD && sd != td) {
            try {
                // The old value is unpacked completely before the call starts to write, so packing
                // into the same buffer works.
                WriteBCD(td, detail::TBCDToCurr(buffer), buffer);
            } catch (const EInvalidOperation&) {
                return Fail(buffer, ts);
            }
        }
        return true;
    }
    auto fail = [&]() { return Fail(buffer, ts); };
    switch (st) {
    case ntString:
        return FromString(buffer, ss, tt, ts, td, buffer);
    case ntDate: {
        Integer day = Get<Integer>(buffer);
        return StoreDateOrTime(
            tt, ts, buffer, [&] { return detail::AnsiDateToStr(detail::DayNumberToDateTime(day)); },
            [&] { return double(day) * detail::MSecsPerDay; });
    }
    case ntTime: {
        Integer ms = Get<Integer>(buffer);
        // A time carries no date, so as a timestamp it gets today's, and the result depends on the
        // day the cast runs.
        return StoreDateOrTime(
            tt, ts, buffer, [&] { return detail::AnsiTimeToStr(ms / detail::MSecsPerDay, true); },
            [&] { return double(TodayDayNumber()) * detail::MSecsPerDay + ms; });
    }
    case ntTimeStamp: {
        // Rounds to whole milliseconds first, so that a tiny floating-point error just below
        // midnight does not move the value to the day before.
        double stamp = std::nearbyint(Get<double>(buffer));
        if (!std::isfinite(stamp)) return fail();
        // Rounding down, not towards zero, keeps the time part from going negative: a stamp of -1
        // gives day -1 and 86399999 milliseconds.
        double dayPart = std::floor(stamp / detail::MSecsPerDay);
        // A day beyond the 32-bit day numbers is no date (and no time of one).
        if (!(dayPart >= -2147483648.0 && dayPart <= 2147483647.0)) return fail();
        Integer day = static_cast<Integer>(dayPart);
        Integer ms = static_cast<Integer>(stamp - dayPart * detail::MSecsPerDay);
        switch (tt) {
        case ntString: {
            TDateTime value = detail::DayNumberToDateTime(day) + ms / detail::MSecsPerDay;
            // This limit applies to text only; a date or time target takes the day or the
            // milliseconds without it.
            if (day < 1 || day > 3652059) return fail();
            PutText(buffer, detail::AnsiDateTimeToStr(value, true));
            return true;
        }
        case ntDate:
            Put<Integer>(buffer, ts, day);
            return true;
        case ntTime:
            Put<Integer>(buffer, ts, ms);
            return true;
        default:
            return KeepBytesOrFail(tt, buffer, ts);
        }
    }
    case ntBoolean: {
        bool value = Get<Word>(buffer) != 0;
        return StoreNumber(
            tt, ts, td, buffer, value, value ? 1.0 : 0.0, [&] { return detail::AnsiBooleanToStr(value); },
            [&](Int64& whole) {
                whole = value ? 1 : 0;
                return true;
            },
            [&](Int64& fixed) {
                fixed = value ? 10000 : 0;
                return true;
            });
    }
    case ntSmallInt:
    case ntInteger:
    case ntWord:
    case ntLargeInt: {
        Int64 value = ReadInteger(st, buffer);
        // Only the BCD target can overflow: a LARGEINT of 10^15 times 10,000 is 10^19, beyond the
        // 64-bit limit of about 9.22 * 10^18, so that cast fails.
        return StoreNumber(
            tt, ts, td, buffer, value != 0, static_cast<double>(value), [&] { return std::to_string(value); },
            [&](Int64& whole) {
                whole = value;
                return true;
            },
            [&](Int64& fixed) { return ScaleToFixed(value, fixed); });
    }
    case ntFloat: {
        double value = Get<double>(buffer);
        // An integer target drops the fraction while a BCD target rounds to four decimals: 2.99999
        // becomes 2 as an INTEGER but 3.0000 in fixed point.
        return StoreNumber(
            tt, ts, td, buffer, value != 0, value, [&] { return detail::AnsiFloatToStr(value); },
            [&](Int64& whole) { return TruncateToInt64(value, whole); },
            [&](Int64& fixed) { return ScaleToFixed(value, fixed); });
    }
    case ntBCD: {
        Int64 value;
        try {
            // Unpacking may throw on a value that is no valid BCD, so it happens before any target
            // is chosen and fails the cast as a whole.
            value = detail::TBCDToCurr(buffer);
        } catch (const EInvalidOperation&) {
            return fail();
        }
        // The text shows the source's decimals, not the target's. The whole part is an integer
        // division that cuts towards zero: -125000, which is -12.5, gives -12.
        return StoreNumber(
            tt, ts, td, buffer, value != 0, static_cast<double>(static_cast<long double>(value) / 10000.0L),
            [&] { return detail::CurrToDecimalsStr(value, sd); },
            [&](Int64& whole) {
                whole = value / 10000;
                return true;
            },
            [&](Int64& fixed) {
                fixed = value;
                return true;
            });
    }
    case ntBytes:
    case ntVarBytes:
        if (tt == ntBlob) return fail();
        // A shorter target ends in a zero byte: with a size of 4, three source bytes remain and
        // the fourth becomes 0. The bytes are not interpreted in any way.
        if (ts < ss && ts > 0) buffer[ts - 1] = 0;
        return true;
    case ntBlob:
        return true;
    default:
        return fail();
    }
}

// Both flags are only ever raised here, never cleared, so the caller must set them to false before
// the call and can collect the outcome of several calls in one pair.
bool ConvertConstant(Byte sourceType, const Byte* source, Byte targetType, Byte targetDecimals, Byte* target,
                     bool& clamped, bool& truncated) {
    // The whole part of a number and whether a fraction was dropped; values beyond 64 bits are held at
    // the 64-bit limits and count as clamped.
    auto wholePart = [&](Int64& whole) {
        if (sourceType == ntFloat) {
            long double value = Get<double>(source);
            long double t = std::trunc(value);
            // NaN is unequal to itself, so it raises this flag as well as clamped. An infinity
            // equals its own whole part and raises only clamped.
            if (t != value) truncated = true;
            if (std::isnan(value)) {
                whole = 0;
                clamped = true;
            } else if (t >= 9223372036854775807.0L) {
                whole = INT64_MAX;
                clamped = true;
            } else if (t <= -9223372036854775808.0L) {
                whole = INT64_MIN;
                // Exactly -2^63 fits and is not counted as limited; the second operand keeps a
                // flag that was already set.
                clamped = t < -9223372036854775808.0L || clamped;
            } else {
                whole = static_cast<Int64>(t);
            }
        } else if (sourceType == ntBCD) {
            Int64 fixed = detail::TBCDToCurr(source);
            // A fixed value of 125000 gives 12, and the remainder of 5000 marks the fraction as
            // dropped.
            whole = fixed / 10000;
            if (fixed % 10000 != 0) truncated = true;
        } else {
            whole = ReadInteger(sourceType, source);
        }
    };
    // Limits a whole number to the range of a narrower type: 40000 for a SMALLINT becomes 32767
    // and raises the flag.
    auto clamp = [&](Int64 value, Int64 low, Int64 high) {
        if (value > high) {
            clamped = true;
            return high;
        }
        if (value < low) {
            clamped = true;
            return low;
        }
        return value;
    };
    bool numeric = IsIntegerType(sourceType) || sourceType == ntFloat || sourceType == ntBCD;
    switch (targetType) {
    case ntDate:
        if (sourceType != ntTimeStamp) return false;
        {
            double stamp = std::nearbyint(Get<double>(source));
            double day = std::floor(stamp / detail::MSecsPerDay);
            // Any time of day in the stamp is lost in a date, which counts as truncation; a stamp
            // at exactly midnight converts without the flag.
            if (stamp != day * detail::MSecsPerDay) truncated = true;
            Put<Integer>(target, 4,
                         static_cast<Integer>(clamp(static_cast<Int64>(day), INT32_MIN, INT32_MAX)));
        }
        return true;
    case ntTimeStamp:
        if (sourceType != ntDate) return false;
        Put<double>(target, 8, double(Get<Integer>(source)) * detail::MSecsPerDay);
        return true;
    case ntBoolean:
        if (!IsIntegerType(sourceType)) return false;
        Put<Word>(target, 2, ReadInteger(sourceType, source) != 0 ? 1 : 0);
        return true;
    case ntSmallInt:
    case ntWord:
    case ntInteger:
    case ntLargeInt: {
        if (sourceType == ntBoolean) {
            // The size of 8 clears eight bytes whatever the integer type, so the target needs that
            // much room even for a SMALLINT.
            WriteInteger(targetType, Get<Word>(source) != 0 ? 1 : 0, target, 8);
            return true;
        }
        if (!numeric) return false;
        // This pair keeps the bit pattern and raises no flag: -1 becomes 65535. From any other
        // numeric source a negative number is limited to 0.
        if (targetType == ntWord && sourceType == ntSmallInt) {
            Put<Word>(target, 2, static_cast<Word>(Get<SmallInt>(source)));
            return true;
        }
        Int64 whole;
        // Limiting happens in two steps, first to 64 bits and then to the target type: a FLOAT of
        // 1e20 becomes the largest 64-bit value here and 2147483647 for an INTEGER below.
        wholePart(whole);
        switch (targetType) {
        case ntSmallInt:
            Put<SmallInt>(target, 2, static_cast<SmallInt>(clamp(whole, INT16_MIN, INT16_MAX)));
            break;
        case ntWord:
            Put<Word>(target, 2, static_cast<Word>(clamp(whole, 0, UINT16_MAX)));
            break;
        case ntInteger:
            Put<Integer>(target, 4, static_cast<Integer>(clamp(whole, INT32_MIN, INT32_MAX)));
            break;
        default:
            Put<Int64>(target, 8, whole);
            break;
        }
        return true;
    }
    case ntFloat:
        if (IsIntegerType(sourceType)) {
            Put<double>(target, 8, static_cast<double>(ReadInteger(sourceType, source)));
            return true;
        }
        if (sourceType == ntBCD) {
            Put<double>(target, 8,
                        static_cast<double>(static_cast<long double>(detail::TBCDToCurr(source)) / 10000.0L));
            return true;
        }
        return false;
    case ntBCD: {
        if (!IsIntegerType(sourceType) && sourceType != ntFloat) return false;
        // An integer times 10,000 is whole already, so rounding only ever drops a float's fraction.
        long double scaled =
            (sourceType == ntFloat ? static_cast<long double>(Get<double>(source))
                                   : static_cast<long double>(ReadInteger(sourceType, source))) *
            10000.0L;
        Int64 fixed;
        // NaN also lands here because the range test is negated. It is not greater than 0, so it
        // takes the lowest value, whereas for an integer target it becomes 0.
        if (!(scaled < 9223372036854775807.0L && scaled > -9223372036854775808.0L)) {
            clamped = true;
            fixed = scaled > 0 ? INT64_MAX : INT64_MIN;
        } else {
            fixed = static_cast<Int64>(std::nearbyint(scaled));
            if (static_cast<long double>(fixed) != scaled) truncated = true;
        }
        WriteBCD(targetDecimals, fixed, target);
        // Reading the packed value back shows whether targetDecimals was too few to hold it; any
        // difference counts as truncation.
        if (detail::TBCDToCurr(target) != fixed) truncated = true;
        return true;
    }
    default:
        return false;
    }
}

// For callers that need no word of a dropped fraction: the conversion is the same, and only the
// limiting is reported.
bool ConvertConstant(Byte sourceType, const Byte* sourceValue, Byte targetType, Byte targetDecimals,
                     Byte* targetValue, bool& clamped) {
    bool truncated = false;
    return ConvertConstant(sourceType, sourceValue, targetType, targetDecimals, targetValue, clamped,
                           truncated);
}
