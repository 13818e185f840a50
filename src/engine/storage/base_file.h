#pragma once
// Base files: one object per file and process, shared by every session and cursor that has the file
// open. A TPhysicalFile is a disk file behind one operating-system handle; a TMemoryFile is a growable
// file held in memory that lives until it is deleted or the engine is reset.

#include <memory>
#include <vector>

#include "engine/storage/file_map.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/types.h"

class TDataEngine;

// One byte-range lock of the emulated lock list.
struct TFileLock {
    Int64 Start;
    Int64 End; // Start + Length - 1
    Int64 Length;
};

// One open handle of a base file with its own position (kept per handle only for memory files).
struct TFileHandle {
    Integer Number;
    Int64 Position;
};

class TBaseFile {
public:
    explicit TBaseFile(TDataEngine* engine);
    virtual ~TBaseFile() = default;
    TBaseFile(const TBaseFile&) = delete;
    TBaseFile& operator=(const TBaseFile&) = delete;

    virtual Int64 GetFileSize();
    virtual Integer CreateNew();
    virtual Integer Open();
    virtual void Close(Integer handle);
    virtual Integer Rename(const AnsiString& newName);
    virtual Integer Delete();
    virtual Integer Read(Integer handle, void* buffer, Integer count);
    virtual Integer Write(Integer handle, const void* buffer, Integer count);
    // Writes the pieces one after another at offset, as one step inside the file section: the bytes
    // written.
    virtual Integer WritePiecesAt(Integer handle, Int64 offset, const TOSWritePiece* pieces, Integer count);
    virtual bool Flush(Integer handle);
    virtual Int64 Seek(Integer handle, Int64 offset, int origin);
    virtual bool Lock(Int64 offset, Int64 length);
    virtual bool Unlock(Int64 offset, Int64 length);
    // Seek to offset and read, as one step inside the file section.
    virtual Integer ReadAt(Integer handle, Int64 offset, void* buffer, Integer count);
    // Lets reads be served from a read-only map of the file where the file allows it (table files,
    // which read many small blocks at random places). Files in memory are memory already.
    virtual void MapForReads() {}
    // Where the byte at offset lies in memory when reads are served from a map, else null: only a hint
    // for the processor's prefetch, never read through.
    virtual const Byte* MappedAddress(Int64) const { return nullptr; }
    // Copies count bytes at offset from the map of the file, inside the file section; false (the buffer
    // then holds nothing of use) when the map cannot serve them all. Never a read of the file.
    virtual bool ReadMapped(Int64, void*, Integer) { return false; }
    // The file's size may have been changed by another process: what a map of it knows of the size is
    // asked again before bytes are stored through it.
    virtual void ForgetMappedSize() {}

    void LockLockSection() { fLockSection.Enter(); }
    void UnlockLockSection() { fLockSection.Leave(); }
    void LockFileSection() { fFileSection.Enter(); }
    void UnlockFileSection() { fFileSection.Leave(); }
    Integer GetHandlePos(Integer handle) const;
    bool FindLock(Int64 offset, Integer& index) const;

    TDataEngine* Engine() const { return fEngine; }
    const AnsiString& Name() const { return fName; }
    void SetName(const AnsiString& name) { fName = name.substr(0, 255); }
    bool IsOpen() const { return fOpenCount > 0; }
    Word OpenCount() const { return fOpenCount; }
    const std::vector<TFileLock>& Locks() const { return fLocks; }

    bool Exclusive = false;
    bool ReadOnly = false;
    bool ReadOnlyAttribute = false;
    bool Temporary = false;
    bool Hidden = false;

protected:
    Integer AddHandle();
    TFileHandle* FindHandle(Integer handle);

    TDataEngine* fEngine;
    TOSCriticalSection fLockSection;
    TOSCriticalSection fFileSection;
    AnsiString fName;
    Int64 fSize = 0;
    std::vector<TFileLock> fLocks;
    Word fOpenCount = 0;
    std::vector<TFileHandle> fHandles;
    Integer fLastHandle = 0;
};

class TMemoryFile : public TBaseFile {
public:
    static constexpr Int64 ChunkSize = 65536;

