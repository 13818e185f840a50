// The installation settings and their file.

#include "foundation/fn_install.h"

#include "foundation/cc.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"

// Holds the single set of installation settings that the rest of the program reads, and fills it
// from the ini file. LoadInstallSettings overwrites the fields of this object and copies the names
// on to Global. Code that runs before that call sees the defaults of the structure.
TInstallSettings Installation;

AnsiString TInstallSettings::FullName() const {
    if (UserName1.empty()) return UserName2;
    if (UserName2.empty()) return UserName1;
    return UserName1 + " " + UserName2;
}

void LoadInstallSettings() {
    const TNetIniFile ini(MeFname("install.ini"));
    // A fresh object supplies the defaults, so on a second load a missing key returns to its
    // initial value instead of keeping the one loaded before.
    const TInstallSettings defaults;
    TInstallSettings& s = Installation;
    s.SchoolName = ini.rStr("install", "SchoolName", "");
    s.UserName1 = ini.rStr("install", "UserName1", "");
    s.UserName2 = ini.rStr("install", "UserName2", "");
    // Blanks around the word and its case are ignored; a missing or unknown role counts as
    // instructor.
    s.Role = SameText(Trim(ini.rStr("install", "Role", "")), "School") ? irSchool : irInstructor;
    s.OvuID = ini.rInt("install", "OvuID", 0);
    AnsiString password;
    // Clearing drops whatever a failed decode may have left in the variable.
    if (!DecodeJX(ini.rStr("install", "OwnerPassword", ""), password)) password.clear();
    s.OwnerPassword = password;
    s.UserAccount = ini.rStr("install", "UserAccount", defaults.UserAccount);
    s.SwitchboardHost = ini.rStr("install", "SwitchboardHost", defaults.SwitchboardHost);
    s.SwitchboardPort = ini.rStr("install", "SwitchboardPort", defaults.SwitchboardPort);
    s.SwitchboardHttpVer = ini.rStr("install", "SwitchboardHttpVer", defaults.SwitchboardHttpVer);
    s.SwitchboardCgiBin = ini.rStr("install", "SwitchboardCgiBin", defaults.SwitchboardCgiBin);
    s.RatesAccount = ini.rStr("install", "RatesAccount", defaults.RatesAccount);
    Global.SchoolName = s.SchoolName;
    Global.UserName1 = s.UserName1;
    Global.UserName2 = s.UserName2;
}

bool TInstallSettings::IsMaster() const {
    // The account type matters only when the role is not school, as the first test already settles
    // that case.
    return Role == irSchool || Cc::GetImailType(UserAccount) != itInstructor;
}

AnsiString OwnerName() {
    return Installation.UserName1.empty() ? UserName() : Installation.UserName1;
}
