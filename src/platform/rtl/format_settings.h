#pragma once
// Locale-dependent formats for numbers, money, dates and times. The program starts from British
// values and changes the current instance from its settings; tests set their own and never read the
// host locale.

#include <array>

#include "platform/rtl/types.h"

struct TFormatSettings {
    // Money: CurrencyFormat places the symbol for positive values (0 "£1", 1 "1£", 2 "£ 1", 3 "1 £"),
    // NegCurrFormat is the platform's 0..15 table of negative forms.
    Byte CurrencyFormat = 0;
    Byte NegCurrFormat = 1;
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    Byte CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    AnsiString CurrencyString = "\xA3"; // pound sign in Windows-1252
    AnsiString ShortDateFormat = "dd/mm/yyyy";
    AnsiString LongDateFormat = "dd MMMM yyyy";
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";
    AnsiString ShortTimeFormat = "hh:nn";
    AnsiString LongTimeFormat = "hh:nn:ss";
    // Index 0 is January / Sunday.
    std::array<AnsiString, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<AnsiString, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    std::array<AnsiString, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<AnsiString, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    Word TwoDigitYearCenturyWindow = 50;

    // The British defaults the program starts from.
    static TFormatSettings EnglishGB() { return TFormatSettings{}; }
};

// The process-wide current settings that the formatting routines use when none are passed.
TFormatSettings& FormatSettings();
