// Result columns: the select list completed ("*" expanded), typed, named and bound; the ORDER BY, GROUP BY
// and DISTINCT lists checked against it; the decision between a live result (the driver table's own
// cursor with the columns mapped onto its fields) and a canned one; and the result table of a canned
// result with its columns, hidden working columns and indexes.

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/directory_store.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_tree_helpers.h"
#include "engine/storage/data_engine.h"
#include "platform/rtl/sysutils.h"

using namespace sql_detail;

namespace {

constexpr Integer MaxResultColumns = 1024;
// A string column's size counts one byte more than its characters: ComputedDefinition declares
// size - 1, so 513 here is the 512 characters that the error message names. Byte columns have no
// such extra byte, hence the plain 512 below.
constexpr Integer MaxResultStringSize = 513;
constexpr Integer MaxResultBytesSize = 512;

// Null goes in and comes out as null, so a column without an expression can be passed. The cast is
// needed because GetLeftMostToken takes a non-const token; the tree is only read here.
const TExpToken* LeftMost(const TExpToken* token) {
    return token ? GetLeftMostToken(const_cast<TExpToken*>(token)) : nullptr;
}

// A field definition of a result column computed by the query, of the given type.
TFieldDefinition ComputedDefinition(Word number, const AnsiString& name, Byte type, Byte subType,
                                    Integer size, Byte decimals) {
    TFieldDefinition definition{};
    definition.FieldNumber = number;
    definition.SetName(name.substr(0, MaxFieldNameLength));
    definition.DataType = type;
    // An autoincrement source gives a plain number here: a computed column holds values the query
    // produced and must not generate its own.
    definition.SubType = subType == sbAutoInc ? 0 : subType;
    // The size of a string includes its extra byte, so 513 declares 512 characters. Sizes of 0 and
    // 1 both declare 1, because a string field needs at least one character.
    if (type == ntString) definition.DeclaredSize = Word(std::max<Integer>(size - 1, 1));
    if (type == ntBytes || type == ntVarBytes) definition.DeclaredSize = Word(std::max<Integer>(size, 1));
    if (type == ntBCD) definition.DeclaredDecimals = decimals;
    // Storage size and decimals are derived last, from the type and declared sizes set above;
    // calling these any earlier would work on zeroes.
    UpdateFieldSize(definition);
    UpdateFieldDecimals(definition);
    return definition;
}

} // namespace

// Hidden aggregate columns are appended behind the visible ones by VerifyResultFields, so after
// that step the count is also the index of the first hidden column, and positions 1 to count are
// the ones a statement may name.
Integer TDataQuery::VisibleResultFieldCount() const {
    Integer count = 0;
    for (const TResultField* column : ResultFields)
        if (!column->ExtractedAggregate) ++count;
    return count;
}

// --- Names ---------------------------------------------------------------------------------------------

AnsiString TDataQuery::AppendUniqueFieldID(const AnsiString& base, const AnsiString& number) {
    AnsiString suffix = "_" + number;
    if (base.size() + suffix.size() <= size_t(MaxFieldNameLength)) return base + suffix;
    // When the name is too long, its front is cut and its tail kept, so the suffix always fits
    // whole. With a suffix of "_12" the last MaxFieldNameLength - 3 characters of the base remain.
    size_t keep = size_t(MaxFieldNameLength) - suffix.size();
    return base.substr(base.size() - keep) + suffix;
}

// Returns the alias, or a name built from the calculation and the source, made unique among the
// columns before columnIndex. Those must already carry their final DisplayLabel, so the caller
// names columns from left to right; later columns are then checked against this one.
AnsiString TDataQuery::GetUniqueResultName(const AnsiString& sourceName, const AnsiString& alias,
                                           Integer columnIndex, TResultCalculation calculation) {
    AnsiString name =
        alias.size() > size_t(MaxFieldNameLength) ? alias.substr(alias.size() - MaxFieldNameLength) : alias;
    if (name.empty()) {
        // Both tables are indexed by the numeric value of the calculation, so a change to the
        // order of TResultCalculation must be made in both. Sources "Price" and none give "Sum Of
        // Price" and "Sum Of Expr" for entry 1.
        static const char* const prefixes[] = {"",          "Sum Of ",     "Running Sum Of ", "Min Of ",
                                               "Max Of ",   "Average Of ", "StdDev Of ",      "",
                                               "Count Of ", "List Of "};
        static const char* const unnamed[] = {
            "Expression",      "Sum Of Expr",    "Running Sum Of Expr", "Min Of Expr",   "Max Of Expr",
            "Average Of Expr", "StdDev Of Expr", "Expression",          "Count Of Expr", "List of Expr"};
        name = sourceName.empty() ? AnsiString(unnamed[calculation]) : prefixes[calculation] + sourceName;
        if (name.size() > size_t(MaxFieldNameLength)) name = name.substr(name.size() - MaxFieldNameLength);
    }
    AnsiString candidate = name;
    // Each try starts from the unchanged name, so numbers do not pile up: a third "Sum Of Price"
    // goes from "Sum Of Price_1" to "Sum Of Price_2". Comparison ignores case, and the names
    // RecordID and RecordHash are refused even for the first column.
    for (Integer n = 1;; ++n) {
        bool clash = SameText(candidate, "RecordID") || SameText(candidate, "RecordHash");
        for (Integer i = 0; i < columnIndex && !clash; ++i)
            if (SameText(ResultFields[i]->DisplayLabel, candidate)) clash = true;
        if (!clash) return candidate;
        candidate = AppendUniqueFieldID(name, IntToStr(n));
    }
}

// --- The select list -----------------------------------------------------------------------------------

