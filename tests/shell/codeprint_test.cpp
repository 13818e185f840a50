// The report window base: its record filter, first-letter test, row formats, file names, the CSV export
// and the print loop driven through a scripted print dialog.

#include "dialog_helpers.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_paths.h"
#include "outside_tools.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"
#include "shell_fixture.h"

namespace {

// A report of a few dated notes.
class TNotesReport : public TFCodePrint {
public:
    explicit TNotesReport(TComponent* owner) : TFCodePrint(owner, 2) {
        SetName("NotesReport");
        SetCaption("Lesson notes");
    }
    void ResetReport() override {
        // The base goes first, as it resets the same Report fields that are filled in here.
        TFCodePrint::ResetReport();
        Report.RecordCount = 3;
        Report.RecordsOffered = oaAll;
        Report.HeaderFilter = ftPeriod;
    }
    // Gives one plain line and one row of cells. A false result tells the caller that the report
    // produced nothing; fills counts how often the report was generated.
    bool FillReport(TStrings&, TPrintStrings& text, char separator) override {
        ++fills;
        // The leading blanks and the form feed are there on purpose: the CSV test checks that
        // neither reaches the file.
        text.Add("  \fFirst note");
        text.AddTabStr("Note", "say \"hi\", then go", separator, 2, expoiText);
        return fillResult;
    }
    // FilterRecord gets the record's date and text through these two overrides, so a test steers
    // it by setting recordDate and alphaText.
    TDateTime RecordDate() override { return recordDate; }
    Byte AlphaFilterTest() override { return MatchAlphaFilter(alphaText); }

    int fills = 0;
    bool fillResult = true;
    TDateTime recordDate = 0;
    AnsiString alphaText;
};

// Answers the print loop's passes from a script and records what it saw.
struct TScriptedPrint : TMonoPrintRun {
    // Both vectors belong to the test and must outlive the run.
    std::vector<TMonoModalResult>* answers;
    std::vector<AnsiString>* seen;
    TMonoModalResult Next() {
        // The script needs an answer for every pass, as front() on an empty vector is undefined.
        TMonoModalResult a = answers->front();
        answers->erase(answers->begin());
        return a;
    }
    // The form without texts is the opening dialog, before anything has been generated. The other
    // overload gets the finished head and body with the answer that led to it, and logs all three.
    TMonoModalResult ExecutePrint() override {
        seen->push_back("first");
        return Next();
    }
    TMonoModalResult ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult preset) override {
        seen->push_back(Format("pass %d %s %d", {int(preset), head.Strings(0), body.Count()}));
        return Next();
    }
};

class CodePrintTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        form = new TNotesReport(Application);
        form->ResetReport();
    }
    void TearDown() override {
        // The hook may still hold a lambda with references to a finished test's variables, so it
        // is cleared before anything else goes.
        MakeMonoPrintRun = nullptr;
        delete form;
        ShellTest::TearDown();
    }
    std::vector<std::string> CsvFiles() {
        std::vector<std::string> v;
        std::string dir = ToOSPath(OutputTo("Csv"));
        // Iterating a folder that does not exist would throw; before the first export the list is
        // simply empty.
        if (std::filesystem::exists(dir))
            for (auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().string());
        // Directory order is not defined, and tests compare files by position.
        std::sort(v.begin(), v.end());
        return v;
    }
    TNotesReport* form = nullptr;
};

