// The information cards on a real diary with the week grid: the instructor card's saved place and its
// default place above the status bar, filling it without moving the current instructor, the pupil card
// following the selected cell (blank on an empty cell and on a DNB) with one week reload for the
// pupils' details, transparency, and the card closed and reopened around the instructor picker.

#include "data/dm_tabfun.h"
#include "diary/diary_cells.h"
#include "people/avatarovu.h"
#include "platform/vcl/windowframe.h"
#include "people/avatarpup.h"
#include "people/people_fixture.h"
#include "people/pickovu.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace people_test {
namespace {

class Cards : public TPeopleTest {
protected:
    TFAvatarOvu* OvuCard() { return dynamic_cast<TFAvatarOvu*>(Main->FindComponent("FAvatarOvu")); }
    TFAvatarPup* PupCard() { return dynamic_cast<TFAvatarPup*>(Main->FindComponent("FAvatarPup")); }
};

TEST_F(Cards, ThePlaceIsReadBackOrTheDefaultAboveTheStatusBar) {
    struct {
        const char* text;
        int left, top;
    } cases[] = {{"L:120;T:340;", 120, 340}, {"L:-5;T:40;", -5, 40}, {"", -1, -1}, {"L:x;T:9;", -1, 9}, {"T:7;", -1, 7}};
    for (const auto& c : cases) {
        int left = 0, top = 0;
        ParseCardPlace(c.text, left, top);
        EXPECT_EQ(left, c.left) << c.text;
        EXPECT_EQ(top, c.top) << c.text;
    }
    OpenDiaryWithBob();
    auto* bar = new TPanel(Main);
    bar->SetParent(Main);
    bar->SetHeight(22);
    bar->SetAlign(alBottom);
    Main->SetBounds(40, 30, 1000, 700);
    Lif->wStr("FAvatarOvu", "pos", "L:-5;T:40;");
    TFAvatarOvu card(Main);
    card.RestorePosition(bar);
    // Beside the time column, the card's frame standing on the status bar.
    EXPECT_EQ(card.Left(), Main->ClientToScreen(TPoint{0, 0}).X + Grid()->TimeColWidth());
    EXPECT_EQ(card.Top() + card.Height() + ExpectedFrameSize(&card).cy, bar->ClientToScreen(TPoint{0, 0}).Y);
    Lif->wStr("FAvatarOvu", "pos", "L:200;T:150;");
    card.RestorePosition(bar);
    EXPECT_EQ(card.Left(), 200);
    EXPECT_EQ(card.Top(), 150);
}

TEST_F(Cards, TheInstructorCardKeepsTheCurrentInstructor) {
    OpenDiaryWithBob();
    ASSERT_TRUE(TbOvu->AppendNew(true));
    TbOvu->OvuID->SetAsInteger(3);
    TbOvu->Name1->SetAsString("Ann");
    TbOvu->Name2->SetAsString("Adams");
    TbOvu->MotoCat->SetAsInteger(0x41);
    TbOvu->WkDays->SetAsInteger(0x03);
    TbOvu->WkPoCo->SetAsString("LS1, LS2");
    ASSERT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(7);
    PeopleNeighbour().ShowCard(0, 3);
    TFAvatarOvu* card = OvuCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(PeopleNeighbour().CardVisible(0));
    EXPECT_EQ(card->dbName->Caption(), "Ann Adams");
    EXPECT_EQ(card->dbCat->Caption(), "Theory, Pass Plus");
    EXPECT_EQ(card->dbDays->Caption(), "Mon, Tue");
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 7) << "the current row stays";
    ASSERT_TRUE(TbOvu->LocateOvuID(3));
    EXPECT_EQ(card->dbPoCo->Caption(), TbOvu->WkPoCo->DisplayText());
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    // An unknown number keeps the texts.
    card->ShowOvu(404);
    EXPECT_EQ(card->dbName->Caption(), "Ann Adams");
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 7);
    Shoot(card, "people-card-instructor");
    // The instructor picker closes it and brings it back for the current instructor.
    People->Requests.clear();
    {
        TFPickOVU picker(Main, 0);
        EXPECT_TRUE(picker.CardWasOpen());
        EXPECT_FALSE(PeopleNeighbour().CardVisible(0));
    }
    EXPECT_EQ(People->Requests, std::vector<int>({41, 40}));
    EXPECT_TRUE(PeopleNeighbour().CardVisible(0));
    EXPECT_EQ(card->dbName->Caption(), "Bob Baker");
    // Transparency: 255 turns blending off; below 50 is not taken.
    card->SetBlend(255);
    EXPECT_FALSE(card->AlphaBlend());
    card->SetBlend(20);
    EXPECT_TRUE(card->AlphaBlend());
    EXPECT_EQ(card->AlphaBlendValue(), 50);
    PeopleNeighbour().CloseCard(0);
    EXPECT_FALSE(PeopleNeighbour().CardVisible(0));
}

