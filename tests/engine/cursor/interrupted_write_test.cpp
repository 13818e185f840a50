// Writers that die, or whose disk fails, in the middle of writing a table: whoever uses the table next
// finds every committed transaction and either all or none of the interrupted one, never a part of it,
// with every index in step with the records and every note chain whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "cursor_support.h"
#include "engine/storage/open_table.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/table_switch.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

// The diary table: ID (primary index), Name (case-insensitive index), Amount (an index with repeats), a
// memo field that keeps the table's BLOB file, and a note stored as a BLOB chain whose first block and
// signature the record holds.
enum : Integer { dID = 1, dName = 2, dAmount = 3, dMemo = 4, dNoteBlock = 5, dNoteSignature = 6 };

struct TRow {
    AnsiString Name;
    Integer Amount = 0;
    std::vector<Byte> Note;
    bool operator==(const TRow&) const = default;
};
using TRows = std::map<Integer, TRow>;

struct TOp {
    enum { Add, Change, Remove } Kind;
    Integer ID;
    TRow Row;
};

void CreateDiary(const std::string& folder, const AnsiString& name = "diary") {
    TDatabaseUse use(folder);
    TDataCursor& creator = use.NewCursor(name, true);
    TTableStructure structure;
    structure.IndexPageSize = 1024;
    structure.BlobBlockSize = 64;
    structure.Fields = {
        MakeFieldDefinition(1, "ID", ntInteger),        MakeFieldDefinition(2, "Name", ntString, 0, 30),
        MakeFieldDefinition(3, "Amount", ntInteger),    MakeFieldDefinition(4, "Memo", ntBlob, sbMemo),
        MakeFieldDefinition(5, "NoteBlock", ntInteger), MakeFieldDefinition(6, "NoteSignature", ntInteger)};
    structure.Indexes.resize(3);
    structure.Indexes[0].KeyFields[0] = dID;
    structure.Indexes[1].SetName("ByName");
    structure.Indexes[1].KeyFields[0] = dName;
    structure.Indexes[1].CaseInsensitive = 1;
    structure.Indexes[2].SetName("ByAmount");
    structure.Indexes[2].KeyFields[0] = dAmount;
    creator.CreateTable(structure, false, false);
}

// A transaction drawn from the random source against the rows as they stand: up to maxOps additions,
// changes and removals, notes of up to 600 bytes (ten BLOB blocks).
std::vector<TOp> DrawTransaction(std::mt19937& random, const TRows& rows, Integer maxOps) {
    std::vector<TOp> ops;
    std::vector<Integer> ids;
    for (const auto& [id, row] : rows)
        ids.push_back(id);
    Integer nextID = rows.empty() ? 1 : rows.rbegin()->first + 1;
    const Integer count = Integer(random() % Cardinal(maxOps)) + 1;
    for (Integer i = 0; i < count; ++i) {
        const Cardinal choice = random() % 10;
        TRow row;
        row.Name = "person " + IntToStr(Integer(random() % 5000));
        row.Amount = Integer(random() % 40);
        row.Note.resize(random() % 4 == 0 ? 0 : random() % 600);
        for (Byte& b : row.Note)
            b = Byte(random());
        if (ids.size() < 40 || choice < 4) {
            ops.push_back({TOp::Add, nextID, row});
            ids.push_back(nextID++);
            continue;
        }
        const std::size_t at = random() % ids.size();
        if (choice < 7) {
            ops.push_back({TOp::Change, ids[at], row});
        } else {
            ops.push_back({TOp::Remove, ids[at], {}});
            ids.erase(ids.begin() + std::ptrdiff_t(at));
        }
    }
    return ops;
}

// count new records after the highest key of rows, "added 0", "added 1" … with days 0 to 39.
std::vector<TOp> AddedRecords(const TRows& rows, Integer count) {
    std::vector<TOp> ops;
    Integer nextID = rows.rbegin()->first + 1;
    for (Integer i = 0; i < count; ++i)
        ops.push_back({TOp::Add, nextID++, {"added " + IntToStr(i), Integer(i % 40), {}}});
    return ops;
}

void ApplyToModel(TRows& rows, const std::vector<TOp>& ops) {
    for (const TOp& op : ops) {
        if (op.Kind == TOp::Remove)
            rows.erase(op.ID);
        else
            rows[op.ID] = op.Row;
    }
}

// One process's view of the diary: its own engine, a cursor on the table and the table under it.
struct TDiary {
    // writeLockRetries: how long the opening may wait for another process's recovery (in 1 ms tries);
    // strict: every read looks for changes made by other processes first.
    // readOnly: the table is opened through a read-only database; exclusive: by this process alone.
    explicit TDiary(const std::string& folder, Integer writeLockRetries = 50, bool strict = false,
                    bool readOnly = false, bool exclusive = false, const AnsiString& table = "diary")
        : Use(folder), Cursor(Use.NewCursor(table, exclusive)) {
        Use.Engine.TableWriteLockRetryCount = writeLockRetries;
        Use.Session->SetStrictChangeDetection(strict);
        Use.Database->SetReadOnly(readOnly);
        Cursor.OpenCursor();
        Record.resize(std::size_t(Cursor.RecordSize()));
    }
    TDataTable& Table() { return *Cursor.Table(); }

    // Stands on the record with the ID.
    void Seek(Integer id) {
        Cursor.SetIndexPos(0);
        std::vector<Byte> search(Record.size());
        Cursor.InitRecord(search.data());
        Cursor.PutField(dID, search.data(), &id);
        if (!Cursor.Find(false, search.data(), 0, false, 0, Record.data()))
            throw std::runtime_error("record " + std::to_string(id) + " not found");
    }
    Integer FieldValue(Integer field) {
        Integer value = 0;
        Cursor.GetField(field, Record.data(), &value);
        return value;
    }
    void Fill(Integer id, const TRow& row) {
        Integer block = 0, signature = 0;
        if (!row.Note.empty()) {
            signature = Table().DataFile().GetNextBlobSignature();
            block = Table().WriteBlobValue(0, signature, row.Note.data(), Integer(row.Note.size()));
        }
        Cursor.InitRecord(Record.data());
        Cursor.PutField(dID, Record.data(), &id);
        Cursor.PutField(dName, Record.data(), row.Name.c_str());
        Cursor.PutField(dAmount, Record.data(), &row.Amount);
        Cursor.PutField(dNoteBlock, Record.data(), &block);
        Cursor.PutField(dNoteSignature, Record.data(), &signature);
    }
    // The operations as one restricted transaction.
    void Run(const std::vector<TOp>& ops) {
        Use.Database->StartTransaction(false, {"diary"});
        Apply(ops);
        Use.Database->CommitTransaction(false, true);
    }
    void Apply(const std::vector<TOp>& ops) {
        for (const TOp& op : ops) {
            if (op.Kind != TOp::Add) {
                Seek(op.ID);
                Table().FreeBlobValue(FieldValue(dNoteBlock));
            }
            if (op.Kind == TOp::Remove) {
                Cursor.DeleteRecord(Record.data());
                continue;
            }
            if (op.Kind == TOp::Change) Cursor.GetCurrentRecord(Record.data(), true);
            Fill(op.ID, op.Row);
            op.Kind == TOp::Add ? Cursor.AppendRecord(Record.data()) : Cursor.ModifyRecord(Record.data());
        }
    }
    // The rows as the table holds them. Every index must walk the same number of records as the table
    // counts, and the indexes must agree with the records.
    TRows Rows() {
        TRows rows;
        Cursor.SetIndexPos(0);
        Cursor.SetToBegin();
        while (Cursor.GetNextRecord(Record.data()) == ResultOK) {
            TRow row;
            row.Name = NameOf(Record);
            row.Amount = FieldValue(dAmount);
            if (const Integer block = FieldValue(dNoteBlock)) {
                row.Note = Table().ReadBlobValue(block, FieldValue(dNoteSignature));
                Table().ReadUnlockTable(); // a read of the table's own ends by releasing what it took
            }
            rows[FieldValue(dID)] = row;
        }
        for (Byte slot = 0; slot <= 2; ++slot) {
            Cursor.SetIndexPos(slot);
            Cursor.SetToBegin();
            Integer walked = 0;
            while (Cursor.GetNextRecord(Record.data()) == ResultOK)
                ++walked;
            if (walked != Integer(rows.size()) || walked != Cursor.GetRecordCount())
                throw std::runtime_error("index " + std::to_string(slot) + " walks " +
                                         std::to_string(walked) + " of " + std::to_string(rows.size()) +
                                         " records");
        }
        if (!Cursor.VerifyIndexes()) throw std::runtime_error("the indexes do not verify");
        return rows;
    }
    AnsiString NameOf(const std::vector<Byte>& record) {
        char text[64] = {};
        Cursor.GetField(dName, record.data(), text);
        return text;
    }

