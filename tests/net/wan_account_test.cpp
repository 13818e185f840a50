// The synchronisation module's Switchboard questions through the shell's network seam: the account test,
// the mailbox poll and whether the module is active, against the stand-in Switchboard in a network
// namespace where "www.switch.test" is 127.0.0.1.

#include <fstream>

#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "net/dm_wan.h"
#include "net/net_message.h"
#include "net/net_pochta.h"
#include "net/swb_fake.h"
#include "net_fixture.h"
#include "data/dm_common.h"
#include "shell/dlg_status.h"
#include "shell/net_seam.h"
#include "support/net_namespace.h"

namespace net_test {
namespace {

test_support::TNetNamespace SwitchboardHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}

class WanAccount : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        savedInstallation = Installation;
        savedSwitchboard = Switchboard;
        savedInet = Inet;
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        OnInform = [this](const AnsiString& text) { informed.push_back(text); };
        OnWarning = [this](const AnsiString& text) {
            warned.push_back(text);
            return true;
        };
    }
    void TearDown() override {
        ClearMessageHooks();
        Installation = savedInstallation;
        Switchboard = savedSwitchboard;
        Inet = savedInet;
        TNetTest::TearDown();
    }
    // Points the installation and POCHTA's own account at the stand-in.
    void UseFake(const FakeSwitchboard& fake) {
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(fake.port);
        TConnectionIOMA& own = NetNeighbour().Connection();
        own.Email = Cc::Calc_Imail("smith_01");
        own.Pass = "lessons";
        own.Port = Word(fake.port);
        own.cgi_bin = "Jix2";
        own.http_ver = "1.0";
        own.Enabled = true;
    }

    TInstallSettings savedInstallation;
    TSwitchboard savedSwitchboard;
    TInet savedInet;
    std::vector<AnsiString> informed, warned;
};

TEST_F(WanAccount, TheAccountTestConfirmsOrExplainsAndKeepsTheOwnSettings) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_01=lessons", "smith_02=drive"});
    UseFake(fake);
    TNetNeighbour& net = NetNeighbour();
    const struct {
        const char* account;
        const char* pass;
        bool confirmed;
        std::vector<const char*> parts; // of the message shown
    } cases[] = {
        {"smith_02", "drive", true, {"The Switchboard Server has confirmed smith_02@switch+switch.test account"}},
        {"smith_02", "wrong", false,
         {"Switchboard Server unable to verify smith_02@switch+switch.test account.", "Invalid account or password"}},
        {"", "drive", false, {"unable to verify", "Invalid address"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.account);
        informed.clear();
        warned.clear();
        TConnectionIOMA tried;
        tried.Assign(&net.Connection());
        tried.Email = *k.account ? Cc::Calc_Imail(k.account) : AnsiString("smith_02@switch");
        tried.Pass = k.pass;
        EXPECT_EQ(net.TestSwitchboardAccount(tried), k.confirmed);
        const std::vector<AnsiString>& shown = k.confirmed ? informed : warned;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE((k.confirmed ? warned : informed).empty());
        for (const char* part : k.parts) EXPECT_NE(shown[0].find(part), std::string::npos) << shown[0];
        // POCHTA keeps the installation's own account.
        EXPECT_EQ(net.Connection().Email, "smith_01@switch+switch.test");
        EXPECT_EQ(net.Connection().Pass, "lessons");
    }
}

