// The filtered lists window on a real diary: its four pages with their columns and locator texts, the
// main window's list commands, the diary's drag requests, the card button, and a pupil's lesson row whose
// lesson is missing: restored, refused without rights, a failed post leaving the diary where it was.

#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "people/people_fixture.h"
#include "people/imageman.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "people/thelist.h"
#include "shell/cc_users.h"
#include "shell/diary_seam.h"
#include "shell/dlg_period.h"

namespace people_test {
namespace {

class TheList : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        Amy = OpenDiaryWithBob();
        Lesson = AddLesson(EncodeDate(2025, 3, 13), 600, 90, Amy);
        Boxes.Shown.clear();
        DbUsers = new TDbUsers();
    }
    void TearDown() override {
        if (TFTheList* list = FindTheList()) delete list;
        delete DbUsers;
        DbUsers = nullptr;
        TPeopleTest::TearDown();
    }
    static intptr_t Command(TFTheList* list, int command) {
        return SendMessage(list->Handle(), UM_MAINREQUEST, command, 0);
    }
    // The list window on the pupil's lesson rows, Amy's row current.
    TFTheList* OnAmysLesson() {
        TFTheList* list = ShowTheList(2);
        EXPECT_TRUE(DMF->PupList->LocateSID(Amy));
        list->Folio1->MovePages(3);
        EXPECT_FALSE(DMF->PupilLessonList->DataSet()->IsEmpty());
        return list;
    }
    // Deletes the Lessons row only, as a lost lesson leaves its pupil row behind.
    void LoseTheLesson() {
        std::unique_ptr<TDataSet> lessons(Dat::CloneTable(TbLsn->DataSet()));
        lessons->Open();
        ASSERT_TRUE(lessons->Locate("SID", Variant(Lesson), TLocateOptions()));
        lessons->Delete();
        lessons->Close();
        TbLsn->Refresh();
        ASSERT_FALSE(TbLsn->LocateSID(Lesson));
    }
    AnsiString Amy, Lesson;
};

