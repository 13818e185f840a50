// Scheduled events: once a minute every event of the configuration is checked against the clock, and
// each due one runs on a thread of its own, which asks the host to run it and stores its last run when
// the host reports it completed. An event is marked in progress by the check itself, in the same step
// under the store's lock that found it due, so a run that starts slowly is never launched twice.

#include <algorithm>
#include <chrono>

#include "engine/server/data_server.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

// Decides from the event's settings and last run alone and changes nothing, so it can serve as the
// test that StartEventRun applies. The time and date windows must both hold before the run type is
// considered.
bool ScheduledEventDue(const TConfigEvent& event, TDateTime now) {
    // A time stamp splits the moment into a day number and the milliseconds since midnight, so the
    // daily window and the date range are compared separately.
    TTimeStamp today = DateTimeToTimeStamp(now);
    Integer startTime = DateTimeToTimeStamp(event.StartTime).Time;
    Integer endTime = DateTimeToTimeStamp(event.EndTime).Time;
    Integer startDate = DateTimeToTimeStamp(event.StartDate).Date;
    Integer endDate = DateTimeToTimeStamp(event.EndDate).Date;
    // Both ends belong to the window: with an end of 09:00, an event may start at 09:00:00.000 but
    // not a millisecond later.
    bool timeWindow = startTime <= today.Time && today.Time <= endTime;
    bool dateWindow = startDate <= today.Date && today.Date <= endDate;
    if (!timeWindow || !dateWindow)
        return false;
    switch (event.RunType) {
    case rtOnce:
        // A last run of 0 stands for "never ran".
        return event.LastRun == 0;
    case rtHourly:
        return GetHoursBetween(event.LastRun, now) >= Int64(event.Interval);
    case rtDaily:
        return GetDaysBetween(event.LastRun, now) >= Int64(event.Interval);
    case rtWeekly:
        // Both conditions must hold: enough weeks since the last run and a selected weekday.
        // DayOfWeek counts from 1 for Sunday, so Sunday is element 0 and Saturday element 6.
        return GetWeeksBetween(event.LastRun, now) >= Int64(event.Interval) &&
               event.Days[std::size_t(DayOfWeek(now) - 1)];
    case rtMonthly: {
        Word year = 0;
        Word month = 0;
        Word day = 0;
        DecodeDate(now, year, month, day);
        // Months are stored from 0, so January, month 1, is element 0.
        if (!event.Months[std::size_t(month - 1)])
            return false;
        // A value from 1 to 31 is a calendar day, so 31 does not match in April. Any other value
        // is left to IsDayofMonth together with the weekday.
        bool dayMatches = event.DayOfMonth >= 1 && event.DayOfMonth <= 31
                              ? day == event.DayOfMonth
                              : IsDayofMonth(now, event.DayOfMonth, event.DayOfWeek);
        // A run that completed today counts for the whole window: the event waits for its next day.
        bool ranToday = event.LastRun != 0 && DateTimeToTimeStamp(event.LastRun).Date == today.Date;
        return dayMatches && !ranToday;
    }
    default:
        return false;
    }
}

// Replaces the time source of the scheduler; an empty function brings back the system time.
void TDataServer::SetClock(std::function<TDateTime()> clock) {
    std::lock_guard<std::mutex> guard(fClockLock);
    fClock = std::move(clock);
}

TDateTime TDataServer::ClockNow() const {
    std::lock_guard<std::mutex> guard(fClockLock);
    // The clock function runs while the lock is held, so it must not call SetClock or ClockNow
    // itself: the mutex is not recursive.
    return fClock ? fClock() : Now();
}

void TDataServer::CheckForScheduledEvents() {
    ReapEventThreads();
    TStringList names;
    fConfiguration->GetEventList(names);
    for (Integer i = 0; i < names.Count(); ++i) {
        AnsiString name = names[i];
        TDateTime now = ClockNow();
        // The same moment is used for the test and handed to StartEventRun, so both work from one
        // time. A thread is launched only when that call returns true.
        if (fConfiguration->StartEventRun(name, now, [&](const TConfigEvent& event) {
                return ScheduledEventDue(event, now);
            }))
            LaunchScheduledEvent(name);
    }
}

