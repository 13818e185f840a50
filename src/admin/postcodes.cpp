/*
 * Shows the postcode table in a modal window where rows are searched, added, changed, deleted,
 * reported and merged from another table. ShowPostCodes opens a view of the shared TbZip, runs the
 * window and closes the view again. Single rows go through the small entry dialog to SavePostcode,
 * while a merge runs from MergeClick through DownloadAndMerge to MergeTable. Long work pumps
 * messages so that it can be cancelled; meanwhile the visible progress bar marks the window as
 * busy and the other commands refuse to run.
 */
#include "admin/postcodes.h"

#include <algorithm>
#include <memory>

#include "admin/admin_parts.h"
#include "data/dat.h"
#include "data/dm_common.h"
#include "engine/access/vantor_table.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

using admin_parts::Place;

const char* const PostcodesDatName = "Postcodes27213.dat";
const char* const PostcodesIdxName = "Postcodes27213.idx";
// DownloadAndMerge compares both sizes exactly to tell a finished earlier download from a partial
// one, so they must change together with the published files.
Int64 PostcodesDatSize = 3922256;
Int64 PostcodesIdxSize = 6586880;
const char* const PostcodeMissingText = "Please specify postcode";

namespace {

// Page numbers count from 0 in the order the constructor adds the page names: Help, Options, Edit.
constexpr int kOptionsPage = 1;
constexpr int kEditPage = 2;

// MergeClick compares the clicked link with these href values, so a change here needs the same
// change there.
const char* const kMergeMessage =
    "<H1>Merge postcodes table</H1><b>Please note:</b><br>This operation may take several minutes<ul>"
    "<li><a href=\"#Local\">Click here to merge the table from local computer</a></li>"
    "<li><a href=\"#Downl\">Click here to download extended table (27213 postcodes)</a></li>"
    "<li><a href=\"#Abort\">Cancel</a></li></ul>";

// The window's progress bar as a download's: the share of the file received, in percent.
class TPercentBar : public TDownloadBar {
public:
    explicit TPercentBar(TProgressBar* bar) : fBar(bar) {}
    void SetMax(Int64 max) override { fMax = max; }
    void SetPosition(Int64 position) override {
        // An unknown total of 0 keeps the bar at 0. Otherwise 1961128 of 3922256 bytes gives 50,
        // and a position beyond the total stays at 100.
        fBar->SetPosition(fMax > 0 ? int(std::min<Int64>(100, position * 100 / fMax)) : 0);
    }

private:
    TProgressBar* fBar;
    Int64 fMax = 0;
};

bool SameText(TField* field, const AnsiString& value) {
    // A missing field counts as different, so SavePostcode then asks before replacing.
    return field && field->AsString() == value;
}

// The folder without its trailing separator, in one form and letter case, to compare two folders.
AnsiString FolderKey(const AnsiString& folder) {
    // For example, "C:\Data\Zip\" and "c:/data/zip" both give "c:/data/zip".
    return LowerCase(DelSlash(StringReplace(folder, "\\", "/", rfReplaceAll)));
}

} // namespace

AnsiString PostcodesDownloadFolder() {
    // The result ends with a slash, so file names can be appended directly.
    return AddSlash(AddSlash(PathConfig) + "Postcodes") + "Download/";
}

// ---------------------------------------------------------------------------------------------- New Postcode

