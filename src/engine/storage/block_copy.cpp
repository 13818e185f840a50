// Block-copy images: the whole content of a base file copied into another file, raw or as compressed
// chunks behind a signature and the compression level.

#include <cstring>
#include <exception>

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"

namespace {

constexpr Integer kSourceChunk = 65536;
constexpr Integer kReadBuffer = 131072; // room for one compressed chunk

const TMD5Digest& CompressionSignature() {
    static const TMD5Digest signature = MD5String("VANTOR_COMP");
    return signature;
}

// Holds a base file's file section for a scope; a null file is allowed.
class TSectionGuard {
public:
    TSectionGuard() = default;
    explicit TSectionGuard(TBaseFile* file) { Take(file); }
    ~TSectionGuard() {
        if (fFile) fFile->UnlockFileSection();
    }
    TSectionGuard(const TSectionGuard&) = delete;
    TSectionGuard& operator=(const TSectionGuard&) = delete;
    void Take(TBaseFile* file) {
        fFile = file;
        if (fFile) fFile->LockFileSection();
    }

private:
    TBaseFile* fFile = nullptr;
};

// Reports progress in steps of at least `step` percent, always ending with 100.
class TProgress {
public:
    TProgress(const TDataEngine::TCopyProgress& callback, Integer userData, AnsiString name, Word step)
        : fCallback(callback), fUserData(userData), fName(std::move(name)), fStep(step) {}
    void Start() { Report(0); }
    void Done(Int64 done, Int64 total) {
        if (total <= 0) return;
        Word percent = Word(std::min<Int64>(done * 100 / total, 100));
        if (percent >= fLast + fStep && percent < 100) Report(percent);
    }
    void Finish() { Report(100); }

private:
    void Report(Word percent) {
        fLast = percent;
        if (fCallback) fCallback(fUserData, fName, percent);
    }
    const TDataEngine::TCopyProgress& fCallback;
    Integer fUserData;
    AnsiString fName;
    Word fStep;
    Integer fLast = 0;
};

// Writes exactly count bytes or fails.
bool WriteAll(TBaseFile* file, Integer handle, const void* data, Integer count) {
    return count == 0 || file->Write(handle, data, count) == count;
}

// Writes the image of the source from its start at the target's current position.
Integer WriteImage(TDataEngine& engine, TBaseFile* source, Integer sourceHandle, TBaseFile* target,
                   Integer targetHandle, Integer level, TProgress& progress) {
    std::vector<Byte> buffer(kSourceChunk);
    std::vector<Byte> packed;
    progress.Start();
    if (level != 0) {
        Byte levelByte = Byte(level);
        if (!WriteAll(target, targetHandle, CompressionSignature().data(), 16) ||
            !WriteAll(target, targetHandle, &levelByte, 1))
            return -VANTOR_WRITEERR;
    }
    Int64 total = source->Seek(sourceHandle, 0, 2);
    source->Seek(sourceHandle, 0, 0);
    Int64 done = 0;
    Integer n;
    do {
        n = source->Read(sourceHandle, buffer.data(), kSourceChunk);
        if (n < 0) return -VANTOR_READERR;
        if (n > 0) {
            if (level == 0) {
                if (!WriteAll(target, targetHandle, buffer.data(), n)) return -VANTOR_WRITEERR;
            } else {
                engine.Compress(buffer.data(), n, level, packed);
                Integer length = Integer(packed.size());
                Byte prefix[4] = {Byte(length), Byte(length >> 8), Byte(length >> 16), Byte(length >> 24)};
                if (!WriteAll(target, targetHandle, prefix, 4) ||
                    !WriteAll(target, targetHandle, packed.data(), length))
                    return -VANTOR_WRITEERR;
            }
            done += n;
            progress.Done(done, total);
        }
    } while (n == kSourceChunk);
    progress.Finish();
    return 0;
}

// Runs a copy while holding a file's section, then closes the handle that the copy opened (after leaving
// the section: closing may free the file object), also when the copy raises.
template <class TCopy>
Integer CopyThenClose(TDataEngine& engine, TBaseFile* file, Integer handle, bool inMemory, TCopy copy) {
    Integer result = 0;
    std::exception_ptr failure;
    {
        TSectionGuard section(file);
        try {
            result = copy();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    engine.CloseFile(file, inMemory, handle);
    if (failure) std::rethrow_exception(failure);
    return result;
}

enum class TReadMode {
    WholeFile, // up to the end of the source or a chunk length of 0
    Sized,     // until `size` uncompressed bytes are done
};

// Reads an image from the source's current position and writes it at the start of the target (or
// nowhere when target is null). Every length read from the image is checked against the buffers.
Integer ReadImage(TDataEngine& engine, TBaseFile* source, Integer sourceHandle, TBaseFile* target,
                  Integer targetHandle, TReadMode mode, Int64 size, TProgress* progress) {
    std::vector<Byte> buffer(kReadBuffer);
    std::vector<Byte> unpacked;
    if (progress) progress->Start();
    Int64 start = source->Seek(sourceHandle, 0, 1);
    Byte header[16];
    bool compressed = source->Read(sourceHandle, header, 16) == 16 &&
                      std::memcmp(header, CompressionSignature().data(), 16) == 0;
    if (compressed) {
        Byte level;
        if (source->Read(sourceHandle, &level, 1) != 1) return -VANTOR_FILECORRUPT;
    } else {
        source->Seek(sourceHandle, start, 0);
    }
    // Source progress of a whole-file copy counts image bytes, a sized copy uncompressed bytes.
    Int64 sourceTotal = mode == TReadMode::WholeFile ? source->GetFileSize() - (compressed ? 17 : 0) : size;
    if (mode == TReadMode::WholeFile) source->Seek(sourceHandle, start + (compressed ? 17 : 0), 0);
    if (target) target->Seek(targetHandle, 0, 0);
    Int64 done = 0, sourceDone = 0;
    auto emit = [&](const Byte* data, Integer count) {
        return !target || WriteAll(target, targetHandle, data, count);
    };
    if (compressed) {
        for (;;) {
            if (mode == TReadMode::Sized && done >= size) break;
            Byte prefix[4];
            Integer got = source->Read(sourceHandle, prefix, 4);
            Integer n = got == 4 ? Integer(DWord(prefix[0]) | DWord(prefix[1]) << 8 | DWord(prefix[2]) << 16 |
                                           DWord(prefix[3]) << 24)
                                 : 0;
            if (n == 0 || (n < 0 && mode == TReadMode::Sized)) break;
            if (n < 0) continue;
            // A chunk is one compressed piece of at most 65,536 source bytes; it must fit the buffer.
            if (n > kReadBuffer) return -VANTOR_FILECORRUPT;
            if (source->Read(sourceHandle, buffer.data(), n) != n) return -VANTOR_FILECORRUPT;
            engine.Decompress(buffer.data(), n, unpacked, kSourceChunk);
            if (unpacked.size() > std::size_t(kSourceChunk)) return -VANTOR_FILECORRUPT;
            if (!emit(unpacked.data(), Integer(unpacked.size()))) return -VANTOR_WRITEERR;
            done += Integer(unpacked.size());
            sourceDone += n + 4;
            if (progress) progress->Done(mode == TReadMode::WholeFile ? sourceDone : done, sourceTotal);
        }
    } else {
        for (;;) {
            Integer want =
                mode == TReadMode::Sized ? Integer(std::min<Int64>(size - done, kSourceChunk)) : kSourceChunk;
            if (want <= 0) break;
            Integer n = source->Read(sourceHandle, buffer.data(), want);
            if (n < 0) return -VANTOR_READERR;
            if (n > 0 && !emit(buffer.data(), n)) return -VANTOR_WRITEERR;
            done += n;
            if (progress) progress->Done(done, sourceTotal);
            if (n == 0 || (mode == TReadMode::WholeFile && n < kSourceChunk)) break;
        }
    }
    // The target holds the image and nothing after it.
    if (target && target->Write(targetHandle, nullptr, 0) < 0) return -VANTOR_WRITEERR;
    if (progress) progress->Finish();
    return 0;
}

} // namespace

Integer TDataEngine::CopyToFile(TBaseFile* source, Integer sourceHandle, bool inMemory,
                                const AnsiString& targetName, Integer compressionLevel, Integer userData,
                                const TCopyProgress& progress, Word progressStep) {
    // The registry's lock (creating and closing the target) is never taken while holding the source's
    // section: opening and closing take the registry's lock first and then the file's.
    TBaseFile* target = nullptr;
    Integer targetHandle = CreateFile(targetName, inMemory, target, false, false);
    if (targetHandle < 0) return targetHandle;
    TProgress reporter(progress, userData, source->Name(), progressStep);
    return CopyThenClose(*this, target, targetHandle, inMemory, [&] {
        TSectionGuard sourceSection(source);
        return WriteImage(*this, source, sourceHandle, target, targetHandle, compressionLevel, reporter);
    });
}

Integer TDataEngine::CopyToHandle(TBaseFile* source, Integer sourceHandle, TBaseFile* target,
                                  Integer targetHandle, Integer compressionLevel, Integer userData,
                                  const TCopyProgress& progress, Word progressStep) {
    TSectionGuard sourceSection(source);
    TSectionGuard targetSection(target);
    TProgress reporter(progress, userData, source->Name(), progressStep);
    return WriteImage(*this, source, sourceHandle, target, targetHandle, compressionLevel, reporter);
}

Integer TDataEngine::CopyFromFile(TBaseFile* target, Integer targetHandle, bool inMemory,
                                  const AnsiString& sourceName, Integer userData,
                                  const TCopyProgress& progress, Word progressStep) {
    // As in CopyToFile: the target's section is held only while copying, never around the registry.
    TBaseFile* source = nullptr;
    bool readOnlyAttribute = false, readOnly = true;
    Integer sourceHandle =
        OpenFile(sourceName, inMemory, source, readOnlyAttribute, readOnly, true, false, false);
    if (sourceHandle < 0) return sourceHandle;
    TProgress reporter(progress, userData, target->Name(), progressStep);
    return CopyThenClose(*this, source, sourceHandle, inMemory, [&] {
        TSectionGuard targetSection(target);
        source->Seek(sourceHandle, 0, 0);
        return ReadImage(*this, source, sourceHandle, target, targetHandle, TReadMode::WholeFile, 0,
                         &reporter);
    });
}

Integer TDataEngine::CopyFromHandle(TBaseFile* target, Integer targetHandle, TBaseFile* source,
                                    Integer sourceHandle, Int64 size, Integer userData,
                                    const TCopyProgress& progress, Word progressStep) {
    TSectionGuard targetSection(target);
    TSectionGuard sourceSection(source);
    TProgress reporter(progress, userData, target->Name(), progressStep);
    return ReadImage(*this, source, sourceHandle, target, targetHandle, TReadMode::Sized, size, &reporter);
}

Integer TDataEngine::SkipFromHandle(TBaseFile* source, Integer sourceHandle, Int64 size) {
    TSectionGuard sourceSection(source);
    return ReadImage(*this, source, sourceHandle, nullptr, 0, TReadMode::Sized, size, nullptr);
}
