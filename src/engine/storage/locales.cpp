// The engine's locale list, character maps and locale settings.

#include "engine/storage/locales.h"

#include <algorithm>
#include <cstdint>

#include "platform/rtl/classes.h"
#include "platform/rtl/format_settings.h"

namespace {

const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday. The system's day names replace these by index in GetDefaultLocaleSettings, so
// both lists need the same first day.
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Fills all four name tables, so that a name the system leaves empty later still has an English
// text. The copies are sized by the source arrays: the targets need room for 12 months and 7 days.
void SetEnglishNames(TLocaleSettings& s) {
    std::copy(std::begin(kShortMonths), std::end(kShortMonths), s.ShortMonthNames.begin());
    std::copy(std::begin(kLongMonths), std::end(kLongMonths), s.LongMonthNames.begin());
    std::copy(std::begin(kShortDays), std::end(kShortDays), s.ShortDayNames.begin());
    std::copy(std::begin(kLongDays), std::end(kLongDays), s.LongDayNames.begin());
}

// Case-sensitive order of display names: letters compare alike first, then by case.
int CompareNames(const AnsiString& a, const AnsiString& b) {
    int r = OSCompareFileNames(a.c_str(), b.c_str());
    return r != 0 ? r : OSCompareStrings(0, a.c_str(), b.c_str(), 0, false);
}

} // namespace

// Uses the locale of the first entry for both, so the two entries must belong to the same locale.
int CompareLocaleChars(const TLocaleCharMapEntry& a, const TLocaleCharMapEntry& b) {
    return OSCompareCharNoAccent(a.LocaleID, a.Character, b.Character);
}

int CompareLocales(const TDataLocale& a, const TDataLocale& b) {
    return CompareNames(a.Name(), b.Name());
}

// Slot n of the map holds the character at place n of the order, not the place of character n. The
// map is built under a lock on the first call, and later calls take the short way out without
// locking.
const TLocaleCharMap& TDataLocale::GetCharMap() {
    if (fMapBuilt.load(std::memory_order_acquire)) return fCharMap;
    std::lock_guard<std::mutex> guard(fMapLock);
    // A thread that waited for the lock finds the map finished by the one before it. The mutex
    // already orders the memory here, so a relaxed load is enough.
    if (fMapBuilt.load(std::memory_order_relaxed)) return fCharMap;
    std::vector<TLocaleCharMapEntry> entries;
    // Gives 225 entries, 31 to 255, in byte order, which is the starting order that the stable
    // sort below preserves for ties.
    for (int c = 31; c < 256; ++c)
        entries.push_back({fLocaleID, char(c)});
    // Locale 0 skips the sort and so keeps plain byte order. For the others the sort is stable:
    // characters that compare equal stay in byte order, which makes the map the same on each
    // build.
    if (fLocaleID != 0)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return CompareLocaleChars(a, b) < 0; });
    for (int c = 0; c < 31; ++c)
        fCharMap[c] = Byte(c);
    // The first sorted entry goes to slot 31 and the last, entry 224, to slot 255. The cast to
    // Byte brings characters above 127 back to 128..255 where char is signed.
    for (std::size_t i = 0; i < entries.size(); ++i)
        fCharMap[31 + i] = Byte(entries[i].Character);
    // Must stay after the last write to the map: the release pairs with the acquire load at the
    // top, so a thread that sees true also sees the whole map.
    fMapBuilt.store(true, std::memory_order_release);
    return fCharMap;
}

// Rebuilds the list from nothing. The old locale objects are destroyed, so references to their
// names or character maps must not be kept across this call.
void TDataEngine::PopulateLocales() {
    FreeLocales();
    const Cardinal germanPhoneBook = OSLocaleID(OSLanguageID(7, 1), 1);
    for (const TOSLocaleInfo& info : OSEnumLocales()) {
        // The phone book locale is added by hand below, so the system's own entry is passed over
        // to avoid listing it twice.
        if (info.ID == germanPhoneBook) continue;
        fLocales.push_back(std::make_unique<TDataLocale>(this, info.ID, info.Name, info.Abbreviation));
        // Word() cuts the ID to its low 16 bits, so an ID with higher bits set could pass both
        // language tests. The limit of 0xFFFF lets just the plain ID bring in the phone book
        // entry.
        if (OSPrimaryLanguageID(Word(info.ID)) == 7 && OSSubLanguageID(Word(info.ID)) == 1 &&
            info.ID <= 0xFFFF)
            fLocales.push_back(
                std::make_unique<TDataLocale>(this, germanPhoneBook, "German (German Phone Book)", "DEP"));
    }
    std::stable_sort(fLocales.begin(), fLocales.end(),
                     [](const auto& a, const auto& b) { return CompareLocales(*a, *b) < 0; });
    // Inserted after the sort to hold index 0 whatever its name; GetLocaleCharMap falls back on
    // the first entry.
    fLocales.insert(fLocales.begin(), std::make_unique<TDataLocale>(this, 0, "ANSI Standard", "ANSI"));
}

