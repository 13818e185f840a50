#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/storage/os_layer.h"
#include "engine/storage/write_batch.h"
#include "storage_test_support.h"

namespace {

// Files of the batch and what each should hold after it, written alike.
struct TBatchFixture {
    TTempFolder Folder;
    std::vector<Integer> Handles;
    std::vector<std::string> Expected;
    std::vector<std::string> Texts; // the bytes of each write, kept while the batch runs
    std::vector<TOSBatchWrite> Writes;

    explicit TBatchFixture(Integer files) {
        for (Integer f = 0; f < files; ++f) {
            const AnsiString name = Folder / ("file" + std::to_string(f) + ".dat");
            Handles.push_back(OSFileCreate(name, false, false));
            Expected.emplace_back();
        }
        Texts.reserve(1000);
    }
    ~TBatchFixture() {
        for (Integer handle : Handles)
            OSFileClose(handle);
    }
    void Add(Integer file, Int64 offset, const std::string& bytes) {
        Texts.push_back(bytes);
        Writes.push_back({Handles[std::size_t(file)], offset, Texts.back().data(), Integer(bytes.size())});
        std::string& expected = Expected[std::size_t(file)];
        if (expected.size() < std::size_t(offset) + bytes.size()) expected.resize(std::size_t(offset) + bytes.size(), '\0');
        expected.replace(std::size_t(offset), bytes.size(), bytes);
    }
    std::string Held(Integer file) const { return ReadWholeFile(Folder / ("file" + std::to_string(file) + ".dat")); }
};

// Scattered writes of two files, more than one ring's worth, given out of order; then a batch whose
// writes overlap, which must land in their order.
TEST(WriteBatch, WritesReachTheirPlacesWholeAndOverlapsKeepTheirOrder) {
    TBatchFixture batch(2);
    for (Integer i = 0; i < 150; ++i) {
        const Integer block = (i * 37) % 150; // every block once, not in order
        batch.Add(i % 2, Int64(block) * 4096 + 7, std::string(std::size_t(100 + i), char('a' + i % 26)));
    }
    EXPECT_EQ(OSFileWriteBatch(batch.Writes.data(), Integer(batch.Writes.size())), -1);
    EXPECT_EQ(batch.Held(0), batch.Expected[0]);
    EXPECT_EQ(batch.Held(1), batch.Expected[1]);

    batch.Writes.clear();
    batch.Add(0, 10, "0123456789");
    batch.Add(1, 0, "other file");
    batch.Add(0, 15, "XYZ");
    EXPECT_EQ(OSFileWriteBatch(batch.Writes.data(), Integer(batch.Writes.size())), -1);
    EXPECT_EQ(batch.Held(0).substr(10, 10), "01234XYZ89");
    EXPECT_EQ(batch.Held(0), batch.Expected[0]);
}

// A write the system refuses (a handle that is not open for writing) is named; those before it are made.
// Both ways: a few writes, made one by one from this thread, and more, handed to the ring together.
// A test's hook sees each write on its own, and the one it fails is named the same way.
TEST(WriteBatch, AFailedWriteIsNamedAndAWatchedBatchGoesOneByOne) {
    for (const Integer before : {Integer(2), OSFewBatchWrites + 8}) {
        SCOPED_TRACE(before);
        TBatchFixture batch(2);
        for (Integer i = 0; i < before; ++i)
            batch.Add(i % 2, Int64(i) * 100, "write " + std::to_string(i));
        const AnsiString readOnly = batch.Folder / "read.dat";
        OSFileClose(OSFileCreate(readOnly, false, false));
        const Integer reader = OSFileOpen(readOnly, true, false, false, false);
        ASSERT_GE(reader, 0);
        batch.Writes.push_back({reader, 0, "refused", 7});
        EXPECT_EQ(OSFileWriteBatch(batch.Writes.data(), Integer(batch.Writes.size())), before);
        EXPECT_EQ(batch.Held(0), batch.Expected[0]);
        EXPECT_EQ(batch.Held(1), batch.Expected[1]);
        OSFileClose(reader);
    }

    TBatchFixture watched(1);
    for (Integer i = 0; i < 5; ++i)
        watched.Add(0, Int64(i) * 10, "block" + std::to_string(i));
    Integer seen = 0;
    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer) { return kind != TOSWriteKind::Write || ++seen != 3; });
    const Integer failed = OSFileWriteBatch(watched.Writes.data(), Integer(watched.Writes.size()));
    OSSetWriteFailureHook({});
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(watched.Held(0), watched.Expected[0].substr(0, 16)); // blocks 0 and 1
}

