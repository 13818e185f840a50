// The road of a school's e-mails made by the program: the program started through its entry with main()'s
// installs on a fresh home, its default SMTP account on a loopback server, makes a diary with an
// instructor and a pupil with two lessons this week. Mail > "E-mail weekly table to instructor" opens the
// composer on the shipped weekly table with the week's lessons, and sends it; a lesson's reminder is saved
// to Drafts from the composer, found in the Outgoing Mail Manager with its recipient, subject and preview
// and reopened with them; the reminder template's table cell is edited in the template editor of E-mail
// Options; with "Send immediately" a reminder goes straight to the server; with "Save e-mails in Inbox"
// the invoices' report e-mail is kept in Drafts and listed. The program writes what it saw.

#include <libxml/HTMLparser.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../money/money_road.h"
#include "../money/road_lesson.h"
#include "diary/celledit.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "mail/emailoptions.h"
#include "mail/expohtml.h"
#include "mail/ieemail.h"
#include "mail/ietemp.h"
#include "mail/mailfolders.h"
#include "money/invoice.h"
#include "money/invoicenew.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls.h"
#include "support/smtp_peer.h"
#include "shell/diary_seam.h"
#include "support/temp_folder.h"

namespace mail_test {
namespace {

using money_test::Day;

// The mail folders window on Drafts: every row with its preview noted, the row of the subject reopened in
// the composer.
void ListDrafts(TRoad& road, const std::string& what, const AnsiString& subject) {
    AnswerNextModal([&road, what, subject](TCustomForm* form) {
        auto* w = dynamic_cast<TFMailFolders*>(form);
        if (!w) return form->SetModalResult(mrCancel);
        w->Drafts->Click();
        road.Note(what + " drafts: " + std::string(w->SBar->SimpleText()));
        int chosen = 0;
        for (int r = 1; r <= int(w->Items().size()); ++r) {
            w->LV->SetRow(r);
            w->ShowPreview();
            road.Note(what + " row: " + std::string(w->LV->Cells(1, r)) + " | " + std::string(w->LV->Cells(2, r)) +
                      " | " + OneLine(w->ePreview->Text()));
            if (w->LV->Cells(2, r) == subject) chosen = r;
        }
        road.Picture("road-handoffs-" + what + "-drafts", w);
        if (chosen == 0) return form->SetModalResult(mrOk);
        w->LV->SetRow(chosen);
        AnswerNextModal([&road, what](TCustomForm* c) {
            auto* f = dynamic_cast<TFIEemail*>(c);
            road.Note(what + " reopened: " + (f ? std::string(f->eTo->Text()) + " | " + std::string(f->eSubject->Text())
                                                : std::string(c->Name())));
            c->SetModalResult(mrCancel);
        });
        w->OpenSelected();
        form->SetModalResult(mrOk);
    });
    road.Click("DiaryMailManager1");
}

// The send method chosen in Mail > E-mail Options: 1 the composer, 4 kept in Drafts, 5 sent at once.
void ChooseMethod(TRoad& road, int method) {
    AnswerNextModal([method](TCustomForm* form) {
        auto* f = dynamic_cast<TFEmailOptions*>(form);
        if (!f) return form->SetModalResult(mrCancel);
        // A click on a radio button checks it, then tells the window.
        auto click = [](TRadioButton* r) {
            r->SetChecked(true);
            r->Click();
        };
        if (method == 1) {
            click(f->bSEO_OVU_SMTP);
        } else {
            click(f->bSEO_MS_OUTLOOK);
            click(method == 4 ? f->bSEO_MS_OUTLOOK_OUTBOX : f->bSEO_MS_OUTLOOK_SEND);
        }
        f->BtnOK->Click();
    });
    road.Click("EmailOptions1");
    road.Note("method: " + std::to_string(SEO));
}

// The booking page of the lesson, its reminder menu's "E-mail this lesson to pupil".
void RemindPupil(TRoad& road, const AnsiString& lesson, const std::function<void()>& after) {
    TbLsn->LocateSID(lesson);
    AnswerNextModal([&road, after](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        if (!page) return form->SetModalResult(mrCancel);
        after();
        auto* menu = page->ReminderMenu;
        if (auto* item = menu ? dynamic_cast<TMenuItem*>(menu->FindComponent("MiRemindPupils")) : nullptr)
            item->Click();
        else
            road.Note("no reminder menu");
        page->SetModalResult(mrCancel);
    });
    SendMessage(FMain->Handle(), UM_SHOWWINDOW, 4, 0);
    if (PendingModalAnswers() != 0) road.Note("unanswered reminder");
    ClearTestAnswers();
}

void Drive(TRoad& road, const std::string& home) {
    ShellOpenHook = [](const AnsiString&, const AnsiString&) { return 0; };
    const std::string port = test_support::ReadWholeFile(home + "smtp-port");
    TbEma->OpenView(0);
    TbEma->AppendNew(false);
    TbEma->AccountName->SetAsString("Loopback");
    TbEma->Email->SetAsString("school@example.com");
    TbEma->Host->SetAsString("127.0.0.1");
    TbEma->Port->SetAsInteger(std::stoi(port));
    TbEma->Timeout->SetAsInteger(30);
    TbEma->Tested->SetAsBoolean(true);
    TbEma->Default->SetAsBoolean(true);
    TbEma->Post(false);
    TbEma->LoadMemoryLists();
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Email->SetAsString("bob@example.com");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->LocateSID(amy);
    TbPup->Edit(true);
    TbPup->Email->SetAsString("amy@example.com");
    TbPup->Post(true);
    TbPup->SelectPupil(amy);
    const AnsiString first = money_test::Lesson(amy, Day(11), 600, 25);
    money_test::Lesson(amy, Day(13), 840, 30);
    DiaryNeighbour().LoadWeekData();
    road.Note("template file: " + std::string(ToOSPath(PathTemplEmail() + "Booking-Reminder-Lesson.htm")));

    // Mail > "E-mail weekly table to instructor": the composer on the week's lessons, sent.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* f = dynamic_cast<TFIEemail*>(form);
        road.Note("weekly composer: " + std::string(f ? f->eTo->Text() + " | " + f->eSubject->Text() : form->Name()));
        if (!f) return form->SetModalResult(mrCancel);
        road.Note("weekly text: " + OneLine(f->CWBrowser->EditText()));
        road.Picture("road-handoffs-weekly", f);
        road.Box(mrOk);
        f->SendOne();
    });
    road.Click("Emailthisweektoinstructor1");

