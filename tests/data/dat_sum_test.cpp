// Totalling datasets: when passes run, what they add up, what they leave as they found it, and what a
// failing pass puts back.

#include <tuple>

#include "data_fixture.h"
#include "engine/access/vantor_query.h"
#include "foundation/fn_money.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

class TDatSum : public DataTest {
protected:
    // A totalling table of lessons: SID, Minutes (total), Charge (total), Left (balance), Paid (balance).
    TSumVantorTable& Lessons(TEnabledTotals mode, const std::vector<std::pair<int, double>>& rows,
                             const AnsiString& name = "Lessons") {
        TSumVantorTable& table = NewTable<TSumVantorTable>(name);
        New_TStringField(fkData, &table, "SID", "Key", 29);
        New_TStringField(fkData, &table, "Pupil", "Pupil", 10);
        minutes = New_TSumHMTimeField(fkData, &table, "Minutes", "Minutes");
        charge = New_TSumMoneyField(fkData, &table, "Charge", "Charge", 0, 0);
        left = New_TBalanceHMTimeField(fkData, &table, "Left", "Left");
        paid = New_TBalanceMoneyField(fkData, &table, "Paid", "Paid");
        table.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
        EXPECT_TRUE(Dat::CreateTable(&table, 4, 2, "")) << LastJixError;
        table.BeforeSumCalc = [this](TObject*) { ++before; };
        table.AfterSumCalc = [this](TObject*) { ++after; };
        table.WEnabledTotals(mode);
        table.Open();
        int n = 0;
        for (auto [m, money] : rows) {
            ++n;
            table.Append();
            table.FieldByName("SID")->SetAsString("L" + std::to_string(n));
            table.FieldByName("Pupil")->SetAsString(n % 2 ? "Ann" : "Bob");
            minutes->SetAsInteger(m);
            charge->SetAsFloat(money);
            left->SetAsInteger(m);
            paid->SetAsFloat(money);
            table.Post();
        }
        before = after = 0;
        return table;
    }

    TSumHMTimeField* minutes = nullptr;
    TSumMoneyField* charge = nullptr;
    TBalanceHMTimeField* left = nullptr;
    TBalanceMoneyField* paid = nullptr;
    int before = 0, after = 0;
};

TEST_F(TDatSum, DisabledTotalsNeverRun) {
    TSumVantorTable& table = Lessons(etDisabled, {{60, 10}, {30, 5}});
    table.Close();
    table.Open();
    table.Edit();
    minutes->SetAsInteger(90);
    table.Post();
    table.Delete();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1) << "only the close announces its zero totals";
    EXPECT_EQ(table.HMTimeFields().Count(), 0);
    EXPECT_EQ(minutes->Sum(), 0);
}

TEST_F(TDatSum, AutomaticTotalsRunOncePerOpenPostAndDelete) {
    TSumVantorTable& table = Lessons(etAuto, {{60, 10}, {30, 5.25}, {45, 2}});
    table.Close();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1) << "the close announces its zero totals";
    after = 0;
    table.Open();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(table.HMTimeFields().Count(), 2);
    EXPECT_EQ(table.MoneyFields().Count(), 2);
    EXPECT_EQ(minutes->Sum(), 135);
    EXPECT_EQ(minutes->GetSumStr(), "02:15");
    EXPECT_EQ(charge->Sum(), Currency::FromDouble(17.25));
    EXPECT_EQ(charge->GetSumStr(), ValToMoney(Currency::FromDouble(17.25)));

    table.Edit();
    minutes->SetAsInteger(120);
    table.Post();
    EXPECT_EQ(before, 2);
    EXPECT_EQ(minutes->Sum(), 195);
    table.Last();
    table.Delete();
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(minutes->Sum(), 150);
    Dat::Refresh(&table);
    EXPECT_EQ(before, 4);
}

TEST_F(TDatSum, PassKeepsThePositionAndFiresNoScrollEvents) {
    TSumVantorTable& table = Lessons(etManual, {{10, 1}, {20, 2}, {30, 3}});
    table.First();
    table.Next();
    int scrolls = 0;
    table.AfterScroll = [&](TDataSet*) { ++scrolls; };
    table.BeforeScroll = [&](TDataSet*) { ++scrolls; };
    EXPECT_EQ(before, 0) << "manual totals wait for the owner";
    table.CalculateTotals();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(table.FieldByName("SID")->AsString(), "L2");
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(minutes->Sum(), 60);
    // The running balance of each record.
    std::vector<std::string> balances;
    table.First();
    while (!table.Eof()) {
        balances.push_back(left->GetBalanceText() + " " + paid->GetBalanceText());
        table.Next();
    }
    EXPECT_EQ(balances, (std::vector<std::string>{"00:10 " + ValToMoney(Currency(1)), "00:30 " + ValToMoney(Currency(3)),
                                                  "01:00 " + ValToMoney(Currency(6))}));
    EXPECT_TRUE(table.AfterScroll != nullptr);
}

