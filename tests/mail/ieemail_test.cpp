// The composer and its delivery against a real aiosmtpd server, and the mail folders window.

#include <filesystem>
#include <fstream>

#include "../face/picture.h"
#include "data/dm_common.h"
#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "mail/exporthtml.h"
#include "mail/ieemail.h"
#include "mail/ieemail_store.h"
#include "mail/dm_outlook.h"
#include "mail/mail_module.h"
#include "mail/mailfolders.h"
#include "mail/templsets.h"
#include "mail_fixture.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/mail_seam.h"
#include "shell/people_seam.h"
#include "support/smtp_peer.h"

using test_support::TSmtpCerts;
using test_support::TSmtpPeer;

namespace {

// A picker that adds the recipients it is given.
class TPicker : public TPeopleNeighbour {
public:
    bool PickEmailRecipients(TMailList& list, const AnsiString&) override {
        for (const AnsiString& r : Give) list.Add(r);
        return !Give.empty();
    }
    std::vector<AnsiString> Give;
};

class ComposerTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        Application->Initialize();
        savedHost = ThisHost;
        ThisHost = "PC1";
        Global.SchoolName = "Sch\xF6n Driving";
        TbEma = new CTbEma(nullptr);
        InstallPeopleNeighbour(&picker);
        ForceDirectories(OutputTo("images"));
        std::ofstream(Host(OutputTo("images")) + "Email-back.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\nband", 12);
        std::ofstream(Host(OutputTo("images")) + "logo.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\nlogo", 12);
        attachment = AnsiString(home.Path()) + "report 1.pdf";
        // The attachment holds a zero byte: its length comes from the literal, not from a count.
        static constexpr char pdf[] = "%PDF-1.4\n\x01\x02\x03 binary\0 end";
        std::ofstream(attachment, std::ios::binary) << std::string(pdf, sizeof pdf - 1);
    }
    void TearDown() override {
        InstallPeopleNeighbour(nullptr);
        delete TbEma;
        TbEma = nullptr;
        ThisHost = savedHost;
        ClearTestAnswers();
        MailTest::TearDown();
    }
    void UseServer(const TSmtpPeer& peer, bool tls) {
        TDefaultMailAccount& a = TbEma->DefaultAccount;
        a.AccountName = "Loopback";
        a.AccountType = 1;
        a.Email = "school@example.com";
        a.Host = "127.0.0.1";
        a.Port = peer.Port;
        a.Timeout = 30;
        a.Username = "ann";
        a.Password = EncodeJX("s3cret");
        a.TLS = tls;
        Lif->WriteString("SMTP", "CAFile", TSmtpCerts::Get().CA);
    }
    static AnsiString Body() {
        return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
               "<style>body { background: url('../images/Email-back.png') }</style></head><body>"
               "<!--MAILLIST[]MAILLIST--><!--EMAILTO[]EMAILTO--><!--SUBJECT[]SUBJECT--><!--ATTACH[]ATTACH-->"
               "<p><img src=\"../images/logo.png\"> <img src=\"../images/logo.png\"></p>"
               "<p>Dear <!--DEAR_NAMEs--><!--DEAR_NAMEe-->,</p><!--EMAIL_BLOCK--><p>Your lesson costs \x80 25.</p>"
               "<!--EMAIL_END--></body></html>";
    }
    static int Files(const AnsiString& folder) {
        TStringList files;
        ScanFiles(files, folder, "htm");
        return files.Count();
    }
    // Runs the composer on a new e-mail; the action works in the shown window.
    bool Compose(TMailList& list, const AnsiString& subject, std::function<void(TFIEemail*)> action,
                 const TStrings* attachments = nullptr) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* composer = dynamic_cast<TFIEemail*>(form);
            ASSERT_NE(composer, nullptr);
            action(composer);
            if (composer->ModalResult() == mrNone) composer->SetModalResult(mrCancel);
        });
        return ComposeNewEmail(list, subject, Body(), attachments);
    }
    AnsiString savedHost;
    TPicker picker;
    AnsiString attachment;
};

