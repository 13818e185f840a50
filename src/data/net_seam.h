#pragma once
// What the data layer asks of the multi-user, networking and synchronisation subsystem, which lies above
// it: LAN change notices, logical record locks and the maintenance gate, sending update files, the
// renumbering of instructors, and the Switchboard's database-number request.
//
// The base class is the local one-computer implementation that serves until the networking subsystem
// installs its own: nobody else holds a lock, no update waits, notices go nowhere, the maintenance gate
// asks its question and keeps its kind. Change and audit records are written by the data layer's own
// writers (data/netrec.h).

#include <functional>
#include <memory>

#include "data/netrec.h"
#include "platform/rtl/types.h"

#include "platform/dataset/component.h"

class BTbOvu;
class TDataSet;
class TStrings;
class TTableBase;

// Maintenance runs of the gate: a table, its BLOB file or its index file missing, a conversion, or a
// diary copied from an older installation.
enum TExclusiveKind { ekNone = 0, ekTableMissing = 1, ekBlobMissing = 2, ekIndexMissing = 3, ekImport = 4,
                      ekConvert = 5, ekImportPrev = 6 };

// The file-transfer client through which a diary on a database server moves the files kept beside the
// server's databases: a TFTP client of the networking subsystem. A transfer completes or throws; the
// exception's message is "Timeout" when the server gave no answer in time.
class TFileTransferClient : public TComponent {
public:
    explicit TFileTransferClient(TComponent* owner) : TComponent(owner) {}
    // The server's dotted IPv4 address, its TFTP port and the receive time-out in milliseconds.
    AnsiString Host;
    Word Port = 12008;
    DWord ReceiveTimeout = 4000;
    virtual bool Active() const = 0;
    // Starts or stops the client; starting may throw.
    virtual void SetActive(bool value) = 0;
    // Fetches the server file into the local file (created or overwritten).
    virtual void Get(const AnsiString& remoteName, const AnsiString& localFile) = 0;
    // Sends the local file to the server under the name.
    virtual void Put(const AnsiString& localFile, const AnsiString& remoteName) = 0;
};

class TDataNetNeighbour {
public:
    virtual ~TDataNetNeighbour() = default;

    // ---- Addresses and file transfer (the networking subsystem's address helpers) ----
    // Whether the text is a dotted IPv4 address.
    virtual bool IsIP(const AnsiString& text);
    // The host's first IPv4 address, or the error text in its place; true on success. Nothing is
    // resolved here.
    virtual bool HostToIP(const AnsiString& host, AnsiString& address);
    // The host name of a dotted address, or the error text in its place; true on success. Nothing is
    // resolved here.
    virtual bool IpToHost(const AnsiString& address, AnsiString& host);
    // A new file-transfer client owned by the owner; none here.
    virtual TFileTransferClient* NewFileTransferClient(TComponent* /*owner*/) { return nullptr; }

    // ---- LAN notices (sent to no one here) ----
    // Set: no notice is sent (the networking subsystem's implementation honours it).
    bool LanMute = false;
    virtual void NotifyLessonsChanged(char /*tableLetter*/, TDateTime /*date*/) {}
    virtual void NotifyTableChanged(char /*tableLetter*/, const AnsiString& /*text*/) {}
    virtual void NotifyDiaryClosed() {}
    virtual void NotifyRatesChanged() {}
    virtual void NotifySubjectsChanged() {}
    virtual void NotifyTestCentresChanged() {}

