/*
 * Gives Windows-style file, folder and path calls on top of Linux system calls. Names arrive as
 * ANSI text with either slash; ResolveOSPath turns them into UTF-8 paths and finds entries that
 * differ only in case, helped by a cache of large folders kept current through inotify. Handles
 * are plain descriptors, with a table beside them recording the access asked for and the byte
 * ranges locked. Share modes and range locks are both built on open-file-description locks.
 * Failures are translated to Windows error codes in a per-thread last error, which callers read
 * right after a failed call.
 */
#include "platform/rtl/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

// Name order of folder scans: case-insensitive first, then byte order so the result is stable.
bool NameLess(const AnsiString& a, const AnsiString& b) {
    int c = AnsiCompareText(a, b);
    // Names that differ only in case compare equal above, and sort needs a definite order: "A.txt"
    // then comes before "a.txt", as byte 0x41 is below 0x61.
    return c != 0 ? c < 0 : a < b;
}

// File times are kept as UTC seconds by the system and shown as local date-times.
TDateTime TimespecToDateTime(const timespec& ts) {
    // Parts below a millisecond are dropped. 25569 is the day number of 1970-01-01 counted from
    // 1899-12-30, so 43200 seconds become 43200000 ms, then 0.5 + 25569 = 25569.5, noon UTC on
    // that day.
    double ms = double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec / 1000000);
    return UTCToLocal(ms / 86400000.0 + 25569.0);
}

// The inverse of TimespecToDateTime, rounding to the nearest millisecond. NaN, infinities and
// values beyond three million days either way are refused before the conversion, which keeps the
// millisecond count well inside 64 bits.
bool DateTimeToTimespec(TDateTime local, timespec& ts) {
    if (!std::isfinite(local) || std::fabs(local) > 3e6) return false;
    long long ms = std::llround((LocalToUTC(local) - 25569.0) * 86400000.0);
    // Seconds are rounded down, not towards zero, because tv_nsec must lie in 0..999999999 even
    // before 1970. For ms = -1500 this gives -((1500 + 999) / 1000) = -2, and the rest is -1500 +
    // 2000 = 500 ms.
    long long sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    ts.tv_sec = time_t(sec);
    ts.tv_nsec = long(ms - sec * 1000) * 1000000L;
    return true;
}

} // namespace

