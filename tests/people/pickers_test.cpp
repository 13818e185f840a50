// The pupil and instructor pickers on a real diary: the chosen name in the name order, the preselection,
// the list filters switch kept for the next picker, the instructor's categories, and the instructor card
// closed while the instructor picker is open.

#include "data/dm_filter.h"
#include "face/face_faces.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "face/fcctrl_folio.h"
#include "face/fcgrid.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/ini.h"
#include "people/motocat.h"
#include "people/people_fixture.h"
#include "people/pickemail.h"
#include "people/pickovu.h"
#include "people/pickpup.h"
#include "platform/vcl/extctrls.h"

namespace people_test {
namespace {

class Pickers : public TPeopleTest {
protected:
    // The next picker is cancelled; seen takes the field of the row it opened on, first that of its first
    // row.
    void CancelRow(const char* field, std::string& seen, std::string* first = nullptr) {
        AnswerNextModal([field, &seen, first](TCustomForm* form) {
            auto* picker = dynamic_cast<TFPickPUP*>(form);
            ASSERT_NE(picker, nullptr) << form->Name();
            TDataSet* ds = picker->ListDataSet();
            seen = std::string(ds->FieldByName(field)->AsString());
            if (first) {
                ds->First();
                *first = std::string(ds->FieldByName(field)->AsString());
            }
            picker->SetModalResult(mrCancel);
        });
    }
    // The next picker: the row of the field's value made current, then OK.
    void PickRow(const char* field, const Variant& value) {
        AnswerNextModal([field, value](TCustomForm* form) {
            auto* picker = dynamic_cast<TFPickPUP*>(form);
            ASSERT_NE(picker, nullptr) << form->Name();
            TDataSet* ds = picker->ListDataSet();
            if (!ds->Locate(field, value, TLocateOptions())) {
                ADD_FAILURE() << "no row with " << field << " " << std::string(value.AsString());
                picker->SetModalResult(mrCancel);
                return;
            }
            picker->BtnOK->Click();
        });
    }
    AnsiString AddOvu(int number, const char* name1, const char* name2, int categories = 0) {
        EXPECT_TRUE(TbOvu->AppendNew(true)) << LastJixError;
        TbOvu->OvuID->SetAsInteger(number);
        TbOvu->Name1->SetAsString(name1);
        TbOvu->Name2->SetAsString(name2);
        TbOvu->MotoCat->SetAsInteger(categories);
        EXPECT_TRUE(TbOvu->Post(true)) << LastJixError;
        return AnsiString();
    }
};

TEST_F(Pickers, TheChosenNameFollowsTheNameOrder) {
    OpenDiaryWithBob();
    const AnsiString anna = TbPup->AddPupil("Anna", "Smith");
    for (int order : {0, 1}) {
        DM->SetNameOrder(order);
        PickRow("SID", Variant(anna));
        AnsiString key, name;
        ASSERT_TRUE(PickPupilWithName(key, name));
        EXPECT_EQ(key, anna);
        EXPECT_EQ(name, order == 1 ? "Smith Anna" : "Anna Smith");
        // The grid's name column follows the order too.
        EXPECT_EQ(TDM_Base::GetNameOrderFields(), order == 1 ? "Name2;Name1" : "Name1;Name2");
    }
    // The instructor picker answers the number and the name.
    PickRow("OvuID", Variant(7));
    int ovu = 0;
    AnsiString name;
    ASSERT_TRUE(PickOvuWithName(ovu, name));
    EXPECT_EQ(ovu, 7);
    EXPECT_EQ(name, "Baker Bob");
}

TEST_F(Pickers, EditsArePreselectedAndKeptOnCancel) {
    const AnsiString amy = OpenDiaryWithBob();
    AddOvu(3, "Ann", "Adams");
    AddOvu(9, "Zoe", "Zeller");
    TbOvu->SelectInstructor(9);
    TfcEditEllipsis edit(Main);
    // Text that is not a number: the picker opens on its first row, the current instructor untouched.
    edit.SetText("Bob Baker");
    std::string seen, first;
    CancelRow("OvuID", seen, &first);
    EXPECT_FALSE(PickOvuEdit(&edit));
    EXPECT_EQ(seen, first) << "the first row by name";
    EXPECT_NE(seen, "9");
    EXPECT_EQ(edit.Text(), "Bob Baker");
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 9) << "the instructor list is a table of its own";
    // A choice: the number as the identifier, the name as the text; the next picker opens on it.
    PickRow("OvuID", Variant(7));
    ASSERT_TRUE(PickOvuEdit(&edit));
    EXPECT_EQ(edit.rID(), 7);
    EXPECT_EQ(edit.Text(), "Bob Baker");
    CancelRow("OvuID", seen);
    EXPECT_FALSE(PickOvuEdit(&edit));
    EXPECT_EQ(seen, "7");

