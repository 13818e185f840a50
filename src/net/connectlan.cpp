/*
 * Lets the user change this computer's folders, ports, time-outs and lock retries in a tabbed
 * dialog, and clear record locks. The constructor fills the edits from the globals that LanFolders
 * points to and from SesnConfig; the edits then hold pending values until OkClick. OkClick checks
 * the folders and the numbers first and changes the globals once both pass; then it stores them,
 * carries templates and e-mails to their new places and has LAN and SESN take up the settings. The
 * locks page stands apart: it works directly on the lock table that WAN holds, so Cancel does not
 * undo an unlock. EditLanSettings is the way in.
 */
#include "net/connectlan.h"

#include "data/dm_common.h"
#include "data/dm_session.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_value.h"
#include "face/fcgrid.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "net/deploysettings.h"
#include "net/dm_lan.h"
#include "net/dm_wan.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"

// The row order matters beyond the layout: it numbers the edits eFolder1 to eFolder7,
// kCommonTablesRow points into it, and ExplorerClick falls back on row 0. Each row holds a pointer
// to its global, through which OkClick writes the new folder.
const std::array<TLanFolder, 7> LanFolders = {{
    {"&Database:", &PathDatabase, "Data", DefPathDatabase, "Data"},
    {"Co&mmon Tables:", &CommonTables, "Common Tables", DefCommonTables, "Common Tables"},
    {"&Configuration:", &PathConfig, "Configuration", DefPathConfig, "Configuration"},
    {"&Audit:", &PathAudit, "Audit", DefPathAudit, "Audit"},
    {"&Backup:", &PathBackup, "Backups", DefPathBackup, "Backups"},
    {"&Snapshot:", &PathSnapshot, "Snapshots", DefPathSnapshot, "Snapshots"},
    {"Output:", &PathOutput, "Output", DefPathOutput, "Output"},
}};

