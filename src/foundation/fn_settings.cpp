// Start-up and shutdown of the utilities and the settings they keep.

#include "foundation/fn_settings.h"

#include <algorithm>
#include <cstdint>

#include "foundation/fn_cursors.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_random.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/modal_hook.h"

// Reads the program's settings into global variables at start-up and writes groups of them back on
// request. InitUtilities opens local.ini as Lif and network.ini as Nif, resolves the data folders,
// makes the first-run copies and then reads the settings, in that order because each step uses
// what the one before left. The Load and Save functions go through Lif and Nif, so they work
// between InitUtilities and DoneUtilities. A folder that cannot be created may set
// TerminateRequested, but start-up still runs to its end.
AnsiString ThisHost;
AnsiString MyPic;
Word GridWheel = 3;
bool RemoteSesn = false;
std::function<void(const AnsiString&, const AnsiString&)> OnEmail;
int FormAlphaBlend = 255;
DWord APLO = DefaultAPLO;
DWord INOP = DefaultINOP;
Word SEO = 1;
Byte UpgradeGap = ugFortnight;
const std::array<int, 5> UpgradeDays = {0, 1, 7, 14, 30};
// Filled at the end of InitUtilities, in the order of TBackupType: backup, snapshot, audit.
std::array<AnsiString, 3> StatusLine1;
// Indexed by Global.CurrSym, which ReadDisplaySettings holds to 0 to 5; another symbol needs that
// upper bound raised as well.
const std::array<AnsiString, 6> WorldCurrSyms = {"", "$", "\x80", "\xA3", "\xA5", "\xA4"};
TSesnConfig SesnConfig;
TSwitchboard Switchboard;
TInet Inet;
TRemSave RemSave;
bool TerminateRequested = false;
std::function<void()> OnTerminateRequest;

