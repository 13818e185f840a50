/*
 * Hands out the numbers by which a client names its open objects, and ties client sessions to the
 * connection threads that serve them. An object added to a table gets a handle, later requests
 * look it up by handle and kind, and removing a database or cursor drops what depends on it. A
 * data-port session holds an engine session from construction to destruction, while connecting and
 * disconnecting only change the thread and address.
 */
#include "engine/server/server_session.h"

#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"

// --- Handle table ---------------------------------------------------------------------------------------

Cardinal THandleTable::Add(const THandleEntry& entry, std::size_t limit) {
    // The limit covers entries of all kinds together: with a limit of 2, a third object is refused
    // with 0.
    if (fEntries.size() >= limit)
        return 0;
    // Handles are never given twice in a session's life, so a stale handle cannot name a new object.
    while (fNext == 0 || fEntries.count(fNext))
        ++fNext;
    Cardinal handle = fNext++;
    fEntries.emplace(handle, entry);
    return handle;
}

const THandleEntry* THandleTable::Find(Cardinal handle, THandleKind kind) const {
    auto it = fEntries.find(handle);
    // The pointer stays good while other entries come and go, because a map does not move its
    // elements; it ends when this entry is erased.
    return it != fEntries.end() && it->second.Kind == kind ? &it->second : nullptr;
}

Cardinal THandleTable::HandleOf(THandleKind kind, const void* object) const {
    for (const auto& [handle, entry] : fEntries)
        if (entry.Kind == kind && entry.Object == object)
            return handle;
    return 0;
}

bool THandleTable::IsStatementResult(const TDataCursor* cursor) const {
    for (const auto& [handle, entry] : fEntries)
        if (entry.Kind == THandleKind::Cursor && entry.Object == cursor)
            return entry.Value == StatementResultCursor;
    return false;
}

void THandleTable::Remove(Cardinal handle) { fEntries.erase(handle); }

void THandleTable::RemoveDatabase(const TDataDirectory* database) {
    for (auto it = fEntries.begin(); it != fEntries.end();)
        it = it->second.Database == database ? fEntries.erase(it) : std::next(it);
}

void THandleTable::RemoveCursor(const TDataCursor* cursor) {
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        // A cursor's own entry is recognised by its object, its buffers and filters by their
        // Cursor field. RemoveOwnedBy tests only that field.
        bool owned = it->second.Cursor == cursor || (it->second.Kind == THandleKind::Cursor && it->second.Object == cursor);
        it = owned ? fEntries.erase(it) : std::next(it);
    }
}

void THandleTable::RemoveOwnedBy(const TDataCursor* cursor) {
    for (auto it = fEntries.begin(); it != fEntries.end();)
        it = it->second.Cursor == cursor ? fEntries.erase(it) : std::next(it);
}

// --- Sessions ---------------------------------------------------------------------------------------------

TBaseSession::TBaseSession(Cardinal id) : ID(id) { Created = LastActivity = Now(); }

void TBaseSession::Lock() {
    fLock.lock();
    // Changed only while the lock is held, so a plain integer will do. It counts the nested locks
    // of one thread.
    ++fLockDepth;
    fBusy = true;
}

bool TBaseSession::TryLock() {
    // Succeeds also for the thread that already holds the lock, since the mutex is recursive.
    if (!fLock.try_lock())
        return false;
    ++fLockDepth;
    fBusy = true;
    return true;
}

void TBaseSession::Unlock() {
    // After two locks, the first unlock leaves the session busy. The flag is cleared before the
    // mutex is released; afterwards it could overwrite the flag of the next holder.
    if (--fLockDepth == 0)
        fBusy = false;
    fLock.unlock();
}

void TBaseSession::Connect(TBaseThread& thread) {
    Thread = &thread;
    ConnectAddress = thread.RemoteAddress();
    // Kept when Disconnect clears the current address.
    LastConnectAddress = ConnectAddress;
    ClientIdentity = thread.ClientIdentity();
    ClientThreadValue = thread.ClientThreadValue();
    IsEncrypted = thread.Encrypted();
    LastActivity = Now();
}

void TBaseSession::Disconnect() {
    if (Thread) {
        Thread->CloseConnection();
        Thread->SetSession(nullptr);
    }
    Thread = nullptr;
    LastActivity = Now();
    ConnectAddress.clear();
    IsEncrypted = false;
}

TServerSession::TServerSession(TDataServer& server, Cardinal id) : TBaseSession(id), fServer(&server) {
    server.Engine().StartDataSession(fEngineSession);
    if (!fEngineSession)
        throw EInvalidOperation("The engine makes no sessions");
    AnsiString temporary = server.Configuration().GetServer().TempDirectory;
    fEngineSession->SetPrivateDirectory(ExpandFileName(temporary));
}

TServerSession::~TServerSession() {
    if (fEngineSession)
        fServer->Engine().CloseDataSession(fEngineSession);
}

void TServerSession::Connect(TBaseThread& thread) {
    // The base goes first because it sets the address copied below.
    TBaseSession::Connect(thread);
    fEngineSession->ConnectAddress = ConnectAddress;
}

void TServerSession::Disconnect() {
    TBaseSession::Disconnect();
    // The base has just cleared the address, so the engine session gets an empty one.
    fEngineSession->ConnectAddress = ConnectAddress;
}

TServerThread* TServerSession::ServingThread() const { return static_cast<TServerThread*>(Thread); }
