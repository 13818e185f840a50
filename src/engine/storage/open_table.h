#pragma once
// The shared open table: one object per table and open database, shared by the table's cursors. It owns
// the table's data, index and BLOB files with their caches and its entry in the database's lock file;
// it opens, creates, closes, deletes and empties the three files together, detects the changes of other
// processes through the data header's update stamp, keeps the record, table and semaphore locks it
// holds, keeps changes in the caches during a transaction, and flushes them at the end of each change.

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/lock_file.h"
#include "engine/storage/table_journal.h"

// What a table takes from its session and database.
struct TTableSettings {
    Integer LockRetryCount = 15;
    Integer LockWaitTime = 100;
    bool ForceBufferFlush = false;
    bool StrictChangeDetection = false;
    bool KeepTablesOpen = false;
    // Passwords known to the session; AskForPassword may supply one more (true) or give up (false).
    std::vector<AnsiString> Passwords;
    std::function<bool(AnsiString& password)> AskForPassword;
};

// What CreateTable writes.
struct TTableStructure {
    Cardinal LocaleID = 0;
    Word UserMajorVersion = 0;
    Word UserMinorVersion = 0;
    bool Encrypted = false;
    AnsiString Password;
    AnsiString Description;
    Integer IndexPageSize = 4096;
    Integer BlobBlockSize = 512;
    Integer LastAutoIncValue = 0;
    std::vector<TFieldDefinition> Fields;
    // Slot 0 (primary, the automatic primary index when empty), then the secondary indexes.
    std::vector<TIndexDefinition> Indexes;
    TIndexDefinition FullTextIndex = MakeFullTextIndex();
};

class TDataTable;

// While one lives on a thread, the ends of the thread's table writes wait for it: a write that commits
// writes its journal and its data header, whose stamp tells other users that the table changed (so that
// they wait for the write region before they read it again), and leaves its other file writes, the
// emptying of its journal and the release of its write region for later. These follow when the last one
// on the thread ends or FinishAll is called, and before anything else the table does. A server's
// connection thread answers in between: the write is decided once its journal is complete, and the
// client's next request finds it ended. A thread that finds a lock taken ends its waiting writes before
// it waits for the lock, so that it never holds a write region while it waits for a user who may be
// waiting for that region.
class TDelayedWriteEnds {
public:
    TDelayedWriteEnds();
    ~TDelayedWriteEnds();
    TDelayedWriteEnds(const TDelayedWriteEnds&) = delete;
    TDelayedWriteEnds& operator=(const TDelayedWriteEnds&) = delete;

    static bool Active();
    // Ends every write of this thread that waits.
    static void FinishAll() noexcept;

private:
    friend class TDataTable;
    static void Add(TDataTable* table);
    static void Remove(TDataTable* table);
};

// While one lives on a thread, the forced commits of the thread's tables (those of one transaction over
// several tables) wait for each other: each writes its journal and keeps its write region, and Finish
// flushes all the journals with one wait on the disk, writes every table's files, flushes them all with
// one more and empties the journals, then releases the regions. A table needs one journal step and one
// file step as alone, and the tables share them. The order within each table stays: its journal on the
// disk before its files are written over, its files on the disk before its journal is emptied. A commit
// that waits is also ended alone, as a waiting write end is (TDelayedWriteEnds), wherever this thread
// would otherwise wait for a lock or use the table; so does the scope's end when Finish was not reached.
class TJoinedCommit {
public:
    TJoinedCommit();
    ~TJoinedCommit();
    TJoinedCommit(const TJoinedCommit&) = delete;
    TJoinedCommit& operator=(const TJoinedCommit&) = delete;

    static bool Active();
    // Ends the commits that wait; a failure is raised once every table's write region is released,
    // with the journals left for recovery (the tables' next locks see to it).
    void Finish();
};

class TDataTable : public TBufferedFileOwner {
    friend class TJoinedCommit;

public:
    // locks is the database's lock file (none for a database without one); folder the database folder.
    // inMemory: the database is the in-memory one, whose files live in the engine's registry.
    TDataTable(TDataDirectoryLocks* locks, const AnsiString& folder, const AnsiString& databaseName,
               const AnsiString& tableName, bool exclusive = false, bool readOnly = false,
               bool temporary = false, bool inMemory = false);
    ~TDataTable() override;
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    TTableSettings Settings;

