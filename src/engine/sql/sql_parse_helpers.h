#pragma once
// Private to the SQL parser: keyword tests, integer tokens and the switch of the parser's current query
// for a nested query.

#include <initializer_list>

#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/sql/data_query.h"

namespace detail {

inline bool IsOneOf(const TExpressionParser& parser, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (parser.CheckTokenSymbol(word)) return true;
    return false;
}

inline bool IsOneOf(const TExpressionParser& parser, const char* const* words) {
    for (; *words; ++words)
        if (parser.CheckTokenSymbol(*words)) return true;
    return false;
}

// An integer token's value (error "Integer" for anything else), and the token after it.
inline Integer ParseIntegerToken(TExpressionParser& p) {
    Integer value = 0;
    if (!p.CheckToken(tkInteger) || !IsAnInteger(p.TokenLiteralString(), value))
        p.ExpectedExpressionError("Integer", false);
    p.NextToken();
    return value;
}

// Switches the parser's current query for the parse of a nested query, back also on errors.
class TCurrentQuery {
public:
    TCurrentQuery(TExpressionParser& parser, TDataQuery* query) : fParser(parser), fSaved(parser.CurrentQuery) {
        parser.CurrentQuery = static_cast<TExpQuery*>(query);
    }
    ~TCurrentQuery() { fParser.CurrentQuery = fSaved; }
    TCurrentQuery(const TCurrentQuery&) = delete;
    TCurrentQuery& operator=(const TCurrentQuery&) = delete;

private:
    TExpressionParser& fParser;
    void* fSaved;
};

} // namespace detail
