// The main window's first show, log-on and log-off, minute clock, live-data indicator and close, and the
// program entry.

#include <unistd.h>

#include "face/face_theme.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_ui.h"
#include "foundation/fn_windows.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/services.h"
#include "platform/vcl/sysevents.h"
#include "platform/vcl/stdctrls.h"
#include "shell/admin_seam.h"
#include "shell/cc_logon.h"
#include "shell/cc_users.h"
#include "shell/diary_seam.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_start.h"
#include "shell/dlg_status.h"
#include "shell/dm_seam.h"
#include "shell/mail_seam.h"
#include "shell/main_form.h"
#include "shell/monoprint.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"
#include "shell/startpage.h"

std::function<void()> OnProgramStarted;
// The program starts again as a new image of its own executable, with no parameters.
std::function<void()> OnRestartProgram = [] { execl("/proc/self/exe", MainProgramName, static_cast<char*>(nullptr)); };

namespace {

// The marker of the running copy, taken by the program entry and released by the close.
TInstanceMarker* RunningMarker = nullptr;

const char* const kDefaultDiaryPage =
    "<H1>Default Diary</H1>For training purposes a Practice Diary is included by default with every "
    "installation, which is currently your default diary.<H2>Please select one of the following:</H2><ul><li>"
    "<a href=\"#New\">Create new diary</a></li><li><a href=\"#Open\">Open another diary</a></li><li>"
    "<a href=\"#Abort\">Open diary to practice</a></li></ul>";

} // namespace

AnsiString WeekdayDateText(TDateTime date) {
    AnsiString fmt = Global.DateFormats[dfMedium];
    if (fmt.empty()) fmt = "ddd, d mmm yyyy";
    return FormatDateTime(fmt, date);
}

// ---- First show ----

void TFMain::DoShow() {
    TFMainWheel::DoShow();
    if (!fShown) {
        fShown = true;
        FormShow(this);
    }
}

void TFMain::FormShow(TObject*) {
    TDmNeighbour& dm = DmNeighbour();
    dm.UpdateCaption(this);
    if (DbUsers && !DbUsers->FreeAccess && !LoginAtStart()) return;
    dm.OpenLastDiary();
    DiaryNeighbour().CellChange();
    if (dm.RepairCount() == 0) {
        if (dm.IsDiaryOpen()) {
            if (Lif && Lif->rBool("db", "TheList", true)) PeopleNeighbour().ShowTheList(2);
            if (Lif && Lif->rBool("db", "TheYear", false)) ShowYearCalendar1Click(this);
        } else {
            TStringList folders;
            // The data folder this computer is set to (a shared one after Server Settings), not the
            // default one, which may still hold a diary of its own from before.
            const AnsiString data = IncludeTrailingPathDelimiter(PathDatabase);
            ScanFolders(folders, data);
            if (folders.Count() == 1) {
                dm.ConnectAndOpenDiary("", data + folders.Strings(0), "", 0);
            } else if (folders.Count() == 0) {
                // A full name that makes no file name would make the data folder itself the diary: the
                // user names the new diary instead.
                const AnsiString name = MakeValidFilename(Installation.FullName());
                if (Trim(Installation.FullName()).empty() || Trim(name).empty())
                    Db_New1Click(this);
                else
                    dm.CreateAndOpenDiary(data + name);
            } else {
                Db_Open1Click(this);
            }
        }
    }
    if (dm.IsDiaryOpen()) {
        const AnsiString name = SesnNeighbour().GetDiaryName();
        if (Pos("Demo", name) > 0 || Pos("Practice", name) > 0 || Pos("Noname", name) > 0) {
            const AnsiString answer = ShowHtmlMessage(kDefaultDiaryPage, 500, 360);
            if (answer == "#New")
                Db_New1Click(this);
            else if (answer == "#Open")
                Db_Open1Click(this);
        }
    }
    if (NetNeighbour().CheckForUpgrade(0) == 6) Close();
    CloseStartPage();
    ShowClock();
    ArmTimer(0, 500);
}

bool TFMain::LoginAtStart() {
    if (!DbUsers || StoyKtoIdet()) {
        DmNeighbour().UpdateCaption(this);
        Show();
        return true;
    }
    // The close that follows offers no backup.
    SetAPLO(PromptBkupOnExit, false);
    Close();
    return false;
}

void TFMain::LogOff() {
    TDmNeighbour& dm = DmNeighbour();
    if (dm.LoggedOff) return;
    CloseAllForms();
    dm.ReopenDiary([this] { return ReLogOn(); });
}

