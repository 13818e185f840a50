// The e-mail accounts dialog on the real accounts table: the checks before a test or a default, the
// reserved account types, copies, the default set and cleared, the close question, and the test e-mail
// delivered to a real SMTP server on loopback.

#include <cstdlib>
#include <ctime>
#include <memory>

#include "../data/common_fixture.h"
#include "../face/picture.h"
#include "data/dat_fields.h"
#include "foundation/cc.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "mail/emailaccounts.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/texthint.h"
#include "face/datctrl.h"
#include "face/fcedit_combo.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/fcmemo.h"
#include "platform/vcl/dbgrids.h"
#include "platform/vcl/extctrls.h"
#include "support/smtp_peer.h"

namespace mail_test {
namespace {

using test_support::TSmtpCerts;
using test_support::TSmtpPeer;

// Drives the accounts dialog as a user would and checks it against the table it edits. A test
// types into the dialog's editors, saves, calls a dialog method and reads the outcome from TbEma,
// from the editors and from the messages recorded in Boxes. The dialog and the tests share TbEma's
// current record, so a test that moves it with Locate or a First/Next walk also chooses the
// account the next dialog call works on. Answers to questions are queued in Boxes.Answers before
// the call that asks, and Boxes.Shown is cleared before messages are counted.
class EmailAccounts : public data_test::TCommonTest {
protected:
    // The window is built last, after the base set-up and FirstStart, so that it lives entirely
    // within the base fixture's data.
    void SetUp() override {
        TCommonTest::SetUp();
        FirstStart();
        form = std::make_unique<TFEmailAccounts>(Application);
        form->Show();
        // The window becomes the active one before anything is typed.
        ProcessPendingEvents();
    }
    // Undoes SetUp in reverse: the window goes before the base fixture is torn down. A test may
    // have reset the form already, since resetting an empty pointer does nothing.
    void TearDown() override {
        form.reset();
        ClearTestAnswers();
        TCommonTest::TearDown();
    }
    // Types into an editor as a user does: focused, its text selected and replaced; an empty text
    // deletes it.
    static void Type(TWinControl* editor, const AnsiString& text) {
        editor->SetFocus();
        // With the old text selected, typing replaces it and one Delete empties the box; without
        // the selection, the new text would be mixed with the old and Delete would take a single
        // character.
        if (auto* edit = dynamic_cast<TCustomEdit*>(editor)) edit->SelectAll();
        if (text.empty())
            SimulateKey(editor, VK_DELETE);
        else
            SimulateText(editor, text);
    }
    // A new account made through the dialog, its editors typed into and saved.
    void MakeAccount(const AnsiString& name, const AnsiString& email, const AnsiString& host, const AnsiString& port) {
        form->NewAccount(name);
        Type(form->eEmail, email);
        Type(form->eHost, host);
        Type(form->ePort, port);
        // An ASSERT in a helper leaves only the helper: after a failed save the calling test is
        // marked as failed but still runs on.
        ASSERT_TRUE(form->SaveEditors()) << LastJixError;
    }
    // The grid row of an account: its place in the table's order (all rows fit the grid). Asked while
    // browsing: the walk would post an edit.
    int RowOf(const AnsiString& name) {
        TDataSet* ds = TbEma->DataSet();
        EXPECT_EQ(ds->State(), dsBrowse);
        TBookmark mark = ds->GetBookmark();
        // Keeps the grid and the editors from following the walk record by record; they are
        // enabled again only when the bookmark has brought back the record they showed.
        ds->DisableControls();
        int row = 0, i = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ++i;
            // Rows count from 1, so 0 is left to mean "not found" and fails the check below. If
            // two accounts had the same name, the later row would win.
            if (TbEma->AccountName->AsString() == name) row = i;
        }
        ds->GotoBookmark(mark);
        ds->FreeBookmark(mark);
        ds->EnableControls();
        EXPECT_GT(row, 0) << name;
        return row;
    }
    // Clicks a row of the grid.
    void ClickRow(int row) {
        // Takes the row as RowOf counts it. The press is four pixels inside the cell's corner, so
        // that it lands in the cell and not on its border.
        const TRect cell = form->Grid->CellRect(1, row);
        SimulateClick(form->Grid, cell.Left + 4, cell.Top + 4);
    }
    // Counts the accounts marked as default over the whole table. Unlike RowOf it does not come
    // back: the table is left at its end, so a caller must locate its account again before working
    // on the current record.
    int Defaults() {
        int n = 0;
        TDataSet* ds = TbEma->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) n += TbEma->Default->AsBoolean() ? 1 : 0;
        return n;
    }
    std::unique_ptr<TFEmailAccounts> form;
};

