/*
 * MenuTest puts its own recorders behind the seams the main window calls through, so a menu
 * command can be judged by the lines it adds to Calls(). A test first sets plain fields for the
 * answers it wants, such as a cancelled pick or an empty table, then makes the window and runs an
 * item with Choose or by its key. Some answers pass between recorders: the session's LocateSID
 * sets the lesson that the data module later writes into a template row. Lessons and cells belong
 * to the fixture and are passed around as raw pointers, while lesson lists belong to the data
 * module until freed. Neighbours must be installed before the window uses them, and the window
 * must go before they do.
 */
#pragma once
// The main window with recording neighbours for the menus and the diary grid: a test grid behind the
// diary seam that keeps cells and lessons and raises the grid's events, a data module with lesson lists
// and bookmarks, tables whose emptiness a test sets, a filter list window that answers by its page, and
// recorders for the money, report, mail, network and admin windows. Every call is written to Calls().

#include <functional>
#include <map>
#include <vector>

#include "main_fixture.h"

#include "face/fcmenu.h"
#include "foundation/fn_mailfiles.h"
#include "platform/rtl/format.h"
#include "platform/vcl/menus.h"
#include "shell/admin_seam.h"
#include "shell/dat_seam.h"
#include "shell/export_seam.h"
#include "shell/mail_seam.h"
#include "shell/money_seam.h"
#include "shell/reports_seam.h"

// The grid's objects as this test grid holds them.
class TLesson {
public:
    AnsiString SID;
    int Kind = lkLesson;
    int Status = lsBooked;
    bool Locked = false;
    // Pupil key and group row key of each member.
    std::vector<std::pair<AnsiString, AnsiString>> Group;
};

// A non-empty Double takes precedence over Lesson in most of the grid's lookups, so a test of a
// double booking may leave Lesson null. The cell owns none of the lessons it points to.
class TCell {
public:
    TLesson* Lesson = nullptr;
    // A double booking: the lessons sharing the cell, and the one the user picks (none: cancelled).
    std::vector<TLesson*> Double;
    TLesson* Picked = nullptr;
    int TimeSlot = 540;
};

// Lessons is filled from the grid's week and Planned grows by one SID for each PrepareCopies call.
// The lesson pointers are borrowed, so deleting a list leaves the lessons alive.
class TLessonList {
public:
    std::vector<TLesson*> Lessons;
    std::vector<AnsiString> Planned;
    AnsiString LogName = "changes-log";
};

class TLessonItem {
public:
    AnsiString SID;
};

// The answers come from the public fields below, which a test may change at any time, even between
// two commands. The events and selected pointers are borrowed, never freed here.
struct TGridDiary : TRecDiary {
    // Null until SetEvents is called, so a test can raise grid events through it only after that.
    TDiaryEvents* events = nullptr;
    TCell* selected = nullptr;
    TWeekTotals totals;
    std::vector<TLesson*> week; // the displayed week's lessons
    bool firstLesson = false;   // CursorFirstLesson finds one
    bool testBooked = false;    // BookDrivingTest books
    int dropChoice = 1;
    bool acceptOverlap = true;
    TDateTime date = EncodeDate(2024, 6, 5);
    int time = 600;

