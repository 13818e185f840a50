// BLOB values through a cursor of the server's table: the same random work on a remote cursor and on a
// local cursor on a copy of the table gives the same values, records, block numbers and signatures;
// reads and changes of an open value stay in the client; the engine's own opens and the values of a
// copied record stay in step with the server's.

#include <random>

#include "engine/cursor/remote_requests.h"
#include "remote_support.h"

namespace remote_test {
namespace {

// Reads a whole open value with one GetBlob, sized by GetBlobSize, so the field must already be
// open in this record buffer. The read uses EXPECT because an ASSERT cannot return from a function
// with a result; a short read leaves zeros at the end.
std::vector<Byte> Value(TDataCursor& cursor, Byte* record, Integer field) {
    Integer size = cursor.GetBlobSize(field, record);
    std::vector<Byte> value(static_cast<std::size_t>(size));
    EXPECT_EQ(cursor.GetBlob(field, record, 0, value.data(), size), size);
    return value;
}

// Advances the shared generator by one or two draws per byte, so the contents depend on every draw
// made before. A value is therefore built once and handed to both cursors, never built once for
// each.
std::vector<Byte> Bytes(std::mt19937& random, std::size_t size) {
    std::vector<Byte> value(size);
    for (Byte& b : value)
        b = Byte(random() % 7 == 0 ? random() : 'a' + random() % 3); // compresses, but not to nothing
    return value;
}

// The request codes that a client session sends.
class TRequestLog {
public:
    // The handler captures this, so the log must stay at its address while it is installed. Only
    // request events are kept; the other trace events are dropped.
    explicit TRequestLog(TRemoteClient& client) : fClient(client) {
        client.Remote.RemoteTrace = true;
        client.Remote.OnTrace = [this](const TDataTraceRecord& record) {
            if (record.EventType == teRequest)
                Codes.push_back(record.RequestCode);
        };
    }
    // The handler goes before the vector it writes to does; a request traced later would otherwise
    // reach a destroyed object.
    ~TRequestLog() {
        fClient.Remote.OnTrace = nullptr;
        fClient.Remote.RemoteTrace = false;
    }
    // Hands over the codes and leaves the list empty, so the next call returns only what was sent
    // since this one.
    std::vector<Word> Take() { return std::exchange(Codes, {}); }
    std::vector<Word> Codes;

private:
    // Used again in the destructor, so the client must outlive the log.
    TRemoteClient& fClient;
};

// A server with notes 1..count and a client's cursor open on them.
struct TNotesServer {
    // The cursor is created first, but the table exists before OpenCursor looks for it.
    explicit TNotesServer(Integer count) : Client(Server), Cursor(Client.NewCursor("Notes")) {
        MakeNotes(Server.DataFolder(), "Notes", count);
        Cursor.OpenCursor();
    }
    // The cursor is a heap object held by reference and is owned here. It is deleted in the
    // destructor's body, while the client and the server are still alive.
    ~TNotesServer() { delete &Cursor; }
    // The order of these members matters: the client is built from the server and the cursor from
    // the client, and they are destroyed in reverse.
    TServerProcess Server;
    TRemoteClient Client;
    TDataCursor& Cursor;
};

// Each step draws one action and carries it out on both cursors with the same arguments, then
// compares results, buffers and positions. Both sides take their choices from one generator, so a
// difference comes from the cursors and not from the input.
TEST(RemoteBlobs, RandomWorkGivesTheValuesOfALocalCursorOnACopy) {
    TServerProcess server;
    MakeNotes(server.DataFolder(), "Notes", 40);
    std::string copy = server.Folder + "copy/";
    // The folder is copied before any cursor opens the table, so both sides start from the same
    // files and even physical record numbers can be compared.
    CopyFolder(server.DataFolder(), copy);
    TRemoteClient client(server);
    TLocalClient local(copy);
    TDataCursor& remote = client.NewCursor("Notes");
    TDataCursor& mirror = local.NewCursor("Notes");
    remote.OpenCursor();
    mirror.OpenCursor();
    // One size serves both buffers of a pair; the check below stops the test if the remote cursor
    // reports another.
    const std::size_t recordSize = std::size_t(mirror.RecordSize());
    ASSERT_EQ(Integer(recordSize), remote.RecordSize());

    // Sizes around the block's 494 bytes of value and well past several blocks.
    const std::size_t sizes[] = {0, 1, 17, 493, 494, 495, 988, 989, 3000, 9000};
    // The fixed seed repeats the same sequence of draws on each run, so a failing step can be
    // reached again by its number.
    std::mt19937 random(7);
    // Gives 0 to n - 1. n must be above zero, because the remainder by zero is undefined.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto size = [&] { return sizes[std::size_t(pick(int(std::size(sizes))))]; };
    // Starts above the 40 notes made at the beginning and only grows, so an ID given to a new note
    // is not yet in the table.
    Integer nextID = 100;
    // R is the buffer used with the remote cursor and L the one used with the local cursor. They
    // are not interchangeable, since an open value is reached through the buffer it was opened in.
    struct TBoth {
        std::vector<Byte> R, L;
    };
    // Both buffers start zero-filled, so bytes that neither cursor writes compare equal.
    auto records = [&] { return TBoth{std::vector<Byte>(recordSize), std::vector<Byte>(recordSize)}; };
    // Compares the whole buffers byte by byte, not field by field. EXPECT_TRUE on the comparison
    // keeps a failure to one line instead of printing both buffers.
    auto expectSame = [&](const TBoth& both, const std::string& where) {
        EXPECT_TRUE(both.R == both.L) << where << ": records differ";
    };
    // Compares validity, size, full contents and one random part of each field. An ASSERT in here
    // leaves only this lambda: the step goes on, and the loop over the steps ends at its next
    // check for failures.
    auto expectSameValues = [&](TBoth& both, const std::string& where,
                                std::vector<Integer> fields = {fNoteMemo, fNotePacked}) {
        for (Integer field : fields) {
            // A NULL value is not copied with a record: no value is open then.
            ASSERT_EQ(remote.ValidBlobHandle(field, both.R.data()), mirror.ValidBlobHandle(field, both.L.data()))
                << where;
            if (!mirror.ValidBlobHandle(field, both.L.data()))
                continue;
            ASSERT_EQ(remote.GetBlobSize(field, both.R.data()), mirror.GetBlobSize(field, both.L.data())) << where;
            EXPECT_TRUE(Value(remote, both.R.data(), field) == Value(mirror, both.L.data(), field)) << where;
            // The part may start or end past the value. With a value of 17 bytes and an offset of
            // 500, both cursors must still return the same count and leave the same bytes in the
            // buffer.
            Integer offset = pick(600);
            Integer count = pick(700);
            // The extra byte keeps data() usable when count is 0, and shows a write past the
            // requested count if only one side makes it.
            std::vector<Byte> a(std::size_t(count) + 1), b(a.size());
            EXPECT_EQ(remote.GetBlob(field, both.R.data(), offset, a.data(), count),
                      mirror.GetBlob(field, both.L.data(), offset, b.data(), count))
                << where;
            EXPECT_TRUE(a == b) << where;
        }
    };
    // Guards against a run that passes because it hardly compared anything: action 2 comes up in
    // about 40 of 400 steps, and more than 20 are demanded at the end.
    int valuesCompared = 0;
    // Stops after the first failed step, since once the two tables differ each later step would
    // only report the consequences.
    for (int step = 0; step < 400 && !::testing::Test::HasFailure(); ++step) {
        // Actions 0 and 1 both append, while a delete needs action 4 and then one chance in three,
        // so the table tends to grow instead of running empty.
        int action = pick(10);
        std::string where = "step " + std::to_string(step) + " action " + std::to_string(action);
        SCOPED_TRACE(where);
        TBoth both = records();
        try {
            switch (action) {
            case 0:
            case 1: {
                // A new note; its values opened for writing by the caller or by the engine for itself.
                Integer id = nextID++;
                bool temporary = pick(2);
                // Both values are drawn before the loop over the cursors, so the two sides store
                // the same bytes.
                std::vector<Byte> memo = Bytes(random, size()), packed = Bytes(random, size());
                for (auto [cursor, record] : {std::pair{&remote, &both.R}, std::pair{&mirror, &both.L}}) {
                    cursor->InitRecord(record->data());
                    cursor->PutField(fNoteID, record->data(), &id);
                    for (auto [field, value] : {std::pair{fNoteMemo, &memo}, std::pair{fNotePacked, &packed}}) {
                        cursor->OpenBlob(field, record->data(), BlobOpenReadWrite, false, temporary);
                        cursor->PutBlob(field, record->data(), 0, value->data(), Integer(value->size()));
                    }
                }
                // Compared before the append, because afterwards the buffers may differ: a local
                // write puts the stored record into the caller's buffer and a remote one does not.
                expectSame(both, where + " before the append");
                remote.AppendRecord(both.R.data());
                mirror.AppendRecord(both.L.data());
                // Values opened as temporary end with the append and the others stay open, so the
                // counts must agree in both variants. The calls below then release what is left
                // before the next step.
                EXPECT_EQ(remote.OpenBlobCount(), mirror.OpenBlobCount()) << where;
                remote.FreeAllBlobs(true);
                mirror.FreeAllBlobs(true);
                break;
            }
            case 2: {
                // A value read whole and in parts.
                if (remote.GetCurrentRecord(both.R.data()) != 0 || mirror.GetCurrentRecord(both.L.data()) != 0)
                    break;
                for (Integer field : {fNoteMemo, fNotePacked}) {
                    // OpenBlob returns the size of the value, so this already compares the two
                    // lengths before a byte is read.
                    Integer sa = remote.OpenBlob(field, both.R.data(), BlobOpenRead);
                    Integer sb = mirror.OpenBlob(field, both.L.data(), BlobOpenRead);
                    EXPECT_EQ(sa, sb) << where;
                }
                // The buffers are compared with the values open and again after the frees, so
                // whatever opening and freeing leave in the record must agree too.
                expectSame(both, where + " opened");
                expectSameValues(both, where);
                ++valuesCompared;
                for (Integer field : {fNoteMemo, fNotePacked}) {
                    remote.FreeBlob(field, both.R.data());
                    mirror.FreeBlob(field, both.L.data());
                }
                expectSame(both, where + " freed");
                break;
            }
            case 3: {
                // A value changed in place, grown past its end or cut, and the record written.
                // The lock checks that the record is still the one read.
                if (remote.GetCurrentRecord(both.R.data()) != 0 || mirror.GetCurrentRecord(both.L.data()) != 0 ||
                    remote.GetCurrentRecord(both.R.data(), true) != 0 ||
                    mirror.GetCurrentRecord(both.L.data(), true) != 0)
                    break;
                // One draw chooses the field for both sides. Only this field is opened, which is
                // why only this one is passed to the comparison below.
                Integer field = pick(2) ? fNoteMemo : fNotePacked;
                remote.OpenBlob(field, both.R.data(), BlobOpenReadWrite);
                mirror.OpenBlob(field, both.L.data(), BlobOpenReadWrite);
                if (pick(3) == 0) {
                    // The new length is drawn without regard to the current one, so it can be
                    // shorter, equal or longer.
                    Integer to = Integer(size());
                    remote.TruncateBlob(field, both.R.data(), to);
                    mirror.TruncateBlob(field, both.L.data(), to);
                } else {
                    // An offset up to 1199 can fall inside the value, at its end or beyond it, so
                    // puts that leave a gap are covered as well.
                    Integer offset = pick(1200);
                    std::vector<Byte> bytes = Bytes(random, size());
                    remote.PutBlob(field, both.R.data(), offset, bytes.data(), Integer(bytes.size()));
                    mirror.PutBlob(field, both.L.data(), offset, bytes.data(), Integer(bytes.size()));
                }
                // Checked before the record is written, while the change exists only in the open
                // value.
                expectSameValues(both, where, {field});
                // A local write leaves the stored record in the caller's buffer, a remote one the buffer as
                // it was: the opens end by the cursor.
                remote.ModifyRecord(both.R.data());
                mirror.ModifyRecord(both.L.data());
                remote.FreeAllBlobs(true);
                mirror.FreeAllBlobs(true);
                break;
            }
            case 4: {
                // Both reads come before the draw, so one draw decides for both sides and the
                // record is deleted on both or on neither. The reads also fill the buffers that
                // DeleteRecord takes.
                if (remote.GetCurrentRecord(both.R.data()) == 0 && mirror.GetCurrentRecord(both.L.data()) == 0 &&
                    pick(3) == 0) {
                    remote.DeleteRecord(both.R.data());
                    mirror.DeleteRecord(both.L.data());
                }
                break;
            }
            case 5: {
                // The current note copied with its values under a new ID, sometimes with a value of
                // another record still open on the cursor.
                TBoth other = records();
                // The values are opened in buffers of their own, so the copy made into the other
                // pair does not overwrite the record they belong to.
                bool holdOther = pick(2) && remote.GetCurrentRecord(other.R.data()) == 0 &&
                                 mirror.GetCurrentRecord(other.L.data()) == 0;
                if (holdOther) {
                    remote.OpenBlob(fNotePacked, other.R.data(), BlobOpenRead);
                    mirror.OpenBlob(fNotePacked, other.L.data(), BlobOpenRead);
                    // Moves both cursors on, so that the record copied next is not the one whose
                    // value is held. The scratch buffers take the new record and leave the held
                    // one alone; at the end of the table both moves fail alike and the copy's code
                    // is compared instead.
                    TBoth scratch = records();
                    remote.GetNextRecord(scratch.R.data());
                    mirror.GetNextRecord(scratch.L.data());
                }
                Word ra = remote.CloneCurrentRecord(both.R.data());
                Word rb = mirror.CloneCurrentRecord(both.L.data());
                // A code other than zero means that nothing was copied. It must be the same on
                // both sides, and the append is then skipped.
                ASSERT_EQ(ra, rb) << where;
                if (ra == 0) {
                    expectSame(both, where + " copied");
                    expectSameValues(both, where + " copied");
                    // The copy still carries the ID of its source, so it gets a fresh one before
                    // it is appended.
                    Integer id = nextID++;
                    remote.PutField(fNoteID, both.R.data(), &id);
                    mirror.PutField(fNoteID, both.L.data(), &id);
                    remote.AppendRecord(both.R.data());
                    mirror.AppendRecord(both.L.data());
                }
                // Ends the opens of the copy and also the value held from the other record.
                remote.FreeAllBlobs(true);
                mirror.FreeAllBlobs(true);
                break;
            }
            case 6: {
                // A record written through a record block, its values given in the field stream.
                bool add = pick(2);
                std::vector<Byte> memo = Bytes(random, size()), packed = Bytes(random, size());
                // The stream holds one entry per field in position order, each starting with a
                // flag byte. A plain field follows with DataSize bytes; a BLOB field follows with
                // a 4-byte length and then a pointer to its bytes.
                std::vector<Byte> stream(std::size_t(mirror.FieldStreamSize()));
                Integer id = nextID++;
                std::string title = "block " + std::to_string(id);
                Integer at = 0;
                for (Integer position = 1; position <= mirror.FieldCount(); ++position) {
                    const TFieldDefinition& field = mirror.GetFieldDefinitionByPos(position);
                    if (field.DataType == ntBlob) {
                        const std::vector<Byte>& value = position == fNoteMemo ? memo : packed;
                        Integer length = Integer(value.size());
                        const Byte* bytes = value.data();
                        // One time in five the flag is 0 although length and pointer are filled
                        // in; both cursors must treat such an entry alike.
                        stream[std::size_t(at)] = pick(5) != 0;
                        std::memcpy(stream.data() + at + 1, &length, 4);
                        // Copies the pointer and not the bytes, so memo and packed must stay alive
                        // and unchanged until the block call has returned.
                        std::memcpy(stream.data() + at + 5, &bytes, sizeof bytes);
                        at += BlobStreamEntrySize;
                        continue;
                    }
                    stream[std::size_t(at)] = 1;
                    if (position == fNoteID)
                        std::memcpy(stream.data() + at + 1, &id, 4);
                    else
                        std::memcpy(stream.data() + at + 1, title.c_str(), title.size() + 1);
                    // The added 1 is the flag byte: a field with a DataSize of 4 takes 5 bytes, so
                    // the next entry starts at at + 5.
                    at += field.DataSize + 1;
                }
                // The bookmarks are taken before the write and compared after it, so a change that
                // the block call makes to them must be the same on both sides.
                std::vector<Byte> ba(std::size_t(mirror.GetBookmarkSize()) + 1), bb(ba.size());
                remote.GetBookmark(ba.data());
                mirror.GetBookmark(bb.data());
                Integer ca = 0, cb = 0;
                if (add) {
                    remote.AddRecordBlock(ca, stream.data(), ba.data(), both.R.data());
                    mirror.AddRecordBlock(cb, stream.data(), bb.data(), both.L.data());
                } else if (mirror.GetRecordCount() > 0 && !mirror.Bof() && !mirror.Eof()) {
                    remote.UpdateRecordBlock(ca, stream.data(), ba.data(), both.R.data());
                    mirror.UpdateRecordBlock(cb, stream.data(), bb.data(), both.L.data());
                }
                EXPECT_EQ(ca, cb) << where;
                expectSame(both, where + " block record");
                EXPECT_TRUE(ba == bb) << where;
                break;
            }
            case 7: {
                // An edit given up: the untouched value is let go, the changed one stays open.
                if (remote.GetCurrentRecord(both.R.data()) != 0 || mirror.GetCurrentRecord(both.L.data()) != 0)
                    break;
                // At least one byte, so that the changed value cannot be empty and its handle can
                // be expected to be valid below.
                std::vector<Byte> bytes = Bytes(random, 1 + size());
                for (auto [cursor, record] : {std::pair{&remote, &both.R}, std::pair{&mirror, &both.L}}) {
                    cursor->OpenBlob(fNoteMemo, record->data(), BlobOpenReadWrite);
                    cursor->OpenBlob(fNotePacked, record->data(), BlobOpenReadWrite);
                    cursor->PutBlob(fNotePacked, record->data(), 0, bytes.data(), Integer(bytes.size()));
                    cursor->CancelAllBlobs(record->data());
                }
                EXPECT_EQ(remote.OpenBlobCount(), mirror.OpenBlobCount()) << where;
                // (An empty value is NULL: a cancelled edit leaves it to the caller too.)
                EXPECT_TRUE(remote.ValidBlobHandle(fNotePacked, both.R.data())) << where;
                // The memo was not changed and may be empty or not, so its state is compared with
                // the local cursor's and not with a fixed answer.
                EXPECT_EQ(remote.ValidBlobHandle(fNoteMemo, both.R.data()),
                          mirror.ValidBlobHandle(fNoteMemo, both.L.data()))
                    << where;
                expectSame(both, where + " cancelled");
                remote.FreeAllBlobs(true);
                mirror.FreeAllBlobs(true);
                remote.CancelRecord();
                mirror.CancelRecord();
                break;
            }
            case 8: {
                // pick gives 0 to count - 1, so n runs from 1 to the record count. On an empty
                // table max keeps the divisor at 1 and both cursors are asked for record 1.
                Integer n = 1 + pick(std::max(mirror.GetRecordCount(), 1));
                EXPECT_EQ(remote.SetToRecordNumber(n), mirror.SetToRecordNumber(n)) << where;
                break;
            }
            default: {
                // Steps past either end are included: both the returned code and whatever is left
                // in the buffer must match.
                bool forward = pick(2);
                Word ra = forward ? remote.GetNextRecord(both.R.data()) : remote.GetPriorRecord(both.R.data());
                Word rb = forward ? mirror.GetNextRecord(both.L.data()) : mirror.GetPriorRecord(both.L.data());
                EXPECT_EQ(ra, rb) << where;
                expectSame(both, where);
                break;
            }
            }
        } catch (const std::exception& error) {
            FAIL() << where << ": " << error.what();
        }
        // Checked after each action, including those that broke off early, so a cursor that moved
        // differently is caught in the step where it happened.
        EXPECT_EQ(remote.GetRecordCount(), mirror.GetRecordCount()) << where;
        EXPECT_EQ(remote.GetPhysicalRecordNumber(), mirror.GetPhysicalRecordNumber()) << where;
        TBoth current = records();
        EXPECT_EQ(remote.GetCurrentRecord(current.R.data()), mirror.GetCurrentRecord(current.L.data())) << where;
        expectSame(current, where + " current record");
    }
    EXPECT_GT(valuesCompared, 20);

    // Every value of the table read through the server agrees with the copy.
    remote.SetToBegin();
    mirror.SetToBegin();
    TBoth both = records();
    Integer notes = 0;
    // The remote cursor leads and the local one must have a record for each of its records. The
    // count after the loop covers the other direction: stopping at 30 of 40 notes would fail
    // there.
    while (remote.GetNextRecord(both.R.data()) == 0) {
        ASSERT_EQ(mirror.GetNextRecord(both.L.data()), 0);
        for (Integer field : {fNoteMemo, fNotePacked}) {
            Integer sa = remote.OpenBlob(field, both.R.data(), BlobOpenRead);
            Integer sb = mirror.OpenBlob(field, both.L.data(), BlobOpenRead);
            ASSERT_EQ(sa, sb);
            EXPECT_TRUE(Value(remote, both.R.data(), field) == Value(mirror, both.L.data(), field));
        }
        // Released after each record, so open values do not pile up over the walk.
        remote.FreeAllBlobs(true);
        mirror.FreeAllBlobs(true);
        ++notes;
    }
    EXPECT_EQ(notes, mirror.GetRecordCount());
    // Deleted by hand before the client objects they came from go out of scope.
    delete &remote;
    delete &mirror;
}

// The steps run in order on one record and build on each other. After each one the log must hold
// exactly the listed requests, so both a missing and an additional request fail.
TEST(RemoteBlobs, AnOpenValueIsReadAndChangedWithoutRequests) {
    TNotesServer notes(5);
    TDataCursor& cursor = notes.Cursor;
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    // Read a second time with the lock, for the write in a later step. The log starts after this,
    // so neither read is counted.
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    TRequestLog log(notes.Client);
    Integer id = 1;
    struct TStep {
        const char* What;
        std::function<void()> Run;
        std::vector<Word> Requests;
    };
    const std::vector<Byte> memo = NoteMemo(id);
    // The memo is opened twice, so it takes two frees: the first only lowers the count in the
    // client, the second sends the request. Put and truncate send nothing; their result travels
    // with the single request of the write. The last step passes true as the second argument,
    // which keeps the release in the client.
    std::vector<TStep> steps = {
        {"open", [&] { EXPECT_EQ(cursor.OpenBlob(fNoteMemo, record.data(), BlobOpenReadWrite), Integer(memo.size())); },
         {REQUEST_OPENBLOB}},
        {"open again", [&] { cursor.OpenBlob(fNoteMemo, record.data(), BlobOpenRead); }, {}},
        {"read", [&] { EXPECT_TRUE(Value(cursor, record.data(), fNoteMemo) == memo); }, {}},
        {"put", [&] { cursor.PutBlob(fNoteMemo, record.data(), 3, "XYZ", 3); }, {}},
        {"truncate", [&] { cursor.TruncateBlob(fNoteMemo, record.data(), 20); }, {}},
        {"size", [&] { EXPECT_EQ(cursor.GetBlobSize(fNoteMemo, record.data()), 20); }, {}},
        {"first free", [&] { cursor.FreeBlob(fNoteMemo, record.data()); }, {}},
        {"write", [&] { cursor.ModifyRecord(record.data()); }, {REQUEST_MODIFYRECORD}},
        {"last free", [&] { cursor.FreeBlob(fNoteMemo, record.data()); }, {REQUEST_FREEBLOB}},
        {"open the other", [&] { cursor.OpenBlob(fNotePacked, record.data(), BlobOpenRead); }, {REQUEST_OPENBLOB}},
        {"free all", [&] { cursor.FreeAllBlobs(true); }, {REQUEST_FREEALLBLOBS}},
        {"free local", [&] { cursor.FreeAllBlobs(true, true); }, {}},
    };
    for (TStep& step : steps) {
        step.Run();
        EXPECT_EQ(log.Take(), step.Requests) << step.What;
    }
    // The change reached the table: a second client reads it.
    TRemoteClient other(notes.Server);
    TDataCursor& reader = other.NewCursor("Notes");
    reader.OpenCursor();
    std::vector<Byte> read(record.size());
    ASSERT_EQ(reader.GetNextRecord(read.data()), 0);
    reader.OpenBlob(fNoteMemo, read.data(), BlobOpenRead);
    // The put came before the truncation, so the expected value is the first 20 bytes of the memo
    // with bytes 3 to 5 replaced.
    std::vector<Byte> expected(memo.begin(), memo.begin() + 20);
    std::memcpy(expected.data() + 3, "XYZ", 3);
    EXPECT_TRUE(Value(reader, read.data(), fNoteMemo) == expected);
    delete &reader;
}

// The engine's own opens of values (temporary ones) end with the record write on both sides: a cursor
// that writes more records than it may hold values open never runs out.
TEST(RemoteBlobs, TheEnginesOwnOpensEndWithTheWriteOnTheServerToo) {
    // Starts with an empty table, so the record count at the end is exactly the number of appends.
    TNotesServer notes(0);
    TDataCursor& cursor = notes.Cursor;
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    for (Integer id = 1; id <= 150; ++id) {
        cursor.InitRecord(record.data());
        cursor.PutField(fNoteID, record.data(), &id);
        // One value only read, one written.
        EXPECT_EQ(cursor.OpenBlob(fNoteMemo, record.data(), BlobOpenRead, false, true), 0);
        // The last argument marks the open as temporary, as for the memo above. No call in this
        // loop frees a value, so only the append can end the two opens.
        cursor.OpenBlob(fNotePacked, record.data(), BlobOpenReadWrite, false, true);
        std::vector<Byte> packed = NotePacked(id);
        cursor.PutBlob(fNotePacked, record.data(), 0, packed.data(), Integer(packed.size()));
        // CodeOf turns an error into its code, so a refused append fails with the ID of the record
        // it happened at.
        ASSERT_EQ(CodeOf([&] { cursor.AppendRecord(record.data()); }), 0) << id;
        ASSERT_EQ(cursor.OpenBlobCount(), 0) << id;
    }
    EXPECT_EQ(cursor.GetRecordCount(), 150);
}

// A copied record's values come with the copy, also while values of other records are open on the cursor.
TEST(RemoteBlobs, ACopiedRecordBringsItsOwnValues) {
    TNotesServer notes(9);
    TDataCursor& cursor = notes.Cursor;
    std::vector<Byte> held(std::size_t(cursor.RecordSize())), copy(held.size());
    ASSERT_EQ(cursor.GetNextRecord(held.data()), 0); // note 1
    // Both values of note 1 stay open in held while the cursor moves on and copies another record.
    cursor.OpenBlob(fNoteMemo, held.data(), BlobOpenRead);
    cursor.OpenBlob(fNotePacked, held.data(), BlobOpenRead);
    cursor.SetToRecordNumber(7);
    ASSERT_EQ(cursor.CloneCurrentRecord(copy.data()), 0);
    // Read without an OpenBlob, because the copy arrives with its values already open.
    EXPECT_TRUE(Value(cursor, copy.data(), fNoteMemo) == NoteMemo(7));
    EXPECT_TRUE(Value(cursor, copy.data(), fNotePacked) == NotePacked(7));
    EXPECT_TRUE(Value(cursor, held.data(), fNoteMemo) == NoteMemo(1));
    // Two values held from note 1 and two that came with the copy of note 7.
    EXPECT_EQ(cursor.OpenBlobCount(), 4);
    // Without a buffer the copy's values are let go on both sides.
    ASSERT_EQ(cursor.CloneCurrentRecord(nullptr), 0);
    // Still 4 and not 6: a copy without a buffer leaves no open value behind.
    EXPECT_EQ(cursor.OpenBlobCount(), 4);
    // The copy, written under a new ID, carries the values.
    Integer id = 70;
    cursor.PutField(fNoteID, copy.data(), &id);
    cursor.AppendRecord(copy.data());
    cursor.FreeAllBlobs(true);
    std::vector<Byte> read(held.size());
    // Stepping back from the end lands on the last record, which is the copy just appended. Its
    // value is opened afresh, after everything was freed, so it comes from the table and not from
    // an earlier open.
    cursor.SetToEnd();
    ASSERT_EQ(cursor.GetPriorRecord(read.data()), 0);
    cursor.OpenBlob(fNotePacked, read.data(), BlobOpenRead);
    EXPECT_TRUE(Value(cursor, read.data(), fNotePacked) == NotePacked(7));
}

} // namespace
} // namespace remote_test
