#pragma once
// One engine-level handle on a named file: it keeps the name and the open mode, gets the shared base
// file from the engine's registry (in memory or on disk), turns every failure into a numbered engine
// error and offers byte-range locks. The database lock file uses it directly; the table files build on
// it through TBufferedFile.

#include "engine/storage/data_engine.h"
#include "platform/rtl/classes.h"

// How a block copy reports its progress.
struct TCopyProgressInfo {
    TDataEngine::TCopyProgress Callback;
    Integer UserData = 0;
    Word Step = 0;
};

class TEngineFile : public TObject {
public:
    explicit TEngineFile(TDataEngine* engine);
    ~TEngineFile() override;
    TEngineFile(const TEngineFile&) = delete;
    TEngineFile& operator=(const TEngineFile&) = delete;

    // The name used in error messages; the table files answer the table's name.
    virtual AnsiString GetProperFileName() const { return FileName; }
    virtual void OpenFile();
    virtual void CloseFile();
    virtual void CreateFile();
    virtual void DeleteFile();
    virtual void RenameFile(const AnsiString& newName);
    virtual void CopyToFile(const AnsiString& fileName, Integer compressionLevel,
                            const TCopyProgressInfo& progress);
    virtual void CopyFromFile(const AnsiString& fileName, const TCopyProgressInfo& progress);
    virtual void CopyTo(TEngineFile& target, Integer compressionLevel, const TCopyProgressInfo& progress);
    virtual void CopyFrom(TEngineFile& source, Int64 byteCount, const TCopyProgressInfo& progress);
    virtual void SkipFrom(TEngineFile& source, Int64 byteCount);
    // Fewer bytes than asked raise 9217 unless allowShort; answers the count read.
    virtual Integer Read(void* buffer, Integer count, bool allowShort = false);
    // Seek and read as one step inside the file section; short reads as Read.
    Integer ReadFrom(Int64 offset, void* buffer, Integer count, bool allowShort = false);
    virtual void Write(const void* buffer, Integer count);
    // The pieces, total bytes in all, one after another at offset, as one write; fewer written raise 9218.
    void WritePiecesAt(Int64 offset, const TOSWritePiece* pieces, Integer count, Integer total);
    virtual bool Flush();

    Int64 Seek(Int64 offset, int origin);
    Int64 GetPos();
    Int64 GetSize();
    bool Exists();
    bool LockRegion(Int64 offset, Int64 length, bool lock);
    void LockFile();
    void UnlockFile();

    TDataEngine* Engine() const { return fEngine; }
    TBaseFile* BaseFile() const { return fBaseFile; }
    Integer Handle() const { return fHandle; }
    bool Opened() const { return fOpened; }

    bool InMemory = false;
    AnsiString FileName;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool ReadOnlyAttribute = false;
    bool Temporary = false;
    bool Hidden = false;

protected:
    // Raises the error of a negative engine result with the file's proper name.
    void Check(Integer result);
    [[noreturn]] void RaiseFileError(Word code);

    TDataEngine* fEngine;
    TBaseFile* fBaseFile = nullptr;
    Integer fHandle = 0;
    bool fOpened = false;
    // Reads of the file may be served from a map of it (see TBaseFile::MapForReads).
    bool fMapReads = false;
};
