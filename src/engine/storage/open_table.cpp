/*
 * Runs one open table, which consists of a data file, an index file, a BLOB file where the fields
 * need one, and a journal that makes a write of them whole. Opening first finishes what an
 * interrupted writer left, then reads and checks the headers. After that, records, pages and
 * blocks are fetched through the files' buffers, and FlushBuffers carries changes back through the
 * journal. The end of a commit may be left waiting in a list of the thread while the table keeps
 * its write region locked, which is why so many methods begin with EndDelayedWrite. A lock that
 * finds another process's change drops the buffers, so whatever was fetched before it must be
 * fetched again. Numbers of freed records, pages and blocks are kept in chains that start in the
 * file headers and are used before a file grows.
 */
#include "engine/storage/open_table.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/storage/base_file.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/table_file.h"
#include "engine/storage/table_switch.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"

// Touches no file: the names are worked out when the table is opened, created, deleted or renamed.
// fInitialReadOnly keeps the caller's wish, because OpenTable widens fReadOnly by what the files
// allow. An empty folder stays empty, so the file names then have no folder part.
TDataTable::TDataTable(TDataDirectoryLocks* locks, const AnsiString& folder, const AnsiString& databaseName,
                       const AnsiString& tableName, bool exclusive, bool readOnly, bool temporary,
                       bool inMemory)
    : fLocks(locks), fFolder(folder.empty() ? folder : IncludeTrailingPathDelimiter(folder)),
      fDatabaseName(databaseName), fTableName(tableName.substr(0, 255)), fExclusive(exclusive),
      fReadOnly(readOnly), fInitialReadOnly(readOnly), fTemporary(temporary), fInMemory(inMemory),
      fDataFile(std::make_unique<TDataFile>(this)), fIndexFile(std::make_unique<TIndexFile>(this)),
      fBlobFile(std::make_unique<TBlobFile>(this)) {}

// No exception may leave a destructor, so the stages are guarded one by one and a failure in one
// does not keep the next from running. The waiting write end comes first, since it also takes this
// table out of the thread's list, which would otherwise keep a dangling pointer.
TDataTable::~TDataTable() {
    try {
        EndDelayedWrite();
    } catch (...) {
    }
    try {
        // An open transaction or a use count above zero would make CloseTable return before it
        // closes anything.
        fInTransaction = false;
        if (fOpened) {
            fUseCount = 0;
            Settings.KeepTablesOpen = false;
            CloseTable(false, true);
        }
    } catch (...) {
    }
    CloseFiles();
    if (fHasCipher) TableEngine().CryptoReset(fCipher);
}

void TDataTable::RaiseError(Word code) const {
    TableEngine().RaiseError(code, "", "", fDatabaseName, GetProperTableName());
}

void TDataTable::RaiseError(Word code, const AnsiString& field, const AnsiString& index) const {
    TableEngine().RaiseError(code, "", "", fDatabaseName, GetProperTableName(), field, index);
}

// --- Lifetime --------------------------------------------------------------------------------------

void TDataTable::AssignTableParams() {
    const TDataEngine& e = TableEngine();
    AnsiString base = fTableName;
    const AnsiString dataExtension = fTemporary ? e.TableDataTempExtension : e.TableDataExtension;
    // A table name given with the data extension loses it here, or the extension would be doubled
    // and the index and BLOB names would be built on it.
    if (SameText(ExtractFileExt(base), dataExtension)) base = ChangeFileExt(base, "");
    fDataFile->FileName = fFolder + base + dataExtension;
    fIndexFile->FileName =
        (fFolder + base + (fTemporary ? e.TableIndexTempExtension : e.TableIndexExtension));
    fBlobFile->FileName = fFolder + base + (fTemporary ? e.TableBlobTempExtension : e.TableBlobExtension);
    // A read-only user writes no journal but still finishes one that a writer left (see OpenTable).
    fJournal.SetFileName(!fInMemory && !fTemporary ? fFolder + base + TableJournalExtension : AnsiString());
    for (TBufferedFile* file : Files()) {
        file->Exclusive = fExclusive;
        // Set from the caller's wish and not from fReadOnly, which may still carry the result of
        // an earlier opening.
        file->ReadOnly = fInitialReadOnly;
        file->Temporary = fTemporary;
        file->InMemory = fInMemory;
    }
}

void TDataTable::CloseFiles() {
    fIndexFile->CloseFile();
    fBlobFile->CloseFile();
    fDataFile->CloseFile();
}

// Puts an empty index file with the default definitions in place of one that is missing or cannot
// be read. It is closed and opened again so that it enters use by the same way as an existing
// file. fIndexMissing makes CheckHeaders pass over its header.
void TDataTable::ReplaceMissingIndexFile() {
    fIndexMissing = true;
    fIndexFile->CloseFile();
    fIndexFile->CreateFile();
    fIndexFile->SetDefaultDefinitions();
    fIndexFile->WriteHeader(true);
    fIndexFile->WriteIndexes(true);
    fIndexFile->CloseFile();
    fIndexFile->OpenFile();
}

// A table that is open already just gets its use count raised, and keepUseCount leaves even that
// alone. The order matters: a pending file switch comes first because it decides which files are
// there, then the journal, and only then are the files opened and their headers read. A failure
// undoes the count and closes whatever was opened. With forRepair the size check is skipped, since
// a table in need of repair may well fail it.
void TDataTable::OpenTable(bool keepUseCount, bool checkHeaders, bool forRepair) {
    EndDelayedWrite();
    if (!keepUseCount) IncUseCount();
    if (fOpened) return;
    try {
        fIndexMissing = false;
        fOpened = true;
        fWritten = false;
        AssignTableParams();
        // A switch of the table's files that a killed process left is finished (or cleared) first.
        RecoverTableSwitch(fFolder, ChangeFileExt(ExtractFileName(fDataFile->FileName), ""), fDatabaseName, fInMemory);
        if (fJournal.Pending()) RecoverBeforeOpen();
        fDataFile->ForRepair = fIndexFile->ForRepair = fBlobFile->ForRepair = forRepair;
        fDataFile->OpenFile();
        try {
            fIndexFile->OpenFile();
        } catch (const EVANTOREngineError& e) {
            // Other errors, such as a refused access, say nothing about the index being lost, so
            // they must not lead to its replacement.
            if (e.ErrorCode() != VANTOR_OSENOENT && e.ErrorCode() != VANTOR_READERR) throw;
            ReplaceMissingIndexFile();
        }
        if (HasBlobs()) fBlobFile->OpenFile();
        // One file that cannot be written makes the whole table read-only, because a change of the
        // table may touch all of them.
        fReadOnly = fInitialReadOnly || fDataFile->ReadOnly || fIndexFile->ReadOnly ||
                    (HasBlobs() && fBlobFile->ReadOnly);
        fReadOnlyAttribute = fDataFile->ReadOnlyAttribute || fIndexFile->ReadOnlyAttribute ||
                             (HasBlobs() && fBlobFile->ReadOnlyAttribute);
        fReadOnly = fReadOnly || fReadOnlyAttribute;
        fLockEntry = nullptr;
        // A shared user who merely asked for read-only still gets a lock entry, as its reads must
        // keep writers out. Without an entry, ReadLockTable and WriteLockTable do nothing and
        // return false.
        if (!fExclusive && !fReadOnlyAttribute && fLocks) fLockEntry = fLocks->AddDataTable(fTableName);
        // Held while the headers are read, so that a writer cannot change them between one file
        // and the next. It is given back just where ReadLock reported true.
        const bool locked = fLockEntry && fLockEntry->ReadLock();
        try {
            ReadHeaders();
            if (!forRepair) CheckFileSizes();
            if (checkHeaders) CheckHeaders();
        } catch (...) {
            if (locked) fLockEntry->ReadUnlock();
            throw;
        }
        if (locked) fLockEntry->ReadUnlock();
    } catch (...) {
        if (!keepUseCount) DecUseCount();
        CloseFiles();
        fLockEntry = nullptr;
        fOpened = false;
        throw;
    }
}

