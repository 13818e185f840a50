// Joins: the query's source-table set-up (opening, name resolution, field callbacks), attaching the
// JOIN clauses to their tables, the alias analysis of conditions, and the reduction that moves what need
// not stay in a join to the WHERE condition or to the joined table's scan expression.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_filter.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_evaluate.h"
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

// The new node takes over both operands, so callers release them from their trees first. Neither
// may be null, as both get their Parent set here.
TExpToken* NewAndExpressionTokens(TDataQuery* query, TExpToken* left, TExpToken* right) {
    auto* node = new TExpToken;
    node->TokenType = etBINARY;
    node->Operator = eoAND;
    node->DataType = ntBoolean;
    node->DataSize = 2;
    node->Text = "AND";
    node->Query = static_cast<TExpQuery*>(query);
    node->Left = left;
    node->Right = right;
    left->Parent = node;
    right->Parent = node;
    return node;
}

// --- Source tables of the query ----------------------------------------------------------------------

void TDataQuery::OpenSourceTables() {
    for (Integer i = 0; i < SourceTables.Count(); ++i) {
        TSourceTable* table = SourceTables[i];
        // Numbered in declared order from 1. SetupJoinExpressions checks the JOIN clauses against
        // these numbers, so the tables have to be opened before the joins are attached.
        table->JoinOrder = Word(i + 1);
        table->Open(this, RequestLive);
    }
    // Without a locale of its own the statement compares text in the locale of its leading table,
    // whose cursor is open by now.
    if (!LocaleGiven && GetMasterSourceTable()) LocaleID = GetMasterSourceTable()->Cursor->GetLocaleID();
}

void TDataQuery::OpenExtraTables() {
    for (TSourceTable* table : ExtraTables)
        table->Open(this, false);
}

void TDataQuery::InitializeSourceRecordBuffers() {
    for (TSourceTable* table : SourceTables)
        table->InitializeCurRecordBuffer();
}

TSourceTable* TDataQuery::FindSourceTable(const AnsiString& correlationName) const {
    // A column without a correlation name belongs to the leading table as far as this lookup goes;
    // FindSourceTableForField handles that case itself and searches the other tables too.
    if (correlationName.empty()) return GetMasterSourceTable();
    for (TSourceTable* table : SourceTables)
        if (detail::SameFileName(table->AliasName, correlationName)) return table;
    return nullptr;
}

// With a correlation name just that table is searched; without one the first table in list order
// that has the column wins, and a second table with the same column raises no error here. A table
// returned with fieldNumber 0 stands for the whole table, as for "*", so callers that need a
// column have to test both results.
TSourceTable* TDataQuery::FindSourceTableForField(const AnsiString& correlationName,
                                                  const AnsiString& columnName, Word& fieldNumber,
                                                  bool allowEmpty) const {
    fieldNumber = 0;
    bool wholeTable = columnName == "*" || (columnName.empty() && allowEmpty);
    if (!correlationName.empty()) {
        TSourceTable* table = FindSourceTable(correlationName);
        if (!table) return nullptr;
        if (wholeTable) return table;
        Integer number = table->FindField(columnName);
        if (number == 0) return nullptr;
        fieldNumber = Word(number);
        return table;
    }
    if (wholeTable) return GetMasterSourceTable();
    for (TSourceTable* table : SourceTables) {
        Integer number = table->FindField(columnName);
        if (number != 0) {
            fieldNumber = Word(number);
            return table;
        }
    }
    return nullptr;
}

// Where a result or target table lives: a temporary table in the session's private folder, the folder
// named before the table, or the statement's own database.
void TDataQuery::AssignResultTableParams() {
    // Whatever result table an earlier run left is freed first, since ResultDatabase and
    // ResultCursor are overwritten below.
    FreeResultTable();
    TDataSession& session = GetDataSession();
    TDataDirectory& own = GetDataDirectory();
    TDataEngine* engine = DataEngine();
    AnsiString extension = engine ? engine->TableDataExtension : AnsiString(".dat");
    AnsiString tableName;
    AnsiString errorName;
    if (TargetTableName.empty()) {
        ResultDatabase = session.OpenDataDirectory("", session.GetPrivateDirectory(), false);
        // The generated name means nothing to a user, so messages show it as "query (name)"
        // through the error name set at the end.
        tableName = StripFilePathAndExtension(ResultDatabase->GetTempDataTableName(), extension);
        errorName = "query (" + tableName + ")";
    } else {
        AnsiString path = ConvertSlashes(TargetTableName);
        // A colon counts as a separator too, so a name can follow a drive directly. For
        // C:\data\out the last separator gives the folder C:\data and the table out.
        size_t separator = path.find_last_of("\\:");
        tableName = StripFilePathAndExtension(path, extension);
        if (separator != AnsiString::npos) {
            AnsiString directory = RemoveAllTrailingBS(path.substr(0, separator + 1));
            // A server names its databases by their configured names ("Memory" being the client's own
            // in-memory folder, which the server's path hook gives).
            if (session.GetIsServer())
                ResultDatabase = OpenServerDatabase(session, RemoveAllTrailingBS(StringReplace(directory, "\\", "", rfReplaceAll)), own.KeepTablesOpen);
            else if (MemoryDirectory(directory))
                ResultDatabase = session.OpenDataDirectory("Memory", "", own.KeepTablesOpen);
            else
                ResultDatabase = session.OpenDataDirectory("", directory, own.KeepTablesOpen);
        } else {
            // The statement's own database, in memory or not.
            own.IncUseCount();
            ResultDatabase = &own;
        }
        // Rights are checked for named targets; a temporary result in the private folder does not
        // pass through here.
        CheckResultRights(*ResultDatabase);
    }
    ResultCursor = new TDataCursor(*ResultDatabase);
    ResultCursor->SetTableName(tableName);
    if (!errorName.empty()) ResultCursor->SetErrorTableName(errorName);
}

