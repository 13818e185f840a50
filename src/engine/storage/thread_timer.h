#pragma once
// A timer that fires on a thread of its own (keep-alive requests of remote sessions, the database
// server's sweeps). OnTimer runs on the timer's thread; once the timer is stopped (disabled, changed or
// destroyed) no further call reaches the handler.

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
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool enabled);
    void SetOnTimer(std::function<void(TThreadTimer* sender)> handler);
    bool Running() const { return fThread != nullptr; }

    void UpdateTimer();
    void FireTimer();

private:
    void StopThread();

    Cardinal fInterval = 1000;
    TTimerThread* fThread = nullptr;
    std::shared_ptr<TTimerState> fState;
    std::function<void(TThreadTimer*)> fOnTimer;
    bool fEnabled = false;
};
