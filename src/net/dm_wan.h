#pragma once
// The logical record locks and the maintenance semaphore of a shared diary. Besides the engine's record
// locks, which last only while a row is being edited, a computer holds a record across several edits by a
// row in the diary's lock table "wan" (the record's key, this computer's name, the moment in UTC); every
// other computer's edit and delete refuses a record with a live row. A row expires once the explicit lock
// time-out has passed since its moment (either way: a moment far ahead counts as expired too). The lock
// table also carries the numbered engine semaphores: 1 while maintenance runs (repairs, conversion,
// import), 6 sending, 7 receiving, 8 applying updates, 12 renumbering an instructor.
//
// This computer's own locks are listed for the module's lifetime and never count against it.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "data/net_seam.h"
#include "data/netrec_copy.h"
#include "net/net_pochta.h"
#include "net/vidat.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/datamodule.h"

class TCustomListBox;
class TLabel;
class TProgressFormBase;
class TConnectionIOMA;
class TEmailBody;
class TField;
class TKernelTable;
class TwHTTP;
class TwPerl;
class TwPochta;
class TTableBase;
class TVANTORTable;

// The lock table's name and the maintenance semaphore's number.
inline constexpr const char* LockTableName = "wan";
constexpr int ExclusiveSemaphore = 1;

class TWAN : public TDataModule {
public:
    explicit TWAN(TComponent* owner);
    // Closes the lock table.
    ~TWAN() override;

    // The lock table component while the table is open, else null.
    TVANTORTable* TbWan() const { return fTbWan; }

    // Builds the table component on the diary database with its fields and index (makes no file).
    void CreateLockTable();
    // Opens the table, creating it when missing and re-creating it when damaged ("WAN-001"); true when it
    // is open. This computer's rows and the expired rows are purged on opening.
    bool OpenLockTable();
    // Deletes this computer's rows and every expired row.
    void PurgeLockTable();
    // Purges, closes and frees the table.
    void CloseLockTable();
    // Whether the lock table's current row has expired.
    bool IsLockExpired();

    // Whether another computer holds a live lock on the key; then LastJixError names that computer. Every
    // row of the key is looked at: an expired row does not hide a live one.
    bool IsRecordLocked(const AnsiString& key);
    // The computer of the first live row of the key, this program's own keys aside; empty when none.
    // Unlike IsRecordLocked it names this computer too: another program here may hold the record.
    AnsiString RecordHolder(const AnsiString& key);
    // Locks the record of the key in the table object: through the object's own edit (which refuses a
    // record locked elsewhere and takes the engine's record lock), a lock row, and the edit cancelled. A
    // key that is not in the table needs no lock. With show, a refusal is shown.
    bool LockRecord(const AnsiString& key, TTableBase* table, bool show);
    // Deletes this computer's rows of the key (retrying a failed delete, 10 tries in all) and forgets the
    // key; "WAN-53" in the status window when a row cannot be deleted.
    bool UnlockRecord(const AnsiString& key);
    // A user began to change the record of the key on this computer (its edit holds the engine's record
    // lock already): on a diary that computers share (a server's, one in a shared folder, or with LAN
    // notification on) a lock row names this computer while the change lasts, so that another computer
    // is told who holds the record instead of meeting the engine's lock. A key locked on purpose
    // (LockRecord) needs no second row.
    void HoldForEdit(const AnsiString& key);
    // The change ended: the row of HoldForEdit goes; a lock taken with LockRecord stays.
    void ReleaseEdit(const AnsiString& key);
    // All or nothing: at the first key that cannot be locked the whole list is unlocked and one warning
    // shown.
    bool LockRecordGroup(TStrings& keys, TTableBase* table);
    // Locks every row the Groups table object's dataset shows, filling the list with their keys; all or
    // nothing.
    bool LockLessonGroup(TStrings& keys, TTableBase* groups);
    // Unlocks every key, going on after failures; the error box "WAN-51" when any failed.
    bool UnlockRecordList(TStrings& keys);

