#pragma once
// The server's record of one client session. It outlives the connection that made it: a session with
// a logged-in user stays after its connection broke, with its engine session and everything open in it,
// until the client reconnects to it or the dead-session sweep removes it. The objects the client was
// given (databases, cursors, BLOB buffers) are entries of the session's own handle table, so a handle is
// accepted only from the session that received it and only for the kind of object the request expects.

#include <atomic>
#include <map>
#include <mutex>

#include "engine/cursor/data_session.h"
#include "platform/rtl/types.h"

class TDataCursor;
class TDataDirectory;
class TBaseThread;
class TDataServer;
class TServerThread;

enum class THandleKind : Byte { Database, Cursor, BlobBuffer, Filter, Statement };

struct THandleEntry {
    THandleKind Kind = THandleKind::Database;
    void* Object = nullptr;
    // The database the object lives in (the database itself for a database entry).
    TDataDirectory* Database = nullptr;
    // The cursor the object belongs to (BLOB buffers and filters).
    TDataCursor* Cursor = nullptr;
    // An object-specific value (the engine's own handle of a filter or BLOB buffer; for a cursor,
    // StatementResultCursor when the cursor is a statement's result).
    Integer Value = 0;
};

// The Value of a cursor entry whose cursor belongs to a statement: it is never opened, closed or freed
// through its handle.
constexpr Integer StatementResultCursor = 1;

class THandleTable {
public:
    // A new handle for the object; 0 when the table holds its limit already.
    Cardinal Add(const THandleEntry& entry, std::size_t limit);
    // The entry of that handle and kind, or none.
    const THandleEntry* Find(Cardinal handle, THandleKind kind) const;
    Cardinal HandleOf(THandleKind kind, const void* object) const;
    bool IsStatementResult(const TDataCursor* cursor) const;
    void Remove(Cardinal handle);
    // Drops the entries of objects that live in the database, or belong to the cursor.
    void RemoveDatabase(const TDataDirectory* database);
    void RemoveCursor(const TDataCursor* cursor);
    // Drops the entries of objects that belong to the cursor (its BLOB buffers and filters).
    void RemoveOwnedBy(const TDataCursor* cursor);
    std::size_t Count() const { return fEntries.size(); }

private:
    std::map<Cardinal, THandleEntry> fEntries;
    Cardinal fNext = 1;
};

// What the sessions of both ports hold: who logged in, from where, and the connection serving them now.
// Every request of a session runs under its lock; Busy tells other threads that one does. The fields
// that the server's session operations change are guarded by the server's list lock of that port.
class TBaseSession {
public:
    explicit TBaseSession(Cardinal id);
    virtual ~TBaseSession() = default;
    TBaseSession(const TBaseSession&) = delete;
    TBaseSession& operator=(const TBaseSession&) = delete;

    const Cardinal ID;
    void Lock();
    void Unlock();
    bool TryLock();
    bool Busy() const { return fBusy.load(); }

    TDateTime Created = 0;
    TDateTime LastActivity = 0;
    TBaseThread* Thread = nullptr; // connected exactly when set
    AnsiString UserName;
    AnsiString ConnectAddress;
    AnsiString LastConnectAddress;
    AnsiString ClientIdentity;
    Cardinal ClientThreadValue = 0;
    bool IsEncrypted = false;
    // The session holds one of its user's connection counts in the configuration.
    AnsiString CountedUser;
    // Taken out of the server's list: requests still in flight find it gone.
    bool Removed = false;

    // Attaches to a connection thread and detaches (closing the thread's connection).
    virtual void Connect(TBaseThread& thread);
    virtual void Disconnect();

private:
    std::recursive_mutex fLock;
    std::atomic<bool> fBusy{false};
    Integer fLockDepth = 0;
};

// A session of the data port, with the engine session in which the client's databases, cursors and
// statements live.
class TServerSession : public TBaseSession {
public:
    TServerSession(TDataServer& server, Cardinal id);
    ~TServerSession() override;

    // Also give the engine session the connection's address (or none once detached).
    void Connect(TBaseThread& thread) override;
    void Disconnect() override;

    TDataServer& Server() const { return *fServer; }
    // The data-port thread serving the session, or none.
    TServerThread* ServingThread() const;
    // The host's display object from the connect notification.
    void* UserData = nullptr;

    TDataSession& EngineSession() const { return *fEngineSession; }
    THandleTable Handles;

private:
    TDataServer* fServer;
    TDataSession* fEngineSession = nullptr;
};

// A session of the administration port. A logged-in session whose connection ended waits for a
// reconnection until the next sweep of the server.
class TAdminSession : public TBaseSession {
public:
    using TBaseSession::TBaseSession;
};
