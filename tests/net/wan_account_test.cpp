// The synchronisation module's Switchboard questions through the shell's network seam: the account test,
// the mailbox poll and whether the module is active, against the stand-in Switchboard in a network
// namespace where "www.switch.test" is 127.0.0.1.

#include <fstream>

#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "net/dm_wan.h"
#include "net/invitation.h"
#include "net/net_message.h"
#include "net/net_pochta.h"
#include "net/swb_fake.h"
#include "net_fixture.h"
#include "data/dm_common.h"
#include "face/fcctrl_buttons.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/net_seam.h"
#include "support/net_namespace.h"

namespace net_test {
namespace {

// Calls inside net_test find this function before the global one of the same name in swb_fake.h,
// because name lookup stops at the inner namespace.
test_support::TNetNamespace SwitchboardHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}

// Fixture for tests that change global state: the Installation, Switchboard and Inet settings and
// the account held by NetNeighbour. Settings are saved before a test touches them and restored
// afterwards, and messages meant for the user are collected in two lists instead of being shown.
class WanAccount : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        saved.Save();
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        // The hooks capture this fixture, so they must be cleared before it goes; TearDown does
        // that first.
        OnInform = [this](const AnsiString& text) { informed.push_back(text); };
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
    // Points the installation and POCHTA's own account at the stand-in.
    void UseFake(const FakeSwitchboard& fake) {
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(fake.port);
        AccountOnFake(NetNeighbour().Connection(), fake.port, "smith_01", "lessons");
    }

    TSavedSwitchboardSettings saved;
    std::vector<AnsiString> informed, warned;
};

// The account is tried with a separate connection object, while the module's own connection stays
// on smith_01. After each case the own address and password are compared again, which shows that
// neither a confirmed nor a failed trial leaks into the settings in use.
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
        // Starting from the own connection keeps its remaining settings; only the address and
        // password differ for the trial.
        tried.Assign(&net.Connection());
        // Calc_Imail turns "smith_02" into "smith_02@switch+switch.test". The empty account
        // instead gets the incomplete "smith_02@switch", which must fail as an invalid address.
        tried.Email = *k.account ? Cc::Calc_Imail(k.account) : AnsiString("smith_02@switch");
        tried.Pass = k.pass;
        EXPECT_EQ(net.TestSwitchboardAccount(tried), k.confirmed);
        // A confirmation must arrive as information and a failure as a warning: one message in the
        // expected list and none in the other.
        const std::vector<AnsiString>& shown = k.confirmed ? informed : warned;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE((k.confirmed ? warned : informed).empty());
        for (const char* part : k.parts) EXPECT_NE(shown[0].find(part), std::string::npos) << shown[0];
        // POCHTA keeps the installation's own account.
        EXPECT_EQ(net.Connection().Email, "smith_01@switch+switch.test");
        EXPECT_EQ(net.Connection().Pass, "lessons");
    }
}

// Counts the mailbox when empty and again after two messages, then checks the two conditions under
// which the poll must not go out at all.
TEST_F(WanAccount, TheMinuteClockCountsWaitingUpdates) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    UseFake(fake);
    TNetNeighbour& net = NetNeighbour();
    EXPECT_EQ(net.CheckImailWaits(), 0);

    // The school leaves two messages for the instructor.
    TwPochta school(nullptr);
    // The school gets its own client with a copy of the connection, so changing the address to
    // smith_00 leaves the instructor's polling account alone.
    school.Connection().Assign(&net.Connection());
    school.Connection().Email = Cc::Calc_Imail("smith_00");
    school.Connection().Pass = "office";
    TEmailBody message;
    message.Subject = "Tarvelix.NET Binary Data Update/L";
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(school.SWB_SEND_Imail(message, "", "smith_01", "", 5, 'L'));
    EXPECT_EQ(net.CheckImailWaits(), 2);

    // No question while a session runs, nor with the account disabled.
    fake.ClearLog();
    // Two messages are still waiting, so a result of 0 from here on cannot come from an empty
    // mailbox; the empty log at the end confirms that no request was made.
    WAN->SetSessionBusy(true);
    EXPECT_EQ(net.CheckImailWaits(), 0);
    // The busy mark is taken back first, so that the disabled account is the only reason left for
    // the second 0.
    WAN->SetSessionBusy(false);
    net.Connection().Enabled = false;
    EXPECT_EQ(net.CheckImailWaits(), 0);
    EXPECT_TRUE(fake.LogLines().empty());
}

