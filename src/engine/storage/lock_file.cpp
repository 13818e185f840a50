/*
 * Keeps a database's lock file and takes the locks that processes sharing the tables agree on.
 * TDataDirectoryLocks owns one file object, which serves both the table list and the byte-range
 * locks. Open comes first: it sets the file name, creates or opens the file, loads the list and
 * decides whether locking is disabled. AddDataTable then yields a TDataTableLocks entry, which
 * tracks what it holds in state bits and sends its requests to the owner's ReadLock and WriteLock,
 * where the retries happen. Locks of the whole database set the same bits in the listed entries,
 * so that table calls neither repeat nor release them.
 */
#include "engine/storage/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "engine/storage/table_file.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"

namespace {

// With a wait of 3 ms this allows 32768 sleeps, so a busy lock file is waited for at least 98
// seconds before an error is raised.
constexpr Integer LockFileRetries = 32768;
constexpr Integer LockFileWait = 3;
// Eleven tries with ten pauses of 100 ms: about one second in which a failing open may still
// succeed.
constexpr Integer OpenAttempts = 11;
constexpr Integer OpenAttemptWait = 100;
// After this value the change counter goes back to 1, not 0, because 0 stands for "no list read
// yet".
constexpr Integer MaxCounter = 0x7FFFFFFF;

// True when the folder cannot be written: the one case in which working without locks is safe (nobody
// can write the tables either).
bool ReadOnlyFolder(const AnsiString& folder) {
    // errno is meaningful only after access has failed, so the order of the tests matters. Other
    // errors, such as a missing folder, do not count as read-only.
    return ::access(ToOSPath(folder).c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES);
}

} // namespace

// --- TDataTableLocks -------------------------------------------------------------------------------

Int64 TDataTableLocks::RegionOffset() const {
    return TableEngine().TableLockRegionOffset(fNumber);
}

Int64 TDataTableLocks::TransOffset() const {
    return TableEngine().TransLockOffset(fNumber);
}

void TDataTableLocks::Raise(Word code) const {
    TableEngine().RaiseError(code, "", "", fOwner->DatabaseName(), fName);
}

// A result of false means that this call took nothing, so the caller must leave the unlock to
// whoever holds the lock.
bool TDataTableLocks::ReadLock() {
    if (fState & (TableReadLocked | TableWriteLocked | TableTransLocked)) return false;
    const TDataEngine& e = TableEngine();
    // The owner stores the byte it picked in fReadByte, and ReadUnlock needs that same value to
    // free the right byte.
    if (!fOwner->ReadLock(fReadByte, RegionOffset(), e.TableReadLockRetryCount, e.TableReadLockWaitTime))
        Raise(VANTOR_READLOCK);
    fState |= TableReadLocked;
    return true;
}

void TDataTableLocks::ReadUnlock() {
    if (!(fState & TableReadLocked)) return;
    if (!fOwner->ReadUnlock(fReadByte, RegionOffset())) Raise(VANTOR_READUNLOCK);
    fState &= ~TableReadLocked;
}

// Takes the transaction byte first and the region second. The result is meant for WriteUnlock:
// passing true there when the byte was held before this call would release it too early.
bool TDataTableLocks::WriteLock(bool withTransactionByte) {
    if (fState & TableWriteLocked) return false;
    const TDataEngine& e = TableEngine();
    bool tookTransactionByte = false;
    if (withTransactionByte && !(fState & TableTransLocked)) {
        if (!fOwner->WriteLock(TransOffset(), 1, e.TableWriteLockRetryCount, e.TableWriteLockWaitTime))
            Raise(VANTOR_WRITELOCK);
        fState |= TableTransLocked;
        tookTransactionByte = true;
    }
    // The length spans the whole region, so one byte held by a reader is enough to make this fail
    // until that reader is done.
    if (!fOwner->WriteLock(RegionOffset(), 65535, e.TableWriteLockRetryCount, e.TableWriteLockWaitTime)) {
        // Gives the transaction byte back before raising, but only if this call took it; one held
        // from earlier stays.
        if (tookTransactionByte) {
            fOwner->WriteUnlock(TransOffset(), 1);
            fState &= ~TableTransLocked;
        }
        Raise(VANTOR_WRITELOCK);
    }
    fState |= TableWriteLocked;
    return tookTransactionByte;
}

