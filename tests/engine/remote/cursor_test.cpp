/*
 * Runs cursors that work through a server process and checks them against fixed answers or against
 * cursors opened directly on the files. The largest test feeds one seeded random sequence of
 * operations to a remote cursor and to a local cursor on a copy of the folder, and compares codes,
 * records and position after each step. The smaller tests cover a second cursor on an open table,
 * changes written to disk, locks between two clients, table properties and the handle limit. Every
 * test starts its own server, so locks and handles do not carry over from one test to another.
 */
#include <random>

#include "remote_support.h"

namespace remote_test {
namespace {

// A remote cursor on the server's table and a local cursor on a copy of it, driven through the same
// random operations: every answer, record, count, number and bookmark must agree.
class TTwinCursors {
public:
    // Only references are kept, so both cursors must stay alive for as long as the twin is used.
    TTwinCursors(TDataCursor& remote, TDataCursor& local) : Remote(remote), Local(local) {}

    TDataCursor& Remote;
    TDataCursor& Local;

    // The buffer starts zero-filled, so bytes that a call leaves untouched compare equal on both
    // sides.
    std::vector<Byte> Record(TDataCursor& cursor) const { return std::vector<Byte>(std::size_t(cursor.RecordSize())); }

    // The values of a record without its header (the local and the remote record numbers agree too, so
    // the whole record is compared).
    void ExpectSameRecord(const std::vector<Byte>& a, const std::vector<Byte>& b, const std::string& where) {
        // A failed ASSERT leaves only this helper, not the test that called it. The random test
        // notices it through HasFailure in its loop condition.
        ASSERT_EQ(a.size(), b.size()) << where;
        EXPECT_TRUE(a == b) << where << " ids " << IDOf(Remote, a.data()) << " / " << IDOf(Local, b.data());
    }

    void ExpectSameState(const std::string& where) {
        EXPECT_EQ(Remote.GetRecordCount(), Local.GetRecordCount()) << where;
        EXPECT_EQ(Remote.GetRecordNumber(), Local.GetRecordNumber()) << where;
        EXPECT_EQ(Remote.GetPhysicalRecordNumber(), Local.GetPhysicalRecordNumber()) << where;
        EXPECT_EQ(Remote.Bof(), Local.Bof()) << where;
        EXPECT_EQ(Remote.Eof(), Local.Eof()) << where;
        // The sizes must match before the buffers are made: b takes its length from the remote
        // size, and a larger local bookmark would be written past its end.
        ASSERT_EQ(Remote.GetBookmarkSize(), Local.GetBookmarkSize()) << where;
        std::vector<Byte> a(std::size_t(Remote.GetBookmarkSize())), b(a.size());
        Remote.GetBookmark(a.data());
        Local.GetBookmark(b.data());
        EXPECT_TRUE(a == b) << where;
        std::vector<Byte> ra(std::size_t(Remote.RecordSize())), rb(ra.size());
        // The buffers are compared whatever code came back, so with no current record both cursors
        // must also leave the same bytes behind.
        EXPECT_EQ(Remote.GetCurrentRecord(ra.data()), Local.GetCurrentRecord(rb.data())) << where;
        ExpectSameRecord(ra, rb, where + " current record");
    }
};

TEST(RemoteCursor, RandomWorkGivesTheAnswersOfALocalCursorOnACopy) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 120);
    std::string copy = server.Folder + "copy/";
    // The copy is taken after the table is filled and before either client opens it, so both sides
    // start from the same bytes.
    CopyFolder(server.DataFolder(), copy);
    TRemoteClient client(server);
    TLocalClient local(copy);
    TTwinCursors twin(client.NewCursor("People"), local.NewCursor("People"));
    twin.Remote.OpenCursor();
    twin.Local.OpenCursor();
    twin.ExpectSameState("open");

