// The monospace print: pagination, the dialog's passes and commands, printing to PDF read back with
// pdftotext, text saving, the preview's paging, and pictures of the dialog and the preview.

#include <filesystem>

#include "dialog_helpers.h"
#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "outside_tools.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "face/fcctrl_labels.h"
#include "face/picture.h"
#include "shell/dlg_status.h"
#include "shell/export_seam.h"
#include "platform/rtl/sysutils.h"
#include "shell/monoprint.h"
#include "shell/preview.h"
#include "shell_fixture.h"

namespace {

// These tests queue answers for the modal windows first, then make the call that opens them, and
// judge the outcome from the job's pages, the printed PDF, saved text or the state of the
// controls. The head and body lists are the input; an element of a report group stored with a line
// tells the page job how that line is set. Printer, clock, settings and installed hooks are shared
// by the whole program, so the fixture sets the common ones around each test. A test that installs
// an export neighbour of its own takes it out again at its end.
const AnsiString Dash(1, '\x97');

class MonoTest : public ShellTest {
protected:
    // The clock stands still at 4 March 2026, 10:00, so that the date in the footer and the time
    // in a file name can be compared as plain text. An empty web host keeps the footer to page
    // count and date. The orientation is set each time because the printer is one shared object
    // and a test before may have left it on landscape.
    void SetUp() override {
        ShellTest::SetUp();
        Global.WebHost.clear();
        SetClock([] { return EncodeDate(2026, 3, 4) + EncodeTime(10, 0, 0, 0); });
        pdf = home.Path() + "/out.pdf";
        // With an output name set, a print goes straight to this file. The test for a computer
        // without a printer clears the name again to get the file question.
        Printer()->SetOutputFileName(pdf);
        Printer()->SetOrientation(poPortrait);
    }
    // The word-processor hook may be a lambda that refers to locals of the test, so it must be
    // gone before the next test prints.
    void TearDown() override {
        Printer()->SetOutputFileName("");
        Monoprint::PrintExportToMSWord = nullptr;
        SetClock(nullptr);
        ShellTest::TearDown();
    }
    static std::unique_ptr<TStringList> Lines(int n, const char* fmt = "Line %d") {
        auto l = std::make_unique<TStringList>();
        for (int i = 1; i <= n; ++i) l->Add(Format(fmt, {i}));
        return l;
    }
    // The switch -layout keeps the columns of a row on one line, which the searches for whole rows
    // rely on; the final dash sends the text to standard output.
    std::string PdfText() { return RunTool("pdftotext -layout '" + pdf + "' -"); }
    // Answers 0 when pdfinfo reports no page count, for example because no file was written.
    // Otherwise the six characters of "Pages:" are skipped and stoi passes over the blanks before
    // the number.
    int PdfPages() {
        std::string info = RunTool("pdfinfo '" + pdf + "'");
        auto at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    }
    // Chooses an output of the dialog showing now and presses OK.
    static void Choose(const char* radio, std::function<void(TCustomForm*)> more = nullptr) {
        // This queues the answer and returns; the window opens later, so radio and more are
        // captured by value. Several calls answer several windows in the order of the calls. The
        // extra step runs after the output is chosen and before OK, so it can fill boxes or check
        // what the dialog shows.
        AnswerNextModal([radio, more](TCustomForm* f) {
            Part<TRadioButton>(f, radio)->SetChecked(true);
            if (more) more(f);
            Part<TButton>(f, "BtnOK")->Click();
        });
    }
    std::string pdf;
};

// A print dialog over the report group "Rep" whose head line is the title "Lesson list"; rows go into
// the body as grid lines.
struct TLessonPrint {
    // The lists come after the group in this order because they hold pointers to its elements:
    // members are destroyed in reverse, so the lists go while the elements still exist.
    TMonoPrintDlg dlg{Application};
    TExpoGroup group{"Rep", nullptr, extoPrint, false};
    TStringList head;
    TStringList body;
    TLessonPrint() {
        dlg.WExpoGroup(&group);
        head.AddObject("Lesson list", group.rExpos(expoiTitle));
    }
    void Row(const AnsiString& text) { body.AddObject(text, group.rExpos(expoiGridText)); }
    // With mmrNone the dialog is shown, so its answer has to be queued before this call.
    TMonoModalResult Run(TMonoModalResult preset = mmrNone) { return dlg.ExecutePrint(head, body, preset); }
};

// A page of 58 lines gives 54 to text; the last four are two blanks, a rule and the footer. The
// 106 body lines therefore fall as 1 to 51, 52 to 105 and 106 alone. The checks sit on the lines
// next to each page break, where a count wrong by one would show.
TEST_F(MonoTest, PagesOf88By58Hold54BodyLinesAndCountedFooters) {
    TExpoGroup group("Rep", nullptr, extoPrint, false);
    TJob job(88, 58, &group);
    TStringList head;
    head.AddObject("Pupils", group.rExpos(expoiTitle));
    // One head line, the rule and the blank take 3 lines; 54 - 3 = 51 body lines fit on page 1.
    auto body = Lines(51 + 54 + 1);
    job.MakePage(head, *body, false);
    ASSERT_EQ(job.Count(), 3);
    TTextPage* p1 = job.RPages(0);
    EXPECT_EQ(p1->Count(), 58);
    // Trimming the right side leaves 88 characters only if the title ends in the last column; set
    // to the left, "Pupils" would shrink to 6.
    EXPECT_EQ(TrimRight(p1->Strings(0)).size(), 88u) << "the title is right-aligned to the width";
    EXPECT_EQ(p1->rExpoi(0), expoiTitle);
    EXPECT_EQ(p1->Strings(1), AnsiString(88, '\x97'));
    EXPECT_EQ(p1->rExpoi(1), expoiLineTop);
    EXPECT_EQ(p1->Strings(53), "Line 51");
    EXPECT_EQ(p1->Strings(54), "");
    EXPECT_EQ(p1->Strings(55), "");
    EXPECT_EQ(p1->rExpoi(56), expoiLineBtm);
    EXPECT_EQ(p1->rExpoi(57), expoiFoot);
    EXPECT_EQ(job.RPages(1)->Strings(53), "Line 105");
    EXPECT_EQ(job.RPages(2)->Strings(0), "Line 106");
    // The total is known only once the last page is made, so the first page must also say "of 3".
    // The date text is the last 21 characters: 11 for "Printed on " and 10 for the date.
    for (int p = 0; p < 3; ++p) {
        AnsiString footer = job.RPages(p)->Strings(57);
        EXPECT_EQ(footer.size(), 88u);
        EXPECT_NE(footer.find(Format("Page %d of 3  ", {p + 1})), AnsiString::npos) << footer;
        EXPECT_EQ(footer.substr(footer.size() - 21), "Printed on 04/03/2026");
    }

    // Exactly filling page 2 leaves no empty third page.
    TJob exact(88, 58, &group);
    // 51 + 54 = 105 lines end on the last text line of page 2, the case in which a page opened too
    // early would stay empty.
    auto full = Lines(51 + 54);
    exact.MakePage(head, *full, false);
    EXPECT_EQ(exact.Count(), 2);
    EXPECT_NE(exact.RPages(1)->Strings(57).find("Page 2 of 2"), AnsiString::npos);
}

// At a width of 20, "one two three four " takes 19 characters and "five-six" no longer fits, so
// the line breaks at the blank and not at the hyphen. An empty head still gets its rule and blank
// line. Without page breaks the form feed turns into a rule across the page.
TEST_F(MonoTest, WrappingFormFeedsAndTheHostInTheFooter) {
    Global.WebHost = "www.example.org";
    TJob job(20, 12, nullptr);
    TStringList head, body;
    body.AddObject("one two three four five-six", nullptr);
    body.Add("\f");
    body.Add("after");
    job.MakePage(head, body, false);
    ASSERT_EQ(job.Count(), 1);
    TTextPage* p = job.RPages(0);
    std::vector<AnsiString> lines;
    for (int i = 0; i < 6; ++i) lines.push_back(p->Strings(i));
    EXPECT_EQ(lines, (std::vector<AnsiString>{AnsiString(20, '\x97'), " ", "one two three four ", "five-six",
                                              AnsiString(20, '\x97'), "after"}));
    TJob wide(70, 12, nullptr);
    wide.MakePage(head, body, false);
    EXPECT_NE(wide.RPages(0)->Strings(11).find("www.example.org"), AnsiString::npos) << wide.RPages(0)->Strings(11);

    TJob broken(20, 12, nullptr);
    broken.MakePage(head, body, true);
    ASSERT_EQ(broken.Count(), 2);
    EXPECT_EQ(broken.RPages(1)->Strings(0), "after");

    // Margins larger than the page: no pages instead of an endless loop.
    for (auto [chars, lines] : {std::pair{0, 40}, {80, 4}, {-3, -2}}) {
        // The case 80 by 4 is the border: the two blanks, the rule and the footer use up all four
        // lines and leave none for the body. The other cases have no width or a negative size.
        TJob none(chars, lines, nullptr);
        none.MakePage(head, body, false);
        EXPECT_EQ(none.Count(), 0);
    }
}

// Four form feeds between five rows make five pages of one row each, so the row numbers found in
// the PDF tell which pages were printed.
TEST_F(MonoTest, PrintsPagesTwoToThreeOfFiveToPdf) {
    TLessonPrint p;
    for (int i = 1; i <= 5; ++i) {
        p.Row(Format("Row %d | Ann | Golf", {i}));
        if (i < 5) p.body.Add("\f");
    }
    // Without this the form feeds would become rules and all five rows would share one page.
    p.dlg.PageBreak = true;
    AnswerNextModal([](TCustomForm* f) {
        Part<TRadioButton>(f, "RbPrinter")->SetChecked(true);
        Part<TRadioButton>(f, "RangePages")->SetChecked(true);
        Part<TEdit>(f, "FromPage")->SetText("2");
        Part<TEdit>(f, "ToPage")->SetText("3");
        Part<TButton>(f, "BtnOK")->Click();
    });
    EXPECT_EQ(p.Run(), mmrPrint);
    EXPECT_EQ(PdfPages(), 2);
    std::string text = PdfText();
    // The upright bar between the columns is printed as the line-drawing character U+2502, so the
    // search has to use that one.
    EXPECT_NE(text.find("Row 2 \u2502 Ann \u2502 Golf"), std::string::npos) << text;
    EXPECT_NE(text.find("Row 3"), std::string::npos);
    EXPECT_EQ(text.find("Row 1"), std::string::npos);
    EXPECT_EQ(text.find("Row 4"), std::string::npos);
    // The footer counts the pages of the whole report, not those of the chosen range: the PDF has
    // two pages, yet they read 2 of 5 and 3 of 5.
    EXPECT_NE(text.find("Page 2 of 5"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 3 of 5"), std::string::npos);
}

// A command given as preset is carried out at once and comes back as the result. The exception
// tested here is mmrRegenerate, which opens the dialog and returns what the user chose there.
TEST_F(MonoTest, PresetCommandsRunWithoutTheDialog) {
    TMonoPrintDlg dlg(Application);
    TStringList head;
    auto body = Lines(3);
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrSaveCsv), mmrSaveCsv) << "a preset runs without the dialog";
    EXPECT_EQ(PendingModalAnswers(), 0);
    std::vector<int> seen;
    // The hook receives the laid-out pages, not the bare body, so it sees more than the three
    // lines passed in.
    Monoprint::PrintExportToMSWord = [&](TMonoPrintDlg* d, TStrings&, TStrings& pages) {
        EXPECT_EQ(d, &dlg);
        seen.push_back(pages.Count());
    };
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrMsMonoWord), mmrMsMonoWord);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0], 3);
    // The answer is needed because the next preset does open the dialog; Cancel there becomes
    // mmrCancel.
    AnswerNextModalWith(mrCancel);
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrRegenerate), mmrCancel);

    // Installed, the word-processor output goes to the office export with the dialog's font and
    // orientation.
    struct TWord : TExportNeighbour {
        // Packs what arrives into one string. In "Lesson list 1 Courier New 8 1" the first 1 means
        // more than three lines of pages, 8 is the font size and the last 1 is landscape.
        void ExportMonoToWord(TStrings& head, TStrings& pages, const TFont& font, Byte orientation) override {
            seen = Format("%s %d %s %d %d", {head.Count() ? head[0] : AnsiString("-"), int(pages.Count() > 3),
                                             font.Name(), font.Size(), int(orientation)});
        }
        AnsiString seen;
    } word;
    InstallExportNeighbour(&word);
    // This puts the regular output in place of the lambda set above; had the lambda stayed,
    // word.seen would be empty.
    Monoprint::InstallMonoPrint();
    dlg.WOrientation(poLandscape);
    head.Add("Lesson list");
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrMsMonoWord), mmrMsMonoWord);
    EXPECT_EQ(word.seen, "Lesson list 1 Courier New 8 1");
    // The neighbour is a local object and must not stay installed after the test returns. The two
    // hooks below are reset here as well because TearDown does not touch them.
    InstallExportNeighbour(nullptr);
    MakeMonoPrintRun = nullptr;
    OnStatusPrint = nullptr;
}

