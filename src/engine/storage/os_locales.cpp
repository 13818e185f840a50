// Named locales of the operating-system layer, answered by ICU: which locale identifiers exist and
// what they are called.

#include <set>
#include <unicode/uloc.h>

#include "engine/storage/os_layer.h"

namespace {

// ICU's name of a locale identifier; empty when it has none.
std::string IcuLocaleName(Cardinal locale) {
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getLocaleForLCID(locale, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0)
        return {};
    return name;
}

// Display names are plain Latin text; anything outside the first 256 code points becomes '?'.
AnsiString FromUChars(const UChar* text, int32_t length) {
    AnsiString result;
    for (int32_t i = 0; i < length; ++i)
        result += text[i] < 0x100 && !(text[i] >= 0x80 && text[i] < 0xA0) ? char(text[i]) : '?';
    return result.substr(0, 255);
}

} // namespace

bool OSValidLocale(Cardinal locale) { return locale != 0 && !IcuLocaleName(locale).empty(); }

std::vector<TOSLocaleInfo> OSEnumLocales() {
    std::vector<TOSLocaleInfo> result;
    std::set<Cardinal> seen;
    for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) {
        const char* name = uloc_getAvailable(i);
        Cardinal id = uloc_getLCID(name);
        if (id == 0 || !seen.insert(id).second)
            continue;
        UChar display[256];
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = uloc_getDisplayName(name, "en", display, 256, &status);
        if (U_FAILURE(status))
            continue;
        AnsiString abbreviation = uloc_getISO3Language(name);
        for (char& c : abbreviation)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        if (abbreviation.empty())
            continue;
        result.push_back({id, FromUChars(display, length), abbreviation});
    }
    return result;
}
