/*
 * Cuts delimited text into tokens: SetExpression sets the start, then repeated NextToken calls
 * move ScanPos past one token at a time and record its kind and start. TokenAsString and the check
 * methods read that shared state, so they answer for the latest token until the next call. Line
 * ends come back as tokens, and the caller must report them through IncLine, or errors carry a
 * wrong line and column.
 */
#include "engine/expr/import_parser.h"

#include <cstring>

#include "engine/expr/exp_support.h"
#include "platform/rtl/sysutils.h"

TImportParser::TImportParser(void* owner) : Owner(owner) {}

TImportParser::~TImportParser() {
    TextStart = ScanPos = TokenStart = TokenEnd = LineStart = nullptr;
    TokenKind = itEnd;
}

void TImportParser::SetExpression(const char* buffer) {
    TextStart = ScanPos = TokenStart = TokenEnd = LineStart = buffer;
    TokenKind = itEnd;
    Line = 1;
}

// Columns are counted from LineStart, so the whole line end must be consumed first: a carriage
// return and a line feed come as two tokens, and the call belongs after the second.
void TImportParser::IncLine() {
    ++Line;
    LineStart = ScanPos;
}

void TImportParser::SkipBlanks() {
    if (Delimiter == ' ')
        return;
    while (*ScanPos == ' ')
        ++ScanPos;
}

// A quoted value runs to the closing quote of its kind; two in a row belong to the value. A line end or
// the end of the text first leaves the value unclosed.
Byte TImportParser::ScanQuoted(char quote, Byte kind) {
    const char* p = ScanPos + 1;
    for (;;) {
        const char c = *p;
        if (c == 0 || c == '\r' || c == '\n') {
            // The positions are set before raising because the message quotes the text from
            // TokenStart to ScanPos, here the unclosed value up to the line end.
            ScanPos = TokenEnd = p;
            TokenKind = kind;
            ExpectedTokenError(quote);
        }
        if (c == quote) {
            if (p[1] == quote) {
                p += 2;
                continue;
            }
            break;
        }
        ++p;
    }
    ScanPos = TokenEnd = p + 1;
    TokenKind = kind;
    return TokenKind;
}

Byte TImportParser::NextToken() {
    SkipBlanks();
    TokenStart = ScanPos;
    const char c = *ScanPos;
    if (c == '\'')
        return ScanQuoted('\'', itSingleQuoted);
    if (c == '"')
        return ScanQuoted('"', itDoubleQuoted);
    // An empty value has no token of its own: a,,b gives a value, two delimiters and a value. The
    // final zero is not passed, so further calls return itEnd again instead of running off the
    // buffer.
    if (IsStop(c)) {
        TokenKind = Byte(c);
        if (c != 0)
            ++ScanPos;
        return TokenKind;
    }
    while (!IsStop(*ScanPos))
        ++ScanPos;
    TokenKind = itValue;
    return TokenKind;
}

AnsiString TImportParser::TokenLiteralString() const {
    if (!TokenStart || ScanPos < TokenStart)
        return AnsiString();
    return AnsiString(TokenStart, std::size_t(ScanPos - TokenStart));
}

namespace {

// The text with every doubled quote character of the given kinds made single.
AnsiString Undouble(const char* from, const char* to, bool single, bool dual) {
    AnsiString value;
    value.reserve(std::size_t(to - from));
    for (const char* p = from; p < to; ++p) {
        value.push_back(*p);
        const bool quote = (*p == '\'' && single) || (*p == '"' && dual);
        // The first quote of a pair is kept and the second passed over, so it''s becomes it's and
        // four quotes become two.
        if (quote && p + 1 < to && p[1] == *p)
            ++p;
    }
    return value;
}

} // namespace

AnsiString TImportParser::TokenAsString() const {
    if (TokenKind == itSingleQuoted || TokenKind == itDoubleQuoted)
        return Undouble(TokenStart + 1, TokenEnd - 1, TokenKind == itSingleQuoted, TokenKind == itDoubleQuoted);
    if (!TokenStart || ScanPos < TokenStart)
        return AnsiString();
    return Undouble(TokenStart, ScanPos, true, true);
}

bool TImportParser::CheckTokenSymbol(const AnsiString& text) const {
    return TokenKind == itValue && SameText(TokenAsString(), text);
}

bool TImportParser::CheckTokenString(const AnsiString& text) const {
    return (TokenKind == itSingleQuoted || TokenKind == itDoubleQuoted) && SameText(TokenAsString(), text);
}

Integer TImportParser::GetCurColumn() const {
    return TokenStart && LineStart ? Integer(TokenStart - LineStart) + 1 : 0;
}

// --- Errors -------------------------------------------------------------------------------------------

void TImportParser::Raise(const AnsiString& message) {
    detail::RaiseExprError(ErrorCode, DatabaseName, ErrorTableName, message.substr(0, 255), Line, GetCurColumn());
}

void TImportParser::ExpectedTokenError(char character) {
    const AnsiString x(1, character);
    const char start = TokenStart ? *TokenStart : 0;
    // A line end or the end of the text leaves nothing to quote, so the message says missing.
    if (start == 0 || start == '\r' || start == '\n')
        Raise("Missing " + x + " in " + ContextName);
    Raise("Expected " + x + " but instead found " + TokenLiteralString() + " in " + ContextName);
}

void TImportParser::ExpectedExpressionError(const AnsiString& what) {
    if (TokenKind == itEnd)
        Raise("Missing " + what + " in " + ContextName);
    Raise("Expected " + what + " but instead found " + TokenLiteralString() + " in " + ContextName);
}

void TImportParser::InvalidExpressionError() {
    Raise("Invalid expression " + TokenLiteralString() + " found  in " + ContextName);
}

void TImportParser::InvalidError(const AnsiString& text) { Raise(text + " in " + ContextName); }
