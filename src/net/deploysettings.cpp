/*
 * Finds the computers of the local network, lets the user test their program folders and copies
 * this computer's settings files into them. The rows live in the in-memory table TB, which the
 * scan, the test and the copy walk by moving its one cursor, so a method that walks it leaves the
 * cursor elsewhere. The scan makes the rows, the test fills in CanDeploy, and the copy refuses to
 * start until some row has passed the test and none is marked as running. Answers about running
 * diaries come back through the LAN module's queue to DeployOnlineAnswer, which finds the open
 * dialog by its component name and marks the row.
 */
#include "net/deploysettings.h"

#include "data/dat_factories.h"
#include "data/dm_session.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/gridex.h"
#include "foundation/fn_files.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "net/dm_lan.h"
#include "net/ned.h"
#include "net/net.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_parts.h"

namespace {

// The constructor gives the dialog this name and FindDeploySettings looks it up by the same one,
// so the two must stay equal.
constexpr const char* kFormName = "FDeploySettings";
// Stands in the program folder column of this computer's own row in place of a path. TargetFolder
// compares against it, so that row never becomes a copy target.
constexpr const char* kThisComputer = "(This Computer)";
// The settings files: this computer's file, "|", the name it takes in the other program folder.
const char* const kDeployFiles[] = {"local_deploy.ini|local.ini", "network.ini|network.ini", "ioma.ini|ioma.ini",
                                    "company.ini|company.ini"};
// The [dir] keys that become paths under this computer's network name, with the folder each defaults to.
struct TDeployedFolder {
    const char* Key;
    const AnsiString* Folder;
};
// Holds the addresses of the path variables, not their values, so MakeDeployIni reads the folders
// as they are at the time of the copy.
const TDeployedFolder kDeployedFolders[] = {
    {"Data", &PathDatabase}, {"Common Tables", &CommonTables}, {"Configuration", &PathConfig}, {"Audit", &PathAudit}};

// Owner of the dialog, used both to create it and to find it again. Null when there is no
// application object, which FindDeploySettings checks.
TComponent* DialogOwner() {
    if (Application && Application->MainForm()) return Application->MainForm();
    return Application;
}

TFDeploySettings* FindDeploySettings() {
    TComponent* owner = DialogOwner();
    return owner ? dynamic_cast<TFDeploySettings*>(owner->FindComponent(kFormName)) : nullptr;
}

// Host names are compared without regard to case, since the scan, the LAN answers and ThisHost may
// spell the same name differently.
bool IsThisComputer(const AnsiString& machine) {
    return UpperCase(machine) == UpperCase(ThisHost);
}

// The folder a program folder text names on this computer: a UNC path through its mount here.
AnsiString LocalFolder(const AnsiString& path) {
    return IsUNCpath(path) ? MapUNCPath(path) : path;
}

// The folder on this computer that a row's program folder names, or empty when it names none that can
// take the settings: this computer's own row, an empty text or a relative one (which would be taken from
// the program's working folder, or an empty one from the root of the file system) are no copy target.
// Nor is this computer's own program folder typed into another row: the copy would put the deployed
// settings, with their folders under this computer's network name, over its own local.ini.
AnsiString TargetFolder(const AnsiString& path) {
    // The blank test comes first because path[0] is read below and needs a text that is not empty.
    if (Trim(path).empty() || path == kThisComputer) return AnsiString();
    // A UNC path goes through its mount, "/mnt/ovu" is taken as it stands, and "ovu/prog" gives an
    // empty text because it starts with neither.
    const AnsiString folder = IsUNCpath(path) ? LocalFolder(path) : path[0] == '/' ? path : AnsiString();
    if (folder.empty() || SameFolderOnDisk(folder, MeFname(""))) return AnsiString();
    return folder;
}

// The dotted IPv4 address of a computer: its first address from the resolver; for a name the resolver
// does not know, the address its LAN notices came from (empty when none did).
AnsiString HostAddress(const AnsiString& machine) {
    AnsiString address;
    if (Ned::HostToIP(machine, address)) return address;
    return LAN ? LAN->AddressOf(machine) : AnsiString();
}

} // namespace

