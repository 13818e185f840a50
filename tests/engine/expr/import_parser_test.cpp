// The tokenizer of delimited text: token kinds and values of lines, blanks, positions, and the error
// messages with their lines and columns.

#include "engine/expr/import_parser.h"
#include "expr_fixture.h"

using namespace exprtest;

namespace {

// The equality operator lets whole token lists be compared in one assertion; Column is where the
// token starts, opening quote included.
struct TTok {
    Byte Kind;
    AnsiString Value;
    Integer Column;
    bool operator==(const TTok& o) const { return Kind == o.Kind && Value == o.Value && Column == o.Column; }
};

// Lets the test framework print tokens when lists differ. The kind is cast to int because a byte
// would be printed as a character.
std::ostream& operator<<(std::ostream& out, const TTok& t) {
    return out << "{" << int(t.Kind) << ", \"" << t.Value << "\", " << t.Column << "}";
}

// A parser set up as the importer sets it up.
struct TParser : TImportParser {
    explicit TParser(char delimiter = ',') : TImportParser(nullptr) {
        // Delimiter is set per parser. Of the names set below, only ContextName shows in the
        // expected messages, as their "in import data" ending.
        Delimiter = delimiter;
        ErrorCode = 11309;
        ErrorTableName = "People";
        ContextName = "import data";
    }
};

// Every token up to the end, with the line counted as an importer does after each line feed.
std::vector<TTok> Tokens(const AnsiString& text, char delimiter = ',') {
    TParser parser(delimiter);
    parser.SetExpression(text.c_str());
    std::vector<TTok> tokens;
    while (parser.NextToken() != itEnd) {
        // The column is read before IncLine runs, so a line feed still reports its place on the
        // line it ends: in "a\r\nbb,c" it is at 3, and the "bb" after it is at 1.
        tokens.push_back({parser.TokenKind, parser.TokenAsString(), parser.GetCurColumn()});
        if (parser.TokenKind == '\n')
            parser.IncLine();
    }
    return tokens;
}

} // namespace

// A delimiter or line end has its own character as its kind. Quotes are removed from values but
// still take up columns: 'b,c' starts at 3 and fills five places, so the next comma is at 8. Two
// delimiters in a row give no empty value between them, so the reader of the tokens has to notice
// that itself.
TEST(ImportParser, SplitsLinesIntoValuesAndStopCharacters) {
    struct {
        const char* Name;
        AnsiString Text;
        char Delimiter;
        std::vector<TTok> Expected;
    } cases[] = {
        {"plain, single- and double-quoted values",
         "a,'b,c',\"d\"\"e\"\r\n",
         ',',
         {{itValue, "a", 1},
          {',', ",", 2},
          {itSingleQuoted, "b,c", 3},
          {',', ",", 8},
          {itDoubleQuoted, "d\"e", 9},
          {'\r', "\r", 15},
          {'\n', "\n", 16}}},
        {"blanks before a value are skipped, those after it stay",
         "  x  ;y\r\n",
         ';',
         {{itValue, "x  ", 3}, {';', ";", 6}, {itValue, "y", 7}, {'\r', "\r", 8}, {'\n', "\n", 9}}},
        {"two delimiters in a row", "1,,2", ',', {{itValue, "1", 1}, {',', ",", 2}, {',', ",", 3}, {itValue, "2", 4}}},
        {"tabs are not blanks", "\tx", ',', {{itValue, "\tx", 1}}},
        {"a blank delimiter is never skipped", "a  b", ' ', {{itValue, "a", 1}, {' ', " ", 2}, {' ', " ", 3}, {itValue, "b", 4}}},
        {"doubled quotes in a plain value", "it''s \"\"x", ',', {{itValue, "it's \"x", 1}}},
        {"the column counts from each line's start",
         "a\r\nbb,c",
         ',',
         {{itValue, "a", 1}, {'\r', "\r", 2}, {'\n', "\n", 3}, {itValue, "bb", 1}, {',', ",", 3}, {itValue, "c", 4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.Text, c.Delimiter), c.Expected) << c.Name;
}

TEST(ImportParser, TheEndOfTheTextStaysPutAndChecksCompareIgnoringCase) {
    TParser parser;
    parser.SetExpression("Name,'Yes'");
    EXPECT_EQ(parser.Line, 1);
    parser.NextToken();
    // CheckTokenSymbol matches the unquoted value and CheckTokenString refuses it, so the word
    // NAME and the text 'name' stay distinct.
    EXPECT_TRUE(parser.CheckTokenSymbol("NAME"));
    EXPECT_FALSE(parser.CheckTokenString("name"));
    // The first call moves to the comma, the second to the quoted value.
    parser.NextToken();
    parser.NextToken();
    EXPECT_TRUE(parser.CheckTokenString("yes"));
    // Unlike the token's value, the literal form keeps its quotes.
    EXPECT_EQ(parser.TokenLiteralString(), "'Yes'");
    // Further reads at the end must not move the scan position past the text.
    const char* end = parser.ScanPos;
    EXPECT_EQ(parser.NextToken(), itEnd);
    EXPECT_EQ(parser.NextToken(), itEnd);
    EXPECT_EQ(parser.ScanPos, end);
}

TEST(ImportParser, ErrorsCarryTheirMessageLineAndColumn) {
    struct {
        const char* Name;
        AnsiString Text;
        Integer Tokens; // read before the error is raised
        // When this is null, the error is expected from the next NextToken call itself, as with an
        // unclosed quote.
        std::function<void(TImportParser&)> Raise;
        AnsiString Message;
        Integer Line, Column;
    } cases[] = {
        {"an unclosed quote at a line end", "ok\r\n  'abc\r\nnext", 3, nullptr,
         "Expected ' but instead found 'abc in import data", 2, 3},
        {"an unclosed double quote at the end", "\"ab", 0, nullptr,
         "Expected \" but instead found \"ab in import data", 1, 1},
        {"a line feed expected after a carriage return", "a\rb", 3,
         [](TImportParser& p) { p.ExpectedTokenError('\n'); }, "Expected \n but instead found b in import data", 1, 3},
        {"a line feed missing at the end", "a\r", 3, [](TImportParser& p) { p.ExpectedTokenError('\n'); },
         "Missing \n in import data", 1, 3},
        {"an expected expression", "x", 1, [](TImportParser& p) { p.ExpectedExpressionError("value"); },
         "Expected value but instead found x in import data", 1, 1},
        {"an invalid expression", "abc", 1, [](TImportParser& p) { p.InvalidExpressionError(); },
         "Invalid expression abc found  in import data", 1, 1},
        {"an invalid text", "a,b", 3, [](TImportParser& p) { p.InvalidError("Invalid number of fields"); },
         "Invalid number of fields in import data", 1, 3},
    };
    // In "a\r" the third token is already the end, which turns the message from "Expected" into
    // "Missing" and puts the column just past the text, at 3. The unclosed quote is reported where
    // it opens, and it may not run on into the next line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParser parser;
        parser.SetExpression(c.Text.c_str());
        const TCaught caught = CatchEngineError([&] {
            for (Integer i = 0; i < c.Tokens; ++i)
                if (parser.NextToken() == '\n')
                    parser.IncLine();
            if (c.Raise)
                c.Raise(parser);
            else
                parser.NextToken();
        });
        EXPECT_EQ(caught.Code, 11309);
        EXPECT_EQ(caught.Message, c.Message);
        EXPECT_EQ(caught.Line, c.Line);
        EXPECT_EQ(caught.Column, c.Column);
    }
}
