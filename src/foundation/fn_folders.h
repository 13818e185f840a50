#pragma once
// Whole-folder work on diaries and configuration folders: listing files and sub-folders, leaving out
// what must not travel with a copy, copying a folder (with a progress window, or through a component
// that reports each table and file), removing a folder tree inside the program home, a file's
// modification time, and the drives of this computer.
//
// Drives: the root folder "/" is drive C; the other mounted volumes (devices and network shares) take
// the letters from D on, in the order the system lists them. Names without a drive letter (every Linux
// path) have drive character 0.

#include <array>
#include <functional>

#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

// ---- Scans ----

// Adds the names / full paths of the folder's files whose extension matches (empty: all; a leading
// point is ignored; letter case is not), skipping folders. Answers the total size of the files listed.
Int64 ScanFiles(TStrings& list, const AnsiString& folder, const AnsiString& ext);
Int64 ScanFilePathes(TStrings& list, const AnsiString& folder, const AnsiString& ext);
// Adds the names of the folder's sub-folders, skipping names that begin with ".".
void ScanFolders(TStrings& list, const AnsiString& folder);

// The files that must not travel with a copy of a diary.
class TExclude : public TObject {
public:
    TExclude();
    void Clear(); // no first character, empty lists
    void Init();  // "_", names blob and wan, extensions .lck .counter .dbk .ibk .bbk .txt
    // Removes from the list every name that begins with FirstChar, whose name without extension is in
    // Names or whose extension is in Exts (without regard to case).
    void DoExclude(TStrings& list) const;

    char FirstChar = 0;
    TStringList Names;
    TStringList Exts; // with their point
};

// ---- Copying ----

// The progress window of CopyFolder; the UI layer installs one, without it the copy runs silently.
class TCopyProgressView {
public:
    virtual ~TCopyProgressView() = default;
    virtual void Start(const AnsiString& source, const AnsiString& dest, int files, bool showCancel) = 0;
    virtual void ShowFile(const AnsiString& name) = 0;
    virtual void ShowCopied(int copied) = 0;
    // True once the user confirmed "Cancel Operation?".
    virtual bool Cancelled() = 0;
    virtual void Finish() = 0;
};
extern std::function<TCopyProgressView*()> MakeCopyProgressView;

// Copies the source's files (not its sub-folders) into dest, leaving out the excluded ones. With keep
// existing a file already in dest is left alone. Answers the number of files to copy, -1 when dest
// cannot be created, -2 when the user cancelled. A file that cannot be copied is counted as failed:
// LastJixError then holds "FN-1531" with the number of failures and the first file's reason.
int CopyFolder(const AnsiString& source, const AnsiString& dest, const TExclude* exclude, int delay,
               bool showCancel, bool keepExisting);
// The number of files that the last CopyFolder could not copy.
extern int CopyFolderFailures;

class TCopyFolder : public TComponent {
public:
    explicit TCopyFolder(TComponent* owner = nullptr);

    void Execute(const AnsiString& source, const AnsiString& dest, const TExclude* exclude);

    std::function<void(TObject* sender, int files, const AnsiString& source, const AnsiString& dest)>
        AfterScan;
    std::function<void(TObject* sender, const AnsiString& table, int tables, int tableNo)> OnTable;
    std::function<void(TObject* sender, const AnsiString& file, int files, int fileNo)> BeforeFile;
    std::function<void(TObject* sender, const AnsiString& file, int files, int fileNo)> AfterFile;
    std::function<void(TObject* sender, Int64 size)> OnFileProgressMax;
    std::function<void(TObject* sender, Int64 copied)> OnFileProgress;
    std::function<void(TObject* sender, const AnsiString& error)> OnError;

    int ErrorCount = 0;
    // Set when a file could not be written for want of room (a full disk, or a file larger than the
    // disk or the system allows); the owner clears it.
    bool NoRoom = false;
    // How a source file is opened: denying writers by default; a caller that already keeps every writer
    // out (holding the tables' locks through its own open files) reads without a share condition.
    bool DenyWriters = true;
    // Set by the owner to stop the copy, also in the middle of a file.
    bool Cancel = false;

private:
    void Error(const AnsiString& code, const AnsiString& text);
    bool CopyOne(const AnsiString& source, const AnsiString& target);
};

// ---- Removal ----

// The first file below the folder (links not followed) that is held open by this or another copy of
// the program, found by an open that shares nothing; empty when none is, or when the folder is missing.
AnsiString FileInUseBelow(const AnsiString& folder);

// Deletes the folder tree when it is the program home or lies inside it; otherwise deletes nothing,
// leaves "Cannot delete a directory that is not part of the local diary installation\r\rDirectory: %s"
// in LastJixError and answers false. A tree with a file held open (FileInUseBelow) is not touched either:
// LastJixError then names the file ("FN-1542") and the last system error is a sharing violation.
// Answers whether the folder itself was removed.
bool RemoveFolder(const AnsiString& folder);

// The file's last modification time in UTC; 0 when missing or a folder.
TDateTime GetFileD4(const AnsiString& fileName);

// ---- Drives ----

enum TDriveType { drvUnknown, drvNoDrive, drvRemovable, drvFixed, drvNetwork, drvCDROM, drvRAM, drvFloppy };
extern const std::array<const char*, 8> DriveTypeNames;

struct TDriveInfo {
    char Drive = 0;
    TDriveType DriveType = drvUnknown;
    AnsiString DriveTypeName;
    AnsiString FileSystem;
    AnsiString VolumeName;
    AnsiString SerialNumber; // "XXXX-XXXX"
    DWord MaxFileNameLen = 0;
    bool CasePreserved = false;
    bool CaseSensitive = false;
    bool Unicode = false;
    bool ACL = false;
    bool FileCompression = false;
    bool Compressed = false;
    Int64 TotalSize = 0;
    Int64 FreeSize = 0;
    Int64 UsedSize = 0;
    AnsiString TotalSizeStr;
    AnsiString FreeSizeStr;
    AnsiString UsedSizeStr;
};

struct TDriveEntry {
    char Letter = 0;
    TDriveType DriveType = drvUnknown;
    AnsiString DriveTypeName;
};
struct TDrives {
    int Count = 0;
    std::array<TDriveEntry, 26> Drives;
};

// The mount table the drives are read from ("/proc/self/mounts"); tests point it at a table of their own.
extern AnsiString MountTableFile;

void GetDrives(TDrives& drives);
// The mount point of a drive letter (case ignored), with '/' at its end; empty when there is none.
AnsiString DriveRoot(char letter);
// The letter of "X:..." names in upper case, else character 0.
char ExtractFileDriveEx(const AnsiString& fileName);
bool IsDriveReady(char letter);
TDriveType GetDriveTypeEx(char letter);
// Fills info; when the volume cannot be read shows the system's last error and answers false.
bool GetDriveInfo(char letter, TDriveInfo& info);
