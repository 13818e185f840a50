/*
 * Checks how folder settings become full paths, how older separator forms are converted, and how
 * file names, unique names and backup folders are made. PathsTest starts the utilities in a
 * temporary home with a fixed clock, so expected texts can be built from home and one known
 * moment. The builders read global folders such as PathConfig, which a test assigns just before
 * calling them. Failures show as a false result or a status code with a text in LastJixError,
 * while messages for the user arrive through hooks filled with lambdas.
 */
#include "temp_home.h"

#include <algorithm>
#include <fstream>

#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"

namespace {

// The base setup comes first because InitUtilities takes its default folders from the temporary
// home. Since home ends with a slash, the tests append names to it directly.
class PathsTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        InitUtilities(false);
        // MakeBackupPath puts the date, and sometimes the time, into folder names, so the moment
        // is fixed at 2 November 2010, 14:05:09.
        SetClock([] { return EncodeDateTime(2010, 11, 2, 14, 5, 9, 0); });
    }
    void TearDown() override {
        // The clock outlives the fixture object, so it is put back before the next test can read
        // the fixed time.
        SetClock(nullptr);
        TempHome::TearDown();
    }
};

// Every built path is a Linux path, with one slash between its parts whether or not the folder it
// starts from ends with one.
TEST_F(PathsTest, BuildersJoinWithOneSlash) {
    for (const char* config : {"/srv/Cfg", "/srv/Cfg/"}) {
        SCOPED_TRACE(config);
        PathConfig = config;
        EXPECT_EQ(PathFilters(), "/srv/Cfg/Filters/");
        EXPECT_EQ(PathTemplCss("Set1"), "/srv/Cfg/Templates/Html/Set1/css/");
        EXPECT_EQ(PathTemplEmail(), "/srv/Cfg/Templates/Html/Emails Set1/");
        EXPECT_EQ(EmailCssName(), "/srv/Cfg/Templates/Html/Emails Set1/css/Email.css");
    }
    PathOutput = "/o";
    EXPECT_EQ(OutputEmailSent(), "/o/Emails_Sent/");
    EXPECT_EQ(NetPath_Inbox_Pending("/d/Db"), "/d/Db/Net/InboxPending/");
    // An empty database folder must stay empty; joining it blindly would point at "/Images" in the
    // root.
    EXPECT_EQ(ImageFieldPath(""), "");
    EXPECT_EQ(ImageFieldPath("/d/Db/"), "/d/Db/Images");
    PathAudit = "/a/Audit";
    // Two parts are derived: the last folder of the database path, Smith, and the table's file
    // name without its extension, Lessons.
    EXPECT_EQ(AuditTbPath("/d/Data/Smith/", "Lessons.dat"), "/a/Audit/Smith/Lessons/");
    EXPECT_EQ(LogSchedulePath(), home + "Common Files/Logs/Schedule/");
    EXPECT_EQ(MeFname("x"), home + "x");
}

// A folder kept in the settings by an older installation may use backslashes: the builders add no
// second separator to it, and the files under what they build are found.
TEST_F(PathsTest, AnOldBackslashedFolderStillLeadsToItsFiles) {
    const AnsiString config = home + "Cfg";
    ASSERT_TRUE(ForceDirectories(config + "/Filters"));
    { std::ofstream(ToOSPath(config + "/Filters/Mine.flt")) << "x"; }
    AnsiString old = config + "\\";
    // Turns every slash round, also those of the temporary home, so the whole setting is in the
    // older form.
    std::replace(old.begin(), old.end(), '/', '\\');
    PathConfig = old;
    const AnsiString filters = PathFilters();
    EXPECT_EQ(filters.find("\\\\"), AnsiString::npos) << filters;
    EXPECT_EQ(filters.find("//"), AnsiString::npos) << filters;
    EXPECT_TRUE(DirectoryExists(filters)) << filters;
    EXPECT_TRUE(FileExists(filters + "Mine.flt")) << filters;
}

// What a user reads, a setting keeps and a folder browser is given: '/' between the parts, one at a time,
// whatever separators an older text used; a network name keeps its form.
TEST_F(PathsTest, LinuxPathsFromAnyOlderForm) {
    // LinuxFolder is LinuxPath plus a closing separator where one is lacking. A network name gets
    // a backslash for it, and an empty text, which stays empty as a path, becomes "/" as a folder.
    const struct {
        const char* given;
        const char* path;
        const char* folder;
    } cases[] = {
        {"\\home\\ann\\Output\\Office\\", "/home/ann/Output/Office/", "/home/ann/Output/Office/"},
        {"/home/ann\\Data\\Smith", "/home/ann/Data/Smith", "/home/ann/Data/Smith/"},
        {"/home//ann/", "/home/ann/", "/home/ann/"},
        {"Backups\\Smith.2010-11-02", "Backups/Smith.2010-11-02", "Backups/Smith.2010-11-02/"},
        {"\\\\office\\school", "\\\\office\\school", "\\\\office\\school\\"},
        {"", "", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinuxPath(c.given), c.path) << c.given;
        EXPECT_EQ(LinuxFolder(c.given), c.folder) << c.given;
    }
}

