/*
 * Runs SQL expression texts through the engine and checks the value, type and NULL state of the
 * result. Many tests fill a TTestRecord with named fields, hand it with the text to Eval or
 * EvalBool, and read the result from the root node. Where a node must be changed before it runs,
 * the test stops at Parse or Check, edits the tree and calls EvaluateExpressionToken itself,
 * passing the record's filler when fields are read. The clock, the random seed and the custom
 * functions are set outside the tree, so they are installed before the expressions that need them.
 */
#include "expr_fixture.h"

using namespace exprtest;

namespace {

// The sizes are those of the stored values: 4 bytes for an INTEGER, 2 for a BOOLEAN, and 21 for a
// text of 20 characters with its terminator. Five and Name are the two fields that hold a value.
TTestRecord Nulls() {
    TTestRecord r;
    r.Null("A", ntInteger, 4)
        .Null("B", ntInteger, 4)
        .Add<Integer>("Five", ntInteger, 5)
        .Null("T", ntString, 21)
        .Null("Flag", ntBoolean, 2)
        .String("Name", "Smith");
    return r;
}

} // namespace

// NULL does not spread through predicates here; they come out true or false. Two NULLs count as
// equal, so A = B, A >= B and A <= B hold. One NULL number beside a value satisfies <> but none of
// the other comparisons. A NULL text compares as an empty one, so T = '' and T < 'x' hold. A NULL
// BOOLEAN acts as false, IN lets a NULL item match a NULL operand, and LIKE fails on NULL even for
// '%', which makes NOT LIKE true.
TEST(Evaluate, NullTruthTables) {
    TTestRecord r = Nulls();
    struct {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"A = B", true},
        {"A <> B", false},
        {"A >= B", true},
        {"A <= B", true},
        {"A > B", false},
        {"A < B", false},
        {"A = Five", false},
        {"A <> Five", true},
        {"A < Five", false},
        {"A > Five", false},
        {"A >= Five", false},
        {"Five <= A", false},
        {"A IS NULL", true},
        {"Five IS NULL", false},
        {"Five IS NOT NULL", true},
        {"T = ''", true},
        {"Name = ''", false},
        {"T < 'x'", true},
        {"T = 'x'", false},
        {"T >= NULL", true},
        {"T < NULL", false},
        {"T > NULL", false},
        {"'a' > NULL", true},
        {"NOT Flag", true},
        {"Flag AND TRUE", false},
        {"Flag OR TRUE", true},
        {"NOT (A = 1)", true},
        {"A IN (1, NULL)", true},
        {"A IN (1, 2)", false},
        {"3 IN (1, 2)", false},
        {"3 NOT IN (1, 2)", true},
        {"T LIKE 'a%'", false},
        {"T NOT LIKE 'a%'", true},
        {"T LIKE '%'", false},
        {"A BETWEEN 1 AND 2", false},
        {"A NOT BETWEEN 1 AND 2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalBool(c.Text, r), c.Expected) << c.Text;
}

TEST(Evaluate, ShortCircuitSkipsTheRightOperand) {
    TTestRecord r = Nulls();
    // Reads counts the field fetches and is cleared so that the checks below start from zero.
    r.Reads = 0;
    EXPECT_FALSE(EvalBool("1 = 2 AND Five = 5", r));
    EXPECT_EQ(r.Reads, 0);
    EXPECT_TRUE(EvalBool("1 = 1 OR Five = 5", r));
    EXPECT_EQ(r.Reads, 0);
    // Item 1 is a constant and needs no fetch, Five is fetched once and matches, and A after it
    // stays unread.
    EXPECT_TRUE(EvalBool("5 IN (1, Five, A)", r));
    EXPECT_EQ(r.Reads, 1); // stops at the first match
}

TEST(Evaluate, ArithmeticOverTheNativeTypes) {
    TTestRecord r;
    r.Add<SmallInt>("S", ntSmallInt, 32767)
        .Add<Word>("W", ntWord, 65535)
        .Add<Integer>("I", ntInteger, 2147483647)
        .Add<Int64>("L", ntLargeInt, 5000000000LL)
        .Add<double>("F", ntFloat, 0.5)
        .BCD("B250", 25000, 2)
        .BCD("B15", 15000, 1)
        .BCD("B300", 30000, 2)
        .Add<SmallInt>("One", ntSmallInt, 1)
        .Add<Integer>("D", ntDate, DayNumber(2001, 3, 1))
        .Add<Integer>("D2", ntDate, DayNumber(2001, 2, 1))
        .Add<Integer>("Tm", ntTime, TimeMSecs(23, 59, 59, 999))
        .Add<double>("Ts", ntTimeStamp, DayNumber(2001, 1, 1) * 86400000.0);

    // Integer results.
    struct {
        const char* Text;
        Int64 Expected;
    } ints[] = {
        {"S + 1", 32768},
        {"I + 1", -2147483647LL - 1},
        {"W + 1", 65536},
        {"L + 1", 5000000001LL},
        {"-7 MOD 2", -1},
        {"7 MOD 3", 1},
        {"L MOD 7", 5000000000LL % 7},
        {"D - D2", 28},
        {"Tm + 1", 86400000},
        {"S * 2", 65534},
        {"-S", -32767},
        {"L - I", 5000000000LL - 2147483647LL},
    };
    // MOD takes the sign of the dividend, so -7 MOD 2 is -1. Adding to a TIME does not wrap at
    // midnight: 23:59:59.999 plus 1 gives 86400000, one past the last millisecond of the day. Two
    // dates subtract to a number of days, 28 from 1 February to 1 March 2001.
    for (const auto& c : ints) {
        TTree t = Eval(c.Text, r);
        // A SMALLINT result is taken from the low 16 bits and sign-extended, so a negative value
        // compares correctly whatever the upper half of the integer holds.
        Int64 value = t->DataType == ntLargeInt   ? LargeOf(t.Root)
                      : t->DataType == ntSmallInt ? static_cast<SmallInt>(IntOf(t.Root) & 0xFFFF)
                                                  : IntOf(t.Root);
        EXPECT_EQ(value, c.Expected) << c.Text;
        EXPECT_FALSE(t->IsNull) << c.Text;
    }
    // Floats.
    struct {
        const char* Text;
        double Expected;
    } floats[] = {{"7 / 2", 3.5},
                  {"F * 4", 2.0},
                  {"F + B250", 3.0},
                  {"1 + F", 1.5},
                  {"Ts + 1", DayNumber(2001, 1, 1) * 86400000.0 + 1}};
    // Dividing two integers gives a float, hence 3.5 for 7 / 2, and a number added to a TIMESTAMP
    // counts milliseconds.
    for (const auto& c : floats)
        EXPECT_DOUBLE_EQ(FloatOf(Eval(c.Text, r).Root), c.Expected) << c.Text;
    // Fixed point: the decimals of the left (or the BCD) operand.
    TTree product = Eval("B250 * B15", r);
    EXPECT_EQ(FixedOf(product.Root), 37500);
    // The low six bits of the second BCD byte hold the number of decimals, here the two of B250.
    EXPECT_EQ(product->Value()[1] & 0x3F, 2);
    TTree reversed = Eval("B15 * B250", r);
    EXPECT_EQ(FixedOf(reversed.Root), 38000); // 3.75 packed with one decimal, the tie to the even digit
    // The left operand is a SMALLINT and has no scale, so the two decimals of B300 apply: 1 / 3.00
    // is kept as 0.33, or 3300 ten-thousandths.
    TTree third = Eval("One / B300", r);
    EXPECT_EQ(FixedOf(third.Root), 3300);
    EXPECT_EQ(FixedOf(Eval("B250 + 1", r).Root), 35000);
    EXPECT_EQ(FixedOf(Eval("B250 - B15", r).Root), 10000);
    EXPECT_EQ(FixedOf(Eval("-B250", r).Root), -25000);
    // Division and remainder by zero are NULL, not errors.
    EXPECT_TRUE(Eval("7 / 0", r)->IsNull);
    EXPECT_TRUE(Eval("7 MOD 0", r)->IsNull);
    EXPECT_TRUE(Eval("F / 0.0", r)->IsNull);
    // The divisor is computed from fields, so its zero shows up during evaluation and not in the
    // text.
    EXPECT_TRUE(Eval("B250 / (B250 - B250)", r)->IsNull);
    // NULL operands make arithmetic NULL, but text concatenation reads them as empty.
    TTestRecord n = Nulls();
    EXPECT_TRUE(Eval("A + 1", n)->IsNull);
    TTree joined = Eval("'ab' + T", n);
    EXPECT_FALSE(joined->IsNull);
    EXPECT_STREQ(joined->AsText(), "ab");
    // DataSize is the room set aside, not the length of the current text: 3 bytes for 'ab' with
    // its terminator plus 21 for T, less one because the joined text needs a single terminator,
    // which makes 23.
    EXPECT_EQ(joined->DataSize, 3 + 21 - 1);
    // A double overflow is the platform's error.
    EXPECT_THROW(Eval("1.0E308 * 10", r), EOverflow);
}

// Operands of different types are brought to a common one first. 0.1 has no exact binary form, so
// F01 differs from the BCD 0.1, while 0.5 is exact and matches. A DATE counts as midnight of its
// day, so one millisecond more makes Ts1 greater. Against a BOOLEAN, a nonzero number counts as
// TRUE. Byte fields need care: Ab = Abc holds but Abc = Ab does not, and Ab < Abc holds as well,
// so equality there depends on which operand stands on the left.
TEST(Evaluate, ComparisonsAcrossTypes) {
    TTestRecord r;
    r.Add<double>("F01", ntFloat, 0.1)
        .Add<double>("F05", ntFloat, 0.5)
        .BCD("B01", 1000, 1)
        .BCD("B05", 5000, 1)
        .Add<Integer>("D", ntDate, DayNumber(2001, 1, 1))
        .Add<double>("Ts0", ntTimeStamp, DayNumber(2001, 1, 1) * 86400000.0)
        .Add<double>("Ts1", ntTimeStamp, DayNumber(2001, 1, 1) * 86400000.0 + 1)
        .Add<Word>("W", ntWord, 65535)
        .Add<SmallInt>("S", ntSmallInt, -1)
        .Add<Word>("Yes", ntBoolean, 1)
        .Add<Integer>("Seven", ntInteger, 7)
        .Bytes("Ab", {'a', 'b'})
        .Bytes("Abc", {'a', 'b', 'c'})
        .Bytes("Ac", {'a', 'c'}, ntVarBytes);
    struct {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"F01 = B01", false},   {"F05 = B05", true},     {"D = Ts0", true},     {"D = Ts1", false},
        {"D < Ts1", true},      {"W > S", true},         {"W = 65535", true},   {"Yes = Seven", true},
        {"Seven = TRUE", true}, {"Seven > 6.5", true},   {"B05 < 1", true},     {"Ab = Abc", true},
        {"Abc = Ab", false},    {"Ab < Abc", true},      {"Abc > Ab", true},    {"Ab < Ac", true},
        {"Ac >= Ab", true},     {"'abc' < 'abd'", true}, {"'b' > 'abc'", true}, {"'A' < 'a'", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalBool(c.Text, r), c.Expected) << c.Text;
}

// LIKE respects case, and an escaped wildcard matches itself: with '!' as the escape character,
// '10!%' matches '10%' but not '100'. A doubled percent sign at the end does not match an empty
// rest, so 'ab' fails against 'ab%%'. BETWEEN includes both bounds, as 5 BETWEEN 5 AND 5 shows,
// and also works on texts by their sort order.
TEST(Evaluate, PredicatesLikeInBetween) {
    TTestRecord r;
    r.String("Name", "Smith").Add<Integer>("N", ntInteger, 5);
    struct {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"Name LIKE 'Sm%'", true},
        {"Name LIKE '%ith'", true},
        {"Name LIKE 'S_i%'", true},
        {"Name LIKE 'sm%'", false},
        {"Name NOT LIKE 'x%'", true},
        {"'10%' LIKE '10!%' ESCAPE '!'", true},
        {"'100' LIKE '10!%' ESCAPE '!'", false},
        {"'ab' LIKE 'ab%%'", false},
        {"'abc' LIKE 'a%c'", true},
        {"N IN (1, 5)", true},
        {"N NOT IN (1, 5)", false},
        {"N BETWEEN 5 AND 5", true},
        {"N BETWEEN 6 AND 9", false},
        {"N NOT BETWEEN 6 AND 9", true},
        {"Name BETWEEN 'A' AND 'T'", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalBool(c.Text, r), c.Expected) << c.Text;
}

// When a function is left with no characters, the result is usually NULL: LEFT with 0, SUBSTRING
// from beyond the end, REPEAT 0 times and trimming a blank text all give it. CONCAT differs, since
// two NULL texts join to an empty text that is not NULL. A SUBSTRING start of 0 acts as 1, and a
// RIGHT count above the length returns the whole text. Replacing 'an' by itself must come to an
// end, so inserted text is not searched again.
TEST(Evaluate, TextFunctions) {
    TTestRecord r = Nulls();
    struct {
        const char* Text;
        const char* Expected; // nullptr: NULL
    } cases[] = {
        {"SUBSTRING('abcdef' FROM 2 FOR 3)", "bcd"},
        {"SUBSTRING('abcdef' FROM 0 FOR 2)", "ab"},
        {"SUBSTRING('abc' FROM 5)", nullptr},
        {"SUBSTRING('abc' FROM 2 FOR -1)", nullptr},
        {"LEFT('abc', 0)", nullptr},
        {"RIGHT('abc', -2)", nullptr},
        {"RIGHT('abc', 5)", "abc"},
        {"LEFT('abc', 2)", "ab"},
        {"REPEAT('ab', 3)", "ababab"},
        {"REPEAT('ab', 0)", nullptr},
        {"REPLACE('a' WITH '' IN 'banana')", "bnn"},
        {"REPLACE('an' WITH 'an' IN 'banana')", "banana"},
        {"REPLACE('b' WITH '' IN 'b')", nullptr},
        {"REPLACE('a' WITH 'xyz' IN 'banana')", "bxyznxyznxyz"},
        {"TRIM(BOTH '*' FROM '**a*b**')", "a*b"},
        {"TRIM(LEADING '*' FROM '**a*b**')", "a*b**"},
        {"RTRIM('  a  ')", "  a"},
        {"ALLTRIM('   ')", nullptr},
        {"UPPER(NULL)", nullptr},
        {"UPPER('abc\xE9')", "ABC\xC9"},
        {"LOWER('ABC')", "abc"},
        {"CONCAT('a', T)", "a"},
        {"CONCAT(T, T)", ""},
        {"'a' || 'bc'", "abc"},
        {"CAST(12 AS VARCHAR(5))", "12"},
        {"CAST('abcdef' AS VARCHAR(3))", "abc"},
        {"CAST(TRUE AS VARCHAR(5))", "True"},
        {"CAST(1.5 AS VARCHAR(20))", "1.5"},
        {"CAST(CAST(12.5 AS DECIMAL(10, 2)) AS VARCHAR(20))", "12.50"},
        {"CAST(CAST('2001-02-03 10:20:30.456' AS TIMESTAMP) AS VARCHAR(30))", "2001-02-03 10:20:30.456"},
    };
    for (const auto& c : cases) {
        TTree t = Eval(c.Text, r);
        // The NULL state is checked apart from the text, because an empty text and NULL are
        // different results here.
        if (!c.Expected) {
            EXPECT_TRUE(t->IsNull) << c.Text;
        } else {
            EXPECT_FALSE(t->IsNull) << c.Text;
            EXPECT_STREQ(t->AsText(), c.Expected) << c.Text;
        }
    }
    struct {
        const char* Text;
        Integer Expected;
    } counts[] = {{"POSITION('c' IN 'abcabc')", 3},
                  {"OCCURS('aa' IN 'aaaa')", 2},
                  {"POSITION('x' IN NULL)", 0},
                  {"LENGTH(NULL)", 0},
                  {"LENGTH('abc')", 3},
                  {"OCCURS('' IN 'abc')", 0}};
    // Counting functions answer a NULL text with 0 and not with NULL. OCCURS moves past each
    // match, so 'aa' is found twice in 'aaaa' and not three times, and an empty pattern counts as
    // absent.
    for (const auto& c : counts) {
        TTree t = Eval(c.Text, r);
        EXPECT_FALSE(t->IsNull) << c.Text;
        EXPECT_EQ(IntOf(t.Root), c.Expected) << c.Text;
    }
}

TEST(Evaluate, ConditionalFunctions) {
    TTestRecord r = Nulls();
    EXPECT_EQ(IntOf(Eval("COALESCE(NULL, NULL, 3)", r).Root), 3);
    EXPECT_TRUE(Eval("COALESCE(A, B, NULL, A)", r)->IsNull);
    EXPECT_TRUE(Eval("NULLIF(1, 1)", r)->IsNull);
    // A is NULL to begin with, so the result is NULL although A does not equal 1.
    EXPECT_TRUE(Eval("NULLIF(A, 1)", r)->IsNull);
    EXPECT_EQ(IntOf(Eval("NULLIF(2, 1)", r).Root), 2);
    // A NULL condition counts as not met and selects the ELSE branch.
    EXPECT_EQ(IntOf(Eval("IF(NULL THEN 1 ELSE 2)", r).Root), 2);
    EXPECT_EQ(IntOf(Eval("IF(Five > 1 THEN 1 ELSE 2)", r).Root), 1);
    // IFNULL tests its first operand for NULL and picks one of the two branches; the operand
    // itself is not returned.
    EXPECT_EQ(IntOf(Eval("IFNULL(NULL THEN 1 ELSE 2)", r).Root), 1);
    EXPECT_EQ(IntOf(Eval("IFNULL(Five THEN 1 ELSE 2)", r).Root), 2);
    EXPECT_TRUE(Eval("CASE WHEN Five = 1 THEN 'a' END", r)->IsNull);
    EXPECT_STREQ(Eval("CASE Five WHEN 1 THEN 'a' WHEN 5 THEN 'bb' ELSE 'c' END", r)->AsText(), "bb");
    EXPECT_STREQ(Eval("CASE WHEN A IS NULL THEN 'none' ELSE 'some' END", r)->AsText(), "none");
    // The branches are INTEGER and float, so the result is a float whichever branch is taken, and
    // the chosen 1 must be read as 1.0.
    EXPECT_DOUBLE_EQ(FloatOf(Eval("IF(Five = 5 THEN 1 ELSE 2.5)", r).Root), 1.0);
}

TEST(Evaluate, CastsAndConversions) {
    TTestRecord r;
    r.Add<double>("Ts", ntTimeStamp, DayNumber(2001, 2, 3) * 86400000.0 + TimeMSecs(10, 20, 30, 456));
    // An explicit cast wraps instead of clamping: 70000 - 65536 = 4464, and -1 becomes 65535 as a
    // WORD.
    EXPECT_EQ(IntOf(Eval("CAST('70000' AS SMALLINT)", r).Root) & 0xFFFF, 4464);
    EXPECT_EQ(IntOf(Eval("CAST(-1 AS WORD)", r).Root) & 0xFFFF, 65535);
    EXPECT_EQ(IntOf(Eval("CAST(2.9 AS INTEGER)", r).Root), 2);
    EXPECT_EQ(IntOf(Eval("CAST(-2.9 AS INTEGER)", r).Root), -2);
    EXPECT_EQ(IntOf(Eval("CAST(TRUE AS INTEGER)", r).Root), 1);
    TTree five = Eval("CAST(5 AS BOOLEAN)", r);
    EXPECT_EQ(IntOf(five.Root) & 0xFFFF, 1); // normalised from the word 65535
    EXPECT_EQ(IntOf(Eval("CAST(Ts AS DATE)", r).Root), DayNumber(2001, 2, 3));
    EXPECT_EQ(IntOf(Eval("CAST(Ts AS TIME)", r).Root), TimeMSecs(10, 20, 30, 456));
    // Text that is not a number gives NULL, not an error; the impossible date of 30 February
    // further down is treated alike.
    EXPECT_TRUE(Eval("CAST('abc' AS INTEGER)", r)->IsNull);
    EXPECT_EQ(FixedOf(Eval("CAST('12.345' AS DECIMAL(10, 2))", r).Root), 123400);
    EXPECT_EQ(IntOf(Eval("CAST('2010-11-02' AS DATE)", r).Root), DayNumber(2010, 11, 2));
    // A cast to another scale packs the value again with that scale.
    TTree rescaled = Eval("CAST(CAST('1.2345' AS DECIMAL(10, 4)) AS DECIMAL(10, 2))", r);
    EXPECT_EQ(FixedOf(rescaled.Root), 12300);
    EXPECT_EQ(rescaled->Value()[1] & 0x3F, 2);
    EXPECT_TRUE(Eval("CAST('2010-02-30' AS DATE)", r)->IsNull);
    // A timestamp whose day lies beyond the day numbers a DATE holds has no date: the cast is NULL.
    TTestRecord far;
    // 9e18 ms is about 1.04e11 days, far more than a 32-bit day number can count, and the negative
    // value tests the other end.
    far.Add<double>("Ts", ntTimeStamp, 9e18).Add<double>("Early", ntTimeStamp, -9e18);
    EXPECT_TRUE(Eval("CAST(Ts AS DATE)", far)->IsNull);
    EXPECT_TRUE(Eval("CAST(Early AS DATE)", far)->IsNull);
    EXPECT_TRUE(Eval("CAST(Ts AS TIME)", far)->IsNull);
    // A TIME becomes a TIMESTAMP on today's date.
    SetClock([] { return EncodeDateTime(2020, 5, 6, 7, 8, 9, 0); });
    // The date part comes from the clock and the time part from the value, 01:00 being 3600000 ms;
    // the clock's own 07:08:09 must not show up in the sum.
    EXPECT_DOUBLE_EQ(FloatOf(Eval("CAST(CAST('01:00' AS TIME) AS TIMESTAMP)", r).Root),
                     DayNumber(2020, 5, 6) * 86400000.0 + 3600000.0);
    // The clock is shared by the whole process, so it is reset here and does not carry this fixed
    // date into other tests.
    SetClock(nullptr);
}

TEST(Evaluate, NumericFunctions) {
    TTestRecord r;
    r.BCD("B", 12345, 4).Add<Integer>("I", ntInteger, -7).Add<double>("F", ntFloat, -2.7);
    struct {
        const char* Text;
        double Expected;
    } floats[] = {
        {"ROUND(2.5)", 3.0},
        {"ROUND(-2.5)", -3.0},
        {"ROUND(1.2345 TO 2)", 1.23},
        {"TRUNCATE(-2.7)", -2.0},
        {"TRUNC(F TO 0)", -2.0},
        {"POWER(2, 10)", 1024},
        {"POWER(2, -1)", 0.5},
        {"POWER(0, 3)", 0},
        {"POWER(5, 0)", 1},
        {"POWER(4, 0.5)", 2},
        {"SQRT(16)", 4},
        {"ABS(F)", 2.7},
        {"ATAN2(1, 1)", 0.7853981633974483},
        {"DEGREES(PI)", 180},
        {"RADIANS(180)", 3.141592653589793},
        {"ASIN(1)", 1.5707963267948966},
        {"EXP(0)", 1},
        {"LOG10(1000)", 3},
    };
    // ROUND on floats takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3, whereas
    // packing into fixed point takes a tie to the even digit. TRUNCATE cuts toward zero, so -2.7
    // becomes -2.
    for (const auto& c : floats) {
        TTree t = Eval(c.Text, r);
        EXPECT_FALSE(t->IsNull) << c.Text;
        EXPECT_NEAR(FloatOf(t.Root), c.Expected, 1e-12) << c.Text;
    }
    struct {
        const char* Text;
        Int64 Expected;
    } ints[] = {
        {"FLOOR(-1.5)", -2},
        {"CEILING(-1.5)", -1},
        {"FLOOR(3000000000.5)", 3000000000LL},
        {"CEILING(1.0E12 + 0.5)", 1000000000001LL},
        {"SIGN(-0.0)", 0},
        {"SIGN(I)", -1},
        {"ROUND(I TO 3)", -7},
        {"ABS(I)", 7},
        {"MOD(7, 3)", 1},
        {"ABS(-2147483647 - 1)", INT32_MIN},
    };
    for (const auto& c : ints) {
        TTree t = Eval(c.Text, r);
        // FLOOR and CEILING can return either integer width: 3000000000 exceeds 32 bits and comes
        // back as LARGEINT, so the node's type decides how to read it. ABS of the smallest INTEGER
        // has no positive counterpart in 32 bits and stays INT32_MIN.
        Int64 value = t->DataType == ntLargeInt ? LargeOf(t.Root) : IntOf(t.Root);
        EXPECT_EQ(value, c.Expected) << c.Text;
    }
    // B is 1.2345; rounding to two decimals gives 1.23, and cutting to three gives 1.234 without
    // rounding the 5 up.
    EXPECT_EQ(FixedOf(Eval("ROUND(B TO 2)", r).Root), 12300);
    EXPECT_EQ(FixedOf(Eval("TRUNCATE(B TO 3)", r).Root), 12340);
    // Errors of ACOS, LOG and the like become NULL; SQRT's passes through.
    EXPECT_TRUE(Eval("LOG(0)", r)->IsNull);
    EXPECT_TRUE(Eval("ACOS(2)", r)->IsNull);
    EXPECT_TRUE(Eval("COT(0)", r)->IsNull);
    EXPECT_TRUE(Eval("EXP(100000)", r)->IsNull);
    EXPECT_THROW(Eval("SQRT(-1)", r), EInvalidOperation);
    EXPECT_THROW(Eval("POWER(-8, 0.5)", r), EInvalidOperation);
    // RAND stays inside its range.
    SetExpressionRandomSeed(7);
    // With an argument RAND yields whole numbers from 0 to 9, still typed as float; without one it
    // yields a fraction from 0 up to but not including 1. The fixed seed above makes a failing run
    // repeatable.
    for (int i = 0; i < 50; ++i) {
        double v = FloatOf(Eval("RAND(10)", r).Root);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 10);
        EXPECT_EQ(v, std::floor(v));
        double u = FloatOf(Eval("RAND", r).Root);
        EXPECT_GE(u, 0);
        EXPECT_LT(u, 1);
    }
}

