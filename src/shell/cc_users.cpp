// The database users, their file and the rights questions.

#include "shell/cc_users.h"

#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_random.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// Keeps the database users as text lines, loads and saves them through the JX coder and answers
// what the current user may do. LoadFromFile first sets up free access with the owner as
// administrator, then replaces this with the file's contents, or calls FailClosed when the file
// cannot be read. SetUser moves CurrentUserName and CurrentLevel to another user, and the rights
// questions read that level together with FreeAccess and RemoteSesn. A failed load sets
// fLoadFailed, which blocks SaveToFile until a load succeeds.
TDbUsers* DbUsers = nullptr;
const char* const DefaultUserPassword = "quibtern";
const char* const UsersFileNotWritten =
    "The database users file could not be read, so nothing is written to it: only the owner can log on "
    "until it is repaired. To learn how to reset database access, please go to Help Menu, select How "
    "To... and click Reset Multi User Access";

namespace {

constexpr const char* kFreeAccess = "[Free Access]";
constexpr const char* kLoadFailed =
    "Error occurred during loading Database users profile. To learn how to reset database access, please "
    "go to Help Menu, select How To... and click Reset Multi User Access";

AnsiString UsersFile() {
    return MeFname("mua");
}

// Upper case of the letters A to Z only.
char UpperAZ(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Letters outside A to Z have to match exactly, so the result does not depend on the system's
// language.
bool SameNameAZ(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAZ(a[i]) != UpperAZ(b[i])) return false;
    return true;
}

} // namespace

// The level is written as its number: the name "Ann" with an empty password and ulView gives
// "Ann=quibtern|1". Renumbering the enum would change the meaning of stored files.
AnsiString TDbUsers::FormatUser(const AnsiString& name, const AnsiString& password, TDbUsersLevel level) {
    return Format("%s=%s|%d", {name, password.empty() ? AnsiString(DefaultUserPassword) : password,
                               int(level)});
}

AnsiString TDbUsers::GetUserName(int index) const {
    if (index < 0 || index >= Count()) return "";
    const AnsiString line = Strings(index);
    const size_t eq = line.find('=');
    // A line without "=" counts as a name alone; GetPassword then gives an empty text.
    return eq == AnsiString::npos ? line : line.substr(0, eq);
}

AnsiString TDbUsers::GetPassword(int index) const {
    if (index < 0 || index >= Count()) return "";
    const AnsiString line = Strings(index);
    const size_t eq = line.find('=');
    if (eq == AnsiString::npos) return "";
    const size_t bar = line.find('|', eq + 1);
    // For "Ann=abc|1" the "=" is at 3 and the bar at 7, so 7 - 3 - 1 = 3 characters are taken from
    // position 4: "abc". Without a bar the rest of the line is the password.
    return line.substr(eq + 1, bar == AnsiString::npos ? AnsiString::npos : bar - eq - 1);
}

TDbUsersLevel TDbUsers::GetLevel(int index) const {
    if (index < 0 || index >= Count()) return ulDenied;
    const AnsiString line = Strings(index);
    const size_t bar = line.find('|');
    if (bar == AnsiString::npos) return ulDenied;
    const int level = StrToIntDef(line.substr(bar + 1), -1);
    // Anything but a number from 0 to 3 gives no access: "Ann=abc|7" and "Ann=abc|x" both read as
    // ulDenied.
    return level >= ulDenied && level <= ulAdmin ? TDbUsersLevel(level) : ulDenied;
}

// When a name occurs twice, the first line counts.
int TDbUsers::GetUserIndex(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameNameAZ(GetUserName(i), name)) return i;
    return -1;
}

// An owner whose line carries a lower level is raised to administrator again. The installation's
// password is used only when the owner is missing from the list.
void TDbUsers::InsureOwner() {
    const AnsiString owner = OwnerName();
    const int i = GetUserIndex(owner);
    if (i < 0)
        Add(FormatUser(owner, Installation.OwnerPassword, ulAdmin));
    else
        SetStrings(i, FormatUser(owner, GetPassword(i), ulAdmin));
}

void TDbUsers::FailClosed() {
    Clear();
    // The list has just been cleared, so the owner is added with the installation's password and
    // not with one from an earlier load.
    InsureOwner();
    FreeAccess = false;
    CurrentUserName.clear();
    CurrentLevel = ulDenied;
    fLoadFailed = true;
}