// Tests re-entry: the receive handler runs in the middle of a question and from there starts a
// poll and a second question. Both must come back with 0 at once while the outer question still
// delivers its number; afterwards the window and the busy mark must be gone, also after a cancel
// or an error.
TEST_F(WanAccount, AQuestionWaitsInItsWindowAndAnotherOnTheSameClientIsRefused) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_01=lessons"});
    UseFake(fake);
    // The Switchboard answers byte by byte: the question for a temporary instructor number is still
    // being answered when its first bytes are in.
    fake.SetFault("trickle");
    TwPochta* client = WAN->POCHTA2;
    std::string window;
    bool busy = false;
    int polled = -1, asked = -1;
    client->OnBytesRecv = [&](TObject*, int) {
        // The handler runs again for later bytes. polled starts at -1 and becomes 0 after the
        // first poll, so the probes run once and later calls return here.
        if (polled >= 0) return;
        window = Progress && Progress->Form() ? std::string(Progress->Form()->Caption()) : "none";
        // The window and the busy mark are recorded here because both exist only while the
        // question runs; after it returns they are expected to be gone.
        if (Progress && Progress->Form()->BtnCancel->Visible()) window += ", Cancel";
        busy = WAN->SessionBusy();
        // The minute clock's mailbox poll, and a second question on the same client.
        polled = NetNeighbour().CheckImailWaits();
        asked = client->SWB_GetLicID("x");
    };
    EXPECT_EQ(DataNetNeighbour().SWB_GetDummy(5, "smith_01"), 6) << "the running question goes on";
    EXPECT_EQ(window, "Contacting Switchboard Server, Cancel");
    EXPECT_TRUE(busy);
    EXPECT_EQ(polled, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(StatusLinesWith("NET-021"), 1);
    EXPECT_EQ(StatusLinesWith("NET-120"), 1);
    EXPECT_EQ(StatusLinesWith("NET-110"), 0);
    const std::vector<std::string> requests = fake.LogLines();
    ASSERT_EQ(requests.size(), 1u) << "neither the poll nor the second question reached the Switchboard";
    EXPECT_NE(requests[0].find("Dummy.pl"), std::string::npos);
    EXPECT_EQ(Progress, nullptr);
    EXPECT_FALSE(WAN->SessionBusy());

    // Cancel in the waiting window ends the question; a refused one ("-ERR") closes the window too.
    const struct {
        const char* fault;
        bool cancel;
    } cases[] = {{"trickle", true}, {"err", false}};
    // Both cases return -1, so the client's Result is what tells a cancelled question from one the
    // Switchboard refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fake.SetFault(c.fault);
        client->OnBytesRecv = [&](TObject*, int) {
            // The handler may run again after the click, so it checks that the window still exists
            // before touching it.
            if (c.cancel && Progress) Progress->Form()->BtnCancel->Click();
        };
        EXPECT_EQ(DataNetNeighbour().SWB_GetDummy(5, "smith_01"), -1);
        EXPECT_EQ(client->Result(), c.cancel ? wsCancelled : wsSwbErr);
        EXPECT_EQ(Progress, nullptr);
        EXPECT_FALSE(WAN->SessionBusy());
    }
    // The handler refers to the loop variable c, which is gone here; it must be removed before the
    // client receives bytes again.
    client->OnBytesRecv = nullptr;
    // The next question runs as usual.
    fake.SetFault("");
    EXPECT_GT(DataNetNeighbour().SWB_GetDummy(5, "smith_01"), 0);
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
    // The last case of the table left the account disabled, which would make the checks below
    // false for the wrong reason.
    net.Connection().Enabled = true;
    const AnsiString outbox = NetPath_Outbox(TbLsn->GetDatabaseFolder());
    ForceDirectories(outbox);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next check looks for it.
    std::ofstream(ToOSPath(outbox + "note.txt")) << "x";
    EXPECT_FALSE(net.HasUnsentUpdates());
    std::ofstream(ToOSPath(outbox + "L00001.tvnu")) << "x";
    EXPECT_TRUE(net.HasUnsentUpdates());
    // L00001.tvnu is still in the Outbox, so the change to false comes from the mode alone.
    Switchboard.Mode = sm_None;
    EXPECT_FALSE(net.HasUnsentUpdates());
}

} // namespace
} // namespace net_test

