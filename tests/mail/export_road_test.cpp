// The road of a user exporting a report: the program started through its entry with main()'s installs on
// a fresh home makes a diary and a pay-as-you-go invoice; in Payments > Invoices the report goes to the
// spreadsheet (from column B) and to the word processor (landscape, after Page Format copies and resets
// the colour scheme), and the HTML Page Generator writes the page from the chosen set and style sheet;
// Mail > E-mail Options then chooses the mail program. The files are read back by openpyxl and
// python-docx; the program writes what it saw and pictures of its windows.

#include <filesystem>
#include <string>

#include "../money/money_road.h"
#include "../money/road_lesson.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "mail/dm_mso.h"
#include "data/dm_common.h"
#include "mail/emailoptions.h"
#include "mail/ieemail.h"
#include "people/pickemail.h"
#include "mail/expohtml.h"
#include "mail/exportoffice.h"
#include "mail/pageformatmono.h"
#include "money/invoice.h"
#include "money/invoicenew.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "support/office_peer.h"
#include "support/temp_folder.h"

namespace mail_test {
namespace {

// The name after the last folder separator (stored paths keep '\\').
std::string FileOf(const AnsiString& path) {
    // Both separators are searched, so "C:\\out\\Invoices.xlsx" and "/out/Invoices.xlsx" both give
    // "Invoices.xlsx"; a name without a folder comes back whole.
    const size_t at = path.find_last_of("\\/");
    return at == AnsiString::npos ? std::string(path) : std::string(path.substr(at + 1));
}

// Works through the program's windows from inside their modal calls. Each AnswerNextModal is
// registered before the call that opens its window, because that call returns only once the window
// has closed; handlers for inner windows are therefore registered inside the handler of the outer
// one. The result is the sequence of road.Note lines, which the launching test compares as text,
// so a changed wording has to be changed there too.
void Drive(TRoad& road) {
    // The desktop's opener: what it is handed is noted.
    ShellOpenHook = [&road](const AnsiString& verb, const AnsiString& target) {
        // Only the file name is noted: the home folder is a temporary one, and its path could not
        // be matched by a fixed expected line.
        road.Note("desktop " + std::string(verb) + ": " + FileOf(target));
        return 0;
    };
    // The default SMTP account on the loopback server.
    const std::string port = test_support::ReadWholeFile(std::string(std::getenv("TARVELIX_ROAD_HOME")) + "smtp-port");
    TbEma->OpenView(0);
    TbEma->AppendNew(false);
    TbEma->AccountName->SetAsString("Loopback");
    TbEma->Email->SetAsString("school@example.com");
    TbEma->Host->SetAsString("127.0.0.1");
    // The port text comes from the file the launching test writes into the home folder. std::stoi
    // throws on text that does not begin with a number, so that file must exist before the program
    // starts.
    TbEma->Port->SetAsInteger(std::stoi(port));
    TbEma->Timeout->SetAsInteger(30);
    // The user name and password must equal the pair given to TSmtpPeer in the launching test.
    TbEma->Username->SetAsString("ann");
    TbEma->Password->SetText("s3cret");
    TbEma->Tested->SetAsBoolean(true);
    TbEma->Default->SetAsBoolean(true);
    TbEma->Post(false);
    // The lists are loaded after the post, so the DefaultAccount noted next reflects the row just
    // stored.
    TbEma->LoadMemoryLists();
    road.Note("default account: " + std::string(TbEma->DefaultAccount.AccountName));

    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->LocateSID(amy);
    TbPup->Edit(true);
    TbPup->Email->SetAsString("amy@example.com");
    TbPup->Post(true);
    // Both lessons lie on days before Day(12), the date handed to the invoice.
    money_test::Lesson(amy, money_test::Day(10), 900, 20);
    money_test::Lesson(amy, money_test::Day(11), 900, 25);
    road.Box(mrYes);
    const AnsiString key = TFInvoiceNew::CreatePayAsYouGoInvoice(amy, true, money_test::Day(12));
    // Drops an answer the invoice creation did not use; left in place it could answer a box of the
    // export steps below.
    ClearTestAnswers();
    road.Note("invoice: " + std::string(key.empty() ? "none" : "made"));

    AnswerNextModal([&road, amy](TCustomForm* form) {
        // A window of another class gives null here. Its name is then noted and it is cancelled,
        // so the run goes on and the log shows which window came instead. The handlers below
        // follow the same pattern.
        auto* w = dynamic_cast<TFInvoice*>(form);
        road.Note("invoices window: " + std::string(w ? w->Caption() : form->Name()));
        if (!w) return form->SetModalResult(mrCancel);

        // Export to MS Excel from column B.
        AnswerNextModal([&road](TCustomForm* f) {
            auto* d = dynamic_cast<TFExportExcel*>(f);
            road.Note("excel dialog: " + std::string(d ? d->Caption() : f->Name()));
            if (!d) return f->SetModalResult(mrCancel);
            // The index counts from zero, so 1 is column B; the launching test accordingly looks
            // for the title in cell B1.
            d->eCol->SetItemIndex(1);
            road.Picture("road-export-excel-dialog", d);
            d->BtnOK->Click();
        });
        w->OneExcelClick(nullptr);
        road.Note("excel file: " + (MSO ? FileOf(MSO->LastFile) : std::string("no module")));

        // Export to MS Word: the page format first (Copy to All, then Reset), then landscape.
        AnswerNextModal([&road](TCustomForm* f) {
            auto* d = dynamic_cast<TFExportWord*>(f);
            road.Note("word dialog: " + std::string(d ? d->Caption() : f->Name()));
            if (!d) return f->SetModalResult(mrCancel);
            // Registered before FormatBtn is clicked, since the page format window opens inside
            // that click and would otherwise find no answer.
            AnswerNextModal([&road](TCustomForm* p) {
                auto* pf = dynamic_cast<TFPageFormatMso*>(p);
                road.Note("page format: " + std::string(pf ? pf->Head1->Caption() : p->Name()));
                if (!pf) return p->SetModalResult(mrCancel);
                road.Picture("road-export-page-format", pf);
                // Each box answer is queued just before the click that asks the question: one for
                // Copy to All, one for Reset.
                road.Box(mrOk);
                pf->bCopyAll->Click();
                road.Box(mrOk);
                pf->bReset->Click();
                road.Note(std::string("page format modified: ") + (pf->Modified ? "yes" : "no"));
                pf->BtnOK->Click();
            });
            d->FormatBtn->Click();
            d->Landscape->SetChecked(true);
            road.Picture("road-export-word-dialog", d);
            d->BtnOK->Click();
        });
        w->OneMswordClick(nullptr);
        road.Note("word file: " + (MSO ? FileOf(MSO->LastFile) : std::string("no module")));

        // Export to HTML: the generator writes the page of the chosen set and style sheet.
        AnswerNextModal([&road, amy](TCustomForm* f) {
            auto* d = dynamic_cast<TFExpoHtml*>(f);
            road.Note("html dialog: " + std::string(d ? d->Caption() : f->Name()));
            if (!d) return f->SetModalResult(mrCancel);
            road.Note("set: " + std::string(d->CurrentSet()) + " style: " + std::string(d->StyleSheetName()) +
                      " template: " + std::string(d->eTempl->Text()));
            road.Picture("road-export-html-dialog", d);
            // The button is reached by its component name, so renaming it in the dialog means
            // renaming it here as well.
            dynamic_cast<TButton*>(d->FindComponent("GenerateHTMLtempl"))->Click();
            // Generate E-mail: the recipient is picked, the page goes to the composer, which sends it.
            AnswerNextModal([&road, amy](TCustomForm* p) {
                auto* picker = dynamic_cast<TFPickEmail*>(p);
                road.Note("recipients: " + std::string(picker ? picker->Caption() : p->Name()));
                if (!picker) return p->SetModalResult(mrCancel);
                // The picker's insert action is run after its list is placed on Amy's row, which
                // makes her the recipient the composer shows.
                picker->ListDataSet()->Locate("SID", Variant(amy), TLocateOptions());
                picker->aInsExecute(picker);
                picker->SetModalResult(mrOk);
            });
            // Queued behind the picker's handler: the two answer in the order in which the windows
            // open, recipients first and composer second.
            AnswerNextModal([&road](TCustomForm* c) {
                auto* composer = dynamic_cast<TFIEemail*>(c);
                road.Note("composer: " + std::string(composer ? composer->Caption() : c->Name()));
                if (!composer) return c->SetModalResult(mrCancel);
                road.Note("to: " + std::string(composer->eTo->Text()));
                composer->eSubject->SetText("Invoices of March");
                road.Picture("road-export-email-composer", composer);
                // Answers the box that SendOne raises while it runs; it has to be waiting before
                // the call.
                AnswerNextModal([](TCustomForm* box) { box->SetModalResult(mrOk); });
                composer->SendOne();
                road.Note("sent: " + std::string(composer->Sent ? "yes" : "no"));
            });
            dynamic_cast<TButton*>(d->FindComponent("GenerateEmailTempl"))->Click();
            road.Note("generator closed by the e-mail: " + std::string(d->ModalResult() == mrOk ? "yes" : "no"));
            // When the e-mail has not closed the generator, it is cancelled here so that its modal
            // call can end.
            if (d->ModalResult() != mrOk) d->CancelBtn->Click();
        });
        // ShowHtmlExport runs while the note's text is being built, so this line follows the lines
        // noted inside the generator.
        road.Note(std::string("html export e-mailed: ") + (w->ShowHtmlExport() ? "yes" : "no"));
        w->SetModalResult(mrOk);
    });
    road.Click("Invoices1");

    // Mail > E-mail Options: the mail program chosen.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* f = dynamic_cast<TFEmailOptions*>(form);
        road.Note("e-mail options: " + std::string(f ? f->Caption() : form->Name()));
        if (!f) return form->SetModalResult(mrCancel);
        road.Picture("road-email-options-send", f);
        f->Folio1->SetActivePageIndex(1);
        road.Picture("road-email-options-templates", f);
        f->bSEO_OUTLOOK_EXPRESS->SetChecked(true);
        f->BtnOK->Click();
    });
    road.Click("EmailOptions1");
    // Read after OK has closed the options window; the launching test expects 2 for the choice
    // made above.
    road.Note("send method: " + std::to_string(SEO));
}

