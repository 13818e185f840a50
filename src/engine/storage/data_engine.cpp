/*
 * Carries the engine object from construction to destruction: its registration as the process's
 * engine, its limits and lock positions, sessions, optional server, errors and open files.
 * Initialize computes the limits before it calls GetFunctions and creates a server, and marks the
 * engine active last; Reset takes this down, and the destructor also frees sessions and locales.
 * Sessions and servers come from process-wide factories, which must be installed beforehand. A
 * failure stays pending on its own thread until RaiseError there copies it into the shared
 * contexts and throws.
 */
#include "engine/storage/data_engine.h"

#include "engine/storage/base_file.h"
#include "engine/storage/locales.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<TDataEngine*> gEngine{nullptr};

// Function-local statics are built on first use, so factories can be installed even during static
// initialization, whatever the order of the translation units.
TDataEngine::TSessionFactory& SessionFactory() {
    static TDataEngine::TSessionFactory factory;
    return factory;
}
TDataEngine::TSessionDestroyer& SessionDestroyer() {
    static TDataEngine::TSessionDestroyer destroyer;
    return destroyer;
}
TDataEngine::TServerFactory& ServerFactory() {
    static TDataEngine::TServerFactory factory;
    return factory;
}
TDataEngine::TServerDestroyer& ServerDestroyer() {
    static TDataEngine::TServerDestroyer destroyer;
    return destroyer;
}

// Pending errors belong to the thread whose operation failed, so one thread never consumes the
// failure of another.
thread_local Integer tPendingOSError = 0;
thread_local Integer tPendingSocketError = 0;

} // namespace

TDataEngine* DataEngine() {
    return gEngine.load();
}

TDataEngine::TDataEngine() {
    SetSignature("VANTOR_SIG");
    // The exchange succeeds only while gEngine is null, so a further engine leaves the registered
    // one in place.
    TDataEngine* expected = nullptr;
    gEngine.compare_exchange_strong(expected, this);
}

TDataEngine::~TDataEngine() {
    Reset();
    FreeDataSessions();
    FreeLocales();
    // Clears the pointer only if it names this object; destroying an unregistered engine leaves
    // the registered one reachable.
    TDataEngine* self = this;
    gEngine.compare_exchange_strong(self, nullptr);
}

void TDataEngine::SetSignature(const AnsiString& signature) {
    // The digest is taken from the shortened text, so signature and digest always match.
    fEngineSignature = signature.substr(0, 255);
    fSignatureDigest = MD5String(fEngineSignature);
}

void TDataEngine::Initialize(const AnsiString& lockFileName, const TServerStartParams& server) {
    {
        std::lock_guard<TOSCriticalSection> guard(fRandomSection);
        // Mixing in the process ID gives processes that start at the same clock reading different
        // seeds.
        fRandom.seed(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ (OSGetProcessID() << 16)));
    }
    fOldPlatform = OSGetVersion() == 4.0 && OSGetPlatform() == 1;
    LockFileName = lockFileName.substr(0, 255);

    const Int64 top = LargeFileSupport ? Int64(0x7FFFFFFFFFFFFFFF) : Int64(0xFFFFFFFF);
    MaxFileSize = LargeFileSupport ? 128000000000LL : 4000000000LL;
    MaxRecordCount = LargeFileSupport ? 1000000000 : 200000000;
    LockFileTop = top;
    DataFileTop = top;
    LockFileRegionSize = 65535;
    TableReadRegionSize = 65535;
    TableWriteRegionSize = 65535;
    MaxTableCount = 4096;
    AllTablesRegionSize = MaxTableCount * 65535;
    // Positions count down from top. Without LargeFileSupport top is 4294967295, TransLockBase
    // 4294901760 and TableReadLockBase 4294897664: the transaction bytes of tables 1 to 4096 run
    // from 4294901759 down to 4294897664, and table 1's region starts at 4294832129 and ends just
    // below them.
    TransLockBase = top - 65535;
    TableReadLockBase = TransLockBase - MaxTableCount;
    TableWriteLockBase = TableReadLockBase;
    // Record r locks byte top - r, so semaphores lie below the highest record. With the smaller
    // limits this is 4094967295, still beyond the MaxFileSize of 4000000000.
    SemaphoreBase = top - MaxRecordCount;
    MaxSemaphoreCount = 1024;

    GetFunctions();
    // A server that already exists is kept, and the new start parameters are then ignored.
    if (ServerEngine() && !fServer && ServerFactory()) fServer = ServerFactory()(*this, server);
    fActive = true;
}