namespace {

// The index of the common tables in LanFolders, counted from 0. FolderButtonClick checks the
// chosen folder for tables on this row alone, so a row put in before it means changing this number
// too.
constexpr int kCommonTablesRow = 1;
// Used twice: as the advice under the locks grid and as the opening lines of the question in
// UnlockClick.
const char* const kLockParagraph[] = {"Locked record means that a user or the system is working on this record",
                                      "It is recommended to wait until the lock is released",
                                      "Unlocking the record can compromise the integrity of database"};

// A folder as the edits show and OK stores it: without a trailing separator.
AnsiString WithoutSlash(AnsiString folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // A lone separator survives, because the loop stops at one character: "/" stays "/", while
    // "D:/Data//" gives "D:/Data".
    return folder;
}

// A folder as two paths of it compare: one kind of separator, none at the end.
AnsiString ComparablePath(const AnsiString& folder) {
    // The separators are unified before the end is trimmed: "D:\Data\" becomes "D:/Data/" and then
    // "D:/Data". Letter case is kept, so callers compare with SameText.
    return WithoutSlash(StringReplace(folder, "\\", "/", rfReplaceAll));
}

// Copies every file of the source tree that the destination tree lacks, folders included; files the
// destination has are left as they are. False when a folder could not be made or a file not copied
// (LastJixError then says why, where the copy said).
bool CopyMissingFiles(const AnsiString& source, const AnsiString& dest) {
    // A source that does not exist has nothing to carry, which counts as success: a computer
    // without stored e-mails gets no error.
    if (!DirectoryExists(source)) return true;
    // CopyFolderFailures is read directly after its own CopyFolder call, before the recursion
    // below makes further copies.
    bool whole = CopyFolder(source, dest, nullptr, 0, false, true) >= 0 && CopyFolderFailures == 0;
    TStringList folders;
    ScanFolders(folders, source);
    // The recursive call stands to the left of && so that it runs even after an earlier failure:
    // one folder that cannot be copied does not hold back the ones after it.
    for (int i = 0; i < folders.Count(); ++i)
        whole = CopyMissingFiles(AddSlash(source) + folders[i], AddSlash(dest) + folders[i]) && whole;
    return whole;
}

// Whether a folder of the program moved; then what its new place lacks is copied from its old place
// (saying so when not all of it could be), unless the new place lies inside the old one, which would
// copy into itself without end.
bool CarryFolder(const AnsiString& oldPath, const AnsiString& newPath, const AnsiString& what) {
    // The unified forms serve the comparisons alone; the copy and the message use the paths as
    // they were given.
    const AnsiString from = ComparablePath(oldPath), to = ComparablePath(newPath);
    // Case and separators make no move: "D:\Data\" and "d:/data" are the same place, so nothing is
    // copied and the caller has nothing to follow up.
    if (SameText(from, to)) return false;
    // The added "/" tells a subfolder from a longer name. With "D:/Out" as the old place, the
    // first 7 characters of "D:/Out/New" are "D:/Out/", so it lies inside and the copy is skipped;
    // those of "D:/Output" are "D:/Outp", so it is copied.
    if (!SameText(to.substr(0, from.size() + 1), from + "/")) {
        // Cleared first, so that an error left by earlier work is not given as the reason for this
        // copy's failure.
        LastJixError.clear();
        if (!CopyMissingFiles(oldPath, newPath))
            ErrorMsg(what + " could not all be copied to " + newPath +
                     (LastJixError.empty() ? AnsiString(".") : ": " + LastJixError));
    }
    // True means that the folder moved, not that the copy was complete: it is also returned when
    // the copy was skipped or fell short.
    return true;
}

// The folders of the stored e-mails, in the output folder.
std::array<AnsiString, 4> MailFolders() {
    // OkClick calls this before and after it changes the folders and pairs the two results by
    // position, so the order must stay the same in both.
    return {OutputEmailDrafts(), OutputEmailSent(), OutputEmailOutlook(), OutputEmailOutlookEx()};
}

// The page's owner is the owner of the page control, here the dialog, which also frees it. The
// caption is the text on the tab; the title is the bold heading inside the page.
TTabSheet* AddPage(TPageControl* pages, const char* name, const AnsiString& caption, const AnsiString& title) {
    auto* page = new TTabSheet(pages->Owner());
    page->SetName(name);
    page->SetPageControl(pages);
    page->SetCaption(caption);
    auto* heading = MakeCaptioned<TfcLabel>(page, "", title, 12, 10);
    heading->Font()->SetStyle(fsBold);
    return page;
}

TfcLabel* AddLabel(TWinControl* parent, const AnsiString& caption, int left, int top) {
    return MakeCaptioned<TfcLabel>(parent, "", caption, left, top);
}

// The table belongs to WAN, and there may be none: callers must be ready for null. They ask again
// at each use instead of keeping the pointer.
TVANTORTable* LockTable() {
    return WAN ? WAN->TbWan() : nullptr;
}

} // namespace

