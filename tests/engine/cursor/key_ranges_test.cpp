#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "cursor_support.h"

using namespace cursor_test;


namespace {


class KeyRanges : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        cursor = &use->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        cursor->CreateTable(structure);
        record.assign(std::size_t(cursor->RecordSize()), 0);
        const char* names[] = {"Smith", "Smithers", "Smi", "Sm", "Jones", "smithy"};
        for (Integer id = 1; id <= 200; ++id) {
            FillPerson(*cursor, record.data(), id, id <= 6 ? names[id - 1] : "Other" + std::to_string(id), id);
            cursor->AppendRecord(record.data());
        }
        // One person without an ID.
        FillPerson(*cursor, record.data(), 0, "Nobody", 0);
        cursor->PutField(fID, record.data(), nullptr);
        cursor->AppendRecord(record.data());
    }
    void TearDown() override { use.reset(); }

    // Ranges the primary index (by ID) on IDs 40 to 44, with the cursor on the range's second record.
    void RangeOnIDs40To44AtTheSecond(std::vector<Byte>& low, std::vector<Byte>& high) {
        cursor->SetIndexPos(0);
        SetID(*cursor, low.data(), 40);
        SetID(*cursor, high.data(), 44);
        cursor->SetRange(false, low.data(), 1, high.data(), 1);
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
        ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    }

    // Builds the range of the operator against the person's key in the current index and counts and
    // collects the records in it.
    Integer Count(TExpOperator op, const std::function<void(Byte*)>& fill, Integer indexedSize,
                  Integer partial, bool noValue, std::vector<Integer>* records = nullptr) {
        std::vector<Byte> low(MaxKeySize, 0), high(MaxKeySize, 0);
        cursor->ClearRecord(record.data());
        fill(record.data());
        if (!noValue)
            cursor->GetKeyValues(record.data(), low.data());
        const Byte type = cursor->GetIndexFieldDataType(1);
        cursor->BuildRangeFromConstant(op, type, indexedSize, partial, low.data(), high.data(),
                                       noValue, false);
        if (records)
            cursor->NavigateIndexedRecords(low.data(), high.data(), [&](Integer n) { records->push_back(n); });
        return cursor->CountIndexedRecords(low.data(), high.data());
    }
    static void SetID(TDataCursor& c, Byte* r, Integer id) { c.PutField(fID, r, &id); }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
    std::vector<Byte> record;
};

TEST_F(KeyRanges, ComparisonsOnAnIntegerKey) {
    auto id = [&](Integer value) { return [&, value](Byte* r) { SetID(*cursor, r, value); }; };
    std::vector<Integer> records;
    EXPECT_EQ(Count(eoGT, id(100), 4, 0, false, &records), 100); // NULL IDs stay outside
    EXPECT_EQ(records.size(), 100u);
    EXPECT_EQ(records.front(), 101);
    EXPECT_EQ(Count(eoGE, id(100), 4, 0, false), 101);
    EXPECT_EQ(Count(eoLT, id(100), 4, 0, false), 99);
    EXPECT_EQ(Count(eoLE, id(100), 4, 0, false), 100);
    EXPECT_EQ(Count(eoEQ, id(100), 4, 0, false), 1);
    EXPECT_EQ(Count(eoGT, id(500), 4, 0, false), 0);
    // Against NULL: ">= NULL" is the NULL keys, "<> NULL" every key with a value.
    EXPECT_EQ(Count(eoGE, id(0), 4, 0, true), 1);
    EXPECT_EQ(Count(eoNE, id(0), 4, 0, true), 200);
}

