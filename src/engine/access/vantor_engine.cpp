/*
 * Runs the single engine object that the components share, and converts field types, sizes and
 * rights between the core engine's form and the components' form. The constructor installs the
 * hooks and defaults, and SetActive(true) then starts the core with the settings made so far;
 * deactivation closes the sessions before the core is reset. Sessions sit in one list, guarded by
 * fSessionLock, in the order they were added, and are closed and freed from the end. The engine
 * and the default session are made on first use and released at program end.
 */
#include "engine/access/vantor_engine.h"

#include <algorithm>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_functions.h"
#include "engine/access/vantor_session.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/table_store.h"
#include "engine/storage/engine_conversions.h"
#include "platform/rtl/sysutils.h"

namespace {

TVANTOREngine* gEngine = nullptr;
// Set by Session() and cleared by RemoveSession, so that a freed default session is not handed out
// again.
TVANTORSession* gDefaultSession = nullptr;

// Frees the global session and engine when the program ends, after everything made later.
struct TGlobalsReleaser {
    ~TGlobalsReleaser() {
        if (gDefaultSession) {
            // The session goes before the engine, because its destructor takes it out of the
            // engine's list.
            TVANTORSession* session = gDefaultSession;
            gDefaultSession = nullptr;
            try {
                delete session;
            } catch (...) {
            }
        }
        // Gives back the count that Engine() took through Create. If another Create is still
        // outstanding, the engine stays alive.
        if (gEngine) gEngine->Release();
    }
};

void EnsureReleaser() {
    // Being a local static, it is built by the first call and destroyed at exit after the statics
    // finished later than it. Create calls this before it makes the engine.
    static TGlobalsReleaser releaser;
    (void)releaser;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Rights

TDatabaseRights DatabaseRightsOfMask(Cardinal mask) {
    TDatabaseRights rights;
    // The number of a bit is the ordinal of its right, so a new right has to lie between drRead
    // and drRestore to be read. Other bits in the mask are dropped.
    for (int bit = drRead; bit <= drRestore; ++bit)
        if (mask & (Cardinal(1) << bit)) rights.Include(TDatabaseRight(bit));
    return rights;
}

Cardinal MaskOfDatabaseRights(TDatabaseRights rights) {
    return Cardinal(rights.Bits());
}

TProcedureRights ProcedureRightsOfMask(Cardinal mask) {
    TProcedureRights rights;
    // Only bit 0 counts: masks 1 and 3 both give prExecute, mask 2 gives an empty set.
    if (mask & 1) rights.Include(prExecute);
    return rights;
}

Cardinal MaskOfProcedureRights(TProcedureRights rights) {
    return Cardinal(rights.Bits());
}

// ---------------------------------------------------------------------------------------------------
// Field definitions

TFieldType FieldTypeOfEngineType(Byte dataType, Byte subType) {
    // The position is the engine's type number, from 0 to 23, so the order must not change. Two
    // numbers may share one result, as 6 and 13 do with ftInteger.
    static const TFieldType byType[24] = {
        ftUnknown, ftString,  ftDate,     ftBlob,    ftBoolean, ftSmallint, ftInteger, ftFloat,
        ftBCD,     ftBytes,   ftTime,     ftDateTime, ftWord,   ftInteger,  ftUnknown, ftVarBytes,
        ftUnknown, ftUnknown, ftLargeint, ftLargeint, ftADT,    ftArray,    ftReference, ftDataSet};
    if (dataType > 23) return ftUnknown;
    TFieldType type = byType[dataType];
    switch (type) {
    case ftString:
        if (subType == sbFixed) return ftFixedChar;
        if (subType == sbWide) return ftWideString;
        if (subType == sbGUID) return ftGuid;
        return ftString;
    case ftBlob:
        // Outside 22 to 36 the subtype is not considered. Inside, 22, 24 and 33 give ftMemo, 26
        // gives ftGraphic, and the rest fall through to ftBlob.
        if (subType >= 22 && subType <= 36) {
            if (subType == 22 || subType == 24 || subType == 33) return ftMemo;
            if (subType == 26) return ftGraphic;
        }
        return ftBlob;
    case ftInteger:
        // Of the engine types that map to ftInteger only ntInteger can be auto-incrementing, so
        // both values are tested.
        return dataType == ntInteger && subType == sbAutoInc ? ftAutoInc : ftInteger;
    case ftFloat:
        return subType == sbMoney ? ftCurrency : ftFloat;
    default:
        return type;
    }
}

void EngineTypeOfFieldType(TFieldType type, Byte& dataType, Byte& subType) {
    struct TPair {
        Byte Type, SubType;
    };
    // Indexed by the framework's type. The way back is not exact: entries 16 and 18 hold the same
    // pair {ntBlob, sbMemo}, so FieldTypeOfEngineType returns one type for both.
    static const TPair byFieldType[] = {
        {0, 0},           {ntString, 0},  {ntSmallInt, 0}, {ntInteger, 0},    {ntWord, 0},
        {ntBoolean, 0},   {ntFloat, 0},   {ntFloat, sbMoney}, {ntBCD, 0},     {ntDate, 0},
        {ntTime, 0},      {ntTimeStamp, 0}, {ntBytes, 0},  {ntVarBytes, 0},   {ntInteger, sbAutoInc},
        {ntBlob, 0},      {ntBlob, sbMemo}, {ntBlob, sbGraphic}, {ntBlob, sbMemo}, {ntBlob, 0},
        {ntBlob, 0},      {ntBlob, 0},    {17, 0},         {ntString, sbFixed}, {ntString, sbWide},
        {ntLargeInt, 0},  {20, 0},        {21, 0},         {22, 0},           {23, 0},
        {ntBlob, 0},      {ntBlob, 0},    {0, 0},          {0, 0},            {0, 0},
        {ntString, sbGUID}, {0, 0},       {0, 0}};
    // Stops the build when the number of entries no longer matches the enum's range up to
    // ftFMTBcd; a swapped entry goes unnoticed.
    static_assert(sizeof(byFieldType) / sizeof(byFieldType[0]) == ftFMTBcd + 1);
    const TPair pair = type >= ftUnknown && type <= ftFMTBcd ? byFieldType[type] : TPair{0, 0};
    dataType = pair.Type;
    subType = pair.SubType;
}

void FieldTypeAndSize(const TFieldDefinition& definition, TFieldType& dataType, int& size) {
    dataType = FieldTypeOfEngineType(definition.DataType, definition.SubType);
    // The size means something different by type: the declared size for strings and byte fields,
    // the number of decimals for ftBCD, and 0 for the rest. CheckFieldSize divides the types in
    // the same way.
    switch (dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
        size = definition.DeclaredSize;
        break;
    case ftBCD:
        size = definition.DeclaredDecimals;
        break;
    default:
        size = 0;
        break;
    }
}

TVANTORFieldInfo ConvertFieldDefinition(const TFieldDefinition& definition) {
    TVANTORFieldInfo info;
    info.FieldNo = definition.FieldNumber;
    info.Name = definition.Name();
    FieldTypeAndSize(definition, info.DataType, info.Size);
    info.Required = definition.Required != 0;
    info.DefaultValue = definition.DefaultValueText();
    info.MinValue = definition.MinValueText();
    info.MaxValue = definition.MaxValueText();
    info.Description = definition.GetDescription();
    // A stored value above fcUpperCase has no place in the enum, so it is read as fcNoChange.
    info.CharCase = definition.CharCase <= fcUpperCase ? TFieldCharCase(definition.CharCase) : fcNoChange;
    info.Compression = definition.CompressionLevel;
    return info;
}

void CheckFieldSize(TFieldType dataType, int size) {
    // Sizes run from 1 to 512 for strings and bytes and from 0 to 32 for ftBCD; other types must
    // pass 0, as they take no declared size. So ftString with 513 raises, and ftInteger with 4
    // does too.
    switch (dataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
        if (size < 1 || size > 512) DatabaseError(SInvalidFieldSize);
        break;
    case ftBCD:
        if (size < 0 || size > 32) DatabaseError(SInvalidFieldSize);
        break;
    default:
        if (size != 0) DatabaseError(SInvalidFieldSize);
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Creation and freeing

TVANTOREngine::TVANTOREngine()
    : fCore(std::make_unique<TDataEngine>()), fFunctions(std::make_unique<TVANTORFunctions>(this)) {
    InstallDataSessions();
    InstallTableStore();
    fCore->PopulateLocales();
    ApplyDefaults();
    // The core asks for the declared functions when it starts; it receives their packed declarations.
    fCore->SetGetCustomFunctionsCallback([this](TDataEngine::TFunctionList& list, Word capacity) {
        std::vector<TPackedFunctionDefinition> packed;
        fFunctions->GetNativeBuffer(packed);
        for (const TPackedFunctionDefinition& definition : packed) {
            // The capacity is the upper limit of the list; declarations beyond it are left out
            // without an error.
            if (list.size() >= capacity) break;
            list.push_back(std::make_unique<TFunctionDefinition>(UnpackFunctionDefinition(definition)));
        }
        return true;
    });
    InstallServerCallbacks();
    InstallTriggerCallbacks();
}

void TVANTOREngine::SetFunctions(const TVANTORFunctions& value) {
    fFunctions->Assign(&value);
}

TVANTOREngine::~TVANTOREngine() {
    Destroying();
    try {
        // Closes sessions and resets the core in the normal order; a failure is dropped, because
        // the freeing below has to go on.
        SetActive(false);
    } catch (...) {
    }
    // Sessions are freed while the core still exists, and the core before the functions, since its
    // callback reads fFunctions.
    FreeAllSessions();
    fCore.reset();
    fFunctions.reset();
    // Cleared last: a call to Engine() during the steps above finds this object instead of
    // creating a second one.
    if (gEngine == this) gEngine = nullptr;
}

TVANTOREngine* TVANTOREngine::Create(TComponent*) {
    // Counted access to one object: the first call makes it with a count of 1, the second returns
    // the same object with 2, and a third without a Release in between raises SEngineExists. Each
    // successful call needs its own Release.
    if (!gEngine) {
        EnsureReleaser();
        gEngine = new TVANTOREngine();
    } else if (gEngine->fCreateCount >= 2) {
        DatabaseError(SEngineExists);
    }
    ++gEngine->fCreateCount;
    return gEngine;
}

void TVANTOREngine::Release() {
    if (--fCreateCount > 0) return;
    delete this;
}

void TVANTOREngine::ApplyDefaults() {
    // Values are stored without the setters, so their minimums are not applied here; new defaults
    // have to lie inside those ranges.
    TDataEngine& core = *fCore;
    core.EngineType = etClient;
    core.SetSignature("VANTOR_SIG");
    core.LargeFileSupport = false;
    FilterRecordCounts = true;
    fLockFileName = "vantor.lck";
    core.LockFileName = fLockFileName;
    core.MaxTableDataBufferSize = 32768;
    core.MaxTableDataBufferCount = 8192;
    core.MaxTableIndexBufferSize = 65536;
    core.MaxTableIndexBufferCount = 8192;
    core.MaxTableBlobBufferSize = 32768;
    core.MaxTableBlobBufferCount = 8192;
    core.TableDataExtension = ".dat";
    core.TableIndexExtension = ".idx";
    core.TableBlobExtension = ".blb";
    core.TableDataBackupExtension = ".dbk";
    core.TableIndexBackupExtension = ".ibk";
    core.TableBlobBackupExtension = ".bbk";
    core.TableDataUpgradeExtension = ".dup";
    core.TableIndexUpgradeExtension = ".iup";
    core.TableBlobUpgradeExtension = ".bup";
    core.TableDataTempExtension = ".dat";
    core.TableIndexTempExtension = ".idx";
    core.TableBlobTempExtension = ".blb";
    core.CreateTempTablesInDatabase = false;
    core.TableFilterIndexThreshhold = 1;
    core.TableReadLockWaitTime = 3;
    core.TableReadLockRetryCount = 32768;
    core.TableWriteLockWaitTime = 3;
    core.TableWriteLockRetryCount = 32768;
    core.TableTransLockWaitTime = 3;
    core.TableTransLockRetryCount = 32768;
    core.TableMaxReadLockCount = 100;
    fServer = TServerStartParams{};
    fServer.ServerName = "DBSRVR";
    fServer.ServerDescription = "VANTOR Database Server";
    fServer.MainPort = 12005;
    fServer.MainThreadCacheSize = 10;
    fServer.AdminPort = 12006;
    fServer.AdminThreadCacheSize = 1;
    fServer.EncryptionPassword = "plumwickery";
    fServer.ConfigFileName = "dbsrvr.scf";
    fServer.ConfigPassword = "plumwickery";
}

// ---------------------------------------------------------------------------------------------------
// Activation

void TVANTOREngine::SetActive(bool value) {
    if (ComponentState().Contains(csLoading)) {
        // While the component is being streamed in, other properties may not be set yet, so the
        // wish is stored and Loaded carries it out.
        fStreamedActive = value;
        return;
    }
    if (value == fActive) return;
    if (value) {
        // Called before the core starts and with fActive still false, so the handler can still
        // change settings that CheckInactive guards.
        if (OnStartup) OnStartup(this);
        fCore->Initialize(fLockFileName, fServer);
        // Set only after Initialize returns; if that raises, the engine stays inactive.
        fActive = true;
    } else {
        // Sessions are closed before the core they work on is reset. OnShutdown comes after
        // fActive is false, so its handler sees an inactive engine.
        CloseAllSessions();
        fCore->Reset();
        fActive = false;
        if (OnShutdown) OnShutdown(this);
    }
}

void TVANTOREngine::Loaded() {
    // Must run first: it ends the loading state, during which SetActive would only store the value
    // again.
    TComponent::Loaded();
    if (fStreamedActive) {
        fStreamedActive = false;
        SetActive(true);
    }
}

void TVANTOREngine::CheckInactive() const {
    if (fActive && !ComponentState().Contains(csLoading)) DatabaseError(SEngineActive);
}

// ---------------------------------------------------------------------------------------------------
// Settings

void TVANTOREngine::SetEngineType(TEngineType value) {
    SetInactive(fCore->EngineType, value);
}

void TVANTOREngine::SetEngineSignature(const AnsiString& value) {
    CheckInactive();
    fCore->SetSignature(value);
}

void TVANTOREngine::SetLargeFileSupport(bool value) {
    SetInactive(fCore->LargeFileSupport, value);
}

void TVANTOREngine::SetLockFileName(const AnsiString& value) {
    CheckInactive();
    // The name lives in two places, as SetActive passes fLockFileName to Initialize while the core
    // has its own member, so both are updated together.
    fLockFileName = value;
    fCore->LockFileName = value;
}

void TVANTOREngine::SetMaxTableDataBufferSize(Integer value) {
    // Too small a value is raised, not refused: 1000 becomes 8192, and 100000 stays as it is. The
    // five setters below work alike with their own minimums.
    SetInactive(fCore->MaxTableDataBufferSize, std::max<Integer>(value, 8192));
}
void TVANTOREngine::SetMaxTableDataBufferCount(Integer value) {
    SetInactive(fCore->MaxTableDataBufferCount, std::max<Integer>(value, 16));
}
void TVANTOREngine::SetMaxTableIndexBufferSize(Integer value) {
    SetInactive(fCore->MaxTableIndexBufferSize, std::max<Integer>(value, 32768));
}
void TVANTOREngine::SetMaxTableIndexBufferCount(Integer value) {
    SetInactive(fCore->MaxTableIndexBufferCount, std::max<Integer>(value, 8));
}
void TVANTOREngine::SetMaxTableBlobBufferSize(Integer value) {
    SetInactive(fCore->MaxTableBlobBufferSize, std::max<Integer>(value, 8192));
}
void TVANTOREngine::SetMaxTableBlobBufferCount(Integer value) {
    SetInactive(fCore->MaxTableBlobBufferCount, std::max<Integer>(value, 32));
}

void TVANTOREngine::SetExtension(AnsiString TDataEngine::*setting, const AnsiString& value) {
    CheckInactive();
    // An empty extension would name table files with a bare "."; it is ignored like other settings
    // out of range.
    if (value.empty()) return;
    // "tmp" becomes ".tmp" and ".tmp" stays; the cut to 255 characters counts the dot.
    AnsiString extension = value[0] == '.' ? value : "." + value;
    (*fCore).*setting = extension.substr(0, 255);
}

void TVANTOREngine::SetTableDataExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableDataExtension, value);
}
void TVANTOREngine::SetTableIndexExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableIndexExtension, value);
}
void TVANTOREngine::SetTableBlobExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableBlobExtension, value);
}
void TVANTOREngine::SetTableDataBackupExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableDataBackupExtension, value);
}
void TVANTOREngine::SetTableIndexBackupExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableIndexBackupExtension, value);
}
void TVANTOREngine::SetTableBlobBackupExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableBlobBackupExtension, value);
}
void TVANTOREngine::SetTableDataUpgradeExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableDataUpgradeExtension, value);
}
void TVANTOREngine::SetTableIndexUpgradeExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableIndexUpgradeExtension, value);
}
void TVANTOREngine::SetTableBlobUpgradeExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableBlobUpgradeExtension, value);
}
void TVANTOREngine::SetTableDataTempExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableDataTempExtension, value);
}
void TVANTOREngine::SetTableIndexTempExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableIndexTempExtension, value);
}
void TVANTOREngine::SetTableBlobTempExtension(const AnsiString& value) {
    SetExtension(&TDataEngine::TableBlobTempExtension, value);
}

