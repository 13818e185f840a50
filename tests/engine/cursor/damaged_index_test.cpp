// Tables whose index file was damaged on purpose: walks, searches, checks and appends end with the
// engine's error or a sound result, never with a read out of bounds or a walk that does not end.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "cursor_support.h"
#include "engine/storage/index_format.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

constexpr Integer TableRecords = 600;
constexpr Integer PageSize = 1024;

// Puts the bytes back over a file of the table. The file is overwritten and cut, never emptied first:
// a file emptied and written again is forced to the disk when it closes.
void WriteFile(const std::string& name, const std::string& bytes) {
    {
        std::fstream out(name, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::filesystem::resize_file(name, bytes.size());
}

// Reads the pages of an index file image as the format lays them out, without the engine: the header's
// roots, and the child numbers of node entries (nodes are never compressed).
class TRawIndex {
public:
    explicit TRawIndex(std::string& bytes) : fBytes(bytes) {
        std::memcpy(&fHeader, bytes.data(), sizeof fHeader);
    }
    Integer Pages() const { return fHeader.NextPage - 1; }
    Integer Root(Integer slot) const { return fHeader.Roots[slot]; }
    std::size_t PageOffset(Integer page) const {
        return IndexFileHeaderSize + std::size_t(page - 1) * PageSize;
    }
    TPageHeader Header(Integer page) const {
        TPageHeader h;
        std::memcpy(&h, fBytes.data() + PageOffset(page), sizeof h);
        return h;
    }
    void SetHeader(Integer page, const TPageHeader& h) {
        std::memcpy(fBytes.data() + PageOffset(page), &h, sizeof h);
    }
    // The first (or last) leaf of a slot, down the first (or last) entries from the root.
    Integer EdgeLeaf(Integer slot, bool last) const {
        TIndexDefinition d;
        std::memcpy(&d, fBytes.data() + IndexHeaderSize + std::size_t(slot) * IndexDefinitionSize, sizeof d);
        const Integer stride = d.KeySize + (d.NoKeyStatistics ? 4 : 8);
        Integer page = Root(slot);
        for (TPageHeader h = Header(page); h.PageType == ptRootNode || h.PageType == ptNode;
             h = Header(page)) {
            const std::size_t entry =
                PageOffset(page) + PageHeaderSize + std::size_t(last ? h.KeyCount - 1 : 0) * stride;
            std::memcpy(&page, fBytes.data() + entry + d.KeySize, sizeof page);
        }
        return page;
    }

private:
    std::string& fBytes;
    TIndexHeader fHeader{};
};

class DamagedIndex : public ::testing::Test {
protected:
    void SetUp() override {
        {
            TDatabaseUse use(folder.Path());
            TDataCursor& c = use.NewCursor("people", true);
            TTableStructure structure = PeopleStructure();
            structure.IndexPageSize = PageSize;
            structure.Indexes[1].Compression = icFull;
            TIndexDefinition byAmount{};
            byAmount.SetName("ByAmount");
            byAmount.KeyFields[0] = fAmount;
            byAmount.Compression = icTrailingByte;
            structure.Indexes.push_back(byAmount);
            c.CreateTable(structure, false, false);
            c.Exclusive = false;
            c.OpenCursor();
            std::vector<Byte> record(std::size_t(c.RecordSize()));
            for (Integer i = 1; i <= TableRecords; ++i) {
                FillPerson(c, record.data(), i * 3, "person " + IntToStr((i * 7919) % 1000), double(i % 17));
                c.AppendRecord(record.data());
            }
            c.CloseCursor();
        }
        data = FileBytes(folder / "people.dat");
        index = FileBytes(folder / "people.idx");
    }
    void TearDown() override {
        delete cursor;
        use.reset();
    }

    // The table's files as they were made, with the index image given, on a new cursor (the one before
    // goes, and with it the table it had open).
    TDataCursor& Open(const std::string& indexImage) {
        delete cursor;
        cursor = nullptr;
        WriteFile(folder / "people.dat", data);
        WriteFile(folder / "people.idx", indexImage);
        if (!use) {
            use = std::make_unique<TDatabaseUse>(folder.Path());
            // Caches that hold the whole table, so that each damaged copy is read from its file once.
            use->Engine.MaxTableDataBufferSize = use->Engine.MaxTableIndexBufferSize = 1 << 20;
        }
        cursor = &use->NewCursor("people", true);
        cursor->OpenCursor();
        return *cursor;
    }

    // Walks the current index from one end; fails the test when it runs on past every record.
    static void Walk(TDataCursor& c, bool forward) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        forward ? c.SetToBegin() : c.SetToEnd();
        Integer steps = 0;
        while ((forward ? c.GetNextRecord(record.data()) : c.GetPriorRecord(record.data())) == ResultOK)
            ASSERT_LE(++steps, 20 * TableRecords) << "the walk does not end";
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
    std::string data, index;
};

// A leaf whose key count claims more keys than fit is refused when read, and on every later access too:
// the page that failed to decode is not left in the cache for the next access to trust.
TEST_F(DamagedIndex, APageThatFailsToDecodeIsRefusedEveryTime) {
    std::string damaged = index;
    TRawIndex raw(damaged);
    const Integer leaf = raw.EdgeLeaf(0, true);
    TPageHeader h = raw.Header(leaf);
    h.KeyCount = 0xFFFE;
    raw.SetHeader(leaf, h);
    TDataCursor& c = Open(damaged);
    c.SetIndexPos(0);
    EXPECT_EQ(CodeOf([&] { c.SetToEnd(); }), VANTOR_INDEXCORRUPT);
    EXPECT_EQ(CodeOf([&] { c.SetToEnd(); }), VANTOR_INDEXCORRUPT);
    EXPECT_EQ(CodeOf([&] { Walk(c, false); }), VANTOR_INDEXCORRUPT);
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    FillPerson(c, record.data(), 5000, "last", 1);
    EXPECT_EQ(CodeOf([&] { c.AppendRecord(record.data()); }), VANTOR_INDEXCORRUPT);
    EXPECT_FALSE(c.VerifyIndexes());
    // The other indexes and their pages are unharmed.
    c.SetIndexName("ByName");
    EXPECT_EQ(CodeOf([&] { Walk(c, true); }), 0);
}

// Sibling links that lead back along the chain are reported, whichever way the walk goes, also when the
// links both ways agree and the leaves form a ring.
TEST_F(DamagedIndex, LeafChainsThatLoopAreReported) {
    struct TCase {
        const char* What;
        Integer Slot;
        bool Forward;
        bool LastLinksToFirst; // the last leaf's right link names the first leaf
        bool FirstLinksToLast; // the first leaf's left link names the last leaf
    } cases[] = {
        {"last leaf's right link to the first", 1, true, true, false},
        {"first leaf's left link to the last", 1, false, false, true},
        {"a ring whose links agree", 0, true, true, true},
        {"a ring walked backward", 2, false, true, true},
    };
    for (const TCase& c : cases) {
        std::string damaged = index;
        TRawIndex raw(damaged);
        const Integer first = raw.EdgeLeaf(c.Slot, false), last = raw.EdgeLeaf(c.Slot, true);
        ASSERT_NE(first, last);
        TPageHeader h = raw.Header(last);
        if (c.LastLinksToFirst)
            h.RightPage = first;
        raw.SetHeader(last, h);
        h = raw.Header(first);
        if (c.FirstLinksToLast)
            h.LeftPage = last;
        raw.SetHeader(first, h);
        TDataCursor& walker = Open(damaged);
        walker.SetIndexPos(Byte(c.Slot));
        EXPECT_EQ(CodeOf([&] { Walk(walker, c.Forward); }), VANTOR_INDEXCORRUPT) << c.What;
        EXPECT_FALSE(walker.VerifyIndexes()) << c.What;
    }
}

// One field of one page changed at a time: a page header field or an entry byte, set to an edge value
// or a neighbouring page's number. Every index is walked both ways and searched, the indexes are
// checked, and a record is appended; each ends well or with an engine error.
TEST_F(DamagedIndex, MutatedPagesNeverBreakTheEngine) {
    std::mt19937 random(1402);
    const TRawIndex pristine(index);
    const Integer pages = pristine.Pages();
    ASSERT_GE(pages, 30);
    int refused = 0;
    for (int run = 0; run < 2500; ++run) {
        std::string damaged = index;
        TRawIndex raw(damaged);
        const Integer page = Integer(random() % Cardinal(pages)) + 1;
        TPageHeader h = raw.Header(page);
        const Integer other = Integer(random() % Cardinal(pages)) + 1, any = Integer(random());
        const Integer edges[] = {0,         1,        -1,   0xFFFF,   0xFFFE, pages,
                                 pages + 1, page - 1, page, page + 1, other,  any};
        const Integer value = edges[random() % std::size(edges)];
        switch (random() % 6) {
        case 0:
            h.PageType = Byte(random() % 6);
            break;
        case 1:
            h.KeyCount = Word(value);
            break;
        case 2:
            h.LeftPage = value;
            break;
        case 3:
            h.RightPage = value;
            break;
        case 4:
            h.CompressedSize = Word(value);
            break;
        default: {
            const std::size_t at =
                raw.PageOffset(page) + PageHeaderSize + random() % (PageSize - PageHeaderSize);
            damaged[at] = char(random() % 3 == 0 ? Byte(value) : Byte(damaged[at] ^ (1 << (random() % 8))));
            break;
        }
        }
        if (random() % 6 != 5) raw.SetHeader(page, h);
        bool failed = false;
        auto attempt = [&](const std::function<void()>& action) {
            const Word code = CodeOf(action);
            failed = failed || code != 0;
            ASSERT_TRUE(code == 0 || code == VANTOR_INDEXCORRUPT || code == VANTOR_HEADERCORRUPT ||
                        code == VANTOR_KEYVIOL || code == VANTOR_FILECORRUPT)
                << "run " << run << ": error " << code;
        };
        TDataCursor* opened = nullptr;
        attempt([&] { opened = &Open(damaged); });
        if (!opened) {
            refused += 1;
            continue;
        }
        TDataCursor& c = *opened;
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        for (Byte slot = 0; slot <= 2; ++slot) {
            attempt([&] { c.SetIndexPos(slot); });
            attempt([&] { Walk(c, true); });
            attempt([&] { Walk(c, false); });
            FillPerson(c, record.data(), 3 * Integer(random() % TableRecords), "person 5", 3);
            attempt([&] { c.Find(false, record.data(), 0, true, 0, record.data()); });
        }
        attempt([&] { failed = !c.VerifyIndexes() || failed; });
        FillPerson(c, record.data(), 100000 + run, "appended", 4);
        attempt([&] { c.AppendRecord(record.data()); });
        if (HasFatalFailure()) return;
        refused += failed ? 1 : 0;
    }
    // Most single changes are noticed somewhere (a few hit bytes no reader looks at).
    EXPECT_GT(refused, 1250) << refused;
}

} // namespace
