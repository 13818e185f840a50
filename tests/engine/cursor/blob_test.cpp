// BLOB values through a cursor: values of every size in their chains (checked by an independent reader
// of the files), compression, chains used again, opens counted, stale references from another process,
// cancelled edits, record blocks, damaged chains and writes that fail after the record was stored.

#include <gtest/gtest.h>
#include <spawn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "cursor_support.h"
#include "engine/storage/file_map.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

// ID, a memo, a compressed BLOB and a name.
enum : Integer { fKey = 1, fMemo, fPacked, fTitle };

TTableStructure NotesStructure() {
    TTableStructure s;
    TFieldDefinition packed = MakeFieldDefinition(fPacked, "Packed", ntBlob);
    packed.CompressionLevel = 6;
    s.Fields = {MakeFieldDefinition(fKey, "ID", ntInteger), MakeFieldDefinition(fMemo, "Memo", ntBlob, sbMemo),
                packed, MakeFieldDefinition(fTitle, "Title", ntString, 0, 20)};
    s.Indexes.resize(1);
    s.Indexes[0].KeyFields[0] = fKey;
    s.BlobBlockSize = 512; // 494 bytes of data a block
    return s;
}

std::vector<Byte> Pattern(std::size_t size, unsigned seed) {
    std::vector<Byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = Byte((i * 131 + seed * 17 + (i >> 9)) % 251);
    return bytes;
}

class Blobs : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("notes", true);
        TTableStructure structure = NotesStructure();
        creator.CreateTable(structure, false, false);
        delete &creator;
        cursor = &Open();
    }
    TDataCursor& Open() {
        TDataCursor& c = use->NewCursor("notes");
        c.OpenCursor();
        return c;
    }
    std::vector<Byte> Record() const { return std::vector<Byte>(std::size_t(cursor->RecordSize()), 0); }

    // Appends a record with the values (an empty one stays NULL) and frees the opens.
    void Append(TDataCursor& c, Integer id, const std::vector<Byte>& memo, const std::vector<Byte>& packed = {}) {
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.InitRecord(record.data());
        c.PutField(fKey, record.data(), &id);
        for (auto [field, value] : {std::pair{fMemo, &memo}, std::pair{fPacked, &packed}}) {
            EXPECT_EQ(c.OpenBlob(field, record.data(), BlobOpenReadWrite), 0);
            c.PutBlob(field, record.data(), 0, value->data(), Integer(value->size()));
        }
        c.AppendRecord(record.data());
        c.FreeAllBlobs(true);
    }
    // Stands on the record and reads it.
    std::vector<Byte> Find(TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.ClearRecord(record.data());
        c.PutField(fKey, record.data(), &id);
        EXPECT_TRUE(c.Find(false, record.data(), 0, false, 0, record.data())) << id;
        return record;
    }
    // The field's whole value read through an open.
    std::vector<Byte> Value(TDataCursor& c, std::vector<Byte>& record, Integer field) {
        const Integer size = c.OpenBlob(field, record.data(), BlobOpenRead);
        std::vector<Byte> value(std::size_t(size), 0);
        EXPECT_EQ(c.GetBlob(field, record.data(), 0, value.data(), size), size);
        EXPECT_EQ(c.GetBlobSize(field, record.data()), size);
        c.FreeBlob(field, record.data());
        return value;
    }
    // The independent reader walks every chain of the fields and compares the bytes.
    void CheckChains(const std::map<Integer, std::map<Integer, std::vector<Byte>>>& fields) {
        const char* source = std::getenv("TARVELIX_TEST_SOURCE");
        ASSERT_NE(source, nullptr) << "run through ctest, which sets TARVELIX_TEST_SOURCE";
        const std::string script =
            (std::filesystem::path(source) / ".." / "storage" / "table_reader.py").string();
        const std::string path = folder.Path();
        std::vector<std::string> arguments{"python3", script, "blobs", path, "notes"};
        for (const auto& [field, values] : fields) {
            const std::string expected = path + "expected" + std::to_string(field) + ".txt";
            std::ofstream out(expected);
            for (const auto& [id, bytes] : values) {
                out << id << ' ';
                for (Byte b : bytes)
                    out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
                out << '\n';
            }
            arguments.push_back(std::to_string(field));
            arguments.push_back(expected);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Spawned rather than forked: a fork would copy the page tables of the engine's large caches.
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
    }
    Int64 BlobFileSize() const { return Int64(std::filesystem::file_size(folder.Path() + "notes.blb")); }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

} // namespace

