/*
 * Checks a file layer with Windows-style handles, error codes, share modes, byte-range locks and
 * case-insensitive names on a POSIX system. FilesTest gives a test its own temporary folder, and
 * WriteText fills files in it through the layer's own calls. Failing calls are usually followed by
 * a look at GetLastError, which has to be read before another call can change it. Locks and share
 * modes are tried twice: between handles of one process, and against a second process driven step
 * by step through Child. Some tests change files with the standard library instead, to act as
 * another program that the layer has not been told about.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/files.h"

namespace {

// A fresh folder per test, removed afterwards; paths use '/' and end without it.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/tarvelix-files-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, so dir can be set only after the
        // call. A fatal failure here makes the test body be skipped.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The leaf may contain subfolders, backslashes or a different letter case; it is joined
    // unchanged so that the tested functions have to deal with it.
    AnsiString Path(const AnsiString& leaf) const { return dir + "/" + leaf; }
    // This empties a file that already exists. The ASSERT lines return from this helper only, so
    // the calling test goes on after a failure.
    void WriteText(const AnsiString& leaf, const std::string& text) {
        THandle h = FileCreate(Path(leaf));
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_EQ(FileWrite(h, text.data(), Cardinal(text.size())), Integer(text.size()));
        FileClose(h);
    }

    AnsiString dir;
};

// A forked process that runs steps on command from the parent: the parent sends a step number, the child
// runs it and answers with its result byte. Ends (and exits) on destruction.
class Child {
public:
    // The process is copied at this point: body sees the variables as they are now, and later
    // changes in the parent do not reach it. An object made before the parent opens its handles
    // therefore inherits none of them.
    explicit Child(std::function<int(int step)> body) {
        int toChild[2], toParent[2];
        // ASSERT cannot be used in a constructor because it returns a value-less result, so a
        // failed pipe ends the program.
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
        pid = ::fork();
        // Each side closes the pipe ends it does not use. If the child kept its copy of the
        // writing end of toChild, its read would never report the end of the data and Finish would
        // wait for ever.
        if (pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            char step;
            // The loop ends when the parent closes its end. The child then leaves with _exit, so
            // it runs neither the remaining tests nor the exit handlers copied from the parent.
            while (::read(toChild[0], &step, 1) == 1) {
                // The result travels as a single char, so body may return only small values, such
                // as 0, 1 or a low error code.
                char answer = char(body(step));
                if (::write(toParent[1], &answer, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        out = toChild[1];
        in = toParent[0];
    }
    ~Child() { Finish(); }
    // Blocks until the child has answered, which puts the steps of both processes in a fixed order
    // without any sleeping. The result -1 means that the child is gone or the pipe failed.
    int Run(int step) {
        char s = char(step), answer = -1;
        if (::write(out, &s, 1) != 1 || ::read(in, &answer, 1) != 1) return -1;
        return answer;
    }
    // Closing the pipes comes before waiting, because the closed pipe is what ends the child's
    // loop. After the return the process has ended and the system has released its locks.
    void Finish() {
        if (pid <= 0) return;
        ::close(out);
        ::close(in);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Marks the child as finished, so the destructor does nothing after an explicit call to
        // Finish.
        pid = -1;
    }

private:
    pid_t pid = -1;
    int out = -1, in = -1;
};

} // namespace

TEST(FilesErrors, ErrnoMappingAndTexts) {
    struct Case {
        int err;
        DWord code;
    };
    // The mapping is not one to one: EACCES and EPERM both become access denied, so the original
    // errno cannot be worked out from the code.
    const Case cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
                          {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
                          {EAGAIN, ERROR_LOCK_VIOLATION},      {EEXIST, ERROR_FILE_EXISTS},
                          {ENOSPC, ERROR_DISK_FULL},           {EBADF, ERROR_INVALID_HANDLE},
                          {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
                          {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EROFS, ERROR_WRITE_PROTECT}};
    for (const Case& c : cases)
        EXPECT_EQ(OSErrorFromErrno(c.err), c.code) << c.err;
    // An errno without a counterpart is kept as an offset above ERROR_ERRNO_BASE, so its number is
    // not lost and a text can still be found for it.
    EXPECT_EQ(OSErrorFromErrno(ECHILD), ERROR_ERRNO_BASE + ECHILD);
    EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_EQ(SysErrorMessage(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified.");
    EXPECT_EQ(SysErrorMessage(ERROR_ACCESS_DENIED), "Access is denied.");
    EXPECT_EQ(SysErrorMessage(ERROR_SHARING_VIOLATION),
              "The process cannot access the file because it is being used by another process.");
    EXPECT_EQ(SysErrorMessage(ERROR_LOCK_VIOLATION), "The process cannot access the file because another "
                                                     "process has locked a portion of the file.");
    EXPECT_FALSE(SysErrorMessage(ERROR_ERRNO_BASE + ECHILD).empty());
    SetLastError(5);
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(FilesNames, OSPathConversion) {
    // '\' becomes '/', £ and € become UTF-8, and come back.
    EXPECT_EQ(ToOSPath("data\\Lessons \xA3\x80.dat"), "data/Lessons \xC2\xA3\xE2\x82\xAC.dat");
    EXPECT_EQ(FromOSPath("data/Lessons \xC2\xA3\xE2\x82\xAC.dat"), "data/Lessons \xA3\x80.dat");
    // Byte 0 ends a C string and a backslash comes back as '/', so these two are left out. The
    // other 254 bytes must survive the round trip, including the few that Windows-1252 leaves
    // undefined.
    AnsiString all;
    for (int c = 1; c < 256; ++c)
        if (c != '\\') all += char(c);
    EXPECT_EQ(FromOSPath(ToOSPath(all)), all);
    // These three bytes are one UTF-8 character, so a single question mark is expected, not one
    // per byte.
    EXPECT_EQ(FromOSPath("\xE6\x97\xA5"), "?"); // no Windows-1252 form
}

TEST(FilesNames, MatchesMask) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // "*.*" and "lessons.*" also match a name without a dot, while '?' needs exactly one
    // character. For "abcbd" against "a*b?" the star must be tried again: stopping at the first b
    // leaves "cbd" for one '?', so it has to stretch over "bc" and use the second b.
    const Case cases[] = {
        {"Lessons.dat", "*.DAT", true},
        {"lessons.dat", "L?ssons.*", true},
        {"lessons", "*.*", true},
        {"lessons", "lessons.*", true},
        {"a.dat.bak", "*.dat", false},
        {"ab", "a?b", false},
        {"\xC9t\xE9.txt", "\xE9T\xC9*", true},
        {"", "*", true},
        {"abc", "*b*c", true},
        {"abcbd", "a*b?", true},
        {"x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(FilesTest, CreateReadWriteSeekAndSize) {
    THandle h = FileCreate(Path("a.bin"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(h, "hello world", 11), 11);
    EXPECT_EQ(FileGetSize(h), 11);
    // Origin 2 counts from the end: 11 - 5 = 6, where "world" begins. Origin 0 is the start of the
    // file and 1 the current position.
    EXPECT_EQ(FileSeek(h, -5, 2), 6);
    char buf[16] = {};
    // Sixteen bytes are asked for and the five that remain are returned; a short read at the end
    // of the file is not an error. The zeroed buffer supplies the terminator for the string
    // comparison.
    EXPECT_EQ(FileRead(h, buf, 16), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(FileSeek(h, 0, 1), 11);
    // A target before the start of the file is refused with an error code and does not count as
    // position 0.
    EXPECT_EQ(FileSeek(h, -1, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(FileWriteAt(h, 0, "J", 1), 1);
    EXPECT_EQ(FileReadAt(h, 0, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "Jello");
    EXPECT_EQ(FileSeek(h, 0, 1), 11); // positional transfers leave the position alone
    EXPECT_TRUE(FileSetSize(h, 20));  // 20 bytes: extends with zeros
    EXPECT_EQ(FileGetSize(h), 20);
    EXPECT_TRUE(FileSetSize(h, 3));
    EXPECT_TRUE(FileFlush(h));
    EXPECT_TRUE(FileFlushData(h));
    EXPECT_TRUE(FileClose(h));
    EXPECT_FALSE(FileFlushData(h)) << "a closed handle";
    // The size is asked for by name after closing, which shows that the cut to 3 bytes reached the
    // file itself.
    EXPECT_EQ(FileSize(Path("a.bin")), 3);

    // FileCreate empties an existing file.
    h = FileCreate(Path("a.bin"));
    EXPECT_EQ(FileGetSize(h), 0);
    FileClose(h);
}

// A handle knows when its file lost its name: removed, or replaced by another file renamed over it.
TEST_F(FilesTest, AnOpenFileKnowsWhenItsNameIsGone) {
    THandle h = FileCreate(Path("kept.bin"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileIsUnlinked(h));
    ASSERT_TRUE(DeleteFile(Path("kept.bin")));
    EXPECT_TRUE(FileIsUnlinked(h));
    FileClose(h);

    h = FileCreate(Path("old.bin"));
    // h still refers to the first old.bin while a second file is made, ready to be renamed over
    // it.
    FileClose(FileCreate(Path("new.bin")));
    // The system's rename replaces a file of the target name (the program's RenameFile refuses to).
    ASSERT_EQ(std::rename(std::string(Path("new.bin")).c_str(), std::string(Path("old.bin")).c_str()), 0);
    // A file called old.bin exists at this point, so a check that the name is present would miss
    // the change. The answer depends on whether the name still leads to the file that the handle
    // has open.
    EXPECT_TRUE(FileIsUnlinked(h)) << "replaced under the same name";
    FileClose(h);
    EXPECT_FALSE(FileIsUnlinked(INVALID_HANDLE_VALUE));
}

TEST_F(FilesTest, OpenFailuresAndAccess) {
    EXPECT_EQ(FileOpen(Path("missing.dat"), fmOpenRead), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The system's open reports ENOENT both for a missing file and for a missing folder, but
    // callers are promised different codes for the two.
    EXPECT_EQ(FileOpen(Path("nofolder/missing.dat"), fmOpenRead), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // POSIX would open a folder for reading; this layer has to refuse it as Windows does.
    EXPECT_EQ(FileOpen(dir, fmOpenRead), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    WriteText("t.txt", "abc");
    char c;
    THandle w = FileOpen(Path("t.txt"), fmOpenWrite | fmShareDenyNone);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileRead(w, &c, 1), -1);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    THandle r = FileOpen(Path("t.txt"), fmOpenRead | fmShareDenyNone);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(r, "x", 1), -1);
    EXPECT_EQ(FileRead(r, &c, 1), 1);
    // The handle is used as a plain file descriptor here. The close-on-exec flag keeps programs
    // started later from inheriting it and, with it, the open file.
    EXPECT_EQ(fcntl(r, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    FileClose(w);
    FileClose(r);
}

TEST_F(FilesTest, LocksThroughOneProcess) {
    WriteText("t.dat", std::string(1000, 'x'));
    THandle a = FileOpen(Path("t.dat"), fmOpenReadWrite | fmShareDenyNone);
    // Classic POSIX record locks belong to the process and never conflict within it. The refusals
    // below need locks that belong to the handle.
    THandle b = FileOpen(Path("t.dat"), fmOpenReadWrite | fmShareDenyNone);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);

    // A range far beyond the end of a 1,000-byte file, then one byte inside it through either handle.
    EXPECT_TRUE(FileLockRange(a, 4294901760LL, 65535));
    // An exclusive lock excludes its own handle too: asking again for a byte already held fails
    // instead of nesting.
    EXPECT_FALSE(FileLockRange(a, 4294901760LL + 100, 1));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(FileLockRange(b, 4294901760LL + 100, 1));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);

    // Neighbouring ranges coexist; overlaps at either edge do not.
    EXPECT_TRUE(FileLockRange(a, 100, 10));
    EXPECT_FALSE(FileLockRange(a, 109, 1));
    EXPECT_FALSE(FileLockRange(a, 95, 6));
    EXPECT_TRUE(FileLockRange(a, 110, 1));
    EXPECT_TRUE(FileLockRange(b, 90, 10));

    // Unlock needs the exact offset and length; afterwards the other handle can take the bytes.
    EXPECT_FALSE(FileUnlockRange(a, 100, 1));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_TRUE(FileUnlockRange(a, 100, 10));
    EXPECT_FALSE(FileUnlockRange(a, 100, 10));
    EXPECT_TRUE(FileLockRange(b, 100, 10));
    EXPECT_FALSE(FileLockRange(a, 110, 1)); // still held by a
    EXPECT_FALSE(FileLockRange(b, 110, 1));

    // Locks near the top of the 64-bit range (records at 2^63 - 1 - n).
    const Int64 top = INT64_MAX;
    EXPECT_TRUE(FileLockRange(a, top - 1, 1));
    // The range covers top - 1000000000 to top - 1, so its last byte is the one a holds. Byte top
    // - 2 is free and can be locked next.
    EXPECT_FALSE(FileLockRange(b, top - 1000000000LL, 1000000000LL));
    EXPECT_TRUE(FileLockRange(b, top - 2, 1));

    // Invalid ranges and the reserved share bytes.
    EXPECT_FALSE(FileLockRange(a, 5, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The end of this range would pass the largest 64-bit offset, so it must be refused before the
    // sum is used.
    EXPECT_FALSE(FileLockRange(a, top, 2));
    // Starting at 0 with ShareLockBase + 1 bytes, the range reaches just the first reserved byte,
    // and that is enough for a refusal.
    EXPECT_FALSE(FileLockRange(a, 0, ShareLockBase + 1));

    // Closing a handle drops its locks.
    FileClose(a);
    // These are ranges that a held and never unlocked, so success here shows that closing the
    // handle released them.
    EXPECT_TRUE(FileLockRange(b, top - 1, 1));
    EXPECT_TRUE(FileLockRange(b, 4294901760LL, 65535));
    FileClose(b);
}

TEST_F(FilesTest, SharedLocksAndReadOnlyHandles) {
    WriteText("t.dat", "x");
    THandle a = FileOpen(Path("t.dat"), fmOpenReadWrite | fmShareDenyNone);
    THandle b = FileOpen(Path("t.dat"), fmOpenReadWrite | fmShareDenyNone);
    THandle r1 = FileOpen(Path("t.dat"), fmOpenRead | fmShareDenyNone);
    THandle r2 = FileOpen(Path("t.dat"), fmOpenRead | fmShareDenyNone);

    // Shared locks overlap each other, also through one handle; releasing one keeps the bytes of the other.
    EXPECT_TRUE(FileLockRange(a, 0, 10, false));
    EXPECT_TRUE(FileLockRange(a, 5, 10, false));
    EXPECT_TRUE(FileLockRange(b, 8, 1, false));
    // The handle's own shared lock stands in the way as well: a shared lock cannot be raised to an
    // exclusive one by asking again.
    EXPECT_FALSE(FileLockRange(a, 0, 1, true));
    EXPECT_FALSE(FileLockRange(b, 0, 1, true));
    // Bytes 0 to 9 are released, but 5 to 9 are also covered by a's second lock. Only 0 to 4
    // become free, and b takes exactly those next.
    EXPECT_TRUE(FileUnlockRange(a, 0, 10));
    EXPECT_TRUE(FileLockRange(b, 0, 5, true));
    EXPECT_FALSE(FileLockRange(b, 5, 1, true)); // still covered by a's second lock
    EXPECT_TRUE(FileUnlockRange(a, 5, 10));
    EXPECT_TRUE(FileUnlockRange(b, 8, 1));
    EXPECT_TRUE(FileLockRange(b, 5, 10, true));

    // Exclusive locks through read-only handles still exclude every other handle.
    EXPECT_TRUE(FileLockRange(r1, 1000, 10));
    EXPECT_FALSE(FileLockRange(r2, 1005, 1));
    EXPECT_FALSE(FileLockRange(a, 1005, 1));
    EXPECT_FALSE(FileLockRange(r1, 1009, 1));
    EXPECT_FALSE(FileLockRange(r1, 5, 1)); // b holds it
    EXPECT_TRUE(FileUnlockRange(r1, 1000, 10));
    // The byte lies inside the range r1 has just given up. The new lock then has to hold against
    // the writable handle a.
    EXPECT_TRUE(FileLockRange(r2, 1005, 1));
    EXPECT_FALSE(FileLockRange(a, 1005, 1));
    for (THandle h : {a, b, r1, r2})
        FileClose(h);
}

TEST_F(FilesTest, LocksBetweenProcesses) {
    WriteText("t.dat", "x");
    const AnsiString name = Path("t.dat");
    // The offset is 8589934609, so cutting it to 32 bits anywhere would lock byte 17 instead.
    const Int64 big = (Int64(1) << 33) + 17; // beyond 4 GiB
    Child child([&](int step) -> int {
        // Static, so the handle survives from one step to the next. It lives in the child's memory
        // only; the parent's h is a separate open of the same file.
        static THandle h = INVALID_HANDLE_VALUE;
        switch (step) {
        case 1:
            h = FileOpen(name, fmOpenReadWrite | fmShareDenyNone);
            return h != INVALID_HANDLE_VALUE && FileLockRange(h, 100, 10) && FileLockRange(h, big, 4);
        case 2:
            return FileUnlockRange(h, 100, 10);
        case 3:
            return FileLockRange(h, 200, 1);
        // _exit here sends no answer, so the parent's Run would return -1.
        default:
            ::_exit(0);
        }
    });
    ASSERT_EQ(child.Run(1), 1);
    THandle h = FileOpen(name, fmOpenReadWrite | fmShareDenyNone);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileLockRange(h, 105, 1));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(FileLockRange(h, big + 3, 1));
    EXPECT_TRUE(FileLockRange(h, 110, 5)); // next to the child's range
    // The child holds big to big + 3, so big + 4 is the first free byte after it.
    EXPECT_TRUE(FileLockRange(h, big + 4, 1));
    EXPECT_TRUE(FileLockRange(h, 200, 1));
    // The parent locked byte 200 just before, so the refusal works in both directions. The 0 is
    // the false from FileLockRange.
    EXPECT_EQ(child.Run(3), 0); // refused to the child as well

    ASSERT_EQ(child.Run(2), 1); // released by unlock
    EXPECT_TRUE(FileLockRange(h, 105, 1));
    // The child never unlocked its range at big. Finish waits for the process to end, so the lock
    // is certain to be gone before the next line asks for it.
    child.Finish(); // released by the process ending
    EXPECT_TRUE(FileLockRange(h, big, 1));
    FileClose(h);
}

TEST_F(FilesTest, ShareModesInOneProcess) {
    WriteText("t.dat", "x");
    const AnsiString name = Path("t.dat");
    struct Case {
        Cardinal first;
        Cardinal second;
        bool allowed;
    };
    // Sharing is checked both ways: what the first open denies against the access of the second,
    // and what the second denies against the access of the first. Read with deny-none followed by
    // read with exclusive therefore fails, although the first open denies nothing. Denying reads
    // does not hurt a partner that only writes, and the compat mode acts like exclusive.
    const Case cases[] = {
        {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
        {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
        {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {fmOpenReadWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
        {fmOpenReadWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
        {fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyRead, true},
        {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
    };
    for (const Case& c : cases) {
        THandle a = FileOpen(name, c.first);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        THandle b = FileOpen(name, c.second);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.allowed) << std::hex << c.first << " then " << c.second;
        if (b == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            FileClose(b);
        }
        FileClose(a);
        // Once closed, the second open is always allowed.
        b = FileOpen(name, c.second);
        EXPECT_NE(b, INVALID_HANDLE_VALUE);
        FileClose(b);
    }
}

TEST_F(FilesTest, ExclusiveOpenBetweenProcesses) {
    WriteText("t.dat", "keep");
    const AnsiString name = Path("t.dat");
    Child child([&](int step) -> int {
        static THandle h = INVALID_HANDLE_VALUE;
        switch (step) {
        case 1:
            return (h = FileOpen(name, fmOpenReadWrite | fmShareExclusive)) != INVALID_HANDLE_VALUE;
        case 2:
            return FileClose(h);
        case 3: {
            THandle other = FileOpen(name, fmOpenRead | fmShareDenyNone);
            bool ok = other != INVALID_HANDLE_VALUE;
            if (ok) FileClose(other);
            // One byte has to carry both outcomes: 1 for success, otherwise the error code. The
            // code is read at once, before another call can replace it.
            return ok ? 1 : int(GetLastError());
        }
        default:
            return 0;
        }
    });
    ASSERT_EQ(child.Run(1), 1);
    EXPECT_EQ(FileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A create of the same name is refused too and leaves the content alone.
    EXPECT_EQ(FileCreate(name), INVALID_HANDLE_VALUE);
    // The size still being 4 shows that the refusal came before the file was emptied. Asking for
    // the size works although the child has the file open exclusively.
    EXPECT_EQ(FileSize(name), 4);
    ASSERT_EQ(child.Run(2), 1);
    THandle h = FileOpen(name, fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Our deny-write open refuses nothing to a reader in the other process...
    EXPECT_EQ(child.Run(3), 1);
    FileClose(h);
    // ...but our exclusive open refuses it.
    h = FileOpen(name, fmOpenRead | fmShareExclusive);
    EXPECT_EQ(child.Run(3), int(ERROR_SHARING_VIOLATION));
    FileClose(h);
    EXPECT_EQ(child.Run(3), 1);
}

TEST_F(FilesTest, CaseInsensitiveNames) {
    ASSERT_TRUE(ForceDirectories(Path("data")));
    WriteText("data/lessons.dat", "abc");
    EXPECT_TRUE(FileExists(Path("DATA/Lessons.DAT")));
    EXPECT_TRUE(FileExists(dir + "\\Data\\LESSONS.dat"));
    EXPECT_TRUE(DirectoryExists(Path("Data")));
    // Each folder on the path is resolved as well as the file name, and the result carries the
    // spelling found on disk.
    EXPECT_EQ(FindFileCaseInsensitive(Path("DATA/Lessons.DAT")), Path("data/lessons.dat"));
    // Missing tails keep their spelling under the resolved folder.
    EXPECT_EQ(FindFileCaseInsensitive(Path("DATA/New.dat")), Path("data/New.dat"));
    THandle h = FileOpen(Path("DATA/Lessons.DAT"), fmOpenRead | fmShareDenyNone);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[3];
    EXPECT_EQ(FileRead(h, buf, 3), 3);
    FileClose(h);
    // Creating a case variant opens the existing file, as on a case-insensitive disk.
    WriteText("data/LESSONS.DAT", "abc");
    // A single entry shows that no second file was made, and the name keeps the case it was first
    // created with.
    EXPECT_EQ(ListFolder(Path("data")), std::vector<AnsiString>{"lessons.dat"});
    // When both spellings exist (made by another program), an exact match wins over a case variant.
    std::ofstream(ToOSPath(Path("data/LESSONS.dat"))) << "exact";
    // The sizes tell the files apart: "exact" has 5 bytes and "abc" has 3.
    EXPECT_EQ(FileSize(Path("data/LESSONS.dat")), 5);
    EXPECT_EQ(FileSize(Path("data/lessons.dat")), 3);
    EXPECT_EQ(FileSize(Path("data/Lessons.dat")), 5); // first in name order: "LESSONS" before "lessons"
    // Windows-1252 letters fold too.
    WriteText("data/\xE9t\xE9.txt", "e");
    EXPECT_TRUE(FileExists(Path("DATA/\xC9T\xC9.TXT")));
}

// In a large folder the names are looked up in a listing the program keeps instead of reading the folder
// for every missing name. Whatever changes the folder (this program, another process, a forked copy of
// this one), a name is found under its other case exactly as a fresh reading of the folder finds it.
TEST_F(FilesTest, CaseInsensitiveNamesInLargeFolders) {
    // Gives the path for the standard library, so a change made with it bypasses the tested
    // functions, as a change by another program would.
    const auto raw = [this](const AnsiString& leaf) { return ToOSPath(Path(leaf)); };
    const auto fill = [&](const AnsiString& folder, const std::string& stem) {
        ASSERT_TRUE(ForceDirectories(Path(folder)));
        for (int i = 0; i < 100; ++i)
            std::ofstream(raw(folder + "/" + stem + std::to_string(i) + ".dat")) << i;
    };
    fill("big", "f");
    // After change has run, asked is looked up and must resolve to found. Where nothing matches,
    // found repeats asked, because a missing name keeps its spelling.
    struct TStep {
        const char* what;
        std::function<void()> change;
        AnsiString asked, found;
    };
    // The steps share one folder and build on each other, so their order matters. "Other.dat", for
    // example, exists only because an earlier step renamed "NEW.DAT" to it.
    const TStep steps[] = {
        {"missing", [] {}, "big/New.dat", "big/New.dat"},
        {"made by another program", [&] { std::ofstream(raw("big/NEW.DAT")) << "x"; }, "big/new.dat", "big/NEW.DAT"},
        {"renamed by another program", [&] { std::filesystem::rename(raw("big/NEW.DAT"), raw("big/Other.dat")); },
         "big/new.dat", "big/new.dat"},
        {"renamed, the new name", [] {}, "big/OTHER.DAT", "big/Other.dat"},
        {"deleted by another program", [&] { std::filesystem::remove(raw("big/Other.dat")); }, "big/other.dat",
         "big/other.dat"},
        {"made through the runtime", [&] { WriteText("big/Made.txt", "m"); }, "big/MADE.TXT", "big/Made.txt"},
        {"deleted through the runtime", [&] { EXPECT_TRUE(DeleteFile(Path("big/Made.txt"))); }, "big/made.txt",
         "big/made.txt"},
        {"two spellings", [&] {
             // The name asked for, "x.DAT", matches neither file exactly, so the first in name
             // order wins: 'X' sorts before 'x'.
             std::ofstream(raw("big/x.dat")) << 1;
             std::ofstream(raw("big/X.dat")) << 2;
         }, "big/x.DAT", "big/X.dat"},
        {"Windows-1252 letters", [&] { std::ofstream(raw("big/\xE9t\xE9.txt")) << "e"; }, "big/\xC9T\xC9.TXT",
         "big/\xE9t\xE9.txt"},
        {"a subfolder", [&] { ForceDirectories(Path("big/Sub")); }, "BIG/SUB/a.txt", "big/Sub/a.txt"},
        {"the folder made again", [&] {
             // The path stays the same but the folder behind it is new. A listing tied to the path
             // alone would still find f1.dat from the old one.
             std::filesystem::remove_all(raw("big"));
             fill("big", "g");
         }, "big/F1.DAT", "big/F1.DAT"},
        {"the folder made again, its names", [] {}, "big/G1.DAT", "big/g1.dat"},
    };
    for (const TStep& step : steps) {
        step.change();
        EXPECT_EQ(FindFileCaseInsensitive(Path(step.asked)), Path(step.found)) << step.what;
    }

    // A forked copy of the program looks names up by itself, and the parent's listing still learns of
    // every change (the copy takes none of its notices).
    Child child([&](int step) {
        if (step == 1) return int(FindFileCaseInsensitive(Path("big/CHILD.TXT")) == Path("big/child.txt"));
        std::ofstream(raw("big/FromChild.txt")) << "c";
        return 1;
    });
    // Made by the parent after the fork, so what the child inherited cannot contain this name and
    // it has to notice the change itself.
    std::ofstream(raw("big/child.txt")) << "p";
    EXPECT_EQ(child.Run(1), 1);
    EXPECT_EQ(child.Run(2), 1);
    child.Finish();
    EXPECT_EQ(FindFileCaseInsensitive(Path("big/fromchild.TXT")), Path("big/FromChild.txt"));

    // More large folders than the program keeps listings of: each still answers right after changes.
    for (int f = 0; f < 12; ++f)
        fill("many" + std::to_string(f), "h");
    // By the second round the listing of a folder visited early may have been dropped for a later
    // one, so answers must stay right when it has to be built again.
    for (int round = 0; round < 2; ++round)
        for (int f = 0; f < 12; ++f) {
            const AnsiString folder = "many" + std::to_string(f);
            const AnsiString leaf = "R" + std::to_string(round) + ".txt";
            // The missing name is asked for before the file is made. A remembered "not there"
            // would then spoil the second lookup, which must find R0.txt for r0.TXT.
            EXPECT_EQ(FindFileCaseInsensitive(Path(folder + "/r" + std::to_string(round) + ".TXT")),
                      Path(folder + "/r" + std::to_string(round) + ".TXT"));
            std::ofstream(raw(folder + "/" + leaf)) << round;
            EXPECT_EQ(FindFileCaseInsensitive(Path(folder + "/r" + std::to_string(round) + ".TXT")),
                      Path(folder + "/" + leaf))
                << folder.c_str() << " round " << round;
        }
}

TEST_F(FilesTest, FoldersAndNames) {
    // A slash at the end is accepted, and the call also succeeds when the whole path already
    // exists.
    EXPECT_TRUE(ForceDirectories(Path("a/b/c/")));
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    EXPECT_TRUE(ForceDirectories(Path("a/b/c")));
    WriteText("a/file", "x");
    // A file stands where a folder is needed, so the path cannot be made.
    EXPECT_FALSE(ForceDirectories(Path("a/file/sub")));
    EXPECT_FALSE(FileExists(Path("a")));
    EXPECT_FALSE(CreateDir(Path("a")));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(RemoveDir(Path("a")));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(RemoveDir(Path("a/b/c")));

    WriteText("one.txt", "1");
    WriteText("two.txt", "22");
    // Unlike the system's rename, RenameFile refuses to replace an existing target; both files
    // stay as they are.
    EXPECT_FALSE(RenameFile(Path("one.txt"), Path("two.txt")));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(RenameFile(Path("one.txt"), Path("a/moved.txt")));
    EXPECT_FALSE(FileExists(Path("one.txt")));
    // The last argument true means "fail if the target exists"; with false the target is
    // overwritten.
    EXPECT_FALSE(CopyFile(Path("two.txt"), Path("a/moved.txt"), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // The date is set before the copy, so the age read from the copy shows that the modification
    // time is carried over. 45000.5 is noon of day 45000.
    EXPECT_TRUE(FileSetDate(Path("two.txt"), 45000.5));
    EXPECT_TRUE(CopyFile(Path("two.txt"), Path("a/moved.txt"), false));
    EXPECT_EQ(FileSize(Path("a/moved.txt")), 2);
    TDateTime age = 0;
    EXPECT_TRUE(FileAge(Path("a/moved.txt"), age));
    EXPECT_NEAR(age, 45000.5, 1e-6);
    EXPECT_FALSE(FileAge(Path("a"), age));
    EXPECT_TRUE(DeleteFile(Path("a/moved.txt")));
    EXPECT_FALSE(DeleteFile(Path("a/moved.txt")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(FileGetAttr(Path("two.txt")) & (faReadOnly | faArchive), faArchive);
    // The attribute functions report in their own way: setting returns 0 on success, and reading
    // returns -1 for a missing file, a value that has all bits set and must be tested for before
    // masking.
    EXPECT_EQ(FileSetAttr(Path("two.txt"), faReadOnly), 0);
    EXPECT_EQ(FileGetAttr(Path("two.txt")) & faReadOnly, faReadOnly);
    EXPECT_EQ(FileSetAttr(Path("two.txt"), 0), 0);
    EXPECT_EQ(FileGetAttr(Path("two.txt")) & faReadOnly, 0);
    EXPECT_EQ(FileGetAttr(Path("a")) & faDirectory, faDirectory);
    EXPECT_EQ(FileGetAttr(Path("none")), -1);
    EXPECT_GT(DiskFree(dir), 0);
}

// The archive mark: on for a new file, cleared by faNormal, on again after a write or by faArchive, and
// seen by folder scans; a copy carries it, and attributes without either bit leave it alone.
TEST_F(FilesTest, ArchiveMarkFollowsWrites) {
    WriteText("pic.jpg", "one");
    EXPECT_EQ(FileGetAttr(Path("pic.jpg")) & faArchive, faArchive);
    EXPECT_EQ(FileSetAttr(Path("pic.jpg"), faNormal), 0);
    EXPECT_EQ(FileGetAttr(Path("pic.jpg")) & faArchive, 0);
    // Only the read-only bit is given, so the archive mark stays off as faNormal left it. Setting
    // 0 afterwards removes read-only and again does not touch the mark.
    EXPECT_EQ(FileSetAttr(Path("pic.jpg"), faReadOnly), 0);
    EXPECT_EQ(FileGetAttr(Path("pic.jpg")) & (faArchive | faReadOnly), faReadOnly);
    EXPECT_EQ(FileSetAttr(Path("pic.jpg"), 0), 0);
    EXPECT_EQ(FileGetAttr(Path("pic.jpg")) & faArchive, 0);
    TSearchRec rec;
    ASSERT_EQ(FindFirst(Path("*.jpg"), faAnyFile, rec), 0);
    EXPECT_EQ(rec.Attr & faArchive, 0);
    FindClose(rec);
    EXPECT_TRUE(CopyFile(Path("pic.jpg"), Path("copy.jpg"), false));
    // The mark of pic.jpg is off at this point, yet the copy has it on, as a newly written file
    // does.
    EXPECT_EQ(FileGetAttr(Path("copy.jpg")) & faArchive, faArchive);
    EXPECT_TRUE(FileSetDate(Path("pic.jpg"), 45001.25)); // a write moves the modification time
    EXPECT_EQ(FileGetAttr(Path("pic.jpg")) & faArchive, faArchive);
    EXPECT_EQ(FileSetAttr(Path("pic.jpg"), faNormal), 0);
    EXPECT_EQ(FileSetAttr(Path("pic.jpg"), faArchive), 0);
    EXPECT_EQ(FileGetAttr(Path("pic.jpg")) & faArchive, faArchive);
    // The mark is cleared once more before the delete, so that anything kept to remember the
    // cleared state would show up in the scan below.
    EXPECT_EQ(FileSetAttr(Path("pic.jpg"), faNormal), 0);
    EXPECT_TRUE(DeleteFile(Path("pic.jpg")));
    ASSERT_EQ(FindFirst(Path("*"), faAnyFile, rec), 0);
    do
        EXPECT_EQ(AnsiString(rec.Name).find("pic.jpg"), AnsiString::npos) << rec.Name;
    while (FindNext(rec) == 0);
    FindClose(rec);
}

TEST_F(FilesTest, FolderScansInNameOrder) {
    for (const char* leaf : {"b.dat", "A.DAT", "c.txt", "a2.dat", ".hidden.dat"})
        WriteText(leaf, "x");
    ASSERT_TRUE(CreateDir(Path("sub.dat")));
    // Collects names through the FindFirst and FindNext loop, where 0 means that rec holds an
    // entry. FindClose is called even when the first search found nothing.
    auto scan = [&](const AnsiString& mask, Integer attr) {
        std::vector<AnsiString> names;
        TSearchRec rec;
        for (Integer r = FindFirst(Path(mask), attr, rec); r == 0; r = FindNext(rec))
            names.push_back(rec.Name);
        FindClose(rec);
        return names;
    };
    // An attribute of 0 gives plain files only. Folders and names with a leading dot are left out
    // until faDirectory or faHidden asks for them.
    EXPECT_EQ(scan("*.dat", 0), (std::vector<AnsiString>{"A.DAT", "a2.dat", "b.dat"}));
    // The mask wants one character before the dot, so a2.dat and sub.dat do not match.
    EXPECT_EQ(scan("?.*", faDirectory), (std::vector<AnsiString>{"A.DAT", "b.dat", "c.txt"}));
    EXPECT_EQ(scan("*.dat", faDirectory | faHidden),
              (std::vector<AnsiString>{".hidden.dat", "A.DAT", "a2.dat", "b.dat", "sub.dat"}));
    EXPECT_EQ(ListFolder(dir, "*.DAT"), (std::vector<AnsiString>{"A.DAT", "a2.dat", "b.dat"}));
    // The third argument adds folders to the list, but hidden names are still left out.
    EXPECT_EQ(ListFolder(dir, "*", true),
              (std::vector<AnsiString>{"A.DAT", "a2.dat", "b.dat", "c.txt", "sub.dat"}));

    TSearchRec rec;
    ASSERT_EQ(FindFirst(Path("sub.dat"), faDirectory, rec), 0);
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    ASSERT_EQ(FindFirst(Path("c.txt"), 0, rec), 0);
    EXPECT_EQ(rec.Size, 1);
    // The time is a TDateTime, and day 40000 lies in 2009, so this only shows that a real
    // modification time was filled in.
    EXPECT_GT(rec.Time, 40000);
    // A mask without wildcards gives one entry and then the normal end of the scan, which has a
    // different code from a first search that finds nothing.
    EXPECT_EQ(FindNext(rec), Integer(ERROR_NO_MORE_FILES));
    EXPECT_EQ(FindFirst(Path("*.none"), faAnyFile, rec), Integer(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirst(Path("nofolder/*"), faAnyFile, rec), Integer(ERROR_PATH_NOT_FOUND));
    FindClose(rec);
}

TEST_F(FilesTest, PathsAndTemporaryNames) {
    // The path is worked out from the text alone, so /x need not exist: "." is dropped and ".."
    // takes "y" away.
    EXPECT_EQ(ExpandFileName("/x/./y/../z"), "/x/z");
    EXPECT_EQ(ExpandFileName("\\x\\y\\"), "/x/y/");
    // The current folder belongs to the whole process, so it is remembered here and set back
    // before the fixture deletes the folder.
    AnsiString cwd = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(dir));
    // dir is expanded on both sides of the comparison, so the check does not depend on how the
    // temporary folder is written.
    EXPECT_EQ(ExpandFileName("sub/f.txt"), ExpandFileName(dir) + "/sub/f.txt");
    WriteText("rel.txt", "x");
    EXPECT_TRUE(FileExists("rel.txt"));
    EXPECT_TRUE(FileExists("REL.TXT"));
    ASSERT_TRUE(SetCurrentDir(cwd));
    EXPECT_FALSE(SetCurrentDir(Path("none")));

    // The call creates the file as well as choosing its name, which is why both files exist below
    // and the second call cannot return the first name again.
    AnsiString t1 = GetTempFileName(dir, "tvx");
    AnsiString t2 = GetTempFileName(dir + "/", "tvx");
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(FileExists(t1));
    EXPECT_TRUE(FileExists(t2));
    // The added 4 is the length of "/tvx". The second call passes the folder with a slash at its
    // end, which must work too.
    EXPECT_EQ(t1.substr(0, dir.size() + 4), dir + "/tvx");
    EXPECT_EQ(t1.substr(t1.size() - 4), ".tmp");
    EXPECT_EQ(GetTempPath().back(), '/');
}