// Each failing row but one spoils a single value of a valid account. The row with e-mail, host and
// port all empty must give "E-mail Required" alone, which shows that the check stops at the first
// missing value.
TEST_F(EmailAccounts, ValidationNamesTheFirstMissingValue) {
    struct TCase {
        int Type;
        // A null Message marks the row that must pass, with no message box at all.
        const char *Email, *Host, *Port, *Message;
    };
    const TCase cases[] = {
        {0, "a@example.com", "127.0.0.1", "25", "Account Type Required"},
        {1, "", "127.0.0.1", "25", "E-mail Required"},
        {1, "a@example.com", "", "25", "SMTP Server Address Required"},
        {1, "a@example.com", "127.0.0.1", "", "Port Required"},
        {1, "", "", "", "E-mail Required"},
        {1, "a@example.com", "127.0.0.1", "587", nullptr},
    };
    // All rows reuse this one account, so each row writes all four values; a value left out would
    // be inherited from the row before.
    MakeAccount("School", "", "", "");
    for (const TCase& c : cases) {
        Type(form->eEmail, c.Email);
        Type(form->eHost, c.Host);
        Type(form->ePort, c.Port);
        // The typed values are posted before the type is set, so the direct edit below starts from
        // a stored record.
        ASSERT_TRUE(form->SaveEditors());
        ASSERT_TRUE(TbEma->Edit(true));
        // Written to the field and not picked in the dialog's list, because type 0 stands for an
        // account with no type chosen.
        TbEma->AccountType->SetAsInteger(c.Type);
        ASSERT_TRUE(TbEma->Post(true));
        // Cleared after the saving, so that the count below covers only what ValidateAccount
        // shows.
        Boxes.Shown.clear();
        EXPECT_EQ(form->ValidateAccount(), c.Message == nullptr) << c.Email << "|" << c.Host << "|" << c.Port;
        if (c.Message) {
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_EQ(Boxes.Shown[0], c.Message);
        } else {
            EXPECT_TRUE(Boxes.Shown.empty());
        }
    }
    // Ctrl+S stores what the editors hold.
    Type(form->eHost, "mail.example.com");
    // The handler takes the key by reference, as VCL key events do, so it needs a variable and not
    // a constant.
    Word key = 'S';
    form->OnKeyDown(form.get(), key, ssCtrl);
    EXPECT_EQ(TbEma->DataSet()->State(), dsBrowse);
    EXPECT_EQ(TbEma->Host->AsString(), "mail.example.com");
}

TEST_F(EmailAccounts, IncomingTypesAreRefusedAndTheAccountStaysSmtpAndUntested) {
    MakeAccount("School", "a@example.com", "127.0.0.1", "25");
    ASSERT_TRUE(TbEma->Edit(true));
    // Marked as tested beforehand, so that the first refusal has something to clear; by the second
    // type the mark is already off.
    TbEma->Tested->SetAsBoolean(true);
    ASSERT_TRUE(TbEma->Post(true));
    for (int type : {2, 3}) {
        Boxes.Shown.clear();
        form->eAccountType->WPkStrsItemIndex(type); // picked in the type's list
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown[0].find("POP3 and IMAP accounts are reserved"), AnsiString::npos);
        // The refusal does not merely undo the choice on screen: the record is back at type 1 and
        // already posted, since the table is browsing again.
        EXPECT_EQ(TbEma->AccountType->AsInteger(), 1);
        EXPECT_FALSE(TbEma->Tested->AsBoolean());
        EXPECT_EQ(TbEma->DataSet()->State(), dsBrowse);
        EXPECT_EQ(form->eAccountType->Text(), "SMTP - Outgoing mail server");
    }
    form->SetWebmailLoginPage("https://mail.example.com/login");
    EXPECT_EQ(TbEma->WebmailLogin->AsString(), "https://mail.example.com/login");
    EXPECT_EQ(form->GotoWebmailLoginPage->Caption(), "Webmail Login Page:  https://mail.example.com/login");
    // The ports come as one string with a line end after each, the last included. An account with
    // no type gets an empty list.
    EXPECT_EQ(TFEmailAccounts::PortItems(1), "25\r\n587\r\n465\r\n");
    EXPECT_EQ(TFEmailAccounts::PortItems(3), "143\r\n993\r\n");
    EXPECT_EQ(TFEmailAccounts::PortItems(0), "");
}