void TDataServer::LaunchScheduledEvent(const AnsiString& name) {
    // The new thread starts while this lock is held. A run that ends at once waits for the lock
    // before it marks itself finished, by which time it is in the list.
    std::lock_guard<std::mutex> guard(fEventLock);
    fEventRuns.push_back(std::make_unique<TScheduledEventThread>(*this, name));
}

// The thread starts during construction and uses the server and the name immediately, so fThread
// must be initialised after the members that Execute uses.
TScheduledEventThread::TScheduledEventThread(TDataServer& server, const AnsiString& name)
    : fServer(server), fName(name), fThread([this] { Execute(); }) {}

TScheduledEventThread::~TScheduledEventThread() {
    // Destroying a std::thread that is still joinable would end the process.
    if (fThread.joinable())
        fThread.join();
}

void TScheduledEventThread::Execute() {
    bool completed = false;
    fServer.Log(lcInformation, leScheduledEvent, "Scheduled event " + fName + " started");
    try {
        fServer.fEngine->ServerScheduledEvent(fName, completed);
        if (completed)
            fServer.Log(lcInformation, leScheduledEvent, "Scheduled event " + fName + " completed");
        else
            fServer.Log(lcWarning, leScheduledEvent, "Scheduled event " + fName + " did not complete");
    } catch (const std::exception& error) {
        // The host may have set the flag before it threw; a failed run must not be stored as
        // completed.
        completed = false;
        fServer.Log(lcError, leScheduledEvent, "Scheduled event " + fName + " error [" + error.what() + "]");
    } catch (...) {
        completed = false;
        fServer.Log(lcError, leScheduledEvent, "Scheduled event " + fName + " error [unknown failure]");
    }
    // Reached after success and after either handler. It comes before the finished flag, so
    // whoever sees the run finished also finds its result stored.
    fServer.fConfiguration->FinishEventRun(fName, completed);
    {
        // Set under the lock that WaitForScheduledEvents holds while testing, so the change cannot
        // fall between its test and its sleep and be missed.
        std::lock_guard<std::mutex> lock(fServer.fEventLock);
        fFinished = true;
    }
    fServer.fEventsDone.notify_all();
}

void TDataServer::ReapEventThreads() {
    // Finished runs are moved here and destroyed after the lock is released, so no join happens
    // while other runs need that lock to finish.
    std::list<std::unique_ptr<TScheduledEventThread>> done;
    {
        std::lock_guard<std::mutex> guard(fEventLock);
        for (auto it = fEventRuns.begin(); it != fEventRuns.end();) {
            if ((*it)->Finished()) {
                done.push_back(std::move(*it));
                it = fEventRuns.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Each finished thread is joined as it goes.
    done.clear();
}

void TDataServer::WaitForScheduledEvents() {
    {
        std::unique_lock<std::mutex> lock(fEventLock);
        fEventsDone.wait(lock, [&] {
            for (const auto& run : fEventRuns)
                if (!run->Finished())
                    return false;
            return true;
        });
    }
    ReapEventThreads();
}

Integer TDataServer::RunningScheduledEvents() {
    std::lock_guard<std::mutex> guard(fEventLock);
    Integer running = 0;
    // Finished runs stay in the list until they are reaped, so the list's size would count too
    // many.
    for (const auto& run : fEventRuns)
        running += run->Finished() ? 0 : 1;
    return running;
}

void TDataServer::SetEventCheckInterval(Cardinal seconds) {
    {
        std::lock_guard<std::mutex> guard(fSweepMutex);
        // An interval of 0 becomes 1 second, which keeps the loop from spinning.
        fEventCheckSeconds = std::max<Cardinal>(1, seconds);
        fEventCheckChanged = true;
    }
    fSweepWake.notify_all();
}

void TDataServer::SchedulerLoop() {
    std::unique_lock<std::mutex> lock(fSweepMutex);
    while (!fSweepStop) {
        // A true result means stop or a changed interval: the flag is cleared and a full new wait
        // begins without a check. Only a timeout leads to one.
        if (fSweepWake.wait_for(lock, std::chrono::seconds(fEventCheckSeconds),
                                [&] { return fSweepStop || fEventCheckChanged; })) {
            fEventCheckChanged = false;
            continue;
        }
        // Released during the check so that SetEventCheckInterval does not have to wait for it.
        lock.unlock();
        // A check that throws is dropped, and the loop goes on to the next interval.
        try {
            CheckForScheduledEvents();
        } catch (...) {
        }
        lock.lock();
    }
}
