/*
 * Checks the folder routines against a real tree that the fixture builds in a temporary home
 * before each test: scanning, filtering by exclusion rules, copying by function and by component,
 * removing, and reading file times and drive data. The copy tests share a pattern: the default
 * exclusion rules cut the twelve sample files down to four tables, so the expected counts are four
 * unless the test itself adds files or cancels. Failures are read back from return codes, from
 * CopyFolderFailures or ErrorCount, and from the global LastJixError, which has to be examined
 * before another call can replace it.
 */
#include "temp_home.h"

#include <sys/stat.h>
#include <sys/time.h>

#include "foundation/fn_folders.h"
#include "foundation/fn_system.h"
#include "platform/rtl/files.h"

namespace {

class FoldersTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        src = dir + "/src";
        // The content of each file is its own name, so its size is the length of that name and a
        // copy can be recognised by its text. The mixed-case extensions and the names that the
        // exclusion rules drop are deliberate input for the tests below; adding a file here
        // changes the counts of 12 and 4 that they expect.
        for (const char* n :
             {"Lessons.dat", "Lessons.idx", "Lessons.blb", "Pupils.DAT", "vantor.lck", "_audit.dat",
              "blob.dat", "blob.idx", "wan.x", "old.dbk", "notes.TXT", "cnt.counter"})
            Write(src + "/" + n, n);
        // Images must be found by ScanFolders and .hidden must not; neither may appear in a list
        // of files.
        std::filesystem::create_directories(src + "/Images");
        std::filesystem::create_directories(src + "/.hidden");
    }
    // Sorts a copy of the list, so the comparisons do not depend on the order in which the file
    // system returns entries. The sort is by byte value: capitals come first, then the underscore,
    // then small letters, which is why _audit.dat stands between Pupils.DAT and blob.dat.
    static std::vector<std::string> Names(const TStrings& list) {
        std::vector<std::string> v;
        for (int i = 0; i < list.Count(); ++i)
            v.push_back(list[i]);
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string src;
};

TEST_F(FoldersTest, ScansListFilesWithOrWithoutThePoint) {
    TStringList a, b, c, f;
    const Int64 size = ScanFiles(a, FromOSPath(src), ".dat");
    ScanFiles(b, FromOSPath(src), "dat");
    EXPECT_EQ(Names(a), Names(b));
    // Pupils.DAT shows that the extension is matched without regard to case.
    EXPECT_EQ(Names(a), (std::vector<std::string>{"Lessons.dat", "Pupils.DAT", "_audit.dat", "blob.dat"}));
    // ScanFiles returns the total size in bytes of the files it listed: Lessons.dat 11, Pupils.DAT
    // 10, _audit.dat 10 and blob.dat 8, together 39.
    EXPECT_EQ(size, 11 + 10 + 10 + 8);
    ScanFilePathes(c, FromOSPath(src), "idx");
    // Unlike ScanFiles, this variant gives full paths instead of bare names.
    EXPECT_EQ(Names(c), (std::vector<std::string>{src + "/Lessons.idx", src + "/blob.idx"}));
    ScanFolders(f, FromOSPath(src));
    EXPECT_EQ(Names(f), (std::vector<std::string>{"Images"}));
    TStringList all;
    // An empty extension means no filter, so the twelve files come back, without the two folders.
    ScanFiles(all, FromOSPath(src), "");
    EXPECT_EQ(all.Count(), 12);
}

TEST_F(FoldersTest, ExcludeDefaultsKeepOnlyTheTables) {
    TStringList all;
    ScanFiles(all, FromOSPath(src), "");
    TExclude ex;
    // DoExclude removes the matching names from the list it is given. With a freshly constructed
    // TExclude eight of the twelve names go and the four Lessons and Pupils tables stay.
    ex.DoExclude(all);
    EXPECT_EQ(Names(all),
              (std::vector<std::string>{"Lessons.blb", "Lessons.dat", "Lessons.idx", "Pupils.DAT"}));
    // After Clear no rule is left, not even the defaults, so the second pass keeps all twelve
    // names.
    ex.Clear();
    TStringList again;
    ScanFiles(again, FromOSPath(src), "");
    ex.DoExclude(again);
    EXPECT_EQ(again.Count(), 12);
}

