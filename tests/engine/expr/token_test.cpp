/*
 * Exercises expression token nodes: how their value buffer is sized, how a tree is compared,
 * copied, searched and renumbered, and how it travels as packed bytes. The packing tests follow
 * one path: source text is parsed, packed into a byte vector, unpacked into a new tree and
 * compared with the first. Later tests damage those bytes by hand or at random and expect an
 * engine error in place of a bad tree. The last test covers the separate form in which values are
 * passed as custom function parameters.
 */
#include <cstdlib>
#include <random>

#include "expr_fixture.h"

using namespace exprtest;

// A fresh token starts with 1024 bytes. Asking for 2000 grows the buffer to exactly 2000, while
// asking for 10 falls back to 1024 and not to 10, so 1024 is the floor for any small non-zero
// size. Zero is the special case: the buffer goes away and Value() is null, yet AsText() must
// still return a usable empty string.
TEST(ExpToken, ValueBufferGrowsShrinksAndFrees) {
    TExpToken t;
    EXPECT_EQ(t.ValueCapacity(), 1024);
    t.SetDataSize(2000);
    EXPECT_EQ(t.ValueCapacity(), 2000);
    EXPECT_EQ(t.DataSize, 2000);
    t.SetDataSize(10);
    EXPECT_EQ(t.ValueCapacity(), 1024);
    t.SetDataSize(0);
    EXPECT_EQ(t.ValueCapacity(), 0);
    EXPECT_EQ(t.Value(), nullptr);
    EXPECT_STREQ(t.AsText(), "");
}

TEST(ExpToken, SingleConstantPacksTo116BytesAndBack) {
    TTree tree = Parse("5");
    std::vector<Byte> buffer;
    EXPECT_EQ(PackExpressionTokens(tree.Root, buffer), 116);
    EXPECT_EQ(buffer.size(), 116u);
    TExpToken* back = nullptr;
    // The return value is the number of bytes consumed, which must equal what the packer reported.
    // The unpacked tree belongs to the caller, so it goes straight into a TTree.
    EXPECT_EQ(UnpackExpressionTokens(buffer.data(), 116, back), 116);
    TTree owned(back);
    EXPECT_TRUE(CompareExpressionTokens(tree.Root, back));
    EXPECT_EQ(back->Text, "5");
    EXPECT_EQ(IntOf(back), 5);
}

TEST(ExpToken, BinaryNodePacksOperandsAfterItsRecord) {
    TTree tree = Parse("A = 1");
    std::vector<Byte> buffer;
    Integer length = PackExpressionTokens(tree.Root, buffer);
    Integer parent = tree->GetTotalPackSize();
    Integer left = tree->Left->GetTotalPackSize();
    // GetTotalPackSize counts a node's own record without its operands; the whole length is
    // therefore the sum over the three nodes, laid out as parent, left, right.
    EXPECT_EQ(length, parent + left + tree->Right->GetTotalPackSize());
    // Items 16 and 17 of the parent's record hold the two offsets: they are the last items but two.
    auto itemAt = [&](Integer fromEnd) {
        Integer value;
        // Each trailing item takes 8 bytes, a 4-byte length and then a 4-byte value, and the + 4
        // steps over the length. For fromEnd = 4 the read starts at parent - 32 + 4, which is 28
        // bytes before the end of the parent's record.
        std::memcpy(&value, buffer.data() + parent - fromEnd * 8 + 4, 4);
        return value;
    };
    EXPECT_EQ(itemAt(4), parent);        // LeftOffset
    EXPECT_EQ(itemAt(3), parent + left); // RightOffset
    EXPECT_EQ(itemAt(2), 0);             // argument count
}

TEST(ExpToken, RoundTripOfARichTreeKeepsEveryPackedField) {
    TTree tree = Parse("CASE WHEN A LIKE 'x%' THEN SUBSTRING(B FROM 2 FOR 3) ELSE UPPER([C d]) END = 'q' OR "
                       "D NOT IN (1, 2.5, 3000000000) AND E IS NOT NULL",
                       SelectColumnParseOptions | ParseOption(pmAllowExtPredicates));
    // These four are set by hand on the root so that the record carries chosen values for them,
    // whatever the parser left there.
    tree->Reserved = 7;
    tree->PartialLength = 3;
    tree->CaseInsensitive = true;
    tree->OptimizeLevel = olPartial;
    std::vector<Byte> buffer;
    Integer length = PackExpressionTokens(tree.Root, buffer);
    TExpToken* back = nullptr;
    EXPECT_EQ(UnpackExpressionTokens(buffer.data(), length, back), length);
    TTree owned(back);
    EXPECT_TRUE(CompareExpressionTokens(tree.Root, back));
    EXPECT_EQ(back->OptimizeLevel, olPartial);
    std::vector<Byte> again;
    PackExpressionTokens(back, again);
    // Packing the unpacked tree again and comparing bytes also catches a packed field that the
    // tree comparison might not look at.
    EXPECT_EQ(again, buffer);
}