// Sizes around one block's data (494 bytes) up to several MB, plain and compressed, come back whole;
// the reader finds the same bytes in the chains.
TEST_F(Blobs, ValuesOfEverySizeComeBack) {
    const std::size_t sizes[] = {0, 1, 493, 494, 495, 988, 989, 20000, 3 * 1024 * 1024 + 7};
    std::map<Integer, std::vector<Byte>> memos, packed;
    Integer id = 0;
    for (std::size_t size : sizes) {
        ++id;
        memos[id] = Pattern(size, unsigned(id));
        packed[id] = Pattern(size / 2, unsigned(id) + 50);
        Append(*cursor, id, memos[id], packed[id]);
    }
    TDataCursor& reader = Open();
    for (const auto& [key, memo] : memos) {
        std::vector<Byte> record = Find(reader, key);
        EXPECT_EQ(record[reader.GetFieldDefinitionByNumber(fMemo).Offset] != 0, !memo.empty()) << key;
        EXPECT_EQ(Value(reader, record, fMemo), memo) << key;
        EXPECT_EQ(Value(reader, record, fPacked), packed[key]) << key;
    }
    EXPECT_EQ(reader.OpenBlobCount(), 0);
    CheckChains({{fMemo, memos}, {fPacked, packed}});
}

// Blocks of 4 KB that lie beyond the counted file go to it straight from their buffers, each block's
// header and data one after the other: written in a transaction and outside one, and in an encrypted
// table (whose blocks are enciphered on the way), the values come back and the reader walks their chains.
TEST_F(Blobs, LargeBlocksWrittenFromTheirBuffersComeBack) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        cursor->CloseCursor();
        cursor->DeleteTable();
        {
            TDataCursor& creator = use->NewCursor("notes", true);
            TTableStructure structure = NotesStructure();
            structure.BlobBlockSize = 4096;
            structure.Encrypted = encrypted;
            structure.Password = "secret";
            use->Session->AddPassword("secret");
            creator.CreateTable(structure, false, false);
            delete &creator;
        }
        cursor = &Open();
        const std::size_t sizes[] = {4077, 4078, 4079, 8156, 8157, 100000, 300001};
        std::map<Integer, std::vector<Byte>> memos;
        Integer id = 0;
        for (const bool transaction : {true, false}) {
            if (transaction) use->Database->StartTransaction(false);
            for (std::size_t size : sizes) {
                ++id;
                memos[id] = Pattern(size, unsigned(id));
                Append(*cursor, id, memos[id]);
            }
            if (transaction) use->Database->CommitTransaction(false, true);
        }
        TDataCursor& reader = Open();
        for (const auto& [key, memo] : memos) {
            std::vector<Byte> record = Find(reader, key);
            EXPECT_EQ(Value(reader, record, fMemo), memo) << key;
        }
        delete &reader;
        if (!encrypted) CheckChains({{fMemo, memos}});
    }
}

