/*
 * Carries an account and a diary name to the computers of a mirror group as name=value lines, and
 * checks such lines when they are read back. MakeMirrorConfig and CheckMirrorConfig are the two
 * ends of one format: the value names, the stamp and the EncodeJX and DecodeJX pair have to stay
 * in step. The check fills the caller's record step by step but changes no settings; the options
 * and the Switchboard mode are changed and saved by WriteMirrorSettings alone.
 */
#include "net/mirrorconfig.h"

#include "foundation/cc.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

const char* const MirrorStamp = "Mirror Diary Configuration File";
const char* const MirrorFileName = "Configuration.mdc";

AnsiString MirrorsIniName() {
    return AddSlash(PathConfig) + "mirrors.ini";
}

bool FindMirrorPass(const TStrings& mirrors, const AnsiString& email, AnsiString& scrambled) {
    for (int i = 0; i < mirrors.Count(); ++i) {
        const AnsiString& line = mirrors[i];
        const std::size_t eq = line.find('=');
        if (eq == AnsiString::npos || CompareText(line.substr(0, eq), email) != 0) continue;
        scrambled = line.substr(eq + 1);
        return true;
    }
    return false;
}

AnsiString MirrorFolderOf(const AnsiString& configPath, int number) {
    return AddSlash(configPath) + Format("Mirror Diary %d/", {number});
}

void MakeMirrorConfig(TStrings& values, int number, const TConnectionIOMA& account, const AnsiString& diary) {
    values.Clear();
    values.Add(AnsiString("stamp=") + MirrorStamp);
    values.Add("machine=" + IntToStr(number));
    values.Add("imail=" + account.Email);
    values.Add("pass=" + EncodeJX(account.Pass));
    values.Add("port=" + IntToStr(account.Port));
    values.Add("http_ver=" + account.http_ver);
    values.Add("cgi_bin=" + account.cgi_bin);
    values.Add("db=" + diary);
}

bool IsMirrorDiaryName(const AnsiString& name) {
    if (name.empty() || name != Trim(name) || name == "." || name == "..") return false;
    // The unsigned type matters: as a signed char, a byte above 127 would be negative and be
    // refused as a control character.
    for (unsigned char c : name)
        if (c < 32 || AnsiString("\\/:*?\"<>|").find(char(c)) != AnsiString::npos) return false;
    return true;
}

bool CheckMirrorConfig(const TStrings& values, const AnsiString& folder, TMirrorConfig& config, AnsiString& message) {
    if (values.Values("stamp") != MirrorStamp) {
        message = AnsiString("This is not a ") + MirrorStamp;
        return false;
    }
    // Set ahead of the checks, so that each early return below already carries its text; success
    // clears it at the end.
    message = "Invalid Configuration File";
    TConnectionIOMA& account = config.Account;
    account.Email = Trim(values.Values("imail"));
    AnsiString pass;
    if (account.Email.empty() || !DecodeJX(values.Values("pass"), pass) || pass.empty()) return false;
    account.Pass = pass;
    const int port = StrToIntDef(Trim(values.Values("port")), 80);
    // A bad port does not refuse the file: "70000", "0" or a text that is no number becomes 80.
    account.Port = Word(port > 0 && port <= 65535 ? port : 80);
    account.http_ver = values.Values("http_ver");
    account.cgi_bin = values.Values("cgi_bin");
    account.Enabled = true;
    config.Machine = values.Values("machine");
    config.Db = values.Values("db");
    // The diary name becomes a folder of the data folder: it must be one plain name, and the folder must
    // carry the diary copy it names.
    if (!IsMirrorDiaryName(config.Db) || !DirectoryExists(AddSlash(folder) + "Data/" + config.Db)) return false;
    message.clear();
    return true;
}

void WriteMirrorSettings() {
    // Check telephone connection, do not delete and do not alter off; global counter, check updates on
    // start, send updates on exit, delete processed updates and compare record versions on.
    INOP = (INOP & ~DWord(CheckTeleConnection | RecProtectionNoDelete | RecProtectionNoAlter)) |
           (GlobalCounter | OnStartInbox | OnExitOutbox | eProcessed | CompareRecVER);
    SaveINOP();
    // The mode is only ever raised here; a computer already at a higher mode keeps it.
    if (Switchboard.Mode < sm_SaveNetRecord) Switchboard.Mode = sm_SaveNetRecord;
    SaveSwitchboard();
}
