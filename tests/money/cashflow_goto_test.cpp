// The cash flow window's Go to and View: the window or editor they open reports whether it changed
// anything, and only then (with the user option "Auto-refresh Cash Flow and Balance Sheet") is the table
// generated again. An invoice written behind the window's back while the other window is open shows
// whether the table was generated again.

#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "foundation/fn_settings.h"
#include "money/cashflow.h"
#include "money/cashflow_table.h"
#include "money/expenses.h"
#include "money/franchise.h"
#include "money/reports.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/diary_seam.h"
#include "shell/reports_seam.h"

namespace data_test {
namespace {

constexpr DWord AutoRefresh = 0x4000;

// The booking page, answering as it would when the user changed something or nothing.
class TBookingAnswer : public TDiaryNeighbour {
public:
    bool EditBooking() override {
        Opened.push_back(std::string(TbLsn->SIDField->AsString()));
        if (During) During();
        return Changes;
    }
    bool Changes = false;
    std::function<void()> During;
    std::vector<std::string> Opened;
};

class CashFlowGoto : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        savedAplo = APLO;
        SetAPLO(AutoRefresh, true);
        InstallDiaryNeighbour(&booking);
        // The expenses and franchise lists open as the program opens them.
        InstallReports();
    }
    void TearDown() override {
        window.reset();
        InstallDiaryNeighbour(nullptr);
        InstallReportsNeighbour(nullptr);
        APLO = savedAplo;
        ClearTestAnswers();
        TLessonsTest::TearDown();
    }
    void Expense(int day, int amount) {
        AnsiString key;
        ASSERT_NE(TbExp->AppendWithID(key, true), 0);
        TbExp->DateField->SetAsDateTime(EncodeDate(2024, 6, Word(day)));
        TbExp->Expense->SetAsString("Petrol");
        TbExp->Amount->SetAsCurrency(Currency(amount));
        ASSERT_TRUE(TbExp->Post(true));
    }
    void Fee(int day, int amount) {
        TbOvu->SelectInstructor(7);
        AnsiString key;
        ASSERT_NE(TbFra->AppendWithID(key, true), 0);
        TbFra->DateField->SetAsDateTime(EncodeDate(2024, 6, Word(day)));
        TbFra->Payment->SetAsString("Franchise");
        TbFra->Amount->SetAsCurrency(Currency(amount));
        ASSERT_TRUE(TbFra->Post(true));
    }
    // Petrol, a franchise fee and Amy's lesson.
    void AddSources() {
        Expense(4, 50);
        Fee(5, 200);
        ASSERT_FALSE(Book(Amy).empty());
    }
    // The cash flow of the instructors' invoices, the lesson charges, the expenses and the franchise fees.
    void Open() {
        TCashFlowOptions options{};
        options[OvuInvoices] = 1;
        options[UnpaidInvoices] = 1;
        options[LessonCharges] = 1;
        options[ExpenseRows] = 1;
        options[FranchiseRows] = 1;
        window = std::make_unique<TFCashFlow>(nullptr, options);
        window->Show();
        ProcessPendingEvents();
    }
    int Rows() {
        int n = 0;
        TDataSet* t = window->Table();
        for (t->First(); !t->Eof(); t->Next()) ++n;
        return n;
    }
    // The row of the kind made current, then the key pressed on the grid.
    void Press(int kind, Word key) {
        ASSERT_TRUE(window->Table()->Locate("PayKind", Variant(kind), {})) << kind;
        window->Grid->SetFocus();
        SimulateKey(window->Grid, key, ssCtrl);
        ProcessPendingEvents();
    }
    // Another computer's invoice, written while the called window is open.
    void InvoiceBehindTheBack() { AddInvoice(Ben, 0, EncodeDate(2024, 6, 6), Currency(30)); }

    // In the expenses or franchise list: the first cell of the description column edited as a user does
    // (or not), then Exit.
    void InTheList(TfcSumDbGrid* grid, TfcButton* exit, bool change, const char* text) {
        InvoiceBehindTheBack();
        if (change) {
            grid->SetFocus();
            grid->SetSelectedIndex(1);
            SimulateKey(grid, VK_F2);
            ASSERT_TRUE(grid->EditorMode());
            SimulateText(grid, text);
            SimulateKey(grid, VK_RETURN);
        }
        exit->Click();
    }

    TBookingAnswer booking;
    std::unique_ptr<TFCashFlow> window;
    DWord savedAplo = 0;
};

TEST_F(CashFlowGoto, TheTableIsMadeAgainOnlyWhenTheCalledWindowChangedSomething) {
    struct TCase {
        const char* Name;
        int Kind;
        Word Key; // 'G' Go to, 'V' View
        bool Change;
        bool Rebuilt;
    } cases[] = {
        {"expense, nothing changed", cfkExpenses, 'V', false, false},
        {"expense changed", cfkExpenses, 'V', true, true},
        {"franchise fee, nothing changed", cfkFranchise, 'G', false, false},
        {"franchise fee changed", cfkFranchise, 'G', true, true},
        {"lesson viewed, nothing changed", cfkCharged, 'V', false, false},
        {"lesson viewed and changed", cfkCharged, 'V', true, true},
        {"lesson gone to: no editor, nothing to report", cfkCharged, 'G', true, false},
    };
    AddSources();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        const int before = Rows();
        int opened = 0;
        booking.Changes = c.Change;
        booking.During = [this] { InvoiceBehindTheBack(); };
        booking.Opened.clear();
        AnswerNextModal([&](TCustomForm* form) {
            ++opened;
            if (auto* expenses = dynamic_cast<TFExpenses*>(form))
                InTheList(expenses->Grid, expenses->BtnOK, c.Change, "Diesel");
            else if (auto* fees = dynamic_cast<TFFranchise*>(form))
                InTheList(fees->Grid, fees->BtnOK, c.Change, "Rent");
            else
                form->SetModalResult(mrCancel);
        });
        Press(c.Kind, c.Key);
        ClearTestAnswers();
        if (c.Kind == cfkCharged) {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(booking.Opened.size(), c.Key == 'V' ? 1u : 0u);
            if (c.Key == 'G') InvoiceBehindTheBack();
        } else {
            EXPECT_EQ(opened, 1);
        }
        EXPECT_EQ(Rows(), before + (c.Rebuilt ? 1 : 0)) << "the invoice written meanwhile shows only in a new table";
        if (c.Rebuilt && c.Kind != cfkCharged) {
            const char* edited = c.Kind == cfkExpenses ? "Diesel" : "Rent";
            EXPECT_TRUE(window->Table()->Locate("Description", Variant(AnsiString(edited)), {})) << edited;
        }
        window.reset();
    }
}

// Without the user option nothing is made again, whatever the called window reports.
TEST_F(CashFlowGoto, WithoutAutoRefreshTheTableStays) {
    SetAPLO(AutoRefresh, false);
    AddSources();
    Open();
    const int before = Rows();
    booking.Changes = true;
    booking.During = [this] { InvoiceBehindTheBack(); };
    Press(cfkCharged, 'V');
    EXPECT_EQ(booking.Opened.size(), 1u);
    EXPECT_EQ(Rows(), before);
}

} // namespace
} // namespace data_test
