// Table information of open and closed cursors, single positions and keys, file sizes, and the
// structure checks that span fields and indexes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "cursor_support.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_token.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

class Information : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        structure.IndexPageSize = 2048;
        structure.BlobBlockSize = 1024;
        structure.UserMajorVersion = 3;
        structure.UserMinorVersion = 14;
        structure.LastAutoIncValue = 77;
        creator.CreateTable(structure, false, false);
        cursor = &use->NewCursor("people");
    }
    void TearDown() override { use.reset(); }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

TEST_F(Information, TableInformationOpenOrClosed) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        if (open)
            cursor->OpenCursor();
        EXPECT_EQ(cursor->GetIndexPageSize(), 2048);
        EXPECT_EQ(cursor->GetIndexPageBufferSize(), 2048 - 13);
        EXPECT_EQ(cursor->GetBlobBlockSize(), 1024);
        EXPECT_EQ(cursor->GetBlobBlockBufferSize(), 1024 - 18);
        EXPECT_EQ(cursor->GetUserMajorVersion(), 3);
        EXPECT_EQ(cursor->GetUserMinorVersion(), 14);
        EXPECT_EQ(cursor->GetLastAutoIncID(), 77);
        EXPECT_FALSE(cursor->GetVersionNum().empty());
        // Reading a closed cursor's table leaves no table open behind.
        EXPECT_EQ(use->Database->TableCount(), open ? 1 : 0);
    }
    cursor->SetLastAutoIncID(90);
    cursor->CloseCursor();
    EXPECT_EQ(cursor->GetLastAutoIncID(), 90);
    EXPECT_EQ(cursor->GetTableSize(), 0);
}

// A cursor's table name loses its folder and extension and keeps at most 60 characters, and stays while
// the cursor is open; messages name the display name when one is set. Opening an open cursor and closing
// a closed one change nothing; a query's source cursor walks in physical order, any other the primary
// index.
TEST_F(Information, NamesOpeningAndTheFirstOrder) {
    TDataCursor& named = use->NewCursor("x");
    named.SetTableName("C:\\Data\\people" + use->Engine.TableDataExtension);
    EXPECT_EQ(named.TableName(), "people");
    named.SetTableName(AnsiString(70, 'p'));
    EXPECT_EQ(named.TableName(), AnsiString(60, 'p'));
    named.SetTableName("people");
    EXPECT_EQ(named.GetProperTableName(), "people");
    named.SetErrorTableName("Pupils");
    EXPECT_EQ(named.GetProperTableName(), "Pupils");
    named.OpenCursor();
    EXPECT_EQ(CodeOf([&] { named.SetTableName("other"); }), VANTOR_TABLEOPEN);
    EXPECT_EQ(named.TableName(), "people");
    named.OpenCursor(); // open already: nothing happens
    EXPECT_EQ(use->Database->TableCount(), 1);
    EXPECT_EQ(named.IndexPos(), 0);
    named.CloseCursor();
    named.CloseCursor(); // closed already
    EXPECT_FALSE(named.Active());
    EXPECT_EQ(use->Database->TableCount(), 0);

    cursor->SourceCursor = true;
    cursor->OpenCursor();
    EXPECT_EQ(cursor->IndexPos(), PhysicalOrder);
    EXPECT_EQ(cursor->GetBookmarkSize(), 4);
    EXPECT_TRUE(cursor->Bof());
}

