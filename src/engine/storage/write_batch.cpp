#include "engine/storage/write_batch.h"

#include <linux/io_uring.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/storage/os_layer.h"
#include "platform/rtl/files.h"

namespace {

// Forks so far: a ring made before a fork is shared with the other process through its mappings, so
// the child makes its own.
std::atomic<unsigned> gForks{0};

void CountFork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

// The submission and completion rings of one thread.
class TWriteRing {
public:
    static constexpr unsigned Entries = 64;

    TWriteRing() = default;
    TWriteRing(const TWriteRing&) = delete;
    TWriteRing& operator=(const TWriteRing&) = delete;
    ~TWriteRing() { Release(); }

    bool Ready() {
        static std::once_flag watched;
        std::call_once(watched, [] { pthread_atfork(nullptr, nullptr, CountFork); });
        const unsigned forks = gForks.load(std::memory_order_relaxed);
        if (forks != fForks) {
            // Made in the parent: this process lets go of its copy of the mappings and the handle.
            Release();
            fRefused = false;
            fForks = forks;
        }
        if (fRing >= 0) return true;
        if (fRefused) return false;
        fRefused = !Setup();
        return !fRefused;
    }

    // Submits the writes (at most Entries) and waits for each: results[i] is the byte count written by
    // writes[i], or a negative error (-EAGAIN for one the system did not take).
    void Run(const TOSBatchWrite* writes, unsigned count, int* results) {
        Submit(count, results, [&](io_uring_sqe& sqe, unsigned i) {
            sqe.opcode = IORING_OP_WRITE;
            sqe.fd = writes[i].Handle;
            sqe.addr = reinterpret_cast<std::uint64_t>(writes[i].Bytes);
            sqe.len = static_cast<std::uint32_t>(writes[i].Count);
            sqe.off = static_cast<std::uint64_t>(writes[i].Offset);
        });
    }

    // Submits a flush of the data (and size) of each file (at most Entries) and waits for all: the system
    // works on them side by side, so that they cost about one wait on the disk. results[i] is 0 or a
    // negative error (-EAGAIN for one the system did not take).
    void RunFlushes(const Integer* handles, unsigned count, int* results) {
        Submit(count, results, [&](io_uring_sqe& sqe, unsigned i) {
            sqe.opcode = IORING_OP_FSYNC;
            sqe.fd = handles[i];
            sqe.fsync_flags = IORING_FSYNC_DATASYNC;
        });
    }

private:
    template <typename TFill>
    void Submit(unsigned count, int* results, const TFill& fill) {
        unsigned tail = *fSqTail;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned index = tail & *fSqMask;
            io_uring_sqe& sqe = fSqes[index];
            std::memset(&sqe, 0, sizeof sqe);
            fill(sqe, i);
            sqe.user_data = i;
            fSqArray[index] = index;
            results[i] = -EAGAIN;
            ++tail;
        }
        const unsigned head = __atomic_load_n(fSqHead, __ATOMIC_ACQUIRE);
        __atomic_store_n(fSqTail, tail, __ATOMIC_RELEASE);
        long entered;
        do
            entered = Enter(count, count);
        while (entered < 0 && errno == EINTR && __atomic_load_n(fSqHead, __ATOMIC_ACQUIRE) == head);
        // Entries the kernel did not take stay with us: the tail goes back to them, and their writes are
        // left to the caller.
        const unsigned taken = __atomic_load_n(fSqHead, __ATOMIC_ACQUIRE) - head;
        if (taken < count) __atomic_store_n(fSqTail, head + taken, __ATOMIC_RELEASE);
        unsigned reaped = 0;
        for (;;) {
            unsigned cqHead = *fCqHead;
            const unsigned cqTail = __atomic_load_n(fCqTail, __ATOMIC_ACQUIRE);
            for (; cqHead != cqTail; ++cqHead) {
                const io_uring_cqe& cqe = fCqes[cqHead & *fCqMask];
                if (cqe.user_data < count) results[cqe.user_data] = cqe.res;
                ++reaped;
            }
            __atomic_store_n(fCqHead, cqHead, __ATOMIC_RELEASE);
            if (reaped >= taken) break;
            // Writes in flight use the caller's bytes: they are waited for whatever the wait answers.
            if (Enter(0, taken - reaped) < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
                Release();
                fRefused = true;
                break;
            }
        }
    }

    long Enter(unsigned submit, unsigned wait) const {
        return syscall(__NR_io_uring_enter, fRing, submit, wait, IORING_ENTER_GETEVENTS, nullptr, 0);
    }

    bool Setup() {
        io_uring_params params{};
        const long ring = syscall(__NR_io_uring_setup, Entries, &params);
        if (ring < 0) return false;
        fRing = int(ring);
        fSqSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        fCqSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = params.features & IORING_FEAT_SINGLE_MMAP;
        if (single) fSqSize = fCqSize = std::max(fSqSize, fCqSize);
        fSq = Map(fSqSize, IORING_OFF_SQ_RING);
        fCq = single ? fSq : Map(fCqSize, IORING_OFF_CQ_RING);
        fSqesSize = params.sq_entries * sizeof(io_uring_sqe);
        void* sqes = Map(fSqesSize, IORING_OFF_SQES);
        if (!fSq || !fCq || !sqes || params.sq_entries < Entries) {
            if (sqes) munmap(sqes, fSqesSize);
            Release();
            return false;
        }
        fSqes = static_cast<io_uring_sqe*>(sqes);
        Byte* sq = static_cast<Byte*>(fSq);
        Byte* cq = static_cast<Byte*>(fCq);
        fSqHead = reinterpret_cast<unsigned*>(sq + params.sq_off.head);
        fSqTail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
        fSqMask = reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
        fSqArray = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
        fCqHead = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
        fCqTail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
        fCqMask = reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
        fCqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
        return true;
    }

