// Two real processes on one database folder: visibility of changes, record locks under both lock
// protocols, and restricted and unrestricted transactions. Each process makes its own engine after the
// fork, so that no file or lock is shared through inherited descriptors.

#include <gtest/gtest.h>

#include <string>

#include "cursor_support.h"

using namespace cursor_test;

namespace {

constexpr int kChanged = 100 + VANTOR_KEYORRECDELETED % 100;

class TwoProcesses : public ::testing::Test {
protected:
    // The parent's side: the table of people with ten records.
    void OpenParent() {
        parent = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = parent->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        creator.CreateTable(structure, false, false);
        cursor = &parent->NewCursor("people");
        cursor->OpenCursor();
        for (Integer i = 1; i <= 10; ++i)
            Append(*cursor, i);
    }
    static void Append(TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        FillPerson(c, record.data(), id, "person" + std::to_string(id), id);
        c.AppendRecord(record.data());
    }
    // Stands on the record with the ID and reads it into the buffer.
    static void Read(TDataCursor& c, Integer id, std::vector<Byte>& record) {
        record.assign(std::size_t(c.RecordSize()), 0);
        std::vector<Byte> search(record.size());
        FillPerson(c, search.data(), id, "", 0);
        if (!c.Find(false, search.data(), 0, false, 0, record.data()))
            throw std::runtime_error("record not found");
    }

    TTempFolder folder;
    TChannel toChild, toParent;
    std::unique_ptr<TDatabaseUse> parent;
    TDataCursor* cursor = nullptr;
};

TEST_F(TwoProcesses, ASecondProcessSeesChanges) {
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        int seen = c.GetRecordCount();
        toParent.Send(char(seen));
        toChild.Receive();
        c.Refresh();
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        c.SetToEnd();
        c.GetPriorRecord(record.data());
        return c.GetRecordCount() * 10 + (IDOf(c, record.data()) == 11 ? 1 : 0);
    });
    OpenParent();
    toChild.Send('g');
    EXPECT_EQ(toParent.Receive(), 10);
    Append(*cursor, 11);
    toChild.Send('g');
    EXPECT_EQ(child.Wait(), 111);
}

// Searches of a second process that holds the records in its caches find every change committed since,
// without a refresh: a record changed, one added, one deleted, three times over.
TEST_F(TwoProcesses, ASecondProcessesSearchesFindTheCommittedChanges) {
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        std::vector<Byte> record(std::size_t(c.RecordSize())), search(record.size());
        auto find = [&](Integer id) {
            FillPerson(c, search.data(), id, "", 0);
            return c.Find(false, search.data(), 0, false, 0, record.data());
        };
        auto amount = [&] {
            double value = 0;
            c.GetField(fAmount, record.data(), &value);
            return value;
        };
        int failed = 0;
        for (Integer id = 1; id <= 10; ++id)
            if (!find(id)) failed = 1;
        toParent.Send(failed ? 'f' : 'r');
        for (Integer step = 1; step <= 3 && !failed; ++step) {
            toChild.Receive();
            if (!find(5) || amount() != 100 + step)
                failed = 10 + step;
            else if (!find(10 + step) || find(step))
                failed = 20 + step;
            else if (c.GetRecordCount() != 10)
                failed = 30 + step;
            toParent.Send(failed ? 'f' : 'r');
        }
        return failed;
    });
    OpenParent();
    toChild.Send('g');
    if (toParent.Receive() != 'r') {
        ADD_FAILURE() << "child " << child.Wait();
        return;
    }
    std::vector<Byte> record;
    for (Integer step = 1; step <= 3; ++step) {
        Read(*cursor, 5, record);
        cursor->GetCurrentRecord(record.data(), true);
        double value = 100 + step;
        cursor->PutField(fAmount, record.data(), &value);
        cursor->ModifyRecord(record.data());
        Append(*cursor, 10 + step);
        Read(*cursor, step, record);
        cursor->DeleteRecord(record.data());
        toChild.Send('g');
        if (toParent.Receive() != 'r') break;
    }
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TwoProcesses, PessimisticLocksKeepASecondEditorOut) {
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        std::vector<Byte> record;
        Read(c, 3, record);
        // The parent holds the record: the lock is refused after the retries.
        int first = CodeOf([&] { c.GetCurrentRecord(record.data(), true); });
        toParent.Send(char(first == VANTOR_RECLOCKFAILED ? 1 : 0));
        toChild.Receive();
        Read(c, 3, record);
        c.GetCurrentRecord(record.data(), true);
        double value = 99;
        c.PutField(fAmount, record.data(), &value);
        c.ModifyRecord(record.data());
        return 0;
    });
    OpenParent();
    std::vector<Byte> record;
    Read(*cursor, 3, record);
    cursor->GetCurrentRecord(record.data(), true);
    toChild.Send('g');
    EXPECT_EQ(toParent.Receive(), 1);
    double value = 42;
    cursor->PutField(fAmount, record.data(), &value);
    cursor->ModifyRecord(record.data());
    toChild.Send('g');
    EXPECT_EQ(child.Wait(), 0);
    Read(*cursor, 3, record);
    double stored = 0;
    cursor->GetField(fAmount, record.data(), &stored);
    EXPECT_EQ(stored, 99);
}