    // The fixed seed makes each run repeat the same steps, so a failing step number can be
    // reproduced. Adding or removing a pick call shifts every later choice.
    std::mt19937 random(20240601);
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Appended records count up from 1000 and an id is not reused after a delete. The first one
    // also matches the constant 1000 in the IN filter below.
    Integer nextID = 1000;
    int filteredSteps = 0;
    // The loop ends at the first failure, because once the two tables differ the later steps would
    // only report the same difference again.
    for (int step = 0; step < 600 && !::testing::Test::HasFailure(); ++step) {
        std::string where = "step " + std::to_string(step);
        auto a = twin.Record(twin.Remote);
        auto b = twin.Record(twin.Local);
        int action = pick(20);
        where += " action " + std::to_string(action);
        // The trace keeps the text as it is now. Details added to where later show up only in the
        // messages that stream it.
        SCOPED_TRACE(where);
        try {
        switch (action) {
        case 0: {
            const char* index = pick(2) ? "ByName" : "";
            twin.Remote.SetIndexName(index);
            twin.Local.SetIndexName(index);
            break;
        }
        case 1:
            twin.Remote.SetToBegin();
            twin.Local.SetToBegin();
            break;
        case 2:
            twin.Remote.SetToEnd();
            twin.Local.SetToEnd();
            break;
        case 3:
        case 4: {
            // Only the remote cursor has this setting. Sizes of 1 to 6 against runs of 1 to 8
            // steps let a run end within one size or go beyond it, and the records must come out
            // the same either way.
            twin.Remote.SetRemoteReadSize(1 + pick(6));
            bool forward = action == 3;
            for (int i = 0, n = 1 + pick(8); i < n; ++i) {
                Word ra = forward ? twin.Remote.GetNextRecord(a.data()) : twin.Remote.GetPriorRecord(a.data());
                Word rb = forward ? twin.Local.GetNextRecord(b.data()) : twin.Local.GetPriorRecord(b.data());
                ASSERT_EQ(ra, rb) << where;
                twin.ExpectSameRecord(a, b, where);
            }
            break;
        }
        case 5: {
            // Reaches up to two past the last record: with 10 records pick(12) gives 0 to 11, so n
            // is 1 to 12. An empty set still gets 1 to 3.
            Integer n = 1 + pick(std::max(twin.Local.GetRecordCount(), 1) + 2);
            EXPECT_EQ(twin.Remote.SetToRecordNumber(n), twin.Local.SetToRecordNumber(n)) << where;
            break;
        }
        case 6: {
            // The low bound goes up to 150 while the table starts with 120 records, so some ranges
            // hold few records or none. The high bound is at most 59 above the low one and never
            // below it.
            Integer low = 1 + pick(150);
            Integer high = low + pick(60);
            twin.Remote.SetIndexName("");
            twin.Local.SetIndexName("");
            FillPerson(twin.Remote, a.data(), low, "", 0);
            FillPerson(twin.Local, b.data(), low, "", 0);
            // The upper bound needs buffers of its own, because a and b still hold the lower bound
            // when SetRange is called.
            auto c = twin.Record(twin.Remote);
            auto d = twin.Record(twin.Local);
            FillPerson(twin.Remote, c.data(), high, "", 0);
            FillPerson(twin.Local, d.data(), high, "", 0);
            twin.Remote.SetRange(false, a.data(), 1, c.data(), 1);
            twin.Local.SetRange(false, b.data(), 1, d.data(), 1);
            break;
        }
        case 7:
            twin.Remote.ResetRange();
            twin.Local.ResetRange();
            break;
        case 8: {
            Integer id = 1 + pick(200);
            bool nearest = pick(2);
            FillPerson(twin.Remote, a.data(), id, "P" + IntToStr(id), 0);
            FillPerson(twin.Local, b.data(), id, "P" + IntToStr(id), 0);
            // The result goes into fresh buffers, apart from the search key. They are compared
            // after a miss too, so both sides must leave the same content when nothing is found.
            auto ra = twin.Record(twin.Remote);
            auto rb = twin.Record(twin.Local);
            EXPECT_EQ(twin.Remote.Find(false, a.data(), 0, nearest, 0, ra.data()),
                      twin.Local.Find(false, b.data(), 0, nearest, 0, rb.data()))
                << where;
            twin.ExpectSameRecord(ra, rb, where);
            break;
        }
        case 9: {
            Word field = fName;
            Integer id = 1 + pick(200);
            // The name is searched with a small p although the table's names begin with a capital
            // P, so hit or miss depends on how letter case is treated, and both sides must treat
            // it alike.
            FillPerson(twin.Remote, a.data(), id, "p" + IntToStr(id), 0);
            FillPerson(twin.Local, b.data(), id, "p" + IntToStr(id), 0);
            auto ra = twin.Record(twin.Remote);
            auto rb = twin.Record(twin.Local);
            EXPECT_EQ(twin.Remote.Locate(1, &field, ra.data(), true, 0, a.data()),
                      twin.Local.Locate(1, &field, rb.data(), true, 0, b.data()))
                << where;
            twin.ExpectSameRecord(ra, rb, where);
            break;
        }
        case 10:
        case 11: {
            Integer count = 1 + pick(25);
            // Each side needs its own count, because the block call replaces the number asked for
            // with the number of records read.
            Integer remoteCount = count;
            std::vector<Byte> ra(std::size_t(count * twin.Remote.RecordSize()));
            std::vector<Byte> rb(ra.size());
            // The extra byte keeps the buffer from being empty when the bookmark size is 0, so
            // data() points at real storage.
            std::vector<Byte> ba(std::size_t(count * twin.Remote.GetBookmarkSize()) + 1);
            std::vector<Byte> bb(ba.size());
            Word wa, wb;
            int kind = pick(6);
            where += " block " + std::to_string(kind) + " count " + std::to_string(count);
            switch (kind) {
            case 0:
                wa = twin.Remote.ReadFirstRecordBlock(remoteCount, ra.data(), ba.data());
                wb = twin.Local.ReadFirstRecordBlock(count, rb.data(), bb.data());
                break;
            case 1:
                wa = twin.Remote.ReadNextRecordBlock(remoteCount, ra.data(), ba.data());
                wb = twin.Local.ReadNextRecordBlock(count, rb.data(), bb.data());
                break;
            case 2:
                wa = twin.Remote.ReadPriorRecordBlock(remoteCount, ra.data(), ba.data());
                wb = twin.Local.ReadPriorRecordBlock(count, rb.data(), bb.data());
                break;
            case 3:
                wa = twin.Remote.ReadLastRecordBlock(remoteCount, ra.data(), ba.data());
                wb = twin.Local.ReadLastRecordBlock(count, rb.data(), bb.data());
                break;
            case 4: {
                // Positions go up to 140, past the 120 records of the start, so blocks that begin
                // beyond the last record are tried as well.
                Integer n = 1 + pick(140);
                wa = twin.Remote.ReadAbsoluteRecordBlock(n, remoteCount, ra.data(), ba.data());
                wb = twin.Local.ReadAbsoluteRecordBlock(n, count, rb.data(), bb.data());
                break;
            }
            default: {
                // Both sides get the bookmark of the local cursor. ExpectSameState has already
                // shown that the two make identical bookmarks, so the remote cursor must find its
                // place from it too.
                std::vector<Byte> mark(std::size_t(twin.Local.GetBookmarkSize()));
                twin.Local.GetBookmark(mark.data());
                bool stay = pick(2);
                Integer offset = pick(4);
                wa = twin.Remote.ReadBookmarkRecordBlock(offset, mark.data(), stay, remoteCount, ra.data(), ba.data());
                wb = twin.Local.ReadBookmarkRecordBlock(offset, mark.data(), stay, count, rb.data(), bb.data());
                break;
            }
            }
            ASSERT_EQ(wa, wb) << where;
            // Comes before the resizing below, which cuts the buffers of both sides by the one
            // count.
            ASSERT_EQ(remoteCount, count) << where;
            // The slots past the count read are not part of the answer.
            ra.resize(std::size_t(count * twin.Remote.RecordSize()));
            rb.resize(ra.size());
            ba.resize(std::size_t(count * twin.Remote.GetBookmarkSize()));
            bb.resize(ba.size());
            EXPECT_TRUE(ra == rb) << where;
            EXPECT_TRUE(ba == bb) << where;
            break;
        }
        case 12: {
            // A change made on both sides the same way.
            Integer id = nextID++;
            // Name and amount follow from the id: 1000 gives N30 (1000 % 97 is 30) and 250.
            // Quarters are exact in binary, so the stored amounts cannot differ by rounding.
            FillPerson(twin.Remote, a.data(), id, "N" + IntToStr(id % 97), id * 0.25);
            FillPerson(twin.Local, b.data(), id, "N" + IntToStr(id % 97), id * 0.25);
            twin.Remote.AppendRecord(a.data());
            twin.Local.AppendRecord(b.data());
            break;
        }
        case 13: {
            // An edit locks the record it read; the lock checks that it is still the record read.
            if (twin.Remote.GetCurrentRecord(a.data()) != 0 || twin.Local.GetCurrentRecord(b.data()) != 0)
                break;
            Word ra = 0, rb = 0;
            // A refused lock throws, and CodeOf turns that into a code so that the two sides can
            // be compared instead of ending the test. After a throw ra and rb keep their 0, which
            // is why the edit below asks for both ea and ra to be 0.
            Word ea = CodeOf([&] { ra = twin.Remote.GetCurrentRecord(a.data(), true); });
            Word eb = CodeOf([&] { rb = twin.Local.GetCurrentRecord(b.data(), true); });
            ASSERT_EQ(ea, eb) << where;
            ASSERT_EQ(ra, rb) << where;
            if (ea == 0 && ra == 0) {
                // The amount is drawn once and written to both records; a draw for each side would
                // make the tables differ.
                double amount = double(pick(1000));
                twin.Remote.PutField(fAmount, a.data(), &amount);
                twin.Local.PutField(fAmount, b.data(), &amount);
                twin.Remote.ModifyRecord(a.data());
                twin.Local.ModifyRecord(b.data());
            }
            break;
        }
        case 14: {
            Word ra = twin.Remote.GetCurrentRecord(a.data());
            Word rb = twin.Local.GetCurrentRecord(b.data());
            ASSERT_EQ(ra, rb) << where;
            twin.ExpectSameRecord(a, b, where);
            // Deletes only one time in three. Over 600 steps that is about 10 deletes against
            // about 30 appends, so the table does not run empty.
            if (ra == 0 && pick(3) == 0) {
                twin.Remote.DeleteRecord(a.data());
                twin.Local.DeleteRecord(b.data());
            }
            break;
        }
        case 15: {
            std::vector<Byte> mark(std::size_t(twin.Local.GetBookmarkSize()));
            twin.Local.GetBookmark(mark.data());
            // Both cursors go back to the beginning after the bookmark was taken, so that
            // SetToBookmark has to move them. Bookmarks of size 0 and sets of one or two records
            // are left out.
            if (twin.Local.GetBookmarkSize() > 0 && twin.Local.GetRecordCount() > 2) {
                twin.Local.SetToBegin();
                twin.Remote.SetToBegin();
                bool nearest = pick(2);
                EXPECT_EQ(twin.Remote.SetToBookmark(mark.data(), nearest), twin.Local.SetToBookmark(mark.data(), nearest))
                    << where;
            }
            break;
        }
        case 17:
        case 18: {
            // A filter made and switched on alike on both sides: an expression (answered by indexes or
            // record by record, with constants that the fields' types clamp) or a callback.
            static const char* const expressions[] = {
                "Amount > 50",        "Name = 'P1*'",           "ID < 2.5",
                "ID > 40 AND Amount < 120", "UPPER(Name) = 'P12' OR ID = 7", "ID IN (3, 5, 1000)",
                "Name > 'N'",         "ID >= 30.5 AND ID <= 70"};
            if (twin.Local.GetFilterHandles().size() >= 4) {
                twin.Remote.DropFilter(0);
                twin.Local.DropFilter(0);
            }
            Cardinal ha, hb;
            if (action == 17) {
                // The number passed to pick must equal the length of expressions; a larger one
                // would index past its end.
                const char* text = expressions[pick(8)];
                where += std::string(" filter ") + text;
                bool caseInsensitive = pick(2);
                ha = twin.Remote.AddFilter(nullptr, text, nullptr, false, {}, false, true, caseInsensitive, false);
                hb = twin.Local.AddFilter(nullptr, text, nullptr, false, {}, false, true, caseInsensitive, false);
            } else {
                Integer modulus = 2 + pick(4);
                where += " callback filter " + std::to_string(modulus);
                // Builds a callback for one cursor, since IDOf reads a record through the cursor
                // it belongs to. Modulus and pointer are captured by value because the filter
                // outlives this step. With modulus 3 the ids 3, 6 and 9 pass, and 4 does not.
                auto test = [modulus](TDataCursor* cursor) {
                    return [cursor, modulus](void*, Integer, const Byte* record, Integer) {
                        return IDOf(*cursor, record) % modulus == 0;
                    };
                };
                ha = twin.Remote.AddFilter(nullptr, "", nullptr, false, test(&twin.Remote), true, true, false, false);
                hb = twin.Local.AddFilter(nullptr, "", nullptr, false, test(&twin.Local), true, true, false, false);
            }
            // Equal handles are a condition for the steps that follow: case 19 takes a handle from
            // the local list and uses it on both cursors.
            ASSERT_EQ(ha, hb) << where;
            twin.Remote.ActivateFilter(ha);
            twin.Local.ActivateFilter(hb);
            break;
        }
        case 19: {
            std::vector<Cardinal> handles = twin.Local.GetFilterHandles();
            if (handles.empty())
                break;
            // A third of the time handle 0 is passed, otherwise one from the list. The check for
            // an empty list must stay ahead of this, as pick cannot take 0.
            Cardinal handle = pick(3) == 0 ? 0 : handles[std::size_t(pick(int(handles.size())))];
            if (pick(2)) {
                twin.Remote.DeactivateFilter(handle);
                twin.Local.DeactivateFilter(handle);
            } else {
                twin.Remote.DropFilter(handle);
                twin.Local.DropFilter(handle);
            }
            break;
        }
        // Only 16 arrives here: pick(20) gives 0 to 19 and the other values have their own cases.
        default: {
            twin.Remote.Refresh();
            twin.Local.Refresh();
            break;
        }
        }
        } catch (const std::exception& error) {
            // An exception from either cursor that no case expected ends the test here, with the
            // step in the message.
            FAIL() << where << ": " << error.what();
        }
        // The breaks above leave only the switch, so this comparison also runs for steps that did
        // nothing.
        twin.ExpectSameState(where);
        if (twin.Local.Filtered() && twin.Local.GetRecordCount() > 0)
            ++filteredSteps;
    }
    // The filters took part: many steps ran with a filter that let some records through.
    EXPECT_GT(filteredSteps, 60);
}

