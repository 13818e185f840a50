// The payments summary on a real diary: payers counted and totalled over a period with both ends
// included, against SQLite's grouping; two pupils of one name kept apart; "No results" for an empty
// period, with no page written; the period remembered on this computer.

#include "data/lessons_fixture.h"
#include "drawn.h"
#include "face/fcedit.h"
#include "face/picture.h"
#include "platform/vcl/testing.h"
#include "money/summary.h"
#include "shell/prnstr.h"
#include "sqlite_copy.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_dates.h"
#include "foundation/ini.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "shell/codeprint.h"
#include "shell/dlg_progress.h"

namespace data_test {
namespace {

class PaymentsSummary : public TLessonsTest {
protected:
    void TearDown() override {
        if (lite) sqlite3_close(lite);
        TLessonsTest::TearDown();
    }
    void Franchise(int ovu, TDateTime day, int amount) {
        AnsiString key;
        ASSERT_NE(TbFra->AppendWithID(key, true), 0);
        TbFra->OvuID->SetAsInteger(ovu);
        TbFra->DateField->SetAsDateTime(day);
        TbFra->Payment->SetAsString("Franchise");
        TbFra->Amount->SetAsCurrency(Currency(amount));
        ASSERT_TRUE(TbFra->Post(true));
    }
    sqlite3* lite = nullptr;
    const TDateTime jan1 = EncodeDate(2024, 1, 1), jan31 = EncodeDate(2024, 1, 31);
};

TEST_F(PaymentsSummary, PayersAreCountedOverThePeriodAsSQLiteGroupsThem) {
    const AnsiString amy2 = TbPup->AddPupil("Amy", "Pond");
    AddInvoice(Amy, 0, jan1, Currency(100));
    AddInvoice(Amy, 4, jan31, Currency(-20)); // a refund is one payment with its own amount
    AddInvoice(amy2, 1, EncodeDate(2024, 1, 15), Currency(50));
    AddInvoice(Ben, 0, EncodeDate(2024, 2, 1), Currency(70)); // after the period
    Franchise(7, jan1, 60);
    Franchise(7, jan31, 60);
    Franchise(8, EncodeDate(2024, 1, 10), 45);

    TFSummary w(nullptr);
    w.ePeriod->ChangePeriod(TPeriod{jan1, jan31});
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "payments-summary");
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    money_test::CopyToSqlite(lite, "Invoices", {"SID", "PupSID", "Amount", "InvDate"}, "inv");
    money_test::CopyToSqlite(lite, "Franchise", {"SID", "OvuID", "Amount", "FraDate"}, "fra");
    const std::string range = " between " + std::to_string(int(jan1)) + " and " + std::to_string(int(jan31));

    w.SelectBox(false);
    std::vector<TPaySummary> pupils = w.CollectPayments();
    ASSERT_EQ(pupils.size(), 2u) << "two pupils of one name stay two payers";
    EXPECT_EQ(pupils[0].PayName, "Amy Pond");
    EXPECT_EQ(pupils[1].PayName, "Amy Pond");
    std::int64_t sum = 0;
    int count = 0;
    for (const TPaySummary& p : pupils) sum += p.PaySum.Raw(), count += p.PayCount;
    EXPECT_EQ(sum, money_test::SqliteNumber(lite, "select sum(Amount) from inv where InvDate" + range));
    EXPECT_EQ(count, money_test::SqliteNumber(lite, "select count(*) from inv where InvDate" + range));

    w.SelectBox(true);
    std::vector<TPaySummary> instructors = w.CollectPayments();
    ASSERT_EQ(instructors.size(), 2u);
    EXPECT_EQ(instructors[0].PayName, "Bob Baker");
    EXPECT_EQ(instructors[0].PayCount, 2) << "1 and 31 January both count";
    EXPECT_EQ(instructors[0].PaySum.Raw(),
              money_test::SqliteNumber(lite, "select sum(Amount) from fra where OvuID = 7 and FraDate" + range));

    TStringList head;
    head.Add("");
    TPrintStrings text;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    EXPECT_EQ(std::string(head.Strings(0)), "Instructors' Franchise Summary");
    const std::string all = std::string(text.Text());
    EXPECT_NE(all.find("Totals:"), std::string::npos) << all;
    EXPECT_NE(all.find(std::string(ValToMoney(Currency(165)))), std::string::npos) << all;
}

TEST_F(PaymentsSummary, AnEmptyPeriodGivesNoResultsAndThePeriodIsRemembered) {
    {
        TFSummary w(nullptr);
        w.ePeriod->ChangePeriod(TPeriod{jan1, jan31});
        w.SelectBox(true);
        TStringList head;
        TPrintStrings text;
        EXPECT_FALSE(w.FillReport(head, text, ' '));
        EXPECT_TRUE(Boxes.Has("No results"));
        EXPECT_EQ(text.Count(), 0);
        Boxes.Shown.clear();
        w.GenerateHtmlClick(false);
        EXPECT_TRUE(Boxes.Has("No results")) << "no page without payers";
    }
    TFSummary again(nullptr);
    EXPECT_EQ(again.Period().Start, jan1);
    EXPECT_EQ(again.Period().End, jan31);
    {
        // A week of lessons paid in cash holds no invoice and no franchise payment: every link of both
        // boxes says so once, at once, before any print or export dialog.
        TFSummary w(nullptr);
        w.ePeriod->ChangePeriod(TPeriod{kMonday, kMonday + 6});
        for (int day = 0; day < 5; ++day) ASSERT_FALSE(Book(Amy, 600, 60, kMonday + day).empty());
        AddInvoice(Amy, 0, kMonday + 7, Currency(30)); // the next week
        w.Show();
        ProcessPendingEvents();
        int runs = 0;
        MakeMonoPrintRun = [&runs](TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&) {
            ++runs;
            return std::unique_ptr<TMonoPrintRun>();
        };
        for (const auto* links : {&w.OvuLinks, &w.PupLinks})
            for (TfcLink* link : *links) {
                Boxes.Shown.clear();
                SimulateClick(link, 5, 5);
                ProcessPendingEvents();
                EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"No results"}) << link->Name();
            }
        EXPECT_EQ(runs, 0) << "no print dialog for nothing";
        MakeMonoPrintRun = nullptr;
    }
}

