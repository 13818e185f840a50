// Evaluation of function nodes: text, conversion and conditional, numeric, date and time, table and
// custom functions, and the per-row step of the aggregates.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_eval_internal.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_support.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"

namespace detail {

namespace {

// Guards each use of the shared generator, which does not lock by itself. RAND and the seeding
// function both take it first.
std::mutex RandomLock;
std::mt19937_64& RandomGenerator() {
    // One generator serves the whole process. Until it is seeded it starts from the library's
    // fixed default, so RAND gives the same sequence in each run.
    static std::mt19937_64 generator;
    return generator;
}

// Reads the value without looking at IsNull, as does ExtendedOf; a function for which NULL matters
// has to test the node before.
Integer IntegerOf(const TExpToken* node) {
    return ConvertToInteger(node->DataType, node->Value());
}
long double ExtendedOf(const TExpToken* node) {
    return ConvertToExtended(node->DataType, node->Value());
}

AnsiString Text(const TExpToken* node) {
    return node->AsText();
}

// Stores a text result; an empty one makes the node NULL.
void WriteTextOrNull(TExpToken* node, const AnsiString& text) {
    WriteText(node, text.c_str(), static_cast<Integer>(text.size()));
    // Set after WriteText so that the emptiness of the text has the last word on NULL.
    node->IsNull = text.empty();
}

Integer Occurrences(const AnsiString& find, const AnsiString& text) {
    // An empty search text would be found at the same place forever, as the search moves on by its
    // length.
    if (find.empty()) return 0;
    Integer count = 0;
    // Matches do not overlap: 'aa' occurs twice in 'aaaa' and once in 'aaa'. REPLACE steps the
    // same way, which makes its size computed from this count exact.
    for (size_t at = text.find(find); at != AnsiString::npos; at = text.find(find, at + find.size()))
        ++count;
    return count;
}

[[noreturn]] void RaiseTooLarge(const TExpToken* node) {
    RaiseExprError(11949, "", "", "Result of " + node->Text + " is too large", node->Line, node->Column);
}

void EvaluateText(TExpToken* node, const TEvalContext& ctx) {
    switch (node->Operator) {
    case eoUPPER:
    case eoLOWER: {
        TExpToken* a = EvalArg(node, 0, ctx);
        // The folding works in place on the node's own copy, so the argument keeps its original
        // case for others that read it.
        node->CopyValue(*a);
        if (!node->IsNull && node->Value()) {
            char* text = reinterpret_cast<char*>(node->Value());
            if (node->Operator == eoUPPER)
                UpperString(ctx.Locale, text);
            else
                LowerString(ctx.Locale, text);
        }
        return;
    }
    case eoSUBSTRING: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* from = EvalArg(node, 1, ctx);
        TExpToken* count = node->GetArgumentExpToken(2);
        if (count) Evaluate(count, ctx);
        AnsiString text = Text(a);
        // A start of 0 or less counts as 1, so the count then runs from the first character.
        Int64 s = std::max<Int64>(IntegerOf(from), 1);
        // The characters left from the start on. For 'abcdef' from 5 this is 2, and a count of 10
        // is cut down to it; from 9 it is -2, which becomes 0 and gives NULL. 64 bits keep extreme
        // starts from overflowing.
        Int64 n = static_cast<Int64>(text.size()) - s + 1;
        if (count) n = std::min<Int64>(n, IntegerOf(count));
        if (n < 0) n = 0;
        // The test for n > 0 also protects substr, which throws when the start lies beyond the end
        // of the text.
        WriteTextOrNull(node, n > 0 ? text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n))
                                    : AnsiString());
        return;
    }
    case eoLEFT:
    case eoRIGHT: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* count = EvalArg(node, 1, ctx);
        AnsiString text = Text(a);
        // A negative count becomes 0 before the cast, since it would turn into a huge unsigned
        // number and return the whole text.
        size_t n = static_cast<size_t>(std::max(IntegerOf(count), 0));
        // Handled first so that text.size() - n for RIGHT cannot wrap below zero.
        if (n >= text.size())
            WriteTextOrNull(node, text);
        else
            WriteTextOrNull(node,
                            node->Operator == eoLEFT ? text.substr(0, n) : text.substr(text.size() - n));
        return;
    }
    case eoREPEAT: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* count = EvalArg(node, 1, ctx);
        Int64 n = std::max(IntegerOf(count), 0);
        // The size of the result comes from the declared width of the argument, not from its
        // present text: DataSize 11 repeated 3 times gives 3 * 10 + 1 = 31 bytes, even if the text
        // is 'ab'.
        Int64 unit = std::max<Int64>(Int64(a->DataSize) - 1, 0);
        Int64 size = n * unit + 1;
        // Checked before any memory is taken, so an absurd count ends in an error message and not
        // in a huge allocation.
        if (size > MaxEvaluatedValueSize) RaiseTooLarge(node);
        AnsiString text = Text(a);
        // Text longer than the declared width is cut, otherwise the repeated text could exceed the
        // buffer sized from that width.
        if (static_cast<Int64>(text.size()) > unit) text.resize(static_cast<size_t>(unit));
        AnsiString result;
        result.reserve(static_cast<size_t>(n * static_cast<Int64>(text.size())));
        for (Int64 i = 0; i < n; ++i)
            result += text;
        node->EnsureCapacity(static_cast<Integer>(size));
        // The result may be shorter than the buffer; the zeros end the text and fill the rest.
        std::memset(node->Value(), 0, static_cast<size_t>(size));
        std::memcpy(node->Value(), result.data(), result.size());
        node->DataSize = static_cast<Integer>(size);
        node->IsNull = result.empty();
        return;
    }
    case eoCONCAT: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* b = EvalArg(node, 1, ctx);
        // Each size counts a terminator and the result needs just one: 11 and 6 give 16.
        node->DataSize = a->DataSize + b->DataSize - 1;
        node->Decimals = 0;
        Concatenate(a, b, node);
        return;
    }
    case eoREPLACE: {
        TExpToken* find = Arg(node, 0);
        TExpToken* replacement = Arg(node, 1);
        TExpToken* target = Arg(node, 2);
        Evaluate(target, ctx);
        Evaluate(replacement, ctx);
        Evaluate(find, ctx);
        AnsiString f = Text(find), r = Text(replacement), t = Text(target);
        // An empty search text must leave here, because the loop below would not advance. Equal
        // texts change nothing.
        if (f == r || f.empty()) {
            WriteTextOrNull(node, t);
            return;
        }
        // The exact length plus the terminator. Replacing 'an' by 'x' in 'banana' gives 6 + 2 * (1
        // - 2) + 1 = 5, for the text 'bxxa'. It is computed before building so that an oversized
        // result costs no memory.
        Int64 size =
            static_cast<Int64>(t.size()) +
            Int64(Occurrences(f, t)) * (static_cast<Int64>(r.size()) - static_cast<Int64>(f.size())) + 1;
        if (size > MaxEvaluatedValueSize) RaiseTooLarge(node);
        AnsiString result;
        size_t start = 0;
        for (size_t at = t.find(f); at != AnsiString::npos; at = t.find(f, start)) {
            result.append(t, start, at - start);
            result += r;
            // The search goes on in the source text behind the match, so inserted text is not
            // searched again and replacing 'a' by 'aa' comes to an end.
            start = at + f.size();
        }
        result.append(t, start, AnsiString::npos);
        WriteTextOrNull(node, result);
        return;
    }
    case eoPOS:
    case eoOCCURS: {
        TExpToken* find = EvalArg(node, 0, ctx);
        TExpToken* text = EvalArg(node, 1, ctx);
        AnsiString f = Text(find), t = Text(text);
        Integer result = 0;
        if (!text->IsNull && !f.empty() && !t.empty()) {
            if (node->Operator == eoPOS) {
                size_t at = t.find(f);
                // Positions count from 1, which leaves 0 for not found: 'b' in 'abc' gives 2.
                result = at == AnsiString::npos ? 0 : static_cast<Integer>(at) + 1;
            } else {
                result = Occurrences(f, t);
            }
        }
        Write<Integer>(node, result);
        // A NULL or empty text yields the number 0, not NULL.
        node->IsNull = false;
        return;
    }
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH: {
        TExpToken* characters = Arg(node, 0);
        TExpToken* value = EvalArg(node, 1, ctx);
        node->CopyValue(*value);
        // Just the first character of the argument is trimmed; an empty argument gives 0 and
        // leaves the value untouched.
        char c = characters->AsText()[0];
        AnsiString text = Text(value);
        if (c != 0) {
            size_t begin = 0, end = text.size();
            // TRAILING skips the first loop and LEADING the second. With 'x', 'xxabx' gives 'abx',
            // 'xxab' or 'ab' for LEADING, TRAILING and BOTH. A text of nothing but 'x' meets the
            // bound between begin and end and becomes NULL.
            if (node->Operator != eoTRIMTRAILING)
                while (begin < end && text[begin] == c)
                    ++begin;
            if (node->Operator != eoTRIMLEADING)
                while (end > begin && text[end - 1] == c)
                    --end;
            text = text.substr(begin, end - begin);
        }
        WriteTextOrNull(node, text);
        return;
    }
    case eoLENGTH: {
        TExpToken* a = EvalArg(node, 0, ctx);
        // A NULL text has length 0, and the result is not NULL.
        Write<Integer>(node, a->IsNull ? 0 : a->TextLength());
        node->IsNull = false;
        return;
    }
    default:
        return;
    }
}

