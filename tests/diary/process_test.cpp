// Two programs, each with a home of its own, on one diary: a lesson the second books shows in the first's
// grid after a reload; while the second holds that lesson in edit the first's drag, and a change on its
// booking page, are refused after the lock retries and change nothing; once released they go through.

#include <fstream>

#include "support/second_program.h"
#include "diary/celledit.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit_db.h"
#include "face/fcmemo.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "real_diary_fixture.h"
#include "shell/diary_seam.h"

namespace diary_test {
namespace {

constexpr const char* kChildTest = "GridSecondProgram.RunsItsScenario";

TDateTime D(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The second program: its own home, the shared diary through its own data module.
class TDiaryChild : public TRealDiaryTest {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}
    int Run() {
        const test_support::TChildSettings settings;
        std::ofstream(std::string(settings.Home) + "install.ini")
            << "[install]\r\nDatabaseID=" << settings.Database << "\r\n";
        StartProgram(settings.Home, false);
        StartGrid();
        Boxes.Answers.push_back(true);
        if (!DM->ConnectAndOpenDiary("", "Shared", "", 0, settings.Folder)) return 10;
        TbOvu->SelectInstructor(7);
        const test_support::TProgramChannel& parent = settings.Parent;
        // A lesson for Amy on Wednesday at 10:00.
        TBooking booking;
        booking.Clear();
        booking.PupSID = TbPup->DataSet()->FieldByName("SID")->AsString();
        booking.LsnDate = D(12);
        booking.LsnTime = 600;
        booking.Dura = 60;
        if (!TbLsn->BookLesson(booking)) return 11;
        parent.Send('b');
        // The lesson held in edit, with its record lock, until the first program says so.
        if (parent.Receive() != 'e') return 12;
        if (!TbLsn->LocateSID(booking.LsnSID) || !TbLsn->Edit(true)) return 13;
        parent.Send('h');
        if (parent.Receive() != 'r') return 14;
        TbLsn->DataSet()->Cancel();
        parent.Send('d');
        if (parent.Receive() != 'q') return 15;
        StopGrid();
        StopProgram();
        return 0;
    }
};

TEST(GridSecondProgram, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    test_support::ExitWithScenario<TDiaryChild>();
}

class TwoPrograms : public TRealDiaryTest {
protected:
    // The shared diary with its instructor Bob (7) and pupil Amy, the week of the 12th shown.
    void OpenSharedDiary() {
        Boxes.Answers.push_back(true);
        ASSERT_TRUE(DM->CreateAndOpenDiary(MakeDbName("Shared"))) << LastJixError;
        ASSERT_TRUE(TbOvu->AppendNew(true));
        TbOvu->OvuID->SetAsInteger(7);
        TbOvu->Name1->SetAsString("Bob");
        ASSERT_TRUE(TbOvu->Post(true));
        TbPup->AddPupil("Amy", "Pond");
        TbOvu->SelectInstructor(7);
        Grid()->ResetDate(D(12));
    }
    // The key of the lesson the second program booked, once the week is read again.
    AnsiString TheOthersLesson() {
        Grid()->LoadWeekData();
        TCell* cell = Grid()->Matrix()->CELL(RowOf(600), 2);
        EXPECT_EQ(cell->LessonsCount, 1);
        return cell->LessonsCount == 1 ? cell->Lesson.LsnSID : AnsiString();
    }
};

TEST_F(TwoPrograms, TheOthersLessonShowsAfterAReloadAndMovesOnlyOnceItIsReleased) {
    ASSERT_NO_FATAL_FAILURE(OpenSharedDiary());
    Grid()->OnMoveLesson = [](const AnsiString& key, TDateTime date, int time) {
        return TbLsn->MoveLesson(key, time, date);
    };
    test_support::TTempFolder homeB{"tarvelix-diary-b"};
    test_support::TSecondProgram second(kChildTest, "book", homeB.Path(), 37, std::string(PathDatabase));
    ASSERT_EQ(second.Receive(), 'b');

    // Not shown until the week is read again.
    EXPECT_EQ(Grid()->LessonsCount, 0);
    Grid()->LoadWeekData();
    ASSERT_EQ(Grid()->LessonsCount, 1);
    TCell* cell = Grid()->Matrix()->CELL(RowOf(600), 2);
    ASSERT_EQ(cell->LessonsCount, 1);
    const AnsiString key = cell->Lesson.LsnSID;
    EXPECT_EQ(GroupItemName(cell->Lesson.Pupils, 0), "Amy Pond");

    auto drag = [this] {
        TDiary* g = Grid();
        auto middle = [g](int row, int column) {
            const TRect r = g->GetCellCoord(row, column);
            return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        };
        const TPoint from = middle(RowOf(600), 2), to = middle(RowOf(660), 3);
        SimulateMouseDown(g->PaintBox, from.X, from.Y);
        SimulateMouseMove(g->PaintBox, from.X + 1, from.Y + 1, ssLeft);
        SimulateMouseMove(g->PaintBox, from.X + 6, from.Y + 6, ssLeft);
        SimulateMouseMove(g->PaintBox, to.X, to.Y, ssLeft);
        SimulateMouseUp(g->PaintBox, to.X, to.Y);
    };
    second.Send('e');
    ASSERT_EQ(second.Receive(), 'h');
    const size_t boxes = Boxes.Shown.size();
    // Yes to the move; Cancel once the lock message has come after the engine's retries.
    Boxes.Answers.assign({true, false});
    drag();
    ASSERT_GT(Boxes.Shown.size(), boxes + 1) << "the move question, then the lock message";
    EXPECT_NE(Boxes.Shown[boxes].find("Move lesson from:"), AnsiString::npos);
    const AnsiString refusal = Boxes.Shown.back();
    EXPECT_NE(LowerCase(refusal).find("lock"), AnsiString::npos) << refusal;
    ASSERT_TRUE(TbLsn->LocateSID(key));
    EXPECT_EQ(TbLsn->LsnDate->AsDateTime(), D(12)) << "nothing changed";
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 600);

