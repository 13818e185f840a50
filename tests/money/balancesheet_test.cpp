// The pupil's balance sheet on a real diary: its rows and order, the totals against SQLite's sums over the
// same rows, the invariants, texts of the cells and the sum bar, minute totals past 32,767, one window per
// pupil, the modal window's commands, the report and the page file name.

#include <filesystem>

#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "money/balancesheet.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "typing.h"
#include "shell/prnstr.h"
#include "sqlite_copy.h"

namespace data_test {
namespace {

class BalanceSheet : public TLessonsTest {
protected:
    void TearDown() override {
        ClearTestAnswers();
        if (lite) sqlite3_close(lite);
        TLessonsTest::TearDown();
    }
    AnsiString Invoice(const AnsiString& pupil, int kind, int day, int amount, int minutes = 0) {
        const AnsiString key = AddInvoice(pupil, kind, EncodeDate(2024, 6, Word(day)), Currency(amount));
        TbInv->LocateSID(key);
        TbInv->Edit(true);
        TbInv->Hours->SetAsInteger(minutes);
        TbInv->Post(true);
        return key;
    }
    void Lesson(const AnsiString& pupil, int start, const AnsiString& invoice, int charge, int paid,
                TDateTime day = kMonday) {
        const AnsiString lesson = Book(pupil, start, 60, day);
        ASSERT_FALSE(lesson.empty()) << LastJixError;
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->Edit(true));
        // Booking may have charged the lesson to a prepaid invoice with funds left: the row says which.
        if (invoice.empty())
            TbGrp->InvSID->Clear();
        else
            TbGrp->InvSID->SetAsString(invoice);
        TbGrp->Charge->SetAsCurrency(Currency(charge));
        if (paid > 0) TbGrp->IFee->SetAsCurrency(Currency(paid));
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    // Amy: a prepaid invoice of 100.00 for four hours with two lessons of 25.00 on it, a lesson paid in
    // cash, a lesson on Ben's invoice, a refund of 10.00; Ben: a top-up invoice.
    void Fixture() {
        prepaid = Invoice(Amy, 1, 1, 100, 240);
        bens = Invoice(Ben, 3, 2, 40);
        Invoice(Amy, 4, 3, -10);
        Lesson(Amy, 600, prepaid, 25, 0);
        Lesson(Amy, 720, prepaid, 25, 25);
        Lesson(Amy, 840, "", 30, 30);
        Lesson(Amy, 960, bens, 20, 0);
        Lesson(Ben, 1080, "", 99, 0);
    }
    std::vector<std::string> Column(QBalanceSheet& s, TField* f) {
        std::vector<std::string> texts;
        for (s.DataSet()->First(); !s.DataSet()->Eof(); s.DataSet()->Next()) texts.push_back(std::string(f->DisplayText()));
        s.DataSet()->First();
        return texts;
    }
    static std::string M(int units) { return std::string(ValToMoney(Currency(units))); }

