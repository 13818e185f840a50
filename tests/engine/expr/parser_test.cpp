/*
 * The tests work at two levels: Lex runs the tokenizer alone and records each token with its
 * place, while Parse and ParseError build a whole tree or catch the error that stops it. Most are
 * tables that pair a text with the expected tokens, node shape or exact message. The parse options
 * decide which constructs are allowed, so some texts are accepted in one test and refused in
 * another. The last tests plug in small statement and query classes to watch how the parser hands
 * over parameters and sub-selects.
 */
#include "expr_fixture.h"

using namespace exprtest;

namespace {

struct TLexed {
    Byte Kind;
    AnsiString Value;
    Integer Line;
    Integer Column;
};

// The start column applies to the first line only. The end token is not stored, so the size of the
// list is the number of real tokens.
std::vector<TLexed> Lex(const AnsiString& text, Integer column = 1) {
    TExpressionParser p(nullptr);
    p.SetExpression(text, 1, column);
    std::vector<TLexed> tokens;
    while (p.NextToken() != tkEnd)
        tokens.push_back({p.TokenKind(), p.TokenAsString(), p.Line(), p.GetCurColumn()});
    return tokens;
}

// If the text parses after all, the tree is freed at once and the missing error is reported as a
// failure.
TCaught ParseError(const AnsiString& text, TParseOptions options = FilterParseOptions) {
    return CatchEngineError([&] { Parse(text, options); });
}

} // namespace

// The tokenizer is lenient about constants: "#" and "1.2.3" each come back as one token here, and
// it is the parser that refuses them later. Brackets and quotes are stripped from the value, and
// doubled quotes become one, but the kind still tells how the name was written, so [AND] is not
// taken for the keyword.
TEST(Lexer, TokensKindsAndValues) {
    struct {
        const char* Text;
        Byte Kind;
        const char* Value;
    } cases[] = {
        {"Name", tkIdentifier, "Name"},
        {"a$b!c@d", tkIdentifier, "a$b!c@d"},
        {"[a b]", tkBracketName, "a b"},
        {"'It''s'", tkString, "It's"},
        {"\"a\"\"b\"", tkQuotedName, "a\"b"},
        {"#65", tkCharConst, "#65"},
        {"#", tkCharConst, "#"},
        {"12", tkInteger, "12"},
        {"12.", tkReal, "12."},
        {"1e5", tkReal, "1e5"},
        {"1E-5", tkReal, "1E-5"},
        {".5", tkReal, ".5"},
        {"1.2.3", tkReal, "1.2.3"},
        {"[AND]", tkBracketName, "AND"},
        {"\xE9t\xE9", tkIdentifier, "\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        auto tokens = Lex(c.Text);
        // Fatal on failure, because the first token is indexed next; it also shows that the text
        // was not split.
        ASSERT_EQ(tokens.size(), 1u) << c.Text;
        EXPECT_EQ(tokens[0].Kind, c.Kind) << c.Text;
        EXPECT_EQ(tokens[0].Value, c.Value) << c.Text;
    }
    // A minus belongs to a number only after an exponent letter, as in 1E-5. Here it ends the
    // number, which gives three tokens.
    auto minus = Lex("12-3");
    ASSERT_EQ(minus.size(), 3u);
    EXPECT_EQ(minus[1].Kind, '-');
}

TEST(Lexer, CommentsLinesAndColumns) {
    auto tokens = Lex("A --comment\n= 1");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].Value, "A");
    EXPECT_EQ(tokens[1].Line, 2);
    EXPECT_EQ(tokens[2].Line, 2);
    EXPECT_EQ(tokens[2].Column, 3);
    // CR LF, a lone CR and a lone LF are one line end each; a block comment counts its lines.
    auto lines = Lex("a\r\nb\rc\nd /* x\r\n y */ e", 10);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Column, 10);
    EXPECT_EQ(lines[1].Line, 2);
    EXPECT_EQ(lines[1].Column, 1);
    EXPECT_EQ(lines[2].Line, 3);
    EXPECT_EQ(lines[3].Line, 4);
    EXPECT_EQ(lines[4].Line, 5);
    EXPECT_EQ(lines[4].Column, 7);
}