// A double click on a pupil's row opens the pupil's profile once: closing it leaves the list, with no
// second profile coming up.
TEST_F(TheList, ADoubleClickedPupilOpensOneProfile) {
    TFTheList* list = ShowTheList(2);
    ProcessPendingEvents();
    ASSERT_TRUE(DMF->PupList->LocateSID(Amy));
    std::vector<AnsiString> profiles;
    auto saved = list->Grid->OnDblClick;
    int clicks = 0;
    list->Grid->OnDblClick = [&](TObject* s) {
        ++clicks;
        saved(s);
    };
    // Each profile is recorded and closed; a second one would be answered too, so that it is counted.
    const std::function<void(TCustomForm*)> close = [&](TCustomForm* form) {
        profiles.push_back(form->Name());
        if (profiles.size() < 2) AnswerNextModal(close);
        form->SetModalResult(mrCancel);
    };
    AnswerNextModal(close);
    const TRect cell = list->Grid->CellRect(list->Grid->DataToRawColumn(0), list->Grid->Row());
    SimulateDblClick(list->Grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    ProcessPendingEvents();
    ClearTestAnswers();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(profiles, std::vector<AnsiString>{"FProfilePup"});
}

TEST_F(TheList, ThePagesShowTheirColumnsAndLocatorTexts) {
    TFTheList* list = ShowTheList(2);
    ASSERT_EQ(list, FindTheList());
    EXPECT_EQ(list->Caption(), "Filter List");
    EXPECT_EQ(list->Folio1->PageNumber(), 2);
    EXPECT_EQ(list->PageSetUps, 1);
    // Selecting the page shown runs nothing.
    ShowTheList(2);
    EXPECT_EQ(list->PageSetUps, 1);
    ASSERT_TRUE(DMF->PupList->LocateSID(Amy));
    list->Folio1->MovePages(0);
    ASSERT_TRUE(DMF->OvuList->LocateOvuID(7));
    struct {
        int page;
        const char* field0;
        const char* title0;
        const char* field1;
        const char* title1;
        const char* locator;
        bool caret;
    } cases[] = {
        {0, "Name1;Name2", "Instructors", "TelM;", "Mobile", "Search", true},
        {1, "LsnDate;", "Date", "LsnTime;LsnKind", "Time", "All lessons of Bob Baker", false},
        {2, "Name1;Name2", "Pupils", "TelM;", "Mobile", "Search", true},
        {3, "LsnDate;", "Date", "LsnTime;Charge", "Time/Fee", "All lessons of Amy Pond", false},
    };
    for (const auto& c : cases) {
        list->Folio1->MovePages(c.page);
        ASSERT_EQ(list->Folio1->PageNumber(), c.page);
        EXPECT_EQ(Command(list, 8), c.page);
        const TGdbColumns& columns = *list->Grid->Columns();
        EXPECT_EQ(columns[0]->FieldName(), c.field0) << c.page;
        EXPECT_EQ(columns[0]->Title()->Caption(), c.title0) << c.page;
        EXPECT_EQ(columns[1]->FieldName(), c.field1) << c.page;
        EXPECT_EQ(columns[1]->Title()->Caption(), c.title1) << c.page;
        EXPECT_EQ(list->Locator->EmptyTextLabel(), c.locator) << c.page;
        EXPECT_EQ(list->Locator->Caret() != cNoCaret, c.caret) << c.page;
        EXPECT_EQ(list->bMenu->Caption(), c.page < 2 ? "OVU" : "Pupil") << c.page;
        Shoot(list, "people-list-page" + std::to_string(c.page));
    }
    // The lesson page lists Bob's lesson.
    list->Folio1->MovePages(1);
    EXPECT_EQ(DMF->LessonList->DataSet()->RecordCount(), 1);
    // The list's instructor and the name order on command.
    EXPECT_EQ(Command(list, 1), 7);
    DM->SetNameOrder(1);
    list->Folio1->MovePages(2);
    Command(list, 7);
    EXPECT_EQ((*list->Grid->Columns())[0]->FieldName(), "Name2;Name1");
    DM->SetNameOrder(0);
    // The filter commands select their pages (their filter file dialog cancelled).
    for (auto [command, page] : {std::pair{4, 0}, std::pair{6, 1}, std::pair{5, 2}}) {
        AnswerNextDialog([](TCommonDialog*) { return false; });
        Command(list, command);
        ClearTestAnswers();
        EXPECT_EQ(list->Folio1->PageNumber(), page) << command;
    }
    // Closing frees the window.
    list->Close();
    ProcessPendingEvents();
    EXPECT_EQ(FindTheList(), nullptr);
}

TEST_F(TheList, TheDiaryTakesTheListsPupilAndTheCardFollowsIt) {
    TFTheList* list = ShowTheList(2);
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    DMF->RefreshPupList();
    ASSERT_TRUE(DMF->PupList->LocateSID(ben));
    EXPECT_EQ(SendMessage(list->Handle(), UM_DIARYDRAG, 1, 0), 1) << "a drop on a cell is accepted";
    TBooking booking;
    booking.Clear();
    SendMessage(list->Handle(), UM_DIARYDRAG, 2, LPARAM(&booking));
    EXPECT_EQ(booking.PupSID, ben);

    // The card button shows the list's pupil, not the diary's current one.
    People->Requests.clear();
    list->bAvatar->Click();
    EXPECT_EQ(People->Requests, std::vector<int>({50}));
    EXPECT_TRUE(PeopleNeighbour().CardVisible(1));
    list->Folio1->MovePages(0);
    ASSERT_TRUE(DMF->OvuList->LocateOvuID(7));
    list->bAvatar->Click();
    EXPECT_EQ(People->Requests, std::vector<int>({50, 40}));
    EXPECT_TRUE(PeopleNeighbour().CardVisible(0));
}

TEST_F(TheList, AMissingLessonIsRestoredFromItsPupilRowWithRights) {
    LoseTheLesson();
    TFTheList* list = OnAmysLesson();
    // Without edit rights nothing is written and the diary stays.
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    const TDateTime shown = Main->Grid->GetDate();
    list->GridDblClick(list->Grid);
    EXPECT_TRUE(Boxes.Has("Access Denied"));
    EXPECT_FALSE(TbLsn->LocateSID(Lesson));
    EXPECT_EQ(Main->Grid->GetDate(), shown);
    DbUsers->FreeAccess = true;
    DbUsers->CurrentLevel = ulAdmin;

    // A post the table refuses leaves the diary where it was and writes nothing.
    TDataSet* lessons = TbLsn->DataSet();
    auto chained = lessons->BeforePost;
    lessons->BeforePost = [](TDataSet*) { throw Exception("disk full"); };
    list->GridDblClick(list->Grid);
    lessons->BeforePost = chained;
    EXPECT_FALSE(TbLsn->LocateSID(Lesson));
    EXPECT_EQ(Main->Grid->GetDate(), shown);
    EXPECT_EQ(lessons->State(), dsBrowse) << "the refused row is not left pending";

    // With rights and a working table the lesson comes back from the row's copy and the diary shows it.
    list->GridDblClick(list->Grid);
    ASSERT_TRUE(TbLsn->LocateSID(Lesson));
    EXPECT_EQ(TbLsn->OvuID->AsInteger(), 7);
    EXPECT_EQ(TbLsn->LsnDate->AsDateTime(), EncodeDate(2025, 3, 13));
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 600);
    EXPECT_EQ(TbLsn->Dura->AsInteger(), 90);
    EXPECT_EQ(int(Main->Grid->GetDate()), int(EncodeDate(2025, 3, 13)));
}

} // namespace
} // namespace people_test