TEST_F(PathsTest, TemplateSetsAreWrittenAtOnce) {
    EXPECT_EQ(ReadSetsFolder(templPages), "Pages Set1");
    WriteSetsFolder(templPages, "Blue");
    EXPECT_EQ(ReadSetsFolder(templPages), "Blue");
    // Read from disk while the utilities are still running, which shows that the new value does
    // not wait for DoneUtilities.
    EXPECT_NE(Read(home + "local.ini").find("templPages=Blue"), std::string::npos);
}

TEST_F(PathsTest, FileNameParts) {
    EXPECT_EQ(GetDbFold("C:\\Data\\Smith\\"), "Smith");
    EXPECT_EQ(GetDbData("C:\\Data\\Smith\\"), "C:\\Data\\");
    EXPECT_EQ(GetDbFold("/home/u/Data/Smith/"), "Smith");
    EXPECT_TRUE(IsUNCpath("\\\\host\\share"));
    // Two leading backslashes are required; one alone, with or without a name after it, is a local
    // path.
    EXPECT_FALSE(IsUNCpath("\\"));
    EXPECT_FALSE(IsUNCpath("\\home\\ann")) << "the root of an older local folder";
    // The two leading backslashes and the host name go together, leaving the share as the first
    // part.
    EXPECT_EQ(RemoveDrive("\\\\host\\share\\dir"), "share\\dir");
    EXPECT_EQ(RemoveDrive("C:\\dir\\f"), "dir\\f");
    // With no drive or root to remove the answer is empty, not the text that was given.
    EXPECT_EQ(RemoveDrive("dir"), "");
    EXPECT_EQ(RemoveDrive("C"), "");
    // A folder from this system's root loses the root, as a drive path loses its drive.
    EXPECT_EQ(RemoveDrive("/srv/tarvelix/Data"), "srv/tarvelix/Data");
    EXPECT_EQ(ExtractHostFromUNC("\\\\host\\share"), "host");
    EXPECT_EQ(ExtractPath("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(ExtractFile("C:b.txt"), "b.txt");
    // The two parts are split at the last dot, and the dot belongs to neither of them.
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
    // The folder up to the last backslash is kept, while a slash after it counts as a forbidden
    // character. In "a/b:c?.txt" the slash and the colon become blanks, and the question mark
    // leaves nothing because it stands just before the extension. Double blanks already present in
    // the name stay, and a name with nothing left becomes Noname.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Out\\a/b:c?.txt", "C:\\Out\\a b c.txt"},
        {"C:report*.txt", "C:report.txt"},
        {"  .txt", "Noname.txt"},
        {"Caf\xE9 \xA3"
         "5.doc",
         "Caf\xE9 \xA3"
         "5.doc"},
        {"name", "name"},
        // A replaced character leaves one blank, never a second one beside a blank.
        {"a<b>|c", "a b c"},
        {"a * b", "a b"},
        {"Pupils' Invoices Summary.docx", "Pupils Invoices Summary.docx"},
        {"Progress Report - Pupil: Ben Carter.xlsx", "Progress Report - Pupil Ben Carter.xlsx"},
        {"Progress Report - Pupil: Zo\xEB M\xFCller.docx", "Progress Report - Pupil Zo\xEB M\xFCller.docx"},
        {"Balance Sheet - Pupil: Zo\xEB O'Neil.pdf", "Balance Sheet - Pupil Zo\xEB O Neil.pdf"},
        {"a  b?.txt", "a  b.txt"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MakeValidFilename(in), out) << in;
    // The 300 characters before the extension are cut to 260, and the four of ".txt" are added on
    // top, giving 264.
    EXPECT_EQ(MakeValidFilename(AnsiString(300, 'x') + ".txt").size(), 264u);
}

TEST_F(PathsTest, UniqueNames) {
    Write(home + "Report 3.txt", "");
    AnsiString name = home + "Report 3.txt";
    EXPECT_TRUE(GetUniqueFileName(name, true));
    // The number at the end of a taken name is dropped and counting restarts at 2, so the result
    // can be lower than the number given.
    EXPECT_EQ(name, home + "Report 2.txt");
    Write(home + "Report 2.txt", "");
    name = home + "Report 3.txt";
    EXPECT_TRUE(GetUniqueFileName(name, true));
    EXPECT_EQ(name, home + "Report 4.txt");
    name = home + "Report 3.txt";
    EXPECT_TRUE(GetUniqueFileName(name, false));
    // With false no blank is put before the number: "Report 3" loses both its blank and its 3
    // before the 2 is added.
    EXPECT_EQ(name, home + "Report2.txt");
    name = home + "free.txt";
    EXPECT_TRUE(GetUniqueFileName(name, true));
    EXPECT_EQ(name, home + "free.txt");

    AnsiString folder = home + "Smith";
    EXPECT_TRUE(GetUniqueDirectory(folder));
    EXPECT_EQ(folder, home + "Smith");
    std::filesystem::create_directories(home + "Smith");
    std::filesystem::create_directories(home + "Smith(2)");
    // A free folder name is kept as it is. Now Smith and Smith(2) both exist, so the count goes on
    // to 3.
    EXPECT_TRUE(GetUniqueDirectory(folder));
    EXPECT_EQ(folder, home + "Smith(3)");
}

TEST_F(PathsTest, ForceDirectoryCodes) {
    // LastJixError is global and keeps its text between calls, so it starts empty to prove that
    // the next call sets it.
    LastJixError.clear();
    EXPECT_FALSE(ForceDirectory(""));
    EXPECT_EQ(LastJixError, "[Error: FN-810]\rUnable to create directory");
    EXPECT_TRUE(ForceDirectory(home + "a\\b\\c\\"));
    EXPECT_TRUE(std::filesystem::is_directory(home + "a/b/c"));
    // A plain file stands where a parent folder is needed, so the system call itself fails. That
    // gives code FN-811 with errno, unlike FN-810 for an empty path.
    Write(home + "file", "x");
    EXPECT_FALSE(ForceDirectory(home + "file\\sub"));
    EXPECT_EQ(LastJixError.rfind("[Error: FN-811]\rerrno: ", 0), 0u) << LastJixError;
    EXPECT_NE(LastJixError.find(" The path length: "), AnsiString::npos);
    AnsiString stop;
    OnStopMsg = [&](const AnsiString& t) { stop = t; };
    // ForceDir reports the same failure to the user as well, passing the text of LastJixError to
    // OnStopMsg.
    EXPECT_FALSE(ForceDir(home + "file\\sub"));
    EXPECT_EQ(stop, LastJixError);
}

TEST_F(PathsTest, BackupFolders) {
    AnsiString shown;
    OnExclaim = [&](const AnsiString& t) { shown = t; };
    EXPECT_EQ(MakeBackupPath("", "x"), "");
    EXPECT_EQ(shown, "SourcDestination directory required");
    const AnsiString first = MakeBackupPath(home + "Backups", "C:\\Data\\Smith\\");
    EXPECT_EQ(first, home + "Backups/Smith.2010-11-02");
    EXPECT_TRUE(DirectoryExists(home + "Backups"));
    ForceDirectory(first);
    // The folder for that day now exists, so the time is added after "@". The source has no
    // closing backslash this time and still gives Smith.
    EXPECT_EQ(MakeBackupPath(home + "Backups", "C:\\Data\\Smith"), first + "@14.05.09");
    // Without a source there is no name to put in front, and the date stands alone.
    EXPECT_EQ(MakeBackupPath(home + "Backups", ""), home + "Backups/2010-11-02");

    EXPECT_EQ(IsBackup("", btBackup), ibPathEmpty);
    EXPECT_EQ(LastJixError, "[Error: DAT-020]\rPath required");
    EXPECT_EQ(IsBackup(first, btBackup), ibNotMyBackup);
    EXPECT_EQ(LastJixError, first + " \r\ris not a valid Tarvelix.NET Backup");
    // The folder's name proves nothing; the status line inside BackupStatus.txt decides, and it
    // may follow other lines. The line names one kind of backup, so the same folder is still
    // refused as a snapshot.
    Write(home + "Backups/Smith.2010-11-02/BackupStatus.txt", "Started\r\nTarvelix.NET backup status\r\n");
    EXPECT_EQ(IsBackup(first, btSnapshot), ibNotMyBackup);
    EXPECT_EQ(IsBackup(first, btBackup), ibMyBackup);
    EXPECT_EQ(LastJixError, first + " \r\ris a valid Tarvelix.NET Backup\rPlease click OK to select");

    AnsiString dest;
    EXPECT_FALSE(MakeRestoreDest("", dest, btBackup));
    EXPECT_EQ(shown, "Source directory required");
    EXPECT_FALSE(MakeRestoreDest(first, dest, btAudit));
    EXPECT_TRUE(MakeRestoreDest(first, dest, btBackup));
    // The restored database goes under the Data folder and keeps the whole backup name, date
    // included.
    EXPECT_EQ(dest, home + "Data/Smith.2010-11-02");
}

} // namespace
