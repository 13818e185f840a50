// The replaceable services of the engine object: cipher, compression, custom functions, triggers and
// the error hook, each with its built-in default.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <zlib.h>

#include "engine/storage/data_engine.h"

namespace {

// A single marker shared by all engines in the process; as a function-local static it is built on
// first use, so it can be set during static initialisation too.
TDataEngine::TInsideEngineMarker& InsideEngineMarker() {
    static TDataEngine::TInsideEngineMarker marker;
    return marker;
}

// Marks the session as inside the engine for the duration of a hook call; the mark is taken back only
// when it was not set before, also when the hook raises.
class TInsideEngineScope {
public:
    explicit TInsideEngineScope(TDataSession* session) : fSession(session) {
        // The marker answers whether the session was already inside. When a hook re-enters the
        // engine and sets off another hook, the inner scope gets true here and leaves the mark for
        // the outer one to clear.
        if (fSession && InsideEngineMarker()) fWasInside = InsideEngineMarker()(fSession, true);
    }
    ~TInsideEngineScope() {
        if (fSession && InsideEngineMarker() && !fWasInside) InsideEngineMarker()(fSession, false);
    }
    TInsideEngineScope(const TInsideEngineScope&) = delete;
    TInsideEngineScope& operator=(const TInsideEngineScope&) = delete;

private:
    TDataSession* fSession;
    // True until the marker says otherwise, so a scope that did not set the mark (null session or
    // no marker) does not clear one, even if a marker is installed meanwhile.
    bool fWasInside = true;
};

// Holds only for data whose storage carries a TBlowfishData, as the built-in branch of CryptoInit
// allocates it; a replaced fCryptoInit with another layout needs its own block and reset hooks as
// well.
TBlowfishData& Blowfish(TCipherData& data) {
    return *reinterpret_cast<TBlowfishData*>(data.Get());
}

// Applies a block operation to every whole 8-byte block and resets the chain afterwards in every case.
template <class TBlockOp>
void ForEachBlock(TDataEngine& engine, TCipherData& data, void* buffer, Integer length, TBlockOp op) {
    struct TResetGuard {
        TDataEngine& Engine;
        TCipherData& Data;
        // A replaced reset must not raise: destructors are noexcept by default, so an exception
        // from here would end the program.
        ~TResetGuard() { Engine.CryptoReset(Data); }
    } guard{engine, data};
    Byte* p = static_cast<Byte*>(buffer);
    // A tail shorter than a block stays as it was: 20 bytes give 2 blocks and leave the last 4
    // unchanged. A zero or negative length touches nothing.
    for (Integer n = length > 0 ? length / 8 : 0; n > 0; --n, p += 8)
        op(p);
}

// Of these, Broken becomes an error in DecompressInSteps and Refused a false answer. PastBound
// counts as success there, with the output left one byte longer than the bound.
enum class TInflateOutcome { Done, Broken, PastBound, Refused };

// zlib's inflate in steps of at most 64 KiB, appended to output after its first `offset` bytes. With a
// bound it stops as soon as the output passes the bound instead of inflating whatever the input
// promises; before each step the room hook (when there is one) is asked for the output's new size and
// may refuse it.
TInflateOutcome InflateSteps(const Byte* input, Integer inputLength, std::vector<Byte>& output,
                             std::size_t offset, Integer maxOutputLength,
                             const std::function<bool(std::size_t)>& room) {
    output.resize(offset);
    if (inputLength < 0) return TInflateOutcome::Broken;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return TInflateOutcome::Broken;
    zs.next_in = const_cast<Byte*>(input);
    zs.avail_in = uInt(inputLength);
    // One byte more than allowed, so that an exact fit differs from an overrun: with a bound of
    // 100 the limit is 101, a 100-byte stream ends on its own, and a longer one yields 101 bytes.
    // A negative bound means no bound.
    const std::size_t limit = maxOutputLength >= 0 ? std::size_t(maxOutputLength) + 1 : SIZE_MAX;
    TInflateOutcome outcome = TInflateOutcome::Done;
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        std::size_t done = output.size() - offset;
        if (done >= limit) {
            outcome = TInflateOutcome::PastBound;
            break;
        }
        std::size_t step = std::min<std::size_t>(65536, limit - done);
        // Asked before memory is taken, with the largest size this step could reach, prefix
        // included; the step may then produce less.
        if (room && !room(offset + done + step)) {
            outcome = TInflateOutcome::Refused;
            break;
        }
        output.resize(offset + done + step);
        zs.next_out = output.data() + offset + done;
        zs.avail_out = uInt(step);
        rc = inflate(&zs, Z_NO_FLUSH);
        output.resize(offset + done + step - zs.avail_out);
        // With avail_out at 0 more output may be pending, so used-up input alone is no failure. If
        // nothing was pending, the next call makes no progress and returns Z_BUF_ERROR, which the
        // first test catches.
        if ((rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)) {
            outcome = TInflateOutcome::Broken; // broken data, or input that ends before its stream does
            break;
        }
    }
    inflateEnd(&zs);
    return outcome;
}

} // namespace

