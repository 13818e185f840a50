// The session module on a real database server: log-on by name and by address, reuse of a log-on, the
// prompt, wrong passwords, the server's diary with its common tables, the change of password, the
// pictures over TFTP, and the end of the program when the server goes away. Every test runs inside
// namespaces of its own, where the server's name is looked up.

#include <gtest/gtest.h>

#include "data/dm_tables.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "server_fixture.h"

namespace net_test {
namespace {

TEST_F(ServerSession, LogsOnByNameOrAddressAndReusesALogOn) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();

    // By name: the address looked up; the connection encrypted; the file transfer started there.
    AnsiString user = "clerk", password = "clerk-pw";
    ASSERT_TRUE(SESN->ConnectServer("diaryserver", user, password)) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_TRUE(SESN->IsRemote());
    EXPECT_TRUE(RemoteSesn);
    EXPECT_EQ(SESN->GetServerAddress(), "127.0.0.3");
    EXPECT_EQ(SESN->ServerHost(), "diaryserver");
    EXPECT_TRUE(SESN->DSession->RemoteEncryption());
    ASSERT_NE(SESN->FTPclient, nullptr);
    EXPECT_TRUE(SESN->FTPclient->Active());
    EXPECT_EQ(SESN->FTPclient->Host, "127.0.0.3");
    EXPECT_EQ(SESN->FTPclient->Port, tftpServer->Port);

    // The same user in other letter case, by address, without a password: no prompt, the same session.
    TVANTORSession* session = SESN->DSession;
    const Cardinal id = session->GetCurrentRemoteID();
    AnsiString same = "CLERK", none;
    EXPECT_TRUE(SESN->ConnectServer("127.0.0.3", same, none));
    EXPECT_EQ(prompted, 0);
    EXPECT_EQ(session->GetCurrentRemoteID(), id);

    // Another user logs on anew; a cancelled prompt changes nothing.
    AnsiString viewer = "viewer", viewerPassword = "viewer-pw";
    ASSERT_TRUE(SESN->ConnectServer("diaryserver", viewer, viewerPassword));
    EXPECT_EQ(session->RemoteUser(), "viewer");
    AnsiString asked = "clerk", empty;
    AnswerServerPrompt(nullptr, nullptr);
    EXPECT_FALSE(SESN->ConnectServer("diaryserver", asked, empty));
    EXPECT_EQ(prompted, 1);
    EXPECT_TRUE(SESN->IsRemote());
    EXPECT_EQ(session->RemoteUser(), "viewer");

    // The prompt fills a missing password; by address the server's name comes from the reverse look-up.
    SESN->Disconnect();
    EXPECT_FALSE(SESN->IsRemote());
    EXPECT_EQ(SESN->GetServerAddress(), "");
    EXPECT_TRUE(SESN->IsLocalSession());
    EXPECT_FALSE(SESN->FTPclient->Active());
    EXPECT_EQ(SESN->UserName(), "viewer") << "the last log-on is kept for the next";
    AnsiString prompt = "clerk", noPassword;
    AnswerServerPrompt("clerk", "clerk-pw");
    ASSERT_TRUE(SESN->ConnectServer("127.0.0.3", prompt, noPassword));
    EXPECT_EQ(prompted, 2);
    EXPECT_EQ(SESN->ServerHost(), "diaryserver");
    EXPECT_EQ(SESN->UserName(), "clerk");
    EXPECT_EQ(SESN->Password(), "clerk-pw");

    // A wrong password and an unknown name: the message, nothing connected.
    struct Refusal {
        const char* host;
        const char* password;
        const char* message;
    } refusals[] = {
        {"diaryserver", "wrong", ""},
        {"nowhere", "clerk-pw", "WSA Error: 11001 - EAI_NONAME"},
        {"127.0.0.9", "clerk-pw", "WSA Error: 1100"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.host);
        SESN->Disconnect();
        Boxes.Shown.clear();
        AnsiString u = "clerk", p = r.password;
        EXPECT_FALSE(SESN->ConnectServer(r.host, u, p));
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_TRUE(Boxes.Has(r.message));
        EXPECT_FALSE(SESN->IsRemote());
        EXPECT_FALSE(RemoteSesn);
    }
}

TEST_F(ServerSession, OpensTheServersDiaryWithItsCommonTables) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    SetINOP(NotiLAN, false);
    AnsiString user = "clerk", password = "clerk-pw";
    ASSERT_TRUE(SESN->ConnectServer("diaryserver", user, password));
    ASSERT_TRUE(SESN->Connect("diaryserver", "Srv", "")) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_TRUE(SESN->IsConnected());
    EXPECT_EQ(SESN->DBvantor->RemoteDatabase(), "Srv");
    EXPECT_EQ(SESN->DBcommon->RemoteDatabase(), "Common");
    EXPECT_EQ(SESN->GetDiaryName(), "Srv");
    EXPECT_TRUE(GetINOP(NotiLAN)) << "computers sharing a server diary tell each other of changes";

