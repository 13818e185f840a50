#pragma once
// The diary's time values and its lesson record. A time of day is a count of minutes held within one day
// (THMTime); a start with an end or a length is a period (THMPeriod) whose overlap test is strict. The
// lesson record (TLesson) is one booking as the diary shows it: its values, its pupils (one item per
// Groups row), its charge and payment marks, the hours counted for its first pupil and twelve texts about
// that pupil, filled by the Lessons table for the week grid and the information card.

#include <array>

#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

// ---- Time values ----

// A time of day as minutes since midnight, always 0..1439. A value stored from outside that range is
// clamped and the out-of-range flag set; every store that needed no clamping clears it. Copies and
// assignments store the other value's minutes again, so the flag is recomputed and never copied.
class THMTime {
public:
    THMTime() = default;
    THMTime(int minutes) { SetMinutes(minutes); } // NOLINT: minutes convert as the diary's callers expect
    THMTime(const THMTime& other) { SetMinutes(other.fMinutes); }
    // The time of day of a date-time (seconds dropped), and a time text ("9:30", "8").
    explicit THMTime(TDateTime dateTime) { SetTime(dateTime); }
    explicit THMTime(const AnsiString& text) { SetText(text); }

    THMTime& operator=(int minutes) {
        SetMinutes(minutes);
        return *this;
    }
    THMTime& operator=(const THMTime& other) {
        SetMinutes(other.fMinutes);
        return *this;
    }

    void SetMinutes(int minutes);
    int Minutes() const { return fMinutes; }
    bool OutOfRange() const { return fOutOfRange; }
    int GetHour() const { return fMinutes / 60; }
    int GetMinute() const { return fMinutes % 60; }
    // A date-time holding only this time of day.
    TDateTime GetTime() const;
    void SetTime(TDateTime dateTime);
    // Hours (two digits at least), the time separator, minutes: "09:05".
    AnsiString GetText() const;
    // Hours and minutes around the time separator ("_" and blanks read as 0), or whole hours without one.
    void SetText(const AnsiString& text);

    // Sums and differences clamp to the day (flag set when they had to).
    THMTime operator+(const THMTime& other) const { return THMTime(int(fMinutes) + other.fMinutes); }
    THMTime operator-(const THMTime& other) const { return THMTime(int(fMinutes) - other.fMinutes); }
    // Comparisons look at the minutes only.
    bool operator>(const THMTime& other) const { return fMinutes > other.fMinutes; }
    bool operator<(const THMTime& other) const { return fMinutes < other.fMinutes; }
    bool operator!=(const THMTime& other) const { return fMinutes != other.fMinutes; }

private:
    SmallInt fMinutes = 0;
    bool fOutOfRange = false;
};

// A start, an end and a duration, kept consistent by the two setters: the member a setter computes is
// stored by assignment (clamped, flag clear).
class THMPeriod {
public:
    THMPeriod() = default;
    // From a start and a duration.
    THMPeriod(int start, int duration) { SetSD(start, duration); }
    THMPeriod(const THMTime& start, const THMTime& duration) { SetSD(start, duration); }

    void SetSE(int start, int end);
    void SetSE(const THMTime& start, const THMTime& end);
    void SetSD(int start, int duration);
    void SetSD(const THMTime& start, const THMTime& duration);
    // Strict: periods that only touch do not overlap.
    bool Overlaps(const THMPeriod& other) const { return other.fEnd > fStart && other.fStart < fEnd; }

    const THMTime& Start() const { return fStart; }
    const THMTime& End() const { return fEnd; }
    const THMTime& Duration() const { return fDuration; }

private:
    THMTime fStart, fEnd, fDuration;
};

// The length a booking keeps within its day: one that would reach midnight ends at 23:59, but never
// keeps less than the shortest booking (15 minutes). The Lessons table stores no longer one, and a
// booking is priced on what it keeps.
int DurationWithinDay(int start, int duration);

// ---- Booking kinds, status and flags ----

