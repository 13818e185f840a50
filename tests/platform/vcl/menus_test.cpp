/*
 * Tests popup menus, main menu shortcuts, actions and checkable items by collecting what the
 * handlers report in a log string and comparing it whole, which checks order as well as content. A
 * popup is answered in one of two ways: a choice queued before Popup, or a menu really dropped and
 * driven from Application->OnMessage while Popup blocks. The second way needs a message posted and
 * the handler set before Popup is called, and the handler removed afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// Creates an item under parent and, when log is given, makes a click append the caption without
// its hotkey mark, so "&First" logs "First;". The handler keeps the log pointer, so the string
// must still exist at any later click; the caption is copied. A null log leaves the item without a
// click handler.
TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const AnsiString& caption,
                   std::string* log = nullptr) {
    auto* it = new TMenuItem(owner);
    it->SetCaption(caption);
    if (log) it->OnClick = [log, caption](TObject*) { *log += StripHotkey(caption) + ";"; };
    parent->Add(it);
    return it;
}

class Menus : public ::testing::Test {
protected:
    // The queued answers are shared by the tests, so one left over here could otherwise answer a
    // popup in the next test.
    void TearDown() override { ClearTestAnswers(); }
};

TEST_F(Menus, PopupReturnsAfterTheHandlerRan) {
    TForm form(nullptr);
    auto* pm = new TPopupMenu(&form);
    std::string log;
    AddItem(&form, pm->Items(), "&First", &log);
    AddItem(&form, pm->Items(), "-");
    AddItem(&form, pm->Items(), "&Second", &log);
    pm->OnPopup = [&](TObject*) { log += "popup;"; };
    pm->OnClose = [&](TObject*) { log += "close;"; };

    AnswerNextPopup("Second");
    pm->Popup(10, 10);
    // The close event comes before the item's click, and both have run by the time Popup returns,
    // so the log can be compared at once.
    EXPECT_EQ(log, "popup;close;Second;");

    // The same through a real dropped menu chosen while it runs its own loop.
    log.clear();
    form.Show();
    Application->ProcessMessages();
    bool chosen = false;
    // Popup does not return until the menu closes, so this empty message is queued first: the
    // menu's own loop picks it up and calls OnMessage, where the test can act.
    PostMessage(form.Handle(), WM_NULL, 0, 0);
    Application->OnMessage = [&](TMessage&, bool&) {
        // Messages may also arrive while no menu is open; the choice is made only once this one
        // has dropped.
        if (TPopupMenu::Dropped() == pm) chosen = ChooseDroppedMenuItem("First");
    };
    pm->Popup(20, 20);
    // The handler refers to local variables, so it must not outlive this test.
    Application->OnMessage = nullptr;
    EXPECT_TRUE(chosen);
    EXPECT_EQ(log, "popup;close;First;");
    EXPECT_EQ(TPopupMenu::Dropped(), nullptr);
    form.Hide();
}

// A menu with no visible item does not drop and takes no queued choice; its popup and close events still
// run, so that a handler may fill it first.
TEST_F(Menus, AMenuWithNothingToShowDoesNotDrop) {
    TForm form(nullptr);
    auto* pm = new TPopupMenu(&form);
    std::string log;
    pm->OnPopup = [&](TObject*) { log += "popup;"; };
    pm->OnClose = [&](TObject*) { log += "close;"; };
    // One answer is queued for three popups: the first two leave it alone, and the third takes it.
    AnswerNextPopup("Other");
    pm->Popup(10, 10);
    AddItem(&form, pm->Items(), "Hidden", &log)->SetVisible(false);
    pm->Popup(10, 10);
    EXPECT_EQ(log, "popup;close;popup;close;");
    // Filled by its popup event, it drops.
    pm->OnPopup = [&](TObject*) { AddItem(&form, pm->Items(), "Other", &log); };
    pm->Popup(10, 10);
    // The last popup adds only "close;Other;" because the new OnPopup handler fills the menu
    // without logging.
    EXPECT_EQ(log, "popup;close;popup;close;close;Other;");
}

TEST_F(Menus, OwnerDrawnItemsAreMeasuredAndChosen) {
    TForm form(nullptr);
    auto* pm = new TPopupMenu(&form);
    pm->SetOwnerDraw(true);
    std::string log;
    int measured = 0;
    auto* a = AddItem(&form, pm->Items(), "&Today", &log);
    a->OnMeasureItem = [&](TObject*, TCanvas*, int& w, int& h) {
        ++measured;
        w = 120;
        h = 30;
    };
    // This item has no measuring handler, unlike the one above, and must still be there to choose.
    AddItem(&form, pm->Items(), "&Tomorrow", &log);
    form.Show();
    PostMessage(form.Handle(), WM_NULL, 0, 0);
    Application->OnMessage = [&](TMessage&, bool&) {
        if (TPopupMenu::Dropped() == pm) ChooseDroppedMenuItem("Tomorrow");
    };
    pm->Popup(5, 5);
    Application->OnMessage = nullptr;
    EXPECT_GT(measured, 0);
    EXPECT_EQ(log, "Tomorrow;");
    form.Hide();
}

// The arrow keys walk an owner-drawn popup as they walk a plain one: the line they reach is drawn hot
// (and only that one), its item is the one told as highlighted, and Enter chooses it.
TEST_F(Menus, TheArrowKeysHighlightOwnerDrawnLinesAndEnterChoosesTheOneReached) {
    TForm form(nullptr);
    auto* pm = new TPopupMenu(&form);
    pm->SetOwnerDraw(true);
    std::string log, hot, selected;
    for (const char* caption : {"First", "-", "Second", "Third"}) {
        TMenuItem* it = AddItem(&form, pm->Items(), caption, &log);
        // The caption pointer is captured by value because the loop variable ends with each pass,
        // while the literal it points to lives on.
        it->OnDrawItem = [&hot, caption](TObject*, TCanvas*, const TRect&, bool sel) {
            if (sel) hot += std::string(caption) + ";";
        };
    }
    pm->OnItemSelect = [&](TMenuItem* it) { selected = it ? std::string(it->Caption()) : std::string(); };
    form.Show();
    PostMessage(form.Handle(), WM_NULL, 0, 0);
    std::string seen;
    Application->OnMessage = [&](TMessage&, bool&) {
        if (TPopupMenu::Dropped() != pm) return;
        for (int i = 0; i < 2; ++i) {
            PressKeyInDroppedMenu(VK_DOWN);
            // Cleared after the key and before the painting, so hot holds just the lines this one
            // paint drew as selected; a second hot line would show up as an extra name.
            hot.clear();
            PaintDroppedMenu();
            seen += hot + "|" + selected + " ";
        }
        // Enter also ends the menu's loop; without a key that closes the menu, Popup below would
        // not return.
        PressKeyInDroppedMenu(VK_RETURN);
    };
    pm->Popup(5, 5);
    Application->OnMessage = nullptr;
    // Down reaches the first line, the next Down skips the separator.
    EXPECT_EQ(seen, "First;|First Second;|Second ");
    EXPECT_EQ(log, "Second;");
    form.Hide();
}

TEST_F(Menus, ItemsThatBreakTheMenuStandInColumns) {
    TForm form(nullptr);
    auto* pm = new TPopupMenu(&form);
    pm->SetOwnerDraw(true);
    std::string log;
    int measured = 0;
    for (const char* caption : {"07:00", "08:00", "-", "+ 15", "+ 30"}) {
        TMenuItem* it = AddItem(&form, pm->Items(), caption, &log);
        it->OnMeasureItem = [&](TObject*, TCanvas*, int&, int&) { ++measured; };
    }
    // Index 3 counts the separator, so the break falls on "+ 15" and the second column holds "+
    // 15" and "+ 30".
    pm->Items()->Items(3)->SetBreak(mbBarBreak);
    form.Show();
    PostMessage(form.Handle(), WM_NULL, 0, 0);
    Application->OnMessage = [&](TMessage&, bool&) {
        if (TPopupMenu::Dropped() == pm) ChooseDroppedMenuItem("+ 30");
    };
    pm->Popup(5, 5);
    Application->OnMessage = nullptr;
    EXPECT_EQ(log, "+ 30;");
    EXPECT_GE(measured, 5); // every line, the separator too, is measured by its item
    form.Hide();
}

TEST_F(Menus, RadioItemsAndAutoCheck) {
    TMenuItem root(nullptr);
    auto* a = AddItem(nullptr, &root, "A");
    auto* b = AddItem(nullptr, &root, "B");
    a->SetRadioItem(true);
    b->SetRadioItem(true);
    a->SetChecked(true);
    // Both radio items have the same parent, so checking B clears A without a call on A.
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    auto* c = AddItem(nullptr, &root, "C");
    c->SetAutoCheck(true);
    // C has no click handler, so the check mark can only come from Click itself acting on
    // AutoCheck.
    c->Click();
    EXPECT_TRUE(c->Checked());
    // Find ignores case, as "c" finds "C"; MenuIndex below is zero-based, so the third item gives
    // 2.
    EXPECT_EQ(root.Find("c"), c);
    EXPECT_EQ(c->MenuIndex(), 2);
}

TEST_F(Menus, ShortCutsOfMainMenuAndActionsRunFromTheKeyboard) {
    TForm form(nullptr);
    auto* mm = new TMainMenu(&form);
    std::string log;
    auto* file = AddItem(&form, mm->Items(), "&File");
    auto* save = AddItem(&form, file, "&Save", &log);
    save->SetShortCut(ShortCut('S', ssCtrl));
    auto* disabled = AddItem(&form, file, "&Print", &log);
    disabled->SetShortCut(ShortCut('P', ssCtrl));
    disabled->SetEnabled(false);
    form.SetMenu(mm);
    auto* al = new TActionList(&form);
    auto* act = new TAction(&form);
    act->SetActionList(al);
    act->SetCaption("Refresh");
    // F5 belongs to the action alone, not to a menu item, so the key has to reach it through the
    // action list.
    act->SetShortCut(VK_F5);
    act->OnExecute = [&](TObject*) { log += "refresh;"; };
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetAction(act);
    EXPECT_EQ(button->Caption(), "Refresh");
    form.Show();
    button->SetFocus();
    SimulateKey(&form, 'S', ssCtrl);
    SimulateKey(&form, 'P', ssCtrl);
    SimulateKey(&form, VK_F5);
    // Disabling the action also disables the button tied to it and silences its shortcut, so the
    // second F5 logs nothing.
    act->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    SimulateKey(&form, VK_F5);
    // Ctrl+S gives "Save;", Ctrl+P nothing as its item is disabled, and only the first F5 gives
    // "refresh;".
    EXPECT_EQ(log, "Save;refresh;");
    EXPECT_GT(form.ClientRect().Height(), 0);
    EXPECT_LT(form.ClientRect().Height(), form.Height()); // the menu bar takes the top
    form.Hide();
}

} // namespace