    void SetEvents(TDiaryEvents* e) override { events = e; }
    // The key is written down before the answer is given and is left unchanged for the caller.
    // Both values are recorded as integers: Ctrl+1 gives "DoDiaryKeys 49 4", and with Shift held
    // as well the last number is 5.
    bool DoDiaryKeys(Word& key, TShiftState shift) override {
        Calls().push_back(Format("DoDiaryKeys %d %d", {int(key), int(shift)}));
        return keysTaken;
    }
    bool keysTaken = true; // DoDiaryKeys takes every key (false: none, as a grid that has no use for them)
    void OpenCell() override { Calls().push_back("OpenCell"); }
    void LoadWeekData() override { Calls().push_back("LoadWeekData"); }
    TDateTime GetDate() override { return date; }
    int GetTime() override { return time; }
    void SetDate(TDateTime d) override { Calls().push_back("SetDate " + DateToISO(d)); }
    void EditBookFormat() override { Calls().push_back("EditBookFormat"); }
    void QuickNewTestPopup(const AnsiString& key, const AnsiString& name, int mode) override {
        Calls().push_back(Format("QuickNewTestPopup %s %s %d", {key, name, mode}));
    }
    bool CursorFirstLesson() override { return firstLesson; }
    void DayFirstLesson() override { Calls().push_back("DayFirstLesson"); }
    TWeekTotals WeekTotals() override { return totals; }
    TDateTime RLastWeekDate() override { return EncodeDate(2024, 6, 9); }
    // The week replaces whatever the list held before; it is not appended. Only pointers are
    // copied, and a null list is ignored.
    void GetWeekLessons(TLessonList* list) override {
        if (list) list->Lessons = week;
    }
    void SeriesBookingON(const AnsiString& key, const AnsiString& name) override {
        Calls().push_back("SeriesBookingON " + key + " " + name);
    }
    void DeleteLesson() override { Calls().push_back("DeleteSelectedLesson"); }
    TCell* RSelected() override { return selected; }
    bool CellHasBooking(TCell* c) override { return c && (c->Lesson || !c->Double.empty()); }
    // For a double booking this gives the first lesson without asking the user, unlike
    // IfDblBookGetDblLesson, which records a pick.
    TLesson* CellLesson(TCell* c) override { return c ? (c->Double.empty() ? c->Lesson : c->Double[0]) : nullptr; }
    // "PickDouble" is recorded only when the cell really holds a double booking, so Calls() shows
    // whether the user was asked. A null result can therefore mean no cell, an empty cell or a
    // cancelled pick.
    TLesson* IfDblBookGetDblLesson(TCell* c) override {
        if (!c) return nullptr;
        if (c->Double.empty()) return c->Lesson;
        Calls().push_back("PickDouble");
        return c->Picked;
    }
    // On false both output strings keep their old values; this happens for no cell, no lesson, a
    // cancelled pick or a lesson without members. A double booking uses Picked directly and
    // records no "PickDouble". A lesson from MakeLesson with three pupils yields "p3".
    bool ExtractPupFromGroup(TCell* c, AnsiString& pup, AnsiString& lesson) override {
        TLesson* l = c ? (c->Double.empty() ? c->Lesson : c->Picked) : nullptr;
        if (!l || l->Group.empty()) return false;
        pup = l->Group.back().first; // the grid extracts a member: here the last
        lesson = l->SID;
        return true;
    }
    // Counts the members of Lesson alone; the lessons in Double play no part, so a cell filled
    // only through Double gives 0.
    int RPupilsCount(TCell* c) override {
        TLesson* l = c ? c->Lesson : nullptr;
        return l ? int(l->Group.size()) : 0;
    }
    int RTimeSlot(TCell* c) override { return c ? c->TimeSlot : 0; }
    AnsiString LessonSID(TLesson* l) override { return l ? l->SID : AnsiString(); }
    int LessonKind(TLesson* l) override { return l ? l->Kind : 0; }
    int LessonStatus(TLesson* l) override { return l ? l->Status : 0; }
    // The lesson must not be null here, unlike in the getters just above. The tab between the two
    // parts is part of the returned text.
    AnsiString InfoStr(TLesson* l, int items) override { return Format("Lesson %s\t%d", {l->SID, items}); }
    bool RLocked(TLesson* l) override { return l && l->Locked; }
    void WLocked(TLesson* l, bool v) override {
        if (l) l->Locked = v;
    }
    int GroupCount(TLesson* l) override { return l ? int(l->Group.size()) : 0; }
    // The index runs from 0 to GroupCount - 1. Anything else, a negative one included, makes at()
    // throw instead of reading past the group.
    AnsiString GroupItemPupSID(TLesson* l, int i) override { return l->Group.at(size_t(i)).first; }
    AnsiString GroupItemGrpSID(TLesson* l, int i) override { return l->Group.at(size_t(i)).second; }
    bool EditBooking() override {
        Calls().push_back("EditBooking");
        return false;
    }
    bool BookLessonBlock(const AnsiString& pup, int start, TDateTime d) override {
        Calls().push_back(Format("BookLessonBlock [%s] %d %s", {pup, start, DateToISO(d)}));
        return false;
    }
    bool BookDrivingTest(const AnsiString& pup, int slot, TDateTime d) override {
        Calls().push_back(Format("BookDrivingTest %s %d %s", {pup, slot, DateToISO(d)}));
        return testBooked;
    }
    void FindAvailableOvu(const AnsiString& zip, TDateTime d, int start, int end) override {
        Calls().push_back(Format("FindAvailableOvu [%s] %s %d %d", {zip, DateToISO(d), start, end}));
    }
    void EditPreferences(int page) override { Calls().push_back(Format("EditPreferences %d", {page})); }
    int EditCellFormats(TCellFormatArgs*) override {
        Calls().push_back("EditCellFormats");
        return 7;
    }
    void EditMemos(int mode, TDateTime d) override {
        Calls().push_back(Format("EditMemos %d %s", {mode, DateToISO(d)}));
    }
    int AskPupilDropChoice() override { return dropChoice; }
    // Only the first and the last text are recorded, so an expected entry has two values although
    // five are passed.
    bool AskAcceptOverlap(const AnsiString& a, const AnsiString&, const AnsiString&, const AnsiString&,
                          const AnsiString& e) override {
        Calls().push_back("AskAcceptOverlap " + a + " " + e);
        return acceptOverlap;
    }
    // A null list is recorded as -1, which keeps it apart from an empty list, recorded as 0.
    void ShowDiaryErrors(TStrings* errors) override {
        Calls().push_back(Format("ShowDiaryErrors %d", {errors ? errors->Count() : -1}));
    }
    // The answer depends only on whether an owner was passed: a name with one, an empty string
    // without.
    AnsiString CreateSeriesBooking(TComponent* owner) override {
        return owner ? AnsiString("FSeriesBooking") : AnsiString();
    }
    void FocusGrid() override { Calls().push_back("FocusGrid"); }
    void SetSound(bool on) override { sound = on; }
    bool sound = false;
};