void TVANTOREngine::SetCreateTempTablesInDatabase(bool value) {
    SetInactive(fCore->CreateTempTablesInDatabase, value);
}

void TVANTOREngine::SetTableFilterIndexThreshhold(Byte value) {
    CheckInactive();
    // A value above 100 is ignored and the old one stays: 150 after 1 leaves 1.
    if (value <= 100) fCore->TableFilterIndexThreshhold = value;
}

void TVANTOREngine::SetTableReadLockWaitTime(Word value) {
    SetInactive(fCore->TableReadLockWaitTime, value);
}
void TVANTOREngine::SetTableReadLockRetryCount(Word value) {
    SetInactive(fCore->TableReadLockRetryCount, value);
}
void TVANTOREngine::SetTableWriteLockWaitTime(Word value) {
    SetInactive(fCore->TableWriteLockWaitTime, value);
}
void TVANTOREngine::SetTableWriteLockRetryCount(Word value) {
    SetInactive(fCore->TableWriteLockRetryCount, value);
}
void TVANTOREngine::SetTableTransLockWaitTime(Word value) {
    SetInactive(fCore->TableTransLockWaitTime, value);
}
void TVANTOREngine::SetTableTransLockRetryCount(Word value) {
    SetInactive(fCore->TableTransLockRetryCount, value);
}

