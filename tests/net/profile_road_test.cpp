// The digital invitation road as a new user takes it in the running program (main()'s installs), with the
// program, the stand-in Switchboard and a local SMTP server in one network namespace: in the school's
// diary the instructor profile's Switchboard page welcomes Bob Baker (his account reset, the invitation
// placed, the welcome e-mail delivered, the Outbox sent); in Bob's own diary "Receive digital
// invitation" takes the invitation and the synchronisation window receives, applies and confirms.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dm_common.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "foundation/cc.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "mail/ieemail.h"
#include "net/dm_wan.h"
#include "net/swb_fake.h"
#include "net/swb_road.h"
#include "net/wanup.h"
#include "people/profileovu.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/inifiles.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_options.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"
#include "support/net_namespace.h"
#include "support/second_program.h"
#include "support/smtp_peer.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

constexpr const char* kProgramTest = "InvitationRoadProgram.Runs";

// Every modal form of the road is answered here, as the user would: the profile does its side's
// action, boxes are confirmed, the information page is accepted, the password dialog filled, the
// e-mail sent, and the synchronisation window watched until its action has run.
void AnswerEveryForm(TRoad& road, bool school) {
    // One call answers a single modal form. The road is captured by reference, so it has to
    // outlive any answer still queued.
    AnswerNextModal([&road, school](TCustomForm* form) {
        // The next answer is queued before this form is handled, because the click below opens
        // further forms while this call is still running. One answer is therefore left over at the
        // end, which the callers drop with ClearTestAnswers.
        AnswerEveryForm(road, school);
        if (auto* p = dynamic_cast<TFProfileOvu*>(form)) {
            road.Note("profile: " + std::string(p->lConnection->Caption()));
            road.Picture(school ? "net-road-profile-school" : "net-road-profile-instructor", p);
            (school ? p->doit_WelcomeInstructor : p->doit_ReceiveInvitation)->Click();
            // Click returns only after the forms it opened are done, so these are the final
            // values: the school's side expects result 1, page 3, action 4, the instructor's
            // result 1, page 0, action 4.
            road.Note("profile closes: " + std::to_string(int(p->ModalResult())) + " page " +
                      std::to_string(p->SyncPage) + " action " + std::to_string(p->SyncAction));
            // An action that ended early leaves no result; cancelling then lets ShowOvuProfile
            // return. The note above has already recorded the 0.
            if (p->ModalResult() == mrNone) p->SetModalResult(mrCancel);
            return;
        }
        if (auto* box = dynamic_cast<TFMsg*>(form)) {
            const std::string text = OneLine(box->fcParagraph1->Lines()->Text());
            road.Note("box: " + text);
            // The synchronisation window confirms the connection once its action has run.
            if (text.find("The connection to") == 0)
                if (TFWanup* w = FindWanup()) {
                    road.Note("window page " + std::to_string(w->CurrentPage()) + ": " +
                              std::string(w->SBar->Panels(1)->Text()));
                    road.Picture(school ? "net-road-invitation-outbox" : "net-road-invitation-inbox", w);
                }
            // Only a text that starts with "Would you like" is a yes/no question here, as in
            // "Would you like to attempt to connect to a driving school diary?"; other boxes get
            // OK.
            form->SetModalResult(text.find("Would you like") == 0 ? mrYes : mrOk);
            return;
        }
        if (auto* d = dynamic_cast<TFResetPassword*>(form)) {
            d->eSchool->SetText("office");
            d->eNew->SetText("welcome1");
            road.Picture("net-road-reset-password", d);
            d->OkClick();
            return;
        }
        if (auto* mail = dynamic_cast<TFIEemail*>(form)) {
            road.Note("e-mail to: " + std::string(mail->eTo->Text()));
            road.Picture("net-road-welcome-email", mail);
            // Really sends through the local SMTP server, which the parent later asks for the
            // message. A result set by SendOne is kept.
            mail->SendOne();
            if (mail->ModalResult() == mrNone) mail->SetModalResult(mrOk);
            return;
        }
        if (auto* w = dynamic_cast<TFWanup*>(form)) {
            road.Note("window: " + std::string(form->Caption()));
            // Shorter than the 180 seconds the parent allows the whole child, so a stuck action
            // still leaves its notes instead of ending in a kill.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            // This handler holds the thread, so messages are pumped by hand to let the window
            // work. The loop ends when nothing is pending and the window is idle, or at the
            // deadline; the notes below are written either way.
            while ((w->PendingAction() != 0 || w->Busy()) && std::chrono::steady_clock::now() < deadline) {
                Application->ProcessMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            road.Note("window page " + std::to_string(w->CurrentPage()));
            road.Note("after the window's action: " + StatusText());
            road.Picture(school ? "net-road-invitation-outbox" : "net-road-invitation-inbox", w);
            if (w->ModalResult() == mrNone) w->SetModalResult(mrCancel);
            return;
        }
        if (auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"))) {
            const std::string page = std::string(browser->DocumentSource());
            // A page offering "#OK" is the information page. Calling the navigation handler stands
            // for clicking its link, and no modal result is set here. Other pages are taken as the
            // account page.
            if (page.find("#OK") != std::string::npos && browser->OnBeforeNavigate) {
                road.Note("information page accepted");
                bool cancel = false;
                browser->OnBeforeNavigate(browser, "about:blank#OK", cancel);
                return;
            }
            // Each part is noted only if found, so a missing one shows up in the parent as a
            // missing line.
            for (const char* part : {"Account has been successfully processed", "smith_07",
                                     "A notification e-mail has been sent to bob@example.com"})
                if (page.find(part) != std::string::npos) road.Note(std::string("account page: ") + part);
            road.Picture("net-road-account-page", form);
            form->SetModalResult(mrCancel);
            return;
        }
        // The synchronisation window closes itself once its action has run: it is on its way out here.
        road.Note((std::string(form->Name()) == "FWanup" ? "window: " : "other form: " + std::string(form->Name()) + " ") +
                  std::string(form->Caption()));
        form->SetModalResult(mrCancel);
    });
}

void SchoolRun(TRoad& road) {
    WaitForFirstTick(road);
    // The parent sets this variable just before it starts the child; the school's side cannot run
    // without it.
    const std::string home = std::getenv("TARVELIX_ROAD_HOME");
    // Bob Baker, instructor 7, with his e-mail address; the school's mail account is the local server.
    TbOvu->AppendNew(true);
    TbOvu->OvuID->SetAsInteger(7);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Email->SetAsString("bob@example.com");
    TbOvu->OvuActive->SetAsBoolean(true);
    // A failed store does not stop the run, but leaves its reason in the notes that the parent
    // prints.
    if (!TbOvu->Post(true)) road.Note("Bob not stored: " + std::string(LastJixError));
    TDefaultMailAccount& a = TbEma->DefaultAccount;
    a.AccountName = "Loopback";
    a.AccountType = 1;
    a.Email = "office@smith.test";
    a.Host = "127.0.0.1";
    // The parent writes the port to this file before starting the child, as it is known only once
    // its server is up.
    a.Port = std::atoi(ReadFile(home + "smtp.port").c_str());
    a.Timeout = 30;
    SEO = 1;
    Lif->wBool("FProfileOvu", "NotyOvu", true);
    // Queued before the profile opens, because ShowOvuProfile returns only when the form has
    // closed.
    AnswerEveryForm(road, true);
    // 7 is Bob's number and 6 the Switchboard page.
    ShowOvuProfile(7, 6);
    ClearTestAnswers();
    if (WinStat) road.Picture("net-road-invitation-status-school", WinStat);
    // Rereads the table so that the flag comes from the stored record. If Bob is not found, Con is
    // not read and the note says "no".
    TbOvu->DataSet()->Refresh();
    road.Note(std::string("Bob connected: ") + (TbOvu->LocateOvuID(7) && TbOvu->Con->AsBoolean() ? "yes" : "no"));
}

void InstructorRun(TRoad& road) {
    WaitForFirstTick(road);
    AnswerEveryForm(road, false);
    ShowOvuProfile(7, 6);
    ClearTestAnswers();
    if (WinStat) road.Picture("net-road-invitation-status-instructor", WinStat);
    TbOvu->DataSet()->Refresh();
    road.Note(std::string("connected: ") + (TbOvu->LocateOvuID(7) && TbOvu->Con->AsBoolean() ? "yes" : "no"));
    // Receiving the invitation should also have switched the diary's own settings; the parent
    // expects mode 1 and inbox style 2.
    road.Note("mode " + std::to_string(Switchboard.Mode) + ", inbox style " + std::to_string(Switchboard.InboxStyle));
}

} // namespace

