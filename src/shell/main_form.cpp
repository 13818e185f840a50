// The main window: construction and layout, bars, messages, the File and View menus.

#include "shell/main_form.h"

#include "face/face_theme.h"
#include "face/fcedit.h"
#include "face/fcmenu.h"
#include "face/pops.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_random.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_help.h"
#include "foundation/fn_ui.h"
#include "foundation/fn_windows.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "shell/preview.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/printdlg.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/windowframe.h"
#include "shell/admin_seam.h"
#include "shell/cc_logon.h"
#include "shell/cc_users.h"
#include "shell/diary_seam.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_period.h"
#include "shell/dm_seam.h"
#include "shell/mail_seam.h"
#include "shell/main_logo.h"
#include "shell/main_toolbtn.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/quiet_note.h"
#include "shell/reports_seam.h"
#include "shell/sesn_seam.h"
#include "shell/startpage.h"

// Assembles the main window in code and passes what happens in it to the diary, people, network,
// mail and admin neighbours, which do the work behind the commands. A message meets
// TFMain::Dispatch first, then TFMainWin::Dispatch for settings, power and diary notices, and what
// neither takes ends in TForm. The menu is the centre of the commands: tool buttons call the same
// handlers or find a menu item by its component name. Whether a bar is visible is itself the state
// that the View commands toggle and that ReadLayout and WriteLayout exchange with the Lif
// settings. Bars, status bar and menu must be built before ReadLayout, because it replays those
// View commands.
TFMain* FMain = nullptr;
// Empty until something assigns it. WMPowerBroadcast tests it first, so without a reader the
// battery messages simply give no warning.
std::function<TPowerStatus()> ReadPowerStatus;
// These four hooks point at the window between the end of its construction and its destructor, and
// are empty outside that time. Whoever calls one has to test it first, since calling an empty
// std::function throws std::bad_function_call.
std::function<void(const AnsiString&, int)> OnLiveDataBegin;
std::function<void(const AnsiString&)> OnLiveDataTimed;
std::function<void(const AnsiString&, int)> OnLiveDataStep;
std::function<void()> OnLiveDataEnd;

// ============================================================================================ TFMainWin

TFMainWin::TFMainWin(TComponent* owner) : TForm(owner) {
    // The main form from the start, so that the start page counts in its open dialog count.
    if (!Application->MainForm()) Application->SetMainForm(this);
    // Name() also serves as the settings section for the AvatarOvu and AvatarPup flags, so those
    // are stored under "FMain", while the window's own place goes under "TFMain". Renaming the
    // component would lose the stored flags.
    SetName("FMain");
    Application->SetTitle(Global.ProductCaption);
    Randomize();
    LoadInstallSettings();
    ShowStartPage(false);
    // Without settings, or when rForm reports that it restored nothing, the window starts
    // maximized. Until this constructor ends the object is still a TFMainWin, so a message
    // arriving here is handled by this class and not by TFMain, whose bars do not exist yet.
    if (!Lif || !Lif->rForm(this, "TFMain")) SetWindowState(wsMaximized);
}

// The cases return without the inherited handling, so a handler that still needs it calls
// TForm::Dispatch itself. WMSettingChange, WMSysCommand and most power events do so; the two UM_
// messages end in their handlers.
void TFMainWin::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SETTINGCHANGE: WMSettingChange(m); return;
    case WM_SYSCOMMAND: WMSysCommand(m); return;
    case WM_POWERBROADCAST: WMPowerBroadcast(m); return;
    case UM_SHOWWINDOW: OnMainRequest(m); return;
    case UM_DIARYNOTICE: OnDataChange(m); return;
    default: TForm::Dispatch(m);
    }
}

void TFMainWin::WMSettingChange(TMessage& m) {
    TForm::Dispatch(m);
    DmNeighbour().RefreshDateFormats();
}

void TFMainWin::WMSysCommand(TMessage& m) {
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing: 0xF142 & 0xFFF0 gives 0xF140, which is SC_SCREENSAVE. The log-off (request 22,
    // see OnMainCommand) is posted rather than called, so it runs after this message has been
    // finished.
    if ((m.WParam & 0xFFF0) == SC_SCREENSAVE && GetAPLO(SaveBeforeScreenSaver))
        PostMessage(Handle(), UM_MAINREQUEST, 22, 0);
    TForm::Dispatch(m);
}

void TFMainWin::WMPowerBroadcast(TMessage& m) {
    switch (m.WParam) {
    // The answer has to stay in m.Result, so this case returns without the inherited handling. Bit
    // 0 of LParam tells whether the user may be asked; when it is clear the request is granted
    // without a question.
    case PBT_APMQUERYSUSPEND: {
        LRESULT answer = 1;
        if ((m.LParam & 1) &&
            !Ask("Request permission to suspend the computer.\rPlease click OK to prepare for suspension"))
            answer = BROADCAST_QUERY_DENY;
        // Logging off is requested only when the suspension was granted; a refusal leaves the user
        // logged on.
        if (answer == 1) PostMessage(Handle(), UM_MAINREQUEST, 22, 0);
        m.Result = answer;
        return;
    }
    // The suspend notice cannot be refused, so the log-off is posted without asking, also when no
    // query came before it.
    case PBT_APMSUSPEND: PostMessage(Handle(), UM_MAINREQUEST, 22, 0); break;
    case PBT_APMBATTERYLOW:
    case PBT_APMPOWERSTATUSCHANGE:
        if (GetAPLO(NotifyBattery) && ReadPowerStatus) {
            const TPowerStatus status = ReadPowerStatus();
            // Bit 2 or bit 4 gives the warning unless bit 8 is set too: flags 2 and 4 warn, 10 and
            // 12 do not. A status that is not known never warns.
            if (status.known && (status.batteryFlag & (2 | 4)) && !(status.batteryFlag & 8))
                Exclaim("Battery power is low. Please Exit Application.");
        }
        break;
    default: break;
    }
    TForm::Dispatch(m);
}

// These codes belong to UM_SHOWWINDOW and are separate from the UM_MAINREQUEST codes in
// OnMainCommand; the two sets of numbers must not be mixed. An unlisted code is ignored.
void TFMainWin::OnMainRequest(TMessage& m) {
    switch (m.WParam) {
    case 0:
        // The message hands over ownership: the form is shown modally and then deleted here, so
        // the sender must create it with new and not touch it after posting. A null pointer is
        // skipped.
        if (auto* form = reinterpret_cast<TCustomForm*>(m.LParam)) {
            form->ShowModal();
            delete form;
        }
        break;
    case 1: ReportsNeighbour().ShowPupilProgress(); break;
    case 2:
        // Messages already waiting are handled before the forms are closed, so that they still
        // find their windows.
        Application->ProcessMessages();
        CloseAllForms();
        NetNeighbour().ShowWanup(0, 2);
        break;
    case 3: ReportsNeighbour().ShowExpenses(""); break;
    case 4: DiaryNeighbour().EditBooking(); break;
    case 5: {
        // Set Date, posted by its menu item.
        Word key = VK_F12;
        DiaryNeighbour().DoDiaryKeys(key, 0);
        break;
    }
    default: break;
    }
}

void TFMainWin::OnDataChange(TMessage& m) {
    switch (m.WParam) {
    case 3: CloseWindows(this); break;
    case 2:
    case 4: UpdateToolButtons(); break;
    default: break;
    }
}

// ========================================================================================== TFMainWheel

TFMainWheel::TFMainWheel(TComponent* owner) : TFMainWin(owner) {
    // Both hooks lead to methods that do nothing at this level; TFMain has its own versions, which
    // pass the wheel and the application's messages to the diary.
    OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint at, bool& handled) {
        MouseWheel(delta, handled, at.X, at.Y);
    };
    // Application outlives this window, so the handler, which holds a pointer to the window, is
    // taken out again in TFMain's destructor.
    Application->OnMessage = [this](TMessage& msg, bool& handled) { AppMessage(msg, handled); };
}

void TFMainWheel::MouseWheel(int, bool&, int, int) {}
void TFMainWheel::AppMessage(TMessage&, bool&) {}

// =============================================================================================== TFMain

