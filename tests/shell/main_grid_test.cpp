// The diary grid's events as the main window answers them, and the command pupil: which pupil a command
// acts on by where it was given.

#include "menu_fixture.h"

#include "face/fcedit.h"
#include "foundation/fn_canvas.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"

namespace {

// The profile opened by the last "&Pupil's Profile", or "" when none opened.
AnsiString ProfileOpened() {
    for (auto it = Calls().rbegin(); it != Calls().rend(); ++it)
        if (it->rfind("ShowPupilProfile ", 0) == 0) return it->substr(17);
    return "";
}

} // namespace

// ------------------------------------------------------------------------------------ command pupil

TEST_F(MenuTest, CommandPupilOfTheMainMenuFollowsTheBookingRule) {
    MakeMain();
    struct TCase {
        const char* what;
        int pupilsInCell; // -1: no cell
        int listPage;     // -1: no list window
        bool pupilBar;
        bool pickOk;
        bool noPupils;
        AnsiString expected; // "key page", or "" for no profile
    } cases[] = {
        {"selected cell with pupils", 2, 2, true, true, false, "p2 0"},
        {"list window on Pupils", 0, 2, true, true, false, "list-pupil 0"},
        {"list window on Pupil's Lessons", -1, 3, true, true, false, "list-pupil 0"},
        {"list window on Instructors, bar shown", 0, 0, true, true, false, "bar-pupil 0"},
        {"list window on Instructor's Lessons, bar hidden", 0, 1, false, true, false, "picked-pupil 0"},
        {"no list window, bar hidden", -1, -1, false, true, false, "picked-pupil 0"},
        {"picker cancelled", -1, -1, false, false, false, ""},
        {"no pupils at all", 2, 2, true, true, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        grid.selected = nullptr;
        if (c.pupilsInCell >= 0) Select(c.pupilsInCell ? MakeLesson("L1", c.pupilsInCell) : nullptr);
        delete mpeople.list;
        mpeople.list = nullptr;
        if (c.listPage >= 0) OpenList(c.listPage);
        if (main->PupBar->Visible() != c.pupilBar) main->View_ShowPupBar1Click(nullptr);
        mpeople.pickOk = c.pickOk;
        msesn.pupEmpty = c.noPupils;
        Choose("Pup_Edit1");
        EXPECT_EQ(ProfileOpened(), c.expected);
        EXPECT_EQ(Called("InsertNewPupil"), c.noPupils);
        EXPECT_EQ(BoxShown("Pupils list is empty"), c.noPupils);
        ClearTestAnswers();
        AnswerBoxes(IDOK, 5);
    }
}

TEST_F(MenuTest, CommandPupilFollowsTheSender) {
    MakeMain();
    Select(MakeLesson("L1", 3));
    OpenList(2);
    TControl* listControl = new TPanel(mpeople.list);
    dynamic_cast<TPanel*>(listControl)->SetParent(mpeople.list);

    // The pupil icon and the tool button: the pupil bar's pupil (the icon on the profile's page 2).
    main->Pup_Edit1Click(main->FindComponent("PupIcon"));
    EXPECT_EQ(ProfileOpened(), "bar-pupil 2");
    dynamic_cast<TControl*>(main->FindComponent("ToolEditPup"))->OnClick(main->FindComponent("ToolEditPup"));
    EXPECT_EQ(ProfileOpened(), "bar-pupil 0");

    // A sender that is no menu item: nothing.
    Calls().clear();
    main->Pup_Edit1Click(main->SBar);
    EXPECT_EQ(ProfileOpened(), "");

    // An item of the lesson popup: the selected cell's member, not the bar's pupil.
    auto* copy = new TfcMenuItem(main->LessonPopup);
    main->LessonPopup->Items()->Add(copy);
    CopyMenuItem(copy, Item("Pup_Edit1"));
    copy->Click();
    EXPECT_EQ(ProfileOpened(), "p3 0");
    main->LessonPopup->Items()->Remove(copy);
    delete copy;

    // Popups dropped from controls: the pupil bar's controls, the list window's, any other, none.
    struct TCase {
        const char* what;
        TComponent* from;
        AnsiString expected;
    } cases[] = {
        {"pupil drop button", main->FindComponent("BUTTON_PupDrop"), "bar-pupil 0"},
        {"pupil field", main->PupCombo, "bar-pupil 0"},
        {"the list window", listControl, "list-pupil 0"},
        {"another control", main->SBar, ""},
        {"no control", nullptr, "p3 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        std::unique_ptr<TPopupMenu> popup(main->MainMenu1->CreatePopupDrop("pup3", paLeft));
        popup->SetPopupComponent(c.from);
        TMenuItem* item = popup->Items()->Find("Pupil's Profile");
        ASSERT_NE(item, nullptr);
        item->Click();
        EXPECT_EQ(ProfileOpened(), c.expected);
    }
}

TEST_F(MenuTest, QuickTestAndDurationsOfTheGrid) {
    MakeMain();
    AnsiString key, name;
    grid.events->OnQuickTest(key, name);
    EXPECT_EQ(key, "bar-pupil");
    EXPECT_EQ(name, "Name-bar-pupil");
    msesn.pupEmpty = true;
    grid.events->OnQuickTest(key, name);
    EXPECT_EQ(key, "");
    EXPECT_EQ(name, "");
    int first = 0, second = 0;
    grid.events->OnGetLsnDuration(first, second);
    EXPECT_EQ(first, 60);
    EXPECT_EQ(second, 90);
}

// ----------------------------------------------------------------------------------- booking road

TEST_F(MenuTest, NewBookingRoad) {
    MakeMain();
    ASSERT_NE(grid.events, nullptr);
    TBooking b;
    b.LsnDate = EncodeDate(2024, 6, 5);
    b.LsnTime = 600;
    b.Dura = 60;

    // A closed diary books nothing.
    mdm.open = false;
    EXPECT_EQ(grid.events->OnBookNew(b), 0);
    EXPECT_TRUE(BoxShown("The diary is closed, please go to File menu and click Open"));
    EXPECT_FALSE(Called("BookLesson bar-pupil 600 60"));
    mdm.open = true;

    // A lesson without a pupil opens the block booking with the command pupil, also an empty one.
    Select(nullptr);
    Calls().clear();
    EXPECT_EQ(grid.events->OnBookNew(b), 0);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"BookLessonBlock [bar-pupil] 600 2024-06-05"}));
    main->View_ShowPupBar1Click(nullptr);
    mpeople.pickOk = false;
    Calls().clear();
    EXPECT_EQ(grid.events->OnBookNew(b), 0);
    EXPECT_TRUE(Called("BookLessonBlock [] 600 2024-06-05"));

    // A lesson with a pupil goes to the booking operation, whose result is passed on.
    b.PupSID = "p7";
    mdm.bookResult = 42;
    EXPECT_EQ(grid.events->OnBookNew(b), 42);
    EXPECT_EQ(mdm.booked.LsnTime, 600);
    EXPECT_EQ(mdm.booked.Dura, 60);

    // A test at 10:00 takes the slot around it with the default test duration: 09:00 for two hours;
    // without a pupil the command pupil takes it.
    struct TCase {
        int test;
        int start;
    } tests[] = {{600, 540}, {30, 0}, {1437, 1375}};
    main->View_ShowPupBar1Click(nullptr);
    for (const TCase& t : tests) {
        SCOPED_TRACE(t.test);
        TBooking test;
        test.LsnDate = b.LsnDate;
        test.LsnTime = 600;
        test.Dura = 60;
        test.TestTime = Word(t.test);
        test.TestCentre = "Acton";
        grid.events->OnBookNew(test);
        EXPECT_EQ(mdm.booked.PupSID, "bar-pupil");
        EXPECT_EQ(mdm.booked.LsnTime, t.start);
        EXPECT_EQ(mdm.booked.Dura, 120);
        EXPECT_LE(mdm.booked.LsnTime, t.test);
        EXPECT_EQ(mdm.booked.LsnTime % 5, 0);
    }
}

