// The Navigate, Bookmarks and Help menus: the grid's keys from the menu and the tool buttons, bookmark
// ticks and hints, help and web pages, the forced version check and the plug-in's command.

#include "menu_fixture.h"

#include <dlfcn.h>

#include "foundation/fn_dates.h"
#include "foundation/fn_help.h"
#include "foundation/fn_windows.h"
#include "foundation/fn_install.h"
#include "shell/startpage.h"
#include "shell/welcome.h"

TEST_F(MenuTest, NavigationKeysReachTheGridAlikeFromEverySource) {
    MakeMain();
    ShowMain();
    mdm.open = true;
    // F11 from the menu, from the tool button and typed in the window give the same grid call.
    Calls().clear();
    Choose("Navig_GoToday1");
    auto* tool = dynamic_cast<TControl*>(main->FindComponent("ToolGoToday"));
    tool->OnClick(tool);
    bool handled = false;
    main->FormShortCut(VK_F11, 0, handled);
    EXPECT_TRUE(handled);
    const AnsiString f11 = Format("DoDiaryKeys %d 0", {int(VK_F11)});
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{f11, f11, f11}));
    // Each item gives its own key and shift state.
    struct TCase {
        const char* item;
        Word key;
        TShiftState shift;
    } cases[] = {{"Navig_Prev_Week1", VK_PRIOR, 0},   {"ToolNextWk", VK_NEXT, 0},
                 {"Navig_Prev_Lesson1", 0xDB, ssCtrl}, {"Navig_Last_Lesson1", VK_END, ssCtrl},
                 {"NavigCursor_EndWeek1", VK_END, ssShift}, {"NavigCursor_Up1", VK_UP, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.item);
        Calls().clear();
        if (auto* item = Item(c.item))
            main->MenuNavigationKeysClick(item);
        else
            main->MenuNavigationKeysClick(main->FindComponent(c.item));
        EXPECT_EQ(Calls(), (std::vector<AnsiString>{Format("DoDiaryKeys %d %d", {int(c.key), int(c.shift)})}));
    }
    EXPECT_EQ(ShortCutToText(Item("Navig_Next_Lesson1")->ShortCut()), "Ctrl+]");
    // The week commands stay enabled without a diary, the lesson commands do not.
    mdm.open = false;
    main->TOPMENU_NavigateClick(nullptr);
    EXPECT_TRUE(Item("Navig_GoToday1")->Enabled());
    EXPECT_FALSE(Item("Navig_First_Lesson1")->Enabled());
    EXPECT_TRUE(Item("NavigCursor_Down1")->Enabled());
}

TEST_F(MenuTest, BookmarkTicksAndHints) {
    MakeMain();
    const TDateTime day = EncodeDate(2024, 6, 5);
    mdm.marks[2] = TDiaryBookmark{7, day, 630};
    mdm.marks[4] = TDiaryBookmark{7, day, 0}; // at 00:00: counts as unset
    for (TMenuItem* menu : {main->BookmarkToggle1, main->BookmarkGoto1}) {
        main->BookmarkBeforeOpenClick(menu);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            TMenuItem* item = menu->Items(i);
            EXPECT_EQ(item->Checked(), i == 2);
            EXPECT_EQ(item->Hint(), i == 2 ? FormatDateTime(FetchDateFormat(dfSmall), day) + " - 10:30" : AnsiString());
            EXPECT_TRUE(item->Enabled());
            EXPECT_EQ(item->Tag(), i);
        }
    }
    EXPECT_EQ(main->BookmarkToggle1->Items(0)->ShortCut(), ShortCut('0', ssShift | ssCtrl));
    EXPECT_EQ(main->BookmarkGoto1->Items(9)->ShortCut(), ShortCut('9', ssCtrl));
    mdm.open = false;
    main->BookmarkBeforeOpenClick(main->BookmarkGoto1);
    EXPECT_FALSE(main->BookmarkGoto1->Items(2)->Enabled());
}

