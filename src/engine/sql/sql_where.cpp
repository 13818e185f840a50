// The WHERE optimiser: conditions between two tables become joins, conditions that need several tables
// at once become the scan expression, and what is left filters its own table's cursor before the joins
// (through an index where one serves it) or is tested on each candidate row. Also HAVING, the filter
// of an IN sub-query, the field-value callbacks and the row reads of the driver table.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_filter.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_tree_helpers.h"
#include "engine/storage/record_format.h"
#include "platform/rtl/sysutils.h"

using namespace sql_detail;

namespace {

// Links each node to its parent through Left, Right and Arguments. InsideAggregate climbs these
// links, so they must be set again after a tree is rebuilt and before a pass that looks upwards.
void SetParents(TExpToken* token, TExpToken* parent) {
    if (!token) return;
    token->Parent = parent;
    SetParents(token->Left, token);
    SetParents(token->Right, token);
    for (TExpToken* argument : token->Arguments)
        SetParents(argument, token);
}

// A comparison, BETWEEN, IN list or LIKE of its own: no AND, OR or NOT whose terms costs would order.
bool IsSingleComparison(const TExpToken* token) {
    if (!token) return false;
    if (token->TokenType == etCOMPARE || token->TokenType == etEXTBINARY) return true;
    // The range test relies on the comparison operators lying side by side in the enumeration,
    // from eoEQ to eoLE. KeepWhereFilter and AddPlainScanNode depend on the same order, so an
    // operator put between them would count as a comparison here and there.
    return token->TokenType == etBINARY && token->Operator >= eoEQ && token->Operator <= eoLE;
}

// The climb starts at the parent, so an aggregate call is not inside itself, only its arguments
// are. The Parent links must be in place, which is why VerifyHavingExpression calls SetParents
// first.
bool InsideAggregate(const TExpToken* token) {
    for (const TExpToken* up = token->Parent; up; up = up->Parent)
        if (up->TokenType == etFUNC && IsAggregateOperator(up->Operator)) return true;
    return false;
}

} // namespace

// The token comes back with no parent and belongs to the caller until it is hung in a tree.
TExpToken* sql_detail::NewQueryToken(TDataQuery* query, TExpTokenType type) {
    auto* token = new TExpToken;
    token->TokenType = type;
    token->Query = static_cast<TExpQuery*>(query);
    return token;
}

// The plain scan test is derived from TempScanExpression, so adding a condition discards it and
// returns the state to psUnknown. Without that, EvaluateTempScanExpression would go on testing
// rows with the old nodes and miss the new condition.
void TDataQuery::AddTempScanTokens(TExpToken* tokens) {
    AppendTokens(TempScanExpression, TempScanExpressionPresent, tokens);
    fPlainScanTest.clear();
    fPlainScanTables.clear();
    fPlainScanState = psUnknown;
}

// --- Reduction -----------------------------------------------------------------------------------------

void TDataQuery::ReduceWhereExpression() {
    if (!WhereExpression) {
        WherePresent = false;
        return;
    }
    SetParents(WhereExpression.get(), nullptr);
    // A true answer means the root now belongs to the scan expression or to a join, or has been
    // freed already. The pointer is therefore released and not reset, as deleting the tree here
    // would free those nodes a second time.
    if (ReduceNextWhereToken(WhereExpression.get())) WhereExpression.release();
    WherePresent = bool(WhereExpression);
}