    TDatabaseUse Use;
    TDataCursor& Cursor;
    std::vector<Byte> Record;
};

// The file layer's writes, counted; the one numbered Fail (from 1) fails, or kills the process.
struct TWriteCounter {
    Integer Writes = 0;
    Integer Fail = 0;
    bool Kill = false;
    void Install() {
        OSSetWriteFailureHook([this](TOSWriteKind, Integer) {
            if (++Writes != Fail) return true;
            if (Kill) ::kill(::getpid(), SIGKILL);
            return false;
        });
    }
    ~TWriteCounter() { OSSetWriteFailureHook({}); }
};

// Runs body in a forked child that reports through a pipe; answers the child's exit status.
int RunChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 1;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class InterruptedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDiary(folder.Path());
        TDiary diary(folder.Path());
        std::mt19937 random(15);
        for (int t = 0; t < 3; ++t) {
            const auto ops = DrawTransaction(random, start, 60);
            diary.Run(ops);
            ApplyToModel(start, ops);
        }
        ASSERT_EQ(diary.Rows(), start);
    }

    // Saves and puts back the table's files (the journal included when there is one).
    void Save() {
        std::filesystem::remove_all(saved.Path());
        std::filesystem::copy(folder.Path(), saved.Path(), std::filesystem::copy_options::recursive);
    }
    void Restore() {
        std::filesystem::remove_all(folder.Path());
        std::filesystem::copy(saved.Path(), folder.Path(), std::filesystem::copy_options::recursive);
    }

    // A transaction drawn against the starting rows, the rows it leads to, and the writes of the file
    // layer that its commit makes. The table's files are saved as they were before it.
    struct TCommit {
        std::vector<TOp> Ops;
        TRows After;
        Integer Writes = 0;
    };
    TCommit Draw(Cardinal seed, Integer maxOps) {
        TCommit commit;
        std::mt19937 random(seed);
        commit.Ops = DrawTransaction(random, start, maxOps);
        commit.After = start;
        ApplyToModel(commit.After, commit.Ops);
        Save();
        {
            TDiary diary(folder.Path());
            TWriteCounter counted;
            counted.Install();
            diary.Run(commit.Ops);
            commit.Writes = counted.Writes;
        }
        Restore();
        return commit;
    }
    // Commits the operations in a child process whose file layer fails (or, with kill, which is killed
    // at) its write number n; a failed commit is rolled back. Answers the child's exit status.
    int CommitInterrupted(const std::vector<TOp>& ops, Integer n, bool kill, bool forced = false) {
        return RunChild([&] {
            TDiary diary(folder.Path());
            diary.Use.Session->SetForceBufferFlush(forced);
            TWriteCounter counter;
            counter.Fail = n;
            counter.Kill = kill;
            counter.Install();
            try {
                diary.Run(ops);
            } catch (const EVANTOREngineError&) {
                diary.Use.Database->RollbackTransaction();
            }
        });
    }

    // Kills the commit's writer at the first write after its journal is complete (nothing of it has
    // reached the table's files yet; the write's number goes to completeAt) and answers the journal's
    // bytes: its header and the entries it counts (a former write's bytes may follow them in the file).
    std::string KillWithCompleteJournal(const TCommit& commit, bool forced = false) {
        for (Integer n = 1; n <= commit.Writes; ++n) {
            Restore();
            if (!WIFSIGNALED(CommitInterrupted(commit.Ops, n, true, forced))) return {};
            const std::string bytes = FileBytes(folder / "diary.jnl");
            completeAt = n;
            if (bytes.size() > 64 && bytes[8] == 2) {
                Int64 length = 0;
                std::memcpy(&length, bytes.data() + 40, 8);
                return bytes.substr(0, std::size_t(64 + length));
            }
        }
        return {};
    }
    Integer completeAt = 0;

    // Each of the writes of a commit in turn fails (in a child process) or is where the child is killed;
    // the table then holds the rows of the start or those after the commit, nothing between, and those
    // after it whenever the commit did not report a failure. alsoCheck, where given, looks at what else the
    // commit wrote, told whether the commit reported success.
    void ExpectWholeOrNothing(Integer writes, const TRows& after, const std::function<void(TWriteCounter&)>& commit,
                              const std::function<void(bool reportedSuccess, const std::string& how)>& alsoCheck = {}) {
        for (const bool kill : {false, true}) {
            for (Integer n = 1; n <= writes; ++n) {
                Restore();
                constexpr int reportedFailure = 3;
                const int status = RunChild([&] {
                    TWriteCounter counter;
                    counter.Fail = n;
                    counter.Kill = kill;
                    try {
                        commit(counter);
                    } catch (const EVANTOREngineError&) {
                        ::_exit(reportedFailure);
                    }
                });
                ASSERT_TRUE(kill ? WIFSIGNALED(status)
                                 : WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == reportedFailure))
                    << "write " << n;
                const bool reportedSuccess = !kill && WEXITSTATUS(status) == 0;
                TRows rows;
                ASSERT_NO_THROW(rows = TDiary(folder.Path()).Rows()) << "write " << n << (kill ? " killed" : " failed");
                EXPECT_TRUE(rows == after || (!reportedSuccess && rows == start))
                    << "write " << n << (kill ? " killed" : " failed");
                if (alsoCheck) alsoCheck(reportedSuccess, "write " + std::to_string(n) + (kill ? " killed" : " failed"));
            }
        }
    }

    TTempFolder folder, saved;
    TRows start;
};

// Every write of one commit in turn fails (in this process) or is where the process is killed; the next
// open finds the commit whole or not at all.
TEST_F(InterruptedWrites, EachWriteOfACommitFailedOrKilled) {
    const TCommit commit = Draw(77, 12);
    ASSERT_GT(commit.Writes, 4);
    for (const bool kill : {false, true}) {
        for (Integer n = 1; n <= commit.Writes; ++n) {
            Restore();
            const int status = CommitInterrupted(commit.Ops, n, kill);
            ASSERT_TRUE(kill ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "write " << n;
            TDiary diary(folder.Path());
            TRows rows;
            ASSERT_NO_THROW(rows = diary.Rows()) << "write " << n << (kill ? " killed" : " failed");
            EXPECT_TRUE(rows == start || rows == commit.After)
                << "write " << n << (kill ? " killed" : " failed");
        }
    }
}

// The blocks a commit adds beyond the table's counted sizes: a few go into its journal with the rest (the
// journal is written once, before any table file), many are written ahead after the sizes are recorded
// in the journal; either way a writer that fails or dies at any write leaves the whole commit or none.
TEST_F(InterruptedWrites, BlocksAddedBeyondTheFilesAreJournaledOrWrittenAhead) {
    struct TCase {
        const char* What;
        Integer Adds;
        bool Ahead;
    } cases[] = {{"a hundred records", 100, false}, {"a thousand records", 1000, true}};
    Save();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Restore();
        const std::vector<TOp> ops = AddedRecords(start, c.Adds);
        TRows after = start;
        ApplyToModel(after, ops);
        // The files written, in order: blocks written ahead lie between the journal's record of the sizes
        // and its whole, a journal that took them all is written before any table file.
        std::vector<std::string> written;
        {
            TDiary diary(folder.Path());
            OSSetWriteFailureHook([&](TOSWriteKind kind, Integer handle) {
                char path[1024] = {};
                (void)!::readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), path, sizeof path - 1);
                if (kind == TOSWriteKind::Write) written.push_back(std::filesystem::path(path).extension().string());
                return true;
            });
            diary.Run(ops);
            OSSetWriteFailureHook({});
        }
        // The last write of a commit marks its journal ended.
        ASSERT_FALSE(written.empty());
        if (written.back() == ".jnl") written.pop_back();
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.front(), ".jnl");
        const auto lastJournal = std::find(written.rbegin(), written.rend(), ".jnl");
        const bool ahead = std::any_of(written.begin(), lastJournal.base() - 1,
                                       [](const std::string& file) { return file != ".jnl"; });
        EXPECT_EQ(ahead, c.Ahead);
        EXPECT_EQ(TDiary(folder.Path()).Rows(), after);
        Restore();
        TWriteCounter counted;
        {
            TDiary diary(folder.Path());
            counted.Install();
            diary.Run(ops);
        }
        OSSetWriteFailureHook({});
        ExpectWholeOrNothing(counted.Writes, after, [&](TWriteCounter& counter) {
            TDiary diary(folder.Path());
            counter.Install();
            diary.Run(ops);
        });
    }
}