void TVANTOREngine::SetTableMaxReadLockCount(Word value) {
    CheckInactive();
    // 0 is ignored without an error, and the former count stays.
    if (value != 0) fCore->TableMaxReadLockCount = value;
}

void TVANTOREngine::SetServerName(const AnsiString& value) {
    // The server settings are collected in fServer and reach the core as a whole when SetActive
    // calls Initialize.
    SetInactive(fServer.ServerName, value);
}
void TVANTOREngine::SetServerDescription(const AnsiString& value) {
    SetInactive(fServer.ServerDescription, value);
}
void TVANTOREngine::SetServerMainAddress(const AnsiString& value) {
    SetInactive(fServer.MainAddress, value);
}
void TVANTOREngine::SetServerMainPort(Integer value) {
    SetInactive(fServer.MainPort, Word(value));
}
void TVANTOREngine::SetServerMainThreadCacheSize(Integer value) {
    SetInactive(fServer.MainThreadCacheSize, value);
}
void TVANTOREngine::SetServerAdminAddress(const AnsiString& value) {
    SetInactive(fServer.AdminAddress, value);
}
void TVANTOREngine::SetServerAdminPort(Integer value) {
    SetInactive(fServer.AdminPort, Word(value));
}
void TVANTOREngine::SetServerAdminThreadCacheSize(Integer value) {
    SetInactive(fServer.AdminThreadCacheSize, value);
}
void TVANTOREngine::SetServerEncryptedOnly(bool value) {
    SetInactive(fServer.EncryptedOnly, value);
}
void TVANTOREngine::SetServerEncryptionPassword(const AnsiString& value) {
    SetInactive(fServer.EncryptionPassword, value);
}
void TVANTOREngine::SetServerConfigFileName(const AnsiString& value) {
    SetInactive(fServer.ConfigFileName, value);
}
void TVANTOREngine::SetServerConfigPassword(const AnsiString& value) {
    SetInactive(fServer.ConfigPassword, value);
}

