// Record copies, row moves and sorting (with the rollback of a failed rewrite), and table structures.

#include <fstream>

#include "data/dat_records.h"
#include "data_fixture.h"
#include "foundation/fn_files.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/files.h"

namespace {

using Dat::TRecord;
using Dat::TTableData;
using TDatRecords = DataTest;

using Names = std::vector<std::string>;

// A text field whose value cannot be read.
class TUnreadableField : public TStringField {
public:
    using TStringField::TStringField;

protected:
    // The exception comes out of the value read itself, so a capture that walks the fields meets
    // it midway. The text "unreadable" is what has to turn up in LastJixError.
    Variant GetAsVariant() const override { throw Exception("unreadable"); }
};

// MakeList gets false here, so the list has no unique index on SID. A move needs that: it writes
// one row's SID into the other while that row still holds it.
TEST_F(TDatRecords, MovesExchangeTwoRowsAndKeepTheMovedRowCurrent) {
    TVANTORTable& table = MakeList("list", {"Ann", "Bob", "Cid"}, false);
    // Nothing to do at the ends.
    table.First();
    Dat::RecordMove(&table, nvPrev);
    Dat::RecordMove(&table, nvFirst);
    table.Last();
    Dat::RecordMove(&table, nvNext);
    Dat::RecordMove(&table, nvLast);
    EXPECT_EQ(Column(table, "Name"), (Names{"Ann", "Bob", "Cid"}));
    EXPECT_TRUE(boxes.empty());

    // From the second of three to the last: only those two change; the moved row stays current.
    table.First();
    table.Next();
    // The move is an exchange, not a shift of the rows in between. Row 2 (Bob, K2) and row 3 (Cid,
    // K3) trade contents, and the keys trade with them.
    Dat::RecordMove(&table, nvLast);
    EXPECT_EQ(Column(table, "Name"), (Names{"Ann", "Cid", "Bob"}));
    EXPECT_EQ(Column(table, "SID"), (Names{"K1", "K3", "K2"}));
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Bob");
    // Bob's contents now stand in the third place, so the cursor has to end there and not on the
    // row where the move began.
    EXPECT_EQ(table.RecNo(), 3);
    // This step tells an exchange from a shift: Ann, Cid, Bob becomes Bob, Cid, Ann, while a shift
    // would have given Bob, Ann, Cid.
    Dat::RecordMove(&table, nvFirst);
    EXPECT_EQ(Column(table, "Name"), (Names{"Bob", "Cid", "Ann"}));
    EXPECT_EQ(table.RecNo(), 1);
    Dat::RecordMove(&table, nvNext);
    EXPECT_EQ(Column(table, "Name"), (Names{"Cid", "Bob", "Ann"}));
    // The move takes a table lock, a transaction and disabled controls for its own use. One left
    // behind would block later callers or freeze the display.
    EXPECT_FALSE(table.TableIsLocked());
    EXPECT_FALSE(Dat::InTransaction(&table));
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? AnsiString() : boxes[0]);
}