TEST_F(EmailAccounts, CopyKeepsOneSuffixWithTheNextRecordNumberAndNotTheDefault) {
    // The name already ends in a copy suffix, which the copy must replace and not extend: if the
    // highest ID were 4, the copy would be "Home (copy 5)", not "Home (copy 3) (copy 5)".
    MakeAccount("Home (copy 3)", "a@example.com", "127.0.0.1", "587");
    Type(form->ePassword, "pa55word");
    form->eTLS->Click();
    ASSERT_TRUE(form->SaveEditors());
    ASSERT_TRUE(TbEma->Edit(true));
    // Both marks are set on the original so that the copy can show the difference: it keeps Tested
    // but loses Default, as two defaults must not exist.
    TbEma->Tested->SetAsBoolean(true);
    TbEma->Default->SetAsBoolean(true);
    ASSERT_TRUE(TbEma->Post(true));
    // AsString gives the password as the table stores it, Text the readable one; the copy is
    // compared by both.
    const AnsiString stored = TbEma->Password->AsString();
    int lastId = 0;
    TDataSet* ds = TbEma->DataSet();
    // Takes the highest ID, not the last row's, so the result does not depend on the table's
    // order. The walk ends past the last account, hence the Locate that follows.
    for (ds->First(); !ds->Eof(); ds->Next()) lastId = std::max(lastId, TbEma->ID->AsInteger());
    ASSERT_TRUE(ds->Locate("AccountName", Variant(AnsiString("Home (copy 3)")), TLocateOptions()));

    // One queued refusal serves the first CopyAccount only. The second finds the queue empty and
    // its question counts as accepted.
    Boxes.Answers = {false};
    const int rows = ds->RecordCount();
    form->CopyAccount();
    EXPECT_EQ(ds->RecordCount(), rows) << "Cancel copies nothing";
    form->CopyAccount();
    EXPECT_TRUE(Boxes.Has("Duplicate selected account?"));
    ASSERT_EQ(ds->RecordCount(), rows + 1);
    const AnsiString copyName = "Home (copy " + IntToStr(lastId + 1) + ")";
    ASSERT_TRUE(ds->Locate("AccountName", Variant(copyName), TLocateOptions()));
    EXPECT_EQ(TbEma->Email->AsString(), "a@example.com");
    EXPECT_EQ(TbEma->Port->AsInteger(), 587);
    EXPECT_TRUE(TbEma->TLS->AsBoolean());
    EXPECT_TRUE(TbEma->Tested->AsBoolean());
    EXPECT_FALSE(TbEma->Default->AsBoolean());
    EXPECT_EQ(TbEma->Password->AsString(), stored) << "the password is copied as stored, not scrambled twice";
    EXPECT_EQ(TbEma->Password->Text(), "pa55word");
}

