#pragma once
// The tokenizer of delimited text: one record per line, values separated by a delimiter, plain or in
// single or double quotes (a doubled quote of the kind stands for one). It works in place on the caller's
// zero-terminated buffer (one window of a file at a time), counts lines for messages and raises the
// engine's import error in the message forms of the expression tokenizer. It knows nothing of fields.

#include "platform/rtl/types.h"

// Token kinds; any other kind is the code of a single stop character: line feed, carriage return or the
// delimiter.
constexpr Byte itEnd = 0;
constexpr Byte itValue = 1;
constexpr Byte itSingleQuoted = 3;
constexpr Byte itDoubleQuoted = 4;

class TImportParser {
public:
    explicit TImportParser(void* owner);
    ~TImportParser();
    TImportParser(const TImportParser&) = delete;
    TImportParser& operator=(const TImportParser&) = delete;

    void* Owner;
    char Delimiter = ',';
    Word ErrorCode = 0;
    AnsiString DatabaseName;
    AnsiString ErrorTableName;
    AnsiString ContextName;

    // Positions in the caller's buffer; none before SetExpression.
    const char* TextStart = nullptr;
    const char* ScanPos = nullptr;
    const char* TokenStart = nullptr;
    Byte TokenKind = itEnd;
    const char* TokenEnd = nullptr; // a quoted token: just after its closing quote
    Integer Line = 0;
    const char* LineStart = nullptr;

    void SetExpression(const char* buffer);
    // The importer has read a line end: the next line starts at the scan position.
    void IncLine();
    // Blanks are spaces only (tabs are not), and never the delimiter itself.
    void SkipBlanks();
    Byte NextToken();
    // The token as it stands in the text, and its value (quotes removed, doubled quotes made single).
    AnsiString TokenLiteralString() const;
    AnsiString TokenAsString() const;
    bool CheckToken(Byte kind) const { return TokenKind == kind; }
    bool CheckTokenSymbol(const AnsiString& text) const;
    bool CheckTokenString(const AnsiString& text) const;
    Integer GetCurColumn() const;

    [[noreturn]] void ExpectedTokenError(char character);
    [[noreturn]] void ExpectedExpressionError(const AnsiString& what);
    [[noreturn]] void InvalidExpressionError();
    [[noreturn]] void InvalidError(const AnsiString& text);

private:
    [[noreturn]] void Raise(const AnsiString& message);
    Byte ScanQuoted(char quote, Byte kind);
    bool IsStop(char c) const { return c == 0 || c == '\n' || c == '\r' || c == Delimiter; }
};
