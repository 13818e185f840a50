// Two programs on one diary folder, each with a home of its own, change the instructor memo of one lesson
// on its booking page, as two computers of an office do. The first types its note and so holds the
// lesson; the second, typing into the same memo, is refused and cancels: its memo shows what is stored.
// The first saves. The second types again: the memo now shows the first one's note and says it was
// changed on the other computer; what the second then types goes in beside that note, never over it.

#include <fstream>

#include "support/second_program.h"
#include "diary/celledit.h"
#include "face/fcctrl_buttons.h"
#include "face/fcmemo.h"
#include "platform/rtl/dateutils.h"
#include "real_diary_fixture.h"
#include "shell/diary_seam.h"

namespace diary_test {
namespace {

constexpr const char* kChildTest = "SharedMemoSecondProgram.RunsItsScenario";
constexpr const char* kFirstNote = "C1 memo: pick up at the station";
constexpr const char* kSecondNote = "C2 memo: prefers afternoons";

TDateTime Wednesday() {
    return EncodeDate(2025, 3, 12);
}

// The first computer: it books Amy's lesson on Wednesday at 10:00, opens its page when told, types its
// note into "Instructor memo" (the lesson is held from the first key), and saves and leaves the page when
// told.
class TFirstComputer : public TRealDiaryTest {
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
        TBooking booking;
        booking.Clear();
        booking.PupSID = TbPup->DataSet()->FieldByName("SID")->AsString();
        booking.LsnDate = Wednesday();
        booking.LsnTime = 600;
        booking.Dura = 60;
        if (!TbLsn->BookLesson(booking)) return 11;
        parent.Send('b');
        if (parent.Receive() != 'e') return 12;
        if (!TbLsn->LocateSID(booking.LsnSID)) return 13;
        int code = 14;
        AnswerNextModal([&](TCustomForm* form) {
            auto* page = dynamic_cast<TFCellEdit*>(form);
            if (!page) return;
            ProcessPendingEvents();
            page->MemoOvu->SetFocus();
            SimulateText(page->MemoOvu, kFirstNote);
            parent.Send(TbLsn->DataSet()->State() == dsEdit ? 'h' : 'x');
            if (parent.Receive() != 'r') {
                code = 15;
            } else {
                page->SaveBtn->Click();
                ProcessPendingEvents();
                TbLsn->DataSet()->Refresh();
                code = TbLsn->DataSet()->FieldByName("Memo")->AsString() == kFirstNote ? 0 : 16;
                parent.Send('d');
            }
            page->BtnOK->Click();
        });
        EditBooking();
        ClearTestAnswers();
        if (code != 0) return code;
        if (parent.Receive() != 'q') return 17;
        StopGrid();
        StopProgram();
        return 0;
    }
};

TEST(SharedMemoSecondProgram, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    test_support::ExitWithScenario<TFirstComputer>();
}

class SharedMemo : public TRealDiaryTest {};

TEST_F(SharedMemo, ANoteSavedOnOneComputerIsNotReplacedByTextTypedOverTheOldMemoOnTheOther) {
    Boxes.Answers.push_back(true);
    ASSERT_TRUE(DM->CreateAndOpenDiary(MakeDbName("Shared"))) << LastJixError;
    ASSERT_TRUE(TbOvu->AppendNew(true));
    TbOvu->OvuID->SetAsInteger(7);
    TbOvu->Name1->SetAsString("Bob");
    ASSERT_TRUE(TbOvu->Post(true));
    TbPup->AddPupil("Amy", "Pond");
    TbOvu->SelectInstructor(7);
    Grid()->ResetDate(Wednesday());
    test_support::TTempFolder homeB{"tarvelix-diary-shared-memo"};
    test_support::TSecondProgram first(kChildTest, "memo", homeB.Path(), 41, std::string(PathDatabase));
    ASSERT_EQ(first.Receive(), 'b');
    Grid()->LoadWeekData();
    TCell* cell = Grid()->Matrix()->CELL(RowOf(600), 2);
    ASSERT_EQ(cell->LessonsCount, 1);
    const AnsiString key = cell->Lesson.LsnSID;

    // Both pages are open on the lesson; the first computer types its note.
    std::vector<AnsiString> onLock, onTypingAgain;
    AnsiString afterCancel, shownAgain;
    bool browsing = false;
    ASSERT_TRUE(TbLsn->LocateSID(key));
    AnswerNextModal([&](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        ASSERT_NE(page, nullptr);
        ProcessPendingEvents();
        first.Send('e');
        ASSERT_EQ(first.Receive(), 'h');
        // This computer types into the same memo: the lock box, answered Cancel.
        page->MemoOvu->SetFocus();
        Boxes.Shown.clear();
        Boxes.Answers.assign({false});
        SimulateText(page->MemoOvu, "C");
        ProcessPendingEvents();
        onLock = Boxes.Shown;
        afterCancel = page->MemoOvu->Text();
        // The first computer saves its note.
        first.Send('r');
        ASSERT_EQ(first.Receive(), 'd');
        // This computer clicks the memo and types its note: the first key brings the saved note and the
        // word that it changed; the user then adds the note after it.
        Boxes.Shown.clear();
        Boxes.Answers.clear();
        SimulateClick(page->MemoOvu, 20, 10);
        SimulateText(page->MemoOvu, "C");
        ProcessPendingEvents();
        onTypingAgain = Boxes.Shown;
        shownAgain = page->MemoOvu->Text();
        browsing = TbLsn->DataSet()->State() == dsBrowse;
        page->MemoOvu->SetSelStart(int(shownAgain.size()));
        SimulateText(page->MemoOvu, AnsiString(" ") + kSecondNote);
        ProcessPendingEvents();
        page->BtnOK->Click();
    });
    EditBooking();
    EXPECT_EQ(PendingModalAnswers(), 0);
    ClearTestAnswers();

    ASSERT_EQ(onLock.size(), 1u);
    EXPECT_NE(onLock[0].find("Failed to lock record in the table 'Lessons'"), AnsiString::npos) << onLock[0];
    EXPECT_EQ(afterCancel, "") << "after Cancel the memo shows what is stored";
    ASSERT_EQ(onTypingAgain.size(), 1u) << "the user is told once";
    EXPECT_NE(onTypingAgain[0].find("changed on another computer"), AnsiString::npos) << onTypingAgain[0];
    EXPECT_EQ(shownAgain, kFirstNote) << "the saved note shows first";
    EXPECT_TRUE(browsing) << "the key that met the newer note changed nothing";
    // Read again as the other computer would: the saved note is kept, this computer's text beside it.
    TbLsn->DataSet()->Refresh();
    ASSERT_TRUE(TbLsn->LocateSID(key));
    EXPECT_EQ(TbLsn->DataSet()->FieldByName("Memo")->AsString(), AnsiString(kFirstNote) + " " + kSecondNote);
    first.Send('q');
    EXPECT_EQ(first.WaitOrKill(120000), 0);
}

} // namespace
} // namespace diary_test
