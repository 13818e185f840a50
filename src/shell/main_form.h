#pragma once
// The main window: the week diary of the current instructor with its day header, the tool bar, the
// instructor and pupil bars, the status bar and the main menu. Three classes each add one concern: the
// window messages (TFMainWin), the wheel and application-message routing (TFMainWheel) and the form
// itself (TFMain). Construction reads the layout, the first show finishes the program's start (log-on,
// the diary, the version check, the start page, the minute clock), and the close saves the layout and
// frees the modules.

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/forms.h"

class TBitmap;
class TImage;
class TMainMenu;
class TMenuItem;
class TPanel;
class TProgressBar;
class TLabel;
class TSplitter;
class TStatusBar;
class TStatusPanel;
class TTimer;
class TfcMainMenu;
class TfcMenuItem;
class TfcEditEllipsis;
class TToolBtn;
class TfcLabel;

// System messages the main window answers (their numbers are the platform's).
constexpr Cardinal WM_SETTINGCHANGE = 0x001A;
constexpr Cardinal WM_POWERBROADCAST = 0x0218;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM PBT_APMQUERYSUSPEND = 0;
constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr WPARAM PBT_APMBATTERYLOW = 9;
constexpr WPARAM PBT_APMPOWERSTATUSCHANGE = 10;
constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

// The battery state for the power messages; tests and the system-event source set it. Empty: unknown
// (no warning).
struct TPowerStatus {
    bool known = false;
    Byte batteryFlag = 0; // 2 low, 4 critical, 8 charging
};
extern std::function<TPowerStatus()> ReadPowerStatus;

class TFMainWin : public TForm {
public:
    explicit TFMainWin(TComponent* owner);
    // A diary opened or closed.
    virtual void UpdateToolButtons() {}
    void Dispatch(TMessage& m) override;

protected:
    void WMSettingChange(TMessage& m);
    void WMSysCommand(TMessage& m);
    void WMPowerBroadcast(TMessage& m);
    void OnMainRequest(TMessage& m);
    void OnDataChange(TMessage& m);
};

class TFMainWheel : public TFMainWin {
public:
    explicit TFMainWheel(TComponent* owner);
    virtual void MouseWheel(int delta, bool& handled, int x, int y);
    virtual void AppMessage(TMessage& msg, bool& handled);
};

class TFMain : public TFMainWheel {
public:
    explicit TFMain(TComponent* owner);
    ~TFMain() override;

    // ---- Components ----
    TPanel* ToolPan = nullptr;
    TImage* Logo1 = nullptr;
    TPanel* SchoolBar = nullptr;
    TPanel* BtnPan = nullptr;
    TPanel* BarsPan = nullptr;
    TPanel* OvuBar = nullptr;
    TfcEditEllipsis* OvuCombo = nullptr;
    TSplitter* PupSplit = nullptr;
    TPanel* PupBar = nullptr;
    TfcEditEllipsis* PupCombo = nullptr;
    TControl* Header = nullptr;
    TControl* Diary = nullptr;
    TStatusBar* SBar = nullptr;
    TPanel* LIDA_pan = nullptr;
    TProgressBar* LIDA_bar = nullptr;
    TLabel* LIDA_stat = nullptr;
    TfcMainMenu* MainMenu1 = nullptr;
    TTimer* Timer1 = nullptr;
    TTimer* TimerLida = nullptr;
    // Menus and the items the code refers to.
    TfcMenuItem* TOPMENU_File = nullptr;
    TfcMenuItem* TOPMENU_View = nullptr;
    TfcMenuItem* LogonToServer1 = nullptr;
    TfcMenuItem* View_ShowToolsBar1 = nullptr;
    TfcMenuItem* View_ShowOvuBar1 = nullptr;
    TfcMenuItem* View_ShowPupBar1 = nullptr;
    TfcMenuItem* HideTotals1 = nullptr;

    // The day the payment schedules last ran (0: never) and the minute tick's running flag.
    TDateTime SchedulesDay = 0;
    bool TickRunning = false;
    // Which handler the first timer runs now: 0 the first tick, 1 the full-minute starter, 2 the tick.
    int TimerStage() const { return fTimerStage; }

    // ---- Construction, layout, bars ----
    void SetSchoolBarCaption();
    void UnalignBars();
    void RealignBars();
    void RelayoutBars();
    void UpdateSplitter();
    bool PupSplitCanResize(int newSize);
    void SBarResize();
    void SBarDrawPanel(TStatusBar* bar, TStatusPanel* panel, const TRect& rect);
    void UpdateToolButtons() override;

    // ---- First show, log-on and log-off ----
    void FormShow(TObject* sender);
    bool LoginAtStart();
    void LogOff();
    bool ReLogOn();

    // ---- Minute clock and live data ----
    void FirstTimer1AskInbox(TObject* sender);
    void StartMinuteClock(TObject* sender);
    void MinuteTick(TObject* sender);
    void ShowClock();
    void LiveDataBegin(const AnsiString& text, int maximum);
    void LiveDataTimed(const AnsiString& text);
    void LiveDataStep(const AnsiString& text, int maximum);
    void LiveDataEnd();
    void TimerLidaTimer(TObject* sender);