TEST_F(TDatSum, MoneyIsRoundedBeforeItIsAddedButNotInTheBalance) {
    TSumVantorTable& table = Lessons(etAuto, {{0, 0.004}, {0, 0.004}});
    table.Close();
    table.Open();
    EXPECT_EQ(charge->Sum(), Currency());
    EXPECT_EQ(paid->Sum(), Currency::FromDouble(0.008));
    table.Last();
    EXPECT_EQ(paid->GetBalanceText(), ValToMoney(Currency::FromDouble(0.01)));
    // Halves go to the even penny.
    table.Edit();
    charge->SetAsFloat(0.005);
    table.Post();
    EXPECT_EQ(charge->Sum(), Currency());
    table.Edit();
    charge->SetAsFloat(0.015);
    table.Post();
    EXPECT_EQ(charge->Sum(), Currency::FromDouble(0.02));
}

TEST_F(TDatSum, DisabledFieldsHoldAndModes) {
    TSumVantorTable& table = Lessons(etDisabled, {{60, 10}, {30, 5}});
    charge->EnabledTotal = false;
    charge->WSum(Currency(77));
    // Switching to automatic on an open dataset computes at once; the same mode again does nothing.
    table.WEnabledTotals(etAuto);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(minutes->Sum(), 90);
    EXPECT_EQ(table.MoneyFields().Count(), 1) << "the disabled field is not listed";
    EXPECT_EQ(charge->Sum(), Currency(77));
    table.WEnabledTotals(etAuto);
    EXPECT_EQ(before, 1);

    // While held, posts change no total; letting go does not recompute by itself.
    EXPECT_FALSE(Dat::HoltCalculation(&table, true));
    table.First();
    table.Edit();
    minutes->SetAsInteger(0);
    table.Post();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(minutes->Sum(), 90);
    EXPECT_TRUE(Dat::HoltCalculation(&table, false));
    EXPECT_EQ(minutes->Sum(), 90);
    table.CalculateTotals();
    EXPECT_EQ(minutes->Sum(), 30);

    // Switching off keeps the last totals; closing zeroes them.
    EXPECT_EQ(Dat::EnabledTotals(&table, etManual), etAuto);
    EXPECT_EQ(minutes->Sum(), 30);
    table.Close();
    EXPECT_EQ(minutes->Sum(), 0);
    EXPECT_EQ(paid->Sum(), Currency());
    EXPECT_EQ(charge->Sum(), Currency(77));
}

TEST_F(TDatSum, EmptyDatasetGivesZeroTotals) {
    TSumVantorTable& table = Lessons(etAuto, {});
    table.Close();
    before = after = 0;
    table.Open();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(minutes->Sum(), 0);
    EXPECT_EQ(left->GetBalanceText(), "");
}

TEST_F(TDatSum, FiltersAndMastersLimitThePass) {
    TSumVantorTable& table = Lessons(etAuto, {{10, 1}, {20, 2}, {30, 3}});
    table.SetFilter("Pupil = 'Ann'");
    table.SetFiltered(true);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(minutes->Sum(), 40);
    table.SetFiltered(false);
    EXPECT_EQ(minutes->Sum(), 60);

    // A detail follows its master's record and totals the master's rows.
    TClientDataSet pupils;
    New_TStringField(fkData, &pupils, "Name", "Name", 10);
    pupils.CreateDataSet();
    pupils.AppendRecord({Variant("Ann")});
    pupils.AppendRecord({Variant("Bob")});
    pupils.First();
    TDataSource source;
    source.SetDataSet(&pupils);
    table.Close();
    table.AddIndex("ByPupil", "Pupil", {});
    table.Open();
    Dat::ConnectToMaster(&table, "Pupil", &source, "Name");
    EXPECT_EQ(minutes->Sum(), 40);
    const int passes = before;
    pupils.Next();
    EXPECT_EQ(minutes->Sum(), 20);
    EXPECT_EQ(before, passes + 1) << "one pass per master move";
    table.SetMasterSource(nullptr);
}

