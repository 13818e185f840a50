// The rules that enable, tick and move the main menu's items when a menu opens hold as well for their
// keys pressed without opening any menu: a "db" item's key does nothing while no diary is open and works
// as soon as one is, whatever state the menus were last left in; Ctrl+Enter belongs to New or Edit by the
// selected cell; the hidden "&Save" answers Ctrl+S.

#include "menu_fixture.h"

#include "foundation/fn_settings.h"

namespace {

void CollectKeyed(TMenuItem* item, std::vector<TfcMenuItem*>& into) {
    for (int i = 0; i < item->Count(); ++i) {
        auto* sub = dynamic_cast<TfcMenuItem*>(item->Items(i));
        if (!sub) continue;
        if (sub->ShortCut() != 0 && sub->Count() == 0) into.push_back(sub);
        CollectKeyed(sub, into);
    }
}

// Opens every menu of the bar and every sub-menu in it, as a user looking through them all.
void OpenEveryMenu(TMenuItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (sub->Count() == 0) continue;
        if (sub->OnClick) sub->OnClick(sub);
        OpenEveryMenu(sub);
    }
}

// Presses the item's key in the main window and answers whether its command ran.
bool PressRuns(TFMain* main, TMenuItem* item, TShortCut sc) {
    int runs = 0;
    const TNotifyEvent click = item->OnClick;
    item->OnClick = [&runs](TObject*) { ++runs; };
    TShiftState shift = 0;
    if (sc & scShift) shift |= ssShift;
    if (sc & scCtrl) shift |= ssCtrl;
    if (sc & scAlt) shift |= ssAlt;
    SimulateKey(main, Word(sc & 0xFF), shift);
    item->OnClick = click;
    return runs == 1;
}

} // namespace

TEST_F(MenuTest, DiaryItemKeysFollowTheDiaryWithoutAMenuOpened) {
    MakeMain();
    ShowMain();
    // The grid has no use for the keys, so that each reaches the menu.
    grid.keysTaken = false;
    Select(MakeLesson("L1", 1));
    std::vector<TfcMenuItem*> items;
    CollectKeyed(main->MainMenu1->Items(), items);
    std::vector<std::pair<TfcMenuItem*, TShortCut>> dbItems;
    for (TfcMenuItem* item : items)
        if (item->HasKeyword("db")) dbItems.push_back({item, item->ShortCut()});
    ASSERT_GT(dbItems.size(), 40u);

    // The menus looked through while the diary was open, then the diary closed: no key of a diary item
    // runs its command.
    mdm.open = true;
    OpenEveryMenu(main->MainMenu1->Items());
    mdm.open = false;
    for (auto [item, sc] : dbItems) {
        SCOPED_TRACE(std::string(item->Name()) + " " + std::string(ShortCutToText(sc)));
        EXPECT_FALSE(PressRuns(main, item, sc));
    }

    // The menus looked through while no diary was open, then a diary opened: the keys work at once.
    OpenEveryMenu(main->MainMenu1->Items());
    mdm.open = true;
    int ran = 0;
    for (auto [item, sc] : dbItems) {
        SCOPED_TRACE(std::string(item->Name()) + " " + std::string(ShortCutToText(sc)));
        // A key held by two items belongs to the first; Ctrl+Enter to the one that fits the cell.
        if (main->MainMenu1->FindItem(sc) != item) continue;
        if (PressRuns(main, item, sc)) ++ran;
    }
    EXPECT_GT(ran, 40);
}

