/*
 * Exercises a table made of a data, an index and a BLOB file, from creation through record, BLOB
 * and page access, locking, transactions, header repair, renaming and backup. The tests build on
 * one five-field structure and go through the fixture's helpers, which own the data directory lock
 * object and pair a record fetch with its release. A write follows a fixed order: write lock,
 * allocation, change to the cached copy, flush, unlock. Other processes notice such a write
 * through a stamp in the data header, so a fetch may fail once and must then be repeated. Damage
 * tests close the table, patch bytes on disk and expect a particular error code on opening or
 * reading.
 */
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/files.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

// Builds the structure the tests share. Several of them depend on its numbers: five field
// definitions, a record size of 104, one secondary index with key size 26, and Notes as field 3. A
// change here moves the byte offsets patched in the damage tests.
TTableStructure GoldenStructure() {
    TTableStructure s;
    s.Description = "Golden table";
    s.UserMajorVersion = 2;
    s.UserMinorVersion = 3;
    s.Fields = {MakeFieldDefinition(0, "ID", ntInteger, sbAutoInc),
                MakeFieldDefinition(0, "Name", ntString, 0, 20),
                MakeFieldDefinition(0, "Notes", ntBlob, sbMemo),
                MakeFieldDefinition(0, "Amount", ntBCD, 0, 0, 2), MakeFieldDefinition(0, "Born", ntDate)};
    // The vector counts from 0 while key fields and GetFieldDefinitionByPos count from 1, so
    // Fields[1] is Name, which the index definitions below call field 2.
    s.Fields[1].Required = 1;
    s.Fields[4].SetDefaultValueText("CURRENT_DATE");
    // Offsets must be assigned before the structure is used, because Append writes values at the
    // Offset of each field definition.
    LayoutFields(s.Fields);
    TIndexDefinition primary{};
    primary.KeyFields[0] = 1;
    primary.FieldCount = 1;
    primary.Unique = 1;
    // The key size has to agree with the key fields: opening refuses a header where it does not,
    // as the damage case that writes 64 over the 26 of ByName shows.
    primary.KeySize = 5;
    TIndexDefinition byName{};
    byName.SetName("ByName");
    byName.KeyFields[0] = 2;
    byName.FieldCount = 1;
    byName.CaseInsensitive = 1;
    byName.Compression = icFull;
    byName.DescendingFields[0] = 1;
    byName.KeySize = 26;
    s.Indexes = {primary, byName};
    // Full text indexing covers field 2, Name, again counted from 1.
    const Word textFields[] = {2};
    s.FullTextIndex = MakeFullTextIndex(textFields, 1);
    return s;
}

// Gives each test a folder with an open lock object, plus helpers that play the part of a
// well-behaved reader or writer. Tests that need a second lock holder create their own
// TDataDirectoryLocks and hand it to NewTable.
class OpenTable : public TEngineFixture {
protected:
    // The base class goes first because the folder path used for the lock object comes from it.
    void SetUp() override {
        TEngineFixture::SetUp();
        fLocks = std::make_unique<TDataDirectoryLocks>(fFolder.Path(), "Diary");
        fLocks->Open();
    }
    // Reverse order of SetUp: the lock object is let go while the base fixture, and with it the
    // folder, still exists.
    void TearDown() override {
        fLocks.reset();
        TEngineFixture::TearDown();
    }

    // A new table, closed and opened again: the files of a table being created stay exclusively held
    // until it is closed.
    std::unique_ptr<TDataTable> CreateShared() {
        {
            // The inner scope destroys the creator before the second table object opens the same
            // files.
            auto creator = NewTable();
            creator->CreateTable(GoldenStructure());
            creator->CloseTable();
        }
        auto t = NewTable();
        t->OpenTable();
        return t;
    }

    // Makes a table object without creating or opening any file. With no lock object given it uses
    // the fixture's; ownership is not passed on, so a caller's own lock object should be declared
    // before the table and thus be destroyed after it.
    std::unique_ptr<TDataTable> NewTable(const char* name = "Golden", TDataDirectoryLocks* locks = nullptr) {
        auto table =
            std::make_unique<TDataTable>(locks ? locks : fLocks.get(), fFolder.Path(), "Diary", name);
        // Few retries with a short wait let the tests that expect a refused lock finish quickly. A
        // test that has to wait for another process raises the count itself.
        table->Settings.LockRetryCount = 3;
        table->Settings.LockWaitTime = 1;
        return table;
    }

    // Record n; a first try that found the table changed is repeated on the fresh cache.
    static TRecord* RecordOf(TDataTable& t, Integer n) {
        // The pointer refers to a cached record and has to be given back with PutRecord. The
        // second try is expected to succeed, since the first one has already dropped the stale
        // cache.
        TRecord* r = nullptr;
        if (!t.GetRecord(nullptr, n, false, 0, r)) {
            EXPECT_TRUE(t.GetRecord(nullptr, n, false, 0, r));
        }
        return r;
    }
    // The same retry for BLOB blocks; the caller returns the block with PutBlock.
    static TBlock* BlockOf(TDataTable& t, Integer n) {
        TBlock* b = nullptr;
        if (!t.GetBlock(nullptr, n, false, 0, b)) {
            EXPECT_TRUE(t.GetBlock(nullptr, n, false, 0, b));
        }
        return b;
    }

    // Appends a record as a writer does: write lock, free slot, record ID, flush, unlock.
    static Integer Append(TDataTable& t, Integer id, const char* name,
                          const std::vector<Byte>* blob = nullptr) {
        t.WriteLockTable();
        // Takes the head of the free chain if there is one, otherwise a new number at the end.
        // With records 1 to 4 in use and none free, the result is 5.
        const Integer n = t.AllocateRecordNumber();
        TRecord* r = RecordOf(t, n);
        // The slot may be one that was released earlier, so status, number and ID are all set anew
        // instead of being relied on.
        r->Initialize(0);
        r->SetStatus(RecordInUse);
        r->SetOriginalNumber(n);
        r->SetID(t.DataFile().GetNextRecordID());
        const TFieldDefinition& idField = *t.DataFile().GetFieldDefinitionByPos(1);
        // A field starts with a flag byte, 1 when a value is present, and the value follows at
        // Offset + 1. Fields not written here keep what Initialize left.
        r->Data()[idField.Offset] = 1;
        std::memcpy(r->Data() + idField.Offset + 1, &id, 4);
        const TFieldDefinition& nameField = *t.DataFile().GetFieldDefinitionByPos(2);
        r->Data()[nameField.Offset] = 1;
        // The terminating zero is copied too, because NameOf reads the value back as a C string.
        // The length is not checked against the field, so a name may have at most 20 characters.
        std::memcpy(r->Data() + nameField.Offset + 1, name, std::strlen(name) + 1);
        if (blob) {
            // The signature ties the record to its BLOB: it is stored in both places, and
            // ReadBlobValue refuses a chain whose signature differs. In a new table the first BLOB
            // gets block 1 and signature 1, which is why tests read it with ReadBlobValue(1, 1).
            const Integer signature = t.DataFile().GetNextBlobSignature();
            const Integer first =
                t.WriteBlobValue(0, signature, blob->data(), static_cast<Integer>(blob->size()));
            const TFieldDefinition& notes = *t.DataFile().GetFieldDefinitionByPos(3);
            r->Data()[notes.Offset] = 1;
            // The BLOB field holds two 4-byte integers after its flag byte: the first block number
            // at +1 and the signature at +5.
            std::memcpy(r->Data() + notes.Offset + 1, &first, 4);
            std::memcpy(r->Data() + notes.Offset + 5, &signature, 4);
        }
        // Marked dirty before it is given back, so that the flush below knows the record has to be
        // written.
        r->SetDirty(true);
        t.PutRecord(r);
        // Allocating a number does not count the record; the count in the header is kept
        // separately, just as ReleaseRecordNumber is paired with DecRecordCount elsewhere.
        t.DataFile().IncRecordCount();
        // Flushing comes before the unlock, so that another process which then gets the lock finds
        // the record and the new header on disk.
        t.FlushBuffers(false, true, false, false);
        t.WriteUnlockTable();
        return n;
    }

