// The mirror diary road as a new user takes it in the running program (main()'s installs), with the
// programs and the stand-in Switchboard in one network namespace: in the office, Network > Mirror Diary
// lists this computer, adds a second computer's account through the account dialog, and writes the
// "Mirror Diary n" folders; in a second home, Network > Mirror Diary takes one of those folders, opens
// its diary, runs the synchronisation window and restarts the program; started again, it sends a change
// through the Switchboard and the office receives it. A folder whose diary will not open stops with the
// reason, and the program goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/cc.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "net/connectmoel.h"
#include "net/dm_wan.h"
#include "net/net_pochta.h"
#include "net/swb_fake.h"
#include "net/swb_road.h"
#include "net/wanup.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/testing.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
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
            // With no data transmission mode yet, OK offers mode 1: the wizard sets the mode itself.
            if (Switchboard.Mode == sm_None)
                AnswerNextModal([](TCustomForm* page) { page->SetModalResult(mrCancel); });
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

// A computer that is to mirror the office: a fresh home that knows only where the Switchboard is.
void WriteMirrorHome(const std::string& home, const FakeSwitchboard& fake) {
    std::ofstream(home + "install.ini") << "[install]\r\nSwitchboardHost=www.switch.test\r\nSwitchboardPort="
                                        << fake.port << "\r\n";
    std::ofstream(home + "network.ini") << "[sesn]\r\nBroadcastAddress=127.255.255.255\r\n";
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string RunHome(const std::string& scenario, const std::string& home, const std::string& folder = "") {
    setenv("TARVELIX_ROAD_HOME", home.c_str(), 1);
    test_support::TSecondProgram program(kProgramTest, scenario, home, 0, folder);
    unsetenv("TARVELIX_ROAD_HOME");
    EXPECT_EQ(program.WaitOrKill(180000), 0) << scenario;
    return Joined(ReadLines(home + "road.txt"));
}

// The installation's Switchboard account as the synchronisation module holds it.
void NoteAccount(TRoad& road) {
    if (!WAN || !WAN->POCHTA) return;
    const TConnectionIOMA& account = WAN->POCHTA->Connection();
    road.Note("account: " + std::string(account.Email) + (account.Enabled ? " enabled" : " disabled"));
}

// Every modal form of the mirror computer's road, answered as the user would; each is noted by its class
// and caption first, so that a form nobody expected names itself.
void AnswerMirrorForms(TRoad& road, const AnsiString& folder) {
    AnswerNextModal([&road, folder](TCustomForm* form) {
        AnswerMirrorForms(road, folder);
        road.Note("form " + std::string(form->ClassName()) + ": " + std::string(form->Caption()));
        if (auto* w = dynamic_cast<TFConnectMOEL*>(form)) {
            w->opUseConfig->Click();
            road.Picture("net-mirror-road-use-file", w);
            // The open dialog: the folder's configuration file, clicked in the dialog's list.
            AnswerNextShownDialog([&road, folder](TCommonDialog* dialog) {
                auto* open = dynamic_cast<TOpenDialog*>(dialog);
                road.Note("open dialog: " + std::string(open ? open->Filter() : AnsiString("none")));
                return open && SelectInFileDialog(AddSlash(folder) + "Configuration.mdc");
            });
            w->Next1Click();
            if (w->ModalResult() == mrNone) {
                // The configuration stopped: the wizard keeps its first page and the user leaves it.
                road.Note("wizard stays on " + Page(w));
                road.Picture("net-mirror-road-apply-failed", w);
                w->BtnOK->Click();
            }
            road.Note("wizard closes: " + std::to_string(int(w->ModalResult())));
            return;
        }
        if (auto* box = dynamic_cast<TFMsg*>(form)) {
            const std::string text = OneLine(box->fcParagraph1->Lines()->Text());
            road.Note("box: " + text);
            road.Picture(text.find("This computer is configured") == 0 ? "net-mirror-road-configured" : "net-mirror-road-box",
                         box);
            // Questions are answered No: the road exchanges updates itself, where it means to.
            form->SetModalResult(text.find("Would you like") != std::string::npos ? mrNo : mrOk);
            return;
        }
        if (auto* w = dynamic_cast<TFWanup*>(form)) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            while ((w->PendingAction() != 0 || w->Busy()) && std::chrono::steady_clock::now() < deadline) {
                Application->ProcessMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            road.Note("window page " + std::to_string(w->CurrentPage()) + ": " + net_test::StatusText());
            road.Note("diary open: " + std::string(DmNeighbour().IsDiaryOpen() ? SESN->GetDiaryName() : "none"));
            NoteAccount(road);
            road.Picture(w->CurrentPage() == 3 ? "net-mirror-road-outbox" : "net-mirror-road-inbox", w);
            if (w->ModalResult() == mrNone) w->SetModalResult(mrCancel);
            return;
        }
        road.Note("unexpected form");
        road.Picture("net-mirror-road-unexpected", form);
        form->SetModalResult(mrCancel);
    });
}

// Network > Mirror Diary on a computer that is to mirror the office: its folder, the diary it carries,
// the exchange, the restart.
void MirrorRun(TRoad& road, const AnsiString& folder) {
    net_test::WaitForFirstTick(road);
    const std::string home = std::getenv("TARVELIX_ROAD_HOME");
    // The program's launcher is not run here: the restart is noted for the test.
    OnRestartProgram = [home] { std::ofstream(home + "restarted") << "yes"; };
    AnswerMirrorForms(road, folder);
    if (auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("ConfigureMOEL1")))
        item->Click();
    else
        road.Note("no menu item ConfigureMOEL1");
    ClearTestAnswers();
    road.Note(std::string("restart: ") + (RestartRequested ? "yes" : "no"));
    road.Note(std::string("diary: ") + (DmNeighbour().IsDiaryOpen() ? std::string(SESN->GetDiaryName()) : "none"));
    if (!RestartRequested) NoteAccount(road);
    road.Note("mode " + std::to_string(Switchboard.Mode) + ", INOP " + std::to_string(INOP));
}