TEST_F(Cards, ThePupilCardFollowsTheCellAndBlanksOnEmptyAndDnb) {
    const AnsiString amy = OpenDiaryWithBob();
    ASSERT_TRUE(TbPup->LocateSID(amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Street->SetAsString("1 Park Road");
    TbPup->TelM->SetAsString("07700 900123");
    TbPup->MotoCat->SetAsInteger(4);
    ASSERT_TRUE(TbPup->Post(true));
    AddLesson(EncodeDate(2025, 3, 12), 600, 60, amy);
    AddLesson(EncodeDate(2025, 3, 13), 600, 60, "", LsnKindDNB);
    Grid()->ResetDate(EncodeDate(2025, 3, 12));
    Grid()->LoadWeekData();
    ASSERT_FALSE(Grid()->NeedPupilDetails);
    TCell* lesson = Grid()->Matrix()->CELL(RowOf(600), 2);
    PeopleNeighbour().ShowCell(lesson);
    TFAvatarPup* card = PupCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->Visible());
    EXPECT_EQ(card->dbName->Caption(), "Amy Pond");
    EXPECT_EQ(card->dbName->Hint(), amy);
    EXPECT_EQ(card->dbStreet->Caption(), "1 Park Road");
    EXPECT_EQ(card->dbTelM->Caption(), "07700 900123");
    EXPECT_EQ(card->dbMotoCat->Caption(), "Automatic");
    EXPECT_EQ(card->DetailReloads, 1);
    Shoot(card, "people-card-pupil");
    // Shown again: no second reload.
    PeopleNeighbour().ShowCell(lesson);
    EXPECT_EQ(card->DetailReloads, 1);
    // An empty cell and a DNB blank it; the pupil key stays for a double click.
    for (TCell* other : {Grid()->Matrix()->CELL(RowOf(720), 2), Grid()->Matrix()->CELL(RowOf(600), 3)}) {
        PeopleNeighbour().ShowCell(lesson);
        PeopleNeighbour().ShowCell(other);
        EXPECT_EQ(card->dbName->Caption(), "");
        EXPECT_EQ(card->dbStreet->Caption(), "");
        EXPECT_EQ(card->dbName->Hint(), amy);
        EXPECT_EQ(card->ProfileImage->Tag(), 1) << "the default picture";
    }
}

// Esc on a card hides it, as its menu's "Exit" does; the card is kept for the next time it is shown.
TEST_F(Cards, EscHidesEachCard) {
    const AnsiString amy = OpenDiaryWithBob();
    TbOvu->SelectInstructor(7);
    AddLesson(EncodeDate(2025, 3, 12), 600, 60, amy);
    Grid()->ResetDate(EncodeDate(2025, 3, 12));
    Grid()->LoadWeekData();
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        if (kind == 0)
            PeopleNeighbour().ShowCard(0, 7);
        else
            PeopleNeighbour().ShowCell(Grid()->Matrix()->CELL(RowOf(600), 2));
        TForm* card = kind == 0 ? static_cast<TForm*>(OvuCard()) : PupCard();
        ASSERT_NE(card, nullptr);
        card->Show();
        ProcessPendingEvents();
        ASSERT_TRUE(card->Visible());
        SimulateKey(card->ActiveControl() ? static_cast<TWinControl*>(card->ActiveControl()) : card, VK_ESCAPE);
        ProcessPendingEvents();
        EXPECT_FALSE(card->Visible());
        EXPECT_FALSE(PeopleNeighbour().CardVisible(kind));
        EXPECT_EQ(kind == 0 ? static_cast<TForm*>(OvuCard()) : PupCard(), card);
    }
}

} // namespace
} // namespace people_test
