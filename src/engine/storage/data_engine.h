#pragma once
// The engine object: one per process, reached through DataEngine(). It holds the settings, the limits
// and byte-range lock positions, the sessions, the registries of open files, the locales, the hooks,
// the error contexts of the last raised error and, for a server engine, the database server.

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/crypto.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/server_log.h"
#include "platform/rtl/types.h"

class TBaseFile;
class TDataCursor;
class TDataDirectory;
class TDataLocale;
class TDataServer;
class TServerAdministration;
class TDataSession;
class TLocaleStringList;
class TStrings;

// A definition of a custom function as the engine component packs it: name (at most 128 characters),
// result type and subtype, and per argument its engine type and subtype.
struct TFunctionDefinition {
    AnsiString Name;
    Byte ResultType = 0;
    Byte ResultSubType = 0;
    Byte ArgumentCount = 0;
    struct {
        Byte Type = 0;
        Byte SubType = 0;
    } Arguments[64];
};

// Cipher state made by CryptoInit for one key; the default cipher keeps a TBlowfishData in it.
struct TCipherData {
    std::unique_ptr<Byte[]> Data;
    Integer Size = 0;
    void* Get() const { return Data.get(); }
};

// The formats with which old tables are read in their locale.
struct TLocaleSettings {
    AnsiString CurrencyString;
    Integer CurrencyFormat = 0;
    Integer NegCurrFormat = 0;
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    Integer CurrencyDecimals = 2;
    char DateSeparator = '-';
    AnsiString ShortDateFormat;
    AnsiString LongDateFormat;
    char TimeSeparator = ':';
    AnsiString TimeAMString;
    AnsiString TimePMString;
    AnsiString ShortTimeFormat;
    AnsiString LongTimeFormat;
    std::array<AnsiString, 12> ShortMonthNames;
    std::array<AnsiString, 12> LongMonthNames;
    std::array<AnsiString, 7> ShortDayNames; // Sunday first
    std::array<AnsiString, 7> LongDayNames;
};

using TLocaleCharMap = std::array<Byte, 256>;

enum TEngineType : Byte { etClient, etServer };

// Arguments of Initialize that only the database server uses.
struct TServerStartParams {
    AnsiString ServerName;
    AnsiString ServerDescription;
    AnsiString MainAddress;
    Word MainPort = 0;
    Integer MainThreadCacheSize = 0;
    AnsiString AdminAddress;
    Word AdminPort = 0;
    Integer AdminThreadCacheSize = 0;
    bool EncryptedOnly = false;
    AnsiString EncryptionPassword;
    AnsiString ConfigFileName;
    AnsiString ConfigPassword;
};

class TDataEngine {
public:
    TDataEngine();
    ~TDataEngine();
    TDataEngine(const TDataEngine&) = delete;
    TDataEngine& operator=(const TDataEngine&) = delete;

    // --- State ---------------------------------------------------------------------------------
    bool Active() const { return fActive; }
    bool ServerEngine() const { return EngineType == etServer; }
    bool OldPlatform() const { return fOldPlatform; }
    TDataServer* Server() const { return fServer; }
    // The server object's administration in a server engine that runs one; nullptr otherwise.
    TServerAdministration* Administration() const { return fAdministration; }
    void SetAdministration(TServerAdministration* administration) { fAdministration = administration; }

    // --- Settings (written only while inactive) --------------------------------------------------
    TEngineType EngineType = etClient;
    bool LargeFileSupport = false;
    AnsiString LockFileName = "vantor.lck";
    AnsiString TableDataExtension = ".dat";
    AnsiString TableIndexExtension = ".idx";
    AnsiString TableBlobExtension = ".blb";
    AnsiString TableDataBackupExtension = ".dbk";
    AnsiString TableIndexBackupExtension = ".ibk";
    AnsiString TableBlobBackupExtension = ".bbk";
    AnsiString TableDataUpgradeExtension = ".dup";
    AnsiString TableIndexUpgradeExtension = ".iup";
    AnsiString TableBlobUpgradeExtension = ".bup";
    AnsiString TableDataTempExtension = ".dat";
    AnsiString TableIndexTempExtension = ".idx";
    AnsiString TableBlobTempExtension = ".blb";
    bool CreateTempTablesInDatabase = false;
    Integer MaxTableDataBufferSize = 32768;
    Integer MaxTableDataBufferCount = 8192;
    Integer MaxTableIndexBufferSize = 65536;
    Integer MaxTableIndexBufferCount = 8192;
    Integer MaxTableBlobBufferSize = 32768;
    Integer MaxTableBlobBufferCount = 8192;
    Byte TableFilterIndexThreshhold = 1;
    Word TableReadLockWaitTime = 3;
    Word TableReadLockRetryCount = 32768;
    Word TableWriteLockWaitTime = 3;
    Word TableWriteLockRetryCount = 32768;
    Word TableTransLockWaitTime = 3;
    Word TableTransLockRetryCount = 32768;
    Word TableMaxReadLockCount = 100;

