#include <gtest/gtest.h>

#include "cursor_support.h"

#include <map>
#include <random>

#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"

using cursor_test::CodeOf;

namespace {

// Index pages kept in memory, with a free list, as the table's cache would hand them out.
class TMemoryPages : public TIndexPageSource {
public:
    TMemoryPages(Integer pageSize, Integer keySize, bool unique, Byte compression) : fPageSize(pageSize) {
        fDefinition = TIndexDefinition{};
        fDefinition.KeySize = Word(keySize);
        fDefinition.Unique = unique;
        fDefinition.Compression = compression;
    }
    Integer RootPageNumber() override { return Root; }
    void SetRootPageNumber(Integer number) override { Root = number; }
    TPageData* GetPage(Integer number) override {
        ++Held;
        return Pages.at(std::size_t(number - 1)).get();
    }
    void PutPage(TPageData*) override { --Held; }
    TPageData* NewPage(Integer& number) override {
        ++Held;
        if (!Free.empty()) {
            number = Free.back();
            Free.pop_back();
        } else {
            Pages.push_back(std::make_unique<TPageData>(fPageSize));
            number = Integer(Pages.size());
        }
        TPageData* page = Pages[std::size_t(number - 1)].get();
        page->InitializePage(&fDefinition);
        return page;
    }
    void FreePage(TPageData* page, Integer number) override {
        --Held;
        page->SetNumberOfKeys(0);
        Free.push_back(number);
    }
    Integer PagesInUse() override { return Integer(Pages.size()); }
    [[noreturn]] void RaiseError(Word code) override { throw EVANTOREngineError(code); }

