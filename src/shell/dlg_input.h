#pragma once
// The input dialogs: a text, a filter value, a postcode, a whole number, a year, an amount of money and a
// time. Each creates its dialog, runs it modally, writes the result back and frees it.
//
// A caption-and-label text "<caption>|<label>" gives the window caption (also the heading) and the
// label beside the edit; a text without "|" is the caption only (InputString also uses it as the label).
// Help texts are "<topic>|<link caption>"; an empty topic takes the dialog's own help page.

#include "face/fcedit_db.h"
#include "platform/rtl/currency.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TfcLabel;

// The value kinds of the rolling input edit: they decide its knob, how its text reads and what it is
// bounded by.
enum TRollKind { rkNumber, rkYear, rkMoney, rkHMTime, rkDuration };

// The checked editor of one value of a kind, for windows that hold a value outside any dataset: a themed
// rolling edit with the kind's knob (number, year, money, time of day, duration) over a private field.
// GetValue refuses a text that is no value of the kind, lies outside the range or is empty.
class TRollEdit : public TfcDbEditScroll {
public:
    explicit TRollEdit(TComponent* owner);
    TRollKind Kind() const { return fKind; }
    void SetKind(TRollKind v);
    // Bounds in the kind's unit: whole numbers, whole currency units, minutes. 0 to 0 is the kind's widest
    // range (any 32-bit number, years 1 to 9999, any amount, 00:00 to 23:59, 00:00 to 99:59).
    void SetRange(Int64 minimum, Int64 maximum);
    Int64 Minimum() const { return fMin; }
    Int64 Maximum() const { return fMax; }
    // The name of the value in messages ("Number", "Year", "Amount"); the kind's name until set.
    void SetDisplayLabel(const AnsiString& v);
    // Shows the value: a number, an amount, minutes as "hh:mm".
    void SetValue(Currency v);
    // Reads the value (minutes for times); false, after the reason under the edit with the focus back in
    // it, when the text is no value of the kind or lies outside the range.
    bool GetValue(Currency& v);

private:
    void ApplyRange();
    TRollKind fKind = rkNumber;
    Int64 fMin = 0, fMax = 0;
    bool fLabelled = false;
};

// The common form of the input dialogs.
class TFInput : public TFDlgBasePas1 {
public:
    TFInput(TComponent* owner, const AnsiString& help, const AnsiString& caption);
    TfcLabel* Label1 = nullptr;
    // A text edit, or the rolling edit of the number, money and time dialogs.
    TCustomEdit* Edit1 = nullptr;
    TfcLabel* LabRange = nullptr;
    // Replaces the edit by a rolling edit of the kind (same place).
    TRollEdit* MakeRollEdit(TRollKind kind);
    TRollEdit* RollEdit() const { return dynamic_cast<TRollEdit*>(Edit1); }
    // OK is enabled only while the edit holds a text.
    void RequireText();
    // Opens at the control's bottom-left corner, inside the screen.
    void PlaceBelow(TControl* control);

protected:
    void BeforeShowing() override;

private:
    TControl* fBelow = nullptr;
};

bool InputString(AnsiString& text, const AnsiString& captionLabel, const AnsiString& help = AnsiString(),
                 int maxLength = 0, TControl* control = nullptr);
// 0 after OK with a value; -2 after OK with an empty edit or after "Clear" (text is emptied); -1 after
// Cancel (text unchanged); 2 when the window was closed otherwise (text unchanged).
int InputFilter(AnsiString& text, const AnsiString& captionLabel, const AnsiString& help = AnsiString(),
                TControl* control = nullptr, int maxLength = 0);
int InputFilterZip(AnsiString& text, TControl* control = nullptr);
bool InputNumber(int& value, const AnsiString& captionLabel, const AnsiString& help, bool showRange, int maximum,
                 int minimum);
bool InputYear(int& value, const AnsiString& captionLabel, const AnsiString& help = AnsiString());
bool InputMoney(Currency& value, const AnsiString& captionLabel, const AnsiString& help, bool showRange,
                int maximum, int minimum);
// Minutes; a maximum of 5940 (99 hours) reads the value as a duration, anything else as a time of day.
bool InputHMTime(int& minutes, const AnsiString& captionLabel, const AnsiString& help, int maximum, int minimum);

// The result of the "Clear" button of the filter dialogs and of Cancel there.
constexpr TModalResult mrClearFilter = mrNo;
constexpr TModalResult mrCancelFilter = mrAbort;
