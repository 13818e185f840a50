/*
 * Shows the payment list of one instructor over the shared TbFra table, lets the user pick another
 * instructor, and prints or exports the rows. The constructor makes the requested instructor
 * current in TbOvu, builds the controls, then fills the base dialog's members before it attaches
 * the period frame. A later pick goes through TbOvu too, and the reports read the name back from
 * there. ShowFranchise runs the window modally and returns its Modified flag.
 */
#include "money/franchise.h"

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "foundation/fn_text.h"
#include "money/paylist_parts.h"
#include "platform/dataset/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/export_seam.h"
#include "shell/frameperiod.h"
#include "shell/people_seam.h"
#include "shell/prnstr.h"

using namespace paylist_parts;

TFFranchise::TFFranchise(TComponent* owner, int ovu, const AnsiString& key) : TFDlgBasePay(owner, 2, DM->DsFra), Table(TbFra) {
    SetName("FFranchise");
    SetCaption("Franchise and Rental");
    SetHelpTopic("Q_4040-Franchise.htm");
    // Paired with the destructor, which sets the totals of this shared table back to manual.
    Dat::EnabledTotals(TbFra->DataSet(), etAuto);
    // Comes before the controls are filled, because ShowInstructor reads the current instructor
    // from TbOvu.
    if (ovu != 0) TbOvu->SelectInstructor(ovu);
    Grid = BuildPayList(this, "Franchise and Rental for a selected instructor", DM->DsFra,
                        {{"FraDate", "Date", 100}, {"Payment", "Payment", 180}, {"PayMethod", "Payment|Method", 130},
                         {"Amount", "Amount", 100}, {"Comment", "Comment", 160}, {"ScheduleName", "Schedule", 140}});
    RecordID = BuildRecordID(this, DM->DsFra);
    BtnOK = BuildExitButton(this);

    // The instructor beside the payment filter, under the heading.
    auto* label = new TLabel(this);
    label->SetParent(FP);
    label->SetCaption("Instructor:");
    label->SetBounds(540, 38, 70, 16);
    eOvu = new TfcEditEllipsis(this);
    eOvu->SetName("eOvu");
    eOvu->SetParent(FP);
    eOvu->SetBounds(612, 34, 220, 22);
    eOvu->SetKnopkaKind(knopEllipsis);
    eOvu->SetCaret(cNoCaret);
    eOvu->OnKnopkaClick = [this](TObject* s) { eOvuKnopkaClick(s); };
    eOvu->OnDblClick = [this](TObject* s) { eOvuKnopkaClick(s); };
    ShowInstructor();
    if (!key.empty()) TbFra->LocateSID(key);

    // Members of the base dialog, filled before AttachPeriodFrame so that table, grid, period
    // field and filter field are in place by then.
    PayTable = &Table;
    PayGrid = Grid;
    FP->PeriodField = TbFra->DateField;
    FP->FilterField = TbFra->Payment;
    FP->FramePeriodLabel2->SetCaption("Payment Filter:");
    PayMethodField = TbFra->PayMethod;
    ChartQuery = "Franchise by Month.sql";
    AttachPeriodFrame();
    HelpTopic->SetCaption("Help on Franchise");

    Grid->OnCellColors = [](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        PaintScheduleRow(TbFra->ScheduleName, column, canvas, highlighted, titleCell, handled);
    };
}

TFFranchise::~TFFranchise() {
    // TbFra is a global that outlives no guarantee of this window, hence the null tests.
    if (TbFra && TbFra->DataSet()) Dat::EnabledTotals(TbFra->DataSet(), etManual);
}

void TFFranchise::ShowInstructor() {
    eOvu->wID(TbOvu->CurrentOvuID());
    eOvu->SetText(TbOvu->GetFullName());
}

void TFFranchise::eOvuKnopkaClick(TObject*) {
    if (!PeopleNeighbour().PickOvuEdit(eOvu)) return;
    // Read before SelectInstructor and written back after it, so the box keeps the picker's
    // wording whatever the selection does to the text.
    const AnsiString name = eOvu->Text();
    TbOvu->SelectInstructor(eOvu->rID());
    eOvu->SetText(name);
}

void TFFranchise::ResetReport() {
    TFDlgBasePay::ResetReport();
    // Set after the base reset, which could otherwise overwrite it.
    Report.HeaderFilter = 0;
}

bool TFFranchise::FillReport(TStrings&, TPrintStrings& text, char separator) {
    text.LabelWidth = 12;
    text.AddFilter("Instructor", TbOvu->GetFullName(), separator);
    FP->AddPrintHeader(text, separator);
    // Both formats take five cells although the grid has six columns, so Schedule is not printed;
    // the totals format has spaces where the first two bars stand.
    GridReport(Grid, text, separator, 5, true, "%s | %s | %s | %s | %s", "%s   %s   %s | %s | %s");
    return true;
}

void TFFranchise::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    ExportNeighbour().TableToHTML(TbFra->DataSet(), page);
    FP->ReplaceReportTags(page);
    // The tag is matched in its own letter case only.
    page = StringReplace(page, "[/InstructorName]", TbOvu->GetFullName(), rfReplaceAll);
}

bool ShowFranchise(int ovu, const AnsiString& key) {
    TFFranchise window(Application->MainForm(), ovu, key);
    window.ShowModal();
    return window.Modified;
}