// A constant adjusted to its field's type keeps how it was adjusted through the packed form, so that the
// other side of a connection compares as the exact value would.
TEST(ExpToken, AdjustedConstantsKeepTheirMarksThroughThePackedForm) {
    struct TMarks {
        bool Clamped;
        bool Truncated;
        signed char Side;
    };
    // The five rows are an unadjusted constant, then a clamped and a truncated one, each with the
    // exact value on either side (1 or -1). The negative side matters because the sign has to
    // survive packing.
    for (TMarks marks : {TMarks{false, false, 0}, TMarks{true, false, 1}, TMarks{true, false, -1},
                         TMarks{false, true, 1}, TMarks{false, true, -1}}) {
        TTree tree = Parse("A < 2");
        tree->Right->ValueClamped = marks.Clamped;
        tree->Right->ValueTruncated = marks.Truncated;
        tree->Right->ExactSide = marks.Side;
        std::vector<Byte> buffer;
        Integer length = PackExpressionTokens(tree.Root, buffer);
        TExpToken* back = nullptr;
        ASSERT_EQ(UnpackExpressionTokens(buffer.data(), length, back), length);
        TTree owned(back);
        EXPECT_EQ(back->Right->ValueClamped, marks.Clamped);
        EXPECT_EQ(back->Right->ValueTruncated, marks.Truncated);
        EXPECT_EQ(back->Right->ExactSide, marks.Side);
        // Reserved must come back as 0 even for a marked constant, so the marks may not show up in
        // that field after unpacking.
        EXPECT_EQ(back->Right->Reserved, 0);
        // The field on the left was never marked, so nothing from its sibling's record may reach
        // it.
        EXPECT_FALSE(back->Left->ValueClamped || back->Left->ValueTruncated || back->Left->ExactSide != 0);
    }
}

TEST(ExpToken, TreeEqualityIgnoresFieldNameCaseButNotMissingSlots) {
    TTree a = Parse("UPPER(Name) = 'X'");
    TTree b = Parse("upper(NAME) = 'X'");
    EXPECT_TRUE(CompareExpressionTokens(a.Root, b.Root));
    TTree c = Parse("SUBSTRING(Name FROM 1 FOR 2)");
    TTree d = Parse("SUBSTRING(Name FROM 1 FOR 2)");
    // The argument list keeps its three slots, with the last one now null, so the comparison has
    // to cope with a null slot facing a real node. The detached node is no longer reachable from
    // the tree and is freed separately below.
    TExpToken* removed = d->Arguments[2];
    d->Arguments[2] = nullptr;
    EXPECT_FALSE(CompareExpressionTokens(c.Root, d.Root));
    FreeExpressionTokens(removed);
    TTree e = Parse("'a' = 'b'");
    TTree f = Parse("'a' = 'c'");
    EXPECT_FALSE(CompareExpressionTokens(e.Root, f.Root));
}

TEST(ExpToken, DeepCopyIsIndependentAndEqual) {
    TTree a = Parse("A + 1 > COALESCE(B, 2)");
    TTree copy(CopyExpressionTokens(a.Root));
    EXPECT_TRUE(CompareExpressionTokens(a.Root, copy.Root));
    EXPECT_NE(copy->Left, a->Left);
    // Renaming field A inside the copy must make the trees differ; if the copy shared this node
    // with the original, they would still compare equal.
    copy->Left->Left->FieldName = "Z";
    EXPECT_FALSE(CompareExpressionTokens(a.Root, copy.Root));
}

