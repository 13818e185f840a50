// What Server > Settings confirms is on disk when its OK returns: the program, started with main()'s own
// installs in a home of its own, moves every folder to a shared one with "Set All..." and turns "Refresh
// Notification" on; it is then killed (as a power cut would end it), and the settings files of its home,
// and the program started again on them, hold the shared folders and the notification. Before it is
// killed, the templates moved with the folders: a new e-mail opens the composer on the shipped template,
// and a template set of this computer's own is in the shared folder too, and so is the mail it sent:
// Outgoing Mail Manager > Sent lists it.
//
// The program runs its real main loop and does one step at a time that this test sends it over a pipe,
// answering a line.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/program_modules.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "diary/diary_neighbour.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "foundation/fn_files.h"
#include "mail/ieemail.h"
#include "mail/mailfolders.h"
#include "net/connectlan.h"
#include "net/net_modules.h"
#include "net_fixture.h"
#include "road_steps.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_msgbox.h"
#include "shell/main_form.h"
#include "support/road_program.h"
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

constexpr const char* kProgramTest = "LanSettingsRoadProgram.Runs";

void ClickCentre(TControl* control) {
    SimulateClick(control, control->Width() / 2, control->Height() / 2);
}

// One step of the road on this program; its answer.
std::string Step(const std::string& line) {
    std::istringstream in(line);
    std::string command, argument;
    in >> command;
    std::getline(in >> std::ws, argument);
    if (command == "share") {
        // Server > Settings: "Set All..." to the folder, "Refresh Notification" Yes, OK.
        std::string answer = "no settings window";
        AnswerNextModal([&answer, argument](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFConnectLAN*>(form);
            if (!dialog) {
                answer = "unexpected form " + std::string(form->Name());
                form->SetModalResult(mrCancel);
                return;
            }
            AnswerNextFolder(argument.c_str());
            ClickCentre(dialog->BtnSetAll);
            dialog->eNotification->SetFocus();
            SimulateKey(dialog->eNotification, VK_DOWN);
            if (dialog->eNotification->Text() != "Yes") answer = "notification " + std::string(dialog->eNotification->Text());
            // The shared folder holds no diary yet: the program offers a new one, which the user declines.
            AnswerNextModal([](TCustomForm* next) { next->SetModalResult(mrCancel); });
            ClickCentre(dialog->BtnOK);
            if (answer == "no settings window") answer = "ok";
        });
        if (auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("Set_LAN1"))) item->Click();
        ClearTestAnswers();
        return answer;
    }
    if (command == "ownset") {
        // A template set the user made on this computer.
        const AnsiString file = PathTemplSet("Emails Own") + "Email.htm";
        ForceDirectories(ExtractFilePath(file));
        return SaveToFileEx(file, AnsiString("<html><body>Our own</body></html>")) ? "ok" : "not written";
    }
    if (command == "hasownset") return FileExists(PathTemplSet("Emails Own") + "Email.htm") ? "yes" : "no";
    if (command == "newmail") {
        // A new e-mail to a pupil: the composer opens on the e-mail template, or a box says why not.
        std::string answer = "nothing shown";
        AnswerNextModal([&answer](TCustomForm* form) {
            if (auto* box = dynamic_cast<TFMsg*>(form))
                answer = "box: " + std::string(Trim(box->fcParagraph1->Lines()->Text()));
            else if (dynamic_cast<TFIEemail*>(form))
                answer = "composer";
            else
                answer = "unexpected form " + std::string(form->Name());
            form->SetModalResult(mrCancel);
        });
        TMailList list;
        list.Add("ann@example.com");
        SendEmailToList(list, "", "", nullptr);
        ClearTestAnswers();
        return answer;
    }
    if (command == "sentmail") {
        // A mail this computer sent: its copy in the Sent folder.
        ForceDirectories(OutputEmailSent());
        return SaveToFileEx(OutputEmailSent() + "2025-03-04 09.00.00.htm",
                            AnsiString("<html><body>Lesson on Friday</body></html>"))
                   ? "ok"
                   : "not written";
    }
    if (command == "sent") {
        // Outgoing Mail Manager, Sent: how many mails it lists.
        std::string answer = "no mail window";
        AnswerNextModal([&answer](TCustomForm* form) {
            if (auto* window = dynamic_cast<TFMailFolders*>(form)) {
                ClickCentre(window->Sent);
                answer = std::to_string(window->Items().size());
            } else {
                answer = "unexpected form " + std::string(form->Name());
            }
            form->SetModalResult(mrCancel);
        });
        ShowMailFolders();
        ClearTestAnswers();
        return answer;
    }
    if (command == "settings")
        return std::string(PathDatabase) + "|" + std::string(PathOutput) + "|" + (GetINOP(NotiLAN) ? "on" : "off");
    return "unknown " + command;
}

