#pragma once
// The main data module DM: the one place where a diary database becomes open or closed. It creates the
// data layer's modules, opens a diary in a fixed sequence (format check, counter file, lock table, common
// tables, the eleven table objects, the list cursors, the update-exchange folders, the network log-on
// notice, the current instructor, pupil and date), closes it again, keeps the main window's caption and
// tells the main window before and after each change (message 0x7402: 3 before a close, 4 after it, 2 after
// an open). It also creates, renames, deletes and reopens diaries. The main window owns it.
//
// The module is a chain of layers, one concern each:
//   TDM_Base             data sources, the main window's diary, bars and icons, module flags and options,
//                        the modules, the name order, the edit watch of shared diaries
//   TDM_BoldMonthsCache  the booked-days cache of the calendars
//   TDM_Tables           the table objects of the open diary, the table-error reporter, the shutdown record
//   TDM_Bookmarks        the ten bookmarks
//   TDM_Disk             open, close, caption, last diary, own-instructor check; new, rename, delete
//   TDM_Backup           the reopen-in-progress flag
//   TDM                  reopen, refresh of all tables, stepping through a pupil's lessons, the changes log
//
// Beside it: the diary table registry, the format detection of diary folders, the maintenance utility,
// the lesson queries on the open diary, and the weekly copies of bookings (dm_data_copies.h).

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "data/dm_seam.h"
#include "foundation/fn_paths.h"
#include "foundation/fun.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"
#include "platform/vcl/datamodule.h"
#include "shell/dm_seam.h"

class TDataSource;
class TfcEditEllipsis;
class TfcHintWindow;
class TKernelTable;
class TImage;
class TPopupMenu;
class TTableBase;
class TTimer;
class TVANTORQuery;

// ---------------------------------------------------------------------------------------------- registry
//
// The nine diary tables by position and code: 0 Instructors T, 1 Pupils P, 2 Lessons L, 3 Groups G,
// 4 Invoices I, 5 Memo M, 6 Franchise F, 7 Expenses E, 8 Schedule S. The table objects are copies of the
// globals taken by RegisterDiaryTables; freeing the tables clears them.

void RegisterDiaryTables();
// Null outside 0..8.
TDiaryTableEntry* GetDiaryTableEntry(int position);
// As GetDiaryTableEntry, with the warning "Please select an item" outside 0..8.
TDiaryTableEntry* SelectDiaryTableEntry(int position);
// The first entry whose table object is registered and carries the code; null when none does.
TDiaryTableEntry* FindDiaryTableEntryByCode(char letter);
// Frees the objects attached to the entries.
void FreeDiaryTableHelpers();
// Forgets the registered table objects (the tables are being freed).
void UnregisterDiaryTables();
// The table name of the code; "Unknown" for any other letter.
AnsiString GetDiaryTableNameByCode(char letter);
// The title of a change record in the diary-changes views: "Message" for '@', "<table> Text Update" for
// a code, "Error" for anything else.
AnsiString GetUpdateTitle(char letter);
// A new base table object of the entry (events off, not opened, owned by the caller); an unknown code
// leaves "DM-0011" "Unknown Table" in LastJixError and answers null.
TTableBase* CreateDiaryTableByIndex(int position);
TTableBase* CreateDiaryTableByCode(char letter);

// ---------------------------------------------------------------------------------------------- formats

// The format of a diary folder: 5 "4.2" (the current one), 2 "2.3", 4 "4.1", 3 "3.6" (earlier formats of
// the engine, recognised by the Instructors table's version and fields), 1 "1.4" (the file "Ovus.DB" of a
// version 1.4b diary), 0 not a diary.
int DetectDiaryFormat(const AnsiString& folder);
// "Unknown" for 0 and any number outside 1..5.
AnsiString GetDiaryFormatName(int format);
// The table version of the current format: "0402".
AnsiString GetTableVersionText();
// Whether the type (0..6) is in the set of types (bit 1 << type); false outside 0..6.
bool IsDatabaseTypeInSet(unsigned types, int type);
// Starts the maintenance program of the engine's diaries on the folder; false (after a question or a
// warning) when the program is missing or the type has none.
bool RunMaintenanceUtility(TDatabaseType type, const AnsiString& folder);
// Where the maintenance program lies, below the program's folder.
inline constexpr const char* MaintenanceUtilityPath = "Utils/RepairVantor/RepairVantor";

// ---------------------------------------------------------------------------------------------- the module

