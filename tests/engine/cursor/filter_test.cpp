// Filters of a cursor: the rules of adding and activating them, callback filters, the kept keys of small
// results, the release of the read lock during long scans, and the optimiser's levels, estimates,
// demotions and reordering.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"
#include "engine/storage/lock_file.h"

using namespace cursor_test;

namespace {

// A table of numbers: A and B integers, Name (case-sensitive index, and a case-insensitive one
// through ByNameCI), Amount, and Pad, which makes records about 100 bytes long.
enum : Integer { fA = 1, fB, fText, fValue, fPad };

// An integer field's value in a record a callback filter is given (past the field's null flag).
Integer IntegerIn(TDataCursor& c, const Byte* record, Integer field) {
    Integer value = 0;
    std::memcpy(&value, record + c.GetFieldDefinitionByNumber(field).Offset + 1, 4);
    return value;
}

TTableStructure NumbersStructure(bool indexA = true, bool indexB = true) {
    TTableStructure s;
    s.Fields = {MakeFieldDefinition(fA, "A", ntInteger), MakeFieldDefinition(fB, "B", ntInteger),
                MakeFieldDefinition(fText, "Name", ntString, 0, 12), MakeFieldDefinition(fValue, "Amount", ntFloat),
                MakeFieldDefinition(fPad, "Pad", ntString, 0, 60)};
    s.Indexes.resize(1);
    if (indexA) {
        s.Indexes.emplace_back();
        s.Indexes.back().SetName("ByA");
        s.Indexes.back().KeyFields[0] = fA;
    }
    if (indexB) {
        s.Indexes.emplace_back();
        s.Indexes.back().SetName("ByB");
        s.Indexes.back().KeyFields[0] = fB;
    }
    s.Indexes.emplace_back();
    s.Indexes.back().SetName("ByName");
    s.Indexes.back().KeyFields[0] = fText;
    return s;
}

class Filters : public ::testing::Test {
protected:
    void SetUp() override { use = std::make_unique<TDatabaseUse>(folder.Path()); }

    TDataCursor& Create(AnsiString name, TTableStructure structure) {
        name += IntToStr(++tables).c_str();
        TDataCursor& creator = use->NewCursor(name, true);
        creator.CreateTable(structure, false, false);
        delete &creator;
        TDataCursor& c = use->NewCursor(name);
        c.OpenCursor();
        return c;
    }
    // n records: A = i mod aModulo, B = i mod bModulo, Name "n<i>", Amount i.
    TDataCursor& Numbers(Integer n, Integer aModulo, Integer bModulo, TTableStructure structure = NumbersStructure()) {
        TDataCursor& c = Create("numbers", structure);
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        use->Database->StartTransaction(false);
        for (Integer i = 0; i < n; ++i) {
            c.ClearRecord(record.data());
            Integer a = i % aModulo, b = i % bModulo;
            double amount = i;
            c.PutField(fA, record.data(), &a);
            c.PutField(fB, record.data(), &b);
            c.PutField(fText, record.data(), ("n" + std::to_string(i)).c_str());
            c.PutField(fValue, record.data(), &amount);
            c.PutField(fPad, record.data(), "pad");
            c.AppendRecord(record.data(), false);
        }
        use->Database->CommitTransaction(false, true);
        return c;
    }
    TDataCursor& People(const std::vector<std::pair<Integer, const char*>>& rows) {
        TDataCursor& c = Create("people", PeopleStructure());
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        for (const auto& [id, name] : rows) {
            FillPerson(c, record.data(), id, name ? name : "", id);
            c.AppendRecord(record.data());
        }
        return c;
    }
    static Cardinal Add(TDataCursor& c, const char* text, bool chained = false) {
        return c.AddFilter(nullptr, text, nullptr, true, {}, chained, true, false, false);
    }
    static std::vector<Integer> Walk(TDataCursor& c, Integer field = fID) {
        std::vector<Integer> values;
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK) {
            Integer value = 0;
            c.GetField(field, record.data(), &value);
            values.push_back(value);
        }
        return values;
    }

    static AnsiString TextOf(TDataCursor& c, const Byte* record) {
        char text[64] = {};
        c.GetField(fText, record, text);
        return text;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    int tables = 0;
};

} // namespace

TEST_F(Filters, AddingChecksCountTextAndKind) {
    TDataCursor& c = People({{1, "Ann"}, {2, "Bob"}});
    std::vector<Cardinal> handles;
    for (int i = 0; i < 64; ++i)
        handles.push_back(Add(c, "ID > 0"));
    EXPECT_EQ(CodeOf([&] { Add(c, "ID > 0"); }), VANTOR_INTERNALLIMIT);
    c.DropFilter(handles[10]);
    EXPECT_EQ(Add(c, "ID > 1"), handles[10]); // the freed handle is the lowest free one
    c.DropFilter(0);
    EXPECT_TRUE(c.GetFilterHandles().empty());

    struct {
        const char* Text;
        const char* Message;
    } errors[] = {
        {"Amount", "filter expression must be a boolean expression"},
        {"Nobody = 1", ""},
        {"ID = ", ""},
    };
    for (const auto& e : errors) {
        try {
            Add(c, e.Text);
            ADD_FAILURE() << e.Text;
        } catch (const EVANTOREngineError& error) {
            EXPECT_EQ(error.ErrorCode(), VANTOR_INVALIDFILTER) << e.Text;
            EXPECT_NE(error.ErrorMessage().find(e.Message), AnsiString::npos) << error.ErrorMessage();
        }
    }
    EXPECT_EQ(CodeOf([&] { c.AddFilter(nullptr, "", nullptr, false, {}, false, true, false, false); }),
              VANTOR_INVALIDFILTER);
    for (auto action : {std::function<void()>([&] { c.ActivateFilter(99); }), std::function<void()>([&] { c.DeactivateFilter(99); }),
                        std::function<void()>([&] { c.DropFilter(99); })})
        EXPECT_EQ(CodeOf(action), VANTOR_NOSUCHFILTER);
}