// True when the token left the WHERE tree: moved to the scan expression, made a join, or freed with
// nothing left in it. The caller then drops its pointer.
bool TDataQuery::ReduceNextWhereToken(TExpToken* token) {
    if (!token) return false;
    AnsiString aliases;
    bool multiple = ContainsMultipleDataSources(aliases, MaxShortString, token);
    auto toScan = [&] {
        AddScanTokens(token);
        return true;
    };
    if (IsNotNode(token)) {
        // A NOT covers everything below it, so a join under it cannot be lifted out on its own:
        // NOT (a.x = b.y) moves to the scan expression whole. Only a condition without joins is
        // reduced further.
        if (multiple || ContainsJoins(token->Left)) return toScan();
        if (ReduceNextWhereToken(token->Left)) {
            // The operand already has a new owner or is gone, so it is unhooked before the NOT
            // node is freed. Otherwise freeing the node would take the operand with it.
            token->Left = nullptr;
            FreeExpressionTokens(token);
            return true;
        }
        return false;
    }
    if (IsLogical(token, eoAND) || IsLogical(token, eoOR)) {
        // The sides of an AND can be applied separately, those of an OR cannot. In a.x = b.y AND
        // a.z = 5 the left side can become a join while the right stays in the WHERE. With OR,
        // making the join would lose the rows that pass through a.z = 5 alone, so the whole OR is
        // tested on joined rows.
        if (IsLogical(token, eoOR) && (multiple || ContainsJoins(token->Left) || ContainsJoins(token->Right)))
            return toScan();
        return ReduceBothSides(token, [this](TExpToken* side) { return ReduceNextWhereToken(side); });
    }
    if (IsComparisonNode(token)) {
        TExpToken* leftField = GetFieldToken(token->Left);
        TExpToken* rightField = GetFieldToken(token->Right);
        if (leftField && rightField) {
            if (multiple) return toScan();
            AnsiString left, right;
            ContainsMultipleDataSources(left, MaxShortString, token->Left);
            ContainsMultipleDataSources(right, MaxShortString, token->Right);
            // Two fields of one table, as in a.x = a.y, make no join. The comparison stays in the
            // WHERE tree and later filters that table like any other condition.
            if (left.empty() || right.empty() || detail::SameFileName(left, right)) return false;
            TSourceTable* a = FindSourceTable(left);
            TSourceTable* b = FindSourceTable(right);
            if (!a || !b)
                Verifier().GeneralError(
                    token, "Internal error: cannot validate table correlation names involved in join");
            // The join is recorded on one table with the other as its target, so the table that
            // comes earlier in the join order has to be the source. Two tables that already have
            // an inner join in this direction skip the checks below and just gain one more
            // condition.
            if (b->JoinOrder < a->JoinOrder) ReverseJoin(token, a, b);
            if (!a->IsJoinedTo(jtInner, b)) {
                // The tables are already linked by an outer join, in one direction or the other. A
                // WHERE condition has to be tested on the rows that join yields, unmatched ones
                // included, so it must not become an inner join of its own.
                if (a->IsJoinedTo(jtLeftOuter, b) || b->IsJoinedTo(jtLeftOuter, a)) return toScan();
                if (b->IsJoinedTo(jtInner, a)) {
                    ReverseJoin(token, a, b);
                } else if (IsTargetOfInnerJoin(b)) {
                    // Here b is already reached by another inner join. If a path from a to b
                    // exists, or a is a target as well, neither direction of the new join fits the
                    // present order, and the condition is tested on candidate rows instead.
                    if (ValidPathExists(a, b) || IsTargetOfInnerJoin(a)) return toScan();
                    // In a statement other than a SELECT, a table that is first in the join order
                    // stays first: the existing joins of b are flipped and the orders worked out
                    // again. Otherwise this join is reversed, and its target is numbered one after
                    // its source, with the tables behind it moved up.
                    if (StatementKind != skSelect && a->JoinOrder == 1) {
                        FlipJoins(jtInner, b);
                        SetJoinOrders();
                    } else {
                        ReverseJoin(token, a, b);
                        b->JoinOrder = Word(a->JoinOrder + 1);
                        b->BumpJoinOrders();
                    }
                }
            }
            // A right side that mixes a field with a constant cannot serve as a plain join column,
            // so the condition goes to the scan expression. A right side that is nothing but a
            // constant is let through by the first test.
            if (!(token->Right && token->Right->TokenType == etCONST) && ContainsConstants(token->Right))
                return toScan();
            // The comparison becomes the root of the join's own condition, so the link to its
            // former AND node is cut. Returning true then makes the caller drop its pointer, which
            // leaves the join as the only holder.
            token->Parent = nullptr;
            a->AddJoin(jtInner, token, b);
            JoinsPresent = true;
            return true;
        }
        // Puts the field on the left, so that 5 < a.x reads a.x > 5. KeepWhereFilter and
        // AddPlainScanNode recognise only comparisons in that form.
        if (!leftField && rightField) ReverseComparison(token);
        if (multiple) return toScan();
        return false;
    }
    if (token->TokenType == etEXTBINARY || token->TokenType == etFUNC) return multiple ? toScan() : false;
    return false;
}

// --- Verification --------------------------------------------------------------------------------------

namespace {

void VerifyCondition(TDataQuery& query, TExpToken* token, bool parametersPending,
                     const TExpressionVerifier::TFieldCallback& callback) {
    if (!token) return;
    TExpressionVerifier& verifier = query.Verifier();
    // The callback and its query are set on every call, because the HAVING checks install their
    // own callbacks on the query's verifier.
    verifier.SetFieldCallback(&query, callback);
    verifier.CallbackQuery = &query;
    verifier.VerifyExpression(token, true, parametersPending);
    // While parameters are pending, a type of 0 means the condition's type is not known yet. The
    // Boolean check is left to a later call made with the parameters settled.
    if (parametersPending && token->DataType == 0) return;
    verifier.CheckBooleanTypes(token, parametersPending);
    if (token->DataType != ntBoolean || token->SubType != 0) verifier.CheckBooleanTypes(token, false);
}

} // namespace

void TDataQuery::VerifyWhereExpression(bool parametersPending) {
    VerifyCondition(*this, WhereExpression.get(), parametersPending, WhereFieldCallback());
}

void TDataQuery::VerifyScanExpression(bool parametersPending) {
    VerifyCondition(*this, ScanExpression.get(), parametersPending, WhereFieldCallback());
}

bool TDataQuery::VerifyWhereExpressionFieldData(TExpToken* token) {
    TDataQuery* own = QueryOfToken(token);
    // The field belongs to another query that is a sub-select, so it stands for that query's first
    // result column. When the result is not live, the token takes the column's number and
    // accumulator type in the result table, and SourceTable is cleared because no source table
    // supplies the value.
    if (own && own != this && own->SubSelectType == stSubSelect && !own->ResultFields.Empty()) {
        TResultField* first = own->ResultFields[0];
        if (!own->LiveResult) {
            token->TableName = first->TableQualifier;
            token->FieldNumber = first->ResultFieldNumber;
            token->FieldName = first->DisplayLabel;
            token->SourceTable = nullptr;
            token->DataType = first->AccumulatorDataType;
            token->SubType = first->AccumulatorSubType;
            token->DataSize = first->AccumulatorDataSize;
            token->Decimals = first->AccumulatorDecimals;
            return true;
        }
        // With a live result only a missing name is filled in. The token is then verified by the
        // sub-query itself, against the sub-query's own tables.
        if (token->FieldName.empty()) {
            token->FieldName = first->FieldName;
            token->TableName = first->TableQualifier;
        }
    }
    return (own && own != this ? own : this)->VerifyExpressionFieldData(token);
}

