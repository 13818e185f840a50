// The backup window on a real diary: backups, snapshots and audits made and restored, their folders and
// status logs, and the copies it refuses.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

#include "admin/audit.h"
#include "admin/extract.h"
#include "admin/import_prev.h"
#include "face/fcedit.h"
#include "admin_fixture.h"
#include "foundation/fn_files.h"
#include "foundation/fn_system.h"

namespace admin_test {
namespace {

using TBackupTest = TAdminTest;

TEST_F(TBackupTest, BackupAndRestoreGiveTheSameDiaryUnderNewNames) {
    const std::vector<std::string> before = DiaryRows();
    ASSERT_GE(before.size(), 10u);
    // A picture of the instructor and a file that must not travel.
    ForceDirectory(ImageFieldPath(SESN->GetDirectory()));
    { std::ofstream(Os(ImageFieldPath(SESN->GetDirectory()) + "\\bob.png")) << "png"; }
    { std::ofstream(Os(AddSlash(SESN->GetDirectory()) + "notes.txt")) << "old log"; }
    auto form = Window();
    const AnsiString first = MakeCopy(*form, 0);
    EXPECT_EQ(GetDbFold(first), "Ann.2024-06-03");
    EXPECT_EQ(IsBackup(first, btBackup), ibMyBackup);
    EXPECT_EQ(IsBackup(first, btSnapshot), ibNotMyBackup);
    // The status title is found whatever the case of its letters.
    {
        const AnsiString status = AddSlash(first) + "BackupStatus.txt";
        AnsiString text;
        ASSERT_GE(LoadFromFile(status, text), 0);
        ASSERT_TRUE(SaveToFile(status, UpperCase(text)));
        EXPECT_EQ(IsBackup(first, btBackup), ibMyBackup);
        EXPECT_EQ(IsBackup(first, btSnapshot), ibNotMyBackup);
        ASSERT_TRUE(SaveToFile(status, text));
    }
    EXPECT_EQ(SESN->GetDiaryName(), "Ann");
    // The diary's files less the excluded ones; the picture in Images.
    for (const std::string& name : Files(first)) {
        EXPECT_NE(name, "notes.txt");
        EXPECT_EQ(name.find(".lck"), std::string::npos) << name;
        EXPECT_NE(name.rfind("wan.", 0), 0u) << name;
        EXPECT_NE(name[0], '_') << name;
    }
    EXPECT_TRUE(FileExists(AddSlash(first) + "Images\\bob.png"));
    const auto log = StatusFile(first);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], std::string(StatusLine1[btBackup]));
    EXPECT_TRUE(HasLine(log, "Operation: Backup"));
    EXPECT_TRUE(HasLine(log, "Errors:    0")) << ::testing::PrintToString(log);
    EXPECT_TRUE(HasLine(log, "Warnings:  0"));
    EXPECT_TRUE(HasLine(log, "Read/Write OK"));

    // A second backup the same day goes beside the first.
    FixClock(EncodeDate(2024, 6, 3) + EncodeTime(9, 5, 7, 0));
    const AnsiString second = MakeCopy(*form, 0);
    EXPECT_EQ(GetDbFold(second), "Ann.2024-06-03@09.05.07");

    // Restored twice: two diaries, the second numbered; each opens with the same rows.
    EXPECT_EQ(Restore(*form, 0, first), "Ann.2024-06-03");
    EXPECT_EQ(DiaryRows(), before);
    EXPECT_TRUE(FileExists(ImageFieldPath(SESN->GetDirectory()) + "\\bob.png"));
    EXPECT_EQ(Restore(*form, 0, first), "Ann.2024-06-03(2)");
    EXPECT_EQ(DiaryRows(), before);
    EXPECT_TRUE(Boxes.Has("Would you like to re-audit newly restored diary?"));
}

