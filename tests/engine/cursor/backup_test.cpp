// Backup and restore of a database: the files round-trip byte for byte at compression 0 and 6 and agree
// with an independent reader of the backup format; a selective restore touches only its table; stored
// names that point elsewhere, mismatched or damaged parts are refused before anything is written; and a
// restore killed at any moment leaves the table wholly old or wholly restored.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include "cursor_support.h"
#include "engine/storage/crypto.h"
#include "engine/storage/table_switch.h"
#include "platform/rtl/dateutils.h"
#include "script_support.h"

using namespace cursor_test;

namespace {

using TFiles = std::map<std::string, std::string>;

// These three tables, made in SetUp, are the ground for the tests: a backup is taken, ChangeAll
// alters the tables, a restore follows, and the files are compared as bytes by extension. Notes is
// the one with a memo field and so with a .blb file, which brings the BLOB part of the backup into
// play. SetUp must make a table for each name here, since ChangeAll and Snapshot go through this
// list.
const char* const kTables[] = {"People", "Notes", "Rates"};

// The table's files by extension.
TFiles TableFiles(const std::string& folder, const std::string& table) {
    // A missing file gets no entry, so comparing two maps also notices a file that has appeared or
    // vanished, not just changed bytes.
    TFiles files;
    for (const char* extension : {".dat", ".idx", ".blb"})
        if (std::filesystem::exists(folder + table + extension))
            files[extension] = FileBytes(folder + table + extension);
    return files;
}

// Names a switch or a failed restore might leave behind.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        // The extension includes its dot: four characters with s second and w, n or o third, so
        // .swx would match and .dat would not.
        if (extension.size() == 4 && extension[1] == 's' &&
            std::string("wno").find(extension[2]) != std::string::npos)
            found.push_back(entry.path().filename().string());
    }
    return found;
}

// Holds one open database, the log lines it reports and two temporary folders. The backup file
// lies in elsewhere, apart from the database folder. A test calls Backup on the database directly
// and Restore through the helper, then compares Snapshot or TableFiles results taken before and
// after.
class Backups : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        use->Database->SetLogCallback([this](void*, const AnsiString& text) { log.push_back(text); }, nullptr);
        MakeTable("People", false, 30);
        MakeTable("Notes", true, 12);
        MakeTable("Rates", false, 5);
    }
    // The log callback writes to log, which is declared after use and so destroyed before it.
    // Letting the database go here means that the callback cannot run on a destroyed vector.
    void TearDown() override { use.reset(); }

    void MakeTable(const AnsiString& name, bool withMemo, Integer records) {
        // One cursor creates the table and a second one opens it to add the records, numbered from
        // 1 upwards.
        TDataCursor& creator = use->NewCursor(name, true);
        TTableStructure structure = PeopleStructure();
        if (withMemo)
            structure.Fields.push_back(MakeFieldDefinition(5, "Memo", ntBlob, sbMemo));
        creator.CreateTable(structure, false, false);
        TDataCursor& cursor = use->NewCursor(name);
        cursor.OpenCursor();
        for (Integer i = 1; i <= records; ++i)
            Append(cursor, i);
        cursor.CloseCursor();
    }
    void Append(TDataCursor& cursor, Integer id) {
        // The buffer takes its size from the cursor, so the cursor has to be open and the same
        // code serves tables with and without the memo.
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        FillPerson(cursor, record.data(), id, "person " + std::to_string(id), id * 1.5);
        cursor.AppendRecord(record.data());
    }
    // Changes every table after the backup: one more record and one less.
    void ChangeAll() {
        for (const char* name : kTables) {
            TDataCursor& cursor = use->NewCursor(name);
            cursor.OpenCursor();
            // 1000 lies beyond the IDs made in SetUp, of which 30 is the highest, so the added key
            // is new. Together with the deletion the record count stays as it was, and a test has
            // to compare files to see the change.
            Append(cursor, 1000);
            std::vector<Byte> record(std::size_t(cursor.RecordSize()));
            cursor.SetToBegin();
            // Reads the first record into the buffer, because DeleteRecord is given the record's
            // contents.
            cursor.GetNextRecord(record.data());
            cursor.DeleteRecord(record.data());
            cursor.CloseCursor();
        }
    }
    std::map<std::string, TFiles> Snapshot() {
        std::map<std::string, TFiles> all;
        for (const char* name : kTables)
            all[name] = TableFiles(folder.Path(), name);
        return all;
    }
    bool Restore(const std::vector<AnsiString>& names) { return use->Database->Restore(backupName, names); }

    TTempFolder folder;
    TTempFolder elsewhere;
    std::unique_ptr<TDatabaseUse> use;
    std::vector<AnsiString> log;
    // Built from elsewhere, so it must be declared after that folder, as members are initialised
    // in the order of declaration.
    std::string backupName = elsewhere / "diary.tvb";
};

