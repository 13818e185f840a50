// Reads of disk files served from a read-only map: the bytes are the file's as it grows and shrinks,
// through this process's own writes and another process's, and a file cut behind the map gives short
// reads instead of a bus error.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/file_map.h"
#include "engine/storage/write_batch.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "storage_test_support.h"

namespace {

std::vector<Byte> Pattern(std::size_t size, Byte seed) {
    std::vector<Byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = Byte((i * 13 + i / 4093 + seed) % 251);
    return bytes;
}

// The exit status of a child: its code, or 1000 + the signal that ended it.
int Outcome(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// count bytes at offset of the file as another descriptor of this process reads them.
std::vector<Byte> ReadThroughOtherDescriptor(const AnsiString& name, Int64 offset, std::size_t count) {
    std::vector<Byte> bytes(count);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? ::pread(fd, bytes.data(), count, offset) : -1;
    if (fd >= 0) ::close(fd);
    bytes.resize(got > 0 ? std::size_t(got) : 0);
    return bytes;
}

Int64 SizeOnDisk(const AnsiString& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 ? Int64(info.st_size) : -1;
}

class FileMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        fEngine.Initialize("vantor.lck");
        fName = fFolder / "blocks.dat";
        fHandle = fEngine.CreateFile(fName, false, fFile, false, false);
        ASSERT_GT(fHandle, 0);
        fFile->MapForReads();
        fPhysical = dynamic_cast<TPhysicalFile*>(fFile);
        ASSERT_NE(fPhysical, nullptr);
    }
    void TearDown() override { fEngine.CloseFile(fFile, false, fHandle); }

    void WriteAt(Int64 offset, const std::vector<Byte>& bytes) {
        fFile->Seek(fHandle, offset, 0);
        ASSERT_EQ(fFile->Write(fHandle, bytes.data(), Integer(bytes.size())), Integer(bytes.size()));
    }
    // What a read of count bytes at offset gives, cut to what was read.
    std::vector<Byte> ReadAt(Int64 offset, Integer count) {
        std::vector<Byte> bytes(std::size_t(count), 0xEE);
        const Integer got = fFile->ReadAt(fHandle, offset, bytes.data(), count);
        bytes.resize(std::size_t(std::max(got, 0)));
        return bytes;
    }
    static std::vector<Byte> Slice(const std::vector<Byte>& bytes, std::size_t from, std::size_t count) {
        from = std::min(from, bytes.size());
        return {bytes.begin() + std::ptrdiff_t(from),
                bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), from + count))};
    }

    TTempFolder fFolder;
    TDataEngine fEngine;
    AnsiString fName;
    TBaseFile* fFile = nullptr;
    TPhysicalFile* fPhysical = nullptr;
    Integer fHandle = 0;
};

// The file grows past the first map (by several map steps) and is cut and grown again by this process;
// every read agrees with the bytes written, reads past the end come back short.
TEST_F(FileMapTest, ReadsFollowTheFileThroughGrowthAndTruncation) {
    std::vector<Byte> file = Pattern(100000, 1);
    WriteAt(0, file);
    struct TCase {
        Int64 Offset;
        Integer Count;
    };
    const TCase cases[] = {{0, 512}, {99000, 1000}, {99500, 1000}, {100000, 10}, {4093, 8000}, {1, 1}};
    auto check = [&](const char* stage) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(stage) + " at " + std::to_string(c.Offset));
            EXPECT_EQ(ReadAt(c.Offset, c.Count), Slice(file, std::size_t(c.Offset), std::size_t(c.Count)));
        }
    };
    check("first");
    EXPECT_GT(fPhysical->MappedReads(), 0);

    // Well past the first map.
    const std::vector<Byte> far = Pattern(70000, 2);
    WriteAt(9000000, far);
    file.resize(9070000, 0);
    std::copy(far.begin(), far.end(), file.begin() + 9000000);
    check("grown");
    EXPECT_EQ(ReadAt(9069990, 20), Slice(file, 9069990, 20));

    // Cut to 99,600 bytes, then overwritten in place.
    fFile->Seek(fHandle, 99600, 0);
    ASSERT_EQ(fFile->Write(fHandle, nullptr, 0), 0);
    file.resize(99600);
    const std::vector<Byte> middle = Pattern(3000, 3);
    WriteAt(50000, middle);
    std::copy(middle.begin(), middle.end(), file.begin() + 50000);
    check("cut");
    EXPECT_EQ(ReadAt(49999, 3002), Slice(file, 49999, 3002));
    EXPECT_EQ(ReadAt(9000000, 100).size(), 0u);
}

