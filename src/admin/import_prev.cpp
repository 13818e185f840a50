/*
 * Shows the import windows and settles which diary is converted next. TFImportPrev displays the
 * current diary, its folders and the state of the common tables; TFImportPrevEx adds a search for
 * old installations and a list of the diaries found in the chosen data folder. Both work through
 * the three folders held in DMC, which the edit boxes mirror. OKClick asks DoImport for permission
 * to close: the derived version checks the choice, copies a foreign diary under PathDatabase and
 * then hands over to the base version, which marks the exclusive run. The conversion itself is not
 * done here; callers get a bool or the diary's folder name.
 */
#include "admin/import_prev.h"

#include <cstdint>
#include <cstdlib>

#include "admin/admin_parts.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/net_seam.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "foundation/cc.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "shell/codeprint.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_parts.h"

using admin_parts::Place;

namespace {

constexpr int kTop = 41;

// The list boxes keep plain numbers in their object slots: an imported flag in eCommon, a diary
// format in Available. These pointers are never real objects and must not be dereferenced or
// freed.
TObject* AsObject(std::intptr_t n) {
    return reinterpret_cast<TObject*>(n);
}
std::intptr_t AsNumber(TObject* o) {
    return reinterpret_cast<std::intptr_t>(o);
}

// Folders compared as the file system sees them: without a trailing separator, in lower case.
AnsiString Comparable(const AnsiString& folder) {
    // Backslashes become slashes before the comparison, so "Data\Old" and "data/old" count as the
    // same folder.
    return LowerCase(StringReplace(DelSlash(folder), "\\", "/", rfReplaceAll));
}

// Table is the address of the global table pointer, not its value, so a row sees whatever table
// exists when it is used. That pointer may be null, and users of a row check it first.
struct TCommonRow {
    const char* Caption;
    CTbCommon* const* Table;
};
// The position here is also the row number in eCommon: ShowCommonStatus takes one index for both,
// so that list must stay unsorted.
const TCommonRow kCommonRows[] = {
    {"Postcodes", reinterpret_cast<CTbCommon* const*>(&TbZip)},
    {"Subjects", reinterpret_cast<CTbCommon* const*>(&TbSub)},
    {"Test Centres", reinterpret_cast<CTbCommon* const*>(&TbTst)},
    {"Email Accounts", reinterpret_cast<CTbCommon* const*>(&TbEma)},
    {"Defaults", reinterpret_cast<CTbCommon* const*>(&TbDef)},
    {"Manual car rates", reinterpret_cast<CTbCommon* const*>(&TbManu)},
    {"Automatic car rates", reinterpret_cast<CTbCommon* const*>(&TbAuto)},
    {"Lesson discount", reinterpret_cast<CTbCommon* const*>(&TbDiscLsn)},
    {"Pass Plus discount", reinterpret_cast<CTbCommon* const*>(&TbDiscPls)},
};

TfcEditEllipsis* FolderEdit(TFImportPrev* form, const char* name, const char* caption, int top) {
    // The label's name is the box's name with its first letter replaced by "l": "eDiary" gives
    // "lDiary", the name TFImportPrevEx looks up to change the caption.
    const AnsiString label = AnsiString("l") + (name + 1);
    MakeCaptioned<TfcLabel>(form, label.c_str(), caption, 16, top + 4);
    auto* edit = Place<TfcEditEllipsis>(form, form, name, 120, top, 420, 22);
    edit->SetReadOnly(true);
    return edit;
}

} // namespace

// ---------------------------------------------------------------------------------------------- TFImportPrev

