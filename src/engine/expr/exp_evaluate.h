#pragma once
// Evaluation of a type-checked expression tree for one record: every node holds its own result in its
// value buffer and NULL flag; the root's value is the expression's value.

#include <functional>

#include "engine/expr/exp_token.h"
#include "platform/rtl/types.h"

// Fills a field node's value buffer (conforming to its DataType; a NULL field zero-filled) and IsNull
// from the record. Its answer is not used.
using TExpFieldCallback = std::function<bool(void* context, const Byte* record, TExpToken* field)>;

void EvaluateExpressionToken(TExpToken* node, const Byte* record, void* context,
                             const TExpFieldCallback& callback, Cardinal locale);
void EvaluateUnary(TExpOperator op, TExpToken* operand, TExpToken* result);
void EvaluateBinary(TExpOperator op, TExpToken* left, TExpToken* right, TExpToken* result, Cardinal locale);
void EvaluateCompare(TExpOperator op, Integer partialLength, bool caseInsensitive, TExpToken* left,
                     TExpToken* right, TExpToken* result, Cardinal locale);
// Assigns the source's value to the target, converted to the target's type, size and decimals.
void EvaluateExpression(TExpToken* target, TExpToken* source);
void EvaluateExtract(TExpToken* argument, TExpToken* node);
void EvaluateCustomFunction(TExpToken* node, const Byte* record, void* context,
                            const TExpFieldCallback& callback, Cardinal locale);

Word VerifyWordBool(Word value);
Integer VerifyCompareResult(Integer value);
// Whether a comparison (= <> > < >= <=) holds for two values in the order given (negative, 0, positive).
bool ComparisonHolds(TExpOperator op, int order);

// The value of a BOOLEAN node (its word is non-zero).
bool ExpTokenIsTrue(const TExpToken* node);

// Seeds the generator behind RAND (which the engine itself never seeds).
void SetExpressionRandomSeed(UInt64 seed);

// The largest value an evaluation may build (REPEAT and the like).
constexpr Int64 MaxEvaluatedValueSize = 64 * 1024 * 1024;