// Creates the controls page by page and fills them with the current settings. The loop at the end
// must stay last: it wraps the OnEnter handlers of controls that exist by then, so a control added
// after it would not take part in tracking the focused folder.
TFConnectLAN::TFConnectLAN(TComponent* owner)
    : TFDlgBasePas1(owner, "Q_8700-LAN.htm|LAN Settings", "Server Settings") {
    SetName("FConnectLAN");
    Head1->SetCaption("Local Area Network and Server Settings");
    SetClientWidth(640);
    SetClientHeight(430);

    Pages = new TPageControl(this);
    Pages->SetName("Pages");
    Pages->SetParent(this);
    Pages->SetBounds(8, 40, 624, 340);
    // An Alt letter is offered to the pages before the dialog's buttons: "&Configuration:" takes the C
    // that "&Cancel" shares, as the folder captions' letters are what the keys of this dialog are for.
    Pages->SendToBack();

    // ---- Folders ----
    PageDirs = AddPage(Pages, "PageDirs", "LAN Directories", "Single and Multi User Access");
    // Rows are 30 pixels apart: the first edit is at 40, the seventh at 220 and ends at 242, just
    // above the buttons at 256. An eighth row would start at 250 and run into them.
    for (std::size_t i = 0; i < LanFolders.size(); ++i) {
        const int top = 40 + int(i) * 30;
        AddLabel(PageDirs, LanFolders[i].Label, 12, top + 3);
        auto* edit = new TfcEditEllipsis(this);
        edit->SetName(AnsiString("eFolder") + char('1' + i));
        edit->SetParent(PageDirs);
        edit->SetBounds(120, top, 480, 22);
        edit->SetText(WithoutSlash(*LanFolders[i].Global));
        // The row number is captured by value, so each button keeps its own row after the loop has
        // moved on.
        edit->OnKnopkaClick = [this, i](TObject*) { FolderButtonClick(int(i)); };
        Folders[i] = edit;
    }
    auto addButton = [this](TWinControl* parent, const char* name, const AnsiString& caption, int left, int top) {
        auto* b = new TfcButton(this);
        b->SetName(name);
        b->SetParent(parent);
        b->SetCaption(caption);
        b->SetBounds(left, top, 90, 25);
        return b;
    };
    BtnSetAll = addButton(PageDirs, "BtnSetAll", "Set All...", 120, 256);
    BtnSetAll->OnClick = [this](TObject*) { SetAllClick(); };
    BtnReset = addButton(PageDirs, "BtnReset", "Reset", 220, 256);
    BtnReset->OnClick = [this](TObject*) { ResetClick(); };
    BtnExplorer = addButton(PageDirs, "BtnExplorer", "Explorer", 320, 256);
    BtnExplorer->OnClick = [this](TObject*) { ExplorerClick(); };

    // ---- Database server ----
    PageServer = AddPage(Pages, "PageServer", "Database Server", "Database Server Connection");
    AddLabel(PageServer, "Remote Database", 12, 43);
    AddLabel(PageServer, "TCP Port:", 150, 43);
    // The range is that of a TCP or UDP port number without 0. The edit refuses other values in
    // GetValue, so OkClick needs no range test of its own.
    ePortRemote = AddNumber(PageServer, "ePortRemote", 230, 40, 1, 65535, int(SesnConfig.PortRemote),
                            "Remote Database TCP Port");
    AddLabel(PageServer, "FTP", 12, 73);
    AddLabel(PageServer, "UDP Port:", 150, 73);
    ePortFTP = AddNumber(PageServer, "ePortFTP", 230, 70, 1, 65535, int(SesnConfig.PortFTP), "FTP UDP Port");
    AddLabel(PageServer, "Refresh", 12, 103);
    AddLabel(PageServer, "UDP Port:", 150, 103);
    ePortRefresh = AddNumber(PageServer, "ePortRefresh", 230, 100, 1, 65535, int(SesnConfig.PortRefresh),
                             "Refresh UDP Port");
    AddLabel(PageServer, "Refresh Notification:", 12, 133);
    eNotification = new TComboBox(this);
    eNotification->SetName("eNotification");
    eNotification->SetParent(PageServer);
    eNotification->SetStyle(csDropDownList);
    eNotification->SetBounds(230, 130, 90, 22);
    eNotification->Items()->Add("No");
    eNotification->Items()->Add("Yes");
    // The item positions carry the meaning: 0 is "No" and 1 is "Yes". OkClick reads the choice
    // back by the same index, so the items must keep this order.
    eNotification->SetItemIndex(GetINOP(NotiLAN) ? 1 : 0);
    LinkServerAdmin = MakeCaptioned<TfcLink>(PageServer, "LinkServerAdmin",
                                             "Start Tarvelix Server Administration Utility", 12, 180);
    LinkServerAdmin->OnClick = [](TObject*) { Inform("Reserved for version 4.4"); };

    // ---- Advanced ----
    PageAdvanced = AddPage(Pages, "PageAdvanced", "Advanced", "Advance Settings");
    AddLabel(PageAdvanced, "Record Locks", 12, 43);
    AddLabel(PageAdvanced, "User:", 115, 43);
    AddLabel(PageAdvanced, "Timeout", 190, 43);
    // OkClick narrows the numbers of this page to Word, which ends at 65535. The upper limit of
    // 60000 fits; a higher limit must not pass that bound.
    eWaitTimeUser = AddNumber(PageAdvanced, "eWaitTimeUser", 250, 40, 1, 60000, SesnConfig.WaitTimeUser,
                              "User Timeout");
    AddLabel(PageAdvanced, "milliseconds", 340, 43);
    AddLabel(PageAdvanced, "Retry Count", 438, 43);
    eRetryCountUser = AddNumber(PageAdvanced, "eRetryCountUser", 522, 40, 1, 255, SesnConfig.RetryCountUser,
                                "User Retry Count");
    AddLabel(PageAdvanced, "System 1:", 115, 73);
    AddLabel(PageAdvanced, "Timeout", 190, 73);
    eWaitTimeSys = AddNumber(PageAdvanced, "eWaitTimeSys", 250, 70, 1, 60000, SesnConfig.WaitTimeSys,
                             "System 1 Timeout");
    AddLabel(PageAdvanced, "milliseconds", 340, 73);
    AddLabel(PageAdvanced, "Retry Count", 438, 73);
    eRetryCountSys = AddNumber(PageAdvanced, "eRetryCountSys", 522, 70, 1, 255, SesnConfig.RetryCountSys,
                               "System 1 Retry Count");
    AddLabel(PageAdvanced, "Explicit lock timeout:", 12, 113);
    // This one is in seconds, at most an hour, while the other time-outs on the page are in
    // milliseconds.
    eExplicTimeout = AddNumber(PageAdvanced, "eExplicTimeout", 250, 110, 1, 3600, SesnConfig.ExplicTimeout,
                               "Explicit lock timeout");
    AddLabel(PageAdvanced, "seconds", 340, 113);
    AddLabel(PageAdvanced, "File lock timeout:", 12, 143);
    eFileTimeout = AddNumber(PageAdvanced, "eFileTimeout", 250, 140, 1, 60000, SesnConfig.FileTimeout,
                             "File lock timeout");
    AddLabel(PageAdvanced, "milliseconds", 340, 143);

    // ---- Explicit record locks ----
    PageLocks = AddPage(Pages, "PageLocks", "Explicit Record Locks", "Current Explicit Record Locks");
    DsLocks = new TDataSource(this);
    DsLocks->SetName("DsLocks");
    DsLocks->SetDataSet(LockTable());
    GridLocks = new TfcDbGrid(this);
    GridLocks->SetName("GridLocks");
    GridLocks->SetParent(PageLocks);
    GridLocks->SetBounds(12, 34, 596, 160);
    GridLocks->SetDataSource(DsLocks);
    auto* paragraph = new TfcParagraph(this);
    paragraph->SetName("LockAdvice");
    paragraph->SetParent(PageLocks);
    paragraph->SetBounds(12, 200, 596, 66);
    // The leading "/" is added for the paragraph control alone; UnlockClick shows the same lines
    // without it.
    for (const char* line : kLockParagraph) paragraph->Lines()->Add(AnsiString("/") + line);
    LinkRefresh = MakeCaptioned<TfcLink>(PageLocks, "LinkRefresh", "&Refresh", 12, 274);
    LinkRefresh->OnClick = [this](TObject*) { RefreshLocks(); };
    LinkUnlock = MakeCaptioned<TfcLink>(PageLocks, "LinkUnlock", "Unlock", 100, 274);
    LinkUnlock->OnClick = [this](TObject*) { UnlockClick(false); };
    LinkClearAll = MakeCaptioned<TfcLink>(PageLocks, "LinkClearAll", "Clear all Locks", 180, 274);
    LinkClearAll->OnClick = [this](TObject*) { UnlockClick(true); };
    // Read again whenever the page comes up, since other computers may have taken or released
    // locks in the meantime.
    PageLocks->OnShow = [this](TObject*) { RefreshLocks(); };

    LinkLearn = MakeCaptioned<TfcLink>(this, "LinkLearn", "Learn how to release a record lock", 12, 396);
    LinkLearn->SetHelpKeyword("Q_1100-Locked_Record.htm");
    LinkLearn->OnClick = [](TObject*) { GotoTopicHelp("Q_1100-Locked_Record.htm"); };
    BtnDeploy = new TfcButton(this);
    BtnDeploy->SetName("BtnDeploy");
    BtnDeploy->SetParent(this);
    BtnDeploy->SetCaption("Deploy");
    BtnDeploy->OnClick = [](TObject*) { ShowDeploySettings(); };
    // Without its own modal result the button does not close the dialog by itself. The handler
    // sets mrOk only after OkClick has succeeded, so a refused folder or number leaves the dialog
    // open with what was typed.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) {
        if (OkClick()) SetModalResult(mrOk);
    };
    PlaceButtons();
    // PlaceButtons has to run first: Deploy takes its size and height on the form from OK and
    // stands one button width and 8 pixels to the left of it.
    BtnDeploy->SetBounds(BtnOK->Left() - 8 - BtnOK->Width(), BtnOK->Top(), BtnOK->Width(), BtnOK->Height());
    Pages->SetActivePageIndex(0);
    // Explorer takes the focus when clicked: every other control remembers on entry whether the focus is
    // in a folder edit, so Explorer opens the folder that was being edited.
    for (int i = 0; i < ComponentCount(); ++i) {
        // Labels and the data source are components too but cannot take the focus; the cast gives
        // null for them. BtnExplorer is left out because its own entry would otherwise clear the
        // remembered folder just before ExplorerClick reads it.
        auto* control = dynamic_cast<TWinControl*>(Components(i));
        if (!control || control == BtnExplorer) continue;
        const auto folder = std::find(Folders.begin(), Folders.end(), control);
        TfcEditEllipsis* edit = folder == Folders.end() ? nullptr : *folder;
        // A folder edit stores itself and any other control stores null. The handler that was
        // there before is captured and called afterwards, so controls that rely on their own
        // OnEnter go on working.
        control->OnEnter = [this, edit, chained = control->OnEnter](TObject* s) {
            fFocusedFolder = edit;
            if (chained) chained(s);
        };
    }
}

