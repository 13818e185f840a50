#pragma once
// A shared memory map of a disk file, through which positioned reads are served as copies from the
// system's page cache instead of one system call each. Writes of bytes the file already holds are stored
// through it as well, when the file is open for writing: the map shares the page cache with every other
// open of the file, so other processes' reads see the bytes at once, and a flush of the descriptor
// (fdatasync) still takes them to the disk. A write that grows the file goes to the system, which sets the
// file's new size; so does every write while a test's hook watches the writes one by one.
//
// The map only serves bytes that the file is known to hold: its size as last asked of the system, grown
// by this process's own writes and cut by its own truncations. A file that another process cut shorter
// cannot crash a reader: a copy that runs into the missing pages is stopped by the bus-error guard, the
// size is asked again and the read goes to the system as before, which then comes back short. Files on
// network file systems (whose pages other computers change behind the map) and files the system cannot
// map are read as before. A store that runs into missing pages (a file cut by another process, or a page
// of a sparse file the file system cannot allocate, as on a full disk) is stopped by the same guard; the
// caller then writes the bytes through the system, which writes them or reports the failure as always.
//
// A TFileMap belongs to one base file and is used inside that file's file section.

#include <atomic>
#include <cstddef>

#include "engine/storage/os_layer.h"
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
    // Stores the pieces one after another from offset through the map. False when the map cannot store
    // them all (the caller then writes them through the system, whose write replaces any part stored).
    bool Write(int descriptor, Int64 offset, const TOSWritePiece* pieces, Integer count);
    // Whether bytes up to end would be stored through the map as things stand (Write may still refuse
    // them, should the file turn out shorter).
    bool Storable(Int64 end) const;
    // The file's size may have been changed by another process (its table changed meanwhile): it is
    // asked again before the next write through the map.
    void ForgetSize() { fSizeInDoubt = true; }
    // This process flushed the file to the disk: from now on its writes go to the system. The system's
    // flush of pages changed through a map (each one write-protected again, and faulted in at the next
    // store) made forty flushed bookings of the week grid take half as long again, far more than the
    // calls saved; a file that is flushed keeps the writes it had before stores through the map.
    void Flushed() { fFlushed = true; }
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
    // Reads served from the map, writes stored through it.
    Int64 MappedReads() const { return fMappedReads; }
    Int64 MappedWrites() const { return fMappedWrites; }

private:
    // Asks the system for the file's size (and, the first time, whether its file system may be mapped).
    bool Refresh(int descriptor);
    // Makes the map cover at least the known size.
    bool Cover(int descriptor, Int64 end);

    Byte* fBase = nullptr;
    Int64 fLength = 0;     // bytes mapped (a whole number of pages, possibly beyond the end of the file)
    Int64 fKnownSize = -1; // what the file holds as far as this process knows; -1: not asked yet
    bool fRefused = false;  // this file is read through the system only
    bool fWritable = false; // the map may be stored through (the descriptor is open for writing)
    bool fSizeInDoubt = false; // another process may have cut the file: stores ask its size first
    bool fFlushed = false;     // flushed by this process: no stores through the map
    Int64 fMappedReads = 0;
    Int64 fMappedWrites = 0;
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
// Copies count bytes into a mapped file; false (with the target partly written) when a page could not be
// had: the file ended under the map, or the file system could not allocate the page.
bool CopyIntoMap(void* target, const void* source, std::size_t count);