// A print on a computer without a printer becomes a PDF file the user names: the report's name in the
// output folder is offered, the pages are written there and the user is told where; Cancel writes nothing.
TEST_F(MonoTest, APrintWithoutAPrinterAsksForThePdfFileAndSaysWhereItWent) {
    ASSERT_TRUE(Printer()->Printers().empty()) << "a machine without printers";
    Printer()->SetOutputFileName("");
    // With overwriting on, the offered name is the bare report name; with it off a date and time
    // would be added.
    SetAPLO(OverwritePrevExport, true);
    // The output folder was moved to a shared folder: the PDF goes there, as the other exports do.
    const AnsiString output = PathOutput;
    PathOutput = home.Path() + "/Shared/Output";
    TMonoPrintDlg dlg(Application);
    TStringList head;
    head.Add("Invoice Amy");
    auto body = Lines(3);
    AnsiString offered, folder;
    // The name is given without an extension, so the checks below also show that ".pdf" is added
    // to it.
    const AnsiString chosen = home.Path() + "/Invoice for Amy";
    AnswerNextDialog([&](TCommonDialog* d) {
        auto* save = static_cast<TSaveDialog*>(d);
        offered = save->FileName();
        folder = save->InitialDir();
        save->SetFileName(chosen);
        return true;
    });
    // The message about the saved file is a box of its own and needs one answer. The cancelled run
    // further down queues none, as it has nothing to report.
    AnswerBoxes(IDOK, 1);
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrPrint), mmrPrint);
    EXPECT_EQ(offered, "Invoice Amy.pdf");
    // Both sides take the same way through the system's path form, so separators or a trailing
    // delimiter written differently do not make equal folders look unequal.
    EXPECT_EQ(ExcludeTrailingPathDelimiter(FromOSPath(ToOSPath(folder))),
              FromOSPath(ToOSPath(AnsiString(home.Path()) + "/Shared/Output/Pdf")));
    EXPECT_TRUE(BoxShown("The report was saved as a PDF file:\r" + chosen + ".pdf"));
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the PDF signature.
    EXPECT_EQ(Read(ToOSPath(chosen + ".pdf")).rfind("%PDF", 0), 0u);
    EXPECT_EQ(Printer()->OutputFileName(), "") << "the next print asks again";

    AnswerNextDialog([](TCommonDialog*) { return false; });
    // The file of the first run has to go, or its presence would hide whether the cancelled run
    // wrote one.
    std::filesystem::remove(ToOSPath(chosen + ".pdf"));
    dlg.ExecutePrint(head, *body, mmrPrint);
    EXPECT_FALSE(std::filesystem::exists(ToOSPath(chosen + ".pdf")));
    SetAPLO(OverwritePrevExport, false);
    PathOutput = output;
}