// ---------------------------------------------------------------------------------------------------
// Conversions, locales and words

AnsiString TVANTOREngine::QuotedSQLStr(const AnsiString& text) const {
    // These conversions hand on their arguments and read no member of the engine, so they make no
    // demand on its active state.
    return QuotedStr(text);
}
AnsiString TVANTOREngine::DateToAnsiStr(TDateTime value) const {
    return AnsiDateToStr(value);
}
AnsiString TVANTOREngine::TimeToAnsiStr(TDateTime value, bool hours24) const {
    return AnsiTimeToStr(value, hours24);
}
AnsiString TVANTOREngine::DateTimeToAnsiStr(TDateTime value, bool hours24) const {
    return AnsiDateTimeToStr(value, hours24);
}
TDateTime TVANTOREngine::AnsiStrToDate(const AnsiString& text) const {
    return StrToAnsiDate(text);
}
TDateTime TVANTOREngine::AnsiStrToTime(const AnsiString& text) const {
    return StrToAnsiTime(text);
}
TDateTime TVANTOREngine::AnsiStrToDateTime(const AnsiString& text) const {
    return StrToAnsiDateTime(text);
}
AnsiString TVANTOREngine::BooleanToAnsiStr(bool value) const {
    return AnsiBooleanToStr(value);
}
bool TVANTOREngine::AnsiStrToBoolean(const AnsiString& text) const {
    return StrToAnsiBoolean(text);
}
AnsiString TVANTOREngine::FloatToAnsiStr(double value) const {
    return AnsiFloatToStr(value);
}
double TVANTOREngine::AnsiStrToFloat(const AnsiString& text) const {
    return StrToAnsiFloat(text);
}
AnsiString TVANTOREngine::CurrToAnsiStr(Currency value) const {
    return AnsiCurrToStr(value);
}
Currency TVANTOREngine::AnsiStrToCurr(const AnsiString& text) const {
    return StrToAnsiCurr(text);
}