void TDataTableLocks::WriteUnlock(bool withTransactionByte) {
    // While the database write lock is held, freeing this region would open a gap in it. The state
    // bit stays set as well, until TransWriteUnlockDataDirectory clears it.
    if (!(fState & TableWriteLocked) || fOwner->DatabaseWriteLocked()) return;
    if (!fOwner->WriteUnlock(RegionOffset(), 65535)) Raise(VANTOR_WRITEUNLOCK);
    fState &= ~TableWriteLocked;
    // The byte also stays locked while the database transaction lock covers it.
    if (withTransactionByte && (fState & TableTransLocked) && !fOwner->DatabaseTransLocked()) {
        if (!fOwner->WriteUnlock(TransOffset(), 1)) Raise(VANTOR_WRITEUNLOCK);
        fState &= ~TableTransLocked;
    }
}

bool TDataTableLocks::TransLock() {
    if (fState & TableTransLocked) return false;
    const TDataEngine& e = TableEngine();
    // Raised through the owner, so the error names the database without the table.
    if (!fOwner->WriteLock(TransOffset(), 1, e.TableTransLockRetryCount, e.TableTransLockWaitTime))
        fOwner->Raise(VANTOR_TRANSLOCK);
    fState |= TableTransLocked;
    return true;
}

void TDataTableLocks::TransUnlock() {
    if (!(fState & TableTransLocked) || fOwner->DatabaseTransLocked()) return;
    if (!fOwner->WriteUnlock(TransOffset(), 1)) fOwner->Raise(VANTOR_TRANSUNLOCK);
    fState &= ~TableTransLocked;
}

// --- TDataDirectoryLocks ---------------------------------------------------------------------------

TDataDirectoryLocks::TDataDirectoryLocks(const AnsiString& folder, const AnsiString& databaseName,
                                         bool inMemory)
    : fFolder(IncludeTrailingPathDelimiter(folder)), fDatabaseName(databaseName), fInMemory(inMemory),
      fFile(std::make_unique<TEngineFile>(&TableEngine())) {
    fFile->InMemory = inMemory;
    fFile->Hidden = true;
}

// Entries are dropped without unlocking. Errors from closing are swallowed, because an exception
// must not leave a destructor.
TDataDirectoryLocks::~TDataDirectoryLocks() {
    fTables.clear();
    try {
        fFile->CloseFile();
    } catch (...) {
    }
}

// Seek and Read share one file position, so both run inside the file's section; otherwise another
// thread could move the position in between. The result can be less than count, and callers have
// to check it.
Integer TDataDirectoryLocks::ReadAt(Int64 offset, void* buffer, Integer count) {
    fFile->LockFile();
    try {
        fFile->Seek(offset, 0);
        const Integer got = fFile->Read(buffer, count, true);
        fFile->UnlockFile();
        return got;
    } catch (...) {
        fFile->UnlockFile();
        throw;
    }
}

// The section held here keeps threads apart on this file object. It is not the lock between
// processes: for a shared file the caller takes that with WriteLockFile first.
void TDataDirectoryLocks::WriteAt(Int64 offset, const void* buffer, Integer count) {
    fFile->LockFile();
    try {
        fFile->Seek(offset, 0);
        fFile->Write(buffer, count);
    } catch (...) {
        fFile->UnlockFile();
        throw;
    }
    fFile->UnlockFile();
}

void TDataDirectoryLocks::Raise(Word code) const {
    TableEngine().RaiseError(code, "", "", fDatabaseName);
}

