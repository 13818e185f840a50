/*
 * Works out the program's data folder, executable path and account name from the environment, the
 * system's user list and /proc, passing each path through FromOSPath before returning it.
 */
#include "platform/rtl/home.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

} // namespace

std::string AccountName() {
    static std::mutex guard;
    static uid_t cachedFor = uid_t(-1);
    static std::string cached;
    const uid_t user = ::geteuid();
    // Held across the lookup because getpwuid returns shared static storage, and until the result
    // is copied out. A failed lookup is cached too, as an empty name.
    std::lock_guard<std::mutex> lock(guard);
    if (user != cachedFor) {
        const passwd* pw = ::getpwuid(user);
        cached = pw && pw->pw_name ? pw->pw_name : "";
        cachedFor = user;
    }
    return cached;
}

AnsiString ProgramHome() {
    const char* env = std::getenv("TARVELIX_HOME");
    AnsiString home = env && *env ? FromOSPath(env) : FromOSPath(UserHomeFolder() + "/.local/share/Tarvelix");
    home = IncludeTrailingPathDelimiter(ExpandFileName(home));
    ForceDirectories(home);
    return home;
}

AnsiString ProgramFileName() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so its returned count sets the length.
    buf.resize(size_t(n));
    return FromOSPath(buf);
}

AnsiString ProgramDir() {
    return ExtractFilePath(ProgramFileName());
}
