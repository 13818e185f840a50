/*
 * Adds up payments per payer over a chosen period, either instructors' franchise fees or pupils'
 * invoices, for print, HTML, Word or Excel. A link leads to OutputClick, which selects the box,
 * makes sure there is a payment in the period and starts the base's command. FillReport and
 * FillHtmlTemplate write the result, both from the list CollectPayments returns. SelectBox has to
 * come before all of this, because ForInstructors decides which table and fields are read and
 * BoxTitle names the report and its page.
 */
#include "money/summary.h"

#include <algorithm>
#include <map>

#include "data/dat_factories.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "mail/exporthtml.h"
#include "money/report_parts.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_progress.h"
#include "shell/main_form.h"
#include "shell/prnstr.h"

using namespace money_parts;

namespace {

const char* const CancelledLine = "The summary was cancelled: it covers the payments read until then.";

// Pads on the left: "12" at width 5 gets three spaces in front. Longer text is returned whole.
AnsiString Right(const AnsiString& s, int width) {
    return int(s.size()) >= width ? s : AnsiString(std::size_t(width) - s.size(), ' ') + s;
}

// A cell for the output kind: padded for the monospace print, as it stands for the others.
AnsiString Cell(const AnsiString& s, int width, bool right, char separator) {
    if (separator != ' ') return s;
    // Text on the left is cut to its column, but a right-hand cell is not: a number that is too
    // long pushes the line out rather than losing digits.
    return right ? Right(s, width) : PadRight(s.substr(0, std::size_t(std::min<int>(int(s.size()), width))), width);
}

} // namespace

TFSummary::TFSummary(TComponent* owner) : TFDlgBaseCpp(owner, BsWin_MODAL) {
    SetName("FSummary");
    SetCaption("Summary");
    SetHelpTopic("Q_4250-Summary.htm");
    Head1->SetCaption("Diary Summary");
    if (HelpTopic) HelpTopic->SetCaption("Help on Summary");
    SetClientWidth(700);
    SetClientHeight(300);
    // The output goes by the links of the two boxes, which choose the summary first: the base's own
    // buttons are hidden and its commands (menu entries and keys) are off.
    for (TControl* c : std::initializer_list<TControl*>{PrintBtn, HtmlBtn, ExportMsWord, ExportMsExcel})
        if (c) c->SetVisible(false);
    for (TAction* a : {aPrint, aHtml, aMsword, aExcel})
        if (a) a->SetEnabled(false);
    for (TMenuItem* item : {expoOnePrint, expoOneHTML, expoOneMsword, expoOneExcel1})
        if (item) item->SetEnabled(false);

    MakeCaptioned<TfcLabel>(this, "lPeriod", "Period", 16, 53);
    ePeriod = new TfcEditPeriod(this);
    ePeriod->SetName("ePeriod");
    ePeriod->SetParent(this);
    ePeriod->SetBounds(70, 50, 360, 22);
    // Read-only, set through its ellipsis knob (or a double click).
    ePeriod->SetKnopkaKind(knopEllipsis);
    ePeriod->SetCaret(cNoCaret);
    // Loaded before OnPeriodChanged is attached, so that loading does not write the period back.
    // With nothing saved both dates are NullDate, which stands for all records.
    if (Lif) ePeriod->WPeriod(Lif->rPeriod("Period", "smry", TPeriod{NullDate, NullDate}));
    ePeriod->OnPeriodChanged = [this](TObject*) {
        if (Lif) Lif->wPeriod("Period", "smry", ePeriod->Period());
    };

    Ovu_Title = MakeCaptioned<TfcLabel>(this, "Ovu_Title", "Instructors' Franchise Summary", 16, 96);
    Pup_Title = MakeCaptioned<TfcLabel>(this, "Pup_Title", "Pupils' Invoices Summary", 280, 96);
    for (TfcLabel* t : {Ovu_Title, Pup_Title}) t->Font()->SetStyle(fsBold);
    const char* captions[] = {"Print", "Generate HTML Page", "Export to MS Word", "Export to MS Excel"};
    // Box 0 is the instructors' column at left 28, box 1 the pupils' at 292, each with four links
    // 24 apart. The order of the captions must match the cases in OutputClick, as the index i is
    // all that is handed over.
    for (int box = 0; box < 2; ++box) {
        const bool instructors = box == 0;
        for (int i = 0; i < 4; ++i) {
            auto* link = MakeCaptioned<TfcLink>(this, Format("%s%d", {instructors ? "OvuLink" : "PupLink", i + 1}).c_str(),
                                                captions[i], 28 + 264 * box, 124 + 24 * i);
            link->SetTag(box);
            link->OnClick = [this, instructors, i](TObject*) { OutputClick(instructors, i); };
            (instructors ? OvuLinks : PupLinks).push_back(link);
        }
    }
    auto* exitButton = Button(this, this, "BtnExit", "Exit", 16, ClientHeight() - 40, 97);
    exitButton->SetCancel(true);
    exitButton->SetModalResult(mrCancel);
    // The window opens with the focus on Exit, the period box showing its period plainly.
    SetActiveControl(exitButton);
    RaiseToolButtons();
}

