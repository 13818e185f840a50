/*
 * Gives the table files their shared header checks and transfers; a header that fails
 * CheckVersionAndSignature raises instead of returning a code, so a caller that gets control back
 * may go on.
 */
#include "engine/storage/table_file.h"

#include <algorithm>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "engine/storage/record_format.h"

TDataEngine& TableEngine() {
    TDataEngine* engine = DataEngine();
    if (!engine) VANTORError(VANTOR_OSUNKNOWN);
    return *engine;
}

bool AcceptedSignature(const Byte* digest) {
    static const TMD5Digest defaultDigest = MD5String("VANTOR_SIG");
    const TMD5Digest& own = TableEngine().EngineSignatureDigest();
    // The length comes from the stored digests, so the caller's buffer must hold a whole one.
    return std::equal(own.begin(), own.end(), digest) ||
           std::equal(defaultDigest.begin(), defaultDigest.end(), digest);
}

void CheckVersionAndSignature(const TDataTable& table, Byte version, const Byte* signature) {
    // The version goes first, so an older table is reported as old even when its signature would
    // not match either.
    if (version != TableFormatVersion)
        table.RaiseError(ValidVersion(version) && version < TableFormatVersion ? VANTOR_OLDVERSION
                                                                               : VANTOR_BADSIGNATURE);
    if (!AcceptedSignature(signature)) table.RaiseError(VANTOR_BADSIGNATURE);
}

namespace {

// Runs a seek-and-transfer inside the file section, leaving it also on failure.
template <typename F> void InFileSection(TEngineFile& file, F transfer) {
    file.LockFile();
    try {
        transfer();
    } catch (...) {
        file.UnlockFile();
        throw;
    }
    file.UnlockFile();
}

} // namespace

void ReadAt(TEngineFile& file, Int64 offset, void* buffer, Integer count) {
    file.ReadFrom(offset, buffer, count);
}

void TruncateAt(TEngineFile& file, Int64 size) {
    InFileSection(file, [&] {
        // The write of no bytes ends the file where the seek left the position, so both must run
        // in one section.
        file.Seek(size, 0);
        file.Write(nullptr, 0);
    });
}
