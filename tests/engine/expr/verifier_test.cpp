/*
 * Checks the verifier, which walks a parsed tree, resolves its fields and gives every node a data
 * type, size, subtype and scale. Most tests run source text through parsing and verification
 * against one shared record of fields, then look at the nodes or at the error raised. The rest
 * cover the changes verification makes to the tree itself: date literals converted, bare booleans
 * turned into comparisons, a helper argument added and source tables bound. Since a tree can be
 * verified more than once, those additions must not be repeated.
 */
#include "expr_fixture.h"

using namespace exprtest;

namespace {

// The values and sizes here feed the expectations below: Name holds up to 30 characters, which
// gives 31 with the terminator, and Notes holds 4 characters. Changing either breaks several rows
// of the size table.
TTestRecord Fields() {
    TTestRecord r;
    r.Add<Word>("BoolField", ntBoolean, 1)
        .Add<SmallInt>("SmallIntField", ntSmallInt, 7)
        .Add<Word>("WordField", ntWord, 7)
        .Add<Integer>("IntField", ntInteger, 7)
        .Add<Int64>("LargeIntField", ntLargeInt, 7)
        .Add<double>("FloatField", ntFloat, 1.5)
        .Add<double>("MoneyField", ntFloat, 1.5, sbMoney)
        .BCD("BCDField", 15000, 2)
        .BCD("BCD4Field", 15000, 4)
        .Add<Integer>("DateField", ntDate, DayNumber(2010, 11, 2))
        .Add<Integer>("TimeField", ntTime, TimeMSecs(10, 0, 0, 0))
        .Add<double>("TimestampField", ntTimeStamp, 0.0)
        .String("Name", "Smith", 30)
        .Memo("Notes", "text")
        .Bytes("BytesField", {1, 2, 3});
    return r;
}

// Runs the check outside a boolean context and, unless told otherwise, refuses operands whose type
// is unknown. That is stricter than the plain Check calls in this file, which let NULL + 1
// through.
TCaught CheckError(const AnsiString& text, bool allowUnknown = false) {
    return CatchEngineError([&] {
        TTree t = Check(text, Fields(), SelectColumnParseOptions | ParseOption(pmAllowExtPredicates), false,
                        allowUnknown);
    });
}

} // namespace

