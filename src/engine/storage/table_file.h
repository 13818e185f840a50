#pragma once
// A table file of fixed-size header and numbered blocks with a write-back cache in front of it: the
// common part of the data, index and BLOB files. Blocks are fetched with their use count raised and
// given back with PutBuffer; dirty blocks are written in runs of consecutive numbers by FlushBuffers;
// inside a transaction nothing is written and the cache grows instead of evicting dirty blocks.

#include <map>
#include <memory>
#include <vector>

#include "engine/storage/table_io.h"
#include "platform/rtl/types.h"

class TDataEngine;
class TDataTable;

// The process's engine; raises when none exists (the table files cannot work without one).
TDataEngine& TableEngine();
// True when a header's signature digest is the engine's own or that of the default signature.
bool AcceptedSignature(const Byte* digest);

// One cached block: a record, an index page or a BLOB block.
class TTableBuffer {
public:
    virtual ~TTableBuffer() = default;
    virtual bool IsDirty() const = 0;
    virtual void SetDirty(bool dirty) = 0;

    Integer BufferNumber = 0;
    Word UseCount = 0;
};

class TTableFile {
public:
    explicit TTableFile(TDataTable* owner) : fOwner(owner) {}
    virtual ~TTableFile() = default;
    TTableFile(const TTableFile&) = delete;
    TTableFile& operator=(const TTableFile&) = delete;

    TDataTable* Owner() const { return fOwner; }
    const AnsiString& FileName() const { return fFileName; }
    void SetFileName(const AnsiString& name) { fFileName = name; }
    bool Opened() const { return fIO.IsOpen(); }
    bool ReadOnly() const { return fReadOnly; }
    bool ReadOnlyAttribute() const { return fReadOnlyAttribute; }
    bool Exists() const;
    Int64 GetSize() { return fIO.Size(); }
    // Header size plus the blocks in use.
    Int64 GetFileSize() const { return GetHeaderSize() + Int64(GetIOBlocksUsed()) * GetIOBlockSize(); }
    TTableIO& IO() { return fIO; }

    // Geometry and kind of the file.
    virtual Integer GetIOBlockSize() const = 0;
    virtual Int64 GetHeaderSize() const = 0;
    virtual Integer GetIOBlocksUsed() const = 0;
    virtual void IncNextBuffer() = 0;
    virtual Word CorruptCode() const = 0;
    virtual Integer CalculateCapacity() const = 0;
    // Raises the table-full error when one more block would pass the limits.
    virtual void CheckMaxBuffers();
    virtual std::unique_ptr<TTableBuffer> CreateBuffer() = 0;
    virtual void InitializeBuffer(TTableBuffer& buffer, Byte kind) = 0;
    // From and to a file image of one block (deciphering and enciphering as the table is encrypted);
    // ReadBuffer returns false when the image does not decode.
    virtual bool ReadBuffer(TTableBuffer& buffer, Byte* image) = 0;
    virtual void WriteBuffer(TTableBuffer& buffer, Byte* image) = 0;

    // Block n with its use count raised. Block 0 and blocks beyond the next one to append raise the
    // corrupt error (so a damaged link is never followed outside the file); the next block is appended
    // zero-filled without reading. Before a block is read from disk the table takes its read lock unless
    // change detection is strict; when that finds the table changed, the caches are dropped and the
    // result is false with no buffer: the caller starts its operation again (and releases the read lock
    // at its end, as after every read).
    bool GetBuffer(Byte kind, Integer number, TTableBuffer*& buffer);
    void PutBuffer(TTableBuffer* buffer);
    bool FlushBuffers(bool skipBuffersInUse);
    void FreeBuffers();
    void AdjustBuffers();
    void InitializeBuffers();
    Integer CachedBuffers() const { return static_cast<Integer>(fBuffers.size()); }

    Integer Hits = 0;
    Integer Misses = 0;
    Integer Reads = 0;
    Integer Writes = 0;

    [[noreturn]] void CorruptError() const;
    [[noreturn]] void RaiseFileError(Word code) const;

protected:
    // Engine-level open and create of the file; failures raise with the table's name.
    void OpenIO(bool exclusive, bool readOnly);
    void CreateIO(bool exclusive);
    void CloseIO();
    // Positioned header transfers; a failure raises the read or write error.
    void ReadAt(Int64 offset, void* buffer, Integer count);
    void WriteAt(Int64 offset, const void* buffer, Integer count);
    // Cuts the file after its header.
    void TruncateToHeader();
    // The version and signature test of every table file header: an older valid version raises 12035,
    // anything else that is not this format or not signed by this engine (or the default signature)
    // raises 12036.
    void CheckVersionAndSignature(Byte version, const Byte* signature) const;

    TDataTable* fOwner;
    AnsiString fFileName;
    TTableIO fIO;
    bool fReadOnly = false;
    bool fReadOnlyAttribute = false;

private:
    // Evicts one clean, unused block (flushing first outside a transaction); false when none can go.
    bool EvictOne();

    std::map<Integer, std::unique_ptr<TTableBuffer>> fBuffers;
    Integer fCapacity = 64;
};
