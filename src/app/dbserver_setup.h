#pragma once
// The database server program's set-up options: each changes the configuration file through the
// configuration store's own operations (those the administration requests use), then the program exits
// without serving.

#include <map>

#include "platform/rtl/sysutils.h"

using TServerOptions = std::map<AnsiString, AnsiString>;

// The names of the set-up options and of the options that go with them.
extern const char* const SetupOptionNames[];
extern const std::size_t SetupOptionCount;

// Whether the options ask for a set-up rather than a server.
bool IsSetupRun(const TServerOptions& options);

// Reads the configuration file named by ServerConfigFileName with ServerConfigPassword, applies the
// set-up options and writes it. 0 when everything asked was done; 1 with a message on standard error
// otherwise (a configuration file that cannot be read is left as it is).
int RunSetup(const TServerOptions& options);

// What to do about a configuration file that the given password does not read.
AnsiString StartAfreshHint(const AnsiString& fileName);