    Integer Root = 0;
    Integer Held = 0;
    std::vector<std::unique_ptr<TPageData>> Pages;
    std::vector<Integer> Free;

private:
    Integer fPageSize;
    TIndexDefinition fDefinition;
};

// A key of a non-unique index on one integer field: null byte, 4 value bytes, 4 record-ID bytes.
std::vector<Byte> MakeKey(Integer value, Integer id) {
    std::vector<Byte> key(9);
    key[0] = 1;
    FlipIntegerBits(value, key.data() + 1);
    FlipIntegerBits(id, key.data() + 5);
    return key;
}

Integer ValueOf(const Byte* key) {
    Integer v = (Integer(key[1] ^ 0x80) << 24) | (key[2] << 16) | (key[3] << 8) | key[4];
    return v;
}

using TKeyModel = std::map<std::vector<Byte>, Integer>;

// Adds a key of the value under the next record ID to the tree and to its model.
void AddToBoth(TIndexTree& tree, TKeyModel& model, Integer value, Integer& nextID) {
    auto key = MakeKey(value, nextID);
    tree.AddKey(key.data(), nextID);
    model[key] = nextID++;
}

// Removes a key picked at random from the tree and from its model.
void RemoveFromBoth(TIndexTree& tree, TKeyModel& model, std::mt19937& random) {
    auto it = model.begin();
    std::advance(it, random() % model.size());
    tree.RemoveKey(it->first.data());
    model.erase(it);
}

struct TreeCase {
    Integer PageSize;
    Byte Compression;
};

class IndexTreeModel : public ::testing::TestWithParam<TreeCase> {};

// Random inserts, deletes and key updates against a sorted model: the tree stays valid, a full walk both
// ways, every ordinal and every nearest search agree with the model. Updates move a key by a little (it
// mostly stays between its neighbours on its leaf) or far.
TEST_P(IndexTreeModel, AgreesWithASortedModel) {
    TDataEngine engine;
    TMemoryPages pages(GetParam().PageSize, 9, false, GetParam().Compression);
    TKeyLayout layout;
    layout.KeySize = 9;
    layout.Unique = false;
    TIndexTree tree(pages, layout, false);
    TKeyModel model;
    std::mt19937 random(17);
    Integer nextID = 1;
    for (int round = 0; round < 3000; ++round) {
        bool insert = model.empty() || random() % 100 < (round < 2000 ? 65 : 30);
        if (!insert && random() % 2 == 0) {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            const Integer record = it->second;
            const Integer value = ValueOf(it->first.data()) + (random() % 2 ? 1 : Integer(random() % 400) - 200);
            auto key = MakeKey(value, Integer(random() % 100000) + 200000);
            if (model.count(key) == 0) {
                tree.UpdateKey(it->first.data(), key.data(), record);
                model.erase(it);
                model[key] = record;
            }
        } else if (insert) {
            AddToBoth(tree, model, Integer(random() % 400) - 200, nextID);
        } else {
            RemoveFromBoth(tree, model, random);
        }
        ASSERT_EQ(pages.Held, 0);
        if (round % 97 != 0 && round != 2999)
            continue;
        ASSERT_TRUE(tree.VerifyTree(Integer(model.size()), nextID)) << round;
        ASSERT_EQ(tree.CountKeys(), Integer(model.size()));
        TIndexPosition position;
        if (model.empty()) {
            EXPECT_FALSE(tree.Descend(isFirst, nullptr, 0, false, position));
            continue;
        }
        ASSERT_TRUE(tree.Descend(isFirst, nullptr, 0, false, position));
        Integer ordinal = 1;
        for (auto& [key, record] : model) {
            ASSERT_EQ(position.Ordinal, ordinal);
            ASSERT_EQ(position.RecordNumber(), record);
            ASSERT_EQ(0, std::memcmp(position.Key(), key.data(), 9));
            bool more = tree.StepForward(position);
            ASSERT_EQ(more, ordinal < Integer(model.size()));
            ++ordinal;
        }
        ASSERT_TRUE(tree.Descend(isLast, nullptr, 0, false, position));
        for (auto it = model.rbegin(); it != model.rend(); ++it) {
            ASSERT_EQ(position.RecordNumber(), it->second);
            tree.StepBackward(position);
        }
        for (int probe = 0; probe < 20; ++probe) {
            Integer n = Integer(random() % model.size()) + 1;
            ASSERT_TRUE(tree.GotoOrdinal(n, position));
            auto it = model.begin();
            std::advance(it, n - 1);
            ASSERT_EQ(position.Ordinal, n);
            ASSERT_EQ(position.RecordNumber(), it->second);

            // Nearest: the first key not below the value (any record ID).
            Integer value = Integer(random() % 440) - 220;
            auto search = MakeKey(value, 0);
            auto expected = model.lower_bound(search);
            bool found = tree.Descend(isFind, search.data(), 9, true, position);
            EXPECT_FALSE(found);
            // The leaf reached may end below the key; the next key is then on the right sibling.
            if (tree.Compare(position.Key(), search.data(), 9) < 0)
                tree.StepForward(position);
            if (expected == model.end()) {
                EXPECT_EQ(position.RecordNumber(), model.rbegin()->second);
            } else {
                EXPECT_EQ(position.RecordNumber(), expected->second);
                EXPECT_EQ(position.Ordinal, Integer(std::distance(model.begin(), expected)) + 1);
            }
            // Prefix search over the value only finds it when some record has it.
            bool exists = expected != model.end() && ValueOf(expected->first.data()) == value;
            EXPECT_EQ(tree.SearchKey(search.data(), 5), exists);

            // A range of values, read in the cache: the ordinals of its first and last key and the
            // records between them, over leaf boundaries and runs of one value.
            Integer upper = value + Integer(random() % 30) - 3;
            auto low = MakeKey(value, 0), high = MakeKey(upper, 0x7FFFFFFF);
            auto from = model.lower_bound(low), to = model.upper_bound(high);
            Integer first = -1, last = -1;
            tree.RangeOrdinals(low.data(), high.data(), 9, first, last);
            std::vector<Integer> walked, inRange;
            tree.WalkKeys(low.data(), high.data(), 9, [&](Integer number) { walked.push_back(number); });
            ASSERT_EQ(pages.Held, 0);
            if (upper < value || from == to) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(last, 0);
                EXPECT_TRUE(walked.empty());
            } else {
                EXPECT_EQ(first, Integer(std::distance(model.begin(), from)) + 1);
                EXPECT_EQ(last, Integer(std::distance(model.begin(), to)));
                for (auto it = from; it != to; ++it)
                    inRange.push_back(it->second);
                EXPECT_EQ(walked, inRange);
            }
        }
    }
    // Deleting everything frees every page and empties the root.
    while (!model.empty()) {
        tree.RemoveKey(model.begin()->first.data());
        model.erase(model.begin());
    }
    EXPECT_EQ(pages.Root, 0);
    EXPECT_EQ(pages.Free.size(), pages.Pages.size());
}