// A journal left by a writer that is gone is dealt with before the headers are read (they may be
// half-written): the files are opened bare for it and closed again. A user that opens the table
// read-only does it as well, since what it would read otherwise is a half-written table; only files
// that the system will not let this process write stay as they are.
void TDataTable::RecoverBeforeOpen() {
    std::vector<TBufferedFile*> opened;
    // Runs on every way out and also restores the ReadOnly flags, which are cleared below to open
    // the files for writing. The calls name TEngineFile so that its own versions run and not those
    // of the buffered classes, which belong to a normal opening.
    auto closeOpened = [&] {
        for (TBufferedFile* file : opened)
            file->TEngineFile::CloseFile();
        for (TBufferedFile* file : Files())
            file->ReadOnly = fInitialReadOnly;
    };
    try {
        for (TBufferedFile* file : Files()) {
            // A missing file is no obstacle here. The steps after recovery decide whether it is an
            // error.
            if (!file->Exists()) continue;
            file->ReadOnly = false;
            file->TEngineFile::OpenFile();
            opened.push_back(file);
            // Recovery has to write, so one file that cannot be written ends the attempt before
            // the journal is touched.
            if (file->ReadOnly || file->ReadOnlyAttribute) {
                closeOpened();
                return;
            }
        }
        // RecoverUnderWriteRegion locks through this entry, so it must be there first. OpenTable
        // sets it anew afterwards.
        fLockEntry = !fExclusive && fLocks ? fLocks->AddDataTable(fTableName) : nullptr;
        RecoverUnderWriteRegion();
    } catch (...) {
        closeOpened();
        throw;
    }
    closeOpened();
}

// Reports a journaled table with an open file that holds more than twice the buffers its capacity
// allows. With a capacity of 100, 200 buffers still pass and 201 do not.
bool TDataTable::CachesOutgrown() const {
    if (!Journaled()) return false;
    for (TBufferedFile* file : Files())
        if (file->Opened() && file->BufferCount() > 2 * file->CalculateCapacity()) return true;
    return false;
}

// True when recovery changed the files, in which case headers and buffers read earlier are out of
// date.
bool TDataTable::RecoverInterruptedWrite() {
    EndDelayedWrite();
    return Journaled() && RecoverUnderWriteRegion();
}

bool TDataTable::RecoverUnderWriteRegion() {
    if (!fJournal.Pending()) return false;
    const Byte state = fLockEntry ? fLockEntry->LockState() : 0;
    // Without a lock entry there is no region to take, and when the write lock is already held,
    // taking it again is not needed.
    if (!fLockEntry || (state & TableWriteLocked)) return fJournal.Recover();
    // The write region keeps writers out and makes a second process that recovers at the same time wait
    // and then find the journal empty. A reader's lock byte lies inside the region and is let go meanwhile.
    const bool readLocked = (state & TableReadLocked) != 0;
    if (readLocked) fLockEntry->ReadUnlock();
    bool changed = false;
    try {
        fLockEntry->WriteLock(false);
        try {
            changed = fJournal.Recover();
        } catch (...) {
            fLockEntry->WriteUnlock(false);
            throw;
        }
        fLockEntry->WriteUnlock(false);
    } catch (...) {
        // The caller still counts on its read lock, so it comes back on the failing way as well as
        // at the end.
        if (readLocked) fLockEntry->ReadLock();
        throw;
    }
    if (readLocked) fLockEntry->ReadLock();
    return changed;
}

// The header counters never promise more than the files hold: a header that does is refused before
// anything reads past the end.
void TDataTable::CheckFileSizes() {
    // ValidateDataStructure answers with a text, and an empty one means that header, fields and
    // file size agree.
    if (!ValidateDataStructure(fDataFile->Header(), fDataFile->Fields().data(), fDataFile->GetSize(),
                               TableEngine().MaxRecordCount)
             .empty())
        RaiseError(VANTOR_HEADERCORRUPT);
    const TIndexHeader& index = fIndexFile->Header();
    // Pages are numbered from 1 and NextPage is the first one not yet in the file. A NextPage of 5
    // with pages of 4096 bytes needs the file header and 4 * 4096 = 16384 bytes. The product is
    // taken in 64 bits, as large files would overflow an Integer.
    if (index.NextPage < 1 ||
        fIndexFile->GetSize() < IndexFileHeaderSize + Int64(index.NextPage - 1) * fIndexFile->PageSize())
        RaiseError(VANTOR_HEADERCORRUPT);
    if (HasBlobs()) {
        const TBlobHeader& blob = fBlobFile->Header();
        // The same reckoning as for pages: a count of 1 means that no block has been written and
        // the header alone is enough.
        if (blob.PhysicalBlocks < 1 ||
            fBlobFile->GetSize() < BlobHeaderSize + Int64(blob.PhysicalBlocks - 1) * fBlobFile->BlockSize())
            RaiseError(VANTOR_HEADERCORRUPT);
    }
}

// Takes back one use and really closes the files when nothing holds them open any more. Must not
// be relied on to close inside a transaction, where it returns after the count has gone down.
void TDataTable::CloseTable(bool discardTemporaryBuffers, bool keepUseCount) {
    EndDelayedWrite();
    if (!fOpened) return;
    if (!keepUseCount) DecUseCount();
    // KeepTablesOpen holds shared tables only, and a call with keepUseCount passes over it. A
    // remaining user or an open transaction stops either kind of call.
    if (fInTransaction || (Settings.KeepTablesOpen && !keepUseCount && !fExclusive) || fUseCount > 0) return;
    if (fExclusive && !fReadOnly) {
        // What a temporary table still has in its buffers need not reach a file when the caller
        // discards it.
        if (fTemporary && discardTemporaryBuffers)
            FreeBuffers(false, false, false);
        else
            FlushBuffers(true, false, false, false);
    }
    // Closing releases whatever this table still holds, even where a single release fails.
    for (Integer n : std::vector<Integer>(fRecordLocks.begin(), fRecordLocks.end()))
        fDataFile->UnlockRecord(n);
    for (Integer n : std::vector<Integer>(fTransactionRecordLocks.begin(), fTransactionRecordLocks.end()))
        fDataFile->UnlockRecord(n);
    fRecordLocks.clear();
    fTransactionRecordLocks.clear();
    // A table lock kept for a transaction is the same lock in the file as one in use, so one
    // release serves both flags.
    if (fTableLocked || fTableLockKept) fDataFile->UnlockTable();
    fTableLocked = fTableLockKept = false;
    UnlockAllSemaphores();
    if (fLockEntry) {
        // The lock state is asked before each release, since only the parts that are held may be
        // let go.
        if (fLockEntry->LockState() & TableReadLocked) fLockEntry->ReadUnlock();
        if (fLockEntry->LockState() & TableWriteLocked) fLockEntry->WriteUnlock(true);
        fLockEntry->TransUnlock();
    }
    CloseFiles();
    // An exclusive user leaves no empty journal behind; a shared one cannot know that no other process
    // still writes through it.
    fJournal.Close(fExclusive);
    fIndexMissing = false;
    fWritten = false;
    fOpened = false;
}

