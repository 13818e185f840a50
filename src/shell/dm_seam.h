#pragma once
// What the shell asks of the main data module and its table operations. The data module installs its
// own object when it lands; until then the stand-in is a data module with no diary: nothing opens,
// nothing is waiting, and the caption says the diary is closed.

#include <functional>

#include "foundation/glob.h"
#include "platform/rtl/types.h"

class TCustomForm;
class TComponent;
class TLesson;
class TLessonItem;
class TLessonList;
class TLessonMove;
struct TBooking;

// One of the ten diary bookmarks: a place in the diary. It counts as set when its time is not 0.
struct TDiaryBookmark {
    int OvuID = 0;
    TDateTime Date = 0;
    int Time = 0; // minutes
};

class TDmNeighbour {
public:
    virtual ~TDmNeighbour() = default;
    // Creates the main data module (owned by the main window) and frees it; freeing writes the open
    // diary as the last one and closes it.
    virtual void CreateDM(TComponent* /*owner*/) {}
    virtual void FreeDM() {}
    virtual bool IsDiaryOpen() { return false; }
    // Sets the main window's caption from the diary, user and access method.
    virtual void UpdateCaption(TCustomForm* mainForm);
    virtual bool OpenLastDiary() { return false; }
    // Table repairs made while the last diary opened.
    virtual int RepairCount() { return 0; }
    virtual bool ConnectAndOpenDiary(const AnsiString& /*host*/, const AnsiString& /*folder*/,
                                     const AnsiString& /*pupil*/, int /*ovu*/) {
        return false;
    }
    virtual bool CreateAndOpenDiary(const AnsiString& /*folder*/) { return false; }
    // Opens a diary just copied from an older installation: one of the current format as any diary,
    // another under a maintenance run of its own that converts it.
    virtual bool OpenImportedDiary(const AnsiString& folder) { return ConnectAndOpenDiary("", folder, "", 0); }
    // The File menu's dialogs with their folder work; true when a diary was opened.
    virtual bool NewDiary() { return false; }
    virtual bool OpenDiaryFromFolder() { return false; }
    virtual void CloseDiary() {}
    virtual void RenameDiary() {}
    virtual void DeleteDiary() {}
    // Closes the diary, runs the callback (when given) and opens it again. Without a diary there is
    // nothing to close or open: only the callback runs.
    virtual void ReopenDiary(const std::function<bool()>& callback) {
        if (callback) callback();
    }
    virtual void RefreshDateFormats() {}
    virtual void ForgetFilters() {}
    // The payment schedules' run of the day: nothing when one already ran today on the open diary.
    virtual void RunDueSchedules() {}
    virtual void RunMaintenanceUtility() {}

    // ---- The menus' and the grid's operations ----

    // Person-name order: 0 first name first, 1 last name first.
    virtual int GetNameOrder() { return 0; }
    virtual void SetNameOrder(int /*order*/) {}
    // Bookmarks 0 to 9.
    virtual void ToggleBookmark(int /*index*/) {}
    virtual void GotoBookmark(int /*index*/) {}
    virtual TDiaryBookmark Bookmark(int /*index*/) { return TDiaryBookmark{}; }
    virtual void RefreshAllTables() {}
    // The main window came to the front: what other computers changed in the week it shows is loaded.
    virtual void ShowRemoteChanges() {}
    // Moves the diary to the pupil's first (0), previous (1), next (2) or last (3) lesson from the lesson.
    virtual void LocatePupilLessons(const AnsiString& /*lessonKey*/, const AnsiString& /*pupKey*/, int /*step*/) {}
    // The calendars' bold days (bit i of the mask: day i + 1 of the period's month).
    virtual void GetDayState(TObject* /*sender*/, const TPeriod& /*period*/, DWord& /*dayMask*/) {}

    // Lesson lists of the copy commands: made and freed here, filled by the grid or by PrepareCopies.
    virtual TLessonList* NewLessonList() { return nullptr; }
    virtual void FreeLessonList(TLessonList* /*list*/) {}
    virtual int LessonCount(TLessonList* /*list*/) { return 0; }
    virtual TLesson* LessonAt(TLessonList* /*list*/, int /*index*/) { return nullptr; }
    // The name of the diary-changes log that a copy writes.
    virtual AnsiString ChangesLogName(TLessonList* /*list*/) { return AnsiString(); }
    // Adds one planned item per weekly copy (mode 0 one booking, 1 a week).
    virtual void PrepareCopies(TLessonList* /*list*/, TLesson* /*lesson*/, int /*copies*/, int /*mode*/) {}
    // The HTML report of the planned copies; true when the user goes ahead.
    virtual bool ShowCopyReport(TLessonList* /*list*/) { return false; }
    // Writes the copies; the number written.
    virtual int CopyLessons(TLessonList* /*list*/) { return 0; }
    // The first planned copy without an overlap, or none.
    virtual TLessonItem* FirstCopiedItem(TLessonList* /*list*/) { return nullptr; }

    // Instructors and pupils.
    virtual void SelectInstructor(int /*ovu*/) {}
    virtual void SelectPupil(const AnsiString& /*pupKey*/) {}
    virtual AnsiString GetPupilName(const AnsiString& /*pupKey*/) { return AnsiString(); }
    // The tab-separated information text of the pupil in the lesson popup.
    virtual AnsiString GetPupilInfoText(const AnsiString& /*pupKey*/, int /*mode*/) { return AnsiString(); }

    // Lessons: the results are those the grid expects (non-zero when done).
    virtual int BookLesson(TBooking& /*booking*/) { return 0; }
    virtual int DeleteLesson(const AnsiString& /*lessonKey*/, int /*mode*/) { return 0; }
    virtual int MoveLesson(const AnsiString& /*lessonKey*/, TLessonMove* /*move*/) { return 0; }
    virtual int AddPupilToLesson(const AnsiString& /*lessonKey*/, TBooking& /*booking*/) { return 0; }
    virtual void ToggleCancelled(TLesson* /*lesson*/) {}
    // The current lesson's lock.
    virtual bool IsLocked() { return false; }
    virtual void SetLocked(bool /*locked*/) {}
    // Asks a period and locks or unlocks its lessons.
    virtual void LockLessonsInPeriod(bool /*lock*/) {}
    // Sends the current instructor and every lesson of the period again; the count, or a negative number
    // with the message.
    virtual int Resynchronise(const TPeriod& /*period*/, AnsiString& /*message*/) { return 0; }
    // Moves the diary to a planned copy's lesson.
    virtual void GotoLesson(TLessonItem* /*item*/) {}
    // Fills a lesson row of an HTML template from the current lesson.
    virtual void FillLessonTemplate(const AnsiString& row, AnsiString& filled) { filled = row; }
    // A cash invoice or a refund for the one pupil of a lesson (its group row key).
    virtual void InvoiceLesson(TLesson* /*lesson*/, const AnsiString& /*grpKey*/) {}
    virtual void RefundLessonInvoice(TLesson* /*lesson*/, const AnsiString& /*grpKey*/) {}

    // The list filters.
    virtual void ClearAllFilters() {}
    // The key of the pupil list's current row.
    virtual AnsiString GetListPupSID() { return AnsiString(); }

    // The data module's flags the main window reads and sets.
    bool LoggedOff = false;
    bool QuitAtOnce = false;
    bool UpdatesWindowOpen = false;
};

TDmNeighbour& DmNeighbour();
void InstallDmNeighbour(TDmNeighbour* neighbour);