void TDataEngine::Reset() {
    FreeFunctions();
    if (fServer) {
        if (ServerDestroyer()) ServerDestroyer()(fServer);
        fServer = nullptr;
    }
    LockPhysicalFileList();
    FreePhysicalFiles();
    UnlockPhysicalFileList();
    LockMemoryFileList();
    FreeMemoryFiles();
    UnlockMemoryFileList();
    fActive = false;
}

Integer TDataEngine::EngineRandom(Integer range) {
    // The distribution needs an upper bound of at least 0, so an empty or negative range returns
    // early.
    if (range <= 0) return 0;
    std::lock_guard<TOSCriticalSection> guard(fRandomSection);
    return std::uniform_int_distribution<Integer>(0, range - 1)(fRandom);
}

void TDataEngine::SetSessionFactory(TSessionFactory create, TSessionDestroyer destroy) {
    SessionFactory() = std::move(create);
    SessionDestroyer() = std::move(destroy);
}

void TDataEngine::SetServerFactory(TServerFactory create, TServerDestroyer destroy) {
    ServerFactory() = std::move(create);
    ServerDestroyer() = std::move(destroy);
}

void TDataEngine::StartDataSession(TDataSession*& session) {
    std::lock_guard<TOSCriticalSection> guard(fSessionSection);
    // Without a factory the caller's pointer becomes null and nothing is registered.
    session = SessionFactory() ? SessionFactory()(*this) : nullptr;
    if (session) fSessions.push_back(session);
}

void TDataEngine::CloseDataSession(TDataSession* session) {
    std::lock_guard<TOSCriticalSection> guard(fSessionSection);
    for (auto it = fSessions.begin(); it != fSessions.end(); ++it) {
        if (*it == session) {
            // Unlisted before it is destroyed; a pointer that is not in the list is ignored.
            fSessions.erase(it);
            if (SessionDestroyer()) SessionDestroyer()(session);
            return;
        }
    }
}

void TDataEngine::FreeDataSessions() {
    std::lock_guard<TOSCriticalSection> guard(fSessionSection);
    while (!fSessions.empty()) {
        TDataSession* session = fSessions.back();
        fSessions.pop_back();
        if (SessionDestroyer()) SessionDestroyer()(session);
    }
}

// --- Errors -------------------------------------------------------------------------------------

void TDataEngine::RaiseError(Word code, const AnsiString& server, const AnsiString& user,
                             const AnsiString& database, const AnsiString& table, const AnsiString& field,
                             const AnsiString& index, const AnsiString& message, const AnsiString& procedure,
                             const AnsiString& event, Integer line, Integer column) {
    auto shortText = [](const AnsiString& s) { return s.substr(0, 255); };
    std::lock_guard<TOSCriticalSection> guard(fErrorSection);
    ClearErrorContexts();
    TErrorContexts c;
    c.Code = code;
    c.OSError = tPendingOSError;
    c.SocketError = tPendingSocketError;
    c.Server = shortText(server);
    c.User = shortText(user);
    c.Database = shortText(database);
    c.Table = shortText(table);
    c.Field = shortText(field);
    c.Index = shortText(index);
    c.Message = shortText(message);
    c.Procedure = shortText(procedure);
    c.Event = shortText(event);
    c.Line = line;
    c.Column = column;
    AssignErrorContexts(c);
    // Cleared before the throw, so this thread's next error does not report an old cause.
    tPendingOSError = 0;
    tPendingSocketError = 0;
    throw EVANTOREngineError(fErrorContexts);
}

AnsiString TDataEngine::GetErrorString(Word code) const {
    return FormatErrorString(code, fErrorContexts);
}

Word TDataEngine::OSError() {
    // Call this straight after the failed operation, since another system call may replace the
    // thread's last error.
    Word code = MapOSErrorToEngineCode(OSLastError());
    tPendingOSError = code;
    return code;
}

void TDataEngine::SetPendingSocketError(Integer error) {
    tPendingSocketError = error;
}
Integer TDataEngine::PendingOSError() const {
    return tPendingOSError;
}
Integer TDataEngine::PendingSocketError() const {
    return tPendingSocketError;
}

// --- File registries -------------------------------------------------------------------------------

void TDataEngine::FreePhysicalFiles() {
    // The registry owns its files. No lock is taken here; Reset holds the list's section around
    // the call.
    while (!fPhysicalFiles.empty()) {
        delete fPhysicalFiles.back();
        fPhysicalFiles.pop_back();
    }
}

void TDataEngine::FreeMemoryFiles() {
    while (!fMemoryFiles.empty()) {
        delete fMemoryFiles.back();
        fMemoryFiles.pop_back();
    }
}