// What the window shows, asks and keeps names folders as this desktop writes them: '/' between the parts,
// never a backslash nor a doubled separator, whatever form the settings held the folders in.
TEST_F(TBackupTest, FoldersShownAskedAndKeptAreLinuxPaths) {
    auto linux = [](const AnsiString& text) {
        return text.find('\\') == AnsiString::npos && text.find("//") == AnsiString::npos;
    };
    PathBackup = DelSlash(PathBackup) + "\\";
    auto form = Window();
    for (auto* field : {form->eDataDir, form->eParentBack, form->eParentSnap, form->eParentAudi}) {
        const AnsiString text = field->Text();
        EXPECT_TRUE(linux(text)) << text;
        EXPECT_EQ(text.front(), '/') << text;
        EXPECT_EQ(text.back(), '/') << text;
    }
    const AnsiString copy = MakeCopy(*form, 0);
    EXPECT_TRUE(linux(copy)) << copy;
    EXPECT_TRUE(linux(PathBackup)) << PathBackup;
    EXPECT_EQ(Restore(*form, 0, copy), "Ann.2024-06-03");
    EXPECT_TRUE(linux(form->eParentBack->Text())) << form->eParentBack->Text();
    EXPECT_TRUE(linux(form->DestPath)) << form->DestPath;
    // The confirmations and the word of where the status went.
    ASSERT_TRUE(Boxes.Has("Source: "));
    for (const AnsiString& box : Boxes.Shown) EXPECT_TRUE(linux(box)) << box;
    EXPECT_TRUE(Boxes.Has("Destination: " + copy));
}

// The status log's dates read as mail header dates by Python's email.utils.
TEST_F(TBackupTest, StatusLogDatesAreMailHeaderDates) {
    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    std::vector<std::string> dates;
    for (const std::string& line : StatusFile(copy)) {
        if (line.rfind("Started:   ", 0) == 0) dates.push_back(line.substr(11));
        if (line.rfind("Completed: ", 0) == 0) dates.push_back(line.substr(11));
    }
    ASSERT_EQ(dates.size(), 2u);
    for (const std::string& date : dates) {
        const std::string command = "python3 -c \"import email.utils,sys; t=email.utils.parsedate_to_datetime(sys.argv[1]); "
                                    "print(t.strftime('%Y-%m-%d %H:%M:%S %z'))\" '" + date + "'";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[128] = {};
        const char* got = fgets(buffer, sizeof buffer, p);
        pclose(p);
        ASSERT_NE(got, nullptr) << date;
        EXPECT_EQ(std::string(buffer), "2024-06-03 09:00:00 +0000\n") << date;
    }
}

// A backup's name typed into "Restore from" (not chosen in the folder browser) is found in the backup
// folder and its type read, as a chosen one's is; a name that is no backup stays unknown.
TEST_F(TBackupTest, ATypedBackupNameIsFoundInTheBackupFolder) {
    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    form->eParentBack->SetText(GetDbData(copy));
    form->eRestFromBack->SetText("No such copy");
    form->bRestoreFilesClick(form->bRestoreFiles);
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtNone);
    EXPECT_TRUE(Boxes.Has("Unknown database type"));
    form->eRestFromBack->SetText(GetDbFold(copy));
    Boxes.Answers = {true, false}; // restore it; no re-audit
    form->bRestoreFilesClick(form->bRestoreFiles);
    Boxes.Answers.clear();
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtVANTOR);
    ASSERT_FALSE(form->eBackNewName->Text().empty()) << "the restored diary's name";
    EXPECT_EQ(std::string(SESN->GetDiaryName()), std::string(form->eBackNewName->Text())) << "the restored diary is open";
}

// The help link of each window of the diary's safekeeping says what it helps on, never a placeholder.
TEST_F(TBackupTest, EachWindowNamesItsHelpLink) {
    auto backup = Window();
    TFAudit audit(Main);
    TFExtractRecords extract(Main);
    const struct {
        TFBaseNoPrint* form;
        const char* caption;
    } windows[] = {{backup.get(), "Help on Backup"}, {&audit, "Help on Audit"}, {&extract, "Help on Extract Records"}};
    for (const auto& w : windows) EXPECT_EQ(w.form->HelpTopic->Caption(), w.caption) << w.form->Name();
    // The backup and audit windows both explain how the trail is kept.
    std::vector<std::string> opened;
    const auto shell = ShellOpenHook;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(std::string(target));
        return 0;
    };
    for (TfcLink* link : {backup->HowAudit, audit.HowAudit}) {
        opened.clear();
        EXPECT_EQ(link->Caption(), "How Audit is saved");
        link->Click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_NE(opened[0].find("Q_1902-How_Audit_is_saved.htm"), std::string::npos) << opened[0];
    }
    ShellOpenHook = shell;
}

