#include "engine/storage/table_journal.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/storage/base_file.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/threads.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/table_file.h"
#include "engine/storage/write_batch.h"

const char* const TableJournalExtension = ".jnl";

namespace {

constexpr char JournalMagic[8] = {'T', 'B', 'L', 'J', 'R', 'N', 'L', '1'};
constexpr Integer StateSizes = 1;
constexpr Integer StateComplete = 2;
// The write ended: the journal holds nothing to recover, whatever bytes follow its header.
constexpr Integer StateEnded = 3;
constexpr std::size_t EntryHeaderSize = 13;
// The collected writes live in pieces of this size (a larger write gets a piece of its own), written to
// the journal one piece at a time. Up to KeptChunks of them are kept for the table's next write: fresh
// memory costs more to touch than to reuse.
constexpr std::size_t ChunkBytes = 1 << 20;
constexpr std::size_t KeptChunks = 16;
// Writes of a file with at most this many unchanged bytes between them are joined, up to this size. A
// write of a few bytes costs the system about as much as copying and writing 20 KB more in one that
// goes on anyway.
constexpr Int64 MaxJoinedGap = 16 * 1024;
constexpr Int64 MaxJoinedWrite = 1024 * 1024;
// Bytes beyond the counted sizes that one write may put in its journal rather than write ahead.
constexpr Integer MaxAheadCollected = 64 * 1024;
// A journal up to this size is ended by writing an ended header over its own, and keeps its blocks for
// the next write: a flush of bytes written over blocks the file already has waits only for those bytes,
// where a journal cut to nothing and written anew makes the file system commit the file's new blocks and
// size as well (and the cut itself costs about as much). A larger one is cut to nothing, so that the
// rare large write leaves no large file behind.
constexpr Int64 MaxKeptJournal = 1024 * 1024;

std::unique_ptr<Byte[]> NewBytes(std::size_t count) {
    return std::unique_ptr<Byte[]>(new Byte[count]); // filled by the writes, not before
}

} // namespace

#pragma pack(push, 1)
struct TTableJournal::TJournalHeader {
    char Magic[8];
    Integer State;
    Integer Reserved1;
    Int64 Sizes[3];
    Int64 Length;
    std::uint64_t EntriesSum;
    std::uint64_t HeaderSum;
};
#pragma pack(pop)
using TJournalHeader = TTableJournal::TJournalHeader;
static_assert(sizeof(TJournalHeader) == 64 && offsetof(TJournalHeader, HeaderSum) == 56);

namespace {

std::uint64_t Rotate(std::uint64_t v, int bits) {
    return (v << bits) | (v >> (64 - bits));
}

constexpr std::uint64_t SumA = 0x9E3779B97F4A7C15ULL, SumB = 0xD6E8FEB86659FD93ULL;

#if defined(__x86_64__) && defined(__GNUC__)
// The four lanes of Sum side by side in one 256-bit register, on processors with 64-bit multiplies in
// them (the engine is built for processors without: Sum asks the processor first). The same lanes, the
// same values, a quarter of the instructions.
__attribute__((target("avx512f,avx512dq,avx512vl"))) void SumLanesWide(std::uint64_t lanes[4], const Byte*& p,
                                                                        std::size_t& n) {
    __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
    const __m256i a = _mm256_set1_epi64x(std::int64_t(SumA)), b = _mm256_set1_epi64x(std::int64_t(SumB));
    for (; n >= 32; p += 32, n -= 32) {
        const __m256i word = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        l = _mm256_mullo_epi64(_mm256_rol_epi64(_mm256_add_epi64(l, _mm256_mullo_epi64(word, b)), 29), a);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), l);
}

bool WideSumAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                  __builtin_cpu_supports("avx512vl");
    return available;
}
#endif

// A 64-bit sum of bytes, continuing from seed: four lanes of eight bytes at a time, so that it keeps up
// with the copying of the bytes. Enough to tell a whole journal from one cut short or damaged.
std::uint64_t Sum(std::uint64_t seed, const Byte* p, std::size_t n) {
    constexpr std::uint64_t A = SumA, B = SumB;
    auto mix = [](std::uint64_t lane, std::uint64_t word) { return Rotate(lane + word * B, 29) * A; };
    std::uint64_t lanes[4] = {seed + A, seed + B, seed, seed - A};
#if defined(__x86_64__) && defined(__GNUC__)
    if (n >= 256 && WideSumAvailable()) SumLanesWide(lanes, p, n);
#endif
    for (; n >= 32; p += 32, n -= 32)
        for (std::size_t i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * i, 8);
            lanes[i] = mix(lanes[i], word);
        }
    std::uint64_t h =
        Rotate(lanes[0], 1) + Rotate(lanes[1], 7) + Rotate(lanes[2], 13) + Rotate(lanes[3], 19) + n;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix(h, word);
    }
    for (; n > 0; ++p, --n)
        h = mix(h, *p);
    h ^= h >> 31;
    h *= B;
    return h ^ (h >> 29);
}

std::uint64_t HeaderSum(const TJournalHeader& h) {
    return Sum(0, reinterpret_cast<const Byte*>(&h), offsetof(TJournalHeader, HeaderSum));
}

TJournalHeader MakeHeader(Integer state, const std::array<Int64, 3>& sizes, Int64 length, std::uint64_t sum) {
    TJournalHeader h{};
    std::memcpy(h.Magic, JournalMagic, sizeof h.Magic);
    h.State = state;
    for (std::size_t k = 0; k < 3; ++k)
        h.Sizes[k] = sizes[k];
    h.Length = length;
    h.EntriesSum = sum;
    h.HeaderSum = HeaderSum(h);
    return h;
}