// Saves the same report three times, twice with overwriting on and once with it off, and compares
// the names offered. The colon of the title cannot stand in a file name, so "Pupils: May" is
// offered as "Pupils May.txt".
TEST_F(MonoTest, SavesAsTextUnderTheMonospaceNote) {
    TMonoPrintDlg dlg(Application);
    TStringList head;
    head.Add("Pupils: May");
    auto body = Lines(2);
    std::vector<AnsiString> proposed;
    // Queues one answer that accepts the offered folder and name unchanged, so it must be called
    // before each save.
    auto answerSave = [&] {
        AnswerNextDialog([&](TCommonDialog* d) {
            auto* save = static_cast<TSaveDialog*>(d);
            proposed.push_back(save->FileName());
            save->SetFileName(save->InitialDir() + "\\" + save->FileName());
            return true;
        });
    };
    SetAPLO(OverwritePrevExport, true);
    answerSave();
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrSaveTxt), mmrSaveTxt);
    answerSave();
    dlg.ExecutePrint(head, *body, mmrSaveTxt);
    SetAPLO(OverwritePrevExport, false);
    answerSave();
    dlg.ExecutePrint(head, *body, mmrSaveTxt);
    ASSERT_EQ(proposed.size(), 3u);
    EXPECT_EQ(proposed[0], "Pupils May.txt");
    EXPECT_EQ(proposed[1], proposed[0]);
    // The stamp is the fixed clock of the fixture, with points for the colons of the time.
    EXPECT_EQ(proposed[2], "Pupils May 04 Mar 2026 10.00.00.txt");
    ASSERT_EQ(opened.size(), 3u);
    std::string saved = Read(ToOSPath(OutputTo("Text")) + "Pupils May.txt");
    EXPECT_EQ(saved.rfind("NOTE: This document should be viewed with a monospace font such as 'Courier New'\r\n\r\n", 0),
              0u);
    EXPECT_NE(saved.find("Line 2\r\n"), std::string::npos);
    EXPECT_EQ(saved.find(" \r\n"), std::string::npos) << "lines are trimmed on the right";
}

