/*
 * Walks an expression tree depth first, checks operand types and gives operators and functions
 * their result type, subtype, size and decimals. Children are verified before their parent,
 * because the parent's check and result read what the children were just given. The walk also
 * edits the tree: string literals beside a date or time become date or time values, and bare
 * boolean or integer conditions become comparisons with TRUE. Checks test a node against sets of
 * allowed types, and a mismatch goes to error helpers that add the token's position. A tree can
 * pass through here twice, so the edits must tolerate a second walk.
 */
#include "engine/expr/exp_verifier.h"

#include <cstring>
#include <initializer_list>

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_support.h"

namespace {

// Turns the two lists into bit masks, one bit per type or subtype number. MakeSet({4}, {0}) gives
// Types 0x10 and SubTypes 0x1. Type numbers must stay below 32 and subtype numbers below 64 to fit
// their masks.
constexpr TExpTypeSet MakeSet(std::initializer_list<Byte> types, std::initializer_list<Byte> subTypes) {
    TExpTypeSet set;
    for (Byte t : types)
        set.Types |= DWord(1) << t;
    for (Byte s : subTypes)
        set.SubTypes |= UInt64(1) << s;
    return set;
}

// The two masks are independent: a set doesn't record which subtype belongs to which type. Adding
// a subtype for one type therefore admits it for the other types of the same set, so a combination
// that needs to be told apart gets its own set, as tsString and tsMemo do.
const TExpTypeSet tsAny =
    MakeSet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18}, {0, 21, 22, 26, 29, 31, 50});
const TExpTypeSet tsString = MakeSet({1}, {0, 31, 50});
const TExpTypeSet tsStringOrBlob = MakeSet({1, 3}, {0, 22, 31, 50});
const TExpTypeSet tsMemo = MakeSet({3}, {22});
const TExpTypeSet tsBlob = MakeSet({3}, {0, 22, 26});
const TExpTypeSet tsBoolean = MakeSet({4}, {0});
// Integers count as conditions here, which is what lets IF and CASE conditions be plain integer
// values.
const TExpTypeSet tsBooleanOrInteger = MakeSet({4, 5, 6, 12, 18}, {0, 29});
const TExpTypeSet tsBooleanOrNumeric = MakeSet({4, 5, 6, 7, 8, 12, 18}, {0, 21, 29});
const TExpTypeSet tsNumeric = MakeSet({5, 6, 7, 8, 12, 18}, {0, 21, 29});
const TExpTypeSet tsInteger = MakeSet({5, 6, 12, 18}, {0, 29});
const TExpTypeSet tsDateOrTimestamp = MakeSet({2, 11}, {0});
const TExpTypeSet tsTime = MakeSet({10}, {0});
const TExpTypeSet tsDateTime = MakeSet({2, 10, 11}, {0});
const TExpTypeSet tsNumericOrDateTime = MakeSet({2, 5, 6, 7, 8, 10, 11, 12, 18}, {0, 21, 29});
const TExpTypeSet tsStringNumericDateTime = MakeSet({1, 2, 5, 6, 7, 8, 10, 11, 12, 18}, {0, 21, 29, 31, 50});
const TExpTypeSet tsBytes = MakeSet({9, 15}, {0});
// An empty set rejects each real type. Passing it to CheckTypes says that no typed operand fits,
// while an operand of unknown type can still pass when allowUnknown is set.
const TExpTypeSet tsNone = MakeSet({}, {});
const TExpTypeSet tsOrdered =
    MakeSet({1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18}, {0, 21, 22, 29, 31, 32, 50});
const TExpTypeSet tsAddLeft = MakeSet({1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 18}, {0, 21, 22, 29, 31, 32, 50});
// The three subtraction sets hold what may be taken away from a date, a time and a timestamp.
// Integers fit all three; a date also takes a date, a time takes a time, and a timestamp takes all
// three date and time types.
const TExpTypeSet tsSubDate = MakeSet({2, 5, 6, 12, 18}, {0, 29});
const TExpTypeSet tsSubTime = MakeSet({5, 6, 10, 12, 18}, {0, 29});
const TExpTypeSet tsSubTimestamp = MakeSet({2, 5, 6, 10, 11, 12, 18}, {0, 29});
// The CAST sets list source types per target. A time can't become a date nor a date a time, but
// both can become a timestamp, and a timestamp can become either.
const TExpTypeSet tsCastNumeric = MakeSet({1, 4, 5, 6, 7, 8, 9, 12, 15, 18}, {0, 21, 29, 31});
const TExpTypeSet tsCastDate = MakeSet({1, 2, 9, 11, 15}, {0, 31});
const TExpTypeSet tsCastTime = MakeSet({1, 9, 10, 11, 15}, {0, 31});
const TExpTypeSet tsCastTimestamp = MakeSet({1, 2, 9, 10, 11, 15}, {0, 31});

bool IsIntegerType(Byte t) {
    return t == ntSmallInt || t == ntInteger || t == ntWord || t == ntLargeInt;
}
bool IsNumberType(Byte t) {
    return IsIntegerType(t) || t == ntFloat || t == ntBCD;
}
bool IsDateTimeType(Byte t) {
    return t == ntDate || t == ntTime || t == ntTimeStamp;
}
bool IsTextType(Byte t) {
    return t == ntString || t == ntBlob;
}

// Gives the storage size of types whose size follows from the type alone. Strings, BLOBs, byte
// types and the unknown type 0 fall through to the caller's value, so passing the node's present
// size leaves them unchanged.
Integer FixedSize(Byte type, Integer otherwise) {
    switch (type) {
    case ntDate:
    case ntInteger:
    case ntTime:
        return 4;
    case ntBoolean:
    case ntSmallInt:
    case ntWord:
        return 2;
    case ntFloat:
    case ntTimeStamp:
    case ntLargeInt:
        return 8;
    case ntBCD:
        return BCDRecordSize;
    default:
        return otherwise;
    }
}

// "Like argument n": its type, subtype and size, a BLOB becoming a memo.
void TakeLike(TExpToken* node, const TExpToken* argument) {
    node->DataType = argument->DataType;
    node->SubType = argument->DataType == ntBlob ? Byte(sbMemo) : argument->SubType;
    node->DataSize = argument->DataSize;
    node->Decimals = 0;
}

// Sets all four type fields together, so that no subtype or decimals survive from an earlier
// verification of the same node.
void TakeType(TExpToken* node, Byte type, Integer size, Byte subType = 0) {
    node->DataType = type;
    node->SubType = subType;
    node->DataSize = size;
    node->Decimals = 0;
}

// Unlike TakeLike this keeps the decimals and the exact BLOB subtype, so it suits results that are
// one of the operands' own values.
void TakeAll(TExpToken* node, const TExpToken* argument) {
    node->DataType = argument->DataType;
    node->SubType = argument->SubType;
    node->DataSize = argument->DataSize;
    node->Decimals = argument->Decimals;
}