// Setters here mostly record the call without changing the matching field, so a test that needs
// the new state must set it itself. The lock and the open flag are exceptions and do follow their
// calls.
struct TMenuDm : TRecDm {
    int nameOrder = 0;
    // Valid indexes are 0 to 9, and Bookmark does not check them. It returns a copy, so a caller
    // cannot change the stored mark through it.
    TDiaryBookmark marks[10];
    bool reportGoesAhead = true;
    int copied = 0;
    TLessonItem firstCopy{"copy-1"};
    bool locked = false;
    int resync = 5;
    AnsiString resyncMessage = "Replication failed";
    AnsiString listPupil = "list-pupil";
    int bookResult = 1;
    TBooking booked;
    std::vector<TLessonList*> lists; // made and not freed yet

    int GetNameOrder() override { return nameOrder; }
    // Leaves nameOrder alone: GetNameOrder goes on returning what the test put there.
    void SetNameOrder(int o) override { Calls().push_back(Format("SetNameOrder %d", {o})); }
    void ToggleBookmark(int i) override { Calls().push_back(Format("ToggleBookmark %d", {i})); }
    void GotoBookmark(int i) override { Calls().push_back(Format("GotoBookmark %d", {i})); }
    TDiaryBookmark Bookmark(int i) override { return marks[i]; }
    void RefreshAllTables() override { Calls().push_back("RefreshAllTables"); }
    void LocatePupilLessons(const AnsiString& lesson, const AnsiString& pup, int step) override {
        Calls().push_back(Format("LocatePupilLessons [%s] %s %d", {lesson, pup, step}));
    }
    // Bits 0 and 2 are set whatever the period, so the result does not depend on the lessons or
    // the date.
    void GetDayState(TObject*, const TPeriod&, DWord& mask) override { mask = 0x5; }
    // The caller gets a raw pointer that stays registered in lists. A test can check that lists is
    // empty to prove that a command gave back what it took.
    TLessonList* NewLessonList() override {
        lists.push_back(new TLessonList);
        return lists.back();
    }
    // The pointer leaves lists before the delete; otherwise TearDown would delete the same list a
    // second time.
    void FreeLessonList(TLessonList* list) override {
        lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
        delete list;
    }
    int LessonCount(TLessonList* list) override { return list ? int(list->Lessons.size()) : 0; }
    TLesson* LessonAt(TLessonList* list, int i) override { return list->Lessons.at(size_t(i)); }
    AnsiString ChangesLogName(TLessonList* list) override { return list->LogName; }
    // May be left empty, in which case PrepareCopies skips it.
    std::function<void()> onPrepare; // runs inside each PrepareCopies
    // The hook runs before the call is recorded and before Planned grows, so during the second
    // call it still sees one planned SID. It must not free the list, which is used right after it.
    void PrepareCopies(TLessonList* list, TLesson* lesson, int copies, int mode) override {
        if (onPrepare) onPrepare();
        Calls().push_back(Format("PrepareCopies %s %d %d", {lesson->SID, copies, mode}));
        list->Planned.push_back(lesson->SID);
    }
    // The number is how many lessons were prepared on this very list: three PrepareCopies calls
    // give "ShowCopyReport 3". Setting reportGoesAhead to false plays the user stopping at the
    // report.
    bool ShowCopyReport(TLessonList* list) override {
        Calls().push_back(Format("ShowCopyReport %d", {int(list->Planned.size())}));
        return reportGoesAhead;
    }
    // The result is the count a test chose, independent of how many lessons were planned, so a
    // partial or empty copy can be played.
    int CopyLessons(TLessonList*) override {
        Calls().push_back("CopyLessons");
        return copied;
    }
    // Points at a member of this object, so the caller must not delete it.
    TLessonItem* FirstCopiedItem(TLessonList*) override { return &firstCopy; }
    void GotoLesson(TLessonItem* item) override { Calls().push_back("GotoLesson " + item->SID); }
    void SelectInstructor(int ovu) override { Calls().push_back(Format("SelectInstructor %d", {ovu})); }
    void SelectPupil(const AnsiString& key) override { Calls().push_back("SelectPupil " + key); }
    AnsiString GetPupilName(const AnsiString& key) override { return "Name-" + key; }
    AnsiString GetPupilInfoText(const AnsiString& key, int mode) override {
        return Format("Info %s\t%d", {key, mode});
    }
    // The whole booking is kept in booked, so a test can check fields that the recorded line
    // leaves out. Only the latest booking survives; earlier ones are overwritten.
    int BookLesson(TBooking& b) override {
        booked = b;
        Calls().push_back(Format("BookLesson %s %d %d", {b.PupSID, int(b.LsnTime), int(b.Dura)}));
        return bookResult;
    }
    // The fixed results 11, 12 and 13 of this call, MoveLesson and AddPupilToLesson differ, so a
    // test can tell which one a returned value came from.
    int DeleteLesson(const AnsiString& key, int mode) override {
        Calls().push_back(Format("DeleteLesson %s %d", {key, mode}));
        return 11;
    }
    int MoveLesson(const AnsiString& key, TLessonMove* move) override {
        Calls().push_back(Format("MoveLesson %s %d", {key, move ? 1 : 0}));
        return 12;
    }
    int AddPupilToLesson(const AnsiString& key, TBooking& b) override {
        Calls().push_back("AddPupilToLesson " + key + " " + b.PupSID);
        return 13;
    }
    void ToggleCancelled(TLesson* l) override { Calls().push_back("ToggleCancelled " + l->SID); }
    bool IsLocked() override { return locked; }
    void SetLocked(bool v) override {
        locked = v;
        Calls().push_back(Format("SetLocked %d", {int(v)}));
    }
    void LockLessonsInPeriod(bool lock) override { Calls().push_back(Format("LockLessonsInPeriod %d", {int(lock)})); }
    // The message is filled in whatever the result code is, replacing the caller's text even when
    // a test sets a code for success.
    int Resynchronise(const TPeriod& p, AnsiString& message) override {
        Calls().push_back("Resynchronise " + DateToISO(p.Start) + " " + DateToISO(p.End));
        message = resyncMessage;
        return resync;
    }
    // Each "[/Lesson]" becomes the SID located last in the lesson table. After locating "L7" the
    // row "<td>[/Lesson]</td>" turns into "<td>L7</td>"; before any locate the mark is replaced by
    // nothing.
    void FillLessonTemplate(const AnsiString& row, AnsiString& filled) override {
        filled = StringReplace(row, "[/Lesson]", current, rfReplaceAll);
    }
    void InvoiceLesson(TLesson* l, const AnsiString& grp) override { Calls().push_back("InvoiceLesson " + l->SID + " " + grp); }
    void RefundLessonInvoice(TLesson* l, const AnsiString& grp) override {
        Calls().push_back("RefundLessonInvoice " + l->SID + " " + grp);
    }
    void ClearAllFilters() override { Calls().push_back("ClearAllFilters"); }
    AnsiString GetListPupSID() override { return listPupil; }
    void CloseDiary() override {
        Calls().push_back("CloseDiary");
        open = false;
    }
    bool openFromFolder = false;
    bool OpenDiaryFromFolder() override {
        Calls().push_back("OpenDiaryFromFolder");
        // This assigns as well as returns: with openFromFolder false, a diary that was open before
        // the call ends up closed.
        return open = openFromFolder;
    }
    bool reconnect = true;
    bool ConnectAndOpenDiary(const AnsiString& host, const AnsiString& folder, const AnsiString& pup, int ovu) override {
        // Only the folder's last part is recorded, so expectations do not depend on where the
        // test's folders lie. The trailing delimiter has to go first, because ExtractFileName
        // gives an empty string for a path that ends in one.
        Calls().push_back(Format("ConnectAndOpenDiary [%s] %s %s %d",
                                 {host, ExtractFileName(ExcludeTrailingPathDelimiter(folder)), pup, ovu}));
        // As in OpenDiaryFromFolder, the open flag takes the result, so a failed reconnect leaves
        // the diary closed.
        return open = reconnect;
    }
    // The lesson the lesson table stands on (for the weekly table's rows).
    AnsiString current;
};