    second.Send('r');
    ASSERT_EQ(second.Receive(), 'd');
    drag();
    ASSERT_TRUE(TbLsn->LocateSID(key));
    EXPECT_EQ(TbLsn->LsnDate->AsDateTime(), D(13));
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 660);
    EXPECT_TRUE(Grid()->IsLessonDisplayed(key));
    EXPECT_EQ(Grid()->GetDate(), D(13));
    EXPECT_EQ(Grid()->GetTime().Minutes(), 660);
    second.Send('q');
    EXPECT_EQ(second.Wait(), 0);
}

TEST_F(TwoPrograms, ABookingHeldByTheOtherProgramIsNotChangedOnThePageUntilReleased) {
    ASSERT_NO_FATAL_FAILURE(OpenSharedDiary());
    test_support::TTempFolder homeB{"tarvelix-diary-page-b"};
    test_support::TSecondProgram second(kChildTest, "book", homeB.Path(), 38, std::string(PathDatabase));
    ASSERT_EQ(second.Receive(), 'b');
    const AnsiString key = TheOthersLesson();
    ASSERT_FALSE(key.empty());

    // The page's time changed and saved, then the page left; whether the row could go into editing.
    auto change = [&key](const AnsiString& time) {
        bool editing = false;
        EXPECT_TRUE(TbLsn->LocateSID(key));
        AnswerNextModal([&](TCustomForm* form) {
            auto* page = dynamic_cast<TFCellEdit*>(form);
            ASSERT_NE(page, nullptr);
            ProcessPendingEvents();
            editing = page->EdTime->DataLink()->Edit();
            if (editing) {
                page->EdTime->SetText(time);
                page->EdTime->DataLink()->Modified();
                page->SaveBtn->Click();
            }
            page->BtnOK->Click();
        });
        EditBooking();
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
        return editing;
    };
    second.Send('e');
    ASSERT_EQ(second.Receive(), 'h');
    const size_t boxes = Boxes.Shown.size();
    Boxes.Answers.assign({false, false, false});
    EXPECT_FALSE(change("11:30")) << "the other program holds the lesson";
    ASSERT_GT(Boxes.Shown.size(), boxes);
    EXPECT_NE(LowerCase(Boxes.Shown[boxes]).find("lock"), AnsiString::npos) << Boxes.Shown[boxes];
    ASSERT_TRUE(TbLsn->LocateSID(key));
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 600) << "nothing written";

    second.Send('r');
    ASSERT_EQ(second.Receive(), 'd');
    Boxes.Answers.clear();
    EXPECT_TRUE(change("11:30"));
    ASSERT_TRUE(TbLsn->LocateSID(key));
    EXPECT_EQ(TbLsn->LsnTime->AsInteger(), 690);
    second.Send('q');
    EXPECT_EQ(second.WaitOrKill(120000), 0);
}

