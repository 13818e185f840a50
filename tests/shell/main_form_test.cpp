// The main window: construction and layout, the first show, the start page, the minute clock, the close,
// messages, the View menu and the week printed.

#include "main_fixture.h"

#include <filesystem>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcmenu.h"
#include "shell/cc_logon.h"
#include "face/pops.h"
#include "platform/html/webbrowser.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/printdlg.h"
#include "platform/vcl/stdctrls.h"
#include "shell/basewincpp.h"
#include "shell/cc_users.h"
#include "shell/dlg_period.h"

namespace {

void WriteIni(const std::string& home, const char* file, const std::string& text) {
    // Makes the folder if needed and replaces an existing file. Binary mode keeps the "\r\n" line
    // ends exactly as the test gives them.
    std::filesystem::create_directories(home);
    std::ofstream(home + "/" + file, std::ios::binary) << text;
}

} // namespace

// ---------------------------------------------------------------------------------------- construction

TEST_F(MainTest, ConstructionReadsTheLayoutOfBothSettingsFiles) {
    // The first row gives both files empty and so states the defaults: all parts shown and the
    // window maximized. The other rows differ from it only where a setting says so. A logo name
    // whose file is missing still leaves a logo showing; only "nologo" hides it.
    struct TCase {
        const char* what;
        std::string local, network;
        bool tools, ovu, pup, split, logo, totals, maximized;
    } cases[] = {
        {"first start", "", "", true, true, true, true, true, true, true},
        {"no logo, hidden tools and totals", "[bar]\r\nToolBar=0\r\nHideTot=1\r\n", "[bar]\r\nlogo=nologo\r\n", false,
         true, true, true, false, false, true},
        {"only the pupil bar", "[bar]\r\nOvuBar=0\r\nPupBar=1\r\n", "", true, false, true, false, true, true, true},
        {"a stored place", "[wpos]\r\nTFMain=L:10;T:20;W:800;H:500;\r\n", "[bar]\r\nlogo=missing.jpg\r\n", true,
         true, true, true, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are shut down before the files are rewritten and opened again afterwards,
        // so each row's window is built from that row's text and not from values held since the
        // row before.
        DoneUtilities();
        WriteIni(home.Path(), "local.ini", c.local);
        WriteIni(home.Path(), "network.ini", c.network);
        InitUtilities(false);
        MakeMain();
        EXPECT_EQ(main->ToolPan->Visible(), c.tools);
        EXPECT_EQ(main->OvuBar->Visible(), c.ovu);
        EXPECT_EQ(main->PupBar->Visible(), c.pup);
        // The panel is there as long as one of its two bars is, while the splitter needs both.
        // With OvuBar=0 and PupBar=1 the panel shows and the splitter does not.
        EXPECT_EQ(main->BarsPan->Visible(), c.ovu || c.pup);
        EXPECT_EQ(main->PupSplit->Visible(), c.split);
        EXPECT_EQ(main->Logo1->Visible(), c.logo);
        // Panel 2 is a plain text panel while totals are shown; HideTot=1 gives it another style.
        EXPECT_EQ(main->SBar->Panels(2)->Style() == psText, c.totals);
        EXPECT_EQ(main->WindowState() == wsMaximized, c.maximized);
        EXPECT_EQ(main->Menu()->Items()->Count(), 15);
        FreeMain();
    }
}

TEST_F(MainTest, SchoolBarCaptionAndToolButtonsFollowTheDiary) {
    SetUser("Ann", "Lee");
    MakeMain();
    EXPECT_EQ(main->SchoolBar->Caption(), " Ann Lee at ") << "no school name: the caption ends in \" at \"";
    // The bar always reads " <user> at <school>", whatever of the two is empty.
    struct TCase {
        // An empty second name adds no blank of its own: "Sam" alone gives " Sam at " with one
        // blank before "at". With no user at all, the leading blank and the one before "at" stand
        // side by side, which gives "  at ".
        const char *first, *second, *school, *caption;
    } cases[] = {{"Sam", "Shaw", "Shaw Driving", " Sam Shaw at Shaw Driving"},
                 {"Sam", "", "", " Sam at "},
                 {"", "", "Shaw Driving", "  at Shaw Driving"},
                 {"", "", "", "  at "}};
    // Installation is shared by the whole program, so it is copied here and put back after the
    // table, followed by a refresh of the caption.
    const TInstallSettings saved = Installation;
    for (const TCase& c : cases) {
        Installation.UserName1 = c.first;
        Installation.UserName2 = c.second;
        Installation.SchoolName = c.school;
        main->SetSchoolBarCaption();
        EXPECT_EQ(std::string(main->SchoolBar->Caption()), c.caption) << c.first << "|" << c.second << "|" << c.school;
    }
    Installation = saved;
    main->SetSchoolBarCaption();
    EXPECT_EQ(main->BarsPan->Color(), main->SchoolBar->Color());
    // Finds the tool button by its component name, so a button renamed in the main window has to
    // be renamed here as well.
    auto enabled = [this](const char* name) { return dynamic_cast<TControl*>(main->FindComponent(name))->Enabled(); };
    EXPECT_TRUE(enabled("ToolGoToday"));
    EXPECT_FALSE(enabled("ToolPrint"));
    dm.open = true;
    // Setting the recorder's flag tells the window nothing. This message makes it look at the
    // diary state again, and as SendMessage returns only after the message is handled, the buttons
    // can be checked right away.
    SendMessage(main->Handle(), UM_DIARYNOTICE, 2, 0);
    EXPECT_TRUE(enabled("ToolPrint"));
    EXPECT_TRUE(enabled("ToolReceiveUpdates"));
    EXPECT_EQ(Application->Title(), "Tarvelix.NET");
}

// ------------------------------------------------------------------------------------------ start page

TEST_F(MainTest, StartPageStaysTwoSecondsAndRefusesToClose) {
    // The page stays for at least 2000 ticks. When the first show takes 300, the close waits for
    // the other 1700; when it takes 5000, the minimum has long passed and nothing is added.
    struct TCase {
        DWord firstShowTakes;
        DWord closedAfter;
    } cases[] = {{300, 2000}, {5000, 5000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.firstShowTakes);
        ShowStartPage(false);
        TFStartPage* page = FindStartPage();
        ASSERT_NE(page, nullptr);
        // The page keeps in its Tag the tick count at which it was shown; both the simulated delay
        // and the expected closing time are measured from it.
        const DWord shown = DWord(page->Tag());
        EXPECT_TRUE(page->FindComponent("eSchoolName") != nullptr);
        // Starts as true, so that a false afterwards can only have come from the handler. The
        // About box below starts from false for the same reason.
        bool canClose = true;
        page->FormCloseQuery(page, canClose);
        EXPECT_FALSE(canClose) << "Alt+F4 on the timing page is refused";
        ticks = shown + c.firstShowTakes;
        CloseStartPage();
        EXPECT_EQ(FindStartPage(), nullptr);
        EXPECT_EQ(ticks - shown, c.closedAfter);
    }
    // "No start page": none at start, the About box still shows modally with its Exit button.
    SetAPLO(NoStartPage, true);
    ShowStartPage(false);
    EXPECT_EQ(FindStartPage(), nullptr);
    bool exitShown = false;
    // The answer has to be queued before the box is shown, because a modal show returns only when
    // the box is closed. The handler runs while the box is open and ends it by setting a result.
    AnswerNextModal([&](TCustomForm* f) {
        auto* page = dynamic_cast<TFStartPage*>(f);
        ASSERT_NE(page, nullptr);
        // The page uncovers its parts in steps, so all of them are revealed before the Exit button
        // is looked at.
        page->RevealAll();
        exitShown = page->BtnExit->Visible();
        bool canClose = false;
        page->FormCloseQuery(page, canClose);
        EXPECT_TRUE(canClose);
        page->SetModalResult(mrCancel);
    });
    ShowStartPage(true);
    // Also proves that the modal box opened at all: exitShown stays false if the handler never
    // ran.
    EXPECT_TRUE(exitShown);
}

TEST_F(MainTest, StartPageRevealsItsGroupsWithTheSound) {
    SetAPLO(PlaySound, true);
    ShowStartPage(false);
    TFStartPage* page = FindStartPage();
    ASSERT_NE(page, nullptr);
    // No messages are processed between showing the page and this count, so the whole reveal must
    // have happened by the time ShowStartPage returns.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), AnsiString("WAV_SIFI")), 4);
    // Controls with a Tag above 0 are the ones that must have been revealed. The Exit button is
    // checked separately, since it stays hidden on the timing page.
    for (int i = 0; i < page->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(page->Components(i)); c && c->Tag() > 0) {
            EXPECT_TRUE(c->Visible()) << c->Name();
        }
    EXPECT_FALSE(page->BtnExit->Visible());
    EXPECT_EQ(page->LabVersion->Caption().substr(0, 9), "Version: ");
    // "Version: " is 9 characters long, so a longer caption means that a version really follows
    // it.
    EXPECT_GT(page->LabVersion->Caption().size(), 9u);
}

// ---------------------------------------------------------------------------------------- first show

TEST_F(MainTest, FirstShowOpensADiary) {
    // The rows follow the order in which the start tries things. If the last diary opens, the list
    // is shown. Otherwise the number of diary folders decides: one is opened, two are put to the
    // user, and with none a diary named after the user is created, or New Diary is run if there is
    // no name.
    struct TCase {
        const char* what;
        bool openLast;
        int repairs;
        std::vector<std::string> folders;
        const char* fullName;
        AnsiString expected; // the call that decides the diary
    } cases[] = {
        {"last diary", true, 0, {}, "Ann Lee", "ShowTheList 2"},
        {"one folder", false, 0, {"Only"}, "Ann Lee", "ConnectAndOpenDiary Only"},
        {"no folder", false, 0, {}, "Ann Lee", "CreateAndOpenDiary Ann Lee"},
        {"no folder, no name", false, 0, {}, "", "NewDiary"},
        {"two folders", false, 0, {"One", "Two"}, "Ann Lee", "OpenDiaryFromFolder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        // Empties the data folder, so that each row finds exactly its own folders and none left by
        // the row before. In the rows without folders the data folder itself is missing too.
        std::filesystem::remove_all(std::string(DefPathDatabase()));
        for (const std::string& f : c.folders)
            std::filesystem::create_directories(std::string(DefPathDatabase()) + "/" + f);
        dm.open = false;
        dm.openLast = c.openLast;
        dm.repairs = c.repairs;
        // The names must be in the file before the window is constructed. The sesn recorder
        // answers "Ann Lee" in every row, yet the row without a name expects "NewDiary", so the
        // name that counts here is the one in install.ini.
        if (*c.fullName)
            SetUser("Ann", "Lee");
        else
            SetUser("", "");
        MakeMain();
        ShowMain();
        EXPECT_TRUE(Called(c.expected));
        EXPECT_TRUE(main->Timer1->Enabled());
        EXPECT_EQ(main->Timer1->Interval(), 500u);
        EXPECT_EQ(FindStartPage(), nullptr);
        FreeMain();
    }
}

// With the data folder moved (to a shared folder, say) and no last diary to open, the program looks
// for diaries in the folder it is set to, never in its default one: a private diary left there is not
// opened from a folder that is no longer this computer's.
TEST_F(MainTest, FirstShowOpensADiaryOfTheDataFolderItIsSetTo) {
    // PathDatabase is shared by the whole program and is put back at the end, before the folder it
    // pointed to is removed.
    const AnsiString saved = PathDatabase;
    const std::string shared = std::string(DefPathDatabase()) + "/../Shared Data";
    std::filesystem::remove_all(std::string(DefPathDatabase()));
    // Each of the two places gets exactly one diary folder, so either would be opened by the
    // one-folder rule. The recorded name then tells which place was searched.
    std::filesystem::create_directories(std::string(DefPathDatabase()) + "/Private");
    // The shared path climbs out of the default folder with "..", which the file system can
    // resolve only while the default folder exists. Making "Private" first sees to that.
    std::filesystem::create_directories(shared + "/Office");
    PathDatabase = shared.c_str();
    dm.open = false;
    dm.openLast = false;
    SetUser("Ann", "Lee");
    MakeMain();
    ShowMain();
    EXPECT_TRUE(Called("ConnectAndOpenDiary Office"));
    EXPECT_FALSE(Called("ConnectAndOpenDiary Private"));
    FreeMain();
    PathDatabase = saved;
    std::filesystem::remove_all(shared);
}

TEST_F(MainTest, RepairsSkipTheListAndPracticeDiariesAskWhatToDo) {
    dm.openLast = true;
    // The repair count makes the difference here: with the last diary opened and a count of 0, the
    // first row of FirstShowOpensADiary does expect "ShowTheList 2".
    dm.repairs = 2;
    sesn.name = "practice";
    MakeMain();
    ShowMain();
    EXPECT_FALSE(Called("ShowTheList 2"));
    EXPECT_TRUE(Boxes().empty());
    FreeMain();

    // "Practice Diary" shows the page; its answer "#New" runs New Diary.
    dm.repairs = 0;
    sesn.name = "Practice Diary";
    Calls().clear();
    // Queued before the show, since the page is modal and ShowMain does not return until it
    // closes. An ASSERT that fails inside this handler leaves only the handler; the test itself
    // goes on.
    AnswerNextModal([](TCustomForm* f) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(f->FindComponent("WebBrowser1"));
        ASSERT_NE(browser, nullptr);
        EXPECT_NE(browser->DocumentSource().find("Default Diary"), AnsiString::npos);
        const TRect r = browser->LinkRect("#New");
        ASSERT_FALSE(r.IsEmpty());
        // Clicks the middle of the area the link takes up on the page, so the answer travels the
        // same way as a user's click.
        SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    MakeMain();
    ShowMain();
    ClearTestAnswers();
    EXPECT_TRUE(Called("NewDiary"));
}

TEST_F(MainTest, AccountsInForceAskForTheLogOn) {
    // OK logs on and the start goes on.
    MakeMain();
    // Set between construction and the first show, because the log-on is asked for during that
    // show.
    DbUsers->FreeAccess = false;
    AnswerNextModal([](TCustomForm* f) { f->SetModalResult(mrOk); });
    ShowMain();
    EXPECT_TRUE(Called("OpenLastDiary"));
    EXPECT_TRUE(main->Timer1->Enabled());
    FreeMain();

    // Exit ends the program: no diary, no clock, no backup offered, the start page stays.
    Calls().clear();
    // Switched on so that the missing "ShowBackup" below means something: without the option no
    // backup would be due anyway.
    SetAPLO(PromptBkupOnExit, true);
    MakeMain();
    DbUsers->FreeAccess = false;
    AnswerNextModal([](TCustomForm* f) { f->SetModalResult(mrCancel); });
    ShowMain();
    EXPECT_FALSE(Called("OpenLastDiary"));
    EXPECT_FALSE(main->Timer1->Enabled());
    EXPECT_FALSE(Called("ShowBackup"));
    // The option set above is expected to be off once the log-on has been given up.
    EXPECT_FALSE(GetAPLO(PromptBkupOnExit));
    EXPECT_TRUE(Called("FreeDM"));
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(MainTest, UpgradeDownloadClosesInsideTheFirstShow) {
    // With 6 in place of the recorder's usual 7, the window closes itself while its first show is
    // still running, and ShowMain must still return normally.
    net.upgrade = 6;
    MakeMain();
    ShowMain();
    EXPECT_TRUE(Called("FreeDM"));
    EXPECT_EQ(FindStartPage(), nullptr) << "the steps after the close still run";
    EXPECT_TRUE(Application->Terminated());
}

// Log Off closes the diary and asks for the next log-on while the main window is hidden; without user
// accounts nobody is asked: the diary is reopened and the window shows again at once.
TEST_F(MainTest, LogOffAsksForTheNextLogOnOnlyWhenAccountsAreInForce) {
    struct TCase {
        const char* what;
        bool accounts;
    } cases[] = {{"free access", false}, {"user accounts", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeMain();
        ShowMain();
        DbUsers->FreeAccess = !c.accounts;
        // Drops what the first show recorded, so that the exact list compared below holds the
        // calls of the log-off alone.
        Calls().clear();
        bool asked = false, mainHidden = false;
        // Whatever window shows modally is noted; the log-on is answered as a user who logged on.
        AnswerEveryModal([&](TCustomForm* form) {
            asked = true;
            // Has to be read while the log-on window is open: by the time Click returns, the main
            // window is visible again.
            mainHidden = !main->Visible();
            EXPECT_NE(dynamic_cast<TFSlovo*>(form), nullptr) << form->ClassName();
            form->SetModalResult(mrOk);
        });
        auto* logOff = dynamic_cast<TMenuItem*>(main->FindComponent("Db_LogOff1"));
        ASSERT_NE(logOff, nullptr);
        logOff->Click();
        EXPECT_EQ(asked, c.accounts);
        EXPECT_EQ(mainHidden, c.accounts);
        AnswerEveryModal(nullptr);
        // Shown again, the main window places the instructor card against it.
        EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ReopenDiary", "NotifyLogOff", "RestoreCardPosition", "NotifyLogOn"}));
        EXPECT_FALSE(dm.LoggedOff);
        EXPECT_TRUE(main->Visible());
        EXPECT_TRUE(Boxes().empty());
        ClearTestAnswers();
        // The accounts go back to free access before the next row, whose first show would
        // otherwise ask for a log-on.
        DbUsers->FreeAccess = true;
        FreeMain();
    }
}

// ---------------------------------------------------------------------------------------------- clock

TEST_F(MainTest, MinuteClockTicksAtTheFirstFullMinuteAndRunsTheSchedules) {
    dm.openLast = true;
    MakeMain();
    ShowMain();
    EXPECT_EQ(main->Timer1->Interval(), 500u);
    EXPECT_EQ(main->SBar->Panels(14)->Text(), "10:15");
    Calls().clear();
    // The time is now 10:15:42.5. The tick counts whole seconds, 60 - 42 = 18, and so sets an
    // interval of 18000, which leads to 10:16:00.5, just after the full minute.
    now += EncodeTime(0, 0, 0, 500);
    // The handler is called directly instead of waiting for the timer, so each call is one tick at
    // whatever time now holds.
    main->Timer1->OnTimer()(main->Timer1);
    EXPECT_EQ(main->Timer1->Interval(), 18000u);
    EXPECT_EQ(main->TimerStage(), 1);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"FireDueReminders", "RunDueSchedules"}));
    Calls().clear();
    // The moment the 18 seconds lead to. From here the interval is a full minute, and the
    // schedules run once more at this first full minute.
    now = EncodeDate(2024, 6, 5) + EncodeTime(10, 16, 0, 500);
    main->Timer1->OnTimer()(main->Timer1);
    EXPECT_EQ(main->Timer1->Interval(), 60000u);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"FireDueReminders", "RunDueSchedules"}));
    EXPECT_EQ(main->SBar->Panels(14)->Text(), "10:16");
    // Later minutes: reminders only, until the day changes.
    Calls().clear();
    now += EncodeTime(0, 1, 0, 0);
    main->Timer1->OnTimer()(main->Timer1);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"FireDueReminders"}));
    Calls().clear();
    // Half a second into the next day. The changed date makes the schedules run again, while the
    // tick at 10:17 brought reminders alone.
    now = EncodeDate(2024, 6, 6) + EncodeTime(0, 0, 0, 500);
    main->Timer1->OnTimer()(main->Timer1);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"FireDueReminders", "RunDueSchedules"}));
}