TEST_F(Information, PositionsKeysAndSizes) {
    cursor->OpenCursor();
    std::vector<Byte> record(std::size_t(cursor->RecordSize()));
    for (Integer id = 1; id <= 6; ++id) {
        FillPerson(*cursor, record.data(), id * 10, "p" + IntToStr(id), id);
        cursor->AppendRecord(record.data());
    }
    // Physical record 2 is freed.
    ASSERT_TRUE(cursor->SetToRecordNumber(2));
    cursor->GetCurrentRecord(record.data());
    cursor->DeleteRecord(record.data());
    EXPECT_GT(cursor->GetDataFileSize(), 0);
    EXPECT_GT(cursor->GetIndexFileSize(), 0);
    EXPECT_EQ(cursor->GetBlobFileSize(), 0);
    EXPECT_EQ(cursor->GetTableSize(), cursor->GetDataFileSize() + cursor->GetIndexFileSize());

    std::vector<Byte> key(std::size_t(cursor->KeySize())), expected(key.size());
    ASSERT_TRUE(cursor->SetToRecordNumber(3));
    cursor->GetKey(key.data());
    cursor->GetBookmark(expected.data());
    EXPECT_EQ(key, expected);
    cursor->ClearBookmark(expected.data());
    EXPECT_EQ(expected, std::vector<Byte>(key.size(), 0));

    // Whatever the index, a physical number makes its record current.
    cursor->SetCurrentRecord(5);
    cursor->GetCurrentRecord(record.data());
    EXPECT_EQ(IDOf(*cursor, record.data()), 50);
    cursor->SetCurrentRecord(99);
    EXPECT_EQ(IDOf(*cursor, cursor->GetCurrentRecordBuffer()), 0);

    cursor->SetIndexPos(PhysicalOrder);
    const struct {
        Integer asked, reached;
    } physical[] = {{1, 1}, {2, 3}, {-4, 1}, {50, 6}, {4, 4}};
    for (const auto& test : physical) {
        cursor->GotoPhysicalRecordNumber(test.asked);
        EXPECT_EQ(cursor->GetPhysicalRecordNumber(), test.reached) << test.asked;
    }
    // The header's ID and hash read like fields and are never written.
    cursor->SetCurrentRecord(4);
    std::memcpy(record.data(), cursor->GetCurrentRecordBuffer(), record.size());
    Integer id = 0;
    Byte hash[16] = {};
    EXPECT_TRUE(cursor->GetField(RecordIDPosition, record.data(), &id));
    EXPECT_EQ(id, 4);
    EXPECT_TRUE(cursor->GetField(RecordHashPosition, record.data(), hash));
    EXPECT_EQ(std::memcmp(hash, record.data() + 9, 16), 0);
    Integer other = 99;
    cursor->PutField(RecordIDPosition, record.data(), &other);
    EXPECT_TRUE(cursor->GetField(RecordIDPosition, record.data(), &id));
    EXPECT_EQ(id, 4);
    // Repair checks of the active index.
    cursor->SetIndexPos(0);
    ASSERT_TRUE(cursor->SetToRecordNumber(2));
    cursor->GetKey(key.data());
    const Integer number = cursor->GetPhysicalRecordNumber();
    EXPECT_TRUE(cursor->VerifyIndexKey(key.data(), number));
    EXPECT_FALSE(cursor->VerifyIndexKey(key.data(), number + 1));
    EXPECT_TRUE(cursor->VerifyIndexPages(5));
    EXPECT_FALSE(cursor->VerifyIndexPages(6));
    EXPECT_TRUE(cursor->IsUniqueIndex(0));
    EXPECT_FALSE(cursor->IsUniqueIndex(1));
    EXPECT_EQ(TDataCursor::CompareNumbers(2, 9), -1);
    EXPECT_EQ(TDataCursor::CompareNumbers(9, 9), 0);
}

TEST_F(Information, StructureChecks) {
    TDataCursor& c = use->NewCursor("other", true);
    // The largest key decides the page size: 4096 up to 256 bytes, 8192 up to 512, else 16384. A
    // unique string key of declared size n takes n + 2 bytes (terminator and null flag).
    const struct {
        Word size;
        Integer pageSize;
    } pages[] = {{254, 4096}, {255, 8192}, {510, 8192}, {511, 16384}};
    for (const auto& test : pages) {
        std::vector<TFieldDefinition> fields{MakeFieldDefinition(1, "Text", ntString, 0, test.size)};
        std::vector<TIndexDefinition> indexes(1);
        indexes[0].KeyFields[0] = 1;
        indexes[0].Unique = 1;
        EXPECT_EQ(c.GetMaxPageSize(fields, indexes), test.pageSize) << test.size;
    }
    std::vector<TFieldDefinition> fields = PeopleFields();
    std::vector<TIndexDefinition> indexes = PeopleIndexes();
    EXPECT_EQ(c.GetMaxPageSize(fields, indexes), 4096);
    auto verify = [&](Cardinal locale, bool encrypted, const AnsiString& password, Integer page,
                      Integer block) {
        std::vector<TFieldDefinition> f = PeopleFields();
        std::vector<TIndexDefinition> i = PeopleIndexes();
        return CodeOf(
            [&] { c.VerifyStructureInformation(locale, encrypted, password, page, block, f, i, false); });
    };
    EXPECT_EQ(verify(0, false, "", 4096, 512), 0);
    EXPECT_EQ(verify(0, true, "   ", 4096, 512), VANTOR_INVALIDPASSWORD);
    EXPECT_EQ(verify(0x7fff1234, false, "", 4096, 512), VANTOR_CANNOTLOADLDDRV);
    EXPECT_EQ(verify(0, false, "", 512, 512), VANTOR_INDEXLIMIT);
    EXPECT_EQ(verify(0, false, "", 4096, 32), VANTOR_BLOBLIMIT);
}

} // namespace