TFImportPrev::TFImportPrev(TComponent* owner, Byte kind) : TFBaseNoPrint(owner, BsWin_MODAL), ImportKind(kind) {
    TAutoBusy busy(crHourGlass);
    SetName("FImportPrev");
    SetCaption("Import to 4.2.0.0");
    SetHelpTopic("Q_1921-Import_from_older_ver.htm");
    HelpTopic->SetCaption("Help on Import");
    // The base window keeps its links down the right-hand side, beside the folders and lists.
    SetClientWidth(700);
    SetClientHeight(470);
    Head1->SetCaption("Import data from previous version");
    VerLab = Place<TfcLabel>(this, this, "VerLab", 16, kTop + 10, 520, 20);
    VerLab->SetCaption("Previous version detected: %s");
    eDiary = FolderEdit(this, "eDiary", "Diary", kTop + 40);
    eData = FolderEdit(this, "eData", "Data", kTop + 68);
    eConfig = FolderEdit(this, "eConfig", "Configuration", kTop + 96);
    MakeCaptioned<TfcLabel>(this, "", "Common Files", 20, kTop + 130);
    MakeCaptioned<TfcLabel>(this, "", "Previous Version", 240, kTop + 130);
    eCommon = Place<TfcListBox>(this, this, "eCommon", 16, kTop + 150, 524, 170);
    eCommon->SplitColumns()->SetSplitWidth(220);
    eCommon->OnCustomDraw = [this](TObject*, TCanvas* canvas, TOwnerDrawState state, const TRect& rect, int index) {
        // Rows without an old file, or with one still to be imported, carry 0 and get no tick. The
        // index is checked first because it is used to read the row's object.
        if (index < 0 || index >= eCommon->Items()->Count() || AsNumber(eCommon->Items()->Objects(index)) != 1)
            return;
        const bool selected = (state & odSelected) != 0;
        const TRect tick{rect.Left + 4, rect.Top + 2, rect.Left + 16, rect.Bottom - 2};
        DrawTick(*canvas, tick, selected ? clWhite : TColor(0x008000), 0);
    };
    // The first free line below the common files list, which ends at kTop + 320. TFImportPrevEx
    // places its diary list from here down, so a change in the list's height has to be followed
    // here.
    fBottom = kTop + 330;
    HelpLink = MakeCaptioned<TfcLink>(this, "HelpLink", "Help on Import", 16, ClientHeight() - 34);
    HelpLink->OnClick = [this](TObject* s) { web_HelpTopicClick(s); };
    OK = Place<TfcButton>(this, this, "OK", ClientWidth() - 205, ClientHeight() - 40, 88, 28);
    OK->SetCaption("Import");
    OK->SetDefault(true);
    OK->OnClick = [this](TObject* s) { OKClick(s); };
    Cancel = Place<TfcButton>(this, this, "Cancel", ClientWidth() - 104, ClientHeight() - 40, 88, 28);
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);

    // DMC's folders are set before the common files list is filled and before the boxes below take
    // their text from them. Opening this window therefore overwrites whatever folders DMC held.
    DMC->OldInstallDir = LinuxPath(DelSlash(MeFname("")));
    DMC->OldDataDir = LinuxPath(PathDatabase);
    DMC->OldConfigDir = LinuxPath(PathConfig);
    RefreshCommonStatus();
    // The caption with its "%s" is saved in the hint as the template for ShowVersion. Without this
    // copy the first call would replace the placeholder and a later version could not be shown.
    VerLab->SetHint(VerLab->Caption());
    ShowVersion(kind == ekImport ? AnsiString("1.4")
                                 : GetDiaryFormatName(DetectDiaryFormat(AddSlash(PathDatabase) + SESN->GetDiaryName())));
    // In this window the box holds the diary's name, while ShowFolders puts the installation
    // folder there. TFImportPrevEx must go through ShowFolders before TakeFolders reads the box
    // back as a folder.
    eDiary->SetText(SESN->GetDiaryName());
    eData->SetText(DMC->OldDataDir);
    eConfig->SetText(DMC->OldConfigDir);
}

void TFImportPrev::ShowVersion(const AnsiString& name) {
    VerLab->SetCaption(Format(VerLab->Hint(), {name}));
}

void TFImportPrev::ShowFolders() {
    eDiary->SetText(LinuxPath(DMC->OldInstallDir));
    eData->SetText(LinuxPath(DMC->OldDataDir));
    eConfig->SetText(LinuxPath(DMC->OldConfigDir));
}

