// Caption keys of the small dialogs: within one window no two controls that a user can reach may share
// an underlined letter, or Alt with that letter runs whichever comes first (a check box's key that is
// also the OK button's closes the dialog instead of ticking the box). Each dialog is opened through
// the function the program calls, and Alt with the letter of each check box is pressed as a user does.

#include "shell_fixture.h"

#include <map>
#include <string>
#include <vector>

#include "foundation/fn_settings.h"
#include "foundation/fn_mailfiles.h"
#include "face/fcctrl_buttons.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/cc_logon.h"
#include "shell/cc_users.h"
#include "shell/dlg_diskinfo.h"
#include "shell/dlg_pattern.h"
#include "shell/welcome.h"
#include "shell/dlg_input.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_options.h"
#include "shell/dlg_period.h"

namespace {

bool ShowsNow(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

// Every underlined letter of the window's shown controls, with the names of the controls that carry it.
std::map<char, std::vector<AnsiString>> CaptionKeys(TCustomForm* form) {
    std::map<char, std::vector<AnsiString>> keys;
    std::vector<TControl*> controls;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(form->Components(i)); c && ShowsNow(c)) controls.push_back(c);
    for (TControl* c : controls)
        if (const char key = GetHotkey(c->Caption()); key != 0)
            keys[key].push_back(c->Name().empty() ? c->Caption() : c->Name());
    return keys;
}

// The letters that two or more controls of the window share, as "O: BtnOK cSorted".
std::vector<std::string> SharedKeys(TCustomForm* form) {
    std::vector<std::string> shared;
    for (const auto& [key, names] : CaptionKeys(form)) {
        if (names.size() < 2) continue;
        std::string line(1, key);
        line += ":";
        for (const AnsiString& n : names) line += " " + n;
        shared.push_back(line);
    }
    return shared;
}

class CaptionKeysTest : public ShellTest {};

TEST_F(CaptionKeysTest, NoTwoControlsOfADialogShareTheirKey) {
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    TStringList lines;
    lines.Add("b");
    lines.Add("a");
    bool sorted = false;
    AnsiString text = "x";
    int number = 1;
    TPeriod period;
    AnsiString folder = home.Path();
    TConnectionIOMA account;
    const std::vector<Case> cases = {
        {"list editor", [&] { EditStrings(lines, 20, sorted); }},
        {"list editor without the sorted box", [&] { EditStrings(lines, 20); }},
        {"text input", [&] { InputString(text, "Name"); }},
        {"filter input", [&] { InputFilter(text, "Filter"); }},
        {"number input", [&] { InputNumber(number, "Count", "", true, 10, 0); }},
        {"period", [&] { SelectPeriod(period, "", "", "All records"); }},
        {"options", [&] { EditAplo(); }},
        {"no connection", [&] { AskNoConnection(); }},
        {"new diary", [&] { OpenNewDbFold(folder, "Mine"); }},
        {"connection", [&] { EditConnection(account, false, 0); }},
        {"log-on", [&] { StoyKtoIdet(); }},
        {"server log-on", [&] { StoyKtoIdet(text, text, text); }},
        {"database users", [&] { EditDbUsers(); }},
        {"change password", [&] { ChangeSlovo(text); }},
        {"password", [&] { InputPassword(text); }},
        {"reset password", [&] { ResetPassword(text, text, "school", "instructor"); }},
        {"locked audit file", [&] { ShowLockedAudiFile("audit.dat", "locked", "audit.dat"); }},
        {"disk info", [&] { DiskInfo('C'); }},
        {"brush pattern", [&] { EditBrushPattern(nullptr, text); }},
        {"welcome", [&] { ShowWelcomePage(Application); }},
    };
    for (const Case& c : cases) {
        bool shown = false;
        std::vector<std::string> shared;
        AnswerNextModal([&](TCustomForm* f) {
            shown = true;
            shared = SharedKeys(f);
            f->SetModalResult(mrCancel);
        });
        c.open();
        EXPECT_TRUE(shown) << c.what;
        EXPECT_EQ(shared, std::vector<std::string>()) << c.what;
    }
}

// Alt with the sorted box's letter ticks it and keeps the list editor open: the list sorts itself.
TEST_F(CaptionKeysTest, AltKeyOfTheSortedBoxTicksIt) {
    TStringList lines;
    lines.Add("b");
    lines.Add("a");
    bool sorted = false;
    bool stillOpen = false;
    AnswerNextModal([&](TCustomForm* f) {
        auto* box = dynamic_cast<TControl*>(f->FindComponent("cSorted"));
        ASSERT_NE(box, nullptr);
        SimulateKey(f, Word(GetHotkey(box->Caption())), ssAlt);
        stillOpen = f->ModalResult() == mrNone;
        if (stillOpen) f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(EditStrings(lines, 20, sorted));
    EXPECT_TRUE(stillOpen) << "the key ran another control";
    EXPECT_TRUE(sorted);
    EXPECT_EQ(lines.CommaText(), "a,b");
}

} // namespace
