// Operating-system wrappers: the registry file, names and folders, environment strings, the system
// report, unique component names, resources, sounds and the desktop's opener.

#include "foundation/fn_system.h"

#include <spawn.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/fn_folders.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"

// Gives the program its view of the machine: registry values kept in an ini file, names and
// folders, environment text, a system report, resources, sounds and the starting of other
// programs. The registry functions turn root and key into one section name with RegSection, then
// load registry.ini, and the changing ones write it back. What belongs to the UI layer goes
// through hooks, which are tested before each call, so the code also runs while they are empty.
// Several functions report a failure by setting the last-error code and building a coded text from
// it. RunProgram and the default opener behind DoShellExecute both end in Spawn, which does not
// wait for the program.
extern char** environ;

std::function<void()> ProcessMessagesHook;
// Answers true when the sound was played; on false PlayResWav falls back to BeepHook.
std::function<bool(const AnsiString&)> PlaySoundHook;
std::function<void()> BeepHook;
// Fills the second argument and answers true when the resource exists.
std::function<bool(const AnsiString&, AnsiString&)> ResourceHook;
std::function<bool(int, AnsiString&)> ResourceStringHook;
std::function<void(bool)> HourglassHook;
// Takes the verb and the target; 0 means opened, other results are read as the codes of
// ShellErrorText.
std::function<int(const AnsiString&, const AnsiString&)> ShellOpenHook;

// Under this key ReadReg answers with the desktop's own folders when registry.ini holds no value.
const char* const ShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

void ProcessMessages() {
    if (ProcessMessagesHook) ProcessMessagesHook();
}

// ---------------------------------------------------------------------------------------------------
// Registry

namespace {

AnsiString RegistryFile() {
    // Appended without a separator, so ProgramHome() has to end with one.
    return ProgramHome() + "registry.ini";
}

// Sections are "<root in hex>\<key>" with the key's separators as '\' and no separator at either end.
AnsiString RegSection(HKEY root, const AnsiString& key) {
    // Every spelling of a key must give the same section, or a value written one way would not be
    // found another way: "/Software/App/" and "Software\App" both end as "Software\App".
    AnsiString k = StringReplace(key, "/", "\\", rfReplaceAll);
    while (!k.empty() && k.front() == '\\')
        k.erase(0, 1);
    while (!k.empty() && k.back() == '\\')
        k.pop_back();
    // The root leads the name so that equal keys under two roots stay apart.
    return IntToHex(static_cast<Int64>(root), 8) + "\\" + k;
}

// The value of an XDG user folder ("DESKTOP") from user-dirs.dirs, else $HOME/<fallback>.
AnsiString XdgUserDir(const AnsiString& name, const AnsiString& fallback) {
    const char* home = std::getenv("HOME");
    const std::string homeDir = home ? home : "";
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset.
    const std::string cfgDir = cfg && *cfg ? std::string(cfg) : homeDir + "/.config";
    // A missing file needs no test: the first getline fails and the fallback below is used.
    std::ifstream in(cfgDir + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_" + name + "_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME as /home/u, the value "$HOME/Bilder" becomes /home/u/Bilder; absolute values
        // pass unchanged.
        if (value.compare(0, 5, "$HOME") == 0) value = homeDir + value.substr(5);
        return FromOSPath(value);
    }
    return FromOSPath(homeDir + "/" + fallback);
}

// The current user's shell folders on this desktop.
AnsiString XdgShellFolder(const AnsiString& name) {
    if (SameText(name, "Desktop")) return XdgUserDir("DESKTOP", "Desktop");
    if (SameText(name, "Personal")) return XdgUserDir("DOCUMENTS", "Documents");
    if (SameText(name, "My Pictures")) return XdgUserDir("PICTURES", "Pictures");
    if (SameText(name, "My Music")) return XdgUserDir("MUSIC", "Music");
    if (SameText(name, "My Video")) return XdgUserDir("VIDEOS", "Videos");
    // Both names lead to the folder of the user's application entries, the nearest thing to a
    // start menu here.
    if (SameText(name, "Programs") || SameText(name, "Start Menu")) {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data && *data) return FromOSPath(std::string(data) + "/applications");
        const char* home = std::getenv("HOME");
        return FromOSPath(std::string(home ? home : "") + "/.local/share/applications");
    }
    // Other value names have no counterpart; ReadReg then answers empty, as for a missing value.
    return "";
}