namespace {

// The old files of a table kept under the backup names, a work table renamed into its place, and an
// index file copied and put back.
TEST_F(Information, InternalBackupAndRestore) {
    TDataEngine& engine = use->Engine;
    const std::string dat = folder.Path() + "people" + engine.TableDataExtension;
    cursor->InternalBackupTable();
    EXPECT_FALSE(std::filesystem::exists(dat));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "people" + engine.TableDataBackupExtension));

    TDataCursor& work = use->NewCursor("work", true);
    TTableStructure structure = PeopleStructure();
    work.CreateTable(structure, false, false);
    work.InternalRestoreTable(*use->Database, "people");
    EXPECT_TRUE(std::filesystem::exists(dat));
    EXPECT_FALSE(use->Database->DataTableExists("work", false, false));

    TDataCursor& c = use->NewCursor("people", true);
    c.OpenCursor();
    c.InternalBackupIndex(*use->Database);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "people" + engine.TableIndexBackupExtension));
    c.DeleteIndex("ByName");
    EXPECT_EQ(c.GetIndexCount(), 0);
    c.InternalRestoreIndex(*use->Database, false, true);
    EXPECT_EQ(c.GetIndexCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "people" + engine.TableIndexBackupExtension));
    EXPECT_TRUE(c.VerifyIndexes());
}

// A table restored into another database moves there, replacing a table of that name whole; a move
// between a database on disk and one in memory is refused and leaves the table where it was.
TEST_F(Information, RestoringIntoAnotherDatabaseMovesTheTable) {
    TDataEngine& engine = use->Engine;
    TTempFolder otherFolder;
    TDataDirectory* archive = use->Session->OpenDataDirectory("Archive", otherFolder.Path(), false);
    {
        TDataCursor old(*archive);
        old.SetTableName("moved");
        old.Exclusive = true;
        TTableStructure notes;
        notes.Fields = {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "Memo", ntBlob, sbMemo)};
        old.CreateTable(notes, false, false);
    }
    ASSERT_TRUE(std::filesystem::exists(otherFolder.Path() + "moved" + engine.TableBlobExtension));
    auto build = [&](const AnsiString& name) {
        TDataCursor work(*use->Database);
        work.SetTableName(name);
        work.Exclusive = true;
        TTableStructure structure = PeopleStructure();
        work.CreateTable(structure, false, false);
        work.OpenCursor();
        std::vector<Byte> record(std::size_t(work.RecordSize()));
        for (Integer id = 1; id <= 3; ++id) {
            FillPerson(work, record.data(), id, "p" + IntToStr(id), id);
            work.AppendRecord(record.data());
        }
        work.CloseCursor();
    };
    build("work");
    TDataCursor work(*use->Database);
    work.SetTableName("work");
    work.InternalRestoreTable(*archive, "moved");
    for (const AnsiString& extension : {engine.TableDataExtension, engine.TableIndexExtension})
        EXPECT_FALSE(std::filesystem::exists(folder.Path() + "work" + extension)) << extension;
    EXPECT_FALSE(use->Database->DataTableExists("work", false, false));
    EXPECT_FALSE(std::filesystem::exists(otherFolder.Path() + "moved" + engine.TableBlobExtension));
    {
        TDataCursor moved(*archive);
        moved.SetTableName("moved");
        moved.OpenCursor();
        EXPECT_EQ(moved.GetRecordCount(), 3);
        EXPECT_EQ(moved.FieldCount(), Integer(PeopleStructure().Fields.size()));
        EXPECT_TRUE(moved.VerifyIndexes());
    }

    build("stays");
    TDataDirectory* memory = use->Session->OpenDataDirectory("memory", "", false);
    TDataCursor stays(*use->Database);
    stays.SetTableName("stays");
    EXPECT_EQ(CodeOf([&] { stays.InternalRestoreTable(*memory, "stays"); }), VANTOR_OSENODEV);
    stays.OpenCursor();
    EXPECT_EQ(stays.GetRecordCount(), 3);
}

} // namespace