std::vector<AnsiString> TDataDirectoryLocks::DefaultTableList() const {
    TStringList files;
    TableEngine().GetFileNames(fInMemory, fFolder + "*" + TableEngine().TableDataExtension, false, files);
    std::vector<AnsiString> names;
    for (int i = 0; i < files.Count(); ++i)
        names.push_back(files[i]);
    // Table numbers follow from this order, so sorting makes them independent of the order in
    // which the folder lists its files.
    std::sort(names.begin(), names.end(),
              [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; });
    return names;
}

// Writes the complete list under a private name and links it in place, so that no other process ever
// sees a half-written lock file and two processes creating it at once cannot both succeed.
TDataDirectoryLocks::TCreateResult TDataDirectoryLocks::CreateLockFile() {
    const std::vector<AnsiString> names = ListTables ? ListTables() : DefaultTableList();
    fTables.clear();
    for (const AnsiString& name : names) {
        // Tables beyond the limit are left out of the list; a later AddDataTable for one of them
        // raises VANTOR_DATABASEFULL.
        if (static_cast<Int64>(fTables.size()) >= TableEngine().MaxTableCount) break;
        fTables.push_back(
            std::make_unique<TDataTableLocks>(this, static_cast<Integer>(fTables.size()) + 1, name));
    }
    // WriteDataTables raises the counter before writing, so a new file starts with 1.
    fLastCounter = 0;
    if (fInMemory) {
        // One registry serves the whole process: creating under its section is creating once.
        try {
            fFile->FileName = fFileName;
            fFile->CreateFile();
            WriteDataTables();
            fFile->CloseFile();
            return crCreated;
        } catch (const EVANTOREngineError&) {
            // An engine error here is taken to mean that the file exists already, and Open goes on
            // to open it.
            fFile->CloseFile();
            fTables.clear();
            return crExists;
        }
    }
    // On disk the complete list is written under a private name and linked in place, so that no other
    // process ever sees a half-written lock file and two processes creating it at once cannot both win.
    // The name is private to this creation, not only to the process: threads of one process (a server's
    // sessions or scheduled events opening one database) create the lock file at the same moment too,
    // and each that loses the link opens the winner's file.
    static std::atomic<Cardinal> creations{0};
    // Process 1234 making its seventh creation appends ".1234.7.tmp" to the lock file name.
    const AnsiString temporary =
        fFileName + Format(".%u.%u.tmp", {static_cast<Cardinal>(getpid()), static_cast<Cardinal>(++creations)});
    try {
        fFile->FileName = temporary;
        fFile->CreateFile();
    } catch (const EVANTOREngineError&) {
        fTables.clear();
        return ReadOnlyFolder(fFolder) ? crReadOnly : crFailed;
    }
    try {
        WriteDataTables();
    } catch (...) {
        // Removes the private file before passing the error on, so that a failed write leaves no
        // stray file in the folder.
        fFile->CloseFile();
        ::DeleteFile(temporary);
        fTables.clear();
        throw;
    }
    fFile->CloseFile();
    const std::string from = ToOSPath(temporary), to = ToOSPath(fFileName);
    // link fails with EEXIST when the name is taken, whereas a rename would replace the list that
    // another process is already using.
    const int linked = ::link(from.c_str(), to.c_str());
    // Saved at once, since the unlink that follows can overwrite errno.
    const int linkError = errno;
    ::unlink(from.c_str());
    fFile->FileName = fFileName;
    if (linked == 0) return crCreated;
    // The loser's list may number the tables differently from the file in place, so it is dropped
    // and Open reads the winner's.
    fTables.clear();
    return linkError == EEXIST ? crExists : linkError == EROFS || linkError == EACCES ? crReadOnly : crFailed;
}