TFPostCodesNew::TFPostCodesNew(TComponent* owner)
    : TFDlgBasePasMenuHelp(owner, "Q_2501-New_Postcode.htm", "New Postcode") {
    SetName("FPostCodesNew");
    SetClientWidth(380);
    SetClientHeight(220);
    // Each row holds a reference to the member pointer, so the loop below both creates the edit
    // and stores it in the window.
    struct TRow {
        TfcEdit*& edit;
        const char* name;
        const char* label;
        int size;
    } rows[] = {{ePostCode, "ePostCode", "&Postcode:", 10},
                {eStreet, "eStreet", "&Street:", 37},
                {eTown, "eTown", "&Town:", 30},
                {eCounty, "eCounty", "&County:", 30}};
    int top = 48;
    for (TRow& r : rows) {
        auto* label = MakeCaptioned<TfcLabel>(this, (AnsiString("l") + r.name).c_str(), r.label, 16, top + 4);
        // The size is the longest text accepted and also picks the width: 10 gives the narrow edit
        // of 110, the others get 260.
        r.edit = Place<TfcEdit>(this, this, r.name, 100, top, r.size == 10 ? 110 : 260, 22);
        r.edit->SetMaxLength(r.size);
        label->SetFocusControl(r.edit);
        top += 30;
    }
    ePostCode->SetCharCase(ecUpperCase);
    Cancel = BtnCancel;
    // OK closes only once the postcode is given.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    PlaceButtons();
    SetActiveControl(ePostCode);
}