// Without handlers the pass reads the engine's records straight; with one it stands on every record. Both
// ways give the same totals and balances over the same records.
TEST_F(TDatSum, TotalsAndBalancesAreTheSameWhicheverWayThePassWalks) {
    std::vector<std::pair<int, double>> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({(i * 37) % 300, (i * 113 % 1000) / 100.0 + 0.005 * (i % 3)});
    TSumVantorTable& table = Lessons(etManual, rows);
    // Charges differ from payments on every third row, so that a balance taking the charges off shows it.
    for (table.First(); !table.Eof(); table.Next())
        if (table.RecNo() % 3 == 0) {
            table.Edit();
            charge->SetAsFloat(charge->AsFloat() * 2 + 0.125);
            table.Post();
        }
    auto snapshot = [&] {
        table.CalculateTotals();
        std::vector<std::string> seen{std::to_string(minutes->Sum()), charge->GetSumStr(), left->GetSumStr(),
                                      paid->GetSumStr(), table.FieldByName("SID")->AsString()};
        // The dataset goes on from where it stood.
        table.Next();
        seen.push_back(table.FieldByName("SID")->AsString());
        table.Prior();
        table.First();
        while (!table.Eof()) {
            seen.push_back(left->GetBalanceText() + "|" + paid->GetBalanceText());
            table.Next();
        }
        table.Last();
        table.Prior();
        return seen;
    };
    auto bothWays = [&](const char* what) {
        table.Last();
        table.Prior();
        const std::vector<std::string> straight = snapshot();
        charge->OnSum = [](TField*) {};
        const std::vector<std::string> framework = snapshot();
        charge->OnSum = nullptr;
        EXPECT_EQ(straight, framework) << what;
        // With no handler before the pass either, the records are read without moving the dataset at all.
        TNotifyEvent beforeSum = std::move(table.BeforeSumCalc);
        table.BeforeSumCalc = nullptr;
        table.Last();
        table.Prior();
        const std::vector<std::string> unmoved = snapshot();
        table.BeforeSumCalc = std::move(beforeSum);
        EXPECT_EQ(straight, unmoved) << what;
        // A field taken off a balance, read from the stored records, gives what a handler that takes the
        // field's value off at each record gives.
        paid->LessField = charge;
        const std::vector<std::string> less = snapshot();
        paid->LessField = nullptr;
        paid->OnBalance = [this](TField*, Currency& balance) { balance -= charge->AsCurrency(); };
        const std::vector<std::string> handled = snapshot();
        paid->OnBalance = nullptr;
        EXPECT_EQ(less, handled) << what;
        EXPECT_NE(less, straight) << what;
        EXPECT_GT(straight.size(), 5u) << what;
        // Every record shown has its balance, also where a filter leaves record numbers past the count.
        for (std::size_t i = 5; i < straight.size(); ++i)
            EXPECT_NE(straight[i], "|") << what << " record " << i - 4;
    };
    bothWays("all rows");
    table.SetFilter("Minutes > 100");
    table.SetFiltered(true);
    bothWays("filtered");
    table.SetFiltered(false);
    table.Close();
    table.AddIndex("ByPupil", "Pupil", {});
    table.Open();
    table.SetIndexName("ByPupil");
    table.SetRange({Variant("Bob")}, {Variant("Bob")});
    bothWays("a range");
}

// Sums without balances over a whole table read the rows in the order of the file: keys that run against
// that order, a deleted row and a transaction's own rows; afterwards the dataset walks its index again
// from the record it stood on.
TEST_F(TDatSum, SumsOverTheWholeTableInFileOrderLeaveTheIndexAlone) {
    TSumVantorTable& table = NewTable<TSumVantorTable>("Sums");
    New_TStringField(fkData, &table, "SID", "Key", 29);
    minutes = New_TSumHMTimeField(fkData, &table, "Minutes", "Minutes");
    charge = New_TSumMoneyField(fkData, &table, "Charge", "Charge", 0, 0);
    table.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
    ASSERT_TRUE(Dat::CreateTable(&table, 4, 2, "")) << LastJixError;
    table.WEnabledTotals(etManual);
    table.Open();
    auto append = [&](const char* sid, int m, double money) {
        table.Append();
        table.FieldByName("SID")->SetAsString(sid);
        minutes->SetAsInteger(m);
        charge->SetAsFloat(money);
        table.Post();
    };
    append("L9", 10, 1.25);
    append("L7", 20, 2.5);
    append("L5", 30, 0.125);
    append("L3", 40, 4);
    ASSERT_TRUE(table.Locate("SID", Variant("L5"), {}));
    table.Delete();
    database->StartTransaction();
    append("L1", 50, 5);
    ASSERT_TRUE(table.Locate("SID", Variant("L7"), {}));
    table.CalculateTotals();
    EXPECT_EQ(minutes->Sum(), 120);
    EXPECT_EQ(charge->Sum(), Currency::FromDouble(12.75));
    EXPECT_EQ(table.FieldByName("SID")->AsString(), "L7");
    std::vector<std::string> order;
    for (table.First(); !table.Eof(); table.Next())
        order.push_back(table.FieldByName("SID")->AsString());
    EXPECT_EQ(order, (std::vector<std::string>{"L1", "L3", "L7", "L9"}));
    database->Rollback();
    table.Refresh();
    table.CalculateTotals();
    EXPECT_EQ(minutes->Sum(), 70);
}