void TDataDirectoryLocks::Open() {
    fFileName = fFolder + TableEngine().LockFileName;
    fLockingDisabled = false;
    bool justCreated = false;
    fFile->FileName = fFileName;
    if (!fFile->Exists()) {
        switch (CreateLockFile()) {
        case crCreated:
            justCreated = true;
            break;
        case crExists:
            break;
        case crReadOnly: // a read-only database works without locks
            fLockingDisabled = true;
            return;
        case crFailed:
            Raise(VANTOR_LOCKREADLOCK);
        }
    }
    // Covers a new file as well as an existing one, since CreateLockFile leaves the file closed.
    // Just the open itself is retried; an error while reading the list ends Open.
    bool opened = false;
    for (Integer attempt = 0; attempt < OpenAttempts && !opened; ++attempt) {
        if (attempt > 0) Sleep(OpenAttemptWait);
        fFile->FileName = fFileName;
        // Set again before each try, because the flag is read back after OpenFile to learn how the
        // file was really opened.
        fFile->ReadOnly = false;
        fFile->Exclusive = false;
        try {
            fFile->OpenFile();
        } catch (const EVANTOREngineError&) {
            continue;
        }
        opened = true;
        fLockingDisabled = fFile->ReadOnly || fFile->ReadOnlyAttribute;
        // A list this call has just written is in memory already. If another process has extended
        // it since, the changed counter makes the next ReadDataTables pick that up.
        if (!justCreated && !fLockingDisabled) {
            // Zero differs from the counters that WriteDataTables stores, which forces a full
            // read.
            fLastCounter = 0;
            ReadLockFile();
            try {
                ReadDataTables();
            } catch (...) {
                ReadUnlockFile();
                fFile->CloseFile();
                throw;
            }
            ReadUnlockFile();
        }
    }
    if (!opened) Raise(VANTOR_LOCKREADLOCK);
}

// Ignores case and returns the index, which is one less than the table's number, or -1 when the
// name is not listed.
Integer TDataDirectoryLocks::FindDataTable(const AnsiString& tableName) const {
    for (std::size_t i = 0; i < fTables.size(); ++i)
        if (SameText(fTables[i]->Name(), tableName)) return static_cast<Integer>(i);
    return -1;
}

// TransLockDataDirectory locks exactly MaxTableCount transaction bytes, so the list must not grow
// past that number.
void TDataDirectoryLocks::CheckTableLimit() const {
    if (static_cast<Int64>(fTables.size()) >= TableEngine().MaxTableCount) Raise(VANTOR_DATABASEFULL);
}

// The returned entry belongs to fTables. Adding more tables does not move it, but clearing the
// list destroys it.
TDataTableLocks* TDataDirectoryLocks::AddDataTable(const AnsiString& tableName) {
    WriteLockFile();
    try {
        // Read again under the write lock, so the new number follows what others have added. If
        // this object knows 3 tables and another process has added a fourth, the new table gets
        // number 5.
        ReadDataTables();
        Integer index = FindDataTable(tableName);
        if (index < 0) {
            CheckTableLimit();
            fTables.push_back(
                std::make_unique<TDataTableLocks>(this, static_cast<Integer>(fTables.size()) + 1, tableName));
            index = static_cast<Integer>(fTables.size()) - 1;
            WriteDataTables();
        }
        WriteUnlockFile();
        return fTables[static_cast<std::size_t>(index)].get();
    } catch (...) {
        WriteUnlockFile();
        throw;
    }
}

