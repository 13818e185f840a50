#pragma once
// Thin wrappers over the operating system that the rest of the program calls by name: registry values,
// computer and user names, system folders and environment strings, the system's version and a plain-text
// system report, unique component names, the program's resources and sounds, starting programs and
// documents through the desktop, and the silent abort of an operation.
//
// The registry is a key/value file in the program home ("registry.ini"): one section per root and key
// path, one entry per value. The current user's shell folders ("Desktop", "Programs" ...) answer the
// XDG user folders unless a value was written.
//
// What needs the UI (pumping window messages, playing sounds, the hourglass, resources) goes through
// the hooks at the end, which the UI layer installs; without them these are quiet no-ops.

#include <functional>

#include "platform/rtl/types.h"

class TComponent;
class TStrings;

// ---- Registry ----

using HKEY = DWord;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;

// The text value; empty when the key or value is missing. Nothing is created.
AnsiString ReadReg(HKEY root, const AnsiString& key, const AnsiString& name);
// Creates the key when missing and writes the value; false when the store cannot be written.
bool WriteReg(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value);
// Deletes the value; false when the key or the value does not exist or the store cannot be written.
bool DelRegName(HKEY root, const AnsiString& key, const AnsiString& name);
// Deletes the key with its values and sub-keys; false when it did not exist.
bool DeleteReg(HKEY root, const AnsiString& key);

// The key of the current user's shell folders.
extern const char* const ShellFoldersKey;

// ---- Names and folders ----

// The computer's name (up to 15 characters), or the error text with "FN-2201".
AnsiString ComputerName();
// The user's login name (up to 260 characters), or the error text with "FN-2202".
AnsiString UserName();
// The system's program folder and its configuration root; on failure dir holds the error text with
// "FN-2203" / "FN-2204" and the answer is false.
bool SystemDir(AnsiString& dir);
bool WindowsDir(AnsiString& dir);
// The current folder and the folder for temporary files; on failure LastJixError holds "FN-2205" /
// "FN-2206", dir is the program home and the answer is false.
bool CurrentDir(AnsiString& dir);
bool TempPath(AnsiString& dir);
// The text with every %NAME% of a set environment variable replaced by its value (unknown names stay);
// an expansion longer than 8192 characters gives "Buffer is too small" and false.
bool GetEnviron(const AnsiString& text, AnsiString& result);
// The name and version of the operating system, or the error text with "FN-2210".
AnsiString WindowsVersion();
// The newest of the framework versions "2.0", "1.1", "1.0" that the registry lists, else empty.
AnsiString GetDotNET_Ver();
// Appends the plain-text system report.
void GetComputerInfo(TStrings& lines);

// ---- Components and resources ----

// base + "1", base + "2" ... the first that no component of owner is named; empty when none is free.
AnsiString GetUniqueName(const TComponent* owner, const AnsiString& base);
// The bytes of the program's data resource of that name; empty when there is none.
AnsiString GetRcDataAsString(const AnsiString& name);
// The program's numbered strings: the texts its units keep under a number (the message catalogue's
// among them, each unit its own block of numbers). A number kept twice keeps its last text.
void AddResString(int id, const AnsiString& text);
// The text kept under the number, else what ResourceStringHook answers for it, else empty.
AnsiString LoadResString(int id);
// The program's resource string of that number, formatted with the one argument.
AnsiString FmtRcStr(int id, int arg);
AnsiString FmtRcStr(int id, const AnsiString& arg);

enum TResWav {
    wavNone,
    wavASTERISK,
    wavWARNING,
    wavERROR,
    wavNEW,
    wavDELETE,
    wavDONE,
    wavRECV,
    wavSEND,
    wavREMIND,
    wavSIFI
};
// "WAV_ASTERISK" ... by TResWav (wavNone has none).
AnsiString ResWavName(TResWav wav);
// Plays the sound asynchronously unless it is wavNone or the PlaySound option is off; a sound that is
// missing or cannot be played gives the system beep instead.
void PlayResWav(TResWav wav);

// ---- Shell ----

enum TShellExecuteOp { seoOpen, seoPrint, seoExplore, seoSelect };
// Hands the file to the desktop (open, print, show the folder, show the folder with the file); failures
// show the error box with the reason, two line breaks, "File name:", a line break and the name. Answers
// whether the desktop took it.
// A web address whose host is empty ("http:///kb/index.htm", from a host setting left empty) is not handed
// on: the user is told that the link's web address is not set.
bool DoShellExecute(TShellExecuteOp op, const AnsiString& fileName);
// Whether the text is a web address ("scheme://host/...") with no host: it leads nowhere.
bool IsAddressWithoutHost(const AnsiString& address);
// Starts the program with the parameters (each up to 259 characters, split at blanks outside double
// quotes); on failure shows the system's last error. Answers whether it started.
bool RunProgram(const AnsiString& program, const AnsiString& params);
// Restores the default cursor and raises the silent abort "Operation aborted".
[[noreturn]] void DoAbort();

// ---- Hooks of the UI layer ----

// Handles pending window messages.
extern std::function<void()> ProcessMessagesHook;
// Plays the named sound resource asynchronously; false when it is missing or cannot be played.
extern std::function<bool(const AnsiString& resourceName)> PlaySoundHook;
extern std::function<void()> BeepHook;
// The bytes of a named resource; false when there is none.
extern std::function<bool(const AnsiString& name, AnsiString& bytes)> ResourceHook;
// The resource string of a number; false when there is none.
extern std::function<bool(int id, AnsiString& text)> ResourceStringHook;
// Shows the hourglass (true) or the default cursor (false).
extern std::function<void(bool busy)> HourglassHook;
// Hands a file or address to the desktop with a verb ("open", "print", "explore", "select"); answers 0
// or one of the shell error numbers (2 file not found, 3 path not found, 5 access denied, 31 no
// associated program). The default runs the desktop's opener (xdg-open) without waiting.
extern std::function<int(const AnsiString& verb, const AnsiString& target)> ShellOpenHook;

// ProcessMessagesHook when installed.
void ProcessMessages();
