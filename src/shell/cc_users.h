#pragma once
// The database users of this installation: a list of names with passwords and access levels, who is
// logged on, and the rights questions that windows and table operations ask before they change
// anything. The list lives in the users file "mua" in the program home, each line stored through the JX
// coder. While free access is on (a new installation) every question answers yes and nobody logs on;
// while the open diary lies on a database server the server's own users count and the answer is yes too.
//
// A users file that cannot be read, or one of whose lines does not decode, admits only the owner: the
// list then holds the owner alone, free access is off, and the file is never written until a later
// load succeeds, so the damaged file stays as it is for repair.

#include "platform/rtl/classes.h"

enum TDbUsersLevel { ulDenied, ulView, ulOperator, ulAdmin };

class TDbUsers : public TStringList {
public:
    TDbUsers() = default;

    using TStringList::LoadFromFile;
    using TStringList::SaveToFile;
    // Fills the list from "mua": free access and the owner when there is none; false when the file
    // could not be read or decoded (after the message; only the owner is held then).
    bool LoadFromFile();
    // Writes "mua" (the free-access line, then every user line); false after the "CC-220" message, or
    // without writing while the last load failed (LastJixError tells why).
    bool SaveToFile();
    bool SaveUsers() { return SaveToFile(); }
    // The owner in the list as an administrator, keeping the password it has there.
    void InsureOwner();

    // "<name>=<password>|<level>"; an empty password becomes the default one.
    static AnsiString FormatUser(const AnsiString& name, const AnsiString& password, TDbUsersLevel level);
    // The index of the user of that name, the letters A to Z compared without case; -1 when none.
    int GetUserIndex(const AnsiString& name) const;
    // The parts of a user line; an index outside the list gives an empty text or ulDenied.
    AnsiString GetUserName(int index) const;
    AnsiString GetPassword(int index) const;
    TDbUsersLevel GetLevel(int index) const;
    // The log-on test: the password must match exactly and the level must not be ulDenied. With admin
    // only, succeeds only for an administrator and changes nothing; otherwise the user becomes current.
    bool SetUser(const AnsiString& name, const AnsiString& password, bool adminOnly);

    // The user logged on, or the signed-in user's name while nobody is.
    AnsiString rCurrentUser() const;
    bool rCanEdit() const;
    // When editing is not allowed: tells the user so and answers true.
    bool rAccessDenied() const;
    // When editing is not allowed: tells the user so and answers false.
    bool rIsOperator() const;
    // Administrators, free access and server diaries pass; others are told and answered false.
    bool rIsAdmin() const;

    // Whether the last load failed: the file is then never written.
    bool LoadFailed() const { return fLoadFailed; }
    // Takes the lines and the load state of another list (the administration dialog's copy).
    void AssignUsers(const TDbUsers& other);

    AnsiString CurrentUserName;
    TDbUsersLevel CurrentLevel = ulAdmin;
    bool FreeAccess = true;

private:
    // After a failed load: the owner alone, free access off, nobody logged on.
    void FailClosed();
    bool fLoadFailed = false;
};

// Why the users file is not written after a failed load (the dialogs that would write it say so).
extern const char* const UsersFileNotWritten;

// The default password of new users and of a reset: "quibtern".
extern const char* const DefaultUserPassword;

// The users of this installation; made by the shell start-up, freed by its end.
extern TDbUsers* DbUsers;

// A text of count characters drawn at random from the 57 letters and digits that cannot be mistaken for
// one another (no 0, 1, l, I or O).
AnsiString RandomMixChar(int count);
