// The memo editor on a real diary: the day without a memo, new memos one a day, "Go to date", the
// reminder cleared one by one or all at once, delete, and the report of a memo.

#include <string>

#include "../face/picture.h"
#include "data/dm_diary.h"
#include "diary/edimemo.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcedit_db.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcmemo.h"
#include "foundation/glob.h"
#include "platform/vcl/stdctrls.h"
#include "real_diary_fixture.h"
#include "shell/prnstr.h"

namespace diary_test {
namespace {

// Works on the open diary's own memo table: rows go in through TbMem, the editor runs over them,
// and the tests read TbMem back. The editor is either shown by EditMemos, with a handler queued
// beforehand to act as the user, or built directly and its methods called without showing it. Test
// and editor share TbMem's current row, so a helper that moves it changes what the next editor
// call works on.
class Memos : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        OpenDiaryWithBob();
        // The expected texts depend on these two formats: "14/03/2025" on the no-memo label and
        // "Thursday, 20 March 2025" in the box that refuses a second memo.
        Global.DateFormats[dfSmall] = "dd/mm/yyyy";
        Global.DateFormats[dfFull] = "dddd, d mmmm yyyy";
    }
    // A memo row of the day with the text and reminder minutes (0: none).
    static void AddRow(int day, const AnsiString& text, int reminder) {
        // A failed ASSERT here leaves only AddRow, not the test that called it, so the test would
        // go on without the row.
        ASSERT_TRUE(TbMem->AppendNew(true)) << LastJixError;
        TbMem->MemDate->SetAsDateTime(Day(day));
        TbMem->MemoField->SetAsString(text);
        // Minutes count from midnight, so 540 shows as 09:00. With 0 the field is not written at
        // all and stays null, which Reminders() lists as "-".
        if (reminder) TbMem->Reminder->SetAsInteger(reminder);
        ASSERT_TRUE(TbMem->Post(true)) << LastJixError;
    }
    static TDateTime Day(int day) { return EncodeDate(2025, 3, Word(day)); }
    static int Rows() { return TbMem->DataSet()->RecordCount(); }
    // The reminders of the memos in date order, "-" for none.
    static std::string Reminders() {
        std::string all;
        TDataSet* ds = TbMem->DataSet();
        // The walk leaves the table past its last row, so callers need FindDate again before
        // anything that works on the current memo.
        for (ds->First(); !ds->Eof(); ds->Next())
            all += (TbMem->Reminder->IsNull() ? std::string("-") : std::string(TbMem->Reminder->DisplayText())) + " ";
        return all;
    }
};

TEST_F(Memos, ADayWithoutAMemoShowsTheNoMemoStateAndGoToDateAsksForAnItem) {
    AddRow(10, "Service the car", 0);
    // These start at the opposite of what is expected, so the test fails if the handler never
    // runs.
    bool goTo = true;
    std::string noDate, focused;
    bool memoShown = true, deleteOn = true, reminderOn = true, stayed = false;
    // Queued before EditMemos because that call returns only once the form is closed.
    AnswerNextModal([&](TCustomForm* form) {
        auto* m = dynamic_cast<TFMemo*>(form);
        ASSERT_NE(m, nullptr);
        ProcessPendingEvents();
        memoShown = m->MemoText->Visible();
        deleteOn = m->DelRec->Enabled();
        reminderOn = m->EdReminder->Enabled();
        noDate = m->LabNoDate->Caption();
        focused = Screen->ActiveControl() ? std::string(Screen->ActiveControl()->Name()) : "";
        picture::SaveGallery(*GrabControl(m), "memo-no-record");
        m->BtnGoTo->Click();
        // With no memo to go to, the click must leave the modal result unset. The form is then
        // still open, and Exit is what ends it.
        stayed = m->ModalResult() == mrNone;
        m->BtnExit->Click();
    });
    TDateTime date = Day(14);
    goTo = EditMemos(false, date);
    EXPECT_FALSE(goTo);
    EXPECT_FALSE(memoShown);
    EXPECT_FALSE(deleteOn);
    EXPECT_FALSE(reminderOn);
    EXPECT_EQ(noDate, "14/03/2025");
    EXPECT_EQ(focused, "BtnExit");
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(Boxes.Has("Please select an item"));
}

TEST_F(Memos, NewAddsOneMemoADayAndGoToDateAnswersTheMemosDay) {
    AddRow(20, "Ring the test centre", 0);
    std::string calendarOn;
    AnswerNextModal([&](TCustomForm* form) {
        auto* m = dynamic_cast<TFMemo*>(form);
        ASSERT_NE(m, nullptr);
        // New on the no-memo day: the calendar opens on the requested day; the 14th is chosen.
        AnswerNextModal([&](TCustomForm* drop) {
            auto* d = dynamic_cast<TFDropCalendar*>(drop);
            ASSERT_NE(d, nullptr);
            calendarOn = FormatDateTime("dd/mm/yyyy", d->Calendar1->Date());
            d->Calendar1->SetDate(Day(14));
            d->SetModalResult(mrOk);
        });
        // This click opens the calendar as a second modal form inside the first, so its handler
        // has to be queued before the click.
        m->NewRec->Click();
        EXPECT_TRUE(m->MemoText->Visible());
        EXPECT_EQ(TbMem->MemDate->AsDateTime(), Day(14));
        // The 20th has its memo already: refused, nothing added.
        EXPECT_FALSE(m->AddMemo(Day(20)));
        // Go to date on the 20th's memo.
        ASSERT_TRUE(TbMem->FindDate(Day(20)));
        picture::SaveGallery(*GrabControl(m), "memo-editor");
        m->BtnGoTo->Click();
    });
    // The date goes in as the day to open on and comes back as the day to go to: 14 in, 20 out,
    // since the handler left the 20th current.
    TDateTime date = Day(14);
    EXPECT_TRUE(EditMemos(false, date));
    EXPECT_EQ(date, Day(20));
    EXPECT_EQ(calendarOn, "14/03/2025");
    EXPECT_TRUE(Boxes.Has("Memo on Thursday, 20 March 2025 already exists"));
    EXPECT_EQ(Rows(), 2);
    // Zero shows that both the editor's and the calendar's handlers were used.
    EXPECT_EQ(PendingModalAnswers(), 0);
}

