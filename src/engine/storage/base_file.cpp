/*
 * Keeps the books of an open file: its size, a position for each handle and a sorted list of
 * locked byte ranges. The base class moves no bytes. TMemoryFile stores them in chunks of 65536
 * and calls the base Read and Write to clip counts and to move position and size. Size, handles
 * and chunks are guarded by the file section, the lock list by the lock section. ReadAt and
 * WritePiecesAt hold the file section while the calls inside enter it again, so the section must
 * be re-entrant.
 */
#include "engine/storage/base_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Only spaces are cut, not tabs; a name of nothing but spaces becomes empty.
AnsiString TrimBlanks(const AnsiString& s) {
    std::size_t first = s.find_first_not_of(' ');
    if (first == AnsiString::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

int CompareFileNames(const TBaseFile& file, const AnsiString& name) {
    return OSCompareFileNames(TrimBlanks(file.Name()).c_str(), TrimBlanks(name).c_str());
}

// --- TBaseFile ---------------------------------------------------------------------------------------

TBaseFile::TBaseFile(TDataEngine* engine) : fEngine(engine) {
    fLocks.reserve(8192);
    fHandles.reserve(64);
}

// Numbers count up from 1 and are not given out again after Close, so a stale number finds no
// handle. The caller holds the file section.
Integer TBaseFile::AddHandle() {
    ++fOpenCount;
    fHandles.push_back({++fLastHandle, 0});
    return fLastHandle;
}

Integer TBaseFile::GetHandlePos(Integer handle) const {
    if (fOpenCount == 0) return -1;
    for (std::size_t i = 0; i < fHandles.size(); ++i)
        if (fHandles[i].Number == handle) return Integer(i);
    return -1;
}

// The pointer leads into fHandles, so it is good only until a handle is added or closed; use it
// inside the file section.
TFileHandle* TBaseFile::FindHandle(Integer handle) {
    Integer pos = GetHandlePos(handle);
    return pos < 0 ? nullptr : &fHandles[pos];
}

Int64 TBaseFile::GetFileSize() {
    return fSize;
}

Integer TBaseFile::CreateNew() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    fSize = 0;
    return AddHandle();
}

Integer TBaseFile::Open() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    return AddHandle();
}

// Size and content stay when the last handle goes, which is how a memory file still has its bytes
// at the next Open. An unknown handle is ignored.
void TBaseFile::Close(Integer handle) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    Integer pos = GetHandlePos(handle);
    if (pos < 0) return;
    fHandles.erase(fHandles.begin() + pos);
    --fOpenCount;
}

Integer TBaseFile::Rename(const AnsiString& newName) {
    SetName(newName);
    return 0;
}

Integer TBaseFile::Delete() {
    return 0;
}

Integer TBaseFile::ReadAt(Integer handle, Int64 offset, void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    Seek(handle, offset, 0);
    return Read(handle, buffer, count);
}

Integer TBaseFile::WritePiecesAt(Integer handle, Int64 offset, const TOSWritePiece* pieces, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    Seek(handle, offset, 0);
    Integer written = 0;
    for (Integer i = 0; i < count; ++i) {
        const Integer n = Write(handle, pieces[i].Bytes, pieces[i].Count);
        // A failure after some pieces went out is reported as the bytes written so far; the error
        // code comes back only when nothing was written.
        if (n < 0) return written > 0 ? written : n;
        written += n;
        if (n < pieces[i].Count) break;
    }
    return written;
}

// Moves the position and returns how many bytes lie there, leaving the buffer to the derived
// class. With size 100 and position 90, a count of 20 gives 10 and leaves the position at 100.
Integer TBaseFile::Read(Integer handle, void*, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    TFileHandle* h = FindHandle(handle);
    if (!h || h->Position < 0 || h->Position > fSize || count <= 0) return 0;
    Integer n = Integer(std::min<Int64>(count, fSize - h->Position));
    h->Position += n;
    return n;
}

Integer TBaseFile::Write(Integer handle, const void*, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    TFileHandle* h = FindHandle(handle);
    if (!h || h->Position < 0) return 0;
    // A count of 0 or less sets the end of the file at the position, which may cut the file or
    // extend it.
    if (count <= 0) {
        fSize = h->Position;
        return 0;
    }
    fSize = std::max(fSize, h->Position + count);
    h->Position += count;
    return count;
}

bool TBaseFile::Flush(Integer) {
    return true;
}

// Positions are not checked against the size: one past the end is allowed, and a negative one is
// stored but makes Read and Write return 0. An offset of 0 with origin 1 asks for the position.
Int64 TBaseFile::Seek(Integer handle, Int64 offset, int origin) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    TFileHandle* h = FindHandle(handle);
    if (!h) return 0;
    switch (origin) {
    case 0:
        h->Position = offset;
        break;
    case 1:
        h->Position += offset;
        break;
    case 2:
        h->Position = fSize + offset;
        break;
    default:
        break;
    }
    return h->Position;
}