TEST_F(ComposerTest, SendsAWellFormedMessageAndKeepsTheSentCopy) {
    TSmtpPeer peer({TSmtpPeer::StartTls, "ann", "s3cret", {"nobody@example.com"}, false});
    UseServer(peer, true);
    TMailList list;
    list.Add("\"Ann Lee\" <ann@example.com>");
    list.Add("nobody@example.com");
    AnsiString report;
    bool shot = false;
    const bool sent = Compose(list, "Price \x80 25", [&](TFIEemail* f) {
        EXPECT_EQ(f->eTo->Text(), "\"Ann Lee\" <ann@example.com>; nobody@example.com; ");
        EXPECT_EQ(f->bSend->Caption(), "Send \x85") << "two recipients: Send is a menu";
        f->PopSend->OnPopup(f->PopSend);
        EXPECT_EQ(f->SendSeparate1->Caption(), "Send 2 separate emails");
        f->AddAttachment(attachment);
        EXPECT_EQ(f->eAttach->Text(), "report_1.pdf;  ");
        EXPECT_EQ(f->AttachmentsText(), attachment + ";  ");
        std::unique_ptr<TBitmap> bmp = GrabControl(f);
        picture::SaveGallery(*bmp, "mail_composer");
        shot = true;
        // The report names the refused recipient before the log.
        AnswerNextModal([&](TCustomForm* r) {
            if (auto* memo = dynamic_cast<TFMemoReport*>(r)) report = memo->Memo1->Text();
            std::unique_ptr<TBitmap> pic = GrabControl(r);
            picture::SaveGallery(*pic, "mail_delivery_report");
            r->SetModalResult(mrOk);
        });
        f->SendOne();
    });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(shot);
    EXPECT_TRUE(boxes.Has("E-mail has been sent"));
    EXPECT_EQ(report.find("SMTP server did not accept following e-mail addresses:\r\n"
                          "-----------------------------------------------------\r\nnobody@example.com\r\n\r\n"),
              0u)
        << report;
    EXPECT_EQ(report.find("s3cret"), AnsiString::npos);
    ASSERT_EQ(peer.Count(), 1);
    EXPECT_EQ(peer.Envelope(1), "school@example.com\nann@example.com\n");
    auto f = peer.Facts(1);
    EXPECT_EQ(f["Subject"], std::vector<std::string>{"Price \xE2\x82\xAC 25"});
    EXPECT_EQ(f["To"], std::vector<std::string>{"Ann Lee <ann@example.com>, nobody@example.com"});
    EXPECT_EQ(f["Organization"], std::vector<std::string>{"Sch\xC3\xB6n Driving"});
    // The sender with the account's name, the date it was sent and an identifier of its own.
    EXPECT_EQ(f["From"], std::vector<std::string>{"Loopback <school@example.com>"});
    ASSERT_EQ(f["Date"].size(), 1u);
    EXPECT_NE(f["Date"][0], "");
    ASSERT_EQ(f["Message-ID"].size(), 1u);
    EXPECT_EQ(f["Message-ID"][0].rfind("<", 0), 0u) << f["Message-ID"][0];
    EXPECT_NE(f["Message-ID"][0].find("@example.com>"), std::string::npos) << f["Message-ID"][0];
    EXPECT_EQ(f["X-Unsent"], std::vector<std::string>{""}) << "a delivered message is no draft";
    ASSERT_EQ(f["part"].size(), 4u) << "the text, one part per distinct picture, the attachment";
    EXPECT_EQ(f["part"][1].rfind("image/png|inline|logo.png|<logo@PC1>|", 0), 0u) << f["part"][1];
    EXPECT_EQ(f["part"][2].rfind("image/png|inline|Email-back.png|<Email-back@PC1>|", 0), 0u) << f["part"][2];
    EXPECT_EQ(f["part"][3].rfind("application/pdf|attachment|report 1.pdf|", 0), 0u) << f["part"][3];
    ASSERT_EQ(f["text"].size(), 1u);
    const std::string& html = f["text"][0];
    EXPECT_NE(html.find("<img src=\"cid:logo@PC1\"> <img src=\"cid:logo@PC1\">"), std::string::npos) << html;
    EXPECT_NE(html.find("url('cid:Email-back@PC1')"), std::string::npos) << html;
    EXPECT_NE(html.find("Dear <!--DEAR_NAMEs-->Ann Lee<!--DEAR_NAMEe-->"), std::string::npos) << html;
    EXPECT_NE(html.find("\xE2\x82\xAC 25"), std::string::npos);
    EXPECT_NE(html.find("<!--EMAILTO[]EMAILTO-->"), std::string::npos) << "the envelope stays with the program";
    // The page says what the part says: UTF-8.
    EXPECT_NE(html.find("content=\"text/html; charset=utf-8\""), std::string::npos) << html;
    EXPECT_EQ(html.find("windows-1252"), std::string::npos) << html;
    // The Sent copy keeps its envelope and its picture references; the draft is gone.
    EXPECT_EQ(Files(OutputEmailDrafts()), 0);
    TStringList sentFiles;
    ScanFiles(sentFiles, OutputEmailSent(), "htm");
    ASSERT_EQ(sentFiles.Count(), 1);
    AnsiString copy;
    LoadFromFile(OutputEmailSent() + ExtractFileName(sentFiles[0]), copy);
    const TEmailEnvelope e = ReadEmailEnvelope(copy);
    EXPECT_EQ(e.Subject, "Price \x80 25");
    EXPECT_EQ(e.Recipients, "\"Ann Lee\" <ann@example.com>\r\nnobody@example.com\r\n");
    EXPECT_EQ(e.Attachments, attachment + "\r\n");
    EXPECT_NE(copy.find("src=\"../images/logo.png\""), AnsiString::npos);
    EXPECT_NE(copy.find("charset=windows-1252"), AnsiString::npos) << "the stored copy stays in its own encoding";
}