TEST_F(EmailAccounts, OneDefaultAfterSetAndNoneAfterClear) {
    MakeAccount("First", "first@example.com", "127.0.0.1", "25");
    MakeAccount("Second", "second@example.com", "127.0.0.1", "25");
    // An untested account is refused and nothing changes.
    Boxes.Shown.clear();
    // Works on "Second", the account made last and so still current.
    form->SetDefaultAccount();
    EXPECT_TRUE(Boxes.Has("The account is not tested"));
    EXPECT_EQ(Defaults(), 0);
    EXPECT_EQ(form->eDefEmacc->Text(), "");

    TDataSet* ds = TbEma->DataSet();
    for (const char* name : {"First", "Second"}) {
        ASSERT_TRUE(ds->Locate("AccountName", Variant(AnsiString(name)), TLocateOptions()));
        ASSERT_TRUE(TbEma->Edit(true));
        TbEma->Tested->SetAsBoolean(true);
        ASSERT_TRUE(TbEma->Post(true));
        form->SetDefaultAccount();
        // Checked before Defaults, whose walk moves the table off this record.
        EXPECT_EQ(TbEma->AccountName->AsString(), name) << "the current record comes back";
        EXPECT_EQ(Defaults(), 1) << name;
        EXPECT_EQ(form->eDefEmacc->Text(), name);
        // The mark in the table, the dialog's box and the copy in DefaultAccount must change
        // together. On the second pass the default moves from "First" to "Second", so the mark on
        // "First" has to go as well.
        EXPECT_EQ(TbEma->DefaultAccount.AccountName, name);
        EXPECT_EQ(TbEma->DefaultAccount.AccountType, 1);
    }
    // The queued refusal is used up by the first call; the second call's question is accepted and
    // clears the default.
    Boxes.Answers = {false};
    form->ClearDefaultAccount();
    EXPECT_EQ(Defaults(), 1) << "Cancel keeps the default";
    form->ClearDefaultAccount();
    EXPECT_TRUE(Boxes.Has("Clearing default account will stop Tarvelix sending e-mails."));
    EXPECT_EQ(Defaults(), 0);
    EXPECT_EQ(form->eDefEmacc->Text(), "");
    EXPECT_EQ(TbEma->DefaultAccount.AccountName, "");
    EXPECT_EQ(TbEma->DefaultAccount.AccountType, 0);

    // Deleting the default account leaves no cached copy to send with.
    ASSERT_TRUE(ds->Locate("AccountName", Variant(AnsiString("First")), TLocateOptions()));
    form->SetDefaultAccount();
    // Makes sure the copy is filled, or its being empty after the deletion would prove nothing.
    // Defaults is not called here, because it would move the table and DeleteAccount would no
    // longer act on "First".
    ASSERT_EQ(TbEma->DefaultAccount.AccountName, "First");
    form->DeleteAccount();
    EXPECT_TRUE(Boxes.Has("Delete selected record?"));
    EXPECT_EQ(Defaults(), 0);
    EXPECT_EQ(form->eDefEmacc->Text(), "");
    EXPECT_EQ(TbEma->DefaultAccount.AccountName, "");
    EXPECT_EQ(TbEma->DefaultAccount.AccountType, 0);
}

TEST_F(EmailAccounts, ClosingWithATestedAccountThatCannotSendAsks) {
    EXPECT_TRUE(form->CanClose()) << "no tested account";
    MakeAccount("Incoming", "in@example.com", "127.0.0.1", "110");
    ASSERT_TRUE(TbEma->Edit(true));
    // Set directly on the field, since picking an incoming type in the list is refused. The result
    // is a tested account that still cannot send.
    TbEma->AccountType->SetAsInteger(2);
    TbEma->Tested->SetAsBoolean(true);
    ASSERT_TRUE(TbEma->Post(true));
    // The first answer keeps the dialog open, the second lets it close.
    Boxes.Answers = {false, true};
    EXPECT_FALSE(form->CanClose());
    EXPECT_TRUE(Boxes.Has("E-mails cannot be sent."));
    EXPECT_TRUE(form->CanClose());
}