// A process forked after its thread wrote batches writes its own batches, and the parent's go on.
TEST(WriteBatch, AForkedProcessWritesItsOwnBatches) {
    // Each batch more than a few writes, so that it goes through the ring.
    const Integer writes = OSFewBatchWrites + 4;
    TBatchFixture parent(1);
    for (Integer i = 0; i < writes; ++i)
        parent.Add(0, Int64(i) * 4096, "before the fork " + std::to_string(i));
    ASSERT_EQ(OSFileWriteBatch(parent.Writes.data(), Integer(parent.Writes.size())), -1);
    const pid_t pid = fork();
    if (pid == 0) {
        bool written = false;
        {
            TBatchFixture child(1); // its folder goes before the child exits
            for (Integer i = 0; i < writes; ++i)
                child.Add(0, Int64(i) * 512, "child " + std::to_string(i));
            written = OSFileWriteBatch(child.Writes.data(), Integer(child.Writes.size())) == -1 &&
                      child.Held(0) == child.Expected[0];
        }
        _exit(written ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    parent.Writes.clear();
    for (Integer i = 0; i < writes; ++i)
        parent.Add(0, Int64(i) * 4096 + 40, "after the child " + std::to_string(i));
    EXPECT_EQ(OSFileWriteBatch(parent.Writes.data(), Integer(parent.Writes.size())), -1);
    EXPECT_EQ(parent.Held(0), parent.Expected[0]);
}

} // namespace

// Flushes of several files together: true when each succeeded; a handle that is no open file fails the
// batch with its error while the others are still flushed; a test's hook sees each flush on its own.
TEST(WriteBatch, FlushesGoTogetherAndAFailureIsReported) {
    TBatchFixture batch(3);
    for (Integer f = 0; f < 3; ++f)
        batch.Add(f, 0, "data of file " + std::to_string(f));
    ASSERT_EQ(OSFileWriteBatch(batch.Writes.data(), Integer(batch.Writes.size())), -1);
    EXPECT_TRUE(OSFileFlushBatch(batch.Handles.data(), 3));
    EXPECT_TRUE(OSFileFlushBatch(batch.Handles.data(), 0));

    // A descriptor closed behind the layer's back stands for a file the system refuses to flush.
    const Integer closed = ::dup(batch.Handles[0]);
    ASSERT_GE(closed, 0);
    ::close(closed);
    std::vector<Integer> handles = {batch.Handles[0], closed, batch.Handles[2]};
    OSSetLastError(0);
    EXPECT_FALSE(OSFileFlushBatch(handles.data(), 3));
    EXPECT_NE(OSLastError(), 0);

    std::vector<Integer> seen;
    OSSetWriteFailureHook([&](TOSWriteKind kind, Integer handle) {
        if (kind == TOSWriteKind::Flush) seen.push_back(handle);
        return handle != batch.Handles[1];
    });
    EXPECT_FALSE(OSFileFlushBatch(batch.Handles.data(), 3));
    OSSetWriteFailureHook({});
    EXPECT_EQ(seen, batch.Handles) << "every flush is made, the failed one's included";
    for (Integer f = 0; f < 3; ++f)
        EXPECT_EQ(batch.Held(f), batch.Expected[std::size_t(f)]);
}