namespace {

struct TToolDef {
    const char* name;
    const char* hint;
    // 0 keeps the button enabled at all times; any other value ties it to an open diary, see
    // UpdateToolButtons.
    int tag;
    TToolGlyph glyph;
};
// The order here is the order on the bar from left to right. The number of entries also sets the
// width of BtnPan, so a new tool needs no other change to the layout, but it does need a handler
// in BuildToolBar.
constexpr TToolDef kTools[] = {
    {"ToolGoToday", "Go to Today", 0, tgToday},
    {"ToolPrevWk", "Previous Week", 0, tgPrevWeek},
    {"ToolNextWk", "Next Week", 0, tgNextWeek},
    {"ToolEditOvu", "Edit Instructor Profile", 1, tgInstructor},
    {"ToolEditPup", "Edit Pupil Profile", 1, tgPupil},
    {"ToolEditCell", "Edit selected or insert a new booking", 1, tgEditCell},
    {"ToolBookTest", "Book a Test for the selected pupil", 1, tgTest},
    {"ToolDelRec", "Delete selected lesson", 1, tgDelete},
    {"ToolSeriesBook", "One click bookings for the selected pupil", 1, tgSeries},
    {"ToolFilter", "Open Filter List", 1, tgFilter},
    {"ToolInvoices", "Invoices", 1, tgInvoices},
    {"ToolPrint", "Print this week", 1, tgPrint},
    {"ToolSendUpdates", "Send Updates", 1, tgSend},
    {"ToolReceiveUpdates", "Receive Updates", 1, tgReceive},
};

struct TPanelDef {
    int width;
    const char* text;
};
// Other code addresses these panels by position: 0 and 1 hold the icons, 2 to 11 the totals that
// HideTotals1Click blanks, and 12 takes the spare width and shows quiet notes. Inserting a panel
// shifts all of these.
constexpr TPanelDef kPanels[15] = {
    {20, ""}, {20, ""}, {62, "Lessons"}, {40, ""}, {50, "Hours"}, {45, ""}, {50, "Gross"}, {65, ""},
    {95, "Dbl Bookings"}, {40, ""}, {150, "Cancelled/Chargeable"}, {55, ""}, {10, ""}, {130, ""}, {70, ""},
};

constexpr TColor kToolPanColor = 15790320;
constexpr TColor kToolPanFontColor = 4934207;

// The parent is also the owner, so the panel is freed with it, and FindComponent on the form does
// not see panels nested in another panel. The caption is emptied after the name is set, because
// naming a VCL control can put the name into its caption.
TPanel* MakePanel(TWinControl* parent, const char* name, TAlign align) {
    auto* p = new TPanel(parent);
    p->SetName(name);
    p->SetParent(parent);
    p->SetCaption("");
    p->SetBevelOuter(bvNone);
    p->SetAlign(align);
    return p;
}

// The bar edits belong to the main window itself, where the data module finds them by name.
TfcEditEllipsis* MakeBarField(TForm* form, TPanel* bar, const char* name, const AnsiString& emptyText) {
    auto* e = new TfcEditEllipsis(form);
    e->SetName(name);
    e->SetParent(bar);
    e->SetKnopkaKind(knopEllipsis);
    e->SetCaret(cStatic);
    e->SetEmptyTextLabel(emptyText);
    e->SetBounds(64, 1, 120, 22);
    return e;
}

} // namespace

TFMain::TFMain(TComponent* owner) : TFMainWheel(owner) {
    // Set before any control is built, so code reached from here on can find the window but must
    // not count on its bars.
    FMain = this;
    SetCaption("Tarvelix 2010");
    // A restored window narrower than 600 gets a usable size and keeps its corner: a stored width
    // of 400 becomes 1032 by 571, while 600 is left alone. The minimum size is set just after, for
    // later resizing by the user.
    if (WindowState() != wsMaximized && Width() < 600) SetBounds(Left(), Top(), 1032, 571);
    Constraints().MinWidth = 600;
    Constraints().MinHeight = 250;
    SetColor(clWhite);
    SetKeyPreview(true);

    // The form's components, top to bottom.
    BuildToolBar();
    BuildBars();
    Header = DiaryNeighbour().CreateHeader(this);
    Header->SetHeight(44);
    Header->SetAlign(alTop);
    Diary = DiaryNeighbour().CreateGrid(this);
    Diary->SetAlign(alClient);
    BuildStatusBar();
    // Has to come before ReadLayout: a stored HideTot runs HideTotals1Click, which reads the
    // HideTotals1 item and changes the panels of the status bar.
    BuildMenu();
    BuildLessonPopup();
    BindDiaryEvents();
    // One timer does three jobs, chosen by fTimerStage at each tick: 0 asks about the inbox, 1
    // starts the minute clock, and any other value is a minute tick. It is created disabled, so
    // nothing ticks until it is switched on.
    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(500);
    Timer1->SetOnTimer([this](TObject* s) {
        switch (fTimerStage) {
        case 0: FirstTimer1AskInbox(s); break;
        case 1: StartMinuteClock(s); break;
        default: MinuteTick(s); break;
        }
    });
    TimerLida = new TTimer(this);
    TimerLida->SetName("TimerLida");
    TimerLida->SetEnabled(false);
    TimerLida->SetOnTimer([this](TObject* s) { TimerLidaTimer(s); });
    RealignBars();

    // 1-6: the layout of the settings files.
    SchedulesDay = 0;
    // Runs while all bars are still visible, as they were built. The View handlers it calls are
    // toggles, so a second run would show again what the first one hid.
    ReadLayout();
    // 7-8: the school bar and the logo.
    SetSchoolBarCaption();
    LoadLogo(Nif ? Nif->rStr("bar", "logo", "") : AnsiString());
    // 9: the status icons.
    for (int i = 0; i < 4; ++i) fStatusIcons[i] = MakeStatusIcon(32204 + i);
    // 10-11: the modules and the users.
    DmNeighbour().CreateDM(this);
    MailNeighbour().CreateMSO(this);
    if (DbUsers) DbUsers->LoadFromFile();
    // 12-13: the grid's sound and the application's handlers.
    DiaryNeighbour().SetSound(GetAPLO(PlaySound));
    Application->OnIdle = [this](TObject* s, bool& done) { AppOnIdle(s, done); };
    // Back in front, the week shows what other computers changed while another window was over it.
    OnActivate = [](TObject*) { DmNeighbour().ShowRemoteChanges(); };
    Application->OnHint = [this](TObject* s) { AppOnHint(s); };
    // 14: the plug-in and its hidden Help item.
    AdminNeighbour().LoadPrivateBuildModule(pbm_menu);
    // 18: the e-mail hook and the live-data hooks.
    InstallEmailHooks();
    OnLiveDataBegin = [this](const AnsiString& t, int max) { LiveDataBegin(t, max); };
    OnLiveDataTimed = [this](const AnsiString& t) { LiveDataTimed(t); };
    OnLiveDataStep = [this](const AnsiString& t, int max) { LiveDataStep(t, max); };
    OnLiveDataEnd = [this] { LiveDataEnd(); };
    // Failures a computer without a network meets at start show in the status bar's wide panel.
    OnQuietNote = [this](const AnsiString& text) {
        // Panel 12 is the one SBarResize stretches, so it has the most room for a longer text when
        // the window is wide.
        SBar->Panels(12)->SetText(text);
    };
    OnShortCut = [this](TMessage& msg, bool& handled) {
        FormShortCut(Word(msg.WParam), KeyDataToShiftState(msg.LParam), handled);
    };
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    UpdateToolButtons();
}

// The hooks cleared here live outside the window and their lambdas hold its pointer; one left in
// place would call into a destroyed object. Handlers on the window's own controls need no
// clearing, as they go with the controls.
TFMain::~TFMain() {
    AdminNeighbour().UnloadPrivateBuildModule();
    OnLiveDataBegin = nullptr;
    OnLiveDataTimed = nullptr;
    OnLiveDataStep = nullptr;
    OnLiveDataEnd = nullptr;
    OnQuietNote = nullptr;
    RemoveEmailHooks();
    Application->OnIdle = nullptr;
    Application->OnHint = nullptr;
    Application->OnMessage = nullptr;
    DiaryNeighbour().SetEvents(nullptr);
    // Cleared only when it still points here, so that another window that has taken the global
    // over keeps it.
    if (FMain == this) FMain = nullptr;
}

