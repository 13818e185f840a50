/*
 * Converts numbers, currency amounts, dates and times to and from text, with the trimming and
 * case-folding helpers this needs. A date is a double counting days from 1899-12-30, with the time
 * of day as its fraction. Date output runs through DecodeDate and DecodeTime into FormatDateTime;
 * date input is cut up by SplitNumbers and checked by TryEncodeDate. Separators and date formats
 * are read from FormatSettings at the time of the call, so the same text can parse differently
 * after a settings change. The parsers report bad text by returning false.
 */
#include "platform/dataset/rtl_bridge.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>

#include "platform/rtl/format_settings.h"

namespace detail {

namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr long kDateDelta = 693594;

long DaysFromCivil(long y, long m, long d) {
    // The year is counted from March, so that the leap day falls at the end and month lengths
    // follow one formula. 1970-01-01 becomes year 1969 with day-of-year 306, and the result is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to land in the right
    // 400-year block.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468; // days since 1970-01-01
}

// Inverse of DaysFromCivil. For z = 0 it finds era 4, year-of-era 369 and day-of-year 306; month
// index 10 then maps to January, which moves the year on to 1970.
void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Equals -25569, the offset between day numbers counted from 1970 and those counted from
// 1899-12-30.
const long kEpoch1899 = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1 to 12, as it indexes the table directly.
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& ms) {
    double frac = std::fabs(dt - std::trunc(dt));
    // Rounding to whole milliseconds absorbs floating-point error: 0.75 gives 64800000, which is
    // 18:00:00.000.
    long total = std::lround(frac * 86400000.0);
    // A fraction just under 1 can round up to a full day, which would decode as hour 24.
    if (total >= 86400000) total = 86399999;
    h = static_cast<int>(total / 3600000);
    n = static_cast<int>(total / 60000 % 60);
    s = static_cast<int>(total / 1000 % 60);
    ms = static_cast<int>(total % 1000);
}

// Splits "a<sep>b<sep>c" into up to three numbers.
int SplitNumbers(const AnsiString& s, char sep, int out[3]) {
    int count = 0;
    size_t i = 0;
    while (i < s.size() && count < 3) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
        long v = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
        out[count++] = static_cast<int>(v);
        while (i < s.size() && s[i] == ' ') ++i;
        if (i < s.size()) {
            if (s[i] != sep) return -1;
            ++i;
        }
    }
    return i >= s.size() ? count : -1;
}

} // namespace

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
    // The month is tested before DaysIn runs, and the short-circuit keeps a bad month from
    // indexing the table.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return false;
    // 1899-12-30 gives 0 and 1970-01-01 gives 25569.
    out = static_cast<double>(DaysFromCivil(y, m, d) - kEpoch1899);
    return true;
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
    // The small addend lifts a value that arithmetic left a hair below a whole day, so
    // 1.9999999999 decodes as day 2. Floor then drops the time of day.
    CivilFromDays(static_cast<long>(std::floor(dt + 1e-9)) + kEpoch1899, y, m, d);
}

AnsiString FloatToStr(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15G", v);
    AnsiString s = buf;
    auto e = s.find('E');
    // The C library pads the exponent to at least two digits; the padding is stripped here, so
    // 1E-07 becomes 1E-7.
    if (e != AnsiString::npos) {
        AnsiString mant = s.substr(0, e), exp = s.substr(e + 1);
        char sign = exp[0];
        exp = exp.substr(1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "E" + (sign == '-' ? "-" : "+") + exp;
    }
    char dec = FormatSettings().DecimalSeparator;
    for (auto& c : s)
        if (c == '.') c = dec;
    return s;
}

bool TryStrToFloat(const AnsiString& text, double& v) {
    AnsiString s = Trim(text);
    if (s.empty()) return false;
    char dec = FormatSettings().DecimalSeparator;
    for (auto& c : s) {
        if (c == dec) c = '.';
        else if (c == '.' && dec != '.') return false;
    }
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // The whole text must be consumed, so trailing characters make the parse fail. By then v has
    // already been written, so callers must go by the result.
    return end && *end == 0;
}

AnsiString CurrToStr(Int64 raw) {
    bool neg = raw < 0;
    // Negating in unsigned arithmetic also handles the lowest Int64, whose positive counterpart
    // does not fit in Int64.
    UInt64 a = neg ? UInt64(0) - static_cast<UInt64>(raw) : static_cast<UInt64>(raw);
    AnsiString s = std::to_string(a / 10000);
    // The raw value counts ten-thousandths. For 12500 the whole part is 1 and the fraction 2500;
    // trailing zeros are dropped, giving 1.25.
    UInt64 frac = a % 10000;
    if (frac) {
        char buf[8];
        // Zero padding keeps the place value: a fraction of 5 must read 0005, not 5.
        std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(frac));
        AnsiString f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += FormatSettings().DecimalSeparator + f;
    }
    return neg ? "-" + s : s;
}