    // --- Names, flags, use counts --------------------------------------------------------------------
    const AnsiString& TableName() const { return fTableName; }
    const AnsiString& GetProperTableName() const { return fProperName.empty() ? fTableName : fProperName; }
    void SetProperTableName(const AnsiString& name) { fProperName = name; }
    bool Opened() const { return fOpened; }
    bool Exclusive() const { return fExclusive; }
    bool ReadOnly() const { return fReadOnly; }
    bool ReadOnlyAttribute() const { return fReadOnlyAttribute; }
    bool Temporary() const { return fTemporary; }
    bool Written() const { return fWritten; }

    // What the buffered files ask of their table.
    AnsiString GetTableName() const override { return GetProperTableName(); }
    AnsiString GetProperDataDirectoryName() const override { return fDatabaseName; }
    bool InTransaction() const override { return fInTransaction; }
    bool WrittenSinceOpen() const override { return fWritten; }
    void MarkWritten() override { fWritten = true; }
    bool ForceBufferFlush() const override { return Settings.ForceBufferFlush; }
    bool ReadLockForMiss(TDataCursor* cursor) override;
    bool JournalWrite(TBufferedFile& file, Int64 offset, const void* bytes, Integer count) override {
        return fJournal.Take(file, offset, bytes, count);
    }
    Byte* JournalSpace(TBufferedFile& file, Int64 offset, Integer count) override {
        return fJournal.Space(file, offset, count);
    }
    bool JournalTakesStretches() override { return fJournal.TakesStretches(); }
    void JournalStretch(Integer from, Integer to) override { fJournal.AddStretch(from, to); }
    bool WritesOnlyAtFlush() const override { return Journaled(); }

    // Ends the last write now if its end waits (see TDelayedWriteEnds).
    void EndDelayedWrite();
    bool WriteEndDelayed() const { return fEndDelayed; }

    // The table's writes go through its journal: a table on disk that is neither temporary nor read-only.
    bool Journaled() const { return !fInMemory && !fTemporary && !fReadOnly; }
    // Finishes (or undoes) a write that its writer left unfinished, taking the table's write region for
    // it unless the table is held already. True when the table's files changed.
    bool RecoverInterruptedWrite();
    TTableJournal& Journal() { return fJournal; }
    // The journaled table's caches hold more than twice what they are sized for: changes kept in memory
    // (an exclusive table's, which its cache may not write alone) are due to be written.
    bool CachesOutgrown() const;

    // Where header repairs report their findings (the cursor's log).
    std::function<void(TDataCursor* cursor, const AnsiString& text)> OnLog;
    void Log(TDataCursor* cursor, const AnsiString& text) const {
        if (OnLog) OnLog(cursor, text);
    }
    bool IndexMissing() const { return fIndexMissing; }
    TDataTableLocks* LockEntry() const { return fLockEntry; }
    Integer UseCount() const { return fUseCount; }
    void IncUseCount() { ++fUseCount; }
    void DecUseCount() { fUseCount = static_cast<SmallInt>(fUseCount > 0 ? fUseCount - 1 : 0); }

    TDataFile& DataFile() { return *fDataFile; }
    TIndexFile& IndexFile() { return *fIndexFile; }
    TBlobFile& BlobFile() { return *fBlobFile; }
    bool HasBlobs() const { return fDataFile->GetBlobFieldCount() > 0; }

    // --- Lifetime ------------------------------------------------------------------------------------
    void AssignTableParams();
    // Opens the three files (a missing or unreadable index file is replaced by an empty one and noted),
    // takes the lock entry, and reads (and, when asked, checks) the headers under the read lock. Every
    // open refuses headers whose structure or counters are unsound, except an open for repair.
    void OpenTable(bool keepUseCount = false, bool checkHeaders = false, bool forRepair = false);
    void CloseTable(bool discardTemporaryBuffers = false, bool keepUseCount = false);
    void CreateTable(const TTableStructure& structure);
    void DeleteTable();
    void RenameTable(const AnsiString& newName, bool toBackupNames);
    void EmptyTable();
    void EmptyIndex();
    // Copies the index file, flushed, to the folder under the table's name with the index backup
    // extension; the restore copies it back (unless skipCopy), rereads the index header and definitions,
    // then deletes the backup or, when it lies in another folder, moves it into the table's own.
    void InternalBackupIndex(const AnsiString& folder);
    void InternalRestoreIndex(const AnsiString& folder, bool skipCopy, bool deleteBackup);