    // The maintenance gate: true at once while maintenance runs; otherwise (after a rights check and the
    // question of the kind) takes semaphore 1 and starts the status window.
    bool BeginExclusive(TExclusiveKind kind, const AnsiString& tableName);
    void EndExclusive();
    // The kind of the maintenance that holds semaphore 1 (0 none); a change shows the working cursor for a
    // kind and the default cursor for 0.
    void SetBusy(Byte kind);
    Byte ExclusiveKind() const { return fExclusiveKind; }

    // The keys this computer has locked, sorted, case ignored.
    TStringList OwnLocks;
    // The keys of OwnLocks that HoldForEdit locked (released when their change ends).
    TStringList EditHolds;

    // The view of the update folders while the synchronisation window is open: made on its list box and
    // change handler, freed when the window closes.
    void AttachView(TCustomListBox* listBox, TNotifyEvent onChange, TComponent* window);
    void DetachView();
    TViDat* View() const { return fView.get(); }

    // ---- Applying received updates ----
    //
    // The update files of the Inbox become changes of the open diary through private table objects of the
    // seven synchronised tables: their rows are written with the change record's values, audited with the
    // sender's identity, and produce no new update file. Semaphore 8 keeps a second computer from applying
    // at the same time.

    // ---- The Switchboard ----
    //
    // POCHTA sends and receives with the installation's account; POCHTA2 asks the account questions with a
    // copy of POCHTA's settings; HTTPinfo fetches the new-version page.
    TwPochta* POCHTA = nullptr;
    TwPochta* POCHTA2 = nullptr;
    TwHTTP* HTTPinfo = nullptr;

    // A diary is open, POCHTA's account is enabled and the tracking mode is 1 or 2.
    bool IsWanActive();
    // Active and at least one update file waits in the Outbox.
    bool HasUnsentUpdates();
    // The number of update messages waiting, asked by POCHTA2 without a waiting window; 0 while a session
    // is busy.
    int CheckImailWaits(const AnsiString& filter, char kind);
    // Asks the Switchboard to confirm the account settings; the message to show either way. POCHTA keeps
    // its own settings afterwards.
    bool TestSwitchboardAccount(const TConnectionIOMA& account, AnsiString& message);
    // The account dialog's test: the test, its message shown as information or as a warning.
    bool OnTestAccount(const TConnectionIOMA& account);
    // ---- Sending and receiving updates ----

    // Sends the listed update files, or every update file of the Outbox; false when the session could not
    // start, was stopped or failed.
    bool SendOutbox(const TStrings* files = nullptr);
    bool SendUpdateFile(const AnsiString& path);
    // Builds and sends the message of one routed update.
    bool SendUpdateMessage(const AnsiString& path, class TSendAccessList& acl);
    static AnsiString FmtUpdateSubject(char tableLetter);
    // Fetches every waiting update into the Inbox; the labels (may be null) count the new files of the
    // Inbox, InboxProcessed and InboxPending pages.
    bool ReceiveUpdates(TLabel* const* labels = nullptr);
    // Stores one received update (its text); false leaves the message on the Switchboard.
    bool SaveIncomingUpdate(const AnsiString& text);
    int SentCount() const { return fSent; }
    int ReceivedCount() const { return fReceived; }
    int SavedCount() const { return fSaved; }
    int RejectedCount() const { return fRejected; }
    // The diary's database folder.
    AnsiString DiaryFolder() const;

    // Sends the default rates, the rates by postcode and the two discount tables to the Switchboard, each
    // set only after the previous one went; the messages go to the status window.
    bool PublishDefaultRates();

    // ---- The new-version check ----

    // When due (always when forced): fetches the version file from the maker's web host and shows the
    // installed and the offered version; 6 when the user started the downloader, 7 otherwise.
    int CheckForUpgrade(bool forced);
    bool IsUpgradeCheckDue(bool forced);
    // The lines of the version file; their number.
    int FetchVersionInfo(TStrings& list);

    // Errors counted during the current session.
    int ErrorCount() const { return fErrorCount; }
    // Clears both clients' stop flags (which a Cancel sets; a run of update files stops at POCHTA's).
    void ClearStopFlags();