// Takes over the tokens and joins them to the tree with AND. Adding a, b and c in turn gives a,
// then a AND b, then (a AND b) AND c. Null tokens change nothing, not even the present flag.
void TDataQuery::AppendTokens(TExpTree& tree, bool& present, TExpToken* tokens) {
    if (!tokens) return;
    // The tokens may come out of a join condition, so the link to their former parent is cut.
    tokens->Parent = nullptr;
    if (tree)
        tree.reset(NewAndExpressionTokens(this, tree.release(), tokens));
    else
        tree.reset(tokens);
    present = true;
}

void TDataQuery::AddWhereExpressionTokens(TExpToken* tokens) {
    AppendTokens(WhereExpression, WherePresent, tokens);
}

void TDataQuery::AddScanTokens(TExpToken* tokens) {
    AppendTokens(ScanExpression, ScanExpressionPresent, tokens);
}

// --- Field callbacks ---------------------------------------------------------------------------------

bool TDataQuery::VerifyExpressionFieldData(TExpToken* token) {
    TDataQuery* own = QueryOfToken(token);
    // A token of another query, such as the outer one, names that query's tables, so the lookup is
    // passed on to it.
    if (own && own != this) return own->VerifyExpressionFieldData(token);
    Word number = 0;
    TSourceTable* table = FindSourceTableForField(token->TableName, token->FieldName, number, false);
    // Field number 0 is refused as well, because it names a whole table and not a column to bind.
    if (!table || number == 0) return false;
    BindFieldToken(token, table, number, table->Field(number));
    return true;
}

void ReadCursorField(TDataCursor& cursor, Integer position, Byte* record, TExpToken* token) {
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
    if (field.DataType == ntBlob) {
        // The value is read whole; a memo gets a closing zero. A NULL BLOB reads as an empty value.
        Integer size = 0;
        // The byte at the field's offset in the record is its NULL flag; nonzero means a value is
        // there. The BLOB is opened in that case only.
        bool present = record[field.Offset] != 0;
        std::vector<Byte> bytes;
        if (present) {
            size = cursor.OpenBlob(position, record, BlobOpenRead);
            try {
                bytes.resize(size_t(size));
                // The count that GetBlob returns replaces the announced size, so a short read
                // yields a shorter value instead of stale bytes at its end.
                size = size > 0 ? cursor.GetBlob(position, record, 0, bytes.data(), size) : 0;
            } catch (...) {
                // An opened BLOB has to be freed on failure too, or it would stay open for this
                // record.
                cursor.FreeBlob(position, record);
                throw;
            }
            cursor.FreeBlob(position, record);
        }
        bool memo = field.SubType == sbMemo;
        token->EnsureCapacity(size + 1);
        if (size > 0) std::memcpy(token->Value(), bytes.data(), size_t(size));
        token->Value()[size] = 0;
        // The buffer has its closing zero in both cases, but only a memo counts it: five bytes
        // give a DataSize of 6 for a memo and 5 for another BLOB.
        token->DataSize = size + (memo ? 1 : 0);
        token->IsNull = !present;
        return;
    }
    // One byte beyond the field is reserved and zeroed, so a string that fills its whole field
    // still ends with a zero.
    token->EnsureCapacity(field.DataSize + 1);
    token->Value()[field.DataSize] = 0;
    token->IsNull = !cursor.GetField(position, record, token->Value());
    if (field.DataType == ntString) {
        if (token->IsNull) token->Value()[0] = 0;
        // A string's size is its text plus the closing zero, not the width of the field: "abc" in
        // a 20-byte field gives 4, and a NULL string, emptied above, gives 1. The scan stops at
        // the field's width.
        token->DataSize =
            Integer(strnlen(reinterpret_cast<const char*>(token->Value()), size_t(field.DataSize))) + 1;
        token->Value()[token->DataSize - 1] = 0;
    }
}

// The record passed in is ignored. The value comes from the current record of the table the token
// is bound to, which lets one expression read fields of several joined tables.
bool TDataQuery::EvaluateExpressionFieldData(const Byte* record, TExpToken* token) {
    (void)record;
    TSourceTable* table = BoundTable(token);
    // Without an open table or a record buffer the field reads as NULL with a zeroed value. It
    // still returns true, so evaluation goes on with the NULL.
    if (!table || !table->Cursor || !table->Cursor->Active() || table->RecordBuffer.empty() ||
        token->FieldNumber == 0) {
        token->EnsureCapacity(std::max<Integer>(token->DataSize, 1));
        std::memset(token->Value(), 0, size_t(std::max<Integer>(token->DataSize, 1)));
        token->IsNull = true;
        return true;
    }
    // A live result's cursor shows its fields in the select list's order; tokens name field numbers.
    TDataCursor& cursor = *table->Cursor;
    Integer position = table->PositionOf(token->FieldNumber);
    // The field is not among those the cursor shows, so it reads as NULL.
    if (position == 0) {
        token->IsNull = true;
        return true;
    }
    ReadCursorField(cursor, position, table->CurrentRecord(), token);
    return true;
}

bool TDataQuery::EvaluateResetFieldData(const Byte* record, TExpToken* token) {
    return EvaluateExpressionFieldData(record, token);
}

// --- Attaching joins ---------------------------------------------------------------------------------

void TDataQuery::SetupDefaultJoins() {
    // Chains neighbours together, so A, B, C get A-B and B-C as jtNone joins and no table is left
    // out of the tree. ReduceDefaultJoins later removes the links that real joins replace. One
    // table or none needs no link.
    for (Integer i = 0; i + 1 < SourceTables.Count(); ++i)
        SourceTables[i]->AddJoin(jtNone, nullptr, SourceTables[i + 1]);
}

