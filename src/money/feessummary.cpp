/*
 * Collects lesson charges and payments into an in-memory table, then shows, prints or exports them
 * through one of three grids. The filter links change the pupil or the period and throw the old
 * results away; Calculate reads the lessons again and fills the table. Whether that table is open
 * serves as the sign that results exist, so the report methods calculate first when it is closed.
 * Calculation handles window messages between rows, which is how Cancel can stop it, and the
 * window refuses to close until it has ended.
 */
#include "money/feessummary.h"

#include <algorithm>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "money/money_parts.h"
#include "money/report_parts.h"
#include "foundation/fn_help.h"
#include "platform/vcl/extctrls.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_period.h"
#include "shell/people_seam.h"
#include "shell/prnstr.h"

using namespace money_parts;

namespace {
const char* const CancelledLine = "The calculation was cancelled: the figures cover the lessons found until then.";
} // namespace

TFFeesSummary::TFFeesSummary(TComponent* owner, const AnsiString& pupSID, const AnsiString& pupName)
    : TFDlgBaseCpp(owner, BsWin_MODAL), ReportPupil(pupSID), ReportPupilName(pupName) {
    SetName("FFeesSummary");
    SetCaption("Pupil's Payments Report");
    SetHelpTopic("Q_4200-Payments_Report.htm");
    SetClientWidth(860);
    SetClientHeight(520);
    Head1->SetCaption("Payments Calculator: All Pupils");
    if (HelpTopic) HelpTopic->SetCaption("Help on Calculator");

    // The fields are attached to the dataset before it is ever opened, because CreateDataSet in
    // Calculate builds the table from them.
    TB = new TClientDataSet(this);
    TB->SetName("TB");
    TBDate = New_TDateField(fkData, TB, "Date", "Date", "");
    TBPup = New_TStringField(fkData, TB, "Pup", "Pupil", 41);
    TBCharge = New_TSumMoneyField(fkData, TB, "Charge", "Charge", 0, 0);
    TBPaid = New_TSumMoneyField(fkData, TB, "Paid", "Paid", 0, 0);
    Dat::RefreshFieldsDateFormat(TB, dfSmall);
    DS = new TDataSource(this);
    DS->SetName("DS");

    const char* pageNames[] = {"Charges Field", "Paid Field", "Both"};
    const char* gridNames[] = {"GridChrg", "GridPaid", "GridBoth"};
    // The index i ties together a page's button, grid and note, and is also the page number given
    // to ShowPage. Buttons stand at 12, 136 and 260.
    for (int i = 0; i < 3; ++i) {
        PageButtons[std::size_t(i)] = Button(this, this, Format("Page%d", {i + 1}).c_str(), pageNames[i], 12 + 124 * i, 44, 120);
        PageButtons[std::size_t(i)]->OnClick = [this, i](TObject*) { ShowPage(i); };
        auto* grid = new TfcSumDbGrid(this);
        grid->SetName(gridNames[i]);
        grid->SetParent(this);
        grid->WTitleHeight(24);
        grid->WSumBarStatus("Totals:");
        // Below the page buttons, whose height is the theme's, and above the Calculate button.
        const int top = PageButtons[std::size_t(i)]->Top() + PageButtons[std::size_t(i)]->Height() + 4;
        // The one-column pages leave room at the right for the note on what their column holds.
        grid->SetBounds(12, top, i == pgBoth ? 680 : 510, ClientHeight() - 54 - top);
        grid->SetReadOnly(true);
        grid->WZebra(true);
        grid->Font()->SetStyle(fsBold);
        grid->Font()->SetColor(clGray);
        grid->SetNoRecordsStr("Click Calculate Button");
        grid->BeginLayout();
        grid->Columns()->Clear();
        AddColumn(grid, "Date", "Date", 109);
        AddColumn(grid, "Pup", "Pupil", 232);
        // Single pages drop the other money column and have three columns, Both has four;
        // FillReport relies on these counts. Widths on Both add up to 109 + 232 + 148 + 159 = 648
        // within 680, and on a single page to 489 within 510.
        if (i != pgPaid) AddColumn(grid, "Charge", "Charge", 148);
        if (i != pgCharge) AddColumn(grid, "Paid", "Paid", i == pgBoth ? 159 : 148);
        grid->EndLayout();
        grid->WNoRecords(true);
        Grids[std::size_t(i)] = grid;
        if (i != pgBoth) {
            auto* note = new TfcParagraph(this);
            note->SetName(i == pgCharge ? "NoteChrg" : "NotePaid");
            note->SetParent(this);
            // With the grid 510 wide the note starts at 534 and is 158 wide, so it ends at 692,
            // level with the right edge of the grid on the Both page.
            note->SetBounds(grid->Left() + grid->Width() + 12, top, 680 - grid->Width() - 12, 80);
            note->Lines()->Add(i == pgCharge ? "Charge for each lesson including cancelled lessons"
                                             : "Payments received from pupil");
            note->SetJustify(false);
            Notes[std::size_t(i)] = note;
        }
    }
    GridChrg = Grids[0], GridPaid = Grids[1], GridBoth = Grids[2];
    // The filter links beside the page buttons, each caption on two lines.
    auto link = [this](const char* name, const char* caption, int left) {
        auto* l = MakeCaptioned<TfcLink>(this, name, caption, left, 44);
        l->aCaption()->SetMultiLine(true);
        l->SetAutoSize(true);
        return l;
    };
    SelPup = link("SelPup", "Select|Pupil", 404);
    SelPup->OnClick = [this](TObject*) { SelPupClick(); };
    SelPeriod = link("SelPeriod", "Select|Period", 500);
    SelPeriod->OnClick = [this](TObject*) { SelPeriodClick(); };
    AllPup = link("AllPup", "Clear|Filter", 600);
    AllPup->OnClick = [this](TObject*) { AllPupClick(); };
    Image1 = new TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    // On the heading bar, left of the output buttons.
    const int tool = PrintBtn ? PrintBtn->Height() : 28;
    // Takes its size and height on the bar from the print button; without one it falls back to 28
    // pixels at 4 from the top.
    Image1->SetBounds(ToolLeft() - tool - 8, PrintBtn ? PrintBtn->Top() : 4, tool, tool);
    money_detail::LoadProgramPicture(Image1->Picture()->Bitmap(), "IMG_QUEST", tool);
    Image1->SetTransparent(true);
    Image1->SetAnchors(akTop | akRight);
    Image1->SetCursor(crHandPoint);
    Image1->SetHint("Help on Calculator");
    Image1->SetShowHint(true);
    Image1->OnClick = [this](TObject*) { GotoTopicHelp(HelpKeyword()); };

    PBar = new TProgressBar(this);
    PBar->SetName("PBar");
    PBar->SetParent(this);
    PBar->SetBounds(12, ClientHeight() - 46, 440, 16);
    PBar->SetVisible(false);
    BtnOK = Button(this, this, "BtnOK", "Calculate", 480, ClientHeight() - 48, 100);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject*) { Calculate(); };
    Cancel = Button(this, this, "Cancel", "Cancel", 590, ClientHeight() - 48, 100);
    Cancel->SetCancel(true);
    Cancel->OnClick = [this](TObject*) { CancelClick(); };
    // Asked on every attempt to close the window, including one made while Calculate is handling
    // messages.
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = CanClose(); };
    RaiseToolButtons();
    Image1->BringToFront();
    ShowTitle();
    ShowPage(pgBoth);
    // The window opens on "Calculate": Enter calculates, the page stays "Both".
    SetActiveControl(BtnOK);
}

