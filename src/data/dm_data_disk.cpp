// The main data module's disk operations: opening, closing and captioning a diary, the last diary, the
// own-instructor check, new, renamed and deleted diaries, the reopen and the remembered diary.

#include <exception>

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/fn_windows.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/admin_seam.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/net_seam.h"

namespace {

// Holds the diary's week loading for as long as it lives and restores the flag it found.
class TWeekLoadLock {
public:
    // A null diary is accepted and makes the lock do nothing, so callers need not check first.
    explicit TWeekLoadLock(TMiniDiary* diary) : fDiary(diary) {
        if (!fDiary) return;
        // Keeping the earlier value lets locks nest: ReopenDiary holds one while OpenDiary takes
        // another, and the inner one puts back true, so loading stays held until the outer one
        // ends.
        fWas = fDiary->LoadingLocked;
        fDiary->LoadingLocked = true;
    }
    ~TWeekLoadLock() {
        if (fDiary) fDiary->LoadingLocked = fWas;
    }
    // A copy would restore the flag a second time, possibly while the original is still meant to
    // hold it.
    TWeekLoadLock(const TWeekLoadLock&) = delete;
    TWeekLoadLock& operator=(const TWeekLoadLock&) = delete;

private:
    // Not owned; the diary has to outlive the lock, whose destructor writes to it.
    TMiniDiary* fDiary;
    bool fWas = false;
};

// A folder as the operating system names it, in lower case and without a trailing separator, so that two
// texts naming one folder compare equal.
AnsiString FolderKey(const AnsiString& folder) {
    // If the mapping leaves the path alone, "C:\Data\Demo\" becomes "c:/data/demo". A share that
    // cannot be mapped falls back to its own text, so it can still be compared. The result is for
    // comparing, not for opening files.
    AnsiString local = MapUNCPath(folder);
    if (local.empty()) local = folder;
    local = StringReplace(local, "\\", "/", rfReplaceAll);
    while (local.size() > 1 && local.back() == '/') local.pop_back();
    return LowerCase(local);
}

// The folder on this computer for a folder text (a shared folder through its mount); empty, after the
// message, when a shared folder is not mounted here.
AnsiString LocalFolder(const AnsiString& folder) {
    const AnsiString local = MapUNCPath(folder);
    // An empty result tells the caller that the user has already been informed, so callers simply
    // return.
    if (local.empty()) ErrorMsg("Cannot find directory:\r" + folder);
    return local;
}

// Whether the folder is the open diary's.
bool IsOpenDiaryFolder(const AnsiString& folder) {
    // Comparing through FolderKey makes case, slash style and a trailing separator irrelevant.
    // RenameDiary and DeleteDiary use this to refuse the diary in use.
    return TDM_Base::IsDiaryOpen() && SESN && FolderKey(folder) == FolderKey(SESN->GetDirectory());
}

// The parent of a folder path, with its separator; empty for a plain name.
AnsiString ParentFolder(const AnsiString& path) {
    // The slash replacement is one for one and DelSlash shortens only the end, so a position found
    // in trimmed also fits path. For "C:/Data/Demo/" the last separator is at 7 and the first 8
    // characters, "C:/Data/", are returned in their original spelling.
    const AnsiString trimmed = DelSlash(StringReplace(path, "/", "\\", rfReplaceAll));
    const std::size_t at = trimmed.find_last_of('\\');
    return at == AnsiString::npos ? AnsiString() : path.substr(0, at + 1);
}

// The %d takes the own instructor number. CheckOwnInstructorDiary acts on "#Open" and "#New";
// "#Abort" matches neither, so the open just goes on.
constexpr const char* kNotFoundPage =
    "<H1>Diary is not found</H1>The instructor's diary No. %d (Registered User) is not found in this "
    "database.<p>For successful synchronisation with other computers you need to select one of the following "
    "options:<p><ul><li><a href=\"#New\">Create new diary</a></li><li><a href=\"#Open\">Open another "
    "diary</a></li><li><a href=\"#Abort\">Ignore and open</a></li></ul>";

} // namespace