namespace {

// A number out of range moves to the nearer bound, so a GridWheel of 500 reads as 100 and 0 as 1.
// Callers narrow the result to a Byte or Word, where an unbounded value could wrap: 256 would
// become 0 in a Byte.
int ReadClamped(TNetIniFile* ini, const char* section, const char* key, int def, int low, int high) {
    return std::clamp(ini->rInt(section, key, def), low, high);
}

// Sets the flag before the callback, so the callback already sees it. It does not end the program
// itself; control returns to the caller.
void RequestTerminate() {
    TerminateRequested = true;
    if (OnTerminateRequest) OnTerminateRequest();
}

// Reads one data folder and, in the main program, makes sure it exists. A folder an older installation
// kept with backslashes is read as the same Linux path.
AnsiString ResolveFolder(const char* key, const AnsiString& def, bool create) {
    // A stored "\home\ann\Data\" becomes "/home/ann/Data".
    AnsiString folder = DelSlash(LinuxPath(Lif->rStr("dir", key, def)));
    if (folder.empty()) folder = def;
    // The order of the tests matters: without create the disk is not touched, after a request to
    // terminate no further folder raises a question, and ForceDirectory runs just for a missing
    // folder.
    if (!create || TerminateRequested || DirectoryExists(folder) || ForceDirectory(folder)) return folder;
    const AnsiString question = "Error creating directory: " + folder + "\r\r" + LastJixError + "\r\r" +
                                "You might not have permission or server is not responding" + "\r\r" +
                                "Click 'Yes' to create directory on the local computer or 'No' to terminate";
    if (!AskYN(question)) {
        RequestTerminate();
        return folder;
    }
    // The default serves for this run; the setting is not rewritten, so the configured folder is
    // tried again at the next start.
    folder = def;
    if (!ForceDirectory(folder)) {
        ErrorMsg(LastJixError);
        ErrorMsg("Terminating");
        RequestTerminate();
    }
    return folder;
}

// Copies source to target when target is missing; failures are ignored.
bool CopyIfMissing(const AnsiString& source, const AnsiString& target) {
    // An existing target is left alone, so a user's own file survives. The answer tells
    // FirstRunCopies whether a new file has appeared.
    if (FileExists(target) || !FileExists(source)) return false;
    return CopyFile(source, target, true);
}

void FirstRunCopies() {
    // The mark in network.ini makes the copies a one-time step. PathConfig must be resolved before
    // this runs.
    if (Nif->rBool("ver", "4200", false)) return;
    // A copy in the program home goes before the one in the configuration folder.
    const AnsiString emc =
        FileExists(MeFname("emc.ini")) ? MeFname("emc.ini") : AddSlash(PathConfig) + "emc.ini";
    CopyIfMissing(emc, MeFname("ioma.ini"));
    if (CopyIfMissing(AddSlash(PathConfig) + "network.ini", MeFname("network.ini"))) {
        // Nif was opened while network.ini did not exist, so it is opened again to read the
        // settings just copied; the mark below then goes through the new object too.
        delete Nif;
        Nif = new TNetIniFile(MeFname("network.ini"));
    }
    CopyIfMissing(AddSlash(PathConfig) + "mua", MeFname("mua"));
    Nif->wBool("ver", "4200", true);
}

void ReadDisplaySettings() {
    GridWheel = static_cast<Word>(ReadClamped(Lif, "user", "GridWheel", 3, 1, 100));
    Global.FirstDayOfWeek =
        static_cast<Byte>(ReadClamped(Lif, "user", "FirstDayOfWeek", GetLocaleFirstDayOfWeek(), 0, 7));
    Global.ThemePrint = static_cast<Byte>(ReadClamped(Nif, "user", "ThemePrint", 1, 1, 3));
    Global.WODF = static_cast<Byte>(ReadClamped(Nif, "user", "WODF", 1, 0, 1));
    Global.SDateOrder = static_cast<Byte>(ReadClamped(Nif, "user", "SDateOrder", 0, 0, 2));
    Global.LDateOrder = static_cast<Byte>(ReadClamped(Nif, "user", "LDateOrder", 0, 0, 1));
    Global.CurrSym = static_cast<Byte>(ReadClamped(Nif, "user", "CurrSym", 0, 0, 5));
    Global.CurrExport = static_cast<Byte>(ReadClamped(Nif, "user", "CurrExport", 0, 0, 2));
    TFormatSettings& fs = FormatSettings();
    // With csWinDef the currency string stays as the system gave it.
    if (Global.CurrSym != csWinDef) fs.CurrencyString = WorldCurrSyms[Global.CurrSym];
    // The separators are adjusted just in this mode. The date separator is kept as a character
    // number, and the cast to unsigned char keeps a default above 127 from turning negative.
    if (Global.WODF == wodfDiary) {
        fs.DateSeparator =
            static_cast<char>(Nif->rInt("user", "DateSep", static_cast<unsigned char>(fs.DateSeparator)));
        // Codes below '!' are control characters and the blank. A stored DateSep of 32 therefore
        // ends as '/', while 46 stays a point.
        if (static_cast<unsigned char>(fs.TimeSeparator) < '!') fs.TimeSeparator = ':';
        if (static_cast<unsigned char>(fs.DateSeparator) < '!') fs.DateSeparator = '/';
    }
    InitDateOrder();
    InitDateFormat();
}

// The three drag cursors into the screen's cursor table.
void LoadDragCursors() {
    // Without a screen object there is no cursor table to fill. Each file is named after its
    // cursor number.
    if (!Screen) return;
    RegisterDragCursors();
    for (int number : {crDragRecord, crDragRecords, crDragHint})
        Screen->SetCursors(number, "cursors/" + IntToStr(number) + ".cur");
}

void ReadInstallation() {
    TNetIniFile install(MeFname("install.ini"));
    Global.WebHost = install.rStr("install", "WebHost", "www.tarvelix.example");
    Global.SupportEmail = install.rStr("install", "SupportEmail", "support@tarvelix.example");
}

} // namespace

// True when at least one bit of the mask is set: with APLO 4, a mask of 6 answers true.
bool GetAPLO(DWord mask) {
    return (APLO & mask) != 0;
}
bool GetINOP(DWord mask) {
    return (INOP & mask) != 0;
}
// Changes the value in memory; SaveAPLO puts it on disk. With APLO 5 and mask 4, switching off
// gives 1 and switching on leaves 5.
void SetAPLO(DWord mask, bool on) {
    APLO = on ? APLO | mask : APLO & ~mask;
}
void SetINOP(DWord mask, bool on) {
    INOP = on ? INOP | mask : INOP & ~mask;
}
// A value with its top bit set is stored as a negative number, and the cast back in InitUtilities
// restores the same bits. APLO goes to local.ini, INOP to network.ini.
void SaveAPLO() {
    Lif->wInt("user", "APLO", static_cast<int>(APLO));
}
void SaveINOP() {
    Nif->wInt("user", "INOP", static_cast<int>(INOP));
}

