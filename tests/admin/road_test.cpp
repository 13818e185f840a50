// The road of a user who backs up: the program started through its entry with main()'s installs makes a
// diary with lessons over three weeks; File > Backup makes a dated backup with its status log, a snapshot
// and a re-audit; File > Audit lists the day's changes and shows one as a report; File > Extract Records
// makes a diary of one instructor. Then the program starts on a new, empty home and File > Backup
// restores the backup and the snapshot: the restored diaries open with every lesson in its week. Each run
// is a child process that writes what it saw and pictures of the windows.

#include <cstdlib>
#include <string>
#include <vector>

#include "../diary/diary_road.h"
#include "admin/audit.h"
#include "admin/backup.h"
#include "admin/extract.h"
#include "data/dm_lesson.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/fn_settings.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_parts.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

// The three weeks shown, one line a booking.
void Weeks(TDiaryRoad& road, const std::string& step) {
    for (int day : {10, 17, 24}) {
        road.Grid()->ResetDate(Day(day));
        road.Week(step + " " + std::to_string(day));
    }
    road.Grid()->ResetDate(Day(10));
}

// The next few message boxes: each noted and answered by its text (Yes to confirmations, No to the
// re-audit question, OK to the rest); what is left is cleared by the caller.
void AnswerBoxes(TDiaryRoad& road, int count) {
    for (int i = 0; i < count; ++i)
        AnswerNextModal([&road](TCustomForm* form) {
            auto* box = dynamic_cast<TFMsg*>(form);
            const std::string text = box ? OneLine(box->fcParagraph1->Lines()->Text()) : std::string(form->Name());
            road.Note("box: " + text);
            if (text.find("re-audit newly restored") != std::string::npos)
                form->SetModalResult(mrCancel); // the No of a Yes/No box
            else if (text.find("Operation:") != std::string::npos)
                form->SetModalResult(mrYes);
            else
                form->SetModalResult(mrOk);
        });
}

// The next modal form is the backup window: drive runs on it, its picture is taken, and it closes.
void OnBackupWindow(TDiaryRoad& road, const std::string& picture, std::function<void(TFBackup&)> drive) {
    AnswerNextModal([&road, picture, drive](TCustomForm* form) {
        auto* backup = dynamic_cast<TFBackup*>(form);
        road.Note(std::string("backup window: ") + (backup ? std::string(backup->Caption()) : "none"));
        if (backup) {
            drive(*backup);
            road.Picture(picture, backup);
        }
        form->SetModalResult(mrOk);
    });
}