// The period box as it opens: not a highlighted bar but a box with its knob that shows its period, or
// asks for one when none is kept; a double click sets the period, which the box then shows in words.
TEST_F(PaymentsSummary, ThePeriodBoxShowsItsPeriodWithItsKnob) {
    TFSummary w(nullptr);
    w.Show();
    ProcessPendingEvents();
    EXPECT_NE(w.ActiveControl(), w.ePeriod) << "the box opens unfocused, not drawn as a highlighted bar";
    EXPECT_EQ(w.ePeriod->KnopkaKind(), knopEllipsis);
    EXPECT_TRUE(money_test::Shows(w.ePeriod, "Double click here to set a period"));
    // Tabbed to, the box still says what it holds.
    w.ePeriod->SetFocus();
    ProcessPendingEvents();
    EXPECT_TRUE(money_test::Shows(w.ePeriod, "Double click here to set a period"));

    OnSelectPeriod = [this](TPeriod& p, const AnsiString&, const AnsiString&, const AnsiString&) {
        p = TPeriod{jan1, jan31};
        return int(mrOk);
    };
    SimulateDblClick(w.ePeriod, 20, 8);
    ProcessPendingEvents();
    OnSelectPeriod = nullptr;
    const AnsiString words = PeriodToStr(TPeriod{jan1, jan31}, dfMedium);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(w.ePeriod->Text(), words);
    EXPECT_FALSE(money_test::Shows(w.ePeriod, "Double click here to set a period"));
    static_cast<TWinControl*>(w.FindComponent("BtnExit"))->SetFocus();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "payments-summary-period");
}

// A print that keeps its title and body instead of printing.
struct TKeptSummary : TMonoPrintRun {
    std::vector<std::string>* Printed;
    explicit TKeptSummary(std::vector<std::string>* printed) : Printed(printed) {}
    TMonoModalResult ExecutePrint() override { return mmrPrint; }
    TMonoModalResult ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult) override {
        Printed->push_back(std::string(head.Count() ? head.Strings(0) : AnsiString()) + ": " +
                           std::to_string(body.Count()) + " lines");
        return mmrCancel;
    }
};

// The output goes by the two boxes' links only: the base's print keys and menu entries do nothing before
// (or after) a box is chosen; a link prints its box's summary, the progress moving on per payer written.
// The period is set through its ellipsis knob.
TEST_F(PaymentsSummary, OnlyTheLinksPrintAndTheProgressMovesPerPayer) {
    Franchise(7, jan1, 60);
    Franchise(7, jan31, 60);
    Franchise(8, EncodeDate(2024, 1, 10), 45);
    AddInvoice(Amy, 0, jan1, Currency(100));
    AddInvoice(Ben, 0, jan1, Currency(80));
    std::vector<std::string> printed;
    MakeMonoPrintRun = [&printed](TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&) {
        return std::make_unique<TKeptSummary>(&printed);
    };
    TFSummary w(nullptr);
    w.Show();
    ProcessPendingEvents();
    for (const Word key : {Word('P'), Word('H'), Word('W'), Word('Q')}) SimulateKey(&w, key, ssCtrl);
    ProcessPendingEvents();
    EXPECT_TRUE(printed.empty()) << printed.front();
    for (TMenuItem* item : {w.expoOnePrint, w.expoOneHTML, w.expoOneMsword, w.expoOneExcel1})
        EXPECT_FALSE(item->Enabled()) << item->Name();

    // The period by its knob.
    EXPECT_EQ(w.ePeriod->KnopkaKind(), knopEllipsis);
    OnSelectPeriod = [this](TPeriod& p, const AnsiString&, const AnsiString&, const AnsiString&) {
        p = TPeriod{jan1, jan31};
        return int(mrOk);
    };
    w.ePeriod->ClickKnopku();
    OnSelectPeriod = nullptr;
    EXPECT_EQ(w.Period().Start, jan1);
    EXPECT_EQ(Lif->rPeriod("Period", "smry", TPeriod{NullDate, NullDate}).End, jan31);

    for (int i = 0; i < 3; ++i) Franchise(7, EncodeDate(2024, 1, 20 + i), 10);
    std::vector<int> positions;
    w.OnPayerWritten = [&positions](int) { positions.push_back(Progress ? Progress->Form()->PBar->Position() : -1); };
    SimulateClick(w.OvuLinks[0], 5, 5);
    ProcessPendingEvents();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("Instructors' Franchise Summary: ", 0), 0u) << printed[0];
    // Six rows read, two payers: each payer moves the bar on by (6 - 2) div 2 = 2.
    EXPECT_EQ(positions, (std::vector<int>{8, 10}));
    MakeMonoPrintRun = nullptr;
}

} // namespace
} // namespace data_test
