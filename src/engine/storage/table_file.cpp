#include "engine/storage/table_file.h"

#include <algorithm>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "engine/storage/record_format.h"

TDataEngine& TableEngine() {
    TDataEngine* engine = DataEngine();
    if (!engine) VANTORError(VANTOR_OSUNKNOWN);
    return *engine;
}

bool AcceptedSignature(const Byte* digest) {
    static const TMD5Digest defaultDigest = MD5String("VANTOR_SIG");
    const TMD5Digest& own = TableEngine().EngineSignatureDigest();
    return std::equal(own.begin(), own.end(), digest) ||
           std::equal(defaultDigest.begin(), defaultDigest.end(), digest);
}

void TTableFile::CheckVersionAndSignature(Byte version, const Byte* signature) const {
    if (version != TableFormatVersion)
        RaiseFileError(ValidVersion(version) && version < TableFormatVersion ? VANTOR_OLDVERSION
                                                                             : VANTOR_BADSIGNATURE);
    if (!AcceptedSignature(signature)) RaiseFileError(VANTOR_BADSIGNATURE);
}

bool TTableFile::Exists() const {
    return ::FileExists(fFileName);
}

void TTableFile::CorruptError() const {
    fOwner->RaiseError(CorruptCode());
}

void TTableFile::RaiseFileError(Word code) const {
    fOwner->RaiseError(code);
}

void TTableFile::CheckMaxBuffers() {
    const TDataEngine* engine = DataEngine();
    if (engine && GetFileSize() + GetIOBlockSize() > engine->MaxFileSize) RaiseFileError(VANTOR_TABLEFULL);
}

void TTableFile::OpenIO(bool exclusive, bool readOnly) {
    if (fIO.IsOpen()) return;
    if (!Exists()) RaiseFileError(VANTOR_OSENOENT);
    bool ro = readOnly, roAttribute = false;
    if (!fIO.Open(fFileName, exclusive, ro, roAttribute))
        RaiseFileError(GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION
                           ? VANTOR_OSEACCES
                           : MapOSErrorToEngineCode(static_cast<Integer>(GetLastError())));
    fReadOnly = ro;
    fReadOnlyAttribute = roAttribute;
}

void TTableFile::CreateIO(bool exclusive) {
    if (!fIO.Create(fFileName, exclusive))
        RaiseFileError(MapOSErrorToEngineCode(static_cast<Integer>(GetLastError())));
    fReadOnly = false;
    fReadOnlyAttribute = false;
}

void TTableFile::CloseIO() {
    FreeBuffers();
    fIO.Close();
}

void TTableFile::ReadAt(Int64 offset, void* buffer, Integer count) {
    if (fIO.ReadAt(offset, buffer, count) != count) RaiseFileError(VANTOR_READERR);
}

void TTableFile::WriteAt(Int64 offset, const void* buffer, Integer count) {
    if (!fIO.WriteAt(offset, buffer, count)) RaiseFileError(VANTOR_WRITEERR);
}

void TTableFile::TruncateToHeader() {
    if (!fIO.Truncate(GetHeaderSize())) RaiseFileError(VANTOR_WRITEERR);
    if (fOwner->Settings.ForceBufferFlush) fIO.Flush();
    fOwner->SetWritten();
}

void TTableFile::InitializeBuffers() {
    Hits = Misses = Reads = Writes = 0;
    fCapacity = std::max(1, CalculateCapacity());
}