TFConnectLAN::~TFConnectLAN() {
    // The lock table is not the dialog's own, so the data source lets go of it before the dialog's
    // components are freed.
    DsLocks->SetDataSet(nullptr);
}

// The owner frees the edit; the caller gets a plain pointer to use meanwhile. Kind and range are
// set before the value, so the value arrives in an edit that already knows it holds a bounded
// number.
TRollEdit* MakeNumberEdit(TComponent* owner, TWinControl* page, const char* name, int left, int top, Int64 minimum,
                          Int64 maximum, int value, const AnsiString& label) {
    auto* edit = new TRollEdit(owner);
    edit->SetName(name);
    edit->SetParent(page);
    edit->SetBounds(left, top, 80, 22);
    edit->SetKind(rkNumber);
    edit->SetRange(minimum, maximum);
    edit->SetValue(Currency(value));
    if (!label.empty()) edit->SetDisplayLabel(label);
    return edit;
}

// Makes the dialog the owner, which puts the edit among the components that the constructor's last
// loop visits.
TRollEdit* TFConnectLAN::AddNumber(TTabSheet* page, const char* name, int left, int top, int minimum, int maximum,
                                   int value, const AnsiString& label) {
    return MakeNumberEdit(this, page, name, left, top, minimum, maximum, value, label);
}

