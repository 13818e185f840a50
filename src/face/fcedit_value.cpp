// Typed values: the strict readings of numbers, money, dates and times, and the refusal of an edit's text.

#include "face/fcedit_value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include <unicode/uchar.h>

#include "face/fcctrl_containers.h"
#include "face/fcedit.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/edittext.h"
#include "platform/vcl/stdctrls.h"

unsigned ValueRefusals = 0;

namespace {

constexpr TDateTime kFirstDate = -53688;  // 01/01/1753
constexpr TDateTime kLastDate = 2958465;  // 31/12/9999

std::vector<AnsiString> Split(const AnsiString& s, char sep) {
    std::vector<AnsiString> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != AnsiString::npos; from = at + 1)
        parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

bool AllDigits(const AnsiString& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit((unsigned char)c)) return false;
    return true;
}

// The text without the blank characters a mask shows for empty places.
AnsiString Unblanked(const AnsiString& text) {
    AnsiString s = text;
    for (char& c : s)
        if (c == '_') c = ' ';
    return Trim(s);
}

// What the kind's text is called in "'x' is not ...".
const char* KindNoun(TValueKind kind) {
    switch (kind) {
    case vkNumber:
        return "a whole number";
    case vkYear:
        return "a year";
    case vkMoney:
        return "an amount of money";
    case vkDate:
        return "a valid date";
    case vkHMTime:
        return "a time of day (hh:mm)";
    case vkDuration:
        return "a duration (hh:mm)";
    }
    return "a value";
}

// A whole number: an optional sign and at most 18 digits.
bool ReadWhole(const AnsiString& s, Int64& n) {
    AnsiString digits = s;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    if (!AllDigits(digits) || digits.size() > 18) return false;
    n = 0;
    for (char c : digits)
        n = n * 10 + (c - '0');
    if (negative) n = -n;
    return true;
}

// A date of day, month and year in the order of the little date format, each part digits only, the year
// of four digits.
bool ReadDate(const AnsiString& text, TDateTime& date) {
    const char sep = FormatSettings().DateSeparator;
    const std::vector<AnsiString> parts = Split(text, sep);
    const std::vector<AnsiString> order = Split(FetchDateFormat(dfLittle), sep);
    if (parts.size() != 3 || order.size() != 3) return false;
    int d = 0, m = 0, y = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const AnsiString part = Unblanked(parts[i]);
        if (!AllDigits(part) || part.size() > 4) return false;
        const int value = StrToInt(part);
        switch (order[i].empty() ? ' ' : char(std::tolower((unsigned char)order[i][0]))) {
        case 'd':
            if (part.size() > 2) return false;
            d = value;
            break;
        case 'm':
            if (part.size() > 2) return false;
            m = value;
            break;
        case 'y':
            if (part.size() != 4) return false;
            y = value;
            break;
        default:
            return false;
        }
    }
    return TryEncodeDate(Word(y), Word(m), Word(d), date);
}

// Hours and minutes ("hh:mm", the minutes of two digits below 60), or whole hours without a separator.
bool ReadMinutes(const AnsiString& text, Int64& minutes) {
    const std::size_t p = text.find(FormatSettings().TimeSeparator);
    const AnsiString hours = Unblanked(p == AnsiString::npos ? text : text.substr(0, p));
    if (!AllDigits(hours) || hours.size() > 6) return false;
    Int64 m = 0;
    if (p != AnsiString::npos) {
        const AnsiString mins = Unblanked(text.substr(p + 1));
        if (!AllDigits(mins) || mins.size() != 2) return false;
        m = StrToInt(mins);
        if (m > 59) return false;
    }
    minutes = StrToInt64(hours) * 60 + m;
    return true;
}

// The form of a typed date for the refusal: the little date format's parts in capitals, apart by blanks
// ("DD MM YYYY"), the error hint breaking its lines at every "/".
AnsiString DateFormHint() {
    AnsiString form = AnsiUpperCase(FetchDateFormat(dfLittle));
    for (char& c : form)
        if (c != 'D' && c != 'M' && c != 'Y') c = ' ';
    // The year is typed with four digits, whatever the short date format shows.
    const std::size_t y = form.find('Y');
    if (y != AnsiString::npos) form.replace(y, form.find_first_not_of('Y', y) == AnsiString::npos ? AnsiString::npos : form.find_first_not_of('Y', y) - y, "YYYY");
    return form;
}

// Whether the text holds nothing but blanks, mask blanks and the kind's separators.
bool IsEmptyText(const AnsiString& text, TValueKind kind) {
    const TFormatSettings& fs = FormatSettings();
    for (char c : text) {
        if (c == ' ' || c == '_') continue;
        if (kind == vkDate && c == fs.DateSeparator) continue;
        if ((kind == vkHMTime || kind == vkDuration) && c == fs.TimeSeparator) continue;
        return false;
    }
    return true;
}

} // namespace