    const AnsiString& EngineSignature() const { return fEngineSignature; }
    const TMD5Digest& EngineSignatureDigest() const { return fSignatureDigest; }
    void SetSignature(const AnsiString& signature);

    // --- Limits and byte-range lock positions (computed by Initialize) ---------------------------
    Int64 MaxFileSize = 0;
    Integer MaxRecordCount = 0;
    Int64 LockFileTop = 0;
    Int64 DataFileTop = 0;
    Int64 LockFileRegionSize = 0;
    Int64 TransLockBase = 0;
    Int64 MaxTableCount = 0;
    Int64 TableReadLockBase = 0;
    Int64 TableWriteLockBase = 0;
    Int64 TableReadRegionSize = 0;
    Int64 TableWriteRegionSize = 0;
    Int64 AllTablesRegionSize = 0;
    Int64 SemaphoreBase = 0;
    Integer MaxSemaphoreCount = 0;

    // Offsets derived from the limits: the lock file's own region, the transaction byte and the lock
    // region of table k (1..MaxTableCount), the lock byte of record r and of semaphore n in a data file,
    // and the whole-table lock of a data file.
    Int64 LockFileRegionOffset() const { return LockFileTop - LockFileRegionSize; }
    Int64 TransLockOffset(Integer tableNumber) const { return TransLockBase - tableNumber; }
    Int64 AllTablesRegionOffset() const { return TableReadLockBase - AllTablesRegionSize; }
    Int64 TableLockRegionOffset(Integer tableNumber) const {
        return TableReadLockBase - Int64(tableNumber) * TableReadRegionSize;
    }
    Int64 RecordLockOffset(Integer recordNumber) const { return DataFileTop - recordNumber; }
    Int64 TableLockOffset() const { return DataFileTop - MaxRecordCount; }
    Int64 SemaphoreOffset(Integer semaphore) const { return SemaphoreBase - semaphore; }

    // --- Start and stop --------------------------------------------------------------------------
    void Initialize(const AnsiString& lockFileName, const TServerStartParams& server = {});
    void Reset();

    // The engine's own pseudo-random generator (the read locks pick a random byte with it); seeded by
    // Initialize, separate from the generator behind SQL's RAND. Returns 0..range-1.
    Integer EngineRandom(Integer range);

    // --- Sessions --------------------------------------------------------------------------------
    // The session layer installs how a session is made and freed.
    using TSessionFactory = std::function<TDataSession*(TDataEngine&)>;
    using TSessionDestroyer = std::function<void(TDataSession*)>;
    static void SetSessionFactory(TSessionFactory create, TSessionDestroyer destroy);
    void StartDataSession(TDataSession*& session);
    void CloseDataSession(TDataSession* session);
    void FreeDataSessions();
    const std::vector<TDataSession*>& DataSessions() const { return fSessions; }
    void LockDataSessionList() { fSessionSection.Enter(); }
    void UnlockDataSessionList() { fSessionSection.Leave(); }

    // --- Database server -------------------------------------------------------------------------
    using TServerFactory = std::function<TDataServer*(TDataEngine&, const TServerStartParams&)>;
    using TServerDestroyer = std::function<void(TDataServer*)>;
    static void SetServerFactory(TServerFactory create, TServerDestroyer destroy);

