// Report cell texts as spreadsheet numbers, dates and times with the number formats that show them.

#include "mail/sheet_values.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "foundation/fn_dates.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

namespace {

// Numbers longer than this are identifiers (telephone, account and transaction numbers), which a
// spreadsheet would show rounded or in exponent form.
constexpr size_t kMaxIntegerDigits = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A character taken literally in a spreadsheet number format.
AnsiString Literal(char c) { return c == ' ' ? AnsiString(" ") : AnsiString("\\") + c; }

// Thousands with two decimals give "#,##0.00"; neither gives "0". The pattern always uses "," and
// "." whatever the local separators are, as the stored form of a sheet format requires.
AnsiString DigitsPattern(bool thousands, int decimals) {
    AnsiString p = thousands ? "#,##0" : "0";
    if (decimals > 0) p += "." + AnsiString(size_t(decimals), '0');
    return p;
}

// The digits of a number text without its thousand separators, with "." for the decimal separator;
// false unless it is digits, separators in groups of three and at most one decimal separator.
bool PlainDigits(const AnsiString& core, const TFormatSettings& fs, AnsiString& out, bool& thousands, int& decimals) {
    // Each output is reset first, so a caller can reuse its variables after a refusal.
    out.clear();
    thousands = false;
    decimals = 0;
    bool fraction = false;
    size_t integerDigits = 0;
    for (size_t i = 0; i < core.size(); ++i) {
        const char c = core[i];
        if (IsDigit(c)) {
            out += c;
            if (fraction)
                ++decimals;
            else
                ++integerDigits;
        } else if (c == fs.DecimalSeparator && !fraction && integerDigits > 0) {
            fraction = true;
            out += '.';
        } else if (c == fs.ThousandSeparator && fs.ThousandSeparator != 0 && !fraction && integerDigits > 0) {
            // The separator is dropped without checking its place, so "1,23" passes as 123. The
            // callers catch this by formatting the value again and comparing it with the text.
            thousands = true;
        } else {
            return false;
        }
    }
    // Refuses a text without digits, one with more than ten integer digits, and one that ends in
    // the decimal separator, such as "12.".
    return integerDigits > 0 && integerDigits <= kMaxIntegerDigits && !(fraction && decimals == 0);
}

// The number format of the currency form: the program's own money texts of 1234 and -1234 with their
// digits as a digit pattern and the currency symbol quoted.
AnsiString MoneyFormat(int decimals, const TFormatSettings& fs) {
    // Formats a sample amount and replaces its digits with a pattern, so the placing of symbol and
    // sign follows the settings. The sample is 1234 because it needs four digits to show a
    // thousand separator. With "£" in front and two decimals, "£1,234.00" becomes "£" in quotes
    // followed by #,##0.00.
    auto section = [&](int sign) {
        const AnsiString probe = CurrToStrF(Currency(1234 * sign), ffCurrency, decimals, fs);
        const size_t first = probe.find_first_of("0123456789"), last = probe.find_last_of("0123456789");
        if (first == AnsiString::npos) return AnsiString();
        const bool thousands = probe.substr(first, last - first + 1).find(fs.ThousandSeparator) != AnsiString::npos;
        auto quoted = [&](AnsiString part) {
            AnsiString out;
            for (size_t i = 0; i < part.size();) {
                if (!fs.CurrencyString.empty() && part.compare(i, fs.CurrencyString.size(), fs.CurrencyString) == 0) {
                    out += "\"" + fs.CurrencyString + "\"";
                    i += fs.CurrencyString.size();
                } else if (part[i] == '-' || part[i] == '(' || part[i] == ')') {
                    // The minus sign and brackets go in as they are. Other characters outside the
                    // symbol pass through Literal, so that the spreadsheet does not read them as
                    // format codes.
                    out += part[i++];
                } else {
                    out += Literal(part[i++]);
                }
            }
            return out;
        };
        return quoted(probe.substr(0, first)) + DigitsPattern(thousands, decimals) + quoted(probe.substr(last + 1));
    };
    // A sheet format takes the part before ";" for positive and the part after it for negative
    // numbers.
    return section(1) + ";" + section(-1);
}

// Requires the currency symbol, strips symbol, sign and blanks, and reads the rest as digits. This
// reading is loose, and the comparison below makes it strict. The result is written only after all
// checks, so a refusal leaves it unchanged.
bool MoneyValue(const AnsiString& text, const TFormatSettings& fs, TSheetValue& v) {
    if (fs.CurrencyString.empty() || text.find(fs.CurrencyString) == AnsiString::npos) return false;
    AnsiString core = StringReplace(text, fs.CurrencyString, "", rfReplaceAll);
    bool negative = false;
    AnsiString kept;
    for (char c : core) {
        if (c == '-' || c == '(' || c == ')') negative = true;
        else if (c != ' ') kept += c;
    }
    AnsiString digits;
    bool thousands = false;
    int decimals = 0;
    // More than four decimals are refused because Currency cannot hold them.
    if (!PlainDigits(kept, fs, digits, thousands, decimals) || decimals > 4) return false;
    // The amount exactly, in the ten-thousandths Currency counts.
    const size_t dot = digits.find('.');
    const AnsiString whole = digits.substr(0, dot);
    AnsiString fraction = dot == AnsiString::npos ? AnsiString() : digits.substr(dot + 1);
    // Padding to four digits turns the decimals into ten-thousandths. "1,234.50" gives whole 1234
    // and fraction "5000", so raw is 12340000 + 5000 = 12345000 and the value 1234.5.
    fraction.resize(4, '0');
    std::int64_t raw = std::strtoll(whole.c_str(), nullptr, 10) * Currency::kScale + std::strtoll(fraction.c_str(), nullptr, 10);
    if (negative) raw = -raw;
    const Currency amount = Currency::FromRaw(raw);
    // The amount must print back as exactly the same text. This refuses misplaced separators,
    // brackets or signs and keeps the sheet's display equal to the report's.
    if (CurrToStrF(amount, ffCurrency, decimals, fs) != text) return false;
    v.IsNumber = true;
    v.Value = double(raw) / double(Currency::kScale);
    v.NumFormat = MoneyFormat(decimals, fs);
    return true;
}

bool PlainNumber(const AnsiString& text, const TFormatSettings& fs, TSheetValue& v) {
    const bool negative = !text.empty() && text[0] == '-';
    AnsiString digits;
    bool thousands = false;
    int decimals = 0;
    if (!PlainDigits(negative ? text.substr(1) : text, fs, digits, thousands, decimals)) return false;
    const double value = (negative ? -1 : 1) * std::strtod(digits.c_str(), nullptr);
    // The same round trip as for money. A text with leading zeros, such as "0123", prints back as
    // "123" and so stays text, which keeps codes and telephone numbers whole.
    if (FloatToStrF(value, thousands ? ffNumber : ffFixed, 15, decimals, fs) != text) return false;
    v.IsNumber = true;
    v.Value = value;
    v.NumFormat = DigitsPattern(thousands, decimals);
    return true;
}

// Hours and minutes: a duration ("1:30", "12:05") or a time of day ("09:00").
bool HoursMinutes(const AnsiString& text, const TFormatSettings& fs, TSheetValue& v) {
    const size_t sep = text.find(fs.TimeSeparator);
    // One to four hour digits and exactly two minute digits are accepted, so "1:3" and "1:300"
    // stay text.
    if (sep == AnsiString::npos || sep == 0 || sep > 4 || text.size() != sep + 3) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != sep && !IsDigit(text[i])) return false;
    const int hours = std::atoi(text.substr(0, sep).c_str()), minutes = std::atoi(text.substr(sep + 1).c_str());
    if (minutes > 59) return false;
    v.IsNumber = true;
    // A day counts as 1, so minutes are divided by 1440: "1:30" is 90 / 1440 = 0.0625 and "09:00"
    // is 0.375.
    v.Value = (hours * 60 + minutes) / 1440.0;
    // The square brackets make the sheet count hours past a day, so "30:00" does not show as 6:00.
    // A leading zero on two or more hour digits selects "[hh]" to keep it visible.
    v.NumFormat = AnsiString(sep >= 2 && text[0] == '0' ? "[hh]" : "[h]") + Literal(fs.TimeSeparator) + "mm";
    return true;
}

