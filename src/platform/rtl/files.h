#pragma once
// Files and folders.
//
// Names inside the program are Windows-1252 text and may use '\' or '/' as separator. At the operating
// system edge '\' becomes '/' and the text becomes UTF-8 (ToOSPath); names read from the system come back
// through FromOSPath. Every function that takes a name finds it case-insensitively when the name as given
// does not exist, component by component (an exact match wins; among several names that differ only in
// case the first in name order is taken), so folders copied from a case-insensitive disk open unchanged.
//
// Handles. A THandle is the descriptor of a file opened O_CLOEXEC. Failures never raise: they return
// INVALID_HANDLE_VALUE, -1 or false and leave an error number of the platform's numbering in the calling
// thread's GetLastError().
//
// Byte-range locks (FileLockRange) are open-file-description locks (F_OFD_SETLK): they belong to the handle,
// conflict between handles of the same process as between processes, are never waited for, and may lie
// far beyond the end of the file. On top of that a per-process record of each handle's locks refuses a
// second overlapping lock through the same handle (the system would merge it) and lets FileUnlockRange
// release only a lock taken with exactly the same offset and length. Two shared locks may overlap; an
// exclusive lock overlaps nothing. Exclusive locks on a handle that the system opened for reading only
// are taken as a shared lock followed by a check that no other handle holds any lock on the range; two
// such requests racing may both be refused, never both granted.
//
// Share modes are emulated with locks on four reserved bytes at ShareLockBase (2^62), far above any real
// data and far below the lock spaces of the database engine (which lie just under 2^32 and 2^63):
//   ShareLockBase + 0  held shared by every open with read access
//   ShareLockBase + 1  held shared by every open with write access
//   ShareLockBase + 2  held shared by every open that denies read to others
//   ShareLockBase + 3  held shared by every open that denies write to others
// An open first takes its own bytes, then checks for other handles' locks on the bytes it conflicts with
// (its access against their denials, its denials against their access) and fails with
// ERROR_SHARING_VIOLATION when it finds one. Taking before checking means two racing opens may both fail
// but never both succeed. fmShareCompat behaves as fmShareExclusive, as on the platform. The emulation
// only protects against copies of this program; other programs do not see it. Ranges overlapping the
// reserved bytes cannot be locked with FileLockRange. On a file system without lock support opens succeed
// without share checks.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/types.h"

using THandle = int;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// Access (low bits) and sharing (bits 4..6) of FileOpen's mode; fmCreate marks a create in stream modes.
constexpr Cardinal fmOpenRead = 0x0000;
constexpr Cardinal fmOpenWrite = 0x0001;
constexpr Cardinal fmOpenReadWrite = 0x0002;
constexpr Cardinal fmShareCompat = 0x0000;
constexpr Cardinal fmShareExclusive = 0x0010;
constexpr Cardinal fmShareDenyWrite = 0x0020;
constexpr Cardinal fmShareDenyRead = 0x0030;
constexpr Cardinal fmShareDenyNone = 0x0040;
constexpr Cardinal fmCreate = 0xFF00;

constexpr Int64 ShareLockBase = Int64(1) << 62;