    // --- Errors ----------------------------------------------------------------------------------
    [[noreturn]] void RaiseError(Word code, const AnsiString& server = "", const AnsiString& user = "",
                                 const AnsiString& database = "", const AnsiString& table = "",
                                 const AnsiString& field = "", const AnsiString& index = "",
                                 const AnsiString& message = "", const AnsiString& procedure = "",
                                 const AnsiString& event = "", Integer line = 0, Integer column = 0);
    // The message of the code filled from the current contexts.
    AnsiString GetErrorString(Word code) const;
    // Maps the calling thread's last OS error to an engine code and keeps it pending for this thread.
    Word OSError();
    // The remote client records a socket error for this thread's next RaiseError.
    void SetPendingSocketError(Integer error);
    Integer PendingOSError() const;
    Integer PendingSocketError() const;
    void LockErrorInformation() { fErrorSection.Enter(); }
    void UnlockErrorInformation() { fErrorSection.Leave(); }
    void ClearErrorContexts() { fErrorContexts = TErrorContexts{}; }
    void AssignErrorContexts(const TErrorContexts& contexts) { fErrorContexts = contexts; }
    const TErrorContexts& ErrorContexts() const { return fErrorContexts; }

    // --- Hooks -----------------------------------------------------------------------------------
    // Each hook replaces a built-in behaviour; an empty hook means the default.
    using TCryptoInitCallback = std::function<void(const void* key, Integer keyLength, TCipherData& data)>;
    using TBlockCallback = std::function<void(TCipherData& data, void* block)>;
    using TCryptoResetCallback = std::function<void(TCipherData& data)>;
    using TCompressCallback =
        std::function<void(const Byte* input, Integer inputLength, Integer level, std::vector<Byte>& output)>;
    using TDecompressCallback =
        std::function<void(const Byte* input, Integer inputLength, std::vector<Byte>& output)>;
    using TTextIndexFilterCallback =
        std::function<void(const AnsiString& tableName, const AnsiString& fieldName, AnsiString& text)>;
    using TTextIndexTokenFilterCallback = std::function<void(
        const AnsiString& tableName, const AnsiString& fieldName, const AnsiString& word, bool& include)>;
    using TFunctionList = std::vector<std::unique_ptr<TFunctionDefinition>>;
    using TGetCustomFunctionsCallback = std::function<bool(TFunctionList& functions, Word capacity)>;
    // The arguments: their field definitions, the record of their slots, and the copies of the long texts
    // and BLOBs that BLOB slots name by their position in the list, counted from 1 (engine/storage/
    // param_record.h).
    using TCustomFunctionCallback = std::function<void(
        const AnsiString& name, Word argumentCount, const void* argumentDefinitions, const void* argumentData,
        const std::vector<AnsiString>& argumentBlobs, Byte resultType, Byte resultSubType, Integer& resultSize,
        void*& resultData)>;
    using TTriggerCallback =
        std::function<void(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                           Integer recordNumber, void* recordBuffer, void* otherRecordBuffer)>;
    using TErrorCallback = std::function<void(Integer kind, TDataSession* session, TDataDirectory* database,
                                              TDataCursor* cursor, Integer recordNumber, void* recordBuffer,
                                              const std::exception& error, Byte& action)>;
    // The session layer marks a session as running inside a trigger or error hook; returns the previous mark.
    using TInsideEngineMarker = std::function<bool(TDataSession* session, bool inside)>;

    void SetCryptoInitCallback(TCryptoInitCallback cb) { fCryptoInit = std::move(cb); }
    void SetEncryptBlockCallback(TBlockCallback cb) { fEncryptBlock = std::move(cb); }
    void SetDecryptBlockCallback(TBlockCallback cb) { fDecryptBlock = std::move(cb); }
    void SetCryptoResetCallback(TCryptoResetCallback cb) { fCryptoReset = std::move(cb); }
    void SetCompressCallback(TCompressCallback cb) { fCompress = std::move(cb); }
    void SetDecompressCallback(TDecompressCallback cb) { fDecompress = std::move(cb); }
    void SetTextIndexFilterCallback(TTextIndexFilterCallback cb) { fTextIndexFilter = std::move(cb); }
    void SetTextIndexTokenFilterCallback(TTextIndexTokenFilterCallback cb) { fTokenFilter = std::move(cb); }
    void SetGetCustomFunctionsCallback(TGetCustomFunctionsCallback cb) { fGetFunctions = std::move(cb); }
    void SetCustomFunctionCallback(TCustomFunctionCallback cb) { fCustomFunction = std::move(cb); }
    void SetTriggerCallback(TTriggerCallback cb) { fTrigger = std::move(cb); }
    void SetErrorCallback(TErrorCallback cb) { fError = std::move(cb); }
    // Whether writes have a trigger or an error hook to call.
    bool HasWriteHooks() const { return fTrigger || fError; }
    static void SetInsideEngineMarker(TInsideEngineMarker marker);