// The registry functions report by their result, so a failed write becomes false here instead of
// an exception.
bool SaveRegistry(TMemIniFile& ini) {
    try {
        ini.UpdateFile();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

AnsiString ReadReg(HKEY root, const AnsiString& key, const AnsiString& name) {
    const AnsiString section = RegSection(root, key);
    if (FileExists(RegistryFile())) {
        TMemIniFile ini(RegistryFile());
        // Asks for existence rather than for a non-empty text, so a value stored as empty still
        // wins over the desktop folder below.
        if (ini.ValueExists(section, name)) return ini.ReadString(section, name, "");
    }
    // Both sides go through RegSection and SameText, so other slashes or letter case in the key
    // still match.
    if (root == HKEY_CURRENT_USER && SameText(section, RegSection(root, ShellFoldersKey)))
        return XdgShellFolder(name);
    return "";
}

bool WriteReg(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value) {
    // The whole file is loaded, one value changed and everything written back; a change another
    // process saves in between is overwritten.
    TMemIniFile ini(RegistryFile());
    ini.WriteString(RegSection(root, key), name, value);
    return SaveRegistry(ini);
}

bool DelRegName(HKEY root, const AnsiString& key, const AnsiString& name) {
    if (!FileExists(RegistryFile())) return false;
    TMemIniFile ini(RegistryFile());
    const AnsiString section = RegSection(root, key);
    // An absent value answers false and the file is not rewritten.
    if (!ini.ValueExists(section, name)) return false;
    ini.DeleteKey(section, name);
    return SaveRegistry(ini);
}

bool DeleteReg(HKEY root, const AnsiString& key) {
    if (!FileExists(RegistryFile())) return false;
    TMemIniFile ini(RegistryFile());
    const AnsiString section = RegSection(root, key);
    TStringList sections;
    // The names are copied to a list first, so erasing sections does not disturb the loop.
    ini.ReadSections(sections);
    bool found = false;
    for (int i = 0; i < sections.Count(); ++i) {
        const AnsiString s = sections[i];
        // Takes the key and its subkeys. The added backslash keeps neighbours out: "Software\App"
        // also removes "Software\App\Recent" but leaves "Software\App2".
        if (SameText(s, section) || SameText(s.substr(0, section.size() + 1), section + "\\")) {
            ini.EraseSection(s);
            found = true;
        }
    }
    // When nothing matched, the file is not written and the answer is false.
    return found && SaveRegistry(ini);
}

// ---------------------------------------------------------------------------------------------------
// Names and folders

namespace {

// Uses the last-error code as it stands, so callers have to set it first.
AnsiString SysErrorText(const AnsiString& code) {
    return FmtECode(code, GetLastErrorStr());
}

} // namespace

AnsiString ComputerName() {
    // The buffer is zeroed and its last byte withheld from gethostname, so the text ends with a
    // null even if the name was cut.
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) {
        SetLastError(OSErrorFromErrno(errno));
        // The error text is returned in place of the name; callers get no separate sign of
        // failure.
        return SysErrorText("FN-2201");
    }
    // Cut to 15 characters: "workstation-accounts" becomes "workstation-acc".
    return FromOSPath(buf).substr(0, 15);
}

AnsiString UserName() {
    std::string name = AccountName();
    if (name.empty()) {
        // The USER variable is asked only when the account lookup gives nothing.
        const char* env = std::getenv("USER");
        name = env ? env : "";
    }
    if (name.empty()) {
        // No system call has left an error code here, so one is set for the text.
        SetLastError(ERROR_INVALID_FUNCTION);
        return SysErrorText("FN-2202");
    }
    return FromOSPath(name).substr(0, 260);
}

namespace {

// On failure dir receives the error text, not a path, so callers must test the result before using
// it as a folder.
bool FixedDir(const AnsiString& path, const AnsiString& code, AnsiString& dir) {
    if (DirectoryExists(path)) {
        dir = path;
        return true;
    }
    SetLastError(ERROR_PATH_NOT_FOUND);
    dir = SysErrorText(code);
    return false;
}

} // namespace

bool SystemDir(AnsiString& dir) {
    return FixedDir("/usr/bin", "FN-2203", dir);
}
bool WindowsDir(AnsiString& dir) {
    return FixedDir("/etc", "FN-2204", dir);
}

// Unlike SystemDir and WindowsDir, a failure still leaves a usable folder in dir, the program
// home; the error text goes to LastJixError.
bool CurrentDir(AnsiString& dir) {
    dir = GetCurrentDir();
    if (!dir.empty()) return true;
    LastJixError = SysErrorText("FN-2205");
    dir = ProgramHome();
    return false;
}

// Same contract as CurrentDir. The folder is tested for existence, since the name alone does not
// prove there is one.
bool TempPath(AnsiString& dir) {
    dir = GetTempPath();
    if (DirectoryExists(dir)) return true;
    SetLastError(ERROR_PATH_NOT_FOUND);
    LastJixError = SysErrorText("FN-2206");
    dir = ProgramHome();
    return false;
}

bool GetEnviron(const AnsiString& text, AnsiString& result) {
    constexpr std::size_t limit = 8192;
    AnsiString out;
    std::size_t i = 0;
    // Copies plain text and replaces each %NAME%. With HOME as /home/u, "%HOME%/a%b" gives
    // "/home/u/a%b": the last '%' has no partner and stays.
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == AnsiString::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const std::size_t close = text.find('%', open + 1);
        if (close == AnsiString::npos) {
            out += text.substr(open);
            break;
        }
        const AnsiString name = text.substr(open + 1, close - open - 1);
        // An empty name is not looked up, so "%%" comes out unchanged.
        const char* value = name.empty() ? nullptr : std::getenv(ToOSPath(name).c_str());
        if (value) {
            out += FromOSPath(value);
            i = close + 1;
        } else {
            // An unknown name stays as written; its closing '%' may open the next name.
            out += text.substr(open, close - open);
            // Stays ahead of the opening '%', so the loop still moves forward.
            i = close;
        }
    }
    // The limit is tested on the expanded text. On failure the result holds the message, not a
    // partial expansion.
    if (out.size() >= limit) {
        result = "Buffer is too small";
        return false;
    }
    result = out;
    return true;
}

