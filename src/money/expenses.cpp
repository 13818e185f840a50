/*
 * Sets up the shared payment-list window for the expenses table and adds what concerns
 * chargebacks: two filter items, an icon in the grid and a link to the lesson behind the current
 * row. The constructor hands the table, grid and field names to the base window and its period
 * strip. After that, grid scrolling keeps the link's state in step with the current row. The table
 * is a global that the window only borrows, so settings made on it must be undone when the window
 * goes.
 */
#include "money/expenses.h"

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "money/paylist_parts.h"
#include "platform/dataset/db.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/messages.h"
#include "shell/export_seam.h"
#include "shell/frameperiod.h"
#include "shell/prnstr.h"

using namespace paylist_parts;

TFExpenses::TFExpenses(TComponent* owner) : TFDlgBasePay(owner, 2, DM->DsExp), Table(TbExp) {
    SetName("FExpenses");
    SetCaption("Expenses");
    SetHelpTopic("Q_4030-Expenses.htm");
    // Automatic totals last only as long as this window; the destructor puts the table back to
    // manual.
    Dat::EnabledTotals(TbExp->DataSet(), etAuto);
    Grid = BuildPayList(this, "Expenses", DM->DsExp,
                        {{"ExpDate", "Date", 100}, {"Expense", "Expense", 330}, {"Amount", "Amount", 120},
                         {"ScheduleName", "Schedule", 220}});
    RecordID = BuildRecordID(this, DM->DsExp);
    BtnOK = BuildExitButton(this);
    PayTable = &Table;
    PayGrid = Grid;
    FP->PeriodField = TbExp->DateField;
    FP->FilterField = TbExp->Expense;
    FP->FramePeriodSchedule->SetCaption("Filters");
    FP->OnSchedulePopup = [this](TStrings* items) { AddChargebackItems(items); };
    FP->OnScheduleChoice = [this](int item) { ChargebackItemChosen(item); };
    // No payment methods for expenses: the link sits on a page the menu never shows.
    EditPayMethods->SetTag(99);
    EditPayMethods->SetVisible(false);
    ChartQuery = "Expenses by Month.sql";
    AttachPeriodFrame();

    bViewChargeback = AddMenuLink<TImgLink>("bViewChargeback", "View Chargeback", 1, 3);
    bViewChargeback->OnClick = [this](TObject* s) { bViewChargebackClick(s); };
    NewRec->SetCaption("New Expense");
    HelpTopic->SetCaption("Help on Expenses");

    Grid->OnCellColors = [](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        PaintScheduleRow(TbExp->ScheduleName, column, canvas, highlighted, titleCell, handled);
    };
    // The chargeback picture at the left of the third column's cells.
    Grid->OnDrawCustomCell = [this](TObject*, const TRect& rect, int dataCol, TGdbColumn*, TfcGridDrawState state) {
        // Columns count from 0, so 2 is Amount. Title cells and rows without a lesson key get no
        // picture.
        if (dataCol != 2 || (state & fgdFixed) || TbExp->CbSID->IsNull()) return;
        TMiniDiary* diary = DM ? DM->Diary : nullptr;
        TBitmap* icon = diary ? diary->GetChargebackBM() : nullptr;
        if (!icon || icon->Empty()) return;
        // Centred vertically: a 16 pixel icon in a 20 pixel row starts 2 pixels below its top.
        Grid->Canvas()->Draw(rect.Left + 2, rect.Top + (rect.Height() - icon->Height()) / 2, icon);
    };
    Grid->OnDataSetScrolled = [this](TObject*) { GridDataSetScrolled(); };
    // Called once by hand so that the link has the right state before the first scroll.
    GridDataSetScrolled();
}

TFExpenses::~TFExpenses() {
    if (TbExp && TbExp->DataSet()) Dat::EnabledTotals(TbExp->DataSet(), etManual);
}

void TFExpenses::AddChargebackItems(TStrings* items) {
    items->Add("-");
    items->Add("Show chargeback only");
    items->Add("Hide chargeback");
}

void TFExpenses::ChargebackItemChosen(int item) {
    // The strip's own items are 0 to 2 and the separator is 3, which leaves 4 and 5 for the
    // chargeback items. Other choices change nothing here.
    if (item != 4 && item != 5) return;
    TDataSet* ds = TbExp->DataSet();
    // The filter is off while its text changes, so the rows are selected afresh once, when it is
    // switched on again.
    ds->SetFiltered(false);
    ds->SetFilter(item == 4 ? "CbSID is not null" : "CbSID is null");
    ds->SetFiltered(true);
}

void TFExpenses::GridDataSetScrolled() {
    TDataSet* ds = TbExp ? TbExp->DataSet() : nullptr;
    // The tests run from left to right: the key field is read only when the table is open and has
    // a row.
    bViewChargeback->SetEnabled(ds && ds->Active() && !ds->IsEmpty() && !TbExp->CbSID->IsNull());
}

void TFExpenses::bViewChargebackClick(TObject*) {
    int ovu = 0;
    AnsiString lesson;
    {
        BTbGrp grp(false);
        if (grp.Open(true, "")) {
            // FindKey searches by the current index, so the index on the key must be chosen first.
            Dat::SetIndexName(grp.DataSet(), "IndexSID");
            if (Dat::FindKey(grp.DataSet(), {Variant(TbExp->CbSID->AsString())})) {
                ovu = grp.LsnOvuID->AsInteger();
                lesson = grp.LsnSID->AsString();
            }
        }
    }
    // Zero covers a table that did not open, a key that was not found and a record with no diary
    // number.
    if (ovu == 0) {
        Exclaim("Chargeback lesson is not found");
        return;
    }
    // When the lesson cannot be reached the list stays open.
    if (!TbLsn->GotoLesson(ovu, lesson)) return;
    // The lesson editor opens from the main window once this list has closed.
    if (TCustomForm* main = Application->MainForm()) PostMessage(main->Handle(), UM_SHOWWINDOW, 4, 0);
    SetModalResult(mrOk);
}

void TFExpenses::ResetReport() {
    TFDlgBasePay::ResetReport();
    Report.HeaderFilter = 0;
}

bool TFExpenses::FillReport(TStrings&, TPrintStrings& text, char separator) {
    text.LabelWidth = 8;
    FP->AddPrintHeader(text, separator);
    GridReport(Grid, text, separator, 3, false, "%s | %s | %s", "%s   %s | %s");
    return true;
}

void TFExpenses::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    ExportNeighbour().TableToHTML(TbExp->DataSet(), page);
    FP->ReplaceReportTags(page);
}

bool ShowExpenses(const AnsiString& expenseKey) {
    TFExpenses window(Application->MainForm());
    // Located after the window has been built and before it is shown, so the list opens on that
    // row. An empty key leaves the cursor alone.
    if (!expenseKey.empty()) TbExp->LocateSID(expenseKey);
    window.ShowModal();
    return window.Modified;
}