// Weekdays run from Monday as 1, so Sunday 7 January 2001 is 7. Weeks follow ISO 8601: 1 January
// 2005 belongs to week 53 of the year before, and 31 December 2024 to week 1 of the next. Parts
// that a value lacks come out as 0, such as the hour of a DATE. The FROMMSECS functions return
// what remains below the next larger unit: 90061000 ms is 25 hours, 1 minute and 1 second, so
// HOURS would be 1, not 25.
TEST(Evaluate, DateAndTimeFunctions) {
    TTestRecord r;
    r.Add<Integer>("D", ntDate, DayNumber(2001, 1, 7))
        .Add<Integer>("D2", ntDate, DayNumber(2005, 1, 1))
        .Add<Integer>("D3", ntDate, DayNumber(2024, 12, 31))
        .Add<Integer>("T", ntTime, TimeMSecs(13, 14, 15, 16))
        .Add<double>("Ts", ntTimeStamp, DayNumber(2010, 11, 2) * 86400000.0 + TimeMSecs(14, 30, 0, 250));
    struct {
        const char* Text;
        Integer Expected;
    } cases[] = {
        {"EXTRACT(DAYOFWEEK FROM D)", 7},      {"EXTRACT(WEEK FROM D2)", 53},
        {"EXTRACT(WEEK FROM D3)", 1},          {"EXTRACT(HOUR FROM D)", 0},
        {"EXTRACT(YEAR FROM D)", 2001},        {"EXTRACT(DAYOFYEAR FROM D)", 7},
        {"EXTRACT(MINUTE FROM T)", 14},        {"EXTRACT(MSECOND FROM T)", 16},
        {"EXTRACT(YEAR FROM T)", 0},           {"EXTRACT(MONTH FROM Ts)", 11},
        {"EXTRACT(SECOND FROM Ts)", 0},        {"EXTRACT(MSECOND FROM Ts)", 250},
        {"EXTRACT(DAY FROM '2001-01-07')", 7}, {"YEARSFROMMSECS(31536000000)", 1},
        {"DAYSFROMMSECS(90000000)", 1},        {"HOURSFROMMSECS(90000000)", 1},
        {"MINSFROMMSECS(90061000)", 1},        {"SECSFROMMSECS(90061000)", 1},
        {"MSECSFROMMSECS(1234)", 234},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntOf(Eval(c.Text, r).Root), c.Expected) << c.Text;
    // All three CURRENT functions take their parts from this one clock value, which makes the
    // results exact.
    SetClock([] { return EncodeDateTime(2020, 5, 6, 7, 8, 9, 10); });
    EXPECT_EQ(IntOf(Eval("CURRENT_DATE", r).Root), DayNumber(2020, 5, 6));
    EXPECT_EQ(IntOf(Eval("CURRENT_TIME", r).Root), TimeMSecs(7, 8, 9, 10));
    EXPECT_DOUBLE_EQ(FloatOf(Eval("CURRENT_TIMESTAMP", r).Root),
                     DayNumber(2020, 5, 6) * 86400000.0 + TimeMSecs(7, 8, 9, 10));
    SetClock(nullptr);
    TTree guid = Eval("CURRENT_GUID", r);
    // A GUID has 36 characters with its hyphens, and the two braces make 38.
    EXPECT_EQ(guid->TextLength(), 38);
    EXPECT_EQ(guid->AsText()[0], '{');
    EXPECT_TRUE(EvalBool("D + 1 > D", r));
    // Numbers subtracted from a DATE are days, and the result crosses the year boundary: 7 January
    // less 7 days is 31 December.
    EXPECT_EQ(IntOf(Eval("D - 7", r).Root), DayNumber(2000, 12, 31));
}

