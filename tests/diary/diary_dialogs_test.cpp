// The diary's small questions: the overlap with its five texts (also given as lines of one text), the
// choice for a pupil dropped on a booking, and the list of bookings the week load could not place.

#include "../face/picture.h"
#include "diary/diary_neighbour.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_lists.h"
#include "grid_fixture.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace diary_test {
namespace {

// Runs the diary's small dialogs with queued answers. A test first hands AnswerNextModal a lambda,
// then asks its question; the lambda runs while the dialog is open, copies or checks what it shows
// and presses the button that ends it. The answer must be queued before the question is asked, and
// what the lambda captured by reference is checked after the call returns.
class DiaryDialogs : public TGridTest {
protected:
    void SetUp() override {
        TGridTest::SetUp();
        InstallDiary();
    }
    void TearDown() override {
        InstallDiaryNeighbour(nullptr);
        // An answer whose dialog did not open would otherwise stay queued and meet a dialog of a
        // later test.
        ClearTestAnswers();
        TGridTest::TearDown();
    }
};

TEST_F(DiaryDialogs, TheOverlapQuestionShowsBothPeriodsAndAcceptsOnlyWithOK) {
    for (TModalResult answer : {mrOk, mrCancel}) {
        // Fresh for each answer: if the dialog fails to open, the list stays empty and the
        // comparison below fails too.
        std::vector<AnsiString> shown;
        AnswerNextModal([&](TCustomForm* form) {
            auto* f = dynamic_cast<TFOverlapBooking*>(form);
            // A failed ASSERT leaves only this lambda, not the test body.
            ASSERT_NE(f, nullptr);
            shown = {f->Caption(), f->LabDate->Caption(), f->LabBookedStart->Caption(), f->LabBookedEnd->Caption(),
                     f->LabNewStart->Caption(), f->LabNewEnd->Caption()};
            if (answer == mrOk) picture::SaveGallery(*GrabControl(f), "overlap-booking");
            (answer == mrOk ? f->BtnOK : f->BtnCancel)->Click();
        });
        const bool accepted =
            DiaryNeighbour().AskAcceptOverlap("Wed, 12 Mar 2025", "09:00", "10:00", "09:30", "10:30");
        EXPECT_EQ(accepted, answer == mrOk);
        EXPECT_EQ(shown, (std::vector<AnsiString>{"Overlap", "Wed, 12 Mar 2025", "09:00", "10:00", "09:30", "10:30"}));
    }
}

TEST_F(DiaryDialogs, AnOverlapTextOfFewerLinesLeavesTheMissingValuesEmpty) {
    std::vector<AnsiString> shown;
    AnswerNextModal([&](TCustomForm* form) {
        auto* f = dynamic_cast<TFOverlapBooking*>(form);
        ASSERT_NE(f, nullptr);
        shown = {f->LabDate->Caption(), f->LabBookedStart->Caption(), f->LabBookedEnd->Caption(),
                 f->LabNewStart->Caption(), f->LabNewEnd->Caption()};
        f->BtnOK->Click();
    });
    // Two lines fill the date and the booked start; the other three labels must come out blank.
    EXPECT_TRUE(AskAcceptOverlapText("Wed, 12 Mar 2025\n09:00"));
    EXPECT_EQ(shown, (std::vector<AnsiString>{"Wed, 12 Mar 2025", "09:00", "", "", ""}));
}

// The choice counts only with OK: in the third case "separate" is clicked, yet Escape still gives
// pdoCancel.
TEST_F(DiaryDialogs, ADroppedPupilJoinsSplitsOrCancels) {
    struct {
        bool separate;
        TModalResult result;
        int answer;
    } cases[] = {{false, mrOk, pdoAsGroup}, {true, mrOk, pdoMakeDiff}, {true, mrCancel, pdoCancel},
                 {false, mrCancel, pdoCancel}};
    for (const auto& c : cases) {
        // The beep count runs on across the cases, so each one is measured from its own start.
        const int beeps = BeepsHeard();
        AnswerNextModal([&](TCustomForm* form) {
            auto* f = dynamic_cast<TFPupilDragOp*>(form);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->RbGroup->Selected()) << "the group is the first choice";
            if (c.separate) SimulateClick(f->RbSeparate, 5, 5);
            if (!c.separate && c.result == mrOk) picture::SaveGallery(*GrabControl(f), "pupil-drag-op");
            if (c.result == mrOk)
                f->BtnOK->Click();
            else
                SimulateKey(f, VK_ESCAPE);
        });
        EXPECT_EQ(DiaryNeighbour().AskPupilDropChoice(), c.answer) << c.separate << " " << c.result;
        EXPECT_EQ(BeepsHeard(), beeps + 1);
        // Zero left means that this question took the queued answer.
        EXPECT_EQ(PendingModalAnswers(), 0);
    }
}

TEST_F(DiaryDialogs, EditingAnErrorLineWithNothingSelectedSaysSo) {
    TStringList errors;
    errors.Add("L1-1-X=Overflow; Date: 12/03/2025; Time: 22:00 - 23:30");
    std::vector<AnsiString> told;
    OnExclaim = [&](const AnsiString& text) { told.push_back(text); };
    AnswerNextModal([&](TCustomForm* form) {
        auto* f = dynamic_cast<TFDiaryErrors*>(form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->List->Items()->Count(), 1);
        picture::SaveGallery(*GrabControl(f), "diary-errors");
        // Pressed with no line selected; the dialog stays open after the message, so Close is
        // still needed to end it.
        f->BtnEdit->Click();
        f->BtnClose->Click();
    });
    DiaryNeighbour().ShowDiaryErrors(&errors);
    // The handler refers to the local list, so it must be gone before the test returns.
    OnExclaim = nullptr;
    EXPECT_EQ(told, std::vector<AnsiString>{"Please select an item"});
}

} // namespace
} // namespace diary_test
