#pragma once
// The engine session: the settings that its databases and cursors consult, the table passwords the
// user supplied, and the databases it opened (folders, the in-memory database or a server's).

#include <functional>
#include <mutex>
#include <memory>
#include <vector>

#include "engine/cursor/remote_link.h"
#include "engine/storage/crypto.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/types.h"

class TDataDirectory;
class TDataSession;

enum TLockProtocol : Byte { lpPessimistic = 0, lpOptimistic = 1 };

// A table password with its MD5 digest and the cipher state keyed with that digest.
class TDataPassword {
public:
    explicit TDataPassword(TDataSession& session) : fSession(&session) {}
    TDataPassword(const TDataPassword&) = delete;
    TDataPassword& operator=(const TDataPassword&) = delete;

    void Initialize(const AnsiString& password);
    // Deciphers the 16 bytes with this password's key and compares them with its digest.
    bool CompareDigest(const Byte* encipheredDigest) const;
    bool ComparePassword(const AnsiString& password) const { return fPassword == password; }
    // Takes the source's text and digest and refers to its key data without owning it.
    void Copy(const TDataPassword& source);

    TDataSession& Session() const { return *fSession; }
    const AnsiString& Password() const { return fPassword; }
    const TMD5Digest& Digest() const { return fDigest; }
    TCipherData* KeyData() const { return fKeyData; }
    bool OwnsKeyData() const { return fOwnedKey != nullptr; }

private:
    TDataSession* fSession;
    AnsiString fPassword;
    TMD5Digest fDigest{};
    TCipherData* fKeyData = nullptr;
    std::unique_ptr<TCipherData> fOwnedKey;
};

class TDataSession {
public:
    explicit TDataSession(TDataEngine& engine);
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    TDataEngine& Engine() const { return *fEngine; }
    AnsiString SessionName;
    // A database server's session: the user logged in on it, and the address of the connection serving it
    // (empty while none does).
    AnsiString UserName;
    AnsiString ConnectAddress;

    // --- Settings ------------------------------------------------------------------------------
    bool ForceBufferFlush() const { return fForceBufferFlush; }
    bool StrictChangeDetection() const { return fStrictChangeDetection; }
    Byte LockRetries() const { return fLockRetries; }
    Word LockWait() const { return fLockWait; }
    Byte LockProtocol() const { return fLockProtocol; }
    Word ProgressSteps() const { return fProgressSteps; }
    void SetForceBufferFlush(bool value);
    void SetStrictChangeDetection(bool value);
    void SetLockRetries(Byte value);
    void SetLockWait(Word value);
    void SetLockProtocol(Byte value);
    void SetProgress(Word value);
    // 100 / ProgressSteps, or 100 when the steps are 0.
    Word GetProgressPercent() const;
    AnsiString GetPrivateDirectory() const;
    void SetPrivateDirectory(const AnsiString& value);
    const AnsiString& StoredPrivateDirectory() const { return fPrivateDirectory; }

    // --- Remote state (written by the remote client) -------------------------------------------
    bool IsRemote() const { return fIsRemote; }
    bool IsEncrypted() const { return fIsEncrypted; }
    const AnsiString& EncryptPassword() const { return fEncryptPassword; }
    // Ignored while connected.
    void SetIsRemote(bool value);
    void SetIsEncrypted(bool value);
    void SetEncryptPassword(const AnsiString& value);
    AnsiString GetRemoteLocation() const;
    bool Connected = false;
    bool LoggedIn = false;
    bool Ping = false;
    Word PingInterval = 60;
    Int64 RemoteEngineVersion = 0;
    Integer RemoteEngineBuildNumber = 0;
    Byte CompressionLevel = 0;
    AnsiString RemoteHost;
    AnsiString RemoteAddress = "127.0.0.1";
    Cardinal RemotePort = 12005;
    Word RemoteTimeout = 300;
    // The remote half; none for a local session. A remote operation without one has lost its server.
    std::unique_ptr<TRemoteLink> Remote;
    TRemoteLink& RemoteLink() const;
    void StartRemoteRequest() { fRequestLock.Enter(); }
    void EndRemoteRequest() { fRequestLock.Leave(); }
    // Runs one exchange with the remote half under the request lock, released also on failure; the
    // remote half hears of the start and the end (its buffers shrink back afterwards).
    template <class F>
    decltype(auto) RunRemote(F&& exchange) {
        std::lock_guard<TOSCriticalSection> guard(fRequestLock);
        TRemoteLink& link = RemoteLink();
        struct TEnd {
            TRemoteLink& Link;
            ~TEnd() { Link.EndRemoteRequest(); }
        } end{link};
        link.StartRemoteRequest();
        return exchange(link);
    }

