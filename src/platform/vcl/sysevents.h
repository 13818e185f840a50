#pragma once
// The desktop's system events the program answers: the computer about to sleep (logind), the screen
// saver starting, the battery state (UPower) and a change of the regional settings. Each is told through
// its event. Without a system or session bus the source is silent and the battery state unknown.

#include <functional>
#include <memory>

struct TBatteryState {
    bool known = false;
    bool low = false;      // below the low warning level
    bool critical = false; // at the critical level
    bool charging = false; // on mains power
};

class TSystemEvents {
public:
    TSystemEvents();
    ~TSystemEvents();
    TSystemEvents(const TSystemEvents&) = delete;
    TSystemEvents& operator=(const TSystemEvents&) = delete;

    // The computer is about to sleep.
    std::function<void()> OnSuspend;
    // The screen saver became active.
    std::function<void()> OnScreenSaver;
    // The power supply or the battery level changed.
    std::function<void()> OnPowerStatusChange;
    // The regional settings (locale) changed.
    std::function<void()> OnLocaleChange;

    // The battery of UPower's display device.
    TBatteryState Battery() const;
    // Whether the system bus (sleep, battery) or the session bus (screen saver) could be reached.
    bool SystemBus() const;
    bool SessionBus() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> fImpl;
};