class BackupRoundTrip : public Backups, public ::testing::WithParamInterface<int> {};

TEST_P(BackupRoundTrip, FilesComeBackByteForByteAndAgreeWithTheIndependentReader) {
    const int level = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(use->Database->Backup(backupName, "Weekly", Byte(level), {"People", "Notes.dat", "Rates"}));
    // rfind with position 0 can match at the start of the text alone, so a result of 0 means that
    // the line begins with these words.
    EXPECT_EQ(log.front().rfind("Backup of database ", 0), 0u);
    EXPECT_NE(log.front().find(" started at "), AnsiString::npos);
    EXPECT_EQ(log[1], "Backup file " + backupName + " created");
    EXPECT_EQ(log[2], "Starting backup of table People");
    EXPECT_EQ(log[3], "Backing up table People (data) " + std::to_string(before.at("People").at(".dat").size()) +
                          " bytes");
    EXPECT_NE(std::find(log.begin(), log.end(), "Backing up table Notes (BLOBs) " +
                                                     std::to_string(before.at("Notes").at(".blb").size()) + " bytes"),
              log.end());
    EXPECT_EQ(log.back().rfind("Backup of database ", 0), 0u);

    std::string head;
    ASSERT_EQ(RunScript("backup_reader.py", {backupName, folder.Path()}, &head), 0) << head;
    EXPECT_NE(head.find("description=Weekly\n"), std::string::npos);
    EXPECT_NE(head.find("tables=People,Notes.dat,Rates\n"), std::string::npos);

    const std::string bytes = FileBytes(backupName);
    // The head has 37 fixed bytes: signature 16, number 8, date 8, the description's length byte
    // and a table count of 4. "Weekly" adds 6, and the names add a length byte each: 7 for People,
    // 10 for Notes.dat and 6 for Rates, 66 in total.
    std::size_t expected = 37 + 6 + (1 + 6) + (1 + 9) + (1 + 5);
    // A stored file adds a length byte, its name, 8 bytes of size and its contents, and a .dat
    // file 4 more for the BLOB count. Contents are counted at level 0 alone, as the compressed
    // size is not known here.
    for (const char* name : kTables)
        for (const auto& [extension, content] : before.at(name))
            expected += 1 + std::strlen(name) + extension.size() + 8 + (extension == ".dat" ? 4 : 0) +
                        (level == 0 ? content.size() : 0);
    if (level == 0) {
        EXPECT_EQ(bytes.size(), expected);
    } else {
        // Each image starts with the compression signature and the level.
        const TMD5Digest signature = MD5String("VANTOR_COMP");
        const std::size_t head = 37 + 6 + 7 + 10 + 6;
        // The head is 66 bytes, and "People.dat" with its length byte, the count and the size adds
        // 23, so the first image begins at 89. Its signature fills bytes 89 to 104 and the level
        // is byte 105.
        const std::size_t image = head + 1 + 10 + 4 + 8; // behind the data file's name, BLOB count, size
        EXPECT_EQ(bytes.compare(image, 16, reinterpret_cast<const char*>(signature.data()), 16), 0);
        EXPECT_EQ(Byte(bytes[image + 16]), level);
    }

    AnsiString description;
    TDateTime when = 0;
    std::vector<AnsiString> names;
    ASSERT_TRUE(use->Database->BackupInfo(backupName, description, when, names));
    EXPECT_EQ(description, "Weekly");
    EXPECT_EQ(names, (std::vector<AnsiString>{"People", "Notes.dat", "Rates"}));
    EXPECT_NEAR(when, Now(), 1.0 / 24);

    ChangeAll();
    log.clear();
    // The backup was made with the name Notes.dat, and Notes finds it, so the extension does not
    // count when tables are chosen.
    ASSERT_TRUE(Restore({"People", "Notes", "Rates"})) << (log.empty() ? "" : log.back());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Leftovers(folder.Path()).empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "Restoring table Notes (BLOBs) " +
                                                     std::to_string(before.at("Notes").at(".blb").size()) + " bytes"),
              log.end());
    // Equal bytes on disk are not the whole check: the engine must also open the restored table
    // and find its indexes in order.
    TDataCursor& cursor = use->NewCursor("People");
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetRecordCount(), 30);
    EXPECT_TRUE(cursor.VerifyIndexes());
}

