/*
 * Exercises the lock file that processes sharing a data folder use to agree on table numbers and
 * to hold read, write and transaction locks. Each test opens a TDataDirectoryLocks on the
 * fixture's folder, gets table locks from AddDataTable, and checks lock states, error codes or the
 * file's bytes. Contention between processes is tested with child processes that open their own
 * lock objects. A child reports through its exit code, where 0 means that its checks held.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/storage/lock_file.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

class LockFile : public TEngineFixture {
protected:
    void Touch(const std::string& name) { std::ofstream(fFolder / name) << "x"; }
    // Reads in binary so that the counter, length and names can be compared byte for byte. A file
    // that can't be opened yields an empty vector, which fails the comparison instead of crashing.
    std::vector<unsigned char> LockFileBytes() {
        std::ifstream in(fFolder / "vantor.lck", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(LockFile, FirstOpenListsTheFolderAndOthersReadTheSameNumbers) {
    // Pupils is created before Lessons, yet Lessons comes first in the expected bytes, so
    // numbering doesn't follow creation order. The .txt file must not become a table.
    Touch("Pupils.dat");
    Touch("Lessons.dat");
    Touch("notes.txt");
    TDataDirectoryLocks locks(fFolder.Path(), "Diary");
    locks.Open();
    EXPECT_FALSE(locks.LockingDisabled());
    // Counter 1, length 4 + (1 + 7) + (1 + 6), names in list order.
    const std::vector<unsigned char> expected = {1,   0,   0,   0,   19, 0,   0,   0,   7,   'L', 'e', 's',
                                                 's', 'o', 'n', 's', 6,  'P', 'u', 'p', 'i', 'l', 's'};
    EXPECT_EQ(LockFileBytes(), expected);

    TChannel toParent;
    // Exit code 1 means the child read a different list, 2 that adding a table gave the wrong
    // number or counter. Looking up "pupils" also shows that case is ignored.
    const pid_t child = StartChild([&] {
        TDataDirectoryLocks other(fFolder.Path(), "Diary");
        other.Open();
        if (other.TableCount() != 2 || other.AddDataTable("pupils")->Number() != 2) return 1;
        // A new table gets the next number and the counter moves.
        return other.AddDataTable("Invoices")->Number() == 3 && other.LastChangeCounter() == 2 ? 0 : 2;
    });
    EXPECT_EQ(WaitChild(child), 0);
    // This process picks the new entry up at its next AddDataTable.
    EXPECT_EQ(locks.TableCount(), 2);
    // The different spelling must find the child's entry 3 rather than append a fourth, so the
    // counter checked below stays at 2.
    EXPECT_EQ(locks.AddDataTable("INVOICES")->Number(), 3);
    EXPECT_EQ(locks.AddDataTable("Lessons")->Number(), 1);
    EXPECT_EQ(locks.LastChangeCounter(), 2);
}

TEST_F(LockFile, ReadersShareAWriterExcludesThem) {
    Touch("Pupils.dat");
    TDataDirectoryLocks locks(fFolder.Path(), "Diary");
    locks.Open();
    TDataTableLocks* table = locks.AddDataTable("Pupils");

    // The first channel tells the parent that a reader holds its lock; the second keeps that
    // reader from unlocking until the parent has finished its checks.
    TChannel ready, release;
    auto reader = [&] {
        TDataDirectoryLocks own(fFolder.Path(), "Diary");
        own.Open();
        TDataTableLocks* t = own.AddDataTable("Pupils");
        t->ReadLock();
        ready.Send('r');
        release.Receive();
        t->ReadUnlock();
        return 0;
    };
    const pid_t first = StartChild(reader);
    const pid_t second = StartChild(reader);
    // One byte arrives from each reader. Without both waits, the write attempt below could run
    // before the read locks exist and succeed.
    EXPECT_EQ(ready.Receive(), 'r');
    EXPECT_EQ(ready.Receive(), 'r');
    // Two readers hold the table; a writer is refused after its retries, and changes no state.
    EXPECT_EQ(ErrorCodeOf([&] { table->WriteLock(true); }), VANTOR_WRITELOCK);
    EXPECT_EQ(table->LockState(), 0);
    // A third reader still gets in.
    EXPECT_TRUE(table->ReadLock());
    table->ReadUnlock();
    // Each reader consumes one byte, so two are needed. They must be sent before waiting for the
    // children, which otherwise would never exit.
    release.Send('x');
    release.Send('x');
    EXPECT_EQ(WaitChild(first), 0);
    EXPECT_EQ(WaitChild(second), 0);
    // Passing true takes the transaction lock along with the write lock, as the two state flags
    // show. The matching WriteUnlock(true) must drop both to bring the state back to 0.
    EXPECT_TRUE(table->WriteLock(true));
    EXPECT_EQ(table->LockState(), TableWriteLocked | TableTransLocked);

    // While written, another process can neither read nor write the table.
    const pid_t blocked = StartChild([&] {
        TDataDirectoryLocks own(fFolder.Path(), "Diary");
        own.Open();
        TDataTableLocks* t = own.AddDataTable("Pupils");
        // The two refusals carry different codes, so the child checks each separately. ErrorCodeOf
        // lets it go on to the second attempt after the first fails.
        const int read = ErrorCodeOf([&] { t->ReadLock(); });
        const int trans = ErrorCodeOf([&] { t->TransLock(); });
        return read == VANTOR_READLOCK && trans == VANTOR_TRANSLOCK ? 0 : 1;
    });
    EXPECT_EQ(WaitChild(blocked), 0);
    table->WriteUnlock(true);
    EXPECT_EQ(table->LockState(), 0);
}

TEST_F(LockFile, ReadOnlyLockFileDisablesLocking) {
    Touch("Pupils.dat");
    {
        // The first open creates a valid lock file, and the scope ends this object before the file
        // is made read-only.
        TDataDirectoryLocks locks(fFolder.Path(), "Diary");
        locks.Open();
    }
    ::chmod((fFolder / "vantor.lck").c_str(), 0444);
    TDataDirectoryLocks locks(fFolder.Path(), "Diary");
    locks.Open();
    EXPECT_TRUE(locks.LockingDisabled());
    TDataTableLocks* table = locks.AddDataTable("Pupils");
    // With locking disabled, the lock calls still report success, so callers need no separate path
    // for a read-only folder.
    EXPECT_TRUE(table->WriteLock(true));
    table->WriteUnlock(true);
}

TEST_F(LockFile, AnUnusableLockFileIsAnErrorNotAnUnlockedDatabase) {
    // A folder in the lock file's place can be neither opened nor replaced: the database must not
    // silently go on without locks.
    std::filesystem::create_directory(fFolder / "vantor.lck");
    TDataDirectoryLocks locks(fFolder.Path(), "Diary");
    EXPECT_EQ(ErrorCodeOf([&] { locks.Open(); }), VANTOR_LOCKREADLOCK);
    // The failed open must not leave the object in the disabled state, in which later lock calls
    // would succeed without protecting anything.
    EXPECT_FALSE(locks.LockingDisabled());
}

TEST_F(LockFile, DamagedListIsRefused) {
    Touch("Pupils.dat");
    {
        // Starts from a well-formed file, so that the damaged header is the reason for the
        // refusal.
        TDataDirectoryLocks locks(fFolder.Path(), "Diary");
        locks.Open();
    }
    // Length words of the list: far beyond the file, below the counter's size, the most negative.
    const Byte lengths[][4] = {{0xFF, 0xFF, 0xFF, 0x7F}, {3, 0, 0, 0}, {0, 0, 0, 0x80}, {1, 0, 0, 0x80}};
    for (const auto& length : lengths) {
        {
            // Opening for both input and output keeps the existing contents; output alone would
            // truncate the file. The inner scope closes the stream, so the eight bytes are written
            // before Open reads them.
            std::fstream f(fFolder / "vantor.lck", std::ios::in | std::ios::out | std::ios::binary);
            const unsigned char bad[8] = {9, 0, 0, 0, length[0], length[1], length[2], length[3]};
            f.write(reinterpret_cast<const char*>(bad), 8);
        }
        TDataDirectoryLocks locks(fFolder.Path(), "Diary");
        EXPECT_EQ(ErrorCodeOf([&] { locks.Open(); }), VANTOR_LOCKREADLOCK) << int(length[3]);
    }
}

TEST_F(LockFile, TheDatabaseHoldsAtMost4096Tables) {
    TDataDirectoryLocks locks(fFolder.Path(), "Diary");
    // Supplies the names directly instead of creating 4096 files. It must be set before Open,
    // which builds the list from it.
    locks.ListTables = [] {
        std::vector<AnsiString> names;
        for (int i = 1; i <= 4096; ++i)
            names.push_back("T" + std::to_string(i));
        return names;
    };
    locks.Open();
    EXPECT_EQ(locks.TableCount(), 4096);
    // Numbers follow the order of the supplied list: T4096 is last there, though sorting as text
    // would put T999 last. Existing names can still be looked up when the list is full; a new one
    // would need number 4097.
    EXPECT_EQ(locks.AddDataTable("t4096")->Number(), 4096);
    EXPECT_EQ(ErrorCodeOf([&] { locks.AddDataTable("One more"); }), VANTOR_DATABASEFULL);
}

TEST_F(LockFile, DatabaseTransactionLocksCoverEveryTable) {
    Touch("A.dat");
    Touch("B.dat");
    TDataDirectoryLocks locks(fFolder.Path(), "Diary");
    locks.Open();
    locks.TransWriteLockDataDirectory();
    // The parent never locked B by name, so the child's refusal shows that the directory-wide lock
    // reaches individual tables.
    const pid_t child = StartChild([&] {
        TDataDirectoryLocks own(fFolder.Path(), "Diary");
        own.Open();
        return ErrorCodeOf([&] { own.AddDataTable("B")->ReadLock(); }) == VANTOR_READLOCK ? 0 : 1;
    });
    EXPECT_EQ(WaitChild(child), 0);
    // Table takes an index from 0, whereas Number starts at 1. The directory write lock sets the
    // write flag alone, without the transaction flag.
    EXPECT_EQ(locks.Table(1)->LockState(), TableWriteLocked);
    locks.TransWriteUnlockDataDirectory();
    locks.TransLockDataDirectory();
    EXPECT_FALSE(locks.Table(0)->TransLock()); // already held through the database lock
    locks.TransUnlockDataDirectory();
    // True here means the table lock was newly taken, which shows that the directory unlock had
    // released it.
    EXPECT_TRUE(locks.Table(0)->TransLock());
    locks.Table(0)->TransUnlock();
}

} // namespace
