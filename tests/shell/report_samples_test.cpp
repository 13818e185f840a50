// A sample report window (the lessons as a grid) and a sample record window (the pupils, one record
// after another) over client datasets, each taken through every output: print to PDF, preview, text,
// CSV, HTML pages and e-mail. Every output is read back with tools from outside the program: pdftotext
// and pdfinfo, Python's csv module and libxml2's HTML parser.

#include "html_reader.h"
#include "outside_tools.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "record_fixture.h"
#include "shell/dlg_status.h"
#include "shell/monoprint.h"
#include "shell/preview.h"

namespace {

// The lessons as a grid with a total, and as an HTML table.
class TLessonReport : public TFBasePrint {
public:
    TLessonReport(TComponent* owner, TDataSet* lessons) : TFBasePrint(owner, 2), fLessons(lessons) {
        SetName("LessonReport");
        // The tests look for this text in the PDF, as the HTML page title and as the name of the
        // .txt and .csv files, so a change here must be followed there.
        SetCaption("Lesson list");
        SetHelpTopic("Q_3300-Lesson_List.htm");
    }
    void ResetReport() override {
        TFBasePrint::ResetReport();
        Report.RecordCount = fLessons->RecordCount();
        Report.RecordsOffered = oaList;
    }
    // Reads the lessons once, adding up the minutes as it writes the rows. The loop has no First()
    // of its own: the cursor must be on the first lesson by the time it starts, and it is left at
    // the end.
    bool FillReport(TStrings&, TPrintStrings& text, char separator) override {
        // Columns of fixed width on paper; exported cells carry their values alone.
        const AnsiString row = separator == ' ' ? AnsiString("%-10s | %7s") : RowFormat(separator, "%s | %s");
        // With a comma as separator, "Day" becomes "Day,"; with a space nothing is added, as the
        // fixed widths keep the columns apart.
        const AnsiString cell = separator == ' ' ? "" : AnsiString(1, separator);
        text.InitGrid(fLessons);
        text.AddTitle1(Format(row, {"Day" + cell, "Minutes"}));
        text.StartGrid();
        int total = 0;
        for (; !fLessons->Eof(); fLessons->Next()) {
            const int minutes = fLessons->FieldByName("Minutes")->AsInteger();
            // The lessons the tests look for, 90, 60, 90 and 60 minutes, add up to the 300 they
            // expect in the total row.
            total += minutes;
            // On paper, 04/03/2026 with 60 gives "04/03/2026 |      60": the date fills its ten
            // columns and 60 is padded on the left to seven, after the space that follows the bar.
            text.AddRow(Format(row, {fLessons->FieldByName("Day")->AsString() + cell, IntToStr(minutes)}));
        }
        text.FinishGrid();
        text.AddTotal(Format(row, {"Total" + cell, IntToStr(total)}));
        return true;
    }
    // Fills only the [/Rows] marker of the template; the school name and report name markers are
    // left in the page for other code to replace.
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override {
        AnsiString rows;
        for (fLessons->First(); !fLessons->Eof(); fLessons->Next())
            rows += "<tr><td>" + fLessons->FieldByName("Day")->AsString() + "</td><td>" +
                    fLessons->FieldByName("Minutes")->AsString() + "</td></tr>\r\n";
        // The loop above ends past the last lesson, so the cursor is put back for whatever reads
        // the dataset next.
        fLessons->First();
        page = StringReplace(page, "[/Rows]", rows, rfReplaceAll);
        link = "Lessons";
    }

private:
    // Not owned: the class does not delete it, so the dataset must outlive the report.
    TDataSet* fLessons;
};

// Builds both windows afresh for each test. A test queues its answers to the dialogs first, then
// clicks an output, which uses the answers up while the click runs, and last reads the result
// back.
class SampleTest : public RecordTest {
protected:
    void SetUp() override {
        // The base goes first, because ShellTest::SetUp resets Global and Installation and would
        // wipe the values set below.
        RecordTest::SetUp();
        Global.WebHost.clear();
        Installation.SchoolName = "Safe Hands Driving School";
        pdf = home.Path() + "/out.pdf";
        // The printer is one object shared by the whole process, so this name stays in force until
        // TearDown clears it.
        Printer()->SetOutputFileName(pdf);
        Printer()->SetOrientation(poPortrait);
        Monoprint::InstallMonoPrint();
        Write(ToOSPath(PathTemplSet("Set1")) + "Lesson_List.htm",
              "<html><head><title>[/ReportName]</title><!--CSS_BLOCK--><!--CSS_END--></head><body>\n"
              "<h1>[/CompanyName]</h1><table>\n[/Rows]</table></body></html>\n");
        report = new TLessonReport(&owner, lessons);
        dialog = new TPupilDialog(&owner, pupilSource, lessonSource);
        SetAPLO(OverwritePrevExport, true);
    }
    void TearDown() override {
        // Both windows also have an owner, but a VCL component leaves its owner's list when
        // destroyed, so deleting it here does not free it twice.
        delete report;
        delete dialog;
        Printer()->SetOutputFileName("");
        MakeMonoPrintRun = nullptr;
        OnStatusPrint = nullptr;
        RecordTest::TearDown();
    }
    // Answers the first pass of the print dialog: all records with page breaks where offered, and the
    // output; then runs what is to happen after the dialog (a queued answer for the next common dialog
    // would otherwise be taken by this one).
    static void FirstPass(const char* output, bool all, std::function<void()> then = nullptr) {
        // Only queues the answer, so it must be called before the click that opens the dialog. The
        // values are captured by copy because the lambda runs after this method has returned.
        AnswerNextModal([output, all, then](TCustomForm* f) {
            // True for the record window only; the calls for the lesson grid pass false.
            if (all) {
                Part<TRadioButton>(f, "RbAll")->SetChecked(true);
                Part<TCheckBox>(f, "CbPageBreak")->SetChecked(true);
            }
            Part<TRadioButton>(f, output)->SetChecked(true);
            Part<TButton>(f, "BtnOK")->Click();
            if (then) then();
        });
    }
    // The layout option keeps the columns spaced as on the page, which the searches for padded
    // rows need; the final "-" sends the text to standard output.
    std::string PdfText() { return RunTool("pdftotext -layout '" + pdf + "' -"); }
    int PdfPages() {
        std::string info = RunTool("pdfinfo '" + pdf + "'");
        auto at = info.find("Pages:");
        // Skips the six characters of "Pages:"; stoi passes over the spaces and stops after the
        // digits. Without that label the result is 0, so the page check fails instead of stoi
        // throwing.
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    }
    // The rows of a CSV file as Python's csv module reads them, one line per row, cells joined by "|".
    std::string CsvRows(const std::string& file) {
        return RunPython(home.Path() + "/csvrows.py",
                         "import csv,sys\nfor r in csv.reader(open(sys.argv[1],encoding='cp1252')):\n"
                         "  print('|'.join(r))\n",
                         "'" + file + "'");
    }