// A restored name typed by the user names the restored diary (numbered when a diary has it already) and
// stays when the copy is chosen after it; a name no folder can bear is refused and restores nothing.
TEST_F(TBackupTest, ATypedRestoredNameNamesTheRestoredDiary) {
    const std::vector<std::string> before = DiaryRows();
    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    EXPECT_FALSE(form->eBackNewName->ReadOnly());
    struct Case {
        const char* typed;
        const char* opened; // the restored diary's name; nullptr when the name is refused
    } cases[] = {{"Ann restored", "Ann restored"}, {"  Ann restored ", "Ann restored(2)"}, {"Ann/old", nullptr},
                 {"..", nullptr}, {"Ann:old", nullptr}, {"", "Ann.2024-06-03"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const AnsiString open = SESN->GetDiaryName();
        const std::vector<std::string> folders = Folders(PathDatabase);
        form->eBackNewName->SetText(c.typed);
        Boxes.Shown.clear();
        EXPECT_EQ(Restore(*form, 0, copy), c.opened ? c.opened : open);
        if (c.opened) {
            EXPECT_EQ(form->eBackNewName->Text(), c.opened);
            EXPECT_EQ(DiaryRows(), before);
        } else {
            EXPECT_TRUE(Boxes.Has("cannot name a diary")) << ::testing::PrintToString(Boxes.Shown);
            EXPECT_EQ(Folders(PathDatabase), folders);
        }
    }
}

// The knob of "Restore from" opens the folder browser on copies of the page's kind: the chosen copy fills
// the parent folder, its name and the restored name; Restore with no copy named opens the browser first.
TEST_F(TBackupTest, TheRestoreKnobPicksTheCopy) {
    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    form->eParentBack->SetText("");
    AnswerNextFolder(copy);
    form->eRestFromBack->ClickKnopku();
    EXPECT_EQ(form->eRestFromBack->Text(), GetDbFold(copy));
    EXPECT_EQ(DelSlash(form->eParentBack->Text()), DelSlash(GetDbData(copy)));
    EXPECT_EQ(form->eBackNewName->Text(), GetDbFold(copy));
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtVANTOR);
    form->eRestFromBack->SetText("");
    form->eBackNewName->SetText("");
    AnswerNextFolder(copy);
    Boxes.Answers = {true, false}; // restore it; no re-audit
    form->bRestoreFilesClick(form->bRestoreFiles);
    Boxes.Answers.clear();
    EXPECT_EQ(SESN->GetDiaryName(), GetDbFold(copy));
}

// Every edit of these windows that answers its knob shows the knob: the folder browsers, the copy picker,
// the database type and the instructor picker can all be reached with the mouse.
TEST_F(TBackupTest, EveryEditWithAKnobActionShowsItsKnob) {
    auto backup = Window();
    TFExtractRecords extract(Main);
    TFImportPrevEx import(Main);
    for (TComponent* form : std::initializer_list<TComponent*>{backup.get(), &extract, &import}) {
        int knobs = 0;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* edit = dynamic_cast<JEditButton*>(form->Components(i));
            if (!edit || !edit->OnKnopkaClick) continue;
            ++knobs;
            EXPECT_NE(edit->KnopkaKind(), knopNone) << form->Name() << "." << edit->Name();
        }
        EXPECT_GT(knobs, 0) << form->Name();
    }
}

} // namespace
} // namespace admin_test