TFSummary::~TFSummary() = default;

TPeriod TFSummary::Period() const { return ePeriod->Period(); }

void TFSummary::SelectBox(bool instructors) {
    ForInstructors = instructors;
    BoxTitle = (instructors ? Ovu_Title : Pup_Title)->Caption();
}

void TFSummary::OpenProgress(int rows) {
    // The scale leaves room for reading the rows and then writing the payers: 90 rows give 180 +
    // 60 = 240, and an empty table still gets 3. Cancelling only raises a flag; the loop in
    // CollectPayments looks at it and stops.
    MakeProgress("Payments Summary", "Building Summary...", 2 * rows + std::max(3, 2 * rows / 3),
                 [this] { Report.Cancelled = true; });
}

// Opens a table of its own for each call, and the caller's unique_ptr frees it. Null means it
// could not be opened, which the callers treat as having no payments.
std::unique_ptr<TTableBase> TFSummary::OpenPayerTable() {
    std::unique_ptr<TTableBase> table(ForInstructors ? static_cast<TTableBase*>(new BTbFra(false))
                                                     : static_cast<TTableBase*>(new BTbInv(false)));
    if (!table->Open(true, "")) return nullptr;
    return table;
}

// Both ends belong to the period: a payment dated exactly Start or End counts. A null period lets
// every date through.
bool TFSummary::InPeriod(TDateTime day) const {
    const TPeriod period = Period();
    return IsPeriodNull(period) || (day >= period.Start && day <= period.End);
}

bool TFSummary::HasPayments() {
    std::unique_ptr<TTableBase> table = OpenPayerTable();
    if (!table) return false;
    TDataSet* ds = table->DataSet();
    TField* date = ds->FieldByName(ForInstructors ? "FraDate" : "InvDate");
    bool found = false;
    // Stops at the first payment in the period, so the whole table is read only when there is
    // none.
    for (ds->First(); !ds->Eof() && !found; ds->Next()) found = InPeriod(date->AsDateTime());
    table->CloseTable();
    return found;
}

void TFSummary::OutputClick(bool instructors, int output) {
    SelectBox(instructors);
    // Nothing to sum is said before any print or export dialog asks its questions.
    if (!HasPayments()) {
        Exclaim("No results");
        return;
    }
    // The numbers are the positions of the links in their column: print, HTML, Word, and Excel for
    // the rest.
    switch (output) {
    case 0: OnePrintClick(nullptr); break;
    case 1: OneHtmlClick(nullptr); break;
    case 2: OneMswordClick(nullptr); break;
    default: OneExcelClick(nullptr);
    }
}

