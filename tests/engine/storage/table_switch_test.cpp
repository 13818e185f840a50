// The switch of a table's files: the results of each request shape, a kill before every step that
// changes names followed by the recovery of the next open, a second process that waits for a switch
// under way, and the remains of an undecided or unreadable switch.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/table_switch.h"
#include "storage_test_support.h"

namespace {

// The files of the folder by name, with their contents.
std::map<std::string, std::string> Contents(const TTempFolder& folder) {
    // Keyed by name and compared whole by the tests, so a leftover file fails them just as a
    // missing or wrong one does.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    return files;
}

// One request shape, the parameter of the TableSwitch tests. OldState and NewState derive the
// expected folder from it, so a new shape needs only another row in the suite below.
struct TShape {
    const char* Name;
    bool OldBlob;       // the table has a BLOB file before
    bool NewBlob;       // and after
    bool Keep;          // old files kept under backup names
    bool WorkElsewhere; // the new files come from another folder
};

class TableSwitch : public ::testing::TestWithParam<TShape> {
protected:
    void SetUp() override { engine.Initialize("vantor.lck"); }
    void TearDown() override {
        // The probe is global and would otherwise be called by later tests, with captures that are
        // gone.
        TableSwitchProbe = nullptr;
        engine.Reset();
    }

    void MakeOld(bool blob) {
        WriteWholeFile(folder / "People.dat", "old data");
        WriteWholeFile(folder / "People.idx", "old index");
        if (blob) WriteWholeFile(folder / "People.blb", "old blobs");
    }
    // Writes the new files under the work name 1230 and builds the request that gives them the
    // name People. The order of roles is data, index, BLOB in all three arrays.
    TTableSwitch Request(const TShape& shape) {
        const TTempFolder& work = shape.WorkElsewhere ? other : folder;
        WriteWholeFile(work / "1230.dat", "new data");
        WriteWholeFile(work / "1230.idx", "new index");
        if (shape.NewBlob) WriteWholeFile(work / "1230.blb", "new blobs");
        TTableSwitch s;
        s.Folder = folder.Path();
        s.TableName = "People";
        s.DatabaseName = "Main";
        const char* extensions[3] = {".dat", ".idx", ".blb"};
        const char* keeps[3] = {".dbk", ".ibk", ".bbk"};
        for (int role = 0; role < 3; ++role) {
            s.Extensions[role] = extensions[role];
            s.KeepExtensions[role] = shape.Keep ? keeps[role] : "";
            // Data and index are always part of the switch; without a new BLOB file its entry
            // stays unset.
            if (role < 2 || shape.NewBlob) s.NewFiles[role] = work / (AnsiString("1230") + extensions[role]);
        }
        return s;
    }
    std::map<std::string, std::string> OldState(const TShape& shape) {
        std::map<std::string, std::string> files{{"People.dat", "old data"}, {"People.idx", "old index"}};
        if (shape.OldBlob) files["People.blb"] = "old blobs";
        return files;
    }
    std::map<std::string, std::string> NewState(const TShape& shape) {
        std::map<std::string, std::string> files{{"People.dat", "new data"}, {"People.idx", "new index"}};
        if (shape.NewBlob) files["People.blb"] = "new blobs";
        if (shape.Keep) {
            files["People.dbk"] = "old data";
            files["People.ibk"] = "old index";
            // A backup of the BLOB file is expected only if the table had one before, even when
            // backups are asked for.
            if (shape.OldBlob) files["People.bbk"] = "old blobs";
        }
        return files;
    }