void EvaluateConditional(TExpToken* node, const TEvalContext& ctx) {
    switch (node->Operator) {
    case eoCAST: {
        TExpToken* a = EvalArg(node, 0, ctx);
        // The node already carries the type asked for, so storing the argument in it is the whole
        // cast.
        EvaluateExpression(node, a);
        return;
    }
    case eoIF: {
        TExpToken* condition = EvalArg(node, 0, ctx);
        // The branch not chosen is not evaluated, so an error in it, such as a division by zero
        // that the condition is meant to prevent, does not arise.
        TExpToken* chosen = Arg(node, ExpTokenIsTrue(condition) ? 1 : 2);
        Evaluate(chosen, ctx);
        EvaluateExpression(node, chosen);
        return;
    }
    case eoIFNULL: {
        TExpToken* value = EvalArg(node, 0, ctx);
        // Takes three arguments: the second is the result when the first is NULL, the third when
        // it is not.
        TExpToken* chosen = Arg(node, value->IsNull ? 1 : 2);
        Evaluate(chosen, ctx);
        EvaluateExpression(node, chosen);
        return;
    }
    case eoCOALESCE:
        // Stops at the first value that is not NULL; the arguments behind it are not evaluated for
        // this record.
        for (Integer i = 0; i < node->ArgumentCount(); ++i) {
            TExpToken* a = EvalArg(node, i, ctx);
            if (!a->IsNull) {
                EvaluateExpression(node, a);
                return;
            }
        }
        SetNull(node);
        return;
    case eoNULLIF: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* b = EvalArg(node, 1, ctx);
        // The third argument is a working node for the result of a = b. It keeps the comparison
        // from overwriting the node before the value of a is copied into it.
        TExpToken* scratch = Arg(node, 2);
        EvaluateBinary(eoEQ, a, b, scratch, ctx.Locale);
        if (ExpTokenIsTrue(scratch))
            SetNull(node);
        else
            node->CopyValue(*a);
        return;
    }
    case eoCASE: {
        // The conditions and the results are two parallel lists under the node. Their members are
        // evaluated one at a time from here, so results of conditions that fail are left alone.
        TExpToken* conditions = Arg(node, 0);
        TExpToken* results = Arg(node, 1);
        Integer count = conditions->ArgumentCount();
        for (Integer i = 0; i < count; ++i) {
            TExpToken* condition = EvalArg(conditions, i, ctx);
            if (ExpTokenIsTrue(condition)) {
                TExpToken* result = EvalArg(results, i, ctx);
                EvaluateExpression(node, result);
                return;
            }
        }
        // The list of results is one longer than the list of conditions, and its last member is
        // the ELSE value. With two conditions the results are at 0 and 1 and ELSE at 2.
        TExpToken* otherwise = EvalArg(results, count, ctx);
        EvaluateExpression(node, otherwise);
        return;
    }
    case eoCASEOPTION:
    case eoCASERESULT:
        // Reached when a list is evaluated on its own; CASE itself goes straight to the members.
        for (Integer i = 0; i < node->ArgumentCount(); ++i)
            Evaluate(Arg(node, i), ctx);
        return;
    default:
        return;
    }
}

