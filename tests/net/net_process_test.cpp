// Two and three computers on one diary: each another program with a home and a computer name of its own,
// all on the diary "Ann" of this program's data folder and on one refresh port with the loopback broadcast
// address. This program is OFFICE1.

#include "face/fcctrl_lists.h"
#include "net/swb_fake.h"
#include "net_computer.h"
#include "platform/vcl/extctrls.h"
#include "support/net_namespace.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

TEST(NetComputer, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as another computer of a network test";
    test_support::ExitWithScenario<TComputerChild>();
}

class Network : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        Amy = TbPup->AddPupil("Amy", "Pond");
    }
    // Another computer on the diary; "ready" once its diary is open.
    std::unique_ptr<TComputer> Start(const std::string& host, int database) {
        homes.push_back(std::make_unique<test_support::TTempFolder>("tarvelix-net-" + host));
        auto computer = std::make_unique<TComputer>(host, Port, database, homes.back()->Path(), std::string(PathDatabase));
        EXPECT_EQ(computer->Line(), "ready");
        return computer;
    }
    std::vector<std::unique_ptr<test_support::TTempFolder>> homes;
    AnsiString Amy;
};

TEST_F(Network, APostOnOneComputerRefreshesTheOthersTable) {
    auto b = Start("OFFICE2", 36);
    TServerTable* pupils = TbPup;
    const int before = pupils->DataSet()->RecordCount();
    // Not shown here: the table is marked for a refresh when it next shows.
    ASSERT_EQ(b->Ask("addpupil Zoe").substr(0, 3), "ok ");
    ASSERT_TRUE(PumpUntil([&] {
        LAN->DrainLanQueue();
        return (pupils->ViewFlags() & vfStale) != 0;
    }));
    EXPECT_EQ(pupils->DataSet()->RecordCount(), before);
    EXPECT_TRUE(pupils->RefreshIfStale());
    EXPECT_EQ(pupils->DataSet()->RecordCount(), before + 1);
    // Shown here: refreshed as the notice arrives.
    pupils->SetViewFlags(vfShown, true);
    ASSERT_EQ(b->Ask("addpupil Yan").substr(0, 3), "ok ");
    EXPECT_TRUE(PumpUntil([&] {
        LAN->DrainLanQueue();
        return pupils->DataSet()->RecordCount() == before + 2;
    }));
    // The other way round.
    TbPup->AddPupil("Xia", "Wu");
    EXPECT_TRUE(PumpUntil([&] { return b->Ask("pupils") == std::to_string(before + 3); }));
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(Network, ThreeComputersSeeEachOtherAndTalk) {
    auto b = Start("OFFICE2", 36);
    auto c = Start("OFFICE3", 37);
    const std::string user = std::string(TLAN::GetMessageUserName());
    // The messages window lists every computer once, however often it asks.
    ShowLocalNet("");
    TFLocalNet* window = FindLocalNet();
    ASSERT_NE(window, nullptr);
    window->RefreshListClick(nullptr);
    window->RefreshListClick(nullptr);
    const std::vector<std::string> expected = {"<OFFICE1>=" + user, "OFFICE2=" + user, "OFFICE3=" + user};
    auto lines = [&] {
        std::vector<std::string> list;
        for (int i = 0; i < window->LB->Items()->Count(); ++i) list.push_back(window->LB->Items()->Strings(i));
        return list;
    };
    EXPECT_TRUE(PumpUntil([&] {
        LAN->DrainLanQueue();
        return lines().size() >= 3;
    }));
    // Late answers to the second query change nothing.
    b->Ask("window");
    c->Ask("window");
    LAN->DrainLanQueue();
    std::vector<std::string> shown = lines();
    std::sort(shown.begin() + 1, shown.end());
    EXPECT_EQ(shown, expected);

    // A message to OFFICE2 opens its window only; one to all opens every window, the sender's too.
    window->LB->SetItemIndex(window->LB->Items()->IndexOf(AnsiString(("OFFICE2=" + user).c_str())));
    window->eSendMsg->SetText("Lunch at one?");
    window->bSendMessageClick(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return b->Ask("window") == user + " says: Lunch at one?"; }));
    EXPECT_EQ(c->Ask("window"), "none");
    EXPECT_EQ(b->Ask("send401 Yes please"), "ok");
    EXPECT_TRUE(PumpUntil([&] {
        LAN->DrainLanQueue();
        return window->M->Lines()->Count() == 2;
    }));
    EXPECT_EQ(JoinLines(window->M->Lines()), user + " says: Lunch at one?|" + user + " says: Yes please");
    EXPECT_TRUE(PumpUntil([&] { return c->Ask("window") == user + " says: Yes please"; }));
    EXPECT_TRUE(PumpUntil([&] { return b->Ask("window") == user + " says: Lunch at one?|" + user + " says: Yes please"; }));

    // Updates received on one computer clear the alarm mark of the others.
    EXPECT_EQ(c->Ask("send203"), "ok");
    EXPECT_TRUE(PumpUntil([&] { return b->Ask("alarm") == "SetAlarm 0"; }));
    EXPECT_TRUE(PumpUntil([&] {
        LAN->DrainLanQueue();
        return !Main->Grid->Calls.empty() && Main->Grid->Calls.back() == "SetAlarm 0";
    }));
    EXPECT_EQ(c->Ask("alarm"), "") << "not its own notice";
    EXPECT_EQ(b->Quit(), 0);
    EXPECT_EQ(c->Quit(), 0);
}

