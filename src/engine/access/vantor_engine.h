#pragma once
// The engine component: the one component through which the program configures and switches on the
// embedded database engine. It wraps the engine core (TDataEngine), keeps every engine-wide setting with
// its default, keeps the list of session components and hands out session numbers. Beside it live the
// small pieces every data-access component uses: the global accessors Engine() and Session(), the mapping
// from engine field definitions to the dataset framework's field types and its size rule, the rights
// sets and the locale-aware string list.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/record_format.h"
// The kinds the components share with the engine's SQL: data-loss causes, rights and character cases.
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_items.h"
#include "engine/storage/server_log.h"
#include "engine/storage/server_types.h"
#include "platform/dataset/db.h"

class TVANTORSession;
class TVANTORParams;
class TVANTORRecord;
class TVANTORDatabase;
class TVANTORFunctions;

// The engine's version as the components report it.
inline constexpr const char VANTOREngineVersion[] = "4.29 Build 4";

// The locale-aware sorted string list of the engine, as the components hand it out.
class TVANTORStringList : public TLocaleStringList {};

// ---------------------------------------------------------------------------------------------------
// Events of long engine operations (the sender is the component)

using TProgressEvent = std::function<void(TObject* sender, Word percentDone)>;
using TSteppedProgressEvent = std::function<void(TObject* sender, const AnsiString& step, Word percentDone)>;
using TLogEvent = std::function<void(TObject* sender, const AnsiString& logMessage)>;
// TDataLossCause is the statement front's (engine/sql/query_statement.h).
using TDataLostEvent = std::function<void(TObject* sender, TDataLossCause cause, const AnsiString& contextInfo,
                                          bool& continueWork, bool& stopAsking)>;

// ---------------------------------------------------------------------------------------------------
// Rights

// TDatabaseRight and TProcedureRight are the server's (engine/storage/server_types.h).
using TDatabaseRights = TEnumSet<TDatabaseRight>;
using TProcedureRights = TEnumSet<TProcedureRight>;

// Bit n of the mask is the n-th right.
TDatabaseRights DatabaseRightsOfMask(Cardinal mask);
Cardinal MaskOfDatabaseRights(TDatabaseRights rights);
TProcedureRights ProcedureRightsOfMask(Cardinal mask);
Cardinal MaskOfProcedureRights(TProcedureRights rights);

// ---------------------------------------------------------------------------------------------------
// Field definitions

// TFieldCharCase is the SQL statement model's (engine/sql/sql_items.h).

// What the components take from an engine field definition.
struct TVANTORFieldInfo {
    int FieldNo = 0;
    AnsiString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    AnsiString DefaultValue;
    AnsiString MinValue;
    AnsiString MaxValue;
    AnsiString Description;
    TFieldCharCase CharCase = fcNoChange;
    Byte Compression = 0;
};

// The framework's field type of an engine type and subtype, and its size.
TFieldType FieldTypeOfEngineType(Byte dataType, Byte subType);
// The reverse for the types the engine knows: engine type and subtype of a framework field type (0 and 0
// for a type without engine form).
void EngineTypeOfFieldType(TFieldType type, Byte& dataType, Byte& subType);
TVANTORFieldInfo ConvertFieldDefinition(const TFieldDefinition& definition);
// The framework's type and size of an engine field definition, as ConvertFieldDefinition gives them,
// without the texts it copies.
void FieldTypeAndSize(const TFieldDefinition& definition, TFieldType& dataType, int& size);
// The size rule of field definitions: text and byte types 1..512, BCD at most 32, every other type 0;
// raises "Invalid field size" otherwise.
void CheckFieldSize(TFieldType dataType, int size);

// ---------------------------------------------------------------------------------------------------
// The engine component

class TVANTOREngine : public TComponent {
public:
    // The one engine object: the first call makes it, a later call counts one more user of it. Besides
    // the global engine one more engine component may be placed; a third fails with "An engine component
    // already exists". The engine is never owned: every creator releases it.
    static TVANTOREngine* Create(TComponent* owner = nullptr);
    // Drops one user; the last frees the engine, its sessions and the core.
    void Release();

    TDataEngine& Core() const { return *fCore; }

    // --- Activation --------------------------------------------------------------------------------
    bool Active() const { return fActive; }
    void SetActive(bool value);
    void Loaded() override;