TEST_F(MenuTest, EditingALessonNeedsInstructorsAndPupils) {
    MakeMain();
    struct TCase {
        const char* what;
        bool ovuEmpty, pupEmpty;
        bool dbl, picked;
        std::vector<AnsiString> calls;
    } cases[] = {
        {"no instructors", true, false, false, false, {"InsertNewOvu"}},
        {"no pupils", false, true, false, false, {"InsertNewPupil"}},
        {"a lesson", false, false, false, false, {"LocateSID 2 L1", "EditBooking"}},
        {"a double booking, member picked", false, false, true, true, {"PickDouble", "LocateSID 2 L2", "EditBooking"}},
        {"a double booking, nothing picked", false, false, true, false, {"PickDouble"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        msesn.ovuEmpty = c.ovuEmpty;
        msesn.pupEmpty = c.pupEmpty;
        TCell* cell = Select(MakeLesson("L1", 1));
        if (c.dbl) {
            cell->Double = {cell->Lesson, MakeLesson("L2", 1)};
            cell->Picked = c.picked ? cell->Double[1] : nullptr;
        }
        ClearTestAnswers();
        AnswerBoxes(IDOK, 2);
        Calls().clear();
        grid.events->OnEditLesson(cell);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(BoxShown("Instructors list is empty"), c.ovuEmpty);
        EXPECT_EQ(BoxShown("Pupils list is empty"), c.pupEmpty);
    }
}

TEST_F(MenuTest, PassThroughEventsAnswerWithTheOperations) {
    MakeMain();
    Calls().clear();
    TDiaryEvents& e = *grid.events;
    TBooking b;
    b.PupSID = "p4";
    EXPECT_EQ(e.OnDeleteLesson("L1"), 11);
    EXPECT_EQ(e.OnMoveLesson("L1", nullptr), 12);
    EXPECT_EQ(e.OnAddPupToGroup("L1", b), 13);
    EXPECT_TRUE(e.OnShowOverlap("a", "b", "c", "d", "e"));
    grid.dropChoice = 2;
    EXPECT_EQ(e.OnPupilDragOpt(), 2);
    EXPECT_EQ(e.OnEditCellFormat(nullptr), 7);
    EXPECT_EQ(e.CreateSeriesBookingForm(main), "FSeriesBooking");
    TStringList errors;
    errors.Add("one");
    e.OnErrors(&errors);
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"DeleteLesson L1 1", "MoveLesson L1 0", "AddPupilToLesson L1 p4",
                                                "AskAcceptOverlap a e", "EditCellFormats", "ShowDiaryErrors 1"}));
    // The strings popups: the chosen index.
    TStringList items;
    items.SetText("Acton\r\nBarnet\r\n");
    AnswerNextPopup("Barnet");
    EXPECT_EQ(e.PopupRequest(&items, 0), 1);
    // The quick-test popup: each centre opens its times; the time chosen comes back with the pupil's key.
    TStringList acton;
    acton.SetText("09:30\r\n11:00\r\n");
    items.SetObjects(0, &acton);
    std::vector<AnsiString> chosen;
    auto note = [&](TMenuItem* item, const AnsiString& key) {
        chosen.push_back(item->Parent()->Caption() + " " + item->Caption() + " " + key);
    };
    AnswerNextPopupWith([](TPopupMenu* menu) { return menu->Items()->Items(0)->Items(1); });
    e.PopupQuickTest(&items, nullptr, note, "P1");
    AnswerNextPopup("");
    e.PopupQuickTest(&items, nullptr, note, "P1");
    EXPECT_EQ(chosen, std::vector<AnsiString>{"Acton 11:00 P1"});
}

