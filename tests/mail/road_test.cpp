// The road of a new user sending an e-mail: the program started through its entry with main()'s installs
// on a fresh home makes a diary; a report's E-mail hands a recipient and an attachment to the e-mail
// sender, which opens the composer on the default template; a subject is typed and Send delivers it to
// the SMTP server on loopback (the account made, tested and made the default in Mail > Set outgoing mail
// account first); Mail > Outgoing Mail Manager then lists, previews and reopens the Sent copy. The program
// writes what it saw and pictures of its windows.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dm_common.h"
#include "foundation/cc.h"
#include "mail/emailaccounts.h"
#include "mail/ieemail.h"
#include "mail/mailfolders.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "shell/main_form.h"
#include "support/smtp_peer.h"

namespace mail_test {
namespace {

// Runs inside the launched program once a diary is open. Each handler is queued with
// AnswerNextModal before the click or call that opens its dialog, because a modal call returns
// only after the dialog closes. Nothing is asserted here: findings go out as Note lines, which the
// MailRoad test compares by exact text, so changing a label here means changing it there.
void Drive(TRoad& road) {
    const char* home = std::getenv("TARVELIX_ROAD_HOME");
    // The test wrote this file before the launch. The name is appended directly, so the home path
    // must end with a separator.
    const std::string port = test_support::ReadWholeFile(std::string(home) + "smtp-port");
    // Mail > Set outgoing mail (SMTP) account: a new account on the loopback server, tested and made
    // the default.
    AnswerNextModal([&road, port](TCustomForm* form) {
        // If another form turns up, its name is noted and it is cancelled, so the run goes on and
        // the report shows what opened instead.
        auto* f = dynamic_cast<TFEmailAccounts*>(form);
        road.Note("accounts: " + std::string(f ? f->Caption() : form->Name()));
        if (!f) return form->SetModalResult(mrCancel);
        // Queued inside the outer handler because New1 asks for the account's name in a dialog of
        // its own while the accounts window is still open.
        AnswerNextModal([](TCustomForm* input) {
            if (auto* dialog = dynamic_cast<TFInput*>(input)) dialog->Edit1->SetText("Loopback");
            input->SetModalResult(mrOk);
        });
        f->New1->Click();
        road.Note("new account: " + std::string(TbEma->AccountName->AsString()));
        // Typed as a user does: each editor focused and its text replaced.
        auto type = [](TWinControl* editor, const AnsiString& text) {
            editor->SetFocus();
            if (auto* edit = dynamic_cast<TCustomEdit*>(editor)) edit->SelectAll();
            SimulateText(editor, text);
        };
        type(f->eEmail, "school@example.com");
        type(f->eHost, "127.0.0.1");
        type(f->ePort, port.c_str());
        type(f->eTimeout, "30");
        type(f->eUsername, "ann");
        type(f->ePassword, "s3cret");
        f->Save1->Click();
        // Must be queued before the test button is clicked: a successful test asks whether to make
        // the account the default.
        road.Box(mrOk);
        f->bTest2->Click();
        road.Note("tested: " + std::string(TbEma->Tested->AsBoolean() ? "yes" : "no"));
        road.Note("default: " + std::string(f->eDefEmacc->Text()));
        road.Picture("road-mail-accounts", f);
        f->Exit1->Click();
    });
    road.Click("SetSMTP1");
    // Read from the table object after the window has closed, so this shows that the choice
    // outlived the form.
    road.Note("cached default: " + std::string(TbEma->DefaultAccount.AccountName) + " " +
              std::string(TbEma->DefaultAccount.Email));
    const std::string attachment = std::string(home) + "lesson plan.pdf";
    // The length is given because the bytes end in a zero: 9 up to the line feed, 2 control bytes,
    // 5 for " plan" and the zero make 17. Without it the string would stop at the zero. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // attached.
    std::ofstream(attachment, std::ios::binary) << std::string("%PDF-1.4\n\x01\x02 plan\0", 17);

    AnswerNextModal([&road, attachment](TCustomForm* form) {
        auto* f = dynamic_cast<TFIEemail*>(form);
        road.Note("composer: " + std::string(f ? f->Caption() : form->Name()));
        if (!f) return form->SetModalResult(mrCancel);
        road.Note("to: " + std::string(f->eTo->Text()));
        road.Note("template: " + std::string(f->CWBrowser->EditText().find("Your message here...") != AnsiString::npos ? "yes" : "no"));
        f->eSubject->SetText("Your lessons in March");
        f->AddAttachment(attachment);
        road.Picture("road-mail-composer", f);
        // Queued before SendOne, so that a box shown during sending gets an answer.
        AnswerNextModal([&road](TCustomForm* box) {
            road.Note("after send: " + std::string(box->Name()));
            box->SetModalResult(mrOk);
        });
        f->SendOne();
        road.Note("sent: " + std::string(f->Sent ? "yes" : "no"));
    });
    TMailList list;
    list.Add("\"Anna Smith\" <anna@example.com>");
    SendEmailToList(list, "", "", nullptr);
    road.Note("after composer");

    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFMailFolders*>(form);
        road.Note("folders: " + std::string(w ? w->Caption() : form->Name()));
        if (!w) return form->SetModalResult(mrCancel);
        w->Sent->Click();
        road.Note("sent items: " + std::string(w->SBar->SimpleText()));
        // Cells takes the column first, then the row: in row 1, column 1 holds the recipients and
        // column 2 the subject.
        w->LV->SetRow(1);
        w->ShowPreview();
        road.Note("row: " + std::string(w->LV->Cells(1, 1)) + " | " + std::string(w->LV->Cells(2, 1)));
        // Flattened because the report is read back line by line.
        road.Note("preview: " + OneLine(w->ePreview->Text()));
        road.Picture("road-mail-folders", w);
        AnswerNextModal([&road](TCustomForm* form) {
            auto* f = dynamic_cast<TFIEemail*>(form);
            road.Note("reopened: " + std::string(f ? f->eSubject->Text() : form->Name()));
            // Cancelled, not sent, so the server still counts two messages.
            form->SetModalResult(mrCancel);
        });
        w->OpenSelected();
        form->SetModalResult(mrOk);
    });
    road.Click("DiaryMailManager1");
}