TEST(Verifier, ResultTypesAndSizes) {
    // The rows pin the widening rules. Dividing two integers gives a float, SUM moves SmallInt up
    // to Integer and Integer up to LargeInt, and a float operand wins over BCD. Subtracting two
    // dates gives an integer, but a timestamp minus a date gives a float.
    struct {
        const char* Text;
        Byte Type;
        // String sizes include the terminator: 'a' || 'bc' is 3 + 1 = 4, REPEAT('ab', 3) is 6 + 1
        // = 7 and CONCAT('a', Name) is 1 + 30 + 1 = 32. Joining Name and Notes gives 30 + 4 + 1 =
        // 35. With a choice of results the longest counts, so 'a' or 'bcd' needs 4.
        Integer Size;
        // The subtype has to survive arithmetic: MoneyField * 2 is still money, although its data
        // type is plain float.
        Byte SubType;
        // For BCD results the larger scale wins, so scales 2 and 4 add up to a result with scale
        // 4. An integer operand brings no scale of its own, and IntField / BCDField keeps 2.
        Byte Decimals;
    } cases[] = {
        {"1 / 2", ntFloat, 8, 0, 0},
        {"1 + 2", ntInteger, 4, 0, 0},
        {"SmallIntField + SmallIntField", ntInteger, 4, 0, 0},
        {"1 + LargeIntField", ntLargeInt, 8, 0, 0},
        {"1.5 + BCDField", ntFloat, 8, 0, 0},
        {"BCDField + BCD4Field", ntBCD, 34, 0, 4},
        {"IntField / BCDField", ntBCD, 34, 0, 2},
        {"MoneyField * 2", ntFloat, 8, sbMoney, 0},
        {"IntField MOD 3", ntInteger, 4, 0, 0},
        {"LargeIntField MOD 3", ntLargeInt, 8, 0, 0},
        {"DateField - DateField", ntInteger, 4, 0, 0},
        {"TimestampField - DateField", ntFloat, 8, 0, 0},
        {"DateField + 1", ntDate, 4, 0, 0},
        {"1 + TimeField", ntTime, 4, 0, 0},
        {"TimestampField - 1", ntTimeStamp, 8, 0, 0},
        {"'a' || 'bc'", ntString, 4, 0, 0},
        {"Name + Notes", ntBlob, 35, sbMemo, 0},
        {"-SmallIntField", ntSmallInt, 2, 0, 0},
        {"NOT BoolField", ntBoolean, 2, 0, 0},
        {"Name LIKE 'S%'", ntBoolean, 2, 0, 0},
        {"SUM(SmallIntField)", ntInteger, 4, 0, 0},
        {"SUM(IntField)", ntLargeInt, 8, 0, 0},
        {"SUM(BCDField)", ntBCD, 34, 0, 2},
        {"AVG(NULL)", ntFloat, 8, 0, 0},
        {"STDDEV(IntField)", ntFloat, 8, 0, 0},
        {"COUNT(*)", ntInteger, 4, 0, 0},
        {"MAX(Name)", ntString, 31, 0, 0},
        {"LIST(Name, ',')", ntBlob, 0, sbMemo, 0},
        {"UPPER(Notes)", ntBlob, 5, sbMemo, 0},
        {"SUBSTRING(Name FROM 2)", ntString, 31, 0, 0},
        {"REPLACE('a' WITH 'b' IN Name)", ntString, 31, 0, 0},
        {"POS('a' IN Name)", ntInteger, 4, 0, 0},
        {"TRIM(LEADING ' ' FROM Name)", ntString, 31, 0, 0},
        {"LENGTH(Name)", ntInteger, 4, 0, 0},
        {"REPEAT('ab', 3)", ntString, 7, 0, 0},
        {"REPEAT(Name, IntField)", ntString, 31, 0, 0},
        {"CONCAT('a', Name)", ntString, 32, 0, 0},
        {"EXTRACT(YEAR FROM '2001-01-07')", ntInteger, 4, 0, 0},
        {"HOURSFROMMSECS(90000000)", ntInteger, 4, 0, 0},
        {"IF(BoolField THEN 1 ELSE 2.5)", ntFloat, 8, 0, 0},
        {"IFNULL(Name THEN 'x' ELSE 'yy')", ntString, 3, 0, 0},
        {"NULLIF(IntField, 3)", ntInteger, 4, 0, 0},
        {"COALESCE(NULL, 5)", ntInteger, 4, 0, 0},
        {"CASE WHEN IntField > 1 THEN 'a' ELSE 'bcd' END", ntString, 4, 0, 0},
        {"ABS(BCDField)", ntBCD, 34, 0, 2},
        {"ROUND(FloatField TO 1)", ntFloat, 8, 0, 0},
        {"MOD(LargeIntField, 2)", ntLargeInt, 8, 0, 0},
        {"SQRT(IntField)", ntFloat, 8, 0, 0},
        {"POWER(2, 10)", ntFloat, 8, 0, 0},
        {"FLOOR(1.5)", ntLargeInt, 8, 0, 0},
        {"SIGN(-2)", ntInteger, 4, 0, 0},
        {"TEXTOCCURS('x' IN Name)", ntInteger, 4, 0, 0},
        {"CAST(IntField AS VARCHAR(10))", ntString, 11, 0, 0},
        {"CAST(Name AS GUID)", ntString, 39, sbGUID, 0},
        {"CAST(Name AS MEMO)", ntBlob, 31, sbMemo, 0},
        {"CAST(IntField AS DECIMAL(10, 3))", ntBCD, 34, 0, 3},
        {"CAST(IntField AS MONEY)", ntFloat, 8, sbMoney, 0},
        {"CAST(Name AS BYTES(4))", ntBytes, 4, 0, 0},
        {"CAST(Name AS WIDECHAR(256))", ntString, 257, sbWide, 0},
        {"CAST(DateField AS TIMESTAMP)", ntTimeStamp, 8, 0, 0},
    };
    for (const auto& c : cases) {
        TTree t = Check(c.Text, Fields());
        EXPECT_EQ(t->DataType, c.Type) << c.Text;
        EXPECT_EQ(t->DataSize, c.Size) << c.Text;
        EXPECT_EQ(t->SubType, c.SubType) << c.Text;
        EXPECT_EQ(t->Decimals, c.Decimals) << c.Text;
    }
}

