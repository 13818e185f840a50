/*
 * Checks the shared-file routines against real files in a temporary folder: locking with a
 * timeout, counters, saving and appending, delayed flushes, new names and moves. Lock conflicts
 * are made by a forked process that holds the file open while the test process tries to use it.
 * Failures are expected as a return value together with an error code at the start of the last
 * error text. The flush tests compare inode numbers, because the descriptors they get back carry
 * no names.
 */
#include "temp_home.h"

#include <chrono>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"

namespace {

class SharedFiles : public TempHome {
protected:
    void SetUp() override {
        // The base class goes first, since the tests need its folder. The fresh configuration
        // drops a timeout set by an earlier test, and the host name becomes the name of the probe
        // file checked further down.
        TempHome::SetUp();
        SesnConfig = TSesnConfig{};
        ThisHost = "host";
    }
};

// A second process that holds a file open exclusively until told to let go (or for holdMs).
class Holder {
public:
    // The constructor returns only after the child has reported whether it got the file, so a test
    // can rely on the lock from its next line on. A negative hold time means that the child waits
    // for the destructor.
    Holder(const AnsiString& name, int holdMs = -1) : timed(holdMs >= 0) {
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        pid = fork();
        if (pid == 0) {
            const THandle h = FileOpen(name, fmOpenReadWrite | fmShareExclusive);
            char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
            (void)!write(ready[1], &c, 1);
            if (holdMs >= 0)
                usleep(static_cast<useconds_t>(holdMs) * 1000);
            else
                (void)!read(release[0], &c, 1);
            // Leaving this way skips the exit handlers and destructors that the child inherited
            // from the test program. The end of the process closes the file and so drops the lock.
            _exit(0);
        }
        // With the parent's copy of the writing end closed, a child that dies early makes the read
        // below return 0 instead of blocking for good.
        close(ready[1]);
        close(release[0]);
        releaseFd = release[1];
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        held = c == 'y';
    }
    ~Holder() {
        // Closing the pipe would not wake the child, which still has its own copy of the writing
        // end, so a byte is sent. A timed child does not read the pipe and ends by itself.
        if (!timed) {
            char c = 'x';
            (void)!write(releaseFd, &c, 1);
        }
        close(releaseFd);
        int status = 0;
        // Waiting for the child also means that the lock is gone once the destructor returns.
        waitpid(pid, &status, 0);
    }
    bool held = false;

private:
    bool timed;
    pid_t pid = -1;
    int releaseFd = -1;
};

double CpuSeconds() {
    rusage ru{};
    // User and system time of this process only; the child that holds the file is not counted.
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST_F(SharedFiles, FileHeldByAnotherProcessTimesOutWithoutSpinning) {
    const AnsiString name = home + "shared.txt";
    Write(name, "content");
    SesnConfig.FileTimeout = 300;
    {
        Holder holder(name);
        ASSERT_TRUE(holder.held);
        AnsiString text;
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = CpuSeconds();
        EXPECT_FALSE(LoadFromFileEx(name, text));
        const double cpu = CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        EXPECT_EQ(LastJixError.rfind("[Error: FN-951]\rFile Lock Error\rerrno: ", 0), 0u) << LastJixError;
        EXPECT_NE(LastJixError.find("\rTimeout, cannot lock file: " + name), AnsiString::npos);
        EXPECT_GE(wall, 0.3);
        EXPECT_LT(cpu, wall / 2) << "the retry loop pauses between attempts";
        // The remaining calls each have to time out as well, so a shorter limit keeps the test
        // quick.
        SesnConfig.FileTimeout = 50;
        EXPECT_FALSE(SaveToFileEx(name, "x"));
        EXPECT_EQ(LastJixError.rfind("[Error: FN-971]", 0), 0u);
        EXPECT_EQ(NextCounter(name), 0);
        EXPECT_EQ(LastJixError.rfind("[Error: FN-1032]", 0), 0u);
        EXPECT_FALSE(AppendToFileEx(name, "x"));
        EXPECT_EQ(LastJixError.rfind("[Error: FN-1022]", 0), 0u);
        TFileStreamEx stream(name, fmRead);
        // A stream that cannot get its file has the handle -1, and reading from it gives 0 bytes.
        EXPECT_EQ(stream.Handle(), -1);
        EXPECT_EQ(LastJixError.rfind("[Error: FN-1104]", 0), 0u);
        char buf[4];
        EXPECT_EQ(stream.Read(buf, 4), 0);
    }
    AnsiString text;
    // The holder ended with the block above, so the same call now succeeds and finds the content
    // untouched by the failed save and append.
    EXPECT_TRUE(LoadFromFileEx(name, text));
    EXPECT_EQ(text, "content");
}

TEST_F(SharedFiles, RetryGetsTheFileOnceReleased) {
    const AnsiString name = home + "counter";
    Write(name, "41");
    SesnConfig.FileTimeout = 5000;
    // The child lets go after 150 ms, well within the 5000 ms limit, so the counter must wait and
    // then succeed.
    Holder holder(name, 150);
    ASSERT_TRUE(holder.held);
    EXPECT_EQ(NextCounter(name), 42);
    EXPECT_EQ(Read(name), "42");
}

TEST_F(SharedFiles, NextCounter) {
    // The backslash in the name is taken as a folder separator, which is why the file is read back
    // with a slash. Writing the .keep file first makes the folder.
    const AnsiString name = home + "Druids\\d1";
    Write(home + "Druids/.keep", "");
    EXPECT_EQ(NextCounter(name), 1);
    EXPECT_EQ(Read(home + "Druids/d1"), "1");
    Write(home + "Druids/d1", "41");
    EXPECT_EQ(NextCounter(name), 42);
    // Text that is no number counts as 0, just like a missing file, so the next value is 1.
    Write(home + "Druids/d1", "abc");
    EXPECT_EQ(NextCounter(name), 1);
    Write(home + "Druids/d1", "99999");
    // The number may grow by a digit, and the longer text replaces the old one.
    EXPECT_EQ(NextCounter(name), 100000);
    EXPECT_EQ(NextCounter(name), 100001);
    EXPECT_EQ(Read(home + "Druids/d1"), "100001");
}

TEST_F(SharedFiles, SaveLoadAndAppend) {
    const AnsiString name = home + "a\\b\\list.txt";
    EXPECT_TRUE(SaveToFileEx(name, "one"));
    EXPECT_EQ(Read(home + "a/b/list.txt"), "one");
    // The file ends without a line break here, yet "two" lands on its own line with a single break
    // before it. Empty text adds nothing, a lone "\n" becomes "\r\n", and a bare line break adds
    // an empty line, which makes four lines in all.
    EXPECT_TRUE(AppendLineToFileEx(name, "\r\ntwo\r\n"));
    EXPECT_TRUE(AppendLineToFileEx(name, ""));
    EXPECT_TRUE(AppendLineToFileEx(name, "three\n"));
    EXPECT_TRUE(AppendLineToFileEx(name, "\r\n"));
    EXPECT_EQ(Read(home + "a/b/list.txt"), "one\r\ntwo\r\nthree\r\n\r\n");
    TStringList list;
    EXPECT_TRUE(LoadFromFileEx(name, list));
    EXPECT_EQ(list.Count(), 4);
    list.Clear();
    list.Add("x");
    list.Add("y");
    EXPECT_TRUE(SaveToFileEx(name, list));
    EXPECT_EQ(Read(home + "a/b/list.txt"), "x\r\ny\r\n");
    EXPECT_TRUE(AppendLinesToFileEx(home + "new\\appended.txt", list));
    EXPECT_EQ(Read(home + "new/appended.txt"), "x\r\ny\r\n");

    AnsiString text = "stale";
    LastJixError.clear();
    EXPECT_FALSE(LoadFromFileExIfExists(home + "missing.txt", text));
    // The old text is cleared on failure, so a caller cannot mistake it for the content of the
    // file.
    EXPECT_EQ(text, "");
    EXPECT_EQ(LastJixError, "[Error: FN-940]\rFile '" + home + "missing.txt' not found");
}

// Under a hold the appends and saves reach the files, but their flushes wait for the holder: the last
// release hands over one descriptor of each file written (a file written twice once), which holds none
// of the writer's locks, so that another program may take the file meanwhile.
TEST_F(SharedFiles, HeldFlushesHandOverEachFileWrittenOnce) {
    const AnsiString log = home + "log.txt", other = home + "sub\\other.txt";
    // Holds nest, so two calls need two releases, and only the second one hands over the files.
    HoldWriteThroughFlushes();
    HoldWriteThroughFlushes();
    EXPECT_TRUE(AppendLineToFileEx(log, "one"));
    EXPECT_TRUE(AppendLineToFileEx(log, "two"));
    EXPECT_TRUE(SaveToFileEx(other, "three"));
    EXPECT_EQ(Read(log), "one\r\ntwo\r\n");
    EXPECT_EQ(Read(home + "sub/other.txt"), "three");
    {
        Holder holder(log);
        EXPECT_TRUE(holder.held) << "the kept descriptor holds the writer's lock";
    }
    EXPECT_TRUE(ReleaseWriteThroughFlushes().empty()) << "an inner hold ends without handing anything";
    const THeldFiles files = ReleaseWriteThroughFlushes();
    ASSERT_EQ(files.First.size(), 2u);
    EXPECT_TRUE(files.Then.empty());
    std::vector<ino_t> kept, written;
    for (const THandle h : files.First) {
        struct stat st {};
        ASSERT_EQ(::fstat(h, &st), 0);
        // The order counts too: files come in the order of their first write. Flushing must still
        // work on each descriptor, and closing it is up to the caller.
        kept.push_back(st.st_ino);
        EXPECT_EQ(::fdatasync(h), 0);
        ::close(h);
    }
    for (const char* name : {"log.txt", "sub/other.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat((home + name).c_str(), &st), 0);
        written.push_back(st.st_ino);
    }
    EXPECT_EQ(kept, written);
    // A hold over many files keeps a bounded number of descriptors; the files beyond are flushed at once.
    HoldWriteThroughFlushes();
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(SaveToFileEx(home + "many" + std::to_string(i) + ".txt", "x"));
    const THeldFiles many = ReleaseWriteThroughFlushes();
    EXPECT_GT(many.First.size(), 0u);
    EXPECT_LE(many.First.size(), 32u);
    for (const THandle h : many.First)
        ::close(h);
    // Without a hold nothing waits.
    EXPECT_TRUE(AppendLineToFileEx(log, "four"));
    EXPECT_TRUE(ReleaseWriteThroughFlushes().empty());
}

// Gives 0 when the path cannot be looked up.
static ino_t InodeOf(const AnsiString& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Keeps the order of the descriptors, so comparing the lists checks the sequence as well as the
// files. The descriptors stay open for the caller to close.
static std::vector<ino_t> InodesOf(const std::vector<THandle>& files) {
    std::vector<ino_t> inodes;
    for (const THandle h : files) {
        struct stat st {};
        inodes.push_back(::fstat(h, &st) == 0 ? st.st_ino : 0);
    }
    return inodes;
}

// A file that refers to the others written under the hold waits for the second round, after them: also
// when it was written before as one of the first round, and when it comes too late to be kept, when the
// first round's files held so far go to disk before it, at once.
TEST_F(SharedFiles, HeldFlushesPutAFileThatRefersToTheOthersAfterThem) {
    const AnsiString audit = home + "audit.txt", record = home + "out\\record.txt", stamp = home + "stamp.ver";
    HoldWriteThroughFlushes();
    EXPECT_TRUE(AppendLineToFileEx(audit, "line"));
    EXPECT_TRUE(SaveToFileExAfterHeld(stamp, "first"));
    EXPECT_TRUE(SaveToFileEx(record, "record"));
    // A plain save does not move the file back to the first round, where it could reach the disk
    // before the record it refers to.
    EXPECT_TRUE(SaveToFileEx(stamp, "again")) << "kept for the second round";
    EXPECT_EQ(Read(stamp), "again");
    THeldFiles files = ReleaseWriteThroughFlushes();
    EXPECT_EQ(InodesOf(files.First), (std::vector<ino_t>{InodeOf(audit), InodeOf(home + "out/record.txt")}));
    EXPECT_EQ(InodesOf(files.Then), std::vector<ino_t>{InodeOf(stamp)});
    CloseHeldFiles(files);

    HoldWriteThroughFlushes();
    // The reverse order: the plain save puts the file in the first round, and the second call must
    // take it out of there rather than list it twice.
    EXPECT_TRUE(SaveToFileEx(stamp, "plain"));
    EXPECT_TRUE(SaveToFileExAfterHeld(stamp, "refers"));
    files = ReleaseWriteThroughFlushes();
    EXPECT_TRUE(files.First.empty()) << "moved to the second round";
    EXPECT_EQ(InodesOf(files.Then), std::vector<ino_t>{InodeOf(stamp)});
    CloseHeldFiles(files);

    HoldWriteThroughFlushes();
    // Forty files are more than the 32 descriptors that a hold keeps at most, so there is no room
    // left when the stamp is written.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(SaveToFileEx(home + "many" + std::to_string(i) + ".txt", "x"));
    EXPECT_TRUE(SaveToFileExAfterHeld(stamp, "late"));
    EXPECT_EQ(Read(stamp), "late");
    files = ReleaseWriteThroughFlushes();
    EXPECT_TRUE(files.empty()) << "the first round went to disk before the late file, and was let go";
    CloseHeldFiles(files);

    // Without a hold the file is written through at once.
    EXPECT_TRUE(SaveToFileExAfterHeld(stamp, "alone"));
    EXPECT_EQ(Read(stamp), "alone");
    EXPECT_TRUE(ReleaseWriteThroughFlushes().empty());
}

TEST_F(SharedFiles, PlainRoutines) {
    AnsiString text;
    EXPECT_EQ(LoadFromFile(home + "none", text), -1);
    EXPECT_TRUE(SaveToFile(home + "plain.txt", "\r\n\r\nvalue\r\n"));
    // Two line breaks, five letters and another break make 4 + 5 + 2 = 11 bytes. StrFromFile drops
    // the breaks at both ends, and an empty file gives the default just as a missing one does.
    EXPECT_EQ(LoadFromFile(home + "plain.txt", text), 11);
    EXPECT_EQ(StrFromFile(home + "plain.txt", "def"), "value");
    EXPECT_EQ(StrFromFile(home + "none", "def"), "def");
    Write(home + "empty", "");
    EXPECT_EQ(StrFromFile(home + "empty", "def"), "def");
    // Unlike SaveToFileEx, the plain routine does not create the missing folder.
    EXPECT_FALSE(SaveToFile(home + "nofolder/x.txt", "x"));
    EXPECT_EQ(LastJixError.rfind("[Error: FN-901]", 0), 0u);
}

TEST_F(SharedFiles, NewFilesAndMoves) {
    const AnsiString name = home + "out\\Report.txt";
    EXPECT_TRUE(SaveToNewFile(name, "1"));
    EXPECT_FALSE(SaveToNewFile(name, "2"));
    EXPECT_EQ(LastJixError.rfind("[Error: FN-992]", 0), 0u);
    EXPECT_EQ(Read(home + "out/Report.txt"), "1");
    // Number 2 is taken beforehand, so the search has to go on to 3. The name is passed by
    // reference and returns the one really used.
    Write(home + "out/Report(2).txt", "2");
    AnsiString used = name;
    EXPECT_TRUE(TrySaveNewFile(used, "3"));
    EXPECT_EQ(used, home + "out\\Report(3).txt");
    EXPECT_EQ(Read(home + "out/Report(3).txt"), "3");

    Write(home + "src.txt", "moved");
    AnsiString target = name;
    EXPECT_TRUE(TryMoveFile(home + "src.txt", target));
    EXPECT_EQ(target, home + "out\\Report(4).txt");
    EXPECT_EQ(Read(home + "out/Report(4).txt"), "moved");
    Write(home + "src2.txt", "m2");
    // A target that is free keeps its name without a number.
    target = home + "free.txt";
    EXPECT_TRUE(TryMoveFile(home + "src2.txt", target));
    EXPECT_EQ(target, home + "free.txt");
    target = home + "x.txt";
    EXPECT_FALSE(TryMoveFile(home + "nothing.txt", target));
    EXPECT_EQ(LastJixError.rfind("[Error: FN-850]", 0), 0u);
}

TEST_F(SharedFiles, ReadWriteProbe) {
    // With true the missing folders are created; with false, as below, a missing folder is an
    // error.
    EXPECT_TRUE(CheckReadWrite(home + "probe\\dir", true));
    EXPECT_TRUE(std::filesystem::is_empty(home + "probe/dir")) << "the probe file is removed";
    EXPECT_FALSE(CheckReadWrite(home + "missing", false));
    EXPECT_EQ(LastJixError.rfind("[Error: FN-881]\rerrno: ", 0), 0u) << LastJixError;
    EXPECT_NE(LastJixError.find(" - " + home + "missing/host"), AnsiString::npos) << LastJixError;
    // Permission bits do not stop root from writing, so the check makes sense only for other
    // users.
    if (geteuid() != 0) {
        std::filesystem::create_directories(home + "ro");
        std::filesystem::permissions(home + "ro",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(CheckReadWrite(home + "ro", false));
        EXPECT_EQ(LastJixError.rfind("[Error: FN-881]", 0), 0u);
        EXPECT_TRUE(std::filesystem::is_empty(home + "ro"));
    }
}

TEST_F(SharedFiles, StreamAndCreationStamp) {
    {
        TFileStreamEx out(home + "s.bin", fmWrite);
        ASSERT_NE(out.Handle(), -1);
        // The block closes the writing stream before the file is opened again for reading.
        out.WriteBuffer("abc", 3);
    }
    TFileStreamEx in(home + "s.bin", fmRead);
    char buf[3];
    in.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    const AnsiString stamp = GetFileCreationStamp(home + "s.bin");
    // The stamp is made of digits and capital letters only; a missing file gives an empty one.
    EXPECT_GE(stamp.size(), 5u);
    for (char c : stamp)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
    EXPECT_EQ(GetFileCreationStamp(home + "none"), "");
}

} // namespace