// A write whose end waits (as a server's connection thread lets it wait while it answers): the commit
// returns with its journal complete and the data header written, so that another user who has the table
// open waits for the write region rather than read what its caches hold; the writer's own reads see the
// whole write; a writer killed while the end waits leaves the whole commit, and one that stops at any of
// its writes, those of the end included, the whole commit or none of it. (A commit under the database's
// write lock ends at once: the database gives that lock up.)
TEST_F(InterruptedWrites, AWriteWhoseEndWaitsIsWholeForEveryone) {
    const TCommit commit = Draw(83, 20);
    const std::string journal = folder / "diary.jnl";
    {
        TDiary reader(folder.Path());
        ASSERT_EQ(reader.Rows(), start);
        TDiary writer(folder.Path());
        TDelayedWriteEnds delayed;
        writer.Run(commit.Ops);
        ASSERT_TRUE(writer.Table().WriteEndDelayed());
        const std::string bytes = FileBytes(journal);
        ASSERT_GT(bytes.size(), 64u);
        EXPECT_EQ(bytes[8], 2) << "the journal is complete";
        // The other user, on a thread of its own (on this one, its wait would end the writer's write first).
        Word readerCode = 0;
        std::thread([&] { readerCode = CodeOf([&] { reader.Rows(); }); }).join();
        EXPECT_EQ(readerCode, VANTOR_READLOCK) << "the other user waits for the region";
        EXPECT_EQ(writer.Rows(), commit.After);
        TDelayedWriteEnds::FinishAll();
        EXPECT_FALSE(writer.Table().WriteEndDelayed());
        EXPECT_FALSE(JournalHoldsWrite(journal));
        EXPECT_EQ(reader.Rows(), commit.After);
    }
    // A transaction of the whole database, whose write lock the database takes and gives up for all its
    // tables, ends its writes at once.
    Restore();
    {
        TDiary writer(folder.Path());
        TDelayedWriteEnds delayed;
        writer.Use.Database->StartTransaction(false);
        writer.Apply(commit.Ops);
        writer.Use.Database->CommitTransaction(false, true);
        EXPECT_FALSE(writer.Table().WriteEndDelayed());
        EXPECT_FALSE(JournalHoldsWrite(journal));
        EXPECT_EQ(writer.Rows(), commit.After);
    }
    Restore();
    const int status = RunChild([&] {
        TDiary writer(folder.Path());
        TDelayedWriteEnds delayed;
        writer.Run(commit.Ops);
        ::kill(::getpid(), SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    {
        TDiary after(folder.Path());
        EXPECT_EQ(after.Rows(), commit.After);
        EXPECT_EQ(after.Table().Journal().Recoveries(), 1);
    }
    Restore();
    auto run = [&](TWriteCounter& counter) {
        TDiary writer(folder.Path());
        TDelayedWriteEnds delayed;
        counter.Install();
        writer.Run(commit.Ops);
    };
    TWriteCounter counted;
    run(counted);
    OSSetWriteFailureHook({});
    EXPECT_EQ(counted.Writes, commit.Writes) << "the same writes, some later";
    ExpectWholeOrNothing(counted.Writes, commit.After, run);
}

// A writer whose write end waits never waits for a lock while it holds that write's region: two writers
// that each went on to the other's table would wait for each other until their locks gave up. Each kind
// of lock it finds taken (another table's region, a record, a whole table, a semaphore) ends its waiting
// writes before it waits, and another user reads the written table while the writer still waits.
TEST_F(InterruptedWrites, AWriterEndsItsWaitingWritesBeforeItWaitsForALock) {
    CreateDiary(folder.Path(), "other");
    const TCommit commit = Draw(89, 10);
    struct TCase {
        const char* Name;
        std::function<void(TDataTable&)> Hold, Wait;
    };
    const std::vector<TCase> cases = {
        {"write region", [](TDataTable& t) { t.WriteLockTable(); }, [](TDataTable& t) { t.WriteLockTable(); }},
        {"read region", [](TDataTable& t) { t.WriteLockTable(); }, [](TDataTable& t) { t.ReadLockTable(); }},
        {"whole table", [](TDataTable& t) { t.LockTable(); }, [](TDataTable& t) { t.LockTable(); }},
        {"semaphore", [](TDataTable& t) { t.LockSemaphore(7); }, [](TDataTable& t) { t.LockSemaphore(7); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Restore();
        // The other user holds the lock until it closes the table.
        TDatabaseUse holder(folder.Path());
        TDataCursor& held = holder.NewCursor("other", false);
        held.OpenCursor();
        {
            TDiary reader(folder.Path());
            TDiary writer(folder.Path());
            TDataCursor& other = writer.Use.NewCursor("other", false);
            other.OpenCursor();
            c.Hold(*held.Table());
            TDelayedWriteEnds delayed;
            writer.Run(commit.Ops);
            ASSERT_TRUE(writer.Table().WriteEndDelayed());
            try {
                c.Wait(*other.Table());
            } catch (const EVANTOREngineError&) {
            }
            EXPECT_FALSE(writer.Table().WriteEndDelayed()) << "the write ended before the wait";
            EXPECT_FALSE(JournalHoldsWrite(folder / "diary.jnl"));
            EXPECT_EQ(reader.Rows(), commit.After);
            other.CloseCursor();
        }
    }
}

// A commit that changes every other record while the caches hold almost nothing: the unchanged records
// between are taken from the file so that the changes reach it in a few joined writes, and wherever the
// writer fails or dies the table has the whole commit or none of it, the records between as they were.
TEST_F(InterruptedWrites, ScatteredChangesAmongRecordsTheCacheDoesNotHold) {
    std::vector<TOp> ops;
    Integer nth = 0;
    for (const auto& [id, row] : start) {
        if (nth++ % 2 != 0) continue;
        TOp op{TOp::Change, id, row};
        op.Row.Amount += 100;
        ops.push_back(op);
    }
    TRows after = start;
    ApplyToModel(after, ops);
    auto commit = [&](TWriteCounter& counter) {
        TDiary diary(folder.Path());
        diary.Use.Engine.MaxTableDataBufferSize = diary.Use.Engine.MaxTableIndexBufferSize = 1024;
        diary.Table().DataFile().AdjustBuffers();
        diary.Table().IndexFile().AdjustBuffers();
        counter.Install();
        diary.Run(ops);
    };
    Save();
    TWriteCounter counted;
    commit(counted);
    OSSetWriteFailureHook({});
    EXPECT_EQ(TDiary(folder.Path()).Rows(), after);
    ASSERT_GT(ops.size(), 16u);
    EXPECT_LT(counted.Writes, Integer(ops.size()) / 2) << "the changed records were written one by one";
    ExpectWholeOrNothing(counted.Writes, after, commit);
}

// A commit that changes records far apart (some kilobytes between) in a table whose records the cache
// holds: the records between are taken from the file to join the writes (the commit writes about as
// often as one of a single change), and wherever the writer fails or dies the table has the whole commit
// or none of it, the records between as they were.
TEST_F(InterruptedWrites, ChangesFarApartInATableTheCacheHolds) {
    std::vector<TOp> grow;
    Integer nextID = start.rbegin()->first + 1;
    for (Integer i = 0; i < 400; ++i)
        grow.push_back({TOp::Add, nextID++, {"filler " + IntToStr(i), Integer(i % 40), {}}});
    TDiary(folder.Path()).Run(grow);
    ApplyToModel(start, grow);
    std::vector<TOp> ops;
    Integer nth = 0;
    for (const auto& [id, row] : start) {
        if (nth++ % 90 != 0) continue;
        TOp op{TOp::Change, id, row};
        op.Row.Name = row.Name + " far";
        ops.push_back(op);
    }
    ASSERT_GE(ops.size(), 4u);
    TRows after = start;
    ApplyToModel(after, ops);
    auto commit = [&](TWriteCounter& counter, const std::vector<TOp>& changes) {
        TDiary diary(folder.Path());
        diary.Use.Engine.MaxTableDataBufferSize = diary.Use.Engine.MaxTableIndexBufferSize = 1 << 20;
        diary.Table().DataFile().AdjustBuffers();
        diary.Table().IndexFile().AdjustBuffers();
        diary.Rows(); // every record and index page cached
        counter.Install();
        diary.Run(changes);
    };
    Save();
    TWriteCounter single;
    commit(single, {ops.front()});
    OSSetWriteFailureHook({});
    Restore();
    TWriteCounter counted;
    commit(counted, ops);
    OSSetWriteFailureHook({});
    EXPECT_EQ(TDiary(folder.Path()).Rows(), after);
    EXPECT_LE(counted.Writes, single.Writes + 2) << "the changed records were not joined";
    ExpectWholeOrNothing(counted.Writes, after, [&](TWriteCounter& counter) { commit(counter, ops); });
}

// A journal that is cut short or does not check is thrown away: the table is as before the commit.
// Complete, it gives the whole commit. A finished write leaves its journal's bytes in the file behind a
// header marked ended; the next write's journal goes over them, so a journal is judged by its header and
// the entries that header counts: a former write's bytes after them change nothing, and an ended header
// keeps a whole write behind it from being written again.
TEST_F(InterruptedWrites, OnlyAWholeJournalIsApplied) {
    const TCommit commit = Draw(78, 30);
    const std::string journal = folder / "diary.jnl";
    std::string ended;
    {
        TDiary diary(folder.Path());
        diary.Run(commit.Ops);
        ended = FileBytes(journal);
    }
    ASSERT_GT(ended.size(), 64u);
    ASSERT_EQ(ended[8], 3) << "a finished write marks its journal ended";
    Restore();
    // The writer killed at the first write after its journal's: the journal is complete and nothing of
    // it has reached the files.
    const std::string complete = KillWithCompleteJournal(commit);
    ASSERT_FALSE(complete.empty());
    TTempFolder killed;
    std::filesystem::remove_all(killed.Path());
    std::filesystem::copy(folder.Path(), killed.Path(), std::filesystem::copy_options::recursive);
    struct TCase {
        const char* What;
        std::function<void(std::string&)> Damage;
        bool Applied;
    } cases[] = {
        {"whole", [](std::string&) {}, true},
        {"cut by a byte", [](std::string& j) { j.pop_back(); }, false},
        {"cut in half", [](std::string& j) { j.resize(j.size() / 2); }, false},
        {"shorter than its header", [](std::string& j) { j.resize(40); }, false},
        {"empty", [](std::string& j) { j.clear(); }, false},
        {"an entry byte changed", [](std::string& j) { j[j.size() - 7] ^= 0x10; }, false},
        {"whole, a former write's bytes after it", [](std::string& j) { j += std::string(5000, '\xAB'); }, true},
        {"cut by a byte, a former write's bytes after it",
         [](std::string& j) {
             j.pop_back();
             j += std::string(5000, '\xAB');
         },
         false},
        {"marked ended over a whole write", [&](std::string& j) { j.replace(0, 64, ended, 0, 64); }, false},
        {"marked ended, the mark damaged",
         [&](std::string& j) {
             j.replace(0, 64, ended, 0, 64);
             j[20] ^= 0x01;
         },
         false},

    };
    for (const TCase& c : cases) {
        std::filesystem::remove_all(folder.Path());
        std::filesystem::copy(killed.Path(), folder.Path(), std::filesystem::copy_options::recursive);
        std::string bytes = complete;
        c.Damage(bytes);
        {
            std::ofstream out(journal, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        TDiary diary(folder.Path());
        EXPECT_EQ(diary.Rows(), c.Applied ? commit.After : start) << c.What;
        EXPECT_FALSE(JournalHoldsWrite(journal)) << c.What;
    }
}

// The journal's sum as its format defines it, byte by byte: four lanes of eight bytes, the words left
// over, the bytes left over, a final mix. A journal's header holds this sum of its first 56 bytes and of
// its entries (each entry's head and bytes, one after another, each continuing from the sum before).
std::uint64_t JournalSum(std::uint64_t seed, const std::string& bytes) {
    constexpr std::uint64_t A = 0x9E3779B97F4A7C15ULL, B = 0xD6E8FEB86659FD93ULL;
    auto rotate = [](std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); };
    auto mix = [&](std::uint64_t lane, std::uint64_t word) { return rotate(lane + word * B, 29) * A; };
    auto word = [&](std::size_t at) {
        std::uint64_t w = 0;
        for (int k = 7; k >= 0; --k)
            w = (w << 8) | Byte(bytes[at + std::size_t(k)]);
        return w;
    };
    std::uint64_t lanes[4] = {seed + A, seed + B, seed, seed - A};
    std::size_t at = 0, n = bytes.size();
    for (; n >= 32; at += 32, n -= 32)
        for (std::size_t i = 0; i < 4; ++i)
            lanes[i] = mix(lanes[i], word(at + 8 * i));
    std::uint64_t h = rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 13) + rotate(lanes[3], 19) + n;
    for (; n >= 8; at += 8, n -= 8)
        h = mix(h, word(at));
    for (; n > 0; ++at, --n)
        h = mix(h, Byte(bytes[at]));
    h ^= h >> 31;
    h *= B;
    return h ^ (h >> 29);
}

// A commit's journal holds, of each table block it changes, the stretch from the first to the last byte
// that differs from the file (the rest of the block is the file's already), not the block whole: a name
// changed in one record moves one key of the name index. Killed once that journal is complete, the writer
// leaves a table that the next user opens with the whole change, the stretches written over the blocks as
// the file held them; the data header's entry keeps the header's start and ends with its last changed
// byte. The first write with forced flushes after the table opens keeps its blocks whole: nothing yet
// says that the file's bytes it would be compared with are on the disk. Either way the journal's sums
// are those its format defines, however the processor works them out.
TEST_F(InterruptedWrites, AJournalHoldsTheChangedStretchesOfItsBlocks) {
    auto renamed = std::next(start.begin(), Integer(start.size() / 2));
    TOp op{TOp::Change, renamed->first, renamed->second};
    op.Row.Name = "A " + op.Row.Name;
    TCommit commit;
    commit.Ops = {op};
    commit.After = start;
    ApplyToModel(commit.After, commit.Ops);
    Save();
    Integer pageSize = 0;
    Int64 indexHeader = 0;
    // The writes of the commit without and with forced flushes (the counter counts the flushes too).
    Integer writes[2] = {};
    for (const bool forced : {false, true}) {
        Restore();
        TDiary diary(folder.Path());
        diary.Use.Session->SetForceBufferFlush(forced);
        pageSize = diary.Table().IndexFile().GetIOBlockSize();
        indexHeader = diary.Table().IndexFile().GetHeaderSize();
        TWriteCounter counted;
        counted.Install();
        diary.Run(commit.Ops);
        writes[forced] = counted.Writes;
    }
    Restore();
    const std::string indexBefore = FileBytes(saved / "diary.idx");
    const std::string dataBefore = FileBytes(saved / "diary.dat");
    struct TEntry {
        Integer Kind;
        Int64 Offset;
        std::string Bytes;
    };
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced flushes" : "no forced flushes");
        commit.Writes = writes[forced];
        const std::string journal = KillWithCompleteJournal(commit, forced);
        ASSERT_FALSE(journal.empty());
        std::vector<TEntry> entries;
        std::string dataHeader;
        std::uint64_t sum = 0;
        for (std::size_t at = 64; at + 13 <= journal.size();) {
            TEntry e{Byte(journal[at]), 0, {}};
            Integer count = 0;
            std::memcpy(&e.Offset, journal.data() + at + 1, 8);
            std::memcpy(&count, journal.data() + at + 9, 4);
            e.Bytes = journal.substr(at + 13, std::size_t(count));
            sum = JournalSum(JournalSum(sum, journal.substr(at, 13)), e.Bytes);
            at += 13 + std::size_t(count);
            if (e.Kind == 1 && e.Offset > 0) entries.push_back(e);
            if (e.Kind == 0 && e.Offset == 0) dataHeader = e.Bytes;
        }
        // The data header's entry starts at the file's start (a reader looks there for the write); without
        // forced flushes it ends with its last changed byte.
        ASSERT_FALSE(dataHeader.empty()) << "no data header in the journal";
        if (forced) {
            EXPECT_EQ(dataHeader.size(), 512u);
        } else {
            ASSERT_LT(dataHeader.size(), 512u);
            EXPECT_NE(dataHeader.back(), dataBefore[dataHeader.size() - 1]);
            EXPECT_NE(dataHeader.substr(0, 4), dataBefore.substr(0, 4)) << "the update stamp";
        }
        // The sums the header holds are the format's.
        std::uint64_t entriesSum = 0, headerSum = 0;
        std::memcpy(&entriesSum, journal.data() + 48, 8);
        std::memcpy(&headerSum, journal.data() + 56, 8);
        EXPECT_EQ(entriesSum, sum);
        EXPECT_EQ(headerSum, JournalSum(0, journal.substr(0, 56)));
        ASSERT_FALSE(entries.empty()) << "no index page in the journal";
        bool shorter = false;
        for (const TEntry& e : entries) {
            const std::size_t count = e.Bytes.size();
            ASSERT_LE(e.Offset + Int64(count), Int64(indexBefore.size()));
            const std::string before = indexBefore.substr(std::size_t(e.Offset), count);
            if (forced) {
                EXPECT_EQ((e.Offset - indexHeader) % pageSize, 0) << e.Offset;
                EXPECT_EQ(Integer(count) % pageSize, 0) << e.Offset;
                continue;
            }
            shorter = shorter || Integer(count) < pageSize;
            // The stretch begins and ends with a changed byte.
            EXPECT_NE(e.Bytes.front(), before.front()) << e.Offset;
            EXPECT_NE(e.Bytes.back(), before.back()) << e.Offset;
        }
        if (!forced) EXPECT_TRUE(shorter) << "every page went whole";
        EXPECT_EQ(TDiary(folder.Path()).Rows(), commit.After);
    }
    // Every write of the commit failed or killed in turn: the table has the whole change or none of it.
    ExpectWholeOrNothing(writes[false], commit.After, [&](TWriteCounter& counter) {
        TDiary diary(folder.Path());
        counter.Install();
        diary.Run(commit.Ops);
    });
}

// Once a write with forced flushes has ended with the table's files flushed, the next one's journal
// holds the changed stretches of its blocks too, compared with bytes that are on the disk. A power cut
// while the files are written may leave a block half written, each sector old or new: recovery writes
// the stretches over it and the table opens whole. And every write of that commit failed or killed in
// turn leaves the table whole or as the commit before left it.
TEST_F(InterruptedWrites, AForcedWriteAfterAFlushedOneJournalsItsStretches) {
    TOp before{TOp::Change, start.begin()->first, start.begin()->second};
    before.Row.Name = "B " + before.Row.Name;
    auto renamed = std::next(start.begin(), Integer(start.size() / 2));
    TOp op{TOp::Change, renamed->first, renamed->second};
    op.Row.Name = "A " + op.Row.Name;
    TRows untouched = start;
    ApplyToModel(untouched, {before});
    TRows after = untouched;
    ApplyToModel(after, {op});
    Save();
    Integer pageSize = 0;
    Int64 indexHeader = 0;
    // The commit before, then the counted one, in one process with forced flushes.
    auto run = [&](TWriteCounter& counter) {
        TDiary diary(folder.Path());
        diary.Use.Session->SetForceBufferFlush(true);
        diary.Run({before});
        pageSize = diary.Table().IndexFile().GetIOBlockSize();
        indexHeader = diary.Table().IndexFile().GetHeaderSize();
        counter.Install();
        diary.Run({op});
    };
    Integer writes = 0;
    {
        TWriteCounter counted;
        run(counted);
        writes = counted.Writes;
    }
    ASSERT_EQ(TDiary(folder.Path()).Rows(), after);
    // Killed at the first write after its journal is complete: the files hold the commit before.
    std::string journal;
    for (Integer n = 1; n <= writes && journal.empty(); ++n) {
        Restore();
        ASSERT_TRUE(WIFSIGNALED(RunChild([&] {
            TWriteCounter counter;
            counter.Fail = n;
            counter.Kill = true;
            run(counter);
        })));
        const std::string bytes = FileBytes(folder / "diary.jnl");
        if (bytes.size() > 64 && bytes[8] == 2) {
            Int64 length = 0;
            std::memcpy(&length, bytes.data() + 40, 8);
            journal = bytes.substr(0, std::size_t(64 + length));
        }
    }
    ASSERT_FALSE(journal.empty()) << "no complete journal";
    TTempFolder killed;
    std::filesystem::remove_all(killed.Path());
    std::filesystem::copy(folder.Path(), killed.Path(), std::filesystem::copy_options::recursive);
    const std::string indexBefore = FileBytes(killed / "diary.idx");
    struct TEntry {
        Int64 Offset;
        std::string Bytes;
    };
    std::vector<TEntry> pages;
    for (std::size_t at = 64; at + 13 <= journal.size();) {
        Int64 offset = 0;
        Integer count = 0;
        std::memcpy(&offset, journal.data() + at + 1, 8);
        std::memcpy(&count, journal.data() + at + 9, 4);
        if (journal[at] == 1 && offset > 0) pages.push_back({offset, journal.substr(at + 13, std::size_t(count))});
        at += 13 + std::size_t(count);
    }
    ASSERT_FALSE(pages.empty()) << "no index page in the journal";
    bool shorter = false;
    for (const TEntry& e : pages) {
        ASSERT_LE(e.Offset + Int64(e.Bytes.size()), Int64(indexBefore.size()));
        shorter = shorter || Integer(e.Bytes.size()) < pageSize;
        const std::string old = indexBefore.substr(std::size_t(e.Offset), e.Bytes.size());
        EXPECT_NE(e.Bytes.front(), old.front()) << e.Offset;
        EXPECT_NE(e.Bytes.back(), old.back()) << e.Offset;
    }
    EXPECT_TRUE(shorter) << "every page went whole";
    // Each changed page half written: the new bytes only in its first or only in its second half.
    for (const bool firstHalf : {true, false}) {
        SCOPED_TRACE(firstHalf ? "first half written" : "second half written");
        std::filesystem::remove_all(folder.Path());
        std::filesystem::copy(killed.Path(), folder.Path(), std::filesystem::copy_options::recursive);
        std::string index = indexBefore;
        for (const TEntry& e : pages)
            for (std::size_t i = 0; i < e.Bytes.size(); ++i) {
                const Int64 inPage = (e.Offset + Int64(i) - indexHeader) % pageSize;
                if ((inPage < pageSize / 2) == firstHalf) index[std::size_t(e.Offset) + i] = e.Bytes[i];
            }
        ASSERT_NE(index, indexBefore);
        std::ofstream(folder / "diary.idx", std::ios::binary | std::ios::trunc) << index;
        TRows rows;
        ASSERT_NO_THROW(rows = TDiary(folder.Path()).Rows());
        EXPECT_EQ(rows, after);
    }
    start = untouched;
    ExpectWholeOrNothing(writes, after, run);
}

// A writer that commits transaction after transaction of up to two hundred changes, killed at random
// moments of its commits: after each kill the table opens (in a new process's engine, and in one that
// had it open all along), its indexes verify, and its rows are those of the transactions committed, with
// the one being committed wholly there or wholly absent.
TEST_F(InterruptedWrites, RandomKillsOfACommittingWriter) {
    TRows rows = start;
    TDiary reader(folder.Path(), 50, true);
    std::mt19937 timing(2024);
    int inside = 0, kept = 0;
    // TARVELIX_KILL_ROUNDS runs a longer series by hand (hundreds of kills); the suite keeps to seconds.
    const char* wanted = std::getenv("TARVELIX_KILL_ROUNDS");
    const int rounds = wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 30;
    // Where a kill lands follows the machine's timing: on a loaded machine more of them come after the
    // commit. The series runs on (at most three times as long) until a fifth of the rounds reached
    // into a commit.
    for (int round = 0; round < rounds || (inside < rounds / 5 && round < 3 * rounds); ++round) {
        const Cardinal seed = 1000 + Cardinal(round);
        int log[2];
        ASSERT_EQ(::pipe(log), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(log[0]);
            auto send = [&](char c) { (void)!::write(log[1], &c, 1); };
            try {
                TDiary writer(folder.Path());
                TRows model = writer.Rows();
                std::mt19937 random(seed);
                for (;;) {
                    const auto ops = DrawTransaction(random, model, 200);
                    writer.Use.Database->StartTransaction(false, {"diary"});
                    writer.Apply(ops);
                    send('B');
                    writer.Use.Database->CommitTransaction(false, true);
                    send('C');
                    ApplyToModel(model, ops);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "writer: %s\n", e.what());
            }
            ::_exit(1);
        }
        ::close(log[1]);
        // Into the first, second or third commit, at most a few milliseconds after it began.
        Integer committed = 0;
        bool begun = false;
        auto receive = [&] {
            char c = 0;
            if (::read(log[0], &c, 1) != 1) return false;
            committed += c == 'C';
            begun = c == 'B';
            return true;
        };
        for (Cardinal commits = 1 + timing() % 3; commits > 0 && receive();)
            commits -= begun ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(timing() % 4000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (receive()) {
        }
        ::close(log[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself";
        std::mt19937 random(seed);
        for (Integer t = 0; t < committed; ++t)
            ApplyToModel(rows, DrawTransaction(random, rows, 200));
        TRows whole = rows;
        if (begun) ApplyToModel(whole, DrawTransaction(random, rows, 200));
        // The reader that had the table open may still see it as it was before a commit that nothing had
        // reached the files of yet; the next process to open the table finishes that commit, and the
        // reader then sees what that process sees.
        auto expected = [&](const TRows& seen) { return seen == rows || (begun && seen == whole); };
        TRows seen, opened;
        ASSERT_NO_THROW(seen = reader.Rows()) << "round " << round;
        ASSERT_TRUE(expected(seen)) << "round " << round << ": the reader sees " << seen.size() << " rows";
        {
            TDiary fresh(folder.Path());
            ASSERT_NO_THROW(opened = fresh.Rows()) << "round " << round;
        }
        ASSERT_TRUE(expected(opened))
            << "round " << round << ": a new process sees " << opened.size() << " rows";
        ASSERT_NO_THROW(seen = reader.Rows()) << "round " << round;
        ASSERT_TRUE(seen == opened) << "round " << round << ": the reader sees " << seen.size() << " rows";
        inside += begun;
        kept += begun && opened == whole;
        rows = opened;
    }
    // Many kills land inside a commit (about half on a loaded machine, more on a quiet one); some of those
    // commits were already decided and are found whole. The share depends on the machine's timing, so the
    // check only makes sure the series did reach into commits.
    EXPECT_GE(inside, rounds / 5);
    RecordProperty("KillsInsideACommit", inside);
    RecordProperty("InterruptedCommitsFoundWhole", kept);
}

// With forced flushes every step of a write reaches the disk before the next one counts on it: blocks
// written ahead before the journal that counts on them, the journal before the table's files are
// written, the files before the journal is emptied. Without them a commit flushes nothing.
TEST_F(InterruptedWrites, ForcedFlushesOrderTheSteps) {
    for (const bool forced : {false, true}) {
        TDiary diary(folder.Path());
        std::mt19937 random(80);
        const auto ops = DrawTransaction(random, diary.Rows(), 60);
        diary.Use.Session->SetForceBufferFlush(forced);
        struct TStep {
            TOSWriteKind Kind;
            std::string File; // the extension of the file written
        };
        std::vector<TStep> steps;
        OSSetWriteFailureHook([&](TOSWriteKind kind, Integer handle) {
            char path[1024] = {};
            (void)!::readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), path, sizeof path - 1);
            steps.push_back({kind, std::filesystem::path(path).extension().string()});
            return true;
        });
        diary.Run(ops);
        OSSetWriteFailureHook({});
        const auto flushes = std::count_if(steps.begin(), steps.end(),
                                           [](const TStep& s) { return s.Kind == TOSWriteKind::Flush; });
        if (!forced) {
            EXPECT_EQ(flushes, 0);
            continue;
        }
        auto at = [&](std::size_t i, TOSWriteKind kind, const char* file) {
            return steps[i].Kind == kind && steps[i].File == file;
        };
        std::size_t emptied = steps.size(), complete = steps.size();
        for (std::size_t i = steps.size(); i-- > 0;) {
            // Emptied by the ended mark written over its header, or (a large one) cut to nothing.
            if (emptied == steps.size() && (at(i, TOSWriteKind::SetSize, ".jnl") || at(i, TOSWriteKind::Write, ".jnl")))
                emptied = i;
            else if (emptied != steps.size() && at(i, TOSWriteKind::Write, ".jnl")) {
                complete = i;
                break;
            }
        }
        ASSERT_LT(complete, emptied);
        // Each file's last write of a stretch is followed by its flush before the stretch ends.
        auto flushedBy = [&](std::size_t from, std::size_t to, const std::string& file) {
            std::size_t lastWrite = steps.size();
            for (std::size_t i = from; i < to; ++i)
                if (steps[i].Kind == TOSWriteKind::Write && steps[i].File == file) lastWrite = i;
            if (lastWrite == steps.size()) return true;
            for (std::size_t i = lastWrite; i < to; ++i)
                if (steps[i].Kind == TOSWriteKind::Flush && steps[i].File == file) return true;
            return false;
        };
        for (const char* file : {".dat", ".idx", ".blb"}) {
            EXPECT_TRUE(flushedBy(0, complete, file)) << file << " written ahead";
            EXPECT_TRUE(flushedBy(complete, emptied, file)) << file;
        }
        std::size_t firstTableWrite = emptied;
        for (std::size_t i = complete + 1; i < emptied && firstTableWrite == emptied; ++i)
            if (steps[i].Kind == TOSWriteKind::Write && steps[i].File != ".jnl") firstTableWrite = i;
        EXPECT_TRUE(std::any_of(
            steps.begin() + std::ptrdiff_t(complete), steps.begin() + std::ptrdiff_t(firstTableWrite),
            [](const TStep& s) { return s.Kind == TOSWriteKind::Flush && s.File == ".jnl"; }));
    }
}

// A forced commit flushes the files it wrote and no other: each flush waits on the disk. A row added
// without a note writes the data and index files, never the BLOB file.
TEST_F(InterruptedWrites, ACommitFlushesOnlyTheFilesItWrote) {
    TDiary diary(folder.Path());
    diary.Use.Session->SetForceBufferFlush(true);
    const Integer id = diary.Rows().rbegin()->first + 1;
    std::map<std::string, int> writes, flushes;
    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer handle) {
        char path[1024] = {};
        (void)!::readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), path, sizeof path - 1);
        const std::string file = std::filesystem::path(path).extension().string();
        if (kind == TOSWriteKind::Write) ++writes[file];
        if (kind == TOSWriteKind::Flush) ++flushes[file];
        return true;
    });
    diary.Run({{TOp::Add, id, {"plain", 3, {}}}});
    OSSetWriteFailureHook({});
    for (const char* file : {".jnl", ".dat", ".idx"}) {
        EXPECT_GT(writes[file], 0) << file;
        EXPECT_GT(flushes[file], 0) << file;
    }
    EXPECT_EQ(writes[".blb"], 0);
    EXPECT_EQ(flushes[".blb"], 0);
    EXPECT_EQ(diary.Rows().at(id), (TRow{"plain", 3, {}}));
}

// With forced flushes a flush that fails is never a commit reported done: the commit fails, and the next
// open finds the whole commit (when the journal that decides it was complete) or none of it. Each flush
// of a commit fails in turn, for a commit written wholly through its journal and for one with blocks
// written ahead of it; a kill at each flush leaves the same.
TEST_F(InterruptedWrites, AFailedFlushIsNeverACommitReportedDone) {
    struct TCase {
        const char* What;
        Integer Adds;
    } cases[] = {{"a few records", 5}, {"a thousand records", 1000}};
    Save();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<TOp> ops = AddedRecords(start, c.Adds);
        TRows after = start;
        ApplyToModel(after, ops);
        Integer flushes = 0;
        Restore();
        {
            TDiary diary(folder.Path());
            diary.Use.Session->SetForceBufferFlush(true);
            OSSetWriteFailureHook([&](TOSWriteKind kind, Integer) {
                flushes += kind == TOSWriteKind::Flush;
                return true;
            });
            diary.Run(ops);
            OSSetWriteFailureHook({});
        }
        ASSERT_GE(flushes, 3) << "the journal, then the data and index files";
        for (const bool kill : {false, true}) {
            for (Integer n = 1; n <= flushes; ++n) {
                Restore();
                constexpr int reportedFailure = 3;
                const int status = RunChild([&] {
                    TDiary diary(folder.Path());
                    diary.Use.Session->SetForceBufferFlush(true);
                    Integer seen = 0;
                    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer) {
                        if (kind != TOSWriteKind::Flush || ++seen != n) return true;
                        if (kill) ::kill(::getpid(), SIGKILL);
                        return false;
                    });
                    try {
                        diary.Run(ops);
                    } catch (const EVANTOREngineError&) {
                        OSSetWriteFailureHook({});
                        ::_exit(reportedFailure);
                    }
                });
                const char* how = kill ? " killed" : " failed";
                if (kill)
                    ASSERT_TRUE(WIFSIGNALED(status)) << "flush " << n;
                else
                    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == reportedFailure)
                        << "flush " << n << ": the commit did not report the failed flush";
                TRows rows;
                ASSERT_NO_THROW(rows = TDiary(folder.Path()).Rows()) << "flush " << n << how;
                EXPECT_TRUE(rows == after || rows == start) << "flush " << n << how;
            }
        }
    }
}