// The newest file of the extension below the folder.
std::string Find(const std::string& folder, const std::string& ext) {
    std::string found;
    // extension() includes the dot, so callers pass ".xlsx" and not "xlsx". An empty result means
    // that no file matched.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().extension() == ext) found = e.path().string();
    return found;
}

} // namespace

// The program half of the pair: ExportRoad below launches it by this exact name, so the two
// strings must stay equal.
TEST(ExportRoadProgram, Runs) {
    TRoad road;
    money_test::RunMoneyRoadProgram(road, [&road](const std::string&) { Drive(road); });
}

TEST(ExportRoad, AReportGoesToTheSpreadsheetTheWordProcessorAndAnHtmlPage) {
    // Created before the launch because its port is written to a file below, and kept to the end
    // of the test because the received mail is read from it last.
    test_support::TSmtpPeer peer({test_support::TSmtpPeer::Plain, "ann", "s3cret", {}, false});
    test_support::TTempFolder folder{"tarvelix-export-road"};
    const std::string home = folder.Path();
    // The stream is a temporary destroyed at the end of the statement, which flushes and closes
    // the file before the program reads it.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home + "smtp-port") << peer.Port;
    const auto [ok, all] = LaunchAndReadRoad("ExportRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    // The line end is part of the search, so "send method: 2" does not match "send method: 21".
    // The start is not anchored.
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    for (const char* line :
         {"diary open: yes", "invoice: made", "invoices window: Invoices", "excel dialog: Microsoft Excel Export",
          "excel file: Invoices.xlsx", "desktop open: Invoices.xlsx", "word dialog: Microsoft Word Export",
          "page format: Page Format - Export to MS Office",
          "box: Are you sure you want to copy these settings to all pages?",
          "box: Are you sure you want to reset this page?", "page format modified: yes",
          "word file: Invoices.docx", "desktop open: Invoices.docx", "html dialog: HTML Page Generator",
          "default account: Loopback", "composer: Send E-mail", "recipients: Mailing list", "to: \"Amy Pond\" <amy@example.com>; ",
          "sent: yes", "generator closed by the e-mail: yes", "html export e-mailed: yes",
          "e-mail options: E-mail Options", "send method: 2"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    // Only the beginning is compared; the style sheet and template names that follow are left
    // open.
    EXPECT_NE(all.find("set: Pages Set1 style: "), std::string::npos) << all;
    EXPECT_NE(all.find("desktop open: Invoices_List"), std::string::npos) << all;

    const std::string xlsx = Find(home, ".xlsx");
    ASSERT_FALSE(xlsx.empty()) << all;
    auto sheet = test_support::OfficeFacts(xlsx);
    EXPECT_EQ(sheet["sheet"], "Invoices");
    // "Invoices|" is nine characters: the cell's text and the bar that ends it, so a longer title
    // would fail.
    EXPECT_EQ(sheet["cell:B1"].substr(0, 9), "Invoices|") << sheet["cell:B1"];
    EXPECT_NE(sheet["cell:B1"].find("|size=16|"), std::string::npos);
    bool amy = false;
    // The whole sheet is searched, so the check does not depend on which cell holds the pupil.
    for (const auto& [key, value] : sheet) amy = amy || value.find("Amy Pond") != std::string::npos;
    EXPECT_TRUE(amy);

    const std::string docx = Find(home, ".docx");
    ASSERT_FALSE(docx.empty());
    const auto lines = test_support::OfficeFactLines(docx);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 5), "page=");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), ",1") << lines[0]; // landscape
    // The first 16 characters are "para:0=" (7), "Invoices" (8) and the bar (1).
    EXPECT_EQ(lines[2].substr(0, 16), "para:0=Invoices|");
    const std::string html = Find(home, ".htm");
    EXPECT_FALSE(html.empty());

    // Fatal on purpose: Facts(1) below needs a received message, and messages are counted from 1.
    ASSERT_EQ(peer.Count(), 1);
    auto mail = peer.Facts(1);
    EXPECT_EQ(mail["Subject"], std::vector<std::string>{"Invoices of March"});
    // The received header has neither the quotes nor the trailing "; " that the composer's field
    // shows.
    EXPECT_EQ(mail["To"], std::vector<std::string>{"Amy Pond <amy@example.com>"});
}

} // namespace mail_test