    // Reads the Name field of record n as a complete reader would, from fetch to unlock.
    static AnsiString NameOf(TDataTable& t, Integer n) {
        TRecord* r = RecordOf(t, n);
        // The text is copied out before PutRecord, since the bytes belong to the cached record.
        const AnsiString name(
            reinterpret_cast<const char*>(r->Data() + t.DataFile().GetFieldDefinitionByPos(2)->Offset + 1));
        t.PutRecord(r);
        t.ReadUnlockTable(); // a read ends by releasing what the lazy check took
        return name;
    }

    // Test bytes that repeat only after 251 positions. A BLOB block carries 494 bytes, not a
    // multiple of 251, so neighbouring blocks differ and a swapped or repeated block shows up in a
    // comparison.
    static std::vector<Byte> Pattern(int length) {
        std::vector<Byte> v(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i)
            v[static_cast<std::size_t>(i)] = static_cast<Byte>((i * 7) % 251);
        return v;
    }

    // An empty database folder with a new lock file, for each case of a table of cases.
    void StartAfresh() {
        // Tables of the previous case must be gone by now, as their files are removed here. The
        // assignment below destroys the old lock object before the new one is opened.
        std::filesystem::remove_all(fFolder.Path());
        std::filesystem::create_directory(fFolder.Path());
        fLocks = std::make_unique<TDataDirectoryLocks>(fFolder.Path(), "Diary");
        fLocks->Open();
    }

