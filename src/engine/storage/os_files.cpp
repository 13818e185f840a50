// Files, folders and byte-range locks of the operating-system layer, on the runtime's file services
// (descriptors opened O_CLOEXEC, open-file-description locks with a per-handle record, emulated share
// modes, case-insensitive lookup of names).

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/write_batch.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

AnsiString ShortName(const AnsiString& text) {
    return text.substr(0, 255);
}

// Splits a pattern into its folder (with a trailing separator, or empty) and its mask.
void SplitPattern(const AnsiString& pattern, AnsiString& folder, AnsiString& mask) {
    std::size_t p = pattern.find_last_of("\\/:");
    folder = p == AnsiString::npos ? AnsiString() : pattern.substr(0, p + 1);
    mask = p == AnsiString::npos ? pattern : pattern.substr(p + 1);
}

// The packed date-time of the file allocation table: date in the high 16 bits, time in the low.
Integer PackFileDate(TDateTime local) {
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(local, y, m, d, h, n, s, ms);
    if (y < 1980 || y > 2107) return -1;
    DWord date = DWord(y - 1980) << 9 | DWord(m) << 5 | d;
    DWord time = DWord(h) << 11 | DWord(n) << 5 | DWord(s / 2);
    return Integer(date << 16 | time);
}

bool FindFirstFile(const AnsiString& name, TSearchRec& rec) {
    bool found = FindFirst(name, faReadOnly | faHidden | faSysFile | faArchive, rec) == 0;
    if (found) FindClose(rec);
    return found;
}

std::function<bool(TOSWriteKind, Integer)>& WriteFailureHook() {
    static std::function<bool(TOSWriteKind, Integer)> hook;
    return hook;
}

// False (with the disk-full error recorded) when the test's hook fails this write.
bool WriteAllowed(TOSWriteKind kind, Integer handle) {
    if (!WriteFailureHook() || WriteFailureHook()(kind, handle)) return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

} // namespace

void OSSetWriteFailureHook(std::function<bool(TOSWriteKind, Integer)> hook) {
    WriteFailureHook() = std::move(hook);
}

bool OSWritesWatched() {
    return bool(WriteFailureHook());
}

AnsiString OSGetCurrentDirectory() {
    return ShortName(GetCurrentDir());
}
AnsiString OSGetTempDirectory() {
    return ShortName(GetTempPath());
}
AnsiString OSGetWindowsDirectory() {
    return "/";
}
AnsiString OSGetSystemDirectory() {
    return "/usr/lib";
}

AnsiString OSGetAppDataDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return ShortName(xdg);
    const char* home = std::getenv("HOME");
    return ShortName(AnsiString(home ? home : "") + "/.local/share");
}

AnsiString OSGetCommonDataDirectory() {
    return "/var/lib";
}