// --- HAVING --------------------------------------------------------------------------------------------

bool TDataQuery::VerifyHavingExpressionFieldData(TExpToken* token) {
    // In this pass only the arguments of aggregates are looked up in the source tables. Other
    // names are accepted unchecked, since they may be result columns, and are resolved by
    // VerifyHavingExpressionResultFieldData in the bound pass.
    if (!InsideAggregate(token)) return true;
    return VerifyExpressionFieldData(token);
}

bool TDataQuery::VerifyHavingExpressionResultFieldData(TExpToken* token) {
    Word number = 0;
    TResultField* column = FindResultField(true, token->FieldName, number, token->TableName);
    // A qualified name that matches no column gets a second try without its table name. Success
    // then overwrites the token's table name with the column's own qualifier.
    if (!column && !token->TableName.empty()) column = FindResultField(true, token->FieldName, number, "");
    if (!column) return false;
    BindResultToken(token, column);
    token->TableName = column->TableQualifier;
    return true;
}

// Runs in two modes around ReduceHavingExpression. Unbound, it verifies the aggregates' arguments
// against the source tables, treats parameters as pending and skips the Boolean check. Bound, it
// ties each field to a result column, including those that replaced aggregate calls, and requires
// a Boolean condition.
void TDataQuery::VerifyHavingExpression(bool boundToResultColumns) {
    if (!HavingExpression) return;
    TExpressionVerifier& verifier = Verifier();
    SetParents(HavingExpression.get(), nullptr);
    if (boundToResultColumns)
        verifier.SetFieldCallback(this, [](void* data, TExpToken* field) {
            return static_cast<TDataQuery*>(data)->VerifyHavingExpressionResultFieldData(field);
        });
    else
        verifier.SetFieldCallback(this, [](void* data, TExpToken* field) {
            return static_cast<TDataQuery*>(data)->VerifyHavingExpressionFieldData(field);
        });
    verifier.CallbackQuery = this;
    TExpToken* root = HavingExpression.get();
    verifier.VerifyExpression(root, true, !boundToResultColumns);
    if (!boundToResultColumns) return;
    verifier.CheckBooleanTypes(root, false);
    if (root->DataType != ntBoolean || root->SubType != 0) verifier.CheckBooleanTypes(root, false);
}

bool TDataQuery::ReduceNextHavingToken(TExpToken* token) {
    if (!token) return false;
    // The call is turned in place into a field that reads the result column holding the same
    // aggregate. SUM(Amount) > 100 thus becomes a comparison of that column with 100, and the
    // total is not computed again. Being changed in place, the node keeps its position under its
    // parent.
    if (token->TokenType == etFUNC && IsAggregateOperator(token->Operator)) {
        TResultField* column = FindResultAggregateFieldForExpression(token);
        if (!column)
            Verifier().GeneralError(token, "Expression in HAVING clause not found in source columns");
        // The token keeps the call's whole text for messages and plans.
        token->Text = BuildExpressionLiteral(token);
        // The arguments may go only now: both the column search and the literal text above were
        // made from them.
        for (TExpToken* argument : token->Arguments)
            FreeExpressionTokens(argument);
        token->Arguments.clear();
        token->TokenType = etFIELD;
        token->Operator = eoNOTDEFINED;
        token->FieldName = column->DisplayLabel;
        token->TableName.clear();
        BindResultToken(token, column);
        return true;
    }
    ReduceNextHavingToken(token->Left);
    ReduceNextHavingToken(token->Right);
    for (TExpToken* argument : token->Arguments)
        ReduceNextHavingToken(argument);
    return false;
}

void TDataQuery::ReduceHavingExpression() {
    ReduceNextHavingToken(HavingExpression.get());
}

bool TDataQuery::EvaluateHavingExpression(const Byte* row) {
    if (!HavingExpression) return true;
    TExpToken* root = HavingExpression.get();
    EvaluateExpressionToken(root, row, this, ResultFieldCallback(), LocaleID);
    // A NULL outcome rejects the row, as SQL requires: only a condition that is true keeps it.
    return !root->IsNull && ExpTokenIsTrue(root);
}

// --- Application ---------------------------------------------------------------------------------------

void TDataQuery::GenerateWherePlan() {
    if (!GetGeneratePlan()) return;
    Plan("WHERE Clause Execution");
    Plan("----------------------");
    Plan();
    if (ContainsTextSearch(WhereExpression.get())) {
        Plan("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any "
             "I/O "
             "costs");
        Plan();
    }
    if (ContainsNots(WhereExpression.get())) {
        Plan("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to "
             "the "
             "need for an additional record scan to remove deleted records");
        Plan();
    }
}

