// The tokenizer half of TExpressionParser: the held text, tokens with lines and columns, token tests and
// the parse errors.

#include <algorithm>
#include <cstring>

#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "platform/rtl/sysutils.h"

namespace {

// Bytes 128 to 254 count as letters, so accented names in a single-byte code page pass as
// identifiers, while 255 does not. The parameter is unsigned because a signed char would make
// these bytes negative and fail the range test.
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Codes 1 to 32 are blank, line ends included. Zero is left out because NextToken's look-ahead
// returns zero past the end of the text.
bool IsBlank(unsigned char c) {
    return c >= 1 && c <= 32;
}

// Every pair of the quote character becomes one, pairs found from the end of the text.
void Undouble(AnsiString& text, char quote) {
    // The extra step back after an erase jumps over the quote that was kept, so it cannot pair
    // again: four quotes in a row become two, and three also become two. An empty text starts at
    // -1 and skips the loop.
    for (Integer i = static_cast<Integer>(text.size()) - 1; i > 0; --i) {
        if (text[i] == quote && text[i - 1] == quote) {
            text.erase(i, 1);
            --i;
        }
    }
}

} // namespace

TExpressionParser::TExpressionParser(void* owner, TExpStatement* statement)
    : Owner(owner), Statement(statement) {}

// Loads a text and resets the scan state, but reads no token; NextToken must follow before any
// token test. Line and column say where the text begins inside a larger source, so errors can
// report positions there.
void TExpressionParser::SetExpression(const AnsiString& text, Integer line, Integer column) {
    // The text is cut at its first zero byte, since the scanner uses zero to mean that nothing is
    // left.
    size_t zero = text.find('\0');
    fText = zero == AnsiString::npos ? text : text.substr(0, zero);
    fHasText = true;
    fScanPos = fTokenStart = fTokenEnd = fLineStart = 0;
    fSavedTokenStart = fStatementStart = fExpressionStart = fPreviousEnd = fSavedLineStart = 0;
    fLine = fSavedLine = line;
    fColumnBase = column;
    fTokenKind = tkEnd;
    fDepth = 0;
}

void TExpressionParser::FreeExpression() {
    fText.clear();
    fHasText = false;
    fScanPos = fTokenStart = fTokenEnd = fLineStart = 0;
    fSavedTokenStart = fStatementStart = fExpressionStart = fPreviousEnd = fSavedLineStart = 0;
    fTokenKind = tkEnd;
    fLine = 0;
}

AnsiString TExpressionParser::GetExpression() const {
    return fText;
}

// Returns the half-open range from..to, with both ends clamped to the text. A reversed range gives
// an empty string, so callers may pass offsets that cross, such as the inside of a quoted token
// cut short.
AnsiString TExpressionParser::Slice(Integer from, Integer to) const {
    Integer size = static_cast<Integer>(fText.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, 0, size);
    return to > from ? fText.substr(from, to - from) : AnsiString();
}

// Moves over one character, counting a line feed, a carriage return, or the pair, as one line end.
void TExpressionParser::Advance() {
    char c = fText[fScanPos];
    ++fScanPos;
    if (c == '\r' || c == '\n') {
        if (c == '\r' && fScanPos < static_cast<Integer>(fText.size()) && fText[fScanPos] == '\n') ++fScanPos;
        ++fLine;
        // The starting column applies to the first line alone; after a line end, columns count
        // from 1.
        fColumnBase = 1;
        fLineStart = fScanPos;
    }
}

void TExpressionParser::SkipComments() {
    Integer size = static_cast<Integer>(fText.size());
    // Blanks and comments may alternate, so the loop starts again after each one and leaves when
    // neither is found.
    for (;;) {
        while (fScanPos < size && IsBlank(static_cast<unsigned char>(fText[fScanPos])))
            Advance();
        if (fScanPos + 1 < size && fText[fScanPos] == '-' && fText[fScanPos + 1] == '-') {
            // Stops before the line end without using Advance, so that the blank loop above passes
            // the line end and counts the line.
            while (fScanPos < size && fText[fScanPos] != '\r' && fText[fScanPos] != '\n')
                ++fScanPos;
            continue;
        }
        if (fScanPos + 1 < size && fText[fScanPos] == '/' && fText[fScanPos + 1] == '*') {
            fScanPos += 2;
            for (;;) {
                if (fScanPos >= size) {
                    // Moving the token start to the end of the text makes ExpectedTokenError
                    // choose its "Missing" wording.
                    fTokenStart = fScanPos;
                    fTokenKind = tkEnd;
                    ExpectedTokenError('/');
                }
                if (fText[fScanPos] == '*' && fScanPos + 1 < size && fText[fScanPos + 1] == '/') {
                    fScanPos += 2;
                    break;
                }
                Advance();
            }
            continue;
        }
        return;
    }
}