    // A reminder saved to Drafts from the composer, then found and reopened.
    RemindPupil(road, first, [&road] {
        AnswerNextModal([&road](TCustomForm* form) {
            auto* f = dynamic_cast<TFIEemail*>(form);
            road.Note("reminder composer: " + std::string(f ? f->eTo->Text() + " | " + f->eSubject->Text() : form->Name()));
            if (!f) return form->SetModalResult(mrCancel);
            road.Box(mrOk);
            f->bSave->Click();
            f->SetModalResult(mrCancel);
        });
    });
    ListDrafts(road, "reminder", "Lesson Reminder from Greenway Driving");

    // E-mail Options > Templates > "Booking-Reminder-Lesson.htm" > Design: the table's "Duration" label
    // becomes "Length", saved.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* f = dynamic_cast<TFEmailOptions*>(form);
        if (!f) return form->SetModalResult(mrCancel);
        f->Folio1->SetActivePageIndex(1);
        f->eTemplates->SetItemIndex(f->eTemplates->Items()->IndexOf("Booking-Reminder-Lesson.htm"));
        AnswerNextModal([&road](TCustomForm* e) {
            auto* editor = dynamic_cast<TFIEtemp*>(e);
            road.Note("editor: " + std::string(editor ? editor->Caption() : e->Name()));
            if (!editor) return e->SetModalResult(mrCancel);
            road.Note(std::string("found: ") + (editor->CWBrowser->FindText("Duration") ? "yes" : "no"));
            editor->CWBrowser->TypeText("Length");
            road.Picture("road-handoffs-template-editor", editor);
            editor->SaveDocument();
            editor->SetModalResult(mrOk);
        });
        if (auto* design = dynamic_cast<TButton*>(f->FindComponent("bDesign"))) design->Click();
        f->CancelBtn->Click();
    });
    road.Click("EmailOptions1");

    // "Send immediately": the reminder goes to the server without the composer.
    ChooseMethod(road, 5);
    RemindPupil(road, first, [&road] { road.Box(mrOk); });

    // "Save e-mails in Inbox": the invoices' report e-mail waits in Drafts.
    ChooseMethod(road, 4);
    road.Box(mrYes);
    TFInvoiceNew::CreatePayAsYouGoInvoice(amy, true, Day(14));
    ClearTestAnswers();
    AnswerNextModal([&road](TCustomForm* form) {
        auto* w = dynamic_cast<TFInvoice*>(form);
        if (!w) return form->SetModalResult(mrCancel);
        AnswerNextModal([&road](TCustomForm* f) {
            auto* d = dynamic_cast<TFExpoHtml*>(f);
            if (!d) return f->SetModalResult(mrCancel);
            road.Box(mrOk);
            dynamic_cast<TButton*>(d->FindComponent("GenerateEmailTempl"))->Click();
            if (d->ModalResult() == mrNone) d->CancelBtn->Click();
        });
        w->ShowHtmlExport();
        w->SetModalResult(mrOk);
    });
    road.Click("Invoices1");
    ListDrafts(road, "report", "Greenway Driving");
    ChooseMethod(road, 1);
    ShellOpenHook = nullptr;
}

