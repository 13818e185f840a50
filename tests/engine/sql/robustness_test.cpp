// Hostile statement texts: token-level mutations of the parser table's statements and deeply nested
// sub-selects and parentheses end in a parsed query or a parse error, never in a crash or another error.

#include <random>

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

// Feeds damaged and deeply nested SQL to the parser and accepts two outcomes, a parsed query or
// engine error 11949. Tokens cuts each table text into pieces, Mutate damages a copy of them, and
// ParsesOrFails judges the result on a fresh statement. One generator with a fixed seed runs
// through the whole case table, so a change to the table or to the number of draws alters the
// mutations of the cases after it.
struct TParseCase {
    const char* Text;
    const char* Expected;
};

const TParseCase ParseCases[] = {
#include "parser_cases.inc"
};

// Splits a text into words and single punctuation characters, keeping quoted texts whole.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\r' || c == '\n') {
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '@'))
                ++j;
            tokens.push_back(text.substr(i, j - i));
            i = j;
        } else if (c == '\'' || c == '"' || c == '[') {
            // A doubled quote ends one token and starts the next: 'it''s' gives 'it' and 's',
            // which Mutate later joins with a space between them.
            char close = c == '[' ? ']' : c;
            size_t j = text.find(close, i + 1);
            // An unclosed quote takes the rest of the text, so i still moves forward and the loop
            // ends.
            j = j == std::string::npos ? text.size() : j + 1;
            tokens.push_back(text.substr(i, j - i));
            i = j;
        } else {
            tokens.push_back(std::string(1, c));
            ++i;
        }
    }
    return tokens;
}

std::string Mutate(std::vector<std::string> tokens, std::mt19937& random) {
    // The lone quote and the opening bracket can swallow the tokens after them into one quoted
    // text, and the entries ending in a parenthesis unbalance the nesting.
    static const char* const pool[] = {"SELECT", "FROM", "WHERE", "(", ")", ",", ";", "JOIN", "ON", "IN",
                                       "UNION", "ORDER", "BY", "INTO", "AS", "?", "'x'", "1", "*", "NULL",
                                       "TABLE", "INDEX", "PRIMARY", "KEY", "ADD", "DROP", "AT", "0", "\\", ".",
                                       "COUNT(", "LIST(", "IF", "NOT", "EXISTS", "VALUES", "SET", "=", "'", "["};
    // The lower bound of 1 keeps the modulo from dividing by zero when n is 0.
    auto pick = [&](size_t n) { return size_t(random() % std::max<size_t>(n, 1)); };
    int steps = 1 + int(random() % 3);
    for (int s = 0; s < steps; ++s) {
        switch (random() % 4) {
        case 0:
            if (!tokens.empty()) tokens.erase(tokens.begin() + long(pick(tokens.size())));
            break;
        case 1:
            // The inserted token is a reference into the same vector, which insert has to support
            // even when it reallocates.
            if (!tokens.empty()) tokens.insert(tokens.begin() + long(pick(tokens.size())), tokens[pick(tokens.size())]);
            break;
        case 2:
            if (tokens.size() > 1) std::swap(tokens[pick(tokens.size())], tokens[pick(tokens.size())]);
            break;
        default:
            // Drawing from size + 1 positions allows an append at the end and also works once the
            // erasures have left no tokens.
            tokens.insert(tokens.begin() + long(pick(tokens.size() + 1)), pool[pick(std::size(pool))]);
            break;
        }
    }
    std::string text;
    // The single spaces also part operators and numbers: "<=" comes back as "< =" and "1.5" as "1
    // . 5".
    for (const auto& t : tokens)
        text += (text.empty() ? "" : " ") + t;
    return text;
}

// Parses the text; true when it parsed or failed with the parse error.
::testing::AssertionResult ParsesOrFails(TSqlDatabase& db, const std::string& text) {
    // Each way out below deletes the statement, so the 40 texts per case do not pile up on the
    // database.
    TQueryStatement& statement = db.NewStatement();
    try {
        statement.ParseStatement(text);
    } catch (const EVANTOREngineError& e) {
        delete &statement;
        // Only this code counts as a proper refusal; another engine error fails the test and shows
        // the text that caused it.
        if (e.ErrorCode() == 11949) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "engine error " << e.ErrorCode() << " for: " << text;
    } catch (const std::exception& e) {
        delete &statement;
        return ::testing::AssertionFailure() << e.what() << " for: " << text;
    }
    delete &statement;
    return ::testing::AssertionSuccess();
}

TEST(SqlParserRobustness, MutatedStatementsParseOrFailWithTheParseError) {
    TSqlDatabase db;
    std::mt19937 random(20240613);
    for (const TParseCase& c : ParseCases) {
        // Mutate takes the tokens by value, so each of the 40 rounds starts from the undamaged
        // statement.
        std::vector<std::string> tokens = Tokens(c.Text);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(ParsesOrFails(db, Mutate(tokens, random)));
    }
}

TEST(SqlParserRobustness, NestingIsBoundedBeforeTheStackIs) {
    TSqlDatabase db;
    // Builds depth sub-selects below an outer SELECT: nested(2) has three SELECTs, two opening
    // parentheses and two closing ones.
    auto nested = [](int depth) {
        std::string text = "SELECT a FROM t WHERE a IN (";
        for (int i = 1; i < depth; ++i)
            text += "SELECT a FROM t WHERE a IN (";
        text += "SELECT a FROM t";
        for (int i = 0; i < depth; ++i)
            text += ")";
        return text;
    };
    TQueryStatement& statement = db.NewStatement();
    statement.ParseStatement(nested(150));
    const TDataQuery* query = statement.Query();
    int depth = 0;
    // The outermost query is not counted, so the walk down the first sub-queries ends at exactly
    // the 150 asked for.
    while (!query->SubQueries.Empty()) {
        query = query->SubQueries[0];
        ++depth;
    }
    EXPECT_EQ(depth, 150);
    // The same statement is parsed again after a success and then after a failure, so it must stay
    // usable in both cases.
    std::string error = ErrorOf([&] { statement.ParseStatement(nested(5000)); });
    EXPECT_EQ(error.substr(0, 55), "11949: Sub-queries nested too deeply in SELECT SQL stat");
    // The parentheses are never closed, yet the expected error is the depth one: the limit has to
    // strike on the way down, before the missing ends are noticed.
    error = ErrorOf([&] { statement.ParseStatement("SELECT a FROM t WHERE " + std::string(5000, '(') + "a"); });
    EXPECT_EQ(error.substr(0, 45), "11949: Expression nested too deeply in SELECT");
    // Either outcome will do for parentheses after FROM; the tails vary what the parser meets once
    // it is 3000 levels in.
    for (const char* tail : {"", ")", "UNION", "JOIN"})
        EXPECT_TRUE(ParsesOrFails(db, "SELECT * FROM " + std::string(3000, '(') + "t " + tail));
    delete &statement;
}

} // namespace
} // namespace sqltest
