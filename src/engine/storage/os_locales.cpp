// Named locales of the operating-system layer, answered by ICU: which locale identifiers exist and
// what they are called.

#include <map>
#include <memory>
#include <set>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include "engine/storage/os_layer.h"
#include "platform/rtl/ansi.h"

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

struct TCollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

// Collators by locale and comparison kind, one set per thread so that no lock is needed around them.
UCollator* CollatorFor(Cardinal locale, TLocaleCompareKind kind) {
    thread_local std::map<std::pair<Cardinal, int>, TCollatorPtr> collators;
    auto key = std::make_pair(locale, int(kind));
    auto it = collators.find(key);
    if (it != collators.end())
        return it->second.get();
    UCollator* collator = nullptr;
    std::string name = IcuLocaleName(locale);
    if (!name.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        collator = ucol_open(name.c_str(), &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            collator = nullptr;
        }
    }
    if (collator) {
        // Punctuation sorts as ordinary characters (string sort).
        UErrorCode status = U_ZERO_ERROR;
        ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        switch (kind) {
        case lckExact: ucol_setStrength(collator, UCOL_TERTIARY); break;
        case lckNoAccents:
            ucol_setStrength(collator, UCOL_PRIMARY);
            ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
            break;
        case lckNoAccentsNoCase: ucol_setStrength(collator, UCOL_PRIMARY); break;
        }
    }
    return collators.emplace(key, TCollatorPtr(collator)).first->second.get();
}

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
    UCollator* collator = CollatorFor(locale, kind);
    if (!collator)
        return false;
    std::u16string ua = ToUtf16(a, aLength), ub = ToUtf16(b, bLength);
    UCollationResult r = ucol_strcoll(collator, ua.data(), int32_t(ua.size()), ub.data(), int32_t(ub.size()));
    result = r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    return true;
}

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