[[noreturn]] void InvalidOperation() {
    throw EInvalidOperation("Invalid floating point operation");
}

// The math functions whose errors make the node NULL.
bool Guarded(TExpOperator op) {
    // Functions not listed here let their errors out: LOG(-1) gives NULL, while SQRT(-1) raises
    // the exception.
    return op == eoACOS || op == eoASIN || op == eoCOT || op == eoEXP || op == eoLOG || op == eoLOG10;
}

long double MathValue(TExpOperator op, long double x) {
    switch (op) {
    case eoSQRT:
        if (x < 0) InvalidOperation();
        return std::sqrt(x);
    case eoEXP:
        return std::exp(x);
    case eoLOG:
        if (x <= 0) InvalidOperation();
        return std::log(x);
    case eoLOG10:
        if (x <= 0) InvalidOperation();
        return std::log10(x);
    case eoSIN:
        // An angle of 2^63 or more in size gives 0 without calling the library function; the same
        // holds for COS.
        return std::fabs(x) >= 9223372036854775808.0L ? 0 : std::sin(x);
    case eoCOS:
        return std::fabs(x) >= 9223372036854775808.0L ? 0 : std::cos(x);
    case eoTAN:
        return std::tan(x);
    case eoCOT: {
        long double t = std::tan(x);
        if (t == 0) InvalidOperation();
        return 1.0L / t;
    }
    case eoASIN:
    case eoACOS: {
        // Negative exactly when x lies outside -1 to 1, where neither function has a value. At x =
        // 1 ASIN becomes atan2(1, 0), a right angle, without any division by the zero root.
        long double rest = 1 - x * x;
        if (rest < 0) InvalidOperation();
        return op == eoASIN ? std::atan2(x, std::sqrt(rest)) : std::atan2(std::sqrt(rest), x);
    }
    case eoATAN:
        return std::atan2(x, 1.0L);
    case eoDEGREES:
        return x * (180.0L / 3.14159265358979323846264338327950288L);
    case eoRADIANS:
        return x * (3.14159265358979323846264338327950288L / 180.0L);
    default:
        return 0;
    }
}

