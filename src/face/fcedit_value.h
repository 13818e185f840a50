#pragma once
// Typed values read from what a user typed: whole numbers, years, money, dates, times of day and
// durations. A text is taken whole or refused with a reason, never read with a default: "abc" is no
// number (not 0), "12,50" is no amount (a thousands separator stands between groups of three digits, so
// it never becomes 1,250.00), "31/02/2024" and "14/12/20__" are no dates, and a value outside its range
// is refused, not trimmed.
//
// The rolling edits (JDbEditScroll) read their text through these rules. A window with a plain box reads
// it through ReadEditInteger, ReadEditMoney, ReadEditDate or ReadEditMinutes: each answers false, after
// the reason in the error hint under the box and the focus back in it with the text selected.

#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

class TWinControl;
class TControl;
class TCustomEdit;

enum TValueKind { vkNumber, vkYear, vkMoney, vkDate, vkHMTime, vkDuration };

// What a text must be. Bounds are inclusive and in the kind's unit held as Currency: whole numbers and
// years as whole units, money as money, dates as whole days (TDateTime), times and durations as minutes.
struct TValueRule {
    TValueKind Kind = vkNumber;
    // The value's name in messages ("Amount").
    AnsiString Label;
    Currency Min, Max;
    // An empty text is a value (the empty value); otherwise it is refused.
    bool AllowEmpty = false;
};

// The rule of a kind with its widest bounds: whole numbers of 32 bits, years 1 to 9999, the money range,
// dates 01/01/1753 to 31/12/9999, times of day 00:00 to 23:59, durations 00:00 to 99:59.
TValueRule DefaultValueRule(TValueKind kind, const AnsiString& label);

struct TTypedValue {
    bool Empty = true;
    // Numbers, years and minutes.
    Int64 Number = 0;
    Currency Money;
    // The empty date while Empty.
    TDateTime Date = -693594.0;
};

// The text read by the rule: false with the reason in message when it is refused.
bool ReadTypedValue(const AnsiString& text, const TValueRule& rule, TTypedValue& value, AnsiString& message);
// The value as the edits write it: a number, money in its shortest form, "dd/mm/yyyy", "hh:mm".
AnsiString TypedValueText(TValueKind kind, Currency value);

// Shows why a typed value is refused: the message in the error hint under the edit (a warning box when
// the hint cannot show), the focus back in the edit and its text selected. Counts in ValueRefusals.
void RefuseEditValue(TWinControl* edit, const AnsiString& message);
// Brings forward every page that holds the control and is not shown: the tab sheet of a page control,
// the page of a paged container whose number the control carries as its tag.
void ShowPagesOf(TControl* control);
// After a refusal that names a box (an edit, a list, a grid), gives the box back to the user: its pages
// are shown and the focus goes into it, an edit's text selected, so that the next keys mend it rather
// than press the button again.
void FocusRefusedBox(TWinControl* box);
// Raised by RefuseEditValue's callers that must stop what they do (a write on leaving, a Post): quiet,
// since the edit already said why.
void AbortRefusedValue();
// The number of refusals so far: a themed button compares it around the commit of the edit being left,
// and stops its click when the edit refused its value.
extern unsigned ValueRefusals;

// The diary keeps text in Windows-1252: the reason a text holding other characters is refused, naming
// each of them by its Unicode number and name.
AnsiString UnmappedCharsMessage(const std::u32string& chars);
// Refuses the edit's text (RefuseEditValue) when its box holds characters Windows-1252 cannot hold;
// answers whether it did.
bool RefuseUnmappedChars(TCustomEdit* edit);
// Refuses one such character as it is typed: the reason in the error hint under the edit, while the
// text, caret and selection stay as they are for the typing that follows.
void RefuseTypedChar(TWinControl* edit, char32_t cp);

// Checked reads of a plain edit's text by the rule; false after RefuseEditValue.
bool ReadEditValue(TCustomEdit* edit, const TValueRule& rule, TTypedValue& value);
bool ReadEditInteger(TCustomEdit* edit, const AnsiString& label, int min, int max, int& value);
bool ReadEditMoney(TCustomEdit* edit, const AnsiString& label, Currency min, Currency max, Currency& value);
// Dates in the default range; allowEmpty answers the empty date for an empty box.
bool ReadEditDate(TCustomEdit* edit, const AnsiString& label, TDateTime& date, bool allowEmpty = false);
// kind is vkHMTime or vkDuration.
bool ReadEditMinutes(TCustomEdit* edit, const AnsiString& label, TValueKind kind, int min, int max, int& minutes);