// Another process cuts the file far below what this process mapped and read; the reads that fall into
// the missing pages end short through the system, the others keep their bytes, and what the other
// process writes next is read back.
TEST_F(FileMapTest, AFileCutByAnotherProcessGivesShortReadsNotABusError) {
    std::vector<Byte> file = Pattern(1 << 20, 4);
    WriteAt(0, file);
    ASSERT_EQ(ReadAt(900000, 4096), Slice(file, 900000, 4096));
    const Int64 mapped = fPhysical->MappedReads();
    ASSERT_GT(mapped, 0);

    const pid_t cutter = ::fork();
    if (cutter == 0) _exit(::truncate(fName.c_str(), 20000) == 0 ? 0 : 1);
    ASSERT_EQ(Outcome(cutter), 0);
    EXPECT_EQ(ReadAt(900000, 4096).size(), 0u);
    EXPECT_EQ(ReadAt(19000, 4096), Slice(file, 19000, 1000));
    EXPECT_EQ(ReadAt(100, 200), Slice(file, 100, 200));

    const std::vector<Byte> again = Pattern(60000, 5);
    const pid_t writer = ::fork();
    if (writer == 0) {
        FILE* out = std::fopen(fName.c_str(), "r+b");
        const bool ok = out && std::fseek(out, 20000, SEEK_SET) == 0 &&
                        std::fwrite(again.data(), 1, again.size(), out) == again.size() &&
                        std::fclose(out) == 0;
        _exit(ok ? 0 : 1);
    }
    ASSERT_EQ(Outcome(writer), 0);
    EXPECT_EQ(ReadAt(20000, 60000), again);
    EXPECT_GT(fPhysical->MappedReads(), mapped);
}

// Off, every read goes to the system; on again, the map serves them.
TEST_F(FileMapTest, ReadsGoToTheSystemWhenMapsAreOff) {
    const std::vector<Byte> file = Pattern(30000, 6);
    WriteAt(0, file);
    SetFileMapsEnabled(false);
    EXPECT_EQ(ReadAt(1000, 5000), Slice(file, 1000, 5000));
    EXPECT_EQ(fPhysical->MappedReads(), 0);
    SetFileMapsEnabled(true);
    EXPECT_EQ(ReadAt(1000, 5000), Slice(file, 1000, 5000));
    EXPECT_EQ(fPhysical->MappedReads(), 1);
}

// Writes of bytes the file holds are stored through the map: another descriptor and another process read
// them at once, without a flush; a flush of the file still succeeds. Single writes and gathered ones
// alike, at the start, in the middle and up to the last byte.
TEST_F(FileMapTest, WritesInsideTheFileAreStoredThroughTheMapAndSeenByOthers) {
    std::vector<Byte> file = Pattern(200000, 8);
    WriteAt(0, file); // grows the file: through the system
    ASSERT_EQ(fPhysical->MappedWrites(), 0);
    struct TCase {
        Int64 Offset;
        std::size_t Count;
        bool Pieces;
    };
    const TCase cases[] = {{0, 512, false}, {4000, 300, false}, {4090, 9000, true},
                           {123457, 1, false}, {199000, 1000, true}, {65536, 4096, true}};
    Byte seed = 20;
    for (const TCase& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.Offset));
        const std::vector<Byte> bytes = Pattern(c.Count, seed++);
        const Int64 before = fPhysical->MappedWrites();
        if (c.Pieces) {
            const std::size_t half = c.Count / 2;
            const TOSWritePiece pieces[] = {{bytes.data(), Integer(half)},
                                            {bytes.data() + half, Integer(c.Count - half)}};
            ASSERT_EQ(fFile->WritePiecesAt(fHandle, c.Offset, pieces, 2), Integer(c.Count));
        } else {
            WriteAt(c.Offset, bytes);
        }
        EXPECT_EQ(fPhysical->MappedWrites(), before + 1);
        std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(c.Offset));
        EXPECT_EQ(ReadThroughOtherDescriptor(fName, c.Offset, c.Count), bytes);
    }
    EXPECT_EQ(SizeOnDisk(fName), 200000);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 0, file.size()), file);
    // A write after one through the map continues where it ended.
    const std::vector<Byte> next = Pattern(100, 40);
    fFile->Seek(fHandle, 1000, 0);
    const std::vector<Byte> first = Pattern(50, 41);
    ASSERT_EQ(fFile->Write(fHandle, first.data(), 50), 50);
    ASSERT_EQ(fFile->Write(fHandle, next.data(), 100), 100);
    std::copy(first.begin(), first.end(), file.begin() + 1000);
    std::copy(next.begin(), next.end(), file.begin() + 1050);
    EXPECT_TRUE(fFile->Flush(fHandle));

    const pid_t reader = ::fork();
    if (reader == 0) _exit(ReadThroughOtherDescriptor(fName, 0, file.size()) == file ? 0 : 1);
    EXPECT_EQ(Outcome(reader), 0);
}