// Sums without balances under a filter read the records the filter leaves in the order of the file. They
// must add up exactly the rows a walk of the dataset shows: an expression filter, a record filter whose
// result the cursor keeps, with a range, after a delete, and after another dataset on the same table
// changes which rows pass.
TEST_F(TDatSum, FilteredSumsAddTheRowsTheDatasetShows) {
    TSumVantorTable& table = NewTable<TSumVantorTable>("Filtered");
    New_TStringField(fkData, &table, "SID", "Key", 29);
    New_TStringField(fkData, &table, "Pupil", "Pupil", 10);
    minutes = New_TSumHMTimeField(fkData, &table, "Minutes", "Minutes");
    charge = New_TSumMoneyField(fkData, &table, "Charge", "Charge", 0, 0);
    table.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
    table.IndexDefs().Add("ByPupil", "Pupil", {});
    ASSERT_TRUE(Dat::CreateTable(&table, 4, 2, "")) << LastJixError;
    table.WEnabledTotals(etManual);
    table.Open();
    // Keys that run against the order of the file, three pupils, pennies with halves.
    for (int i = 0; i < 60; ++i) {
        table.Append();
        table.FieldByName("SID")->SetAsString("L" + std::to_string(1000 - i * 7));
        table.FieldByName("Pupil")->SetAsString(i % 3 == 0 ? "Ann" : i % 3 == 1 ? "Bob" : "Cy");
        minutes->SetAsInteger((i * 37) % 300);
        charge->SetAsFloat((i * 113 % 1000) / 100.0 + 0.005 * (i % 3));
        table.Post();
    }
    // What a walk of the dataset adds up, each charge rounded to pennies as the totals round it.
    auto walked = [&] {
        Integer m = 0;
        Currency money;
        int rows = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            m += minutes->AsInteger();
            money += charge->AsCurrency().RoundHalfEven(2);
            ++rows;
        }
        return std::make_tuple(m, money, rows);
    };
    auto check = [&](const char* what, int expectedRows) {
        table.CalculateTotals();
        const auto [m, money, rows] = walked();
        EXPECT_EQ(rows, expectedRows) << what;
        EXPECT_EQ(minutes->Sum(), m) << what;
        EXPECT_EQ(charge->Sum(), money) << what;
    };
    table.SetFilter("Minutes > 100");
    table.SetFiltered(true);
    const int overHundred = std::get<2>(walked());
    ASSERT_GT(overHundred, 10);
    ASSERT_LT(overHundred, 60);
    check("expression filter", overHundred);

    // A record filter with its result kept, on top of the expression.
    table.KeepRecordFilterResult = true;
    table.SetOnFilterRecord([&](TDataSet*, bool& accept) { accept = table.FieldByName("Pupil")->AsString() != "Cy"; });
    table.SetFiltered(false);
    table.SetFiltered(true);
    const int notCy = std::get<2>(walked());
    ASSERT_LT(notCy, overHundred);
    check("record filter", notCy);

    // A delete through the dataset itself.
    table.First();
    table.Delete();
    check("after a delete", notCy - 1);

    // Another dataset on the same table changes a passing row so that it no longer passes, and a failing
    // row so that it does.
    TVANTORTable& other = NewTable<TVANTORTable>("Filtered");
    other.SetName("TbOther");
    other.Open();
    int changed = 0;
    for (other.First(); !other.Eof() && changed < 2; other.Next()) {
        const bool passes = other.FieldByName("Minutes")->AsInteger() > 100 && other.FieldByName("Pupil")->AsString() != "Cy";
        if (changed == 0 && passes) {
            other.Edit();
            other.FieldByName("Minutes")->SetAsInteger(5);
            other.Post();
            ++changed;
        } else if (changed == 1 && !passes && other.FieldByName("Pupil")->AsString() == "Ann") {
            other.Edit();
            other.FieldByName("Minutes")->SetAsInteger(250);
            other.Post();
            ++changed;
        }
    }
    ASSERT_EQ(changed, 2);
    check("after another dataset's edits", notCy - 1);
    other.Close();

    // A range on the pupils' index narrows what the filters leave.
    table.SetIndexName("ByPupil");
    table.SetRange({Variant("Bob")}, {Variant("Bob")});
    const int bobs = std::get<2>(walked());
    ASSERT_GT(bobs, 0);
    ASSERT_LT(bobs, notCy - 1);
    check("a range", bobs);
    table.CancelRange();
    table.SetFiltered(false);
    table.SetOnFilterRecord(nullptr);
    table.KeepRecordFilterResult = false;
}