    // Overwrites bytes in place at an absolute offset. Opening for both input and output keeps the
    // rest of the file; output alone would truncate it.
    void Patch(const std::string& file, long offset, std::vector<Byte> bytes) {
        std::fstream f(fFolder / file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(offset);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::unique_ptr<TDataDirectoryLocks> fLocks;
};

TEST_F(OpenTable, CreatedFilesMatchAnIndependentReader) {
    {
        auto t = NewTable();
        t->CreateTable(GoldenStructure());
        // 600 bytes need two blocks of 494, so the outside reader has to follow a chain and not
        // just read one block.
        const std::vector<Byte> blob = Pattern(600);
        Append(*t, 1, "Alice", &blob);
        Append(*t, 2, "Bob");
        t->CloseTable();
    }
    // ctest names the folder of this test's sources; the reader script lives beside them.
    const char* sourceDir = std::getenv("TARVELIX_TEST_SOURCE");
    ASSERT_NE(sourceDir, nullptr) << "run through ctest, which sets TARVELIX_TEST_SOURCE";
    const std::string script = (std::filesystem::path(sourceDir) / "table_reader.py").string();
    // The fixed path is preferred when it exists; otherwise the shell searches its PATH.
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Single quotes keep a path with spaces together as one argument.
    const std::string command = std::string(python) + " '" + script + "' '" + fFolder.Path() + "' Golden";
    EXPECT_EQ(std::system(command.c_str()), 0);

    auto t = NewTable();
    t->OpenTable(false, true);
    EXPECT_FALSE(t->IndexMissing());
    EXPECT_EQ(t->DataFile().GetRecordCount(), 2);
    EXPECT_EQ(t->DataFile().GetRecordSize(), 104);
    EXPECT_EQ(NameOf(*t, 2), "Bob");
    EXPECT_EQ(t->ReadBlobValue(1, 1), Pattern(600));
    EXPECT_EQ(t->IndexFile().GetIndexDefinition(1).Name(), "ByName");
    // A lookup by name finds only the user's fields, numbered from 1; here -1 is the answer for a
    // name that is not among them. The next check shows that case is ignored.
    EXPECT_EQ(t->DataFile().GetFieldNumber("recordid"), -1);
    EXPECT_EQ(t->DataFile().GetFieldDefinitionByName("NAME")->FieldNumber, 2);
}

TEST_F(OpenTable, OneIntegerAndOneStringGiveTheirRecordSizes) {
    // The integer takes 1 + 4 = 5 bytes with its flag and the string 1 + 20 + 1 = 22 with flag and
    // terminator. The sizes differ by 16 and not by 17, so the layout pads the record.
    std::vector<TFieldDefinition> one = {MakeFieldDefinition(0, "N", ntInteger)};
    EXPECT_EQ(LayoutFields(one), 32);
    std::vector<TFieldDefinition> text = {MakeFieldDefinition(0, "S", ntString, 0, 20)};
    EXPECT_EQ(LayoutFields(text), 48);
}

TEST_F(OpenTable, FreeRecordsAreReusedAndABrokenChainIsRefused) {
    auto t = NewTable();
    t->CreateTable(GoldenStructure());
    for (int i = 1; i <= 4; ++i)
        Append(*t, i, "x");
    t->WriteLockTable();
    // Released records form a chain with the latest at its head: after 2 and then 4, the next
    // appends get 4, 2 and, with the chain empty, 5.
    t->ReleaseRecordNumber(2);
    t->ReleaseRecordNumber(4);
    // Releasing two numbers leaves the record count alone, so it is lowered twice by hand.
    t->DataFile().DecRecordCount();
    t->DataFile().DecRecordCount();
    t->FlushBuffers(false, true, false, false);
    t->WriteUnlockTable();
    EXPECT_EQ(Append(*t, 5, "five"), 4);
    EXPECT_EQ(Append(*t, 6, "six"), 2);
    EXPECT_EQ(Append(*t, 7, "seven"), 5); // chain empty: appended
    EXPECT_EQ(NameOf(*t, 2), "six");

    // A head that points at a live record must not hand it out.
    t->WriteLockTable();
    // Record 3 is in use. The allocation has to look at the record the head names and not trust
    // the number, or a live record would be overwritten.
    t->DataFile().SetNextFreeRecordNumber(3);
    EXPECT_EQ(ErrorCodeOf([&] { t->AllocateRecordNumber(); }), VANTOR_FILECORRUPT);
    // A head beyond the file is refused before anything is read.
    t->DataFile().SetNextFreeRecordNumber(99);
    EXPECT_EQ(ErrorCodeOf([&] { t->AllocateRecordNumber(); }), VANTOR_FILECORRUPT);
    // The damaged head is cleared before the unlock so that the table is usable again for the read
    // below.
    t->DataFile().SetNextFreeRecordNumber(0);
    t->WriteUnlockTable();
    EXPECT_EQ(NameOf(*t, 3), "x");
}

TEST_F(OpenTable, BlobChainsRoundTripAndReuseFreedBlocks) {
    auto t = NewTable();
    t->CreateTable(GoldenStructure());
    // A block is 512 bytes, 18 of them its own header, which leaves 494 for data.
    const Integer capacity = 512 - 18;
    t->WriteLockTable();
    // What is needed to read a value back: its first block, its signature and the expected bytes.
    struct TValue {
        Integer First, Signature;
        std::vector<Byte> Bytes;
    };
    std::vector<TValue> values;
    // Lengths around the block limit: 0, 1, 494, 495 and 1499 bytes. An empty value still takes
    // one block, so that it has a first block number to store.
    for (int length : {0, 1, capacity, capacity + 1, 3 * capacity + 17}) {
        TValue v{0, t->DataFile().GetNextBlobSignature(), Pattern(length)};
        v.First = t->WriteBlobValue(0, v.Signature, v.Bytes.data(), length);
        values.push_back(v);
    }
    t->FlushBuffers(false, true, false, true);
    // The five values take 1, 1, 1, 2 and 4 blocks, 9 together; 1499 bytes fill three blocks and
    // put 17 in a fourth.
    EXPECT_EQ(t->BlobFile().GetIOBlocksUsed(), 1 + 1 + 1 + 2 + 4);
    // Dropping the cache makes the reads below decode the blocks from disk instead of returning
    // the cached ones. It must follow the flush, or the values would be lost.
    t->FreeBuffers(false, true, false);
    for (const TValue& v : values)
        EXPECT_EQ(t->ReadBlobValue(v.First, v.Signature), v.Bytes);
    // A value one byte over a block takes two blocks linked both ways.
    TBlock* first = BlockOf(*t, values[3].First);
    const Integer second = first->GetNextNumber();
    EXPECT_EQ(first->GetTotalLength(), capacity + 1);
    t->PutBlock(first);
    // Only the first block of a chain carries the signature and the total length; a following
    // block has 0 in both.
    TBlock* next = BlockOf(*t, second);
    EXPECT_EQ(next->GetPrevNumber(), values[3].First);
    EXPECT_EQ(next->GetSignature(), 0);
    EXPECT_EQ(next->GetTotalLength(), 0);
    t->PutBlock(next);

    // Freed blocks come back before the file grows; shrinking a value frees its tail.
    const Integer used = t->BlobFile().GetIOBlocksUsed();
    // The freed chain of four blocks is used again for 988 bytes, which need two. The value starts
    // in the same first block and the file keeps its 9 blocks.
    t->FreeBlobValue(values[4].First);
    const std::vector<Byte> bigger = Pattern(2 * capacity);
    const Integer reused = t->WriteBlobValue(0, 99, bigger.data(), 2 * capacity);
    EXPECT_EQ(reused, values[4].First);
    EXPECT_EQ(t->BlobFile().GetIOBlocksUsed(), used);
    // Passing an existing first block rewrites that value in place. One byte needs only the first
    // block, whose number stays valid for the record that refers to it.
    const Integer rewritten = t->WriteBlobValue(reused, 99, values[1].Bytes.data(), 1);
    EXPECT_EQ(rewritten, reused);
    EXPECT_NE(t->BlobFile().GetFreeChainHead(), 0);
    EXPECT_EQ(t->ReadBlobValue(reused, 99), values[1].Bytes);
    // Signature 98 against the stored 99: a record pointing at a block that has meanwhile been
    // given to another value is refused instead of reading foreign bytes.
    EXPECT_EQ(ErrorCodeOf([&] { t->ReadBlobValue(reused, 98); }), VANTOR_MEMOCORRUPT);

    // A free chain whose head is a live block of another value is refused.
    t->BlobFile().SetNextFreeBlockNumber(values[2].First);
    TBlock* live = BlockOf(*t, values[2].First);
    // The block also names itself as the next one, so accepting it would leave the chain pointing
    // at a block in use for ever.
    live->SetNextNumber(values[2].First);
    t->PutBlock(live);
    EXPECT_EQ(ErrorCodeOf([&] { t->AllocateBlockNumber(); }), VANTOR_MEMOCORRUPT);
    t->WriteUnlockTable();
}

TEST_F(OpenTable, MissingIndexFileIsReplacedAndNoted) {
    {
        auto t = NewTable();
        t->CreateTable(GoldenStructure());
        t->CloseTable();
    }
    std::filesystem::remove(fFolder / "Golden.idx");
    auto t = NewTable();
    t->OpenTable();
    // The open succeeds, since the data file holds the records. The golden primary key was only in
    // the lost file, so the replacement starts with the automatic primary index.
    EXPECT_TRUE(t->IndexMissing());
    EXPECT_TRUE(t->IndexFile().GetAutoPrimaryIndex());
    EXPECT_TRUE(std::filesystem::exists(fFolder / "Golden.idx"));
}

TEST_F(OpenTable, DamagedHeadersAreRefusedWithTheirErrors) {
    // Field definitions start at 512 and are 768 bytes apart. For example defs + 768 + 172 = 1452
    // lies in the second definition, that of Name.
    const long defs = 512, records = 512 + 5 * 768;
    // One damage: the bytes to write, where to write them, and the error that opening must give.
    // Numbers are stored low byte first, so {0xD0, 0x07} is 2000 and {0x00, 0x04} is 1024.
    struct TCase {
        const char* What;
        const char* File;
        long Offset;
        std::vector<Byte> Bytes;
        int Code;
    } cases[] = {
        {"older version", "Golden.dat", 8, {5}, VANTOR_OLDVERSION},
        {"newer version", "Golden.dat", 8, {7}, VANTOR_BADSIGNATURE},
        {"foreign signature", "Golden.dat", 9, {0xAA}, VANTOR_BADSIGNATURE},
        {"record size 0", "Golden.dat", 45, {0, 0}, VANTOR_HEADERCORRUPT},
        {"field count beyond the limit", "Golden.dat", 47, {0xD0, 0x07}, VANTOR_HEADERCORRUPT},
        {"field count beyond the file", "Golden.dat", 47, {0x00, 0x04}, VANTOR_HEADERCORRUPT},
        {"field offset past the record", "Golden.dat", defs + 768 + 172, {0xF0, 0xFF}, VANTOR_HEADERCORRUPT},
        {"physical size too large", "Golden.dat", defs + 169, {0xFF, 0x7F}, VANTOR_HEADERCORRUPT},
        {"unknown type", "Golden.dat", defs + 164, {13}, VANTOR_HEADERCORRUPT},
        {"index page size absurd", "Golden.dat", 59, {0x01, 0, 0, 0x40}, VANTOR_HEADERCORRUPT},
        {"BLOB block size absurd", "Golden.dat", 51, {0x03, 0, 0, 0}, VANTOR_HEADERCORRUPT},
        {"records beyond the file", "Golden.dat", 29, {0x50, 0, 0, 0}, VANTOR_HEADERCORRUPT},
        {"free record beyond the file", "Golden.dat", 25, {0x09, 0, 0, 0}, VANTOR_HEADERCORRUPT},
        {"index version 5", "Golden.idx", 8, {5}, VANTOR_OLDVERSION},
        {"index version 7", "Golden.idx", 8, {7}, VANTOR_BADSIGNATURE},
        {"secondary count 31", "Golden.idx", 33, {31}, VANTOR_HEADERCORRUPT},
        {"key size not the fields'", "Golden.idx", 512 + 768 + 61, {0x40, 0}, VANTOR_HEADERCORRUPT},
        {"index root beyond the file", "Golden.idx", 34, {7, 0, 0, 0}, VANTOR_HEADERCORRUPT},
        {"BLOB free block beyond the file", "Golden.blb", 25, {9, 0, 0, 0}, VANTOR_HEADERCORRUPT},
        {"BLOB blocks beyond the file", "Golden.blb", 29, {40, 0, 0, 0}, VANTOR_HEADERCORRUPT},
    };
    (void)records;
    // Each case starts from new, intact files, so the error can only come from its own patch.
    for (const TCase& c : cases) {
        StartAfresh();
        {
            auto t = NewTable();
            t->CreateTable(GoldenStructure());
            Append(*t, 1, "one");
            t->CloseTable();
        }
        Patch(c.File, c.Offset, c.Bytes);
        auto t = NewTable();
        EXPECT_EQ(ErrorCodeOf([&] { t->OpenTable(); }), c.Code) << c.What;
        // A refused open must leave the table object closed with nobody counted as its user, even
        // though some of its files had already been opened and read.
        EXPECT_FALSE(t->Opened()) << c.What;
        EXPECT_EQ(t->UseCount(), 0) << c.What;
    }
}

TEST_F(OpenTable, EncryptedTableNeedsItsPassword) {
    TTableStructure s = GoldenStructure();
    s.Encrypted = true;
    s.Password = "secret";
    {
        auto t = NewTable();
        t->CreateTable(s);
        const std::vector<Byte> blob = Pattern(100);
        Append(*t, 1, "Alice", &blob);
        t->CloseTable();
    }
    // The data header stays plain, the BLOB header and the records do not.
    std::ifstream dat(fFolder / "Golden.dat", std::ios::binary),
        blb(fFolder / "Golden.blb", std::ios::binary);
    std::vector<char> d(4096), b(64);
    dat.read(d.data(), 4096);
    blb.read(b.data(), 64);
    EXPECT_EQ(d[8], 6);
    EXPECT_EQ(d[172], 1);
    EXPECT_NE(b[8], 6);
    EXPECT_EQ(std::string(d.begin(), d.end()).find("Alice"), std::string::npos);

    auto locked = NewTable();
    // Without a stored password or a callback there is nothing to try, and the open fails.
    EXPECT_EQ(ErrorCodeOf([&] { locked->OpenTable(); }), VANTOR_NOTSUFFTABLERIGHTS);
    auto t = NewTable();
    int asked = 0;
    // The callback supplies one password per call and returns false to give up. The first answer
    // is wrong, the second right, so the open must ask exactly twice.
    t->Settings.AskForPassword = [&](AnsiString& password) {
        password = ++asked == 1 ? "wrong" : "secret";
        return asked <= 2;
    };
    t->OpenTable();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(NameOf(*t, 1), "Alice");
    EXPECT_EQ(t->ReadBlobValue(1, 1), Pattern(100));
}

TEST_F(OpenTable, RollbackRereadsTheHeadersAndCommitCanCheckpoint) {
    auto t = CreateShared();
    Append(*t, 1, "kept");
    t->StartTransaction();
    Append(*t, 2, "dropped");
    // Inside the transaction the table sees its own uncommitted append.
    EXPECT_EQ(t->DataFile().GetRecordCount(), 2);
    t->RollbackTransaction();
    EXPECT_EQ(t->DataFile().GetRecordCount(), 1);
    // The rollback also takes back the number: 2 is handed out again, which the next append relies
    // on.
    EXPECT_EQ(t->DataFile().GetNextFreeRecordNumber(), 2);

    t->StartTransaction();
    Append(*t, 2, "checkpoint");
    // With these arguments the changes are committed but the transaction stays open, so the append
    // of record 3 still belongs to it.
    t->CommitTransaction(false, false);
    EXPECT_TRUE(t->InTransaction());
    Append(*t, 3, "end");
    t->CommitTransaction();
    EXPECT_FALSE(t->InTransaction());
    // A second table object reads the headers for itself and finds records 1, 2 and 3, so the
    // commits reached the files.
    auto other = NewTable("Golden", nullptr);
    other->OpenTable();
    EXPECT_EQ(other->DataFile().GetRecordCount(), 3);
}

TEST_F(OpenTable, LockRulesWithinOneTable) {
    auto t = NewTable();
    t->CreateTable(GoldenStructure());
    Append(*t, 1, "a");
    // Record numbers start at 1, so 0 cannot be locked.
    EXPECT_EQ(ErrorCodeOf([&] { t->LockRecord(0); }), VANTOR_RECLOCKFAILED);
    t->LockRecord(1);
    // The record lock outlives the table's read lock; the next two calls still run into it, even
    // though they come from the same table object.
    t->ReadUnlockTable();
    EXPECT_EQ(ErrorCodeOf([&] { t->LockRecord(1); }), VANTOR_RECLOCKFAILED);
    EXPECT_EQ(ErrorCodeOf([&] { t->LockTable(); }), VANTOR_LOCKED);
    t->UnlockRecord(1);
    EXPECT_EQ(ErrorCodeOf([&] { t->UnlockRecord(1); }), VANTOR_UNLOCKFAILED);
    // Semaphores are numbered 1 to 1024. A number outside that range gives false and raises no
    // error, unlike a failed record lock.
    EXPECT_FALSE(t->LockSemaphore(0));
    EXPECT_FALSE(t->LockSemaphore(1025));
    EXPECT_TRUE(t->LockSemaphore(1024));
    EXPECT_TRUE(t->UnlockSemaphore(1024));
    t->LockTable();
    EXPECT_FALSE(t->LockRecord(1)); // the table lock covers every record
    t->UnlockTable();
}

// Three processes share one table through the lock file: record numbers, exclusion and change
// detection by the header stamps.
TEST_F(OpenTable, ProcessesShareATable) {
    {
        auto t = NewTable();
        t->CreateTable(GoldenStructure());
        Append(*t, 1, "first");
        t->CloseTable();
    }
    auto mine = NewTable();
    mine->OpenTable();
    // The result tells whether the table had changed and the cache was dropped, not whether the
    // lock was obtained. Nothing was written since the open, so it is false.
    EXPECT_FALSE(mine->ReadLockTable());
    mine->ReadUnlockTable();

    // Single characters over the two channels fix the order of events between the processes, so no
    // step depends on timing.
    TChannel toParent, toChild;
    // Builds the body of a child process that appends a record, locks record 1 and holds it until
    // the parent answers.
    auto worker = [&](const char* name) {
        return [&, name] {
            // A child opens a lock object of its own. The one inherited from the parent would make
            // it look like the same lock holder.
            TDataDirectoryLocks locks(fFolder.Path(), "Diary");
            locks.Open();
            auto t = NewTable("Golden", &locks);
            t->OpenTable();
            Append(*t, 9, name);
            t->LockRecord(1);
            t->ReadUnlockTable();
            toParent.Send('l');
            toChild.Receive();
            t->UnlockRecord(1);
            t->CloseTable();
            return 0;
        };
    };
    const pid_t a = StartChild(worker("second"));
    // Waiting for the message guarantees that the append is on disk and record 1 is locked before
    // the parent checks either.
    EXPECT_EQ(toParent.Receive(), 'l');
    // The child's append moved the stamp: the next read lock drops this process's stale cache.
    EXPECT_TRUE(mine->ReadLockTable());
    mine->ReadUnlockTable();
    EXPECT_EQ(mine->DataFile().GetRecordCount(), 2);
    EXPECT_EQ(NameOf(*mine, 2), "second");
    // The child holds record 1: this process cannot lock it after its retries.
    EXPECT_EQ(ErrorCodeOf([&] { mine->LockRecord(1); }), VANTOR_RECLOCKFAILED);
    toChild.Send('u');
    EXPECT_EQ(WaitChild(a), 0);

    // A record released inside a transaction stays locked for other processes until commit.
    mine->StartTransaction();
    // False means that the table had not changed; a lock that cannot be obtained raises an error
    // instead.
    EXPECT_FALSE(mine->LockRecord(2));
    mine->ReadUnlockTable();
    mine->UnlockRecord(2);
    const pid_t b = StartChild([&] {
        TDataDirectoryLocks locks(fFolder.Path(), "Diary");
        locks.Open();
        auto t = NewTable("Golden", &locks);
        t->OpenTable();
        // ErrorCodeOf gives the code of the error raised by the call, or 0 if there was none. The
        // child cannot use the parent's expectations, so it reports both results through its exit
        // status.
        const int whileOpen = ErrorCodeOf([&] { t->LockRecord(2); });
        toParent.Send('t');
        toChild.Receive();
        t->Settings.LockRetryCount = 200;
        const int afterCommit = ErrorCodeOf([&] { t->LockRecord(2); });
        return whileOpen == VANTOR_RECLOCKFAILED && afterCommit == 0 ? 0 : 1;
    });
    EXPECT_EQ(toParent.Receive(), 't');
    // The commit comes before the message, so the child's second attempt finds the lock released.
    mine->CommitTransaction();
    toChild.Send('c');
    EXPECT_EQ(WaitChild(b), 0);

    // Numbering: two processes appending at once get distinct records.
    auto appender = [&](Integer base) {
        return [&, base] {
            TDataDirectoryLocks locks(fFolder.Path(), "Diary");
            locks.Open();
            auto t = NewTable("Golden", &locks);
            t->OpenTable();
            for (Integer i = 0; i < 20; ++i)
                Append(*t, base + i, "many");
            return 0;
        };
    };
    const pid_t c1 = StartChild(appender(100)), c2 = StartChild(appender(200));
    EXPECT_EQ(WaitChild(c1), 0);
    EXPECT_EQ(WaitChild(c2), 0);
    EXPECT_TRUE(mine->ReadLockTable());
    // Two records existed before and two children added 20 each: 2 + 40 = 42. A number given out
    // twice would leave fewer physical records.
    EXPECT_EQ(mine->DataFile().GetRecordCount(), 42);
    EXPECT_EQ(mine->DataFile().GetPhysicalRecords(), 42);
    // A set drops duplicates, so 42 entries prove that no record ID was handed out twice.
    std::set<Integer> ids;
    for (Integer n = 1; n <= 42; ++n) {
        TRecord* r = RecordOf(*mine, n);
        ids.insert(r->GetID());
        mine->PutRecord(r);
    }
    mine->ReadUnlockTable();
    EXPECT_EQ(ids.size(), 42u);
}

TEST_F(OpenTable, CacheMissAfterAnotherWriterRestartsTheRead) {
    auto mine = CreateShared();
    Append(*mine, 1, "old");
    EXPECT_EQ(NameOf(*mine, 1), "old"); // cached from the append
    const pid_t child = StartChild([&] {
        TDataDirectoryLocks locks(fFolder.Path(), "Diary");
        locks.Open();
        auto t = NewTable("Golden", &locks);
        t->OpenTable();
        t->WriteLockTable();
        TRecord* r = RecordOf(*t, 1);
        // Four bytes include the terminating zero. The old text has the same length, so the value
        // is replaced completely.
        std::memcpy(r->Data() + t->DataFile().GetFieldDefinitionByPos(2)->Offset + 1, "new", 4);
        r->SetDirty(true);
        t->PutRecord(r);
        t->FlushBuffers(false, true, false, false);
        t->WriteUnlockTable();
        // Record 2 gives the parent something it cannot have in its cache and must read from disk.
        Append(*t, 2, "added");
        return 0;
    });
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_EQ(NameOf(*mine, 1), "old"); // a hit reads no disk and sees nothing yet
    TRecord* r = nullptr;
    EXPECT_FALSE(
        mine->GetRecord(nullptr, 2, false, 0, r)); // the miss found the stamp moved and dropped the cache
    // On false no record is handed out, so there is nothing to put back. This is the case RecordOf
    // covers with its second try.
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(mine->GetRecord(nullptr, 2, false, 0, r));
    mine->PutRecord(r);
    // The fetch that went to disk left a read lock behind, which the reader has to release itself.
    mine->ReadUnlockTable();
    EXPECT_EQ(NameOf(*mine, 1), "new");
    EXPECT_EQ(mine->DataFile().GetRecordCount(), 2);
}

TEST_F(OpenTable, RecordLockBytesWithoutLargeFiles) {
    auto t = CreateShared();
    Append(*t, 1, "a");
    t->LockRecord(1);
    t->ReadUnlockTable();
    ASSERT_TRUE(t->LockSemaphore(1));
    const std::string name = fFolder / "Golden.dat";
    // The child bypasses the table classes and tries single bytes of the data file, so the test
    // pins down the positions that other programs sharing the file rely on.
    const pid_t child = StartChild([&] {
        const THandle h = FileOpen(name, fmOpenReadWrite | fmShareDenyNone);
        // Record 1 is locked at byte 4294967294 and semaphore 1 at 4094967294. The byte just below
        // the first, 4294967293, must still be free, which shows that one record locks one byte.
        const bool record = FileLockRange(h, 4294967294LL, 1);
        const bool semaphore = FileLockRange(h, 4094967294LL, 1);
        const bool neighbour = FileLockRange(h, 4294967293LL, 1);
        return !record && !semaphore && neighbour ? 0 : 1;
    });
    EXPECT_EQ(WaitChild(child), 0);
}

TEST_F(OpenTable, VerificationAndRepairOfHeaders) {
    {
        auto t = NewTable();
        t->CreateTable(GoldenStructure());
        const std::vector<Byte> blob = Pattern(1200);
        Append(*t, 1, "one", &blob);
        Append(*t, 2, "two");
        t->WriteLockTable();
        // Puts record 2 on the free chain, so that the repair has a chain to drop.
        t->ReleaseRecordNumber(2);
        t->FlushBuffers(false, true, false, false);
        t->WriteUnlockTable();
        t->CloseTable();
    }
    // Loose bytes after the records and half a BLOB block; a second field named like the first.
    std::filesystem::resize_file(fFolder / "Golden.dat",
                                 std::filesystem::file_size(fFolder / "Golden.dat") + 100);
    std::filesystem::resize_file(fFolder / "Golden.blb",
                                 std::filesystem::file_size(fFolder / "Golden.blb") + 256);
    // The name of a definition starts at +2 with its length byte. This turns the third field,
    // Notes, into " name" with a leading space, which counts as a duplicate of Name because spaces
    // around it and case are ignored.
    Patch("Golden.dat", 512 + 2 * 768 + 2, {5, ' ', 'n', 'a', 'm', 'e'});
    // Sets the key size of ByName to 0x40 = 64 where its fields give 26.
    Patch("Golden.idx", 512 + 768 + 61, {0x40, 0});
    EXPECT_EQ(ErrorCodeOf([&] { NewTable()->OpenTable(false, true); }), VANTOR_HEADERCORRUPT);

    std::vector<AnsiString> messages;
    auto log = [&](const AnsiString& m) { messages.push_back(m); };
    // Repair works on the table opened exclusively.
    auto t = std::make_unique<TDataTable>(nullptr, fFolder.Path(), "Diary", "Golden", true);
    // This open has to get past the header damage refused above, because RepairHeaders works on an
    // open table.
    t->OpenTable(false, false, true);
    bool dataOk, indexOk, blobOk;
    // With true the faults are only reported. The three flags are set by the call, one for each
    // file, and are false here because each file has a fault.
    t->RepairHeaders(log, true, dataOk, indexOk, blobOk);
    EXPECT_FALSE(dataOk || indexOk || blobOk);
    const std::vector<AnsiString> verified = {
        "Invalid field name (first character) for field  name in table header",
        "Invalid field name (duplicate) for field  name in table header",
        "Physical records not aligned on even record size boundaries",
        "Invalid key size of 64 for index ByName",
        "BLOB blocks not aligned on even block size boundaries",
    };
    // The order matters: data file first, then index, then BLOB file. The double space in the
    // first two messages comes from the leading space in the name itself.
    EXPECT_EQ(messages, verified);
    messages.clear();
    // With false each fault is corrected as it is found. The first correction renames the field to
    // "_ name", so the duplicate check that follows no longer finds anything and four messages
    // remain.
    t->RepairHeaders(log, false, dataOk, indexOk, blobOk);
    EXPECT_EQ(messages.size(), 4u); // the renamed field is no longer a duplicate
    EXPECT_EQ(messages[0],
              "Invalid field name (first character) for field  name in table header, error fixed");
    EXPECT_EQ(messages[3], "BLOB blocks not aligned on even block size boundaries, error fixed");
    // The corrections sit in the cached headers until they are flushed.
    t->FlushBuffers(false, true, true, true);
    t->CloseTable();

    auto repaired = NewTable();
    repaired->OpenTable(false, true);
    EXPECT_EQ(repaired->DataFile().GetFieldDefinitionByPos(3)->Name(), "_ name");
    EXPECT_EQ(repaired->DataFile().GetFreeChainHead(), 0); // the repair drops the free chain
    EXPECT_EQ(Word(repaired->IndexFile().GetIndexDefinition(1).KeySize), 26);
    // 1200 bytes take three blocks of 494, so only the loose half block was dropped and the value
    // stays whole.
    EXPECT_EQ(repaired->BlobFile().GetIOBlocksUsed(), 3);
    EXPECT_EQ(repaired->ReadBlobValue(1, 1), Pattern(1200));
}

TEST_F(OpenTable, InMemoryDatabaseKeepsItsFilesAndLocksInTheRegistry) {
    // With the last constructor argument true this is a name in the engine's registry and not a
    // path on disk, as the two existence checks below confirm.
    const AnsiString folder = "Memory/";
    TDataDirectoryLocks locks(folder, "Memory", true);
    locks.Open();
    {
        TDataTable creator(&locks, folder, "Memory", "Scratch", false, false, false, true);
        creator.CreateTable(GoldenStructure());
        const std::vector<Byte> blob = Pattern(700);
        Append(creator, 1, "in memory", &blob);
        creator.CloseTable();
    }
    EXPECT_FALSE(std::filesystem::exists(fFolder / "Scratch.dat"));
    EXPECT_TRUE(Engine().FileExists("Memory/Scratch.dat", true));

    TDataTable reader(&locks, folder, "Memory", "Scratch", false, false, false, true);
    reader.Settings.LockRetryCount = 2;
    reader.Settings.LockWaitTime = 1;
    reader.OpenTable(false, true);
    EXPECT_EQ(NameOf(reader, 1), "in memory");
    EXPECT_EQ(reader.ReadBlobValue(1, 1), Pattern(700));
    // A second database object of the same process is another lock holder of the same file.
    TDataDirectoryLocks otherLocks(folder, "Memory", true);
    otherLocks.Open();
    // The table name gets the same number in the second lock object, so both mean the same table
    // when they lock.
    EXPECT_EQ(otherLocks.AddDataTable("Scratch")->Number(), 1);
    TDataTable writer(&otherLocks, folder, "Memory", "Scratch", false, false, false, true);
    writer.Settings.LockRetryCount = 2;
    writer.Settings.LockWaitTime = 1;
    writer.OpenTable();
    reader.LockRecord(1);
    reader.ReadUnlockTable();
    EXPECT_EQ(ErrorCodeOf([&] { writer.LockRecord(1); }), VANTOR_RECLOCKFAILED);
    reader.UnlockRecord(1);
    // The lock is now obtained; false again says only that the table had not changed.
    EXPECT_FALSE(writer.LockRecord(1));
    writer.ReadUnlockTable();
    writer.UnlockRecord(1);
}

TEST_F(OpenTable, IndexPagesGoThroughTheCacheAndTheFreeList) {
    // Both rounds run the same steps, so a page must come back identical whether it is stored
    // plain or encrypted.
    for (bool encrypted : {false, true}) {
        StartAfresh();
        TTableStructure s = GoldenStructure();
        s.Encrypted = encrypted;
        s.Password = "pages";
        Integer first = 0, second = 0;
        {
            auto t = NewTable();
            t->CreateTable(s);
            first = t->AllocatePageNumber(1);
            second = t->AllocatePageNumber(1);
            TPage* page = nullptr;
            ASSERT_TRUE(t->GetPage(nullptr, 1, first, page));
            page->SetPageType(ptRootLeaf);
            for (Integer i = 0; i < 50; ++i) {
                std::vector<Byte> key(26, 0);
                // The key is built by hand in 26 bytes, the key size of ByName: flag byte, text
                // from position 1, and the counter in the last byte to tell the keys apart.
                key[0] = 1;
                std::snprintf(reinterpret_cast<char*>(key.data() + 1), 20, "NAME%03d", i);
                key[25] = static_cast<Byte>(i);
                // Passed by reference: it goes in as the number of keys already present and comes
                // back as the new key's own position, counted from 1. For i = 49 that is 50, which
                // gets record number 149.
                Integer position = i;
                page->InsertKey(key.data(), position);
                page->SetRecordNumber(position, 100 + i);
            }
            t->PutPage(page);
            t->IndexFile().SetRootPageNumber(1, first);
            t->FlushBuffers(false, false, true, false);
            t->CloseTable();
        }
        auto t = NewTable();
        // A list of known passwords is the alternative to the callback; the open tries it without
        // asking.
        t->Settings.Passwords = {"pages"};
        t->OpenTable(false, true);
        TPage* page = nullptr;
        // The first call may return false after finding the table changed, so it is tried once
        // more, as RecordOf does.
        ASSERT_TRUE(t->GetPage(nullptr, 1, first, page) || t->GetPage(nullptr, 1, first, page));
        EXPECT_EQ(page->GetNumberOfKeys(), 50);
        EXPECT_EQ(page->GetRecordNumber(50), 149);
        // Position 7 holds the key inserted with i = 6.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->GetKey(7) + 1)), "NAME006");
        t->PutPage(page);
        t->ReadUnlockTable();
        // A freed page comes back first; a "free" page that still holds keys is refused.
        t->WriteLockTable();
        t->ReleasePageNumber(1, second);
        EXPECT_EQ(t->AllocatePageNumber(1), second);
        // The first page still holds its 50 keys, so it cannot be free; handing it out would
        // destroy the index.
        t->IndexFile().SetNextFreePageNumber(first);
        EXPECT_EQ(ErrorCodeOf([&] { t->AllocatePageNumber(1); }), VANTOR_INDEXCORRUPT) << encrypted;
        t->IndexFile().SetNextFreePageNumber(0);
        t->WriteUnlockTable();
        // Pages beyond the file are never fetched.
        EXPECT_EQ(ErrorCodeOf([&] { t->GetPage(nullptr, 1, 9, page); }), VANTOR_INDEXCORRUPT);
    }
}

TEST_F(OpenTable, DamagedBlocksAndPagesAreRefusedWhenRead) {
    // As in the header cases, but the damage lies in a block or page. The headers stay valid, so
    // the open succeeds and the error comes with the first read.
    struct TCase {
        const char* What;
        const char* File;
        long Offset;
        std::vector<Byte> Bytes;
        int Code;
        bool Undecodable; // block 1 itself does not decode
    } cases[] = {
        {"block length beyond its capacity", "Golden.blb", 512 + 8, {0xFF, 0xFF}, VANTOR_MEMOCORRUPT, true},
        {"total length beyond the chain", "Golden.blb", 512 + 14, {0, 0, 0, 0x40}, VANTOR_MEMOCORRUPT, false},
        {"next block beyond the file", "Golden.blb", 512 + 4, {9, 0, 0, 0}, VANTOR_MEMOCORRUPT, false},
        {"chain looping back", "Golden.blb", 512 + 512 + 4, {1, 0, 0, 0}, VANTOR_MEMOCORRUPT, false},
        {"page key count beyond the page", "Golden.idx", 25088 + 1, {0xFF, 0x0F}, VANTOR_INDEXCORRUPT, true},
        {"unknown page type", "Golden.idx", 25088, {9}, VANTOR_INDEXCORRUPT, true},
    };
    for (const TCase& c : cases) {
        StartAfresh();
        {
            auto t = NewTable();
            t->CreateTable(GoldenStructure());
            // 600 bytes fill block 1 with 494 and leave 106 for block 2, which the looping case
            // needs. Block 1 starts at 512 and block 2 at 1024.
            const std::vector<Byte> blob = Pattern(600);
            Append(*t, 1, "one", &blob);
            t->WriteLockTable();
            // The first page allocated in a new table is page 1. It starts at 25088 in the index
            // file, which is 512 + 32 * 768.
            const Integer page = t->AllocatePageNumber(1);
            TPage* p = nullptr;
            ASSERT_TRUE(t->GetPage(nullptr, 1, page, p));
            p->SetPageType(ptRootLeaf);
            const std::vector<Byte> key(26, 7);
            Integer position = 0;
            p->InsertKey(key.data(), position);
            t->PutPage(p);
            t->FlushBuffers(false, false, true, false);
            t->WriteUnlockTable();
            t->CloseTable();
        }
        Patch(c.File, c.Offset, c.Bytes);
        auto t = NewTable();
        t->OpenTable(false, true);
        const bool blob = std::string(c.File) == "Golden.blb";
        auto read = [&] {
            if (blob) {
                t->ReadBlobValue(1, 1);
            } else {
                TPage* p = nullptr;
                t->GetPage(nullptr, 1, 1, p);
            }
        };
        EXPECT_EQ(ErrorCodeOf(read), c.Code) << c.What;
        // A block that failed to decode is not kept in the cache: asking again reads and refuses it again.
        EXPECT_EQ(ErrorCodeOf(read), c.Code) << c.What << ", asked again";
        // The cast gives both branches the common base type, without which the conditional
        // expression could not yield one reference for either file.
        TBufferedFile& file = blob ? static_cast<TBufferedFile&>(t->BlobFile()) : t->IndexFile();
        // A block that decodes stays cached even though its chain is refused. For the loop, block
        // 1 is intact and only block 2 points back to it.
        EXPECT_EQ(file.Cached(1), !c.Undecodable) << c.What;
    }
}

TEST_F(OpenTable, StampsReadOnlyFilesAndEmptying) {
    auto t = CreateShared();
    Append(*t, 1, "a");
    Append(*t, 2, "b");
    // Writing only the index header still moves the data header's stamp.
    const Cardinal stamp = t->GetLastDataUpdateStamp();
    t->WriteLockTable();
    t->IndexFile().SetRootPageNumber(0, 0);
    t->FlushBuffers(false, false, true, false);
    t->WriteUnlockTable();
    // There is one stamp for the whole table, in the data header. If an index change did not move
    // it, other processes would keep using stale pages.
    EXPECT_EQ(t->GetLastDataUpdateStamp(), stamp + 1);

    t->WriteLockTable();
    t->EmptyTable();
    t->FlushBuffers(false, true, true, true);
    t->WriteUnlockTable();
    EXPECT_EQ(t->DataFile().GetRecordCount(), 0);
    // Emptying cuts the file back to its header and five field definitions, 512 + 3840 = 4352
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(fFolder / "Golden.dat"), 512u + 5 * 768);
    t->CloseTable();

    for (const char* name : {"Golden.dat", "Golden.idx", "Golden.blb"})
        std::filesystem::permissions(fFolder / name, std::filesystem::perms::owner_read);
    auto readOnly = NewTable();
    readOnly->OpenTable(false, true);
    EXPECT_TRUE(readOnly->ReadOnly());
    EXPECT_TRUE(readOnly->ReadOnlyAttribute());
    // A read-only table takes no entry in the lock file.
    EXPECT_EQ(readOnly->LockEntry(), nullptr);
}

TEST_F(OpenTable, IndexDefinitionsAreAddedCheckedAndDeleted) {
    auto t = NewTable();
    t->CreateTable(GoldenStructure());
    TIndexFile& index = t->IndexFile();
    // Makes a definition with a key size of 5, right for the integer field 1. The cases below that
    // use another field are expected to fail.
    auto secondary = [](const char* name, Word field) {
        TIndexDefinition d{};
        d.SetName(name);
        d.KeyFields[0] = field;
        d.FieldCount = 1;
        d.Unique = 1;
        d.KeySize = 5;
        return d;
    };
    // ByName is already there, so 29 more make 30, the limit. The primary index, number 0, is not
    // counted.
    for (int i = 2; i <= 30; ++i)
        index.AddSecondaryIndex(secondary(("Ix" + std::to_string(i)).c_str(), 1));
    EXPECT_EQ(index.GetIndexCount(), 30);
    EXPECT_EQ(ErrorCodeOf([&] { index.AddSecondaryIndex(secondary("More", 1)); }), VANTOR_INDEXLIMIT);
    index.DeleteIndex(5, true);
    EXPECT_EQ(index.GetIndexCount(), 29);
    EXPECT_EQ(index.GetIndexDefinition(4).Name(), "Ix4");
    // Deleting number 5 moves the later definitions down by one and clears the last slot, so index
    // numbers held by a caller are no longer valid afterwards.
    EXPECT_EQ(index.GetIndexDefinition(5).Name(), "Ix6");
    EXPECT_EQ(index.GetIndexDefinition(29).Name(), "Ix30");
    EXPECT_EQ(index.GetIndexDefinition(30).Name(), "");
    // With 29 indexes there is room for one more, so each case fails for its own definition and
    // not for the limit.
    struct TCase {
        TIndexDefinition Definition;
        int Code;
    } cases[] = {
        {secondary("", 1), VANTOR_INDEXNAMEREQUIRED},
        {secondary("1st", 1), VANTOR_INVALIDINDEXNAME},
        {secondary(" byname ", 1), VANTOR_INDEXEXISTS},
        {secondary("OnBlob", 3), VANTOR_SEARCHCOLREQD},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorCodeOf([&] { index.AddSecondaryIndex(c.Definition); }), c.Code) << c.Definition.Name();
    // A primary index has to be deleted before another one can be added.
    EXPECT_EQ(ErrorCodeOf([&] { index.AddPrimaryIndex(secondary("", 2)); }), VANTOR_PRIMARYKEYREDEFINE);
    EXPECT_TRUE(index.IndexExists("IX30"));
    index.DeleteIndex(0, false);
    // A table is not left without a primary index: deleting the defined one puts the automatic one
    // in its place.
    EXPECT_TRUE(index.GetAutoPrimaryIndex());
    // The changed definitions survive a write and a fresh open.
    t->FlushBuffers(false, false, true, false);
    t->CloseTable();
    auto again = NewTable();
    again->OpenTable(false, true);
    // Deleting the primary index did not change the count, which covers secondary indexes only.
    EXPECT_EQ(again->IndexFile().GetIndexCount(), 29);
    EXPECT_TRUE(again->IndexFile().GetAutoPrimaryIndex());
}

TEST_F(OpenTable, RenameAndDeleteMoveAllThreeFiles) {
    {
        auto t = NewTable();
        t->CreateTable(GoldenStructure());
        t->CloseTable();
    }
    // Renaming works on a table object that was never opened, and moves the three files together.
    NewTable()->RenameTable("Renamed", false);
    for (const char* name : {"Renamed.dat", "Renamed.idx", "Renamed.blb"})
        EXPECT_TRUE(std::filesystem::exists(fFolder / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(fFolder / "Golden.dat"));
    auto renamed = NewTable("Renamed");
    renamed->OpenTable(false, true);
    renamed->CloseTable();
    // With true the files keep the base name and get the backup extensions instead.
    renamed->RenameTable("Renamed", true);
    for (const char* name : {"Renamed.dbk", "Renamed.ibk", "Renamed.bbk"})
        EXPECT_TRUE(std::filesystem::exists(fFolder / name)) << name;
    auto backup = NewTable("Backup");
    // Copies the backups to ordinary extensions under a new name, so that DeleteTable has a
    // complete table to remove.
    std::filesystem::copy_file(fFolder / "Renamed.dbk", fFolder / "Backup.dat");
    std::filesystem::copy_file(fFolder / "Renamed.ibk", fFolder / "Backup.idx");
    std::filesystem::copy_file(fFolder / "Renamed.bbk", fFolder / "Backup.blb");
    backup->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(fFolder / "Backup.dat"));
    EXPECT_FALSE(std::filesystem::exists(fFolder / "Backup.blb"));
    EXPECT_EQ(ErrorCodeOf([&] { NewTable("Missing")->DeleteTable(); }), VANTOR_OSENOENT);
}

TEST_F(OpenTable, IndexBackupAndRestore) {
    auto t = NewTable();
    t->CreateTable(GoldenStructure());
    t->InternalBackupIndex(fFolder.Path());
    EXPECT_TRUE(std::filesystem::exists(fFolder / "Golden.ibk"));
    t->IndexFile().DeleteIndex(1, true);
    // The deletion is written to disk first, so the restore has to bring the definition back from
    // the backup file.
    t->FlushBuffers(false, false, true, false);
    EXPECT_EQ(t->IndexFile().GetIndexCount(), 0);
    t->InternalRestoreIndex(fFolder.Path(), false, true);
    EXPECT_EQ(t->IndexFile().GetIndexCount(), 1);
    EXPECT_EQ(t->IndexFile().GetIndexDefinition(1).Name(), "ByName");
    // The restore uses up the backup with these arguments.
    EXPECT_FALSE(std::filesystem::exists(fFolder / "Golden.ibk"));
}

TEST_F(OpenTable, BlobBufferCompressesByTheFieldsLevel) {
    TBlobBuffer buffer(nullptr);
    buffer.Field = MakeFieldDefinition(3, "Notes", ntBlob, sbMemo);
    // Growing the buffer fills it with zeros, which compress well, and marks it as modified.
    buffer.SetSize(5000);
    EXPECT_TRUE(buffer.Modified);
    buffer.Compress(); // level 0: unchanged
    EXPECT_EQ(buffer.Size(), 5000);
    // The level comes from the buffer's own field definition; changing it here makes the same call
    // compress.
    buffer.Field.CompressionLevel = 6;
    buffer.Compress();
    EXPECT_LT(buffer.Size(), 5000);
    buffer.Decompress();
    EXPECT_EQ(buffer.Value, std::vector<Byte>(5000, 0));
    // A new buffer starts with one user, so a single release brings the count to 0.
    buffer.DecUseCount();
    EXPECT_EQ(buffer.UseCount, 0);
}

} // namespace
