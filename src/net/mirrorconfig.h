#pragma once
// The files of a mirror group: "mirrors.ini" in the configuration folder, one line "e-mail=scrambled
// password" per account of the group, and the configuration folder of each computer, "Mirror Diary n",
// holding "Configuration.mdc" (name=value lines), the diary copy under "Data" and the common tables.

#include "foundation/fn_mailfiles.h"
#include "platform/rtl/classes.h"

extern const char* const MirrorStamp;    // "Mirror Diary Configuration File"
extern const char* const MirrorFileName; // "Configuration.mdc"

AnsiString MirrorsIniName();
// The scrambled password of the account in the lines of "mirrors.ini" (the e-mail compared without regard
// to case); false when no line names it.
bool FindMirrorPass(const TStrings& mirrors, const AnsiString& email, AnsiString& scrambled);
// The configuration folder of computer number, with its trailing backslash.
AnsiString MirrorFolderOf(const AnsiString& configPath, int number);
// The lines of "Configuration.mdc" for computer number with its account and the diary's name.
void MakeMirrorConfig(TStrings& values, int number, const TConnectionIOMA& account, const AnsiString& diary);

// One folder name that stays inside the folder it is joined to: not empty, no separator or drive colon,
// not "." or "..", no character a file name may not hold, no surrounding blanks.
bool IsMirrorDiaryName(const AnsiString& name);

// The values of a configuration file once every one of them was found sound.
struct TMirrorConfig {
    AnsiString Machine;
    TConnectionIOMA Account; // enabled
    AnsiString Db;
};
// Checks every value of a configuration file read from folder before anything is changed: the stamp, the
// account's e-mail and password (one that unscrambles to a text), the diary name and the diary copy. False with the message to show.
bool CheckMirrorConfig(const TStrings& values, const AnsiString& folder, TMirrorConfig& config, AnsiString& message);

// The network options and Switchboard mode of a mirror computer, saved.
void WriteMirrorSettings();