TEST(Verifier, ErrorTextsAndPositions) {
    // The messages are compared as whole texts, so the order of the type names in each list is
    // part of the expectation.
    struct {
        const char* Text;
        const char* Message;
        // Counted from 1 and pointing at the offending token, not at the start of the expression.
        // In 'abc' > 5 the literal takes columns 1 to 5 and the 5 stands at column 9; in a CAST
        // with a bad length the column is that of the length argument.
        Integer Column;
        // False in each row, which is why NULL + 1 is an error here.
        bool AllowUnknown;
    } cases[] = {
        {"'abc' > 5",
         "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 5 in filter "
         "expression",
         9, false},
        {"DateField = 'x'",
         "Expected NULL, Date, Time, or Timestamp expression but instead found 'x' in filter "
         "expression",
         13, false},
        {"IntField AND BoolField",
         "Expected NULL, Boolean expression but instead found IntField in filter expression", 1, false},
        {"Missing = 1", "Expected column name but instead found Missing in filter expression", 1, false},
        {"COALESCE(NULL, NULL)",
         "At least one of the COALESCE expression arguments must be a non-NULL value in filter expression",
         10, false},
        {"IF(BoolField THEN NULL ELSE '')",
         "At least one of the IF expression arguments must be a non-NULL value in filter expression", 19,
         false},
        {"CAST(Name AS VARCHAR(0))",
         "Length argument must be greater than 0 and less than or equal to 512 in filter expression", 22,
         false},
        {"CAST(Name AS VARCHAR(513))",
         "Length argument must be greater than 0 and less than or equal to 512 in filter expression", 22,
         false},
        {"CAST(Name AS WIDECHAR(257))",
         "Length argument must be greater than 0 and less than or equal to 512 in filter expression", 23,
         false},
        {"CAST(IntField AS DECIMAL(10, 5))",
         "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 in filter "
         "expression",
         30, false},
        {"CAST(DateField AS INTEGER)",
         "Expected NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
         "LargeInt, "
         "Currency, Float, or BCD expression but instead found DateField in filter expression",
         6, false},
        {"TEXTSEARCH('x' IN 'y')", "Expected column name but instead found 'y' in filter expression", 19,
         false},
        {"LASTAUTOINC(Name)", "Expected constant value but instead found Name in filter expression", 13,
         false},
        {"UPPER(IntField)", "Expected NULL, Memo expression but instead found IntField in filter expression",
         7, false},
        {"NULL + 1",
         "Expected NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, "
         "Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead found NULL in filter "
         "expression",
         1, false},
        {"EXTRACT(YEAR FROM 'soon')",
         "Expected NULL, Date, Time, or Timestamp expression but instead found 'soon' in "
         "filter expression",
         19, false},
    };
    for (const auto& c : cases) {
        // Each source is a single line, so the expected line is 1 and only the column varies.
        ExpectExpressionError(CheckError(c.Text, c.AllowUnknown), c.Text, c.Message, 1, c.Column);
    }
}