bool ValidHeader(const TJournalHeader& h) {
    return std::memcmp(h.Magic, JournalMagic, sizeof h.Magic) == 0 && h.HeaderSum == HeaderSum(h) &&
           (h.State == StateSizes || h.State == StateComplete || h.State == StateEnded);
}

bool EndedHeader(const TJournalHeader& h) {
    return ValidHeader(h) && h.State == StateEnded;
}

std::uint64_t Word8(const Byte* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The agreeing 64-byte pieces of FirstDifference and DifferenceEnd in 256-bit registers, on processors
// that have them: how far from the start (from the end) a and b agree, in whole pieces.
__attribute__((target("avx2"))) std::size_t AgreeingFromStart(const Byte* a, const Byte* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i same0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
        const __m256i same1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 32)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32)));
        if (_mm256_movemask_epi8(_mm256_and_si256(same0, same1)) != -1) break;
    }
    return i;
}

__attribute__((target("avx2"))) std::size_t AgreeingToEnd(const Byte* a, const Byte* b, std::size_t n) {
    std::size_t i = n;
    for (; i >= 64; i -= 64) {
        const std::size_t at = i - 64;
        const __m256i same0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at)));
        const __m256i same1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at + 32)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32)));
        if (_mm256_movemask_epi8(_mm256_and_si256(same0, same1)) != -1) break;
    }
    return n - i;
}

bool WideCompareAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

#if defined(__SSE2__)
// Whether the 64 bytes at a and b agree, compared 16 at a time.
inline bool Same64(const Byte* a, const Byte* b) {
    __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    for (std::size_t k = 16; k < 64; k += 16)
        same = _mm_and_si128(same, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
#endif

// Where a and b first differ among their n bytes (n when they do not): 64 bytes a step while they agree,
// then the word that differs.
std::size_t FirstDifference(const Byte* a, const Byte* b, std::size_t n) {
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideCompareAvailable()) i = AgreeingFromStart(a, b, n);
#endif
#if defined(__SSE2__)
    while (i + 64 <= n && Same64(a + i, b + i)) i += 64;
#endif
    for (; i + 8 <= n; i += 8)
        if (const std::uint64_t x = Word8(a + i) ^ Word8(b + i)) return i + std::size_t(std::countr_zero(x) / 8);
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// One past the last byte in which a and b differ among their n bytes (0 when they do not), looked for from
// the end.
std::size_t DifferenceEnd(const Byte* a, const Byte* b, std::size_t n) {
    std::size_t i = n;
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideCompareAvailable()) i = n - AgreeingToEnd(a, b, n);
#endif
#if defined(__SSE2__)
    while (i >= 64 && Same64(a + i - 64, b + i - 64)) i -= 64;
#endif
    for (; i >= 8; i -= 8)
        if (const std::uint64_t x = Word8(a + i - 8) ^ Word8(b + i - 8))
            return i - std::size_t(std::countl_zero(x) / 8);
    for (; i > 0; --i)
        if (a[i - 1] != b[i - 1]) return i;
    return 0;
}

// Readies one file for a flush that several files share: a file that is not on the disk directly is
// flushed at once; a file on the disk is locked, so that no other thread closes it while the flush is on
// its way, and handed to held with its handle. False when the direct flush fails.
template <class Held>
bool HoldForSharedFlush(TBufferedFile* file, Held held) {
    auto* physical = dynamic_cast<TPhysicalFile*>(file->BaseFile());
    if (!physical) return file->Flush();
    physical->FlushingThroughHandle();
    file->LockFile();
    held(file, physical->OSHandle());
    return true;
}

// Flushes the held files with one wait on the disk and unlocks them, last locked first.
bool FlushHeldFiles(const Integer* handles, TBufferedFile* const* locked, Integer count) {
    const bool ok = OSFileFlushBatch(handles, count);
    for (Integer i = count; i-- > 0;)
        locked[i]->UnlockFile();
    return ok;
}

} // namespace

TTableJournal::~TTableJournal() {
    try {
        Close(false);
    } catch (...) {
    }
}

void TTableJournal::SetFileName(const AnsiString& name) {
    if (name == fFileName) return;
    Close(false);
    fFileName = name;
}

[[noreturn]] void TTableJournal::Raise(Word code) const {
    fTable.RaiseError(code);
}

TBufferedFile* TTableJournal::FileOfKind(Integer kind) const {
    TBufferedFile* file = kind == 0   ? static_cast<TBufferedFile*>(&fTable.DataFile())
                          : kind == 1 ? static_cast<TBufferedFile*>(&fTable.IndexFile())
                                      : static_cast<TBufferedFile*>(&fTable.BlobFile());
    return file->Opened() ? file : nullptr;
}

Integer TTableJournal::KindOf(const TBufferedFile& file) const {
    if (&file == &fTable.DataFile()) return 0;
    if (&file == &fTable.IndexFile()) return 1;
    if (&file == &fTable.BlobFile()) return 2;
    return -1;
}

// The sum continued over one entry: its head, then its bytes.
std::uint64_t TTableJournal::EntrySum(std::uint64_t sum, const TEntry& e) {
    return Sum(Sum(sum, e.Bytes - EntryHeaderSize, EntryHeaderSize), e.Bytes, std::size_t(e.Count));
}

// The sum of the entries as they follow each other in the journal.
std::uint64_t TTableJournal::EntriesSum(const std::vector<TEntry>& entries) {
    std::uint64_t sum = 0;
    for (const TEntry& e : entries)
        sum = EntrySum(sum, e);
    return sum;
}