long double Power(long double base, long double exponent) {
    // Tested before the base, so 0 to the power 0 is 1.
    if (exponent == 0) return 1;
    if (base == 0) {
        if (exponent > 0) return 0;
        throw EZeroDivide("Floating point division by zero");
    }
    // Whole exponents are computed by repeated squaring, which also allows a negative base: (-2)^3
    // is -8. For 3^5 the bits 101 pick the factors 3 and 81, giving 243. The limit keeps the
    // conversion of the exponent to an integer within range.
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L) {
        long long n = static_cast<long long>(std::fabs(exponent));
        long double result = 1, factor = base;
        while (n > 0) {
            if (n & 1) result *= factor;
            factor *= factor;
            n >>= 1;
        }
        return exponent < 0 ? 1.0L / result : result;
    }
    // The logarithm below needs a positive base, so a negative one with any exponent not handled
    // above is an error.
    if (base < 0) InvalidOperation();
    return std::exp(exponent * std::log(base));
}

void EvaluateNumeric(TExpToken* node, const TEvalContext& ctx) {
    TExpOperator op = node->Operator;
    // Functions with their own argument count or NULL rules return from this first switch. The
    // rest share the path below it: evaluate the first argument, give NULL for NULL, then compute.
    switch (op) {
    case eoPI:
        WriteDouble(node, 3.141592653589793);
        return;
    case eoRAND: {
        TExpToken* range = node->GetArgumentExpToken(0);
        if (range) Evaluate(range, ctx);
        // Taken only after the range has been evaluated, since the range may itself contain RAND
        // and this mutex cannot be locked twice by the same thread.
        std::lock_guard<std::mutex> lock(RandomLock);
        auto& generator = RandomGenerator();
        if (range && !range->IsNull) {
            Integer n = IntegerOf(range);
            // RAND(10) gives a whole number from 0 to 9, and a range of 0 or less gives 0. Without
            // a range, or with a NULL one, the result is a fraction from 0 up to 1.
            double value = n > 0 ? static_cast<double>(generator() % static_cast<UInt64>(n)) : 0.0;
            Write<double>(node, value);
        } else {
            Write<double>(node, std::generate_canonical<double, 53>(generator));
        }
        node->IsNull = false;
        return;
    }
    case eoMOD: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* b = EvalArg(node, 1, ctx);
        EvaluateBinary(eoMOD, a, b, node, ctx.Locale);
        return;
    }
    case eoATAN2:
    case eoPOWER: {
        TExpToken* a = EvalArg(node, 0, ctx);
        TExpToken* b = EvalArg(node, 1, ctx);
        if (a->IsNull || b->IsNull) {
            SetNull(node);
            return;
        }
        long double x = ExtendedOf(a), y = ExtendedOf(b);
        WriteDouble(node, op == eoATAN2 ? std::atan2(x, y) : Power(x, y));
        return;
    }
    default:
        break;
    }
    TExpToken* a = EvalArg(node, 0, ctx);
    TExpToken* digits = nullptr;
    if (op == eoROUND || op == eoTRUNCATE) {
        digits = node->GetArgumentExpToken(1);
        if (digits) Evaluate(digits, ctx);
    }
    if (a->IsNull) {
        SetNull(node);
        return;
    }
    switch (op) {
    case eoABS:
        switch (a->DataType) {
        case ntSmallInt: {
            SmallInt v = Read<SmallInt>(a);
            Write<SmallInt>(node, v < 0 ? static_cast<SmallInt>(0u - static_cast<Word>(v)) : v);
            break;
        }
        case ntWord:
            Write<Word>(node, Read<Word>(a));
            break;
        case ntInteger: {
            Integer v = Read<Integer>(a);
            // The sign is changed in unsigned arithmetic because negating the lowest Integer would
            // overflow. -5 becomes 4294967291 and 0 minus that wraps to 5; -2147483648 gives
            // 2147483648, which fits a DWord.
            Write<DWord>(node, v < 0 ? 0u - static_cast<DWord>(v) : static_cast<DWord>(v));
            break;
        }
        case ntLargeInt: {
            Int64 v = Read<Int64>(a);
            Write<UInt64>(node, v < 0 ? UInt64(0) - static_cast<UInt64>(v) : static_cast<UInt64>(v));
            break;
        }
        case ntFloat:
            Write<double>(node, std::fabs(Read<double>(a)));
            break;
        case ntBCD: {
            Int64 fixed = ReadFixed(a);
            node->EnsureCapacity(BCDRecordSize);
            CurrToTBCD(a->Decimals, fixed < 0 ? -fixed : fixed, node->Value());
            break;
        }
        default:
            break;
        }
        return;
    case eoROUND:
    case eoTRUNCATE: {
        Integer d = digits ? (IntegerOf(digits) & 0xFF) : 0;
        bool round = op == eoROUND;
        switch (a->DataType) {
        case ntSmallInt:
        case ntWord:
        case ntInteger:
        case ntLargeInt:
            // Whole numbers are copied as they are, whatever number of digits is asked for.
            node->CopyValue(*a);
            break;
        case ntFloat: {
            long double v = Read<double>(a);
            WriteDouble(node, round ? RoundFloat(d, v) : TruncateFloat(d, v));
            break;
        }
        case ntBCD: {
            Int64 fixed = ReadFixed(a);
            Int64 value = round ? RoundCurr(d, fixed) : TruncateCurr(d, fixed);
            node->EnsureCapacity(BCDRecordSize);
            // ROUND writes the decimals of the result type, TRUNCATE keeps those of the argument.
            CurrToTBCD(round ? node->Decimals : a->Decimals, value, node->Value());
            break;
        }
        default:
            break;
        }
        return;
    }
    case eoSIGN: {
        long double v = ExtendedOf(a);
        Write<Integer>(node, v < 0 ? -1 : (v > 0 ? 1 : 0));
        return;
    }
    case eoCEILING:
    case eoFLOOR: {
        // Computed in 64 bits, so values beyond the 32-bit range keep their sign and size.
        long double v = ExtendedOf(a);
        // The two differ for fractions on both sides of zero: -2.5 gives -2 for CEILING and -3 for
        // FLOOR.
        long double r = op == eoCEILING ? std::ceil(v) : std::floor(v);
        Write<Int64>(node, TruncToInt64(r));
        return;
    }
    default:
        break;
    }
    long double x = ExtendedOf(a);
    if (Guarded(op)) {
        try {
            long double v = MathValue(op, x);
            // Tested as a double, the type in which the result is stored. A value that fits only
            // the wider long double would become infinite there, so it counts as an overflow and
            // ends as NULL below.
            if (!std::isfinite(static_cast<double>(v))) throw EOverflow("Floating point overflow");
            WriteDouble(node, v);
        } catch (const Exception&) {
            SetNull(node);
        }
        return;
    }
    WriteDouble(node, MathValue(op, x));
}