// Runs the program side as a separate process and returns its report, with the exit status as a
// last line.
std::vector<std::string> RunProgram(const std::string& home) {
    const std::string report = home + "road.txt";
    // A report left from an earlier run must not pass for this one.
    std::remove(report.c_str());
    const auto [ended, status] = LaunchRoadProgram("MailRoadProgram.Runs", home);
    std::vector<std::string> lines = ReadLines(report);
    // The exit code has meaning only after a normal exit; a program that did not end, or was
    // killed by a signal, gives -1.
    lines.push_back("exit: " + std::to_string(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return lines;
}

} // namespace

TEST(MailRoadProgram, Runs) {
    TRoad road;
    RunRoadProgram(
        road,
        [&road] {
            // A fixed clock gives the program the same date and time on every run.
            SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
            InstallProgramModules();
            road.NewDiaryDialog("Mail");
        },
        [&road] {
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            // Without a diary the report says "diary open: no", and the test fails on that line.
            if (DmNeighbour().IsDiaryOpen()) Drive(road);
        });
}

// The server and the files in the home folder must exist before RunProgram starts the program,
// which reads the port from there. The server expects the same user name and password that Drive
// types.
TEST(MailRoad, ANewUserSendsAnEmailAndFindsItInTheSentFolder) {
    test_support::TSmtpPeer peer({test_support::TSmtpPeer::Plain, "ann", "s3cret", {}, false});
    test_support::TTempFolder folder{"tarvelix-mail-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home + "install.ini") << "[install]\r\nRole=School\r\n";
    std::ofstream(home + "smtp-port") << peer.Port;
    std::string all;
    for (const std::string& line : RunProgram(home)) all += line + "\n";
    // Each text is searched for with its line feed, so it must match to the end of a line; the
    // order of the lines is not checked.
    for (const char* line : {"diary open: yes", "accounts: E-mail Accounts", "new account: Loopback",
                             "box: The account has been successfully tested.  Would you like to set it as the default account?",
                             "tested: yes", "default: Loopback", "cached default: Loopback school@example.com",
                             "composer: Send E-mail", "to: \"Anna Smith\" <anna@example.com>; ",
                             "template: yes", "sent: yes", "folders: Outgoing Mail Manager", "sent items:  1 Items",
                             "row: \"Anna Smith\" <anna@example.com>;  | Your lessons in March",
                             "reopened: Your lessons in March", "exit: 0"})
        EXPECT_NE(all.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    // Message 1 comes from the account test and message 2 from the composer. The assertion stops
    // the test before facts of a message that never arrived are read.
    ASSERT_EQ(peer.Count(), 2) << all;
    EXPECT_EQ(peer.Facts(1)["Subject"], std::vector<std::string>{"Tarvelix SMTP Test"});
    auto f = peer.Facts(2);
    EXPECT_EQ(f["Subject"], std::vector<std::string>{"Your lessons in March"});
    EXPECT_EQ(f["To"], std::vector<std::string>{"Anna Smith <anna@example.com>"});
    for (const std::string& d : f["defects"]) EXPECT_EQ(d, "0");
    bool attached = false;
    // Matches only the start of the entry: type, disposition and file name must agree, while what
    // follows the last bar is left open.
    for (const std::string& p : f["part"]) attached = attached || p.rfind("application/pdf|attachment|lesson plan.pdf|", 0) == 0;
    EXPECT_TRUE(attached);
    ASSERT_FALSE(f["text"].empty());
    EXPECT_NE(f["text"][0].find("Your message here..."), std::string::npos);
}

} // namespace mail_test
