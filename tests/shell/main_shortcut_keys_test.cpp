// The main menu's shortcuts pressed by their real keys in the main window: every item with a shortcut
// runs when its key is pressed, the bookmark keys with Shift and a digit among them.

#include "menu_fixture.h"

#include "platform/vcl/actnlist.h"

namespace {

void Collect(TMenuItem* item, std::vector<TMenuItem*>& into) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (!sub->Visible()) continue;
        if (sub->ShortCut() != 0) into.push_back(sub);
        Collect(sub, into);
    }
}

// The item's command replaced by a counter while a key is pressed, so that no window opens.
class TCountedCommand {
public:
    explicit TCountedCommand(TMenuItem* item) : fItem(item) {
        fClick = item->OnClick;
        item->OnClick = [this](TObject*) { ++Runs; };
        if (auto* action = dynamic_cast<TBasicAction*>(item->Action())) {
            fAction = action;
            fExecute = action->OnExecute;
            action->OnExecute = [this](TObject*) { ++Runs; };
        }
    }
    ~TCountedCommand() {
        fItem->OnClick = fClick;
        if (fAction) fAction->OnExecute = fExecute;
    }
    int Runs = 0;

private:
    TMenuItem* fItem;
    TNotifyEvent fClick;
    TBasicAction* fAction = nullptr;
    TNotifyEvent fExecute;
};

} // namespace

TEST_F(MenuTest, TheBookmarkKeysToggleAndGoToTheirBookmark) {
    MakeMain();
    ShowMain();
    // The bookmarks belong to an open diary.
    mdm.open = true;
    Select(nullptr);
    // The grid offered the keys first has no use for these.
    grid.keysTaken = false;
    for (int i = 0; i <= 9; ++i) {
        SCOPED_TRACE(i);
        Calls().clear();
        SimulateKey(main, Word('0' + i), ssShift | ssCtrl);
        EXPECT_EQ(Calls(), (std::vector<AnsiString>{"DoDiaryKeys " + IntToStr('0' + i) + " 5",
                                                    "ToggleBookmark " + IntToStr(i)}));
        Calls().clear();
        SimulateKey(main, Word('0' + i), ssCtrl);
        EXPECT_EQ(Calls(), (std::vector<AnsiString>{"DoDiaryKeys " + IntToStr('0' + i) + " 4",
                                                    "GotoBookmark " + IntToStr(i)}));
    }
}

TEST_F(MenuTest, EveryMainMenuShortcutRunsItsItemByItsKey) {
    MakeMain();
    ShowMain();
    mdm.open = true;
    Select(nullptr);
    // The grid is offered every key first; here it has no use for them, so that each reaches the menu.
    grid.keysTaken = false;
    std::vector<TMenuItem*> items;
    Collect(main->MainMenu1->Items(), items);
    ASSERT_GT(items.size(), 40u);
    int pressed = 0;
    for (TMenuItem* item : items) {
        const TShortCut sc = item->ShortCut();
        SCOPED_TRACE(std::string(item->Name()) + " " + std::string(ShortCutToText(sc)));
        // The menus on the way enable their items as they open, as for a user who opened them once.
        std::vector<TMenuItem*> chain;
        for (TMenuItem* p = item->Parent(); p && p->Parent(); p = p->Parent()) chain.insert(chain.begin(), p);
        for (TMenuItem* p : chain)
            if (p->OnClick) p->OnClick(p);
        // A key held by two items runs the first; the item itself stands as its menu left it.
        if (!item->Enabled() || item->ShortCut() != sc || main->MainMenu1->FindItem(sc) != item) continue;
        const Word key = Word(sc & 0xFF);
        TShiftState shift = 0;
        if (sc & scShift) shift |= ssShift;
        if (sc & scCtrl) shift |= ssCtrl;
        if (sc & scAlt) shift |= ssAlt;
        TCountedCommand counted(item);
        SimulateKey(main, key, shift);
        EXPECT_EQ(counted.Runs, 1);
        ++pressed;
    }
    EXPECT_GT(pressed, 40);
}
