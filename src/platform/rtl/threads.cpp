/*
 * Provides tick counts, sleeping, an event, a read/write lock and a thread class on top of the
 * standard library and Linux calls. The event and the lock each guard plain fields with one mutex
 * and announce changes through a condition variable. A TThread goes through a handshake: Start
 * creates the thread, Run publishes its identifier and then waits until Start has finished with
 * the object before Execute begins.
 */
#include "platform/rtl/threads.h"

#include <chrono>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/rtl/exceptions.h"

UInt64 GetTickCount64() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock does not follow changes of the wall clock, so differences between two
    // readings are usable as durations.
    return UInt64(ts.tv_sec) * 1000u + UInt64(ts.tv_nsec) / 1000000u;
}

DWord GetTickCount() {
    // High bits that do not fit a DWord are dropped, so the count wraps; compare readings by
    // unsigned subtraction.
    return DWord(GetTickCount64());
}

void Sleep(DWord milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWord GetCurrentThreadId() {
    return DWord(::syscall(SYS_gettid));
}

void TEvent::SetEvent() {
    {
        // The flag changes under the mutex, so a waiter cannot test it and then miss the
        // notification before it sleeps.
        std::lock_guard<std::mutex> guard(fMutex);
        fSignaled = true;
    }
    if (fManualReset)
        fCond.notify_all();
    else
        fCond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> guard(fMutex);
    fSignaled = false;
}

TWaitResult TEvent::WaitFor(DWord timeoutMs) {
    std::unique_lock<std::mutex> lock(fMutex);
    auto signaled = [this] { return fSignaled; };
    if (timeoutMs == INFINITE)
        fCond.wait(lock, signaled);
    else if (!fCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), signaled))
        return wrTimeout;
    // An automatic event is consumed under the same lock, so one signal releases one waiter.
    // Several SetEvent calls before a wait count as one.
    if (!fManualReset) fSignaled = false;
    return wrSignaled;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
    std::unique_lock<std::mutex> lock(fMutex);
    auto me = std::this_thread::get_id();
    // A thread that already reads or writes goes on at once; others wait for writers, also queued ones.
    if (fWriter != me && fReaders.find(me) == fReaders.end())
        fCond.wait(lock, [&] { return fWriteDepth == 0 && fWaitingWriters == 0; });
    // Counts per thread, so nested reads need as many EndRead calls. Letting a present reader pass
    // queued writers matters: they wait for it to leave, and it would wait for them.
    ++fReaders[me];
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
    std::lock_guard<std::mutex> guard(fMutex);
    auto it = fReaders.find(std::this_thread::get_id());
    if (it == fReaders.end()) return;
    if (--it->second == 0) fReaders.erase(it);
    fCond.notify_all();
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
    std::unique_lock<std::mutex> lock(fMutex);
    auto me = std::this_thread::get_id();
    if (fWriter == me) {
        ++fWriteDepth;
        return true;
    }
    unsigned seen = fWriteCount;
    ++fWaitingWriters;
    fCond.wait(lock, [&] {
        if (fWriteDepth != 0) return false;
        // The caller's own read entries do not block it, and they remain after EndWrite.
        for (const auto& [id, count] : fReaders)
            if (id != me) return false;
        return true;
    });
    --fWaitingWriters;
    fWriter = me;
    fWriteDepth = 1;
    ++fWriteCount;
    // True means no other writer got in while this one waited. If seen was 4 and another writer
    // made it 5, this one makes it 6 and returns false: data read earlier may have changed.
    return fWriteCount == seen + 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
    std::lock_guard<std::mutex> guard(fMutex);
    if (fWriter != std::this_thread::get_id() || fWriteDepth == 0) return;
    if (--fWriteDepth == 0) fWriter = std::thread::id();
    // Readers and writers share one condition variable, so all are woken and each tests its own
    // condition again.
    fCond.notify_all();
}

TThread::~TThread() {
    // Destroying a std::thread that is still joinable ends the program, so it must be joined or
    // detached first.
    if (fThread.joinable()) {
        if (fThread.get_id() == std::this_thread::get_id()) {
            fThread.detach(); // FreeOnTerminate: the thread is deleting itself
        } else {
            Terminate();
            fThread.join();
        }
    }
}

void TThread::Start() {
    if (fStarted.exchange(true)) throw EThread("Cannot call Start on a running or suspended thread");
    std::unique_lock<std::mutex> lock(fStartMutex);
    fThread = std::thread([this] { Run(); });
    // The identifier is known before Start returns.
    fStartCond.wait(lock, [this] { return fThreadID.load() != 0; });
    if (FreeOnTerminate) fThread.detach();
    fStartDone = true;
    fStartCond.notify_all();
}

void TThread::Terminate() {
    // Only sets a flag, which is already visible when TerminatedSet runs; the thread is not
    // stopped by force.
    fTerminated = true;
    TerminatedSet();
}

Integer TThread::WaitFor() {
    if (FreeOnTerminate) throw EThread("Cannot wait for a thread that frees itself");
    if (fThread.joinable()) {
        if (fThread.get_id() == std::this_thread::get_id()) throw EThread("A thread cannot wait for itself");
        // Joining first makes the return value final. A later call finds nothing to join and
        // returns the same value.
        fThread.join();
    }
    return fReturnValue;
}

void TThread::Run() {
    {
        std::lock_guard<std::mutex> guard(fStartMutex);
        fThreadID = GetCurrentThreadId();
    }
    fStartCond.notify_all();
    {
        // Start may still be detaching: do not run before it has finished with the object.
        std::unique_lock<std::mutex> lock(fStartMutex);
        fStartCond.wait(lock, [this] { return fStartDone; });
    }
    try {
        Execute();
    } catch (...) {
        fFatalException = std::current_exception();
    }
    if (OnTerminate) {
        try {
            OnTerminate(this);
        } catch (...) {
            // An exception from Execute takes precedence over one from OnTerminate.
            if (!fFatalException) fFatalException = std::current_exception();
        }
    }
    fFinished = true;
    // Must stay last, since no member may be touched after the deletion.
    if (FreeOnTerminate) delete this;
}