void TFImportPrev::RefreshCommonStatus() {
    eCommon->Items()->BeginUpdate();
    eCommon->Items()->Clear();
    for (int row = 0; row < int(std::size(kCommonRows)); ++row) {
        // The row is added as "n/a" first, because ShowCommonStatus returns without touching it
        // when the table pointer is null.
        eCommon->Items()->AddObject(AnsiString(kCommonRows[row].Caption) + "=n/a", AsObject(0));
        ShowCommonStatus(*kCommonRows[row].Table, row);
    }
    eCommon->Items()->EndUpdate();
}

void TFImportPrev::ShowCommonStatus(CTbCommon* table, int row) {
    if (!table) return;
    AnsiString path;
    // A result of 0 means no old file was found, and the row stays "n/a" even if the new table
    // exists. Otherwise the presence of the new table in CommonTables decides between "Imported"
    // and ready to import.
    const Byte format = table->FindOldFile(path);
    AnsiString value = "n/a";
    std::intptr_t imported = 0;
    if (format != 0) {
        if (Dat::TableExists(AddSlash(CommonTables) + table->TableName())) {
            value = "Imported";
            imported = 1;
        } else {
            value = GetDiaryFormatName(format) + " Ready to import";
        }
    }
    eCommon->Items()->Strings(row) = AnsiString(kCommonRows[row].Caption) + "=" + value;
    eCommon->Items()->SetObjects(row, AsObject(imported));
}

// The old-format import needs the BDE; without it the result is false and the window stays open.
// On success the busy state stays set after the window closes: ImportPrevDiary clears it,
// ShowImportPrev does not.
bool TFImportPrev::DoImport(Byte kind) {
    if (kind != ekImport || IsBdeInstalled()) {
        DataNetNeighbour().SetBusy(TExclusiveKind(kind));
        return true;
    }
    return false;
}

