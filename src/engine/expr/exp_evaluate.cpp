// Evaluation of operators, comparisons, predicates and assignments.

#include "engine/expr/exp_evaluate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_eval_internal.h"
#include "engine/expr/exp_support.h"
#include "platform/rtl/exceptions.h"

namespace detail {

// Raised for a broken tree and for a field node met when no field callback was given.
constexpr Word EvaluationErrorCode = 11949;

// Accepts a null node, which Evaluate passes when the operand itself is absent; the position is
// then reported as 0, 0.
void RaiseBadTree(const TExpToken* node, const char* what) {
    RaiseExprError(EvaluationErrorCode, "", "", AnsiString("Invalid expression tree: ") + what,
                   node ? node->Line : 0, node ? node->Column : 0);
}

// The value is zeroed as well as flagged because some readers look only at the bytes: AND, OR, NOT
// and ExpTokenIsTrue see a zeroed NULL as false. With a DataSize of 0 only the flag changes.
void SetNull(TExpToken* node) {
    node->IsNull = true;
    if (node->DataSize > 0) {
        node->EnsureCapacity(node->DataSize);
        std::memset(node->Value(), 0, node->DataSize);
    }
}

// Sets the bytes and the size but not IsNull, so the caller must have cleared the flag, as
// Evaluate does before it calls a function. A length of 0 still needs one byte, for the
// terminator.
void WriteText(TExpToken* node, const char* text, Integer length) {
    node->EnsureCapacity(length + 1);
    node->DataSize = length + 1;
    if (length > 0) std::memmove(node->Value(), text, length);
    node->Value()[length] = 0;
}

// A boolean is stored as a Word of 1 or 0, the form that ExpTokenIsTrue and the AND/OR branches
// read back. IsNull is left as it was.
void WriteBoolean(TExpToken* node, bool value) {
    Write<Word>(node, value ? 1 : 0);
}

void WriteDouble(TExpToken* node, long double value) {
    double d = static_cast<double>(value);
    // Where long double is wider than double, a finite result such as 1e309 becomes infinite only
    // in the cast. Testing the cast value against the original separates this overflow from an
    // infinity that was there before.
    if (std::isinf(d) && std::isfinite(value)) throw EOverflow("Floating point overflow");
    if (std::isinf(value) || std::isnan(value)) throw EInvalidOperation("Invalid floating point operation");
    // A zero has one sign: a negated or rounded zero would otherwise differ from 0 in its bytes, and rows
    // are told apart by their bytes (DISTINCT, UNION, GROUP BY, INTERSECT, EXCEPT).
    if (d == 0.0) d = 0.0;
    Write<double>(node, d);
}

// The argument is already scaled by 10,000, so 12.5 arrives as 125000. It is rounded to a whole
// number of these units before packing.
void WriteFixed(TExpToken* node, Byte decimals, long double fixedPoint) {
    Int64 value = RoundToInt64(fixedPoint);
    node->EnsureCapacity(BCDRecordSize);
    CurrToTBCD(decimals, value, node->Value());
}

bool IsTextType(Byte t) {
    return t == ntString || t == ntBlob;
}
bool IsIntType(Byte t) {
    return t == ntSmallInt || t == ntInteger || t == ntWord;
}

// Widens by the node's own type: SMALLINT keeps its sign, WORD is zero-extended. Other types give
// 0, which lets Arithmetic call this before it has looked at the types; that 0 must not be taken
// for the value of a float or BCD.
Int64 ReadInt64(const TExpToken* node) {
    switch (node->DataType) {
    case ntSmallInt:
        return Read<SmallInt>(node);
    case ntWord:
        return Read<Word>(node);
    case ntInteger:
    case ntDate:
    case ntTime:
        return Read<Integer>(node);
    case ntLargeInt:
        return Read<Int64>(node);
    default:
        return 0;
    }
}

// The result counts units of 1/10,000, so 2.5 reads as 25000. A buffer too small for a whole BCD
// record reads as 0.
Int64 ReadFixed(const TExpToken* node) {
    if (!node->Value() || node->ValueCapacity() < BCDRecordSize) return 0;
    return TBCDToCurr(node->Value());
}

namespace {

bool IsAnyInt(Byte t) {
    return IsIntType(t) || t == ntLargeInt;
}

// Keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648 instead of raising an error.
Integer Wrap32(Int64 value) {
    return static_cast<Integer>(static_cast<DWord>(static_cast<UInt64>(value)));
}

// The sum is formed in unsigned arithmetic, where wrapping is defined; overflow of a signed Int64
// would be undefined behaviour. The two helpers below do the same.
Int64 Wrap64Add(Int64 a, Int64 b) {
    return static_cast<Int64>(static_cast<UInt64>(a) + static_cast<UInt64>(b));
}
Int64 Wrap64Sub(Int64 a, Int64 b) {
    return static_cast<Int64>(static_cast<UInt64>(a) - static_cast<UInt64>(b));
}
Int64 Wrap64Mul(Int64 a, Int64 b) {
    return static_cast<Int64>(static_cast<UInt64>(a) * static_cast<UInt64>(b));
}

// Not for BCD operands: ReadInt64 would give 0 for them. Callers take the BCD cases out first and
// use ReadFixed or FixedOf there.
long double AsExtended(const TExpToken* node) {
    if (node->DataType == ntFloat) return Read<double>(node);
    return static_cast<long double>(ReadInt64(node));
}

// The fixed-point value of a numeric operand: a BCD's own, an integer's times 10,000.
long double FixedOf(const TExpToken* node) {
    if (node->DataType == ntBCD) return static_cast<long double>(ReadFixed(node));
    return static_cast<long double>(ReadInt64(node)) * 10000.0L;
}

// Text of a text node: its value up to the first zero byte; a NULL text reads as empty.
const char* TextOf(const TExpToken* node) {
    return node->AsText();
}

} // namespace

// The left text followed by the right one, in the node's size (set beforehand from the operands' sizes)
// or longer when the texts need it.
void Concatenate(TExpToken* left, TExpToken* right, TExpToken* result) {
    // The joined text is built apart from the nodes, so clearing the result's buffer below cannot
    // destroy an operand that shares it.
    AnsiString joined = AnsiString(TextOf(left)) + TextOf(right);
    Integer length = static_cast<Integer>(joined.size());
    Integer size = std::max(result->DataSize, length + 1);
    result->EnsureCapacity(size);
    // Clearing the whole size first supplies the terminator and leaves the tail after a shorter
    // text as zeros rather than bytes of an earlier record.
    std::memset(result->Value(), 0, size);
    std::memcpy(result->Value(), joined.data(), length);
    result->DataSize = size;
    result->IsNull = false;
}

namespace {

int Sign(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Compares two bytes values over the shorter length, then by length.
int CompareByteValues(const TExpToken* l, const TExpToken* r) {
    // The length is held between 0 and the buffer's capacity, so a negative or too large DataSize
    // cannot make memcmp read outside the buffer.
    Integer ln = std::min(std::max(l->DataSize, 0), l->ValueCapacity());
    Integer rn = std::min(std::max(r->DataSize, 0), r->ValueCapacity());
    Integer n = std::min(ln, rn);
    int c = n > 0 ? std::memcmp(l->Value(), r->Value(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return ln == rn ? 0 : (ln < rn ? -1 : 1);
}

// Step 3 of a comparison: the order of two non-NULL values, or false in ok when the pair has none.
int CompareValues(TExpOperator op, TExpToken* l, TExpToken* r, Cardinal locale, bool& ok) {
    ok = true;
    Byte lt = l->DataType, rt = r->DataType;
    if (IsTextType(lt) && IsTextType(rt))
        return VerifyCompareResult(CompareStrings(locale, TextOf(l), TextOf(r), 0, false));
    // A boolean pairs only with a boolean or an integer, and only for = and <>. Integers count by
    // truth value, so 5 equals TRUE.
    if (lt == ntBoolean || rt == ntBoolean) {
        if ((lt == ntBoolean || IsAnyInt(lt)) && (rt == ntBoolean || IsAnyInt(rt)) &&
            (op == eoEQ || op == eoNE)) {
            bool a = lt == ntBoolean ? Read<Word>(l) != 0 : ReadInt64(l) != 0;
            bool b = rt == ntBoolean ? Read<Word>(r) != 0 : ReadInt64(r) != 0;
            // The 1 means only "different", not "greater"; that is enough because ordering
            // operators do not get here.
            return a == b ? 0 : 1;
        }
        ok = false;
        return 0;
    }
    // Integers are compared as Int64 rather than through floating point, so large neighbouring
    // values stay distinct whatever the precision of long double.
    if (IsAnyInt(lt) && IsAnyInt(rt)) {
        Int64 a = ReadInt64(l), b = ReadInt64(r);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    bool ln = IsAnyInt(lt) || lt == ntFloat || lt == ntBCD;
    bool rn = IsAnyInt(rt) || rt == ntFloat || rt == ntBCD;
    if (ln && rn) {
        // Both sides are brought to the BCD scale of 10,000: a float 1.5 becomes 15000 and meets a
        // BCD 1.5 that also reads as 15000.
        if (lt == ntBCD || rt == ntBCD) {
            long double a = lt == ntFloat ? Read<double>(l) * 10000.0L : FixedOf(l);
            long double b = rt == ntFloat ? Read<double>(r) * 10000.0L : FixedOf(r);
            return Sign(a, b);
        }
        return Sign(AsExtended(l), AsExtended(r));
    }
    if (lt == ntDate && rt == ntDate) return Sign(Read<Integer>(l), Read<Integer>(r));
    // A date counts days and a timestamp milliseconds, so the date is multiplied by 86,400,000.
    // Date 2 becomes 172800000 and equals the timestamp at the start of that day.
    if ((lt == ntDate && rt == ntTimeStamp) || (lt == ntTimeStamp && rt == ntDate)) {
        long double a = lt == ntDate ? Read<Integer>(l) * 86400000.0L : Read<double>(l);
        long double b = rt == ntDate ? Read<Integer>(r) * 86400000.0L : Read<double>(r);
        return Sign(a, b);
    }
    if (lt == ntTime && rt == ntTime) return Sign(Read<Integer>(l), Read<Integer>(r));
    if (lt == ntTimeStamp && rt == ntTimeStamp) return Sign(Read<double>(l), Read<double>(r));
    bool lb = lt == ntBytes || lt == ntVarBytes, rb = rt == ntBytes || rt == ntVarBytes;
    if (lb && rb) {
        if (op == eoEQ || op == eoNE) {
            // Equality looks at the left operand's length.
            Integer n = std::min({std::max(l->DataSize, 0), l->ValueCapacity(), r->ValueCapacity()});
            return n > 0 && std::memcmp(l->Value(), r->Value(), n) != 0 ? 1 : 0;
        }
        // Ordering does take both lengths into account: 01 02 comes before 01 02 03.
        return CompareByteValues(l, r);
    }
    // For a pair without an order the caller writes false whatever the operator, so even <> does
    // not hold.
    ok = false;
    return 0;
}

void EvaluateComparison(TExpOperator op, TExpToken* left, TExpToken* right, TExpToken* result,
                        Cardinal locale) {
    bool ordering = op == eoGT || op == eoLT || op == eoGE || op == eoLE;
    // Step 1: the order of text values looks at no NULL flag; a NULL text, and the NULL literal, read as
    // the empty text.
    if (ordering && IsTextType(left->DataType) && (IsTextType(right->DataType) || right->DataType == 0)) {
        const char* r = right->DataType == 0 ? "" : TextOf(right);
        int c = VerifyCompareResult(CompareStrings(locale, TextOf(left), r, 0, false));
        WriteBoolean(result, ComparisonHolds(op, c));
        return;
    }
    // Step 2: NULL operands.
    if (left->IsNull || right->IsNull) {
        // With two NULLs =, >= and <= hold; with one NULL only <> holds. The outcome is an
        // ordinary TRUE or FALSE, and the result is not made NULL.
        bool both = left->IsNull && right->IsNull;
        bool value = false;
        switch (op) {
        case eoEQ:
        case eoGE:
        case eoLE:
            value = both;
            break;
        case eoNE:
            value = !both;
            break;
        default:
            value = false;
            break;
        }
        WriteBoolean(result, value);
        return;
    }
    // An operand without a type that is not flagged NULL equals nothing, so only <> holds.
    if (left->DataType == 0 || right->DataType == 0) {
        WriteBoolean(result, op == eoNE);
        return;
    }
    bool ok;
    int c = CompareValues(op, left, right, locale, ok);
    // A constant clamped or cut to the compared type stands for a value beside the one it holds: a value
    // equal to the held one lies on the other side of the exact constant.
    if (c == 0 && right->TokenType == etCONST && right->ExactSide != 0) c = -right->ExactSide;
    WriteBoolean(result, ok && ComparisonHolds(op, c));
}

// Pairs of types that no branch handles return without writing, so the result keeps its earlier
// bytes. The result's IsNull is set here for NULL operands and zero divisors but is cleared only
// by Concatenate, so callers clear it first.
void Arithmetic(TExpOperator op, TExpToken* l, TExpToken* r, TExpToken* result) {
    Byte lt = l->DataType, rt = r->DataType;
    // This must come before the NULL test, because concatenation reads a NULL text as empty
    // instead of giving NULL.
    if (op == eoADD && (IsTextType(lt) || IsTextType(rt))) {
        if (IsTextType(lt) && IsTextType(rt)) Concatenate(l, r, result);
        return;
    }
    if (l->IsNull || r->IsNull) {
        SetNull(result);
        return;
    }
    bool lInt = IsIntType(lt), rInt = IsIntType(rt);
    bool lAny = IsAnyInt(lt), rAny = IsAnyInt(rt);
    bool lNum = lAny || lt == ntFloat || lt == ntBCD;
    bool rNum = rAny || rt == ntFloat || rt == ntBCD;
    // These hold real values only for integers, dates and times. For other types they are 0, and
    // the branches below read those operands by their own type.
    Int64 a = ReadInt64(l), b = ReadInt64(r);
    switch (op) {
    case eoADD:
    case eoSUB: {
        bool add = op == eoADD;
        if (lNum && rNum) {
            if (lAny && rAny) {
                // Operands of at most 32 bits cannot overflow an Int64 sum or difference, so plain
                // arithmetic is enough before Wrap32. With a 64-bit operand the sum itself may
                // wrap.
                if (lInt && rInt)
                    Write<Integer>(result, Wrap32(add ? a + b : a - b));
                else
                    Write<Int64>(result, add ? Wrap64Add(a, b) : Wrap64Sub(a, b));
            } else if (lt == ntFloat || rt == ntFloat) {
                // The float is raised to the BCD scale and the sum brought back: BCD 1.5 + float
                // 2.25 is (15000 + 22500) / 10000 = 3.75.
                if (lt == ntBCD || rt == ntBCD) {
                    long double x = lt == ntBCD ? ReadFixed(l) : Read<double>(l) * 10000.0L;
                    long double y = rt == ntBCD ? ReadFixed(r) : Read<double>(r) * 10000.0L;
                    WriteDouble(result, (add ? x + y : x - y) / 10000.0L);
                } else {
                    long double x = AsExtended(l), y = AsExtended(r);
                    WriteDouble(result, add ? x + y : x - y);
                }
            } else {
                long double x = FixedOf(l), y = FixedOf(r);
                // The decimals come from the BCD operand, and from the left one when both are BCD.
                WriteFixed(result, lt == ntBCD ? l->Decimals : r->Decimals, add ? x + y : x - y);
            }
            return;
        }
        // The integer counts in the left operand's own unit, so date + 1 is the next day. It is
        // cut to 32 bits first and the result stays 32 bits wide even for a 64-bit integer.
        if ((lt == ntDate || lt == ntTime) && rAny) {
            Write<Integer>(result, Wrap32(add ? a + static_cast<Integer>(b) : a - static_cast<Integer>(b)));
            return;
        }
        // With the integer on the left, a 64-bit one gives a 64-bit result, unlike date + integer
        // above. Subtraction is excluded, so integer - date writes nothing.
        if (add && lAny && (rt == ntDate || rt == ntTime)) {
            if (lt == ntLargeInt)
                Write<Int64>(result, Wrap64Add(a, b));
            else
                Write<Integer>(result, Wrap32(a + b));
            return;
        }
        // The integer counts milliseconds here, whereas added to a date it counts days.
        if (lt == ntTimeStamp && rAny) {
            long double x = Read<double>(l);
            WriteDouble(result, add ? x + b : x - b);
            return;
        }
        if (add && lAny && rt == ntTimeStamp) {
            WriteDouble(result, static_cast<long double>(a) + Read<double>(r));
            return;
        }
        if (!add && lt == rt && (lt == ntDate || lt == ntTime)) {
            Write<Integer>(result, Wrap32(a - b));
            return;
        }
        // The right operand is turned into milliseconds first. Timestamp 90000000 minus date 1 is
        // 90000000 - 86400000 = 3600000, one hour.
        if (!add && lt == ntTimeStamp) {
            long double x = Read<double>(l);
            if (rt == ntDate)
                WriteDouble(result, x - Read<Integer>(r) * 86400000.0L);
            else if (rt == ntTime)
                WriteDouble(result, x - Read<Integer>(r));
            else if (rt == ntTimeStamp)
                WriteDouble(result, x - Read<double>(r));
            return;
        }
        // The mirrored case: a date is scaled to milliseconds, while a time is used as it is.
        if (!add && (lt == ntDate || lt == ntTime) && rt == ntTimeStamp) {
            long double x = lt == ntDate ? Read<Integer>(l) * 86400000.0L : Read<Integer>(l);
            WriteDouble(result, x - Read<double>(r));
        }
        return;
    }
    case eoMUL:
        if (!lNum || !rNum) return;
        if (lAny && rAny) {
            // The product of two values of at most 32 bits fits in 64 bits and is then cut to its
            // low half: 65536 * 65536 gives 0.
            if (lInt && rInt)
                Write<Integer>(result,
                               Wrap32(static_cast<Int64>(static_cast<UInt64>(a) * static_cast<UInt64>(b))));
            else
                Write<Int64>(result, Wrap64Mul(a, b));
        } else if (lt == ntFloat || rt == ntFloat) {
            // One operand is a float here, so only the other carries the factor 10,000 and a
            // single division removes it: BCD 2.5 * float 1.5 is 25000 * 1.5 / 10000 = 3.75.
            if (lt == ntBCD || rt == ntBCD) {
                long double x = lt == ntBCD ? ReadFixed(l) : Read<double>(l);
                long double y = rt == ntBCD ? ReadFixed(r) : Read<double>(r);
                WriteDouble(result, x * y / 10000.0L);
            } else {
                WriteDouble(result, AsExtended(l) * AsExtended(r));
            }
        } else if (lt == ntBCD && rt == ntBCD) {
            // Both factors are scaled, so one scale is divided out and the other stays for
            // WriteFixed: 25000 * 30000 / 10000 = 75000, which is 7.5.
            WriteFixed(result, l->Decimals, static_cast<long double>(ReadFixed(l)) * ReadFixed(r) / 10000.0L);
        } else if (lt == ntBCD) {
            // The integer is unscaled, so the product already has the right scale: 25000 * 3 =
            // 75000.
            WriteFixed(result, l->Decimals, static_cast<long double>(ReadFixed(l)) * b);
        } else {
            WriteFixed(result, r->Decimals, static_cast<long double>(ReadFixed(r)) * a);
        }
        return;
    case eoDIV: {
        if (!lNum || !rNum) return;
        // The zero test depends on the divisor's type, because b is 0 for a float or BCD whatever
        // its value.
        bool zero = rt == ntFloat ? Read<double>(r) == 0.0 : rt == ntBCD ? ReadFixed(r) == 0 : b == 0;
        if (zero) {
            // Dividing by zero gives NULL rather than an error. Only the flag is set; unlike
            // SetNull, this leaves the value bytes as they were.
            result->IsNull = true;
            return;
        }
        // Two integers divide to a double, so 7 / 2 is 3.5 and not 3.
        if (lAny && rAny) {
            WriteDouble(result, static_cast<long double>(a) / static_cast<long double>(b));
        } else if (rt == ntFloat) {
            long double x = lt == ntBCD ? ReadFixed(l) / 10000.0L : AsExtended(l);
            WriteDouble(result, x / Read<double>(r));
        } else if (lt == ntFloat) {
            if (rt == ntBCD)
                WriteDouble(result, Read<double>(l) / static_cast<long double>(ReadFixed(r)) * 10000.0L);
            else
                WriteDouble(result, Read<double>(l) / static_cast<long double>(b));
        } else if (lt == ntBCD && rt == ntBCD) {
            // The two scales cancel in the quotient, so 10,000 is multiplied back in: 75000 /
            // 30000 * 10000 = 25000, which is 2.5.
            WriteFixed(result, l->Decimals,
                       static_cast<long double>(ReadFixed(l)) / static_cast<long double>(ReadFixed(r)) *
                           10000.0L);
        } else if (lt == ntBCD) {
            WriteFixed(result, l->Decimals,
                       static_cast<long double>(ReadFixed(l)) / static_cast<long double>(b));
        } else {
            // The factor is 10,000 twice, once to undo the divisor's scale and once to give the
            // result its own: 5 / 2.5 is 5 / 25000 * 100000000 = 20000, which is 2.0.
            WriteFixed(result, r->Decimals,
                       static_cast<long double>(a) / static_cast<long double>(ReadFixed(r)) * 100000000.0L);
        }
        return;
    }
    case eoMOD:
        if (!lAny || !rAny) return;
        if (b == 0) {
            result->IsNull = true;
            return;
        }
        if (lInt && rInt) {
            Int64 x = static_cast<Integer>(a), y = static_cast<Integer>(b);
            // A divisor of -1 is answered directly, because the smallest integer % -1 overflows in
            // C++; the true remainder is 0 anyway. Otherwise the sign follows the dividend: -7 % 3
            // is -1.
            Write<Integer>(result, y == -1 ? 0 : static_cast<Integer>(x % y));
        } else {
            Write<Int64>(result, b == -1 ? 0 : a % b);
        }
        return;
    default:
        return;
    }
}

// Looks only at the NULL flag, so an empty text still goes to the LIKE match.
bool NullOrEmpty(const TExpToken* node) {
    return node->IsNull;
}

void EvaluateExtBinary(TExpToken* node, const TEvalContext& ctx) {
    TExpToken* value = Arg(node, 0);
    bool outcome = false;
    switch (node->Operator) {
    case eoLIKE:
    case eoNOTLIKE: {
        TExpToken* pattern = Arg(node, 1);
        Evaluate(value, ctx);
        Evaluate(pattern, ctx);
        // The escape argument is optional and is not evaluated here, so its node must already hold
        // its text. Only its first character counts; without the argument the escape is 0.
        TExpToken* escapeNode = node->GetArgumentExpToken(2);
        char escape = escapeNode ? escapeNode->AsText()[0] : 0;
        // A NULL value or pattern counts as no match, which makes NOT LIKE true for it.
        bool match = !NullOrEmpty(value) && !NullOrEmpty(pattern) &&
                     LikeString(ctx.Locale, value->AsText(), pattern->AsText(), escape);
        outcome = node->Operator == eoLIKE ? match : !match;
        break;
    }
    case eoIN:
    case eoNOTIN: {
        Evaluate(value, ctx);
        bool found = false;
        // Slot 0 is the value and the candidates start at slot 1. The loop ends at the first
        // match, so later candidates are not evaluated and their nodes keep older values.
        for (Integer i = 1; i < node->ArgumentCount() && !found; ++i) {
            TExpToken* candidate = EvalArg(node, i, ctx);
            // The node's own buffer serves as scratch space for each comparison; the final outcome
            // overwrites it below. Since NULL = NULL holds in EvaluateComparison, a NULL value is
            // found in a list containing NULL.
            EvaluateComparison(eoEQ, value, candidate, node, ctx.Locale);
            found = ExpTokenIsTrue(node);
        }
        outcome = node->Operator == eoIN ? found : !found;
        break;
    }
    case eoSUBIN:
    case eoNOTSUBIN: {
        TExpToken* select = Arg(node, 1);
        auto* query = static_cast<TExpQuery*>(select->Query);
        if (!query) RaiseBadTree(node, "sub-select without its query");
        // The value is not evaluated here: the whole node is handed to the query to build its
        // filter from, and the record count is read only afterwards.
        query->BuildSubSelectFilter(node);
        bool any = query->GetRecordCount() > 0;
        outcome = node->Operator == eoSUBIN ? any : !any;
        break;
    }
    case eoBETWEEN:
    case eoNOTBETWEEN: {
        TExpToken* low = Arg(node, 1);
        TExpToken* high = Arg(node, 2);
        Evaluate(value, ctx);
        Evaluate(low, ctx);
        Evaluate(high, ctx);
        // Both bounds are inclusive, and the upper one is tested only if the lower one holds. NOT
        // BETWEEN is the plain opposite, so a NULL value between 1 and 5 fails >= and makes NOT
        // BETWEEN true.
        EvaluateComparison(eoGE, value, low, node, ctx.Locale);
        bool inside = ExpTokenIsTrue(node);
        if (inside) {
            EvaluateComparison(eoLE, value, high, node, ctx.Locale);
            inside = ExpTokenIsTrue(node);
        }
        outcome = node->Operator == eoBETWEEN ? inside : !inside;
        break;
    }
    default:
        return; // the SQL layer's EXISTS nodes hold their value already
    }
    WriteBoolean(node, outcome);
}

} // namespace

void Evaluate(TExpToken* node, const TEvalContext& ctx) {
    if (!node) RaiseBadTree(nullptr, "missing operand");
    // A constant keeps the flags that tell how its value was made (a filter constant clamped to its
    // field's range must stay marked as such); every computed node starts afresh.
    if (node->TokenType != etCONST) {
        node->ValueClamped = false;
        node->ValueTruncated = false;
        node->ExactSide = 0;
    }
    switch (node->TokenType) {
    case etUNARY:
        // Nodes are reused from record to record, so a NULL left by the previous record must be
        // cleared before the new result is computed.
        node->IsNull = false;
        if (!node->Left) RaiseBadTree(node, "missing operand");
        Evaluate(node->Left, ctx);
        EvaluateUnary(node->Operator, node->Left, node);
        break;
    case etBINARY:
        node->IsNull = false;
        if (!node->Left || !node->Right) RaiseBadTree(node, "missing operand");
        // AND and OR stop at the left operand when it decides the outcome. The right side is then
        // not evaluated, so its errors do not arise and its node keeps an older value.
        if (node->Operator == eoAND || node->Operator == eoOR) {
            Evaluate(node->Left, ctx);
            Word left = Read<Word>(node->Left);
            if ((node->Operator == eoAND && left == 0) || (node->Operator == eoOR && left != 0)) {
                // Brings any non-zero word to 1, so the result has the same bytes as one written
                // by WriteBoolean.
                Write<Word>(node, VerifyWordBool(left));
                break;
            }
            Evaluate(node->Right, ctx);
            EvaluateBinary(node->Operator, node->Left, node->Right, node, ctx.Locale);
            break;
        }
        Evaluate(node->Left, ctx);
        Evaluate(node->Right, ctx);
        if (node->Operator == eoADD && IsTextType(node->Left->DataType) &&
            IsTextType(node->Right->DataType)) {
            // Both sizes include a terminator and the result needs one: 'ab' (3) and 'cde' (4)
            // give 3 + 4 - 1 = 6. This comes after the operands are evaluated, since evaluation
            // may change their DataSize.
            node->DataSize = node->Left->DataSize + node->Right->DataSize - 1;
            node->Decimals = 0;
        }
        EvaluateBinary(node->Operator, node->Left, node->Right, node, ctx.Locale);
        break;
    case etCOMPARE:
        node->IsNull = false;
        if (!node->Left || !node->Right) RaiseBadTree(node, "missing operand");
        Evaluate(node->Left, ctx);
        Evaluate(node->Right, ctx);
        // The left operand's type alone chooses the path. Only EvaluateCompare honours the partial
        // length and case flag; EvaluateBinary knows neither.
        if (IsTextType(node->Left->DataType))
            EvaluateCompare(node->Operator, node->PartialLength, node->CaseInsensitive, node->Left,
                            node->Right, node, ctx.Locale);
        else
            EvaluateBinary(node->Operator, node->Left, node->Right, node, ctx.Locale);
        break;
    case etEXTBINARY:
        node->IsNull = false;
        EvaluateExtBinary(node, ctx);
        break;
    case etFIELD:
        node->IsNull = false;
        if (!ctx.Callback)
            RaiseExprError(EvaluationErrorCode, "", "",
                           "Internal error: Column \"" + node->FieldName + "\" specified illegally",
                           node->Line, node->Column);
        // IsNull was cleared above, so the callback has to set it for a NULL field. The node must
        // hold its value when the call returns, because the parent reads it directly.
        ctx.Callback(ctx.Context, ctx.Record, node);
        break;
    case etFUNC:
        node->IsNull = false;
        EvaluateFunction(node, ctx);
        break;
    // Constants, among others, already hold their value and are left alone.
    default:
        break;
    }
}

} // namespace detail

using namespace detail;

// Folds any non-zero word to 1, so 65535 becomes 1 and equal truth values have equal bytes.
Word VerifyWordBool(Word value) {
    return value <= 1 ? value : 1;
}

bool ComparisonHolds(TExpOperator op, int order) {
    switch (op) {
    case eoEQ:
        return order == 0;
    case eoNE:
        return order != 0;
    case eoGT:
        return order > 0;
    case eoLT:
        return order < 0;
    case eoGE:
        return order >= 0;
    case eoLE:
        return order <= 0;
    default:
        return false;
    }
}

// Reduces a comparison result of any size to -1, 0 or 1, so callers may rely on those three
// values.
Integer VerifyCompareResult(Integer value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Does not look at IsNull: a NULL counts as false because its bytes are zero, and so does a node
// without a buffer.
bool ExpTokenIsTrue(const TExpToken* node) {
    return Read<Word>(node) != 0;
}

void EvaluateExpressionToken(TExpToken* node, const Byte* record, void* context,
                             const TExpFieldCallback& callback, Cardinal locale) {
    // The context keeps a reference to the callback, not a copy, and lives only for this one walk.
    TEvalContext ctx{record, context, callback, locale};
    Evaluate(node, ctx);
}

void EvaluateUnary(TExpOperator op, TExpToken* operand, TExpToken* result) {
    switch (op) {
    case eoNOT:
        // The NULL flag is not consulted, so NOT of a NULL whose word is zero gives 1.
        Write<Word>(result, Read<Word>(operand) == 0 ? 1 : 0);
        return;
    case eoMINUS:
    case eoPLUS: {
        if (operand->IsNull) {
            SetNull(result);
            return;
        }
        bool minus = op == eoMINUS;
        switch (operand->DataType) {
        case ntSmallInt:
        case ntWord: {
            // Negation works on the raw 16 bits and so serves both types: 5 becomes 0xFFFB, which
            // a SMALLINT reads as -5 and a WORD as 65531.
            Word w = Read<Word>(operand);
            Write<Word>(result, minus ? static_cast<Word>(0u - w) : w);
            break;
        }
        case ntInteger:
        case ntDate:
        case ntTime: {
            // Unsigned negation avoids signed overflow; -2147483648 has no positive counterpart
            // and stays as it is.
            DWord d = Read<DWord>(operand);
            Write<DWord>(result, minus ? 0u - d : d);
            break;
        }
        case ntLargeInt: {
            UInt64 q = Read<UInt64>(operand);
            Write<UInt64>(result, minus ? UInt64(0) - q : q);
            break;
        }
        case ntFloat:
        case ntTimeStamp: {
            const double value = Read<double>(operand);
            // The negative of zero is zero, with the bytes of every other zero.
            Write<double>(result, minus && value != 0.0 ? -value : (value == 0.0 ? 0.0 : value));
            break;
        }
        case ntBCD: {
            Int64 fixed = ReadFixed(operand);
            result->EnsureCapacity(BCDRecordSize);
            CurrToTBCD(operand->Decimals, minus ? -fixed : fixed, result->Value());
            break;
        }
        default:
            break;
        }
        return;
    }
    default:
        return;
    }
}

void EvaluateBinary(TExpOperator op, TExpToken* left, TExpToken* right, TExpToken* result, Cardinal locale) {
    switch (op) {
    case eoAND:
        // Both operands must have been evaluated by now; skipping the right one is done in
        // Evaluate, not here.
        WriteBoolean(result, Read<Word>(left) != 0 && Read<Word>(right) != 0);
        return;
    case eoOR:
        WriteBoolean(result, Read<Word>(left) != 0 || Read<Word>(right) != 0);
        return;
    case eoEQ:
    case eoNE:
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
        EvaluateComparison(op, left, right, result, locale);
        return;
    case eoADD:
    case eoSUB:
    case eoMUL:
    case eoDIV:
    case eoMOD:
        Arithmetic(op, left, right, result);
        return;
    default:
        return;
    }
}

void EvaluateCompare(TExpOperator op, Integer partialLength, bool caseInsensitive, TExpToken* left,
                     TExpToken* right, TExpToken* result, Cardinal locale) {
    if (op != eoEQ && op != eoNE) {
        // A prepared text comparison stands for = and <> only; an ordering given one is still answered
        // (by the plain order of the two texts) rather than left with whatever its result held.
        EvaluateComparison(op, left, right, result, locale);
        return;
    }
    // Follows the same NULL rule as EvaluateComparison: two NULLs are equal, and one NULL differs
    // from anything else.
    if (left->IsNull || right->IsNull) {
        bool both = left->IsNull && right->IsNull;
        WriteBoolean(result, op == eoEQ ? both : !both);
        return;
    }
    if (left->DataType == 0 || right->DataType == 0) {
        WriteBoolean(result, op == eoNE);
        return;
    }
    int c =
        CompareStrings(locale, left->AsText(), right->AsText(), std::max(partialLength, 0), caseInsensitive);
    WriteBoolean(result, op == eoEQ ? c == 0 : c != 0);
}

void EvaluateExpression(TExpToken* target, TExpToken* source) {
    if (source->IsNull) {
        // A NULL blob is given size 1, so SetNull has one byte to clear and the length of the old
        // value does not remain.
        if (target->DataType == ntBlob) target->DataSize = 1;
        SetNull(target);
        return;
    }
    target->IsNull = false;
    // Clamped to the source's buffer, so the copies below cannot read past its end.
    Integer sourceSize = std::min(std::max(source->DataSize, 0), source->ValueCapacity());
    // If either side is a blob, the bytes are copied without conversion.
    if (target->DataType == ntBlob || source->DataType == ntBlob) {
        if (target->DataType == ntString) {
            // A string target keeps its declared size. With size 5, the 8 bytes of "abcdefg" are
            // cut to 5 and the last is overwritten by the terminator, leaving "abcd".
            Integer n = std::min(sourceSize, std::max(target->DataSize, 0));
            target->EnsureCapacity(std::max(target->DataSize, 1));
            if (n > 0) std::memmove(target->Value(), source->Value(), n);
            if (target->DataSize > 0) target->Value()[target->DataSize - 1] = 0;
        } else {
            // Any other target takes over the source's size, so its DataSize changes with each
            // assignment. One byte is reserved even for an empty source.
            target->EnsureCapacity(std::max(sourceSize, 1));
            target->DataSize = sourceSize;
            if (sourceSize > 0) std::memmove(target->Value(), source->Value(), sourceSize);
        }
    } else {
        // The work area holds the longer of the two values and any text a conversion writes.
        thread_local std::vector<Byte> work;
        size_t need =
            std::max<size_t>({static_cast<size_t>(ConvertBufferSize), static_cast<size_t>(sourceSize) + 1,
                              static_cast<size_t>(std::max(target->DataSize, 0)) + 1, 64});
        // The buffer belongs to the thread and only grows, so repeated assignments reuse its
        // memory.
        if (work.size() < need) work.resize(need);
        // The reused buffer still holds the previous assignment's bytes. Clearing the needed part
        // keeps them out of this result and leaves a zero after the source's value.
        std::fill(work.begin(), work.begin() + need, 0);
        if (sourceSize > 0) std::memcpy(work.data(), source->Value(), sourceSize);
        // A failed conversion does not reach the caller as an error: both a false answer and
        // EInvalidOperation make the target NULL below. Other exceptions pass through.
        bool ok = false;
        try {
            ok = ConvertExpression(source->DataType, sourceSize, source->Decimals, target->DataType,
                                   target->DataSize, target->Decimals, work.data());
        } catch (const EInvalidOperation&) {
            ok = false;
        }
        Integer targetSize = std::max(target->DataSize, 0);
        target->EnsureCapacity(std::max(targetSize, 1));
        if (ok) {
            if (targetSize > 0) std::memcpy(target->Value(), work.data(), targetSize);
            // Ends the text inside the declared size even when the converted text filled all of
            // it, at the cost of its last character.
            if (target->DataType == ntString && targetSize > 0) target->Value()[targetSize - 1] = 0;
        } else {
            // Zeroed as well as flagged, in the same form that SetNull gives.
            if (targetSize > 0) std::memset(target->Value(), 0, targetSize);
            target->IsNull = true;
        }
    }
    // Runs after both the raw copy and the conversion, since either may leave a non-zero word
    // other than 1.
    if (target->DataType == ntBoolean) Write<Word>(target, VerifyWordBool(Read<Word>(target)));
}