    // The session of Switchboard work under way on this computer; switching it on clears the error count
    // and both clients' stop flags.
    bool SessionBusy() const { return fSessionBusy; }
    void SetSessionBusy(bool busy);
    // Takes the numbered semaphore of the lock table with one try; false when the lock table cannot be
    // opened, or with the warning "Switchboard is Locked" (and the Inbox view rescanned) when another
    // computer of the diary holds it.
    bool LockSwitchboard(int semaphore);
    bool BeginSwitchboardSession(int semaphore);
    void UnlockSwitchboard(int semaphore);
    // The code and text as an error (counted) or warning line of the status window, and into LastJixError.
    void LogError(const AnsiString& code, const AnsiString& text);
    void LogWarning(const AnsiString& code, const AnsiString& text);
    // A handled Inbox file leaves the Inbox: deleted with the option "Delete processed updates", else moved
    // to InboxProcessed (a file of the same name there is replaced).
    bool MoveToProcessed(const AnsiString& path);
    // The same into the folder given ("WAN-090" when the file cannot be moved).
    bool MoveToProcessed(const AnsiString& folder, const AnsiString& path);
    // Deletes an update file; the synchronisation window's list no longer shows it.
    bool DeleteUpdateFile(const AnsiString& path);

    // Applies the files (all ".tvnu" files of the Inbox when none are given, in name order); the number
    // applied. Files not applied stay in the Inbox.
    int ApplyInbox(const TStrings* files = nullptr);
    int ApplyUpdateFile(const TStrings& files);
    bool ApplyNetRecord(TNetRecord& record);
    bool ApplyLessonRecord(TNetRecord& record);
    bool ApplyLessonGroups(TNetRecord& record);
    bool RestoreNetRow(char letter, TNetRecord& record, const TFldVal* values);
    // 0 equal, 1 the local row is newer, 2 apply: versions count only in live-data mode or with the option
    // "Compare record versions".
    int CompareVersions(TField* local, const AnsiString& incoming);
    // Whether versions count: in live-data mode or with the option "Compare record versions".
    bool VersionsCount() const;
    // Rows that could not be locked during the last run.
    int LockFailures() const { return fLockFailures; }

    // The private table objects: T Instructors, P Pupils, L Lessons, G Groups, I Invoices, F Franchise,
    // E Expenses. OpenSyncTables opens all or none (the last error shown); they also serve renumbering.
    bool OpenSyncTables();
    void CloseSyncTables();
    bool SyncTablesOpen() const { return !fSyncTables.empty(); }
    TTableBase* SyncTableByLetter(char letter) const;
    // Opens one private table with the apply audit after each post.
    bool OpenSyncTable(TTableBase* table);

    // ---- Renumbering an instructor ----

    // Moves every row of the previous number to the new one and gives the Instructors row the new number
    // and the key (made when empty, returned in it); the new number, or 0 ("WAN-400" for this installation's
    // own instructor). The private tables must be open. Picture files follow the number after the post.
    int RenumberIds(int previous, int newNumber, AnsiString& key);
    // One batch run over the dataset changing the field from the previous number to the new one.
    bool RenumberField(TDataSet* dataSet, TField* field);
    // Called after the Instructors row was renumbered (the private Instructors table, the previous number);
    // false fails the renumbering.
    std::function<bool(TTableBase* instructors, int previous)> OnRenumberInstructor;

private:
    // A lock row of this computer for the key, with the time now; raises what the table raises.
    void AppendLockRow(const AnsiString& key);
    // The instructor-number change a received Instructors record carries; true when it was applied.
    bool ApplyInstructorChange(TNetRecord& record, const AnsiString& path);
    // Whether a received record of the same version as the local row loses to the change that row holds.
    bool LosesToHeldVersion(TNetRecord& record, const AnsiString& key, TField* localVersion,
                            const AnsiString& incomingVersion);
    // The stamp this diary holds for the key: the one the open batch keeps, else the one on disk.
    bool HeldStamp(const AnsiString& key, Netrec::TRecordStamp& stamp);
    // A deletion's stamp as this diary ranks it: without its place among the versions where they do not count.
    Netrec::TRecordStamp DeletionStamp(Netrec::TRecordStamp stamp) const;
    void KeepIncomingStamp(const TNetRecord& record, const AnsiString& key);
    // Writes the stamps the batch kept, once its rows are stored; false when one could not be written.
    bool StoreBatchStamps();
    // Replicates the local row of the letter from the main table objects (the local row is newer). Inside a
    // batch it is noted and sent once the batch's rows are stored (see SendBatchReplicas).
    bool ReplicateLocalRow(char letter, const AnsiString& key, int ownerNumber, const AnsiString& table);
    // Sends the rows the batch noted for replication, as stored; false when one could not be sent.
    bool SendBatchReplicas();
    // Deletes the Groups rows of the lesson that the package no longer lists.
    bool DropUnlistedGroups(const AnsiString& lessonKey, const TStrings& listed);