// Writes the data file first, then the index file, then the BLOB file where there is one, and
// leaves the table open with one use counted. The lock entry is taken last, when the files are
// complete. If anything fails, the files made here are deleted again.
void TDataTable::CreateTable(const TTableStructure& s) {
    EndDelayedWrite();
    IncUseCount();
    fOpened = true;
    fWritten = false;
    AssignTableParams();
    try {
        fDataFile->CreateFile();
        TMD5Digest check{};
        // The cipher must be ready before fields and buffers are written, because Encrypt does
        // nothing without one. The password also joins the known ones, so that VerifyDigest finds
        // it when the table is opened later.
        if (s.Encrypted) {
            SetPassword(s.Password);
            if (std::find(Settings.Passwords.begin(), Settings.Passwords.end(), s.Password) ==
                Settings.Passwords.end())
                Settings.Passwords.push_back(s.Password);
            check = GetDigestForPassword(s.Password);
        }
        // A LastAutoIncValue of -1 stands for a value not given and is stored as 0.
        fDataFile->UpdateHeader(s.LocaleID, s.UserMajorVersion, s.UserMinorVersion, s.Encrypted, check,
                                s.Description, s.IndexPageSize, s.BlobBlockSize,
                                s.LastAutoIncValue == -1 ? 0 : s.LastAutoIncValue);
        fDataFile->AddFields(static_cast<Integer>(s.Fields.size()), s.Fields.data());
        fDataFile->WriteHeader(true);
        fDataFile->WriteFields();
        fDataFile->InitializeBuffers();

        fIndexFile->CreateFile();
        fIndexFile->SetDefaultDefinitions();
        // Entry 0 of the list is the primary index. With no key fields, or with the automatic
        // primary index, the default definition set just above stays in force, so secondary
        // indexes are counted from entry 1.
        if (!s.Indexes.empty() && s.Indexes[0].KeyFields[0] != 0 && !IsAutoPrimaryIndex(s.Indexes[0]))
            fIndexFile->AddPrimaryIndex(s.Indexes[0]);
        for (std::size_t i = 1; i < s.Indexes.size(); ++i)
            fIndexFile->AddSecondaryIndex(s.Indexes[i]);
        fIndexFile->SetIndexDefinition(FullTextSlot, s.FullTextIndex);
        fIndexFile->WriteHeader(true);
        fIndexFile->WriteIndexes(true);
        fIndexFile->InitializeBuffers();

        if (HasBlobs()) {
            fBlobFile->CreateFile();
            fBlobFile->WriteHeader(true);
            fBlobFile->InitializeBuffers();
        }
        fReadOnly = false;
        fReadOnlyAttribute = false;
        fLockEntry = !fExclusive && fLocks ? fLocks->AddDataTable(fTableName) : nullptr;
    } catch (...) {
        for (TBufferedFile* file : Files()) {
            // Asked before closing, which would clear it. A file that was not open was not made by
            // this call and must stay where it is.
            const bool existed = file->Opened();
            file->FreeBuffers();
            file->CloseFile();
            if (existed) TableEngine().DeleteFile(file->FileName, fInMemory);
        }
        CloseFiles();
        DecUseCount();
        fOpened = false;
        throw;
    }
}

void TDataTable::DeleteTable() {
    EndDelayedWrite();
    AssignTableParams();
    for (TBufferedFile* file : Files()) {
        // Only the BLOB file may be absent, as a table without BLOB fields has none. A missing
        // data or index file is left for DeleteFile to deal with.
        if (file == fBlobFile.get() && !file->Exists()) continue;
        file->DeleteFile();
    }
    // A journal left behind would be found by OpenTable for a new table of the same name and
    // applied to the wrong files.
    fJournal.DeleteFile();
}

// Any folder and extension in newName are dropped, so the files stay in the table's folder. A
// temporary table takes the permanent extensions here.
void TDataTable::RenameTable(const AnsiString& newName, bool toBackupNames) {
    EndDelayedWrite();
    const TDataEngine& e = TableEngine();
    AssignTableParams();
    const AnsiString base = fFolder + ChangeFileExt(ExtractFileName(newName), "");
    const AnsiString targets[3] = {
        base + (toBackupNames ? e.TableDataBackupExtension : e.TableDataExtension),
        base + (toBackupNames ? e.TableIndexBackupExtension : e.TableIndexExtension),
        base + (toBackupNames ? e.TableBlobBackupExtension : e.TableBlobExtension)};
    const std::array<TBufferedFile*, 3> files = Files();
    for (int i = 0; i < 3; ++i) {
        if (!files[i]->Exists()) continue;
        // Just the backup names may be overwritten. For an ordinary rename the target is not
        // deleted, so an existing table of that name is not removed by this method.
        if (toBackupNames && TableEngine().FileExists(targets[i], fInMemory))
            TableEngine().DeleteFile(targets[i], fInMemory);
        files[i]->RenameFile(targets[i]);
    }
    // The journal goes with the files; backup copies are made of a whole table and need none.
    if (toBackupNames)
        fJournal.DeleteFile();
    else
        fJournal.RenameFile(base + TableJournalExtension);
}

// The headers are not read again after clearing, or the old ones could come back from the files.
void TDataTable::EmptyTable() {
    EndDelayedWrite();
    ClearHeaders();
    FreeBuffers(true, false, false);
}

// Clears the index alone and leaves the records as they are, for instance before the index is
// built anew.
void TDataTable::EmptyIndex() {
    EndDelayedWrite();
    fIndexFile->ClearHeader();
    fIndexFile->FreeBuffers();
}

namespace {

AnsiString IndexBackupName(const AnsiString& folder, const AnsiString& tableName) {
    return IncludeTrailingPathDelimiter(folder) + ChangeFileExt(ExtractFileName(tableName), "") +
           TableEngine().TableIndexBackupExtension;
}

} // namespace

// The flush comes first because the copy is made from the file, which does not yet hold what is
// waiting in the buffers.
void TDataTable::InternalBackupIndex(const AnsiString& folder) {
    EndDelayedWrite();
    FlushBuffers(false, false, false, false);
    fIndexFile->CopyToFile(IndexBackupName(folder, fTableName), 0, {});
}

// Brings the index file back from a backup in folder. With skipCopy only the handling of the
// backup file remains: it is deleted, or moved to the table's own folder if it lies elsewhere.
void TDataTable::InternalRestoreIndex(const AnsiString& folder, bool skipCopy, bool deleteBackup) {
    EndDelayedWrite();
    const AnsiString backup = IndexBackupName(folder, fTableName);
    if (!skipCopy) {
        // The buffers go before the file is replaced, since pages of the old index must neither be
        // read nor written back over the new one. Header and definitions are then read from the
        // copied file.
        fIndexFile->FreeBuffers();
        fIndexFile->CopyFromFile(backup, {});
        fIndexFile->ReadHeader();
        fIndexFile->ReadIndexes();
        fWritten = true;
    }
    const AnsiString own = IndexBackupName(fFolder, fTableName);
    TDataEngine& e = TableEngine();
    if (deleteBackup) {
        if (e.FileExists(backup, fInMemory)) e.DeleteFile(backup, fInMemory);
    } else if (!SameText(backup, own) && e.FileExists(backup, fInMemory)) {
        // Into the table's own folder: copied then deleted on disk, renamed in memory.
        if (fInMemory) {
            // RenameFile reports an error as a negative engine code, so the sign is turned for
            // RaiseError.
            if (const Integer result = e.RenameFile(backup, true, own); result < 0)
                RaiseError(static_cast<Word>(-result));
        } else {
            if (!CopyFile(backup, own, false))
                RaiseError(MapOSErrorToEngineCode(static_cast<Integer>(GetLastError())));
            e.DeleteFile(backup, false);
        }
    }
}

// --- Change detection and table locks --------------------------------------------------------------

bool TDataTable::PerformChangeDetection() {
    EndDelayedWrite();
    if (!fDataFile->CheckForChanges() && !fUnfinishedWrite) return false;
    // Another process wrote the table and may have cut its files: their sizes are asked again before
    // anything is stored through their maps, as a store beyond a file's end would be lost.
    for (TBufferedFile* file : Files())
        if (file->Opened() && file->BaseFile()) file->BaseFile()->ForgetMappedSize();
    // The change may be a write that its writer did not finish: it is finished or undone first.
    if (RecoverInterruptedWrite()) fDataFile->ReadHeader();
    fUnfinishedWrite = false;
    fDataFile->FreeBuffers();
    fIndexFile->ReadHeader();
    fIndexFile->FreeBuffers();
    if (HasBlobs() && fBlobFile->Opened()) {
        fBlobFile->ReadHeader();
        fBlobFile->FreeBuffers();
    }
    return true;
}

// The result does not tell whether the lock was taken but whether the table changed. With the
// whole table locked no read lock is needed, as no other user can write.
bool TDataTable::ReadLockTable() {
    EndDelayedWrite();
    if (!fLockEntry || fTableLocked) return false;
    return fLockEntry->ReadLock() && PerformChangeDetection();
}