// Stored money read straight from the records converts exactly as the field converts it, also for values
// whose ten-thousandths lie on or next to a half, where a penny's rounding depends on the last digit.
TEST_F(TDatSum, MoneyReadStraightConvertsAsTheFieldDoes) {
    const double values[] = {0.00505, 0.00515, -0.00505, 0.01505, 0.00015, 0.00025, -0.00035, 2.00045,
                             1234567.00505, -98765.43215, 0.004999999, 0.00005, 1e-9, 4503599627.00505};
    TSumVantorTable& table = NewTable<TSumVantorTable>("Money");
    New_TStringField(fkData, &table, "SID", "Key", 29);
    charge = New_TSumMoneyField(fkData, &table, "Charge", "Charge", 0, 0);
    table.IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
    ASSERT_TRUE(Dat::CreateTable(&table, 4, 2, "")) << LastJixError;
    table.WEnabledTotals(etManual);
    table.Open();
    for (double value : values) {
        table.Append();
        table.FieldByName("SID")->SetAsString("S" + std::to_string(table.RecordCount()));
        charge->SetAsFloat(value);
        table.Post();
        table.CalculateTotals();
        const Currency straight = charge->Sum();
        charge->OnSum = [](TField*) {};
        table.CalculateTotals();
        charge->OnSum = nullptr;
        EXPECT_EQ(straight, charge->Sum()) << "after " << value;
    }
}

TEST_F(TDatSum, FailingPassPutsEverythingBack) {
    TSumVantorTable& table = Lessons(etManual, {{10, 1}, {20, 2}, {30, 3}});
    table.Last();
    int scrolls = 0;
    table.AfterScroll = [&](TDataSet*) { ++scrolls; };
    minutes->OnSum = [](TField* f) {
        if (f->AsInteger() == 20) throw Exception("bad row");
    };
    EXPECT_THROW(table.CalculateTotals(), Exception);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(table.FieldByName("SID")->AsString(), "L3");
    ASSERT_TRUE(table.AfterScroll != nullptr);
    table.First();
    EXPECT_EQ(scrolls, 1) << "the scroll handler is back";
    minutes->OnSum = nullptr;
    table.CalculateTotals();
    EXPECT_EQ(minutes->Sum(), 60);
}

TEST_F(TDatSum, ClientDatasetsAndQueriesTotalToo) {
    TSumClientDataSet client;
    TSumMoneyField* amount = New_TSumMoneyField(fkData, &client, "Amount", "Amount", 0, 0);
    client.WEnabledTotals(etAuto);
    client.CreateDataSet();
    client.AppendRecord({Variant(2.5)});
    client.AppendRecord({Variant(4.0)});
    EXPECT_EQ(amount->Sum(), Currency::FromDouble(6.5));
    client.Delete();
    EXPECT_EQ(amount->Sum(), Currency::FromDouble(2.5));

    Lessons(etDisabled, {{10, 1}, {20, 2}});
    TSumVantorQuery query;
    query.SetDatabaseName(database->DatabaseName());
    query.SetSQLText("select Minutes, Charge from Lessons");
    TSumHMTimeField* total = New_TSumHMTimeField(fkData, &query, "Minutes", "Minutes");
    New_TSumMoneyField(fkData, &query, "Charge", "Charge", 0, 0);
    EXPECT_EQ(query.FieldDefs().Count(), 0) << "a query's fields add no definitions";
    query.WEnabledTotals(etAuto);
    query.Open();
    EXPECT_EQ(total->Sum(), 30);
    query.Close();
    EXPECT_EQ(total->Sum(), 0);
}

TEST_F(TDatSum, TotalsReachTheirControls) {
    Application->Initialize();
    TSumVantorTable& table = Lessons(etAuto, {{90, 10}});
    TForm form(nullptr);
    TLabel label(&form);
    minutes->WSumControl(&label);
    table.Close();
    EXPECT_EQ(label.Caption(), "00:00");
    table.Open();
    EXPECT_EQ(label.Caption(), "01:30");
    minutes->WSumControl(nullptr);
}

} // namespace
