// The folder tree, path builders and file-name routines.

#include "foundation/fn_paths.h"

#include <filesystem>

#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"

// These start empty. The builders below read PathDatabase, PathConfig, PathAudit and PathOutput on
// each call, so a new value shows in the next path built; while one is empty, Join yields a
// relative path.
AnsiString PathDatabase;
AnsiString CommonTables;
AnsiString PathConfig;
AnsiString PathAudit;
AnsiString PathBackup;
AnsiString PathSnapshot;
AnsiString PathOutput;

// Indexed by TTemplSetsCat, so the order must follow that enum. The names also form the settings
// keys and default folder names in ReadSetsFolder; renaming one loses the user's stored choice.
const std::array<const char*, 2> STemplSetsCat = {"Emails", "Pages"};
// Indexed by TBackupType; IsBackup puts these names into its messages.
const std::array<const char*, 3> BackupNames = {"Backup", "Snapshot", "Audit"};
const std::array<const char*, 7> DatabaseTypes = {
    "Unknown", "Backward compatibility", "VANTOR", "", "MySQL", "SQL Server", "Oracle"};

namespace {

// folder / name: a slash between them unless the folder ends with a separator.
AnsiString Join(const AnsiString& folder, const AnsiString& name) {
    // With an empty folder the name stays relative; a slash put before it would point at the root
    // of the file system.
    return folder.empty() ? name : AddSlash(folder) + name;
}

// Files and folders share one set of names on disk, so either kind makes a name taken.
bool NameExists(const AnsiString& name) {
    return FileExists(name) || DirectoryExists(name);
}

// "%s%d.%s" or "%s %d.%s"; a name without an extension gets no point.
AnsiString Numbered(const AnsiString& base, const AnsiString& gap, int n, const AnsiString& ext) {
    return base + gap + IntToStr(n) + (ext.empty() ? AnsiString() : "." + ext);
}

bool IsValidNameChar(char c) {
    // The slash, backslash, colon, quotes and wildcards are left out, so MakeValidFilename
    // replaces them.
    static const AnsiString allowed = " !#$%&()+,-.;=@[]^_{}~\xA3";
    return IsCharAlphaNumeric(c) || allowed.find(c) != AnsiString::npos;
}

} // namespace

// ---- Builders ----