TEST_F(MainTest, MinuteTickOnlyShowsTheClockWhenItMayNotWork) {
    // Each row gives a single reason for the tick not to work, with the other conditions left in
    // order, so that every reason is tested by itself.
    struct TCase {
        const char* what;
        bool open;
        bool viewOnly;
        bool dialog;
    } cases[] = {{"no diary", false, false, false}, {"view-only user", true, true, false},
                 {"an open dialog", true, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeMain();
        dm.open = c.open;
        if (c.viewOnly) {
            DbUsers->FreeAccess = false;
            DbUsers->CurrentLevel = ulView;
        }
        std::unique_ptr<TFBaseWinCpp> dialog;
        // The dialog is constructed but never shown; its existence is enough for the tick to hold
        // back.
        if (c.dialog) dialog = std::make_unique<TFBaseWinCpp>(Application, 2);
        Calls().clear();
        // Moves on a minute in each row, after the window has been made, so the panel can show the
        // right time only if the tick wrote it.
        now += EncodeTime(0, 1, 0, 0);
        main->MinuteTick(main);
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(main->SBar->Panels(14)->Text(), FormatDateTime("hh:nn", now));
        // The dialog goes before the main window is freed, and free access is restored for the
        // rows and tests that follow.
        dialog.reset();
        DbUsers->FreeAccess = true;
        FreeMain();
    }
}

TEST_F(MainTest, LiveDataIndicatorRunsOut) {
    MakeMain();
    main->LiveDataBegin("Sending", 10);
    EXPECT_TRUE(main->LIDA_pan->Visible());
    main->LiveDataStep("Sending 1", 0);
    EXPECT_EQ(main->LIDA_bar->Position(), 1);
    main->LiveDataEnd();
    EXPECT_FALSE(main->LIDA_pan->Visible()) << "a counted progress ends at once";

    // A timed progress runs out from where it stands, also with fewer than three steps left.
    Inet.InetWaitTime = 1000;
    main->LiveDataTimed("Waiting");
    EXPECT_EQ(main->LIDA_bar->Max(), 1000);
    EXPECT_EQ(main->TimerLida->Interval(), 100u);
    main->LIDA_bar->SetPosition(999);
    main->LiveDataEnd();
    // The timer handler is called by hand, at most five times, and the loop ends as soon as the
    // panel hides. From 999 of 1000 a few ticks must be enough.
    for (int i = 0; i < 5 && main->LIDA_pan->Visible(); ++i) main->TimerLidaTimer(main);
    EXPECT_FALSE(main->LIDA_pan->Visible());
    EXPECT_FALSE(main->TimerLida->Enabled());
}

// ---------------------------------------------------------------------------------------------- close

TEST_F(MainTest, CloseWritesTheLayoutAndFreesTheModules) {
    MakeMain();
    ShowMain();
    // The pupil bar is shown and the totals are visible by default, so one click on each command
    // gives values that differ from the defaults: PupBar=0 and HideTot=1. The open card 0 set
    // below accounts for AvatarOvu=1.
    main->View_ShowPupBar1Click(nullptr);
    main->HideTotals1Click(nullptr);
    people.cards[0] = true;
    Calls().clear();
    bool canClose = false;
    main->FormCloseQuery(main, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"FreeMSO", "FreeDM"}));
    EXPECT_FALSE(main->Timer1->Enabled());
    // Brings the file on disk up to date with the settings held in memory; the text is read only
    // after that.
    Lif->UpdateFile();
    const std::string local = Read(home.Path() + "/local.ini");
    const std::vector<std::string> order = {"TheList=", "TheYear=", "split=", "ToolBar=1", "OvuBar=1",
                                            "PupBar=0", "AvatarOvu=1", "AvatarPup=0", "HideTot=1"};
    size_t at = local.find("[wpos]");
    EXPECT_NE(at, std::string::npos);
    for (const std::string& key : order) {
        const size_t next = local.find(key);
        EXPECT_NE(next, std::string::npos) << key;
    }
    // The layout comes back at the next start.
    FreeMain();
    MakeMain();
    EXPECT_FALSE(main->PupBar->Visible());
    EXPECT_TRUE(main->HideTotals1->Checked());
}

