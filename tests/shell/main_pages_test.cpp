// The welcome page and the filter list window placed beside the main window.

#include "main_fixture.h"

#include "dialog_helpers.h"
#include "face/fcctrl_labels.h"
#include "face/fcmenu.h"
#include "face/pops.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "face/picture.h"
#include "shell/dlg_parts.h"
#include "shell/money_seam.h"
#include "platform/vcl/sysevents.h"
#include "shell/welcome.h"

namespace {

struct TRecMoney : TMoneyNeighbour {
    int opened = -1;
    void EditDefaultRates(int mode) override { opened = mode; }
};

} // namespace

TEST_F(MainTest, WelcomePageSoundsOnlyForTheApplicationAndOpensTheDefaults) {
    SetAPLO(PlaySound, true);
    TRecMoney money;
    InstallMoneyNeighbour(&money);
    AnswerNextModal([&](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Welcome");
        EXPECT_EQ(Part<TDlgBar>(f, "Head1")->Caption(), "Welcome to Tarvelix 2010");
        EXPECT_EQ(Part<TfcLink>(f, "lComm")->Caption(), "Tarvelix\rcommunication");
        picture::SaveGallery(*GrabControl(f), "welcome-page");
        Part<TfcLink>(f, "bDefaults")->Click();
        f->SetModalResult(mrCancel);
    });
    ShowWelcomePage(Application);
    EXPECT_EQ(money.opened, 0);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), AnsiString("WAV_DONE")), 1);

    // From the Help menu (the main window owns it): no sound.
    MakeMain();
    sounds.clear();
    AnswerNextModalWith(mrCancel);
    ShowWelcomePage(main);
    EXPECT_TRUE(sounds.empty());
    InstallMoneyNeighbour(nullptr);
}

// The people stand-in whose filter list is the test's own window.
struct TListPeople : TRecPeople {
    TCustomForm* form = nullptr;
    TCustomForm* TheListForm() override { return form; }
};