void TFMain::BuildToolBar() {
    ToolPan = MakePanel(this, "ToolPan", alTop);
    ToolPan->SetHeight(38);
    ToolPan->SetColor(kToolPanColor);
    ToolPan->Font()->SetName("Arial");
    ToolPan->Font()->SetHeight(-21);
    ToolPan->Font()->SetColor(kToolPanFontColor);
    Logo1 = new TImage(this);
    Logo1->SetName("Logo1");
    Logo1->SetParent(ToolPan);
    Logo1->SetBounds(2, 1, 36, 36);
    Logo1->SetProportional(true);
    Logo1->SetStretch(true);
    Logo1->SetCursor(crHandPoint);
    Logo1->OnClick = [this](TObject*) {
        RunMenuCommand("RuvoLogin1");
    };
    Logo1->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
        // "SchoolBar" is the keyword that BuildMenu gives to the font, background and logo items,
        // so the drop-down shows that group. The menu is built after this bar, which is fine
        // because MainMenu1 is read at the click.
        if (b == mbRight) MainMenu1->PopupDrop("SchoolBar", Logo1, paLeft);
    };
    BtnPan = MakePanel(ToolPan, "BtnPan", alRight);
    BtnPan->SetParentColor(true);
    // Fourteen buttons at a pitch of 36, plus 4 for the margins, make 508 pixels. The first button
    // starts at 2.
    BtnPan->SetWidth(int(std::size(kTools)) * 36 + 4);
    int x = 2;
    for (const TToolDef& def : kTools) {
        auto* b = new TToolBtn(this, def.glyph);
        b->SetName(def.name);
        b->SetParent(BtnPan);
        b->SetHint(def.hint);
        b->SetShowHint(true);
        b->SetTag(def.tag);
        b->SetLeft(x);
        b->SetTop(1);
        x += 36;
        fToolButtons.push_back(b);
    }
    // The tool buttons run the menu commands (built later, so the handlers are looked up when clicked).
    auto tool = [this](const char* name) { return dynamic_cast<TToolBtn*>(FindComponent(name)); };
    // The lambda keeps the pointer and not a copy of the text, so the name must outlive the
    // button; a string literal does.
    auto runs = [this](const char* item) { return [this, item](TObject*) { RunMenuCommand(item); }; };
    // Each name used from here on must be in kTools: the lookup gives null for an unknown one and
    // the result is used without a test. The first three buttons share a handler and differ only
    // in the sender they pass.
    tool("ToolGoToday")->OnClick = [this](TObject* s) { MenuNavigationKeysClick(s); };
    tool("ToolPrevWk")->OnClick = [this](TObject* s) { MenuNavigationKeysClick(s); };
    tool("ToolNextWk")->OnClick = [this](TObject* s) { MenuNavigationKeysClick(s); };
    tool("ToolPrint")->OnClick = [this](TObject* s) { Print_this_week1Click(s); };
    tool("ToolFilter")->OnClick = [this](TObject* s) { ShowFilterList1Click(s); };
    tool("ToolEditOvu")->OnClick = [this](TObject* s) { Instr_Edit1Click(s); };
    tool("ToolEditPup")->OnClick = [this](TObject* s) { Pup_Edit1Click(s); };
    tool("ToolEditCell")->OnClick = [this](TObject* s) { NewLesson1Click(s); };
    tool("ToolBookTest")->OnClick = [this](TObject* s) { BookTest1Click(s); };
    tool("ToolDelRec")->OnClick = [this](TObject* s) { DeleteLesson1Click(s); };
    tool("ToolSeriesBook")->OnClick = [this](TObject* s) { SeriesBook1Click(s); };
    tool("ToolInvoices")->OnClick = [this](TObject* s) { Invoices1Click(s); };
    tool("ToolSendUpdates")->OnClick = runs("SendUpdates1");
    tool("ToolReceiveUpdates")->OnClick = runs("ReceiveUpdates1");
    SchoolBar = MakePanel(ToolPan, "SchoolBar", alClient);
    SchoolBar->SetColor(kToolPanColor);
    SchoolBar->SetAlignment(taLeftJustify);
    // The school bar takes its font from ToolPan, which is why the font is read, chosen and saved
    // through ToolPan->Font() everywhere else.
    SchoolBar->SetParentFont(true);
    SchoolBar->SetCursor(crHandPoint);
    SchoolBar->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        MainMenu1->PopupDrop("SchoolBar", SchoolBar, paLeft);
    };
    // The logo's room on the left of the school bar.
    auto* logoRoom = MakePanel(ToolPan, "LogoRoom", alLeft);
    logoRoom->SetWidth(40);
    logoRoom->SetParentColor(true);
    // The logo was first placed on ToolPan itself and moves here into its own left-aligned panel,
    // so the caption of the school bar cannot run under it. The 36-pixel image at 2 leaves 2
    // pixels free in the 40.
    Logo1->SetParent(logoRoom);
}

// The item itself is passed as the sender, as if it had been clicked. An unknown name or an item
// without a handler does nothing, and the item's enabled state is not looked at; the buttons rely
// on UpdateToolButtons for that.
void TFMain::RunMenuCommand(const char* name) {
    auto* item = dynamic_cast<TMenuItem*>(FindComponent(name));
    if (item && item->OnClick) item->OnClick(item);
}

void TFMain::BuildBars() {
    BarsPan = MakePanel(this, "BarsPan", alTop);
    BarsPan->SetHeight(24);
    OvuBar = MakePanel(BarsPan, "OvuBar", alLeft);
    OvuBar->SetWidth(400);
    OvuBar->SetParentColor(true);
    auto* ovuDrop = new TToolBtn(this, tgDrop);
    ovuDrop->SetName("BUTTON_OvuDrop");
    ovuDrop->SetParent(OvuBar);
    ovuDrop->SetBounds(2, 2, 20, 20);
    ovuDrop->SetHint("Instructor related commands");
    ovuDrop->OnClick = [this, ovuDrop](TObject*) { MainMenu1->PopupDrop("ovu", ovuDrop, paLeft); };
    for (const char* icon : {"OvuActv", "OvuConn"}) {
        auto* i = new TImage(this);
        i->SetName(icon);
        i->SetParent(OvuBar);
        // The fourth letter tells the two names apart: 'A' in "OvuActv" puts the icon at 24, 'C'
        // in "OvuConn" at 42. Another icon added to the list would need its own test here.
        i->SetBounds(icon[3] == 'A' ? 24 : 42, 4, 16, 16);
        i->SetHint(icon[3] == 'A' ? "Instructor is active" : "Instructor is connected");
    }
    dynamic_cast<TImage*>(FindComponent("OvuActv"))->OnClick = [](TObject*) {
        // The instructor is asked for at the click, so the profile follows whoever is current
        // then.
        PeopleNeighbour().ShowOvuProfile(PeopleNeighbour().CurrentOvuID(), 3);
    };
    dynamic_cast<TImage*>(FindComponent("OvuConn"))->OnClick = [](TObject*) {
        PeopleNeighbour().ShowOvuProfile(PeopleNeighbour().CurrentOvuID(), 6);
    };
    OvuCombo = MakeBarField(this, OvuBar, "OvuCombo", "Instructor list is empty");
    OvuCombo->SetBounds(62, 0, OvuBar->Width() - 64, 22);
    OvuCombo->OnKnopkaClick = [this](TObject* s) { OvuComboKnopkaClick(s); };
    OvuCombo->OnDblClick = [this](TObject* s) { OvuComboKnopkaClick(s); };
    OvuCombo->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        OvuComboMouseUp(s, b, sh, x, y);
    };
    PupSplit = new TSplitter(this);
    PupSplit->SetName("PupSplit");
    PupSplit->SetParent(BarsPan);
    PupSplit->SetWidth(8);
    // Controls with the same alignment are ordered by their position, so the splitter must already
    // stand at the right edge of OvuBar when it becomes alLeft. Otherwise it could end up on the
    // bar's left.
    PupSplit->SetLeft(OvuBar->Width());
    PupSplit->SetAlign(alLeft);
    // The size is accepted or refused as it is and not clamped, so a drag beyond the limits keeps
    // the last good width.
    PupSplit->OnCanResize = [this](TObject*, int& newSize, bool& accept) { accept = PupSplitCanResize(newSize); };
    PupBar = MakePanel(BarsPan, "PupBar", alClient);
    PupBar->SetParentColor(true);
    auto* pupDrop = new TToolBtn(this, tgDrop);
    pupDrop->SetName("BUTTON_PupDrop");
    pupDrop->SetParent(PupBar);
    pupDrop->SetBounds(2, 2, 20, 20);
    pupDrop->SetHint("Pupil related commands");
    pupDrop->OnClick = [this, pupDrop](TObject*) { MainMenu1->PopupDrop("pup1;pup2;pup3", pupDrop, paLeft); };
    auto* pupIcon = new TImage(this);
    pupIcon->SetName("PupIcon");
    pupIcon->SetParent(PupBar);
    pupIcon->SetBounds(24, 4, 16, 16);
    pupIcon->SetHint("Pupil's Settings");
    pupIcon->OnClick = [this](TObject* s) { Pup_Edit1Click(s); };
    PupCombo = MakeBarField(this, PupBar, "PupCombo", "Pupil list is empty");
    PupCombo->SetBounds(44, 0, 300, 22);
    PupCombo->OnKnopkaClick = [this](TObject* s) { PupComboKnopkaClick(s); };
    PupCombo->OnDblClick = [this](TObject* s) { PupComboKnopkaClick(s); };
    PupCombo->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PupComboMouseUp(s, b, sh, x, y);
    };
    // The edits sit in boxes of their own: the box's left edge is the one the bar keeps.
    PupBar->OnResize = [this](TObject*) {
        // The edit fills the bar up to a margin of 4 but stays at least 60 wide: with its left
        // edge at 44, a bar of 500 gives 452, and any bar under 108 gives 60.
        const int left = PupCombo->RBounds().Left;
        PupCombo->SetBounds(left, 0, std::max(60, PupBar->Width() - left - 4), 22);
    };
    OvuBar->OnResize = [this](TObject*) {
        const int left = OvuCombo->RBounds().Left;
        OvuCombo->SetBounds(left, 0, std::max(60, OvuBar->Width() - left - 4), 22);
    };
}