namespace {

// One value for each thread, so a failure in one thread does not disturb another. A success need
// not reset it; it has meaning after a call that reported failure.
thread_local DWord tLastError = 0;

// A byte range granted to a handle by FileLockRange. The last byte is inclusive: start 10 with
// length 5 ends at 14.
struct LockRec {
    Int64 start;
    Int64 length;
    bool exclusive;
    Int64 end() const { return start + length - 1; } // last byte
};

// What is known of an open handle. The two pairs of flags can differ: a write-only open usually
// gets a descriptor that can also read, so mayRead is false while osReadable is true. CheckAccess
// uses the first pair, the choice of lock type the second.
struct HandleInfo {
    bool mayRead = true; // what the caller asked for
    bool mayWrite = true;
    bool osReadable = true; // what the descriptor allows
    bool osWritable = true;
    // May hold overlapping or equal shared ranges, one record for each granted call, although the
    // kernel keeps just one lock state per byte.
    std::vector<LockRec> locks;
};

// Guards the handle table and the lock lists in it. FindHandle does not take it, so its callers
// must hold it for as long as they use the returned pointer.
std::mutex gHandlesMutex;
std::unordered_map<int, HandleInfo>& Handles() {
    static std::unordered_map<int, HandleInfo> handles;
    return handles;
}

// Returns false so that a caller can record the code and leave in one statement.
bool Fail(DWord code) {
    tLastError = code;
    return false;
}

// Reads errno, so it must come directly after the failed call, before anything else that may
// change errno.
bool FailErrno() {
    return Fail(OSErrorFromErrno(errno));
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can be
// passed to stat in each case.
std::string ParentOf(const std::string& osPath) {
    auto slash = osPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return osPath.substr(0, slash);
}

// A missing name is "file not found" when its folder exists and "path not found" otherwise.
bool FailPath(int err, const std::string& osPath) {
    // Linux reports ENOENT for both cases, so the parent folder is looked up to tell them apart.
    // The error is passed as a parameter because this stat may change errno.
    if (err == ENOENT) {
        struct stat st {};
        std::string parent = ParentOf(osPath);
        bool folderThere = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return Fail(folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    }
    return Fail(OSErrorFromErrno(err));
}

// Empty parts are kept: "\data\x" gives "", "data" and "x". ResolveOSPath relies on this to
// recognise an absolute name and to reproduce doubled or trailing separators.
std::vector<AnsiString> SplitComponents(const AnsiString& name) {
    std::vector<AnsiString> parts;
    AnsiString cur;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// Listings of large folders that a missing name was looked up in, kept current by the kernel's change
// notices. A program that creates many new files in one folder (the Inbox of an exchange, the record
// versions of its apply) would otherwise read the whole folder for every file it creates, since a missing
// name may still exist under another case. A listing is used only on local file systems, whose notices
// cover every change; a folder on a network share is read every time, as another computer's changes
// give no notice here.
class TFolderListings {
public:
    // Folders with fewer entries are read each time: that costs less than keeping them.
    static constexpr std::size_t MinEntries = 64;
    // When a further folder is to be kept, the listing that has gone unused the longest gives way.
    static constexpr std::size_t MaxFolders = 8;

    // The entry of folder (an OS path) whose name equals component ignoring case, the first in byte order
    // when several do; "" when none does or the folder cannot be read.
    std::string Find(const std::string& folder, const AnsiString& component) {
        // Folded with the same function as the keys of the listings, so one hash lookup replaces a
        // comparison with each entry.
        const AnsiString key = AnsiLowerCase(component);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        {
            std::lock_guard<std::mutex> guard(fMutex);
            if (fPid != ::getpid()) Forget(); // a forked child shares its parent's notices: leave them to it
            // Waiting notices are applied before the lookup; otherwise a file created a moment ago
            // would still seem to be missing.
            Drain();
            if (TListing* listing = Listing(st)) return listing->First(key);
        }
        // Read without holding the mutex, so that a slow folder does not hold up lookups by other
        // threads. The price is that these names are not covered by a watch, which is why Start
        // reads the folder again.
        std::vector<std::string> names;
        if (!ReadFolder(folder, names)) return {};
        if (names.size() >= MinEntries && LocalFileSystem(folder)) {
            std::lock_guard<std::mutex> guard(fMutex);
            // Checked again because the mutex was released in between.
            if (fPid != ::getpid()) Forget();
            if (TListing* listing = Start(folder, st)) return listing->First(key);
        }
        // Reached for small folders, for file systems without a listing, and when the watch could
        // not be set up. The names just read are searched directly, with the same choice among
        // several matches as TListing::First.
        std::string first;
        for (const std::string& name : names)
            if (AnsiSameText(FromOSPath(name), component) && (first.empty() || name < first)) first = name;
        return first;
    }

private:
    // Identified by device and inode instead of by path, so the same folder reached through
    // different spellings or links shares one listing.
    struct TListing {
        dev_t dev = 0;
        ino_t ino = 0;
        int wd = -1;
        std::uint64_t used = 0;
        std::unordered_map<std::string, std::vector<std::string>> byKey; // folded name -> entries
        void Add(const std::string& entry) {
            std::vector<std::string>& names = byKey[AnsiLowerCase(FromOSPath(entry))];
            // A file created while the folder is being read can turn up both in the reading and in
            // a notice, so a second Add of the same name must change nothing.
            if (std::find(names.begin(), names.end(), entry) == names.end()) names.push_back(entry);
        }
        std::string First(const AnsiString& key) const {
            const auto it = byKey.find(key);
            if (it == byKey.end()) return {};
            // Names such as "README" and "Readme" share one key; the smaller in byte order,
            // "README", is returned. The list is not empty here, because Remove drops a key along
            // with its last entry.
            return *std::min_element(it->second.begin(), it->second.end());
        }
        void Remove(const std::string& entry) {
            const auto it = byKey.find(AnsiLowerCase(FromOSPath(entry)));
            if (it == byKey.end()) return;
            std::erase(it->second, entry);
            // Keeps the rule that a key has at least one entry, on which First depends.
            if (it->second.empty()) byKey.erase(it);
        }
    };

    static bool LocalFileSystem(const std::string& folder) {
        struct statfs fs {};
        if (::statfs(folder.c_str(), &fs) != 0) return false;
        // Recognised by the magic number that statfs reports. An unlisted type counts as not
        // local, which costs speed but not correctness, since its folders are then read each time.
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL:     // ext2, ext3, ext4
        case 0x58465342UL: // xfs
        case 0x9123683EUL: // btrfs
        case 0x01021994UL: // tmpfs
        case 0xF2F52010UL: // f2fs
        case 0x794C7630UL: // overlay
            return true;
        default:
            return false;
        }
    }

    // Reads the folder's entries into names; false when it cannot be read.
    static bool ReadFolder(const std::string& folder, std::vector<std::string>& names) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return false;
        names.clear();
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(dir);
        return true;
    }

    // Needs fMutex held. The pointer goes into a vector, so it is valid until a listing is added
    // or erased.
    TListing* Listing(const struct stat& st) {
        for (TListing& l : fListings)
            if (l.dev == st.st_dev && l.ino == st.st_ino) {
                // Marks it as the most recently used, which protects it from being chosen for
                // removal in Start.
                l.used = ++fClock;
                return &l;
            }
        return nullptr;
    }

    // A listing of a large local folder, watched from before it is read again so that no change is missed.
    TListing* Start(const std::string& folder, const struct stat& st) {
        Drain();
        if (TListing* listing = Listing(st)) return listing; // another thread made it meanwhile
        std::vector<std::string> names;
        // Made on first need. Non-blocking lets Drain stop when no notice is waiting, and
        // close-on-exec keeps the descriptor out of started programs.
        if (fNotices < 0) fNotices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fNotices < 0) return nullptr;
        // The watch must exist before ReadFolder runs, so that a change during the reading leaves
        // a notice. A rename of the folder itself is not asked for: the watch follows the inode,
        // and so does the lookup.
        const int wd = ::inotify_add_watch(fNotices, folder.c_str(),
                                           IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                               IN_ONLYDIR);
        if (wd < 0) return nullptr;
        struct stat watched {};
        // The path may have come to mean another folder since the caller's stat. Names read from
        // that one must not be stored under the first folder's identity, so a mismatch gives the
        // watch back and leaves the caller to its own reading.
        if (::stat(folder.c_str(), &watched) != 0 || watched.st_dev != st.st_dev || watched.st_ino != st.st_ino ||
            !ReadFolder(folder, names)) {
            ::inotify_rm_watch(fNotices, wd);
            return nullptr;
        }
        // Makes room before adding. Removing a watch leaves one more notice in the queue, which
        // Drain passes over because no listing carries that descriptor by then.
        if (fListings.size() >= MaxFolders) {
            auto oldest = std::min_element(fListings.begin(), fListings.end(),
                                           [](const TListing& a, const TListing& b) { return a.used < b.used; });
            ::inotify_rm_watch(fNotices, oldest->wd);
            fListings.erase(oldest);
        }
        TListing& listing = fListings.emplace_back();
        listing.dev = st.st_dev;
        listing.ino = st.st_ino;
        listing.wd = wd;
        listing.used = ++fClock;
        for (const std::string& name : names)
            listing.Add(name);
        Drain(); // changes made while the folder was read
        return &listing;
    }

    // Applies the waiting change notices to the listings.
    void Drain() {
        if (fNotices < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            // One read can return many notices. With nothing waiting it fails with EAGAIN, which
            // ends the loop below; an interrupted read is repeated.
            const ssize_t n = ::read(fNotices, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Records vary in length: a fixed header followed by len bytes of name, padding
                // included. The position advances here, before the continue below can skip the
                // rest of the loop body.
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    Forget(); // changes were lost: every folder is read again
                    return;
                }
                auto l = std::find_if(fListings.begin(), fListings.end(), [&](const TListing& x) { return x.wd == e->wd; });
                // Left over from a folder that is no longer kept.
                if (l == fListings.end()) continue;
                // The folder was deleted or unmounted, or its watch has ended. Nothing more would
                // be reported for it, so the listing would go stale if it stayed.
                if (e->mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    fListings.erase(l);
                } else if (e->len > 0) {
                    // The name is padded with null bytes; building the string from the pointer
                    // stops at the first.
                    const std::string name(e->name);
                    // A rename inside the folder arrives as two notices, moved-from with the old
                    // name and moved-to with the new one, and so becomes a Remove and an Add.
                    if (e->mask & (IN_CREATE | IN_MOVED_TO))
                        l->Add(name);
                    else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                        l->Remove(name);
                }
            }
        }
    }

    // Drops every listing and the notices (in a forked child, only its own copy of them).
    void Forget() {
        // Closing the descriptor ends its watches as well, so they need not be removed one by one.
        // The next Start opens a new one.
        if (fNotices >= 0) ::close(fNotices);
        fNotices = -1;
        fListings.clear();
        fPid = ::getpid();
    }

    // Guards the fields below. Listing, Start, Drain and Forget expect it to be held already; Find
    // takes it.
    std::mutex fMutex;
    // The process that owns the notices. After a fork the value no longer equals getpid(), which
    // is how Find notices that it runs in a child.
    pid_t fPid = ::getpid();
    int fNotices = -1;
    // A counter of uses, not a time: a higher value in TListing::used means a more recent use.
    std::uint64_t fClock = 0;
    std::vector<TListing> fListings;
};

TFolderListings& FolderListings() {
    static TFolderListings listings;
    return listings;
}