// Values many times larger than the BLOB cache are read past it, in windows of the file's block images
// (copied from the file's map, or read through the system where there is none): they come back whole,
// and a value that an open transaction rewrote comes from the cache, which holds its blocks before the
// file does, until the rollback.
TEST_F(Blobs, LargeValuesReadPastTheCache) {
    for (const bool maps : {true, false}) {
        SCOPED_TRACE(maps ? "mapped" : "read through the system");
        SetFileMapsEnabled(maps);
        TTempFolder other;
        TDatabaseUse local(other.Path());
        local.Engine.MaxTableBlobBufferSize = 4 * 512;
        {
            TDataCursor& creator = local.NewCursor("notes", true);
            TTableStructure structure = NotesStructure();
            creator.CreateTable(structure, false, false);
            delete &creator;
        }
        TDataCursor& writer = local.NewCursor("notes");
        writer.OpenCursor();
        std::map<Integer, std::vector<Byte>> memos;
        for (Integer id = 1; id <= 6; ++id) {
            memos[id] = Pattern(std::size_t(20000 + 777 * id), unsigned(id));
            Append(writer, id, memos[id]);
        }
        TDataCursor& reader = local.NewCursor("notes");
        reader.OpenCursor();
        for (const auto& [id, memo] : memos) {
            std::vector<Byte> record = Find(reader, id);
            EXPECT_EQ(Value(reader, record, fMemo), memo) << id;
        }
        local.Database->StartTransaction(false);
        std::vector<Byte> record = Find(writer, 3);
        writer.GetCurrentRecord(record.data(), true);
        writer.OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
        const std::vector<Byte> changed = Pattern(memos[3].size(), 99);
        writer.PutBlob(fMemo, record.data(), 0, changed.data(), Integer(changed.size()));
        writer.ModifyRecord(record.data());
        writer.FreeAllBlobs(true);
        std::vector<Byte> seen = Find(reader, 3);
        EXPECT_EQ(Value(reader, seen, fMemo), changed);
        local.Database->RollbackTransaction();
        seen = Find(reader, 3);
        EXPECT_EQ(Value(reader, seen, fMemo), memos[3]);
        delete &reader;
        delete &writer;
    }
    SetFileMapsEnabled(true);
}

// A value of exactly one block's data takes one block, one byte more two; rewriting a value of the same
// size, a shorter one and a longer one again keeps to the chain; a deleted record's chains serve the next
// record that lands in its slot.
TEST_F(Blobs, ChainsAreUsedAgain) {
    Append(*cursor, 1, Pattern(494, 1));
    const Int64 oneBlock = BlobFileSize();
    Append(*cursor, 2, Pattern(495, 2));
    EXPECT_EQ(BlobFileSize(), oneBlock + 2 * 512);
    const Int64 grown = BlobFileSize();
    auto rewrite = [&](Integer id, const std::vector<Byte>& value) {
        std::vector<Byte> record = Find(*cursor, id);
        cursor->GetCurrentRecord(record.data(), true);
        cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
        cursor->TruncateBlob(fMemo, record.data(), 0);
        cursor->PutBlob(fMemo, record.data(), 0, value.data(), Integer(value.size()));
        cursor->ModifyRecord(record.data());
        cursor->FreeAllBlobs(true);
    };
    rewrite(2, Pattern(495, 3));
    rewrite(2, Pattern(10, 4));
    rewrite(2, Pattern(900, 5));
    EXPECT_EQ(BlobFileSize(), grown);
    std::vector<Byte> record = Find(*cursor, 2);
    EXPECT_EQ(Value(*cursor, record, fMemo), Pattern(900, 5));
    cursor->DeleteRecord(record.data());
    Append(*cursor, 3, Pattern(980, 6));
    EXPECT_EQ(BlobFileSize(), grown);
    CheckChains({{fMemo, {{1, Pattern(494, 1)}, {3, Pattern(980, 6)}}}});
}