// Accepts a null pointer and answers false for it. A literal counts by its IsNull flag, whatever
// data type it carries.
bool IsNullConstant(const TExpToken* t) {
    return t && t->TokenType == etCONST && t->IsNull;
}

// Upper limit for declared string and byte lengths; the text in lengthError repeats the number and
// has to change with it.
constexpr Integer MaxStringLength = 512;

} // namespace

// UPPER and LOWER are treated alike, since folding to either case makes a comparison ignore case.
bool IsCaseInsensitiveToken(const TExpToken* node) {
    return node && node->TokenType == etFUNC && (node->Operator == eoUPPER || node->Operator == eoLOWER);
}

// Narrower than the token test: the single argument must be a column itself. UPPER(Name)
// qualifies, UPPER(Name + 'x') does not, because its argument is an operator node.
bool IsCaseInsensitiveField(const TExpToken* node) {
    return IsCaseInsensitiveToken(node) && node->ArgumentCount() == 1 && node->Arguments[0] &&
           node->Arguments[0]->TokenType == etFIELD;
}

// Matches the function node itself. After TransformBooleanExpression has turned a search into a
// comparison with TRUE, the function is the left child of that comparison and the outer node no
// longer matches.
bool IsTextSearchFunc(const TExpToken* node) {
    return node && node->TokenType == etFUNC && node->Operator == eoTEXTSEARCH;
}

// --- Errors ------------------------------------------------------------------------------------------

AnsiString TExpressionVerifier::GetTypeLiterals(const TExpTypeSet& allowed) {
    // Pairs a printable name with the type and subtype that select it. One data type can have
    // several names, told apart by subtype, as with Integer (0) and AutoInc (29).
    static const struct {
        const char* Name;
        Byte Type;
        Integer SubType; // -1: any subtype
    } names[] = {{"FixedChar", 1, 31},  {"GUID", 1, 50},    {"String", 1, 0},     {"Bytes", 9, -1},
                 {"VarBytes", 15, -1},  {"Boolean", 4, -1}, {"SmallInt", 5, -1},  {"Word", 12, -1},
                 {"AutoInc", 6, 29},    {"Integer", 6, 0},  {"LargeInt", 18, -1}, {"Currency", 7, 21},
                 {"Float", 7, 0},       {"BCD", 8, -1},     {"Date", 2, -1},      {"Time", 10, -1},
                 {"Timestamp", 11, -1}, {"Memo", 3, 22},    {"Graphic", 3, 26},   {"BLOB", 3, 0}};
    AnsiString text = "NULL";
    Integer added = 0;
    for (const auto& entry : names) {
        // The shift binds tighter than the &, so this tests the single bit of the entry's type. A
        // subtype of -1 skips the second test, which also keeps a negative shift count from being
        // used.
        if ((allowed.Types >> entry.Type & 1u) == 0) continue;
        if (entry.SubType >= 0 && (allowed.SubTypes >> entry.SubType & 1u) == 0) continue;
        text += ", ";
        text += entry.Name;
        ++added;
    }
    // The last blank stands before the final name, as no name contains one itself. For tsDateTime
    // the text "NULL, Date, Time, Timestamp" becomes "NULL, Date, Time, or Timestamp"; the word
    // "expression" has to be added afterwards, or its blank would be found instead.
    if (added > 1) {
        size_t blank = text.rfind(' ');
        text.replace(blank, 1, " or ");
    }
    return text + " expression";
}

// Needs two passes: the "or" goes before the last name, and which one is last is known only once
// the matching kinds are counted. Column and constant together give "column name, or constant
// value".
AnsiString TExpressionVerifier::GetTokenTypeLiterals(TExpTokenTypeSet kinds) {
    static const struct {
        TExpTokenType Kind;
        const char* Name;
    } names[] = {{etUNARY, "unary operator"},     {etBINARY, "binary operator"},
                 {etCOMPARE, "compare operator"}, {etEXTBINARY, "extended binary operator"},
                 {etFIELD, "column name"},        {etCONST, "constant value"},
                 {etFUNC, "function name"}};
    AnsiString text;
    Integer count = 0;
    for (const auto& entry : names)
        if (kinds & TokenKindBit(entry.Kind)) ++count;
    Integer index = 0;
    for (const auto& entry : names) {
        if (!(kinds & TokenKindBit(entry.Kind))) continue;
        if (index > 0) text += ", ";
        if (count > 1 && index == count - 1) text += "or ";
        text += entry.Name;
        ++index;
    }
    return text;
}

// The callers carry on as if this can't return: code after a failed check uses the operand as
// though it had the right type. The same holds for the other error helpers.
void TExpressionVerifier::ExpectedTypesError(TExpToken* node, const TExpTypeSet& allowed) {
    detail::RaiseExprError(ErrorCode, DatabaseName, ErrorTableName,
                           "Expected " + GetTypeLiterals(allowed) + " but instead found " + node->Text +
                               " in " + ContextName,
                           node->Line, node->Column);
}

void TExpressionVerifier::ExpectedTokenTypesError(TExpToken* node, TExpTokenTypeSet kinds) {
    detail::RaiseExprError(ErrorCode, DatabaseName, ErrorTableName,
                           "Expected " + GetTokenTypeLiterals(kinds) + " but instead found " + node->Text +
                               " in " + ContextName,
                           node->Line, node->Column);
}

void TExpressionVerifier::ExpectedExpressionError(TExpToken* node, const AnsiString& what) {
    detail::RaiseExprError(ErrorCode, DatabaseName, ErrorTableName,
                           "Expected " + what + " but instead found " + node->Text + " in " + ContextName,
                           node->Line, node->Column);
}

// Points at the leftmost token of the subtree, so that the position marks where the whole faulty
// expression begins and not its operator. Without such a token the position is 0, 0.
void TExpressionVerifier::GeneralError(TExpToken* node, const AnsiString& text) {
    TExpToken* at = GetLeftMostToken(node);
    detail::RaiseExprError(ErrorCode, DatabaseName, ErrorTableName, text + " in " + ContextName,
                           at ? at->Line : 0, at ? at->Column : 0);
}

// --- Single checks -------------------------------------------------------------------------------------

void TExpressionVerifier::CheckTypes(TExpToken* node, const TExpTypeSet& allowed, bool allowUnknown) {
    // Data type 0 means that the type isn't known yet. It passes when allowUnknown is set;
    // otherwise it must be in the set like any other type.
    if (allowUnknown && node->DataType == 0) return;
    if (!allowed.Contains(node->DataType, node->SubType)) ExpectedTypesError(node, allowed);
}