TEST_F(Network, ARecordHeldOnOneComputerIsRefusedOnTheOthersNamingIt) {
    auto b = Start("OFFICE2", 36);
    auto c = Start("OFFICE3", 37);
    ASSERT_TRUE(DataNetNeighbour().LockRecord(Amy, TbPup, true));
    const std::string refused = "no Record is locked by another user (computer: OFFICE1)";
    EXPECT_EQ(b->Ask("islocked " + std::string(Amy)), "yes Record is locked by another user (computer: OFFICE1)");
    EXPECT_EQ(b->Ask("edit " + std::string(Amy)), refused);
    EXPECT_EQ(c->Ask("lock " + std::string(Amy)), refused);
    // Released, the record is free for the others.
    ASSERT_TRUE(DataNetNeighbour().UnlockRecord(Amy));
    EXPECT_EQ(b->Ask("edit " + std::string(Amy)), "ok");

    // Two computers lock one record at one moment: one of them holds it.
    for (int round = 0; round < 3; ++round) {
        b->Send("lock " + std::string(Amy));
        c->Send("lock " + std::string(Amy));
        const std::string first = b->Line(), second = c->Line();
        EXPECT_EQ(int(first == "ok") + int(second == "ok"), 1) << first << " / " << second;
        (first == "ok" ? b : c)->Ask("unlock " + std::string(Amy));
    }
    EXPECT_EQ(b->Quit(), 0);
    EXPECT_EQ(c->Quit(), 0);
}

// A record a user is changing on one computer is refused on another, once and naming the computer that
// holds it, rather than after rounds of "Failed to lock record"; saved, the other computer changes it as it
// is now (not refused as changed by another user), and its change keeps the first one's.
TEST_F(Network, ARecordBeingChangedIsRefusedElsewhereNamingTheComputer) {
    auto b = Start("OFFICE2", 36);
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(false));
    TbPup->Name2->SetAsString("Pond-Williams");
    EXPECT_EQ(b->Ask("edit " + std::string(Amy)), "no Record is locked by another user (computer: OFFICE1)");
    ASSERT_TRUE(TbPup->Post(false));
    EXPECT_EQ(b->Ask("rename " + std::string(Amy) + " Amelia"), "ok Amelia Pond-Williams");
    // Given up, the change holds nothing either.
    ASSERT_TRUE(TbPup->Edit(false));
    TbPup->DataSet()->Cancel();
    EXPECT_EQ(b->Ask("islocked " + std::string(Amy)), "no");
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(Network, ALockExpiresAfterTheTimeOutAndIsPurged) {
    auto b = Start("OFFICE2", 36);
    ASSERT_EQ(b->Ask("clock 0"), "ok");
    ASSERT_EQ(b->Ask("lock " + std::string(Amy)), "ok");
    const TDateTime base = BaseMoment();
    SetClockUTC([base] { return base + 180 / 86400.0; });
    EXPECT_TRUE(DataNetNeighbour().IsRecordLocked(Amy));
    SetClockUTC([base] { return base + 181 / 86400.0; });
    EXPECT_FALSE(DataNetNeighbour().IsRecordLocked(Amy));
    EXPECT_TRUE(TbPup->LocateSID(Amy) && TbPup->Edit(true));
    TbPup->DataSet()->Cancel();
    // The next opening of the table on any computer deletes the expired row.
    WAN->CloseLockTable();
    ASSERT_TRUE(WAN->OpenLockTable());
    WAN->TbWan()->Refresh();
    EXPECT_TRUE(WAN->TbWan()->IsEmpty());
    SetClockUTC(nullptr);
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(Network, MaintenanceRunsOnOneComputerAtATime) {
    auto b = Start("OFFICE2", 36);
    ASSERT_EQ(b->Ask("begin"), "ok");
    DataNetNeighbour().OnRepairQuestion = [](const AnsiString&) { return AnsiString("#Repair"); };
    // The semaphore question is answered Cancel.
    Boxes.Shown.clear();
    Boxes.Answers = {false};
    EXPECT_FALSE(DataNetNeighbour().BeginExclusive(ekTableMissing, "Lessons"));
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0], "Failed to lock table 'wan'\rPlease wait a few seconds and then click OK to try again");
    EXPECT_EQ(Boxes.Shown[1], "The diary is already locked for maintenance. Please wait a few minutes or contact your "
                              "database administrator.");
    EXPECT_EQ(DataNetNeighbour().ExclusiveKind(), ekNone);
    // Once the other computer ends its maintenance, this one may begin.
    ASSERT_EQ(b->Ask("end"), "ok");
    EXPECT_TRUE(DataNetNeighbour().BeginExclusive(ekTableMissing, "Lessons"));
    DataNetNeighbour().EndExclusive();
    DataNetNeighbour().OnRepairQuestion = nullptr;
    EXPECT_EQ(b->Quit(), 0);
}