void TFMain::OvuComboKnopkaClick(TObject*) {
    if (!DmNeighbour().IsDiaryOpen()) return;
    // The current instructor goes in as the starting choice and the same variable carries the
    // picked one back. When the picker returns false nothing is selected. The pupil's version
    // below works the same way.
    int ovu = PeopleNeighbour().CurrentOvuID();
    if (PeopleNeighbour().PickOvuID(ovu)) DmNeighbour().SelectInstructor(ovu);
}

void TFMain::PupComboKnopkaClick(TObject*) {
    if (!DmNeighbour().IsDiaryOpen()) return;
    AnsiString pupil = SesnNeighbour().CurrentPupSID();
    if (PeopleNeighbour().PickPupilSID(pupil)) DmNeighbour().SelectPupil(pupil);
}

void TFMain::OvuComboMouseUp(TObject*, TMouseButton button, TShiftState shift, int, int) {
    // Ctrl + right click is the theme's own menu on every themed box: the bar's commands stay out of it.
    if (button == mbRight && !(shift & ssCtrl)) MainMenu1->PopupDrop("ovu", OvuCombo, paLeft);
}

void TFMain::PupComboMouseUp(TObject*, TMouseButton button, TShiftState shift, int, int) {
    // Ctrl + right click is the theme's own menu on every themed box: the bar's commands stay out of it.
    if (button == mbRight && !(shift & ssCtrl)) MainMenu1->PopupDrop("pup1;pup2;pup3", PupCombo, paLeft);
}

void TFMain::BuildStatusBar() {
    SBar = new TStatusBar(this);
    SBar->SetName("SBar");
    SBar->SetParent(this);
    SBar->SetAlign(alBottom);
    for (const TPanelDef& def : kPanels) {
        TStatusPanel* p = SBar->AddPanel();
        p->SetWidth(def.width);
        p->SetText(def.text);
    }
    // The two icon panels hold no text; SBarDrawPanel paints them.
    SBar->Panels(0)->SetStyle(psOwnerDraw);
    SBar->Panels(1)->SetStyle(psOwnerDraw);
    SBar->OnDrawPanel = [this](TStatusBar* b, TStatusPanel* p, const TRect& r) { SBarDrawPanel(b, p, r); };
    SBar->OnResize = [this](TObject*) { SBarResize(); };
    // 16: the live-data panel lies in the status bar over panels 2 to 11.
    LIDA_pan = new TPanel(this);
    LIDA_pan->SetName("LIDA_pan");
    LIDA_pan->SetParent(SBar);
    LIDA_pan->SetCaption("");
    LIDA_pan->SetBevelOuter(bvNone);
    // Panels 0 and 1 take 40 pixels and panels 2 to 11 another 652, so the totals span 40 to 692.
    // This panel covers 44 to 687 and lies inside them; changing a width in kPanels means changing
    // these numbers as well.
    LIDA_pan->SetBounds(44, 1, 643, std::max(1, SBar->Height() - 2));
    LIDA_pan->SetVisible(false);
    LIDA_bar = new TProgressBar(this);
    LIDA_bar->SetName("LIDA_bar");
    LIDA_bar->SetParent(LIDA_pan);
    LIDA_bar->SetBounds(0, 2, 200, 14);
    LIDA_bar->SetMin(0);
    LIDA_bar->SetMax(100);
    LIDA_bar->SetPosition(100);
    LIDA_bar->SetStep(1);
    LIDA_stat = new TLabel(this);
    LIDA_stat->SetName("LIDA_stat");
    LIDA_stat->SetParent(LIDA_pan);
    LIDA_stat->SetBounds(208, 2, 430, 14);
}

// ---- Layout read and written ----

void TFMain::ReadLayout() {
    if (Nif) {
        Nif->rFont("bar", "font", ToolPan->Font());
        SchoolBar->SetColor(Nif->rCol("bar", "color", SchoolBar->Color()));
    }
    if (!Lif) return;
    // The width comes before UpdateSplitter, which places the splitter at the right edge of the
    // bar.
    OvuBar->SetWidth(Lif->rInt("bar", "split", OvuBar->ClientWidth() - PupSplit->Width()));
    UpdateSplitter();
    // The handlers toggle, and each bar is visible at this point, so one call hides it. When both
    // the instructor and the pupil bar are stored as hidden, the second call also hides the
    // BarsPan that holds them.
    if (!Lif->rBool("bar", "ToolBar", true)) View_ShowToolsBar1Click(nullptr);
    if (!Lif->rBool("bar", "OvuBar", true)) View_ShowOvuBar1Click(nullptr);
    if (!Lif->rBool("bar", "PupBar", true)) View_ShowPupBar1Click(nullptr);
    if (Lif->rBool("bar", "HideTot", false)) HideTotals1Click(nullptr);
}

void TFMain::WriteLayout() {
    if (!Lif) return;
    // Comes before the line for fBesideList, so that the position written there is the one that
    // stays.
    Lif->wForm(this, "TFMain");
    // Beside the filter list the main window is narrowed only for the list's time: it is stored as the
    // maximized window it is without the list.
    if (fBesideList) Lif->WriteString("wpos", "TFMain", "L:-1;T:-1;W:-1;H:-1;");
    Lif->wBool("db", "TheList", PeopleNeighbour().FindTheList());
    Lif->wBool("db", "TheYear", FindYearCalendar() != nullptr);
    Lif->wInt("bar", "split", OvuBar->Width());
    Lif->wBool("bar", "ToolBar", ToolPan->Visible());
    Lif->wBool("bar", "OvuBar", OvuBar->Visible());
    Lif->wBool("bar", "PupBar", PupBar->Visible());
    // ReadLayout does not use the two card flags. They are read in Dispatch when the window
    // becomes visible, because the cards are placed relative to a window on the screen.
    Lif->wBool(Name(), "AvatarOvu", PeopleNeighbour().CardVisible(0));
    Lif->wBool(Name(), "AvatarPup", PeopleNeighbour().CardVisible(1));
    Lif->wBool("bar", "HideTot", HideTotals1->Checked());
}

void TFMain::SetSchoolBarCaption() {
    // The row below the tool bar takes the school bar's colour, and OvuBar and PupBar follow it
    // through ParentColor. So the colour of SchoolBar must be set before this method is called.
    BarsPan->SetColor(SchoolBar->Color());
    // The user and the school, always in this one form: an unnamed school leaves the caption ending in "at".
    SchoolBar->SetCaption(Format(" %s at %s", {Installation.FullName(), Installation.SchoolName}));
}

void TFMain::SetBuiltInLogo() {
    std::unique_ptr<TBitmap> logo = MakeBuiltInLogo();
    Logo1->Picture()->Bitmap()->Assign(*logo);
    Logo1->Invalidate();
}

void TFMain::LoadLogo(const AnsiString& logo) {
    // The built-in logo goes in first as the fallback: an empty setting, a missing file and a
    // picture that fails to load all end with it. Only the word "nologo" empties and hides the
    // image.
    SetBuiltInLogo();
    if (logo == "nologo") {
        Logo1->Picture()->Bitmap()->SetSize(0, 0);
        Logo1->SetVisible(false);
        return;
    }
    if (logo.empty()) return;
    const AnsiString file = MeFname(logo);
    if (!FileExists(file)) return;
    Logo1->SetVisible(true);
    try {
        Logo1->Picture()->LoadFromFile(file);
    } catch (const std::exception&) {
        SetBuiltInLogo();
    }
}

// ---- Bars ----

void TFMain::UpdateToolButtons() {
    // Has to run again whenever a diary opens or closes; OnDataChange does so for notices 2 and 4.
    const bool open = DmNeighbour().IsDiaryOpen();
    for (TToolBtn* b : fToolButtons)
        if (b->Tag() != 0) b->SetEnabled(open);
}

// Takes the alignment off so that bars can be shown, hidden or moved without the layout shifting
// after each step. RealignBars must follow. Hidden bars are skipped here and there, so a hidden
// one keeps the alignment it had.
void TFMain::UnalignBars() {
    Diary->SetAlign(alNone);
    Header->SetAlign(alNone);
    if (BarsPan->Visible()) BarsPan->SetAlign(alNone);
    if (ToolPan->Visible()) ToolPan->SetAlign(alNone);
}

