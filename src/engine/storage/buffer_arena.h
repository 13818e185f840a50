#pragma once
// Memory for the block caches. A table's cache may hold hundreds of thousands of small buffers that are
// reached in random order; taken one by one from the general heap they are spread over as many pages,
// and every access costs an address-translation miss besides the cache miss. The arena hands out pieces
// of large aligned regions that the kernel is asked to back with huge pages, so the buffers of a cache
// share a few translations, and keeps freed pieces in lists by size for the next buffer.
//
// Pieces are never given back to the operating system; a freed piece waits for the next buffer of its
// size. The arena is shared by every table of the process and is safe to use from several threads.

#include <cstddef>

namespace buffer_arena {

// A piece of at least size bytes, aligned to 64 bytes; raises std::bad_alloc when memory is exhausted.
void* Allocate(std::size_t size);
// count pieces of at least size bytes each, taken under one lock; each is returned by Free on its own.
void AllocateMany(std::size_t size, std::size_t count, void** pieces);
// Returns a piece; size must be the one asked for.
void Free(void* piece, std::size_t size) noexcept;

// Large tables beside the buffers (the block table, the chain links) are reached in random order as
// well; from a size of one huge page on they are mapped on their own and the kernel is asked for huge
// pages, so that looking one up needs no address-translation walk. A freed table's mapping is kept for
// the next table of its size, up to a few tens of megabytes in all: a table dropped and made anew, or a
// cache growing its table again, then finds its memory ready instead of having the kernel clear it.
void* AllocateTable(std::size_t size);
void FreeTable(void* table, std::size_t size) noexcept;

template <class T> struct TTableAllocator {
    using value_type = T;
    TTableAllocator() = default;
    template <class U> TTableAllocator(const TTableAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateTable(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeTable(p, n * sizeof(T)); }
    template <class U> bool operator==(const TTableAllocator<U>&) const { return true; }
};

} // namespace buffer_arena
