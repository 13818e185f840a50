/*
 * Wraps one engine-managed file, on disk or in memory, and turns failed results into raised engine
 * errors that carry the file's name. Opening or creating goes through the engine and leaves a
 * handle and a base file object, which the later reads, writes, seeks and locks use together.
 * Whole-file work such as deleting, renaming and copying is passed to the engine. Without a base
 * file, reads and writes raise, while seeks, flushes and locks quietly return zero or false or do
 * nothing.
 */
#include "engine/storage/engine_file.h"

#include "engine/storage/base_file.h"

TEngineFile::TEngineFile(TDataEngine* engine) : fEngine(engine) {}

TEngineFile::~TEngineFile() {
    // An exception must not leave a destructor, so a failure while closing is swallowed here; call
    // CloseFile directly to see it.
    if (fOpened) {
        try {
            CloseFile();
        } catch (...) {
        }
    }
}

void TEngineFile::RaiseFileError(Word code) {
    fEngine->RaiseError(code, "", "", "", GetProperFileName());
}

void TEngineFile::Check(Integer result) {
    // Engine calls report failure as a negated error code: -11010 is raised as 11010, while zero
    // and positive results pass.
    if (result < 0) RaiseFileError(Word(-result));
}

void TEngineFile::OpenFile() {
    if (!Exists()) RaiseFileError(VANTOR_OSENOENT);
    Integer result = fEngine->OpenFile(FileName, InMemory, fBaseFile, ReadOnlyAttribute, ReadOnly, Exclusive,
                                       Temporary, Hidden);
    Check(result);
    // State is recorded only after the check, so a failed open leaves fOpened as it was. It is set
    // before mapping so that the destructor still closes the file if mapping throws.
    fHandle = result;
    fOpened = true;
    if (fMapReads) fBaseFile->MapForReads();
}

void TEngineFile::CreateFile() {
    Integer result = fEngine->CreateFile(FileName, InMemory, fBaseFile, Temporary, Hidden);
    Check(result);
    fHandle = result;
    fOpened = true;
    if (fMapReads) fBaseFile->MapForReads();
}

void TEngineFile::CloseFile() {
    if (fHandle > 0 && fBaseFile) fEngine->CloseFile(fBaseFile, InMemory, fHandle);
    fHandle = 0;
    fBaseFile = nullptr;
    fOpened = false;
}

void TEngineFile::DeleteFile() {
    Check(fEngine->DeleteFile(FileName, InMemory));
}

void TEngineFile::RenameFile(const AnsiString& newName) {
    Check(fEngine->RenameFile(FileName, InMemory, newName));
    // Reached only when the rename succeeded; after a failure the object keeps its old name.
    FileName = newName;
}

void TEngineFile::CopyToFile(const AnsiString& fileName, Integer compressionLevel,
                             const TCopyProgressInfo& progress) {
    Check(fEngine->CopyToFile(fBaseFile, fHandle, InMemory, fileName, compressionLevel, progress.UserData,
                              progress.Callback, progress.Step));
}

void TEngineFile::CopyFromFile(const AnsiString& fileName, const TCopyProgressInfo& progress) {
    Check(fEngine->CopyFromFile(fBaseFile, fHandle, InMemory, fileName, progress.UserData, progress.Callback,
                                progress.Step));
}

void TEngineFile::CopyTo(TEngineFile& target, Integer compressionLevel, const TCopyProgressInfo& progress) {
    Check(fEngine->CopyToHandle(fBaseFile, fHandle, target.fBaseFile, target.fHandle, compressionLevel,
                                progress.UserData, progress.Callback, progress.Step));
}

void TEngineFile::CopyFrom(TEngineFile& source, Int64 byteCount, const TCopyProgressInfo& progress) {
    Check(fEngine->CopyFromHandle(fBaseFile, fHandle, source.fBaseFile, source.fHandle, byteCount,
                                  progress.UserData, progress.Callback, progress.Step));
}

void TEngineFile::SkipFrom(TEngineFile& source, Int64 byteCount) {
    // Only the source's handle is passed, so this file's own position plays no part.
    Check(fEngine->SkipFromHandle(source.fBaseFile, source.fHandle, byteCount));
}

Integer TEngineFile::Read(void* buffer, Integer count, bool allowShort) {
    if (!fBaseFile) RaiseFileError(VANTOR_READERR);
    Integer n = fBaseFile->Read(fHandle, buffer, count);
    // With 100 bytes asked and 60 read, this raises unless allowShort is set, in which case 60 is
    // returned.
    if (n < 0 || (n < count && !allowShort)) RaiseFileError(VANTOR_READERR);
    return n;
}

Integer TEngineFile::ReadFrom(Int64 offset, void* buffer, Integer count, bool allowShort) {
    if (!fBaseFile) RaiseFileError(VANTOR_READERR);
    Integer n = fBaseFile->ReadAt(fHandle, offset, buffer, count);
    if (n < 0 || (n < count && !allowShort)) RaiseFileError(VANTOR_READERR);
    return n;
}

void TEngineFile::Write(const void* buffer, Integer count) {
    if (!fBaseFile || fBaseFile->Write(fHandle, buffer, count) < count) RaiseFileError(VANTOR_WRITEERR);
}

void TEngineFile::WritePiecesAt(Int64 offset, const TOSWritePiece* pieces, Integer count, Integer total) {
    // count is the number of pieces and total their combined bytes; a negative result is also
    // below total and so raises.
    if (!fBaseFile || fBaseFile->WritePiecesAt(fHandle, offset, pieces, count) < total)
        RaiseFileError(VANTOR_WRITEERR);
}

bool TEngineFile::Flush() {
    return fBaseFile && fBaseFile->Flush(fHandle);
}

Int64 TEngineFile::Seek(Int64 offset, int origin) {
    return fBaseFile ? fBaseFile->Seek(fHandle, offset, origin) : 0;
}

Int64 TEngineFile::GetPos() {
    return Seek(0, 1);
}

Int64 TEngineFile::GetSize() {
    if (!fBaseFile) return 0;
    // Measuring moves the shared file position to the end and back, so the section is held until
    // the old position is restored.
    LockFile();
    Int64 position = GetPos();
    Int64 size = Seek(0, 2);
    Seek(position, 0);
    UnlockFile();
    return size;
}

bool TEngineFile::Exists() {
    return fEngine->FileExists(FileName, InMemory);
}

bool TEngineFile::LockRegion(Int64 offset, Int64 length, bool lock) {
    if (!fBaseFile) return false;
    return lock ? fBaseFile->Lock(offset, length) : fBaseFile->Unlock(offset, length);
}

void TEngineFile::LockFile() {
    if (fBaseFile) fBaseFile->LockFileSection();
}

void TEngineFile::UnlockFile() {
    if (fBaseFile) fBaseFile->UnlockFileSection();
}