int OSFileAttr(const AnsiString& name, bool) {
    Integer attr = FileGetAttr(name);
    if (attr < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    return (attr & faReadOnly) ? 1 : 0;
}

Integer OSFileAge(const AnsiString& name, bool) {
    TDateTime age;
    if (!FileAge(name, age)) return -1;
    return PackFileDate(age);
}

bool OSFileExists(const AnsiString& name, bool) {
    return OSFileAge(name) != -1;
}

AnsiString OSTempFileName(const AnsiString& directory, const AnsiString& extension) {
    return OSTempFileName(directory, extension, [](const AnsiString& name) { return OSFileExists(name); });
}

AnsiString OSTempFileName(const AnsiString& directory, const AnsiString& extension,
                          const std::function<bool(const AnsiString&)>& exists) {
    AnsiString prefix =
        AddBS(directory) + IntToStr(static_cast<long long>(std::llabs(Int64(OSGetThreadID())))).substr(0, 5);
    for (Integer counter = 0;; ++counter) {
        AnsiString name = prefix + IntToStr(int(counter)) + extension;
        if (!exists(name)) return ShortName(name);
    }
}

// Temporary and hidden have no counterpart on this system: the engine's registry deletes temporary
// files at their last close, and the sequential-scan hint is the system's default read-ahead.
Integer OSFileOpen(const AnsiString& name, bool readOnly, bool exclusive, bool, bool) {
    Cardinal mode =
        (readOnly ? fmOpenRead : fmOpenReadWrite) | (exclusive ? fmShareExclusive : fmShareDenyNone);
    return FileOpen(name, mode);
}

Integer OSFileCreate(const AnsiString& name, bool, bool) {
    return FileCreate(name, fmShareExclusive);
}

bool OSFileClose(Integer handle) {
    return FileClose(handle);
}
bool OSFileDelete(const AnsiString& name) {
    return DeleteFile(name);
}
bool OSFileRename(const AnsiString& oldName, const AnsiString& newName) {
    return RenameFile(oldName, newName);
}

bool OSFileLock(Integer handle, Int64 offset, Int64 length) {
    return FileLockRange(handle, offset, length, true);
}
bool OSFileUnlock(Integer handle, Int64 offset, Int64 length) {
    return FileUnlockRange(handle, offset, length);
}

Int64 OSFileSeek(Integer handle, Int64 offset, int origin) {
    return FileSeek(handle, offset, origin);
}

Integer OSFileRead(Integer handle, void* buffer, Integer count) {
    return count < 0 ? -1 : FileRead(handle, buffer, Cardinal(count));
}

Integer OSFileWrite(Integer handle, const void* buffer, Integer count) {
    if (count < 0 || !WriteAllowed(TOSWriteKind::Write, handle)) return -1;
    return FileWrite(handle, buffer, Cardinal(count));
}

Integer OSFileReadAt(Integer handle, Int64 offset, void* buffer, Integer count) {
    return count < 0 ? -1 : FileReadAt(handle, offset, buffer, Cardinal(count));
}

Integer OSFileWriteAt(Integer handle, Int64 offset, const void* buffer, Integer count) {
    if (count < 0 || !WriteAllowed(TOSWriteKind::Write, handle)) return -1;
    return FileWriteAt(handle, offset, buffer, Cardinal(count));
}

Integer OSFileWritePiecesAt(Integer handle, Int64 offset, const TOSWritePiece* pieces, Integer count) {
    if (count < 0 || !WriteAllowed(TOSWriteKind::Write, handle)) return -1;
    // The runtime's checks of the handle and the offset, without a transfer.
    if (FileWriteAt(handle, offset, nullptr, 0) < 0) return -1;
    std::vector<iovec> vectors;
    vectors.reserve(std::size_t(std::min(count, Integer(IOV_MAX))));
    Int64 done = 0;
    Integer first = 0;      // the piece the next call starts in
    std::size_t skip = 0;   // bytes of that piece written already
    while (first < count) {
        vectors.clear();
        for (Integer i = first; i < count && vectors.size() < std::size_t(IOV_MAX); ++i) {
            const std::size_t from = i == first ? skip : 0;
            if (std::size_t(pieces[i].Count) > from)
                vectors.push_back({const_cast<Byte*>(static_cast<const Byte*>(pieces[i].Bytes)) + from,
                                   std::size_t(pieces[i].Count) - from});
        }
        if (vectors.empty()) break;
        const ssize_t n = ::pwritev(handle, vectors.data(), int(vectors.size()), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(OSErrorFromErrno(errno));
            return done > 0 ? Integer(done) : -1;
        }
        if (n == 0) break;
        done += n;
        // Steps over the pieces written.
        std::size_t left = std::size_t(n);
        while (first < count && left >= std::size_t(pieces[first].Count) - skip) {
            left -= std::size_t(pieces[first].Count) - skip;
            skip = 0;
            ++first;
        }
        skip += left;
    }
    return Integer(done);
}

bool OSSetEndOfFile(Integer handle) {
    if (!WriteAllowed(TOSWriteKind::SetSize, handle)) return false;
    Int64 position = FileSeek(handle, 0, 1);
    return position >= 0 && FileSetSize(handle, position);
}

bool OSFileSetSize(Integer handle, Int64 size) {
    return WriteAllowed(TOSWriteKind::SetSize, handle) && FileSetSize(handle, size);
}

// The file's data and what reading it back needs (its size) reach the disk; its times may follow later,
// which spares the file system's journal a commit when a write only replaced bytes in place.
bool OSFileFlush(Integer handle) {
    return WriteAllowed(TOSWriteKind::Flush, handle) && FileFlushData(handle);
}

void OSListFiles(TStrings& list, const AnsiString& pattern, bool withExtension) {
    list.Clear();
    AnsiString folder, mask;
    SplitPattern(pattern, folder, mask);
    for (const AnsiString& name : ListFolder(folder.empty() ? AnsiString(".") : folder, mask))
        list.Add(withExtension ? name : ExtractFileRoot(name, ""));
}

void OSDeleteFiles(const AnsiString& pattern) {
    AnsiString folder, mask;
    SplitPattern(pattern, folder, mask);
    for (const AnsiString& name : ListFolder(folder.empty() ? AnsiString(".") : folder, mask))
        DeleteFile(folder + name);
}

Int64 OSSizeOfFile(const AnsiString& name) {
    TSearchRec rec;
    return FindFirstFile(name, rec) ? rec.Size : 0;
}

TDateTime OSTimeStampOfFile(const AnsiString& name) {
    TSearchRec rec;
    return FindFirstFile(name, rec) ? rec.Time : 0;
}