AnsiString MeFname(const AnsiString& name) {
    // The name is appended as it stands, so ProgramHome has to end with a separator.
    return ProgramHome() + name;
}
AnsiString DefPathDatabase() {
    return MeFname("Data");
}
AnsiString DefCommonTables() {
    return MeFname("Common Tables");
}
AnsiString GetLocalPath() {
    // The closing slash belongs to the result, because the DefPath functions and LogPath append to
    // it directly. The DefPath results themselves carry no closing slash.
    return MeFname("Common Files/");
}
AnsiString DefPathConfig() {
    return GetLocalPath() + "Configuration";
}
AnsiString DefPathAudit() {
    return GetLocalPath() + "Audit";
}
AnsiString DefPathBackup() {
    return GetLocalPath() + "Backups";
}
AnsiString DefPathSnapshot() {
    return GetLocalPath() + "Snapshots";
}
AnsiString DefPathOutput() {
    return GetLocalPath() + "Output";
}
AnsiString LogPath() {
    return GetLocalPath() + "Logs/";
}
AnsiString LogSchedulePath() {
    return LogPath() + "Schedule/";
}
AnsiString PathPickLists() {
    return Join(PathConfig, "Pick Lists/");
}
AnsiString PathChartView() {
    return Join(PathConfig, "Chart Views/");
}
AnsiString PathFilters() {
    return Join(PathConfig, "Filters/");
}
AnsiString PathSQL() {
    return Join(PathConfig, "SQL/");
}
AnsiString PathMailingList() {
    return Join(PathConfig, "Mailing List/");
}
AnsiString PathTemplates(const AnsiString& name) {
    // The name must come without a slash and must not be empty, or two slashes would stand
    // together.
    return Join(PathConfig, "Templates/") + name + "/";
}
AnsiString PathTemplHtml() {
    return PathTemplates("Html");
}
AnsiString PathTemplSet(const AnsiString& set) {
    return PathTemplHtml() + set + "/";
}
AnsiString PathTemplCss(const AnsiString& set) {
    return PathTemplSet(set) + "css/";
}
AnsiString PathTemplImages(const AnsiString& set) {
    return PathTemplSet(set) + "images/";
}
AnsiString PathTemplEmail() {
    // The set is read from the settings on each call, so a change made by WriteSetsFolder takes
    // effect at once.
    return PathTemplHtml() + ReadSetsFolder(templEmails) + "/";
}
AnsiString EmailCssName() {
    return PathTemplHtml() + ReadSetsFolder(templEmails) + "/css/Email.css";
}
AnsiString OutputTo(const AnsiString& name) {
    return Join(PathOutput, name) + "/";
}
AnsiString OutputEmailDrafts() {
    return OutputTo("Emails_Drafts");
}
AnsiString OutputEmailSent() {
    return OutputTo("Emails_Sent");
}
AnsiString OutputEmailOutlook() {
    return OutputTo("Emails_Outlook");
}
AnsiString OutputEmailOutlookEx() {
    return OutputTo("Emails_OutlookEx");
}
AnsiString ImageFieldPath(const AnsiString& folder) {
    // Join alone would turn an empty folder into the relative path "Images", so "no folder" is
    // answered as empty.
    return folder.empty() ? AnsiString() : Join(folder, "Images");
}
AnsiString AuditDbParent(const AnsiString& dbFolder) {
    // Just the last folder of the database path counts: with PathAudit "/a/Audit", the database
    // "/d/School/" gets "/a/Audit/School/".
    return Join(PathAudit, GetDbFold(dbFolder)) + "/";
}
AnsiString AuditTbPath(const AnsiString& dbFolder, const AnsiString& tableFile) {
    // Each table has a folder named after its file without the extension: "Pupils.db" of that
    // database gives "/a/Audit/School/Pupils/".
    return AuditDbParent(dbFolder) + RemoveFileExt(ExtractFile(tableFile)) + "/";
}
AnsiString NetPath(const AnsiString& folder) {
    return Join(folder, "Net/");
}
AnsiString NetPath_Inbox(const AnsiString& folder) {
    return NetPath(folder) + "Inbox/";
}
AnsiString NetPath_Inbox_Processed(const AnsiString& folder) {
    return NetPath(folder) + "InboxProcessed/";
}
AnsiString NetPath_Inbox_Pending(const AnsiString& folder) {
    return NetPath(folder) + "InboxPending/";
}
AnsiString NetPath_Outbox(const AnsiString& folder) {
    return NetPath(folder) + "Outbox/";
}
AnsiString NetPath_Outbox_Processed(const AnsiString& folder) {
    return NetPath(folder) + "OutboxProcessed/";
}
AnsiString NetPath_Outbox_Pending(const AnsiString& folder) {
    return NetPath(folder) + "OutboxPending/";
}
AnsiString NetPath_Changes(const AnsiString& folder) {
    return NetPath(folder) + "Changes/";
}
AnsiString BackStatusFileName(const AnsiString& folder) {
    return Join(folder, "BackupStatus.txt");
}
AnsiString MakeDbName(const AnsiString& name) {
    return Join(PathDatabase, name);
}

// ---- Template sets ----

AnsiString ReadSetsFolder(TTemplSetsCat cat) {
    const AnsiString name = STemplSetsCat[cat];
    const AnsiString def = name + " Set1";
    // For emails the key is "templEmails" and the default "Emails Set1". The default also answers
    // while no settings file object exists.
    return Lif ? Lif->rStr("user", "templ" + name, def) : def;
}

void WriteSetsFolder(TTemplSetsCat cat, const AnsiString& set) {
    // With no settings file object the choice is dropped silently.
    if (!Lif) return;
    // The key must be built exactly as in ReadSetsFolder, or the stored set is never found.
    Lif->wStr("user", AnsiString("templ") + STemplSetsCat[cat], set);
    Lif->UpdateFile();
}

