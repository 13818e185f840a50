#pragma once
// Time ticks, threads and the synchronisation objects the program uses between them.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/rtl/types.h"

constexpr DWord INFINITE = 0xFFFFFFFF;

// Milliseconds of a monotonic clock: the 32-bit form wraps after about 49.7 days.
DWord GetTickCount();
UInt64 GetTickCount64();
// Milliseconds from start to end of two 32-bit tick readings, correct across one wrap.
inline DWord TickDifference(DWord start, DWord end) {
    return end - start;
}
void Sleep(DWord milliseconds);
// The system's number of the calling thread.
DWord GetCurrentThreadId();

// Re-entrant for its owning thread.
class TCriticalSection {
public:
    void Enter() { fMutex.lock(); }
    void Leave() { fMutex.unlock(); }
    bool TryEnter() { return fMutex.try_lock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }

private:
    std::recursive_mutex fMutex;
};

// Holds a critical section for the lifetime of the object.
class TCriticalSectionLock {
public:
    explicit TCriticalSectionLock(TCriticalSection& section) : fSection(section) { fSection.Enter(); }
    ~TCriticalSectionLock() { fSection.Leave(); }
    TCriticalSectionLock(const TCriticalSectionLock&) = delete;
    TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

private:
    TCriticalSection& fSection;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A manual-reset event stays signalled until ResetEvent; an auto-reset event releases one waiter and
// resets itself.
class TEvent {
public:
    explicit TEvent(bool manualReset = true, bool initialState = false)
        : fManualReset(manualReset), fSignaled(initialState) {}
    virtual ~TEvent() = default;
    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(DWord timeoutMs = INFINITE);

private:
    std::mutex fMutex;
    std::condition_variable fCond;
    bool fManualReset;
    bool fSignaled;
};

// A manual-reset event, initially not signalled.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(true, false) {}
};

// Many readers or one writer. Both are re-entrant for their thread, a writer may also read, and a reader
// may become the writer (BeginWrite then returns false when another writer got in first, so what was read
// may have changed). Waiting writers hold back new readers. Two readers that both try to become the
// writer wait for each other for ever: take the write lock first where a read may turn into a write.
class TMultiReadExclusiveWriteSynchronizer {
public:
    void BeginRead();
    void EndRead();
    bool BeginWrite();
    void EndWrite();

private:
    std::mutex fMutex;
    std::condition_variable fCond;
    std::map<std::thread::id, int> fReaders; // reads held per thread
    std::thread::id fWriter;
    int fWriteDepth = 0;
    int fWaitingWriters = 0;
    unsigned fWriteCount = 0; // writers admitted so far
};

// A thread running Execute. Threads are always created suspended: Start (or Resume) begins Execute once
// the derived object is complete. An exception escaping Execute is kept as FatalException. OnTerminate runs
// on the thread itself after Execute. With FreeOnTerminate the object deletes itself after OnTerminate
// (it must then have been made with new and must not be waited for). Destroying a running thread
// terminates it and waits for it; a derived class whose Execute uses its own members should call
// Terminate and WaitFor in its destructor.
class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Resume() { Start(); }
    // Asks Execute to stop; Execute polls Terminated().
    void Terminate();
    bool Terminated() const { return fTerminated.load(); }
    bool Finished() const { return fFinished.load(); }
    // Waits until Execute has returned and gives ReturnValue.
    Integer WaitFor();

    DWord ThreadID() const { return fThreadID.load(); }
    std::exception_ptr FatalException() const { return fFatalException; }
    Integer ReturnValue() const { return fReturnValue; }

    bool FreeOnTerminate = false;
    std::function<void(TThread*)> OnTerminate;

protected:
    virtual void Execute() = 0;
    // Called by Terminate, on the terminating thread, so a derived thread can wake its own waits.
    virtual void TerminatedSet() {}
    void SetReturnValue(Integer value) { fReturnValue = value; }

private:
    void Run();

    std::thread fThread;
    std::atomic<bool> fStarted{false};
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
    std::atomic<DWord> fThreadID{0};
    std::exception_ptr fFatalException;
    Integer fReturnValue = 0;
    std::mutex fStartMutex;
    std::condition_variable fStartCond;
    bool fStartDone = false;
};
