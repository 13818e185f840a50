#include "engine/storage/file_map.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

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

bool CopyFromMap(void* target, const void* source, std::size_t count) {
    sigjmp_buf recovery;
    if (sigsetjmp(recovery, 0) != 0) return false;
    tRecovery = &recovery;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(target, source, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tRecovery = nullptr;
    return true;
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
    return true;
}

bool TFileMap::Cover(int descriptor, Int64 end) {
    // Room to grow is mapped along: the pages beyond the file are never touched (reads stop at the known
    // size), and appends then need no new map for a while.
    const Int64 length = (end + end / 4 + MapStep) / MapStep * MapStep;
    void* address = fBase ? ::mremap(fBase, std::size_t(fLength), std::size_t(length), MREMAP_MAYMOVE)
                          : ::mmap(nullptr, std::size_t(length), PROT_READ, MAP_SHARED, descriptor, 0);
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

void TFileMap::Release() {
    fHintBase.store(nullptr, std::memory_order_relaxed);
    fHintLength.store(0, std::memory_order_relaxed);
    if (fBase) ::munmap(fBase, std::size_t(fLength));
    fBase = nullptr;
    fLength = 0;
    fKnownSize = -1;
    fRefused = false;
}