bool TFMain::ReLogOn() {
    TDmNeighbour& dm = DmNeighbour();
    dm.LoggedOff = true;
    Hide();
    NetNeighbour().NotifyLogOff();
    // Without user accounts nobody is asked to log on, after a log-off as at the start: the diary is
    // reopened and the window shows again at once.
    bool loggedOn = true;
    if (DbUsers && !DbUsers->FreeAccess) {
        loggedOn = LoginAtStart();
    } else {
        dm.UpdateCaption(this);
        Show();
    }
    if (loggedOn) {
        dm.LoggedOff = false;
        NetNeighbour().NotifyLogOn();
    }
    return true;
}

// ---- Minute clock ----

void TFMain::ArmTimer(int stage, Cardinal interval) {
    Timer1->SetEnabled(false);
    fTimerStage = stage;
    Timer1->SetInterval(interval);
    Timer1->SetEnabled(true);
}

void TFMain::FirstTimer1AskInbox(TObject*) {
    Timer1->SetEnabled(false);
    if (GetINOP(OnStartInbox) && NetNeighbour().IsWanActive() &&
        AskYN("Would you like to check if you have new diary updates?"))
        NetNeighbour().ReceiveUpdates();
    MinuteTick(this);
    // The first full minute runs the due schedules again.
    SchedulesDay = Date() - 1;
    Word h, m, s, ms;
    DecodeTime(Now(), h, m, s, ms);
    ArmTimer(1, Cardinal(60 - s) * 1000);
}

void TFMain::StartMinuteClock(TObject*) {
    fTimerStage = 2;
    MinuteTick(this);
    ArmTimer(2, 60000);
}

void TFMain::ShowClock() {
    SBar->Panels(13)->SetText(WeekdayDateText(Date()));
    SBar->Panels(14)->SetText(FormatDateTime("hh:nn", Now()));
}

void TFMain::MinuteTick(TObject*) {
    ShowClock();
    TDmNeighbour& dm = DmNeighbour();
    if (TickRunning || !dm.IsDiaryOpen() || !DbUsers || !DbUsers->rCanEdit()) return;
    struct TRunning {
        bool& flag;
        explicit TRunning(bool& f) : flag(f) { flag = true; }
        ~TRunning() { flag = false; }
    } running(TickRunning);
    if (!dm.UpdatesWindowOpen && IsSwitchboardScan()) DiaryNeighbour().WAlarm(NetNeighbour().CheckImailWaits());
    if (Tag() == 0) {
        SesnNeighbour().FireDueReminders();
        if (SchedulesDay != Date()) {
            // Recorded first: a run that fails is not tried again at every tick.
            SchedulesDay = Date();
            dm.RunDueSchedules();
        }
    }
}

// ---- Live-data indicator ----

void TFMain::LiveDataBegin(const AnsiString& text, int maximum) {
    Screen->SetCursor(crAppStart);
    TimerLida->SetEnabled(false);
    LIDA_bar->SetPosition(0);
    LIDA_bar->SetStep(1);
    if (maximum != 0) LIDA_bar->SetMax(maximum);
    LIDA_stat->SetCaption(text);
    LIDA_pan->SetVisible(true);
}

void TFMain::LiveDataTimed(const AnsiString& text) {
    const int wait = std::max(10, Inet.InetWaitTime);
    LIDA_bar->SetPosition(0);
    LIDA_bar->SetMax(wait);
    LIDA_bar->SetStep(wait / 10);
    TimerLida->SetInterval(Cardinal(wait / 10));
    LIDA_stat->SetCaption(text);
    LIDA_pan->SetVisible(true);
    TimerLida->SetEnabled(true);
}

void TFMain::LiveDataStep(const AnsiString& text, int maximum) {
    if (!LIDA_pan->Visible()) return;
    LIDA_stat->SetCaption(text);
    if (maximum != 0) LIDA_bar->SetMax(maximum);
    LIDA_bar->SetPosition(LIDA_bar->Position() + 1);
}

void TFMain::LiveDataEnd() {
    if (IsWnStart_Visible() || !TimerLida->Enabled()) {
        LIDA_pan->SetVisible(false);
        TimerLida->SetEnabled(false);
    } else {
        // A third of what is left, at least one, so that the bar always runs out.
        LIDA_bar->SetStep(std::max(1, (LIDA_bar->Max() - LIDA_bar->Position()) / 3));
        LIDA_bar->SetPosition(std::min(LIDA_bar->Max(), LIDA_bar->Position() + LIDA_bar->Step()));
        TimerLida->SetInterval(100);
    }
    Screen->SetCursor(crDefault);
}

void TFMain::TimerLidaTimer(TObject*) {
    LIDA_bar->SetPosition(std::min(LIDA_bar->Max(), LIDA_bar->Position() + std::max(1, LIDA_bar->Step())));
    if (LIDA_bar->Position() >= LIDA_bar->Max() || LIDA_bar->Position() == 0) {
        TimerLida->SetEnabled(false);
        LIDA_pan->SetVisible(false);
    }
}