INSTANTIATE_TEST_SUITE_P(Compression, BackupRoundTrip, ::testing::Values(0, 6));

TEST_F(Backups, ASelectiveRestoreTouchesOnlyItsTable) {
    const auto before = Snapshot();
    ASSERT_TRUE(use->Database->Backup(backupName, "", 0, {"People", "Notes", "Rates"})) << log.back();
    ChangeAll();
    const auto changed = Snapshot();
    // The lower-case name still finds Notes, and Missing, which the backup does not hold, does not
    // make the restore fail.
    ASSERT_TRUE(Restore({"notes", "Missing"}));
    EXPECT_EQ(TableFiles(folder.Path(), "Notes"), before.at("Notes"));
    EXPECT_EQ(TableFiles(folder.Path(), "People"), changed.at("People"));
    EXPECT_EQ(TableFiles(folder.Path(), "Rates"), changed.at("Rates"));
}

TEST_F(Backups, FailuresAreLoggedAndAnsweredFalse) {
    AnsiString description;
    TDateTime when = 0;
    // Starts with an entry so that the check below can tell a cleared list from an untouched one.
    std::vector<AnsiString> names{"x"};
    EXPECT_FALSE(use->Database->BackupInfo(elsewhere / "none.tvb", description, when, names));
    EXPECT_TRUE(names.empty());

    EXPECT_FALSE(use->Database->Backup(backupName, "", 0, {"People", "Missing"}));
    // People exists and could be backed up, but the missing second table must not leave a partial
    // backup file behind.
    EXPECT_FALSE(std::filesystem::exists(backupName));
    EXPECT_EQ(log.back().rfind("Error during backup of database ", 0), 0u);
    EXPECT_NE(log.back().find("Missing"), AnsiString::npos);

    EXPECT_FALSE(use->Database->Backup(elsewhere / "no-folder/diary.tvb", "", 0, {"People"}));
    // Both backups above failed, so there is no file at backupName to restore from.
    EXPECT_FALSE(Restore({"People"}));
    EXPECT_EQ(log.back().rfind("Error during restore of database ", 0), 0u);
}