void TTableJournal::SumCollected() {
    // Space sums the entries before it adds one, so only the newest can be waiting, its bytes final.
    if (fSummed + 1 == fEntries.size()) TrimLast();
    for (; fSummed < fEntries.size(); ++fSummed) {
        const TEntry& e = fEntries[fSummed];
        fSum = EntrySum(fSum, e);
        Int64& end = fSummedEnds[std::size_t(e.Kind)];
        end = std::max(end, e.Offset + e.Count);
        Int64& start = fSummedStarts[std::size_t(e.Kind)];
        start = std::min(start, e.Offset);
    }
}

namespace {
// Stretches of an entry closer than this are kept as one: an entry's own head costs 13 bytes, and the
// head of a following entry must not overtake the bytes still to be moved (see TrimLast).
constexpr std::size_t MaxKeptGap = 64;
} // namespace

// A flush renders changed blocks, but a change to an index page (a key added, a count raised) alters a
// stretch of it, and the rest is what the file already holds. The newest entry is cut to the stretches
// that differ from the file (read through its map) and the bytes between them are left out of the
// journal: fewer bytes summed, written and flushed. Writing a complete journal's entries still leaves
// every block as the flush rendered it, as the bytes left out are those the file holds and nothing else
// writes it before the journal is emptied (the write region, or the table exclusively, is held from the
// comparison to the end of the write).
//
// With forced flushes the same holds after a power cut, once the file's bytes compared are known to be
// on the disk: the last write this object ended flushed its files before its journal was emptied (the
// first forced write after the table is opened, or after a write without forced flushes, keeps its
// blocks whole). A block the cut left half written then holds, sector by sector, its bytes from before
// the write or its new ones: the bytes outside the stretches are the same in both, and recovery writes
// the stretches, which hold every byte that differs. (The writes of the files already put back
// unchanged bytes between the blocks they join, which no journal holds either.)
//
// Blocks beyond the sizes the headers count, blocks that an earlier entry of the same write may have
// changed and the index and BLOB headers stay whole. The data header's entry keeps its start (it is how
// a reader tells whether a write reached the files, and recovery writes it first): only its unchanged end
// is left out.
bool TTableJournal::MayTrim(const TEntry& e) const {
    if (e.Offset < 0 || (e.Offset == 0 && e.Kind != 0) || e.Count < Integer(MaxKeptGap)) return false;
    if (fFlushOS && !fComparedFlushed) return false;
    const Int64 counted = fSizes[std::size_t(e.Kind)];
    if (counted < 0 || e.Offset + e.Count > counted) return false;
    // The file is compared as it stands, which is as the journal leaves it only where no earlier entry
    // of this write lies (a flush renders a file's blocks in order, so every one of them is compared; a
    // header written after them lies before them all).
    const std::size_t kind = std::size_t(e.Kind);
    if (e.Offset < fSummedEnds[kind] && e.Offset + e.Count > fSummedStarts[kind]) return false;
    const TBufferedFile* file = FileOfKind(e.Kind);
    if (!file || !file->BaseFile()) return false;
    // The entry's bytes end the piece in use, where they may be moved down.
    return e.Bytes + e.Count == fChunks[fUsed.size() - 1].Bytes.get() + fUsed.back();
}

// A flush that renders only what may differ from the file (see JournalTakesStretches) asks right after
// Space; its blocks' other bytes are then left unset, and TrimLast takes the file's where it needs them.
// Data headers never come this way: they are written whole through Take.
bool TTableJournal::TakesStretches() {
    fStretches.clear();
    fInStretches = fCollecting && !fEntries.empty() && fSummed + 1 == fEntries.size() &&
                   fEntries.back().Offset > 0 && MayTrim(fEntries.back());
    return fInStretches;
}

void TTableJournal::AddStretch(Integer from, Integer to) {
    if (!fInStretches || to <= from) return;
    const std::size_t f = std::size_t(from), t = std::size_t(to);
    // A flush gives its blocks' stretches in order; one that touches the last is joined to it.
    if (!fStretches.empty() && f <= fStretches.back().second) {
        fStretches.back().second = std::max(fStretches.back().second, t);
        return;
    }
    fStretches.push_back({f, t});
}