void TDataQuery::EvaluateWhereExpression(bool firstPass) {
    if (!WhereExpression) return;
    // The second pass takes the conditions the first one found, with their tables and levels: only those
    // that no index serves are left to it.
    if (!firstPass && fWhereConditionsKept) {
        for (const TWhereCondition& kept : fWhereConditions)
            if (kept.Level == olNone) BuildWhereFilter(false, kept.Condition, kept.Table);
        return;
    }
    if (firstPass && fKeptWhere.Filter) {
        if (ReuseKeptWhereFilter()) return;
        // The run before left its filter in place for this one: it goes now, as at any other run's start.
        ResetAllSourceFilters();
    }
    fWhereConditions.clear();
    EvaluateNextWhereExpression(firstPass, WhereExpression.get());
    // Only a first pass leaves a list the second pass may reuse. After a second pass that walked
    // the tree itself the flag is false, so the next call collects the conditions afresh.
    fWhereConditionsKept = firstPass;
    if (firstPass) KeepWhereFilter();
}

// Takes down everything about the parameters except their values, in statement order. Two runs
// with equal lists differ at most in the values, which is what ReuseKeptWhereFilter needs to know.
std::vector<TDataQuery::TParameterShape> TDataQuery::ParameterShapes() const {
    std::vector<TParameterShape> shapes;
    shapes.reserve(Statement->Parameters().size());
    for (const TExpToken* token : Statement->Parameters())
        shapes.push_back({token->DataType, token->SubType, token->DataSize, token->Decimals, token->IsNull});
    return shapes;
}

namespace {

// A constant whose value alone changes from one run to the next: of its field's own type, not text
// (whose wildcards and case change the comparison's form), exact, and not NULL (which may change the
// condition's level).
bool PlainKeptConstant(const TExpToken& constant, const TExpToken& field) {
    return constant.TokenType == etCONST && !constant.IsNull && !constant.ValueClamped &&
           !constant.ValueTruncated && constant.ExactSide == 0 && constant.DataType == field.DataType &&
           constant.DataType != ntString && constant.DataType != ntBlob;
}

bool IsFieldComparison(const TExpToken* token) {
    return token && token->TokenType == etBINARY && token->Operator >= eoEQ && token->Operator <= eoLE &&
           token->Left && token->Left->TokenType == etFIELD && token->Right;
}

} // namespace

// Called after the first WHERE pass built its filters: keeps the filter when the WHERE is one comparison
// of a field with a parameter, answered through an index on the only table of a canned SELECT.
void TDataQuery::KeepWhereFilter() {
    fKeptWhere = {};
    // Each of these cases either brings in other queries, tables or conditions, or needs the
    // filter built anew, as a plan does to print its lines. With exactly one condition on one
    // table, replacing a single constant is enough to prepare the next run.
    if (StatementKind != skSelect || LiveResult || (SimpleFunctionResult && SingleRowResult) ||
        SubSelectType != stNone || MergeType != mtNone || !SubQueries.Empty() || !MergeQueries.Empty() ||
        SourceTables.Count() != 1 || JoinsPresent || GetGeneratePlan() || fWhereConditions.size() != 1)
        return;
    const TWhereCondition& applied = fWhereConditions.front();
    TExpToken* condition = WhereExpression.get();
    // The one applied condition must be the whole WHERE, and an index must have served it. A
    // temporary scan expression would mean that part of the work is done row by row, outside the
    // filter.
    if (applied.Condition != condition || applied.Level == olNone || TempScanExpression ||
        !IsFieldComparison(condition))
        return;
    const std::vector<TExpToken*>& parameters = Statement->Parameters();
    // The right operand must be the parameter token itself. An expression that merely contains a
    // parameter is not accepted.
    if (std::find(parameters.begin(), parameters.end(), condition->Right) == parameters.end()) return;
    TDataCursor* cursor = applied.Table ? applied.Table->Cursor : nullptr;
    if (!cursor || !cursor->Active() || cursor->GetIsRemote()) return;
    const std::vector<Cardinal> handles = cursor->GetFilterHandles();
    if (handles.size() != 1) return;
    const TFilter* filter = cursor->GetFilter(handles.front());
    TExpToken* root = filter ? filter->Expression : nullptr;
    // The filter's own tree is compared with the condition, because building the filter may have
    // rewritten it. Only a tree that is still one comparison of the same field with a plain
    // constant can take a new value in place.
    if (!filter || !filter->Active || filter->Chained || !IsFieldComparison(root) ||
        !PlainKeptConstant(*root->Right, *root->Left) || root->Left->FieldNumber != condition->Left->FieldNumber)
        return;
    // These pointers are borrowed from the cursor and its filter. The next run compares them with
    // what the cursor holds at that time before it writes through the constant.
    fKeptWhere.Table = applied.Table;
    fKeptWhere.DataTable = cursor->Table();
    fKeptWhere.Filter = filter;
    fKeptWhere.Handle = handles.front();
    fKeptWhere.Constant = root->Right;
    fKeptWhere.Level = applied.Level;
    fKeptWhere.IndexCount = cursor->GetIndexCount();
    fKeptWhere.Shapes = ParameterShapes();
}

