#pragma once
// Several writes to places of open files handed to the system together. The end of a commit writes a
// record, the index pages it changed and the index header: each write a system call of its own costs
// about as much as the copying it does, many times over on a virtual machine. Handed over together they
// cost one call (a submission ring shared with the kernel, one per thread, made on first use); where the
// system has no such ring or refuses one, or where a test watches each write, they go one by one.

#include "platform/rtl/types.h"

// One write of a batch: count bytes at offset of the file of the handle (a handle of the
// operating-system layer).
struct TOSBatchWrite {
    Integer Handle;
    Int64 Offset;
    const void* Bytes;
    Integer Count;
};

// Batches of at most this many writes go one by one from the calling thread. The system hands the ring's
// writes to cached files of some file systems (ext4's among them) to worker threads of its own, and for
// a few writes, a commit's handful of changed pages, waking those workers costs more than the calls
// saved: the worker switches, not the copying, were most of the system's time of such a write.
constexpr Integer OSFewBatchWrites = 32;

// Writes every one of the writes, in no set order between them; writes whose ranges of one file overlap
// go one by one, in their order. -1 when each was written whole; else the first write that could not be
// written (retried once on its own, with the system's error recorded as OSFileWriteAt records it) —
// the writes after it may or may not have been made.
Integer OSFileWriteBatch(const TOSBatchWrite* writes, Integer count);

// Flushes the data and size of each file (as OSFileFlush does) with one wait on the disk for them all:
// the flushes go to the system together and it works on them side by side. True when every one
// succeeded; else false with the first failure's error recorded (the others are still made). Where the
// system has no ring, or a test watches each flush, they go one by one.
bool OSFileFlushBatch(const Integer* handles, Integer count);

// Whether the writes of the layer are watched by a test's hook (each must then be seen on its own).
bool OSWritesWatched();