TEST(Lexer, ErrorsWithTextsAndPositions) {
    struct {
        const char* Text;
        const char* Message;
        Integer Line;
        Integer Column;
    } cases[] = {
        {"Name = 'abc", "Expected ' but instead found 'ab in filter expression", 1, 8},
        {"Name = [abc", "Expected ] but instead found [abc in filter expression", 1, 8},
        {"A = 1 /* open", "Missing / in filter expression", 1, 14},
        {"\"open\nx\"", "Expected \" but instead found \"ope in filter expression", 1, 1},
    };
    for (const auto& c : cases) {
        ExpectExpressionError(ParseError(c.Text), c.Text, c.Message, c.Line, c.Column);
    }
}

TEST(Parser, PrecedenceAndShapes) {
    // AND binds tighter than OR, and NOT binds looser than the comparison, so NOT C = 3 negates
    // the whole comparison rather than C.
    TTree t = Parse("A > 1 AND B < 2 OR NOT C = 3");
    EXPECT_EQ(t->Operator, eoOR);
    EXPECT_EQ(t->Left->Operator, eoAND);
    EXPECT_EQ(t->Left->Left->Operator, eoGT);
    EXPECT_EQ(t->Right->Operator, eoNOT);
    EXPECT_EQ(t->Right->Left->Operator, eoEQ);

    struct {
        const char* Text;
        TExpOperator Op;
        // The symbol operators are stored without inner blanks, so "< >" becomes "<>". "NOT  IN"
        // further down keeps its two blanks.
        const char* NodeText;
    } comparisons[] = {{"A >< B", eoNE, "><"},
                       {"A < > B", eoNE, "<>"},
                       {"A <= B", eoLE, "<="},
                       {"A >= B", eoGE, ">="},
                       {"A < B", eoLT, "<"},
                       {"X IS NULL", eoEQ, "IS NULL"},
                       {"X IS NOT NULL", eoNE, "IS NOT NULL"}};
    for (const auto& c : comparisons) {
        TTree tree = Parse(c.Text);
        EXPECT_EQ(tree->Operator, c.Op) << c.Text;
        EXPECT_EQ(tree->Text, c.NodeText) << c.Text;
    }
    // IS NULL is an equality with a null constant on the right and IS NOT NULL the matching
    // inequality; only the node's text tells them from a written "=" or "<>".
    TTree isNull = Parse("X IS NULL");
    EXPECT_TRUE(isNull->Right->IsNull);
    EXPECT_EQ(isNull->Right->TokenType, etCONST);

    // No chaining: A = B = C stops before the second "=".
    TExpressionParser p(nullptr);
    // Parse returns without an error and leaves the second "=" as the current token. A caller that
    // needs the whole text to be one expression must therefore check what follows.
    TTree chained(p.Parse("A = B = C", FilterParseOptions));
    EXPECT_EQ(chained->Right->FieldName, "B");
    EXPECT_TRUE(p.CheckToken('='));

    TTree notIn = Parse("A NOT  IN (1, 2)");
    EXPECT_EQ(notIn->Operator, eoNOTIN);
    EXPECT_EQ(notIn->Text, "NOT  IN");
    // The tested value comes first and the list items follow it, so two items make three
    // arguments.
    EXPECT_EQ(notIn->ArgumentCount(), 3);
    TTree like = Parse("A LIKE 'x!%' ESCAPE '!'");
    // Value, pattern and escape character.
    EXPECT_EQ(like->ArgumentCount(), 3);
    TTree between = Parse("A NOT BETWEEN 1 AND 2");
    EXPECT_EQ(between->Operator, eoNOTBETWEEN);
    TTree concat = Parse("A || 'x'");
    // "||" shares its operator with "+", so the operator alone does not tell joining text from
    // adding.
    EXPECT_EQ(concat->Operator, eoADD);
    // A sign stays a node of its own and is not folded into the number, so two signs give two
    // nested nodes. Without the parentheses, "- -5" is refused.
    TTree sign = Parse("-(-5)");
    EXPECT_EQ(sign->Operator, eoMINUS);
    EXPECT_EQ(sign->Left->Operator, eoMINUS);
    TTree qualified = Parse("\"C:\\data\\Customer.dat\".[Last Name]", JoinParseOptions);
    // The path and extension are dropped from the table name, while Text keeps the qualifier as
    // written. Filter options do not accept a qualified name at all.
    EXPECT_EQ(qualified->TableName, "Customer");
    EXPECT_EQ(qualified->FieldName, "Last Name");
    EXPECT_EQ(qualified->Text, "\"C:\\data\\Customer.dat\".[Last Name]");
}