namespace {

// The session settings in their ini order: key, default, bounds, whether saving writes it back,
// and the field that holds it (a Word or a DWord).
struct TSesnSetting {
    const char* Key;
    int Default;
    int Low;
    int High;
    // When false, the value is read but SaveSesnConfig leaves the key as it is in the ini file.
    bool Saved;
    // Each row sets one of Short and Long and leaves the other null. Loading and saving test Short
    // and otherwise use Long, so a row with neither would go through a null member pointer. High
    // must fit the field: at most 65535 for a Word.
    Word TSesnConfig::*Short;
    DWord TSesnConfig::*Long;
};

const TSesnSetting kSesnSettings[] = {
    {"FileTimeout", 2000, 1, 60000, true, &TSesnConfig::FileTimeout, nullptr},
    {"ExplicTimeout", 180, 1, 3600, false, &TSesnConfig::ExplicTimeout, nullptr},
    {"WaitTimeUser", 100, 1, 60000, true, &TSesnConfig::WaitTimeUser, nullptr},
    {"WaitTimeSys", 100, 1, 60000, true, &TSesnConfig::WaitTimeSys, nullptr},
    {"RetryCountUser", 15, 1, 255, true, &TSesnConfig::RetryCountUser, nullptr},
    {"RetryCountSys", 1, 1, 255, true, &TSesnConfig::RetryCountSys, nullptr},
    {"PortRemote", 12005, 1, 65535, true, nullptr, &TSesnConfig::PortRemote},
    {"PortAdmin", 12006, 1, 65535, true, nullptr, &TSesnConfig::PortAdmin},
    {"PortRefresh", 12007, 1, 65535, true, nullptr, &TSesnConfig::PortRefresh},
    {"PortFTP", 12008, 1, 65535, true, nullptr, &TSesnConfig::PortFTP},
    {"TimeoutRemote", 300, 1, 60000, true, &TSesnConfig::TimeoutRemote, nullptr},
    {"TimeoutFTP", 4000, 1, 60000, true, &TSesnConfig::TimeoutFTP, nullptr},
};

} // namespace

void LoadSesnConfig() {
    for (const TSesnSetting& s : kSesnSettings) {
        const int value = ReadClamped(Nif, "sesn", s.Key, s.Default, s.Low, s.High);
        if (s.Short)
            SesnConfig.*s.Short = static_cast<Word>(value);
        else
            SesnConfig.*s.Long = static_cast<DWord>(value);
    }
}

void SaveSesnConfig() {
    for (const TSesnSetting& s : kSesnSettings)
        if (s.Saved)
            Nif->wInt("sesn", s.Key, s.Short ? SesnConfig.*s.Short : static_cast<int>(SesnConfig.*s.Long));
}

// Count is not a stored setting; InitUtilities sets it after this call.
void LoadSwitchboard() {
    Switchboard.Mode = static_cast<Byte>(ReadClamped(Nif, "Switchboard", "Mode", 0, 0, 3));
    Switchboard.InboxStyle = static_cast<Byte>(ReadClamped(Nif, "Switchboard", "InboxStyle", 0, 0, 3));
    Switchboard.Min = static_cast<Word>(Nif->rInt("Switchboard", "Min", 15));
}

void SaveSwitchboard() {
    Nif->wInt("Switchboard", "Mode", Switchboard.Mode);
    Nif->wInt("Switchboard", "InboxStyle", Switchboard.InboxStyle);
    Nif->wInt("Switchboard", "Min", Switchboard.Min);
}

void LoadInet() {
    Inet.InetWaitTime = ReadClamped(Nif, "inet", "InetWaitTime", 60000, 1000, 600000);
    Inet.PacketSizeHTTP = Nif->rInt("inet", "PacketSizeHTTP", 3000);
    Inet.PacketGap = static_cast<Word>(Nif->rInt("inet", "PacketGap", 100));
}

void SaveInet() {
    Nif->wInt("inet", "InetWaitTime", Inet.InetWaitTime);
    Nif->wInt("inet", "PacketSizeHTTP", Inet.PacketSizeHTTP);
    Nif->wInt("inet", "PacketGap", Inet.PacketGap);
}

// Each call counts, so asking twice shortens the interval. With Min 15 and Count starting at 15,
// the first call answers true, the next 15 answer false while Count climbs from 0 to 15, and the
// one after answers true again.
bool IsSwitchboardScan() {
    if (Switchboard.Mode != sm_AutoScan) return false;
    if (Switchboard.Count >= Switchboard.Min) {
        Switchboard.Count = 0;
        return true;
    }
    ++Switchboard.Count;
    return false;
}

