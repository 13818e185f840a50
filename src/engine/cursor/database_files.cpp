/*
 * Decides whether a file name leads to a database's file or to one registered as the engine's own,
 * and raises an access error if asked to refuse it. A name is first resolved to one canonical
 * path, so links and differences in case cannot hide the target. That path is checked against the
 * registered files, then by its name, then by its folder. The register is shared by the whole
 * process under one mutex.
 */
#include "engine/cursor/database_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/table_journal.h"
#include "engine/storage/table_switch.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

std::mutex gOwnFilesLock;
// Holds canonical paths converted by FromOSPath, the same form IsFileOfDatabase compares with;
// read and changed only under gOwnFilesLock.
std::vector<AnsiString> gOwnFiles;

// Symbolic links followed one by one at most this often (a loop of links names no file).
constexpr int kMaxLinks = 16;

// The absolute operating-system path of the file: its folder with every link followed, and the file itself
// followed too when it is a link, also one that points to a file not made yet. Empty when the folder does
// not exist (nothing can be written there).
std::string Canonical(const std::string& path, int links = 0) {
    char buffer[PATH_MAX];
    // Succeeds when the whole path exists, with all links followed. The rest handles a file not
    // made yet.
    if (::realpath(path.c_str(), buffer))
        return buffer;
    const std::size_t slash = path.find_last_of('/');
    // "/data/a.dat" splits into "/data" and "a.dat", "/a.dat" into "/" and "a.dat", and a bare
    // "a.dat" lies in ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !::realpath(folder.c_str(), buffer))
        return "";
    // Copied out because readlink below writes into the same buffer.
    const std::string resolvedFolder = buffer;
    const std::string joined = resolvedFolder == "/" ? "/" + name : resolvedFolder + "/" + name;
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and fail on the absent target, making
    // the link look like a free name.
    if (::lstat(joined.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return joined;
    // A link whose target does not exist yet: creating the file would make the target.
    if (links >= kMaxLinks)
        return "";
    const ssize_t length = ::readlink(joined.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return "";
    // readlink adds no terminating zero, so the length has to bound the string.
    const std::string target(buffer, std::size_t(length));
    // A relative target counts from the link's folder: a link in "/data" to "../b/y" continues as
    // "/data/../b/y", which the next round resolves.
    return Canonical(target[0] == '/' ? target : resolvedFolder + "/" + target, links + 1);
}

// An empty result covers both a failed lookup and a path that cannot be resolved.
std::string CanonicalOf(const AnsiString& fileName) {
    const AnsiString found = FindFileCaseInsensitive(fileName);
    return found.empty() ? std::string() : Canonical(ToOSPath(found));
}

} // namespace

// Judges the bare name without its folder and ignores case, so a match alone does not prove that
// the file belongs to a database.
bool IsDatabaseFileName(const TDataEngine& engine, const AnsiString& name) {
    const AnsiString& lock = engine.LockFileName;
    // The lock file, and the private names it is first written under.
    if (!lock.empty() && (SameText(name, lock) || (name.size() > lock.size() + 1 &&
                                                   SameText(name.substr(0, lock.size() + 1), lock + "."))))
        return true;
    const AnsiString extension = ExtractFileExt(name);
    if (extension.empty())
        return false;
    // Read from the engine on each call, so changed extension settings take effect at once.
    std::vector<AnsiString> extensions = {engine.TableDataExtension,        engine.TableIndexExtension,
                                          engine.TableBlobExtension,        engine.TableDataBackupExtension,
                                          engine.TableIndexBackupExtension, engine.TableBlobBackupExtension,
                                          engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension,
                                          engine.TableBlobUpgradeExtension, engine.TableDataTempExtension,
                                          engine.TableIndexTempExtension,   engine.TableBlobTempExtension,
                                          TableJournalExtension};
    const std::vector<AnsiString> switching = TableSwitchExtensions();
    extensions.insert(extensions.end(), switching.begin(), switching.end());
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const AnsiString& candidate) { return !candidate.empty() && SameText(extension, candidate); });
}

bool IsFileOfDatabase(const TDataDirectory& database, const AnsiString& fileName) {
    const std::string target = CanonicalOf(fileName);
    if (target.empty())
        return false;
    const AnsiString targetName = FromOSPath(target);
    {
        // Registered files match by full path whatever their extension, so this comes before the
        // name test. The block ends the lock before the file system is consulted again.
        std::lock_guard<std::mutex> guard(gOwnFilesLock);
        for (const AnsiString& own : gOwnFiles)
            if (SameText(own, targetName))
                return true;
    }
    const TDataEngine& engine = database.Session().Engine();
    // A canonical path is absolute, so a slash is always found.
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    if (!IsDatabaseFileName(engine, FromOSPath(target.substr(slash + 1))))
        return false;
    // An in-memory database has no folder to compare, so only the lock file test below remains for
    // it.
    if (!database.GetInMemory() && !Trim(database.Path()).empty()) {
        const std::string own = CanonicalOf(database.Path());
        if (!own.empty() && SameText(FromOSPath(own), FromOSPath(folder)))
            return true;
    }
    // Another database's folder is recognized by its lock file. A table-like name in a folder
    // without one is therefore not refused.
    return FileExists(FindFileCaseInsensitive(FromOSPath(folder == "/" ? folder : folder + "/") + engine.LockFileName));
}

// Returns quietly for other files, so it must be called before the file is touched.
void RefuseFileOfDatabase(const TDataDirectory& database, const AnsiString& fileName) {
    if (IsFileOfDatabase(database, fileName))
        database.Session().Engine().RaiseError(VANTOR_OSEACCES, "", "", database.GetProperDataDirectoryName(),
                                               fileName);
}

void RegisterOwnFile(const AnsiString& fileName) {
    // Resolved before the lock is taken, so slow file access does not hold up other threads.
    const std::string path = CanonicalOf(fileName);
    if (path.empty())
        return;
    std::lock_guard<std::mutex> guard(gOwnFilesLock);
    // Duplicates are kept: a file registered twice stays listed until it has been unregistered
    // twice.
    gOwnFiles.push_back(FromOSPath(path));
}

// The name must resolve to the same path as at registration; if nothing matches, the list stays as
// it is.
void UnregisterOwnFile(const AnsiString& fileName) {
    const std::string path = CanonicalOf(fileName);
    std::lock_guard<std::mutex> guard(gOwnFilesLock);
    auto it = std::find_if(gOwnFiles.begin(), gOwnFiles.end(),
                           [&](const AnsiString& own) { return SameText(own, FromOSPath(path)); });
    if (it != gOwnFiles.end())
        gOwnFiles.erase(it);
}