TEST(Verifier, UnknownTypesPassWhenAllowed) {
    // Type 0 means that the type is still open. The tree is accepted and the question is left for
    // later, while a comparison or a CAST settles its own type even when an operand has none.
    EXPECT_EQ(Check("NULL + 1", Fields())->DataType, 0);
    TTree p = Check("? = 5", Fields(), SelectColumnParseOptions | ParseOption(pmAllowParameters));
    EXPECT_EQ(p->DataType, ntBoolean);
    EXPECT_EQ(Check("CAST(NULL AS INTEGER)", Fields())->DataType, ntInteger);
}

TEST(Verifier, DateLiteralsBecomeDateConstants) {
    // A string constant facing a date, time or timestamp operand is converted during verification
    // and takes that operand's type, whichever side it stands on. Evaluation then compares numbers
    // and need not parse the text for each record.
    TTree t = Check("DateField = '2010-11-02'", Fields());
    EXPECT_EQ(t->Right->DataType, ntDate);
    EXPECT_EQ(IntOf(t->Right), DayNumber(2010, 11, 2));
    TTree reverse = Check("'10:30' < TimeField", Fields());
    EXPECT_EQ(reverse->Left->DataType, ntTime);
    EXPECT_EQ(IntOf(reverse->Left), TimeMSecs(10, 30, 0, 0));
    TTree between = Check("TimestampField BETWEEN '2010-01-01' AND '2010-01-02 12:00'", Fields());
    // Argument 2 is the upper bound. Both bounds follow the tested field, so this one becomes a
    // timestamp.
    EXPECT_EQ(between->Arguments[2]->DataType, ntTimeStamp);
    // A timestamp counts milliseconds: the day number times 86,400,000, plus 12 hours at 3,600,000
    // each, or 43,200,000.
    EXPECT_DOUBLE_EQ(FloatOf(between->Arguments[2]), DayNumber(2010, 1, 2) * 86400000.0 + 12 * 3600000.0);
}

TEST(Verifier, BooleanContextRewritesBareBooleans) {
    // In a boolean context BoolField alone becomes BoolField = TRUE. The new comparison takes the
    // field's place as the root, so the tree must be read through the root that Check returns.
    TTree bare = Check("BoolField", Fields(), FilterParseOptions, true);
    EXPECT_EQ(bare->Operator, eoEQ);
    EXPECT_EQ(bare->Left->FieldName, "BoolField");
    EXPECT_EQ(bare->Right->Text, "TRUE");
    // The field now sits below a node that did not exist at parse time, so its parent link has to
    // be set again.
    EXPECT_EQ(bare->Left->Parent, bare.Root);
    TTree negated = Check("NOT BoolField", Fields(), FilterParseOptions, true);
    EXPECT_EQ(negated->Operator, eoNOT);
    // NOT stays on top and only its operand is rewritten.
    EXPECT_EQ(negated->Left->Operator, eoEQ);
    TTree inIf = Check("IF(BoolField THEN 1 ELSE 2) = 1", Fields(), FilterParseOptions, true);
    // The condition of an IF keeps its bare field even though the outer expression is a filter.
    EXPECT_EQ(inIf->Left->Arguments[0]->TokenType, etFIELD);
    TTree outside = Check("BoolField", Fields(), FilterParseOptions, false);
    EXPECT_EQ(outside->TokenType, etFIELD);
    // The rewritten filter evaluates.
    TTree evaluated = Eval("BoolField AND NOT IntField", Fields(), true);
    EXPECT_FALSE(ExpTokenIsTrue(evaluated.Root));
}

TEST(Verifier, NullIfGetsItsScratchNodeOnce) {
    // The source has two arguments, and verification appends a third, typed as boolean, as working
    // space for evaluation. Code that walks the arguments of a verified NULLIF must expect three.
    TTree t = Check("NULLIF(IntField, 3)", Fields());
    ASSERT_EQ(t->ArgumentCount(), 3);
    EXPECT_EQ(t->Arguments[2]->DataType, ntBoolean);
    // A second verifier goes over the tree that was already verified. It has to notice the extra
    // argument and leave the count at 3 instead of adding a fourth.
    TExpressionVerifier again(nullptr);
    again.SetFieldCallback(nullptr, Fields().Resolver());
    TTestRecord fields = Fields();
    again.SetFieldCallback(nullptr, fields.Resolver());
    again.VerifyExpression(t.Root, false, true);
    EXPECT_EQ(t->ArgumentCount(), 3);
}

