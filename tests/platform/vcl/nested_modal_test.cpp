// Dialogs opened from dialogs: when the window manager hands the activation to one of the disabled windows
// below (as it does when a progress window or a question box closes), the window that runs on top gets it.

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

class NestedModal : public ::testing::Test {
protected:
    void TearDown() override { ClearTestAnswers(); }
};

void Settle() {
    for (int i = 0; i < 20; ++i) ProcessPendingEvents();
}

// The road of an e-mail opened from the mail folders: the folders window and the composer are both modal,
// and while the message goes out a progress window disables every window, the composer too. A disabled
// window that is handed the activation passes it on to the window that takes keys, not to the other
// disabled dialog, which would hand it straight back.
TEST_F(NestedModal, ADisabledDialogPassesTheActivationToTheWindowOnTop) {
    TForm main(nullptr);
    main.SetCaption("main");
    main.Show();
    TForm folders(nullptr), composer(nullptr), progress(nullptr), question(nullptr);
    folders.SetCaption("folders");
    composer.SetCaption("composer");
    progress.SetCaption("progress");
    question.SetCaption("question");
    struct Seen {
        bool progressActive = false;
        TCustomForm* activeWithProgress = nullptr;
        bool questionActive = false;
        TCustomForm* activeWithQuestion = nullptr;
    } seen;
    AnswerNextModal([&](TCustomForm*) {
        AnswerNextModal([&](TCustomForm*) {
            // The progress window: every other window is disabled, the composer too.
            composer.SetEnabled(false);
            progress.Show();
            Settle();
            // The window manager gives the activation to the folders window below.
            folders.BringToFront();
            Settle();
            seen.progressActive = progress.Active();
            seen.activeWithProgress = Screen->ActiveForm();
            progress.Hide();
            composer.SetEnabled(true);
            Settle();
            // A question runs modally over the composer; the activation lands on the composer, then on
            // the folders window.
            AnswerNextModal([&](TCustomForm*) {
                Settle();
                composer.BringToFront();
                Settle();
                folders.BringToFront();
                Settle();
                seen.questionActive = question.Active();
                seen.activeWithQuestion = Screen->ActiveForm();
                question.SetModalResult(mrOk);
            });
            question.ShowModal();
            composer.SetModalResult(mrOk);
        });
        composer.ShowModal();
        folders.SetModalResult(mrOk);
    });
    folders.ShowModal();
    EXPECT_TRUE(seen.progressActive);
    ASSERT_NE(seen.activeWithProgress, nullptr);
    EXPECT_EQ(seen.activeWithProgress, &progress) << seen.activeWithProgress->Caption();
    EXPECT_TRUE(seen.questionActive);
    ASSERT_NE(seen.activeWithQuestion, nullptr);
    EXPECT_EQ(seen.activeWithQuestion, &question) << seen.activeWithQuestion->Caption();
    EXPECT_TRUE(main.Enabled());
}

} // namespace
