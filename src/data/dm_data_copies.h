#pragma once
// Weekly copies of bookings: a booking, or every booking of the week shown, copied to the same weekday and
// time of the following weeks. The copies are planned first (each with its pupils, an overlap test and
// the prepaid money that will pay it), shown as an HTML page for the user to confirm, then written with
// their pupils and logged in the diary-changes log. The main window drives the three steps.

#include <memory>
#include <utility>
#include <vector>

#include "data/dm_tabfun.h"
#include "shell/diary_seam.h"

// One pupil of a planned copy.
struct TCopyPupil {
    AnsiString PupSID;
    AnsiString InvSID; // empty when no prepaid invoice pays it
    Word PayKind = 0;
    Currency Charge;
    // A holding (1) or top-up (2) invoice the funds dialog asked for while planning; it is made when the
    // copy is written, never before the user confirmed the copies.
    int TopUpChoice = 0;
    Currency TopUpAmount;
    AnsiString TopUpMethod;
};

// One planned copy.
class TLessonItem {
public:
    TLessonItem() { Booking.Clear(); }
    // One per Groups row of the source lesson (none for a do-not-book period).
    std::vector<TCopyPupil> Pupils;
    // The key of the written Lessons row; empty until written.
    AnsiString LsnSID;
    bool Overlap = false;
    Word Kind = 0;
    // OvuID, LsnDate, LsnTime, Dura and Course of the copy; the last pupil's PupSID, Charge, InvSID and
    // PayKind.
    TBooking Booking;
};

class TLessonList {
public:
    TLessonList() = default;
    TLessonList(const TLessonList&) = delete;
    TLessonList& operator=(const TLessonList&) = delete;

    int Count() const { return int(fItems.size()); }
    TLessonItem* Items(int index) const { return fItems.at(std::size_t(index)).get(); }
    TLessonItem* Add();
    void Clear();

    // Set by the writing step: every copy went in.
    bool Success = false;
    // The diary-changes log the writing step logs into; set when the user confirms.
    AnsiString LogName;
    // What the plan has taken from the prepaid invoices so far.
    TPrepaidPlan Plan;

    // The lessons of the week shown, as the grid hands them over (owned by the grid's cells), each with
    // its cell text: the week's copy plans each of them.
    void AddLesson(const AnsiString& text, TLesson* lesson) { fWeek.emplace_back(text, lesson); }
    int LessonCount() const { return int(fWeek.size()); }
    TLesson* Lesson(int index) const { return fWeek.at(std::size_t(index)).second; }

    // Plans one copy of the lesson in each of the next weeks; batch for the week's copy (no questions,
    // no progress steps). False, with nothing planned, for a driving test.
    static bool PrepareCopies(TLessonList* list, TLesson* lesson, int weeks, bool batch);
    // The confirmation page; true when the user chose to copy (the log name is set then).
    static bool ShowCopyReport(TLessonList* list);
    // Writes the copies that do not overlap, each whole with its pupils or not at all; the number written.
    // Another computer writing copies at the same time makes it answer 0 and write nothing.
    static int CopyLessons(TLessonList* list);
    // The first copy without an overlap, or none.
    static TLessonItem* FirstCopiedItem(TLessonList* list);
    // The rows of the confirmation page.
    static AnsiString FormatCopyItem(TLessonItem* item);
    static AnsiString FormatMemberLines(const TCopyPupil& row);
    // The page shown for the plan.
    static AnsiString CopyReportPage(TLessonList* list);

private:
    std::vector<std::unique_ptr<TLessonItem>> fItems;
    std::vector<std::pair<AnsiString, TLesson*>> fWeek;
};