void TDataEngine::SetInsideEngineMarker(TInsideEngineMarker marker) {
    InsideEngineMarker() = std::move(marker);
}

// --- Cipher ---------------------------------------------------------------------------------------

void TDataEngine::CryptoInit(const void* key, Integer keyLength, TCipherData& data) {
    if (fCryptoInit) {
        fCryptoInit(key, keyLength, data);
        return;
    }
    data.Size = sizeof(TBlowfishData);
    data.Data = std::make_unique<Byte[]>(sizeof(TBlowfishData));
    BFInit(Blowfish(data), key, keyLength, nullptr);
}

// Works in place on one block and does not reset the chain; a caller that uses it directly, not
// through Encrypt, has to call CryptoReset itself.
void TDataEngine::EncryptBlock(TCipherData& data, void* block) {
    if (fEncryptBlock)
        fEncryptBlock(data, block);
    else
        BFEncrypt(Blowfish(data), block, block);
}

void TDataEngine::DecryptBlock(TCipherData& data, void* block) {
    if (fDecryptBlock)
        fDecryptBlock(data, block);
    else
        BFDecrypt(Blowfish(data), block, block);
}

void TDataEngine::CryptoReset(TCipherData& data) {
    if (fCryptoReset)
        fCryptoReset(data);
    else
        BFReset(Blowfish(data));
}

void TDataEngine::Encrypt(TCipherData& data, void* buffer, Integer length) {
    ForEachBlock(*this, data, buffer, length, [&](Byte* block) { EncryptBlock(data, block); });
}

void TDataEngine::Decrypt(TCipherData& data, void* buffer, Integer length) {
    ForEachBlock(*this, data, buffer, length, [&](Byte* block) { DecryptBlock(data, block); });
}

// --- Compression ----------------------------------------------------------------------------------

void TDataEngine::Compress(const Byte* input, Integer inputLength, Integer level, std::vector<Byte>& output) {
    bool ok = true;
    try {
        if (fCompress) {
            fCompress(input, inputLength, level, output);
        } else {
            // The worst-case size for this input, so compress2 cannot run out of room; it then
            // puts the real length into outLength.
            uLongf outLength = compressBound(uLong(inputLength));
            output.resize(outLength);
            ok = inputLength >= 0 &&
                 compress2(output.data(), &outLength, input, uLong(inputLength), level) == Z_OK;
            output.resize(ok ? outLength : 0);
        }
    } catch (...) {
        ok = false;
    }
    // Raised outside the try block, so that the catch-all does not swallow the engine error.
    // Whatever a replaced compression throws arrives here as this same error.
    if (!ok) RaiseError(VANTOR_COMPRESS);
}

void TDataEngine::Decompress(const Byte* input, Integer inputLength, std::vector<Byte>& output,
                             Integer maxOutputLength) {
    output.clear();
    // Broken input has already raised inside, and without a room hook nothing is refused. On the
    // built-in path the caller recognises an overrun by an output of maxOutputLength + 1 bytes.
    if (!DecompressInSteps(input, inputLength, output, 0, maxOutputLength, {}))
        RaiseError(VANTOR_UNCOMPRESS);
}

