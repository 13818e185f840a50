// The expenses and the franchise lists on a real diary: schedule rows in green, the chargeback filters and
// link, the grid report with its totals, the franchise list following the instructor and its page's
// instructor tag, and a picture of each window.

#include "data/lessons_fixture.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/picture.h"
#include "foundation/fn_messages.h"
#include "money/expenses.h"
#include "money/franchise.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/frameperiod.h"
#include "shell/prnstr.h"

namespace data_test {
namespace {

// Fixture for the expenses and franchise windows. Its helpers write rows through the shared tables
// TbExp, TbFra and TbOvu, and each window then shows those same datasets, so moving a table's
// cursor in a test also moves the window's current row. An ASSERT inside a helper leaves only the
// helper: the test goes on and fails later on its counts.
class PayLists : public TLessonsTest {
protected:
    void TearDown() override {
        // The handler captures a local of the test by reference, so it has to go before another
        // test can raise a message. Popup answers that were queued but not used are dropped for
        // the same reason.
        OnExclaim = nullptr;
        ClearTestAnswers();
        TLessonsTest::TearDown();
    }
    // Adds one expense on the given day of June 2024. An empty schedule or chargeback is not
    // written at all, because the colour check tells schedule rows by ScheduleName being null or
    // not.
    void Expense(int day, int amount, const AnsiString& what, const AnsiString& schedule = "",
                 const AnsiString& chargeback = "") {
        AnsiString key;
        ASSERT_NE(TbExp->AppendWithID(key, true), 0);
        TbExp->DateField->SetAsDateTime(EncodeDate(2024, 6, Word(day)));
        TbExp->Expense->SetAsString(what);
        TbExp->Amount->SetAsCurrency(Currency(amount));
        if (!schedule.empty()) TbExp->ScheduleName->SetAsString(schedule);
        if (!chargeback.empty()) TbExp->CbSID->SetAsString(chargeback);
        ASSERT_TRUE(TbExp->Post(true));
    }
    void Fee(int ovu, int day, int amount, const AnsiString& schedule = "") {
        // The new row is given no instructor here: it falls to the one selected at this moment.
        // The selection stays changed afterwards, so a test that needs another instructor must
        // select him again.
        TbOvu->SelectInstructor(ovu);
        AnsiString key;
        ASSERT_NE(TbFra->AppendWithID(key, true), 0);
        TbFra->DateField->SetAsDateTime(EncodeDate(2024, 6, Word(day)));
        TbFra->Payment->SetAsString("Franchise");
        TbFra->Amount->SetAsCurrency(Currency(amount));
        if (!schedule.empty()) TbFra->ScheduleName->SetAsString(schedule);
        ASSERT_TRUE(TbFra->Post(true));
    }
    // Walks the dataset as it is filtered now, so the result is the number of visible rows. The
    // cursor ends past the last row, and callers must move it before reading fields.
    static int Rows(TDataSet* ds) {
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) ++n;
        return n;
    }
    // The key of the Groups row of a lesson.
    static AnsiString GroupOf(const AnsiString& lesson) {
        TDataSet* g = TbGrp->DataSet();
        // Stops at the first match and leaves TbGrp on that row; a lesson without a pupil row
        // gives an empty key.
        for (g->First(); !g->Eof(); g->Next())
            if (TbGrp->LsnSID->AsString() == lesson) return TbGrp->SIDField->AsString();
        return "";
    }
};

TEST_F(PayLists, ExpensesShowScheduleRowsChargebacksAndTotals) {
    const AnsiString lesson = Book(Amy);
    ASSERT_FALSE(lesson.empty());
    const AnsiString group = GroupOf(lesson);
    ASSERT_FALSE(group.empty());
    Expense(3, 50, "Petrol");
    Expense(4, 120, "Insurance", "Monthly insurance");
    Expense(5, 25, "Chargeback", "", group);
    // No Groups row has this key. The row still counts as a chargeback, and it drives the "lesson
    // is not found" path below.
    Expense(6, 10, "Chargeback", "", "GMISSING");

    TFExpenses w(nullptr);
    w.Show();
    ProcessPendingEvents();
    EXPECT_EQ(std::string(w.Caption()), "Expenses");
    EXPECT_EQ(w.Width() >= 1024, true);
    EXPECT_EQ(std::string(w.Grid->SumBarStatus()), "Schedule payments are in green");
    EXPECT_FALSE(w.EditPayMethods->Visible()) << "expenses have no payment methods";
    picture::SaveGallery(*GrabControl(&w), "expenses-window");

    // The schedule row is painted green with dark red text; other rows keep the grid's colours.
    TDataSet* ds = TbExp->DataSet();
    // The colour handler only needs a canvas to set its brush and font on. A small bitmap lets the
    // colours be read back without painting the window.
    TBitmap scratch;
    scratch.SetSize(4, 4);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // Reset for each row, since the handler reports through it. Of the four rows only
        // Insurance carries a schedule name, so only that one may come back handled.
        bool handled = false;
        w.Grid->OnCellColors((*w.Grid->Columns())[0], scratch.Canvas(), false, false, handled);
        EXPECT_EQ(handled, !TbExp->ScheduleName->IsNull()) << TbExp->Expense->AsString();
        if (handled) {
            // A TColor holds red in its lowest byte, then green, then blue: 12639424 is red 192,
            // green 220, blue 192, and 128 is red alone.
            EXPECT_EQ(scratch.Canvas()->Brush()->Color(), TColor(12639424));
            EXPECT_EQ(scratch.Canvas()->Font()->Color(), TColor(128));
        }
        // The same row asked as a title cell must stay unhandled, even when the current record is
        // a schedule row.
        bool title = false;
        w.Grid->OnCellColors((*w.Grid->Columns())[0], scratch.Canvas(), false, true, title);
        EXPECT_FALSE(title);
    }

