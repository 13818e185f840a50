#pragma once
// One SQL text prepared on a database: the statement owns the expression parser, the verifier, the
// parsed query and the "?" parameters, and prepares the text in the process. It registers with its
// database for its lifetime.

#include <memory>
#include <vector>

#include "engine/cursor/directory_statement.h"
#include "engine/expr/exp_token.h"
#include "platform/rtl/types.h"

class TDataDirectory;
class TDataQuery;
class TDataSession;
class TExpressionParser;
class TExpressionVerifier;

class TQueryStatement : public TDirectoryStatement, public TExpStatement {
public:
    explicit TQueryStatement(TDataDirectory& database);
    ~TQueryStatement() override;

    // Frees the query, the parameter list, the parser and the verifier.
    void Reset() override;
    // Parses and prepares the text; positions in messages count from the first line and column.
    void PrepareStatement(const AnsiString& text, Integer firstLine = 1, Integer firstColumn = 1);
    // Only parses the text (the first steps of a prepare).
    void ParseStatement(const AnsiString& text, Integer firstLine = 1, Integer firstColumn = 1);

    TDataSession& GetDataSession() const;
    AnsiString GetProperDataDirectoryName() const;
    void SetMaxNumOfRows(Integer rows);
    [[noreturn]] void ExecuteError(const AnsiString& message) const;

    TExpressionParser& Parser() const { return *fParser; }
    TExpressionVerifier& Verifier() const { return *fVerifier; }
    TDataQuery* Query() const { return fQuery.get(); }
    const std::vector<TExpToken*>& Parameters() const { return fParameters; }

    Byte StatementKind = 0;
    bool RequestLive = false;
    Integer MaxRows = -1;
    bool ResultIsLive = false;
    bool SharedResult = false;
    bool SingleStar = false;
    AnsiString TableName;
    Integer ParameterCount = 0;
    bool GeneratePlan = false;
    // The plan lines written while the plan is generated.
    std::vector<AnsiString> PlanLines;

    // --- TExpStatement ---------------------------------------------------------------------------
    void AddParameter(TExpToken* token) override { fParameters.push_back(token); }
    TExpQuery* CreateSubQuery(TExpQuery* outerQuery) override;
    void ParseSubQuery(TExpQuery* subQuery, TExpQuery* outerQuery, TExpressionParser& parser) override;

private:
    void SetupParser(const AnsiString& text, Integer firstLine, Integer firstColumn);

    std::unique_ptr<TExpressionParser> fParser;
    std::unique_ptr<TExpressionVerifier> fVerifier;
    std::unique_ptr<TDataQuery> fQuery;
    std::vector<TExpToken*> fParameters;
    // Sub-selects open inside one another while a text is parsed.
    Integer fSubQueryDepth = 0;
};