    sqlite3* lite = nullptr;
    AnsiString prepaid, bens;
};

TEST_F(BalanceSheet, RowsTotalsAndInvariantsMatchSQLite) {
    Fixture();
    QBalanceSheet s(nullptr, Amy);
    EXPECT_EQ(Column(s, s.RecIsInvoice), (std::vector<std::string>{"Invoice", "Invoice", "Lesson", "Lesson", "Lesson", "Lesson"}));
    EXPECT_EQ(Column(s, s.PayKind), (std::vector<std::string>{"Prepaid", "Refund", "Cash", "Prepaid", "Prepaid", "Cash"}))
        << "the lesson without invoice comes first on its day; the lesson on Ben's invoice shows Cash";
    EXPECT_EQ(Column(s, s.IFee), (std::vector<std::string>{"", "", M(30), "", "(" + M(25) + ")", "Unpaid"}));

    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    money_test::CopyToSqlite(lite, "Invoices", {"SID", "PupSID", "Amount", "Hours"}, "inv");
    money_test::CopyToSqlite(lite, "Groups", {"SID", "PupSID", "InvSID", "Charge", "IFee", "LsnDura"}, "grp");
    const std::string amy = "'" + std::string(Amy) + "'";
    auto sql = [this](const std::string& q) { return money_test::SqliteNumber(lite, q); };
    const std::int64_t invoiced = sql("select sum(Amount) from inv where PupSID = " + amy);
    const std::int64_t cashCharge = sql("select sum(Charge) from grp where PupSID = " + amy + " and InvSID is null");
    const std::int64_t cashPaid = sql("select sum(IFee) from grp where PupSID = " + amy + " and InvSID is null");
    const std::int64_t prepaidCharge = sql("select sum(Charge) from grp where PupSID = " + amy + " and InvSID is not null");
    EXPECT_EQ(s.InvoicedAmount.Raw(), invoiced);
    EXPECT_EQ(s.CashCharge.Raw(), cashCharge);
    EXPECT_EQ(s.CashPaid.Raw(), cashPaid);
    EXPECT_EQ(s.PrepaidCharge.Raw(), prepaidCharge);
    EXPECT_EQ(s.TotalCharge, s.CashCharge + s.PrepaidCharge);
    EXPECT_EQ(s.CashBalance, s.CashCharge - s.CashPaid);
    EXPECT_EQ(s.PrepaidBalance, s.PrepaidCharge - s.InvoicedAmount);
    EXPECT_EQ(s.BookedMinutes, sql("select sum(LsnDura) from grp where PupSID = " + amy));
    EXPECT_EQ(s.PrepaidMinutes, sql("select sum(Hours) from inv where PupSID = " + amy));
    EXPECT_EQ(s.Amount->Sum(), s.InvoicedAmount);

    // A pupil with nothing gives an empty sheet and zero totals.
    const AnsiString cat = TbPup->AddPupil("Cat", "Cole");
    QBalanceSheet empty(nullptr, cat);
    EXPECT_TRUE(empty.DataSet()->IsEmpty());
    EXPECT_EQ(empty.TotalCharge, Currency());
    EXPECT_EQ(TFBalanceSheet::Credit(empty.CashBalance), ValToMoney(Currency())) << "a zero balance is a credit of 0.00";
    EXPECT_EQ(TFBalanceSheet::Outstanding(empty.CashBalance), "");
}

TEST_F(BalanceSheet, MinuteTotalsGoPast32767AndSheetsKeepTheirOwnFiles) {
    Invoice(Amy, 1, 1, 1000, 30000);
    Invoice(Amy, 1, 2, 1000, 30000);
    QBalanceSheet first(nullptr, Amy);
    EXPECT_EQ(first.PrepaidMinutes, 60000);
    auto second = std::make_unique<QBalanceSheet>(nullptr, Amy);
    EXPECT_NE(first.FileName(), second->FileName());
    const AnsiString file = second->FileName();
    second.reset();
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(FileExists(first.FileName()));
}

TEST_F(BalanceSheet, TheWindowSumBarReportAndCommands) {
    Fixture();
    TFBalanceSheet w(nullptr, 0, Amy);
    w.Show();
    ProcessPendingEvents();
    EXPECT_EQ(std::string(w.Head1->Caption()), "Balance Sheet - Pupil: Amy Pond");
    auto col = [&w](const char* field) {
        for (int i = 0; i < w.Grid->Columns()->Count(); ++i)
            if ((*w.Grid->Columns())[i]->FieldName() == field) return (*w.Grid->Columns())[i];
        return static_cast<TGdbColumn*>(nullptr);
    };
    // Cash: 30.00 charged and paid, no outstanding, a credit of 0.00; prepaid: 90.00 invoiced, 70.00
    // charged, a credit of 20.00.
    EXPECT_EQ(std::string(w.SumLines(col("IFee"))), M(30) + "\n" + M(30) + "\n\n" + M(0));
    EXPECT_EQ(std::string(w.SumLines(col("Amount"))), M(90) + "\n" + M(70) + "\n\n" + M(20));
    EXPECT_EQ(std::string(w.SumLines(col("LsnDura"))), "04:00");

    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    const std::string all = std::string(text.Text());
    for (const std::string& part : {std::string("Totals:"), std::string("Total Charge:"), std::string("Credit:"),
                                    std::string("Booked"), std::string("Refund"), M(20)})
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;

    // A pupil's name with a path separator stays one file name.
    TbPup->LocateSID(Amy);
    TbPup->Edit(true);
    TbPup->Name2->SetAsString("Po/nd");
    TbPup->Post(true);
    EXPECT_EQ(std::string(w.PageFileName()).find('/'), std::string::npos) << w.PageFileName();
    picture::SaveGallery(*GrabControl(&w), "balance-sheet");
    // The buttons stand side by side, Exit first, none over another.
    int right = 0;
    for (TfcButton* b : {w.Exit, w.NewInvoice1, w.bRefresh, w.bGoto, w.bView}) {
        EXPECT_GE(b->Left(), right) << b->Name();
        right = b->Left() + b->Width();
    }
    EXPECT_LE(right, w.ClientWidth());

    // Rebuild keeps the row.
    w.Sheet->DataSet()->Last();
    const int row = w.Sheet->AutoID->AsInteger();
    w.Rebuild();
    EXPECT_EQ(w.Sheet->AutoID->AsInteger(), row);
}

TEST_F(BalanceSheet, OneWindowPerPupilAndTheModalOneIgnoresGoTo) {
    Fixture();
    ShowBalanceSheet(Amy, 0);
    ShowBalanceSheet(Amy, 0);
    int open = 0;
    TFBalanceSheet* sheet = nullptr;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* f = dynamic_cast<TFBalanceSheet*>(Screen->Forms(i))) ++open, sheet = f;
    EXPECT_EQ(open, 1);
    delete sheet;
    bool ignored = false;
    AnswerNextModal([&ignored](TCustomForm* form) {
        auto* w = dynamic_cast<TFBalanceSheet*>(form);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->bGoto->Enabled());
        // Framed in colour, the sheet still shows all of its grid, totals and buttons, at its own size and
        // at a size the user chose, smaller or larger.
        for (const int grow : {0, -60, 200}) {
            SCOPED_TRACE(grow);
            if (grow) {
                w->SetHeight(w->Height() + grow);
                ProcessPendingEvents();
            }
            for (TControl* c : {static_cast<TControl*>(w->Grid), static_cast<TControl*>(w->ExportMsExcel),
                                static_cast<TControl*>(w->bView)}) {
                const TRect inside = c->Parent()->ClientRect();
                EXPECT_GE(c->Left(), inside.Left) << c->Name();
                EXPECT_GE(c->Top(), inside.Top) << c->Name();
                EXPECT_LE(c->Left() + c->Width(), inside.Right) << c->Name();
                EXPECT_LE(c->Top() + c->Height(), inside.Bottom) << c->Name();
                EXPECT_LE(c->Parent()->Left() + c->Parent()->Width(), w->ClientWidth()) << c->Name();
                EXPECT_LE(c->Parent()->Top() + c->Parent()->Height(), w->ClientHeight()) << c->Name();
            }
            EXPECT_EQ(w->Grid->Top() + w->Grid->Height(), w->Grid->Parent()->ClientRect().Bottom);
            // Every column shows whole, the last ("Invoice Amount Due") beside the vertical scroll bar.
            const int last = w->Grid->ColCount() - 1;
            EXPECT_EQ(w->Grid->LeftCol(), w->Grid->FixedCols());
            EXPECT_GT(w->Grid->CellRect(last, 0).Right, 0) << "the last column is out of view";
            EXPECT_LE(w->Grid->CellRect(last, 0).Right, w->Grid->ClientRect().Right) << "the last column is cut";
            w->Grid->Canvas()->Font()->Assign(*w->Grid->Font());
            EXPECT_GE(w->Grid->ColWidths(last), w->Grid->Canvas()->TextWidth("Amount Due") + 8)
                << "the last column's title is cut";
        }
        w->Grid->Canvas()->Font()->Assign(*w->Grid->Font());
        EXPECT_GE(w->Grid->SumBarHeight(), 4 * w->Grid->Canvas()->TextHeight("Ag") + 2) << "the four total lines fit";
        w->GotoClick(true);
        ignored = Screen->FormCount() > 0 && dynamic_cast<TFBalanceSheet*>(Screen->ActiveForm()) != nullptr;
        form->SetModalResult(mrOk);
    });
    ShowBalanceSheet(Amy, 1);
    EXPECT_TRUE(ignored);
}

