#pragma once
// The period chooser, the letter chooser and the floating year calendar.

#include <functional>

#include "foundation/glob.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TActiveLabel;
class TCalendar;
class TfcButton;
class TfcDbEditScroll;
class TfcLabel;
class TfcLink;

// The result of the period chooser's extra button.
constexpr TModalResult mrAllRecords = 5;

class TFSelectPeriod : public TFDlgBasePas1 {
public:
    TFSelectPeriod(TComponent* owner, const AnsiString& help, const AnsiString& caption);

    // The rolling date editors (the date knob and its calendar, Up and Down by a day); an empty one is
    // the empty date.
    TfcDbEditScroll* EditFrom = nullptr;
    TfcDbEditScroll* EditTill = nullptr;
    TfcButton* BtnSetPeriod = nullptr;
    TfcButton* BtnClearPeriod = nullptr;
    TfcButton* BtnAll = nullptr;
    // The links, [0] Year, [1] Month, [2] Week by [0] Previous, [1] This, [2] Next.
    TfcLink* Links[3][3] = {};

    enum TUnit { puYear, puMonth, puWeek };
    // The period shown; an empty date is the null date.
    TPeriod Period() const { return fPeriod; }
    void SetPeriod(const TPeriod& p);
    // This year, month or week: its first day to the end of its last; the focus moves to OK.
    void ThisClick(TUnit unit);
    // Moves both dates back or on by a year, a month or a week (the matching "This" period first when
    // both are empty).
    void MoveClick(TUnit unit, int direction);
    void ClearPeriod();
    // OK needs both dates (given in any order).
    void OkClick();

protected:
    // Takes the dates typed into the edits; false (after the reason under the edit) for a text that is no
    // date.
    bool TakeEdits();

private:
    void ShowPeriod();
    TPeriod fPeriod{NullDate, NullDate};
};

// 1 OK (the period is the two dates, in order), 2 Cancel, 5 the extra button "All records" (the period
// becomes empty); the extra button shows only when its caption is given.
int SelectPeriod(TPeriod& period, const AnsiString& caption = AnsiString(), const AnsiString& help = AnsiString(),
                 const AnsiString& extraCaption = AnsiString());

// The letter chooser "Print Filter": A to Z, "0..9" (the character '9') and "All" (character 0). True on
// OK; the character is unchanged after Cancel.
bool SelectAlpha(char& letter);

using TYearCalendarSelect = std::function<void(TObject* sender, TDateTime date)>;

// The floating year calendar (one at a time, at its saved place, else at the screen's left and bottom
// edges).
class TFYearCalendar : public TFBaseWinPas {
public:
    explicit TFYearCalendar(TComponent* owner);
    TCalendar* Calendar1 = nullptr;
    TYearCalendarSelect OnSelect;
    void AlignToScreen() override;
};

// Shows the date (today for the null date) in the year calendar, making the window when there is none;
// a date the calendar cannot show is refused with a message.
void YearCalendar(TDateTime date, TYearCalendarSelect onSelect, TOnGetDayState onDayState);
TFYearCalendar* FindYearCalendar();
void UpdateYearCalendar();