    std::string pdf;
    TLessonReport* report = nullptr;
    TPupilDialog* dialog = nullptr;
};

TEST_F(SampleTest, PrintToPdf) {
    FirstPass("RbPrinter", false);
    report->OnePrintClick(nullptr);
    EXPECT_EQ(PdfPages(), 1);
    std::string text = PdfText();
    EXPECT_NE(text.find("Lesson list"), std::string::npos) << text;
    EXPECT_NE(text.find("Safe Hands Driving School"), std::string::npos);
    // The bar that FillReport writes as "|" comes back from the PDF as U+2502, while the saved
    // text file keeps the plain bar.
    EXPECT_NE(text.find("03/03/2026 \u2502      90"), std::string::npos) << "grid bars print as lines";
    EXPECT_NE(text.find("Total      \u2502     300"), std::string::npos);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);

    // This print goes to the same PDF file, so the checks on the lesson report have to come before
    // it.
    FirstPass("RbPrinter", true);
    dialog->OnePrintClick(nullptr);
    EXPECT_EQ(PdfPages(), 3) << "a page per record";
    text = PdfText();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(text.find(Format("Record %d of 3", {i})), std::string::npos) << text;
        EXPECT_NE(text.find(Format("Page %d of 3", {i})), std::string::npos);
    }
    EXPECT_NE(text.find("Cath Hill"), std::string::npos) << text;
    EXPECT_NE(text.find("Applied Period: All Records"), std::string::npos);
    // Nothing left in the queue means that each print really showed its dialog and took its
    // answer.
    EXPECT_EQ(PendingModalAnswers(), 0);
}

TEST_F(SampleTest, PreviewThenClose) {
    FirstPass("RbPreview", true);
    int pages = 0;
    // Answers are taken in the order they were queued: print dialog, preview, print dialog again.
    // The cast below relies on that order.
    AnswerNextModal([&](TCustomForm* f) {
        auto* preview = static_cast<TPreviewForm*>(f);
        pages = preview->PageCount;
        EXPECT_EQ(f->Caption(), "Preview - Pupil record");
        preview->LinkNext->Click();
        EXPECT_EQ(preview->Page1of->Caption(), "Page 2 of 3");
        preview->LinkExit->Click();
    });
    AnswerNextModalWith(mrCancel); // the print dialog shown again
    dialog->OnePrintClick(nullptr);
    // The count starts at 0, so this also fails if the preview never opened.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "nothing printed";
}