TEST(RemoteCursor, OpensAndReadsWithTheInformationOfTheFirstCursorOfATable) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 10);
    TRemoteClient client(server);
    TDataCursor& first = client.NewCursor("People");
    TDataCursor& second = client.NewCursor("People");
    first.OpenCursor();
    // Opened while the first cursor still has the table open; the checks below show that this
    // cursor knows fields, indexes and records in full.
    second.OpenCursor();
    EXPECT_EQ(second.FieldCount(), 4);
    EXPECT_EQ(second.GetIndexCount(), 1);
    EXPECT_EQ(second.GetRecordCount(), 10);
    second.SetIndexName("ByName");
    std::vector<Byte> record(std::size_t(second.RecordSize()));
    ASSERT_EQ(second.GetNextRecord(record.data()), 0);
    EXPECT_EQ(NameOf(second, record.data()), "P1");
    ASSERT_EQ(second.GetNextRecord(record.data()), 0);
    // P10 directly after P1 shows that the index order is in use: names sort as text, so P10
    // precedes P2, whereas by id the second record would be P2.
    EXPECT_EQ(NameOf(second, record.data()), "P10");
    first.CloseCursor();
    second.CloseCursor();
    // With both closed the table is opened anew, with its information sent again.
    second.OpenCursor();
    EXPECT_EQ(second.GetRecordCount(), 10);
}