    void* Map(std::size_t size, off_t what) const {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fRing, what);
        return p == MAP_FAILED ? nullptr : p;
    }

    void Release() {
        if (fSqes) munmap(fSqes, fSqesSize);
        if (fCq && fCq != fSq) munmap(fCq, fCqSize);
        if (fSq) munmap(fSq, fSqSize);
        if (fRing >= 0) close(fRing);
        fSqes = nullptr;
        fSq = fCq = nullptr;
        fRing = -1;
    }

    int fRing = -1;
    bool fRefused = false;
    unsigned fForks = 0;
    void* fSq = nullptr;
    void* fCq = nullptr;
    std::size_t fSqSize = 0, fCqSize = 0, fSqesSize = 0;
    io_uring_sqe* fSqes = nullptr;
    unsigned* fSqHead = nullptr;
    unsigned* fSqTail = nullptr;
    unsigned* fSqMask = nullptr;
    unsigned* fSqArray = nullptr;
    unsigned* fCqHead = nullptr;
    unsigned* fCqTail = nullptr;
    unsigned* fCqMask = nullptr;
    io_uring_cqe* fCqes = nullptr;
};

thread_local TWriteRing tRing;

// Whether two of the writes touch the same bytes of one file.
bool Overlapping(const TOSBatchWrite* writes, Integer count) {
    std::vector<const TOSBatchWrite*> order;
    order.reserve(std::size_t(count));
    for (Integer i = 0; i < count; ++i)
        order.push_back(writes + i);
    std::sort(order.begin(), order.end(), [](const TOSBatchWrite* a, const TOSBatchWrite* b) {
        return a->Handle != b->Handle ? a->Handle < b->Handle : a->Offset < b->Offset;
    });
    for (std::size_t i = 1; i < order.size(); ++i)
        if (order[i]->Handle == order[i - 1]->Handle && order[i - 1]->Offset + order[i - 1]->Count > order[i]->Offset)
            return true;
    return false;
}

Integer OneByOne(const TOSBatchWrite* writes, Integer from, Integer count) {
    for (Integer i = from; i < count; ++i)
        if (OSFileWriteAt(writes[i].Handle, writes[i].Offset, writes[i].Bytes, writes[i].Count) != writes[i].Count)
            return i;
    return -1;
}

} // namespace

Integer OSFileWriteBatch(const TOSBatchWrite* writes, Integer count) {
    if (count <= 0) return -1;
    if (count <= OSFewBatchWrites || OSWritesWatched() || Overlapping(writes, count) || !tRing.Ready())
        return OneByOne(writes, 0, count);
    // The runtime's checks of each handle and offset, without a transfer: a write they refuse goes the
    // single way, which records the refusal.
    for (Integer i = 0; i < count; ++i)
        if (writes[i].Count <= 0 || FileWriteAt(writes[i].Handle, writes[i].Offset, nullptr, 0) < 0)
            return OneByOne(writes, 0, count);
    int results[TWriteRing::Entries];
    for (Integer from = 0; from < count; from += Integer(TWriteRing::Entries)) {
        const unsigned n = unsigned(std::min<Integer>(count - from, Integer(TWriteRing::Entries)));
        if (!tRing.Ready()) return OneByOne(writes, from, count);
        tRing.Run(writes + from, n, results);
        // A write short or refused (a full disk, a signal) is made again on its own, whole.
        for (unsigned i = 0; i < n; ++i) {
            const TOSBatchWrite& w = writes[from + Integer(i)];
            if (results[i] != w.Count && OSFileWriteAt(w.Handle, w.Offset, w.Bytes, w.Count) != w.Count)
                return from + Integer(i);
        }
    }
    return -1;
}

bool OSFileFlushBatch(const Integer* handles, Integer count) {
    if (count <= 0) return true;
    auto oneByOne = [&](Integer from) {
        bool ok = true;
        DWord error = 0;
        for (Integer i = from; i < count; ++i)
            if (!OSFileFlush(handles[i]) && ok) {
                ok = false;
                error = GetLastError();
            }
        if (!ok) SetLastError(error);
        return ok;
    };
    if (count < 2 || OSWritesWatched() || !tRing.Ready()) return oneByOne(0);
    bool ok = true;
    DWord error = 0;
    int results[TWriteRing::Entries];
    for (Integer from = 0; from < count; from += Integer(TWriteRing::Entries)) {
        const unsigned n = unsigned(std::min<Integer>(count - from, Integer(TWriteRing::Entries)));
        if (!tRing.Ready()) return oneByOne(from) && ok;
        tRing.RunFlushes(handles + from, n, results);
        for (unsigned i = 0; i < n; ++i) {
            const int result = results[i];
            // A file system that keeps nothing to flush answers as the single flush does: done.
            if (result == 0 || result == -EINVAL || result == -EROFS) continue;
            // One the system did not take (or that a signal broke off) is made on its own. A real error
            // is not tried again: the system reports a failed write-back once, and a second flush would
            // answer success for data that never reached the disk.
            if (result == -EAGAIN || result == -EINTR || result == -ECANCELED) {
                if (OSFileFlush(handles[from + Integer(i)])) continue;
            } else {
                SetLastError(OSErrorFromErrno(-result));
            }
            if (ok) error = GetLastError();
            ok = false;
        }
    }
    if (!ok) SetLastError(error);
    return ok;
}