void TDataEngine::FreeLocales() {
    fLocales.clear();
}

// Asks the system, not the list, so an ID can be valid here and still be absent from fLocales.
bool TDataEngine::IsValidLocale(Cardinal id) const {
    return id == 0 || OSValidLocale(id);
}

bool TDataEngine::IsValidLocaleConstant(const AnsiString& name) const {
    for (const auto& locale : fLocales)
        if (OSCompareFileNames(locale->Name().c_str(), name.c_str()) == 0) return true;
    return false;
}

// An unknown name gives 0, which is also the ID of "ANSI Standard". A caller that must tell the
// two apart asks IsValidLocaleConstant first.
Cardinal TDataEngine::ConvertLocaleConstantToID(const AnsiString& name) const {
    for (const auto& locale : fLocales)
        if (OSCompareFileNames(locale->Name().c_str(), name.c_str()) == 0) return locale->LocaleID();
    return 0;
}

// Gives an empty string for an ID that is not in the list.
AnsiString TDataEngine::ConvertIDToLocaleConstant(Cardinal id) const {
    for (const auto& locale : fLocales)
        if (locale->LocaleID() == id) return locale->Name();
    return {};
}

// The object slot of each item carries the locale ID as a number. It must be cast back, and not be
// dereferenced or freed as an object.
void TDataEngine::GetLocaleNames(TStrings& list) const {
    list.Clear();
    for (const auto& locale : fLocales)
        list.AddObject(locale->Name(), reinterpret_cast<TObject*>(std::uintptr_t(locale->LocaleID())));
}

// An ID that is not listed gets the map of the first entry, which is byte order once
// PopulateLocales has run. Before that the list is empty and a fixed identity map serves.
const TLocaleCharMap& TDataEngine::GetLocaleCharMap(Cardinal id) const {
    for (const auto& locale : fLocales)
        if (locale->LocaleID() == id) return locale->GetCharMap();
    if (!fLocales.empty()) return fLocales.front()->GetCharMap();
    static const TLocaleCharMap identity = [] {
        TLocaleCharMap map;
        for (int c = 0; c < 256; ++c)
            map[c] = Byte(c);
        return map;
    }();
    return identity;
}