TEST(RemoteCursor, ChangesReachTheFilesAndOtherClients) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    {
        // The client lives only inside this block, so it is gone before the local client reads the
        // files, while the server is still running.
        TRemoteClient client(server);
        TDataCursor& cursor = client.NewCursor("People");
        cursor.OpenCursor();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        FillPerson(cursor, record.data(), 6, "Sixth", 6.5);
        cursor.AppendRecord(record.data());
        EXPECT_EQ(cursor.GetRecordCount(), 6);
        EXPECT_EQ(cursor.GetRecordNumber(), 6);
        ASSERT_EQ(cursor.SetToRecordNumber(2), true);
        ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
        // The record is read without a lock first, because locking checks the buffer against the
        // record as it now stands.
        ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
        EXPECT_TRUE(cursor.RecordIsLocked());
        cursor.DeleteRecord(record.data());
        // Deleting the record also gives up its lock, with no separate call.
        EXPECT_FALSE(cursor.RecordIsLocked());
        EXPECT_EQ(cursor.GetRecordCount(), 5);
    }
    TLocalClient local(server.DataFolder());
    TDataCursor& cursor = local.NewCursor("People");
    cursor.OpenCursor();
    std::vector<Integer> ids;
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    while (cursor.GetNextRecord(record.data()) == 0)
        ids.push_back(IDOf(cursor, record.data()));
    // Ids 1 to 5 were made, 6 was appended and the record at number 2 was deleted.
    EXPECT_EQ(ids, (std::vector<Integer>{1, 3, 4, 5, 6}));
}

