// The engine component's events over the core's hooks: the cipher, compression and full-text filter
// events, custom functions (the arguments handed to OnCustomFunction as parameters, the handler's result
// turned into the engine form of the declared result type), and the trigger and error events of table
// writes with components over the writing session, database and record.

#include <cstdlib>
#include <cstring>

#include "engine/access/vantor_database.h"
#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_session.h"
#include "engine/access/vantor_params.h"
#include "engine/expr/exp_convert.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/param_record.h"
#include "platform/rtl/dateutils.h"

namespace {

// The longest text a result may carry: the value buffer holds 512 characters and the terminator.
constexpr std::size_t MaxResultText = ConvertBufferSize - 1;

// Puts a result into its own malloc block, which leaves through resultData and is not freed here,
// so whoever receives it has to release it with std::free rather than delete. An empty result
// still gets a one-byte block, so a non-null pointer with size 0 means empty while a null pointer
// means no result.
void* CopyToBlock(const void* bytes, std::size_t length) {
    void* block = std::malloc(std::max<std::size_t>(length, 1));
    if (!block)
        throw std::bad_alloc();
    if (length > 0)
        std::memcpy(block, bytes, length);
    return block;
}

// The result in the engine form of its own kind; false for a kind the engine has no form for.
bool EngineForm(const Variant& result, Byte* buffer, Byte& type, Integer& size, Byte& decimals) {
    // Set before the switch because only the currency case has a scale; the other kinds leave it
    // at 0.
    decimals = 0;
    switch (result.Type()) {
    case varSmallint:
    case varShortInt:
    case varByte: {
        // The narrow integer kinds share one two-byte form, so a varByte of 200 is stored as the
        // SmallInt 200 and keeps its sign positive.
        SmallInt value = SmallInt(result.AsInteger());
        std::memcpy(buffer, &value, 2);
        type = ntSmallInt;
        size = 2;
        return true;
    }
    case varInteger: {
        Integer value = result.AsInteger();
        std::memcpy(buffer, &value, 4);
        type = ntInteger;
        size = 4;
        return true;
    }
    case varSingle:
    case varDouble: {
        // A single is widened as well, so both floating kinds leave as eight bytes.
        double value = result.AsDouble();
        std::memcpy(buffer, &value, 8);
        type = ntFloat;
        size = 8;
        return true;
    }
    case varCurrency:
    {
        // Currency has four fixed decimals; the same 4 is reported in decimals below so that a
        // later conversion reads the scale correctly.
        TBCD bcd = ::CurrToTBCD(4, result.AsCurrency());
        std::memcpy(buffer, &bcd, sizeof bcd);
    }
        type = ntBCD;
        size = 34;
        decimals = 4;
        return true;
    case varDate: {
        // A timestamp is held as a count of milliseconds in a double, not as the day count of a
        // date-time value, so one day apart means 86400000 apart.
        double value = TimeStampToMSecs(DateTimeToTimeStamp(result.AsDateTime()));
        std::memcpy(buffer, &value, 8);
        type = ntTimeStamp;
        size = 8;
        return true;
    }
    case varBoolean: {
        // The engine form of a boolean is a two-byte word holding exactly 1 or 0, so the value is
        // normalized here instead of copying the variant's own representation.
        Word value = result.AsBoolean() ? 1 : 0;
        std::memcpy(buffer, &value, 2);
        type = ntBoolean;
        size = 2;
        return true;
    }
    case varString:
    case varOleStr: {
        // A longer text is cut to what the value buffer holds.
        AnsiString text = result.AsString();
        // The length is in bytes. A text of 600 bytes keeps the first 512, gets its terminator at
        // index 512 and reports size 513, since size counts the terminator.
        std::size_t length = std::min(text.size(), MaxResultText);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = 0;
        type = ntString;
        size = Integer(length) + 1;
        return true;
    }
    default:
        // The caller takes false as no result, so an unsupported kind leaves the function value
        // empty and raises nothing.
        return false;
    }
}

} // namespace

// --- Cipher, compression and full-text filters ---------------------------------------------------------