void TDataTable::ReadUnlockTable() {
    if (fLockEntry && !fTableLocked) fLockEntry->ReadUnlock();
}

// Like ReadLockTable, returns true for a change found and not for the lock. The transaction byte
// is left out inside a transaction, and WriteUnlockTable decides by the same flag, so a lock and
// its release must not have the start or end of a transaction between them.
bool TDataTable::WriteLockTable() {
    EndDelayedWrite();
    if (!fLockEntry || fTableLocked) return false;
    // A read lock still held from this table's own reads would stand in the writer's way.
    if (fLockEntry->LockState() & TableReadLocked) fLockEntry->ReadUnlock();
    return fLockEntry->WriteLock(!fInTransaction) && PerformChangeDetection();
}

void TDataTable::WriteUnlockTable() {
    if (fLockEntry && !fTableLocked) UnlockWriteRegion(!fInTransaction);
}

// The write region is released, or, while the end of the last write waits, released with that end.
void TDataTable::UnlockWriteRegion(bool withTransactionByte) {
    if (fEndDelayed) {
        fUnlockDelayed = true;
        // Several releases may fall into one wait. If one of them asked for the transaction byte,
        // the final release must include it.
        fUnlockTransByte = fUnlockTransByte || withTransactionByte;
        return;
    }
    fLockEntry->WriteUnlock(withTransactionByte);
}

// Completes the commit that FlushBuffers left waiting and then lets go of the write region if its
// release was asked for meanwhile. Does nothing when no end waits, so it may be called at the
// start of any method.
void TDataTable::EndDelayedWrite() {
    if (!fEndDelayed) return;
    // Cleared before the work, so that a call arriving here again returns at once and the commit
    // is not finished twice.
    fEndDelayed = fJoinedEnd = false;
    TDelayedWriteEnds::Remove(this);
    try {
        fJournal.FinishCommit();
    } catch (...) {
        // The journal stays complete for recovery, which the next lock of this table sees to first.
        fUnfinishedWrite = true;
    }
    // The region is released after a failure too, or other processes would stay locked out.
    // Whoever locks the table next finds the complete journal.
    if (fUnlockDelayed) {
        fUnlockDelayed = false;
        const bool withTransactionByte = fUnlockTransByte;
        fUnlockTransByte = false;
        fLockEntry->WriteUnlock(withTransactionByte);
    }
}

// --- Write ends that wait ----------------------------------------------------------------------------

namespace {

// Holds plain pointers and owns no table. EndDelayedWrite takes a table out, and the destructor of
// TDataTable calls it.
struct TDelayedEnds {
    Integer Depth = 0;
    std::vector<TDataTable*> Tables;
};

// One list per thread, so that a scope opened in one thread does not delay the writes of another.
thread_local TDelayedEnds tDelayedEnds;

} // namespace

TDelayedWriteEnds::TDelayedWriteEnds() {
    ++tDelayedEnds.Depth;
}

// Scopes may be nested: the inner ones just count down, and the outermost one finishes the waiting
// ends.
TDelayedWriteEnds::~TDelayedWriteEnds() {
    if (--tDelayedEnds.Depth == 0) FinishAll();
}

bool TDelayedWriteEnds::Active() {
    return tDelayedEnds.Depth > 0;
}

// Runs from a destructor, so no exception may get out. The loop ends because Remove shortens the
// list in each round, whether or not the table's end succeeded.
void TDelayedWriteEnds::FinishAll() noexcept {
    while (!tDelayedEnds.Tables.empty()) {
        TDataTable* table = tDelayedEnds.Tables.back();
        try {
            table->EndDelayedWrite();
        } catch (...) {
        }
        // A table whose end failed is no longer listed either.
        Remove(table);
    }
}

namespace {

// Counted apart from TDelayedEnds::Depth, as a joined commit may run with or without a scope for
// waiting ends.
thread_local Integer tJoinedDepth = 0;

} // namespace

TJoinedCommit::TJoinedCommit() {
    ++tJoinedDepth;
}

TJoinedCommit::~TJoinedCommit() {
    --tJoinedDepth;
    // Left by an exception before Finish: each waiting commit ends alone.
    for (TDataTable* table : std::vector<TDataTable*>(tDelayedEnds.Tables)) {
        if (!table->fJoinedEnd) continue;
        try {
            table->EndDelayedWrite();
        } catch (...) {
        }
    }
}

bool TJoinedCommit::Active() {
    return tJoinedDepth > 0;
}

// Finishes the journals of the joined tables together, then ends each table's commit, which
// releases its write region. Tables that wait for other reasons stay in the list.
void TJoinedCommit::Finish() {
    std::vector<TDataTable*> tables;
    std::vector<TTableJournal*> journals;
    for (TDataTable* table : tDelayedEnds.Tables)
        if (table->fJoinedEnd) {
            tables.push_back(table);
            journals.push_back(&table->fJournal);
        }
    // Kept until the end: thrown at once, it would leave the write regions of the tables locked.
    std::exception_ptr failure;
    try {
        TTableJournal::FinishJoined(journals);
    } catch (...) {
        failure = std::current_exception();
        // Whatever of the commits the journals still hold is finished before the tables are read again.
        for (TDataTable* table : tables)
            table->fUnfinishedWrite = true;
    }
    // The write regions go (a journal the joined end did not reach ends here alone).
    for (TDataTable* table : tables)
        table->EndDelayedWrite();
    if (failure) std::rethrow_exception(failure);
}

// A table is listed once, however many of its writes have waited.
void TDelayedWriteEnds::Add(TDataTable* table) {
    std::vector<TDataTable*>& tables = tDelayedEnds.Tables;
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
}

void TDelayedWriteEnds::Remove(TDataTable* table) {
    std::vector<TDataTable*>& tables = tDelayedEnds.Tables;
    tables.erase(std::remove(tables.begin(), tables.end(), table), tables.end());
}

// --- Record, table and semaphore locks -------------------------------------------------------------

bool TDataTable::LockRecord(Integer n) {
    // Returns true if the table was found changed on the way, so that the caller reads the record
    // again before editing it. Under a lock of the whole table a record needs none of its own.
    // Number 0 and a record locked already are errors.
    EndDelayedWrite();
    if (fTableLocked || fTableLockKept) return false;
    if (n == 0 || fRecordLocks.count(n)) RaiseError(VANTOR_RECLOCKFAILED);
    bool changed = false;
    // A record that an earlier edit of this transaction locked is still locked in the file, so it
    // merely moves back to fRecordLocks below.
    if (!fTransactionRecordLocks.count(n)) {
        const bool strict = Settings.StrictChangeDetection;
        if (!strict) changed = ReadLockTable();
        Integer failures = 0;
        while (!fDataFile->LockRecord(n)) {
            // The read lock is let go while waiting, as the holder of the record may need the
            // write region to finish and unlock.
            if (!strict) ReadUnlockTable();
            // With a LockRetryCount of 3 the fourth failure raises the error, after three waits.
            if (++failures > Settings.LockRetryCount) RaiseError(VANTOR_RECLOCKFAILED);
            // This thread's own waiting write ends may be what holds the other user up, so they
            // are finished before the first sleep.
            if (failures == 1) TDelayedWriteEnds::FinishAll();
            Sleep(static_cast<DWord>(Settings.LockWaitTime));
            // ReadLockTable stands first because it must run in each round. The other way round, a
            // change found earlier would skip the call and with it the lock.
            if (!strict) changed = ReadLockTable() || changed;
        }
    }
    fRecordLocks.insert(n);
    fTransactionRecordLocks.erase(n);
    return changed;
}

// Inside a transaction the lock stays in the file and the record moves to fTransactionRecordLocks,
// since other users must not edit it until the commit or rollback. Unlocking a record that is kept
// already changes nothing.
void TDataTable::UnlockRecord(Integer n) {
    if (fTableLocked || fTableLockKept) return;
    if (n == 0 || (!fRecordLocks.count(n) && !fTransactionRecordLocks.count(n)))
        RaiseError(VANTOR_UNLOCKFAILED);
    if (fInTransaction) {
        if (fRecordLocks.erase(n)) fTransactionRecordLocks.insert(n);
        return;
    }
    if (!fDataFile->UnlockRecord(n)) RaiseError(VANTOR_UNLOCKFAILED);
    fRecordLocks.erase(n);
    fTransactionRecordLocks.erase(n);
}

