#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "engine/storage/index_page.h"

namespace {

TIndexDefinition Index(Word keySize, bool unique, Byte compression, bool noStatistics = false) {
    TIndexDefinition d{};
    d.KeySize = keySize;
    d.Unique = unique;
    d.Compression = compression;
    d.NoKeyStatistics = noStatistics;
    return d;
}

using TKey = std::vector<Byte>;

// A leaf of sorted keys with record numbers 1000 + i, built by insertion in random order.
TPageData BuildLeaf(const TIndexDefinition& index, const std::vector<TKey>& sorted, Integer pageSize,
                    std::mt19937& random) {
    TPageData page(pageSize);
    page.InitializePage(&index);
    page.SetPageType(ptLeaf);
    std::vector<std::size_t> order(sorted.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::size_t> placed;
    for (std::size_t k : order) {
        Integer position =
            static_cast<Integer>(std::lower_bound(placed.begin(), placed.end(), k) - placed.begin());
        placed.insert(placed.begin() + position, k);
        page.InsertKey(sorted[k].data(), position);
        page.SetRecordNumber(position, static_cast<Integer>(1000 + k));
    }
    return page;
}

std::vector<TKey> RandomSortedKeys(std::mt19937& random, Integer keySize, bool unique, int count) {
    std::set<TKey> keys;
    while (static_cast<int>(keys.size()) < count) {
        TKey key(static_cast<std::size_t>(keySize), 0);
        // Shared prefixes and zero tails, so that both counts have work to do.
        const int prefix = static_cast<int>(random() % static_cast<unsigned>(keySize));
        const int tail = static_cast<int>(random() % static_cast<unsigned>(keySize));
        for (int i = 0; i < keySize; ++i)
            key[static_cast<std::size_t>(i)] =
                i < prefix / 2 ? 7 : (i >= keySize - tail ? 0 : Byte(random() % 4));
        if (!unique)
            for (int i = keySize - 4; i < keySize; ++i)
                key[static_cast<std::size_t>(i)] = Byte(random());
        keys.insert(key);
    }
    return std::vector<TKey>(keys.begin(), keys.end());
}

Integer UsedBytes(const std::vector<Byte>& raw) {
    Integer last = static_cast<Integer>(raw.size());
    while (last > PageHeaderSize && raw[static_cast<std::size_t>(last - 1)] == 0)
        --last;
    return last - PageHeaderSize;
}

TEST(IndexPage, LeafRoundTripsInEveryCompressionMode) {
    std::mt19937 random(99);
    const Integer pageSize = 4096;
    for (Byte mode = icNone; mode <= icFull; ++mode) {
        for (bool unique : {true, false}) {
            for (Word keySize : {Word(6), Word(21), Word(300)}) {
                const TIndexDefinition index = Index(keySize, unique, mode);
                const int count = std::min(40, (pageSize - PageHeaderSize) / (keySize + 4));
                const std::vector<TKey> keys = RandomSortedKeys(random, keySize, unique, count);
                TPageData page = BuildLeaf(index, keys, pageSize, random);
                const Integer incremental = page.GetCompressedSize();
                page.RecalculateTotalCompressedSize();
                EXPECT_EQ(page.GetCompressedSize(), incremental) << int(mode) << unique << keySize;

                std::vector<Byte> raw(static_cast<std::size_t>(pageSize));
                page.EncodePage(raw.data());
                if (mode != icNone) {
                    EXPECT_LE(UsedBytes(raw), page.GetCompressedSize());
                }
                TPageData back(pageSize);
                back.InitializePage(&index);
                ASSERT_TRUE(back.DecodePage(raw.data())) << int(mode) << unique << keySize;
                ASSERT_EQ(back.GetNumberOfKeys(), count);
                for (int n = 1; n <= count; ++n) {
                    EXPECT_EQ(TKey(back.GetKey(n), back.GetKey(n) + keySize),
                              keys[static_cast<std::size_t>(n - 1)]);
                    EXPECT_EQ(back.GetRecordNumber(n), 1000 + n - 1);
                }
                // Deleting every other key keeps the compressed size right and still round trips.
                for (Integer n = count / 2 * 2; n >= 2; n -= 2) {
                    Integer position = n;
                    back.DeleteKey(position);
                }
                const Integer afterDelete = back.GetCompressedSize();
                back.RecalculateTotalCompressedSize();
                EXPECT_EQ(back.GetCompressedSize(), afterDelete);
                back.EncodePage(raw.data());
                TPageData again(pageSize);
                again.InitializePage(&index);
                ASSERT_TRUE(again.DecodePage(raw.data()));
                EXPECT_EQ(again.GetNumberOfKeys(), count - count / 2);
                for (int n = 1; n <= again.GetNumberOfKeys(); ++n)
                    EXPECT_EQ(TKey(again.GetKey(n), again.GetKey(n) + keySize),
                              keys[static_cast<std::size_t>(2 * n - 2)]);
            }
        }
    }
}

// Moving the tail of a page to another (a split) in one piece leaves both pages as moving the entries one
// by one (delete here, insert there) does: the same encoded bytes, compressed sizes and counts, for leaves
// in every compression mode and for nodes with their lower-key counts.
TEST(IndexPage, MovingATailEqualsMovingEntryByEntry) {
    std::mt19937 random(7);
    const Integer pageSize = 4096;
    for (Byte mode = icNone; mode <= icFull; ++mode) {
        for (bool unique : {true, false}) {
            for (bool node : {false, true}) {
                const Word keySize = 21;
                const TIndexDefinition index = Index(keySize, unique, mode);
                const int count = 40;
                const std::vector<TKey> keys = RandomSortedKeys(random, keySize, unique, count);
                TPageData bulk = BuildLeaf(index, keys, pageSize, random);
                if (node) {
                    bulk.SetPageType(ptNode);
                    for (Integer n = 1; n <= count; ++n)
                        bulk.SetLowerKeyCount(n, 3 * n);
                }
                bulk.RecalculateTotalCompressedSize();
                TPageData single(pageSize);
                single.CopyPage(bulk);
                for (Integer first : {Integer(count / 2 + 1), Integer(1), Integer(count)}) {
                    TPageData bulkFrom(pageSize), singleFrom(pageSize);
                    bulkFrom.CopyPage(bulk);
                    singleFrom.CopyPage(single);
                    TPageData bulkTo(pageSize), singleTo(pageSize);
                    for (TPageData* to : {&bulkTo, &singleTo}) {
                        to->InitializePage(&index);
                        to->SetPageType(node ? ptNode : ptLeaf);
                    }
                    bulkFrom.MoveEntriesTo(first, bulkTo);
                    for (Integer i = 0; first <= singleFrom.GetNumberOfKeys(); ++i) {
                        TKey key(singleFrom.GetKey(first), singleFrom.GetKey(first) + keySize);
                        const Integer number = singleFrom.GetRecordNumber(first);
                        const Integer lower = singleFrom.GetLowerKeyCount(first);
                        Integer position = i;
                        singleTo.InsertKey(key.data(), position);
                        singleTo.SetRecordNumber(position, number);
                        singleTo.SetLowerKeyCount(position, lower);
                        Integer at = first;
                        singleFrom.DeleteKey(at);
                    }
                    for (auto [a, b] : {std::pair{&bulkFrom, &singleFrom}, std::pair{&bulkTo, &singleTo}}) {
                        a->RecalculateTotalCompressedSize();
                        b->RecalculateTotalCompressedSize();
                        ASSERT_EQ(a->GetNumberOfKeys(), b->GetNumberOfKeys());
                        EXPECT_EQ(a->GetCompressedSize(), b->GetCompressedSize());
                        EXPECT_EQ(a->GetTotalLowerKeyCount(), b->GetTotalLowerKeyCount());
                        std::vector<Byte> rawA(static_cast<std::size_t>(pageSize)), rawB(rawA.size());
                        a->EncodePage(rawA.data());
                        b->EncodePage(rawB.data());
                        EXPECT_EQ(rawA, rawB) << int(mode) << unique << node << " from " << first;
                    }
                }
            }
        }
    }
}

// Entries appended after the last one leave the page as inserting each at the end and setting its numbers
// does: the same encoded bytes, compressed size (kept without a recount) and first changed entry, for
// leaves in every compression mode and for nodes with and without key statistics, appended to an empty
// page and behind entries read back from a rendering.
TEST(IndexPage, AppendingEqualsInsertingAtTheEnd) {
    std::mt19937 random(23);
    const Integer pageSize = 4096;
    for (Byte mode = icNone; mode <= icFull; ++mode) {
        for (bool unique : {true, false}) {
            for (Byte type : {ptLeaf, ptNode}) {
                for (bool noStatistics : {false, true}) {
                    const Word keySize = 21;
                    const TIndexDefinition index = Index(keySize, unique, mode, noStatistics);
                    const std::vector<TKey> keys = RandomSortedKeys(random, keySize, unique, 60);
                    TPageData inserted(pageSize), appended(pageSize);
                    for (TPageData* page : {&inserted, &appended}) {
                        page->InitializePage(&index);
                        page->SetPageType(type);
                    }
                    for (std::size_t k = 0; k < keys.size(); ++k) {
                        const Integer number = Integer(1000 + k), lower = Integer(3 * k + 1);
                        if (k == 20) {
                            // The next entries go behind entries decoded from the page's rendering.
                            std::vector<Byte> raw(static_cast<std::size_t>(pageSize));
                            appended.EncodePage(raw.data());
                            ASSERT_TRUE(appended.DecodePage(raw.data()));
                            inserted.EncodePage(raw.data());
                            ASSERT_TRUE(inserted.DecodePage(raw.data()));
                        }
                        Integer position = inserted.GetNumberOfKeys();
                        inserted.InsertKey(keys[k].data(), position);
                        inserted.SetRecordNumber(position, number);
                        inserted.SetLowerKeyCount(position, lower);
                        appended.AppendEntry(keys[k].data(), number, lower);
                        const std::string where = std::to_string(mode) + " " + std::to_string(unique) + " " +
                                                  std::to_string(type) + " " + std::to_string(noStatistics) +
                                                  " key " + std::to_string(k);
                        ASSERT_EQ(appended.GetNumberOfKeys(), inserted.GetNumberOfKeys()) << where;
                        ASSERT_EQ(appended.GetCompressedSize(), inserted.GetCompressedSize()) << where;
                        ASSERT_EQ(appended.FirstChangedEntry(), inserted.FirstChangedEntry()) << where;
                        ASSERT_EQ(appended.PageDataOverflowed(), inserted.PageDataOverflowed()) << where;
                    }
                    const Integer kept = appended.GetCompressedSize();
                    appended.RecalculateTotalCompressedSize();
                    EXPECT_EQ(appended.GetCompressedSize(), kept);
                    EXPECT_EQ(appended.GetTotalLowerKeyCount(), inserted.GetTotalLowerKeyCount());
                    std::vector<Byte> rawA(static_cast<std::size_t>(pageSize)), rawB(rawA.size());
                    appended.EncodePage(rawA.data());
                    inserted.EncodePage(rawB.data());
                    EXPECT_EQ(rawA, rawB) << int(mode) << unique << int(type) << noStatistics;
                }
            }
        }
    }
}

// A cached page is decoded again and again over the entries of other pages: every byte of every entry
// (keys, numbers, counts) must come out as a fresh page decodes it, whatever the page held before, in
// every mode, for keys around the sizes that are copied in pieces of 4, 8, 16 and 32 bytes.
TEST(IndexPage, DecodingOverAnotherPagesEntriesGivesTheSameEntries) {
    std::mt19937 random(7);
    const Integer pageSize = 4096;
    for (Byte mode = icNone; mode <= icFull; ++mode)
        for (bool unique : {true, false})
            for (Word keySize : {Word(5), Word(9), Word(14), Word(17), Word(33), Word(68), Word(70)}) {
                const TIndexDefinition index = Index(keySize, unique, mode);
                const int count = std::min(60, (pageSize - PageHeaderSize) / (keySize + 4));
                std::vector<Byte> raw(static_cast<std::size_t>(pageSize));
                BuildLeaf(index, RandomSortedKeys(random, keySize, unique, count), pageSize, random)
                    .EncodePage(raw.data());
                // The page held bytes of all ones before (a data page's raw area): a decode that leaves
                // a byte of an entry unset shows it.
                std::vector<Byte> ones(raw.size(), 0xFF);
                ones[0] = ptData;
                TPageData used(pageSize);
                used.InitializePage(&index);
                ASSERT_TRUE(used.DecodePage(ones.data()));
                ASSERT_TRUE(used.DecodePage(raw.data())) << int(mode) << unique << keySize;
                TPageData fresh(pageSize);
                fresh.InitializePage(&index);
                ASSERT_TRUE(fresh.DecodePage(raw.data()));
                ASSERT_EQ(used.GetNumberOfKeys(), fresh.GetNumberOfKeys());
                const std::size_t bytes = std::size_t(fresh.GetNumberOfKeys()) * std::size_t(keySize + 10);
                EXPECT_TRUE(std::equal(fresh.PageData(), fresh.PageData() + bytes, used.PageData()))
                    << int(mode) << unique << keySize;
                // And the page written again is the page read.
                std::vector<Byte> again(raw.size());
                used.EncodePage(again.data());
                EXPECT_EQ(again, raw) << int(mode) << unique << keySize;
            }
}

TEST(IndexPage, StoredEntryImages) {
    std::vector<Byte> raw(1024);
    // One key in duplicate-byte mode: d = 0, the whole key, the record number.
    TIndexDefinition index = Index(5, true, icDuplicateByte);
    TPageData page(1024);
    page.InitializePage(&index);
    page.SetPageType(ptRootLeaf);
    const Byte key[5] = {1, 2, 3, 4, 5};
    Integer position = 0;
    page.InsertKey(key, position);
    page.SetRecordNumber(1, 0x01020304);
    EXPECT_EQ(page.GetCompressedSize(), 10);
    page.EncodePage(raw.data());
    EXPECT_EQ(raw[0], ptRootLeaf);
    EXPECT_EQ(raw[1], 1);
    EXPECT_EQ(raw[11], 10); // compressed size
    const Byte expected[] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
    EXPECT_TRUE(std::equal(expected, expected + 10, raw.begin() + 13));

    // Non-unique, all zero before the suffix, trailing-byte mode: t = key size - 4.
    index = Index(20, false, icTrailingByte);
    page.InitializePage(&index);
    page.SetPageType(ptLeaf);
    Byte zeros[20] = {};
    zeros[16] = 0x80;
    zeros[19] = 9;
    position = 0;
    page.InsertKey(zeros, position);
    page.SetRecordNumber(1, 7);
    page.EncodePage(raw.data());
    const Byte expected2[] = {16, 0x80, 0, 0, 9, 7, 0, 0, 0};
    EXPECT_TRUE(std::equal(expected2, expected2 + 9, raw.begin() + 13));
    EXPECT_EQ(page.GetCompressedSize(), 9);

    // 300 equal leading bytes store a duplicate count of 254.
    index = Index(310, true, icDuplicateByte);
    page.InitializePage(&index);
    page.SetPageType(ptLeaf);
    std::vector<Byte> a(310, 0x41), b(310, 0x41);
    b[300] = 0x42;
    position = 0;
    page.InsertKey(a.data(), position);
    page.InsertKey(b.data(), position);
    EXPECT_EQ(page.GetDuplicateByteCount(2), 254);
    EXPECT_EQ(page.GetCompressedSize(), (310 + 5) + (310 - 254 + 5));
}

TEST(IndexPage, NodesCountsAndCapacity) {
    for (bool noStatistics : {false, true}) {
        const TIndexDefinition index = Index(12, true, icFull, noStatistics);
        TPageData page(1024);
        page.InitializePage(&index);
        page.SetPageType(ptNode);
        EXPECT_EQ(page.GetMaximumKeys(), (1024 - 13) / (12 + (noStatistics ? 4 : 8)));
        Byte key[12] = {};
        for (Integer i = 0; i < 3; ++i) {
            key[0] = static_cast<Byte>(i);
            Integer position = i;
            page.InsertKey(key, position);
            page.SetRecordNumber(position, 50 + i);
            page.SetLowerKeyCount(position, 10 * (i + 1));
        }
        EXPECT_EQ(page.GetCompressedSize(), 0);
        EXPECT_EQ(page.GetTotalLowerKeyCount(), noStatistics ? 0 : 60);
        EXPECT_EQ(page.GetPageKeyCount(3), noStatistics ? 0 : 30);
        std::vector<Byte> raw(1024);
        page.EncodePage(raw.data());
        const std::size_t stored = 12 + (noStatistics ? 4 : 8);
        EXPECT_EQ(raw[13 + stored], 1); // entry 2 starts with its key
        EXPECT_EQ(raw[13 + 2 * stored], 2);
        EXPECT_EQ(raw[13 + 2 * stored + 12], 52); // its child page
        TPageData back(1024);
        back.InitializePage(&index);
        ASSERT_TRUE(back.DecodePage(raw.data()));
        EXPECT_EQ(back.GetRecordNumber(2), 51);
        EXPECT_EQ(back.GetLowerKeyCount(3), noStatistics ? 0 : 30);
    }
    // Leaves count one per key; a record number cannot be set on a page without keys.
    const TIndexDefinition index = Index(4, true, icNone);
    TPageData leaf(1024);
    leaf.InitializePage(&index);
    leaf.SetPageType(ptLeaf);
    leaf.SetRecordNumber(1, 5);
    EXPECT_EQ(leaf.GetRecordNumber(1), 0);
    EXPECT_EQ(leaf.GetPageKeyCount(4), 3);
    EXPECT_EQ(leaf.GetLowerKeyCount(1), 1);
}

TEST(IndexPage, DataPageKeepsItsRawArea) {
    TPageData page(1024);
    page.InitializePage(nullptr);
    page.SetPageType(ptData);
    page.PageData()[0] = 0xAB;
    page.PageData()[1010] = 0xCD;
    std::vector<Byte> raw(1024);
    page.EncodePage(raw.data());
    TPageData back(1024);
    back.InitializePage(nullptr);
    ASSERT_TRUE(back.DecodePage(raw.data()));
    EXPECT_EQ(back.PageData()[0], 0xAB);
    EXPECT_EQ(back.PageData()[1010], 0xCD);
}

TEST(IndexPage, CorruptPagesAreRefused) {
    const TIndexDefinition index = Index(8, true, icFull);
    struct TCase {
        const char* What;
        std::vector<Byte> Bytes; // from offset 0
    } cases[] = {
        {"unknown page type", {9, 0, 0}},
        {"more keys than fit", {2, 0xFF, 0x7F}},
        {"duplicate count beyond the key",
         {2,       2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, /*1*/ 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0,
          /*2*/ 9, 0, 2, 0, 0, 0}},
        {"compressed size beyond the page", {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F}},
        {"entry running past its size", {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1}},
    };
    for (const TCase& c : cases) {
        std::vector<Byte> raw(1024, 0);
        std::copy(c.Bytes.begin(), c.Bytes.end(), raw.begin());
        TPageData page(1024);
        page.InitializePage(&index);
        EXPECT_FALSE(page.DecodePage(raw.data())) << c.What;
    }
}

} // namespace

// Pages changed at random (keys added, changed and removed, numbers and counts set, tails moved to a
// neighbour as a split does, whole pages moved behind another as a merge does, pages cut short, turned
// from leaf to node, filled past their room, read back) and rendered after every few changes from their
// first changed entry over their last rendering, or only in the part that may differ from it: every
// rendering equals a whole one.
TEST(IndexPage, RenderingFromTheFirstChangedEntryEqualsAWholeRendering) {
    std::mt19937 random(2024);
    const Integer pageSize = 1024;
    for (Byte mode = icNone; mode <= icFull; ++mode) {
        for (bool unique : {true, false}) {
            for (Word keySize : {Word(6), Word(21)}) {
                const TIndexDefinition index = Index(keySize, unique, mode);
                const std::vector<TKey> pool = RandomSortedKeys(random, keySize, unique, 400);
                constexpr int PageCount = 3;
                std::vector<TPageData> pages(PageCount, TPageData(pageSize));
                std::vector<std::vector<Byte>> rendered(PageCount, std::vector<Byte>(std::size_t(pageSize)));
                // Whether the last rendering held every entry (one that did not fit the page does not read).
                std::vector<bool> renderedWhole(PageCount, true);
                for (int p = 0; p < PageCount; ++p) {
                    pages[std::size_t(p)].InitializePage(&index);
                    pages[std::size_t(p)].SetPageType(p == 2 ? ptNode : ptLeaf);
                    pages[std::size_t(p)].EncodePage(rendered[std::size_t(p)].data());
                }
                int partial = 0, renders = 0;
                for (int step = 0; step < 600; ++step) {
                    const int changes = 1 + int(random() % 4);
                    for (int c = 0; c < changes; ++c) {
                        TPageData& page = pages[random() % PageCount];
                        TPageData& other = pages[random() % PageCount];
                        const Integer count = page.GetNumberOfKeys();
                        const Integer at = count > 0 ? 1 + Integer(random() % unsigned(count)) : 0;
                        // Pages stay below their room mostly, so that renderings run whole.
                        const bool full = page.PageDataOverflowed() || count >= page.GetMaximumKeys();
                        switch (random() % 12) {
                        case 0:
                        case 1:
                        case 2:
                            if (!full || random() % 8 == 0) {
                                Integer position = count > 0 ? Integer(random() % unsigned(count + 1)) : 0;
                                page.InsertKey(pool[random() % pool.size()].data(), position);
                                page.SetRecordNumber(position, Integer(random()));
                                page.SetLowerKeyCount(position, Integer(random() % 1000));
                            }
                            break;
                        case 3:
                        case 4: {
                            Integer position = at;
                            page.DeleteKey(position);
                            break;
                        }
                        case 5:
                            page.UpdateKey(pool[random() % pool.size()].data(), at);
                            break;
                        case 6:
                            page.SetRecordNumber(at, Integer(random()));
                            break;
                        case 7:
                            page.SetLowerKeyCount(at, Integer(random() % 1000));
                            break;
                        case 8:
                            // A split: the tail goes behind the other page's entries.
                            if (&page != &other && at > 0 && page.IsLeaf() == other.IsLeaf()) page.MoveEntriesTo(at, other);
                            break;
                        case 9:
                            // A merge: every entry goes.
                            if (&page != &other && page.IsLeaf() == other.IsLeaf()) page.MoveEntriesTo(1, other);
                            break;
                        case 10:
                            if (count > 0) page.SetNumberOfKeys(Integer(random() % unsigned(count)));
                            break;
                        default:
                            if (random() % 4 == 0) {
                                // Read back from its rendering, or turned into the other kind of page.
                                const std::size_t p = std::size_t(&page - pages.data());
                                if (random() % 2 == 0 && renderedWhole[p]) {
                                    ASSERT_TRUE(page.DecodePage(rendered[p].data())) << int(mode) << unique << keySize << " step " << step;
                                } else if (count == 0) {
                                    page.SetPageType(page.IsLeaf() ? ptNode : ptLeaf);
                                }
                            }
                            break;
                        }
                        // As the tree does after a change (a move changes both pages).
                        page.RecalculateTotalCompressedSize();
                        other.RecalculateTotalCompressedSize();
                    }
                    for (int p = 0; p < PageCount; ++p) {
                        TPageData& page = pages[std::size_t(p)];
                        TPageData copy(pageSize);
                        copy.CopyPage(page);
                        std::vector<Byte> whole(static_cast<std::size_t>(pageSize));
                        copy.EncodePage(whole.data());
                        const Integer unchanged = page.UnchangedBytes();
                        if (unchanged > 0 && random() % 2 == 0) {
                            // Rendered in part into a buffer of anything: the header and what it gives from
                            // the unchanged bytes on, laid over the last rendering, make the whole page.
                            std::vector<Byte> part(std::size_t(pageSize), 0xA5);
                            const Integer end = page.EncodeChangedPart(part.data(), unchanged);
                            ASSERT_GE(end, PageHeaderSize + unchanged);
                            ASSERT_LE(end, pageSize);
                            std::vector<Byte> image = rendered[std::size_t(p)];
                            std::copy(part.begin(), part.begin() + PageHeaderSize, image.begin());
                            std::copy(part.begin() + PageHeaderSize + unchanged, part.begin() + end,
                                      image.begin() + PageHeaderSize + unchanged);
                            ASSERT_EQ(image, whole) << int(mode) << unique << keySize << " step " << step;
                            EXPECT_FALSE(page.Modified());
                            rendered[std::size_t(p)] = image;
                            renderedWhole[std::size_t(p)] = !page.PageDataOverflowed();
                            ++renders;
                            ++partial;
                            continue;
                        }
                        // The last rendering stands where the bytes left as they are come from; the rest of
                        // the buffer holds anything.
                        std::vector<Byte> image(std::size_t(pageSize), 0xA5);
                        std::copy(rendered[std::size_t(p)].begin(),
                                  rendered[std::size_t(p)].begin() + PageHeaderSize + unchanged, image.begin());
                        page.EncodeChanged(image.data(), unchanged);
                        ASSERT_EQ(image, whole) << int(mode) << unique << keySize << " step " << step;
                        EXPECT_FALSE(page.Modified());
                        EXPECT_EQ(page.UnchangedBytes() > 0, page.GetNumberOfKeys() > 0 && !page.PageDataOverflowed());
                        rendered[std::size_t(p)] = image;
                        renderedWhole[std::size_t(p)] = !page.PageDataOverflowed();
                        ++renders;
                        if (unchanged > 0) ++partial;
                    }
                }
                // Most renderings left a part of the page as it was.
                EXPECT_GT(partial, renders / 3) << int(mode) << unique << keySize;
            }
        }
    }
}
