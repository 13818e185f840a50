// Filter trees: folding of the record-independent parts, prepared string comparisons, constants
// adjusted to the compared type, the tree utilities and the text of a tree.

#include "engine/expr/exp_filter.h"
#include "expr_fixture.h"

using namespace exprtest;

namespace {

// The values sit on edges: Small is the largest 16-bit value, while Num and Negative lie on either
// side of zero so that cutting a fraction toward zero can be seen from both directions.
TTestRecord People() {
    TTestRecord r;
    r.String("Name", "Smith", 20)
        .Add<SmallInt>("Small", ntSmallInt, 32767)
        .Add<Integer>("Num", ntInteger, 2)
        .Add<Integer>("Negative", ntInteger, -2)
        .Add<Integer>("Zero", ntInteger, 0)
        .Add<double>("Amount", ntFloat, 7.5)
        .Add<Integer>("Born", ntDate, DayNumber(2020, 5, 17));
    return r;
}

// The filter tree of a text: parsed, checked as a boolean condition, then built.
TTree Filter(const AnsiString& text, const TTestRecord& record, bool caseInsensitive = false,
             bool noPartial = false) {
    // The checked tree and the built one are each freed by their own TTree, so the builder's
    // result must not share nodes with its input.
    TTree checked = Check(text, record, FilterParseOptions, true);
    return TTree(BuildNextFilterExpression(checked.Root, nullptr, record.Filler(), 0, caseInsensitive, noPartial));
}

// Evaluates the built tree rather than the checked one, so a mistake in folding or preparing shows
// up as a wrong answer.
bool Passes(const AnsiString& text, const TTestRecord& record) {
    TTree tree = Filter(text, record);
    EvaluateExpressionToken(tree.Root, nullptr, nullptr, record.Filler(), 0);
    return ExpTokenIsTrue(tree.Root);
}

} // namespace