// ---------------------------------------------------------------------------------------------- folders

void TFConnectLAN::FolderButtonClick(int index) {
    // The edit is written on the last line, so a cancelled chooser or a refused folder leaves the
    // old text in place. The global stays as it is until OK.
    TfcEditEllipsis* edit = Folders[std::size_t(index)];
    AnsiString folder = edit->Text();
    if (!SelectPath("Select Directory", folder)) return;
    folder = WithoutSlash(folder);
    if (index == kCommonTablesRow) {
        AnsiString missing;
        // Without DMC nothing can look for the tables, so the folder is refused just as if some
        // were missing.
        if (!DMC || DMC->CountMissingTables(folder, missing) != 0) {
            Exclaim("Not valid common tables directory");
            FocusRefusedBox(edit);
            return;
        }
    }
    edit->SetText(folder);
}

void TFConnectLAN::SetAllClick() {
    AnsiString folder;
    if (!SelectPath("Select Directory", folder)) return;
    // Trimming and then adding gives exactly one separator, whether or not the chooser returned
    // one. Choosing "D:\Office" puts "D:\Office\Data" in the first edit and "D:\Office\Common
    // Tables" in the second; the folders are tested on OK.
    folder = AddSlash(WithoutSlash(folder));
    for (std::size_t i = 0; i < LanFolders.size(); ++i) Folders[i]->SetText(folder + LanFolders[i].Name);
}