    // The clients' event handlers.
    void WAN_Error(const AnsiString& text);
    // While an account is tested: each error line is kept in the last error text, one per line.
    void CollectTestError(const AnsiString& text);
    void WAN_Status(const AnsiString& text);
    // A reply page that is not the Switchboard's: counted, and its lines in the status window "Net Errors".
    void POCHTAPageBad(TStrings* page);
    // A debugging page of the Switchboard: the client stops, and shows it.
    void POCHTAPageDebug(TwPerl* sender);
    // The mailbox's directory list: the progress runs to the sum of its sizes.
    void POCHTADIR(TStrings* list);
    void POCHTA2PageBad(TStrings* page);
    void POCHTA2PageDebug(TwPerl* sender);
    void HTTPinfoError(const AnsiString& text);
    // The private tables' edit and post of a received row, under the logical record lock of its key.
    void CopyTableNetEdit(TKernelTable* table, const AnsiString& key, bool& success);
    void CopyTableNetPost(TKernelTable* table, const AnsiString& key, bool& success);
    void CopyTableError(const AnsiString& text);
    // POCHTA2's questions (temporary instructor numbers, the database number, account resets): each is a
    // session with the waiting window "Contacting Switchboard Server" and its Cancel.
    void POCHTA2BeforeSession();
    void POCHTA2AfterSession();
    // Closes the waiting window of POCHTA2's question, when it is still the one shown.
    void CloseWaitWindow();
    TProgressFormBase* fWaitWindow = nullptr;
    void CreateClients();

    bool fSessionBusy = false;
    // Set while a question of POCHTA2 runs inside a session that was busy already.
    bool fInnerSession = false;
    int fErrorCount = 0;
    // Set while an account test collects the errors of POCHTA.
    bool fCollectErrors = false;
    int fTotal = 0, fSent = 0, fReceived = 0, fRejected = 0, fSaved = 0;
    class TRecvAccessList* fRecvAcl = nullptr;
    TLabel* const* fLabels = nullptr;
    void POCHTAAfterSend();
    bool POCHTAPochtaData(TPochtaSessionDataType type, TStrings* page);
    void ExplainNothingSent();
    std::unique_ptr<TEmailBody> fMessage;
    int fLockFailures = 0;
    // While a batch of updates is open, the change stamps of its rows by key (see StoreBatchStamps).
    bool fHoldingStamps = false;
    std::map<AnsiString, Netrec::TRecordStamp> fBatchStamps;
    // While a batch is open, the local rows to send back once it is stored, by key: the letter, the
    // owner's number and the table's caption.
    struct TBatchReplica {
        char Letter;
        int Owner;
        AnsiString Table;
    };
    std::map<AnsiString, TBatchReplica> fBatchReplicas;
    std::vector<std::unique_ptr<TTableBase>> fSyncTables;
    std::unique_ptr<TCopyTable> fCopyTable;
    std::unique_ptr<TBatchTable> fBatchTable;
    TField* fRenumberField = nullptr;
    int fRenumberFrom = 0, fRenumberTo = 0;

    // Positions the lock table on the first row of the key; false when it has none.
    bool FindFirstOfKey(const AnsiString& key);
    bool LockTableFileExists() const;
    bool DeleteLockTableFiles();
    bool CreateLockTableFile();
    bool OpenLockTableFile();

    TVANTORTable* fTbWan = nullptr;
    Byte fExclusiveKind = 0;
    std::unique_ptr<TViDat> fView;
};

// The lock module while the main data module exists.
extern TWAN* WAN;