// Works on a copy of the numbers, because UnlockRecord erases from the set. Called with
// transactionLocks after fInTransaction is cleared, it really releases the locks. While the flag
// is set they remain kept.
void TDataTable::UnlockAll(bool transactionLocks) {
    const std::set<Integer>& set = transactionLocks ? fTransactionRecordLocks : fRecordLocks;
    // Highest record numbers first: their locks lie lowest in the file, and releasing in ascending file
    // order finds each lock at the head of the system's list of the file's locks, instead of walking
    // the whole list for every record a long transaction locked.
    for (Integer n : std::vector<Integer>(set.rbegin(), set.rend()))
        UnlockRecord(n);
    if (transactionLocks ? fTableLockKept : fTableLocked) UnlockTable();
}

// Refused while record locks are held, including those kept for the transaction. A table lock kept
// from earlier in the transaction is taken up again without a new lock in the file.
bool TDataTable::LockTable() {
    EndDelayedWrite();
    if (fTableLocked || !fRecordLocks.empty() || !fTransactionRecordLocks.empty()) RaiseError(VANTOR_LOCKED);
    bool changed = false;
    if (!fTableLockKept) {
        Integer failures = 0;
        while (!fDataFile->LockTable()) {
            if (++failures > Settings.LockRetryCount) RaiseError(VANTOR_LOCKED);
            if (failures == 1) TDelayedWriteEnds::FinishAll();
            Sleep(static_cast<DWord>(Settings.LockWaitTime));
        }
        // With any part of the lock entry held, the changes were looked for when that part was
        // taken.
        if (fLockEntry && fLockEntry->LockState() == 0) changed = PerformChangeDetection();
    }
    fTableLocked = true;
    return changed;
}

// LockTable with one attempt: it returns false where the other waits or raises an error, and
// reports a change through changed.
bool TDataTable::TryLockTable(bool& changed) {
    EndDelayedWrite();
    changed = false;
    if (fTableLocked || !fRecordLocks.empty() || !fTransactionRecordLocks.empty()) return false;
    if (!fTableLockKept) {
        if (!fDataFile->LockTable()) return false;
        if (fLockEntry && fLockEntry->LockState() == 0) changed = PerformChangeDetection();
    }
    fTableLocked = true;
    return true;
}

// In a transaction the lock is marked as kept and stays in the file until UnlockAll releases it at
// the end.
void TDataTable::UnlockTable() {
    if (!fTableLocked && !fTableLockKept) RaiseError(VANTOR_UNLOCKFAILED);
    if (fInTransaction) {
        fTableLocked = false;
        fTableLockKept = true;
        return;
    }
    if (!fDataFile->UnlockTable()) RaiseError(VANTOR_UNLOCKFAILED);
    fTableLocked = fTableLockKept = false;
}

// Numbers run from 1 to MaxSemaphoreCount. A wrong number or a semaphore that stays taken gives
// false, not an error.
bool TDataTable::LockSemaphore(Integer s) {
    if (s < 1 || s > TableEngine().MaxSemaphoreCount) return false;
    Integer failures = 0;
    while (!fDataFile->LockSemaphore(s)) {
        if (++failures > Settings.LockRetryCount) return false;
        if (failures == 1) TDelayedWriteEnds::FinishAll();
        Sleep(static_cast<DWord>(Settings.LockWaitTime));
    }
    fSemaphores.insert(s);
    return true;
}

bool TDataTable::UnlockSemaphore(Integer s) {
    if (s < 1 || s > TableEngine().MaxSemaphoreCount || !fDataFile->UnlockSemaphore(s)) return false;
    fSemaphores.erase(s);
    return true;
}

void TDataTable::UnlockAllSemaphores() {
    for (Integer s : std::vector<Integer>(fSemaphores.begin(), fSemaphores.end()))
        UnlockSemaphore(s);
    // Numbers whose release failed are still in the set at this point and are dropped as well.
    fSemaphores.clear();
}

// --- Transactions ----------------------------------------------------------------------------------

void TDataTable::StartTransaction(bool restricted) {
    EndDelayedWrite();
    if (fReadOnly || fInTransaction) return;
    // Earlier changes are written out first, because a rollback throws away the buffers and would
    // lose them along with its own.
    if (fExclusive) FlushBuffers(false, false, false, false);
    fRestrictedTransaction = restricted;
    if (fLockEntry) {
        if (restricted) {
            if (fLockEntry->TransLock()) PerformChangeDetection();
        } else {
            fLockEntry->SetStateBit(TableTransLocked, true);
            PerformChangeDetection();
        }
    }
    // Set last, as the flush above would otherwise take the transaction's way and write nothing.
    fInTransaction = true;
}

void TDataTable::CommitTransaction(bool forceFlush, bool endTransaction) {
    EndDelayedWrite();
    if (fReadOnly || !fInTransaction) return;
    // A commit that failed part-way has handed some of the transaction's buffers to the files and left
    // them clean: only a rollback may follow it.
    if (fCommitFailed) RaiseError(VANTOR_WRITEERR);
    // FlushBuffers merely stamps headers while this flag is set, so it must be cleared for the
    // changes to be written.
    fInTransaction = false;
    if (fRestrictedTransaction && fLockEntry) {
        try {
            fLockEntry->WriteLock(false);
        } catch (...) {
            fInTransaction = true; // the transaction stays open with its changes
            throw;
        }
        try {
            FlushBuffers(endTransaction, false, false, false, forceFlush);
        } catch (...) {
            // Released directly, since a flush that failed has left no waiting end for
            // UnlockWriteRegion to attach the release to.
            fLockEntry->WriteUnlock(false);
            fInTransaction = fCommitFailed = true; // the caller's rollback ends it
            throw;
        }
        // The transaction byte is left out because the restricted transaction took it at its
        // start, and TransUnlock gives it back below.
        UnlockWriteRegion(false);
        if (endTransaction) fLockEntry->TransUnlock();
    } else {
        try {
            FlushBuffers(endTransaction, false, false, false, forceFlush);
        } catch (...) {
            fInTransaction = fCommitFailed = true;
            throw;
        }
    }
    // Set again before UnlockAll, so that with the transaction going on its record and table locks
    // stay kept.
    if (!endTransaction) fInTransaction = true;
    UnlockAll(true);
}

// Drops the changed buffers unwritten and reads headers and index definitions again from the
// files. The flag is cleared first so that UnlockAll releases the locks and does not keep them.
void TDataTable::RollbackTransaction() {
    EndDelayedWrite();
    if (fReadOnly || !fInTransaction) return;
    fInTransaction = fCommitFailed = false;
    FreeBuffers(true, true, true);
    UnlockAll(true);
    if (fRestrictedTransaction && fLockEntry) fLockEntry->TransUnlock();
}

// --- Buffers ---------------------------------------------------------------------------------------