// The first run: a diary with lessons over three weeks, backed up, snapshot, re-audited, browsed, and one
// instructor extracted.
void FirstRun(TDiaryRoad& road, const std::string& copies) {
    SetAPLO(Audit, true);
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Sam");
    TbOvu->Name2->SetAsString("Shaw");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    const int ovu = TbOvu->OvuID->AsInteger();
    struct Lesson {
        int day, start, minutes;
        AnsiString pupil;
    } lessons[] = {{10, 600, 60, amy}, {11, 720, 90, ben}, {13, 540, 120, amy},
                   {17, 600, 60, ben}, {19, 840, 60, amy}, {25, 660, 60, ben}};
    for (const Lesson& l : lessons) {
        TBooking b;
        b.OvuID = ovu;
        b.PupSID = l.pupil;
        b.LsnDate = Day(l.day);
        b.LsnTime = Word(l.start);
        b.Dura = Word(l.minutes);
        road.Note(std::string("booked: ") + (TbLsn->BookLesson(b) ? "yes" : "no"));
    }
    Weeks(road, "made");

    // File > Backup: a dated backup of the diary into the copies folder.
    OnBackupWindow(road, "road-backup-window", [&road, copies](TFBackup& form) {
        form.eParentBack->SetText(AnsiString(copies.c_str()) + "Backups\\");
        road.Box(mrYes);
        road.Box(mrOk);
        form.bBackFilesClick(form.bBackFiles);
        road.Note("saved name: " + std::string(form.eBackTo->Text()));
    });
    road.Click("Db_Backup1");
    // File > Backup, Snapshot page.
    OnBackupWindow(road, "road-snapshot-window", [&road, copies](TFBackup& form) {
        form.SetPage(btSnapshot);
        form.eParentSnap->SetText(AnsiString(copies.c_str()) + "Snapshots\\");
        road.Box(mrYes);
        road.Box(mrOk);
        form.bBackFilesClick(form.bMakeSnap);
        road.Note("snapshot name: " + std::string(form.eSnapTo->Text()));
    });
    road.Click("Db_Backup1");
    // File > Audit: the Lessons table's day, one change shown as its report.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* audit = dynamic_cast<TFAudit*>(form);
        if (audit) {
            audit->eFolders->SetItemIndex(2);
            audit->eFoldersClick(audit->eFolders);
            road.Note("audit heading: " + std::string(audit->Head1->Caption()));
            road.Note("audit dates: " + std::string(Trim(audit->eDates->Items()->Text())));
            road.Note("audit rows: " + std::to_string(audit->LB->Items()->Count()));
            TStringList report;
            if (audit->RecordReport(0, report)) road.Note("audit report: " + std::string(report[2]));
            road.Picture("road-audit-window", audit);
        }
        form->SetModalResult(mrOk);
    });
    road.Click("Db_Audit1");

    // File > Backup, Audit page: Re-audit.
    OnBackupWindow(road, "road-audit-page", [&road](TFBackup& form) {
        form.SetPage(btAudit);
        road.Box(mrYes);
        road.Box(mrOk);
        form.bBackFilesClick(form.bReaudit);
        road.Note("audit folder: " + std::string(GetDbFold(form.DestPath)));
    });
    road.Click("Db_Backup1");
    road.Note(std::string("diary after copies: ") + std::string(SESN->GetDiaryName()));

    // File > Extract Records: the current instructor into a new diary.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* extract = dynamic_cast<TFExtractRecords*>(form);
        if (extract) {
            road.Box(mrOk);
            extract->BtnOKClick(extract->BtnOK);
            road.Note("extracted: " + std::string(GetDbFold(DelSlash(extract->NewDiaryDir))) + " lessons " +
                      std::string(extract->Lsnrec->Caption()));
            road.Picture("road-extract-window", extract);
        }
        form->SetModalResult(mrOk);
    });
    road.Click("ExtractRecords1");
    // The extracted diary opens with the instructor's lessons.
    TStringList diaries;
    ScanFolders(diaries, PathDatabase);
    for (int i = 0; i < diaries.Count(); ++i)
        if (diaries[i] != "My Diary") road.OpenDialog(diaries[i]);
    road.Click("Db_Open1");
    road.Note("opened: " + std::string(SESN->GetDiaryName()));
    Weeks(road, "extracted");
}

// The second run on a new, empty home: no diary made; File > Backup restores the backup, then the
// snapshot.
void SecondRun(TDiaryRoad& road, const std::string& copies) {
    road.Note(std::string("diary at start: ") + (DmNeighbour().IsDiaryOpen() ? "open" : "none"));
    OnBackupWindow(road, "road-restore-window", [&road, copies](TFBackup& form) {
        road.Note(std::string("backup button: ") + (form.bBackFiles->Enabled() ? "on" : "off"));
        form.TakeRestoreFrom(btBackup, AnsiString(copies.c_str()) + "Backups\\My Diary.2025-03-12");
        road.Note("restored name: " + std::string(form.eBackNewName->Text()));
        road.Note("database type: " + std::string(form.eDbTypeBack->Caption()));
        AnswerBoxes(road, 5);
        form.bRestoreFilesClick(form.bRestoreFiles);
        ClearTestAnswers();
    });
    road.Click("Db_Backup1");
    road.Note("restored: " + std::string(SESN ? SESN->GetDiaryName() : AnsiString()));
    if (!road.Grid() || !DmNeighbour().IsDiaryOpen()) return;
    Weeks(road, "restored");
    road.Picture("road-restored-diary");

    OnBackupWindow(road, "road-restore-snapshot", [&road, copies](TFBackup& form) {
        form.SetPage(btSnapshot);
        form.TakeRestoreFrom(btSnapshot, AnsiString(copies.c_str()) + "Snapshots\\My Diary.2025-03-12");
        AnswerBoxes(road, 5);
        form.bRestoreFilesClick(form.bRestoreSnap);
        ClearTestAnswers();
    });
    road.Click("Db_Backup1");
    road.Note("snapshot restored: " + std::string(SESN->GetDiaryName()));
    Weeks(road, "from snapshot");
}