void TVANTOREngine::SetOnCryptoInit(TCryptoInitEvent event) {
    // The setters in this group work alike: the handler is moved into the member first, and from
    // then on only the member may be tested, as the parameter has been moved from. An unset
    // handler clears the core's hook. The installed lambda holds a plain this pointer, so the core
    // must not call it once this component is gone.
    fOnCryptoInit = std::move(event);
    if (!fOnCryptoInit)
        return fCore->SetCryptoInitCallback({});
    fCore->SetCryptoInitCallback(
        [this](const void* key, Integer keyLength, TCipherData& data) { CryptoInitCallback(key, keyLength, data); });
}

void TVANTOREngine::SetOnEncryptBlock(TCryptoBlockEvent event) {
    fOnEncryptBlock = std::move(event);
    if (!fOnEncryptBlock)
        return fCore->SetEncryptBlockCallback({});
    // The hook carries the cipher state and the block but no length, so a handler has to know the
    // block size of its own cipher.
    fCore->SetEncryptBlockCallback([this](TCipherData& data, void* block) { EncryptBlockCallback(data, block); });
}

void TVANTOREngine::SetOnDecryptBlock(TCryptoBlockEvent event) {
    fOnDecryptBlock = std::move(event);
    if (!fOnDecryptBlock)
        return fCore->SetDecryptBlockCallback({});
    fCore->SetDecryptBlockCallback([this](TCipherData& data, void* block) { DecryptBlockCallback(data, block); });
}

void TVANTOREngine::SetOnCryptoReset(TCryptoResetEvent event) {
    fOnCryptoReset = std::move(event);
    if (!fOnCryptoReset)
        return fCore->SetCryptoResetCallback({});
    fCore->SetCryptoResetCallback([this](TCipherData& data) { CryptoResetCallback(data); });
}

void TVANTOREngine::SetOnCompress(TCompressEvent event) {
    fOnCompress = std::move(event);
    if (!fOnCompress)
        return fCore->SetCompressCallback({});
    fCore->SetCompressCallback([this](const Byte* input, Integer inputLength, Integer level,
                                      std::vector<Byte>& output) {
        CompressCallback(input, inputLength, level, output);
    });
}

void TVANTOREngine::SetOnDecompress(TDecompressEvent event) {
    fOnDecompress = std::move(event);
    if (!fOnDecompress)
        return fCore->SetDecompressCallback({});
    fCore->SetDecompressCallback([this](const Byte* input, Integer inputLength, std::vector<Byte>& output) {
        DecompressCallback(input, inputLength, output);
    });
}

void TVANTOREngine::SetOnTextIndexFilter(TTextIndexFilterEvent event) {
    fOnTextIndexFilter = std::move(event);
    if (!fOnTextIndexFilter)
        return fCore->SetTextIndexFilterCallback({});
    fCore->SetTextIndexFilterCallback([this](const AnsiString& tableName, const AnsiString& fieldName,
                                             AnsiString& text) { TextIndexFilterCallback(tableName, fieldName, text); });
}

void TVANTOREngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event) {
    fOnTextIndexTokenFilter = std::move(event);
    if (!fOnTextIndexTokenFilter)
        return fCore->SetTextIndexTokenFilterCallback({});
    fCore->SetTextIndexTokenFilterCallback([this](const AnsiString& tableName, const AnsiString& fieldName,
                                                  const AnsiString& word, bool& include) {
        TextIndexTokenFilterCallback(tableName, fieldName, word, include);
    });
}

// The cipher state the handler made becomes the core's copy of it for the key.
void TVANTOREngine::CryptoInitCallback(const void* key, Integer keyLength, TCipherData& data) {
    // The handler fills a local vector, which is then copied; the vector's memory does not outlive
    // this call, so the core must not be given a pointer into it.
    std::vector<Byte> state;
    if (fOnCryptoInit)
        fOnCryptoInit(this, key, keyLength, state);
    // Size keeps the true length even when it is 0, while the array below has at least one byte so
    // that Data always points at something.
    data.Size = Integer(state.size());
    data.Data = std::make_unique<Byte[]>(std::max<std::size_t>(state.size(), 1));
    if (!state.empty())
        std::memcpy(data.Data.get(), state.data(), state.size());
}

void TVANTOREngine::EncryptBlockCallback(TCipherData& data, void* block) {
    if (fOnEncryptBlock)
        fOnEncryptBlock(this, data.Get(), block);
}

void TVANTOREngine::DecryptBlockCallback(TCipherData& data, void* block) {
    if (fOnDecryptBlock)
        fOnDecryptBlock(this, data.Get(), block);
}