TEST_F(MenuTest, HelpAndWebPagesOpen) {
    MakeMain();
    // The Online Diary's page lives on the Switchboard's host.
    const AnsiString host = Installation.SwitchboardHost;
    Installation.SwitchboardHost = "switch.example.org";
    struct TCase {
        const char* item;
        AnsiString address;
    } cases[] = {
        {"Contents1", web_HelpIndex()},
        {"SearchHelp1", web_Search()},
        {"QuickStart1", web_QuickStart()},
        {"News1", web_Newsletter()},
        {"FAQ1", web_FAQ()},
        {"Upgrades1", web_Upgrades()},
        {"CustomerLogin1", web_CustomerLogin()},
        {"Downloads1", web_Downloads()},
        {"HomePage1", web_HomePage()},
        {"Support1", web_Support()},
        {"ReportBugs1", web_ReportBugs()},
        {"WishList1", web_WishList()},
        {"RuvoLogin1", web_RuvoLogin()},
        {"HowToNewLesson1", GetTopicAddr("Q_2000-Insert_New_Lesson.htm")},
        {"HowToReceive1", GetTopicAddr("Q_8014-receive_send_to_remote_computer.htm")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.item);
        opened.clear();
        Choose(c.item);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].substr(opened[0].find(' ') + 1), c.address);
    }
    // Without one, the log-in says so and opens nothing.
    Installation.SwitchboardHost.clear();
    opened.clear();
    const int answers = PendingMessageBoxAnswers();
    Choose("RuvoLogin1");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(PendingMessageBoxAnswers(), answers - 1) << "no message";
    Installation.SwitchboardHost = host;
    EXPECT_EQ(main->HowTo1->Count(), 10);
    EXPECT_EQ(main->HowTo1->Items(7)->Caption(), "Reset Multi User Access");
    // About is the start page shown modally (the start page of the start has closed by then); the welcome
    // page belongs to the main window.
    ShowMain();
    AnsiString shown;
    AnswerNextModal([&](TCustomForm* f) {
        shown = f->ClassName();
        f->SetModalResult(mrCancel);
    });
    Choose("About1");
    EXPECT_EQ(shown, "TFStartPage");
    AnswerNextModal([&](TCustomForm* f) {
        shown = f->Caption();
        EXPECT_EQ(f->Owner(), main);
        f->SetModalResult(mrCancel);
    });
    Choose("WelcomePage1");
    EXPECT_EQ(shown, "Welcome");
}

// With no web host and no Switchboard host set, the links that lead to either open nothing and say so: the
// Help menu's pages and log-in, and the welcome page's "Account details" and home page clicked with the
// mouse. Once the hosts are set, the same clicks open their pages.
TEST_F(MenuTest, LinksWhoseHostIsNotSetSaySoAndOpenNothing) {
    MakeMain();
    const AnsiString noHost = "This link cannot be opened: its web address is not set on this installation (the "
                              "address has no host name).";
    auto told = [] {
        int n = 0;
        for (const AnsiString& b : Boxes())
            if (b.find("its web address is not set on this installation") != AnsiString::npos) ++n;
        return n;
    };
    Global.WebHost.clear();
    Installation.SwitchboardHost.clear();
    for (const char* item : {"Contents1", "HomePage1", "CustomerLogin1", "Support1"}) {
        SCOPED_TRACE(item);
        opened.clear();
        const int before = told();
        Choose(item);
        EXPECT_TRUE(opened.empty()) << opened[0];
        EXPECT_EQ(told(), before + 1);
    }
    EXPECT_TRUE(BoxShown(noHost));
    ShowMain();
    // The welcome page's links, each clicked with the mouse; the page closes with Esc.
    auto clickOnWelcome = [this](std::vector<const char*> links) {
        AnswerNextModal([links](TCustomForm* page) {
            for (const char* name : links)
                if (auto* link = dynamic_cast<TControl*>(page->FindComponent(name)))
                    SimulateClick(link, 4, 4);
                else
                    ADD_FAILURE() << "no link " << name;
            SimulateKey(page, VK_ESCAPE);
            if (page->ModalResult() == mrNone) page->SetModalResult(mrCancel);
        });
        Choose("WelcomePage1");
    };
    opened.clear();
    int before = told();
    clickOnWelcome({"lAccount", "lHome"});
    EXPECT_TRUE(opened.empty()) << opened[0];
    EXPECT_EQ(told(), before + 2);
    Global.WebHost = "www.example.test";
    Installation.SwitchboardHost = "switch.example.test";
    Installation.UserAccount = "acme_jo";
    before = told();
    clickOnWelcome({"lAccount", "lHome"});
    EXPECT_EQ(told(), before);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "open http://switch.example.test/Jix2/login.pl?acme&&acme_jo");
    EXPECT_EQ(opened[1], "open http://www.example.test");
}