    TDataEngine engine;
    TTempFolder folder;
    TTempFolder other;
};

TEST_P(TableSwitch, PutsTheNewFilesInPlaceAndLeavesNothingElse) {
    const TShape shape = GetParam();
    MakeOld(shape.OldBlob);
    SwitchTableFiles(Request(shape));
    EXPECT_EQ(Contents(folder), NewState(shape));
    // Holds for every shape: the second folder is either unused or has had its work files moved
    // out.
    EXPECT_TRUE(Contents(other).empty());
}

// The child stops dead before the n-th step that changes names; the next open finishes or clears.
TEST_P(TableSwitch, AKillBeforeAnyStepLeavesTheTableWhollyOldOrWhollyNew) {
    const TShape shape = GetParam();
    bool sawNew = false, sawOld = false;
    // Stops one step later each round, so the number of steps need not be known. The loop ends
    // with the first round in which the switch has fewer steps than stop and runs through.
    for (int stop = 1;; ++stop) {
        // Each round starts from the same old table, since the round before may have left a
        // switched one.
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        MakeOld(shape.OldBlob);
        const TTableSwitch request = Request(shape);
        // The switch runs in a child process so that it can die for real. The probe is set only in
        // the child's memory, and the parent recovers without it.
        const pid_t child = ::fork();
        if (child == 0) {
            int steps = 0;
            TableSwitchProbe = [&](const char*) {
                // SIGKILL cannot be caught, so no destructor or handler tidies up, and the files
                // stay as they were before this step.
                if (++steps == stop) ::kill(::getpid(), SIGKILL);
            };
            // Both ways out use _exit, because a normal return would run the fixture's destructors
            // in the child and delete the folder the parent is about to examine.
            try {
                SwitchTableFiles(request);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool finished = WIFEXITED(status);
        ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
        if (finished) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }
        // Also called after a switch that ran through, where it must change nothing.
        RecoverTableSwitch(folder.Path(), "People", "Main", false);
        // A kill before the new files were staged leaves the work table behind: the caller's to clear.
        auto files = Contents(folder);
        // Drops names that begin with "1230.", so that only the table's own files and remains of
        // the switch are compared.
        std::erase_if(files, [](const auto& file) { return file.first.rfind("1230.", 0) == 0; });
        if (files == NewState(shape)) {
            sawNew = true;
        } else {
            // Neither new nor old means a mixture or a leftover, which is the failure this test
            // looks for.
            ASSERT_EQ(files, OldState(shape)) << "stopped before step " << stop;
            sawOld = true;
        }
        // Leaves only after the comparison, so the undisturbed run is checked too.
        if (finished) break;
        // Keeps the loop finite if the switch never gets to its end.
        ASSERT_LT(stop, 20);
    }
    // Both outcomes must occur; a recovery that ended in the same state after every kill would
    // otherwise pass unnoticed.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TableSwitch,
                         ::testing::Values(TShape{"Backups", true, true, true, false},
                                           TShape{"Discarded", true, true, false, false},
                                           TShape{"BlobsDropped", true, false, true, false},
                                           TShape{"BlobsAdded", false, true, false, false},
                                           TShape{"FromAnotherFolder", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

class TableSwitchRemains : public ::testing::Test {
protected:
    void SetUp() override { engine.Initialize("vantor.lck"); }
    void TearDown() override {
        TableSwitchProbe = nullptr;
        engine.Reset();
    }
    TDataEngine engine;
    TTempFolder folder;
};

// A process that opens the table while another one switches it waits until the switch is done.
TEST_F(TableSwitchRemains, AnOpenDuringASwitchWaitsForIt) {
    WriteWholeFile(folder / "T.dat", "old");
    WriteWholeFile(folder / "T.idx", "old");
    WriteWholeFile(folder / "9.dat", "new");
    WriteWholeFile(folder / "9.idx", "new");
    // Two pipes make the processes take turns: the child reports a move on one and waits on the
    // other for permission to go on.
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        TableSwitchProbe = [&](const char* step) {
            // Other steps pass freely; at each "move new" the child writes a byte and then blocks
            // until the parent answers.
            if (std::string(step) != "move new") return;
            char c = 'w';
            (void)!::write(fromChild[1], &c, 1);
            (void)!::read(toChild[0], &c, 1);
        };
        TTableSwitch s;
        s.Folder = folder.Path();
        s.TableName = "T";
        s.Extensions[0] = ".dat";
        s.Extensions[1] = ".idx";
        s.Extensions[2] = ".blb";
        s.NewFiles[0] = folder / "9.dat";
        s.NewFiles[1] = folder / "9.idx";
        SwitchTableFiles(s);
        ::_exit(0);
    }
    ::close(fromChild[1]);
    ::close(toChild[0]);
    char c = 0;
    // Blocks until the child has reached its first move. If the child died earlier, the read
    // returns 0, because the parent has closed its own copy of the writing end.
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1); // the child is between its moves
    std::atomic<bool> recovered{false}; // set by the opener's thread, read here
    // Recovery needs its own thread, as it is expected to block while this one still has to
    // release the child.
    std::thread opener([&] {
        RecoverTableSwitch(folder.Path(), "T", "Main", false);
        recovered = true;
    });
    ::usleep(100000);
    // After 100 ms the opener must still be waiting, for the child is held in the middle of its
    // switch.
    EXPECT_FALSE(recovered);
    c = 'g';
    (void)!::write(toChild[1], &c, 1);
    // The read returns 0 once the child has exited and the last writing end is closed, which ends
    // the loop.
    while (::read(fromChild[0], &c, 1) == 1) // one stop per later move, until the child ends
        (void)!::write(toChild[1], &c, 1);
    // Joined only after the child was released; joining earlier would leave both processes waiting
    // for each other.
    opener.join();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(recovered);
    EXPECT_EQ((Contents(folder)), (std::map<std::string, std::string>{{"T.dat", "new"}, {"T.idx", "new"}}));
}

TEST_F(TableSwitchRemains, AnUndecidedSwitchOfADeadProcessIsCleared) {
    WriteWholeFile(folder / "T.dat", "old");
    // A switch file under this name does not count as decided, so recovery drops it together with
    // the staged T.snd and leaves the old table untouched.
    WriteWholeFile(folder / "T.swp", "TSW1 half");
    WriteWholeFile(folder / "T.snd", "staged");
    RecoverTableSwitch(folder.Path(), "T", "Main", false);
    EXPECT_EQ((Contents(folder)), (std::map<std::string, std::string>{{"T.dat", "old"}}));
}

TEST_F(TableSwitchRemains, AnUnreadableDecidedSwitchIsRefusedNamingTheTable) {
    WriteWholeFile(folder / "T.dat", "old");
    // Under this name the switch counts as decided, so its files may be half moved. Unreadable
    // content then raises an error instead of being cleared away.
    WriteWholeFile(folder / "T.swt", "TSW1 damaged");
    try {
        RecoverTableSwitch(folder.Path(), "T", "Main", false);
        FAIL() << "no error";
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VANTOR_HEADERCORRUPT);
        EXPECT_NE(AnsiString(e.Message()).find("'T'"), AnsiString::npos);
    }
    // The refusal must leave both files in place, the table's data and the damaged switch file.
    EXPECT_EQ(Contents(folder).size(), 2u);
}

} // namespace
