// A record write stores the values of the record written and no others: a value of another record held
// open on the same cursor (read, opened for writing, or changed and not yet written) keeps its chain and
// its bytes through an append, a change and a delete.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cursor_support.h"

using namespace cursor_test;

namespace {

enum : Integer { fKey = 1, fMemo, fTitle };

TTableStructure MemoStructure() {
    TTableStructure s;
    s.Fields = {MakeFieldDefinition(fKey, "ID", ntInteger), MakeFieldDefinition(fMemo, "Memo", ntBlob, sbMemo),
                MakeFieldDefinition(fTitle, "Title", ntString, 0, 20)};
    s.Indexes.resize(1);
    s.Indexes[0].KeyFields[0] = fKey;
    s.BlobBlockSize = 512;
    return s;
}

// Two blocks' worth, different for every record.
std::string MemoOf(Integer id) {
    std::string value;
    while (value.size() < 700)
        value += "memo of " + std::to_string(id) + "; ";
    return value;
}

enum class THeld { Read, OpenForWriting, Changed };
enum class TWrite { Append, Modify, Delete };

struct TScopeCase {
    const char* Name;
    THeld Held;
    TWrite Write;
};

void PrintTo(const TScopeCase& scope, std::ostream* out) { *out << scope.Name; }

class WriteScope : public ::testing::TestWithParam<TScopeCase> {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("memos", true);
        TTableStructure structure = MemoStructure();
        creator.CreateTable(structure, false, false);
        delete &creator;
        cursor = &use->NewCursor("memos");
        cursor->OpenCursor();
        for (Integer id = 1; id <= 3; ++id)
            Append(id, MemoOf(id));
    }
    void TearDown() override { delete cursor; }

    std::vector<Byte> Record() const { return std::vector<Byte>(std::size_t(cursor->RecordSize()), 0); }
    // The value is opened as the engine's own, which the write lets go.
    void Append(Integer id, const std::string& memo) {
        std::vector<Byte> record = Record();
        cursor->InitRecord(record.data());
        cursor->PutField(fKey, record.data(), &id);
        cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite, false, true);
        cursor->PutBlob(fMemo, record.data(), 0, memo.data(), Integer(memo.size()));
        cursor->AppendRecord(record.data());
    }
    // Stands on the record and reads it.
    std::vector<Byte> Find(TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.ClearRecord(record.data());
        c.PutField(fKey, record.data(), &id);
        EXPECT_TRUE(c.Find(false, record.data(), 0, false, 0, record.data())) << id;
        return record;
    }
    // The memo as a cursor of its own reads it from the table.
    std::string StoredMemo(Integer id) {
        TDataCursor& reader = use->NewCursor("memos");
        reader.OpenCursor();
        std::vector<Byte> record = Find(reader, id);
        Integer size = reader.OpenBlob(fMemo, record.data(), BlobOpenRead);
        std::string value(std::size_t(size), '\0');
        reader.GetBlob(fMemo, record.data(), 0, value.data(), size);
        delete &reader;
        return value;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

TEST_P(WriteScope, AnotherRecordsOpenValueIsLeftAlone) {
    const TScopeCase& scope = GetParam();
    // Record 1's memo held open.
    std::vector<Byte> held = Find(*cursor, 1);
    cursor->OpenBlob(fMemo, held.data(), scope.Held == THeld::Read ? BlobOpenRead : BlobOpenReadWrite);
    if (scope.Held == THeld::Changed)
        cursor->PutBlob(fMemo, held.data(), 0, "CHANGED", 7);

    const std::string written = MemoOf(40);
    switch (scope.Write) {
    case TWrite::Append:
        Append(4, written);
        break;
    case TWrite::Modify: {
        std::vector<Byte> record = Find(*cursor, 2);
        ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
        cursor->OpenBlob(fMemo, record.data(), BlobOpenReadWrite, false, true);
        cursor->TruncateBlob(fMemo, record.data(), 0);
        cursor->PutBlob(fMemo, record.data(), 0, written.data(), Integer(written.size()));
        cursor->ModifyRecord(record.data());
        break;
    }
    case TWrite::Delete: {
        std::vector<Byte> record = Find(*cursor, 2);
        cursor->DeleteRecord(record.data());
        break;
    }
    }

    EXPECT_EQ(StoredMemo(1), MemoOf(1));
    EXPECT_EQ(StoredMemo(3), MemoOf(3));
    if (scope.Write == TWrite::Append)
        EXPECT_EQ(StoredMemo(4), written);
    if (scope.Write == TWrite::Modify)
        EXPECT_EQ(StoredMemo(2), written);
    // The held value is still the caller's, changed or not, and its change can be written later.
    ASSERT_TRUE(cursor->ValidBlobHandle(fMemo, held.data()));
    if (scope.Held == THeld::Changed) {
        std::vector<Byte> current = Find(*cursor, 1);
        ASSERT_EQ(cursor->GetCurrentRecord(current.data(), true), 0);
        std::memcpy(current.data() + cursor->GetFieldDefinitionByNumber(fMemo).Offset,
                    held.data() + cursor->GetFieldDefinitionByNumber(fMemo).Offset, 9);
        cursor->ModifyRecord(current.data());
        EXPECT_EQ(StoredMemo(1), "CHANGED" + MemoOf(1).substr(7));
    }
    cursor->FreeAllBlobs(true);
}

INSTANTIATE_TEST_SUITE_P(
    Blobs, WriteScope,
    ::testing::Values(TScopeCase{"ReadWhileAppending", THeld::Read, TWrite::Append},
                      TScopeCase{"OpenForWritingWhileAppending", THeld::OpenForWriting, TWrite::Append},
                      TScopeCase{"ChangedWhileAppending", THeld::Changed, TWrite::Append},
                      TScopeCase{"ReadWhileModifying", THeld::Read, TWrite::Modify},
                      TScopeCase{"ChangedWhileModifying", THeld::Changed, TWrite::Modify},
                      TScopeCase{"ReadWhileDeleting", THeld::Read, TWrite::Delete},
                      TScopeCase{"ChangedWhileDeleting", THeld::Changed, TWrite::Delete}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
