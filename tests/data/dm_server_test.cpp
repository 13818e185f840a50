// A diary on a database server: the real tarvelix-dbserver on 127.0.0.1 serves the diary and the common
// tables, the session module's session and databases are opened on it, and the main data module opens,
// captions and closes the diary as it does for a server log-on.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "dm_fixture.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "engine/server/server_config.h"
#include "foundation/ini.h"
#include "support/server_process.h"

namespace data_test {
namespace {

// The server program on a free port of 127.0.0.1 with one user on the diary and the common tables.
class TDiaryServer : public test_support::TServerProcess {
public:
    TDiaryServer(const std::string& folder, const AnsiString& diaryFolder, const AnsiString& commonFolder)
        : test_support::TServerProcess(Engine()->Core(), Options(diaryFolder, commonFolder), folder) {}

    Word Port() const { return MainPort; }

private:
    static test_support::TServerOptions Options(const AnsiString& diaryFolder, const AnsiString& commonFolder) {
        return test_support::DiaryServerOptions("Srv", diaryFolder, commonFolder, "A diary on the server");
    }
};

class ServerDiary : public TDmTest {
protected:
    // The session's log-on to the server and its two databases, as the server log-on makes them.
    void LogOn(Word port) {
        TVANTORSession* session = SESN->DSession;
        session->SetSessionType(stRemote);
        session->SetRemoteAddress("127.0.0.1");
        session->SetRemotePort(port);
        session->SetRemoteUser("clerk");
        session->SetRemotePassword("clerk-pw");
        SESN->DBvantor->SetRemoteDatabase("Srv");
        SESN->DBcommon->SetRemoteDatabase("Common");
        SESN->DBvantor->Open();
        SESN->DBcommon->Open();
    }
};

// The server's diary needs no folder here: its format is not checked. Its caption names the server user,
// host and address; the close before another server log-on keeps the session.
TEST_F(ServerDiary, IsCaptionedByTheServerAndClosesKeepingTheSession) {
    // The diary and the common tables made here, then served.
    ASSERT_TRUE(NewDiary("Srv"));
    DM->CloseDiary(false, false);
    const std::string serverFolder = home.Path() + "server/";
    std::filesystem::create_directories(serverFolder + "Srv");
    for (const auto& file : std::filesystem::directory_iterator(std::string(ToOSPath(MakeDbName("Srv")))))
        if (file.is_regular_file())
            std::filesystem::copy_file(file.path(), serverFolder + "Srv/" + file.path().filename().string());
    // No folder of the diary's name lies below the data folder.
    std::filesystem::remove_all(std::string(ToOSPath(MakeDbName("Srv"))));
    TDiaryServer server(serverFolder, (serverFolder + "Srv").c_str(), CommonTables);
    ASSERT_NE(server.Port(), 0);

    LogOn(server.Port());
    ASSERT_TRUE(SESN->IsRemote());
    EXPECT_EQ(SESN->GetDiaryName(), "Srv");
    Boxes.Shown.clear();
    Boxes.Answers = {false, false, false};
    DM->OpenDiary(0, "");
    EXPECT_FALSE(Boxes.Has("is not Tarvelix.NET database"));
    EXPECT_TRUE(TDM_Base::IsDiaryOpen()) << LastJixError;
    DM->CloseDiary(false, false);
    EXPECT_FALSE(SESN->IsRemote()) << "a full close returns the session to folders";

    // The Instructors table of the server's diary open: the caption names the server.
    LogOn(server.Port());
    TbOvu = new OTbOvu();
    ASSERT_TRUE(TbOvu->Open(false, ""));
    ASSERT_TRUE(TbOvu->OpenTable()) << LastJixError;
    ASSERT_TRUE(TDM_Base::IsDiaryOpen());
    DM->UpdateCaption();
    EXPECT_EQ(Main->Caption(),
              "Tarvelix.NET  [Diary: Srv] - [User: clerk] - [Access Method: Server 127.0.0.1 at 127.0.0.1]");

    // Closing before another server log-on keeps the session, but not the databases.
    Main->Notices.clear();
    DM->CloseDiary(false, true);
    EXPECT_EQ(Main->Notices, "34");
    EXPECT_FALSE(TDM_Base::IsDiaryOpen());
    EXPECT_TRUE(SESN->IsRemote());
    EXPECT_FALSE(SESN->DBvantor->Connected());
    EXPECT_EQ(Main->Caption(), "Tarvelix.NET - Diary is closed");

    // The shutdown record of a server diary names the server.
    LogOn(server.Port());
    TbOvu = new OTbOvu();
    ASSERT_TRUE(TbOvu->Open(false, ""));
    ASSERT_TRUE(TbOvu->OpenTable()) << LastJixError;
    delete Main;
    Main = nullptr;
    EXPECT_EQ(Lif->rStr("db", "host", ""), "127.0.0.1");
    EXPECT_EQ(Lif->rStr("db", "fold", ""), "Srv");
}

} // namespace
} // namespace data_test