class TDM_Base : public TDataModule {
public:
    // Takes the owner's diary, icons and bars, then creates the record-key service and, owned by the
    // module, the session, common-tables and list filter modules.
    explicit TDM_Base(TComponent* owner);
    // Frees the record-key service; the owned modules go last.
    ~TDM_Base() override;

    // TbOvu exists and its dataset is active.
    static bool IsDiaryOpen();
    // The type of the open diary's database, dtNone when none is open.
    static TDatabaseType GetDatabaseType();
    // The program's order of person names: 0 first name first, 1 surname first.
    static int GetNameOrder();
    // "Name2;Name1" for the surname-first order, else "Name1;Name2": the index fields of name lists.
    static AnsiString GetNameOrderFields();
    // Switches the name order: the instructor and pupil tables, the list cursors and the list window take
    // the new order, the two bars are written again and the week reloads. Nothing when it is unchanged.
    void SetNameOrder(int order);
    // Reads (true) or writes (false) the module's options in its section of local.ini.
    void ExchangeOptions(bool read);

    // The edit watch of a shared diary (on a server or a network folder): a record held in edit state
    // three minutes is announced in a hint every five seconds and posted silently after seven hints.
    // Started when a table enters edit state, stopped by any post or cancel; the timer drives the ticks.
    void StartEditWatch(TKernelTable* table);
    void StopEditWatch();
    void AutoSaveTimerTimer(TObject* sender);
    // The watch's hint window (none while no watch runs), its table and its countdown in seconds.
    TfcHintWindow* WatchHint() const { return fWatchHint; }
    TKernelTable* WatchedTable() const { return fWatchedTable; }
    int WatchCountdown() const { return fCountdown; }

    TDataSource* DsOvu;
    TDataSource* DsPup;
    TDataSource* DsLsn;
    TDataSource* DsGrp;
    TDataSource* DsInv;
    TDataSource* DsGin;
    TDataSource* DsMem;
    TDataSource* DsFra;
    TDataSource* DsExp;
    TDataSource* DsSch;
    // The empty popup of the read-only bar edits, so that they offer no edit menu.
    TPopupMenu* PreventEditPopup;
    TTimer* AutoSaveTimer;

    // The owner's components: the week diary (when it implements TMiniDiary), the instructor-active and
    // instructor-connected icons, the pupil icon, the instructor and pupil bar edits. Each may be null.
    TMiniDiary* Diary = nullptr;
    TImage* OvuActv = nullptr;
    TImage* OvuConn = nullptr;
    TImage* PupIcon = nullptr;
    TfcEditEllipsis* OvuCombo = nullptr;
    TfcEditEllipsis* PupCombo = nullptr;

    // The origin of the change records being applied (empty: this computer and its user).
    AnsiString UpdateSource;
    bool SyncWindowOpen = false;
    // While set, a post stores no change record and an edit skips the remote-lock check.
    bool NoChangeRecords = false;
    // The main window closes without questions, backup or layout.
    bool QuitQuietly = false;
    bool SyncRunning = false;
    bool SchedulesON = false;
    bool ScheduleLog = false;
    bool ScheduleOffHere = true;
    TColor ImgFrame = 0x00C0C0C0;

protected:
    // Sends the diary notice to the owner (the main window), synchronously.
    void Notify(int notice);

private:
    TfcHintWindow* fWatchHint = nullptr;
    TKernelTable* fWatchedTable = nullptr;
    TPoint fWatchMouse;
    int fCountdown = 0;
};

// The booked days of the calendars, per instructor and month: bit n-1 of a month's mask is set when day n
// has a booking of the instructor that is not a do-not-book period (cancelled bookings count). A month is
// read from the Lessons table once and kept until a lesson in it changes.
class TDM_BoldMonthsCache : public TDM_Base {
public:
    explicit TDM_BoldMonthsCache(TComponent* owner);
    ~TDM_BoldMonthsCache() override;
    // The calendars' day-state callback: the mask of the period's month for the current instructor (0
    // while no diary is open).
    void GetMonthBoldDays(const TPeriod& period, DWord& mask);
    // Forgets the month of the date in every instructor's list (a lesson in it was written or deleted).
    void ForgetMonth(TDateTime date);
    // Forgets an instructor's months (the instructor is being deleted).
    void DropInstructor(int ovuID);
    TTwinIntsList* FindInstructorList(int ovuID);
    TTwinIntsList* GetInstructorList(int ovuID);
    void Clear();

