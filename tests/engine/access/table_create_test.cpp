// Creating tables and indexes from the table component's FieldDefs and IndexDefs, read back from the
// files by an independent reader; the limits of the definition arrays; index maintenance; and the
// table information read without opening the table.

#include <sstream>

#include "access_support.h"
#include "engine/cursor/script_support.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

// Tables are created or altered through the component and then checked from two sides: ReadBack
// lists what the files hold by way of a Python script, and the component's own getters are asked
// for the same facts. Tables come from NewTable or OpenPeople and the script is given the
// fixture's folder and a table name. Expected refusals go through EngineCode, which yields 0 on
// success, or ErrorText, which yields the message.
class TableCreation : public TAccessTest {
protected:
    // The reader's lines for the table: "F ..." per field, "I ..." per used index slot.
    std::vector<std::string> ReadBack(const AnsiString& table) {
        std::string output;
        // EXPECT does not stop the test, so after a failed script the lines received so far are
        // still returned. A caller that indexes into them has to check their count first.
        EXPECT_EQ(cursor_test::RunScript("engine_forms.py", {"table", folder.Path(), table}, &output), 0) << output;
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(TableCreation, DefinitionsReachTheFilesAsEncoded) {
    TVANTORTable& table = NewTable("made");
    TVANTORFieldDefs& fields = table.FieldDefs();
    // Numbers given by hand are replaced by positions.
    fields.Add(7, "Code", ftInteger, 0, true, "", "", "", "", fcNoChange, 0);
    // Two texts are longer than the file keeps: the name of 70 letters comes back with 60, the
    // description of 120 with 100. The given number 3 is stored as 2, its position.
    fields.Add(3, AnsiString(70, 'N'), ftString, 30, false, "'x'", "", "", AnsiString(120, 'd'), fcUpperCase, 0);
    fields.Add("Money", ftCurrency);
    // For ftBCD the size argument is the number of decimals: the 2 comes back in the fourth column
    // after the name, while the length column before it holds 0.
    fields.Add("Amount", ftBCD, 2, false, "", "0", "99", "");
    fields.Add("Day", ftDate);
    fields.Add("Moment", ftDateTime);
    fields.Add("Notes", ftMemo, 0, false, "", "", "", "", fcNoChange, 6);
    fields.Add("Picture", ftGraphic);
    fields.Add("Counter", ftAutoInc);
    fields.Add("Key", ftGuid, 38);
    fields.Add("Fixed", ftFixedChar, 4);
    fields.Add("Big", ftLargeint);
    fields.Add("Flag", ftBoolean);
    fields.Add("Raw", ftVarBytes, 10);
    TVANTORIndexDefs& indexes = table.IndexDefs();
    indexes.Add("ByDay", "Day", {ixCaseInsensitive}, "", icNone, true);
    // Money is both a key field and a descending field, so the key mixes directions: Amount, field
    // 4, ascends and Money, field 3, descends, which reads back as 4,3d.
    indexes.Add("ByAmount", "Amount;Money", {ixUnique}, "Money", icTrailingByte, false);
    // The primary definition is third; it goes to slot 0, the others follow in their order.
    indexes.Add("", "Code;RecordID", {ixPrimary, ixUnique}, "", icFull, true);
    indexes.Add("Latest", "Moment", {ixDescending}, "", icDuplicateByte, false);
    table.CreateTable(0, 4, 2, false, "", "made for a test", 4096, 512, -1, "Notes");

    // A field line holds number, name, type, subtype, length, decimals, required, character case,
    // default, minimum, maximum, description and the last Add argument. An index line holds slot,
    // name, descending, case-insensitive, unique, compression, the last Add argument and the key
    // field numbers, with d for a descending one. 65535 stands for RecordID. The text index over
    // Notes, field 7, sits in slot 31.
    const std::vector<std::string> expected = {
        "F 1|Code|6|0|0|0|1|0|||||0",
        "F 2|" + std::string(60, 'N') + "|1|0|30|0|0|2|'x'|||" + std::string(100, 'd') + "|0",
        "F 3|Money|7|21|0|0|0|0|||||0",
        "F 4|Amount|8|0|0|2|0|0||0|99||0",
        "F 5|Day|2|0|0|0|0|0|||||0",
        "F 6|Moment|11|0|0|0|0|0|||||0",
        "F 7|Notes|3|22|0|0|0|0|||||6",
        "F 8|Picture|3|26|0|0|0|0|||||0",
        "F 9|Counter|6|29|0|0|0|0|||||0",
        "F 10|Key|1|50|38|0|0|0|||||0",
        "F 11|Fixed|1|31|4|0|0|0|||||0",
        "F 12|Big|18|0|0|0|0|0|||||0",
        "F 13|Flag|4|0|0|0|0|0|||||0",
        "F 14|Raw|15|0|10|0|0|0|||||0",
        "I 0||0|0|1|3|1|1,65535",
        "I 1|ByDay|0|1|0|0|1|5",
        "I 2|ByAmount|1|0|1|2|0|4,3d",
        "I 3|Latest|1|0|0|1|0|6d",
        "I 31|Sys Text|0|0|0|3|1|7",
    };
    EXPECT_EQ(ReadBack("made"), expected);
    // CreateTable also writes the numbers back into the definitions: the field given as 7 now
    // answers 1, as in the file.
    EXPECT_EQ(table.FieldDefs().Items(0)->FieldNo(), 1);

    // Read back through the component: the primary index in front, RecordID by name, versions.
    table.IndexDefs().SetUpdated(false);
    table.IndexDefs().Update();
    // Four definitions come back although five slots are in use, because the text index in slot 31
    // is not among them. They follow the slots, so ByAmount is Items(2), behind the primary and
    // ByDay.
    ASSERT_EQ(table.IndexDefs().Count(), 4);
    EXPECT_EQ(table.IndexDefs().Items(0)->Fields(), "Code;RecordID");
    EXPECT_TRUE(table.IndexDefs().Items(0)->Options().Contains(ixPrimary));
    EXPECT_EQ(table.IndexDefs().Items(2)->DescFields(), "Money");
    EXPECT_EQ(table.GetUserMajorVersion(), 4);
    EXPECT_EQ(table.GetUserMinorVersion(), 2);
    EXPECT_EQ(table.GetTextIndexFields(), "Notes");
    EXPECT_EQ(table.GetIndexPageSize(), 4096);
    EXPECT_EQ(table.GetBlobBlockSize(), 512);
    EXPECT_EQ(table.GetLastAutoIncValue(), 0);
    EXPECT_EQ(table.Database(), nullptr) << "the information calls let the database go again";
}

// Without IndexDefs the table still gets a primary index: nameless, unique and over RecordID, in
// slot 0. That default is why a table without a primary definition has room for one secondary
// index less.
TEST_F(TableCreation, WithoutDefinitionsThePersistentFieldsMakeTheTable) {
    TVANTORTable& table = NewTable("fromfields");
    auto* id = new TIntegerField(&table);
    id->SetFieldName("ID");
    id->SetDataSet(&table);
    auto* name = new TStringField(&table);
    name->SetFieldName("Name");
    name->SetSize(12);
    name->SetRequired(true);
    name->SetDataSet(&table);
    table.CreateTable();
    EXPECT_EQ(ReadBack("fromfields"),
              (std::vector<std::string>{"F 1|ID|6|0|0|0|0|0|||||0", "F 2|Name|1|0|12|0|1|0|||||0",
                                        "I 0||0|0|1|0|0|65535"}));
}

// Slots 0 to 30 are open to definitions, since slot 31 is the text index's. With a primary
// definition 31 fit, one in slot 0 and 30 behind it. Without one the default primary takes slot 0,
// so 30 secondary indexes fit and a 31st is refused.
TEST_F(TableCreation, DefinitionCountsAreCheckedBeforeTheArraysAreFilled) {
    struct TCase {
        const char* what;
        int fields;
        int indexes;
        bool primaryFirst;
        int keyFields;
        Word code;
    };
    // The last case has 140 fields so that the key names F1 to F129 exist and the length of the
    // key is what gets refused.
    const TCase cases[] = {
        {"1024 fields", 1024, 0, false, 1, 0},
        {"1025 fields", 1025, 0, false, 1, VANTOR_FLDLIMIT},
        {"31 indexes, primary first", 40, 31, true, 1, 0},
        {"32 indexes, primary first", 40, 32, true, 1, VANTOR_INDEXLIMIT},
        {"30 secondary indexes", 40, 30, false, 1, 0},
        {"31 secondary indexes", 40, 31, false, 1, VANTOR_INDEXLIMIT},
        {"129 key fields", 140, 1, false, 129, VANTOR_INDEXLIMIT},
    };
    int n = 0;
    for (const TCase& c : cases) {
        TVANTORTable& table = NewTable("limits" + std::to_string(++n));
        for (int f = 1; f <= c.fields; ++f)
            table.FieldDefs().Add("F" + std::to_string(f), ftSmallint);
        for (int i = 0; i < c.indexes; ++i) {
            // The first key field moves with the index number: for i = 6 and one key field, k + i
            // % 5 + 1 is 2, so the key is F2. For i = 0 and 129 key fields the list runs from F1
            // to F129.
            AnsiString keys;
            for (int k = 0; k < c.keyFields; ++k)
                keys += (k ? ";F" : "F") + std::to_string(k + i % 5 + 1);
            const bool primary = c.primaryFirst && i == 0;
            table.IndexDefs().Add(primary ? "" : "Index" + std::to_string(i), keys,
                                  primary ? TIndexOptions{ixPrimary, ixUnique} : TIndexOptions{});
        }
        EXPECT_EQ(EngineCode([&] { table.CreateTable(); }), c.code) << c.what;
        // A refusal must not leave a table behind, so the table may exist just when the code is 0.
        EXPECT_EQ(table.GetExists(), c.code == 0) << c.what;
    }
}

TEST_F(TableCreation, ASecondPrimaryDefinitionIsRefusedWherePrimariesStand) {
    // The two primaries stand together at the front, together at the end, or with a secondary
    // index between them. The key field A is valid throughout, so the second primary is the reason
    // for the refusal.
    const std::vector<std::vector<bool>> layouts = {{true, true, false}, {false, true, true}, {false, true, false, true}};
    int n = 0;
    for (const std::vector<bool>& primaries : layouts) {
        TVANTORTable& table = NewTable("primaries" + std::to_string(++n));
        table.FieldDefs().Add("A", ftInteger);
        table.FieldDefs().Add("B", ftInteger);
        // One branch of the conditional runs per definition, so i numbers both kinds in one
        // sequence: the layout true, true, false gives P0, P1 and S2.
        int i = 0;
        for (bool primary : primaries)
            table.IndexDefs().Add(primary ? "P" + std::to_string(i++) : "S" + std::to_string(i++), "A",
                                  primary ? TIndexOptions{ixPrimary} : TIndexOptions{});
        EXPECT_EQ(ErrorText([&] { table.CreateTable(); }), "Only one primary index allowed per table");
        EXPECT_FALSE(table.GetExists());
    }
}

TEST_F(TableCreation, CreationErrors) {
    TVANTORTable& table = NewTable("twice");
    table.FieldDefs().Add("A", ftInteger);
    table.CreateTable();
    EXPECT_EQ(EngineCode([&] { table.CreateTable(); }), VANTOR_TABLEEXISTS);
    table.IndexDefs().Clear();
    TVANTORTable& other = NewTable("badindex");
    other.FieldDefs().Add("A", ftInteger);
    other.IndexDefs().Add("ByB", "B", {});
    EXPECT_EQ(ErrorText([&] { other.CreateTable(); }), "Field 'B' not found");
    // The open state is tested ahead of the files: the table exists here too, yet the answer is
    // about the open dataset and not the table-exists error of the second call above.
    table.Open();
    EXPECT_EQ(ErrorText([&] { table.CreateTable(); }), "Cannot perform this operation on an open dataset");
}

TEST_F(TableCreation, IndexesAddedAndDeletedOnOpenAndClosedTables) {
    TVANTORTable& people = OpenPeople();
    people.Close();
    // Descending without descending fields makes every key field descend; RecordID by its number.
    people.AddIndex("ByAmountDown", "Amount;RecordID", {ixDescending});
    // Amount is field 3 and RecordID is stored as 65535, both marked d. The index takes slot 2,
    // the last one in use, so its line is the last.
    std::vector<std::string> lines = ReadBack("people");
    EXPECT_EQ(lines.back(), "I 2|ByAmountDown|1|0|0|0|0|3d,65535d");
    people.SetExclusive(true);
    people.Open();
    for (int i = 1; i <= 4; ++i)
        AddPerson(people, i, "P" + std::to_string(i), 10.0 * i);
    people.SetIndexName("ByAmountDown");
    // IDs 1 to 4 have the amounts 10 to 40, so the descending index returns the IDs backwards.
    EXPECT_EQ(IDs(people), (std::vector<int>{4, 3, 2, 1}));
    // The lower-case name finds ByAmountDown, so index names match without regard to case. The
    // index is active at this moment, and the component has to move to another order when it goes.
    people.DeleteIndex("byamountdown");
    EXPECT_EQ(people.GetIndexName(), "") << "the deleted active index gives way to the primary";
    EXPECT_EQ(IDs(people), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(EngineCode([&] { people.DeleteIndex("Nope"); }), VANTOR_INVALIDINDEXNAME);
    people.DeleteAllIndexes();
    people.IndexDefs().Update();
    EXPECT_EQ(people.IndexDefs().Count(), 1);
}

TEST_F(TableCreation, AddingAUniqueIndexOverDuplicatesAsksOnDataLost) {
    TVANTORTable& people = OpenPeople();
    people.Close();
    people.SetExclusive(true);
    people.Open();
    // The names become Same, Other2, Same and Other4, so one record stands in the way of a unique
    // index over Name.
    for (int i = 1; i <= 4; ++i)
        AddPerson(people, i, i % 2 ? "Same" : "Other" + std::to_string(i), i);
    struct TCase {
        bool assigned;
        bool continueWork;
        Word code;
        int records;
    };
    // The cases share one table, so their order matters. The two refusals must leave 4 records and
    // no index, or the next AddIndex of the same name would start from another state. The accepted
    // loss comes last because it removes one of the two Same records and keeps the index.
    const TCase cases[] = {{false, true, VANTOR_KEYVIOL, 4}, {true, false, VANTOR_KEYVIOL, 4}, {true, true, 0, 3}};
    for (const TCase& c : cases) {
        std::vector<AnsiString> causes;
        std::vector<Word> progress;
        // The handlers refer to this round's vectors, so both are set anew before AddIndex can
        // call them. In the first case OnDataLost stays null, which has the same effect as a
        // handler that answers no.
        people.OnDataLost = nullptr;
        if (c.assigned)
            people.OnDataLost = [&](TObject*, TDataLossCause cause, const AnsiString&, bool& go, bool&) {
                causes.push_back(cause == dlKeyViolation ? "key" : "other");
                go = c.continueWork;
            };
        people.OnIndexProgress = [&](TObject*, Word percent) { progress.push_back(percent); };
        EXPECT_EQ(EngineCode([&] { people.AddIndex("UniqueName", "Name", {ixUnique}); }), c.code);
        EXPECT_EQ(causes.size(), c.assigned ? 1u : 0u);
        EXPECT_EQ(people.RecordCount(), c.records);
        EXPECT_EQ(!progress.empty() && progress.back() == 100, c.code == 0);
    }
}

TEST_F(TableCreation, AlteringKeepsDataByFieldNumberAndNumbersNewFieldsAfterTheLargest) {
    TVANTORTable& people = OpenPeople();
    for (int i = 1; i <= 3; ++i) {
        AddPerson(people, i, "P" + std::to_string(i), i * 1.5);
        people.Edit();
        // Born gets a value in each record so that dropping it loses real data, and so that a
        // value wrongly carried over into Note would show.
        people.FieldByName("Born")->SetAsDateTime(EncodeDate(2000, 1, i));
        people.Post();
    }
    people.Close();
    TVANTORFieldDefs& fields = people.FieldDefs();
    // Clearing the mark lets Update take the definitions from the stored table again, so that they
    // carry the field numbers by which the old data is found.
    fields.SetUpdated(false);
    fields.Update();
    TVANTORIndexDefs& indexes = people.IndexDefs();
    indexes.SetUpdated(false);
    indexes.Update();
    // Name becomes FullName and moves first, Born goes, Note is new; the name index follows the rename.
    static_cast<TVANTORFieldDef*>(fields.Find("Name"))->SetName("FullName");
    // Moving a definition changes where the field is stored, not which data belongs to it: Name
    // goes from field 2 to 1 and ID from 1 to 2, and their values must go with them.
    fields.Find("FullName")->SetIndex(0);
    fields.Delete(fields.Find("Born")->Index());
    fields.Add("Note", ftString, 20);
    indexes.Find("ByName")->SetFields("FullName");
    std::vector<TDataLossCause> losses;
    int progressCalls = 0;
    people.OnDataLost = [&](TObject*, TDataLossCause cause, const AnsiString&, bool& go, bool&) {
        losses.push_back(cause);
        go = true;
    };
    people.OnAlterProgress = [&](TObject*, Word) { ++progressCalls; };
    people.AlterTable(0, 2, 0);
    EXPECT_GT(progressCalls, 0);

    const std::vector<std::string> lines = ReadBack("people");
    // Ends the test when fewer than four lines came back, because lines[0] to lines[3] are read
    // next.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 13), "F 1|FullName|");
    EXPECT_EQ(lines[1].substr(0, 7), "F 2|ID|");
    EXPECT_EQ(lines[2].substr(0, 11), "F 3|Amount|");
    EXPECT_EQ(lines[3].substr(0, 9), "F 4|Note|");
    people.Open();
    // P1, P2 and P3 sort in the order of their numbers, so under ByName the loop counter gives the
    // expected values. It also shows that the index works over the renamed field.
    people.SetIndexName("ByName");
    people.First();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(people.FieldByName("FullName")->AsString(), "P" + std::to_string(i));
        EXPECT_EQ(people.FieldByName("ID")->AsInteger(), i);
        EXPECT_DOUBLE_EQ(people.FieldByName("Amount")->AsFloat(), i * 1.5);
        // Numbered after the largest, the new field does not take the dropped field's values.
        EXPECT_TRUE(people.FieldByName("Note")->IsNull());
        people.Next();
    }
    EXPECT_EQ(people.GetUserMajorVersion(), 2);
    EXPECT_EQ(ErrorText([&] { people.AlterTable(); }), "Cannot perform this operation on an open dataset");
    people.Close();
}

TEST_F(TableCreation, InformationOfAClosedTable) {
    TVANTORTable& nameless = NewTable("");
    EXPECT_FALSE(nameless.GetExists());
    EXPECT_EQ(nameless.Database(), nullptr) << "no database is opened for a table without name";

    TVANTORTable& people = OpenPeople();
    EXPECT_TRUE(people.GetExists());
    EXPECT_EQ(people.GetPhysicalRecordCount(), 0);
    AddPerson(people, 1, "A", 1);
    EXPECT_EQ(people.GetPhysicalRecordCount(), 1);
    EXPECT_GT(people.GetTableSize(), 0);
    EXPECT_EQ(people.GetFullTableName(), database->Directory() + "\\people");
    EXPECT_EQ(ErrorText([&] { people.RenameTable("persons"); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(people.TableName(), "people");
    people.Close();
    // GetTableSize needs an open table, unlike the version calls below, which answer for a closed
    // one.
    EXPECT_EQ(ErrorText([&] { people.GetTableSize(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(people.GetUserMajorVersion(), 0);
    EXPECT_EQ(people.GetVersionNum(), "4.00");
    // The rename takes the files and the component along together: TableName follows, the same
    // record is found on opening, and another component sees nothing under the old name.
    people.RenameTable("persons");
    EXPECT_EQ(people.TableName(), "persons");
    EXPECT_TRUE(people.GetExists());
    EXPECT_FALSE(NewTable("people").GetExists());
    people.Open();
    EXPECT_EQ(IDs(people), std::vector<int>{1});
    people.Close();
    people.DeleteTable();
    EXPECT_FALSE(people.GetExists());
    // DeleteTable does not pass over missing files, so a second call ends in the operating
    // system's not-found error.
    EXPECT_EQ(EngineCode([&] { people.DeleteTable(); }), VANTOR_OSENOENT);
}

TEST_F(TableCreation, FullTextSettingsAndStopWords) {
    TVANTORTable& table = NewTable("words");
    table.FieldDefs().Add("Text", ftMemo);
    TStringList stopWords;
    stopWords.Add("and");
    stopWords.Add("the");
    table.CreateTable(0, 1, 0, false, "", "", 4096, 512, -1, "Text", &stopWords, " ,.", "-");
    TStrings& words = table.GetTextIndexStopWords();
    // Text() ends the last word with CR LF as well, so two words give two line ends.
    EXPECT_EQ(words.Text(), "and\r\nthe\r\n");
    EXPECT_EQ(&table.GetTextIndexStopWords(), &words) << "the same list every time";
    EXPECT_EQ(table.GetTextIndexSpaceChars(), " ,.");
    EXPECT_EQ(table.GetTextIndexIncludeChars(), "-");
}

TEST_F(TableCreation, ADesignedInMemoryTableLivesWhileItIsOpen) {
    // Declared here and not taken from NewTable, because it has to belong to the database named
    // Memory.
    TVANTORTable table;
    table.SetDatabaseName("Memory");
    table.SetTableName("designed");
    table.SetDesigning(true);
    EXPECT_EQ(ErrorText([&] { table.Open(); }),
              "You must define at least one field before you can open an in-memory table at design-time");
    table.FieldDefs().Add("A", ftInteger);
    // In design mode Open makes the table from the definitions, so no CreateTable comes before it,
    // and Close removes the table again.
    table.Open();
    EXPECT_TRUE(table.Active());
    table.Close();
    EXPECT_FALSE(table.GetExists());
    // At run time nothing is made.
    table.SetDesigning(false);
    // The definitions are still present, but with design mode off Open makes no table from them
    // and fails.
    EXPECT_NE(EngineCode([&] { table.Open(); }), 0);
}

} // namespace