void TDataQuery::AddAllResultFields(TSourceTable* table, Integer& position, Integer line, Integer column) {
    // Builds one result column for each field of the table that is not hidden, with a field token
    // as if the statement had named it. The tokens take the place of the star in the text, so
    // later errors about them point there.
    TDataCursor& cursor = *table->Cursor;
    // Field positions count from 1, and position and FieldNumber are different things: the loop
    // walks positions, while the column remembers the number.
    for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        if (field_mapping::Hidden(field)) continue;
        auto* result = new TResultField(this);
        result->FieldName = field.Name();
        result->TableQualifier = table->AliasName;
        result->SourceTable = table;
        result->SourceFieldNumber = field.FieldNumber;
        result->DataType = field.DataType;
        result->SubType = field.SubType;
        result->DataSize = field.DataSize;
        result->Decimals = field.DataDecimals;
        result->ExpressionText = field.Name();
        auto* token = NewQueryToken(this, etFIELD);
        token->FieldName = field.Name();
        token->TableName = table->AliasName;
        token->Text = field.Name();
        token->Line = line;
        token->Column = column;
        result->Expression.reset(token);
        // Position is the caller's own loop index. Moving it past each insertion lets the caller
        // go on behind the expansion and keeps the fields in table order.
        ResultFields.Insert(position++, result);
    }
}

// Rewrites each aggregate call inside this column's expression into a reference to the hidden
// column that computes it. The hidden columns must already have their DisplayLabel and number,
// because the rewritten token is bound by them.
void TDataQuery::VerifyAggregateResultFields(TResultField* column) {
    for (TResultField* hidden : ResultFields) {
        if (!hidden->ExtractedAggregate || !hidden->ExtractedFrom) continue;
        TExpToken* call = hidden->ExtractedFrom;
        // Only the calls inside this column's tree.
        const TExpToken* up = call;
        // A call belongs to this column if climbing its parents reaches the root of the column's
        // tree; running off the top means it sits in another column and is left for that column's
        // turn.
        while (up && up != column->Expression.get())
            up = up->Parent;
        if (!up) continue;
        // The token keeps the call's whole text for messages and plans.
        call->Text = BuildExpressionLiteral(call);
        // The arguments can go only after the text above was built from them. From here on the
        // hidden column's own expression is the one that computes the aggregate.
        for (TExpToken* argument : call->Arguments)
            FreeExpressionTokens(argument);
        call->Arguments.clear();
        call->TokenType = etFIELD;
        call->Operator = eoNOTDEFINED;
        call->FieldName = hidden->DisplayLabel;
        call->TableName.clear();
        BindResultToken(call, hidden);
        // Clearing the link marks the call as rewritten, so a later pass over the columns skips
        // it.
        hidden->ExtractedFrom = nullptr;
    }
}

