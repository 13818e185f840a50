// The query object: defaults, the free operations of its lists, its context in the statement, the
// statement kinds with their names and rights, and the hooks the expression layer calls on a query.

#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/engine_errors.h"

AnsiString ShortString(const AnsiString& text) {
    return text.size() > size_t(MaxShortString) ? text.substr(0, MaxShortString) : text;
}

void TResultField::SetFieldName(const AnsiString& name) {
    if (name == FieldName) return;
    FieldName = ShortString(name);
    if (DisplayLabel.empty() && FieldName != "*") DisplayLabel = FieldName;
}

void TCreateIndex::FreeIndexFields() {
    while (!Fields.empty()) {
        delete Fields.back();
        Fields.pop_back();
    }
}

TDataQuery::TDataQuery(TQueryStatement* statement) : Statement(statement) {}

TDataQuery::~TDataQuery() {
    ColumnNames.reset();
    TransactionTables.reset();
    StopWords.clear();
    FreeSourceTables();
    FreeExtraTables();
    JoinOptimizerTables.clear();
    FreeJoinExpressions();
    FreeResultTable();
    FreeResultFields();
    FreeUpdateFields();
    FreeUpdateValues();
    FreeCreateFields();
    FreeCreateIndexes();
    FreeFieldDefinitions();
    FreeIndexDefinitions();
    WhereExpression.reset();
    HavingExpression.reset();
    ScanExpression.reset();
    TempScanExpression.reset();
    fPlainScanTest.clear();
    fPlainScanTables.clear();
    fPlainScanState = psUnknown;
    SubSelectFilter.reset();
    FreeSubQueries();
    FreeMergeQueries();
    FreeOrderByFields();
    FreeGroupByFields();
}

void TDataQuery::FreeResultTable() {
    try {
        CloseResultBatch(false);
    } catch (...) {
        // The table goes in any case.
    }
    if (ResultCursor) {
        TDataCursor* cursor = ResultCursor;
        ResultCursor = nullptr;
        // A live result is the master source table's own cursor, which the table frees.
        bool shared = SharedResultCursor;
        if (!shared) {
            try {
                cursor->CloseCursor(true);
            } catch (...) {
                // The cursor goes in any case.
            }
            delete cursor;
        }
    }
    if (ResultDatabase) {
        TDataDirectory* database = ResultDatabase;
        ResultDatabase = nullptr;
        std::erase_if(CheckedRights, [database](const auto& check) { return check.first == database; });
        database->Session().CloseDataDirectory(database);
    }
}

void TDataQuery::FreeResultFields() {
    // A hidden column that the result list has not taken over yet is freed here, the others with the
    // list: each exactly once.
    for (TResultField* hidden : HiddenAggregateFields)
        if (ResultFields.IndexOf(hidden) < 0) delete hidden;
    HiddenAggregateFields.clear();
    ResultFields.Clear();
}

void TDataQuery::FreeCreateIndexes() {
    CreateIndexes.Clear();
    TextIndex.reset();
}

void TDataQuery::FreeFieldDefinitions() {
    FieldDefinitionCount = 0;
    FieldDefinitions.reset();
}

void TDataQuery::FreeIndexDefinitions() {
    HighestIndexSlot = 0;
    IndexDefinitions.reset();
}

void TDataQuery::FreeSourceTables() {
    for (TSourceTable* table : SourceTables)
        table->FreeJoins();
    fKeptWhere = {};
    SourceTables.Clear();
}

void TDataQuery::AddSubQuery(TDataQuery* query) {
    SubQueries.Add(query);
}

void TDataQuery::AddMergeQuery(TDataQuery* query) {
    MergeQueries.Add(query);
}

TDataSession& TDataQuery::GetDataSession() const {
    return Statement->GetDataSession();
}

TDataDirectory& TDataQuery::GetDataDirectory() const {
    return Statement->Database();
}

bool TDataQuery::GetGeneratePlan() const {
    return Statement->GeneratePlan;
}

Word TDataQuery::GetProgressPercent() const {
    return GetDataSession().GetProgressPercent();
}

TExpressionParser& TDataQuery::Parser() const {
    return Statement->Parser();
}

TExpressionVerifier& TDataQuery::Verifier() const {
    return Statement->Verifier();
}

void TDataQuery::ExecuteError(const AnsiString& message) const {
    Statement->ExecuteError(message);
}

