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
#include "foundation/glob.h"
#include "shell/diary_seam.h"
#include "shell/people_seam.h"

class TBitmap;
class TMailList;
class TPopupMenu;
class TStrings;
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
    TfcMenuItem* TOPMENU_Search = nullptr;
    TfcMenuItem* TOPMENU_Filter = nullptr;
    TfcMenuItem* TOPMENU_Profiles = nullptr;
    TfcMenuItem* TOPMENU_Booking = nullptr;
    TfcMenuItem* TOPMENU_Payments = nullptr;
    TfcMenuItem* MTools = nullptr;
    TfcMenuItem* TOPMENU_Network = nullptr;
    TfcMenuItem* MServer1 = nullptr;
    TfcMenuItem* Mail1 = nullptr;
    TfcMenuItem* TOPMENU_Navigate = nullptr;
    TfcMenuItem* TOPMENU_Bookmarks = nullptr;
    TfcMenuItem* MSettings1 = nullptr;
    TfcMenuItem* MHelp = nullptr;
    TfcMenuItem* SortOrder1 = nullptr;
    TfcMenuItem* byFirstName1 = nullptr;
    TfcMenuItem* byLastName1 = nullptr;
    TfcMenuItem* VehicleCategory1 = nullptr;
    TfcMenuItem* NewLesson1 = nullptr;
    TfcMenuItem* EditLesson1 = nullptr;
    TfcMenuItem* CopyBooking1 = nullptr;
    TfcMenuItem* DeleteLesson1 = nullptr;
    TfcMenuItem* CancelBooking1 = nullptr;
    TfcMenuItem* Locked1 = nullptr;
    TfcMenuItem* BackdateInvoice1 = nullptr;
    TfcMenuItem* InvoiceThis1 = nullptr;
    TfcMenuItem* RefundThis1 = nullptr;
    TfcMenuItem* ShowYearCalendar1 = nullptr;
    TfcMenuItem* BookmarkToggle1 = nullptr;
    TfcMenuItem* BookmarkGoto1 = nullptr;
    TfcMenuItem* HowTo1 = nullptr;
    TfcMenuItem* pbm_menu = nullptr;
    // The lesson popup of the grid: the lesson's item with its five pupil items.
    TPopupMenu* LessonPopup = nullptr;
    TfcMenuItem* PopLsnInfo1 = nullptr;
    TfcMenuItem* PopPupInfo[5] = {};
    // The main window's answers to the grid's and the header's events.
    TDiaryEvents DiaryEvents;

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
    // The wheel over the diary grid scrolls it; the application's messages go to the grid's filter (the
    // Ctrl key while series booking is on).
    void MouseWheel(int delta, bool& handled, int x, int y) override;
    void AppMessage(TMessage& msg, bool& handled) override;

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
    void Resize() override;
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
    // File > Open from Server.
    void LogonToServer1Click(TObject* sender);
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

    // ---- Diary grid events ----
    int DiaryBookNew(TBooking& booking);
    void DiaryEditLesson(TCell* cell);
    int DiaryDeleteLesson(const AnsiString& lessonKey);
    int DiaryMoveLesson(const AnsiString& lessonKey, TLessonMove* move);
    int DiaryAddPupToGroup(const AnsiString& lessonKey, TBooking& booking);
    void DiaryQuickTest(AnsiString& pupKey, AnsiString& pupName);
    void DiaryGetLsnDuration(int& first, int& second);
    void DiaryGetLesson(TLesson* lesson, bool show1, bool show2, bool show3);
    void DiaryBeforeLoadWeek();
    void DiaryAfterLoadWeek();
    void DiaryAfterOvuChanged();
    void DiaryCellChange(TCell* cell);
    void DiaryBeforeDropDblBook(TCell* cell, TDblBookDrop& drop);
    void DiaryAfterDropDblBook(TCell* cell, TDblBookDrop* drop);
    bool DiaryShowOverlap(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3, const AnsiString& t4,
                          const AnsiString& t5);
    int DiaryPupilDragOpt();
    AnsiString DiaryCreateSeriesBookingForm(TComponent* owner);
    void DiaryWantLessonPopup(TPoint at, TLesson* lesson);
    void DiaryWantEmptyCellPopup(TPoint at);
    int DiaryPopupRequest(TStrings* items, int selected);
    void DiaryPopupQuickTest(TStrings* items, TControl* alignControl,
                             const std::function<void(TMenuItem* item, const AnsiString& pupKey)>& onChosen,
                             const AnsiString& pupKey);
    int DiaryEditCellFormat(TCellFormatArgs* args);
    void DiaryErrors(TStrings* errors);
    void HeaderDateClick(TDateTime date);
    void HeaderUpdateMemoMarks(TDateTime start, bool marks[7]);
    bool HeaderDropCalendar(TDateTime& date);
    void DiaryPopup_PopLsnInfo1MeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
    void DiaryPopup_PopLsnInfo1AdvancedDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, unsigned state);
    void DiaryPopup_PopPupInfo1Click(TObject* sender);
    // The pupil card shows the selected cell and the focus goes back to the grid.
    void ShowPupilCardOnCell();

    // ---- The command pupil ----
    // False, after the message and "&New Pupil", when the Pupils table has no records.
    bool CheckPupilsExist();
    // The pupil of main-menu commands and new bookings: the selected cell's, the list window's, the
    // pupil bar's or the picked one.
    void GetBookingPupil(AnsiString& lessonKey, AnsiString& pupKey);
    AnsiString GetBookingPupilSID();
    // 0 the pupil bar, 1 the selected cell, 2 the filter list window, other values the picker.
    AnsiString GetCommandPupilSID(int source);
    // The pupil of the control or menu item that gave the command.
    void GetSenderPupil(TObject* sender, AnsiString& lessonKey, AnsiString& pupKey);
    AnsiString GetSenderPupilSID(TObject* sender);
    // The page the open filter list window shows; -1 when it is not open.
    int TheListPage();

    // ---- Search, Filter and Profiles menus ----
    void TOPMENU_SearchClick(TObject* sender);
    void TOPMENU_FilterClick(TObject* sender);
    void TOPMENU_ProfilesClick(TObject* sender);
    void PARENT_SortOrderClick(TObject* sender);
    void VehicleCategory1Click(TObject* sender);
    void MotocatMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
    void motoAdvancedDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, unsigned state);
    void MotocatClick(TObject* sender);
    void Find_available_ovu1Click(TObject* sender);
    void LocateLessonClick(TObject* sender);
    void Search_Memo1Click(TObject* sender);
    void ShowFilterList1Click(TObject* sender);
    void ApplyFilterClick(int code);
    void ClearAllFilters1Click(TObject* sender);
    void Pup_New_Pupil1Click(TObject* sender);
    void Pup_Edit1Click(TObject* sender);
    void Pup_Drop1Click(TObject* sender);
    void Instr_New_ovu1Click(TObject* sender);
    void Instr_Edit1Click(TObject* sender);
    void Instr_Drop1Click(TObject* sender);
    // The bar fields: a double click or the knob picks the instructor or pupil (while a diary is open);
    // the right button released over a field drops the field's commands under it.
    void OvuComboKnopkaClick(TObject* sender);
    void PupComboKnopkaClick(TObject* sender);
    void OvuComboMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PupComboMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void AvatarOvu1Click(TObject* sender);
    void AvatarPup1Click(TObject* sender);

    // ---- Bookings menu ----
    void TOPMENU_BookingClick(TObject* sender);
    void NewLesson1Click(TObject* sender);
    void CopyBooking1Click(TObject* sender);
    void CopyWeek1Click(TObject* sender);
    void CopyWeekLessons(int copies);
    void DeleteLesson1Click(TObject* sender);
    void CancelBooking1Click(TObject* sender);
    void SeriesBook1Click(TObject* sender);
    void QuickTest1Click(TObject* sender);
    void BookTest1Click(TObject* sender);
    void DNB1Click(TObject* sender);
    void Locked1Click(TObject* sender);
    void LockLessons1Click(TObject* sender);
    void UnlockLessons1Click(TObject* sender);

    // ---- Payments, Tools and Settings menus ----
    void TOPMENU_PaymentsClick(TObject* sender);
    void MToolsClick(TObject* sender);
    void MSettings1Click(TObject* sender);
    // Whether the lesson (the selected cell's, of a double booking the chosen member) has exactly one
    // pupil, after the messages of the other cases.
    bool CheckLessonForInvoice(TLesson* lesson);
    void NewInvoice1Click(TObject* sender);
    void Invoices1Click(TObject* sender);
    void PupilsInvoices1Click(TObject* sender);
    void InvoiceThis1Click(TObject* sender);
    void RefundThis1Click(TObject* sender);
    void BackdateInvoice1Click(TObject* sender);
    void BalanceSheet1Click(TObject* sender);
    void ProgressReport1Click(TObject* sender);
    void Marketing1Click(TObject* sender);
    void ImagesClick(TPictureField field, TObject* sender);
    void Set_ApplOptions1Click(TObject* sender);
    // The Tools command "Show &Year Calendar".
    void ShowYearCalendar1Click(TObject* sender);

    // ---- Network and Server menus ----
    void TOPMENU_NetworkClick(TObject* sender);
    void MServer1Click(TObject* sender);
    void Resynchronize1Click(TObject* sender);
    void ResynchroniseLesson1Click(TObject* sender);
    void SetIOMA1Click(TObject* sender);
    void RemoteNetConfig1Click(TObject* sender);
    void ConfigureMOEL1Click(TObject* sender);
    void Set_LAN1Click(TObject* sender);
    // Asks the program entry to start the program again after the close, and closes the window.
    void RestartProgram();

    // ---- Mail menu ----
    void Mail1Click(TObject* sender);
    void NewEmail1Click(TObject* sender);
    void Emailthisweektoinstructor1Click(TObject* sender);
    void MailingList1Click(TObject* sender);
    // Fills the weekly table template with the displayed week's lessons; the number of lessons.
    int FillWeeklyTable(AnsiString& text);

    // ---- Navigate, Bookmarks and Help menus ----
    void MenuNavigationKeysClick(TObject* sender);
    void TOPMENU_NavigateClick(TObject* sender);
    void TOPMENU_BookmarksClick(TObject* sender);
    void BookmarkBeforeOpenClick(TObject* sender);
    void ASetBookmark0Execute(TObject* sender);
    void AGotoBookmark0Execute(TObject* sender);
    void HowTo1Click(TObject* sender);
    void LearnMode1Click(TObject* sender);
    void Checkfornewupgrade1Click(TObject* sender);
    void MHelpClick(TObject* sender);
    void pbm_menuClick(TObject* sender);

    // The logo file chooser; tests answer it. Empty: the UI layer's open dialog.
    std::function<bool(AnsiString& fileName, const AnsiString& folder)> ChooseLogoFile;

