// The catalogue editors on a real diary: the test centres with their time tables, and the notices the
// other computers hear after a change.

#include "data/dm_common.h"
#include "data/net_seam.h"
#include "face/fcctrl_lists.h"
#include "people/edittestcentre.h"
#include "people/people_fixture.h"
#include "shell/dlg_input.h"

namespace people_test {
namespace {

// Records the catalogue notices instead of sending them.
struct TNoticeRecorder : TDataNetNeighbour {
    void NotifySubjectsChanged() override { Notices.push_back(500); }
    void NotifyTestCentresChanged() override { Notices.push_back(501); }
    std::vector<int> Notices;
};

class Catalogues : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        InstallDataNetNeighbour(&Net);
        OpenDiaryWithBob();
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallDataNetNeighbour(nullptr);
        TPeopleTest::TearDown();
    }
    // Runs the editor with the action inside it.
    void RunCentres(std::function<void(TFEditTestCentre*)> action) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* editor = dynamic_cast<TFEditTestCentre*>(form);
            ASSERT_NE(editor, nullptr) << form->Name();
            action(editor);
            editor->SetModalResult(mrOk);
        });
        PeopleNeighbour().EditTestCentreList();
    }
    static void TypeNext(const AnsiString& text) {
        AnswerNextModal([text](TCustomForm* form) {
            auto* input = dynamic_cast<TFInput*>(form);
            ASSERT_NE(input, nullptr) << form->Name();
            input->Edit1->SetText(text);
            input->SetModalResult(mrOk);
        });
    }
    static AnsiString Times(TFEditTestCentre* editor) { return editor->LBTime->Items()->Text(); }
    TNoticeRecorder Net;
};

TEST_F(Catalogues, LeavingTheCentresUnchangedSendsNoNotice) {
    RunCentres([](TFEditTestCentre* editor) {
        EXPECT_EQ(editor->Caption(), "Driving Test Centres");
        EXPECT_EQ(editor->LBTime->Items()->Count(), 8) << "the default centre's times are listed";
    });
    EXPECT_TRUE(Net.Notices.empty());
    EXPECT_FALSE(TbTst->Shown());
}

TEST_F(Catalogues, CentresAreAddedByExactNameAndTheirTimesKeptWithAColon) {
    const char separator = FormatSettings().TimeSeparator;
    FormatSettings().TimeSeparator = '.';
    RunCentres([this](TFEditTestCentre* editor) {
        Shoot(editor, "people_test_centres");
        // An existing name is refused; another letter case is a new centre.
        TypeNext("Leeds");
        editor->NewRecord();
        TypeNext("Leeds");
        editor->NewRecord();
        EXPECT_EQ(Boxes.Shown.size(), 1u);
        TypeNext("LEEDS");
        editor->NewRecord();
        EXPECT_EQ(TbTst->TestCentre->AsString(), "LEEDS");
        EXPECT_EQ(TbTst->DataSet()->RecordCount(), 3);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 8);
        // A time typed with the locale's separator is stored and listed with ":".
        TypeNext("09.30");
        editor->bNewTimeClick(editor);
        EXPECT_NE(TbTst->TestTime->AsString().find("09:30\r\n"), AnsiString::npos) << TbTst->TestTime->AsString();
        EXPECT_EQ(editor->LBTime->Items()->Strings(editor->LBTime->ItemIndex()), "09:30");
        // A time already there selects it and adds nothing.
        const AnsiString before = TbTst->TestTime->AsString();
        TypeNext("08.20");
        editor->bNewTimeClick(editor);
        EXPECT_EQ(TbTst->TestTime->AsString(), before);
        EXPECT_EQ(editor->LBTime->ItemIndex(), 0);
        // Deleting the last entry selects the new last one.
        editor->LBTime->SetItemIndex(editor->LBTime->Items()->Count() - 1);
        Boxes.Answers.push_back(true);
        editor->bDelTimeClick(editor);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 8);
        EXPECT_EQ(editor->LBTime->ItemIndex(), 7);
    });
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0], "The Test Centre named 'Leeds' already exists");
    EXPECT_EQ(Boxes.Shown[1], "Delete test time entry?\rTime: 15:39");
    EXPECT_EQ(Net.Notices, std::vector<int>{501});
    FormatSettings().TimeSeparator = separator;
}

TEST_F(Catalogues, TheTimeTableHoldsTwentyEightTimes) {
    RunCentres([this](TFEditTestCentre* editor) {
        // 27 times, then the 28th is accepted and the 29th refused naming 28.
        AnsiString times;
        for (int i = 0; i < 27; ++i) {
            const int hour = i / 2 + 7;
            times += AnsiString(hour < 10 ? "0" : "") + IntToStr(hour) + (i % 2 ? ":30" : ":00") + "\r\n";
        }
        ASSERT_TRUE(TbTst->Edit(true));
        TbTst->TestTime->SetAsString(times);
        ASSERT_TRUE(TbTst->Post(true));
        TypeNext("23:59");
        editor->bNewTimeClick(editor);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 28);
        EXPECT_EQ(editor->LBTime->ItemIndex(), 27);
        editor->bNewTimeClick(editor);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 28);
    });
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0], "The maximum 28 entries in the Time List has been reached");
}

} // namespace
} // namespace people_test