// Completes the select list in steps that depend on each other: expansion fixes the positions,
// typing needs the whole list, naming needs the final order, and the rewriting of aggregate calls
// needs the names. The ORDER BY, GROUP BY and live checks read the numbers, types and flags set
// here, so they come afterwards. A hidden column already in the list is not added twice.
void TDataQuery::VerifyResultFields() {
    // 1. The hidden aggregate columns follow the visible ones.
    for (TResultField* hidden : HiddenAggregateFields)
        if (ResultFields.IndexOf(hidden) < 0) ResultFields.Add(hidden);
    // 2. "*" becomes the visible fields of its table, or of every table in statement order.
    for (Integer i = 0; i < ResultFields.Count();) {
        TResultField* column = ResultFields[i];
        // A star with a calculation, as in COUNT(*), is a single column and is not expanded.
        if (column->FieldName != "*" || column->Calculation != rcNone) {
            ++i;
            continue;
        }
        TExpToken* star = column->Expression.get();
        // DerivedLabel is false when the label was written in the statement, and one alias cannot
        // name several columns.
        if (!column->DerivedLabel)
            VerifierError("Invalid use of column correlation name " + column->DisplayLabel, star->Line,
                          star->Column);
        std::vector<TSourceTable*> tables;
        if (!column->TableQualifier.empty()) {
            TSourceTable* table = FindSourceTable(column->TableQualifier);
            if (!table) Verifier().ExpectedTokenTypesError(star, TokenKindBit(etFIELD));
            tables.push_back(table);
        } else {
            tables.assign(SourceTables.begin(), SourceTables.end());
            // The sort is stable, so tables with equal output order stay in the order they have in
            // SourceTables.
            std::stable_sort(tables.begin(), tables.end(), CompareOutputOrders);
        }
        // The star token belongs to the column deleted on the next line, so its place in the text
        // is copied first.
        Integer line = star->Line, col = star->Column;
        // Taking the star out leaves i at the gap. For a list A, *, B and a table of three visible
        // fields, i is 1, the fields land at 1, 2 and 3, and i ends at 4, where B now is. Hidden
        // aggregates stay behind everything inserted.
        delete ResultFields.Extract(i);
        for (TSourceTable* table : tables)
            AddAllResultFields(table, i, line, col);
    }
    // 3. At most 1,024 columns.
    if (ResultFields.Count() > MaxResultColumns) {
        const TExpToken* at = LeftMost(ResultFields[MaxResultColumns]->Expression.get());
        VerifierError("Maximum number of columns (1024) exceeded", at ? at->Line : 0, at ? at->Column : 0);
    }
    // 4. Types.
    TExpressionVerifier& verifier = Verifier();
    for (TResultField* column : ResultFields) {
        TExpToken* expression = column->Expression.get();
        if (!expression) continue;
        verifier.SetFieldCallback(this, WhereFieldCallback());
        verifier.CallbackQuery = this;
        if (!(expression->TokenType == etFIELD && expression->FieldName == "*"))
            verifier.VerifyExpression(expression, false, true);
        // A column has two types. DataType describes what is read: the column's expression, or the
        // argument of an aggregate. The Accumulator fields describe what the result stores, taken
        // from the aggregate call as a whole. COUNT(*) has no argument to take a type from, so it
        // reads as a 4-byte integer.
        const TExpToken* typed = expression;
        if (column->Calculation != rcNone) {
            const TExpToken* argument = expression->GetArgumentExpToken(0);
            if (argument && !(argument->TokenType == etFIELD && argument->FieldName == "*"))
                typed = argument;
            else
                typed = nullptr;
            column->AccumulatorDataType = expression->DataType;
            column->AccumulatorSubType = expression->SubType == sbAutoInc ? Byte(0) : expression->SubType;
            column->AccumulatorDataSize = Word(std::min<Integer>(expression->DataSize, MaxResultStringSize));
            column->AccumulatorDecimals = expression->Decimals;
            // A standard deviation is stored as an 8-byte float whatever type its argument has.
            if (column->Calculation == rcStdDev) {
                column->AccumulatorDataType = ntFloat;
                column->AccumulatorSubType = 0;
                column->AccumulatorDataSize = 8;
            }
        }
        if (typed) {
            column->DataType = typed->DataType;
            column->SubType = typed->SubType;
            // The size is clamped before it is narrowed to 16 bits. Without that, 65600 would wrap
            // to 64 and pass the size check below; clamped to 65535, it is refused. A negative
            // size becomes 0, which for strings and bytes is replaced by the maximum.
            column->DataSize = Word(std::min<Integer>(std::max<Integer>(typed->DataSize, 0), 0xFFFF));
            column->Decimals = typed->Decimals;
        } else {
            column->DataType = ntInteger;
            column->SubType = 0;
            column->DataSize = 4;
            column->Decimals = 0;
        }
        // Without an aggregate the stored value is the value read, so both descriptions agree.
        if (column->Calculation == rcNone) {
            column->AccumulatorDataType = column->DataType;
            column->AccumulatorSubType = column->SubType;
            column->AccumulatorDataSize = column->DataSize;
            column->AccumulatorDecimals = column->Decimals;
        }
        // Either side can be the BLOB: a list aggregate may store one while reading another type.
        // The computed flag alone rules out a live result, since a BLOB field read directly can
        // still be shown by the table's cursor.
        if (column->DataType == ntBlob || column->AccumulatorDataType == ntBlob) {
            HasBlobResultColumns = true;
            if (column->IsExpression || column->Calculation == rcList) HasComputedBlobColumns = true;
        }
        const TExpToken* at = LeftMost(expression);
        switch (column->DataType) {
        case ntString:
            if (column->DataSize > MaxResultStringSize)
                VerifierError("Maximum field size (512) exceeded for column expression " +
                                  column->ExpressionText,
                              at->Line, at->Column);
            // A size of 0 or 1 leaves no room for characters, so the length is not known and the
            // maximum is used. The accumulator was copied earlier and has to follow, but only if
            // it holds a string: the count of such a string keeps its own integer size.
            if (column->DataSize <= 1) {
                column->DataSize = MaxResultStringSize;
                if (column->Calculation == rcNone || column->AccumulatorDataType == ntString)
                    column->AccumulatorDataSize = MaxResultStringSize;
            }
            break;
        case ntBytes:
        case ntVarBytes:
            if (column->DataSize > MaxResultBytesSize)
                VerifierError("Maximum field size (512) exceeded for column expression " +
                                  column->ExpressionText,
                              at->Line, at->Column);
            // Bytes have no extra byte, so only 0 means an unknown length here.
            if (column->DataSize == 0) {
                column->DataSize = MaxResultBytesSize;
                if (column->Calculation == rcNone) column->AccumulatorDataSize = MaxResultBytesSize;
            }
            break;
        case ntUnknown:
            VerifierError("Invalid column expression", at->Line, at->Column);
        default:
            break;
        }
    }
    // 5. Names and bindings.
    for (Integer i = 0; i < ResultFields.Count(); ++i) {
        TResultField* column = ResultFields[i];
        // Result numbers run from 1 without gaps, so the column with number n is ResultFields[n -
        // 1]. The position lists and the result table both rely on this.
        column->ResultFieldNumber = Word(i + 1);
        AnsiString sourceName;
        if (column->Calculation != rcNone) {
            HasAggregateColumns = true;
            if (column->CountAll) {
                // COUNT(*) reads no field of its own. It is tied to the first named field of its
                // table where one is found, so the column still has a source; finding none is not
                // an error.
                TSourceTable* table = FindSourceTable(column->TableQualifier);
                Word number = 0;
                AnsiString name;
                if (table && table->FindFirstFieldName(number, name)) {
                    column->SourceTable = table;
                    column->SourceFieldNumber = number;
                }
                sourceName = "*";
            }
        } else if (!(column->IsExpression && !ContainsFieldsOutsideAggregates(column->Expression.get()))) {
            // Set by plain fields and by expressions that read a field outside an aggregate call.
            // SUM(A) + 1 does not set it, SUM(A) + B does. The test needs the aggregate calls
            // still in the tree, so it must run before step 6 turns them into field tokens.
            HasColumnsOutsideAggregates = true;
        }
        if (!column->IsExpression && !column->CountAll) {
            Word number = 0;
            TSourceTable* table =
                FindSourceTableForField(column->TableQualifier, column->FieldName, number, true);
            // For an aggregate the error is placed at its argument, as that is the name that could
            // not be resolved.
            if (!table || number == 0) {
                TExpToken* field = column->Expression.get();
                if (column->Calculation != rcNone && field) field = field->GetArgumentExpToken(0);
                Verifier().ExpectedTokenTypesError(field ? field : column->Expression.get(),
                                                   TokenKindBit(etFIELD));
            }
            column->SourceTable = table;
            column->SourceFieldNumber = number;
            // Filling in the alias lets a qualified name in ORDER BY or GROUP BY find a column
            // that was written without its table, because FindResultField compares the qualifier.
            if (column->TableQualifier.empty()) column->TableQualifier = table->AliasName;
            sourceName = column->FieldName;
        }
        // A derived label is passed as empty, so the name is built from the source; a label
        // written in the statement is kept and only numbered when it clashes.
        column->DisplayLabel = GetUniqueResultName(
            sourceName, column->DerivedLabel ? AnsiString() : column->DisplayLabel, i, column->Calculation);
    }
    // 6. Aggregate calls inside expressions read their hidden columns.
    if (HasAggregateExpressionColumns)
        for (TResultField* column : ResultFields)
            if (column->AggregateExpression) VerifyAggregateResultFields(column);
    // 7. Aggregates beside plain columns need GROUP BY.
    if (HasAggregateColumns && HasColumnsOutsideAggregates && !GroupByPresent) {
        // Aggregates written as columns of their own are reported first. Hidden ones are skipped
        // because the user never wrote them as columns; the second loop reports the expression
        // that contains them.
        for (TResultField* column : ResultFields) {
            if (column->Calculation == rcNone || column->ExtractedAggregate) continue;
            const TExpToken* at = LeftMost(column->Expression.get());
            VerifierError("Invalid use of aggregate function(s), the necessary GROUP BY clause is missing",
                          at->Line, at->Column);
        }
        for (TResultField* column : ResultFields) {
            if (!column->AggregateExpression) continue;
            const TExpToken* at = LeftMost(column->Expression.get());
            VerifierError("Invalid use of aggregate function(s), the necessary GROUP BY clause is missing",
                          at->Line, at->Column);
        }
    }
    // 8. An IN sub-query gives one column.
    if (SubSelectType == stSubSelect && VisibleResultFieldCount() > 1) {
        // The second entry is a visible column here, since more than one is visible and hidden
        // ones stand behind them. A sub-query such as SELECT SUM(A) + SUM(B) passes, as its hidden
        // sums are not counted.
        const TExpToken* at = LeftMost(ResultFields[1]->Expression.get());
        VerifierError("The number of columns in an IN sub-query cannot be more than 1", at->Line, at->Column);
    }
    // 9. Merged queries give the same columns.
    Integer visible = VisibleResultFieldCount();
    // The merged queries must have been through this method themselves, because their column
    // counts and accumulator types are read here.
    for (TDataQuery* merge : MergeQueries) {
        Integer other = merge->VisibleResultFieldCount();
        if (other != visible) {
            // The error points at the first surplus column, or at the last one if there are too
            // few. With 3 columns here, a merged query of 5 is reported at index 3 and one of 2 at
            // index 1.
            TResultField* at =
                merge->ResultFields[other > visible ? visible : std::max<Integer>(other - 1, 0)];
            const TExpToken* token = LeftMost(at->Expression.get());
            VerifierError(
                "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must "
                "match",
                token->Line, token->Column);
        }
        // The flag covers this query's columns only. A BLOB that appears just in the merged query
        // is caught by the comparison of types below.
        if (HasBlobResultColumns && (merge->MergeType == mtUnion || merge->MergeType == mtIntersect ||
                                     merge->MergeType == mtExcept)) {
            const TExpToken* token = LeftMost(merge->ResultFields[0]->Expression.get());
            VerifierError(
                "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on "
                "queries containing BLOB columns",
                token->Line, token->Column);
        }
        for (Integer i = 0; i < visible; ++i) {
            TResultField* mine = ResultFields[i];
            TResultField* theirs = merge->ResultFields[i];
            // Two temporary tokens carry the stored types into the verifier's check for an
            // equality, so columns may be merged if they could be compared. Both take the position
            // of the merged query's column, and errors therefore point into that query.
            TExpToken left, right;
            left.DataType = mine->AccumulatorDataType;
            left.SubType = mine->AccumulatorSubType;
            right.DataType = theirs->AccumulatorDataType;
            right.SubType = theirs->AccumulatorSubType;
            const TExpToken* at = LeftMost(theirs->Expression.get());
            left.Line = right.Line = at->Line;
            left.Column = right.Column = at->Column;
            if ((left.DataType == ntBlob) != (right.DataType == ntBlob)) {
                // A BLOB meets a column of another type: the merged query's column is named with the type
                // its place asks for (a BLOB, or this query's type).
                right.Text = theirs->ExpressionText;
                // The set has one bit for each accepted type and subtype. For an integer column
                // here that meets a BLOB there, only the integer bit and this column's subtype bit
                // are set.
                const TExpTypeSet wanted =
                    left.DataType == ntBlob
                        ? TExpTypeSet{DWord(1u << ntBlob), UInt64((1ull << 0) | (1ull << sbMemo) | (1ull << sbGraphic))}
                        : TExpTypeSet{DWord(1u << left.DataType), UInt64(1ull << left.SubType)};
                Verifier().ExpectedTypesError(&right, wanted);
            }
            Verifier().CheckBinaryTypes(eoEQ, &left, &right, false);
        }
    }
}

