// "Logon to Server" offscreen against the real database server: the fields from the session and the
// "host" setting, Find Server over the computers with all their addresses, Select, Connect, Open, and
// Cancel reopening the diary that was open before. Pictures of both pages are kept in the gallery.

#include <gtest/gtest.h>

#include "../face/picture.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_session.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "foundation/ini.h"
#include "net/openserver.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/testing.h"
#include "server_fixture.h"
#include "shell/dlg_parts.h"

namespace net_test {
namespace {

std::string Lines(TStrings* lines) {
    std::string text;
    for (Integer i = 0; i < lines->Count(); ++i) text += (i ? "|" : "") + std::string(lines->Strings(i));
    return text;
}

void ClickCentre(TControl* control) {
    SimulateClick(control, control->Width() / 2, control->Height() / 2);
}

void Picture(TControl* control, const std::string& name) {
    Application->ProcessMessages();
    picture::SaveGallery(*GrabControl(control), name);
}

test_support::TNetNamespace SearchNamespace() {
    test_support::TNetNamespace setup = ServerNamespace();
    setup.Hosts += "127.0.0.5 twin\n127.0.0.6 twin\n";
    return setup;
}

class OpenServer : public ServerSession {};

// Without a server: the fields, the "host" setting, Find Server and Select, Connect with nothing to
// connect to.
TEST_F(OpenServer, FindsServersAndSelectsOne) {
    RUN_IN_NET_NAMESPACE(SearchNamespace());
    Lif->wStr("FOpenServer", "host", "office");
    TFOpenServer dialog(Application, nullptr);
    dialog.ScanComputers = [](TStrings& computers, const std::function<void(const AnsiString&)>&) {
        computers.Clear();
        computers.Add("\\\\twin");
        computers.Add("\\\\nowhere");
        computers.Add("\\\\diaryserver");
    };
    dialog.Show();
    EXPECT_EQ(dialog.eHost->Text(), "office") << "the last server named";
    EXPECT_EQ(dialog.eIP->Text(), "");
    EXPECT_EQ(dialog.Head1->Caption(), "Logon to Server  -  Disconnected");
    EXPECT_TRUE(dialog.Panel1->Visible());
    EXPECT_FALSE(dialog.bOpen->Enabled());
    Picture(&dialog, "openserver-main");

    // Select before any search, then the search: every address of every computer that resolves.
    Boxes.Shown.clear();
    dialog.SelectClick(nullptr);
    EXPECT_TRUE(Boxes.Has("Server is not found"));
    dialog.FindServerClick(nullptr);
    EXPECT_EQ(dialog.Leafs1->PageNumber(), 1);
    EXPECT_EQ(Lines(dialog.SVRs->Items()), "twin=127.0.0.5|twin=127.0.0.6|diaryserver=127.0.0.3");
    EXPECT_TRUE(dialog.bSelect->Enabled());
    Picture(&dialog, "openserver-search");
    // Select pressed with no server chosen: the message, and the focus in the list to choose from.
    Boxes.Shown.clear();
    dialog.SVRs->SetItemIndex(-1);
    ClickCentre(dialog.bSelect);
    EXPECT_TRUE(Boxes.Has("Please select a server"));
    EXPECT_TRUE(dialog.SVRs->Focused());
    dialog.SVRs->SetItemIndex(1);
    dialog.SelectClick(nullptr);
    EXPECT_EQ(dialog.eHost->Text(), "twin");
    EXPECT_EQ(dialog.eIP->Text(), "127.0.0.6");
    EXPECT_EQ(dialog.Leafs1->PageNumber(), 0);

    // Connect with both server fields empty: the message, still disconnected.
    dialog.eHost->SetText("");
    dialog.eIP->SetText("");
    dialog.eUser->SetText("clerk");
    Boxes.Shown.clear();
    ClickCentre(dialog.bConnect);
    EXPECT_TRUE(Boxes.Has("Please specify server name or an IP address"));
    EXPECT_TRUE(dialog.eHost->Focused()) << "the focus goes to the server's name";
    EXPECT_EQ(dialog.Head1->Caption(), "Logon to Server  -  Disconnected");
    EXPECT_FALSE(dialog.bOpen->Enabled());

    // Closing keeps the server named last.
    dialog.eHost->SetText("diaryserver");
    dialog.Close();
    EXPECT_EQ(Lif->rStr("FOpenServer", "host", ""), "diaryserver");
}

// Connect lists the server's diaries; Open needs a choice among several and takes the only one; the
// diary opens in the main data module and the dialog ends with OK.
TEST_F(OpenServer, ConnectsListsTheDiariesAndOpensOne) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    ASSERT_TRUE(NewDiary("Ann"));
    bool opened = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFOpenServer*>(form);
        if (!dialog) {
            form->SetModalResult(mrCancel);
            return;
        }
        dialog->eHost->SetText("diaryserver");
        dialog->eUser->SetText("clerk");
        dialog->ePass->SetText("clerk-pw");
        dialog->ConnectClick(nullptr);
        EXPECT_FALSE(TDM_Base::IsDiaryOpen()) << "the open diary closes before the log-on";
        EXPECT_EQ(dialog->Head1->Caption(), "Logon to Server  -  Connected to server at 127.0.0.3");
        EXPECT_FALSE(dialog->Panel1->Visible());
        EXPECT_TRUE(dialog->bOpen->Enabled());
        EXPECT_EQ(Lines(dialog->DBs->Items()), "Srv") << "the common tables are no diary";
        Picture(dialog, "openserver-connected");
        // Two diaries and none chosen: the question; the only one is taken without.
        dialog->DBs->Items()->Add("Other");
        Boxes.Shown.clear();
        dialog->DBs->SetItemIndex(-1);
        ClickCentre(dialog->bOpen);
        EXPECT_TRUE(Boxes.Has("Please select diary"));
        EXPECT_TRUE(dialog->DBs->Focused()) << "the focus goes to the diaries";
        dialog->DBs->Items()->Delete(1);
        dialog->OpenClick(nullptr);
        opened = dialog->ModalResult() == mrOk;
        if (!opened) dialog->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(LogonToServer());
    EXPECT_TRUE(opened) << ::testing::PrintToString(Boxes.Shown);
    ASSERT_TRUE(TDM_Base::IsDiaryOpen());
    EXPECT_TRUE(SESN->IsRemote());
    EXPECT_EQ(SESN->GetDiaryName(), "Srv");
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    EXPECT_EQ(TbOvu->Name2->AsString(), "Baker");
    EXPECT_EQ(Lif->rStr("FOpenServer", "host", ""), "diaryserver");