    // A list this long gets cut to its first CacheKeepMonths months before another month is added.
    static constexpr int CacheMaxMonths = 48;
    static constexpr int CacheKeepMonths = 24;

private:
    std::map<int, std::unique_ptr<TTwinIntsList>> fLists;
};

class TDM_Tables : public TDM_BoldMonthsCache {
public:
    explicit TDM_Tables(TComponent* owner) : TDM_BoldMonthsCache(owner) {}
    // Writes the shutdown record (unless a re-log-on is under way) and frees the tables.
    ~TDM_Tables() override;

    // Creates the eleven table objects in their order, opens them (stopping at the first failure) and binds
    // the data sources when all opened.
    bool OpenTables();
    // Clears the bars, frees the registry's helpers, ends maintenance, closes the lists, frees the table
    // objects in reverse order and closes the common tables, the lock table and the counter file.
    void FreeTables();
    // Creates the table files of a new diary; a file that cannot be made is reported and the others are
    // still made.
    bool CreateDiaryTables();
    // FmtECode of the code and text becomes the last error and an error line of the status window, and
    // Tag (the error count of the last open) rises by one.
    void ReportTableError(const AnsiString& code, const AnsiString& message);
    void RefreshDateFormats();

    // Set by the main window during a re-log-on: the shutdown writes no record then.
    bool ReLogOn = false;
};

class TDM_Bookmarks : public TDM_Tables {
public:
    // Reads the ten bookmarks from local.ini (section "Bookmarks", keys "0" to "9": "%d,%s,%d" of the
    // instructor, the ISO date and the time); a value that does not read leaves its bookmark clear.
    explicit TDM_Bookmarks(TComponent* owner);
    // Writes all ten back, the clear ones included.
    ~TDM_Bookmarks() override;
    // The ten bookmarks; one counts as set when its time is not 0.
    std::array<TDiaryBookmark, 10> Bookmarks{};
    // A set bookmark is cleared; a clear one takes the current instructor and the diary's selected date
    // and time. Positions outside 0..9 do nothing.
    void ToggleBookmark(int position);
    // Makes the bookmark's instructor current and shows its date and time; nothing for a clear bookmark
    // or an instructor the diary no longer has.
    void GotoBookmark(int position);
    void ClearBookmarks();
    // Clears the booked-days cache and the bookmarks: a close that does not keep the connection.
    void ClearDiaryState();
};

class TDM_Disk : public TDM_Bookmarks {
public:
    explicit TDM_Disk(TComponent* owner) : TDM_Bookmarks(owner) {}

    // Connects the session (to the folder of that name below the base folder, the data folder when it is
    // empty, or to the server host) and opens the diary; true when a diary is open afterwards. An empty
    // name only sends the closed notice.
    bool ConnectAndOpenDiary(const AnsiString& host, const AnsiString& diaryName, const AnsiString& pupSID,
                             int ovuID, const AnsiString& baseFolder = AnsiString());
    // The open sequence once the session is connected; true when a diary is open afterwards. A failed open
    // always ends closed.
    bool OpenDiary(int ovuID, const AnsiString& pupSID);
    // The close sequence: notices 3 and 4 around it; the databases (with the booked days and bookmarks) and
    // the session go unless kept.
    void CloseDiary(bool keepConnection, bool keepSession);
    // Opens the diary of the shutdown record.
    bool OpenLastDiary();
    // File/Open Diary.
    bool OpenDiaryFromFolder();
    // The main window's caption from the diary, the user and the access method.
    void UpdateCaption();
    // The caption UpdateCaption sets.
    AnsiString CaptionText();
    // In an instructor's installation, a diary without the own instructor offers to create or open another.
    void CheckOwnInstructorDiary();

    // File/New Diary; true when the new diary opened.
    bool NewDiary();
    bool CreateAndOpenDiary(const AnsiString& path);
    bool CreateDiary(const AnsiString& path);
    // Makes the folder and the table files of a new diary and closes it again.
    bool MakeDiary(const AnsiString& path);
    // File/Rename Diary and File/Delete Diary.
    void RenameDiary();
    void DeleteDiary();

protected:
    // The base folder of the last folder connection (empty: the data folder), for a reopen.
    AnsiString fBaseFolder;
};

class TDM_Backup : public TDM_Disk {
public:
    explicit TDM_Backup(TComponent* owner) : TDM_Disk(owner) {}
    // Set while ReopenDiary runs.
    bool Reopening = false;
};

// Called by a reopen between the close and the open with the diary name, which it may change (empty: no
// diary opens again; another name: a diary of this computer's data folder, such as a restored copy, even
// when the closed diary was a server's); its answer is the reopen's.
using TReopenCallback = std::function<bool(AnsiString& diaryName)>;