// Each row gives a condition with two build flags and the shape expected of its root. The escape
// row shows the prefix rule: in 'ab!%%' the "!%" is a literal percent and the last percent is the
// wildcard, so the prefix is "ab%" with length 3.
TEST(FilterTree, StringComparisonsArePreparedForPrefixesAndCase) {
    const TTestRecord r = People();
    struct {
        const char* Text;
        bool CaseInsensitive, NoPartial;
        // etCOMPARE is expected for equality with a constant ending in a wildcard, or with case
        // ignored. It stays when NoPartial is set, but then the star remains in the constant and
        // the partial length is 0.
        TExpTokenType Kind;
        TExpOperator Operator;
        // Number of leading characters to compare; 0 means the whole value. A run of wildcards
        // counts as one, so 'Sm**' gives 2 just as 'Sm*' does.
        Integer Partial;
        const char* Constant; // empty: the comparison became TRUE against TRUE
        // Compared with the flag on the root node, not with anything on the constant. The UPPER
        // and LOWER rows show it can be set on an etBINARY node too.
        bool ConstantCase;
    } cases[] = {
        {"Name = 'Sm*'", false, false, etCOMPARE, eoEQ, 2, "Sm", false},
        {"Name = 'Sm**'", false, false, etCOMPARE, eoEQ, 2, "Sm", false},
        {"Name = 'Sm*'", false, true, etCOMPARE, eoEQ, 0, "Sm*", false},
        {"Name = 'smith'", true, false, etCOMPARE, eoEQ, 0, "smith", true},
        {"Name = 'smith'", false, false, etBINARY, eoEQ, 0, "smith", false},
        {"Name <> 'a*c'", false, false, etBINARY, eoNE, 0, "a*c", false},
        {"Name = '*'", false, false, etBINARY, eoEQ, 0, "", false},
        {"Name <> '**'", false, false, etBINARY, eoNE, 0, "", false},
        {"Name LIKE 'Sm%'", false, false, etCOMPARE, eoEQ, 2, "Sm", false},
        {"Name NOT LIKE 'Sm%%'", false, false, etCOMPARE, eoNE, 2, "Sm", false},
        {"Name LIKE 'ab!%%' ESCAPE '!'", false, false, etCOMPARE, eoEQ, 3, "ab%", false},
        {"Name LIKE '%'", false, false, etBINARY, eoEQ, 0, "", false},
        {"UPPER(Name) = UPPER('x')", false, false, etBINARY, eoEQ, 0, "X", true},
        {"UPPER(Name) = LOWER('X')", false, false, etBINARY, eoEQ, 0, "x", false},
        // A case-insensitive index sorts as UPPER's results: it may serve their order, and the equality of
        // LOWER's, never the order of LOWER's ('a_b' < 'ab' while 'A_B' > 'AB').
        {"UPPER(Name) < UPPER('x')", false, false, etBINARY, eoLT, 0, "X", true},
        {"LOWER(Name) = LOWER('X')", false, false, etBINARY, eoEQ, 0, "x", true},
        {"LOWER(Name) < LOWER('X')", false, false, etBINARY, eoLT, 0, "x", false},
        {"LOWER(Name) >= LOWER('X')", false, false, etBINARY, eoGE, 0, "x", false},
    };
    for (const auto& c : cases) {
        TTree t = Filter(c.Text, r, c.CaseInsensitive, c.NoPartial);
        EXPECT_EQ(t->TokenType, c.Kind) << c.Text;
        EXPECT_EQ(t->Operator, c.Operator) << c.Text;
        EXPECT_EQ(t->PartialLength, c.Partial) << c.Text;
        EXPECT_EQ(t->CaseInsensitive, c.ConstantCase) << c.Text;
        // Fatal on failure, because the right side is dereferenced next.
        ASSERT_TRUE(t->Right) << c.Text;
        // A pattern of wildcards alone matches everything, so both sides become TRUE while the
        // operator stays: '=' then always holds and '<>' never does.
        if (*c.Constant == 0) {
            EXPECT_EQ(t->Right->DataType, ntBoolean) << c.Text;
            EXPECT_EQ(t->Left->DataType, ntBoolean) << c.Text;
        } else {
            EXPECT_STREQ(t->Right->AsText(), c.Constant) << c.Text;
            // The size must follow the shortened text and count its terminator: "Sm" has size 3.
            EXPECT_EQ(t->Right->DataSize, Integer(std::strlen(c.Constant)) + 1) << c.Text;
        }
    }
    // Patterns a prefix search cannot serve stay LIKE.
    for (const char* text : {"Name LIKE 'S_m%'", "Name LIKE '%mith'", "Name LIKE 'a%b%'",
                             "Name LIKE 'a!!b%' ESCAPE '!'", "Name LIKE 'ab!%' ESCAPE '!'"}) {
        // In order: a single-character wildcard, a leading wildcard, a second wildcard in the
        // middle, an escaped escape character, and a final percent that is escaped and so leaves
        // no wildcard at all.
        TTree t = Filter(text, r);
        EXPECT_EQ(t->TokenType, etEXTBINARY) << text;
    }
}

// The prepared forms give the same answers as the conditions they replace.
TEST(FilterTree, PreparedFormsKeepTheirMeaning) {
    TTestRecord r = People();
    // A null string shows two results that are easy to break: "Nothing = '*'" is true, because the
    // field drops out of the comparison, and "Nothing NOT LIKE 'a%'" is true rather than unknown.
    r.Null("Nothing", ntString, 21);
    struct {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"Name = 'Sm*'", true},         {"Name = 'Sx*'", false},           {"Name <> 'Sm*'", false},
        {"Name LIKE 'Smi%'", true},     {"Name NOT LIKE 'Smi%'", false},   {"Name LIKE 'S_i%'", true},
        {"Name = '*'", true},           {"Name <> '*'", false},            {"Nothing = '*'", true},
        {"Nothing LIKE 'a%'", false},   {"Nothing NOT LIKE 'a%'", true},   {"Name LIKE '%'", true},
        {"NOT (1 = 2)", true},          {"Amount > 2 + 3", true},          {"-5 < Amount", true},
        {"Amount < -5 + 20 / 2", false}, {"Name LIKE 'ab!%%' ESCAPE '!'", false},
    };
    // The arithmetic rows also check folding: -5 + 20 / 2 gives 5, and 7.5 < 5 is false.
    for (const auto& c : cases)
        EXPECT_EQ(Passes(c.Text, r), c.Expected) << c.Text;
}