struct TMenuSesn : TRecSesn {
    bool ovuEmpty = false, pupEmpty = false, invEmpty = false, lsnEmpty = false;
    AnsiString barPupil = "bar-pupil";
    int categories = 0;
    bool ovuFound = true;
    bool connected = false;
    AnsiString sender = "School <school@example.org>";
    std::vector<TDateTime> memos;
    bool local = true;
    // Set by the fixture's SetUp. While it is null, LocateSID still records and answers but passes
    // no lesson on.
    TMenuDm* dm = nullptr;

    bool IsEmpty(TShellTable t) override {
        switch (t) {
        case tbOvu: return ovuEmpty;
        case tbPup: return pupEmpty;
        case tbInv: return invEmpty;
        // Every table other than the three named above, the lesson table among them, answers by
        // lsnEmpty.
        default: return lsnEmpty;
        }
    }
    // Any non-empty key counts as found, whether or not a test made such a lesson. For the lesson
    // table the key also becomes the data module's current lesson, even when it is empty and the
    // answer is false.
    bool LocateSID(TShellTable t, const AnsiString& key) override {
        Calls().push_back(Format("LocateSID %d %s", {int(t), key}));
        if (t == tbLsn && dm) dm->current = key;
        return !key.empty();
    }
    AnsiString CurrentPupSID() override { return barPupil; }
    bool LocateOvuID(int ovu) override {
        Calls().push_back(Format("LocateOvuID %d", {ovu}));
        return ovuFound;
    }
    int OvuCategories() override { return categories; }
    bool OvuConnected() override { return connected; }
    bool SetOvuConnected() override {
        Calls().push_back("SetOvuConnected");
        return true;
    }
    // The rule with a default test-booking duration of 120 minutes.
    void GetTestBookingStart(int test, int& start, int& duration) override {
        // The duration is read and written back: 45 or less becomes 120, while 46 and above stays
        // as given.
        if (duration <= 45) duration = 120;
        // Integer division rounds down to a multiple of 5 for positive values. A test at 603 with
        // duration 60 starts at 603 / 5 * 5 = 600; a test at 600 with duration 45, raised to 120,
        // starts at 540. The clamp turns a negative start into 0 and keeps a short duration from
        // starting after the test: 600 with 50 gives 610, cut to 600. The test time must not be
        // negative, or the clamp's bounds would cross.
        start = std::clamp((test - duration + 60) / 5 * 5, 0, test);
    }
    void DefaultDurations(int& a, int& b) override {
        a = 60;
        b = 90;
    }
    void ClearCache() override { Calls().push_back("ClearCache"); }
    // The three flags are written as digits without spaces, for example "GetLesson L1 101".
    void GetLesson(TLesson* l, bool a, bool b, bool c) override {
        Calls().push_back(Format("GetLesson %s %d%d%d", {l->SID, int(a), int(b), int(c)}));
    }
    bool ReplicateUI() override {
        Calls().push_back("ReplicateUI");
        return true;
    }
    AnsiString EmailSender() override { return sender; }
    bool IsLocalSession() override { return local; }
    // The comparison is exact, so a date with a time of day does not match a memo stored for the
    // bare date.
    bool FindMemoDate(TDateTime d) override {
        for (TDateTime m : memos)
            if (m == d) return true;
        return false;
    }
};

