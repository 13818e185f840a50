#pragma once
// Filter trees: a type-checked expression rebuilt for use as a record filter, with every part that does
// not depend on the record computed once into a constant of the type it is compared with, and string
// comparisons that a prefix search or a case-insensitive index can serve turned into prepared
// comparisons (etCOMPARE). Also the small tree utilities of the filter optimiser and the SQL layer, and
// the text of a tree for query plans and messages.

#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_token.h"
#include "platform/rtl/types.h"

// A new filter tree built from the node (owned by the caller; the node is left as it was). The context,
// field callback and locale are the evaluator's and compute the constant parts (no record while
// building). caseInsensitive and noPartial are the filter options: every string equality becomes a
// case-insensitive comparison; a trailing "*" is compared as written instead of as a prefix.
TExpToken* BuildNextFilterExpression(TExpToken* node, void* context, const TExpFieldCallback& callback,
                                     Cardinal locale, bool caseInsensitive, bool noPartial);

// A new constant holding the expression's value converted to the target's type (strings and values of
// the target's type as they are). A conversion that clamps or cuts the value marks the constant
// (ValueClamped, ValueTruncated, ExactSide).
TExpToken* EvaluateConstant(TExpToken* target, TExpToken* expression, const Byte* record, void* context,
                            const TExpFieldCallback& callback, Cardinal locale);

// Whether the text ends in the wildcard character, not escaped by the escape character (0: none).
bool EndsWithWildCard(const AnsiString& text, char wildcard, char escape);

// Mirrors a comparison operator (> and <, >= and <= exchange; = and <> stay).
void ReverseBinaryOperator(TExpToken* node);
// Exchanges the node's operands.
void ReverseBinaryTokens(TExpToken* node);
// Both: 5 < Amount becomes Amount > 5.
void ReverseBinaryTokenOperator(TExpToken* node);
// Two tokens, each a child of its Parent, exchange their places in the tree.
void SwitchTokens(TExpToken* a, TExpToken* b);
// The root becomes the node when empty, else root AND node.
void AddTokens(TExpToken*& root, TExpToken* node);

bool ContainsNots(const TExpToken* node);
bool ContainsFields(const TExpToken* node);
bool ContainsFieldsOutsideAggregates(const TExpToken* node);
bool ContainsConstants(const TExpToken* node);
bool ContainsTextSearch(const TExpToken* node);
bool ContainsAggregates(const TExpToken* node);

// The text of the tree, each node's text in the order of the words (no parentheses).
AnsiString BuildExpressionLiteral(const TExpToken* node);