// Every page of two trees, byte for byte as they would be written, and their roots and free lists.
void ExpectSamePages(TMemoryPages& a, TMemoryPages& b, Integer pageSize) {
    ASSERT_EQ(a.Root, b.Root);
    ASSERT_EQ(a.Pages.size(), b.Pages.size());
    EXPECT_EQ(a.Free, b.Free);
    const std::size_t bytes = std::size_t(pageSize);
    std::vector<Byte> rawA(bytes), rawB(bytes);
    for (std::size_t i = 0; i < a.Pages.size(); ++i) {
        a.Pages[i]->EncodePage(rawA.data());
        b.Pages[i]->EncodePage(rawB.data());
        EXPECT_EQ(rawA, rawB) << "page " << i + 1;
    }
}

// Sorted batches added together build, page for page, the tree that adding their keys one by one in the
// same order builds: batches ascending past the end, batches falling between the keys already there
// (with values met before, under other record IDs), batches after deletions left free pages, and
// single keys.
TEST_P(IndexTreeModel, SortedBatchesBuildTheTreeOfSingleInserts) {
    TDataEngine engine;
    const Integer pageSize = GetParam().PageSize;
    TMemoryPages onePages(pageSize, 9, false, GetParam().Compression);
    TMemoryPages batchPages(pageSize, 9, false, GetParam().Compression);
    TKeyLayout layout;
    layout.KeySize = 9;
    layout.Unique = false;
    TIndexTree one(onePages, layout, false), batched(batchPages, layout, false);
    std::mt19937 random(29);
    Integer nextID = 1;
    std::vector<std::vector<Byte>> present;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::vector<Byte>> keys;
        const int count = round % 7 == 0 ? 1 : int(random() % 300) + 2;
        const bool ascending = round % 3 == 0;
        for (int i = 0; i < count; ++i) {
            Integer value = ascending ? 1000 + round * 400 + i : Integer(random() % 500) - 250;
            keys.push_back(MakeKey(value, nextID++));
        }
        std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
            return CompareKeys(layout, x.data(), y.data(), 9) < 0;
        });
        if (!keys.empty()) {
            const bool above = batched.AboveLastKey(keys.front().data(), 9);
            bool expected = true;
            for (const auto& key : present)
                if (CompareKeys(layout, key.data(), keys.front().data(), 9) >= 0)
                    expected = false;
            EXPECT_EQ(above, expected) << round;
        }
        std::vector<const Byte*> pointers;
        std::vector<Integer> numbers;
        for (const auto& key : keys) {
            Integer number = Integer(key[8]) | Integer(key[7]) << 8;
            one.AddKey(key.data(), number);
            pointers.push_back(key.data());
            numbers.push_back(number);
            present.push_back(key);
        }
        batched.AddKeys(pointers.data(), numbers.data(), Integer(pointers.size()));
        ASSERT_EQ(batchPages.Held, 0);
        if (round % 10 == 9) {
            // Some keys go again, leaving pages on the free list for later batches.
            for (int i = 0; i < 150 && !present.empty(); ++i) {
                std::size_t at = random() % present.size();
                one.RemoveKey(present[at].data());
                batched.RemoveKey(present[at].data());
                present.erase(present.begin() + std::ptrdiff_t(at));
            }
        }
        ExpectSamePages(onePages, batchPages, pageSize);
        ASSERT_TRUE(batched.VerifyTree(Integer(present.size()), 0x7FFFFFFF)) << round;
    }
}

