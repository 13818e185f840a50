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

namespace data_test {
namespace {

// The server program on a free port of 127.0.0.1 with one user on the diary and the common tables;
// stopped when the object goes.
class TDiaryServer {
public:
    TDiaryServer(const std::string& folder, const AnsiString& diaryFolder, const AnsiString& commonFolder) {
        std::filesystem::create_directories(folder + "temp");
        TConfiguration configuration(Engine()->Core());
        configuration.SetFileName((folder + "server.scf").c_str());
        configuration.SetPassword("test-config");
        configuration.ReadFromFile();
        TConfigServer settings = configuration.GetServer();
        settings.TempDirectory = (folder + "temp").c_str();
        configuration.ModifyServer(settings);
        bool failed = false;
        configuration.AddDatabase("Srv", "A diary on the server", diaryFolder, failed);
        configuration.AddDatabase("Common", "The common tables", commonFolder, failed);
        configuration.AddUser("clerk", "clerk-pw", "", false, 10);
        configuration.AddDatabaseUser("Srv", "clerk", AllDatabaseRights);
        configuration.AddDatabaseUser("Common", "clerk", AllDatabaseRights);
        configuration.WriteToFile();
        int out[2];
        if (::pipe(out) != 0) std::abort();
        fPid = ::fork();
        if (fPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir(folder.c_str()) != 0) ::_exit(97);
            const std::string config = "--ServerConfigFileName=" + folder + "server.scf";
            const std::string log = "--LogFile=" + folder + "server.log";
            ::execl(TARVELIX_DBSERVER, TARVELIX_DBSERVER, "--ServerMainAddress=127.0.0.1", "--ServerMainPort=0",
                    "--ServerAdminAddress=127.0.0.1", "--ServerAdminPort=0", config.c_str(),
                    "--ServerConfigPassword=test-config", log.c_str(), "--LockFileName=vantor.lck",
                    static_cast<char*>(nullptr));
            ::_exit(96);
        }
        ::close(out[1]);
        std::FILE* in = ::fdopen(out[0], "r");
        char line[256];
        while (std::fgets(line, sizeof line, in)) {
            unsigned port = 0;
            if (std::sscanf(line, "ServerMainPort=%u", &port) == 1) Port = Word(port);
            if (std::sscanf(line, "ServerAdminPort=%u", &port) == 1) break;
        }
        std::fclose(in);
    }
    ~TDiaryServer() {
        if (fPid <= 0) return;
        ::kill(fPid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(fPid, &status, WNOHANG) != fPid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, &status, WNOHANG);
    }
    TDiaryServer(const TDiaryServer&) = delete;
    TDiaryServer& operator=(const TDiaryServer&) = delete;

    Word Port = 0;

private:
    pid_t fPid = 0;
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
    ASSERT_NE(server.Port, 0);

    LogOn(server.Port);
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
    LogOn(server.Port);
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
    LogOn(server.Port);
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
