#pragma once
// The input dialogs: a text, a filter value, a postcode, a whole number, a year, an amount of money and a
// time. Each creates its dialog, runs it modally, writes the result back and frees it.
//
// A caption-and-label text "<caption>|<label>" gives the window caption (also the heading) and the
// label beside the edit; a text without "|" is the caption only (InputString also uses it as the label).
// Help texts are "<topic>|<link caption>"; an empty topic takes the dialog's own help page.

#include "platform/rtl/currency.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TfcLabel;

// The value kinds of the rolling input edit: they decide how its text reads and what it is bounded by.
enum TRollKind { rkNumber, rkYear, rkMoney, rkHMTime, rkDuration };

// A text edit that holds a value of one kind between a minimum and a maximum (a range of 0 to 0 means
// none); a value out of range is trimmed to the nearer bound when it is taken.
class TRollEdit : public TEditBox {
public:
    explicit TRollEdit(TComponent* owner);
    TRollKind Kind() const { return fKind; }
    void SetKind(TRollKind v) { fKind = v; }
    // Bounds in the kind's unit: whole numbers, whole currency units, minutes.
    void SetRange(Int64 minimum, Int64 maximum);
    Int64 Minimum() const { return fMin; }
    Int64 Maximum() const { return fMax; }
    // The name of the value in messages ("Number", "Year", "Amount").
    AnsiString DisplayLabel;
    // The value as text: a number, an amount with two decimals, "hh:mm".
    void SetValue(Currency v);
    // Reads the text; false (after a message, with the edit focused) when it is not a value of the kind.
    // A value out of range is trimmed, shown trimmed and taken.
    bool GetValue(Currency& v);

private:
    AnsiString FormatValue(Currency v) const;
    TRollKind fKind = rkNumber;
    Int64 fMin = 0, fMax = 0;
};

// The common form of the input dialogs.
class TFInput : public TFDlgBasePas1 {
public:
    TFInput(TComponent* owner, const AnsiString& help, const AnsiString& caption);
    TfcLabel* Label1 = nullptr;
    TEditBox* Edit1 = nullptr;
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