// The set is chosen by the operand's own type, so that a string is tested against string subtypes
// and anything else must be a memo. One joint set would let the subtypes of the two mix.
void TExpressionVerifier::CheckStringTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, node->DataType == ntString ? tsString : tsMemo, allowUnknown);
}
void TExpressionVerifier::CheckBlobTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsBlob, allowUnknown);
}
void TExpressionVerifier::CheckBooleanTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsBooleanOrInteger, allowUnknown);
}
void TExpressionVerifier::CheckNumericTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsNumeric, allowUnknown);
}
void TExpressionVerifier::CheckIntegerTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsInteger, allowUnknown);
}
void TExpressionVerifier::CheckDateTimeTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsDateTime, allowUnknown);
}
void TExpressionVerifier::CheckNumericDateTimeTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsNumericOrDateTime, allowUnknown);
}
void TExpressionVerifier::CheckStringNumericDateTimeTypes(TExpToken* node, bool allowUnknown) {
    CheckTypes(node, tsStringNumericDateTime, allowUnknown);
}

// NOT demands a real boolean. An integer operand gets through in a boolean context because the
// walk has by then rewritten it into a comparison with TRUE.
void TExpressionVerifier::CheckUnaryTypes(TExpToken* node, bool allowUnknown) {
    if (node->Operator == eoNOT)
        CheckTypes(node->Left, tsBoolean, allowUnknown);
    else
        CheckNumericTypes(node->Left, allowUnknown);
}

// The second operand must be comparable with the first.
void TExpressionVerifier::CheckComparable(TExpToken* first, TExpToken* second, bool allowUnknown) {
    // The rules depend on the side. An integer first accepts a boolean second and a boolean
    // accepts an integer, but a float or BCD first accepts numbers alone. When the type of the
    // first is unknown, the default branch lets the second pass.
    switch (first->DataType) {
    case ntString:
        CheckTypes(second, second->DataType == ntString ? tsString : tsStringOrBlob, allowUnknown);
        break;
    case ntBlob:
        if (first->SubType == sbMemo)
            CheckTypes(second, second->DataType == ntString ? tsString : tsStringOrBlob, allowUnknown);
        else
            CheckTypes(second, tsNone, allowUnknown);
        break;
    case ntDate:
    case ntTimeStamp:
        CheckTypes(second, tsDateOrTimestamp, allowUnknown);
        break;
    case ntTime:
        CheckTypes(second, tsTime, allowUnknown);
        break;
    case ntBoolean:
        CheckTypes(second, tsBooleanOrInteger, allowUnknown);
        break;
    case ntSmallInt:
    case ntInteger:
    case ntWord:
    case ntLargeInt:
        CheckTypes(second, tsBooleanOrNumeric, allowUnknown);
        break;
    case ntFloat:
    case ntBCD:
        CheckTypes(second, tsNumeric, allowUnknown);
        break;
    case ntBytes:
    case ntVarBytes:
        CheckTypes(second, tsBytes, allowUnknown);
        break;
    default:
        break;
    }
}

// Checks the left operand first and then picks the allowed right types from the left type.
// Literals must already have been converted by VerifyDateTimeLiteral, or a date beside a string
// literal would fail here.
void TExpressionVerifier::CheckBinaryTypes(TExpOperator op, TExpToken* left, TExpToken* right,
                                           bool allowUnknown) {
    Byte lt = left->DataType;
    // For operators that need text on the right, a string or memo on the left uses the comparison
    // rules, and another BLOB admits no typed right operand.
    auto textRight = [&]() {
        if (lt == ntString || (lt == ntBlob && left->SubType == sbMemo))
            CheckComparable(left, right, allowUnknown);
        else
            CheckTypes(right, tsNone, allowUnknown);
    };
    switch (op) {
    case eoAND:
    case eoOR:
        CheckTypes(left, tsBoolean, allowUnknown);
        if (lt == ntBoolean) CheckTypes(right, tsBoolean, allowUnknown);
        break;
    case eoEQ:
    case eoNE:
        CheckTypes(left, tsAny, allowUnknown);
        // IS NULL and IS NOT NULL compare with a NULL literal, which has no type of its own: it is
        // comparable with any value, also when the expression is checked again once parameters are set.
        if (!IsNullConstant(right)) CheckComparable(left, right, allowUnknown);
        break;
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
        // Booleans (4) are missing from this set: they can be tested for equality but have no
        // order. Graphic BLOBs (subtype 26) are left out as well.
        CheckTypes(left, MakeSet({1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18}, {0, 21, 22, 29, 31, 32, 50}),
                   allowUnknown);
        if (IsTextType(lt))
            textRight();
        else if (IsNumberType(lt))
            CheckTypes(right, tsNumeric, allowUnknown);
        else if (lt == ntDate || lt == ntTimeStamp)
            CheckTypes(right, tsDateOrTimestamp, allowUnknown);
        else if (lt == ntTime)
            CheckTypes(right, tsTime, allowUnknown);
        break;
    case eoADD:
        // A number on the left may be followed by a date or time only if it is an integer, so 1 +
        // DateColumn passes and 1.5 + DateColumn fails.
        CheckTypes(left, tsAddLeft, allowUnknown);
        if (IsTextType(lt))
            textRight();
        else if (IsIntegerType(lt))
            CheckTypes(right, tsNumericOrDateTime, allowUnknown);
        else if (lt == ntFloat || lt == ntBCD)
            CheckTypes(right, tsNumeric, allowUnknown);
        else if (IsDateTimeType(lt))
            CheckTypes(right, tsInteger, allowUnknown);
        break;
    case eoSUB:
        // Unlike addition, an integer on the left doesn't admit a date on the right: DateColumn -
        // 1 passes, 1 - DateColumn does not.
        CheckTypes(left, tsNumericOrDateTime, allowUnknown);
        if (IsNumberType(lt))
            CheckTypes(right, tsNumeric, allowUnknown);
        else if (lt == ntDate)
            CheckTypes(right, tsSubDate, allowUnknown);
        else if (lt == ntTime)
            CheckTypes(right, tsSubTime, allowUnknown);
        else if (lt == ntTimeStamp)
            CheckTypes(right, tsSubTimestamp, allowUnknown);
        break;
    case eoMUL:
    case eoDIV:
        CheckTypes(left, tsNumeric, allowUnknown);
        CheckTypes(right, tsNumeric, allowUnknown);
        break;
    case eoMOD:
        CheckTypes(left, tsInteger, allowUnknown);
        CheckTypes(right, tsInteger, allowUnknown);
        break;
    default:
        break;
    }
}

// Tests whether two values can stand in for each other, as alternatives of one result or as a
// declared parameter and its argument. It differs from CheckComparable for BLOBs: a non-memo BLOB
// accepts another BLOB here, while a comparison rejects it.
void TExpressionVerifier::CheckArgumentTypes(TExpToken* first, TExpToken* second, bool allowUnknown) {
    CheckTypes(first, tsAny, allowUnknown);
    if (first->DataType == ntBlob) {
        if (first->SubType == sbMemo)
            CheckStringTypes(second, allowUnknown);
        else
            CheckTypes(second, tsBlob, allowUnknown);
        return;
    }
    CheckComparable(first, second, allowUnknown);
}