bool TVANTOREngine::IsValidLocale(Cardinal id) const {
    return fCore->IsValidLocale(id);
}
bool TVANTOREngine::IsValidLocaleConstant(const AnsiString& name) const {
    return fCore->IsValidLocaleConstant(name);
}
Cardinal TVANTOREngine::ConvertLocaleConstantToID(const AnsiString& name) const {
    return fCore->ConvertLocaleConstantToID(name);
}
AnsiString TVANTOREngine::ConvertIDToLocaleConstant(Cardinal id) const {
    return fCore->ConvertIDToLocaleConstant(id);
}
void TVANTOREngine::GetLocaleNames(TStrings& list) const {
    fCore->GetLocaleNames(list);
}

void TVANTOREngine::BuildWordList(const AnsiString& tableName, const AnsiString& fieldName, const AnsiString& text,
                                  TVANTORStringList& words, const AnsiString& spaceChars,
                                  const AnsiString& includeChars, bool countOccurrences, bool allowWildcard) const {
    fCore->BuildWordList(tableName, fieldName, text.c_str(), Integer(text.size()), words, StringToCharSet(spaceChars),
                         StringToCharSet(includeChars), countOccurrences, allowWildcard);
}

void TVANTOREngine::GetDefaultTextIndexParams(TStrings& stopWords, AnsiString& spaceChars,
                                              AnsiString& includeChars) const {
    // spaceChars and includeChars are both input and output: their contents go in as sets and are
    // replaced by what the core leaves in them. Order and repeats in the texts are lost on the
    // way.
    TCharSet space = StringToCharSet(spaceChars);
    TCharSet include = StringToCharSet(includeChars);
    fCore->GetDefaultTextIndexParams(stopWords, space, include);
    spaceChars = CharSetToString(space);
    includeChars = CharSetToString(include);
}