TEST(FilterTree, ConstantsTakeTheTypeTheyAreComparedWith) {
    const TTestRecord r = People();
    // The sum has no field in it, so it becomes one constant; that constant is a float because
    // Amount is one, although both operands were integers.
    TTree sum = Filter("Amount > 2 + 3", r);
    ASSERT_EQ(sum->Right->TokenType, etCONST);
    EXPECT_EQ(sum->Right->DataType, ntFloat);
    EXPECT_EQ(FloatOf(sum->Right), 5.0);

    // 100000 does not fit a small integer, so 32767 is stored, and ExactSide 1 records that the
    // exact value lies above it.
    TTree clamped = Filter("Small = 100000", r);
    EXPECT_EQ(clamped->Right->DataType, ntSmallInt);
    EXPECT_EQ(ValueAt<SmallInt>(clamped->Right->Value()), 32767);
    EXPECT_TRUE(clamped->Right->ValueClamped);
    EXPECT_EQ(clamped->Right->ExactSide, 1);

    // -2.5 is cut toward zero to -2. The exact value lies below the stored one, hence -1; for a
    // positive 2.5 cut to 2 it would lie above.
    TTree cut = Filter("Num < -2.5", r);
    EXPECT_EQ(IntOf(cut->Right), -2);
    EXPECT_TRUE(cut->Right->ValueTruncated);
    EXPECT_EQ(cut->Right->ExactSide, -1);

    // A date compared with a timestamp is compared with that timestamp's date.
    TTree date = Filter("Born = CAST('2020-05-17 10:30:00' AS TIMESTAMP)", r);
    EXPECT_EQ(date->Right->DataType, ntDate);
    EXPECT_EQ(IntOf(date->Right), DayNumber(2020, 5, 17));
    // Dropping the time is not treated as an inexact constant. With a side set here, the equality
    // checked below would be false.
    EXPECT_EQ(date->Right->ExactSide, 0);
    EXPECT_TRUE(Passes("Born = CAST('2020-05-17 10:30:00' AS TIMESTAMP)", r));

    // A condition without fields folds completely, leaving no NOT or comparison node.
    TTree whole = Filter("NOT (1 = 2)", r);
    EXPECT_EQ(whole->TokenType, etCONST);
    TTree sign = Filter("-5 < Amount", r);
    EXPECT_EQ(sign->Left->TokenType, etCONST);
    // The folded constant takes the sign into its text as well as its value.
    EXPECT_EQ(sign->Left->Text, "-5");
}

// A constant clamped or cut to the field's type answers as the exact constant would.
TEST(FilterTree, AdjustedConstantsAnswerAsTheExactValue) {
    const TTestRecord r = People(); // Small 32767, Num 2, Negative -2, Zero 0
    struct {
        // The stored constant alone would give wrong answers. Small = 100000 compares 32767 with a
        // clamped 32767, and only the recorded side makes it false and "<" true. Likewise Num <=
        // 2.5 and Num < 2.5 both compare 2 with 2, yet both must be true.
        const char* Text;
        bool Expected;
    } cases[] = {
        {"Small = 100000", false},     {"Small <> 100000", true},    {"Small < 100000", true},
        {"Small <= 100000", true},     {"Small > 100000", false},    {"Small >= 100000", false},
        {"Small > -100000", true},     {"Small = 32767", true},      {"Num = 2.5", false},
        {"Num <> 2.5", true},        {"Num < 2.5", true},        {"Num <= 2.5", true},
        {"Num > 2.5", false},        {"Num >= 2.5", false},      {"Num > 1.5", true},
        {"Num >= 1.5", true},        {"Num < 1.5", false},       {"Negative < -2.5", false},
        {"Negative > -2.5", true},     {"Negative <= -1.5", true},   {"Zero < 0.5", true},
        {"Zero > -0.5", true},         {"Zero = -0.5", false},       {"Zero >= 0.5", false},
        {"Num IN (2.5, 3)", false},  {"Num IN (2.5, 2)", true},  {"Num NOT IN (2.5, 3)", true},
        {"Num BETWEEN 1.5 AND 2.5", true}, {"Num BETWEEN 2.5 AND 3.5", false},
        {"Num BETWEEN 0.5 AND 1.5", false}, {"Num NOT BETWEEN 2.5 AND 3", true},
        {"Num = 5000000000", false}, {"Num < 5000000000", true},
    };
    // The IN and BETWEEN rows need the same care for each constant: 2.5 in a list must not match
    // 2, and as a lower bound it must exclude 2, while as an upper bound it must include it.
    for (const auto& c : cases)
        EXPECT_EQ(Passes(c.Text, r), c.Expected) << c.Text;
}