    // --- Settings (inactive only unless noted) --------------------------------------------------------
    AnsiString EngineVersion() const { return VANTOREngineVersion; }
    void SetEngineVersion(const AnsiString&) {}
    TEngineType EngineType() const { return fCore->EngineType; }
    void SetEngineType(TEngineType value);
    AnsiString EngineSignature() const { return fCore->EngineSignature(); }
    void SetEngineSignature(const AnsiString& value);
    bool LargeFileSupport() const { return fCore->LargeFileSupport; }
    void SetLargeFileSupport(bool value);
    // A plain value, changeable at any time.
    bool FilterRecordCounts = true;
    AnsiString LockFileName() const { return fLockFileName; }
    void SetLockFileName(const AnsiString& value);
    Integer MaxTableDataBufferSize() const { return fCore->MaxTableDataBufferSize; }
    void SetMaxTableDataBufferSize(Integer value);
    Integer MaxTableDataBufferCount() const { return fCore->MaxTableDataBufferCount; }
    void SetMaxTableDataBufferCount(Integer value);
    Integer MaxTableIndexBufferSize() const { return fCore->MaxTableIndexBufferSize; }
    void SetMaxTableIndexBufferSize(Integer value);
    Integer MaxTableIndexBufferCount() const { return fCore->MaxTableIndexBufferCount; }
    void SetMaxTableIndexBufferCount(Integer value);
    Integer MaxTableBlobBufferSize() const { return fCore->MaxTableBlobBufferSize; }
    void SetMaxTableBlobBufferSize(Integer value);
    Integer MaxTableBlobBufferCount() const { return fCore->MaxTableBlobBufferCount; }
    void SetMaxTableBlobBufferCount(Integer value);
    // Extensions: a value without the leading "." gets it; an empty value is ignored.
    AnsiString TableDataExtension() const { return fCore->TableDataExtension; }
    void SetTableDataExtension(const AnsiString& value);
    AnsiString TableIndexExtension() const { return fCore->TableIndexExtension; }
    void SetTableIndexExtension(const AnsiString& value);
    AnsiString TableBlobExtension() const { return fCore->TableBlobExtension; }
    void SetTableBlobExtension(const AnsiString& value);
    AnsiString TableDataBackupExtension() const { return fCore->TableDataBackupExtension; }
    void SetTableDataBackupExtension(const AnsiString& value);
    AnsiString TableIndexBackupExtension() const { return fCore->TableIndexBackupExtension; }
    void SetTableIndexBackupExtension(const AnsiString& value);
    AnsiString TableBlobBackupExtension() const { return fCore->TableBlobBackupExtension; }
    void SetTableBlobBackupExtension(const AnsiString& value);
    AnsiString TableDataUpgradeExtension() const { return fCore->TableDataUpgradeExtension; }
    void SetTableDataUpgradeExtension(const AnsiString& value);
    AnsiString TableIndexUpgradeExtension() const { return fCore->TableIndexUpgradeExtension; }
    void SetTableIndexUpgradeExtension(const AnsiString& value);
    AnsiString TableBlobUpgradeExtension() const { return fCore->TableBlobUpgradeExtension; }
    void SetTableBlobUpgradeExtension(const AnsiString& value);
    AnsiString TableDataTempExtension() const { return fCore->TableDataTempExtension; }
    void SetTableDataTempExtension(const AnsiString& value);
    AnsiString TableIndexTempExtension() const { return fCore->TableIndexTempExtension; }
    void SetTableIndexTempExtension(const AnsiString& value);
    AnsiString TableBlobTempExtension() const { return fCore->TableBlobTempExtension; }
    void SetTableBlobTempExtension(const AnsiString& value);
    bool CreateTempTablesInDatabase() const { return fCore->CreateTempTablesInDatabase; }
    void SetCreateTempTablesInDatabase(bool value);
    // Above 100 is ignored.
    Byte TableFilterIndexThreshhold() const { return fCore->TableFilterIndexThreshhold; }
    void SetTableFilterIndexThreshhold(Byte value);
    Word TableReadLockWaitTime() const { return fCore->TableReadLockWaitTime; }
    void SetTableReadLockWaitTime(Word value);
    Word TableReadLockRetryCount() const { return fCore->TableReadLockRetryCount; }
    void SetTableReadLockRetryCount(Word value);
    Word TableWriteLockWaitTime() const { return fCore->TableWriteLockWaitTime; }
    void SetTableWriteLockWaitTime(Word value);
    Word TableWriteLockRetryCount() const { return fCore->TableWriteLockRetryCount; }
    void SetTableWriteLockRetryCount(Word value);
    Word TableTransLockWaitTime() const { return fCore->TableTransLockWaitTime; }
    void SetTableTransLockWaitTime(Word value);
    Word TableTransLockRetryCount() const { return fCore->TableTransLockRetryCount; }
    void SetTableTransLockRetryCount(Word value);
    // 0 is ignored.
    Word TableMaxReadLockCount() const { return fCore->TableMaxReadLockCount; }
    void SetTableMaxReadLockCount(Word value);
    // Server settings: handed to the core when the engine starts.
    const TServerStartParams& ServerSettings() const { return fServer; }
    AnsiString ServerName() const { return fServer.ServerName; }
    void SetServerName(const AnsiString& value);
    AnsiString ServerDescription() const { return fServer.ServerDescription; }
    void SetServerDescription(const AnsiString& value);
    AnsiString ServerMainAddress() const { return fServer.MainAddress; }
    void SetServerMainAddress(const AnsiString& value);
    Integer ServerMainPort() const { return fServer.MainPort; }
    void SetServerMainPort(Integer value);
    Integer ServerMainThreadCacheSize() const { return fServer.MainThreadCacheSize; }
    void SetServerMainThreadCacheSize(Integer value);
    AnsiString ServerAdminAddress() const { return fServer.AdminAddress; }
    void SetServerAdminAddress(const AnsiString& value);
    Integer ServerAdminPort() const { return fServer.AdminPort; }
    void SetServerAdminPort(Integer value);
    Integer ServerAdminThreadCacheSize() const { return fServer.AdminThreadCacheSize; }
    void SetServerAdminThreadCacheSize(Integer value);
    bool ServerEncryptedOnly() const { return fServer.EncryptedOnly; }
    void SetServerEncryptedOnly(bool value);
    AnsiString ServerEncryptionPassword() const { return fServer.EncryptionPassword; }
    void SetServerEncryptionPassword(const AnsiString& value);
    AnsiString ServerConfigFileName() const { return fServer.ConfigFileName; }
    void SetServerConfigFileName(const AnsiString& value);
    AnsiString ServerConfigPassword() const { return fServer.ConfigPassword; }
    void SetServerConfigPassword(const AnsiString& value);

