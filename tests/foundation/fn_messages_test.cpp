/*
 * Checks how messages travel from the calling functions to a hook or, when no hook is set, to the
 * system box, and how the button pressed becomes a result. The fixture clears the hooks and
 * installs a box that records its arguments and answers with a button chosen by the test. Hooks
 * receive the raw text, while the box receives it after the marks and the heading have been taken
 * apart. The last tests run without the fixture and cover the case without any box and the error
 * texts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/fn_messages.h"

namespace {

// Records what reached the system box and answers with a fixed button.
class SystemBoxFixture : public ::testing::Test {
protected:
    struct Shown {
        AnsiString message;
        AnsiString caption;
        TSysBoxIcon icon;
        TSysBoxButtons buttons;
    };

    void SetUp() override {
        // A hook left over from elsewhere would catch the message before it reached the box.
        ClearMessageHooks();
        ApplicationTitle = [] { return AnsiString("App Title"); };
        SystemMessageBox = [this](const AnsiString& m, const AnsiString& c, TSysBoxIcon i, TSysBoxButtons b) {
            // The answer is read at the time of the call, so a test can change it between two
            // messages.
            shown.push_back({m, c, i, b});
            return answer;
        };
    }
    void TearDown() override {
        ClearMessageHooks();
        // The box holds a pointer to this fixture and must not outlive it.
        SystemMessageBox = nullptr;
        ApplicationTitle = nullptr;
    }

    std::vector<Shown> shown;
    int answer = idOK;
};

// A text as the caller passes it, with the caption and the message that must reach the box.
struct HeadingCase {
    const char* text;
    const char* caption;
    const char* message;
};

TEST_F(SystemBoxFixture, HeadingAndMarks) {
    // At most two leading marks, ~ or a point, are taken off, so ~~~text keeps one. The first
    // character 01 then splits heading from message, unless nothing stands before it; a second one
    // stays in the message. An empty text is replaced by an error text, but a text made only of
    // marks gives an empty message. The DAT-2241 literal is written in two pieces because the D
    // and a after \x01 would otherwise be read as further hexadecimal digits.
    const HeadingCase cases[] = {
        {"~Delete it?\rSecond line", "App Title", "Delete it?\rSecond line"},
        {"~.text", "App Title", "text"},
        {".~text", "App Title", "text"},
        {"~~~text", "App Title", "~text"},
        {"~", "App Title", ""},
        {"~.", "App Title", ""},
        {"", "App Title", "ERROR: FN-999"},
        {"DAT-2241\x01"
         "DataSet is null",
         "DAT-2241", "DataSet is null"},
        {"\x01whole text", "App Title", "\x01whole text"},
        {"H\x01one\x01two", "H", "one\x01two"},
        {"~H\x01msg", "H", "msg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shown.clear();
        Inform(c.text);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, c.caption);
        EXPECT_EQ(shown[0].message, c.message);
        EXPECT_EQ(shown[0].icon, sbiInformation);
        EXPECT_EQ(shown[0].buttons, sbbOK);
    }
}

TEST_F(SystemBoxFixture, AnswersMapToResults) {
    answer = idCancel;
    EXPECT_FALSE(Warning("Delete selected record?"));
    EXPECT_FALSE(ErrorOC("x"));
    EXPECT_FALSE(Ask("x"));
    answer = idOK;
    EXPECT_TRUE(Warning("Delete selected record?"));
    EXPECT_TRUE(ErrorOC("x"));
    // The first box recorded is the one of the first Warning call above.
    EXPECT_EQ(shown[0].icon, sbiExclamation);
    EXPECT_EQ(shown[0].buttons, sbbOKCancel);
    answer = idNo;
    EXPECT_FALSE(AskYN("x"));
    EXPECT_FALSE(WarningYN("x"));
    // With three buttons a yes or no result is not enough, so the button itself comes back.
    EXPECT_EQ(AskYNC("x"), idNo);
    answer = idYes;
    EXPECT_TRUE(AskYN("x"));
    EXPECT_EQ(WarningYNC("x"), idYes);
    EXPECT_EQ(shown.back().buttons, sbbYesNoCancel);
    EXPECT_EQ(shown.back().icon, sbiExclamation);
}

TEST_F(SystemBoxFixture, ConfirmationDialogShowsWholeText) {
    answer = idIgnore;
    EXPECT_EQ(AskOIC("~Head\x01rest"), idIgnore);
    ASSERT_EQ(shown.size(), 1u);
    // This dialog drops the leading mark but does not split off a heading, so the character 01
    // stays in the message.
    EXPECT_EQ(shown[0].message, "Head\x01rest");
    EXPECT_EQ(shown[0].buttons, sbbOKCancelIgnore);
}

TEST_F(SystemBoxFixture, HooksReceiveTheTextUnchanged) {
    std::vector<AnsiString> got;
    OnErrorMsg = [&](const AnsiString& t) { got.push_back(t); };
    OnWarning = [&](const AnsiString& t) {
        got.push_back(t);
        return true;
    };
    OnAskOIC = [&](const AnsiString&) { return idCancel; };
    ErrorMsg("~E\x01msg");
    // The hook gets the empty text as it is, without the replacement that the box would show, and
    // its answer becomes the result.
    EXPECT_TRUE(Warning(""));
    EXPECT_EQ(AskOIC("q"), idCancel);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "~E\x01msg");
    EXPECT_EQ(got[1], "");
    // Once the hooks are gone, the same function must use the box again.
    ClearMessageHooks();
    ErrorMsg("now the system box");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(SystemBoxFixture, HookExceptionReachesTheCaller) {
    // The exception has to pass through StopMsg; swallowing it would let the caller carry on after
    // a stop.
    OnStopMsg = [](const AnsiString&) { throw std::runtime_error("boom"); };
    EXPECT_THROW(StopMsg("x"), std::runtime_error);
}

TEST(FnMessages, WithoutAnyUiTheDefaultButtonAnswers) {
    // This test has no fixture, so it takes away both ways of showing a message itself. The text
    // then goes to the error stream and the default button answers, which means yes or OK.
    ClearMessageHooks();
    SystemMessageBox = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(AskYN("Proceed?"));
    EXPECT_EQ(AskYNC("Proceed?"), idYes);
    EXPECT_TRUE(Warning("Careful"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Proceed?"), std::string::npos);
}

TEST(FnMessages, ErrorTexts) {
    EXPECT_EQ(FmtECode("FN-840", "text"), "[Error: FN-840]\rtext");
    EXPECT_EQ(FmtWCode("W-1", "text"), "[Warning: W-1]\rtext");
    SetLastJixError(255, "bad");
    // The number is shown in hexadecimal with at least four digits: 255 is padded to 00FF, while
    // 12345 has five digits and is not cut.
    EXPECT_EQ(LastJixError, "Error: 00FF\rbad");
    SetLastJixError(0x12345, "big");
    EXPECT_EQ(LastJixError, "Error: 12345\rbig");
    const AnsiString sys = FmtLastErrorStr(2);
    // Searching backwards from position 0 tests whether the text starts this way. The prefix has
    // nine characters, so a longer result must contain the system's own description too.
    EXPECT_EQ(sys.rfind("errno: 2 ", 0), 0u);
    EXPECT_GT(sys.size(), 9u);
}

} // namespace
