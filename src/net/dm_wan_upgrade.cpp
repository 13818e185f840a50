// The new-version check: the version file of the maker's web host, the "Free Updates" page and the
// downloader's list.

#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "net/dm_wan.h"
#include "net/net_sock.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_msgbox.h"
#include "shell/quiet_note.h"

namespace {

// clang-format off
const char* const NeedsUpdating =
    "<H1>Free Updates</H1><b>Your diary needs updating</b><p><b>Tarvelix 2010</b><br><div style="
    "\"padding-left:20px\""
    ">Installed version: %s<br>New version available on the website: %s</div><p><ul><li><a href="
    "\"#Download\">Download</a></li><li><a href=\"#Abort\">Cancel</a></li></ul>";
const char* const UpToDate =
    "<H1>Free Updates</H1><b>Your diary is up to date</b><p><b>Tarvelix 2010</b><br><div style="
    "\"padding-left:20px\""
    ">Installed version: %s<br>New version available on the website: %s</div><p><ul><li><a href="
    "\"#Abort\">Cancel</a></li></ul>";
// clang-format on

// One line of the downloader's list: the text before the first "<", between it and the next ">", after
// the first ">".
AnsiString DownloaderLine(const AnsiString& line) {
    const std::size_t lt = line.find('<');
    const std::size_t gt = line.find('>', lt == AnsiString::npos ? 0 : lt);
    const AnsiString name = line.substr(0, lt);
    const AnsiString where =
        lt == AnsiString::npos || gt == AnsiString::npos ? AnsiString() : line.substr(lt + 1, gt - lt - 1);
    const std::size_t firstGt = line.find('>');
    const AnsiString rest = firstGt == AnsiString::npos ? AnsiString() : line.substr(firstGt + 1);
    return Format("%s<%s>%s", {lt == AnsiString::npos ? line : name, where, rest});
}

const TDateTime DefaultLastUpgrade = EncodeDate(2009, 8, 17);

} // namespace

bool TWAN::IsUpgradeCheckDue(bool forced) {
    if (forced) return true;
    if (UpgradeGap == ugNever || UpgradeGap >= UpgradeDays.size()) return false;
    const TDateTime last = Lif ? Lif->rDate(Name(), "lastUpgrade", DefaultLastUpgrade) : DefaultLastUpgrade;
    return int(Date()) - int(last) > UpgradeDays[UpgradeGap];
}

int TWAN::FetchVersionInfo(TStrings& list) {
    list.Clear();
    if (Trim(Global.WebHost).empty()) {
        // No web host is set on this installation: there is nowhere to ask.
        if (HTTPinfo->OnError)
            HTTPinfo->OnError(HTTPinfo, "The web address of the version information is not set on this "
                                        "installation (no web host).");
        return 0;
    }
    SetSessionBusy(true);
    if (HTTPinfo->Get(Global.WebHost, "download/info.txt", AnsiString(), "1.0") == wsHttpOk)
        list.AddStrings(HTTPinfo->Page);
    SetSessionBusy(false);
    return list.Count();
}

int TWAN::CheckForUpgrade(bool forced) {
    int result = 7;
    if (!IsUpgradeCheckDue(forced)) return result;
    const bool cursorChanged = Screen && Screen->Cursor() == crDefault;
    if (cursorChanged) Screen->SetCursor(crHourGlass);
    TStringList info;
    // The periodic check at start meets computers without a network as a matter of course: its errors
    // are noted quietly; a check the user asked for shows them in the error window.
    const auto shownErrors = HTTPinfo->OnError;
    AnsiString quiet;
    if (!forced)
        HTTPinfo->OnError = [&quiet](TObject*, const AnsiString& text) {
            if (!text.empty()) quiet += (quiet.empty() ? "" : "\n") + text;
        };
    const int fetched = FetchVersionInfo(info);
    HTTPinfo->OnError = shownErrors;
    if (!quiet.empty()) {
        LastJixError = quiet;
        // The status bar says what happened; the error codes and the system's texts go to the log only.
        const bool noConnection = quiet.find("Socket Error") != AnsiString::npos;
        WnStat_Quiet(noConnection ? "No connection to check for a new version"
                                  : "The web site gave no new version information",
                     quiet);
    }
    if (fetched > 0) {
        TAppVerInfo installed(RunningProgramFile());
        const AnsiString offered = info.Values("tvn_version");
        // The version file names the maker's current version: any other text than the installed one
        // (older ones included) is offered for download. A page that names no version (not the version
        // file) offers nothing.
        const bool upToDate = Trim(offered).empty() || Trim(installed.FileVersion) == Trim(offered);
        if (!upToDate || forced) {
            if (cursorChanged) Screen->SetCursor(crDefault);
            const AnsiString answer =
                ShowHtmlMessage(Format(upToDate ? UpToDate : NeedsUpdating, {installed.FileVersion, offered}), 500, 360);
            if (answer == "#Download") {
                TStringList additional, lines;
                additional.SetDelimiter(';');
                additional.SetStrictDelimiter(true);
                additional.SetDelimitedText(info.Values("additional"));
                lines.Add(DownloaderLine(info.Values("tvn_upgrade")));
                for (int i = 0; i < additional.Count(); ++i)
                    if (!additional[i].empty()) lines.Add(DownloaderLine(additional[i]));
                SaveToFileEx(MeFname("Utils\\Downloader\\Downloader.ini"), lines);
                RunProgram(MeFname("Utils\\Downloader\\Downloader.exe"), AnsiString());
                result = 6;
            }
        }
        if (Lif) Lif->wDate(Name(), "lastUpgrade", Date());
    }
    if (cursorChanged) Screen->SetCursor(crDefault);
    return result;
}