    // Opened again while logged on: the session's fields and the server's diaries are shown.
    AnswerNextModal([](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFOpenServer*>(form);
        if (dialog) {
            EXPECT_EQ(dialog->eHost->Text(), "diaryserver");
            EXPECT_EQ(dialog->eIP->Text(), "127.0.0.3");
            EXPECT_EQ(dialog->eUser->Text(), "clerk");
            EXPECT_EQ(dialog->ePass->Text(), "clerk-pw");
            EXPECT_EQ(Lines(dialog->DBs->Items()), "Srv");
        }
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(LogonToServer());
    EXPECT_TRUE(TDM_Base::IsDiaryOpen()) << "cancelled: the server's diary is open again";
    EXPECT_EQ(SESN->GetDiaryName(), "Srv");
}

// A server on a port other than the settings' is given with its port; the port goes with the server's
// name to the next opening and to the next start. A port that is no port is said so.
TEST_F(OpenServer, AServerIsGivenWithItsPort) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    const AnsiString port = IntToStr(dbServer->MainPort);
    SesnConfig.PortRemote = 1; // nothing listens there
    SESN->ApplyNetSettings();
    bool opened = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFOpenServer*>(form);
        if (!dialog) return form->SetModalResult(mrCancel);
        dialog->eUser->SetText("clerk");
        dialog->ePass->SetText("clerk-pw");
        for (const char* wrong : {"diaryserver:http", "127.0.0.3:0", "127.0.0.3:65536", "diaryserver:"}) {
            Boxes.Shown.clear();
            dialog->eHost->SetText(wrong);
            dialog->ConnectClick(nullptr);
            EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{AnsiString("The port of the server \"") + wrong +
                                                            "\" is not a number from 1 to 65535"}));
            EXPECT_FALSE(dialog->bOpen->Enabled());
        }
        dialog->eHost->SetText("127.0.0.3:" + port);
        dialog->ConnectClick(nullptr);
        EXPECT_EQ(dialog->Head1->Caption(), "Logon to Server  -  Connected to server at 127.0.0.3")
            << ::testing::PrintToString(Boxes.Shown);
        EXPECT_EQ(Lines(dialog->DBs->Items()), "Srv");
        dialog->OpenClick(nullptr);
        opened = dialog->ModalResult() == mrOk;
        if (!opened) dialog->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(LogonToServer());
    EXPECT_TRUE(opened) << ::testing::PrintToString(Boxes.Shown);
    ASSERT_TRUE(TDM_Base::IsDiaryOpen());
    EXPECT_EQ(SESN->DSession->RemotePort(), Integer(dbServer->MainPort));
    EXPECT_EQ(SESN->ServerHost().substr(SESN->ServerHost().size() - port.size() - 1), ":" + port);
    EXPECT_EQ(SESN->ServerAddressToKeep(), "127.0.0.3:" + port);
    EXPECT_EQ(Lif->rStr("FOpenServer", "host", ""), "127.0.0.3:" + port);
}

// Cancel after a successful Connect reopens the local diary that was open before.
TEST_F(OpenServer, CancelAfterConnectReopensTheLocalDiary) {
    RUN_IN_NET_NAMESPACE(ServerNamespace());
    StartServers();
    ASSERT_TRUE(NewDiary("Ann"));
    AnswerNextModal([](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFOpenServer*>(form);
        if (dialog) {
            dialog->eHost->SetText("127.0.0.3");
            dialog->eUser->SetText("viewer");
            dialog->ePass->SetText("viewer-pw");
            dialog->ConnectClick(nullptr);
            EXPECT_TRUE(dialog->bOpen->Enabled());
        }
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(LogonToServer());
    ASSERT_TRUE(TDM_Base::IsDiaryOpen());
    EXPECT_FALSE(SESN->IsRemote());
    EXPECT_EQ(SESN->GetDiaryName(), "Ann");
}

} // namespace
} // namespace net_test