    // The declared custom functions; the core receives them in packed form when the engine starts.
    TVANTORFunctions& Functions() const { return *fFunctions; }
    void SetFunctions(const TVANTORFunctions& value);

    // Called when the engine starts (before the core) and after it stopped.
    TNotifyEvent OnStartup;
    TNotifyEvent OnShutdown;

    // --- Server administration ------------------------------------------------------------------
    // The server object of a server engine; each needs an active engine. In a client engine every
    // operation does nothing and every getter gives empty, zero or false. Lists are cleared first.
    void GetServerUserNames(TStrings& list);
    void GetServerUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                       Word& maxConnections);
    void AddServerUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                       bool administrator, Word maxConnections);
    void ModifyServerUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                          bool administrator, Word maxConnections);
    void ModifyServerUserPassword(const AnsiString& name, const AnsiString& password);
    void DeleteServerUser(const AnsiString& name);
    void GetServerDatabaseNames(TStrings& list);
    void GetServerDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory);
    void AddServerDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory);
    void ModifyServerDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory);
    void DeleteServerDatabase(const AnsiString& name);
    void GetServerDatabaseUserNames(const AnsiString& database, TStrings& list);
    Cardinal GetServerDatabaseUser(const AnsiString& database, const AnsiString& user);
    void AddServerDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    void ModifyServerDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    void DeleteServerDatabaseUser(const AnsiString& database, const AnsiString& user);
    void GetServerProcedureNames(TStrings& list);
    void GetServerProcedure(const AnsiString& name, AnsiString& description);
    void AddServerProcedure(const AnsiString& name, const AnsiString& description);
    void ModifyServerProcedure(const AnsiString& name, const AnsiString& description);
    void DeleteServerProcedure(const AnsiString& name);
    void GetServerProcedureUserNames(const AnsiString& procedure, TStrings& list);
    Cardinal GetServerProcedureUser(const AnsiString& procedure, const AnsiString& user);
    void AddServerProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    void ModifyServerProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    void DeleteServerProcedureUser(const AnsiString& procedure, const AnsiString& user);
    void GetServerEventNames(TStrings& list);
    void GetServerEvent(const AnsiString& name, TConfigEvent& event);
    void AddServerEvent(const AnsiString& name, const TConfigEvent& event);
    void ModifyServerEvent(const AnsiString& name, const TConfigEvent& event);
    void DeleteServerEvent(const AnsiString& name);
    TConfigServer GetServerConfig();
    void ModifyServerConfig(const TConfigServer& settings);
    Integer GetServerLogCount();
    // The record is zeroed first.
    void GetServerLogRecord(Integer number, TDataLogRecord& record);
    void StartMainServer();
    void StopMainServer();
    void StartAdminServer();
    void StopAdminServer();
    TDateTime GetServerUTCDateTime();
    Int64 GetServerUpTime();
    double GetServerMemoryUsage();
    Integer GetServerSessionCount();
    Integer GetServerConnectedSessionCount();
    // Number counts from 1; false leaves info as it was.
    bool GetServerSessionInfo(Integer number, TServerSessionInfo& info);
    bool DisconnectServerSession(Cardinal sessionID);
    bool RemoveServerSession(Cardinal sessionID);

    // --- Server events ----------------------------------------------------------------------------
    // The core's server notifications; an empty event does nothing (the log count is then 0 and the
    // display object of a connection nullptr).
    TNotifyEvent OnServerStart;
    TNotifyEvent OnServerStop;
    std::function<void(TObject* sender, const TDataLogRecord& record)> OnServerLogEvent;
    std::function<void(TObject* sender, Integer& count)> OnServerLogCount;
    std::function<void(TObject* sender, Integer number, TDataLogRecord& record)> OnServerLogRecord;
    std::function<void(TObject* sender, bool encrypted, const AnsiString& address, void*& userData)> OnServerConnect;
    std::function<void(TObject* sender, bool encrypted, const AnsiString& address, void* userData)> OnServerReconnect;
    std::function<void(TObject* sender, const AnsiString& user, void* userData)> OnServerLogin;
    std::function<void(TObject* sender, void* userData)> OnServerLogout;
    std::function<void(TObject* sender, void* userData, const AnsiString& lastAddress)> OnServerDisconnect;
    std::function<void(TObject* sender, const AnsiString& name, bool& completed)> OnServerScheduledEvent;
    // A server procedure: the session component wraps the calling session, its RemoteParams holds the
    // call's parameters, and what the handler leaves there goes back as the result.
    std::function<void(TObject* sender, TVANTORSession* serverSession, const AnsiString& name)> OnServerProcedure;

    // --- Cipher, compression and full-text filters ------------------------------------------------
    // Each event replaces one of the core's own services while it is assigned: the cipher (Blowfish),
    // the compression (zlib), and the filters of the text and the words of full-text indexes (none).
    // Assigning an event installs the core's hook; clearing it gives the core its own service back.
    // OnCryptoInit makes the cipher state for a key (the bytes it leaves in OutData); OnEncryptBlock and
    // OnDecryptBlock change one 8-byte block in place with that state, OnCryptoReset resets the state's
    // chaining after each run of blocks. OnCompress and OnDecompress leave the whole result in OutBuffer.
    using TCryptoInitEvent =
        std::function<void(TObject* sender, const void* key, Integer keyLength, std::vector<Byte>& outData)>;
    using TCryptoBlockEvent = std::function<void(TObject* sender, void* data, void* blockBuffer)>;
    using TCryptoResetEvent = std::function<void(TObject* sender, void* data)>;
    using TCompressEvent = std::function<void(TObject* sender, const void* inBuffer, Integer inBytes, Byte level,
                                              std::vector<Byte>& outBuffer)>;
    using TDecompressEvent =
        std::function<void(TObject* sender, const void* inBuffer, Integer inBytes, std::vector<Byte>& outBuffer)>;
    using TTextIndexFilterEvent = std::function<void(TObject* sender, const AnsiString& tableName,
                                                     const AnsiString& fieldName, AnsiString& textToIndex)>;
    using TTextIndexTokenFilterEvent =
        std::function<void(TObject* sender, const AnsiString& tableName, const AnsiString& fieldName,
                           const AnsiString& textIndexToken, bool& include)>;
    const TCryptoInitEvent& OnCryptoInit() const { return fOnCryptoInit; }
    void SetOnCryptoInit(TCryptoInitEvent event);
    const TCryptoBlockEvent& OnEncryptBlock() const { return fOnEncryptBlock; }
    void SetOnEncryptBlock(TCryptoBlockEvent event);
    const TCryptoBlockEvent& OnDecryptBlock() const { return fOnDecryptBlock; }
    void SetOnDecryptBlock(TCryptoBlockEvent event);
    const TCryptoResetEvent& OnCryptoReset() const { return fOnCryptoReset; }
    void SetOnCryptoReset(TCryptoResetEvent event);
    const TCompressEvent& OnCompress() const { return fOnCompress; }
    void SetOnCompress(TCompressEvent event);
    const TDecompressEvent& OnDecompress() const { return fOnDecompress; }
    void SetOnDecompress(TDecompressEvent event);
    const TTextIndexFilterEvent& OnTextIndexFilter() const { return fOnTextIndexFilter; }
    void SetOnTextIndexFilter(TTextIndexFilterEvent event);
    const TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const { return fOnTextIndexTokenFilter; }
    void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event);

    // --- Custom functions ------------------------------------------------------------------------
    // Evaluates a function declared in Functions for SQL and filters: the arguments arrive as parameters,
    // the handler sets Result (left unassigned: NULL). Assigning the event installs the core's hook.
    using TCustomFunctionEvent =
        std::function<void(TObject* sender, const AnsiString& name, TVANTORParams& params, Variant& result)>;
    const TCustomFunctionEvent& OnCustomFunction() const { return fOnCustomFunction; }
    void SetOnCustomFunction(TCustomFunctionEvent event);

    // --- Triggers and error handlers ---------------------------------------------------------------
    // Called around every insert, update and delete of a table (a cursor's NoTriggers aside) with
    // components over the writing session and database and the record, which a before-trigger may
    // change. A handler's exception other than an engine error fails the write with 11314 naming the
    // table. The error events choose what follows a failed write (fail when none is assigned).
    using TTriggerEvent = std::function<void(TObject* sender, TVANTORSession* session, TVANTORDatabase* database,
                                             const AnsiString& tableName, TVANTORRecord* record)>;
    using TErrorEvent =
        std::function<void(TObject* sender, TVANTORSession* session, TVANTORDatabase* database,
                           const AnsiString& tableName, TVANTORRecord* record, const std::exception& error,
                           TDataAction& action)>;
    TTriggerEvent BeforeInsertTrigger;
    TTriggerEvent AfterInsertTrigger;
    TTriggerEvent BeforeUpdateTrigger;
    TTriggerEvent AfterUpdateTrigger;
    TTriggerEvent BeforeDeleteTrigger;
    TTriggerEvent AfterDeleteTrigger;
    TErrorEvent OnInsertError;
    TErrorEvent OnUpdateError;
    TErrorEvent OnDeleteError;

    // --- Value conversions (the engine's literal forms) -----------------------------------------
    AnsiString QuotedSQLStr(const AnsiString& text) const;
    AnsiString DateToAnsiStr(TDateTime value) const;
    AnsiString TimeToAnsiStr(TDateTime value, bool hours24) const;
    AnsiString DateTimeToAnsiStr(TDateTime value, bool hours24) const;
    TDateTime AnsiStrToDate(const AnsiString& text) const;
    TDateTime AnsiStrToTime(const AnsiString& text) const;
    TDateTime AnsiStrToDateTime(const AnsiString& text) const;
    AnsiString BooleanToAnsiStr(bool value) const;
    bool AnsiStrToBoolean(const AnsiString& text) const;
    AnsiString FloatToAnsiStr(double value) const;
    double AnsiStrToFloat(const AnsiString& text) const;
    AnsiString CurrToAnsiStr(Currency value) const;
    Currency AnsiStrToCurr(const AnsiString& text) const;

    // --- Locales ---------------------------------------------------------------------------------
    bool IsValidLocale(Cardinal id) const;
    bool IsValidLocaleConstant(const AnsiString& name) const;
    Cardinal ConvertLocaleConstantToID(const AnsiString& name) const;
    AnsiString ConvertIDToLocaleConstant(Cardinal id) const;
    void GetLocaleNames(TStrings& list) const;

    // --- Full-text words (character sets as texts of their members) --------------------------------
    void BuildWordList(const AnsiString& tableName, const AnsiString& fieldName, const AnsiString& text,
                       TVANTORStringList& words, const AnsiString& spaceChars, const AnsiString& includeChars,
                       bool countOccurrences, bool allowWildcard) const;
    void GetDefaultTextIndexParams(TStrings& stopWords, AnsiString& spaceChars, AnsiString& includeChars) const;

    // --- Sessions ----------------------------------------------------------------------------------
    int GetSessionCount() const;
    TVANTORSession* GetSession(int index) const;
    // Without regard to case; an empty name gives the default session; nullptr when none.
    TVANTORSession* FindSession(const AnsiString& name) const;
    // As FindSession; raises "Session name '%s' is not valid" when none.
    TVANTORSession* GetSessionByName(const AnsiString& name) const;
    void GetSessionNames(TStrings& list) const;
    // Finds or creates the session of that name and activates it.
    TVANTORSession* OpenSession(const AnsiString& name);
    void AddSession(TVANTORSession* session);
    void RemoveSession(TVANTORSession* session);
    void CloseAllSessions();
    void FreeAllSessions();
    // The lowest free number; PutSessionNumber returns it (negative numbers are ignored).
    int GetSessionNumber();
    void PutSessionNumber(int number);