TEST_F(CodePrintTest, RecordFilterByPeriodComparesWholeDays) {
    form->Report.RecordFilter = ftPeriod;
    form->Report.Period = {EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31)};
    // The filter moves the progress bar when it stops the loop, so there has to be one to look at.
    MakeProgress("Printing", "", 3);
    struct Case {
        TDateTime date;
        Byte answer;
    } cases[] = {
        {EncodeDate(2026, 4, 30) + 0.9, 2},  // before the start: skipped
        {EncodeDate(2026, 5, 1), 1},         // the start day
        {EncodeDate(2026, 5, 1) + 0.25, 1},  // the start day at six
        {EncodeDate(2026, 5, 31) + 0.75, 1}, // the last day in the evening still belongs to the period
        {EncodeDate(2026, 6, 1), 0},         // after the end: the loop stops
    };
    for (const Case& c : cases) {
        form->recordDate = c.date;
        // 1 takes the record, 2 skips it and goes on, 0 ends the loop. Ending at the first date
        // past the period is only right for records in date order.
        EXPECT_EQ(form->FilterRecord(), c.answer) << DateTimeToStr(c.date);
    }
    ASSERT_NE(Progress, nullptr);
    // 3 is the maximum given to MakeProgress; the jump comes from the last case, the only one that
    // answers 0.
    EXPECT_EQ(Progress->Form()->PBar->Position(), 3) << "stopping moves the bar to its end";
    EndProgress();
    form->Report.RecordFilter = ftNoFilt;
    // The date is still 1 June from the last case, outside the period, and is taken now because no
    // filter is on.
    EXPECT_EQ(form->FilterRecord(), 1);
}

TEST_F(CodePrintTest, FirstLetterFilter) {
    struct Case {
        char letter;
        const char* text;
        // '9' stands for every text that starts with a digit or punctuation, so "4 Acre Lane" and
        // "(old) pupil" both pass. Letters are compared with their case, and an empty text passes
        // neither kind of filter.
        Byte answer;
    } cases[] = {{'9', "4 Acre Lane", 1}, {'9', "(old) pupil", 1}, {'9', "Ann", 2}, {'9', "", 2},
                 {'A', "Ann", 1},         {'A', "ann", 2},         {'A', "Bob", 2}, {'A', "", 2}};
    form->Report.RecordFilter = ftAlpha;
    for (const Case& c : cases) {
        form->Report.AlphaLetter = c.letter;
        form->alphaText = c.text;
        EXPECT_EQ(form->FilterRecord(), c.answer) << c.letter << " / " << c.text;
    }
    form->Report.RecordFilter = ftPeriod;
    // The letter is still 'A' and would turn "zzz" away; the record filter is asked first.
    EXPECT_EQ(form->MatchAlphaFilter("zzz"), 1) << "not filtering by letter";
    EXPECT_EQ(TFCodePrint::AlphaFilterText(0), "All Records");
    EXPECT_EQ(TFCodePrint::AlphaFilterText('9'), "Starting with '0..9' and punctuation");
    EXPECT_EQ(TFCodePrint::AlphaFilterText('K'), "Starting with 'K'");
    EXPECT_EQ(Rs::FormatAlphaFilter(0), "All records starting with letter: 'All records'");
    EXPECT_EQ(Rs::FormatAlphaFilter('9'), "All records starting with letter: '0..9'");
    EXPECT_EQ(Rs::FormatAlphaFilter('B'), "All records starting with letter: 'B'");
    EXPECT_EQ(Rs::NumMsgWaiting(0, "message"), "No messages waiting");
    EXPECT_EQ(Rs::NumMsgWaiting(1, "message"), "1 message waiting");
    // The plural is made by adding an s to whatever word is passed.
    EXPECT_EQ(Rs::NumMsgWaiting(12, "fax"), "12 faxs waiting");
}

TEST_F(CodePrintTest, RowFormatsAndFileNames) {
    const AnsiString fmt = "%-10s | %5.2m | %s";
    // With a blank as separator the pattern goes to the printer unchanged, widths and bars
    // included.
    EXPECT_EQ(TFCodePrint::RowFormat(' ', fmt), fmt);
    // For the delimited outputs each conversion ends its cell with the cell mark.
    EXPECT_EQ(TFCodePrint::RowFormat('\t', fmt), "%-10s\x1F%5.2m\x1F%s\x1F");
    // The bars between cells and the blank flag of "% d" are dropped. An escaped percent sign is
    // text, not a cell, so no mark follows it.
    EXPECT_EQ(TFCodePrint::RowFormat(',', "%s | % d%%"), "%s\x1F%d\x1F%%");
    struct Case {
        const char* help;
        const char* file;
    } cases[] = {{"Q_6610-Generate_Html_Page.htm", "Generate_Html_Page.htm"},
                 {"Pupils.html", "Pupils.htm"},
                 {"A-B-C.txt", "B-C.htm"}};
    // The name loses everything up to its first dash and gets the extension .htm. "A-B-C.txt"
    // becomes "B-C.htm", so later dashes stay, and a name without a dash keeps its stem.
    for (const Case& c : cases) {
        form->SetHelpKeyword(c.help);
        EXPECT_EQ(form->ReportFileName(), c.file);
        EXPECT_EQ(form->PageFileName(), c.file);
    }
    EXPECT_EQ(form->ReportName(), "NotesReport");
}