// Breaks after the last space, comma or hyphen that keeps a line within 80 columns (or at 80 when there
// is none); line breaks in the text stand.
void TDataQuery::Plan(const AnsiString& text) {
    constexpr size_t width = 80;
    AnsiString wrapped, line;
    auto flush = [&](const AnsiString& part) {
        if (!wrapped.empty()) wrapped += "\r\n";
        wrapped += part;
    };
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (i < text.size() || !line.empty() || wrapped.empty()) flush(line);
            line.clear();
            continue;
        }
        line += c;
        if (line.size() > width) {
            size_t cut = line.find_last_of(" ,-", width - 1);
            cut = cut == AnsiString::npos ? width : cut + 1;
            flush(line.substr(0, cut));
            line.erase(0, cut);
        }
    }
    Statement->PlanLines.push_back(wrapped);
}

void TDataQuery::VerifierError(const AnsiString& text, Integer line, Integer column) const {
    const TExpressionVerifier& verifier = Verifier();
    detail::RaiseExprError(verifier.ErrorCode, verifier.DatabaseName, verifier.ErrorTableName,
                           text + " in " + verifier.ContextName, line, column);
}

TDataQuery* TDataQuery::QueryOfToken(const TExpToken* token) {
    return token && token->Query ? static_cast<TDataQuery*>(static_cast<TExpQuery*>(token->Query)) : nullptr;
}

TDataQuery* TDataQuery::TopQuery() {
    TDataQuery* query = this;
    while (query->ParentQuery)
        query = query->ParentQuery;
    return query;
}

namespace {

struct TKindEntry {
    const char* Name;
    int Right; // -1: none
};

const TKindEntry KindTable[] = {
    {"UNKNOWN", -1},        {"SELECT", drRead},         {"INSERT", drInsert},        {"UPDATE", drUpdate},
    {"DELETE", drDelete},   {"CREATE TABLE", drCreate}, {"ALTER TABLE", drAlter},    {"EMPTY TABLE", drDelete},
    {"OPTIMIZE TABLE", drMaintain}, {"EXPORT TABLE", drRead}, {"IMPORT TABLE", drInsert},
    {"VERIFY TABLE", drMaintain},   {"REPAIR TABLE", drMaintain}, {"UPGRADE TABLE", drMaintain},
    {"DROP TABLE", drDrop}, {"RENAME TABLE", drRename}, {"CREATE INDEX", drCreate}, {"DROP INDEX", drDrop},
    {"START TRANSACTION", -1}, {"ROLLBACK", -1},     {"COMMIT", -1},              {"BACKUP", drBackup},
    {"RESTORE", drRestore},
};

} // namespace

AnsiString TDataQuery::InternalStatementTypeToString(Byte kind) {
    return kind < std::size(KindTable) ? KindTable[kind].Name : "UNKNOWN";
}

bool TDataQuery::StatementKindRight(Byte kind, TDatabaseRight& right) {
    if (kind >= std::size(KindTable) || KindTable[kind].Right < 0) return false;
    right = static_cast<TDatabaseRight>(KindTable[kind].Right);
    return true;
}

void TDataQuery::CheckResultRights(TDataDirectory& database) {
    TDatabaseRight right;
    // SELECT ... INTO makes a table: that needs the right to create one, whatever else it reads.
    if (StatementKind == skSelect && !TargetTableName.empty())
        right = drCreate;
    else if (!StatementKindRight(StatementKind, right))
        return;
    // A local session holds every right; a server checks its user's rights on the database, and again
    // before each execution.
    if (!GetDataSession().GetIsServer()) return;
    GetDataSession().DoCheckRights(database, right);
    CheckedRights.push_back({&database, right});
}

void TDataQuery::RecheckRights() {
    for (const auto& [database, right] : CheckedRights)
        GetDataSession().DoCheckRights(*database, right);
}

// --- Hooks of the expression layer -------------------------------------------------------------------

Integer TDataQuery::GetRecordCount() {
    return ResultCursor ? ResultCursor->GetRecordCount() : 0;
}

TExpSourceTable* TDataQuery::AddAutoIncSourceTable(const AnsiString& tableName) {
    auto* table = new TSourceTable(this);
    ExtraTables.Add(table);
    table->SetTableName(tableName);
    return table;
}

void TDataQuery::FreeExtraTables() {
    ExtraTables.Clear();
}