// ---------------------------------------------------------------------------------------------------
// Sessions

int TVANTOREngine::GetSessionCount() const {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    return int(fSessions.size());
}

TVANTORSession* TVANTOREngine::GetSession(int index) const {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    // at() raises std::out_of_range for a bad index, a negative one too, since the conversion to
    // size_t makes it very large.
    return fSessions.at(std::size_t(index));
}

TVANTORSession* TVANTOREngine::FindSession(const AnsiString& name) const {
    // An empty name means the default session, which Session() creates if need be. Otherwise names
    // are compared without case, and null tells that none matches; GetSessionByName turns that
    // null into an error.
    if (name.empty()) return ::Session();
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    for (TVANTORSession* session : fSessions)
        if (SameText(session->SessionName(), name)) return session;
    return nullptr;
}

TVANTORSession* TVANTOREngine::GetSessionByName(const AnsiString& name) const {
    TVANTORSession* session = FindSession(name);
    if (!session) DatabaseErrorFmt(SInvalidSessionName, {name});
    return session;
}

void TVANTOREngine::GetSessionNames(TStrings& list) const {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    list.Clear();
    for (TVANTORSession* session : fSessions)
        list.Add(session->SessionName());
}

TVANTORSession* TVANTOREngine::OpenSession(const AnsiString& name) {
    TVANTORSession* session = FindSession(name);
    if (!session) {
        // An empty name does not get here, as FindSession answers it with the default session. A
        // new session has no owner component; unless someone frees it sooner, FreeAllSessions
        // does.
        session = new TVANTORSession(nullptr);
        try {
            session->SetSessionName(name);
        } catch (...) {
            delete session;
            throw;
        }
    }
    session->SetActive(true);
    return session;
}