// The journal lives beside its table: it is renamed and deleted with it, and an exclusive user leaves
// none behind when it closes the table.
TEST_F(InterruptedWrites, TheJournalGoesWithItsTable) {
    const std::string journal = folder / "diary.jnl";
    EXPECT_TRUE(std::filesystem::exists(journal)); // left, empty, by the shared writer of SetUp
    EXPECT_FALSE(JournalHoldsWrite(journal));
    TDatabaseUse use(folder.Path());
    TDataCursor& c = use.NewCursor("diary", true);
    c.OpenCursor();
    std::vector<Byte> record(std::size_t(c.RecordSize()));
    ASSERT_EQ(c.GetNextRecord(record.data()), ResultOK);
    c.DeleteRecord(record.data());
    c.CloseCursor();
    EXPECT_FALSE(std::filesystem::exists(journal));
    {
        TDiary shared(folder.Path());
        std::mt19937 random(81);
        shared.Run(DrawTransaction(random, shared.Rows(), 5));
    }
    ASSERT_TRUE(std::filesystem::exists(journal));
    c.RenameTable("agenda");
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(std::filesystem::exists(folder / "agenda.jnl"));
    c.SetTableName("agenda");
    c.DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(folder / "agenda.jnl"));
}

// One process dies in the middle of a commit; the next to open the table finishes that commit, and a
// third that opens the table meanwhile waits for it and then finds the table whole, with nothing left to
// recover.
TEST_F(InterruptedWrites, ARecoveryIsMadeOnceWhileOthersWait) {
    const TCommit commit = Draw(79, 40);
    const TRows& after = commit.After;
    // Killed before its last write to the table's files: the journal is complete, the files half-written.
    ASSERT_TRUE(WIFSIGNALED(CommitInterrupted(commit.Ops, commit.Writes - 1, true)));
    TChannel started;
    const pid_t recoverer = ::fork();
    if (recoverer == 0) {
        // The recovery's first write waits a while, so that the third process comes in the middle of it.
        OSSetWriteFailureHook([&started, first = true](TOSWriteKind, Integer) mutable {
            if (first) {
                first = false;
                started.Send('R');
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            return true;
        });
        int code = 1;
        try {
            TDiary diary(folder.Path());
            code = diary.Table().Journal().Recoveries() == 1 && diary.Rows() == after ? 0 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    ASSERT_EQ(started.Receive(), 'R');
    const int third = RunChild([&] {
        TDiary diary(folder.Path(), 5000);
        if (diary.Table().Journal().Recoveries() != 0 || diary.Rows() != after)
            throw std::runtime_error("the third process did not find the recovered table");
    });
    int recovered = 0;
    ::waitpid(recoverer, &recovered, 0);
    EXPECT_TRUE(WIFEXITED(recovered) && WEXITSTATUS(recovered) == 0);
    EXPECT_TRUE(WIFEXITED(third) && WEXITSTATUS(third) == 0);
}

// Outside a transaction every change is a write of its own: a writer killed at any write of a series of
// changes leaves the table as after some number of them, with the change being written whole or absent.
TEST_F(InterruptedWrites, EachWriteOfSingleChangesKilled) {
    std::mt19937 random(83);
    // A few changes of every kind.
    auto hasEveryKind = [](const std::vector<TOp>& ops) {
        for (const auto kind : {TOp::Add, TOp::Change, TOp::Remove})
            if (std::none_of(ops.begin(), ops.end(), [kind](const TOp& op) { return op.Kind == kind; }))
                return false;
        return true;
    };
    std::vector<TOp> ops;
    while (ops.size() < 4 || !hasEveryKind(ops))
        ops = DrawTransaction(random, start, 5);
    // Each change stands alone: a changed record keeps its note, a removed one leaves its note behind
    // (a change of a note and its record together is a transaction's work).
    std::vector<TRows> states{start};
    for (TOp& op : ops) {
        if (op.Kind == TOp::Change) op.Row.Note = states.back().at(op.ID).Note;
        states.push_back(states.back());
        ApplyToModel(states.back(), {op});
    }
    auto applyEach = [&ops](TDiary& diary) {
        for (const TOp& op : ops) {
            if (op.Kind == TOp::Add) {
                diary.Fill(op.ID, op.Row);
                diary.Cursor.AppendRecord(diary.Record.data());
                continue;
            }
            diary.Seek(op.ID);
            if (op.Kind == TOp::Remove) {
                diary.Cursor.DeleteRecord(diary.Record.data());
                continue;
            }
            diary.Cursor.GetCurrentRecord(diary.Record.data(), true);
            diary.Cursor.PutField(dName, diary.Record.data(), op.Row.Name.c_str());
            diary.Cursor.PutField(dAmount, diary.Record.data(), &op.Row.Amount);
            diary.Cursor.ModifyRecord(diary.Record.data());
        }
    };
    Save();
    Integer writes = 0;
    {
        TDiary diary(folder.Path());
        TWriteCounter counted;
        counted.Install();
        applyEach(diary);
        writes = counted.Writes;
    }
    ASSERT_EQ(TDiary(folder.Path()).Rows(), states.back());
    std::size_t last = 0;
    for (Integer n = 1; n <= writes; ++n) {
        Restore();
        const int status = RunChild([&] {
            TDiary diary(folder.Path());
            TWriteCounter counter;
            counter.Fail = n;
            counter.Kill = true;
            counter.Install();
            applyEach(diary);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "write " << n;
        TDiary diary(folder.Path());
        TRows rows;
        ASSERT_NO_THROW(rows = diary.Rows()) << "write " << n;
        const auto found = std::find(states.begin() + std::ptrdiff_t(last), states.end(), rows);
        ASSERT_NE(found, states.end()) << "write " << n << ": the table is no state between the changes";
        last = std::size_t(found - states.begin());
    }
    // The last kill comes after all the changes but the last are written.
    EXPECT_GE(last, ops.size() - 1);
    RecordProperty("Writes", writes);
}

// A user that opens the table read-only finishes a write left half-done as well: what it reads is the
// whole commit, and the table stays read-only to it.
TEST_F(InterruptedWrites, AReadOnlyUserFindsAHalfWrittenCommitFinished) {
    const TCommit commit = Draw(85, 40);
    // Killed after the data header, the first write to reach the files.
    ASSERT_FALSE(KillWithCompleteJournal(commit).empty());
    Restore();
    ASSERT_TRUE(WIFSIGNALED(CommitInterrupted(commit.Ops, completeAt + 1, true)));
    TDiary diary(folder.Path(), 50, false, true);
    EXPECT_EQ(diary.Table().Journal().Recoveries(), 1);
    EXPECT_TRUE(diary.Table().ReadOnly());
    TRows rows;
    ASSERT_NO_THROW(rows = diary.Rows());
    EXPECT_EQ(rows, commit.After);
}

// An exclusive writer keeps its changes in the caches, which write only whole table writes: once they
// have outgrown their size the changes so far are written at the end of a change, so a long run of
// changes keeps the caches bounded, and a writer killed in the middle of it leaves a table as after
// some of its changes.
TEST_F(InterruptedWrites, AnExclusiveWritersCachesStayBounded) {
    Save();
    std::mt19937 random(86);
    std::vector<TOp> ops;
    TRows model = start;
    for (Integer id = model.rbegin()->first + 1; ops.size() < 3000; ++id) {
        TOp op{TOp::Add, id, {}};
        op.Row.Name = "person " + IntToStr(Integer(random() % 5000));
        op.Row.Amount = Integer(random() % 40);
        ops.push_back(op);
    }
    auto run = [&](TDiary& diary, Integer& most) {
        for (const TOp& op : ops) {
            diary.Fill(op.ID, op.Row);
            diary.Cursor.AppendRecord(diary.Record.data());
            most = std::max(most, diary.Table().DataFile().BufferCount() + diary.Table().IndexFile().BufferCount());
        }
    };
    auto exclusive = [&] {
        auto diary = std::make_unique<TDiary>(folder.Path(), 50, false, false, true);
        diary->Use.Engine.MaxTableDataBufferSize = 4096;
        diary->Use.Engine.MaxTableIndexBufferSize = 4096;
        return diary;
    };
    Integer most = 0, capacity = 0;
    {
        auto diary = exclusive();
        run(*diary, most);
        capacity = diary->Table().DataFile().CalculateCapacity() + diary->Table().IndexFile().CalculateCapacity();
    }
    EXPECT_LE(most, 2 * capacity + 16);
    RecordProperty("MostBuffers", most);
    RecordProperty("Capacity", capacity);
    TRows all = start;
    ApplyToModel(all, ops);
    EXPECT_EQ(TDiary(folder.Path()).Rows(), all);

    // Killed part-way: the table holds the starting rows and a run of the appended ones from the first.
    Restore();
    const int status = RunChild([&] {
        auto diary = exclusive();
        Integer seen = 0;
        TWriteCounter counter;
        counter.Fail = 40; // a write well into the run
        counter.Kill = true;
        counter.Install();
        run(*diary, seen);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    TRows rows;
    ASSERT_NO_THROW(rows = TDiary(folder.Path()).Rows());
    TRows expected = start;
    std::size_t appended = 0;
    while (expected.size() < rows.size() && appended < ops.size())
        ApplyToModel(expected, {ops[appended++]});
    EXPECT_EQ(rows, expected);
    EXPECT_GT(appended, 0u);
}

// A forced transaction over two tables shares its waits on the disk: both journals reach the disk before
// either table's files are written over, and every file written reaches it before either journal is
// ended. A writer failed or killed at any write or flush leaves each table with the whole commit or none
// of it, and one that reported success leaves both tables with it.
TEST_F(InterruptedWrites, ATransactionOverTwoTablesJoinsItsFlushes) {
    CreateDiary(folder.Path(), "other");
    std::mt19937 random(91);
    const std::vector<TOp> ops = DrawTransaction(random, start, 30);
    TRows after = start;
    ApplyToModel(after, ops);
    const std::vector<TOp> otherOps = AddedRecords({{0, {}}}, 20);
    TRows otherAfter;
    ApplyToModel(otherAfter, otherOps);
    Save();
    auto run = [&](TWriteCounter* counter) {
        TDiary diary(folder.Path());
        diary.Use.Session->SetForceBufferFlush(true);
        TDataCursor& other = diary.Use.NewCursor("other", false);
        other.OpenCursor();
        if (counter) counter->Install();
        diary.Use.Database->StartTransaction(false, {"diary", "other"});
        diary.Apply(ops);
        std::vector<Byte> record(std::size_t(other.RecordSize()));
        for (const TOp& op : otherOps) {
            Integer id = op.ID, amount = op.Row.Amount, none = 0;
            other.InitRecord(record.data());
            other.PutField(dID, record.data(), &id);
            other.PutField(dName, record.data(), op.Row.Name.c_str());
            other.PutField(dAmount, record.data(), &amount);
            other.PutField(dNoteBlock, record.data(), &none);
            other.PutField(dNoteSignature, record.data(), &none);
            other.AppendRecord(record.data());
        }
        diary.Use.Database->CommitTransaction(false, true);
    };
    auto otherRows = [&] { return TDiary(folder.Path(), 50, false, false, false, "other").Rows(); };

    // The steps of the commit in order: the kind and the file (name and extension).
    struct TStep {
        TOSWriteKind Kind;
        std::string File;
    };
    std::vector<TStep> steps;
    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer handle) {
        char path[1024] = {};
        (void)!::readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), path, sizeof path - 1);
        steps.push_back({kind, std::filesystem::path(path).filename().string()});
        return true;
    });
    run(nullptr);
    OSSetWriteFailureHook({});
    EXPECT_EQ(TDiary(folder.Path()).Rows(), after);
    EXPECT_EQ(otherRows(), otherAfter);
    auto journal = [](const TStep& s) { return std::filesystem::path(s.File).extension() == ".jnl"; };
    auto tableFile = [](const TStep& s) {
        const std::string extension = std::filesystem::path(s.File).extension().string();
        return extension == ".dat" || extension == ".idx" || extension == ".blb";
    };
    std::size_t firstFileWrite = steps.size();
    for (std::size_t i = 0; i < steps.size() && firstFileWrite == steps.size(); ++i)
        if (steps[i].Kind == TOSWriteKind::Write && tableFile(steps[i])) firstFileWrite = i;
    ASSERT_LT(firstFileWrite, steps.size());
    std::size_t firstEnd = steps.size();
    for (std::size_t i = firstFileWrite; i < steps.size() && firstEnd == steps.size(); ++i)
        if (steps[i].Kind != TOSWriteKind::Flush && journal(steps[i])) firstEnd = i;
    ASSERT_LT(firstEnd, steps.size()) << "the journals are ended";
    for (const char* name : {"diary.jnl", "other.jnl"}) {
        const bool flushed = std::any_of(steps.begin(), steps.begin() + std::ptrdiff_t(firstFileWrite), [&](const TStep& s) {
            return s.Kind == TOSWriteKind::Flush && s.File == name;
        });
        EXPECT_TRUE(flushed) << name << " on the disk before any table file is written";
    }
    std::set<std::string> written, flushedFiles;
    for (std::size_t i = firstFileWrite; i < firstEnd; ++i) {
        if (steps[i].Kind == TOSWriteKind::Write) written.insert(steps[i].File);
        if (steps[i].Kind == TOSWriteKind::Flush) flushedFiles.insert(steps[i].File);
    }
    EXPECT_TRUE(written.count("diary.dat") && written.count("other.dat"));
    EXPECT_EQ(written, flushedFiles) << "each file written reaches the disk before a journal is ended";
    for (std::size_t i = firstEnd; i < steps.size(); ++i)
        EXPECT_FALSE(tableFile(steps[i])) << steps[i].File << " touched after the journals' end began";

    Restore();
    TWriteCounter counted;
    run(&counted);
    OSSetWriteFailureHook({});
    ExpectWholeOrNothing(counted.Writes, after, [&](TWriteCounter& counter) { run(&counter); },
                         [&](bool reportedSuccess, const std::string& how) {
                             TRows others;
                             ASSERT_NO_THROW(others = otherRows()) << how;
                             EXPECT_TRUE(others == otherAfter || (!reportedSuccess && others.empty())) << how;
                         });
}

// A journal left for files that a restore or an optimisation then replaces as a whole is void: the
// files put in place are the table, and the journal goes.
TEST_F(InterruptedWrites, ReplacedFilesVoidAJournalLeftForTheOldOnes) {
    const TCommit commit = Draw(84, 30);
    TTempFolder replacement;
    for (const char* extension : {".dat", ".idx", ".blb"})
        std::filesystem::copy_file(saved / (std::string("diary") + extension),
                                   replacement / (std::string("diary") + extension));
    ASSERT_FALSE(KillWithCompleteJournal(commit).empty());
    TTableSwitch request;
    request.Folder = folder.Path();
    request.TableName = "diary";
    request.DatabaseName = "diary";
    const char* extensions[] = {".dat", ".idx", ".blb"};
    for (Integer role = 0; role < TableFileRoles; ++role) {
        request.Extensions[role] = extensions[role];
        request.NewFiles[role] = replacement / (std::string("diary") + extensions[role]);
    }
    SwitchTableFiles(request);
    EXPECT_FALSE(std::filesystem::exists(folder / "diary.jnl"));
    TDiary diary(folder.Path());
    EXPECT_EQ(diary.Rows(), start);
    EXPECT_EQ(diary.Table().Journal().Recoveries(), 0);
}

} // namespace