// The tops are set first because controls aligned to the top are stacked in the order of their
// positions. With both bars shown the header starts at 38 + 24 = 62, with the tool bar hidden at
// 24. The diary comes last and fills what is left.
void TFMain::RealignBars() {
    int y = 0;
    if (ToolPan->Visible()) {
        ToolPan->SetTop(y);
        y += ToolPan->Height();
    }
    if (BarsPan->Visible()) {
        BarsPan->SetTop(y);
        y += BarsPan->Height();
    }
    Header->SetTop(y);
    if (ToolPan->Visible()) ToolPan->SetAlign(alTop);
    if (BarsPan->Visible()) BarsPan->SetAlign(alTop);
    Header->SetAlign(alTop);
    Diary->SetAlign(alClient);
}

void TFMain::RelayoutBars() {
    UnalignBars();
    // BarsPan shows while at least one of its two bars does. The change is made between the two
    // layout steps, so that RealignBars already counts the row or leaves it out.
    BarsPan->SetVisible(OvuBar->Visible() || PupBar->Visible());
    RealignBars();
}

void TFMain::UpdateSplitter() {
    if (OvuBar->Visible() && PupBar->Visible()) {
        // The pupil bar fills the rest of the row, so it lets go of its alignment while the
        // splitter is put in place, and takes the remaining room afterwards.
        PupBar->SetAlign(alNone);
        PupSplit->SetLeft(OvuBar->Left() + OvuBar->Width());
        PupSplit->SetAlign(alLeft);
        PupSplit->SetVisible(true);
        PupBar->SetAlign(alClient);
    } else {
        PupSplit->SetVisible(false);
    }
}

bool TFMain::PupSplitCanResize(int newSize) {
    auto right = [this](const char* name) {
        auto* c = dynamic_cast<TControl*>(FindComponent(name));
        return c ? c->Left() + c->Width() : 0;
    };
    // Both limits keep the icons and the edit's button of either bar in view. OvuConn ends at 42 +
    // 16 = 58, so the lower limit is 68 plus the button. PupIcon ends at 40, so in a row of 1000
    // the upper one is 1000 - 40 - 8 - 10 = 942 less the button.
    const int low = right("OvuConn") + OvuCombo->KnopkaWidth() + 10;
    const int high = BarsPan->ClientWidth() - right("PupIcon") - PupCombo->KnopkaWidth() - PupSplit->Width() - 10;
    return newSize > low && newSize < high;
}

void TFMain::SBarResize() {
    int sum = 0;
    for (int i = 0; i < SBar->PanelCount(); ++i) sum += SBar->Panels(i)->Width();
    TStatusPanel* spacer = SBar->Panels(12);
    // The sum includes the spacer's present width, so it is added back. With the initial widths of
    // 902 in total and a spacer of 10, a bar of 1000 gives 1000 + 10 - 902 = 108. A bar too narrow
    // for the other panels gives 0.
    spacer->SetWidth(std::max(0, SBar->ClientWidth() + spacer->Width() - sum));
}

void TFMain::SBarDrawPanel(TStatusBar* bar, TStatusPanel* panel, const TRect& r) {
    TCanvas* c = bar->Canvas();
    c->Brush()->SetColor(bar->Color());
    // Filling the background comes before the index test on purpose of the totals: when they are
    // hidden they are owner-drawn too, and this plain fill is what blanks them.
    c->FillRect(r);
    const int index = panel->Index();
    if (index > 1) return;
    const bool open = DmNeighbour().IsDiaryOpen();
    int icon;
    // Icons 0 and 2 are the "on" pictures and 1 and 3 the "off" ones. Both panels show "off"
    // without an open diary, whatever the LAN setting or the live-data mode says.
    if (index == 0)
        icon = GetINOP(NotiLAN) && open ? 0 : 1;
    else
        icon = Switchboard.Mode == sm_LiveData && open ? 2 : 3;
    if (TBitmap* b = fStatusIcons[icon].get())
        c->Draw((r.Left + r.Right) / 2 - 8, (r.Top + r.Bottom) / 2 - 8, b);
}

// ---- Menus ----

TfcMenuItem* TFMain::AddItem(TMenuItem* parent, const char* name, const AnsiString& caption,
                             const AnsiString& keywords, TShortCut shortCut, std::function<void(TObject*)> click) {
    // The form owns the item, which is what lets RunMenuCommand find it by name. An empty name is
    // not set, so any number of separators can stay nameless; a shortcut of 0 and an empty handler
    // are left out as well.
    auto* item = new TfcMenuItem(this);
    if (name && *name) item->SetName(name);
    item->SetCaption(caption);
    item->SetKeywords(keywords);
    if (shortCut) item->WShortCut(shortCut);
    if (click) item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

void TFMain::AddSeparator(TMenuItem* parent) {
    AddItem(parent, "", "-", "", 0, nullptr);
}

// Turns a method into a menu handler bound to this window, so the tables of items below can name
// methods directly.
std::function<void(TObject*)> TFMain::Handler(void (TFMain::*handler)(TObject*)) {
    return [this, handler](TObject* s) { (this->*handler)(s); };
}

void TFMain::BuildMenu() {
    MainMenu1 = new TfcMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    TMenuItem* root = MainMenu1->Items();

    TOPMENU_File = AddItem(root, "TOPMENU_File", "&File", "", 0, Handler(&TFMain::TOPMENU_FileClick));
    // Items with the keyword "db" need an open diary, and TOPMENU_FileClick switches them as the
    // menu opens. The others stay available without one, so a new item that works on the open
    // diary should carry the keyword.
    TMenuItem* f = TOPMENU_File;
    AddItem(f, "Db_New1", "&New Diary", "", 0, Handler(&TFMain::Db_New1Click));
    AddItem(f, "Db_Save1", "&Save", "db", ShortCut('S', ssCtrl), Handler(&TFMain::Db_Save1Click))->SetVisible(false);
    AddItem(f, "Db_Open1", "&Open Diary", "", ShortCut('O', ssCtrl), Handler(&TFMain::Db_Open1Click));
    LogonToServer1 = AddItem(f, "LogonToServer1", "Open from Server", "", 0, Handler(&TFMain::LogonToServer1Click));
    AddItem(f, "Import1", "Open from previous version", "", 0, Handler(&TFMain::Import1Click));
    AddItem(f, "Db_Close1", "&Close", "db", 0, Handler(&TFMain::Db_Close1Click));
    AddSeparator(f);
    AddItem(f, "Print_this_week1", "&Print this week", "db", ShortCut('P', ssCtrl), Handler(&TFMain::Print_this_week1Click));
    AddItem(f, "WeekToClipboard1", "Copy as Image", "db", 0, Handler(&TFMain::WeekToClipboard1Click));
    AddSeparator(f);
    AddItem(f, "Db_Audit1", "&Audit", "db", ShortCut('A', ssCtrl), Handler(&TFMain::Db_Audit1Click));
    AddItem(f, "Db_Backup1", "&Backup", "", ShortCut('B', ssCtrl | ssAlt), Handler(&TFMain::Db_Backup1Click));
    AddItem(f, "Db_Repair1", "&Maintenance Utility", "db", 0, Handler(&TFMain::Db_Repair1Click));
    AddItem(f, "ExtractRecords1", "Extract Records", "db", 0, Handler(&TFMain::ExtractRecords1Click));
    AddSeparator(f);
    AddItem(f, "Db_Rename1", "R&ename", "", 0, Handler(&TFMain::Db_Rename1Click));
    AddItem(f, "Db_Delete1", "&Delete", "", 0, Handler(&TFMain::Db_Delete1Click));
    AddSeparator(f);
    AddItem(f, "Db_Users1", "&Users", "", 0, Handler(&TFMain::Db_Users1Click));
    AddItem(f, "Db_ChangePsw1", "C&hange password", "", 0, Handler(&TFMain::Db_ChangePsw1Click));
    AddItem(f, "Db_LogOff1", "Log O&ff", "", ShortCut(VK_F12, ssCtrl), [this](TObject*) { LogOff(); });
    AddSeparator(f);
    AddItem(f, "Exit1", "E&xit", "", 0, Handler(&TFMain::Exit1Click));

    // Menus are appended in the order of these calls, which puts the groups between File and View.
    // The same order stands in kTopMenus for the help pages.
    BuildSearchMenus(root);
    BuildBookingMenus(root);
    BuildNetMenus(root);
    BuildNavigateMenus(root);

    TOPMENU_View = AddItem(root, "TOPMENU_View", "&View", "", 0, Handler(&TFMain::TOPMENU_ViewClick));
    TMenuItem* v = TOPMENU_View;
    View_ShowToolsBar1 = AddItem(v, "View_ShowToolsBar1", "Show &tools bar", "", 0, Handler(&TFMain::View_ShowToolsBar1Click));
    View_ShowOvuBar1 = AddItem(v, "View_ShowOvuBar1", "Show &instructors bar", "", 0, Handler(&TFMain::View_ShowOvuBar1Click));
    View_ShowPupBar1 = AddItem(v, "View_ShowPupBar1", "&Show pupils bar", "", 0, Handler(&TFMain::View_ShowPupBar1Click));
    HideTotals1 = AddItem(v, "HideTotals1", "&Hide Totals", "", 0, Handler(&TFMain::HideTotals1Click));
    AddSeparator(v);
    TMenuItem* school = AddItem(v, "SchoolBar1", "Driving School &Bar", "", 0, nullptr);
    AddItem(school, "SchoolBar_Font1", "&Font", "SchoolBar", 0, Handler(&TFMain::SchoolBar_Font1Click));
    AddItem(school, "SchoolBar_Bkgrnd1", "&Background", "SchoolBar", 0, Handler(&TFMain::SchoolBar_Bkgrnd1Click));
    AddItem(school, "Logo2", "Logo", "SchoolBar", 0, Handler(&TFMain::Logo2Click));
    AddItem(school, "ClearLogo1", "Clear Logo", "SchoolBar", 0, Handler(&TFMain::ClearLogo1Click));
    AddItem(school, "ResetLogo1", "Reset Logo", "SchoolBar", 0, Handler(&TFMain::ResetLogo1Click));
    AddSeparator(v);
    AddItem(v, "View_Pupils_on_the_right1", "Filter list on the &right", "db", 0, [this](TObject*) { PlaceTheList(0); });
    AddItem(v, "View_Pupils_on_the_left1", "Filter list on the &left", "db", 0, [this](TObject*) { PlaceTheList(1); });
    AddItem(v, "View_Pupils_at_the_bottom1", "Filter list at the b&ottom", "db", 0,
            [this](TObject*) { PlaceTheList(2); });
    AddSeparator(v);
    AddItem(v, "View_Close_all_floating1", "&Close all floating windows", "", 0,
            Handler(&TFMain::View_Close_all_floating1Click));
    BuildHelpMenu(root);
    SetMenu(MainMenu1);
    MainMenu1->OnItemSelect = [this](TMenuItem* item) { MenuSelect(item); };
    MainMenu1->OnItemHelp = [this](TMenuItem* item) { MenuHelp(item); };
}

namespace {

// The fifteen top-level menus in their order, by their captions without the key; the position names the
// menu's help page.
const char* const kTopMenus[] = {"File",    "Search", "Filter",    "Profiles", "Bookings",
                                 "Payments", "Tools",  "Network",   "Server",   "Mail",
                                 "Navigate", "Bookmarks", "Settings", "View",   "Help"};

} // namespace

AnsiString TFMain::MenuHelpPage(TMenuItem* item) {
    TMenuItem* top = item ? GetTopLevelMenu(item) : nullptr;
    if (!top) return AnsiString();
    // The position in the menu serves for a caption that is not in kTopMenus. For a known caption
    // the table decides, so the help page stays right even if the menu's index differs.
    int position = top->MenuIndex();
    const AnsiString name = StringReplace(top->Caption(), "&", "", rfReplaceAll);
    for (int i = 0; i < int(std::size(kTopMenus)); ++i)
        if (name == kTopMenus[i]) position = i;
    // The position is written with two digits: View, at 13 in the table, gives
    // "Q_0513-Menu_View.htm", and File, at 0, gives "Q_0500-Menu_File.htm".
    return Format("Q_05%.2d-Menu_%s.htm", {position, name});
}

void TFMain::MenuHelp(TMenuItem* item) {
    const AnsiString page = MenuHelpPage(item);
    if (!page.empty()) GotoHelp(GetTopicAddr(page));
}

void TFMain::MenuSelect(TMenuItem* item) {
    // Moving to a line without a hint, a separator or a submenu must take away the hint of the
    // line before it, so these cases hide instead of just returning.
    if (!item || item->Count() > 0 || item->IsLine() || item->Hint().empty()) {
        HW->HideHint();
        return;
    }
    // Just right of the open menu, level with the highlighted line: the line's rectangle moved right by
    // its own width and the menu's edge (2 pixels) and one more. Without a known line, beside the mouse.
    const TRect line = HighlightedMenuLine();
    TPoint at = Mouse->CursorPos();
    if (line.Width() > 0)
        at = TPoint{line.Right + 2 + 1, line.Top};
    else
        at.X += 24;
    HW->ShowHint(item->Hint(), at, hsNormal, 0, false, false);
}

void TFMain::TOPMENU_FileClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_File, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::LogonToServer1Click(TObject*) {
    // A diary opened from the server starts without the list filters of the one before, as one opened
    // from a folder does.
    if (NetNeighbour().LogonToServer()) DmNeighbour().ForgetFilters();
}

void TFMain::TOPMENU_ViewClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_View, "db", DmNeighbour().IsDiaryOpen());
    // The ticks are read from the bars each time the menu opens, so they are right however a bar
    // was shown or hidden, also by ReadLayout.
    View_ShowToolsBar1->SetChecked(ToolPan->Visible());
    View_ShowOvuBar1->SetChecked(OvuBar->Visible());
    View_ShowPupBar1->SetChecked(PupBar->Visible());
}