TEST_F(CodePrintTest, CellsPaddedForThePrintBecomeCellsOfTheirOwn) {
    // Rows filled as windows fill them: cells padded with blanks for the print, cells a window ended with
    // the output's separator, text added after the pattern.
    struct Case {
        std::vector<AnsiString> cells;
        const char* pattern;
        AnsiString after;
        const char* tab;
        const char* csv;
    } cases[] = {
        {{"12 Mar 2025 ", "Amy Pond      ", "  \xA3" "45.00"}, "%s |%s|%s", "",
         "12 Mar 2025\tAmy Pond\t\xA3" "45.00", "\"12 Mar 2025\",\"Amy Pond\",\"\xA3" "45.00\""},
        {{"          ", "Totals:", "  \xA3" "1,045.00"}, "%s  %s|%s", "", "\tTotals:\t\xA3" "1,045.00",
         "\"\",\"Totals:\",\"\xA3" "1,045.00\""},
        {{"Say \"hi\"", "x"}, "%s | %s", "", "Say \"hi\"\tx", "\"Say \"\"hi\"\"\",\"x\""},
        {{"Paid", "Due"}, "%s | %s", "  12.50 ", "Paid\tDue\t12.50", "\"Paid\",\"Due\",\"12.50\""},
    };
    for (const Case& c : cases)
        for (char separator : {'\t', ','}) {
            AnsiString row = TFCodePrint::RowFormat(separator, c.pattern);
            // rfNone replaces only the first "%s" left, so the cells fall into place from left to
            // right.
            for (const AnsiString& cell : c.cells) row = StringReplace(row, "%s", cell, rfNone);
            TStringList text;
            text.Add(row + c.after);
            text.Add("Applied Period: All Records");
            // Marks become separators and padding goes. "Paid\x1F" "Due\x1F" with "  12.50 " added
            // resolves to three cells, the added text being the third. A blank first cell stays as
            // an empty one, which keeps the columns in line.
            TFCodePrint::ResolveCells(text, separator);
            EXPECT_EQ(text[0], separator == ',' ? c.csv : c.tab) << c.pattern;
            EXPECT_EQ(text[1], "Applied Period: All Records") << "a row without marks stays as it is";
        }
    // Cells a window delimited itself keep their values.
    EXPECT_EQ(TFCodePrint::ResolveRow("Day\t\x1F" "30\x1F", '\t'), "Day\t30");
    // The comma inside the quoted cell is not a separator. The unquoted "Day" gets its quotes
    // here, and the separator after the last cell is dropped.
    EXPECT_EQ(TFCodePrint::ResolveRow("\"A, B\",\x1F" "Day,\x1F", ','), "\"A, B\",\"Day\"");
}

TEST_F(CodePrintTest, FilterLinesAndReset) {
    TPrintStrings text;
    form->Report.Period = {EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31)};
    form->AddPeriodFilterLine(text, form->Report.Period);
    // The filter text, a second line of exactly the same length, and an empty line.
    ASSERT_EQ(text.Count(), 3);
    EXPECT_EQ(text.Strings(0).substr(0, 16), "Applied Period: ");
    EXPECT_EQ(text.Strings(1).size(), text.Strings(0).size());
    EXPECT_EQ(text.Strings(2), "");
    text.Clear();
    form->AddAlphaFilterLine(text, 'C');
    EXPECT_EQ(text.Strings(0), "Applied Filter: Starting with 'C'");
    text.Clear();
    form->Report.RecordsChosen = oaOne;
    form->AddPeriodFilterLine(text, form->Report.Period);
    form->AddAlphaFilterLine(text, 'C');
    EXPECT_EQ(text.Count(), 0) << "a single record prints no filter line";
    // Back to all records, so that only PrintFilterLine can be the reason for the empty text that
    // follows.
    form->Report.RecordsChosen = oaAll;
    form->PrintFilterLine = false;
    form->AddPeriodFilterLine(text, form->Report.Period);
    EXPECT_EQ(text.Count(), 0);

    // Everything changed above must return to its start value: the title to the caption, the
    // period to none, and the filter line to being printed.
    form->ResetReport();
    EXPECT_EQ(form->Report.Title, "Lesson notes");
    EXPECT_EQ(form->Report.RecordsChosen, oaNone);
    EXPECT_TRUE(IsPeriodNull(form->Report.Period));
    EXPECT_EQ(TFCodePrint::PeriodText(form->Report.Period), "All Records");
    EXPECT_TRUE(form->PrintFilterLine);
}