TEST(MailHandoffsRoadProgram, Runs) {
    TRoad road;
    money_test::RunMoneyRoadProgram(road, [&road](const std::string& home) { Drive(road, home); });
}

// The structure of an HTML file as libxml2 reads it: each element with its attributes, each comment, and
// each text that is not blank (blanks collapsed), one a line in document order. The nesting is left out:
// the editor may place a marker comment inside the paragraph beside it, which the template engine reads
// the same.
std::vector<std::string> Structure(const std::string& file) {
    std::vector<std::string> out;
    htmlDocPtr doc = htmlReadFile(file.c_str(), "windows-1252",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return out;
    auto walk = [&](auto&& self, xmlNodePtr parent) -> void {
        for (xmlNodePtr n = parent->children; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) {
                std::string line = std::string("<") + reinterpret_cast<const char*>(n->name);
                for (xmlAttrPtr a = n->properties; a; a = a->next) {
                    xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
                    line += std::string(" ") + reinterpret_cast<const char*>(a->name) + "=" +
                            (v ? reinterpret_cast<const char*>(v) : "");
                    xmlFree(v);
                }
                out.push_back(line + ">");
                self(self, n);
            } else if (n->type == XML_COMMENT_NODE) {
                out.push_back(std::string("<!--") + reinterpret_cast<const char*>(n->content) + "-->");
            } else if (n->type == XML_TEXT_NODE) {
                std::string text;
                bool gap = false;
                for (const char* c = reinterpret_cast<const char*>(n->content); *c; ++c) {
                    if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n') {
                        gap = !text.empty();
                        continue;
                    }
                    if (gap) text += ' ';
                    gap = false;
                    text += *c;
                }
                if (!text.empty()) out.push_back("\"" + text + "\"");
            }
        }
    };
    walk(walk, reinterpret_cast<xmlNodePtr>(doc));
    xmlFreeDoc(doc);
    return out;
}

