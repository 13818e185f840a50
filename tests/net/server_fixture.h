#pragma once
// A diary on a real database server, reached by name inside the tests' own namespaces: the data layer
// makes the diary "Srv" (instructor 7 Bob Baker), which is moved into the server's folder;
// tarvelix-dbserver on 127.0.0.3 serves it with the common tables to the users clerk and viewer, and
// tftpd-hpa serves the server's folder for the pictures. The hosts file names 127.0.0.3 "diaryserver".
// The session module is made with the address helpers and the file-transfer client installed (with the
// LAN notices too when asked).

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "data/dm_fixture.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "net/ned.h"
#include "net_fixture.h"
#include "shell/cc_logon.h"
#include "shell/dlg_assets.h"
#include "support/net_namespace.h"
#include "support/server_process.h"
#include "support/tftpd.h"

namespace net_test {

// The address helpers and the file-transfer client of the networking subsystem, recording the notice
// that this computer closed the diary.
class TNetRecording : public TNedAnswers<TDataNetNeighbour> {
public:
    void NotifyDiaryClosed() override { ++Closed; }
    int Closed = 0;
};

inline test_support::TNetNamespace ServerNamespace() {
    test_support::TNetNamespace setup;
    setup.HostName = "front-desk";
    setup.Hosts = "127.0.0.2 front-desk\n127.0.0.3 diaryserver\n";
    return setup;
}

inline std::string ReadBytes(const std::string& name) {
    return test_support::ReadWholeFile(name);
}

class ServerSession : public data_test::TDmTest {
protected:
    void SetUp() override {
        if (RealNetModules) {
            LanPort = FreeUdpPort();
            WriteNetworkIni(home.Path(), LanPort, true);
        }
        data_test::TDataTest::SetUp();
        // The pictures of the log-on and password dialogs.
        RegisterShellAssets();
        if (RealNetModules)
            InstallNetModules();
        else
            InstallDataNetNeighbour(&net);
        StartDataModule();
    }
    void TearDown() override {
        data_test::TDmTest::TearDown();
        InstallDataNetNeighbour(nullptr);
        InstallNetNeighbour(nullptr);
    }

    // The diary "Srv" made here and moved to the server's folder; the database server and the TFTP
    // server started on 127.0.0.3.
    void StartServers() {
        ASSERT_TRUE(NewDiary("Srv"));
        AddInstructorRow(7, "Bob", "Baker");
        DM->CloseDiary(false, false);
        serverFolder = home.Path() + "server/";
        std::filesystem::create_directories(serverFolder + "Srv");
        const std::string local = std::string(ToOSPath(MakeDbName("Srv")));
        for (const auto& file : std::filesystem::directory_iterator(local))
            if (file.is_regular_file())
                std::filesystem::copy_file(file.path(), serverFolder + "Srv/" + file.path().filename().string());
        std::filesystem::remove_all(local);
        test_support::TServerOptions options;
        options.Address = "127.0.0.3";
        const AnsiString diaryFolder = (serverFolder + "Srv").c_str();
        const AnsiString commonFolder = CommonTables;
        options.Populate = [diaryFolder, commonFolder](TConfiguration& configuration, const std::string&) {
            bool failed = false;
            configuration.AddDatabase("Srv", "A diary on the server", diaryFolder, failed);
            configuration.AddDatabase("Common", "The common tables", commonFolder, failed);
            for (const char* user : {"clerk", "viewer"}) {
                configuration.AddUser(user, AnsiString(user) + "-pw", "", false, 10);
                configuration.AddDatabaseUser("Srv", user, AllDatabaseRights);
                configuration.AddDatabaseUser("Common", user, AllDatabaseRights);
            }
        };
        dbServer = std::make_unique<test_support::TServerProcess>(Engine()->Core(), options, serverFolder);
        tftpServer = std::make_unique<test_support::TTftpServer>(serverFolder, "127.0.0.3");
        SesnConfig.PortRemote = dbServer->MainPort;
        SesnConfig.PortFTP = tftpServer->Port;
        SesnConfig.TimeoutFTP = 2000;
        SESN->ApplyNetSettings();
    }

    // Logged on by name as clerk, the diary "Srv" connected and opened in the main data module.
    void OpenServerDiary() {
        AnsiString user = "clerk", password = "clerk-pw";
        ASSERT_TRUE(SESN->ConnectServer("diaryserver", user, password)) << ::testing::PrintToString(Boxes.Shown);
        ASSERT_TRUE(SESN->Connect("diaryserver", "Srv", "")) << ::testing::PrintToString(Boxes.Shown);
        DM->OpenDiary(0, "");
        ASSERT_TRUE(TDM_Base::IsDiaryOpen()) << ::testing::PrintToString(Boxes.Shown);
    }

    // The next modal form is the server log-on prompt: it is answered with the texts (cancelled when
    // user is null); prompted counts the prompts.
    void AnswerServerPrompt(const char* user, const char* password) {
        AnswerNextModal([this, user, password](TCustomForm* form) {
            ++prompted;
            auto* prompt = dynamic_cast<TFSlovoServer*>(form);
            if (!prompt || !user) {
                form->SetModalResult(mrCancel);
                return;
            }
            prompt->eUserName->SetText(user);
            prompt->ePassword->SetText(password);
            prompt->SetModalResult(mrOk);
        });
    }

    TNetRecording net;
    // The networking modules as main() installs them (LAN notices on LanPort) instead of the recording.
    bool RealNetModules = false;
    int LanPort = 0;
    std::string serverFolder;
    std::unique_ptr<test_support::TServerProcess> dbServer;
    std::unique_ptr<test_support::TTftpServer> tftpServer;
    int prompted = 0;
};

} // namespace net_test