void TTableJournal::TrimLast() {
    const TEntry e = fEntries.back();
    const bool given = fInStretches;
    fInStretches = false;
    if (!given && !MayTrim(e)) return;
    TBufferedFile* const file = FileOfKind(e.Kind);
    Byte* const chunk = fChunks[fUsed.size() - 1].Bytes.get();
    Byte* const bytes = const_cast<Byte*>(e.Bytes);
    const std::size_t count = std::size_t(e.Count);

    // The stretches that differ, as [from, to) of the entry's bytes.
    std::vector<std::size_t>& ranges = fRanges;
    ranges.clear();
    if (given) {
        // Only the stretches the flush rendered can differ: each is narrowed to the bytes that do, and
        // the bytes of a short gap between two are the file's, so that they are kept as one.
        auto fill = [&](std::size_t from, std::size_t to) {
            const Integer n = Integer(to - from);
            if (!file->BaseFile()->ReadMapped(e.Offset + Int64(from), bytes + from, n))
                file->ReadFrom(e.Offset + Int64(from), bytes + from, n);
        };
        for (const auto& [from, to] : fStretches) {
            std::size_t first = from, last = to;
            const Integer n = Integer(to - from);
            if (fFileBytes.size() < to - from) fFileBytes.resize(to - from);
            if (file->BaseFile()->ReadMapped(e.Offset + Int64(from), fFileBytes.data(), n)) {
                first = from + FirstDifference(bytes + from, fFileBytes.data(), to - from);
                if (first == to) continue;
                last = from + DifferenceEnd(bytes + from, fFileBytes.data(), to - from);
            }
            if (!ranges.empty() && first - ranges.back() < MaxKeptGap) {
                fill(ranges.back(), first);
                ranges.back() = last;
                continue;
            }
            ranges.push_back(first);
            ranges.push_back(last);
        }
    } else {
        // The whole entry is rendered: it is compared with the file block by block, and the bytes between
        // two stretches kept as one are the rendering's, which are the file's.
        if (fFileBytes.size() < count) fFileBytes.resize(count);
        const Byte* old = fFileBytes.data();
        if (!file->BaseFile()->ReadMapped(e.Offset, fFileBytes.data(), e.Count)) return;
        const std::size_t block = std::size_t(std::max(file->GetIOBlockSize(), Integer(MaxKeptGap)));
        for (std::size_t at = 0; at < count; at += block) {
            const std::size_t end = std::min(count, at + block);
            const std::size_t first = at + FirstDifference(bytes + at, old + at, end - at);
            if (first == end) continue;
            const std::size_t last = at + DifferenceEnd(bytes + at, old + at, end - at);
            if (!ranges.empty() && first - ranges.back() < MaxKeptGap) {
                ranges.back() = last;
                continue;
            }
            ranges.push_back(first);
            ranges.push_back(last);
        }
        if (e.Kind == 0 && e.Offset == 0) {
            // The data header keeps its start, its update stamp at least.
            const std::size_t end = std::max(ranges.empty() ? 0 : ranges.back(), sizeof(Cardinal));
            ranges.assign({0, end});
        }
    }

    // Each stretch is moved down to follow the one before, behind a head of its own. The first head is
    // the entry's; a later one begins at least MaxKeptGap - 13 bytes before its stretch did, so that
    // nothing is written over bytes not yet moved.
    fEntries.pop_back();
    Byte* out = bytes - EntryHeaderSize;
    for (std::size_t r = 0; r < ranges.size(); r += 2) {
        const std::size_t from = ranges[r];
        const Integer n = Integer(ranges[r + 1] - from);
        const Int64 offset = e.Offset + Int64(from);
        out[0] = Byte(e.Kind);
        std::memcpy(out + 1, &offset, 8);
        std::memcpy(out + 9, &n, 4);
        if (out + EntryHeaderSize != bytes + from) std::memmove(out + EntryHeaderSize, bytes + from, std::size_t(n));
        fEntries.push_back({e.Kind, offset, out + EntryHeaderSize, n});
        out += EntryHeaderSize + std::size_t(n);
    }
    fUsed.back() = std::size_t(out - chunk);
}

// --- The journal file -----------------------------------------------------------------------------------

bool TTableJournal::OpenHandle(bool create) {
    if (fHandle >= 0) return true;
    if (!OSFileExists(fFileName)) {
        if (!create) return false;
        // Made while holding the table's write region, so no other writer makes it at the same time; the
        // handle that makes it holds the file exclusively and is not the one kept.
        // A table opened by several sessions of one process (a server's sessions, its scheduled events)
        // may see another of its handles make the file at the same moment: the creation then fails on
        // the other's open file, which is the journal to use.
        const Integer made = OSFileCreate(fFileName, false, false);
        if (made >= 0)
            OSFileClose(made);
        else if (!OSFileExists(fFileName))
            Raise(MapOSErrorToEngineCode(OSLastError()));
    }
    // The maker holds the file exclusively only between its creation and its close: a few short waits.
    fHandle = OSFileOpen(fFileName, false, false, false, false);
    for (int attempt = 0; fHandle < 0 && attempt < 50; ++attempt) {
        Sleep(2);
        fHandle = OSFileOpen(fFileName, false, false, false, false);
    }
    if (fHandle < 0) {
        fHandle = -1;
        Raise(MapOSErrorToEngineCode(OSLastError()));
    }
    return true;
}

void TTableJournal::WriteJournal(Int64 offset, const void* bytes, std::size_t count) {
    if (OSFileWriteAt(fHandle, offset, bytes, Integer(count)) != Integer(count)) Raise(VANTOR_WRITEERR);
}

// The journal holds nothing to recover from here on. It is not flushed: should a power cut take the
// ended header, the write it ended is found complete and written again over files that already hold it
// (they were flushed before), and the next write's journal, flushed before any file is written, replaces
// it in any case.
void TTableJournal::EmptyJournal() {
    if (fHandle < 0) return;
    const Int64 size = OSFileSeek(fHandle, 0, 2);
    if (size < 0) Raise(VANTOR_WRITEERR);
    if (size == 0) return;
    if (size > MaxKeptJournal) {
        if (!OSFileSetSize(fHandle, 0)) Raise(VANTOR_WRITEERR);
        return;
    }
    const TJournalHeader h = MakeHeader(StateEnded, {-1, -1, -1}, 0, 0);
    WriteJournal(0, &h, sizeof h);
}

// The journal file holds a write, complete or not (a file shorter than a header, or whose header does not
// check, counts as one: recovery throws it away).
bool TTableJournal::HoldsWrite() {
    const Int64 size = OSFileSeek(fHandle, 0, 2);
    if (size <= 0) return false;
    TJournalHeader h{};
    if (size < HeaderSize || OSFileReadAt(fHandle, 0, &h, sizeof h) != Integer(sizeof h)) return true;
    return !EndedHeader(h);
}

void TTableJournal::SyncJournal() {
    if (fHandle >= 0 && !OSFileFlush(fHandle)) Raise(VANTOR_WRITEERR);
}

void TTableJournal::Close(bool remove) {
    if (fFinishing) {
        try {
            FinishCommit();
        } catch (...) {
        }
    }
    fChunks.clear();
    if (remove && OpenHandle(false)) {
        const bool empty = !HoldsWrite();
        OSFileClose(fHandle);
        fHandle = -1;
        if (empty) OSFileDelete(fFileName);
        return;
    }
    if (fHandle >= 0) OSFileClose(fHandle);
    fHandle = -1;
}