    // Cipher: the default is Blowfish keyed with the key bytes and no initial vector.
    void CryptoInit(const void* key, Integer keyLength, TCipherData& data);
    void EncryptBlock(TCipherData& data, void* block);
    void DecryptBlock(TCipherData& data, void* block);
    void CryptoReset(TCipherData& data);
    // Whole 8-byte blocks of the buffer in place, a shorter tail unchanged; every buffer is a chain of its
    // own (the chaining state is reset afterwards, also on failure).
    void Encrypt(TCipherData& data, void* buffer, Integer length);
    void Decrypt(TCipherData& data, void* buffer, Integer length);

    // Compression: the default is zlib. Failures raise 15001 / 15002. With a bound (maxOutputLength >= 0)
    // Decompress stops once the output passes it, so a caller that finds more than it allowed can refuse
    // the data without having inflated all of it.
    void Compress(const Byte* input, Integer inputLength, Integer level, std::vector<Byte>& output);
    void Decompress(const Byte* input, Integer inputLength, std::vector<Byte>& output,
                    Integer maxOutputLength = -1);
    // Decompress appended to output after its first `offset` bytes, in steps of at most 64 KiB: before
    // each step room is asked for the output's new size and may refuse it, which ends the inflation with
    // the output cut back to `offset` and the result false. Data that does not inflate raises 15002.
    bool DecompressInSteps(const Byte* input, Integer inputLength, std::vector<Byte>& output, std::size_t offset,
                           Integer maxOutputLength, const std::function<bool(std::size_t)>& room);

    // Full-text words.
    void BuildWordList(const AnsiString& tableName, const AnsiString& fieldName, const char* text,
                       Integer length, TLocaleStringList& list, const TCharSet& spaceChars,
                       const TCharSet& includeChars, bool countOccurrences, bool allowWildcard);
    void GetDefaultTextIndexParams(TStrings& stopWords, TCharSet& spaceChars, TCharSet& includeChars) const;
    static TCharSet GetDefaultTextIndexSpaceChars();
    static TCharSet GetDefaultTextIndexIncludeChars();
    // The filtered text; the input itself without a hook or when the hook raises.
    AnsiString TextIndexFilter(const AnsiString& tableName, const AnsiString& fieldName,
                               const AnsiString& text);
    bool TextIndexTokenFilter(const AnsiString& tableName, const AnsiString& fieldName,
                              const AnsiString& word);

    // Custom functions.
    void GetFunctions();
    void FreeFunctions();
    Word FunctionCount() const { return static_cast<Word>(fFunctions.size()); }
    const TFunctionDefinition* GetFunctionDefinitionByPos(Word n) const; // from 1
    const TFunctionDefinition* GetFunctionDefinitionByName(const AnsiString& name) const;
    void CustomFunction(const AnsiString& name, Word argumentCount, const void* argumentDefinitions,
                        const void* argumentData, const std::vector<AnsiString>& argumentBlobs, Byte resultType,
                        Byte resultSubType, Integer& resultSize, void*& resultData);

    // Triggers (kinds 0..5) and the error hook (kinds 0 insert, 1 update, 3 delete).
    void Trigger(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                 Integer recordNumber, void* recordBuffer, void* otherRecordBuffer);
    void Error(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
               Integer recordNumber, void* recordBuffer, const std::exception& error, Byte& action);

