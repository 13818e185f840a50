#pragma once
// The session component: owns one engine session (TDataSession) with its lock protocol and timings, its
// private directory, its table passwords and, for a session on a database server, the connection
// settings. Database components and datasets name their session by SessionName and reach the engine
// through it.

#include <functional>
#include <memory>
#include <vector>

#include "engine/access/vantor_engine.h"
#include "engine/cursor/data_session.h"
#include "engine/remote/remote_session.h"

class TVANTORDatabase;
class TVANTORParams;
class TVANTORParam;

enum TSessionType { stLocal, stRemote };

using TPasswordEvent = std::function<void(TObject* sender, bool& continueAsking)>;
using TLoginEvent =
    std::function<void(TObject* sender, AnsiString& userName, AnsiString& password, bool& continueLogin)>;
using TTimeoutEvent = std::function<void(TObject* sender, bool& stayConnected)>;
using TSendReceiveProgressEvent = std::function<void(TObject* sender, int numBytes, Word percentDone)>;
using TReconnectEvent = std::function<void(TObject* sender, bool& continueAsking, bool& stopAsking)>;
using TTraceRecord = TDataTraceRecord;
using TTraceEvent = std::function<void(TObject* sender, const TTraceRecord& record)>;
using TProcedureProgressEvent =
    std::function<void(TObject* sender, const AnsiString& status, Word percentDone, bool& abort)>;

class TVANTORSession : public TComponent {
public:
    explicit TVANTORSession(TComponent* owner = nullptr);
    ~TVANTORSession() override;

