// After a window refuses what was typed or picked (a message, nothing done), the focus is in the box the
// message names, with its page shown, so that the next keys mend it: pressing the button took the focus,
// and left there the next Enter would only press it again.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../data/lessons_fixture.h"
#include "diary/booktest.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "money/invoiceoffer.h"
#include "people/subjectselector.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/treeview.h"
#include "shell/cc_logon.h"
#include "shell/dlg_assets.h"
#include "shell/dlg_period.h"

namespace {

class TRefusalFocusTest : public data_test::TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        // The log-on windows show the pictures of the message boxes.
        RegisterShellAssets();
    }
};

// Empties an edit as a user does: all of its text selected and deleted.
void Empty(TWinControl* edit) {
    edit->SetFocus();
    SimulateKey(edit, 'A', ssCtrl);
    SimulateKey(edit, VK_DELETE);
}

void Type(TWinControl* edit, const AnsiString& text) {
    Empty(edit);
    SimulateText(edit, text);
}

template <class T>
T* As(TCustomForm* form) {
    auto* window = dynamic_cast<T*>(form);
    EXPECT_NE(window, nullptr) << form->ClassName();
    return window;
}

struct TRefusal {
    const char* window;
    const char* message;
    // Opens the window through its own show function; it runs modal until the answer closes it.
    std::function<void()> open;
    // Leaves the window wrong as a user would; the box the refusal names and the button to press.
    std::function<std::pair<TWinControl*, TControl*>(TCustomForm*)> leaveWrong;
};

TEST_F(TRefusalFocusTest, ARefusalGivesTheNamedBoxBackToTheKeys) {
    AnsiString host, user, password, course, subject;
    const TRefusal cases[] = {
        {"Select Period: no dates", "Date period required",
         [] {
             TPeriod period;
             SelectPeriod(period);
         },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFSelectPeriod>(f);
             SimulateClick(w->BtnClearPeriod, 5, 5);
             return {w->EditFrom, w->BtnOK};
         }},
        {"Server Login: no server", "Server name required",
         [&] { StoyKtoIdet(host, user, password); },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFSlovoServer>(f);
             Empty(w->eHost);
             return {w->eHost, w->BtnOK};
         }},
        {"Server Login: no user", "User name required",
         [&] { StoyKtoIdet(host, user, password); },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFSlovoServer>(f);
             Type(w->eHost, "office");
             Empty(w->eUserName);
             return {w->eUserName, w->BtnOK};
         }},
        {"Select Subject: nothing picked", "Please select an item",
         [&] { SelectSubject(course, subject); },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFSubjectSelector>(f);
             return {w->TreeView1, w->OK};
         }},
        {"Special Offer: no lessons to buy", "Number of lessons required",
         [&] {
             TFInvoiceOffer offer(Main);
             offer.ShowModal();
         },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFInvoiceOffer>(f);
             Type(w->eBuy, "0");
             return {w->eBuy, w->BtnOK};
         }},
        {"Special Offer: more free than bought", "Invalid Special Offer",
         [&] {
             TFInvoiceOffer offer(Main);
             offer.ShowModal();
         },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFInvoiceOffer>(f);
             Type(w->eBuy, "3");
             Type(w->eFree, "5");
             return {w->eFree, w->BtnOK};
         }},
        {"Book a Test: no test centre", "Please select a Test Centre",
         [&] { BookDrivingTest(Amy, 600, kMonday); },
         [](TCustomForm* f) -> std::pair<TWinControl*, TControl*> {
             auto* w = As<TFBookTest>(f);
             Empty(w->eCentre);
             return {w->eCentre, w->BtnOK};
         }},
    };
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.window);
        bool answered = false;
        AnswerNextModal([&](TCustomForm* form) {
            answered = true;
            ProcessPendingEvents();
            auto [box, button] = c.leaveWrong(form);
            ASSERT_NE(box, nullptr);
            Boxes.Shown.clear();
            SimulateClick(button, 5, 5);
            ProcessPendingEvents();
            EXPECT_TRUE(Boxes.Has(c.message)) << (Boxes.Shown.empty() ? AnsiString("no message") : Boxes.Shown[0]);
            EXPECT_EQ(form->ModalResult(), mrNone);
            TWinControl* active = Screen->ActiveControl();
            EXPECT_EQ(active, box) << (active ? active->Name() : AnsiString("no control"));
            form->SetModalResult(mrCancel);
        });
        c.open();
        EXPECT_TRUE(answered);
    }
}

} // namespace