protected:
    void DoShow() override;
    void Notification(TComponent* c, TOperation op) override;

private:
    // Runs the command of the main-menu item of that name, as its handler does: a tool button, the day
    // header's alarm mark and the close's question use it whatever the item's menu showed when it was
    // last opened (the menu's rules decide what its own lines and keys may do, not what the buttons do).
    void RunMenuCommand(const char* name);
    // The list beside the main window was hidden: the main window takes the work area back.
    void TheListHidden();
    void BuildSearchMenus(TMenuItem* root);
    void BuildBookingMenus(TMenuItem* root);
    void BuildNetMenus(TMenuItem* root);
    void BuildNavigateMenus(TMenuItem* root);
    void BuildHelpMenu(TMenuItem* root);
    void BuildLessonPopup();
    void BindDiaryEvents();
    // Both copy commands: the number of copies (1 to 99); false when cancelled.
    bool AskCopies(int& copies);
    // Step 8 of a copy: the report, the writing, the first copy, the message and the changes log.
    void FinishCopies(TLessonList* list);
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
    // A separator line under parent.
    void AddSeparator(TMenuItem* parent);
    // A click handler that runs the member function.
    std::function<void(TObject*)> Handler(void (TFMain::*handler)(TObject*));
    std::unique_ptr<TBitmap> fStatusIcons[4];
    // The keys the lesson popup's pupil items keep: pupils, or for a "DNB" booking the lesson.
    AnsiString fPopupKeys[5];
    bool fPopupDNB = false;
    std::vector<TToolBtn*> fToolButtons;
    bool fShown = false;
    // Set when the close query has let the window close.
    bool fClosing = false;
    // Set while the main window gives part of the work area to the filter list beside it.
    bool fBesideList = false;
    // The filter list whose hiding the main window hears of.
    TCustomForm* fWatchedList = nullptr;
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