TEST_F(MenuTest, WeekLoadFillsTheTotalsAndTheCache) {
    MakeMain();
    Calls().clear();
    grid.totals = TWeekTotals{6, 7 * 60 + 30, Currency(245), 2, 1, 3};
    grid.events->BeforeLoadWeek();
    TLesson* l = MakeLesson("L5", 1);
    grid.events->OnGetLesson(l, true, false, true);
    grid.events->AfterLoadWeek();
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ClearCache", "GetLesson L5 101"}));
    EXPECT_EQ(main->SBar->Panels(3)->Text(), "6");
    EXPECT_EQ(main->SBar->Panels(5)->Text(), "07:30");
    EXPECT_EQ(main->SBar->Panels(7)->Text(), "\xA3" "245.00");
    EXPECT_EQ(main->SBar->Panels(9)->Text(), "2");
    EXPECT_EQ(main->SBar->Panels(11)->Text(), "1/3");
    // No diary: no cache to clear; with the pupil card open the load refreshes it.
    mdm.open = false;
    mpeople.cards[1] = true;
    Calls().clear();
    grid.events->BeforeLoadWeek();
    grid.events->AfterLoadWeek();
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"ShowCell", "FocusGrid"}));
}

TEST_F(MenuTest, CardsFollowTheGrid) {
    MakeMain();
    // The selected cell decides "&Delete booking"; the open pupil card follows it.
    TCell* empty = Select(nullptr);
    grid.events->OnCellChange(empty);
    EXPECT_FALSE(Item("DeleteLesson1")->Enabled());
    TCell* booked = Select(MakeLesson("L1", 1));
    mpeople.cards[1] = true;
    grid.events->OnCellChange(booked);
    EXPECT_TRUE(Item("DeleteLesson1")->Enabled());
    EXPECT_TRUE(Called("ShowCell"));

    // A drop on a double booking closes the open card, marks it and brings it back after the drop.
    TDblBookDrop drop;
    Calls().clear();
    grid.events->BeforeDropDblBook(booked, drop);
    EXPECT_TRUE(drop.CardWasOpen);
    EXPECT_FALSE(mpeople.cards[1]);
    EXPECT_TRUE(Called("NewAvatarBase 128"));
    grid.events->AfterDropDblBook(booked, &drop);
    EXPECT_TRUE(mpeople.cards[1]);
    EXPECT_TRUE(Called("FocusGrid"));
    // A drop without an open card leaves it closed; no drop record shows it.
    mpeople.cards[1] = false;
    TDblBookDrop quiet;
    grid.events->BeforeDropDblBook(booked, quiet);
    grid.events->AfterDropDblBook(booked, &quiet);
    EXPECT_FALSE(mpeople.cards[1]);
    grid.events->AfterDropDblBook(booked, nullptr);
    EXPECT_TRUE(mpeople.cards[1]);

    // The instructor card follows a change of instructor only while it shows.
    Calls().clear();
    grid.events->AfterOvuChanged();
    EXPECT_TRUE(Calls().empty());
    mpeople.cards[0] = true;
    grid.events->AfterOvuChanged();
    EXPECT_TRUE(Called("ShowCard 0 7"));
}