TEST_F(TDatRecords, AFailedMoveIsRolledBack) {
    TVANTORTable& table = MakeList("list", {"Ann", "Bob", "Cid"}, false);
    int posts = 0;
    // The second of the two writes fails: the first must not stay written.
    table.BeforePost = [&](TDataSet*) {
        // An exchange posts twice, so letting the first post through and throwing on the second
        // stops the move with one row already written and the other not.
        if (++posts == 2) throw Exception("disk full");
    };
    table.First();
    Dat::RecordMove(&table, nvNext);
    // The handler refers to the local counter and would go on counting, so it comes off before the
    // table is used again.
    table.BeforePost = nullptr;
    EXPECT_EQ(Column(table, "Name"), (Names{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(Column(table, "SID"), (Names{"K1", "K2", "K3"}));
    ASSERT_EQ(boxes.size(), 1u);
    // The 27 characters are the fixture's "ErrorMsg:" (9), the bracketed code (17) and one
    // carriage return. The exception's text and the closing line are looked for separately.
    EXPECT_EQ(boxes[0].substr(0, 27), "ErrorMsg:[Error: DAT-1720]\r");
    EXPECT_NE(boxes[0].find("disk full"), AnsiString::npos);
    EXPECT_NE(boxes[0].find("\r\rOperation aborted"), AnsiString::npos);
    EXPECT_FALSE(Dat::InTransaction(&table));
    EXPECT_FALSE(table.TableIsLocked());
    // A post that throws leaves the dataset editing. Rolling back the transaction does not end
    // that state by itself, so the move also has to cancel the edit.
    EXPECT_EQ(table.State(), dsBrowse);

    // Another component reads the table unchanged too.
    TVANTORTable& other = NewTable("list");
    other.Open();
    EXPECT_EQ(Column(other, "Name"), (Names{"Ann", "Bob", "Cid"}));
}

TEST_F(TDatRecords, SortingRewritesRowsInTheirPlaces) {
    TVANTORTable& table = MakeList("list", {"Dan", "Ann", "Cid", "Bob"}, false);
    Dat::SortRecords(&table, "name"); // letter case of the column aside
    EXPECT_EQ(Column(table, "Name"), (Names{"Ann", "Bob", "Cid", "Dan"}));
    // The unique keys travel with their rows' contents and stay unique.
    EXPECT_EQ(Column(table, "SID"), (Names{"K2", "K4", "K3", "K1"}));
    EXPECT_TRUE(boxes.empty());
    // Counter moves with the rest of a row's contents, so sorting by it brings back the order in
    // which the list was made.
    Dat::SortRecords(&table, "Counter");
    EXPECT_EQ(Column(table, "Name"), (Names{"Dan", "Ann", "Cid", "Bob"}));
    // An unknown column gives no order to write, so the rows keep their places.
    Dat::SortRecords(&table, "NoSuchColumn");
    EXPECT_EQ(Column(table, "Name"), (Names{"Dan", "Ann", "Cid", "Bob"}));
    EXPECT_FALSE(Dat::InTransaction(&table));
}

TEST_F(TDatRecords, SortingUnderAnIndexOnTheSortColumnKeepsEveryRow) {
    // The table is shown in the order of the very column that is sorted, so every write moves a row in
    // the index: the rewrite goes by the rows' bookmarks, not by "next".
    TVANTORTable& table = MakeList("list", {"Dan", "Ann", "Cid", "Bob"}, false);
    table.Close();
    table.AddIndex("ByMinutes", "Minutes", {});
    table.Open();
    table.SetIndexName("ByMinutes");
    Dat::SortRecords(&table, "Name");
    // Under the Minutes index the names come in the order of Minutes. They are sorted here because
    // the check asks only whether each name is still there once: a rewrite that followed the
    // moving index could repeat one row and lose another.
    Names names = Column(table, "Name");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"Ann", "Bob", "Cid", "Dan"}));
    EXPECT_EQ(Column(table, "Minutes").size(), 4u);
    // Without the index name the table goes back to its own row order, and there the result of the
    // sort can be seen directly.
    table.SetIndexName("");
    EXPECT_EQ(Column(table, "Name"), (Names{"Ann", "Bob", "Cid", "Dan"}));
}