void TVANTOREngine::CryptoResetCallback(TCipherData& data) {
    if (fOnCryptoReset)
        fOnCryptoReset(this, data.Get());
}

void TVANTOREngine::CompressCallback(const Byte* input, Integer inputLength, Integer level,
                                     std::vector<Byte>& output) {
    // The output is emptied first, so a handler can simply append, and bytes from an earlier call
    // cannot end up in front of the new ones.
    output.clear();
    // The level is narrowed to one byte for the handler, so only values from 0 to 255 arrive
    // unchanged.
    if (fOnCompress)
        fOnCompress(this, input, inputLength, Byte(level), output);
}

void TVANTOREngine::DecompressCallback(const Byte* input, Integer inputLength, std::vector<Byte>& output) {
    output.clear();
    if (fOnDecompress)
        fOnDecompress(this, input, inputLength, output);
}

void TVANTOREngine::TextIndexFilterCallback(const AnsiString& tableName, const AnsiString& fieldName,
                                            AnsiString& text) {
    // The text is passed by reference, so what the handler leaves in it is what the core gets
    // back; without a handler it stays as it came.
    if (fOnTextIndexFilter)
        fOnTextIndexFilter(this, tableName, fieldName, text);
}

void TVANTOREngine::TextIndexTokenFilterCallback(const AnsiString& tableName, const AnsiString& fieldName,
                                                 const AnsiString& word, bool& include) {
    // The include flag keeps the value the core gave it unless the handler changes it.
    if (fOnTextIndexTokenFilter)
        fOnTextIndexTokenFilter(this, tableName, fieldName, word, include);
}

// --- Custom functions -------------------------------------------------------------------------------------

void TVANTOREngine::SetOnCustomFunction(TCustomFunctionEvent event) {
    fOnCustomFunction = std::move(event);
    if (!fOnCustomFunction) {
        fCore->SetCustomFunctionCallback({});
        return;
    }
    fCore->SetCustomFunctionCallback([this](const AnsiString& name, Word argumentCount,
                                            const void* argumentDefinitions, const void* argumentData,
                                            const std::vector<AnsiString>& argumentBlobs, Byte resultType,
                                            Byte resultSubType, Integer& resultSize, void*& resultData) {
        CustomFunctionCallback(name, argumentCount, argumentDefinitions, argumentData, argumentBlobs, resultType,
                               resultSubType, resultSize, resultData);
    });
}

