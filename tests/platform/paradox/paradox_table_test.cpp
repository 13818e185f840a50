/*
 * Checks the Paradox table reader against small tables that the tests write into a temporary
 * folder. Most tests share one sample of three rows: full values, edge values, and nulls in all
 * fields but the ID. A test opens the table, moves to a row with Go and then reads fields by name,
 * so a read depends on the last Go. Others change the files first, patching the row count or
 * cutting or removing the memo file, to pin down what is refused, what still reads and what
 * raises.
 */
#include "platform/paradox/paradox_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/dateutils.h"
#include "support/paradox_writer.h"
#include "support/temp_folder.h"

using namespace test_support;

namespace {

// The order matters: the rows in WriteSample are matched to it by position, and the first test
// expects PayDate at 4 and Memo at 7.
const std::vector<TPxColumn> kColumns = {
    {"FirstName", pxfAlpha, 20}, {"ID", pxfAutoInc},     {"Hours", pxfShort},       {"OvuID", pxfLong},
    {"PayDate", pxfDate},        {"Amount", pxfCurrency}, {"Active", pxfLogical},   {"Memo", pxfMemoBLOb, 20},
    {"Icon", pxfGraphic, 10},
};

// Grows from 23 characters in steps of 10 to 703, far beyond the 20 given for the Memo column, so
// the text cannot be kept in the row and needs the memo file.
std::string LongMemo() {
    std::string s = "First line\r\nCosts \xA3" "12\r\n";
    while (s.size() < 700) s += "more text ";
    return s;
}

// The length 6 is passed because the literal holds zero bytes; without it the string would end
// after three characters.
std::string Picture() { return std::string("BM\x36\x00\x00\x00", 6) + std::string(60, '\x7f'); }

// ASSERT_TRUE needs a void function and leaves only this helper, so after a failed write the
// calling test goes on to its own checks.
void WriteSample(const std::string& name) {
    ASSERT_TRUE(WriteParadoxTable(name, kColumns,
                                  {
                                      {PxText("Caf\xE9 \xA3"), PxInt(1), PxInt(-90), PxInt(70000), PxDate(2003, 4, 5),
                                       PxMoney(12.34), PxBool(true), PxText("short"), PxBytes(Picture())},
                                      {PxText("Zo\xEB"), PxInt(2), PxInt(1439), PxInt(-5), PxDate(1999, 12, 31),
                                       PxMoney(-2000.5), PxBool(false), PxText(LongMemo()), PxNull()},
                                      {PxNull(), PxInt(3), PxNull(), PxNull(), PxNull(), PxNull(), PxNull(), PxNull(),
                                       PxNull()},
                                  }));
}

} // namespace

TEST(ParadoxTable, ReadsEveryKindOfValueTheOldDiariesUse) {
    TTempFolder dir("paradox");
    WriteSample(dir / "Pupils.DB");
    TParadoxTable t;
    ASSERT_TRUE(t.Open(dir / "Pupils.DB")) << t.LastError();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.RowCount(), 3);
    ASSERT_EQ(t.Fields().size(), kColumns.size());
    EXPECT_EQ(t.Fields()[7].Type, TPxFieldType::Memo);
    EXPECT_EQ(t.FieldIndex("payDATE"), 4);
    EXPECT_EQ(t.FieldIndex("Nothing"), -1);

    ASSERT_TRUE(t.Go(0));
    EXPECT_EQ(t.AsString("FirstName"), "Caf\xE9 \xA3");
    EXPECT_EQ(t.AsInteger("ID"), 1);
    EXPECT_EQ(t.AsInteger("Hours"), -90);
    EXPECT_EQ(t.AsInteger("OvuID"), 70000);
    EXPECT_EQ(t.AsDateTime("PayDate"), EncodeDate(2003, 4, 5));
    // Currency counts ten-thousandths: 12.34 is 123400 raw, and -2000.5 below is -20005000.
    EXPECT_EQ(t.AsCurrency("Amount"), Currency::FromRaw(123400));
    EXPECT_TRUE(t.AsBoolean("Active"));
    EXPECT_FALSE(t.IsNull("Active"));
    EXPECT_EQ(t.AsString("Memo"), "short");
    EXPECT_EQ(t.AsBytes("Icon"), Picture());

    ASSERT_TRUE(t.Go(1));
    EXPECT_EQ(t.AsString("FirstName"), "Zo\xEB");
    EXPECT_EQ(t.AsInteger("Hours"), 1439);
    EXPECT_EQ(t.AsInteger("OvuID"), -5);
    EXPECT_EQ(t.AsDateTime("PayDate"), EncodeDate(1999, 12, 31));
    EXPECT_EQ(t.AsCurrency("Amount"), Currency::FromRaw(-20005000));
    EXPECT_FALSE(t.AsBoolean("Active"));
    // A stored false is a value and must stay distinct from an empty field, which also reads as
    // false-like zero.
    EXPECT_FALSE(t.IsNull("Active"));
    EXPECT_EQ(t.AsString("Memo"), LongMemo());
    EXPECT_TRUE(t.IsNull("Icon"));

    // Empty values read as null, zero and empty text; a field the table lacks reads the same.
    ASSERT_TRUE(t.Go(2));
    // ID is left out because the third row does hold a value there, 3.
    for (const char* f : {"FirstName", "Hours", "OvuID", "PayDate", "Amount", "Active", "Memo", "Icon", "Missing"}) {
        EXPECT_TRUE(t.IsNull(f)) << f;
        EXPECT_EQ(t.AsString(f), "") << f;
        EXPECT_EQ(t.AsInteger(f), 0) << f;
    }
    EXPECT_FALSE(t.Go(3));
    EXPECT_FALSE(t.Go(-1));
}

