// Folder scans, copies, removal inside the program home, file times and the drives of this computer.

#include "foundation/fn_folders.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// Scans

namespace {

// Serves folder scans, folder copies, tree removal and drive queries, with drive letters laid over
// the Linux mount table. Both copy routes build their list with one shared scan and thin it with
// the exclusion rules; one reports through a progress window and the other through callbacks.
// Removal resolves the path, checks that it lies in the program home, probes for files held open,
// and deletes only after that. The drive functions turn a letter into an index in a freshly read
// volume list. Failures are mostly passed on through LastJixError and the last system error, so
// read these before making another call.
constexpr Integer FilesOnly = faReadOnly | faHidden | faSysFile | faArchive;

// Asks FindFirst for every name and compares the extension here, so letter case plays no part.
// Names are appended to what the list already holds, while the total counts only the files added
// by this call.
Int64 Scan(TStrings& list, const AnsiString& folder, const AnsiString& ext, bool fullPath) {
    AnsiString want = ext;
    // ".dbk" and "dbk" ask for the same files. A lone "." becomes empty and so matches every file.
    if (!want.empty() && want[0] == '.') want.erase(0, 1);
    const AnsiString dir = IncludeTrailingPathDelimiter(folder);
    Int64 total = 0;
    TSearchRec rec;
    for (Integer rc = FindFirst(dir + "*", FilesOnly, rec); rc == 0; rc = FindNext(rec)) {
        if (rec.Attr & faDirectory) continue;
        if (!want.empty()) {
            AnsiString have = ExtractFileExt(rec.Name);
            // ExtractFileExt keeps the point, which has to go before comparing with want. A file
            // without an extension stays empty and never matches a wanted one.
            if (!have.empty()) have.erase(0, 1);
            if (!SameText(have, want)) continue;
        }
        list.Add(fullPath ? dir + rec.Name : rec.Name);
        total += rec.Size;
    }
    FindClose(rec);
    return total;
}

} // namespace

Int64 ScanFiles(TStrings& list, const AnsiString& folder, const AnsiString& ext) {
    return Scan(list, folder, ext, false);
}

Int64 ScanFilePathes(TStrings& list, const AnsiString& folder, const AnsiString& ext) {
    return Scan(list, folder, ext, true);
}

void ScanFolders(TStrings& list, const AnsiString& folder) {
    TSearchRec rec;
    for (Integer rc = FindFirst(IncludeTrailingPathDelimiter(folder) + "*", faDirectory | faHidden, rec);
         rc == 0; rc = FindNext(rec)) {
        // The attribute mask admits folders but does not limit the search to them, so each hit is
        // tested again. The test for a leading point also drops the "." and ".." entries.
        if ((rec.Attr & faDirectory) && !rec.Name.empty() && rec.Name[0] != '.') list.Add(rec.Name);
    }
    FindClose(rec);
}

TExclude::TExclude() {
    // A new object starts with the standard rules; a caller that wants other ones calls Clear
    // first and then fills the lists.
    Init();
}

void TExclude::Clear() {
    FirstChar = 0;
    Names.Clear();
    Exts.Clear();
}

void TExclude::Init() {
    // Clearing first keeps a repeated Init from adding the same names twice.
    Clear();
    FirstChar = '_';
    Names.Add("blob");
    Names.Add("wan");
    for (const char* e : {".lck", ".counter", ".dbk", ".ibk", ".bbk", ".txt"})
        Exts.Add(e);
}

void TExclude::DoExclude(TStrings& list) const {
    detail::WithinUpdate(list, [&] {
        // Runs from the end because Delete moves the later entries down; going upward would skip
        // the entry after each deleted one.
        for (int i = list.Count() - 1; i >= 0; --i) {
            const AnsiString name = list[i];
            // The empty test comes first so that name[0] is read only when there is a character.
            // With the standard rules "_tmp.dat", "blob.dat" and "visits.dbk" all go, the first by
            // its first character, the second by its name, the third by its extension.
            const bool out = name.empty() || (FirstChar != 0 && name[0] == FirstChar) ||
                             Names.IndexOf(ChangeFileExt(name, "")) >= 0 ||
                             Exts.IndexOf(ExtractFileExt(name)) >= 0;
            if (out) list.Delete(i);
        }
    });
}

