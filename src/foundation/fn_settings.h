#pragma once
// Start-up and shutdown of the utilities: the two settings files, the data folders, the first-run
// copies, and the display choices, option bit sets and network timing every other part reads.

#include <array>

#include "foundation/glob.h"
#include "platform/rtl/types.h"

extern AnsiString ThisHost; // this computer's name
extern AnsiString MyPic;    // the folder last used for saving pictures
extern Word GridWheel;      // lines a grid scrolls per wheel step, 1..100
extern int FormAlphaBlend;  // window opacity of the base forms, 0..255
extern DWord APLO;          // this computer's user options
extern DWord INOP;          // the installation's network options
extern Word SEO;            // the e-mail sending method, 1..5

enum TUpgradeGap : Byte { ugNever, ugDay, ugWeek, ugFortnight, ugMonth };
extern Byte UpgradeGap;
extern const std::array<int, 5> UpgradeDays; // 0, 1, 7, 14, 30

// Titles of the backup, snapshot and audit status windows.
extern std::array<AnsiString, 3> StatusLine1;

// Currency symbols by TCurrSym; index 0 keeps the system's symbol.
extern const std::array<AnsiString, 6> WorldCurrSyms;

struct TSesnConfig {
    Word FileTimeout = 2000; // ms, the limit of every shared-file retry loop
    Word ExplicTimeout = 180;
    Word RetryCountUser = 15;
    Word RetryCountSys = 1;
    Word WaitTimeUser = 100;
    Word WaitTimeSys = 100;
    DWord PortRemote = 12005;
    DWord PortAdmin = 12006;
    DWord PortRefresh = 12007;
    DWord PortFTP = 12008;
    Word TimeoutRemote = 300;
    Word TimeoutFTP = 4000;
};
extern TSesnConfig SesnConfig;

enum TSwitchboardMode : Byte { sm_None, sm_SaveNetRecord, sm_AutoScan, sm_LiveData };
enum TInboxStyle : Byte { InboxStyle_Email, InboxStyle_Computer, InboxStyle_User, InboxStyle_DbUser };
struct TSwitchboard {
    Byte Mode = sm_None;
    Byte InboxStyle = InboxStyle_Email;
    Word Min = 15;  // scan interval in minute ticks
    Word Count = 0; // minute ticks since the last scan
};
extern TSwitchboard Switchboard;

struct TInet {
    int InetWaitTime = 60000;
    int PacketSizeHTTP = 3000;
    Word PacketGap = 100;
};
extern TInet Inet;

struct TRemSave {
    Byte Enabled = 0;
    Word ChangeLimit = 0;
    Word CheckLimit = 0;
    Word CheckCount = 0;
    Word ChangeCount = 0;
};
extern TRemSave RemSave;

// APLO bits (local.ini [user] "APLO").
constexpr DWord Audit = 0x1;
constexpr DWord PromptBkupOnExit = 0x2;
constexpr DWord SaveBeforeScreenSaver = 0x4;
constexpr DWord NotifyBattery = 0x8;
constexpr DWord PlaySound = 0x10;
constexpr DWord ListsSameWin = 0x20;
constexpr DWord PickListAllowNewString = 0x100;
constexpr DWord PickListResetOnStartup = 0x200;
constexpr DWord VerboseStatus = 0x400;
constexpr DWord ShowDiaryChanges = 0x800;
constexpr DWord BackdateInvoice1 = 0x1000;
constexpr DWord OverwritePrevExport = 0x2000;
constexpr DWord AutoRefreshQueries = 0x4000;
constexpr DWord NoStartPage = 0x1000000;
constexpr DWord NoStartSound = 0x2000000;
constexpr DWord UseWinButton = 0x20000000;
constexpr DWord UseWinMessageBox = 0x40000000;
constexpr DWord DefaultAPLO = 24881;

// INOP bits (network.ini [user] "INOP").
constexpr DWord CheckTeleConnection = 0x1;
constexpr DWord GlobalCounter = 0x2;
constexpr DWord OnStartInbox = 0x4;
constexpr DWord OnExitOutbox = 0x8;
constexpr DWord UpdatePostCodes = 0x10;
constexpr DWord NotiLAN = 0x20;
constexpr DWord eProcessed = 0x100;
constexpr DWord RecProtectionNoDelete = 0x200;
constexpr DWord RecProtectionNoAlter = 0x400;
constexpr DWord TransferPic = 0x800;
constexpr DWord CompareRecVER = 0x1000;
constexpr DWord BlockFranchiseExpences = 0x2000;
constexpr DWord DefaultINOP = 6928;

bool GetAPLO(DWord mask); // any bit of the mask set
bool GetINOP(DWord mask);
void SetAPLO(DWord mask, bool on);
void SetINOP(DWord mask, bool on);
void SaveAPLO(); // into the settings object; the file is written later
void SaveINOP();

void LoadSesnConfig();
void SaveSesnConfig(); // every key of "sesn" except "ExplicTimeout"
void LoadSwitchboard();
void SaveSwitchboard();
void LoadInet();
void SaveInet();

// Called once per minute tick: true every Min ticks in auto-scan mode, never in the other modes.
bool IsSwitchboardScan();
bool IsRemindSave();

struct TCompanyInfo {
    AnsiString Address;
    AnsiString Phone;
    AnsiString Email;
    AnsiString Web;
};
// Reads or writes company.ini in the program home (written at once).
void CompanyAddress(bool read, TCompanyInfo& info);

// Set by a termination request during start-up (a data folder that cannot be made); the UI layer
// installs OnTerminateRequest to end its message loop.
extern bool TerminateRequested;
extern std::function<void()> OnTerminateRequest;

// True while the open diary lies on a database server: the server keeps its own users then, and the
// rights questions of the local users answer yes. The session module sets and clears it.
extern bool RemoteSesn;
// Sends an e-mail with the subject and the HTML body to recipients the user picks. The main window
// installs it; while it is empty the windows that offer e-mail disable that command.
extern std::function<void(const AnsiString& subject, const AnsiString& htmlBody)> OnEmail;

// The name of the main program's executable; only the main program creates folders at start-up.
constexpr const char* MainProgramName = "tarvelix";

// Called by the start-up of the utilities right after the first-run copies, once the folders are known:
// the mail subsystem writes the template sets the program ships where they are missing. Empty: nothing.
extern std::function<void()> OnFirstRunCopies;

// Start-up of the utilities: opens local.ini and network.ini, resolves the folders, makes the first-run
// copies and reads the settings. isMainProgram defaults to comparing the executable's name.
void InitUtilities();
void InitUtilities(bool isMainProgram);
// Frees Lif and Nif, each writing its file when changed.
void DoneUtilities();