// A file the e-mail needs that cannot be read stops every way of sending before anything leaves: the
// error box names the file, the server gets nothing, no preview, kept e-mail or Sent copy is written and
// no success is told.
TEST_F(ComposerTest, AFileThatCannotBeReadStopsEveryWayOfSending) {
    TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {}, false});
    UseServer(peer, false);
    std::vector<AnsiString> errors;
    OnAplError = [&errors](const AnsiString& text) { errors.push_back(text); };
    std::vector<AnsiString> opened;
    ShellOpenHook = [&opened](const AnsiString& verb, const AnsiString& target) {
        opened.push_back(verb + " " + target);
        return 0;
    };
    const AnsiString missing = AnsiString(home.Path()) + "gone away.pdf";
    const AnsiString picture = OutputTo("images") + "logo.png";
    TStringList attachments;
    attachments.Add(attachment);
    attachments.Add(missing);
    const auto outlook = [&](int mode) {
        return [&, mode] { return SendMailThroughOutlook("\"Ann Lee\" <ann@example.com>; ", "Reminder", Body(), mode, &attachments); };
    };
    // The composer's Send: the window stays open with its e-mail.
    const auto compose = [&](bool attach) {
        return [&, attach] {
            TMailList list;
            list.Add("\"Ann Lee\" <ann@example.com>");
            bool stayed = false;
            const bool sent = Compose(list, "Report", [&](TFIEemail* f) {
                if (attach) {
                    f->AddAttachment(attachment);
                    f->AddAttachment(missing);
                }
                f->SendOne();
                stayed = f->ModalResult() == mrNone && !f->Sent;
                EXPECT_EQ(Files(OutputEmailDrafts()), 1) << "the draft stays";
            });
            EXPECT_TRUE(stayed);
            return sent;
        };
    };
    struct TCase {
        const char* Name;
        std::function<bool()> Send;
        AnsiString File; // the file the error names
    } cases[] = {
        {"Send, an attachment gone", compose(true), missing},
        {"Send, a picture of the body gone", compose(false), picture},
        {"Send immediately", outlook(5), missing},
        {"Save e-mails in Inbox", outlook(4), missing},
        {"Preview e-mail", outlook(3), missing},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        errors.clear();
        boxes.Shown.clear();
        const bool pictureGone = c.File == picture;
        if (pictureGone) std::filesystem::rename(Host(picture), Host(picture) + ".aside");
        EXPECT_FALSE(c.Send());
        if (pictureGone) std::filesystem::rename(Host(picture) + ".aside", Host(picture));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Cannot open file \"" + c.File + "\"", 0), 0u) << errors[0];
        EXPECT_FALSE(boxes.Has("E-mail has been sent"));
        EXPECT_FALSE(boxes.Has("handed to the mail program"));
        EXPECT_FALSE(boxes.Has("saved in the Drafts folder"));
        EXPECT_EQ(peer.Count(), 0);
        EXPECT_EQ(Files(OutputEmailSent()), 0);
        EXPECT_EQ(Files(OutputEmailDrafts()), 0);
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(std::filesystem::exists(Host(OutputEmailOutlook())) &&
                     !std::filesystem::is_empty(Host(OutputEmailOutlook())));
    }
    // With the file back every way goes through.
    attachments.Delete(1);
    EXPECT_TRUE(outlook(5)());
    EXPECT_EQ(peer.Count(), 1);
    ShellOpenHook = nullptr;
}