TEST(Parser, Literals) {
    TTree empty = Parse("''");
    // An empty string literal is a null constant, yet still of string type.
    EXPECT_TRUE(empty->IsNull);
    EXPECT_EQ(empty->DataType, ntString);
    TTree a = Parse("#65");
    EXPECT_STREQ(a->AsText(), "A");
    // One character plus the terminator.
    EXPECT_EQ(a->DataSize, 2);
    TTree zero = Parse("#0");
    // The stored character is itself zero, so null cannot be told from empty-looking text; the
    // flag has to be used.
    EXPECT_FALSE(zero->IsNull);
    // The type widens with the value: the largest 32-bit value stays an integer, one more needs 64
    // bits, and twenty nines exceed 64 bits and become a float.
    EXPECT_EQ(Parse("2147483647")->DataType, ntInteger);
    TTree large = Parse("2147483648");
    EXPECT_EQ(large->DataType, ntLargeInt);
    EXPECT_EQ(LargeOf(large.Root), 2147483648LL);
    EXPECT_EQ(Parse("99999999999999999999")->DataType, ntFloat);
    TTree f = Parse("1.5E3");
    EXPECT_EQ(f->DataType, ntFloat);
    EXPECT_EQ(FloatOf(f.Root), 1500.0);
    TTree t = Parse("TRUE");
    EXPECT_EQ(t->DataType, ntBoolean);
    // Only the low 16 bits are compared, so nothing is claimed about the bytes after them.
    EXPECT_EQ(IntOf(t.Root) & 0xFFFF, 1);
}