// The mirror computer after its restart: a pupil added in its diary goes out through Network > Send.
void MirrorSendRun(TRoad& road) {
    AnswerMirrorForms(road, "");
    net_test::WaitForFirstTick(road);
    road.Note("diary: " + std::string(DmNeighbour().IsDiaryOpen() ? SESN->GetDiaryName() : "none"));
    // A pupil of the diary's instructor 1: a row nobody's travels nowhere.
    const AnsiString key = TbPup->AddPupil("Mira", "Mirror");
    if (!TbPup->LocateSID(key) || !TbPup->Edit(true)) road.Note("pupil not stored");
    TbPup->AllocOVU->SetAsInteger(1);
    if (!TbPup->Post(true)) road.Note("pupil not allocated: " + std::string(LastJixError));
    road.Note("pupil key: " + std::string(key));
    if (auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("SendUpdates1"))) item->Click();
    // The answers stay queued: the close may ask as well.
}

// The office receives what the mirror computer sent: Network > Receive, then the pupil is looked for.
void OfficeReceiveRun(TRoad& road, const AnsiString& key) {
    AnswerMirrorForms(road, "");
    net_test::WaitForFirstTick(road);
    if (auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("ReceiveUpdates1"))) item->Click();
    TbPup->DataSet()->Refresh();
    road.Note(std::string("pupil from the mirror: ") +
              (TbPup->LocateSID(key) ? std::string(TbPup->Name1->AsString()) + " " + std::string(TbPup->Name2->AsString())
                                     : "none"));
}

} // namespace

// The program itself, for one scenario: this test program started again with the home to run in.
TEST(MirrorRoadProgram, Runs) {
    const test_support::TChildSettings child;
    const std::string scenario = child.Scenario ? child.Scenario : "";
    const bool office = scenario == "office";
    const AnsiString folder = child.Folder ? child.Folder : "";
    TRoad road;
    // The later runs of a home open the diary it already has.
    const bool later = scenario == "mirror-send" || scenario == "office-receive";
    RunRoadProgram(
        road,
        [&road, office, later] {
            SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
            InstallProgramModules();
            if (later) return;
            road.NewDiaryDialog(office ? "Smith" : "Spare");
        },
        [&road, office, folder, scenario] {
            if (scenario == "mirror-send")
                MirrorSendRun(road);
            else if (scenario == "office-receive")
                OfficeReceiveRun(road, folder);
            else if (office)
                OfficeRun(road);
            else
                MirrorRun(road, folder);
        });
}