void TFPostCodesNew::BtnOKClick(TObject*) {
    // A postcode of spaces alone counts as missing.
    if (Trim(ePostCode->Text()).empty()) {
        Inform(PostcodeMissingText);
        // The OK button took the focus when it was pressed; the user's next keys belong to the postcode.
        ePostCode->SetFocus();
        return;
    }
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------- Postcodes List

TFPostCodes::TFPostCodes(TComponent* owner, const AnsiString& postcode)
    : TFDlgBaseDb(owner, BsWin_MODAL_SZ, DMC ? DMC->DsZip : nullptr, nullptr) {
    SetName("FPostCodes");
    SetCaption("Postcodes List");
    Head1->SetCaption("Postcodes List");
    SetHelpTopic("Q_2500-Postcodes.htm");
    SetClientWidth(820);
    SetClientHeight(520);

    TStringList pages;
    pages.Add("Help");
    pages.Add("Options");
    pages.Add("Edit");
    InternalLinks->SetPageNames(pages);
    HelpTopic->SetCaption("Help on Postcodes");
    HelpTopic->SetTag(0);
    Merge = AddMenuLink<TImgLink>("Merge", "Merge|Postcode Table", kOptionsPage, 0);
    Merge->OnClick = [this](TObject* s) { MergeClick(s); };
    UpdatePostCodes = new TCheckBox(this);
    UpdatePostCodes->SetName("UpdatePostCodes");
    UpdatePostCodes->SetParent(InternalLinks);
    UpdatePostCodes->SetTag(kOptionsPage);
    UpdatePostCodes->SetCaption("Update Postcodes");
    // The third line of the Options page, below the titles of pages 0 and 1. With a title height
    // of 20 the top is 2 * 20 + 10 + 2 * 20 = 90.
    UpdatePostCodes->SetBounds(14, (kOptionsPage + 1) * InternalLinks->TitleHeight() + 10 + 2 * 20, 140, 20);
    // The leading "::" picks the global setting rather than the check box member of the same name.
    // A click changes the setting at once, and the destructor calls SaveINOP.
    UpdatePostCodes->SetChecked(GetINOP(::UpdatePostCodes));
    UpdatePostCodes->OnClick = [this](TObject*) { SetINOP(::UpdatePostCodes, UpdatePostCodes->Checked()); };

    // Edit sits between New and Delete on the editing page.
    aEdit = new TAction(this);
    aEdit->SetName("aEdit");
    aEdit->SetCaption("Edit");
    aEdit->SetHint("Edit record - Ctrl+E");
    aEdit->SetShortCut(ShortCut('E', ssCtrl));
    aEdit->OnExecute = [this](TObject* s) { EditPostcodeClick(s); };
    aEdit->SetActionList(ActionList1);
    EditPostcode = AddMenuLink<TImgLink>("EditPostcode", "Edit", kEditPage, 1);
    EditPostcode->SetHint("Edit record - Ctrl+E");
    EditPostcode->SetShowHint(true);
    EditPostcode->OnClick = [this](TObject* s) { EditPostcodeClick(s); };
    int row = 2;
    for (TControl* l : std::initializer_list<TControl*>{DelRec, SaveBtn, UndoBtn})
        l->SetTop((kEditPage + 1) * InternalLinks->TitleHeight() + 10 + row++ * 20);
    InternalLinks->SetPageNumber(kEditPage);
    InternalLinks->DoControlOnPage();

    TDataSource* source = Primary();
    Grid = Place<TfcDbGrid>(this, this, "Grid", 8, 74, 620, 390);
    // The grid only shows and selects rows; changes go through the dialog, where the postcode is
    // checked.
    Grid->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing | goAllowNewRecords | goAllowDelRecords));
    Grid->SetReadOnly(true);
    Grid->WZebra(true);
    Grid->OnColEnter = [this](TObject* s) { GridColEnter(s); };
    Locator = Place<TfcEdit>(this, this, "Locator", 8, 44, 90, 22);
    Locator->SetEmptyTextLabel("Search");
    Locator->SetCharCase(ecUpperCase);

    ProgressBar1 = Place<TProgressBar>(this, this, "ProgressBar1", 8, 474, 400, 18);
    ProgressBar1->SetMin(0);
    ProgressBar1->SetMax(100);
    ProgressBar1->SetSmooth(true);
    ProgressBar1->SetStep(1);
    ProgressBar1->SetVisible(false);
    WorkLab = Place<TfcLabel>(this, this, "WorkLab", 8, 496, 400, 18);
    WorkLab->SetVisible(false);
    CancelDownload = Place<TfcButton>(this, this, "CancelDownload", 420, 474, 97, 30);
    CancelDownload->SetCaption("Cancel");
    CancelDownload->SetVisible(false);
    CancelDownload->OnClick = [this](TObject* s) { CancelDownloadClick(s); };
    // Exit under the grid's right edge, clear of the side menu.
    bExit = Place<TfcButton>(this, this, "bExit", 531, 474, 97, 33);
    bExit->SetCaption("Exit");
    bExit->SetModalResult(mrOk);

    OpenDlg = new TOpenDialog(this);
    OpenDlg->SetName("OpenDlg");
    OpenDlg->SetFilter("Postcodes Table (Postcodes.dat)|Postcodes.dat");
    OpenDlg->SetFileName("Postcodes.dat");
    OpenDlg->SetDefaultExt("dat");
    OpenDlg->SetOptions(OpenDlg->Options() | ofFileMustExist);

    // The postcode table file to merge, opened on the default session once chosen.
    ImportZip = new TVANTORTable(this);
    ImportZip->SetName("ImportZip");

    Navig->BeforeAct = [this](TControl* s, bool& allow) { NavigBeforeAct(s, allow); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };

    // The table from its first row, or on the postcode asked for.
    if (TDataSet* ds = PrimarySet()) {
        // A range left on the shared table would hide rows from the list and from the search
        // below.
        Dat::CancelRange(ds);
        if (postcode.empty()) {
            if (ds->Active()) ds->First();
        } else if (TbZip) {
            // Trimmed and in upper case, the same form in which SavePostcode and MergeTable store
            // the key.
            TbZip->FindPostcode(UpperCase(Trim(postcode)));
        }
    }
    Grid->SetDataSource(source);
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    // FillReport reads these columns by index 0 to 3, so their number must fit its four-part row
    // format.
    const struct {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"PostCode", "Postcode", 90}, {"County", "County", 150}, {"Town", "Town", 150}, {"Street", "Street", 200}};
    for (const auto& column : columns) {
        TGdbColumn* c = Grid->Columns()->Add();
        c->SetFieldName(column.field);
        c->Title()->SetCaption(column.title);
        c->SetWidth(column.width);
    }
    Grid->EndLayout();
    Grid->WLocator(Locator);
}

TFPostCodes::~TFPostCodes() {
    SaveINOP();
}

bool TFPostCodes::Busy() const {
    // There is no separate flag: SetBusyUi shows and hides the bar, and that alone starts and ends
    // the busy state.
    return ProgressBar1->Visible();
}

