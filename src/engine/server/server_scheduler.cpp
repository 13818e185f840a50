// Scheduled events: once a minute every event of the configuration is checked against the clock, and
// each due one runs on a thread of its own, which asks the host to run it and stores its last run when
// the host reports it completed. An event is marked in progress by the check itself, in the same step
// under the store's lock that found it due, so a run that starts slowly is never launched twice.

#include <chrono>

#include "engine/server/data_server.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

bool ScheduledEventDue(const TConfigEvent& event, TDateTime now) {
    TTimeStamp today = DateTimeToTimeStamp(now);
    Integer startTime = DateTimeToTimeStamp(event.StartTime).Time;
    Integer endTime = DateTimeToTimeStamp(event.EndTime).Time;
    Integer startDate = DateTimeToTimeStamp(event.StartDate).Date;
    Integer endDate = DateTimeToTimeStamp(event.EndDate).Date;
    bool timeWindow = startTime <= today.Time && today.Time <= endTime;
    bool dateWindow = startDate <= today.Date && today.Date <= endDate;
    if (!timeWindow || !dateWindow)
        return false;
    switch (event.RunType) {
    case rtOnce:
        return event.LastRun == 0;
    case rtHourly:
        return GetHoursBetween(event.LastRun, now) >= Int64(event.Interval);
    case rtDaily:
        return GetDaysBetween(event.LastRun, now) >= Int64(event.Interval);
    case rtWeekly:
        return GetWeeksBetween(event.LastRun, now) >= Int64(event.Interval) &&
               event.Days[std::size_t(DayOfWeek(now) - 1)];
    case rtMonthly: {
        Word year = 0;
        Word month = 0;
        Word day = 0;
        DecodeDate(now, year, month, day);
        if (!event.Months[std::size_t(month - 1)])
            return false;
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

void TDataServer::SetClock(std::function<TDateTime()> clock) {
    std::lock_guard<std::mutex> guard(fClockLock);
    fClock = std::move(clock);
}

TDateTime TDataServer::ClockNow() const {
    std::lock_guard<std::mutex> guard(fClockLock);
    return fClock ? fClock() : Now();
}

void TDataServer::CheckForScheduledEvents() {
    ReapEventThreads();
    TStringList names;
    fConfiguration->GetEventList(names);
    for (Integer i = 0; i < names.Count(); ++i) {
        AnsiString name = names[i];
        TDateTime now = ClockNow();
        if (fConfiguration->StartEventRun(name, now, [&](const TConfigEvent& event) {
                return ScheduledEventDue(event, now);
            }))
            LaunchScheduledEvent(name);
    }
}

void TDataServer::LaunchScheduledEvent(const AnsiString& name) {
    std::lock_guard<std::mutex> guard(fEventLock);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    TEventRun run;
    run.Finished = finished;
    run.Thread = std::thread([this, name, finished] {
        RunScheduledEvent(name);
        {
            std::lock_guard<std::mutex> lock(fEventLock);
            *finished = true;
        }
        fEventsDone.notify_all();
    });
    fEventRuns.push_back(std::move(run));
}

void TDataServer::RunScheduledEvent(const AnsiString& name) {
    bool completed = false;
    Log(lcInformation, leScheduledEvent, "Scheduled event " + name + " started");
    try {
        fEngine->ServerScheduledEvent(name, completed);
        if (completed)
            Log(lcInformation, leScheduledEvent, "Scheduled event " + name + " completed");
        else
            Log(lcWarning, leScheduledEvent, "Scheduled event " + name + " did not complete");
    } catch (const std::exception& error) {
        completed = false;
        Log(lcError, leScheduledEvent, "Scheduled event " + name + " error [" + error.what() + "]");
    } catch (...) {
        completed = false;
        Log(lcError, leScheduledEvent, "Scheduled event " + name + " error [unknown failure]");
    }
    fConfiguration->FinishEventRun(name, completed);
}

void TDataServer::ReapEventThreads() {
    std::list<TEventRun> done;
    {
        std::lock_guard<std::mutex> guard(fEventLock);
        for (auto it = fEventRuns.begin(); it != fEventRuns.end();) {
            if (*it->Finished) {
                done.push_back(std::move(*it));
                it = fEventRuns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& run : done)
        run.Thread.join();
}

void TDataServer::WaitForScheduledEvents() {
    {
        std::unique_lock<std::mutex> lock(fEventLock);
        fEventsDone.wait(lock, [&] {
            for (const auto& run : fEventRuns)
                if (!*run.Finished)
                    return false;
            return true;
        });
    }
    ReapEventThreads();
}

Integer TDataServer::RunningScheduledEvents() {
    std::lock_guard<std::mutex> guard(fEventLock);
    Integer running = 0;
    for (const auto& run : fEventRuns)
        running += *run.Finished ? 0 : 1;
    return running;
}

void TDataServer::SchedulerLoop() {
    std::unique_lock<std::mutex> lock(fSweepMutex);
    while (!fSweepStop) {
        if (fSweepWake.wait_for(lock, std::chrono::seconds(60), [&] { return fSweepStop; }))
            break;
        lock.unlock();
        try {
            CheckForScheduledEvents();
        } catch (...) {
        }
        lock.lock();
    }
}