TEST_F(CodePrintTest, CsvExportNamesAndContent) {
    TStringList head;
    // The file takes its name from the first heading line: outer blanks are trimmed and the colon,
    // which a file name may not have, is left out.
    head.Add("  Lesson notes: May  ");
    TPrintStrings text;
    SetAPLO(OverwritePrevExport, true);
    form->ExportCsv(head, text);
    form->ExportCsv(head, text);
    auto files = CsvFiles();
    ASSERT_EQ(files.size(), 1u) << "the second export overwrote the first";
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "Lesson notes May.csv");
    // Both exports opened their file, though only one file exists.
    ASSERT_EQ(opened.size(), 2u);

    std::string body = Read(files[0]);
    EXPECT_EQ(body.find('\f'), std::string::npos);
    EXPECT_EQ(body.find("\n "), std::string::npos) << "no line starts with a blank";
    // Python's csv module reads the pairs back to the original values.
    std::string out = RunPython(home.Path() + "/readcsv.py",
                                "import csv,sys\nfor r in csv.reader(open(sys.argv[1],encoding='cp1252')):\n"
                                "  print('|'.join(r))\n",
                                "'" + files[0] + "'");
    // The doubled quotes and the inner comma come back as one value. The bar at the end shows that
    // the row closes with an empty cell.
    EXPECT_NE(out.find("Note:|say \"hi\", then go|\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Applied Period: All Records"), std::string::npos) << out;

    // Removed so that the two files counted next can only come from the exports without
    // overwriting.
    std::filesystem::remove(files[0]);
    SetAPLO(OverwritePrevExport, false);
    form->ExportCsv(head, text);
    form->ExportCsv(head, text);
    files = CsvFiles();
    ASSERT_EQ(files.size(), 2u) << "time stamps keep both exports";
    EXPECT_NE(files[0], files[1]);
}

TEST_F(CodePrintTest, CsvExportFailureShowsTheError) {
    TStringList head;
    TPrintStrings text;
    // A plain file under the name of the output folder keeps the Csv folder from being made.
    Write(ToOSPath(PathOutput), "a file where the output folder should be");
    form->ExportCsv(head, text);
    EXPECT_TRUE(opened.empty());
    // The export reports the error itself in a box; an exception leaving the call would fail this
    // test.
    EXPECT_FALSE(Boxes().empty());
}