TEST(InvitationRoadProgram, Runs) {
    const test_support::TChildSettings child;
    // A missing scenario counts as the instructor's side.
    const bool school = child.Scenario && std::string(child.Scenario) == "school";
    TRoad road;
    RunRoadProgram(
        road,
        [&road, school] {
            // The name comes back in the caption of the synchronisation window, as in "Diary name:
            // Smith", which the parent checks.
            StartWithNewDiary(road, school ? "Smith" : "Bob");
        },
        [&road, school] {
            if (school)
                SchoolRun(road);
            else
                InstructorRun(road);
        });
}

TEST(InvitationRoad, TheSchoolWelcomesAnInstructorWhoReceivesTheInvitation) {
    // Comes before the servers are created, so that they and both children share the namespace.
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    // Entries are account=password. smith_07 starts with "old", and the school's run replaces that
    // password.
    FakeSwitchboard fake({"smith_00=office", "smith_07=old"});
    test_support::TSmtpPeer smtp({test_support::TSmtpPeer::Plain, "", "", {}, false});
    test_support::TTempFolder schoolHome{"tarvelix-school"};
    test_support::TTempFolder instructorHome{"tarvelix-instructor"};

    WriteRoadHome(schoolHome.Path(), {true, "smith_00", "office", "SchoolName=Smith Driving\r\nOvuID=5\r\n"}, fake);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(schoolHome.Path() + "smtp.port") << smtp.Port;
    {
        setenv("TARVELIX_ROAD_HOME", schoolHome.Path().c_str(), 1);
        test_support::TSecondProgram program(kProgramTest, "school", schoolHome.Path(), 0, "");
        // The child took its copy of the environment when it started, so the parent can drop the
        // variable at once.
        unsetenv("TARVELIX_ROAD_HOME");
        EXPECT_EQ(program.WaitOrKill(180000), 0);
    }
    const std::string school = Joined(ReadLines(schoolHome.Path() + "road.txt"));
    // Each entry is searched for as a substring, and their order is not checked. "e-mail to: " and
    // "window page 3: " are prefixes whose remainder is left open.
    for (const std::string& line : std::vector<std::string>{
             "profile: The instructor's diary is not connected to this diary", "information page accepted",
             "e-mail to: ", "account page: Account has been successfully processed", "account page: smith_07",
             "account page: A notification e-mail has been sent to bob@example.com",
             "box: This page will now exit and automatically execute diary synchronisation",
             "profile closes: 1 page 3 action 4", "window page 3: ",
             "box: The connection to driving instructor diary has been established",
             "window: Diary Data Updates - Switchboard Mode 1 - Diary name: Smith", "Bob connected: yes"})
        EXPECT_NE(school.find(line), std::string::npos) << line << "\n" << school;
    // Instructor 5, the school's own OvuID, invites instructor 7.
    EXPECT_NE(fake.Log().find(R"(["5", "7", "INVITE"])"), std::string::npos);
    // The welcome e-mail reached the SMTP server with the account and its new password.
    ASSERT_EQ(smtp.Count(), 1) << school;
    // Reached only with exactly one message, as the assertion above ends the test otherwise,
    // before the instructor's run.
    const std::string mail = ReadFile(smtp.MessageFile(1));
    EXPECT_NE(mail.find("Digital Diary Invitation - Smith Driving"), std::string::npos);
    EXPECT_NE(smtp.Envelope(1).find("bob@example.com"), std::string::npos);

    // The instructor's diary is not connected yet: no tracking, no account in use.
    WriteRoadHome(instructorHome.Path(), {false, "smith_07", "old", "SchoolName=Smith Driving\r\nOvuID=7\r\n", 0, 6928, false},
                  fake);
    {
        setenv("TARVELIX_ROAD_HOME", instructorHome.Path().c_str(), 1);
        test_support::TSecondProgram program(kProgramTest, "instructor", instructorHome.Path(), 0, "");
        unsetenv("TARVELIX_ROAD_HOME");
        EXPECT_EQ(program.WaitOrKill(180000), 0);
    }
    const std::string instructor = Joined(ReadLines(instructorHome.Path() + "road.txt"));
    for (const std::string& line : std::vector<std::string>{
             "information page accepted", "box: Would you like to attempt to connect to a driving school diary?",
             "box: You have received an invitation to connect to the main diary of Smith Driving",
             "profile closes: 1 page 0 action 4",
             "window: Diary Data Updates - Switchboard Mode 1 - Diary name: Bob", "window page 0: ",
             "box: The connection to driving school has been established", "connected: yes",
             "mode 1, inbox style 2"})
        EXPECT_NE(instructor.find(line), std::string::npos) << line << "\n" << instructor;
    EXPECT_NE(fake.Log().find("THANKS_FOR_INVITE"), std::string::npos);
}

} // namespace net_test