namespace {

// A BLOB field counts as null in the record hash: moving a BLOB's blocks changes no record.
TEST_F(Information, RecordHashLeavesBlobsOut) {
    TDataCursor& c = use->NewCursor("notes", true);
    TTableStructure structure;
    structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger),
                        MakeFieldDefinition(2, "Note", ntBlob, sbMemo)};
    c.CreateTable(structure);
    std::vector<Byte> a(std::size_t(c.RecordSize())), b(a.size());
    Integer id = 1;
    c.PutField(1, a.data(), &id);
    b = a;
    const TFieldDefinition& note = c.GetFieldDefinitionByPos(2);
    b[note.Offset] = 1;
    b[note.Offset + 1] = 7; // a BLOB reference
    TMD5Digest first, second;
    c.CalcRecordHash(a.data(), first);
    c.CalcRecordHash(b.data(), second);
    EXPECT_EQ(first, second);
    id = 2;
    c.PutField(1, b.data(), &id);
    c.CalcRecordHash(b.data(), second);
    EXPECT_NE(first, second);
    // A field marked hidden stays out as well.
    std::vector<TFieldDefinition> fields{c.GetFieldDefinitionByPos(1), c.GetFieldDefinitionByPos(2)};
    field_mapping::SetHidden(fields[0], true);
    c.SetFieldMapping(fields);
    c.CalcRecordHash(a.data(), first);
    c.CalcRecordHash(b.data(), second);
    EXPECT_EQ(first, second);
}

} // namespace

namespace {

// The logical fields carry their origins; a mapping with a calculated field places it behind the
// physical record, and records still read and write through the larger buffer.
TEST_F(Information, FieldOriginsAndMapping) {
    cursor->OpenCursor();
    const TFieldDefinition& name = cursor->GetFieldDefinitionByName("Name");
    EXPECT_EQ(field_mapping::OriginName(name), "people.Name");
    EXPECT_EQ(field_mapping::SourceNumber(name), fName);
    EXPECT_EQ(field_mapping::OriginDatabase(name), use->Database->Path());
    EXPECT_EQ(&cursor->GetFieldDefinitionByNumber(fAmount), &cursor->GetFieldDefinitionByPos(fAmount));

    const Integer physicalSize = cursor->RecordSize();
    std::vector<TFieldDefinition> fields;
    for (Integer position = 1; position <= cursor->FieldCount(); ++position)
        fields.push_back(cursor->GetFieldDefinitionByPos(position));
    TFieldDefinition twice = MakeFieldDefinition(9, "Twice", ntFloat);
    twice.Calculated = 1;
    fields.push_back(twice);
    cursor->SetFieldMapping(fields);
    EXPECT_TRUE(cursor->HasCalculatedFields());
    EXPECT_EQ(cursor->FieldCount(), 5);
    EXPECT_EQ(cursor->GetFieldDefinitionByName("Twice").Offset, physicalSize);
    EXPECT_EQ(cursor->RecordSize(), physicalSize + 9);
    cursor->SetDefaultFieldMapping();
    EXPECT_EQ(field_mapping::OriginName(cursor->GetFieldDefinitionByName("Twice")), "people.Twice");
    ASSERT_NE(cursor->GetPhysicalFieldDefinitionForFieldName("Name"), nullptr);
    EXPECT_EQ(cursor->GetPhysicalFieldDefinitionForFieldName("Name")->FieldNumber, fName);

    std::vector<Byte> record(std::size_t(cursor->RecordSize()));
    FillPerson(*cursor, record.data(), 1, "one", 1);
    cursor->AppendRecord(record.data());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    EXPECT_EQ(NameOf(*cursor, record.data()), "one");
    EXPECT_FALSE(cursor->GetField(5, record.data(), nullptr));
    // A new open starts again from the table's own fields.
    cursor->CloseCursor();
    cursor->OpenCursor();
    EXPECT_EQ(cursor->FieldCount(), 4);
    EXPECT_EQ(cursor->RecordSize(), physicalSize);
}

} // namespace

