// The new-instructor and new-pupil dialogs: the instructor's checks in their order, the same-name
// question in any letter case, the counter choice put back when nothing was added, the reset answers;
// the pupil's search first, the locator text as first or last name by the selected column, and the
// page the next dialog opens on.

#include <algorithm>
#include <set>

#include "data/dm_tabfun.h"
#include "face/datctrl.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "people/newovu.h"
#include "people/newpup.h"
#include "foundation/fn_system.h"
#include "people/people_fixture.h"

namespace people_test {
namespace {

class NewPeople : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        OpenDiaryWithBob();
        Installation.Role = irSchool;
        SetINOP(GlobalCounter, false);
        Boxes.Shown.clear();
    }
};

TEST_F(NewPeople, TheInstructorsNamesAreCheckedInOrderBeforeTheAdd) {
    TFNewOvu dialog(Main);
    struct {
        const char* first;
        const char* last;
        bool answer;
        const char* message; // the box shown; empty for none
        bool added;
    } steps[] = {
        {"   ", "Baker", true, "First Name cannot be blank", false},
        {"Bob", " ", true, "Last Name cannot be blank", false},
        {"bOB", "BAKER", false, "An instructor with the name bOB BAKER already exists", false},
        {"Bob", "Bake", true, "", true},
    };
    for (const auto& step : steps) {
        Boxes.Shown.clear();
        Boxes.Answers = {step.answer};
        dialog.eName1->SetText(step.first);
        dialog.eName2->SetText(step.last);
        dialog.BtnOK->Click();
        const std::string shown = Boxes.Shown.empty() ? "" : std::string(Boxes.Shown.front());
        EXPECT_EQ(shown.substr(0, std::string(step.message).size()), step.message) << step.first;
        EXPECT_EQ(dialog.NewOvuID != 0, step.added) << step.first << " " << step.last;
        EXPECT_EQ(dialog.ModalResult() == mrOk, step.added);
    }
    EXPECT_GT(dialog.NewOvuID, 0);
    EXPECT_EQ(TbOvu->CurrentOvuID(), dialog.NewOvuID) << "the new instructor is current";
    EXPECT_EQ(TbOvu->Name2->AsString(), "Bake");
}

// Enter in the last-name box asks about the same name; after Cancel the keys go on in that box, where
// the question says to add a character, and Enter then adds the instructor.
TEST_F(NewPeople, AfterTheSameNameQuestionTheUserTypesOnInTheNameBox) {
    TFNewOvu dialog(Main);
    dialog.Show();
    ProcessPendingEvents();
    dialog.eName1->SetFocus();
    ProcessPendingEvents();
    SimulateText(dialog.eName1, "bOB");
    SimulateKey(dialog.eName1, VK_TAB);
    ProcessPendingEvents();
    ASSERT_TRUE(dialog.eName2->Focused());
    SimulateText(dialog.eName2, "BAKER");
    ASSERT_EQ(dialog.eName2->Text(), "BAKER");
    Boxes.Answers = {false};
    SimulateKey(dialog.eName2, VK_RETURN);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(std::string(Boxes.Shown.front()).rfind("An instructor with the name bOB BAKER already exists", 0), 0u);
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_TRUE(dialog.eName2->Focused()) << "the focus stayed on the OK button";
    // The caret stays at the end of the name, nothing selected: the character typed is added.
    SimulateText(dialog.eName2, "2");
    Boxes.Shown.clear();
    SimulateKey(dialog.eName2, VK_RETURN);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(TbOvu->Name2->AsString(), "BAKER2");
}

TEST_F(NewPeople, TheCounterChoiceIsPutBackWhenNothingWasAdded) {
    {
        TFNewOvu dialog(Main);
        EXPECT_TRUE(dialog.LocalCounter->Selected());
        EXPECT_FALSE(dialog.ResetID->Enabled());
        dialog.GlobalCounter->Click();
        EXPECT_TRUE(GetINOP(GlobalCounter)) << "in memory at once";
        EXPECT_TRUE(dialog.ResetID->Enabled());
        // The reset asked for: there is no Switchboard here.
        Boxes.Answers = {true};
        dialog.ResetID->Click();
        EXPECT_TRUE(Boxes.Has("The first 2000 numbers are reserved")) << Boxes.Shown.size();
        EXPECT_TRUE(Boxes.Has("Error contacting Diary Switchboard Server. Please try again."));
        dialog.CancelBtn->Click();
    }
    EXPECT_FALSE(GetINOP(GlobalCounter)) << "Cancel keeps the choice out of the settings";
    // An instructor's installation attached to a school adds no instructor and cannot switch the counter.
    Installation.Role = irInstructor;
    Installation.UserAccount = "Acme_07";
    {
        TFNewOvu dialog(Main);
        EXPECT_FALSE(dialog.BtnOK->Enabled());
        dialog.GlobalCounter->Click();
        EXPECT_FALSE(GetINOP(GlobalCounter));
        EXPECT_TRUE(dialog.LocalCounter->Selected());
    }
    // A fresh, stand-alone installation adds instructors: the dialog waits only for the names.
    Installation = TInstallSettings{};
    TFNewOvu dialog(Main);
    dialog.GlobalCounter->Click();
    EXPECT_TRUE(GetINOP(GlobalCounter));
    dialog.CancelBtn->Click();
}