Byte TExpressionParser::NextToken() {
    // Taken before blanks and comments are skipped, so this is the exact end of the token being
    // left. StatementAsString and ExpressionAsString cut there.
    fPreviousEnd = fScanPos;
    SkipComments();
    fTokenStart = fScanPos;
    Integer size = static_cast<Integer>(fText.size());
    // Reading past the end gives zero, which lets the branches below look ahead without their own
    // bounds checks.
    auto at = [&](Integer i) -> unsigned char { return i < size ? static_cast<unsigned char>(fText[i]) : 0; };
    unsigned char c = at(fScanPos);
    if (fScanPos >= size) {
        fTokenKind = tkEnd;
        return fTokenKind;
    }
    if (IsLetter(c)) {
        ++fScanPos;
        // The characters !, $ and @ may continue an identifier but cannot start one.
        while (IsLetter(at(fScanPos)) || IsDigit(at(fScanPos)) || at(fScanPos) == '!' ||
               at(fScanPos) == '$' || at(fScanPos) == '@')
            ++fScanPos;
        fTokenKind = tkIdentifier;
        return fTokenKind;
    }
    if (c == '#') {
        ++fScanPos;
        while (IsDigit(at(fScanPos)))
            ++fScanPos;
        // A "#" with no digits still becomes a character constant here; ParseExpression8 rejects
        // it.
        fTokenKind = tkCharConst;
        return fTokenKind;
    }
    if (c == '\'' || c == '"') {
        Byte kind = c == '\'' ? tkString : tkQuotedName;
        Integer p = fScanPos + 1;
        for (;;) {
            unsigned char d = at(p);
            if (p >= size || d == '\r' || d == '\n') {
                // Left on the character before the line end (or the end of the text).
                fScanPos = std::max(p - 1, fTokenStart);
                fTokenEnd = fScanPos;
                fTokenKind = kind;
                ExpectedTokenError(static_cast<char>(c));
            }
            if (d == c) {
                // A doubled quote belongs to the content. For 'it''s' the pair at offsets 3 and 4
                // is skipped, the quote at 6 closes the token, and TokenAsString later yields
                // it's.
                if (at(p + 1) == c) {
                    p += 2;
                    continue;
                }
                break;
            }
            ++p;
        }
        fScanPos = p + 1;
        fTokenEnd = fScanPos;
        fTokenKind = kind;
        return fTokenKind;
    }
    if (c == '[') {
        Integer p = fScanPos + 1;
        // A bracketed name ends at the first "]", with no way to escape one, and may not cross a
        // line end.
        while (p < size && at(p) != ']' && at(p) != '\r' && at(p) != '\n')
            ++p;
        if (p >= size || at(p) != ']') {
            fScanPos = p;
            fTokenEnd = p;
            fTokenKind = tkBracketName;
            ExpectedTokenError(']');
        }
        fScanPos = p + 1;
        fTokenEnd = fScanPos;
        fTokenKind = tkBracketName;
        return fTokenKind;
    }
    if (IsDigit(c)) {
        fTokenKind = tkInteger;
        while (IsDigit(at(fScanPos)))
            ++fScanPos;
        for (;;) {
            unsigned char d = at(fScanPos);
            unsigned char prev = at(fScanPos - 1);
            // A sign is taken only straight after E, so "1E-3" is one real token while "2-1" stops
            // after the 2 and stays an integer. The form is not checked further here;
            // ParseExpression8 hands the text to IsAFloat.
            if (IsDigit(d) || d == '.' || d == 'E' || d == 'e' ||
                ((d == '+' || d == '-') && (prev == 'E' || prev == 'e'))) {
                ++fScanPos;
                fTokenKind = tkReal;
                continue;
            }
            break;
        }
        return fTokenKind;
    }
    // A dot starts a number only when a digit follows. Otherwise it falls through to a
    // single-character token, which ParseFieldName reads as the table qualifier.
    if (c == '.' && IsDigit(at(fScanPos + 1))) {
        ++fScanPos;
        fTokenKind = tkReal;
        for (;;) {
            unsigned char d = at(fScanPos);
            unsigned char prev = at(fScanPos - 1);
            if (IsDigit(d) || d == 'E' || d == 'e' ||
                ((d == '+' || d == '-') && (prev == 'E' || prev == 'e'))) {
                ++fScanPos;
                continue;
            }
            break;
        }
        return fTokenKind;
    }
    ++fScanPos;
    // The character code itself is the token kind, which is why callers can test for '(' directly.
    // Pairs such as "<=" arrive as two tokens and are joined in the parser.
    fTokenKind = c;
    return fTokenKind;
}

AnsiString TExpressionParser::TokenLiteralString() const {
    return Slice(fTokenStart, fScanPos);
}

// Runs from the saved token through the current one, with whatever lies between, so it can give
// "IS NOT NULL" as one text.
AnsiString TExpressionParser::SaveTokenLiteralString() const {
    return Slice(fSavedTokenStart, fScanPos);
}

