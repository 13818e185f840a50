#pragma once
// What the database server program's scheduled events do: an event runs the SQL statements of the
// script file named after it ("<event>.sql" in the scripts folder), in order, on the database its
// description names. The event completes when every statement ran; the first one that fails ends the
// run with its error, which the server logs, and the event is tried again at its next check.

#include <vector>

#include "platform/rtl/sysutils.h"

class TConfiguration;
class TDataEngine;

// The statements of a script: split at ";" outside quoted texts, "--" comments to the end of a line and
// "/* */" comments left out, empty statements dropped.
std::vector<AnsiString> SplitScript(const AnsiString& script);

class TDbServerEvents {
public:
    TDbServerEvents(TDataEngine& engine, const AnsiString& scriptsFolder);

    // Runs the event; completed when all its statements ran. A missing script, an unknown database or
    // a failing statement raises an Exception naming it.
    void Run(TConfiguration& configuration, const AnsiString& name, bool& completed);

    const AnsiString& ScriptsFolder() const { return fScriptsFolder; }

private:
    TDataEngine& fEngine;
    AnsiString fScriptsFolder;
};