// While the other program holds the lesson, a key typed into the instructor memo on the page meets the
// lock box once; Cancel leaves the memo showing what is stored (the key gone, Save off, nothing to write
// when the memo is left); once the other program lets go, what is typed goes in and is saved when the
// page is left.
TEST_F(TwoPrograms, AKeyTypedWhileTheOtherProgramHoldsTheLessonIsRefusedAndTypingGoesInOnceReleased) {
    ASSERT_NO_FATAL_FAILURE(OpenSharedDiary());
    test_support::TTempFolder homeB{"tarvelix-diary-memo-b"};
    test_support::TSecondProgram second(kChildTest, "book", homeB.Path(), 39, std::string(PathDatabase));
    ASSERT_EQ(second.Receive(), 'b');
    const AnsiString key = TheOthersLesson();
    ASSERT_FALSE(key.empty());
    second.Send('e');
    ASSERT_EQ(second.Receive(), 'h');

    std::vector<AnsiString> whileTyping, onLeave, once;
    AnsiString shown;
    bool saveEnabled = true;
    ASSERT_TRUE(TbLsn->LocateSID(key));
    AnswerNextModal([&](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        ASSERT_NE(page, nullptr);
        ProcessPendingEvents();
        page->MemoOvu->SetFocus();
        ProcessPendingEvents();
        // The engine's lock question is answered Cancel: the lesson stays the other program's.
        Boxes.Shown.clear();
        Boxes.Answers.assign({false});
        SimulateText(page->MemoOvu, "W");
        ProcessPendingEvents();
        whileTyping = Boxes.Shown;
        shown = page->MemoOvu->Text();
        saveEnabled = page->SaveBtn->Enabled();
        // Leaving the memo has nothing to write.
        Boxes.Shown.clear();
        SimulateKey(page->MemoOvu, VK_TAB);
        ProcessPendingEvents();
        onLeave = Boxes.Shown;
        second.Send('r');
        EXPECT_EQ(second.Receive(), 'd');
        Boxes.Shown.clear();
        Boxes.Answers.clear();
        page->MemoOvu->SetFocus();
        SimulateText(page->MemoOvu, "Wet roads");
        ProcessPendingEvents();
        once = Boxes.Shown;
        page->BtnOK->Click();
    });
    EditBooking();
    EXPECT_EQ(PendingModalAnswers(), 0);
    ClearTestAnswers();

    ASSERT_EQ(whileTyping.size(), 1u) << (whileTyping.empty() ? AnsiString() : whileTyping.back());
    EXPECT_NE(LowerCase(whileTyping[0]).find("lock"), AnsiString::npos) << whileTyping[0];
    EXPECT_EQ(shown, "") << "the memo shows what is stored";
    EXPECT_FALSE(saveEnabled) << "nothing waits to be saved";
    EXPECT_TRUE(onLeave.empty()) << onLeave.back();
    EXPECT_TRUE(once.empty()) << once.back();
    ASSERT_TRUE(TbLsn->LocateSID(key));
    EXPECT_EQ(TbLsn->DataSet()->FieldByName("Memo")->AsString(), "Wet roads");
    second.Send('q');
    EXPECT_EQ(second.WaitOrKill(120000), 0);
}

} // namespace
} // namespace diary_test
