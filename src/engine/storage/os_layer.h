#pragma once
// The engine's one road into the operating system: critical sections and events, locale identifiers,
// well-known folders and identity, files with byte-range locks, the last error, locale comparisons,
// the system version, clocks and GUID texts. Nothing above this layer touches handles or clocks.
//
// File names are given in the engine's form ('\' separators allowed); they are converted at this edge.
// Failures never raise: they come back as a negative handle, false, -1 or 0, with the calling thread's
// last error set (Windows-style numbers: 2 not found, 5 access denied, 32 sharing violation ...).

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/rtl/threads.h"
#include "platform/rtl/types.h"

class TStrings;

// Critical sections are re-entrant for their owning thread.
class TOSCriticalSection : public TCriticalSection {
public:
    // So that std::lock_guard can hold a section for a scope.
    void lock() { Enter(); }
    void unlock() { Leave(); }
};

TOSCriticalSection* OSAllocCriticalSection();
void OSInitializeCriticalSection(TOSCriticalSection* section);
void OSEnterCriticalSection(TOSCriticalSection* section);
void OSLeaveCriticalSection(TOSCriticalSection* section);
void OSDeleteCriticalSection(TOSCriticalSection* section);
void OSDeAllocCriticalSection(TOSCriticalSection*& section);

// Manual-reset events, initially not signalled.
class TOSEvent;
TOSEvent* OSAllocEvent();
void OSSetEvent(TOSEvent* event);
void OSResetEvent(TOSEvent* event);
// 1 signalled, 2 timed out, 0 abandoned, 3 failed.
int OSWaitForEvent(TOSEvent* event, Cardinal milliseconds);
void OSDeAllocEvent(TOSEvent*& event);

// Locale identifiers: language in the low 16 bits, sort above; a language carries the primary
// language in its low 10 bits and the sublanguage in the 6 bits above.
Cardinal OSLocaleID(Word language, Word sort);
Word OSLanguageID(Byte primary, Byte sub);
Word OSPrimaryLanguageID(Word id);
Word OSSubLanguageID(Word id);
bool OSValidLocale(Cardinal locale);

// Comparison under a named locale: the whole texts given, accents and case as the kind says. False when
// the system has no collation for the locale.
enum TLocaleCompareKind { lckExact, lckNoAccents, lckNoAccentsNoCase };
bool OSLocaleCompare(Cardinal locale, const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                     TLocaleCompareKind kind, int& result);
// The order of two wide (UTF-16) texts under the locale; in character order without a locale or where
// the locale has no collation.
int OSCompareWideStrings(Cardinal locale, const char16_t* a, std::size_t aLength, const char16_t* b,
                         std::size_t bLength);

// What the system knows of a named locale's formats, without user overrides; fields it has no value for
// are left as they were.
struct TOSLocaleFormats {
    AnsiString CurrencyString;
    Integer CurrencyFormat = 0;
    // The platform's negative currency forms 0 to 15 ("($1)", "-$1", "$-1", "$1-", "(1$)", ... "(1 $)").
    Integer NegCurrFormat = 0;
    char ThousandSeparator = 0;
    char DecimalSeparator = 0;
    Integer CurrencyDecimals = -1;
    char DateSeparator = 0;
    AnsiString ShortDateFormat;
    AnsiString LongDateFormat;
    char TimeSeparator = 0;
    AnsiString TimeAMString;
    AnsiString TimePMString;
    bool HasTimeFormat = false;
    bool HourLeadingZero = false;
    bool Hours24 = false;
    std::vector<AnsiString> ShortMonthNames, LongMonthNames, ShortDayNames, LongDayNames; // days Sunday first
};
bool OSGetLocaleFormats(Cardinal locale, TOSLocaleFormats& formats);

// The named locales that the system offers: identifier, display name and language abbreviation.
struct TOSLocaleInfo {
    Cardinal ID;
    AnsiString Name;
    AnsiString Abbreviation;
};
std::vector<TOSLocaleInfo> OSEnumLocales();

extern const char* const OSBackSlash;
extern const char* const OSForwardSlash;
extern const char* const OSColon;
extern const char* const OSExtSeparator;

