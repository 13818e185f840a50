#include "engine/storage/buffer_arena.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace buffer_arena {
namespace {

constexpr std::size_t PieceAlignment = 64;
constexpr std::size_t HugePage = std::size_t(2) << 20;
// Larger pieces (whole index pages of big tables, long BLOB blocks) come from the general heap.
constexpr std::size_t LargestPiece = 64 * 1024;

struct TFreePiece {
    TFreePiece* Next;
};

// The freed pieces of one size: an array taken from its end, so that handing out many pieces one after
// the other reads them from a list in order rather than following a link stored in each freed piece
// (a wait for memory per piece when they have left the processor's cache). A piece the array has no
// room for waits in a chain through the pieces themselves.
struct TSizeClass {
    std::vector<void*> Pieces;
    TFreePiece* Overflow = nullptr;
};

class TArena {
public:
    void* Allocate(std::size_t size) {
        void* piece = nullptr;
        AllocateMany(size, 1, &piece);
        return piece;
    }

    void AllocateMany(std::size_t size, std::size_t count, void** pieces) {
        const std::size_t rounded = Round(size);
        const std::size_t index = rounded / PieceAlignment;
        std::lock_guard<std::mutex> guard(fMutex);
        // Every size handed out has its list, so that a piece freed later always finds one.
        if (index >= fFree.size()) fFree.resize(index + 1);
        TSizeClass& free = fFree[index];
        std::size_t given = 0;
        while (given < count && !free.Pieces.empty()) {
            pieces[given++] = free.Pieces.back();
            free.Pieces.pop_back();
        }
        while (given < count && free.Overflow) {
            pieces[given++] = free.Overflow;
            free.Overflow = free.Overflow->Next;
        }
        try {
            for (; given < count; ++given) {
                if (fRemaining < rounded) NewRegion();
                pieces[given] = fNext;
                fNext += rounded;
                fRemaining -= rounded;
            }
        } catch (...) {
            for (std::size_t i = 0; i < given; ++i)
                FreeLocked(pieces[i], index);
            throw;
        }
    }

    void Free(void* piece, std::size_t size) noexcept {
        const std::size_t index = Round(size) / PieceAlignment;
        std::lock_guard<std::mutex> guard(fMutex);
        FreeLocked(piece, index);
    }

    void Lock() { fMutex.lock(); }
    void Unlock() { fMutex.unlock(); }

private:
    // The piece came from here, so the list of its size exists.
    void FreeLocked(void* piece, std::size_t index) noexcept {
        TSizeClass& free = fFree[index];
        try {
            free.Pieces.push_back(piece);
            return;
        } catch (...) {
        }
        // Without memory for the list the piece goes on the chain.
        auto* link = static_cast<TFreePiece*>(piece);
        link->Next = free.Overflow;
        free.Overflow = link;
    }

    static std::size_t Round(std::size_t size) {
        return (std::max<std::size_t>(size, 1) + PieceAlignment - 1) / PieceAlignment * PieceAlignment;
    }

    // A region of two huge pages, aligned to a huge page: mapped with room to spare, then trimmed.
    void NewRegion() {
        const std::size_t length = 2 * HugePage;
        void* mapped =
            ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + HugePage - 1) & ~(std::uintptr_t(HugePage) - 1);
        if (aligned > start) ::munmap(mapped, aligned - start);
        const std::uintptr_t end = start + length + HugePage;
        if (end > aligned + length)
            ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
#ifdef MADV_HUGEPAGE
        ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
        fNext = reinterpret_cast<char*>(aligned);
        fRemaining = length;
    }

    std::mutex fMutex;
    std::vector<TSizeClass> fFree; // by size in units of PieceAlignment
    char* fNext = nullptr;
    std::size_t fRemaining = 0;
};

TArena* gArena = nullptr;

TArena& Arena() {
    // Made once; it outlives every cache, also those freed at exit. A process that forks while another
    // thread holds the arena's lock would leave the child a lock nobody releases, so the lock is taken
    // around a fork.
    static TArena* arena = [] {
        gArena = new TArena;
        ::pthread_atfork([] { gArena->Lock(); }, [] { gArena->Unlock(); }, [] { gArena->Unlock(); });
        return gArena;
    }();
    return *arena;
}

} // namespace

namespace {

// Mappings of freed tables, by length, kept for the next tables.
class TTablePool {
public:
    static constexpr std::size_t MaxKeptBytes = std::size_t(32) << 20;

    // A kept mapping of exactly this length, or null.
    void* Take(std::size_t length) {
        std::lock_guard<std::mutex> guard(fMutex);
        for (std::size_t i = 0; i < fKept.size(); ++i)
            if (fKept[i].second == length) {
                void* mapping = fKept[i].first;
                fKept[i] = fKept.back();
                fKept.pop_back();
                fBytes -= length;
                return mapping;
            }
        return nullptr;
    }
    // Keeps the mapping when there is room; false when the caller is to unmap it.
    bool Keep(void* mapping, std::size_t length) noexcept {
        std::lock_guard<std::mutex> guard(fMutex);
        if (fBytes + length > MaxKeptBytes) return false;
        try {
            fKept.emplace_back(mapping, length);
        } catch (...) {
            return false;
        }
        fBytes += length;
        return true;
    }

private:
    std::mutex fMutex;
    std::vector<std::pair<void*, std::size_t>> fKept;
    std::size_t fBytes = 0;
};

TTablePool& TablePool() {
    static TTablePool* pool = new TTablePool; // outlives every cache, also those freed at exit
    return *pool;
}

} // namespace

void* AllocateTable(std::size_t size) {
    if (size < HugePage) return ::operator new(size);
    const std::size_t length = (size + HugePage - 1) / HugePage * HugePage;
    if (void* kept = TablePool().Take(length)) return kept;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(mapped, length, MADV_HUGEPAGE);
#endif
    return mapped;
}

void FreeTable(void* table, std::size_t size) noexcept {
    if (!table) return;
    if (size < HugePage) {
        ::operator delete(table);
        return;
    }
    const std::size_t length = (size + HugePage - 1) / HugePage * HugePage;
    if (!TablePool().Keep(table, length)) ::munmap(table, length);
}

void* Allocate(std::size_t size) {
    if (size > LargestPiece) return ::operator new(size, std::align_val_t(PieceAlignment));
    return Arena().Allocate(size);
}

void AllocateMany(std::size_t size, std::size_t count, void** pieces) {
    if (size > LargestPiece) {
        std::size_t given = 0;
        try {
            for (; given < count; ++given)
                pieces[given] = ::operator new(size, std::align_val_t(PieceAlignment));
        } catch (...) {
            for (std::size_t i = 0; i < given; ++i)
                ::operator delete(pieces[i], std::align_val_t(PieceAlignment));
            throw;
        }
        return;
    }
    Arena().AllocateMany(size, count, pieces);
}

void Free(void* piece, std::size_t size) noexcept {
    if (!piece) return;
    if (size > LargestPiece) {
        ::operator delete(piece, std::align_val_t(PieceAlignment));
        return;
    }
    Arena().Free(piece, size);
}

} // namespace buffer_arena