// The progress-report request text: the pupil key followed by "|", read by the progress report that
// request 0x7401 with 1 shows.
extern AnsiString ProgressReportRequest;
// Set by the main window when the program is to start again after it closed (a completed mirror-diary
// wizard); the program entry then starts a new copy once the message loop has ended and the marker of
// the running copy is released.
extern bool RestartRequested;
// Starts the program anew in place of this process; answers only when that failed. The program entry
// calls it; tests replace it.
extern std::function<void()> OnRestartProgram;

// From 1 January of this year to 1 January of the next.
TPeriod ThisYearPeriod();

// The program's common road for an e-mail: an address (empty: the user picks the recipients), a
// subject (empty: the school name) and an HTML body (empty: the standard e-mail template), handed to
// the e-mail method chosen in the settings. True when the e-mail was handed on.
bool SendEmail(const AnsiString& address, const AnsiString& subject, const AnsiString& body,
               const TStrings* attachments);
bool SendEmailToList(TMailList& list, const AnsiString& subject, const AnsiString& body,
                     const TStrings* attachments);
// Fills the e-mail hooks of the utilities (OnEmail: recipients the user picks) and of the report windows
// (SendEmailHook: an address given) with SendEmail; the main window's construction does this and its
// destruction empties them again.
void InstallEmailHooks();
void RemoveEmailHooks();