TEST_F(MenuTest, DayHeaderEvents) {
    MakeMain();
    const TDateTime monday = EncodeDate(2024, 6, 3);
    msesn.memos = {monday + 1, monday + 6};
    bool marks[7];
    grid.events->OnUpdateMemoMarks(monday, marks);
    EXPECT_EQ(std::vector<bool>(marks, marks + 7), (std::vector<bool>{false, true, false, false, false, false, true}));
    grid.events->OnDateClick(monday);
    EXPECT_TRUE(Called("EditMemos 0 2024-06-03"));
    mdm.open = false;
    Calls().clear();
    grid.events->OnDateClick(monday);
    EXPECT_TRUE(Calls().empty());
    // The alarm mark receives the waiting updates.
    mdm.open = true;
    grid.events->OnAlarmClick();
    EXPECT_TRUE(Called("ShowWanup 0 2"));
}

// The bar fields: the right button drops the field's commands under it (an empty popup given to the
// field, as the data module gives it, keeps only the edit's own menu away); a double click picks.
TEST_F(MenuTest, BarFieldsDropTheirCommandsAndPickOnADoubleClick) {
    MakeMain();
    TPopupMenu noEditMenu(main);
    struct TCase {
        TfcEditEllipsis* field;
        const char* expectedItem;
        const char* unexpectedItem;
        const char* picked;
    };
    for (const TCase& c : {TCase{main->OvuCombo, "Instructor's Profile", "Pupil's Profile", "PickOvuID"},
                           TCase{main->PupCombo, "Pupil's Profile", "Instructor's Profile", "PickPupilSID"}}) {
        SCOPED_TRACE(c.field->Name());
        c.field->SetPopupMenu(&noEditMenu);
        TPopupMenu* dropped = nullptr;
        bool hasExpected = false, hasUnexpected = false;
        AnswerNextPopupWith([&](TPopupMenu* popup) -> TMenuItem* {
            dropped = popup;
            hasExpected = popup->Items()->Find(c.expectedItem) != nullptr;
            hasUnexpected = popup->Items()->Find(c.unexpectedItem) != nullptr;
            EXPECT_EQ(popup->PopupComponent(), c.field);
            return nullptr;
        });
        SimulateClick(c.field, 10, 8, mbRight);
        ProcessPendingEvents();
        EXPECT_NE(dropped, nullptr) << "no menu under the field";
        EXPECT_TRUE(hasExpected);
        EXPECT_FALSE(hasUnexpected);

        // A double click picks while a diary is open, and not without one.
        for (bool open : {true, false}) {
            mdm.open = open;
            Calls().clear();
            SimulateDblClick(c.field, 10, 8);
            ProcessPendingEvents();
            EXPECT_EQ(std::any_of(Calls().begin(), Calls().end(),
                                  [&](const AnsiString& call) { return call.rfind(c.picked, 0) == 0; }),
                      open);
        }
        mdm.open = true;
        c.field->SetPopupMenu(nullptr);
    }
}

// ------------------------------------------------------------------------------------ lesson popup