void EvaluateDateTime(TExpToken* node, const TEvalContext& ctx) {
    TExpOperator op = node->Operator;
    switch (op) {
    case eoCURDATE:
        Write<Integer>(node, DateTimeToDayNumber(Date()));
        return;
    case eoCURTIME:
        Write<Integer>(node, DateTimeToTimeMSecs(Time()));
        return;
    case eoCURTIMESTAMP: {
        // The clock is read once, so that the day and the time belong to the same moment. Two
        // readings around midnight could be a whole day off.
        TDateTime now = Now();
        Write<double>(node,
                      double(DateTimeToDayNumber(now)) * detail::MSecsPerDay + DateTimeToTimeMSecs(now));
        return;
    }
    case eoCURGUID: {
        AnsiString guid = CreateGUIDString();
        WriteText(node, guid.c_str(), static_cast<Integer>(guid.size()));
        return;
    }
    default:
        break;
    }
    TExpToken* a = EvalArg(node, 0, ctx);
    // Handled before the NULL test because EvaluateExtract makes its own.
    if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
        EvaluateExtract(a, node);
        return;
    }
    if (a->IsNull) {
        SetNull(node);
        return;
    }
    Int64 m = TruncToInt64(ExtendedOf(a));
    // Splits a span of milliseconds into parts, with a year of 365 days of 86400000 milliseconds
    // each. Every part is what the larger ones leave: 90061001 is 1 day, 1 hour, 1 minute, 1
    // second and 1 millisecond, so the hours are 1 and not 25. A negative span gives parts that
    // are negative or 0.
    constexpr Int64 year = 31536000000LL, day = 86400000LL;
    Int64 years = m / year;
    Int64 rest = m - years * year;
    Int64 days = rest / day;
    rest -= days * day;
    Int64 hours = rest / 3600000;
    rest -= hours * 3600000;
    Int64 minutes = rest / 60000;
    rest -= minutes * 60000;
    Int64 seconds = rest / 1000;
    rest -= seconds * 1000;
    Int64 part = 0;
    switch (op) {
    case eoMSECSYEARS:
        part = years;
        break;
    case eoMSECSDAYS:
        part = days;
        break;
    case eoMSECSHOURS:
        part = hours;
        break;
    case eoMSECSMINS:
        part = minutes;
        break;
    case eoMSECSSECS:
        part = seconds;
        break;
    default:
        part = rest;
        break;
    }
    Write<Integer>(node, static_cast<Integer>(part));
}