// The first match in list order wins. An unqualified name may be a field name or a display label;
// a qualified one is compared with the field name only. When nothing matches, resultFieldNumber
// keeps the value the caller gave it.
TResultField* TDataQuery::FindResultField(bool allowAggregates, const AnsiString& fieldName,
                                          Word& resultFieldNumber, const AnsiString& tableQualifier) const {
    for (TResultField* column : ResultFields) {
        if (!allowAggregates && column->Calculation != rcNone) continue;
        bool match = tableQualifier.empty()
                         ? SameText(column->FieldName, fieldName) || SameText(column->DisplayLabel, fieldName)
                         : detail::SameFileName(column->TableQualifier, tableQualifier) &&
                               SameText(column->FieldName, fieldName);
        if (match) {
            resultFieldNumber = column->ResultFieldNumber;
            return column;
        }
    }
    return nullptr;
}

// Compares whole expressions rather than names, and looks at hidden columns as well, so an
// aggregate that was extracted from an expression can be reused.
TResultField* TDataQuery::FindResultAggregateFieldForExpression(TExpToken* token) const {
    for (TResultField* column : ResultFields)
        if (column->Calculation != rcNone && CompareExpressionTokens(column->Expression.get(), token))
            return column;
    return nullptr;
}

namespace {

// Brings each item of an ORDER BY or GROUP BY list to a valid ColumnPosition, whether it was
// written as a number or a name, so later code reads only the position. The column numbers must
// already be set by VerifyResultFields.
template <class TItem>
void VerifyPositionList(TDataQuery& query, TOwnedList<TItem>& items, const char* what) {
    if (items.Count() > 1024) {
        const TExpToken* at = GetLeftMostToken(items[1024]->Expression.get());
        query.VerifierError(AnsiString("Maximum number of ") + what + " columns (1024) exceeded", at->Line,
                            at->Column);
    }
    Integer visible = query.VisibleResultFieldCount();
    for (TItem* item : items) {
        TResultField* column = nullptr;
        if (item->ColumnPosition != 0 || item->FieldName.empty()) {
            // The limit is the visible count, so a number cannot reach a hidden aggregate column.
            // An item with neither position nor name also ends here, as position 0.
            if (item->ColumnPosition < 1 || item->ColumnPosition > visible)
                query.Verifier().ExpectedExpressionError(item->Expression.get(), "column number");
            column = query.ResultFields[item->ColumnPosition - 1];
            // The stored type decides, not the type read, because the sort or group key is built
            // on the field of the result table.
            if (column->AccumulatorDataType == ntBlob)
                query.Verifier().GeneralError(item->Expression.get(),
                                              AnsiString("Invalid ") + what + " BLOB column number");
        } else {
            Word number = 0;
            // The lookup passes over aggregate columns, so an item that means one has to arrive
            // with its position already set.
            column = query.FindResultField(false, item->FieldName, number, item->TableQualifier);
            if (!column || column->ExtractedAggregate)
                query.Verifier().ExpectedExpressionError(item->Expression.get(), "column name");
            item->ColumnPosition = number;
            if (column->AccumulatorDataType == ntBlob)
                query.Verifier().GeneralError(item->Expression.get(),
                                              AnsiString("Invalid ") + what + " BLOB column name");
        }
    }
}

} // namespace