TFFeesSummary::~TFFeesSummary() {
    // The grids let go of the data source first, so closing the table does not reach a grid while
    // the window is being taken down.
    for (TfcSumDbGrid* g : Grids) g->SetDataSource(nullptr);
    TB->Close();
}

void TFFeesSummary::ShowPage(int page) {
    // Out-of-range pages are pulled to the nearest one: -1 becomes 0 and 5 becomes 2. The result
    // indexes Grids directly elsewhere.
    fPage = std::clamp(page, 0, 2);
    for (int i = 0; i < 3; ++i) {
        // Only the visible grid is linked to the data, so the hidden ones do not follow the
        // cursor.
        Grids[std::size_t(i)]->SetDataSource(i == fPage ? DS : nullptr);
        Grids[std::size_t(i)]->SetVisible(i == fPage);
        // The prompt to click Calculate belongs to a closed table only; a calculation that found
        // no lessons leaves the grid empty without it.
        Grids[std::size_t(i)]->WNoRecords(!TB->Active());
        if (Notes[std::size_t(i)]) Notes[std::size_t(i)]->SetVisible(i == fPage);
    }
}

void TFFeesSummary::ShowTitle() {
    // Only the part before the colon is kept from the old caption, so repeated calls do not pile
    // up names and periods. "Payments Calculator: All Pupils" gives "Payments Calculator", to
    // which the current pupil and period are added.
    AnsiString title = GetBefore(Head1->Caption(), ":");
    title += ReportPupil.empty() ? AnsiString(": All Pupils") : ": " + ReportPupilName;
    const AnsiString period = PeriodToStr(ReportPeriod, dfSmall);
    if (!period.empty()) title += ", " + period;
    Head1->SetCaption(title);
}