// Reads the selected table once and groups the payments by payer key, not by name, so two payers
// with the same name keep separate sums. A cancelled run keeps what was added up so far and sets
// CollectionCancelled. A table that does not open gives an empty list.
std::vector<TPaySummary> TFSummary::CollectPayments() {
    std::unique_ptr<TTableBase> table = OpenPayerTable();
    std::map<AnsiString, TPaySummary> payers; // by payer key
    CollectionCancelled = false;
    if (table) {
        TDataSet* ds = table->DataSet();
        TField* key = ds->FieldByName(ForInstructors ? "OvuID" : "PupSID");
        TField* date = ds->FieldByName(ForInstructors ? "FraDate" : "InvDate");
        TField* amount = ds->FieldByName("Amount");
        fRows = ds->RecordCount();
        OpenProgress(fRows);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Lets the click on Cancel come through during the loop; without it the flag tested
            // next could not change until the loop was over.
            Application->ProcessMessages();
            if (Report.Cancelled) {
                CollectionCancelled = true;
                break;
            }
            if (InPeriod(date->AsDateTime())) {
                const AnsiString k = key->AsString();
                // The name is looked up only when a key turns up for the first time; later
                // payments just add to the entry. Without the lookup table the key itself serves
                // as the name.
                auto [it, made] = payers.try_emplace(k);
                if (made) {
                    const AnsiString name = ForInstructors ? (TbOvu ? TbOvu->LookupName(k) : k) : (TbPup ? TbPup->LookupName(k) : k);
                    // 41 is also the width of the printed name column and of the Name field in the
                    // HTML table; the three have to change together.
                    it->second.PayName = name.substr(0, std::min<std::size_t>(name.size(), 41));
                }
                ++it->second.PayCount;
                it->second.PaySum += amount->AsCurrency();
            }
            ::StepProgress(1, false);
        }
        table->CloseTable();
    }
    std::vector<TPaySummary> list;
    for (auto& [k, p] : payers) list.push_back(p);
    // Ordered by name; payers of one name stay apart, in key order.
    std::stable_sort(list.begin(), list.end(), [](const TPaySummary& a, const TPaySummary& b) { return a.PayName < b.PayName; });
    return list;
}

void TFSummary::StepPayer(int payer, int payers) {
    // Spreads the rows beyond the number of payers over the writing, in whole steps: 90 rows and
    // 10 payers give 80 / 10 = 8 steps each. The test keeps an empty list from dividing by zero.
    if (payers > 0) ::StepProgress(std::max(0, fRows - payers) / payers, false);
    if (OnPayerWritten) OnPayerWritten(payer);
}

void TFSummary::PrintClick(bool instructors) { OutputClick(instructors, 0); }

// A page without payers would show nothing: no page is written.
void TFSummary::GenerateHtmlClick(bool instructors) { OutputClick(instructors, 1); }

void TFSummary::ResetReport() {
    TFDlgBaseCpp::ResetReport();
    // Needs the title SelectBox has set. The base is reset first, so that these values are the
    // ones that stay.
    Report.Title = BoxTitle;
    Report.RecordCount = 0;
    Report.HeaderFilter = ftNoFilt;
    ShowProgress = false;
}

AnsiString TFSummary::PageFileName() {
    // The page is named after the box, as in "Pupils' Invoices Summary.htm"; the base's name is
    // used only while no box has been selected.
    return BoxTitle.empty() ? TFDlgBaseCpp::PageFileName() : BoxTitle + ".htm";
}

