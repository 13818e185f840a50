#pragma once
// The day header above the week grid: a corner button over the time column and one button per shown
// day with its date, weekday, the day's lesson count in a spot, a memo mark and, on a day the instructor
// does not work, a cross. The corner shows a picture, or blinks the number of waiting updates while the
// alarm is on. Its colours and date formats live in the settings section "DiaryHead".

#include <array>
#include <functional>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"

class TBitmap;
class TDiaryMatrix;
class TFont;

class TDiaryHeader : public TCustomControl {
public:
    explicit TDiaryHeader(TComponent* owner);
    ~TDiaryHeader() override;

    TDiaryMatrix* Diary() const { return fDiary; }
    void WDiary(TDiaryMatrix* diary);

    TColor MouseOver = 0x00DAE4E3;
    TColor MidweekCl() const { return fMidweekCl; }
    TColor WeekendCl() const { return fWeekendCl; }
    TColor WeekendCross() const { return fWeekendCross; }
    TColor LessonsCountSpotCl() const { return fLessonsCountSpotCl; }
    TColor LessontCountTextCl() const { return fLessontCountTextCl; }
    void WMidweekCl(TColor value);
    void WWeekendCl(TColor value);
    void WWeekendCross(TColor value);
    void WLessonsCountSpotCl(TColor value);
    void WLessontCountTextCl(TColor value);
    const AnsiString& DateFmt() const { return fDateFmt; }
    const AnsiString& DayFmt() const { return fDayFmt; }
    void WDateFmt(const AnsiString& value);
    void WDayFmt(const AnsiString& value);
    TColor AlarmColorOn = 0x000000FF;
    TBitmap* Bitmap() const { return fBitmap.get(); }
    void WBitmap(const TBitmap* picture);

    int GetTimeColWidth() const;
    int GetColWidth() const;
    TRect ButtonRect(int index) const;
    // The weekday shown in a column: 0 Monday .. 6 Sunday.
    static int ColumnToWeekDay(int column);
    int MouseToButtonIndex(int x) const;
    bool IsMouseInsideButton(int index, int x, int y) const;
    void ClearLessonCount();
    // Working days: bit 0 Monday .. bit 6 Sunday.
    void UpdateWorkDays(unsigned short bits);
    void UpdateMemoMarks();
    void SetCalendarDate();
    // The number of waiting updates: other than 0 starts the blinking alarm (and plays the receive
    // sound each time), 0 stops it.
    void WAlarm(int count);
    bool RAlarm() const { return fAlarmTimer != nullptr && fAlarm != 0; }
    int Alarm() const { return fAlarm; }
    bool AlarmTimerRunning() const { return fAlarmTimer != nullptr; }
    void AutoOptions(bool load, bool flush);

    std::array<int, 7> LessonCounts{};
    std::array<bool, 7> MemoMarks{};
    std::array<bool, 7> WorkDays{};
    int PressedButton() const { return fPressed; }
    int HoverButton() const { return fHover; }

    std::function<void(TDateTime date, const TRect& btnRect, int btnIdx)> OnDateClick;
    TNotifyEvent OnAlarmClick;
    std::function<void(TDateTime firstDate, bool* memoMarks)> OnUpdateMemoMarks;
    std::function<bool(TDateTime& date)> OnDropCalendar;
    TNotifyEvent AfterDropCalendar;

    void Notification(TComponent* component, TOperation operation) override;
    // One alarm blink, as the timer's tick does.
    void AlarmTimer();
    // Paints the header on the canvas (the print picture).
    void PaintOn(TCanvas& canvas);

protected:
    void Paint() override;
    void PaintButton(TCanvas& canvas, int index);
    void DrawAlarm(TCanvas& canvas);
    void InvalidateButton(int index);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Dispatch(TMessage& message) override;

private:
    TDiaryMatrix* fDiary = nullptr;
    TColor fMidweekCl = 0x00000000;
    TColor fWeekendCl = 0x00000080;
    TColor fWeekendCross = 0x00808080;
    TColor fLessonsCountSpotCl = 0x004D6062;
    TColor fLessontCountTextCl = 0x00FFFFFF;
    AnsiString fDateFmt = "d mmm yyyy";
    AnsiString fDayFmt = "ddd";
    std::unique_ptr<TBitmap> fBitmap;
    int fAlarm = 0;
    int fPressed = -2;
    int fHover = -2;
    bool fDown = false;
    TTimer* fAlarmTimer = nullptr;
    bool fBlink = false;
    std::unique_ptr<TFont> fMarkFont;
};
