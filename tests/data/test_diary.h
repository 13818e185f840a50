/*
 * Stands in for the diary grid with a small state of its own. The date and time setters write one
 * shared selection that GetDate and GetTime read back, so a caller sees its own moves. Selected
 * requests are also appended to Calls as text in the order they arrive, while week loads are
 * counted and the lesson data set is kept as a pointer. A test can preset the public fields to
 * steer the answers, then inspect them afterwards.
 */
#pragma once
// A diary grid for the data tests: every operation answers harmlessly, and what the data modules ask of
// the grid is recorded.

#include <string>
#include <vector>

#include "data/dm_seam.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/types.h"

namespace data_test {

class TTestDiary : public TMiniDiary {
public:
    TBitmap* GetPrepaidBM() override { return nullptr; }
    TBitmap* GetHoldingBM() override { return nullptr; }
    TBitmap* GetInvoiceBM() override { return nullptr; }
    TBitmap* GetTopupBM() override { return nullptr; }
    TBitmap* GetChargebackBM() override { return nullptr; }
    Word RDefWkDuration() override { return 540; }
    Word RCurWkDuration() override { return 540; }
    bool RSeriesBookingMode() override { return false; }
    THiliteList* RHiliteList() override { return nullptr; }
    TStrings* RCourseList() override { return nullptr; }
    TTestCentreList* RTestCntrList() override { return nullptr; }
    // Keeps the pointer without taking ownership, and passing null clears it.
    void SetTbLsn(TDataSet* lessons) override { Lessons = lessons; }
    void DoClosed() override { Calls.push_back("DoClosed"); }
    void LoadWeekData() override {
        // A load asked for while LoadingLocked is set leaves the count alone, so WeekLoads tells
        // how many requests got past the lock.
        if (!LoadingLocked) ++WeekLoads;
    }
    void OvuChanged(Word days, Word start, Word end) override {
        // The Word values are widened to int for %d: 5, 540 and 1020 are logged as "OvuChanged 5
        // 540 1020".
        Calls.push_back(std::string(Format("OvuChanged %d %d %d", {int(days), int(start), int(end)})));
    }
    TDateTime GetDate() override { return SelectedDate; }
    THMTime GetTime() override { return SelectedTime; }
    void ResetDate(TDateTime date) override {
        SelectedDate = date;
        Calls.push_back(std::string("ResetDate " + FormatDateTime("yyyy-mm-dd", date)));
    }
    bool SetTime(THMTime time) override {
        SelectedTime = time;
        Calls.push_back("SetTime " + std::to_string(time.Minutes()));
        return true;
    }
    // Moves the selection like ResetDate but leaves no entry in Calls.
    bool SetDate(TDateTime date) override {
        SelectedDate = date;
        return true;
    }
    bool ScrollInView(TDateTime date, THMTime time) override {
        Calls.push_back(std::string("ScrollInView " + FormatDateTime("yyyy-mm-dd", date)) + " " +
                        std::to_string(time.Minutes()));
        // The request is already logged here, so a refused scroll still shows in Calls while the
        // selected date and time stay as they were.
        if (!ScrollAnswer) return false;
        SelectedDate = date;
        SelectedTime = time;
        return true;
    }
    TRect GetScreenCellRC() override { return CellRect; }
    // Answers false and leaves the caller's rectangle untouched.
    bool GetScreenCellRC(const AnsiString&, TRect&) override { return false; }
    TRect GetScreenCellRC(int, int) override { return TRect{}; }
    bool IsDateDisplayed(TDateTime) override { return false; }
    void SetWorkDays(Word days) override { Calls.push_back("SetWorkDays " + std::to_string(days)); }
    void UpdateMemoMarks() override {}
    bool IsDoubleBooked(const AnsiString&) override { return false; }
    AnsiString IfDblBookDropPopupAndGetLsnSID(const AnsiString&, TControl*) override { return AnsiString(); }
    bool IsLessonDisplayed(const AnsiString&) override { return false; }
    void SetLessonStatus(const AnsiString&, Word) override {}
    TStrings* GetSubjects(const AnsiString&) override { return nullptr; }
    TBitmap* GetCourseHiliteIcon(const AnsiString&) override { return nullptr; }
    bool IsLessonOverlap(const AnsiString&, TDateTime, THMTime, THMTime, bool) override { return false; }
    bool EditBookFormat() override { return false; }
    int DropTestCentreTime(TControl*, const AnsiString&) override { return 0; }
    AnsiString DropTestCentres(TControl*) override { return AnsiString(); }
    void OpenCell() override {}
    bool ShowReminder(int, int, const AnsiString&) override { return true; }
    void SetAlarm(int count) override { Calls.push_back("SetAlarm " + std::to_string(count)); }

    TDataSet* Lessons = nullptr;
    int WeekLoads = 0;
    // Entries hold the method name and its logged arguments, so changing a format breaks tests
    // that compare the text.
    std::vector<std::string> Calls;
    TDateTime SelectedDate = 0;
    // Set to false to make ScrollInView refuse.
    bool ScrollAnswer = true;
    TRect CellRect{100, 200, 180, 220};
    THMTime SelectedTime;
};

} // namespace data_test
