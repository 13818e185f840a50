#pragma once
// Failures that a computer without a network meets as a matter of course (a time server or a host that
// cannot be looked up at start): each line is written with the time to "network.log" in the logs folder
// and the text shown through OnQuietNote (the main window puts it in its status bar), never in a window.

#include <functional>

#include "platform/rtl/types.h"

void WnStat_Quiet(const AnsiString& text);
// The same with the failure said in plain words: only the plain text is shown; the log keeps it with the
// detail (the error code and the system's own text) after it.
void WnStat_Quiet(const AnsiString& plain, const AnsiString& detail);
// Empty: the note is only logged.
extern std::function<void(const AnsiString& text)> OnQuietNote;