void TDataQuery::VerifyOrderByFields() {
    VerifyPositionList(*this, OrderByFields, "ORDER BY");
}

void TDataQuery::VerifyGroupByFields() {
    VerifyPositionList(*this, GroupByFields, "GROUP BY");
}

// Looks at the whole list, hidden aggregate columns included, and refuses any that stores a BLOB.
void TDataQuery::VerifyDistinctFields() {
    if (ResultFields.Count() > MaxResultColumns) {
        const TExpToken* at = LeftMost(ResultFields[MaxResultColumns]->Expression.get());
        VerifierError("Maximum number of DISTINCT columns (1024) exceeded", at->Line, at->Column);
    }
    for (TResultField* column : ResultFields)
        if (column->AccumulatorDataType == ntBlob)
            Verifier().GeneralError(column->Expression.get(), "Invalid DISTINCT BLOB column");
}

// --- Live or canned ------------------------------------------------------------------------------------

void TDataQuery::CheckForLiveOrderBy() {
    // Decides whether an index of the driver table already gives the wanted order. All three
    // answers are cleared first, so a query that is prepared again does not keep an old index
    // position.
    LiveOrderBy = false;
    LiveOrderByIndexPos = 0;
    LiveOrderByExpression = false;
    if (!OrderByPresent || OrderByFields.Empty()) return;
    TSourceTable* master = GetMasterSourceTable();
    // The wanted order is described as an index definition, so the cursor can compare it directly
    // with each of its own.
    TIndexDefinition wanted{};
    bool served = master != nullptr;
    Integer count = std::min<Integer>(OrderByFields.Count(), MaxIndexFields);
    for (Integer i = 0; i < count; ++i) {
        TOrderByField* item = OrderByFields[i];
        TResultField* column = item->ColumnPosition >= 1 && item->ColumnPosition <= ResultFields.Count()
                                   ? ResultFields[item->ColumnPosition - 1]
                                   : nullptr;
        // No index of the table can hold a computed value, so the search ends here, and the flag
        // keeps CanReturnLiveResult from accepting the order.
        if (!column || column->IsExpression || column->Calculation != rcNone) {
            LiveOrderByExpression = true;
            return;
        }
        // A column of another table rules out the index but does not end the loop, because a later
        // computed column must still set LiveOrderByExpression.
        if (column->SourceTable != master) served = false;
        // Indexes name the table's own field numbers, so the column's position in the select list
        // must not be used here.
        wanted.KeyFields[i] = column->SourceFieldNumber;
        wanted.DescendingFields[i] = item->Descending ? 1 : 0;
        if (item->Descending) wanted.Descending = 1;
    }
    wanted.FieldCount = Byte(count);
    wanted.CaseInsensitive = OrderByNoCase ? 1 : 0;
    if (!MergeQueries.Empty() || !served) return;
    TDataCursor& cursor = *master->Cursor;
    // An IN sub-query whose order was not written by the user only needs the index for its fields,
    // so the direction of each is ignored.
    bool checkDescending = !(SubSelectType == stSubSelect && ImplicitOrderBy);
    // Slot 0 is the primary index and GetIndexCount does not include it, hence the inclusive upper
    // bound. The first slot that fits is taken.
    for (Integer slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
        const TIndexDefinition& candidate = cursor.GetIndexDefinition(slot);
        // The per-field flags of an index with one direction may be left clear: its own flag holds.
        TIndexDefinition index = candidate;
        if (index.Descending && CountKeyFields(index) > 0) {
            bool anyField = false;
            for (Integer f = 0; f < CountKeyFields(index); ++f)
                if (index.DescendingFields[f]) anyField = true;
            // With two key fields and flags 0, 0 the working copy becomes 1, 1 and can match ORDER
            // BY A DESC, B DESC. An index with at least one flag set is left as it is, since its
            // fields then state their own directions.
            if (!anyField)
                for (Integer f = 0; f < CountKeyFields(index); ++f)
                    index.DescendingFields[f] = 1;
        }
        if (cursor.CompareIndexDefinitions(wanted, index, checkDescending, true)) {
            LiveOrderBy = true;
            LiveOrderByIndexPos = Byte(slot);
            return;
        }
    }
}

// The name is put through a temporary source table, so it is split into database and table the
// same way as the names it is compared with.
bool TDataQuery::SameSourceTable(const AnsiString& tableName) const {
    TSourceTable probe(const_cast<TDataQuery*>(this));
    probe.SetTableName(tableName);
    for (const TSourceTable* table : SourceTables)
        if (detail::SameFileName(table->DatabaseName, probe.DatabaseName) &&
            detail::SameFileName(table->TableName, probe.TableName))
            return true;
    return false;
}