TEST(ExpToken, SearchesForFieldsAggregatesAndMessagePositions) {
    TTree tree = Parse("COUNT(*) + 1", SelectColumnParseOptions);
    TExpToken* aggregate = GetAggregateToken(tree.Root);
    ASSERT_NE(aggregate, nullptr);
    EXPECT_EQ(aggregate->Operator, eoCOUNT);
    TTree compare = Parse("SUM(A) = 1", SelectColumnParseOptions);
    // Once the root is marked etCOMPARE, the search returns null although SUM(A) still sits
    // beneath it: aggregates below a comparison are not reported.
    compare->TokenType = etCOMPARE;
    EXPECT_EQ(GetAggregateToken(compare.Root), nullptr);
    TTree fields = Parse("1 + UPPER(X) = Y");
    EXPECT_EQ(GetFieldToken(fields.Root)->FieldName, "X");
    // For this tree the two searches differ: GetFieldToken finds X inside the function call, while
    // GetLeftMostToken gives Y, the operand right of the equals sign. Don't take the latter for
    // the first field in the text.
    EXPECT_EQ(GetLeftMostToken(fields.Root)->FieldName, "Y");
    EXPECT_EQ(GetOperatorForAggregate("sum"), eoSUM);
    EXPECT_EQ(GetOperatorForAggregate("TOTAL"), eoNOTDEFINED);
}

TEST(ExpToken, OlderNumberingRoundTrips) {
    TTree tree = Parse("A IN (1, 2) AND UPPER(B) = 'X'");
    TTree copy(CopyExpressionTokens(tree.Root));
    // Translation rewrites token kinds in place, so it runs on a copy and the original stays as
    // the reference for the final comparison. The IN node becomes kind 12 and the UPPER call kind
    // 10.
    TranslateExpressionTokens(copy.Root);
    EXPECT_EQ(copy->Left->TokenType, 12);
    EXPECT_EQ(copy->Right->Left->TokenType, 10);
    std::vector<Byte> buffer;
    Integer length = PackExpressionTokens(copy.Root, buffer);
    TExpToken* back = nullptr;
    // The extra true goes with a buffer packed in the translated numbering. The nodes come back
    // still carrying those kinds until UntranslateExpressionTokens converts them.
    UnpackExpressionTokens(buffer.data(), length, back, true);
    TTree owned(back);
    UntranslateExpressionTokens(back);
    EXPECT_TRUE(CompareExpressionTokens(tree.Root, back));
}

namespace {

// Overwrites four bytes in the machine's own byte order. There is no range check, so at + 4 must
// not pass the end of the buffer.
void PutLength(std::vector<Byte>& buffer, size_t at, DWord value) {
    std::memcpy(buffer.data() + at, &value, 4);
}

// Returns the engine error raised by unpacking. Should the buffer be accepted after all, the
// resulting tree is freed here, and the caller's check on the error code then fails.
TCaught UnpackFails(const std::vector<Byte>& buffer) {
    return CatchEngineError([&] {
        TExpToken* root = nullptr;
        UnpackExpressionTokens(buffer.data(), static_cast<Integer>(buffer.size()), root);
        FreeExpressionTokens(root);
    });
}

} // namespace

TEST(ExpToken, HostilePackedTreesAreRejected) {
    TTree tree = Parse("A = 'xy'");
    std::vector<Byte> good;
    PackExpressionTokens(tree.Root, good);
    // The record opens with the root's text behind a 4-byte length, so later positions shift with
    // the text size. With a one-character text, the token kind's length is at 5 and its value at
    // 9, and the operator's length is at 10 and its value at 14.
    Integer textLength = static_cast<Integer>(tree->Text.size());

    struct TCase {
        const char* What;
        std::function<void(std::vector<Byte>&)> Damage;
    } cases[] = {
        {"text length beyond the buffer", [](std::vector<Byte>& b) { PutLength(b, 0, 0x7FFFFFFF); }},
        {"token kind of width 2", [&](std::vector<Byte>& b) { PutLength(b, 4 + textLength, 2); }},
        {"token kind out of range", [&](std::vector<Byte>& b) { b[4 + textLength + 4] = 9; }},
        {"operator out of range", [&](std::vector<Byte>& b) { b[4 + textLength + 5 + 4] = 200; }},
        {"truncated buffer", [](std::vector<Byte>& b) { b.resize(b.size() - 3); }},
        {"cut inside the root", [](std::vector<Byte>& b) { b.resize(40); }},
    };
    for (const auto& c : cases) {
        // Every case damages a fresh copy, so the effects never add up and a failure points to one
        // kind of damage.
        std::vector<Byte> damaged = good;
        c.Damage(damaged);
        TCaught caught = UnpackFails(damaged);
        EXPECT_EQ(caught.Code, 10051) << c.What;
        EXPECT_NE(caught.Message.find("invalid packed expression"), AnsiString::npos) << c.What;
    }
}