// ---- Messages and keys ----

void TFMain::MouseWheel(int delta, bool& handled, int x, int y) {
    // Climbs from the control under the mouse through its parents, so the wheel also works over a
    // child of the grid, and where the focus is does not matter. Anywhere else handled stays as it
    // came and the wheel takes its normal course.
    for (TWinControl* w = FindVCLWindow(TPoint{x, y}); w; w = w->Parent())
        if (w == Diary) {
            DiaryNeighbour().DoWheel(delta);
            handled = true;
            return;
        }
}

void TFMain::AppMessage(TMessage& msg, bool& handled) {
    // Each message the application hands to OnMessage goes through here; true from the diary stops
    // its further handling.
    handled = DiaryNeighbour().DoAppMessage(msg);
}

void TFMain::Dispatch(TMessage& m) {
    if (m.Msg == UM_MAINREQUEST) {
        // A sender that waits gets the answer of OnMainCommand, for example whether a card was
        // open. For a posted request the result is lost.
        m.Result = OnMainCommand(m.WParam, m.LParam);
        return;
    }
    if (m.Msg == WM_MOVE && Showing()) PeopleNeighbour().MainWindowPlaced();
    if (m.Msg == CM_SHOWINGCHANGED) {
        // The inherited handling comes first, so that the window has really been shown or hidden
        // before the cards are placed against it.
        TFMainWheel::Dispatch(m);
        if (Showing()) {
            TPeopleNeighbour& people = PeopleNeighbour();
            people.RestoreCardPosition();
            // The cards show a person from the diary, so without an open one they stay closed even
            // when their flags are stored as true.
            if (DmNeighbour().IsDiaryOpen()) {
                if (Lif && Lif->rBool(Name(), "AvatarOvu", false)) people.ShowCard(0, people.CurrentOvuID());
                if (Lif && Lif->rBool(Name(), "AvatarPup", false)) people.ShowCard(1, 0);
                DiaryNeighbour().FocusGrid();
            }
        }
        return;
    }
    TFMainWheel::Dispatch(m);
}

void TFMain::Resize() {
    TFMainWheel::Resize();
    // A window manager maximizes the window after it first showed: the instructor card placed on the
    // status bar then moves with it (as it does when the window moves).
    if (Showing()) PeopleNeighbour().MainWindowPlaced();
}

LRESULT TFMain::OnMainCommand(WPARAM code, LPARAM value) {
    TPeopleNeighbour& people = PeopleNeighbour();
    switch (code) {
    case 20: Db_Open1Click(this); return 0;
    case 21: Db_New1Click(this); return 0;
    case 22: LogOff(); return 0;
    case 40:
    case 50: {
        // 40 and 41 serve the instructor's card (0), 50 and 51 the pupil's (1). Visibility is read
        // before ShowCard, so the answer tells whether the card had been open already.
        const int card = code == 40 ? 0 : 1;
        const bool was = people.CardVisible(card);
        people.ShowCard(card, intptr_t(value));
        return was ? 1 : 0;
    }
    case 41:
        // Closing a visible instructor card answers with the current instructor's id; 0 means
        // there was no card to close.
        if (!people.CardVisible(0)) return 0;
        people.CloseCard(0);
        return people.CurrentOvuID();
    case 51:
        if (people.CardVisible(1)) people.CloseCard(1);
        return 0;
    default: return 0;
    }
}

void TFMain::FormShortCut(Word key, TShiftState shift, bool& handled) {
    if (key == VK_ESCAPE) {
        // Escape closes the cards but leaves handled alone, so the key still reaches the control
        // that has the focus.
        for (int card = 0; card < 2; ++card)
            if (PeopleNeighbour().CardVisible(card)) PeopleNeighbour().CloseCard(card);
        return;
    }
    if (Visible() && CanFocus()) {
        // The diary gets the key first, except with Alt, which belongs to the menu. Only a key it
        // does not take goes on to the forwarding below.
        if (!(shift & ssAlt)) handled = DiaryNeighbour().DoDiaryKeys(key, shift);
    }
    if (handled) return;
    TCustomForm* active = Screen->ActiveForm();
    // 33 to 47 are the virtual keys from Page Up through the arrows, Insert and Delete to Help.
    // When another form is active they are sent straight to its focused control and marked as
    // handled, so that they do not act a second time.
    if (active && active != this && active->ActiveControl() && key >= 33 && key <= 47) {
        SendMessage(active->ActiveControl()->Handle(), WM_KEYDOWN, key, 0);
        handled = true;
    }
}

