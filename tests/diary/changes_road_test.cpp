// The road of a user who keeps change records: the program started through its entry with main()'s
// installs on a fresh home makes a diary; with tracking and the audit trail on, a booking and a lesson
// delete each write their audit line and their update file in the Outbox; a week copied to the next
// weeks opens "Diary Changes" on the copies, Network > Diary Changes opens it again, and Go to shows each
// copied lesson in the week. The run is a child process that writes what it saw and pictures.

#include <cstdlib>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "diary_road.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "platform/vcl/testing.h"
#include "diary/diary_neighbour.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/diary_changes.h"
#include "net/net_modules.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "shell/diary_seam.h"
#include "shell/main_form.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// Lines of today's audit file of the Lessons table, and files in the Outbox.
int AuditLines() {
    TStringList lines;
    const AnsiString file = AuditTbPath(SESN->GetDirectory(), "Lessons") + "2025-03-12.audit";
    if (FileExists(file)) LoadFromFileEx(file, lines);
    return lines.Count();
}
std::vector<AnsiString> Outbox() {
    return ListFolder(NetPath_Outbox(SESN->GetDirectory()), "*.tvnu");
}

// The next modal form is an HTML page: the link is followed.
void FollowLink(TRoad& road, const char* link) {
    AnswerNextModal([&road, link](TCustomForm* form) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
        if (!browser) {
            road.Note("unexpected form: " + std::string(form->Name()));
            form->SetModalResult(mrCancel);
            return;
        }
        bool cancel = false;
        browser->OnBeforeNavigate(browser, AnsiString("about:blank") + link, cancel);
    });
}

void Drive(TRoad& road) {
    auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
    if (!grid) return;
    // Tracking at its first level and the audit trail: the user's two settings.
    Switchboard.Mode = sm_SaveNetRecord;
    SetAPLO(Audit, true);
    const int owner = TbOvu->OvuID->AsInteger();
    road.Note("owner above 0: " + std::string(owner > 0 ? "yes" : "no"));

    // A lesson on Wednesday 10:00 writes one audit line and one update file.
    TBooking booking;
    booking.OvuID = owner;
    booking.LsnDate = Day(12);
    booking.LsnTime = 600;
    booking.Dura = 60;
    booking.PupSID = TbPup->AddPupil("Amy", "Pond");
    const int auditBefore = AuditLines();
    const std::size_t outboxBefore = Outbox().size();
    road.Note(std::string("booked: ") + (TbLsn->BookLesson(booking) ? "yes" : "no"));
    road.Note("booking audit lines: " + std::to_string(AuditLines() - auditBefore));
    road.Note("booking update files: " + std::to_string(Outbox().size() - outboxBefore));
    // The lesson's package and the pupil's profile, whose lesson count changed.
    int packages = 0;
    for (const AnsiString& name : Outbox()) packages += name.find(" Lesson to Instructor No. ") != AnsiString::npos;
    road.Note("lesson packages: " + std::to_string(packages));

    // A second lesson, deleted: its audit line "D" and the deletion notice, named with "z".
    TBooking spare = booking;
    spare.LsnTime = 900;
    TbLsn->BookLesson(spare);
    const int beforeDelete = AuditLines();
    road.Note(std::string("deleted: ") + (TbLsn->DeleteLesson(spare.LsnSID, TbGrp, false, TbInv) ? "yes" : "no"));
    road.Note("delete audit lines: " + std::to_string(AuditLines() - beforeDelete));
    int notices = 0;
    for (const AnsiString& name : Outbox()) notices += name.rfind("z", 0) == 0 && name.find(" Deleted to ") != AnsiString::npos;
    road.Note("deletion notices: " + std::to_string(notices));

    // The lesson selected in the week and copied to the next week: one copy asked for, the copy page
    // confirmed, the count told; Diary Changes opens on the copy.
    grid->ResetDate(Day(12));
    grid->SetVertScrollPos(0);
    grid->LoadWeekData();
    ProcessPendingEvents();
    const TRect cell = grid->GetCellCoord((600 - grid->CurStart()) / grid->TimeInterval(), int(Day(12) - grid->WeekStart()));
    SimulateClick(grid->PaintBox, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    ProcessPendingEvents();
    AnswerNextModalWith(mrOk);
    FollowLink(road, "#Copy");
    road.Box(mrOk);
    road.Click("CopyBooking1");
    ProcessPendingEvents();
    if (PendingModalAnswers() != 0) road.Note("unanswered copy");
    ClearTestAnswers();
    TFDiaryChanges* changes = FindDiaryChanges();
    road.Note(std::string("changes window: ") + (changes && changes->Visible() ? "shown" : "missing"));
    if (!changes) return;
    for (int i = 0; i < changes->Entries().Count(); ++i) {
        AnsiString text;
        changes->LBData(changes->LB, i, text);
        road.Note("entry: " + std::string(text));
    }
    road.Picture("road-diary-changes", changes);
    delete changes;

    // Network > Diary Changes opens it again on the newest session.
    road.Click("DiaryChanges1");
    ProcessPendingEvents();
    changes = FindDiaryChanges();
    road.Note("reopened entries: " + std::to_string(changes ? changes->Entries().Count() : 0));
    if (!changes) return;

    // Go to on each entry: the week of the lesson shows and the lesson is the current one.
    for (int i = 0; i < changes->Entries().Count(); ++i) {
        changes->LB->SetItemIndex(i);
        changes->GotoClick(nullptr);
        ProcessPendingEvents();
        const AnsiString entry = changes->Entries()[i];
        const AnsiString sid = entry.substr(entry.find('|') + 1);
        road.Note("goto " + std::to_string(i) + ": week of " + std::string(FormatDateTime("yyyy-mm-dd", grid->WeekStart())) +
                  (TbLsn->SIDField->AsString() == sid ? " on the lesson" : " elsewhere"));
    }
    road.Picture("road-diary-changes-goto");
}

} // namespace

// The program itself: this test program started again with the home to run in, and main()'s installs.
TEST(ChangesRoadProgram, Runs) {
    TRoad road;
    RunRoadProgram(
        road,
        [&road] { StartWithNewDiary(road); },
        [&road] {
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            if (DmNeighbour().IsDiaryOpen()) Drive(road);
        });
}

TEST(ChangesRoad, PostsAndDeletesAreRecordedAndCopiedLessonsAreListedAndVisited) {
    test_support::TTempFolder folder{"tarvelix-changes-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("ChangesRoadProgram.Runs", home);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    for (const char* line : {"diary open: yes", "owner above 0: yes", "booked: yes", "booking audit lines: 1",
                             "booking update files: 2", "lesson packages: 1", "deleted: yes", "delete audit lines: 1", "deletion notices: 1",
                             "changes window: shown", "box: 1 lesson(s) has been copied",
                             "entry: 19/03/2025 10:00 - New lesson", "reopened entries: 1",
                             "goto 0: week of 2025-03-17 on the lesson"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

} // namespace diary_test