    // ---- Record locks and maintenance ----
    // A logical lock of this computer on the record of the key in the table object; nobody else can hold
    // one here, so it is granted. The table object's edit rules decide with the networking subsystem.
    virtual bool LockRecord(const AnsiString& key, TTableBase* table, bool show);
    // Locks every key of the list in the table object, all or nothing.
    virtual bool LockRecordGroup(TStrings& keys, TTableBase* table);
    // Locks the record of every row the Groups table object's dataset shows, all or nothing, filling the
    // list with their keys.
    virtual bool LockLessonGroup(TStrings& keys, TTableBase* groups);
    // True when this computer's lock of the key is gone.
    virtual bool UnlockRecord(const AnsiString& key);
    // Unlocks every key of the list; true when all of them are unlocked.
    virtual bool UnlockRecordList(TStrings& keys);
    // Whether another computer holds a live logical lock on the key (then LastJixError tells who).
    virtual bool IsRecordLocked(const AnsiString& /*key*/) { return false; }
    // The computer named by the live row of the key in the lock table, whichever program wrote it (another
    // program on this computer too); empty when the table knows of none. Empty here.
    virtual AnsiString RecordHolder(const AnsiString& /*key*/) { return {}; }
    // A user began to change the record of the key on this computer: the lock table names this computer
    // as its holder while the change lasts, so that another computer that tries to change it is told
    // once who holds it. Nothing here.
    virtual void HoldForEdit(const AnsiString& /*key*/) {}
    // The change ended (saved or given up): the hold goes; a lock taken on purpose stays.
    virtual void ReleaseEdit(const AnsiString& /*key*/) {}
    // Update messages waiting on the Switchboard for the instructor.
    virtual int CheckImailWaits(int /*ovuID*/, char /*lockKind*/) { return 0; }
    // The maintenance gate: true at once while a run is under way; otherwise the main data module's error
    // count rises by one, then "Access Denied" and false for a user without edit rights; otherwise the user is asked (kinds 1 to 3 by a page naming the table whose
    // "#Repair" link confirms, 4 and 5 by "This diary needs conversion\nClick OK to proceed"), and on
    // confirmation the run starts with its kind and the status window shows "Repairing..." or
    // "Importing...".
    virtual bool BeginExclusive(TExclusiveKind kind, const AnsiString& tableName);
    // The kind of the run under way (ekNone when none), and ending it: the status window of the run then
    // says END and may be closed.
    virtual TExclusiveKind ExclusiveKind() { return fExclusive; }
    virtual void EndExclusive();
    // Sets the kind of the run under way without asking (the import window does, once the user chose to
    // import): the following maintenance request then succeeds at once. ekNone clears it.
    virtual void SetBusy(TExclusiveKind kind) { fExclusive = kind; }
    // Sends one update file to the Switchboard at once; there is none here.
    virtual void SendUpdateFile(const AnsiString& /*path*/) {}
    // Uploads the installation's rate and discount lists in memory to the Switchboard's rates service;
    // there is no Switchboard here: false, with the reason in LastJixError.
    virtual bool UploadDefaultRates();
    // The lock table of the logical record locks, opened while a diary is open: nothing to open on one
    // computer, so true; closing drops this computer's locks (there are none kept here).
    virtual bool OpenLockTable() { return true; }
    virtual void CloseLockTable() {}

    // ---- The networking subsystem's own modules ----
    // The main data module was made: the subsystem makes its modules, owned by it. Nothing here.
    virtual void CreateModules(TComponent* /*dataModule*/) {}
    // The main data module is being freed, its diary closed and its tables freed: the subsystem frees its
    // modules while the session still exists. Nothing here.
    virtual void FreeModules() {}

    // ---- Renumbering an instructor ----
    // The private diary tables the synchronisation module applies updates and renumbers through; the
    // networking subsystem opens them. Without it there are none: false.
    virtual bool OpenSyncTables() { return false; }
    virtual void CloseSyncTables() {}
    // Called by RenumberIds with the Instructors table object it renumbered through (its current row is the
    // instructor, already posted with the new number) and the old number; answers the post's result.
    using TAfterRenumber = std::function<bool(BTbOvu* instructors, int oldNumber)>;
    TAfterRenumber OnAfterRenumber;
    // Gives the instructor the new number (and record key, made when empty) in every diary table; the new
    // number, or 0 with the reason in LastJixError. The sync tables must be open; without the networking
    // subsystem nothing is renumbered.
    virtual int RenumberIds(int oldNumber, int newNumber, const AnsiString& newKey);

    // ---- Switchboard ----
    // The "Get dummy ID" request: the temporary instructor number the Switchboard's global counter hands
    // out after the number given (-1 asks for a reset), or -1 when the exchange fails. There is no
    // Switchboard here: -1.
    virtual int SWB_GetDummy(int /*number*/, const AnsiString& /*account*/) { return -1; }
    // The database-number request: a positive number, or 0 or less with the server's reply text. One
    // computer without a Switchboard needs no number of its own beyond its installation: 1.
    virtual int RequestDatabaseNumber(AnsiString& reply) {
        reply.clear();
        return 1;
    }

    // The question of the maintenance gate for kinds 1 to 3: the answer of Dlg::ShowHtmlMessage ("#Repair"
    // confirms). Tests script it; empty means the shell's HTML box.
    std::function<AnsiString(const AnsiString& html)> OnRepairQuestion;

protected:
    TExclusiveKind fExclusive = ekNone;
};

// The installed neighbour, or the local one-computer implementation.
TDataNetNeighbour& DataNetNeighbour();
// Null puts the local implementation back.
void InstallDataNetNeighbour(TDataNetNeighbour* neighbour);
