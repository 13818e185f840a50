#include <filesystem>

#include "engine/access/vantor_query.h"
#include "framework_fixture.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/sysutils.h"

namespace data_test {
namespace {

class RepairTest : public TFrameworkTest {
protected:
    // The diary reconnected, so that the engine lets go of every table file.
    void Reconnect() {
        SESN->Disconnect();
        ASSERT_TRUE(SESN->Connect("", "Smith", ""));
    }
    bool TableExists(const AnsiString& name) {
        TVANTORTable table;
        table.SetSessionName(SESN->GetSessionName());
        table.SetDatabaseName(SESN->GetDatabaseName());
        table.SetTableName(name);
        return table.Exists();
    }
    // The rows of a table read as the rebuild reads them (an old copy may lack its index).
    int Rows(const AnsiString& name) {
        TVANTORQuery query;
        query.SetSessionName(SESN->GetSessionName());
        query.SetDatabaseName(SESN->GetDatabaseName());
        query.SetSQLText("select * from \"" + name + "\"");
        query.Open();
        return Count(&query);
    }
    void Remove(const char* file) { std::filesystem::remove(DiaryFolder() + file); }
    // Three notes with texts, the table closed and the diary reconnected.
    std::vector<AnsiString> ThreeNotes() {
        CreateNotesFile();
        TTestNotes notes;
        EXPECT_TRUE(notes.Open(true, ""));
        std::vector<AnsiString> sids;
        for (const char* title : {"Hills", "Bends", "Parking"}) sids.push_back(AddNote(notes, title, title + AnsiString(" text")));
        notes.CloseTable();
        Reconnect();
        return sids;
    }
};

TEST_F(RepairTest, ATableIsRebuiltWithItsDataAfterItsIndexAndBlobFilesAreRemoved) {
    const std::vector<AnsiString> sids = ThreeNotes();
    Remove("Memo.idx");
    Remove("Memo.blb");
    TTestNotes& notes = Notes();
    ASSERT_TRUE(notes.DataSet()->Active());
    ASSERT_EQ(net.Questions.size(), 1u);
    EXPECT_NE(net.Questions[0].find("BLOB"), AnsiString::npos);
    EXPECT_EQ(net.ExclusiveKind(), ekBlobMissing);
    EXPECT_EQ(StatusLinesWith("T-740; Table: Memo"), 1);
    EXPECT_EQ(StatusLinesWith("Trying to recreate blob for table 'Memo'"), 1);
    EXPECT_EQ(StatusLinesWith("Part of table 'Memo' has been recreated"), 1);
    EXPECT_EQ(StatusLinesWith("Trying to rebuild table: Memo"), 1);
    EXPECT_EQ(StatusLinesWith("Table 'Memo' has been successfully rebuilt"), 1);
    // The index went with the BLOB file: both are told, and the two repairs count too, as does the
    // request for the maintenance gate.
    EXPECT_EQ(StatusLinesWith("T-741; Table: Memo"), 1);
    EXPECT_EQ(dm.ErrorCount(), 6);

    // Every record is back, findable by its key through the new index; the table is current again.
    EXPECT_EQ(Count(notes.DataSet()), 3);
    for (std::size_t i = 0; i < sids.size(); ++i) ASSERT_TRUE(notes.LocateSID(sids[i]));
    ASSERT_TRUE(notes.LocateSID(sids[1]));
    EXPECT_EQ(notes.Title->AsString(), "Bends");
    EXPECT_EQ(Dat::GetTableVersion(notes.DataSet()), "0402");
    EXPECT_TRUE(TableExists("_Memo"));
    EXPECT_TRUE(TableExists("blob"));
    EXPECT_FALSE(TableExists("Memo-new"));
    // It works on: keys continue, notes can be written again.
    AddNote(notes, "After", "new text");
    EXPECT_EQ(notes.CounterField->AsInteger(), 5);
    EXPECT_EQ(notes.MemoField->AsString(), "new text");
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(RepairTest, ALostIndexKeepsTheTextsAndASecondRebuildReplacesTheOldCopy) {
    const std::vector<AnsiString> sids = ThreeNotes();
    Remove("Memo.idx");
    {
        TTestNotes& notes = Notes();
        EXPECT_EQ(net.ExclusiveKind(), ekIndexMissing);
        EXPECT_EQ(StatusLinesWith("T-741; Table: Memo"), 1);
        ASSERT_TRUE(notes.LocateSID(sids[2]));
        EXPECT_EQ(notes.MemoField->AsString(), "Parking text");
        AddNote(notes, "Fourth");
        notes.CloseTable();
    }
    net.EndExclusive();
    Reconnect();
    Remove("Memo.idx");
    TTestNotes& again = Notes();
    EXPECT_EQ(Count(again.DataSet()), 4);
    EXPECT_EQ(StatusLinesWith("Table 'Memo' has been successfully rebuilt"), 1);
    EXPECT_EQ(Rows("_Memo"), 4);
    EXPECT_FALSE(TableExists("_Memo_2"));
}

TEST_F(RepairTest, RecordsThatCannotBeCopiedStayInAnOldCopyOfTheirOwn) {
    // A table of an older version without the unique key, holding one key 26 times.
    {
        TVANTORTable old;
        old.SetSessionName(SESN->GetSessionName());
        old.SetDatabaseName(SESN->GetDatabaseName());
        old.SetTableName("Memo");
        old.FieldDefs().Add("SID", ftString, 29);
        old.FieldDefs().Add("Counter", ftInteger);
        old.FieldDefs().Add("VER", ftInteger);
        old.FieldDefs().Add("OvuID", ftInteger);
        old.FieldDefs().Add("Title", ftString, 40);
        old.FieldDefs().Add("Notes", ftMemo);
        old.CreateTable(0, 4, 1, false, "", "old");
        old.Open();
        for (int i = 0; i < 26; ++i) {
            old.Append();
            old.FieldByName("SID")->SetAsString("M1-1-1-1");
            old.FieldByName("Title")->SetAsString("copy " + IntToStr(i));
            old.Post();
        }
    }
    // An older rebuild's copy must survive this one.
    {
        TVANTORTable previous;
        previous.SetSessionName(SESN->GetSessionName());
        previous.SetDatabaseName(SESN->GetDatabaseName());
        previous.SetTableName("_Memo");
        previous.FieldDefs().Add("SID", ftString, 29);
        previous.CreateTable();
    }
    Reconnect();
    Boxes.Answers = {true}; // "This diary needs conversion"
    TTestNotes& notes = Notes();
    EXPECT_TRUE(Boxes.Has("This diary needs conversion\nClick OK to proceed"));
    EXPECT_EQ(net.ExclusiveKind(), ekConvert);
    EXPECT_EQ(Count(notes.DataSet()), 1);
    // Twenty bad records are reported one by one, the next once as too many, the rest only counted.
    EXPECT_EQ(StatusLinesWith("T-802; Table: Memo"), 20);
    EXPECT_EQ(StatusLinesWith("[Error: T-803]"), 1);
    EXPECT_EQ(StatusLinesWith("Too many errors"), 1);
    EXPECT_EQ(Rows("_Memo_2"), 26);
    EXPECT_TRUE(TableExists("_Memo"));
    EXPECT_EQ(StatusLinesWith("the previous table is kept as '_Memo_2'"), 1);
}

// A text field whose value cannot be read on rows marked bad.
class TUnreadableField : public TStringField {
public:
    using TStringField::TStringField;

protected:
    Variant GetAsVariant() const override {
        if (DataSet()->FieldByName("Bad")->AsBoolean()) throw EDatabaseError("unreadable");
        return TStringField::GetAsVariant();
    }
};

TEST_F(RepairTest, UnreadableRecordsAreCountedAndTheRestCopied) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    TClientDataSet source;
    auto* title = new TUnreadableField(&source);
    title->SetFieldName("Title");
    title->SetSize(40);
    title->SetDataSet(&source);
    auto* bad = new TBooleanField(&source);
    bad->SetFieldName("Bad");
    bad->SetDataSet(&source);
    source.CreateDataSet();
    for (int i = 0; i < 30; ++i) {
        source.Append();
        bad->SetAsBoolean(i % 6 != 0);
        title->SetAsString("row " + IntToStr(i));
        source.Post();
    }
    EXPECT_EQ(notes.CopyRecords(&source, notes.DataSet(), nullptr), 25);
    EXPECT_EQ(StatusLinesWith("T-800; Table: Memo"), 20);
    EXPECT_EQ(StatusLinesWith("[Error: T-801]"), 1);
    EXPECT_EQ(StatusLinesWith("Too many errors"), 1);
    EXPECT_EQ(Count(notes.DataSet()), 5);
}

TEST_F(RepairTest, ACopyStoppedByAnErrorCountsTheRecordsItNeverReached) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    TClientDataSet source;
    auto* title = new TStringField(&source);
    title->SetFieldName("Title");
    title->SetSize(40);
    title->SetDataSet(&source);
    source.CreateDataSet();
    for (int i = 0; i < 30; ++i) {
        source.Append();
        title->SetAsString("row " + IntToStr(i));
        source.Post();
    }
    // The source fails as it moves past its ninth record, as a damaged table does on reading.
    int moves = 0;
    source.AfterScroll = [&](TDataSet*) {
        if (++moves == 10) throw EDatabaseError("damaged record");
    };
    // Nine copied, 21 never reached: the rebuild must not take this copy for a clean one.
    EXPECT_EQ(notes.CopyRecords(&source, notes.DataSet(), nullptr), 21);
    EXPECT_EQ(StatusLinesWith("T-804; Table: Memo"), 1);
    EXPECT_EQ(Count(notes.DataSet()), 9);
}

TEST_F(RepairTest, AMissingTableIsCreatedOnlyThroughTheGate) {
    net.RepairAnswers = {"#Abort"};
    TTestNotes refused;
    EXPECT_FALSE(refused.Open(true, ""));
    EXPECT_EQ(LastJixError, FmtECode("T-736", "Failed to initialize table: Memo"));
    EXPECT_FALSE(TableExists("Memo"));
    ASSERT_EQ(net.Questions.size(), 1u);
    EXPECT_NE(net.Questions[0].find("<b>Memo</b> is missing"), AnsiString::npos);

    TTestNotes& notes = Notes();
    EXPECT_TRUE(notes.DataSet()->Active());
    EXPECT_EQ(StatusLinesWith("[Error: T-734]"), 1);
    EXPECT_EQ(StatusLinesWith("Table 'Memo' has been recreated"), 1);
    EXPECT_EQ(Dat::GetTableVersion(notes.DataSet()), "0402");
    // A second table of the same run is created without a second question.
    TTestPupils pupils;
    EXPECT_TRUE(pupils.Open(true, ""));
    EXPECT_EQ(net.Questions.size(), 2u);
}

TEST_F(RepairTest, ATableWithoutTextFieldsIsNeverCheckedForItsBlobFile) {
    TTestPupils maker;
    ASSERT_TRUE(maker.CreateTableFile());
    maker.CloseTable();
    TTestPupils pupils;
    EXPECT_FALSE(pupils.HasBlobFields());
    ASSERT_TRUE(pupils.Open(true, ""));
    EXPECT_TRUE(net.Questions.empty());
    EXPECT_EQ(dm.ErrorCount(), 0);
}

} // namespace
} // namespace data_test