// The file holds a 4-byte counter, a 4-byte length and then the names, each behind a length byte.
// The caller should hold the lock file's read or write lock, so that the list cannot change
// between the two reads.
void TDataDirectoryLocks::ReadDataTables() {
    if (fLockingDisabled) return;
    Integer head[2] = {0, 0};
    const Integer got = ReadAt(0, head, sizeof head);
    if (got < 0) Raise(VANTOR_LOCKREADLOCK);
    // A file shorter than the 8-byte head counts as having no list. An equal counter means nothing
    // has changed, so the names are not read again.
    if (got < static_cast<Integer>(sizeof head) || head[0] == fLastCounter) return;
    // Every length is checked against the file before it sizes anything.
    const Int64 size = fFile->GetSize();
    // The stored length includes its own 4 bytes, so a smaller value cannot be right.
    if (head[1] < 4) Raise(VANTOR_LOCKREADLOCK);
    const Integer namesLength = head[1] - 4;
    if (namesLength > size - 8 || namesLength > 4096 * 256) Raise(VANTOR_LOCKREADLOCK);
    std::vector<Byte> names(static_cast<std::size_t>(namesLength));
    if (ReadAt(8, names.data(), namesLength) != namesLength) Raise(VANTOR_LOCKREADLOCK);
    std::vector<AnsiString> list;
    for (std::size_t p = 0; p < names.size();) {
        const std::size_t length = names[p];
        // Checks that the name ends inside the buffer before its bytes are used.
        if (p + 1 + length > names.size()) Raise(VANTOR_LOCKREADLOCK);
        list.emplace_back(reinterpret_cast<const char*>(names.data() + p + 1), length);
        p += 1 + length;
    }
    if (static_cast<Int64>(list.size()) > TableEngine().MaxTableCount) Raise(VANTOR_LOCKREADLOCK);
    // Taken over only after the whole list has passed its checks; after an error the next call
    // reads the file again.
    fLastCounter = head[0];
    // Adds just the entries past those already known, so existing ones keep their lock state and
    // pointers to them stay valid. With 3 known and 5 in the file, numbers 4 and 5 are added. This
    // relies on the list growing at its end without being reordered.
    for (std::size_t i = fTables.size(); i < list.size(); ++i)
        fTables.push_back(std::make_unique<TDataTableLocks>(this, static_cast<Integer>(i) + 1, list[i]));
}

void TDataDirectoryLocks::WriteDataTables() {
    if (fLockingDisabled) return;
    fLastCounter = fLastCounter >= MaxCounter ? 1 : fLastCounter + 1;
    std::vector<Byte> image(8);
    for (const auto& table : fTables) {
        const AnsiString& name = table->Name();
        // The entry's constructor cuts names to 255 characters, so the length fits in one byte.
        image.push_back(static_cast<Byte>(name.size()));
        image.insert(image.end(), name.begin(), name.end());
    }
    // For the names "a" and "bcd" the records take 2 + 4 bytes, the image 14 and the stored length
    // is 10; ReadDataTables subtracts 4 and gets 6 again.
    const Integer length = static_cast<Integer>(image.size()) - 4;
    std::memcpy(image.data(), &fLastCounter, 4);
    std::memcpy(image.data() + 4, &length, 4);
    WriteAt(0, image.data(), static_cast<Integer>(image.size()));
    // Flushed while the caller still holds the write lock, before others can get in to read the
    // list.
    fFile->Flush();
}

// The chosen byte is kept in a single field, so this lock must not be nested: a second call would
// overwrite the byte that the first has to free.
void TDataDirectoryLocks::ReadLockFile() {
    if (!ReadLock(fReadByte, TableEngine().LockFileRegionOffset(), LockFileRetries, LockFileWait))
        Raise(VANTOR_LOCKREADLOCK);
}

