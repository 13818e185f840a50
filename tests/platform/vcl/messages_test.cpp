/*
 * Checks the ways a message reaches a control: at once through Perform or SendMessage, or queued
 * by PostMessage until ProcessPendingEvents runs. A Receiver notes in Seen what its WndProc gets
 * and answers one message with a result, so a test can compare both. The last test stands apart
 * and turns shortcuts into text and back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

// A control that answers one of the program's messages with a result and records what it saw.
struct Receiver : TCustomControl {
    using TCustomControl::TCustomControl;
    std::vector<Cardinal> Seen;
    void WndProc(TMessage& m) override {
        if (m.Msg == UM_DIARYREOPEN) {
            Seen.push_back(m.Msg);
            // The result depends on WParam, so a test can tell that the parameter went in and the
            // answer came back.
            m.Result = m.WParam == 1 ? 1 : 0;
            return;
        }
        if (m.Msg == UM_DIARYNOTICE) Seen.push_back(Cardinal(m.WParam));
        TCustomControl::WndProc(m);
    }
};

TEST(Messages, PerformAndSendReturnTheResult) {
    TForm form(nullptr);
    auto* r = new Receiver(&form);
    r->SetParent(&form);
    EXPECT_EQ(r->Perform(UM_DIARYREOPEN, 1, 0), 1);
    EXPECT_EQ(r->Perform(UM_DIARYREOPEN, 2, 0), 0);
    EXPECT_EQ(SendMessage(r->Handle(), UM_DIARYREOPEN, 1, 0), 1);
    // No control has this handle: the call gives 0 and adds nothing to Seen, which keeps its three
    // entries.
    EXPECT_EQ(SendMessage(0xFFFFFF, UM_DIARYREOPEN, 1, 0), 0);
    EXPECT_EQ(r->Seen.size(), 3u);
}

TEST(Messages, PostedMessagesArriveLaterInOrderAndCanBeRemoved) {
    TForm form(nullptr);
    auto* r = new Receiver(&form);
    r->SetParent(&form);
    HWND h = r->Handle();
    ASSERT_TRUE(PostMessage(h, UM_DIARYNOTICE, 2, 0));
    ASSERT_TRUE(PostMessage(h, UM_DIARYNOTICE, 3, 0));
    ASSERT_TRUE(PostMessage(h, UM_DIARYNOTICE, 4, 0));
    EXPECT_TRUE(r->Seen.empty());
    // Removes one message, the oldest match: 2 goes, while 3 and 4 stay queued.
    EXPECT_TRUE(RemovePendingMessage(h, UM_DIARYNOTICE));
    EXPECT_FALSE(RemovePendingMessage(h, UM_ALPHABLEND));
    ProcessPendingEvents();
    EXPECT_EQ(r->Seen, (std::vector<Cardinal>{3, 4}));
}

TEST(Messages, PostToFreedControlIsDropped) {
    auto* form = new TForm(nullptr);
    auto* r = new Receiver(form);
    r->SetParent(form);
    HWND h = r->Handle();
    ASSERT_TRUE(PostMessage(h, UM_DIARYNOTICE, 1, 0));
    // The form owns the receiver, so both are gone while the message is still queued.
    delete form;
    EXPECT_FALSE(PostMessage(h, UM_DIARYNOTICE, 1, 0));
    ProcessPendingEvents(); // must not touch the freed control
    SUCCEED();
}

TEST(Messages, ShortCutTextRoundTrips) {
    struct Case {
        TShortCut sc;
        const char* text;
    } cases[] = {{TShortCut('S' | scCtrl), "Ctrl+S"},
                 {VK_F5, "F5"},
                 {TShortCut(VK_DELETE | scShift), "Shift+Del"},
                 {TShortCut(VK_RETURN | scCtrl | scAlt), "Ctrl+Alt+Enter"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc);
    }
    EXPECT_EQ(ShortCut('A', ssCtrl | ssShift), TShortCut('A' | scCtrl | scShift));
}

} // namespace