TEST_F(TwoProcesses, OptimisticEditorsLoseToTheFirstPost) {
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        use.Session->SetLockProtocol(lpOptimistic);
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        std::vector<Byte> record;
        Read(c, 5, record);
        c.GetCurrentRecord(record.data(), true);
        toParent.Send('r');
        toChild.Receive(); // the parent has posted its change
        double value = 7;
        c.PutField(fAmount, record.data(), &value);
        c.ModifyRecord(record.data());
        return 0;
    });
    OpenParent();
    parent->Session->SetLockProtocol(lpOptimistic);
    toChild.Send('g');
    toParent.Receive();
    std::vector<Byte> record;
    Read(*cursor, 5, record);
    cursor->GetCurrentRecord(record.data(), true);
    double value = 8;
    cursor->PutField(fAmount, record.data(), &value);
    cursor->ModifyRecord(record.data());
    toChild.Send('g');
    EXPECT_EQ(child.Wait(), kChanged);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// A callback filter whose result is kept sees a second process's committed write at the next walk: the
// result is rebuilt once, then kept again.
TEST_F(TwoProcesses, AKeptCallbackResultFollowsASecondProcesssWrite) {
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        std::vector<Byte> record(std::size_t(c.RecordSize())), search(record.size());
        FillPerson(c, search.data(), 8, "", 0);
        if (!c.Find(false, search.data(), 0, false, 0, record.data()))
            return 1;
        c.GetCurrentRecord(record.data(), true);
        double amount = 1;
        c.PutField(fAmount, record.data(), &amount);
        c.ModifyRecord(record.data());
        toParent.Send('w');
        return 0;
    });
    OpenParent();
    Integer calls = 0;
    const Cardinal handle = cursor->AddFilter(
        nullptr, "", nullptr, false,
        [&](void*, Integer, const Byte* record, Integer) {
            ++calls;
            double amount = 0;
            cursor->GetField(fAmount, record, &amount);
            return amount <= 5;
        },
        true, true, false, false);
    cursor->KeepFilterResult(handle);
    cursor->ActivateFilter(handle);
    const auto walk = [&] {
        std::vector<Integer> ids;
        std::vector<Byte> record(std::size_t(cursor->RecordSize()));
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            ids.push_back(IDOf(*cursor, record.data()));
        return ids;
    };
    calls = 0;
    EXPECT_EQ(walk(), (std::vector<Integer>{1, 2, 3, 4, 5}));
    EXPECT_EQ(calls, 0);
    toChild.Send('g');
    EXPECT_EQ(toParent.Receive(), 'w');
    EXPECT_EQ(walk(), (std::vector<Integer>{1, 2, 3, 4, 5, 8}));
    EXPECT_GE(calls, 10);
    calls = 0;
    EXPECT_EQ(walk(), (std::vector<Integer>{1, 2, 3, 4, 5, 8}));
    EXPECT_EQ(cursor->GetRecordCount(), 6);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(child.Wait(), 0);
}