void TTableJournal::DeleteFile() {
    Close(false);
    if (!fFileName.empty() && OSFileExists(fFileName)) OSFileDelete(fFileName);
}

void TTableJournal::RenameFile(const AnsiString& newName) {
    Close(false);
    if (!fFileName.empty() && OSFileExists(fFileName)) OSFileRename(fFileName, newName);
}

bool TTableJournal::Pending() {
    if (fFileName.empty() || !OpenHandle(false)) return false;
    return HoldsWrite();
}

// --- One write ------------------------------------------------------------------------------------------

void TTableJournal::Begin(bool flushOS) {
    FinishCommit();
    Reset();
    // Renderings of a write that did not end whole may not be in the files: none made so far is trusted.
    if (!fEndedWhole) fTrustedFrom = fWriteNumber + 1;
    ++fWriteNumber;
    fEndedWhole = false;
    fFlushOS = flushOS;
    fComparedFlushed = fFilesFlushed;
    fFilesFlushed = false;
    for (Integer kind = 0; kind < 3; ++kind) {
        const TBufferedFile* file = FileOfKind(kind);
        fSizes[std::size_t(kind)] = file ? file->CountedSize() : -1;
    }
    Reserve(HeaderSize);
    fCollecting = true;
}

void TTableJournal::Reset() {
    fCollecting = fPrepared = fSizesWritten = fDecided = fFinishing = fFlushWaits = fInStretches = false;
    fAheadCollected = 0;
    fWrittenAhead.fill(false);
    fHeaderTaken.fill(false);
    fEntries.clear();
    fSum = 0;
    fSummed = 0;
    fSummedEnds.fill(0);
    fSummedStarts.fill(INT64_MAX);
    fUsed.clear();
    if (fChunks.size() > KeptChunks) fChunks.resize(KeptChunks);
}

// Room for count bytes that follow the ones collected so far in the journal; a piece that has not room
// enough is left as it is and the bytes start the next one.
Byte* TTableJournal::Reserve(std::size_t count) {
    if (fUsed.empty() || fUsed.back() + count > fChunks[fUsed.size() - 1].Capacity) {
        const std::size_t next = fUsed.size();
        if (next == fChunks.size())
            fChunks.push_back({NewBytes(std::max(count, ChunkBytes)), std::max(count, ChunkBytes)});
        else if (fChunks[next].Capacity < count)
            fChunks[next] = {NewBytes(count), count};
        fUsed.push_back(0);
    }
    Byte* at = fChunks[fUsed.size() - 1].Bytes.get() + fUsed.back();
    fUsed.back() += count;
    return at;
}

// A journal that holds something when a write begins was left by a writer that is gone (the caller
// holds the write region). The locks see to it that such a write is finished before the table is read
// when any of it reached the files; otherwise none of it did, and it is thrown away, which keeps the
// table as this writer knows it. Should some of it have reached the files all the same, it is finished
// and this write fails, so that its writer starts again from the table as it now is.
void TTableJournal::Prepare() {
    if (fPrepared) return;
    OpenHandle(true);
    fPrepared = true;
    std::vector<Byte> image;
    TJournalHeader h{};
    std::vector<TEntry> entries;
    const TFound found = Read(image, h, entries);
    if (found == TFound::Nothing) return;
    if (found == TFound::Complete && ReachedFiles(entries)) {
        Recover();
        Raise(VANTOR_FILECORRUPT);
    }
    if (found != TFound::Unreadable) CutBack({h.Sizes[0], h.Sizes[1], h.Sizes[2]});
    EmptyJournal();
}

// The data header, the first write to reach the files, is there.
bool TTableJournal::ReachedFiles(const std::vector<TEntry>& entries) const {
    TBufferedFile* data = FileOfKind(0);
    for (const TEntry& e : entries) {
        if (e.Kind != 0 || e.Offset != 0 || !data) continue;
        std::vector<Byte> onDisk(std::size_t(e.Count));
        ReadAt(*data, 0, onDisk.data(), e.Count);
        return std::memcmp(onDisk.data(), e.Bytes, std::size_t(e.Count)) == 0;
    }
    return true;
}

void TTableJournal::RecordSizes() {
    const TJournalHeader h = MakeHeader(StateSizes, fSizes, 0, 0);
    WriteJournal(0, &h, sizeof h);
    if (fFlushOS) SyncJournal();
    fSizesWritten = true;
}

Byte* TTableJournal::Space(TBufferedFile& file, Int64 offset, Integer count) {
    if (!fCollecting || count <= 0) return nullptr;
    const Integer kind = KindOf(file);
    if (kind < 0) return nullptr;
    Prepare();
    if (fSizes[std::size_t(kind)] >= 0 && offset >= fSizes[std::size_t(kind)]) {
        // A few blocks beyond the counted ones (a record or an index page that a change adds) go into
        // the journal with the rest, as written ahead they would cost a write of the journal's header of
        // their own; many (a table being filled) are written ahead once the sizes are recorded.
        if (fSizesWritten || fAheadCollected + count > MaxAheadCollected) {
            if (!fSizesWritten) RecordSizes();
            fWrittenAhead[std::size_t(kind)] = true;
            return nullptr;
        }
        fAheadCollected += count;
    }
    // The entries before this one have their bytes by now.
    SumCollected();
    Byte* p = Reserve(EntryHeaderSize + std::size_t(count));
    p[0] = Byte(kind);
    std::memcpy(p + 1, &offset, 8);
    std::memcpy(p + 9, &count, 4);
    fEntries.push_back({kind, offset, p + EntryHeaderSize, count});
    fInStretches = false;
    if (offset == 0) fHeaderTaken[std::size_t(kind)] = true;
    return p + EntryHeaderSize;
}