    // --- Change detection and table locks ------------------------------------------------------------
    bool PerformChangeDetection();
    Cardinal GetLastDataUpdateStamp() const { return fDataFile->Header().UpdateStamp; }
    Integer GetLastIndexUpdateStamp() const { return fIndexFile->Header().UpdateStamp; }
    // Counts the changes of any index's keys made through this process, so that a writer can tell
    // whether anything (a trigger, another cursor) changed the keys between two moments.
    Cardinal KeyChanges = 0;
    Cardinal GetLastBlobUpdateStamp() const { return HasBlobs() ? fBlobFile->Header().UpdateStamp : 0; }
    bool ReadLockTable();
    void ReadUnlockTable();
    bool WriteLockTable();
    void WriteUnlockTable();
    // Before a cache miss: unless change detection is strict, take the read lock; true when that found
    // the table changed (the caches are dropped then).
    bool LazyChangeCheck();
    // The block numbers a table may fetch: those in use, and the next one for a writer to append.
    bool MayFetch(const TBufferedFile& file, Integer number) const;

    // --- Record, table and semaphore locks -----------------------------------------------------------
    bool LockRecord(Integer n);
    void UnlockRecord(Integer n);
    void UnlockAll(bool transactionLocks);
    bool RecordIsLocked(Integer n) const { return n != 0 && fRecordLocks.count(n) != 0; }
    bool CheckForRecordLock(Integer n) const { return fRecordLocks.count(n) != 0; }
    bool CheckForTransactionRecordLock(Integer n) const { return fTransactionRecordLocks.count(n) != 0; }
    bool LockTable();
    // The table lock in one attempt, without waiting: false when this table holds record locks or another
    // process holds a lock in the way. changed tells that the files changed since they were last seen.
    bool TryLockTable(bool& changed);
    void UnlockTable();
    bool TableIsLocked() const { return fTableLocked; }
    bool LockSemaphore(Integer s);
    bool UnlockSemaphore(Integer s);
    void UnlockAllSemaphores();

    // --- Transactions --------------------------------------------------------------------------------
    // restricted: the table takes its own transaction byte; otherwise the database holds the database
    // transaction lock and the table only notes it.
    void StartTransaction(bool restricted = true);
    void CommitTransaction(bool forceFlush = false, bool endTransaction = true);
    void RollbackTransaction();

    // --- Buffers -------------------------------------------------------------------------------------
    void FlushBuffers(bool adjust, bool dataHeaderChanged, bool indexHeaderChanged, bool blobHeaderChanged,
                      bool forceFlush = false);
    void UpdateHeaderStamps(bool data, bool index, bool blob);
    void FreeBuffers(bool adjust, bool rereadHeaders, bool reloadIndexDefinitions);
    void FlushOSBuffers();

    // --- Records, pages, blocks ----------------------------------------------------------------------
    // False (and no buffer) when the lazy change check found the table changed: start again. readAhead
    // with a direction (1 forward, 2 backward) lets a miss read the following blocks in one go.
    bool GetRecord(TDataCursor* cursor, Integer number, bool readAhead, Byte direction, TRecord*& record);
    void PutRecord(TRecord* record) { fDataFile->PutBuffer(record); }
    // Stores count new records after the last one, each from its image, as GetRecord of the next number
    // and a copy of the image would, and gives the number of the first in first. False (nothing stored)
    // as GetRecord when the lazy change check found the table changed.
    bool AppendNewRecords(const Byte* const* images, Integer count, Integer& first);
    std::unique_ptr<TRecord> CreateRecord();
    bool GetPage(TDataCursor* cursor, Byte kind, Integer number, TPage*& page);
    void PutPage(TPage* page) { fIndexFile->PutBuffer(page); }
    std::unique_ptr<TPage> CreatePage(Byte kind);
    bool GetBlock(TDataCursor* cursor, Integer number, bool readAhead, Byte direction, TBlock*& block);
    void PutBlock(TBlock* block) { fBlobFile->PutBuffer(block); }

    // Free-slot bookkeeping with the checks that keep a damaged chain from overwriting live data: the
    // slot taken from a free chain must really be free and its link must lie within the file, else the
    // file's corrupt error is raised and nothing changes.
    Integer AllocateRecordNumber();
    // Marks the record deleted and, with freeChain, links it in front of the free chain (a record
    // deleted in a cached-updates table stays out of it and keeps its original number).
    void ReleaseRecordNumber(Integer n, bool freeChain = true);
    Integer AllocatePageNumber(Byte kind);
    void ReleasePageNumber(Byte kind, Integer n);
    Integer AllocateBlockNumber();

