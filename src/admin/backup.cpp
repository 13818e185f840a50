/*
 * Makes backups, snapshots and re-audits of the open diary and restores a diary from any of the
 * three, all from one modal window. A click settles source and destination, BeginBusy resets the
 * counters and probes the destination, the work runs as a callback of DM->ReopenDiary, and EndBusy
 * writes the log and decides what stays on disk. SourcePath, DestPath, WithImages, WithCommon and
 * the copy components' counts and Cancel flags are shared by the steps, so a click has to set the
 * first four before BeginBusy. Copies are taken while a TDiaryCopyGuard holds the diary. Restores
 * are built in a hidden folder beside the destination and renamed into place once checked.
 */
#include "admin/backup.h"

#include <ctime>
#include <functional>
#include <memory>

#include "admin/admin_parts.h"
#include "data/dat.h"
#include "data/dat_copy.h"
#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/netrec_copy.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "net/dm_wan.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_diskinfo.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_status.h"

namespace {

// The vertical origin of the data folder row and of the folio; controls on the pages count from
// the folio's own top.
constexpr int kTop = 41;
// EndBusy saves the log under this name in the destination. CopyLogRefusal finds a copy's log
// through BackStatusFileName, so both have to lead to the same file.
const char* const kStatusFile = "BackupStatus.txt";
const char* const kHowAuditIsSaved = "Q_1902-How_Audit_is_saved.htm";


// A control of one page (its tag), -1 for every page.
template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height,
         int page) {
    T* c = admin_parts::Place<T>(parent, owner, name, left, top, width, height);
    // The folio decides by this tag which page a control belongs to, so the tag has to be right
    // before the page is first shown.
    c->SetTag(page);
    return c;
}

// The moment in the form of mail headers, written in the C locale: "Sun, 13 Dec 2026 11:26:07 +0000".
AnsiString Rfc822(TDateTime moment) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Word y, m, d, h, n, s, ms;
    DecodeDate(moment, y, m, d);
    DecodeTime(moment, h, n, s, ms);
    std::tm local{};
    // A std::tm counts years from 1900 and months from 0: December 2026 goes in as 126 and 11.
    local.tm_year = y - 1900;
    local.tm_mon = m - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = n;
    local.tm_sec = s;
    // A negative value leaves it to mktime to find out whether daylight saving applies at that
    // moment.
    local.tm_isdst = -1;
    std::tm forLocal = local;
    // Both conversions may alter the structure they are given, so they get separate copies. For
    // 12:00 in a zone one hour ahead, timegm reads the clock as 12:00 UTC and mktime as 11:00 UTC;
    // the difference of 3600 seconds divided by 60 gives a zone of 60 minutes.
    std::tm forUtc = local;
    // The zone offset: the wall clock less UTC at that moment.
    const long zone = long(timegm(&forUtc) - mktime(&forLocal)) / 60;
    char text[64];
    // The sign is printed by itself and the digits come from the absolute value, so a zone of -210
    // minutes gives "-", 03 and 30, that is -0330. DayOfWeek counts Sunday as 1, hence the minus
    // one for the array.
    snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[DayOfWeek(moment) - 1], d,
             months[m - 1], y, h, n, s, zone < 0 ? '-' : '+', labs(zone) / 60, labs(zone) % 60);
    return text;
}

// Removes a folder with everything below it; whether it is gone.
bool RemoveTree(const AnsiString& folder) {
    // A folder that is already gone counts as removed, so callers can clear a possible leftover
    // without testing for it.
    if (!DirectoryExists(folder)) return true;
    TStringList files;
    // Files go first and subfolders after them, because RemoveDir takes away an empty folder only.
    ScanFilePathes(files, folder, "");
    for (int i = 0; i < files.Count(); ++i) DeleteFile(files[i]);
    TStringList folders;
    ScanFolders(folders, folder);
    for (int i = 0; i < folders.Count(); ++i) RemoveTree(AddSlash(folder) + folders[i]);
    // A file or subfolder that could not be deleted leaves the folder occupied; this call then
    // fails, and that is how the caller learns of it.
    return RemoveDir(folder);
}

// Whether a folder holds any of the common tables.
bool HoldsCommonTables(const AnsiString& folder) {
    // Without the common data module the answer is no, and a restore then keeps the common tables
    // in use.
    if (!DMC || !DirectoryExists(folder)) return false;
    for (CTbCommon* table : DMC->Tables())
        if (Dat::TableExists(AddSlash(folder) + table->TableName())) return true;
    return false;
}

// Whether a snapshot's folder holds the file of any common table.
bool HoldsCommonTableFiles(const AnsiString& folder) {
    if (!DMC) return false;
    for (CTbCommon* table : DMC->Tables())
        if (FileExists(AddSlash(folder) + table->TableName() + ".csv")) return true;
    // Either of these two files is enough by itself for the snapshot to count as holding common
    // tables.
    return FileExists(AddSlash(folder) + "Hilite.xml") || FileExists(AddSlash(folder) + "TestCentres.xml");
}

// Whether a backup's folder holds a copy of a diary: the instructors' table of a backup, or its folder
// of rows in a snapshot.
bool HoldsDiaryCopy(const AnsiString& folder) {
    const AnsiString instructors = AddSlash(DelSlash(folder)) + "Instructors";
    return Dat::TableExists(instructors) || DirectoryExists(instructors);
}

// A folder beside the given one that no diary or copy uses: hidden, named after it.
AnsiString TemporaryBeside(const AnsiString& folder, const char* what) {
    // For /data/Smith and "restoring" this gives /data/.Smith.restoring. Staying in the same
    // parent folder lets the finished folder be renamed into place instead of copied.
    AnsiString temp = GetDbData(DelSlash(folder)) + "." + GetDbFold(DelSlash(folder)) + "." + what;
    // An interrupted run may have left a folder of this name; its files would mix with the new
    // ones, so it is cleared first.
    RemoveTree(temp);
    return temp;
}

// Connects the session to the diary in that folder.
bool ConnectTo(const AnsiString& path) {
    // Connect wants the diary's name and its parent folder apart: /data/Smith becomes the name
    // Smith in /data. The empty first argument, where HoldDiary passes a server's address, marks a
    // local diary.
    const AnsiString folder = LinuxPath(DelSlash(path));
    return SESN->Connect("", GetDbFold(folder), DelSlash(GetDbData(folder)));
}

// ExchangeCommonTables picks a line by the table's index in DMC->Tables(), so the order here must
// follow that list, and a table added there needs its line here.
const char* const kCommonLines[] = {"Processing Postcodes...",      "Processing Subjects...",
                                    "Processing Test Centres...",   "Processing Email Accounts...",
                                    "Processing Defaults...",       "Processing Manual Rates...",
                                    "Processing Automatic Rates...", "Processing Lessons Discount...",
                                    "Processing Pass Plus Discount..."};

} // namespace

// ---------------------------------------------------------------------------------------------- guard

TDiaryCopyGuard::TDiaryCopyGuard() = default;

// Covers the early returns of an operation. After an explicit Release this second one finds null
// tables and no lock table, and does nothing.
TDiaryCopyGuard::~TDiaryCopyGuard() {
    Release();
}

// Takes the open diary in two steps: the exclusive semaphore, which stands against maintenance,
// backup or import elsewhere, then a lock on the diary tables that exist, which keeps writers out.
// The session must already be connected. On false, Refusal holds the message, and what was taken
// so far stays held until Release.
bool TDiaryCopyGuard::Acquire() {
    Refusal.clear();
    fWan = std::make_unique<TWAN>(nullptr);
    if (!fWan->OpenLockTable()) {
        Refusal = "The diary's lock table cannot be opened\r" + LastJixError;
        return false;
    }
    if (!fWan->TbWan()->LockSemaphore(ExclusiveSemaphore)) {
        Refusal = "Another computer is working on this diary (maintenance, backup or import).\r"
                  "Please try again when it has finished.";
        return false;
    }
    // Set after the lock has succeeded, so that Release cannot give back a semaphore that another
    // computer holds.
    fSemaphore = true;
    for (int i = 0; i < 9; ++i) {
        const TDiaryTableEntry* entry = GetDiaryTableEntry(i);
        // A diary may lack some of the nine tables; their slots stay null and Release passes over
        // them.
        if (!entry || !DiaryTableExists(entry->Name)) continue;
        TVANTORTable* table = Dat::TableCreate(nullptr, SESN->GetDatabaseType());
        // Stored before Open is tried, so that Release closes and frees the table even when
        // opening or locking throws.
        fTables[size_t(i)] = table;
        table->SetSessionName(SESN->GetSessionName());
        table->SetDatabaseName(SESN->GetDatabaseName());
        table->SetTableName(entry->Name);
        try {
            table->Open();
            table->LockTable();
        } catch (const std::exception& e) {
            Refusal = "Another computer is writing to the table " + entry->Name +
                      ".\rPlease try again when it has finished.\r" + AnsiString(e.what());
            return false;
        }
    }
    return true;
}

// Undoes Acquire from whatever point it reached, tables first and semaphore last, and may be
// called more than once since it clears the members as it goes. Engine errors are swallowed: it
// also runs from the destructor, where an escaping exception would end the program.
void TDiaryCopyGuard::Release() {
    for (TVANTORTable*& table : fTables) {
        if (!table) continue;
        try {
            // The table may be open without being locked, when LockTable was what failed in
            // Acquire, so the lock is asked about before it is undone.
            if (table->Active() && table->TableIsLocked()) table->UnlockTable();
            table->Close();
        } catch (const std::exception&) {
        }
        delete table;
        table = nullptr;
    }
    // Given back after the table locks, so that the next holder of the semaphore does not run into
    // them.
    if (fWan && fSemaphore && fWan->TbWan()) {
        try {
            fWan->TbWan()->UnlockSemaphore(ExclusiveSemaphore);
        } catch (const std::exception&) {
        }
    }
    fSemaphore = false;
    fWan.reset();
}