bool TDataEngine::DecompressInSteps(const Byte* input, Integer inputLength, std::vector<Byte>& output,
                                    std::size_t offset, Integer maxOutputLength,
                                    const std::function<bool(std::size_t)>& room) {
    bool ok = true;
    bool refused = false;
    try {
        if (fDecompress) {
            // A replaced decompression inflates whole; its output is then placed as one step.
            std::vector<Byte> inflated;
            fDecompress(input, inputLength, inflated);
            refused = room && !room(offset + inflated.size());
            if (!refused) {
                output.resize(offset);
                output.insert(output.end(), inflated.begin(), inflated.end());
            }
        } else {
            TInflateOutcome outcome = InflateSteps(input, inputLength, output, offset, maxOutputLength, room);
            ok = outcome != TInflateOutcome::Broken;
            refused = outcome == TInflateOutcome::Refused;
        }
    } catch (...) {
        ok = false;
    }
    // Takes back the steps already appended, so the caller keeps just its first offset bytes. The
    // min keeps an output shorter than offset from growing.
    if (!ok || refused)
        output.resize(std::min(output.size(), offset));
    if (!ok)
        RaiseError(VANTOR_UNCOMPRESS);
    return !refused;
}

// --- Custom functions -----------------------------------------------------------------------------

void TDataEngine::GetFunctions() {
    if (!fGetFunctions) return;
    fFunctions.clear();
    fGetFunctions(fFunctions, 1024);
    if (fFunctions.size() > 1024) fFunctions.resize(1024);
}

// Pointers given out by the two lookups below must not be used after this, nor after GetFunctions,
// which clears the list as well.
void TDataEngine::FreeFunctions() {
    fFunctions.clear();
}

const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(Word n) const {
    // Positions count from 1, so 0 and positions past the end give null.
    return n >= 1 && n <= fFunctions.size() ? fFunctions[n - 1].get() : nullptr;
}

const TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(const AnsiString& name) const {
    for (const auto& definition : fFunctions)
        if (OSCompareFileNames(definition->Name.c_str(), name.c_str()) == 0) return definition.get();
    return nullptr;
}

void TDataEngine::CustomFunction(const AnsiString& name, Word argumentCount, const void* argumentDefinitions,
                                 const void* argumentData, const std::vector<AnsiString>& argumentBlobs,
                                 Byte resultType, Byte resultSubType, Integer& resultSize, void*& resultData) {
    // Without a hook the caller finds null here, while resultSize keeps its old value.
    resultData = nullptr;
    if (fCustomFunction)
        fCustomFunction(name, argumentCount, argumentDefinitions, argumentData, argumentBlobs, resultType,
                        resultSubType, resultSize, resultData);
}

// --- Triggers and errors --------------------------------------------------------------------------

void TDataEngine::Trigger(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                          Integer recordNumber, void* recordBuffer, void* otherRecordBuffer) {
    if (!fTrigger) return;
    // A named object, so that the mark lasts until the hook returns. Without a hook the marker is
    // not called at all.
    TInsideEngineScope inside(session);
    fTrigger(kind, session, database, cursor, recordNumber, recordBuffer, otherRecordBuffer);
}

void TDataEngine::Error(Integer kind, TDataSession* session, TDataDirectory* database, TDataCursor* cursor,
                        Integer recordNumber, void* recordBuffer, const std::exception& error, Byte& action) {
    if (!fError) return;
    TInsideEngineScope inside(session);
    fError(kind, session, database, cursor, recordNumber, recordBuffer, error, action);
}

void TDataEngine::ServerProcedure(TDataSession& session, const AnsiString& name, TParamRecord& params) const {
    // A missing callback is no error here: params come back unchanged.
    if (!fServerCallbacks.Procedure) return;
    TInsideEngineScope inside(&session);
    fServerCallbacks.Procedure(session, name, params);
}
