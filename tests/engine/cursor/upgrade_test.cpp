// Upgrading tables of the older formats: tables of versions 0 to 5 written by an independent Python writer
// come out verifying clean with their values, BLOBs, fixed-point amounts, auto-increment values and a
// renamed reserved field; a current table is left alone; lying old headers are refused before anything is
// written; a killed upgrade leaves the table wholly old or wholly new.

#include <gtest/gtest.h>

#include "engine/storage/engine_numeric.h"
#include "kill_support.h"
#include "platform/rtl/sysutils.h"
#include "sample_table.h"
#include "script_support.h"

using namespace cursor_test;

namespace {

// The record count the writer is expected to produce, with IDs 1 to 10. Record 3 is missing from
// the upgraded table, so value checks expect kRows - 1 live records, while the header of a version
// 3 table gives 10 as its last record ID and 11 physical records.
constexpr Integer kRows = 10;

// The values the writer gives record n (see old_tables.py).
struct TOldRow {
    std::string Name;
    // Amount in hundredths: record 2 has 2 * 1250 + 5 = 2505, that is 25.05.
    Integer Cents;
    Integer Counter;
    std::string Notes;
};
// Must stay in step with old_tables.py, since CheckValues compares every field against it. Record
// 2 gives "Pupil 02", 2505, 102 and "Note 2 " fourteen times.
TOldRow OldRow(Integer n) {
    std::string notes;
    // Records 4 and 8 have no notes, which covers the empty BLOB. The others grow with n, from 49
    // bytes for record 1 to 560 for record 10, so both short and long BLOBs are read back.
    if (n % 4 != 0)
        for (Integer i = 0; i < n * 7; ++i)
            notes += "Note " + std::to_string(n) + " ";
    char name[16];
    std::snprintf(name, sizeof name, "Pupil %02d", int(n));
    return {name, n * 1250 + 5, 100 + n, notes};
}

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override { use = std::make_unique<TDatabaseUse>(folder.Path()); }
    // The database goes before the folder it was opened on; the member order below gives the same
    // sequence.
    void TearDown() override { use.reset(); }