AnsiString OSGetCurrentDirectory();
AnsiString OSGetTempDirectory(); // with its trailing separator
AnsiString OSGetWindowsDirectory();
AnsiString OSGetSystemDirectory();
AnsiString OSGetAppDataDirectory();
AnsiString OSGetCommonDataDirectory();
AnsiString OSGetComputerName(); // at most 15 characters
AnsiString OSGetUserName();
Cardinal OSGetProcessID();
Cardinal OSGetThreadID();

// Files. A handle is a signed 32-bit value; negative means failure.
int OSFileAttr(const AnsiString& name, bool unused = false);    // 1 read-only, 0 plain, -1 missing
Integer OSFileAge(const AnsiString& name, bool unused = false); // packed date-time, -1 when missing
bool OSFileExists(const AnsiString& name, bool unused = false);
AnsiString OSTempFileName(const AnsiString& directory, const AnsiString& extension);
// The same name scheme with the caller's test of existence.
AnsiString OSTempFileName(const AnsiString& directory, const AnsiString& extension,
                          const std::function<bool(const AnsiString&)>& exists);
Integer OSFileOpen(const AnsiString& name, bool readOnly, bool exclusive, bool temporary, bool hidden);
Integer OSFileCreate(const AnsiString& name, bool temporary, bool hidden);
bool OSFileClose(Integer handle);
bool OSFileDelete(const AnsiString& name);
bool OSFileRename(const AnsiString& oldName, const AnsiString& newName);
bool OSFileLock(Integer handle, Int64 offset, Int64 length);
bool OSFileUnlock(Integer handle, Int64 offset, Int64 length);
Int64 OSFileSeek(Integer handle, Int64 offset, int origin);
Integer OSFileRead(Integer handle, void* buffer, Integer count);
// Positioned transfers: they neither use nor move the handle's position.
Integer OSFileReadAt(Integer handle, Int64 offset, void* buffer, Integer count);
Integer OSFileWriteAt(Integer handle, Int64 offset, const void* buffer, Integer count);
Integer OSFileWrite(Integer handle, const void* buffer, Integer count);
// One piece of a gathered write.
struct TOSWritePiece {
    const void* Bytes;
    Integer Count;
};
// Writes the pieces one after another from offset, as one write of the file layer (the handle's position
// is left alone): the bytes written, -1 when nothing could be written.
Integer OSFileWritePiecesAt(Integer handle, Int64 offset, const TOSWritePiece* pieces, Integer count);
bool OSSetEndOfFile(Integer handle);
// Cuts (or extends) the file to size; the handle's position is left alone.
bool OSFileSetSize(Integer handle, Int64 size);
bool OSFileFlush(Integer handle);
void OSListFiles(TStrings& list, const AnsiString& pattern, bool withExtension);
void OSDeleteFiles(const AnsiString& pattern);
Int64 OSSizeOfFile(const AnsiString& name);
TDateTime OSTimeStampOfFile(const AnsiString& name);
// A test's hook on the writing side of the file layer: asked before every write, change of a file's end
// and flush to the disk made through this layer, with the handle; when it answers false that operation
// fails as it would on a full or failing disk. Empty by default: nothing is failed.
enum class TOSWriteKind { Write, SetSize, Flush };
void OSSetWriteFailureHook(std::function<bool(TOSWriteKind kind, Integer handle)> hook);

// The calling thread's last operating-system error; OSSetLastError is how this layer records it.
Integer OSLastError();
void OSSetLastError(Integer error);
Integer OSLastSocketError();
Word OSLastNativeError();

// Comparison and case mapping on zero-terminated texts; results -1, 0, 1.
int OSCompareFileNames(const char* a, const char* b);
int OSCompareChar(Cardinal locale, char a, char b);
int OSCompareCharNoAccent(Cardinal locale, char a, char b);
int OSCompareStrings(Cardinal locale, const char* a, const char* b, Integer length, bool caseInsensitive);
void OSUpperString(Cardinal locale, char* text);
void OSLowerString(Cardinal locale, char* text);

double OSGetVersion();
int OSGetPlatform();
Cardinal OSGetTickCount();
Cardinal OSCalcElapsedTime(Cardinal start, Cardinal end);
TDateTime OSUTCDateTime();
AnsiString OSCreateGUIDString();
