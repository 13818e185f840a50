// The version information of program files. A Linux program file carries no version block, so this
// program's own file answers with the values of this build and every other file with none.

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "foundation/cc.h"
#include "platform/rtl/sysutils.h"

#ifndef TARVELIX_VERSION
#define TARVELIX_VERSION "4.2.0.0"
#endif

namespace {

// Compares device and inode instead of names, so a link or another path to the same file matches
// too. A file that stat cannot reach, or an empty name, gives false.
bool SameFile(const AnsiString& a, const AnsiString& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

AnsiString BuildVersion() {
    return TARVELIX_VERSION;
}

AnsiString RunningProgramFile() {
    char path[4096];
    // readlink writes no closing zero, so the text is made from the length n. A failure gives an
    // empty text.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? AnsiString(path, static_cast<std::size_t>(n)) : AnsiString();
}

void TAppVerInfo::Read(const AnsiString& fileName) {
    struct stat st {};
    if (fileName.empty() || stat(fileName.c_str(), &st) != 0) {
        CompanyName = LegalCopyright = LegalTrademarks = ProductName = ProductVersion = FileVersion =
            FileDescription = InternalName = OriginalFilename = Comments = Languages = "File not found";
        return;
    }
    // For another file the fields keep what they held before, so they are empty only in a fresh
    // object.
    if (!SameFile(fileName, RunningProgramFile())) return;
    Languages = "English (United Kingdom)";
    CompanyName = "Tarvelix";
    ProductName = "Tarvelix";
    ProductVersion = BuildVersion();
    FileVersion = BuildVersion();
    FileDescription = "Tarvelix driving school diary";
    const AnsiString exe = RunningProgramFile();
    // Without a "/" find_last_of gives npos, and adding 1 wraps it to 0, which takes the whole
    // text.
    OriginalFilename = exe.substr(exe.find_last_of('/') + 1);
    InternalName = OriginalFilename;
    // Has to come after FileVersion is set, since ShortVersion is made from it.
    FileVerToProductVer();
}

void TAppVerInfo::FileVerToProductVer() {
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    while (start <= FileVersion.size()) {
        std::size_t dot = FileVersion.find('.', start);
        if (dot == AnsiString::npos) dot = FileVersion.size();
        // Nothing is stored for two adjacent dots, so 4..2.0 gives 4.2.
        if (dot > start) parts.push_back(FileVersion.substr(start, dot - start));
        start = dot + 1;
    }
    ShortVersion.clear();
    if (!parts.empty()) ShortVersion = parts[0];
    if (parts.size() > 1) ShortVersion += "." + parts[1];
}