void TDataTable::FlushBuffers(bool adjust, bool dataHeaderChanged, bool indexHeaderChanged,
                              bool blobHeaderChanged, bool forceFlush) {
    // Writes changed buffers, then headers, of the three files, as one unit where there is a
    // journal. The three flags force a header to be written even if no buffer of its file was
    // changed. In a transaction nothing is written but the stamps are renewed, and the changes
    // wait in the buffers for the commit.
    EndDelayedWrite();
    if (fReadOnly) return;
    if (fInTransaction) {
        UpdateHeaderStamps(dataHeaderChanged, indexHeaderChanged, blobHeaderChanged);
        return;
    }
    const bool flushOS = forceFlush || Settings.ForceBufferFlush;
    // With the journal, what is written below is collected and reaches the files whole at the end (the
    // journal then sees to the flushes as well).
    const bool journaled = Journaled();
    const bool flushNow = flushOS && !journaled;
    if (journaled) fJournal.Begin(flushOS);
    try {
        bool dataHeaderWritten = false;
        if (fDataFile->Opened()) {
            const bool buffers = fDataFile->FlushBuffers(false);
            // The header follows the buffers because a written buffer makes a new header
            // necessary.
            dataHeaderWritten = fDataFile->WriteHeader(dataHeaderChanged || buffers);
            const bool fields = fDataFile->WriteFields();
            if ((buffers || dataHeaderWritten || fields) && flushNow) fDataFile->Flush();
            if (adjust) fDataFile->AdjustBuffers();
        }
        bool otherHeaderWritten = false;
        if (fIndexFile->Opened()) {
            const bool buffers = fIndexFile->FlushBuffers(false);
            const bool header = fIndexFile->WriteHeader(indexHeaderChanged || buffers);
            const bool definitions = fIndexFile->WriteIndexes(false);
            if ((buffers || header || definitions) && flushNow) fIndexFile->Flush();
            if (adjust) fIndexFile->AdjustBuffers();
            otherHeaderWritten = header || definitions;
        }
        if (HasBlobs() && fBlobFile->Opened()) {
            const bool buffers = fBlobFile->FlushBuffers(false);
            const bool header = fBlobFile->WriteHeader(blobHeaderChanged || buffers);
            if ((buffers || header) && flushNow) fBlobFile->Flush();
            if (adjust) fBlobFile->AdjustBuffers();
            otherHeaderWritten = otherHeaderWritten || header;
        }
        // Other processes watch only the data header's stamp.
        if (!dataHeaderWritten && otherHeaderWritten && fDataFile->Opened()) {
            // If just an index page changed, the data header would stay as it was and
            // CheckForChanges in other processes would see nothing, so it is written as well.
            fDataFile->WriteHeader(true);
            if (flushNow) fDataFile->Flush();
        }
        // While write ends may wait, a write under this table's own write region leaves the end of its
        // commit (and the release of the region) for later; one under the database's write lock, which
        // the database releases, ends at once.
        const bool later = journaled && !flushOS && fLockEntry && !fExclusive &&
                           (fLockEntry->LockState() & TableWriteLocked) &&
                           !(fLocks && fLocks->DatabaseWriteLocked()) && TDelayedWriteEnds::Active();
        // A forced commit among several of one transaction leaves its journal's flush and the rest to
        // the joined end, keeping its write region until then (its release waits as above).
        const bool joined = journaled && flushOS && TJoinedCommit::Active() &&
                            !(fLocks && fLocks->DatabaseWriteLocked());
        // True means that the end was left waiting. The table then enters the thread's list, and
        // the next method that calls EndDelayedWrite, or the scope's end, finishes it.
        if (journaled && fJournal.Commit(later, joined)) {
            fEndDelayed = true;
            fJoinedEnd = joined;
            TDelayedWriteEnds::Add(this);
        }
    } catch (...) {
        // A true result from Abandon means that the files may hold part of the write and need
        // recovery, which the next lock or a rollback takes care of.
        if (journaled && fJournal.Abandon()) fUnfinishedWrite = true;
        throw;
    }
}

void TDataTable::UpdateHeaderStamps(bool data, bool index, bool blob) {
    if (data && fDataFile->Opened()) fDataFile->UpdateHeaderStamp();
    if (index && fIndexFile->Opened()) fIndexFile->UpdateHeaderStamp();
    if (blob && HasBlobs() && fBlobFile->Opened()) fBlobFile->UpdateHeaderStamp();
}

// Drops the buffers of the open files without writing them, so changes not yet flushed are lost.
// Definitions are reloaded on request only, since a change of records leaves them alone.
void TDataTable::FreeBuffers(bool adjust, bool rereadHeaders, bool reloadIndexDefinitions) {
    EndDelayedWrite();
    if (rereadHeaders && fUnfinishedWrite) {
        // A write that failed after its journal was complete is finished first, so that what is read
        // again is a whole table; should that fail too, the next lock tries again.
        try {
            RecoverInterruptedWrite();
            fUnfinishedWrite = false;
        } catch (...) {
        }
    }
    if (fDataFile->Opened()) {
        fDataFile->FreeBuffers();
        if (adjust) fDataFile->AdjustBuffers();
        if (rereadHeaders) fDataFile->ReadHeader();
    }
    if (fIndexFile->Opened()) {
        fIndexFile->FreeBuffers();
        if (adjust) fIndexFile->AdjustBuffers();
        if (rereadHeaders) fIndexFile->ReadHeader();
        if (reloadIndexDefinitions) fIndexFile->ReadIndexes();
    }
    if (HasBlobs() && fBlobFile->Opened()) {
        fBlobFile->FreeBuffers();
        if (adjust) fBlobFile->AdjustBuffers();
        if (rereadHeaders) fBlobFile->ReadHeader();
    }
}

void TDataTable::FlushOSBuffers() {
    EndDelayedWrite();
    // With ForceBufferFlush on, each write has already been flushed and there is nothing to do.
    if (fReadOnly || Settings.ForceBufferFlush) return;
    fDataFile->Flush();
    fIndexFile->Flush();
    if (HasBlobs()) fBlobFile->Flush();
}

// --- Records, pages, blocks ------------------------------------------------------------------------

bool TDataTable::LazyChangeCheck() {
    EndDelayedWrite();
    return !Settings.StrictChangeDetection && ReadLockTable();
}

// True lets the fetch go on, false tells the caller that the table changed and that it must start
// again.
bool TDataTable::ReadLockForMiss(TDataCursor*) {
    EndDelayedWrite();
    return !LazyChangeCheck();
}

// A block beyond the next one to append is never fetched, so that a damaged link cannot lead outside
// the file; an append by a reader that holds no lock first looks for other writers' changes.
bool TDataTable::MayFetch(const TBufferedFile& file, Integer number) const {
    // With 10 blocks used, the numbers 1 to 11 pass, 11 being the next to append, while 0 and 12
    // are refused.
    const Integer used = file.GetIOBlocksUsed();
    if (number < 1 || number > used + 1) return false;
    return true;
}

// A false result with a null record means that the table changed and the caller should try again.
// A number outside the file raises an error instead.
bool TDataTable::GetRecord(TDataCursor* cursor, Integer number, bool readAhead, Byte direction,
                           TRecord*& record) {
    record = nullptr;
    if (number == fDataFile->GetIOBlocksUsed() + 1 && LazyChangeCheck()) return false;
    if (!MayFetch(*fDataFile, number)) fDataFile->CorruptError();
    TBuffer* buffer = nullptr;
    const bool result = fDataFile->GetBuffer(cursor, 0, number, readAhead, direction, buffer);
    record = static_cast<TRecord*>(buffer);
    return result;
}

// Sets first even for an empty batch. On false nothing was appended, and anything the caller
// derived from first must be worked out anew, as another writer may have added records.
bool TDataTable::AppendNewRecords(const Byte* const* images, Integer count, Integer& first) {
    first = fDataFile->GetIOBlocksUsed() + 1;
    if (count <= 0) return true;
    if (LazyChangeCheck()) return false;
    first = fDataFile->AppendBlocks(images, count);
    return true;
}

std::unique_ptr<TRecord> TDataTable::CreateRecord() {
    return std::make_unique<TRecord>(fDataFile.get());
}

bool TDataTable::GetPage(TDataCursor* cursor, Byte kind, Integer number, TPage*& page) {
    page = nullptr;
    if (number == fIndexFile->GetIOBlocksUsed() + 1 && LazyChangeCheck()) return false;
    if (!MayFetch(*fIndexFile, number)) fIndexFile->CorruptError();
    TBuffer* buffer = nullptr;
    const bool result = fIndexFile->GetBuffer(cursor, kind, number, false, 0, buffer);
    page = static_cast<TPage*>(buffer);
    // A page that holds keys of another index (a damaged child or sibling number leads there) is not read
    // with this index's key layout.
    if (page && page->GetNumberOfKeys() > 0 && !page->LaidOutFor(fIndexFile->SlotForKind(kind))) {
        // The reference goes back before the error is raised, or the page would stay held.
        PutPage(page);
        page = nullptr;
        fIndexFile->CorruptError();
    }
    return result;
}