    // --- Flags and values read by other layers ---------------------------------------------------
    bool InsideEngine() const { return fInsideEngine; }
    // Marks the session as running an engine trigger or error hook; returns the previous mark.
    bool SetInsideEngine(bool value);
    // The engine runs as a database server and this session is not inside a hook.
    bool GetIsServer() const;
    Integer LastAutoIncValue = 0;

    // What a database server's session answers for its databases: a database name's folder, the user's
    // rights on a database (a mask, bit n for right n), and the check of one right, which raises the
    // access error. Empty hooks leave the folder as it was, the rights unchanged and check nothing.
    std::function<void(const AnsiString& database, AnsiString& folder)> OnGetPath;
    std::function<void(const AnsiString& database, Cardinal& rights)> OnGetRights;
    std::function<void(TDataDirectory& database, Integer right)> OnCheckRights;
    void DoGetPath(const AnsiString& database, AnsiString& folder) const {
        if (OnGetPath)
            OnGetPath(database, folder);
    }
    void DoGetRights(const AnsiString& database, Cardinal& rights) const {
        if (OnGetRights)
            OnGetRights(database, rights);
    }
    void DoCheckRights(TDataDirectory& database, Integer right) const {
        if (OnCheckRights)
            OnCheckRights(database, right);
    }

    // Asked for more passwords when a table needs one; true when the caller should search again.
    std::function<bool(TDataSession& session)> OnPasswordRequest;
    // A server's session: reports a running server procedure's progress to the client, which may ask to
    // abort (set by the server; absent elsewhere).
    std::function<void(const AnsiString& status, Word percent, bool& abort)> OnProcedureProgress;
    bool AskForPassword();

    // --- Databases -----------------------------------------------------------------------------
    TDataDirectory* OpenDataDirectory(const AnsiString& name, const AnsiString& directory, bool keepTablesOpen,
                                      bool noServerOpen = false, bool matchName = false);
    void CloseDataDirectory(TDataDirectory* database, bool noServerClose = false);
    void FreeDataDirectories();
    bool GetHasOpenDirectories() const { return !fDirectories.empty(); }
    const std::vector<TDataDirectory*>& DataDirectories() const { return fDirectories; }

    // --- Passwords -----------------------------------------------------------------------------
    void AddPassword(const AnsiString& password);
    void DeletePassword(const AnsiString& password);
    void DeleteAllPasswords();
    bool CheckForPassword(const AnsiString& password) const;
    TDataPassword* GetDataPassword(const AnsiString& password) const;
    TDataPassword* CheckForDigest(const Byte* encipheredDigest) const;
    // Takes the parked password with this text out of the parked list; the caller owns it.
    std::unique_ptr<TDataPassword> GetStackPassword(const AnsiString& password);
    void FreeAllPasswords();
    const std::vector<std::unique_ptr<TDataPassword>>& ActivePasswords() const { return fActive; }
    const std::vector<std::unique_ptr<TDataPassword>>& ParkedPasswords() const { return fParked; }

private:
    void SettingsChanged();
    TDataDirectory* FindByName(const AnsiString& name) const;
    TDataDirectory* AppendDirectory(const AnsiString& path, const AnsiString& name, bool keepTablesOpen);

    TDataEngine* fEngine;
    std::vector<TDataDirectory*> fDirectories;
    AnsiString fPrivateDirectory;
    Word fProgressSteps = 20;
    std::vector<std::unique_ptr<TDataPassword>> fActive;
    std::vector<std::unique_ptr<TDataPassword>> fParked;
    bool fForceBufferFlush = false;
    bool fStrictChangeDetection = false;
    Byte fLockRetries = 15;
    Word fLockWait = 100;
    Byte fLockProtocol = lpPessimistic;
    bool fIsRemote = false;
    bool fInsideEngine = false;
    TOSCriticalSection fRequestLock;
    bool fIsEncrypted = false;
    AnsiString fEncryptPassword = "plumwickery";
};

// Installs into the engine how sessions are made and freed and how hooks mark them.
void InstallDataSessions();

// Trimmed, with a trailing backslash; empty stays empty.
AnsiString WithTrailingBackslash(const AnsiString& path);