TEST_F(EmailAccounts, TheTestEmailReachesTheOwnAddressAndMakesTheAccountDefault) {
    // The peer wants STARTTLS and this login, and turns down one recipient, so a single server
    // serves both the refused and the accepted test.
    TSmtpPeer peer({TSmtpPeer::StartTls, "ann", "s3cret", {"nobody@example.com"}, false});
    // Names the test authority's certificate in the settings, so that the peer's own certificate
    // can be verified against it.
    Lif->WriteString("SMTP", "CAFile", TSmtpCerts::Get().CA);
    MakeAccount("Loopback", "school@example.com", "127.0.0.1", IntToStr(peer.Port));
    Type(form->eUsername, "ann");
    Type(form->ePassword, "s3cret");
    form->eTLS->Click();
    Type(form->eTimeout, "30");
    ASSERT_TRUE(form->SaveEditors());

    // A refused recipient: the account stays untested and the log is shown.
    form->eTest->SetText("Nobody <nobody@example.com>");
    std::string logCaption;
    // Set before TestAccount is called, because the log window is modal and would otherwise wait
    // for a user.
    AnswerNextModal([&logCaption](TCustomForm* f) {
        logCaption = f->Caption();
        f->SetModalResult(mrOk);
    });
    EXPECT_FALSE(form->TestAccount());
    EXPECT_TRUE(Boxes.Has("SMTP server did not accept following e-mail address: Nobody <nobody@example.com>"));
    // Compares only how the caption begins; whatever follows the prefix is left open.
    EXPECT_EQ(logCaption.rfind("Last Session Log ", 0), 0u) << logCaption;
    EXPECT_FALSE(TbEma->Tested->AsBoolean());

    // An empty box: the test goes to the account's own address, which fills the box.
    form->eTest->SetText("  ");
    Boxes.Shown.clear();
    ASSERT_TRUE(form->TestAccount()) << form->TestLog.Text();
    EXPECT_EQ(form->eTest->Text(), "school@example.com");
    EXPECT_TRUE(TbEma->Tested->AsBoolean());
    EXPECT_TRUE(Boxes.Has("The account has been successfully tested."));
    EXPECT_EQ(form->eDefEmacc->Text(), "Loopback");
    EXPECT_EQ(TbEma->DefaultAccount.Email, "school@example.com");
    EXPECT_EQ(Defaults(), 1);
    // One message, although two tests were run: the one with the refused recipient was never
    // delivered.
    ASSERT_EQ(peer.Count(), 1);
    // Messages are numbered from 1. Each header gives a list of its values, so comparing with a
    // list of one also proves that the header was sent once.
    auto facts = peer.Facts(1);
    EXPECT_EQ(facts["Subject"], std::vector<std::string>{"Tarvelix SMTP Test"});
    EXPECT_EQ(facts["To"], std::vector<std::string>{"school@example.com"});
    EXPECT_EQ(facts["From"], std::vector<std::string>{"Loopback <school@example.com>"});
    ASSERT_EQ(facts["Message-ID"].size(), 1u);
    EXPECT_NE(facts["Message-ID"][0].find("@example.com>"), std::string::npos) << facts["Message-ID"][0];
    ASSERT_FALSE(facts["text"].empty());
    EXPECT_NE(facts["text"][0].find("This is a test email sent by Tarvelix"), std::string::npos);
    const std::string log = form->TestLog.Text();
    EXPECT_NE(log.find("STARTTLS"), std::string::npos) << log;
    // The log is put before the user when a test fails, so the password must not appear in it.
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_EQ(log.find("AGFubgBzM2NyZXQ="), std::string::npos) << log;

    // Defaults left the table at its end; the account is made current again for the picture.
    ASSERT_TRUE(TbEma->DataSet()->Locate("AccountName", Variant(AnsiString("Loopback")), TLocateOptions()));
    Application->ProcessMessages();
    picture::SaveGallery(*GrabControl(form.get()), "mail-accounts");
}