TValueRule DefaultValueRule(TValueKind kind, const AnsiString& label) {
    TValueRule r;
    r.Kind = kind;
    r.Label = label;
    switch (kind) {
    case vkNumber:
        r.Min = Currency(INT32_MIN);
        r.Max = Currency(INT32_MAX);
        break;
    case vkYear:
        r.Min = Currency(1);
        r.Max = Currency(9999);
        break;
    case vkMoney:
        r.Min = MoneyMin;
        r.Max = MoneyMax;
        break;
    case vkDate:
        r.Min = Currency(int(kFirstDate));
        r.Max = Currency(int(kLastDate));
        break;
    case vkHMTime:
        r.Min = Currency(0);
        r.Max = Currency(1439);
        break;
    case vkDuration:
        r.Min = Currency(0);
        r.Max = Currency(5999);
        break;
    }
    return r;
}

AnsiString TypedValueText(TValueKind kind, Currency value) {
    switch (kind) {
    case vkMoney:
        return CurrToStr(value);
    case vkDate:
        return FormatDateTime(FetchDateFormat(dfLittle), TDateTime(value.Trunc()));
    case vkHMTime:
    case vkDuration:
        return MinutesToHours(int(value.Trunc()));
    default:
        return IntToStr(value.Trunc());
    }
}

bool ReadTypedValue(const AnsiString& text, const TValueRule& rule, TTypedValue& value, AnsiString& message) {
    value = TTypedValue();
    if (IsEmptyText(text, rule.Kind)) {
        if (rule.AllowEmpty) return true;
        message = Format("Field '%s' must have a value", {rule.Label});
        return false;
    }
    const AnsiString s = Trim(text);
    bool read = false;
    switch (rule.Kind) {
    case vkNumber:
    case vkYear:
        read = ReadWhole(s, value.Number);
        break;
    case vkMoney:
        read = TryTextToMoney(s, value.Money);
        break;
    case vkDate:
        read = ReadDate(s, value.Date);
        break;
    case vkHMTime:
    case vkDuration:
        read = ReadMinutes(s, value.Number);
        break;
    }
    if (!read) {
        // What the user typed is quoted: a time box's mask keeps blanks for the places not typed ("1 :75"
        // for "1:75"), which are left out.
        AnsiString typed = s;
        if (rule.Kind == vkHMTime || rule.Kind == vkDuration)
            typed.erase(std::remove_if(typed.begin(), typed.end(), [](char c) { return c == ' ' || c == '_'; }),
                        typed.end());
        // The error hint breaks its lines at every "/": a text holding one is not quoted.
        message = typed.find('/') == AnsiString::npos
                      ? Format("Invalid value for the field %s\r'%s' is not %s", {rule.Label, typed, KindNoun(rule.Kind)})
                      : Format("Invalid value for the field %s\rThe text typed is not %s", {rule.Label, KindNoun(rule.Kind)});
        // A date box names the form it takes: its parts in their order, the year of four digits.
        if (rule.Kind == vkDate) message += "\rType the date as " + DateFormHint();
        return false;
    }
    bool outside;
    if (rule.Kind == vkMoney) {
        outside = value.Money < rule.Min || value.Money > rule.Max;
    } else {
        const Int64 n = rule.Kind == vkDate ? Int64(std::floor(value.Date)) : value.Number;
        outside = n < rule.Min.Trunc() || n > rule.Max.Trunc();
    }
    if (outside) {
        // Dates in words: the error hint breaks its lines at every "/".
        const auto bound = [&](Currency v) {
            return rule.Kind == vkDate ? FormatDateTime("d mmmm yyyy", TDateTime(v.Trunc())) : TypedValueText(rule.Kind, v);
        };
        message = Format("Invalid value for the field %s\rThe allowed range is %s to %s",
                         {rule.Label, bound(rule.Min), bound(rule.Max)});
        return false;
    }
    value.Empty = false;
    return true;
}

void ShowPagesOf(TControl* control) {
    // A page change may check the edit being left, which may refuse in turn: that refusal brings no page.
    static bool showing = false;
    if (showing || !control) return;
    showing = true;
    try {
        for (TControl* c = control; c && c->Parent(); c = c->Parent()) {
            TWinControl* parent = c->Parent();
            if (auto* sheet = dynamic_cast<TTabSheet*>(parent)) {
                if (TPageControl* pages = sheet->PageControl(); pages && pages->ActivePage() != sheet)
                    pages->SetActivePage(sheet);
            } else if (auto* leafs = dynamic_cast<TLeafs*>(parent)) {
                // A control of one page carries the page's number as its tag (below 100).
                if (c->Tag() >= 0 && c->Tag() < 100 && !TLeafs::TagOnPage(c->Tag(), leafs->PageNumber()))
                    leafs->SetPageNumber(int(c->Tag()));
            }
        }
    } catch (...) {
        showing = false;
        throw;
    }
    showing = false;
}