TEST(ExpToken, FieldNameLongerThan255AndBadArgumentCountsAreRejected) {
    TExpToken node;
    node.TokenType = etFIELD;
    node.FieldName = AnsiString(300, 'F');
    std::vector<Byte> buffer;
    PackExpressionTokens(&node, buffer); // the packer writes at most 255 characters
    TExpToken* back = nullptr;
    UnpackExpressionTokens(buffer.data(), static_cast<Integer>(buffer.size()), back);
    EXPECT_EQ(back->FieldName.size(), 255u);
    FreeExpressionTokens(back);

    // A hand-made record claiming a 300-character name.
    TTree leaf = Parse("X");
    std::vector<Byte> packed;
    PackExpressionTokens(leaf.Root, packed);
    // The sum is 20: five bytes for the text and five for each of three one-byte items, every one
    // behind a 4-byte length.
    size_t nameAt = 4 + 1 + 5 + 5 + 5; // text "X", token kind, operator, level
    std::vector<Byte> longName(packed.begin(), packed.begin() + nameAt);
    std::vector<Byte> name(4 + 300, 'N');
    DWord n = 300;
    std::memcpy(name.data(), &n, 4);
    longName.insert(longName.end(), name.begin(), name.end());
    // Skips the original name item, four length bytes plus the one character, and appends the rest
    // unchanged. The name is then the only thing wrong with the record.
    longName.insert(longName.end(), packed.begin() + nameAt + 4 + 1, packed.end());
    EXPECT_EQ(UnpackFails(longName).Code, 10051);

    // An argument count far beyond what the buffer could hold.
    std::vector<Byte> counted = packed;
    // The offset comes to size - 12. The last item takes 8 bytes, and the argument count is the
    // value half of the item before it. This works because X has no operands, so its record is the
    // whole buffer.
    PutLength(counted, counted.size() - 8 + 4 - 8, 1000000);
    EXPECT_EQ(UnpackFails(counted).Code, 10051);
}

TEST(ExpToken, NestingBeyondTheCapIsRejected) {
    // A chain of NOT nodes deeper than any parse can produce.
    TTree leaf = Parse("TRUE");
    TTree chain(CopyExpressionTokens(leaf.Root));
    for (int i = 0; i < MaxExpressionDepth + 5; ++i) {
        auto* n = new TExpToken;
        n->TokenType = etUNARY;
        n->Operator = eoNOT;
        n->Left = chain.Root;
        // The chain grows upwards, each new NOT taking the previous root as its operand, so the
        // TTree always holds the top node. Packing accepts this depth; it is unpacking that must
        // refuse it.
        chain.Root = n;
    }
    std::vector<Byte> buffer;
    PackExpressionTokens(chain.Root, buffer);
    TCaught caught = UnpackFails(buffer);
    EXPECT_NE(caught.Message.find("nesting too deep"), AnsiString::npos);
}

// Rounds per source text; EXPR_FUZZ_ROUNDS asks for a longer run by hand.
int FuzzRounds() {
    // Text that is not a number becomes 0 through atoi; no round would run then, and both closing
    // counts would fail.
    const char* rounds = std::getenv("EXPR_FUZZ_ROUNDS");
    return rounds ? std::atoi(rounds) : 400;
}

