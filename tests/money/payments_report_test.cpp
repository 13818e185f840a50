// The payments report on a real diary: both ends of a period included, one pupil or one period, the
// columns of each page in the report, totals against SQLite, and a cancelled calculation that keeps its
// rows and says so in the report.

#include "data/lessons_fixture.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "money/feessummary.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/testing.h"
#include "shell/prnstr.h"
#include "sqlite_copy.h"
#include "drawn.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_system.h"
#include "platform/vcl/extctrls.h"

namespace data_test {
namespace {

// Fixture for the payments calculator. Lesson books a lesson and writes its charge and payment on
// the pupil row; Fixture lays down the four lessons whose sums the tests expect. The window
// gathers them into its own dataset TB, which stays closed until a calculation runs.
class PaymentsReport : public TLessonsTest {
protected:
    void TearDown() override {
        // Closed here and not in the test, because a failed ASSERT leaves the test early. Tests
        // that open no SQLite copy leave the pointer null.
        if (lite) sqlite3_close(lite);
        TLessonsTest::TearDown();
    }
    void Lesson(const AnsiString& pupil, TDateTime day, int charge, int paid) {
        // The lessons all start at the same time, so each call needs a day of its own to keep them
        // from overlapping.
        const AnsiString lesson = Book(pupil, 600, 60, day);
        ASSERT_FALSE(lesson.empty()) << LastJixError;
        // The lesson is made current first, since the edit below works on whichever pupil row
        // TbGrp stands on.
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->Charge->SetAsCurrency(Currency(charge));
        // A payment of 0 is not written, so an unpaid lesson keeps the fee field as booking left
        // it.
        if (paid) TbGrp->IFee->SetAsCurrency(Currency(paid));
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    // Amy on 1 and 30 June and 1 July, Ben on 15 June.
    void Fixture() {
        // Amy's first two rows lie exactly on the ends of the period tested later, 3 and 28 June,
        // and her third lies just outside it. In all 110 is charged and 70 paid; inside the period
        // it is 75 and 35.
        Lesson(Amy, EncodeDate(2024, 6, 3), 25, 25);
        Lesson(Amy, EncodeDate(2024, 6, 28), 30, 0);
        Lesson(Amy, EncodeDate(2024, 7, 1), 35, 35);
        Lesson(Ben, EncodeDate(2024, 6, 17), 20, 10);
    }
    static std::string Text(TPrintStrings& text) { return std::string(text.Text()); }

    sqlite3* lite = nullptr;
};

// The charges and the paid pages say what their column holds beside the grid; "Both" has no note.
TEST_F(PaymentsReport, ThePagesNotes) {
    TFFeesSummary w(nullptr, "", "");
    w.SetBounds(0, 0, 900, 560);
    // Indexed by page number; a null entry means that the page must have no note control at all,
    // not merely a hidden one.
    const char* notes[] = {"Charge for each lesson including cancelled lessons", "Payments received from pupil", nullptr};
    for (int page = 0; page < 3; ++page) {
        w.ShowPage(page);
        for (int i = 0; i < 3; ++i) {
            TfcParagraph* note = w.Notes[std::size_t(i)];
            if (!notes[i]) {
                EXPECT_EQ(note, nullptr);
                continue;
            }
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->Lines()->Strings(0), notes[i]);
            // Every note is looked at on every page, so a note left visible after a page change is
            // caught.
            EXPECT_EQ(note->Visible(), i == page) << page << " " << i;
            EXPECT_GE(note->Left(), w.Grids[std::size_t(i)]->Left() + w.Grids[std::size_t(i)]->Width()) << "beside its grid";
        }
    }
    // The loop ends on the last page; going back to page 0 makes the saved picture show the
    // charges.
    w.ShowPage(0);
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "payments-report-charges");
}

TEST_F(PaymentsReport, PeriodsIncludeBothEndsAndTotalsAreSQLites) {
    Fixture();
    TFFeesSummary w(nullptr, "", "");
    // The period is set directly, without the period dialog, so the heading has to be refreshed by
    // ShowTitle.
    w.ReportPeriod = TPeriod{EncodeDate(2024, 6, 3), EncodeDate(2024, 6, 28)};
    w.ShowTitle();
    // rfind from position 0 that returns 0 means "starts with"; the dates after "Between" are left
    // unchecked.
    EXPECT_EQ(std::string(w.Head1->Caption()).rfind("Payments Calculator: All Pupils, Between", 0), 0u) << w.Head1->Caption();
    w.Calculate();
    // The third row is Ben's lesson of 17 June, inside the period.
    EXPECT_EQ(w.TB->RecordCount(), 3) << "3 and 28 June both count; 1 July does not";
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "payments-report");

    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    money_test::CopyToSqlite(lite, "Groups", {"SID", "LsnDate", "Charge", "IFee"}, "grp");
    // Dates are compared as whole day numbers, and SQL's between takes in both ends, the same rule
    // the window must follow. The sums are then worked out by SQLite from the Groups rows,
    // independently of the window's own totals.
    const std::string period = " where LsnDate between " + std::to_string(int(EncodeDate(2024, 6, 3))) + " and " +
                               std::to_string(int(EncodeDate(2024, 6, 28)));
    EXPECT_EQ(w.TBCharge->Sum().Raw(), money_test::SqliteNumber(lite, "select sum(Charge) from grp" + period));
    EXPECT_EQ(w.TBPaid->Sum().Raw(), money_test::SqliteNumber(lite, "select sum(IFee) from grp" + period));