void TFConnectLAN::ResetClick() {
    if (!Ask("Reset all directories?")) return;
    // The defaults are asked for at the moment of the click and go into the edits alone, so Cancel
    // still keeps the stored folders.
    for (std::size_t i = 0; i < LanFolders.size(); ++i) Folders[i]->SetText(WithoutSlash(LanFolders[i].Default()));
}

void TFConnectLAN::ExplorerClick() {
    // Opens the text in the edit, not the stored global, so a folder just typed or chosen can be
    // looked at before OK.
    DoShellExecute(seoExplore, (fFocusedFolder ? fFocusedFolder : Folders[0])->Text());
}

// ---------------------------------------------------------------------------------------------- locks

void TFConnectLAN::RefreshLocks() {
    TAutoBusy busy(crHourGlass);
    // Bound again at each refresh, so the grid follows WAN if its table has come or gone since the
    // dialog was built.
    DsLocks->SetDataSet(LockTable());
    if (TVANTORTable* table = LockTable()) {
        // An exception from the re-read ends here without a message, so showing the page does not
        // fail because of it.
        try {
            table->Refresh();
            table->First();
        } catch (const std::exception&) {
        }
    }
}

void TFConnectLAN::UnlockClick(bool all) {
    // Read again before the test below, so that "no locks" is judged by the table as it is now and
    // not by what the grid showed earlier.
    RefreshLocks();
    TVANTORTable* table = LockTable();
    if (!table || table->IsEmpty()) {
        Exclaim("No explicit locks found on the system");
        return;
    }
    AnsiString question = "~";
    for (const char* line : kLockParagraph) question += AnsiString(line) + "\n";
    if (!WarningYN(question + "\nAre you sure you want to proceed?")) return;
    try {
        if (all) {
            // No step to a next row is needed: after a delete the following row becomes the
            // current one. A delete that raises leaves the loop through the catch, so the loop
            // does not circle on a row that cannot be removed.
            table->First();
            while (!table->IsEmpty()) table->Delete();
        } else {
            table->Delete();
        }
    } catch (const std::exception& e) {
        ErrorMsg(AnsiString(e.what()));
    }
    // Also runs after an error, because some locks may already be gone by then.
    RefreshLocks();
}

// ---------------------------------------------------------------------------------------------- OK