TEST(Verifier, TypeLiteralLists) {
    TExpTypeSet boolean;
    // Types holds one bit per data type, so the shift selects Boolean alone. NULL still leads the
    // resulting list although the set does not name it.
    boolean.Types = 1u << ntBoolean;
    boolean.SubTypes = 1;
    EXPECT_EQ(TExpressionVerifier::GetTypeLiterals(boolean), "NULL, Boolean expression");
    // Two or more token kinds are joined with "or" before the last one, unlike the list of data
    // types above.
    EXPECT_EQ(TExpressionVerifier::GetTokenTypeLiterals(TokenKindBit(etFIELD) | TokenKindBit(etCONST)),
              "column name, or constant value");
    EXPECT_EQ(TExpressionVerifier::GetTokenTypeLiterals(TokenKindBit(etFUNC)), "function name");
}

TEST(Verifier, RepeatSizeIsComputedIn64BitsAndCapped) {
    // 30 characters times 2,000,000,000 is 60,000,000,000, far above the 32-bit limit of
    // 2,147,483,647. Worked out in 32 bits it would wrap to a negative number and slip past a
    // check for an upper limit.
    TCaught caught = CheckError("REPEAT(Name, 2000000000)");
    EXPECT_EQ(caught.Message, "Result of REPEAT is too large in filter expression");
    // 30 × 1000 characters plus one for the terminator.
    EXPECT_EQ(Check("REPEAT(Name, 1000)", Fields())->DataSize, 30001);
}

TEST(Verifier, AutoIncFunctionsBindTheirTableThroughTheQuery) {
    // The smallest table that binding needs: it reports its name and has no cursor, since the
    // expression is verified but never evaluated.
    struct TSource : TExpSourceTable {
        bool IsQuerySourceTable() const override { return true; }
        TExpCursorServices* SourceCursor() override { return nullptr; }
        AnsiString SourceTableName() const override { return Name; }
        AnsiString Name;
    };
    struct TQuery : TExpQuery {
        // Held through pointers because nodes keep the address of their table. Adding the second
        // table may move the vector's elements, but the tables themselves stay where they are.
        std::vector<std::unique_ptr<TSource>> Tables;
        AnsiString QueryText() const override { return ""; }
        void BuildSubSelectFilter(TExpToken*) override {}
        Integer GetRecordCount() override { return 0; }
        // Called during verification with the name taken from the string argument, once for each
        // function that is not yet bound. The query keeps ownership and the node gets only a plain
        // pointer.
        TExpSourceTable* AddAutoIncSourceTable(const AnsiString& name) override {
            Tables.push_back(std::make_unique<TSource>());
            Tables.back()->Name = name;
            return Tables.back().get();
        }
    } query;
    TExpressionParser parser(nullptr);
    // The tree is declared after the query and so is destroyed before it, which keeps the table
    // pointers in its nodes valid for as long as the nodes exist.
    TTree tree(parser.Parse("LASTAUTOINC('Lesson') + IDENT_CURRENT('Pupil')", SelectColumnParseOptions));
    TExpressionVerifier verifier(nullptr);
    // Has to be set before VerifyExpression runs, as the tables are requested through it.
    verifier.CallbackQuery = &query;
    verifier.VerifyExpression(tree.Root, false, true);
    // Stops the test here if binding did not happen, before the lines below follow the table
    // pointers.
    ASSERT_EQ(query.Tables.size(), 2u);
    EXPECT_EQ(tree->Left->SourceTable->SourceTableName(), "Lesson");
    EXPECT_EQ(tree->Right->SourceTable->SourceTableName(), "Pupil");
    verifier.VerifyExpression(tree.Root, false, true); // a bound node keeps its table
    EXPECT_EQ(query.Tables.size(), 2u);
}