void TExpressionVerifier::CheckCastTypes(TExpToken* operand, TExpToken* cast, bool allowUnknown) {
    // The target's data type must be one a value can have (a wide string is a string).
    if ((tsAny.Types >> cast->DataType & 1u) == 0) ExpectedTypesError(cast, tsAny);
    // The cast node already carries the target type. String, BLOB and byte targets reach the
    // default branch, so their operand's type isn't restricted.
    switch (cast->DataType) {
    case ntBoolean:
    case ntSmallInt:
    case ntInteger:
    case ntFloat:
    case ntBCD:
    case ntWord:
    case ntLargeInt:
        CheckTypes(operand, tsCastNumeric, allowUnknown);
        break;
    case ntDate:
        CheckTypes(operand, tsCastDate, allowUnknown);
        break;
    case ntTime:
        CheckTypes(operand, tsCastTime, allowUnknown);
        break;
    case ntTimeStamp:
        CheckTypes(operand, tsCastTimestamp, allowUnknown);
        break;
    default:
        break;
    }
}

void TExpressionVerifier::CheckFieldTokenType(TExpToken* node) {
    if (node->TokenType != etFIELD) ExpectedTokenTypesError(node, TokenKindBit(etFIELD));
}

void TExpressionVerifier::CheckConstantTokenType(TExpToken* node) {
    if (node->TokenType != etCONST) ExpectedTokenTypesError(node, TokenKindBit(etCONST));
}

// Both kinds are passed on as one bit set, so the message names both alternatives.
void TExpressionVerifier::CheckFieldConstantTokenType(TExpToken* node) {
    if (node->TokenType != etFIELD && node->TokenType != etCONST)
        ExpectedTokenTypesError(node, TokenKindBit(etFIELD) | TokenKindBit(etCONST));
}

// --- Result types --------------------------------------------------------------------------------------

Byte TExpressionVerifier::GetBinaryResultDataType(TExpOperator op, Byte l, Byte r) {
    // The range test relies on the six comparison operators being declared one after another from
    // eoEQ to eoLE. It comes before the test for unknown operands, because a comparison, AND or OR
    // is boolean whatever its operands are.
    if ((op >= eoEQ && op <= eoLE) || op == eoAND || op == eoOR) return ntBoolean;
    if (l == 0 || r == 0) return 0;
    bool ln = IsNumberType(l), rn = IsNumberType(r);
    bool li = l == ntSmallInt || l == ntInteger || l == ntWord || l == ntLargeInt;
    bool ri = r == ntSmallInt || r == ntInteger || r == ntWord || r == ntLargeInt;
    switch (op) {
    case eoADD:
    case eoSUB:
    case eoMUL:
        // The wider type wins, in the order float, BCD, LargeInt, Integer. Smaller integers are
        // never kept: SmallInt + SmallInt gives Integer.
        if (ln && rn) {
            if (l == ntFloat || r == ntFloat) return ntFloat;
            if (l == ntBCD || r == ntBCD) return ntBCD;
            if (l == ntLargeInt || r == ntLargeInt) return ntLargeInt;
            return ntInteger;
        }
        if (op == eoADD) {
            if (l == ntString && r == ntString) return ntString;
            if (IsTextType(l) && IsTextType(r)) return ntBlob;
            // Adding an integer to a date or time keeps the date or time type, whichever side it
            // is on.
            if (IsDateTimeType(l) && ri) return l;
            if (li && IsDateTimeType(r)) return r;
        }
        if (op == eoSUB) {
            // Two dates or two times differ by an Integer. As soon as a timestamp takes part, the
            // difference is a Float instead.
            if ((l == ntDate && r == ntDate) || (l == ntTime && r == ntTime)) return ntInteger;
            if ((l == ntDate || l == ntTime) && r == ntTimeStamp) return ntFloat;
            if (l == ntTimeStamp && (r == ntDate || r == ntTime || r == ntTimeStamp)) return ntFloat;
            if (IsDateTimeType(l) && ri) return l;
            if (li && IsDateTimeType(r)) return r;
        }
        return 0;
    case eoDIV:
        // Division of two integers gives Float, so that 1 / 2 can keep its fraction. BCD stays BCD
        // unless the other side is a float.
        if (ln && rn) {
            if (l == ntFloat || r == ntFloat) return ntFloat;
            if (l == ntBCD || r == ntBCD) return ntBCD;
            return ntFloat;
        }
        return 0;
    case eoMOD:
        if (ln && rn) return (l == ntLargeInt || r == ntLargeInt) ? ntLargeInt : ntInteger;
        return 0;
    default:
        return 0;
    }
}

// Money spreads from either operand through the four arithmetic operators. For addition a BLOB
// operand is looked at first, since joined text is a memo whatever subtypes the operands had.
Byte TExpressionVerifier::GetBinaryResultSubType(TExpOperator op, Byte l, Byte ls, Byte r, Byte rs) {
    switch (op) {
    case eoADD:
        if (l == ntBlob || r == ntBlob) return sbMemo;
        return (ls == sbMoney || rs == sbMoney) ? sbMoney : 0;
    case eoSUB:
    case eoMUL:
    case eoDIV:
        return (ls == sbMoney || rs == sbMoney) ? sbMoney : 0;
    default:
        return 0;
    }
}

// --- Literals, data types, rewrites --------------------------------------------------------------------

void TExpressionVerifier::VerifyDateTimeLiteral(TExpToken* typed, TExpToken* other) {
    // Gives a string constant the type of the date or time beside it. Callers call it twice with
    // the operands swapped, as the literal may be on either side; the call that doesn't fit
    // returns without effect. Once converted the constant is no longer a string, so a second
    // verification leaves it alone.
    if (!typed || !other || !IsDateTimeType(typed->DataType)) return;
    if (other->TokenType != etCONST || other->DataType != ntString) return;
    // A NULL literal has no text to convert and just takes over the type.
    if (!other->IsNull) {
        // The conversion writes its result over the text in the same buffer, so the room has to be
        // there before Value() is read.
        other->EnsureCapacity(ConvertBufferSize);
        if (!detail::ConvertStringToDateTime(other->Value(), other->ValueCapacity(), typed->DataType))
            ExpectedTypesError(other, tsDateTime);
    }
    other->DataType = typed->DataType;
    other->SubType = 0;
    other->DataSize = typed->DataSize;
    other->Decimals = typed->Decimals;
}