// ---------------------------------------------------------------------------------------------------
// Copying

std::function<TCopyProgressView*()> MakeCopyProgressView;
// CopyFolder sets this back to 0 on entry, so it has to be read before the next copy starts.
int CopyFolderFailures = 0;

namespace {

// Waits the given time while window messages are handled.
void BusyWait(int ms) {
    // The steady clock keeps the wait correct when the system time is changed meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        ProcessMessages();
        // Sleeping in slices of at most 10 ms keeps the window responsive during a long wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
    }
}

} // namespace

int CopyFolder(const AnsiString& source, const AnsiString& dest, const TExclude* exclude, int delay,
               bool showCancel, bool keepExisting) {
    CopyFolderFailures = 0;
    if (!ForceDirectory(dest)) return -1;
    TStringList files;
    // The list is fixed before the first file is copied, so the count given to the view and to the
    // caller does not change during the run.
    ScanFiles(files, source, "");
    if (exclude) exclude->DoExclude(files);

    // The view belongs to this function and is destroyed on return. Without an installed factory
    // the pointer is null, which is why each use is guarded.
    std::unique_ptr<TCopyProgressView> view(MakeCopyProgressView ? MakeCopyProgressView() : nullptr);
    if (view) view->Start(source, dest, files.Count(), showCancel);
    if (HourglassHook) HourglassHook(true);

    const AnsiString from = IncludeTrailingPathDelimiter(source);
    const AnsiString to = IncludeTrailingPathDelimiter(dest);
    AnsiString firstFailure;
    // Failed files do not lower this number: with 10 files and 2 failures the answer is 10 and
    // CopyFolderFailures is 2.
    int result = files.Count();
    for (int i = 0; i < files.Count(); ++i) {
        const AnsiString name = files[i];
        if (view) view->ShowFile(name);
        if (delay > 0) BusyWait(delay);
        // Asked after the wait, so that a click handled during BusyWait stops the copy before this
        // file. Files copied earlier stay in dest.
        if (view && view->Cancelled()) {
            LastJixError = "Operation is cancelled";
            result = -2;
            break;
        }
        const AnsiString target = to + name;
        // A file kept because it already exists is not a failure, and it still moves the progress
        // on below.
        if (!(keepExisting && FileExists(target)) && !CopyFile(from + name, target, false)) {
            // Only the first failure's reason is kept, and it is fetched at once, before later
            // calls can replace the last system error.
            if (CopyFolderFailures++ == 0) firstFailure = name + "\r" + SysErrorMessage(GetLastError());
        }
        if (view) view->ShowCopied(i + 1);
    }

    if (HourglassHook) HourglassHook(false);
    if (view) view->Finish();
    // After a cancel the cancel message stays in LastJixError, even if some files had failed
    // before it.
    if (CopyFolderFailures > 0 && result != -2)
        LastJixError = FmtECode("FN-1530", Format("%d of %d files could not be copied.\rFirst: %s",
                                                  {CopyFolderFailures, files.Count(), firstFailure}));
    return result;
}

TCopyFolder::TCopyFolder(TComponent* owner) : TComponent(owner) {}

void TCopyFolder::Error(const AnsiString& code, const AnsiString& text) {
    // The count rises even when no OnError handler is set, so the owner can check it after a run.
    // Execute does not reset it.
    ++ErrorCount;
    if (OnError) OnError(this, FmtECode(code, text));
}

