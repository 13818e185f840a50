#include "temp_home.h"

#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"

namespace {

class PathsTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        InitUtilities(false);
        SetClock([] { return EncodeDateTime(2010, 11, 2, 14, 5, 9, 0); });
    }
    void TearDown() override {
        SetClock(nullptr);
        TempHome::TearDown();
    }
};

TEST_F(PathsTest, BuildersNeverDoubleABackslash) {
    PathConfig = "C:\\Cfg";
    const AnsiString plain = PathFilters();
    PathConfig = "C:\\Cfg\\";
    EXPECT_EQ(PathFilters(), plain);
    EXPECT_EQ(plain, "C:\\Cfg\\Filters\\");
    EXPECT_EQ(PathTemplCss("Set1"), "C:\\Cfg\\Templates\\Html\\Set1\\css\\");
    EXPECT_EQ(PathTemplEmail(), "C:\\Cfg\\Templates\\Html\\Emails Set1\\");
    EXPECT_EQ(EmailCssName(), "C:\\Cfg\\Templates\\Html\\Emails Set1\\css\\Email.css");
    PathOutput = "O:";
    EXPECT_EQ(OutputEmailSent(), "O:\\Emails_Sent\\");
    EXPECT_EQ(NetPath_Inbox_Pending("D:\\Db"), "D:\\Db\\Net\\InboxPending\\");
    EXPECT_EQ(ImageFieldPath(""), "");
    EXPECT_EQ(ImageFieldPath("D:\\Db"), "D:\\Db\\Images");
    PathAudit = "A:\\Audit";
    EXPECT_EQ(AuditTbPath("D:\\Data\\Smith\\", "Lessons.dat"), "A:\\Audit\\Smith\\Lessons\\");
    EXPECT_EQ(LogSchedulePath(), home + "Common Files\\Logs\\Schedule\\");
    EXPECT_EQ(MeFname("x"), home + "x");
}

TEST_F(PathsTest, TemplateSetsAreWrittenAtOnce) {
    EXPECT_EQ(ReadSetsFolder(templPages), "Pages Set1");
    WriteSetsFolder(templPages, "Blue");
    EXPECT_EQ(ReadSetsFolder(templPages), "Blue");
    EXPECT_NE(Read(home + "local.ini").find("templPages=Blue"), std::string::npos);
}