bool TDbUsers::LoadFromFile() {
    // These defaults are the complete result when there is no file yet. The user and level set
    // here also stay after a successful load, until a log-on changes them.
    FreeAccess = true;
    fLoadFailed = false;
    Clear();
    InsureOwner();
    CurrentUserName = OwnerName();
    CurrentLevel = ulAdmin;
    const AnsiString fileName = UsersFile();
    if (!FileExists(fileName)) return true;

    TStringList lines;
    if (!LoadFromFileEx(fileName, lines)) {
        ErrorMsg(FmtECode("CC-210", LastJixError + "\r\r" + kLoadFailed));
        FailClosed();
        return false;
    }
    // Decoded into a list of their own: a line that does not decode leaves nothing half-decoded behind,
    // so no later save can scramble a line twice.
    TStringList plain;
    for (int i = 0; i < lines.Count(); ++i) {
        AnsiString text;
        if (!DecodeJX(lines[i], text)) {
            ErrorMsg(FmtECode("CC-211", LastJixError + "\r\r" + kLoadFailed));
            FailClosed();
            return false;
        }
        plain.Add(text);
    }
    for (int i = 0; i < plain.Count(); ++i) {
        const AnsiString line = plain[i];
        const size_t eq = line.find('=');
        // The text before "=" must be exactly the free-access key. If no line has it, FreeAccess
        // keeps the default true.
        if (eq == AnsiString::npos || line.compare(0, eq, kFreeAccess) != 0) continue;
        FreeAccess = line.substr(eq + 1) == "1";
        // The setting must not remain in the list, where it would appear as a user and be written
        // a second time by SaveToFile. The loop ends here, so the shifted indexes do no harm.
        plain.Delete(i);
        break;
    }
    Assign(plain);
    // Assign has replaced the provisional list, owner included, so the owner is ensured again, now
    // with the password from the file.
    InsureOwner();
    return true;
}

bool TDbUsers::SaveToFile() {
    if (fLoadFailed) {
        LastJixError = FmtECode("CC-221", UsersFileNotWritten);
        return false;
    }
    TStringList coded;
    coded.Add(EncodeJX(AnsiString(kFreeAccess) + (FreeAccess ? "=1" : "=0")));
    for (int i = 0; i < Count(); ++i)
        coded.Add(EncodeJX(Strings(i)));
    if (!SaveToFileEx(UsersFile(), coded)) {
        ErrorMsg(FmtECode("CC-220", LastJixError));
        return false;
    }
    return true;
}

// Only the lines and the load state are taken over; free access and the current user stay as they
// are here.
void TDbUsers::AssignUsers(const TDbUsers& other) {
    Assign(other);
    fLoadFailed = other.fLoadFailed;
}

bool TDbUsers::SetUser(const AnsiString& name, const AnsiString& password, bool adminOnly) {
    const int i = GetUserIndex(name);
    if (i < 0) return false;
    const TDbUsersLevel level = GetLevel(i);
    if (GetPassword(i) != password || level == ulDenied) return false;
    // Returns before the current user is touched, so an administrator can approve one operation
    // without replacing the person logged on.
    if (adminOnly) return level == ulAdmin;
    CurrentUserName = GetUserName(i);
    CurrentLevel = level;
    return true;
}

AnsiString TDbUsers::rCurrentUser() const {
    return CurrentUserName.empty() ? UserName() : CurrentUserName;
}

// A user with ulView or ulDenied passes only through free access or a server diary.
bool TDbUsers::rCanEdit() const {
    return FreeAccess || CurrentLevel == ulOperator || CurrentLevel == ulAdmin || RemoteSesn;
}

bool TDbUsers::rAccessDenied() const {
    if (rCanEdit()) return false;
    AccessDenied("Access Denied. You do not have permission to edit this database");
    return true;
}

bool TDbUsers::rIsOperator() const {
    if (rCanEdit()) return true;
    AccessDenied("Access Denied");
    return false;
}

bool TDbUsers::rIsAdmin() const {
    // The test is made separately from rCanEdit because operators may edit but are refused here.
    if (FreeAccess || CurrentLevel == ulAdmin || RemoteSesn) return true;
    AccessDenied("Access Denied. This operation can only be done by Administrator");
    return false;
}

AnsiString RandomMixChar(int count) {
    static const char kChars[] = "23456789qwertyuiopasdfghjkzxcvbnmQWERTYUPASDFGHJKLZXCVBNM";
    // The terminating zero of the literal is not counted, so Random(57) draws an index from 0 to
    // 56 and never the zero. The assertion stops the build if the set changes its size.
    constexpr int kCount = sizeof kChars - 1;
    static_assert(kCount == 57);
    AnsiString text;
    for (int i = 0; i < count; ++i)
        text += kChars[Random(kCount)];
    return text;
}