TEST_F(NewPeople, TheLocatorTextBecomesTheNameOfTheSelectedColumn) {
    DM->SetNameOrder(1);
    for (int column : {0, 1}) {
        TFNewPup dialog(Main);
        EXPECT_EQ(dialog.Folio1->PageNumber(), 0) << "the search first";
        EXPECT_TRUE(dialog.Sort2->Selected());
        // An empty locator is refused; blanks are a name.
        dialog.NewPupBtn->Click();
        EXPECT_TRUE(Boxes.Has("Please enter a name"));
        dialog.Grid->SetSelectedIndex(column);
        dialog.Locator->SetText(column == 0 ? "Smith" : "Anna");
        dialog.NewPupBtn->Click();
        ASSERT_EQ(dialog.ModalResult(), mrOk);
        ASSERT_TRUE(TbPup->LocateSID(dialog.PupSID));
        // In the last-name-first order column 0 is the last name (a pupil without a first name gets the
        // table's placeholder for it).
        if (column == 0) {
            EXPECT_EQ(TbPup->Name2->AsString(), "Smith");
            EXPECT_NE(TbPup->Name1->AsString(), "Smith");
        } else {
            EXPECT_EQ(TbPup->Name1->AsString(), "Anna");
            EXPECT_EQ(TbPup->Name2->AsString(), "");
        }
    }
    TFNewPup dialog(Main);
    dialog.Locator->SetText("   ");
    dialog.NewPupBtn->Click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
}

// Enter in a name box presses the page's own button: "Insert New" on the search, "OK" on the simple page.
TEST_F(NewPeople, EnterInANameBoxAddsThePupil) {
    struct TCase {
        int Page;
        const char* First;
        const char* Last;
    } cases[] = {{0, "Dora", ""}, {1, "Eric", "Ford"}};
    for (const TCase& c : cases) {
        TFNewPup dialog(Main);
        dialog.Folio1->MovePages(c.Page);
        dialog.Show();
        ProcessPendingEvents();
        TWinControl* last = nullptr;
        if (c.Page == 0) {
            dialog.Grid->SetSelectedIndex(dialog.FirstNameColumn());
            last = dialog.Locator;
        } else {
            last = dialog.eName2;
        }
        for (auto [box, text] : {std::pair<TWinControl*, const char*>{c.Page == 0 ? dialog.Locator : dialog.eName1, c.First},
                                 {last, c.Last}}) {
            box->SetFocus();
            ProcessPendingEvents();
            if (*text) SimulateText(box, text);
        }
        SimulateKey(last, VK_RETURN);
        ProcessPendingEvents();
        ASSERT_EQ(dialog.ModalResult(), mrOk) << c.First;
        ASSERT_TRUE(TbPup->LocateSID(dialog.PupSID)) << c.First;
        EXPECT_EQ(TbPup->Name1->AsString(), c.First);
        if (*c.Last) EXPECT_EQ(TbPup->Name2->AsString(), c.Last);
    }
}