std::vector<std::string> RunProgram(const std::string& home, const std::string& copies, const char* run) {
    const std::string report = home + "road.txt";
    std::remove(report.c_str());
    setenv("TARVELIX_ADMIN_ROAD_RUN", run, 1);
    setenv("TARVELIX_ADMIN_ROAD_COPIES", copies.c_str(), 1);
    const auto [ended, status] = LaunchRoadProgram("AdminRoadProgram.Runs", home);
    unsetenv("TARVELIX_ADMIN_ROAD_RUN");
    std::vector<std::string> lines = ReadLines(report);
    lines.push_back("exit: " + std::to_string(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return lines;
}

} // namespace

TEST(AdminRoadProgram, Runs) {
    const char* run = std::getenv("TARVELIX_ADMIN_ROAD_RUN");
    const char* copiesText = std::getenv("TARVELIX_ADMIN_ROAD_COPIES");
    const bool first = run && std::string(run) == "first";
    const std::string copies = copiesText ? copiesText : "";
    TDiaryRoad road;
    RunRoadProgram(
        road,
        [&road, first] {
            SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
            InstallProgramModules();
            // The first start finds no diary: the first run makes one, the second starts without.
            road.NewDiaryDialog(first ? "My Diary" : "");

        },
        [&road, first, copies] {
            if (first && (!DmNeighbour().IsDiaryOpen() || !road.Grid())) {
                road.Note("no diary");
                return;
            }
            if (first)
                FirstRun(road, copies);
            else
                SecondRun(road, copies);
        });
}

TEST(AdminRoad, BackupSnapshotAuditAndExtractionThenRestoresOnANewHome) {
    test_support::TTempFolder copiesFolder{"tarvelix-admin-copies"};
    test_support::TTempFolder firstHome{"tarvelix-admin-road"};
    test_support::TTempFolder secondHome{"tarvelix-admin-road2"};
    for (const std::string& home : {firstHome.Path(), secondHome.Path()})
        std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::string all;
    for (const std::string& line : RunProgram(firstHome.Path(), copiesFolder.Path(), "first")) all += line + "\n";
    all += "----\n";
    for (const std::string& line : RunProgram(secondHome.Path(), copiesFolder.Path(), "second")) all += line + "\n";
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("saved name: My Diary.2025-03-12")) << all;
    EXPECT_TRUE(has("snapshot name: My Diary.2025-03-12")) << all;
    EXPECT_TRUE(has("audit folder: My Diary")) << all;
    EXPECT_TRUE(has("diary after copies: My Diary")) << all;
    EXPECT_NE(all.find("box: Completed: Wed, 12 Mar 2025 09:00:00 +0000 Errors:    0 Warnings:  0"), std::string::npos)
        << all;
    EXPECT_TRUE(has("audit dates: 2025-03-12.audit")) << all;
    EXPECT_TRUE(has("audit rows: 6")) << all;
    EXPECT_TRUE(has("audit report:   Status:        New")) << all;
    EXPECT_TRUE(has("extracted: Sam Shaw (2025-03-12) lessons 6 records extracted")) << all;
    EXPECT_TRUE(has("opened: Sam Shaw (2025-03-12)")) << all;
    EXPECT_TRUE(has("restored: My Diary.2025-03-12")) << all;
    EXPECT_TRUE(has("backup button: off")) << all;
    EXPECT_TRUE(has("database type: VANTOR")) << all;
    // Every lesson of the three weeks, as it was made, in the restored diary, the snapshot's and the
    // extracted instructor's.
    std::vector<std::string> made;
    size_t at = 0;
    while ((at = all.find("made ", at)) != std::string::npos) {
        const size_t end = all.find('\n', at);
        made.push_back(all.substr(at + 5, end - at - 5));
        at = end;
    }
    ASSERT_EQ(made.size(), 12u) << all;
    for (const std::string& line : made) {
        EXPECT_TRUE(has("restored " + line)) << line << "\n" << all;
        EXPECT_TRUE(has("from snapshot " + line)) << line << "\n" << all;
        EXPECT_TRUE(has("extracted " + line)) << line << "\n" << all;
    }
    EXPECT_TRUE(has("exit: 0")) << all;
}

} // namespace diary_test
