// The common-tables module: the nine tables made on a first start with their exact structure, the
// question when some are missing, opening modes and views, and the lists rebuilt from the rows.

#include <filesystem>

#include "common_fixture.h"
#include "data/dat.h"
#include "data/dat_fields.h"
#include "foundation/fn_settings.h"

namespace data_test {
namespace {

// A Size of 0 means that the size is not compared, as for numbers, memos and other types declared
// without a length.
struct TExpectedField {
    const char* Name;
    TFieldType Type;
    int Size;
    const char* Label;
};

// A table without an index of its own gets the engine's primary index on the record number.
struct TExpectedIndex {
    // The name is compared only for an index that is not primary; for a primary one it merely
    // labels a failure. Fields and options are compared for both kinds.
    const char* Name;
    const char* Fields;
    TIndexOptions Options;
};

struct TExpectedTable {
    const char* Table;
    std::vector<TExpectedField> Fields;
    std::vector<TExpectedIndex> Indexes;
};

// Both rates tables share this structure. The order counts, because the fields are compared by
// position.
std::vector<TExpectedField> RateFields() {
    return {{"Postcode", ftString, 10, "Postcode"},
            {"Lesn_Midweek", ftCurrency, 0, "Lesson Midweek Rate"},
            {"Lesn_Weekend", ftCurrency, 0, "Lesson Weekend Rate"},
            {"Test_Midweek", ftCurrency, 0, "Test Midweek Rate"},
            {"Test_Weekend", ftCurrency, 0, "Test Weekend Rate"},
            {"Plus_Midweek", ftCurrency, 0, "Pass Plus Midweek Rate"},
            {"Plus_Weekend", ftCurrency, 0, "Pass Plus Weekend Rate"}};
}

// The tables stand in the order of DMC->Tables(), since the structure test pairs the two lists by
// position. A new common table has to be entered at the same place in both.
const std::vector<TExpectedTable>& Expected() {
    static const std::vector<TExpectedTable> tables = {
        {"Postcodes",
         {{"PostCode", ftString, 10, "Postcode"},
          {"County", ftString, 30, "County"},
          {"Town", ftString, 30, "Town"},
          {"Street", ftString, 37, "Street"},
          {"ID", ftAutoInc, 0, "ID"}},
         {{"Index1", "PostCode;County;Town;Street;ID", {ixPrimary, ixUnique}}}},
        {"Subjects",
         {{"Course", ftString, 50, "Course"},
          {"Abbreviation", ftString, 4, "Abbreviation Code"},
          {"ColorBk", ftInteger, 0, "ColorBk"},
          {"ColorTx", ftInteger, 0, "ColorTx"},
          {"Icon", ftGraphic, 0, "Icon"},
          {"Subject", ftMemo, 0, "Subject"}},
         {{"", "RecordID", {ixPrimary, ixUnique}}}},
        {"TestCentres",
         {{"TestCentre", ftString, 50, "Test Centre"},
          {"Address", ftString, 200, "Address"},
          {"Tel", ftString, 13, "Tel"},
          {"Fax", ftString, 13, "Fax"},
          {"TestTime", ftString, 196, "Test Time"},
          {"Comments", ftMemo, 0, "Comments"}},
         {{"", "RecordID", {ixPrimary, ixUnique}}}},
        {"EmailAccounts",
         {{"AccountName", ftString, 30, "Account Name"},
          {"AccountType", ftSmallint, 0, "Account Type"},
          {"ID", ftAutoInc, 0, "ID"},
          {"Email", ftString, 50, "E-mail Address"},
          {"Host", ftString, 50, "Host Address"},
          {"Port", ftInteger, 0, "Port"},
          {"Timeout", ftInteger, 0, "Timeout"},
          {"Username", ftString, 50, "Username"},
          {"Password", ftString, 150, "Password"},
          {"TLS", ftBoolean, 0, "TLS"},
          {"SSL", ftBoolean, 0, "SSL"},
          {"Tested", ftBoolean, 0, "Tested"},
          {"Default", ftBoolean, 0, "Default"},
          {"WebmailLogin", ftString, 100, "Webmail Login Page"},
          {"Comments", ftMemo, 0, "Comments"}},
         {{"Index1", "AccountName;AccountType;ID", {ixPrimary, ixUnique}}}},
        {"Defaults",
         {{"Name", ftString, 20, "Name"}, {"Value", ftString, 250, "Value"}},
         {{"Index1", "Name", {ixPrimary, ixUnique, ixCaseInsensitive}}}},
        {"rates-postcode-manual", RateFields(), {{"Index1", "Postcode", {ixPrimary, ixUnique, ixCaseInsensitive}}}},
        {"rates-postcode-automatic",
         RateFields(),
         {{"Index1", "Postcode", {ixPrimary, ixUnique, ixCaseInsensitive}}}},
        {"rates-discount-lesson",
         {{"Hours", ftSmallint, 0, "Hours"}, {"Discount", ftCurrency, 0, "Discount"}},
         {{"Index1", "Hours", {ixPrimary, ixUnique}}}},
        {"rates-discount-passplus",
         {{"Hours", ftSmallint, 0, "Hours"}, {"Discount", ftCurrency, 0, "Discount"}},
         {{"Index1", "Hours", {ixPrimary, ixUnique}}}},
    };
    return tables;
}

// What the engine reports of a table file, through a plain table component of its own.
std::unique_ptr<TVANTORTable> Reported(const AnsiString& table) {
    auto t = std::make_unique<TVANTORTable>();
    t->SetSessionName(SESN->GetSessionName());
    t->SetDatabaseName(SESN->DBcommon->DatabaseName());
    t->SetTableName(table);
    t->FieldDefs().Update();
    t->IndexDefs().Update();
    return t;
}

using CommonTablesTest = TCommonTest;

TEST_F(CommonTablesTest, FirstStartAsksOnceAndMakesEveryTableWithItsExactStructure) {
    FirstStart();
    // Comparing the whole list proves that a single question was asked for all the tables
    // together. No name follows the colon, unlike the request for one missing table further down.
    EXPECT_EQ(gate.Requests, std::vector<std::string>{"5:"});
    const auto tables = DMC->Tables();
    ASSERT_EQ(tables.size(), Expected().size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const TExpectedTable& want = Expected()[t];
        SCOPED_TRACE(want.Table);
        EXPECT_EQ(tables[t]->TableName(), want.Table);
        std::unique_ptr<TVANTORTable> reported = Reported(want.Table);
        ASSERT_EQ(reported->FieldDefs().Count(), int(want.Fields.size()));
        // Labels come from the table object's fields.
        ASSERT_TRUE(tables[t]->Open(0)) << LastJixError;
        for (std::size_t f = 0; f < want.Fields.size(); ++f) {
            const TExpectedField& field = want.Fields[f];
            TVANTORFieldDef* def = reported->FieldDefs().Items(int(f));
            EXPECT_EQ(def->Name(), field.Name);
            EXPECT_EQ(def->DataType(), field.Type) << field.Name;
            // Sizes are checked only where one is expected; the engine's own figure for the other
            // types is left out.
            if (field.Size) EXPECT_EQ(def->Size(), field.Size) << field.Name;
            EXPECT_EQ(tables[t]->DataSet()->FieldByName(field.Name)->DisplayLabel(), field.Label);
        }
        ASSERT_EQ(reported->IndexDefs().Count(), int(want.Indexes.size()));
        for (std::size_t i = 0; i < want.Indexes.size(); ++i) {
            TVANTORIndexDef* def = reported->IndexDefs().Items(int(i));
            // The engine keeps its primary index unnamed.
            if (!def->Options().Contains(ixPrimary)) EXPECT_EQ(def->Name(), want.Indexes[i].Name);
            EXPECT_EQ(def->Fields(), want.Indexes[i].Fields);
            EXPECT_EQ(def->Options(), want.Indexes[i].Options) << want.Indexes[i].Name;
        }
        EXPECT_EQ(Dat::GetTableVersion(tables[t]->DataSet()), "0402");
        // Postcodes normally stays open between uses, so it is passed over; the other tables are
        // closed again as soon as they have been checked.
        if (tables[t] != TbZip) tables[t]->CloseTable();
    }
}

TEST_F(CommonTablesTest, FirstStartLeavesPostcodesOpenAndTheBuiltInRowsInPlace) {
    FirstStart();
    EXPECT_NE(TbZip->DataSet(), nullptr);
    for (CTbCommon* table : DMC->Tables())
        if (table != TbZip) EXPECT_EQ(table->DataSet(), nullptr) << table->TableName();
    // Every creation wrote its status line and kept it readable for three steps.
    EXPECT_EQ(StatusLinesWith("Importing Postcodes Table"), 1);
    // Nine tables with three pauses each make 27. A new table or another step in the creation
    // changes this count.
    EXPECT_EQ(Pauses, std::vector<DWord>(27, 150));

    // The built-in rows and the lists built from them.
    ASSERT_TRUE(TbSub->Open(0));
    EXPECT_EQ(Column(TbSub->DataSet(), "Course"), (std::vector<std::string>{"Default", "DNB", "TEST"}));
    // Searched in lower case to show that hilites are found whatever the case of the name.
    THilite* dnb = common.Grid.Hilites.FindHilite("dnb");
    ASSERT_NE(dnb, nullptr);
    EXPECT_EQ(dnb->Abbreviation, "DNB");
    // TColor keeps blue in its highest colour byte, so 0xFF0000 is blue, here with white text, and
    // not red.
    EXPECT_EQ(dnb->Background, TColor(0xFF0000));
    EXPECT_EQ(dnb->Text, TColor(0xFFFFFF));
    // The built-in courses are in the hilites only, so the list of the user's courses is still
    // empty after a first start.
    EXPECT_EQ(common.Grid.Courses.Count(), 0);
    ASSERT_TRUE(TbTst->Open(0));
    EXPECT_EQ(Column(TbTst->DataSet(), "TestCentre"), std::vector<std::string>{"Default"});
    ASSERT_EQ(common.Grid.Centres.Count(), 1);
    EXPECT_EQ(common.Grid.Centres.TestTimes(0), DefaultTestTimes);
    ASSERT_TRUE(TbEma->Open(0));
    EXPECT_EQ(Rows(TbEma->DataSet()), 8);
    for (CTbRates* rates : {TbManu, TbAuto}) {
        ASSERT_TRUE(rates->Open(0));
        EXPECT_EQ(Column(rates->DataSet(), "Postcode"), std::vector<std::string>{"(DEFAULT)"});
    }
    EXPECT_EQ(RatesManu->Defaults[rkLesnMidweek], Currency(23));
    EXPECT_EQ(RatesAuto->Defaults[rkPlusWeekend], Currency(27));
    EXPECT_TRUE(common.Errors.empty());
}

TEST_F(CommonTablesTest, AMissingTableIsNamedAndRefusingLeavesEverythingClosed) {
    FirstStart();
    Restart();
    std::filesystem::remove(CommonFolder() + "TestCentres.dat");
    gate.Requests.clear();
    // One refusal is queued. The second call to VerifyCommonTables finds none left and is
    // accepted, so the same missing table is refused first and made afterwards.
    gate.Answers = {false};
    EXPECT_FALSE(DMC->VerifyCommonTables());
    EXPECT_EQ(gate.Requests, std::vector<std::string>{"1:TestCentres"});
    for (CTbCommon* table : DMC->Tables())
        EXPECT_EQ(table->DataSet(), nullptr) << table->TableName();

    // Accepted, the table is made again with its default centre.
    EXPECT_TRUE(DMC->VerifyCommonTables());
    // Making the table left exclusive use in force, and it is ended here before the table is
    // opened in the ordinary way.
    gate.EndExclusive();
    ASSERT_TRUE(TbTst->Open(0));
    EXPECT_EQ(Column(TbTst->DataSet(), "TestCentre"), std::vector<std::string>{"Default"});
}

TEST_F(CommonTablesTest, AllPresentAsksNothing) {
    FirstStart();
    Restart();
    // The first start made a request of its own, which would otherwise be counted against the
    // second start.
    gate.Requests.clear();
    EXPECT_TRUE(DMC->VerifyCommonTables());
    EXPECT_TRUE(gate.Requests.empty());
    EXPECT_EQ(gate.ExclusiveKind(), ekNone);
}

TEST_F(CommonTablesTest, OpenInTheSameModeOnceAndAnotherModeGetsItsOwnDataset) {
    FirstStart();
    ASSERT_TRUE(TbManu->Open(0));
    TDataSet* plain = TbManu->DataSet();
    ASSERT_TRUE(TbManu->Open(0));
    // The same pointer means that a repeated Open in the same mode keeps the dataset, with its
    // position and any pointers to it. Opening in another mode replaces it, so the code below
    // fetches DataSet() again.
    EXPECT_EQ(TbManu->DataSet(), plain);
    EXPECT_EQ(plain->FindField("County"), nullptr);

    // The rates editor's mode adds the towns and counties of the postcodes.
    ASSERT_TRUE(TbZip->AppendNew(true));
    TbZip->PostCode->SetAsString("AB12");
    TbZip->County->SetAsString("Aberdeenshire");
    TbZip->Town->SetAsString("Aberdeen");
    ASSERT_TRUE(TbZip->Post(true)) << LastJixError;
    ASSERT_TRUE(TbManu->Open(1));
    TDataSet* editor = TbManu->DataSet();
    ASSERT_TRUE(TbManu->AppendNew(true));
    // The post turns this into AB12, which is what lets the row match the postcode added above and
    // show its town and county.
    TbManu->Postcode->SetAsString("ab12");
    ASSERT_TRUE(TbManu->Post(true)) << LastJixError;
    ASSERT_TRUE(editor->Locate("Postcode", Variant(AnsiString("AB12")), TLocateOptions()));
    EXPECT_EQ(editor->FieldByName("Town")->AsString(), "Aberdeen");
    EXPECT_EQ(editor->FieldByName("County")->AsString(), "Aberdeenshire");
}

TEST_F(CommonTablesTest, AShownTableStaysOpenAndItsChangesReachTheListsWhenTheViewCloses) {
    FirstStart();
    TbAuto->OpenView(1);
    EXPECT_EQ(DMC->DsAuto->DataSet(), TbAuto->DataSet());
    // Closing has no effect while a view shows the table, so code that opens a table briefly and
    // closes it again cannot take it away from its window.
    TbAuto->CloseTable();
    ASSERT_NE(TbAuto->DataSet(), nullptr);
    ASSERT_TRUE(TbAuto->AppendNew(true));
    TbAuto->Postcode->SetAsString("LS1");
    // The raw value counts ten-thousandths, so 301200 is 30.12, clearly different from the default
    // of 24.
    TbAuto->Rates[rkLesnMidweek]->SetAsCurrency(Currency::FromRaw(301200));
    ASSERT_TRUE(TbAuto->Post(true)) << LastJixError;
    EXPECT_TRUE(TbAuto->ChangedSinceShown());
    AnsiString postcode = "LS1 4AP";
    // The post changes the row and marks the table as changed, but the rates in memory wait for
    // CloseView. Until then the lookup still answers with the default.
    EXPECT_EQ(RatesAuto->LessonMidweek(postcode), Currency(24)) << "not before the window closes";

    TbAuto->CloseView();
    EXPECT_EQ(TbAuto->DataSet(), nullptr);
    EXPECT_EQ(DMC->DsAuto->DataSet(), nullptr);
    // The lookup above replaced the postcode with its own result, so it has to be set again before
    // the next one.
    postcode = "LS1 4AP";
    EXPECT_EQ(RatesAuto->LessonMidweek(postcode), Currency::FromRaw(301200));
    EXPECT_EQ(postcode, "LS1");

    // Postcodes stays open around its views.
    TbZip->OpenView(0);
    EXPECT_EQ(DMC->DsZip->DataSet(), TbZip->DataSet());
    TbZip->CloseView();
    EXPECT_NE(TbZip->DataSet(), nullptr);
    EXPECT_EQ(DMC->DsZip->DataSet(), nullptr);
}

TEST_F(CommonTablesTest, CloseAllEmptiesTheRatesAndDiscounts) {
    FirstStart();
    ASSERT_TRUE(DMC->OpenAll());
    ASSERT_TRUE(TbDiscLsn->AppendNew(true));
    TbDiscLsn->Hours->SetAsInteger(600);
    ASSERT_TRUE(TbDiscLsn->Post(true));
    TbDiscLsn->LoadMemoryLists();
    EXPECT_EQ(Discount_Lesn->Count(), 1);
    // Added to the list in memory only, without a row in the table, so the count of zero below
    // shows that CloseAll clears the list itself.
    RatesManu->AddPostcode("AB", {});
    DMC->CloseAll();
    EXPECT_EQ(Discount_Lesn->Count(), 0);
    EXPECT_EQ(RatesManu->Count(), 0);
    for (CTbCommon* table : DMC->Tables())
        EXPECT_EQ(table->DataSet(), nullptr);
}

TEST_F(CommonTablesTest, ANewFolderIsMadeWhenTheCurrentOneHoldsTables) {
    // A copy is needed because PrepareCommonFolder may change CommonTables itself.
    const AnsiString original = CommonTables;
    EXPECT_TRUE(DMC->PrepareCommonFolder());
    EXPECT_EQ(CommonTables, original) << "an empty folder is used as it is";
    FirstStart();
    // The files remain after closing, and it is their presence that calls for another folder. The
    // new name is the old one with (2) added; the folder is made at once and its path is stored in
    // the settings.
    DMC->CloseAll();
    EXPECT_TRUE(DMC->PrepareCommonFolder());
    EXPECT_EQ(CommonTables, original + "(2)");
    EXPECT_TRUE(std::filesystem::is_directory(std::string(CommonTables)));
    EXPECT_EQ(Lif->rStr("dir", "Common Tables", ""), CommonTables);
}

TEST_F(CommonTablesTest, FieldsCarryTheirLimitsAndItems) {
    FirstStart();
    ASSERT_TRUE(DMC->OpenAll());
    // Money fields of the rates and discounts: 0 to 9999.
    for (CTbRates* rates : {TbManu, TbAuto})
        for (TCurrencyField* rate : rates->Rates) {
            EXPECT_EQ(rate->MinValue(), 0);
            EXPECT_EQ(rate->MaxValue(), 9999);
        }
    EXPECT_EQ(TbDiscLsn->Discount->MaxValue(), 9999);
    EXPECT_EQ(TbDiscLsn->Hours->MinValue(), 0);
    // Despite its name the field holds minutes: 5940 is 99 hours of 60 minutes.
    EXPECT_EQ(TbDiscLsn->Hours->MaxValue(), 5940);
    // The empty first item shifts the rest by one, so position 1 is SMTP, the account type the
    // presets are stored with.
    EXPECT_EQ(TbEma->AccountType->Items().Text(), "\r\nSMTP\r\nPOP3\r\nIMAP\r\n");
    EXPECT_EQ(TbEma->TLS->DisplayValues(), "Yes;No");
    EXPECT_EQ(TbEma->Tested->DisplayValues(), "Yes;No");
    // The part after the semicolon is shown for false. Here it is a blank, so only the default
    // account shows a word in that column.
    EXPECT_EQ(TbEma->Default->DisplayValues(), "Yes; ");
    EXPECT_EQ(TbEma->Port->MaxValue(), 0) << "no range";
    // The engine stores the colour as a plain integer; the table object has to supply the colour
    // field class on top of it.
    EXPECT_NE(dynamic_cast<TColorField*>(TbSub->ColorBk), nullptr);
    DMC->CloseAll();
}

TEST_F(CommonTablesTest, CreatedForARestoreTheTablesStayEmpty) {
    // Creates the tables without asking, leaves every one open, and adds no built-in rows. Rows
    // restored later would otherwise meet a second Default, DNB or TEST.
    ASSERT_TRUE(DMC->CreateCommonTables()) << LastJixError;
    EXPECT_TRUE(gate.Requests.empty());
    for (CTbCommon* table : DMC->Tables()) {
        ASSERT_NE(table->DataSet(), nullptr) << table->TableName();
        EXPECT_EQ(Rows(table->DataSet()), 0) << table->TableName();
    }
    DMC->CloseAll();
    for (const TExpectedTable& want : Expected())
        EXPECT_TRUE(Dat::TableExists(AnsiString(CommonFolder()) + want.Table)) << want.Table;
    // A table that exists is not made again: the creation fails with its code and the table stays.
    EXPECT_FALSE(TbZip->CreateTableFile());
    EXPECT_EQ(common.Errors, std::vector<AnsiString>{"C-1010"});
    DMC->CloseAll();
    ASSERT_TRUE(TbZip->Open(0)) << LastJixError;
}

TEST_F(CommonTablesTest, ReloadRebuildsTheListsAfterAnotherComputersChange) {
    FirstStart();
    // Another computer adds a test centre.
    std::unique_ptr<TVANTORTable> other = Reported("TestCentres");
    other->Open();
    other->Append();
    other->FieldByName("TestCentre")->SetAsString("Leeds");
    other->FieldByName("TestTime")->SetAsString("09:00\r\n");
    other->Post();
    other->Close();
    EXPECT_EQ(common.Grid.Centres.IndexOf("Leeds"), -1);
    // The table is closed here, so Reload opens it, rebuilds the list and closes it again. Leeds
    // comes after the built-in Default, which gives it index 1.
    TbTst->Reload();
    EXPECT_EQ(common.Grid.Centres.IndexOf("Leeds"), 1);
    EXPECT_EQ(common.Grid.Centres.TestTimes(1), "09:00\r\n");
    EXPECT_EQ(TbTst->DataSet(), nullptr) << "closed again";
    // A shown table stays open and shows the change.
    TbTst->OpenView(0);
    TbTst->Reload();
    EXPECT_NE(TbTst->DataSet(), nullptr);
    TbTst->CloseView();
}

} // namespace
} // namespace data_test