// ---- Diary databases and backups ----

AnsiString GetDbFold(const AnsiString& path) {
    // The closing slash goes first; otherwise ExtractFile would find nothing after it.
    // "/d/School/" gives "School".
    return ExtractFile(DelSlash(path));
}

AnsiString GetDbData(const AnsiString& path) {
    // The parent folder keeps its closing separator: "/d/School/" gives "/d/".
    return ExtractPath(DelSlash(path));
}

// LastJixError is written on every outcome, and for a valid backup it holds the prompt to confirm
// the choice. Callers must therefore go by the result, not by whether the text is filled.
TIsBackup IsBackup(const AnsiString& folder, TBackupType kind) {
    if (folder.empty()) {
        LastJixError = FmtECode("DAT-020", "Path required");
        return ibPathEmpty;
    }
    bool mine = false;
    const AnsiString statusFile = BackStatusFileName(folder);
    if (FileExists(statusFile)) {
        TStringList lines;
        try {
            lines.LoadFromFile(statusFile);
        } catch (const Exception&) {
            // A status file that cannot be read counts as no match; clearing drops any lines
            // loaded before the failure.
            lines.Clear();
        }
        // The line for this kind may stand anywhere in the file, and letter case is ignored. The
        // search ends at the first match.
        for (int i = 0; i < lines.Count() && !mine; ++i)
            mine = AnsiSameText(lines[i], StatusLine1[kind]);
    }
    const AnsiString what = Global.ProductCaption + " " + BackupNames[kind];
    LastJixError = folder + (mine ? " \r\ris a valid " + what + "\rPlease click OK to select"
                                  : " \r\ris not a valid " + what);
    return mine ? ibMyBackup : ibNotMyBackup;
}

// Creates dest when needed but only names the backup folder inside it; creating that one is left
// to the caller. An empty result means failure, and the user has already been told.
AnsiString MakeBackupPath(const AnsiString& dest, const AnsiString& dbFolder) {
    if (dest.empty()) {
        Exclaim("SourcDestination directory required");
        return AnsiString();
    }
    if (!ForceDir(dest)) return AnsiString();
    // The clock is read once so that the date and the time added below belong to the same moment,
    // even around midnight.
    const TDateTime now = Now();
    const AnsiString name = GetDbFold(dbFolder);
    AnsiString path = Join(dest, (name.empty() ? AnsiString() : name + ".") + DateToISO(now));
    // A second backup on the same day gets the time added. The quoted points are literal text, and
    // nn stands for minutes.
    if (NameExists(path)) path += "@" + FormatDateTime("hh\".\"nn\".\"ss", now);
    return path;
}

// On success dest is a free folder name under PathDatabase, not yet created. Use dest only when
// the answer is true: if no free name is found, it is left holding the path already in use.
bool MakeRestoreDest(const AnsiString& backupFolder, AnsiString& dest, TBackupType kind) {
    if (backupFolder.empty()) {
        Exclaim("Source directory required");
        return false;
    }
    // IsBackup has left its reason in LastJixError, which is why that text can be shown directly.
    if (IsBackup(backupFolder, kind) != ibMyBackup) {
        Exclaim(LastJixError);
        return false;
    }
    dest = Join(PathDatabase, GetDbFold(backupFolder));
    if (!GetUniqueDirectory(dest)) {
        Exclaim(LastJixError);
        return false;
    }
    return true;
}

// ---- File names ----

AnsiString LinuxPath(const AnsiString& path) {
    // The two leading backslashes mark a network name; merging them into one slash would turn it
    // into a local path.
    if (IsUNCpath(path)) return path;
    AnsiString out;
    for (char c : path) {
        const char part = c == '\\' ? '/' : c;
        // Runs of separators shrink to one, in whatever mix they come: "\Data\\School/" becomes
        // "/Data/School/".
        if (part == '/' && !out.empty() && out.back() == '/') continue;
        out += part;
    }
    return out;
}