// Builds the table before the grid that shows it. Opening the dialog does not scan; the user
// starts that with Scan Network.
TFDeploySettings::TFDeploySettings(TComponent* owner) : TFBaseWinPas(owner, BsWin_MODAL) {
    SetName(kFormName);
    SetCaption("Deploy Settings");
    SetHelpKeyword("Q_8701-Deploy_Settings.htm");
    SetClientWidth(720);
    SetClientHeight(420);
    Head1 = MakeHeadBar(this, "Deploy Settings");

    TB = new TClientDataSet(this);
    TB->SetName("TB");
    TBMachine = New_TStringField(fkData, TB, "Machine", "Machine", 30);
    TBIP = New_TStringField(fkData, TB, "IP", "IP", 15);
    TBOvuPath = New_TStringField(fkData, TB, "OvuPath", "Program Folder", 255);
    TBRunning = New_TBooleanField(fkData, TB, "Running", "Running", "Yes;No");
    TBScheduleON = New_TBooleanField(fkData, TB, "ScheduleON", "Schedule", "Yes;No");
    TBCanDeploy = New_TBooleanField(fkData, TB, "CanDeploy", "Deployable", "Yes;No");
    TBInclude = New_TBooleanField(fkData, TB, "Include", "Include", "Yes;No");
    TBCopied = New_TBooleanField(fkData, TB, "Copied", "Copied", "Yes;No");
    // The fields must exist before this call, since the table takes its structure from them.
    TB->CreateDataSet();
    DsTB = new TDataSource(this);
    DsTB->SetName("DsTB");
    DsTB->SetDataSet(TB);

    auto* text = new TfcParagraph(this);
    text->SetName("Explanation");
    text->SetParent(this);
    text->SetBounds(12, 40, 696, 92);
    text->Lines()->Add("This operation will try to copy Tarvelix settings from this machine to all computers in the "
                       "network. Please exit all diaries on all computers besides this one.");
    text->Lines()->Add("/Note:");
    text->Lines()->Add("Your computer might not have sufficient permissions to write an initialization file. "
                       "Deployable column indicates which computer cannot be accessed.");
    text->SetJustifyHeight();

    Grid = new TDBGridEx(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    // The grid starts below the explanation, whose height is known only after the text has been
    // fitted, and its bottom edge stays at 338. With gridTop at 130 the height is 208, so the
    // label, the progress bar and the buttons below keep their places.
    const int gridTop = text->Top() + text->Height() + 6;
    Grid->SetBounds(12, gridTop, 696, 338 - gridTop);
    const struct {
        const char* Field;
        int Width;
    } columns[] = {{"Machine", 100}, {"IP", 92}, {"OvuPath", 180}, {"Running", 54},
                   {"ScheduleON", 62}, {"CanDeploy", 70}, {"Include", 50}, {"Copied", 50}};
    for (const auto& c : columns) {
        TColumn* column = Grid->Columns()->Add();
        column->SetFieldName(c.Field);
        column->SetWidth(c.Width);
        // Gives this one column the ellipsis button, whose click arrives in OnEditButtonClick and
        // opens SelectFolder.
        if (AnsiString(c.Field) == "OvuPath") column->SetButtonStyle(cbsEllipsis);
    }
    Grid->SetDataSource(DsTB);
    Grid->OnEditButtonClick = [this](TObject*) { SelectFolder(); };

    LabScanning = MakeCaptioned<TfcLabel>(this, "LabScanning", "Scanning, please wait", 12, 346);
    LabScanning->SetVisible(false);
    Progress = new TProgressBar(this);
    Progress->SetName("Progress");
    Progress->SetParent(this);
    Progress->SetBounds(200, 346, 300, 16);
    Progress->SetVisible(false);

    auto addButton = [this](const char* name, const AnsiString& caption, int left) {
        auto* b = new TfcButton(this);
        b->SetName(name);
        b->SetParent(this);
        b->SetCaption(caption);
        b->SetBounds(left, 384, 110, 25);
        return b;
    };
    BtnScan = addButton("BtnScan", "Scan Network", 250);
    BtnScan->OnClick = [this](TObject*) { ScanNetwork(); };
    BtnTest = addButton("BtnTest", "Test", 366);
    BtnTest->OnClick = [this](TObject*) { TestClick(); };
    BtnCopy = addButton("BtnCopy", "Copy Settings", 482);
    BtnCopy->OnClick = [this](TObject*) { CopySettingsClick(); };
    BtnExit = addButton("BtnExit", "Exit", 598);
    BtnExit->SetCancel(true);
    BtnExit->SetModalResult(mrCancel);
    LinkNotify = MakeCaptioned<TfcLink>(this, "LinkNotify", "Notify all operators to exit Tarvelix", 12, 372);
    LinkNotify->OnClick = [this](TObject*) { NotifyClick(); };
    LinkHowTo = MakeCaptioned<TfcLink>(this, "LinkHowTo", "How deploy settings manually", 12, 392);
    LinkHowTo->OnClick = [](TObject*) { GotoTopicHelp("Q_8701-Deploy_Settings.htm"); };
    // TB has no rows yet, so this leaves Scan enabled and turns Test and Copy off.
    SetButtons(false);
}

// Uncouples the data source from the table before the owned components are destroyed, so the grid
// is no longer tied to the table while both go.
TFDeploySettings::~TFDeploySettings() {
    DsTB->SetDataSet(nullptr);
}

// Here running means that this dialog is busy with a scan, test or copy; it has nothing to do with
// the Running column. Test and Copy also need at least one row, so call this with false after the
// rows are in place.
void TFDeploySettings::SetButtons(bool running) {
    BtnScan->SetEnabled(!running);
    const bool rows = !running && TB->RecordCount() > 0;
    BtnTest->SetEnabled(rows);
    BtnCopy->SetEnabled(rows);
}

// On true the cursor stays on the row found, and callers edit the current row straight away. On
// false it has run to the end of the table. The earlier position is not restored in either case.
bool TFDeploySettings::LocateMachine(const AnsiString& machine) {
    for (TB->First(); !TB->Eof(); TB->Next())
        if (SameText(TBMachine->AsString(), machine)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------- scanning

void TFDeploySettings::ScanNetwork() {
    TAutoBusy busy(crHourGlass);
    SetButtons(true);
    // Each scan starts from nothing, so folders and flags entered by hand for the earlier rows are
    // lost.
    TB->EmptyDataSet();
    LabScanning->SetVisible(true);
    // Lets the label and the disabled buttons be painted before the scan holds up the message
    // loop.
    Application->ProcessMessages();
    TNetComputers computers(nullptr);
    computers.AnswerWait = QueryWait;
    computers.OnComputer = [this](TObject*, const AnsiString& name, bool&) {
        // Drops the two leading backslashes: "\\PC2" becomes "PC2", the form that LocateMachine,
        // HostAddress and the LAN answers work with.
        const AnsiString machine = name.substr(2);
        TB->Append();
        TBMachine->SetAsString(machine);
        TBIP->SetAsString(HostAddress(machine));
        // Writes a plain No into all five flags, so that the later counts and tests do not meet an
        // unset value.
        for (TBooleanField* flag : {TBRunning, TBScheduleON, TBCanDeploy, TBInclude, TBCopied}) flag->SetAsBoolean(false);
        TB->Post();
    };
    computers.OnPath = [this](TObject*, const AnsiString& path, bool&) {
        // Of the shares reported, just those with the program share's name in their path matter. A
        // share of a computer without a row is dropped below, so its OnComputer call must have
        // come first.
        if (path.find(ProgramShareName) == AnsiString::npos) return;
        const AnsiString machine = ExtractHostFromUNC(path);
        if (!LocateMachine(machine)) return;
        TB->Edit();
        // This computer's row gets the marker text and keeps Include at No, so the copy passes
        // over it. Another computer's row gets the share as its folder and is included from the
        // start.
        if (IsThisComputer(machine)) {
            TBOvuPath->SetAsString(kThisComputer);
            TBScheduleON->SetAsBoolean(true);
        } else {
            TBOvuPath->SetAsString(path);
            TBInclude->SetAsBoolean(true);
            TBScheduleON->SetAsBoolean(false);
        }
        TB->Post();
    };
    computers.Scan();
    // Comes after the scan because an online answer can mark only a row that already exists.
    QueryRunning();
    TB->First();
    SetButtons(false);
    LabScanning->SetVisible(false);
}

// Clears all Running flags, sends the query and gives the others QueryWait milliseconds to answer.
// The answers do not return from QueryOnline: they are queued as they arrive, and draining the
// queue leads through DeployOnlineAnswer to OnlineAnswer. An answer that comes after the drain is
// not in the result.
void TFDeploySettings::QueryRunning() {
    for (TB->First(); !TB->Eof(); TB->Next()) {
        TB->Edit();
        TBRunning->SetAsBoolean(false);
        TB->Post();
    }
    if (LAN) LAN->QueryOnline();
    net::Wait(QueryWait);
    Application->ProcessMessages();
    if (LAN) LAN->DrainLanQueue();
}

void TFDeploySettings::OnlineAnswer(const AnsiString& text) {
    // For "PC2=Anna" the machine is "PC2"; the user name is not used here.
    const AnsiString machine = GetBefore(text, "=");
    // An answer from a computer without a row is ignored. The search moves the cursor, which is
    // why the scan and the test go back to the first row after QueryRunning.
    if (IsThisComputer(machine) || !LocateMachine(machine)) return;
    TB->Edit();
    TBRunning->SetAsBoolean(true);
    TB->Post();
}

void TFDeploySettings::SelectFolder() {
    if (TB->IsEmpty()) return;
    // The current text is handed over with the call and the chosen folder comes back in the same
    // variable; cancelling leaves the row as it was.
    AnsiString folder = TBOvuPath->AsString();
    if (!SelectPath("Select Directory", folder)) return;
    TB->Edit();
    TBOvuPath->SetAsString(folder);
    TB->Post();
}

// ---------------------------------------------------------------------------------------------- test and copy

void TFDeploySettings::TestClick() {
    TAutoBusy busy(crHourGlass);
    // A value still being typed in the grid is stored first, so that the loop tests what the user
    // sees.
    if (TB->State() == dsEdit || TB->State() == dsInsert) TB->Post();
    SetButtons(true);
    // One step for each row and one for QueryRunning: four rows give a maximum of 5.
    Progress->SetMax(TB->RecordCount() + 1);
    Progress->SetPosition(0);
    Progress->SetVisible(true);
    for (TB->First(); !TB->Eof(); TB->Next()) {
        const bool include = TBInclude->AsBoolean();
        const AnsiString folder = TargetFolder(TBOvuPath->AsString());
        // The folder is touched only when the row is included and names a usable target; otherwise
        // the result is No without any access to the disk.
        const bool can = include && !folder.empty() && CheckReadWrite(folder, false);
        TB->Edit();
        TBCanDeploy->SetAsBoolean(can);
        TB->Post();
        Progress->StepIt();
    }
    // Brings Running up to date as well, because the copy decides by the flags stored in the rows
    // and does not ask again.
    QueryRunning();
    Progress->StepIt();
    Progress->SetVisible(false);
    TB->First();
    SetButtons(false);
}

// Works on a copy, so this computer's own local.ini keeps its local paths while the others receive
// network ones.
bool TFDeploySettings::MakeDeployIni() {
    const AnsiString target = MeFname("local_deploy.ini");
    if (!CopyFile(MeFname("local.ini"), target, false)) return false;
    TMemIniFile ini(target);
    ini.WriteBool("DM_Base", "TMSO", true);
    for (const TDeployedFolder& folder : kDeployedFolders) {
        // A key missing from the file falls back to the folder in use now, so the four keys end up
        // written in the deployed file.
        const AnsiString value = ini.ReadString("dir", folder.Key, *folder.Folder);
        // A value that reads "Ovu/Data" without its drive becomes "\\PC1\Ovu\Data" when this
        // computer is PC1.
        const AnsiString shared = StringReplace(RemoveDrive(value), "/", "\\", rfReplaceAll);
        ini.WriteString("dir", folder.Key, Format("\\\\%s\\%s", {ThisHost, shared}));
    }
    // TMemIniFile keeps its changes in memory; without this call the file on disk would still hold
    // the plain copy.
    ini.UpdateFile();
    return true;
}

// Checks the stored flags, asks the user, then writes the files to the included rows. The checks
// stop at the first one that fails, and nothing has been written up to that point.
void TFDeploySettings::CopySettingsClick() {
    if (TB->State() == dsEdit || TB->State() == dsInsert) TB->Post();
    int running = 0, deployable = 0, scheduled = 0;
    for (TB->First(); !TB->Eof(); TB->Next()) {
        running += TBRunning->AsBoolean() ? 1 : 0;
        deployable += TBCanDeploy->AsBoolean() ? 1 : 0;
        scheduled += TBScheduleON->AsBoolean() ? 1 : 0;
    }
    // A fresh scan leaves CanDeploy at No in its rows, so the test has to run before the first
    // copy.
    if (deployable == 0) {
        Exclaim("Cannot Deploy. Neither of computers grants the read/write permissions. Click Test Button");
        return;
    }
    if (running > 0) {
        Exclaim(AnsiString("Cannot Deploy. ") +
                (running == 1 ? AnsiString("1 Tarvelix is still active")
                              : Format("%d Tarvelixes are still active", {running})));
        return;
    }
    // One scheduling computer is accepted, two or more stop the copy. The scan itself sets this
    // flag just for this computer's row.
    if (scheduled >= 2) {
        // clang-format off
        Exclaim("To speed up the schedule process, make sure that only one computer on the network is enabled for scheduling.");
        // clang-format on
        return;
    }
    if (!Ask("Deploy Settings?")) return;
    TAutoBusy busy(crHourGlass);
    SetButtons(true);
    // The copies are taken from disk, so settings still held in memory have to reach their files
    // before MakeDeployIni and the loop read them.
    if (Lif) Lif->UpdateFile();
    if (Nif) Nif->UpdateFile();
    Progress->SetMax(TB->RecordCount() + 1);
    Progress->SetPosition(0);
    Progress->SetVisible(true);
    int copied = 0;
    // Made once for all rows. When it fails, no row can count as copied, because the result of
    // each row starts from it.
    const bool made = MakeDeployIni();
    for (TB->First(); !TB->Eof(); TB->Next()) {
        if (!TBInclude->AsBoolean()) {
            Progress->StepIt();
            continue;
        }
        const AnsiString target = TargetFolder(TBOvuPath->AsString());
        const AnsiString folder = AddSlash(target);
        bool all = made && !target.empty();
        for (const char* entry : kDeployFiles) {
            // Without a target the folder prefix is no real destination, so nothing is copied and
            // the result stays false.
            if (target.empty()) break;
            const AnsiString source = MeFname(GetBefore(entry, "|"));
            // The copy stands to the left of &&, so the remaining files are still tried after one
            // has failed; the other way round they would be skipped. The entry
            // "local_deploy.ini|local.ini" puts the deployed file into the target folder as
            // local.ini.
            all = CopyFile(source, folder + GetAfter(entry, "|"), false) && all;
        }
        TB->Edit();
        TBCopied->SetAsBoolean(all);
        TB->Post();
        // Counts a computer only when all its files went through; the closing message reports this
        // number.
        if (all) ++copied;
        Progress->StepIt();
    }
    net::Wait(100);
    Progress->StepIt();
    Progress->SetVisible(false);
    TB->First();
    SetButtons(false);
    Inform(Format("Settings has been deployed to %d computer(s)", {copied}));
}

void TFDeploySettings::NotifyClick() {
    if (!LAN) return;
    // Goes to all computers, with or without a row in the table. The two messages are sent a tenth
    // of a second apart.
    LAN->BroadcastMessage("Essential updates to the system about to commence");
    net::Wait(100);
    LAN->BroadcastMessage("PLEASE EXIT Tarvelix NOW");
}

void ShowDeploySettings() {
    // The dialog lives on the stack for the length of ShowModal. Its destruction removes it from
    // the owner, after which FindDeploySettings returns null again.
    TFDeploySettings dialog(DialogOwner());
    dialog.ShowModal();
}

void DeployOnlineAnswer(const AnsiString& text) {
    if (TFDeploySettings* dialog = FindDeploySettings()) dialog->OnlineAnswer(text);
}