// When no lock starts at offset, index is still set, to the place where one would be inserted:
// with starts 10 and 50, offset 30 gives false and index 1. The caller holds the lock section.
bool TBaseFile::FindLock(Int64 offset, Integer& index) const {
    auto it = std::lower_bound(fLocks.begin(), fLocks.end(), offset,
                               [](const TFileLock& lock, Int64 value) { return lock.Start < value; });
    index = Integer(it - fLocks.begin());
    return it != fLocks.end() && it->Start == offset;
}

// The ranges are sorted and never overlap, so testing the two neighbours is enough. With 10-19 and
// 50-59 held, 30 bytes at 20 end at 49 and fit between them, while 10 bytes at 15 are refused
// because the left neighbour ends at 19.
bool TBaseFile::Lock(Int64 offset, Int64 length) {
    if (length <= 0) return false;
    std::lock_guard<TOSCriticalSection> guard(fLockSection);
    Int64 end = offset + length - 1;
    Integer index;
    if (FindLock(offset, index)) return false;
    if (index > 0 && fLocks[index - 1].End >= offset) return false;
    if (index < Integer(fLocks.size()) && fLocks[index].Start <= end) return false;
    if (fLocks.size() == fLocks.capacity()) fLocks.reserve(fLocks.capacity() + 1024);
    fLocks.insert(fLocks.begin() + index, TFileLock{offset, end, length});
    return true;
}

// The start alone identifies a lock; the whole range goes, whatever length is passed.
bool TBaseFile::Unlock(Int64 offset, Int64) {
    std::lock_guard<TOSCriticalSection> guard(fLockSection);
    Integer index;
    if (!FindLock(offset, index)) return false;
    fLocks.erase(fLocks.begin() + index);
    return true;
}

// --- TMemoryFile -------------------------------------------------------------------------------------

void TMemoryFile::ResizeFileBuffer(Int64 size) {
    if (size <= 0) {
        fChunks.clear();
        fCapacity = 0;
        return;
    }
    // Rounds up to whole chunks: 65537 bytes need 131072, two chunks.
    Int64 wanted = (size + ChunkSize - 1) / ChunkSize * ChunkSize;
    while (fCapacity < wanted) {
        fChunks.push_back(std::make_unique<Byte[]>(ChunkSize)); // zero-filled
        fCapacity += ChunkSize;
    }
}

Integer TMemoryFile::CreateNew() {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    ResizeFileBuffer(0);
    return TBaseFile::CreateNew();
}

Integer TMemoryFile::Read(Integer handle, void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    TFileHandle* h = FindHandle(handle);
    if (!h) return 0;
    // Taken before the base Read moves the position. That call also clips n to the size, which the
    // chunks cover.
    Int64 start = h->Position;
    Integer n = TBaseFile::Read(handle, nullptr, count);
    Byte* out = static_cast<Byte*>(buffer);
    for (Int64 done = 0; done < n;) {
        Int64 p = start + done;
        // Stops at the chunk's end: 10 bytes at 65530 are copied as 6 from chunk 0 and 4 from
        // chunk 1.
        Int64 inChunk = std::min<Int64>(ChunkSize - p % ChunkSize, n - done);
        std::memcpy(out + done, fChunks[std::size_t(p / ChunkSize)].get() + p % ChunkSize,
                    std::size_t(inChunk));
        done += inChunk;
    }
    return n;
}

Integer TMemoryFile::Write(Integer handle, const void* buffer, Integer count) {
    std::lock_guard<TOSCriticalSection> guard(fFileSection);
    TFileHandle* h = FindHandle(handle);
    if (!h || h->Position < 0) return 0;
    Int64 start = h->Position;
    if (count <= 0) {
        Int64 oldSize = fSize;
        TBaseFile::Write(handle, nullptr, 0);
        ResizeFileBuffer(fSize);
        // Chunks are kept when the file shrinks; clear the cut-off bytes so that a later extension reads
        // zeros, not old content.
        for (Int64 p = std::max<Int64>(fSize, 0); p < std::min(oldSize, fCapacity);) {
            Int64 inChunk = std::min<Int64>(ChunkSize - p % ChunkSize, std::min(oldSize, fCapacity) - p);
            std::memset(fChunks[std::size_t(p / ChunkSize)].get() + p % ChunkSize, 0, std::size_t(inChunk));
            p += inChunk;
        }
        return 0;
    }
    // Chunks must exist before the copy. A gap between the old end and start reads as zeros.
    ResizeFileBuffer(start + count);
    const Byte* in = static_cast<const Byte*>(buffer);
    for (Int64 done = 0; done < count;) {
        Int64 p = start + done;
        Int64 inChunk = std::min<Int64>(ChunkSize - p % ChunkSize, count - done);
        std::memcpy(fChunks[std::size_t(p / ChunkSize)].get() + p % ChunkSize, in + done,
                    std::size_t(inChunk));
        done += inChunk;
    }
    return TBaseFile::Write(handle, nullptr, count);
}