void TFMain::AppOnIdle(TObject*, bool&) {
    // Work from the LAN is taken up when the message queue is empty, so it does not cut into a
    // command that is running.
    NetNeighbour().DrainLanQueue();
}

void TFMain::AppOnHint(TObject*) {
    // Covers hints of a dropped popup whose Tag is 0; lines of the main menu get theirs from
    // MenuSelect.
    if (PopupDropped && PopupDropped->Tag() == 0 && !Application->Hint().empty())
        HW->ShowHint(Application->Hint(), Mouse->CursorPos(), hsNormal, 0, false, false);
}

// ---- File menu ----

void TFMain::Db_New1Click(TObject*) {
    DmNeighbour().NewDiary();
}

void TFMain::Db_Save1Click(TObject*) {
    // Save is carried out by reopening the diary, and does nothing when none is open.
    if (DmNeighbour().IsDiaryOpen()) DmNeighbour().ReopenDiary(nullptr);
}

void TFMain::Db_Open1Click(TObject*) {
    if (DmNeighbour().OpenDiaryFromFolder()) {
        // Reached only when a diary was really opened; a cancelled choice keeps the filters and
        // SchedulesDay as they are.
        DmNeighbour().ForgetFilters();
        SchedulesDay = Date() - 1;
    }
}

void TFMain::Import1Click(TObject*) {
    const AnsiString folder = AdminNeighbour().ImportPrevDiary();
    // An empty folder means that nothing was imported, and the diary now open stays open. It is
    // closed only once there is another one to open.
    if (folder.empty()) return;
    DmNeighbour().CloseDiary();
    DmNeighbour().OpenImportedDiary(folder);
}

void TFMain::Db_Close1Click(TObject*) {
    // The network is told while the diary is still open, before its data goes.
    NetNeighbour().NotifyDiaryClosed();
    DmNeighbour().CloseDiary();
}

std::unique_ptr<TBitmap> TFMain::MakeWeekBitmap() {
    const TCursor old = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    std::unique_ptr<TBitmap> picture = DiaryNeighbour().GetPrintPageBitmap();
    // Can come back empty, in which case the caller gets null and must test for it. The cursor is
    // restored on that path too.
    if (picture) {
        TCanvas* c = picture->Canvas();
        c->Font()->SetName("Arial");
        c->Font()->SetSize(10);
        c->Font()->SetStyle(fsBold);
        c->SetTextTransparent(true);
        // The two headings are drawn over the top of the page: the instructor in rows 0 to 20 and
        // the school in rows 25 to 45, each centred over the full width.
        TRect band{0, 0, picture->Width(), 20};
        c->DrawText(SesnNeighbour().InstructorFullName(), band, DT_CENTER | DT_SINGLELINE);
        TRect school{0, 25, picture->Width(), 45};
        c->DrawText(Installation.SchoolName, school, DT_CENTER | DT_SINGLELINE);
    }
    Screen->SetCursor(old);
    return picture;
}

namespace {
// The week on the printer: drawn by the grid, so that its texts stay text, or else as the picture.
void PrintWeekPicture(TBitmap& picture) {
    // The picture is used only when the grid reports that it did not print the week itself.
    if (!DiaryNeighbour().PrintWeek({SesnNeighbour().InstructorFullName(), Installation.SchoolName}))
        PrintBitmap(picture);
}
} // namespace

void TFMain::Print_this_week1Click(TObject*) {
    if (!DmNeighbour().IsDiaryOpen()) return;
    // The printer list always ends in "PDF file", so there is always a printer to choose.
    DiaryNeighbour().CursorStartWeek();
    TPrintDialog dialog(this);
    // The options are added to the dialog's own and do not replace them. Its answer then leads to
    // one of three ways out: a picture file, a PDF file or the printer.
    dialog.SetOptions(dialog.Options() | poPrintToFile | poWarning);
    if (!dialog.Execute()) return;
    std::unique_ptr<TBitmap> picture = MakeWeekBitmap();
    if (!picture) return;
    const AnsiString title =
        Format("%s - %s", {SesnNeighbour().InstructorFullName(), WeekdayDateText(DiaryNeighbour().WeekStart())});
    // The title, instructor and week start, becomes the file name, so characters that a file name
    // cannot hold are dealt with first.
    if (dialog.PrintToFile()) {
        SaveBitmap(*picture, MakeValidFilename(title));
        return;
    }
    if (dialog.PdfChosen()) {
        const AnsiString file = PdfOutputFile(title);
        Printer()->SetOutputFileName(file);
        Printer()->SetTitle(title);
        PrintWeekPicture(*picture);
        // Printer() is shared by the whole program: with the file name left in place, the next job
        // would go to this file instead of the printer.
        Printer()->SetOutputFileName("");
        if (FileExists(file)) DoShellExecute(seoOpen, file);
        return;
    }
    PrintWeekPicture(*picture);
}

void TFMain::WeekToClipboard1Click(TObject*) {
    if (std::unique_ptr<TBitmap> picture = MakeWeekBitmap()) Clipboard()->Assign(*picture);
}

void TFMain::Db_Audit1Click(TObject*) {
    // Needs a loaded user list and an administrator; otherwise no window opens. Backup, Rename and
    // Delete keep the same rule.
    if (DbUsers && DbUsers->rIsAdmin()) AdminNeighbour().ShowAudit();
}

void TFMain::Db_Backup1Click(TObject*) {
    if (DbUsers && DbUsers->rIsAdmin()) AdminNeighbour().ShowBackup();
}

void TFMain::Db_Repair1Click(TObject*) {
    if (DbUsers && DbUsers->rAccessDenied()) return;
    if (!Ask(Format("Click OK to quit %s and start Maintenance Utility\r\rIf you start Maintenance Utility from "
                    "within this program it will be configured to correct settings\r\rIf the Maintenance "
                    "Utility is missing, please go to %s to download a free copy.",
                    {Global.ProductCaption, Global.WebHost})))
        return;
    DmNeighbour().RunMaintenanceUtility();
    // The utility has been started by now, and the program makes way for it through the normal
    // close, so FormCloseQuery still has its say.
    Close();
}

void TFMain::ExtractRecords1Click(TObject*) {
    AdminNeighbour().ShowExtractRecords();
}

void TFMain::Db_Rename1Click(TObject*) {
    if (DbUsers && DbUsers->rIsAdmin()) DmNeighbour().RenameDiary();
}

void TFMain::Db_Delete1Click(TObject*) {
    if (DbUsers && DbUsers->rIsAdmin()) DmNeighbour().DeleteDiary();
}

void TFMain::Db_Users1Click(TObject*) {
    // A remote session is refused before the local user list is consulted, since users are managed
    // where the diary lives.
    if (SesnNeighbour().IsRemote()) {
        AccessDenied("Access Denied. This operation can only be done by Administrator");
        return;
    }
    // Read from left to right: the editor opens for an administrator only, and the caption is
    // renewed only when the editor reports a change.
    if (DbUsers && DbUsers->rIsAdmin() && EditDbUsers()) DmNeighbour().UpdateCaption(this);
}

void TFMain::Db_ChangePsw1Click(TObject*) {
    SesnNeighbour().ChangePassword();
}

void TFMain::Exit1Click(TObject*) {
    Close();
}

// ---- View menu ----

void TFMain::View_ShowToolsBar1Click(TObject*) {
    // The toggle has to lie between these two calls: the bar is hidden or shown while nothing is
    // aligned, and RealignBars then works out the tops from what is visible.
    UnalignBars();
    ToolPan->SetVisible(!ToolPan->Visible());
    RealignBars();
}

void TFMain::View_ShowOvuBar1Click(TObject*) {
    // Three cases: a visible bar is hidden, one joining the pupil bar takes half the row, and one
    // coming back alone fills it. With a row of 1000 pixels the joining bar gets 500, whatever
    // width it had before.
    if (OvuBar->Visible()) {
        OvuBar->SetVisible(false);
    } else if (PupBar->Visible()) {
        PupBar->SetAlign(alNone);
        OvuBar->SetWidth(BarsPan->ClientWidth() / 2);
        OvuBar->SetAlign(alLeft);
        OvuBar->SetVisible(true);
        PupBar->SetAlign(alClient);
    } else {
        OvuBar->SetAlign(alClient);
        OvuBar->SetVisible(true);
    }
    RelayoutBars();
    UpdateSplitter();
}