AnsiString TExpressionParser::TokenAsString() const {
    AnsiString text;
    // The delimiters are cut off using fTokenEnd, which NextToken sets only for these three kinds.
    if (fTokenKind == tkBracketName || fTokenKind == tkString || fTokenKind == tkQuotedName)
        text = Slice(fTokenStart + 1, fTokenEnd - 1);
    else
        text = TokenLiteralString();
    if (fTokenKind == tkString) {
        Undouble(text, '\'');
    } else {
        Undouble(text, '"');
        Undouble(text, '\'');
    }
    return text;
}

bool TExpressionParser::TokenIsSymbol() const {
    return fTokenKind == tkIdentifier || fTokenKind == tkBracketName || fTokenKind == tkQuotedName;
}

bool TExpressionParser::TokenIsString() const {
    return fTokenKind == tkString;
}

// Only a bare identifier can match a keyword, so a bracketed or quoted word such as [SELECT]
// remains a name.
bool TExpressionParser::CheckTokenSymbol(const char* word) const {
    return fTokenKind == tkIdentifier && SameText(TokenLiteralString(), word);
}

bool TExpressionParser::CheckTokenString(const AnsiString& text) const {
    return fTokenKind == tkString && SameText(TokenAsString(), text);
}

// The kind is turned into a character for the message, so this suits single-character tokens.
void TExpressionParser::ErrorIfNotToken(Byte kind) {
    if (!CheckToken(kind)) ExpectedTokenError(static_cast<char>(kind));
}

void TExpressionParser::ErrorIfNotSymbol(const char* word) {
    if (!CheckTokenSymbol(word)) ExpectedExpressionError(word, false);
}

bool TExpressionParser::SkipToken(Byte kind) {
    if (!CheckToken(kind)) return false;
    NextToken();
    return true;
}

void TExpressionParser::ErrorIfNotSkipToken(Byte kind) {
    ErrorIfNotToken(kind);
    NextToken();
}

// Remembers the current token as the anchor for GetNewExpToken and for errors raised with saved
// set. A later call overwrites it, so text spanning several tokens must be read before operands
// are parsed.
void TExpressionParser::MarkSaveToken() {
    fSavedTokenStart = fTokenStart;
    fSavedLine = fLine;
    fSavedLineStart = fLineStart;
}

AnsiString TExpressionParser::StatementAsString() const {
    return Slice(fStatementStart, fPreviousEnd);
}

AnsiString TExpressionParser::ExpressionAsString() const {
    AnsiString text = Slice(fExpressionStart, fPreviousEnd);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
               text.end());
    return text;
}

Integer TExpressionParser::GetCurColumn() const {
    // With a starting column of 5, a token at offset 3 of the first line is reported at column 8.
    return fTokenStart - fLineStart + fColumnBase;
}

Integer TExpressionParser::GetCurSaveTokenColumn() const {
    // The saved token may lie on an earlier line than the current one; its line started at column 1
    // unless it was the text's first line.
    return fSavedTokenStart - fSavedLineStart + (fSavedLineStart == fLineStart ? fColumnBase : 1);
}

void TExpressionParser::RaiseAt(const AnsiString& message, Integer line, Integer column) {
    detail::RaiseExprError(ErrorCode, DatabaseName, ErrorTableName, message, line, column);
}

void TExpressionParser::ExpectedTokenError(char character) {
    AnsiString x(1, character);
    unsigned char start =
        fTokenStart < static_cast<Integer>(fText.size()) ? static_cast<unsigned char>(fText[fTokenStart]) : 0;
    // A token starting at the end of the text or at a line end has nothing to quote, so the
    // message says what is missing.
    if (start == 0 || start == '\r' || start == '\n')
        RaiseAt("Missing " + x + " in " + ContextName, fLine, GetCurColumn());
    RaiseAt("Expected " + x + " but instead found " + TokenLiteralString() + " in " + ContextName, fLine,
            GetCurColumn());
}

void TExpressionParser::ExpectedExpressionError(const AnsiString& what, bool saved) {
    Integer line = saved ? fSavedLine : fLine;
    Integer column = saved ? GetCurSaveTokenColumn() : GetCurColumn();
    if (fTokenKind == tkEnd) RaiseAt("Missing " + what + " in " + ContextName, line, column);
    AnsiString found = saved ? SaveTokenLiteralString() : TokenLiteralString();
    RaiseAt("Expected " + what + " but instead found " + found + " in " + ContextName, line, column);
}

void TExpressionParser::InvalidExpressionError(bool saved) {
    Integer line = saved ? fSavedLine : fLine;
    Integer column = saved ? GetCurSaveTokenColumn() : GetCurColumn();
    AnsiString found = saved ? SaveTokenLiteralString() : TokenLiteralString();
    RaiseAt("Invalid expression " + found + " found  in " + ContextName, line, column);
}

// Builds a node from the saved token, not the current one, so MarkSaveToken must have run first.
// The caller owns the node.
TExpToken* TExpressionParser::GetNewExpToken() {
    auto* token = new TExpToken;
    token->Text = SaveTokenLiteralString();
    token->Line = fSavedLine;
    token->Column = GetCurSaveTokenColumn();
    token->Query = CurrentQuery;
    return token;
}
