// The engine's operating-system layer: sections, events, identity, clocks, comparisons and case mapping.
// The file functions live in os_files.cpp.

#include "engine/storage/os_layer.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace detail {
// Stand-ins until the runtime's text and error services are available.
thread_local Integer tLastError = 0;
inline char UpperChar(char c) {
    Byte b = static_cast<Byte>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
        return static_cast<char>(b - 0x20);
    switch (b) {
    case 0x9A: return '\x8A';
    case 0x9C: return '\x8C';
    case 0x9E: return '\x8E';
    case 0xFF: return '\x9F';
    default: return c;
    }
}
inline char LowerChar(char c) {
    Byte b = static_cast<Byte>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A: return '\x9A';
    case 0x8C: return '\x9C';
    case 0x8E: return '\x9E';
    case 0x9F: return '\xFF';
    default: return c;
    }
}
} // namespace detail

// --- Critical sections and events -------------------------------------------------------------------

TOSCriticalSection* OSAllocCriticalSection() { return new TOSCriticalSection; }
void OSInitializeCriticalSection(TOSCriticalSection*) {}
void OSEnterCriticalSection(TOSCriticalSection* section) { section->Enter(); }
void OSLeaveCriticalSection(TOSCriticalSection* section) { section->Leave(); }
void OSDeleteCriticalSection(TOSCriticalSection*) {}
void OSDeAllocCriticalSection(TOSCriticalSection*& section) {
    delete section;
    section = nullptr;
}

class TOSEvent {
public:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Signalled = false;
};

TOSEvent* OSAllocEvent() { return new TOSEvent; }

void OSSetEvent(TOSEvent* event) {
    {
        std::lock_guard<std::mutex> guard(event->Mutex);
        event->Signalled = true;
    }
    event->Changed.notify_all();
}

void OSResetEvent(TOSEvent* event) {
    std::lock_guard<std::mutex> guard(event->Mutex);
    event->Signalled = false;
}

int OSWaitForEvent(TOSEvent* event, Cardinal milliseconds) {
    if (!event)
        return 3;
    std::unique_lock<std::mutex> lock(event->Mutex);
    bool signalled = event->Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                             [event] { return event->Signalled; });
    return signalled ? 1 : 2;
}

void OSDeAllocEvent(TOSEvent*& event) {
    delete event;
    event = nullptr;
}

// --- Locale identifiers ----------------------------------------------------------------------------

Cardinal OSLocaleID(Word language, Word sort) { return Cardinal(sort) * 65536 + language; }
Word OSLanguageID(Byte primary, Byte sub) { return Word((sub & 63) * 1024 + primary); }
Word OSPrimaryLanguageID(Word id) { return id & 1023; }
Word OSSubLanguageID(Word id) { return (id >> 10) & 63; }

const char* const OSBackSlash = "\\";
const char* const OSForwardSlash = "/";
const char* const OSColon = ":";
const char* const OSExtSeparator = ".";

// --- Identity ----------------------------------------------------------------------------------------

AnsiString OSGetComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    AnsiString result(name);
    for (char& c : result)
        c = detail::UpperChar(c);
    return result.substr(0, 15);
}

Cardinal OSGetProcessID() { return static_cast<Cardinal>(getpid()); }
Cardinal OSGetThreadID() { return static_cast<Cardinal>(syscall(SYS_gettid)); }

// --- Errors ----------------------------------------------------------------------------------------

Integer OSLastError() { return detail::tLastError; }
void OSSetLastError(Integer error) { detail::tLastError = error; }

// --- Comparison and case mapping -------------------------------------------------------------------

int OSCompareFileNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        Byte ca = static_cast<Byte>(detail::UpperChar(*a));
        Byte cb = static_cast<Byte>(detail::UpperChar(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

int OSCompareChar(Cardinal locale, char a, char b) {
    if (locale == 0) {
        Byte ua = static_cast<Byte>(a), ub = static_cast<Byte>(b);
        return ua == ub ? 0 : (ua < ub ? -1 : 1);
    }
    const char sa[2] = {a, 0}, sb[2] = {b, 0};
    return OSCompareStrings(locale, sa, sb, 0, false);
}

int OSCompareCharNoAccent(Cardinal locale, char a, char b) { return OSCompareChar(locale, a, b); }

int OSCompareStrings(Cardinal locale, const char* a, const char* b, Integer length, bool caseInsensitive) {
    // Byte order. Texts end at their terminator: a longer text sorts after its own prefix, and nothing
    // beyond a terminator is compared.
    std::size_t limit = length > 0 ? std::size_t(length) : std::strlen(a) + 1;
    (void)locale;
    for (std::size_t i = 0; i < limit; ++i) {
        Byte ca = static_cast<Byte>(caseInsensitive ? detail::UpperChar(a[i]) : a[i]);
        Byte cb = static_cast<Byte>(caseInsensitive ? detail::UpperChar(b[i]) : b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

void OSUpperString(Cardinal, char* text) {
    for (; *text; ++text)
        *text = detail::UpperChar(*text);
}

void OSLowerString(Cardinal, char* text) {
    for (; *text; ++text)
        *text = detail::LowerChar(*text);
}

// --- System, time and identifiers ------------------------------------------------------------------

double OSGetVersion() {
    utsname info{};
    if (uname(&info) != 0)
        return 0;
    int major = 0, minor = 0;
    std::sscanf(info.release, "%d.%d", &major, &minor);
    return std::stod(std::to_string(major) + "." + std::to_string(minor));
}

int OSGetPlatform() { return 2; }

Cardinal OSGetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<Cardinal>(ms.count());
}

Cardinal OSCalcElapsedTime(Cardinal start, Cardinal end) { return end - start; }

TDateTime OSUTCDateTime() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // 1970-01-01 is day 25,569 of the date-time count.
    return 25569.0 + double(ms) / 86400000.0;
}

AnsiString OSCreateGUIDString() {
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
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text + "}";
}