AnsiString WindowsVersion() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        // The prefix is 12 characters long, the same count that the next step cuts off.
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return FromOSPath(v);
    }
    // Reached when the file is missing or has no PRETTY_NAME line; the answer is then the kernel
    // name and release.
    utsname u{};
    if (uname(&u) != 0) {
        SetLastError(OSErrorFromErrno(errno));
        return SysErrorText("FN-2210");
    }
    return FromOSPath(std::string(u.sysname) + " " + u.release);
}

AnsiString GetDotNET_Ver() {
    // Newest first, because the first one found in the registry file is the answer.
    static const char* const versions[][2] = {{"v2.0", "50727"}, {"v1.1", "4322"}, {"v1.0", "3705"}};
    if (!FileExists(RegistryFile())) return "";
    TMemIniFile ini(RegistryFile());
    for (const auto& v : versions) {
        const AnsiString key = AnsiString("SOFTWARE\\Microsoft\\.NETFramework\\policy\\") + v[0];
        // The + 1 skips the leading "v": "v2.0" is returned as "2.0".
        if (ini.ValueExists(RegSection(HKEY_LOCAL_MACHINE, key), v[1])) return AnsiString(v[0] + 1);
    }
    return "";
}

namespace {

AnsiString Thousands(Int64 n) {
    // The n format takes a floating-point value, hence the cast; byte counts stay exact up to 2 to
    // the power 53.
    return Format("%.0n", {static_cast<double>(n)});
}
AnsiString Flag(bool b) {
    return b ? "1" : "0";
}

AnsiString EnvOr(const char* name, const AnsiString& fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty is returned as empty; the fallback is for unset ones only.
    return v ? FromOSPath(v) : fallback;
}

} // namespace

