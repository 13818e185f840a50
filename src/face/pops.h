#pragma once
// Pick popups and hint windows. The pick popups are throw-away menus that offer ready values under a
// control: times of day, durations, whole numbers, years, money amounts, dates relative to a date and
// periods relative to today. Each is built from item lines in the form-description syntax whose item
// names encode the values. The hint windows are the two long-lived themed tooltips: the ordinary hint HW
// and the error hint ErrHint that edits use to say that a value was trimmed or is missing.

#include "face/face_faces.h"
#include "foundation/glob.h"
#include "platform/rtl/currency.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/menus.h"

class TTimer;

// ----------------------------------------------------------------------------------------- pick popups

// One item line: "object S0700: TMenuItem Caption = '07:00' end", with "Break = mbBarBreak" before end
// for an item that starts a new column.
struct TPickItemLine {
    AnsiString Name;
    AnsiString ClassName;
    AnsiString Caption;
    bool BarBreak = false;
};
// Reads one item line; false when the line is not one.
bool ParsePickItemLine(const AnsiString& line, TPickItemLine& item);

class TPickPopup : public TPopupMenu {
public:
    // The derived popups build their items from itemText when they are made.
    TPickPopup(TComponent* owner, const AnsiString& itemText);

    // The value of the item chosen, 0 when none was. Picked tells a chosen item whose value is 0 apart.
    int Value() const { return fValue; }
    bool Picked() const { return fPicked; }
    // Drops the popup under the control by the alignment (at the mouse without a control) and waits
    // until the choice was handled.
    void DropUnder(TControl* control, TPopupAlignment alignment);

protected:
    // Makes the items of the item text; the derived constructors call it.
    void Build();
    virtual TMenuItem* CreateItem();
    virtual void MenuItemClick(TObject* sender);
    virtual void DoCaption(const AnsiString& caption, AnsiString& out);
    virtual int GetValueFromName(const AnsiString& name) = 0;

    int fValue = 0;
    bool fPicked = false;

private:
    AnsiString fItemText;
};

// Times of day every quarter hour from 07:00 to 18:45; the value is minutes since midnight.
class TTimePopup : public TPickPopup {
public:
    explicit TTimePopup(TComponent* owner);
    TTimePopup(TComponent* owner, const AnsiString& itemText);

protected:
    int GetValueFromName(const AnsiString& name) override;
};

// Lesson durations from 01:00 to 20:00; the value is minutes.
class TDurationPopup : public TTimePopup {
public:
    explicit TDurationPopup(TComponent* owner);
};

// Forty numbers in four columns; the owner renumbers them before showing.
class TNumPopup : public TPickPopup {
public:
    explicit TNumPopup(TComponent* owner);
    // Item i gets the value and caption first + i.
    void Renumber(int first);

protected:
    int GetValueFromName(const AnsiString& name) override;
};

// Amounts from 15.00 to 30.99; the value is the amount in hundredths.
class TMoneyPopup : public TPickPopup {
public:
    explicit TMoneyPopup(TComponent* owner);

protected:
    int GetValueFromName(const AnsiString& name) override;
    // The first pound sign becomes the system currency symbol.
    void DoCaption(const AnsiString& caption, AnsiString& out) override;
};

// The empty date: no date at all.
constexpr TDateTime EmptyDate = -693594.0;

// The date and period popups: themed, owner-drawn items whose names "P01" ... number them.
class TThemedPickPopup : public TPickPopup {
public:
    TThemedPickPopup(TComponent* owner, const AnsiString& itemText);

protected:
    TMenuItem* CreateItem() override;
    int GetValueFromName(const AnsiString& name) override;
};

// Days, weeks, months and years around a date, and Clear.
class TDatePopup : public TThemedPickPopup {
public:
    TDatePopup(TComponent* owner, TDateTime date);
    TDateTime Date() const { return fDate; }

protected:
    void MenuItemClick(TObject* sender) override;

private:
    TDateTime fDate;
};

// Days, weeks, months and years around today as periods, and Clear.
class TPeriodPopup : public TThemedPickPopup {
public:
    explicit TPeriodPopup(TComponent* owner);
    const TPeriod& Period() const { return fPeriod; }

protected:
    void MenuItemClick(TObject* sender) override;

private:
    TPeriod fPeriod;
};

// The date the date popup's item gives for a popup started on date (today from the clock).
TDateTime DatePopupResult(int item, TDateTime date);
// The period the period popup's item gives (today from the clock).
TPeriod PeriodPopupResult(int item);