void TFPostCodes::FormCloseQuery(TObject* sender, bool& canClose) {
    // Long work handles messages inside its loops, so a close request can arrive in the middle of
    // it; destroying the window then would pull the controls from under the running loop.
    if (Busy()) {
        canClose = false;
        return;
    }
    TFDlgBaseDb::FormCloseQuery(sender, canClose);
}

void TFPostCodes::NavigBeforeAct(TObject*, bool& allow) {
    // Only ever withdraws permission; when idle, the value the caller passed in stands.
    if (Busy()) allow = false;
}

void TFPostCodes::GridColEnter(TObject*) {
    // Keeps the search box over the column of the current cell. Without a visible cell it stays
    // where it was.
    const TRect r = Grid->GetClientCellRect();
    if (r.IsEmpty()) return;
    Locator->SetLeft(r.Left);
    Locator->SetWidth(r.Right - r.Left);
}

// Every call with true needs a later call with false on each way out, or the window can no longer
// be closed.
void TFPostCodes::SetBusyUi(bool on) {
    for (TControl* c : std::initializer_list<TControl*>{bExit, NewRec, EditPostcode, DelRec, Merge, UpdatePostCodes})
        c->SetEnabled(!on);
    aEdit->SetEnabled(!on);
    aNew->SetEnabled(!on);
    aDelete->SetEnabled(!on);
    Locator->SetVisible(!on);
    // Cleared in both directions, so a caller must set its own text after this call, not before.
    WorkLab->SetCaption("");
    for (TControl* c : std::initializer_list<TControl*>{ProgressBar1, CancelDownload, WorkLab}) c->SetVisible(on);
}

// ---- Single rows ----

bool TFPostCodes::RunDialog(TFPostCodesNew& dialog) {
    return dialog.ShowModal() == mrOk;
}

void TFPostCodes::NewRecord() {
    if (Busy()) return;
    TFPostCodesNew dialog(this);
    if (RunDialog(dialog)) SavePostcode(dialog);
}

void TFPostCodes::EditPostcodeClick(TObject*) {
    if (Busy() || !TbZip || !TbZip->DataSet() || !TbZip->DataSet()->Active()) return;
    TFPostCodesNew dialog(this);
    // The postcode is the key SavePostcode looks up. If the user changes it here, the row of the
    // new postcode is replaced or added, and the row the dialog was filled from is left as it is.
    dialog.ePostCode->SetText(TbZip->PostCode->AsString());
    dialog.eStreet->SetText(TbZip->Street->AsString());
    dialog.eTown->SetText(TbZip->Town->AsString());
    dialog.eCounty->SetText(TbZip->County->AsString());
    if (RunDialog(dialog)) SavePostcode(dialog);
}

void TFPostCodes::SavePostcode(TFPostCodesNew& dialog) {
    if (!TbZip) return;
    // For example, " ab1 2cd " is looked up and stored as "AB1 2CD".
    const AnsiString postcode = UpperCase(Trim(dialog.ePostCode->Text()));
    const AnsiString county = dialog.eCounty->Text(), town = dialog.eTown->Text(), street = dialog.eStreet->Text();
    // A successful search makes the found row current, and the comparison and the edit below rely
    // on that.
    if (TbZip->FindPostcode(postcode)) {
        // Nothing has changed, so there is neither a question nor a write.
        if (SameText(TbZip->County, county) && SameText(TbZip->Town, town) && SameText(TbZip->Street, street)) return;
        if (!Ask("The postcode exists. Would you like to replace it?")) return;
        if (!TbZip->Edit(false)) return;
    } else {
        if (!TbZip->AppendNew(false)) return;
        // The key is written only to a new row; an existing row already holds it.
        TbZip->PostCode->SetAsString(postcode);
    }
    TbZip->County->SetAsString(county);
    TbZip->Town->SetAsString(town);
    TbZip->Street->SetAsString(street);
    TbZip->Post(false);
}

