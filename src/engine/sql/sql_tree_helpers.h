#pragma once
// Private to the SQL layer: small tests and edits of expression trees that the join set-up, the WHERE
// optimiser and the executors share.

#include <utility>

#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_token.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"

namespace sql_detail {

inline bool IsComparisonNode(const TExpToken* token) {
    return token && (token->TokenType == etBINARY || token->TokenType == etCOMPARE) &&
           token->Operator >= eoEQ && token->Operator <= eoLE;
}

inline bool IsLogical(const TExpToken* token, TExpOperator op) {
    return token && token->TokenType == etBINARY && token->Operator == op;
}

inline bool IsNotNode(const TExpToken* token) {
    return token && token->TokenType == etUNARY && token->Operator == eoNOT;
}

inline TExpOperator MirrorOperator(TExpOperator op) {
    switch (op) {
    case eoGT:
        return eoLT;
    case eoLT:
        return eoGT;
    case eoGE:
        return eoLE;
    case eoLE:
        return eoGE;
    default:
        return op;
    }
}

// Swaps the sides of a comparison and mirrors its operator: a < b becomes b > a.
inline void ReverseComparison(TExpToken* token) {
    std::swap(token->Left, token->Right);
    token->Operator = MirrorOperator(token->Operator);
    if (token->Operator == eoLT)
        token->Text = "<";
    else if (token->Operator == eoGT)
        token->Text = ">";
    else if (token->Operator == eoLE)
        token->Text = "<=";
    else if (token->Operator == eoGE)
        token->Text = ">=";
}

// The node takes over a child's content in place, so that pointers to the node stay valid.
inline void TakeOver(TExpToken* node, TExpToken* child) {
    TExpToken* parent = node->Parent;
    node->Copy(*child);
    node->Parent = parent;
    if (node->Left) node->Left->Parent = node;
    if (node->Right) node->Right->Parent = node;
    for (TExpToken* argument : node->Arguments)
        if (argument) argument->Parent = node;
    child->Left = nullptr;
    child->Right = nullptr;
    child->Arguments.clear();
    delete child;
}

// Reduces both sides of an AND or OR with the given step, which answers whether its side left the tree:
// both gone, the node is freed and has left too (true); one gone, the node takes over the other side.
template <class F> bool ReduceBothSides(TExpToken* node, F&& reduce) {
    bool leftMoved = reduce(node->Left);
    if (leftMoved) node->Left = nullptr;
    bool rightMoved = reduce(node->Right);
    if (rightMoved) node->Right = nullptr;
    if (leftMoved && rightMoved) {
        FreeExpressionTokens(node);
        return true;
    }
    if (leftMoved || rightMoved) TakeOver(node, leftMoved ? node->Right : node->Left);
    return false;
}

inline TSourceTable* BoundTable(const TExpToken* field) {
    return field && field->SourceTable && field->SourceTable->IsQuerySourceTable()
               ? static_cast<TSourceTable*>(field->SourceTable)
               : nullptr;
}

// The verifier's column resolution of the query that a field token belongs to.
inline TExpressionVerifier::TFieldCallback QueryFieldCallback() {
    return [](void* data, TExpToken* field) {
        TDataQuery* query = TDataQuery::QueryOfToken(field);
        if (!query) query = static_cast<TDataQuery*>(data);
        return query->VerifyExpressionFieldData(field);
    };
}

inline TExpressionVerifier::TFieldCallback WhereFieldCallback() {
    return [](void* data, TExpToken* field) {
        return static_cast<TDataQuery*>(data)->VerifyWhereExpressionFieldData(field);
    };
}

// The evaluator's field callbacks over a query: the current rows of its source tables, or a record of
// its result cursor.
inline const TExpFieldCallback& ResultFieldCallback() {
    static const TExpFieldCallback callback = [](void* context, const Byte* record, TExpToken* field) {
        return static_cast<TDataQuery*>(context)->EvaluateResultFieldData(record, field);
    };
    return callback;
}

// Evaluates a condition on the query's current rows; true when it holds.
inline bool ConditionHolds(TDataQuery* query, TExpToken* condition) {
    EvaluateExpressionToken(condition, nullptr, query, QueryEvaluationCallback(), query->LocaleID);
    return !condition->IsNull && ExpTokenIsTrue(condition);
}

// A token of the query's parse context.
TExpToken* NewQueryToken(TDataQuery* query, TExpTokenType type);

// A field token bound to a field of a source table, with the field's type.
inline void BindFieldToken(TExpToken* token, TSourceTable* table, Word number,
                           const TFieldDefinition& field) {
    token->SourceTable = table;
    token->FieldNumber = number;
    token->TableName = table->AliasName;
    token->DataType = field.DataType;
    token->SubType = field.SubType;
    token->DataSize = field.DataSize;
    token->Decimals = field.DataDecimals;
}

// A field token reading a column of the query's result, with the type the result table stores.
inline void BindResultToken(TExpToken* token, const TResultField* column) {
    token->FieldNumber = column->ResultFieldNumber;
    token->SourceTable = nullptr;
    token->Query = static_cast<TExpQuery*>(column->Query);
    token->DataType = column->AccumulatorDataType;
    token->SubType = column->AccumulatorSubType;
    token->DataSize = column->AccumulatorDataSize;
    token->Decimals = column->AccumulatorDecimals;
}

} // namespace sql_detail
