#pragma once
// The runtime services the dataset library uses for text, number and date conversion, gathered in
// one place so that every file of the library converts the same way.

#include "platform/rtl/types.h"

namespace detail {

AnsiString FloatToStr(double v);
bool TryStrToFloat(const AnsiString& s, double& v);
AnsiString CurrToStr(Int64 raw);
bool TryStrToCurr(const AnsiString& s, Int64& raw);
bool TryStrToInt64(const AnsiString& s, Int64& v);
AnsiString FormatFloat(const AnsiString& fmt, double v);

AnsiString DateToStr(TDateTime d);
AnsiString TimeToStr(TDateTime d);
AnsiString DateTimeToStr(TDateTime d);
AnsiString FormatDateTime(const AnsiString& fmt, TDateTime d);
bool TryStrToDate(const AnsiString& s, TDateTime& d);
bool TryStrToTime(const AnsiString& s, TDateTime& d);
bool TryStrToDateTime(const AnsiString& s, TDateTime& d);
bool TryEncodeDate(int y, int m, int d, TDateTime& out);
void DecodeDate(TDateTime dt, int& y, int& m, int& d);

char UpCase(char c);
AnsiString AnsiUpperCase(const AnsiString& s);
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);
AnsiString Trim(const AnsiString& s);

} // namespace detail
