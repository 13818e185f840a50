// The engine's operating-system layer: sections, events, identity, clocks, comparisons and case mapping.
// The file functions live in os_files.cpp.

#include "engine/storage/os_layer.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "engine/storage/engine_errors.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/rtl/home.h"

// --- Critical sections and events -------------------------------------------------------------------

TOSCriticalSection* OSAllocCriticalSection() {
    return new TOSCriticalSection;
}
// Does nothing, since the constructor run by OSAllocCriticalSection already sets the section up
// and the delete in OSDeAllocCriticalSection tears it down.
void OSInitializeCriticalSection(TOSCriticalSection*) {}
void OSEnterCriticalSection(TOSCriticalSection* section) {
    section->Enter();
}
void OSLeaveCriticalSection(TOSCriticalSection* section) {
    section->Leave();
}
void OSDeleteCriticalSection(TOSCriticalSection*) {}
// Takes the pointer by reference and clears it, so a second call deletes a null pointer, which has
// no effect.
void OSDeAllocCriticalSection(TOSCriticalSection*& section) {
    delete section;
    section = nullptr;
}

class TOSEvent : public TSimpleEvent {};

TOSEvent* OSAllocEvent() {
    return new TOSEvent;
}
void OSSetEvent(TOSEvent* event) {
    event->SetEvent();
}
void OSResetEvent(TOSEvent* event) {
    event->ResetEvent();
}

// Gives 1 when the event was signalled, 2 when the time ran out, 0 when the wait was abandoned,
// and 3 for a null event or any other outcome.
int OSWaitForEvent(TOSEvent* event, Cardinal milliseconds) {
    if (!event) return 3;
    switch (event->WaitFor(milliseconds)) {
    case wrSignaled:
        return 1;
    case wrTimeout:
        return 2;
    case wrAbandoned:
        return 0;
    default:
        return 3;
    }
}

void OSDeAllocEvent(TOSEvent*& event) {
    delete event;
    event = nullptr;
}

// --- Locale identifiers ----------------------------------------------------------------------------

Cardinal OSLocaleID(Word language, Word sort) {
    // The sort goes into the high 16 bits and the language into the low 16: sort 1 with language
    // 1031 gives 66567.
    return Cardinal(sort) * 65536 + language;
}
Word OSLanguageID(Byte primary, Byte sub) {
    // The sublanguage is masked to six bits and placed above the ten bits of the primary language,
    // so the sum fits a Word: primary 9 with sub 1 gives 1033, which the two functions below split
    // into 9 and 1 again.
    return Word((sub & 63) * 1024 + primary);
}
Word OSPrimaryLanguageID(Word id) {
    return id & 1023;
}
Word OSSubLanguageID(Word id) {
    return (id >> 10) & 63;
}

const char* const OSBackSlash = "\\";
const char* const OSForwardSlash = "/";
const char* const OSColon = ":";
const char* const OSExtSeparator = ".";

// --- Identity ----------------------------------------------------------------------------------------

AnsiString OSGetComputerName() {
    char name[256] = {};
    // The buffer starts zeroed and its last byte is withheld from the call, so a name that is cut
    // short still ends in a terminator.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    AnsiString result(name);
    for (char& c : result)
        c = AnsiUpperCase(c);
    return result.substr(0, 15);
}

Cardinal OSGetProcessID() {
    return static_cast<Cardinal>(getpid());
}
Cardinal OSGetThreadID() {
    return GetCurrentThreadId();
}

AnsiString OSGetUserName() {
    return AnsiString(AccountName()).substr(0, 255);
}

// --- Errors ----------------------------------------------------------------------------------------

Integer OSLastError() {
    return Integer(GetLastError());
}
void OSSetLastError(Integer error) {
    SetLastError(DWord(error));
}
// Socket failures are recorded in the same per-thread error number.
Integer OSLastSocketError() {
    return OSLastError();
}
Word OSLastNativeError() {
    return MapOSErrorToEngineCode(OSLastError());
}

// --- Comparison and case mapping -------------------------------------------------------------------

int OSCompareFileNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        Byte ca = static_cast<Byte>(AnsiUpperCase(*a));
        Byte cb = static_cast<Byte>(AnsiUpperCase(*b));
        // Testing for a difference before the end of the text makes a name sort ahead of its
        // extensions: "ab" against "abc" compares 0 with 'C' and gives -1.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