namespace net_test {
namespace {

// Publishes the rates three times and compares the order of the sets in the log: first with empty
// extra tables, then with the default set refused, and last with one postcode present and no
// fault.
TEST_F(WanAccount, RatesArePublishedSetBySet) {
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_01=lessons"});
    // The numeric address needs no name lookup, so this test runs without a network namespace.
    Installation.SwitchboardHost = "127.0.0.1";
    Installation.SwitchboardPort = std::to_string(fake.port);
    // The sets' first commands in the order they went out.
    auto sets = [&fake] {
        std::string order;
        for (const std::string& line : fake.LogLines()) {
            // The searched text is 12 characters long, so at + 12 is the start of the first field.
            // For "fields": ["default_NEW" the text up to the next quote is default_NEW, which
            // ends in _NEW and is added to order; other commands and lines without fields are
            // passed over.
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
    // With a postcode the manual table is no longer empty. That makes the single request below
    // meaningful, as an upload that went on after the refusal would have sent this set too, as the
    // last run does.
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

// ---------------------------------------------------------------------------------------------- invitations

TEST(Invitation, ValidUntilItsExpiryMinuteForThisInstructorOnly) {
    // The format settings are global, so they are set here rather than taken from the machine or
    // an earlier test.
    FormatSettings() = TFormatSettings::EnglishGB();
    const TDateTime placed = EncodeDate(2025, 3, 12) + EncodeTime(9, 30, 0, 0);
    TStringList page;
    page.SetText(StringReplace(FormatInvitation(5, 7, placed, "Smith Driving", "smith_01@switch+switch.test", "pw1"),
                               "\n", "\r\n", rfReplaceAll));
    // Placed on 12 March 2025 at 09:30 and valid for two days, the invitation carries day 14, hour
    // 09 and minute 30 as separate fields, while DATE keeps the day of placing.
    EXPECT_EQ(std::string(page.Text()),
              "SCH_ID=5\r\nOVU_ID=7\r\nDATE=2025-03-12\r\nEXPIRE_Y=2025\r\nEXPIRE_M=03\r\nEXPIRE_D=14\r\n"
              "EXPIRE_H=09\r\nEXPIRE_N=30\r\nSCHOOL=Smith Driving\r\nOVU_IMAIL=smith_01@switch+switch.test\r\n"
              "IMAIL_PASS=pw1\r\n");
    // A TDateTime counts in days, so adding 2 means 48 hours and one second is 1/86400.
    const TDateTime expiry = placed + 2;
    const TDateTime second = 1.0 / 86400;
    // Edits a copy, so that page keeps its fields for the other cases.
    auto without = [&page](const char* key, const char* value) {
        TStringList copy;
        copy.Assign(&page);
        copy.SetValues(key, value);
        return copy.Text();
    };
    // The expiry is 14 March 09:30 and its whole minute still counts: 09:30:59 is valid and
    // 09:31:00 is expired. A missing, unreadable or impossible expiry field counts as expired,
    // never as unlimited, and an own number of 8 does not match OVU_ID=7.
    const struct {
        const char* name;
        AnsiString reply;
        AnsiString text;
        int own;
        TDateTime now;
        TInvitationCheck result;
    } cases[] = {
        {"placed", "", page.Text(), 7, placed, icValid},
        {"the expiry minute, its last second", "", page.Text(), 7, expiry + 59 * second, icValid},
        {"a minute later", "", page.Text(), 7, expiry + 60 * second, icExpired},
        {"another instructor", "", page.Text(), 8, placed, icOtherInstructor},
        {"none placed", "Code 0", "", 7, placed, icNotFound},
        {"no expiry minute", "", without("EXPIRE_N", ""), 7, placed, icExpired},
        {"an expiry day that is no number", "", without("EXPIRE_D", "1x"), 7, placed, icExpired},
        {"an impossible date", "", without("EXPIRE_M", "13"), 7, placed, icExpired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList lines;
        lines.SetText(c.text);
        EXPECT_EQ(CheckInvitation(c.reply, lines, c.own, c.now), c.result);
    }
}

// Plays both sides in one process by switching the global role and account: the school places an
// invitation for number 7, then the instructor fetches it. The steps build on each other, since
// the later fetches need the invitation left by the successful placing.
TEST_F(WanAccount, AnInvitationPlacedByTheSchoolSetsUpTheInstructorOnce) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    ASSERT_TRUE(NewDiary("Ann"));
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    UseFake(fake);
    // A reference, so each change below acts directly on the account the module uses.
    TConnectionIOMA& own = NetNeighbour().Connection();
    // The school office's side.
    Installation.Role = irSchool;
    Installation.OvuID = 5;
    Installation.SchoolName = "Smith Driving";
    own.Email = Cc::Calc_Imail("smith_00");
    own.Pass = "office";
    const AnsiString mail = Cc::Calc_Imail("smith_01");
    // Each failed step ends the action with its code: the school's own account, the instructor's new
    // password, the Switchboard refusing the invitation.
    const struct {
        const char* ownPass;
        const char* newPass;
        const char* fault;
        const char* code;
    } failures[] = {{"wrong", "lessons", "", "IPROF-72"}, {"office", "wrong", "", "IPROF-71"},
                    {"office", "lessons", "err Welcome", "IPROF-70"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.code);
        own.Pass = f.ownPass;
        fake.SetFault(f.fault);
        EXPECT_FALSE(SendInvitation(7, "Bob Baker", mail, f.newPass));
        // The codes differ, so lines left by earlier cases do not disturb the count of one.
        EXPECT_EQ(StatusLinesWith(AnsiString("Error: ") + f.code + ";"), 1);
    }
    fake.SetFault("");
    own.Pass = "office";
    // The shell reaches it through its network seam.
    ASSERT_TRUE(NetNeighbour().SendInvitation(7, "Bob Baker", mail, "lessons"));
    EXPECT_EQ(StatusLinesWith("A digital invitation has been successfully placed for Bob Baker, ID: 7"), 1);
    EXPECT_EQ(StatusLinesWith("The digital invitation will expire in 48 hours on "), 1);

    // The instructor's side: another number finds an invitation that is not its own and changes nothing.
    Installation.Role = irInstructor;
    Installation.UserAccount = "smith_01";
    own.Email = Cc::Calc_Imail("smith_01");
    own.Pass = "old";
    own.Enabled = false;
    Switchboard.Mode = sm_None;
    Switchboard.InboxStyle = 0;
    INOP = DefaultINOP;
    // The invitation is for 7, so 9 gets a warning; it must also stay in place, because the next
    // call still has to find it.
    EXPECT_FALSE(ReceiveInvitation(9));
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(std::string(own.Pass), "old");
    EXPECT_EQ(Switchboard.Mode, sm_None);

    ASSERT_TRUE(NetNeighbour().ReceiveInvitation(7));
    ASSERT_FALSE(informed.empty());
    // Position 0 means that the message begins with this text; what follows it is left open.
    EXPECT_EQ(informed.back().find("You have received an invitation to connect to the main diary of Smith Driving"),
              0u);
    EXPECT_EQ(std::string(own.Pass), "lessons");
    EXPECT_TRUE(own.Enabled);
    EXPECT_EQ(Switchboard.Mode, sm_SaveNetRecord);
    EXPECT_EQ(Switchboard.InboxStyle, 2);
    // The mask picks five flags: three must be set and the two RecProtection flags clear. Other
    // bits of INOP are not checked.
    EXPECT_EQ(INOP & (CompareRecVER | RecProtectionNoDelete | RecProtectionNoAlter | eProcessed | TransferPic),
              CompareRecVER | eProcessed | TransferPic);
    // Saved: the account file holds the new password.
    TConnectionIOMA stored;
    // Loading into a fresh object reads what was stored, independently of the connection in
    // memory.
    stored.Load();
    EXPECT_EQ(std::string(stored.Pass), "lessons");
    EXPECT_NE(fake.Log().find("THANKS_FOR_INVITE"), std::string::npos);

    // Acknowledged, it is gone: the next fetch finds none.
    warned.clear();
    EXPECT_FALSE(ReceiveInvitation(7));
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(std::string(warned[0]), "Invitation is not found. Please notify your driving school to send you one");
}

} // namespace
} // namespace net_test