// ---------------------------------------------------------------------------------------------- open

bool TDM_Disk::ConnectAndOpenDiary(const AnsiString& host, const AnsiString& diaryName, const AnsiString& pupSID,
                                   int ovuID, const AnsiString& baseFolder) {
    TAutoBusy busy(crAppStart);
    // With no name there is nothing to connect to: listeners get the same notice that ends
    // CloseDiary, and the answer is whether a diary is open already. OpenLastDiary comes here when
    // no diary is remembered.
    if (diaryName.empty()) {
        Notify(4);
        return IsDiaryOpen();
    }
    // The base folder matters for a local diary only; with a host it is passed on as empty.
    if (!SESN->Connect(host, diaryName, host.empty() ? baseFolder : AnsiString())) return false;
    // Stored after a successful connection, so a failed one keeps the former folder. ReopenDiary
    // reads it to find a diary outside the usual place.
    fBaseFolder = host.empty() ? baseFolder : AnsiString();
    return OpenDiary(ovuID, pupSID);
}

// Works in two stages on the session that Connect has set up: first it decides whether the diary's
// format can be opened, with exclusive access for an import or conversion, then it opens the
// tables and selects the records. A failure in either stage closes the diary and session again,
// and both ways out end the exclusive access.
bool TDM_Disk::OpenDiary(int ovuID, const AnsiString& pupSID) {
    // Zero for this attempt; a diary turned away before its tables are opened leaves the tag one
    // higher than CloseDiary left it.
    SetTag(0);
    bool ok = false;
    TDataNetNeighbour& net = DataNetNeighbour();
    if (SESN->GetDatabaseType() == dtNone) {
        Exclaim("Unknown database type");
    } else if (SESN->IsLocalSession()) {
        // The folder's format decides: 0 is refused with a message, 1 is imported, 5 opens as it
        // stands, and other values need exclusive access before the tables are opened.
        switch (DetectDiaryFormat(SESN->GetDirectory())) {
        case 0: Exclaim(Format("'%s' is not %s database", {SESN->GetDiaryName(), Global.ProductCaption})); break;
        // The order matters: the import does not start unless exclusive access was granted.
        case 1: ok = net.BeginExclusive(ekImport, AnsiString()) && AdminNeighbour().ImportDiary14(); break;
        case 5: ok = true; break;
        // Earlier formats of the engine: the tables convert themselves under the maintenance gate.
        default: ok = net.BeginExclusive(ekConvert, AnsiString()); break;
        }
    } else {
        // Over a server the folder is not examined here, so the open goes straight on to the
        // tables.
        ok = true;
    }
    if (!ok) {
        CloseDiary(false, false);
        SetTag(Tag() + 1);
        // Called even when no exclusive access was asked for, as with an unknown database type;
        // the normal end below does the same.
        net.EndExclusive();
        return false;
    }

    bool opened = false;
    try {
        // The chain stops at the first step that fails, so the diary's own tables are opened only
        // after the counter file, the lock table and the common tables are in order.
        if (Druid->OpenCounterFile() && net.OpenLockTable() && DMC->VerifyCommonTables() && OpenTables()) {
            DMF->OpenOvuList();
            DMF->OpenPupList();
            if (SESN->IsLocalSession()) {
                const AnsiString folder = SESN->GetDirectory();
                // The exchange and image folders are made for a local diary. The first one that
                // cannot be made ends the loop, but the diary still opens.
                for (const AnsiString& path :
                     {NetPath_Inbox(folder), NetPath_Inbox_Processed(folder), NetPath_Inbox_Pending(folder),
                      NetPath_Outbox(folder), NetPath_Outbox_Processed(folder), NetPath_Outbox_Pending(folder),
                      NetPath_Changes(folder), ImageFieldPath(folder)})
                    if (!ForceDir(path)) break;
            }
            NetNeighbour().NotifyLogOn();
            // Set last, so an exception in any step above leaves it false and the diary is closed
            // below.
            opened = true;
        }
    } catch (const std::exception& e) {
        ReportTableError("DM-0530", e.what());
    }
    // Cleared after success and failure alike, so that these folders do not carry over into the
    // next open.
    DMC->OldInstallDir.clear();
    DMC->OldDataDir.clear();
    DMC->OldConfigDir.clear();

    if (opened && IsDiaryOpen()) {
        {
            // Holds the week loading while instructor and pupil change. The block ends before
            // ResetDate, so loading is free again by then unless the caller holds a lock of its
            // own.
            TWeekLoadLock lock(Diary);
            // Comes before SelectInstructor because its search works on the same instructors
            // table; the requested instructor is therefore selected last.
            CheckOwnInstructorDiary();
            TbOvu->SelectInstructor(ovuID);
            TbPup->SelectPupil(pupSID);
            // A diary just opened counts as unchanged, and ReopenDiary without a callback does
            // nothing while this is 0.
            RemSave.ChangeCount = 0;
        }
        if (Diary) {
            // The training diaries open where their lessons are.
            const AnsiString name = SESN->GetDiaryName();
            // "Demo" must begin the name while "Practice" may stand anywhere, and case counts:
            // "Demo 2" and "My Practice" match, "demo" does not.
            const bool training = name.rfind("Demo", 0) == 0 || name.find("Practice") != AnsiString::npos;
            Diary->ResetDate(training ? TbLsn->LsnDate->AsDateTime() : Date());
        }
        UpdateCaption();
        // Sent once the records, date and caption are set, so that listeners find the diary ready.
        Notify(2);
    } else {
        CloseDiary(false, false);
    }
    net.EndExclusive();
    return IsDiaryOpen();
}

