#pragma once
// Type checking of a parsed expression tree: field names are resolved through the owner's callback,
// operands are checked against the types their operator allows, and every operator and function node
// gets its result type, subtype, size and scale.

#include <functional>

#include "engine/expr/exp_token.h"
#include "platform/rtl/types.h"

// An allowed set of types: a data type passes when its bit is set in Types and its subtype's bit in
// SubTypes.
struct TExpTypeSet {
    DWord Types = 0;
    UInt64 SubTypes = 0;
    bool Contains(Byte type, Byte subType) const {
        return type < 32 && subType < 64 && (Types >> type & 1u) != 0 && (SubTypes >> subType & 1u) != 0;
    }
};

// Bits of token kinds for the expected-token-kinds error.
using TExpTokenTypeSet = Word;
constexpr TExpTokenTypeSet TokenKindBit(TExpTokenType kind) {
    return static_cast<TExpTokenTypeSet>(1u << kind);
}

class TExpressionVerifier {
public:
    // Resolves a field node: true when the field exists, after filling FieldNumber, DataType, SubType,
    // DataSize and Decimals.
    using TFieldCallback = std::function<bool(void* data, TExpToken* field)>;

    explicit TExpressionVerifier(void* owner) : Owner(owner) {}
    virtual ~TExpressionVerifier() = default;

    void* Owner;
    Word ErrorCode = 10051;
    AnsiString DatabaseName;
    AnsiString ErrorTableName;
    AnsiString ContextName = "filter expression";
    void* FieldCallbackData = nullptr;
    TFieldCallback FieldCallback;
    // The query the field callback works for, when the owner is an SQL statement; LASTAUTOINC and
    // IDENT_CURRENT bind their table through it.
    TExpQuery* CallbackQuery = nullptr;

    void SetFieldCallback(void* data, TFieldCallback callback) {
        FieldCallbackData = data;
        FieldCallback = std::move(callback);
    }

    void VerifyExpression(TExpToken* root, bool booleanContext, bool allowUnknown);
    void VerifyNextToken(TExpToken* node, TExpToken* parent, bool booleanContext, bool allowUnknown);

    // Single checks.
    void CheckTypes(TExpToken* node, const TExpTypeSet& allowed, bool allowUnknown);
    void CheckStringTypes(TExpToken* node, bool allowUnknown);
    void CheckBlobTypes(TExpToken* node, bool allowUnknown);
    void CheckBooleanTypes(TExpToken* node, bool allowUnknown);
    void CheckNumericTypes(TExpToken* node, bool allowUnknown);
    void CheckIntegerTypes(TExpToken* node, bool allowUnknown);
    void CheckDateTimeTypes(TExpToken* node, bool allowUnknown);
    void CheckNumericDateTimeTypes(TExpToken* node, bool allowUnknown);
    void CheckStringNumericDateTimeTypes(TExpToken* node, bool allowUnknown);
    void CheckUnaryTypes(TExpToken* node, bool allowUnknown);
    void CheckBinaryTypes(TExpOperator op, TExpToken* left, TExpToken* right, bool allowUnknown);
    void CheckArgumentTypes(TExpToken* first, TExpToken* second, bool allowUnknown);
    void CheckCastTypes(TExpToken* operand, TExpToken* cast, bool allowUnknown);
    static Byte GetBinaryResultDataType(TExpOperator op, Byte left, Byte right);
    static Byte GetBinaryResultSubType(TExpOperator op, Byte left, Byte leftSub, Byte right, Byte rightSub);
    void VerifyDataTypeToken(TExpToken* node);
    void VerifyDateTimeLiteral(TExpToken* typed, TExpToken* other);
    void VerifyMultipleExpressions(const AnsiString& name, Integer first, bool allowUnknown,
                                   bool booleanContext, TExpToken* node);
    void TransformBooleanExpression(TExpToken* node, bool booleanContext);
    void CheckFieldTokenType(TExpToken* node);
    void CheckConstantTokenType(TExpToken* node);
    void CheckFieldConstantTokenType(TExpToken* node);

    [[noreturn]] void ExpectedTypesError(TExpToken* node, const TExpTypeSet& allowed);
    [[noreturn]] void ExpectedTokenTypesError(TExpToken* node, TExpTokenTypeSet kinds);
    [[noreturn]] void ExpectedExpressionError(TExpToken* node, const AnsiString& what);
    [[noreturn]] void GeneralError(TExpToken* node, const AnsiString& text);
    static AnsiString GetTypeLiterals(const TExpTypeSet& allowed);
    static AnsiString GetTokenTypeLiterals(TExpTokenTypeSet kinds);

private:
    void VerifyFunction(TExpToken* node, bool booleanContext, bool allowUnknown);
    void VerifyExtBinary(TExpToken* node, bool booleanContext, bool allowUnknown);
    TExpToken* Argument(TExpToken* node, Integer index);
    void CheckComparable(TExpToken* first, TExpToken* second, bool allowUnknown);
};

bool IsCaseInsensitiveToken(const TExpToken* node);
bool IsCaseInsensitiveField(const TExpToken* node);
bool IsTextSearchFunc(const TExpToken* node);