namespace admin_test {
namespace {

// A folder copied file by file (sub-folders too).
void CopyTree(const AnsiString& from, const AnsiString& to) {
    fs::copy(Os(from), Os(to), fs::copy_options::recursive);
}

// The damaged copies of a good backup: each refused before the data folder or the settings change, and
// the previous diary open again.
TEST_F(TBackupTest, DamagedBackupsAreRefusedAndLeaveNothingBehind) {
    auto form = Window();
    RtComBack_On(*form);
    const AnsiString good = MakeCopy(*form, 0);
    const std::vector<std::string> before = DiaryRows();
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> damage;
        const char* reason;
    } cases[] = {
        {"cancelled",
         [](const std::string& f) { std::ofstream(f + "/BackupStatus.txt", std::ios::app) << "Cancelled by user\r\n"; },
         "cancelled by the user"},
        {"errors",
         [](const std::string& f) {
             std::string text;
             {
                 std::ifstream in(f + "/BackupStatus.txt");
                 text.assign(std::istreambuf_iterator<char>(in), {});
             }
             const size_t at = text.find("Errors:    0");
             text.replace(at, 12, "Errors:    2");
             std::ofstream(f + "/BackupStatus.txt") << text;
         },
         "2 error(s)"},
        {"removed table", [](const std::string& f) { fs::remove(f + "/Groups.dat"); }, "Groups"},
        {"truncated data",
         [](const std::string& f) { fs::resize_file(f + "/Lessons.dat", fs::file_size(f + "/Lessons.dat") / 2); },
         "Lessons"},
        {"overwritten index",
         [](const std::string& f) {
             std::fstream io(f + "/Pupils.idx", std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(0);
             const std::string junk(96, '\xEE');
             io.write(junk.data(), std::streamsize(junk.size()));
         },
         "Pupils"},
    };
    const AnsiString common = CommonTables;
    const std::vector<std::string> dataFolders = Folders(PathDatabase);
    const std::vector<std::string> homeFolders = Folders(GetDbData(CommonTables));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnsiString copy = AddSlash(PathBackup) + "Damaged " + c.name;
        CopyTree(good, copy);
        c.damage(Os(copy));
        Boxes.Shown.clear();
        EXPECT_EQ(Restore(*form, 0, copy), "Ann");
        EXPECT_NE(form->Refusal.find(c.reason), AnsiString::npos) << form->Refusal;
        EXPECT_TRUE(Boxes.Has("The copy cannot be restored"));
        EXPECT_FALSE(Boxes.Has("Would you like to re-audit"));
        EXPECT_EQ(Folders(PathDatabase), dataFolders);
        EXPECT_EQ(Folders(GetDbData(CommonTables)), homeFolders);
        EXPECT_EQ(CommonTables, common);
        EXPECT_EQ(Lif->rStr("dir", "Common Tables", common), common);
        EXPECT_TRUE(TDM_Base::IsDiaryOpen());
        EXPECT_EQ(DiaryRows(), before);
    }
}

} // namespace
} // namespace admin_test