// ---------------------------------------------------------------------------------------------- close

void TDM_Disk::CloseDiary(bool keepConnection, bool keepSession) {
    // Goes out before the tables are freed, while listeners can still let go of them; Notify(4)
    // follows when the close is done.
    Notify(3);
    // The bookmarks and booked days belong to the diary that closes; a close with no diary open (as every
    // connection begins) keeps the bookmarks read at start, so that they last from one run to the next.
    const bool wasOpen = IsDiaryOpen();
    // Tables go before the databases they belong to. The open state was read above, since
    // afterwards it no longer tells whether a diary was there.
    FreeTables();
    // A plain ReopenDiary passes true for both flags, so the databases, the session and the diary
    // state survive and only the tables are opened afresh.
    if (!keepConnection && SESN) {
        SESN->DBvantor->Close();
        SESN->DBcommon->Close();
        if (wasOpen) ClearDiaryState();
    }
    if (!keepSession && SESN) SESN->Disconnect();
    for (TImage* icon : {OvuActv, OvuConn, PupIcon})
        if (icon) icon->Picture()->Clear();
    UpdateCaption();
    RemSave.ChangeCount = 0;
    if (Diary) Diary->DoClosed();
    Notify(4);
    // Waiting messages are handled here, so other handlers can run before this function returns;
    // callers must not count on nothing happening in between.
    Application->ProcessMessages();
}

// ---------------------------------------------------------------------------------------------- caption

AnsiString TDM_Disk::CaptionText() {
    const AnsiString product = Global.ProductCaption;
    // Also covers a missing session, so the lines below may use SESN freely.
    if (!IsDiaryOpen() || !SESN) return product + " - Diary is closed";
    const AnsiString diary = SESN->GetDiaryName();
    if (SESN->IsRemote()) {
        const AnsiString address = SESN->GetServerAddress();
        // A server known by address alone is named by it, so the address then appears twice in the
        // caption.
        const AnsiString host = SESN->ServerHost().empty() ? address : SESN->ServerHost();
        return Format("%s  [Diary: %s] - [User: %s] - [Access Method: Server %s at %s]",
                      {product, diary, SESN->DSession->RemoteUser(), host, address});
    }
    // The user's name is shown when the user list exists and access is not free.
    const AnsiString user = DbUsers && !DbUsers->FreeAccess ? DbUsers->rCurrentUser() : AnsiString("Free Access");
    const AnsiString host = SESN->ServerHost();
    // With no host the last part reads "Single-user at Local Computer"; with a host named OFFICE
    // it reads "Multi-user at \\OFFICE".
    return Format("%s  [Diary: %s] - [User: %s] - [Access Method: %s%s]",
                  {product, diary, user, host.empty() ? "Single-user at " : "Multi-user at \\\\",
                   host.empty() ? AnsiString("Local Computer") : host});
}