TEST(RemoteCursor, ALockHeldByOneClientRefusesAnother) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    TRemoteClient first(server);
    TRemoteClient second(server);
    // One retry with a short wait makes the refusals come quickly. Only the second client needs
    // this, as it is the one refused.
    second.Session->SetLockRetries(1);
    second.Session->SetLockWait(1);
    TDataCursor& a = first.NewCursor("People");
    TDataCursor& b = second.NewCursor("People");
    a.OpenCursor();
    b.OpenCursor();
    std::vector<Byte> record(std::size_t(a.RecordSize()));
    ASSERT_TRUE(a.SetToRecordNumber(3));
    ASSERT_TRUE(b.SetToRecordNumber(3));
    ASSERT_EQ(a.GetCurrentRecord(record.data()), 0);
    ASSERT_EQ(a.GetCurrentRecord(record.data(), true), 0);
    // The codes tell the two refusals apart: 10258 for a record that another client has locked,
    // 10241 below for a table.
    EXPECT_EQ(CodeOf([&] { b.GetCurrentRecord(record.data(), true); }), 10258);
    a.CancelRecord();
    a.LockTable();
    EXPECT_TRUE(a.TableIsLocked());
    EXPECT_EQ(CodeOf([&] { b.LockTable(); }), 10241);
    a.UnlockTable();
    // Succeeds only because a has given up both its record lock and its table lock by now.
    EXPECT_EQ(b.GetCurrentRecord(record.data(), true), 0);
    EXPECT_TRUE(a.LockSemaphore(7));
    // A semaphore held elsewhere is reported as false, not thrown like the refused record and
    // table locks.
    EXPECT_FALSE(b.LockSemaphore(7));
    EXPECT_TRUE(a.UnlockSemaphore(7));
    EXPECT_TRUE(b.LockSemaphore(7));
}

} // namespace
} // namespace remote_test