namespace admin_test {
namespace {

// Rows with their date-times cut to the day (snapshot records keep dates only).
std::vector<std::string> DaysOnly(std::vector<std::string> rows) {
    for (std::string& row : rows) {
        // "dd/mm/yyyy hh:nn:ss" values lose their time.
        for (size_t at = row.find('/'); at != std::string::npos; at = row.find('/', at + 1)) {
            if (at + 8 >= row.size() || row[at + 3] != '/' || row[at + 8] != ' ') continue;
            const size_t end = row.find('|', at);
            row.erase(at + 8, (end == std::string::npos ? row.size() : end) - (at + 8));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(TBackupTest, SnapshotRestoresTheSameRowsWithCommonTablesAsCsv) {
    const std::vector<std::string> before = DaysOnly(DiaryRows(true));
    auto form = Window();
    form->BkComSnap->SetSelected(true);
    form->RtComSnap->SetSelected(true);
    form->SetPage(btSnapshot);
    const AnsiString copy = MakeCopy(*form, 1);
    EXPECT_EQ(IsBackup(copy, btSnapshot), ibMyBackup);
    EXPECT_EQ(IsBackup(copy, btBackup), ibNotMyBackup);
    const std::vector<std::string> folders = Folders(copy);
    for (const char* table : {"Instructors", "Pupils", "Lessons", "Groups", "Invoices", "Memo"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), table), folders.end()) << table;
    EXPECT_TRUE(HasLine(StatusFile(copy), "Errors:    0")) << ::testing::PrintToString(StatusFile(copy));
    // Python's csv module reads every common table's file.
    const std::string command = "python3 -c \"import csv,glob,sys; fs=sorted(glob.glob(sys.argv[1]+'/*.csv')); "
                                "[list(csv.reader(open(f,encoding='cp1252',newline=''))) for f in fs]; print(len(fs))\" '" +
                                Os(copy) + "'";
    FILE* p = popen(command.c_str(), "r");
    char buffer[32] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, p), nullptr);
    pclose(p);
    // Subjects and test centres are exchanged as XML documents by their tables.
    EXPECT_EQ(std::string(buffer), "7\n") << ::testing::PrintToString(Files(copy));

    EXPECT_EQ(Restore(*form, 1, copy), GetDbFold(copy));
    EXPECT_EQ(DaysOnly(DiaryRows(true)), before);
    // The memo's line breaks and pound sign came back as they were.
    EXPECT_EQ(CountRecordsWhere("Memo", "MemDate", "'2024-06-10'"), 1);
}

// A backup or a snapshot made without the common tables, restored with "Include Common Tables" ticked (as
// it opens): the diary comes back and the program stays on the common tables in use.
TEST_F(TBackupTest, ACopyWithoutCommonTablesRestoresTheDiaryAndKeepsTheCommonTables) {
    const AnsiString common = CommonTables;
    auto form = Window();
    const struct {
        int page;
        TfcCheck* made;
        TfcCheck* restored;
        const char* logged;
    } copies[] = {{0, form->BkComBack, form->RtComBack, "The backup holds no common tables"},
                  {1, form->BkComSnap, form->RtComSnap, "The snapshot holds no common tables"}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.page);
        const std::vector<std::string> before = DaysOnly(DiaryRows(true));
        form->SetPage(c.page);
        c.made->SetSelected(false);
        const AnsiString copy = MakeCopy(*form, c.page);
        c.restored->SetSelected(true);
        Boxes.Shown.clear();
        EXPECT_EQ(Restore(*form, c.page, copy), GetDbFold(copy));
        EXPECT_TRUE(Boxes.Has("Would you like to re-audit newly restored diary?")) << "the restore was refused";
        EXPECT_EQ(DaysOnly(DiaryRows(true)), before);
        EXPECT_EQ(std::string(CommonTables.c_str()), std::string(common.c_str()));
        EXPECT_EQ(std::string(Lif->rStr("dir", "Common Tables", common).c_str()), std::string(common.c_str()));
        EXPECT_TRUE(HasLine(StatusFile(SESN->GetDirectory()), c.logged));
    }
}

TEST_F(TBackupTest, ReauditThenAuditRestoreGivesTheSameRows) {
    const std::vector<std::string> before = DaysOnly(DiaryRows(true));
    auto form = Window();
    form->SetPage(btAudit);
    form->bBackFilesClick(form->bReaudit);
    const AnsiString trail = StringReplace(AddSlash(PathAudit) + "Ann", "\\", "/", rfReplaceAll);
    EXPECT_EQ(form->DestPath, trail);
    EXPECT_EQ(IsBackup(trail, btAudit), ibMyBackup);
    EXPECT_FALSE(Files(AddSlash(trail) + "Lessons").empty());
    EXPECT_TRUE(Boxes.Has("Are you sure you want to re-audit current diary"));
    EXPECT_EQ(Restore(*form, 2, trail), "Ann(2)");
    EXPECT_EQ(DaysOnly(DiaryRows(true)), before);
}

// A re-audit cancelled part way keeps the previous trail whole; Cancel is logged.
TEST_F(TBackupTest, CancelledReauditKeepsThePreviousTrail) {
    auto form = Window();
    form->SetPage(btAudit);
    form->bBackFilesClick(form->bReaudit);
    const AnsiString trail = AddSlash(PathAudit) + "Ann";
    // A new lesson (its change goes into the day's file), then a re-audit cancelled after its third table.
    Book(Ben, 900, 60, kMonday + 2);
    const std::vector<std::string> lessons = Files(AddSlash(trail) + "Lessons");
    ASSERT_EQ(lessons.size(), 2u);
    int tables = 0;
    form->CopyTable->AfterFile = [&](TObject*, const AnsiString&, int, int) {
        if (++tables == 3) form->CancelBusy();
    };
    form->bBackFilesClick(form->bReaudit);
    EXPECT_TRUE(HasLine(StatusFile(trail), "Cancelled by user"));
    EXPECT_EQ(Files(AddSlash(trail) + "Lessons"), lessons);
    EXPECT_EQ(Folders(PathAudit), std::vector<std::string>{"Ann"});
}

TEST_F(TBackupTest, WithoutADiaryOnlyTheRestoresWork) {
    auto made = Window();
    const AnsiString copy = MakeCopy(*made, 0);
    made.reset();
    DM->CloseDiary(false, false);
    auto form = Window();
    EXPECT_FALSE(form->bBackFiles->Enabled());
    EXPECT_FALSE(form->bMakeSnap->Enabled());
    EXPECT_FALSE(form->bReaudit->Enabled());
    EXPECT_TRUE(form->bRestoreFiles->Enabled());
    EXPECT_EQ(Restore(*form, 0, copy), GetDbFold(copy));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
}

// The database type of a backup comes from its instructors table: ".DB" only is the older engine's.
TEST_F(TBackupTest, BackupTypeFromTheInstructorsTable) {
    auto form = Window();
    const AnsiString copy = MakeCopy(*form, 0);
    form->TakeRestoreFrom(0, copy);
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtVANTOR);
    EXPECT_EQ(form->eDbTypeBack->Caption(), "VANTOR");
    for (const std::string& name : Files(copy))
        if (name.rfind("Instructors.", 0) == 0) fs::remove(Os(AddSlash(copy) + name.c_str()));
    { std::ofstream(Os(AddSlash(copy) + "INSTRUCTORS.db")) << "x"; }
    form->TakeRestoreFrom(0, copy);
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtBDE);
    EXPECT_EQ(form->eDbTypeBack->Caption(), "Backward compatibility");
    fs::remove(Os(AddSlash(copy) + "INSTRUCTORS.db"));
    form->TakeRestoreFrom(0, copy);
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtNone);
    EXPECT_TRUE(Boxes.Has("Unknown database type"));
}

} // namespace
} // namespace admin_test