void TDM_Disk::UpdateCaption() {
    // An owner that is not a control, or no owner, simply gets no caption.
    if (auto* window = dynamic_cast<TControl*>(Owner())) window->SetCaption(CaptionText());
}

// ---------------------------------------------------------------------------------------------- last diary

bool TDM_Disk::OpenLastDiary() {
    // Without the settings object all four values are empty or 0, and the empty name makes
    // ConnectAndOpenDiary open nothing.
    const int ovu = Lif ? Lif->rInt("db", "ovu", 0) : 0;
    const AnsiString pup = Lif ? Lif->rStr("db", "pup", "") : AnsiString();
    const AnsiString fold = Lif ? Lif->rStr("db", "fold", "") : AnsiString();
    const AnsiString host = Lif ? Lif->rStr("db", "host", "") : AnsiString();
    const bool opened = ConnectAndOpenDiary(host, fold, pup, ovu);
    // A failed Connect returns before CloseDiary is reached, so the diary view is told here that
    // nothing is open.
    if (!opened && Diary) Diary->DoClosed();
    return opened;
}

bool TDM_Disk::OpenDiaryFromFolder() {
    AnsiString folder = PathDatabase;
    if (!OpenDbFold(folder)) return false;
    const AnsiString chosen = GetDbFold(DelSlash(folder));
    // The comparison goes by diary name, ignoring case. Answering false here leaves the open diary
    // untouched.
    if (IsDiaryOpen() && LowerCase(chosen) == LowerCase(SESN->GetDiaryName())) {
        Exclaim(Format("Database '%s' already open", {SESN->GetDiaryName()}));
        return false;
    }
    return ConnectAndOpenDiary("", chosen, "", 0);
}

void TDM_Disk::CheckOwnInstructorDiary() {
    if (Installation.IsMaster() || !TbOvu) return;
    const int own = Installation.OwnOvuID();
    // OpenDiary calls this after the tables are open. Finding the instructor ends the check
    // without a question.
    if (TbOvu->LocateOvuID(own)) return;
    const AnsiString answer = ShowHtmlMessage(Format(kNotFoundPage, {own}), 500, 360);
    // The request runs once the open has ended, not inside it.
    auto* window = dynamic_cast<TWinControl*>(Owner());
    // Without a window to receive it the answer is dropped. Request 20 stands for opening another
    // diary and 21 for creating one.
    if (!window) return;
    if (answer == "#Open")
        PostMessage(window->Handle(), UM_MAINREQUEST, 20, 0);
    else if (answer == "#New")
        PostMessage(window->Handle(), UM_MAINREQUEST, 21, 0);
}

// ---------------------------------------------------------------------------------------------- new

bool TDM_Disk::MakeDiary(const AnsiString& path) {
    // The mapped path is used to make the folder, while Connect gets the path as given, split into
    // diary name and parent.
    const AnsiString local = LocalFolder(path);
    if (local.empty() || !ForceDir(local)) return false;
    if (!SESN->Connect("", GetDbFold(DelSlash(path)), ParentFolder(path))) return false;
    const bool made = CreateDiaryTables();
    // Runs whether or not the tables were made, so no connection to the new diary is left;
    // CreateAndOpenDiary then connects again in the normal way.
    CloseDiary(false, false);
    return made;
}

bool TDM_Disk::CreateDiary(const AnsiString& path) {
    TAutoBusy busy(crHourGlass);
    return MakeDiary(path);
}

bool TDM_Disk::CreateAndOpenDiary(const AnsiString& path) {
    TAutoBusy busy(crHourGlass);
    if (!MakeDiary(path)) return false;
    // The parent folder is passed along so that a diary made elsewhere is found, and it becomes
    // the base folder for a later reopen.
    return ConnectAndOpenDiary("", GetDbFold(DelSlash(path)), "", 0, ParentFolder(path));
}

