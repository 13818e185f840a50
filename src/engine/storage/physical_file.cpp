// Disk files behind one operating-system handle shared by every engine open of the file in the process.

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"

#include <algorithm>

namespace {

Integer Failure(TDataEngine* engine) {
    // Error numbers are negated, so "not found" (2) comes back as -2 and cannot be mistaken for a
    // handle.
    return -Integer(engine->OSError());
}

} // namespace

TPhysicalFile::~TPhysicalFile() {
    if (fOSHandle >= 0) OSFileClose(fOSHandle);
}

// fPosition is the position that callers see; the handle's own may lag behind it while
// fPositionSynced is false. This brings the handle up to date before a call that works from its
// own position.
void TPhysicalFile::SyncPosition() {
    if (fPositionSynced) return;
    OSFileSeek(fOSHandle, fPosition, 0);
    fPositionSynced = true;
}

Int64 TPhysicalFile::GetFileSize() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    SyncPosition();
    // The size is found by seeking to the end, which also moves the shared position there. A
    // caller that still needs the old position must seek back.
    Int64 size = OSFileSeek(fOSHandle, 0, 2);
    if (size >= 0) fPosition = size;
    return size;
}

Integer TPhysicalFile::CreateNew() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    // The new handle is obtained before the old one is given up, so a failed creation leaves the
    // file object as it was.
    Integer handle = OSFileCreate(fName, Temporary, Hidden);
    if (handle < 0) return Failure(fEngine);
    if (fOSHandle >= 0) OSFileClose(fOSHandle);
    fMap.Release();
    fOSHandle = handle;
    fPosition = 0;
    fPositionSynced = true;
    return TBaseFile::CreateNew();
}

Integer TPhysicalFile::Open() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    // Only the first open reaches the system; later ones share the handle and are merely counted
    // by the base class.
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
            // A file that cannot be opened for writing is tried again read-only. ReadOnly then
            // records this, and StoreMapped relies on it to refuse stores.
            handle = OSFileOpen(fName, true, Exclusive, Temporary, Hidden);
            if (handle >= 0) ReadOnly = true;
        }
        if (handle < 0) return Failure(fEngine);
        fOSHandle = handle;
        fPosition = 0;
        fPositionSynced = true;
    }
    return TBaseFile::Open();
}

void TPhysicalFile::Close(Integer handle) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    // The base class goes first, because the test below needs the count without this open. The
    // handle is closed with the last one, after the map over it has been released.
    TBaseFile::Close(handle);
    if (fOpenCount == 0 && fOSHandle >= 0) {
        fMap.Release();
        fMapReads = false;
        OSFileClose(fOSHandle);
        fOSHandle = -1;
    }
}

Integer TPhysicalFile::Rename(const AnsiString& newName) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    if (!OSFileRename(fName, newName)) return Failure(fEngine);
    // The name changes only after the disk has accepted the rename, so on failure the object still
    // names the existing file.
    SetName(newName);
    return 0;
}

Integer TPhysicalFile::Delete() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileDelete(fName) ? 0 : Failure(fEngine);
}

Integer TPhysicalFile::Read(Integer, void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    if (fMapReads && fMap.Read(fOSHandle, fPosition, buffer, count)) {
        // The handle's own position stays behind; the next transfer is a positioned one.
        fPosition += count;
        fPositionSynced = false;
        return count;
    }
    // A handle in step is read at its own position and moves along with fPosition. One that lags
    // is read at an explicit offset, which saves a seek and leaves it lagging, so the flag stays
    // false.
    Integer n = fPositionSynced ? OSFileRead(fOSHandle, buffer, count)
                                : OSFileReadAt(fOSHandle, fPosition, buffer, count);
    if (n > 0) fPosition += n;
    return n;
}

Integer TPhysicalFile::ReadAt(Integer handle, Int64 offset, void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    if (offset < 0 || fOSHandle < 0) return TBaseFile::ReadAt(handle, offset, buffer, count);
    // Both ways of reading below set fPosition without moving the handle, so the two are out of
    // step from here on.
    fPositionSynced = false;
    if (fMapReads && fMap.Read(fOSHandle, offset, buffer, count)) {
        fPosition = offset + count;
        return count;
    }
    const Integer n = OSFileReadAt(fOSHandle, offset, buffer, count);
    // Reading 20 bytes at offset 100 leaves the position at 120; a failure (-1) leaves it at 100.
    fPosition = offset + std::max(n, 0);
    return n;
}