void TFPostCodes::DeleteRecord() {
    TDataSet* ds = PrimarySet();
    if (Busy() || !ds || !ds->Active() || ds->IsEmpty()) return;
    if (Ask("Are you sure you want to delete selected postcode?")) Dat::DeleteRecord(ds);
}

// ---- Merge ----

void TFPostCodes::CancelDownloadClick(TObject*) {
    // Only sets a flag. The loops in MergeTable and FillReport test it after handling messages, so
    // work stops between two rows and not within one.
    Cancelled = true;
}

void TFPostCodes::MergeClick(TObject*) {
    if (Busy() || !TbZip) return;
    const AnsiString link = ShowHtmlMessage(kMergeMessage, 500, 360);
    // Names left empty tell DownloadAndMerge to use the downloaded files.
    AnsiString dataFile, indexFile;
    if (link == "#Local") {
        if (!OpenDlg->Execute()) return;
        dataFile = OpenDlg->FileName();
        // The index must lie beside the chosen table under the same base name, as "Postcodes.idx"
        // beside "Postcodes.dat".
        indexFile = ChangeFileExt(dataFile, ".idx");
    } else if (link != "#Downl") {
        // "#Abort" and closing the message without a choice both end here.
        return;
    }
    bool merged = false;
    {
        // The inner block ends the busy object's life before the success message waits for the
        // user.
        TAutoBusy busy;
        // The lock covers the download as well as the merge. The number here must equal the one in
        // the unlock call below.
        if (!Dat::TrySemaphore(TbZip->DataSet(), 9)) return;
        merged = DownloadAndMerge(dataFile, indexFile);
        Dat::UnlockSemaphore(TbZip->DataSet(), 9);
    }
    if (merged) Inform("Postcode table has been successfully merged");
}

bool TFPostCodes::Download(const AnsiString& name, const AnsiString& file) {
    WorkLab->SetCaption(AnsiString("Downloading ") + name);
    TPercentBar bar(ProgressBar1);
    return DownloadFile(web_HomePage() + "/download/Postcodes/" + name, file, &bar, Cancelled);
}

bool TFPostCodes::DownloadAndMerge(AnsiString dataFile, AnsiString indexFile) {
    Grid->SetSelectedIndex(0);
    // Cleared for each run; a cancel left from an earlier one would stop this merge at its first
    // row.
    Cancelled = false;
    if (dataFile.empty()) {
        const AnsiString folder = PostcodesDownloadFolder();
        dataFile = folder + PostcodesDatName;
        indexFile = folder + PostcodesIdxName;
        // Both files must match, so a partial file left by a broken download is fetched again.
        const bool complete = FileSize(dataFile) == PostcodesDatSize && FileSize(indexFile) == PostcodesIdxSize;
        if (complete) {
            // Already here: the bar still runs once so that the user sees the files were taken.
            SetBusyUi(true);
            WorkLab->SetCaption(AnsiString("Downloading ") + PostcodesDatName);
            ProgressBar1->SetMax(10);
            ProgressBar1->SetPosition(0);
            // Ten steps of 150 ms, about a second and a half. A cancel pressed here does not end
            // this loop, but the flag stays set and MergeTable stops at its first row.
            for (int i = 0; i < 10; ++i) {
                ProcessMessages();
                ProgressBar1->StepIt();
                Delay(150);
            }
            // Back to the percent scale that TPercentBar counts on.
            ProgressBar1->SetMax(100);
            SetBusyUi(false);
        } else {
            if (!ForceDir(folder)) return false;
            SetBusyUi(true);
            ProgressBar1->SetPosition(0);
            bool ok = Download(PostcodesDatName, dataFile);
            // The index is fetched only after the table itself has arrived.
            if (ok) ok = Download(PostcodesIdxName, indexFile);
            // Only a cancel says so: any other failure was shown by the download itself.
            if (!ok && Cancelled) Inform("Download is cancelled");
            SetBusyUi(false);
            if (!ok) return false;
        }
    }
    // This also catches a local table chosen without its index file.
    if (!FileExists(dataFile) || !FileExists(indexFile)) {
        Exclaim("Postcode table is corrupted");
        return false;
    }

    // The table is opened by folder and bare name: "/data/zip/Postcodes.dat" becomes the folder
    // "/data/zip/" and the table "Postcodes".
    const AnsiString folder = ExtractFilePath(StringReplace(dataFile, "\\", "/", rfReplaceAll));
    ImportZip->SetDatabaseName(LinuxPath(folder));
    ImportZip->SetTableName(ChangeFileExt(ExtractFileName(dataFile), ""));
    bool result = false;
    if (Dat::Open(ImportZip)) {
        const AnsiString own = Dat::GetDatabaseDirectory(TbZip->DataSet());
        // The cheap comparison of names comes first; the check on disk is for one folder reached
        // by two different paths. Any table in the program's own postcode folder is refused,
        // whatever its name.
        if (FolderKey(folder) == FolderKey(own) || SameFolderOnDisk(folder, own))
            Exclaim("Source and destination postcodes table are the same, please select another source table");
        else
            result = MergeTable();
    }
    // Reached after a refused, failed or cancelled merge too, so the next run can set another
    // folder and table name.
    if (ImportZip->Active()) ImportZip->Close();
    return result;
}