TEST(ParadoxTable, FindsFilesInAnyLetterCase) {
    TTempFolder dir("paradox");
    // The long memo read below proves that the memo file, too, is found despite its letter case.
    WriteSample(dir / "PUPILS.DB");  // memo file "PUPILS.MB"
    TParadoxTable t;
    ASSERT_TRUE(t.Open(dir / "Pupils.db")) << t.LastError();
    ASSERT_TRUE(t.Go(1));
    EXPECT_EQ(t.AsString("Memo"), LongMemo());
}

TEST(ParadoxTable, FollowsTheChainOfDataBlocks) {
    TTempFolder dir("paradox");
    std::vector<std::vector<TPxCell>> rows;
    // Each number matches its row's position, so a block skipped, repeated or read out of order
    // shows up as a wrong name or number.
    for (int i = 0; i < 500; ++i) rows.push_back({PxText("Pupil " + std::to_string(i)), PxInt(i)});
    ASSERT_TRUE(WriteParadoxTable(dir / "Many.DB", {{"Name", pxfAlpha, 60}, {"N", pxfLong}}, rows));
    TParadoxTable t;
    ASSERT_TRUE(t.Open(dir / "Many.DB")) << t.LastError();
    ASSERT_EQ(t.RowCount(), 500);
    for (int i = 0; i < 500; i += 37) {
        ASSERT_TRUE(t.Go(i));
        EXPECT_EQ(t.AsString("Name"), "Pupil " + std::to_string(i));
        EXPECT_EQ(t.AsInteger("N"), i);
    }
}

TEST(ParadoxTable, KeepsTheHeaderCountApartFromTheRowsFound) {
    TTempFolder dir("paradox");
    WriteSample(dir / "Lessons.DB");
    PatchParadoxRowCount(dir / "Lessons.DB", 2);
    TParadoxTable t;
    ASSERT_TRUE(t.Open(dir / "Lessons.DB")) << t.LastError();
    // RecordCount repeats the patched header, while RowCount tells the rows really found in the
    // blocks.
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.RowCount(), 3);
}

TEST(ParadoxTable, RefusesWhatIsNotATableAndReportsDamagedMemos) {
    TTempFolder dir("paradox");
    TParadoxTable t;
    EXPECT_FALSE(t.Open(dir / "None.DB"));
    EXPECT_FALSE(t.LastError().empty());
    {
        // The inner scope closes the stream, so the junk is on disk before Open reads it.
        std::ofstream junk(dir / "Junk.DB", std::ios::binary);
        junk << std::string(3000, '\x41');
    }
    EXPECT_FALSE(t.Open(dir / "Junk.DB"));
    EXPECT_FALSE(t.Active());

    // A memo file cut short: the table opens, the short memo kept in the row reads, the long one raises.
    WriteSample(dir / "Cut.DB");
    std::filesystem::resize_file(dir / "Cut.MB", 4200);
    // The same object is opened again after two refusals, so a failed Open must not spoil the next
    // one.
    ASSERT_TRUE(t.Open(dir / "Cut.DB")) << t.LastError();
    ASSERT_TRUE(t.Go(0));
    EXPECT_EQ(t.AsString("Memo"), "short");
    ASSERT_TRUE(t.Go(1));
    EXPECT_THROW(t.AsString("Memo"), EParadoxError);

    // Without its memo file the same read raises too.
    std::filesystem::remove(dir / "Cut.MB");
    // Open succeeds without the memo file; the loss shows only when a value that needs it is read.
    ASSERT_TRUE(t.Open(dir / "Cut.DB"));
    ASSERT_TRUE(t.Go(1));
    EXPECT_THROW(t.AsString("Memo"), EParadoxError);
}