// The filter list window: answers request 8 by its page and notes the other requests.
class TTestList : public TForm {
public:
    explicit TTestList(TComponent* owner) : TForm(owner) { SetName("FTheList"); }
    int page = 2;
    // Request 8 is answered through m.Result and leaves no trace in Calls(); the others are
    // recorded and their Result is left as it came.
    void Dispatch(TMessage& m) override {
        if (m.Msg == UM_MAINREQUEST) {
            if (m.WParam == 8)
                m.Result = page;
            else
                Calls().push_back(Format("TheList %d", {int(m.WParam)}));
            // Requests end here and never reach the form's own handling; all other messages go on
            // to it.
            return;
        }
        TForm::Dispatch(m);
    }
};

struct TMenuPeople : TRecPeople {
    TTestList* list = nullptr; // open when set
    bool pickOk = true;
    AnsiString picked = "picked-pupil";
    bool recipientsOk = true;
    std::vector<AnsiString> recipients = {"ann@example.org"};
    TCustomForm* TheListForm() override { return list; }
    bool FindTheList() override { return list != nullptr; }
    void ShowTheList(int page) override { Calls().push_back(Format("ShowTheList %d", {page})); }
    // The key is recorded before it is replaced, so the line shows which pupil was preselected. A
    // cancelled pick leaves the caller's key as it was.
    bool PickPupilSID(AnsiString& key) override {
        Calls().push_back("PickPupilSID " + key);
        if (pickOk) key = picked;
        return pickOk;
    }
    // The output becomes 42 even when pickOk is false, so a caller that ignored the result would
    // be caught using it.
    bool PickOvuID(int& ovu) override {
        Calls().push_back(Format("PickOvuID %d", {ovu}));
        ovu = 42;
        return pickOk;
    }
    // The recipients are added to what the list already holds, and they are added even when
    // recipientsOk is false.
    bool PickEmailRecipients(TMailList& l, const AnsiString& pup) override {
        Calls().push_back("PickEmailRecipients [" + pup + "]");
        for (const AnsiString& r : recipients) l.Add(r);
        return recipientsOk;
    }
    void ShowOvuProfile(int ovu, int page) override { Calls().push_back(Format("ShowOvuProfile %d %d", {ovu, page})); }
    void ShowPupilProfile(const AnsiString& key, int page) override {
        Calls().push_back(Format("ShowPupilProfile %s %d", {key, page}));
    }
    void ShowImageManager(TPictureField f) override { Calls().push_back(Format("ShowImageManager %d", {int(f)})); }
    void InsertNewOvu() override { Calls().push_back("InsertNewOvu"); }
    void InsertNewPupil() override { Calls().push_back("InsertNewPupil"); }
    void EditCourseSubjects() override { Calls().push_back("EditCourseSubjects"); }
    void EditTestCentreList() override { Calls().push_back("EditTestCentreList"); }
    void ShowCell(TCell*) override {
        cards[1] = true;
        Calls().push_back("ShowCell");
    }
    // No form is made: the caller gets null and only the style is recorded.
    TCustomForm* NewAvatarBase(TComponent*, int style) override {
        Calls().push_back(Format("NewAvatarBase %d", {style}));
        return nullptr;
    }
};