    DM->OpenDiary(0, "");
    ASSERT_TRUE(TDM_Base::IsDiaryOpen()) << ::testing::PrintToString(Boxes.Shown);
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    EXPECT_EQ(TbOvu->Name1->AsString(), "Bob");

    SESN->Disconnect();
    EXPECT_FALSE(SESN->IsConnected());
    EXPECT_FALSE(RemoteSesn);
    EXPECT_EQ(SESN->GetServerAddress(), "");
}

TEST_F(ServerSession, ChangesThePasswordOnTheServerOnlyWhenEncrypted) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    AnsiString user = "clerk", password = "clerk-pw";
    ASSERT_TRUE(SESN->ConnectServer("diaryserver", user, password));
    AnswerNextModal([](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFChangeSlovo*>(form);
        if (!dialog) {
            form->SetModalResult(mrCancel);
            return;
        }
        dialog->eOldSlovo->SetText("clerk-pw");
        dialog->eNewSlovo->SetText("new-pw");
        dialog->eConfirmSlovo->SetText("new-pw");
        dialog->OkClick(dialog);
    });
    ASSERT_TRUE(SESN->ChangePassword()) << ::testing::PrintToString(Boxes.Shown);
    EXPECT_TRUE(Boxes.Has("Password was successfully changed"));

    // The old password is refused now, the new one taken.
    SESN->Disconnect();
    AnsiString old = "clerk-pw";
    EXPECT_FALSE(SESN->ConnectServer("diaryserver", user, old));
    AnsiString changed = "new-pw";
    EXPECT_TRUE(SESN->ConnectServer("diaryserver", user, changed));

    // A connection that is not encrypted: refused before any dialog shows.
    SESN->Disconnect();
    TVANTORSession* session = SESN->DSession;
    session->SetSessionType(stRemote);
    session->SetRemoteAddress("127.0.0.3");
    session->SetRemoteUser("clerk");
    session->SetRemotePassword("new-pw");
    session->SetRemoteEncryption(false);
    session->Open();
    ASSERT_TRUE(SESN->IsRemote());
    Boxes.Shown.clear();
    EXPECT_FALSE(SESN->ChangePassword());
    EXPECT_TRUE(Boxes.Has("the connection to the server is not encrypted"));
    EXPECT_EQ(PendingModalAnswers(), 0);
    session->Close();
    session->SetRemoteEncryption(true);
}