bool TTableJournal::Take(TBufferedFile& file, Int64 offset, const void* bytes, Integer count) {
    Byte* space = Space(file, offset, count);
    if (!space) return false;
    std::memcpy(space, bytes, std::size_t(count));
    return true;
}

bool TTableJournal::Commit(bool finishLater, bool joined) {
    const bool flushOS = fFlushOS;
    fCollecting = false;
    if (fEntries.empty()) {
        if (fSizesWritten) EmptyJournal();
        // Nothing written unless blocks went ahead (and those were not flushed).
        fFilesFlushed = fComparedFlushed && !fSizesWritten;
        Reset();
        fEndedWhole = true;
        return false;
    }
    // Blocks written ahead are on the disk before the journal that counts on them is complete; a failed
    // flush ends the write here, undecided (the caller's Abandon cuts them off again).
    if (flushOS && !FlushFiles(fWrittenAhead)) Raise(VANTOR_WRITEERR);
    Int64 length = -HeaderSize;
    for (std::size_t used : fUsed)
        length += Int64(used);
    SumCollected();
    const TJournalHeader h = MakeHeader(StateComplete, fSizes, length, fSum);
    std::memcpy(fChunks[0].Bytes.get(), &h, sizeof h);
    Int64 at = 0;
    for (std::size_t i = 0; i < fUsed.size(); ++i) {
        WriteJournal(at, fChunks[i].Bytes.get(), fUsed[i]);
        at += Int64(fUsed[i]);
    }
    if (joined && flushOS) {
        // Decided once the joined flush has the journal on the disk; nothing reaches the files before.
        fFlushWaits = fFinishing = true;
        return true;
    }
    if (flushOS) SyncJournal();
    fDecided = true;
    // The data header goes first whatever follows: its stamp tells other users that the table changed,
    // so that they wait for the write region before they read the files again.
    if (finishLater && !flushOS && fHeaderTaken[0]) {
        try {
            Apply(fEntries, true, TPart::Header);
        } catch (...) {
            Recover();
            EndCommit();
            return false;
        }
        fFinishing = true;
        return true;
    }
    try {
        Apply(fEntries, true);
    } catch (...) {
        // Once more from the journal itself; a second failure leaves it for the table's next user.
        Recover();
    }
    EndCommit();
    return false;
}

void TTableJournal::FinishCommit() {
    if (!fFinishing) return;
    TPart part = TPart::Rest;
    if (fFlushWaits) {
        // Ended alone, before the joined flush: the journal's own flush first. Should it fail, the
        // journal is left as it stands for recovery.
        fFlushWaits = false;
        try {
            SyncJournal();
        } catch (...) {
            Reset();
            throw;
        }
        fDecided = true;
        part = TPart::All;
    }
    fFinishing = false;
    try {
        Apply(fEntries, true, part);
    } catch (...) {
        try {
            Recover();
        } catch (...) {
            Reset();
            throw;
        }
    }
    EndCommit();
}

std::array<bool, 3> TTableJournal::WrittenKinds() const {
    std::array<bool, 3> written = fWrittenAhead;
    for (const TEntry& e : fEntries)
        written[std::size_t(e.Kind)] = true;
    return written;
}

// The end of a commit whose writes reached the files: the journal is emptied.
void TTableJournal::EndCommit() {
    // Only the files this commit wrote need to reach the disk before the journal goes: a flush of an
    // untouched file (the blob file of most commits) costs a wait on the disk for nothing. Should one
    // fail, the journal stays complete and the next user of the table writes it again.
    if (fFlushOS && !FlushFiles(WrittenKinds())) Raise(VANTOR_WRITEERR);
    EmptyAfterCommit();
}

void TTableJournal::EmptyAfterCommit() {
    // The journal file holds this write's journal, no longer than it unless a former one ended at no more
    // than the size kept (the write's start cut any other): this journal's own length tells how to end
    // it, without asking the system for the file's size.
    Int64 written = 0;
    for (std::size_t used : fUsed)
        written += Int64(used);
    if (fHandle >= 0 && !fEntries.empty() && written > 0 && written <= MaxKeptJournal) {
        const TJournalHeader h = MakeHeader(StateEnded, {-1, -1, -1}, 0, 0);
        WriteJournal(0, &h, sizeof h);
    } else {
        EmptyJournal();
    }
    for (Integer kind = 0; kind < 3; ++kind)
        if (fHeaderTaken[std::size_t(kind)] && FileOfKind(kind)) FileOfKind(kind)->NoteDiskBlocks();
    // With forced flushes the files were flushed before this.
    fFilesFlushed = fFlushOS;
    Reset();
    fEndedWhole = true;
}

