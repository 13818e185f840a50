// Named locales of the operating-system layer, answered by ICU: which locale identifiers exist and
// what they are called.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include "engine/storage/os_layer.h"
#include "platform/rtl/ansi.h"

namespace {

// ICU's name of a locale identifier; empty when it has none.
std::string IcuLocaleName(Cardinal locale) {
    // The buffer starts zeroed and is returned as a zero-terminated text, so a failure or an empty
    // name both end as an empty string, which callers in this file test for "no such locale".
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getLocaleForLCID(locale, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return name;
}

// Display names are plain Latin text; anything outside the first 256 code points becomes '?'.
AnsiString FromUChars(const UChar* text, int32_t length) {
    // The control range U+0080 to U+009F becomes '?' as well, so a kept character has the same
    // number as its byte: U+00E9 gives byte E9, while U+2019 gives '?'. The loop goes by UTF-16
    // unit, so a surrogate pair gives two question marks.
    AnsiString result;
    for (int32_t i = 0; i < length; ++i)
        result += text[i] < 0x100 && !(text[i] >= 0x80 && text[i] < 0xA0) ? char(text[i]) : '?';
    return result.substr(0, 255);
}

struct TCollatorCloser {
    // unique_ptr calls this only for a non-null pointer, which lets the cache below hold null
    // entries.
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

// Collators by locale and comparison kind, one set per thread so that no lock is needed around them.
UCollator* CollatorFor(Cardinal locale, TLocaleCompareKind kind) {
    // The map owns the collators and closes them when its thread ends. A pointer handed out must
    // therefore not be closed by the caller, nor kept for use in another thread.
    thread_local std::map<std::pair<Cardinal, int>, TCollatorPtr> collators;
    auto key = std::make_pair(locale, int(kind));
    auto it = collators.find(key);
    // A null entry counts as found too: a locale without a collator is tried once per thread and
    // kind, and then answered from the map.
    if (it != collators.end()) return it->second.get();
    UCollator* collator = nullptr;
    std::string name = IcuLocaleName(locale);
    if (!name.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open(name.c_str(), &status);
        // Only real errors are refused. ICU reports a fall back to its root rules as a warning,
        // which U_FAILURE lets pass, so a locale without rules of its own still gets a collator.
        if (U_FAILURE(status)) {
            ucol_close(collator);
            collator = nullptr;
        }
    }
    if (collator) {
        // Punctuation sorts as ordinary characters (string sort).
        UErrorCode status = U_ZERO_ERROR;
        ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        // With "a", "A" and "á": the exact kind tells all three apart; primary strength with the
        // case level on makes "a" equal "á" but not "A"; primary strength alone makes all three
        // equal.
        switch (kind) {
        case lckExact:
            ucol_setStrength(collator, UCOL_TERTIARY);
            break;
        case lckNoAccents:
            ucol_setStrength(collator, UCOL_PRIMARY);
            ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
            break;
        case lckNoAccentsNoCase:
            ucol_setStrength(collator, UCOL_PRIMARY);
            break;
        }
    }
    return collators.emplace(key, TCollatorPtr(collator)).first->second.get();
}

// Each byte becomes one UTF-16 unit, so the length stays the same, and zero bytes inside the text
// are carried over like other characters.
std::u16string ToUtf16(const char* text, std::size_t length) {
    std::u16string result;
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        result += char16_t(CharToUnicode(text[i]));
    return result;
}

} // namespace

bool OSLocaleCompare(Cardinal locale, const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                     TLocaleCompareKind kind, int& result) {
    // When there is no collator, result is left untouched, so a caller must look at the returned
    // bool before using it.
    UCollator* collator = CollatorFor(locale, kind);
    if (!collator) return false;
    std::u16string ua = ToUtf16(a, aLength), ub = ToUtf16(b, bLength);
    UCollationResult r = ucol_strcoll(collator, ua.data(), int32_t(ua.size()), ub.data(), int32_t(ub.size()));
    result = r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    return true;
}

int OSCompareWideStrings(Cardinal locale, const char16_t* a, std::size_t aLength, const char16_t* b,
                         std::size_t bLength) {
    // The kind used here ignores accents but not case, so two texts that differ only in accents
    // compare as 0 under a collator. The fallback below tells them apart.
    if (UCollator* collator = locale != 0 ? CollatorFor(locale, lckNoAccents) : nullptr) {
        const UCollationResult r = ucol_strcoll(collator, a, int32_t(aLength), b, int32_t(bLength));
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    // The fallback compares UTF-16 units by number, and a text that is the beginning of the other
    // sorts first. The result of compare may be any negative or positive number, so it is reduced
    // to -1, 0 or 1.
    const int order = std::u16string_view(a, aLength).compare(std::u16string_view(b, bLength));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool OSValidLocale(Cardinal locale) {
    return locale != 0 && !IcuLocaleName(locale).empty();
}

std::vector<TOSLocaleInfo> OSEnumLocales() {
    std::vector<TOSLocaleInfo> result;
    std::set<Cardinal> seen;
    for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) {
        const char* name = uloc_getAvailable(i);
        Cardinal id = uloc_getLCID(name);
        // Zero means that ICU knows no identifier for the name. Several names can share one
        // identifier; the first one met claims it, even if that entry is dropped further down.
        if (id == 0 || !seen.insert(id).second) continue;
        UChar display[256];
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = uloc_getDisplayName(name, "en", display, 256, &status);
        if (U_FAILURE(status)) continue;
        // The abbreviation comes from the language alone, so en_US and en_GB both give "ENG". Only
        // a to z are raised, by arithmetic, so the result does not depend on the process's locale.
        AnsiString abbreviation = uloc_getISO3Language(name);
        for (char& c : abbreviation)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (abbreviation.empty()) continue;
        result.push_back({id, FromUChars(display, length), abbreviation});
    }
    return result;
}

namespace {

// Unlike FromUChars, this goes through the platform's character conversion, one UTF-16 unit to one
// character. The result is cut to 255 characters.
AnsiString ToAnsi(const UChar* text, int32_t length) {
    AnsiString result;
    for (int32_t i = 0; i < length; ++i)
        result += UnicodeToChar(char32_t(text[i]));
    return result.substr(0, 255);
}

AnsiString NumberSymbol(UNumberFormat* format, UNumberFormatSymbol symbol) {
    UChar text[32];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = unum_getSymbol(format, symbol, text, 32, &status);
    return U_SUCCESS(status) ? ToAnsi(text, length) : AnsiString();
}

AnsiString Pattern(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style first and the date style second; UDAT_NONE for one of them leaves
    // that half out of the pattern.
    UDateFormat* format = udat_open(timeStyle, dateStyle, locale, nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status)) return {};
    UChar text[128];
    // The false asks for the standard pattern letters instead of localized ones. The callers
    // search for d, M, y, H and h and rely on this.
    int32_t length = udat_toPattern(format, false, text, 128, &status);
    udat_close(format);
    return U_SUCCESS(status) ? ToAnsi(text, length) : AnsiString();
}

std::vector<AnsiString> Symbols(UDateFormat* format, UDateFormatSymbolType type, int32_t first,
                                int32_t count) {
    std::vector<AnsiString> names;
    for (int32_t i = first; i < first + count; ++i) {
        UChar text[64];
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = udat_getSymbols(format, type, i, text, 64, &status);
        // A name that cannot be read still takes its place as an empty string. The list thus has
        // exactly count entries, and month or day positions do not shift.
        names.push_back(U_SUCCESS(status) ? ToAnsi(text, length) : AnsiString());
    }
    return names;
}

// A date pattern of the system's collation library in the platform's letters: day names "ddd"/"dddd",
// years "yy"/"yyyy", quoted text kept as it is.
AnsiString PlatformDatePattern(const AnsiString& pattern) {
    AnsiString result;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        // The pattern is taken run by run, since the length of a run carries the meaning: "EEEE,
        // MMMM d, y" becomes "dddd, MMMM d, yyyy". A single y in ICU means the full year, hence
        // four letters, and L is its stand-alone month, written as M here.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == 'E')
            result += run >= 4 ? "dddd" : "ddd";
        else if (c == 'y')
            result += run == 2 ? "yy" : "yyyy";
        else if (c == 'L')
            result += AnsiString(run, 'M');
        else
            result += AnsiString(run, c);
        i += run;
    }
    return result;
}

// The platform's number (0 to 15) of a negative currency form, read from the system's currency pattern:
// its negative part, or the positive part behind a minus sign when the pattern has none. The form is the
// order of the minus sign (or the brackets), the symbol, the number and the blank between symbol and
// number; -1 for a form the platform has no number for.
Integer NegativeCurrencyForm(const std::u16string& pattern) {
    std::u16string positive = pattern, negative;
    bool quoted = false;
    // A semicolon between quotes is literal text, so only one outside them parts the positive
    // pattern from the negative one.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\'') quoted = !quoted;
        if (pattern[i] == u';' && !quoted) {
            positive = pattern.substr(0, i);
            negative = pattern.substr(i + 1);
            break;
        }
    }
    // Traced for "#,##0.00 ¤", which has no negative part: it becomes "-#,##0.00 ¤", then the form
    // "-N S", which is number 8. A pattern ending in ";(¤#,##0.00)" gives "(SN)", number 0.
    if (negative.empty()) negative = u"-" + positive;
    // S the symbol, N the number, '-' the minus sign, brackets and one blank for any run of spaces.
    std::string form;
    bool inNumber = false;
    for (char16_t c : negative) {
        const bool digit = c == u'#' || c == u'0' || c == u',' || c == u'.' || (c >= u'1' && c <= u'9');
        if (digit) {
            // The whole run "#,##0.00" counts as one N. Any other character ends the run, so a
            // number broken in two gives a second N and matches no form.
            if (!inNumber) form += 'N';
            inNumber = true;
            continue;
        }
        inNumber = false;
        if (c == u'\u00A4')
            form += 'S';
        else if (c == u'-' || c == u'\u2212')
            form += '-';
        else if (c == u'(' || c == u')')
            form += char(c);
        else if ((c == u' ' || c == u'\u00A0' || c == u'\u202F') && (form.empty() || form.back() != ' '))
            form += ' ';
        // Direction marks and quotes carry no part of the form.
    }
    // Blanks at either end lie outside the symbol and the number, and no entry of the table has
    // them there; left in, they would prevent a match.
    while (!form.empty() && form.front() == ' ')
        form.erase(form.begin());
    while (!form.empty() && form.back() == ' ')
        form.pop_back();
    // The position in this table is the number returned, so the order of the entries must not
    // change.
    static const char* const forms[] = {"(SN)", "-SN",  "S-N",  "SN-",  "(NS)",  "-NS",   "N-S",   "NS-",
                                        "-N S", "-S N", "N S-", "S N-", "S -N", "N- S", "(S N)", "(N S)"};
    for (Integer n = 0; n < Integer(std::size(forms)); ++n)
        if (form == forms[n]) return n;
    return -1;
}

} // namespace

