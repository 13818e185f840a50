#pragma once
// The folder tree of the program and one builder per folder or file name, so no other part assembles
// these paths itself; plus the small file-name routines the builders and their callers share.
//
// "Beside the program" is the program home (TARVELIX_HOME or ~/.local/share/Tarvelix). Every built path is
// a Linux path, joined with '/'. A folder kept by an older installation may still hold '\' separators: the
// splitters take both, the file layer turns '\' into '/' at the operating system, and LinuxPath gives the
// form a user reads, a setting keeps and a folder browser is given.

#include <array>

#include "platform/rtl/types.h"

// The seven data folders, without a trailing separator (resolved at start-up).
extern AnsiString PathDatabase;
extern AnsiString CommonTables;
extern AnsiString PathConfig;
extern AnsiString PathAudit;
extern AnsiString PathBackup;
extern AnsiString PathSnapshot;
extern AnsiString PathOutput;

enum TTemplSetsCat { templEmails, templPages };
extern const std::array<const char*, 2> STemplSetsCat; // "Emails", "Pages"

enum TBackupType { btBackup, btSnapshot, btAudit };
extern const std::array<const char*, 3> BackupNames; // "Backup", "Snapshot", "Audit"
enum TIsBackup { ibPathEmpty, ibNotMyBackup, ibMyBackup };

// ---- Builders ----

AnsiString MeFname(const AnsiString& name); // the program home, then the name
AnsiString DefPathDatabase();
AnsiString DefCommonTables();
AnsiString GetLocalPath(); // "Common Files/" in the program home
AnsiString DefPathConfig();
AnsiString DefPathAudit();
AnsiString DefPathBackup();
AnsiString DefPathSnapshot();
AnsiString DefPathOutput();
AnsiString LogPath();
AnsiString LogSchedulePath();
AnsiString PathPickLists();
AnsiString PathChartView();
AnsiString PathFilters();
AnsiString PathSQL();
AnsiString PathMailingList();
AnsiString PathTemplates(const AnsiString& name);
AnsiString PathTemplHtml();
AnsiString PathTemplSet(const AnsiString& set);
AnsiString PathTemplCss(const AnsiString& set);
AnsiString PathTemplImages(const AnsiString& set);
AnsiString PathTemplEmail();
AnsiString EmailCssName();
AnsiString OutputTo(const AnsiString& name);
AnsiString OutputEmailDrafts();
AnsiString OutputEmailSent();
AnsiString OutputEmailOutlook();
AnsiString OutputEmailOutlookEx();
AnsiString ImageFieldPath(const AnsiString& folder);
AnsiString AuditDbParent(const AnsiString& dbFolder);
AnsiString AuditTbPath(const AnsiString& dbFolder, const AnsiString& tableFile);
AnsiString NetPath(const AnsiString& folder);
AnsiString NetPath_Inbox(const AnsiString& folder);
AnsiString NetPath_Inbox_Processed(const AnsiString& folder);
AnsiString NetPath_Inbox_Pending(const AnsiString& folder);
AnsiString NetPath_Outbox(const AnsiString& folder);
AnsiString NetPath_Outbox_Processed(const AnsiString& folder);
AnsiString NetPath_Outbox_Pending(const AnsiString& folder);
AnsiString NetPath_Changes(const AnsiString& folder);
AnsiString BackStatusFileName(const AnsiString& folder);
AnsiString MakeDbName(const AnsiString& name);

// ---- Template sets ----

// The current set of a category: local.ini [user] "templ<category>", default "<category> Set1".
AnsiString ReadSetsFolder(TTemplSetsCat cat);
// Stores the set and writes local.ini at once.
void WriteSetsFolder(TTemplSetsCat cat, const AnsiString& set);

// ---- Diary databases and backups ----

AnsiString GetDbFold(const AnsiString& path); // the last folder name
AnsiString GetDbData(const AnsiString& path); // the folder holding it, with its separator
// Whether folder holds a backup of kind (its "BackupStatus.txt" has the kind's status title as a line);
// also leaves a describing text in LastJixError.
TIsBackup IsBackup(const AnsiString& folder, TBackupType kind);
// The folder for a new backup: dest/<db folder name>.YYYY-MM-DD, with "@HH.NN.SS" when that exists;
// empty (after a message) when dest is empty or cannot be created.
AnsiString MakeBackupPath(const AnsiString& dest, const AnsiString& dbFolder);
// A free folder in PathDatabase named after the backup folder; false after a message.
bool MakeRestoreDest(const AnsiString& backupFolder, AnsiString& dest, TBackupType kind);

// ---- File names ----

// A path as this desktop writes it, for what a user reads, what a setting keeps and what a folder browser
// is given: '/' between its parts and no doubled separator, so "\home\ann\Data\" of an older setting
// reads "/home/ann/Data/". A network name ("\\host\share") keeps its form.
AnsiString LinuxPath(const AnsiString& path);
// That form of a folder, ending with its separator.
AnsiString LinuxFolder(const AnsiString& path);
bool IsUNCpath(const AnsiString& path);
// Whether a path names its file or folder from a root: "/...", a network name "\\host\share...", an older
// setting's "\..." or a drive's "X:\...". Any other text would be taken from the program's working folder,
// which is wherever the program happened to be started, so a folder a user types must pass this.
bool IsFullPath(const AnsiString& path);
// The refusal of a folder typed without its full path.
AnsiString NotFullPathText(const AnsiString& path);
// Whether two folder names name the same folder on disk, however each is spelt (letter case, a trailing
// separator, "..", a link); false when either does not exist.
bool SameFolderOnDisk(const AnsiString& a, const AnsiString& b);
// The path without its drive: after ":\" of "X:\..."; after the host's name and its backslash of a UNC
// path; without the leading separator of a path from this system's root ("/srv/Data" gives "srv/Data");
// empty for a text shorter than 2 or a path of none of these kinds.
AnsiString RemoveDrive(const AnsiString& path);
AnsiString ExtractHostFromUNC(const AnsiString& path);
// Up to and including the last '\', '/' or ':' / the part after it.
AnsiString ExtractPath(const AnsiString& name);
AnsiString ExtractFile(const AnsiString& name);
// Split at the last point; the extension without its point.
void SplitFileExt(const AnsiString& name, AnsiString& base, AnsiString& ext);
AnsiString RemoveFileExt(const AnsiString& name);
AnsiString InsertBeforeExt(const AnsiString& name, const AnsiString& text);
// A title made a file name: the name part (after the last '\' or a drive colon) with every character
// that a file name may not hold replaced by a blank ('/' too, as titles hold dates), base and extension
// trimmed, base cut to 260, an empty base "Noname".
AnsiString MakeValidFilename(const AnsiString& name);
// A name that does not exist yet ("Report 2.txt", "Report 3.txt" ...); answers whether it is free.
bool GetUniqueFileName(AnsiString& name, bool blank);
// The folder itself or the first free "<folder>(n)"; false with "FN-870" when all are taken.
bool GetUniqueDirectory(AnsiString& folder);
// Creates every missing folder of the path; whether it exists afterwards. FN-810 to FN-812 on failure.
bool ForceDirectory(const AnsiString& path);
// ForceDirectory with the stop box on failure.
bool ForceDir(const AnsiString& path);

// ---- Database types ----

enum TDatabaseType : Byte { dtNone, dtBDE, dtVANTOR, dtServer3, dtMySQL, dtSQLServer, dtOracle };
// Names by type number; type 3 has none.
extern const std::array<const char*, 7> DatabaseTypes;