TEST_F(KeyRanges, PartialStringsUnderTheCaseInsensitiveIndex) {
    cursor->SetIndexName("ByName");
    auto name = [&](const char* text) { return [&, text](Byte* r) { cursor->PutField(fName, r, text); }; };
    std::vector<Integer> records;
    EXPECT_EQ(Count(eoEQ, name("smi"), 41, 3, false, &records), 4); // Smi, Smith, Smithers, smithy
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<Integer>{1, 2, 3, 6}));
    EXPECT_EQ(Count(eoEQ, name("Smith"), 41, 0, false), 1);
    EXPECT_EQ(Count(eoGT, name("Smithers"), 41, 0, false), 1); // smithy
}

TEST_F(KeyRanges, LowAndHighKeysBoundTheWholeIndex) {
    std::vector<Byte> low(MaxKeySize, 0), high(MaxKeySize, 0);
    cursor->FillAllLowBytes(low.data());
    cursor->FillAllHighBytes(high.data());
    EXPECT_EQ(cursor->CountIndexedRecords(low.data(), high.data()), 201);
    EXPECT_EQ(cursor->CountIndexedRecords(high.data(), low.data()), 0);
    // The next greater key of an integer carries into the bytes before the last one.
    std::vector<Byte> key(MaxKeySize, 0), before;
    cursor->ClearRecord(record.data());
    SetID(*cursor, record.data(), 255);
    cursor->GetKeyValues(record.data(), key.data());
    before = key;
    cursor->IncKeyBuffer(key.data(), before.data(), 4, ntInteger);
    std::vector<Byte> expected(MaxKeySize, 0);
    SetID(*cursor, record.data(), 256);
    cursor->GetKeyValues(record.data(), expected.data());
    EXPECT_EQ(std::vector<Byte>(key.begin(), key.begin() + 5), std::vector<Byte>(expected.begin(), expected.begin() + 5));
    cursor->DecKeyBuffer(key.data(), expected.data(), 4, ntInteger);
    EXPECT_EQ(std::vector<Byte>(key.begin(), key.begin() + 5), std::vector<Byte>(before.begin(), before.begin() + 5));
}

// The records of a range are handed over in key order while the cursor stays where it stands; without
// a range, or under a filter, nothing is handed over.
TEST_F(KeyRanges, RecordsOfTheRangeAreReadWithoutMovingTheCursor) {
    std::vector<Byte> low(record.size(), 0), high(record.size(), 0);
    ASSERT_NO_FATAL_FAILURE(RangeOnIDs40To44AtTheSecond(low, high));
    auto read = [&](int& starts) {
        std::vector<Integer> ids;
        const bool done = cursor->ReadRangeRecords([&] { ++starts, ids.clear(); },
                                                   [&](const Byte* r) {
                                                       Integer id = 0;
                                                       cursor->GetField(fID, r, &id);
                                                       ids.push_back(id);
                                                   });
        return done ? ids : std::vector<Integer>{-1};
    };
    int starts = 0;
    EXPECT_EQ(read(starts), (std::vector<Integer>{40, 41, 42, 43, 44}));
    EXPECT_EQ(starts, 1);
    Integer id = 0;
    ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
    cursor->GetField(fID, record.data(), &id);
    EXPECT_EQ(id, 41);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    cursor->GetField(fID, record.data(), &id);
    EXPECT_EQ(id, 42);
    const Cardinal filter = cursor->AddFilter(nullptr, "ID <> 42", nullptr, true, {}, false, true, false, false);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(read(starts), (std::vector<Integer>{-1}));
    cursor->DropFilter(filter);
    cursor->ResetRange();
    EXPECT_EQ(read(starts), (std::vector<Integer>{-1}));
    EXPECT_EQ(starts, 1);
}