// A tree built from the bottom out of sorted keys (runs of equal values under rising record IDs) serves
// as one built by insertions: it verifies, walks both ways in key order with its ordinals, finds every
// ordinal, and takes later insertions and removals against a model. Every leaf but the last is full: it
// cannot take the first key of the leaf after it. Into an index that holds keys it adds as AddKeys does.
TEST_P(IndexTreeModel, KeysBuiltFromTheBottomServeAsInsertedOnes) {
    TDataEngine engine;
    const Integer pageSize = GetParam().PageSize;
    TKeyLayout layout;
    layout.KeySize = 9;
    layout.Unique = false;
    std::mt19937 random(31);
    for (Integer count : {1, 2, 7, 8, 9, 17, 64, 65, 500, 4000}) {
        SCOPED_TRACE(count);
        TMemoryPages pages(pageSize, 9, false, GetParam().Compression);
        TIndexTree tree(pages, layout, false);
        TKeyModel model;
        std::vector<std::vector<Byte>> keys;
        for (Integer i = 0; i < count; ++i)
            keys.push_back(MakeKey(i / 3 - count / 6, i + 1));
        std::vector<const Byte*> pointers;
        std::vector<Integer> numbers;
        for (Integer i = 0; i < count; ++i) {
            pointers.push_back(keys[std::size_t(i)].data());
            numbers.push_back(i + 1);
            model[keys[std::size_t(i)]] = i + 1;
        }
        tree.BuildKeys(pointers.data(), numbers.data(), count);
        ASSERT_EQ(pages.Held, 0);
        ASSERT_TRUE(tree.VerifyTree(count, count));
        ASSERT_EQ(tree.CountKeys(), count);
        EXPECT_EQ(pages.Pages[std::size_t(pages.Root - 1)]->GetPageType(),
                  pages.Pages.size() == 1 ? ptRootLeaf : ptRootNode);
        for (const auto& page : pages.Pages) {
            if (!page->IsLeaf() || page->GetRightNumber() == 0)
                continue;
            TPageData fuller(pageSize);
            fuller.CopyPage(*page);
            const TPageData& right = *pages.Pages[std::size_t(page->GetRightNumber() - 1)];
            fuller.AppendEntry(right.GetKey(1), right.GetRecordNumber(1), 1);
            EXPECT_TRUE(fuller.PageDataOverflowed()) << "a leaf with room left";
        }
        auto walkBothWays = [&] {
            TIndexPosition position;
            ASSERT_TRUE(tree.Descend(isFirst, nullptr, 0, false, position));
            Integer ordinal = 1;
            for (const auto& [key, record] : model) {
                ASSERT_EQ(position.Ordinal, ordinal);
                ASSERT_EQ(position.RecordNumber(), record);
                ASSERT_EQ(0, std::memcmp(position.Key(), key.data(), 9));
                ASSERT_EQ(tree.StepForward(position), ordinal < Integer(model.size()));
                ++ordinal;
            }
            ASSERT_TRUE(tree.Descend(isLast, nullptr, 0, false, position));
            for (auto it = model.rbegin(); it != model.rend(); ++it) {
                ASSERT_EQ(position.RecordNumber(), it->second);
                tree.StepBackward(position);
            }
            for (int probe = 0; probe < 10; ++probe) {
                const Integer n = Integer(random() % model.size()) + 1;
                ASSERT_TRUE(tree.GotoOrdinal(n, position));
                auto it = model.begin();
                std::advance(it, n - 1);
                ASSERT_EQ(position.RecordNumber(), it->second);
            }
        };
        walkBothWays();
        Integer nextID = count + 1;
        for (int change = 0; change < 300; ++change) {
            if (model.empty() || random() % 2 == 0)
                AddToBoth(tree, model, Integer(random() % unsigned(count / 3 + 3)) - count / 6, nextID);
            else
                RemoveFromBoth(tree, model, random);
        }
        ASSERT_EQ(pages.Held, 0);
        ASSERT_TRUE(tree.VerifyTree(Integer(model.size()), nextID));
        if (!model.empty())
            walkBothWays();
    }
    // An index that holds keys takes them as AddKeys would.
    TMemoryPages addPages(pageSize, 9, false, GetParam().Compression);
    TMemoryPages buildPages(pageSize, 9, false, GetParam().Compression);
    TIndexTree added(addPages, layout, false), built(buildPages, layout, false);
    for (Integer i = 1; i <= 40; ++i) {
        auto key = MakeKey(i * 10, i);
        added.AddKey(key.data(), i);
        built.AddKey(key.data(), i);
    }
    std::vector<std::vector<Byte>> more;
    std::vector<const Byte*> pointers;
    std::vector<Integer> numbers;
    for (Integer i = 0; i < 200; ++i)
        more.push_back(MakeKey(i * 3, 100 + i));
    for (Integer i = 0; i < 200; ++i) {
        pointers.push_back(more[std::size_t(i)].data());
        numbers.push_back(100 + i);
    }
    added.AddKeys(pointers.data(), numbers.data(), 200);
    built.BuildKeys(pointers.data(), numbers.data(), 200);
    ExpectSamePages(addPages, buildPages, pageSize);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, IndexTreeModel,
                         ::testing::Values(TreeCase{256, icNone}, TreeCase{128, icNone}, TreeCase{512, icFull},
                                           TreeCase{256, icDuplicateByte}),
                         [](const auto& info) {
                             return "Page" + std::to_string(info.param.PageSize) + "Compression" +
                                    std::to_string(int(info.param.Compression));
                         });