TEST_F(FoldersTest, CopyFolderKeepsExistingTargetsAndCountsFailures) {
    const std::string dst = dir + "/dst";
    // This target exists before the copy and has other content than the source, so an overwrite
    // would show.
    Write(dst + "/Lessons.dat", "mine");
    TExclude ex;
    // The result is 4 although Lessons.dat was left as it was: a target that is kept still counts,
    // and it is not a failure.
    EXPECT_EQ(CopyFolder(FromOSPath(src), FromOSPath(dst), &ex, 0, false, true), 4);
    EXPECT_EQ(Read(dst + "/Lessons.dat"), "mine");
    EXPECT_EQ(Read(dst + "/Pupils.DAT"), "Pupils.DAT");
    EXPECT_FALSE(std::filesystem::exists(dst + "/vantor.lck"));
    EXPECT_EQ(CopyFolderFailures, 0);

    // A file that cannot be read is not reported as copied.
    if (geteuid() != 0) {
        // Root can read a file whatever its mode bits say, so this part would fail for that user
        // and is skipped.
        chmod((src + "/Lessons.idx").c_str(), 0);
        // The result counts the files that were handled, including the one that failed; the
        // failure shows in CopyFolderFailures and LastJixError. A caller that looks at the result
        // alone would miss it.
        EXPECT_EQ(CopyFolder(FromOSPath(src), FromOSPath(dir + "/dst2"), &ex, 0, false, false), 4);
        EXPECT_EQ(CopyFolderFailures, 1);
        EXPECT_NE(LastJixError.find("FN-1530"), std::string::npos);
        // The file must be readable again, otherwise the next copy would have two failures instead
        // of the one expected.
        chmod((src + "/Lessons.idx").c_str(), 0644);
    }
    // A target that is a folder cannot be written either.
    std::filesystem::create_directories(dir + "/dst3/Lessons.blb");
    EXPECT_EQ(CopyFolder(FromOSPath(src), FromOSPath(dir + "/dst3"), &ex, 0, false, false), 4);
    // The counter starts afresh with each copy: it is 1 here, not 2 after the failure above.
    EXPECT_EQ(CopyFolderFailures, 1);
    EXPECT_NE(LastJixError.find("FN-1530"), std::string::npos);
    EXPECT_NE(LastJixError.find("Lessons.blb"), std::string::npos);

    // A plain file stands where a parent folder would be needed, so the target folder cannot be
    // made. That ends the whole copy with -1, in contrast to a single failed file.
    Write(dir + "/file", "x");
    EXPECT_EQ(CopyFolder(FromOSPath(src), FromOSPath(dir + "/file/sub"), &ex, 0, false, false), -1);
}

TEST_F(FoldersTest, CopyFolderStopsWhenTheUserCancels) {
    // A progress view without a window that asks for cancellation as soon as the second file has
    // been announced.
    struct View : TCopyProgressView {
        int shown = 0;
        bool finished = false;
        void Start(const AnsiString&, const AnsiString&, int, bool) override {}
        void ShowFile(const AnsiString&) override { ++shown; }
        void ShowCopied(int) override {}
        bool Cancelled() override { return shown == 2; }
        void Finish() override { finished = true; }
    };
    View* view = new View;
    // CopyFolder obtains its view through this global factory, so the test can hand in its own and
    // steer the copy from it.
    MakeCopyProgressView = [view] { return view; };
    TExclude ex;
    // The result -2 stands for a cancelled copy, distinct from -1 for a target folder that cannot
    // be made.
    EXPECT_EQ(CopyFolder(FromOSPath(src), FromOSPath(dir + "/dst"), &ex, 1, true, false), -2);
    // The factory is global and would otherwise hand this test's view to a later copy.
    MakeCopyProgressView = nullptr;
    EXPECT_EQ(LastJixError, "Operation is cancelled");
    TStringList copied;
    ScanFiles(copied, FromOSPath(dir + "/dst"), "");
    // ShowFile comes before the file is copied: the first file is complete when the second is
    // announced, and the cancellation then stops the second one from being written.
    EXPECT_EQ(copied.Count(), 1);
}

