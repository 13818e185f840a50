// Whole-file copies straight through the operating-system layer.

#include <vector>

#include "engine/storage/engine_numeric.h"
#include "engine/storage/os_layer.h"

namespace {

constexpr Integer kChunk = 65536;

Integer CopyChunks(Integer source, Integer target, bool appendEach) {
    std::vector<Byte> buffer(kChunk);
    OSFileSeek(source, 0, 0);
    Integer n;
    do {
        n = OSFileRead(source, buffer.data(), kChunk);
        if (n > 0) {
            if (appendEach) OSFileSeek(target, 0, 2);
            OSFileWrite(target, buffer.data(), n);
        }
    } while (n == kChunk);
    return 0;
}

Integer CopyInto(const AnsiString& sourceName, const AnsiString& targetName, bool append) {
    Integer source = OSFileOpen(sourceName, true, true, false, false);
    if (source < 0) return source;
    Integer target = append && OSFileExists(targetName) ? OSFileOpen(targetName, false, true, false, false)
                                                        : OSFileCreate(targetName, false, false);
    if (target < 0) {
        OSFileClose(source);
        return target;
    }
    CopyChunks(source, target, append);
    OSFileClose(target);
    OSFileClose(source);
    return 0;
}

} // namespace

Integer CopyDiskFile(const AnsiString& sourceName, const AnsiString& targetName) {
    return CopyInto(sourceName, targetName, false);
}

Integer AppendDiskFile(const AnsiString& sourceName, const AnsiString& targetName) {
    return CopyInto(sourceName, targetName, true);
}