constexpr Word LsnKindLesson = 0;
constexpr Word LsnKindTest = 1;
constexpr Word LsnKindDNB = 2;
constexpr Word LsnStatusBooked = 0;
constexpr Word LsnStatusCancelled = 1;
constexpr Word LsnFlagLocked = 1;
constexpr Word LsnFlagNeedUpdate = 2;
constexpr Word LsnFlagOnlineUpdate = 4;
constexpr Word LsnFlagLockConnection = 8;

// "Lesson", "Test" or "DNB"; any other kind reads "Lesson".
AnsiString BookKindString(int kind);

// ---- Pupils of a booking ----

// Each item is the name, 0x01, the pupil key, 0x02 and the Groups row key.
using TGroupList = TStringList;

void AddGroupItem(TGroupList& list, const AnsiString& name, const AnsiString& pupSID, const AnsiString& grpSID);
AnsiString GroupItemName(const TGroupList& list, int index);
AnsiString GroupItemPupSID(const TGroupList& list, int index);
AnsiString GroupItemGrpSID(const TGroupList& list, int index);

// ---- Cell formats ----

// What a booked cell shows: up to seven items in order, each an item number with a caption before its
// value. Items: 0 none (ends the list), 1 Pupil, 2 Start time, 3 Test time, 4 Duration, 5 Subject,
// 6 Charge, 7 Hours counter, 8 Home Tel, 9 Work Tel, 10 Cell Phone, 11 Address, 12 Street, 13 Town,
// 14 County, 15 Postcode, 16 Pickup Address, 17 Vehicle.
constexpr int CellFormatItems = 7;
struct TCellFormat {
    std::array<Integer, CellFormatItems> Items{};
    std::array<AnsiString, CellFormatItems> Captions;
};

// ---- The lesson record ----

// The base of the diary's booking records: an object, so that lists can carry lessons as their objects.
class TLessonBase : public TObject {};

class TLesson : public TLessonBase {
public:
    TLesson() { Clear(); }
    TLesson(const TLesson& other) : TLessonBase() { Assign(other); }
    TLesson& operator=(const TLesson& other) {
        if (this != &other) Assign(other);
        return *this;
    }

    AnsiString LsnSID;
    TDateTime LsnDate = 0;
    THMTime LsnTime;  // start (of a test: the pickup)
    THMTime TestTime; // the driving test itself
    THMTime Dura;     // duration as a minute count
    Word LsnKind = 0;
    // From the Groups rows: the first non-zero payment kind, a row with a released payment counting as 2.
    Word PayKind = 0;
    Word Flags = 0;
    Word Status = 0;
    AnsiString Course;
    // The lesson's entry in the diary's highlight list; -1 none.
    Integer HiliteIdx = 0;
    // The subject of a lesson, the test centre of a test, the note of a DNB.
    AnsiString Subject;
    // Minutes the first pupil has driven up to and including this lesson; -1 not counted.
    Integer HoursCount = -1;
    AnsiString InvSID, CbSID;
    Currency Charge;
    // One item per Groups row; a lesson without rows has the single item "<No Pupil>".
    TGroupList Pupils;
    // The first pupil's details, filled only when a cell format shows them: "full name|key", telephones,
    // address lines, pickup address with its postcode, "Manual" or "Automatic", picture file.
    AnsiString PupKey, HomeTel, WorkTel, CellPhone, Address, Street, Town, County, Postcode, PickupAddress,
        Vehicle, ImageFile;

    void Clear();
    void Assign(const TLesson& other);
    // Start plus duration (23:59 with the out-of-range flag when it passes midnight).
    THMTime REndTime() const { return LsnTime + Dura; }
    bool RLocked() const { return (Flags & LsnFlagLocked) != 0; }
    void WLocked(bool locked);
    bool RPdaNeedUpdate() const { return (Flags & LsnFlagNeedUpdate) != 0; }
    void WPdaNeedUpdate(bool need);
    // The pupils' names joined with ", ", at most max of them followed by "..." (0: all).
    AnsiString GetPupilsStr(int max) const;
    // The multi-line, tab-separated hint of the booking, by kind.
    AnsiString InfoStr(int max) const;
    // The text of a booked cell by the format.
    AnsiString GetDrawingText(const TCellFormat& format) const;
};