std::unique_ptr<TPage> TDataTable::CreatePage(Byte kind) {
    auto page = std::make_unique<TPage>(fIndexFile.get());
    page->Initialize(kind);
    return page;
}

bool TDataTable::GetBlock(TDataCursor* cursor, Integer number, bool readAhead, Byte direction,
                          TBlock*& block) {
    block = nullptr;
    // A block asked of a table without an open BLOB file can only come from a damaged reference.
    if (!HasBlobs() || !fBlobFile->Opened()) RaiseError(VANTOR_MEMOCORRUPT);
    if (number == fBlobFile->GetIOBlocksUsed() + 1 && LazyChangeCheck()) return false;
    if (!MayFetch(*fBlobFile, number)) fBlobFile->CorruptError();
    TBuffer* buffer = nullptr;
    const bool result = fBlobFile->GetBuffer(cursor, 0, number, readAhead, direction, buffer);
    block = static_cast<TBlock*>(buffer);
    return result;
}

// Tries twice, because the first attempt may fail just for having found another process's change
// and dropped the buffers. A second failure is taken as damage. The caller must hand the record
// back with PutRecord.
TRecord* TDataTable::FetchRecord(Integer number) {
    TRecord* record = nullptr;
    if (!GetRecord(nullptr, number, false, 0, record) && !GetRecord(nullptr, number, false, 0, record))
        RaiseError(VANTOR_FILECORRUPT);
    return record;
}

// Tries twice for the same reason as FetchRecord. The page goes back with PutPage.
TPage* TDataTable::FetchPage(Byte kind, Integer number) {
    TPage* page = nullptr;
    if (!GetPage(nullptr, kind, number, page) && !GetPage(nullptr, kind, number, page))
        RaiseError(VANTOR_INDEXCORRUPT);
    return page;
}

// Tries twice as well. The block goes back with PutBlock.
TBlock* TDataTable::FetchBlock(Integer number) {
    TBlock* block = nullptr;
    if (!GetBlock(nullptr, number, false, 0, block) && !GetBlock(nullptr, number, false, 0, block))
        RaiseError(VANTOR_MEMOCORRUPT);
    return block;
}

// Takes the head of the chain of free records, or the next number at the end of the file when the
// chain is empty. If the head is 7 and its link is 3, 7 is returned and 3 becomes the head. The
// record itself still has the status RecordFree, and the caller writes over it.
Integer TDataTable::AllocateRecordNumber() {
    const Integer head = fDataFile->GetFreeChainHead();
    if (head == 0) return fDataFile->GetNextFreeRecordNumber();
    TRecord* record = FetchRecord(head);
    const Byte status = record->GetStatus();
    const Integer next = record->GetNextFreeNumber();
    PutRecord(record);
    // Checked before the header moves on: a damaged link would otherwise hand out a record in use.
    // A link of 0 is valid and ends the chain.
    if (status != RecordFree || next < 0 || next > fDataFile->GetPhysicalRecords() || next == head)
        RaiseError(VANTOR_FILECORRUPT);
    fDataFile->SetNextFreeRecordNumber(next);
    return head;
}

// The record becomes the new head and points to the old one: with head 3, releasing 7 links 7 to 3
// and sets the head to 7. Without freeChain it is only marked free and its number is not handed
// out again from the chain.
void TDataTable::ReleaseRecordNumber(Integer n, bool freeChain) {
    TRecord* record = FetchRecord(n);
    record->SetStatus(RecordFree);
    if (freeChain) record->SetNextFreeNumber(fDataFile->GetFreeChainHead());
    PutRecord(record);
    if (freeChain) fDataFile->SetNextFreeRecordNumber(n);
}

// Free pages are linked through their right number. Unlike a record, a page taken from the end of
// the file is also fetched and initialized here, so the caller gets an empty page of its kind in
// both cases.
Integer TDataTable::AllocatePageNumber(Byte kind) {
    const Integer head = fIndexFile->GetFreeChainHead();
    const Integer n = head != 0 ? head : fIndexFile->GetNextFreePageNumber();
    TPage* page = FetchPage(kind, n);
    if (head != 0) {
        const Integer next = page->GetRightNumber();
        // A free page has no keys, so one with keys is in use and the chain is damaged.
        if (page->GetNumberOfKeys() != 0 || !ValidPageNumber(fIndexFile->Header(), next) || next == head) {
            PutPage(page);
            RaiseError(VANTOR_INDEXCORRUPT);
        }
        fIndexFile->SetNextFreePageNumber(next);
    }
    page->Initialize(kind);
    page->SetDirty(true);
    PutPage(page);
    return n;
}

// The key count of 0 is what AllocatePageNumber later checks to know the page as free.
void TDataTable::ReleasePageNumber(Byte kind, Integer n) {
    TPage* page = FetchPage(kind, n);
    page->SetNumberOfKeys(0);
    page->SetRightNumber(fIndexFile->GetFreeChainHead());
    page->SetDirty(true);
    PutPage(page);
    fIndexFile->SetNextFreePageNumber(n);
}

// Free blocks are linked through their next number, and the same link that chains the blocks of a
// value serves here. Number 0 passes CheckBlockNumber and stands for the end of the chain.
Integer TDataTable::AllocateBlockNumber() {
    const Integer head = fBlobFile->GetFreeChainHead();
    if (head == 0) return fBlobFile->GetNextFreeBlockNumber();
    TBlock* block = FetchBlock(head);
    const Integer next = block->GetNextNumber();
    if (!fBlobFile->CheckBlockNumber(next) || next == head) {
        PutBlock(block);
        RaiseError(VANTOR_MEMOCORRUPT);
    }
    fBlobFile->SetNextFreeBlockNumber(next);
    // Clears the old link, which still leads into the free chain.
    block->Initialize(0);
    block->SetDirty(true);
    PutBlock(block);
    return head;
}

// Writes a value over the chain that starts at firstBlock, or into new blocks if that is 0, and
// returns the first block. With 500 bytes to a block, 1200 bytes take three blocks of 500, 500 and
// 200. An old chain of five gives its last two back, and one of two gets a third allocated. An
// empty value still takes one block.
Integer TDataTable::WriteBlobValue(Integer firstBlock, Integer signature, const Byte* data, Integer length) {
    if (length < 0) RaiseError(VANTOR_INVALIDBLOBLEN);
    if (firstBlock != 0 && !fBlobFile->CheckBlockNumber(firstBlock)) RaiseError(VANTOR_MEMOCORRUPT);
    const Integer first = firstBlock != 0 ? firstBlock : AllocateBlockNumber();
    bool reusing = firstBlock != 0;
    Integer previous = 0, current = first, offset = 0;
    for (Integer steps = 0;; ++steps) {
        // Bounds the walk by the blocks in the file plus those the value needs, so a chain that
        // runs in a circle ends in an error and not in an endless loop.
        if (steps >
            fBlobFile->GetIOBlocksUsed() + 1 + length / std::max(1, fBlobFile->BlockSize() - BlockHeaderSize))
            RaiseError(VANTOR_MEMOCORRUPT);
        TBlock* block = FetchBlock(current);
        if (reusing && previous != 0 && block->GetPrevNumber() != previous) {
            // The old chain does not lead back here: its link cannot be trusted with new data.
            PutBlock(block);
            RaiseError(VANTOR_MEMOCORRUPT);
        }
        // Read before the block gets its new link, as this is the only way to the rest of the old
        // chain.
        const Integer oldNext = reusing ? block->GetNextNumber() : 0;
        const Integer chunk = std::min(block->Capacity(), length - offset);
        block->PutBlockData(0, chunk, data + offset);
        block->SetPrevNumber(previous);
        // The first block alone carries the signature and the total length. The others get 0,
        // which also clears what a reused block held.
        block->SetSignature(previous == 0 ? signature : 0);
        block->SetTotalLength(previous == 0 ? length : 0);
        offset += chunk;
        if (offset >= length) {
            block->SetNextNumber(0);
            PutBlock(block);
            // Blocks of the old, longer chain that are no longer needed go to the free chain.
            if (oldNext != 0 && fBlobFile->CheckBlockNumber(oldNext) && oldNext != current)
                FreeBlobValue(oldNext);
            return first;
        }
        Integer next;
        if (reusing && oldNext != 0) {
            if (!fBlobFile->CheckBlockNumber(oldNext) || oldNext == current) {
                PutBlock(block);
                RaiseError(VANTOR_MEMOCORRUPT);
            }
            next = oldNext;
        } else {
            // From here on blocks are newly allocated, so their links and back links are not taken
            // for parts of the old chain.
            reusing = false;
            PutBlock(block); // the next block may be appended; keep no reference across it
            next = AllocateBlockNumber();
            block = FetchBlock(current);
        }
        block->SetNextNumber(next);
        PutBlock(block);
        previous = current;
        current = next;
    }
}