TEST(Parser, ErrorsWithTextsAndPositions) {
    // Aggregates such as SUM are refused outright under filter options; these options let the
    // parser get as far as the argument, so the error falls on the "*".
    const TParseOptions sql = SelectColumnParseOptions;
    struct {
        const char* Text;
        // A value of 0 allows no predicates, which is why LIKE and NOT LIKE are refused as soon as
        // they are met.
        TParseOptions Options;
        const char* Message;
        // The column is that of the offending token. When the text simply ends, it is one past the
        // last character: "(A = 1" has six characters, so the missing parenthesis is reported at
        // 7.
        Integer Column;
    } cases[] = {
        {"(A = 1", FilterParseOptions, "Missing ) in filter expression", 7},
        {"A LIKE 'x%'", 0, "Invalid expression LIKE found  in filter expression", 3},
        {"A NOT LIKE 'x%'", 0, "Invalid expression NOT LIKE found  in filter expression", 3},
        {"X IS 5", FilterParseOptions, "Expected NULL or NOT but instead found 5 in filter expression", 6},
        {"X IS NOT 5", FilterParseOptions, "Expected NULL but instead found 5 in filter expression", 10},
        {"#256", FilterParseOptions,
         "Expected character constant but instead found #256 in filter expression", 1},
        {"#", FilterParseOptions, "Expected character constant but instead found # in filter expression", 1},
        {"1.2.3", FilterParseOptions,
         "Expected numeric expression but instead found 1.2.3 in filter expression", 1},
        {"- -5", FilterParseOptions, "Expected expression but instead found - in filter expression", 3},
        {"SUM(*)", sql, "Invalid expression * found  in filter expression", 5},
        {"* + 1", sql, "Invalid expression * + found  in filter expression", 1},
        {"SUM(A)", FilterParseOptions, "Invalid expression SUM found  in filter expression", 1},
        {"A NOT 5", FilterParseOptions, "Expected expression but instead found 5 in filter expression", 7},
        {"A BETWEEN 1 OR 2", FilterParseOptions, "Expected AND but instead found OR in filter expression",
         13},
        {"A = ", FilterParseOptions, "Missing expression in filter expression", 5},
        {"A.B", FilterParseOptions, "Invalid expression . found  in filter expression", 2},
        {"?", FilterParseOptions, "Invalid expression ? found  in filter expression", 1},
        {"A | B", FilterParseOptions, "Expected | but instead found B in filter expression", 5},
        {"SUBSTRING(Name 2)", FilterParseOptions,
         "Expected FROM or , but instead found 2 in filter expression", 16},
        {"TRIM(Name)", FilterParseOptions,
         "Expected LEADING, TRAILING, or BOTH but instead found Name in filter expression", 6},
        {"EXTRACT(WEEKDAY FROM D)", FilterParseOptions,
         "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but "
         "instead found "
         "WEEKDAY in filter expression",
         9},
        {"UPPER(A = B)", FilterParseOptions, "Expected ) but instead found = in filter expression", 9},
        {"PI(1)", FilterParseOptions, "Expected ) but instead found 1 in filter expression", 4},
        {"LIST(Name, ', ')", FilterParseOptions, "Invalid expression LIST found  in filter expression", 1},
        {"CAST(A AS NUMBER)", FilterParseOptions,
         "Expected SQL data type but instead found NUMBER in filter expression", 11},
        {"CAST(A AS DECIMAL(10))", FilterParseOptions, "Expected , but instead found ) in filter expression",
         21},
        {"CAST(A INTEGER)", FilterParseOptions,
         "Expected AS or , but instead found INTEGER in filter expression", 8},
        {"CASE A THEN 1 END", FilterParseOptions, "Expected WHEN but instead found THEN in filter expression",
         8},
        {"CASE WHEN A 1 END", FilterParseOptions, "Expected THEN but instead found 1 in filter expression",
         13},
        {"CASE WHEN A THEN 1", FilterParseOptions, "Missing END in filter expression", 19},
        {"IF(A, 1 2)", FilterParseOptions, "Expected ELSE or , but instead found 2 in filter expression", 9},
        {"NULLIF(A 1)", FilterParseOptions, "Expected , but instead found 1 in filter expression", 10},
        {"MOD(A 1)", FilterParseOptions, "Expected , but instead found 1 in filter expression", 7},
        {"POWER(A 1)", FilterParseOptions, "Expected TO or , but instead found 1 in filter expression", 9},
    };
    for (const auto& c : cases) {
        // Each text is a single line, hence the fixed line number 1.
        ExpectExpressionError(ParseError(c.Text, c.Options), c.Text, c.Message, 1, c.Column);
    }
}

TEST(Parser, SqlContextCarriesItsCodeAndNames) {
    TExpressionParser p(nullptr);
    // Replaces the code the other error tests expect; ContextName likewise replaces "filter
    // expression" in the message. DatabaseName does not show in the text.
    p.ErrorCode = 11949;
    p.ContextName = "SQL statement";
    p.DatabaseName = "Diary";
    TCaught caught = CatchEngineError([&] { TTree t(p.Parse("A +\n  )", SelectColumnParseOptions, 3, 5)); });
    EXPECT_EQ(caught.Code, 11949);
    EXPECT_EQ(caught.Message, "Expected expression but instead found ) in SQL statement");
    EXPECT_EQ(caught.Line, 4);
    EXPECT_EQ(caught.Column, 3);
}

TEST(Parser, DeepNestingIsRefused) {
    // Each unit nests along a different path: parentheses, NOT, a sign, a function argument and a
    // CASE condition. Each path has to count toward the limit, or long input could exhaust the
    // stack.
    for (const char* unit : {"(", "NOT (", "-(", "UPPER(", "CASE WHEN ("}) {
        AnsiString text;
        for (int i = 0; i < 5000; ++i)
            text += unit;
        // The brackets are left open on purpose; the depth error must come before any complaint
        // about them.
        text += "1";
        TCaught caught = ParseError(text);
        EXPECT_EQ(caught.Message, "Expression nested too deeply in filter expression") << unit;
    }
    // Nesting within the cap still parses.
    AnsiString ok = AnsiString(150, '(') + "1" + AnsiString(150, ')');
    // 150 levels must still parse, and the parentheses leave no trace: the root is the constant
    // itself.
    EXPECT_EQ(IntOf(Parse(ok).Root), 1);
}

