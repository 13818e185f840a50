// The new-version check against a local web host ("python3 -m http.server") serving download/info.txt.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "face/picture.h"
#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "net/dm_wan.h"
#include "net/swb_fake.h"
#include "net/web_host.h"
#include "net_fixture.h"
#include "platform/html/webbrowser.h"
#include "platform/vcl/testing.h"
#include "data/druid.h"
#include "shell/net_seam.h"
#include "shell/quiet_note.h"
#include "support/net_namespace.h"

namespace net_test {
namespace {

namespace fs = std::filesystem;

class WanUpgrade : public TNetTest {
protected:
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
        savedHost = Global.WebHost;
        savedGap = UpgradeGap;
        savedInet = Inet;
        Inet.InetWaitTime = 60000;
        Global.WebHost = web.Host();
        OnErrorMsg = [this](const AnsiString& text) { errors.push_back(text); };
    }
    void TearDown() override {
        ClearMessageHooks();
        Global.WebHost = savedHost;
        UpgradeGap = savedGap;
        Inet = savedInet;
        TNetTest::TearDown();
    }
    // Answers the next "Free Updates" page with the link (none: closes it), keeping its text and picture.
    void AnswerPage(const AnsiString& link, const std::string& picture) {
        shown.clear();
        AnswerNextModal([this, link, picture](TCustomForm* form) {
            auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
            ASSERT_NE(browser, nullptr);
            shown = browser->DocumentSource();
            if (!picture.empty()) picture::SaveGallery(*GrabControl(form), picture);
            if (link.empty()) {
                form->Close();
                return;
            }
            const TRect r = browser->LinkRect(link);
            ASSERT_FALSE(r.IsEmpty());
            SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        });
    }
    static void LastChecked(int daysAgo) { Lif->wDate("WAN", "lastUpgrade", Date() - daysAgo); }

    web_host::WebHost web;
    AnsiString savedHost;
    Byte savedGap = 0;
    TInet savedInet;
    AnsiString shown;
    std::vector<AnsiString> errors;
};

TEST_F(WanUpgrade, TheCheckRunsWhenDue) {
    const struct {
        Byte gap;
        int daysAgo;
        bool forced;
        bool due;
    } cases[] = {
        {ugNever, 400, false, false}, {ugNever, 0, true, true},    {ugFortnight, 14, false, false},
        {ugFortnight, 15, false, true}, {ugDay, 1, false, false}, {ugDay, 2, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.gap) + "/" + std::to_string(k.daysAgo));
        UpgradeGap = k.gap;
        LastChecked(k.daysAgo);
        EXPECT_EQ(WAN->IsUpgradeCheckDue(k.forced), k.due);
    }
}

