#pragma once
// Shared files under lock time-outs. Settings, lists, counters and update files often lie in folders that
// several computers share, so every locked routine opens its file exclusively (or for shared reading) and,
// when the open fails, tries again with a short pause until SesnConfig.FileTimeout ms have passed. No
// routine raises: each answers a success value and leaves an "FN-" error text in LastJixError.

#include "platform/rtl/streams.h"
#include "platform/rtl/types.h"

#include <vector>

class TStrings;

// ---- Locked routines ----

// The whole file (read access, others may read). FN-951 time-out, FN-952 size, FN-953 read.
bool LoadFromFileEx(const AnsiString& name, AnsiString& text);
// The file's text as the list's lines (the list is cleared first).
bool LoadFromFileEx(const AnsiString& name, TStrings& list);
// A missing file fails at once with FN-940 and empties text.
bool LoadFromFileExIfExists(const AnsiString& name, AnsiString& text);
// Creates the folder, then replaces the file exclusively. FN-971 time-out, FN-972 write.
bool SaveToFileEx(const AnsiString& name, const AnsiString& text);
bool SaveToFileEx(const AnsiString& name, const TStrings& list);
// Creates the folder, then writes at the end of the file (created when missing). FN-1022 time-out,
// FN-1023 seek, FN-1024 write.
bool AppendToFileEx(const AnsiString& name, const AnsiString& text);
// The line without one trailing LF and then one trailing CR, followed by CR LF; an empty line writes
// nothing and answers true.
bool AppendLineToFileEx(const AnsiString& name, const AnsiString& line);
bool AppendLinesToFileEx(const AnsiString& name, const TStrings& list);
// Raises the decimal number held by the file (created when missing) and answers it; 0 on failure.
// FN-1032 time-out, FN-1033 write, FN-1034 read, FN-1035 seek.
int NextCounter(const AnsiString& name);

// While this thread holds the flushes of the routines above (holds nest), a file they write goes to the
// system's cache and its flush waits: a transaction takes the files it wrote to disk together, with one
// wait, before its commit stores anything. ReleaseWriteThroughFlushes ends one hold; the last answers a
// descriptor of each file written meanwhile (opened anew, so that it holds none of the writer's locks),
// which the caller flushes and closes: the files of First together, then, once they are on disk, those of
// Then. A file that cannot be opened anew, or that comes after a few dozen others, is flushed at once, as
// without a hold (one of Then after the files of First held so far).
struct THeldFiles {
    std::vector<THandle> First, Then;
    bool empty() const { return First.empty() && Then.empty(); }
};
void HoldWriteThroughFlushes();
THeldFiles ReleaseWriteThroughFlushes();
// Closes the descriptors a release handed over, once flushed.
void CloseHeldFiles(const THeldFiles& files);
// As SaveToFileEx, for a file that refers to the files written before it under the same hold and so must
// not reach the disk before them: the holder flushes it with Then.
bool SaveToFileExAfterHeld(const AnsiString& name, const AnsiString& text);

// ---- Plain routines (no retry) ----

// Creates or replaces the file. FN-901 cannot create, FN-900 cannot write.
bool SaveToFile(const AnsiString& name, const AnsiString& text);
// The file size with the whole file in text; -1 when missing (no error text) or when it cannot be opened
// (FN-921) or read (FN-920).
Int64 LoadFromFile(const AnsiString& name, AnsiString& text);
// The file's text without line breaks at both ends, or def when missing, unreadable or empty.
AnsiString StrFromFile(const AnsiString& name, const AnsiString& def);
// Creates the folder and then the file only when it does not exist. FN-992 cannot create (also when it
// exists), FN-991 cannot write.
bool SaveToNewFile(const AnsiString& name, const AnsiString& text);
bool SaveToNewFile(const AnsiString& name, const TStrings& list);
// SaveToNewFile under name, else under "<base>(n).<ext>" for n = 2..9999; name becomes the one used.
// FN-840 when a numbered attempt fails for another reason than an existing file, FN-841 when all are used.
bool TrySaveNewFile(AnsiString& name, const AnsiString& text);
// Moves source to target, or to "<base>(n).<ext>" (n = 2..9998) while the target exists; target becomes
// the name used. FN-850 other failures, FN-851 all numbers used.
bool TryMoveFile(const AnsiString& source, AnsiString& target);
// Whether the folder can be written and read back through a probe file named after this computer and
// user. With create the folder is made first. FN-881 .. FN-885.
bool CheckReadWrite(const AnsiString& folder, bool create);
// The file's creation time (UTC) as base-36 seconds since 2010-09-02 16:30:00; empty when not found.
AnsiString GetFileCreationStamp(const AnsiString& name);

// ---- Text files through the file dialogs ----

// Asks for a text file name (default extension "txt", overwrite asked) and saves the list there. An empty
// name becomes a free "Text.txt"; a name without a folder starts in local.ini [user] "save_txt" (the
// user's documents), which then keeps the chosen folder. A save failure shows "FN-1219". True when the
// user confirmed and the list was saved; name becomes the chosen file.
bool SaveText(const TStrings& list, AnsiString& name);
// Asks for an existing text file starting in the folder name; name becomes the choice.
bool OpenText(AnsiString& name);
// OpenText, then the list loaded from the file (a failure shows the error box); whether confirmed.
bool LoadText(AnsiString& name, TStrings& list);

// ---- A file stream whose open waits for the lock ----

enum TFileMode { fmRead, fmWrite };

// A stream over a file handle that may be missing (-1): nothing moves then, and a failed call counts
// as nothing moved. The handle is closed with the stream; the derived streams open it.
class TOptionalHandleStream : public TStream {
public:
    TOptionalHandleStream(const TOptionalHandleStream&) = delete;
    TOptionalHandleStream& operator=(const TOptionalHandleStream&) = delete;
    ~TOptionalHandleStream() override;

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;

    int Handle() const { return fHandle; }

protected:
    TOptionalHandleStream() = default;

    int fHandle = -1;
};

class TFileStreamEx : public TOptionalHandleStream {
public:
    // fmWrite creates or empties the file exclusively; fmRead opens it for reading, others may read.
    // After a time-out (FN-1103 for fmWrite, FN-1104 for fmRead) the stream exists without a file:
    // Handle() is -1 and reads and writes move nothing.
    TFileStreamEx(const AnsiString& name, TFileMode mode);

    void SetSize(Int64 newSize) override;

    const AnsiString& FileName() const { return fFileName; }

private:
    AnsiString fFileName;
};