void TFMain::View_ShowPupBar1Click(TObject*) {
    if (PupBar->Visible()) {
        PupBar->SetVisible(false);
        // Left alone, the instructor bar has to fill the row; as alLeft it would keep its width
        // and leave a gap.
        if (OvuBar->Visible()) OvuBar->SetAlign(alClient);
    } else {
        if (OvuBar->Visible()) {
            // The alignment changes before the width is set, because a client-aligned bar gets its
            // width from the row and would not keep this one.
            OvuBar->SetAlign(alLeft);
            OvuBar->SetWidth(BarsPan->ClientWidth() / 2);
        }
        PupBar->SetAlign(alClient);
        PupBar->SetVisible(true);
    }
    RelayoutBars();
    UpdateSplitter();
}

void TFMain::HideTotals1Click(TObject*) {
    HideTotals1->SetChecked(!HideTotals1->Checked());
    // The texts stay in the panels and go on being updated; the style alone decides whether they
    // are shown. SBarDrawPanel paints an owner-drawn total as plain background.
    for (int i = 2; i <= 11; ++i) SBar->Panels(i)->SetStyle(HideTotals1->Checked() ? psOwnerDraw : psText);
    SBar->Invalidate();
}

void TFMain::SchoolBar_Font1Click(TObject*) {
    // The dialog works on ToolPan's font itself, and SchoolBar follows through ParentFont, so
    // nothing has to be copied afterwards. A cancelled choice skips the saving.
    if (!SelectFont(ToolPan->Font(), 4, 32, false, ToolPan->Color())) return;
    SetSchoolBarCaption();
    if (Nif) Nif->wFont("bar", "font", ToolPan->Font());
}

void TFMain::SchoolBar_Bkgrnd1Click(TObject*) {
    TColor color = ToolPan->Color();
    if (!SelectColor(color, -1, -1)) return;
    // Comes before SetSchoolBarCaption, which copies this colour to the row below.
    SchoolBar->SetColor(color);
    SetSchoolBarCaption();
    if (Nif) Nif->wCol("bar", "color", color);
}

void TFMain::Logo2Click(TObject*) {
    AnsiString file;
    bool chosen;
    // When this hook is set it takes the place of the open dialog; both ways fill file and chosen
    // alike.
    if (ChooseLogoFile) {
        chosen = ChooseLogoFile(file, MyPic);
    } else {
        TOpenDialog dialog(this);
        dialog.SetFilter("All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico|JPEG Image File "
                         "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico");
        dialog.SetInitialDir(MyPic);
        chosen = dialog.Execute();
        file = dialog.FileName();
    }
    if (!chosen) return;
    MyPic = ExtractFilePath(file);
    if (Lif) Lif->wStr("user", "img", MyPic);
    // The picture is copied next to the settings under a fixed name, so the original may be moved
    // or deleted later: "car.jpg" becomes "Logo.jpg". Only this short name is stored, and LoadLogo
    // completes it with MeFname.
    const AnsiString copyName = "Logo" + ExtractFileExt(file);
    CopyFile(file, MeFname(copyName), false);
    Logo1->SetVisible(true);
    try {
        Logo1->Picture()->LoadFromFile(MeFname(copyName));
    } catch (const std::exception&) {
    }
    if (Nif) Nif->wStr("bar", "logo", copyName);
}

void TFMain::ClearLogo1Click(TObject*) {
    Logo1->Picture()->Bitmap()->SetSize(0, 0);
    Logo1->SetVisible(false);
    // "nologo" asks for no picture at all, while an empty value, as ResetLogo1Click stores it,
    // stands for the built-in one. LoadLogo tells them apart at the next start.
    if (Nif) Nif->wStr("bar", "logo", "nologo");
}

void TFMain::ResetLogo1Click(TObject*) {
    Logo1->SetVisible(true);
    SetBuiltInLogo();
    if (Nif) Nif->wStr("bar", "logo", "");
}

void TFMain::View_Close_all_floating1Click(TObject*) {
    CloseWindows(this);
    TCustomForm* list = PeopleNeighbour().TheListForm();
    // When closing the list has already run its OnHide, this call finds fBesideList cleared and
    // does nothing. A list that is still visible keeps its room.
    if (!(list && list->Visible())) TheListHidden();
}

void TFMain::TheListHidden() {
    // The main window had made room for the filter list beside it: with the list gone it takes the work
    // area back rather than leave the room empty.
    if (!fBesideList) return;
    // Cleared before the window changes, so a second call, from OnHide or from the View command,
    // returns at once.
    fBesideList = false;
    SetWindowState(wsMaximized);
}

void TFMain::Notification(TComponent* c, TOperation op) {
    TFMainWheel::Notification(c, op);
    // Forgets a freed list, so that a new one, even at the same address, is seen as new and gets
    // its OnHide handler in PlaceTheList.
    if (op == opRemove && c == fWatchedList) fWatchedList = nullptr;
}

void TFMain::PlaceTheList(int where) {
    PeopleNeighbour().ShowTheList(2);
    TCustomForm* list = PeopleNeighbour().TheListForm();
    if (!list) return;
    // 0 is right, 1 left and 2 bottom. Only the first two narrow the main window, so only they
    // need it maximized again when the list goes.
    fBesideList = where != 2;
    // However the list goes (Esc, its close box, its own Exit), the main window hears of it.
    if (list != fWatchedList) {
        fWatchedList = list;
        list->FreeNotification(this);
        // The handler the list already had is kept and called first. The test against fWatchedList
        // matters: without it each placing would wrap the handler once more.
        list->OnHide = [this, chained = list->OnHide](TObject* s) {
            if (chained) chained(s);
            TheListHidden();
        };
    }
    // A window's place is its frame's corner and its size the client's, so the frame the window manager
    // adds around it (when known) only takes from the size.
    const auto place = [](TCustomForm* form, const TRect& outer, const TSize& frame) {
        // An outer rectangle of 400 by 800 with a frame of 16 by 39 gives a form of 384 by 761. At
        // least 1 pixel is kept each way, so a tiny area cannot give a negative size.
        form->SetBounds(outer.Left, outer.Top, std::max(1, outer.Width() - frame.cx),
                        std::max(1, outer.Height() - frame.cy));
    };
    if (where == 2) {
        // At the bottom: the main window fills the work area and the list lies inside its client area, at
        // the bottom left just above the status bar, at its minimum height (at most the client area's):
        // the status bar stays in sight.
        SetWindowState(wsMaximized);
        // Lets the change to maximized take effect, since the positions below are read from the
        // window as it stands.
        Application->ProcessMessages();
        const TSize listFrame = WindowFrameSize(list);
        const TPoint origin = ClientToScreen(TPoint{0, 0});
        const int bottom = SBar && SBar->Visible() ? SBar->ClientToScreen(TPoint{0, 0}).Y : origin.Y + ClientHeight();
        // The height is limited without the frame, which is added afterwards. With the client area
        // from 60 down to 760, a frame of 39 and a minimum of 200, min(200, 661) + 39 is 239, so
        // the list's frame starts at 521.
        const int listH = std::min(list->Constraints().MinHeight > 0 ? list->Constraints().MinHeight : list->Height(),
                                   bottom - origin.Y - listFrame.cy) +
                          listFrame.cy;
        place(list, TRect{origin.X, bottom - listH, origin.X + list->Width() + listFrame.cx, bottom}, listFrame);
        return;
    }
    // Beside: both windows share the screen's work area (a panel stays visible) without overlapping; each
    // keeps room for its frame. The window manager frames a window in its own time, and a main window
    // leaving its maximized state still reports its thinner frame: both windows keep room for the larger
    // of the two frames known.
    SetWindowState(wsNormal);
    // As above, the window has to have left its maximized state before the frames are measured.
    Application->ProcessMessages();
    const TRect area = Screen->WorkAreaRect();
    const TSize mainKnown = WindowFrameSize(this), listKnown = WindowFrameSize(list);
    const TSize frame{std::max(mainKnown.cx, listKnown.cx), std::max(mainKnown.cy, listKnown.cy)};
    // The list takes at most half the work area, plus the frame. On 1920 pixels with a frame of
    // 16, a list of 400 takes 416 and leaves 1504 for the main window; one of 1200 is cut to 960
    // and takes 976.
    const int listW = std::min(list->Width(), area.Width() / 2) + frame.cx;
    if (where == 0) {
        // The two rectangles share one edge and together fill the work area, so the windows
        // neither overlap nor leave a gap between them.
        place(list, TRect{area.Right - listW, area.Top, area.Right, area.Bottom}, frame);
        place(this, TRect{area.Left, area.Top, area.Right - listW, area.Bottom}, frame);
    } else {
        place(list, TRect{area.Left, area.Top, area.Left + listW, area.Bottom}, frame);
        place(this, TRect{area.Left + listW, area.Top, area.Right, area.Bottom}, frame);
    }
}

