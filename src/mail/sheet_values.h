#pragma once
// The value a report cell's text stands for in a spreadsheet: money in the currency form of the format
// settings, a plain number, a date in one of the display date forms, or hours and minutes. A text is
// taken as a number only when the number written in the format found gives the very same text back, so
// identifiers (leading zeros, "1.1.7", long runs of digits) and anything else stay text.

#include "platform/rtl/types.h"

struct TSheetValue {
    bool IsNumber = false;
    // The number; a date or a time of day counts days as TDateTime does (the spreadsheet's own count).
    double Value = 0;
    // The spreadsheet number format that shows the value as the text showed it.
    AnsiString NumFormat;
};

TSheetValue SheetValueOf(const AnsiString& text);

// The spreadsheet's form of a date format of the program ("dd/mm/yyyy", "ddd, dd mmm yyyy" ...): the
// same day, month and year letters with every other character taken literally; "" for a format that is
// not a date alone (times, unknown letters).
AnsiString SheetDateFormat(const AnsiString& format);