    // The paid page prints Date, Pupil and Paid only.
    w.ShowPage(TFFeesSummary::pgPaid);
    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    EXPECT_NE(Text(text).find("Pupil: All"), std::string::npos) << Text(text);
    EXPECT_NE(Text(text).find("Paid"), std::string::npos);
    EXPECT_EQ(Text(text).find("Charge"), std::string::npos) << Text(text);
    // 35 is 25 from Amy plus 10 from Ben. No single payment in the period is 35, and the charges
    // are not printed, so the figure can only come from the total.
    EXPECT_NE(Text(text).find(std::string(ValToMoney(Currency(35)))), std::string::npos) << "the paid total\n" << Text(text);
}

TEST_F(PaymentsReport, APupilUntilAPeriodIsChosenAndPrintingCalculatesFirst) {
    Fixture();
    TFFeesSummary w(nullptr, Amy, "Amy Pond");
    EXPECT_EQ(std::string(w.Head1->Caption()), "Payments Calculator: Amy Pond");
    // Opening the window for a pupil sets the heading but calculates nothing yet.
    EXPECT_FALSE(w.TB->Active());
    w.PrintFilterLine = true;
    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    EXPECT_TRUE(w.TB->Active()) << "printing calculates first";
    // Without a period all three of Amy's lessons count, the one in July too, and Ben's is left
    // out.
    EXPECT_EQ(w.TB->RecordCount(), 3);
    EXPECT_NE(Text(text).find("Pupil: Amy Pond"), std::string::npos);
    EXPECT_NE(Text(text).find("Applied Period: All Records"), std::string::npos) << Text(text);
    // A period chosen switches to all pupils.
    AnswerNextModal([](TCustomForm* f) { f->SetModalResult(mrOk); });
    w.SelPeriodClick();
    EXPECT_TRUE(w.ReportPupil.empty());
    // The old rows were found for Amy alone, so they must not stay under a heading for all pupils.
    EXPECT_FALSE(w.TB->Active()) << "a new filter clears the results";
}

// Enter pressed as the window opens calculates, on the page "Both".
TEST_F(PaymentsReport, EnterOnOpeningCalculates) {
    Fixture();
    TFFeesSummary w(nullptr, "", "");
    w.Show();
    ProcessPendingEvents();
    ASSERT_NE(w.ActiveControl(), nullptr);
    // The key goes to whatever control has the focus on opening, not to a named button, so the
    // test also covers the initial focus.
    SimulateKey(w.ActiveControl(), VK_RETURN);
    ProcessPendingEvents();
    EXPECT_EQ(w.Page(), TFFeesSummary::pgBoth);
    EXPECT_TRUE(w.TB->Active()) << "Enter did not calculate";
}

TEST_F(PaymentsReport, CancelKeepsTheRowsFoundAndTheReportSaysSo) {
    Fixture();
    TFFeesSummary w(nullptr, "", "");
    // Called during the calculation with the row number. Cancelling at row 2 keeps the row in
    // hand, so two of the four lessons remain.
    w.OnCalculateRow = [&w](int row) {
        if (row == 2) w.CancelClick();
    };
    w.Calculate();
    EXPECT_TRUE(w.CalculationCancelled);
    EXPECT_EQ(w.TB->RecordCount(), 2);
    Currency charges;
    // The total is added up again from the rows kept, so the check does not depend on which two
    // lessons came first. It shows that the sum covers the kept rows only.
    for (w.TB->First(); !w.TB->Eof(); w.TB->Next()) charges += w.TBCharge->AsCurrency();
    EXPECT_EQ(w.TBCharge->Sum(), charges);
    TStringList head;
    TPrintStrings text;
    w.FillReport(head, text, ' ');
    EXPECT_NE(Text(text).find("The calculation was cancelled"), std::string::npos) << Text(text);
    // Not calculating, Cancel closes.
    w.CancelClick();
    EXPECT_EQ(w.ModalResult(), mrCancel);
}

// Calculate shows the totals on screen under each page's rows; the picture beside the links opens the help
// page; the titles are 24 pixels high.
TEST_F(PaymentsReport, EachPageShowsItsTotalsAndThePictureOpensTheHelpPage) {
    Fixture();
    TFFeesSummary w(nullptr, "", "");
    w.Show();
    ProcessPendingEvents();
    SimulateClick(w.BtnOK, 5, 5);
    ProcessPendingEvents();
    // By hand: charged 25 + 30 + 35 + 20, paid 25 + 35 + 10.
    const std::string charged = std::string(ValToMoney(Currency(110))), paid = std::string(ValToMoney(Currency(70)));
    // The texts expected in each page's total bar, from left to right: a page that shows one money
    // column has one figure, and "Both" has the charges before the payments.
    struct TCase {
        int page;
        std::vector<std::string> totals;
    } cases[] = {{TFFeesSummary::pgBoth, {"Totals:", charged, paid}},
                 {TFFeesSummary::pgCharge, {"Totals:", charged}},
                 {TFFeesSummary::pgPaid, {"Totals:", paid}}};
    for (const TCase& c : cases) {
        // Pages are changed through their buttons, as a user does, and without calculating again:
        // one calculation must fill the totals of all three grids.
        SimulateClick(w.PageButtons[std::size_t(c.page)], 5, 5);
        ProcessPendingEvents();
        EXPECT_EQ(money_test::SumBarTexts(w.Grids[std::size_t(c.page)]), c.totals) << c.page;
        EXPECT_EQ(w.Grids[std::size_t(c.page)]->GetTitleHeight(), 24);
    }
    std::vector<std::string> opened;
    // The hook stands in for opening the page and records its target, so the test starts no
    // browser.
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(std::string(target));
        return 42;
    };
    SimulateClick(w.Image1, 10, 10);
    // Taken off right after the click and before the ASSERT below, which could leave the test
    // while the hook still refers to the local list.
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_4200-Payments_Report.htm"), std::string::npos) << opened[0];
}

} // namespace
} // namespace data_test
