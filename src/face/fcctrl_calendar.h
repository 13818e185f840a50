#pragma once
// The themed month calendar and the drop-down calendar. The calendar takes its font and six colours from
// the theme, shows bold days that its owner supplies month by month, tells through OnHitTest whether a
// release landed on a day (Enter and Esc give the same event), and moves its date with the arrow keys by
// the program's rules. The drop-down calendar is a small tool window with one calendar under (or above)
// a control, in which the user double-clicks a date.

#include "face/face_faces.h"
#include "foundation/glob.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"

// Told of a release, Enter or Esc: the hit-test code and a result: 1 a day was chosen (release on a date
// or Enter), 2 cancelled (Esc, or the mouse or focus taken away), 0 anything else.
using TOnHitTest = std::function<void(TObject* sender, Cardinal code, int result)>;

class TCalendar : public TMonthCalendar {
public:
    explicit TCalendar(TComponent* owner);

    // Keeps the calendar's own font and colours instead of the theme's.
    bool LocalFace() const { return fLocalFace; }
    void SetLocalFace(bool v);
    // Takes the face's font and colours (nothing with LocalFace).
    void UpdateFace();

    // Moves the date by the key: Left and Right a day (a month with Ctrl), Up and Down a week (a year
    // with Ctrl). Answers -1 for a move back, +1 for a move on, 0 for another key. A month or year step
    // that leaves the dates that can be written stops at 0001-01-01 or 9999-12-31.
    static int ScrollDate(TDateTime& date, Word key, TShiftState shift);

    void Loaded() override;
    void Dispatch(TMessage& m) override;

    TOnHitTest OnHitTest;
    // Asked for the bold days of each month the calendar shows.
    TOnGetDayState OnGetDayState;

protected:
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void KeyDown(Word& key, TShiftState s) override;
    void DoExit() override;
    // Enter and Esc belong to the calendar.
    int DialogCode() const override { return DLGC_WANTARROWS | DLGC_WANTALLKEYS; }

private:
    void HitTestEvent(Cardinal code, int result);
    bool fLocalFace = false;
};

// The drop-down calendar window.
class TFDropCalendar : public TForm {
public:
    explicit TFDropCalendar(TComponent* owner);
    TCalendar* Calendar1 = nullptr;
};

// Drops a calendar on the date (today for the null date) under the control (above it near the bottom of
// the screen) and waits: true with the date double-clicked; false when the window closed otherwise, the
// control's calendar is already down, or the date lies outside the calendar's range.
bool DropCalendar(TDateTime& date, TControl* control, TOnGetDayState dayState);
