// The backup window on a real diary: backups, snapshots and audits made and restored, their folders and
// status logs, and the copies it refuses.

#include <cstdio>

#include "admin_fixture.h"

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

} // namespace
} // namespace admin_test