    // --- Activation --------------------------------------------------------------------------------
    bool Active() const { return fHandle != nullptr; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    // The core session, starting the session first when needed.
    TDataSession* GetHandle();
    // Adopts a core session made elsewhere (not freed by this component) and takes its name, private
    // directory and lock settings.
    void SetHandle(TDataSession* handle);

    // --- Properties ----------------------------------------------------------------------------------
    AnsiString EngineVersion() const { return VANTOREngineVersion; }
    void SetEngineVersion(const AnsiString&) {}
    bool AutoSessionName() const { return fAutoSessionName; }
    void SetAutoSessionName(bool value);
    const AnsiString& SessionName() const { return fSessionName; }
    void SetSessionName(const AnsiString& value);
    // The parameters of server procedures.
    TVANTORParams& RemoteParams() const { return *fRemoteParams; }
    void SetRemoteParams(const TVANTORParams& value);
    // The parameter of RemoteParams with that name ("Parameter '%s' not found" when none).
    TVANTORParam* RemoteParamByName(const AnsiString& name) const;
    // Copied into the databases the session opens itself.
    bool KeepConnections = true;
    // Live settings: stored, and on an active session handed to the core session when they change.
    bool ForceBufferFlush() const { return fForceBufferFlush; }
    void SetForceBufferFlush(bool value);
    Byte LockRetryCount() const { return fLockRetryCount; }
    void SetLockRetryCount(Byte value);
    Word LockWaitTime() const { return fLockWaitTime; }
    void SetLockWaitTime(Word value);
    TLockProtocol LockProtocol() const { return fLockProtocol; }
    void SetLockProtocol(TLockProtocol value);
    const AnsiString& PrivateDir() const { return fPrivateDir; }
    void SetPrivateDir(const AnsiString& value);
    // Above 100 is ignored.
    Word ProgressSteps() const { return fProgressSteps; }
    void SetProgressSteps(Word value);
    bool StrictChangeDetection() const { return fStrictChangeDetection; }
    void SetStrictChangeDetection(bool value);
    // Remote settings (inactive only unless noted).
    TSessionType SessionType() const { return fSessionType; }
    void SetSessionType(TSessionType value);
    bool RemoteEncryption() const { return fRemoteEncryption; }
    void SetRemoteEncryption(bool value);
    const AnsiString& RemoteEncryptionPassword() const { return fRemoteEncryptionPassword; }
    void SetRemoteEncryptionPassword(const AnsiString& value);
    // Live; the compression code carries levels 0 to 9, so more is stored as 9.
    Byte RemoteCompression() const { return fRemoteCompression; }
    void SetRemoteCompression(Byte value);
    const AnsiString& RemoteHost() const { return fRemoteHost; }
    void SetRemoteHost(const AnsiString& value);
    const AnsiString& RemoteAddress() const { return fRemoteAddress; }
    void SetRemoteAddress(const AnsiString& value);
    Integer RemotePort() const { return fRemotePort; }
    void SetRemotePort(Integer value);
    const AnsiString& RemoteService() const { return fRemoteService; }
    void SetRemoteService(const AnsiString& value);
    bool RemoteTrace() const { return fRemoteTrace; }
    void SetRemoteTrace(bool value);
    const AnsiString& RemoteUser() const { return fRemoteUser; }
    void SetRemoteUser(const AnsiString& value);
    const AnsiString& RemotePassword() const { return fRemotePassword; }
    void SetRemotePassword(const AnsiString& value);
    // Live; below 60 seconds becomes 60.
    Word RemoteTimeout() const { return fRemoteTimeout; }
    void SetRemoteTimeout(Word value);
    bool RemotePing() const { return fRemotePing; }
    void SetRemotePing(bool value);
    // Live; below 30 seconds becomes 30.
    Word RemotePingInterval() const { return fRemotePingInterval; }
    void SetRemotePingInterval(Word value);

    TPasswordEvent OnPassword;
    TNotifyEvent OnStartup;
    TNotifyEvent OnShutdown;
    TLoginEvent OnRemoteLogin;
    TTimeoutEvent OnRemoteTimeout;
    TSendReceiveProgressEvent OnRemoteSendProgress;
    TSendReceiveProgressEvent OnRemoteReceiveProgress;
    TReconnectEvent OnRemoteReconnect;
    TProcedureProgressEvent OnRemoteProcedureProgress;
    TTraceEvent OnRemoteTrace;

    // --- Passwords (an active session) ---------------------------------------------------------------
    void AddPassword(const AnsiString& password);
    void RemovePassword(const AnsiString& password);
    void RemoveAllPasswords();
    // Asked by the core session when a table needs a password: OnPassword's answer; false without it.
    bool GetPassword();

    // --- Databases -----------------------------------------------------------------------------------
    // The attached database of that name, or a temporary one made for it, opened and counted.
    TVANTORDatabase* OpenDatabase(const AnsiString& name);
    void CloseDatabase(TVANTORDatabase* database);
    TVANTORDatabase* FindDatabase(const AnsiString& name) const;
    // Frees every temporary database that nobody uses.
    void DropConnections();
    void GetDatabaseNames(TStrings& list) const;
    void GetTableNames(const AnsiString& databaseName, TStrings& list);
    int GetDatabaseCount() const { return int(fDatabases.size()); }
    TVANTORDatabase* GetDatabase(int index) const { return fDatabases.at(std::size_t(index)); }
    void AddDatabase(TVANTORDatabase* database);
    void RemoveDatabase(TVANTORDatabase* database);

    // --- Remote session ------------------------------------------------------------------------------
    // The user the remote session logged in as and the session identifier the server gave (empty and 0
    // when inactive or local).
    AnsiString GetCurrentRemoteUser() const;
    Cardinal GetCurrentRemoteID() const;
    // The user of the core session and the address of its client, while the core session is driven by a
    // component (one a component started, or a server's session running a server procedure); empty
    // otherwise.
    AnsiString GetCurrentServerUser() const;
    AnsiString GetCurrentServerUserAddress() const;
    // Each of the following needs an active session and does nothing on a local one; a server's refusal
    // arrives as its engine error. Lists are cleared first.
    AnsiString GetRemoteEngineVersion();
    void RemoveAllRemoteMemoryTables();
    void GetRemoteUserNames(TStrings& list);
    // The password comes back empty: the server keeps passwords to itself.
    void GetRemoteUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                       Word& maxConnections);
    void AddRemoteUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                       bool administrator, Word maxConnections);
    void ModifyRemoteUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                          bool administrator, Word maxConnections);
    void ModifyRemoteUserPassword(const AnsiString& name, const AnsiString& password);
    void DeleteRemoteUser(const AnsiString& name);
    void GetRemoteDatabaseNames(TStrings& list);
    void GetRemoteDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory);
    void AddRemoteDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory);
    void ModifyRemoteDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory);
    void DeleteRemoteDatabase(const AnsiString& name);
    void GetRemoteDatabaseUserNames(const AnsiString& database, TStrings& list);
    Cardinal GetRemoteDatabaseUser(const AnsiString& database, const AnsiString& user);
    void AddRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    void ModifyRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    void DeleteRemoteDatabaseUser(const AnsiString& database, const AnsiString& user);
    void GetRemoteProcedureNames(TStrings& list);
    void GetRemoteProcedure(const AnsiString& name, AnsiString& description);
    void AddRemoteProcedure(const AnsiString& name, const AnsiString& description);
    void ModifyRemoteProcedure(const AnsiString& name, const AnsiString& description);
    void DeleteRemoteProcedure(const AnsiString& name);
    void GetRemoteProcedureUserNames(const AnsiString& procedure, TStrings& list);
    Cardinal GetRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user);
    void AddRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    void ModifyRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    void DeleteRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user);
    void GetRemoteEventNames(TStrings& list);
    void GetRemoteEvent(const AnsiString& name, TConfigEvent& event);
    void AddRemoteEvent(const AnsiString& name, const TConfigEvent& event);
    void ModifyRemoteEvent(const AnsiString& name, const TConfigEvent& event);
    void DeleteRemoteEvent(const AnsiString& name);
    TConfigServer GetRemoteConfig();
    void ModifyRemoteConfig(const TConfigServer& settings);
    Integer GetRemoteLogCount();
    // The record is zeroed first.
    void GetRemoteLogRecord(Integer number, TDataLogRecord& record);
    void StartRemoteServer();
    void StopRemoteServer();
    TDateTime GetRemoteDateTime();
    TDateTime GetRemoteUTCDateTime();
    Int64 GetRemoteUpTime();
    double GetRemoteMemoryUsage();
    AnsiString GetRemoteServerName();
    AnsiString GetRemoteServerDescription();
    AnsiString GetRemoteMainAddress();
    Integer GetRemoteMainPort();
    Integer GetRemoteMainThreadCacheSize();
    AnsiString GetRemoteAdminAddress();
    Integer GetRemoteAdminPort();
    Integer GetRemoteAdminThreadCacheSize();
    Integer GetRemoteSessionCount();
    Integer GetRemoteConnectedSessionCount();
    // Number counts from 1; false leaves info as it was.
    bool GetRemoteSessionInfo(Integer number, TServerSessionInfo& info);
    bool DisconnectRemoteSession(Cardinal sessionID);
    bool RemoveRemoteSession(Cardinal sessionID);
    // Runs the server procedure with RemoteParams as its parameters (at most 1,023); the results replace
    // them. Progress of the procedure reaches OnRemoteProcedureProgress.
    void CallRemoteProcedure(const AnsiString& name);
    // Inside a server procedure (the session the engine component hands to OnServerProcedure): reports
    // progress to the calling client, which may ask to abort. Elsewhere nothing happens.
    void SendProcedureProgress(const AnsiString& status, Word percent, bool& abort);

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void SetName(const AnsiString& name) override;