// A range set for a move to one of its ends counts its places in the index when first asked for (its
// record count or a record number), which comes outside any read of the cursor. On a table larger than
// the index cache that count reads pages from the file: the read lock a cache miss takes is let go again,
// and a miss that finds the table changed by the other process catches up with the change rather than
// end the call. The other process then posts and locks the table within its usual wait.
TEST(RangeCountsAcrossProcesses, LeaveNoReadLockBehind) {
    enum TWriter { BeforeSet, BetweenSetAndCount };
    struct TCase {
        TWriter Writer;
        bool NumberFirst; // the record number asks for the count before the record count does
    };
    for (const TCase& k : {TCase{BeforeSet, false}, TCase{BeforeSet, true}, TCase{BetweenSetAndCount, false},
                           TCase{BetweenSetAndCount, true}}) {
        SCOPED_TRACE(testing::Message() << "writer " << int(k.Writer) << ", number first " << k.NumberFirst);
        TTempFolder folder;
        TChannel toChild, toParent;
        auto append = [](TDataCursor& c, Integer id) {
            std::vector<Byte> record(std::size_t(c.RecordSize()));
            FillPerson(c, record.data(), id, "person" + std::to_string(id), id);
            c.AppendRecord(record.data());
        };
        TChild child([&] {
            toChild.Receive();
            TDatabaseUse other(folder.Path());
            TDataCursor& w = other.NewCursor("people");
            w.OpenCursor();
            append(w, 1501);
            toParent.Send('w');
            toChild.Receive();
            append(w, 1503);
            w.LockTable();
            w.UnlockTable();
            return 0;
        });
        TDatabaseUse use(folder.Path());
        use.Engine.MaxTableIndexBufferCount = 4;
        TDataCursor& creator = use.NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        structure.IndexPageSize = 1024;
        creator.CreateTable(structure, false, false);
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        // Even IDs 2 to 6000, the range 1001 to 3001 holds a thousand of them; the other process adds odd
        // IDs inside it. The appends leave the leaves of the range's ends out of the cache.
        use.Database->StartTransaction(false);
        for (Integer id = 2; id <= 6000; id += 2)
            append(c, id);
        use.Database->CommitTransaction(false, true);
        std::vector<Byte> low(std::size_t(c.RecordSize())), high(low.size()), record(low.size());
        FillPerson(c, low.data(), 1001, "", 0);
        FillPerson(c, high.data(), 3001, "", 0);
        auto readLocked = [&] { return (c.Table()->LockEntry()->LockState() & TableReadLocked) != 0; };

        if (k.Writer == BeforeSet) {
            toChild.Send('g');
            toParent.Receive();
        }
        c.SetRange(false, low.data(), 1, high.data(), 1, false);
        if (k.Writer == BetweenSetAndCount) {
            toChild.Send('g');
            toParent.Receive();
        }
        // The other process is let go on whatever happens here, so that it ends.
        try {
            if (k.NumberFirst) {
                c.GetRecordNumber();
                EXPECT_FALSE(readLocked());
            }
            // A write after the set is counted or not, as the count came before or after it.
            const Integer count = c.GetRecordCount();
            EXPECT_TRUE(count == 1001 || (k.Writer == BetweenSetAndCount && count == 1000)) << count;
            EXPECT_FALSE(readLocked());
            std::vector<Integer> walked;
            for (int i = 0; i < 3 && c.GetNextRecord(record.data()) == ResultOK; ++i)
                walked.push_back(IDOf(c, record.data()));
            EXPECT_EQ(walked, (std::vector<Integer>{1002, 1004, 1006}));
            EXPECT_EQ(c.GetRecordNumber(), 3);
            EXPECT_FALSE(readLocked());
        } catch (...) {
            ADD_FAILURE() << "the count, the walk or a record number failed";
        }
        toChild.Send('g');
        EXPECT_EQ(child.Wait(), 0);
    }
}

// While one process has a transaction open on the table, the other sees the table as it was and cannot
// write it; after the commit it sees the change and writes again.
class TransactionsAcrossProcesses : public TwoProcesses, public ::testing::WithParamInterface<bool> {
protected:
    void StartTransaction(bool restricted) {
        if (restricted)
            parent->Database->StartTransaction(false, {"people"});
        else
            parent->Database->StartTransaction(false);
    }
};

TEST_P(TransactionsAcrossProcesses, OthersWaitForTheCommit) {
    const bool restricted = GetParam();
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        int before = c.GetRecordCount();
        int refused = CodeOf([&] { Append(c, 500); }) != 0 ? 1 : 0;
        toParent.Send(char(before * 2 + refused));
        toChild.Receive();
        c.Refresh();
        int after = c.GetRecordCount();
        Append(c, 501);
        return after;
    });
    OpenParent();
    StartTransaction(restricted);
    Append(*cursor, 11);
    Append(*cursor, 12);
    EXPECT_EQ(cursor->GetRecordCount(), 12);
    toChild.Send('g');
    char answer = toParent.Receive();
    EXPECT_EQ(answer / 2, 10); // the uncommitted records are not seen
    EXPECT_EQ(answer % 2, 1);  // and the table cannot be written
    parent->Database->CommitTransaction(false, true);
    toChild.Send('g');
    EXPECT_EQ(child.Wait(), 12);
    cursor->Refresh();
    EXPECT_EQ(cursor->GetRecordCount(), 13);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

