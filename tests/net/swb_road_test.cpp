// The Switchboard road as a new user takes it in the running program (main()'s installs), with the program,
// the stand-in Switchboard and a local web host in one network namespace: an instructor of a school tests
// the Switchboard account, checks for free upgrades and leaves a changed diary sending its updates; the
// school's computer answers its start question and fetches them into its Inbox.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "foundation/cc.h"
#include "foundation/fn_paths.h"
#include "net/dm_wan.h"
#include "net/swb_fake.h"
#include "net/web_host.h"
#include "net_fixture.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/inifiles.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_status.h"
#include "support/net_namespace.h"
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

constexpr const char* kProgramTest = "SwitchboardRoadProgram.Runs";

// The lines of the status window, on one line.
std::string StatusText() {
    TStringList lines;
    WnStat_Get(lines);
    return OneLine(lines.Text());
}

void InstructorRun(TRoad& road) {
    // Network > Switchboard Account > Test: the confirmation box, then OK keeps the account.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFConnectionIOMA*>(form);
        road.Note("account dialog: " + std::string(dialog ? dialog->Caption() : "none"));
        if (!dialog) {
            form->SetModalResult(mrCancel);
            return;
        }
        road.Box(mrOk);
        dialog->BtnTest->Click();
        road.Picture("net-road-account", dialog);
        dialog->SetModalResult(mrOk);
    });
    road.Click("SetIOMA1");

    // Help > Check for free upgrades: the page from the local web host.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
        const std::string page = browser ? std::string(browser->DocumentSource()) : std::string("none");
        for (const char* part : {"Free Updates", "Your diary needs updating", "New version available on the website: 99.1"})
            if (page.find(part) != std::string::npos) road.Note(std::string("upgrade page: ") + part);
        road.Picture("net-road-free-updates", form);
        form->Close();
    });
    road.Click("Checkfornewupgrade1");

    // A change of the diary: its instructor active, a pupil of that instructor.
    ASSERT_TRUE(TbOvu->DataSet()->RecordCount() > 0);
    TbOvu->DataSet()->First();
    const int ovu = TbOvu->OvuID->AsInteger();
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->OvuActive->SetAsBoolean(true);
    ASSERT_TRUE(TbOvu->Post(true));
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    ASSERT_TRUE(TbPup->LocateSID(amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->AllocOVU->SetAsInteger(ovu);
    ASSERT_TRUE(TbPup->Post(true));
    road.Note("outbox: " + std::to_string(ListFolder(NetPath_Outbox(WAN->DiaryFolder()), "*.tvnu").size()));

    // Leaving the diary: Yes sends the updates.
    road.Box(mrYes);
    FMain->Close();
    road.Note("after leaving: " + StatusText());
    if (WinStat) road.Picture("net-road-sent", WinStat);
}

void SchoolRun(TRoad& road) {
    // The start question was answered Yes: wait for the receive to end.
    for (int i = 0; i < 3000 && StatusText().find("Saved:") == std::string::npos; ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    road.Note("after start: " + StatusText());
    road.Note("inbox: " + std::to_string(ListFolder(NetPath_Inbox(WAN->DiaryFolder()), "*.tvnu").size()));
    if (WinStat) road.Picture("net-road-received", WinStat);
}

// A home of the Switchboard road: the installation, its account and its network settings.
void WriteHome(const std::string& home, bool school, const FakeSwitchboard& fake, const web_host::WebHost& web) {
    std::ofstream(home + "install.ini") << "[install]\r\nRole=" << (school ? "School" : "Instructor")
                                        << "\r\nUserAccount=" << (school ? "smith_00" : "smith_01")
                                        << "\r\nSwitchboardHost=www.switch.test\r\nSwitchboardPort=" << fake.port
                                        << "\r\nWebHost=" << web.Host() << "\r\n";
    // Track diary changes; on start check updates, on exit send them; processed updates kept.
    std::ofstream(home + "network.ini") << "[sesn]\r\nBroadcastAddress=127.255.255.255\r\n"
                                        << "[Switchboard]\r\nMode=1\r\n[user]\r\nINOP="
                                        << ((6928 | 4 | 8) & ~256) << "\r\n";
    TMemIniFile ioma(home + "ioma.ini");
    ioma.WriteString("IIOM", "Email", school ? "smith_00@switch+switch.test" : "smith_01@switch+switch.test");
    ioma.WriteString("IIOM", "Pass", EncodeJX(school ? "office" : "lessons"));
    ioma.WriteInteger("IIOM", "Port", fake.port);
    ioma.WriteString("IIOM", "http_ver", "1.0");
    ioma.WriteString("IIOM", "cgi_bin", "Jix2");
    ioma.WriteBool("IIOM", "Enab", true);
    ioma.UpdateFile();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

} // namespace

// The program itself, for one scenario: this test program started again with the home to run in.
TEST(SwitchboardRoadProgram, Runs) {
    const test_support::TChildSettings child;
    const bool school = child.Scenario && std::string(child.Scenario) == "school";
    TRoad road;
    RunRoadProgram(
        road,
        [&road, school] {
            SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
            InstallProgramModules();
            road.NewDiaryDialog(school ? "Smith" : "Bob");
            road.Box(mrOk);
            // The school's start question: check for new diary updates.
            if (school) road.Box(mrYes);
        },
        [&road, school] {
            if (school)
                SchoolRun(road);
            else
                InstructorRun(road);
        });
}

TEST(SwitchboardRoad, AnInstructorsChangesReachTheSchool) {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    RUN_IN_NET_NAMESPACE(setup);
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    web_host::WebHost web;
    web.Offer("tvn_version=99.1\ntvn_upgrade=Setup<http://127.0.0.1/setup.bin>main\n");
    test_support::TTempFolder instructorHome{"tarvelix-instructor"};
    test_support::TTempFolder schoolHome{"tarvelix-school"};

    WriteHome(instructorHome.Path(), false, fake, web);
    {
        setenv("TARVELIX_ROAD_HOME", instructorHome.Path().c_str(), 1);
        test_support::TSecondProgram program(kProgramTest, "instructor", instructorHome.Path(), 0, "");
        unsetenv("TARVELIX_ROAD_HOME");
        EXPECT_EQ(program.WaitOrKill(120000), 0);
    }
    const std::string instructor = Joined(ReadLines(instructorHome.Path() + "road.txt"));
    EXPECT_NE(instructor.find("box: The Switchboard Server has confirmed smith_01@switch+switch.test account"),
              std::string::npos)
        << instructor;
    EXPECT_NE(instructor.find("upgrade page: Your diary needs updating"), std::string::npos) << instructor;
    EXPECT_NE(instructor.find("upgrade page: New version available on the website: 99.1"), std::string::npos)
        << instructor;
    EXPECT_NE(instructor.find("box: The diary has been altered"), std::string::npos) << instructor;
    const std::size_t outboxAt = instructor.find("outbox: ");
    ASSERT_NE(outboxAt, std::string::npos) << instructor;
    const int written = std::atoi(instructor.c_str() + outboxAt + 8);
    EXPECT_GE(written, 2);
    const std::string sent = "Sent to Switchboard " + std::to_string(written) + " of " + std::to_string(written);
    EXPECT_NE(instructor.find(sent), std::string::npos) << instructor;

    WriteHome(schoolHome.Path(), true, fake, web);
    {
        setenv("TARVELIX_ROAD_HOME", schoolHome.Path().c_str(), 1);
        test_support::TSecondProgram program(kProgramTest, "school", schoolHome.Path(), 0, "");
        unsetenv("TARVELIX_ROAD_HOME");
        EXPECT_EQ(program.WaitOrKill(120000), 0);
    }
    const std::string school = Joined(ReadLines(schoolHome.Path() + "road.txt"));
    EXPECT_NE(school.find("box: Would you like to check if you have new diary updates?"), std::string::npos)
        << school;
    EXPECT_NE(school.find("inbox: " + std::to_string(written)), std::string::npos) << school;
}

} // namespace net_test