// A local diary is answered from its folder. A server diary has no folder here, so a table object
// bound to the session's database is asked instead. Without a session the answer is false.
bool DiaryTableExists(const AnsiString& tableName) {
    if (!SESN) return false;
    if (!SESN->IsRemote()) return Dat::TableExists(AddSlash(SESN->GetDirectory()) + tableName);
    std::unique_ptr<TVANTORTable> table(Dat::TableCreate(nullptr, SESN->GetDatabaseType()));
    table->SetSessionName(SESN->GetSessionName());
    table->SetDatabaseName(SESN->GetDatabaseName());
    table->SetTableName(tableName);
    return Dat::TableExists(table.get());
}

// Returns an empty text when the nine tables open and read back whole, otherwise the message for
// the first that does not. It looks for the tables in SESN->GetDirectory(), so the session must be
// connected to a local folder. FinishRestore runs it on the temporary folder before the rename,
// while a bad result can still be thrown away.
AnsiString CheckDiaryTables() {
    for (int i = 0; i < 9; ++i) {
        std::unique_ptr<TTableBase> table(CreateDiaryTableByIndex(i));
        const TDiaryTableEntry* entry = GetDiaryTableEntry(i);
        const AnsiString name = entry ? entry->Name : AnsiString("?");
        if (!table) return "Table " + name + ": " + LastJixError;
        const AnsiString file = AddSlash(SESN->GetDirectory()) + name;
        // The guard passes over a missing table, but here it is an error: a restored diary must
        // have the full set.
        if (!Dat::TableExists(file)) return "Table " + name + " is missing";
        try {
            if (!table->Open(true, "")) return "Table " + name + " cannot be opened\r" + LastJixError;
            TDataSet* data = table->DataSet();
            // Every row read back: a cut data file or a damaged index shows here, not in a later week.
            int rows = 0;
            for (data->First(); !data->Eof(); data->Next()) {
                // The text itself is thrown away; asking for it is what makes the field be read
                // from the row.
                for (int f = 0; f < data->FieldCount(); ++f) (void)data->Fields(f)->AsString();
                ++rows;
            }
            // Catches a loss that raises no exception: if the walk meets 480 rows and the table
            // counts 500, twenty rows cannot be reached and the copy is refused.
            if (rows != data->RecordCount())
                return "Table " + name + " is damaged: " + IntToStr(rows) + " rows read of " +
                       IntToStr(data->RecordCount());
            table->CloseTable();
        } catch (const std::exception& e) {
            return "Table " + name + " is damaged\r" + AnsiString(e.what());
        }
    }
    return AnsiString();
}

// Judges by its status log whether a copy may be restored; an empty result means yes. It wants a
// "Completed: " line, no cancel line, and a count of 0 on an "Errors:" line. These are the texts
// EndBusy writes, so a change of wording there has to be made here too. A log that cannot be
// loaded refuses the copy.
AnsiString CopyLogRefusal(const AnsiString& folder) {
    TStringList lines;
    try {
        lines.LoadFromFile(BackStatusFileName(folder));
    } catch (const std::exception&) {
        return "Its status log cannot be read";
    }
    bool completed = false;
    for (int i = 0; i < lines.Count(); ++i) {
        const AnsiString line = Trim(lines[i]);
        // EndBusy writes its "Completed: " line after a cancel as well, so the cancel line has to
        // refuse the copy by itself.
        if (SameText(line, "Cancelled by user")) return "The copy was cancelled by the user";
        if (line.rfind("Completed: ", 0) == 0) completed = true;
        if (line.rfind("Errors:", 0) == 0) {
            // The seven characters of "Errors:" are cut off and the rest trimmed, so "Errors:
            // 3" gives 3. Text that is not a number gives -1, which refuses the copy like a real
            // error count.
            const int errors = StrToIntDef(Trim(line.substr(7)), -1);
            if (errors != 0) return "The copy ended with " + IntToStr(errors) + " error(s)";
        }
    }
    if (!completed) return "The copy did not complete";
    return AnsiString();
}

// ---------------------------------------------------------------------------------------------- window