// The keys the buttons' hints name: Ctrl+G and Ctrl+V open the invoice of an invoice row, F5 builds the
// sheet again; in the modal sheet Go to and View are off.
TEST_F(BalanceSheet, GoToViewAndRefreshKeys) {
    Fixture();
    TFBalanceSheet w(nullptr, 0, Amy);
    w.Show();
    ProcessPendingEvents();
    for (const Word key : {Word('G'), Word('V')}) {
        w.Sheet->DataSet()->First();
        ASSERT_EQ(w.Sheet->RecIsInvoice->AsInteger(), 0);
        EXPECT_EQ(money_test::ModalOpenedBy(&w, key, ssCtrl).substr(0, 8), "Invoices") << char(key);
    }
    const int rows = w.Sheet->DataSet()->RecordCount();
    Lesson(Amy, 1100, "", 10, 0);
    SimulateKey(&w, VK_F5);
    EXPECT_EQ(w.Sheet->DataSet()->RecordCount(), rows + 1) << "F5 builds the sheet again";

    TFBalanceSheet modal(nullptr, 1, Amy);
    modal.Show();
    ProcessPendingEvents();
    EXPECT_FALSE(modal.aGoto->Enabled());
    EXPECT_FALSE(modal.aView->Enabled());
    AnswerNextModalWith(mrCancel);
    SimulateKey(&modal, 'G', ssCtrl);
    EXPECT_EQ(PendingModalAnswers(), 1) << "no invoices window from the modal sheet";
}

} // namespace
} // namespace data_test
