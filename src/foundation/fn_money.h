#pragma once
// Money rules of invoices, payments and reports: truncation, display forms, parsing of typed amounts,
// and how a lesson's fee, hourly rate and duration follow from one another. Amounts are Currency
// (int64 ten-thousandths), so fees are exact.

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

// The range the parsers accept: Currency's range less one unit at each end.
inline constexpr Currency MoneyMax = Currency::FromRaw(INT64_MAX - Currency::kScale);
inline constexpr Currency MoneyMin = Currency::FromRaw(-(INT64_MAX - Currency::kScale));

// Truncated toward zero to whole hundredths (12.3456 -> 12.34; -1.239 -> -1.23).
Currency TruncHalfpenny(Currency amount);
// The value truncated toward zero to three decimals. The value is taken as the 15 significant digits
// it reliably holds, so 1.56 (held as 1.55999...) gives 1.560.
Currency FloatToCurrency(double value);
// Clamped to the money range, then FloatToCurrency.
Currency TrimMoney(double value);
// TrimMoney, then the currency format of the current format settings with digits decimals (the
// settings' currency decimals when digits < 0).
AnsiString ValToMoney(double value, int digits = -1);
AnsiString ValToMoney(Currency value, int digits = -1);
// The normalised display form of a typed amount.
AnsiString StrToMoney(const AnsiString& text);
// With thousand separators, no decimals.
AnsiString FormatNumber(Int64 value);
// Without blanks, thousand separators and the first currency symbol.
AnsiString DeformatNum(const AnsiString& text);
// 0 for an empty text; else the deformatted text as a number, or def when it is not one.
double NumToFloatDef(const AnsiString& text, double def);
Currency NumToMoneyDef(const AnsiString& text, Currency def);

// Rates are per hour (60 minutes), durations whole minutes.
// The fee of minutes at rate: exactly rate * minutes / 60, truncated toward zero to three decimals.
Currency TheFee(Currency rate, int minutes);
// fee / minutes * 60, rounded to the nearest ten-thousandth; 0 when the fee or the minutes are 0.
Currency HourRate(Currency fee, int minutes);
// The minutes that fee buys at rate, rounded half up (value + 1/2, truncated); 0 when either is 0.
int DurationFromFee(Currency rate, Currency fee);