TEST_F(MenuTest, BookingKeysFollowTheSelectedCellWithoutAMenuOpened) {
    MakeMain();
    ShowMain();
    mdm.open = true;
    grid.keysTaken = false;
    TMenuItem* newLesson = Item("NewLesson1");
    TMenuItem* editLesson = Item("EditLesson1");
    const TShortCut ctrlEnter = ShortCut(VK_RETURN, ssCtrl);
    struct Case {
        const char* what;
        bool menuOnBooked; // the Bookings menu was last opened on a booked cell
        bool booked;       // the cell selected when the key is pressed
    };
    const Case cases[] = {
        {"menu on a booking, key on an empty cell", true, false},
        {"menu on an empty cell, key on a booking", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.menuOnBooked ? MakeLesson("M", 1) : nullptr);
        main->TOPMENU_BookingClick(nullptr);
        TLesson* lesson = c.booked ? MakeLesson("K", 1) : nullptr;
        Select(lesson);
        // Ctrl+Enter is New on an empty cell and Edit on a booking.
        int runsNew = 0, runsEdit = 0;
        const TNotifyEvent clickNew = newLesson->OnClick, clickEdit = editLesson->OnClick;
        newLesson->OnClick = [&runsNew](TObject*) { ++runsNew; };
        editLesson->OnClick = [&runsEdit](TObject*) { ++runsEdit; };
        SimulateKey(main, VK_RETURN, ssCtrl);
        newLesson->OnClick = clickNew;
        editLesson->OnClick = clickEdit;
        EXPECT_EQ(runsNew, c.booked ? 0 : 1);
        EXPECT_EQ(runsEdit, c.booked ? 1 : 0);
        EXPECT_EQ(main->MainMenu1->FindItem(ctrlEnter), c.booked ? editLesson : newLesson);
        // Ctrl+Del deletes only a booking.
        Calls().clear();
        SimulateKey(main, VK_DELETE, ssCtrl);
        EXPECT_EQ(Called("DeleteSelectedLesson"), c.booked);
    }
    // Ctrl+C does not cancel a DNB.
    Select(MakeLesson("A", 1));
    main->TOPMENU_BookingClick(nullptr);
    Select(MakeLesson("D", 1, lkDNB));
    Calls().clear();
    SimulateKey(main, 'C', ssCtrl);
    EXPECT_FALSE(Called("ToggleCancelled D"));
}

TEST_F(MenuTest, CtrlSReopensTheDiaryThoughSaveIsNeverShown) {
    MakeMain();
    ShowMain();
    mdm.open = true;
    grid.keysTaken = false;
    ASSERT_FALSE(Item("Db_Save1")->Visible());
    Calls().clear();
    SimulateKey(main, 'S', ssCtrl);
    EXPECT_TRUE(Called("ReopenDiary"));
    // Not without a diary.
    mdm.open = false;
    Calls().clear();
    SimulateKey(main, 'S', ssCtrl);
    EXPECT_FALSE(Called("ReopenDiary"));
}

// The tool buttons, the day header's alarm mark and the close's synchronise question run the Network
// commands themselves, whatever the Network menu showed when it was last opened.
TEST_F(MenuTest, ToolButtonsAlarmAndCloseSendWhateverTheMenuLastShowed) {
    MakeMain();
    ShowMain();
    mdm.open = false;
    OpenEveryMenu(main->MainMenu1->Items());
    mdm.open = true;
    main->UpdateToolButtons();
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* call;
    };
    const Case cases[] = {
        {"Receive Updates button", [&] { dynamic_cast<TControl*>(main->FindComponent("ToolReceiveUpdates"))->Click(); },
         "ShowWanup 0 2"},
        {"Send Updates button", [&] { dynamic_cast<TControl*>(main->FindComponent("ToolSendUpdates"))->Click(); },
         "ShowWanup 3 2"},
        {"alarm mark", [&] { grid.events->OnAlarmClick(); }, "ShowWanup 0 2"},
        {"yes to the synchronise question",
         [&] {
             SetINOP(OnExitOutbox, true);
             mnet.unsent = true;
             ClearTestAnswers();
             AnswerNextMessageBox(IDYES);
             bool canClose = true;
             main->FormCloseQuery(main, canClose);
             EXPECT_FALSE(canClose);
         },
         "ShowWanup 3 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        c.run();
        EXPECT_EQ(Calls(), std::vector<AnsiString>{c.call});
    }
}