TEST_F(WanUpgrade, AnOfferOtherThanTheInstalledVersionIsShownForDownload) {
    const AnsiString installed = TAppVerInfo(RunningProgramFile()).FileVersion;
    ASSERT_FALSE(installed.empty());
    UpgradeGap = ugDay;
    TNetNeighbour& net = NetNeighbour();

    // The installed version on offer at start: nothing shown, the day of the check kept.
    web.Offer("tvn_version=" + installed + "\ntvn_upgrade=Setup<http://127.0.0.1/setup.bin>main\n");
    LastChecked(5);
    EXPECT_EQ(net.CheckForUpgrade(0), 7);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(int(Lif->rDate("WAN", "lastUpgrade", 0)), int(Date()));

    // A page that names no version (a portal's, say) offers nothing.
    web.Offer("<html><body>Sign in to the network</body></html>\n");
    LastChecked(5);
    EXPECT_EQ(net.CheckForUpgrade(0), 7);
    EXPECT_TRUE(shown.empty());

    // The menu command shows the up-to-date page all the same.
    AnswerPage("", "net-upgrade-up-to-date");
    EXPECT_EQ(net.CheckForUpgrade(1), 7);
    EXPECT_NE(shown.find("Your diary is up to date"), std::string::npos);
    EXPECT_NE(shown.find("<b>Tarvelix 2010</b>"), std::string::npos) << "the product as the main window names it";
    EXPECT_NE(shown.find("Installed version: " + installed), std::string::npos);
    EXPECT_EQ(shown.find("#Download"), std::string::npos);

    // Any other version is the maker's current one, an older text too: the page offers the download, and
    // Cancel leaves the result 7 and starts nothing.
    for (const char* offered : {"0.9.9", "10.0"}) {
        SCOPED_TRACE(offered);
        web.Offer(AnsiString("tvn_version=") + offered + "\ntvn_upgrade=Setup<http://127.0.0.1/setup.bin>main\n");
        LastChecked(5);
        AnswerPage("#Abort", "");
        EXPECT_EQ(net.CheckForUpgrade(0), 7);
        EXPECT_NE(shown.find("Your diary needs updating"), std::string::npos);
        EXPECT_NE(shown.find(AnsiString("New version available on the website: ") + offered), std::string::npos);
        EXPECT_FALSE(FileExists(MeFname("Utils\\Downloader\\Downloader.ini")));
    }

    // Download writes the downloader's list and starts the downloader beside the program.
    const fs::path downloader = ToOSPath(MeFname("Utils\\Downloader\\Downloader.exe")).c_str();
    const fs::path started = downloader.parent_path() / "started";
    fs::create_directories(downloader.parent_path());
    std::ofstream(downloader) << "#!/bin/sh\ntouch '" << started.string() << "'\n";
    fs::permissions(downloader, fs::perms::owner_all);
    web.Offer("tvn_version=10.0\ntvn_upgrade=Setup<http://127.0.0.1/setup.bin>main\n"
              "additional=Help<http://127.0.0.1/help.zip>docs;plain\n");
    LastChecked(5);
    AnswerPage("#Download", "net-upgrade-free-updates");
    EXPECT_EQ(net.CheckForUpgrade(0), 6);
    EXPECT_NE(shown.find("Your diary needs updating"), std::string::npos);
    EXPECT_NE(shown.find("<b>Tarvelix 2010</b>"), std::string::npos);
    AnsiString list;
    ASSERT_TRUE(LoadFromFileExIfExists(MeFname("Utils\\Downloader\\Downloader.ini"), list));
    EXPECT_EQ(list, "Setup<http://127.0.0.1/setup.bin>main\r\nHelp<http://127.0.0.1/help.zip>docs\r\nplain<>\r\n");
    for (int i = 0; i < 200 && !fs::exists(started); ++i)
        usleep(25000);
    EXPECT_TRUE(fs::exists(started)) << "the downloader is started";
    EXPECT_TRUE(errors.empty()) << errors.front();

    // No version file: nothing shown, the next start tries again.
    fs::remove(web.dir / "download" / "info.txt");
    LastChecked(5);
    EXPECT_EQ(net.CheckForUpgrade(0), 7);
    EXPECT_EQ(int(Date()) - int(Lif->rDate("WAN", "lastUpgrade", 0)), 5);
}

// A computer without a network at start: the periodic check and the time server say in plain words what
// happened, in the status bar's note and never as an error; the log keeps the detail.
TEST_F(WanUpgrade, AComputerWithoutANetworkIsToldSoInPlainWords) {
    RUN_IN_NET_NAMESPACE(test_support::TNetNamespace{});
    std::vector<AnsiString> notes;
    OnQuietNote = [&notes](const AnsiString& text) { notes.push_back(text); };
    Global.WebHost = "updates.tarvelix.example";
    UpgradeGap = ugDay;
    LastChecked(5);
    EXPECT_EQ(NetNeighbour().CheckForUpgrade(0), 7);
    TDateTime utc = 0;
    ASSERT_NE(Druid, nullptr);
    EXPECT_FALSE(Druid->GetNetworkTime(utc, "pool.ntp.org", 123));
    OnQuietNote = nullptr;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "No connection to check for a new version");
    EXPECT_EQ(notes[1], "No connection to the time server pool.ntp.org: the computer's own clock is used");
    EXPECT_TRUE(errors.empty());
    AnsiString log;
    ASSERT_TRUE(LoadFromFileExIfExists(LogPath() + "network.log", log));
    EXPECT_NE(log.find("No connection to check for a new version (Socket Error"), AnsiString::npos) << log;
    EXPECT_NE(log.find("[Error: DR-200]"), AnsiString::npos) << log;
}

} // namespace
} // namespace net_test
