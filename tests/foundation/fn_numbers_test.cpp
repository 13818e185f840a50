/*
 * Checks clamping, rounding to a step and the bit helpers with fixed inputs and outputs. The calls
 * share no state, so each expectation stands alone.
 */
#include <gtest/gtest.h>

#include "foundation/fn_numbers.h"

namespace {

TEST(FnNumbers, MinMaxClampsOnlyOrderedBounds) {
    EXPECT_EQ(MinMax(5, 10, 1), 5);
    EXPECT_EQ(MinMax(5, 1, 3), 3);
    EXPECT_EQ(MinMax(-5, 1, 3), 1);
    EXPECT_EQ(MinMax(2, 1, 3), 2);
    EXPECT_DOUBLE_EQ(MinMax(2.5, 0.0, 1.0), 1.0);
    // Bounds that are equal do not count as ordered, so 2.5 comes back unchanged, just as 5 does
    // with the reversed pair 10 and 1.
    EXPECT_DOUBLE_EQ(MinMax(2.5, 1.0, 1.0), 2.5);
}

TEST(FnNumbers, RoundIntTable) {
    // Each row holds number, step, result. Half of step 5 counts as 2, so 62 goes up to 65 while
    // 61 falls to 60; step 0 leaves the number alone.
    const int cases[][3] = {
        {0, 5, 0},   {2, 5, 5},   {7, 10, 10}, {4, 10, 0},   {62, 5, 65},   {61, 5, 60},
        {64, 5, 65}, {65, 5, 65}, {5, 10, 10}, {15, 30, 30}, {-62, 5, -60}, {10, 0, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundInt(c[0], c[1]), c[2]) << c[0] << " by " << c[1];
}

TEST(FnNumbers, Bits) {
    EXPECT_EQ(BitCount(0), 0);
    EXPECT_EQ(BitCount(1), 1);
    // The result is the length up to the highest set bit: 5 is 101, with two bits set but three
    // long.
    EXPECT_EQ(BitCount(5), 3);
    EXPECT_EQ(BitCount(0x80000000u), 32);
    EXPECT_TRUE(GetBit(4, 2));
    EXPECT_TRUE(GetBit(4, 34)) << "index taken modulo 32";
    EXPECT_EQ(SetBit(0, 3, true), 8u);
    EXPECT_EQ(SetBit(15, 0, false), 14u);
    EXPECT_EQ(MaxBitIndex(0b1010, 32), 3);
    // The second argument limits the search to the low bits: with 3, bit 3 of 1010 is not looked
    // at and bit 1 wins.
    EXPECT_EQ(MaxBitIndex(0b1010, 3), 1);
    EXPECT_EQ(MinBitIndex(0b1010, 32), 1);
    EXPECT_EQ(MinBitIndex(0b1000, 3), -1);
    EXPECT_EQ(MaxBitIndex(0, 32), -1);
    EXPECT_TRUE(Flags1_In_Flags2(0b0101, 0b1101));
    EXPECT_FALSE(Flags1_In_Flags2(0b0111, 0b1101));
    EXPECT_EQ(FlagsToString(5, {"a", "b", "c"}, ", "), "a, c");
    EXPECT_EQ(FlagsToString(0, {"a"}, ", "), "");
    EXPECT_EQ(IntToBinary(Byte(5)), "00000101");
    EXPECT_EQ(IntToBinary(Word(0x8001)), "1000000000000001");
    EXPECT_EQ(IntToBinary(DWord(1)).size(), 32u);
}

} // namespace