// The first pass runs before any report text exists: it asks for the scope, and changing the page
// format ends it with mmrRegenerate, so that the caller builds the text anew. The second pass gets
// that text and must not disturb the scope chosen in the first.
TEST_F(MonoTest, PageFormatRegeneratesAndSecondPassKeepsTheScope) {
    struct TFormat : TExportNeighbour {
        int calls = 0;
        // The settings are changed in the group itself, and true reports that they were accepted.
        // The dialog then has to take margin 9 and size 10 from the group.
        bool EditPageFormatMono(TExpoGroup* g) override {
            ++calls;
            g->PageInfo.PrintMargins.Left = 9;
            g->rExpos(expoiText)->rFont()->SetSize(10);
            return true;
        }
    } format;
    InstallExportNeighbour(&format);
    Monoprint::InstallMonoPrint();
    // The report info works both ways: the offered scope, count and period go in, and the dialog
    // writes the user's choice to RecordsChosen and RecordFilter.
    TReportInfo report;
    report.Title = "Pupils";
    report.RecordsOffered = oaAll;
    report.RecordCount = 12;
    report.HeaderFilter = ftPeriod;
    report.Period = {EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31)};
    TExpoGroup group("PupilList", nullptr, extoPrint, false);
    // The factory exists only after InstallMonoPrint. It hands back the general run type, hence
    // the cast to reach the dialog's own members.
    auto run = MakeMonoPrintRun(nullptr, &group, &report, "Print - Pupils");
    auto* dlg = dynamic_cast<TMonoPrintDlg*>(run.get());
    ASSERT_NE(dlg, nullptr);

    AnsiString allCaption;
    AnswerNextModal([&](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Print - Pupils");
        allCaption = Part<TRadioButton>(f, "RbAll")->Caption();
        Part<TRadioButton>(f, "RbAll")->SetChecked(true);
        Part<TCheckBox>(f, "CbPageBreak")->SetChecked(true);
        Part<TButton>(f, "BtnPageFormat")->Click();
    });
    // Called without head and body this is the first pass.
    EXPECT_EQ(dlg->ExecutePrint(), mmrRegenerate);
    EXPECT_EQ(format.calls, 1);
    EXPECT_EQ(allCaption, "All 12 records");
    EXPECT_EQ(dlg->CharMargins()->Left, 9);
    EXPECT_EQ(dlg->Font()->Size(), 10);
    EXPECT_EQ(report.RecordsChosen, oaAll);
    EXPECT_EQ(report.RecordFilter, ftPeriod);
    EXPECT_TRUE(dlg->PageBreak);

    // The second pass: a changed margin repaginates but the report stays all records with page breaks.
    auto body = Lines(3);
    TStringList head;
    head.Add("Pupils");
    Choose("RbPrinter", [](TCustomForm* f) {
        EXPECT_EQ(Part<TLabel>(f, "LabState")->Caption(), "Report has been successfully generated");
        Part<TEdit>(f, "EdLeft")->SetText("6");
    });
    EXPECT_EQ(dlg->ExecutePrint(head, *body, mmrNone), mmrPrint);
    EXPECT_EQ(report.RecordsChosen, oaAll);
    EXPECT_EQ(report.RecordFilter, ftPeriod);
    EXPECT_TRUE(dlg->PageBreak);
    EXPECT_EQ(dlg->CharMargins()->Left, 6);
    // A new group of the same name reads its settings from the file, so the 6 found here was
    // stored and is not just held by the dialog.
    TExpoGroup reread("PupilList", nullptr, extoPrint, false);
    EXPECT_EQ(reread.PageInfo.PrintMargins.Left, 6) << "OK saved the changed settings";
    InstallExportNeighbour(nullptr);
    MakeMonoPrintRun = nullptr;
    OnStatusPrint = nullptr;
}