TFBackup::TFBackup(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {
    // The window is built in code: the copy components, the controls outside the pages, the three
    // pages from one table, the links and counters, and then the events. The saved options and the
    // first page come last because they need the controls to exist.
    SetName("FBackup");
    SetCaption("Backup / Restore");
    SetHelpTopic("Q_1900-Backup.htm");
    HelpTopic->SetCaption("Help on Backup");
    SetClientWidth(860);
    SetClientHeight(490);
    Head1->SetCaption("Backup / Restore Diary");

    // Pictures have a folder copier of their own because STATUS_AfterScan and STATUS_Error go by
    // the sender, and a picture's error is treated more mildly than that of a diary file.
    CopyFolder = new TCopyFolder(this);
    CopyFolder->SetName("CopyFolder");
    CopyImg = new TCopyFolder(this);
    CopyImg->SetName("CopyImg");
    CopyTable = new TCopyTable(this);
    CopyTable->SetName("CopyTable");

    auto* dataLabel = MakeCaptioned<TfcLabel>(this, "", "Data parent directory:", 16, kTop + 8);
    (void)dataLabel;
    eDataDir = Place<TfcEditEllipsis>(this, this, "eDataDir", 170, kTop + 4, 440, 22, -1);
    eDataDir->SetReadOnly(true);
    eDataDir->SetEmptyTextLabel("Diary is closed");

    Folio1 = Place<TFolio>(this, this, "Folio1", 8, kTop + 36, 620, 406, -1);
    Folio1->SetLabPosition(tpTop);
    TStringList pages;
    for (const char* name : BackupNames) pages.Add(name);
    Folio1->SetPageNames(pages);
    Folio1->SetAllowPagesPopup(false);

    // One row describes one page: the members to fill, with the component names and captions for
    // them. A null pointer leaves the control out, as on the Audit page, which has no saved name
    // and no boxes for images or common tables.
    struct PageControls {
        TfcEditEllipsis** parent;
        const char* parentName;
        TfcEditEllipsis** savedTo;
        const char* savedName;
        TfcButton** start;
        const char* startName;
        const char* startCaption;
        TfcCheck** bkImg;
        const char* bkImgName;
        TfcCheck** bkCom;
        const char* bkComName;
        TfcEditEllipsis** restFrom;
        const char* restFromName;
        TfcEditEllipsis** newName;
        const char* newNameName;
        TfcCheck** rtImg;
        const char* rtImgName;
        TfcCheck** rtCom;
        const char* rtComName;
        TfcButton** restore;
        const char* restoreName;
    };
    // The rows stand in page order, backup 0, snapshot 1, audit 2. The loop index becomes the
    // controls' tag, and the click handlers use the same numbers.
    const PageControls controls[3] = {
        {&eParentBack, "eParentBack", &eBackTo, "eBackTo", &bBackFiles, "bBackFiles", "Backup", &BkImgBack,
         "BkImgBack", &BkComBack, "BkComBack", &eRestFromBack, "eRestFromBack", &eBackNewName, "eBackNewName",
         &RtImgBack, "RtImgBack", &RtComBack, "RtComBack", &bRestoreFiles, "bRestoreFiles"},
        {&eParentSnap, "eParentSnap", &eSnapTo, "eSnapTo", &bMakeSnap, "bMakeSnap", "Snapshot", &BkImgSnap,
         "BkImgSnap", &BkComSnap, "BkComSnap", &eRestFromSnap, "eRestFromSnap", &eSnapNewName, "eSnapNewName",
         &RtImgSnap, "RtImgSnap", &RtComSnap, "RtComSnap", &bRestoreSnap, "bRestoreSnap"},
        {&eParentAudi, "eParentAudi", nullptr, nullptr, &bReaudit, "bReaudit", "Re-audit", nullptr, nullptr, nullptr,
         nullptr, &eRestFromAudi, "eRestFromAudi", &eAudiNewName, "eAudiNewName", nullptr, nullptr, nullptr, nullptr,
         &bRestoreAudit, "bRestoreAudit"},
    };
    const int top = 66;
    for (int page = 0; page < 3; ++page) {
        const PageControls& c = controls[page];
        auto label = [this, page](const AnsiString& text, int left, int y) {
            auto* l = MakeCaptioned<TfcLabel>(Folio1, "", text, left, y);
            l->SetTag(page);
            return l;
        };
        // The copy made from the open diary.
        // The Audit page's explanation stands above its rows.
        const int first = page == 2 ? top + 58 : top;
        label("Backup parent directory:", 12, first + 4);
        *c.parent = Place<TfcEditEllipsis>(Folio1, this, c.parentName, 190, first, 410, 22, page);
        (*c.parent)->SetKnopkaKind(knopEllipsis);
        (*c.parent)->OnKnopkaClick = [this](TObject* s) { SelectParentDir(s); };
        // y walks down the page, mostly by 32 a row. On the backup page first is 66, so the saved
        // name stands at 98, the check boxes at 130, the button at 160 and the restore part starts
        // at 210. On the Audit page first is 124, the notes begin at 156 and the restore part at
        // 236.
        int y = first + 32;
        if (c.savedTo) {
            label("Saved name:", 12, y + 4);
            *c.savedTo = Place<TfcEditEllipsis>(Folio1, this, c.savedName, 190, y, 410, 22, page);
            (*c.savedTo)->SetReadOnly(true);
            (*c.savedTo)->SetEmptyTextLabel("Name is generated automatically");
            y += 32;
        }
        // One test stands for both boxes: a row of the table has bkImg and bkCom together or
        // neither.
        if (c.bkImg) {
            *c.bkImg = Place<TfcCheck>(Folio1, this, c.bkImgName, 190, y, 150, 20, page);
            (*c.bkImg)->SetCaption("Backup Images");
            *c.bkCom = Place<TfcCheck>(Folio1, this, c.bkComName, 350, y, 200, 20, page);
            (*c.bkCom)->SetCaption("Include Common Tables");
        } else {
            label("Audit is saved automatically every time you alter a record.", 12, y);
            label("NOTE: Diary may not be completely restored if Audit is not selected in Application Options.", 12,
                  y + 18);
        }
        // Below the audit's two notes, which run under the button's place.
        *c.start = Place<TfcButton>(Folio1, this, c.startName, 500, y + (c.bkImg ? 30 : 36), 100, 25, page);
        (*c.start)->SetCaption(c.startCaption);
        (*c.start)->OnClick = [this](TObject* s) { bBackFilesClick(s); };

        // The restore of a chosen copy.
        y += 80;
        label("Restore from:", 12, y + 4);
        *c.restFrom = Place<TfcEditEllipsis>(Folio1, this, c.restFromName, 190, y, 410, 22, page);
        (*c.restFrom)->SetEmptyTextLabel("Name required");
        (*c.restFrom)->SetKnopkaKind(knopEllipsis);
        (*c.restFrom)->OnKnopkaClick = [this](TObject* s) { SelectRestoreFrom(s); };
        y += 32;
        label("Restored name:", 12, y + 4);
        *c.newName = Place<TfcEditEllipsis>(Folio1, this, c.newNameName, 190, y, 410, 22, page);
        // Generated from the chosen copy; a name typed here names the restored diary instead.
        (*c.newName)->SetEmptyTextLabel("Name is generated automatically");
        y += 32;
        label("Database type:", 12, y + 4);
        // The backup page shows the type found in the chosen copy by TakeRestoreFrom, so it gets a
        // plain label. On the other two pages the user picks the type, so they get a field with a
        // button.
        if (page == 0) {
            // The label keeps the detected type in its tag, so the page's tag is its holder's: the folio
            // shows each control by its tag, and a type number would carry the label onto another page.
            auto* holder = Place<TPanel>(Folio1, this, "DbTypeBackHolder", 190, y + 4, 200, 18, page);
            holder->SetCaption("");
            holder->SetBevelOuter(bvNone);
            holder->SetParentColor(true);
            eDbTypeBack = Place<TfcLabel>(holder, this, "eDbTypeBack", 0, 0, 200, 18, page);
            eDbTypeBack->SetCaption(DatabaseTypes[dtNone]);
        } else {
            auto* type = Place<TfcEditEllipsis>(Folio1, this, page == 1 ? "eDbTypeSnap" : "eDbTypeAudi", 190, y, 200,
                                                22, page);
            type->SetReadOnly(true);
            type->SetKnopkaKind(knopEllipsis);
            type->OnKnopkaClick = [this](TObject* s) { eDbTypeKnopkaClick(s); };
            (page == 1 ? eDbTypeSnap : eDbTypeAudi) = type;
        }
        y += 32;
        if (c.rtImg) {
            *c.rtImg = Place<TfcCheck>(Folio1, this, c.rtImgName, 190, y, 150, 20, page);
            (*c.rtImg)->SetCaption("Restore Images");
            *c.rtCom = Place<TfcCheck>(Folio1, this, c.rtComName, 350, y, 200, 20, page);
            (*c.rtCom)->SetCaption("Include Common Tables");
        } else {
            label("This operation may take several minutes", 12, y);
        }
        *c.restore = Place<TfcButton>(Folio1, this, c.restoreName, 500, y + 30, 100, 25, page);
        (*c.restore)->SetCaption("Restore");
        (*c.restore)->OnClick = [this](TObject* s) { bRestoreFilesClick(s); };
    }
    auto* snapNote = MakeCaptioned<TfcLabel>(Folio1, "", "Snapshot is stored in text format and it is independent from underlying database", 12, 40);
    snapNote->SetTag(1);
    // The Audit page's four sentences run on as one paragraph.
    AnsiString audit;
    for (const char* sentence : {"The Audit is a recording of all actions in the diary.",
                                 "The restoration process will start from a blank diary and go through every step of diary alteration.",
                                 "Common tables and Images are not part of Audit.", "The Audit can be viewed in File Menu - Audit"})
        audit += (audit.empty() ? "" : " ") + AnsiString(sentence);
    auto* audiNote = Place<TfcParagraph>(Folio1, this, "AudiNote", 12, 42, 596, 60, 2);
    audiNote->Lines()->Add(audit);
    audiNote->SetJustifyHeight();

    bExplorer = MakeCaptioned<TfcLink>(InternalLinks, "bExplorer", "View parent directory", 8, 200);
    bExplorer->OnClick = [this](TObject* s) { bExplorerClick(s); };
    bDrive = MakeCaptioned<TfcLink>(InternalLinks, "bDrive", "View drive information", 8, 224);
    bDrive->OnClick = [this](TObject* s) { bDriveClick(s); };
    HowAudit = MakeCaptioned<TfcLink>(InternalLinks, "HowAudit", "How Audit is saved", 8, 248);
    HowAudit->OnClick = [](TObject*) { GotoTopicHelp(kHowAuditIsSaved); };

    // Hidden until BeginBusy has passed its access check, and hidden again by EndBusy.
    CounterBox = Place<TPanel>(InternalLinks, this, "CounterBox", 4, 270, InternalLinks->Width() - 8, 70, -1);
    CounterBox->SetCaption("");
    MakeCaptioned<TfcLabel>(CounterBox, "", "Table:", 8, 6);
    LabTable = Place<TfcLabel>(CounterBox, this, "LabTable", 56, 6, CounterBox->Width() - 60, 18, -1);
    LabCount = Place<TfcLabel>(CounterBox, this, "LabCount", 8, 28, 90, 18, -1);
    LabTotal = Place<TfcLabel>(CounterBox, this, "LabTotal", 100, 28, 96, 18, -1);
    CounterBox->SetVisible(false);

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 740, ClientHeight() - 36, 100, 25, -1);
    BtnOK->SetCaption("Exit");
    // One button for two jobs, which BeginBusy and EndBusy show by changing its caption. During a
    // run it asks the copies to stop and leaves the window open, because the operation is still on
    // the stack and has to reach EndBusy.
    BtnOK->OnClick = [this](TObject*) {
        if (Busy())
            CancelBusy();
        else
            SetModalResult(mrOk);
    };

    // The events of the three copy components write the status log.
    for (TCopyFolder* copy : {CopyFolder, CopyImg})
        copy->AfterScan = [this](TObject* s, int files, const AnsiString& source, const AnsiString& dest) {
            // The component passes the source before the destination and the handler takes them
            // the other way round, so the two are swapped here.
            STATUS_AfterScan(s, files, dest, source);
        };
    // CopyFolder and CopyImg report the total before the number, CopyTable the index before the
    // total. The lambdas bring them all to the handlers' order, number before count; a mix-up
    // would log "9 of 1".
    CopyFolder->OnTable = [this](TObject* s, const AnsiString& table, int tables, int tableNo) {
        STATUS_Table(s, table, tableNo, tables);
    };
    CopyFolder->BeforeFile = [this](TObject* s, const AnsiString& f, int files, int no) { STATUS_BeforeFile(s, f, no, files); };
    CopyFolder->AfterFile = [this](TObject* s, const AnsiString&, int, int) { STATUS_AfterFile(s); };
    CopyTable->BeforeFile = [this](TObject* s, const AnsiString& f, int index, int total) {
        STATUS_BeforeFile(s, f, index, total);
    };
    CopyTable->AfterFile = [this](TObject* s, const AnsiString&, int, int) { STATUS_AfterFile(s); };
    CopyImg->BeforeFile = [this](TObject* s, const AnsiString& file, int files, int no) {
        CopyImgBeforeFile(s, file, no, files);
    };
    for (TCopyFolder* copy : {CopyFolder, CopyImg})
        copy->OnError = [this](TObject* s, const AnsiString& text) { STATUS_Error(s, text); };
    CopyTable->OnError = [this](TObject* s, const AnsiString& text) { STATUS_Error(s, text); };
    CopyTable->OnWarning = [this](TObject* s, const AnsiString& text) { STATUS_Warning(s, text); };
    CopyFolder->OnFileProgressMax = [this](TObject* s, Int64 size) { CopyFolderFileProgressMax(s, size); };
    CopyFolder->OnFileProgress = [this](TObject* s, Int64 copied) { CopyFolderFileProgress(s, copied); };
    CopyTable->OnFileProgressMax = [this](TObject* s, int total) { CopyTableFileProgressMax(s, total); };
    CopyTable->OnFileProgress = [this](TObject* s, int, int done) { CopyTableFileProgress(s, done); };

    // Without a diary only the restores work.
    const bool open = TDM_Base::IsDiaryOpen();
    for (TfcButton* b : {bBackFiles, bMakeSnap, bReaudit}) b->SetEnabled(open);
    eDataDir->SetText(LinuxFolder(PathDatabase));
    eParentBack->SetText(LinuxFolder(PathBackup));
    eParentSnap->SetText(LinuxFolder(PathSnapshot));
    eParentAudi->SetText(LinuxFolder(PathAudit));
    eDbTypeSnap->SetText(DatabaseTypes[dtVANTOR]);
    eDbTypeAudi->SetText(DatabaseTypes[dtVANTOR]);
    // Has to run after the check boxes exist, as it sets them; the destructor writes them back.
    ExchangeOptions(true);
    // Comes last so that the folio finds the controls of the pages made and tagged when it sorts
    // them by page.
    SetPage(btBackup);
}

