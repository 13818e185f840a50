#pragma once
// What the data layer asks of the main data module, the main window and the diary grid, which lie above
// it. The data modules install their own objects at start-up; until then the stand-ins below give a
// program with no open diary: the registry holds the nine diary tables' names and key prefixes without
// table objects, nothing is tracked or watched, errors are reported to the last error and the status
// window and counted, and the installation's numbers come from the installation settings.

#include "data/dm_lesson.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"
#include "platform/vcl/messages.h"

class TBitmap;
class TComponent;
class TDataSet;
class TDataSource;
class TKernelTable;
class TLesson;
class TTableBase;
class TStrings;
class THiliteList;
class TTestCentreList;

// ---- The diary grid ----

class TControl;

// The diary grid as the data modules, the tables and the windows see it: thirty-nine operations in the
// order the grid's layers implement them, its three flags, and the reminder pop-up. The main data module
// takes the main window's grid only when the grid implements this interface.
class TMiniDiary {
public:
    virtual ~TMiniDiary() = default;
    // 1-5: the payment and chargeback icons drawn on bookings: prepaid, prepaid with holding fee,
    // invoiced, top-up, chargeback.
    virtual TBitmap* GetPrepaidBM() = 0;
    virtual TBitmap* GetHoldingBM() = 0;
    virtual TBitmap* GetInvoiceBM() = 0;
    virtual TBitmap* GetTopupBM() = 0;
    virtual TBitmap* GetChargebackBM() = 0;
    // 6-8: the length of the instructor's working period and of the displayed period in minutes, and
    // whether series booking is on.
    virtual Word RDefWkDuration() = 0;
    virtual Word RCurWkDuration() = 0;
    virtual bool RSeriesBookingMode() = 0;
    // 9-11: the course highlights, the course names with their icons, and the test centres with their
    // test times.
    virtual THiliteList* RHiliteList() = 0;
    virtual TStrings* RCourseList() = 0;
    virtual TTestCentreList* RTestCntrList() = 0;
    // 12-15: the Lessons dataset the week is read from; the database closed (the grid empties, the
    // header's alarm goes off, no working days); reloading the shown week (nothing while LoadingLocked is
    // set); another instructor became current: working days (bit value 1 Monday .. 64 Sunday) and the
    // working period's start and end in minutes.
    virtual void SetTbLsn(TDataSet* lessons) = 0;
    virtual void DoClosed() = 0;
    virtual void LoadWeekData() = 0;
    virtual void OvuChanged(Word workDays, Word start, Word end) = 0;
    // 16-17: the date and the time of the selected cell.
    virtual TDateTime GetDate() = 0;
    virtual THMTime GetTime() = 0;
    // 18-21: ResetDate shows the week of the date, reloading it even when it is shown, and selects the
    // date's column; SetDate reloads only for another week (false with "Weekday outside of range" in
    // LastJixError); SetTime selects the row of the time (false with "Time is invalid"); ScrollInView
    // does both.
    virtual void ResetDate(TDateTime date) = 0;
    virtual bool SetDate(TDateTime date) = 0;
    virtual bool SetTime(THMTime time) = 0;
    virtual bool ScrollInView(TDateTime date, THMTime time) = 0;
    // 22-24: screen rectangles of the selected cell, of the cell holding a booking (false when it is not
    // shown) and of a cell.
    virtual TRect GetScreenCellRC() = 0;
    virtual bool GetScreenCellRC(const AnsiString& lessonSID, TRect& rect) = 0;
    virtual TRect GetScreenCellRC(int row, int column) = 0;
    // 25-27: whether the date lies in the shown week; the working days and the memo marks of the header.
    virtual bool IsDateDisplayed(TDateTime date) = 0;
    virtual void SetWorkDays(Word workDays) = 0;
    virtual void UpdateMemoMarks() = 0;
    // 28-31: whether the lesson's cell holds more than one booking; the key the user picks in the
    // double-booking chooser of that cell (empty when it holds one or nothing is picked); whether the
    // lesson is shown; the status of the shown lesson in memory (no repaint).
    virtual bool IsDoubleBooked(const AnsiString& lessonSID) = 0;
    virtual AnsiString IfDblBookDropPopupAndGetLsnSID(const AnsiString& lessonSID, TControl* alignControl) = 0;
    virtual bool IsLessonDisplayed(const AnsiString& lessonSID) = 0;
    virtual void SetLessonStatus(const AnsiString& lessonSID, Word status) = 0;
    // 32-33: the subjects and the icon of the course's highlight entry; none when it has no entry.
    virtual TStrings* GetSubjects(const AnsiString& course) = 0;
    virtual TBitmap* GetCourseHiliteIcon(const AnsiString& course) = 0;
    // 34: whether the period clashes with another shown booking of that day (the user may accept the
    // clash when ask is set).
    virtual bool IsLessonOverlap(const AnsiString& lessonSID, TDateTime date, THMTime start, THMTime duration,
                                 bool ask) = 0;
    // 35-37: the host edits the cell formats; pop-ups of a centre's test times (the chosen minutes, 0 for
    // none) and of the test centres (the chosen name, empty for none).
    virtual bool EditBookFormat() = 0;
    virtual int DropTestCentreTime(TControl* alignControl, const AnsiString& centre) = 0;
    virtual AnsiString DropTestCentres(TControl* alignControl) = 0;
    // 38-39: opens the selected cell (its booking, or a new one); the day header's alarm mark: updates
    // waiting (a count), 0 clears it (a grid without a header keeps no mark).
    virtual void OpenCell() = 0;
    virtual void SetAlarm(int count) = 0;