// The progress window of a delivery is titled "Tarvelix SMTP" and says "Sending E-mail..."; its Cancel
// stops the transfer, the e-mail stays unsent with the delivery log shown, and a second Send goes through.
TEST_F(ComposerTest, CancelInTheProgressWindowStopsTheTransferAndASecondSendGoesThrough) {
    TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {}, false});
    UseServer(peer, false);
    // A large attachment: many lines, each of which lets the window's timer run.
    const AnsiString big = AnsiString(home.Path()) + "big.bin";
    {
        std::ofstream out(Host(big), std::ios::binary);
        for (int i = 0; i < 1 << 20; ++i) out.put(char(i * 7));
    }
    TMailList list;
    list.Add("\"Ann Lee\" <ann@example.com>");
    AnsiString caption, text, report;
    bool cancelled = false;
    TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObject*) {
        if (!Progress || cancelled) return;
        caption = Progress->Form()->Caption();
        text = Progress->Form()->LabTitle->Caption();
        cancelled = true;
        Progress->Form()->BtnCancel->Click();
    });
    EXPECT_TRUE(Compose(list, "Big", [&](TFIEemail* f) {
        f->AddAttachment(big);
        AnswerNextModal([&](TCustomForm* r) {
            if (auto* memo = dynamic_cast<TFMemoReport*>(r)) report = memo->Memo1->Text();
            r->SetModalResult(mrOk);
        });
        f->SendOne();
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(f->Sent);
        EXPECT_EQ(f->ModalResult(), mrNone);
        EXPECT_EQ(Files(OutputEmailDrafts()), 1);
        timer.SetEnabled(false);
        f->SendOne();
    }));
    EXPECT_EQ(caption, "Tarvelix SMTP");
    EXPECT_EQ(text, "Sending E-mail...");
    EXPECT_NE(report.find("MAIL FROM"), AnsiString::npos) << report;
    ASSERT_EQ(peer.Count(), 1) << "the cancelled transfer delivered nothing";
    EXPECT_EQ(peer.Facts(1)["Subject"], std::vector<std::string>{"Big"});
    EXPECT_EQ(Files(OutputEmailSent()), 1);
}