namespace admin_test {
namespace {

// A backup onto a disk without room: files may not grow past 4 KB while the diary's files are copied,
// as on a full disk. The copy stops at the first file that does not fit, its partial folder is removed,
// and an error box says the disk is full, with the folder, without pointing at a status file.
TEST_F(TBackupTest, ABackupOntoAFullDiskIsRemovedAndSaysSo) {
    std::vector<AnsiString> errors;
    OnErrorMsg = [&](const AnsiString& text) {
        errors.push_back(text);
        Boxes.Shown.push_back(text);
    };
    const std::vector<std::string> before = DiaryRows();
    auto form = Window();
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    const auto scanned = form->CopyFolder->AfterScan;
    form->CopyFolder->AfterScan = [&](TObject* s, int files, const AnsiString& from, const AnsiString& to) {
        scanned(s, files, from, to);
        rlimit small = unlimited;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const auto copied = form->CopyFolder->AfterFile;
    form->CopyFolder->AfterFile = [&](TObject* s, const AnsiString& file, int files, int no) {
        copied(s, file, files, no);
        if (form->CopyFolder->ErrorCount > 0) setrlimit(RLIMIT_FSIZE, &unlimited);
    };
    const AnsiString copy = MakeCopy(*form, 0);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(DirectoryExists(copy)) << "the partial copy is removed";
    EXPECT_TRUE(Folders(PathBackup).empty()) << ::testing::PrintToString(Folders(PathBackup));
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_NE(errors[0].find("The disk is full: there is no room for the copy in " + DelSlash(copy)),
              AnsiString::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("The partial copy has been removed"), AnsiString::npos) << errors[0];
    EXPECT_NE(errors[0].find("Errors:    1"), AnsiString::npos) << errors[0];
    EXPECT_EQ(errors[0].find("This status is saved in"), AnsiString::npos) << errors[0];
    EXPECT_FALSE(Boxes.Has("Errors:    0"));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen());
    EXPECT_EQ(DiaryRows(), before);
}

} // namespace
} // namespace admin_test