struct TMenuMoney : TMoneyNeighbour {
    AnsiString newInvoice = "inv-9";
    void EditDefaultRates(int page) override { Calls().push_back(Format("EditDefaultRates %d", {page})); }
    AnsiString NewInvoice(const AnsiString& pup) override {
        Calls().push_back("NewInvoice " + pup);
        return newInvoice;
    }
    void ShowInvoice(const AnsiString& key) override { Calls().push_back("ShowInvoice [" + key + "]"); }
    void ShowPupilInvoices(const AnsiString& pup, int mode) override {
        Calls().push_back(Format("ShowPupilInvoices %s %d", {pup, mode}));
    }
};

struct TMenuReports : TReportsNeighbour {
    AnsiString progressText; // the request text when the report opened
    void ShowPupilProgress() override {
        // The shared request text is copied at the moment of the call, so a later change to it
        // does not affect what the test compares.
        progressText = ProgressReportRequest;
        Calls().push_back("ShowPupilProgress");
    }
    bool ShowExpenses(const AnsiString& k) override {
        Calls().push_back("ShowExpenses [" + k + "]");
        return false;
    }
    void ShowBalanceSheet(const AnsiString& p, int m) override { Calls().push_back(Format("ShowBalanceSheet %s %d", {p, m})); }
    bool ShowFranchise(int ovu, const AnsiString& k) override {
        Calls().push_back(Format("ShowFranchise %d [%s]", {ovu, k}));
        return false;
    }
    void ShowCashFlow() override { Calls().push_back("ShowCashFlow"); }
    void ShowPaymentSchedules() override { Calls().push_back("ShowPaymentSchedules"); }
    void ShowPaymentsReport(const AnsiString& p, const TPeriod* period) override {
        // The period itself is not recorded, only whether one was given: 1 or 0.
        Calls().push_back(Format("ShowPaymentsReport [%s] %d", {p, period ? 1 : 0}));
    }
    void ShowPaymentsSummary() override { Calls().push_back("ShowPaymentsSummary"); }
    void ShowDataAnalysis(const AnsiString& f) override { Calls().push_back("ShowDataAnalysis [" + f + "]"); }
};

