#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/storage/buffer_arena.h"
#include "platform/rtl/types.h"

namespace {

struct TPiece {
    Byte* Address;
    std::size_t Size;
    Byte Fill;
};

bool Aligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
}

// Live pieces never overlap and keep what was written into them, whatever the sizes and whether taken
// one at a time or many at once; a freed piece is handed out again for the next request of its size;
// large pieces come from the heap, also aligned.
TEST(BufferArena, PiecesAreAlignedDisjointAndReused) {
    std::mt19937 random(3);
    std::vector<TPiece> live;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t size = i % 50 == 0 ? 70000 + random() % 1000 : 1 + random() % 700;
        std::vector<void*> pieces(i % 7 == 0 ? 1 + random() % 40 : 1);
        if (pieces.size() == 1 && i % 2 == 0)
            pieces[0] = buffer_arena::Allocate(size);
        else
            buffer_arena::AllocateMany(size, pieces.size(), pieces.data());
        const Byte fill = Byte(i);
        for (void* piece : pieces) {
            auto* p = static_cast<Byte*>(piece);
            ASSERT_TRUE(Aligned(p)) << size;
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        if (random() % 3 == 0) { // free a random live piece
            const std::size_t k = random() % live.size();
            buffer_arena::Free(live[k].Address, live[k].Size);
            live.erase(live.begin() + std::ptrdiff_t(k));
        }
    }
    std::sort(live.begin(), live.end(),
              [](const TPiece& a, const TPiece& b) { return a.Address < b.Address; });
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(live[i - 1].Address + live[i - 1].Size, live[i].Address);
        }
        EXPECT_TRUE(std::all_of(live[i].Address, live[i].Address + live[i].Size,
                                [&](Byte b) { return b == live[i].Fill; }));
    }
    for (const TPiece& piece : live)
        buffer_arena::Free(piece.Address, piece.Size);

    void* first = buffer_arena::Allocate(300);
    buffer_arena::Free(first, 300);
    EXPECT_EQ(buffer_arena::Allocate(310), first); // the same 64-byte size class
    buffer_arena::Free(first, 310);
    // Pieces freed one by one come back to a request for many.
    void* three[3];
    buffer_arena::AllocateMany(200, 3, three);
    for (void* piece : three)
        buffer_arena::Free(piece, 200);
    void* again[3];
    buffer_arena::AllocateMany(250, 3, again);
    std::sort(std::begin(three), std::end(three));
    std::sort(std::begin(again), std::end(again));
    EXPECT_TRUE(std::equal(std::begin(three), std::end(three), std::begin(again)));
    for (void* piece : again)
        buffer_arena::Free(piece, 250);
}

TEST(BufferArena, ThreadsShareItSafely) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            std::vector<std::pair<Byte*, std::size_t>> mine;
            for (int i = 0; i < 5000; ++i) {
                const std::size_t size = 64 + std::size_t((i * 37 + t) % 400);
                auto* p = static_cast<Byte*>(buffer_arena::Allocate(size));
                std::memset(p, t + 1, size);
                mine.emplace_back(p, size);
                if (i % 2) {
                    auto [q, n] = mine.front();
                    if (std::any_of(q, q + n, [&](Byte b) { return b != t + 1; })) ++failures[std::size_t(t)];
                    buffer_arena::Free(q, n);
                    mine.erase(mine.begin());
                }
            }
            for (auto [q, n] : mine) {
                if (std::any_of(q, q + n, [&](Byte b) { return b != t + 1; })) ++failures[std::size_t(t)];
                buffer_arena::Free(q, n);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(BufferArena, TablesOfEverySizeHoldTheirContents) {
    for (std::size_t count : {std::size_t(10), std::size_t(1) << 20}) {
        std::vector<std::uint32_t, buffer_arena::TTableAllocator<std::uint32_t>> table(count);
        for (std::size_t i = 0; i < count; ++i)
            table[i] = std::uint32_t(i * 7);
        table.resize(count * 2, 5);
        EXPECT_EQ(table[count - 1], std::uint32_t((count - 1) * 7));
        EXPECT_EQ(table[count * 2 - 1], 5u);
    }
}

// A freed large table's mapping goes to the next table of its length, with room for what that table
// writes; past the kept limit, mappings are given back and tables still work.
TEST(BufferArena, FreedTableMappingsServeTheNextTables) {
    const std::size_t size = std::size_t(6) << 20;
    void* first = buffer_arena::AllocateTable(size);
    std::memset(first, 1, size);
    buffer_arena::FreeTable(first, size);
    auto* again = static_cast<Byte*>(buffer_arena::AllocateTable(size - 100)); // the same three huge pages
    EXPECT_EQ(again, first);
    std::memset(again, 2, size - 100);
    EXPECT_EQ(again[size - 101], 2);
    buffer_arena::FreeTable(again, size - 100);

    std::vector<Byte*> many;
    for (int i = 0; i < 12; ++i) { // 72 MB, more than is kept
        many.push_back(static_cast<Byte*>(buffer_arena::AllocateTable(size)));
        std::memset(many.back(), i, size);
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(many[std::size_t(i)][size - 1], Byte(i));
        buffer_arena::FreeTable(many[std::size_t(i)], size);
    }
    for (int i = 0; i < 12; ++i)
        many[std::size_t(i)] = static_cast<Byte*>(buffer_arena::AllocateTable(size));
    for (Byte* table : many) {
        table[0] = 3;
        buffer_arena::FreeTable(table, size);
    }
}

} // namespace
