/*
 * Exercises the engine's operating-system layer against a real file system, child processes and
 * the running kernel. The file tests build their inputs in a temporary folder, call the layer
 * through integer handles or paths, and compare results, error codes and the bytes left on disk.
 * InChildProcess supplies the second process that the lock and exclusive-open tests need, passing
 * its verdict back as an exit status. The last tests drive the copy and append helpers, with a
 * process-wide hook that makes a chosen write fail and must be removed again after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/storage/engine_numeric.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/classes.h"
#include "storage_test_support.h"

namespace {

// Runs body in a forked child process and returns its exit status (the body's result).
int InChildProcess(const std::function<int()>& body) {
    // The child leaves through _exit, so it never unwinds into the test runner or runs exit
    // handlers copied from the parent. Only the low eight bits of the result survive as exit
    // status, so bodies return 0 or 1; a child ended by a signal yields -1, which matches neither.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OSLayer, FileExistenceAttributesAndTempNames) {
    TTempFolder folder;
    // A folder that exists still does not count as a file.
    EXPECT_FALSE(OSFileExists(folder.Path()));
    EXPECT_EQ(OSFileAttr(folder / "missing.dat"), -1);
    // Reads the error left by the failed attribute call just above, so no other layer call may
    // come between them.
    EXPECT_EQ(OSLastNativeError(), 11010);
    WriteWholeFile(folder / "plain.dat", "x");
    EXPECT_TRUE(OSFileExists(folder / "plain.dat"));
    EXPECT_TRUE(OSFileExists(folder / "PLAIN.DAT")); // names are found case-insensitively
    EXPECT_EQ(OSFileAttr(folder / "plain.dat"), 0);
    // Removing every write permission is what turns the attribute from 0 to 1.
    chmod((folder / "plain.dat").c_str(), 0444);
    EXPECT_EQ(OSFileAttr(folder / "plain.dat"), 1);
    EXPECT_NE(OSFileAge(folder / "plain.dat"), -1);
    EXPECT_EQ(OSSizeOfFile(folder / "plain.dat"), 1);
    // A missing file reports size 0 like an empty one, so the size alone cannot tell them apart.
    EXPECT_EQ(OSSizeOfFile(folder / "missing.dat"), 0);

    AnsiString first = OSTempFileName(folder.Path(), ".tmp");
    // With the first name in use on disk, the next call has to move on to number 1.
    OSFileClose(OSFileCreate(first, false, false));
    AnsiString second = OSTempFileName(folder.Path(), ".tmp");
    // The last five characters are the digit and ".tmp", so both names must agree up to there and
    // differ only in 0 against 1.
    EXPECT_EQ(first.substr(0, first.size() - 5) + "1.tmp", second);
    EXPECT_EQ(first.substr(first.size() - 5), "0.tmp");
}

TEST(OSLayer, ListAndDeleteByPattern) {
    TTempFolder folder;
    for (const char* name : {"b.dat", "a.dat", "c.idx", ".hidden.dat"})
        WriteWholeFile(folder / name, "1");
    TStringList list;
    // A backslash works as separator too. The two matches come back sorted although b.dat was
    // written first, and the dot file is left out.
    OSListFiles(list, folder.Path() + "\\*.dat", true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "a.dat");
    EXPECT_EQ(list[1], "b.dat");
    // With false the extension is dropped. Finding "a" at index 0 also shows that the list is
    // refilled rather than appended to.
    OSListFiles(list, folder.Path() + "/*.dat", false);
    EXPECT_EQ(list[0], "a");
    OSDeleteFiles(folder / "*.dat");
    OSListFiles(list, folder / "*", true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "c.idx");
}

TEST(OSLayer, ByteRangeLocksThroughHandlesAndProcesses) {
    TTempFolder folder;
    AnsiString name = folder / "locks.dat";
    WriteWholeFile(name, std::string(1000, 'x'));
    Integer a = OSFileOpen(name, false, false, false, false);
    Integer b = OSFileOpen(name, false, false, false, false);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    struct TLockCase {
        // The regions need 64 bits: the first ends at 4294901760 + 65535 = 2^32 - 1, the other two
        // at 2^63 - 1, the largest Int64.
        Int64 Offset, Length;
    };
    // The lock file's region without and with large-file support, a data file's record byte.
    const TLockCase regions[] = {
        {4294901760LL, 65535}, {9223372036854710272LL, 65535}, {9223372036854775806LL, 1}};
    for (const TLockCase& r : regions) {
        SCOPED_TRACE(r.Offset);
        ASSERT_TRUE(OSFileLock(a, r.Offset, r.Length));
        // Plain POSIX record locks would let a process lock its own range again, so this refusal
        // has to come from the layer. For the one-byte region Length / 2 is 0 and the same byte is
        // tried.
        EXPECT_FALSE(OSFileLock(a, r.Offset + r.Length / 2, 1)); // a second lock through the same handle
        EXPECT_FALSE(OSFileLock(b, r.Offset + r.Length - 1, 1)); // through another handle
        // The child opens its own handle and returns 0 only if that open works and the lock is
        // refused, so a failed open cannot pass for a conflict.
        EXPECT_EQ(InChildProcess([&] {
                      Integer c = OSFileOpen(name, false, false, false, false);
                      return c >= 0 && !OSFileLock(c, r.Offset, 1) ? 0 : 1;
                  }),
                  0);
        // In the one-byte case this asks for a range of length 0, which must fail as well. The
        // lock has to survive both refused unlocks for the third to succeed.
        EXPECT_FALSE(OSFileUnlock(a, r.Offset, r.Length - 1)); // only the exact range releases
        EXPECT_FALSE(OSFileUnlock(b, r.Offset, r.Length));
        EXPECT_TRUE(OSFileUnlock(a, r.Offset, r.Length));
        // The byte is now free for another process. The child's lock must vanish with the child,
        // since handle b takes the same byte next.
        EXPECT_EQ(InChildProcess([&] {
                      Integer c = OSFileOpen(name, false, false, false, false);
                      return c >= 0 && OSFileLock(c, r.Offset, 1) ? 0 : 1;
                  }),
                  0);
        EXPECT_TRUE(OSFileLock(b, r.Offset, 1));
        EXPECT_TRUE(OSFileUnlock(b, r.Offset, 1));
    }
    OSFileClose(a);
    OSFileClose(b);
}

TEST(OSLayer, ExclusiveOpenShutsOutOtherOpensAndProcesses) {
    TTempFolder folder;
    AnsiString name = folder / "excl.dat";
    Integer created = OSFileCreate(name, false, false);
    ASSERT_GE(created, 0);
    // The creating handle holds the file exclusively, even against a second open in the same
    // process.
    EXPECT_LT(OSFileOpen(name, true, false, false, false), 0);
    EXPECT_EQ(OSLastNativeError(), 11013);
    EXPECT_EQ(InChildProcess([&] { return OSFileOpen(name, true, false, false, false) < 0 ? 0 : 1; }), 0);
    OSFileClose(created);
    Integer shared = OSFileOpen(name, false, false, false, false);
    EXPECT_GE(shared, 0);
    OSFileClose(shared);
}

TEST(OSLayer, TransfersSeeksAndTruncation) {
    TTempFolder folder;
    Integer h = OSFileCreate(folder / "t.dat", false, false);
    ASSERT_GE(h, 0);
    EXPECT_EQ(OSFileWrite(h, "abcdef", 6), 6);
    // Origin 2 counts from the end: 6 - 2 = 4.
    EXPECT_EQ(OSFileSeek(h, -2, 2), 4);
    char buffer[8] = {};
    // Eight bytes are asked for but only two remain, so the short count is returned. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_EQ(OSFileRead(h, buffer, 8), 2);
    EXPECT_STREQ(buffer, "ef");
    EXPECT_EQ(OSFileSeek(h, 3, 0), 3);
    // The cut falls at the current position, so the seek to 3 just before decides the new length.
    EXPECT_TRUE(OSSetEndOfFile(h));
    EXPECT_EQ(OSFileSeek(h, 0, 2), 3);
    EXPECT_EQ(OSFileSeek(h, Int64(5) << 32, 0), Int64(5) << 32); // 64-bit positions
    EXPECT_TRUE(OSFileFlush(h));
    EXPECT_TRUE(OSFileClose(h));
    EXPECT_TRUE(OSFileRename(folder / "t.dat", folder / "u.dat"));
    WriteWholeFile(folder / "v.dat", "");
    // A rename refuses an existing target, even an empty one, and leaves the source in place for
    // the delete below.
    EXPECT_FALSE(OSFileRename(folder / "u.dat", folder / "v.dat"));
    EXPECT_TRUE(OSFileDelete(folder / "u.dat"));
    EXPECT_FALSE(OSFileDelete(folder / "u.dat"));
    EXPECT_EQ(OSLastNativeError(), 11010);
}

TEST(OSLayer, CompareStringsByteOrder) {
    struct TCase {
        const char* A;
        const char* B;
        // 0 compares the whole strings; another value caps the comparison, so "abcX" and "abcY"
        // are equal over 3.
        Integer Length;
        bool CaseInsensitive;
        int Expected;
    };
    const TCase cases[] = {
        {"abcX", "abcY", 3, false, 0}, {"abc", "abd", 0, false, -1}, {"ab", "abc", 0, false, -1},
        {"ABC", "abc", 0, true, 0},    {"ABC", "abc", 0, false, -1}, {"\xE9t\xE9", "\xC9T\xC9", 0, true, 0},
        {"\xE9", "e", 0, false, 1},    {"ab", "ab", 10, false, 0},   {"b", "a", 0, true, 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OSCompareStrings(0, c.A, c.B, c.Length, c.CaseInsensitive), c.Expected)
            << c.A << " " << c.B;
    // Nothing past a terminator is compared, even when the length reaches beyond it.
    const char a[] = {'a', 'b', 0, 'X'};
    const char b[] = {'a', 'b', 0, 'Y'};
    EXPECT_EQ(OSCompareStrings(0, a, b, 4, false), 0);
    EXPECT_EQ(OSCompareStrings(0, a, b, 4, true), 0);
    // Bytes compare as unsigned, 128 against 97; as signed characters the result would be
    // reversed.
    EXPECT_EQ(OSCompareChar(0, '\x80', 'a'), 1);
    EXPECT_EQ(OSCompareFileNames("Customer.DAT", "customer.dat"), 0);
    // The literal is split because the following "e" would otherwise be read as another hex digit
    // of the escape.
    char text[] = "Stra\xDF"
                  "e \xE9";
    OSUpperString(0, text);
    EXPECT_STREQ(text, "STRA\xDF"
                       "E \xC9");
    OSLowerString(0, text);
    EXPECT_STREQ(text, "stra\xDF"
                       "e \xE9");
}

TEST(OSLayer, IdentifiersClocksAndEvents) {
    // The sublanguage sits above the low ten bits: 1 * 1024 + 7 = 1031. The sort number goes above
    // bit 16: 65536 + 1031 = 66567.
    EXPECT_EQ(OSLanguageID(7, 1), 1031);
    EXPECT_EQ(OSLocaleID(1031, 1), 66567u);
    EXPECT_EQ(OSPrimaryLanguageID(1031), 7);
    EXPECT_EQ(OSSubLanguageID(1031), 1);
    // The 32-bit counter wraps between the readings: 296 ticks up to 2^32 plus 200 after it make
    // 496.
    EXPECT_EQ(OSCalcElapsedTime(4294967000u, 200), 496u);
    EXPECT_GT(OSGetVersion(), 3.0); // the kernel's major.minor
    EXPECT_EQ(OSGetPlatform(), 2);
    AnsiString guid = OSCreateGUIDString();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid[0], '{');
    EXPECT_EQ(guid[37], '}');
    for (std::size_t i : {9u, 14u, 19u, 24u})
        EXPECT_EQ(guid[i], '-');
    EXPECT_EQ(guid.find_first_of("abcdef"), AnsiString::npos);
    EXPECT_NE(guid, OSCreateGUIDString());
    EXPECT_LE(OSGetComputerName().size(), 15u);
    EXPECT_FALSE(OSGetTempDirectory().empty());
    EXPECT_EQ(OSGetTempDirectory().back(), '/');
    EXPECT_EQ(OSGetProcessID(), Cardinal(getpid()));

    TOSEvent* event = OSAllocEvent();
    // A wait gives 1 when signalled, 2 on timeout and 3 for a null event.
    EXPECT_EQ(OSWaitForEvent(event, 1), 2);
    OSSetEvent(event);
    EXPECT_EQ(OSWaitForEvent(event, 1000), 1);
    EXPECT_EQ(OSWaitForEvent(event, 0), 1); // manual reset: stays signalled
    OSResetEvent(event);
    EXPECT_EQ(OSWaitForEvent(event, 0), 2);
    OSDeAllocEvent(event);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(OSWaitForEvent(nullptr, 0), 3);
}

} // namespace

namespace {

TEST(OSLayer, NamedLocalesCollate) {
    const Cardinal english = OSLocaleID(OSLanguageID(9, 1), 0); // English (United States)
    ASSERT_TRUE(OSValidLocale(english));
    // 0 is no valid locale, yet the comparison calls accept it and then use byte order.
    EXPECT_FALSE(OSValidLocale(0));
    // Accents are ignored under a locale, never in byte order.
    EXPECT_EQ(OSCompareStrings(english, "resume", "r\xE9sum\xE9", 0, false), 0);
    EXPECT_NE(OSCompareStrings(0, "resume", "r\xE9sum\xE9", 0, false), 0);
    EXPECT_NE(OSCompareStrings(english, "abc", "ABC", 0, false), 0);
    EXPECT_EQ(OSCompareStrings(english, "abc", "ABC", 0, true), 0);
    EXPECT_EQ(OSCompareStrings(english, "abcX", "ABCY", 3, true), 0);
    EXPECT_EQ(OSCompareStrings(english, "apple", "Banana", 0, true), -1);
    // In byte order "B" (66) comes before "a" (97), so the result is the opposite of the locale's.
    EXPECT_EQ(OSCompareStrings(0, "apple", "Banana", 0, false), 1);
    EXPECT_EQ(OSCompareCharNoAccent(english, '\xE9', 'e'), 0);
    EXPECT_NE(OSCompareChar(english, '\xE9', 'e'), 0);
}

} // namespace

namespace {

TEST(DiskFiles, CopyAndAppend) {
    TTempFolder folder;
    std::string chunk(65536, 'a');
    WriteWholeFile(folder / "source.bin", chunk);
    EXPECT_EQ(CopyDiskFile(folder / "source.bin", folder / "copy.bin"), 0);
    EXPECT_EQ(ReadWholeFile(folder / "copy.bin"), chunk);
    WriteWholeFile(folder / "small.bin", "tail");
    EXPECT_EQ(AppendDiskFile(folder / "small.bin", folder / "copy.bin"), 0);
    EXPECT_EQ(ReadWholeFile(folder / "copy.bin"), chunk + "tail");
    EXPECT_EQ(AppendDiskFile(folder / "small.bin", folder / "new.bin"), 0);
    EXPECT_EQ(ReadWholeFile(folder / "new.bin"), "tail");
    // A missing source must fail before the target is created.
    EXPECT_EQ(CopyDiskFile(folder / "missing.bin", folder / "never.bin"), -1);
    EXPECT_FALSE(OSFileExists(folder / "never.bin"));
    EXPECT_EQ(CopyDiskFile(folder / "small.bin", folder / "copy.bin"), 0); // replaces the target
    EXPECT_EQ(ReadWholeFile(folder / "copy.bin"), "tail");
}

// A write that fails or a read that fails is reported, not taken for the end of the copy, and the target
// goes back to its former length.
TEST(DiskFiles, FailedReadsAndWritesAreReported) {
    TTempFolder folder;
    // Long enough that the copy needs at least three writes; otherwise the case failing the third
    // would never trigger.
    const std::string source(3 * 65536 + 10, 's');
    WriteWholeFile(folder / "source.bin", source);
    WriteWholeFile(folder / "kept.bin", "kept");
    struct TCase {
        const char* Name;
        bool Append;
        int FailingWrite; // the write that fails, counted from 1 (0: none)
        std::string Target, Expected;
    } cases[] = {
        {"the first write of a copy", false, 1, "copy1.bin", ""},
        {"a later write of a copy", false, 3, "copy2.bin", ""},
        {"a later write of an append", true, 2, "kept.bin", "kept"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int writes = 0;
        // Returning false fails the write. Other kinds pass without being counted, because the
        // increment is reached only for Write; with FailingWrite 3, writes 1 and 2 succeed and 3
        // fails.
        OSSetWriteFailureHook([&](TOSWriteKind kind, Integer) {
            return kind != TOSWriteKind::Write || ++writes != c.FailingWrite;
        });
        const Integer result = c.Append ? AppendDiskFile(folder / "source.bin", folder / c.Target)
                                        : CopyDiskFile(folder / "source.bin", folder / c.Target);
        // The hook captures locals of this loop by reference, so it must be gone before they are.
        OSSetWriteFailureHook(nullptr);
        EXPECT_EQ(result, -1);
        const std::string left = ReadWholeFile(folder / c.Target);
        EXPECT_EQ(left.size(), c.Expected.size());
        // Compared as a plain condition so that a mismatch does not print nearly 200,000
        // characters.
        EXPECT_TRUE(left == c.Expected);
    }
    // A full device takes no byte.
    EXPECT_EQ(CopyDiskFile(folder / "source.bin", "/dev/full"), -1);
    // A source that opens but cannot be read.
    EXPECT_EQ(CopyDiskFile(folder.Path(), folder / "fromfolder.bin"), -1);
    EXPECT_EQ(ReadWholeFile(folder / "fromfolder.bin"), "");
    // Without failures both still work whole.
    EXPECT_EQ(AppendDiskFile(folder / "source.bin", folder / "kept.bin"), 0);
    EXPECT_TRUE(ReadWholeFile(folder / "kept.bin") == "kept" + source);
}

} // namespace
