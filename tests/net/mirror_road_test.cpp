// The mirror diary road as a new user takes it in the running program (main()'s installs), with the
// programs and the stand-in Switchboard in one network namespace: in the office, Network > Mirror Diary
// lists this computer, adds a second computer's account through the account dialog, and writes the
// "Mirror Diary n" folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dm_session.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/cc.h"
#include "net/connectmoel.h"
#include "net/swb_fake.h"
#include "net/wanup.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/inifiles.h"
#include "shell/dlg_opendb.h"
#include "support/net_namespace.h"
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kProgramTest = "MirrorRoadProgram.Runs";

std::string Page(TFConnectMOEL* w) {
    return "page " + std::to_string(w->CurrentPage());
}

// Network > Mirror Diary in the office: the group from the Switchboard, a second account added, this
// computer's number, the folders written.
void OfficeRun(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFConnectMOEL*>(form);
        road.Note("wizard: " + std::string(form->Caption()));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        road.Picture("net-mirror-road-start", w);
        w->Next1Click();
        road.Note(Page(w) + ": " + OneLine(w->LB->Items()->Text()));
        AnswerNextModal([&road](TCustomForm* f) {
            auto* dialog = dynamic_cast<TFConnectionIOMA*>(f);
            road.Note("account dialog: " + std::string(f->Caption()));
            if (!dialog) {
                f->SetModalResult(mrCancel);
                return;
            }
            dialog->eAccount->SetText("smith_01");
            dialog->eHost->SetText("switch+switch.test");
            dialog->ePass->SetText("lessons");
            dialog->eEnabled->SetSelected(true);
            road.Picture("net-mirror-road-account", dialog);
            dialog->OkClick();
        });
        w->AddClick();
        road.Note("accounts: " + OneLine(w->LB->Items()->Text()));
        road.Picture("net-mirror-road-accounts", w);
        w->Next1Click();
        road.Note(Page(w) + ": " + std::string(w->eMachineNum->Text()));
        road.Picture("net-mirror-road-number", w);
        w->Next1Click();
        road.Note(Page(w) + ": " + std::string(w->eConfigPath->Text()));
        road.Picture("net-mirror-road-directory", w);
        w->Next1Click();
        road.Note(Page(w) + ": " + OneLine(w->eCompleteText->Lines()->Text()));
        road.Picture("net-mirror-road-complete", w);
        w->BtnOK->Click();
    });
    road.Click("ConfigureMOEL1");
}

// The office's home: the installation and its Switchboard account.
void WriteHome(const std::string& home, const FakeSwitchboard& fake) {
    std::ofstream(home + "install.ini") << "[install]\r\nRole=School\r\nUserAccount=smith_00"
                                        << "\r\nSwitchboardHost=www.switch.test\r\nSwitchboardPort=" << fake.port
                                        << "\r\nSwitchboardCgiBin=Jix2\r\nSwitchboardHttpVer=1.0\r\n";
    std::ofstream(home + "network.ini") << "[sesn]\r\nBroadcastAddress=127.255.255.255\r\n[user]\r\nINOP=6928\r\n";
    TMemIniFile ioma(home + "ioma.ini");
    ioma.WriteString("IIOM", "Email", "smith_00@switch+switch.test");
    ioma.WriteString("IIOM", "Pass", EncodeJX("office"));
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

std::string RunHome(const std::string& scenario, const std::string& home) {
    setenv("TARVELIX_ROAD_HOME", home.c_str(), 1);
    test_support::TSecondProgram program(kProgramTest, scenario, home, 0, "");
    unsetenv("TARVELIX_ROAD_HOME");
    EXPECT_EQ(program.WaitOrKill(180000), 0) << scenario;
    return Joined(ReadLines(home + "road.txt"));
}

} // namespace

// The program itself, for one scenario: this test program started again with the home to run in.
TEST(MirrorRoadProgram, Runs) {
    const test_support::TChildSettings child;
    const bool office = child.Scenario && std::string(child.Scenario) == "office";
    TRoad road;
    RunRoadProgram(
        road,
        [&road, office] {
            SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
            InstallProgramModules();
            road.NewDiaryDialog(office ? "Smith" : "Spare");
            road.Box(mrOk);
        },
        [&road, office] {
            if (office) OfficeRun(road);
        });
}

TEST(MirrorRoad, TheOfficeWritesAFolderForEachComputer) {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    RUN_IN_NET_NAMESPACE(setup);
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    test_support::TTempFolder officeHome{"tarvelix-office"};

    WriteHome(officeHome.Path(), fake);
    const std::string office = RunHome("office", officeHome.Path());
    const std::string configuration = officeHome.Path() + "Mirror Diaries Configuration";
    for (const std::string& line : std::vector<std::string>{
             "wizard: Mirror Diary Settings", "page 1: Computer 1=smith_00@switch+switch.test Computer 2=",
             "account dialog: ", "accounts: Computer 1=smith_00@switch+switch.test Computer 2=smith_01@switch+switch.test",
             "page 2: Computer 1 (smith_00@switch+switch.test)", "page 3: " + configuration,
             "page 5: 2 configuration file(s) created Use these files to configure corresponding computers This "
             "computer is number 1 and it is already fully configured"})
        EXPECT_NE(office.find(line), std::string::npos) << line << "\n" << office;
    EXPECT_EQ(office.find("unanswered"), std::string::npos) << office;
    EXPECT_EQ(office.find("unexpected"), std::string::npos) << office;
    EXPECT_NE(fake.Log().find("smith_00@switch+switch.test;smith_01@switch+switch.test;"), std::string::npos)
        << fake.Log();
    // The second computer's folder: its configuration file and the office's diary.
    const std::string second = configuration + "/Mirror Diary 2/";
    const std::string mdc = ReadFile(second + "Configuration.mdc");
    EXPECT_NE(mdc.find("stamp=Mirror Diary Configuration File\r\nmachine=2\r\nimail=smith_01@switch+switch.test\r\n"),
              std::string::npos)
        << mdc;
    EXPECT_NE(mdc.find("db=Smith\r\n"), std::string::npos) << mdc;
    EXPECT_TRUE(std::filesystem::is_directory(second + "Data/Smith"));
    EXPECT_TRUE(std::filesystem::exists(configuration + "/Mirror Diary 1/Configuration.mdc"));
    EXPECT_FALSE(std::filesystem::exists(configuration + "/Mirror Diary 3"));
}