bool TDM_Disk::NewDiary() {
    AnsiString folder = PathDatabase;
    // The dialog changes folder to the chosen path; dtNone ends the command with nothing created.
    if (OpenNewTypeDbFold(folder, "") == dtNone) return false;
    return CreateAndOpenDiary(folder);
}

// ---------------------------------------------------------------------------------------------- rename, delete

void TDM_Disk::RenameDiary() {
    const AnsiString help = "Q_1013-Rename_Diary.htm";
    AnsiString chosen = PathDatabase;
    if (!OpenDbFold(chosen, "Rename Diary", help)) return;
    AnsiString renamed = PathDatabase;
    if (!OpenNewDbFold(renamed, GetDbFold(DelSlash(chosen)), "New Diary Name", help)) return;
    if (IsOpenDiaryFolder(chosen)) {
        Exclaim("The diary you are trying to rename is currently open.\rTo rename this diary, please go to file "
                "Menu and click Close, then repeat this operation.");
        return;
    }
    // Both paths are resolved before anything is moved. LocalFolder has already shown the message
    // for one that cannot be reached.
    const AnsiString from = LocalFolder(DelSlash(chosen)), to = LocalFolder(DelSlash(renamed));
    if (from.empty() || to.empty()) return;
    // A diary that another copy of the program has open keeps its name: that copy goes on working in it.
    if (!FileInUseBelow(from).empty() || !RenameFile(from, to)) {
        ShowLastError();
        return;
    }
    // A diary without an audit trail has nothing more to rename.
    const AnsiString oldAudit = AuditDbParent(chosen);
    // The audit folder follows once the diary folder carries its new name, so a diary that could
    // not be renamed keeps its audit in place.
    if (DirectoryExists(oldAudit) && !RenameFile(DelSlash(oldAudit), DelSlash(AuditDbParent(renamed)))) {
        ShowLastError();
        return;
    }
    Inform(Format("The diary '%s' has been successfully renamed to '%s'",
                  {GetDbFold(DelSlash(chosen)), GetDbFold(DelSlash(renamed))}));
}

void TDM_Disk::DeleteDiary() {
    AnsiString chosen = PathDatabase;
    if (!OpenDbFold(chosen, "Delete Diary", "Q_1014-Delete_Diary.htm")) return;
    if (IsOpenDiaryFolder(chosen)) {
        Exclaim("The diary you are trying to delete is currently open.\rTo delete this diary, please go to File "
                "Menu and click Close, then repeat this operation.");
        return;
    }
    // Two confirmations must both be answered with yes, the second naming the folder; nothing is
    // touched before that.
    if (!WarningYN("~Are you sure you want to delete current Diary?\rAll data in it will be lost!")) return;
    if (!WarningYN(Format("~Delete '%s'?\rPlease Confirm!", {chosen}))) return;
    bool deleted = false;
    try {
        TAutoBusy busy(crHourGlass);
        if (!RemoveFolder(MapUNCPath(chosen))) {
            ErrorMsg(LastJixError);
        } else {
            deleted = true;
            const AnsiString audit = AuditDbParent(chosen);
            // The audit is removed only if it exists, the user declines to keep it and then
            // confirms its path. The block below is entered when that removal fails; keeping the
            // audit goes straight to the closing message.
            if (DirectoryExists(audit) && !AskYN("Audit is found for the deleted diary. Would you like to keep the Audit?") &&
                WarningYN(Format("~Delete '%s'?\rPlease Confirm!", {audit})) && !RemoveFolder(audit)) {
                ErrorMsg(LastJixError);
                deleted = false;
            }
        }
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
    }
    if (deleted) Inform(Format("Diary '%s' has been removed from your hard drive.", {chosen}));
}

// ---------------------------------------------------------------------------------------------- reopen