void TFImportPrev::OKClick(TObject*) {
    if (DoImport(ImportKind)) SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------- TFImportPrevEx

TFImportPrevEx::TFImportPrevEx(TComponent* owner) : TFImportPrev(owner, ekImportPrev) {
    SetName("FImportPrevEx");
    SetCaption("Import to Version 4.2");
    if (auto* label = dynamic_cast<TfcLabel*>(FindComponent("lDiary"))) label->SetCaption("Diary Installed");
    SetClientHeight(620);
    // Replaces the template saved by the base constructor; SetInstallFolder at the end of this
    // constructor shows the version through it.
    VerLab->SetHint("Tarvelix version detected: %s");
    // The three boxes share their handlers, and eDiaryKnopkaClick tells them apart by the sender.
    for (TfcEditEllipsis* edit : {eDiary, eData, eConfig}) {
        edit->SetReadOnly(false);
        edit->SetKnopkaKind(knopEllipsis);
        edit->OnKnopkaClick = [this](TObject* s) { eDiaryKnopkaClick(s); };
        edit->OnDblClick = [this](TObject* s) { eDiaryKnopkaClick(s); };
        edit->OnKeyPress = [this](TObject* s, char& key) { eDiaryKeyPress(s, key); };
    }
    Title1 = Place<TfcLabel>(this, this, "Title1", 16, fBottom, 360, 20);
    Title1->SetCaption("Diaries");
    bRefresh = MakeCaptioned<TfcLink>(this, "bRefresh", "Refresh", 480, fBottom);
    bRefresh->OnClick = [this](TObject* s) { bRefreshClick(s); };
    Available = Place<TfcListBox>(this, this, "Available", 16, fBottom + 22, 524, 150);
    Available->SplitColumns()->SetSplitWidth(300);
    Available->SetSorted(true);
    Available->OnDblClick = [this](TObject* s) { OKClick(s); };
    HelpLink->SetTop(ClientHeight() - 34);
    OK->SetTop(ClientHeight() - 40);
    Cancel->SetTop(ClientHeight() - 40);

    TStringList folders;
    OldInstallFolders(folders);
    AnsiString chosen;
    int version = 0;
    // The search ends at the first folder holding a known program, so the order given by
    // OldInstallFolders is the order of preference.
    for (int i = 0; i < folders.Count() && version == 0; ++i) {
        version = DetectInstallVersion(folders[i]);
        if (version > 0) chosen = folders[i];
    }
    // With no old installation found, the window starts on the program's own folder, treated as
    // version 5, so that its own diaries are listed.
    if (version == 0) {
        chosen = DelSlash(MeFname(""));
        version = 5;
    }
    SetInstallFolder(chosen, version);
}

void TFImportPrevEx::OldInstallFolders(TStrings& folders) {
    folders.Clear();
    TMemIniFile ini(MeFname("install.ini"));
    AnsiString roots = ini.ReadString("install", "OldInstallRoots", "");
    if (roots.empty()) {
        const char* home = std::getenv("HOME");
        const AnsiString h = home ? FromOSPath(home) : AnsiString();
        // The roots from install.ini win; this default applies when none are given. With HOME as
        // /home/user the roots are /home/user/.wine/drive_c and /home/user, which makes six
        // candidate folders, three names under each root.
        if (!h.empty()) roots = h + "/.wine/drive_c;" + h;
    }
    TStringList list;
    list.SetDelimiter(';');
    // Strict splitting keeps a root with spaces in its path in one piece.
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(roots);
    for (int i = 0; i < list.Count(); ++i) {
        const AnsiString root = DelSlash(Trim(list[i]));
        if (root.empty()) continue;
        for (const char* name : {"Tarvelix 2010", "Tarvelix.NET", "Tarvelix"}) folders.Add(root + "/" + name);
    }
}

int TFImportPrevEx::DetectInstallVersion(const AnsiString& folder) {
    static const char* const programs[] = {"Tarvelix.exe", "TarvelixNET.exe", "Tarvelix2010.exe", "TarvelixV4.exe"};
    // Searched from the newest program down, so a folder with several of them reports the highest:
    // with the first and third names present the result is 3. Zero means no known program.
    for (int i = 3; i >= 0; --i)
        if (FileExists(AddSlash(folder) + programs[i])) return i + 1;
    return 0;
}

// Derives the data and configuration folders from the installation folder and the version. Version
// 1 keeps both in "Data", versions 2 to 5 have a separate configuration folder, and any other
// value clears both and empties the diary list. ShowFolders must run before bRefreshClick, which
// reads the folders back from the boxes.
void TFImportPrevEx::SetInstallFolder(const AnsiString& folder, int version) {
    DMC->OldInstallDir = LinuxPath(DelSlash(folder));
    if (version == 1) {
        DMC->OldDataDir = AddSlash(DMC->OldInstallDir) + "Data";
        DMC->OldConfigDir = DMC->OldDataDir;
    } else if (version >= 2 && version <= 5) {
        DMC->OldDataDir = AddSlash(DMC->OldInstallDir) + "Data";
        DMC->OldConfigDir = AddSlash(DMC->OldInstallDir) + "Common Files/Configuration";
    } else {
        DMC->OldDataDir.clear();
        DMC->OldConfigDir.clear();
    }
    DMC->OldDataDir = LinuxPath(DMC->OldDataDir);
    DMC->OldConfigDir = LinuxPath(DMC->OldConfigDir);
    ShowVersion(GetDiaryFormatName(version));
    ShowFolders();
    if (version < 1)
        Available->Items()->Clear();
    else
        bRefreshClick(nullptr);
}

void TFImportPrevEx::TakeFolders() {
    DMC->OldInstallDir = LinuxPath(eDiary->Text());
    DMC->OldDataDir = LinuxPath(eData->Text());
    DMC->OldConfigDir = LinuxPath(eConfig->Text());
}

void TFImportPrevEx::bRefreshClick(TObject*) {
    TAutoBusy busy(crHourGlass);
    // Import, pressed for the rescan, has the focus: turned off it would hand the focus to Cancel, and the
    // next Enter would close the window. It gets the focus back when it is on again.
    const bool importFocused = OK->Focused();
    // The scan below calls ProcessMessages, so clicks are handled while the list is half filled;
    // Import stays off until the scan is complete.
    OK->SetEnabled(false);
    TakeFolders();
    Available->Items()->Clear();
    TStringList folders;
    if (!DMC->OldDataDir.empty()) ScanFolders(folders, DMC->OldDataDir);
    for (int i = 0; i < folders.Count(); ++i) {
        const int format = DetectDiaryFormat(AddSlash(DMC->OldDataDir) + folders[i]);
        // The format travels with the row as its object, since the list is sorted and row
        // positions do not follow the scan order.
        Available->Items()->AddObject(folders[i] + "=version " + GetDiaryFormatName(format), AsObject(format));
        Application->ProcessMessages();
    }
    RefreshCommonStatus();
    DirChanged = false;
    Title1->SetCaption("Diaries");
    OK->SetEnabled(true);
    if (importFocused && OK->CanFocus()) OK->SetFocus();
}

// A typed change makes the listed diaries stale, so they are removed at once. DirChanged makes the
// next Import rescan instead of importing.
void TFImportPrevEx::eDiaryKeyPress(TObject*, char&) {
    DirChanged = true;
    Title1->SetCaption("Directory has been changed, click Refresh >>");
    Available->Items()->Clear();
}

void TFImportPrevEx::eDiaryKnopkaClick(TObject* sender) {
    auto* edit = dynamic_cast<TfcEditEllipsis*>(sender);
    if (!edit) return;
    AnsiString path = LinuxPath(edit->Text());
    if (!SelectPath("Select directory", path)) return;
    edit->SetText(LinuxPath(DelSlash(path)));
    // A new installation folder resets the other two boxes as well. A new data folder rescans the
    // diaries, and a new configuration folder refreshes just the common files.
    if (edit == eDiary) {
        SetInstallFolder(edit->Text(), DetectInstallVersion(edit->Text()));
    } else if (edit == eData) {
        DMC->OldDataDir = edit->Text();
        bRefreshClick(nullptr);
    } else {
        DMC->OldConfigDir = edit->Text();
        RefreshCommonStatus();
    }
}

// Points the window back at the program's own folders. The boxes are filled before the rescan
// because bRefreshClick takes the folders from them.
void TFImportPrevEx::ResetFolders() {
    DMC->OldInstallDir = LinuxPath(DelSlash(MeFname("")));
    DMC->OldDataDir = LinuxPath(PathDatabase);
    DMC->OldConfigDir = LinuxPath(PathConfig);
    ShowFolders();
    bRefreshClick(nullptr);
}

bool TFImportPrevEx::DoImport(Byte kind) {
    // After a typed folder the first press just rescans and keeps the window open; the user then
    // picks a diary and presses Import again.
    if (DirChanged) {
        if (HW) HW->ShowHint("Directory has been changed, Refreshing", hsInfo, 0, false, false);
        bRefreshClick(nullptr);
        return false;
    }
    TakeFolders();
    if (DMC->OldInstallDir.empty() || DMC->OldDataDir.empty() || DMC->OldConfigDir.empty()) {
        Exclaim("Diary path required");
        FocusRefusedBox(DMC->OldInstallDir.empty() ? eDiary : DMC->OldDataDir.empty() ? eData : eConfig);
        return false;
    }
    if (Available->Items()->Count() == 0) {
        Exclaim(Format("No diaries found in %s directory", {DMC->OldDataDir}));
        return false;
    }
    const int index = Available->ItemIndex();
    if (index < 0) {
        Exclaim("Please highlight a diary in the list");
        FocusRefusedBox(Available);
        return false;
    }
    if (!AskYN("Import selected diary?")) return false;
    const int format = int(AsNumber(Available->Items()->Objects(index)));
    // A diary already under PathDatabase is used in place; one from elsewhere is copied there
    // first, so its source folder is left as it was.
    const bool ownFolder = Comparable(DMC->OldDataDir) == Comparable(PathDatabase);
    if (format == 0) {
        Exclaim("Unknown diary version");
        return false;
    }
    // Format 1 needs the old-format import, whatever kind the window was opened with; the base
    // DoImport then makes its check for that kind.
    if (format == 1) kind = ekImport;
    if (format == 5 && ownFolder && !AskYN("This diary is up tp date. Would you like to open it?")) return false;
    const AnsiString name = Available->GetItemName(index);
    if (!ownFolder) {
        AnsiString target = AddSlash(PathDatabase) + name + " - Imported from " + GetDiaryFormatName(format);
        if (!GetUniqueDirectory(target)) {
            ErrorMsg(LastJixError);
            return false;
        }
        // Read from target after GetUniqueDirectory, so that it names the folder actually used for
        // the copy.
        ImportedName = ExtractFileName(DelSlash(target));
        const AnsiString source = AddSlash(DMC->OldDataDir) + name;
        // A diary copied only in part would be converted and opened as if whole: the partial copy goes.
        auto copied = [&](const AnsiString& from, const AnsiString& to, const TExclude* exclude) {
            if (CopyFolder(from, to, exclude, 0, false, false) >= 0 && CopyFolderFailures == 0) return true;
            // The message is saved before RemoveFolder runs, so the cleanup cannot change the
            // error that is reported.
            const AnsiString error = LastJixError.empty() ? "Cannot copy " + from : LastJixError;
            RemoveFolder(target);
            ImportedName.clear();
            ErrorMsg(error);
            return false;
        };
        TExclude exclude;
        exclude.Init();
        if (!copied(source, target, &exclude)) return false;
        const AnsiString images = AddSlash(source) + "Images";
        if (DirectoryExists(images) && !copied(images, AddSlash(target) + "Images", nullptr)) return false;
        // Lists the program's own diaries and selects the new copy. If the base DoImport then
        // refuses, the next press finds the diary in its own folder and does not copy it again.
        ResetFolders();
        for (int i = 0; i < Available->Items()->Count(); ++i)
            if (Available->GetItemName(i) == ImportedName) {
                Available->SetItemIndex(i);
                break;
            }
    } else {
        ImportedName = name;
    }
    return TFImportPrev::DoImport(kind);
}

// ---------------------------------------------------------------------------------------------- entry points

bool HasOlderData() {
    if (SESN && !SESN->GetDiaryName().empty()) {
        const int format = DetectDiaryFormat(AddSlash(PathDatabase) + SESN->GetDiaryName());
        if (format >= 1 && format <= 4) return true;
    }
    // DMC's folders are borrowed for the FindOldFile calls and put back below, so the check leaves
    // an earlier choice unchanged. A return added between the two steps would lose it.
    const AnsiString program = DMC->OldInstallDir, data = DMC->OldDataDir, config = DMC->OldConfigDir;
    DMC->OldInstallDir = DelSlash(MeFname(""));
    DMC->OldDataDir = PathDatabase;
    DMC->OldConfigDir = PathConfig;
    bool found = false;
    for (const TCommonRow& row : kCommonRows) {
        AnsiString path;
        if (*row.Table && (*row.Table)->FindOldFile(path) != 0) found = true;
    }
    DMC->OldInstallDir = program;
    DMC->OldDataDir = data;
    DMC->OldConfigDir = config;
    return found;
}

bool ShowImportPrev(int kind) {
    // True without a window means there is nothing older to import, so a caller cannot tell it
    // from an accepted import. For ekImport the window is shown in every case.
    if (kind != ekImport && !HasOlderData()) return true;
    TFImportPrev form(Application->MainForm(), Byte(kind));
    return form.ShowModal() == mrOk;
}

// Returns the folder name of the chosen diary under PathDatabase, or an empty string when the
// window was cancelled.
AnsiString ImportPrevDiary() {
    TFImportPrevEx form(Application->MainForm());
    const bool ok = form.ShowModal() == mrOk;
    if (!ok) return AnsiString();
    // The main window opens the diary under a maintenance run of its own (or as any diary when it is of
    // the current format): none is left waiting.
    DataNetNeighbour().SetBusy(ekNone);
    return form.ImportedName;
}