    // The pupil edit keeps the key as its identifier text; Cancel leaves key and text.
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    TfcEditEllipsis pupil(Main);
    pupil.IdText = amy;
    pupil.SetText("Amy Pond");
    CancelRow("SID", seen);
    EXPECT_FALSE(PickPupilEdit(&pupil));
    EXPECT_EQ(AnsiString(seen), amy) << "preselected";
    EXPECT_EQ(pupil.IdText, amy);
    EXPECT_EQ(pupil.Text(), "Amy Pond");
    PickRow("SID", Variant(ben));
    ASSERT_TRUE(PickPupilEdit(&pupil));
    EXPECT_EQ(pupil.IdText, ben);
    EXPECT_EQ(pupil.Text(), "Ben Bell");
    // A key that is not there leaves the list where it stood; confirming an empty choice is no choice.
    AnsiString missing = "no such key";
    CancelRow("SID", seen);
    EXPECT_FALSE(PickPupilSID(missing));
    EXPECT_EQ(missing, "no such key");
}

TEST_F(Pickers, FilterOnRebindsAtOnceAndIsKeptForTheNextPicker) {
    OpenDiaryWithBob();
    bool filtered = false;
    AnswerNextModal([&filtered](TCustomForm* form) {
        auto* picker = dynamic_cast<TFPickPUP*>(form);
        EXPECT_FALSE(picker->FilterON->Selected());
        EXPECT_EQ(picker->Grid->DataSource(), DM->DsPup);
        picker->FilterON->Click();
        filtered = picker->Grid->DataSource() == DMF->DsPup;
        picker->SetModalResult(mrCancel);
    });
    AnsiString key;
    EXPECT_FALSE(PickPupilSID(key));
    EXPECT_TRUE(filtered);
    EXPECT_TRUE(Lif->rBool("pickname", "filter", false));
    // The instructor picker takes the same switch.
    AnswerNextModal([&filtered](TCustomForm* form) {
        auto* picker = dynamic_cast<TFPickPUP*>(form);
        filtered = picker->FilterON->Selected() && picker->Grid->DataSource() == DMF->DsOvu;
        picker->SetModalResult(mrCancel);
    });
    int ovu = 0;
    EXPECT_FALSE(PickOvuID(ovu));
    EXPECT_TRUE(filtered);
}

TEST_F(Pickers, TheInstructorsCategoriesShowInColourWhereQualified) {
    OpenDiaryWithBob();
    AddOvu(3, "Ann", "Adams", 0x41);
    TFPickOVU picker(Main, 3);
    EXPECT_EQ(picker.ChosenOvuID, 0);
    std::string colours, greys;
    for (int i = 0; i < 7; ++i) {
        colours += picker.ColourImages[i]->Visible() ? "1" : "0";
        greys += picker.GreyImages[i]->Visible() ? "1" : "0";
    }
    EXPECT_EQ(colours, "1000001") << "Theory and Pass Plus";
    EXPECT_EQ(greys, "0111110");
    // Moving to Bob (no categories) turns them all grey.
    picker.ListDataSet()->Locate("OvuID", Variant(7), TLocateOptions());
    ProcessPendingEvents();
    EXPECT_TRUE(picker.GreyImages[0]->Visible());
    EXPECT_FALSE(picker.ColourImages[6]->Visible());
    picker.ListDataSet()->Locate("OvuID", Variant(3), TLocateOptions());
    picker.Show();
    Shoot(&picker, "people-pick-instructor");
}

TEST_F(Pickers, TheInstructorCardIsClosedWhileThePickerIsOpen) {
    OpenDiaryWithBob();
    // The card hidden: asked, and nothing to bring back.
    {
        TFPickOVU picker(Main, 0);
        EXPECT_FALSE(picker.CardWasOpen());
    }
    EXPECT_EQ(People->Requests, std::vector<int>({41}));
    People->Requests.clear();
    // The card shown: closed while the picker is open, shown again for the current instructor after.
    PeopleNeighbour().ShowCard(0, 7);
    ASSERT_TRUE(PeopleNeighbour().CardVisible(0));
    {
        TFPickOVU picker(Main, 0);
        EXPECT_TRUE(picker.CardWasOpen());
        EXPECT_FALSE(PeopleNeighbour().CardVisible(0));
    }
    EXPECT_EQ(People->Requests, std::vector<int>({41, 40}));
    EXPECT_TRUE(PeopleNeighbour().CardVisible(0));
}

// The pickers' Help page holds their help link only: the web links stay hidden however often the user
// goes from page to page by the bars' titles.
TEST_F(Pickers, TheHelpPageShowsTheHelpLinkWithoutTheWebLinks) {
    OpenDiaryWithBob();
    TMailList list;
    std::unique_ptr<TFPickPUP> pickers[] = {std::make_unique<TFPickPUP>(Main, AnsiString()),
                                            std::make_unique<TFPickOVU>(Main, 0),
                                            std::make_unique<TFPickEmail>(Main, &list, AnsiString())};
    for (auto& picker : pickers) {
        SCOPED_TRACE(picker->Name());
        picker->Show();
        ProcessPendingEvents();
        TLeafMenu* menu = picker->InternalLinks;
        ASSERT_GE(menu->TitleCount(), 2);
        for (int round = 0; round < 2; ++round)
            for (int page : {0, 1}) {
                TLeafTitle* bar = menu->GetTitleBar(page);
                SimulateClick(bar, bar->Width() / 2, bar->Height() / 2);
                ProcessPendingEvents();
                ASSERT_EQ(menu->PageNumber(), page);
                EXPECT_EQ(picker->HelpTopic->Visible(), page == 0) << "round " << round;
                for (TfcLink* web : {picker->web1, picker->web2, picker->web3, picker->web4, picker->web5, picker->web6})
                    EXPECT_FALSE(web->Visible()) << std::string(web->Caption()) << " on page " << page << ", round " << round;
            }
    }
}

TEST_F(Pickers, ThePupilPickerPicture) {
    OpenDiaryWithBob();
    TbPup->AddPupil("Anna", "Smith");
    TbPup->AddPupil("Ben", "Bell");
    TFPickPUP picker(Main, AnsiString());
    picker.Show();
    Shoot(&picker, "people-pick-pupil");
    EXPECT_EQ(picker.ListDataSet()->RecordCount(), 3);
}

// The keys stay in the search box while the list shows what they found: the current row in the
// highlight colours when a name starts with the text, in the not-found colours when none does.
TEST_F(Pickers, TheSearchBoxShowsInTheListWhetherItFoundTheName) {
    OpenDiaryWithBob();
    TbPup->AddPupil("Anna", "Smith");
    TbPup->AddPupil("Ben", "Bell");
    TFPickPUP picker(Main, AnsiString());
    picker.Show();
    picker.Locator->SetFocus();
    Application->ProcessMessages();
    // The colour at the right end of the current row's name cell, past its text.
    auto rowColour = [&picker] {
        auto pic = GrabControl(picker.Grid);
        const TRect cell = picker.Grid->CellRect(picker.Grid->DataToRawColumn(0), picker.Grid->Row());
        return pic->Pixel(cell.Right - 4, (cell.Top + cell.Bottom) / 2) & 0xFFFFFF;
    };
    const struct {
        const char* typed;
        const char* current; // the first name of the current row
        TColor colour;
    } cases[] = {
        {"be", "Ben", THEME->GridColumn->HiliteBk},
        {"bez", "Ben", THEME->GridColumn->HiliteNotFoundBk},
        {"an", "Anna", THEME->GridColumn->HiliteBk},
    };
    for (const auto& c : cases) {
        picker.Locator->SetText(AnsiString());
        SimulateText(picker.Locator, c.typed);
        EXPECT_EQ(picker.ListDataSet()->FieldByName("Name1")->AsString(), c.current) << c.typed;
        EXPECT_FALSE(picker.Grid->Focused()) << "the keys stay in the search box";
        EXPECT_EQ(rowColour(), ColorToRGB(c.colour) & 0xFFFFFF) << c.typed;
    }
}

TEST_F(Pickers, VehicleCategoriesClearUnknownBitsOnOkOnly) {
    OpenDiaryWithBob();
    auto& edit = *new TfcEditEllipsis(Main);
    edit.SetParent(Main);
    edit.SetBounds(20, 40, 200, 22);
    int set = 0x80 | 0x04;
    AnswerNextModal([](TCustomForm* form) {
        auto* picker = dynamic_cast<TFMotoCat*>(form);
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->Boxes[2]->Selected());
        EXPECT_TRUE(picker->Frame->Visible()) << "dropped as a list";
        EXPECT_EQ(picker->Color(), THEME->MenuItem->Brush()->Color()) << "the menu's colour";
        picker->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(PickMotoCat(&edit, set, faAsPopup));
    EXPECT_EQ(set, 0x84) << "Cancel keeps the set";
    // Placed as a dialog it takes the theme's form colour.
    AnswerNextModal([](TCustomForm* form) {
        EXPECT_EQ(form->Color(), THEME->cFormBk);
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(PickMotoCat(&edit, set, faAsDialog));
    AnswerNextModal([](TCustomForm* form) {
        auto* picker = dynamic_cast<TFMotoCat*>(form);
        picker->Boxes[0]->Click();
        Shoot(picker, "people-motocat");
        picker->OK->Click();
    });
    EXPECT_TRUE(PickMotoCat(&edit, set, faAsPopup));
    EXPECT_EQ(set, 0x05) << "Theory added, bit 128 cleared";
    // Nothing ticked is a confirmed empty set.
    set = 0;
    AnswerNextModal([](TCustomForm* form) { dynamic_cast<TFMotoCat*>(form)->OK->Click(); });
    EXPECT_TRUE(PickMotoCat(&edit, set, faAsPopup));
    EXPECT_EQ(set, 0);
    // Near the bottom of the screen the list opens above the edit.
    const TRect screen = TRect{0, 0, Screen->Width(), Screen->Height()};
    Main->SetBounds(0, screen.Bottom - 120, 600, 110);
    edit.SetTop(40);
    int top = 0, editTop = 0;
    AnswerNextModal([&top](TCustomForm* form) {
        top = form->Top();
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(PickMotoCat(&edit, set, faAsPopup));
    editTop = edit.ClientToScreen(TPoint{0, 0}).Y;
    EXPECT_LT(top, editTop);
}

} // namespace
} // namespace people_test
