#include "engine/storage/file_map.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/storage/write_batch.h"

namespace {

std::atomic<bool> gMapsEnabled{true};

// --- The bus-error guard --------------------------------------------------------------------------------
// A page of a map that lies beyond the end of its file raises SIGBUS when touched. While a thread copies
// from a map it leaves a recovery point here; the handler jumps back to it, and the copy reports failure.
// A bus error anywhere else goes on to whatever handled the signal before.

thread_local sigjmp_buf* tRecovery = nullptr;
struct sigaction gPreviousAction;

void OnBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* recovery = tRecovery) {
        tRecovery = nullptr;
        siglongjmp(*recovery, 1);
    }
    if (gPreviousAction.sa_flags & SA_SIGINFO) {
        if (gPreviousAction.sa_sigaction) {
            gPreviousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (gPreviousAction.sa_handler != SIG_DFL && gPreviousAction.sa_handler != SIG_IGN) {
        gPreviousAction.sa_handler(signal);
        return;
    }
    // The default action: returning repeats the faulting access, which now ends the process.
    ::signal(SIGBUS, SIG_DFL);
}

void InstallBusErrorGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // Not deferred: the jump out of the handler leaves the signal unblocked for the next fault.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &gPreviousAction);
    });
}

// File systems whose files other computers change: their pages in this computer's memory are not kept
// in step with the file, so they are read through the system, which asks the server.
bool NetworkFileSystem(int descriptor) {
    struct statfs info {};
    if (::fstatfs(descriptor, &info) != 0) return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFE534D42UL: // SMB2
    case 0xFF534D42UL: // CIFS
    case 0x65735546UL: // FUSE (sshfs and other user-space file systems)
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x01021997UL: // 9P
    case 0x73757245UL: // Coda
    case 0x564CUL:     // NCP
        return true;
    default:
        return false;
    }
}

constexpr Int64 MapStep = Int64(2) << 20;

} // namespace

void SetFileMapsEnabled(bool enabled) {
    gMapsEnabled.store(enabled);
}

bool FileMapsEnabled() {
    return gMapsEnabled.load();
}

namespace {

// A copy under the bus-error guard, in whichever direction.
bool GuardedCopy(void* target, const void* source, std::size_t count) {
    sigjmp_buf recovery;
    if (sigsetjmp(recovery, 0) != 0) return false;
    tRecovery = &recovery;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(target, source, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tRecovery = nullptr;
    return true;
}

} // namespace

bool CopyFromMap(void* target, const void* source, std::size_t count) {
    return GuardedCopy(target, source, count);
}

bool CopyIntoMap(void* target, const void* source, std::size_t count) {
    return GuardedCopy(target, source, count);
}

// --- TFileMap ----------------------------------------------------------------------------------------------

bool TFileMap::Refresh(int descriptor) {
    if (fKnownSize < 0 && NetworkFileSystem(descriptor)) {
        fRefused = true;
        return false;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        fKnownSize = -1;
        return false;
    }
    fKnownSize = info.st_size;
    fSizeInDoubt = false;
    return true;
}

bool TFileMap::Cover(int descriptor, Int64 end) {
    // Room to grow is mapped along: the pages beyond the file are never touched (reads stop at the known
    // size), and appends then need no new map for a while.
    const Int64 length = (end + end / 4 + MapStep) / MapStep * MapStep;
    void* address = MAP_FAILED;
    if (fBase) {
        address = ::mremap(fBase, std::size_t(fLength), std::size_t(length), MREMAP_MAYMOVE);
    } else {
        // Writable when the descriptor is: stores of the file's own bytes then need no system call.
        const int flags = ::fcntl(descriptor, F_GETFL);
        fWritable = flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
        if (fWritable)
            address = ::mmap(nullptr, std::size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        if (address == MAP_FAILED) {
            fWritable = false;
            address = ::mmap(nullptr, std::size_t(length), PROT_READ, MAP_SHARED, descriptor, 0);
        }
    }
    if (address == MAP_FAILED) {
        Release();
        fRefused = true;
        return false;
    }
    InstallBusErrorGuard();
    fBase = static_cast<Byte*>(address);
    fLength = length;
    fHintBase.store(fBase, std::memory_order_relaxed);
    fHintLength.store(fLength, std::memory_order_relaxed);
    return true;
}

bool TFileMap::Read(int descriptor, Int64 offset, void* buffer, Integer count) {
    if (fRefused || count <= 0 || offset < 0 || descriptor < 0 ||
        !gMapsEnabled.load(std::memory_order_relaxed))
        return false;
    const Int64 end = offset + count;
    if (end > fKnownSize && (!Refresh(descriptor) || end > fKnownSize)) return false;
    if (end > fLength && !Cover(descriptor, fKnownSize)) return false;
    if (!CopyFromMap(buffer, fBase + offset, std::size_t(count))) {
        // Another process cut the file: learn its size again and let the system answer.
        Refresh(descriptor);
        return false;
    }
    ++fMappedReads;
    return true;
}

bool TFileMap::Storable(Int64 end) const {
    return fWritable && !fRefused && !fSizeInDoubt && !fFlushed && end <= fKnownSize && end <= fLength &&
           gMapsEnabled.load(std::memory_order_relaxed) && !OSWritesWatched();
}

bool TFileMap::Write(int descriptor, Int64 offset, const TOSWritePiece* pieces, Integer count) {
    if (fRefused || fFlushed || count <= 0 || offset < 0 || descriptor < 0 ||
        !gMapsEnabled.load(std::memory_order_relaxed) || OSWritesWatched())
        return false;
    Int64 total = 0;
    for (Integer i = 0; i < count; ++i) {
        if (pieces[i].Count < 0) return false;
        total += pieces[i].Count;
    }
    if (total == 0) return false;
    // Only bytes the file holds: a store beyond its end would not make the file longer, so a write that
    // grows it goes to the system. A size not known (never asked, or forgotten after another process
    // changed the table) is asked first.
    const Int64 end = offset + total;
    if ((fKnownSize < 0 || fSizeInDoubt) && !Refresh(descriptor)) return false;
    if (end > fKnownSize) return false;
    if (end > fLength && !Cover(descriptor, fKnownSize)) return false;
    if (!fWritable) return false;
    Byte* at = fBase + offset;
    for (Integer i = 0; i < count; ++i) {
        if (!CopyIntoMap(at, pieces[i].Bytes, std::size_t(pieces[i].Count))) {
            // The file is shorter than known, or a page of it could not be allocated: the system's write
            // makes the bytes whole or says why it cannot.
            Refresh(descriptor);
            return false;
        }
        at += pieces[i].Count;
    }
    ++fMappedWrites;
    return true;
}

void TFileMap::Release() {
    fHintBase.store(nullptr, std::memory_order_relaxed);
    fHintLength.store(0, std::memory_order_relaxed);
    if (fBase) ::munmap(fBase, std::size_t(fLength));
    fBase = nullptr;
    fLength = 0;
    fKnownSize = -1;
    fRefused = false;
    fWritable = false;
    fSizeInDoubt = false;
    fFlushed = false;
}