namespace {

int CompareBytes(char a, char b) {
    // Plain char may be signed; the casts make bytes from 128 up sort after the ASCII ones.
    Byte ua = static_cast<Byte>(a), ub = static_cast<Byte>(b);
    return ua == ub ? 0 : (ua < ub ? -1 : 1);
}

int CompareCharsUnder(Cardinal locale, char a, char b, TLocaleCompareKind kind) {
    int result;
    // Locale 0, or a comparison that the locale function cannot do, falls back to byte order.
    if (locale == 0 || !OSLocaleCompare(locale, &a, 1, &b, 1, kind, result)) return CompareBytes(a, b);
    return result;
}

} // namespace

int OSCompareChar(Cardinal locale, char a, char b) {
    return CompareCharsUnder(locale, a, b, lckExact);
}

int OSCompareCharNoAccent(Cardinal locale, char a, char b) {
    return CompareCharsUnder(locale, a, b, lckNoAccents);
}

int OSCompareStrings(Cardinal locale, const char* a, const char* b, Integer length, bool caseInsensitive) {
    if (locale != 0) {
        std::size_t aLength = std::strlen(a), bLength = std::strlen(b);
        // A positive length caps both texts; zero or less compares them whole. With a locale, both
        // texts need a terminator even when a length is given.
        if (length > 0) {
            aLength = std::min(aLength, std::size_t(length));
            bLength = std::min(bLength, std::size_t(length));
        }
        int result;
        if (OSLocaleCompare(locale, a, aLength, b, bLength,
                            caseInsensitive ? lckNoAccentsNoCase : lckNoAccents, result))
            return result;
    }
    // Byte order. Texts end at their terminator: a longer text sorts after its own prefix, and nothing
    // beyond a terminator is compared.
    std::size_t limit = length > 0 ? std::size_t(length) : std::strlen(a) + 1;
    for (std::size_t i = 0; i < limit; ++i) {
        Byte ca = static_cast<Byte>(caseInsensitive ? AnsiUpperCase(a[i]) : a[i]);
        Byte cb = static_cast<Byte>(caseInsensitive ? AnsiUpperCase(b[i]) : b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    // Reached only with a positive length, when that many leading bytes match and none is a
    // terminator: "abc" and "abd" with length 2 are equal.
    return 0;
}

// Maps in place, byte for byte, so the text keeps its length; the locale is ignored.
void OSUpperString(Cardinal, char* text) {
    for (; *text; ++text)
        *text = AnsiUpperCase(*text);
}

void OSLowerString(Cardinal, char* text) {
    for (; *text; ++text)
        *text = AnsiLowerCase(*text);
}

// --- System, time and identifiers ------------------------------------------------------------------

double OSGetVersion() {
    utsname info{};
    if (uname(&info) != 0) return 0;
    int major = 0, minor = 0;
    // Reads just the two leading numbers of the release text; a number that is absent stays 0.
    std::sscanf(info.release, "%d.%d", &major, &minor);
    // The number whose text is major, point, minor (minor 10 gives .1), independent of any C locale.
    double scale = 10;
    // Finds the smallest power of ten above minor, and at least 10: major 5 with minor 15 stops at
    // 100 and gives 5.15.
    while (scale <= minor)
        scale *= 10;
    return major + minor / scale;
}

int OSGetPlatform() {
    return 2;
}

Cardinal OSGetTickCount() {
    return GetTickCount();
}

Cardinal OSCalcElapsedTime(Cardinal start, Cardinal end) {
    // Unsigned subtraction stays right across one wrap of the tick count: from 4294967290 to 10 is
    // 16 milliseconds.
    return end - start;
}

// Days are the whole part and the time of day the fraction, so noon on 1970-01-01 is 25569.5.
TDateTime OSUTCDateTime() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // 1970-01-01 is day 25,569 of the date-time count.
    return 25569.0 + double(ms) / 86400000.0;
}

AnsiString OSCreateGUIDString() {
    // Each thread seeds its own generator on its first call, so no lock is needed; the thread
    // number and tick count are mixed into the seed to help keep threads apart.
    static thread_local std::mt19937_64 generator(std::random_device{}() ^
                                                  (UInt64(OSGetThreadID()) << 32 | OSGetTickCount()));
    Byte bytes[16];
    for (int i = 0; i < 16; i += 8) {
        UInt64 r = generator();
        std::memcpy(bytes + i, &r, 8);
    }
    bytes[6] = Byte((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = Byte((bytes[8] & 0x3F) | 0x80); // variant
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString text = "{";
    for (int i = 0; i < 16; ++i) {
        // The hyphens split the 32 digits into groups of 8, 4, 4, 4 and 12; with the braces the
        // text has 38 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text + "}";
}