// The rules of opens: counted opens, writes only into values opened for writing, an empty value is
// NULL, and the limits and handles.
TEST_F(Blobs, Opens) {
    Append(*cursor, 1, Pattern(300, 1));
    std::vector<Byte> record = Find(*cursor, 1);
    const TFieldDefinition& memo = cursor->GetFieldDefinitionByNumber(fMemo);
    Integer reference = 0;
    std::memcpy(&reference, record.data() + memo.Offset + 1, 4);
    EXPECT_GT(reference, 0);
    cursor->OpenBlob(fMemo, record.data(), BlobOpenRead);
    cursor->OpenBlob(fMemo, record.data(), BlobOpenRead);
    EXPECT_EQ(cursor->OpenBlobCount(), 1);
    cursor->FreeBlob(fMemo, record.data());
    EXPECT_TRUE(cursor->ValidBlobHandle(fMemo, record.data()));
    cursor->PutBlob(fMemo, record.data(), 0, "x", 1); // read only: nothing happens
    EXPECT_EQ(Value(*cursor, record, fMemo), Pattern(300, 1));
    cursor->FreeBlob(fMemo, record.data());
    EXPECT_FALSE(cursor->ValidBlobHandle(fMemo, record.data()));
    Integer back = 0;
    std::memcpy(&back, record.data() + memo.Offset + 1, 4);
    EXPECT_EQ(back, reference);

    // Writing at an offset into the empty value of a new record fills the gap with zeros.
    std::vector<Byte> fresh = Record();
    cursor->InitRecord(fresh.data());
    cursor->OpenBlob(fMemo, fresh.data(), BlobOpenReadWrite);
    cursor->PutBlob(fMemo, fresh.data(), 100, "abc", 3);
    EXPECT_EQ(cursor->GetBlobSize(fMemo, fresh.data()), 103);
    std::vector<Byte> bytes(103);
    cursor->GetBlob(fMemo, fresh.data(), 0, bytes.data(), 103);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 100, 0), 100);
    EXPECT_EQ(fresh[memo.Offset], 1);
    cursor->TruncateBlob(fMemo, fresh.data(), 0);
    EXPECT_EQ(fresh[memo.Offset], 0); // an empty value is NULL
    cursor->FreeAllBlobs(true);

    struct {
        std::function<void()> Action;
        Word Code;
    } errors[] = {
        {[&] { cursor->GetBlobSize(fMemo, fresh.data()); }, VANTOR_INVALIDBLOBHANDLE},
        {[&] { cursor->FreeBlob(fMemo, fresh.data()); }, VANTOR_INVALIDBLOBHANDLE},
        {[&] { cursor->OpenBlob(fKey, fresh.data(), BlobOpenRead); }, VANTOR_INVALIDBLOBHANDLE},
        {[&] {
             Integer stale = -77;
             std::memcpy(fresh.data() + memo.Offset + 1, &stale, 4);
             cursor->OpenBlob(fMemo, fresh.data(), BlobOpenRead);
         },
         VANTOR_INVALIDBLOBOFFSET},
    };
    for (const auto& e : errors)
        EXPECT_EQ(CodeOf(e.Action), e.Code);
    std::vector<std::vector<Byte>> records(129, Record());
    for (int i = 0; i < 128; ++i)
        cursor->OpenBlob(fMemo, records[std::size_t(i)].data(), BlobOpenRead);
    EXPECT_EQ(CodeOf([&] { cursor->OpenBlob(fMemo, records[128].data(), BlobOpenRead); }), VANTOR_OPENBLOBLIMIT);
    cursor->FreeAllBlobs(true);
}

// A cancelled edit frees the values that need no writing and keeps the changed ones open for the caller;
// a value truncated to nothing and written keeps its chain with a length of 0.
TEST_F(Blobs, CancelledEditsAndEmptiedValues) {
    Append(*cursor, 1, Pattern(700, 1), Pattern(30, 2));
    std::vector<Byte> record = Find(*cursor, 1);
    cursor->GetCurrentRecord(record.data(), true);
    cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
    cursor->OpenBlob(fPacked, record.data(), BlobOpenReadWrite);
    cursor->PutBlob(fMemo, record.data(), 0, "changed", 7);
    cursor->CancelAllBlobs(record.data());
    cursor->CancelRecord();
    EXPECT_EQ(cursor->OpenBlobCount(), 1);
    EXPECT_TRUE(cursor->ValidBlobHandle(fMemo, record.data()));
    EXPECT_FALSE(cursor->ValidBlobHandle(fPacked, record.data()));
    cursor->FreeAllBlobs(true);

    const Int64 size = BlobFileSize();
    record = Find(*cursor, 1);
    cursor->GetCurrentRecord(record.data(), true);
    cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
    cursor->TruncateBlob(fMemo, record.data(), 0);
    cursor->ModifyRecord(record.data());
    cursor->FreeAllBlobs(true);
    record = Find(*cursor, 1);
    EXPECT_EQ(record[cursor->GetFieldDefinitionByNumber(fMemo).Offset], 0);
    EXPECT_TRUE(Value(*cursor, record, fMemo).empty());
    EXPECT_EQ(BlobFileSize(), size);
    EXPECT_EQ(Value(*cursor, record, fPacked), Pattern(30, 2));
}

