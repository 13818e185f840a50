// The switch of a table's files. On disk the switch file is both the record of the decided moves and
// the lock that keeps two processes from moving the same files: the process that switches, and one that
// finishes a switch at an open, hold an open-file-description lock on it for as long as they work.

#include "engine/storage/table_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/storage/crypto.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/table_file.h"
#include "engine/storage/table_journal.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

std::function<void(const char* step)> TableSwitchProbe;

namespace {

// The names a switch uses beside the table: the pending and the decided switch file, and per role the
// staged new file and the discarded old file.
const char* const kPendingExtension = ".swp";
const char* const kSwitchExtension = ".swt";
const char* const kStagedExtensions[TableFileRoles] = {".snd", ".sni", ".snb"};
const char* const kDiscardExtensions[TableFileRoles] = {".sod", ".soi", ".sob"};
const char kMagic[4] = {'T', 'S', 'W', '1'};

void Probe(const char* step) {
    if (TableSwitchProbe) TableSwitchProbe(step);
}

AnsiString FolderOf(const AnsiString& folder) {
    if (folder.empty()) return folder;
    return folder.back() == '\\' || folder.back() == '/' ? folder : folder + "/";
}

std::string OSName(const AnsiString& name) { return ToOSPath(FindFileCaseInsensitive(name)); }

bool Exists(const AnsiString& name) {
    struct stat st {};
    return ::stat(OSName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The switch's own failures name the table.
[[noreturn]] void Fail(const TTableSwitch& s, Word code) {
    TableEngine().RaiseError(code, "", "", s.DatabaseName, s.TableName);
}

[[noreturn]] void FailErrno(const AnsiString& database, const AnsiString& table, int error) {
    const Word code = error == ENOENT ? VANTOR_OSENOENT
                      : error == EACCES || error == EPERM || error == EBUSY ? VANTOR_OSEACCES
                                                                            : VANTOR_WRITEERR;
    TableEngine().RaiseError(code, "", "", database, table);
}

// A rename that replaces what the target names (atomically, as the system does).
bool Replace(const AnsiString& from, const AnsiString& to) {
    return ::rename(OSName(from).c_str(), OSName(to).c_str()) == 0;
}

void Remove(const AnsiString& name) {
    if (Exists(name)) ::unlink(OSName(name).c_str());
}

void SyncFile(const AnsiString& name) {
    const int fd = ::open(OSName(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void SyncFolder(const AnsiString& folder) {
    const int fd = ::open(OSName(folder.empty() ? AnsiString(".") : folder).c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// An open switch file with its lock; closing releases the lock.
class TSwitchFile {
public:
    TSwitchFile() = default;
    ~TSwitchFile() { Close(); }
    TSwitchFile(const TSwitchFile&) = delete;
    TSwitchFile& operator=(const TSwitchFile&) = delete;

    bool Create(const AnsiString& name) {
        fFd = ::open(OSName(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return fFd >= 0 && Lock(false);
    }
    bool Open(const AnsiString& name) {
        fFd = ::open(OSName(name).c_str(), O_RDWR | O_CLOEXEC);
        return fFd >= 0;
    }
    // wait: block until the holder lets go.
    bool Lock(bool wait) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        while (::fcntl(fFd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    // The file still has a name (the holder that went before did not finish and delete it).
    bool Linked() const {
        struct stat st {};
        return ::fstat(fFd, &st) == 0 && st.st_nlink > 0;
    }
    // The file is the one the name leads to.
    bool Is(const AnsiString& name) const {
        struct stat mine {}, theirs {};
        return ::fstat(fFd, &mine) == 0 && ::stat(OSName(name).c_str(), &theirs) == 0 &&
               mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
    }
    bool Write(const std::vector<Byte>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fFd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return ::fsync(fFd) == 0;
    }
    std::vector<Byte> ReadAll() const {
        std::vector<Byte> bytes;
        struct stat st {};
        if (::fstat(fFd, &st) != 0 || st.st_size > 65536) return bytes;
        bytes.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fFd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        bytes.resize(done);
        return bytes;
    }
    void Close() {
        if (fFd >= 0) ::close(fFd);
        fFd = -1;
    }

private:
    int fFd = -1;
};

// The decided moves, as the switch file keeps them: per role the staged, the table's and the old
// file's name (without folder), and whether there is a staged file and whether the old one is kept.
struct TMoves {
    bool HasNew[TableFileRoles] = {};
    bool KeepOld[TableFileRoles] = {};
    AnsiString Staged[TableFileRoles];
    AnsiString Target[TableFileRoles];
    AnsiString Old[TableFileRoles];
};

void PutText(std::vector<Byte>& bytes, const AnsiString& text) {
    const AnsiString cut = text.substr(0, 255);
    bytes.push_back(Byte(cut.size()));
    bytes.insert(bytes.end(), cut.begin(), cut.end());
}

std::vector<Byte> Encode(const TMoves& moves) {
    std::vector<Byte> bytes(kMagic, kMagic + 4);
    for (Integer role = 0; role < TableFileRoles; ++role) {
        bytes.push_back(Byte((moves.HasNew[role] ? 1 : 0) | (moves.KeepOld[role] ? 2 : 0)));
        PutText(bytes, moves.Staged[role]);
        PutText(bytes, moves.Target[role]);
        PutText(bytes, moves.Old[role]);
    }
    const TMD5Digest digest = MD5Buffer(bytes.data(), bytes.size());
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    return bytes;
}

// A file name without folder that cannot step out of the folder.
bool PlainName(const AnsiString& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == AnsiString::npos;
}

bool Decode(const std::vector<Byte>& bytes, TMoves& moves) {
    if (bytes.size() < 4 + 16 || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
    const std::size_t body = bytes.size() - 16;
    const TMD5Digest digest = MD5Buffer(bytes.data(), body);
    if (std::memcmp(digest.data(), bytes.data() + body, 16) != 0) return false;
    std::size_t at = 4;
    auto text = [&](AnsiString& into) {
        if (at >= body || at + 1 + bytes[at] > body) return false;
        into.assign(reinterpret_cast<const char*>(bytes.data() + at + 1), bytes[at]);
        at += 1 + bytes[at];
        return true;
    };
    for (Integer role = 0; role < TableFileRoles; ++role) {
        if (at >= body) return false;
        const Byte flags = bytes[at++];
        moves.HasNew[role] = (flags & 1) != 0;
        moves.KeepOld[role] = (flags & 2) != 0;
        if (!text(moves.Staged[role]) || !text(moves.Target[role]) || !text(moves.Old[role])) return false;
        if (!PlainName(moves.Target[role]) || !PlainName(moves.Old[role]) ||
            (moves.HasNew[role] && !PlainName(moves.Staged[role])))
            return false;
    }
    return at == body;
}

// Every move of a decided switch, each one only while it is still to be made, then the clean-up. A
// repeated call after a kill continues where the first one stopped.
bool RollForward(const AnsiString& folder, const TMoves& moves, const AnsiString& switchFile) {
    // A journal of a write that a killed writer left belongs to the files being replaced: applied to the
    // new ones it would damage them.
    Remove(ChangeFileExt(switchFile, TableJournalExtension));
    for (Integer role = 0; role < TableFileRoles; ++role) {
        const AnsiString target = folder + moves.Target[role];
        const AnsiString old = folder + moves.Old[role];
        if (moves.HasNew[role]) {
            const AnsiString staged = folder + moves.Staged[role];
            if (!Exists(staged)) continue;
            if (Exists(target)) {
                Probe("move old");
                if (!Replace(target, old)) return false;
            }
            Probe("move new");
            if (!Replace(staged, target)) return false;
        } else if (Exists(target)) {
            Probe("move old");
            if (!Replace(target, old)) return false;
        }
    }
    SyncFolder(folder);
    Probe("clean");
    for (Integer role = 0; role < TableFileRoles; ++role)
        if (!moves.KeepOld[role]) Remove(folder + moves.Old[role]);
    ::unlink(OSName(switchFile).c_str());
    SyncFolder(folder);
    return true;
}

// The remains of a switch that was not decided: staged files and the pending file.
void ClearUndecided(const AnsiString& folder, const AnsiString& table, const AnsiString& pendingFile) {
    for (Integer role = 0; role < TableFileRoles; ++role)
        Remove(folder + table + kStagedExtensions[role]);
    ::unlink(OSName(pendingFile).c_str());
}

void SwitchInMemory(const TTableSwitch& s) {
    TDataEngine& engine = TableEngine();
    const AnsiString folder = s.Folder;
    auto check = [&](Integer result) {
        if (result < 0) Fail(s, Word(-result));
    };
    for (Integer role = 0; role < TableFileRoles; ++role) {
        const AnsiString target = folder + s.TableName + s.Extensions[role];
        if (engine.FileExists(target, true)) {
            if (s.KeepExtensions[role].empty()) {
                check(engine.DeleteFile(target, true));
            } else {
                const AnsiString keep = folder + s.TableName + s.KeepExtensions[role];
                if (engine.FileExists(keep, true)) check(engine.DeleteFile(keep, true));
                check(engine.RenameFile(target, true, keep));
            }
        }
        if (!s.NewFiles[role].empty()) check(engine.RenameFile(s.NewFiles[role], true, target));
    }
}

} // namespace

void RecoverTableSwitch(const AnsiString& folderName, const AnsiString& table, const AnsiString& database,
                        bool inMemory) {
    if (inMemory || table.empty()) return;
    const AnsiString folder = FolderOf(folderName);
    const AnsiString switchFile = folder + table + kSwitchExtension;
    const AnsiString pendingFile = folder + table + kPendingExtension;
    for (const AnsiString& name : {switchFile, pendingFile}) {
        if (!Exists(name)) continue;
        TSwitchFile file;
        if (!file.Open(name)) continue; // gone meanwhile
        if (!file.Lock(true)) FailErrno(database, table, errno);
        if (!file.Linked()) continue; // its holder finished
        if (file.Is(switchFile)) {
            TMoves moves;
            if (!Decode(file.ReadAll(), moves))
                TableEngine().RaiseError(VANTOR_HEADERCORRUPT, "", "", database, table);
            if (!RollForward(folder, moves, switchFile)) FailErrno(database, table, errno);
            return;
        }
        if (file.Is(pendingFile)) ClearUndecided(folder, table, pendingFile);
    }
}

struct TTableSwitcher::TState {
    TTableSwitch Request;
    AnsiString Folder;
    AnsiString SwitchFile;
    AnsiString PendingFile;
    TSwitchFile Pending;
    bool Done = false;
};

TTableSwitcher::TTableSwitcher(const TTableSwitch& request) : fState(new TState) {
    TState& st = *fState;
    st.Request = request;
    if (request.InMemory) return;
    st.Folder = FolderOf(request.Folder);
    st.SwitchFile = st.Folder + request.TableName + kSwitchExtension;
    st.PendingFile = st.Folder + request.TableName + kPendingExtension;
    try {
        RecoverTableSwitch(st.Folder, request.TableName, request.DatabaseName, false);
        if (!st.Pending.Create(st.PendingFile)) {
            // Another switch of this table is under way.
            const int error = errno;
            if (error == EEXIST || error == EAGAIN || error == EACCES) Fail(request, VANTOR_OSEACCES);
            FailErrno(request.DatabaseName, request.TableName, error);
        }
    } catch (...) {
        delete fState;
        throw;
    }
}

TTableSwitcher::~TTableSwitcher() {
    TState& st = *fState;
    if (!st.Done && !st.Request.InMemory && !st.PendingFile.empty()) {
        try {
            ClearUndecided(st.Folder, st.Request.TableName, st.PendingFile);
        } catch (...) {
        }
    }
    delete fState;
}

AnsiString TTableSwitcher::StagedName(Integer role) const {
    const TState& st = *fState;
    if (st.Request.InMemory) return FolderOf(st.Request.Folder) + st.Request.TableName + kStagedExtensions[role];
    return st.Folder + st.Request.TableName + kStagedExtensions[role];
}

void TTableSwitcher::SetNewFile(Integer role, const AnsiString& name) { fState->Request.NewFiles[role] = name; }

void TTableSwitcher::Commit() {
    TState& st = *fState;
    const TTableSwitch& s = st.Request;
    if (s.InMemory) {
        SwitchInMemory(s);
        st.Done = true;
        return;
    }
    TMoves moves;
    try {
        Probe("stage");
        for (Integer role = 0; role < TableFileRoles; ++role) {
            moves.Target[role] = s.TableName + s.Extensions[role];
            moves.KeepOld[role] = !s.KeepExtensions[role].empty();
            moves.Old[role] =
                s.TableName + (moves.KeepOld[role] ? s.KeepExtensions[role] : AnsiString(kDiscardExtensions[role]));
            moves.HasNew[role] = !s.NewFiles[role].empty();
            if (!moves.HasNew[role]) continue;
            moves.Staged[role] = s.TableName + kStagedExtensions[role];
            const AnsiString staged = st.Folder + moves.Staged[role];
            if (!SameFileName(s.NewFiles[role], staged)) {
                Remove(staged);
                if (!Replace(s.NewFiles[role], staged)) {
                    if (errno != EXDEV || !CopyFile(s.NewFiles[role], staged, false))
                        FailErrno(s.DatabaseName, s.TableName, errno == EXDEV ? EIO : errno);
                    DeleteFile(s.NewFiles[role]);
                }
            }
            if (!Exists(staged)) FailErrno(s.DatabaseName, s.TableName, ENOENT);
            SyncFile(staged);
        }
        Probe("decide");
        if (!st.Pending.Write(Encode(moves)) || !Replace(st.PendingFile, st.SwitchFile))
            FailErrno(s.DatabaseName, s.TableName, errno);
    } catch (...) {
        ClearUndecided(st.Folder, s.TableName, st.PendingFile);
        st.Done = true;
        throw;
    }
    st.Done = true;
    SyncFolder(st.Folder);
    // Decided: a failure from here on is finished by the next open; one more try is made at once.
    if (!RollForward(st.Folder, moves, st.SwitchFile) && !RollForward(st.Folder, moves, st.SwitchFile))
        FailErrno(s.DatabaseName, s.TableName, errno);
}

std::vector<AnsiString> TableSwitchExtensions() {
    std::vector<AnsiString> extensions = {kPendingExtension, kSwitchExtension};
    extensions.insert(extensions.end(), std::begin(kStagedExtensions), std::end(kStagedExtensions));
    extensions.insert(extensions.end(), std::begin(kDiscardExtensions), std::end(kDiscardExtensions));
    return extensions;
}

void SwitchTableFiles(const TTableSwitch& request) {
    TTableSwitcher switcher(request);
    switcher.Commit();
}
