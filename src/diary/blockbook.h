#pragma once
// "Block Booking": one lesson or a block of lessons for one pupil with one instructor, from a start date,
// start time, duration, course, number of lessons and the weekdays they fall on. The dialog only
// collects the request; the preview window plans, shows and books the lessons.

#include <array>

#include "diary/bookbase.h"
#include "shell/diary_seam.h"

class TfcCheck;
class TImage;
class TfcDbEditScroll;
class TfcDbStringCombo;

// The warning of a block of several lessons with no weekday ticked.
inline constexpr const char* kNoWeekDays =
    "You have chosen to book more than one lesson.\rPlease select one or more days of the week to insert bookings.";

// What a lesson that would run past midnight is cut to: it ends at 23:59 and is charged for the minutes
// it keeps. The start, the length asked and the length kept.
inline constexpr const char* kCutAtMidnight =
    "A lesson at %s for %s would run past midnight.\rIt will end at 23:59 and last %s, and it is charged for "
    "that time.";
// The question (or the text of format, given the same three), or an empty text when a lesson at start for
// duration minutes keeps its length.
AnsiString CutAtMidnightText(int start, int duration, const char* format = kCutAtMidnight);

class TFBlockBook : public TFBookBase {
public:
    // From the diary or the booking page: the date and start of the cell, the pupil to book.
    TFBlockBook(TComponent* owner, int start, TDateTime date, const AnsiString& pupKey);
    // From the preview's "Edit": the request it holds.
    TFBlockBook(TComponent* owner, const TBooking& request);
    ~TFBlockBook() override;

    // The request the edits describe (instructor and pupil the current ones); false, after the refusal
    // shown at the edit, when an edit holds no value of its kind in its range.
    bool MakeRequest(TBooking& request);
    // "Book all" (preview false) and "Preview": the request goes to a new preview window and the dialog
    // closes with OK; several lessons with no weekday only warn.
    void BtnOKClick(bool preview);
    // "Select all" (true) and "Clear all".
    void LSelectAllClick(bool all);
    void FindOVUClick();
    // The ticked weekdays as bits: 1 Monday .. 0x40 Sunday.
    int WeekDays() const;
    void SetWeekDays(int days);

    TfcDbEditScroll* eDate = nullptr;
    TfcDbEditScroll* eTime = nullptr;
    TfcDbEditScroll* eDuration = nullptr;
    TfcDbEditScroll* eLsnCount = nullptr;
    TfcDbStringCombo* eCourse = nullptr;
    std::array<TfcCheck*, 7> Days{}; // Monday .. Sunday
    TfcButton* BtnPreview = nullptr;  // "Preview"; the base's OK button is "Book all"
    TImage* HelpImage = nullptr;      // beside the heading: the help page

private:
    void BuildOwnPart();
};

// The block booking dialog for the pupil, start and date, run modally; true when it closed with OK.
bool BookLessonBlock(const AnsiString& pupKey, int start, TDateTime date);