// Each group below opens its own ICU object and resets the status first, because ICU functions do
// nothing when handed a failed status. One group that cannot be opened thus leaves the others
// working; only an unknown locale gives false.
bool OSGetLocaleFormats(Cardinal locale, TOSLocaleFormats& f) {
    std::string name = IcuLocaleName(locale);
    if (name.empty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    if (UNumberFormat* number = unum_open(UNUM_DECIMAL, nullptr, 0, name.c_str(), nullptr, &status);
        U_SUCCESS(status)) {
        AnsiString decimal = NumberSymbol(number, UNUM_DECIMAL_SEPARATOR_SYMBOL);
        AnsiString grouping = NumberSymbol(number, UNUM_GROUPING_SEPARATOR_SYMBOL);
        // The fields hold a single character, so a separator that is empty or longer is passed
        // over and the caller's value stays.
        if (decimal.size() == 1) f.DecimalSeparator = decimal[0];
        if (grouping.size() == 1) f.ThousandSeparator = grouping[0];
        unum_close(number);
    }
    status = U_ZERO_ERROR;
    if (UNumberFormat* money = unum_open(UNUM_CURRENCY, nullptr, 0, name.c_str(), nullptr, &status);
        U_SUCCESS(status)) {
        f.CurrencyString = NumberSymbol(money, UNUM_CURRENCY_SYMBOL);
        f.CurrencyDecimals = unum_getAttribute(money, UNUM_FRACTION_DIGITS);
        UChar text[64];
        UErrorCode patternStatus = U_ZERO_ERROR;
        int32_t length = unum_toPattern(money, false, text, 64, &patternStatus);
        // If the pattern cannot be read it counts as empty: no symbol is found and CurrencyFormat
        // keeps its value.
        std::u16string pattern(text, std::size_t(U_SUCCESS(patternStatus) ? length : 0));
        std::size_t symbol = pattern.find(u'\u00A4');
        if (symbol != std::u16string::npos) {
            // The symbol stands before the number when no digit placeholder precedes it.
            // "¤#,##0.00" gives 0; in "#,##0.00 ¤" the symbol comes after the digits with a blank
            // before it, which gives 3. Form 1 is symbol last without a blank, form 2 symbol first
            // with one.
            bool before = symbol == 0 || pattern.find_first_of(u"#0") > symbol;
            bool spaced =
                before ? symbol + 1 < pattern.size() &&
                             (pattern[symbol + 1] == u' ' || pattern[symbol + 1] == u'\u00A0')
                       : symbol > 0 && (pattern[symbol - 1] == u' ' || pattern[symbol - 1] == u'\u00A0');
            f.CurrencyFormat = before ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
        }
        // A form without a number comes back as -1, outside the range 0 to 15, and is replaced by
        // form 0.
        f.NegCurrFormat = std::max<Integer>(NegativeCurrencyForm(pattern), 0);
        unum_close(money);
    }
    AnsiString shortDate = Pattern(UDAT_NONE, UDAT_SHORT, name.c_str());
    if (!shortDate.empty()) {
        f.ShortDateFormat = PlatformDatePattern(shortDate);
        // The separator is the first character that is neither a pattern letter nor a quote: '/'
        // in "M/d/yy", '.' in "dd.MM.yy".
        std::size_t sep = shortDate.find_first_not_of("dMyLG'");
        if (sep != AnsiString::npos) f.DateSeparator = shortDate[sep];
    }
    AnsiString longDate = Pattern(UDAT_NONE, UDAT_FULL, name.c_str());
    if (!longDate.empty()) f.LongDateFormat = PlatformDatePattern(longDate);
    AnsiString shortTime = Pattern(UDAT_SHORT, UDAT_NONE, name.c_str());
    // H and k are the 24-hour letters, h and K the 12-hour ones. "HH:mm" gives 24 hours, a leading
    // zero and ':'; "h:mm a" gives 12 hours, no leading zero and ':'. The separator is searched
    // from the hour on, so a day-period marker in front of it does not disturb.
    std::size_t hour = shortTime.find_first_of("HhKk");
    if (hour != AnsiString::npos) {
        f.HasTimeFormat = true;
        f.Hours24 = shortTime[hour] == 'H' || shortTime[hour] == 'k';
        f.HourLeadingZero = hour + 1 < shortTime.size() && shortTime[hour + 1] == shortTime[hour];
        std::size_t sep = shortTime.find_first_not_of("HhKk", hour);
        if (sep != AnsiString::npos) f.TimeSeparator = shortTime[sep];
    }
    status = U_ZERO_ERROR;
    if (UDateFormat* dates =
            udat_open(UDAT_DEFAULT, UDAT_DEFAULT, name.c_str(), nullptr, 0, nullptr, 0, &status);
        U_SUCCESS(status)) {
        // The styles given to udat_open do not matter here, as only names are read. Both entries
        // exist even when ICU fails, because Symbols fills the gaps with empty strings.
        std::vector<AnsiString> ampm = Symbols(dates, UDAT_AM_PMS, 0, 2);
        f.TimeAMString = ampm[0];
        f.TimePMString = ampm[1];
        f.ShortMonthNames = Symbols(dates, UDAT_SHORT_MONTHS, 0, 12);
        f.LongMonthNames = Symbols(dates, UDAT_MONTHS, 0, 12);
        // ICU numbers weekdays from 1 for Sunday and leaves entry 0 unused, so the seven names
        // start at 1; months start at 0.
        f.ShortDayNames = Symbols(dates, UDAT_SHORT_WEEKDAYS, 1, 7);
        f.LongDayNames = Symbols(dates, UDAT_WEEKDAYS, 1, 7);
        udat_close(dates);
    }
    return true;
}