TEST_F(MainTest, CloseRefusals) {
    MakeMain();
    ShowMain();
    bool canClose = true;

    // A dropped popup refuses silently.
    TPopupMenu popup(nullptr);
    // Points a program-wide variable at a local popup, so it must be cleared before the popup goes
    // out of scope; left set, it would also refuse the closes tested below.
    PopupDropped = &popup;
    main->FormCloseQuery(main, canClose);
    PopupDropped = nullptr;
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(Boxes().empty());

    // Unsent updates: Yes runs the Network menu's Send (the synchronisation window on the Outbox, sending)
    // and the program stays open; No closes.
    SetINOP(OnExitOutbox, true);
    net.unsent = true;
    // Leftover answers are removed first, so that the Yes goes to the question about unsent
    // updates and to no earlier one.
    ClearTestAnswers();
    AnswerNextMessageBox(IDYES);
    Calls().clear();
    main->FormCloseQuery(main, canClose);
    EXPECT_FALSE(canClose);
    // The whole list is compared: as "FreeDM" is not in it, the refused close has left the modules
    // alone.
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ShowWanup 3 2"}));
    EXPECT_TRUE(main->Visible());
    EXPECT_TRUE(main->Timer1->Enabled()) << "the minute clock goes on";

    // A busy window refuses to close: the modules stay, the clock and the idle handling go on.
    auto* busy = new TFBaseWinCpp(Application, 0);
    busy->Show();
    ASSERT_TRUE(busy->BeginBusy("Copying"));
    // The updates are still unsent, so that question comes first and gets No. The OK answers are
    // for the boxes that follow because of the busy window.
    AnswerNextMessageBox(IDNO);
    AnswerBoxes(IDOK, 5);
    const bool timerOn = main->Timer1->Enabled();
    main->FormCloseQuery(main, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(Called("FreeDM"));
    EXPECT_EQ(main->Timer1->Enabled(), timerOn);
    EXPECT_TRUE(Application->OnIdle != nullptr);
    // The busy state ends before the window is deleted, so that nothing but QuitAtOnce decides the
    // last close.
    busy->EndBusy();
    delete busy;

    // Quit at once: nothing asked, nothing written.
    Lif->UpdateFile();
    // Pending settings were written out just above, so any difference from this text would have
    // been caused by the close itself.
    const std::string before = Read(home.Path() + "/local.ini");
    // The updates are still marked as unsent and the option is still on, yet no box may appear:
    // quitting at once skips that question as well.
    dm.QuitAtOnce = true;
    ClearTestAnswers();
    main->FormCloseQuery(main, canClose);
    EXPECT_TRUE(canClose);
    Lif->UpdateFile();
    EXPECT_EQ(Read(home.Path() + "/local.ini"), before);
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------------------------------------------- messages

TEST_F(MainTest, CardCommandsAndPowerMessages) {
    MakeMain();
    // Code 40 shows card 0 and answers 1 if it was already open, otherwise 0. Code 41 closes it
    // and answers the recorder's current ovu, 7, if it was open, otherwise 0. Codes 50 and 51 show
    // and close card 1, both answering 0.
    struct TCase {
        WPARAM code;
        LPARAM value;
        bool ovuBefore, pupBefore;
        LRESULT result;
        bool ovuAfter, pupAfter;
    } cases[] = {
        {40, 9, false, false, 0, true, false}, {40, 9, true, false, 1, true, false},
        {41, 0, true, false, 7, false, false}, {41, 0, false, false, 0, false, false},
        {50, 3, false, false, 0, false, true}, {51, 0, false, true, 0, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.code));
        // Both cards are set in every row, so no row depends on what the one before left open.
        people.cards[0] = c.ovuBefore;
        people.cards[1] = c.pupBefore;
        EXPECT_EQ(SendMessage(main->Handle(), UM_MAINREQUEST, c.code, c.value), c.result);
        EXPECT_EQ(people.cards[0], c.ovuAfter);
        EXPECT_EQ(people.cards[1], c.pupAfter);
    }
    // The suspend query with the user asked: Cancel denies it and no log-off follows.
    ClearTestAnswers();
    AnswerNextMessageBox(IDCANCEL);
    EXPECT_EQ(SendMessage(main->Handle(), WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 1), BROADCAST_QUERY_DENY);
    // Without asking it is allowed, and the log-off is posted.
    EXPECT_EQ(SendMessage(main->Handle(), WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);
    Calls().clear();
    // The posted log-off runs only when messages are processed. The calls were cleared just
    // before, so the "ReopenDiary" found below comes from it.
    ProcessPendingEvents();
    EXPECT_TRUE(Called("ReopenDiary"));
    // The battery warning only with its option and a low battery that is not charging.
    SetAPLO(NotifyBattery, true);
    // A low battery that is charging gives no box; the status with 4 alone, further down, does.
    ReadPowerStatus = [] { return TPowerStatus{true, 2 | 8}; };
    SendMessage(main->Handle(), WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    EXPECT_FALSE(BoxShown("Battery power is low"));
    ReadPowerStatus = [] { return TPowerStatus{true, 4}; };
    AnswerBoxes(IDOK, 1);
    SendMessage(main->Handle(), WM_POWERBROADCAST, PBT_APMBATTERYLOW, 0);
    EXPECT_TRUE(BoxShown("Battery power is low. Please Exit Application."));
    // The hook is program-wide, so it is cleared for the tests that follow.
    ReadPowerStatus = nullptr;
}

// When the main window comes to show, the instructor card is placed against it and the cards left open
// last time are shown again.
TEST_F(MainTest, ShowingTheMainWindowPlacesAndReopensTheCards) {
    dm.open = true;
    // Stands for what an earlier close would have stored: card 0 open, card 1 not. Both are
    // written before the window is made. The 7 in "ShowCard 0 7" is the people recorder's current
    // ovu.
    Lif->wBool("FMain", "AvatarOvu", true);
    Lif->wBool("FMain", "AvatarPup", false);
    MakeMain();
    Calls().clear();
    main->Show();
    ProcessPendingEvents();
    // Gives the position of a call, or the length of the list if it is missing. Both calls are
    // therefore checked against the length first; otherwise a missing "ShowCard" would still seem
    // to come after "RestoreCardPosition".
    const auto at = [](const char* call) {
        return std::find(Calls().begin(), Calls().end(), AnsiString(call)) - Calls().begin();
    };
    ASSERT_LT(at("RestoreCardPosition"), std::ptrdiff_t(Calls().size()));
    ASSERT_LT(at("ShowCard 0 7"), std::ptrdiff_t(Calls().size()));
    EXPECT_LT(at("RestoreCardPosition"), at("ShowCard 0 7"));
    EXPECT_FALSE(people.cards[1]);
}

// ---------------------------------------------------------------------------------------------- View

TEST_F(MainTest, ViewTogglesLayTheBarsOut) {
    MakeMain();
    // By default the window starts maximized; a normal window of fixed size gives the layout a
    // known space.
    main->SetWindowState(wsNormal);
    main->SetBounds(0, 0, 1000, 500);
    main->Show();
    ProcessPendingEvents();
    // Each menu command is a plain function given the window: the sanitizer build miscompiles a call
    // through a pointer to member on the fixture's window.
    const auto showTools = [](TFMain& m) { m.View_ShowToolsBar1Click(nullptr); };
    const auto showOvu = [](TFMain& m) { m.View_ShowOvuBar1Click(nullptr); };
    const auto showPup = [](TFMain& m) { m.View_ShowPupBar1Click(nullptr); };
    // The steps build on each other: each row states what is visible after its command, given the
    // state the row before left. The panel goes when its second bar is hidden and returns with the
    // first one shown, and the last step is back at the starting state.
    struct TStep {
        void (*command)(TFMain&);
        bool tools, bars, ovu, pup, split;
    } steps[] = {
        {showTools, false, true, true, true, true},
        {showOvu, false, true, false, true, false},
        {showPup, false, false, false, false, false},
        {showOvu, false, true, true, false, false},
        {showPup, false, true, true, true, true},
        {showTools, true, true, true, true, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].command(*main);
        EXPECT_EQ(main->ToolPan->Visible(), steps[i].tools);
        EXPECT_EQ(main->BarsPan->Visible(), steps[i].bars);
        EXPECT_EQ(main->OvuBar->Visible(), steps[i].ovu);
        EXPECT_EQ(main->PupBar->Visible(), steps[i].pup);
        EXPECT_EQ(main->PupSplit->Visible(), steps[i].split);
        // Vertical order: tool bar, bars, header, grid.
        int y = 0;
        // y adds up the heights of the visible parts from the top. A hidden tool bar adds nothing,
        // so the bars are then expected at 0.
        if (steps[i].tools) {
            EXPECT_EQ(main->ToolPan->Top(), y);
            y += main->ToolPan->Height();
        }
        if (steps[i].bars) {
            EXPECT_EQ(main->BarsPan->Top(), y);
            y += main->BarsPan->Height();
        }
        EXPECT_EQ(main->Header->Top(), y);
        EXPECT_EQ(main->Diary->Top(), y + main->Header->Height());
    }
    // Showing one bar beside the other gives it half the panel.
    main->View_ShowPupBar1Click(nullptr);
    // The first click hides the pupil bar, the second shows it again beside the instructor bar,
    // which then has to give up half of the panel.
    main->View_ShowPupBar1Click(nullptr);
    EXPECT_EQ(main->OvuBar->Width(), main->BarsPan->ClientWidth() / 2);
}

TEST_F(MainTest, SplitterKeepsBothKnobsAt600Pixels) {
    MakeMain();
    main->SetWindowState(wsNormal);
    main->SetBounds(0, 0, 600, 400);
    main->Show();
    ProcessPendingEvents();
    const int width = main->BarsPan->ClientWidth();
    ASSERT_GT(width, 500);
    // The argument is a width measured from the instructor's side. At 40 too little is left for
    // that field, at width - 40 only 40 pixels remain for the pupil's, and the middle leaves
    // enough for both.
    EXPECT_FALSE(main->PupSplitCanResize(40)) << "the instructor field's knob would go";
    EXPECT_TRUE(main->PupSplitCanResize(width / 2));
    EXPECT_FALSE(main->PupSplitCanResize(width - 40)) << "the pupil field's knob would go";
}

TEST_F(MainTest, LogoCommandsWriteTheSharedSetting) {
    MakeMain();
    main->ClearLogo1Click(nullptr);
    EXPECT_FALSE(main->Logo1->Visible());
    // The default "?" tells a missing key from an empty one: clearing stores "nologo", while
    // resetting stores an empty text.
    EXPECT_EQ(Nif->rStr("bar", "logo", "?"), "nologo");
    main->ResetLogo1Click(nullptr);
    EXPECT_TRUE(main->Logo1->Visible());
    EXPECT_EQ(Nif->rStr("bar", "logo", "?"), "");
    // A chosen picture is copied beside the program as Logo.<ext> and named without a folder.
    const std::string picture = home.Path() + "/pics/school.bmp";
    std::filesystem::create_directories(home.Path() + "/pics");
    TBitmap b;
    // The width of 20 is checked after the command, to show that the window has loaded this very
    // picture.
    b.SetSize(20, 10);
    b.SaveToFile(picture);
    // Takes the place of the file dialog: it fills in the path and answers true, as if the user
    // had chosen the file. It must be set before the command runs.
    main->ChooseLogoFile = [&](AnsiString& file, const AnsiString&) {
        file = picture;
        return true;
    };
    main->Logo2Click(nullptr);
    EXPECT_EQ(Nif->rStr("bar", "logo", "?"), "Logo.bmp");
    EXPECT_TRUE(std::filesystem::exists(home.Path() + "/Logo.bmp"));
    EXPECT_EQ(main->Logo1->Picture()->Width(), 20);
    // The folder the picture came from is remembered in this computer's settings, while the logo
    // name goes to the shared ones.
    EXPECT_EQ(Lif->rStr("user", "img", ""), ExtractFilePath(picture));
}

// ------------------------------------------------------------------------------------------- File menu

TEST_F(MainTest, FileMenuEnablesDiaryItemsOnlyWithADiary) {
    MakeMain();
    // This handler works out which items are enabled, so it is called again further down after
    // dm.open changes; the flag alone does not alter the menu.
    main->TOPMENU_FileClick(nullptr);
    for (const char* name : {"Db_Close1", "Print_this_week1", "WeekToClipboard1", "Db_Audit1", "Db_Repair1",
                             "ExtractRecords1"})
        EXPECT_FALSE(dynamic_cast<TMenuItem*>(main->FindComponent(name))->Enabled()) << name;
    EXPECT_TRUE(dynamic_cast<TMenuItem*>(main->FindComponent("Db_Open1"))->Enabled());
    // Open from Server is there with or without a diary, and runs the server log-on.
    EXPECT_TRUE(main->LogonToServer1->Enabled());
    Calls().clear();
    main->LogonToServer1->Click();
    // The recorder answers false here, meaning that no diary was opened, so the filters must not
    // be forgotten.
    EXPECT_EQ(Calls(), std::vector<AnsiString>{"LogonToServer"});
    // A diary opened from the server forgets the list filters, as one opened from a folder does.
    net.logonOpens = true;
    Calls().clear();
    main->LogonToServer1->Click();
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"LogonToServer", "ForgetFilters"}));
    net.logonOpens = false;
    dm.open = true;
    main->TOPMENU_FileClick(nullptr);
    EXPECT_TRUE(dynamic_cast<TMenuItem*>(main->FindComponent("Db_Close1"))->Enabled());
    EXPECT_TRUE(main->LogonToServer1->Enabled());
    // Ctrl+S reopens although "&Save" is never shown.
    auto* save = dynamic_cast<TMenuItem*>(main->FindComponent("Db_Save1"));
    EXPECT_FALSE(save->Visible());
    EXPECT_EQ(save->ShortCut(), ShortCut('S', ssCtrl));
    Calls().clear();
    // Click runs the command of the hidden item directly, so this checks the command; the shortcut
    // itself is compared above.
    save->Click();
    EXPECT_TRUE(Called("ReopenDiary"));
    // A view-only user cannot start the maintenance utility.
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    // The refusal shows a message box, which needs its answer queued before the command runs.
    AnswerBoxes(IDOK, 1);
    main->Db_Repair1Click(nullptr);
    EXPECT_TRUE(BoxShown("Access Denied. You do not have permission to edit this database"));
    DbUsers->FreeAccess = true;
}