bool TDataQuery::CanReturnLiveResult() {
    // A live result shows the table's own rows, so whatever joins, merges, drops or computes rows
    // across the table forces a canned one. The flags come from VerifyResultFields and
    // CheckForLiveOrderBy, which must have run.
    if (!RequestLive || !TargetTableName.empty() || Distinct || JoinsPresent || SourceTables.Count() != 1)
        return false;
    if (GroupByPresent || Grouped || HasAggregateColumns || HavingPresent) return false;
    if (OrderByPresent && (!LiveOrderBy || LiveOrderByExpression)) return false;
    // TopCount is negative when no row limit was given; a limit of 0 therefore counts as a limit.
    if (HasComputedBlobColumns || TopCount >= 0 || !MergeQueries.Empty() || !SubQueries.Empty()) return false;
    switch (SubSelectType) {
    case stNone:
        return true;
    case stSubSelect:
        return !HasExpressionColumns;
    case stInsertSelect: {
        if (!ParentQuery) return false;
        TSourceTable* target = ParentQuery->GetMasterSourceTable();
        if (!target) return false;
        // Reading live from the table being inserted into could meet the rows just added, so a
        // source equal to the target gets a canned result, which is complete before the inserting
        // starts.
        for (const TSourceTable* table : SourceTables)
            if (detail::SameFileName(table->DatabaseName, target->DatabaseName) &&
                detail::SameFileName(table->TableName, target->TableName))
                return false;
        return true;
    }
    }
    return false;
}

bool TDataQuery::CanReturnSingleRowResult() const {
    // Aggregates with nothing read beside them collapse to one row. Constant expressions do not
    // matter, because they leave HasColumnsOutsideAggregates unset.
    return HasAggregateColumns && !HasColumnsOutsideAggregates;
}

bool TDataQuery::CanReturnSimpleFunctionResult() {
    // Tells whether the select list and the tables have a form that needs no pass over the rows:
    // COUNT(*) alone, or MIN or MAX of a field that leads an index. Filters are not looked at
    // here. Position 0 remains for COUNT(*).
    SimpleFunctionIndexPos = 0;
    // The second count also excludes hidden aggregate columns, which would need computing of their
    // own.
    if (!SubQueries.Empty() || SourceTables.Count() != 1 || VisibleResultFieldCount() != 1 ||
        ResultFields.Count() != 1)
        return false;
    TResultField* column = ResultFields[0];
    if (column->CountAll) return true;
    if ((column->Calculation != rcMin && column->Calculation != rcMax) || column->IsExpression) return false;
    TDataCursor& cursor = *GetMasterSourceTable()->Cursor;
    Word number = column->SourceFieldNumber;
    Integer slot = 0;
    // Slot receives the index found for this one field. Without one, the lowest or highest value
    // cannot be read from the end of an index.
    if (!cursor.IndexAvailableForFields(1, &number, slot, false, false)) return false;
    SimpleFunctionIndexPos = Byte(slot);
    return true;
}

// The live cursor shows the select list in its order. Columns keep the numbers of the fields they read,
// and every field of the table that no column shows stays behind them, hidden: filters, calculated
// columns and index choices all name the table's own field numbers.
void TDataQuery::SetupLiveMapping() {
    TSourceTable* master = GetMasterSourceTable();
    TDataCursor& cursor = *master->Cursor;
    bool serving = GetDataSession().GetIsServer();
    AnsiString databaseName = serving ? master->Database->Name() : master->Database->Path();
    // The definitions are copied before the mapping replaces them. Next ends as the highest field
    // number in use, so each ++next further down gives a number that no field of the table has.
    std::vector<TFieldDefinition> physical;
    Word next = 0;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
        physical.push_back(cursor.GetFieldDefinitionByPos(i));
        next = std::max(next, physical.back().FieldNumber);
    }
    std::vector<TFieldDefinition> mapping;
    // One element longer than the list of fields because it is indexed by position, which starts
    // at 1; element 0 is not used.
    std::vector<bool> shown(physical.size() + 1, false);
    auto usedNumber = [&](Word number) {
        return std::any_of(mapping.begin(), mapping.end(),
                           [&](const TFieldDefinition& d) { return d.FieldNumber == number; });
    };
    for (TResultField* column : ResultFields) {
        TFieldDefinition definition{};
        if (column->IsExpression) {
            definition = ComputedDefinition(++next, column->DisplayLabel, column->DataType, column->SubType,
                                            column->DataSize, column->Decimals);
            definition.Calculated = 1;
            field_mapping::SetExpression(definition, column->Expression.get());
            // Source number 0 says that no field of the table stands behind this column; its value
            // comes from the expression.
            field_mapping::SetSourceNumber(definition, 0);
        } else {
            Integer at = master->PositionOf(column->SourceFieldNumber);
            definition = physical[size_t(at - 1)];
            shown[size_t(at)] = true;
            // The origin is composed while the definition still has the field's own name, since
            // SetName below replaces it with the label.
            AnsiString origin = master->TableName + "." + definition.Name();
            field_mapping::SetOriginName(definition, origin);
            field_mapping::SetSourceNumber(definition, definition.FieldNumber);
            field_mapping::SetOriginDatabase(definition, databaseName);
            definition.SetName(column->DisplayLabel.substr(0, MaxFieldNameLength));
            // A field selected twice needs two numbers. In a table with fields 1 to 5, SELECT
            // Name, Name with Name as field 2 gives columns 2 and 6; both keep source number 2,
            // because that was set before this line.
            if (usedNumber(definition.FieldNumber)) definition.FieldNumber = ++next;
        }
        mapping.push_back(definition);
    }
    for (size_t i = 0; i < physical.size(); ++i) {
        if (shown[i + 1]) continue;
        TFieldDefinition definition = physical[i];
        field_mapping::SetHidden(definition, true);
        field_mapping::SetSourceNumber(definition, definition.FieldNumber);
        AnsiString name = definition.Name();
        bool clash = std::any_of(mapping.begin(), mapping.end(),
                                 [&](const TFieldDefinition& d) { return SameText(d.Name(), name); });
        // A label may equal the name of a field that is not selected. For SELECT Price AS Cost in
        // a table whose field 4 is called Cost, the hidden field becomes Sys__Live__4 and Cost
        // stays free for the label.
        if (clash) definition.SetName("Sys__Live__" + IntToStr(definition.FieldNumber));
        mapping.push_back(definition);
    }
    cursor.SetFieldMapping(mapping);
}

// --- The result table ----------------------------------------------------------------------------------

TTableStructure TDataQuery::TableOptions() const {
    // Only the general options of the table are filled in here; CreateResultTable adds fields,
    // indexes and sizes.
    TTableStructure structure;
    structure.LocaleID = LocaleID;
    structure.UserMajorVersion = UserMajorVersion;
    structure.UserMinorVersion = UserMinorVersion;
    structure.Encrypted = Encrypted;
    structure.Password = Password;
    structure.Description = Description;
    structure.LastAutoIncValue = 0;
    return structure;
}

