#pragma once
// Where the program keeps its own files, and where the program itself lies.

#include "platform/rtl/types.h"

// The program home: the folder named by TARVELIX_HOME when set, else ~/.local/share/Tarvelix. It is
// created when missing and returned with a trailing '/'. Read afresh on every call, so tests can point
// it elsewhere.
AnsiString ProgramHome();
// The running executable's full name, and its folder with a trailing '/'.
AnsiString ProgramFileName();
AnsiString ProgramDir();
// The name of the account the program runs as (its effective user id), empty when the system knows none.
// Looked up once per user id: the lookup reads the system's user list, and every audit record asks for it.
std::string AccountName();