TEST(Parser, FunctionCatalogueShapes) {
    TTree a = Parse("SUBSTRING(Name FROM 2 FOR 3)");
    TTree b = Parse("SUBSTRING(Name, 2, 3)");
    // The keyword form and the comma form give equal trees, so later stages need to handle only
    // one shape.
    EXPECT_TRUE(CompareExpressionTokens(a.Root, b.Root));
    EXPECT_EQ(a->Operator, eoSUBSTRING);
    EXPECT_EQ(a->ArgumentCount(), 3);

    TTree trim = Parse("TRIM(BOTH '*' FROM Name)");
    EXPECT_EQ(trim->Operator, eoTRIMBOTH);
    // The character to trim comes first and the text second, in the order they are written.
    EXPECT_STREQ(trim->Arguments[0]->AsText(), "*");
    TTree all = Parse("ALLTRIM(Name)");
    EXPECT_EQ(all->Operator, eoTRIMBOTH);
    // ALLTRIM has no trim character in its text, so the parser supplies a blank as if TRIM(BOTH '
    // ' FROM ...) had been written.
    EXPECT_EQ(all->Arguments[0]->Text, " ");
    EXPECT_EQ(all->Arguments[0]->DataSize, 2);
    EXPECT_EQ(Parse("LTRIM(Name)")->Operator, eoTRIMLEADING);
    EXPECT_EQ(Parse("RTRIM(Name)")->Operator, eoTRIMTRAILING);

    TTree extract = Parse("EXTRACT(YEAR FROM D)");
    EXPECT_EQ(extract->Operator, eoEXTRACTYEAR);
    // The date part chooses the operator and is not kept as an argument, so only the date remains.
    EXPECT_EQ(extract->ArgumentCount(), 1);
    EXPECT_EQ(Parse("extract(dayofweek, D)")->Operator, eoEXTRACTDAYOFWEEK);

    struct {
        const char* Text;
        TExpOperator Op;
        // Keywords inside the parentheses are not counted: RAND(RANGE 10) has one argument, just
        // as RAND(10) has.
        Integer Arguments;
        // A 0 means the parser leaves the type open, as for ROUND or COALESCE; the others are
        // typed as soon as they are parsed.
        Byte Type;
    } cases[] = {
        {"PI", eoPI, 0, ntFloat},
        {"PI()", eoPI, 0, ntFloat},
        {"RAND", eoRAND, 0, ntFloat},
        {"RAND()", eoRAND, 0, ntFloat},
        {"RAND(10)", eoRAND, 1, ntFloat},
        {"RAND(RANGE 10)", eoRAND, 1, ntFloat},
        {"CURRENT_DATE", eoCURDATE, 0, ntDate},
        {"CURRENT_TIMESTAMP()", eoCURTIMESTAMP, 0, ntTimeStamp},
        {"CURRENT_GUID", eoCURGUID, 0, ntString},
        {"POS('a' IN Name)", eoPOS, 2, ntInteger},
        {"POSITION('a', Name)", eoPOS, 2, ntInteger},
        {"REPLACE('a' WITH 'b' IN Name)", eoREPLACE, 3, ntString},
        {"LEFT(Name FOR 2)", eoLEFT, 2, ntString},
        {"CONCAT(A WITH B)", eoCONCAT, 2, ntString},
        {"ROUND(A TO 2)", eoROUND, 2, 0},
        {"TRUNC(A)", eoTRUNCATE, 1, 0},
        {"CEIL(A)", eoCEILING, 1, ntLargeInt},
        {"MOD(A, 2)", eoMOD, 2, 0},
        {"IFNULL(A THEN 1 ELSE 2)", eoIFNULL, 3, 0},
        {"COALESCE(A, B, C, D)", eoCOALESCE, 4, 0},
        {"TEXTSEARCH('x' IN Name)", eoTEXTSEARCH, 2, ntBoolean},
        {"TEXTOCCURS('x', Name)", eoTEXTOCCURS, 2, ntInteger},
        {"IDENT_CURRENT('Lsn')", eoIDENTCURRENT, 1, ntInteger},
        {"YEARSFROMMSECS(A)", eoMSECSYEARS, 1, ntInteger},
        {"ucase(A)", eoUPPER, 1, ntString},
    };
    for (const auto& c : cases) {
        TTree tree = Parse(c.Text);
        EXPECT_EQ(tree->TokenType, etFUNC) << c.Text;
        EXPECT_EQ(tree->Operator, c.Op) << c.Text;
        EXPECT_EQ(tree->ArgumentCount(), c.Arguments) << c.Text;
        EXPECT_EQ(tree->DataType, c.Type) << c.Text;
    }
    // IF's arguments may use predicates even where the context allows none.
    EXPECT_EQ(Parse("IF(A LIKE 'x%' THEN 1 ELSE 2)", 0)->Operator, eoIF);
    // Keywords are only keywords as plain identifiers; YEAR is a field outside EXTRACT.
    EXPECT_EQ(Parse("[LEFT]")->TokenType, etFIELD);
    // YEAR names a date part only inside EXTRACT, so tables with a field of that name stay usable.
    EXPECT_EQ(Parse("Year")->TokenType, etFIELD);
    EXPECT_EQ(Parse("\"upper\"")->FieldName, "upper");
}