// One piece of a date format: a run of one letter, or a literal text.
struct TDatePiece {
    char Letter = 0; // 'd', 'm', 'y', or 0 for a literal
    int Count = 0;
    AnsiString Text;
};

// The pieces of a date format; false for a format with anything but days, months, years and literals.
bool DatePieces(const AnsiString& format, const TFormatSettings& fs, std::vector<TDatePiece>& pieces) {
    pieces.clear();
    for (size_t i = 0; i < format.size();) {
        // Letters are compared in lower case, so "MMM" and "mmm" give the same piece.
        const char c = AnsiLowerCase(AnsiString(1, format[i]))[0];
        if (c == 'd' || c == 'm' || c == 'y') {
            size_t n = 1;
            while (i + n < format.size() && AnsiLowerCase(AnsiString(1, format[i + n]))[0] == c) ++n;
            // Runs above four letters are refused, and a year must have two or four, the only
            // widths DateIn can read.
            if (n > 4 || (c == 'y' && n != 2 && n != 4)) return false;
            pieces.push_back({c, int(n), {}});
            i += n;
        } else if (c == '\'' || c == '"') {
            const size_t close = format.find(format[i], i + 1);
            if (close == AnsiString::npos) return false;
            pieces.push_back({0, 0, format.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (IsCharAlpha(format[i])) {
            return false;
        } else {
            // "/" stands for the local date separator in a date format, so the piece holds the
            // character that really appears in the text.
            pieces.push_back({0, 0, format[i] == '/' ? AnsiString(1, fs.DateSeparator) : AnsiString(1, format[i])});
            ++i;
        }
    }
    return !pieces.empty();
}

// The number of digits at the start of the text, up to most.
size_t DigitRun(const AnsiString& text, size_t at, size_t most) {
    size_t n = 0;
    while (n < most && at + n < text.size() && IsDigit(text[at + n])) ++n;
    return n;
}

// The longest name of the list found at the position (index from 1); 0 when none.
template <size_t N>
int NameAt(const AnsiString& text, size_t at, const std::array<AnsiString, N>& names, size_t& length) {
    int found = 0;
    length = 0;
    // Taking the longest match keeps a name that begins another from winning too early. An empty
    // name never matches, since its size must exceed the length found so far.
    for (size_t k = 0; k < N; ++k)
        if (names[k].size() > length && text.compare(at, names[k].size(), names[k]) == 0) {
            found = int(k) + 1;
            length = names[k].size();
        }
    return found;
}

// Walks through the text piece by piece. The position moves only over characters that matched, so
// it never passes the end of the text. Every piece must fit, and nothing may be left over.
bool DateIn(const AnsiString& text, const AnsiString& format, const TFormatSettings& fs, TSheetValue& v) {
    std::vector<TDatePiece> pieces;
    if (!DatePieces(format, fs, pieces)) return false;
    int year = -1, month = -1, day = -1;
    size_t at = 0;
    for (const TDatePiece& p : pieces) {
        if (p.Letter == 0) {
            if (text.compare(at, p.Text.size(), p.Text) != 0) return false;
            at += p.Text.size();
            continue;
        }
        size_t length = 0;
        if ((p.Letter == 'd' && p.Count >= 3) || (p.Letter == 'm' && p.Count >= 3)) {
            int found = 0;
            if (p.Letter == 'd')
                found = p.Count == 3 ? NameAt(text, at, fs.ShortDayNames, length) : NameAt(text, at, fs.LongDayNames, length);
            else
                found = p.Count == 3 ? NameAt(text, at, fs.ShortMonthNames, length)
                                     : NameAt(text, at, fs.LongMonthNames, length);
            if (!found) return false;
            // A weekday name is only stepped over here. If it does not belong to the date, the
            // comparison at the end refuses the text.
            if (p.Letter == 'm') month = found;
            at += length;
            continue;
        }
        // Zero means a free width: a single "d" or "m" takes one or two digits. "dd" and "mm" need
        // exactly two, and a year as many as its letters.
        const size_t wanted = p.Letter == 'y' ? size_t(p.Count) : p.Count == 2 ? 2 : 0;
        length = DigitRun(text, at, wanted ? wanted : 2);
        if (length == 0 || (wanted && length != wanted)) return false;
        const int n = std::atoi(text.substr(at, length).c_str());
        at += length;
        if (p.Letter == 'd') day = n;
        else if (p.Letter == 'm') month = n;
        else year = p.Count == 2 ? (n < 50 ? 2000 + n : 1900 + n) : n;
    }
    TDateTime date = 0;
    // A part that was never read is still -1, so a format without a day, such as "mmmm yyyy", does
    // not make a date. Impossible days such as 31 February fail in TryEncodeDate.
    if (at != text.size() || year < 0 || month < 0 || day < 0 ||
        !TryEncodeDate(Word(year), Word(month), Word(day), date))
        return false;
    // Printing the date again must give the same text. This refuses a wrong weekday and a zero the
    // format would not write, such as "05" for a single "d".
    if (FormatDateTime(format, date, fs) != text) return false;
    v.IsNumber = true;
    v.Value = date;
    v.NumFormat = SheetDateFormat(format);
    return !v.NumFormat.empty();
}

} // namespace

// Builds the sheet format from the same pieces DateIn reads, so both accept the same formats.
// "dd/mm/yyyy" with "/" as separator gives dd\/mm\/yyyy. A format that cannot be split gives an
// empty string.
AnsiString SheetDateFormat(const AnsiString& format) {
    const TFormatSettings& fs = FormatSettings();
    std::vector<TDatePiece> pieces;
    if (!DatePieces(format, fs, pieces)) return "";
    AnsiString out;
    for (const TDatePiece& p : pieces) {
        if (p.Letter)
            out += AnsiString(size_t(p.Count), p.Letter);
        else
            for (char c : p.Text) out += Literal(c);
    }
    return out;
}

// Tries money, plain number, hours and minutes, and then the date formats in turn; the first
// reading that fits decides. Each reader compares the whole text, so a cell with words around a
// number stays text. Empty texts and those over 40 characters skip all of this and come back as
// the default value.
TSheetValue SheetValueOf(const AnsiString& text) {
    TSheetValue v;
    const TFormatSettings& fs = FormatSettings();
    if (text.empty() || text.size() > 40) return v;
    if (MoneyValue(text, fs, v) || PlainNumber(text, fs, v) || HoursMinutes(text, fs, v)) return v;
    const AnsiString formats[] = {FetchDateFormat(dfLittle), FetchDateFormat(dfSmall), FetchDateFormat(dfMedium),
                                  FetchDateFormat(dfFull), fs.ShortDateFormat, fs.LongDateFormat};
    // The order settles texts that fit several formats, such as day and month in either order: the
    // program's own formats go before the system's.
    for (const AnsiString& f : formats)
        if (!f.empty() && DateIn(text, f, fs, v)) return v;
    // A fresh value is returned because DateIn may have filled v before it failed on an empty
    // sheet format.
    return TSheetValue{};
}
