// The Switchboard road as a new user takes it in the running program (main()'s installs), with the program,
// the stand-in Switchboard and a local web host in one network namespace: an instructor of a school tests
// the Switchboard account, checks for free upgrades, looks at the changed diary's Outbox in the
// synchronisation window (View, a move to the Pending box and back), sends it from there and stores the
// remote network settings; the school's computer answers its start question, fetches the updates into its
// Inbox, updates the diary from the window and deletes a processed update.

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
#include "net/remotenetconfig.h"
#include "net/wanup.h"
#include "net/swb_fake.h"
#include "net/swb_road.h"
#include "net/web_host.h"
#include "net_fixture.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/main_form.h"
#include "shell/dlg_input.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_status.h"
#include "support/net_namespace.h"
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

constexpr const char* kProgramTest = "SwitchboardRoadProgram.Runs";

// The files the synchronisation window lists on its current page.
std::string Listed(TFWanup* w) {
    std::string names;
    for (int i = 0; i < w->LB->Count(); ++i)
        names += (i ? "|" : "") + std::string(WAN->View()->GetFileName(w->CurrentPage(), i));
    return names;
}

// Selects the row of the synchronisation window's list.
void SelectRow(TFWanup* w, int row) {
    w->LB->SetItemIndex(row);
    for (int i = 0; i < w->LB->Count(); ++i) w->LB->SetSelected(i, i == row);
}

// Network > Outbox: View of the first update, a move to the Pending box and back.
void OutboxWindow(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFWanup*>(form);
        road.Note("outbox window: " + std::string(form->Caption()));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        road.Note("outbox page " + std::to_string(w->CurrentPage()) + ": " + std::to_string(w->LB->Count()));
        road.Note("outbox status: " + std::string(w->SBar->Panels(1)->Text()));
        SelectRow(w, 0);
        w->ShowInMemo();
        road.Picture("net-road-outbox", w);
        AnswerNextModal([&road](TCustomForm* report) {
            auto* memo = dynamic_cast<TFMemoReport*>(report);
            road.Note("view: " + std::string(report->Caption()));
            if (memo)
                for (int i = 0; i < memo->Memo1->Lines()->Count(); ++i)
                    road.Note("view line: " + std::string(memo->Memo1->Lines()->Strings(i)));
            road.Picture("net-road-view", report);
            report->SetModalResult(mrCancel);
        });
        w->ViewClick();
        const std::string moved = std::string(WAN->View()->GetFileName(3, 0));
        w->MoveClick(5);
        road.Note("after move: outbox " + std::to_string(w->LB->Count()));
        w->ShowPage(5);
        road.Note("pending box: " + Listed(w) + (Listed(w) == moved ? " (the moved file)" : ""));
        road.Picture("net-road-pending", w);
        SelectRow(w, 0);
        w->MoveClick(3);
        w->ShowPage(3);
        road.Note("back in the outbox: " + std::to_string(w->LB->Count()));
        w->SetModalResult(mrCancel);
    });
    road.Click("Outbox1");
}

// Waits until the synchronisation window has run the action it opened with.
void WaitForAction(TFWanup* w) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((w->PendingAction() != 0 || w->Busy()) && std::chrono::steady_clock::now() < deadline) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Network > Send: the window opens on the Outbox, sends all and stays open.
void SendWindow(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFWanup*>(form);
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        WaitForAction(w);
        road.Note("after send: " + StatusText());
        road.Note("outbox after send: " + std::to_string(w->LB->Count()));
        w->ShowPage(4);
        road.Note("processed outbox: " + std::to_string(w->LB->Count()));
        road.Picture("net-road-sent-window", w);
        w->SetModalResult(mrCancel);
    });
    road.Click("SendUpdates1");
}

// Network > Configuration: mode 2 every 5 minutes, the Internet wait above 65535.
void ConfigurationDialog(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFRemoteNetConfig*>(form);
        road.Note("configuration: " + std::string(form->Caption()));
        if (!d) {
            form->SetModalResult(mrCancel);
            return;
        }
        d->rgMode->SetItemIndex(2);
        d->eScanMin->SetText("5");
        d->eInetWaitTime->SetText("90000");
        road.Picture("net-road-configuration", d);
        d->BtnOK->Click();
    });
    road.Click("RemoteNetConfig1");
}

void InstructorRun(TRoad& road) {
    WaitForFirstTick(road);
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

    OutboxWindow(road);
    SendWindow(road);
    ConfigurationDialog(road);
    if (WinStat) road.Picture("net-road-sent", WinStat);
}

// The program is closed with a change not sent yet: Yes to the question runs Network > Send (the
// synchronisation window on the Outbox sends the change) and the program goes on running.
void CloseWithUnsentChange(TRoad& road) {
    TbPup->DataSet()->First();
    if (!TbPup->Edit(true)) {
        road.Note("the pupil cannot be changed: " + std::string(LastJixError));
        return;
    }
    TbPup->TelM->SetAsString("07700 900123");
    TbPup->Post(true);
    road.Note("outbox at exit: " + std::to_string(ListFolder(NetPath_Outbox(WAN->DiaryFolder()), "*.tvnu").size()));
    road.Box(mrYes);
    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFWanup*>(form);
        road.Note("exit window: " + std::string(form->Caption()));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        road.Note("exit window page " + std::to_string(w->CurrentPage()));
        WaitForAction(w);
        road.Note("exit outbox after send: " + std::to_string(w->LB->Count()));
        road.Picture("net-road-exit-send", w);
        w->SetModalResult(mrCancel);
    });
    FMain->Close();
    if (PendingModalAnswers() != 0) road.Note("unanswered at exit");
    ClearTestAnswers();
    road.Note(std::string("running after the question: ") +
              (FMain && FMain->Visible() && !Application->Terminated() ? "yes" : "no"));
}

