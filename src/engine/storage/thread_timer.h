#pragma once
// A timer that fires on a thread of its own (keep-alive requests of remote sessions, the database
// server's sweeps). OnTimer runs on the timer's thread; once the timer is stopped (disabled, changed or
// destroyed) no further call reaches the handler.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/rtl/types.h"

class TTimerThread;
struct TTimerState;

class TThreadTimer {
public:
    TThreadTimer();
    ~TThreadTimer();
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    Cardinal Interval() const { return fInterval; }
    void SetInterval(Cardinal milliseconds);
    bool Enabled() const { return fEnabled.load(); }
    void SetEnabled(bool enabled);
    void SetOnTimer(std::function<void(TThreadTimer* sender)> handler);
    bool Running() const { return fThread.load() != nullptr; }

    void UpdateTimer();
    void FireTimer();

private:
    void StopThread();
    static void JoinThread(TTimerThread* thread);

    Cardinal fInterval = 1000;
    // The thread and the enabled flag change on the timer's thread too, when a handler stops its timer.
    std::atomic<TTimerThread*> fThread{nullptr};
    // A thread stopped from its own handler: joined by the next stop or by the destructor, so the timer
    // never goes away under a handler that is still returning.
    std::atomic<TTimerThread*> fRetired{nullptr};
    std::shared_ptr<TTimerState> fState;
    std::function<void(TThreadTimer*)> fOnTimer;
    std::atomic<bool> fEnabled{false};
};