// Writes that grow the file, writes while a test's hook watches each write, and every write with maps
// off go through the system, which makes the file longer where it must.
TEST_F(FileMapTest, GrowingAndWatchedWritesGoThroughTheSystem) {
    std::vector<Byte> file = Pattern(50000, 9);
    WriteAt(0, file);
    ASSERT_EQ(ReadAt(0, 100), Slice(file, 0, 100)); // the map is made
    // Ends one byte beyond the file.
    const std::vector<Byte> tail = Pattern(1000, 10);
    WriteAt(49001, tail);
    EXPECT_EQ(fPhysical->MappedWrites(), 0);
    EXPECT_EQ(SizeOnDisk(fName), 50001);
    // Far beyond, inside what the map covers.
    WriteAt(300000, tail);
    EXPECT_EQ(fPhysical->MappedWrites(), 0);
    EXPECT_EQ(SizeOnDisk(fName), 301000);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 300000, 1000), tail);

    std::vector<TOSWriteKind> seen;
    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer) {
        seen.push_back(kind);
        return true;
    });
    WriteAt(100, tail);
    OSSetWriteFailureHook(nullptr);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(fPhysical->MappedWrites(), 0);

    SetFileMapsEnabled(false);
    WriteAt(2000, tail);
    SetFileMapsEnabled(true);
    EXPECT_EQ(fPhysical->MappedWrites(), 0);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 2000, 1000), tail);
    WriteAt(3000, tail);
    EXPECT_EQ(fPhysical->MappedWrites(), 1);
}

// A file this process flushes to the disk, through the file or through its handle by a flush shared with
// other files, takes its later writes through the system (a flush after stores through the map costs more
// than the calls saved); the bytes are the same either way.
TEST_F(FileMapTest, WritesAfterAFlushGoThroughTheSystem) {
    for (const bool throughHandle : {false, true}) {
        SCOPED_TRACE(throughHandle ? "flushed through the handle" : "flushed through the file");
        fEngine.CloseFile(fFile, false, fHandle);
        fHandle = fEngine.CreateFile(fName, false, fFile, false, false);
        ASSERT_GT(fHandle, 0);
        fFile->MapForReads();
        fPhysical = dynamic_cast<TPhysicalFile*>(fFile);
        ASSERT_NE(fPhysical, nullptr);
        const std::vector<Byte> file = Pattern(20000, 3);
        WriteAt(0, file);
        ASSERT_EQ(ReadAt(0, 100), Slice(file, 0, 100)); // the map is made
        const std::vector<Byte> piece = Pattern(500, 4);
        WriteAt(1000, piece);
        ASSERT_EQ(fPhysical->MappedWrites(), 1);
        if (throughHandle)
            fPhysical->FlushingThroughHandle();
        else
            ASSERT_TRUE(fFile->Flush(fHandle));
        const std::vector<Byte> later = Pattern(500, 5);
        WriteAt(5000, later);
        EXPECT_EQ(fPhysical->MappedWrites(), 1);
        EXPECT_EQ(ReadThroughOtherDescriptor(fName, 1000, 500), piece);
        EXPECT_EQ(ReadThroughOtherDescriptor(fName, 5000, 500), later);
        EXPECT_EQ(ReadAt(5000, 500), later);
    }
}

// Another process cuts the file. A write into pages the cut removed runs into the guard and goes to the
// system, which makes the file long enough again; once the size is forgotten (as a table does when it
// sees another process's change), a write into the tail of the page the file now ends in, where a store
// would not make the file longer, goes to the system as well.
TEST_F(FileMapTest, WritesAfterAnotherProcessCutTheFileGoThroughTheSystem) {
    const std::vector<Byte> file = Pattern(1 << 20, 11);
    WriteAt(0, file);
    ASSERT_EQ(ReadAt(900000, 4096), Slice(file, 900000, 4096));
    const pid_t cutter = ::fork();
    if (cutter == 0) _exit(::truncate(fName.c_str(), 20000) == 0 ? 0 : 1);
    ASSERT_EQ(Outcome(cutter), 0);

    const std::vector<Byte> far = Pattern(5000, 12);
    WriteAt(800000, far);
    EXPECT_EQ(fPhysical->MappedWrites(), 0);
    EXPECT_EQ(SizeOnDisk(fName), 805000);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 800000, 5000), far);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 20000, 100), std::vector<Byte>(100, 0));

    const pid_t again = ::fork();
    if (again == 0) _exit(::truncate(fName.c_str(), 20000) == 0 ? 0 : 1);
    ASSERT_EQ(Outcome(again), 0);
    fFile->ForgetMappedSize();
    const std::vector<Byte> near = Pattern(300, 13);
    WriteAt(20100, near);
    EXPECT_EQ(fPhysical->MappedWrites(), 0);
    EXPECT_EQ(SizeOnDisk(fName), 20400);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 20100, 300), near);
    // Inside the file the map serves again.
    WriteAt(100, near);
    EXPECT_EQ(fPhysical->MappedWrites(), 1);
    EXPECT_EQ(ReadThroughOtherDescriptor(fName, 100, 300), near);
}