bool TTableFile::GetBuffer(Byte kind, Integer number, TTableBuffer*& out) {
    out = nullptr;
    if (number <= 0) CorruptError();
    auto found = fBuffers.find(number);
    if (found != fBuffers.end()) {
        ++Hits;
        ++found->second->UseCount;
        out = found->second.get();
        return true;
    }
    if (fOwner->LazyChangeCheck()) return false;
    const Integer used = GetIOBlocksUsed();
    if (number > used + 1) CorruptError();
    if (static_cast<Integer>(fBuffers.size()) >= fCapacity && !EvictOne())
        fCapacity += 16; // nothing can go: the cache grows
    std::unique_ptr<TTableBuffer> buffer = CreateBuffer();
    InitializeBuffer(*buffer, kind);
    buffer->BufferNumber = number;
    if (number == used + 1) {
        CheckMaxBuffers();
        ++Hits;
        IncNextBuffer();
    } else {
        ++Misses;
        const Integer size = GetIOBlockSize();
        std::vector<Byte> image(static_cast<std::size_t>(size));
        const Int64 offset = GetHeaderSize() + Int64(number - 1) * size;
        const Integer got = fIO.ReadAt(offset, image.data(), size);
        // A block the header counts but the file does not hold is tolerated only where this process
        // wrote the header itself and nobody else can have (exclusive use or an open transaction).
        if (got != size &&
            !(got >= 0 && fOwner->Written() && (fOwner->Exclusive() || fOwner->InTransaction())))
            RaiseFileError(VANTOR_READERR);
        ++Reads;
        if (!ReadBuffer(*buffer, image.data())) CorruptError();
    }
    buffer->UseCount = 1;
    out = buffer.get();
    fBuffers.emplace(number, std::move(buffer));
    return true;
}

void TTableFile::PutBuffer(TTableBuffer* buffer) {
    if (buffer && buffer->UseCount > 0) --buffer->UseCount;
}

bool TTableFile::EvictOne() {
    auto victim = [this] {
        return std::find_if(fBuffers.begin(), fBuffers.end(), [](const auto& entry) {
            return !entry.second->IsDirty() && entry.second->UseCount == 0;
        });
    };
    auto it = victim();
    if (it == fBuffers.end() && !fOwner->InTransaction()) {
        FlushBuffers(true);
        it = victim();
    }
    if (it == fBuffers.end()) return false;
    fBuffers.erase(it);
    return true;
}

bool TTableFile::FlushBuffers(bool skipBuffersInUse) {
    std::vector<TTableBuffer*> selected;
    for (auto& [number, buffer] : fBuffers) {
        if (!buffer->IsDirty()) continue;
        if (buffer->UseCount > 0) {
            if (!skipBuffersInUse) CorruptError();
            continue;
        }
        selected.push_back(buffer.get());
    }
    if (selected.empty()) return false;
    const Integer size = GetIOBlockSize();
    std::vector<Byte> run;
    for (std::size_t i = 0; i < selected.size();) {
        std::size_t j = i + 1;
        while (j < selected.size() && selected[j]->BufferNumber == selected[j - 1]->BufferNumber + 1)
            ++j;
        run.assign(static_cast<std::size_t>(size) * (j - i), 0);
        for (std::size_t k = i; k < j; ++k)
            WriteBuffer(*selected[k], run.data() + static_cast<std::size_t>(size) * (k - i));
        try {
            WriteAt(GetHeaderSize() + Int64(selected[i]->BufferNumber - 1) * size, run.data(),
                    static_cast<Integer>(run.size()));
        } catch (...) {
            // What did not reach the file stays to be written.
            for (std::size_t k = i; k < selected.size(); ++k)
                selected[k]->SetDirty(true);
            throw;
        }
        fOwner->SetWritten();
        ++Writes;
        i = j;
    }
    return true;
}

void TTableFile::FreeBuffers() {
    fBuffers.clear();
}

void TTableFile::AdjustBuffers() {
    fCapacity = std::max(1, CalculateCapacity());
    while (static_cast<Integer>(fBuffers.size()) > fCapacity) {
        auto it = std::find_if(fBuffers.begin(), fBuffers.end(), [](const auto& entry) {
            return !entry.second->IsDirty() && entry.second->UseCount == 0;
        });
        if (it == fBuffers.end()) break;
        fBuffers.erase(it);
    }
    fCapacity = std::max(fCapacity, static_cast<Integer>(fBuffers.size()));
}