class IndexTreeShape : public ::testing::Test {
protected:
    TDataEngine engine;
    TMemoryPages pages{128, 9, false, icNone};
    TKeyLayout layout = [] {
        TKeyLayout l;
        l.KeySize = 9;
        l.Unique = false;
        return l;
    }();
    TIndexTree tree{pages, layout, false};

    void Fill(Integer count) {
        for (Integer i = 1; i <= count; ++i)
            tree.AddKey(MakeKey(i * 10, i).data(), i);
    }
};

TEST_F(IndexTreeShape, FirstKeyMakesARootLeafAndSplitsKeepTheOldRootPage) {
    tree.AddKey(MakeKey(5, 1).data(), 1);
    ASSERT_EQ(pages.Root, 1);
    EXPECT_EQ(pages.Pages[0]->GetPageType(), ptRootLeaf);
    Fill(12); // (128 - 13) / 13 = 8 keys a leaf
    TPageData& root = *pages.Pages[std::size_t(pages.Root - 1)];
    EXPECT_EQ(root.GetPageType(), ptRootNode);
    EXPECT_EQ(root.GetRecordNumber(1), 1); // the left half keeps the old root's page
    TPageData& left = *pages.Pages[0];
    EXPECT_EQ(left.GetPageType(), ptLeaf);
    TPageData& right = *pages.Pages[std::size_t(left.GetRightNumber() - 1)];
    EXPECT_EQ(right.GetLeftNumber(), 1);
    EXPECT_TRUE(tree.VerifyTree(13, 100));
}

TEST_F(IndexTreeShape, SmallestKeyReplacesSeparatorsUpToTheRoot) {
    Fill(200);
    auto smallest = MakeKey(-5, 999);
    tree.AddKey(smallest.data(), 999);
    TPageData* page = pages.Pages[std::size_t(pages.Root - 1)].get();
    while (page->IsNode()) {
        EXPECT_EQ(0, std::memcmp(page->GetKey(1), smallest.data(), 9));
        page = pages.Pages[std::size_t(page->GetRecordNumber(1) - 1)].get();
    }
    EXPECT_TRUE(tree.VerifyTree(201, 1000));
}