// Settles size and decimals of a node whose target type is already set. Argument 0 is the operand,
// 1 the length and 2 the scale; each may be absent here, and a missing length falls back to the
// operand's size, then to 10.
void TExpressionVerifier::VerifyDataTypeToken(TExpToken* node) {
    TExpToken* operand = node->GetArgumentExpToken(0);
    TExpToken* length = node->GetArgumentExpToken(1);
    auto lengthValue = [&](TExpToken* argument) {
        // Unknown types aren't tolerated here, because the value is read at once to compute the
        // size.
        CheckIntegerTypes(argument, false);
        return ConvertToInteger(argument->DataType, argument->Value());
    };
    const AnsiString lengthError = "Length argument must be greater than 0 and less than or equal to 512";
    node->Decimals = 0;
    switch (node->DataType) {
    case ntString:
        if (node->SubType == sbGUID) {
            node->DataSize = 39;
        } else if (length) {
            Integer n = lengthValue(length);
            // Computed in 64 bits because doubling a large length would overflow an Integer. A
            // wide string counts double against the limit: length 256 gives 512 and passes, 257
            // gives 514 and fails.
            Int64 characters = node->SubType == sbWide ? Int64(n) * 2 : n;
            if (n < 1 || characters > MaxStringLength) GeneralError(length, lengthError);
            // One more than the length, for the terminator: a length of 20 gives size 21. Byte
            // types further down have none and use the length as it is.
            node->DataSize = n + 1;
        } else {
            node->DataSize = operand ? operand->DataSize : 10;
        }
        break;
    case ntBCD: {
        node->DataSize = BCDRecordSize;
        TExpToken* scale = node->GetArgumentExpToken(2);
        // The scale is looked at when a length is present as well; otherwise the decimals stay 0.
        if (length && scale) {
            CheckIntegerTypes(scale, false);
            Integer d = ConvertToInteger(scale->DataType, scale->Value());
            if (d < 0 || d > 4)
                GeneralError(scale,
                             "Scale argument must be an integer less than or equal to 4 but greater than or "
                             "equal to 0");
            node->Decimals = static_cast<Byte>(d);
        }
        break;
    }
    case ntBlob:
        if (operand) node->DataSize = operand->DataSize;
        break;
    case ntBytes:
    case ntVarBytes: {
        Integer n = length ? lengthValue(length) : operand ? operand->DataSize : 10;
        // Without a length argument the bad size came from the operand, so the error is placed at
        // the node itself.
        if (n < 1 || n > MaxStringLength) GeneralError(length ? length : node, lengthError);
        node->DataSize = n;
        break;
    }
    default:
        node->DataSize = FixedSize(node->DataType, node->DataSize);
        break;
    }
}

// Turns a bare condition into a comparison: Active becomes Active = TRUE. The node is changed in
// place, so pointers held by the parent or caller stay valid; its old content moves into a new
// left child. Callers set the node's type and size first, since the copy takes them along.
void TExpressionVerifier::TransformBooleanExpression(TExpToken* node, bool booleanContext) {
    if (!booleanContext) return;
    Byte t = node->DataType;
    if (t != ntBoolean && !IsIntegerType(t)) return;
    // Rewrites at the root or directly below NOT, AND and OR, where a value serves as a condition.
    // In Count = 5 the parent is a comparison and Count stays as it is. This also stops a second
    // verification from wrapping the copy again, as its parent is then the new "=".
    TExpToken* parent = node->Parent;
    if (parent && !(parent->Operator == eoNOT || parent->Operator == eoAND || parent->Operator == eoOR))
        return;
    auto* copy = new TExpToken;
    copy->Copy(*node);
    copy->Line = node->Line;
    copy->Column = node->Column;
    copy->Parent = node;
    // The operands now hang below the copy, so their Parent links have to follow; later rewrites
    // decide by the parent's operator.
    if (copy->Left) copy->Left->Parent = copy;
    if (copy->Right) copy->Right->Parent = copy;
    for (TExpToken* argument : copy->Arguments)
        if (argument) argument->Parent = copy;
    auto* truth = new TExpToken;
    truth->TokenType = etCONST;
    truth->Text = "TRUE";
    truth->DataType = ntBoolean;
    truth->DataSize = 2;
    // A boolean value is stored as a two-byte Word, which matches the DataSize of 2.
    Word one = 1;
    std::memcpy(truth->Value(), &one, 2);
    truth->Line = node->Line;
    truth->Column = node->Column;
    truth->Query = node->Query;
    truth->Parent = node;
    // From here the node is a plain comparison. Column name, table, field number, NULL flag and
    // arguments belong to the copy now and must not remain on the operator.
    node->TokenType = etBINARY;
    node->Operator = eoEQ;
    node->Text = "=";
    node->DataType = ntBoolean;
    node->SubType = 0;
    node->DataSize = 2;
    node->Decimals = 0;
    node->FieldName.clear();
    node->TableName.clear();
    node->FieldNumber = 0;
    node->IsNull = false;
    node->Arguments.clear();
    node->Left = copy;
    node->Right = truth;
}

// Verifies that the arguments from index first onwards are interchangeable and derives one common
// result type for the node. The arguments must have been verified already. Since it may finish by
// rewriting the node into a comparison, callers can't assume that the node is still a function
// afterwards.
void TExpressionVerifier::VerifyMultipleExpressions(const AnsiString& name, Integer first, bool allowUnknown,
                                                    bool booleanContext, TExpToken* node) {
    (void)allowUnknown;
    Integer count = node->ArgumentCount();
    bool anyValue = false;
    // With NULL literals alone there would be nothing to take a result type from.
    for (Integer i = first; i < count; ++i)
        if (!IsNullConstant(Argument(node, i))) anyValue = true;
    if (!anyValue)
        GeneralError(Argument(node, first),
                     "At least one of the " + name + " expression arguments must be a non-NULL value");
    // Compares neighbours and not all pairs. Unknown types are let through regardless of the
    // caller's setting, because a NULL literal among the alternatives is legal.
    for (Integer i = first; i + 1 < count; ++i) {
        TExpToken* a = Argument(node, i);
        TExpToken* b = Argument(node, i + 1);
        VerifyDateTimeLiteral(a, b);
        VerifyDateTimeLiteral(b, a);
        CheckArgumentTypes(a, b, true);
    }
    TakeAll(node, Argument(node, first));
    // The result starts as the first argument and moves to a later one with a larger size or more
    // decimals than the result so far. Sizes 2, 8, 4 end with the type of the second argument; on
    // a tie the earlier one stays.
    for (Integer i = first; i < count; ++i) {
        TExpToken* a = Argument(node, i);
        if (a->DataSize > node->DataSize || a->Decimals > node->Decimals) TakeAll(node, a);
    }
    TransformBooleanExpression(node, booleanContext);
}

// --- The walk ------------------------------------------------------------------------------------------

TExpToken* TExpressionVerifier::Argument(TExpToken* node, Integer index) {
    // Fetches a required argument, so callers can use the pointer without a test. Optional
    // arguments are looked up with GetArgumentExpToken instead.
    TExpToken* argument = node->GetArgumentExpToken(index);
    if (!argument) ExpectedExpressionError(node, "argument");
    return argument;
}

// An empty expression is accepted. The root gets no parent, which allows
// TransformBooleanExpression to rewrite the whole expression when it is a bare value.
void TExpressionVerifier::VerifyExpression(TExpToken* root, bool booleanContext, bool allowUnknown) {
    if (root) VerifyNextToken(root, nullptr, booleanContext, allowUnknown);
}

