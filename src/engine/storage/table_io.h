#pragma once
// One open table file of this process: a handle with positioned transfers under a section of its own,
// the size, truncation, flushing and byte-range locks. Failures come back as false or -1 with the
// calling thread's last error set; the table file kinds turn them into engine errors.

#include <mutex>

#include "platform/rtl/files.h"
#include "platform/rtl/types.h"

class TTableIO {
public:
    TTableIO() = default;
    ~TTableIO() { Close(); }
    TTableIO(const TTableIO&) = delete;
    TTableIO& operator=(const TTableIO&) = delete;

    // Opens an existing file. Without exclusive the file is shared for reading and writing; a file that
    // cannot be written (read-only attribute, read-only folder or media) is opened for reading and
    // readOnly is set. False when it does not exist or the share check or open fails.
    bool Open(const AnsiString& name, bool exclusive, bool& readOnly, bool& readOnlyAttribute);
    // Creates (or empties) the file, shared unless exclusive.
    bool Create(const AnsiString& name, bool exclusive = false);
    void Close();
    bool IsOpen() const { return fHandle != INVALID_HANDLE_VALUE; }
    const AnsiString& Name() const { return fName; }

    Integer ReadAt(Int64 offset, void* buffer, Integer count);
    bool WriteAt(Int64 offset, const void* buffer, Integer count);
    Int64 Size();
    bool Truncate(Int64 size);
    bool Flush();
    bool LockRegion(Int64 offset, Int64 length);
    bool UnlockRegion(Int64 offset, Int64 length);

    // Transfers and the size read run inside this section; callers that need a header read and a block
    // read to see one state enter it around both.
    std::recursive_mutex& Section() { return fSection; }

private:
    std::recursive_mutex fSection;
    THandle fHandle = INVALID_HANDLE_VALUE;
    AnsiString fName;
};