namespace admin_test {
namespace {

// "Restore" with nothing in "Restore from" opens the folder browser first; the chosen backup comes back as
// a diary named after it, beside the diary it was made from, and its common tables come back into a new
// common tables folder beside the current one, which stays as it was.
TEST_F(TBackupTest, TheRestoreIsChosenInTheBrowserAndComesBackBesideTheDiary) {
    auto form = Window();
    RtComBack_On(*form);
    const AnsiString copy = MakeCopy(*form, 0);
    const AnsiString common = DelSlash(CommonTables);
    const std::vector<std::string> commonFiles = Files(common);
    ASSERT_FALSE(commonFiles.empty());
    form->eRestFromBack->SetText("");
    AnswerNextFolder(copy);
    Boxes.Shown.clear();
    Boxes.Answers = {true, false}; // restore it; no re-audit
    form->bRestoreFilesClick(form->bRestoreFiles);
    Boxes.Answers.clear();
    EXPECT_EQ(form->eRestFromBack->Text(), GetDbFold(copy));
    EXPECT_EQ(form->eBackNewName->Text(), GetDbFold(copy));
    EXPECT_EQ(form->eDbTypeBack->Tag(), dtVANTOR);
    EXPECT_TRUE(Boxes.Has("Restored diary will be named: " + GetDbFold(copy)));
    EXPECT_EQ(SESN->GetDiaryName(), GetDbFold(copy));
    // The diary it was made from is still there.
    const std::vector<std::string> diaries = Folders(PathDatabase);
    EXPECT_NE(std::find(diaries.begin(), diaries.end(), "Ann"), diaries.end());
    // The common tables: the backup's in a new folder, which the settings now name; the old ones kept.
    EXPECT_EQ(DelSlash(CommonTables), common + "(2)");
    EXPECT_EQ(Lif->rStr("dir", "Common Tables", ""), CommonTables);
    EXPECT_EQ(Files(common), commonFiles);
    for (const std::string& name : Files(AddSlash(copy) + "Common Tables"))
        EXPECT_EQ(test_support::ReadWholeFile(Os(AddSlash(CommonTables) + name.c_str())),
                  test_support::ReadWholeFile(Os(AddSlash(copy) + "Common Tables/" + name.c_str())))
            << name;
}


// The day-by-day trail, replayed into a new diary, gives the diary as it is now: a row changed twice ends
// with its last values, a deleted lesson stays deleted with its pupil rows. A trail never re-audited
// restores, and so does one whose re-audit was cancelled (the trail itself was kept whole).
TEST_F(TBackupTest, TheDailyTrailReplaysChangesAndDeletions) {
    FixClock(EncodeDate(2024, 6, 4) + EncodeTime(14, 30, 0, 0));
    for (const char* name : {"Amelia", "Amy-Rose"}) {
        ASSERT_TRUE(TbPup->LocateSID(Amy));
        ASSERT_TRUE(TbPup->Edit(true)) << LastJixError;
        TbPup->DataSet()->FieldByName("Name1")->SetAsString(name);
        ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    }
    ASSERT_TRUE(TbLsn->DeleteLesson(Lessons[1], TbGrp, false, TbInv)) << LastJixError;
    const std::vector<std::string> before = DaysOnly(DiaryRows(true));
    auto form = Window();
    form->SetPage(btAudit);
    const AnsiString trail = StringReplace(AddSlash(PathAudit) + "Ann", "\\", "/", rfReplaceAll);
    ASSERT_EQ(IsBackup(trail, btAudit), ibMyBackup);
    EXPECT_EQ(Restore(*form, 2, trail), "Ann(2)") << form->Refusal;
    EXPECT_EQ(DaysOnly(DiaryRows(true)), before);

    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 7)) << LastJixError;
    form->CopyTable->AfterFile = [&](TObject*, const AnsiString&, int, int) { form->CancelBusy(); };
    form->bBackFilesClick(form->bReaudit);
    form->CopyTable->AfterFile = nullptr;
    ASSERT_TRUE(HasLine(StatusFile(trail), "Cancelled by user"));
    EXPECT_EQ(Restore(*form, 2, trail), "Ann(3)") << form->Refusal;
    EXPECT_EQ(DaysOnly(DiaryRows(true)), before);
}

} // namespace
} // namespace admin_test