    // Writes the three files of table Old in the given format version, over any already there. A
    // non-empty damage goes to the script as a further argument naming the lie to plant. The
    // assertion only leaves this helper, so a failed script is reported but the calling test runs
    // on.
    void Write(Integer version, const std::string& damage = "") {
        std::vector<std::string> arguments{folder.Path(), "Old", std::to_string(version)};
        if (!damage.empty())
            arguments.push_back(damage);
        ASSERT_EQ(RunScript("old_tables.py", arguments), 0);
    }
    // Runs the upgrade and returns its log lines.
    std::vector<std::string> Run() {
        TDataCursor& cursor = use->NewCursor("Old", true);
        std::vector<std::string> lines;
        // The callback holds a reference to lines, so the cursor must be gone before lines is
        // handed back.
        cursor.SetLogCallback([&](void*, const AnsiString& line) { lines.push_back(line); }, nullptr);
        try {
            cursor.UpgradeTable(false, true);
        } catch (...) {
            // The exclusive cursor is released on failure too, and the exception passes on so that
            // CodeOf in the refusal test can read its code.
            delete &cursor;
            throw;
        }
        delete &cursor;
        return lines;
    }
    // Checks every value of the upgraded table.
    void CheckValues(Integer version) {
        TDataCursor& cursor = use->NewCursor("Old", true);
        cursor.OpenCursor();
        // Nine records: the missing one is record 3, as the set of IDs at the end confirms.
        EXPECT_EQ(cursor.GetRecordCount(), kRows - 1);
        // The renaming must not touch the content: the loop still expects 1000 + id in this field.
        EXPECT_EQ(cursor.GetFieldDefinitionByPos(3).Name(), "_RecordID");
        EXPECT_EQ(cursor.GetFieldDefinitionByPos(7).DefaultValueText(), "CURRENT_DATE");
        EXPECT_EQ(cursor.GetIndexCount(), 1);
        EXPECT_TRUE(cursor.VerifyIndexes());
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        cursor.SetToBegin();
        std::set<Integer> seen;
        while (cursor.GetNextRecord(record.data()) == ResultOK) {
            Integer id = 0, reserved = 0, counter = 0;
            ASSERT_TRUE(cursor.GetField(1, record.data(), &id));
            seen.insert(id);
            const TOldRow expected = OldRow(id);
            SCOPED_TRACE("record " + std::to_string(id));
            char name[32] = {};
            cursor.GetField(2, record.data(), name);
            EXPECT_EQ(std::string(name), expected.Name);
            cursor.GetField(3, record.data(), &reserved);
            EXPECT_EQ(reserved, 1000 + id);
            TBCD amount{};
            // Tables of versions 0 to 4 carry the amount; in version 5 the field must come out
            // without a value, which GetField reports by returning false.
            if (version < 5) {
                ASSERT_TRUE(cursor.GetField(4, record.data(), &amount));
                // The raw currency value counts ten-thousandths, so cents are multiplied by 100:
                // 2505 cents become 250500.
                EXPECT_EQ(TBCDToCurr(amount).Raw(), Int64(expected.Cents) * 100);
            } else {
                EXPECT_FALSE(cursor.GetField(4, record.data(), &amount));
            }
            ASSERT_TRUE(cursor.GetField(5, record.data(), &counter));
            EXPECT_EQ(counter, expected.Counter);
            // The size returned here sizes the buffer; for records 4 and 8 it must be 0, leaving
            // an empty string to compare. The BLOB is freed before the record buffer is filled
            // again.
            const Integer size = cursor.OpenBlob(6, record.data(), BlobOpenRead);
            std::string notes(std::size_t(size), '\0');
            cursor.GetBlob(6, record.data(), 0, notes.data(), size);
            cursor.FreeBlob(6, record.data());
            EXPECT_EQ(notes, expected.Notes);
        }
        EXPECT_EQ(seen, (std::set<Integer>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
        delete &cursor;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
};

// Matches part of a line, so the entries that end in a time can be checked by their fixed
// beginning.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(Upgrade, EveryOldVersionComesOutWhole) {
    for (Integer version = 0; version <= 5; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        // All six versions share one folder, so the table and the backups of the previous round
        // are cleared first. Removing a file that does not exist is no error, which covers the
        // first round.
        for (const char* extension : {".dat", ".idx", ".blb", ".dup", ".iup", ".bup"})
            std::filesystem::remove(folder / ("Old" + std::string(extension)));
        Write(version);
        // Taken before the upgrade, because afterwards these bytes are expected only under the
        // backup names.
        const auto old = TableImages(folder.Path(), "Old");
        const std::vector<std::string> lines = Run();
        EXPECT_TRUE(Has(lines, "Upgrade of table Old to version 4.00 started at ")) << lines.size();
        EXPECT_TRUE(Has(lines, "Field name 'RecordID' is a reserved field name and has been changed to '_RecordID'"));
        EXPECT_TRUE(Has(lines, "Field definitions of Old upgraded to latest table version 4.00"));
        // The log counts ten records although CheckValues finds nine, so this number cannot be
        // taken from the live count.
        EXPECT_TRUE(Has(lines, "10 records of Old upgraded to latest table version 4.00"));
        EXPECT_TRUE(Has(lines, "Index definitions of Old upgraded to latest table version 4.00"));
        EXPECT_TRUE(Has(lines, "BLOB header of Old upgraded to latest table version 4.00"));
        EXPECT_TRUE(Has(lines, "Upgrade of table Old to version 4.00 completed at "));
        // The old files stay under the upgrade names.
        EXPECT_EQ(FileBytes(folder.Path() + "Old.dup"), old.at(".dat"));
        EXPECT_EQ(FileBytes(folder.Path() + "Old.iup"), old.at(".idx"));
        EXPECT_EQ(FileBytes(folder.Path() + "Old.bup"), old.at(".blb"));
        EXPECT_TRUE(CheckTable(*use, "Old", true));
        CheckValues(version);
        // The header as the new table keeps it (packed as the file lays it out: fields compared as copies).
        TDataCursor& cursor = use->NewCursor("Old", true);
        TDataHeader header;
        AnsiString password;
        cursor.GetDataHeader(header, password);
        EXPECT_EQ(header.Version, TableFormatVersion);
        // The cast makes a copy because the test macros take their arguments by reference, and a
        // reference to a packed field may be misaligned.
        EXPECT_EQ(Word(header.UserMajorVersion), 3);
        EXPECT_EQ(Word(header.UserMinorVersion), 4);
        EXPECT_EQ(GetShortText(header.Description, MaxDescriptionLength), "Old lessons");
        EXPECT_EQ(Integer(header.LastAutoIncID), 100 + kRows); // the repair raises it to the largest value held
        delete &cursor;
    }
}

TEST_F(Upgrade, ACurrentTableIsLeftAlone) {
    MakeSampleTable(*use, "Old", 5);
    const auto before = TableImages(folder.Path(), "Old");
    const std::vector<std::string> lines = Run();
    // The whole list is compared, so a start or completion line would fail the test as well.
    EXPECT_EQ(lines, std::vector<std::string>{"Old is already at the highest table version of 4.00, upgrade aborted"});
    EXPECT_EQ(TableImages(folder.Path(), "Old"), before);
}

// A header or definition that lies is refused before anything is written; the old files stay as they were.
TEST_F(Upgrade, LyingOldFilesAreRefused) {
    struct {
        const char* Damage;
        Word Code;
    } cases[] = {
        {"blocksize0", VANTOR_HEADERCORRUPT}, {"offset", VANTOR_HEADERCORRUPT}, {"short", VANTOR_HEADERCORRUPT},
        {"namelength", VANTOR_HEADERCORRUPT}, {"encrypted", VANTOR_OLDVERSION},
    };
    for (const auto& c : cases)
        for (Integer version : {2, 4}) {
            SCOPED_TRACE(std::string(c.Damage) + " in version " + std::to_string(version));
            Write(version, c.Damage);
            // Taken after the damage is written, so the comparison below is against the damaged
            // files themselves.
            const auto before = TableImages(folder.Path(), "Old");
            EXPECT_EQ(CodeOf([&] { Run(); }), c.Code);
            EXPECT_EQ(TableImages(folder.Path(), "Old"), before);
            // A successful upgrade leaves the old data file under this name, so its absence shows
            // that the files were not switched.
            EXPECT_FALSE(std::filesystem::exists(folder / "Old.dup"));
        }
}

TEST_F(Upgrade, OldExpressionTextsTakeTheCurrentForms) {
    struct {
        Byte Type;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {ntDate, "DATE", "CURRENT_DATE"},         {ntDate, "date", "CURRENT_DATE"},
        {ntTime, "TIME", "CURRENT_TIME"},         {ntTimeStamp, "NOW", "CURRENT_TIMESTAMP"},
        {ntTimeStamp, "DATE", "CURRENT_DATE"},    {ntTimeStamp, "TIME", "CURRENT_TIME"},
        {ntString, "NOW", "NOW"},                 {ntInteger, "12", "12"},
        {ntDate, "", ""},                         {ntDate, "not a date", "not a date"},
        {ntFloat, "2.5", "2.5"},
    };
    // No table is created or opened: the conversion depends only on the text and the field type.
    TDataCursor& cursor = use->NewCursor("Any", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " of type " + std::to_string(c.Type));
        AnsiString result;
        // The type decides: NOW becomes CURRENT_TIMESTAMP in a timestamp field but stays as it is
        // in a string field. Case does not matter for the date keyword, and a date text that is
        // not recognised passes through unchanged.
        cursor.ConvertExpressionToAnsi(c.Text, c.Type, result);
        EXPECT_EQ(result, c.Expected);
    }
    // A number field whose text is no number ends the upgrade.
    AnsiString result;
    EXPECT_ANY_THROW(cursor.ConvertExpressionToAnsi("many", ntFloat, result));
    EXPECT_ANY_THROW(cursor.ConvertExpressionToAnsi("1.2.3", ntBCD, result));
    delete &cursor;
}

// The header of an old table reads without an upgrade, as the upgrade would make it; one that lies, or an
// encrypted one, is refused.
TEST_F(Upgrade, TheHeaderOfAnOldTableReadsWithoutUpgrading) {
    Write(3);
    TDataCursor& cursor = use->NewCursor("Old", true);
    TDataHeader header;
    AnsiString password;
    cursor.GetDataHeader(header, password);
    // The file is still version 3; the header is converted in memory and reports the current
    // version.
    EXPECT_EQ(header.Version, TableFormatVersion);
    // Physical records number 11, one more than the last record ID of 10.
    EXPECT_EQ(Integer(header.PhysicalRecords), kRows + 1);
    EXPECT_EQ(Integer(header.LastRecordID), kRows);
    EXPECT_EQ(Integer(header.BlobBlockSize), 64);
    EXPECT_EQ(Word(header.UserMajorVersion), 3);
    EXPECT_EQ(GetShortText(header.Description, MaxDescriptionLength), "Old lessons");
    EXPECT_EQ(password, "");
    for (const auto& [damage, code] : {std::pair<const char*, Word>{"blocksize0", VANTOR_HEADERCORRUPT},
                                       {"namelength", VANTOR_HEADERCORRUPT},
                                       {"encrypted", VANTOR_OLDVERSION}}) {
        SCOPED_TRACE(damage);
        Write(3, damage);
        // The same cursor is used after the files were replaced, so each call has to read the
        // header from disk again.
        EXPECT_EQ(CodeOf([&] { cursor.GetDataHeader(header, password); }), code);
    }
    delete &cursor;
}

TEST_F(Upgrade, AKilledUpgradeLeavesTheTableWhole) {
    // The fixture's database is let go first, because each round deletes and replaces the files in
    // its folder.
    use.reset();
    Write(4);
    const auto original = TableImages(folder.Path(), "Old");
    KillEverywhere(
        folder.Path(),
        [&] {
            // Everything goes, not just the table's files, so nothing a killed run left behind
            // reaches the next round.
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                std::filesystem::remove(entry.path());
            PutTableImages(folder.Path(), "Old", original);
        },
        [](TDatabaseUse& child, const std::function<void()>& progress) {
            child.Session->SetProgress(100);
            TDataCursor& cursor = child.NewCursor("Old", true);
            // Passes each progress step of the upgrade on to the kill helper.
            cursor.SetSteppedProgressCallback([&](void*, const AnsiString&, Word) { progress(); }, nullptr);
            cursor.UpgradeTable(true, false);
            delete &cursor;
        },
        [&](bool) {
            // Opened afresh after the child has ended, and stored in the fixture because
            // CheckValues works through it.
            use = std::make_unique<TDatabaseUse>(folder.Path());
            EXPECT_TRUE(use->Database->DataTableExists("Old", false, false));
            EXPECT_TRUE(SwitchRemains(folder.Path()).empty());
            // Any difference from the original bytes counts as new and must then pass the full
            // check, so a half-upgraded table cannot slip through as either state.
            const bool isNew = TableImages(folder.Path(), "Old") != original;
            if (isNew) {
                EXPECT_TRUE(CheckTable(*use, "Old", true));
                CheckValues(4);
            }
            // Released before returning, so that the next round can replace the files.
            use.reset();
            return isNew;
        });
}

} // namespace