void SchoolRun(TRoad& road) {
    // The start question was answered Yes: the receive ran inside the first tick.
    WaitForFirstTick(road);
    road.Note("after start: " + StatusText());
    road.Note("inbox: " + std::to_string(ListFolder(NetPath_Inbox(WAN->DiaryFolder()), "*.tvnu").size()));
    if (WinStat) road.Picture("net-road-received", WinStat);

    // Network > Inbox: Update Diary applies the updates, then one processed update is deleted.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFWanup*>(form);
        road.Note("inbox window: " + std::string(form->Caption()));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        road.Note("inbox page " + std::to_string(w->CurrentPage()) + ": " + std::to_string(w->LB->Count()));
        road.Picture("net-road-inbox", w);
        w->UpdateDiaryClick();
        road.Note("applied: " + std::to_string(w->AppliedCount()) + ", left " + std::to_string(w->LB->Count()));
        w->ShowPage(1);
        road.Note("processed inbox: " + std::to_string(w->LB->Count()));
        SelectRow(w, 0);
        road.Box(mrOk);
        w->DeleteClick();
        road.Note("after delete: " + std::to_string(w->LB->Count()));
        road.Picture("net-road-processed", w);
        w->SetModalResult(mrCancel);
    });
    road.Click("Inbox1");
    TbPup->DataSet()->Refresh();
    road.Note("school pupils: " + std::to_string(TbPup->DataSet()->RecordCount()));
    CloseWithUnsentChange(road);
}

// A home of the Switchboard road: tracking diary changes, checking updates on start and sending them on
// exit, processed updates kept; the local web host offers the new version.
void WriteHome(const std::string& home, bool school, const FakeSwitchboard& fake, const web_host::WebHost& web) {
    WriteRoadHome(home,
                  {school, school ? "smith_00" : "smith_01", school ? "office" : "lessons",
                   "WebHost=" + web.Host() + "\r\n", 1, (6928 | 4 | 8) & ~256, true},
                  fake);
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
            StartWithNewDiary(road, school ? "Smith" : "Bob");
            // The start question: check for new diary updates (the instructor has none yet).
            road.Box(school ? mrYes : mrNo);
        },
        [&road, school] {
            if (school)
                SchoolRun(road);
            else
                InstructorRun(road);
        });
}

TEST(SwitchboardRoad, AnInstructorsChangesReachTheSchool) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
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
    const std::size_t outboxAt = instructor.find("\noutbox: ");
    ASSERT_NE(outboxAt, std::string::npos) << instructor;
    const int written = std::atoi(instructor.c_str() + outboxAt + 9);
    EXPECT_GE(written, 2);
    const std::string n = std::to_string(written);
    for (const std::string& line : std::vector<std::string>{
             "outbox window: Diary Data Updates - Switchboard Mode 1 - Diary name: Bob", "outbox page 3: " + n,
          "outbox status: Number of files in Outbox: " + n, "view line: [Tarvelix.NET Update]",
          "after move: outbox " + std::to_string(written - 1), " (the moved file)", "back in the outbox: " + n,
          "outbox after send: 0", "processed outbox: " + n})
        EXPECT_NE(instructor.find(line), std::string::npos) << line << "\n" << instructor;
    EXPECT_NE(instructor.find("view: Outbox Update: "), std::string::npos) << instructor;
    const std::string sent = "Sent to Switchboard " + n + " of " + n;
    EXPECT_NE(instructor.find(sent), std::string::npos) << instructor;
    EXPECT_EQ(instructor.find("box: The diary has been altered"), std::string::npos) << "nothing left to send";
    // The settings stored by the configuration dialog, in the file the program left.
    TMemIniFile network(instructorHome.Path() + "network.ini");
    EXPECT_EQ(network.ReadInteger("Switchboard", "Mode", -1), 2);
    EXPECT_EQ(network.ReadInteger("Switchboard", "Min", -1), 5);
    EXPECT_EQ(network.ReadInteger("inet", "InetWaitTime", -1), 90000);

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
    for (const std::string& line : std::vector<std::string>{
             "inbox: " + n, "inbox window: Diary Data Updates - Switchboard Mode 1 - Diary name: Smith",
          "inbox page 0: " + n, "applied: " + n + ", left 0", "processed inbox: " + n,
          "after delete: " + std::to_string(written - 1), "school pupils: 1",
          // Closed with a change unsent: the Outbox is sent from the synchronisation window, and the
          // program runs on (and at its end closes without asking again).
          "outbox at exit: 1",
          "box: The diary has been altered. Would you like to synchronise other computers now?",
          "exit window: Diary Data Updates - Switchboard Mode 1 - Diary name: Smith", "exit window page 3",
          "exit outbox after send: 0", "running after the question: yes"})
        EXPECT_NE(school.find(line), std::string::npos) << line << "\n" << school;
    EXPECT_EQ(school.find("box: The diary has been altered"), school.rfind("box: The diary has been altered"))
        << "asked once";
}

} // namespace net_test