// The search's side menu opens on "Contact Info" with the current pupil's address; a click on its "Help"
// bar shows the help link and the maker's pages, and the help link opens the dialog's help.
TEST_F(NewPeople, TheSearchsSideMenuHasTheHelpAndTheContactPages) {
    const AnsiString anna = TbPup->AddPupil("Anna", "Smith");
    ASSERT_TRUE(TbPup->LocateSID(anna));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Town->SetAsString("Ashford");
    ASSERT_TRUE(TbPup->Post(true));
    TFNewPup dialog(Main);
    dialog.Folio1->MovePages(0);
    dialog.Show();
    ProcessPendingEvents();
    TLeafMenu* menu = dialog.InternalLinks;
    ASSERT_EQ(menu->TitleCount(), 2);
    EXPECT_EQ(menu->PageNumber(), 1) << "the contact page is shown first";
    auto shown = [menu] {
        std::vector<std::string> captions;
        std::vector<TControl*> controls;
        for (int i = 0; i < menu->ControlCount(); ++i) {
            TControl* c = menu->Controls(i);
            if ((dynamic_cast<TfcLink*>(c) || dynamic_cast<TfcLabel*>(c)) && c->Visible() && c->Left() >= 0 &&
                c->Top() + c->Height() <= menu->Height())
                controls.push_back(c);
        }
        std::sort(controls.begin(), controls.end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
        for (TControl* c : controls) captions.push_back(std::string(c->Caption()));
        return captions;
    };
    EXPECT_EQ(shown(), std::vector<std::string>{"Address:"});
    auto* town = dynamic_cast<TfcDbText*>(dialog.FindComponent("dbTown"));
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(town->Caption(), "Ashford");
    EXPECT_GE(town->Left(), 0);

    TLeafTitle* bar = menu->GetTitleBar(0);
    ASSERT_NE(bar, nullptr);
    SimulateClick(bar, 10, bar->Height() / 2);
    ProcessPendingEvents();
    ASSERT_EQ(menu->PageNumber(), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Help on|new pupil", "Support", "Search Web", "Tarvelix News",
                                                 "Free Downloads", "Online Diary Login", "Upgrades"}));
    EXPECT_LT(town->Left(), 0) << "the address is on the other page";
    AnsiString opened;
    const auto shell = ShellOpenHook;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened = target;
        return 0;
    };
    SimulateClick(dialog.HelpTopic, 5, 5);
    ProcessPendingEvents();
    EXPECT_NE(opened.find("Q_2275-New_Pupil.htm"), AnsiString::npos) << opened;
    opened.clear();
    SimulateClick(dialog.web1, 5, 5);
    ProcessPendingEvents();
    EXPECT_EQ(opened, web_Support());
    ShellOpenHook = shell;
    Shoot(&dialog, "people-new-pupil-search-help");
    dialog.CancelBtn->Click();
}

TEST_F(NewPeople, EditChoosesTheSelectedPupilAndTheSimplePageIsRemembered) {
    const AnsiString anna = TbPup->AddPupil("Anna", "Smith");
    {
        TFNewPup dialog(Main);
        ASSERT_TRUE(TbPup->LocateSID(anna));
        dialog.BtnOK->Click();
        EXPECT_EQ(dialog.ModalResult(), mrYes);
        EXPECT_EQ(dialog.PupSID, anna);
        // To the simple page: the name of the selected column goes into its edit.
        dialog.Grid->SetSelectedIndex(0);
        dialog.Folio1->MovePages(1);
        EXPECT_EQ(dialog.Folio1->PageNumber(), 1);
        EXPECT_EQ(dialog.eName1->Text(), "Anna");
        EXPECT_EQ(dialog.eName2->Text(), "");
        // The simple page has its help link.
        AnsiString opened;
        const auto shell = ShellOpenHook;
        ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
            opened = target;
            return 0;
        };
        EXPECT_EQ(dialog.fcLink7->Caption(), "Help on new pupil");
        dialog.fcLink7->Click();
        EXPECT_NE(opened.find("Q_2275-New_Pupil.htm"), AnsiString::npos) << opened;
        // And the maker's pages, each link opening its own page.
        const std::pair<TfcLink*, const char*> web[] = {
            {dialog.fcLink1, "Support"},        {dialog.fcLink2, "Search Web"}, {dialog.fcLink3, "Tarvelix News"},
            {dialog.fcLink4, "Free Downloads"}, {dialog.fcLink5, "Upgrades"},   {dialog.fcLink6, "Online Diary Login"}};
        std::set<std::string> pages;
        for (auto [link, caption] : web) {
            ASSERT_NE(link, nullptr) << caption;
            EXPECT_EQ(link->Caption(), caption);
            EXPECT_TRUE(link->Visible()) << caption;
            opened.clear();
            link->Click();
            // The log-in page needs the installation's account, which this diary has not.
            if (link == dialog.fcLink6) continue;
            EXPECT_FALSE(opened.empty()) << caption;
            pages.insert(std::string(opened));
        }
        EXPECT_EQ(pages.size(), 5u);
        ShellOpenHook = shell;
        dialog.Show();
        Shoot(&dialog, "people-new-pupil-simple");
    }
    EXPECT_EQ(ReadLocalIni("FNewPup", "nosearch"), "1");
    TFNewPup dialog(Main);
    EXPECT_EQ(dialog.Folio1->PageNumber(), 1) << "opens where the last one was left";
    dialog.eName1->SetText("");
    dialog.NewPupBtn2->Click();
    EXPECT_TRUE(Boxes.Has("Please enter a name"));
    dialog.eName1->SetText("Carl");
    dialog.NewPupBtn2->Click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    // Back to the search: the typed name is searched.
    dialog.Folio1->MovePages(0);
    EXPECT_EQ(dialog.Locator->Text(), "Carl");
    dialog.Show();
    Shoot(&dialog, "people-new-pupil-search");
}

TEST_F(NewPeople, TheNewInstructorDialogPicture) {
    TFNewOvu dialog(Main);
    dialog.eName1->SetText("Carol");
    dialog.Show();
    Shoot(&dialog, "people-new-instructor");
    EXPECT_EQ(dialog.Caption(), "Add new instructor");
}

} // namespace
} // namespace people_test
