// Disk files behind one operating-system handle shared by every engine open of the file in the process.

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"

namespace {

Integer Failure(TDataEngine* engine) {
    return -Integer(engine->OSError());
}

} // namespace

TPhysicalFile::~TPhysicalFile() {
    if (fOSHandle >= 0) OSFileClose(fOSHandle);
}

Int64 TPhysicalFile::GetFileSize() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileSeek(fOSHandle, 0, 2);
}

Integer TPhysicalFile::CreateNew() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    Integer handle = OSFileCreate(fName, Temporary, Hidden);
    if (handle < 0) return Failure(fEngine);
    if (fOSHandle >= 0) OSFileClose(fOSHandle);
    fOSHandle = handle;
    return TBaseFile::CreateNew();
}

Integer TPhysicalFile::Open() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    if (fOpenCount == 0) {
        ReadOnlyAttribute = false;
        int attr = OSFileAttr(fName);
        if (attr < 0) return Failure(fEngine);
        if (attr == 1) {
            ReadOnly = true;
            ReadOnlyAttribute = true;
        }
        Integer handle = OSFileOpen(fName, ReadOnly, Exclusive, Temporary, Hidden);
        if (handle < 0 && !ReadOnly) {
            handle = OSFileOpen(fName, true, Exclusive, Temporary, Hidden);
            if (handle >= 0) ReadOnly = true;
        }
        if (handle < 0) return Failure(fEngine);
        fOSHandle = handle;
    }
    return TBaseFile::Open();
}

void TPhysicalFile::Close(Integer handle) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    TBaseFile::Close(handle);
    if (fOpenCount == 0 && fOSHandle >= 0) {
        OSFileClose(fOSHandle);
        fOSHandle = -1;
    }
}

Integer TPhysicalFile::Rename(const AnsiString& newName) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    if (!OSFileRename(fName, newName)) return Failure(fEngine);
    SetName(newName);
    return 0;
}

Integer TPhysicalFile::Delete() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileDelete(fName) ? 0 : Failure(fEngine);
}

Integer TPhysicalFile::Read(Integer, void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileRead(fOSHandle, buffer, count);
}

Integer TPhysicalFile::Write(Integer, const void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    if (count == 0) return OSSetEndOfFile(fOSHandle) ? 0 : -1;
    return OSFileWrite(fOSHandle, buffer, count);
}

bool TPhysicalFile::Flush(Integer) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileFlush(fOSHandle);
}

Int64 TPhysicalFile::Seek(Integer, Int64 offset, int origin) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileSeek(fOSHandle, offset, origin);
}

bool TPhysicalFile::Lock(Int64 offset, Int64 length) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileLock(fOSHandle, offset, length);
}

bool TPhysicalFile::Unlock(Int64 offset, Int64 length) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileUnlock(fOSHandle, offset, length);
}