    // "Show chargeback only", then the strip's own "Show All".
    AnswerNextPopup("Show chargeback only");
    w.FP->FramePeriodScheduleClick(nullptr);
    EXPECT_EQ(Rows(ds), 2);
    AnswerNextPopup("Hide chargeback");
    w.FP->FramePeriodScheduleClick(nullptr);
    EXPECT_EQ(Rows(ds), 2);
    AnswerNextPopup("Show All");
    w.FP->FramePeriodScheduleClick(nullptr);
    EXPECT_EQ(Rows(ds), 4);

    // "View Chargeback" follows the current row.
    ds->First();
    // The scroll handler is called by hand after each move, so that the button is brought up to
    // date with the current row before it is checked.
    w.GridDataSetScrolled();
    EXPECT_FALSE(w.bViewChargeback->Enabled()) << "petrol is no chargeback";
    std::vector<AnsiString> exclaimed;
    OnExclaim = [&exclaimed](const AnsiString& text) { exclaimed.push_back(text); };
    // Lookup turns the chargeback key into the expense's own SID, and LocateSID then makes that
    // expense current.
    ASSERT_TRUE(TbExp->LocateSID(ds->Lookup("CbSID", Variant(AnsiString("GMISSING")), "SID").AsString()));
    w.GridDataSetScrolled();
    // The button goes by the row having a chargeback key, not by the lesson existing; a missing
    // lesson shows up only on the click.
    EXPECT_TRUE(w.bViewChargeback->Enabled());
    w.bViewChargebackClick(nullptr);
    ASSERT_EQ(exclaimed.size(), 1u);
    EXPECT_EQ(std::string(exclaimed[0]), "Chargeback lesson is not found");
    EXPECT_EQ(w.ModalResult(), mrNone) << "the list stays open";
    ASSERT_TRUE(TbExp->LocateSID(ds->Lookup("CbSID", Variant(group), "SID").AsString()));
    w.bViewChargebackClick(nullptr);
    EXPECT_EQ(w.ModalResult(), mrOk) << "the list closes on the lesson";
    // A successful click also moves the lessons table to the chargeback's lesson, which is what
    // the caller finds after the list closes.
    EXPECT_EQ(std::string(TbLsn->SIDField->AsString()), std::string(lesson));
    w.SetModalResult(mrNone);