TFBackup::~TFBackup() {
    // The choices are stored however the window was closed. The boxes can still be read here
    // because the base class, which owns the components, is destroyed after this body.
    ExchangeOptions(false);
}

// One table serves reading and writing, so a box cannot be read under one key and stored under
// another. In the keys b is backup and r restore, i images and c common tables, and the digit is
// the page: "rc1" is the common tables box for restoring a snapshot. A key not yet stored reads as
// ticked. Without the settings file the boxes stay as they are.
void TFBackup::ExchangeOptions(bool read) {
    if (!Lif) return;
    struct Option {
        const char* key;
        TfcCheck* box;
    } options[] = {{"bi0", BkImgBack}, {"bi1", BkImgSnap}, {"ri0", RtImgBack}, {"ri1", RtImgSnap},
                   {"bc0", BkComBack}, {"bc1", BkComSnap}, {"rc0", RtComBack}, {"rc1", RtComSnap}};
    for (const Option& o : options) {
        if (read)
            o.box->SetSelected(Lif->rBool("FBackup", o.key, true));
        else
            Lif->wBool("FBackup", o.key, o.box->Selected());
    }
    if (!read) Lif->UpdateFile();
}

int TFBackup::Page() const {
    return Folio1->PageNumber();
}

void TFBackup::SetPage(int page) {
    Folio1->SetPageNumber(page);
    Folio1->DoControlOnPage();
}

// A number other than 0 or 1 falls through to the Audit page's field, here and in the two lookups
// below, so callers must pass a page from 0 to 2.
TfcEditEllipsis* TFBackup::ParentField(int page) const {
    return page == 0 ? eParentBack : page == 1 ? eParentSnap : eParentAudi;
}
TfcEditEllipsis* TFBackup::RestFromField(int page) const {
    return page == 0 ? eRestFromBack : page == 1 ? eRestFromSnap : eRestFromAudi;
}
TfcEditEllipsis* TFBackup::NewNameField(int page) const {
    return page == 0 ? eBackNewName : page == 1 ? eSnapNewName : eAudiNewName;
}

// CopyImg's count is left out, so a picture that cannot be copied does not fail the run. Pictures
// fetched from a server do count, because FetchServerImages reports through CountError, which
// raises CopyFolder's count.
int TFBackup::CountErrors() const {
    return CopyTable->ErrorCount + CopyFolder->ErrorCount;
}

// Logs the text, marks the current file line and keeps the text for EndBusy's error box, but
// leaves the component counts alone: a caller that is not a component's event has to raise one
// itself or use CountError. Carriage returns become blanks in the kept text so that an error takes
// one line in that box.
void TFBackup::StatusError(const AnsiString& text) {
    WnStat_Add(text);
    ++CurrentFileErrors;
    fErrors.push_back(StringReplace(text, "\r", " ", rfReplaceAll));
}

// The count goes to CopyFolder because that is the one CopyImages and the common tables steps look
// at before they start.
void TFBackup::CountError(const AnsiString& text) {
    StatusError(text);
    ++CopyFolder->ErrorCount;
}

// The two labels read on as one phrase: "0" and then, for a file of 2048 bytes, "bytes of 2048".
void TFBackup::Counter(const AnsiString& unit, Int64 total) {
    LabCount->SetCaption("0");
    LabTotal->SetCaption(unit + IntToStr(total));
}

// ---------------------------------------------------------------------------------------------- status log

void TFBackup::STATUS_AfterScan(TObject* sender, int count, const AnsiString& dest, const AnsiString& source) {
    // Scales the progress bar to this step's count, in place of the 9 that BeginBusy set.
    WnStat_Max(count);
    WnStat_Position(0);
    WnStat_Add("Source:         " + source);
    WnStat_Add("Destination:    " + dest);
    if (sender == CopyTable)
        WnStat_Add("Tables to copy:  " + IntToStr(count));
    else if (sender == CopyImg)
        WnStat_Add("Images to copy: " + IntToStr(count));
    else
        WnStat_Add("Files to copy: " + IntToStr(count));
}

void TFBackup::STATUS_Table(TObject*, const AnsiString& name, int index, int count) {
    WnStat_Add("");
    WnStat_Add(Format("Table: %s - %d of %d", {name, index, count}));
    WnStat_Position(index);
    LabTable->SetCaption(name);
}

void TFBackup::STATUS_BeforeFile(TObject*, const AnsiString& name, int index, int count) {
    CurrentFileErrors = 0;
    // The line's position is kept so that STATUS_AfterFile can add the outcome to this same line,
    // after any error lines have been written below it.
    CurrentFileLine = WnStat_Add(Format("  file %d of %d - %s", {index, count, name}));
    // The copy runs on the window's own thread: without this the window would not repaint and a
    // click on Cancel would not arrive.
    ProcessMessages();
}

void TFBackup::STATUS_AfterFile(TObject*) {
    // A negative position means there is no file line to complete.
    if (CurrentFileLine < 0) return;
    const AnsiString tail = CurrentFileErrors == 0   ? AnsiString(" - Success")
                            : CurrentFileErrors == 1 ? AnsiString(" - 1 error")
                                                     : Format(" - %d errors", {CurrentFileErrors});
    WnStat_Set(CurrentFileLine, WnStat_Get(CurrentFileLine) + tail);
}

void TFBackup::STATUS_Error(TObject* sender, const AnsiString& text) {
    // A picture that cannot be copied is logged; it does not count against the copy.
    if (sender == CopyImg)
        WnStat_Add(text);
    else
        StatusError(text);
}

void TFBackup::STATUS_Warning(TObject*, const AnsiString& text) {
    WnStat_Add(text);
}

void TFBackup::CopyImgBeforeFile(TObject*, const AnsiString& name, int index, int count) {
    LabTable->SetCaption(name);
    WnStat_Add(Format("Image: %s - %d of %d", {name, index, count}));
    ProcessMessages();
}

void TFBackup::CopyFolderFileProgressMax(TObject*, Int64 size) {
    Counter("bytes of ", size);
}

void TFBackup::CopyFolderFileProgress(TObject*, Int64 copied) {
    LabCount->SetCaption(IntToStr(copied));
}

void TFBackup::CopyTableFileProgressMax(TObject*, int total) {
    Counter("records of ", total);
}

void TFBackup::CopyTableFileProgress(TObject*, int done) {
    // Shown at each hundredth record, as a repaint per record would slow the copy down. At 250
    // records the label still says 200, and a Cancel click is likewise taken up here at these
    // steps.
    if (done % 100 != 0) return;
    LabCount->SetCaption(IntToStr(done));
    ProcessMessages();
}

// ---------------------------------------------------------------------------------------------- busy

void TFBackup::CancelBusy() {
    // Raises the flags and returns; the operation itself goes on until its loops look at them. All
    // three are set because any of the components may be the one at work, and later steps test
    // different ones.
    CopyFolder->Cancel = true;
    CopyTable->Cancel = true;
    CopyImg->Cancel = true;
}

void TFBackup::EnableControls(bool enable) {
    for (int page = 0; page < 3; ++page) {
        ParentField(page)->SetReadOnly(!enable);
        RestFromField(page)->SetReadOnly(!enable);
    }
}

// Starts a run on DestPath: clears counts, flags and log, writes the heading and probes the
// destination. On false the work must not start, but the click handlers still call EndBusy, which
// frees the window and reports.
bool TFBackup::BeginBusy(const AnsiString& caption) {
    if (!TFBaseNoPrint::BeginBusy(caption)) return false;
    WnStat_Clear();
    BtnOK->SetCaption("Cancel");
    // The components live as long as the window, so the flags and counts of the previous run would
    // otherwise stop this one at once.
    CopyFolder->Cancel = CopyTable->Cancel = CopyImg->Cancel = false;
    CopyFolder->ErrorCount = CopyTable->ErrorCount = CopyImg->ErrorCount = 0;
    CopyTable->WarningCount = 0;
    CopyFolder->NoRoom = false;
    fErrors.clear();
    WnStat_Max(9);
    WnStat_Add(StatusLine1[size_t(Page())]);
    AnsiString operation = caption;
    // A button's caption may carry an ampersand for its shortcut letter; "&Backup" is logged as
    // "Backup".
    if (const size_t amp = operation.find('&'); amp != AnsiString::npos) operation.erase(amp, 1);
    WnStat_Add("Operation: " + operation);
    WnStat_Add("Started:   " + Rfc822(Now()));
    WnStat_Add("Checking Read/Write access to: " + DestPath);
    // The probe also makes the destination folder. FinishRestore counts on that folder being empty
    // and removes it before its rename.
    if (!CheckReadWrite(DestPath, true)) {
        WnStat_Add(LastJixError);
        WnStat_Add("Operation Aborted");
        // Counted so that EndBusy shows an error box, and so that a saved log of this run would be
        // refused by CopyLogRefusal.
        ++CopyFolder->ErrorCount;
        return false;
    }
    WnStat_Add("Read/Write OK");
    WnStat_Add("");
    CounterBox->SetVisible(true);
    return true;
}

