#pragma once
// What the shell asks of the data layer's session and tables. The data layer installs its own object;
// until then the stand-in answers as a program with no diary: no name, a local session, no reminders.

#include "platform/rtl/types.h"

class TSesnNeighbour {
public:
    virtual ~TSesnNeighbour() = default;
    // The open diary's name: the database name on a server, else the last folder name.
    virtual AnsiString GetDiaryName() { return AnsiString(); }
    virtual bool IsRemote() { return false; }
    // The File menu's password change of the session's user.
    virtual void ChangePassword() {}
    // Shows today's reminders whose time has come.
    virtual void FireDueReminders() {}
    // Whether a reminder exists on the day.
    virtual bool FindMemoDate(TDateTime) { return false; }
    // The current instructor's full name (for the week picture).
    virtual AnsiString InstructorFullName() { return AnsiString(); }
};

TSesnNeighbour& SesnNeighbour();
void InstallSesnNeighbour(TSesnNeighbour* neighbour);