// Evaluation only puts the argument of the current row into the aggregate's node; it does no
// adding up. SUM therefore still has the argument's SMALLINT type, and LIST holds "x" without its
// separator.
TEST(Evaluate, AggregatesCopyTheirArgumentPerRow) {
    TTestRecord r;
    r.Add<SmallInt>("S", ntSmallInt, 12).String("Name", "x");
    TTree sum = Eval("SUM(S)", r);
    EXPECT_EQ(sum->DataType, ntSmallInt);
    EXPECT_EQ(IntOf(sum.Root) & 0xFFFF, 12);
    TTree list = Eval("LIST(Name, ';')", r);
    EXPECT_STREQ(list->AsText(), "x");
}

TEST(Evaluate, FieldWithoutCallbackIsAnError) {
    // Check needs the record to resolve column A, but the tree is then evaluated without a field
    // callback, so A has no source for its value.
    TTree t = Check("A + 1", TTestRecord().Add<Integer>("A", ntInteger, 1));
    TCaught caught = CatchEngineError([&] { EvaluateExpressionToken(t.Root, nullptr, nullptr, nullptr, 0); });
    EXPECT_EQ(caught.Code, 11949);
    EXPECT_EQ(caught.Message, "Internal error: Column \"A\" specified illegally");
}

TEST(Evaluate, SubSelectAndTableServices) {
    // Stands in for a sub-select: it reports a row count set by the test and remembers which node
    // asked for the filter.
    struct TQuery : TExpQuery {
        Integer Count = 0;
        TExpToken* FilteredBy = nullptr;
        AnsiString QueryText() const override { return "SELECT X FROM Y"; }
        void BuildSubSelectFilter(TExpToken* node) override { FilteredBy = node; }
        Integer GetRecordCount() override { return Count; }
        TExpSourceTable* AddAutoIncSourceTable(const AnsiString&) override { return nullptr; }
    } query;
    TTree in = Parse("1 IN (2)");
    // The text parses as a plain IN; changing the operator and hanging the query on the second
    // argument turns it into a sub-select test. Two rows then make it true, and eoNOTSUBIN
    // reverses that. The tree keeps a plain pointer, so the query is declared before it and
    // outlives it.
    in->Operator = eoSUBIN;
    in->Arguments[1]->Query = &query;
    query.Count = 2;
    EvaluateExpressionToken(in.Root, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(ExpTokenIsTrue(in.Root));
    EXPECT_EQ(query.FilteredBy, in.Root);
    in->Operator = eoNOTSUBIN;
    EvaluateExpressionToken(in.Root, nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(ExpTokenIsTrue(in.Root));

    struct TCursor : TExpCursorServices {
        AnsiString Words;
        bool TextSearch(Word, const AnsiString&, const char* w, Integer n, const char*, Integer) override {
            // The word comes with an explicit length, which is used for the copy so that no
            // terminator is needed.
            Words.assign(w, n);
            return true;
        }
        Integer TextOccurs(Word, const AnsiString&, const char*, Integer, const char*, Integer) override {
            return 4;
        }
        Integer GetLastAutoIncID() override { return 99; }
        AnsiString CursorTableName() const override { return "Lsn"; }
    } cursor;
    struct TSource : TExpSourceTable {
        TCursor* Cursor;
        bool IsQuerySourceTable() const override { return true; }
        TExpCursorServices* SourceCursor() override { return Cursor; }
        AnsiString SourceTableName() const override { return "L"; }
    } source;
    source.Cursor = &cursor;
    TTestRecord r;
    r.String("Notes", "the quick fox");
    TTree search = Check("TEXTSEARCH('quick' IN Notes)", r);
    // The source table is set on the column argument, not on the function; the search reaches the
    // cursor through it, and the words it receives prove that the stub was called.
    search->Arguments[1]->SourceTable = &source;
    EvaluateExpressionToken(search.Root, nullptr, nullptr, r.Filler(), 0);
    EXPECT_TRUE(ExpTokenIsTrue(search.Root));
    EXPECT_EQ(cursor.Words, "quick");
    // The same expression without a source table is false rather than an error.
    TTree noCursor = Eval("TEXTSEARCH('quick' IN Notes)", r);
    EXPECT_FALSE(ExpTokenIsTrue(noCursor.Root));
    TTree last = Check("LASTAUTOINC('Lsn')", r);
    // LASTAUTOINC names its table in a text and has no column argument, so here the source table
    // belongs to the function node itself.
    last->SourceTable = &source;
    EvaluateExpressionToken(last.Root, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(IntOf(last.Root), 99);
}

// A tree built elsewhere with missing arguments is refused with an engine error, not a crash.
TEST(Evaluate, MalformedTreesRaiseEngineErrors) {
    // These nodes have an operator but no operands, so evaluation has to check for them before
    // following any argument pointer.
    for (TExpOperator op : {eoBETWEEN, eoLIKE, eoIN}) {
        auto* node = new TExpToken;
        node->TokenType = etEXTBINARY;
        node->Operator = op;
        TTree t(node);
        TCaught caught =
            CatchEngineError([&] { EvaluateExpressionToken(t.Root, nullptr, nullptr, nullptr, 0); });
        EXPECT_EQ(caught.Code, 11949);
    }
    // The same for functions, with one operator for several argument patterns; here the message is
    // checked instead of the code.
    for (TExpOperator op : {eoSUBSTRING, eoCASE, eoPOWER, eoNULLIF, eoEXTRACTYEAR, eoUPPER}) {
        auto* node = new TExpToken;
        node->TokenType = etFUNC;
        node->Operator = op;
        TTree t(node);
        TCaught caught =
            CatchEngineError([&] { EvaluateExpressionToken(t.Root, nullptr, nullptr, nullptr, 0); });
        EXPECT_NE(caught.Message.find("Invalid expression tree"), AnsiString::npos);
    }
}

#include "engine/storage/data_engine.h"

// A custom function registered with the engine: parsed with its declared arguments, type-checked
// against them, and called with a parameter record laid out like a table record.
TEST(Evaluate, CustomFunctionReceivesARecordOfItsArguments) {
    TDataEngine engine;
    // The callback hands over the list of definitions; the argument types given here drive both
    // the parser and the type check below.
    engine.SetGetCustomFunctionsCallback([](TDataEngine::TFunctionList& list, Word) {
        auto definition = std::make_unique<TFunctionDefinition>();
        definition->Name = "Combine";
        definition->ResultType = ntInteger;
        definition->ArgumentCount = 2;
        definition->Arguments[0] = {ntInteger, 0};
        definition->Arguments[1] = {ntString, 0};
        list.push_back(std::move(definition));
        return true;
    });
    engine.GetFunctions();
    std::vector<Byte> record;
    std::vector<Byte> definitions;
    AnsiString calledName;
    engine.SetCustomFunctionCallback([&](const AnsiString& name, Word count, const void* defs,
                                         const void* data, const std::vector<AnsiString>&, Byte, Byte,
                                         Integer& size, void*& result) {
        calledName = name;
        // The record takes 10 bytes: a flag and 4 bytes for the INTEGER, then a flag and 4 bytes
        // for the text of three characters with its terminator. Both blocks are copied inside the
        // hook, so the later checks do not depend on how long the engine keeps them.
        record.assign(static_cast<const Byte*>(data), static_cast<const Byte*>(data) + 10);
        definitions.assign(static_cast<const Byte*>(defs), static_cast<const Byte*>(defs) + 768 * count);
        Integer answer = 42;
        // The answer goes back as a malloc block with its size in bytes, which must fit the
        // declared INTEGER result.
        result = std::malloc(4);
        std::memcpy(result, &answer, 4);
        size = 4;
    });
    TTree t = Eval("combine(5, 'x  ')");
    // The hook gets the name in upper case, although it was registered as "Combine" and written in
    // lower case.
    EXPECT_EQ(calledName, "COMBINE");
    EXPECT_EQ(IntOf(t.Root), 42);
    ASSERT_EQ(record.size(), 10u);
    // The flag byte is 1 for an argument that has a value.
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(As32(record.data() + 1), 5);
    EXPECT_EQ(record[5], 1);
    EXPECT_EQ(record[6], 'x');
    // The terminator directly after 'x' shows that the trailing blanks of 'x  ' are dropped.
    EXPECT_EQ(record[7], 0);
    ASSERT_EQ(definitions.size(), 768u * 2);
    // The parameter name is stored with its length first, 7 for "Param_1", and its characters
    // start at byte 3 of each 768-byte definition.
    EXPECT_EQ(definitions[2], 7);
    EXPECT_EQ(AnsiString(reinterpret_cast<char*>(&definitions[3]), 7), "Param_1");
    EXPECT_EQ(AnsiString(reinterpret_cast<char*>(&definitions[768 + 3]), 7), "Param_2");
    EXPECT_EQ(definitions[768 + 172], 5);
    EXPECT_EQ(definitions[768 + 164], ntString);

    // A wrong argument count is a parse error; a wrong type a type error; a raising hook gives NULL.
    TCaught count = CatchEngineError([] { Parse("Combine(5)"); });
    // Two arguments are declared, so after the first one the parser insists on a comma.
    EXPECT_EQ(count.Message, "Expected , but instead found ) in filter expression");
    TCaught type = CatchEngineError([] { Check("Combine('a', 'b')"); });
    EXPECT_EQ(type.Code, 10051);
    engine.SetCustomFunctionCallback([](const AnsiString&, Word, const void*, const void*,
                                        const std::vector<AnsiString>&, Byte, Byte, Integer&,
                                        void*&) { throw Exception("hook failed"); });
    EXPECT_TRUE(Eval("Combine(1, 'y')")->IsNull);
}

TEST(Evaluate, RepeatOfAFieldCountIsCappedWithAnError) {
    TTestRecord r;
    r.String("Name", "ab", 100).Add<Integer>("Many", ntInteger, 2000000000).Add<Integer>("Few", ntInteger, 3);
    TTree few = Eval("REPEAT(Name, Few)", r);
    EXPECT_STREQ(few->AsText(), "ababab");
    // The size comes from the declared length of Name and not from its current two characters: 3 *
    // 100 plus a terminator is 301.
    EXPECT_EQ(few->DataSize, 3 * 100 + 1);
    // 2000000000 * 100 bytes would not fit a 32-bit size, so the call must fail before such a
    // buffer is requested.
    TCaught caught = CatchEngineError([&] { Eval("REPEAT(Name, Many)", r); });
    EXPECT_EQ(caught.Code, 11949);
    EXPECT_EQ(caught.Message, "Result of REPEAT is too large");
}

// A filter constant converted for a SMALLINT field keeps its clamped mark through evaluation, so that
// SmallIntField = 100000 can be told apart from SmallIntField = 32767.
TEST(Evaluate, ConstantsKeepTheirClampedMark) {
    TTestRecord r;
    r.Add<SmallInt>("S", ntSmallInt, 32767);
    TTree t = Check("S = 100000", r);
    TExpToken* constant = t->Right;
    Byte converted[8] = {};
    bool clamped = false, truncated = false;
    ASSERT_TRUE(
        ConvertConstant(constant->DataType, constant->Value(), ntSmallInt, 0, converted, clamped, truncated));
    // The constant is rewritten in place, so value, type and size have to change together;
    // otherwise the evaluator would read the two new bytes as an INTEGER.
    std::memcpy(constant->Value(), converted, 2);
    constant->DataType = ntSmallInt;
    constant->DataSize = 2;
    constant->ValueClamped = clamped;
    EvaluateExpressionToken(t.Root, nullptr, nullptr, r.Filler(), 0);
    EXPECT_TRUE(ExpTokenIsTrue(t.Root)); // the bare comparison matches the clamped value ...
    EXPECT_TRUE(t->Right->ValueClamped); // ... and the mark that says it must not is still there
    // The mark stays on the constant and does not pass to the comparison, so code that needs it
    // has to look at the operand.
    EXPECT_FALSE(t->ValueClamped);
}

// Prepared comparisons compare a leading part, or ignore case, as the filter rewriting asks.
TEST(Evaluate, PreparedTextComparisons) {
    TTestRecord r;
    r.String("Name", "Smith").Null("Empty", ntString, 21);
    struct {
        const char* Text;
        Integer Partial;
        bool CaseInsensitive;
        bool Expected;
    } cases[] = {
        {"Name = 'Sm'", 2, false, true},     {"Name = 'Sm'", 0, false, false},
        {"Name <> 'Sm'", 2, false, false},   {"Name = 'SMITH'", 0, true, true},
        {"Name = 'SMITH'", 0, false, false}, {"Name = 'sMx'", 2, true, true},
        {"Empty = 'a'", 1, false, false},    {"Empty <> 'a'", 1, true, true},
    };
    for (const auto& c : cases) {
        // Check produces an ordinary comparison, and the settings below turn it into a prepared
        // one. A PartialLength of 0 compares whole texts; 2 compares the first two characters, so
        // 'sMx' matches "Smith" once case is ignored, because the x is not looked at. A NULL field
        // equals no such prefix, so = is false and <> is true.
        TTree t = Check(c.Text, r);
        t->TokenType = etCOMPARE;
        t->PartialLength = c.Partial;
        t->CaseInsensitive = c.CaseInsensitive;
        EvaluateExpressionToken(t.Root, nullptr, nullptr, r.Filler(), 0);
        EXPECT_EQ(ExpTokenIsTrue(t.Root), c.Expected) << c.Text << " partial " << c.Partial;
    }
}