TEST_F(Filters, SimpleResults) {
    TDataCursor& c = People({{1, "Ann"}, {2, "Smith"}, {3, nullptr}, {4, "smith"}, {5, "Bob"}});
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    // Record 5 is deleted: no filter shows it.
    c.SetIndexPos(0);
    c.SetToEnd();
    c.GetPriorRecord(record.data());
    c.DeleteRecord(record.data());
    struct {
        const char* Text;
        std::vector<Integer> IDs;
    } cases[] = {
        {"1 = 1", {1, 2, 3, 4}},
        {"1 = 0", {}},
        {"Name <> 'Smith'", {1, 3, 4}},
        {"Name = 'Smith'", {2}},
        {"Amount < NULL", {}},
        {"Amount > NULL", {}},
        {"Name < NULL", {}},
        {"Name >= NULL", {1, 2, 3, 4}},
        {"Name = NULL", {3}},
        {"5 < Amount", {}},
        {"2 < Amount", {3, 4}},
    };
    for (Byte order : {Byte(0), Byte(1), PhysicalOrder}) {
        c.SetIndexPos(order);
        for (const auto& k : cases) {
            const Cardinal handle = Add(c, k.Text);
            c.ActivateFilter(handle);
            std::vector<Integer> ids = Walk(c);
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, k.IDs) << k.Text << " order " << int(order);
            EXPECT_EQ(c.GetRecordCount(), Integer(k.IDs.size())) << k.Text;
            c.DropFilter(handle);
        }
    }
}

// Constant-first comparisons are turned around only at the top, where an index can then serve them.
TEST_F(Filters, NormalisationAndLevels) {
    TDataCursor& c = Numbers(50, 10, 7);
    struct {
        const char* Text;
        TOptimizeLevel Level;
    } cases[] = {
        {"5 < A", olFull},
        {"(5 < A) AND (B = 1)", olPartial},
        {"A > 5", olFull},
        {"Amount > 5", olNone},
        {"1 = 1", olFull},
        {"NOT (A = 3)", olPartial},
        {"(A = 3) OR (Amount = 2)", olNone},
        {"(A = 3) AND (Amount = 2)", olPartial},
        {"(A = 3) OR (B = 2)", olFull},
        {"A IN (1, 2)", olFull},
        {"A BETWEEN 1 AND 3", olFull},
        {"Name LIKE 'n1%'", olFull},
        {"Name LIKE '%1'", olNone},
        {"UPPER(Name) = UPPER('n1')", olNone},
        {"Name <> 'n1*'", olPartial},
    };
    for (const auto& k : cases) {
        const Cardinal handle = Add(c, k.Text);
        EXPECT_EQ(c.GetFilter(handle)->OptimizeLevel, k.Level) << k.Text;
        c.DropFilter(handle);
    }
    // Inside an AND the constant-first term is evaluated record by record.
    const Cardinal handle = c.AddFilter(nullptr, "(5 < A) AND (Amount > 1)", nullptr, true, {}, false, false, false, false);
    const TExpToken* tree = c.GetFilter(handle)->Expression;
    EXPECT_EQ(tree->Left->OptimizeLevel, olNone);
    EXPECT_EQ(c.GetFilterOptimizeLevel(), olNone);
    EXPECT_EQ(tree->Left->Left->TokenType, etCONST);
}

TEST_F(Filters, CaseInsensitiveComparisonsNeedACaseInsensitiveIndex) {
    TTableStructure withBoth = NumbersStructure(false, false);
    withBoth.Indexes.emplace_back();
    withBoth.Indexes.back().SetName("ByNameCI");
    withBoth.Indexes.back().KeyFields[0] = fText;
    withBoth.Indexes.back().CaseInsensitive = 1;
    TDataCursor& c = Numbers(20, 5, 5, withBoth);
    const Cardinal folded = Add(c, "UPPER(Name) = UPPER('N1')");
    EXPECT_EQ(c.GetFilter(folded)->OptimizeLevel, olFull);
    c.ActivateFilter(folded);
    EXPECT_EQ(Walk(c, fA).size(), 1u);
    const Cardinal option = c.AddFilter(nullptr, "Name = 'N1*'", nullptr, true, {}, false, true, true, false);
    EXPECT_EQ(c.GetFilter(option)->OptimizeLevel, olFull);
    c.DeactivateFilter(folded);
    c.ActivateFilter(option);
    EXPECT_EQ(c.GetRecordCount(), 11); // n1 and n10 to n19
}