TEST_F(CodePrintTest, PrintLoopRegeneratesThroughTheDialog) {
    struct Case {
        std::vector<TMonoModalResult> answers;
        std::vector<AnsiString> seen;
        int fills;
        bool csv;
    } cases[] = {
        {{mmrCancel}, {"first"}, 0, false},
        {{mmrRegenerate, mmrRegenerate, mmrPreview, mmrPrint},
         {"first", "first", "first", "pass 2 Lesson notes 5"}, 1, false},
        {{mmrPreview, mmrRegenerate, mmrRegenerate, mmrSaveTxt},
         {"first", "pass 2 Lesson notes 5", "pass 7 Lesson notes 5", "pass 7 Lesson notes 5"}, 3, false},
        {{mmrSaveCsv}, {"first"}, 1, true},
        {{mmrPrint, mmrSaveCsv}, {"first", "pass 3 Lesson notes 5"}, 2, true},
    };
    SetAPLO(OverwritePrevExport, true);
    for (Case& c : cases) {
        // The run takes answers off the front, so it works on a copy.
        std::vector<TMonoModalResult> answers = c.answers;
        std::vector<AnsiString> seen;
        // Captures this round's vectors by reference; each round sets a new hook before it clicks.
        MakeMonoPrintRun = [&](TFCodePrint* owner, TExpoGroup* group, TReportInfo* report, const AnsiString& caption) {
            EXPECT_EQ(owner, form);
            EXPECT_EQ(report, &form->Report);
            EXPECT_EQ(caption, "Print - Lesson notes");
            EXPECT_EQ(group->ExpoTo, extoPrint);
            EXPECT_EQ(group->PageInfo.PrintOrientation, poLandscape);
            auto run = std::make_unique<TScriptedPrint>();
            run->answers = &answers;
            run->seen = &seen;
            return run;
        };
        // The form is shared by all the cases, so the counters start afresh in each.
        form->fills = 0;
        opened.clear();
        form->OnePrintClick(nullptr);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(form->fills, c.fills);
        EXPECT_EQ(opened.size(), c.csv ? 1u : 0u);
        // An answer left over would mean that the loop ended too early.
        EXPECT_TRUE(answers.empty());
    }
    // A report that produces nothing ends the loop as cancelled.
    std::vector<TMonoModalResult> answers{mmrPreview};
    std::vector<AnsiString> seen;
    MakeMonoPrintRun = [&](TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&) {
        auto run = std::make_unique<TScriptedPrint>();
        run->answers = &answers;
        run->seen = &seen;
        return run;
    };
    // Preview is answered, but the fill yields nothing, so no second pass follows and the loop
    // ends after the opening dialog.
    form->fillResult = false;
    form->OnePrintClick(nullptr);
    EXPECT_EQ(seen, std::vector<AnsiString>{"first"});
}

TEST_F(CodePrintTest, OfficeExportsWaitForTheirDialogs) {
    // Logs each question and export in order. confirm stands for the user's answer: while it is
    // false only the questions may appear in the log.
    struct TRecorder : TExportNeighbour {
        bool confirm = false;
        std::vector<AnsiString> calls;
        bool AskExportToWord(TComponent*, TExpoGroup* g, TReportInfo*) override {
            calls.push_back("ask word " + g->Name);
            return confirm;
        }
        bool AskExportToExcel(TComponent*, TExpoGroup*, TReportInfo*) override {
            calls.push_back("ask excel");
            return confirm;
        }
        void ExportReportToWord(TStrings& head, TPrintStrings& text, TExpoGroup*) override {
            calls.push_back(Format("word %d %s", {head.Count(), text.Strings(text.Count() - 1)}));
        }
        void ExportReportToExcel(TStrings&, TPrintStrings&, TExpoGroup*) override { calls.push_back("excel"); }
    } rec;
    form->OneMswordClick(nullptr); // the stand-in: nothing confirmed, nothing produced
    EXPECT_EQ(form->fills, 0);
    // Only a pointer to the local recorder is handed over, so it is taken out again before the
    // checks, while rec still exists.
    InstallExportNeighbour(&rec);
    form->OneMswordClick(nullptr);
    rec.confirm = true;
    Installation.SchoolName = "Safe Hands";
    form->OneMswordClick(nullptr);
    form->OneExcelClick(nullptr);
    InstallExportNeighbour(nullptr);
    // The first question was refused and has no export behind it; the second is followed by one.
    // The row reached the Word export with a tab between its cells, as in the delimited outputs.
    EXPECT_EQ(rec.calls, (std::vector<AnsiString>{"ask word NotesReport", "ask word NotesReport",
                                                  "word 2   Note:\t say \"hi\", then go", "ask excel", "excel"}));
    // The report remembers the output of the last export.
    EXPECT_EQ(form->Report.ExpoTo, extoExcel);
}

TEST_F(CodePrintTest, BusyCursorIsScoped) {
    Screen->SetCursor(crDefault);
    {
        TAutoBusy busy;
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        {
            TAutoBusy inner(crDrag);
            // Leaving the inner block must bring back the hourglass and not the default cursor:
            // each TAutoBusy restores the cursor it found.
            EXPECT_EQ(Screen->Cursor(), crDrag);
        }
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

} // namespace