TEST_F(ComposerTest, SeparateEmailsGreetEachRecipientAndKeepTheDraftUntilAllAreSent) {
    TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {"carl@example.com"}, false});
    UseServer(peer, false);
    TMailList list;
    list.Add("\"Ann Lee\" <ann@example.com>");
    list.Add("\"Bob Ray\" <bob@example.com>");
    std::vector<AnsiString> statuses;
    EXPECT_TRUE(Compose(list, "Lessons", [&](TFIEemail* f) {
        f->SendSeparate();
        statuses.push_back(f->SBar->SimpleText());
    }));
    ASSERT_EQ(peer.Count(), 2);
    EXPECT_NE(peer.Facts(1)["text"][0].find("Dear <!--DEAR_NAMEs-->Ann Lee<!--DEAR_NAMEe-->"), std::string::npos);
    EXPECT_NE(peer.Facts(2)["text"][0].find("Dear <!--DEAR_NAMEs-->Bob Ray<!--DEAR_NAMEe-->"), std::string::npos);
    EXPECT_EQ(peer.Facts(2)["To"], std::vector<std::string>{"Bob Ray <bob@example.com>"});
    EXPECT_EQ(Files(OutputEmailSent()), 2);
    EXPECT_EQ(Files(OutputEmailDrafts()), 0);

    // The second of two refused: the first is sent, the draft stays for the next try.
    TMailList two;
    two.Add("\"Ann Lee\" <ann@example.com>");
    two.Add("\"Carl Po\" <carl@example.com>");
    EXPECT_FALSE(Compose(two, "Again", [&](TFIEemail* f) {
        AnswerNextModal([](TCustomForm* r) { r->SetModalResult(mrOk); });
        f->SendSeparate();
        EXPECT_EQ(f->ModalResult(), mrNone);
        EXPECT_EQ(Files(OutputEmailDrafts()), 1) << "the draft stays after a partial run";
        EXPECT_TRUE(FileExists(f->FileName()));
    }));
    EXPECT_EQ(peer.Count(), 3);
    EXPECT_EQ(Files(OutputEmailSent()), 3);
}