TEST_F(EmailAccounts, TheTestEmailIsDatedWithTheLocalOffsetOfItsMoment) {
    TSmtpPeer peer({TSmtpPeer::Plain, "", "", {}, false});
    MakeAccount("Loopback", "school@example.com", "127.0.0.1", IntToStr(peer.Port));
    const char* zone = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the text getenv returned. Afterwards
    // the pointer only tells whether TZ was set.
    const std::string saved = zone ? zone : "";
    setenv("TZ", "Europe/London", 1);
    // Makes the C library take up the changed TZ; the same is needed after the old value is
    // restored.
    tzset();
    // Noon in universal time: summer time in London is an hour ahead, winter time is not.
    const std::pair<TDateTime, const char*> cases[] = {
        {EncodeDate(2025, 7, 15) + EncodeTime(12, 0, 0, 0), "Tue, 15 Jul 2025 13:00:00 +0100"},
        {EncodeDate(2025, 1, 14) + EncodeTime(12, 0, 0, 0), "Tue, 14 Jan 2025 12:00:00 +0000"},
    };
    int sent = 0;
    for (const auto& [utc, date] : cases) {
        // The lambda gets its own copy of the moment under the same name, as C++17 does not let a
        // lambda capture a structured binding directly.
        SetClockUTC([utc = utc] { return utc; });
        form->eTest->SetText("school@example.com");
        EXPECT_TRUE(form->TestAccount()) << form->TestLog.Text();
        // The count goes up before the comparison, so sent is also the number of the message just
        // received: 1 for July, 2 for January.
        ASSERT_EQ(peer.Count(), ++sent);
        EXPECT_EQ(peer.Facts(sent)["Date"], std::vector<std::string>{date});
    }
    SetClockUTC(nullptr);
    // A variable that was not set is removed again and not set to an empty text, which is a
    // different setting.
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(EmailAccounts, EmptyBoxesShowWhatTheyNeed) {
    form->NewAccount("Blank");
    // The port is emptied by typing, since a hint shows only in an empty box.
    Type(form->ePort, "");
    ASSERT_TRUE(form->SaveEditors());
    form->eTest->SetText("");
    // These editors keep their hint as their own label, read with EmptyTextLabel; the two boxes
    // further down are asked through TextHint instead.
    const std::pair<JEditEmptyText*, const char*> editors[] = {{form->eEmail, "E-mail address required"},
                                                               {form->eHost, "Mail server address required"},
                                                               {form->ePort, "Port required"},
                                                               {form->eUsername, "Usually your e-mail address"}};
    for (const auto& [editor, hint] : editors) {
        EXPECT_EQ(editor->Text(), "") << editor->Name();
        EXPECT_EQ(editor->EmptyTextLabel(), hint) << editor->Name();
    }
    const std::pair<TWinControl*, const char*> boxes[] = {
        {form->eDefEmacc, "Default SMTP account required"},
        {form->eTest, "Enter recipient e-mail address here to test your account"}};
    for (const auto& [box, hint] : boxes) EXPECT_EQ(TextHint(box), hint) << box->Name();
    // The state line's mark follows the account.
    EXPECT_TRUE(form->ImgNotTested->Visible());
    EXPECT_FALSE(form->ImgTested->Visible());
    // The help link opens the dialog's help page.
    std::vector<AnsiString> opened;
    // Records the target instead of opening it. The hook refers to a local list, so it is removed
    // right after the click.
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 0;
    };
    form->HelpTopic->Click();
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_8100-Email_Accounts.htm"), AnsiString::npos) << opened[0];
    Application->ProcessMessages();
    picture::SaveGallery(*GrabControl(form.get()), "mail-accounts-empty");
}