// Closes the log and decides what stays on disk. A backup or snapshot that ran out of room, or
// that holds no diary, loses its folder; a restore that made no diary leaves none; otherwise the
// log is saved in the destination. It also runs after a BeginBusy that failed, so it must not
// assume that any work was done.
void TFBackup::EndBusy() {
    CounterBox->SetVisible(false);
    WnStat_Add("");
    if (CopyFolder->Cancel || CopyTable->Cancel) WnStat_Add("Cancelled by user");
    const AnsiString completed = "Completed: " + Rfc822(Now());
    const AnsiString errors = Format("Errors:    %d", {CountErrors()});
    const AnsiString warnings = Format("Warnings:  %d", {CopyTable->WarningCount});
    WnStat_Add(completed);
    WnStat_Add(errors);
    WnStat_Add(warnings);
    const AnsiString file = LinuxFolder(DestPath) + kStatusFile;
    AnsiString saved;
    // A backup that ran out of room is of no use and takes the room others need: it goes, status log and
    // all (a re-audit writes beside its trail and keeps the old one by itself).
    const bool noRoom = CopyFolder->NoRoom && !fRestoring && Page() != btAudit;
    if (noRoom) {
        RemoveTree(DelSlash(DestPath));
        saved = Format("The disk is full: there is no room for the copy in %s.\rThe partial copy has been removed.",
                       {DelSlash(LinuxPath(DestPath))});
        WnStat_Add(StringReplace(saved, "\r", " ", rfReplaceAll));
    } else {
        // Cleared here so that the test after WnStat_Save does not take an error text from an
        // earlier step for a failed save.
        LastJixError.clear();
        // A restore that did not make its diary leaves no folder in the data folder: the log stays in the
        // status window only.
        if (fRestoring && !Dat::TableExists(AddSlash(DestPath) + "Instructors")) RemoveDir(DelSlash(DestPath));
        // A backup or snapshot that holds no diary (the diary could not be reached) leaves no folder a
        // restore would take for a copy: its log stays in the status window.
        if (!fRestoring && Page() != btAudit && !HoldsDiaryCopy(DestPath)) {
            // Noted before the removal, because the message differs when there was no folder to
            // begin with.
            const bool made = DirectoryExists(DestPath);
            if (made) RemoveTree(DelSlash(DestPath));
            saved = made ? "No copy was made: the folder for it has been removed." : "No copy was made.";
            WnStat_Add(saved);
        }
        // One of the steps above may have removed the folder; then there is no place for the log
        // and it stays in the window.
        if (DirectoryExists(DestPath)) WnStat_Save(file);
        if (!LastJixError.empty() && DirectoryExists(DestPath)) {
            // A status file that could not be written whole is not pointed at.
            DeleteFile(file);
            saved = "The status could not be saved: " + LastJixError;
        } else if (FileExists(file)) {
            saved = Format("This status is saved in: %s", {file});
            // Added after the save, so this line shows in the window but is not in the file.
            WnStat_Add(saved);
        }
    }
    if (Busy()) TFBaseNoPrint::EndBusy();
    BtnOK->SetCaption("Exit");
    AnsiString text = completed + "\n" + errors + "\n" + warnings;
    // A run with errors says what failed in an error box (a refused restore says why in its own box).
    if (CountErrors() != 0 && Refusal.empty()) {
        // The box names three errors at most: with five it shows the first three and "... and 2
        // more". The full list is in the log.
        for (size_t i = 0; i < fErrors.size() && i < 3; ++i) text += "\n" + fErrors[i];
        if (fErrors.size() > 3) text += Format("\n... and %d more", {int(fErrors.size() - 3)});
        ErrorMsg(text + (saved.empty() ? AnsiString() : "\n\n" + saved));
    } else {
        Inform(text + (saved.empty() ? AnsiString() : "\n" + saved));
    }
}

// ---------------------------------------------------------------------------------------------- clicks

void TFBackup::bBackFilesClick(TObject* sender) {
    if (Busy()) return;
    // A sender that is neither of the first two buttons means the re-audit. The restore passes
    // null to run it straight after restoring: the page is not switched again and the question
    // about losing the previous audit is not asked, as both tests look at the sender.
    const int page = sender == bBackFiles ? 0 : sender == bMakeSnap ? 1 : 2;
    if (sender && page != Page()) SetPage(page);
    if (sender == bReaudit &&
        !AskYN("Are you sure you want to re-audit current diary. All information in previous Audit will be lost."))
        return;
    WithImages = page == 0 ? BkImgBack->Selected() : page == 1 ? BkImgSnap->Selected() : false;
    WithCommon = page == 0 ? BkComBack->Selected() : page == 1 ? BkComSnap->Selected() : false;
    // A server diary has no folder here: it is copied from the server by its name.
    const bool server = SESN && SESN->IsRemote();
    // The server the diary came from, with the port of its log-on when that was not the usual one.
    ServerHost = server ? SESN->ServerAddressToKeep() : AnsiString();
    // Empty for a local diary; HoldDiary, CopyImages and DoBackup tell the two kinds apart by it.
    ServerDiary = server ? SESN->GetDiaryName() : AnsiString();
    SourcePath = server ? Format("%s on the server %s", {ServerDiary, SESN->ServerHost().empty() ? ServerHost
                                                                                                  : SESN->ServerHost()})
             : SESN   ? LinuxPath(SESN->GetDirectory())
                      : AnsiString();
    const AnsiString parent = DelSlash(ParentField(page)->Text());
    if (RefuseRelativeParent(page)) return;
    // A re-audit works on the one folder that carries the diary's name and replaces the trail
    // there. A backup or snapshot gets a name from MakeBackupPath, which leaves DestPath empty
    // when the parent will not do.
    if (page == 2)
        DestPath = LinuxFolder(parent) + (SESN ? SESN->GetDiaryName() : AnsiString());
    else
        DestPath = LinuxPath(MakeBackupPath(parent, server ? ServerDiary : SourcePath));
    if (DestPath.empty()) {
        // The parent folder was refused: the user puts it right there.
        ParentField(page)->SetFocus();
        return;
    }
    if (page == 0) eBackTo->SetText(GetDbFold(DestPath));
    if (page == 1) eSnapTo->SetText(GetDbFold(DestPath));
    // The cast gives null for a null sender too, so the re-audit that follows a restore runs with
    // an empty caption.
    TButton* button = dynamic_cast<TButton*>(sender);
    const AnsiString caption = button ? button->Caption() : AnsiString();
    // The re-audit is left out here: its button has asked its own question above, and after a
    // restore the user has just agreed to it.
    if (page != 2 &&
        !AskYN(AnsiString("Please confirm") + '\x01' +
               Format("Operation: %s\nSource: %s\nDestination: %s", {caption, SourcePath, DestPath}) +
               Format("\n\nSaved diary will be named: %s", {GetDbFold(DestPath)})))
        return;
    static const char* const keys[] = {"Backups", "Snapshots", "Audit"};
    // A reference to the program's own path setting, so the assignment below changes the folder
    // this window starts with next time. It stands after the question, so a refused confirmation
    // leaves the setting alone.
    AnsiString& setting = page == 0 ? PathBackup : page == 1 ? PathSnapshot : PathAudit;
    setting = LinuxPath(parent);
    if (Lif) {
        Lif->wStr("dir", keys[page], setting);
        Lif->UpdateFile();
    }
    // The callback gets the diary's name by reference. These three operations leave it as it is;
    // the restores put the restored diary's name into it.
    if (BeginBusy(caption)) {
        DM->ReopenDiary([this, page](AnsiString& diary) {
            return page == 0 ? DoBackup(diary) : page == 1 ? DoSnapshot(diary) : DoReaudit(diary);
        });
    }
    // Called whether or not BeginBusy succeeded: an aborted run has its log to close and the
    // window to free as well.
    EndBusy();
}

void TFBackup::bRestoreFilesClick(TObject* sender) {
    if (Busy()) return;
    // Any other sender acts on the page on show.
    const int page = sender == bRestoreFiles ? 0 : sender == bRestoreSnap ? 1 : sender == bRestoreAudit ? 2 : Page();
    if (page != Page()) SetPage(page);
    if (RefuseRelativeParent(page)) return;
    // An empty field opens the browser first; if it is still empty afterwards, nothing was chosen
    // and the click ends.
    if (RestFromField(page)->Text().empty()) SelectRestoreFrom(RestFromField(page));
    if (RestFromField(page)->Text().empty()) return;
    // Place gave this label the tag 0, its page, which here means that no type has been read.
    // TakeRestoreFrom puts the detected type in its place.
    if (page == 0 && eDbTypeBack->Tag() == 0) {
        // A name typed into "Restore from" rather than chosen in the folder browser: a copy of that name
        // in the backup folder (or a whole path as it stands) is taken as the browser takes it, which
        // reads its database type and says when it is unknown.
        const AnsiString typed = RestFromField(page)->Text();
        TakeRestoreFrom(page, typed[0] == '/' ? typed : AddSlash(ParentField(page)->Text()) + typed);
        if (eDbTypeBack->Tag() == 0) return;
    }
    WithImages = page == 0 ? RtImgBack->Selected() : page == 1 ? RtImgSnap->Selected() : false;
    WithCommon = page == 0 ? RtComBack->Selected() : page == 1 ? RtComSnap->Selected() : false;
    // Read from the fields again, because TakeRestoreFrom may just have split a whole path typed
    // into "Restore from" into its parent folder and name.
    SourcePath = LinuxFolder(ParentField(page)->Text()) + RestFromField(page)->Text();
    AnsiString dest;
    if (!MakeRestoreDest(SourcePath, dest, TBackupType(page))) {
        NewNameField(page)->SetText("");
        RestFromField(page)->SetFocus();
        return;
    }
    if (!TypedRestoreDest(page, dest)) return;
    DestPath = LinuxPath(dest);
    NewNameField(page)->SetText(GetDbFold(DestPath));
    TButton* button = dynamic_cast<TButton*>(sender);
    const AnsiString caption = button ? button->Caption() : AnsiString("Restore");
    if (!AskYN(AnsiString("Please confirm") + '\x01' +
               Format("Operation: %s\nSource: %s\nDestination: %s", {caption, SourcePath, DestPath}) +
               Format("\n\nRestored diary will be named: %s", {GetDbFold(DestPath)})))
        return;
    // A reason left from an earlier restore would make this run look refused, both to EndBusy and
    // to the test after it.
    Refusal.clear();
    bool restored = false;
    // EndBusy and CopyImages behave differently for a restore, so the flag has to be up from
    // before BeginBusy until EndBusy has returned.
    fRestoring = true;
    if (BeginBusy(caption)) {
        restored = DM->ReopenDiary([this, page](AnsiString& diary) {
            return page == 0 ? DoRestoreBackup(diary) : page == 1 ? DoRestoreSnapshot(diary) : DoRestoreAudit(diary);
        });
    }
    // The log of a restore stays with the restored diary; a refused restore leaves no folder behind, so
    // its log goes nowhere but the status window.
    EndBusy();
    fRestoring = false;
    if (!Refusal.empty()) {
        Exclaim("The copy cannot be restored\r" + Refusal);
        return;
    }
    // The offer of a re-audit is made for a diary that came back without a single counted error.
    if (!restored || CountErrors() != 0) return;
    if (AskYN("Would you like to re-audit newly restored diary?")) {
        SetPage(btAudit);
        ProcessMessages();
        bBackFilesClick(nullptr);
    }
}

