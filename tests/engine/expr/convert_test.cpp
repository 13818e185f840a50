/*
 * Runs typed values through the engine's conversion calls and compares the bytes that come out.
 * ConvertConstant writes into a separate target and reports clamping and truncation, so its tests
 * check a value together with two flags. ConvertExpression converts in place, reading the source
 * from a buffer and leaving the result in it, so each step there depends on what the buffer holds
 * at that moment. ConvertToInteger and ConvertToExtended return the number directly and get a few
 * checks at the end.
 */
#include "expr_fixture.h"

using namespace exprtest;

namespace {

template <typename T> std::vector<Byte> Bytes(T value) {
    std::vector<Byte> b(sizeof(T));
    std::memcpy(b.data(), &value, sizeof(T));
    return b;
}

template <typename T> T As(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

struct TConstant {
    bool Handled;
    bool Clamped;
    bool Truncated;
    Byte Target[BCDRecordSize];
};

TConstant Convert(Byte sourceType, const std::vector<Byte>& source, Byte targetType, Byte decimals = 0) {
    TConstant c{};
    c.Handled =
        ConvertConstant(sourceType, source.data(), targetType, decimals, c.Target, c.Clamped, c.Truncated);
    return c;
}

std::vector<Byte> BCD(Int64 fixed, Byte decimals) {
    std::vector<Byte> b(BCDRecordSize);
    // CurrToTBCD takes the value in ten-thousandths: 125000 is 12.5, and decimals sets the scale
    // it is packed with.
    detail::CurrToTBCD(decimals, fixed, b.data());
    return b;
}

} // namespace

TEST(ConvertConstant, ClampsToTheTargetRangeAndSaysSo) {
    struct {
        const char* What;
        Byte SourceType;
        std::vector<Byte> Source;
        Byte TargetType;
        Int64 Expected;
        bool Clamped;
        bool Truncated;
    } cases[] = {
        {"100000 for SMALLINT", ntInteger, Bytes<Integer>(100000), ntSmallInt, 32767, true, false},
        {"70000 for SMALLINT", ntInteger, Bytes<Integer>(70000), ntSmallInt, 32767, true, false},
        {"-70000 for SMALLINT", ntLargeInt, Bytes<Int64>(-70000), ntSmallInt, -32768, true, false},
        {"WORD 40000 for SMALLINT", ntWord, Bytes<Word>(40000), ntSmallInt, 32767, true, false},
        {"-1 for WORD", ntInteger, Bytes<Integer>(-1), ntWord, 0, true, false},
        {"SMALLINT -1 for WORD keeps its bits", ntSmallInt, Bytes<SmallInt>(-1), ntWord, 65535, false, false},
        {"1e10 for INTEGER", ntLargeInt, Bytes<Int64>(10000000000LL), ntInteger, 2147483647, true, false},
        {"2.9 for INTEGER", ntFloat, Bytes<double>(2.9), ntInteger, 2, false, true},
        {"-2.9 for SMALLINT", ntFloat, Bytes<double>(-2.9), ntSmallInt, -2, false, true},
        {"1e300 for INTEGER", ntFloat, Bytes<double>(1e300), ntInteger, 2147483647, true, false},
        {"1e300 for LARGEINT", ntFloat, Bytes<double>(1e300), ntLargeInt, INT64_MAX, true, false},
        {"BCD 12.5 for INTEGER", ntBCD, BCD(125000, 1), ntInteger, 12, false, true},
        {"BCD 70000.0 for SMALLINT", ntBCD, BCD(700000000, 1), ntSmallInt, 32767, true, false},
        {"5 for BOOLEAN", ntInteger, Bytes<Integer>(5), ntBoolean, 1, false, false},
        {"TRUE for INTEGER", ntBoolean, Bytes<Word>(1), ntInteger, 1, false, false},
        {"SMALLINT for LARGEINT", ntSmallInt, Bytes<SmallInt>(-5), ntLargeInt, -5, false, false},
    };
    // The flags separate two kinds of loss: 100000 does not fit a SMALLINT and is clamped to
    // 32767, while 2.9 fits an INTEGER but loses its fraction and is truncated to 2. SMALLINT to
    // WORD is a case of its own, since both have 16 bits: -1 passes as 65535 unmarked, whereas an
    // INTEGER -1 is clamped to 0.
    for (const auto& c : cases) {
        TConstant r = Convert(c.SourceType, c.Source, c.TargetType);
        EXPECT_TRUE(r.Handled) << c.What;
        // The target must be read at the width of its type; a BOOLEAN is a two-byte word.
        Int64 value = c.TargetType == ntSmallInt  ? As<SmallInt>(r.Target)
                      : c.TargetType == ntWord    ? As<Word>(r.Target)
                      : c.TargetType == ntBoolean ? As<Word>(r.Target)
                      : c.TargetType == ntInteger ? As<Integer>(r.Target)
                                                  : As<Int64>(r.Target);
        EXPECT_EQ(value, c.Expected) << c.What;
        EXPECT_EQ(r.Clamped, c.Clamped) << c.What;
        EXPECT_EQ(r.Truncated, c.Truncated) << c.What;
    }
}

TEST(ConvertConstant, DatesFloatsAndBCD) {
    Integer day = DayNumber(2001, 2, 3);
    // The 5000 ms past midnight cannot be kept in a DATE, so the day comes out right but Truncated
    // is set; exact midnight loses nothing.
    TConstant date = Convert(ntTimeStamp, Bytes<double>(day * 86400000.0 + 5000), ntDate);
    EXPECT_EQ(As<Integer>(date.Target), day);
    EXPECT_TRUE(date.Truncated);
    TConstant midnight = Convert(ntTimeStamp, Bytes<double>(day * 86400000.0), ntDate);
    EXPECT_FALSE(midnight.Truncated);
    TConstant stamp = Convert(ntDate, Bytes<Integer>(day), ntTimeStamp);
    EXPECT_EQ(As<double>(stamp.Target), day * 86400000.0);
    TConstant f = Convert(ntBCD, BCD(12500, 2), ntFloat);
    EXPECT_EQ(As<double>(f.Target), 1.25);
    // 1.2345 at two decimals becomes 1.23, or 12300 ten-thousandths, and the lost 0.0045 sets
    // Truncated.
    TConstant b = Convert(ntFloat, Bytes<double>(1.2345), ntBCD, 2);
    EXPECT_EQ(detail::TBCDToCurr(b.Target), 12300);
    EXPECT_TRUE(b.Truncated);
    TConstant i = Convert(ntInteger, Bytes<Integer>(7), ntBCD, 2);
    EXPECT_EQ(detail::TBCDToCurr(i.Target), 70000);
    EXPECT_FALSE(i.Truncated);
    // Pairs it does not handle leave the target alone.
    TConstant none = Convert(ntString, {'a', 0}, ntInteger);
    EXPECT_FALSE(none.Handled);
    EXPECT_FALSE(Convert(ntInteger, Bytes<Integer>(1), ntTime).Handled);
}

TEST(ConvertExpression, TextsAndNarrowing) {
    std::vector<Byte> buffer(ConvertBufferSize, 0);
    auto put = [&](const AnsiString& text) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    };
    put("abcdef");
    // Text sizes include the terminator: 6 characters take 7 bytes, and a target of 4 leaves room
    // for "abc".
    EXPECT_TRUE(ConvertExpression(ntString, 7, 0, ntString, 4, 0, buffer.data()));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "abc");
    put("70000");
    EXPECT_TRUE(ConvertExpression(ntString, 6, 0, ntSmallInt, 2, 0, buffer.data()));
    // Here a number that is too big wraps, unlike in ConvertConstant: 70000 - 65536 = 4464.
    EXPECT_EQ(As<SmallInt>(buffer.data()), 4464);
    put("yes");
    EXPECT_FALSE(ConvertExpression(ntString, 4, 0, ntBoolean, 2, 0, buffer.data()));
    put("14:05:07.250");
    EXPECT_TRUE(ConvertExpression(ntString, 13, 0, ntTime, 4, 0, buffer.data()));
    EXPECT_EQ(As<Integer>(buffer.data()), TimeMSecs(14, 5, 7, 250));
    // Converts back the TIME that the previous call left in the buffer, so the two calls must stay
    // in this order.
    EXPECT_TRUE(ConvertExpression(ntTime, 4, 0, ntString, 20, 0, buffer.data()));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "14:05:07.250");

    std::vector<Byte> bcd = BCD(125000, 2);
    std::copy(bcd.begin(), bcd.end(), buffer.begin());
    EXPECT_TRUE(ConvertExpression(ntBCD, 34, 2, ntString, 30, 0, buffer.data()));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "12.50");

    Int64 big = 5000000000LL;
    std::memcpy(buffer.data(), &big, 8);
    EXPECT_TRUE(ConvertExpression(ntLargeInt, 8, 0, ntInteger, 4, 0, buffer.data()));
    EXPECT_EQ(As<Integer>(buffer.data()), static_cast<Integer>(big));

    double huge = 1e300;
    std::memcpy(buffer.data(), &huge, 8);
    // A float beyond 64 bits is refused here, while ConvertConstant clamps it to INT64_MAX.
    EXPECT_FALSE(ConvertExpression(ntFloat, 8, 0, ntLargeInt, 8, 0, buffer.data()));

    // ConvertToInteger gives 0 for a float rather than 2, so it cannot stand in for a truncating
    // conversion.
    EXPECT_EQ(ConvertToInteger(ntFloat, Bytes<double>(2.5).data()), 0);
    EXPECT_EQ(ConvertToInteger(ntWord, Bytes<Word>(65535).data()), 65535);
    EXPECT_EQ(ConvertToExtended(ntBCD, BCD(-12345, 4).data()), -1.2345L);
}