TEST_F(MonoTest, MarginsLargerThanThePageGoBackToTheDialog) {
    TMonoPrintDlg dlg(Application);
    auto body = Lines(3);
    TStringList head;
    // Two answers are queued for one call. The second is used only if the dialog comes back, and
    // it finds the refused 500 still in the box, so the user's entry is not lost.
    Choose("RbPrinter", [](TCustomForm* f) { Part<TEdit>(f, "EdTop")->SetText("500"); });
    Choose("RbPrinter", [](TCustomForm* f) {
        EXPECT_EQ(Part<TEdit>(f, "EdTop")->Text(), "500");
        Part<TEdit>(f, "EdTop")->SetText("6");
    });
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrNone), mmrPrint);
    EXPECT_TRUE(BoxShown("The margins leave no room on the page"));
    EXPECT_EQ(PdfPages(), 1);
}

// A margin box takes digits only; a text put in it otherwise (pasted, emptied) is refused on OK with the
// margin named, and the dialog stays open to mend it.
TEST_F(MonoTest, AMarginThatIsNoNumberIsRefusedOnOk) {
    TMonoPrintDlg dlg(Application);
    auto body = Lines(3);
    TStringList head;
    int refusedWhileOpen = 0;
    Choose("RbPrinter", [&](TCustomForm* f) {
        auto* left = Part<TEdit>(f, "EdLeft");
        char typed = 'a';
        // The key handler is called directly; it gets the character by reference and sets it to 0
        // to swallow the key.
        left->OnKeyPress(left, typed);
        EXPECT_EQ(typed, 0) << "a letter is not typed";
        // A text with letters, an empty box and a number below the range. Each press of OK brings
        // one message, so its answer is queued before the click.
        for (const char* bad : {"ab", "", "-1"}) {
            AnswerNextMessageBox(IDOK);
            left->SetText(bad);
            Part<TButton>(f, "BtnOK")->Click();
            // The result stays mrNone as long as the dialog is open, and the comparison adds 1 for
            // each refusal, 3 in all.
            refusedWhileOpen += f->ModalResult() == mrNone;
        }
        // After this the OK pressed by Choose goes through, which shows that the refusals left the
        // dialog usable.
        left->SetText("6");
    });
    EXPECT_EQ(dlg.ExecutePrint(head, *body, mmrNone), mmrPrint);
    EXPECT_EQ(refusedWhileOpen, 3);
    EXPECT_TRUE(BoxShown("Page Margin Left: enter a whole number of characters from 0 to 999."));
    EXPECT_EQ(dlg.CharMargins()->Left, 6);
}