namespace people_test {
namespace {

class ListFilters : public TheList {
protected:
    // The page's box chosen from its drop list; the list's filter text afterwards.
    std::string Choose(TFTheList* list, JEditEmptyText* box, const char* item) {
        AnswerNextPopup(item);
        list->FilterBoxClick(box);
        TDataSet* ds = list->Folio1->PageNumber() == ListOvu ? DMF->OvuList->DataSet() : DMF->PupList->DataSet();
        return std::string(ds->Filter());
    }
    TInstallRole fRole = Installation.Role;
    void TearDown() override {
        Installation.Role = fRole;
        Installation.UserAccount.clear();
        TheList::TearDown();
    }
};

TEST_F(ListFilters, EachChoiceBecomesTheListsFilterAndTheBoxReadsItBack) {
    TFTheList* list = ShowTheList(2);
    Installation.Role = irSchool;
    struct {
        int page;
        JEditEmptyText* box;
        const char* item;
        const char* filter;
        const char* shown;
    } cases[] = {
        {0, list->eOvu_Active, "Yes", "OvuActive=1", "Active = Yes"},
        {0, list->eOvu_Grade, "PDI", "OvuActive=1 AND Grade='PDI'",
         "Grade = PDI"},
        {2, list->ePup_Status, "Passed", "Status=3", "Status = Passed"},
        {2, list->ePup_Waiting, "Yes",
         "Status=3 AND (AllocOVU=NULL or AllocOVU=0)", "Waiting list = Yes"},
    };
    for (const auto& c : cases) {
        list->Folio1->MovePages(c.page);
        JEditEmptyText* box = c.box;
        EXPECT_EQ(Choose(list, box, c.item), c.filter) << c.item;
        EXPECT_EQ(box->Text(), c.shown) << c.item;
        EXPECT_TRUE(list->FilterMarks[size_t(c.page)]->Visible()) << c.item;
    }
    // Ben (waiting, passed) is the one pupil the pupils page keeps.
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    ASSERT_TRUE(TbPup->LocateSID(ben) && TbPup->Edit(true));
    TbPup->Status->SetAsInteger(3);
    ASSERT_TRUE(TbPup->Post(true));
    DMF->RefreshPupList();
    DMF->ApplyPupFilter();
    EXPECT_EQ(DMF->PupList->DataSet()->RecordCount(), 1);
    EXPECT_EQ(DMF->GetListPupSID(), ben);
    // The category goes to the module's record test.
    EXPECT_EQ(Choose(list, list->ePup_MotoCat, "Automatic"), "Status=3 AND (AllocOVU=NULL or AllocOVU=0)");
    EXPECT_EQ(DMF->PupMC, 4);
    EXPECT_EQ(list->ePup_MotoCat->Text(), "Category = Automatic");
    Shoot(list, "people-list-filter-pupils");

    // "Clear this filter" removes one condition; "Clear all" the page's whole filter, boxes and mark.
    EXPECT_EQ(Choose(list, list->ePup_Status, "Clear this filter"), "(AllocOVU=NULL or AllocOVU=0)");
    EXPECT_EQ(list->ePup_Status->Text(), "");
    list->LClearAll->Click();
    EXPECT_EQ(std::string(DMF->PupList->DataSet()->Filter()), "");
    EXPECT_EQ(DMF->PupMC, 0);
    for (JEditEmptyText* box : {static_cast<JEditEmptyText*>(list->ePup_Waiting), static_cast<JEditEmptyText*>(list->ePup_MotoCat)})
        EXPECT_EQ(box->Text(), "");
    EXPECT_FALSE(list->FilterMarks[ListPup]->Visible());
    // The instructors page kept its own filter.
    EXPECT_EQ(std::string(DMF->OvuList->DataSet()->Filter()), "OvuActive=1 AND Grade='PDI'");
}

// The lessons' period box is chosen as a user does: a double click on the box, or its knob, opens the
// period dialog; the period chosen filters the instructor's lessons and the box reads it back, and the
// dialog's Clear removes the condition again.
TEST_F(ListFilters, TheLessonsPeriodBoxOpensThePeriodDialog) {
    OnSelectPeriod = [](TPeriod& period, const AnsiString& caption, const AnsiString& help, const AnsiString& extra) {
        return SelectPeriod(period, caption, help, extra);
    };
    TFTheList* list = ShowTheList(2);
    list->Folio1->MovePages(ListLessons);
    ProcessPendingEvents();
    TfcEditPeriod* box = list->eLsn_Period;
    ASSERT_NE(box->Knopka(), nullptr) << "the period box shows a knob";
    EXPECT_TRUE(box->Knopka()->Visible());
    const TPeriod march{EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31)};
    int dialogs = 0;
    AnswerNextModal([&](TCustomForm* form) {
        ++dialogs;
        auto* dlg = dynamic_cast<TFSelectPeriod*>(form);
        ASSERT_NE(dlg, nullptr);
        dlg->SetPeriod(march);
        dlg->BtnOK->Click();
    });
    SimulateDblClick(box, 10, 10);
    ClearTestAnswers();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(box->Period().Start, march.Start);
    EXPECT_EQ(box->Period().End, march.End);
    EXPECT_NE(std::string(DMF->LessonList->DataSet()->Filter()).find("LsnDate"), std::string::npos)
        << DMF->LessonList->DataSet()->Filter();
    EXPECT_TRUE(list->FilterMarks[ListLessons]->Visible());

