// Sending the Outbox through the stand-in Switchboard and receiving it into another account's Inbox: the
// access lists route each update by the installation's role and refuse bounced ones.

#include <initializer_list>
#include <filesystem>

#include "data/dm_tabfun.h"
#include "foundation/cc.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "net/dm_wan.h"
#include "net/swb_fake.h"
#include "net/wan_sent.h"
#include "net_fixture.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"
#include "shell/net_seam.h"
#include "support/net_namespace.h"

namespace net_test {
namespace {

test_support::TNetNamespace SwitchboardHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}

class WanExchange : public TNetTest {
protected:
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
        saved.Save();
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        OnWarning = [this](const AnsiString& text) {
            warned.push_back(text);
            return true;
        };
    }
    void TearDown() override {
        ClearMessageHooks();
        saved.Restore();
        TNetTest::TearDown();
    }
    void UseAccount(const FakeSwitchboard& fake, const AnsiString& account, const AnsiString& pass) {
        AccountOnFake(NetNeighbour().Connection(), fake.port, account, pass);
    }
    // A school's instructor, smith_01, with a new diary whose updates go to the school's account and to
    // its own on the fake.
    void StartInstructorDiary(const FakeSwitchboard& fake) {
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(fake.port);
        Installation.Role = irInstructor;
        Installation.UserAccount = "smith_01";
        ASSERT_TRUE(NewDiary("Ann"));
        UseAccount(fake, "smith_01", "lessons");
    }
    // The instructor's diary with updates written for instructor 7 and the pupils, kept in the Outbox
    // (mode 0 again afterwards); sent updates are deleted or placed in OutboxProcessed.
    void WriteUpdates(const FakeSwitchboard& fake, std::initializer_list<const char*> pupils, bool deleteProcessed) {
        StartInstructorDiary(fake);
        if (HasFatalFailure()) return;
        Switchboard.Mode = sm_SaveNetRecord;
        SetINOP(eProcessed, deleteProcessed);
        AddInstructorWithPupils(pupils);
        Switchboard.Mode = sm_None;
    }
    // Instructor 7, Bob, with a pupil of each name allocated to him: an update file for each row.
    void AddInstructorWithPupils(std::initializer_list<const char*> names) {
        ASSERT_TRUE(TbOvu->AppendNew(true)) << LastJixError;
        TbOvu->OvuID->SetAsInteger(7);
        TbOvu->Name1->SetAsString("Bob");
        TbOvu->OvuActive->SetAsBoolean(true);
        ASSERT_TRUE(TbOvu->Post(true)) << LastJixError;
        for (const char* name : names) {
            const AnsiString key = TbPup->AddPupil(name, "Pond");
            ASSERT_TRUE(TbPup->LocateSID(key));
            ASSERT_TRUE(TbPup->Edit(true));
            TbPup->AllocOVU->SetAsInteger(7);
            ASSERT_TRUE(TbPup->Post(true));
        }
    }
    // The status window's lines.
    static std::string Status() {
        TStringList lines;
        WnStat_Get(lines);
        return lines.Text();
    }

    TSavedSwitchboardSettings saved;
    std::vector<AnsiString> warned;
};

TEST_F(WanExchange, AnInstructorsUpdatesReachTheSchoolAndBounceAtHome) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    StartInstructorDiary(fake);
    if (HasFatalFailure()) return;
    const AnsiString folder = WAN->DiaryFolder();
    Switchboard.Mode = sm_SaveNetRecord;
    SetINOP(eProcessed, false); // "Place updates in processed box"
    AddInstructorWithPupils({"Amy", "Ben"});
    if (HasFatalFailure()) return;
    Switchboard.Mode = sm_None;
    const int written = CountUpdateFiles(NetPath_Outbox(folder));
    ASSERT_GE(written, 3);
    ASSERT_TRUE(NetNeighbour().IsWanActive() == false); // mode 0 now; sending does not ask it

    // An update whose instructor is not in the diary has nowhere to go: it is removed from the Outbox.
    AnsiString text;
    const AnsiString stray = NetPath_Outbox(folder) + "zz_stray.tvnu";
    {
        std::filesystem::path first;
        for (const auto& e : std::filesystem::directory_iterator(ToOSPath(NetPath_Outbox(folder)).c_str()))
            first = e.path();
        std::ifstream in(first, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string t = s.str();
        // The owner number is the fourth field of the net header.
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i) at = t.find('\t', at) + 1;
        t.replace(at, t.find('\t', at) - at, "99");
        std::ofstream(ToOSPath(stray), std::ios::binary) << t;
    }

    EXPECT_TRUE(WAN->SendOutbox());
    EXPECT_EQ(WAN->SentCount(), written);
    EXPECT_NE(Status().find("Sent to Switchboard " + std::to_string(written) + " of " + std::to_string(written + 1)),
              std::string::npos)
        << Status();
    EXPECT_NE(Status().find("[Error: ACL-310] Cannot locate instructor No. 99. Update is removed"), std::string::npos)
        << Status();
    EXPECT_FALSE(FileExists(stray));
    EXPECT_NE(Status().find("Errors 1\r\n"), std::string::npos) << "the refused update counts once" << Status();
    EXPECT_NE(Status().find("The data update has been delivered to smith_00@switch+switch.test"), std::string::npos);
    EXPECT_EQ(CountUpdateFiles(NetPath_Outbox(folder)), 0);
    EXPECT_EQ(CountUpdateFiles(NetPath_Outbox_Processed(folder)), written);
    EXPECT_EQ(CountUpdateFiles(NetPath_Outbox_Pending(folder)), 0);
    EXPECT_EQ(NetNeighbour().CheckImailWaits(), written); // the own copies

    // The school's computer (here the same diary with the school's account) fetches them into its Inbox.
    UseAccount(fake, "smith_00", "office");
    EXPECT_TRUE(WAN->ReceiveUpdates());
    EXPECT_EQ(WAN->ReceivedCount(), written);
    EXPECT_EQ(WAN->SavedCount(), written);
    EXPECT_EQ(CountUpdateFiles(NetPath_Inbox(folder)), written);
    EXPECT_EQ(NetNeighbour().CheckImailWaits(), 0);

    // At home the own copies come back from the installation's own address, in another letter case too:
    // refused as bounced and deleted.
    UseAccount(fake, "smith_01", "lessons");
    NetNeighbour().Connection().Email = UpperCase(NetNeighbour().Connection().Email);
    EXPECT_TRUE(WAN->ReceiveUpdates());
    EXPECT_EQ(WAN->RejectedCount(), written);
    EXPECT_EQ(WAN->SavedCount(), 0);
    EXPECT_NE(Status().find("ACL-403"), std::string::npos);
    EXPECT_EQ(CountUpdateFiles(NetPath_Inbox(folder)), written);
    EXPECT_EQ(NetNeighbour().CheckImailWaits(), 0);

    // Nothing waiting: "No updates".
    EXPECT_TRUE(WAN->ReceiveUpdates());
    EXPECT_NE(Status().find("No updates"), std::string::npos);
    // A disabled account sends nothing and says why.
    NetNeighbour().Connection().Enabled = false;
    warned.clear();
    EXPECT_FALSE(WAN->SendOutbox());
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("Switchboard account is disabled"), std::string::npos);
}