bool TFPostCodes::MergeTable() {
    TDataSet* zip = TbZip->DataSet();
    // A row without a postcode gets its made-up key first, so the merge never meets an empty one.
    if (TbZip->FindPostcode("")) {
        if (!TbZip->Edit(false) || !TbZip->Post(false)) return false;
    }
    SetBusyUi(true);
    ProgressBar1->SetPosition(0);
    // At least 1, so that an empty source table still gives the bar a valid range.
    ProgressBar1->SetMax(std::max(1, ImportZip->RecordCount()));
    WorkLab->SetCaption("Merging postcodes");
    // Each search below moves the table's cursor, and the grid must not follow. The handlers
    // further down keep exceptions from skipping the matching EnableControls.
    zip->DisableControls();
    bool result = false;
    try {
        TField* code = ImportZip->FieldByName("PostCode");
        bool cancelled = false;
        for (ImportZip->First(); !ImportZip->Eof(); ImportZip->Next()) {
            // Lets a click on Cancel through. Other input gets through as well, which is why the
            // commands test Busy first.
            ProcessMessages();
            if (Cancelled) {
                cancelled = true;
                break;
            }
            const AnsiString postcode = UpperCase(Trim(code->AsString()));
            // The merge only adds: a postcode already in the table keeps its own county, town and
            // street. If the source holds a code twice, the second row finds the first one already
            // added and is skipped.
            if (!postcode.empty() && !TbZip->FindPostcode(postcode)) AddMergedRow(postcode);
            ProgressBar1->StepIt();
        }
        // Rows added before a cancel stay in the table; the false result only holds back the
        // success message.
        result = !cancelled;
    } catch (const std::exception& e) {
        Application->ShowException(e);
        try {
            // Drops a half-filled row left by the failed step. A second failure here is swallowed
            // so that the clean-up below still runs.
            if (zip->State() == dsEdit || zip->State() == dsInsert) zip->Cancel();
        } catch (const std::exception&) {
        }
        result = false;
    }
    try {
        // A failure to move to the first row does not change the outcome of the merge.
        zip->First();
    } catch (const std::exception&) {
    }
    zip->EnableControls();
    SetBusyUi(false);
    ProgressBar1->SetMax(100);
    return result;
}

// The caller must have made sure that the postcode is not empty and not yet in the table. Errors
// are left to the handler in MergeTable.
void TFPostCodes::AddMergedRow(const AnsiString& postcode) {
    TDataSet* zip = TbZip->DataSet();
    zip->Append();
    TbZip->PostCode->SetAsString(postcode);
    // Source fields are read by name, so their order in the other table does not matter.
    TbZip->County->SetAsString(ImportZip->FieldByName("County")->AsString());
    TbZip->Town->SetAsString(ImportZip->FieldByName("Town")->AsString());
    TbZip->Street->SetAsString(ImportZip->FieldByName("Street")->AsString());
    zip->Post();
}

