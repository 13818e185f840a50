// The SQL parser: each statement of the table parses into the dumped query or fails with the exact
// parse error at its line and column.

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

struct TParseCase {
    const char* Text;
    const char* Expected; // the dump, or "ERR " + the error
};

std::string ParseResult(TSqlDatabase& db, const std::string& text) {
    TQueryStatement& statement = db.NewStatement();
    std::string error = ErrorOf([&] { statement.ParseStatement(text); });
    std::string result = error.empty() ? DumpQuery(*statement.Query()) : "ERR " + error;
    delete &statement;
    return result;
}

const TParseCase ParseCases[] = {
#include "parser_cases.inc"
};

TEST(SqlParser, StatementsParseIntoTheirQueryOrFailAtTheirToken) {
    TSqlDatabase db;
    for (const TParseCase& c : ParseCases)
        EXPECT_EQ(ParseResult(db, c.Text), c.Expected) << c.Text;
}

} // namespace
} // namespace sqltest