    // Shows a reminder; true when the user acknowledged it.
    virtual bool ShowReminder(int day, int minutes, const AnsiString& text) = 0;

    // Set while the grid handles a drop: mouse moves start no drag meanwhile.
    bool Dropping = false;
    // Set around batch changes of many bookings: LoadWeekData does nothing meanwhile. Whoever sets it
    // restores the value it found.
    bool LoadingLocked = false;
    // The user option "Play Sound": the grid plays its sounds only while it is set.
    bool SoundsOn = false;
};

// ---- The main data module ----

// The nine diary tables by number: 0 Instructors, 1 Pupils, 2 Lessons, 3 Groups, 4 Invoices, 5 Memo,
// 6 Franchise, 7 Expenses, 8 Schedule.
constexpr int DiaryTableCount = 9;

// One entry of the diary table registry.
struct TDiaryTableEntry {
    AnsiString Name;               // the table's file name without extension
    TKernelTable* Table = nullptr; // its table object while the diary is open and registered
    TObject* Attached = nullptr;   // an object a user of the registry keeps there (owned by the entry)
    char KeyPrefix = 0;            // the table's code: the first letter of its keys
};

class TDataDmNeighbour {
public:
    // Rates of the common tables for a postcode (a postcode not listed, or none, gets the defaults):
    // the lesson, Pass Plus or test rate of the day, from the automatic or the manual rates.
    enum TRateKind { rkLesson, rkPassPlus, rkTest };

    virtual ~TDataDmNeighbour() = default;

    // The component that owns the table components of the open diary; none in the stand-in.
    virtual TComponent* DataModule() { return nullptr; }

    // The diary table registry (its entries are the main data module's, filled while a diary is open and
    // registered). Numbers outside 0..8 give an empty entry.
    TDiaryTableEntry& DiaryTable(int number);
    // The entry whose table object is registered and carries the code; null when none does.
    TDiaryTableEntry* FindDiaryTableEntryByCode(char letter);

    // Set while the program changes records for its own bookkeeping or applies received changes: no
    // change records are written and no remote-lock question is asked.
    virtual bool NoTracking() { return fNoTracking; }
    // The author of the changes being applied; empty in ordinary use (this computer and its user).
    virtual AnsiString AuditAuthor() { return AnsiString(); }
    virtual bool Closing() { return false; }
    // The program cannot go on with this diary (its first instructor could not be made): the main data
    // module's quit-at-once flag is set and the main window closes, asking nothing and saving no layout.
    // Nothing in the stand-in.
    virtual void QuitAtOnce() {}