    // The knob opens the same dialog; its Clear empties the period and removes the condition.
    AnswerNextModal([&](TCustomForm* form) {
        ++dialogs;
        auto* dlg = dynamic_cast<TFSelectPeriod*>(form);
        ASSERT_NE(dlg, nullptr);
        dlg->BtnAll->Click();
    });
    box->ClickKnopku();
    ClearTestAnswers();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(IsPeriodNull(box->Period()));
    EXPECT_EQ(std::string(DMF->LessonList->DataSet()->Filter()).find("LsnDate"), std::string::npos);
    OnSelectPeriod = nullptr;
}

TEST_F(ListFilters, FiltersAreSavedOpenedByThePagesKindAndClearedByTheMainWindow) {
    TFTheList* list = ShowTheList(2);
    // Nothing to save: said, and no dialog.
    list->LSaveFilter->Click();
    EXPECT_TRUE(Boxes.Has("Cannot save empty filter"));
    list->Folio1->MovePages(0);
    Choose(list, list->eOvu_Active, "Yes");
    AnswerNextDialog([](TCommonDialog* dialog) {
        static_cast<TSaveDialog*>(dialog)->SetFileName(PathFilters() + "active");
        return true;
    });
    list->LSaveFilter->Click();
    EXPECT_TRUE(FileExists(PathFilters() + "active.ifilter"));
    EXPECT_EQ(DMF->CurrentTitle[ListOvu], "active");
    // The main window's "Clear All" empties every page.
    SendMessage(list->Handle(), UM_MAINREQUEST, 3, 0);
    EXPECT_EQ(std::string(DMF->OvuList->DataSet()->Filter()), "");
    EXPECT_EQ(list->eOvu_Active->Text(), "");
    // A pupils' file name chosen on the instructors page is read as the instructors' file.
    AnswerNextDialog([](TCommonDialog* dialog) {
        static_cast<TOpenDialog*>(dialog)->SetFileName(PathFilters() + "active.pfilter");
        return true;
    });
    list->LApplyFilter->Click();
    EXPECT_EQ(std::string(DMF->OvuList->DataSet()->Filter()), "OvuActive=1");
    EXPECT_EQ(list->eOvu_Active->Text(), "Active = Yes");
    EXPECT_TRUE(list->FilterMarks[ListOvu]->Visible());
    // The saved filters of the page, picked from the link's list.
    SendMessage(list->Handle(), UM_MAINREQUEST, 3, 0);
    AnswerNextPopup("active");
    list->LFilters->Click();
    EXPECT_EQ(std::string(DMF->OvuList->DataSet()->Filter()), "OvuActive=1");
    // The pupils page lists only the pupils' files: dismissed, nothing changes.
    list->Folio1->MovePages(2);
    AnswerNextPopup("");
    list->LFilters->Click();
    EXPECT_EQ(std::string(DMF->PupList->DataSet()->Filter()), "");
}

// The main window's filter commands (the Filter menu's three "Apply" items) turn to their page and open
// a filter file for it; the pupil's lessons page always shows its mark; the saved-filters list marks the
// page's current filter.
TEST_F(ListFilters, TheFilterMenusCommandsOpenAFilterFileForTheirPage) {
    TFTheList* list = ShowTheList(2);
    EXPECT_TRUE(list->FilterMarks[ListPupilLessons]->Visible());
    struct {
        int command, page;
        const char* file;
        const char* filter;
    } cases[] = {{4, ListOvu, "Active.ifilter", "OvuActive=1"},
                 {5, ListPup, "Passed.pfilter", "Status=3"},
                 {6, ListLessons, "Cancelled.lfilter", "Status=1"}};
    for (const auto& c : cases) {
        AnswerNextDialog([&c](TCommonDialog* dialog) {
            static_cast<TOpenDialog*>(dialog)->SetFileName(PathFilters() + c.file);
            return true;
        });
        SendMessage(list->Handle(), UM_MAINREQUEST, c.command, 0);
        EXPECT_EQ(PendingModalAnswers(), 0) << c.command;
        ClearTestAnswers();
        EXPECT_EQ(list->Folio1->PageNumber(), c.page) << c.command;
        TTableBase* table = c.page == ListOvu ? static_cast<TTableBase*>(DMF->OvuList)
                            : c.page == ListPup ? static_cast<TTableBase*>(DMF->PupList)
                                                : static_cast<TTableBase*>(DMF->LessonList);
        ASSERT_NE(table, nullptr);
        EXPECT_NE(std::string(table->DataSet()->Filter()).find(c.filter), std::string::npos)
            << c.command << ": " << std::string(table->DataSet()->Filter());
        EXPECT_TRUE(list->FilterMarks[size_t(c.page)]->Visible()) << c.command;
    }
    // The saved pupils' filters, the one read marked.
    list->Folio1->MovePages(ListPup);
    AnsiString marked;
    int items = 0;
    AnswerNextPopupWith([&](TPopupMenu* menu) -> TMenuItem* {
        items = menu->Items()->Count();
        for (int i = 0; i < items; ++i)
            if (menu->Items()->Items(i)->Checked()) marked = menu->Items()->Items(i)->Caption();
        return nullptr;
    });
    list->LFilters->Click();
    EXPECT_GT(items, 1);
    EXPECT_EQ(marked, "Passed");
    // Clearing every filter leaves the pupil's lessons page marked: its list is always one pupil's.
    SendMessage(list->Handle(), UM_MAINREQUEST, 3, 0);
    EXPECT_FALSE(list->FilterMarks[ListPup]->Visible());
    EXPECT_TRUE(list->FilterMarks[ListPupilLessons]->Visible());
    Shoot(list, "people-list-marks");
}

TEST_F(ListFilters, AnInstructorsCopyRefusesTheAllocationFilter) {
    TFTheList* list = ShowTheList(2);
    Installation.Role = irInstructor;
    Installation.UserAccount = "Acme_07";
    AnswerNextPopup("Yes");
    list->FilterBoxClick(list->ePup_AllocPup);
    EXPECT_TRUE(Boxes.Has("To use this filter, database must have at least two instructors"));
    EXPECT_FALSE(DMF->Alloc);
    EXPECT_EQ(list->ePup_AllocPup->Text(), "");
}

} // namespace
} // namespace people_test