// Handles one node after its children. The parent link is set before anything else, because
// TransformBooleanExpression reads it. The context is handed down unchanged; the parent test in
// that method decides where it has an effect.
void TExpressionVerifier::VerifyNextToken(TExpToken* node, TExpToken* parent, bool booleanContext,
                                          bool allowUnknown) {
    node->Parent = parent;
    switch (node->TokenType) {
    case etUNARY:
        if (!node->Left) ExpectedExpressionError(node, "operand");
        // Has to precede the check: in a boolean context this call may turn an integer operand of
        // NOT into a boolean comparison.
        VerifyNextToken(node->Left, node, booleanContext, allowUnknown);
        CheckUnaryTypes(node, allowUnknown);
        if (node->Operator == eoNOT) {
            TakeType(node, ntBoolean, 2);
        } else {
            TakeAll(node, node->Left);
        }
        break;
    case etBINARY: {
        if (!node->Left || !node->Right) ExpectedExpressionError(node, "operand");
        VerifyNextToken(node->Left, node, booleanContext, allowUnknown);
        VerifyNextToken(node->Right, node, booleanContext, allowUnknown);
        // Rewrites happen in place, so these pointers still name the operands, possibly now
        // comparison nodes.
        TExpToken* l = node->Left;
        TExpToken* r = node->Right;
        VerifyDateTimeLiteral(l, r);
        VerifyDateTimeLiteral(r, l);
        CheckBinaryTypes(node->Operator, l, r, allowUnknown);
        node->DataType = GetBinaryResultDataType(node->Operator, l->DataType, r->DataType);
        node->SubType =
            GetBinaryResultSubType(node->Operator, l->DataType, l->SubType, r->DataType, r->SubType);
        node->Decimals = 0;
        if (node->Operator == eoADD && IsTextType(l->DataType) && IsTextType(r->DataType)) {
            // Both sizes include a terminator and the result needs one: sizes 11 and 6 give 16,
            // for 10 + 5 characters.
            node->DataSize = l->DataSize + r->DataSize - 1;
        } else {
            node->DataSize = FixedSize(node->DataType, node->DataSize);
            // The operand with more decimals decides, so a BCD result of operands with 2 and 4
            // decimals has 4.
            if (node->DataType == ntBCD) node->Decimals = std::max(l->Decimals, r->Decimals);
        }
        break;
    }
    case etEXTBINARY:
        VerifyExtBinary(node, booleanContext, allowUnknown);
        break;
    case etFIELD:
        // A "*" is no single column, so it isn't resolved and keeps the type it has. For real
        // columns the callback comes first, as the rewrite depends on the data type; a false
        // answer means the name isn't accepted as a column.
        if (node->FieldName != "*" && FieldCallback) {
            if (!FieldCallback(FieldCallbackData, node)) ExpectedTokenTypesError(node, TokenKindBit(etFIELD));
            TransformBooleanExpression(node, booleanContext);
        }
        break;
    case etCONST:
        TransformBooleanExpression(node, booleanContext);
        break;
    case etFUNC:
        VerifyFunction(node, booleanContext, allowUnknown);
        break;
    default:
        break;
    }
}

// Covers the LIKE, IN and BETWEEN families, whose operands are kept in Arguments and not in Left
// and Right. The result is boolean in each case, so the node needs no comparison with TRUE.
void TExpressionVerifier::VerifyExtBinary(TExpToken* node, bool booleanContext, bool allowUnknown) {
    TExpToken* value = Argument(node, 0);
    switch (node->Operator) {
    case eoLIKE:
    case eoNOTLIKE: {
        TExpToken* pattern = Argument(node, 1);
        VerifyNextToken(value, node, booleanContext, allowUnknown);
        VerifyNextToken(pattern, node, booleanContext, allowUnknown);
        CheckStringTypes(value, allowUnknown);
        CheckStringTypes(pattern, allowUnknown);
        // The escape argument is optional, but must be text when given.
        if (TExpToken* escape = node->GetArgumentExpToken(2)) {
            VerifyNextToken(escape, node, booleanContext, allowUnknown);
            CheckStringTypes(escape, allowUnknown);
        }
        break;
    }
    case eoIN:
    case eoNOTIN:
    case eoBETWEEN:
    case eoNOTBETWEEN:
    case eoSUBIN:
    case eoNOTSUBIN: {
        bool between = node->Operator == eoBETWEEN || node->Operator == eoNOTBETWEEN;
        bool sub = node->Operator == eoSUBIN || node->Operator == eoNOTSUBIN;
        Integer count = node->ArgumentCount();
        // BETWEEN needs the value and two bounds, the SUBIN forms the value and one more argument,
        // and IN at least one list element besides the value.
        if ((between && count != 3) || (sub && count != 2) || count < 2)
            ExpectedExpressionError(node, "argument");
        VerifyNextToken(value, node, booleanContext, allowUnknown);
        for (Integer i = 1; i < count; ++i) {
            TExpToken* other = Argument(node, i);
            VerifyNextToken(other, node, booleanContext, allowUnknown);
            // Each element is checked as if it were written value = element, so date literals are
            // converted and a NULL literal in the list is accepted. The second call may convert
            // the value itself when it is the literal and the element is a column.
            VerifyDateTimeLiteral(value, other);
            VerifyDateTimeLiteral(other, value);
            CheckBinaryTypes(eoEQ, value, other, allowUnknown);
        }
        break;
    }
    default:
        break;
    }
    TakeType(node, ntBoolean, 2);
}