private:
    void StartSession();
    void StopSession();
    void CheckActive() const;
    void CheckInactive() const;
    // The remote half of the active session (raises on an inactive one); nullptr for a local session.
    TRemoteSession* RemoteHalf() const;
    // Hands the trace flag and the keep-alive settings to the remote half of an active session.
    void ApplyRemoteLiveSettings();
    template <class T> void SetInactive(T& setting, const T& value) {
        if (setting == value) return;
        CheckInactive();
        setting = value;
    }
    void AssignAutoSessionName();
    void GiveOwnerSessionName();

    TVANTOREngine* fEngine;
    TDataSession* fHandle = nullptr;
    bool fSharedHandle = false;
    std::vector<TVANTORDatabase*> fDatabases;
    bool fStreamedActive = false;
    bool fAssigningAutoName = false;
    int fSessionNumber = -1;
    bool fAutoSessionName = false;
    AnsiString fSessionName;
    bool fForceBufferFlush = false;
    Byte fLockRetryCount = 15;
    Word fLockWaitTime = 100;
    TLockProtocol fLockProtocol = lpPessimistic;
    AnsiString fPrivateDir;
    Word fProgressSteps = 20;
    bool fStrictChangeDetection = false;
    TSessionType fSessionType = stLocal;
    std::unique_ptr<TVANTORParams> fRemoteParams;
    bool fRemoteEncryption = false;
    AnsiString fRemoteEncryptionPassword = "plumwickery";
    Byte fRemoteCompression = 0;
    AnsiString fRemoteHost;
    AnsiString fRemoteAddress = "127.0.0.1";
    Integer fRemotePort = 12005;
    AnsiString fRemoteService;
    bool fRemoteTrace = false;
    AnsiString fRemoteUser;
    AnsiString fRemotePassword;
    Word fRemoteTimeout = 300;
    bool fRemotePing = false;
    Word fRemotePingInterval = 60;
};
