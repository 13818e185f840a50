// Verification and repair against a corpus of damaged tables. For each kind of damage: the verification
// answers false with its log lines and leaves the files as they were; the repair fixes the table so that
// the next verification finds nothing; and every row and BLOB value the damage spared is as before.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "cursor_support.h"
#include "engine/storage/index_format.h"
#include "sample_table.h"

using namespace cursor_test;

namespace {

using TImages = std::map<std::string, std::string>;

// Copies the value out, since the file formats put numbers at offsets such as 45 that are not
// aligned for their type. Nothing checks the range: the whole value must lie within the bytes.
template <class T>
T Get(const std::string& bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Overwrites in place and does not lengthen the string, so the target must already exist in the
// image.
template <class T>
void Put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Where things lie in the sample table's files.
struct TLayout {
    // Takes record size, field count and field offsets from the data file's own header and its
    // 768-byte field definitions, so the damages need no fixed record addresses. The image must be
    // a sound one.
    explicit TLayout(const TImages& files) {
        const std::string& data = files.at(".dat");
        RecordSize = Get<Word>(data, 45);
        FieldCount = Get<Word>(data, 47);
        for (Word f = 0; f < FieldCount; ++f)
            Offsets.push_back(Get<Word>(data, 512 + 768 * std::size_t(f) + 172));
    }
    // Records count from 1 and follow the field definitions: with four fields, record 1 would
    // start at 512 + 4 * 768 = 3584.
    std::size_t Record(Integer n) const { return 512 + 768 * std::size_t(FieldCount) + std::size_t(n - 1) * RecordSize; }
    // Gives the place of the field's null byte; the data starts one byte later. Fields count from
    // 1, while Offsets counts from 0.
    std::size_t Field(Integer n, Integer field) const { return Record(n) + Offsets[std::size_t(field - 1)]; }
    // Block 0 does not exist, as 0 ends a chain; block 3 lies at 512 + 2 * 64 = 640.
    static std::size_t Block(Integer b) { return 512 + std::size_t(b - 1) * 64; }
    static std::size_t Page(Integer p) { return IndexFileHeaderSize + std::size_t(p - 1) * 1024; }
    // The blocks of the memo chain of a record.
    std::vector<Integer> Chain(const TImages& files, Integer n) const {
        // Starts at the block number stored in the memo field and follows the link at offset 4 of
        // each block until it is 0. The limit of 100 ends the walk if the links form a loop. An
        // empty memo gives an empty chain, so callers that use the front or a second block need a
        // record whose memo is long enough.
        std::vector<Integer> chain;
        for (Integer b = Get<Integer>(files.at(".dat"), Field(n, sMemo) + 1); b != 0 && chain.size() < 100;
             b = Get<Integer>(files.at(".blb"), Block(b) + 4))
            chain.push_back(b);
        return chain;
    }
    Word RecordSize;
    Word FieldCount;
    std::vector<Word> Offsets;
};

// Apply changes a copy of the file images in memory, while the layout it gets describes the
// undamaged files. Lines must match the verification's log exactly, in order. A row not listed in
// Touched has to come through the repair unchanged.
struct TDamage {
    const char* Name;
    std::function<void(TImages&, const TLayout&)> Apply;
    std::vector<std::string> Lines; // the verification's findings
    std::set<Integer> Touched;      // IDs of rows whose values the damage took
};

// Records and their IDs: the sample deletes every seventh of 60, so record n holds row n.
const std::vector<TDamage>& Corpus() {
    // Built on the first call and then shared, because the test parameters are indexes into it.
    // The deleted records are 7, 14 and so on up to 56, eight in all, so the sound count is 60 - 8
    // = 52; that is why the cut file reports 52 as wrong and the raised count reports 53.
    static const std::vector<TDamage> corpus = {
        {"data file cut short",
         [](TImages& f, const TLayout& l) { f[".dat"].resize(l.Record(60) + l.RecordSize / 2); },
         {"Physical records not aligned on even record size boundaries", "Physical record count not correct",
          "Indexes do not match record data and are invalid", "Invalid total record count of 52"},
         {60}},
        {"index file cut short",
         [](TImages& f, const TLayout&) { f[".idx"].resize(TLayout::Page(3)); },
         {"Indexes do not match record data and are invalid"},
         {}},
        {"index page garbled",
         [](TImages& f, const TLayout&) {
             // Reads the second of the four-byte page numbers that start at offset 34, then fills
             // that whole page with one byte value.
             const Integer root = Get<Integer>(f[".idx"], 34 + 4 * 1);
             std::memset(f[".idx"].data() + TLayout::Page(root), 0x5A, 1024);
         },
         {"Indexes do not match record data and are invalid"},
         {}},
        {"leaf chain in a cycle",
         [](TImages& f, const TLayout&) {
             // The first leaf whose right neighbour exists points back at itself through that neighbour.
             std::string& index = f[".idx"];
             // The number stored at offset 29 is one above the last page to look at.
             const Integer pages = Get<Integer>(index, 29) - 1;
             for (Integer p = 1; p <= pages; ++p) {
                 const std::size_t at = TLayout::Page(p);
                 const Integer right = Get<Integer>(index, at + 7);
                 if ((index[at] == 2 || index[at] == 3) && right != 0) {
                     // Page p already points to its right neighbour; now the neighbour points to
                     // p, and a walk to the right goes round these two pages without end.
                     Put<Integer>(index, TLayout::Page(right) + 7, p);
                     return;
                 }
             }
         },
         {"Indexes do not match record data and are invalid"},
         {}},
        {"wrong hash",
         [](TImages& f, const TLayout& l) { f[".dat"][l.Field(3, sFee) + 8] ^= 0x01; },
         {"Checksum for physical record # 3 (logical record ID of 3) is invalid and the data is most likely "
          "corrupted"},
         {3}},
        {"duplicate record IDs",
         [](TImages& f, const TLayout& l) { Put<Integer>(f[".dat"], l.Record(5) + 5, 3); },
         {"Record ID 3 for physical record # 5 is invalid", "Indexes do not match record data and are invalid"},
         {}},
        {"record count one too high",
         [](TImages& f, const TLayout&) { Put<Integer>(f[".dat"], 41, Get<Integer>(f[".dat"], 41) + 1); },
         {"Invalid total record count of 53"},
         {}},
        {"BLOB chain with a link outside the file",
         [](TImages& f, const TLayout& l) { Put<Integer>(f[".blb"], TLayout::Block(l.Chain(f, 4)[1]) + 4, 99999); },
         {"Invalid intra-block pointer in BLOB file for physical record # 4 (logical record ID of 4)",
          "BLOB size mismatch in BLOB file for physical record # 4 (logical record ID of 4)"},
         {4}},
        {"BLOB chain in a loop",
         [](TImages& f, const TLayout& l) {
             const auto chain = l.Chain(f, 8);
             // The last block's link was 0 and now leads to the first block. The value's own bytes
             // are untouched, so the row must come back whole.
             Put<Integer>(f[".blb"], TLayout::Block(chain.back()) + 4, chain.front());
         },
         {"Recursive intra-block pointer in BLOB file for physical record # 8 (logical record ID of 8)"},
         {}},
        {"BLOB chains cross-linked",
         [](TImages& f, const TLayout& l) {
             const auto later = l.Chain(f, 11), earlier = l.Chain(f, 4);
             // The end of row 11's chain now runs into the second block of row 4's. Only row 11,
             // the later one, is reported, and neither row may lose its value.
             Put<Integer>(f[".blb"], TLayout::Block(later.back()) + 4, earlier[1]);
         },
         {"Recursive intra-block pointer in BLOB file for physical record # 11 (logical record ID of 11)"},
         {}},
        {"BLOB size mismatch",
         [](TImages& f, const TLayout& l) {
             const std::size_t at = TLayout::Block(l.Chain(f, 6)[0]) + 14;
             // The stored size grows by 500 while the chain keeps its blocks, so the two disagree.
             // Row 6 is not listed as touched: the repair has to restore the true size and not cut
             // or drop the value.
             Put<Integer>(f[".blb"], at, Get<Integer>(f[".blb"], at) + 500);
         },
         {"BLOB size mismatch in BLOB file for physical record # 6 (logical record ID of 6)"},
         {}},
        {"BLOB free chain into a value",
         [](TImages& f, const TLayout& l) { Put<Integer>(f[".blb"], 25, l.Chain(f, 9)[0]); },
         {"Invalid free block chain in BLOB file"},
         {}},
    };
    return corpus;
}

// Each test gets its own sample table. The rows are the values expected after a repair, and the
// sound images are the files before any damage; both must be taken before a test changes anything.
class Repair : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        rows = MakeSampleTable(*use, "Lessons", 60);
        sound = TableImages(folder.Path(), "Lessons");
    }
    void TearDown() override { use.reset(); }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TSampleRows rows;
    TImages sound;
};