// MovePage takes a step, not a page number, and stops at the first and last page. The links follow
// the end that was reached, which is why a single page can show either state: moving back disables
// First, moving on disables Next and Last.
TEST_F(MonoTest, PreviewPagingStatesAndPictures) {
    TPreviewForm form(nullptr);
    form.PageCount = 1;
    form.MovePage(-1);
    EXPECT_EQ(form.Page1of->Caption(), "Page 1 of 1");
    EXPECT_FALSE(form.LinkFirst->Enabled());
    EXPECT_TRUE(form.LinkNext->Enabled()) << "one page opens in the first-page state";
    form.MovePage(1);
    EXPECT_EQ(form.Page1of->Caption(), "Page 1 of 1");
    EXPECT_FALSE(form.LinkNext->Enabled());
    EXPECT_FALSE(form.LinkLast->Enabled());
    form.PageCount = 10;
    // A step as long as the report goes past the end from page 1 and is held at page 10; the step
    // of -3 then leads to 7.
    form.MovePage(form.PageCount);
    EXPECT_EQ(form.Page1of->Caption(), "Page 10 of 10");
    EXPECT_TRUE(form.LinkPrevious->Enabled());
    form.MovePage(-3);
    EXPECT_EQ(form.Page1of->Caption(), "Page 7 of 10");
    EXPECT_TRUE(form.LinkNext->Enabled() && form.LinkFirst->Enabled());

    // The preview of a real report, then Print from it; and the dialog itself.
    TLessonPrint p;
    p.head.AddObject("Safe Hands Driving School", p.group.rExpos(expoiSubtitle));
    p.body.AddObject("Date       | Pupil        | Minutes", p.group.rExpos(expoiGridTitle));
    // The day stays within 1 to 28 (i = 27 gives 28, i = 28 gives 1), and the minutes go through
    // 90, 120 and 60. The 120 rows fill more than one page.
    for (int i = 1; i <= 120; ++i) p.Row(Format("%.2d/03/2026 | Pupil %-6d | %d", {i % 28 + 1, i, 60 + i % 3 * 30}));
    AnswerNextModal([](TCustomForm* f) {
        picture::SaveGallery(*GrabControl(f), "mono-print-dialog");
        Part<TRadioButton>(f, "RbPrinter")->SetChecked(true);
        Part<TButton>(f, "BtnOK")->Click();
    });
    EXPECT_EQ(p.Run(), mmrPrint);
    EXPECT_EQ(PdfPages(), 2);
    EXPECT_TRUE(std::filesystem::exists("gallery/mono-print-dialog.png"));
}