// The kept filter takes this run's parameter value, when the parameters have the shapes they had, the
// cursor still holds that filter alone over the same table and indexes, and the new value is as plain
// as the old one. False, with nothing changed, otherwise.
bool TDataQuery::ReuseKeptWhereFilter() {
    const TKeptWhereFilter kept = std::move(fKeptWhere);
    // Whatever happens below, the filter counts as kept again only when its rebuild went through.
    fKeptWhere = {};
    TDataCursor* cursor = kept.Table->Cursor;
    if (!cursor || !cursor->Active() || cursor->Table() != kept.DataTable ||
        cursor->GetIndexCount() != kept.IndexCount || GetGeneratePlan() || SourceTables.Count() != 1 ||
        SourceTables[0] != kept.Table)
        return false;
    const TFilter* filter = cursor->GetFilter(kept.Handle);
    if (filter != kept.Filter || !filter->Active || !filter->Expression || filter->Expression->Right != kept.Constant ||
        cursor->GetFilterHandles().size() != 1 || ParameterShapes() != kept.Shapes)
        return false;
    TExpToken* condition = WhereExpression.get();
    // The new value is worked out in a separate tree, which is freed on return. The filter's
    // constant is still untouched, so a value that is not plain, such as NULL, can be refused
    // without leaving a half-changed filter.
    TExpTree fresh(EvaluateConstant(condition->Left, condition->Right, nullptr, this, QueryEvaluationCallback(),
                                    LocaleID));
    if (!PlainKeptConstant(*fresh.get(), *condition->Left)) return false;
    kept.Constant->CopyValue(*fresh.get());
    kept.Constant->Text = fresh->Text;
    cursor->ResetFilter(kept.Handle, nullptr, LocaleID, QueryEvaluationCallback(), this);
    // The list is written as a first pass would have left it. The kept level is never olNone, so
    // the second pass finds nothing left to apply.
    fWhereConditions.assign(1, TWhereCondition{condition, kept.Table, kept.Level});
    fWhereConditionsKept = true;
    fKeptWhere = kept;
    return true;
}

void TDataQuery::EvaluateNextWhereExpression(bool firstPass, TExpToken* token) {
    if (!token) return;
    AnsiString aliases;
    bool multiple = ContainsMultipleDataSources(aliases, MaxShortString, token);
    // A condition that names several tables is split at its operators until each part names one.
    // Thus a.x = 5 AND b.y = 6 gives two filters, while a.x = 5 AND a.y = 6 stays whole and gives
    // a single filter on a.
    if (multiple || aliases.find(';') != AnsiString::npos) {
        if (token->TokenType == etUNARY) {
            EvaluateNextWhereExpression(firstPass, token->Left);
            return;
        }
        if (token->TokenType == etBINARY || token->TokenType == etCOMPARE) {
            EvaluateNextWhereExpression(firstPass, token->Left);
            EvaluateNextWhereExpression(firstPass, token->Right);
            return;
        }
        ExecuteError("Internal error: table filter error");
    }
    TSourceTable* table = FindSourceTable(aliases);
    if (!table)
        ExecuteError("Internal error: table correlation name " + aliases +
                     " referenced in WHERE clause is not defined in the FROM clause");
    TOptimizeLevel level = BuildWhereFilter(firstPass, token, table);
    fWhereConditions.push_back(TWhereCondition{token, table, level});
}

void TDataQuery::PlanFilterLines(const TExpToken* condition, const TFilter* filter, TSourceTable* table) {
    if (!GetGeneratePlan()) return;
    Plan("The expression:");
    Plan();
    Plan(BuildExpressionLiteral(condition));
    Plan();
    const TExpToken* root = filter ? filter->Expression : nullptr;
    Int64 cost = root ? root->EstimatedBytes : 0;
    Plan(AnsiString(filter && filter->Rewritten ? "has been rewritten and is " : "is ") +
         GetOptimizeLevelText(filter ? filter->OptimizeLevel : olNone) + ", covers " +
         IntToStr(root ? root->EstimatedRecords : 0) + " rows or index keys, costs " +
         IntToStr(Integer(UInt64(cost) & 0xFFFFFFFFu)) + " bytes, and will be applied to the " +
         table->TableName + " table (" + table->AliasName + ") before any joins");
    Plan();
}

void TDataQuery::PlanScanLines(const TExpToken* condition, TSourceTable* table, bool outerJoin) {
    if (!GetGeneratePlan()) return;
    Plan("The expression:");
    Plan();
    Plan(BuildExpressionLiteral(condition));
    Plan();
    if (outerJoin)
        Plan("will be applied to each candidate row in the result set as the result set is generated due to "
             "the " +
             table->TableName + " table (" + table->AliasName + ") being the target of an OUTER join");
    else
        Plan("is " + GetOptimizeLevelText(olNone) + " and will be applied to each candidate row in the " +
             table->TableName + " table (" + table->AliasName + ") as the result set is generated");
    Plan();
}

