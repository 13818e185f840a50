#pragma once
// The installation settings: who this installation belongs to (school, user names, role, instructor
// number, owner password), its user account and the Switchboard it talks to. They lie in install.ini,
// section "install", in the program home; no window edits them. LoadInstallSettings reads them (the
// main window's construction runs it); until then they hold the defaults below.

#include "platform/rtl/types.h"

enum TInstallRole : Byte { irInstructor, irSchool };

struct TInstallSettings {
    AnsiString SchoolName;
    AnsiString UserName1; // the installation's owner
    AnsiString UserName2;
    TInstallRole Role = irInstructor;
    int OvuID = 0;            // this installation's instructor number
    AnsiString OwnerPassword; // the owner's first password in the users file
    AnsiString UserAccount;     // "<customer>_<user>" or a plain account name
    AnsiString SwitchboardHost; // host name of the Switchboard server
    AnsiString SwitchboardPort = "80";
    AnsiString SwitchboardHttpVer = "1.0";
    AnsiString SwitchboardCgiBin = "Jix2";
    AnsiString RatesAccount; // the account that publishes the default rates; empty: nobody does

    // The first and second name joined by a blank (without a blank when either is empty).
    AnsiString FullName() const;
    // The installation's own instructor number: OvuID, or 1 (the first temporary number) when the settings
    // give none, so that a fresh installation still has an instructor of its own.
    int OwnOvuID() const { return OvuID > 0 ? OvuID : 1; }
    // False only for an instructor's own diary attached to a school: role "Instructor" with the
    // Switchboard account of a school's instructor. A stand-alone installation (a school's office, or an
    // instructor not attached to a school, as every fresh installation is) runs its own diary: it adds
    // instructors, chooses the instructor-number counter and filters pupils by allocation.
    bool IsMaster() const;
};

extern TInstallSettings Installation;

// Reads install.ini: "SchoolName", "UserName1", "UserName2", "Role" ("School" or "Instructor"), "OvuID",
// "OwnerPassword" (stored through the JX coder), "UserAccount" and the Switchboard keys "SwitchboardHost",
// "SwitchboardPort", "SwitchboardHttpVer", "SwitchboardCgiBin", and "RatesAccount". Missing keys take the defaults; the names
// are copied into Global. A password that does not decode reads as empty.
void LoadInstallSettings();

// The owner of the installation: UserName1, or the signed-in user's name when that is empty.
AnsiString OwnerName();