void FocusRefusedBox(TWinControl* box) {
    if (!box) return;
    ShowPagesOf(box);
    if (box->CanFocus() && !box->Focused()) box->SetFocus();
    if (auto* e = dynamic_cast<TCustomEdit*>(box); e && e->Focused()) e->SelectAll();
}

void RefuseEditValue(TWinControl* edit, const AnsiString& message) {
    ++ValueRefusals;
    // A box on a page not shown (a later tab of the dialog) is shown with its page, so that the reason
    // stands under it and the focus goes back into it.
    ShowPagesOf(edit);
    if (edit && edit->CanFocus() && !edit->Focused()) edit->SetFocus();
    if (auto* e = dynamic_cast<TCustomEdit*>(edit)) e->SelectAll();
    if (auto* e = dynamic_cast<JEdit*>(edit)) e->TextRefused();
    if (ErrHint && ErrHint->CanShow() && edit && edit->Showing())
        ErrHint->ShowErrHint(edit, message);
    else if (!ErrHint || ErrHint->CanShow())
        Warning(message);
}

void AbortRefusedValue() {
    throw EAbort("Value refused");
}

AnsiString UnmappedCharsMessage(const std::u32string& chars) {
    AnsiString names;
    for (char32_t cp : chars) {
        char name[128] = {0};
        UErrorCode status = U_ZERO_ERROR;
        u_charName(UChar32(cp), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
        AnsiString one = Format("U+%.4X", {int(cp)});
        if (U_SUCCESS(status) && name[0]) one += " (" + AnsiLowerCase(AnsiString(name)) + ")";
        names += (names.empty() ? "" : ", ") + one;
    }
    const bool one = chars.size() == 1;
    return Format("The diary cannot store the character%s %s: it keeps text in the Western European "
                  "character set.\rPlease type the text without %s, or with letters of that set.",
                  {one ? "" : "s", names, one ? "it" : "them"});
}

bool RefuseUnmappedChars(TCustomEdit* edit) {
    const std::u32string lost = UnmappedChars(edit);
    if (lost.empty()) return false;
    RefuseEditValue(edit, UnmappedCharsMessage(lost));
    return true;
}

void RefuseTypedChar(TWinControl* edit, char32_t cp) {
    ++ValueRefusals;
    const AnsiString message = UnmappedCharsMessage(std::u32string(1, cp));
    if (ErrHint && ErrHint->CanShow() && edit && edit->Showing())
        ErrHint->ShowErrHint(edit, message);
    else if (!ErrHint || ErrHint->CanShow())
        Warning(message);
}

bool ReadEditValue(TCustomEdit* edit, const TValueRule& rule, TTypedValue& value) {
    AnsiString message;
    if (ReadTypedValue(edit->Text(), rule, value, message)) return true;
    RefuseEditValue(edit, message);
    return false;
}

bool ReadEditInteger(TCustomEdit* edit, const AnsiString& label, int min, int max, int& value) {
    TValueRule rule = DefaultValueRule(vkNumber, label);
    rule.Min = Currency(min);
    rule.Max = Currency(max);
    TTypedValue v;
    if (!ReadEditValue(edit, rule, v)) return false;
    value = int(v.Number);
    return true;
}

bool ReadEditMoney(TCustomEdit* edit, const AnsiString& label, Currency min, Currency max, Currency& value) {
    TValueRule rule = DefaultValueRule(vkMoney, label);
    rule.Min = min;
    rule.Max = max;
    TTypedValue v;
    if (!ReadEditValue(edit, rule, v)) return false;
    value = v.Money;
    return true;
}

bool ReadEditDate(TCustomEdit* edit, const AnsiString& label, TDateTime& date, bool allowEmpty) {
    TValueRule rule = DefaultValueRule(vkDate, label);
    rule.AllowEmpty = allowEmpty;
    TTypedValue v;
    if (!ReadEditValue(edit, rule, v)) return false;
    date = v.Date;
    return true;
}

bool ReadEditMinutes(TCustomEdit* edit, const AnsiString& label, TValueKind kind, int min, int max, int& minutes) {
    TValueRule rule = DefaultValueRule(kind, label);
    rule.Min = Currency(min);
    rule.Max = Currency(max);
    TTypedValue v;
    if (!ReadEditValue(edit, rule, v)) return false;
    minutes = int(v.Number);
    return true;
}