// The templates of the export neighbour.
struct TMenuExport : TExportNeighbour {
    std::map<int, AnsiString> templates;
    // A template exists only if the test put its number in the map. For a missing one the call is
    // still recorded, and text keeps its old value.
    bool LoadEmailTemplate(int n, AnsiString& text) override {
        Calls().push_back(Format("LoadEmailTemplate %d", {n}));
        auto it = templates.find(n);
        if (it == templates.end()) return false;
        text = it->second;
        return true;
    }
    void FormatTemplate(AnsiString& text) override {
        // Only this one mark is filled in; other marks stay in the text, so a test can see them
        // unchanged.
        text = StringReplace(text, "[/CompanyName]", "Lee Driving", rfReplaceAll);
        Calls().push_back("FormatTemplate");
    }
    bool MakeCssIndependent(const AnsiString& css, const AnsiString&, AnsiString& page, bool embed) override {
        Calls().push_back(Format("MakeCssIndependent %s %d", {ExtractFileName(css), int(embed)}));
        // The two markers must stand directly next to each other. A page with something between
        // them, or without them, comes back unchanged although the result is still true.
        page = StringReplace(page, "<!--CSS_BLOCK--><!--CSS_END-->", "<!--CSS_BLOCK--><style/><!--CSS_END-->",
                             rfReplaceAll);
        return true;
    }
};

// The current instructor's e-mail address.
struct TMenuDat : TDatNeighbour {
    AnsiString email;
    AnsiString GetEmailAddress() override { return email; }
};

struct TMenuMail : TRecMail {
    struct TSent {
        AnsiString to, subject, body;
        int mode = 0;
    };
    std::vector<TSent> sent;
    // Calls() gets only the mode; address, subject and body go to sent, in the order of sending.
    // The string list is ignored.
    bool SendMailThroughOutlook(const AnsiString& to, const AnsiString& subject, const AnsiString& body, int mode,
                                const TStrings*) override {
        sent.push_back({to, subject, body, mode});
        Calls().push_back(Format("SendMailThroughOutlook %d", {mode}));
        return true;
    }
    bool ComposeNewEmail(TMailList& list, const AnsiString& subject, const AnsiString& body,
                         const TStrings*) override {
        // The list is flattened to one string, so a test compares all recipients at once. Mode 0
        // is filled in because this way of sending has none.
        sent.push_back({list.getAsString(), subject, body, 0});
        Calls().push_back("ComposeNewEmail");
        return true;
    }
    void EditEmailAccounts() override { Calls().push_back("EditEmailAccounts"); }
    void EditEmailOptions(int p) override { Calls().push_back(Format("EditEmailOptions %d", {p})); }
    void ShowMailFolders() override { Calls().push_back("ShowMailFolders"); }
};

struct TMenuNet : TRecNet {
    bool lanOk = true;
    bool mirrorOk = true;
    void ShowLocalNet(const AnsiString& m) override { Calls().push_back("ShowLocalNet [" + m + "]"); }
    void ShowDiaryChanges(const AnsiString& log) override { Calls().push_back("ShowDiaryChanges [" + log + "]"); }
    void EditRemoteNetConfig() override { Calls().push_back("EditRemoteNetConfig"); }
    bool EditLanSettings() override {
        Calls().push_back("EditLanSettings");
        return lanOk;
    }
    bool ConfigureMirrorDiary() override {
        Calls().push_back("ConfigureMirrorDiary");
        return mirrorOk;
    }
    bool TestSwitchboardAccount(TConnectionIOMA&) override {
        Calls().push_back("TestSwitchboardAccount");
        return true;
    }
    int CheckForUpgrade(int mode) override {
        Calls().push_back(Format("CheckForUpgrade %d", {mode}));
        return upgrade;
    }
};

struct TMenuAdmin : TRecAdmin {
    TPbmAbout about = nullptr;
    TMenuItem* pbmItem = nullptr;
    void ShowPostCodes(const AnsiString& p) override { Calls().push_back("ShowPostCodes [" + p + "]"); }
    // The item is remembered even when no plug-in is set, but its caption and visibility change
    // only when about is set. A test must therefore set about before this call, not after it.
    void LoadPrivateBuildModule(TMenuItem* item) override {
        pbmItem = item;
        if (about && item) {
            item->SetCaption("My Plug-in");
            item->SetVisible(true);
        }
    }
    TPbmAbout PbmAbout() override { return about; }
};

