// The road of a user with day memos: the program started through its entry with main()'s installs makes a
// diary. Wednesday's day button opens the memo editor on a day without a memo; New writes Wednesday's memo
// with a reminder at 09:30 and Exit keeps the diary where it is. "Re&minders" opens the editor again, New
// adds a memo on the next week's Thursday and "Go to date" takes the diary there. At 09:31 the minute
// check pops Wednesday's reminder up: Cancel leaves it due, Done clears it.
// The run is a child process that writes what it saw, line by line, and pictures of its windows.

#include <cstdlib>
#include <string>

#include "data/dm_diary.h"
#include "diary/edimemo.h"
#include "diary/reminder.h"
#include "diary_road.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcmemo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

std::string Marks(TDiaryRoad&) {
    auto* header = dynamic_cast<TDiaryHeader*>(FMain->Header);
    std::string marks;
    for (int d = 0; d < 7; ++d) marks += header->MemoMarks[size_t(d)] ? "M" : "-";
    return marks;
}

// The editor's next New picks the day in the drop-down calendar.
void PickDay(TDiaryRoad& road, TDateTime day) {
    AnswerNextModal([&road, day](TCustomForm* form) {
        auto* d = dynamic_cast<TFDropCalendar*>(form);
        if (!d) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        road.Note("calendar on " + std::string(FormatDateTime("dd/mm/yyyy", d->Calendar1->Date())));
        d->Calendar1->SetDate(day);
        d->SetModalResult(mrOk);
    });
}

void Drive(TDiaryRoad& road) {
    TDiary* grid = road.Grid();
    grid->ResetDate(Day(12));
    auto* header = dynamic_cast<TDiaryHeader*>(FMain->Header);

    // Wednesday's day button: no memo yet; New writes one with a reminder; Exit.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* m = dynamic_cast<TFMemo*>(form);
        if (!m) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        ProcessPendingEvents();
        road.Note("editor: " + std::string(m->Caption()) + "; " + (m->NoMemo->Visible() ? "no memo " : "memo ") +
                  std::string(m->LabNoRecord->Caption()) + " " + std::string(m->LabNoDate->Caption()));
        road.Picture("road-memo-no-record", m);
        road.Box(mrOk);
        m->BtnGoTo->Click();
        PickDay(road, Day(12));
        m->NewRec->Click();
        ProcessPendingEvents();
        SimulateText(m->MemoText, "Ring the test centre");
        TbMem->Reminder->SetAsInteger(570);
        ProcessPendingEvents();
        road.Picture("road-memo-editor", m);
        m->BtnExit->Click();
    });
    const TRect b = header->ButtonRect(2);
    SimulateClick(header, (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    ProcessPendingEvents();
    if (PendingModalAnswers() != 0) road.Note("unanswered day button");
    ClearTestAnswers();
    road.Note("after exit: week of " + std::string(FormatDateTime("dd/mm/yyyy", grid->WeekStart())) + " marks " +
              Marks(road));
    if (TbMem->FindDate(Day(12)))
        road.Note("memo: " + std::string(TbMem->MemoField->AsString()) + " at " +
                  std::string(TbMem->Reminder->DisplayText()));

    // "Re&minders": the diary's day has its memo; New on Thursday of the next week, then Go to date.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* m = dynamic_cast<TFMemo*>(form);
        if (!m) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        ProcessPendingEvents();
        road.Note("reminders opens on: " + std::string(Trim(m->MemoText->Lines()->Text())));
        PickDay(road, Day(20));
        m->NewRec->Click();
        ProcessPendingEvents();
        SimulateText(m->MemoText, "Mock test");
        ProcessPendingEvents();
        road.Picture("road-memo-new", m);
        m->BtnGoTo->Click();
    });
    road.Click("Reminder1");
    ClearTestAnswers();
    road.Note("after go to: week of " + std::string(FormatDateTime("dd/mm/yyyy", grid->WeekStart())) + " marks " +
              Marks(road));
    if (TbMem->FindDate(Day(20))) road.Note("new memo: " + std::string(TbMem->MemoField->AsString()));

    // The minute check at 09:31 pops Wednesday's reminder up.
    SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 31, 0, 0); });
    TbMem->LoadReminders();
    for (TModalResult answer : {mrCancel, mrOk}) {
        AnswerNextModal([&road, answer](TCustomForm* form) {
            auto* r = dynamic_cast<TFReminder*>(form);
            if (!r) {
                road.Note("unexpected form: " + std::string(form->Name()));
                return form->SetModalResult(mrCancel);
            }
            road.Note("pop-up: " + std::string(r->LabWhen->Caption()) + " " + std::string(r->Memo->Lines()->Text()));
            if (answer == mrCancel) road.Picture("road-memo-reminder", r);
            (answer == mrOk ? r->BtnDone : r->BtnCancel)->Click();
        });
        TbMem->FireDueReminders();
        road.Note(std::string("due after ") + (answer == mrOk ? "done: " : "cancel: ") +
                  std::to_string(TbMem->DueReminders().size()));
    }
    if (PendingModalAnswers() != 0) road.Note("unanswered reminder");
    if (TbMem->FindDate(Day(12)))
        road.Note(std::string("reminder after done: ") + (TbMem->Reminder->AsInteger() == 0 ? "none" : "still set"));
}

} // namespace

TEST(MemoRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { Drive(road); });
}

TEST(MemoRoad, ADayButtonOpensItsMemoGoToDateMovesTheDiaryAndADueReminderPopsUp) {
    test_support::TTempFolder folder{"tarvelix-memo-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("MemoRoadProgram.Runs", home);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    for (const char* line :
         {"diary open: yes", "editor: Reminder; no memo No record on 12 Mar 2025", "box: Please select an item",
          "calendar on 12/03/2025", "after exit: week of 10/03/2025 marks --M----",
          "memo: Ring the test centre at 09:30", "reminders opens on: Ring the test centre",
          "after go to: week of 17/03/2025 marks ---M---", "new memo: Mock test",
          "pop-up: Wed, 12 Mar 2025 - 09:30 Ring the test centre", "due after cancel: 1", "due after done: 0",
          "reminder after done: none"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

} // namespace diary_test