// ---- Report ----

void TFPostCodes::ResetReport() {
    TFDlgBaseDb::ResetReport();
    TDataSet* ds = PrimarySet();
    Report.RecordCount = ds && ds->Active() ? ds->RecordCount() : 0;
    Report.HeaderFilter = ftAlpha;
}

Byte TFPostCodes::AlphaFilterTest() {
    return MatchAlphaFilter(TbZip ? TbZip->PostCode->AsString() : AnsiString());
}

bool TFPostCodes::FillReport(TStrings&, TPrintStrings& text, char separator) {
    TDataSet* ds = PrimarySet();
    // A closed table counts as success and adds nothing to the text.
    if (!ds || !ds->Active()) return true;
    Cancelled = false;
    const AnsiString row = RowFormat(separator, "%s | %s | %s | %s");
    auto col = [this](int i) { return (*Grid->Columns())[i]; };
    text.InitGrid(ds);
    text.AddTitle1(Format(row, {col(0)->Title()->PrintCaption1(col(0)->RPrintSize(), ' '),
                                col(1)->Title()->PrintCaption1(col(1)->RPrintSize(), ' '),
                                col(2)->Title()->PrintCaption1(col(2)->RPrintSize(), ' '),
                                col(3)->Title()->PrintCaption1(col(3)->RPrintSize(), ' ')}));
    text.StartGrid();
    const int count = ds->RecordCount();
    // The total exceeds the row count, so the rows alone do not fill the bar: 900 rows give 1200
    // steps, and 6 rows give 9.
    MakeProgress(Caption(), "Processing...", count + std::max(3, count / 3), [this] { Cancelled = true; });
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ProcessMessages();
        // After a cancel the rows gathered so far are kept, and the grid is finished as usual.
        if (Cancelled) break;
        if (FilterRecord() == 1)
            text.AddRow(Format(row, {col(0)->PrintText(col(0)->RPrintSize(), ' '), col(1)->PrintText(col(1)->RPrintSize(), ' '),
                                     col(2)->PrintText(col(2)->RPrintSize(), ' '), col(3)->PrintText(col(3)->RPrintSize(), ' ')}));
        ::StepProgress(1, false);
    }
    ds->First();
    ds->EnableControls();
    text.FinishGrid();
    EndProgress(150);
    return true;
}

void TFPostCodes::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    TDataSet* ds = PrimarySet();
    if (!ds || !ds->Active()) return;
    // The first-letter filter applies to the postcode only.
    ds->DisableControls();
    // The handler captures this window, while the table belongs to the shared TbZip and outlives
    // it, so the handler must be removed on every way out.
    ds->SetOnFilterRecord([this](TDataSet*, bool& accept) { accept = AlphaFilterTest() == 1; });
    ds->SetFiltered(true);
    try {
        ExportNeighbour().TableToHTML(ds, page);
    } catch (...) {
        // The same clean-up as after success, done before the exception goes on to the caller, so
        // that the list is not left filtered or its controls disabled.
        ds->SetFiltered(false);
        ds->SetOnFilterRecord(nullptr);
        ds->EnableControls();
        throw;
    }
    ds->SetFiltered(false);
    ds->SetOnFilterRecord(nullptr);
    ds->First();
    ds->EnableControls();
    link = Caption();
}

// ---------------------------------------------------------------------------------------------- opening

void ShowPostCodes(const AnsiString& postcode) {
    if (!TbZip) return;
    // Paired with CloseView below.
    TbZip->OpenView(0);
    {
        // The inner block destroys the window, with its grid and data links, before the view it
        // shows is closed.
        TFPostCodes window(Application->MainForm(), postcode);
        window.ShowModal();
    }
    TbZip->CloseView();
}