// Values through record blocks, and the copy of a record.
TEST_F(Blobs, RecordBlocksAndCopies) {
    std::vector<Byte> stream(std::size_t(cursor->FieldStreamSize()), 0), record = Record(), bookmark(64, 0);
    const std::vector<Byte> memo = Pattern(1200, 9);
    Byte* at = stream.data();
    const Integer id = 7;
    at[0] = 1;
    std::memcpy(at + 1, &id, 4);
    at += 5;
    const Byte* bytes = memo.data();
    const Integer length = Integer(memo.size());
    at[0] = 1;
    std::memcpy(at + 1, &length, 4);
    std::memcpy(at + 5, &bytes, sizeof bytes);
    at += BlobStreamEntrySize + BlobStreamEntrySize; // the compressed BLOB stays NULL
    at[0] = 1;
    std::memcpy(at + 1, "block", 6);
    Integer count = 0;
    cursor->AddRecordBlock(count, stream.data(), bookmark.data(), record.data());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(cursor->OpenBlobCount(), 0);
    std::vector<Byte> found = Find(*cursor, 7);
    EXPECT_EQ(Value(*cursor, found, fMemo), memo);

    std::vector<Byte> copy = Record();
    cursor->CloneCurrentRecord(copy.data());
    const Integer other = 8;
    cursor->PutField(fKey, copy.data(), &other);
    cursor->AppendRecord(copy.data());
    cursor->FreeAllBlobs(true);
    found = Find(*cursor, 8);
    EXPECT_EQ(Value(*cursor, found, fMemo), memo);
    found = Find(*cursor, 7);
    EXPECT_EQ(Value(*cursor, found, fMemo), memo);
}

// A record buffer read before another process rewrote the value opens the new value; when the record
// was deleted meanwhile, 8708.
TEST_F(Blobs, StaleReferencesFromAnotherProcess) {
    Append(*cursor, 1, Pattern(600, 1));
    Append(*cursor, 2, Pattern(600, 2));
    std::vector<Byte> first = Find(*cursor, 1), second = Find(*cursor, 2);
    TChannel go;
    TChild child([&] {
        go.Receive();
        TDatabaseUse own(folder.Path());
        TDataCursor& c = own.NewCursor("notes");
        c.OpenCursor();
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        Integer id = 1;
        c.PutField(fKey, record.data(), &id);
        if (!c.Find(false, record.data(), 0, false, 0, record.data()))
            return 1;
        c.GetCurrentRecord(record.data(), true);
        c.OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
        const std::vector<Byte> value = Pattern(1500, 3);
        c.PutBlob(fMemo, record.data(), 0, value.data(), Integer(value.size()));
        c.ModifyRecord(record.data());
        id = 2;
        c.ClearRecord(record.data());
        c.PutField(fKey, record.data(), &id);
        if (!c.Find(false, record.data(), 0, false, 0, record.data()))
            return 2;
        c.DeleteRecord(record.data());
        return 0;
    });
    go.Send('g');
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(Value(*cursor, first, fMemo), Pattern(1500, 3));
    EXPECT_EQ(CodeOf([&] { cursor->OpenBlob(fMemo, second.data(), BlobOpenRead); }), VANTOR_KEYORRECDELETED);
    EXPECT_EQ(cursor->OpenBlobCount(), 0);
}

