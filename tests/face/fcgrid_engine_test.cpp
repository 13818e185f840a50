// The themed grid over an engine table in a database folder the test makes: layout, scrolling, editing,
// appending, deleting and the locator, as over a client dataset; and the record combo's second cursor on
// an engine table.

#include "face_fixture.h"
#include "stage.h"

#include "../engine/access/access_support.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"
#include "platform/dataset/client_dataset.h"

namespace {

// Runs the grid and the record combo against a real engine table instead of a client dataset. For
// each test the fixture creates a database in a temporary folder, fills a people table with twelve
// records and links it to a data source and an empty stage. The tests put their controls on that
// stage, drive them with simulated keys and read the result back from the table. Teardown goes in
// the opposite order, so that nothing is freed while something built on it remains.
class GridEngineTest : public FaceTest {
protected:
    // GoogleTest calls this once, before the first test of the suite, so the engine is configured
    // before any SetUp opens a database.
    static void SetUpTestSuite() { access_test::ConfigureEngine(); }
    void SetUp() override {
        FaceTest::SetUp();
        // GoogleTest builds a new fixture object for each test, so the counter is static to keep
        // counting: the databases are named GridTest1, GridTest2 and so on.
        static int counter = 0;
        database = std::make_unique<TVANTORDatabase>();
        database->SetDatabaseName("GridTest" + std::to_string(++counter));
        database->SetDirectory(folder.Path());
        database->Open();
        TDataCursor cursor(*database->Handle());
        cursor.SetTableName("people");
        cursor.Exclusive = true;
        TTableStructure structure = access_test::PeopleStructure();
        cursor.CreateTable(structure, false, false);
        table = std::make_unique<TVANTORTable>();
        table->SetDatabaseName(database->DatabaseName());
        table->SetTableName("people");
        table->Open();
        const char* names[] = {"Ann Baker", "Bob Carter", "Cleo Dunn", "Dan Evans", "Eve Fox", "Fay Grant"};
        // Six names over twelve records means each name occurs twice: "Eve Fox" has the IDs 5 and
        // 11. IDs run from 1 to 12 in the order of appending, which lets the tests use them as
        // positions.
        for (int i = 0; i < 12; ++i) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(i + 1);
            table->FieldByName("Name")->SetAsString(names[i % 6]);
            table->FieldByName("Amount")->SetAsFloat(10.0 * (i + 1));
            table->Post();
        }
        // Appending leaves the table on its last record, and the tests count their steps from ID
        // 1.
        table->First();
        source = std::make_unique<TDataSource>(nullptr);
        source->SetDataSet(table.get());
        stage = std::make_unique<TStage>(nullptr);
        stage->SetBounds(0, 0, 500, 300);
    }
    void TearDown() override {
        // The controls go first, then the source they use, the table behind it and the database.
        stage.reset();
        source.reset();
        table.reset();
        database.reset();
        FaceTest::TearDown();
    }
    int ID() const { return table->FieldByName("ID")->AsInteger(); }
    // Declared first and so destroyed last, after the objects that keep files in it.
    access_test::TTempFolder folder;
    std::unique_ptr<TVANTORDatabase> database;
    std::unique_ptr<TVANTORTable> table;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TStage> stage;
};

} // namespace

TEST_F(GridEngineTest, AGridOverAnEngineTableScrollsEditsAppendsDeletesAndLocates) {
    auto* g = stage->Put<TfcDbGrid>(8, 8, 420, 200);
    g->SetDataSource(source.get());
    stage->Show();
    g->SetFocus();
    EXPECT_EQ(g->ColCount(), 1 + 4);
    EXPECT_EQ(g->ColWidths(0), 11);
    // One row is the title. The loop below ends on record visible + 3, so the grid must show at
    // most nine records: Down on the last of the twelve would start a new one.
    const int visible = g->RowCount() - 1;
    ASSERT_GT(visible, 2);
    for (int i = 0; i < visible + 2; ++i)
        SimulateKey(g, VK_DOWN);
    EXPECT_EQ(ID(), visible + 3);
    EXPECT_EQ(g->Row(), visible); // the grid scrolled; the current row is the last one shown
    SimulateKey(g, VK_HOME, ssCtrl);
    EXPECT_EQ(ID(), 1);

    // Edit through the in-place editor.
    g->SetSelectedIndex(1);
    g->ShowEditor();
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
    g->InplaceEditor()->SelectAll();
    SimulateText(g->InplaceEditor(), "Zoe Young");
    SimulateKey(g->InplaceEditor(), VK_RETURN);
    table->Post();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Zoe Young");

    // Append after the last record with Down, then delete it with Ctrl+Delete.
    SimulateKey(g, VK_END, ssCtrl);
    // Down on the last record opens a new one in insert state, and posting it brings the count to
    // 13.
    SimulateKey(g, VK_DOWN);
    EXPECT_EQ(table->State(), dsInsert);
    table->FieldByName("ID")->SetAsInteger(99);
    table->Post();
    EXPECT_EQ(table->RecordCount(), 13);
    ClearTestAnswers();
    // The box opens while the key is being handled, so its answer must be waiting beforehand.
    AnswerNextMessageBox(IDOK);
    SimulateKey(g, VK_DELETE, ssCtrl);
    EXPECT_EQ(table->RecordCount(), 12);
    EXPECT_NE(Boxes().at(0).find("Delete record?"), AnsiString::npos);

    // The locator finds on the current string column; not found leaves the record.
    g->SetOptions(g->Options() & ~TfcGridOptions(goEditing));
    auto* locator = stage->Put<TEdit>(8, 220, 120, 22);
    g->WLocator(locator);
    g->SetSelectedIndex(1);
    // Setting the text is enough to start the search, and case is ignored. The name is checked
    // instead of the ID because two records carry it.
    locator->SetText("eve");
    EXPECT_EQ(table->FieldByName("Name")->AsString(), "Eve Fox");
    const int at = ID();
    locator->SetText("xq");
    EXPECT_EQ(ID(), at);
}

TEST_F(GridEngineTest, TheRecordCombosSecondCursorOnAnEngineTableLeavesTheSourceWhereItWas) {
    // The owner frees the dataset and the source when the test ends.
    TComponent owner;
    auto* pupils = new TClientDataSet(&owner);
    pupils->FieldDefs().Add("PersonID", ftInteger, 0);
    pupils->CreateDataSet();
    pupils->AppendRecord({Variant(2)});
    auto* src = new TDataSource(&owner);
    src->SetDataSet(pupils);
    auto* combo = stage->Put<TfcDbRecordCombo>(20, 20, 160, 22);
    combo->SetDataSource(src);
    combo->SetDataField("PersonID");
    combo->SetKnopkaKind(knopPickRecord);
    combo->WPkRecoDataSet(table.get());
    combo->PkRecoIndexFieldName = "ID";
    combo->PkRecoFields = "Name";
    stage->Show();
    combo->SetFocus();
    // The table stands on ID 1 while the field holds 2, so a list sharing the table's cursor would
    // visibly move it.
    table->First();
    combo->DropDown();
    ASSERT_TRUE(combo->Dropped());
    TDataSet* list = combo->ListDataSet();
    ASSERT_NE(list, table.get());
    // The list opens on the record the field refers to; one Down then picks ID 3.
    EXPECT_EQ(list->FieldByName("ID")->AsInteger(), 2);
    SimulateKey(combo, VK_DOWN);
    SimulateKey(combo, VK_RETURN);
    EXPECT_EQ(pupils->FieldByName("PersonID")->AsInteger(), 3);
    EXPECT_EQ(ID(), 1);
}
