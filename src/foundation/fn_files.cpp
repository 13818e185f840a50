// Shared files under lock time-outs and the plain whole-file routines.

#include "foundation/fn_files.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_random.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"

namespace {

constexpr Int64 kDbEpochUnix = 1283445000; // 2010-09-02 16:30:00 UTC

bool Fail(const char* code, const AnsiString& message) {
    LastJixError = FmtECode(code, message);
    return false;
}

// The system's text of the last error, " - " and the file name.
AnsiString SysText(const AnsiString& name) {
    return GetLastErrorStr() + " - " + name;
}

// Tries open until it succeeds or FileTimeout ms have passed, pausing 10 to 20 ms between tries so a
// waiting computer neither burns a processor nor floods a shared folder with open requests.
THandle OpenRetry(const std::function<THandle()>& open, const char* timeoutCode, const AnsiString& name) {
    const DWord start = GetTickCount();
    for (;;) {
        const THandle h = open();
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWord error = GetLastError();
        if (TickDifference(start, GetTickCount()) > SesnConfig.FileTimeout) {
            SetLastError(error);
            Fail(timeoutCode,
                 "File Lock Error\r" + GetLastErrorStr() + "\rTimeout, cannot lock file: " + name);
            return INVALID_HANDLE_VALUE;
        }
        Sleep(static_cast<DWord>(10 + Random(11)));
    }
}

// Creates the file empty when it is missing, leaving an existing file untouched.
void CreateIfMissing(const AnsiString& name) {
    const int fd =
        ::open(ToOSPath(FindFileCaseInsensitive(name)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

// Opens an existing or new file for writing (or reading and writing) without emptying it.
THandle OpenOrCreate(const AnsiString& name, Cardinal access) {
    THandle h = FileOpen(name, access | fmShareExclusive);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        CreateIfMissing(name);
        h = FileOpen(name, access | fmShareExclusive);
    }
    return h;
}

bool WriteAll(THandle h, const AnsiString& text) {
    if (text.empty()) return true;
    return FileWrite(h, text.data(), static_cast<Cardinal>(text.size())) == static_cast<Integer>(text.size());
}

// The flushes this thread holds: how many holds, and a descriptor of each file written meanwhile, in
// the round of flushes it belongs to.
struct THeldFlushes {
    int Holds = 0;
    THeldFiles Files;
    // Of Files.First and Files.Then, so that a file written twice is kept once.
    std::vector<std::pair<dev_t, ino_t>> FirstIds, ThenIds;
};
thread_local THeldFlushes tHeld;

// At most this many files wait for a holder: a transaction that writes many files (one for each change
// record) must not use up the process's descriptors; the files beyond are flushed at once.
constexpr std::size_t kMaxHeldFiles = 32;

// Flushes the files of the first round held so far, one by one, and lets go of them: a file that must
// follow them is about to be flushed at once.
bool FlushHeldFirstRound() {
    bool ok = true;
    for (const THandle h : tHeld.Files.First) {
        if (!FileFlushData(h)) ok = false;
        FileClose(h);
    }
    tHeld.Files.First.clear();
    tHeld.FirstIds.clear();
    return ok;
}

// Keeps a descriptor of the file for the holder's flush: one of its own, opened through the process's
// descriptor table, since a copy of h would share h's open file and with it the lock that keeps other
// writers out until the holder closes it. A file of the second round that was kept for the first moves
// to the second.
bool KeepForHeldFlush(THandle h, bool then) {
    struct stat st {};
    if (::fstat(h, &st) != 0) return false;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(tHeld.ThenIds.begin(), tHeld.ThenIds.end(), id) != tHeld.ThenIds.end()) return true;
    const auto first = std::find(tHeld.FirstIds.begin(), tHeld.FirstIds.end(), id);
    if (first != tHeld.FirstIds.end()) {
        if (!then) return true;
        const auto at = std::size_t(first - tHeld.FirstIds.begin());
        tHeld.Files.Then.push_back(tHeld.Files.First[at]);
        tHeld.ThenIds.push_back(id);
        tHeld.Files.First.erase(tHeld.Files.First.begin() + std::ptrdiff_t(at));
        tHeld.FirstIds.erase(first);
        return true;
    }
    if (tHeld.Files.First.size() + tHeld.Files.Then.size() >= kMaxHeldFiles) return false;
    const AnsiString self = "/proc/self/fd/" + std::to_string(h);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    (then ? tHeld.Files.Then : tHeld.Files.First).push_back(fd);
    (then ? tHeld.ThenIds : tHeld.FirstIds).push_back(id);
    return true;
}

// Writes through to the disk before the handle is closed: the bytes and the file's size (its times may
// follow later). Under a hold the flush waits for the holder; a file of the second round that cannot
// wait is flushed at once, after the first round's files held so far.
bool WriteThrough(THandle h, const AnsiString& text, bool then = false) {
    if (!WriteAll(h, text)) return false;
    if (tHeld.Holds > 0 && KeepForHeldFlush(h, then)) return true;
    if (then && tHeld.Holds > 0 && !FlushHeldFirstRound()) return false;
    return FileFlushData(h);
}

bool ReadAll(THandle h, AnsiString& text, const char* sizeCode, const char* readCode,
             const AnsiString& name) {
    const Int64 size = FileGetSize(h);
    if (size < 0 || size > 0x7FFFFFFF) return Fail(sizeCode, "Cannot get file size: " + SysText(name));
    text.assign(static_cast<std::size_t>(size), '\0');
    if (size > 0 && FileRead(h, text.data(), static_cast<Cardinal>(size)) != static_cast<Integer>(size)) {
        text.clear();
        return Fail(readCode, "Cannot read file: " + SysText(name));
    }
    return true;
}

bool MakeFolderOf(const AnsiString& name) {
    const AnsiString folder = ExtractPath(name);
    return folder.empty() || DirectoryExists(folder) || ForceDirectory(folder);
}

AnsiString NumberedName(const AnsiString& name, int n) {
    AnsiString base, ext;
    SplitFileExt(name, base, ext);
    return base + "(" + IntToStr(n) + ")" + (ext.empty() ? AnsiString() : "." + ext);
}

} // namespace

// ---- Locked routines ----

bool LoadFromFileEx(const AnsiString& name, AnsiString& text) {
    text.clear();
    const THandle h =
        OpenRetry([&] { return FileOpen(name, fmOpenRead | fmShareDenyWrite); }, "FN-951", name);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ReadAll(h, text, "FN-952", "FN-953", name);
    FileClose(h);
    return ok;
}

bool LoadFromFileEx(const AnsiString& name, TStrings& list) {
    AnsiString text;
    list.Clear();
    if (!LoadFromFileEx(name, text)) return false;
    list.SetText(text);
    return true;
}

bool LoadFromFileExIfExists(const AnsiString& name, AnsiString& text) {
    if (!FileExists(name)) {
        text.clear();
        return Fail("FN-940", "File '" + name + "' not found");
    }
    return LoadFromFileEx(name, text);
}

namespace {

// Creates the folder, then replaces the file exclusively, written through (in the hold's second round
// when then).
bool SaveThrough(const AnsiString& name, const AnsiString& text, bool then) {
    if (!MakeFolderOf(name)) return false;
    const THandle h = OpenRetry([&] { return FileCreate(name, fmShareExclusive); }, "FN-971", name);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = WriteThrough(h, text, then) || Fail("FN-972", "Cannot write file: " + SysText(name));
    FileClose(h);
    return ok;
}

} // namespace

bool SaveToFileEx(const AnsiString& name, const AnsiString& text) {
    return SaveThrough(name, text, false);
}

bool SaveToFileExAfterHeld(const AnsiString& name, const AnsiString& text) {
    return SaveThrough(name, text, true);
}

bool SaveToFileEx(const AnsiString& name, const TStrings& list) {
    return SaveToFileEx(name, list.Text());
}

bool AppendToFileEx(const AnsiString& name, const AnsiString& text) {
    if (!MakeFolderOf(name)) return false;
    const THandle h = OpenRetry([&] { return OpenOrCreate(name, fmOpenWrite); }, "FN-1022", name);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = FileSeek(h, 0, 2) >= 0 || Fail("FN-1023", "Cannot seek file: " + SysText(name));
    ok = ok && (WriteThrough(h, text) || Fail("FN-1024", "Cannot write file: " + SysText(name)));
    FileClose(h);
    return ok;
}

bool AppendLineToFileEx(const AnsiString& name, const AnsiString& line) {
    if (line.empty()) return true;
    AnsiString text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return AppendToFileEx(name, text + "\r\n");
}

bool AppendLinesToFileEx(const AnsiString& name, const TStrings& list) {
    return AppendLineToFileEx(name, list.Text());
}

int NextCounter(const AnsiString& name) {
    const THandle h = OpenRetry([&] { return OpenOrCreate(name, fmOpenReadWrite); }, "FN-1032", name);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int next = 0;
    AnsiString text;
    if (ReadAll(h, text, "FN-1034", "FN-1034", name)) {
        const int value = StrToIntDef(text, 0) + 1;
        const AnsiString digits = IntToStr(value);
        if (FileSeek(h, 0, 0) != 0)
            Fail("FN-1035", "Cannot seek file: " + SysText(name));
        else if (!WriteAll(h, digits) || !FileSetSize(h, static_cast<Int64>(digits.size())) || !FileFlush(h))
            Fail("FN-1033", "Cannot write file: " + SysText(name));
        else
            next = value;
    }
    FileClose(h);
    return next;
}

void HoldWriteThroughFlushes() {
    ++tHeld.Holds;
}

THeldFiles ReleaseWriteThroughFlushes() {
    if (tHeld.Holds > 0) --tHeld.Holds;
    if (tHeld.Holds > 0) return {};
    tHeld.FirstIds.clear();
    tHeld.ThenIds.clear();
    return std::exchange(tHeld.Files, THeldFiles());
}

void CloseHeldFiles(const THeldFiles& files) {
    for (const THandle h : files.First)
        FileClose(h);
    for (const THandle h : files.Then)
        FileClose(h);
}

// ---- Plain routines ----

bool SaveToFile(const AnsiString& name, const AnsiString& text) {
    const THandle h = FileCreate(name, fmShareExclusive);
    if (h == INVALID_HANDLE_VALUE) return Fail("FN-901", "Cannot create file: " + SysText(name));
    const bool ok = WriteAll(h, text) || Fail("FN-900", "Cannot write file: " + SysText(name));
    FileClose(h);
    return ok;
}

Int64 LoadFromFile(const AnsiString& name, AnsiString& text) {
    text.clear();
    if (!FileExists(name)) return -1;
    const THandle h = FileOpen(name, fmOpenRead | fmShareDenyWrite);
    if (h == INVALID_HANDLE_VALUE) {
        Fail("FN-921", "Cannot open file: " + SysText(name));
        return -1;
    }
    const bool ok = ReadAll(h, text, "FN-920", "FN-920", name);
    FileClose(h);
    return ok ? static_cast<Int64>(text.size()) : -1;
}

AnsiString StrFromFile(const AnsiString& name, const AnsiString& def) {
    AnsiString text;
    if (LoadFromFile(name, text) <= 0) return def;
    return TrimCR(text);
}

bool SaveToNewFile(const AnsiString& name, const AnsiString& text) {
    if (!MakeFolderOf(name)) return false;
    const int fd = ::open(ToOSPath(FindFileCaseInsensitive(name)).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(OSErrorFromErrno(errno));
        return Fail("FN-992", "Cannot create file: " + SysText(name));
    }
    ::close(fd);
    const THandle h = FileOpen(name, fmOpenWrite | fmShareExclusive);
    if (h == INVALID_HANDLE_VALUE) return Fail("FN-992", "Cannot create file: " + SysText(name));
    const bool ok = WriteThrough(h, text) || Fail("FN-991", "Cannot write file: " + SysText(name));
    FileClose(h);
    return ok;
}

bool SaveToNewFile(const AnsiString& name, const TStrings& list) {
    return SaveToNewFile(name, list.Text());
}

bool TrySaveNewFile(AnsiString& name, const AnsiString& text) {
    if (SaveToNewFile(name, text)) return true;
    for (int n = 2; n <= 9999; ++n) {
        const AnsiString candidate = NumberedName(name, n);
        if (SaveToNewFile(candidate, text)) {
            name = candidate;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return Fail("FN-840", LastJixError);
    }
    return Fail("FN-841", LastJixError);
}

bool TryMoveFile(const AnsiString& source, AnsiString& target) {
    AnsiString candidate = target;
    for (int n = 2;; ++n) {
        if (RenameFile(source, candidate)) {
            target = candidate;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return Fail("FN-850", SysText(candidate));
        if (n > 9998) return Fail("FN-851", "Unable to find unique file name - " + target);
        candidate = NumberedName(target, n);
    }
}

bool CheckReadWrite(const AnsiString& folder, bool create) {
    if (create && !ForceDirectory(folder)) return false;
    const AnsiString probe = AddSlash(folder) + ThisHost + UserName();
    THandle h = FileCreate(probe, fmShareExclusive);
    if (h == INVALID_HANDLE_VALUE) return Fail("FN-881", SysText(probe));
    const bool written = WriteAll(h, "crw");
    if (!written) Fail("FN-882", SysText(probe));
    FileClose(h);
    if (!written) return false;
    h = FileOpen(probe, fmOpenRead | fmShareDenyWrite);
    if (h == INVALID_HANDLE_VALUE) return Fail("FN-883", SysText(probe));
    char buf[3];
    const bool read = FileRead(h, buf, 3) == 3;
    if (!read) Fail("FN-884", SysText(probe));
    FileClose(h);
    if (!read) return false;
    return DeleteFile(probe) || Fail("FN-885", SysText(probe));
}

AnsiString GetFileCreationStamp(const AnsiString& name) {
    if (!FileExists(name)) return AnsiString();
    Int64 seconds = 0;
    struct statx sx {};
    const std::string os = ToOSPath(FindFileCaseInsensitive(name));
    if (statx(AT_FDCWD, os.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0)
        seconds = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    else
        seconds = static_cast<Int64>(::time(nullptr));
    const Int64 stamp = seconds - kDbEpochUnix;
    return utoa62(static_cast<UInt64>(stamp < 0 ? 0 : stamp), 36);
}

// ---- The shared-file stream ----

TFileStreamEx::TFileStreamEx(const AnsiString& name, TFileMode mode) : fFileName(name) {
    if (mode == fmWrite)
        fHandle = OpenRetry([&] { return FileCreate(name, fmShareExclusive); }, "FN-1103", name);
    else
        fHandle = OpenRetry([&] { return FileOpen(name, fmOpenRead | fmShareDenyWrite); }, "FN-1104", name);
}

TOptionalHandleStream::~TOptionalHandleStream() {
    if (fHandle != INVALID_HANDLE_VALUE) FileClose(fHandle);
}

Int64 TOptionalHandleStream::Read(void* buffer, Int64 count) {
    if (fHandle == INVALID_HANDLE_VALUE || count <= 0) return 0;
    const Integer n = FileRead(fHandle, buffer, static_cast<Cardinal>(std::min<Int64>(count, 0x7FFFFFFF)));
    return n < 0 ? 0 : n;
}

Int64 TOptionalHandleStream::Write(const void* buffer, Int64 count) {
    if (fHandle == INVALID_HANDLE_VALUE || count <= 0) return 0;
    const Integer n = FileWrite(fHandle, buffer, static_cast<Cardinal>(std::min<Int64>(count, 0x7FFFFFFF)));
    return n < 0 ? 0 : n;
}

Int64 TOptionalHandleStream::Seek(Int64 offset, TSeekOrigin origin) {
    if (fHandle == INVALID_HANDLE_VALUE) return 0;
    const Int64 pos = FileSeek(fHandle, offset, static_cast<Integer>(origin));
    return pos < 0 ? 0 : pos;
}

void TFileStreamEx::SetSize(Int64 newSize) {
    if (fHandle == INVALID_HANDLE_VALUE || !FileSetSize(fHandle, newSize))
        throw EStreamError("Stream size error");
    if (Position() > newSize) Seek(newSize, soBeginning);
}