    // --- Server notifications: a server engine hands them to the host that set them ----------------
    void SetServerStartCallback(std::function<void()> cb) { fServerCallbacks.Start = std::move(cb); }
    void SetServerStopCallback(std::function<void()> cb) { fServerCallbacks.Stop = std::move(cb); }
    void SetServerLogEventCallback(decltype(TServerCallbacks::LogEvent) cb) { fServerCallbacks.LogEvent = std::move(cb); }
    void SetServerLogCountCallback(decltype(TServerCallbacks::LogCount) cb) { fServerCallbacks.LogCount = std::move(cb); }
    void SetServerLogRecordCallback(decltype(TServerCallbacks::LogRecord) cb) { fServerCallbacks.LogRecord = std::move(cb); }
    void SetServerConnectCallback(decltype(TServerCallbacks::Connect) cb) { fServerCallbacks.Connect = std::move(cb); }
    void SetServerReconnectCallback(decltype(TServerCallbacks::Reconnect) cb) { fServerCallbacks.Reconnect = std::move(cb); }
    void SetServerLoginCallback(decltype(TServerCallbacks::Login) cb) { fServerCallbacks.Login = std::move(cb); }
    void SetServerLogoutCallback(decltype(TServerCallbacks::Logout) cb) { fServerCallbacks.Logout = std::move(cb); }
    void SetServerDisconnectCallback(decltype(TServerCallbacks::Disconnect) cb) { fServerCallbacks.Disconnect = std::move(cb); }
    void SetServerScheduledEventCallback(decltype(TServerCallbacks::ScheduledEvent) cb) { fServerCallbacks.ScheduledEvent = std::move(cb); }
    void SetServerProcedureCallback(decltype(TServerCallbacks::Procedure) cb) { fServerCallbacks.Procedure = std::move(cb); }
    const TServerCallbacks& ServerCallbacks() const { return fServerCallbacks; }
    // Without a host callback the parameters come back as they went in. While the host runs the procedure
    // the session is marked as driven by a component, as inside a trigger.
    void ServerProcedure(TDataSession& session, const AnsiString& name, TParamRecord& params) const;
    // Without a host callback no event runs and completed stays as the caller set it.
    void ServerScheduledEvent(const AnsiString& name, bool& completed) const {
        if (fServerCallbacks.ScheduledEvent) fServerCallbacks.ScheduledEvent(name, completed);
    }
    void ServerStart() const { if (fServerCallbacks.Start) fServerCallbacks.Start(); }
    void ServerStop() const { if (fServerCallbacks.Stop) fServerCallbacks.Stop(); }
    void LogServerEvent(const TDataLogRecord& record) const { if (fServerCallbacks.LogEvent) fServerCallbacks.LogEvent(record); }
    Integer GetServerLogCount() const { return fServerCallbacks.LogCount ? fServerCallbacks.LogCount() : 0; }
    // The record is zeroed before the host fills it.
    void GetServerLogRecord(Integer number, TDataLogRecord& record) const {
        std::memset(&record, 0, sizeof record);
        if (fServerCallbacks.LogRecord) fServerCallbacks.LogRecord(number, record);
    }

    // --- Locales ---------------------------------------------------------------------------------
    void PopulateLocales();
    void FreeLocales();
    const std::vector<std::unique_ptr<TDataLocale>>& Locales() const { return fLocales; }
    bool IsValidLocale(Cardinal id) const;
    bool IsValidLocaleConstant(const AnsiString& name) const;
    Cardinal ConvertLocaleConstantToID(const AnsiString& name) const;
    AnsiString ConvertIDToLocaleConstant(Cardinal id) const;
    void GetLocaleNames(TStrings& list) const;
    const TLocaleCharMap& GetLocaleCharMap(Cardinal id) const;
    void GetDefaultLocaleSettings(Cardinal id, TLocaleSettings& settings) const;
    void GetLocaleSettings(TLocaleSettings& settings) const;
    void SetLocaleSettings(const TLocaleSettings& settings);
    void LockLocaleSettings() { fLocaleSection.Enter(); }
    void UnlockLocaleSettings() { fLocaleSection.Leave(); }