void TFFeesSummary::ClearResults() {
    // The data source is detached before the table closes. Leaving the table closed is what makes
    // the next report calculate again under the new filter.
    DS->SetDataSet(nullptr);
    TB->Close();
    CalculationCancelled = false;
    for (TfcSumDbGrid* g : Grids) g->WNoRecords(true);
}

void TFFeesSummary::SelPupClick() {
    // The picker works on copies, so giving up the choice leaves the filter and the results as
    // they were.
    AnsiString key = ReportPupil, name = ReportPupilName;
    if (!PeopleNeighbour().PickPupilWithName(key, name)) return;
    // A pupil chosen here is reported over all dates, just as a period chosen by the other link
    // covers all pupils.
    ReportPeriod = TPeriod{NullDate, NullDate};
    ReportPupil = key;
    ReportPupilName = name;
    ShowTitle();
    ClearResults();
}

void TFFeesSummary::SelPeriodClick() {
    TPeriod period = ReportPeriod;
    // A result of 2, the value of mrCancel, keeps the present filter and results.
    if (SelectPeriod(period) == 2) return;
    ReportPeriod = period;
    ReportPupil.clear();
    ReportPupilName.clear();
    ShowTitle();
    ClearResults();
}

void TFFeesSummary::AllPupClick() {
    ReportPeriod = TPeriod{NullDate, NullDate};
    ReportPupil.clear();
    ReportPupilName.clear();
    ShowTitle();
    // Results go even when no filter was set, so Calculate has to be run again.
    ClearResults();
}

void TFFeesSummary::Calculate() {
    TAutoBusy busy;
    // Set before the first message is handled, since CancelClick and CanClose both go by this
    // flag. The cancel flags are reset so that an earlier cancelled run does not stop this one.
    Calculating = true;
    CancelRequested = false;
    CalculationCancelled = false;
    // Detached while the table is filled, otherwise the visible grid would follow each appended
    // row.
    DS->SetDataSet(nullptr);
    RLkPUL view;
    Currency charges, payments;
    TB->Close();
    // Creates an empty table and opens it, so results count as present from here on, even if the
    // lessons cannot be opened or none match.
    TB->CreateDataSet();
    for (TfcSumDbGrid* g : Grids) g->WNoRecords(false);
    if (view.Open(true, "")) {
        TDataSet* ds = view.DataSet();
        // The pupil is set before the record count is taken, because that count becomes the length
        // of the progress bar.
        if (!ReportPupil.empty()) view.SetPupil(ReportPupil);
        PBar->SetPosition(0);
        PBar->SetMax(ds->RecordCount());
        PBar->SetVisible(true);
        int row = 0;
        const bool all = IsPeriodNull(ReportPeriod);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Lets a click on Cancel arrive during the loop. CancelClick only sets a flag, which
            // is tested below before the row is added, so the rows already posted stay and the
            // current one is left out.
            Application->ProcessMessages();
            // Rows are numbered from 0 and include those outside the period. The call comes before
            // the cancel test, so a cancel requested from it takes effect on the same row.
            if (OnCalculateRow) OnCalculateRow(row++);
            if (CancelRequested) {
                CalculationCancelled = true;
                break;
            }
            const TDateTime day = view.LsnDate->AsDateTime();
            // Both ends of the period count. With no period set the date is not compared at all.
            if (all || (day >= ReportPeriod.Start && day <= ReportPeriod.End)) {
                const Currency charge = view.Charge->AsCurrency(), paid = view.IFee->AsCurrency();
                TB->Append();
                TBDate->SetAsDateTime(day);
                TBPup->SetAsString(view.PupName->AsString());
                // A missing amount stays null in the table, so it remains distinct from a real
                // zero; it reads as zero in the running sums and does not change them.
                if (!view.Charge->IsNull()) TBCharge->SetAsCurrency(charge);
                if (!view.IFee->IsNull()) TBPaid->SetAsCurrency(paid);
                charges += charge;
                payments += paid;
                TB->Post();
            }
            // Stepped for skipped lessons too, since the maximum counts all rows of the view.
            PBar->StepBy(1);
        }
        view.CloseTable();
    }
    TB->First();
    // The totals were summed in the loop and are handed to the fields here. After a cancel they
    // match the rows that were added.
    TBCharge->WSum(charges);
    TBPaid->WSum(payments);
    PBar->SetVisible(false);
    // Attached only now, with the cursor on the first row and the totals in place.
    DS->SetDataSet(TB);
    Grids[std::size_t(fPage)]->Invalidate();
    Calculating = false;
}

