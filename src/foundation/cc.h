#pragma once
// Text coders that need no key from outside: Base64 (RFC 4648) for mail, the JX coder that keeps stored
// passwords from being read at a glance, and the scramblers of the text exchanged with the Switchboard.
// All take and give 8-bit texts.

#include "platform/rtl/types.h"

class TStrings;

extern const char* const base64;
// The digits of base 62: 0-9, A-Z, a-z.
extern const char* const base62;

AnsiString Encode64(const AnsiString& text);
// Line breaks and '=' are skipped; a character outside the alphabet stops the decoding with false and the
// error "CC-001" in LastJixError (the bytes decoded so far stay in result).
bool Decode64(const AnsiString& text, AnsiString& result);
// Base64 in lines of 76 characters, added to lines / joined with every line ended by CR LF.
void Encode64AsPage(const AnsiString& text, TStrings& lines);
AnsiString Encode64AsPage(const AnsiString& text);

// A random permutation of the Base64 alphabet followed by the text encoded with it.
AnsiString EncodeJX(const AnsiString& text);
bool DecodeJX(const AnsiString& text, AnsiString& result);

// The scrambled form of a request to the Switchboard (empty for an empty text).
AnsiString Zashifruy1(const AnsiString& text);
// The plain text of a scrambled Switchboard reply; false with "CC-020" in LastJixError on a bad text.
bool Rashifruy1(const AnsiString& text, AnsiString& result);

// ---- Switchboard account names ----
// An account name is a school part, optionally "_" and a suffix of digits.
enum TImailType { itUnknown, itFree, itSchool, itInstructor };
namespace Cc {
// itUnknown for no name, itFree without a suffix (an independent account), itSchool for a suffix of
// zeros only (the school's office), itInstructor for any other suffix (an instructor of a school).
TImailType GetImailType(const AnsiString& account);
// The Switchboard mail address of an account: the name in lower case, "@switch+" and the Switchboard's
// domain (the installation's Switchboard host after its first "www.", empty when it has none).
AnsiString Calc_Imail(const AnsiString& account);
// The mail address of the school office account of an account: its lower-cased school part, "_" and as
// many zeros as the account's suffix has characters.
AnsiString Calc_SchoolImail(const AnsiString& account);
// The school office account name of an account, in the account's own case.
AnsiString Calc_SCH_account(const AnsiString& account);
// True for an address with no suffix between its first "_" and the "@" after it; otherwise true only
// when the address's account part is exactly the lower-cased account.
bool IsValidImail(const AnsiString& account, const AnsiString& address);
// The Switchboard's domain as addresses carry it.
AnsiString SwitchboardDomain();
}

// The version information of a program file. This program's own file carries the version of this build;
// any other file carries none (every text stays empty); a missing file reads "File not found".
class TAppVerInfo {
public:
    TAppVerInfo() = default;
    explicit TAppVerInfo(const AnsiString& fileName) { Read(fileName); }

    void Read(const AnsiString& fileName);
    // ShortVersion: the first two dotted parts of FileVersion (empty parts skipped).
    void FileVerToProductVer();

    AnsiString CompanyName;
    AnsiString LegalCopyright;
    AnsiString LegalTrademarks;
    AnsiString ProductName;
    AnsiString ProductVersion;
    AnsiString FileVersion;
    AnsiString ShortVersion;
    AnsiString FileDescription;
    AnsiString InternalName;
    AnsiString OriginalFilename;
    AnsiString Comments;
    AnsiString Languages;
};

// The version of this build ("4.2.0.0"): its first two parts name the diary format it makes ("4.2").
AnsiString BuildVersion();
// The file of the running program.
AnsiString RunningProgramFile();