// True means the click must stop here: the message has been shown and the focus put on the field.
bool TFBackup::RefuseRelativeParent(int page) {
    const AnsiString parent = Trim(ParentField(page)->Text());
    // An empty parent has its own message where the copy's name is made.
    if (parent.empty() || IsFullPath(parent)) return false;
    Exclaim(NotFullPathText(parent));
    ParentField(page)->SetFocus();
    return true;
}

void TFBackup::SelectParentDir(TObject* sender) {
    if (Busy()) return;
    // The field whose button was pressed names the page; any other sender means the page on show.
    int page = Page();
    for (int p = 0; p < 3; ++p)
        if (sender == ParentField(p)) page = p;
    AnsiString folder = DelSlash(ParentField(page)->Text());
    // A folder typed without its full path is not made under the program's working folder: the browser
    // starts at the top instead.
    if (IsFullPath(folder))
        ForceDirectory(folder);
    else
        folder.clear();
    if (SelectPath(Format("Select %s Directory", {BackupNames[size_t(page)]}), folder))
        ParentField(page)->SetText(LinuxFolder(folder));
}

void TFBackup::SelectRestoreFrom(TObject* sender) {
    if (Busy()) return;
    int page = Page();
    for (int p = 0; p < 3; ++p)
        if (sender == RestFromField(p)) page = p;
    AnsiString folder = DelSlash(ParentField(page)->Text());
    if (!SelectBackup(folder, TBackupType(page))) return;
    TakeRestoreFrom(page, folder);
}

// Takes a copy chosen in the browser or typed by the user: /backups/Smith1 fills the parent field
// with /backups/ and "Restore from" with Smith1. It then works out the name for the restored diary
// and, on the backup page, the database type.
void TFBackup::TakeRestoreFrom(int page, const AnsiString& folder) {
    const AnsiString chosen = DelSlash(folder);
    ParentField(page)->SetText(LinuxFolder(GetDbData(chosen)));
    RestFromField(page)->SetText(GetDbFold(chosen));
    AnsiString dest;
    const AnsiString generated = MakeRestoreDest(chosen, dest, TBackupType(page)) ? GetDbFold(dest) : AnsiString();
    // A name the user typed stays; otherwise the field shows the name made from the copy.
    const AnsiString shown = Trim(NewNameField(page)->Text());
    // The name last generated is remembered for each page, and a field that still equals it was
    // not typed by the user. If copy A gave "A1", choosing copy B replaces it with B's name, while
    // a typed "Mine" stays.
    if (shown.empty() || shown == fGeneratedName[page]) NewNameField(page)->SetText(generated);
    fGeneratedName[page] = generated;
    // The detected type belongs to the backup page's label; the other two pages keep the type the
    // user picked.
    if (page != 0) return;
    const TDatabaseType type = Dat::GetDbType(AddSlash(chosen) + "Instructors");
    eDbTypeBack->SetTag(type);
    eDbTypeBack->SetCaption(DatabaseTypes[type]);
    if (type == dtNone) Exclaim("Unknown database type");
}

// Puts a typed name in place of the generated destination. An empty field or the generated name
// leaves dest as it came and returns true. False means that a message has been shown and the
// restore must not go on.
bool TFBackup::TypedRestoreDest(int page, AnsiString& dest) {
    TfcEditEllipsis* field = NewNameField(page);
    const AnsiString typed = Trim(field->Text());
    if (typed.empty() || typed == fGeneratedName[page]) return true;
    // A dot name would point at the data folder or its parent, and a slash would lead out of it,
    // while a restore later removes and renames the folder at this very path. MakeValidFilename
    // hands an acceptable name back unchanged, so a difference means a forbidden character.
    if (typed == "." || typed == ".." || typed.find('/') != AnsiString::npos || MakeValidFilename(typed) != typed) {
        Exclaim(Format("'%s' cannot name a diary\rA diary's name may not hold any of \\ / : * ? \" < > |",
                       {typed}));
        field->SetFocus();
        return false;
    }
    AnsiString named = LinuxFolder(PathDatabase) + typed;
    if (!GetUniqueDirectory(named)) {
        Exclaim(LastJixError);
        return false;
    }
    dest = named;
    return true;
}

// Both pages share one chosen type, so both fields are updated whichever button was pressed.
// Leaving the chooser without a type keeps the previous one.
void TFBackup::eDbTypeKnopkaClick(TObject*) {
    if (Busy()) return;
    const TDatabaseType type = SelectDbType();
    if (type == dtNone) return;
    SnapDbType = type;
    eDbTypeSnap->SetText(DatabaseTypes[type]);
    eDbTypeAudi->SetText(DatabaseTypes[type]);
}

void TFBackup::bExplorerClick(TObject*) {
    DoShellExecute(seoExplore, DelSlash(ParentField(Page())->Text()));
}

void TFBackup::bDriveClick(TObject*) {
    const AnsiString parent = DelSlash(ParentField(Page())->Text());
    if (parent.empty()) return;
    // The drive is the mount that holds the parent folder: the longest mount point it lies under.
    TDrives drives;
    GetDrives(drives);
    // The added slash lets a parent folder that is itself a mount point match a root that ends in
    // a slash.
    const std::string path = std::string(StringReplace(parent, "\\", "/", rfReplaceAll)) + "/";
    char best = 0;
    size_t bestLength = 0;
    for (int i = 0; i < drives.Count; ++i) {
        const std::string root = DriveRoot(drives.Drives[size_t(i)].Letter);
        // With / and /mnt/disk/ both mounted, /mnt/disk/backup/ begins with either; the longer
        // root is the mount that really holds the folder. Of two equally long roots the later one
        // is taken.
        if (!root.empty() && path.rfind(root, 0) == 0 && root.size() >= bestLength) {
            best = drives.Drives[size_t(i)].Letter;
            bestLength = root.size();
        }
    }
    if (best) DiskInfo(best);
}

// ---------------------------------------------------------------------------------------------- operations

bool TFBackup::HoldDiary(TDiaryCopyGuard& guard) {
    // A local diary is reached by its folder, a server diary by host and name. On true the caller
    // has both the session and the guard, and has to release the guard before it disconnects.
    if (!(ServerDiary.empty() ? ConnectTo(SourcePath) : SESN->Connect(ServerHost, ServerDiary, ""))) {
        StatusError(LastJixError.empty() ? AnsiString("The diary cannot be opened") : LastJixError);
        ++CopyTable->ErrorCount;
        return false;
    }
    if (!guard.Acquire()) {
        StatusError(guard.Refusal);
        ++CopyTable->ErrorCount;
        // The guard's tables are bound to this session, so they are closed while it is still
        // connected.
        guard.Release();
        SESN->Disconnect();
        Exclaim(guard.Refusal);
        return false;
    }
    return true;
}

// Copies the pictures if they are wanted and nothing has failed or been cancelled so far.
// CancelBusy raises all the flags together, so asking CopyFolder is enough to see a cancel.
// fRestoring is tested beside ServerDiary because a restore does not clear the name that an
// earlier copy of a server diary left there.
void TFBackup::CopyImages(const AnsiString& source, const AnsiString& dest) {
    if (!WithImages || CopyFolder->ErrorCount != 0 || CopyFolder->Cancel) return;
    WnStat_Add("");
    WnStat_Add("Processing Images...");
    // A server diary's pictures lie beside the server's databases: they are fetched.
    if (!ServerDiary.empty() && !fRestoring)
        FetchServerImages(dest);
    else
        CopyImg->Execute(ImageFieldPath(source), ImageFieldPath(dest), nullptr);
}