TEST_P(Repair, VerificationFindsTheDamageAndRepairBringsBackWhatItSpared) {
    const TDamage& damage = Corpus()[GetParam()];
    // The damage goes into a copy, so the layout can still be read from the sound images even
    // where the files are cut short. The comparison below catches a damage that changed nothing,
    // which would otherwise make the test meaningless.
    TImages damaged = sound;
    damage.Apply(damaged, TLayout(sound));
    ASSERT_NE(damaged, sound);
    PutTableImages(folder.Path(), "Lessons", damaged);

    std::vector<AnsiString> lines;
    EXPECT_FALSE(CheckTable(*use, "Lessons", true, &lines));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), damage.Lines);
    EXPECT_EQ(TableImages(folder.Path(), "Lessons"), damaged) << "a verification writes nothing";

    std::vector<AnsiString> repairLines;
    // False here means that damage was found, not that the repair failed; the verification further
    // down shows whether it worked.
    EXPECT_FALSE(CheckTable(*use, "Lessons", false, &repairLines));
    // The repair reports each finding as fixed.
    for (const std::string& line : damage.Lines) {
        const std::string fixed = line == "Indexes do not match record data and are invalid"
                                      ? line + ", starting to fix indexes"
                                      : line + ", error fixed";
        // Looks for each line anywhere in the log, since the repair may log more than its
        // findings.
        EXPECT_NE(std::find(repairLines.begin(), repairLines.end(), fixed), repairLines.end()) << fixed;
    }
    // Drops the findings of the first verification, so that what follows shows only what is left
    // after the repair.
    lines.clear();
    EXPECT_TRUE(CheckTable(*use, "Lessons", true, &lines));
    // The message is evaluated only on failure, when the list has a first line; on success front()
    // is not called on the empty list.
    EXPECT_TRUE(lines.empty()) << lines.front();

    TSampleRows after = ReadSampleTable(*use, "Lessons");
    for (const auto& [id, row] : rows)
        if (!damage.Touched.count(id)) {
            // Must be fatal: without the row, at() below would throw instead of naming the missing
            // ID.
            ASSERT_TRUE(after.count(id)) << id;
            EXPECT_EQ(after.at(id), row) << id;
        }
    // The repaired table takes new values without harm to the others.
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    cursor.OpenCursor();
    std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
    // ID 1000 is clear of the sample's 1 to 60. A memo of 200 characters needs at least four
    // 64-byte blocks, so the append has to allocate; a free chain still leading into a value would
    // show up as a spoiled row in the comparison below.
    FillSample(cursor, record.data(), 1000, {"New Pupil", 1, 0, std::string(200, 'z')});
    cursor.AppendRecord(record.data());
    delete &cursor;
    after = ReadSampleTable(*use, "Lessons");
    for (const auto& [id, row] : rows)
        if (!damage.Touched.count(id))
            EXPECT_EQ(after.at(id), row) << id;
    EXPECT_EQ(after.at(1000).Memo, std::string(200, 'z'));
    EXPECT_TRUE(CheckTable(*use, "Lessons", true));
}