void TDataEngine::GetDefaultLocaleSettings(Cardinal id, TLocaleSettings& s) const {
    s = TLocaleSettings{};
    SetEnglishNames(s);
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    s.TimeSeparator = ':';
    s.ThousandSeparator = ',';
    s.DecimalSeparator = '.';
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    // Locale 0 takes nothing from the system, so its formats are the same on each machine.
    if (id == 0) {
        s.CurrencyString = "";
        s.CurrencyDecimals = 2;
        s.DateSeparator = '-';
        s.ShortDateFormat = "yyyy-mm-dd";
        s.LongDateFormat = "dddd, mmmm dd, yyyy";
        s.ShortTimeFormat = "hh:mm";
        s.LongTimeFormat = "hh:mm:ss";
        return;
    }
    // Named locales: the system's values, each with a default where the system has none.
    TOSLocaleFormats f;
    OSGetLocaleFormats(id, f);
    auto text = [](const AnsiString& value, const char* fallback) {
        return value.empty() ? AnsiString(fallback) : value;
    };
    // A zero character counts as missing, as an empty string does in text above.
    auto character = [](char value, char fallback) { return value ? value : fallback; };
    s.CurrencyString = text(f.CurrencyString, "$");
    s.CurrencyFormat = f.CurrencyFormat;
    s.NegCurrFormat = f.NegCurrFormat;
    s.ThousandSeparator = character(f.ThousandSeparator, ',');
    s.DecimalSeparator = character(f.DecimalSeparator, '.');
    // A negative count becomes 0. SetLocaleSettings narrows this field to a Byte, where -1 would
    // turn into 255.
    s.CurrencyDecimals = std::max<Integer>(f.CurrencyDecimals, 0);
    s.DateSeparator = character(f.DateSeparator, '/');
    s.ShortDateFormat = text(f.ShortDateFormat, "M/d/yyyy");
    s.LongDateFormat = text(f.LongDateFormat, "dddd, MMMM dd, yyyy");
    s.TimeSeparator = character(f.TimeSeparator, ':');
    s.TimeAMString = text(f.TimeAMString, "AM");
    s.TimePMString = text(f.TimePMString, "PM");
    // The time formats are put together from flags. A leading zero with 24 hours gives "hh:mm" and
    // "hh:mm:ss"; with no time format from the system the result is "h:mm AMPM" and "h:mm:ss
    // AMPM".
    AnsiString hourPart = f.HasTimeFormat && f.HourLeadingZero ? "hh" : "h";
    AnsiString suffix = f.HasTimeFormat && f.Hours24 ? "" : " AMPM";
    s.ShortTimeFormat = hourPart + ":mm" + suffix;
    s.LongTimeFormat = hourPart + ":mm:ss" + suffix;
    // Replaces names one by one: an empty or absent value leaves the English name in place, and
    // values beyond the size of the target are ignored.
    auto names = [](auto& target, const std::vector<AnsiString>& values) {
        for (std::size_t i = 0; i < target.size() && i < values.size(); ++i)
            if (!values[i].empty()) target[i] = values[i];
    };
    names(s.ShortMonthNames, f.ShortMonthNames);
    names(s.LongMonthNames, f.LongMonthNames);
    names(s.ShortDayNames, f.ShortDayNames);
    names(s.LongDayNames, f.LongDayNames);
}

// Mirror of SetLocaleSettings: a setting added to one needs its line in the other, or it is lost
// when settings are saved and put back.
void TDataEngine::GetLocaleSettings(TLocaleSettings& s) const {
    const TFormatSettings& f = FormatSettings();
    s.CurrencyString = f.CurrencyString;
    s.CurrencyFormat = f.CurrencyFormat;
    s.NegCurrFormat = f.NegCurrFormat;
    s.ThousandSeparator = f.ThousandSeparator;
    s.DecimalSeparator = f.DecimalSeparator;
    s.CurrencyDecimals = f.CurrencyDecimals;
    s.DateSeparator = f.DateSeparator;
    s.ShortDateFormat = f.ShortDateFormat;
    s.LongDateFormat = f.LongDateFormat;
    s.TimeSeparator = f.TimeSeparator;
    s.TimeAMString = f.TimeAMString;
    s.TimePMString = f.TimePMString;
    s.ShortTimeFormat = f.ShortTimeFormat;
    s.LongTimeFormat = f.LongTimeFormat;
    s.ShortMonthNames = f.ShortMonthNames;
    s.LongMonthNames = f.LongMonthNames;
    s.ShortDayNames = f.ShortDayNames;
    s.LongDayNames = f.LongDayNames;
}

// Writes through the reference into the runtime's own format settings, so code that formats with
// them sees the change.
void TDataEngine::SetLocaleSettings(const TLocaleSettings& s) {
    TFormatSettings& f = FormatSettings();
    f.CurrencyString = s.CurrencyString;
    // The three numeric settings are narrowed to a Byte, so they must lie in 0..255; 256 would be
    // stored as 0.
    f.CurrencyFormat = Byte(s.CurrencyFormat);
    f.NegCurrFormat = Byte(s.NegCurrFormat);
    f.ThousandSeparator = s.ThousandSeparator;
    f.DecimalSeparator = s.DecimalSeparator;
    f.CurrencyDecimals = Byte(s.CurrencyDecimals);
    f.DateSeparator = s.DateSeparator;
    f.ShortDateFormat = s.ShortDateFormat;
    f.LongDateFormat = s.LongDateFormat;
    f.TimeSeparator = s.TimeSeparator;
    f.TimeAMString = s.TimeAMString;
    f.TimePMString = s.TimePMString;
    f.ShortTimeFormat = s.ShortTimeFormat;
    f.LongTimeFormat = s.LongTimeFormat;
    f.ShortMonthNames = s.ShortMonthNames;
    f.LongMonthNames = s.LongMonthNames;
    f.ShortDayNames = s.ShortDayNames;
    f.LongDayNames = s.LongDayNames;
}