// ---- Close ----

void TFMain::FormCloseQuery(TObject*, bool& canClose) {
    canClose = false;
    Application->ProcessMessages();
    if (PopupDropped) return;
    TDmNeighbour& dm = DmNeighbour();
    if (!dm.QuitAtOnce) {
        // Yes runs the Network menu's Send: the synchronisation window opens on the Outbox and sends it,
        // and the program stays open; the user closes again afterwards.
        if (GetINOP(OnExitOutbox) && NetNeighbour().HasUnsentUpdates() &&
            AskYN("The diary has been altered. Would you like to synchronise other computers now?")) {
            RunMenuCommand("SendUpdates1");
            return;
        }
        if (GetAPLO(PromptBkupOnExit)) AdminNeighbour().ShowBackup();
    }
    const bool timerWasOn = Timer1->Enabled();
    Timer1->SetEnabled(false);
    auto idle = Application->OnIdle;
    auto message = Application->OnMessage;
    Application->OnIdle = nullptr;
    Application->OnMessage = nullptr;
    if (!dm.QuitAtOnce) WriteLayout();
    CloseWindows(this);
    Application->ProcessMessages();
    // A window that refused to close (busy, a dropped popup, a record that could not be saved) still
    // works on the modules: the program stays open and nothing is freed.
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f != this && f->Visible() && f->Name() != "FStartPage") {
            Timer1->SetEnabled(timerWasOn);
            Application->OnIdle = idle;
            Application->OnMessage = message;
            return;
        }
    }
    MailNeighbour().FreeMSO();
    dm.FreeDM();
    if (RunningMarker) RunningMarker->Release();
    Application->ProcessMessages();
    fClosing = true;
    canClose = true;
}

// ---- System events ----

void ConnectSystemEvents(TSystemEvents& events, TFMain* main) {
    events.OnSuspend = [main] { PostMessage(main->Handle(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0); };
    events.OnScreenSaver = [main] { SendMessage(main->Handle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0); };
    events.OnPowerStatusChange = [main] {
        PostMessage(main->Handle(), WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    };
    events.OnLocaleChange = [main] { SendMessage(main->Handle(), WM_SETTINGCHANGE, 0, 0); };
    ReadPowerStatus = [&events] {
        const TBatteryState b = events.Battery();
        TPowerStatus status;
        status.known = b.known;
        status.batteryFlag = Byte((b.low ? 2 : 0) | (b.critical ? 4 : 0) | (b.charging ? 8 : 0));
        return status;
    };
}

// ---- Program entry ----

int TarvelixMain() {
    Application->Initialize();
    ForceDirectories(ProgramHome());
    TInstanceMarker marker(IncludeTrailingPathDelimiter(ProgramHome()) + "tarvelix");
    if (!marker.Acquire()) {
        InstallSystemMessageBox();
        StopMsg("Tarvelix already running");
        return 0;
    }
    RunningMarker = &marker;
    auto report = [](const std::exception& e) { Application->HandleException(Application, e); };
    try {
        // The UI hooks come first: reading the settings may already ask to end the program.
        InstallUiHooks();
        InitUtilities(true);
        // A data folder that could not be made and the user's "No": nothing more starts, and the message
        // loop below finds the program ending.
        if (!TerminateRequested) {
            InitFace();
            InitShell();
            // Report windows and the status window print through the monospace print dialog.
            Monoprint::InstallMonoPrint();
            Application->SetTitle("Tarvelix-2010 V4");
            Application->CreateForm<TFMain>();
            MailNeighbour().CreateOLOOK(Application);
            if (OnProgramStarted) OnProgramStarted();
        }
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        report(Exception(""));
    }
    std::unique_ptr<TSystemEvents> events;
    if (FMain) {
        events = std::make_unique<TSystemEvents>();
        ConnectSystemEvents(*events, FMain);
    }
    if (Application->MainForm()) {
        bool first = true;
        while (!Application->Terminated()) {
            try {
                if (first) {
                    first = false;
                    Application->Run();
                } else {
                    Application->HandleMessage();
                }
            } catch (const std::exception& e) {
                report(e);
            } catch (...) {
                report(Exception(""));
            }
        }
    }
    ReadPowerStatus = nullptr;
    events.reset();
    delete Application->MainForm();
    Application->SetMainForm(nullptr);
    DoneShell();
    DoneFace();
    DoneUtilities();
    RunningMarker = nullptr;
    // A restart asked for by the main window begins once the marker of this copy has been released.
    if (RestartRequested) {
        RestartRequested = false;
        marker.Release();
        if (OnRestartProgram) OnRestartProgram();
    }
    return 0;
}