TExpCursorServices* CursorOf(TExpSourceTable* table) {
    return table ? table->SourceCursor() : nullptr;
}

void EvaluateTable(TExpToken* node, const TEvalContext& ctx) {
    switch (node->Operator) {
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: {
        TExpToken* words = EvalArg(node, 0, ctx);
        TExpToken* field = EvalArg(node, 1, ctx);
        // The search belongs to the table of the field, so the cursor comes from there. Without a
        // table or an open cursor nothing is found: the results are FALSE and 0.
        TExpCursorServices* cursor = CursorOf(field->SourceTable);
        const char* w = words->AsText();
        Integer wl = words->TextLength();
        if (node->Operator == eoTEXTSEARCH) {
            bool found = cursor && cursor->TextSearch(field->FieldNumber, field->FieldName, w, wl,
                                                      field->AsText(), std::max(field->DataSize - 1, 0));
            WriteBoolean(node, found);
        } else {
            Integer count = cursor ? cursor->TextOccurs(field->FieldNumber, field->FieldName, w, wl,
                                                        field->AsText(), field->TextLength())
                                   : 0;
            Write<Integer>(node, count);
        }
        return;
    }
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: {
        TExpSourceTable* table = node->SourceTable;
        // The value is asked only of a table that is a query source; any other case gives 0.
        TExpCursorServices* cursor = table && table->IsQuerySourceTable() ? table->SourceCursor() : nullptr;
        Write<Integer>(node, cursor ? cursor->GetLastAutoIncID() : 0);
        return;
    }
    default:
        return;
    }
}

} // namespace

// Sends a node to the evaluator of its group, which evaluates the arguments it needs and writes
// the result into the node. An operator that belongs to no group leaves the node as it was.
void EvaluateFunction(TExpToken* node, const TEvalContext& ctx) {
    TExpOperator op = node->Operator;
    if (IsAggregateOperator(op)) {
        TExpToken* a = EvalArg(node, 0, ctx);
        // For an aggregate just the argument's value for the current row is stored here, with
        // nothing added up. LIST has its separator brought up to date as well.
        node->CopyValue(*a);
        if (op == eoLIST)
            if (TExpToken* separator = node->GetArgumentExpToken(1)) Evaluate(separator, ctx);
        return;
    }
    switch (op) {
    case eoUPPER:
    case eoLOWER:
    case eoSUBSTRING:
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT:
    case eoCONCAT:
    case eoREPLACE:
    case eoPOS:
    case eoOCCURS:
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
    case eoLENGTH:
        EvaluateText(node, ctx);
        return;
    case eoCAST:
    case eoIF:
    case eoIFNULL:
    case eoCOALESCE:
    case eoNULLIF:
    case eoCASE:
    case eoCASEOPTION:
    case eoCASERESULT:
        EvaluateConditional(node, ctx);
        return;
    case eoABS:
    case eoROUND:
    case eoTRUNCATE:
    case eoMOD:
    case eoACOS:
    case eoASIN:
    case eoATAN:
    case eoATAN2:
    case eoCEILING:
    case eoCOS:
    case eoCOT:
    case eoDEGREES:
    case eoEXP:
    case eoFLOOR:
    case eoLOG:
    case eoLOG10:
    case eoPI:
    case eoPOWER:
    case eoRADIANS:
    case eoRAND:
    case eoSIGN:
    case eoSIN:
    case eoSQRT:
    case eoTAN:
        EvaluateNumeric(node, ctx);
        return;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS:
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
        EvaluateTable(node, ctx);
        return;
    case eoCUSTOMFUNC:
        EvaluateCustomFunction(node, ctx.Record, ctx.Context, ctx.Callback, ctx.Locale);
        return;
    default:
        // Relies on two unbroken runs in the enumeration, from eoEXTRACTYEAR to eoMSECSMSECS and
        // from eoCURDATE to eoCURGUID.
        if ((op >= eoEXTRACTYEAR && op <= eoMSECSMSECS) || (op >= eoCURDATE && op <= eoCURGUID))
            EvaluateDateTime(node, ctx);
        return;
    }
}

} // namespace detail