TEST_F(MenuTest, LessonPopupListsFivePupilsAndTheLessonCommands) {
    MakeMain();
    TLesson* six = MakeLesson("L6", 6);
    Select(six);
    std::vector<AnsiString> shown;
    int copied = 0;
    AnswerNextPopupWith([&](TPopupMenu* popup) -> TMenuItem* {
        EXPECT_EQ(PopupDropped, popup);
        EXPECT_EQ(popup->PopupComponent(), main->Diary);
        TMenuItem* root = popup->Items();
        EXPECT_EQ(root->Items(0)->Caption(), "Lesson L6\t5");
        for (int i = 1; i <= 5; ++i)
            if (root->Items(i)->Visible()) shown.push_back(root->Items(i)->Caption());
        copied = root->Count() - 6;
        EXPECT_NE(root->Find("Pupil's Profile"), nullptr) << "a lsn2 item";
        EXPECT_NE(root->Find("Edit selected booking"), nullptr) << "a lsn1 item";
        return root->Items(3);
    });
    main->DiaryWantLessonPopup(TPoint{100, 100}, six);
    EXPECT_EQ(shown, (std::vector<AnsiString>{"Info p1\t1", "Info p2\t1", "Info p3\t1", "Info p4\t1", "Info p5\t1"}));
    EXPECT_GT(copied, 5);
    EXPECT_TRUE(Called("ShowPupilProfile p3 0"));
    EXPECT_EQ(main->LessonPopup->Items()->Count(), 6) << "the copies are gone";
    EXPECT_EQ(PopupDropped, nullptr);

    // A DNB booking: "DNB" items that open the lesson editor.
    TLesson* dnb = MakeLesson("D1", 2, lkDNB);
    Select(dnb);
    Calls().clear();
    AnswerNextPopupWith([](TPopupMenu* popup) -> TMenuItem* {
        EXPECT_EQ(popup->Items()->Items(1)->Caption(), "DNB");
        EXPECT_EQ(popup->Items()->Items(2)->Caption(), "DNB");
        EXPECT_FALSE(popup->Items()->Items(3)->Visible());
        return popup->Items()->Items(2);
    });
    main->DiaryWantLessonPopup(TPoint{100, 100}, dnb);
    EXPECT_TRUE(Called("LocateSID 2 D1"));
    EXPECT_TRUE(Called("EditBooking"));
    EXPECT_FALSE(Called("ShowPupilProfile D1 0"));

    // A double booking whose member is not chosen yet: the hint, no pupil items.
    AnswerNextPopupWith([](TPopupMenu* popup) -> TMenuItem* {
        EXPECT_EQ(popup->Items()->Items(0)->Caption(),
                  "The double bookings selection will appear\rafter an item below is selected");
        for (int i = 1; i <= 5; ++i) EXPECT_FALSE(popup->Items()->Items(i)->Visible());
        return nullptr;
    });
    main->DiaryWantLessonPopup(TPoint{100, 100}, nullptr);
}

TEST_F(MenuTest, LessonPopupLinesMeasureAsTabulatedText) {
    MakeMain();
    TBitmap b(8, 8);
    int w = 0, h = 0;
    main->PopLsnInfo1->SetCaption("Start\t10:00\rPupil\tAnn Lee");
    // With a booking selected: the tabulated text plus 28 by 8.
    Select(MakeLesson("L1", 1));
    main->PopLsnInfo1->MeasureItem(b.Canvas(), w, h);
    TRect r{0, 0, 0, 0};
    b.Canvas()->Font()->Assign(*THEME->MenuInfo->Font());
    CalcTabula(*b.Canvas(), r, main->PopLsnInfo1->Caption(), 2);
    EXPECT_EQ(w, r.Right + 28);
    EXPECT_EQ(h, r.Bottom + 8);
    // Without one: the themed menu line.
    Select(nullptr);
    int w2 = 0, h2 = 0;
    main->PopLsnInfo1->MeasureItem(b.Canvas(), w2, h2);
    EXPECT_LT(h2, h);
}

TEST_F(MenuTest, EmptyCellPopupDropsTheEmptyCellCommands) {
    MakeMain();
    std::vector<AnsiString> captions;
    AnswerNextPopupWith([&](TPopupMenu* popup) -> TMenuItem* {
        for (int i = 0; i < popup->Items()->Count(); ++i) captions.push_back(popup->Items()->Items(i)->Caption());
        return popup->Items()->Find("New booking (empty time slot)");
    });
    grid.events->OnWantEmptyCellPopup(TPoint{10, 10});
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Find available instructor"), captions.end());
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Go to Today"), captions.end());
    EXPECT_NE(std::find(captions.begin(), captions.end(), "DNB (Do Not Book)"), captions.end());
    EXPECT_TRUE(Called("OpenCell"));
}