// Runs in three steps: the raw arguments become a parameter record, the handler computes a
// variant, and the variant is brought to the declared result type and copied into a block. Every
// early return after the first two assignments means a result without a value.
void TVANTOREngine::CustomFunctionCallback(const AnsiString& name, Word argumentCount,
                                           const void* argumentDefinitions, const void* argumentData,
                                           const std::vector<AnsiString>& argumentBlobs, Byte resultType,
                                           Byte resultSubType, Integer& resultSize, void*& resultData) {
    resultSize = 0;
    resultData = nullptr;
    if (!fOnCustomFunction)
        return;
    // The arguments: their definitions place each value after its null flag in the data.
    TParamRecord record;
    const auto* definitions = static_cast<const TFieldDefinition*>(argumentDefinitions);
    Integer dataSize = 0;
    for (Word i = 0; i < argumentCount; ++i) {
        record.Definitions.push_back(definitions[i]);
        // The extra 1 is the null flag in front of each value. An argument at offset 0 with 4 data
        // bytes ends at 5, and one at offset 5 with 8 bytes ends at 14, so 14 bytes are copied.
        // Taking the maximum makes the order of the definitions irrelevant.
        dataSize = std::max(dataSize, Integer(definitions[i].Offset) + Integer(definitions[i].DataSize) + 1);
    }
    const auto* data = static_cast<const Byte*>(argumentData);
    if (data && dataSize > 0)
        record.Record.assign(data, data + dataSize);
    record.Blobs = argumentBlobs;
    TVANTORParams params;
    params.PutNativeBuffer(record);
    // Starts as Null so that a handler which assigns nothing gives no result.
    Variant result = Variant::Null();
    fOnCustomFunction(this, name, params, result);
    if (result.IsClear())
        return;
    // Blob results skip the fixed value buffer, so its text limit does not apply to them. Only
    // text is accepted; another kind of value leaves the result empty.
    if (resultType == ntBlob) {
        if (!result.IsStr())
            return;
        AnsiString text = result.AsString();
        // A memo counts its terminator and other blobs do not: "abc" becomes 4 bytes as a memo and
        // 3 bytes otherwise.
        if (resultSubType == sbMemo) {
            resultData = CopyToBlock(text.c_str(), text.size() + 1);
            resultSize = Integer(text.size()) + 1;
        } else {
            resultData = CopyToBlock(text.data(), text.size());
            resultSize = Integer(text.size());
        }
        return;
    }
    Byte buffer[ConvertBufferSize] = {};
    Byte type = 0;
    Integer size = 0;
    Byte decimals = 0;
    if (!EngineForm(result, buffer, type, size, decimals))
        return;
    // A declared type without a usable default size, or with one larger than the buffer, falls
    // back to the whole buffer, which keeps the later copy within its bounds.
    Integer targetSize = GetDefaultDataSize(resultType, resultSubType);
    if (targetSize <= 0 || targetSize > Integer(sizeof buffer))
        targetSize = Integer(sizeof buffer);
    // A value already in the declared type is passed on as it is, except for strings, which go
    // through the conversion even then so that targetSize is handed to it. BCD targets ask for
    // four decimals, matching the currency form.
    if (type != resultType || resultType == ntString) {
        try {
            if (!ConvertExpression(type, size, decimals, resultType, targetSize, resultType == ntBCD ? 4 : 0, buffer))
                return;
        } catch (...) {
            // A value that cannot be converted yields no result instead of failing the statement
            // that called the function.
            return;
        }
        // The conversion does not report a new length, so it is worked out here: a string is
        // measured up to its terminator, giving 4 for "abc", and other types take their full
        // target size. The limit on the search keeps the string size within the buffer.
        size = resultType == ntString ? Integer(strnlen(reinterpret_cast<char*>(buffer), sizeof buffer - 1)) + 1
                                      : targetSize;
    }
    resultData = CopyToBlock(buffer, std::size_t(size));
    resultSize = size;
}

// --- Triggers and error handlers ------------------------------------------------------------------------

namespace {

// Components over the core's session and database for one handler call. The session component takes the
// core session's password question over while it wraps it; the question goes back afterwards.
class TEventWrappers {
public:
    // The password question is copied in the initializer list, which runs before the body; after
    // SetHandle it would be too late to read the original. Either pointer may be null, and its
    // component is then left without a handle.
    TEventWrappers(TDataSession* session, TDataDirectory* database)
        : fCoreSession(session), fPasswordRequest(session ? session->OnPasswordRequest : nullptr) {
        if (session)
            Session.SetHandle(session);
        if (database)
            Database.SetHandle(database);
    }
    // The database is detached before the session. Exceptions are swallowed because one leaving a
    // destructor would end the program, and the password question is restored outside the try so
    // that it goes back even when detaching fails.
    ~TEventWrappers() {
        try {
            Database.SetHandle(nullptr);
            Session.SetHandle(nullptr);
        } catch (...) {
        }
        if (fCoreSession)
            fCoreSession->OnPasswordRequest = fPasswordRequest;
    }
    // A copy would detach the handles and restore the password question a second time.
    TEventWrappers(const TEventWrappers&) = delete;
    TEventWrappers& operator=(const TEventWrappers&) = delete;

    // Declared before Database so that it is destroyed after it.
    TVANTORSession Session;
    TVANTORDatabase Database;

private:
    // Borrowed from the core, not owned; it has to stay alive until the destructor has written the
    // password question back.
    TDataSession* fCoreSession;
    std::function<bool(TDataSession&)> fPasswordRequest;
};

} // namespace

// Unlike the setters above, this installs the hooks whether or not handlers exist. The event
// members are looked up at each call, so assigning or clearing one later needs no new
// installation.
void TVANTOREngine::InstallTriggerCallbacks() {
    fCore->SetTriggerCallback([this](Integer kind, TDataSession* session, TDataDirectory* database,
                                     TDataCursor* cursor, Integer recordNumber, void* recordBuffer,
                                     void* otherRecordBuffer) {
        TriggerCallback(kind, session, database, cursor, recordNumber, recordBuffer, otherRecordBuffer);
    });
    fCore->SetErrorCallback([this](Integer kind, TDataSession* session, TDataDirectory* database,
                                   TDataCursor* cursor, Integer recordNumber, void* recordBuffer,
                                   const std::exception& error, Byte& action) {
        ErrorCallback(kind, session, database, cursor, recordNumber, recordBuffer, error, action);
    });
}