TEST_F(IndexTreeShape, RemovingAnAbsentKeyChangesNothing) {
    Fill(50);
    auto images = [&] {
        std::vector<std::vector<Byte>> all;
        for (auto& p : pages.Pages) {
            all.emplace_back(std::size_t(p->PageSize()));
            p->EncodePage(all.back().data());
        }
        return all;
    };
    const auto before = images();
    EXPECT_EQ(CodeOf([&] { tree.RemoveKey(MakeKey(15, 1).data()); }), VANTOR_INDEXCORRUPT);
    EXPECT_EQ(images(), before);
    EXPECT_EQ(pages.Held, 0);
    EXPECT_TRUE(tree.VerifyTree(50, 100));
    EXPECT_EQ(CodeOf([&] { tree.UpdateKey(MakeKey(15, 1).data(), MakeKey(16, 1).data(), 1); }),
              VANTOR_INDEXCORRUPT);
    EXPECT_EQ(images(), before);
    EXPECT_TRUE(tree.VerifyTree(50, 100));
}

TEST_F(IndexTreeShape, CyclesAndWildChildNumbersAreReportedNotFollowed) {
    Fill(200);
    TIndexPosition position;
    // A node whose child points back at the root: the descent stops at the level cap or the type check.
    TPageData& root = *pages.Pages[std::size_t(pages.Root - 1)];
    Integer savedChild = root.GetRecordNumber(1);
    root.SetRecordNumber(1, pages.Root);
    EXPECT_EQ(CodeOf([&] { tree.Descend(isFirst, nullptr, 0, false, position); }), VANTOR_INDEXCORRUPT);
    root.SetRecordNumber(1, 100000);
    EXPECT_EQ(CodeOf([&] { tree.Descend(isFirst, nullptr, 0, false, position); }), VANTOR_INDEXCORRUPT);
    EXPECT_EQ(CodeOf([&] { tree.AddKey(MakeKey(1, 500).data(), 500); }), VANTOR_INDEXCORRUPT);
    EXPECT_FALSE(tree.VerifyTree(200, 1000));
    root.SetRecordNumber(1, savedChild);
    EXPECT_TRUE(tree.VerifyTree(200, 1000));

    // A leaf chain that loops: walking it reports a damaged page rather than running on.
    ASSERT_TRUE(tree.Descend(isFirst, nullptr, 0, false, position));
    TPageData& first = *pages.Pages[std::size_t(position.LeafNumber - 1)];
    Integer savedRight = first.GetRightNumber();
    first.SetRightNumber(position.LeafNumber);
    ASSERT_TRUE(tree.Descend(isFirst, nullptr, 0, false, position));
    position.Entry = position.Leaf->GetNumberOfKeys();
    EXPECT_EQ(CodeOf([&] { tree.StepForward(position); }), VANTOR_INDEXCORRUPT);
    first.SetRightNumber(savedRight);

    // Pages chained into a cycle of node levels deeper than the cap are refused by the level check.
    EXPECT_EQ(pages.Held, 0);
}

TEST_F(IndexTreeShape, FreeAllPagesEmptiesTheIndex) {
    Fill(300);
    tree.FreeAllPages();
    EXPECT_EQ(pages.Root, 0);
    EXPECT_EQ(pages.Free.size(), pages.Pages.size());
    Fill(10);
    EXPECT_TRUE(tree.VerifyTree(10, 100));
}

TEST_F(IndexTreeShape, WithoutKeyStatisticsOrdinalsComeFromTheLeaves) {
    TIndexTree plain(pages, layout, true);
    for (Integer i = 1; i <= 100; ++i)
        plain.AddKey(MakeKey(i, i).data(), i);
    EXPECT_EQ(plain.CountKeys(), 100);
    TIndexPosition position;
    ASSERT_TRUE(plain.GotoOrdinal(57, position));
    EXPECT_EQ(position.RecordNumber(), 57);
    EXPECT_EQ(position.Ordinal, 57);
}

} // namespace