TEST_F(PathsTest, FileNameParts) {
    EXPECT_EQ(GetDbFold("C:\\Data\\Smith\\"), "Smith");
    EXPECT_EQ(GetDbData("C:\\Data\\Smith\\"), "C:\\Data\\");
    EXPECT_EQ(GetDbFold("/home/u/Data/Smith/"), "Smith");
    EXPECT_TRUE(IsUNCpath("\\\\host\\share"));
    EXPECT_FALSE(IsUNCpath("\\"));
    EXPECT_EQ(RemoveDrive("\\\\host\\share\\dir"), "share\\dir");
    EXPECT_EQ(RemoveDrive("C:\\dir\\f"), "dir\\f");
    EXPECT_EQ(RemoveDrive("dir"), "");
    EXPECT_EQ(RemoveDrive("C"), "");
    // A folder from this system's root loses the root, as a drive path loses its drive.
    EXPECT_EQ(RemoveDrive("/srv/tarvelix/Data"), "srv/tarvelix/Data");
    EXPECT_EQ(ExtractHostFromUNC("\\\\host\\share"), "host");
    EXPECT_EQ(ExtractPath("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(ExtractFile("C:b.txt"), "b.txt");
    AnsiString base, ext;
    SplitFileExt("a.b.txt", base, ext);
    EXPECT_EQ(base, "a.b");
    EXPECT_EQ(ext, "txt");
    SplitFileExt("noext", base, ext);
    EXPECT_EQ(base, "noext");
    EXPECT_EQ(ext, "");
    EXPECT_EQ(RemoveFileExt("r.txt"), "r");
    EXPECT_EQ(InsertBeforeExt("r.txt", "(2)"), "r(2).txt");
}

TEST_F(PathsTest, MakeValidFilename) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Out\\a/b:c?.txt", "C:\\Out\\a b c.txt"},
        {"C:report*.txt", "C:report.txt"},
        {"  .txt", "Noname.txt"},
        {"Caf\xE9 \xA3"
         "5.doc",
         "Caf\xE9 \xA3"
         "5.doc"},
        {"name", "name"},
        {"a<b>|c", "a b  c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MakeValidFilename(in), out) << in;
    EXPECT_EQ(MakeValidFilename(AnsiString(300, 'x') + ".txt").size(), 264u);
}

TEST_F(PathsTest, UniqueNames) {
    Write(home + "Report 3.txt", "");
    AnsiString name = home + "Report 3.txt";
    EXPECT_TRUE(GetUniqueFileName(name, true));
    EXPECT_EQ(name, home + "Report 2.txt");
    Write(home + "Report 2.txt", "");
    name = home + "Report 3.txt";
    EXPECT_TRUE(GetUniqueFileName(name, true));
    EXPECT_EQ(name, home + "Report 4.txt");
    name = home + "Report 3.txt";
    EXPECT_TRUE(GetUniqueFileName(name, false));
    EXPECT_EQ(name, home + "Report2.txt");
    name = home + "free.txt";
    EXPECT_TRUE(GetUniqueFileName(name, true));
    EXPECT_EQ(name, home + "free.txt");

    AnsiString folder = home + "Smith";
    EXPECT_TRUE(GetUniqueDirectory(folder));
    EXPECT_EQ(folder, home + "Smith");
    std::filesystem::create_directories(home + "Smith");
    std::filesystem::create_directories(home + "Smith(2)");
    EXPECT_TRUE(GetUniqueDirectory(folder));
    EXPECT_EQ(folder, home + "Smith(3)");
}

TEST_F(PathsTest, ForceDirectoryCodes) {
    LastJixError.clear();
    EXPECT_FALSE(ForceDirectory(""));
    EXPECT_EQ(LastJixError, "[Error: FN-810]\rUnable to create directory");
    EXPECT_TRUE(ForceDirectory(home + "a\\b\\c\\"));
    EXPECT_TRUE(std::filesystem::is_directory(home + "a/b/c"));
    Write(home + "file", "x");
    EXPECT_FALSE(ForceDirectory(home + "file\\sub"));
    EXPECT_EQ(LastJixError.rfind("[Error: FN-811]\rerrno: ", 0), 0u) << LastJixError;
    EXPECT_NE(LastJixError.find(" The path length: "), AnsiString::npos);
    AnsiString stop;
    OnStopMsg = [&](const AnsiString& t) { stop = t; };
    EXPECT_FALSE(ForceDir(home + "file\\sub"));
    EXPECT_EQ(stop, LastJixError);
}

TEST_F(PathsTest, BackupFolders) {
    AnsiString shown;
    OnExclaim = [&](const AnsiString& t) { shown = t; };
    EXPECT_EQ(MakeBackupPath("", "x"), "");
    EXPECT_EQ(shown, "SourcDestination directory required");
    const AnsiString first = MakeBackupPath(home + "Backups", "C:\\Data\\Smith\\");
    EXPECT_EQ(first, home + "Backups\\Smith.2010-11-02");
    EXPECT_TRUE(DirectoryExists(home + "Backups"));
    ForceDirectory(first);
    EXPECT_EQ(MakeBackupPath(home + "Backups", "C:\\Data\\Smith"), first + "@14.05.09");
    EXPECT_EQ(MakeBackupPath(home + "Backups", ""), home + "Backups\\2010-11-02");

    EXPECT_EQ(IsBackup("", btBackup), ibPathEmpty);
    EXPECT_EQ(LastJixError, "[Error: DAT-020]\rPath required");
    EXPECT_EQ(IsBackup(first, btBackup), ibNotMyBackup);
    EXPECT_EQ(LastJixError, first + " \r\ris not a valid Tarvelix.NET Backup");
    Write(home + "Backups/Smith.2010-11-02/BackupStatus.txt", "Started\r\nTarvelix.NET backup status\r\n");
    EXPECT_EQ(IsBackup(first, btSnapshot), ibNotMyBackup);
    EXPECT_EQ(IsBackup(first, btBackup), ibMyBackup);
    EXPECT_EQ(LastJixError, first + " \r\ris a valid Tarvelix.NET Backup\rPlease click OK to select");

    AnsiString dest;
    EXPECT_FALSE(MakeRestoreDest("", dest, btBackup));
    EXPECT_EQ(shown, "Source directory required");
    EXPECT_FALSE(MakeRestoreDest(first, dest, btAudit));
    EXPECT_TRUE(MakeRestoreDest(first, dest, btBackup));
    EXPECT_EQ(dest, home + "Data\\Smith.2010-11-02");
}

} // namespace