void TVANTOREngine::AddSession(TVANTORSession* session) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    fSessions.push_back(session);
}

void TVANTOREngine::RemoveSession(TVANTORSession* session) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    fSessions.erase(std::remove(fSessions.begin(), fSessions.end(), session), fSessions.end());
    // Makes the next call of Session() create a new default session instead of returning a freed
    // one.
    if (session == gDefaultSession) gDefaultSession = nullptr;
}

void TVANTOREngine::CloseAllSessions() {
    std::vector<TVANTORSession*> sessions;
    {
        std::lock_guard<std::recursive_mutex> guard(fSessionLock);
        // The copy lets the lock go before the sessions are closed, and changes to fSessions
        // during closing cannot upset the loop. The session added last is closed first.
        sessions = fSessions;
    }
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
        (*it)->SetActive(false);
}

void TVANTOREngine::FreeAllSessions() {
    for (;;) {
        TVANTORSession* session = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(fSessionLock);
            if (fSessions.empty()) break;
            // Looked up afresh each round, because deleting a session shortens the list; a
            // destructor that did not call RemoveSession would make this loop endless. The lock is
            // released before the delete.
            session = fSessions.back();
        }
        delete session; // removes itself from the list
    }
}

int TVANTOREngine::GetSessionNumber() {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    // Hands out the lowest free number: with 0, 1 and 2 taken and 1 put back, the next calls give
    // 1 and then 3.
    for (std::size_t n = 0; n < fSessionNumbers.size(); ++n) {
        if (!fSessionNumbers[n]) {
            fSessionNumbers[n] = true;
            return int(n);
        }
    }
    fSessionNumbers.push_back(true);
    return int(fSessionNumbers.size() - 1);
}

void TVANTOREngine::PutSessionNumber(int number) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    // Numbers outside the vector are ignored, and the vector keeps its length so that higher
    // numbers still in use stay valid.
    if (number >= 0 && std::size_t(number) < fSessionNumbers.size()) fSessionNumbers[std::size_t(number)] = false;
}

// ---------------------------------------------------------------------------------------------------
// Globals

TVANTOREngine* Engine() {
    if (!gEngine) TVANTOREngine::Create();
    return gEngine;
}

TVANTORSession* Session() {
    if (!gDefaultSession) {
        // The engine must exist first, and with it the releaser that frees both at the end.
        Engine();
        auto* session = new TVANTORSession(nullptr);
        // Stored before the name is set, so a call back into Session() during SetSessionName
        // returns this object instead of making another.
        gDefaultSession = session;
        session->SetSessionName("Default");
    }
    return gDefaultSession;
}