    explicit TMemoryFile(TDataEngine* engine) : TBaseFile(engine) {}

    Integer CreateNew() override;
    Integer Read(Integer handle, void* buffer, Integer count) override;
    Integer Write(Integer handle, const void* buffer, Integer count) override;

    std::size_t ChunkCount() const { return fChunks.size(); }
    Int64 Capacity() const { return fCapacity; }

private:
    // Grows the chunks to cover size (never shrinking); a size of 0 or less frees them all.
    void ResizeFileBuffer(Int64 size);

    std::vector<std::unique_ptr<Byte[]>> fChunks;
    Int64 fCapacity = 0; // 64-bit, so a memory file can hold what its 64-bit size promises
};

class TPhysicalFile : public TBaseFile {
public:
    explicit TPhysicalFile(TDataEngine* engine) : TBaseFile(engine) {}
    ~TPhysicalFile() override;

    Int64 GetFileSize() override;
    Integer CreateNew() override;
    Integer Open() override;
    void Close(Integer handle) override;
    Integer Rename(const AnsiString& newName) override;
    Integer Delete() override;
    Integer Read(Integer handle, void* buffer, Integer count) override;
    Integer Write(Integer handle, const void* buffer, Integer count) override;
    bool Flush(Integer handle) override;
    Int64 Seek(Integer handle, Int64 offset, int origin) override;
    bool Lock(Int64 offset, Int64 length) override;
    bool Unlock(Int64 offset, Int64 length) override;
    Integer ReadAt(Integer handle, Int64 offset, void* buffer, Integer count) override;
    void MapForReads() override { fMapReads = true; }
    const Byte* MappedAddress(Int64 offset) const override {
        return fMapReads ? fMap.HintAddress(offset) : nullptr;
    }
    bool ReadMapped(Int64 offset, void* buffer, Integer count) override;
    void ForgetMappedSize() override;
    // Stores count bytes at offset through the map of the file, inside the file section, when the map can
    // (see TFileMap::Write); false, nothing of use done, when the bytes must go to the system.
    bool WriteMapped(Int64 offset, const void* bytes, Integer count);
    // Whether bytes of the file up to end would be stored through the map (see TFileMap::Storable).
    bool StorableThroughMap(Int64 end);
    // The file is being flushed through its handle by a caller of its own (see TFileMap::Flushed).
    void FlushingThroughHandle();
    Integer WritePiecesAt(Integer handle, Int64 offset, const TOSWritePiece* pieces, Integer count) override;

    Integer OSHandle() const { return fOSHandle; }
    // Bytes up to end were written at a place of the file by a write made past this object (a batch of
    // writes of several files): the position and the map follow as after Write there. The caller holds
    // the file section.
    void NoteWrittenAt(Int64 end) {
        fPosition = end;
        fPositionSynced = false;
        fMap.Written(end);
    }
    // Reads served from the map, writes stored through it.
    Int64 MappedReads() const { return fMap.MappedReads(); }
    Int64 MappedWrites() const { return fMap.MappedWrites(); }

private:
    // Puts the handle's position where the file's position is, before a call that relies on it.
    void SyncPosition();
    // Stores the pieces from offset through the map when it can (the caller holds the file section) and
    // moves the position past them: the bytes stored, or -1 when they must go to the system.
    Integer StoreMapped(Int64 offset, const TOSWritePiece* pieces, Integer count);

    Integer fOSHandle = -1; // -1 while closed
    // An absolute seek is only noted; the next read or write is then a positioned one. This saves a
    // system call on every block read, while the position seen through this object stays the same.
    Int64 fPosition = 0;
    bool fPositionSynced = true;
    bool fMapReads = false;
    TFileMap fMap;
};

// A lock record's start against an offset: -1, 0, 1.
inline int CompareLocks(const TFileLock& lock, Int64 offset) {
    return lock.Start < offset ? -1 : lock.Start > offset ? 1 : 0;
}

// Trims both names of blanks and compares them case-insensitively as file names.
int CompareFileNames(const TBaseFile& file, const AnsiString& name);