// A range set for a move to one of its ends (no search for the current record in it) is entered from
// either end: a step forward gives its first record, a step back its last, with the same records, count
// and numbers as a range that found the current record again, under a filter as well; an empty range
// gives none either way and leaves no record of the old range current.
TEST_F(KeyRanges, ARangeSetForAMoveToAnEndIsEnteredFromEitherEnd) {
    struct TCase {
        Integer from, to;
        const char* filter;
        std::vector<Integer> ids;
    };
    const TCase cases[] = {
        {40, 44, nullptr, {40, 41, 42, 43, 44}},
        {7, 7, nullptr, {7}},
        {300, 310, nullptr, {}},
        {40, 44, "ID <> 40", {41, 42, 43, 44}},
        {40, 44, "ID <> 44", {40, 41, 42, 43}},
        {40, 44, "ID > 100", {}},
    };
    std::vector<Byte> low(record.size(), 0), high(record.size(), 0);
    auto idOf = [&] {
        Integer id = 0;
        cursor->GetField(fID, record.data(), &id);
        return id;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + (c.filter ? c.filter : ""));
        cursor->SetIndexPos(0);
        Cardinal filter = 0;
        if (c.filter) {
            filter = cursor->AddFilter(nullptr, c.filter, nullptr, true, {}, false, true, false, false);
            cursor->ActivateFilter(filter);
        }
        cursor->ClearRecord(low.data());
        cursor->ClearRecord(high.data());
        SetID(*cursor, low.data(), c.from);
        SetID(*cursor, high.data(), c.to);
        for (const bool forward : {true, false}) {
            // The cursor stands on a record outside the range first, as a detail's does on a master move.
            cursor->ResetRange();
            cursor->SetToBegin();
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
            cursor->SetRange(false, low.data(), 1, high.data(), 1, false);
            EXPECT_EQ(cursor->GetRecordCount(), Integer(c.ids.size()));
            std::vector<Integer> ids, numbers, expectedNumbers;
            while ((forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data())) ==
                   ResultOK) {
                ids.push_back(idOf());
                numbers.push_back(cursor->GetRecordNumber());
                ASSERT_LE(ids.size(), c.ids.size());
            }
            if (!forward) {
                std::reverse(ids.begin(), ids.end());
                std::reverse(numbers.begin(), numbers.end());
            }
            EXPECT_EQ(ids, c.ids) << (forward ? "forward" : "backward");
            // The numbers are those a range that found its record again gives the same records.
            cursor->SetRange(false, low.data(), 1, high.data(), 1);
            cursor->SetToBegin();
            while (cursor->GetNextRecord(record.data()) == ResultOK)
                expectedNumbers.push_back(cursor->GetRecordNumber());
            EXPECT_EQ(numbers, expectedNumbers) << (forward ? "forward" : "backward");
        }
        if (c.ids.empty()) {
            // Nothing of the record stood on before the range is current in an empty one.
            cursor->ResetRange();
            cursor->SetToBegin();
            ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
            cursor->SetRange(false, low.data(), 1, high.data(), 1, false);
            EXPECT_NE(cursor->GetCurrentRecord(record.data()), ResultOK);
        }
        if (c.filter) cursor->DropFilter(filter);
    }
    cursor->ResetRange();
}