void TDataQuery::VerifyJoinExpression(TExpToken* token, bool parametersPending) {
    TExpressionVerifier& verifier = Verifier();
    // The field callback leads back to VerifyExpressionFieldData of this query, which binds the
    // fields. SetupJoinExpressions depends on these bindings when it looks for the parent table.
    verifier.SetFieldCallback(this, QueryFieldCallback());
    verifier.CallbackQuery = this;
    verifier.VerifyExpression(token, true, parametersPending);
    // While parameters are still open the type of the condition may be unknown, shown by DataType
    // 0, so the Boolean check is left for a later pass.
    if (parametersPending && token->DataType == 0) return;
    verifier.CheckBooleanTypes(token, parametersPending);
    if (token->SubType != 0) verifier.CheckBooleanTypes(token, false);
}

void TDataQuery::SetupJoinExpressions(bool parametersPending) {
    for (TJoinExpression* expression : JoinExpressions) {
        TExpToken* condition = expression->Condition.get();
        TSourceTable* right = expression->SourceTable;
        VerifyJoinExpression(condition, parametersPending);
        // The condition itself decides which table drives the join, not the place of the JOIN
        // clause. One that names no table besides the joined one cannot be attached.
        TSourceTable* parent = GetJoinExpressionSourceTable(condition, right);
        if (!parent)
            Verifier().GeneralError(condition,
                                    "JOIN clause expression for table " + right->AliasName + " is invalid");
        // The driving table has to stand before the joined one, and no field may belong to a later
        // table. With orders A 1, B 2 and C 3, a join of B whose condition also uses C is refused.
        if (parent->JoinOrder >= right->JoinOrder || !CheckFieldsJoinOrder(condition, right->JoinOrder))
            Verifier().GeneralError(condition, "Table correlation name " + parent->AliasName +
                                                   " in JOIN clause expression is invalid");
        // The condition moves into the join, and the JOIN expression is left without one.
        parent->AddJoin(expression->JoinType, expression->Condition.release(), right);
    }
}