// The pictures of a server diary: fetched into the image cache unless the cached copy is new enough,
// sent back, refused for hostile names before any packet, and never left half fetched.
TEST_F(ServerSession, MovesPicturesBetweenTheServerAndTheCache) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    ASSERT_NO_FATAL_FAILURE(OpenServerDiary());
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    ASSERT_TRUE(TbOvu->Edit(true)) << LastJixError;

    const std::string onServer = serverFolder + "Srv/T7.jpg";
    const std::string picture(3 * 512 + 100, 'p');
    std::ofstream(onServer, std::ios::binary) << picture;
    AnsiString local;
    TbOvu->Imgd4->Clear();
    SESN->DownloadImage(TbOvu->Img, "T7.jpg", local);
    EXPECT_EQ(local, SESN->ImageCacheFolder() + "T7.jpg");
    EXPECT_EQ(ReadBytes(std::string(ToOSPath(local))), picture);

    // The instructor's picture as the image field names it: fetched through the session into the cache.
    const std::string portrait(2 * 512, 'b');
    std::ofstream(serverFolder + "Srv/7.jpg", std::ios::binary) << portrait;
    TbOvu->Img->SetAsString("jpg");
    const AnsiString shown = TbOvu->Img->GetFileName();
    EXPECT_EQ(shown, SESN->ImageCacheFolder() + "7.jpg");
    EXPECT_EQ(ReadBytes(std::string(ToOSPath(shown))), portrait);

    // The cached copy is newer than the record's stamp: the server's new picture is not fetched; a
    // stamp later than the copy fetches it.
    const std::string newer(700, 'n');
    std::ofstream(onServer, std::ios::binary) << newer;
    TbOvu->Imgd4->SetAsDateTime(GetFileD4(local) - 1.0);
    SESN->DownloadImage(TbOvu->Img, "T7.jpg", local);
    EXPECT_EQ(ReadBytes(std::string(ToOSPath(local))), picture);
    TbOvu->Imgd4->SetAsDateTime(GetFileD4(local) + 1.0);
    SESN->DownloadImage(TbOvu->Img, "T7.jpg", local);
    EXPECT_EQ(ReadBytes(std::string(ToOSPath(local))), newer);

    // An upload lands in the diary's folder on the server.
    const std::string sent(1024, 's');
    const std::string sentPath = home.Path() + "sent.jpg";
    std::ofstream(sentPath, std::ios::binary) << sent;
    SESN->UploadImage(sentPath.c_str(), "P1.jpg");
    EXPECT_EQ(ReadBytes(serverFolder + "Srv/P1.jpg"), sent);

    // Through a relay that counts requests: hostile names are refused before any packet leaves.
    test_support::TTftpRelay relay(tftpServer->Port, "127.0.0.3");
    SESN->FTPclient->Port = relay.Port;
    for (const char* name : {"..\\x.jpg", "a/b.jpg", "..", "C:x.jpg", "a\x01.jpg", "x|y.jpg", "", "up\\..\\x"}) {
        SCOPED_TRACE(name);
        Boxes.Shown.clear();
        AnsiString path = "left";
        SESN->DownloadImage(TbOvu->Img, name, path);
        EXPECT_EQ(path, "");
        EXPECT_TRUE(Boxes.Has("cannot be transferred"));
        SESN->UploadImage(sentPath.c_str(), name);
    }
    EXPECT_EQ(relay.Requests, 0);

    // The server goes silent after the first block: "Timeout" asks; No leaves the cache as it was, with
    // no part of the new file anywhere; Yes, with the server back, brings the whole file.
    const std::string third(4 * 512 + 1, 't');
    std::ofstream(onServer, std::ios::binary) << third;
    TbOvu->Imgd4->SetAsDateTime(GetFileD4(local) + 1.0);
    SesnConfig.TimeoutFTP = 300;
    SESN->FTPclient->ReceiveTimeout = 300;
    std::vector<AnsiString> questions;
    OnAskYN = [&](const AnsiString& text) {
        questions.push_back(text);
        return false;
    };
    relay.SilentAfterBlock = 1;
    SESN->DownloadImage(TbOvu->Img, "T7.jpg", local);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Timeout\nWould you like to wait until server respond? If you click No then the image "
                            "file will not be transferred to your computer.");
    EXPECT_EQ(ReadBytes(std::string(ToOSPath(local))), newer);
    EXPECT_FALSE(FileExists(local + ".part"));
    OnAskYN = [&](const AnsiString& text) {
        questions.push_back(text);
        relay.SilentAfterBlock = -1;
        relay.Silent = false;
        return true;
    };
    relay.Silent = false;
    relay.SilentAfterBlock = 1;
    SESN->DownloadImage(TbOvu->Img, "T7.jpg", local);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(ReadBytes(std::string(ToOSPath(local))), third);
    TbOvu->DataSet()->Cancel();
}

// The server killed while the diary is open: the next request finds the connection lost; the message,
// the LAN notice that this computer closed the diary, heard on the loopback broadcast address, and the
// program told to end (this test runs as a program of its own, which then ends cleanly).
class LostServer : public ServerSession {
protected:
    LostServer() { RealNetModules = true; }
};

TEST_F(LostServer, EndsTheProgramWithItsMessageAndTellsTheOtherComputers) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    ASSERT_NO_FATAL_FAILURE(OpenServerDiary());
    ASSERT_NE(LAN, nullptr);
    const std::string heard = home.Path() + "heard.txt";
    TPeer listener("listen " + std::to_string(LanPort) + " 30 " + Quoted(heard));
    ASSERT_TRUE(listener.Ready());

    dbServer->Kill();
    Boxes.Shown.clear();
    try {
        TStringList names;
        SESN->DSession->GetRemoteDatabaseNames(names);
    } catch (const std::exception&) {
        // The request itself fails too.
    }
    EXPECT_TRUE(Boxes.Has("The connection to server at 127.0.0.3 is lost.\nTerminating Application."))
        << ::testing::PrintToString(Boxes.Shown);
    EXPECT_TRUE(Application->Terminated());

    Inject(LanPort, {Notice(999, "END", "ALL", "", "$", "")});
    listener.Wait();
    const std::string all = ReadBytes(heard);
    EXPECT_NE(all.find("\t202|" + std::string(ThisHost) + "@ALL["), std::string::npos) << all;
}

} // namespace
} // namespace net_test