    // --- Files -----------------------------------------------------------------------------------
    // Negative results are negated engine error codes.
    bool FindFile(const AnsiString& name, bool inMemory, Integer& index) const;
    bool FileExists(const AnsiString& name, bool inMemory, bool flag = false);
    void GetFileNames(bool inMemory, const AnsiString& pattern, bool withExtension, TStrings& list);
    AnsiString GetTempFileName(const AnsiString& directory, const AnsiString& extension, bool inMemory,
                               bool flag = false);
    Integer CreateFile(const AnsiString& name, bool inMemory, TBaseFile*& file, bool temporary, bool hidden);
    Integer OpenFile(const AnsiString& name, bool inMemory, TBaseFile*& file, bool& readOnlyAttribute,
                     bool& readOnly, bool exclusive, bool temporary, bool hidden);
    Integer CloseFile(TBaseFile* file, bool inMemory, Integer handle);
    Integer RenameFile(const AnsiString& oldName, bool inMemory, const AnsiString& newName);
    Integer DeleteFile(const AnsiString& name, bool inMemory);
    // Block-copy images.
    using TCopyProgress = std::function<void(Integer userData, const AnsiString& name, Word percent)>;
    Integer CopyToFile(TBaseFile* source, Integer sourceHandle, bool inMemory, const AnsiString& targetName,
                       Integer compressionLevel, Integer userData, const TCopyProgress& progress,
                       Word progressStep);
    Integer CopyFromFile(TBaseFile* target, Integer targetHandle, bool inMemory, const AnsiString& sourceName,
                         Integer userData, const TCopyProgress& progress, Word progressStep);
    Integer CopyToHandle(TBaseFile* source, Integer sourceHandle, TBaseFile* target, Integer targetHandle,
                         Integer compressionLevel, Integer userData, const TCopyProgress& progress,
                         Word progressStep);
    Integer CopyFromHandle(TBaseFile* target, Integer targetHandle, TBaseFile* source, Integer sourceHandle,
                           Int64 size, Integer userData, const TCopyProgress& progress, Word progressStep);
    Integer SkipFromHandle(TBaseFile* source, Integer sourceHandle, Int64 size);

    void LockPhysicalFileList() { fPhysicalSection.Enter(); }
    void UnlockPhysicalFileList() { fPhysicalSection.Leave(); }
    void LockMemoryFileList() { fMemorySection.Enter(); }
    void UnlockMemoryFileList() { fMemorySection.Leave(); }
    void FreePhysicalFiles();
    void FreeMemoryFiles();
    const std::vector<TBaseFile*>& PhysicalFiles() const { return fPhysicalFiles; }
    const std::vector<TBaseFile*>& MemoryFiles() const { return fMemoryFiles; }

private:
    std::vector<TBaseFile*>& FileList(bool inMemory) { return inMemory ? fMemoryFiles : fPhysicalFiles; }
    TOSCriticalSection& FileListSection(bool inMemory) {
        return inMemory ? fMemorySection : fPhysicalSection;
    }

    bool fActive = false;
    bool fOldPlatform = false;
    TDataServer* fServer = nullptr;
    TServerAdministration* fAdministration = nullptr;
    TOSCriticalSection fErrorSection;
    TErrorContexts fErrorContexts;
    AnsiString fEngineSignature;
    TMD5Digest fSignatureDigest{};
    std::mt19937 fRandom;
    TOSCriticalSection fRandomSection;
    std::vector<TDataSession*> fSessions;
    TOSCriticalSection fSessionSection;
    TOSCriticalSection fLocaleSection;
    std::vector<std::unique_ptr<TDataLocale>> fLocales;
    TOSCriticalSection fPhysicalSection;
    TOSCriticalSection fMemorySection;
    std::vector<TBaseFile*> fPhysicalFiles;
    std::vector<TBaseFile*> fMemoryFiles;
    TFunctionList fFunctions;
    TCryptoInitCallback fCryptoInit;
    TBlockCallback fEncryptBlock;
    TBlockCallback fDecryptBlock;
    TCryptoResetCallback fCryptoReset;
    TCompressCallback fCompress;
    TDecompressCallback fDecompress;
    TTextIndexFilterCallback fTextIndexFilter;
    TTextIndexTokenFilterCallback fTokenFilter;
    TGetCustomFunctionsCallback fGetFunctions;
    TCustomFunctionCallback fCustomFunction;
    TTriggerCallback fTrigger;
    TErrorCallback fError;
    TServerCallbacks fServerCallbacks;
};

// The process's engine object; none before the first engine exists or after the last is freed.
TDataEngine* DataEngine();