// Copies the tables of one server database into a local folder, calling CopyFolder's own events so
// that the log and progress read as they do for a local copy. A failure is counted on CopyFolder,
// which ends this loop and keeps the pictures and common tables from being started.
void TFBackup::CopyServerTables(const AnsiString& databaseName, const AnsiString& folder) {
    TStringList names;
    try {
        if (!ForceDirectory(folder)) throw Exception(LastJixError);
        // A name other than the common database's is taken to mean the diary's.
        TVANTORDatabase* database = databaseName == SESN->DBcommon->DatabaseName() ? SESN->DBcommon : SESN->DBvantor;
        database->Handle()->ListTableNames(names);
    } catch (const std::exception& e) {
        CountError(FmtECode("FN-1524", e.what()));
        return;
    }
    // The tables a folder's backup leaves out (the lock table, work tables) stay out here too.
    TStringList files;
    // The exclusions work on file names, so the tables get a ".dat" ending here and lose it again
    // in the loop below.
    for (int i = 0; i < names.Count(); ++i) files.Add(names[i] + ".dat");
    TExclude exclude;
    exclude.Init();
    exclude.DoExclude(files);
    files.Sort();
    if (CopyFolder->AfterScan) CopyFolder->AfterScan(CopyFolder, files.Count(), SourcePath, folder);
    for (int i = 0; i < files.Count(); ++i) {
        ProcessMessages();
        if (CopyFolder->Cancel || CopyFolder->ErrorCount != 0) break;
        const AnsiString table = ChangeFileExt(files[i], "");
        if (CopyFolder->OnTable) CopyFolder->OnTable(CopyFolder, table, files.Count(), i + 1);
        CurrentFileErrors = 0;
        CurrentFileLine = WnStat_Add(Format("  table %d of %d - %s", {i + 1, files.Count(), table}));
        try {
            const int rows = Dat::CopyTableToFolder(SESN->GetSessionName(), databaseName, table, folder);
            WnStat_Set(CurrentFileLine, WnStat_Get(CurrentFileLine) + Format(" - %d rows - Success", {rows}));
        } catch (const std::exception& e) {
            // Fetched first thing in the handler, before another call can overwrite it.
            const DWord error = GetLastError();
            // NoRoom tells EndBusy to remove the whole partial backup, not just to report an
            // error.
            if (error == ERROR_DISK_FULL || error == ERROR_FILE_TOO_LARGE) CopyFolder->NoRoom = true;
            WnStat_Set(CurrentFileLine, WnStat_Get(CurrentFileLine) + " - 1 error");
            CountError(Format("The table %s cannot be copied: %s", {table, AnsiString(e.what())}));
        }
    }
}

// Finds the pictures through the rows: it walks the diary's tables, picks out their image fields
// and fetches the file each filled field names. The session must still be connected.
void TFBackup::FetchServerImages(const AnsiString& dest) {
    const AnsiString images = ImageFieldPath(dest);
    if (!ForceDirectory(images)) {
        CountError(FmtECode("FN-1524", LastJixError));
        return;
    }
    int fetched = 0;
    // The count is tested between tables and not between rows: after a failed picture the rest of
    // that table's pictures are still tried, but no further table is started.
    for (int i = 0; i < 9 && CopyFolder->ErrorCount == 0 && !CopyFolder->Cancel; ++i) {
        std::unique_ptr<TTableBase> table(CreateDiaryTableByIndex(i));
        if (!table || !table->Open(true, "")) continue;
        TDataSet* data = table->DataSet();
        std::vector<TImageField*> fields;
        for (int f = 0; f < data->FieldCount(); ++f)
            if (auto* image = dynamic_cast<TImageField*>(data->Fields(f))) fields.push_back(image);
        table->BeginUpdate(false);
        // A table without image fields ends the walk at once, so its rows are not read for
        // nothing.
        for (data->First(); !data->Eof() && !fields.empty() && !CopyFolder->Cancel; data->Next()) {
            for (TImageField* field : fields) {
                if (field->IsNull() || field->GetFileNameOnly().empty()) continue;
                // The field's file name comes without an ending and its text supplies it: the name
                // p12 with the text jpg is fetched as p12.jpg.
                const AnsiString name = field->GetFileNameOnly() + "." + field->AsString();
                LabTable->SetCaption(name);
                WnStat_Add(Format("Image: %s", {name}));
                ProcessMessages();
                try {
                    SESN->FetchImage(name, AddSlash(images) + name);
                    ++fetched;
                } catch (const std::exception& e) {
                    CountError(Format("The picture %s cannot be fetched from the server: %s", {name, AnsiString(e.what())}));
                }
            }
        }
        table->EndUpdate(false);
        table->CloseTable();
    }
    WnStat_Add(Format("Images fetched: %d", {fetched}));
}

// The server's counterpart of the folder copies in DoBackup, in the same order: diary tables,
// pictures, common tables. It runs inside the guard and the session that DoBackup holds, and
// leaves releasing them to it.
void TFBackup::CopyServerDiary() {
    WnStat_Add("Processing Diary...");
    CopyServerTables(SESN->GetDatabaseName(), DestPath);
    CopyImages(SourcePath, DestPath);
    if (WithCommon && CopyFolder->ErrorCount == 0 && !CopyFolder->Cancel) {
        WnStat_Add("");
        WnStat_Add("Processing Common Tables...");
        CopyServerTables(SESN->DBcommon->DatabaseName(), AddSlash(DestPath) + "Common Tables");
    }
}

// Returns true even when the diary could not be held or a file failed; success is judged by the
// counts in EndBusy, not by this result. The unnamed argument stays untouched because a backup
// does not change which diary is open.
bool TFBackup::DoBackup(AnsiString&) {
    TDiaryCopyGuard guard;
    if (!HoldDiary(guard)) return true;
    if (!ServerDiary.empty()) {
        CopyServerDiary();
        guard.Release();
        SESN->Disconnect();
        return true;
    }
    TExclude exclude;
    exclude.Init();
    WnStat_Add("Processing Diary...");
    // The guard's table locks keep writers out; its own open files must not stop the copy's reads.
    CopyFolder->DenyWriters = false;
    CopyFolder->Execute(SourcePath, DestPath, &exclude);
    // Set back at once: the common tables copied below are not among those the guard locks, and
    // later restores use this component too.
    CopyFolder->DenyWriters = true;
    CopyImages(SourcePath, DestPath);
    if (WithCommon && CopyFolder->ErrorCount == 0 && !CopyFolder->Cancel) {
        WnStat_Add("");
        WnStat_Add("Processing Common Tables...");
        CopyFolder->Execute(CommonTables, AddSlash(DestPath) + "Common Tables", &exclude);
    }
    guard.Release();
    SESN->Disconnect();
    return true;
}

// The raised count keeps the run from passing as a good one, and the filled Refusal makes EndBusy
// give the totals in a plain box while the click handler explains the reason in its own.
void TFBackup::RefuseRestore(const AnsiString& reason) {
    Refusal = reason;
    WnStat_Add("Restore refused: " + StringReplace(reason, "\r", " ", rfReplaceAll));
    ++CopyTable->ErrorCount;
}

// Copies the backup into a hidden folder and leaves checking and renaming to FinishRestore, so a
// half-copied diary does not appear under its real name. False means no diary was made, and the
// name passed in is unchanged.
bool TFBackup::DoRestoreBackup(AnsiString& diary) {
    if (AnsiString why = CopyLogRefusal(SourcePath); !why.empty()) {
        RefuseRestore(why);
        return false;
    }
    // Both are for the way back in FinishRestore: the folder to return to, and the new folder to
    // remove if there is one.
    fSavedCommon = CommonTables;
    fNewCommon.clear();
    // A backup made without its common tables has none to bring back: the common tables in use stay,
    // rather than the program being moved to a new, empty common tables folder.
    if (WithCommon && !HoldsCommonTables(AddSlash(SourcePath) + "Common Tables")) {
        WnStat_Add("The backup holds no common tables: the common tables in use are kept");
        WithCommon = false;
    }
    if (WithCommon) {
        if (!DMC->PrepareCommonFolder()) {
            ++CopyTable->ErrorCount;
            return false;
        }
        // PrepareCommonFolder may point CommonTables at another folder. If it did not, fNewCommon
        // must stay empty, or a failed restore would remove the common tables in use.
        if (CommonTables != fSavedCommon) fNewCommon = CommonTables;
    }
    const AnsiString temp = TemporaryBeside(DestPath, "restoring");
    TExclude exclude;
    exclude.Init();
    WnStat_Add("Processing Diary...");
    CopyFolder->Execute(SourcePath, temp, &exclude);
    CopyImages(SourcePath, temp);
    if (WithCommon && CopyFolder->ErrorCount == 0 && !CopyFolder->Cancel) {
        WnStat_Add("");
        WnStat_Add("Processing Common Tables...");
        CopyFolder->Execute(AddSlash(SourcePath) + "Common Tables", CommonTables, &exclude);
    }
    return FinishRestore(temp, diary);
}