AnsiString LinuxFolder(const AnsiString& path) {
    return AddSlash(LinuxPath(path));
}

// A network name starts with two backslashes; one is the root of an older installation's local folder.
bool IsUNCpath(const AnsiString& path) {
    return path.size() > 1 && path[0] == '\\' && path[1] == '\\';
}

bool IsFullPath(const AnsiString& path) {
    const AnsiString p = Trim(path);
    if (p.empty()) return false;
    if (p[0] == '/' || p[0] == '\\') return true;
    // A separator must follow the colon. "C:" and "C:Data" are refused because they depend on the
    // current folder of the drive.
    return p.size() > 2 && IsCharAlpha(p[0]) && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

AnsiString NotFullPathText(const AnsiString& path) {
    return Format("'%s' is not a full folder path\rType the whole path of the folder, from / at its start",
                  {Trim(path)});
}

bool SameFolderOnDisk(const AnsiString& a, const AnsiString& b) {
    std::error_code ec;
    // The comparison is by the entry on disk, not by spelling, so two paths that reach one folder
    // through a link count as the same. With the error code passed in, a missing folder answers
    // false instead of throwing.
    const bool same = std::filesystem::equivalent(ToOSPath(FindFileCaseInsensitive(DelSlash(LinuxPath(a)))),
                                                  ToOSPath(FindFileCaseInsensitive(DelSlash(LinuxPath(b)))), ec);
    return same && !ec;
}

AnsiString RemoveDrive(const AnsiString& path) {
    if (path.size() < 2) return AnsiString();
    if (IsUNCpath(path)) {
        // The search starts behind the two leading backslashes, so the host is dropped and the
        // share stays: "\\host\share\x" gives "share\x".
        const std::size_t host = path.find('\\', 2);
        return host == AnsiString::npos ? AnsiString() : path.substr(host + 1);
    }
    // A folder of this system starts at its root, which stands where a drive does.
    if ((path[0] == '/' || path[0] == '\\') && path[1] != '/' && path[1] != '\\') return path.substr(1);
    return GetAfter(path, ":\\");
}

AnsiString ExtractHostFromUNC(const AnsiString& path) {
    return GetBefore(GetAfter(path, "\\\\"), '\\');
}

AnsiString ExtractPath(const AnsiString& name) {
    // The separator stays with the path, so ExtractPath followed by ExtractFile gives back the
    // whole name. A colon counts too: "C:file" splits into "C:" and "file".
    const std::size_t p = name.find_last_of("\\/:");
    return p == AnsiString::npos ? AnsiString() : name.substr(0, p + 1);
}

AnsiString ExtractFile(const AnsiString& name) {
    const std::size_t p = name.find_last_of("\\/:");
    return p == AnsiString::npos ? name : name.substr(p + 1);
}

// The extension comes without its point, so "Letter." and "Letter" give the same two parts.
// Neither output may be the variable passed as name, because base is written before ext is cut
// from name.
void SplitFileExt(const AnsiString& name, AnsiString& base, AnsiString& ext) {
    const std::size_t p = name.rfind('.');
    if (p == AnsiString::npos) {
        base = name;
        ext.clear();
    } else {
        base = name.substr(0, p);
        ext = name.substr(p + 1);
    }
}

AnsiString RemoveFileExt(const AnsiString& name) {
    AnsiString base, ext;
    SplitFileExt(name, base, ext);
    return base;
}

AnsiString InsertBeforeExt(const AnsiString& name, const AnsiString& text) {
    AnsiString base, ext;
    SplitFileExt(name, base, ext);
    return base + text + "." + ext;
}

AnsiString MakeValidFilename(const AnsiString& name) {
    std::size_t cut = 0; // length of the folder part that stays
    for (std::size_t i = name.size(); i > 0; --i) {
        const std::size_t at = i - 1;
        // Only a backslash or a drive colon in second place ends the folder part. A forward slash
        // counts as an invalid character, so "Invoices 1/2" becomes "Invoices 1 2"; callers should
        // add a folder written with forward slashes after this call.
        if (name[at] == '\\' || (name[at] == ':' && at == 1)) {
            cut = at + 1;
            break;
        }
    }
    // A character a file name may not hold becomes a blank, but never a second blank beside one: "Pupil: Ben"
    // gives "Pupil Ben" and "Pupils' Invoices" gives "Pupils Invoices", not a double blank in their place;
    // between two blanks of the name it takes one of them with it.
    const AnsiString given = name.substr(cut);
    AnsiString file;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const char c = given[i];
        if (IsValidNameChar(c)) {
            file += c;
            continue;
        }
        // The blank before is looked up in the output and the blank after in the input. A run of
        // bad characters thus leaves one blank: in "a**b" the first star adds it and the second
        // finds it there.
        const bool blankBefore = !file.empty() && file.back() == ' ';
        const bool blankAfter = i + 1 < given.size() && given[i + 1] == ' ';
        if (!blankBefore && !blankAfter)
            file += ' ';
        else if (blankBefore && blankAfter)
            ++i;
    }
    AnsiString base, ext;
    SplitFileExt(file, base, ext);
    // The limit of 260 characters applies to the base alone, without folder and extension.
    base = Trim(base, ' ').substr(0, 260);
    ext = Trim(ext, ' ');
    if (base.empty()) base = "Noname";
    return name.substr(0, cut) + base + (ext.empty() ? AnsiString() : "." + ext);
}