// The preview opens where the user last left it; without a place kept it opens in the middle of the
// screen, not in its corner.
TEST_F(MonoTest, PreviewOpensWhereItWasLeftOrInTheMiddleOfTheScreen) {
    struct TCase {
        const char* kept;
        bool centred;
    } cases[] = {{"", true}, {"L:40;T:30;W:700;H:500;", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kept);
        // Clears places kept earlier, so that each case starts from its own entry or from none.
        Lif->EraseSection("wpos");
        if (*c.kept) Lif->WriteString("wpos", "TPreviewForm", c.kept);
        TRect shown;
        {
            // The form lives in a block of its own and is gone before the kept place is read
            // below.
            TPreviewForm form(nullptr);
            form.PageCount = 1;
            AnswerNextModal([&](TCustomForm* f) {
                // The bounds are taken while the window is open; Escape then closes it with
                // mrCancel.
                shown = f->BoundsRect();
                SimulateKey(f, VK_ESCAPE);
            });
            EXPECT_EQ(form.ShowModal(), mrCancel);
        }
        if (c.centred) {
            // Halving an odd width or height drops half a pixel, so the centres may differ by one.
            EXPECT_NEAR(shown.Left + shown.Width() / 2, Screen->Width() / 2, 1);
            EXPECT_NEAR(shown.Top + shown.Height() / 2, Screen->Height() / 2, 1);
        } else {
            EXPECT_EQ(shown, Bounds(40, 30, 700, 500));
        }
        EXPECT_EQ(Lif->ReadString("wpos", "TPreviewForm", ""),
                  Format("L:%d;T:%d;W:%d;H:%d;", {shown.Left, shown.Top, shown.Width(), shown.Height()}))
            << "the place is kept for the next time";
    }
}

// Preview from the dialog's output choice: the preview pages through the report and its Print prints
// every page; the dialog then comes back (the preview is not an end of the dialog), and closing it ends
// the run. Each modal window gets its answer, or the run would wait for a user that never comes.
TEST_F(MonoTest, PreviewChosenInTheDialogPagesAndPrints) {
    // The answers are queued in the order the windows open: dialog, preview, dialog again. The
    // result is mmrCancel although pages were printed, because it comes from the last dialog.
    TLessonPrint p;
    for (int i = 1; i <= 150; ++i) p.Row(Format("Row %d | Ann | Golf", {i}));
    AnswerNextModal([](TCustomForm* f) {
        Part<TRadioButton>(f, "RbPreview")->SetChecked(true);
        Part<TButton>(f, "BtnOK")->Click();
    });
    int pages = 0;
    AnswerNextModal([&](TCustomForm* f) {
        // The cast relies on that order: the second window has to be the preview. This p hides the
        // report p of the test inside the lambda.
        auto* p = static_cast<TPreviewForm*>(f);
        pages = p->PageCount;
        EXPECT_EQ(f->Caption(), "Preview - Lesson list");
        EXPECT_EQ(p->Page1of->Caption(), Format("Page 1 of %d", {pages}));
        EXPECT_GT(p->Box->Width(), 100);
        EXPECT_GT(p->Box->Height(), p->Box->Width()) << "a portrait page";
        picture::SaveGallery(*GrabControl(f), "mono-preview");
        p->LinkLast->Click();
        EXPECT_EQ(p->Page1of->Caption(), Format("Page %d of %d", {pages, pages}));
        EXPECT_FALSE(p->LinkNext->Enabled());
        picture::SaveGallery(*GrabControl(f), "mono-preview-last");
        p->LinkPrint->Click();
    });
    AnswerNextModal([](TCustomForm* f) {
        EXPECT_EQ(Part<TLabel>(f, "LabState")->Caption(), "Report has been successfully generated");
        Part<TButton>(f, "BtnCancel")->Click();
    });
    EXPECT_EQ(p.Run(), mmrCancel) << "the dialog shown again was closed";
    EXPECT_EQ(PendingModalAnswers(), 0);
    // With fewer than two pages, Last would not move and the checks after it would prove little.
    EXPECT_GE(pages, 2);
    EXPECT_EQ(PdfPages(), pages) << "Print in the preview prints every page";
    std::string text = PdfText();
    EXPECT_NE(text.find("Row 150 \u2502 Ann"), std::string::npos);
    EXPECT_NE(text.find(Format("Page %d of %d", {pages, pages})), std::string::npos);
}