bool TFConnectLAN::OkClick() {
    // Problems are gathered over the seven rows and shown in one message, so the user need not
    // press OK once for each bad folder.
    TStringList problems;
    TfcEditEllipsis* firstProblem = nullptr;
    for (std::size_t i = 0; i < LanFolders.size(); ++i) {
        TfcEditEllipsis* edit = Folders[i];
        // A blank folder means the default. It is put into the edit, so that it is tested like the
        // others and the user sees what will be stored.
        if (Trim(edit->Text()).empty()) edit->SetText(WithoutSlash(LanFolders[i].Default()));
        // A folder without its full path would be made and kept under wherever the program was started.
        if (IsFullPath(edit->Text()) && CheckReadWrite(edit->Text(), true)) continue;
        // LastJixError is read at once, before the next row's check can replace it. For a path
        // that is not full the check did not run, so its own text is used, with the first carriage
        // return turned into ": " to keep one line per folder.
        problems.Add(IsFullPath(edit->Text()) ? LastJixError
                                              : StringReplace(NotFullPathText(edit->Text()), "\r", ": ", rfNone));
        if (!firstProblem) firstProblem = edit;
    }
    if (problems.Count() > 0) {
        AnsiString text = "Some directories cannot be accessed. Make sure that you have appropriate permission.\n";
        for (int i = 0; i < problems.Count(); ++i) text += "\n" + problems[i];
        ErrorMsg(text);
        FocusRefusedBox(firstProblem);
        return false;
    }
    // The numbers go into local arrays first, so a refused edit ends the method before a global
    // has changed. The positions here are the ones read when SesnConfig is filled below.
    Currency ports[3], advanced[6];
    TRollEdit* portEdits[3] = {ePortRemote, ePortFTP, ePortRefresh};
    TRollEdit* advancedEdits[6] = {eWaitTimeUser, eRetryCountUser, eWaitTimeSys, eRetryCountSys, eExplicTimeout,
                                   eFileTimeout};
    for (int i = 0; i < 3; ++i)
        if (!portEdits[i]->GetValue(ports[i])) return false;
    for (int i = 0; i < 6; ++i)
        if (!advancedEdits[i]->GetValue(advanced[i])) return false;

    // The old places must be noted before the loop below changes the globals; afterwards the same
    // calls give the new places.
    const AnsiString oldTemplates = PathTemplates("");
    const std::array<AnsiString, 4> oldMail = MailFolders();
    for (std::size_t i = 0; i < LanFolders.size(); ++i) *LanFolders[i].Global = WithoutSlash(Folders[i]->Text());
    if (Lif)
        for (const TLanFolder& folder : LanFolders) Lif->wStr("dir", folder.Key, *folder.Global);
    // The templates move with the configuration folder: what the new one lacks is copied from the old
    // one (the sets this computer edited), then the sets the program ships are written where still
    // missing, as at a first start.
    if (CarryFolder(oldTemplates, PathTemplates(""), "The templates") && OnFirstRunCopies) OnFirstRunCopies();
    // The stored e-mails (drafts, sent mail) move with the output folder the same way.
    const std::array<AnsiString, 4> newMail = MailFolders();
    // The result is not used: CarryFolder reports a failed copy itself, and nothing further
    // depends on whether these folders moved.
    for (std::size_t i = 0; i < newMail.size(); ++i) CarryFolder(oldMail[i], newMail[i], "The e-mails");

    // Drops any fraction. The edits' ranges keep the results within the narrower types below.
    auto whole = [](const Currency& c) { return static_cast<int>(c.Trunc()); };
    SesnConfig.PortRemote = DWord(whole(ports[0]));
    SesnConfig.PortFTP = DWord(whole(ports[1]));
    SesnConfig.PortRefresh = DWord(whole(ports[2]));
    SesnConfig.WaitTimeUser = Word(whole(advanced[0]));
    SesnConfig.RetryCountUser = Word(whole(advanced[1]));
    SesnConfig.WaitTimeSys = Word(whole(advanced[2]));
    SesnConfig.RetryCountSys = Word(whole(advanced[3]));
    SesnConfig.ExplicTimeout = Word(whole(advanced[4]));
    SesnConfig.FileTimeout = Word(whole(advanced[5]));
    // Without Nif the new values hold in memory but are not written to the settings.
    if (Nif) {
        SaveSesnConfig();
        // The lock time-out the page shows is stored with the others, so that a change is kept.
        Nif->wInt("sesn", "ExplicTimeout", SesnConfig.ExplicTimeout);
    }
    SetINOP(NotiLAN, eNotification->ItemIndex() == 1);
    SaveINOP();

    // These calls take no arguments, so they come after SesnConfig and the options hold the new
    // values. Either module may be absent.
    if (LAN) LAN->ApplyPortSettings();
    if (SESN) SESN->ApplyNetSettings();
    return true;
}

bool EditLanSettings() {
    if (DbUsers && !DbUsers->rIsAdmin()) return false;
    // The casts bring both branches to one type. Before there is a main form the application
    // itself owns the dialog.
    TComponent* owner = Application && Application->MainForm() ? static_cast<TComponent*>(Application->MainForm())
                                                                : static_cast<TComponent*>(Application);
    // The dialog lives on the stack and is gone when the function returns, so whatever should
    // outlast it must be stored by OkClick.
    TFConnectLAN dialog(owner);
    return dialog.ShowModal() == mrOk;
}
