// The network helpers: URL coding, HTTP packets, the dial-up and Internet connection checks, the
// hardware addresses over a test list of interfaces, and the computer list over a test mount table and
// the LAN answers of a Python peer.

#include <fstream>

#include "face/fcctrl_buttons.h"
#include "foundation/fn_folders.h"
#include "net_fixture.h"
#include "platform/udp/netif.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_options.h"

namespace net_test {
namespace {

// The program started, its message boxes recorded.
class Helpers : public data_test::TDataTest {
protected:
    void SetUp() override {
        data_test::TDataTest::SetUp();
        Inet.PacketSizeHTTP = 3000;
    }
    void TearDown() override {
        NetInterfaceSource = nullptr;
        ClearTestAnswers();
        data_test::TDataTest::TearDown();
    }
};

TEST_F(Helpers, UrlEncodingKeepsLettersAndDigitsOnly) {
    EXPECT_EQ(net::UrlEncode("a b-c"), "a+b%2Dc");
    EXPECT_EQ(net::UrlEncode("\r\n"), "%0D%0A");
    EXPECT_EQ(net::UrlEncode("Az09._*~\xE9"), "Az09%2E%5F%2A%7E%E9");
    EXPECT_EQ(net::UrlEncodeAll("a 1"), "%61%20%31");
}

TEST_F(Helpers, UrlDecodingStopsAtAPercentWithoutTwoHexDigits) {
    const struct {
        const char* Text;
        bool Ok;
        const char* Decoded;
    } cases[] = {
        {"a+b%2Dc%0d%0A", true, "a b-c\r\n"},
        {"ok%4", false, "ok"},
        {"ok%", false, "ok"},
        {"ok%zz and more", false, "ok"},
        {"ok%4g", false, "ok"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Boxes.Shown.clear();
        // Decoding appends to what the text held, and keeps what it decoded before a bad "%".
        AnsiString out = "pre:";
        EXPECT_EQ(net::UrlDecode(c.Text, out), c.Ok);
        EXPECT_EQ(out, AnsiString("pre:") + c.Decoded);
        EXPECT_EQ(Boxes.Shown, c.Ok ? std::vector<AnsiString>{} : std::vector<AnsiString>{"Error during URL decode"});
    }
}

TEST_F(Helpers, HttpPacketsCutTheTextIntoPieces) {
    const AnsiString text(6000, 'x');
    std::vector<char> buffer(3001, '#');
    EXPECT_TRUE(net::GetHttpPacket(buffer.data(), text, 0));
    EXPECT_EQ(std::string(buffer.data()).size(), 3000u);
    EXPECT_TRUE(net::GetHttpPacket(buffer.data(), text + "yz", 2));
    EXPECT_EQ(std::string(buffer.data()), "yz");
    buffer[0] = '#';
    EXPECT_FALSE(net::GetHttpPacket(buffer.data(), text, 2));
    EXPECT_EQ(buffer[0], '#') << "untouched";
    EXPECT_FALSE(net::GetHttpPacket(buffer.data(), "", 0));
}

// Interfaces as a computer with a network card, a loopback and, when dialled, a ppp link shows them.
void Interfaces(bool dialled, bool listable = true) {
    NetInterfaceSource = [dialled, listable](std::vector<TNetInterface>& list) {
        if (!listable) {
            errno = EACCES;
            return false;
        }
        list.push_back({"lo", true, true, false, "", "127.0.0.1", ""});
        list.push_back({"eth0", true, false, false, "00-11-22-33-44-55", "192.0.2.7", "192.0.2.255"});
        list.push_back({"eth1", false, false, false, "00-11-22-33-44-66", "", ""});
        list.push_back({"wlan0", true, false, false, "AA-BB-CC-DD-EE-FF", "", ""});
        list.push_back({"ppp0", dialled, false, true, "", "10.64.0.1", ""});
        return true;
    };
}

TEST_F(Helpers, HardwareAddressesOfThisComputersInterfacesThatAreUp) {
    Interfaces(false);
    ThisHost = "OFFICE1";
    TStringList list;
    EXPECT_TRUE(net::GetMacAddress("", list));
    EXPECT_EQ(std::string(list.Text()), "00-11-22-33-44-55\r\nAA-BB-CC-DD-EE-FF\r\n");
    AnsiString address;
    EXPECT_TRUE(net::GetMacAddress("\\\\OFFICE1", address));
    EXPECT_EQ(address, "00-11-22-33-44-55");
    // Another computer's addresses cannot be read from here.
    EXPECT_FALSE(net::GetMacAddress("OFFICE2", address));
    EXPECT_EQ(address, "Cannot find Network Interface Controller. Please check connections");
    Interfaces(false, false);
    EXPECT_FALSE(net::GetMacAddress("", address));
    EXPECT_EQ(address, AnsiString(std::strerror(EACCES)));
    // The broadcast goes to the network card's network only.
    Interfaces(true);
    std::vector<TNetInterface> list2;
    ListNetInterfaces(list2);
    EXPECT_EQ(DirectedBroadcasts(list2), (std::vector<AnsiString>{"192.0.2.255"}));
}

TEST_F(Helpers, TheDialUpStateAndTheInternetQuestion) {
    Interfaces(true);
    EXPECT_EQ(net::IsTelConnected(), 1);
    Interfaces(false);
    EXPECT_EQ(net::IsTelConnected(), 0);
    Interfaces(false, false);
    Boxes.Shown.clear();
    EXPECT_EQ(net::IsTelConnected(), -1);
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{std::strerror(EACCES)}));