TEST_F(MainTest, ThisWeekPrintsToPdfAndToAPicture) {
    MakeMain();
    dm.open = true;
    // "PDF file": the file lies in the output folder "Pdf" under the week's title, time-stamped while
    // "Overwrite previous Export" is off.
    SetAPLO(OverwritePrevExport, false);
    // Answers true, as if OK had been pressed, and leaves the dialog's settings untouched; this is
    // the way to the PDF file.
    AnswerNextDialog([](TCommonDialog* d) {
        auto* p = dynamic_cast<TPrintDialog*>(d);
        EXPECT_NE(p, nullptr);
        return true;
    });
    main->Print_this_week1Click(nullptr);
    std::vector<std::string> pdfs;
    std::string folder = std::string(DefPathOutput()) + "/Pdf";
    // The output path may contain backslashes, which are not separators on every platform, so they
    // are turned into slashes before the folder is listed.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (std::filesystem::exists(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder)) pdfs.push_back(e.path().filename());
    ASSERT_EQ(pdfs.size(), 1u);
    // Built the way the command has to build it: the user's name, then the first day of the week
    // from the diary recorder, made valid as a file name.
    const std::string title = MakeValidFilename("Ann Lee - " + WeekdayDateText(EncodeDate(2024, 6, 3)));
    EXPECT_EQ(pdfs[0].substr(0, title.size()), title) << "time-stamped after the title";
    // The 4 stands for ".pdf". A name longer than title and extension together must have something
    // between them, the time stamp.
    EXPECT_GT(pdfs[0].size(), title.size() + 4);
    EXPECT_EQ(pdfs[0].substr(pdfs[0].size() - 4), ".pdf");
    EXPECT_FALSE(opened.empty()) << "the PDF file is opened";

    // Print to file saves the picture under a valid name.
    AnswerNextDialog([](TCommonDialog* d) {
        dynamic_cast<TPrintDialog*>(d)->SetPrintToFile(true);
        return true;
    });
    AnsiString proposed;
    // Queued second, because the save dialog comes after the print dialog. It notes the proposed
    // name and answers false, as on Cancel, so this checks the name and not a saved picture.
    AnswerNextDialog([&](TCommonDialog* d) {
        proposed = dynamic_cast<TSaveDialog*>(d)->FileName();
        return false;
    });
    main->Print_this_week1Click(nullptr);
    // Compared as a whole, unlike the PDF name: the proposal for the picture carries no time
    // stamp.
    EXPECT_EQ(proposed, MakeValidFilename("Ann Lee - " + WeekdayDateText(EncodeDate(2024, 6, 3))));
}
