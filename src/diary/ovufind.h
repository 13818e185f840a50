#pragma once
// The available-instructor search's lists: the instructors found, each with its booked hours and number
// of bookings, and per instructor the free gaps of each day within the working hours. The rules that
// decide who is listed (working day, vehicle categories, postcode) and where the gaps lie are here; the
// search window walks the instructors with them.

#include <vector>

#include "platform/rtl/classes.h"

// One instructor's rows of the "Also available" list: a day header (the date), "!" for a day without any
// booking, "#" for a day with bookings and no gap long enough, a gap "start|end=length", and "" after
// each day. The object of every row is the whole day number of its date.
class TAvailableTime : public TStringList {
public:
    int OvuID = 0;
    int Categories = 0;
    int ListIndex = 0;
};

// The instructors found, one item each: "hours|bookings=full name" with its TAvailableTime, owned.
// Sorted by the chosen kind and order; duplicates are kept.
class TVirtualData : public TStringList {
public:
    enum TSortKind : Word { skHours, skBookings, skName };
    TVirtualData();
    ~TVirtualData() override;
    void Clear() override;
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
    // A new kind or order sorts the list again.
    void SetSort(TSortKind kind, bool descending);
    TSortKind SortKind = skHours;
    bool Descending = false;
};

// A booking of one day as the free-time walk needs it.
struct TDayBooking {
    int Start = 0;
    int Dura = 0;
    bool Cancelled = false;
};

// Whether the date is a working day of an active instructor: bit (weekday - 1) of the working days,
// Monday 1 .. Sunday 7.
bool IsOvuWorkingDay(bool active, int wkDays, TDateTime date);
// A filter of 0 passes; otherwise every chosen category must be the instructor's.
bool OvuHasCategories(int filter, int categories);
// An empty filter passes; otherwise its first occurrence in the operating postcodes must start them or
// follow a comma.
bool OvuOperatesIn(const AnsiString& filter, const AnsiString& postcodes);
// "start|end=length" as hours and minutes.
AnsiString GapText(int start, int end);
// The rows of one working day: its header, then "!" when the day has no booking at all, else its gaps
// of at least minGap between the working start and end ("#" when none), then the separator. The
// bookings are in start order; cancelled ones leave their time free; a booking inside a longer one
// never moves the free time back.
void AddDayFreeTime(TStrings& rows, TDateTime date, int wkStart, int wkEnd, int minGap,
                    const std::vector<TDayBooking>& bookings);