// A chain whose link comes back to one of its own blocks is damage, on reading and on writing; the
// write leaves the table as it was.
TEST_F(Blobs, ChainsRunningIntoThemselves) {
    Append(*cursor, 1, Pattern(1400, 1)); // blocks 1, 2, 3
    Append(*cursor, 2, Pattern(1400, 2)); // blocks 4, 5, 6, kept for the slot once the record is gone
    std::vector<Byte> second = Find(*cursor, 2);
    cursor->DeleteRecord(second.data());
    delete cursor;
    auto patch = [&](Int64 at, Integer value) {
        std::fstream file(folder.Path() + "notes.blb", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(at);
        file.write(reinterpret_cast<const char*>(&value), 4);
    };
    patch(512 + 2 * 512 + 4, 1);    // block 3 leads back to block 1
    patch(512 + 14, 3000);          // and block 1 asks for more than the chain holds
    patch(512 + 5 * 512 + 4, 4);    // block 6 leads back to block 4
    cursor = &Open();
    std::vector<Byte> record = Find(*cursor, 1);
    EXPECT_EQ(CodeOf([&] { cursor->OpenBlob(fMemo, record.data(), BlobOpenRead); }), VANTOR_MEMOCORRUPT);
    const std::string before = FileBytes(folder.Path() + "notes.blb");
    EXPECT_EQ(CodeOf([&] { Append(*cursor, 3, Pattern(3000, 3)); }), VANTOR_MEMOCORRUPT);
    EXPECT_EQ(FileBytes(folder.Path() + "notes.blb"), before);
    EXPECT_EQ(cursor->GetRecordCount(), 1);
}

// A write that fails in its BLOB step, after the record was stored, leaves every file as before.
TEST_F(Blobs, FailedBlobStepsLeaveTheTableAsBefore) {
    for (Integer i = 1; i <= 5; ++i)
        Append(*cursor, i, Pattern(700, unsigned(i)));
    auto files = [&] { return TableFiles(folder.Path(), "notes"); };
    const std::vector<std::string> before = files();
    for (int kind = 0; kind < 3; ++kind) {
        bool armed = true;
        cursor->WriteProbe = [&](const char* step) {
            if (armed && std::strcmp(step, "blob") == 0) {
                armed = false;
                throw EInOutError("disk full");
            }
        };
        std::vector<Byte> record = Record();
        if (kind == 0) {
            cursor->InitRecord(record.data());
            const Integer id = 50;
            cursor->PutField(fKey, record.data(), &id);
            cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
            cursor->PutBlob(fMemo, record.data(), 0, Pattern(2000, 7).data(), 2000);
            EXPECT_THROW(cursor->AppendRecord(record.data()), EInOutError);
        } else {
            record = Find(*cursor, 3);
            if (kind == 1) {
                cursor->GetCurrentRecord(record.data(), true);
                cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite);
                cursor->PutBlob(fMemo, record.data(), 0, Pattern(2000, 8).data(), 2000);
                EXPECT_THROW(cursor->ModifyRecord(record.data()), EInOutError);
                cursor->CancelRecord();
            } else {
                EXPECT_THROW(cursor->DeleteRecord(record.data()), EInOutError);
            }
        }
        cursor->FreeAllBlobs(true);
        cursor->WriteProbe = nullptr;
        EXPECT_EQ(files(), before) << "write " << kind;
        EXPECT_EQ(cursor->GetRecordCount(), 5);
    }
    TDataCursor& reader = Open();
    std::vector<Byte> record = Find(reader, 3);
    EXPECT_EQ(Value(reader, record, fMemo), Pattern(700, 3));
}

// Filters see a memo's text.
TEST_F(Blobs, FiltersReadMemos) {
    const std::string texts[] = {"the red car", "a blue boat", "", "red roses"};
    Integer id = 0;
    for (const std::string& text : texts)
        Append(*cursor, ++id, std::vector<Byte>(text.begin(), text.end()));
    const Cardinal handle = cursor->AddFilter(nullptr, "Memo LIKE '%red%'", nullptr, true, {}, false, true, false, false);
    cursor->ActivateFilter(handle);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    cursor->DropFilter(handle);
    cursor->ActivateFilter(cursor->AddFilter(nullptr, "Memo = NULL", nullptr, true, {}, false, true, false, false));
    EXPECT_EQ(cursor->GetRecordCount(), 1);
}