    // The last error becomes FmtECode of code and text, an error line goes to the status window, and the
    // error count rises by one.
    virtual void ReportTableError(const AnsiString& code, const AnsiString& text);
    virtual int ErrorCount() { return fErrorCount; }
    virtual void SetErrorCount(int count) { fErrorCount = count; }

    // The edit watch of shared diaries, started when a table enters edit state and stopped by any post or
    // cancel: nothing in the stand-in.
    virtual void StartEditWatch(TKernelTable* /*table*/) {}
    virtual void StopEditWatch() {}

    // The master data sources of detail tables: instructors, lessons and invoices.
    virtual TDataSource* DsOvu() { return nullptr; }
    virtual TDataSource* DsLsn() { return nullptr; }
    virtual TDataSource* DsInv() { return nullptr; }
    // The diary grid the module holds; none in the stand-in.
    virtual TMiniDiary* Diary() { return nullptr; }

    // The installation's instructor number (the owner part of every key) and its database number (0
    // while none was assigned), and storing a database number; false leaves the reason in LastJixError.
    virtual int InstructorNumber();
    virtual int DatabaseNumber();
    virtual bool StoreDatabaseNumber(int number);

    // Closes the open diary: frees the table objects and disconnects the databases and the session unless
    // kept. The stand-in has no tables; the session module disconnects what it owns itself.
    virtual void CloseDiary(bool /*keepDatabases*/, bool /*keepSession*/) {}
    virtual void UpdateCaption() {}

    // The main window's activity indicator around sending and checking updates, and its request to
    // receive waiting updates (it closes all windows and opens the synchronisation window). Nothing in
    // the stand-in.
    virtual void ActivityStart(const AnsiString& /*caption*/) {}
    virtual void ActivityStop() {}
    virtual void ReceiveUpdatesNow() {}

    // ---- The diary context: what the diary tables ask of the table operations and the common tables ----

    // Sets or clears the no-tracking flag (NoTracking reads it in the stand-in).
    virtual void SetNoTracking(bool on) { fNoTracking = on; }
    // The Switchboard account of an instructor; none in the stand-in.
    virtual AnsiString GetInstructorAccount(int /*ovuID*/) { return AnsiString(); }
    // The pupil's hour rate on the date; the stand-in knows no pupils and answers the manual rates' default
    // midweek or weekend rate.
    virtual Currency GetHourRate(const AnsiString& /*pupSID*/, TDateTime date) {
        return PostcodeRate(rkLesson, false, AnsiString(), date);
    }
    // Makes the instructor current; nothing in the stand-in.
    virtual void SelectInstructor(int /*ovuID*/) {}
    // None in the stand-in: 0.
    virtual Currency PostcodeRate(TRateKind /*kind*/, bool /*automatic*/, const AnsiString& /*postcode*/,
                                  TDateTime /*date*/) {
        return Currency();
    }
    // The discount percent for a purchased length of minutes; 0 without an entry.
    virtual Currency DiscountPercent(bool /*passPlus*/, int /*minutes*/) { return Currency(); }
    // The postcode table learns an address.
    virtual void LearnAddress(const AnsiString& /*poCo*/, const AnsiString& /*county*/, const AnsiString& /*street*/,
                              const AnsiString& /*town*/) {}
    // The filter module's list of a table letter ('T' instructors, 'P' pupils, 'L' an instructor's
    // lessons, 'G' a pupil's lessons), and the booked-days cache of the calendars: an instructor's days go
    // before the instructor is deleted, a month is forgotten when a lesson in it changes. Nothing in the
    // stand-in, which keeps no cache.
    virtual void RefreshList(char /*tableLetter*/) {}
    virtual void DropInstructorDays(int /*ovuID*/) {}
    virtual void ForgetMonth(TDateTime /*date*/) {}

protected:
    bool fNoTracking = false;

private:
    int fErrorCount = 0;
};

// The installed neighbour, or the stand-in.
TDataDmNeighbour& DataDmNeighbour();
// Null puts the stand-in back.
void InstallDataDmNeighbour(TDataDmNeighbour* neighbour);