TEST_F(WanExchange, DeletedSentUpdatesLeaveNothingBehindAndHeldOnesNeverGoAgain) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    StartInstructorDiary(fake);
    if (HasFatalFailure()) return;
    const AnsiString folder = WAN->DiaryFolder();
    const AnsiString outbox = NetPath_Outbox(folder);
    Switchboard.Mode = sm_SaveNetRecord;
    SetINOP(eProcessed, true); // "Delete processed updates"
    AddInstructorWithPupils({"Amy", "Ben", "Cat"});
    if (HasFatalFailure()) return;
    Switchboard.Mode = sm_None;
    const int written = CountUpdateFiles(outbox);
    ASSERT_GE(written, 4);
    // A sent update a session cut short left in the holding folder: a copy of a real one, sendable if it
    // were read.
    const std::filesystem::path held = std::filesystem::path(ToOSPath(outbox)) / TSentFiles::HoldingFolder;
    std::filesystem::create_directories(held);
    for (const auto& e : std::filesystem::directory_iterator(ToOSPath(outbox).c_str()))
        if (e.path().extension() == ".tvnu") {
            std::filesystem::copy_file(e.path(), held / "zz_held.tvnu");
            break;
        }

    EXPECT_TRUE(WAN->SendOutbox());
    EXPECT_EQ(WAN->SentCount(), written);
    EXPECT_NE(Status().find("Sent to Switchboard " + std::to_string(written) + " of " + std::to_string(written)),
              std::string::npos)
        << Status();
    EXPECT_EQ(CountUpdateFiles(outbox), 0);
    EXPECT_EQ(CountUpdateFiles(NetPath_Outbox_Processed(folder)), 0);
    EXPECT_TRUE(std::filesystem::is_empty(held));
    EXPECT_EQ(NetNeighbour().CheckImailWaits(), written); // the own copies, the held one not among them
}

// Every error of a send counts in its "Errors" total, a move to OutboxProcessed that fails among them;
// the file that could not move stays for the next send. The main window's strip steps through the files
// sent.
TEST_F(WanExchange, EveryErrorOfASendCountsAndTheStripStepsThroughTheFiles) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    WriteUpdates(fake, {"Amy"}, false);
    if (HasFatalFailure()) return;
    const AnsiString folder = WAN->DiaryFolder();
    TStringList files;
    ScanFilePathes(files, NetPath_Outbox(folder), ".tvnu");
    files.Sort();
    const int written = files.Count();
    ASSERT_GE(written, 2);
    // A folder holds the first file's name in OutboxProcessed: that file cannot be moved there.
    ASSERT_TRUE(ForceDirectories(NetPath_Outbox_Processed(folder) + ExtractFileName(files[0])));
    std::vector<std::string> steps;
    OnLiveDataStep = [&steps](const AnsiString& text, int maximum) {
        steps.push_back(std::string(text) + "/" + std::to_string(maximum));
    };
    EXPECT_TRUE(WAN->SendOutbox());
    OnLiveDataStep = nullptr;
    EXPECT_EQ(WAN->SentCount(), written);
    EXPECT_NE(Status().find("WAN-090"), std::string::npos) << Status();
    EXPECT_NE(Status().find("Errors 1\r\n"), std::string::npos) << Status();
    EXPECT_EQ(WAN->ErrorCount(), 1);
    EXPECT_EQ(CountUpdateFiles(NetPath_Outbox(folder)), 1) << "the file that could not move stays";
    std::vector<std::string> expected;
    for (int i = 1; i <= written; ++i)
        expected.push_back("Sending " + std::to_string(i) + " of " + std::to_string(written) + "/" +
                           std::to_string(written));
    EXPECT_EQ(steps, expected);
}

} // namespace
} // namespace net_test