void TTableJournal::FinishJoined(const std::vector<TTableJournal*>& journals) {
    std::vector<TTableJournal*> waiting;
    for (TTableJournal* journal : journals)
        if (journal->fFinishing && journal->fFlushWaits) waiting.push_back(journal);
    if (waiting.empty()) return;
    // Leaves every journal still waiting as it stands (recovery finishes or throws it away) and raises.
    auto fail = [&](std::size_t from) {
        for (std::size_t i = from; i < waiting.size(); ++i) {
            waiting[i]->fFlushWaits = waiting[i]->fFinishing = false;
            waiting[i]->Reset();
        }
        waiting.front()->Raise(VANTOR_WRITEERR);
    };
    // 1. Every journal on the disk before any table file is written over.
    std::vector<Integer> handles;
    for (TTableJournal* journal : waiting)
        handles.push_back(journal->fHandle);
    if (!OSFileFlushBatch(handles.data(), Integer(handles.size()))) fail(0);
    // 2. The files, each table's data header first.
    for (TTableJournal* journal : waiting) {
        journal->fFlushWaits = journal->fFinishing = false;
        journal->fDecided = true;
        try {
            journal->Apply(journal->fEntries, true);
        } catch (...) {
            // Once more from the journal itself (which flushes and empties it); a second failure
            // leaves it for the table's next user.
            try {
                journal->Recover();
            } catch (...) {
                journal->Reset();
                throw;
            }
            journal->Reset();
        }
    }
    // 3. Every file written on the disk before any journal is emptied.
    std::vector<TTableJournal*> applied;
    std::vector<TBufferedFile*> locked;
    handles.clear();
    bool flushed = true;
    for (TTableJournal* journal : waiting) {
        if (journal->fEntries.empty()) continue; // ended by its recovery
        applied.push_back(journal);
        const std::array<bool, 3> written = journal->WrittenKinds();
        for (Integer kind = 0; kind < 3; ++kind) {
            TBufferedFile* file = written[std::size_t(kind)] ? journal->FileOfKind(kind) : nullptr;
            if (!file) continue;
            flushed = HoldForSharedFlush(file, [&](TBufferedFile* held, Integer handle) {
                locked.push_back(held);
                handles.push_back(handle);
            }) && flushed;
        }
    }
    flushed = FlushHeldFiles(handles.data(), locked.data(), Integer(handles.size())) && flushed;
    if (!flushed) {
        waiting = applied;
        fail(0);
    }
    // 4. The journals emptied.
    for (std::size_t i = 0; i < applied.size(); ++i) {
        try {
            applied[i]->EmptyAfterCommit();
        } catch (...) {
            waiting = applied;
            fail(i);
        }
    }
}

bool TTableJournal::Abandon() {
    const bool decided = fDecided;
    const bool sizesWritten = fSizesWritten;
    const std::array<Int64, 3> sizes = fSizes;
    Reset();
    if (decided || !sizesWritten) return decided;
    CutBack(sizes);
    EmptyJournal();
    return false;
}

// The data header first: once it is on the files, a reader that finds it changed also finds the journal.
// With join, writes of one file that only a few unchanged blocks keep apart go to the file as one, those
// blocks with them (from the cache or the map of the file): far fewer calls to the system for the same
// bytes, and the same bytes on the files however a write of them stops.
void TTableJournal::Apply(const std::vector<TEntry>& entries, bool join, TPart part) {
    std::vector<TRun>& runs = fRuns;
    auto add = [&](const TEntry& e) {
        // A file that is not there (an index file being made anew) takes none of it.
        TBufferedFile* file = FileOfKind(e.Kind);
        if (!file) return;
        if (join && !runs.empty() && runs.back().File == file) {
            TRun& last = runs.back();
            const Int64 end = last.Offset + last.Count;
            const Int64 gap = e.Offset - end;
            // Runs stored through the file's map cost no system call each: joined, the bytes between
            // them would only be copied out of the map and back in.
            auto* physical = dynamic_cast<TPhysicalFile*>(file->BaseFile());
            if (gap >= 0 && gap <= MaxJoinedGap && Int64(last.Count) + gap + e.Count <= MaxJoinedWrite &&
                !(physical && physical->StorableThroughMap(e.Offset + e.Count))) {
                // The run's bytes lie at the end of fJoined, where the entry's follow them.
                const std::size_t mark = fJoined.size();
                if (last.Direct) fJoined.insert(fJoined.end(), last.Direct, last.Direct + last.Count);
                fJoined.resize(fJoined.size() + std::size_t(gap));
                if (gap == 0 ||
                    file->RenderUnchanged(end, Integer(gap), fJoined.data() + fJoined.size() - std::size_t(gap))) {
                    if (last.Direct) last.JoinedAt = mark;
                    last.Direct = nullptr;
                    fJoined.insert(fJoined.end(), e.Bytes, e.Bytes + e.Count);
                    last.Count += Integer(gap) + e.Count;
                    return;
                }
                fJoined.resize(mark);
            }
        }
        runs.push_back({file, e.Offset, e.Bytes, 0, e.Count});
    };
    auto write = [&] {
        WriteRuns(part == TPart::All);
        runs.clear();
        fJoined.clear();
    };
    if (part != TPart::Rest)
        for (const TEntry& e : entries)
            if (e.Kind == 0 && e.Offset == 0) add(e);
    write();
    if (part != TPart::Header)
        for (const TEntry& e : entries)
            if (e.Kind != 0 || e.Offset != 0) add(e);
    write();
}

