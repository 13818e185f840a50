// Keys pressed with Shift as the display delivers them: the event names the shifted character ("!" for
// the 1 key), yet a shortcut names the key, so the key pressed and the Shift held must both reach it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/testing_keys.h"

namespace {

// A window with a menu of shortcuts on the digit row and the punctuation keys, with and without Shift,
// and a box that has the focus; each command notes its name when it runs.
class ShiftKeys : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 200);
        auto* menu = new TMainMenu(form);
        form->SetMenu(menu);
        auto* top = new TMenuItem(form);
        top->SetCaption("&Keys");
        menu->Items()->Add(top);
        for (int d = 0; d <= 9; ++d) {
            Add(top, "Shift+Ctrl+" + std::to_string(d), ShortCut(Word('0' + d), ssShift | ssCtrl));
            Add(top, "Ctrl+" + std::to_string(d), ShortCut(Word('0' + d), ssCtrl));
        }
        Add(top, "Shift+Ctrl+-", ShortCut(0xBD, ssShift | ssCtrl));
        Add(top, "Ctrl+[", ShortCut(0xDB, ssCtrl));
        Add(top, "Shift+Ctrl+]", ShortCut(0xDD, ssShift | ssCtrl));
        Add(top, "Shift+Ctrl+/", ShortCut(0xBF, ssShift | ssCtrl));
        Add(top, "Shift+Ctrl+A", ShortCut('A', ssShift | ssCtrl));
        box = new TEdit(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 200, 22);
        form->Show();
        box->SetFocus();
        ProcessPendingEvents();
    }
    void TearDown() override {
        form->Hide();
        delete form;
    }
    void Add(TMenuItem* top, const std::string& name, TShortCut sc) {
        auto* it = new TMenuItem(form);
        it->SetCaption(name.c_str());
        it->SetShortCut(sc);
        it->OnClick = [this, name](TObject*) { ran += name + ";"; };
        top->Add(it);
    }

    TForm* form = nullptr;
    TEdit* box = nullptr;
    std::string ran;
};

// Every Shift shortcut of the digit row by its real key, through the program's own key sender.
TEST_F(ShiftKeys, EveryDigitWithShiftAndCtrlRunsItsCommand) {
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE(d);
        ran.clear();
        SimulateKey(form, Word('0' + d), ssShift | ssCtrl);
        EXPECT_EQ(ran, "Shift+Ctrl+" + std::to_string(d) + ";");
        ran.clear();
        SimulateKey(form, Word('0' + d), ssCtrl);
        EXPECT_EQ(ran, "Ctrl+" + std::to_string(d) + ";");
    }
    EXPECT_EQ(box->Text(), "") << "a shortcut's key types nothing";
}

// The events as displays send them: on a US keyboard and on a UK one (Shift+2 is '"', Shift+3 is the
// pound sign), with the display's key code of the key pressed or, on displays that give none, by the
// character alone.
TEST_F(ShiftKeys, TheKeyPressedIsFoundWhateverShiftMadeOfIt) {
    const TShiftState sc = ssShift | ssCtrl;
    struct TCase {
        const char* what;
        int qtKey;
        TShiftState shift;
        unsigned keyCode;
        std::string text;
        std::string expect;
    } cases[] = {
        {"US Shift+Ctrl+1", '!', sc, 10, "!", "Shift+Ctrl+1;"},
        {"US Shift+Ctrl+2", '@', sc, 11, "@", "Shift+Ctrl+2;"},
        {"US Shift+Ctrl+0", ')', sc, 19, ")", "Shift+Ctrl+0;"},
        {"UK Shift+Ctrl+2", '"', sc, 11, "\"", "Shift+Ctrl+2;"},
        {"UK Shift+Ctrl+3", 0xA3, sc, 12, "\xC2\xA3", "Shift+Ctrl+3;"},
        {"UK Shift+Ctrl+9", '(', sc, 18, "(", "Shift+Ctrl+9;"},
        {"no key code, Shift+Ctrl+1", '!', sc, 0, "!", "Shift+Ctrl+1;"},
        {"no key code, Shift+Ctrl+8", '*', sc, 0, "*", "Shift+Ctrl+8;"},
        {"no key code, pound sign", 0xA3, sc, 0, "\xC2\xA3", "Shift+Ctrl+3;"},
        {"Shift+Ctrl+minus", '_', sc, 20, "_", "Shift+Ctrl+-;"},
        {"Ctrl+[", '[', ssCtrl, 34, "", "Ctrl+[;"},
        {"Shift+Ctrl+]", '}', sc, 35, "}", "Shift+Ctrl+];"},
        {"Shift+Ctrl+/ on a UK keyboard", '?', sc, 61, "?", "Shift+Ctrl+/;"},
        {"Shift+Ctrl+A", 'A', sc, 38, "\x01", "Shift+Ctrl+A;"},
        {"Ctrl+1 is not Shift+Ctrl+1", '1', ssCtrl, 10, "1", "Ctrl+1;"},
        // The key of the digit row on a keyboard whose row types symbols unshifted still is its digit.
        {"AZERTY Ctrl+1", '&', ssCtrl, 10, "&", "Ctrl+1;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        SimulateDisplayKey(form, c.qtKey, c.shift, c.keyCode, c.text);
        EXPECT_EQ(ran, c.expect);
    }
}

// Shift alone still types the shifted characters into the box.
TEST_F(ShiftKeys, ShiftedCharactersStillType) {
    SimulateDisplayKey(form, '!', ssShift, 10, "!");
    SimulateDisplayKey(form, 0xA3, ssShift, 12, "\xC2\xA3");
    SimulateDisplayKey(form, '_', ssShift, 20, "_");
    SimulateKey(form, '9', ssShift);
    SimulateKey(form, 0xBF, ssShift);
    EXPECT_EQ(box->Text(), "!\xA3_(?");
    EXPECT_EQ(ran, "");
}

} // namespace