// Each drops its popup under the control, waits for the user and frees it; 0 or false for nothing.
int PopupTime(TControl* control, TPopupAlignment alignment = paLeft);
int PopupDuration(TControl* control, TPopupAlignment alignment = paLeft);
// The forty numbers from first upward; last is not consulted.
int PopupNumbers(TControl* control, int first, int last, TPopupAlignment alignment = paLeft);
// Twenty years back to nineteen ahead.
int PopupYear(TControl* control, TPopupAlignment alignment = paLeft);
Currency PopupMoney(TControl* control, TPopupAlignment alignment = paLeft);
// True when an item was chosen; the date is then written back.
bool PopupDate(TControl* control, TDateTime& date, TPopupAlignment alignment = paLeft);
// The period popup for the control, not shown (owned by the caller).
TPeriodPopup* CreatePopupPeriod(TControl* control, TPopupAlignment alignment = paLeft);
bool PopupPeriod(TControl* control, TPeriod& period, TPopupAlignment alignment = paLeft);
// The value as text, empty when nothing was chosen; true when something was.
bool SPopupTime(TControl* control, TPopupAlignment alignment, AnsiString& text);
bool SPopupDuration(TControl* control, TPopupAlignment alignment, AnsiString& text);
bool SPopupNumbers(TControl* control, int first, int last, AnsiString& text, TPopupAlignment alignment = paLeft);
bool SPopupYear(TControl* control, TPopupAlignment alignment, AnsiString& text);
// The amount in its shortest decimal form ("15.5" for 15.50).
bool SPopupMoney(TControl* control, TPopupAlignment alignment, AnsiString& text);

// ---------------------------------------------------------------------------------------- hint windows

enum TfcHintStyle { hsNormal, hsError, hsEditTrimVal, hsInfo };

// The lines a hint shows of its text. Hint texts break their lines with "/"; a file path, which this
// system writes with "/" as well, is never broken: a path begins at a "/" or "~/" that starts a line or
// follows a blank, a quote or an opening bracket, and is followed by a name (neither a blank nor another
// "/"); it runs to the end of its line, or to the closing quote or bracket when it opened after one.
AnsiString HintLines(const AnsiString& text);

class TfcHintWindow : public THintWindow {
public:
    explicit TfcHintWindow(TComponent* owner);
    ~TfcHintWindow() override;

    using TControl::ShowHint;
    // At the control's left edge just below it (at the mouse without a control or its parent).
    void ShowHint(const AnsiString& text, TControl* control, TfcHintStyle style, int time);
    // At the mouse.
    void ShowHint(const AnsiString& text, TfcHintStyle style, int time, bool above, bool toLeft);
    // At a screen point: the window starts there (ends there with toLeft) and hangs below (stands above
    // with above), moved wholly onto the screen. "/" breaks lines but in a path (HintLines); time 0 takes
    // the face's show time.
    void ShowHint(const AnsiString& text, TPoint point, TfcHintStyle style, int time, bool above, bool toLeft);
    // Moves the showing hint off a screen rectangle it covers (a button the user is to press next):
    // above the rectangle, or below it when the screen has no room above.
    void KeepClearOf(const TRect& area);
    // Hides the hint after ms milliseconds (0: the application's hint hide pause).
    virtual void StartHintTimer(int ms);
    void StopHintTimer();
    virtual void HideHint();

    // The text shown (lines broken), the face in use, and the running hide timer's time (0 for none).
    const AnsiString& HintText() const { return fText; }
    THintFace* Face() const { return fFace; }
    int HideTime() const;

protected:
    void Paint() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

private:
    TTimer* fTimer = nullptr;
    THintFace* fFace = nullptr;
    AnsiString fText;
};

class TfcErrorHint : public TfcHintWindow {
public:
    explicit TfcErrorHint(TComponent* owner) : TfcHintWindow(owner) {}
    // Shows the text on the edit: at the point an in-grid edit names, else below it.
    void ShowErrHint(TWinControl* edit, const AnsiString& text);
    // False only while the left button is down over a themed cancel button, so that a value check does
    // not get in the way of cancelling.
    bool CanShow() const;
    void StartHintTimer(int ms) override;
    void HideHint() override;
    // Set while the hint shows (from the start of its timer to its hiding).
    bool ErrShowing() const { return fShowing; }
    // How many times the hint was shown: a caller tells a hint shown meanwhile from one showing before.
    unsigned Shows() const { return fShows; }

private:
    bool fShowing = false;
    unsigned fShows = 0;
};

extern TfcHintWindow* HW;
extern TfcErrorHint* ErrHint;

// Makes HW and ErrHint (again); DonePops frees them.
void InitPops();
void DonePops();