// What is typed into an account stays with it: clicking another account in the list posts it, so does
// Exit; a value the table refuses keeps the dialog open on it.
TEST_F(EmailAccounts, TypedValuesArePostedWhenAnotherAccountIsChosenOrTheDialogExits) {
    MakeAccount("Home", "home@example.com", "mail.home.test", "25");
    MakeAccount("Work", "work@example.com", "mail.work.test", "25");
    // Asked before anything is typed, because RowOf needs a table that is browsing.
    const int home = RowOf("Home");
    Type(form->eHost, "smtp.work.test");
    Type(form->ePort, "587");
    Type(form->eTimeout, "45");
    Type(form->ePassword, "s3cret");
    form->eSSL->Click();
    Type(form->eComments, "Office");
    // Typing alone has put the record into editing and nothing has saved it yet, so only the click
    // on the other row can post it.
    ASSERT_EQ(TbEma->DataSet()->State(), dsEdit);
    ClickRow(home);
    EXPECT_EQ(TbEma->AccountName->AsString(), "Home");
    EXPECT_EQ(form->eHost->Text(), "mail.home.test") << "the editors show the account clicked";
    TDataSet* ds = TbEma->DataSet();
    ASSERT_TRUE(ds->Locate("AccountName", Variant(AnsiString("Work")), TLocateOptions()));
    EXPECT_EQ(TbEma->Host->AsString(), "smtp.work.test");
    EXPECT_EQ(TbEma->Port->AsInteger(), 587);
    EXPECT_EQ(TbEma->Timeout->AsInteger(), 45);
    EXPECT_EQ(TbEma->Password->Text(), "s3cret");
    EXPECT_NE(TbEma->Password->AsString(), "s3cret") << "stored scrambled";
    EXPECT_TRUE(TbEma->SSL->AsBoolean());
    EXPECT_EQ(TbEma->Comments->AsString(), "Office");

    // Typed and then Exit in the dialog as the Mail menu runs it: posted, and the dialog closes.
    form.reset();
    bool exited = false;
    // Runs inside the modal loop of the dialog that EditEmailAccounts opens, so it has to be set
    // before that call.
    AnswerNextModal([&](TCustomForm* f) {
        auto* dialog = dynamic_cast<TFEmailAccounts*>(f);
        // Any other window that comes up first is cancelled and leaves exited false, which the
        // check after the call reports.
        if (!dialog) return f->SetModalResult(mrCancel);
        ProcessPendingEvents();
        ASSERT_TRUE(TbEma->DataSet()->Locate("AccountName", Variant(AnsiString("Work")), TLocateOptions()));
        Type(dialog->eEmail, "office@work.test");
        dialog->Exit1->Click();
        exited = true;
    });
    EditEmailAccounts();
    EXPECT_TRUE(exited);
    form = std::make_unique<TFEmailAccounts>(Application);
    form->Show();
    ProcessPendingEvents();
    ds = TbEma->DataSet(); // the table was closed with the dialog
    ASSERT_TRUE(ds->Locate("AccountName", Variant(AnsiString("Work")), TLocateOptions()));
    EXPECT_EQ(TbEma->Email->AsString(), "office@work.test");

    // A password longer than the table takes: said, and the dialog stays with what was typed.
    Type(form->ePassword, "a-password-of-many-letters");
    Boxes.Shown.clear();
    EXPECT_FALSE(form->CanClose());
    EXPECT_TRUE(Boxes.Has("Password cannot be longer than 20 characters"));
    // The refused post leaves the record being edited, so the typed password is neither stored nor
    // lost.
    EXPECT_NE(ds->State(), dsBrowse);
    EXPECT_EQ(form->ePassword->Text(), "a-password-of-many-letters");
    // Drops the refused value; with it still in the editor, closing would be refused again.
    form->UndoEditors();
    EXPECT_EQ(form->ePassword->Text(), "s3cret");
    EXPECT_TRUE(form->CanClose());
}

// The port and the time-out take whole numbers only: letters are not typed, and a time-out that is no
// whole number (a separator typed, the box emptied) is refused with nothing written.
TEST_F(EmailAccounts, PortAndTimeoutTakeNumbersOnly) {
    MakeAccount("Home", "home@example.com", "mail.home.test", "25");
    Type(form->eTimeout, "abc");
    // Type had selected the old "60", yet it is still there: letters that are refused do not
    // delete the selection either.
    EXPECT_EQ(form->eTimeout->Text(), "60") << "letters are not typed";
    form->UndoEditors();
    // Both separators can be typed, unlike letters, so it is the saving that must refuse them, as
    // it must an empty box.
    for (const char* text : {"1,5", "1.5", ""}) {
        SCOPED_TRACE(text);
        Type(form->eTimeout, text);
        EXPECT_FALSE(form->SaveEditors());
        form->UndoEditors();
        EXPECT_EQ(TbEma->Timeout->AsInteger(), 60);
    }
    // The letter is dropped and the digit replaces the selected "25", leaving "7"; in the next
    // case the trailing letter is dropped in the same way.
    Type(form->ePort, "x7");
    EXPECT_EQ(form->ePort->Text(), "7");
    Type(form->ePort, "25a");
    EXPECT_EQ(form->ePort->Text(), "25");
    form->UndoEditors();
    Type(form->eTimeout, "3600");
    // The highest TCP port there is. It is beyond 32767, so it also shows that the value is not
    // cut to a signed 16-bit number on its way to the table and back.
    Type(form->ePort, "65535");
    EXPECT_TRUE(form->SaveEditors());
    EXPECT_EQ(TbEma->Timeout->AsInteger(), 3600);
    EXPECT_EQ(TbEma->Port->AsInteger(), 65535);
}

} // namespace
} // namespace mail_test