    // ---- Close ----
    void FormCloseQuery(TObject* sender, bool& canClose);

    // ---- Messages ----
    void Dispatch(TMessage& m) override;
    LRESULT OnMainCommand(WPARAM code, LPARAM value);
    void FormShortCut(Word key, TShiftState shift, bool& handled);
    void AppOnIdle(TObject* sender, bool& done);
    void AppOnHint(TObject* sender);

    // ---- Menu hints and help ----
    // The highlighted menu line changed (null: the menu closed): its hint shows beside the menu.
    void MenuSelect(TMenuItem* item);
    // F1 on a menu line: the help page of its top-level menu.
    void MenuHelp(TMenuItem* item);
    // "Q_05<position>-Menu_<caption>.htm" of the item's top-level menu ("" when it has none).
    static AnsiString MenuHelpPage(TMenuItem* item);

    // ---- File menu ----
    void TOPMENU_FileClick(TObject* sender);
    void Db_New1Click(TObject* sender);
    void Db_Save1Click(TObject* sender);
    void Db_Open1Click(TObject* sender);
    void Import1Click(TObject* sender);
    void Db_Close1Click(TObject* sender);
    void Print_this_week1Click(TObject* sender);
    void WeekToClipboard1Click(TObject* sender);
    void Db_Audit1Click(TObject* sender);
    void Db_Backup1Click(TObject* sender);
    void Db_Repair1Click(TObject* sender);
    void ExtractRecords1Click(TObject* sender);
    void Db_Rename1Click(TObject* sender);
    void Db_Delete1Click(TObject* sender);
    void Db_Users1Click(TObject* sender);
    void Db_ChangePsw1Click(TObject* sender);
    void Exit1Click(TObject* sender);
    std::unique_ptr<TBitmap> MakeWeekBitmap();

    // ---- View menu ----
    void TOPMENU_ViewClick(TObject* sender);
    void View_ShowToolsBar1Click(TObject* sender);
    void View_ShowOvuBar1Click(TObject* sender);
    void View_ShowPupBar1Click(TObject* sender);
    void HideTotals1Click(TObject* sender);
    void SchoolBar_Font1Click(TObject* sender);
    void SchoolBar_Bkgrnd1Click(TObject* sender);
    void Logo2Click(TObject* sender);
    void ClearLogo1Click(TObject* sender);
    void ResetLogo1Click(TObject* sender);
    void View_Close_all_floating1Click(TObject* sender);
    // The filter list window beside or under the main window: 0 right, 1 left, 2 bottom.
    void PlaceTheList(int where);

    // The Tools command "Show &Year Calendar" (its menu item comes with the Tools menu).
    void ShowYearCalendar1Click(TObject* sender);

    // The logo file chooser; tests answer it. Empty: the UI layer's open dialog.
    std::function<bool(AnsiString& fileName, const AnsiString& folder)> ChooseLogoFile;

protected:
    void DoShow() override;

private:
    void BuildToolBar();
    void BuildBars();
    void BuildStatusBar();
    void BuildMenu();
    void ReadLayout();
    void LoadLogo(const AnsiString& logo);
    void SetBuiltInLogo();
    void WriteLayout();
    void ArmTimer(int stage, Cardinal interval);
    TfcMenuItem* AddItem(TMenuItem* parent, const char* name, const AnsiString& caption, const AnsiString& keywords,
                         TShortCut shortCut, std::function<void(TObject*)> click);
    std::unique_ptr<TBitmap> fStatusIcons[4];
    std::vector<TToolBtn*> fToolButtons;
    bool fShown = false;
    bool fClosing = false;
    int fTimerStage = 0;
};

extern TFMain* FMain;

// The live-data hooks the table framework and the LAN and Switchboard modules call around their
// exchanges; the main window installs them. Empty: nothing shows.
extern std::function<void(const AnsiString& text, int maximum)> OnLiveDataBegin;
extern std::function<void(const AnsiString& text)> OnLiveDataTimed;
extern std::function<void(const AnsiString& text, int maximum)> OnLiveDataStep;
extern std::function<void()> OnLiveDataEnd;

// The program entry: refuses a second copy, starts the utilities, the face and the shell, creates the
// main window and the mail module and runs the message loop. Answers 0 in every case.
int TarvelixMain();
// Called by the program entry once the main window and the mail module exist (tests close the program
// from it). Empty: nothing.
extern std::function<void()> OnProgramStarted;

class TSystemEvents;
// Turns the desktop's system events into the main window's messages: sleep into the suspend notice,
// the screen saver into its system command, battery changes into the power status notice (with the
// battery state behind ReadPowerStatus), a locale change into the settings change.
void ConnectSystemEvents(TSystemEvents& events, TFMain* main);

// A date in the weekday-and-date display format ("Mon, 3 Jun 2024").
AnsiString WeekdayDateText(TDateTime date);
