#pragma once
// The tokenizer and recursive-descent parser of the engine's expression language. A cursor owns one for
// its filters and an SQL statement one for its text; the SQL parser drives the same tokenizer.

#include "engine/expr/exp_token.h"
#include "platform/rtl/types.h"

// Token kinds of the tokenizer; single characters are their own character code.
constexpr Byte tkEnd = 0;
constexpr Byte tkIdentifier = 1;
constexpr Byte tkBracketName = 2;
constexpr Byte tkString = 3;
constexpr Byte tkQuotedName = 4;
constexpr Byte tkCharConst = 5;
constexpr Byte tkInteger = 6;
constexpr Byte tkReal = 7;

// The deepest nesting of parentheses, NOT, signs, CASE and function calls a text may have.
constexpr Integer MaxParseDepth = 200;

class TExpressionParser {
public:
    // statement: the SQL statement that owns the parser, or none for a cursor's filters.
    explicit TExpressionParser(void* owner, TExpStatement* statement = nullptr);
    ~TExpressionParser() = default;
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    void* Owner;
    TExpStatement* Statement;
    Word ErrorCode = 10051;
    AnsiString DatabaseName;
    AnsiString ErrorTableName;
    AnsiString ContextName = "filter expression";
    void* CurrentQuery = nullptr;

    // --- Text and tokens ---
    void SetExpression(const AnsiString& text, Integer line, Integer column);
    void FreeExpression();
    AnsiString GetExpression() const;
    Byte NextToken();
    Byte TokenKind() const { return fTokenKind; }
    Integer Line() const { return fLine; }
    AnsiString TokenLiteralString() const;
    AnsiString SaveTokenLiteralString() const;
    AnsiString TokenAsString() const;
    bool TokenIsSymbol() const;
    bool TokenIsString() const;
    bool CheckToken(Byte kind) const { return fTokenKind == kind; }
    bool CheckTokenSymbol(const char* word) const;
    bool CheckTokenString(const AnsiString& text) const;
    void ErrorIfNotToken(Byte kind);
    void ErrorIfNotSymbol(const char* word);
    bool SkipToken(Byte kind);
    void ErrorIfNotSkipToken(Byte kind);
    void MarkStatement() { fStatementStart = fTokenStart; }
    // Where the marked statement starts; a statement that parses a nested one puts its own start back.
    Integer StatementStart() const { return fStatementStart; }
    void RestoreStatementStart(Integer start) { fStatementStart = start; }
    void MarkExpression() { fExpressionStart = fTokenStart; }
    void MarkSaveToken();
    AnsiString StatementAsString() const;
    AnsiString ExpressionAsString() const;
    Integer GetCurColumn() const;
    Integer GetCurSaveTokenColumn() const;
    [[noreturn]] void ExpectedTokenError(char character);
    [[noreturn]] void ExpectedExpressionError(const AnsiString& what, bool saved);
    [[noreturn]] void InvalidExpressionError(bool saved);
    TExpToken* GetNewExpToken();

    // --- Grammar ---
    TExpToken* ParseExpression1(TParseOptions options);
    TExpToken* ParseExpression2(TParseOptions options);
    TExpToken* ParseExpression3(TParseOptions options);
    TExpToken* ParseExpression4(TParseOptions options);
    TExpToken* ParseExpression5(TParseOptions options);
    TExpToken* ParseExpression6(TParseOptions options);
    TExpToken* ParseExpression7(TParseOptions options);
    TExpToken* ParseExpression8(TParseOptions options);
    bool ParseDataTypeExpression(TExpToken* token, TParseOptions options, bool quiet);
    void CheckForAllFields(TExpToken* token);

    // Sets the text, reads the first token and parses a whole expression (level 1).
    TExpToken* Parse(const AnsiString& text, TParseOptions options, Integer line = 1, Integer column = 1);

private:
    [[noreturn]] void RaiseAt(const AnsiString& message, Integer line, Integer column);
    void SkipComments();
    void Advance();
    AnsiString Slice(Integer from, Integer to) const;
    TExpToken* ParseLogical(const char* keyword, TExpOperator op, TParseOptions options,
                            TExpToken* (TExpressionParser::*next)(TParseOptions));
    TExpToken* NewOperatorNode(TExpTokenType kind, TExpOperator op, Byte dataType);
    TExpToken* ParseFieldName(TParseOptions options);
    TExpToken* ParseFunction(TParseOptions options);
    TExpToken* ParseAggregate(TParseOptions options);
    TExpToken* ParseCustomFunction(const TFunctionDefinition* definition, TParseOptions options);
    TExpToken* ParseCase(TParseOptions options);
    TExpToken* ParseCast(TParseOptions options);
    TExpToken* ParseSubSelect(TParseOptions options);
    void ParseInList(TExpToken* node, TExpOperator listOp, TExpOperator subOp, TParseOptions options);
    void ParseExtPredicate(TExpToken* node, TParseOptions options);
    void RequireSeparator(const char* keyword, const AnsiString& what);
    void RequireOpen();
    void RequireClose();
    void Enter();
    void Leave() { --fDepth; }

    AnsiString fText; // the held text; Pos() positions index into it, the end is fText.size()
    bool fHasText = false;
    Integer fScanPos = 0;
    Integer fTokenStart = 0;
    Integer fSavedTokenStart = 0;
    Byte fTokenKind = tkEnd;
    Integer fTokenEnd = 0;
    Integer fStatementStart = 0;
    Integer fExpressionStart = 0;
    Integer fPreviousEnd = 0;
    Integer fLine = 0;
    Integer fLineStart = 0;
    Integer fSavedLine = 0;
    Integer fSavedLineStart = 0;
    Integer fColumnBase = 1;
    Integer fDepth = 0;
};