class MenuTest : public MainTest {
protected:
    void SetUp() override {
        // The base goes first so that the installs below are the last ones made and stay in force
        // during the test.
        MainTest::SetUp();
        mdm.open = true;
        // Without this link LocateSID could not tell the data module which lesson is current, and
        // template rows would be filled with an empty name.
        msesn.dm = &mdm;
        InstallDmNeighbour(&mdm);
        InstallSesnNeighbour(&msesn);
        InstallNetNeighbour(&mnet);
        InstallPeopleNeighbour(&mpeople);
        InstallAdminNeighbour(&madmin);
        InstallMailNeighbour(&mmail);
        InstallDiaryNeighbour(&grid);
        InstallMoneyNeighbour(&money);
        InstallReportsNeighbour(&reports);
        InstallExportNeighbour(&mexport);
        InstallDatNeighbour(&mdat);
    }
    void TearDown() override {
        // The window goes first, while the neighbours it may still call as it closes are installed
        // and alive.
        FreeMain();
        delete mpeople.list;
        // Cleared so that nothing later sees or deletes the freed form.
        mpeople.list = nullptr;
        InstallMoneyNeighbour(nullptr);
        InstallReportsNeighbour(nullptr);
        InstallExportNeighbour(nullptr);
        InstallDatNeighbour(nullptr);
        // Frees the lists that no command gave back; those already freed have left the vector.
        for (TLessonList* l : mdm.lists) delete l;
        mdm.lists.clear();
        MainTest::TearDown();
    }
    // Gives null both for an unknown name and for a component that is not a menu item. The main
    // window must have been made first.
    TMenuItem* Item(const char* name) { return dynamic_cast<TMenuItem*>(main->FindComponent(name)); }
    // Runs a menu item as chosen from the main menu (its top-level menu opened first).
    void Choose(const char* name) {
        TMenuItem* item = Item(name);
        // A failed assertion leaves only Choose, not the test that called it, so the steps after
        // it still run.
        ASSERT_NE(item, nullptr) << name;
        // Opening the top menu lets its handler enable or disable items first, and Click does
        // nothing on a disabled item. Submenus between the top menu and the item are not opened.
        if (TMenuItem* top = GetTopLevelMenu(item); top && top->OnClick) top->OnClick(top);
        item->Click();
    }
    // A lesson with the pupils p1, p2 ... and group rows g1, g2 ...
    TLesson* MakeLesson(const AnsiString& sid, int pupils, int kind = lkLesson) {
        auto l = std::make_unique<TLesson>();
        l->SID = sid;
        l->Kind = kind;
        // Two pupils give the pairs (p1, g1) and (p2, g2); with 0 the group stays empty, as for a
        // lesson without members.
        for (int i = 1; i <= pupils; ++i) l->Group.push_back({Format("p%d", {i}), Format("g%d", {i})});
        // The vector holds owning pointers, so the lesson itself does not move when more are added
        // and the returned raw pointer stays valid until the fixture is destroyed.
        lessons.push_back(std::move(l));
        return lessons.back().get();
    }
    // A null lesson selects an empty cell, which is not the same as no selection; for that a test
    // sets grid.selected to null. Each call makes a new cell, and earlier ones stay alive.
    TCell* Select(TLesson* lesson) {
        cells.push_back(std::make_unique<TCell>());
        cells.back()->Lesson = lesson;
        grid.selected = cells.back().get();
        return grid.selected;
    }
    // An earlier list is deleted first, so a pointer from a previous call must no longer be used.
    // The new form has no owner and is freed by TearDown or by the next call.
    TTestList* OpenList(int page) {
        delete mpeople.list;
        mpeople.list = new TTestList(nullptr);
        mpeople.list->page = page;
        return mpeople.list;
    }

    TMenuDm mdm;
    TMenuSesn msesn;
    TMenuNet mnet;
    TMenuPeople mpeople;
    TMenuAdmin madmin;
    TMenuMail mmail;
    TGridDiary grid;
    TMenuMoney money;
    TMenuReports reports;
    TMenuExport mexport;
    TMenuDat mdat;
    std::vector<std::unique_ptr<TLesson>> lessons;
    std::vector<std::unique_ptr<TCell>> cells;
};