bool TryStrToCurr(const AnsiString& s, Int64& raw) {
    double d;
    if (!TryStrToFloat(s, d)) return false;
    // Keeps the scaled result within Int64 before it is rounded.
    if (std::fabs(d) > 922337203685477.0) return false;
    // Rounds to four decimals, with halves going away from zero: 1.23456 becomes 12346.
    raw = std::llround(d * 10000.0);
    return true;
}

bool TryStrToInt64(const AnsiString& text, Int64& v) {
    AnsiString s = Trim(text);
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it on success, so an older error
    // would look like a failure.
    errno = 0;
    long long r = std::strtoll(s.c_str(), &end, 10);
    // A leading dollar sign marks hexadecimal, so $1F gives 31. The decimal attempt stops at the
    // sign, and this call replaces both its result and its end pointer.
    if (s[0] == '$') r = std::strtoll(s.c_str() + 1, &end, 16);
    if (errno || !end || *end) return false;
    v = r;
    return true;
}

AnsiString FormatFloat(const AnsiString& fmt, double v) {
    // Decimals after the point of the format ("0.00", "#,##0.00"); thousands when "," appears.
    auto dot = fmt.find('.');
    int decimals = 0;
    if (dot != AnsiString::npos)
        for (size_t i = dot + 1; i < fmt.size() && (fmt[i] == '0' || fmt[i] == '#'); ++i) ++decimals;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    AnsiString s = buf;
    const TFormatSettings& fs = FormatSettings();
    auto p = s.find('.');
    AnsiString ip = p == AnsiString::npos ? s : s.substr(0, p);
    AnsiString fp = p == AnsiString::npos ? "" : s.substr(p + 1);
    if (fmt.find(',') != AnsiString::npos) {
        bool neg = !ip.empty() && ip[0] == '-';
        // The sign is set aside while grouping; otherwise -123456 would get a separator right
        // after the minus.
        if (neg) ip.erase(0, 1);
        AnsiString g;
        for (size_t i = 0; i < ip.size(); ++i) {
            // A separator goes in where a multiple of three digits remains: 1234567 breaks before
            // the 2 and the 5, giving 1,234,567 with a comma as separator.
            if (i && (ip.size() - i) % 3 == 0) g += fs.ThousandSeparator;
            g += ip[i];
        }
        ip = neg ? "-" + g : g;
    }
    return fp.empty() ? ip : ip + fs.DecimalSeparator + fp;
}

AnsiString FormatDateTime(const AnsiString& fmt, TDateTime dt) {
    int y, m, d, h, n, s, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, ms);
    const TFormatSettings& fs = FormatSettings();
    AnsiString out;
    char buf[16];
    for (size_t i = 0; i < fmt.size();) {
        char c = UpCase(fmt[i]);
        // Equal letters are handled as one run, ignoring case, and the run length picks the form:
        // M gives 3, MM gives 03, MMM the short name and MMMM the long one.
        size_t run = 1;
        while (i + run < fmt.size() && UpCase(fmt[i + run]) == c) ++run;
        // Quoted text is copied unchanged without its quotes, so letters such as d or m can appear
        // literally. An unclosed quote runs to the end of the format.
        if (fmt[i] == '"' || fmt[i] == '\'') {
            char q = fmt[i++];
            while (i < fmt.size() && fmt[i] != q) out += fmt[i++];
            ++i;
            continue;
        }
        switch (c) {
        case 'Y':
            std::snprintf(buf, sizeof buf, run <= 2 ? "%02d" : "%04d", run <= 2 ? y % 100 : y);
            out += buf;
            break;
        case 'M':
            if (run >= 4) out += fs.LongMonthNames[m - 1];
            else if (run == 3) out += fs.ShortMonthNames[m - 1];
            else {
                std::snprintf(buf, sizeof buf, run == 2 ? "%02d" : "%d", m);
                out += buf;
            }
            break;
        case 'D':
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", d);
            out += buf;
            break;
        case 'H':
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", h);
            out += buf;
            break;
        // Minutes use N, because M stands for the month wherever it appears.
        case 'N':
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", n);
            out += buf;
            break;
        case 'S':
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", s);
            out += buf;
            break;
        case '/': out += AnsiString(run, fs.DateSeparator); break;
        case ':': out += AnsiString(run, fs.TimeSeparator); break;
        default: out += fmt.substr(i, run);
        }
        i += run;
    }
    return out;
}