// Reminds when enough changes have gathered, or after enough checks if there is at least one
// change. With CheckLimit 10 and no change, CheckCount runs on past 10, so the first change brings
// a reminder at the next call. ChangeCount is not reset here: while it stays at its limit, each
// call answers true.
bool IsRemindSave() {
    if (!RemSave.Enabled) return false;
    if (RemSave.ChangeCount >= RemSave.ChangeLimit ||
        (RemSave.CheckCount >= RemSave.CheckLimit && RemSave.ChangeCount > 0)) {
        RemSave.CheckCount = 0;
        return true;
    }
    ++RemSave.CheckCount;
    return false;
}

// One routine serves both directions, so reading and writing cannot drift apart in their keys;
// read picks the direction.
void CompanyAddress(bool read, TCompanyInfo& info) {
    TNetIniFile ini(MeFname("company.ini"));
    ini.rwStr(read, "user", "addr", info.Address, "");
    ini.rwStr(read, "user", "phone", info.Phone, "");
    ini.rwStr(read, "user", "email", info.Email, "");
    ini.rwStr(read, "user", "web", info.Web, "");
}

// The program's name is lowered before the comparison, so MainProgramName must be in lower case to
// match.
void InitUtilities() {
    InitUtilities(LowerCase(ExtractFileName(ProgramFileName())) == MainProgramName);
}

// Any other program reads the same settings but leaves missing data folders uncreated and so asks
// no question about them.
void InitUtilities(bool isMainProgram) {
    if (isMainProgram) InstallSystemMessageBox();
    // Code that cannot name the Glob unit reaches its record through the application object's Tag.
    if (Application) Application->SetTag(reinterpret_cast<std::intptr_t>(&Global));
    // Both are null or live objects here, so a repeated call replaces them without a leak.
    delete Lif;
    delete Nif;
    Lif = new TNetIniFile(MeFname("local.ini"));
    Nif = new TNetIniFile(MeFname("network.ini"));
    // What a window confirmed is on disk once it has closed, not only at a clean exit.
    OnModalClosed = [](TCustomForm*, int) { FlushSettings(); };

    PathDatabase = ResolveFolder("Data", DefPathDatabase(), isMainProgram);
    CommonTables = ResolveFolder("Common Tables", DefCommonTables(), isMainProgram);
    PathConfig = ResolveFolder("Configuration", DefPathConfig(), isMainProgram);
    PathAudit = ResolveFolder("Audit", DefPathAudit(), isMainProgram);
    PathBackup = ResolveFolder("Backups", DefPathBackup(), isMainProgram);
    PathSnapshot = ResolveFolder("Snapshots", DefPathSnapshot(), isMainProgram);
    PathOutput = ResolveFolder("Output", DefPathOutput(), isMainProgram);

    // Must come before the settings are read, because it may replace Nif with the copied
    // network.ini.
    FirstRunCopies();
    if (OnFirstRunCopies) OnFirstRunCopies();
    if (isMainProgram && !DirectoryExists(LogSchedulePath())) ForceDirectory(LogSchedulePath());

    Randomize();
    ThisHost = ComputerName();
    ReadInstallation();
    ReadDisplaySettings();
    LoadDragCursors();

    FormAlphaBlend = ReadClamped(Lif, "user", "FormBlend", 255, 0, 255);
    APLO = static_cast<DWord>(Lif->rInt("user", "APLO", static_cast<int>(DefaultAPLO)));
    INOP = static_cast<DWord>(Nif->rInt("user", "INOP", static_cast<int>(DefaultINOP)));
    SEO = static_cast<Word>(Lif->rInt("user", "SEO", 1));
    UpgradeGap = static_cast<Byte>(ReadClamped(Lif, "user", "UpgradeGap", ugFortnight, ugNever, ugMonth));
    MyPic = Lif->rStr("user", "img", "");
    if (MyPic.empty()) MyPic = ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "My Pictures");

    LoadSesnConfig();
    LoadSwitchboard();
    LoadInet();
    RemSave.CheckCount = 0;
    // A full count makes the first IsSwitchboardScan in automatic mode answer true instead of
    // waiting a whole interval; it needs the Min that LoadSwitchboard has just read.
    Switchboard.Count = Switchboard.Min;
    StatusLine1 = {Global.ProductCaption + " backup status", Global.ProductCaption + " snapshot status",
                   Global.ProductCaption + " audit status"};
}

// The hook goes first, so a window closing later does not flush settings that are gone. The
// pointers are set to null so that a later InitUtilities does not delete them twice.
void DoneUtilities() {
    OnModalClosed = nullptr;
    delete Lif;
    Lif = nullptr;
    delete Nif;
    Nif = nullptr;
}

// Called at each InitUtilities, also when FirstRunCopies found its mark and copied nothing, so it
// must be assigned before that and bear repetition.
std::function<void()> OnFirstRunCopies;
