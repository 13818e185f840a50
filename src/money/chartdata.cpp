/*
 * Runs a stored SQL file and charts its result, with the rows listed in a grid below.
 * ShowDataAnalysis installs the shipped queries, builds the window and shows it only once a query
 * has loaded. RunQueryFile does the main work: it fills the placeholders, has the statement
 * checked and opened, reads the column aliases out of the text, passes them to the base window's
 * Setup as chart columns and lays out the grid. One query object serves both the grid, through DS,
 * and the chart, so each new file replaces the result of the last.
 */
#include "money/chartdata.h"

#include <algorithm>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_query.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/fn_windows.h"
#include "face/face_theme.h"
#include "money/report_parts.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_input.h"

using namespace money_parts;

namespace {
// Must equal the constant of the same name in chartform.cpp: the grid starts at this x so that it
// lines up with the chart above it.
constexpr int PanelWidth = 220;

// The stored queries the program ships: the expenses and the franchise payments of a year by month.
const std::pair<const char*, const char*> ShippedQueries[] = {
    {"Expenses by Month.sql",
     "SELECT EXTRACT(MONTH FROM ExpDate) as Month, SUM(Amount) as Expenses, EXTRACT(MONTH FROM ExpDate) as MthNum\r\n"
     "FROM Expenses\r\n"
     "WHERE EXTRACT(YEAR FROM ExpDate) = :Yr\r\n"
     "GROUP BY 1, 3\r\n"
     "ORDER BY 3\r\n"},
    {"Franchise by Month.sql",
     "SELECT EXTRACT(MONTH FROM FraDate) as Month, SUM(Amount) as Franchise, EXTRACT(MONTH FROM FraDate) as MthNum\r\n"
     "FROM Franchise\r\n"
     "WHERE EXTRACT(YEAR FROM FraDate) = :Yr AND OvuID = :IID\r\n"
     "GROUP BY 1, 3\r\n"
     "ORDER BY 3\r\n"},
};

// Every occurrence of what, in its own letter case, replaced.
AnsiString ReplaceAll(const AnsiString& text, const AnsiString& what, const AnsiString& by) {
    return StringReplace(text, what, by, rfReplaceAll);
}
} // namespace

void InstallStoredQueries() {
    ForceDirectories(PathSQL());
    for (const auto& [name, text] : ShippedQueries) {
        const AnsiString file = PathSQL() + name;
        if (FileExists(file)) continue;
        TStringList lines;
        lines.SetText(text);
        lines.SaveToFile(file);
    }
}