void TDataDirectoryLocks::ReadUnlockFile() {
    if (!ReadUnlock(fReadByte, TableEngine().LockFileRegionOffset())) Raise(VANTOR_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::WriteLockFile() {
    // Locks of the whole database come after the ends of this thread's writes that wait.
    TDelayedWriteEnds::FinishAll();
    if (!WriteLock(TableEngine().LockFileRegionOffset(), 65535, LockFileRetries, LockFileWait))
        Raise(VANTOR_LOCKWRITELOCK);
}

void TDataDirectoryLocks::WriteUnlockFile() {
    if (!WriteUnlock(TableEngine().LockFileRegionOffset(), 65535)) Raise(VANTOR_LOCKWRITEUNLOCK);
}

void TDataDirectoryLocks::TransLockDataDirectory() {
    // Locks of the whole database come after the ends of this thread's writes that wait.
    TDelayedWriteEnds::FinishAll();
    const TDataEngine& e = TableEngine();
    // One range covers the transaction bytes of all possible table numbers, so it fails while
    // another process holds any of them.
    if (!WriteLock(e.TransLockBase - e.MaxTableCount, e.MaxTableCount, e.TableTransLockRetryCount,
                   e.TableTransLockWaitTime))
        Raise(VANTOR_TRANSLOCK);
    fDatabaseTransLocked = true;
    // With the bit set, a table's TransLock returns false at once instead of locking its byte a
    // second time.
    for (auto& table : fTables)
        table->SetStateBit(TableTransLocked, true);
}

void TDataDirectoryLocks::TransUnlockDataDirectory() {
    const TDataEngine& e = TableEngine();
    if (!WriteUnlock(e.TransLockBase - e.MaxTableCount, e.MaxTableCount)) Raise(VANTOR_TRANSUNLOCK);
    fDatabaseTransLocked = false;
    // The range unlock has also freed bytes that tables had locked by themselves earlier, so the
    // bit is cleared in each entry.
    for (auto& table : fTables)
        table->SetStateBit(TableTransLocked, false);
}

void TDataDirectoryLocks::TransWriteLockDataDirectory() {
    // Locks of the whole database come after the ends of this thread's writes that wait.
    TDelayedWriteEnds::FinishAll();
    const TDataEngine& e = TableEngine();
    // Spans the regions of all tables, so a single reader or writer in another process holds it
    // up.
    if (!WriteLock(e.AllTablesRegionOffset(), e.AllTablesRegionSize, e.TableWriteLockRetryCount,
                   e.TableWriteLockWaitTime))
        Raise(VANTOR_TRANSLOCK);
    fDatabaseWriteLocked = true;
    for (auto& table : fTables)
        table->SetStateBit(TableWriteLocked, true);
}

void TDataDirectoryLocks::TransWriteUnlockDataDirectory() {
    const TDataEngine& e = TableEngine();
    if (!WriteUnlock(e.AllTablesRegionOffset(), e.AllTablesRegionSize)) Raise(VANTOR_TRANSUNLOCK);
    fDatabaseWriteLocked = false;
    // As with the transaction bits, a table's own earlier write lock ends here too, because its
    // region lies inside the freed range.
    for (auto& table : fTables)
        table->SetStateBit(TableWriteLocked, false);
}

// Readers use the same LockRegion call as writers, with no shared mode, and get along because each
// locks a byte of its own choice.
bool TDataDirectoryLocks::ReadLock(Word& randomByte, Int64 baseOffset, Integer retries, Integer wait) {
    if (fLockingDisabled) return true;
    for (Integer attempt = 0;; ++attempt) {
        // Picks a new byte on each try, so two readers that met on one byte soon part. A 0 is
        // raised to 1, and byte 1 is the first of the region because of the - 1 in the offset.
        randomByte = static_cast<Word>(std::max(1, TableEngine().EngineRandom(65535)));
        if (fFile->LockRegion(baseOffset + randomByte - 1, 1, true)) return true;
        // Tested after the try, so retries = 0 still makes one attempt.
        if (attempt >= retries) return false;
        // Before the first wait this thread finishes its own postponed write ends, since what they
        // still hold could be what others are waiting for.
        if (attempt == 0) TDelayedWriteEnds::FinishAll();
        Sleep(static_cast<DWord>(wait));
    }
}

// Needs the byte and base offset of the matching ReadLock, as the position is worked out anew.
bool TDataDirectoryLocks::ReadUnlock(Word randomByte, Int64 baseOffset) {
    return fLockingDisabled || fFile->LockRegion(baseOffset + randomByte - 1, 1, false);
}

// Asks for the same range on each try, unlike ReadLock, and so must wait until the whole of it is
// free.
bool TDataDirectoryLocks::WriteLock(Int64 offset, Int64 length, Integer retries, Integer wait) {
    if (fLockingDisabled) return true;
    for (Integer attempt = 0;; ++attempt) {
        if (fFile->LockRegion(offset, length, true)) return true;
        if (attempt >= retries) return false;
        if (attempt == 0) TDelayedWriteEnds::FinishAll();
        Sleep(static_cast<DWord>(wait));
    }
}

// Offset and length should repeat those of the matching WriteLock, so that no part of the range
// stays locked.
bool TDataDirectoryLocks::WriteUnlock(Int64 offset, Int64 length) {
    return fLockingDisabled || fFile->LockRegion(offset, length, false);
}