TEST_F(WanAccount, TheMinuteClockCountsWaitingUpdates) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    UseFake(fake);
    TNetNeighbour& net = NetNeighbour();
    EXPECT_EQ(net.CheckImailWaits(), 0);

    // The school leaves two messages for the instructor.
    TwPochta school(nullptr);
    school.Connection().Assign(&net.Connection());
    school.Connection().Email = Cc::Calc_Imail("smith_00");
    school.Connection().Pass = "office";
    TEmailBody message;
    message.Subject = "Tarvelix.NET Binary Data Update/L";
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(school.SWB_SEND_Imail(message, "", "smith_01", "", 5, 'L'));
    EXPECT_EQ(net.CheckImailWaits(), 2);

    // No question while a session runs, nor with the account disabled.
    fake.ClearLog();
    WAN->SetSessionBusy(true);
    EXPECT_EQ(net.CheckImailWaits(), 0);
    WAN->SetSessionBusy(false);
    net.Connection().Enabled = false;
    EXPECT_EQ(net.CheckImailWaits(), 0);
    EXPECT_TRUE(fake.LogLines().empty());
}

TEST_F(WanAccount, ActiveOnlyInTrackingModesWithAnEnabledAccount) {
    ASSERT_TRUE(NewDiary("Ann"));
    TNetNeighbour& net = NetNeighbour();
    const struct {
        Byte mode;
        bool enabled;
        bool active;
    } cases[] = {
        {sm_None, true, false},       {sm_SaveNetRecord, true, true}, {sm_AutoScan, true, true},
        {sm_LiveData, true, false},   {sm_AutoScan, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.mode));
        Switchboard.Mode = k.mode;
        net.Connection().Enabled = k.enabled;
        EXPECT_EQ(net.IsWanActive(), k.active);
    }

    // Unsent updates: only update files of the Outbox count.
    Switchboard.Mode = sm_SaveNetRecord;
    net.Connection().Enabled = true;
    const AnsiString outbox = NetPath_Outbox(TbLsn->GetDatabaseFolder());
    ForceDirectories(outbox);
    std::ofstream(ToOSPath(outbox + "note.txt")) << "x";
    EXPECT_FALSE(net.HasUnsentUpdates());
    std::ofstream(ToOSPath(outbox + "L00001.tvnu")) << "x";
    EXPECT_TRUE(net.HasUnsentUpdates());
    Switchboard.Mode = sm_None;
    EXPECT_FALSE(net.HasUnsentUpdates());
}

} // namespace
} // namespace net_test

namespace net_test {
namespace {

TEST_F(WanAccount, RatesArePublishedSetBySet) {
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_01=lessons"});
    Installation.SwitchboardHost = "127.0.0.1";
    Installation.SwitchboardPort = std::to_string(fake.port);
    // The sets' first commands in the order they went out.
    auto sets = [&fake] {
        std::string order;
        for (const std::string& line : fake.LogLines()) {
            const std::size_t at = line.find("\"fields\": [\"");
            if (at == std::string::npos) continue;
            const std::string command = line.substr(at + 12, line.find('"', at + 12) - at - 12);
            if (command.size() > 4 && command.compare(command.size() - 4, 4, "_NEW") == 0) order += command + " ";
        }
        return order;
    };
    EXPECT_TRUE(WAN->PublishDefaultRates());
    // The postcode and discount tables of a new diary are empty: they count as sent.
    EXPECT_EQ(sets(), "default_NEW ");
    EXPECT_NE(fake.Log().find("DEF_MANU="), std::string::npos);
    EXPECT_NE(fake.Log().find("DEF_AUTO="), std::string::npos);
    TStringList status;
    WnStat_Get(status);
    EXPECT_NE(status.Text().find("The list of discount_plus rates is empty"), std::string::npos);

    // When the default set is refused, nothing else goes.
    fake.ClearLog();
    RatesManu->AddPostcode("AB1", TSixRates{});
    fake.SetFault("err Rates:default_NEW");
    // A refused set is reported to the caller, so the rates window does not claim the upload went out.
    EXPECT_FALSE(WAN->PublishDefaultRates());
    EXPECT_EQ(fake.LogLines().size(), 1u);
    fake.SetFault("");
    fake.ClearLog();
    EXPECT_TRUE(WAN->PublishDefaultRates());
    EXPECT_EQ(sets(), "default_NEW manual_NEW ");
}

} // namespace
} // namespace net_test