// Appends to the given lines without clearing them. A part that cannot be read does not stop the
// report.
void GetComputerInfo(TStrings& lines) {
    lines.Add("System Info for computer: " + ComputerName());
    lines.Add("Local Time = " + DateTimeToStr(Now()));
    lines.Add("Windows    = " + WindowsVersion());

    TDriveInfo d;
    lines.Add("");
    lines.Add("[DriveInfo for C:]");
    // The drive is asked for its details only when ready; otherwise the section keeps just its
    // heading.
    if (IsDriveReady('C') && GetDriveInfo('C', d)) {
        lines.Add("DriveType     = " + d.DriveTypeName);
        lines.Add("FileSys       = " + d.FileSystem);
        lines.Add("Size          = " + d.TotalSizeStr);
        lines.Add("Free          = " + d.FreeSizeStr);
        lines.Add("Used          = " + d.UsedSizeStr);
        lines.Add("MaxFnameLen   = " + IntToStr(static_cast<Int64>(d.MaxFileNameLen)));
        lines.Add("CasePreserved = " + Flag(d.CasePreserved));
        lines.Add("CaseSensitive = " + Flag(d.CaseSensitive));
        lines.Add("Unicode       = " + Flag(d.Unicode));
        lines.Add("ACL           = " + Flag(d.ACL));
        lines.Add("Compression   = " + Flag(d.FileCompression));
        lines.Add("Compressed    = " + Flag(d.Compressed));
    }

    // Zeroed first, so that a failed call reports zeros instead of random memory.
    struct sysinfo si {};
    sysinfo(&si);
    // The kernel counts memory in units of mem_unit bytes; 0 is taken as 1.
    const Int64 unit = si.mem_unit ? si.mem_unit : 1;
    const Int64 total = static_cast<Int64>(si.totalram) * unit;
    const Int64 avail = static_cast<Int64>(si.freeram + si.bufferram) * unit;
    lines.Add("");
    lines.Add("[GlobalMemoryStatus]");
    // Multiplies before dividing to keep the percentage in integers: 8000 in total with 2000
    // available gives 600000 / 8000 = 75. A total of 0 would divide by zero.
    lines.Add("MemoryLoad    = " + IntToStr(total > 0 ? (total - avail) * 100 / total : 0));
    lines.Add("TotalPhys     = " + Thousands(total));
    lines.Add("AvailPhys     = " + Thousands(avail));
    lines.Add("TotalPageFile = " + Thousands(static_cast<Int64>(si.totalswap) * unit));
    lines.Add("AvailPageFile = " + Thousands(static_cast<Int64>(si.freeswap) * unit));
    // The virtual figures are physical memory plus swap.
    lines.Add("TotalVirtual  = " + Thousands(total + static_cast<Int64>(si.totalswap) * unit));
    lines.Add("AvailVirtual  = " + Thousands(avail + static_cast<Int64>(si.freeswap) * unit));

    utsname u{};
    uname(&u);
    const AnsiString cpus = IntToStr(static_cast<Int64>(sysconf(_SC_NPROCESSORS_ONLN)));
    const AnsiString arch = FromOSPath(u.machine);
    lines.Add("");
    lines.Add("[PROCESSOR]");
    // An environment variable, where set, goes before the measured value.
    lines.Add("NUMBER       = " + EnvOr("NUMBER_OF_PROCESSORS", cpus));
    lines.Add("ARCHITECTURE = " + EnvOr("PROCESSOR_ARCHITECTURE", arch));
    lines.Add("IDENTIFIER   = " + EnvOr("PROCESSOR_IDENTIFIER", arch));
    lines.Add("LEVEL        = " + EnvOr("PROCESSOR_LEVEL", ""));
    lines.Add("REVISION     = " + EnvOr("PROCESSOR_REVISION", ""));

    const long page = sysconf(_SC_PAGESIZE);
    lines.Add("");
    lines.Add("[GetSystemInfo]");
    lines.Add("ProcessorArchitecture = " + arch);
    lines.Add("PageSize              = " + Thousands(page));
    lines.Add("MinApplicationAddress = " + IntToHex(static_cast<Int64>(page), 8));
    lines.Add("MaxApplicationAddress = " + IntToHex(static_cast<Int64>(0x7FFFFFFF), 8));
    // One bit for each online processor: 4 processors give (1 << 4) - 1, shown as 0000000F. The
    // cap of 31 keeps the mask within eight hex digits, 7FFFFFFF at most.
    lines.Add(
        "ActiveProcessorMask   = " +
        IntToHex(static_cast<Int64>((UInt64(1) << std::min<long>(31, sysconf(_SC_NPROCESSORS_ONLN))) - 1),
                 8));
    lines.Add("NumberOfProcessors    = " + cpus);
    lines.Add("ProcessorType         = " + arch);
    lines.Add("AllocationGranularity = " + IntToStr(static_cast<Int64>(page)));
    lines.Add("ProcessorLevel        = ");
    lines.Add("ProcessorRevision     = ");

    AnsiString dir;
    lines.Add("");
    lines.Add("[Environment]");
    lines.Add("OS         = " + EnvOr("OS", FromOSPath(u.sysname)));
    lines.Add("SysDrive   = " + EnvOr("SystemDrive", "/"));
    // The results of these four calls are ignored on purpose of the report: dir holds a folder or
    // an error text, and either is worth printing.
    SystemDir(dir);
    lines.Add("SystemDir  = " + dir);
    WindowsDir(dir);
    lines.Add("WindowsDir = " + dir);
    CurrentDir(dir);
    lines.Add("CurrentDir = " + dir);
    TempPath(dir);
    lines.Add("TempPath   = " + dir);

    lines.Add("[PATH]");
    const AnsiString path = EnvOr("PATH", "");
    std::size_t start = 0;
    // For "/usr/bin:/bin" start goes 0, 9, 14 and passes the size of 13. The <= lets a trailing
    // separator give a last empty line; an empty PATH gives none.
    while (start <= path.size() && !path.empty()) {
        std::size_t end = path.find_first_of(":;", start);
        if (end == AnsiString::npos) end = path.size();
        lines.Add(path.substr(start, end - start));
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------------
// Components and resources

AnsiString GetUniqueName(const TComponent* owner, const AnsiString& base) {
    // The counter is 64 bits wide so that it can step past INT_MAX and end the loop.
    for (Int64 n = 1; n <= INT_MAX; ++n) {
        const AnsiString name = base + IntToStr(n);
        // The lowest free number wins, so gaps are filled: with Edit1 and Edit3 present, "Edit"
        // gives Edit2. Without an owner the first name is taken.
        if (!owner || !owner->FindComponent(name)) return name;
    }
    return "";
}

AnsiString GetRcDataAsString(const AnsiString& name) {
    AnsiString bytes;
    // A missing resource and an empty one look the same to the caller.
    if (ResourceHook && ResourceHook(name, bytes)) return bytes;
    return "";
}

namespace {
std::map<int, AnsiString>& ResStrings() {
    // Created on the first call, so texts can be registered during static initialisation of other
    // units, whatever their order.
    static std::map<int, AnsiString> strings;
    return strings;
}
} // namespace

void AddResString(int id, const AnsiString& text) {
    // A second text under the same id replaces the first.
    ResStrings()[id] = text;
}

AnsiString LoadResString(int id) {
    // Registered texts go before the hook.
    if (auto it = ResStrings().find(id); it != ResStrings().end()) return it->second;
    AnsiString text;
    // The hook may have written something before answering false, so the text is cleared.
    if (ResourceStringHook && !ResourceStringHook(id, text)) text.clear();
    return text;
}

AnsiString FmtRcStr(int id, int arg) {
    // The loaded text is the format string, so its placeholder must fit an integer.
    return Format(LoadResString(id), {arg});
}

AnsiString FmtRcStr(int id, const AnsiString& arg) {
    return Format(LoadResString(id), {arg});
}

AnsiString ResWavName(TResWav wav) {
    // Indexed by the enum value, so the order must follow TResWav from wavNone to wavSIFI; a new
    // sound needs its name at the same position.
    static const char* const names[] = {"",         "WAV_ASTERISK", "WAV_WARNING", "WAV_ERROR",
                                        "WAV_NEW",  "WAV_DELETE",   "WAV_DONE",    "WAV_RECV",
                                        "WAV_SEND", "WAV_REMIND",   "WAV_SIFI"};
    const int i = static_cast<int>(wav);
    return i >= 0 && i <= static_cast<int>(wavSIFI) ? names[i] : "";
}

void PlayResWav(TResWav wav) {
    // Nothing is heard, not even the beep, while the user's PlaySound option is off.
    if (wav == wavNone || !GetAPLO(PlaySound)) return;
    if (PlaySoundHook && PlaySoundHook(ResWavName(wav))) return;
    if (BeepHook) BeepHook();
}

// ---------------------------------------------------------------------------------------------------
// Shell

namespace {

// Starts a program without waiting for it; a detached thread collects its exit so no zombie remains.
// Answers 0 or the errno value of a program that could not be started.
int Spawn(std::vector<std::string> argv) {
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay unchanged until the program is
    // started.
    for (auto& a : argv)
        args.push_back(a.data());
    // The argument array has to end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for a bare program name, and returns the error number itself instead of
    // setting errno.
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) return rc;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
}

int DefaultShellOpen(const AnsiString& verb, const AnsiString& target) {
    // Addresses skip the file checks below and go to the opener as written.
    const bool isAddress = Pos("://", target) > 0 || SameText(target.substr(0, 7), "mailto:");
    AnsiString what = target;
    if (!isAddress) {
        if (!FileExists(target) && !DirectoryExists(target)) {
            // Tells a missing file from a missing folder: 2 when the folder exists or the name has
            // none, otherwise 3.
            return DirectoryExists(ExtractFilePath(StringReplace(target, "\\", "/", rfReplaceAll))) ||
                           ExtractFilePath(target).empty()
                       ? 2
                       : 3;
        }
        // The opener cannot mark a file in a folder, so the folder that holds it is opened.
        if (verb == "select") what = ExtractFilePath(StringReplace(target, "\\", "/", rfReplaceAll));
    }
    // Only the start is reported; a failure inside xdg-open afterwards is not seen here.
    const int rc = Spawn({"xdg-open", isAddress ? std::string(what) : ToOSPath(what)});
    if (rc == 0) return 0;
    // The target was checked above, so ENOENT means that xdg-open itself is missing: nothing here
    // can open the target.
    return rc == ENOENT ? 31 : (rc == EACCES ? 5 : 31);
}

AnsiString ShellErrorText(int code) {
    // DefaultShellOpen gives only 2, 3, 5 and 31; other codes can come from ShellOpenHook.
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Path not found";
    case 5:
        return "Access Denied";
    case 26:
        return "A sharing violation occurred";
    case 27:
    case 31:
        return "There is no application associated with the given filename extension";
    default:
        return "ShellExecute Error: " + IntToStr(code);
    }
}

} // namespace