// Of two indexes on the field the shorter key wins, the lower slot on equal keys.
TEST_F(Filters, ChoiceOfIndex) {
    TTableStructure s = NumbersStructure(true, false);
    s.Indexes.emplace_back();
    s.Indexes.back().SetName("ByAB");
    s.Indexes.back().KeyFields[0] = fA;
    s.Indexes.back().KeyFields[1] = fB;
    s.Indexes.emplace_back();
    s.Indexes.back().SetName("ByA2");
    s.Indexes.back().KeyFields[0] = fA;
    TDataCursor& c = Numbers(10, 3, 3, s);
    EXPECT_TRUE(c.ChangeToIndexForFields(fA, false, false));
    EXPECT_EQ(c.IndexPos(), 1); // ByA, not the longer ByAB nor the later ByA2
    EXPECT_FALSE(c.ChangeToIndexForFields(fValue, false, false));
}

TEST_F(Filters, EstimatesDemotionAndReordering) {
    // A = 1 matches 3 records, B = 1 matches 500 of 1,000.
    TDataCursor& c = Numbers(1000, 334, 2);
    const Cardinal both = Add(c, "(A = 1) AND (B = 1)");
    const TExpToken* tree = c.GetFilter(both)->Expression;
    EXPECT_EQ(tree->Left->EstimatedRecords, 3);
    EXPECT_EQ(tree->Right->OptimizeLevel, olNone); // read over the 3 survivors instead of 500 keys
    EXPECT_EQ(tree->Right->EstimatedRecords, 3);
    EXPECT_EQ(tree->OptimizeLevel, olPartial);
    c.ActivateFilter(both);
    EXPECT_EQ(Walk(c, fA), (std::vector<Integer>{1, 1, 1}));

    // The cheapest of three terms moves to the left.
    const Cardinal three = Add(c, "(Amount > 10) AND ((B = 0) AND (A = 5))");
    const TFilter* filter = c.GetFilter(three);
    EXPECT_TRUE(filter->Rewritten);
    const TExpToken* first = filter->Expression;
    while (first->Operator == eoAND)
        first = first->Left;
    EXPECT_EQ(first->Left->FieldName, "A");

    // Not-equal counts the keys below and above, NULL keys among them.
    c.SetIndexName("ByA");
    TExpToken field, five;
    field.TokenType = etFIELD;
    field.FieldNumber = fA;
    five.TokenType = etCONST;
    five.DataType = ntInteger;
    Integer value = 5;
    std::memcpy(five.Value(), &value, 4);
    five.DataSize = 4;
    EXPECT_EQ(c.GetOptimizationCount(eoNE, &field, 0, &five), 997);
}

TEST_F(Filters, ChainedFiltersAndTheirOrder) {
    TDataCursor& c = Numbers(30, 10, 3);
    Integer calls = 0;
    const Cardinal callback = c.AddFilter(
        nullptr, "", nullptr, false,
        [&](void*, Integer, const Byte* record, Integer) {
            ++calls;
            const Integer b = IntegerIn(c, record, fB);
            return b == 0;
        },
        true, true, false, false);
    const Cardinal expression = Add(c, "A < 5");
    EXPECT_EQ(c.GetFilterHandles(), (std::vector<Cardinal>{expression, callback}));
    c.ActivateFilter(0);
    // The chained callback saw only the survivors of the filter ahead of it.
    EXPECT_LE(calls, 16);
    EXPECT_EQ(Walk(c, fA).size(), 5u);
    // Without the filter ahead it answers for every record again.
    c.DeactivateFilter(expression);
    EXPECT_EQ(c.GetRecordCount(), 10);
}

// A callback's answer can change at any time: it runs again at every read lock, not on every step.
TEST_F(Filters, CallbacksRunAgainOnEveryReadLock) {
    TDataCursor& c = Numbers(40, 10, 10);
    Integer calls = 0;
    bool wanted = true;
    const Cardinal handle = c.AddFilter(
        nullptr, "", nullptr, false, [&](void*, Integer, const Byte*, Integer) { return ++calls, wanted; }, false, true,
        false, false);
    c.ActivateFilter(handle);
    EXPECT_GE(calls, 40);
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    c.SetToBegin();
    c.GetNextRecord(record.data());
    calls = 0;
    c.GetNextRecord(record.data());
    EXPECT_LT(calls, 40); // a step checks its own record only
    wanted = false;
    c.SetToBegin();
    EXPECT_EQ(c.GetRecordCount(), 0);
}