class TDM : public TDM_Backup {
public:
    explicit TDM(TComponent* owner);
    ~TDM() override;
    // Closes and opens the diary again keeping the instructor, pupil, date and time. Without a callback it
    // does nothing when nothing changed since the open (or while a reopen runs) and keeps the connection.
    // False when the callback failed or the diary that was asked for did not open again.
    bool ReopenDiary(const TReopenCallback& callback = nullptr);
    // Refreshes every table object and redoes the instructor and pupil selections.
    void RefreshAllTables();
    // The main window came to the front: a week that other computers changed meanwhile (their notices
    // marked the lessons or their pupils stale) is loaded again.
    void ShowRemoteChanges();

    // Steps the diary through a pupil's lessons in date order: direction 0 first, 1 previous, 2 next,
    // 3 last, from the lesson given (or, when it is not the pupil's, from the diary's selected date and
    // time). Each lesson reached is shown with a hint of its number; the end is told.
    void LocatePupilLessons(const AnsiString& lessonSID, const AnsiString& pupSID, int direction);
    void GotoPupilLesson(const AnsiString& lessonSID, const AnsiString& pupSID, TDataSet* dataSet, int direction);
    void ShowLessonNumberHint(TMiniDiary* diary, TDataSet* dataSet, const AnsiString& pupSID);
    // The file of a diary-changes log in the diary's "Changes" folder (an empty name: today's log).
    AnsiString GetChangesLogName(const AnsiString& logName);
    // Appends the line "date.start.number.text.flag" to the log; false when it could not be written.
    bool LogDiaryChange(const AnsiString& logName, int start, int flag, const AnsiString& text, int number,
                        TDateTime date);
};

// ---------------------------------------------------------------------------------------------- queries
//
// Questions about the open diary answered by SQL queries on its database.

// The number of Groups rows of the pupil (0: the pupil has no lesson).
int PupilHasLessons(const AnsiString& pupSID);
// The count of rows of the table whose field equals the value (written into the SQL as it is: numbers
// unquoted); 0 when none does.
int CountRecordsWhere(const AnsiString& tableName, const AnsiString& fieldName, const AnsiString& value);
// Open queries of the pupils allocated to an instructor and of the active pupils, by first and last name;
// the caller frees them. The allocated pupils' query takes another instructor with
// SetQueryInstructorAndRefresh.
TVANTORQuery* OpenAllocatedPupilsQuery(int ovuID);
void SetQueryInstructorAndRefresh(TVANTORQuery* query, int ovuID);
TVANTORQuery* OpenActivePupilsQuery();
// Whether another lesson of the instructor on that date overlaps the span (a lesson key given is skipped;
// periods that only touch do not overlap); with ask the user may accept the overlap, which then does not
// count. A query that fails is shown and counts as an overlap.
bool FindOverlappingLessons(int ovuID, const AnsiString& skipSID, TDateTime date, int start, int duration, bool ask);
// The SQL lines of the overlap query with its values, and with the parameters :OvuID, :SID (only with the
// skipped key), :LsnDate, :Start and :End in their places.
void FormatOverlapQuery(TStrings& sql, int ovuID, const AnsiString& skipSID, TDateTime date, int start, int end);
void FormatOverlapParams(TStrings& sql, bool withSkip);

// Waits between steps of long operations (the copies' last step, the end of a re-sending) while the
// windows handle their messages; tests put in a wait of no time.
extern std::function<void(DWord ms)> DmPause;

// The main data module of the program while the main window exists.
extern TDM* DM;

// Installs the main data module's neighbours in the seams of the layers below: the diary tables' context
// (with the common tables' rates), the shell's data module and its view of the session and the tables.
// The program's main() calls it before the main window exists.
void InstallDataModules();

// A diary remembered to be opened again later: the server log-on remembers the open diary before its
// dialog and restores it when cancelled, the backup around a restore.
struct TRememberDiary {
    // Takes the open diary's host, name, instructor, pupil, date and time (a closed diary: empty, 0,
    // today and 10:00).
    TRememberDiary();
    // Closes the diary completely.
    void CloseDiary();
    // Opens the remembered diary again (closes completely when none was open) at its date and time.
    void Restore();

    AnsiString Host;
    AnsiString Diary;
    int Instructor = 0;
    AnsiString Pupil;
    TDateTime Date = 0;
    int Time = 600;
};