TEST_F(MenuTest, LearnModeShowsTheBars) {
    MakeMain();
    main->View_ShowToolsBar1Click(nullptr);
    main->View_ShowPupBar1Click(nullptr);
    ASSERT_FALSE(main->ToolPan->Visible());
    EXPECT_FALSE(Item("LearnMode1")->Visible());
    main->LearnMode1Click(nullptr);
    EXPECT_TRUE(main->ToolPan->Visible());
    EXPECT_TRUE(main->OvuBar->Visible());
    EXPECT_TRUE(main->PupBar->Visible());
    CloseAllForms();
    ProcessPendingEvents();
}

TEST_F(MenuTest, UpgradeDownloadClosesWithoutQuestionsOrLayout) {
    MakeMain();
    main->Show();
    mdm.open = true;
    SetINOP(OnExitOutbox, true);
    mnet.unsent = true;
    SetAPLO(PromptBkupOnExit, true);
    // A check without a download changes nothing.
    mnet.upgrade = 7;
    Choose("Checkfornewupgrade1");
    EXPECT_TRUE(Called("CheckForUpgrade 1"));
    EXPECT_FALSE(Called("FreeDM"));
    // With a download: closed at once.
    main->View_ShowPupBar1Click(nullptr);
    mnet.upgrade = 6;
    ClearTestAnswers();
    Choose("Checkfornewupgrade1");
    EXPECT_TRUE(mdm.QuitAtOnce);
    EXPECT_TRUE(Called("FreeDM"));
    EXPECT_FALSE(Called("ShowBackup"));
    EXPECT_TRUE(Boxes().empty()) << "no synchronise question";
    EXPECT_TRUE(Lif->rBool("bar", "PupBar", true)) << "the layout is not saved";
}

TEST_F(MenuTest, PluginCommandHandsOverTheSwitchboardHost) {
    // Without a plug-in the item stays hidden.
    MakeMain();
    EXPECT_FALSE(main->pbm_menu->Visible());
    EXPECT_EQ(madmin.pbmItem, main->pbm_menu);
    FreeMain();

    void* library = dlopen(PBM_RECORDER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    madmin.about = reinterpret_cast<TAdminNeighbour::TPbmAbout>(dlsym(library, "_pbm_About"));
    auto lastRecord = reinterpret_cast<const char* (*)()>(dlsym(library, "pbm_LastRecord"));
    auto calls = reinterpret_cast<int (*)()>(dlsym(library, "pbm_Calls"));
    ASSERT_TRUE(madmin.about && lastRecord && calls);
    MakeMain();
    Installation.SwitchboardHost = std::string(30, 'h') + std::string(30, 'x');
    EXPECT_TRUE(main->pbm_menu->Visible());
    EXPECT_EQ(main->pbm_menu->Caption(), "My Plug-in");
    const int before = calls();
    Choose("pbm_menu");
    EXPECT_EQ(calls(), before + 1);
    // A 100-byte buffer: the host cut at 51 characters, zeros to its end.
    const std::string record(lastRecord(), 100);
    EXPECT_EQ(record.substr(0, 51), Installation.SwitchboardHost.substr(0, 51));
    EXPECT_EQ(record.substr(51), std::string(49, '\0'));
    // A short host: its text and a zero.
    Installation.SwitchboardHost = "switch.example.org";
    Choose("pbm_menu");
    EXPECT_STREQ(lastRecord(), "switch.example.org");
    FreeMain();
    madmin.about = nullptr;
    dlclose(library);
}