// Copies one file in blocks and then gives the copy the source's date. False means failure, with
// the reason in the last system error for Execute to read; a cancelled copy answers true, so that
// it is not reported as an error.
bool TCopyFolder::CopyOne(const AnsiString& source, const AnsiString& target) {
    const THandle in = FileOpen(source, fmOpenRead | (DenyWriters ? fmShareDenyWrite : fmShareDenyNone));
    if (in == INVALID_HANDLE_VALUE) return false;
    const Int64 size = FileGetSize(in);
    if (OnFileProgressMax) OnFileProgressMax(this, size);
    const THandle out = FileCreate(target);
    if (out == INVALID_HANDLE_VALUE) {
        // Closing the source could replace the error of the failed create, so it is saved and put
        // back for the caller.
        const DWord err = GetLastError();
        FileClose(in);
        SetLastError(err);
        return false;
    }
    std::vector<char> block(64 * 1024);
    Int64 copied = 0;
    bool ok = true;
    for (;;) {
        const Integer got = FileRead(in, block.data(), static_cast<Cardinal>(block.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        // Zero bytes mean the end of the file. An empty source ends here on the first pass and
        // gives an empty target, with no OnFileProgress call.
        if (got == 0) break;
        // A write that takes fewer bytes than were read counts as a failure too.
        if (FileWrite(out, block.data(), static_cast<Cardinal>(got)) != got) {
            ok = false;
            break;
        }
        copied += got;
        if (OnFileProgress) OnFileProgress(this, copied);
        // Lets the owner's event handlers run, which is how Cancel can become true in the middle
        // of a file.
        ProcessMessages();
        if (Cancel) break;
    }
    // Taken before the closes and the delete, which could overwrite the reason for a failed read
    // or write.
    const DWord err = GetLastError();
    FileClose(out);
    FileClose(in);
    if (Cancel || !ok) {
        // A file cut short is not left behind as if it were a copy.
        DeleteFile(target);
        SetLastError(err);
        return Cancel;
    }
    TDateTime age = 0;
    // The date is set after the target is closed, since later writes would change it again. If the
    // source's age cannot be read, the copy still counts as good.
    if (FileAge(source, age)) FileSetDate(target, age);
    return true;
}

// Copies the files in sorted order and raises the events around them. Cancel and NoRoom are not
// cleared here, so a Cancel left over from an earlier run stops the loop before its first file.
void TCopyFolder::Execute(const AnsiString& source, const AnsiString& dest, const TExclude* exclude) {
    try {
        if (!ForceDirectory(dest)) {
            Error("FN-1524", LastJixError);
            return;
        }
        TStringList files;
        ScanFiles(files, source, "");
        if (exclude) exclude->DoExclude(files);
        files.Sort();
        TStringList tables;
        // Sorted and without duplicates, the list holds each table once, and Find can give its
        // position. For a.dat, a.idx and b.dat it holds a and b, so OnTable reports table 1 of 2
        // and then 2 of 2.
        tables.SetSorted(true);
        tables.SetDuplicates(dupIgnore);
        for (int i = 0; i < files.Count(); ++i)
            tables.Add(ChangeFileExt(files[i], ""));

        if (AfterScan) AfterScan(this, files.Count(), source, dest);
        const AnsiString from = IncludeTrailingPathDelimiter(source);
        const AnsiString to = IncludeTrailingPathDelimiter(dest);
        AnsiString previous;
        for (int i = 0; i < files.Count(); ++i) {
            ProcessMessages();
            if (Cancel) break;
            const AnsiString name = files[i];
            const AnsiString table = ChangeFileExt(name, "");
            // The files are sorted, so a change of base name marks the start of the next table.
            if (i == 0 || !SameText(table, previous)) {
                int index = 0;
                tables.Find(table, index);
                if (OnTable) OnTable(this, table, tables.Count(), index + 1);
            }
            previous = table;
            if (BeforeFile) BeforeFile(this, name, files.Count(), i + 1);
            bool full = false;
            if (!CopyOne(from + name, to + name)) {
                // Read directly after CopyOne, before the handlers called by Error can change it.
                const DWord error = GetLastError();
                full = error == ERROR_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
                NoRoom = NoRoom || full;
                Error("FN-1527", SysErrorMessage(error) + "\r" + name);
            }
            // Also raised for a file that failed or was cut short by a cancel, so BeforeFile and
            // AfterFile stay paired.
            if (AfterFile) AfterFile(this, name, files.Count(), i + 1);
            // Without room the files after it cannot be written either.
            if (full) break;
        }
    } catch (const Exception& e) {
        // Exceptions, including those thrown by the owner's handlers, become an error report here
        // instead of leaving Execute.
        Error("FN-1529", e.Message());
    } catch (const std::exception& e) {
        Error("FN-1529", e.what());
    }
}

// ---------------------------------------------------------------------------------------------------
// Removal

namespace {

// The canonical form of a path that may not exist yet (no symbolic links, no "." or ".." parts).
fs::path Canonical(const AnsiString& name) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(ToOSPath(FindFileCaseInsensitive(name))), ec);
    // Used when the links cannot be resolved; it then only makes the path absolute and removes "."
    // and ".." by text.
    if (ec) p = fs::absolute(fs::path(ToOSPath(name)), ec).lexically_normal();
    AnsiString s = p.string();
    // A trailing separator would add an empty last component to the path. The length test keeps
    // the root "/" itself.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return fs::path(s);
}

// Whether inner is outer or lies inside it, comparing whole path components.
bool IsInside(const fs::path& inner, const fs::path& outer) {
    // With outer "/home/app", the path "/home/app/data" is inside and so is "/home/app" itself,
    // but "/home/app-old" is not, although its text begins the same way.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue; // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

bool RemoveTree(const fs::path& dir) {
    std::error_code ec;
    // The entries are collected before anything is deleted, so the directory is not changed while
    // it is being listed.
    std::vector<fs::path> files, folders;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A link is removed as a link; what it points to is never followed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(it->path());
        else
            files.push_back(it->path());
    }
    // Sub-folders go first, and one that cannot be removed ends the work here, with this folder's
    // own files still in place.
    for (const auto& f : folders)
        if (!RemoveTree(f)) return false;
    for (const auto& f : files) {
        const AnsiString name = FromOSPath(f.string());
        // Attributes such as read-only are cleared before the removal. Links are left out because
        // the change could reach the file they point to.
        if (!fs::is_symlink(f, ec)) FileSetAttr(name, 0);
        // A file that stays behind does not end the loop; the folder is then not empty, so
        // removing it below fails and the answer is false.
        if (!fs::remove(f, ec)) LastJixError = FmtECode("FN-1540", ec.message() + "\r" + name);
    }
    if (fs::remove(dir, ec)) return true;
    LastJixError = FmtECode("FN-1541", ec.message() + "\r" + FromOSPath(dir.string()));
    return false;
}

} // namespace