TEST_F(FoldersTest, CopyComponentReportsTablesAndFiles) {
    TCopyFolder copy;
    std::vector<std::string> log;
    // The events append to one log, so the comparison below checks their order as well as their
    // arguments.
    copy.AfterScan = [&](TObject*, int n, const AnsiString&, const AnsiString&) {
        log.push_back("scan " + std::to_string(n));
    };
    copy.OnTable = [&](TObject*, const AnsiString& t, int n, int i) {
        log.push_back("table " + t + " " + std::to_string(i) + "/" + std::to_string(n));
    };
    copy.BeforeFile = [&](TObject*, const AnsiString& f, int, int i) {
        log.push_back("file " + f + " " + std::to_string(i));
    };
    Int64 last = 0;
    copy.OnFileProgress = [&](TObject*, Int64 copied) { last = copied; };
    TExclude ex;
    copy.Execute(FromOSPath(src), FromOSPath(dir + "/dst"), &ex);
    // Files with the same base name form one table: three Lessons files and one Pupils file give
    // two tables. The table number restarts the count of nothing else; the file number runs on
    // through the whole copy, so Pupils.DAT is file 4.
    EXPECT_EQ(log, (std::vector<std::string>{"scan 4", "table Lessons 1/2", "file Lessons.blb 1",
                                             "file Lessons.dat 2", "file Lessons.idx 3", "table Pupils 2/2",
                                             "file Pupils.DAT 4"}));
    // Progress is counted within the current file. The last file, Pupils.DAT, has 10 bytes; a
    // running total over the four files would be 11 + 11 + 11 + 10 = 43.
    EXPECT_EQ(last, 10);
    EXPECT_EQ(copy.ErrorCount, 0);
    EXPECT_EQ(Read(dir + "/dst/Lessons.idx"), "Lessons.idx");

    std::vector<std::string> errs;
    copy.OnError = [&](TObject*, const AnsiString& e) { errs.push_back(e); };
    Write(dir + "/file", "x");
    copy.Execute(FromOSPath(src), FromOSPath(dir + "/file/sub"), &ex);
    // A target folder that cannot be made is reported once, not once for each file, and later
    // lines need errs[0] to exist.
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_NE(errs[0].find("FN-1524"), std::string::npos);
    EXPECT_EQ(copy.ErrorCount, 1);

    // Cancelling in the middle of a file leaves no cut-short copy.
    Write(src + "/Big.dat", std::string(200000, 'b'));
    // Cancel is set from inside the progress event, so the request arrives while a file is being
    // copied and not between two files.
    copy.OnFileProgress = [&](TObject*, Int64) { copy.Cancel = true; };
    copy.Execute(FromOSPath(src), FromOSPath(dir + "/dst4"), &ex);
    EXPECT_FALSE(std::filesystem::exists(dir + "/dst4/Big.dat"));
}