// Random damage to packed trees: every unpack either fails with an engine error or gives a tree that
// can be type-checked, evaluated, packed again and freed without touching memory it does not own.
TEST(ExpToken, RandomlyMutatedTreesFailCleanly) {
    const char* sources[] = {
        "A = 1 AND B LIKE 'x%' OR C BETWEEN 1 AND 5",
        "SUBSTRING(B FROM 2 FOR 3) || UPPER(B) = 'abc'",
        "CASE WHEN A > 1 THEN 'a' WHEN A < 0 THEN 'b' END IN ('a', 'b', NULL)",
        "NULLIF(A, 2) + ROUND(2.5 TO 1) * CAST(B AS INTEGER) / 3 > 1",
        "EXTRACT(YEAR FROM D) = 2001 AND NOT (A IS NULL) AND TRIM(BOTH ' ' FROM B) <> ''",
    };
    TTestRecord record;
    record.Add<Integer>("A", ntInteger, 3)
        .String("B", "hello")
        .Add<Integer>("C", ntInteger, 2)
        .Add<Integer>("D", ntDate, DayNumber(2001, 1, 1));
    // The fixed seed gives the same sequence of damage on every run with the same number of
    // rounds, so a failure can be repeated.
    std::mt19937 random(12345);
    Integer rejected = 0, accepted = 0;
    for (const char* source : sources) {
        TTree tree = Check(source, record);
        std::vector<Byte> good;
        PackExpressionTokens(tree.Root, good);
        for (int round = 0; round < FuzzRounds(); ++round) {
            std::vector<Byte> damaged = good;
            int changes = 1 + random() % 4;
            for (int i = 0; i < changes; ++i) {
                size_t at = random() % damaged.size();
                // One of three kinds of damage: replace a byte, flip a single bit, or cut the
                // buffer off at the chosen position.
                switch (random() % 3) {
                case 0:
                    damaged[at] = static_cast<Byte>(random());
                    break;
                case 1:
                    damaged[at] ^= static_cast<Byte>(1u << (random() % 8));
                    break;
                default:
                    damaged.resize(at);
                    break;
                }
                // A cut at position 0 leaves nothing, and the next change would then take a
                // remainder by zero.
                if (damaged.empty()) break;
            }
            TExpToken* back = nullptr;
            try {
                UnpackExpressionTokens(damaged.data(), static_cast<Integer>(damaged.size()), back);
            } catch (const EVANTOREngineError&) {
                ++rejected;
                continue;
            }
            ++accepted;
            TTree owned(back);
            try {
                // A damaged but well-formed tree may ask for something that cannot be evaluated,
                // so an error is fine here and the result is ignored.
                EvaluateExpressionToken(back, nullptr, nullptr, record.Filler(), 0);
            } catch (const Exception&) {
            }
            std::vector<Byte> again;
            try {
                PackExpressionTokens(back, again);
            } catch (const EVANTOREngineError&) {
            }
        }
    }
    // Both counts must be above zero, or the run would have covered only the rejecting or only the
    // accepting path.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(accepted, 0);
}

TEST(ExpToken, CustomFunctionParameterForms) {
    TExpToken shortText;
    shortText.DataType = ntString;
    shortText.SetText("abc");
    EXPECT_EQ(shortText.GetParamDataType(), ntString);
    // Three characters plus the terminator. The 600-character text below switches to the 8-byte
    // form instead, a 4-byte length followed by a 4-byte position.
    EXPECT_EQ(shortText.GetParamDataSize(), 4);
    TExpToken longText;
    longText.DataType = ntString;
    longText.SetText(AnsiString(600, 'x'));
    EXPECT_EQ(longText.GetParamDataType(), ntBlob);
    EXPECT_EQ(longText.GetParamSubType(), sbMemo);
    EXPECT_EQ(longText.GetParamDataSize(), 8);
    // A long text, a memo and a BLOB go as their length and the position (from 1) of a copy of their bytes
    // in the list that travels with the parameters; neither the text's terminator nor the memo's closing
    // zero is part of the value, and a NULL value has no copy.
    TExpToken memo;
    memo.DataType = ntBlob;
    memo.SubType = sbMemo;
    memo.SetText("memo text"); // with its closing zero
    TExpToken blob;
    blob.DataType = ntBlob;
    blob.SetDataSize(3);
    std::memcpy(blob.Value(), "\0\1\2", 3);
    TExpToken none;
    none.DataType = ntBlob;
    none.IsNull = true;
    std::vector<AnsiString> blobs;
    struct TCase {
        const TExpToken* Token;
        Integer Length;
        Cardinal Handle;
        AnsiString Bytes;
    } cases[] = {{&longText, 600, 1, AnsiString(600, 'x')},
                 {&memo, 9, 2, "memo text"},
                 {&blob, 3, 3, AnsiString("\0\1\2", 3)},
                 {&none, 0, 0, ""}};
    for (const TCase& c : cases) {
        Byte data[8];
        // Each call may append to the shared list, so the expected positions 1, 2 and 3 depend on
        // the order of the cases. The NULL token adds nothing and gets position 0.
        c.Token->GetParamData(data, blobs);
        Integer length;
        Cardinal handle;
        std::memcpy(&length, data, 4);
        std::memcpy(&handle, data + 4, 4);
        EXPECT_EQ(length, c.Length);
        EXPECT_EQ(handle, c.Handle);
        if (handle != 0) {
            ASSERT_LE(handle, blobs.size());
            EXPECT_EQ(blobs[handle - 1], c.Bytes);
        }
    }
    EXPECT_EQ(blobs.size(), 3u);
}