bool TPhysicalFile::ReadMapped(Int64 offset, void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    // Unlike ReadAt, this leaves the position alone, and false tells the caller that the map did
    // not serve the read.
    return fOSHandle >= 0 && fMapReads && fMap.Read(fOSHandle, offset, buffer, count);
}

Integer TPhysicalFile::StoreMapped(Int64 offset, const TOSWritePiece* pieces, Integer count) {
    // The section is not taken here, so callers must hold it. With -1 the position is unchanged,
    // and WritePiecesAt and Write go on to write through the handle.
    if (fOSHandle < 0 || !fMapReads || ReadOnly || !fMap.Write(fOSHandle, offset, pieces, count)) return -1;
    Integer total = 0;
    for (Integer i = 0; i < count; ++i)
        total += pieces[i].Count;
    // The handle's own position stays behind, as after a read from the map.
    fPosition = offset + total;
    fPositionSynced = false;
    return total;
}

bool TPhysicalFile::WriteMapped(Int64 offset, const void* bytes, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    const TOSWritePiece piece{bytes, count};
    return StoreMapped(offset, &piece, 1) >= 0;
}

bool TPhysicalFile::StorableThroughMap(Int64 end) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return fOSHandle >= 0 && fMapReads && !ReadOnly && fMap.Storable(end);
}

void TPhysicalFile::FlushingThroughHandle() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    fMap.Flushed();
}

void TPhysicalFile::ForgetMappedSize() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    fMap.ForgetSize();
}

Integer TPhysicalFile::WritePiecesAt(Integer, Int64 offset, const TOSWritePiece* pieces, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    fPositionSynced = false;
    if (const Integer stored = StoreMapped(offset, pieces, count); stored >= 0) return stored;
    const Integer n = OSFileWritePiecesAt(fOSHandle, offset, pieces, count);
    fPosition = offset + std::max(n, 0);
    // Bytes written through the handle bypass the map, so it is told how far they reach.
    if (n > 0) fMap.Written(fPosition);
    return n;
}

Integer TPhysicalFile::Write(Integer, const void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    // A write of zero bytes sets the file's end at the current position: after a seek to 4096 it
    // makes the file 4096 bytes long. OSSetEndOfFile takes no offset, so the handle must be
    // brought into step first.
    if (count == 0) {
        SyncPosition();
        if (!OSSetEndOfFile(fOSHandle)) return -1;
        fMap.Truncated(fPosition);
        return 0;
    }
    // Bytes the file holds already are stored through its map (see TFileMap).
    const TOSWritePiece piece{buffer, count};
    if (StoreMapped(fPosition, &piece, 1) >= 0) return count;
    Integer n = fPositionSynced ? OSFileWrite(fOSHandle, buffer, count)
                                : OSFileWriteAt(fOSHandle, fPosition, buffer, count);
    if (n > 0) {
        fPosition += n;
        fMap.Written(fPosition);
    }
    return n;
}

bool TPhysicalFile::Flush(Integer) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    fMap.Flushed();
    return OSFileFlush(fOSHandle);
}

Int64 TPhysicalFile::Seek(Integer, Int64 offset, int origin) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    // A seek from the start is only noted down, without a system call; the next transfer uses the
    // offset. Other origins go to the system, and the handle is synced first so that a relative
    // move counts from the right place.
    if (origin == 0 && offset >= 0 && fOSHandle >= 0) {
        fPosition = offset;
        fPositionSynced = false;
        return offset;
    }
    SyncPosition();
    Int64 position = OSFileSeek(fOSHandle, offset, origin);
    if (position >= 0) fPosition = position;
    return position;
}

bool TPhysicalFile::Lock(Int64 offset, Int64 length) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileLock(fOSHandle, offset, length);
}

bool TPhysicalFile::Unlock(Int64 offset, Int64 length) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return OSFileUnlock(fOSHandle, offset, length);
}