AnsiString DateToStr(TDateTime d) { return FormatDateTime(FormatSettings().ShortDateFormat, d); }
AnsiString TimeToStr(TDateTime d) { return FormatDateTime(FormatSettings().LongTimeFormat, d); }
AnsiString DateTimeToStr(TDateTime d) {
    AnsiString s = DateToStr(d);
    // Midnight is shown as a bare date, so the text of a whole-day value has no time part.
    if (d - std::floor(d) != 0) s += " " + TimeToStr(d);
    return s;
}

bool TryStrToDate(const AnsiString& s, TDateTime& out) {
    int n[3];
    AnsiString t = Trim(s);
    char sep = FormatSettings().DateSeparator;
    // ISO "yyyy-mm-dd" is always accepted.
    if (t.size() == 10 && t[4] == '-' && SplitNumbers(t, '-', n) == 3) return TryEncodeDate(n[0], n[1], n[2], out);
    if (SplitNumbers(t, sep, n) != 3) return false;
    AnsiString f = AnsiUpperCase(FormatSettings().ShortDateFormat);
    int y, m, d;
    // The first letter of the short date format decides the order of the three numbers; anything
    // but Y or M is read as day, month, year.
    if (!f.empty() && f[0] == 'Y') y = n[0], m = n[1], d = n[2];
    else if (!f.empty() && f[0] == 'M') m = n[0], d = n[1], y = n[2];
    else d = n[0], m = n[1], y = n[2];
    // With a window of 50, year 49 becomes 2049 and 50 becomes 1950.
    if (y < 100) y += y < FormatSettings().TwoDigitYearCenturyWindow ? 2000 : 1900;
    return TryEncodeDate(y, m, d, out);
}

bool TryStrToTime(const AnsiString& s, TDateTime& out) {
    int n[3] = {0, 0, 0};
    int c = SplitNumbers(Trim(s), FormatSettings().TimeSeparator, n);
    // Hours and minutes are required; missing seconds keep their initial 0. A result of -1 from
    // SplitNumbers also fails here.
    if (c < 2 || n[0] > 23 || n[1] > 59 || n[2] > 59) return false;
    // The time is a fraction of a day: 06:00 gives 21600 / 86400 = 0.25.
    out = (n[0] * 3600 + n[1] * 60 + n[2]) / 86400.0;
    return true;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& out) {
    AnsiString t = Trim(s);
    // Either a space or the ISO letter T splits date from time. Text with neither is tried as a
    // date first and then as a time.
    auto sp = t.find_first_of(" T");
    if (sp == AnsiString::npos) {
        if (TryStrToDate(t, out)) return true;
        return TryStrToTime(t, out);
    }
    TDateTime d, tm;
    if (!TryStrToDate(t.substr(0, sp), d) || !TryStrToTime(t.substr(sp + 1), tm)) return false;
    out = d + tm;
    return true;
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

AnsiString AnsiUpperCase(const AnsiString& s) {
    AnsiString r = s;
    for (auto& ch : r) {
        auto c = static_cast<unsigned char>(ch);
        // Extends upper-casing to the accented letters of Windows-1252. 0xF7 is left alone because
        // it is the division sign, and the letters at 0x9A, 0x9C, 0x9E and 0xFF need offsets of
        // their own.
        if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
        else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) ch = static_cast<char>(c - 32);
        else if (c == 0x9A || c == 0x9C || c == 0x9E) ch = static_cast<char>(c - 16);
        else if (c == 0xFF) ch = static_cast<char>(0x9F);
    }
    return r;
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(AnsiUpperCase(a), AnsiUpperCase(b)); }

int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
    // Orders by byte value, so accented letters sort after Z.
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool SameText(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpCase(a[i]) != UpCase(b[i])) return false;
    return true;
}

AnsiString Trim(const AnsiString& s) {
    // Removes control characters as well as spaces. The unsigned casts keep bytes from 0x80 up
    // from being taken as negative and trimmed.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

} // namespace detail
