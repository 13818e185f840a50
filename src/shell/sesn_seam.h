#pragma once
// What the shell asks of the data layer's session and tables. The data layer installs its own object;
// until then the stand-in answers as a program with no diary: no name, a local session, no reminders.

#include "platform/rtl/types.h"

class TLesson;

// The diary tables whose current record the shell moves or asks about.
enum TShellTable { tbOvu, tbPup, tbLsn, tbInv };

// Vehicle category flags of an instructor.
constexpr int vcTheory = 1;
constexpr int vcManual = 2;
constexpr int vcAutomatic = 4;
constexpr int vcMotorcycle = 8;
constexpr int vcHGV = 16;
constexpr int vcPCV = 32;
constexpr int vcPassPlus = 64;

class TSesnNeighbour {
public:
    virtual ~TSesnNeighbour() = default;
    // The open diary's name: the database name on a server, else the last folder name.
    virtual AnsiString GetDiaryName() { return AnsiString(); }
    virtual bool IsRemote() { return false; }
    // The File menu's password change of the session's user.
    virtual void ChangePassword() {}
    // Shows today's reminders whose time has come.
    virtual void FireDueReminders() {}
    // Whether a reminder exists on the day.
    virtual bool FindMemoDate(TDateTime) { return false; }
    // The current instructor's full name.
    virtual AnsiString InstructorFullName() { return AnsiString(); }

    // ---- Tables the menus and the grid's events read ----

    // Whether the table has no records (no diary: every table is empty).
    virtual bool IsEmpty(TShellTable /*table*/) { return true; }
    // Makes the record with that key current; false for an empty key or when there is none.
    virtual bool LocateSID(TShellTable /*table*/, const AnsiString& /*key*/) { return false; }
    // The current pupil of the Pupils table (the pupil bar's pupil).
    virtual AnsiString CurrentPupSID() { return AnsiString(); }
    // Makes the instructor current in the Instructors table; false when there is none.
    virtual bool LocateOvuID(int /*ovu*/) { return false; }
    // The current instructor's vehicle categories (vc... flags) and connected flag.
    virtual int OvuCategories() { return 0; }
    virtual bool OvuConnected() { return false; }
    // Edits the current instructor, sets the connected flag and posts; false when that failed.
    virtual bool SetOvuConnected() { return false; }
    // The slot booked around a driving test: a duration of 45 or less becomes the default test-booking
    // duration; the start is the test time less the duration plus 60, rounded to 5 minutes, within 0 and
    // the test time. Without the defaults table the slot is the test time with the duration given.
    virtual void GetTestBookingStart(int testTime, int& start, int& /*duration*/) { start = testTime; }
    // The two default lesson durations of the defaults table (left as given without it).
    virtual void DefaultDurations(int& /*first*/, int& /*second*/) {}
    // The lesson table's pupil-hours cache: cleared before a week loads, read for each lesson drawn.
    virtual void ClearCache() {}
    virtual void GetLesson(TLesson* /*lesson*/, bool /*show1*/, bool /*show2*/, bool /*show3*/) {}
    // Sends the lesson table's current record again to the other diaries, with its messages.
    virtual bool ReplicateUI() { return false; }
    // The sender text of the e-mail account table.
    virtual AnsiString EmailSender() { return AnsiString(); }
    // True when the session works on a folder.
    virtual bool IsLocalSession() { return true; }
};

TSesnNeighbour& SesnNeighbour();
void InstallSesnNeighbour(TSesnNeighbour* neighbour);