// The common end of the restores. The first reason found is kept in why and stops the steps after
// it. With no reason the temporary diary is opened, read through and renamed to DestPath; with
// one, it is removed together with a new common tables folder, and the old common folder is put
// back.
bool TFBackup::FinishRestore(const AnsiString& temp, AnsiString& diary) {
    AnsiString why;
    if (CopyFolder->Cancel || CopyTable->Cancel)
        why = "Cancelled by user";
    else if (CountErrors() != 0)
        why = Format("The copy counted %d error(s)", {CountErrors()});
    if (why.empty()) {
        if (!ConnectTo(temp))
            why = "The restored diary cannot be opened\r" + LastJixError;
        else {
            why = CheckDiaryTables();
            // The common tables are opened as a test and closed again, while the old folder can
            // still be put back.
            if (why.empty() && WithCommon) {
                if (!DMC->OpenAll()) why = "The common tables cannot be opened\r" + LastJixError;
                DMC->CloseAll();
            }
        }
        // Comes before the rename, so that no session still points at the temporary folder when it
        // changes its name.
        SESN->Disconnect();
    }
    // The read/write check made the destination; it is still empty.
    if (why.empty()) RemoveDir(DelSlash(DestPath));
    // Both folders have the same parent, so the diary turns up under its name in a single step,
    // complete or not at all.
    if (why.empty() && !RenameFile(DelSlash(temp), DelSlash(DestPath)))
        why = "The restored diary cannot be renamed\r" + GetLastErrorStr();
    if (!why.empty()) {
        RemoveTree(DelSlash(temp));
        if (!fNewCommon.empty()) {
            RemoveTree(fNewCommon);
            CommonTables = fSavedCommon;
            // The stored setting goes back as well, or the next start would look for common tables
            // in the folder just removed.
            if (Lif) {
                Lif->wStr("dir", "Common Tables", fSavedCommon);
                Lif->UpdateFile();
            }
        }
        // A cancel is what the user asked for, so it adds no error and brings up no refusal box.
        if (why != "Cancelled by user") RefuseRestore(why);
        return false;
    }
    diary = GetDbFold(DelSlash(DestPath));
    return true;
}

bool TFBackup::DoSnapshot(AnsiString&) {
    return WriteTableCopies(false);
}

bool TFBackup::DoReaudit(AnsiString&) {
    return WriteTableCopies(true);
}

// Opens the diary tables in turn and hands each to work, ending at the first error or a cancel.
// Copies pass skipMissing, since a diary may lack a table. Restores do not: they fill a newly
// created diary, where a table that will not open is an error.
void TFBackup::EachDiaryTable(bool skipMissing, const std::function<void(TTableBase& table)>& work) {
    for (int i = 0; i < 9; ++i) {
        ProcessMessages();
        if (CopyTable->Cancel || CopyTable->ErrorCount != 0) break;
        std::unique_ptr<TTableBase> table(CreateDiaryTableByIndex(i));
        const TDiaryTableEntry* entry = GetDiaryTableEntry(i);
        if (!table || !entry) {
            StatusError(LastJixError);
            ++CopyTable->ErrorCount;
            // Goes on to the next turn, whose test of ErrorCount then ends the loop.
            continue;
        }
        WnStat_Add("");
        WnStat_Add(Format("Table: %s - %d of %d", {entry->Name, i + 1, 9}));
        WnStat_Position(i + 1);
        LabTable->SetCaption(entry->Name);
        try {
            // Inside the try because for a server diary this question goes to the server and may
            // throw.
            if (skipMissing && !DiaryTableExists(entry->Name)) continue;
            if (!table->Open(true, "")) {
                StatusError(LastJixError);
                ++CopyTable->ErrorCount;
                continue;
            }
            // A bulk walk: no totals summed again, controls or scroll events per row.
            table->BeginUpdate(false);
            work(*table);
            table->EndUpdate(false);
            table->CloseTable();
        } catch (const std::exception& e) {
            StatusError(e.what());
            ++CopyTable->ErrorCount;
        }
    }
}

// Writes a snapshot or, with audit set, a new trail, while the guard keeps other writers out. It
// returns true throughout; whether it worked shows in the counts and the Cancel flag.
bool TFBackup::WriteTableCopies(bool audit) {
    TDiaryCopyGuard guard;
    if (!HoldDiary(guard)) return true;
    // A re-audit writes beside the trail and swaps only when every table was written, so a failure or
    // a Cancel keeps the old trail.
    const AnsiString target = audit ? TemporaryBeside(DestPath, "reaudit") : DelSlash(DestPath);
    if (CopyTable->OnFileProgressMax) CopyTable->OnFileProgressMax(CopyTable, 0);
    STATUS_AfterScan(CopyTable, 9, DestPath, SourcePath);
    EachDiaryTable(true, [&](TTableBase& table) { CopyTable->TakeSnapshot(&table, target, audit); });
    // For a re-audit the click has set WithImages and WithCommon to false, so neither pictures nor
    // common tables are written into the trail.
    CopyImages(SourcePath, DestPath);
    if (WithCommon) {
        if (DMC->OpenAll())
            ExchangeCommonTables(false, DestPath);
        else {
            StatusError(LastJixError);
            ++CopyTable->ErrorCount;
        }
        DMC->CloseAll();
    }
    guard.Release();
    SESN->Disconnect();
    if (audit) {
        // The old trail has not been touched up to here, so removing the new folder is all it
        // takes to go back.
        if (CopyTable->Cancel || CopyTable->ErrorCount != 0) {
            RemoveTree(target);
            WnStat_Add("The previous audit is kept");
        } else {
            ForceDirectory(DestPath);
            for (int i = 0; i < 9; ++i) {
                const TDiaryTableEntry* entry = GetDiaryTableEntry(i);
                const AnsiString fresh = AddSlash(target) + entry->Name;
                const AnsiString old = AddSlash(DestPath) + entry->Name;
                // The old folder must go first, since a rename cannot land on a folder that still
                // holds files. It goes even when there is no new one: a table the diary no longer
                // has would otherwise keep a trail that does not belong to this audit.
                RemoveTree(old);
                if (DirectoryExists(fresh) && !RenameFile(fresh, old)) {
                    StatusError("The new audit of " + entry->Name + " cannot be moved into place");
                    ++CopyTable->ErrorCount;
                }
            }
            RemoveTree(target);
        }
    }
    return true;
}

// Writes the common tables into the folder as text, or reads them from it when import is set.
// DMC's tables must be open, and they are closed here at the end. A table that fails is logged and
// counted, and the rest are still tried.
void TFBackup::ExchangeCommonTables(bool import, const AnsiString& folder) {
    if (!WithCommon || CopyFolder->ErrorCount != 0) return;
    WnStat_Add("");
    const auto tables = DMC->Tables();
    for (size_t i = 0; i < tables.size(); ++i) {
        WnStat_Add(kCommonLines[i]);
        if (!tables[i]->CsvExchange(folder, import)) {
            StatusError(LastJixError);
            ++CopyTable->ErrorCount;
        }
    }
    DMC->CloseAll();
}

bool TFBackup::DoRestoreSnapshot(AnsiString& diary) {
    return ReadTableCopies(false, diary);
}

bool TFBackup::DoRestoreAudit(AnsiString& diary) {
    return ReadTableCopies(true, diary);
}

// Rebuilds a diary from text: creates an empty one in a hidden folder, fills its tables from the
// snapshot or the trail, adds pictures and common tables if wanted, and leaves the checks and the
// rename to FinishRestore, which also sets the diary's name on success.
bool TFBackup::ReadTableCopies(bool audit, AnsiString& diary) {
    // A snapshot is written once, so its log tells whether it is whole. An audit trail is a living folder:
    // its log is the trail's own start (never completed) or that of its last re-audit, which replaces the
    // trail only when every table was written and keeps it whole when it fails or is cancelled.
    if (AnsiString why = audit ? AnsiString() : CopyLogRefusal(SourcePath); !why.empty()) {
        RefuseRestore(why);
        return false;
    }
    // A snapshot made without its common tables has none to bring back: the common tables in use stay.
    if (WithCommon && !audit && !HoldsCommonTableFiles(SourcePath)) {
        WnStat_Add("The snapshot holds no common tables: the common tables in use are kept");
        WithCommon = false;
    }
    const AnsiString temp = TemporaryBeside(DestPath, "restoring");
    if (!DM->CreateDiary(temp)) return false;
    // Set before the first path into FinishRestore, which reads both when it has to go back.
    fSavedCommon = CommonTables;
    fNewCommon.clear();
    if (!ConnectTo(temp)) {
        StatusError(LastJixError);
        ++CopyTable->ErrorCount;
        SESN->Disconnect();
        // The error counted above makes FinishRestore remove the temporary folder and refuse the
        // restore.
        return FinishRestore(temp, diary);
    }
    STATUS_AfterScan(CopyTable, 9, DestPath, SourcePath);
    EachDiaryTable(false, [&](TTableBase& table) {
        // One transaction per table: the new diary's rows are written once, not row by row.
        SESN->DBvantor->StartTransaction();
        try {
            if (audit)
                CopyTable->RestoreAudit(&table, SourcePath);
            else
                CopyTable->RestoreSnapshot(&table, SourcePath);
            // Inside the try, so that a commit that fails is rolled back like a failed row.
            SESN->DBvantor->Commit();
        } catch (...) {
            SESN->DBvantor->Rollback();
            // Passed on to EachDiaryTable, which logs and counts it, and so stops before the next
            // table.
            throw;
        }
    });
    SESN->Disconnect();
    CopyImages(SourcePath, temp);
    // Comes after the diary's rows and is skipped on any error, so that a failed restore does not
    // set up a common tables folder that would have to be removed again.
    if (WithCommon && CountErrors() == 0 && !CopyTable->Cancel) {
        if (!DMC->PrepareCommonFolder()) {
            ++CopyTable->ErrorCount;
        } else {
            if (CommonTables != fSavedCommon) fNewCommon = CommonTables;
            // The session was dropped after the rows were written, so it is connected again for
            // the common tables. They have to be created before the text can be read into them.
            if (ConnectTo(temp) && DMC->CreateCommonTables())
                ExchangeCommonTables(true, SourcePath);
            else {
                StatusError(LastJixError);
                ++CopyTable->ErrorCount;
            }
            DMC->CloseAll();
            SESN->Disconnect();
        }
    }
    return FinishRestore(temp, diary);
}

void ShowBackup() {
    // The form lives on the stack: when the modal loop ends it is destroyed, and its destructor
    // saves the options.
    TFBackup form(Application->MainForm());
    form.ShowModal();
}