// Finds the table that should drive the join to the target, working up from the fields of the
// condition. It can also turn comparisons round on the way, so it changes the tree and is not a
// mere lookup.
TSourceTable* TDataQuery::GetJoinExpressionSourceTable(TExpToken* token, TSourceTable* target) {
    if (!token) return nullptr;
    if (IsLogical(token, eoAND) || IsLogical(token, eoOR)) {
        TSourceTable* left = GetJoinExpressionSourceTable(token->Left, target);
        TSourceTable* right = GetJoinExpressionSourceTable(token->Right, target);
        // The later of the two tables drives the join, because by then both have a current record.
        // For C.x = A.x AND C.y = B.y with A before B, the join to C hangs from B.
        if (left && right) return left->JoinOrder > right->JoinOrder ? left : right;
        return left ? left : right;
    }
    switch (token->TokenType) {
    case etFIELD: {
        // A column of the joined table itself names no other table.
        TSourceTable* table = BoundTable(token);
        return table != target ? table : nullptr;
    }
    case etUNARY:
        return GetJoinExpressionSourceTable(token->Left, target);
    case etBINARY:
    case etCOMPARE: {
        if (!IsComparisonNode(token)) return nullptr;
        TExpToken* leftField = GetFieldToken(token->Left);
        TExpToken* rightField = GetFieldToken(token->Right);
        if (leftField && rightField) {
            TSourceTable* left = BoundTable(leftField);
            TSourceTable* right = BoundTable(rightField);
            if (left && left != target) return left;
            if (right && right != target) {
                // The driving side is kept on the left, so C.x < B.x with target C becomes B.x >
                // C.x. DependsUponNextJoinToken looks at the left field first and relies on this.
                if (left == target) ReverseComparison(token);
                return right;
            }
            return nullptr;
        }
        if (leftField) return GetJoinExpressionSourceTable(token->Left, target);
        if (rightField) return GetJoinExpressionSourceTable(token->Right, target);
        return nullptr;
    }
    case etEXTBINARY:
    case etFUNC: {
        if (token->Arguments.empty()) return nullptr;
        // The call has to start with a field and have at least one more field among its other
        // arguments; otherwise it names no driving table.
        TExpToken* first = GetFieldToken(token->Arguments[0]);
        if (!first) return nullptr;
        for (size_t i = 1; i < token->Arguments.size(); ++i) {
            TExpToken* other = GetFieldToken(token->Arguments[i]);
            if (!other) continue;
            if (BoundTable(first) && BoundTable(first) != target) return BoundTable(first);
            if (BoundTable(other) && BoundTable(other) != target) return BoundTable(other);
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// True when no field below the token belongs to a table later than joinOrder. It also binds the
// fields again by name, so the check has a lasting effect on the tokens.
bool TDataQuery::CheckFieldsJoinOrder(TExpToken* token, Integer joinOrder) {
    if (!token) return true;
    switch (token->TokenType) {
    case etFIELD: {
        TDataQuery* own = QueryOfToken(token);
        // Fields of a sub-select with a result of its own do not depend on the order of this
        // query's tables.
        if (own && own != this && own->SubSelectType == stSubSelect && !own->LiveResult) return true;
        Word number = 0;
        TSourceTable* table = FindSourceTableForField(token->TableName, token->FieldName, number, false);
        if (!table) return false;
        token->SourceTable = table;
        token->TableName = table->AliasName;
        token->FieldNumber = number;
        // Equality is allowed because the joined table's own fields belong in its condition. For
        // joinOrder 2, tables 1 and 2 pass and table 3 fails.
        return table->JoinOrder <= joinOrder;
    }
    case etCONST:
        return true;
    default:
        if (!CheckFieldsJoinOrder(token->Left, joinOrder) || !CheckFieldsJoinOrder(token->Right, joinOrder))
            return false;
        for (TExpToken* argument : token->Arguments)
            if (!CheckFieldsJoinOrder(argument, joinOrder)) return false;
        return true;
    }
}

// --- Alias analysis ----------------------------------------------------------------------------------

namespace {

// The aliases of a set ("a;b;c"), in a sorted alias list.
void SplitAliases(const AnsiString& set, TSourceAliasStringList& list) {
    // The last part has no semicolon behind it and ends the loop after being added, so a set of
    // one alias gives a list of one.
    size_t at = 0;
    for (;;) {
        size_t end = set.find(';', at);
        list.Add(set.substr(at, end == AnsiString::npos ? AnsiString::npos : end - at));
        if (end == AnsiString::npos) break;
        at = end + 1;
    }
    list.Sort();
}

// Tests for a subset: each wanted alias must be in the list, while extra aliases in the list do
// not matter. EvaluateAliases calls it both ways round to test equality.
bool ContainsAll(const TSourceAliasStringList& list, const TSourceAliasStringList& wanted) {
    int at = 0;
    for (int i = 0; i < wanted.Count(); ++i)
        if (!list.Find(wanted[i], at)) return false;
    return true;
}

AnsiString Limit(const AnsiString& text, Integer length) {
    return Integer(text.size()) > length ? text.substr(0, size_t(length)) : text;
}

} // namespace

// Combines two alias sets and returns true when neither covers the other. "a" and "a" give "a" and
// false, "a;b" and "b" give "a;b" and false, and "a" and "b" give "a;b" and true. "a;b" and "a;c"
// give true with aliases left empty, so a caller that needs the names has to build them itself. An
// empty set adds nothing.
bool TDataQuery::EvaluateAliases(const AnsiString& first, const AnsiString& second, Integer length,
                                 AnsiString& aliases) {
    if (first.empty() || second.empty()) {
        aliases = Limit(first.empty() ? second : first, length);
        return false;
    }
    bool firstList = first.find(';') != AnsiString::npos, secondList = second.find(';') != AnsiString::npos;
    if (!firstList && !secondList) {
        if (detail::SameFileName(first, second)) {
            aliases = Limit(first, length);
            return false;
        }
        aliases = Limit(first + ";" + second, length);
        return true;
    }
    TSourceAliasStringList a, b;
    SplitAliases(first, a);
    SplitAliases(second, b);
    aliases.clear();
    // Sets of equal size have to match completely; for unequal sizes it is enough that the larger
    // contains the smaller, and the larger is kept.
    if (a.Count() == b.Count()) {
        if (ContainsAll(a, b) && ContainsAll(b, a)) {
            aliases = Limit(first, length);
            return false;
        }
        return true;
    }
    if (a.Count() > b.Count()) {
        if (!ContainsAll(a, b)) return true;
        aliases = Limit(first, length);
        return false;
    }
    if (!ContainsAll(b, a)) return true;
    aliases = Limit(second, length);
    return false;
}

// Tells whether the token needs rows of several tables in a way that is not a plain join
// comparison, and collects the aliases it uses. For a.x = b.x AND b.y = 1 the left side gives
// "a;b" and the right side "b", which is covered, so the answer is false. With c.y = 1 on the
// right it would be true.
bool TDataQuery::ContainsMultipleDataSources(AnsiString& aliases, Integer length, TExpToken* token) {
    aliases.clear();
    if (!token) return false;
    switch (token->TokenType) {
    case etUNARY:
        return ContainsMultipleDataSources(aliases, length, token->Left);
    case etBINARY:
    case etCOMPARE: {
        AnsiString left, right;
        if (ContainsMultipleDataSources(left, length, token->Left)) return true;
        if (ContainsMultipleDataSources(right, length, token->Right)) return true;
        if (IsComparisonNode(token) && GetFieldToken(token->Left) && GetFieldToken(token->Right)) {
            // A join comparison: its two tables are combined but count as one source.
            EvaluateAliases(left, right, length, aliases);
            // Overlapping lists leave the combined set empty, so the two texts are simply put
            // together; otherwise the comparison would look as if it used no table.
            if (aliases.empty() && !left.empty() && !right.empty())
                aliases = Limit(left + ";" + right, length);
            return false;
        }
        return EvaluateAliases(left, right, length, aliases);
    }
    case etEXTBINARY:
    case etFUNC: {
        // An IN with a sub-select counts as having several sources, which makes
        // ReduceNextJoinToken move it to the scan expression.
        if (token->Operator == eoSUBIN || token->Operator == eoNOTSUBIN) return true;
        AnsiString combined;
        for (TExpToken* argument : token->Arguments) {
            AnsiString one;
            if (ContainsMultipleDataSources(one, length, argument)) return true;
            // A comparison of two tables' columns is a join only where it stands as a condition of its
            // own; as an argument (a WHEN of CASE, the test of IF) it needs both tables' rows at once.
            if (one.find(';') != AnsiString::npos) return true;
            AnsiString next;
            // The aliases grow argument by argument, and the first argument from a table not yet
            // covered ends the search. Constants without an alias add nothing.
            if (EvaluateAliases(combined, one, length, next)) return true;
            combined = next;
        }
        aliases = combined;
        return false;
    }
    case etFIELD: {
        TDataQuery* own = QueryOfToken(token);
        if (!own) own = this;
        if (own == this || own->SubSelectType != stSubSelect || own->LiveResult) {
            Word number = 0;
            if (TSourceTable* table =
                    own->FindSourceTableForField(token->TableName, token->FieldName, number, false)) {
                // The lookup also binds the token and writes the table's alias into it, so that
                // differently written references compare as the same source.
                token->SourceTable = table;
                if (number != 0) token->FieldNumber = number;
                token->TableName = table->AliasName;
            }
        } else {
            // A field of a sub-select with its own result is no source of this query, and aliases
            // stays empty.
            return false;
        }
        aliases = Limit(token->TableName, length);
        return false;
    }
    case etCONST:
        aliases = Limit(token->TableName, length);
        return false;
    default:
        return false;
    }
}

// True if a comparison below NOT, AND or OR has fields of different tables on its two sides. a.x =
// b.x counts, while a.x = a.y and a.x = 5 do not.
bool TDataQuery::ContainsJoins(TExpToken* token) {
    if (!token) return false;
    if (token->TokenType == etUNARY && token->Operator == eoNOT) return ContainsJoins(token->Left);
    if (IsLogical(token, eoAND) || IsLogical(token, eoOR))
        return ContainsJoins(token->Left) || ContainsJoins(token->Right);
    if (IsComparisonNode(token) && GetFieldToken(token->Left) && GetFieldToken(token->Right)) {
        AnsiString left, right, combined;
        if (ContainsMultipleDataSources(left, MaxShortString, token->Left)) return true;
        if (ContainsMultipleDataSources(right, MaxShortString, token->Right)) return true;
        return EvaluateAliases(left, right, MaxShortString, combined);
    }
    return false;
}

// --- TJoin -------------------------------------------------------------------------------------------

TJoin::TJoin(TSourceTable* driving, TJoinType type, TSourceTable* joined, TExpToken* condition)
    : DrivingTable(driving), JoinType(type), JoinedTable(joined), Condition(condition) {}

// The filter sits in the joined table's cursor and is released through JoinedTable, so a join has
// to be destroyed before the table it targets.
TJoin::~TJoin() {
    FreeJoinFilterHandle();
}

// Further conditions for the same pair are added with AND. The type of the latest call applies to
// the whole join, even where an earlier one differed.
void TJoin::AddJoinTokens(TJoinType type, TExpToken* tokens) {
    if (!tokens) return;
    JoinType = type;
    tokens->Parent = nullptr;
    if (Condition)
        Condition.reset(NewAndExpressionTokens(DrivingTable->Query, Condition.release(), tokens));
    else
        Condition.reset(tokens);
}

// Goes down through NOT, AND and OR and turns the comparisons it meets, so a.x < b.y becomes b.y >
// a.x. The result of the condition stays the same; just the side written first changes. Other
// nodes have no sides to turn and are left alone.
void TJoin::FlipNextJoinToken(TExpToken* token) {
    if (!token) return;
    if ((token->TokenType == etUNARY && token->Operator == eoNOT)) {
        FlipNextJoinToken(token->Left);
    } else if (IsLogical(token, eoAND) || IsLogical(token, eoOR)) {
        FlipNextJoinToken(token->Left);
        FlipNextJoinToken(token->Right);
    } else if (IsComparisonNode(token)) {
        ReverseComparison(token);
    }
}

void TJoin::FlipJoinTokens() {
    FlipNextJoinToken(Condition.get());
}

bool TJoin::DependsUponNextJoinToken(TExpToken* token, TSourceTable* table) {
    if (!token) return false;
    if (token->TokenType == etUNARY && token->Operator == eoNOT)
        return DependsUponNextJoinToken(token->Left, table);
    if (IsLogical(token, eoAND) || IsLogical(token, eoOR))
        return DependsUponNextJoinToken(token->Left, table) || DependsUponNextJoinToken(token->Right, table);
    if (IsComparisonNode(token)) {
        // The left field stands for the driving side, by the arrangement made when the join was
        // attached or flipped. The right one is used only if the left side has no field.
        TExpToken* field = GetFieldToken(token->Left);
        if (!field) field = GetFieldToken(token->Right);
        return field && BoundTable(field) == table;
    }
    return false;
}

bool TJoin::DependsUpon(TSourceTable* table) {
    if (DependsUponNextJoinToken(Condition.get(), table)) return true;
    // A dependency further down counts as well: if A joins B and a join below B takes its value
    // from the table, the join from A depends on it too.
    for (TJoin* join : JoinedTable->Joins)
        if (join->DependsUpon(table)) return true;
    return false;
}

// How well the joined table's cursor serves the token as this join's filter.
TOptimizeLevel TJoin::GetLeftOuterJoinTokenOptimizeLevel(TExpToken* token) {
    TDataQuery* query = DrivingTable->Query;
    TDataCursor* cursor = JoinedTable->Cursor;
    if (!cursor || !cursor->Active()) return olNone;
    // The filter is built just to be rated and is freed on return. Building it evaluates the
    // driving fields as constants.
    TExpTree filter(BuildNextJoinFilter(token, query, query->LocaleID, QueryEvaluationCallback()));
    return filter ? cursor->GetExpressionOptimizeLevel(filter.get(), false) : olNone;
}

void TJoin::ReduceJoinExpression() {
    if (!Condition) return;
    // Released rather than reset, because on true the token already belongs to another expression
    // or has been freed.
    if (ReduceNextJoinToken(Condition.get(), nullptr, false, true)) Condition.release();
}

// Returns true when the token left the condition (moved elsewhere, or freed with nothing left in it);
// the caller then drops its pointer to it.
bool TJoin::ReduceNextJoinToken(TExpToken* token, TExpToken* parent, bool underOr, bool top) {
    (void)parent;
    if (!token) return false;
    TDataQuery* query = DrivingTable->Query;
    bool inner = JoinType == jtInner, leftOuter = JoinType == jtLeftOuter;
    // In an inner join a condition on one source can be tested on the finished row with the same
    // result, so it can join the WHERE condition.
    auto toWhere = [&] {
        query->AddWhereExpressionTokens(token);
        return true;
    };
    // The scan expression stays with the joined table, so a left outer join can still give its row
    // without a match. In WHERE the same test would drop that row.
    auto toScan = [&] {
        token->Parent = nullptr;
        JoinedTable->AddJoinScanTokens(token);
        return true;
    };
    // Written as a function so that the filter is built and rated only when the tests before it
    // have passed.
    auto optimisable = [&] { return GetLeftOuterJoinTokenOptimizeLevel(token) != olNone; };
    AnsiString aliases;
    bool multiple = query->ContainsMultipleDataSources(aliases, MaxShortString, token);

    if (token->TokenType == etUNARY) {
        if (token->Operator != eoNOT) return false;
        // A NOT over several sources cannot serve as a filter of the joined table and is tested as
        // a scan expression instead.
        if (multiple) return toScan();
        if (inner && !underOr) return toWhere();
        if (leftOuter && !underOr && top && !optimisable()) return toScan();
        ReduceNextJoinToken(token->Left, token, underOr, false);
        return false;
    }
    bool isAnd = IsLogical(token, eoAND), isOr = IsLogical(token, eoOR);
    // For an inner join on B.x = A.x AND B.y = 5 the left side holds the join comparison, so the
    // AND is split. B.x = A.x stays as the condition and B.y = 5 goes to WHERE. In a left outer
    // join B.y = 5 stays too, as it is not the top token.
    if (isAnd || (isOr && !multiple)) {
        bool joinComparison = query->ContainsJoins(token->Left) || query->ContainsJoins(token->Right);
        if (!joinComparison && (inner || leftOuter)) {
            if (inner && !underOr) return toWhere();
            if (leftOuter && !underOr && !optimisable()) return toScan();
            return false;
        }
        // Once below an OR, the flag stays set for the whole subtree. Moving one side of an OR
        // away to be added elsewhere with AND would change what the condition means.
        bool flag = underOr || isOr;
        return ReduceBothSides(
            token, [&](TExpToken* side) { return ReduceNextJoinToken(side, token, flag, false); });
    }
    // An OR over several sources is moved as a whole, since its sides cannot be tested apart.
    if (isOr) return toScan();
    if (IsComparisonNode(token)) {
        TExpToken* leftField = GetFieldToken(token->Left);
        TExpToken* rightField = GetFieldToken(token->Right);
        if (leftField && rightField) {
            AnsiString side;
            // Both sides lead to a field, but one may still contain an expression over several
            // tables. Such a comparison goes to the scan expression, while a plain join comparison
            // stays.
            if (query->ContainsMultipleDataSources(side, MaxShortString, token->Left) ||
                query->ContainsMultipleDataSources(side, MaxShortString, token->Right))
                return toScan();
            return false;
        }
        if (!leftField && !rightField) return false;
        // Value op field is rewritten as field op value, so 5 < B.y becomes B.y > 5 and the field
        // stands on the left.
        if (!leftField) ReverseComparison(token);
    } else if (token->TokenType == etBINARY || token->TokenType == etCOMPARE) {
        return false;
    } else if (token->TokenType == etEXTBINARY || token->TokenType == etFUNC) {
        if (!GetFieldToken(token)) return false;
    } else {
        return false;
    }
    if (multiple) return toScan();
    if (inner && !underOr) return toWhere();
    // Kept in the condition if the cursor can use it to narrow the search; otherwise it is tested
    // row by row as a scan expression.
    if (leftOuter && !underOr && top && !optimisable()) return toScan();
    return false;
}

namespace {

// Copies the node without its children, so that the copy does not share operands with the
// condition. The argument list keeps its length but is filled with nulls, which the caller
// replaces with its own copies.
TExpToken* CopyTokenNode(const TExpToken* node) {
    auto* copy = new TExpToken;
    copy->Copy(*node);
    copy->Parent = nullptr;
    copy->Left = nullptr;
    copy->Right = nullptr;
    copy->Arguments.assign(node->Arguments.size(), nullptr);
    return copy;
}

TExpToken* Attached(TExpToken* parent, TExpToken* child) {
    if (child) child->Parent = parent;
    return child;
}

} // namespace

// The context has to be the TDataQuery pointer that is passed along with this callback, as it is
// cast back without a check. One callback object serves all queries, because the query travels in
// the context.
const TExpFieldCallback& QueryEvaluationCallback() {
    static const TExpFieldCallback callback = [](void* context, const Byte* record, TExpToken* field) {
        return static_cast<TDataQuery*>(context)->EvaluateExpressionFieldData(record, field);
    };
    return callback;
}

// The condition as a filter of the joined table: references to the other tables become constants of
// their current records, each keeping the expression it came from so that a reset computes it again.
TExpToken* TJoin::BuildNextJoinFilter(TExpToken* token, TDataQuery* query, Cardinal locale,
                                      const TExpFieldCallback& callback) {
    if (!token) return nullptr;
    auto normal = [&](TExpToken* node) {
        return BuildNextFilterExpression(node, query, callback, locale, false, false);
    };
    // The value is computed for the type of the target, so the constant fits the field it will be
    // compared with. The source expression still belongs to the condition, which therefore has to
    // outlive the filter.
    auto constant = [&](TExpToken* target, TExpToken* expression) {
        TExpToken* value = EvaluateConstant(target, expression, nullptr, query, callback, locale);
        value->ValueSource = expression;
        return value;
    };
    auto tableOf = [](TExpToken* side) { return BoundTable(GetFieldToken(side)); };
    switch (token->TokenType) {
    case etUNARY: {
        if (!ContainsFields(token->Left)) return normal(token);
        TExpTree copy(CopyTokenNode(token));
        copy->Left = Attached(copy.get(), BuildNextJoinFilter(token->Left, query, locale, callback));
        return copy.release();
    }
    case etBINARY:
    case etCOMPARE: {
        // AND, OR and arithmetic nodes are rebuilt from both sides. Copies are held in a TExpTree
        // until finished, so an exception on the way frees what was built.
        if (!IsComparisonNode(token)) {
            TExpTree copy(CopyTokenNode(token));
            copy->Left = Attached(copy.get(), BuildNextJoinFilter(token->Left, query, locale, callback));
            copy->Right = Attached(copy.get(), BuildNextJoinFilter(token->Right, query, locale, callback));
            return copy.release();
        }
        TExpToken* left = token->Left;
        TExpToken* right = token->Right;
        TSourceTable* leftTable = tableOf(left);
        TSourceTable* rightTable = tableOf(right);
        if (leftTable && rightTable) {
            if (leftTable != rightTable) {
                // The joined table's side is compared with the other side's current value.
                bool mirrored = rightTable == JoinedTable;
                TExpToken* own = mirrored ? right : left;
                TExpToken* other = mirrored ? left : right;
                TExpTree copy(CopyTokenNode(token));
                copy->Left = Attached(copy.get(), normal(own));
                copy->Right = Attached(copy.get(), constant(own, other));
                if (mirrored) ReverseBinaryOperator(copy.get());
                // Only equality folds case: the order of two lower-cased (or upper-cased) texts is their
                // byte order, which a case-insensitive comparison does not keep for the characters between
                // the two alphabets, and a prepared text comparison answers = and <> only.
                if ((token->Operator == eoEQ || token->Operator == eoNE) && IsCaseInsensitiveField(left) &&
                    IsCaseInsensitiveField(right) && left->Operator == right->Operator) {
                    copy->TokenType = etCOMPARE;
                    copy->CaseInsensitive = true;
                }
                return copy.release();
            }
            // Both fields belong to one table that is not being joined, so the whole comparison is
            // fixed for the current driving record.
            if (leftTable != JoinedTable) {
                TExpTree copy(CopyTokenNode(token));
                copy->Left = Attached(copy.get(), constant(left, left));
                copy->Right = Attached(copy.get(), constant(right, right));
                return copy.release();
            }
            return normal(token);
        }
        // At most one side has a field here. If that field is in the joined table, the comparison
        // is built as a filter on it; if it is in another table, both sides become constants
        // below.
        TSourceTable* table = leftTable ? leftTable : rightTable;
        if (!table || table == JoinedTable) {
            if (leftTable || !rightTable) return normal(token);
            // Written as field op value: a turned-round comparison that borrows the operands.
            TExpToken turned;
            turned.Copy(*token);
            turned.Left = right;
            turned.Right = left;
            ReverseBinaryOperator(&turned);
            TExpToken* built = normal(&turned);
            // The operands still belong to the condition, so the temporary has to let go of them
            // before it is destroyed.
            turned.Left = nullptr;
            turned.Right = nullptr;
            return built;
        }
        TExpTree copy(CopyTokenNode(token));
        copy->Left = Attached(copy.get(), constant(left, left));
        copy->Right = Attached(copy.get(), constant(right, right));
        return copy.release();
    }
    case etEXTBINARY: {
        TExpToken* first = token->GetArgumentExpToken(0);
        // The table of the first argument decides for the whole call: if it is not the joined
        // table, the arguments become constants typed after that first one.
        TSourceTable* table = tableOf(first);
        if (table && table != JoinedTable) {
            TExpTree copy(CopyTokenNode(token));
            for (size_t i = 0; i < token->Arguments.size(); ++i)
                if (token->Arguments[i])
                    copy->Arguments[i] = Attached(copy.get(), constant(first, token->Arguments[i]));
            return copy.release();
        }
        return normal(token);
    }
    default:
        return normal(token);
    }
}

// A condition that is one equality between a column of the joined table and a column of a table before
// it, of one integer type and size, where the joined column is the whole key of a unique index of the
// joined table: a driving value lets through at most the one record whose key it is, if the cursor's
// other filters let it through too, so finding it by its key gives the row the filter would, whatever
// order the cursor walks in. A NULL driving value finds the record whose column is NULL, as the
// comparison of two NULLs holds.
bool TJoin::KeySearchApplies() {
    if (JoinType != jtInner && JoinType != jtLeftOuter) return false;
    const TExpToken* condition = Condition.get();
    // etBINARY is required, so a case-insensitive etCOMPARE node does not qualify, nor does a
    // condition with more than this one equality.
    if (!condition || condition->TokenType != etBINARY || condition->Operator != eoEQ || !condition->Left ||
        !condition->Right || condition->Left->TokenType != etFIELD || condition->Right->TokenType != etFIELD)
        return false;
    TExpToken* own = condition->Right;
    TExpToken* other = condition->Left;
    // The condition may be written either way round. After the swap own is the joined table's
    // column, which the test below confirms.
    if (BoundTable(own) != JoinedTable) std::swap(own, other);
    TSourceTable* driving = BoundTable(other);
    TDataCursor* cursor = JoinedTable->Cursor;
    if (BoundTable(own) != JoinedTable || !driving || driving == JoinedTable || !driving->Cursor ||
        cursor->GetIsRemote())
        return false;
    const Integer position = JoinedTable->PositionOf(own->FieldNumber);
    const Integer from = driving->PositionOf(other->FieldNumber);
    // A position of 0 means that the cursor does not show the column, so it cannot be read or
    // searched through it.
    if (position < 1 || from < 1) return false;
    const TFieldDefinition& field = cursor->GetFieldDefinitionByPos(position);
    const TFieldDefinition& driven = driving->Cursor->GetFieldDefinitionByPos(from);
    const Byte type = field.DataType;
    const bool integral = type == ntSmallInt || type == ntInteger || type == ntWord || type == ntLargeInt ||
                          type == ntDate || type == ntTime;
    // Type and size have to agree so that the driving value can serve as the key without
    // conversion. Calculated columns are ruled out on both sides.
    if (!integral || driven.DataType != type || driven.DataSize != field.DataSize || field.Calculated ||
        driven.Calculated)
        return false;
    // The slots run from 0 up to and including the index count. The key fields are set on success
    // only, so they mean something just while KeySearch is true.
    for (Integer slot = 0; slot <= cursor->GetIndexCount(); ++slot) {
        const TIndexDefinition& index = cursor->GetIndexDefinition(slot);
        if (index.Unique && index.FieldCount == 1 && index.KeyFields[0] == field.FieldNumber) {
            KeyDriving = other;
            KeyPosition = position;
            KeySlot = Byte(slot);
            return true;
        }
    }
    return false;
}

void TJoin::LeaveKeySearch() {
    KeySearch = false;
    TDataQuery* query = DrivingTable->Query;
    TDataCursor* cursor = JoinedTable->Cursor;
    // While the search was in use BuildJoinFilter did not renew the filter's constants, so they
    // may belong to an earlier driving record. They are computed again before the filter is
    // switched on.
    cursor->ResetFilter(FilterHandle, nullptr, query->LocaleID, QueryEvaluationCallback(), query);
    cursor->ActivateFilter(FilterHandle);
}

void TJoin::BuildJoinFilter() {
    TDataCursor* cursor = JoinedTable->Cursor;
    // With no condition there is nothing to filter by, and an old handle is dropped so that it
    // cannot go on limiting the records.
    if (!Condition || !cursor || !cursor->Active()) {
        FreeJoinFilterHandle();
        return;
    }
    TDataQuery* query = DrivingTable->Query;
    JoinedTable->fMatchingJoin = this;
    // Called for each driving record, but the filter is built just once and then reset. With A.x
    // going from 7 to 8, the filter B.x = 7 becomes B.x = 8 without a new plan or a new rating.
    if (FilterHandle != 0) {
        // A later driving record: the constants are computed again (a search takes the value itself).
        if (!KeySearch)
            cursor->ResetFilter(FilterHandle, nullptr, query->LocaleID, QueryEvaluationCallback(), query);
        return;
    }
    // A new filter is a new execution: records found by key before may have changed.
    JoinedTable->ForgetKeyRecords();
    TExpToken* filter =
        BuildNextJoinFilter(Condition.get(), query, query->LocaleID, QueryEvaluationCallback());
    FilterHandle =
        cursor->AddFilter(query, "", filter, true, nullptr, false, query->JoinOptimizeCosts, false, false);
    // Written when the filter is created and not on later resets, so the plan shows each condition
    // once and not once per driving record.
    if (query->GetGeneratePlan()) {
        const TFilter* added = cursor->GetFilter(FilterHandle);
        if (ContainsTextSearch(Condition.get())) {
            query->Plan(
                "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for "
                "any I/O costs");
            query->Plan();
        }
        if (ContainsNots(Condition.get())) {
            query->Plan(
                "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
                "due to the need for an additional record scan to remove deleted records");
            query->Plan();
        }
        query->Plan("The expression:");
        query->Plan();
        query->Plan(BuildExpressionLiteral(Condition.get()));
        query->Plan();
        AnsiString level = GetOptimizeLevelText(added->OptimizeLevel);
        AnsiString line = (added->Rewritten ? "has been rewritten and is " : "is ") + level;
        if (query->JoinOptimizeCosts)
            line += " and is estimated to cost " +
                    IntToStr(added->Expression ? added->Expression->EstimatedBytes : 0) +
                    " bytes per candidate row";
        query->Plan(line);
        query->Plan();
    }
    KeySearch = KeySearchApplies();
    // When the key search applies, the filter is added but stays inactive, ready for
    // LeaveKeySearch to fall back on.
    if (!KeySearch) cursor->ActivateFilter(FilterHandle);
}

void TJoin::FreeJoinFilterHandle() {
    // A closed cursor is not asked to drop the filter; the join's own state is cleared below in
    // either case.
    if (FilterHandle != 0 && JoinedTable && JoinedTable->Cursor && JoinedTable->Cursor->Active()) {
        try {
            JoinedTable->Cursor->DropFilter(FilterHandle);
        } catch (...) {
            // The filter goes with the cursor in any case.
        }
    }
    // A zero handle makes the next BuildJoinFilter create a new filter and decide again whether
    // the key search applies.
    FilterHandle = 0;
    KeySearch = false;
    if (JoinedTable) JoinedTable->ForgetKeyRecords();
    // Another join may have registered with the table since, so the link is cleared only if it
    // still points here.
    if (JoinedTable && JoinedTable->fMatchingJoin == this) JoinedTable->fMatchingJoin = nullptr;
}

void TJoin::GenerateJoinScanTokensPlan() {
    // InitializeJoin comes here for each driving record, so the flag is set before the other tests
    // and one pass is enough. FreeJoinFilterHandle does not clear it.
    if (ScanPlanWritten) return;
    ScanPlanWritten = true;
    TDataQuery* query = DrivingTable->Query;
    if (!JoinedTable->JoinScanExpression || !query->GetGeneratePlan()) return;
    query->Plan("The expression:");
    query->Plan();
    query->Plan(BuildExpressionLiteral(JoinedTable->JoinScanExpression.get()));
    query->Plan();
    // A scan expression does not go through the cursor's filters, so its level is reported as
    // olNone without being rated.
    query->Plan("is " + GetOptimizeLevelText(olNone));
    query->Plan();
}

bool TJoin::InitializeJoin(bool forward) {
    // The filter or key search has to be ready for the current driving record before the joined
    // table is read, or the first record would be chosen by the previous one's values.
    BuildJoinFilter();
    GenerateJoinScanTokensPlan();
    bool found = forward ? JoinedTable->FirstRecordRead() : JoinedTable->LastRecordRead();
    // A left outer join succeeds without a match too, because the driving row still belongs in the
    // result. An inner join that finds nothing returns false, and the row is passed over.
    return found || JoinType == jtLeftOuter;
}
