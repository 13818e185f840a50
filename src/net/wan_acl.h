#pragma once
// The access lists of one send or receive. The send list routes each Outbox update to a first and a second
// Switchboard account by the installation's role and the owner instructor, and picks the pictures that
// travel with it; the receive list refuses foreign and bounced updates and names the Inbox file of the
// others.

#include <memory>

#include "data/netrec.h"
#include "platform/rtl/classes.h"

class TDataSet;
class TEmailBody;
class TImageField;

// The installation's place in a school: an instructor's own diary, a school's diary or a school's
// instructor.
enum TWanRole { wrIndependent, wrSchool, wrSchoolInstructor };
TWanRole WanRole();

class TBaseAccessList {
public:
    // With a number above 0, the status line "Waiting: %d".
    explicit TBaseAccessList(int waiting);
    virtual ~TBaseAccessList();
    bool OpenInstructors();
    void CloseInstructors();

    TNetRecord Record;
    AnsiString Text;

protected:
    // Positions the private Instructors table on the number; false when the diary has none.
    bool FindInstructor(int ovuID);
    TDataSet* fInstructors = nullptr;
};

class TSendAccessList : public TBaseAccessList {
public:
    // The own account is the address of the installation's Switchboard account; the message receives the
    // pictures to attach.
    TSendAccessList(int waiting, const AnsiString& ownAccount, TEmailBody& message);
    // False when the update cannot be routed at all; true once examined, even with no account named.
    bool RouteUpdate(const AnsiString& path);
    void AttachImage(TImageField* field);

    AnsiString FirstAccount, SecondAccount;
    // Set when the current update is of a table the settings keep from travelling ("Do not transfer
    // Franchise and Expences tables"): it goes to no account and leaves the Outbox as handled.
    bool Withheld = false;
    // The picture files attached to the current update.
    TStringList Pictures;

private:
    AnsiString fOwnAccount;
    TEmailBody& fMessage;
};

class TRecvAccessList : public TBaseAccessList {
public:
    // The own account's updates come back only when another computer uses the same account: refused.
    TRecvAccessList(int waiting, const AnsiString& ownAccount, const AnsiString& diaryFolder);
    bool AcceptIncoming(const AnsiString& text);

    AnsiString InboxFolder;
    AnsiString Path;

private:
    AnsiString fOwnAccount;
};