TEST_F(FoldersTest, RemoveFolderOnlyInsideTheProgramHome) {
    // A sibling whose name starts with the home's name is outside it.
    const std::string sibling = dir + "x";
    Write(sibling + "/keep.txt", "k");
    // Comparing the bare text of the paths would accept this one, because the home's path is a
    // prefix of it. The check has to respect the end of a folder name.
    EXPECT_FALSE(RemoveFolder(FromOSPath(sibling)));
    EXPECT_NE(LastJixError.find("Cannot delete a directory that is not part of the local diary installation"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(sibling + "/keep.txt"));
    // The path begins inside the home, but its two steps up lead from Data to the home and on to
    // the home's parent, where the sibling lies. It must be resolved before it is judged.
    EXPECT_FALSE(
        RemoveFolder(FromOSPath(dir + "/Data/../../" + std::filesystem::path(sibling).filename().string())));
    EXPECT_TRUE(std::filesystem::exists(sibling + "/keep.txt"));

    // A link inside the home is removed, never what it points to.
    Write(dir + "/Data/Smith/a.dat", "a");
    Write(dir + "/Data/Smith/sub/b.dat", "b");
    // A read-only file must not stop the removal of the tree.
    chmod((dir + "/Data/Smith/a.dat").c_str(), 0444);
    std::filesystem::create_directory_symlink(sibling, dir + "/Data/Smith/link");
    EXPECT_TRUE(RemoveFolder(FromOSPath(dir + "/Data/Smith")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/Data/Smith"));
    EXPECT_TRUE(std::filesystem::exists(sibling + "/keep.txt"));
    // The sibling lies beside the home and not in it, so the test clears it away itself.
    std::filesystem::remove_all(sibling);
}

// A tree with a file that a copy of the program holds open (as the engine holds a table: read and write,
// sharing everything) is left whole, deepest file or not; once the file is closed the tree goes.
TEST_F(FoldersTest, RemoveFolderLeavesATreeWithAFileHeldOpen) {
    const std::string tree = dir + "/Data/Held";
    // The held file is once at the top of the tree and once in a subfolder. The tree is written
    // anew in each round, because the round before ends by removing it.
    for (const char* held : {"Instructors.dat", "sub/Lessons.idx"}) {
        SCOPED_TRACE(held);
        Write(tree + "/Instructors.dat", "i");
        Write(tree + "/a.txt", "a");
        Write(tree + "/sub/Lessons.idx", "l");
        const AnsiString name = FromOSPath(tree + "/" + held);
        // Sharing everything is the hardest case: the open handle forbids others nothing, and the
        // file must still be found to be in use.
        const THandle handle = FileOpen(name, fmOpenReadWrite | fmShareDenyNone);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(FileInUseBelow(FromOSPath(tree)), name);
        EXPECT_FALSE(RemoveFolder(FromOSPath(tree)));
        EXPECT_NE(LastJixError.find("FN-1542"), std::string::npos) << LastJixError;
        EXPECT_NE(LastJixError.find(name), std::string::npos) << LastJixError;
        EXPECT_EQ(GetLastError(), DWord(ERROR_SHARING_VIOLATION));
        // Even a.txt, which nobody holds, must still be there. So the search for open files has to
        // be finished before the first deletion.
        for (const char* file : {"/Instructors.dat", "/a.txt", "/sub/Lessons.idx"})
            EXPECT_TRUE(std::filesystem::exists(tree + file)) << file;
        FileClose(handle);
        EXPECT_EQ(FileInUseBelow(FromOSPath(tree)), "");
        EXPECT_TRUE(RemoveFolder(FromOSPath(tree)));
        EXPECT_FALSE(std::filesystem::exists(tree));
    }
}

TEST_F(FoldersTest, FileTimesAndDrives) {
    // A folder and a missing file both give 0, so 0 means that there is no file time.
    EXPECT_EQ(GetFileD4(FromOSPath(src)), 0);
    EXPECT_EQ(GetFileD4(FromOSPath(src + "/none")), 0);
    // 2010-11-02 12:00 UTC.
    const timeval times[2] = {{1288699200, 0}, {1288699200, 0}};
    utimes((src + "/Lessons.dat").c_str(), times);
    // Dates count in days from 30 December 1899, with the time of day as a fraction. 1288699200
    // seconds are 14915.5 days after 1970, and 1970 itself is day 25569, which gives 40484.5.
    EXPECT_NEAR(GetFileD4(FromOSPath(src + "/Lessons.dat")), 40484.5, 1e-6);

    // The drive letter comes back as a capital; a network path or a Unix path has none and gives
    // 0.
    EXPECT_EQ(ExtractFileDriveEx("c:\\x"), 'C');
    EXPECT_EQ(ExtractFileDriveEx("\\\\host\\share"), 0);
    EXPECT_EQ(ExtractFileDriveEx("/home/x"), 0);
    EXPECT_FALSE(IsDriveReady(0));
    EXPECT_EQ(GetDriveTypeEx(0), drvUnknown);
    // The root of the file system appears as drive C, which is why C is ready and is the first
    // entry in the list below.
    EXPECT_EQ(DriveRoot('c'), "/");
    EXPECT_TRUE(IsDriveReady('C'));
    TDriveInfo info;
    ASSERT_TRUE(GetDriveInfo('c', info));
    EXPECT_EQ(info.Drive, 'C');
    EXPECT_GT(info.TotalSize, 0);
    // The serial number is nine characters long with a hyphen in the middle, four on either side.
    EXPECT_EQ(info.SerialNumber.size(), 9u);
    EXPECT_EQ(info.SerialNumber[4], '-');
    EXPECT_FALSE(info.VolumeName.empty());
    TDrives drives;
    GetDrives(drives);
    ASSERT_GE(drives.Count, 1);
    EXPECT_EQ(drives.Drives[0].Letter, 'C');
    // A valid letter without a drive is told apart from 0, which is no letter and gives
    // drvUnknown.
    EXPECT_EQ(GetDriveTypeEx('Z'), drvNoDrive);
    std::vector<std::string> shown;
    OnErrorMsg = [&](const AnsiString& t) { shown.push_back(t); };
    // Asking about a drive that does not exist returns false and also shows the user one error
    // message.
    EXPECT_FALSE(GetDriveInfo('Z', info));
    EXPECT_EQ(shown.size(), 1u);
}

} // namespace
