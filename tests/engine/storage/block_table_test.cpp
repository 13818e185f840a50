#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/storage/block_table.h"

namespace {

TBuffer* Fake(Integer n) {
    return reinterpret_cast<TBuffer*>(std::uintptr_t(n) * 16);
}

// Random inserts and removals, with block numbers drawn from a small range so that probe runs collide,
// wrap around the end of the array and are shifted back on removal, against a map of the same entries.
TEST(BlockTable, AgreesWithAMapThroughInsertsAndRemovals) {
    for (Integer range : {20, 300, 5000}) {
        SCOPED_TRACE(range);
        TBlockTable table;
        std::map<Integer, TBuffer*> model;
        std::mt19937 random{Cardinal(range)};
        for (int step = 0; step < 20000; ++step) {
            Integer n = Integer(random() % Cardinal(range)) + 1;
            auto it = model.find(n);
            if (it == model.end()) {
                table.Insert(n, Fake(n + step));
                model[n] = Fake(n + step);
            } else if (random() % 2) {
                EXPECT_FALSE(table.Erase(n, Fake(-1))) << "another buffer's entry stays";
                EXPECT_TRUE(table.Erase(n, it->second));
                model.erase(it);
            }
            if (step % 97 == 0) {
                ASSERT_EQ(table.Size(), model.size());
                for (Integer k = 1; k <= range; ++k) {
                    auto m = model.find(k);
                    ASSERT_EQ(table.Find(k), m == model.end() ? nullptr : m->second) << k;
                }
            }
        }
        table.Clear();
        EXPECT_EQ(table.Size(), 0u);
        EXPECT_EQ(table.Find(1), nullptr);
        EXPECT_FALSE(table.Erase(1, Fake(1)));
    }
}

// A table of a large cache's size (many growths, a wide home range): block numbers scattered over a file
// three times the table, then every other one removed and others entered in their place, against a map.
TEST(BlockTable, LargeTableAgreesWithAMap) {
    TBlockTable table;
    std::map<Integer, TBuffer*> model;
    std::mt19937 random{7};
    const Cardinal range = 450000;
    while (model.size() < 150000) {
        const Integer n = Integer(random() % range) + 1;
        if (model.emplace(n, Fake(n)).second) table.Insert(n, Fake(n));
    }
    bool drop = false;
    for (auto it = model.begin(); it != model.end();) {
        drop = !drop;
        if (!drop) {
            ++it;
            continue;
        }
        ASSERT_TRUE(table.Erase(it->first, it->second));
        it = model.erase(it);
    }
    for (int added = 0; added < 40000;) {
        const Integer n = Integer(random() % range) + 1;
        if (model.emplace(n, Fake(n + 1)).second) {
            table.Insert(n, Fake(n + 1));
            ++added;
        }
    }
    ASSERT_EQ(table.Size(), model.size());
    for (Integer k = 1; k <= Integer(range); ++k) {
        auto m = model.find(k);
        ASSERT_EQ(table.Find(k), m == model.end() ? nullptr : m->second) << k;
    }
}

TEST(BlockTable, EmptyTableFindsNothing) {
    TBlockTable table;
    EXPECT_EQ(table.Find(7), nullptr);
    EXPECT_FALSE(table.Erase(7, Fake(7)));
    table.Insert(7, Fake(7));
    EXPECT_EQ(table.Find(7), Fake(7));
    EXPECT_EQ(table.Find(8), nullptr);
}

} // namespace