TEST(MirrorRoad, TheOfficeWritesAFolderForEachComputerAndASecondHomeTakesOne) {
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

    // A second computer takes the folder of computer 2: its account, the office's diary, the exchange.
    test_support::TTempFolder mirrorHome{"tarvelix-mirror"};
    WriteMirrorHome(mirrorHome.Path(), fake);
    fake.ClearLog();
    const std::string mirror = RunHome("mirror", mirrorHome.Path(), second);
    for (const std::string& line : std::vector<std::string>{
             "form TFConnectMOEL: Mirror Diary Settings", "open dialog: Mirror Diary Configuration (*.mdc)|*.mdc",
             "box: This computer is configured as part of your office Computer No: 2",
             "The diary will perform the final synchronisation and then exit Please restart diary",
             "wizard closes: " + std::to_string(int(mrYes)),
             "form TFWanup: Diary Data Updates - Switchboard Mode 1 - Diary name: Smith", "diary open: Smith",
             "restart: yes", "account: smith_01@switch+switch.test enabled", "mode 1, INOP "})
        EXPECT_NE(mirror.find(line), std::string::npos) << line << "\n" << mirror;
    EXPECT_EQ(mirror.find("unexpected"), std::string::npos) << mirror;
    EXPECT_EQ(mirror.find("wizard stays"), std::string::npos) << mirror;
    // The window received as computer 2, and the program asked its launcher for the restart.
    EXPECT_NE(fake.Log().find("smith_01"), std::string::npos) << fake.Log();
    EXPECT_EQ(ReadFile(mirrorHome.Path() + "restarted"), "yes");
    EXPECT_TRUE(std::filesystem::is_directory(mirrorHome.Path() + "Data/Smith"));

    // Started again, the mirror computer joins the exchange: a pupil added there is sent through the
    // Switchboard and the office receives it.
    const std::string sent = RunHome("mirror-send", mirrorHome.Path());
    EXPECT_NE(sent.find("diary: Smith"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Sent to Switchboard 1 of 1 Errors 0"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("unexpected"), std::string::npos) << sent;
    const std::size_t at = sent.find("pupil key: ");
    ASSERT_NE(at, std::string::npos) << sent;
    const std::string key = sent.substr(at + 11, sent.find('\n', at) - at - 11);
    const std::string received = RunHome("office-receive", officeHome.Path(), key);
    EXPECT_NE(received.find("pupil from the mirror: Mira Mirror"), std::string::npos) << sent << "--\n" << received
                                                                                        << "--\n" << fake.Log();
    EXPECT_EQ(received.find("unexpected"), std::string::npos) << received;
}

// A folder whose diary copy is no diary: the configuration stops with the reason, the wizard stays for
// the user to leave, and the program goes on to its normal end without a restart.
TEST(MirrorRoad, AFolderWhoseDiaryWillNotOpenStopsAndTheProgramGoesOn) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    FakeSwitchboard fake({"smith_00=office", "smith_01=lessons"});
    test_support::TTempFolder mirrorHome{"tarvelix-mirror"};
    test_support::TTempFolder stick{"tarvelix-stick"};
    const std::string folder = stick.Path() + "Mirror Diary 2/";
    std::filesystem::create_directories(folder + "Data/Smith");
    std::ofstream(folder + "Data/Smith/notes.txt") << "not a diary";
    std::ofstream(folder + "Configuration.mdc")
        << "stamp=Mirror Diary Configuration File\r\nmachine=2\r\nimail=smith_01@switch+switch.test\r\npass="
        << std::string(EncodeJX("lessons")) << "\r\nport=" << fake.port
        << "\r\nhttp_ver=1.0\r\ncgi_bin=Jix2\r\ndb=Smith\r\n";
    WriteMirrorHome(mirrorHome.Path(), fake);
    const std::string mirror = RunHome("mirror", mirrorHome.Path(), folder);
    for (const std::string& line : std::vector<std::string>{
             "form TFConnectMOEL: Mirror Diary Settings", "box: 'Smith' is not", "wizard stays on page 0",
             "wizard closes: " + std::to_string(int(mrCancel)), "restart: no", "diary: none",
             "mode 0, "})
        EXPECT_NE(mirror.find(line), std::string::npos) << line << "\n" << mirror;
    EXPECT_EQ(mirror.find("This computer is configured"), std::string::npos) << mirror;
    EXPECT_EQ(mirror.find("TFWanup"), std::string::npos) << mirror;
    EXPECT_EQ(mirror.find("unexpected"), std::string::npos) << mirror;
    EXPECT_FALSE(std::filesystem::exists(mirrorHome.Path() + "restarted"));
}
