/*
 * Logs failures line by line under one time stamp and passes the text to OnQuietNote if it is set.
 * The first form logs and shows the same text; the second shows the plain words and logs the
 * detail with them.
 */
#include "shell/quiet_note.h"

#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

std::function<void(const AnsiString& text)> OnQuietNote;

void WnStat_Quiet(const AnsiString& text) {
    const AnsiString stamp = FormatDateTime("yyyy-mm-dd hh:nn:ss ", Now());
    AnsiString shown;
    std::size_t start = 0;
    // "\r\n" becomes two breaks; the empty line between them is skipped below, as blank lines are
    // neither logged nor shown.
    const AnsiString all = StringReplace(StringReplace(text, "<br>", "\n", rfReplaceAll), "\r", "\n", rfReplaceAll);
    for (;;) {
        const std::size_t end = all.find('\n', start);
        const AnsiString line = Trim(all.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
        if (!line.empty()) {
            AppendLineToFileEx(LogPath() + "network.log", stamp + line);
            shown += (shown.empty() ? "" : " ") + line;
        }
        if (end == AnsiString::npos) break;
        start = end + 1;
    }
    if (!shown.empty() && OnQuietNote) OnQuietNote(shown);
}

void WnStat_Quiet(const AnsiString& plain, const AnsiString& detail) {
    const AnsiString stamp = FormatDateTime("yyyy-mm-dd hh:nn:ss ", Now());
    // The detail is flattened so that the note takes one log line; an empty detail leaves out the
    // brackets.
    const AnsiString flat = Trim(StringReplace(StringReplace(StringReplace(detail, "<br>", " ", rfReplaceAll), "\r", " ",
                                                             rfReplaceAll),
                                               "\n", " ", rfReplaceAll));
    AppendLineToFileEx(LogPath() + "network.log", stamp + plain + (flat.empty() ? AnsiString() : " (" + flat + ")"));
    if (OnQuietNote) OnQuietNote(plain);
}