// The runs reach their files. With together, runs of files on disk go to the system together (see
// write_batch.h): their order does not matter once the journal holds them all. The rest, and a run the
// batch could not write, go one by one, each write's failure raised as the file raises it.
//
// The end of a write left until after a server's reply goes one by one: the system hands a batch of
// writes to files of this kind to a worker thread of its own, and a connection thread that waits for
// that worker while its client's next request comes in took longer over the wire than with the calls
// made itself; a commit made whole at once (a program of its own, a recovery) gains by it.
//
// A run of bytes the file holds already is stored through the file's map first (see TFileMap): no system
// call at all, and the batch is left the runs that grow a file.
void TTableJournal::WriteRuns(bool together) {
    std::vector<TRun>& runs = fRuns;
    auto bytesOf = [&](const TRun& r) { return r.Direct ? r.Direct : fJoined.data() + r.JoinedAt; };
    if (together) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            auto* physical = dynamic_cast<TPhysicalFile*>(runs[i].File->BaseFile());
            if (physical && physical->WriteMapped(runs[i].Offset, bytesOf(runs[i]), runs[i].Count)) continue;
            runs[kept++] = runs[i];
        }
        runs.resize(kept);
    }
    std::size_t done = 0;
    std::vector<TBufferedFile*> files;
    bool batch = together && runs.size() > 1;
    for (std::size_t i = 0; i < runs.size() && batch; ++i) {
        batch = dynamic_cast<TPhysicalFile*>(runs[i].File->BaseFile()) != nullptr;
        if (std::find(files.begin(), files.end(), runs[i].File) == files.end()) files.push_back(runs[i].File);
    }
    if (batch) {
        std::sort(files.begin(), files.end());
        std::vector<TOSBatchWrite> writes;
        writes.reserve(runs.size());
        for (const TRun& r : runs)
            writes.push_back({static_cast<TPhysicalFile*>(r.File->BaseFile())->OSHandle(), r.Offset, bytesOf(r), r.Count});
        for (TBufferedFile* file : files)
            file->LockFile();
        const Integer failed = OSFileWriteBatch(writes.data(), Integer(writes.size()));
        done = failed < 0 ? runs.size() : std::size_t(failed);
        for (std::size_t i = 0; i < done; ++i)
            static_cast<TPhysicalFile*>(runs[i].File->BaseFile())->NoteWrittenAt(runs[i].Offset + runs[i].Count);
        for (auto file = files.rbegin(); file != files.rend(); ++file)
            (*file)->UnlockFile();
    }
    for (std::size_t i = done; i < runs.size(); ++i)
        runs[i].File->WriteBytesDirect(runs[i].Offset, bytesOf(runs[i]), runs[i].Count);
}

// The table's files of the kinds asked for reach the disk together: one wait on the disk instead of one
// for each file (the data and index files of every commit, the BLOB file of some).
bool TTableJournal::FlushFiles(const std::array<bool, 3>& kinds) {
    std::array<Integer, 3> handles{};
    std::array<TBufferedFile*, 3> locked{};
    Integer count = 0;
    bool ok = true;
    for (Integer kind = 0; kind < 3; ++kind) {
        TBufferedFile* file = kinds[std::size_t(kind)] ? FileOfKind(kind) : nullptr;
        if (!file) continue;
        ok = HoldForSharedFlush(file, [&](TBufferedFile* held, Integer handle) {
            locked[std::size_t(count)] = held;
            handles[std::size_t(count++)] = handle;
        }) && ok;
    }
    return FlushHeldFiles(handles.data(), locked.data(), count) && ok;
}

bool TTableJournal::CutBack(const std::array<Int64, 3>& sizes) {
    bool changed = false;
    for (Integer kind = 0; kind < 3; ++kind) {
        TBufferedFile* file = FileOfKind(kind);
        const Int64 size = sizes[std::size_t(kind)];
        if (!file || size < 0 || file->GetSize() <= size) continue;
        TruncateAt(*file, size);
        file->Flush();
        changed = true;
    }
    return changed;
}

// --- Recovery -------------------------------------------------------------------------------------------

TTableJournal::TFound TTableJournal::Read(std::vector<Byte>& image, TJournalHeader& header,
                                          std::vector<TEntry>& entries) {
    entries.clear();
    if (fFileName.empty() || !OpenHandle(false)) return TFound::Nothing;
    // The header first, read without asking the file's size: an empty journal gives nothing, a shorter
    // one less than a header, and an ended one (every table write's start finds one) is not read further.
    const Integer got = OSFileReadAt(fHandle, 0, &header, sizeof header);
    if (got < 0) Raise(VANTOR_READERR);
    if (got == 0) return TFound::Nothing;
    if (got < HeaderSize) return TFound::Unreadable;
    if (!ValidHeader(header)) return TFound::Unreadable;
    if (header.State == StateEnded) return TFound::Nothing;
    const Int64 size = OSFileSeek(fHandle, 0, 2);
    if (size > 0x7FFFFFFF) Raise(VANTOR_READERR);
    if (size < HeaderSize) return TFound::Unreadable;
    if (header.State != StateComplete || header.Length < 0 || header.Length > size - HeaderSize)
        return TFound::Incomplete;
    // The entries the header counts; bytes after them are a former write's.
    const std::size_t end = std::size_t(HeaderSize + header.Length);
    image.resize(end);
    if (OSFileReadAt(fHandle, 0, image.data(), Integer(end)) != Integer(end)) Raise(VANTOR_READERR);
    for (std::size_t at = HeaderSize; at < end;) {
        const Byte* p = image.data() + at;
        if (end - at < EntryHeaderSize) return TFound::Incomplete;
        Int64 offset;
        Integer count;
        std::memcpy(&offset, p + 1, 8);
        std::memcpy(&count, p + 9, 4);
        if (p[0] > 2 || offset < 0 || count < 0 || std::size_t(count) > end - at - EntryHeaderSize)
            return TFound::Incomplete;
        entries.push_back({Integer(p[0]), offset, p + EntryHeaderSize, count});
        at += EntryHeaderSize + std::size_t(count);
    }
    return EntriesSum(entries) == header.EntriesSum ? TFound::Complete : TFound::Incomplete;
}

bool TTableJournal::Recover() {
    std::vector<Byte> image;
    TJournalHeader h{};
    std::vector<TEntry> entries;
    const TFound found = Read(image, h, entries);
    if (found == TFound::Nothing) return false;
    bool changed = false;
    if (found == TFound::Complete) {
        Apply(entries, false);
        // The journal is emptied only once what it wrote is on the disk.
        if (!FlushFiles({true, true, true})) Raise(VANTOR_WRITEERR);
        changed = true;
    } else if (found == TFound::Incomplete) {
        changed = CutBack({h.Sizes[0], h.Sizes[1], h.Sizes[2]});
    }
    EmptyJournal();
    if (changed) {
        ++fRecoveries;
        fTrustedFrom = fWriteNumber + 1;
    }
    return changed;
}