using namespace detail;

void SetExpressionRandomSeed(UInt64 seed) {
    std::lock_guard<std::mutex> lock(RandomLock);
    // The same seed repeats the same sequence. All threads draw from this one generator, so what
    // one of them sees also depends on the calls of the others.
    RandomGenerator().seed(seed);
}

void EvaluateExtract(TExpToken* argument, TExpToken* node) {
    if (argument->IsNull) {
        SetNull(node);
        return;
    }
    Integer day = 0, ms = 0;
    bool hasDate = false, hasTime = false;
    switch (argument->DataType) {
    case ntDate:
        day = Read<Integer>(argument);
        hasDate = true;
        break;
    case ntTime:
        ms = Read<Integer>(argument);
        hasTime = true;
        break;
    case ntTimeStamp: {
        // Rounded to whole milliseconds first, so that a tiny fraction lost in the double does not
        // turn into the previous second.
        double stamp = std::nearbyint(Read<double>(argument));
        if (std::isfinite(stamp) && std::fabs(stamp) < 1e18) {
            // Rounding down keeps the time part from being negative: -1 splits into day -1 and
            // 86399999 milliseconds. A stamp that is not finite leaves the day at 0, which the
            // range test below rejects.
            double d = std::floor(stamp / detail::MSecsPerDay);
            day = static_cast<Integer>(d);
            ms = static_cast<Integer>(stamp - d * detail::MSecsPerDay);
        }
        hasDate = hasTime = true;
        break;
    }
    default:
        break;
    }
    // Day numbers outside 0001-01-01 .. 9999-12-31 have no calendar parts.
    if (hasDate && (day < 1 || day > 3652059)) hasDate = false;
    Word y = 0, m = 0, d = 0;
    TDateTime date = 0;
    if (hasDate) {
        date = DayNumberToDateTime(day);
        DecodeDate(date, y, m, d);
    }
    Integer part = 0;
    switch (node->Operator) {
    case eoEXTRACTYEAR:
        // Without a date y, m and d are still 0, so the year of a time is 0 and not NULL.
        part = y;
        break;
    case eoEXTRACTMONTH:
        part = m;
        break;
    case eoEXTRACTDAY:
        part = d;
        break;
    case eoEXTRACTWEEK:
        part = hasDate ? detail::ISOWeekNumber(date) : 0;
        break;
    case eoEXTRACTDAYOFWEEK:
        part = hasDate ? detail::ISODayOfWeek(date) : 0;
        break;
    case eoEXTRACTDAYOFYEAR:
        part = hasDate ? detail::ISODayOfYear(date) : 0;
        break;
    case eoEXTRACTHOUR:
        part = hasTime ? ms / 3600000 : 0;
        break;
    case eoEXTRACTMINUTE:
        // The remainder cuts off the larger units. 13:45:30.250 is 49530250 milliseconds: divided
        // by 60000 this is 825, and 825 % 60 is 45.
        part = hasTime ? ms / 60000 % 60 : 0;
        break;
    case eoEXTRACTSECOND:
        part = hasTime ? ms / 1000 % 60 : 0;
        break;
    case eoEXTRACTMSECOND:
        part = hasTime ? ms % 1000 : 0;
        break;
    default:
        break;
    }
    Write<Integer>(node, part);
}

namespace {

constexpr Integer MaxCustomParameters = 1024;

void PutWord(Byte* p, Word v) {
    // Copied by bytes because some of the offsets used, such as 169, are odd and not aligned for a
    // Word.
    std::memcpy(p, &v, 2);
}

// A length-prefixed name in a field definition, cut to 60 characters.
void PutName(Byte* p, const AnsiString& name) {
    AnsiString cut = name.substr(0, 60);
    // The length goes into the first byte and no terminator follows, so a name takes at most 61
    // bytes.
    p[0] = static_cast<Byte>(cut.size());
    std::memcpy(p + 1, cut.data(), cut.size());
}

} // namespace