// The directory entry of folder (an OS path) whose name equals component ignoring case, or "".
std::string FindEntryIgnoringCase(const std::string& folder, const AnsiString& component) {
    return FolderListings().Find(folder.empty() ? "." : folder, component);
}

// The OS path of a program name: as given when it exists, else resolved case-insensitively.
std::string ResolveOSPath(const AnsiString& name) {
    // The exact spelling is tried first, so the usual case costs one lstat and no folder is read.
    // lstat lets a dangling link count as existing.
    std::string direct = ToOSPath(name);
    struct stat st {};
    if (direct.empty() || ::lstat(direct.c_str(), &st) == 0) return direct;
    std::vector<AnsiString> parts = SplitComponents(name);
    std::string result;
    size_t i = 0;
    // A leading separator produces an empty first part. It is replaced by "/" here and skipped, or
    // the loop would treat it as a relative component.
    if (parts.size() > 1 && parts[0].empty()) { // absolute
        result = "/";
        i = 1;
    }
    // Turns false at the first component that cannot be found. Nothing can exist below a missing
    // folder, so the rest is copied as given. With only "data" on disk, "Data/New/x.txt" becomes
    // "data/New/x.txt", a path that can be used to create the missing part.
    bool resolving = true;
    for (; i < parts.size(); ++i) {
        const AnsiString& part = parts[i];
        std::string osPart = ToOSPath(part);
        std::string next;
        // Empty parts and the dot names are copied without a lookup; they have a fixed meaning and
        // no spelling to correct.
        if (resolving && !part.empty() && part != "." && part != "..") {
            std::string candidate = result + osPart;
            if (::lstat(candidate.c_str(), &st) == 0) {
                // An exact match wins over other spellings at each level, so two entries that
                // differ only in case can both be reached.
                next = osPart;
            } else {
                std::string found = FindEntryIgnoringCase(result.empty() ? "." : result, part);
                if (found.empty()) {
                    resolving = false;
                    next = osPart;
                } else {
                    next = found;
                }
            }
        } else {
            next = osPart;
        }
        result += next;
        if (i + 1 < parts.size()) result += '/';
    }
    return result;
}

// The caller holds gHandlesMutex. A null result means that the descriptor did not come from
// OpenCommon or has been closed through FileClose.
HandleInfo* FindHandle(int fd) {
    auto& map = Handles();
    auto it = map.find(fd);
    return it == map.end() ? nullptr : &it->second;
}

// A lock description of the byte range for the open-file-description calls.
struct flock OfdRange(short type, Int64 start, Int64 length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    // The kernel refuses an open-file-description lock call whose l_pid is not 0.
    fl.l_pid = 0;
    return fl;
}