void TDataQuery::CreateResultTable() {
    // Builds the fields first, then the indexes that refer to them by number, then the page size
    // that depends on both, and creates the table last. The hidden flags are applied to the open
    // cursor afterwards.
    TTableStructure structure = TableOptions();
    std::vector<TFieldDefinition>& fields = structure.Fields;
    // Runs in step with fields: each definition added is followed by its flag, and the mapping at
    // the end pairs them by position.
    std::vector<bool> hidden;
    Integer blockSize = std::max<Integer>(BlobBlockSize, 512);
    bool serving = GetDataSession().GetIsServer();
    if (SelectIdentity) {
        fields.push_back(ComputedDefinition(1, "Identity", ntInteger, 0, 4, 0));
        hidden.push_back(false);
    } else {
        for (TResultField* column : ResultFields) {
            TFieldDefinition definition{};
            // A column read straight from a table copies that field's definition and so keeps its
            // exact type and size. Expressions and aggregates are described by their accumulator
            // type instead, as the running value is stored in the field itself.
            if (!column->IsExpression && column->Calculation == rcNone && column->SourceTable) {
                TSourceTable* table = column->SourceTable;
                definition = table->Field(column->SourceFieldNumber);
                AnsiString origin = table->TableName + "." + definition.Name();
                // What the source cursor keeps in this area belongs to that cursor and is not
                // carried over; the origin is entered only after the clearing.
                std::memset(definition.InMemory, 0, sizeof definition.InMemory);
                field_mapping::SetOriginName(definition, origin);
                field_mapping::SetOriginDatabase(definition,
                                                 serving ? table->Database->Name() : table->Database->Path());
                if (definition.SubType == sbAutoInc) definition.SubType = 0;
                // The result takes the largest BLOB block size among the tables it reads, never
                // less than 512.
                blockSize = std::max(blockSize, table->Cursor->GetBlobBlockSize());
            } else {
                definition =
                    ComputedDefinition(0, "", column->AccumulatorDataType, column->AccumulatorSubType,
                                       column->AccumulatorDataSize, column->AccumulatorDecimals);
                if (column->SourceTable)
                    blockSize = std::max(blockSize, column->SourceTable->Cursor->GetBlobBlockSize());
            }
            // The number equals the place in the list, which is why the working columns below can
            // go on counting from fields.size().
            definition.FieldNumber = column->ResultFieldNumber;
            definition.SetName(column->DisplayLabel.substr(0, MaxFieldNameLength));
            // Rules of the source table are dropped, because they would refuse, change or fill in
            // values of rows that are only a result: a required field, for instance, may well be
            // null after an outer join.
            definition.Required = 0;
            definition.CharCase = 0;
            definition.SetMinValueText("");
            definition.SetMaxValueText("");
            definition.SetDefaultValueText("");
            definition.CompressionLevel = 0;
            definition.Calculated = 0;
            fields.push_back(definition);
            hidden.push_back(column->ExtractedAggregate);
        }
        // Working columns of AVG and STDDEV, and the mark of INTERSECT.
        Word number = Word(fields.size());
        // Working columns go behind all result columns, so the positions used by ORDER BY and
        // GROUP BY do not move. With three columns, the second being the AVG of a date, field 4 is
        // Sys__Avg__Count2 and field 5 is Sys__Avg__Sum2.
        for (TResultField* column : ResultFields) {
            if (column->Calculation == rcAvg) {
                column->HiddenCountField = ++number;
                fields.push_back(ComputedDefinition(
                    number, "Sys__Avg__Count" + IntToStr(column->ResultFieldNumber), ntInteger, 0, 4, 0));
                hidden.push_back(true);
                // Days and milliseconds of a day add up beyond 32 bits within a few thousand rows (a few
                // dozen times of day): their sum is kept in 64 bits beside the column.
                if (column->AccumulatorDataType == ntDate || column->AccumulatorDataType == ntTime) {
                    column->HiddenSumField = ++number;
                    fields.push_back(ComputedDefinition(
                        number, "Sys__Avg__Sum" + IntToStr(column->ResultFieldNumber), ntLargeInt, 0, 8, 0));
                    hidden.push_back(true);
                }
            } else if (column->Calculation == rcStdDev) {
                column->HiddenCountField = ++number;
                fields.push_back(ComputedDefinition(
                    number, "Sys__StdDev__Count" + IntToStr(column->ResultFieldNumber), ntInteger, 0, 4, 0));
                hidden.push_back(true);
                // Count and sum are kept beside the column, whose own float field is left for the
                // rest of the calculation.
                column->HiddenSumField = ++number;
                fields.push_back(ComputedDefinition(
                    number, "Sys__StdDev__Sum" + IntToStr(column->ResultFieldNumber), ntFloat, 0, 8, 0));
                hidden.push_back(true);
            }
        }
        IntersectMarkField = 0;
        // One mark serves all INTERSECT merges of the query, so the loop stops at the first one
        // found.
        for (TDataQuery* merge : MergeQueries) {
            if (merge->MergeType != mtIntersect && merge->MergeType != mtIntersectAll) continue;
            IntersectMarkField = ++number;
            fields.push_back(
                ComputedDefinition(number, "Sys__Intersect__Mark" + IntToStr(number), ntBoolean, 0, 2, 0));
            hidden.push_back(true);
            break;
        }
    }
    structure.BlobBlockSize = blockSize;

    // The primary index: the ORDER BY columns, or the driver table's key where the columns read it; then
    // RecordID, which keeps every key unique.
    std::vector<TIndexDefinition>& indexes = structure.Indexes;
    TIndexDefinition primary{};
    primary.Unique = 1;
    primary.Compression = icFull;
    Integer keys = 0;
    if (!SelectIdentity && OrderByPresent && !OrderByFields.Empty()) {
        bool allDescending = true;
        // One place in the key is kept free for RecordID. Columns beyond MaxIndexFields - 1
        // therefore do not take part in the key.
        for (Integer i = 0; i < OrderByFields.Count() && keys < MaxIndexFields - 1; ++i) {
            TOrderByField* item = OrderByFields[i];
            primary.KeyFields[keys] = item->ColumnPosition;
            primary.DescendingFields[keys] = item->Descending ? 1 : 0;
            if (!item->Descending) allDescending = false;
            ++keys;
        }
        primary.CaseInsensitive = OrderByNoCase ? 1 : 0;
        // The flag for the whole index is set only if each column descends. ORDER BY A DESC, B
        // gives field flags 1, 0 and leaves it clear.
        primary.Descending = allDescending ? 1 : 0;
    } else if (!SelectIdentity && GetMasterSourceTable() && GetMasterSourceTable()->Cursor) {
        TSourceTable* master = GetMasterSourceTable();
        const TIndexDefinition& key = master->Cursor->GetIndexDefinition(0);
        // Follows the order of the table's key, not that of the select list. With key (OrderNo,
        // LineNo) and SELECT LineNo, OrderNo the result key is fields 2, 1 and then RecordID. A
        // key field that is not selected is passed over, and one selected twice enters twice.
        for (Integer k = 0; k < CountKeyFields(key) && keys < MaxIndexFields - 1; ++k) {
            for (TResultField* column : ResultFields) {
                if (keys >= MaxIndexFields - 1) break;
                if (column->IsExpression || column->Calculation != rcNone || column->SourceTable != master ||
                    column->AccumulatorDataType == ntBlob || column->SourceFieldNumber != key.KeyFields[k])
                    continue;
                primary.KeyFields[keys] = column->ResultFieldNumber;
                primary.DescendingFields[keys] = key.DescendingFields[k];
                ++keys;
            }
        }
    }
    primary.KeyFields[keys++] = RecordIDKeyField;
    primary.FieldCount = Byte(keys);
    // Only RecordID in the key means that no column could be used, so the standard automatic
    // primary index is taken instead.
    if (keys == 1) primary = MakeAutoPrimaryIndex();
    // The primary index must be the first entry: the grouping branch below replaces it through
    // indexes[0].
    indexes.push_back(primary);
    // This index gives access to rows by their grouping columns. A single-row result has no groups
    // to look up and gets none.
    if (Grouped && !SingleRowResult && !GroupByFields.Empty()) {
        TIndexDefinition group{};
        group.SetName("GroupBy");
        group.Compression = icFull;
        Integer count = std::min<Integer>(GroupByFields.Count(), MaxIndexFields);
        for (Integer i = 0; i < count; ++i)
            group.KeyFields[i] = GroupByFields[i]->ColumnPosition;
        group.FieldCount = Byte(count);
        indexes.push_back(group);
        // Without ORDER BY the result follows the grouping columns, so the key taken from the
        // driver table is discarded.
        if (!OrderByPresent) {
            // A key holds 128 fields: the grouping columns, at most 127 of them, then RecordID.
            TIndexDefinition copy{};
            copy.Unique = 1;
            copy.Compression = icFull;
            Integer n = std::min<Integer>(count, MaxIndexFields - 1);
            for (Integer i = 0; i < n; ++i)
                copy.KeyFields[i] = group.KeyFields[i];
            copy.KeyFields[n] = RecordIDKeyField;
            copy.FieldCount = Byte(n + 1);
            indexes[0] = copy;
        }
    } else if (Distinct) {
        TIndexDefinition distinct{};
        distinct.SetName("Distinct");
        distinct.Compression = icDuplicateByte;
        // The index holds the row's hash instead of its columns, so the number and width of the
        // columns do not matter. Unique stays 0, since different rows may share a hash and must
        // both be storable.
        distinct.KeyFields[0] = RecordHashKeyField;
        distinct.FieldCount = 1;
        indexes.push_back(distinct);
    }
    TDataCursor& cursor = *ResultCursor;
    structure.IndexPageSize = cursor.GetMaxPageSize(fields, indexes);
    cursor.Exclusive = true;
    // A result with a target name is a table to keep; without one it is temporary.
    cursor.Temporary = TargetTableName.empty();
    cursor.NoTriggers = true;
    // A query result: no part of the caller's transaction, whose check would commit it.
    cursor.LiveResult = true;
    TDataSession& session = GetDataSession();
    // The password is lent to the session only for the creation. It is taken back on success and
    // on failure, but one the session already knew is left in place.
    bool addedPassword = Encrypted && !session.CheckForPassword(Password);
    if (addedPassword) session.AddPassword(Password);
    try {
        cursor.CreateTable(structure, false, true);
    } catch (...) {
        if (addedPassword) session.DeletePassword(Password);
        throw;
    }
    if (addedPassword) session.DeletePassword(Password);
    // The hidden flags live in the cursor's own copies of the definitions.
    if (std::find(hidden.begin(), hidden.end(), true) != hidden.end()) {
        // The mapping is needed only if some field is hidden. CreateTable received the fields in
        // the order of the flags, so position i belongs to hidden[i - 1].
        std::vector<TFieldDefinition> mapping;
        for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
            TFieldDefinition definition = cursor.GetFieldDefinitionByPos(i);
            if (size_t(i - 1) < hidden.size()) field_mapping::SetHidden(definition, hidden[size_t(i - 1)]);
            mapping.push_back(definition);
        }
        cursor.SetFieldMapping(mapping);
    }
}

void TDataQuery::SaveResultToTable(const AnsiString& databaseName, const AnsiString& tableName,
                                   bool progressWanted) {
    // A live result has no table of its own, so the driver table's cursor is copied, with the
    // mapping that shows the select list.
    TDataCursor* cursor = LiveResult ? GetMasterSourceTable()->Cursor : ResultCursor;
    if (!cursor || !cursor->Active()) ExecuteError("There is no result to save");
    // The open batch is closed before CopyTable reads the rows.
    CloseResultBatch(true);
    // The lambda captures nothing, so it can serve as a plain function pointer; the query reaches
    // it through the data argument.
    cursor->SetProgressCallback(
        [](void* data, Word percent) { static_cast<TDataQuery*>(data)->Progress(percent); }, this);
    cursor->CopyTable(databaseName, tableName, true, progressWanted);
}