// Evaluates the arguments, packs them into one record with a definition for each, calls the
// function by its name and copies the result back. An unknown function, a call without a result
// and an exception from the call all give NULL, whereas errors in the arguments reach the caller.
void EvaluateCustomFunction(TExpToken* node, const Byte* record, void* context,
                            const TExpFieldCallback& callback, Cardinal locale) {
    // The definition is kept in the node, so the search by name happens once per tree. A name that
    // is not found is looked up again at the next evaluation.
    if (!node->FunctionDefinition) node->FunctionDefinition = FindCustomFunction(node->Text);
    const TFunctionDefinition* definition = node->FunctionDefinition;
    if (!definition) {
        SetNull(node);
        return;
    }
    TEvalContext ctx{record, context, callback, locale};
    Integer count = std::min(CustomFunctionParamCount(definition), MaxCustomParameters);
    for (Integer i = 0; i < count; ++i)
        Evaluate(Arg(node, i), ctx);
    // The parameter record: per parameter a null byte and its data.
    std::vector<Integer> offsets(count);
    Integer total = 0;
    for (Integer i = 0; i < count; ++i) {
        offsets[i] = total;
        // Two parameters of 4 and 11 bytes get the offsets 0 and 5, and the total is 17.
        total += 1 + std::max(node->Arguments[i]->GetParamDataSize(), 0);
    }
    // The extra byte, like the minimum of one definition below, gives the function a valid pointer
    // even when there are no parameters.
    std::vector<Byte> data(static_cast<size_t>(total) + 1, 0);
    std::vector<Byte> definitions(static_cast<size_t>(FieldDefinitionSize) * std::max(count, 1), 0);
    std::vector<AnsiString> blobs; // the copies of the long texts and BLOBs the record's slots name
    AnsiString tableName;
    if (node->SourceTable) tableName = node->SourceTable->SourceTableName();
    for (Integer i = 0; i < count; ++i) {
        TExpToken* a = node->Arguments[i];
        Byte* slot = data.data() + offsets[i];
        Integer size = std::max(a->GetParamDataSize(), 0);
        a->GetParamData(slot + 1, blobs);
        bool present = !a->IsNull;
        // Short texts lose their trailing blanks unless their type is fixed, and one with nothing
        // left is passed as NULL. Longer texts are passed as stored, with IsNull alone deciding.
        if (a->DataType == ntString && a->DataSize - 1 <= 512) {
            char* text = reinterpret_cast<char*>(slot + 1);
            Integer length = static_cast<Integer>(strnlen(text, static_cast<size_t>(size)));
            if (a->SubType != sbFixed)
                while (length > 0 && text[length - 1] == ' ')
                    text[--length] = 0;
            present = length > 0;
        }
        // The byte says that a value is present: 1 with a value, 0 for NULL.
        slot[0] = present ? 1 : 0;
        Byte* def = definitions.data() + static_cast<size_t>(i) * FieldDefinitionSize;
        PutWord(def, static_cast<Word>(i + 1));
        AnsiString name = "Param_" + std::to_string(i + 1);
        if (a->TokenType == etFIELD) {
            AnsiString table = node->SourceTable ? tableName : a->TableName;
            // A field argument is named after its table, the field and its number, as in
            // Orders_Amount_2. The source table of the function node, if there is one, takes
            // precedence over the name in the argument.
            name = table.substr(0, 60) + "_" + a->FieldName + "_" + std::to_string(i + 1);
        }
        PutName(def + 2, name);
        def[164] = a->GetParamDataType();
        def[165] = a->GetParamSubType();
        PutWord(def + 169, static_cast<Word>(size));
        def[171] = a->Decimals;
        // The offset is that of the presence byte; the data begin one byte later.
        PutWord(def + 172, static_cast<Word>(offsets[i]));
    }
    std::vector<Byte> result;
    bool produced = false;
    try {
        AnsiString upper = node->Text;
        // The name is folded with locale 0 and not with the locale of the query, so it comes out
        // the same for each caller.
        UpperString(0, upper.data());
        produced = CallCustomFunction(upper, static_cast<Word>(count), definitions.data(), data.data(), blobs,
                                      node->DataType, node->SubType, result);
    } catch (...) {
        produced = false;
    }
    if (!produced) {
        SetNull(node);
        return;
    }
    // A result beyond the limit is cut to it, not refused.
    Integer size =
        static_cast<Integer>(std::min<size_t>(result.size(), static_cast<size_t>(MaxEvaluatedValueSize)));
    // At least one byte is reserved even for an empty result, which stays a value of size 0 and
    // does not become NULL.
    node->EnsureCapacity(std::max(size, 1));
    if (size > 0) std::memcpy(node->Value(), result.data(), size);
    node->DataSize = size;
    node->IsNull = false;
}