// Backup files written by the test itself, to carry names and sizes the engine never writes.
class HostileBackups : public Backups {
protected:
    // One table's part of the backup with its stored names. DataSize replaces the size that is
    // written, not the data behind it. With CutShort the real size is announced, half of the data
    // follows and the file ends there.
    struct TPart {
        std::string DataName, IndexName;
        Int64 DataSize = -1; // -1: the real size
        bool CutShort = false;
    };
    // The backup holds People's files as they were when the test began.
    void Write(const std::vector<TPart>& parts, bool badSignature = false) {
        // The files are taken at the first call, so that call has to come before the test changes
        // People. Later calls reuse them, whatever the table holds by then.
        if (people.empty())
            people = TableFiles(folder.Path(), "People");
        std::string out;
        auto put = [&](const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); };
        auto text = [&](const std::string& s) {
            // One byte holds the length, so a text must stay below 256 characters, as those used
            // here do.
            out.push_back(char(s.size()));
            out += s;
        };
        TMD5Digest signature = MD5String("VANTOR_SIG");
        // Flips one bit of the fourth byte and leaves the other fifteen correct, so a check of
        // part of the signature could miss it.
        if (badSignature)
            signature[3] ^= 0x40;
        put(signature.data(), 16);
        const Int64 version = 42900;
        put(&version, 8);
        const double when = 45000;
        put(&when, 8);
        text("hostile");
        const Integer count = Integer(parts.size());
        put(&count, 4);
        // The list of tables says People whatever the part's own names are, so that
        // Restore({"People"}) selects the part and gets to its stored names.
        for (std::size_t i = 0; i < parts.size(); ++i)
            text("People");
        for (const TPart& part : parts) {
            const Integer blobFields = 0;
            const std::string& data = people.at(".dat");
            const std::string& index = people.at(".idx");
            text(part.DataName);
            put(&blobFields, 4);
            const Int64 dataSize = part.DataSize == -1 ? Int64(data.size()) : part.DataSize;
            put(&dataSize, 8);
            out += part.CutShort ? data.substr(0, data.size() / 2) : data;
            if (part.CutShort)
                break;
            text(part.IndexName);
            const Int64 indexSize = Int64(index.size());
            put(&indexSize, 8);
            out += index;
        }
        // The stream is a temporary and closes at the end of the statement, so the backup is
        // complete on disk before a restore reads it.
        std::ofstream(backupName, std::ios::binary) << out;
    }
    TFiles people;
};

TEST_F(HostileBackups, StoredNamesNeverReachOutsideTheDatabaseAndBadPartsAreRefused) {
    struct TCase {
        const char* Name;
        TPart Part;
        bool Signature;
        bool Result;
        bool Restored; // People takes the backup's files (else keeps its changed ones)
    };
    // Names with folders in front still restore People, as their last component is right. A wrong
    // index name fails the restore, while a wrong data extension gives true and leaves the table
    // alone.
    const TCase cases[] = {
        {"parent folder", {"../People.dat", "../People.idx"}, false, true, true},
        {"absolute name", {"/tmp/People.dat", "/tmp/People.idx"}, false, true, true},
        {"backslashes", {"..\\..\\People.dat", "..\\People.idx"}, false, true, true},
        {"another table's index", {"People.dat", "Rates.idx"}, false, false, false},
        {"index with another extension", {"People.dat", "People.exe"}, false, false, false},
        {"data with another extension", {"People.exe", "People.idx"}, false, true, false},
        {"negative size", {"People.dat", "People.idx", -5}, false, false, false},
        {"image cut short", {"People.dat", "People.idx", -1, true}, false, false, false},
        {"altered signature", {"People.dat", "People.idx"}, true, false, false},
    };
    const TFiles original = TableFiles(folder.Path(), "People");
    const TFiles rates = TableFiles(folder.Path(), "Rates");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Comes before the record is appended, because the first call also takes the original
        // files that the later comparison relies on.
        Write({c.Part}, c.Signature);
        TDataCursor& cursor = use->NewCursor("People");
        cursor.OpenCursor();
        // Makes the table differ from the backup, so that a restored table and an untouched one
        // can be told apart. The ID can be used again in the next case because the restore at the
        // end of the loop removes it.
        Append(cursor, 5000);
        cursor.CloseCursor();
        const TFiles changed = TableFiles(folder.Path(), "People");
        log.clear();
        EXPECT_EQ(Restore({"People"}), c.Result) << (log.empty() ? "" : log.back());
        EXPECT_EQ(TableFiles(folder.Path(), "People"), c.Restored ? original : changed);
        EXPECT_EQ(TableFiles(folder.Path(), "Rates"), rates);
        EXPECT_FALSE(std::filesystem::exists("/tmp/People.dat"));
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "People.dat"));
        EXPECT_TRUE(Leftovers(folder.Path()).empty());
        if (!c.Result) {
            EXPECT_EQ(log.back().rfind("Error during restore of database ", 0), 0u);
            EXPECT_NE(log.back().find("is not valid"), AnsiString::npos);
        }
        // Back to the original content for the next case.
        Write({{"People.dat", "People.idx"}});
        ASSERT_TRUE(Restore({"People"}));
    }
}

