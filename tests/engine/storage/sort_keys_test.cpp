/*
 * Checks that values turned into key bytes sort as the values themselves do, first for single
 * numbers and then for whole record keys. TTable lays out a record with one field per type,
 * OneFieldIndex describes an index over it, MakeKeyLayout combines the two, and KeyOf builds the
 * key that CompareKeys then orders. The random generators have fixed seeds, so a failure repeats
 * on the next run. The closing tests cover wildcard matching, character classes and string list
 * helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/storage/sort_keys.h"
#include "engine/storage/wildcard.h"
#include "platform/rtl/classes.h"

namespace {

// The list holds int so that literals such as 0x80 need no cast; a value above 255 would be cut to
// its low byte without notice.
std::vector<Byte> Bytes(std::initializer_list<int> list) {
    return std::vector<Byte>(list.begin(), list.end());
}

// The width must be the number of bytes flip writes, since nothing here checks it. The value's
// type is deduced from the argument, hence the explicit Word and SmallInt casts at the calls.
template <typename F, typename T> std::vector<Byte> Flip(F flip, T value, int width) {
    std::vector<Byte> out(static_cast<std::size_t>(width));
    flip(value, out.data());
    return out;
}

TEST(SortKeys, KnownImages) {
    // -1 is FF FF FF FF; inverting the sign bit and storing the high byte first gives 7F FF FF FF,
    // which sorts just below the image of 0.
    EXPECT_EQ(Flip(FlipIntegerBits, -1, 4), Bytes({0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Flip(FlipIntegerBits, 0, 4), Bytes({0x80, 0, 0, 0}));
    EXPECT_EQ(Flip(FlipIntegerBits, 1, 4), Bytes({0x80, 0, 0, 1}));
    EXPECT_EQ(Flip(FlipFloatBits, 0.0, 8), Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}));
    // Both zeros are equal as values, so they must share one image or equal keys would be told
    // apart.
    EXPECT_EQ(Flip(FlipFloatBits, -0.0, 8), Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}));
    // A negative float has all its bits inverted, because a larger magnitude must sort lower: BF
    // F0 00... becomes 40 0F FF...
    EXPECT_EQ(Flip(FlipFloatBits, -1.0, 8), Bytes({0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // An unsigned value needs only the high byte first, with no sign bit to invert.
    EXPECT_EQ(Flip(FlipWordBits, Word(0x1234), 2), Bytes({0x12, 0x34}));
    EXPECT_EQ(Flip(FlipSmallIntBits, SmallInt(-2), 2), Bytes({0x7F, 0xFE}));
    // The largest value wraps to 1, skipping 0 and the negative range.
    EXPECT_EQ(WrapIncInteger(2147483647), 1);
    EXPECT_EQ(WrapIncInteger(5), 6);
    EXPECT_EQ(FlipIntegerSign(7), -7);
}

// For random values of each signed and floating type, sorting by value and sorting the key images
// bytewise give the same order.
template <typename T, typename F> void CheckOrder(F flip, int width, std::vector<T> values) {
    std::vector<std::pair<std::vector<Byte>, T>> images;
    for (T v : values)
        images.push_back({Flip(flip, v, width), v});
    // Only the images are compared, as unsigned bytes from the left. Sorting whole pairs would let
    // the value settle ties and could hide two different values with the same image.
    std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < images.size(); ++i)
        EXPECT_LE(images[i - 1].second, images[i].second) << i;
}

TEST(SortKeys, ImageOrderEqualsValueOrder) {
    std::mt19937_64 random(12345);
    // The extremes are the values a wrong sign treatment would misplace: the minimum must map to
    // all zero bits and the maximum to all ones.
    std::vector<Integer> ints{std::numeric_limits<Integer>::min(), -1, 0, 1,
                              std::numeric_limits<Integer>::max()};
    std::vector<SmallInt> smalls{-32768, -1, 0, 1, 32767};
    std::vector<Int64> larges{std::numeric_limits<Int64>::min(), -1, 0, 1, std::numeric_limits<Int64>::max()};
    std::vector<Word> words{0, 1, 65535};
    std::vector<double> floats{-1e308,
                               -1.0,
                               -0.0,
                               0.0,
                               1e-300,
                               1.0,
                               1e308,
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 2000; ++i) {
        const UInt64 r = random();
        // One 64-bit draw feeds every type; the narrower ones keep its low bits.
        ints.push_back(static_cast<Integer>(r));
        smalls.push_back(static_cast<SmallInt>(r));
        larges.push_back(static_cast<Int64>(r));
        words.push_back(static_cast<Word>(r));
        double d;
        std::memcpy(&d, &r, sizeof d);
        // NaN has no order, so any comparison with it would fail the check.
        if (!std::isnan(d)) floats.push_back(d);
        // Raw bit patterns spread over the whole exponent range; this adds numbers of ordinary
        // size, up to about 9.2e12 either way.
        floats.push_back(static_cast<double>(static_cast<Int64>(r)) / 1e6);
    }
    CheckOrder(FlipIntegerBits, 4, ints);
    CheckOrder(FlipSmallIntBits, 2, smalls);
    CheckOrder(FlipLargeIntBits, 8, larges);
    CheckOrder(FlipWordBits, 2, words);
    CheckOrder(FlipFloatBits, 8, floats);
}

// A 34-byte decimal: precision, places (bit 7 negative), digits two per byte.
std::vector<Byte> MakeBCD(const char* digits, int places, bool negative) {
    // The digits have 32 bytes, so at most 64 fit, and places must stay below 128 to leave the
    // sign bit alone. "12345" is stored from byte 2 on as 12 34 50.
    std::vector<Byte> bcd(34, 0);
    const int n = static_cast<int>(std::strlen(digits));
    bcd[0] = static_cast<Byte>(n);
    bcd[1] = static_cast<Byte>(places | (negative ? 0x80 : 0));
    for (int i = 0; i < n; ++i)
        bcd[2 + i / 2] |= static_cast<Byte>((digits[i] - '0') << (i % 2 == 0 ? 4 : 0));
    return bcd;
}

TEST(SortKeys, DecimalToFixedPoint) {
    // The result counts ten-thousandths: 123.45 becomes 1234500.
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("12345", 2, false).data()), 1234500);
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("12345", 2, true).data()), -1234500);
    // 0.123456 is 1234.56 ten-thousandths, which rounds to 1235.
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("123456", 6, false).data()), 1235); // 0.123456 rounded
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("", 0, false).data()), 0);
    // Many places: a fraction far below the fourth place is 0, without overflowing on the way.
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("987654321", 45, false).data()), 0);
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("987654321", 63, true).data()), 0);
    EXPECT_EQ(BCDToFixedPoint(MakeBCD("50000", 9, false).data()), 1); // 0.00050000 rounded up
}

// A table of every key-able type, one field each.
struct TTable {
    std::vector<TFieldDefinition> Fields;
    Integer RecordSize;
    TTable() {
        // The order matters to the tests: Set and SetText take a position counted from 0, while an
        // index names the same field counted from 1.
        Fields = {MakeFieldDefinition(0, "S", ntString, 0, 10), MakeFieldDefinition(0, "D", ntDate),
                  MakeFieldDefinition(0, "B", ntBoolean),       MakeFieldDefinition(0, "SI", ntSmallInt),
                  MakeFieldDefinition(0, "I", ntInteger),       MakeFieldDefinition(0, "F", ntFloat),
                  MakeFieldDefinition(0, "N", ntBCD, 0, 0, 2),  MakeFieldDefinition(0, "T", ntTime),
                  MakeFieldDefinition(0, "TS", ntTimeStamp),    MakeFieldDefinition(0, "W", ntWord),
                  MakeFieldDefinition(0, "L", ntLargeInt),      MakeFieldDefinition(0, "BY", ntBytes, 0, 3)};
        RecordSize = LayoutFields(Fields);
    }
    std::vector<Byte> Record(Integer id) const {
        std::vector<Byte> r(static_cast<std::size_t>(RecordSize), 0);
        // The record's number is stored in four bytes at offset 5, from where it reaches the key
        // suffix. Everything else stays zero, so each field starts out as NULL.
        std::memcpy(r.data() + 5, &id, 4);
        return r;
    }
    template <typename T> void Set(std::vector<Byte>& r, int field, T value) const {
        const TFieldDefinition& d = Fields[static_cast<std::size_t>(field)];
        // The byte at the field's offset marks it as having a value, and the data follows it. The
        // size of the passed type must fit the field, as the copy is not checked against it.
        r[d.Offset] = 1;
        std::memcpy(r.data() + d.Offset + 1, &value, sizeof value);
    }
    void SetText(std::vector<Byte>& r, int field, const char* text) const {
        const TFieldDefinition& d = Fields[static_cast<std::size_t>(field)];
        r[d.Offset] = 1;
        // Copies the terminator as well, so the text may be at most 10 characters for the string
        // field.
        std::memcpy(r.data() + d.Offset + 1, text, std::strlen(text) + 1);
    }
};

TIndexDefinition OneFieldIndex(const TTable& table, Word field, bool descending, bool unique) {
    TIndexDefinition index{};
    index.KeyFields[0] = field;
    index.FieldCount = 1;
    index.DescendingFields[0] = descending ? 1 : 0;
    index.Unique = unique ? 1 : 0;
    // Computed last because it depends on the key fields set above. A non-unique key gets 4 more
    // bytes for the record's number, which keeps keys of equal values distinct.
    index.KeySize = static_cast<Word>(
        ComputeKeyFieldsSize(index, table.Fields.data(), Integer(table.Fields.size())) + (unique ? 0 : 4));
    return index;
}

std::vector<Byte> KeyOf(const TKeyLayout& layout, const std::vector<Byte>& record) {
    // The buffer is exactly KeySize long, so the index's size has to be right before the layout is
    // made.
    std::vector<Byte> key(static_cast<std::size_t>(layout.KeySize));
    BuildRecordKey(layout, record.data(), key.data());
    return key;
}

// Sorting records by CompareKeys over their keys gives the order of the values, with NULL first in an
// ascending field and last in a descending one, for every type.
TEST(SortKeys, RecordKeysOrderByValueWithNullsAndDescending) {
    TTable table;
    std::mt19937 random(7);
    for (int field = 0; field < 12; ++field) {
        for (bool descending : {false, true}) {
            const TIndexDefinition index =
                OneFieldIndex(table, static_cast<Word>(field + 1), descending, false);
            const TKeyLayout layout = MakeKeyLayout(index, table.Fields.data(), 12, 0);
            // (value rank, key); rank -1 is NULL.
            std::vector<std::pair<double, std::vector<Byte>>> rows;
            for (int i = 0; i < 300; ++i) {
                std::vector<Byte> r = table.Record(i + 1);
                // The cast comes before the subtraction; in unsigned arithmetic the values below
                // 1000 would wrap instead of turning negative. The range is -1000 to 1000, so
                // duplicates do occur.
                const Integer v = static_cast<Integer>(random() % 2001) - 1000;
                double rank = v;
                switch (table.Fields[static_cast<std::size_t>(field)].DataType) {
                case ntString: {
                    char text[11];
                    // For v = 0 this gives "m01000", since 1000 % 26 is 12.
                    std::snprintf(text, sizeof text, "%c%05d", 'a' + (v + 1000) % 26, v + 1000);
                    table.SetText(r, field, text);
                    // The rank mirrors the text order: the number stays at or below 2000, so a
                    // factor of 10000 lets the letter decide first. "m01000" ranks 121000.
                    rank = ((v + 1000) % 26) * 10000.0 + (v + 1000);
                    break;
                }
                case ntDate:
                case ntInteger:
                case ntTime:
                    table.Set(r, field, v);
                    break;
                case ntBoolean:
                    table.Set(r, field, Word(v & 1));
                    // Only the lowest bit was stored, so the rank has to be reduced in the same
                    // way.
                    rank = v & 1;
                    break;
                case ntSmallInt:
                    table.Set(r, field, SmallInt(v));
                    break;
                case ntFloat:
                case ntTimeStamp:
                    table.Set(r, field, v / 7.0);
                    break;
                case ntWord:
                    // Shifted to 0 through 2000 because the field is unsigned; the order, and so
                    // the rank, is unchanged.
                    table.Set(r, field, Word(v + 1000));
                    break;
                case ntLargeInt:
                    // The factor pushes most values beyond 32 bits, so the upper half of the key
                    // takes part.
                    table.Set(r, field, Int64(v) * 1000000000LL);
                    break;
                case ntBCD: {
                    char digits[8];
                    // Leading zeros keep six digits, and the sign is passed separately: v = -123
                    // gives "001230" with two places, or -12.30. That is a tenth of v, so v still
                    // serves as rank.
                    std::snprintf(digits, sizeof digits, "%06d", std::abs(v) * 10);
                    std::vector<Byte> bcd = MakeBCD(digits, 2, v < 0);
                    r[table.Fields[static_cast<std::size_t>(field)].Offset] = 1;
                    std::memcpy(r.data() + table.Fields[static_cast<std::size_t>(field)].Offset + 1,
                                bcd.data(), 34);
                    break;
                }
                case ntBytes: {
                    // High byte first, so that plain byte order is numeric order: v = 1000 is
                    // stored as 07 D0 00.
                    const Byte b[3] = {Byte((v + 1000) >> 8), Byte(v + 1000), 0};
                    r[table.Fields[static_cast<std::size_t>(field)].Offset] = 1;
                    std::memcpy(r.data() + table.Fields[static_cast<std::size_t>(field)].Offset + 1, b, 3);
                    break;
                }
                }
                // Every tenth row, 30 of the 300, replaces its value by a fresh record with no
                // field set.
                if (i % 10 == 0) { // NULL: indicator 0 and zero data
                    std::vector<Byte> n = table.Record(i + 1);
                    r = n;
                    // Lower than any real rank, so the checks below demand NULL first when
                    // ascending and last when descending.
                    rank = -1e300;
                }
                rows.push_back({rank, KeyOf(layout, r)});
            }
            std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                // Rows with equal values are ordered by the number at the key's end, which the
                // rank does not know; the checks therefore accept equal neighbours.
                return CompareKeys(layout, a.second.data(), b.second.data(), layout.KeySize) < 0;
            });
            for (std::size_t i = 1; i < rows.size(); ++i) {
                if (descending)
                    EXPECT_GE(rows[i - 1].first, rows[i].first) << "field " << field << " row " << i;
                else
                    EXPECT_LE(rows[i - 1].first, rows[i].first) << "field " << field << " row " << i;
            }
        }
    }
}

// Keys of plain bytes take the short comparison; it must agree with the field-by-field one at every
// length, including lengths that end inside a field.
TEST(SortKeys, PlainByteKeysCompareAsTheFieldWalkDoes) {
    TTable table;
    TIndexDefinition index = OneFieldIndex(table, 1, false, false);
    // Field 3 is the boolean, left as NULL in all records here. Adding it makes the size set by
    // OneFieldIndex too small, so KeySize is computed again with the 4 suffix bytes.
    index.KeyFields[1] = 3;
    index.FieldCount = 2;
    index.KeySize =
        static_cast<Word>(ComputeKeyFieldsSize(index, table.Fields.data(), Integer(table.Fields.size())) + 4);
    const TKeyLayout layout = MakeKeyLayout(index, table.Fields.data(), 12, 0);
    // Without this flag the test would not reach the short comparison it is meant to check.
    ASSERT_TRUE(layout.PlainBytes);
    // A descending field needs its order reversed, so such a key cannot be compared as plain
    // bytes.
    EXPECT_FALSE(MakeKeyLayout(OneFieldIndex(table, 1, true, false), table.Fields.data(), 12, 0).PlainBytes);
    std::mt19937 random(11);
    for (int i = 0; i < 500; ++i) {
        std::vector<Byte> a = table.Record(i + 1), b = table.Record(i + 2);
        char text[8];
        // Only 20 texts are possible, so equal ones turn up and the comparison runs on into the
        // record numbers, which always differ by one.
        std::snprintf(text, sizeof text, "k%03d", int(random() % 20));
        table.SetText(a, 0, text);
        std::snprintf(text, sizeof text, "k%03d", int(random() % 20));
        table.SetText(b, 0, text);
        const std::vector<Byte> ka = KeyOf(layout, a), kb = KeyOf(layout, b);
        // 0 compares nothing, 1 and 3 stop early in the first field, and the last covers the
        // suffix too.
        for (Integer n : {Integer(0), Integer(1), Integer(3), layout.KeySize / 2, layout.KeySize})
            EXPECT_EQ(CompareKeys(layout, ka.data(), kb.data(), n),
                      CompareLayoutKeys(layout, ka.data(), kb.data(), n))
                << "length " << n;
    }
}

TEST(SortKeys, NonUniqueSuffixAndCaseInsensitive) {
    TTable table;
    TIndexDefinition index = OneFieldIndex(table, 1, false, false);
    TKeyLayout layout = MakeKeyLayout(index, table.Fields.data(), 12, 0);
    std::vector<Byte> a = table.Record(5), b = table.Record(9);
    table.SetText(a, 0, "same");
    table.SetText(b, 0, "same");
    const std::vector<Byte> ka = KeyOf(layout, a), kb = KeyOf(layout, b);
    // Equal text must give equal bytes up to the four that hold the record's number.
    EXPECT_TRUE(std::equal(ka.begin(), ka.end() - 4, kb.begin()));
    // Record number 5 with its sign bit inverted, high byte first.
    EXPECT_EQ(std::vector<Byte>(ka.end() - 4, ka.end()), Bytes({0x80, 0, 0, 5}));
    EXPECT_LT(CompareKeys(layout, ka.data(), kb.data(), layout.KeySize), 0);
    // Partial comparison over the field alone ignores the suffix.
    EXPECT_EQ(CompareKeys(layout, ka.data(), kb.data(), layout.KeySize - 4), 0);

    // A unique index has no suffix, so the two keys can be equal as a whole although the record
    // numbers are 5 and 9.
    index = OneFieldIndex(table, 1, false, true);
    index.CaseInsensitive = 1;
    layout = MakeKeyLayout(index, table.Fields.data(), 12, 0);
    table.SetText(a, 0, "smith");
    table.SetText(b, 0, "SMITH");
    EXPECT_EQ(KeyOf(layout, a), KeyOf(layout, b));
}

TEST(SortKeys, PseudoFieldsAlwaysHaveValues) {
    TTable table;
    TIndexDefinition index = MakeAutoPrimaryIndex();
    const TKeyLayout layout = MakeKeyLayout(index, table.Fields.data(), 12, 0);
    // No field was set, yet the key starts with 1, the mark for a value present; the record number
    // -1 follows in its sortable form.
    EXPECT_EQ(KeyOf(layout, table.Record(-1)), Bytes({1, 0x7F, 0xFF, 0xFF, 0xFF}));
}

TEST(Wildcard, MatchString) {
    struct TCase {
        const char* Value;
        const char* Pattern;
        // Chooses the wildcards: "%" and "_" when true, "*" when false. An underscore is then an
        // ordinary character, so "a_c" does not match "abc".
        bool Sql;
        // Makes the wildcard after it literal: "100\%" matches "100%" but not "1000". Empty means
        // no escape character.
        const char* Escape;
        bool CaseSensitive;
        bool Expected;
    } cases[] = {
        {"Customers.dat", "*.dat", false, "", false, true},
        {"Customers.DAT", "*.dat", false, "", false, true},
        {"Customers.DAT", "*.dat", false, "", true, false},
        {"a", "a**", false, "", false, true},
        {"", "*", false, "", false, true},
        {"", "a*", false, "", false, false},
        {"", "", false, "", false, true},
        {"abc", "a_c", true, "", false, true},
        {"abc", "a_c", false, "", false, false},
        {"a_c", "a_c", false, "", false, true},
        {"100%", "100\\%", true, "\\", false, true},
        {"1000", "100\\%", true, "\\", false, false},
        {"abcbd", "a%b_", true, "", false, true},
        {"mississippi", "m*iss*ppi", false, "", false, true},
        {"mississippi", "m*iss*ppx", false, "", false, false},
        {"\xE9t\xE9", "\xC9T*", false, "", false, true}, // cp1252 letters compare without case
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchString(c.Value, c.Pattern, c.Sql, c.Escape, c.CaseSensitive), c.Expected)
            << c.Value << " ~ " << c.Pattern;
}

TEST(Wildcard, ManyStarsStayFast) {
    // Exponential for a naive recursion; the iterative matcher finishes at once.
    AnsiString pattern;
    // Each "*a" can stop at any of the letters, so trying every split of 255 letters over 40 stars
    // would never end in practice.
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    // The failing case is the costly one: there is no "b", so no choice of positions for the stars
    // can succeed.
    EXPECT_FALSE(MatchString(AnsiString(255, 'a'), pattern, false, "", false));
    EXPECT_TRUE(MatchString(AnsiString(254, 'a') + "b", pattern, false, "", false));
}

TEST(Wildcard, CharacterClassesAndLists) {
    EXPECT_TRUE(IsAlpha('_'));
    // Characters above 127 are negative where char is signed, so these two check both ends of that
    // range.
    EXPECT_TRUE(IsAlpha('\x80'));
    EXPECT_FALSE(IsAlpha('\xFF'));
    EXPECT_FALSE(IsAlpha('1'));
    EXPECT_TRUE(IsAlphaNumeric('1'));
    EXPECT_TRUE(IsNonLeading('@'));
    // Backslash and backquote count as space here while the blank does not, so this must not be
    // swapped for the standard isspace.
    EXPECT_TRUE(IsSpace('\\'));
    EXPECT_TRUE(IsSpace('`'));
    EXPECT_FALSE(IsSpace(' '));
    TStringList a, b;
    a.Add("One");
    a.Add("two");
    b.Add("ONE");
    b.Add("Two");
    // True means equal, the reverse of the string comparisons that return 0. Case is ignored, and
    // a null list equals no list.
    EXPECT_TRUE(CompareTStrings(0, &a, &b));
    EXPECT_FALSE(CompareTStrings(0, &a, nullptr));
    b.Add("three");
    // A longer list is not equal even though its first entries match.
    EXPECT_FALSE(CompareTStrings(0, &a, &b));
    EXPECT_TRUE(RemoveFromTStrings("three", b));
    // The first call removed the entry, so a second one finds nothing and says so.
    EXPECT_FALSE(RemoveFromTStrings("three", b));
}

} // namespace