TEST_P(TransactionsAcrossProcesses, RollbackLeavesTheTableAsBefore) {
    const bool restricted = GetParam();
    OpenParent();
    const std::string data = folder.Path() + "people.dat", index = folder.Path() + "people.idx";
    const std::string dataBefore = FileBytes(data), indexBefore = FileBytes(index);
    StartTransaction(restricted);
    Append(*cursor, 11);
    std::vector<Byte> record;
    Read(*cursor, 4, record);
    cursor->DeleteRecord(record.data());
    parent->Database->RollbackTransaction();
    cursor->Refresh();
    EXPECT_EQ(cursor->GetRecordCount(), 10);
    EXPECT_EQ(FileBytes(data), dataBefore);
    EXPECT_EQ(FileBytes(index), indexBefore);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// A write that fails inside the transaction: the commit is refused, another process sees nothing of the
// transaction before or after the rollback, and writes once the transaction is gone.
TEST_P(TransactionsAcrossProcesses, AFailedWriteIsRolledBackUnseen) {
    const bool restricted = GetParam();
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        int during = c.GetRecordCount();
        toParent.Send(char(during));
        toChild.Receive();
        c.Refresh();
        int after = c.GetRecordCount();
        Append(c, 600);
        return after * 10 + (c.VerifyIndexes() ? 1 : 0);
    });
    OpenParent();
    StartTransaction(restricted);
    Append(*cursor, 11);
    int calls = 0;
    cursor->WriteProbe = [&](const char* step) {
        if (std::string(step) == "index" && ++calls == 2)
            throw EInOutError("disk full");
    };
    EXPECT_THROW(Append(*cursor, 12), EInOutError);
    cursor->WriteProbe = nullptr;
    EXPECT_NE(CodeOf([&] { parent->Database->CommitTransaction(false, true); }), 0);
    toChild.Send('g');
    EXPECT_EQ(toParent.Receive(), 10);
    parent->Database->RollbackTransaction();
    toChild.Send('g');
    EXPECT_EQ(child.Wait(), 101);
    cursor->Refresh();
    EXPECT_EQ(cursor->GetRecordCount(), 11);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransactionsAcrossProcesses, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Restricted" : "Unrestricted"; });

} // namespace

namespace {

// Numbered semaphores of a table: a number outside 1 to the engine's maximum is refused; one held in this
// process is refused to another process until it is released; an exclusive cursor takes them as well.
TEST_F(TwoProcesses, SemaphoresAreHeldAcrossProcesses) {
    TChild child([&] {
        toChild.Receive();
        TDatabaseUse use(folder.Path());
        TDataCursor& c = use.NewCursor("people");
        c.OpenCursor();
        const bool whileHeld = c.LockSemaphore(3);
        const bool other = c.LockSemaphore(4);
        toParent.Send('h');
        toChild.Receive();
        const bool afterRelease = c.LockSemaphore(3);
        return (whileHeld ? 1 : 0) + (other ? 10 : 0) + (afterRelease ? 100 : 0);
    });
    OpenParent();
    const Integer most = Integer(parent->Engine.MaxSemaphoreCount);
    EXPECT_FALSE(cursor->LockSemaphore(0));
    EXPECT_FALSE(cursor->LockSemaphore(most + 1));
    ASSERT_TRUE(cursor->LockSemaphore(3));
    toChild.Send('g');
    EXPECT_EQ(toParent.Receive(), 'h');
    EXPECT_FALSE(cursor->LockSemaphore(4)); // the other process holds it
    EXPECT_TRUE(cursor->UnlockSemaphore(3));
    toChild.Send('g');
    EXPECT_EQ(child.Wait(), 110);
    EXPECT_TRUE(cursor->LockSemaphore(4)); // released with the other process
    EXPECT_TRUE(cursor->UnlockSemaphore(4));
    cursor->CloseCursor();
    TDataCursor& alone = parent->NewCursor("people", true);
    alone.OpenCursor();
    EXPECT_TRUE(alone.LockSemaphore(most));
    EXPECT_TRUE(alone.UnlockSemaphore(most));
}

} // namespace