void TFFeesSummary::CancelClick() {
    // One button has two roles: during a calculation it asks the loop to stop and leaves the
    // window open, otherwise it closes the window. Escape does the same, as this is the window's
    // cancel button.
    if (Calculating)
        CancelRequested = true;
    else
        SetModalResult(mrCancel);
}

bool TFFeesSummary::CanClose() { return !Calculating; }

void TFFeesSummary::ResetReport() {
    TFDlgBaseCpp::ResetReport();
    // Must come before the record count, which needs an open table.
    if (!TB->Active()) Calculate();
    Report.RecordCount = TB->RecordCount();
    Report.HeaderFilter = ftNoFilt;
}

bool TFFeesSummary::FillReport(TStrings&, TPrintStrings& text, char separator) {
    text.AddFilter("Pupil: " + (ReportPupilName.empty() ? AnsiString("All") : ReportPupilName));
    AddPeriodFilterLine(text, ReportPeriod);
    if (!TB->Active()) Calculate();
    // The report follows the page on screen, so its columns are those of the visible grid.
    TfcDbGrid* grid = Grids[std::size_t(fPage)];
    const int n = grid->Columns()->Count();
    auto col = [grid](int i) { return (*grid->Columns())[i]; };
    auto row = [&](const std::vector<AnsiString>& cells, const char* format) {
        // Every page has at least three columns, so these cells always exist. The fourth is
        // present only on Both and is added outside the format.
        AnsiString line = Format(RowFormat(separator, format), {cells[0], cells[1], cells[2]});
        if (n == 4) line += (separator == ' ' ? " | " : "") + cells[3];
        return line;
    };
    std::vector<AnsiString> titles;
    // Titles, cells and totals are all cut to the column's same print size, which keeps them lined
    // up.
    for (int i = 0; i < n; ++i) titles.push_back(col(i)->Title()->PrintCaption1(col(i)->RPrintSize(), ' '));
    text.InitGrid(TB);
    text.AddTitle1(row(titles, "%s | %s | %s"));
    text.StartGrid();
    // Printing moves the cursor of the table the grid shows; it is set back to the first row at
    // the end.
    for (TB->First(); !TB->Eof(); TB->Next()) {
        std::vector<AnsiString> cells;
        for (int i = 0; i < n; ++i) cells.push_back(col(i)->PrintText(col(i)->RPrintSize(), ' '));
        text.AddRow(row(cells, "%s | %s | %s"));
    }
    text.FinishGrid();
    std::vector<AnsiString> totals;
    for (int i = 0; i < n; ++i) totals.push_back(col(i)->PrintTotal(col(i)->RPrintSize(), ' '));
    text.AddTotal(row(totals, "%s   %s | %s"));
    // Tells the reader that the totals of a stopped calculation are partial.
    if (CalculationCancelled) text.AddFilter(CancelledLine);
    TB->First();
    return true;
}

void TFFeesSummary::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    if (!TB->Active()) Calculate();
    Grids[std::size_t(fPage)]->ExportToHTML(page);
    page = StringReplace(page, "[/Period]", PeriodToStr(ReportPeriod, dfSmall), {rfReplaceAll});
    page = StringReplace(page, "[/PupilName]", ReportPupilName.empty() ? AnsiString("All Pupils") : ReportPupilName,
                         {rfReplaceAll});
    // The same warning as in the printed report, placed just ahead of the closing body tag so that
    // it ends the page.
    if (CalculationCancelled) page = StringReplace(page, "</body>", "<p>" + AnsiString(CancelledLine) + "</p></body>", {rfReplaceAll});
}

void ShowPaymentsReport(const AnsiString& pupSID, const TPeriod* period) {
    // Without a pupil key or an open pupil table object the name stays empty.
    const AnsiString name = !pupSID.empty() && TbPup ? TbPup->GetPupilName(pupSID) : AnsiString();
    std::unique_ptr<TFFeesSummary> window(new TFFeesSummary(Application, pupSID, name));
    // A null pointer and an empty period both mean all dates. Unlike the period link, this keeps
    // the pupil, so both filters can apply together; the title is rebuilt because the constructor
    // wrote it without the period.
    if (period && !IsPeriodNull(*period)) {
        window->ReportPeriod = *period;
        window->ShowTitle();
    }
    window->ShowModal();
}