bool GetUniqueFileName(AnsiString& name, bool blank) {
    if (!NameExists(name)) return true;
    AnsiString base, ext;
    SplitFileExt(name, base, ext);
    // An old number is removed first so that numbering goes on instead of piling up: with blank
    // set, a taken "Letter 2.doc" moves on to "Letter 3.doc", not "Letter 2 2.doc".
    while (!base.empty() && base.back() >= '0' && base.back() <= '9')
        base.pop_back();
    base = TrimRight(base, ' ');
    const AnsiString gap = blank ? " " : "";
    for (int n = 2; n <= 9998; ++n) {
        const AnsiString candidate = Numbered(base, gap, n, ext);
        if (!NameExists(candidate)) {
            name = candidate;
            return true;
        }
    }
    // With all the numbers taken, the time is the last attempt. The name is changed here even when
    // the answer is false.
    name = InsertBeforeExt(name, TimeName());
    return !NameExists(name);
}

// The number follows the whole name, so "School" becomes "School(2)" and digits already there
// stay. The folder must come without a closing slash, or the number would name a subfolder. On
// failure it is left unchanged.
bool GetUniqueDirectory(AnsiString& folder) {
    if (!NameExists(folder)) return true;
    for (int n = 2; n <= 9998; ++n) {
        const AnsiString candidate = folder + "(" + IntToStr(n) + ")";
        if (!NameExists(candidate)) {
            folder = candidate;
            return true;
        }
    }
    LastJixError = FmtECode("FN-870", "Unable to find unique directory name");
    return false;
}

bool ForceDirectory(const AnsiString& path) {
    const AnsiString folder = DelSlash(path);
    if (folder.empty()) {
        LastJixError = FmtECode("FN-810", "Unable to create directory");
        return false;
    }
    try {
        if (!ForceDirectories(folder)) {
            // The system error is fetched right after the failed call, before another call can
            // replace it; this also overwrites LastSysError.
            LastJixError =
                FmtECode("FN-811", GetLastErrorStr() + " The path length: " + IntToStr(path.size()));
            return false;
        }
    } catch (const std::exception&) {
        // Exceptions become a false result with a text, so callers need to check only the return
        // value.
        LastJixError = FmtECode("FN-812", "Unable to create directory");
        return false;
    }
    return DirectoryExists(folder);
}

bool ForceDir(const AnsiString& path) {
    const bool ok = ForceDirectory(path);
    // The box is shown here, so callers such as MakeBackupPath just stop on false without a
    // message of their own.
    if (!ok) StopMsg(LastJixError);
    return ok;
}