TEST_F(SampleTest, SaveAsText) {
    std::vector<AnsiString> saved;
    // Runs only after the print dialog's OK click, so the save dialog's answer is queued once that
    // dialog has been dealt with. It accepts the proposed folder and name, joined into a full
    // path.
    auto answerSave = [&] {
        AnswerNextDialog([&](TCommonDialog* d) {
            auto* save = static_cast<TSaveDialog*>(d);
            save->SetFileName(save->InitialDir() + "\\" + save->FileName());
            saved.push_back(save->FileName());
            return true;
        });
    };
    FirstPass("RbFile", false, answerSave);
    report->OnePrintClick(nullptr);
    FirstPass("RbFile", true, answerSave);
    dialog->OnePrintClick(nullptr);
    ASSERT_EQ(saved.size(), 2u);
    const std::string lessonsText = Read(ToOSPath(OutputTo("Text")) + "Lesson list.txt");
    // rfind with position 0 can match only at the very start, so the note must be the first thing
    // in the file.
    EXPECT_EQ(lessonsText.rfind("NOTE: This document should be viewed with a monospace font", 0), 0u);
    EXPECT_NE(lessonsText.find("04/03/2026 |      60\r\n"), std::string::npos) << lessonsText;
    const std::string pupilsText = Read(ToOSPath(OutputTo("Text")) + "Pupil record.txt");
    EXPECT_NE(pupilsText.find("Record 2 of 3\r\n"), std::string::npos) << pupilsText;
    EXPECT_NE(pupilsText.find("Page 3 of 3"), std::string::npos);
    // One entry for each saved file: both were handed to the desktop opener.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(SampleTest, CsvReadsBackToTheValues) {
    FirstPass("RbCsv", false);
    report->OnePrintClick(nullptr);
    FirstPass("RbCsv", true);
    dialog->OnePrintClick(nullptr);
    const std::string dir = ToOSPath(OutputTo("Csv"));
    const std::string lessonRows = CsvRows(dir + "Lesson list.csv");
    EXPECT_NE(lessonRows.find("Day|Minutes\n"), std::string::npos) << lessonRows;
    // No padding here, unlike the text file: the exported cells hold the bare values.
    EXPECT_NE(lessonRows.find("02/03/2026|60\n"), std::string::npos);
    EXPECT_NE(lessonRows.find("Total|300\n"), std::string::npos);
    const std::string pupilRows = CsvRows(dir + "Pupil record.csv");
    // A bar at the end of a row stands for an empty last cell, so "Name:|Ann Lee|" was read as
    // three cells.
    for (const char* expected : {"Name:|Ann Lee|\n", "Town:|Bexley|\n", "Name:|Cath Hill|\n", "Record 3 of 3\n"})
        EXPECT_NE(pupilRows.find(expected), std::string::npos) << expected << "\n" << pupilRows;
}

TEST_F(SampleTest, HtmlPagesAndEmail) {
    report->OneHtmlClick(nullptr);
    dialog->OneHtmlClick(nullptr);
    std::vector<std::string> files = PageFiles();
    ASSERT_EQ(files.size(), 5u) << "the lesson page, three pupil pages and their index";
    for (const std::string& f : files) {
        THtmlPage page = ReadHtmlPage(PagesDir() + f);
        EXPECT_TRUE(page.parsed && page.missing.empty()) << f;
    }
    THtmlPage lessonsPage = ReadHtmlPage(PagesDir() + "Lesson_List.htm");
    EXPECT_EQ(lessonsPage.title, "Lesson list");
    // The reader joins the text of neighbouring cells with nothing between them: 04/03/2026 and 60
    // become "04/03/202660".
    EXPECT_NE(lessonsPage.text.find("04/03/202660"), std::string::npos) << lessonsPage.text;
    THtmlPage index = ReadHtmlPage(PagesDir() + "index Pupil_Record.htm");
    EXPECT_EQ(index.links.size(), 3u);

    html.email = true;
    AnsiString body;
    // Stands in for the mail program: it keeps the third argument, the message body, and reports
    // success.
    SendEmailHook = [&](const AnsiString&, const AnsiString&, const AnsiString& b) {
        body = b;
        return true;
    };
    EXPECT_TRUE(report->ShowHtmlExport());
    // The tags are part of the search, so the row must reach the mail as the markup
    // FillHtmlTemplate built, not as plain text.
    EXPECT_NE(body.find("<tr><td>01/03/2026</td><td>90</td></tr>"), AnsiString::npos) << body;
}

} // namespace