    // With the check on and no dial-up link: Cancel fails and keeps the check, OK goes on, "Do not ask me
    // again" goes on and turns the check off.
    Interfaces(false);
    INOP = CheckTeleConnection;
    const struct {
        int Answer; // 0 Cancel, 1 OK, 2 OK with the box ticked
        bool Result;
        bool CheckAfter;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        INOP = CheckTeleConnection;
        AnswerNextModal([&c](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFNoConn*>(form);
            ASSERT_NE(dialog, nullptr);
            dialog->cbDoNotAsk->SetSelected(c.Answer == 2);
            form->SetModalResult(c.Answer == 0 ? mrCancel : mrOk);
        });
        EXPECT_EQ(net::WarnInternetConn(), c.Result);
        EXPECT_EQ(GetINOP(CheckTeleConnection), c.CheckAfter);
    }
    // A dial-up link that is up, or the check off, asks nothing.
    Interfaces(true);
    INOP = CheckTeleConnection;
    EXPECT_TRUE(net::WarnInternetConn());
    INOP = 0;
    Interfaces(false);
    EXPECT_TRUE(net::WarnInternetConn());
    EXPECT_EQ(PendingModalAnswers(), 0);
    INOP = 0;
}

class ComputerList : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        mounts = home.Path() + "mounts";
        std::ofstream(mounts) << "proc /proc proc rw 0 0\n"
                              << "//office2/Tarvelix-V4 /mnt/office2 cifs rw 0 0\n"
                              << "//office2/Photos /mnt/photos cifs rw 0 0\n"
                              << "nas:/export/data /mnt/nas nfs4 rw 0 0\n"
                              << "/dev/sda1 / ext4 rw 0 0\n";
        saved = MountTableFile;
        MountTableFile = mounts.c_str();
    }
    void TearDown() override {
        MountTableFile = saved;
        TNetTest::TearDown();
    }
    std::string mounts;
    AnsiString saved;
};

TEST_F(ComputerList, ListsThisComputerTheAnswersOfTheLanAndTheHostsOfMountedShares) {
    TPeer peer("answer " + std::to_string(Port) + " 127.255.255.255 OFFICE7 Sam 10");
    ASSERT_TRUE(peer.Ready());
    TNetComputers computers(nullptr);
    std::vector<std::string> events;
    computers.OnComputer = [&](TObject*, const AnsiString& s, bool&) { events.push_back("computer " + std::string(s)); };
    computers.OnPath = [&](TObject*, const AnsiString& s, bool&) { events.push_back("path " + std::string(s)); };
    // The list waits until the peer's answer has come and been worked.
    net::WaitProcessing = [](DWord) {
        PumpUntil([] { return LAN->AddressOf("OFFICE7") != ""; });
        LAN->DrainLanQueue();
    };
    computers.Scan();
    Inject(Port, {Notice(999, "END", "ALL", "", "$", "")});
    peer.Wait();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "computer \\\\OFFICE1", "path \\\\OFFICE1\\Tarvelix-V4", "computer \\\\OFFICE7",
                          "computer \\\\office2", "path \\\\office2\\Tarvelix-V4", "path \\\\office2\\Photos",
                          "computer \\\\nas", "path \\\\nas\\export\\data"}));
    ASSERT_EQ(computers.Computers.Count(), 4);
    ASSERT_NE(computers.Shares("\\\\office2"), nullptr);
    EXPECT_EQ(computers.Shares("\\\\office2")->Count(), 2);
    EXPECT_EQ(computers.Shares("\\\\OFFICE7"), nullptr) << "no share of it is mounted here";
    EXPECT_EQ(LAN->AddressOf("OFFICE7"), "127.0.0.1");
}

TEST_F(ComputerList, AFalseAnswerSkipsTheRestOfTheBatchAndErrorsAreReported) {
    TNetComputers computers(nullptr);
    computers.AnswerWait = 0;
    std::vector<std::string> events;
    computers.OnAll = [&](TObject*, const TNetResource& r, bool& go) {
        // The first share of office2 stops that computer's batch of shares.
        go = r.RemoteName != "\\\\office2\\Tarvelix-V4";
    };
    computers.OnPath = [&](TObject*, const AnsiString& s, bool&) { events.push_back(std::string(s)); };
    computers.OnError = [&](TObject*, const AnsiString& s) { events.push_back("error " + std::string(s)); };
    computers.Scan();
    EXPECT_EQ(events, (std::vector<std::string>{"\\\\OFFICE1\\Tarvelix-V4", "\\\\nas\\export\\data"}));
    // A share of a computer the walk has not listed is not recorded.
    TNetResource stray;
    stray.DisplayType = ResourceDisplayShare;
    stray.Type = ResourceTypeDisk;
    stray.RemoteName = "\\\\stranger\\Tarvelix-V4";
    EXPECT_TRUE(computers.AddResource(stray));
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(computers.Computers.IndexOf("\\\\stranger"), -1);
    // An unreadable mount table is reported, and the list still has this computer.
    MountTableFile = (home.Path() + "no-such-table").c_str();
    events.clear();
    computers.OnAll = nullptr;
    computers.Scan();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "error " + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(computers.Computers.Count(), 1);
}

} // namespace
} // namespace net_test