TEST_F(Memos, RemindersAreClearedOneAtATimeOrAllAtOnce) {
    AddRow(10, "Monday", 540);
    AddRow(12, "Wednesday", 600);
    AddRow(13, "Thursday", 0);
    AddRow(14, "Friday", 660);
    TFMemo editor(Main, false, Day(12));
    ASSERT_EQ(std::string(TbMem->MemoField->AsString()), "Wednesday");
    // Cancel keeps it; OK clears the current memo's reminder only.
    Boxes.Answers = {false};
    // The single queued answer is used up here as Cancel. The later call finds none queued, and
    // its box counts as OK.
    editor.ClearReminderClick();
    EXPECT_EQ(Reminders(), "09:00 10:00 - 11:00 ");
    ASSERT_TRUE(TbMem->FindDate(Day(12)));
    editor.ClearReminderClick();
    EXPECT_EQ(Reminders(), "09:00 - - 11:00 ");
    EXPECT_TRUE(Boxes.Has("Clear selected reminder?"));
    // A memo without a reminder asks nothing.
    ASSERT_TRUE(TbMem->FindDate(Day(13)));
    // Emptied so that the check below sees only boxes from this call.
    Boxes.Shown.clear();
    editor.ClearReminderClick();
    EXPECT_TRUE(Boxes.Shown.empty());
    // Clear All: Cancel changes nothing; OK empties every reminder, the current row staying put.
    Boxes.Answers = {false};
    editor.ClearAllClick();
    EXPECT_EQ(Reminders(), "09:00 - - 11:00 ");
    ASSERT_TRUE(TbMem->FindDate(Day(13)));
    editor.ClearAllClick();
    // Checked before Reminders(), which would move off the row that must have stayed current.
    EXPECT_EQ(std::string(TbMem->MemoField->AsString()), "Thursday");
    EXPECT_EQ(Reminders(), "- - - - ");
    EXPECT_TRUE(Boxes.Has("All reminders has been cleared"));
}

TEST_F(Memos, DeleteAsksAndExitWritesThePendingEdit) {
    AddRow(12, "Wednesday", 0);
    AddRow(13, "Thursday", 0);
    TFMemo editor(Main, false, Day(12));
    Boxes.Answers = {false};
    editor.DeleteRecord();
    EXPECT_EQ(Rows(), 2);
    editor.DeleteRecord();
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(Boxes.Has("Delete selected record?"));
    // A change still in edit is written by Exit.
    ASSERT_TRUE(TbMem->Edit(true));
    TbMem->MemoField->SetAsString("Thursday: lessons moved");
    editor.ExitClick();
    EXPECT_EQ(editor.ModalResult(), mrCancel);
    ASSERT_TRUE(TbMem->FindDate(Day(13)));
    EXPECT_EQ(std::string(TbMem->MemoField->AsString()), "Thursday: lessons moved");
}

TEST_F(Memos, SearchModeOpensTheFindPromptAtOnceOverTheMemoTexts) {
    AddRow(10, "Service the car", 0);
    AddRow(12, "Call the garage", 0);
    std::string asked;
    // The prompt hook outlives the test while the replacement refers to its locals, so the old one
    // is kept and put back after the editor closes.
    auto saved = OnInputString;
    OnInputString = [&](AnsiString& text, const AnsiString& caption, const AnsiString&, int, TControl*) {
        asked = caption;
        text = "garage";
        return true;
    };
    std::string shown;
    AnswerNextModal([&](TCustomForm* form) {
        ProcessPendingEvents();
        shown = TbMem->MemoField->AsString();
        form->SetModalResult(mrCancel);
    });
    // The 20th has no memo, so the row shown can only come from the search, which has to pass over
    // "Service the car".
    TDateTime date = Day(20);
    EXPECT_FALSE(EditMemos(true, date));
    OnInputString = saved;
    EXPECT_EQ(asked, "Find Text");
    EXPECT_EQ(shown, "Call the garage");
}

TEST_F(Memos, TheReportListsTheDateAndTheMemo) {
    AddRow(12, "Call the garage", 0);
    TFMemo editor(Main, false, Day(12));
    editor.ResetReport();
    EXPECT_EQ(editor.Report.RecordsOffered, oaAll);
    EXPECT_EQ(editor.Report.RecordFilter, ftPeriod);
    EXPECT_EQ(editor.RecordDate(), Day(12));
    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(editor.FillReport(head, text, 0));
    const std::string all = text.Text();
    // The date is looked for as the field itself displays it, so the check does not fix a format.
    EXPECT_NE(all.find(TbMem->MemDate->DisplayText()), std::string::npos) << all;
    EXPECT_NE(all.find("Call the garage"), std::string::npos) << all;
}

} // namespace
} // namespace diary_test