TEST_F(ComposerTest, CloseRulesForNewReopenedAndReaddressedEmails) {
    TMailList list;
    list.Add("ann@example.com");
    // An untouched new e-mail leaves nothing behind.
    EXPECT_FALSE(Compose(list, "Hello", [](TFIEemail* f) { EXPECT_EQ(f->ChangeCount(), 0); }));
    EXPECT_EQ(Files(OutputEmailDrafts()), 0);
    // A changed one is kept on Yes.
    boxes.Answers = {true};
    EXPECT_FALSE(Compose(list, "Kept", [](TFIEemail* f) { f->TypeText("Hi "); }));
    EXPECT_TRUE(boxes.Has("Would you like to save this e-mail to Drafts folder?"));
    TStringList drafts;
    ScanFiles(drafts, OutputEmailDrafts(), "htm");
    ASSERT_EQ(drafts.Count(), 1);
    // Reopened and closed unchanged, it stays.
    AnsiString file = OutputEmailDrafts() + ExtractFileName(drafts[0]);
    AnswerNextModal([](TCustomForm* form) {
        auto* f = dynamic_cast<TFIEemail*>(form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->eSubject->Text(), "Kept");
        EXPECT_EQ(f->eTo->Text(), "ann@example.com; ");
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(OpenStoredEmail(file));
    EXPECT_TRUE(FileExists(file));
    // A Sent e-mail given a new recipient is written to Drafts under its own name; the Sent file stays.
    ForceDirectories(OutputEmailSent());
    const AnsiString sent = OutputEmailSent() + "2010-11-02 14.05~PC1abc.htm";
    TMailList old;
    old.Add("ann@example.com");
    AnsiString html = Body();
    WriteEmailEnvelope(sent, old, "Old", "", html);
    picker.Give = {"\"Dora Ex\" <dora@example.com>"};
    AnsiString opened = sent;
    AnswerNextModal([](TCustomForm* form) {
        auto* f = dynamic_cast<TFIEemail*>(form);
        ASSERT_NE(f, nullptr);
        f->bTo->Click();
        EXPECT_EQ(f->eTo->Text(), "ann@example.com; \"Dora Ex\" <dora@example.com>; ");
        f->ResetChanges();
        form->SetModalResult(mrCancel);
    });
    OpenStoredEmail(opened);
    EXPECT_EQ(opened, OutputEmailDrafts() + "2010-11-02 14.05~PC1abc.htm");
    EXPECT_TRUE(FileExists(sent));
    AnsiString redraft;
    LoadFromFile(opened, redraft);
    EXPECT_EQ(ReadEmailEnvelope(redraft).Recipients, "ann@example.com\r\n\"Dora Ex\" <dora@example.com>\r\n");
    EXPECT_EQ(ReadEmailEnvelope(redraft).Subject, "Old");
}

TEST_F(ComposerTest, NoAccountNameOrNoRecipientSendsNothing) {
    TMailList list;
    TbEma->DefaultAccount.AccountType = 1;
    EXPECT_FALSE(Compose(list, "S", [](TFIEemail* f) {
        EXPECT_FALSE(f->SendMailMessage(*f->MailList));
        f->ResetChanges();
    }));
    EXPECT_TRUE(boxes.Has("Outgoing mail (SMTP) account required"));
    TbEma->DefaultAccount.AccountName = "Somewhere";
    EXPECT_FALSE(Compose(list, "S", [](TFIEemail* f) {
        EXPECT_FALSE(f->SendMailMessage(*f->MailList));
        f->ResetChanges();
    }));
    EXPECT_TRUE(boxes.Has("Recipient e-mail address required"));
}

TEST_F(ComposerTest, TheMailModuleAnswersWhetherTheEmailWasSent) {
    TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {}, false});
    UseServer(peer, false);
    InstallMail();
    TMailList list;
    list.Add("\"Ann Lee\" <ann@example.com>");
    // Closed without sending: not made.
    AnswerNextModal([](TCustomForm* form) { form->SetModalResult(mrCancel); });
    EXPECT_FALSE(MailNeighbour().ComposeNewEmail(list, "Lessons", Body(), nullptr));
    // Sent: made.
    AnswerNextModal([](TCustomForm* form) {
        if (auto* f = dynamic_cast<TFIEemail*>(form)) f->SendOne();
        if (form->ModalResult() == mrNone) form->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(MailNeighbour().ComposeNewEmail(list, "Lessons", Body(), nullptr));
    EXPECT_EQ(peer.Count(), 1);
    InstallMailNeighbour(nullptr);
}

TEST_F(ComposerTest, ASavedMailingListOpensInTheDesktopsTextEditor) {
    std::vector<AnsiString> opened;
    ShellOpenHook = [&opened](const AnsiString& verb, const AnsiString& target) {
        opened.push_back(verb + " " + target);
        return 0;
    };
    TMailList list;
    list.Add("\"Ann Lee\" <ann@example.com>");
    list.Add("bob@example.com");
    list.FileName = "Year 2010.lst";
    Compose(list, "Lessons", [](TFIEemail* f) {
        EXPECT_EQ(f->eTo->Text(), "Mailing_List:_Year_2010.lst");
        f->eTo->OnDblClick(f->eTo);
    });
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("open ", 0), 0u) << opened[0];
    const AnsiString file = opened[0].substr(5);
    EXPECT_EQ(ExtractFileName(file), "Year 2010.txt");
    AnsiString text;
    LoadFromFile(file, text);
    EXPECT_EQ(text, "Mailing List: Year 2010.lst\r\nDO NOT EDIT THIS FILE\r\nUse Mailing List command from Mail Menu\r\n"
                    "---------------------------------------\r\n\r\n\"Ann Lee\" <ann@example.com>\r\nbob@example.com\r\n");
    DeleteFile(file);
}

TEST_F(ComposerTest, TheOutlookMethodsKeepTheEmailForLaterOrSendItAtOnce) {
    TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {}, false});
    UseServer(peer, false);
    TStringList attachments;
    attachments.Add(attachment);
    // "Save e-mails in Inbox": a draft of the Outgoing Mail Manager with its envelope, nothing sent.
    EXPECT_TRUE(SendMailThroughOutlook("\"Ann Lee\" <ann@example.com>; bob@example.com; ", "Reminder", Body(), 4,
                                       &attachments));
    EXPECT_TRUE(boxes.Has("The e-mail has been saved in the Drafts folder of the Outgoing Mail Manager"));
    EXPECT_EQ(peer.Count(), 0);
    TStringList drafts;
    ScanFiles(drafts, OutputEmailDrafts(), "htm");
    ASSERT_EQ(drafts.Count(), 1);
    AnsiString stored;
    LoadFromFile(OutputEmailDrafts() + ExtractFileName(drafts[0]), stored);
    const TEmailEnvelope e = ReadEmailEnvelope(stored);
    EXPECT_EQ(e.Recipients, "\"Ann Lee\" <ann@example.com>\r\nbob@example.com\r\n");
    EXPECT_EQ(e.Subject, "Reminder");
    EXPECT_EQ(e.Attachments, attachment + "\r\n");
    EXPECT_NE(stored.find("Dear <!--DEAR_NAMEs-->Ann Lee<!--DEAR_NAMEe-->"), AnsiString::npos);

    // "Send immediately": delivered through the program's own account, its copy in Sent.
    EXPECT_TRUE(SendMailThroughOutlook("\"Ann Lee\" <ann@example.com>; ", "Reminder now", Body(), 5, &attachments));
    EXPECT_TRUE(boxes.Has("E-mail has been sent"));
    ASSERT_EQ(peer.Count(), 1);
    auto f = peer.Facts(1);
    EXPECT_EQ(f["Subject"], std::vector<std::string>{"Reminder now"});
    EXPECT_EQ(f["To"], std::vector<std::string>{"Ann Lee <ann@example.com>"});
    ASSERT_EQ(f["part"].size(), 4u);
    EXPECT_EQ(f["part"][3].rfind("application/pdf|attachment|report 1.pdf|", 0), 0u) << f["part"][3];
    EXPECT_NE(f["text"][0].find("Dear <!--DEAR_NAMEs-->Ann Lee<!--DEAR_NAMEe-->"), std::string::npos);
    EXPECT_EQ(Files(OutputEmailSent()), 1);
    EXPECT_EQ(Files(OutputEmailDrafts()), 1) << "the kept draft stays";

    // No account to send with: said so, nothing sent, false.
    TbEma->DefaultAccount = TDefaultMailAccount{};
    TbEma->DefaultAccount.AccountType = 1;
    EXPECT_FALSE(SendMailThroughOutlook("ann@example.com; ", "Again", Body(), 5, nullptr));
    EXPECT_TRUE(boxes.Has("Outgoing mail (SMTP) account required"));
    EXPECT_EQ(peer.Count(), 1);
}