// One open-file-description lock call; true when granted.
bool OfdLock(int fd, short type, Int64 start, Int64 length) {
    // These locks belong to one open of the file, not to the process. Two opens in the same
    // program therefore conflict like two programs do, and closing one handle leaves the locks of
    // another alone. The call does not wait; errno tells the caller why it was refused.
    struct flock fl = OfdRange(type, start, length);
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// 1 when another open file description holds a lock on any byte of the range, 0 when none, -1 when the
// system cannot tell.
int OfdOthersHold(int fd, Int64 start, Int64 length) {
    // Asks about a write lock because that conflicts with read and write locks alike. Locks of
    // this same open are not reported, so the handle does not see itself.
    struct flock fl = OfdRange(F_WRLCK, start, length);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
    return fl.l_type == F_UNLCK ? 0 : 1;
}

constexpr Int64 kShareReadAccess = ShareLockBase + 0;
constexpr Int64 kShareWriteAccess = ShareLockBase + 1;
constexpr Int64 kShareDenyRead = ShareLockBase + 2;
constexpr Int64 kShareDenyWrite = ShareLockBase + 3;

// Takes this open's share bytes and checks the others'; false (sharing violation) on a conflict.
bool ApplyShareMode(int fd, bool osReadable, bool read, bool write, Cardinal share) {
    // fmShareCompat is treated like exclusive: both deny reading and writing.
    bool denyRead = share == fmShareCompat || share == fmShareExclusive || share == fmShareDenyRead;
    bool denyWrite = share == fmShareCompat || share == fmShareExclusive || share == fmShareDenyWrite;
    struct Marker {
        bool held;
        Int64 byte;
    };
    // For a read-only open that denies writing, the bytes taken are read access and deny write.
    // The bytes checked further down are then deny read and write access.
    const Marker own[] = {{read, kShareReadAccess},
                          {write, kShareWriteAccess},
                          {denyRead, kShareDenyRead},
                          {denyWrite, kShareDenyWrite}};
    // A write-only descriptor cannot hold a read lock, so it skips its own markers and just checks
    // those of others.
    if (osReadable) {
        for (const Marker& m : own) {
            if (!m.held) continue;
            // Read locks are compatible with each other, so any number of opens can hold the same
            // marker byte. The lock signals presence and does not itself exclude another open.
            if (!OfdLock(fd, F_RDLCK, m.byte, 1)) {
                if (errno == EAGAIN || errno == EACCES) return Fail(ERROR_SHARING_VIOLATION);
                return true; // no lock support here: open without share checks
            }
        }
    }
    // Checked after the own bytes are in place. Of two conflicting opens at the same moment, the
    // later to take its bytes is sure to see the other's. Both may be refused, but both cannot get
    // through. In the opposite order each could find nothing.
    const Marker against[] = {{read, kShareDenyRead},
                              {write, kShareDenyWrite},
                              {denyRead, kShareReadAccess},
                              {denyWrite, kShareWriteAccess}};
    for (const Marker& m : against) {
        if (m.held && OfdOthersHold(fd, m.byte, 1) == 1) return Fail(ERROR_SHARING_VIOLATION);
    }
    return true;
}

THandle OpenCommon(const AnsiString& name, Cardinal mode, bool create) {
    // The low four bits hold the access and the next four the share mode. A create replaces the
    // access with read and write, whatever was passed.
    Cardinal access = mode & 0x0F;
    Cardinal share = mode & 0xF0;
    if (create) access = fmOpenReadWrite;
    if (access > fmOpenReadWrite || share > fmShareDenyNone) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (name.empty()) {
        Fail(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Also applies to a create: asking for "report.txt" where "Report.txt" exists opens that file
    // and does not add a second one.
    std::string path = ResolveOSPath(name);
    bool read = access != fmOpenWrite;
    bool write = access != fmOpenRead;
    // O_TRUNC is left out on purpose of order: the contents may go only after the share check has
    // passed, and ftruncate does that below.
    int base = O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    bool osReadable = read;
    int fd;
    if (access == fmOpenRead) {
        fd = ::open(path.c_str(), base | O_RDONLY);
    } else {
        // Write-only opens still ask for read access so that the share bytes can be locked.
        fd = ::open(path.c_str(), base | O_RDWR, 0666);
        osReadable = true;
        // The file permits writing but not reading. It is opened write-only, without markers of
        // its own.
        if (fd < 0 && access == fmOpenWrite && errno == EACCES) {
            fd = ::open(path.c_str(), base | O_WRONLY, 0666);
            osReadable = false;
        }
    }
    if (fd < 0) {
        FailPath(errno == EISDIR ? EACCES : errno, path);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Opening a folder read-only succeeds on Linux, so it has to be detected afterwards and
    // refused.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Closing the descriptor also drops the marker bytes already taken.
    if (!ApplyShareMode(fd, osReadable, read, write, share)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // From here on no conflicting open was found, so the old contents can be removed without
    // pulling them away from a reader that denied writing.
    if (create && ::ftruncate(fd, 0) != 0) {
        // Saved because close may change errno.
        int err = errno;
        ::close(fd);
        FailPath(err, path);
        return INVALID_HANDLE_VALUE;
    }
    {
        std::lock_guard<std::mutex> guard(gHandlesMutex);
        HandleInfo info;
        info.mayRead = read;
        info.mayWrite = write;
        info.osReadable = osReadable;
        info.osWritable = write;
        Handles()[fd] = std::move(info);
    }
    tLastError = ERROR_SUCCESS;
    return fd;
}

// Access check of a registered handle; descriptors opened elsewhere pass.
bool CheckAccess(THandle handle, bool forWrite) {
    // Refuses what the caller did not ask for even though the descriptor would allow it, such as
    // reading from a handle opened write-only with a read-write descriptor.
    std::lock_guard<std::mutex> guard(gHandlesMutex);
    HandleInfo* info = FindHandle(handle);
    if (!info) return true;
    if (forWrite ? info->mayWrite : info->mayRead) return true;
    return Fail(ERROR_ACCESS_DENIED);
}

// The common body of the four read and write calls. It repeats the system call until count bytes
// have moved, the file ends or an error occurs. A read of 100 bytes with 60 left returns 60, and
// -1 is returned when nothing was moved before an error. The positional form leaves the file
// position as it was.
Integer Transfer(THandle handle, bool write, bool positional, Int64 offset, char* buffer, Cardinal count) {
    if (!CheckAccess(handle, write)) return -1;
    if (positional && offset < 0) {
        Fail(ERROR_NEGATIVE_SEEK);
        return -1;
    }
    // The result is an Integer, so a larger request is cut to what it can express.
    size_t total = std::min<size_t>(count, INT_MAX);
    size_t done = 0;
    // Cleared first, so that after a short count the caller can tell an error from the end of the
    // file.
    tLastError = ERROR_SUCCESS;
    while (done < total) {
        ssize_t n;
        if (write)
            n = positional ? ::pwrite(handle, buffer + done, total - done, offset + Int64(done))
                           : ::write(handle, buffer + done, total - done);
        else
            n = positional ? ::pread(handle, buffer + done, total - done, offset + Int64(done))
                           : ::read(handle, buffer + done, total - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno();
            if (done > 0) break; // the part moved counts; the error stays for the caller
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return Integer(done);
}

// Both ends are inclusive: 10..14 overlaps 14..20 but not 15..20.
bool Overlaps(const LockRec& a, Int64 start, Int64 end) {
    return a.start <= end && start <= a.end();
}

// Releases [start, end] of the handle's system locks except the bytes still covered by its other locks.
void ReleaseUncovered(int fd, const std::vector<LockRec>& remaining, Int64 start, Int64 end) {
    // The kernel does not count locks on a byte, so one unlock would also end an overlapping lock
    // the handle still holds. The covered parts are cut to the range and just the gaps are
    // unlocked: releasing 0..29 while 10..19 remains unlocks 0..9 and 20..29.
    std::vector<std::pair<Int64, Int64>> covered;
    for (const LockRec& r : remaining)
        if (Overlaps(r, start, end)) covered.emplace_back(std::max(r.start, start), std::min(r.end(), end));
    std::sort(covered.begin(), covered.end());
    Int64 from = start;
    for (auto [cs, ce] : covered) {
        if (cs > from) OfdLock(fd, F_UNLCK, from, cs - from);
        // A range nested inside an earlier one ends before from and must not move it back. When a
        // range reaches the end, nothing is left to release and adding 1 is avoided.
        if (ce >= from) {
            if (ce == end) return;
            from = ce + 1;
        }
    }
    if (from <= end) OfdLock(fd, F_UNLCK, from, end - from + 1);
}

bool ValidRange(Int64 offset, Int64 length) {
    if (offset < 0 || length <= 0) return false;
    if (length - 1 > INT64_MAX - offset) return false;
    Int64 end = offset + length - 1;
    // The range must lie wholly below or wholly above the four share marker bytes. A lock on them
    // would look like the share mode of an open.
    return end < ShareLockBase || offset > kShareDenyWrite;
}

} // namespace

DWord GetLastError() {
    return tLastError;
}
void SetLastError(DWord code) {
    tLastError = code;
}

// The general mapping, without knowledge of the path. Where a missing folder must be told from a
// missing file, FailPath decides before calling this.
DWord OSErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EIO:
        return ERROR_IO_DEVICE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    default:
        // An unlisted errno is carried inside the code, and SysErrorMessage subtracts the base
        // again to get the system's text.
        return ERROR_ERRNO_BASE + DWord(err);
    }
}

AnsiString SysErrorMessage(DWord code) {
    static const std::map<DWord, const char*> texts = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, "Incorrect function."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
        {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
        {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
        {ERROR_NO_MORE_FILES, "There are no more files."},
        {ERROR_WRITE_PROTECT, "The media is write protected."},
        {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
        {ERROR_SHARING_VIOLATION,
         "The process cannot access the file because it is being used by another process."},
        {ERROR_LOCK_VIOLATION,
         "The process cannot access the file because another process has locked a portion of the file."},
        {ERROR_HANDLE_EOF, "Reached the end of the file."},
        {ERROR_NOT_SUPPORTED, "The request is not supported."},
        {ERROR_FILE_EXISTS, "The file exists."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_BROKEN_PIPE, "The pipe has been ended."},
        {ERROR_DISK_FULL, "There is not enough space on the disk."},
        {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_NEGATIVE_SEEK,
         "An attempt was made to move the file pointer before the beginning of the file."},
        {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
        {ERROR_NOT_LOCKED, "The segment is already unlocked."},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
        {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
        {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
        {ERROR_DIRECTORY, "The directory name is invalid."},
        {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
        {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
        {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
        // Socket errors in the system's own words.
        {10004, "Interrupted system call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on non-socket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Protocol not available."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Transport endpoint is already connected."},
        {10057, "Transport endpoint is not connected."},
        {10058, "Cannot send after transport endpoint shutdown."},
        {10059, "Too many references: cannot splice."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10062, "Too many levels of symbolic links."},
        {10063, "File name too long."},
        {10064, "Host is down."},
        {10065, "No route to host."},
        {10066, "Directory not empty."},
        {10068, "Too many users."},
        {10069, "Disk quota exceeded."},
        {10070, "Stale file handle."},
        {10071, "Object is remote."},
        {11001, "Name or service not known."},
    };
    // The table is searched first. Codes in the errno band, with offsets from 1 to 0xFFFF, take
    // their words from strerror, converted from UTF-8 and ended with a full stop like the texts
    // above.
    auto it = texts.find(code);
    if (it != texts.end()) return it->second;
    if (code > ERROR_ERRNO_BASE && code < ERROR_ERRNO_BASE + 0x10000) {
        const char* text = std::strerror(int(code - ERROR_ERRNO_BASE));
        return Utf8ToAnsi(text) + ".";
    }
    return "Unknown error " + std::to_string(code) + ".";
}

std::string ToOSPath(const AnsiString& name) {
    // Replacing after the conversion is sound because a byte of a multi-byte UTF-8 character is
    // 0x80 or higher and cannot be mistaken for a backslash.
    std::string out = AnsiToUtf8(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

AnsiString FromOSPath(const std::string& osName) {
    return Utf8ToAnsi(osName);
}

AnsiString FindFileCaseInsensitive(const AnsiString& name) {
    // For a missing name the result still has the real spelling of the folders that exist, with
    // the rest as given.
    return FromOSPath(ResolveOSPath(name));
}

THandle FileCreate(const AnsiString& name, Cardinal mode) {
    return OpenCommon(name, mode, true);
}
THandle FileOpen(const AnsiString& name, Cardinal mode) {
    return OpenCommon(name, mode, false);
}

bool FileClose(THandle handle) {
    {
        std::lock_guard<std::mutex> guard(gHandlesMutex);
        // Removed before the descriptor is closed. Once closed, its number can be given at once to
        // an open in another thread, and a late erase would delete that handle's entry. The range
        // and share locks need no release of their own, since the kernel ends them with the open.
        Handles().erase(handle);
    }
    if (handle < 0 || ::close(handle) != 0) {
        if (handle >= 0 && errno == EINTR) return true; // the descriptor is gone either way
        return Fail(ERROR_INVALID_HANDLE);
    }
    return true;
}

Integer FileRead(THandle handle, void* buffer, Cardinal count) {
    return Transfer(handle, false, false, 0, static_cast<char*>(buffer), count);
}

Integer FileWrite(THandle handle, const void* buffer, Cardinal count) {
    // The cast is there for the shared signature; with write true, Transfer just reads from the
    // buffer.
    return Transfer(handle, true, false, 0, const_cast<char*>(static_cast<const char*>(buffer)), count);
}

Integer FileReadAt(THandle handle, Int64 offset, void* buffer, Cardinal count) {
    return Transfer(handle, false, true, offset, static_cast<char*>(buffer), count);
}

Integer FileWriteAt(THandle handle, Int64 offset, const void* buffer, Cardinal count) {
    return Transfer(handle, true, true, offset, const_cast<char*>(static_cast<const char*>(buffer)), count);
}

Int64 FileSeek(THandle handle, Int64 offset, Integer origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return -1;
    }
    off_t pos = ::lseek(handle, offset, whence);
    if (pos < 0) {
        // With a valid origin, EINVAL from lseek means that the resulting position would be
        // negative.
        Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : OSErrorFromErrno(errno));
        return -1;
    }
    return pos;
}

bool FileFlush(THandle handle) {
    // Objects that cannot be synchronised answer EINVAL, and those on a read-only file system may
    // answer EROFS. Both count as success.
    if (::fsync(handle) != 0 && errno != EINVAL && errno != EROFS) return FailErrno();
    return true;
}

bool FileFlushData(THandle handle) {
    // Leaves out metadata that is not needed to read the data back, such as the modification time;
    // a changed size is still written.
    if (::fdatasync(handle) != 0 && errno != EINVAL && errno != EROFS) return FailErrno();
    return true;
}

bool FileSetSize(THandle handle, Int64 size) {
    if (!CheckAccess(handle, true)) return false;
    if (size < 0) return Fail(ERROR_INVALID_PARAMETER);
    // Growing the file adds zero bytes, and the file position does not move.
    if (::ftruncate(handle, size) != 0) return FailErrno();
    return true;
}

Int64 FileGetSize(THandle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        FailErrno();
        return -1;
    }
    return st.st_size;
}

bool FileIsUnlinked(THandle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        FailErrno();
        return false;
    }
    // A deleted file stays usable through open handles, and a link count of 0 shows that no folder
    // entry leads to it any more. False is also the answer when fstat fails.
    return st.st_nlink == 0;
}

bool FileLockRange(THandle handle, Int64 offset, Int64 length, bool exclusive) {
    if (!ValidRange(offset, length)) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(gHandlesMutex);
    HandleInfo* info = FindHandle(handle);
    if (!info) return Fail(ERROR_INVALID_HANDLE);
    Int64 end = offset + length - 1;
    // The kernel lets one open relock or convert its own ranges, so conflicts within the handle
    // must be found here. With a shared lock on 0..9, an exclusive request for 5..14 is refused,
    // while a shared one passes.
    for (const LockRec& r : info->locks)
        if (Overlaps(r, offset, end) && (exclusive || r.exclusive)) return Fail(ERROR_LOCK_VIOLATION);
    bool granted;
    if (exclusive && !info->osWritable) {
        // A read-only descriptor cannot hold a write lock: hold a read lock and make sure nobody else
        // holds anything on the range.
        granted = OfdLock(handle, F_RDLCK, offset, length);
        // Unequal to 0 includes -1: when the system cannot tell, exclusivity is not proved and the
        // lock is refused.
        if (granted && OfdOthersHold(handle, offset, length) != 0) {
            // The refused range is not in the list yet, so this undoes the read lock just taken
            // and keeps the handle's earlier shared locks.
            ReleaseUncovered(handle, info->locks, offset, end);
            // The release may have changed errno, and the test below needs a value that means a
            // lock conflict.
            errno = EAGAIN;
            granted = false;
        }
    } else {
        // A read lock needs a readable descriptor. On a write-only one a shared request is
        // therefore taken as a write lock, which is stricter towards others.
        short type = exclusive || !info->osReadable ? F_WRLCK : F_RDLCK;
        granted = OfdLock(handle, type, offset, length);
    }
    if (!granted) {
        return Fail(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : OSErrorFromErrno(errno));
    }
    info->locks.push_back({offset, length, exclusive});
    return true;
}

bool FileUnlockRange(THandle handle, Int64 offset, Int64 length) {
    std::lock_guard<std::mutex> guard(gHandlesMutex);
    HandleInfo* info = FindHandle(handle);
    if (!info) return Fail(ERROR_INVALID_HANDLE);
    // A lock is released in exactly the form it was taken: after locking 0..9, a request to unlock
    // 0..4 gives ERROR_NOT_LOCKED. Of two equal shared locks one record goes, and the bytes stay
    // locked until the second is released.
    auto it = std::find_if(info->locks.begin(), info->locks.end(),
                           [&](const LockRec& r) { return r.start == offset && r.length == length; });
    if (it == info->locks.end()) return Fail(ERROR_NOT_LOCKED);
    // Copied because erase invalidates the iterator, while its range is still needed for the
    // release.
    LockRec rec = *it;
    info->locks.erase(it);
    ReleaseUncovered(handle, info->locks, rec.start, rec.end());
    return true;
}

namespace {

// The outcome of looking a name up. The resolved path travels with it, so that a following
// operation acts on the same entry without another search. When ok is false, the last error is
// already set.
struct StatResult {
    bool ok = false;
    struct stat st {};
    std::string path;
};

StatResult StatName(const AnsiString& name) {
    StatResult r;
    if (name.empty()) {
        Fail(ERROR_PATH_NOT_FOUND);
        return r;
    }
    r.path = ResolveOSPath(name);
    // Follows links, so the data describes the target and a dangling link counts as missing.
    if (::stat(r.path.c_str(), &r.st) != 0) {
        FailPath(errno, r.path);
        return r;
    }
    r.ok = true;
    return r;
}

std::string BaseName(const std::string& osPath) {
    std::string p = osPath;
    // Trailing slashes are dropped first, so "/a/b/" gives "b". For "/" alone the result is empty.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The archive mark of a regular file. A file carries it from its creation and after every change, as files
// do on the system the formats come from; clearing it stores the file's current modification time in the
// user extended attribute "user.tarvelix.archive-clear" (or, on a file system without user attributes, in a
// hidden mark file ".<name>.archive-clear" beside it). The mark counts as cleared only while that stored
// time still equals the file's modification time, so a later write sets it again.
constexpr const char* kArchiveAttr = "user.tarvelix.archive-clear";

std::string ArchiveMarkFile(const std::string& osPath) {
    auto slash = osPath.find_last_of('/');
    // The slash stays with the folder: "data/x.dat" gives "data/.x.dat.archive-clear", and a bare
    // "x.dat" gives ".x.dat.archive-clear".
    std::string folder = slash == std::string::npos ? std::string() : osPath.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? osPath : osPath.substr(slash + 1);
    return folder + "." + leaf + ".archive-clear";
}

std::string ModTimeText(const struct stat& st) {
    // The nanoseconds are not padded, so 12 s and 5 ns read "12.5". That is enough because the
    // text is compared for equality and not read back as a number.
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool ArchiveCleared(const std::string& osPath, const struct stat& st) {
    char buf[64];
    // Two 64-bit numbers and a dot need at most 41 characters. If the attribute cannot be read for
    // whatever reason, the mark file is tried next, and without one the file counts as marked for
    // archiving.
    ssize_t n = ::getxattr(osPath.c_str(), kArchiveAttr, buf, sizeof buf);
    std::string stored;
    if (n >= 0) {
        stored.assign(buf, std::size_t(n));
    } else {
        FILE* f = std::fopen(ArchiveMarkFile(osPath).c_str(), "rb");
        if (!f) return false;
        std::size_t got = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        stored.assign(buf, got);
    }
    return stored == ModTimeText(st);
}

// Sets (clear false) or clears the archive mark; false when it could not be stored.
bool SetArchiveCleared(const std::string& osPath, const struct stat& st, bool clear) {
    const std::string mark = ArchiveMarkFile(osPath);
    // Both places are emptied, whichever was in use. Their results are ignored since having
    // nothing to remove is normal here.
    if (!clear) {
        ::removexattr(osPath.c_str(), kArchiveAttr);
        ::unlink(mark.c_str());
        return true;
    }
    const std::string text = ModTimeText(st);
    // Storing the attribute does not alter the modification time, so the saved text stays equal to
    // it.
    if (::setxattr(osPath.c_str(), kArchiveAttr, text.data(), text.size(), 0) == 0) return true;
    // Just a file system without such attributes leads to the mark file. Other errors are returned
    // with errno intact for FileSetAttr.
    if (errno != ENOTSUP && errno != EOPNOTSUPP) return false;
    FILE* f = std::fopen(mark.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the disk only in fclose, so its result counts as much as that of the
    // write. It is called first so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

Integer AttrOf(const std::string& osPath, const struct stat& st) {
    const std::string entryName = BaseName(osPath);
    Integer attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode)) {
        if (!ArchiveCleared(osPath, st)) attr |= faArchive;
    } else
        attr |= faSysFile;
    // Read-only means that nobody has write permission, not that the current user lacks it.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
    if (!entryName.empty() && entryName[0] == '.') attr |= faHidden;
    return attr;
}


bool SameFileExists(const std::string& osPath) {
    struct stat st {};
    // lstat, because a dangling link also occupies the name.
    return ::lstat(osPath.c_str(), &st) == 0;
}

} // namespace

bool FileExists(const AnsiString& name) {
    StatResult r = StatName(name);
    // Whatever is not a folder counts, devices and pipes included.
    return r.ok && !S_ISDIR(r.st.st_mode);
}

bool DirectoryExists(const AnsiString& name) {
    StatResult r = StatName(name);
    return r.ok && S_ISDIR(r.st.st_mode);
}

Int64 FileSize(const AnsiString& name) {
    StatResult r = StatName(name);
    if (!r.ok || S_ISDIR(r.st.st_mode)) return -1;
    return r.st.st_size;
}

Integer FileGetAttr(const AnsiString& name) {
    StatResult r = StatName(name);
    if (!r.ok) return -1;
    return AttrOf(r.path, r.st);
}

// Returns 0 or an error code. An attr with neither faArchive nor faNormal leaves the archive mark
// as it is; faNormal without faArchive clears it.
Integer FileSetAttr(const AnsiString& name, Integer attr) {
    StatResult r = StatName(name);
    if (!r.ok) return Integer(GetLastError());
    // The permission bits without the file type. Setting read-only takes write permission from
    // everyone, but lifting it gives it back to the owner alone: 0644 becomes 0444 and then 0644,
    // while 0664 ends as 0644. A file that is writable for somebody keeps its mode.
    mode_t mode = r.st.st_mode & 07777;
    if (attr & faReadOnly)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        mode |= S_IWUSR;
    // The archive mark first: a file without write permission cannot take a user attribute.
    if (S_ISREG(r.st.st_mode) && (attr & (faArchive | faNormal)) &&
        !SetArchiveCleared(r.path, r.st, !(attr & faArchive))) {
        FailErrno();
        return Integer(GetLastError());
    }
    if (mode != (r.st.st_mode & 07777) && ::chmod(r.path.c_str(), mode) != 0) {
        FailErrno();
        return Integer(GetLastError());
    }
    return 0;
}

bool DeleteFile(const AnsiString& name) {
    StatResult r = StatName(name);
    if (!r.ok) return false;
    if (S_ISDIR(r.st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(r.path.c_str()) != 0) return FailErrno();
    ::unlink(ArchiveMarkFile(r.path).c_str());
    return true;
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    StatResult from = StatName(oldName);
    if (!from.ok) return false;
    // Resolved ignoring case, so a target that exists in another spelling is found and counts as
    // taken.
    std::string to = ResolveOSPath(newName);
    // The kernel tests for the target and renames in one step, so a file created at the last
    // moment is not overwritten.
    if (::renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) { // file system without the no-replace flag
        // A plain rename replaces an existing target silently, so the name is looked up first.
        if (SameFileExists(to)) return Fail(ERROR_ALREADY_EXISTS);
        if (::rename(from.path.c_str(), to.c_str()) == 0) return true;
    }
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    return FailPath(errno, to);
}

bool CopyFile(const AnsiString& source, const AnsiString& target, bool failIfExists) {
    // Writers are kept out for the length of the copy, so the contents do not change between two
    // blocks.
    THandle in = FileOpen(source, fmOpenRead | fmShareDenyWrite);
    if (in == INVALID_HANDLE_VALUE) return false;
    struct stat st {};
    ::fstat(in, &st);
    if (failIfExists && SameFileExists(ResolveOSPath(target))) {
        FileClose(in);
        return Fail(ERROR_FILE_EXISTS);
    }
    // If source and target are the same file, the deny-write marker held by the first handle makes
    // this open fail with a sharing violation, before OpenCommon empties the file.
    THandle out = FileCreate(target, fmShareExclusive);
    if (out == INVALID_HANDLE_VALUE) {
        // Kept aside because closing the source could replace it.
        DWord err = GetLastError();
        FileClose(in);
        return Fail(err);
    }
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;) {
        Integer n = FileRead(in, buffer.data(), Cardinal(buffer.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (FileWrite(out, buffer.data(), Cardinal(n)) != n) {
            // A short write without an error gives no reason of its own and is reported as a full
            // disk.
            if (GetLastError() == ERROR_SUCCESS) Fail(ERROR_DISK_FULL);
            ok = false;
            break;
        }
    }
    // Taken before the two closes below, which may set an error themselves.
    DWord err = GetLastError();
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        // Applied after the last write, since each write would set the modification time anew.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    FileClose(out);
    FileClose(in);
    if (!ok) return Fail(err);
    tLastError = ERROR_SUCCESS;
    return true;
}

bool CreateDir(const AnsiString& name) {
    if (name.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    std::string path = ResolveOSPath(name);
    if (::mkdir(path.c_str(), 0777) != 0) {
        // Differs from the general mapping, which turns EEXIST into ERROR_FILE_EXISTS.
        if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
        return FailPath(errno, path);
    }
    return true;
}

bool RemoveDir(const AnsiString& name) {
    StatResult r = StatName(name);
    if (!r.ok) return false;
    if (!S_ISDIR(r.st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (::rmdir(r.path.c_str()) != 0) return FailErrno();
    return true;
}

bool ForceDirectories(const AnsiString& name) {
    // A trailing delimiter would make the parent the same folder once more. A single character is
    // left alone so that "/" does not become empty.
    AnsiString dir = name.size() > 1 ? ExcludeTrailingPathDelimiter(name) : name;
    if (dir.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (DirectoryExists(dir)) return true;
    AnsiString parent = ExtractFileDir(dir);
    // Works upwards until a folder exists, then creates downwards as the calls return. An empty
    // parent or one equal to dir marks the top and ends the recursion.
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    if (CreateDir(dir)) return true;
    return DirectoryExists(dir); // made by someone else meanwhile
}

bool FileAge(const AnsiString& name, TDateTime& age) {
    StatResult r = StatName(name);
    if (!r.ok) return false;
    if (S_ISDIR(r.st.st_mode)) return Fail(ERROR_FILE_NOT_FOUND);
    age = TimespecToDateTime(r.st.st_mtim);
    return true;
}

bool FileGetDate(THandle handle, TDateTime& age) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return FailErrno();
    age = TimespecToDateTime(st.st_mtim);
    return true;
}

bool FileSetDate(const AnsiString& name, TDateTime age) {
    StatResult r = StatName(name);
    if (!r.ok) return false;
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time unchanged; just the modification time in the second element is set.
    times[0].tv_nsec = UTIME_OMIT;
    if (!DateTimeToTimespec(age, times[1])) return Fail(ERROR_INVALID_PARAMETER);
    // A different modification time no longer matches the one stored when the archive mark was
    // cleared, so the file counts as marked again.
    if (::utimensat(AT_FDCWD, r.path.c_str(), times, 0) != 0) return FailErrno();
    return true;
}

Int64 DiskFree(const AnsiString& path) {
    std::string p = ResolveOSPath(path.empty() ? AnsiString(".") : path);
    struct statvfs vfs {};
    if (::statvfs(p.c_str(), &vfs) != 0) {
        FailPath(errno, p);
        return -1;
    }
    // f_bavail counts the blocks open to ordinary users, without the reserve for the superuser, in
    // units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    return Int64(vfs.f_bavail) * Int64(vfs.f_frsize);
}

AnsiString GetCurrentDir() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        // ERANGE means that the buffer is too small, so it is doubled from 4096 to 8192 and so on.
        // Other errors end the call with an empty result.
        if (errno != ERANGE) {
            FailErrno();
            return {};
        }
        buf.resize(buf.size() * 2);
    }
    return FromOSPath(buf.data());
}

bool SetCurrentDir(const AnsiString& dir) {
    StatResult r = StatName(dir);
    if (!r.ok) return false;
    // The current folder belongs to the whole process, so relative names in every thread are
    // affected.
    if (::chdir(r.path.c_str()) != 0) return FailErrno();
    return true;
}

// Works on the text alone: the name need not exist, links are not followed and the case is left as
// given. A relative name is placed below the current folder.
AnsiString ExpandFileName(const AnsiString& name) {
    AnsiString full = name;
    std::replace(full.begin(), full.end(), '\\', '/');
    if (full.empty() || full[0] != '/') {
        AnsiString cwd = GetCurrentDir();
        full = cwd + (cwd.empty() || cwd.back() != '/' ? "/" : "") + full;
    }
    std::vector<AnsiString> kept;
    for (const AnsiString& part : SplitComponents(full)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to go up from, so the part is dropped: "/a/../../b"
            // gives "/b".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    AnsiString result;
    for (const AnsiString& part : kept)
        result += "/" + part;
    if (result.empty()) result = "/";
    // The parts carry no trailing separator, so one in the input is put back: "/a/./b/" gives
    // "/a/b/".
    if (full.size() > 1 && full.back() == '/' && result != "/") result += '/';
    return result;
}

AnsiString GetTempPath() {
    const char* env = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to "/tmp". The result ends in a delimiter, so a file
    // name can be appended directly.
    return IncludeTrailingPathDelimiter(env && *env ? FromOSPath(env) : AnsiString("/tmp"));
}

AnsiString GetTempFileName(const AnsiString& dir, const AnsiString& prefix) {
    std::string osFolder = ResolveOSPath(dir.empty() ? GetTempPath() : dir);
    if (!osFolder.empty() && osFolder.back() != '/') osFolder += '/';
    static std::atomic<unsigned> counter{0};
    // Process id and time give different processes different starting numbers, while the shared
    // counter separates calls within one process. Uniqueness does not rest on either; the open
    // below ensures it.
    unsigned seed = unsigned(::getpid()) * 2654435761u ^ unsigned(std::time(nullptr));
    for (int attempt = 0; attempt < 65536; ++attempt) {
        // Sixteen bits give at most four hex digits, and there are as many attempts as there are
        // numbers.
        unsigned number = (seed + counter.fetch_add(1)) & 0xFFFF;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        AnsiString leaf = prefix + hex + ".tmp";
        std::string osName = osFolder + ToOSPath(leaf);
        // O_EXCL makes the test and the creation one step, so two callers cannot get the same
        // name. The empty file stays behind to reserve it and is the caller's to delete.
        int fd = ::open(osName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return FromOSPath(osName);
        }
        // Another error, such as a missing folder, would come back for each number, so the search
        // stops at once.
        if (errno != EEXIST) {
            FailPath(errno, osName);
            return {};
        }
    }
    Fail(ERROR_FILE_EXISTS);
    return {};
}

bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
    // Iterative wildcard match with back-tracking to the last '*'.
    size_t n = 0, m = 0, starM = AnsiString::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a '*' in the name itself is not taken as
        // the match for the mask's star. The star starts out covering nothing.
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || AnsiUpperCase(mask[m]) == AnsiUpperCase(name[n]))) {
            ++m;
            ++n;
        } else if (starM != AnsiString::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "abcbd" and "a*bd" the first "b" fits but "c" is not "d"; the star then grows to
            // "bc" and the rest "bd" matches. Earlier stars need no second try.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    if (m == mask.size()) return true;
    // "*.*" and "name.*" also match names without an extension.
    return mask.compare(m, AnsiString::npos, ".*") == 0;
}

namespace detail {
// The complete result of a search, gathered by FindFirst, and the index of the entry to hand out
// next. Files created or deleted afterwards do not alter a running search.
struct FindState {
    std::vector<TSearchRec> entries;
    size_t next = 0;
};
} // namespace detail

namespace {

struct FolderEntry {
    AnsiString name;
    struct stat st;
};

// Every entry of an OS folder matching mask, in name order; false when the folder cannot be read.
bool ScanFolder(const std::string& osFolder, const AnsiString& mask, std::vector<FolderEntry>& out) {
    DIR* dir = ::opendir(osFolder.empty() ? "." : osFolder.c_str());
    // A missing folder is passed on as ENOTDIR so that it is reported as "path not found"; ENOENT
    // could end up as "file not found".
    if (!dir) return FailPath(errno == ENOENT ? ENOTDIR : errno, osFolder + "/");
    std::string prefix = osFolder.empty() ? "" : (osFolder.back() == '/' ? osFolder : osFolder + "/");
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        AnsiString name = FromOSPath(entry);
        // The mask comes before stat, so entries that do not match cost no further system call.
        if (!MatchesMask(name, mask)) continue;
        FolderEntry fe{name, {}};
        if (::stat((prefix + entry).c_str(), &fe.st) != 0) continue; // dangling link or vanished
        out.push_back(std::move(fe));
    }
    ::closedir(dir);
    // readdir returns entries in no defined order.
    std::sort(out.begin(), out.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
    return true;
}

void SplitFolderAndMask(const AnsiString& pathAndMask, AnsiString& folder, AnsiString& mask) {
    folder = ExtractFilePath(pathAndMask);
    mask = ExtractFileName(pathAndMask);
    if (mask.empty()) mask = "*";
}

} // namespace

Integer FindFirst(const AnsiString& pathAndMask, Integer attr, TSearchRec& rec) {
    AnsiString folder, mask;
    SplitFolderAndMask(pathAndMask, folder, mask);
    std::string osFolder = folder.empty() ? std::string() : ResolveOSPath(folder);
    std::vector<FolderEntry> entries;
    if (!ScanFolder(osFolder, mask, entries)) return Integer(GetLastError());
    auto state = std::make_shared<detail::FindState>();
    // Hidden, system, volume and folder entries appear only when attr asks for them. Read-only and
    // archive are not in this set, so such files are found whatever attr says.
    Integer exclude = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    for (const FolderEntry& e : entries) {
        TSearchRec r;
        r.Name = e.name;
        r.Attr = AttrOf(osFolder.empty() ? ToOSPath(e.name) : osFolder + "/" + ToOSPath(e.name), e.st);
        if (r.Attr & exclude) continue;
        r.Size = S_ISDIR(e.st.st_mode) ? 0 : e.st.st_size;
        r.Time = TimespecToDateTime(e.st.st_mtim);
        r.ExcludeAttr = exclude;
        state->entries.push_back(std::move(r));
    }
    if (state->entries.empty()) {
        // Lets go of an earlier search still held by rec, so that a following FindNext does not
        // continue it.
        FindClose(rec);
        tLastError = ERROR_FILE_NOT_FOUND;
        return Integer(ERROR_FILE_NOT_FOUND);
    }
    rec.FindHandle = state;
    return FindNext(rec);
}

Integer FindNext(TSearchRec& rec) {
    detail::FindState* state = rec.FindHandle.get();
    if (!state || state->next >= state->entries.size()) {
        tLastError = ERROR_NO_MORE_FILES;
        return Integer(ERROR_NO_MORE_FILES);
    }
    // The stored entries have no FindHandle, so the assignment below clears the one in rec. This
    // copy keeps the state alive while one of its own entries is being read, and is then put back.
    // Copies of a TSearchRec share the same position.
    auto handle = rec.FindHandle;
    rec = state->entries[state->next++];
    rec.FindHandle = handle;
    return 0;
}

void FindClose(TSearchRec& rec) {
    // The results are freed when the last record that refers to them lets go.
    rec.FindHandle.reset();
}

std::vector<AnsiString> ListFolder(const AnsiString& folder, const AnsiString& mask, bool includeFolders) {
    std::vector<AnsiString> names;
    std::vector<FolderEntry> entries;
    std::string osFolder = folder.empty() ? std::string() : ResolveOSPath(folder);
    // An unreadable folder gives an empty list like one without matches; the last error holds the
    // reason.
    if (!ScanFolder(osFolder, mask.empty() ? AnsiString("*") : mask, entries)) return names;
    for (const FolderEntry& e : entries) {
        bool isDir = S_ISDIR(e.st.st_mode);
        // Names with a leading dot are left out, which also hides the archive mark files.
        if (!e.name.empty() && e.name[0] == '.') continue;
        // Folders are included on request; of the rest, regular files alone are listed, so
        // devices, pipes and sockets are skipped.
        if (isDir ? !includeFolders : !S_ISREG(e.st.st_mode)) continue;
        names.push_back(e.name);
    }
    return names;
}