TEST_F(MainTest, FilterListBesideOrUnderTheMainWindow) {
    TForm list(nullptr);
    list.SetBounds(100, 100, 300, 400);
    list.Constraints().MinHeight = 200;
    TListPeople withList;
    withList.form = &list;
    InstallPeopleNeighbour(&withList);
    MakeMain();
    const TRect area = Screen->WorkAreaRect();
    const auto inside = [&](const TRect& r) {
        return r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right && r.Bottom <= area.Bottom;
    };
    const auto apart = [](const TRect& a, const TRect& b) {
        return a.Right <= b.Left || b.Right <= a.Left || a.Bottom <= b.Top || b.Bottom <= a.Top;
    };
    main->SetWindowState(wsMaximized);
    struct {
        int where;
        TRect list, main;
    } const cases[] = {
        {0, {area.Right - 300, area.Top, area.Right, area.Bottom}, {area.Left, area.Top, area.Right - 300, area.Bottom}},
        {1, {area.Left, area.Top, area.Left + 300, area.Bottom}, {area.Left + 300, area.Top, area.Right, area.Bottom}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        main->PlaceTheList(c.where);
        EXPECT_TRUE(Called("ShowTheList 2"));
        EXPECT_EQ(main->WindowState(), wsNormal);
        EXPECT_EQ(list.BoundsRect(), c.list);
        EXPECT_EQ(main->BoundsRect(), c.main);
        EXPECT_TRUE(inside(list.BoundsRect()) && inside(main->BoundsRect()));
        EXPECT_TRUE(apart(list.BoundsRect(), main->BoundsRect()));
        list.SetWidth(300);
    }
    // Closing the floating windows closes the list beside the main window, which takes the work area back.
    list.Show();
    main->PlaceTheList(0);
    main->View_Close_all_floating1Click(nullptr);
    EXPECT_FALSE(list.Visible());
    EXPECT_EQ(main->WindowState(), wsMaximized);
    // At the bottom the main window is maximized and the list lies inside its client area, at the left,
    // at its minimum height, its bottom on the status bar's top: the status bar stays in sight.
    main->SetWindowState(wsNormal);
    main->PlaceTheList(2);
    EXPECT_EQ(main->WindowState(), wsMaximized);
    const TPoint client = main->ClientToScreen(TPoint{0, 0});
    const int bar = main->SBar->ClientToScreen(TPoint{0, 0}).Y;
    EXPECT_EQ(list.BoundsRect(), (TRect{client.X, bar - 200, client.X + 300, bar}));
    EXPECT_GE(list.Top(), client.Y);
    EXPECT_TRUE(inside(list.BoundsRect()));
    // A list whose minimum height is more than half the client area keeps it, still above the status bar.
    list.Constraints().MinHeight = 600;
    main->PlaceTheList(2);
    EXPECT_EQ(list.BoundsRect(), (TRect{client.X, bar - 600, client.X + 300, bar}));
    FreeMain();
    InstallPeopleNeighbour(&people);
}

// The list beside the main window closed by itself (its close box, Esc) gives the main window the work
// area back at once, and a main window stored while the list is beside it is stored maximized.
TEST_F(MainTest, TheMainWindowTakesTheWorkAreaBackWhenTheListBesideItCloses) {
    TForm list(nullptr);
    list.SetBounds(100, 100, 300, 400);
    TListPeople withList;
    withList.form = &list;
    InstallPeopleNeighbour(&withList);
    MakeMain();
    ShowMain();
    for (int where : {1, 0}) {
        SCOPED_TRACE(where);
        list.Show();
        main->PlaceTheList(where);
        ASSERT_EQ(main->WindowState(), wsNormal);
        list.Close();
        ProcessPendingEvents();
        EXPECT_FALSE(list.Visible());
        EXPECT_EQ(main->WindowState(), wsMaximized);
    }
    list.Show();
    main->PlaceTheList(1);
    ASSERT_EQ(main->WindowState(), wsNormal);
    bool canClose = false;
    main->FormCloseQuery(main, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(Lif->ReadString("wpos", "TFMain", ""), "L:-1;T:-1;W:-1;H:-1;");
    FreeMain();
    InstallPeopleNeighbour(&people);
}

TEST_F(MainTest, MenuHelpPagesAndHints) {
    MakeMain();
    auto item = [this](const char* name) { return dynamic_cast<TMenuItem*>(main->FindComponent(name)); };
    EXPECT_EQ(TFMain::MenuHelpPage(item("Db_Open1")), "Q_0500-Menu_File.htm");
    EXPECT_EQ(TFMain::MenuHelpPage(item("SchoolBar_Font1")), "Q_0513-Menu_View.htm") << "a submenu's own menu";
    EXPECT_EQ(TFMain::MenuHelpPage(nullptr), "");
    main->MainMenu1->OnItemHelp(item("Exit1"));
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().find("Q_0500-Menu_File.htm"), AnsiString::npos);

    // A line with a hint shows it; a separator, a submenu or the closing hides it.
    item("Exit1")->SetHint("Close the program");
    main->MainMenu1->OnItemSelect(item("Exit1"));
    EXPECT_TRUE(HW->Visible());
    EXPECT_EQ(HW->Caption(), "Close the program");
    main->MainMenu1->OnItemSelect(item("SchoolBar1"));
    EXPECT_FALSE(HW->Visible());
    main->MainMenu1->OnItemSelect(item("Exit1"));
    main->MainMenu1->OnItemSelect(nullptr);
    EXPECT_FALSE(HW->Visible());
}

// The desktop's events reach the main window as its messages; without a bus the source stays silent.
TEST_F(MainTest, SystemEventsBecomeMainWindowMessages) {
    MakeMain();
    ShowMain();
    TSystemEvents events;
    ConnectSystemEvents(events, main);
    SetAPLO(SaveBeforeScreenSaver, true);
    Calls().clear();
    events.OnScreenSaver();
    ProcessPendingEvents();
    EXPECT_TRUE(Called("ReopenDiary")) << "the screen saver logs off";
    Calls().clear();
    events.OnSuspend();
    ProcessPendingEvents();
    EXPECT_TRUE(Called("ReopenDiary")) << "sleeping logs off";
    // Unknown battery: no warning.
    SetAPLO(NotifyBattery, true);
    events.OnPowerStatusChange();
    ProcessPendingEvents();
    EXPECT_FALSE(BoxShown("Battery power is low"));
    ReadPowerStatus = nullptr;
}