bool IsAddressWithoutHost(const AnsiString& address) {
    const size_t scheme = address.find("://");
    // Without a scheme the text is a file name or a mailto address, for which the question does
    // not arise.
    if (scheme == AnsiString::npos || scheme == 0) return false;
    for (size_t i = 0; i < scheme; ++i) {
        const char c = address[i];
        const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '-' || c == '.';
        if (!schemeChar) return false;
    }
    // A file address names no host ("file:///home/...").
    if (SameText(address.substr(0, scheme), "file")) return false;
    // The host runs to the first "/", "?" or "#"; a user name before "@" and a port after ":" are no host.
    AnsiString host = address.substr(scheme + 3);
    // Without any of these characters the find gives npos and the whole rest is kept.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t at = host.rfind('@'); at != AnsiString::npos) host.erase(0, at + 1);
    // Colons inside brackets belong to an IPv6 host such as "[::1]", so a bracketed host is left
    // alone.
    if (const size_t colon = host.rfind(':'); colon != AnsiString::npos && host.find(']') == AnsiString::npos)
        host.erase(colon);
    return Trim(host).empty();
}

bool DoShellExecute(TShellExecuteOp op, const AnsiString& fileName) {
    if (IsAddressWithoutHost(fileName)) {
        Exclaim("This link cannot be opened: its web address is not set on this installation (the address has "
                "no host name).");
        return false;
    }
    static const char* const verbs[] = {"open", "print", "explore", "select"};
    const int i = static_cast<int>(op);
    const AnsiString verb = i >= 0 && i <= 3 ? verbs[i] : "open";
    // An installed hook replaces the default opener entirely.
    const int code = ShellOpenHook ? ShellOpenHook(verb, fileName) : DefaultShellOpen(verb, fileName);
    if (code == 0) return true;
    const bool isAddress = Pos("://", fileName) > 0 || SameText(fileName.substr(0, 7), "mailto:");
    if (isAddress && (code == 27 || code == 31)) {
        // Without a desktop browser the address is given to copy, not a file-type error.
        ErrorMsg("No web browser is set up on this computer.\r\rCopy this address into a browser:\r" + fileName);
        return false;
    }
    // The name as this system writes it.
    const AnsiString name = FromOSPath(ToOSPath(fileName));
    if ((code == 27 || code == 31) && !isAddress && (FileExists(fileName) || DirectoryExists(fileName))) {
        // The file is there (an export that worked, say): only nothing opens it. That is no error; the
        // user is told where it is.
        if (DirectoryExists(fileName) || op == seoExplore || op == seoSelect)
            Inform("No file manager was found on this computer to show this folder.\r\rThe " +
                   AnsiString(DirectoryExists(fileName) ? "folder" : "file") + " is here:\r" + name);
        else
            Inform("No program was found on this computer to open this file.\r\rThe file is here:\r" + name);
        return false;
    }
    // Reached by the remaining failures, such as a missing file or denied access.
    ErrorMsg(ShellErrorText(code) + "\r\rFile name:\r" + name);
    return false;
}