// The condition's filter expression is built once (parameters and constants evaluated then): the tree
// that told the level becomes the filter's.
TOptimizeLevel TDataQuery::BuildWhereFilter(bool firstPass, TExpToken* condition, TSourceTable* table) {
    TDataCursor& cursor = *table->Cursor;
    auto build = [&] {
        return BuildNextFilterExpression(condition, this, QueryEvaluationCallback(), LocaleID, false, false);
    };
    // The flag tells a total of 0 from no filter at all. In a join the first condition without an
    // index is applied whatever it costs, and later ones are measured against the total.
    auto addCost = [&](const TFilter* filter) {
        FilterCostTotal += UInt64(filter && filter->Expression ? filter->Expression->EstimatedBytes : 0);
        FilterCostTotalSet = true;
    };
    // The cursor's estimates (index keys counted over the range) are wanted by the plan, by the running
    // total that decides the filters of a join, and to weigh the terms of an AND or OR against each other
    // (which may change their level); a single comparison without a plan or joins has no use for them:
    // its level is the same either way.
    const bool costs = GetGeneratePlan() || JoinsPresent || !IsSingleComparison(condition);
    // levelsFound: the tree comes from the probe below, whose levels (found without estimates) stand.
    auto filterWithCosts = [&](TExpToken* expression, bool levelsFound) {
        Cardinal handle =
            cursor.AddFilter(this, "", expression, true, nullptr, false, costs, false, false, levelsFound);
        const TFilter* filter = cursor.GetFilter(handle);
        addCost(filter);
        PlanFilterLines(condition, filter, table);
        cursor.ActivateFilter(handle);
    };
    // Filtering the target of a left outer join before the join would change the result. With a
    // LEFT JOIN b and b.x = 5, a row of a whose only match has b.x = 7 would count as unmatched
    // and come out with NULLs, though the WHERE should drop it. The condition is therefore tested
    // after the join.
    auto outerTarget = [&] { return JoinsPresent && IsTargetOfOuterJoin(jtLeftOuter, table); };
    auto toTempScan = [&](bool outer) {
        // A copy is handed over, so the WHERE tree keeps its condition and the pointers in
        // fWhereConditions stay good.
        AddTempScanTokens(CopyExpressionTokens(condition));
        PlanScanLines(condition, table, outer);
    };
    // Here the filter takes the whole condition, with or without an index, and no row test is
    // added. Answering olFull whatever the real level keeps the second pass, which picks only
    // olNone, from applying the condition twice.
    if (LiveResult || (SimpleFunctionResult && SingleRowResult)) {
        filterWithCosts(build(), false);
        return olFull;
    }
    // The probe owns the tree until it is released to AddFilter. On the paths that only need the
    // level, it is freed on return.
    TExpTree probe(build());
    const TOptimizeLevel level = cursor.GetExpressionOptimizeLevel(probe.get(), false);
    if (level != olNone) {
        if (!firstPass) return level;
        if (outerTarget())
            toTempScan(true);
        else
            filterWithCosts(probe.release(), true);
        return level;
    }
    // Conditions without an index wait for the second pass. By then the indexed filters are in
    // place and their total cost is known, which the comparison below needs.
    if (firstPass) return level;
    if (!JoinsPresent) {
        toTempScan(false);
        return level;
    }
    if (outerTarget()) {
        toTempScan(true);
        return level;
    }
    Cardinal handle = cursor.AddFilter(this, "", probe.release(), true, nullptr, false, true, false, false);
    const TFilter* filter = cursor.GetFilter(handle);
    UInt64 cost = UInt64(filter->Expression ? filter->Expression->EstimatedBytes : 0);
    // Scanning the table ahead of the joins pays only if it costs no more than the filters so far.
    // With a total of 40000 bytes, a filter of 90000 is dropped and its condition tested on each
    // candidate row, while one of 30000 is kept and raises the total to 70000.
    if (FilterCostTotalSet && cost > FilterCostTotal) {
        cursor.DropFilter(handle);
        toTempScan(false);
        return level;
    }
    addCost(filter);
    PlanFilterLines(condition, filter, table);
    cursor.ActivateFilter(handle);
    return level;
}

void TDataQuery::ResetAllSourceFilters() {
    for (TSourceTable* table : SourceTables) {
        // The joins give up their filter handles first, while the cursors still hold the filters
        // those handles name.
        for (TJoin* join : table->Joins)
            join->FreeJoinFilterHandle();
        if (table->Cursor && table->Cursor->Active()) table->Cursor->DropAllFilters();
    }
    // A handle of 0 makes BuildSubSelectFilter build its filter again on the next call instead of
    // resetting an old one.
    SubSelectFilterHandle = 0;
}

// --- Scan expressions and row reads ----------------------------------------------------------------------

bool TDataQuery::EvaluateScanExpression() {
    return !ScanExpression || ConditionHolds(this, ScanExpression.get());
}

// The node of the test for the token, with those below it; -1 when the token is not an AND or OR of such
// nodes or a comparison of an integer field of a source table (left) with an integer constant (right).
Integer TDataQuery::AddPlainScanNode(const TExpToken* token) {
    if (!token || (token->TokenType != etBINARY && token->TokenType != etCOMPARE)) return -1;
    TPlainScanNode node;
    node.Operator = token->Operator;
    if (token->TokenType == etBINARY && (token->Operator == eoAND || token->Operator == eoOR)) {
        const Integer at = Integer(fPlainScanTest.size());
        // The node is stored before its children, so the root always lies at index 0, where
        // PlainScanTest starts. A failure further down leaves unfinished nodes behind, which
        // EvaluateTempScanExpression clears.
        fPlainScanTest.push_back(node);
        const Integer left = AddPlainScanNode(token->Left);
        if (left < 0) return -1;
        const Integer right = AddPlainScanNode(token->Right);
        if (right < 0) return -1;
        // The node is reached by index again because the recursive calls may have grown the vector
        // and moved its elements. A reference taken earlier could dangle.
        fPlainScanTest[size_t(at)].Left = left;
        fPlainScanTest[size_t(at)].Right = right;
        return at;
    }
    if (token->Operator < eoEQ || token->Operator > eoLE) return -1;
    const TExpToken* field = token->Left;
    const TExpToken* constant = token->Right;
    if (!field || field->TokenType != etFIELD || !constant || constant->TokenType != etCONST) return -1;
    TSourceTable* table = BoundTable(field);
    if (!table || !table->Cursor || !table->Cursor->Active() || field->FieldNumber == 0 ||
        !IsPlainIntegerType(field->DataType))
        return -1;
    const Integer position = table->PositionOf(field->FieldNumber);
    if (position < 1 || position > table->Cursor->FieldCount()) return -1;
    const TFieldDefinition& definition = table->Cursor->GetFieldDefinitionByPos(position);
    // A field takes one NULL flag byte at its offset and its data right after it. At offset 10
    // with 4 data bytes, the record must hold at least 15 bytes. This check lets PlainScanTest
    // read the record directly, with no bounds test per row.
    if (definition.DataType != field->DataType || definition.DataSize < 2 ||
        Integer(definition.Offset) + 1 + definition.DataSize > table->Cursor->RecordSize())
        return -1;
    if (!constant->IsNull && (!IsPlainIntegerType(constant->DataType) || !constant->Value())) return -1;
    node.Table = table;
    if (std::find(fPlainScanTables.begin(), fPlainScanTables.end(), table) == fPlainScanTables.end())
        fPlainScanTables.push_back(table);
    node.Offset = definition.Offset;
    node.FieldType = field->DataType;
    node.ConstantNull = constant->IsNull;
    node.Constant = constant->IsNull ? 0 : PlainIntegerAt(constant->DataType, constant->Value());
    node.ExactSide = constant->ExactSide;
    fPlainScanTest.push_back(node);
    return Integer(fPlainScanTest.size()) - 1;
}