namespace people_test {
namespace {

// The title and the fold button fold the filter panel to its title and unfold it; the button is pressed
// exactly while the panel is folded, also when the window opens folded.
TEST_F(TheList, TheFilterPanelFoldsByItsTitleAndItsButton) {
    TFTheList* list = ShowTheList(2);
    const int full = list->FLeafs1->Height();
    ASSERT_FALSE(list->FilterFolded());
    EXPECT_FALSE(list->CloseFilter->Selected());
    EXPECT_EQ(list->CloseFilter->Parent(), list->FLeafs1);
    EXPECT_LE(list->CloseFilter->Top() + list->CloseFilter->Height(), list->FilterTitle->Top() + 22);
    EXPECT_GE(list->CloseFilter->Left(), list->FilterTitle->Left() + list->FilterTitle->Width());
    list->CloseFilter->Click();
    EXPECT_TRUE(list->FilterFolded());
    EXPECT_LT(list->FLeafs1->Height(), full);
    EXPECT_TRUE(list->CloseFilter->Selected());
    list->FilterTitle->Click();
    EXPECT_EQ(list->FLeafs1->Height(), full);
    EXPECT_FALSE(list->CloseFilter->Selected());
    delete list;
    Lif->wInt("db", "ListFilter", 0);
    list = ShowTheList(2);
    EXPECT_TRUE(list->FilterFolded());
    EXPECT_TRUE(list->CloseFilter->Selected());
}

// Every edit that answers its knob shows the knob, so the choice behind it can be reached with the mouse:
// the list filter's boxes, the profiles' pickers and the image manager's name box.
TEST_F(TheList, EveryEditWithAKnobActionShowsItsKnob) {
    TFTheList* list = ShowTheList(1);
    TFProfilePup pupil(DM);
    TFProfileOvu instructor(DM);
    TFImageMan images(People, TbPup->Img);
    for (TComponent* form : std::initializer_list<TComponent*>{list, &pupil, &instructor, &images}) {
        int knobs = 0;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* edit = dynamic_cast<JEditButton*>(form->Components(i));
            if (!edit || !edit->OnKnopkaClick) continue;
            ++knobs;
            EXPECT_NE(edit->KnopkaKind(), knopNone) << form->Name() << "." << edit->Name();
        }
        EXPECT_GT(knobs, 0) << form->Name();
    }
}

} // namespace
} // namespace people_test