// The preview draws the page whole inside its page box, and the box inside the window: a heading set
// to the right (the report's title) ends before the page's right margin on every size of the window and
// in both orientations, where it was cut by the edge of the box ("Cash Fl").
TEST_F(MonoTest, PreviewShowsARightAlignedHeadingWholeInsideThePage) {
    struct TCase {
        TPrinterOrientation orientation;
        int width, height;
    };
    const TCase cases[] = {{poPortrait, 900, 700}, {poLandscape, 900, 700}, {poLandscape, 1300, 600},
                           {poPortrait, 640, 900}, {poLandscape, 1800, 1000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(Format("%s %dx%d", {c.orientation == poPortrait ? "portrait" : "landscape", c.width, c.height}));
        TLessonPrint p;
        p.dlg.WOrientation(c.orientation);
        p.head.Clear();
        p.head.AddObject("Cash Flow (bypass invoices) 01/12/2026 - 31/12/2026", p.group.rExpos(expoiTitle));
        for (int i = 1; i <= 30; ++i) p.Row(Format("Row %d | Ann | Golf", {i}));
        AnswerNextModal([](TCustomForm* f) {
            Part<TRadioButton>(f, "RbPreview")->SetChecked(true);
            Part<TButton>(f, "BtnOK")->Click();
        });
        AnswerNextModal([&](TCustomForm* f) {
            auto* preview = static_cast<TPreviewForm*>(f);
            // The new size takes effect through messages, so they are handled before the box is
            // measured and its picture taken.
            f->SetBounds(0, 0, c.width, c.height);
            Application->ProcessMessages();
            TControl* box = preview->Box;
            EXPECT_GE(box->Left(), 0);
            EXPECT_LE(box->Left() + box->Width(), preview->ScrollBox1->ClientWidth()) << "the page lies in the window";
            EXPECT_LE(box->Top() + box->Height(), preview->ScrollBox1->ClientHeight());
            const std::unique_ptr<TBitmap> shot = GrabControl(box);
            // The page's ink, its frame left out: the leftmost and rightmost column, and the rightmost
            // column of the heading's rows (the first rows with ink, down to the first blank row).
            int inkLeft = shot->Width(), inkRight = -1, headingRight = -1;
            bool headingRows = true, seen = false;
            // The outermost pixel on each side is the page's frame and is left out, otherwise it
            // would count as ink.
            for (int y = 1; y < shot->Height() - 1; ++y) {
                bool row = false;
                for (int x = 1; x < shot->Width() - 1; ++x) {
                    if (shot->Pixel(x, y) == clWhite) continue;
                    row = true;
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                    if (headingRows) headingRight = std::max(headingRight, x);
                }
                if (row) seen = true;
                // The heading ends at the first blank row after some ink. Blank rows above it do
                // not count, because nothing has been seen yet.
                if (seen && !row) headingRows = false;
            }
            // Margins of four characters on both sides: as wide on the right as on the left, give or
            // take a character, and the heading ends at the right of the text.
            const int cell = shot->Width() / (8 + p.dlg.Job()->CharsPerLine);
            // Both count the blank columns between frame and ink. In a box 100 wide with ink from
            // 5 to 94, the left has columns 1 to 4 and the right 95 to 98, four each.
            const int leftMargin = inkLeft - 1, rightMargin = shot->Width() - 2 - inkRight;
            EXPECT_NEAR(rightMargin, leftMargin, cell + 1) << "the page's text stands between its margins";
            // Equal margins alone would also pass if both were almost nothing, so the right one
            // must be wider than two characters as well.
            EXPECT_GT(rightMargin, 2 * cell) << "the text runs into the page's right edge";
            EXPECT_GE(headingRight, inkRight - cell) << "the heading reaches the right of the text";
            picture::SaveGallery(*shot, c.orientation == poPortrait ? "mono-preview-heading-portrait"
                                                                     : "mono-preview-heading-landscape");
            preview->SetModalResult(mrCancel);
        });
        // Closing the preview brings the dialog back, and this answer ends the run.
        AnswerNextModal([](TCustomForm* f) { Part<TButton>(f, "BtnCancel")->Click(); });
        EXPECT_EQ(p.Run(), mmrCancel);
        EXPECT_EQ(PendingModalAnswers(), 0);
    }
}

} // namespace
