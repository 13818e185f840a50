// The "Digital Invitation" dialog of a connected instructor's welcome, as a user answers it: with the
// keyboard (Enter on the focused Cancel, Esc, the arrow keys between the two choices, Tab to "Invite")
// and with the mouse.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "face/fcctrl_buttons.h"
#include "people/profileovu.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace net_test {
namespace {

// The mode AskInvitationMode gives when the user answers the dialog with these steps.
int ModeAfter(const std::function<void(TFInvitation2*)>& steps) {
    bool shown = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* d = dynamic_cast<TFInvitation2*>(form);
        if (!d) {
            form->SetModalResult(mrCancel);
            return;
        }
        shown = true;
        steps(d);
        // A step that did not close the dialog leaves it to Cancel.
        if (d->ModalResult() == mrNone) d->SetModalResult(mrCancel);
    });
    const int mode = AskInvitationMode();
    ClearTestAnswers();
    EXPECT_TRUE(shown);
    return mode;
}

void ClickMiddle(TControl* c) {
    SimulateClick(c, c->Width() / 2, c->Height() / 2);
}

TEST(InvitationDialog, TheKeysAndTheMouseChooseRenewalOrNewComputer) {
    const struct {
        const char* name;
        std::function<void(TFInvitation2*)> steps;
        int mode;
    } cases[] = {
        {"Enter on the focused Cancel", [](TFInvitation2* d) { SimulateKey(d->ActiveControl(), VK_RETURN); }, 0},
        {"Esc", [](TFInvitation2* d) { SimulateKey(d->ActiveControl(), VK_ESCAPE); }, 0},
        {"Invite clicked", [](TFInvitation2* d) { ClickMiddle(d->BtnOK); }, 1},
        {"new computer clicked, then Invite",
         [](TFInvitation2* d) {
             ClickMiddle(d->rbResync);
             EXPECT_TRUE(d->rbResync->Selected());
             EXPECT_FALSE(d->rbRenew->Selected());
             ClickMiddle(d->BtnOK);
         },
         3},
        {"new computer chosen and renewal chosen again",
         [](TFInvitation2* d) {
             ClickMiddle(d->rbResync);
             ClickMiddle(d->rbRenew);
             ClickMiddle(d->BtnOK);
         },
         1},
        // The arrow keys move the focus between the two choices; Space takes the focused one.
        {"arrow down to the new computer, Space, Enter on Invite",
         [](TFInvitation2* d) {
             d->rbRenew->SetFocus();
             SimulateKey(d->rbRenew, VK_DOWN);
             EXPECT_EQ(d->ActiveControl(), d->rbResync) << (d->ActiveControl() ? std::string(d->ActiveControl()->Name()) : "none");
             SimulateKey(d->ActiveControl(), VK_SPACE);
             EXPECT_TRUE(d->rbResync->Selected());
             EXPECT_FALSE(d->rbRenew->Selected());
             d->BtnOK->SetFocus();
             SimulateKey(d->BtnOK, VK_RETURN);
         },
         3},
        {"Space on the new computer",
         [](TFInvitation2* d) {
             d->rbResync->SetFocus();
             SimulateKey(d->rbResync, VK_SPACE);
             EXPECT_TRUE(d->rbResync->Selected());
             ClickMiddle(d->BtnOK);
         },
         3},
        {"Tab to the new computer, Space, Enter on Invite",
         [](TFInvitation2* d) {
             d->rbRenew->SetFocus();
             SimulateKey(d->rbRenew, VK_TAB);
             EXPECT_EQ(d->ActiveControl(), d->rbResync);
             SimulateKey(d->ActiveControl(), VK_SPACE);
             EXPECT_TRUE(d->rbResync->Selected());
             d->BtnOK->SetFocus();
             SimulateKey(d->BtnOK, VK_RETURN);
         },
         3},
        {"Space on the focused Cancel",
         [](TFInvitation2* d) { SimulateKey(d->ActiveControl(), VK_SPACE); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModeAfter(c.steps), c.mode);
    }
}

} // namespace
} // namespace net_test