TEST_F(Network, TwoOfficesSendingAtOnceOneIsToldTheSwitchboardIsLocked) {
    test_support::TNetNamespace hosts;
    hosts.Hosts = "127.0.0.1 www.switch.test\n";
    RUN_IN_NET_NAMESPACE(hosts);
    FakeSwitchboard fake({"acme_0000=office"});
    // Both computers are the school's office; Amy goes to instructor 7 here, Ben later there.
    Installation.Role = irSchool;
    Installation.UserAccount = "acme_0000";
    Installation.SwitchboardHost = "www.switch.test";
    Installation.SwitchboardPort = std::to_string(fake.port).c_str();
    AccountOnFake(NetNeighbour().Connection(), fake.port, "acme_0000", "office");
    Switchboard.Mode = sm_SaveNetRecord;
    AddInstructorRow(7, "Bob", "Baker");
    ASSERT_TRUE(TbOvu->LocateOvuID(7) && TbOvu->Edit(true));
    TbOvu->OvuActive->SetAsBoolean(true);
    ASSERT_TRUE(TbOvu->Post(true));
    ASSERT_TRUE(TbPup->LocateSID(Amy) && TbPup->Edit(true));
    TbPup->AllocOVU->SetAsInteger(7);
    ASSERT_TRUE(TbPup->Post(true));
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    auto b = Start("OFFICE2", 36);
    ASSERT_EQ(b->Ask("switchboard " + std::to_string(fake.port) + " acme_0000 office"), "ok");
    const int files = CountUpdateFiles(NetPath_Outbox(TbLsn->GetDatabaseFolder()));
    ASSERT_GE(files, 1);

    // This office sends; the Switchboard holds its reply to the first message while the other office sends
    // too: that one is told once, asked nothing, and this one goes on.
    fake.SetFault("hold UpdSend");
    std::string other;
    TTimer watch(nullptr);
    watch.SetInterval(20);
    watch.SetOnTimer([&](TObject*) {
        if (!other.empty() || fake.Log().find("UpdSend") == std::string::npos) return;
        other = "asked";
        other = b->Ask("send");
        fake.SetFault("");
    });
    EXPECT_TRUE(WAN->SendOutbox());
    watch.SetEnabled(false);
    EXPECT_EQ(other, "not sent | Switchboard is Locked");
    EXPECT_EQ(WAN->SentCount(), files);
    // Then the other office sends what it changed since.
    ASSERT_EQ(b->Ask("allot " + std::string(ben) + " 7"), "ok");
    EXPECT_EQ(b->Ask("send").rfind("sent 1", 0), 0u);
    EXPECT_EQ(b->Quit(), 0);
}

} // namespace
} // namespace net_test