// Checks the arguments for each function and sets the type of its result. Cases that call
// TransformBooleanExpression or VerifyMultipleExpressions may leave the node as a comparison with
// the function below it, so that call comes after the work on the arguments.
void TExpressionVerifier::VerifyFunction(TExpToken* node, bool booleanContext, bool allowUnknown) {
    TExpOperator op = node->Operator;
    // Arguments of every function but CASE and CAST are verified first.
    if (op != eoCASE && op != eoCAST && op != eoCUSTOMFUNC && op != eoNULLIF)
        for (TExpToken* argument : node->Arguments)
            if (argument) VerifyNextToken(argument, node, booleanContext, allowUnknown);
    auto arg = [&](Integer i) { return Argument(node, i); };
    auto stringArg = [&](Integer i) { CheckStringTypes(arg(i), allowUnknown); };
    switch (op) {
    case eoSUM:
    case eoRUNSUM:
    case eoAVG: {
        TExpToken* a = arg(0);
        if (op == eoAVG)
            CheckNumericDateTimeTypes(a, allowUnknown);
        else
            CheckNumericTypes(a, allowUnknown);
        // Sums outgrow their column, so integers are widened one step: SmallInt and Word to
        // Integer, Integer to LargeInt. Other known types stay as they are, and an unknown type
        // becomes Float.
        if (a->DataType == ntSmallInt || a->DataType == ntWord)
            TakeType(node, ntInteger, 4);
        else if (a->DataType == ntInteger)
            TakeType(node, ntLargeInt, 8);
        else if (a->DataType == 0)
            TakeType(node, ntFloat, 8);
        else
            TakeAll(node, a);
        break;
    }
    case eoSTDDEV:
        CheckNumericTypes(arg(0), allowUnknown);
        TakeType(node, ntFloat, 8);
        break;
    case eoCOUNT:
        TakeType(node, ntInteger, 4);
        break;
    case eoMIN:
    case eoMAX: {
        TExpToken* a = arg(0);
        // A "*" column was never given a type by the walk, so checking it here would fail without
        // allowUnknown.
        if (!(a->TokenType == etFIELD && a->FieldName == "*"))
            CheckStringNumericDateTimeTypes(a, allowUnknown);
        if (a->DataType == 0) {
            TakeType(node, ntFloat, 8);
        } else {
            TakeAll(node, a);
            // The smallest or largest value of an auto-increment column is an ordinary integer,
            // not itself auto-incremented.
            if (node->SubType == sbAutoInc) node->SubType = 0;
        }
        break;
    }
    case eoLIST:
        stringArg(0);
        if (node->GetArgumentExpToken(1)) stringArg(1);
        // The length of the joined text isn't known from the types, hence a memo; the node's
        // present size is kept.
        TakeType(node, ntBlob, node->DataSize, sbMemo);
        break;
    case eoUPPER:
    case eoLOWER:
        stringArg(0);
        TakeLike(node, arg(0));
        break;
    case eoSUBSTRING:
        stringArg(0);
        CheckIntegerTypes(arg(1), allowUnknown);
        if (node->GetArgumentExpToken(2)) CheckIntegerTypes(arg(2), allowUnknown);
        TakeLike(node, arg(0));
        break;
    case eoREPLACE:
        stringArg(0);
        stringArg(1);
        stringArg(2);
        // The result follows the third argument here and the second for the TRIM functions, not
        // the first as with most text functions.
        TakeLike(node, arg(2));
        break;
    case eoPOS:
    case eoOCCURS:
        stringArg(0);
        stringArg(1);
        TakeType(node, ntInteger, 4);
        break;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
        stringArg(0);
        stringArg(1);
        TakeLike(node, arg(1));
        break;
    case eoLENGTH:
        stringArg(0);
        TakeType(node, ntInteger, 4);
        break;
    case eoLEFT:
    case eoRIGHT:
        stringArg(0);
        CheckIntegerTypes(arg(1), allowUnknown);
        TakeLike(node, arg(0));
        break;
    case eoREPEAT: {
        stringArg(0);
        TExpToken* count = arg(1);
        CheckIntegerTypes(count, allowUnknown);
        TakeLike(node, arg(0));
        // With a constant count the exact size is known: text of size 6 repeated 3 times needs 3 *
        // 5 + 1 = 16. A negative count is treated as 0 and leaves size 1. The 64-bit arithmetic
        // keeps a large count from overflowing before the limit is tested. Without a constant the
        // size stays that of the text.
        if (count->TokenType == etCONST) {
            Int64 n = std::max<Int64>(ConvertToInteger(count->DataType, count->Value()), 0);
            Int64 size = n * (Int64(arg(0)->DataSize) - 1) + 1;
            if (size > MaxPackedValueSize) GeneralError(count, "Result of REPEAT is too large");
            node->DataSize = static_cast<Integer>(std::max<Int64>(size, 1));
        }
        break;
    }
    case eoCONCAT: {
        stringArg(0);
        stringArg(1);
        TExpToken* a = arg(0);
        TExpToken* b = arg(1);
        node->DataType = GetBinaryResultDataType(eoADD, a->DataType, b->DataType);
        // With one side of unknown type the addition rule yields 0, so the known side's type is
        // used; both unknown leaves 0.
        if (node->DataType == 0) node->DataType = a->DataType ? a->DataType : b->DataType;
        node->SubType = GetBinaryResultSubType(eoADD, a->DataType, a->SubType, b->DataType, b->SubType);
        node->DataSize = a->DataSize + b->DataSize - 1;
        node->Decimals = 0;
        break;
    }
    case eoCAST: {
        TExpToken* operand = arg(0);
        // Length and scale aren't walked; VerifyDataTypeToken checks and reads them itself.
        VerifyNextToken(operand, node, booleanContext, allowUnknown);
        // A NULL literal can be cast to each target type that the parser put on the node, so there
        // is nothing to check.
        if (!IsNullConstant(operand)) CheckCastTypes(operand, node, allowUnknown);
        VerifyDataTypeToken(node);
        // Comes last, because the rewrite moves the CAST with its arguments and final size into
        // the left child.
        TransformBooleanExpression(node, booleanContext);
        break;
    }
    case eoEXTRACTYEAR:
    case eoEXTRACTMONTH:
    case eoEXTRACTWEEK:
    case eoEXTRACTDAY:
    case eoEXTRACTDAYOFWEEK:
    case eoEXTRACTDAYOFYEAR:
    case eoEXTRACTHOUR:
    case eoEXTRACTMINUTE:
    case eoEXTRACTSECOND:
    case eoEXTRACTMSECOND: {
        TExpToken* a = arg(0);
        // No neighbouring operand tells which type the literal should have, so date, time and
        // timestamp are tried in this order and the first that converts wins.
        if (a->DataType == ntString && a->TokenType == etCONST) {
            static const Byte kinds[3] = {ntDate, ntTime, ntTimeStamp};
            AnsiString text = a->AsText();
            bool converted = false;
            for (Byte kind : kinds) {
                a->EnsureCapacity(ConvertBufferSize);
                // The text is written back before each attempt, since the conversion works in the
                // same buffer and a failed one may have changed it.
                std::memset(a->Value(), 0, ConvertBufferSize);
                std::memcpy(a->Value(), text.c_str(), std::min<size_t>(text.size(), 255));
                if (detail::ConvertStringToDateTime(a->Value(), a->ValueCapacity(), kind)) {
                    TakeType(a, kind, kind == ntTimeStamp ? 8 : 4);
                    converted = true;
                    break;
                }
            }
            if (!converted) {
                // Puts the original text back before the error is raised.
                a->SetText(text);
                ExpectedTypesError(a, tsDateTime);
            }
        }
        CheckDateTimeTypes(a, allowUnknown);
        TakeType(node, ntInteger, 4);
        break;
    }
    case eoMSECSYEARS:
    case eoMSECSDAYS:
    case eoMSECSHOURS:
    case eoMSECSMINS:
    case eoMSECSSECS:
    case eoMSECSMSECS:
        CheckNumericTypes(arg(0), allowUnknown);
        TakeType(node, ntInteger, 4);
        break;
    case eoIF:
        // The condition isn't rewritten into a comparison, as its parent is IF and not a logical
        // operator; that is why integers are accepted directly.
        CheckBooleanTypes(arg(0), allowUnknown);
        if (node->ArgumentCount() != 3) ExpectedExpressionError(node, "argument");
        // Starts at index 1: the condition takes no part in the result type. IFNULL skips its
        // first argument in the same way.
        VerifyMultipleExpressions("IF", 1, allowUnknown, booleanContext, node);
        break;
    case eoIFNULL:
        if (node->ArgumentCount() != 3) ExpectedExpressionError(node, "argument");
        VerifyMultipleExpressions("IFNULL", 1, allowUnknown, booleanContext, node);
        break;
    case eoNULLIF: {
        if (node->ArgumentCount() < 2) ExpectedExpressionError(node, "argument");
        // Slot 2 is the evaluator's scratch node; a tree verified twice keeps the one it has.
        if (node->ArgumentCount() > 2)
            for (Integer i = 2; i < node->ArgumentCount(); ++i)
                FreeExpressionTokens(node->Arguments[i]);
        node->Arguments.resize(2);
        for (TExpToken* argument : node->Arguments)
            VerifyNextToken(argument, node, booleanContext, allowUnknown);
        VerifyMultipleExpressions("NULLIF", 0, allowUnknown, booleanContext, node);
        auto* scratch = new TExpToken;
        scratch->TokenType = etCONST;
        scratch->DataType = ntBoolean;
        scratch->DataSize = 2;
        scratch->Parent = node;
        // In a boolean context the node may have just become a comparison with TRUE. The function
        // is then its left child, and the scratch node has to go there.
        TExpToken* target = node->TokenType == etFUNC ? node : node->Left;
        target->SetArgumentExpToken(2, scratch);
        break;
    }
    case eoCOALESCE:
        VerifyMultipleExpressions("COALESCE", 0, allowUnknown, booleanContext, node);
        break;
    case eoCASE: {
        TExpToken* conditions = arg(0);
        TExpToken* results = arg(1);
        // A CASE holds two parallel lists, with one more result than conditions: two conditions
        // need three results. The lists are tested before the walk enters them.
        if (conditions->TokenType != etFUNC || conditions->Operator != eoCASEOPTION ||
            results->TokenType != etFUNC || results->Operator != eoCASERESULT ||
            results->ArgumentCount() != conditions->ArgumentCount() + 1)
            ExpectedExpressionError(node, "WHEN");
        VerifyNextToken(conditions, node, booleanContext, allowUnknown);
        VerifyNextToken(results, node, booleanContext, allowUnknown);
        // The result list has already worked out the common type of its alternatives.
        TakeAll(node, results);
        break;
    }
    case eoCASEOPTION:
        for (Integer i = 0; i < node->ArgumentCount(); ++i)
            CheckBooleanTypes(arg(i), allowUnknown);
        break;
    case eoCASERESULT:
        if (node->ArgumentCount() == 0) ExpectedExpressionError(node, "THEN");
        // The context is false so that the list node remains a function; CASE expects to find it
        // under its own operator.
        VerifyMultipleExpressions("CASE..THEN", 0, allowUnknown, false, node);
        break;
    case eoABS:
        CheckNumericTypes(arg(0), allowUnknown);
        TakeAll(node, arg(0));
        break;
    case eoROUND:
    case eoTRUNCATE:
        CheckNumericTypes(arg(0), allowUnknown);
        if (node->GetArgumentExpToken(1)) CheckIntegerTypes(arg(1), allowUnknown);
        TakeAll(node, arg(0));
        break;
    case eoMOD:
        CheckIntegerTypes(arg(0), allowUnknown);
        CheckIntegerTypes(arg(1), allowUnknown);
        // One LargeInt operand is enough to make the result LargeInt; all other integer mixes give
        // Integer.
        if (arg(0)->DataType == ntLargeInt || arg(1)->DataType == ntLargeInt)
            TakeType(node, ntLargeInt, 8);
        else
            TakeType(node, ntInteger, 4);
        break;
    case eoACOS:
    case eoASIN:
    case eoATAN:
    case eoCOS:
    case eoCOT:
    case eoDEGREES:
    case eoEXP:
    case eoLOG:
    case eoLOG10:
    case eoRADIANS:
    case eoSIN:
    case eoSQRT:
    case eoTAN:
        CheckNumericTypes(arg(0), allowUnknown);
        TakeType(node, ntFloat, 8);
        break;
    case eoATAN2:
    case eoPOWER:
        CheckNumericTypes(arg(0), allowUnknown);
        CheckNumericTypes(arg(1), allowUnknown);
        TakeType(node, ntFloat, 8);
        break;
    case eoCEILING:
    case eoFLOOR:
        CheckNumericTypes(arg(0), allowUnknown);
        // LargeInt is used whatever the argument's type, as a float can lie beyond the range of an
        // Integer.
        TakeType(node, ntLargeInt, 8);
        break;
    case eoPI:
        TakeType(node, ntFloat, 8);
        break;
    case eoRAND:
        if (node->GetArgumentExpToken(0)) CheckIntegerTypes(arg(0), allowUnknown);
        TakeType(node, ntFloat, 8);
        break;
    case eoSIGN:
        CheckNumericTypes(arg(0), allowUnknown);
        TakeType(node, ntInteger, 4);
        break;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS:
        stringArg(0);
        stringArg(1);
        // The search works on a column, so an expression with a text result isn't enough for the
        // second argument.
        if (arg(1)->TokenType != etFIELD) ExpectedTokenTypesError(arg(1), TokenKindBit(etFIELD));
        if (op == eoTEXTSEARCH) {
            TakeType(node, ntBoolean, 2);
            TransformBooleanExpression(node, booleanContext);
        } else {
            TakeType(node, ntInteger, 4);
        }
        break;
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: {
        TExpToken* table = arg(0);
        stringArg(0);
        // The table name is used during verification, just below, so it must be a constant whose
        // text is already known.
        if (table->TokenType != etCONST) ExpectedTokenTypesError(table, TokenKindBit(etCONST));
        TakeType(node, ntInteger, 4);
        // The source table is requested once; a second verification finds it set and doesn't add
        // it again.
        if (!node->SourceTable && CallbackQuery)
            node->SourceTable = CallbackQuery->AddAutoIncSourceTable(table->AsText());
        break;
    }
    case eoCUSTOMFUNC: {
        const TFunctionDefinition* definition = detail::FindCustomFunction(node->Text);
        if (definition) {
            Integer count = detail::CustomFunctionParamCount(definition);
            for (Integer i = 0; i < count; ++i) {
                TExpToken* argument = arg(i);
                VerifyNextToken(argument, node, booleanContext, allowUnknown);
                // A temporary token stands for the declared parameter, so the ordinary pair check
                // can be used. It borrows the argument's text and position, so an error that names
                // it still points at the argument.
                TExpToken declared;
                declared.DataType = detail::CustomFunctionParamType(definition, i);
                declared.SubType = detail::CustomFunctionParamSubType(definition, i);
                declared.Text = argument->Text;
                declared.Line = argument->Line;
                declared.Column = argument->Column;
                CheckArgumentTypes(&declared, argument, allowUnknown);
            }
        }
        TransformBooleanExpression(node, booleanContext);
        break;
    }
    default:
        break;
    }
}