// The evaluator's answer for the node on the current records: a NULL field equals only a NULL constant
// and orders nowhere; a constant adjusted to its field's type stands beside the value it holds.
bool TDataQuery::PlainScanTest(Integer at) const {
    const TPlainScanNode& node = fPlainScanTest[size_t(at)];
    if (node.Operator == eoAND) return PlainScanTest(node.Left) && PlainScanTest(node.Right);
    if (node.Operator == eoOR) return PlainScanTest(node.Left) || PlainScanTest(node.Right);
    const Byte* record = node.Table->RecordBuffer.data();
    const bool fieldNull = record[node.Offset] == 0;
    const TExpOperator op = node.Operator;
    if (fieldNull || node.ConstantNull) {
        const bool both = fieldNull && node.ConstantNull;
        // With both sides NULL, the operators =, >= and <= hold while <>, < and > do not. With
        // only one side NULL, <> alone holds.
        return op == eoEQ || op == eoGE || op == eoLE ? both : op == eoNE && !both;
    }
    const Int64 value = PlainIntegerAt(node.FieldType, record + node.Offset + 1);
    int order = value < node.Constant ? -1 : (value > node.Constant ? 1 : 0);
    // When the values are equal, ExactSide tells on which side of the held value the real constant
    // lies. With 2 held and ExactSide 1, a field of 2 gets order -1, so < holds and = does not.
    if (order == 0 && node.ExactSide != 0) order = -node.ExactSide;
    return ComparisonHolds(op, order);
}

bool TDataQuery::EvaluateTempScanExpression() {
    if (!TempScanExpression) return true;
    if (fPlainScanState == psUnknown) {
        fPlainScanTest.clear();
        fPlainScanTables.clear();
        // The tree is examined once, on the first row after a change, and the outcome is kept for
        // the rows that follow. Any part that does not fit the plain form sends the whole
        // expression to the general evaluator.
        fPlainScanState = AddPlainScanNode(TempScanExpression.get()) == 0 ? psPlain : psTree;
        if (fPlainScanState == psTree) {
            fPlainScanTest.clear();
            fPlainScanTables.clear();
        }
    }
    if (fPlainScanState == psPlain) {
        // The tables' current records as the field reads of the tree would find them.
        bool ready = true;
        // A table without a current record buffer or an open cursor sends this row to the tree
        // evaluator. The state stays psPlain, so the next row tries the quick test again.
        for (const TSourceTable* table : fPlainScanTables)
            if (table->RecordBuffer.empty() || !table->Cursor || !table->Cursor->Active()) {
                ready = false;
                break;
            }
        if (ready) return PlainScanTest(0);
    }
    return ConditionHolds(this, TempScanExpression.get());
}

bool TDataQuery::FirstRecordRead() {
    // A condition without fields needs no row, so it is tested once before anything is read. WHERE
    // 1 = 0 ends the query here without touching the driver table.
    if (ScanExpression && !ContainsFields(ScanExpression.get()) && !EvaluateScanExpression()) return false;
    if (TempScanExpression && !ContainsFields(TempScanExpression.get()) && !EvaluateTempScanExpression())
        return false;
    return GetMasterSourceTable()->FirstRecordRead();
}

bool TDataQuery::LastRecordRead() {
    return GetMasterSourceTable()->LastRecordRead();
}

bool TDataQuery::NextRecordRead() {
    return GetMasterSourceTable()->NextRecordRead();
}

bool TDataQuery::PriorRecordRead() {
    return GetMasterSourceTable()->PriorRecordRead();
}

bool TDataQuery::RefreshRecordRead() {
    return GetMasterSourceTable()->RefreshRecordRead();
}

// --- The filter of an IN sub-query ---------------------------------------------------------------------