TEST(MailHandoffsRoad, GeneratedEmailsKeepTheirLessonsAndEnvelopeAndGoWhereTheMethodSays) {
    test_support::TSmtpPeer peer({test_support::TSmtpPeer::Plain, "", "", {}, false});
    test_support::TTempFolder folder{"tarvelix-handoffs-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home + "install.ini") << "[install]\r\nSchoolName=Greenway Driving\r\n";
    std::ofstream(home + "smtp-port") << peer.Port;
    const auto [ok, all] = LaunchAndReadRoad("MailHandoffsRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    auto line = [&all](const std::string& label) { return money_test::After(all, label); };
    const std::string tue = "Tue, 11 Mar 2025", thu = "Thu, 13 Mar 2025";

    // The weekly table: the composer on the week's two lessons for the instructor, sent.
    EXPECT_NE(line("weekly composer: ").find("bob@example.com"), std::string::npos) << all;
    EXPECT_NE(line("weekly composer: ").find(" | Lessons Reminder from Greenway Driving"), std::string::npos) << all;
    const std::string weekly = line("weekly text: ");
    for (const std::string& part : {tue, thu, std::string("10:00"), std::string("14:00"), std::string("Amy Pond")})
        EXPECT_NE(weekly.find(part), std::string::npos) << part << "\n" << weekly;
    for (const char* gone : {"Your message here", "[/Period]", "[/InstructorName]", "[LsnDate]"})
        EXPECT_EQ(weekly.find(gone), std::string::npos) << gone << "\n" << weekly;
    ASSERT_GE(peer.Count(), 1) << all;
    auto mail = peer.Facts(1);
    EXPECT_EQ(mail["Subject"], std::vector<std::string>{"Lessons Reminder from Greenway Driving"});
    ASSERT_FALSE(mail["text"].empty());
    EXPECT_NE(mail["text"][0].find(tue), std::string::npos) << mail["text"][0];
    EXPECT_NE(mail["text"][0].find(thu), std::string::npos);
    // Its background picture travels with it, and its page names the charset it is sent in.
    bool background = false;
    for (const std::string& p : mail["part"]) background = background || p.rfind("image/png|inline|Email-back.png|", 0) == 0;
    EXPECT_TRUE(background) << all;
    EXPECT_NE(mail["text"][0].find("charset=utf-8"), std::string::npos) << mail["text"][0];
    EXPECT_EQ(mail["text"][0].find("windows-1252"), std::string::npos) << mail["text"][0];
    EXPECT_EQ(mail["X-Unsent"], std::vector<std::string>{""}) << "a delivered e-mail is no draft";

    // The reminder saved from the composer: listed with its recipient, subject and preview, and reopened
    // with them.
    EXPECT_NE(line("reminder composer: ").find("amy@example.com"), std::string::npos) << all;
    EXPECT_NE(all.find("box: The e-mail has been saved to draft folder\n"), std::string::npos) << all;
    EXPECT_EQ(line("reminder drafts: "), " 1 Items") << all;
    const std::string reminderRow = line("reminder row: ");
    EXPECT_NE(reminderRow.find("amy@example.com"), std::string::npos) << reminderRow;
    EXPECT_NE(reminderRow.find(" | Lesson Reminder from Greenway Driving | "), std::string::npos) << reminderRow;
    EXPECT_NE(reminderRow.find("This is a reminder of your driving lesson."), std::string::npos) << reminderRow;
    EXPECT_NE(reminderRow.find("11 Mar 2025"), std::string::npos) << reminderRow;
    EXPECT_NE(line("reminder reopened: ").find("amy@example.com"), std::string::npos) << all;
    EXPECT_NE(line("reminder reopened: ").find(" | Lesson Reminder from Greenway Driving"), std::string::npos) << all;

    // The template editor changed the table's label and nothing else of the template.
    EXPECT_EQ(line("editor: "), "Tarvelix Template Editor") << all;
    EXPECT_EQ(line("found: "), "yes") << all;
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    ASSERT_NE(source, nullptr);
    std::vector<std::string> expected =
        Structure(std::string(source) + "/../../resources/templates/Emails Set1/Booking-Reminder-Lesson.htm");
    ASSERT_FALSE(expected.empty());
    for (std::string& l : expected)
        if (l.find("\"Duration\"") != std::string::npos) l.replace(l.find("Duration"), 8, "Length");
    EXPECT_EQ(Structure(line("template file: ")), expected);

    // "Send immediately": the reminder went straight to the server, in the edited template.
    EXPECT_NE(all.find("method: 5\n"), std::string::npos) << all;
    ASSERT_EQ(peer.Count(), 2) << all;
    mail = peer.Facts(2);
    EXPECT_EQ(mail["Subject"], std::vector<std::string>{"Lesson Reminder from Greenway Driving"});
    ASSERT_EQ(mail["To"].size(), 1u);
    EXPECT_NE(mail["To"][0].find("amy@example.com"), std::string::npos);
    EXPECT_NE(mail["text"][0].find("<td class=\"label\">Length</td>"), std::string::npos) << mail["text"][0];
    EXPECT_NE(mail["text"][0].find("Amy Pond<!--DEAR_NAMEe-->"), std::string::npos) << mail["text"][0];

    // "Save e-mails in Inbox": the report e-mail waits in Drafts beside the reminder, with its envelope.
    EXPECT_NE(all.find("method: 4\n"), std::string::npos) << all;
    EXPECT_EQ(line("report drafts: "), " 2 Items") << all;
    std::string reportRow;
    for (size_t at = all.find("report row: "); at != std::string::npos; at = all.find("report row: ", at + 1)) {
        const std::string row = all.substr(at, all.find('\n', at) - at);
        if (row.find(" | Greenway Driving | ") != std::string::npos) reportRow = row;
    }
    EXPECT_NE(reportRow.find("bob@example.com"), std::string::npos) << all;
    EXPECT_NE(reportRow.find("Please find below Invoices from Greenway Driving."), std::string::npos) << reportRow;
    EXPECT_NE(line("report reopened: ").find(" | Greenway Driving"), std::string::npos) << all;
    EXPECT_NE(all.find("method: 1\n"), std::string::npos) << all;
}

} // namespace
} // namespace mail_test