// The program itself: this test program started again in the home it is given.
TEST(LanSettingsRoadProgram, Runs) {
    const test_support::TChildSettings settings;
    if (!settings.Scenario || std::string(settings.Scenario) != "lan settings")
        GTEST_SKIP() << "runs only as the program of the LAN settings road";
    test_support::PrepareRoadProgram(settings.Home);
    // The modules main() installs.
    InstallDatNeighbours();
    InstallDataModules();
    InstallProgramModules();
    // The home holds no diary: the offer of a new one at start is declined.
    AnswerNextModal([](TCustomForm* form) { form->SetModalResult(mrCancel); });
    const test_support::TProgramChannel& parent = settings.Parent;
    OnProgramStarted = [&] {
        AnswerRoadSteps(parent, Step);
    };
    const int rc = TarvelixMain();
    DatShutdown();
    std::_Exit(rc == 0 ? 0 : 3);
}

std::string Line(test_support::TSecondProgram& program) {
    if (!program.Channel().Waiting(60000)) return "timed out";
    return program.Channel().ReceiveLine();
}

std::string Ask(test_support::TSecondProgram& program, const std::string& step) {
    program.Channel().SendLine(step);
    return Line(program);
}

TEST(LanSettingsRoad, WhatOkConfirmsOutlivesAKilledProgram) {
    test_support::TTempFolder home{"tarvelix-lan-settings"}, shared{"tarvelix-lan-settings-shared"};
    std::ofstream(home.Path() + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home.Path() + "network.ini") << "[sesn]\r\nPortRefresh=" << FreeUdpPort()
                                               << "\r\nBroadcastAddress=127.255.255.255\r\n[user]\r\nINOP=6928\r\n";
    const std::string folder = shared.Path() + "Office";
    {
        test_support::TSecondProgram program(kProgramTest, "lan settings", home.Path(), 0, shared.Path());
        ASSERT_EQ(Line(program), "ready");
        ASSERT_EQ(Ask(program, "ownset"), "ok");
        ASSERT_EQ(Ask(program, "sentmail"), "ok");
        ASSERT_EQ(Ask(program, "sent"), "1");
        ASSERT_EQ(Ask(program, "share " + folder), "ok");
        EXPECT_EQ(Ask(program, "newmail"), "composer");
        EXPECT_EQ(Ask(program, "hasownset"), "yes");
        EXPECT_EQ(Ask(program, "sent"), "1") << "the sent mail moved with the output folder";
        // A power cut: no clean exit writes anything after this.
        EXPECT_EQ(program.Kill(), -1);
    }
    TMemIniFile local((home.Path() + "local.ini").c_str());
    EXPECT_EQ(std::string(local.ReadString("dir", "Data", "")), folder + "/Data");
    EXPECT_EQ(std::string(local.ReadString("dir", "Output", "")), folder + "/Output");
    TMemIniFile network((home.Path() + "network.ini").c_str());
    EXPECT_EQ(network.ReadInteger("user", "INOP", 0) & NotiLAN, NotiLAN);

    // Started again, the program works on the shared folders with the notification on.
    test_support::TSecondProgram again(kProgramTest, "lan settings", home.Path(), 0, shared.Path());
    ASSERT_EQ(Line(again), "ready");
    EXPECT_EQ(Ask(again, "settings"), folder + "/Data|" + folder + "/Output|on");
    again.Channel().SendLine("");
    EXPECT_EQ(again.WaitOrKill(60000), 0);
}

} // namespace
} // namespace net_test
