// Fields by their physical numbers: the table's own definitions whatever fields the cursor maps, with the
// writing rules of every field put, and the defaults of a new record for every field of the table.

#include <gtest/gtest.h>

#include <cstring>

#include "cursor_support.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_token.h"

using namespace cursor_test;

namespace {

enum : Integer { nID = 1, nTitle, nCount, nDone };

class PhysicalFields : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        cursor = &use->NewCursor("notes", true);
        TTableStructure structure;
        TFieldDefinition title = MakeFieldDefinition(nTitle, "Title", ntString, 0, 6);
        title.SetDefaultValueText("untitled");
        title.CharCase = 2;
        TFieldDefinition count = MakeFieldDefinition(nCount, "Count", ntInteger);
        count.SetDefaultValueText("3");
        structure.Fields = {MakeFieldDefinition(nID, "ID", ntInteger), title, count,
                            MakeFieldDefinition(nDone, "Done", ntBoolean)};
        cursor->CreateTable(structure);
    }
    // The cursor shows only these of the table's fields, in this order.
    void Map(std::initializer_list<Integer> numbers) {
        std::vector<TFieldDefinition> fields;
        for (Integer number : numbers)
            fields.push_back(cursor->GetPhysicalFieldDefinition(number));
        cursor->SetFieldMapping(fields);
    }
    std::vector<Byte> NewRecord() { return std::vector<Byte>(std::size_t(cursor->RecordSize()), 0); }
    std::string Text(Integer number, const std::vector<Byte>& record) {
        char text[64] = {};
        return cursor->GetPhysicalField(number, record.data(), text) ? text : "<null>";
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

TEST_F(PhysicalFields, ReadAndWriteTheTablesOwnFieldsUnderAMapping) {
    Map({nCount, nTitle});
    ASSERT_EQ(cursor->FieldCount(), 2);
    EXPECT_EQ(cursor->PhysicalFieldCount(), 4);
    std::vector<Byte> record = NewRecord();
    const Integer id = 7, count = 12;
    cursor->PutPhysicalField(nID, record.data(), &id);
    cursor->PutPhysicalField(nCount, record.data(), &count);
    Integer read = 0;
    ASSERT_TRUE(cursor->GetPhysicalField(nID, record.data(), &read));
    EXPECT_EQ(read, 7);
    // Logical field 1 is the table's Count.
    ASSERT_TRUE(cursor->GetField(1, record.data(), &read));
    EXPECT_EQ(read, 12);
    // A text is cut to its declared size, loses its trailing blanks and takes the field's case; an empty
    // text is null, as is a field put without a value.
    struct {
        const char* Put;
        const char* Read;
    } texts[] = {{"ab  ", "AB"}, {"abcdefgh", "ABCDEF"}, {"", "<null>"}, {nullptr, "<null>"}};
    for (const auto& t : texts) {
        cursor->PutPhysicalField(nTitle, record.data(), t.Put);
        EXPECT_EQ(Text(nTitle, record), t.Read) << (t.Put ? t.Put : "no value");
    }
    const Word truth = 5;
    cursor->PutPhysicalField(nDone, record.data(), &truth);
    Word flag = 0;
    ASSERT_TRUE(cursor->GetPhysicalField(nDone, record.data(), &flag));
    EXPECT_EQ(flag, 1);
    cursor->PutPhysicalField(nCount, record.data(), nullptr);
    EXPECT_FALSE(cursor->GetPhysicalField(nCount, record.data(), &read));
    EXPECT_EQ(read, 0);
    // The record ID of the header is read, never written.
    const Integer header = 0x01020304, other = 99;
    std::memcpy(record.data() + 5, &header, sizeof header);
    cursor->PutPhysicalField(RecordIDPosition, record.data(), &other);
    ASSERT_TRUE(cursor->GetPhysicalField(RecordIDPosition, record.data(), &read));
    EXPECT_EQ(read, header);
    // Numbers outside the table.
    for (Integer number : {0, 5})
        EXPECT_EQ(CodeOf([&] { cursor->GetPhysicalField(number, record.data(), nullptr); }), VANTOR_OUTOFRANGE);
    EXPECT_EQ(CodeOf([&] { cursor->PutPhysicalField(5, record.data(), &id); }), VANTOR_OUTOFRANGE);
}

TEST_F(PhysicalFields, ANewRecordHasTheDefaultsOfFieldsTheMappingLeavesOut) {
    Map({nID});
    std::vector<Byte> record = NewRecord();
    cursor->InitRecord(record.data());
    Integer count = 0;
    ASSERT_TRUE(cursor->GetPhysicalField(nCount, record.data(), &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Text(nTitle, record), "UNTITL");
    const Integer id = 1;
    cursor->PutField(1, record.data(), &id);
    cursor->AppendRecord(record.data());
    // Read back through the table's own fields.
    cursor->CloseCursor();
    cursor->OpenCursor();
    std::vector<Byte> stored = NewRecord();
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(stored.data()), ResultOK);
    ASSERT_TRUE(cursor->GetField(nCount, stored.data(), &count));
    EXPECT_EQ(count, 3);
}

TEST_F(PhysicalFields, WritingAPhysicalFieldRecalculates) {
    // A calculated field that shows Count.
    auto* shown = new TExpToken;
    shown->TokenType = etFIELD;
    shown->FieldName = "Count";
    shown->FieldNumber = nCount;
    shown->DataType = ntInteger;
    shown->SetDataSize(4);
    std::vector<TFieldDefinition> fields{cursor->GetPhysicalFieldDefinition(nID)};
    TFieldDefinition copy = MakeFieldDefinition(5, "Copy", ntInteger);
    copy.Calculated = 1;
    field_mapping::SetExpression(copy, shown);
    fields.push_back(copy);
    cursor->SetFieldMapping(fields);
    std::vector<Byte> record = NewRecord();
    const Integer count = 41;
    cursor->PutPhysicalField(nCount, record.data(), &count);
    Integer read = 0;
    ASSERT_TRUE(cursor->GetField(2, record.data(), &read));
    EXPECT_EQ(read, 41);
    cursor->CloseCursor();
    FreeExpressionTokens(shown);
}

} // namespace
