// The refund dialog's lessons grid as a user works it: it lists the invoice's lessons and nothing else,
// whatever keys are pressed in it; and the refund stops before it touches a lesson when the pupils' rows
// no longer follow the lessons.

#include <algorithm>
#include <string>
#include <vector>

#include "data/dat.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/face_theme.h"
#include "face/fcgrid.h"
#include "../face/picture.h"
#include "money/invoicerefund.h"
#include "data/dat_sum.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/testing.h"

namespace data_test {
namespace {

class RefundRows : public TLessonsTest {
protected:
    void TearDown() override {
        if (TbGrp) TbGrp->LinkToMaster(true);
        TLessonsTest::TearDown();
    }
    // A prepaid invoice of the pupil for 100.00 dated today, with a lesson on each of the days.
    AnsiString Invoice(const AnsiString& pupil, const std::vector<TDateTime>& days) {
        const AnsiString inv = AddInvoice(pupil, 1, today, Currency(100), Currency(20));
        int start = 600;
        for (TDateTime day : days) {
            EXPECT_FALSE(Book(pupil, start, 60, day).empty()) << LastJixError;
            start += 60;
        }
        EXPECT_TRUE(TbInv->LocateSID(inv));
        return inv;
    }
    // The rows the grid shows: date and operation.
    static std::vector<std::string> Rows(TFInvoiceRefund& d) {
        std::vector<std::string> rows;
        TDataSet* ds = d.MemTB;
        for (ds->First(); !ds->Eof(); ds->Next())
            rows.push_back(std::string(ds->FieldByName("LsnDate")->DisplayText()) + " " +
                           std::string(ds->FieldByName("Operat")->DisplayText()));
        return rows;
    }
    const TDateTime today = EncodeDate(2024, 6, 3), tomorrow = EncodeDate(2024, 6, 4);
};

// Keys that would add or remove rows in an ordinary grid, pressed on the Operation cell of the last row
// (or of the empty grid): the rows stay the invoice's lessons, and the refund works on those only.
TEST_F(RefundRows, TheGridListsTheInvoicesLessonsOnly) {
    struct TCase {
        const char* name;
        std::vector<TDateTime> days;
    };
    const TCase cases[] = {{"no lessons", {}}, {"two lessons", {today, tomorrow}}};
    for (const TCase& c : cases) {
        // Each case its own pupil: the first's refunded invoice pays nothing of the second's.
        const AnsiString inv = Invoice(c.days.empty() ? Amy : Ben, c.days);
        TFInvoiceRefund dialog(Main);
        dialog.Show();
        ProcessPendingEvents();
        const std::vector<std::string> before = Rows(dialog);
        ASSERT_EQ(before.size(), c.days.size()) << c.name;
        TfcSumDbGrid* grid = dialog.Grid;
        const int operation = grid->DataToRawColumn(4);
        const int last = grid->TitleOffset() + std::max(0, int(c.days.size()) - 1);
        const TRect cell = grid->CellRect(operation, last);
        SimulateClick(grid, cell.Left + 4, (cell.Top + cell.Bottom) / 2);
        // "C" starts "Cancel Lesson" in a row's cell; it must find no row to start in an empty grid.
        SimulateText(grid, "C");
        if (TInplaceEditor* ed = grid->InplaceEditor(); ed && ed->Visible()) {
            EXPECT_FALSE(c.days.empty()) << "an editor opened on the empty grid";
            SimulateKey(ed, VK_RETURN);
        }
        for (Word key : {Word(VK_TAB), Word(VK_TAB), Word(VK_DOWN), Word(VK_DOWN), Word(VK_INSERT)})
            SimulateKey(grid, key);
        SimulateKey(grid, VK_DELETE, ssCtrl);
        ProcessPendingEvents();
        dialog.MemTB->CheckBrowseMode();
        EXPECT_EQ(Rows(dialog).size(), c.days.size()) << c.name;
        EXPECT_EQ(dialog.Facts.Rows.size(), c.days.size()) << c.name;
        // OK refunds the invoice with its own lessons' operations, no phantom lesson among them.
        Boxes.Shown.clear();
        dialog.BtnOKClick(nullptr);
        EXPECT_EQ(dialog.ModalResult(), mrOk) << c.name;
        EXPECT_TRUE(Boxes.Has("Refund has been successfully created")) << c.name;
        EXPECT_FALSE(Boxes.Has("Error! Cannot delete lessons, Groups Master is null")) << c.name;
        EXPECT_EQ(RowsWhere("Invoices", "RfndL", inv), 1) << c.name;
    }
}

// An invoice without lessons shows "No bookings found" over the grid's rows, in the disabled colour, and
// the grid takes no input; an invoice with lessons shows its rows.
TEST_F(RefundRows, AnInvoiceWithoutLessonsShowsNoBookingsFound) {
    struct TCase {
        const char* name;
        AnsiString pupil;
        std::vector<TDateTime> days;
    };
    for (const TCase& c : {TCase{"no lessons", Amy, {}}, TCase{"one lesson", Ben, {today}}}) {
        SCOPED_TRACE(c.name);
        Invoice(c.pupil, c.days);
        TFInvoiceRefund dialog(Main);
        dialog.Show();
        ProcessPendingEvents();
        TfcSumDbGrid* grid = dialog.Grid;
        EXPECT_EQ(grid->NoRecordsStr(), "No bookings found");
        EXPECT_EQ(grid->NoRecords(), c.days.empty());
        EXPECT_EQ(grid->Enabled(), !c.days.empty());
        auto pic = GrabControl(grid);
        const int top = grid->GetTitleHeight() + 2;
        const TRect body{0, top, grid->ClientWidth(), grid->GetSumBarRect().Top};
        const TRect ink = picture::InkBox(*pic, body, THEME->GridColumn->Font()->Color(), 60);
        if (c.days.empty()) {
            EXPECT_EQ(picture::At(*pic, 40, top + 4), ColorToRGB(THEME->cDisabledBk) & 0xFFFFFF);
            // The text centred across the grid.
            ASSERT_FALSE(ink.IsEmpty());
            EXPECT_NEAR((ink.Left + ink.Right) / 2, grid->ClientWidth() / 2, 8);
        } else {
            EXPECT_NE(picture::At(*pic, 40, top + 4), ColorToRGB(THEME->cDisabledBk) & 0xFFFFFF);
        }
    }
}

// "View All Invoices" from a dialog not opened by an invoices window lists the dialog's pupil's invoices in
// the small list, under its six columns, which Exit closes; the dialog then goes on with the invoice it
// refunds.
TEST_F(RefundRows, ViewAllInvoicesListsThePupilsInvoices) {
    const AnsiString other = AddInvoice(Ben, 1, today, Currency(70));
    const AnsiString first = AddInvoice(Amy, 3, today, Currency(30));
    const AnsiString inv = Invoice(Amy, {tomorrow});
    TFInvoiceRefund dialog(Main);
    dialog.Show();
    ProcessPendingEvents();
    std::vector<std::string> listed, titles;
    std::string caption;
    AnswerNextModal([&](TCustomForm* form) {
        auto* list = dynamic_cast<TFInvoiceList*>(form);
        ASSERT_NE(list, nullptr);
        caption = std::string(list->Caption());
        TDataSet* ds = list->Grid->DataSource()->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) listed.push_back(std::string(ds->FieldByName("SID")->AsString()));
        // The list's six columns, each at its width, side by side within the grid.
        TGdbColumns& columns = *list->Grid->Columns();
        int right = 0;
        for (int i = 0; i < columns.Count(); ++i) {
            titles.push_back(std::string(columns[i]->Title()->Caption()));
            right += columns[i]->Width();
        }
        EXPECT_LT(right, list->Grid->ClientWidth()) << "the six columns fit the grid";
        SimulateClick(list->Exit, 4, 4);
    });
    SimulateClick(dialog.ViewInv, 4, 4);
    EXPECT_EQ(PendingModalAnswers(), 0);
    ClearTestAnswers();
    EXPECT_EQ(caption, "Invoice List");
    EXPECT_EQ(titles, (std::vector<std::string>{"Date", "Pupil Name", "Invoce No.", "Transaction No.", "Invoice Type",
                                                 "Amount"}));
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> amys{std::string(first), std::string(inv)};
    std::sort(amys.begin(), amys.end());
    EXPECT_EQ(listed, amys);
    // The view is whole again and the dialog's invoice current: OK refunds it, not another.
    EXPECT_TRUE(TbInv->LocateSID(other));
    ASSERT_TRUE(TbInv->LocateSID(first));
    dialog.BtnOKClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(RowsWhere("Invoices", "RfndL", inv), 1);
    EXPECT_EQ(RowsWhere("Invoices", "RfndL", first), 0);
}

// With the pupils' rows no longer following the lessons, OK says so and writes nothing: no refund invoice,
// the lesson to delete kept, the dialog still open.
TEST_F(RefundRows, NothingIsRefundedWhileThePupilsRowsDoNotFollowTheLessons) {
    const AnsiString inv = Invoice(Amy, {today, tomorrow});
    TFInvoiceRefund dialog(Main);
    dialog.Show();
    ProcessPendingEvents();
    ASSERT_EQ(Rows(dialog), (std::vector<std::string>{"03 Jun 2024 Ignore", "04 Jun 2024 Delete Lesson"}));
    const int invoices = AllRows("Invoices"), lessons = AllRows("Lessons"), groups = AllRows("Groups");
    TbGrp->LinkToMaster(false);
    Boxes.Shown.clear();
    SimulateClick(dialog.BtnOK, 5, 5);
    EXPECT_TRUE(Boxes.Has("Error! Cannot delete lessons, Groups Master is null"));
    EXPECT_FALSE(Boxes.Has("Refund has been successfully created"));
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_EQ(AllRows("Invoices"), invoices);
    EXPECT_EQ(AllRows("Lessons"), lessons);
    EXPECT_EQ(AllRows("Groups"), groups);
    EXPECT_EQ(RowsWhere("Invoices", "RfndL", inv), 0);
    // Followed again, the same OK refunds.
    TbGrp->LinkToMaster(true);
    TbInv->LocateSID(inv);
    Boxes.Shown.clear();
    SimulateClick(dialog.BtnOK, 5, 5);
    EXPECT_TRUE(Boxes.Has("Refund has been successfully created"));
    EXPECT_EQ(AllRows("Lessons"), lessons - 1);
}

} // namespace
} // namespace data_test