TEST(Parser, CaseAndCast) {
    TTree c = Parse("CASE X WHEN 1 THEN 'a' WHEN 2 THEN 'b' END");
    EXPECT_EQ(c->Operator, eoCASE);
    // A CASE node has two arguments that are lists themselves: the conditions and the results,
    // matched by position.
    TExpToken* conditions = c->Arguments[0];
    TExpToken* results = c->Arguments[1];
    // Both sizes are checked fatally before indexing. There is one result more than there are
    // conditions, and the extra last one is the ELSE value.
    ASSERT_EQ(conditions->ArgumentCount(), 2);
    ASSERT_EQ(results->ArgumentCount(), 3);
    EXPECT_EQ(conditions->Arguments[1]->Operator, eoEQ);
    // CASE X WHEN 2 is rewritten as a comparison X = 2, so both forms of CASE end up with plain
    // conditions.
    EXPECT_EQ(conditions->Arguments[1]->Left->FieldName, "X");
    EXPECT_EQ(IntOf(conditions->Arguments[1]->Right), 2);
    // Without an ELSE the parser adds a NULL constant, which keeps the results one longer than the
    // conditions.
    EXPECT_TRUE(results->Arguments[2]->IsNull);
    EXPECT_EQ(results->Arguments[2]->Text, "NULL");

    TTree cast = Parse("CAST(A AS VARCHAR(20))");
    EXPECT_EQ(cast->Operator, eoCAST);
    EXPECT_EQ(cast->DataType, ntString);
    EXPECT_EQ(cast->Arguments[0]->FieldName, "A");
    // The length in VARCHAR(20) is kept as an argument after the value being cast.
    EXPECT_EQ(IntOf(cast->Arguments[1]), 20);
    TTree identity = Parse("CAST(A, INTEGER IDENTITY)");
    EXPECT_EQ(identity->SubType, sbAutoInc);
    TTree decimal = Parse("CAST(A AS DECIMAL(10, 2))");
    EXPECT_EQ(decimal->DataType, ntBCD);
    // The value, then the two numbers given with DECIMAL.
    EXPECT_EQ(decimal->ArgumentCount(), 3);

    TExpressionParser p(nullptr);
    p.SetExpression("NOTATYPE", 1, 1);
    // Makes the name the current token, which is the one the type parser looks at.
    p.NextToken();
    TExpToken probe;
    // An unknown type name is reported by the result here, not by an error as in CAST, and the
    // token is not consumed, so the caller can try to read it as something else.
    EXPECT_FALSE(p.ParseDataTypeExpression(&probe, 0, true));
    EXPECT_TRUE(p.CheckTokenSymbol("NOTATYPE"));
}

