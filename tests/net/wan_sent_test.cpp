// The sent Outbox files renamed aside and deleted by a worker: nothing sent stays, nothing unsent goes,
// and what a session cut short left behind is deleted by the next one.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "net/wan_sent.h"
#include "platform/rtl/files.h"

namespace net_test {
namespace {

namespace fs = std::filesystem;

class SentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/tarvelix-sent-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root = folder;
        fs::create_directories(root / "Outbox");
    }
    void TearDown() override { fs::remove_all(root); }
    void Write(const fs::path& path) { std::ofstream(path) << "update"; }
    std::set<std::string> Names(const fs::path& folder) const {
        std::set<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename().string());
        return names;
    }
    // The Outbox as the program names it: with '\' separators, in another letter case.
    AnsiString Outbox() const { return StringReplace((root / "OUTBOX").string(), "/", "\\", rfReplaceAll) + "\\"; }

    fs::path root;
};

TEST_F(SentFiles, SentFilesLeaveTheOutboxAndAreDeletedByTheTimeTheSessionEnds) {
    for (const char* name : {"a.tvnu", "b.tvnu", "c.tvnu"}) Write(root / "Outbox" / name);
    TSentFiles sent(Outbox());
    EXPECT_TRUE(sent.Put(Outbox() + "A.TVNU")); // found whatever the case it is named in
    EXPECT_TRUE(sent.Put(Outbox() + "c.tvnu"));
    // A file that is not there stays the caller's to handle.
    EXPECT_FALSE(sent.Put(Outbox() + "missing.tvnu"));
    // What was not handed over stays in the Outbox, and the held files never count as the Outbox's.
    EXPECT_EQ(Names(root / "Outbox"), (std::set<std::string>{"b.tvnu", TSentFiles::HoldingFolder}));
    sent.Finish();
    EXPECT_TRUE(Names(root / "Outbox" / TSentFiles::HoldingFolder).empty());
    // Handing over again after Finish starts a worker again.
    Write(root / "Outbox" / "d.tvnu");
    EXPECT_TRUE(sent.Put(Outbox() + "d.tvnu"));
    sent.Finish();
    EXPECT_EQ(Names(root / "Outbox"), (std::set<std::string>{"b.tvnu", TSentFiles::HoldingFolder}));
    EXPECT_TRUE(Names(root / "Outbox" / TSentFiles::HoldingFolder).empty());
}

TEST_F(SentFiles, WhatASessionCutShortLeftIsDeletedAndANameHeldAgainIsReplaced) {
    const fs::path held = root / "Outbox" / TSentFiles::HoldingFolder;
    fs::create_directories(held);
    Write(held / "old.tvnu");
    Write(held / "a.tvnu");
    Write(root / "Outbox" / "a.tvnu");
    {
        TSentFiles sent(Outbox());
        // The same name as a file left from before: the newer sent file takes its place.
        EXPECT_TRUE(sent.Put(Outbox() + "a.tvnu"));
    } // leaving the scope waits for the worker
    EXPECT_TRUE(Names(held).empty());
    EXPECT_EQ(Names(root / "Outbox"), std::set<std::string>{TSentFiles::HoldingFolder});
}

TEST_F(SentFiles, AnOutboxWhoseHoldingFolderCannotBeMadeRenamesNothing) {
    // A plain file where the folder would go.
    Write(root / "Outbox" / TSentFiles::HoldingFolder);
    Write(root / "Outbox" / "a.tvnu");
    TSentFiles sent(Outbox());
    EXPECT_FALSE(sent.Put(Outbox() + "a.tvnu"));
    sent.Finish();
    EXPECT_TRUE(fs::exists(root / "Outbox" / "a.tvnu"));
}

} // namespace
} // namespace net_test
