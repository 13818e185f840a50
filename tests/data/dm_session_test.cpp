/*
 * Checks how the session module connects a diary folder and the common tables, what it refuses,
 * which lock times it applies and how Windows share paths become Linux folders. The tests work on
 * the shared SESN, which the fixture has already connected to the diary Smith; a further Connect
 * replaces that diary only if it succeeds. Refusals are read from the recorded message boxes.
 * SesnConfig and MountTableFile are globals that outlive a test, so the tests that change them put
 * them back at their end.
 */
#include "program_fixture.h"

#include <algorithm>

#include "engine/access/vantor_database.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_text.h"
#include "platform/rtl/sysutils.h"

namespace data_test {
namespace {

class SessionTest : public TDataTest {
protected:
    // Makes paths comparable whichever separator the session used.
    static AnsiString Slashed(const AnsiString& path) { return StringReplace(path, "\\", "/", rfReplaceAll); }
};

TEST_F(SessionTest, ADiaryFolderAndTheCommonTablesConnectAndDisconnect) {
    EXPECT_TRUE(SESN->IsSessionActive());
    EXPECT_TRUE(SESN->IsConnected());
    EXPECT_TRUE(SESN->IsLocalSession());
    EXPECT_FALSE(SESN->IsRemote());
    EXPECT_EQ(SESN->GetDiaryName(), "Smith");
    EXPECT_EQ(SESN->GetDatabaseName(), "vantorDB");
    EXPECT_EQ(SESN->GetDatabaseType(), dtVANTOR);
    EXPECT_EQ(Slashed(SESN->DBcommon->Directory()), Slashed(DelSlash(CommonTables)));
    EXPECT_EQ(SESN->GetSessionName(), SESN->DSession->SessionName());
    EXPECT_EQ(SESN->DBvantor->SessionName(), SESN->GetSessionName());
    EXPECT_EQ(SESN->ServerHost(), "");

    // A diary in a folder of its own: the folder, a backslash and the name.
    ForceDirectory(AnsiString(home.Path()) + "elsewhere/Jones");
    // An empty server name asks for a folder. No Disconnect is needed first, though Smith is still
    // open.
    ASSERT_TRUE(SESN->Connect("", "Jones", AnsiString(home.Path()) + "elsewhere"));
    EXPECT_EQ(SESN->GetDiaryName(), "Jones");

    // Besides closing, this empties the address and the directory and leaves the session a local
    // one.
    SESN->Disconnect();
    EXPECT_FALSE(SESN->IsConnected());
    EXPECT_FALSE(SESN->IsSessionActive());
    EXPECT_TRUE(SESN->IsLocalSession());
    EXPECT_EQ(SESN->GetServerAddress(), "");
    EXPECT_EQ(SESN->GetDirectory(), "");
}

TEST_F(SessionTest, MissingFoldersAndServersAreRefusedWithAMessage) {
    const AnsiString missing = AnsiString(home.Path()) + "nowhere";
    // The message names the folder as a Linux path, also when it was given in an older backslashed form.
    AnsiString older = missing;
    std::replace(older.begin(), older.end(), '/', '\\');
    const struct {
        AnsiString folder;
        const char* diary;
    } cases[] = {{missing, "Brown"}, {older, "Green"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(SESN->Connect("", c.diary, c.folder));
        EXPECT_TRUE(Boxes.Has("Cannot find directory:\r" + missing + "/" + c.diary)) << c.folder;
    }
    // The diary that was open stays open when the new one cannot be found.
    EXPECT_TRUE(SESN->IsConnected());

    // Without the networking subsystem no server name or address is looked up.
    for (const char* server : {"diaryserver", "127.0.0.1"}) {
        SCOPED_TRACE(server);
        // Emptied on each pass, or the message for the first server would satisfy the check for
        // the second.
        Boxes.Shown.clear();
        EXPECT_FALSE(SESN->Connect(server, "Smith", ""));
        EXPECT_TRUE(Boxes.Has("Host names and addresses cannot be looked up"));
        EXPECT_FALSE(SESN->IsRemote());
        EXPECT_FALSE(RemoteSesn);
    }
}

TEST_F(SessionTest, LockTimesFollowTheNetworkSettings) {
    // Four different values, so that a swapped pair or field shows: the synchronisation takes the
    // Sys pair, 1 and 20, normal work the User pair, 9 and 250.
    SesnConfig.RetryCountUser = 9;
    SesnConfig.WaitTimeUser = 250;
    SesnConfig.RetryCountSys = 1;
    SesnConfig.WaitTimeSys = 20;
    SESN->SetSyncLockTimes();
    EXPECT_EQ(SESN->DSession->LockRetryCount(), 1);
    EXPECT_EQ(SESN->DSession->LockWaitTime(), 20);
    SESN->SetNormalLockTimes();
    EXPECT_EQ(SESN->DSession->LockRetryCount(), 9);
    EXPECT_EQ(SESN->DSession->LockWaitTime(), 250);
    SesnConfig = TSesnConfig{};
}

TEST_F(SessionTest, UNCFoldersMapThroughTheMountTable) {
    const std::string root = home.Path();
    ForceDirectory(AnsiString(root) + "mnt/school/Diaries/Jones");
    ForceDirectory(AnsiString(root) + "mnt/nfs data/Common");
    // Each line gives the device, the mount point and the type. A space in a mount point is
    // written as \040, so the last one is the folder "nfs data". The third line lies inside the
    // share of the second: the longer match has to win, which makes Old\x into mnt/old/x and not
    // mnt/school/Diaries/Old/x.
    WriteFile(root + "mounts", "proc /proc proc rw 0 0\n"
                               "//office/school " + root + "mnt/school cifs rw 0 0\n"
                               "//office/school/Diaries/Old " + root + "mnt/old cifs rw 0 0\n"
                               "filer:/export/tables " + root + "mnt/nfs\\040data nfs rw 0 0\n");
    MountTableFile = AnsiString(root) + "mounts";
    struct {
        const char* unc;
        std::string local;
    } cases[] = {
        {"\\\\office\\school\\Diaries\\Jones", root + "mnt/school/Diaries/Jones"},
        {"\\\\OFFICE\\School\\Diaries", root + "mnt/school/Diaries"},
        {"\\\\office\\school", root + "mnt/school"},
        {"\\\\office\\school\\Diaries\\Old\\x", root + "mnt/old/x"},
        {"\\\\filer\\export\\tables\\Common", root + "mnt/nfs data/Common"},
        {"\\\\office\\schoolbag\\x", ""},
        {"\\\\elsewhere\\share", ""},
        {"/plain/folder", "/plain/folder"},
    };
    // Case is ignored, but only whole path parts match: schoolbag is not school. An unmounted
    // share gives an empty string and a Linux path comes back unchanged. The mapping works on the
    // text alone, as mnt/old does not exist here.
    for (const auto& c : cases) EXPECT_EQ(MapUNCPath(c.unc), c.local) << c.unc;

    ASSERT_TRUE(SESN->Connect("", "Jones", "\\\\office\\school\\Diaries"));
    // The host comes from the share path, though the diary is opened as a mounted folder.
    EXPECT_EQ(SESN->ServerHost(), "office");
    EXPECT_EQ(SESN->GetDiaryName(), "Jones");
    EXPECT_EQ(Slashed(SESN->GetDirectory()), AnsiString(root) + "mnt/school/Diaries/Jones");

    // A share that is not mounted is a folder that cannot be found.
    EXPECT_FALSE(SESN->Connect("", "Jones", "\\\\office\\private"));
    EXPECT_TRUE(Boxes.Has("Cannot find directory:\r\\\\office\\private\\Jones"));
    MountTableFile = "/proc/self/mounts";
}

} // namespace
} // namespace data_test