AnsiString FileInUseBelow(const AnsiString& folder) {
    std::error_code ec;
    const fs::path root(ToOSPath(FindFileCaseInsensitive(folder)));
    if (!fs::is_directory(root, ec)) return AnsiString();
    // Sub-folders that may not be read are passed over instead of ending the walk.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A link is not followed: what it points to is not part of the folder.
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const AnsiString name = FromOSPath(it->path().string());
        // An open that shares nothing fails only while another open of the file is held.
        const THandle handle = FileOpen(name, fmOpenRead | fmShareExclusive);
        if (handle != INVALID_HANDLE_VALUE) {
            FileClose(handle);
            continue;
        }
        // Other reasons for a failed open, such as missing rights, do not count as being in use.
        if (GetLastError() == ERROR_SHARING_VIOLATION) return name;
    }
    return AnsiString();
}

bool RemoveFolder(const AnsiString& folder) {
    // Both paths are resolved the same way before they are compared, so that ".." parts or links
    // cannot make an outside folder look like part of the home.
    const fs::path target = Canonical(folder);
    const fs::path home = Canonical(ProgramHome());
    if (folder.empty() || !IsInside(target, home)) {
        LastJixError = Format("Cannot delete a directory that is not part of the local diary installation\r\r"
                              "Directory: %s",
                              {folder});
        return false;
    }
    std::error_code ec;
    // A missing folder answers false without a new message in LastJixError.
    if (!fs::is_directory(target, ec)) return false;
    // A diary that another copy of the program has open is not pulled from under it: nothing is removed
    // while one of its files is held open.
    const AnsiString busy = FileInUseBelow(FromOSPath(target.string()));
    if (!busy.empty()) {
        LastJixError = FmtECode("FN-1542", SysErrorMessage(ERROR_SHARING_VIOLATION) + "\r" + busy);
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return RemoveTree(target);
}

TDateTime GetFileD4(const AnsiString& fileName) {
    struct stat st {};
    if (stat(ToOSPath(FindFileCaseInsensitive(fileName)).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    const double secs = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    // 25569 is the day number of 1 January 1970 in TDateTime, which counts days from 30 December
    // 1899. A time of 43200 seconds gives 25569.5, noon of that day.
    return 25569.0 + secs / 86400.0;
}

// ---------------------------------------------------------------------------------------------------
// Drives

const std::array<const char*, 8> DriveTypeNames = {"Unknown", "No Drive", "Removable", "Fixed",
                                                   "Network", "CD-ROM",   "RAM",       "Floppy"};

namespace {

// One line of the mount table: the device or share, the folder it is mounted on and the file
// system's name.
struct TMount {
    std::string source, point, type;
};

// Used twice: to admit volumes whose source is not under /dev/, and to report their drive type.
bool IsNetworkFs(const std::string& t) {
    return t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" || t == "sshfs" ||
           t == "fuse.sshfs" || t == "afs" || t == "9p";
}

bool IsSystemPoint(const std::string& p) {
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib/docker"}) {
        const std::string s = prefix;
        // Matches the folder itself or anything below it. The added "/" keeps "/devices" from
        // being taken for a part of "/dev".
        if (p == s || p.compare(0, s.size() + 1, s + "/") == 0) {
            // Removable media are commonly mounted below /run/media, so these stay visible
            // although "/run" is on the list.
            if (p.compare(0, 10, "/run/media") == 0) return false;
            return true;
        }
    }
    return false;
}

// The mount table text decodes blanks and tabs as octal escapes.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "/mnt/my\040disk" becomes "/mnt/my disk", as octal 040 is 32, the blank. A backslash
        // without three octal digits after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Index 0 is the root (drive C); then the other volumes in mount order, at most 23 (D to Z).
std::vector<TMount> Volumes() {
    // The root entry is there from the start, so drive C exists even when the table cannot be read
    // or has no line for "/".
    std::vector<TMount> out{{"", "/", ""}};
    std::ifstream in(ToOSPath(MountTableFile));
    std::string src, point, type, rest;
    // Splitting at blanks works because blanks inside a field are escaped. The rest of the line,
    // with the mount options, is read only to get past it.
    while (in >> src >> point >> type && std::getline(in, rest)) {
        point = Unescape(point);
        // A later line for "/" replaces an earlier one, so the last mount on the root counts.
        if (point == "/") {
            out[0].source = src;
            out[0].type = type;
            continue;
        }
        if ((src.compare(0, 5, "/dev/") != 0 && !IsNetworkFs(type)) || IsSystemPoint(point)) continue;
        std::error_code ec;
        if (!fs::is_directory(point, ec)) continue; // a single file mounted over another
        bool seen = false;
        for (const auto& m : out)
            seen = seen || m.point == point;
        // For other points the first line wins, and a repeated point takes no second letter. The
        // limit of 24 entries covers C to Z.
        if (!seen && out.size() < 24) out.push_back({src, point, type});
    }
    return out;
}

// The result points into the caller's vector, which must therefore live, unchanged, as long as the
// pointer is used. A, B and characters that are not letters give null before the table is read;
// otherwise "E" means index 2.
const TMount* VolumeOf(char letter, std::vector<TMount>& all) {
    const char up = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    if (up < 'C' || up > 'Z') return nullptr;
    all = Volumes();
    const std::size_t i = static_cast<std::size_t>(up - 'C');
    return i < all.size() ? &all[i] : nullptr;
}

bool IsRemovableDevice(const std::string& source) {
    std::error_code ec;
    // Resolves links, so that a device named through an alias is looked up by its real node name.
    const fs::path dev = fs::canonical(source, ec);
    if (ec) return false;
    const std::string name = dev.filename().string();
    // The entries in /sys/class/block are links. Resolving them gives the real device path, where
    // the parent of a partition is its disk.
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / name, ec);
    if (ec) return false;
    // A partition such as sda1 has no "removable" file of its own, so the second pass reads the
    // one of its disk, sda.
    for (int up = 0; up < 2; ++up, sys = sys.parent_path()) {
        std::ifstream in(sys / "removable");
        int v = 0;
        if (in >> v) return v == 1;
    }
    return false;
}

AnsiString VolumeLabel(const std::string& source) {
    std::error_code ec;
    const fs::path dev = fs::canonical(source, ec);
    if (ec) return "";
    for (fs::directory_iterator it("/dev/disk/by-label", ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps one link that cannot be resolved from ending the whole
        // search, since ec also controls the loop.
        std::error_code ec2;
        if (fs::canonical(it->path(), ec2) == dev)
            return FromOSPath(Unescape(it->path().filename().string()));
    }
    return "";
}

AnsiString Thousands(Int64 n) {
    // Passed as a double because of the format, which writes no decimals; whole numbers up to 2 to
    // the power of 53 stay exact.
    return Format("%.0n", {static_cast<double>(n)});
}

} // namespace

// Volumes opens this file on each call, so a new path takes effect with the next drive query.
AnsiString MountTableFile = "/proc/self/mounts";

AnsiString DriveRoot(char letter) {
    // Keeps the volume list alive while m points into it.
    std::vector<TMount> all;
    const TMount* m = VolumeOf(letter, all);
    if (!m) return "";
    return IncludeTrailingPathDelimiter(FromOSPath(m->point));
}

void GetDrives(TDrives& drives) {
    drives = TDrives{};
    const std::vector<TMount> all = Volumes();
    for (std::size_t i = 0; i < all.size() && drives.Count < 26; ++i) {
        TDriveEntry& e = drives.Drives[static_cast<std::size_t>(drives.Count++)];
        // The position in the list sets the letter, the reverse of VolumeOf: 0 is C, 1 is D and 23
        // is Z.
        e.Letter = static_cast<char>('C' + i);
        e.DriveType = GetDriveTypeEx(e.Letter);
        // The names stand in the same order as the values of TDriveType, so the two must be
        // changed together.
        e.DriveTypeName = DriveTypeNames[e.DriveType];
    }
}

char ExtractFileDriveEx(const AnsiString& fileName) {
    // "d:\data" gives "D", while "/home/data" and "1:x" give 0.
    if (fileName.size() >= 2 && fileName[1] == ':') {
        const char c = fileName[0];
        if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
        if (c >= 'A' && c <= 'Z') return c;
    }
    return 0;
}

bool IsDriveReady(char letter) {
    if (letter == 0) return false;
    const AnsiString root = DriveRoot(letter);
    // The word struct is needed because a function has the same name as this type.
    struct statvfs sv {};
    // A drive counts as ready when it has a root and the system can report on its file system.
    return !root.empty() && statvfs(ToOSPath(root).c_str(), &sv) == 0;
}

// The file system type is checked before the device, so a disc reports as CD-ROM even when its
// drive is marked removable. Whatever matches none of the tests is reported as fixed.
TDriveType GetDriveTypeEx(char letter) {
    if (letter == 0) return drvUnknown;
    std::vector<TMount> all;
    const TMount* m = VolumeOf(letter, all);
    if (!m) return drvNoDrive;
    if (IsNetworkFs(m->type)) return drvNetwork;
    if (m->type == "iso9660" || m->type == "udf") return drvCDROM;
    if (m->type == "tmpfs" || m->type == "ramfs") return drvRAM;
    if (m->source.compare(0, 5, "/dev/") == 0 && IsRemovableDevice(m->source)) return drvRemovable;
    return drvFixed;
}

bool GetDriveInfo(char letter, TDriveInfo& info) {
    info = TDriveInfo{};
    std::vector<TMount> all;
    const TMount* m = VolumeOf(letter, all);
    struct statvfs sv {};
    if (!m || statvfs(m->point.c_str(), &sv) != 0) {
        // errno is used only when statvfs was really called; without a volume there is no system
        // error to translate.
        SetLastError(m ? OSErrorFromErrno(errno) : ERROR_PATH_NOT_FOUND);
        ShowLastError();
        return false;
    }
    if (HourglassHook) HourglassHook(true);
    info.Drive = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    info.DriveType = GetDriveTypeEx(info.Drive);
    info.DriveTypeName = DriveTypeNames[info.DriveType];
    info.FileSystem = FromOSPath(m->type);
    info.VolumeName = m->source.compare(0, 5, "/dev/") == 0 ? VolumeLabel(m->source) : AnsiString();
    if (info.VolumeName.empty() && info.Drive == 'C') info.VolumeName = "Local Disk";
    // The serial number is made of the low 32 bits of the file system id, padded to 8 hex digits:
    // 1A2B3C4D becomes "1A2B-3C4D".
    const AnsiString serial = IntToHex(static_cast<Int64>(sv.f_fsid & 0xFFFFFFFFu), 8);
    info.SerialNumber = serial.substr(0, 4) + "-" + serial.substr(4);
    info.MaxFileNameLen = static_cast<DWord>(sv.f_namemax);
    const std::string& t = m->type;
    // Case sensitivity is judged by the file system's name alone, not by testing the volume.
    const bool fat =
        t == "vfat" || t == "exfat" || t == "msdos" || t == "ntfs" || t == "ntfs3" || t == "fuseblk";
    info.CasePreserved = true;
    info.CaseSensitive = !fat;
    info.Unicode = true;
    info.ACL = t == "ext4" || t == "ext3" || t == "xfs" || t == "btrfs" || t == "ntfs3";
    info.FileCompression = t == "btrfs";
    info.Compressed = false;
    info.TotalSize = static_cast<Int64>(sv.f_blocks) * static_cast<Int64>(sv.f_frsize);
    // f_bavail leaves out the blocks reserved for the system, while the used size is worked out
    // from f_bfree, which includes them. With 1000 blocks of 4096 bytes, 200 free and 150
    // available, the total is 4096000, free 614400 and used 3276800; the missing 204800 are the 50
    // reserved blocks.
    info.FreeSize = static_cast<Int64>(sv.f_bavail) * static_cast<Int64>(sv.f_frsize);
    info.UsedSize = info.TotalSize - static_cast<Int64>(sv.f_bfree) * static_cast<Int64>(sv.f_frsize);
    info.TotalSizeStr = Thousands(info.TotalSize);
    info.FreeSizeStr = Thousands(info.FreeSize);
    info.UsedSizeStr = Thousands(info.UsedSize);
    if (HourglassHook) HourglassHook(false);
    return true;
}