// Records between two bounds come in key order whatever range the cursor shows; that range and the
// cursor's place in it stay as they were. Under a filter nothing is handed over.
TEST_F(KeyRanges, RecordsBetweenBoundsAreReadBesideTheCursorsRange) {
    std::vector<Byte> low(record.size(), 0), high(record.size(), 0);
    auto between = [&](const Byte* from, Integer fromCount, const Byte* to, Integer toCount) {
        std::vector<std::string> seen;
        int starts = 0;
        const bool done = cursor->ReadKeyRange(from, fromCount, to, toCount, [&] { ++starts, seen.clear(); },
                                               [&](const Byte* r) {
                                                   Integer id = -1;
                                                   char name[41] = {};
                                                   if (!cursor->GetField(fID, r, &id)) id = -1;
                                                   cursor->GetField(fName, r, name);
                                                   seen.push_back(std::to_string(id) + ":" + name);
                                               });
        EXPECT_EQ(starts, done ? 1 : 0);
        return done ? seen : std::vector<std::string>{"refused"};
    };
    ASSERT_NO_FATAL_FAILURE(RangeOnIDs40To44AtTheSecond(low, high));

    SetID(*cursor, low.data(), 100);
    SetID(*cursor, high.data(), 102);
    EXPECT_EQ(between(low.data(), 1, high.data(), 1),
              (std::vector<std::string>{"100:Other100", "101:Other101", "102:Other102"}));
    // No start: from the first key, the person without an ID first.
    SetID(*cursor, high.data(), 2);
    EXPECT_EQ(between(nullptr, 0, high.data(), 1), (std::vector<std::string>{"-1:Nobody", "1:Smith", "2:Smithers"}));
    SetID(*cursor, low.data(), 199);
    EXPECT_EQ(between(low.data(), 1, nullptr, 0), (std::vector<std::string>{"199:Other199", "200:Other200"}));
    SetID(*cursor, low.data(), 150);
    SetID(*cursor, high.data(), 149);
    EXPECT_EQ(between(low.data(), 1, high.data(), 1), std::vector<std::string>{});

    // The cursor's own range and place are untouched.
    std::vector<Integer> ids;
    ASSERT_TRUE(cursor->ReadRangeRecords([&] { ids.clear(); },
                                         [&](const Byte* r) {
                                             Integer id = 0;
                                             cursor->GetField(fID, r, &id);
                                             ids.push_back(id);
                                         }));
    EXPECT_EQ(ids, (std::vector<Integer>{40, 41, 42, 43, 44}));
    Integer id = 0;
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    cursor->GetField(fID, record.data(), &id);
    EXPECT_EQ(id, 42);

    // A bound on a key that is not unique takes every equal key: case-insensitive names from "SMI" to
    // "smith" (not "Sm", "Smithers" or "smithy").
    cursor->ResetRange();
    cursor->SetIndexName("ByName");
    cursor->ClearRecord(low.data());
    cursor->ClearRecord(high.data());
    cursor->PutField(fName, low.data(), "SMI");
    cursor->PutField(fName, high.data(), "smith");
    EXPECT_EQ(between(low.data(), 1, high.data(), 1), (std::vector<std::string>{"3:Smi", "1:Smith"}));

    const Cardinal filter = cursor->AddFilter(nullptr, "ID <> 3", nullptr, true, {}, false, true, false, false);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(between(low.data(), 1, high.data(), 1), std::vector<std::string>{"refused"});
    cursor->DropFilter(filter);
}

// The records of a range are asked for some places ahead while the nearer ones are read; ranges shorter
// than, as long as and longer than those distances, and one over several leaves, read each of their
// records once, in key order.
TEST_F(KeyRanges, RecordsOfARangeOfAnyLengthAreReadOnceInKeyOrder) {
    cursor->SetIndexPos(0); // the primary index, by ID
    std::vector<Byte> low(record.size(), 0), high(record.size(), 0);
    for (Integer length : {1, 3, 4, 5, 8, 9, 12, 150}) {
        SCOPED_TRACE(length);
        SetID(*cursor, low.data(), 30);
        SetID(*cursor, high.data(), 30 + length - 1);
        std::vector<Integer> ids, expected;
        for (Integer id = 30; id < 30 + length; ++id)
            expected.push_back(id);
        ASSERT_TRUE(cursor->ReadKeyRange(low.data(), 1, high.data(), 1, [&] { ids.clear(); },
                                         [&](const Byte* r) {
                                             Integer id = 0;
                                             cursor->GetField(fID, r, &id);
                                             ids.push_back(id);
                                         }));
        EXPECT_EQ(ids, expected);
    }
}