private:
    TVANTOREngine();
    ~TVANTOREngine() override;
    void CheckInactive() const;
    void ApplyDefaults();
    // The server object of the active engine (nullptr in a client engine); raises on an inactive engine.
    TServerAdministration* Administration() const;
    // Points the core's server notifications at the server events.
    void InstallServerCallbacks();
    void SetExtension(AnsiString TDataEngine::*setting, const AnsiString& value);
    template <class T> void SetInactive(T& setting, const T& value) {
        CheckInactive();
        setting = value;
    }

    // The core's cipher, compression and full-text filter hooks, each calling its event.
    void CryptoInitCallback(const void* key, Integer keyLength, TCipherData& data);
    void EncryptBlockCallback(TCipherData& data, void* block);
    void DecryptBlockCallback(TCipherData& data, void* block);
    void CryptoResetCallback(TCipherData& data);
    void CompressCallback(const Byte* input, Integer inputLength, Integer level, std::vector<Byte>& output);
    void DecompressCallback(const Byte* input, Integer inputLength, std::vector<Byte>& output);
    void TextIndexFilterCallback(const AnsiString& tableName, const AnsiString& fieldName, AnsiString& text);
    void TextIndexTokenFilterCallback(const AnsiString& tableName, const AnsiString& fieldName,
                                      const AnsiString& word, bool& include);

    // The core's custom function hook: the result in engine form, in a buffer the core frees.
    void CustomFunctionCallback(const AnsiString& name, Word argumentCount, const void* argumentDefinitions,
                                const void* argumentData, const std::vector<AnsiString>& argumentBlobs,
                                Byte resultType, Byte resultSubType, Integer& resultSize, void*& resultData);

    // The core's trigger and error hooks (installed once, doing nothing while the events are empty).
    void InstallTriggerCallbacks();
    void TriggerCallback(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                         Integer recordNumber, void* recordBuffer, void* otherRecordBuffer);
    void ErrorCallback(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                       Integer recordNumber, void* recordBuffer, const std::exception& error, Byte& action);

    std::unique_ptr<TDataEngine> fCore;
    std::unique_ptr<TVANTORFunctions> fFunctions;
    TCustomFunctionEvent fOnCustomFunction;
    TCryptoInitEvent fOnCryptoInit;
    TCryptoBlockEvent fOnEncryptBlock;
    TCryptoBlockEvent fOnDecryptBlock;
    TCryptoResetEvent fOnCryptoReset;
    TCompressEvent fOnCompress;
    TDecompressEvent fOnDecompress;
    TTextIndexFilterEvent fOnTextIndexFilter;
    TTextIndexTokenFilterEvent fOnTextIndexTokenFilter;
    bool fActive = false;
    bool fStreamedActive = false;
    AnsiString fLockFileName;
    TServerStartParams fServer;
    int fCreateCount = 0;
    mutable std::recursive_mutex fSessionLock;
    std::vector<TVANTORSession*> fSessions;
    std::vector<bool> fSessionNumbers;
};

// The global engine component and the global session component named "Default".
TVANTOREngine* Engine();
TVANTORSession* Session();