// True only when the text ends in an unescaped wildcard and has no other wildcard before that
// final run: "abc**" passes and "a*c*" does not. An escaped one counts as plain text, so "a!%b%"
// passes while "ab!%" fails. An escape of 0 means there is none.
TEST(FilterTree, WildcardEndings) {
    struct {
        const char* Text;
        char Wildcard, Escape;
        bool Expected;
    } cases[] = {
        {"abc*", '*', 0, true},    {"abc**", '*', 0, true},  {"*", '*', 0, true},     {"**", '*', 0, true},
        {"a*c", '*', 0, false},    {"a*c*", '*', 0, false},  {"*abc", '*', 0, false}, {"", '*', 0, false},
        {"abc", '*', 0, false},    {"ab!%", '%', '!', false}, {"ab!%%", '%', '!', true},
        {"a!%b%", '%', '!', true}, {"a%%", '%', 0, true},    {"a%b%", '%', 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndsWithWildCard(c.Text, c.Wildcard, c.Escape), c.Expected) << c.Text;
}

TEST(FilterTree, TreeUtilities) {
    const TTestRecord r = People();
    TTree x = Check("Num = 1", r, FilterParseOptions, true);
    TExpToken* root = nullptr;
    // With a null root the added tree itself becomes the root, and no AND node is made.
    AddTokens(root, x.Root);
    EXPECT_EQ(root, x.Root);
    TTree y = Check("Amount > 2", r, FilterParseOptions, true);
    AddTokens(root, y.Root);
    // The joined tree now owns both conditions, so the two holders must let go before it is
    // wrapped; otherwise the nodes would be freed twice.
    x.Root = y.Root = nullptr;
    TTree both(root);
    EXPECT_EQ(both->Operator, eoAND);
    EXPECT_EQ(BuildExpressionLiteral(both.Root), "Num = 1 AND Amount > 2");

    // The two comparisons change places, each under the other's parent slot.
    TExpToken* left = both->Left;
    TExpToken* right = both->Right;
    SwitchTokens(left, right);
    EXPECT_EQ(both->Left, right);
    EXPECT_EQ(both->Right, left);

    TTree reversed = Check("5 < Amount", r, FilterParseOptions, true);
    // The operands change places and the operator is mirrored, not negated: 5 < Amount becomes
    // Amount > 5, which keeps the meaning.
    ReverseBinaryTokenOperator(reversed.Root);
    EXPECT_EQ(reversed->Operator, eoGT);
    EXPECT_EQ(BuildExpressionLiteral(reversed.Root), "Amount > 5");

    TTree nots = Check("NOT (Num = 1) OR Amount > 2", r, FilterParseOptions, true);
    EXPECT_TRUE(ContainsNots(nots.Root));
    // NOT LIKE is an operator of its own and does not count as a NOT. The temporary tree lives
    // until the end of the statement, so its root stays valid during the call.
    EXPECT_FALSE(ContainsNots(Check("Name NOT LIKE 'a%'", r, FilterParseOptions, true).Root));
    EXPECT_TRUE(ContainsFields(nots.Root));
    EXPECT_FALSE(ContainsFields(Check("1 + 2 > 2", r, FilterParseOptions, true).Root));
}

TEST(FilterTree, ExpressionText) {
    // Only the field names and types matter here, since the trees are checked but never evaluated.
    TTestRecord r;
    r.Add<double>("Price", ntFloat, 1).Add<Integer>("Qty", ntInteger, 1).Add<Integer>("D", ntDate, 1);
    r.Add<Integer>("X", ntInteger, 1);
    struct {
        const char* Text;
        const char* Literal;
    } cases[] = {
        {"Price * (Qty + 1)", "Price * Qty + 1"},
        {"EXTRACT(YEAR FROM D)", "EXTRACT(YEAR,D)"},
        {"X IN (1, 2)", "X IN (1 , 2)"},
        {"X BETWEEN 1 AND 2", "X BETWEEN 1 AND 2"},
        {"NOT X = 1", "NOT X = 1"},
    };
    // The text leaves out parentheses, so Price * (Qty + 1) reads as Price * Qty + 1. It describes
    // a tree but cannot be parsed back into the same one.
    for (const auto& c : cases)
        EXPECT_EQ(BuildExpressionLiteral(Check(c.Text, r).Root), c.Literal) << c.Text;
    EXPECT_EQ(BuildExpressionLiteral(nullptr), "");
}