TEST(Parser, AggregatesAndParametersWhereAllowed) {
    TTree count = Parse("COUNT(*)", SelectColumnParseOptions);
    EXPECT_EQ(count->Operator, eoCOUNT);
    // The star becomes a field node named "*". SUM does not accept it.
    EXPECT_EQ(count->Arguments[0]->FieldName, "*");
    TTree list = Parse("LIST(Name, ', ')", SelectColumnParseOptions);
    EXPECT_EQ(list->ArgumentCount(), 2);

    struct TStatement : TExpStatement {
        // These pointers are borrowed: the nodes belong to the tree and are gone once it is freed.
        std::vector<TExpToken*> Parameters;
        void AddParameter(TExpToken* token) override { Parameters.push_back(token); }
        TExpQuery* CreateSubQuery(TExpQuery*) override { return nullptr; }
        void ParseSubQuery(TExpQuery*, TExpQuery*, TExpressionParser&) override {}
    } statement;
    TExpressionParser p(nullptr, &statement);
    // Parameters need their own option; under plain filter options a "?" is an invalid expression.
    TTree tree(p.Parse("A = ? AND B = ?", JoinParseOptions | ParseOption(pmAllowParameters)));
    ASSERT_EQ(statement.Parameters.size(), 2u);
    // The collected tokens are the very nodes in the tree, in the order of the text, so work done
    // on a collected token reaches the expression.
    EXPECT_EQ(statement.Parameters[0], tree->Left->Right);
    EXPECT_EQ(statement.Parameters[1], tree->Right->Right);
}

TEST(Parser, SubSelectGoesThroughTheStatement) {
    struct TQuery : TExpQuery {
        AnsiString QueryText() const override { return "SELECT ID FROM Pupil"; }
        void BuildSubSelectFilter(TExpToken*) override {}
        Integer GetRecordCount() override { return 0; }
        TExpSourceTable* AddAutoIncSourceTable(const AnsiString&) override { return nullptr; }
    };
    struct TStatement : TExpStatement {
        // The query belongs to the statement and the tree merely points to it. The statement is
        // declared before the tree, so it is destroyed after it.
        TQuery Sub;
        TExpQuery* Outer = nullptr;
        void* CurrentDuringParse = nullptr;
        void AddParameter(TExpToken*) override {}
        TExpQuery* CreateSubQuery(TExpQuery* outer) override {
            Outer = outer;
            return &Sub;
        }
        void ParseSubQuery(TExpQuery*, TExpQuery*, TExpressionParser& parser) override {
            // Recorded here because the value during the call cannot be seen afterwards. The loop
            // below leaves the closing parenthesis as the current token for the caller, and its
            // test for the end keeps it from running on when there is none.
            CurrentDuringParse = parser.CurrentQuery;
            // Consume "SELECT ID FROM Pupil" up to the closing parenthesis.
            while (!parser.CheckToken(')') && !parser.CheckToken(tkEnd))
                parser.NextToken();
        }
    } statement;
    TQuery outer;
    TExpressionParser p(nullptr, &statement);
    p.CurrentQuery = &outer;
    TTree tree(p.Parse("A NOT IN (SELECT ID FROM Pupil)", WhereSubSelectParseOptions));
    // Testing against a sub-select has its own operator, distinct from the one for a written list.
    EXPECT_EQ(tree->Operator, eoNOTSUBIN);
    EXPECT_EQ(tree->Arguments[1]->Query, &statement.Sub);
    // The node's text comes from the query's QueryText.
    EXPECT_EQ(tree->Arguments[1]->Text, "SELECT ID FROM Pupil");
    EXPECT_EQ(statement.Outer, &outer);
    // The sub-query is current while it is being parsed, and the outer one must be put back
    // afterwards; otherwise the rest of the outer expression would be attached to the wrong query.
    EXPECT_EQ(statement.CurrentDuringParse, &statement.Sub);
    EXPECT_EQ(p.CurrentQuery, &outer);
    TCaught refused =
        CatchEngineError([&] { TTree t(p.Parse("A IN (SELECT ID FROM Pupil)", JoinParseOptions)); });
    // Whether a sub-select is allowed depends on the options alone, as the same statement accepted
    // one just before.
    EXPECT_EQ(refused.Message, "Invalid expression SELECT found  in filter expression");
}