namespace {

// A calculated field is computed from the record whenever another field is put and whenever a record
// is read; it is not written from outside.
TEST_F(Information, CalculatedFieldsFollowTheRecord) {
    cursor->OpenCursor();
    // Amount * 2, typed as the evaluator expects it.
    auto* twice = new TExpToken;
    twice->TokenType = etBINARY;
    twice->Operator = eoMUL;
    twice->DataType = ntFloat;
    twice->SetDataSize(8);
    twice->Left = new TExpToken;
    twice->Left->TokenType = etFIELD;
    twice->Left->FieldName = "Amount";
    twice->Left->FieldNumber = fAmount;
    twice->Left->DataType = ntFloat;
    twice->Left->SetDataSize(8);
    twice->Left->Parent = twice;
    twice->Right = new TExpToken;
    twice->Right->TokenType = etCONST;
    twice->Right->DataType = ntFloat;
    twice->Right->SetDataSize(8);
    const double two = 2;
    std::memcpy(twice->Right->Value(), &two, sizeof two);
    twice->Right->Parent = twice;

    std::vector<TFieldDefinition> fields;
    for (Integer position = 1; position <= cursor->FieldCount(); ++position)
        fields.push_back(cursor->GetFieldDefinitionByPos(position));
    TFieldDefinition calculated = MakeFieldDefinition(9, "Twice", ntFloat);
    calculated.Calculated = 1;
    field_mapping::SetExpression(calculated, twice);
    fields.push_back(calculated);
    cursor->SetFieldMapping(fields);

    std::vector<Byte> record(std::size_t(cursor->RecordSize()));
    FillPerson(*cursor, record.data(), 1, "one", 21);
    double value = 0;
    ASSERT_TRUE(cursor->GetField(5, record.data(), &value));
    EXPECT_EQ(value, 42);
    const double other = 5;
    cursor->PutField(5, record.data(), &other); // not written from outside
    cursor->GetField(5, record.data(), &value);
    EXPECT_EQ(value, 42);
    cursor->PutField(fAmount, record.data(), nullptr);
    EXPECT_FALSE(cursor->GetField(5, record.data(), nullptr));
    const double amount = 4.5;
    cursor->PutField(fAmount, record.data(), &amount);
    cursor->AppendRecord(record.data());
    cursor->SetToBegin();
    std::fill(record.begin(), record.end(), 0);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    ASSERT_TRUE(cursor->GetField(5, record.data(), &value));
    EXPECT_EQ(value, 9);
    cursor->CloseCursor();
    FreeExpressionTokens(twice);
}

} // namespace

namespace {

// The word-splitting parameters: the engine's defaults until a table has its own; written when the
// cursor closes, across as many pages as they need, and read back the same by another cursor.
TEST_F(Information, TextIndexParametersRoundTrip) {
    cursor->OpenCursor();
    TStringList defaults;
    TCharSet defaultSpace, defaultInclude;
    use->Engine.GetDefaultTextIndexParams(defaults, defaultSpace, defaultInclude);
    ASSERT_EQ(Integer(cursor->GetTextStopWords().size()), Integer(defaults.Count()));
    EXPECT_EQ(cursor->GetTextSpaceChars(), defaultSpace);

    const struct {
        Integer words;
        Integer length;
    } cases[] = {{0, 0}, {3, 5}, {120, 40}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.words);
        std::vector<AnsiString> words;
        for (Integer i = 0; i < test.words; ++i)
            words.push_back(AnsiString(std::size_t(test.length), char('a' + i % 26)) + IntToStr(i));
        TCharSet space, include;
        if (test.words > 0) {
            space.set(' ').set(',');
            include.set('-').set(0xE9);
        }
        cursor->SetTextIndexParams(&words, space, include);
        cursor->CloseCursor();
        TDataCursor& reader = use->NewCursor("people");
        reader.OpenCursor();
        EXPECT_EQ(reader.GetTextStopWords(), words);
        EXPECT_EQ(reader.GetTextSpaceChars(), space);
        EXPECT_EQ(reader.GetTextIncludeChars(), include);
        reader.CloseCursor();
        cursor->OpenCursor();
    }
    EXPECT_TRUE(cursor->VerifyIndexes());

    // Given at creation: stop words replace the defaults, an empty set keeps its default.
    TDataCursor& creator = use->NewCursor("texts", true);
    TTableStructure structure = PeopleStructure();
    TTextIndexParams params;
    params.HasStopWords = true;
    params.StopWords = {"the", "and"};
    params.IncludeChars.set('#');
    creator.CreateTable(structure, false, false, &params);
    TDataCursor& texts = use->NewCursor("texts");
    texts.OpenCursor();
    EXPECT_EQ(texts.GetTextStopWords(), params.StopWords);
    EXPECT_EQ(texts.GetTextSpaceChars(), defaultSpace);
    EXPECT_EQ(texts.GetTextIncludeChars(), params.IncludeChars);
}

} // namespace
