// The local half of the statement front: it owns the parser, the verifier, the query and the parameter
// list, and parses and prepares a text in the process.

#include "engine/sql/query_statement.h"

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"
#include "engine/storage/engine_errors.h"

TQueryStatement::TQueryStatement(TDataDirectory& database) : TDirectoryStatement(database) {}

TQueryStatement::~TQueryStatement() {
    Reset();
}

void TQueryStatement::Reset() {
    fQuery.reset();
    fParameters.clear();
    fParser.reset();
    fVerifier.reset();
    PlanLines.clear();
}

TDataSession& TQueryStatement::GetDataSession() const {
    return Database().Session();
}

AnsiString TQueryStatement::GetProperDataDirectoryName() const {
    return Database().GetProperDataDirectoryName();
}

void TQueryStatement::SetMaxNumOfRows(Integer rows) {
    if (rows == MaxRows) return;
    MaxRows = rows;
    if (fQuery) fQuery->MaxRows = rows;
}

void TQueryStatement::ExecuteError(const AnsiString& message) const {
    detail::RaiseExprError(VANTOR_SQLEXEC, GetProperDataDirectoryName(), "", message, 0, 0);
}

void TQueryStatement::SetupParser(const AnsiString& text, Integer firstLine, Integer firstColumn) {
    Reset();
    fQuery = std::make_unique<TDataQuery>(this);
    fParser = std::make_unique<TExpressionParser>(this, this);
    fVerifier = std::make_unique<TExpressionVerifier>(this);
    fParser->ErrorCode = VANTOR_SQLPARSE;
    fParser->DatabaseName = GetProperDataDirectoryName();
    fParser->ErrorTableName = "";
    fParser->ContextName = "SQL statement";
    fParser->CurrentQuery = static_cast<TExpQuery*>(fQuery.get());
    fParser->SetExpression(text, firstLine, firstColumn);
    fParser->NextToken();
    fVerifier->ErrorCode = VANTOR_SQLPARSE;
    fVerifier->DatabaseName = GetProperDataDirectoryName();
    fVerifier->ErrorTableName = "";
    fVerifier->ContextName = "SQL statement";
    fParameters.clear();
    fSubQueryDepth = 0;
}

void TQueryStatement::ParseStatement(const AnsiString& text, Integer firstLine, Integer firstColumn) {
    SetupParser(text, firstLine, firstColumn);
    fQuery->ParseQuery(nullptr);
    StatementKind = fQuery->StatementKind;
    if (StatementKind == skSelect) {
        fQuery->RequestLive = RequestLive;
        fQuery->MaxRows = MaxRows;
    } else {
        fQuery->RequestLive = true;
        fQuery->MaxRows = -1;
    }
}

void TQueryStatement::PrepareStatement(const AnsiString& text, Integer firstLine, Integer firstColumn) {
    ParseStatement(text, firstLine, firstColumn);
    fQuery->PrepareQuery();
    ResultIsLive = fQuery->LiveResult;
    SharedResult = fQuery->SharedResultCursor;
    SingleStar = fQuery->SingleStar;
    ParameterCount = Integer(fParameters.size());
    TableName.clear();
    if (StatementKind >= skInsert && StatementKind <= skDelete) {
        if (TSourceTable* master = fQuery->GetMasterSourceTable()) TableName = master->TableName;
    } else if (StatementKind >= skCreateTable && StatementKind <= skDropIndex) {
        TableName = fQuery->TargetTableName;
    }
}

TExpQuery* TQueryStatement::CreateSubQuery(TExpQuery* outerQuery) {
    auto* outer = static_cast<TDataQuery*>(outerQuery);
    auto* sub = new TDataQuery(this);
    sub->SubSelectType = stSubSelect;
    outer->AddSubQuery(sub);
    return sub;
}

void TQueryStatement::ParseSubQuery(TExpQuery* subQuery, TExpQuery* outerQuery, TExpressionParser& parser) {
    // A server parses the texts of its clients: sub-selects nested without bound would exhaust the stack.
    if (fSubQueryDepth >= MaxParseDepth)
        detail::RaiseExprError(parser.ErrorCode, parser.DatabaseName, parser.ErrorTableName,
                               "Sub-queries nested too deeply in " + parser.ContextName, parser.Line(),
                               parser.GetCurColumn());
    ++fSubQueryDepth;
    struct TDepth {
        Integer& Depth;
        ~TDepth() { --Depth; }
    } depth{fSubQueryDepth};
    static_cast<TDataQuery*>(subQuery)->ParseQuery(static_cast<TDataQuery*>(outerQuery));
}