// The records are handed over where the table's cache holds them, in use while the reader has them: a
// reader that fails part-way leaves none of them in use, so that the cache may still give them up.
TEST_F(KeyRanges, AReaderThatFailsLeavesNoRecordInUse) {
    cursor->SetIndexPos(0); // the primary index, by ID; the person of ID n is record n
    std::vector<Byte> low(record.size(), 0), high(record.size(), 0);
    SetID(*cursor, low.data(), 30);
    SetID(*cursor, high.data(), 39);
    int handed = 0;
    EXPECT_THROW(cursor->ReadKeyRange(low.data(), 1, high.data(), 1, [] {},
                                      [&](const Byte*) {
                                          if (++handed == 3) throw std::runtime_error("reader failed");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(handed, 3);
    for (Integer number = 30; number <= 39; ++number) {
        TRecord* stored = nullptr;
        ASSERT_TRUE(cursor->Table()->GetRecord(cursor, number, false, 0, stored));
        EXPECT_EQ(stored->UseCount(), 1) << number; // this look's own use only
        cursor->Table()->PutRecord(stored);
    }
    // The cursor reads on as before.
    std::vector<Integer> ids;
    ASSERT_TRUE(cursor->ReadKeyRange(low.data(), 1, high.data(), 1, [&] { ids.clear(); },
                                     [&](const Byte* r) {
                                         Integer id = 0;
                                         cursor->GetField(fID, r, &id);
                                         ids.push_back(id);
                                     }));
    EXPECT_EQ(ids, (std::vector<Integer>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
}

// Several ranges read in one go give each range the records its own read gives, in key order, whatever
// the order of the ranges, on an index of one leaf (IDs) and one of several levels (names): ranges that
// share a leaf or overlap, an empty one, one beyond the last key, one from the first key, and one over
// several leaves.
TEST_F(KeyRanges, SeveralRangesReadTogetherGiveEachRangeItsOwnRecords) {
    struct TCase {
        const char* Index;
        std::vector<std::pair<std::string, std::string>> Bounds; // "" as a low bound: from the first key
    };
    const std::vector<TCase> cases = {
        {"", {{"40", "44"}, {"10", "12"}, {"43", "47"}, {"150", "149"}, {"199", "300"}, {"", "2"}, {"7", "7"}}},
        {"", {{"1", "200"}, {"100", "100"}}},
        {"ByName", {{"Other19", "Other199"}, {"SMI", "smith"}, {"Other5", "Other6"}, {"Other50", "Other52"},
                    {"Z", "ZZ"}, {"", "Jones"}, {"Other7", "Other3"}}},
        {"ByName", {{"Other1", "Other3"}}},
    };
    bool byName = false;
    auto bound = [&](const std::string& text, std::vector<Byte>& into) -> const Byte* {
        if (text.empty()) return nullptr;
        into.assign(record.size(), 0);
        cursor->ClearRecord(into.data());
        if (byName)
            cursor->PutField(fName, into.data(), text.c_str());
        else
            SetID(*cursor, into.data(), std::stoi(text));
        return into.data();
    };
    auto name = [&](const Byte* r) {
        Integer id = -1;
        char text[41] = {};
        if (!cursor->GetField(fID, r, &id)) id = -1;
        cursor->GetField(fName, r, text);
        return std::to_string(id) + ":" + text;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        byName = *c.Index != 0;
        if (byName)
            cursor->SetIndexName(c.Index);
        else
            cursor->SetIndexPos(0);
        std::vector<std::vector<Byte>> images(2 * c.Bounds.size());
        std::vector<TDataCursor::TKeyBounds> ranges;
        std::vector<std::vector<std::string>> expected;
        for (std::size_t r = 0; r < c.Bounds.size(); ++r) {
            const Byte* low = bound(c.Bounds[r].first, images[2 * r]);
            const Byte* high = bound(c.Bounds[r].second, images[2 * r + 1]);
            ranges.push_back({low, low ? 1 : 0, high, 1});
            std::vector<std::string> seen;
            ASSERT_TRUE(cursor->ReadKeyRange(low, low ? 1 : 0, high, 1, [&] { seen.clear(); },
                                             [&](const Byte* rec) { seen.push_back(name(rec)); }));
            expected.push_back(seen);
        }
        std::vector<std::vector<std::string>> seen;
        int starts = 0;
        ASSERT_TRUE(cursor->ReadKeyRanges(
            ranges, [&] { ++starts, seen.assign(ranges.size(), {}); },
            [&](std::size_t range, const Byte* rec) {
                ASSERT_LT(range, ranges.size());
                seen[range].push_back(name(rec));
            }));
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(seen, expected);
    }
    // The cases above do cover what they mean to: ranges that find records, and one that finds none.
    cursor->SetIndexName("ByName");
    byName = true;
    std::vector<std::vector<Byte>> images(2);
    const Byte* low = bound("Other50", images[0]);
    const Byte* high = bound("Other52", images[1]);
    std::vector<std::string> seen;
    ASSERT_TRUE(cursor->ReadKeyRanges({{low, 1, high, 1}, {high, 1, low, 1}}, [&] { seen.clear(); },
                                      [&](std::size_t range, const Byte* rec) {
                                          seen.push_back(std::to_string(range) + "/" + name(rec));
                                      }));
    EXPECT_EQ(seen, (std::vector<std::string>{"0/50:Other50", "0/51:Other51", "0/52:Other52"}));

    // Under a filter the ranges are not read so.
    const Cardinal filter = cursor->AddFilter(nullptr, "ID <> 3", nullptr, true, {}, false, true, false, false);
    cursor->ActivateFilter(filter);
    EXPECT_FALSE(cursor->ReadKeyRanges({{low, 1, high, 1}}, [] {}, [](std::size_t, const Byte*) {}));
    cursor->DropFilter(filter);
}

} // namespace

TEST_F(KeyRanges, ARangesReaderThatNamesTheOffsetsItReadsGetsTheSameRecords) {
    // The offsets only choose what memory is asked for ahead: any list, sensible or not, hands over the
    // records that a read without one hands over, in the same order.
    cursor->SetIndexName("ByName");
    const std::vector<std::pair<const char*, const char*>> bounds = {
        {"Other1", "Other99"}, {"SMI", "smith"}, {"Other50", "Other52"}, {"Z", "ZZ"}};
    std::vector<TDataCursor::TKeyBounds> ranges;
    std::vector<std::vector<Byte>> keys(2 * bounds.size(), std::vector<Byte>(record.size(), 0));
    for (std::size_t r = 0; r < bounds.size(); ++r) {
        for (int end = 0; end < 2; ++end) {
            Byte* key = keys[2 * r + std::size_t(end)].data();
            cursor->ClearRecord(key);
            cursor->PutField(fName, key, end == 0 ? bounds[r].first : bounds[r].second);
        }
        ranges.push_back({keys[2 * r].data(), 1, keys[2 * r + 1].data(), 1});
    }
    auto read = [&](const std::vector<Integer>& offsets) {
        std::vector<std::string> seen;
        EXPECT_TRUE(cursor->ReadKeyRanges(
            ranges, [&] { seen.clear(); },
            [&](std::size_t range, const Byte* rec) {
                Integer id = -1;
                if (!cursor->GetField(fID, rec, &id)) id = -1;
                seen.push_back(std::to_string(range) + "/" + std::to_string(id));
            },
            offsets));
        return seen;
    };
    const std::vector<std::string> whole = read({});
    ASSERT_GT(whole.size(), 100u);
    const Integer size = cursor->RecordSize();
    const std::vector<std::vector<Integer>> lists = {
        {0}, {1}, {size - 1}, {0, 0, 64, 63, 65}, {-7}, {size}, {size + 100}, {size - 1, 1, size / 2}};
    for (const std::vector<Integer>& offsets : lists) {
        SCOPED_TRACE(testing::PrintToString(offsets));
        EXPECT_EQ(read(offsets), whole);
    }
}
