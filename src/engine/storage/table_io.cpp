/*
 * Keeps one file handle and does positioned transfers on it. Open and Create close the former
 * handle first, so a failure leaves the object closed rather than on the old file. Transfers, size
 * calls and Close share one recursive section, which keeps the handle from being closed in the
 * middle of a transfer.
 */
#include "engine/storage/table_io.h"

bool TTableIO::Open(const AnsiString& name, bool exclusive, bool& readOnly, bool& readOnlyAttribute) {
    Close();
    const Integer attr = FileGetAttr(name);
    if (attr < 0 || (attr & faDirectory)) return false;
    readOnlyAttribute = (attr & faReadOnly) != 0;
    const Cardinal share = exclusive ? fmShareExclusive : fmShareDenyNone;
    THandle h = INVALID_HANDLE_VALUE;
    // A true readOnly on entry skips this attempt; h then stays invalid and the read-only open
    // below is taken.
    if (!readOnly && !readOnlyAttribute) h = FileOpen(name, fmOpenReadWrite | share);
    if (h == INVALID_HANDLE_VALUE) {
        const DWord error = GetLastError();
        // Only a file that cannot be written falls back to reading; a sharing conflict stays a failure.
        if (!readOnly && !readOnlyAttribute && error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT)
            return false;
        h = FileOpen(name, fmOpenRead | share);
        if (h == INVALID_HANDLE_VALUE) return false;
        readOnly = true;
    }
    fHandle = h;
    fName = name;
    return true;
}

bool TTableIO::Create(const AnsiString& name, bool exclusive) {
    Close();
    const THandle h = FileCreate(name, exclusive ? fmShareExclusive : fmShareDenyNone);
    if (h == INVALID_HANDLE_VALUE) return false;
    fHandle = h;
    fName = name;
    return true;
}

void TTableIO::Close() {
    std::lock_guard<std::recursive_mutex> guard(fSection);
    if (fHandle != INVALID_HANDLE_VALUE) FileClose(fHandle);
    // Marks the object closed, so a second Close, such as the destructor's, closes nothing again;
    // fName keeps the last name.
    fHandle = INVALID_HANDLE_VALUE;
}

Integer TTableIO::ReadAt(Int64 offset, void* buffer, Integer count) {
    std::lock_guard<std::recursive_mutex> guard(fSection);
    // Tested before the cast, as a count of -1 would turn into a very large unsigned one.
    if (count <= 0) return 0;
    return FileReadAt(fHandle, offset, buffer, static_cast<Cardinal>(count));
}

bool TTableIO::WriteAt(Int64 offset, const void* buffer, Integer count) {
    std::lock_guard<std::recursive_mutex> guard(fSection);
    if (count <= 0) return true;
    // A short write counts as a failure: 512 bytes asked and 500 written gives false.
    return FileWriteAt(fHandle, offset, buffer, static_cast<Cardinal>(count)) == count;
}

Int64 TTableIO::Size() {
    std::lock_guard<std::recursive_mutex> guard(fSection);
    return FileGetSize(fHandle);
}

bool TTableIO::Truncate(Int64 size) {
    std::lock_guard<std::recursive_mutex> guard(fSection);
    return FileSetSize(fHandle, size);
}

bool TTableIO::Flush() {
    return FileFlush(fHandle);
}

bool TTableIO::LockRegion(Int64 offset, Int64 length) {
    return FileLockRange(fHandle, offset, length, true);
}

bool TTableIO::UnlockRegion(Int64 offset, Int64 length) {
    return FileUnlockRange(fHandle, offset, length);
}