    // BLOB chains: WriteBlobValue stores bytes in the chain that starts at firstBlock (0 for a new one),
    // reusing its blocks, taking more from the free chain or the end of the file and freeing the rest,
    // and returns the first block. ReadBlobValue follows a chain, checking links, signature, lengths and
    // the total length. FreeBlobValue links a whole chain into the free chain.
    Integer WriteBlobValue(Integer firstBlock, Integer signature, const Byte* data, Integer length);
    std::vector<Byte> ReadBlobValue(Integer firstBlock, Integer signature);
    void FreeBlobValue(Integer firstBlock);

    // --- Headers -------------------------------------------------------------------------------------
    void ReadHeaders();
    void CheckHeaders();
    // Runs each file's repair (the BLOB result is true without BLOB fields); log receives the findings.
    void RepairHeaders(const std::function<void(const AnsiString&)>& log, bool verifyOnly, bool& dataOk,
                       bool& indexOk, bool& blobOk);
    void ClearHeaders();
    TDataHeader GetDataHeader() const { return fDataFile->Header(); }
    TIndexHeader GetIndexHeader() const { return fIndexFile->Header(); }
    TBlobHeader GetBlobHeader() const { return fBlobFile->Header(); }

    // --- Password and cipher -------------------------------------------------------------------------
    bool GetEncrypted() const { return fDataFile->GetEncrypted(); }
    const AnsiString& GetPassword() const { return fPassword; }
    // The password check of a password: its digest enciphered with the cipher keyed by the digest.
    static TMD5Digest GetDigestForPassword(const AnsiString& password);
    // Finds the password (among the settings' and those the callback supplies) that fits the check and
    // keys the table's cipher with it; raises the password-required error when none does.
    void VerifyDigest(const Byte* passwordCheck);
    void SetPassword(const AnsiString& password);
    void Encrypt(void* bytes, Integer count);
    void Decrypt(void* bytes, Integer count);
    // The table's files are enciphered (Encrypt and Decrypt change bytes).
    bool Enciphered() const;

    // A table opened through a database server keeps no files: its flags, headers and definitions come
    // from the server's replies.
    void UnpackStaticTableInfo(const TUnpackItem& unpack, bool withPassword);
    [[noreturn]] void RaiseError(Word code) const;
    [[noreturn]] void RaiseError(Word code, const AnsiString& field, const AnsiString& index) const;

private:
    void CheckFileSizes();
    std::array<TBufferedFile*, 3> Files() const {
        return {fDataFile.get(), fIndexFile.get(), fBlobFile.get()};
    }
    // The block, fetched again when the first try found the table changed (the caches are fresh then).
    TRecord* FetchRecord(Integer number);
    TPage* FetchPage(Byte kind, Integer number);
    TBlock* FetchBlock(Integer number);
    void CloseFiles();
    bool SessionForceFlush() const { return Settings.ForceBufferFlush; }
    void ReplaceMissingIndexFile();
    void RecoverBeforeOpen();
    bool RecoverUnderWriteRegion();

    TDataDirectoryLocks* fLocks;
    AnsiString fFolder;
    AnsiString fDatabaseName;
    AnsiString fTableName;
    AnsiString fProperName;
    SmallInt fUseCount = 0;
    bool fOpened = false;
    bool fExclusive;
    bool fReadOnly;
    bool fInitialReadOnly;
    bool fReadOnlyAttribute = false;
    bool fTemporary;
    bool fInMemory;
    TDataTableLocks* fLockEntry = nullptr;
    std::set<Integer> fRecordLocks;
    std::set<Integer> fTransactionRecordLocks;
    bool fTableLocked = false;
    bool fTableLockKept = false;
    std::set<Integer> fSemaphores;
    std::unique_ptr<TDataFile> fDataFile;
    std::unique_ptr<TIndexFile> fIndexFile;
    std::unique_ptr<TBlobFile> fBlobFile;
    bool fIndexMissing = false;
    bool fInTransaction = false;
    bool fRestrictedTransaction = true;
    bool fWritten = false;
    // A write failed after its journal was complete: it is finished before the table is read again.
    bool fUnfinishedWrite = false;
    bool fCommitFailed = false;
    // The end of the last write waits (TDelayedWriteEnds), and with it the release of the write region
    // (with the transaction byte when fUnlockTransByte).
    bool fEndDelayed = false;
    bool fJoinedEnd = false; // ... for TJoinedCommit's flush of the journals
    bool fUnlockDelayed = false;
    bool fUnlockTransByte = false;
    void UnlockWriteRegion(bool withTransactionByte);
    TTableJournal fJournal{*this};
    AnsiString fPassword;
    TCipherData fCipher;
    bool fHasCipher = false;
};