// A callback filter whose result is kept is asked once: walks and counts read its bitmap until something
// changes between two walks. Each change shows in the next walk, and only what it touched is asked again
// (a write of this cursor asks for its record; another cursor's write, a refresh, a new activation and a
// range rebuild the result). An answer that changes without any of these is not seen: that is the
// caller's promise.
TEST_F(Filters, KeptCallbackResultsLastUntilTheTableFilterOrRangeChanges) {
    const auto find = [](TDataCursor& c, Integer a, std::vector<Byte>& record) {
        record.assign(std::size_t(c.RecordSize()), 0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK) {
            Integer value = -1;
            c.GetField(fA, record.data(), &value);
            if (value == a)
                return true;
        }
        return false;
    };
    const auto setA = [&](TDataCursor& c, Integer from, Integer to) {
        std::vector<Byte> record;
        ASSERT_TRUE(find(c, from, record)) << from;
        c.PutField(fA, record.data(), &to);
        c.ModifyRecord(record.data());
    };
    Integer limit = 10;
    struct TCase {
        const char* Name;
        std::function<void(TDataCursor& c, Cardinal handle)> Change;
        std::vector<Integer> After; // the A values of the walk after the change, in order
        Integer MinCalls, MaxCalls; // the callback's calls that the change and that walk cost
    } cases[] = {
        {"nothing", [](TDataCursor&, Cardinal) {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},
        {"an answer changing unannounced", [&](TDataCursor&, Cardinal) { limit = 5; },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},
        {"this cursor's modify", [&](TDataCursor& c, Cardinal) { setA(c, 3, 13); }, {0, 1, 2, 4, 5, 6, 7, 8, 9},
         1, 2},
        {"this cursor's append",
         [&](TDataCursor& c, Cardinal) {
             std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
             c.ClearRecord(record.data());
             Integer a = 4;
             c.PutField(fA, record.data(), &a);
             c.AppendRecord(record.data());
         },
         {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9}, 1, 2},
        {"this cursor's delete",
         [&](TDataCursor& c, Cardinal) {
             std::vector<Byte> record;
             ASSERT_TRUE(find(c, 6, record));
             c.DeleteRecord(record.data());
         },
         {0, 1, 2, 3, 4, 5, 7, 8, 9}, 0, 1},
        {"another cursor's modify",
         [&](TDataCursor&, Cardinal) {
             TDataCursor& other = use->NewCursor("numbers" + IntToStr(tables));
             other.OpenCursor();
             setA(other, 15, 1);
             delete &other;
         },
         {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 20, 40},
        {"a refresh", [&](TDataCursor& c, Cardinal) { limit = 5, c.Refresh(); }, {0, 1, 2, 3, 4}, 20, 40},
        {"the filter switched off and on",
         [&](TDataCursor& c, Cardinal handle) {
             limit = 3;
             c.DeactivateFilter(handle);
             c.ActivateFilter(handle);
         },
         {0, 1, 2}, 20, 40},
        {"a range",
         [&](TDataCursor& c, Cardinal) {
             std::vector<Byte> low(std::size_t(c.RecordSize()), 0), high(low.size(), 0);
             Integer from = 5, to = 15;
             c.PutField(fA, low.data(), &from);
             c.PutField(fA, high.data(), &to);
             c.SetRange(false, low.data(), 1, high.data(), 1);
         },
         {5, 6, 7, 8, 9}, 11, 22},
    };
    for (const TCase& k : cases) {
        limit = 10;
        TDataCursor& c = Numbers(20, 20, 4);
        c.SetIndexName("ByA");
        Integer calls = 0;
        const Cardinal handle = c.AddFilter(
            nullptr, "", nullptr, false,
            [&](void*, Integer, const Byte* record, Integer) {
                ++calls;
                const Integer a = IntegerIn(c, record, fA);
                return a < limit;
            },
            true, true, false, false);
        c.KeepFilterResult(handle);
        c.ActivateFilter(handle);
        EXPECT_EQ(calls, 20) << k.Name;
        // Walks, counts and moves to the start read the kept result.
        calls = 0;
        EXPECT_EQ(Walk(c, fA), (std::vector<Integer>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << k.Name;
        EXPECT_EQ(c.GetRecordCount(), 10) << k.Name;
        EXPECT_EQ(calls, 0) << k.Name;
        // The change and the walk after it.
        k.Change(c, handle);
        EXPECT_EQ(Walk(c, fA), k.After) << k.Name;
        EXPECT_EQ(c.GetRecordCount(), Integer(k.After.size())) << k.Name;
        EXPECT_GE(calls, k.MinCalls) << k.Name;
        EXPECT_LE(calls, k.MaxCalls) << k.Name;
        // And the walk after that asks nothing again.
        calls = 0;
        EXPECT_EQ(Walk(c, fA), k.After) << k.Name;
        EXPECT_EQ(calls, 0) << k.Name;
        delete &c;
    }
}

// A change of index keeps the bitmaps that hold for every index (an expression's, a kept callback's): the
// switched list shows exactly the filtered records in the new order without asking the kept callback again,
// and still follows this cursor's and another cursor's changes made between switches, a range dropped by
// the switch, and a callback whose answers are not kept, with the kept one chained behind it. Run over a
// small table and over one whose few survivors the cursor keeps as sorted keys.
TEST_F(Filters, ResultsFollowAChangeOfIndex) {
    const auto valueOf = [](TDataCursor& c, const std::vector<Byte>& record, Integer field) {
        Integer value = 0;
        c.GetField(field, record.data(), &value);
        return value;
    };
    const auto setA = [&](TDataCursor& c, Integer from, Integer to) {
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK)
            if (valueOf(c, record, fA) == from) {
                c.PutField(fA, record.data(), &to);
                c.ModifyRecord(record.data());
                return;
            }
        ADD_FAILURE() << "no record with A = " << from;
    };
    struct {
        Integer Records;
        const char* Text;
        Integer Limit; // the expression's bound on A
    } sizes[] = {{40, "A < 30", 30}, {1000, "A < 12", 12}};
    for (const auto& t : sizes) {
        TDataCursor& c = Numbers(t.Records, t.Records, 7);
        const AnsiString name = "numbers" + IntToStr(tables);
        TDataCursor& plain = use->NewCursor(name);
        plain.OpenCursor();
        Integer fives = 0; // the unkept callback drops A mod 5 = 0 while this is 1
        Integer keptCalls = 0;
        // The A values of the filtered records in the order of an index, read from an unfiltered cursor.
        const auto expected = [&](Byte slot, const char* index) {
            index ? plain.SetIndexName(index) : plain.SetIndexPos(slot);
            std::vector<Integer> values;
            std::vector<Byte> record(std::size_t(plain.RecordSize()), 0);
            plain.SetToBegin();
            while (plain.GetNextRecord(record.data()) == ResultOK) {
                const Integer a = valueOf(plain, record, fA), b = valueOf(plain, record, fB);
                if (a < t.Limit && b != 3 && !(fives && a % 5 == 0))
                    values.push_back(a);
            }
            return values;
        };
        const auto check = [&](Byte slot, const char* index, const std::string& step) {
            index ? c.SetIndexName(index) : c.SetIndexPos(slot);
            const std::vector<Integer> want = expected(slot, index);
            EXPECT_EQ(Walk(c, fA), want) << t.Records << ": " << step;
            EXPECT_EQ(c.GetRecordCount(), Integer(want.size())) << t.Records << ": " << step;
        };
        c.SetIndexName("ByA");
        const Cardinal expression = Add(c, t.Text);
        const Cardinal kept = c.AddFilter(
            nullptr, "", nullptr, false,
            [&](void*, Integer, const Byte* record, Integer) {
                ++keptCalls;
                const Integer b = IntegerIn(c, record, fB);
                return b != 3;
            },
            true, true, false, false);
        c.KeepFilterResult(kept);
        c.ActivateFilter(0);
        EXPECT_EQ(c.GetFilterHandles(), (std::vector<Cardinal>{expression, kept}));
        if (t.Records == 1000)
            EXPECT_GT(c.FilterKeyCount(), 0);

        keptCalls = 0;
        check(0, "ByB", "to ByB");
        check(0, "ByName", "to ByName");
        check(PhysicalOrder, nullptr, "to the physical order");
        check(0, "ByA", "back to ByA");
        EXPECT_EQ(keptCalls, 0) << t.Records << ": the switches asked the kept callback";

        setA(c, 2, t.Records + 2); // leaves the result
        check(0, "ByName", "after this cursor's modify");
        {
            TDataCursor& other = use->NewCursor(name);
            other.OpenCursor();
            setA(other, 4, t.Records + 4); // leaves
            setA(other, t.Limit + 2, 1);   // joins (its B, Limit + 2 mod 7, is not 3)
            delete &other;
        }
        check(0, "ByB", "after another cursor's modify");
        check(PhysicalOrder, nullptr, "then to the physical order");

        // A range on B (1 to 2) narrows the bitmaps built under it; the next switch drops it.
        std::vector<Byte> low(std::size_t(c.RecordSize()), 0), high(low.size(), 0);
        Integer from = 1, to = 2;
        c.PutField(fB, low.data(), &from);
        c.PutField(fB, high.data(), &to);
        c.SetIndexName("ByB");
        c.SetRange(false, low.data(), 1, high.data(), 1);
        for (Integer a : Walk(c, fB))
            EXPECT_TRUE(a == 1 || a == 2) << t.Records << ": B " << a << " in the range";
        check(0, "ByName", "the range dropped by the switch");

        // A callback asked again at every read: its changed answer shows, and the kept filter chained
        // behind it is tested again on its new survivors.
        c.AddFilter(
            nullptr, "", nullptr, false,
            [&](void*, Integer, const Byte* record, Integer) {
                const Integer a = IntegerIn(c, record, fA);
                return !(fives && a % 5 == 0);
            },
            true, true, false, false);
        c.DropFilter(kept);
        const Cardinal keptAgain = c.AddFilter(
            nullptr, "", nullptr, false,
            [&](void*, Integer, const Byte* record, Integer) {
                const Integer b = IntegerIn(c, record, fB);
                return b != 3;
            },
            true, true, false, false);
        c.KeepFilterResult(keptAgain);
        fives = 1;
        c.ActivateFilter(0);
        check(0, "ByA", "the unkept callback dropping fives");
        fives = 0;
        check(0, "ByB", "the unkept callback taking them back");
        check(PhysicalOrder, nullptr, "and to the physical order");
        delete &plain;
        delete &c;
    }
}

// A failing activation leaves the filter inactive and the cursor showing what it showed before.
TEST_F(Filters, FailedActivationChangesNothing) {
    TDataCursor& c = Numbers(40, 10, 10);
    const Cardinal first = Add(c, "A < 5");
    c.ActivateFilter(first);
    Integer calls = 0;
    const Cardinal failing = c.AddFilter(
        nullptr, "", nullptr, false,
        [&](void*, Integer, const Byte*, Integer) -> bool {
            if (++calls == 7)
                throw std::runtime_error("callback failed");
            return true;
        },
        false, true, false, false);
    EXPECT_THROW(c.ActivateFilter(failing), std::runtime_error);
    EXPECT_FALSE(c.GetFilter(failing)->Active);
    EXPECT_EQ(c.GetRecordCount(), 20);
    EXPECT_EQ(Walk(c, fA).size(), 20u);
}

// A small result keeps its keys (at most 1% of the records by default), except with a range.
TEST_F(Filters, KeysOfSmallResults) {
    TDataCursor& c = Numbers(1000, 1000, 7);
    c.SetIndexName("ByName");
    struct {
        const char* Text;
        Integer Keys;
    } cases[] = {{"A < 10", 10}, {"A < 11", 0}, {"A > 2000", 0}};
    for (const auto& k : cases) {
        const Cardinal handle = Add(c, k.Text);
        c.ActivateFilter(handle);
        EXPECT_EQ(c.FilterKeyCount(), k.Keys) << k.Text;
        c.DropFilter(handle);
    }
    const Cardinal handle = Add(c, "A < 10");
    c.ActivateFilter(handle);
    // Moves over the kept keys follow the index order.
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    std::vector<AnsiString> names;
    c.SetToEnd();
    while (c.GetPriorRecord(record.data()) == ResultOK)
        names.push_back(TextOf(c, record.data()));
    EXPECT_EQ(names.size(), 10u);
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
    EXPECT_EQ(names.front(), "n9");
    std::vector<Byte> low(std::size_t(c.RecordSize()), 0), high(low.size(), 0);
    c.PutField(fText, low.data(), "n0");
    c.PutField(fText, high.data(), "n5");
    c.SetRange(false, low.data(), 1, high.data(), 1);
    EXPECT_EQ(c.FilterKeyCount(), 0);
    EXPECT_EQ(c.GetRecordCount(), 6);
}

// A long scan lets the read lock go every max(1, records / TableMaxReadLockCount) records: the first
// record seen without it follows the first such stretch.
// Record numbers stay ordinals in the whole index, whether the walk goes over the kept keys of a small
// result or along the index itself, forward and backward.
TEST_F(Filters, RecordNumbersOverKeptKeysAreOrdinalsOfTheIndex) {
    TDataCursor& c = Numbers(1000, 1000, 7);
    c.SetIndexName("ByName");
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    auto numbers = [&] {
        std::vector<std::string> seen;
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK)
            seen.push_back(std::string(TextOf(c, record.data()).c_str()) + "@" + std::to_string(c.GetRecordNumber()));
        c.SetToEnd();
        while (c.GetPriorRecord(record.data()) == ResultOK)
            seen.push_back(std::string(TextOf(c, record.data()).c_str()) + "@" + std::to_string(c.GetRecordNumber()));
        return seen;
    };
    std::vector<std::vector<std::string>> walks;
    for (Byte threshold : {Byte(1), Byte(0)}) {
        use->Engine.TableFilterIndexThreshhold = threshold;
        const Cardinal handle = Add(c, "A < 10");
        c.ActivateFilter(handle);
        EXPECT_EQ(c.FilterKeyCount(), threshold ? 10 : 0);
        walks.push_back(numbers());
        c.DropFilter(handle);
    }
    use->Engine.TableFilterIndexThreshhold = 1;
    // "n0" .. "n9" sort first among the names "n0" .. "n999" at the places of their text.
    EXPECT_EQ(walks[0].front(), "n0@1");
    EXPECT_EQ(walks[0][1], "n1@2");
    EXPECT_EQ(walks[0][2], "n2@113");
    EXPECT_EQ(walks[0].size(), 20u);
    EXPECT_EQ(walks[0], walks[1]);
}

TEST_F(Filters, ReadLockReleaseCadence) {
    for (const auto& [records, interval] : {std::pair<Integer, std::size_t>{250, 2}, {50, 1}, {700, 7}}) {
        TDataCursor& c = Numbers(records, 10, 10);
        std::vector<bool> locked;
        const Cardinal handle = c.AddFilter(
            nullptr, "", nullptr, false,
            [&](void*, Integer, const Byte*, Integer) {
                locked.push_back(c.Table()->LockEntry()->LockState() & TableReadLocked);
                return true;
            },
            false, true, false, false);
        c.ActivateFilter(handle);
        ASSERT_GE(locked.size(), std::size_t(records));
        EXPECT_EQ(std::find(locked.begin(), locked.end(), false) - locked.begin(), Integer(interval)) << records;
        delete &c;
    }
}

// A filter no index serves, on a table larger than the data cache or on a long table read through a map of
// its file, tests the records from their images in the file: enciphered images are deciphered first, and
// the records that an open transaction or an exclusive cursor changed, deleted or appended (the file may
// not have them yet) come from the cache.
TEST_F(Filters, ScansOfTablesLargerThanTheCache) {
    enum TChanges { None, InTransaction, Exclusive };
    struct TCase {
        const char* Name;
        bool Encrypted;
        TChanges Changes; // made before the filter is activated
        bool WholeInCache; // a cache that holds every record, and a table long enough to be read mapped
    };
    const TCase cases[] = {{"plain", false, None, false},
                           {"enciphered", true, None, false},
                           {"changed in a transaction", false, InTransaction, false},
                           {"enciphered and changed in a transaction", true, InTransaction, false},
                           {"changed by an exclusive cursor", false, Exclusive, false},
                           {"cached whole", false, None, true},
                           {"cached whole and changed in a transaction", false, InTransaction, true},
                           {"cached whole and changed by an exclusive cursor", true, Exclusive, true}};
    const Integer defaultSize = use->Engine.MaxTableDataBufferSize;
    const Integer defaultCount = use->Engine.MaxTableDataBufferCount;
    for (const TCase& k : cases) {
        const Integer records = k.WholeInCache ? 5000 : 1500;
        use->Engine.MaxTableDataBufferSize = k.WholeInCache ? 8 * 1024 * 1024 : defaultSize;
        use->Engine.MaxTableDataBufferCount = k.WholeInCache ? 1 << 20 : defaultCount;
        TTableStructure structure = NumbersStructure(true, false);
        structure.Encrypted = k.Encrypted;
        structure.Password = k.Encrypted ? "kept close" : "";
        TDataCursor& c = Numbers(records, 7, 11, structure);
        if (k.Changes == Exclusive) {
            c.CloseCursor();
            c.Exclusive = true;
            c.OpenCursor();
        }
        if (k.WholeInCache)
            ASSERT_GT(c.Table()->DataFile().Capacity(), records) << k.Name;
        else
            ASSERT_LT(c.Table()->DataFile().Capacity(), records / 4) << k.Name;
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        // A walk of every record first, so that the cache is full of records the filter then finds there.
        c.SetIndexPos(0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK) {
        }
        if (k.WholeInCache)
            EXPECT_TRUE(c.Table()->DataFile().ImagesMapped()) << k.Name;
        if (k.Changes != None) {
            if (k.Changes == InTransaction)
                use->Database->StartTransaction(false);
            c.SetToBegin();
            Integer seen = 0;
            while (c.GetNextRecord(record.data()) == ResultOK) {
                Integer b = 0;
                c.GetField(fB, record.data(), &b);
                if (++seen % 5 == 0 && b == 3) {
                    c.DeleteRecord(record.data());
                } else if (seen % 3 == 0 && b != 3) {
                    b = 3;
                    c.PutField(fB, record.data(), &b);
                    c.ModifyRecord(record.data());
                }
            }
            for (Integer i = 0; i < 40; ++i) {
                c.ClearRecord(record.data());
                Integer a = records + i, b = 3;
                double amount = a;
                c.PutField(fA, record.data(), &a);
                c.PutField(fB, record.data(), &b);
                c.PutField(fText, record.data(), ("n" + std::to_string(a)).c_str());
                c.PutField(fValue, record.data(), &amount);
                c.AppendRecord(record.data(), false);
            }
        }
        // What the filter must keep, read without one.
        std::multiset<Integer> expected;
        c.SetIndexPos(0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK) {
            Integer a = 0, b = 0;
            c.GetField(fA, record.data(), &a);
            c.GetField(fB, record.data(), &b);
            if (b == 3)
                expected.insert(a);
        }
        ASSERT_GT(expected.size(), std::size_t(records / 20)) << k.Name;
        const Cardinal handle = Add(c, "B = 3");
        c.ActivateFilter(handle);
        EXPECT_EQ(c.GetFilterOptimizeLevel(), olNone) << k.Name;
        const std::vector<Integer> kept = Walk(c, fA);
        EXPECT_EQ(std::multiset<Integer>(kept.begin(), kept.end()), expected) << k.Name;
        EXPECT_EQ(c.GetRecordCount(), Integer(expected.size())) << k.Name;
        c.DropFilter(handle);
        if (k.Changes == InTransaction)
            use->Database->RollbackTransaction();
        delete &c;
    }
}

TEST_F(Filters, EmptyTablesAndPhysicalOrder) {
    TDataCursor& c = Create("empty", NumbersStructure());
    const Cardinal handle = Add(c, "A > 1");
    c.ActivateFilter(handle);
    EXPECT_EQ(c.GetRecordCount(), 0);
    EXPECT_TRUE(Walk(c).empty());
    c.DeactivateFilter(handle);
    EXPECT_FALSE(c.Filtered());
    c.SetIndexPos(PhysicalOrder);
    EXPECT_TRUE(c.Filtered());
}

// Locate by fields no index leads with goes through a temporary filter and leaves none behind.
TEST_F(Filters, LocateThroughAFilter) {
    TDataCursor& c = Numbers(30, 10, 3);
    std::vector<Byte> search(std::size_t(c.RecordSize()), 0), found(search.size(), 0);
    double amount = 17;
    c.PutField(fValue, search.data(), &amount);
    const Word fields[] = {fValue};
    EXPECT_TRUE(c.Locate(1, fields, found.data(), false, 0, search.data()));
    EXPECT_EQ(TextOf(c, found.data()), "n17");
    EXPECT_TRUE(c.GetFilterHandles().empty());
    amount = 99;
    c.PutField(fValue, search.data(), &amount);
    EXPECT_FALSE(c.Locate(1, fields, found.data(), false, 0, search.data()));
    EXPECT_EQ(c.GetRecordCount(), 30);
}

// A filter of one equality whose value is set anew, as a prepared statement sets it, and rebuilt through
// ResetFilter. Over a unique index keyed on the field alone its one record (or none) is found by a key
// search; elsewhere the general rebuild answers. Either way the cursor must show what a filter made afresh
// with that value shows: through values found and not found, the found record deleted and appended
// again, the table grown past the size of the filter's bitmap, and values found and not found in turn.
TEST_F(Filters, AnEqualityGivenANewValueShowsWhatAFreshFilterShows) {
    TTableStructure structure = NumbersStructure(false, true);
    auto unique = [&](const char* name, std::vector<Word> fields) {
        TIndexDefinition& index = structure.Indexes.emplace_back();
        index.SetName(name);
        for (std::size_t i = 0; i < fields.size(); ++i)
            index.KeyFields[i] = fields[i];
        index.Unique = 1;
    };
    unique("ByA", {fA});
    // Amount leads only a key of two fields, unique as a pair.
    unique("ByAmountA", {fValue, fA});
    const struct {
        const char* name;
        const char* field;
        const char* other; // a second active filter, or none
    } cases[] = {
        {"unique index of its own", "A", nullptr},
        {"index of duplicates", "B", nullptr},
        {"first field of a two-field key", "Amount", nullptr},
        {"unique index, with a second filter", "A", "B <> 3"},
    };
    for (const auto& k : cases) {
        TDataCursor& c = Numbers(200, 1000, 7, structure);
        const AnsiString table = "numbers" + IntToStr(tables);
        auto text = [&](Integer value) { return AnsiString(k.field) + " = " + std::to_string(value); };
        const Cardinal handle = Add(c, text(5).c_str());
        c.ActivateFilter(handle);
        if (k.other) c.ActivateFilter(Add(c, k.other));
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        auto append = [&](Integer a) {
            c.ClearRecord(record.data());
            const Integer b = a % 7;
            const double amount = a;
            c.PutField(fA, record.data(), &a);
            c.PutField(fB, record.data(), &b);
            c.PutField(fValue, record.data(), &amount);
            c.AppendRecord(record.data(), false);
        };
        auto remove = [&](Integer a) {
            TDataCursor& other = use->NewCursor(table);
            other.OpenCursor();
            std::vector<Byte> found(record.size(), 0);
            other.SetToBegin();
            while (other.GetNextRecord(found.data()) == ResultOK) {
                Integer value = 0;
                other.GetField(fA, found.data(), &value);
                if (value == a) other.DeleteRecord(found.data());
            }
            delete &other;
        };
        // Before each value: nothing, a deletion (-a) or appends of A from..to.
        struct TStep {
            Integer value;
            std::function<void()> before;
        };
        std::vector<TStep> steps = {
            {5, {}},     {5000, {}}, {0, {}},  {-1, {}},  {150, {}}, {199, {}},
            {150, [&] { remove(150); }},        {150, [&] { append(150); }},
            {420, [&] { for (Integer a = 200; a < 500; ++a) append(a); }},
            {150, [&] { remove(150); }},        {151, {}},
        };
        for (Integer i = 0; i < 20; ++i)
            steps.push_back({i % 2 == 0 ? 300 + i : 900 + i, {}});
        for (const TStep& step : steps) {
            if (step.before) step.before();
            TDataCursor& fresh = use->NewCursor(table);
            fresh.OpenCursor();
            const Cardinal freshHandle = Add(fresh, text(step.value).c_str());
            fresh.ActivateFilter(freshHandle);
            if (k.other) fresh.ActivateFilter(Add(fresh, k.other));
            // The new value goes into the kept filter's constant, as a prepared statement puts it.
            c.GetFilter(handle)->Expression->Right->CopyValue(*fresh.GetFilter(freshHandle)->Expression->Right);
            c.ResetFilter(handle, nullptr, 0, {}, nullptr);
            EXPECT_EQ(c.GetRecordCount(), fresh.GetRecordCount()) << k.name << ", value " << step.value;
            EXPECT_EQ(Walk(c, fA), Walk(fresh, fA)) << k.name << ", value " << step.value;
            delete &fresh;
        }
        delete &c;
    }
}

// Dropping every filter at once, as a statement does before it runs again, leaves a range's count and
// record numbers those of the range alone, not the whole index's or the filter's.
TEST_F(Filters, DroppingAllFiltersLeavesTheRangesCount) {
    TDataCursor& c = Numbers(1000, 1000, 7);
    c.SetIndexName("ByName");
    std::vector<Byte> low(std::size_t(c.RecordSize()), 0), high(low.size(), 0);
    c.PutField(fText, low.data(), "n0");
    c.PutField(fText, high.data(), "n5");
    c.SetRange(false, low.data(), 1, high.data(), 1);
    const Integer inRange = Integer(Walk(c).size());
    ASSERT_EQ(c.GetRecordCount(), inRange);
    ASSERT_GT(inRange, 10);
    for (const char* text : {"A < 10", "A > 2000", "B = 3"}) {
        c.ActivateFilter(Add(c, text));
        EXPECT_LT(c.GetRecordCount(), inRange) << text;
        c.DropAllFilters();
        EXPECT_EQ(c.GetRecordCount(), inRange) << text;
        EXPECT_EQ(Integer(Walk(c).size()), inRange) << text;
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.SetToBegin();
        ASSERT_EQ(c.GetNextRecord(record.data()), ResultOK);
        EXPECT_EQ(c.GetRecordNumber(), 1) << text;
    }
}