// Error numbers (the platform's numbering).
constexpr DWord ERROR_SUCCESS = 0;
constexpr DWord ERROR_INVALID_FUNCTION = 1;
constexpr DWord ERROR_FILE_NOT_FOUND = 2;
constexpr DWord ERROR_PATH_NOT_FOUND = 3;
constexpr DWord ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWord ERROR_ACCESS_DENIED = 5;
constexpr DWord ERROR_INVALID_HANDLE = 6;
constexpr DWord ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWord ERROR_CURRENT_DIRECTORY = 16;
constexpr DWord ERROR_NOT_SAME_DEVICE = 17;
constexpr DWord ERROR_NO_MORE_FILES = 18;
constexpr DWord ERROR_WRITE_PROTECT = 19;
constexpr DWord ERROR_GEN_FAILURE = 31;
constexpr DWord ERROR_SHARING_VIOLATION = 32;
constexpr DWord ERROR_LOCK_VIOLATION = 33;
constexpr DWord ERROR_HANDLE_EOF = 38;
constexpr DWord ERROR_NOT_SUPPORTED = 50;
constexpr DWord ERROR_FILE_EXISTS = 80;
constexpr DWord ERROR_INVALID_PARAMETER = 87;
constexpr DWord ERROR_BROKEN_PIPE = 109;
constexpr DWord ERROR_DISK_FULL = 112;
constexpr DWord ERROR_INVALID_NAME = 123;
constexpr DWord ERROR_NEGATIVE_SEEK = 131;
constexpr DWord ERROR_DIR_NOT_EMPTY = 145;
constexpr DWord ERROR_NOT_LOCKED = 158;
constexpr DWord ERROR_ALREADY_EXISTS = 183;
constexpr DWord ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWord ERROR_FILE_TOO_LARGE = 223;
constexpr DWord ERROR_DIRECTORY = 267;
constexpr DWord ERROR_IO_DEVICE = 1117;
constexpr DWord ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr DWord ERROR_TIMEOUT = 1460;
// An errno with no counterpart keeps its value above this base; SysErrorMessage gives the system's text.
constexpr DWord ERROR_ERRNO_BASE = 0x20000000;

// The calling thread's last error.
DWord GetLastError();
void SetLastError(DWord code);
// The platform's number for an errno value (EAGAIN is a lock violation, ENOENT file-not-found ...).
DWord OSErrorFromErrno(int err);
// The platform's English text for an error number ("The system cannot find the file specified.").
AnsiString SysErrorMessage(DWord code);

// Program name <-> operating system name: '\' -> '/', Windows-1252 <-> UTF-8. Characters that have no
// Windows-1252 form come back as '?'.
std::string ToOSPath(const AnsiString& name);
AnsiString FromOSPath(const std::string& osName);
// The existing name that matches name case-insensitively, component by component, with '/' separators.
// Components from the first one that does not exist on are kept as given.
AnsiString FindFileCaseInsensitive(const AnsiString& name);

// Opening. FileCreate creates or empties the file for reading and writing; only the share bits of mode
// count (so fmCreate | fmShareDenyWrite is fine; fmShareCompat = exclusive), and an existing file is only
// emptied once the share check has passed. FileOpen fails on a folder (ERROR_ACCESS_DENIED).
THandle FileCreate(const AnsiString& name, Cardinal mode = fmShareExclusive);
THandle FileOpen(const AnsiString& name, Cardinal mode);
bool FileClose(THandle handle);

// Transfers. Read and write move the whole count unless the file ends or the device fails; they return
// the count moved or -1. Positional forms leave the handle's position alone.
Integer FileRead(THandle handle, void* buffer, Cardinal count);
Integer FileWrite(THandle handle, const void* buffer, Cardinal count);
Integer FileReadAt(THandle handle, Int64 offset, void* buffer, Cardinal count);
Integer FileWriteAt(THandle handle, Int64 offset, const void* buffer, Cardinal count);
// origin 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
Int64 FileSeek(THandle handle, Int64 offset, Integer origin);
bool FileFlush(THandle handle);
// Forces the file's data to disk with what reading it back needs (its size), leaving times and the like to
// the system: cheaper than FileFlush for a file rewritten in place.
bool FileFlushData(THandle handle);
// Truncates or extends (with zeros); the position is not moved.
bool FileSetSize(THandle handle, Int64 size);
Int64 FileGetSize(THandle handle);
// Whether the file the handle has open lost its last name (removed, or replaced by another file of that
// name); false when it still has one or the handle is not valid.
bool FileIsUnlinked(THandle handle);

