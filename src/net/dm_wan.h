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

#include <memory>

#include "data/net_seam.h"
#include "net/vidat.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/datamodule.h"

class TCustomListBox;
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
    // Locks the record of the key in the table object: through the object's own edit (which refuses a
    // record locked elsewhere and takes the engine's record lock), a lock row, and the edit cancelled. A
    // key that is not in the table needs no lock. With show, a refusal is shown.
    bool LockRecord(const AnsiString& key, TTableBase* table, bool show);
    // Deletes this computer's rows of the key (retrying a failed delete, 10 tries in all) and forgets the
    // key; "WAN-53" in the status window when a row cannot be deleted.
    bool UnlockRecord(const AnsiString& key);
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

    // The view of the update folders while the synchronisation window is open: made on its list box and
    // change handler, freed when the window closes.
    void AttachView(TCustomListBox* listBox, TNotifyEvent onChange, TComponent* window);
    void DetachView();
    TViDat* View() const { return fView.get(); }

private:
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