TEST_F(ComposerTest, InsertMenuTypesTextsAndDatesAtTheFixedClock) {
    TMailList list;
    Compose(list, "", [](TFIEemail* f) {
        f->PopInsert->OnPopup(f->PopInsert);
        EXPECT_EQ(f->DateMenu->Items(0)->Caption(), "Tuesday, 2 November 2010");
        EXPECT_EQ(f->DateMenu->Items(8)->Caption(), "2010-11-02");
        EXPECT_EQ(f->DateAmPmMenu->Items(2)->Caption(), "02/11/2010 02:05 pm");
        ASSERT_TRUE(f->CWBrowser->FindText("Your lesson"));
        f->DateMenu->Items(8)->Click();
        EXPECT_NE(f->CWBrowser->EditText().find("2010-11-02 costs"), AnsiString::npos) << f->CWBrowser->EditText();
        EXPECT_EQ(InternetDateTime(), "Tue, 2 Nov 2010 14:05:09 +0000");
        f->ResetChanges();
    });
}

// ---- The mail folders window ----

TEST(MailFolderTexts, PreviewAndSentColumn) {
    struct Case {
        const char* html;
        const char* preview;
    };
    const Case cases[] = {
        {"<!--EMAIL_BLOCK--><p>Hello <b>you</b></p><P>Line\ttwo</P><!--EMAIL_END-->", "Hello you\r\nLine two"},
        {"<p>no block</p>", ""},
        {"<!--EMAIL_BLOCK-->before tag<p>&amp; kept</p><!--EMAIL_END-->", "before tag\r\n&amp; kept"},
        {"<!--EMAIL_BLOCK--><!--SUBJECT[secret]SUBJECT--><p>x</p><!--EMAIL_END-->", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractPreviewText(c.html), c.preview) << c.html;
    FormatSettings() = TFormatSettings::EnglishGB();
    EXPECT_EQ(MailFileDateText("2010-11-02 14.30~PC1x.htm").substr(0, 1).empty(), false);
    EXPECT_NE(MailFileDateText("2010-11-02 14.30~PC1x.htm").find(" 14:30"), AnsiString::npos);
    EXPECT_EQ(MailFileDateText("2010-13-02 14.30~PC1x.htm"), "Date Error");
    EXPECT_EQ(MailFileDateText("notes.htm"), "Date Error");
}

class FoldersTest : public ComposerTest {
protected:
    void Store(const AnsiString& folder, const AnsiString& name, const AnsiString& to, const AnsiString& subject,
               const AnsiString& listName = "") {
        ForceDirectories(folder);
        TMailList list;
        list.Add(to);
        list.FileName = listName;
        AnsiString html = Body();
        WriteEmailEnvelope(folder + name, list, subject, "", html);
    }
};

TEST_F(FoldersTest, ListsSortsPreviewsDeletesAndStartsNewMail) {
    Store(OutputEmailSent(), "2010-11-02 14.30~PC1a.htm", "bob@example.com", "Beta");
    Store(OutputEmailSent(), "2010-11-01 09.00~PC1b.htm", "ann@example.com", "Alpha", "Year 2010.lst");
    Store(OutputEmailSent(), "broken name.htm", "carl@example.com", "Gamma");
    TFMailFolders w(Application);
    EXPECT_EQ(w.SBar->SimpleText(), " 0 Items") << "Drafts first, empty";
    w.Sent->Click();
    EXPECT_EQ(w.SBar->SimpleText(), " 3 Items");
    EXPECT_EQ(w.GridTitle->Caption(), "Sent");
    EXPECT_NE(w.LV->Cells(0, 1).find(" 09:00"), AnsiString::npos) << w.LV->Cells(0, 1);
    EXPECT_EQ(w.LV->LeftCol(), 0) << "the Sent column shows";
    EXPECT_EQ(w.LV->Cells(1, 1), "Year 2010.lst");
    EXPECT_EQ(w.LV->Cells(2, 2), "Beta");
    EXPECT_EQ(w.LV->Cells(0, 3), "Date Error");
    EXPECT_EQ(w.LV->Cells(1, 3), "carl@example.com; ");
    // The direction flips on every click, whichever column.
    w.ColumnClick(2);
    EXPECT_TRUE(w.Descending());
    EXPECT_EQ(w.LV->Cells(2, 1), "Gamma");
    w.ColumnClick(2);
    EXPECT_EQ(w.LV->Cells(2, 1), "Alpha");
    w.ColumnClick(0);
    EXPECT_TRUE(w.Descending());
    EXPECT_EQ(w.LV->Cells(0, 1), "Date Error");
    w.Show();
    ProcessPendingEvents();
    w.LV->SetRow(1);
    w.ShowPreview();
    EXPECT_EQ(w.ePreview->Text(), "Your lesson costs \x80 25.");
    std::unique_ptr<TBitmap> shot = GrabControl(&w);
    picture::SaveGallery(*shot, "mail_folders");
    // The help link opens the window's help page.
    std::vector<AnsiString> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 0;
    };
    w.HelpTopic->Click();
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_8131-Outgoing_Mail.htm"), AnsiString::npos) << opened[0];
    // Deleting the last row selects the new last one; the only row leaves no preview.
    w.LV->SetRow(3);
    boxes.Answers = {true, true, true};
    w.DeleteSelected();
    EXPECT_EQ(w.Items().size(), 2u);
    EXPECT_EQ(w.LV->Row(), 2);
    w.DeleteSelected();
    w.DeleteSelected();
    EXPECT_TRUE(w.Items().empty());
    EXPECT_EQ(w.ePreview->Text(), "");
    EXPECT_EQ(w.SBar->SimpleText(), " 0 Items");
    // New Mail opens the composer on the default template.
    RegisterTemplateSets();
    WriteMissingTemplateSets();
    bool composer = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* f = dynamic_cast<TFIEemail*>(form);
        composer = f && f->CWBrowser->EditText().find("Your message here...") != AnsiString::npos;
        form->SetModalResult(mrCancel);
    });
    w.NewMail();
    EXPECT_TRUE(composer);
}

} // namespace