// A child restores and is killed at its n-th progress report or step of the switch; the table then
// opens and holds either its own files or the backup's.
TEST_F(Backups, ARestoreKilledAtAnyMomentLeavesTheTableWhollyOldOrWhollyRestored) {
    use->Session->SetProgress(100);
    ASSERT_TRUE(use->Database->Backup(backupName, "", 6, {"Notes"}));
    const TFiles backedUp = TableFiles(folder.Path(), "Notes");
    ChangeAll();
    const TFiles changed = TableFiles(folder.Path(), "Notes");
    // The parent lets its database go before forking, so the child's restore and the later check
    // work on tables that no other process holds open.
    use.reset();
    bool sawOld = false, sawNew = false;
    // Stop 1 kills the child at its first event, stop 2 at the second, and so on. Once stop
    // exceeds the number of events the child runs to its end, and that round ends the loop.
    for (int stop = 1;; ++stop) {
        for (const auto& [extension, content] : changed) // the changed table again for each kill
            std::ofstream(folder / ("Notes" + extension), std::ios::binary | std::ios::trunc) << content;
        const pid_t child = ::fork();
        if (child == 0) {
            TDatabaseUse own(folder.Path());
            int events = 0;
            auto event = [&] {
                // SIGKILL cannot be caught, so no destructor or handler of the child gets to tidy
                // up: the files stay as they were at that event.
                if (++events == stop)
                    ::kill(::getpid(), SIGKILL);
            };
            // Both hooks feed one counter, so the kill points run through the progress reports and
            // on through the steps of the switch. They are set after the fork and exist in the
            // child alone.
            own.Database->SetSteppedProgressCallback([&](void*, const AnsiString&, Word) { event(); }, nullptr);
            TableSwitchProbe = [&](const char*) { event(); };
            ::_exit(own.Database->Restore(backupName, {"Notes"}) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // True for a child that ended by itself. Otherwise it must have died of the SIGKILL, so a
        // crash of another kind fails the test.
        const bool finished = WIFEXITED(status);
        ASSERT_TRUE(finished || WTERMSIG(status) == SIGKILL);
        // The table is opened with a fresh database before files are compared and leftovers looked
        // for, so what opening does after an interrupted restore is part of the result.
        TDatabaseUse after(folder.Path());
        TDataCursor& cursor = after.NewCursor("Notes");
        cursor.OpenCursor();
        EXPECT_TRUE(cursor.VerifyIndexes());
        const Integer count = cursor.GetRecordCount();
        cursor.CloseCursor();
        const TFiles now = TableFiles(folder.Path(), "Notes");
        EXPECT_TRUE(Leftovers(folder.Path()).empty()) << "stop " << stop;
        // The count is 12 for the old table as well, since ChangeAll adds one record and deletes
        // one, so the bytes decide which state this is.
        if (now == backedUp) {
            sawNew = true;
            EXPECT_EQ(count, 12);
        } else {
            EXPECT_EQ(now, changed) << "stop " << stop;
            sawOld = true;
        }
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        // Keeps the loop from running on if the child does not finish: a kill at stop 39 still
        // passes, one at stop 40 fails.
        ASSERT_LT(stop, 40);
    }
    // Both outcomes have to occur, or the kills would have fallen on one side of the switch and
    // shown nothing about the other.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

} // namespace