bool TDM::ReopenDiary(const TReopenCallback& callback) {
    // Without a callback this refreshes the open diary, and true also means that nothing needed
    // doing: no diary, no changes, or a reopen under way. With a callback these conditions are
    // skipped, so it runs even when no diary is open.
    if (!callback && (!IsDiaryOpen() || RemSave.ChangeCount == 0 || Reopening)) return true;
    bool result = true;
    const TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    // Turns away a plain reopen that arrives while messages are processed below.
    Reopening = true;
    // The constructor reads the open diary's name, instructor, pupil, date and time, so it must
    // run before CloseDiary.
    TRememberDiary remembered;
    // Taken now because ConnectAndOpenDiary overwrites the field.
    const AnsiString base = fBaseFolder;
    FormAnons(UM_DIARYREOPEN, 1, 0);
    // A callback gets everything closed, databases and session included, so that it can work on
    // the diary's files; a plain refresh keeps both.
    const bool keep = !callback;
    CloseDiary(keep, keep);
    Application->ProcessMessages();
    AnsiString diary = remembered.Diary;
    if (callback) {
        try {
            // The callback may put another name into diary, which is then the one opened below; an
            // empty name means that none is.
            result = callback(diary);
        } catch (const std::exception& e) {
            ErrorMsg(e.what());
            // The failure is remembered, but the diary is still opened again below if it has a
            // name.
            result = false;
        }
    }
    {
        TWeekLoadLock lock(Diary);
        // When ReLogOn is set the diary stays closed here, and the second UM_DIARYREOPEN notice is
        // not sent either.
        if (!ReLogOn && !diary.empty()) {
            // A diary that does not open again is a failed reopen, whatever the callback answered.
            // A diary the callback named anew (a restored copy) lies in this computer's data folder.
            const AnsiString host = diary == remembered.Diary ? remembered.Host : AnsiString();
            if (!ConnectAndOpenDiary(host, diary, remembered.Pupil, remembered.Instructor, base))
                result = false;
            FormAnons(UM_DIARYREOPEN, 2, 0);
        }
    }
    // OpenDiary has set the date to today or to the training lessons' day, so the remembered date
    // and time are put back afterwards, once the lock has been released.
    if (IsDiaryOpen() && Diary) {
        Diary->ResetDate(remembered.Date);
        Diary->SetTime(THMTime(remembered.Time));
    }
    Application->ProcessMessages();
    // Cleared after the last ProcessMessages, so a request handled there is still turned away.
    Reopening = false;
    Screen->SetCursor(cursor);
    return result;
}

// ---------------------------------------------------------------------------------------------- remembered

TRememberDiary::TRememberDiary() {
    // The global function needs the scope marks because the member of the same name hides it.
    // Today stands in when no diary is open.
    Date = ::Date();
    if (!SESN) return;
    // With the port of the log-on, so that the diary opens again from the server it came from.
    Host = SESN->ServerAddressToKeep();
    // From here on a diary is needed. The host is kept regardless, while Diary stays empty, which
    // Restore takes as an order to close.
    if (!TDM_Base::IsDiaryOpen()) return;
    Diary = SESN->GetDiaryName();
    Instructor = TbOvu->OvuID->AsInteger();
    Pupil = TbPup->CurrentPupSID();
    if (DM && DM->Diary) {
        Date = DM->Diary->GetDate();
        // The time is kept as a number of minutes and turned back into a THMTime when it is
        // restored.
        Time = DM->Diary->GetTime().Minutes();
    }
}

void TRememberDiary::CloseDiary() {
    if (DM) DM->CloseDiary(false, false);
}

void TRememberDiary::Restore() {
    if (!DM) return;
    {
        // Covers closing and opening alike and ends before the date is set.
        TWeekLoadLock lock(DM->Diary);
        if (Diary.empty())
            DM->CloseDiary(false, false);
        else
            DM->ConnectAndOpenDiary(Host, Diary, Pupil, Instructor);
    }
    // The result of the open is not used; the open state is asked instead, so date and time are
    // left alone when the diary did not open.
    if (TDM_Base::IsDiaryOpen() && DM->Diary) {
        DM->Diary->ResetDate(Date);
        DM->Diary->SetTime(THMTime(Time));
    }
}