// A full disk: a page of a sparse file that the file system cannot allocate stops the store, and the
// system's write reports the disk full as before; with room again the same write is stored through the
// map. Runs in a child with a mount namespace of its own and a small memory file system.
TEST(FileMapDiskFull, AStoreIntoAPageThatCannotBeHadFallsBackAndReportsTheFailure) {
    TTempFolder folder;
    const AnsiString mount = folder / "small";
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        if (::unshare(CLONE_NEWNS) != 0) _exit(50);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(51);
        if (::mount("tarvelix-test", mount.c_str(), "tmpfs", 0, "size=256k") != 0) _exit(52);
        TDataEngine engine;
        engine.Initialize("vantor.lck");
        TBaseFile* file = nullptr;
        const AnsiString name = mount + "/sparse.dat";
        const Integer handle = engine.CreateFile(name, false, file, false, false);
        if (handle <= 0) _exit(53);
        file->MapForReads();
        auto* physical = dynamic_cast<TPhysicalFile*>(file);
        // 1 MB long, its pages not allocated but the first and the last.
        const std::vector<Byte> bytes = Pattern(4096, 14);
        file->Seek(handle, 0, 0);
        if (file->Write(handle, bytes.data(), 4096) != 4096) _exit(54);
        file->Seek(handle, (1 << 20) - 4096, 0);
        if (file->Write(handle, bytes.data(), 4096) != 4096) _exit(55);
        // The rest of the file system filled.
        const int filler = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::vector<Byte> block(4096, 0x5A);
        while (::write(filler, block.data(), block.size()) == ssize_t(block.size())) {
        }
        ::close(filler);
        file->Seek(handle, 512 * 1024, 0);
        if (file->Write(handle, bytes.data(), 4096) >= 0) _exit(56);
        if (OSLastError() != Integer(ERROR_DISK_FULL)) _exit(57);
        if (physical->MappedWrites() != 0) _exit(58);
        // A page the file holds takes a store as ever.
        file->Seek(handle, 100, 0);
        if (file->Write(handle, bytes.data(), 1000) != 1000 || physical->MappedWrites() != 1) _exit(59);
        ::unlink((mount + "/filler").c_str());
        file->Seek(handle, 512 * 1024, 0);
        if (file->Write(handle, bytes.data(), 4096) != 4096 || physical->MappedWrites() != 2) _exit(60);
        if (ReadThroughOtherDescriptor(name, 512 * 1024, 4096) != bytes) _exit(61);
        engine.CloseFile(file, false, handle);
        _exit(0);
    }
    EXPECT_EQ(Outcome(child), 0);
}

// The guard answers only for copies from maps: a bus error anywhere else still ends the process.
TEST(FileMapGuard, CopiesEndShortAndOtherBusErrorsStillEndTheProcess) {
    TTempFolder folder;
    const AnsiString name = folder / "cut.dat";
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's own handler would end the process with its report instead of by the signal:
        // the default action stands before the engine's guard, as in a normal build.
        ::signal(SIGBUS, SIG_DFL);
#endif
        const std::vector<Byte> bytes = Pattern(3 * 4096, 7);
        FILE* out = std::fopen(name.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
            _exit(2);
        const int fd = ::open(name.c_str(), O_RDONLY);
        auto* map = static_cast<const Byte*>(::mmap(nullptr, 4 * 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (map == MAP_FAILED || ::truncate(name.c_str(), 4096) != 0) _exit(3);
        // Through a map of an engine file the guard is in place.
        TDataEngine engine;
        engine.Initialize("vantor.lck");
        TBaseFile* file = nullptr;
        bool readOnlyAttribute = false, readOnly = true;
        const Integer handle =
            engine.OpenFile(name, false, file, readOnlyAttribute, readOnly, false, false, false);
        if (handle <= 0) _exit(4);
        file->MapForReads();
        Byte buffer[4096];
        if (file->ReadAt(handle, 0, buffer, 100) != 100) _exit(5);
        std::vector<Byte> copy(4096);
        if (!CopyFromMap(copy.data(), map, 4096) ||
            copy != std::vector<Byte>(bytes.begin(), bytes.begin() + 4096))
            _exit(6);
        if (CopyFromMap(copy.data(), map + 8192, 4096)) _exit(7);
        // Not a guarded copy: the default action.
        volatile Byte touched = map[8192];
        (void)touched;
        _exit(8);
    }
    EXPECT_EQ(Outcome(child), 1000 + SIGBUS);
}

} // namespace