namespace {

// The sub-query's column as a field node of its result cursor.
TExpToken* SubQueryColumnToken(TDataQuery* sub) {
    TResultField* column = sub->ResultFields[0];
    TExpToken* token = NewQueryToken(sub, etFIELD);
    token->FieldName = column->DisplayLabel;
    token->Text = column->DisplayLabel;
    // The field number must suit the cursor the filter will run on. A live result is read through
    // the source table's numbering and types, any other result through the result table's own
    // numbers and the accumulator types.
    if (sub->LiveResult) {
        token->FieldNumber = column->SourceFieldNumber;
        token->DataType = column->DataType;
        token->SubType = column->SubType;
        token->DataSize = column->DataSize;
        token->Decimals = column->Decimals;
    } else {
        token->FieldNumber = column->ResultFieldNumber;
        token->DataType = column->AccumulatorDataType;
        token->SubType = column->AccumulatorSubType;
        token->DataSize = column->AccumulatorDataSize;
        token->Decimals = column->AccumulatorDecimals;
    }
    return token;
}

bool CaseInsensitiveText(const TExpToken* a, const TExpToken* b) {
    return a->DataType == ntString && b->DataType == ntString && IsCaseInsensitiveToken(a) &&
           IsCaseInsensitiveToken(b);
}

} // namespace

void TDataQuery::BuildSubSelectFilter(TExpToken* inNode) {
    TDataCursor* cursor = ResultCursor;
    if (!cursor || !cursor->Active() || ResultFields.Empty())
        ExecuteError("Internal error: sub-query has no result");
    TDataQuery* outer = ParentQuery ? ParentQuery : this;
    // The filter is built once, and each later call only resets it so that its constant takes the
    // value for the current outer row. This early return also keeps the plan lines from being
    // repeated for every row.
    if (SubSelectFilterHandle != 0) {
        cursor->ResetFilter(
            SubSelectFilterHandle, nullptr, outer->LocaleID,
            [](void* context, const Byte* record, TExpToken* field) {
                return static_cast<TDataQuery*>(context)->EvaluateResetFieldData(record, field);
            },
            outer);
        return;
    }
    // Argument 0 is the value on the left of the IN. It is evaluated in the outer query, while the
    // column it is compared with belongs to this sub-query, and so the membership test becomes an
    // equality filter on the result cursor.
    TExpToken* value = inNode->GetArgumentExpToken(0);
    TExpTree left(SubQueryColumnToken(this));
    TExpToken* constant =
        EvaluateConstant(left.get(), value, nullptr, outer, QueryEvaluationCallback(), outer->LocaleID);
    // ValueSource points back to the outer expression the constant was made from. That expression
    // still belongs to the IN node, so the filter's tree only refers to it.
    constant->ValueSource = value;
    auto* comparison = new TExpToken;
    comparison->TokenType = etBINARY;
    comparison->Operator = eoEQ;
    comparison->Text = "=";
    comparison->DataType = ntBoolean;
    comparison->DataSize = 2;
    comparison->Query = static_cast<TExpQuery*>(this);
    // The comparison ignores case only if both the column and the value are case-insensitive text.
    // If just one of them is, it stays a plain equality.
    if (CaseInsensitiveText(left.get(), value)) {
        comparison->TokenType = etCOMPARE;
        comparison->CaseInsensitive = true;
    }
    // The column token passes from its holder to the comparison, which is then handed whole to the
    // cursor. The parent links are set by hand because this tree never goes through SetParents.
    comparison->Left = left.release();
    comparison->Right = constant;
    comparison->Left->Parent = comparison;
    constant->Parent = comparison;
    SubSelectFilterHandle = cursor->AddFilter(this, "", comparison, true, nullptr, true, true, false, false);
    if (GetGeneratePlan()) {
        const TFilter* filter = cursor->GetFilter(SubSelectFilterHandle);
        const TExpToken* root = filter->Expression;
        Plan("Sub-Query Execution");
        Plan("-------------------");
        Plan();
        Plan("The expression:");
        Plan();
        Plan(BuildExpressionLiteral(inNode));
        Plan();
        Plan(AnsiString(filter->Rewritten ? "has been rewritten and is " : "is ") +
             GetOptimizeLevelText(filter->OptimizeLevel) + " and is estimated to cost " +
             IntToStr(root ? root->EstimatedBytes : 0) + " bytes per candidate row");
        Plan();
    }
    cursor->ActivateFilter(SubSelectFilterHandle);
}

// --- Result records --------------------------------------------------------------------------------------

bool TDataQuery::EvaluateResultFieldData(const Byte* record, TExpToken* token) {
    TDataQuery* own = QueryOfToken(token);
    // A token may belong to a query other than the one evaluating it, so the value is read through
    // its own query's result cursor.
    TDataQuery* query = own ? own : this;
    TDataCursor* cursor = query->ResultCursor;
    if (!cursor || !cursor->Active() || !record || token->FieldNumber == 0 ||
        token->FieldNumber > cursor->FieldCount()) {
        // Without an open cursor, a record or a valid field number, the token becomes a zeroed
        // NULL and evaluation goes on with that. At least one byte is reserved, so a DataSize of 0
        // still leaves a buffer that can be cleared.
        token->EnsureCapacity(std::max<Integer>(token->DataSize, 1));
        std::memset(token->Value(), 0, size_t(std::max<Integer>(token->DataSize, 1)));
        token->IsNull = true;
        return true;
    }
    ReadCursorField(*cursor, token->FieldNumber, const_cast<Byte*>(record), token);
    return true;
}