// Byte-range locks, never waiting: false (ERROR_LOCK_VIOLATION) when any byte of the range is locked in a
// conflicting way through any handle. Unlock needs exactly the offset and length of a lock of this handle;
// otherwise false (ERROR_NOT_LOCKED).
bool FileLockRange(THandle handle, Int64 offset, Int64 length, bool exclusive = true);
bool FileUnlockRange(THandle handle, Int64 offset, Int64 length);

// Attributes: faReadOnly means no write permission; faHidden is a name starting with '.'.
constexpr Integer faReadOnly = 0x01;
constexpr Integer faHidden = 0x02;
constexpr Integer faSysFile = 0x04;
constexpr Integer faVolumeID = 0x08;
constexpr Integer faDirectory = 0x10;
constexpr Integer faArchive = 0x20;
constexpr Integer faNormal = 0x80;
constexpr Integer faAnyFile = 0x3F;

// Names.
bool FileExists(const AnsiString& name);      // a plain file (not a folder)
bool DirectoryExists(const AnsiString& name); // a folder
Int64 FileSize(const AnsiString& name);       // -1 when missing or a folder
Integer FileGetAttr(const AnsiString& name);  // faXxx bits, -1 when missing
// Sets or clears faReadOnly. A regular file's archive mark is set by faArchive and cleared by faNormal
// without faArchive; an attr with neither leaves it as it is. The mark is on from a file's creation and
// after every write, and kept in a user extended attribute (a hidden mark file beside the file where the
// file system has none). The other bits cannot be changed. 0 or the error number.
Integer FileSetAttr(const AnsiString& name, Integer attr);
bool DeleteFile(const AnsiString& name);
// Moves a file or folder; fails (ERROR_ALREADY_EXISTS) when the new name exists.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
// Copies content, permission bits and last-write time.
bool CopyFile(const AnsiString& source, const AnsiString& target, bool failIfExists);
bool CreateDir(const AnsiString& name);
bool RemoveDir(const AnsiString& name);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const AnsiString& name);

// Times are local date-times. FileAge is false for a missing name or a folder.
bool FileAge(const AnsiString& name, TDateTime& age);
bool FileGetDate(THandle handle, TDateTime& age);
bool FileSetDate(const AnsiString& name, TDateTime age);

// Free bytes for this user on the volume holding path; -1 on failure.
Int64 DiskFree(const AnsiString& path);

// Paths (results use '/').
AnsiString ExpandFileName(const AnsiString& name);
AnsiString GetCurrentDir();
bool SetCurrentDir(const AnsiString& dir);
// The folder for temporary files ($TMPDIR or /tmp) with a trailing '/'.
AnsiString GetTempPath();
// Creates an empty file named prefix + hex number + ".tmp" in dir that did not exist before and returns
// its name, or "" on failure.
AnsiString GetTempFileName(const AnsiString& dir, const AnsiString& prefix);

// True when name matches mask: '*' any run, '?' one character, case-insensitive (Windows-1252 letters).
bool MatchesMask(const AnsiString& name, const AnsiString& mask);

// Folder scans. FindFirst takes a folder and a mask ("data/*.dat"); entries come in name order
// (case-insensitive). Plain files are always listed; folders, hidden and system entries only when attr
// asks for them. "." and ".." are never listed. Results are 0 or an error number (ERROR_NO_MORE_FILES
// at the end, ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND for a missing folder).
namespace detail {
struct FindState;
}
struct TSearchRec {
    TDateTime Time = 0;
    Int64 Size = 0;
    Integer Attr = 0;
    AnsiString Name;
    Integer ExcludeAttr = 0;
    std::shared_ptr<detail::FindState> FindHandle;
};
Integer FindFirst(const AnsiString& pathAndMask, Integer attr, TSearchRec& rec);
Integer FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// Names (without folder) of the plain, not hidden files in folder matching mask, in name order; with
// includeFolders, sub-folders too.
std::vector<AnsiString> ListFolder(const AnsiString& folder, const AnsiString& mask = "*",
                                   bool includeFolders = false);