namespace remote_test {
namespace {

TEST(RemoteCursor, TableSizeAndWordSplittingComeFromTheServersTable) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 40);
    TRemoteClient client(server);
    // Works on the server's own folder, not on a copy, so both cursors describe the same files.
    TLocalClient local(server.DataFolder());
    TDataCursor& remote = client.NewCursor("People");
    TDataCursor& near = local.NewCursor("People");
    remote.OpenCursor();
    near.OpenCursor();
    EXPECT_EQ(remote.GetTableSize(), near.GetTableSize());
    // Equality alone would also hold if both sides gave 0; the check for non-empty stop words
    // below has the same purpose.
    EXPECT_GT(remote.GetTableSize(), 0);
    EXPECT_EQ(remote.GetTextStopWords(), near.GetTextStopWords());
    EXPECT_FALSE(remote.GetTextStopWords().empty());
    EXPECT_TRUE(remote.GetTextSpaceChars() == near.GetTextSpaceChars());
    EXPECT_TRUE(remote.GetTextIncludeChars() == near.GetTextIncludeChars());
}

TEST(RemoteCursor, ASessionHoldsAtMostItsLimitOfHandles) {
    TServerOptions options;
    options.Extra = {"--MaxHandlesPerSession=4"};
    TServerProcess server(options);
    TRemoteClient client(server);
    // The database takes one handle; three cursors fit beside it.
    std::vector<TDataCursor*> cursors;
    for (int i = 0; i < 3; ++i)
        cursors.push_back(&client.NewCursor("People"));
    // The handle is taken by NewCursor itself, before any OpenCursor: the database and three
    // cursors make 4, so a fourth cursor would be the fifth handle. No cursor is opened here, so
    // the test makes no table.
    EXPECT_EQ(CodeOf([&] { client.NewCursor("People"); }), 11308);
    // Deleting the cursor gives its handle back, which makes room for the next one. The pointer
    // left in the vector must not be used again.
    delete cursors.back();
    EXPECT_NO_THROW(client.NewCursor("People"));
}

} // namespace
} // namespace remote_test
