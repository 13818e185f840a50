#include "engine/storage/thread_timer.h"

#include <mutex>

#include "engine/storage/os_layer.h"

// What a timer thread shares with its timer: a tick fires only under the lock and only while the
// thread has not been stopped, so Stop returning means no handler call is running or will start.
struct TTimerState {
    std::recursive_mutex FireLock;
    bool Stopped = false;
};

class TTimerThread : public TThread {
public:
    TTimerThread(TThreadTimer* timer, Cardinal interval, std::shared_ptr<TTimerState> state)
        : fEvent(OSAllocEvent()), fTimer(timer), fInterval(interval), fState(std::move(state)) {}
    ~TTimerThread() override { OSDeAllocEvent(fEvent); }

    void Stop() {
        {
            std::lock_guard<std::recursive_mutex> guard(fState->FireLock);
            fState->Stopped = true;
        }
        Terminate();
    }

protected:
    void Execute() override {
        while (!Terminated()) {
            int wait = OSWaitForEvent(fEvent, fInterval);
            OSResetEvent(fEvent);
            if (wait != 2) break;
            std::lock_guard<std::recursive_mutex> guard(fState->FireLock);
            if (!fState->Stopped) fTimer->FireTimer();
        }
    }
    void TerminatedSet() override { OSSetEvent(fEvent); }

private:
    TOSEvent* fEvent;
    TThreadTimer* fTimer;
    Cardinal fInterval;
    std::shared_ptr<TTimerState> fState;
};

TThreadTimer::TThreadTimer() = default;

TThreadTimer::~TThreadTimer() {
    fEnabled = false;
    UpdateTimer();
    if (TTimerThread* retired = fRetired.exchange(nullptr)) JoinThread(retired);
}

void TThreadTimer::SetInterval(Cardinal milliseconds) {
    if (milliseconds == fInterval) return;
    fInterval = milliseconds;
    UpdateTimer();
}

void TThreadTimer::SetEnabled(bool enabled) {
    if (enabled == fEnabled) return;
    fEnabled = enabled;
    UpdateTimer();
}

void TThreadTimer::SetOnTimer(std::function<void(TThreadTimer*)> handler) {
    // The running thread is stopped first, which waits for a handler call in progress on it, so the old
    // handler is not destroyed under that call. A handler that replaces itself runs as FireTimer's copy.
    StopThread();
    fOnTimer = std::move(handler);
    UpdateTimer();
}

void TThreadTimer::StopThread() {
    TTimerThread* thread = fThread.exchange(nullptr);
    if (!thread) return;
    thread->Stop();
    if (thread->ThreadID() == GetCurrentThreadId()) {
        // Stopped from its own handler: the thread ends after the handler returns; keep it to join later.
        thread = fRetired.exchange(thread);
        if (!thread) return;
    }
    JoinThread(thread);
}

void TThreadTimer::JoinThread(TTimerThread* thread) {
    if (thread->ThreadID() == GetCurrentThreadId()) {
        // Called from the thread's own handler: it cannot wait for itself, so it frees itself on return.
        thread->FreeOnTerminate = true;
    } else {
        thread->WaitFor();
        delete thread;
    }
}

void TThreadTimer::UpdateTimer() {
    StopThread();
    if (fInterval != 0 && fEnabled && fOnTimer) {
        fState = std::make_shared<TTimerState>();
        auto* thread = new TTimerThread(this, fInterval, fState);
        fThread = thread;
        thread->Start();
    }
}

void TThreadTimer::FireTimer() {
    // Called through a copy: the handler may give its timer a new handler while it runs.
    if (!fOnTimer) return;
    const std::function<void(TThreadTimer*)> handler = fOnTimer;
    handler(this);
}
