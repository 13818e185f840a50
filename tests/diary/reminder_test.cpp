// The reminder pop-up: its date and time, its text, and the answer of each button.

#include <gtest/gtest.h>

#include "../face/picture.h"
#include "diary/reminder.h"
#include "face/fcctrl_buttons.h"
#include "face/fcmemo.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/services.h"
#include "platform/vcl/testing.h"
#include "real_diary_fixture.h"

namespace diary_test {
namespace {

// On the program's data module and themes, as the minute check shows it.
class Reminder : public TRealDiaryTest {};

TEST_F(Reminder, DoneAcknowledgesItAndCancelLeavesItDue) {
    Global.DateFormats[dfMedium] = "ddd, dd mmm yyyy";
    const int day = int(EncodeDate(2025, 3, 12));
    std::string when, text;
    int interval = 0, flashes = 0;
    AnswerNextModal([&](TCustomForm* form) {
        auto* r = dynamic_cast<TFReminder*>(form);
        ASSERT_NE(r, nullptr);
        when = r->LabWhen->Caption();
        text = r->Memo->Lines()->Strings(1);
        // Every tick of its 400 ms timer flashes the waiting window's caption and task-bar entry.
        interval = int(r->Flash->Interval());
        const int before = FlashesAsked();
        for (int tick = 0; tick < 3; ++tick) r->Flash->OnTimer()(r->Flash);
        flashes = FlashesAsked() - before;
        picture::SaveGallery(*GrabControl(r), "reminder");
        r->BtnDone->Click();
    });
    EXPECT_TRUE(ShowReminder(day, 1020, "Call the garage\r\nabout the clutch"));
    EXPECT_EQ(when, "Wed, 12 Mar 2025 - 17:00");
    EXPECT_EQ(text, "about the clutch");
    EXPECT_EQ(interval, 400);
    EXPECT_EQ(flashes, 3);
    AnswerNextModal([](TCustomForm* form) { dynamic_cast<TFReminder*>(form)->BtnCancel->Click(); });
    EXPECT_FALSE(ShowReminder(day, 480, "Morning"));
    EXPECT_EQ(PendingModalAnswers(), 0);
}

} // namespace
} // namespace diary_test