// Follows the chain from firstBlock and accepts it only if back links, signature and lengths
// agree. Otherwise it raises an error and returns no partial value. Number 0 stands for no value
// and gives an empty result.
std::vector<Byte> TDataTable::ReadBlobValue(Integer firstBlock, Integer signature) {
    std::vector<Byte> value;
    if (firstBlock == 0) return value;
    if (!fBlobFile->CheckBlockNumber(firstBlock)) RaiseError(VANTOR_MEMOCORRUPT);
    const Integer used = fBlobFile->GetIOBlocksUsed();
    Integer current = firstBlock, previous = 0, total = 0;
    for (Integer steps = 0; current != 0; ++steps) {
        // A chain cannot have more blocks than the file, so a longer walk means a circle.
        if (steps >= used) RaiseError(VANTOR_MEMOCORRUPT);
        TBlock* block = FetchBlock(current);
        bool sound = block->GetPrevNumber() == previous;
        if (previous == 0) {
            // Checked against what the file could hold before memory is reserved: with 10 blocks
            // of 500 bytes, a total above 5000 is damage.
            total = block->GetTotalLength();
            sound = sound && block->GetSignature() == signature && total >= 0 &&
                    Int64(total) <= Int64(used) * block->Capacity();
            if (sound) value.reserve(static_cast<std::size_t>(total));
        }
        const Integer length = block->GetLength();
        // Prevents a block from adding more than the total promises, and value is not extended
        // unless this holds.
        sound = sound && Int64(value.size()) + length <= total;
        if (sound) {
            value.resize(value.size() + static_cast<std::size_t>(length));
            block->GetBlockData(0, length, value.data() + value.size() - length);
        }
        const Integer next = block->GetNextNumber();
        // Handed back before the checks raise an error, so that no reference stays behind.
        PutBlock(block);
        if (!sound || !fBlobFile->CheckBlockNumber(next)) RaiseError(VANTOR_MEMOCORRUPT);
        previous = current;
        current = next;
    }
    // Catches a chain that ends too early, which the checks in the loop let through.
    if (static_cast<Integer>(value.size()) != total) RaiseError(VANTOR_MEMOCORRUPT);
    return value;
}

// Puts the whole chain in front of the free chain by changing its last block and the header. A
// value in blocks 4 and 9 with free head 2 gives 4, 9, 2. The header is set last, after the walk
// has shown the chain to be whole.
void TDataTable::FreeBlobValue(Integer firstBlock) {
    if (firstBlock == 0) return;
    const Integer used = fBlobFile->GetIOBlocksUsed();
    Integer current = firstBlock;
    for (Integer steps = 0;; ++steps) {
        if (steps >= used || !fBlobFile->CheckBlockNumber(current) || current == 0)
            RaiseError(VANTOR_MEMOCORRUPT);
        TBlock* block = FetchBlock(current);
        const Integer next = block->GetNextNumber();
        if (next == 0) {
            block->SetNextNumber(fBlobFile->GetFreeChainHead());
            PutBlock(block);
            break;
        }
        PutBlock(block);
        current = next;
    }
    fBlobFile->SetNextFreeBlockNumber(firstBlock);
}

// --- Headers ---------------------------------------------------------------------------------------

void TDataTable::ReadHeaders() {
    EndDelayedWrite();
    fDataFile->ReadHeader();
    fIndexFile->ReadHeader();
    if (HasBlobs()) fBlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
    EndDelayedWrite();
    fDataFile->CheckHeader();
    // An index file that was just made anew in place of a missing one is left out of this check.
    if (!fIndexMissing) fIndexFile->CheckHeader();
    if (HasBlobs()) fBlobFile->CheckHeader();
}

void TDataTable::RepairHeaders(const std::function<void(const AnsiString&)>& log, bool verifyOnly,
                               bool& dataOk, bool& indexOk, bool& blobOk) {
    EndDelayedWrite();
    // The three files are gone through whatever the others report, so the log covers them all. A
    // table without BLOB fields counts as sound in blobOk.
    dataOk = fDataFile->RepairHeader(log, verifyOnly);
    indexOk = fIndexFile->RepairHeader(log, verifyOnly);
    blobOk = !HasBlobs() || fBlobFile->RepairHeader(log, verifyOnly);
}

void TDataTable::ClearHeaders() {
    EndDelayedWrite();
    if (fDataFile->Opened()) fDataFile->ClearHeader();
    if (fIndexFile->Opened()) fIndexFile->ClearHeader();
    if (HasBlobs() && fBlobFile->Opened()) fBlobFile->ClearHeader();
}

// --- Password and cipher ---------------------------------------------------------------------------

TMD5Digest TDataTable::GetDigestForPassword(const AnsiString& password) {
    TDataEngine& e = TableEngine();
    TMD5Digest check = MD5String(password);
    TCipherData cipher;
    e.CryptoInit(check.data(), static_cast<Integer>(check.size()), cipher);
    e.Encrypt(cipher, check.data(), static_cast<Integer>(check.size()));
    e.CryptoReset(cipher);
    return check;
}

// Sets up the cipher with the password's digest as key, after releasing one set up before.
void TDataTable::SetPassword(const AnsiString& password) {
    TDataEngine& e = TableEngine();
    if (fHasCipher) e.CryptoReset(fCipher);
    fPassword = password;
    const TMD5Digest digest = MD5String(password);
    e.CryptoInit(digest.data(), static_cast<Integer>(digest.size()), fCipher);
    fHasCipher = true;
}

// Looks for the password that belongs to the header's check: the one in use, then the known ones,
// then what the user enters. passwordCheck must point to as many bytes as a digest has. On return
// the fitting cipher is in place, and otherwise an error is raised.
void TDataTable::VerifyDigest(const Byte* passwordCheck) {
    auto fits = [passwordCheck](const AnsiString& password) {
        const TMD5Digest check = GetDigestForPassword(password);
        return std::equal(check.begin(), check.end(), passwordCheck);
    };
    if (fHasCipher && fits(fPassword)) return;
    for (const AnsiString& password : Settings.Passwords)
        if (fits(password)) {
            SetPassword(password);
            return;
        }
    AnsiString offered;
    // Asks again after a wrong password, without limit, until the handler returns false.
    while (Settings.AskForPassword && Settings.AskForPassword(offered)) {
        if (fits(offered)) {
            // Remembered, so that the next table with this password opens without asking.
            Settings.Passwords.push_back(offered);
            SetPassword(offered);
            return;
        }
    }
    RaiseError(VANTOR_NOTSUFFTABLERIGHTS);
}

// Works in place and leaves the bytes alone if there is no cipher or the header does not mark the
// table as encrypted. Decrypt goes by the same condition, so the two stay in step.
void TDataTable::Encrypt(void* bytes, Integer count) {
    if (fHasCipher && fDataFile->GetEncrypted()) TableEngine().Encrypt(fCipher, bytes, count);
}

void TDataTable::Decrypt(void* bytes, Integer count) {
    if (Enciphered()) TableEngine().Decrypt(fCipher, bytes, count);
}

bool TDataTable::Enciphered() const {
    return fHasCipher && fDataFile->GetEncrypted();
}