void TVANTOREngine::TriggerCallback(Integer kind, TDataSession* session, TDataDirectory* database,
                                    TDataCursor* cursor, Integer recordNumber, void* recordBuffer,
                                    void* otherRecordBuffer) {
    // The position in this array is the kind the core passes, with before and after alternating:
    // kind 3 is AfterUpdateTrigger, and 3 % 2 == 1 marks it as an after-trigger. Reordering the
    // entries would break both the lookup and that parity test.
    const TTriggerEvent* events[] = {&BeforeInsertTrigger, &AfterInsertTrigger, &BeforeUpdateTrigger,
                                     &AfterUpdateTrigger,  &BeforeDeleteTrigger, &AfterDeleteTrigger};
    // The range test has to come first, as it guards the array index. Leaving here also avoids
    // building the components for events nobody handles.
    if (kind < 0 || kind > 5 || !*events[kind] || !cursor)
        return;
    const bool before = kind % 2 == 0;
    const AnsiString tableName = cursor->GetProperTableName();
    // Created before the record, so the record is destroyed first, while the session and database
    // are still attached.
    TEventWrappers wrappers(session, database);
    TVANTORRecord record;
    record.Initialize(cursor, recordNumber, static_cast<Byte*>(recordBuffer), static_cast<Byte*>(otherRecordBuffer),
                      false);
    // A before-trigger may change the record about to be written.
    if (before)
        record.StartUpdateableTrigger();
    try {
        (*events[kind])(this, &wrappers.Session, &wrappers.Database, tableName, &record);
    } catch (const EVANTOREngineError&) {
        // Updating is true only when StartUpdateableTrigger ran and has not been ended, so this
        // check also covers after-triggers, which never start it.
        if (record.Updating())
            record.EndUpdateableTrigger();
        // An engine error already carries its own code and goes on unchanged; the branch below
        // turns other standard exceptions into a trigger error.
        throw;
    } catch (const std::exception& error) {
        // A second failure while ending the update is dropped so that the handler's own error is
        // the one reported.
        if (record.Updating()) {
            try {
                record.EndUpdateableTrigger();
            } catch (...) {
            }
        }
        // Only the message text of the foreign exception survives, placed beside the database and
        // table names.
        fCore->RaiseError(VANTOR_TRIGGERERROR, "", "", cursor->GetProperDataDirectoryName(), tableName, "", "",
                          error.what());
    }
    if (record.Updating())
        record.EndUpdateableTrigger();
}

void TVANTOREngine::ErrorCallback(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                                  Integer recordNumber, void* recordBuffer, const std::exception& error,
                                  Byte& action) {
    // Set before any return, so the write fails when no handler is assigned, and also stays set to
    // fail when the handler throws.
    action = Byte(daFail);
    // These kinds are numbered differently from the trigger kinds: 0 is insert, 1 is update and 3
    // is delete. Any other value, 2 included, finds no event and keeps the fail action.
    const TErrorEvent* event = kind == 0 ? &OnInsertError : kind == 1 ? &OnUpdateError : kind == 3 ? &OnDeleteError
                                                                                                   : nullptr;
    if (!event || !*event || !cursor)
        return;
    TEventWrappers wrappers(session, database);
    TVANTORRecord record;
    record.Initialize(cursor, recordNumber, static_cast<Byte*>(recordBuffer), nullptr, false);
    // The record is opened for changes for each of the error kinds, so a handler can correct the
    // values before asking for a retry.
    record.StartUpdateableTrigger();
    // The handler writes to a local, and the core's action changes only once the record update has
    // ended without an exception.
    TDataAction chosen = daFail;
    try {
        (*event)(this, &wrappers.Session, &wrappers.Database, cursor->GetProperTableName(), &record, error, chosen);
    } catch (...) {
        if (record.Updating())
            record.EndUpdateableTrigger();
        // Rethrown as it is, without the wrapping into a trigger error that TriggerCallback does.
        throw;
    }
    // A retry writes the record as the handler left it.
    if (record.Updating())
        record.EndUpdateableTrigger();
    action = Byte(chosen);
}