bool TFSummary::FillReport(TStrings& head, TPrintStrings& text, char separator) {
    if (head.Count() > 0) head.SetStrings(0, BoxTitle);
    // Cleared so that an earlier cancelled run does not stop this one at its first row.
    Report.Cancelled = false;
    const std::vector<TPaySummary> payers = CollectPayments();
    // Reached in spite of the check in OutputClick when the run is cancelled before any payment
    // has been added. The progress window is closed before the message.
    if (payers.empty()) {
        EndProgress(250);
        Exclaim("No results");
        return false;
    }
    const AnsiString line = MakeLine(74);
    const TPeriod period = Period();
    text.AddFilter(line);
    text.AddFilter("Applied Period: " + (IsPeriodNull(period) ? AnsiString("All Records") : PeriodToStr(period, dfSmall)));
    text.AddFilter(line);
    text.Add("");
    const AnsiString row = RowFormat(separator, "%s | %s | %s");
    text.AddTitle1(Format(row, {Cell("Name", 41, false, separator), Cell("Payments count", 14, true, separator),
                                Cell("Total payment", 13, true, separator)}));
    text.StartGrid();
    Integer count = 0;
    Currency sum;
    for (std::size_t i = 0; i < payers.size(); ++i) {
        const TPaySummary& p = payers[i];
        text.AddRow(Format(row, {Cell(p.PayName, 41, false, separator), Cell(IntToStr(p.PayCount), 14, true, separator),
                                 Cell(ValToMoney(p.PaySum), 13, true, separator)}));
        // The totals are added up from the rows as they are written, so they agree with the
        // printed lines, also after a cancelled run.
        count += p.PayCount;
        sum += p.PaySum;
        StepPayer(int(i), int(payers.size()));
    }
    text.FinishGrid();
    // Same widths as the rows, with three spaces in place of the first " | ", so the totals stand
    // under their columns.
    text.AddTotal(Format(RowFormat(separator, "%s   %s | %s"),
                         {Cell("Totals:", 41, false, separator), Cell(IntToStr(count), 14, true, separator),
                          Cell(ValToMoney(sum), 13, true, separator)}));
    if (CollectionCancelled) text.AddFilter(CancelledLine);
    EndProgress(250);
    return true;
}

// Puts the payers into a dataset in memory, because TableToHTML works from a dataset. The fields
// are made before CreateDataSet, which builds the table from them. An empty list gives a table
// without rows and totals of zero.
void TFSummary::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    const std::vector<TPaySummary> payers = CollectPayments();
    auto table = std::make_unique<TClientDataSet>(this);
    TIntegerField* countField = New_TIntegerField(fkData, table.get(), "Count", "Count", 0, 0);
    TCurrencyField* sumField = New_TCurrencyField(fkData, table.get(), "Sum", "Sum", 0, 0);
    TStringField* nameField = New_TStringField(fkData, table.get(), "Name", "Name", 41);
    table->CreateDataSet();
    Integer count = 0;
    Currency sum;
    for (std::size_t i = 0; i < payers.size(); ++i) {
        const TPaySummary& p = payers[i];
        table->Append();
        countField->SetAsInteger(p.PayCount);
        sumField->SetAsCurrency(p.PaySum);
        nameField->SetAsString(p.PayName);
        table->Post();
        count += p.PayCount;
        sum += p.PaySum;
        StepPayer(int(i), int(payers.size()));
    }
    TableToHTML(table.get(), page);
    const TPeriod period = Period();
    // The period and the totals are not in the dataset, so their marks in the page are replaced
    // here, after the table has been written.
    page = StringReplace(page, "[/Period]", IsPeriodNull(period) ? AnsiString("All Records") : PeriodToStr(period, dfSmall),
                         {rfReplaceAll});
    page = StringReplace(page, "[+Count]", IntToStr(count), {rfReplaceAll});
    page = StringReplace(page, "[+Sum]", FormatHtmlMoney(ValToMoney(sum)), {rfReplaceAll});
    EndProgress(250);
}

void ShowPaymentsSummary() {
    // Owned by the main form, or by Application when there is none, but the unique_ptr frees the
    // window as soon as it is closed.
    std::unique_ptr<TFSummary> window(new TFSummary(FMain ? static_cast<TComponent*>(FMain) : Application));
    window->ShowModal();
}