// The range excludes its end, so it gives every index of the corpus, and a new entry is tested
// without a change here.
INSTANTIATE_TEST_SUITE_P(Damage, Repair, ::testing::Range<std::size_t>(0, Corpus().size()),
                         [](const auto& info) {
                             std::string name = Corpus()[info.param].Name;
                             // Test names may hold only letters, digits and underscores, so "wrong
                             // hash" becomes "wrong_hash". Corpus names must still differ after
                             // this.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Reuses the sample table of the parameterised fixture for plain tests. These have no parameter,
// so GetParam must not be called in them.
class RepairCases : public Repair {};

TEST_F(RepairCases, ASoundTableVerifiesCleanAndAForcedRebuildFindsNothing) {
    std::vector<AnsiString> lines;
    EXPECT_TRUE(CheckTable(*use, "Lessons", true, &lines));
    EXPECT_TRUE(lines.empty());
    // The last argument forces the rebuild although nothing is wrong. The list is not cleared in
    // between because it must be empty after both calls.
    EXPECT_TRUE(CheckTable(*use, "Lessons", false, &lines, true));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(ReadSampleTable(*use, "Lessons"), rows);
}

TEST_F(RepairCases, DeletedRecordsComeBackWhenAsked) {
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    std::vector<AnsiString> log;
    cursor.SetLogCallback([&](void*, const AnsiString& text) { log.push_back(text); }, nullptr);
    // The last argument asks for the deleted records. The table is sound, yet the answer is false,
    // because the record count had to be adjusted: 52 + 8 = 60.
    EXPECT_FALSE(cursor.RepairTable(false, false, false, false, false, true));
    delete &cursor;
    EXPECT_NE(std::find(log.begin(), log.end(), "Record count adjusted to reflect undeleted records"), log.end());
    const TSampleRows after = ReadSampleTable(*use, "Lessons");
    EXPECT_EQ(after.size(), 60u);
    EXPECT_TRUE(CheckTable(*use, "Lessons", true));
}

TEST_F(RepairCases, TheLogAndStepsFollowTheirOrder) {
    TDataCursor& cursor = use->NewCursor("Lessons", true);
    std::vector<AnsiString> log, steps;
    cursor.SetLogCallback([&](void*, const AnsiString& text) { log.push_back(text); }, nullptr);
    cursor.SetSteppedProgressCallback(
        [&](void*, const AnsiString& step, Word percent) {
            // Progress is reported repeatedly within a step, so a name is kept only when it
            // differs from the one before; the list then shows the order of the steps.
            if (steps.empty() || steps.back() != step)
                steps.push_back(step);
            (void)percent;
        },
        nullptr);
    EXPECT_TRUE(cursor.RepairTable(true));
    delete &cursor;
    ASSERT_EQ(log.size(), 2u);
    // rfind with position 0 tests for a prefix; the rest of the line varies from run to run and is
    // not compared.
    EXPECT_EQ(log[0].rfind("Verification of table Lessons started at ", 0), 0u);
    EXPECT_EQ(log[1].rfind("Verification of table Lessons completed at ", 0), 0u);
    EXPECT_EQ(steps, (std::vector<AnsiString>{"Verifying headers", "Verifying record, index, and BLOB data",
                                              "Verifying index data"}));
}

} // namespace
