/*
 * Extends the record window for payments with a period and filter frame, a chart button and three
 * links to related lists. The frame works on the dataset of PayTable, so PayTable has to be set
 * before AttachPeriodFrame is called.
 */
#include "shell/dlgbasepay.h"

#include "face/data_grid_seam.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "platform/dataset/db.h"
#include "shell/dat_seam.h"
#include "shell/frameperiod.h"
#include "shell/reports_seam.h"

TFDlgBasePay::TFDlgBasePay(TComponent* owner, int mode, TDataSource* source)
    : TFDlgBaseDbPrint(owner, mode, source, nullptr) {
    // With ToolLeft at 172 the button lands at 142, and the next tool starts from 134.
    bChart = MakeDlgToolBtn(this, this, "bChart", dtgChart, "Export to Chart", ToolLeft() - 30, 3);
    bChart->SetAnchors(akTop | akRight);
    bChart->OnClick = [this](TObject* s) { bChartClick(s); };
    SetToolLeft(ToolLeft() - 38);

    // Page 1 is "List" in the base window's page names.
    EditFilterList = AddMenuLink<TImgLink>("EditFilterList", "Edit Filter List", 1, 0);
    EditFilterList->OnClick = [this](TObject* s) { EditFilterListClick(s); };
    ScheduledTasks = AddMenuLink<TImgLink>("ScheduledTasks", "Scheduled Tasks", 1, 1);
    ScheduledTasks->OnClick = [this](TObject* s) { ScheduledTasksClick(s); };
    EditPayMethods = AddMenuLink<TImgLink>("EditPayMethods", "Payment Methods", 1, 2);
    EditPayMethods->OnClick = [this](TObject* s) { EditPayMethodsClick(s); };

    FP = new TFFramePeriod(this);
    FP->SetName("FP");
    FP->SetParent(this);
    FP->SetAlign(alTop);
}

TFDlgBasePay::~TFDlgBasePay() {
    // The dataset can outlive the window, so the frame's filter must not stay on it.
    if (FP && FP->DataSet) {
        FP->DataSet->SetFiltered(false);
        FP->DataSet->SetFilter("");
    }
}

void TFDlgBasePay::AttachPeriodFrame() {
    FP->DataSet = PayTable ? PayTable->DataSet() : nullptr;
}

void TFDlgBasePay::NewRecord() {
    // Filters come off before the append, as they could hide the new row; the frame's fields are
    // cleared to match.
    if (TDataSet* ds = FP->DataSet) {
        ds->SetFiltered(false);
        ds->SetFilter("");
    }
    FP->FramePeriodEditPeriod->ClearDates();
    FP->FramePeriodEditFilter->SetText("");
    if (PayGrid) PayGrid->SetEditorMode(false);
    // The column is dropped open only after a successful append.
    if (PayTable && PayTable->AppendNew(false) && PayGrid && FP->FilterField)
        PayGrid->DropColumn(FP->FilterField->FieldName());
}

void TFDlgBasePay::DeleteRecord() {
    if (!PayTable || !PayTable->DataSet()) return;
    // DelRecClick has already checked access and that the primary dataset is not empty.
    if (Ask("Delete selected record?")) DatNeighbour().DeleteRecord(PayTable->DataSet());
}

void TFDlgBasePay::ScheduledTasksClick(TObject*) {
    ReportsNeighbour().ShowPaymentSchedules();
}

void TFDlgBasePay::bChartClick(TObject*) {
    // The two parts are joined with no separator added.
    ReportsNeighbour().ShowDataAnalysis(PathSQL() + ChartQuery);
}

void TFDlgBasePay::EditFilterListClick(TObject*) {
    // The cast gives null for a missing field or another field type, and enumerations are not
    // opened for editing.
    auto* pick = dynamic_cast<TPickItemsField*>(FP->FilterField);
    if (pick && !pick->IsEnumeration()) DatNeighbour().EditItems(FP->FilterField);
}

void TFDlgBasePay::EditPayMethodsClick(TObject*) {
    if (PayMethodField) DatNeighbour().EditItems(PayMethodField);
}