    // The report: three columns, a row per expense and the total of the amounts.
    TPrintStrings text;
    TStringList head;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    const std::string report = std::string(text.Text());
    // 205.00 is 50 + 120 + 25 + 10, so the total takes in both chargebacks, the one without a
    // lesson included.
    for (const char* expected : {"Date", "Expense", "Amount", "Petrol", "Insurance", "50.00", "120.00", "205.00"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    EXPECT_EQ(report.find("Monthly insurance"), std::string::npos) << "the schedule column is not reported";
}

// An expense's kind is picked in its cell from the shared list: the cell's knob (Alt+Down) drops the
// list, Down and Enter take the next kind, and the row keeps it.
TEST_F(PayLists, TheExpenseKindIsPickedInItsCell) {
    Expense(3, 50, "Petrol");
    TFExpenses w(nullptr);
    w.Show();
    ProcessPendingEvents();
    TDataSet* ds = TbExp->DataSet();
    ds->First();
    // The column is found by its field name, so the test does not depend on the column order; -1
    // means it is absent and stops the test.
    int column = -1;
    for (int k = 0; k < w.Grid->Columns()->Count(); ++k)
        if ((*w.Grid->Columns())[k]->FieldName() == "Expense") column = k;
    ASSERT_GE(column, 0);
    w.Grid->SetFocus();
    w.Grid->SetSelectedIndex(column);
    // The in-place editor belongs to the selected cell, so focus and column are set before the
    // editor is asked for.
    w.Grid->SetEditorMode(true);
    ProcessPendingEvents();
    auto* editor = dynamic_cast<JDbCombo*>(w.Grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->KnopkaKind(), knopPickString) << "the cell offers no list";
    SimulateKey(editor, VK_DOWN, ssAlt);
    ProcessPendingEvents();
    ASSERT_TRUE(editor->Dropped());
    // With the list dropped, Down moves the choice inside the list instead of moving the grid's
    // row. The first Enter goes to the editor, the second to the grid.
    SimulateKey(editor, VK_DOWN);
    SimulateKey(editor, VK_RETURN);
    SimulateKey(w.Grid, VK_RETURN);
    ProcessPendingEvents();
    // Enter may leave the row still being edited. It is posted only in that case, so that the
    // value read below is the stored one.
    if (ds->State() != dsBrowse) ASSERT_TRUE(TbExp->Post(true));
    // The expected kind is read from the field's own list, one place after Petrol, so the test
    // holds whatever the order of the list. The ASSERT below makes sure such a place exists.
    TStrings* kinds = TbExp->Expense->RItems();
    const int petrol = kinds->IndexOf("Petrol");
    ASSERT_GE(petrol, 0);
    ASSERT_LT(petrol + 1, kinds->Count());
    EXPECT_EQ(std::string(TbExp->Expense->AsString()), std::string(kinds->Strings(petrol + 1)));
}

TEST_F(PayLists, FranchiseFollowsTheInstructorAndNamesHimInThePage) {
    Fee(7, 3, 200, "Weekly rent");
    Fee(8, 4, 150);
    Fee(8, 5, 150);
    // The last Fee left instructor 8 selected; going back to 7 makes "keeps the current one" a
    // real check.
    TbOvu->SelectInstructor(7);
    {
        // The inner block destroys this window before the one for instructor 8 is made.
        TFFranchise w(nullptr, 0, "");
        EXPECT_EQ(TbOvu->CurrentOvuID(), 7) << "instructor 0 keeps the current one";
        EXPECT_EQ(Rows(TbFra->DataSet()), 1);
        EXPECT_EQ(w.eOvu->rID(), 7);
    }
    TFFranchise w(nullptr, 8, "");
    w.Show();
    ProcessPendingEvents();
    EXPECT_EQ(TbOvu->CurrentOvuID(), 8);
    EXPECT_EQ(std::string(w.eOvu->Text()), std::string(TbOvu->GetFullName()));
    EXPECT_EQ(Rows(TbFra->DataSet()), 2);
    EXPECT_EQ(std::string(w.FP->FramePeriodLabel2->Caption()), "Payment Filter:");
    picture::SaveGallery(*GrabControl(&w), "franchise-window");

    AnsiString page = "<p>[/InstructorName]</p><p>[/instructorname]</p>";
    AnsiString link;
    // The page text is changed in place, so both tags are checked in the same string.
    w.FillHtmlTemplate(page, link);
    const std::string html = std::string(page);
    EXPECT_NE(html.find("<p>" + std::string(TbOvu->GetFullName()) + "</p>"), std::string::npos) << html;
    EXPECT_NE(html.find("[/instructorname]"), std::string::npos) << "another letter case is left";

    TPrintStrings text;
    TStringList head;
    ASSERT_TRUE(w.FillReport(head, text, ' '));
    const std::string report = std::string(text.Text());
    // 300.00 is the two fees of 150 for instructor 8. With the fee of instructor 7 let in, the
    // total would be 500.00.
    for (const char* expected : {"Instructor", "Payment", "Method", "150.00", "300.00"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    EXPECT_EQ(report.find("200.00"), std::string::npos) << "the other instructor's fee\n" << report;
}

} // namespace
} // namespace data_test