TEST_F(TDatRecords, AFailedSortIsRolledBack) {
    TVANTORTable& table = MakeList("list", {"Dan", "Ann", "Cid", "Bob"}, false);
    int posts = 0;
    table.BeforePost = [&](TDataSet*) {
        // Two rows are already rewritten when the third post throws, so the rollback has to take
        // back more than the row that failed.
        if (++posts == 3) throw Exception("disk full");
    };
    Dat::SortRecords(&table, "Name");
    table.BeforePost = nullptr;
    EXPECT_EQ(Column(table, "Name"), (Names{"Dan", "Ann", "Cid", "Bob"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, 27), "ErrorMsg:[Error: DAT-1730]\r");
    EXPECT_FALSE(Dat::InTransaction(&table));
}

TEST_F(TDatRecords, AKeyedTableRefusesTheRewriteAndKeepsItsRows) {
    // Writing one row's key into another breaks the unique index: the first write already fails, and
    // nothing is left half-moved.
    TVANTORTable& table = MakeList("list", {"Ann", "Bob", "Cid"});
    table.First();
    // The list has its unique key this time. Whichever of the two rows is written first receives a
    // key, K1 or K2, that the other row still holds.
    Dat::RecordMove(&table, nvNext);
    EXPECT_EQ(Column(table, "SID"), (Names{"K1", "K2", "K3"}));
    EXPECT_EQ(Column(table, "Name"), (Names{"Ann", "Bob", "Cid"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Duplicate key"), AnsiString::npos);
    // The box from the refused move goes first, so that the empty list checked below speaks for
    // the two sorts alone.
    boxes.clear();
    Dat::SortRecords(&table, "Name");
    Dat::SortRecords(&table, "Counter");
    EXPECT_EQ(Column(table, "SID"), (Names{"K1", "K2", "K3"}));
    EXPECT_TRUE(boxes.empty()) << "already in order: nothing is written";
    EXPECT_FALSE(Dat::InTransaction(&table));
}

TEST_F(TDatRecords, ReadOnlyAndUnlockableListsStayAsTheyAre) {
    TVANTORTable& table = MakeList("list", {"Bob", "Ann"}, false);
    table.Close();
    table.SetReadOnly(true);
    table.Open();
    int posts = 0;
    // Bob before Ann, with the cursor on the first row, gives both the sort and the move something
    // to do. A count of zero therefore means they turned back before any post began.
    table.BeforePost = [&](TDataSet*) { ++posts; };
    Dat::SortRecords(&table, "Name");
    Dat::RecordMove(&table, nvNext);
    EXPECT_EQ(Column(table, "Name"), (Names{"Bob", "Ann"}));
    EXPECT_EQ(posts, 0);

    // An in-memory list takes no table lock, so nothing is rewritten.
    TClientDataSet client;
    New_TStringField(fkData, &client, "Name", "Name", 10);
    client.CreateDataSet();
    client.AppendRecord({Variant("Bob")});
    client.AppendRecord({Variant("Ann")});
    Dat::SortRecords(&client, "Name");
    EXPECT_EQ(Column(client, "Name"), (Names{"Bob", "Ann"}));
}

TEST_F(TDatRecords, RecordsCopyByNameIntoAnotherTable) {
    TVANTORTable& source = MakeList("source", {"Ann"});
    source.Close();
    auto* notes = new TMemoField(&source);
    notes->SetFieldName("Notes");
    source.FieldDefs().Add("Notes", ftMemo);
    source.Open();
    TVANTORTable& target = NewTable("target");
    target.FieldDefs().Add("SID", ftString, 29);
    target.FieldDefs().Add("FullName", ftString, 40);
    target.FieldDefs().Add("Fee", ftCurrency);
    target.CreateTable(0, 4, 2);
    target.Open();

    // The record takes its values when it is built, so the copy needs nothing more from the
    // source's cursor.
    TRecord record(&source, true);
    EXPECT_FALSE(record.ReadFailed());
    TStringList map;
    // The source field stands on the left and the target field on the right. SID and Fee have no
    // entry and are matched by their own names, while source columns such as Counter, which the
    // target lacks, do not make the copy fail.
    map.Add("Name=FullName");
    target.Append();
    record.CopyToRecord(&target, &map);
    EXPECT_FALSE(record.WriteFailed());
    // CopyToRecord posts the row it fills: the caller does the Append, and the table is back to
    // browsing without a Post here.
    EXPECT_EQ(target.State(), dsBrowse);
    EXPECT_EQ(target.FieldByName("SID")->AsString(), "K1");
    EXPECT_EQ(target.FieldByName("FullName")->AsString(), "Ann");
    EXPECT_DOUBLE_EQ(target.FieldByName("Fee")->AsFloat(), 1.5);

    // A post that fails leaves the write-failed flag and the post's text.
    target.BeforePost = [](TDataSet*) { throw Exception("refused"); };
    target.Append();
    record.CopyToRecord(&target, &map);
    EXPECT_TRUE(record.WriteFailed());
    EXPECT_EQ(LastJixError.substr(0, 9), "refused\r\r");
    // The refused row is still pending after the failed copy, and it is up to the caller to drop
    // it.
    target.Cancel();
}

TEST_F(TDatRecords, AnUnreadableFieldIsReportedAndTheOthersCaptured) {
    TClientDataSet client;
    client.SetName("Cds");
    New_TStringField(fkData, &client, "A", "A", 10);
    // B is put together by hand because it needs the class that throws. Its definition is added at
    // the same point, so the column lies between A and C.
    auto* bad = new TUnreadableField(&client);
    bad->SetFieldName("B");
    bad->SetDataSet(&client);
    client.FieldDefs().Add("B", ftString, 10);
    New_TStringField(fkData, &client, "C", "C", 10);
    New_TStringField(fkCalculated, &client, "Calc", "Calc", 10);
    client.CreateDataSet();
    client.AppendRecord({Variant("a"), Variant("b"), Variant("c")});
    TRecord record(&client, true);
    EXPECT_TRUE(record.ReadFailed());
    EXPECT_EQ(LastJixError, "[Error: DAT-1600]\runreadable");
    // The unreadable field is left out altogether, not kept as a blank, so C moves up to position
    // 1. With true the calculated field is left out as well; with false, A, C and Calc make three.
    ASSERT_EQ(record.Count(), 2);
    EXPECT_EQ(record.GetItem(0)->Value().AsString(), "a");
    EXPECT_EQ(record.GetItem(1)->Value().AsString(), "c");
    TRecord all(&client, false);
    EXPECT_EQ(all.Count(), 3) << "the calculated field too";

    TTableData data(&client);
    EXPECT_EQ(data.Count(), 1);
    // The lookup ignores letter case. The index counts captured columns, so C is 1 here although
    // it is the third field of the dataset.
    EXPECT_EQ(data.ColumnIndex("c"), 1);
    EXPECT_EQ(data.ColumnIndex("Z"), -1);
    EXPECT_FALSE(data.Sort("Z"));
    EXPECT_TRUE(data.Sort("A"));
}

TEST_F(TDatRecords, StructuresListTheFieldsOfATable) {
    TVANTORTable& table = NewTable("Lessons");
    table.FieldDefs().Add("SID", ftString, 29);
    table.FieldDefs().Add("Counter", ftInteger);
    table.FieldDefs().Add("ONEL", ftString, 512);
    ASSERT_TRUE(Dat::CreateTable(&table, 4, 2, ""));
    TTableStruct structure(&table);
    EXPECT_EQ(structure.DbType, dtVANTOR);
    EXPECT_EQ(structure.TableVersion, "0402");
    // Each line is the field's name, its type number and its size. Strings give type 1 with their
    // length, and the integer gives type 3 with size 0.
    EXPECT_EQ(structure.Text(), "SID=1|29\r\nCounter=3|0\r\nONEL=1|512\r\n");
    EXPECT_EQ(structure.Values("ONEL"), "1|512");
    EXPECT_EQ(structure.IndexOfFieldName("counter"), 1);
    EXPECT_EQ(structure.IndexOfFieldName("None"), -1);
    EXPECT_EQ(structure.FieldName(0), "SID");
    EXPECT_EQ(structure.FieldType(1), 3);
    EXPECT_EQ(structure.FieldSize(2), 512);

    // From the file's name, without opening anything first.
    TTableStruct fromFile(Dat::GetTableFileName(&table), dtNone);
    EXPECT_EQ(fromFile.DbType, dtVANTOR);
    EXPECT_TRUE(fromFile.IsEquals(structure));

    // The structure file round trip; a type outside 1..6 reads back empty.
    const AnsiString file = folder / "lessons.struct";
    structure.SaveToFile(file);
    EXPECT_EQ(structure.Count(), 3) << "saving leaves the list as it was";
    TTableStruct loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.DbType, dtVANTOR);
    EXPECT_TRUE(loaded.IsEquals(structure));
    // The field lines still agree, so the kind alone makes the two unequal.
    loaded.DbType = dtBDE;
    EXPECT_FALSE(loaded.IsEquals(structure));
    TTableStruct none;
    none.Add("A=1|1");
    none.SaveToFile(file);
    // The saved kind is dtNone, so reading the file back empties the list: the line A=1|1 does not
    // survive the round trip.
    none.LoadFromFile(file);
    EXPECT_EQ(none.DbType, dtNone);
    EXPECT_EQ(none.Count(), 0);
    // The first line of the file holds the kind. The temporary stream closes at the end of this
    // statement, so the text is on disk before it is loaded.
    std::ofstream(file) << "7\r\nA=1|1\r\n";
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.DbType, dtNone);
    EXPECT_EQ(loaded.Count(), 0);
    loaded.Add("kept");
    // A missing file is different from a bad one: the list is left alone instead of being emptied.
    loaded.LoadFromFile(folder / "missing.struct");
    EXPECT_EQ(loaded.Text(), "kept\r\n");

    struct Line {
        const char* text;
        const char* name;
        int type;
        int size;
    };
    TTableStruct odd;
    // These are the fallbacks for malformed lines. Without "=" the whole line is the name, a type
    // that is not a number reads as 0, and a missing or unreadable size reads as -1, which keeps
    // it apart from a real size of 0.
    for (const Line& l : std::vector<Line>{{"Plain", "Plain", 0, -1}, {"A=x|y", "A", 0, -1}, {"B=5", "B", 5, -1}}) {
        odd.Clear();
        odd.Add(l.text);
        EXPECT_EQ(odd.FieldName(0), l.name) << l.text;
        EXPECT_EQ(odd.FieldType(0), l.type) << l.text;
        EXPECT_EQ(odd.FieldSize(0), l.size) << l.text;
    }
    // Two empty structures do not count as equal, so a structure that came back empty from a bad
    // file cannot pass for a match.
    EXPECT_FALSE(TTableStruct().IsEquals(TTableStruct()));
}

} // namespace
