#pragma once
// A read-only shared memory map of a disk file, through which positioned reads are served as copies from
// the system's page cache instead of one system call each. Nothing is ever written through it: writes go
// to the file, and the map, sharing the page cache, sees them at once.
//
// The map only serves bytes that the file is known to hold: its size as last asked of the system, grown
// by this process's own writes and cut by its own truncations. A file that another process cut shorter
// cannot crash a reader: a copy that runs into the missing pages is stopped by the bus-error guard, the
// size is asked again and the read goes to the system as before, which then comes back short. Files on
// network file systems (whose pages other computers change behind the map) and files the system cannot
// map are read as before.
//
// A TFileMap belongs to one base file and is used inside that file's file section.

#include <atomic>
#include <cstddef>

#include "platform/rtl/types.h"

class TFileMap {
public:
    TFileMap() = default;
    ~TFileMap() { Release(); }
    TFileMap(const TFileMap&) = delete;
    TFileMap& operator=(const TFileMap&) = delete;

    // Copies count bytes at offset of the file behind the descriptor into buffer. False when the map
    // cannot serve them all (the caller then reads them from the file); buffer may then hold a part.
    bool Read(int descriptor, Int64 offset, void* buffer, Integer count);
    // This process wrote bytes up to end / cut the file to size.
    void Written(Int64 end) {
        if (fKnownSize >= 0 && end > fKnownSize) fKnownSize = end;
    }
    void Truncated(Int64 size) { fKnownSize = size; }
    // Unmaps and forgets the file (it was closed or replaced).
    void Release();
    // Where the byte at offset lies in memory, for prefetch hints only (never dereferenced): null when it
    // is not mapped. May be called outside the file section.
    const Byte* HintAddress(Int64 offset) const {
        const Byte* base = fHintBase.load(std::memory_order_relaxed);
        return base && offset >= 0 && offset < fHintLength.load(std::memory_order_relaxed) ? base + offset
                                                                                           : nullptr;
    }
    // Reads served from the map.
    Int64 MappedReads() const { return fMappedReads; }

private:
    // Asks the system for the file's size (and, the first time, whether its file system may be mapped).
    bool Refresh(int descriptor);
    // Makes the map cover at least the known size.
    bool Cover(int descriptor, Int64 end);

    Byte* fBase = nullptr;
    Int64 fLength = 0;     // bytes mapped (a whole number of pages, possibly beyond the end of the file)
    Int64 fKnownSize = -1; // what the file holds as far as this process knows; -1: not asked yet
    bool fRefused = false; // this file is read through the system only
    Int64 fMappedReads = 0;
    std::atomic<const Byte*> fHintBase{nullptr};
    std::atomic<Int64> fHintLength{0};
};

// Switches the serving of reads from maps on or off for the whole process (on by default); off, every
// read goes to the system. For comparing the two roads.
void SetFileMapsEnabled(bool enabled);
bool FileMapsEnabled();

// Copies count bytes from a mapped file; false (with the target partly written) when the file ended
// under the map. Plain memory on both sides otherwise.
bool CopyFromMap(void* target, const void* source, std::size_t count);