namespace {

// Splits parameters at blanks outside double quotes; the quotes themselves are dropped.
std::vector<std::string> SplitParams(const AnsiString& params) {
    std::vector<std::string> out;
    std::string cur;
    // any marks a begun parameter even while it has no characters, so "" yields an empty parameter
    // whereas several blanks in a row yield none.
    bool quoted = false, any = false;
    for (char c : params) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(ToOSPath(cur));
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // The last parameter has no blank after it; an unclosed quote runs to the end of the text.
    if (any) out.push_back(ToOSPath(cur));
    return out;
}

} // namespace

bool RunProgram(const AnsiString& program, const AnsiString& params) {
    // The program name comes first in the argument list, as started programs expect; it and the
    // parameters are each cut to 259 characters.
    std::vector<std::string> argv{ToOSPath(program.substr(0, 259))};
    for (auto& p : SplitParams(params.substr(0, 259)))
        argv.push_back(p);
    const int rc = Spawn(std::move(argv));
    if (rc != 0) {
        // Spawn returns an errno value, which ShowLastError can show only once it is set as the
        // last error.
        SetLastError(OSErrorFromErrno(rc));
        ShowLastError();
        return false;
    }
    // Tells only that the program started, not how it ended.
    return true;
}

void DoAbort() {
    // The hourglass has to go first, because Abort leaves by an exception and nothing after it
    // runs.
    if (HourglassHook) HourglassHook(false);
    Abort();
}
