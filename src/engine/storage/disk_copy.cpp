// Whole-file copies straight through the operating-system layer.

#include <vector>

#include "engine/storage/engine_numeric.h"
#include "engine/storage/os_layer.h"

namespace {

constexpr Integer kChunk = 65536;

// Writes all of the bytes (a write may take fewer than asked); false when a write fails or takes none.
bool WriteWhole(Integer target, const Byte* bytes, Integer count) {
    while (count > 0) {
        const Integer written = OSFileWrite(target, bytes, count);
        if (written <= 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// Copies the source from its start to the end of what it holds: a read that returns fewer bytes than
// asked is not taken for the end, only one that returns none. False when a read or a write fails.
bool CopyChunks(Integer source, Integer target, bool appendEach) {
    std::vector<Byte> buffer(kChunk);
    if (OSFileSeek(source, 0, 0) != 0) return false;
    for (;;) {
        const Integer n = OSFileRead(source, buffer.data(), kChunk);
        if (n < 0) return false;
        if (n == 0) return true;
        if (appendEach && OSFileSeek(target, 0, 2) < 0) return false;
        if (!WriteWhole(target, buffer.data(), n)) return false;
    }
}

Integer CopyInto(const AnsiString& sourceName, const AnsiString& targetName, bool append) {
    Integer source = OSFileOpen(sourceName, true, true, false, false);
    if (source < 0) return source;
    const bool appending = append && OSFileExists(targetName);
    Integer target = appending ? OSFileOpen(targetName, false, true, false, false)
                               : OSFileCreate(targetName, false, false);
    if (target < 0) {
        OSFileClose(source);
        return target;
    }
    const Int64 formerSize = appending ? OSFileSeek(target, 0, 2) : 0;
    bool copied = formerSize >= 0 && CopyChunks(source, target, append);
    if (!copied) {
        // A copy that failed leaves no half copy behind: the target goes back to its former length (an
        // appended file to what it held, a created one to nothing). The failure's own error stays the one
        // reported.
        const Integer error = OSLastError();
        if (formerSize >= 0) OSFileSetSize(target, formerSize);
        OSFileClose(target);
        OSSetLastError(error);
    } else {
        copied = OSFileClose(target);
    }
    OSFileClose(source);
    return copied ? 0 : -1;
}

} // namespace

Integer CopyDiskFile(const AnsiString& sourceName, const AnsiString& targetName) {
    return CopyInto(sourceName, targetName, false);
}

Integer AppendDiskFile(const AnsiString& sourceName, const AnsiString& targetName) {
    return CopyInto(sourceName, targetName, true);
}