TFChartData::TFChartData(TComponent* owner) : TFChartForm(owner) {
    SetName("FChartData");
    ForceDirectories(PathSQL());
    fQuery.reset(Dat::QueryCreate(this, TDM::GetDatabaseType(), ""));
    if (fQuery && SESN) {
        Dat::SetSessionName(fQuery.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(fQuery.get(), SESN->GetDatabaseName());
    }
    DS = new TDataSource(this);
    DS->SetName("DS");
    DS->SetDataSet(fQuery.get());
    // The page "Data": the query's rows in a grid below the chart, and the link that loads another query.
    const int top = Chart->Top(), height = ClientHeight() - top;
    Grid = new TfcDbGrid(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    // The grid takes the remainder by subtraction, so rounding loses no pixel: with a client
    // height of 563 and the chart at 34, height is 529, the chart's part 317, and the grid starts
    // at 351 and is 212 high.
    Grid->SetBounds(PanelWidth, top + height * 3 / 5, ClientWidth() - PanelWidth, height - height * 3 / 5);
    Grid->SetAnchors(akLeft | akRight | akBottom);
    Grid->SetReadOnly(true);
    Grid->SetDataSource(DS);
    TPanel* first = Leaves.front();
    LeafData = new TPanel(this);
    LeafData->SetName("LeafData");
    LeafData->SetParent(this);
    LeafData->SetBevelOuter(bvNone);
    LeafData->SetCaption("");
    LeafData->SetBounds(first->Left(), first->Top(), first->Width(), first->Height());
    LeafData->SetParentColor(true);
    // Page and menu entry must both come seventh: ShowLeaf picks the page by the menu index, and
    // DataPage is 6.
    Leaves.push_back(LeafData);
    LeafMenu1->Items()->Add("Data");
    bLoadSQL = MakeCaptioned<TfcLink>(LeafData, "bLoadSQL", "Load Query", 12, 7);
    bLoadSQL->OnClick = [this](TObject*) { ChooseQueryFile(); };

    // No zoom, pages, pictures, prints or view files here.
    for (TControl* c : std::initializer_list<TControl*>{MaxPointsPerPage, NavFirst, NavPrev, NavNext, NavLast, PageNums,
                                                       SaveAs, CopyBitmap, bPrint, bSaveView, LoadViewLink})
        c->SetVisible(false);
    for (const char* name : {"Zoom", "ZoomLabel", "MaxPointsPerPageLabel", "PrinterOrientation", "PrinterOrientationLabel"})
        if (auto* c = dynamic_cast<TControl*>(FindComponent(name))) c->SetVisible(false);
    ShowLeaf(DataPage);
}

void TFChartData::ShowLeaf(int page) {
    TFChartForm::ShowLeaf(page);
    if (!Grid) return;
    // The rows show on their page, below the chart; the other pages give the chart the whole height.
    const bool data = page == DataPage;
    Grid->SetVisible(data);
    const int top = Chart->Top(), height = ClientHeight() - top;
    // Grid->Top() is where the bottom anchor has left the grid after a resize, so the chart ends
    // exactly where the grid begins.
    Chart->SetHeight(data ? Grid->Top() - top : height);
    Redraw();
}

TFChartData::~TFChartData() {
    HideWorking();
    // The series read the query: they go before it.
    Model.Series.clear();
    // fQuery, a member, is destroyed after this body but before the base class, so DS must let go
    // of it here or it would point to a dead data set.
    DS->SetDataSet(nullptr);
}

void TFChartData::ShowWorking() {
    HideWorking();
    auto* form = new TForm(this);
    form->SetName("FWorking");
    form->SetBorderIcons(TBorderIcons());
    form->SetCaption("Data Analysis - SQL");
    if (THEME) form->SetColor(THEME->cFormBk);
    form->SetClientWidth(300);
    form->SetClientHeight(150);
    form->SetPosition(poScreenCenter);
    auto* label = new TLabel(form);
    label->SetName("LabWorking");
    label->SetParent(form);
    label->SetAlign(alClient);
    label->SetAlignment(taCenter);
    label->SetLayout(tlCenter);
    label->SetCaption("Working - Please wait...");
    Working = form;
    fWorkingModal = ModalMake(form, crHourGlass);
    // Lets the window paint now, because opening the query afterwards holds this thread.
    Application->ProcessMessages();
}

void TFChartData::HideWorking() {
    if (fWorkingModal) ModalFree(fWorkingModal);
    delete Working;
    Working = nullptr;
}

// Takes the text from the first "as " to the next comma, cut at FROM; if that gives nothing, the
// text up to FROM. It relies on the spelling RunQueryFile prepares: lower-case "as", upper-case
// "FROM", spaces for line breaks.
AnsiString TFChartData::ParseQueryLabels(AnsiString& text) {
    AnsiString a;
    const auto as = text.find("as ");
    if (as != AnsiString::npos) {
        const auto comma = text.find(',', as);
        if (comma != AnsiString::npos) a = Trim(text.substr(as + 3, comma - as - 3));
    }
    // Behind the last alias the next comma can lie far away: in "as MthNum  FROM Expenses ...
    // GROUP BY 1, 3" it is the one after 1, and this cut leaves MthNum.
    if (const auto from = a.find("FROM"); from != AnsiString::npos) a = Trim(a.substr(0, from));
    if (a.empty() && as != AnsiString::npos) {
        const auto from = text.find("FROM", as);
        if (from != AnsiString::npos) a = Trim(text.substr(as + 3, from - as - 3));
    }
    // With this "as " gone, the following alias is the first match of the next call: "as Month,
    // SUM(Amount) as Expenses," gives Month, then Expenses.
    if (!a.empty()) text.erase(as, 3);
    return a;
}

bool TFChartData::ChooseQueryFile() {
    std::unique_ptr<TOpenDialog> d(new TOpenDialog(this));
    d->SetFilter("Query (*.sql)|*.sql");
    d->SetDefaultExt("sql");
    AnsiString folder = PathSQL();
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    d->SetInitialDir(folder);
    if (!d->Execute()) return false;
    return RunQueryFile(d->FileName());
}

// Returns false so that a caller can leave with "return Fail()". fQuery may be null here, as
// RunQueryFile also uses this when there is no query object.
bool TFChartData::Fail() {
    ErrorMsg("Invalid SQL");
    if (fQuery) fQuery->Close();
    return false;
}

// The current chart stays untouched until the prompts are answered: a missing or unreadable file
// or a cancelled prompt returns early. Once the series are cleared, a refused or failing statement
// leaves the chart empty.
bool TFChartData::RunQueryFile(const AnsiString& fileName) {
    TAutoBusy busy;
    if (!FileExists(fileName)) {
        Warning(Format("File '%s' not found", {ExtractFileName(fileName)}));
        return false;
    }
    AnsiString text;
    if (!LoadFromFileEx(fileName, text)) {
        ErrorMsg(Format("File '%s' cannot be read", {ExtractFileName(fileName)}));
        return false;
    }
    if (!fQuery) return Fail();
    const AnsiString help = "Q_2550-Chart.htm|Chart";
    AnsiString suffix;
    if (text.find(":Yr") != AnsiString::npos) {
        Word y, m, d;
        DecodeDate(Date(), y, m, d);
        int year = y;
        if (!InputYear(year, "Query - Enter Year", help)) return false;
        // The year replaces each :Yr as plain digits and also joins the title: for 2024 the
        // shipped expenses query is headed "Expenses by Month - Year: 2024".
        text = ReplaceAll(text, ":Yr", IntToStr(year));
        suffix = " - Year: " + IntToStr(year);
    }
    if (text.find(":IID") != AnsiString::npos) {
        int ovu = TbOvu ? TbOvu->CurrentOvuID() : 1;
        if (!InputNumber(ovu, "Query - Enter Instructor's ID", help, false, 2000001, 1)) return false;
        text = ReplaceAll(text, ":IID", IntToStr(ovu));
        if (!suffix.empty()) suffix += " - ";
        suffix += "Intructor's ID: " + IntToStr(ovu);
    }
    Model.Series.clear();
    fQuery->Close();
    fQuery->SetSQLText(text);
    // A stored query only reads: a second statement, SELECT ... INTO or any other statement would change
    // the diary. The engine reads the text first and nothing runs unless it is one plain SELECT.
    if (!Dat::IsReadOnlySelect(fQuery.get())) {
        ErrorMsg(LastJixError);
        Redraw();
        return false;
    }
    bool opened = false;
    ShowWorking();
    try {
        opened = Dat::Open(fQuery.get());
    } catch (const std::exception& e) {
        HideWorking();
        Application->ShowException(e);
    }
    HideWorking();
    if (!opened) {
        fQuery->Close();
        Redraw();
        return false;
    }
    // Parsing works on a copy in uniform spelling, because ParseQueryLabels matches letter case
    // and removes what it has read. The text as it was run goes to LayOutColumns.
    AnsiString labels = text;
    for (const char* from : {"from", "From"}) labels = ReplaceAll(labels, from, "FROM");
    for (const char* as : {"AS", "As"}) labels = ReplaceAll(labels, as, "as");
    labels = ReplaceAll(ReplaceAll(labels, "\n", " "), "\r", " ");
    const AnsiString a1 = ParseQueryLabels(labels);
    if (a1.empty()) return Fail();
    const AnsiString a2 = ParseQueryLabels(labels);
    const AnsiString a3 = ParseQueryLabels(labels);
    // A label column and at least one further alias are required; with exactly two aliases the
    // chart has one series.
    if (a2.empty() && a3.empty()) return Fail();
    auto column = [](const AnsiString& name) { return name + "|" + LabelFromField(name); };
    const AnsiString title = ChangeFileExt(ExtractFileName(fileName), "") + suffix;
    // Setup takes the second series before the first, hence a3 ahead of a2. MthNum as a3 makes no
    // series, since NormaliseColumn blanks it.
    if (!Setup(title, fQuery.get(), column(a3), column(a2), column(a1))) return Fail();
    LayOutColumns(text, a1, a2, a3);
    return true;
}

// Columns 0, 1 and 2 of the result take their titles from a1, a2 and a3, so the aliases must stand
// in column order. Columns beyond the third are hidden.
void TFChartData::LayOutColumns(const AnsiString& text, const AnsiString& a1, const AnsiString& a2,
                                const AnsiString& a3) {
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    // For three columns with MthNum among them and a grid 800 wide, shares is 2 and width is (800
    // - 32) / 2 - 3 = 381.
    const int n = fQuery->FieldCount();
    // One column shown with "MthNum" in the statement would divide by none: at least one share.
    const int shares = std::max(1, text.find("MthNum") != AnsiString::npos ? n - 1 : n);
    // The row indicator and the scroll bar take their share first.
    const int width = std::max(20, (Grid->ClientWidth() - 32) / shares - n);
    for (int i = 0; i < n; ++i) {
        TField* field = fQuery->Fields(i);
        TGdbColumn* c = AddColumn(Grid, field->FieldName().c_str(), LabelFromField(field->FieldName()), width);
        if (i == 0) c->Title()->SetCaption(LabelFromField(a1));
        if (i == 1) c->Title()->SetCaption(LabelFromField(a2));
        if (i == 2) {
            if (a3 == "MthNum")
                c->SetVisible(false);
            else
                c->Title()->SetCaption(LabelFromField(a3));
        }
        if (i > 2) c->SetVisible(false);
        // Floating values (money among them) with thousands separators and two decimals.
        field->OnGetText = [](TField* f, AnsiString& out, bool) {
            // A null amount takes the AsString branch, so it is not formatted as a number.
            const TFieldType t = f->DataType();
            const bool floating = t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
            out = floating && !f->IsNull() ? FloatToStrF(f->AsFloat(), ffNumber, 18, 2) : f->AsString();
        };
    }
    Grid->EndLayout();
}

// The window must exist before a file is chosen, since it owns the dialog and the query; if
// loading fails it is freed without being shown.
void ShowDataAnalysis(const AnsiString& queryFile) {
    InstallStoredQueries();
    std::unique_ptr<TFChartData> window(new TFChartData(Application));
    const bool ready = queryFile.empty() ? window->ChooseQueryFile() : window->RunQueryFile(queryFile);
    if (ready) window->ShowModal();
}
