#pragma once
// Digital invitations: the text a school office places on the Switchboard for one of its instructors,
// and its two ends. The school tests its own account and the instructor's new one, then places the
// invitation; the instructor's installation fetches it, checks that it names this installation and has
// not expired, takes over the account password and the synchronisation options it implies, and
// acknowledges it. An invitation is valid until its expiry minute inclusive.

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

// The eleven lines "key=value\n" of an invitation placed at the moment, expiring two days later.
AnsiString FormatInvitation(int schoolNumber, int ovuNumber, TDateTime placed, const AnsiString& school,
                            const AnsiString& mail, const AnsiString& password);
// The expiry the five "EXPIRE_" values give (seconds 0); false when one is missing or not a number, or
// they give no valid date and time.
bool InvitationExpiry(const TStrings& values, TDateTime& expiry);

enum TInvitationCheck { icValid, icNotFound, icOtherInstructor, icExpired };
// What the fetched reply says for this installation at the moment.
TInvitationCheck CheckInvitation(const AnsiString& replyStr, const TStrings& page, int ownNumber, TDateTime now);

// School side: tests the installation's account and the instructor's new one, then places the
// invitation; the status window tells each step ("IPROF-72", "IPROF-71", "IPROF-70" on failure).
bool SendInvitation(int ovuNumber, const AnsiString& fullName, const AnsiString& mail,
                    const AnsiString& newPassword);
// Instructor side: fetches and checks the invitation; when valid, sets up the Switchboard account with
// its password, mode 1, inbox style 2 and the options of a connected instructor, and acknowledges it.
// Otherwise the reason is in LastJixError, in the status window and shown as a warning, and no setting
// changes. False also when the request failed.
bool ReceiveInvitation(int ownNumber);

// Clears the instructor's account on the Switchboard (its online diary and waiting updates) and, when a new
// password is given, gives it that password; the password is the account's own or, for a school's
// instructor, the school office's. The Switchboard's reply goes to the status window.
bool ResetSwitchboardAccount(const AnsiString& account, const AnsiString& password, const AnsiString& newPassword,
                             const AnsiString& firstName, const AnsiString& lastName);
