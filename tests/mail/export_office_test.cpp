// The office export: column measuring, the spreadsheet and word-processor writers driven by report
// rows (recorded), and whole exports read back by openpyxl, python-docx and LibreOffice.

#include <filesystem>

#include "export_fixture.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "mail/sheet_values.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/format_settings.h"
#include "support/office_peer.h"

namespace {

constexpr char Rule = char(0x97);

// A small invoice report: head lines, a filter rule, a paragraph heading, a table with its rules and
// total, a line with a break inside a cell, a form feed.
void FillReport(TExpoGroup& g, TStrings& head, TPrintStrings& rows) {
    // The attached object carries the look of a head line, which the tests check later through the
    // font size.
    head.AddObject("Invoices", g.rExpos(expoiTitle));
    head.AddObject("Greenway Driving School", g.rExpos(expoiSubtitle));
    // This row is drawn as a coloured band: the tests expect a filled area or an empty paragraph,
    // not these characters.
    rows.AddIndexed(AnsiString(1, Rule) + "----", expoiFilter);
    rows.AddIndexed("[Pupils]", expoiText);
    rows.AddIndexed("Name\tDate\tAmount", expoiGridTitle);
    rows.AddIndexed("", expoiGridLnTop);
    // The literal is split after the pound sign because a hex escape takes in all hex digits that
    // follow, and "12" would become part of it.
    rows.AddIndexed("Ann Lee\t02/11/2010\t\xA3" "12.50", expoiGridText);
    // The \x16 marks a line break inside the cell; both exports turn it into "\r\n". This amount
    // has no pound sign, so it must get a plain number format.
    rows.AddIndexed("Bob\x16Smith\t03/11/2010\t12.50", expoiGridText);
    rows.AddIndexed("", expoiGridLnBtm);
    rows.AddIndexed("Total\t\t\xA3" "25.00", expoiGridTotal);
    rows.AddIndexed("\f", expoiText);
    rows.AddIndexed("The end", expoiText);
}

TEST(MsoColumns, MeasuresCellsAsCharactersOrRunningPositions) {
    // Each width is the longest cell of its column plus 4. Column 0 has "Total:" (6) and
    // "0123456789" (10), so 14; column 1 has "abc", so 7; column 2 has "y", so 5. The last row has
    // no tab and does not count, though it is longer than all the cells.
    TExpoGroup g("FInvoices_List", nullptr, extoExcel, false);
    TPrintStrings rows(&g);
    rows.AddIndexed("Total:\tabc", expoiText);
    rows.AddIndexed("0123456789\tx\ty", expoiGridText);
    rows.AddIndexed("no tabs at all, a long line", expoiGridText);

    const TMsoColumns all(nullptr, rows, 0);
    EXPECT_EQ(all.Count, 3);
    EXPECT_EQ(std::vector<int>(all.Widths.begin(), all.Widths.begin() + 4), (std::vector<int>{14, 7, 5, 0}));
    // The last argument selects the rows to measure. With 5 the grid rows count; with 4 below only
    // the "Total:" row does, which leaves two columns and 6 + 4 = 10 for the first.
    const TMsoColumns grid(nullptr, rows, 5);
    EXPECT_EQ(grid.Widths[0], 14);
    const TMsoColumns text(nullptr, rows, 4);
    EXPECT_EQ(text.Count, 2);
    EXPECT_EQ(text.Widths[0], 10);

    TPrintStrings plain(&g);
    plain.AddIndexed("just text", expoiText);
    const TMsoColumns none(nullptr, plain, 0);
    // Without any tab there are no columns, yet the first width still holds 30.
    EXPECT_EQ(none.Count, 0);
    EXPECT_EQ(none.Widths[0], 30);

    // With a measure the widths become tab positions: 80, 60 and 100 pixels stop at 80, 140 and 240.
    TPrintStrings table(&g);
    table.AddIndexed("a\tbb\tccc", expoiGridText);
    // The measured string is the cell text with a "w" added. The map's at throws for any other
    // string, so the test also fixes exactly what is passed to the measure.
    const std::map<AnsiString, int> px = {{"aw", 80}, {"bbw", 60}, {"cccw", 100}};
    const TMsoColumns stops([&](const AnsiString& s) { return px.at(s); }, table, 5);
    EXPECT_EQ(std::vector<int>(stops.Widths.begin(), stops.Widths.begin() + 3), (std::vector<int>{80, 140, 240}));
}

TEST_F(ExportTest, CellTextsAsSpreadsheetValues) {
    // A number format of two sections, the first for positive and the second for negative values;
    // the pound sign is quoted so that it is shown literally.
    const AnsiString money = "\"\xA3\"#,##0.00;-\"\xA3\"#,##0.00";
    const TDateTime nov2 = EncodeDate(2010, 11, 2);
    // The medium date text comes from the current format settings, so the expected cell format is
    // derived from the same setting instead of being written out.
    const AnsiString medium = FormatDateTime(FetchDateFormat(dfMedium), nov2);
    // Times are fractions of a day: "1:30" is 90 of 1440 minutes, 0.0625. The number of hour
    // digits and decimals in the text decides the format, so "09:00" gives [hh] and "1:30" gives
    // [h]. The text cases include leading zeros, an eleven-digit number, 75 minutes and 31
    // February, which must not be changed into values.
    struct Case {
        AnsiString text;
        bool number;
        double value;
        AnsiString format;
    } cases[] = {
        {"\xA3" "45.00", true, 45, money},
        {"-\xA3" "1,234.50", true, -1234.5, money},
        {"\xA3" "45", true, 45, "\"\xA3\"#,##0;-\"\xA3\"#,##0"},
        {"12.50", true, 12.5, "0.00"},
        {"1,234", true, 1234, "#,##0"},
        {"-3", true, -3, "0"},
        {"1:30", true, 90 / 1440.0, "[h]\\:mm"},
        {"09:00", true, 540 / 1440.0, "[hh]\\:mm"},
        {"02/11/2010", true, nov2, "dd\\/mm\\/yyyy"},
        {medium, true, nov2, SheetDateFormat(FetchDateFormat(dfMedium))},
        // Identifiers and texts stay text.
        {"007", false, 0, ""},
        {"1.1.7", false, 0, ""},
        {"12345678901", false, 0, ""},
        {"9:75", false, 0, ""},
        {"31/02/2010", false, 0, ""},
        {"Amy Pond", false, 0, ""},
        {"\xA3 sterling", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        const TSheetValue v = SheetValueOf(c.text);
        EXPECT_EQ(v.IsNumber, c.number) << c.text;
        // A text case is checked for IsNumber alone; its value and format are left open.
        if (!c.number) continue;
        EXPECT_NEAR(v.Value, c.value, 1e-9) << c.text;
        EXPECT_EQ(v.NumFormat, c.format) << c.text;
    }
    // A day name that does not fit the date leaves the text as it is.
    EXPECT_FALSE(SheetValueOf(FormatDateTime(FetchDateFormat(dfMedium), nov2 + 1).substr(0, 5) + medium.substr(5)).IsNumber);
    EXPECT_EQ(SheetDateFormat("hh:nn"), "");
}

TEST_F(ExportTest, SpreadsheetRowsCellsBandsAndFormats) {
    RecordWriters();
    auto g = Group();
    // The report starts at C3, so every address below is shifted by two columns and two rows. The
    // two head lines take rows 3 and 4, row 5 stays empty, the ten report rows take 6 to 15, and
    // the footer follows in row 17 after another empty row.
    g->StartColumn = 'C';
    g->StartRow = 3;
    g->Underline = 4;
    TStringList head;
    TPrintStrings rows(g.get());
    FillReport(*g, head, rows);
    ExportReportToExcel(head, rows, g.get());

    // Everything below reads the record, so the test stops here if the export did not reach its
    // save.
    ASSERT_TRUE(Sheet.Saved);
    EXPECT_EQ(Sheet.SheetName, "Invoices");
    EXPECT_EQ(Sheet.TextAt("C3"), "Invoices");
    EXPECT_EQ(Sheet.TextAt("C4"), "Greenway Driving School");
    EXPECT_EQ(Sheet.FormatAt("C3").Font.Size, 16);
    EXPECT_TRUE(Sheet.FormatAt("C3").Font.Bold);
    // Row 5 is empty; row 6 the filter rule as a band over the three measured columns.
    EXPECT_EQ(Sheet.At("C5"), nullptr);
    for (const char* cell : {"C6", "D6", "E6"}) {
        // Stops the test on a missing cell, because FormatAt needs one that was written.
        ASSERT_NE(Sheet.At(cell), nullptr) << cell;
        EXPECT_TRUE(Sheet.FormatAt(cell).Filled);
        EXPECT_EQ(Sheet.FormatAt(cell).Fill, ColorToRGB(g->rExpos(expoiFilter)->rColor()));
    }
    EXPECT_EQ(Sheet.At("F6"), nullptr);
    // Heights is keyed by the zero-based row, so 5 means sheet row 6, the filter rule; its 4
    // points equal the Underline value set above.
    EXPECT_EQ(Sheet.Heights.at(5), 4);
    // The heading loses its brackets and takes the paragraph heading's font.
    EXPECT_EQ(Sheet.TextAt("C7"), "Pupils");
    EXPECT_EQ(Sheet.FormatAt("C7").Font.Size, g->rExpos(expoiParaHead)->rFont()->Size());
    // The grid title is white-filled with no row height of its own.
    EXPECT_EQ(Sheet.TextAt("E8"), "Amount");
    EXPECT_EQ(Sheet.FormatAt("E8").Fill, 0x00FFFFFFu);
    // Key 7 is sheet row 8; count is used because the row must have no entry at all.
    EXPECT_EQ(Sheet.Heights.count(7), 0u);
    EXPECT_TRUE(Sheet.FormatAt("D9").Filled); // the top rule
    // Table cells of money, numbers and dates are numbers, right-aligned, in the form the report shows;
    // the texts stay text, left-aligned.
    struct Typed {
        const char* cell;
        double value;
        const char* numFormat;
    } typed[] = {{"E10", 12.5, "\"\xA3\"#,##0.00;-\"\xA3\"#,##0.00"},
                 {"D10", EncodeDate(2010, 11, 2), "dd\\/mm\\/yyyy"},
                 {"E11", 12.5, "0.00"},
                 {"E13", 25, "\"\xA3\"#,##0.00;-\"\xA3\"#,##0.00"}};
    for (const Typed& t : typed) {
        ASSERT_NE(Sheet.At(t.cell), nullptr) << t.cell;
        EXPECT_TRUE(Sheet.At(t.cell)->IsNumber) << t.cell;
        EXPECT_DOUBLE_EQ(Sheet.At(t.cell)->Number, t.value) << t.cell;
        EXPECT_EQ(Sheet.FormatAt(t.cell).NumFormat, t.numFormat) << t.cell;
        EXPECT_EQ(Sheet.FormatAt(t.cell).Align, oalRight) << t.cell;
    }
    EXPECT_FALSE(Sheet.At("C10")->IsNumber);
    EXPECT_EQ(Sheet.FormatAt("C10").Align, oalLeft);
    EXPECT_EQ(Sheet.TextAt("C11"), "Bob\r\nSmith");
    EXPECT_EQ(Sheet.TextAt("C13"), "Total");
    EXPECT_EQ(Sheet.TextAt("C14"), ""); // the form feed
    EXPECT_EQ(Sheet.TextAt("C15"), "The end");
    // Only the fixed 25 characters are compared, leaving out what follows "on".
    EXPECT_EQ(Sheet.TextAt("C17").substr(0, 25), "Generated by Tarvelix on ");
    // Widths: characters + 4 per measured column.
    EXPECT_EQ(Sheet.Widths.at(2), 13); // "Bob\x16Smith" is 9 characters + 4
    // Column D holds dates of 10 characters, so 10 + 4; column E holds "Amount" and the pound
    // amounts of 6 characters, so 6 + 4. The pound sign is a single byte in the report text and
    // counts once.
    EXPECT_EQ(Sheet.Widths.at(3), 14);
    EXPECT_EQ(Sheet.Widths.at(4), 10);
    // One format per look, not per cell.
    EXPECT_LT(Sheet.FormatCalls, 16);
    EXPECT_GT(int(Sheet.Cells.size()), 20);
    // The finished file is opened exactly once, and its path reaches the opener with forward
    // slashes only.
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_NE(Opened[0].find("Office/"), AnsiString::npos) << Opened[0];
    EXPECT_EQ(Opened[0].find('\\'), AnsiString::npos) << Opened[0];
}

TEST_F(ExportTest, SpreadsheetTitlesAndWideReports) {
    RecordWriters();
    auto g = Group();
    TStringList noHead;
    TPrintStrings wide(g.get());
    AnsiString row;
    // The tab goes before every cell but the first; a leading tab would add an empty first column
    // and shift all the others.
    for (int i = 0; i < 30; ++i) row += (i ? "\t" : "") + AnsiString("c") + IntToStr(i);
    wide.AddIndexed(row, expoiGridText);
    ExportReportToExcel(noHead, wide, g.get());
    // With no head line to name the sheet after, the product caption is used.
    EXPECT_EQ(Sheet.SheetName, "Generated by Tarvelix");
    // A report wider than the 26 measured columns goes on past "Z"; those columns are 10 wide.
    EXPECT_EQ(Sheet.TextAt("AD2"), "c29");
    // Zero-based 29 is column AD, beyond the measured ones. Column 25 is the last measured one,
    // where "c25" gives 3 + 4 = 7.
    EXPECT_EQ(Sheet.Widths.at(29), 10);
    EXPECT_EQ(Sheet.Widths.at(25), 7);

    // The second export writes into the same record, so cells of the first would otherwise remain
    // beside the new ones.
    Sheet = {};
    TStringList head;
    head.AddObject("Payments report for all pupils of the school 2010", g->rExpos(expoiTitle));
    ExportReportToExcel(head, wide, g.get());
    // Cut to 31 characters, the longest sheet name Excel accepts; the cut falls just after a
    // space, which is kept.
    EXPECT_EQ(Sheet.SheetName, "Payments report for all pupils ");
}

TEST_F(ExportTest, CancelledSpreadsheetStillEndsWithItsFooter) {
    RecordWriters();
    auto g = Group();
    TStringList head;
    TPrintStrings rows(g.get());
    FillReport(*g, head, rows);
    // The module is used directly here because the test needs its Cancelled flag while the export
    // runs.
    TMSO module(nullptr);
    // Cancel pressed once the heading row is written.
    const auto saved = ProcessMessagesHook;
    // The export lets messages through between rows, which is where a user's click would arrive.
    // The hook refers to the local module, so the earlier hook is put back before the test ends.
    ProcessMessagesHook = [&] {
        if (Sheet.At("A5")) module.Cancelled = true;
    };
    module.ExportToExcel(head, rows, g.get());
    ProcessMessagesHook = saved;
    EXPECT_NE(Sheet.At("A4"), nullptr); // the filter band
    EXPECT_EQ(Sheet.TextAt("A5"), "Pupils");
    EXPECT_EQ(Sheet.At("A6"), nullptr); // stopped before the grid title
    // The footer keeps its distance: the last row written is 5, row 6 stays empty, and the footer
    // is in row 7.
    EXPECT_EQ(Sheet.TextAt("A7").substr(0, 12), "Generated by");
    EXPECT_TRUE(Sheet.Saved);
}

TEST_F(ExportTest, DocumentParagraphsTabsRulesAndPage) {
    RecordWriters();
    // Gives fixed pixel widths so that tab stops do not depend on installed fonts. The column
    // headings are the widest cells, as all other texts measure 20, so the stops add up to 80, 80
    // + 60 = 140 and 140 + 100 = 240.
    TEasyWord::MeasureHook = [](const TFont&, const AnsiString& s) {
        static const std::map<AnsiString, int> px = {{"Namew", 80}, {"Datew", 60}, {"Amountw", 100}};
        auto it = px.find(s);
        return it == px.end() ? 20 : it->second;
    };
    auto g = Group(extoWord);
    g->Paper = 9;
    g->PageInfo.MsoOrientation = 1;
    g->PageInfo.MsoMargins = {20, 20, 20, 20};
    g->Spell = msoSpellOFF;
    TStringList head;
    TPrintStrings rows(g.get());
    FillReport(*g, head, rows);
    ExportReportToWord(head, rows, g.get());

    ASSERT_TRUE(Doc.Saved);
    EXPECT_TRUE(Doc.Page.Landscape);
    // In points, 595.3 by 419.5 is 210 by 148 mm, A5 on its side. The margins of 20 become 20 *
    // 2.835 = 56.7.
    EXPECT_NEAR(Doc.Page.Width, 595.3, 0.1);
    EXPECT_NEAR(Doc.Page.Height, 419.5, 0.1);
    EXPECT_DOUBLE_EQ(Doc.Page.Left, 56.7);
    EXPECT_DOUBLE_EQ(Doc.Page.Bottom, 56.7);
    const auto& p = Doc.Paras;
    // Two head lines, one empty paragraph, ten report rows and three closing paragraphs. Report
    // row n, counted from 0, is therefore p[3 + n], and the last paragraph is p[15].
    ASSERT_EQ(p.size(), 2u + 1 + 10 + 3);
    EXPECT_EQ(p[0].first, "Invoices");
    EXPECT_EQ(p[0].second.Align, oalRight);
    EXPECT_EQ(p[0].second.Font.Size, 16);
    EXPECT_EQ(p[2].first, ""); // the empty subtitle paragraph
    EXPECT_EQ(p[3].first, ""); // the filter rule
    EXPECT_EQ(p[4].first, "Pupils");
    EXPECT_EQ(p[4].second.Font.Size, g->rExpos(expoiParaHead)->rFont()->Size());
    EXPECT_EQ(p[5].second.TabStops, (std::vector<int>{80, 140, 240}));
    // A rule of the three-column table: four tabs struck through twice in the rule's colour.
    EXPECT_EQ(p[6].first, "\t\t\t\t");
    EXPECT_TRUE(p[6].second.DoubleStrike);
    EXPECT_EQ(p[6].second.Font.Color, ColorToRGB(g->rExpos(expoiGridLnTop)->rColor()));
    // The row after the rule must not inherit its strike-through.
    EXPECT_FALSE(p[7].second.DoubleStrike);
    EXPECT_EQ(p[8].first, "Bob\r\nSmith\t03/11/2010\t12.50");
    EXPECT_EQ(p[11].first, ""); // form feed
    // Follows from the spelling setting msoSpellOFF above.
    EXPECT_TRUE(p[7].second.NoProof);
    EXPECT_EQ(p[13].first, "");
    EXPECT_EQ(p[15].first.substr(0, 13), "Generated by ");
    EXPECT_EQ(p[15].second.Align, oalRight);
}

TEST_F(ExportTest, DocumentCancelAndSpellDefault) {
    RecordWriters();
    auto g = Group(extoWord);
    TStringList head;
    TPrintStrings rows(g.get());
    FillReport(*g, head, rows);
    TMSO module(nullptr);
    const auto saved = ProcessMessagesHook;
    // Cancels at the first chance, so no report row is written at all, while the head lines and
    // the closing paragraphs still are.
    ProcessMessagesHook = [&] { module.Cancelled = true; };
    module.ExportToWord(head, rows, g.get());
    ProcessMessagesHook = saved;
    // Head lines, the empty subtitle paragraph, then the two empty paragraphs and the generated-on line.
    ASSERT_EQ(Doc.Paras.size(), 2u + 1 + 3);
    EXPECT_EQ(Doc.Paras[5].first.substr(0, 12), "Generated by");
    // With Spell left at its default, the text stays open to proofing.
    EXPECT_FALSE(Doc.Paras[0].second.NoProof);
}

TEST_F(ExportTest, MonospaceDocumentIsA4WithItsMarginsNamedAfterItsReport) {
    RecordWriters();
    TStringList head;
    // The head line names the file; the first paragraphs come from the pages, as "Line two" at
    // index 1 shows.
    head.Add("Lesson list");
    TStringList pages;
    // A line break within a page starts a new paragraph, so the two pages give three.
    pages.Add("Line one\r\nLine two");
    pages.Add("Page two");
    TFont font;
    font.SetName("Liberation Mono");
    font.SetSize(9);
    TMSO module(nullptr);
    module.ExportMonoToWord(head, pages, font, 1);
    EXPECT_EQ(ExtractFile(module.LastFile), "Lesson list.docx");
    EXPECT_TRUE(Doc.Page.Landscape);
    EXPECT_NEAR(Doc.Page.Width, 841.9, 0.1);
    // Margins again use 2.835 points per unit: 10 gives 28.35 at the sides and 25 gives 70.875 at
    // top and bottom.
    EXPECT_DOUBLE_EQ(Doc.Page.Left, 28.35);
    EXPECT_DOUBLE_EQ(Doc.Page.Right, 28.35);
    EXPECT_DOUBLE_EQ(Doc.Page.Top, 70.875);
    EXPECT_DOUBLE_EQ(Doc.Page.Bottom, 70.875);
    ASSERT_EQ(Doc.Paras.size(), 3u + 3);
    EXPECT_EQ(Doc.Paras[1].first, "Line two");
    EXPECT_EQ(Doc.Paras[0].second.Font.Name, "Liberation Mono");
    EXPECT_EQ(Doc.Paras[0].second.Font.Size, 9);
    EXPECT_TRUE(Doc.Paras[0].second.TabStops.empty());
}

TEST_F(ExportTest, UnwritableOfficeFolderIsReported) {
    RecordWriters();
    auto g = Group();
    // A file where the "Office" folder should be.
    ForceDirectories(PathOutput);
    // OutputTo ends its result with a separator; cutting off that last character gives the plain
    // name "Office", and a file of that name keeps the folder from being made.
    ASSERT_TRUE(SaveToFile(OutputTo("Office").substr(0, OutputTo("Office").size() - 1), "x"));
    TStringList head;
    TPrintStrings rows(g.get());
    FillReport(*g, head, rows);
    TMSO module(nullptr);
    module.ExportToExcel(head, rows, g.get());
    // A failed export leaves LastFile empty, saves nothing and opens nothing, but tells the user
    // which folder could not be made.
    EXPECT_TRUE(module.LastFile.empty());
    EXPECT_FALSE(Sheet.Saved);
    EXPECT_TRUE(boxes.Has("Cannot connect to Microsoft Office"));
    EXPECT_TRUE(boxes.Has(StringReplace(OutputTo("Office"), "\\", "/", rfReplaceAll) + "\" cannot be made"));
    EXPECT_TRUE(Opened.empty());
}

// The real files: read back by openpyxl and python-docx, and converted by LibreOffice.
// Both real files of the small report: the spreadsheet's and the document's host paths.
struct TRealFiles {
    std::string Xlsx, Docx, SecondXlsx;
};
// Changes the backslashes of the program's paths to forward slashes, so that
// "Office\\Invoices.xlsx" can be opened by the host's file functions and the outside readers.
std::string HostPath(const AnsiString& path) {
    std::string s = path;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}
// Must run without RecordWriters, since the files have to reach the disk. One module does all
// three exports and LastFile changes with each, so every path is copied before the next export
// starts.
TRealFiles ExportBoth() {
    TRealFiles files;
    auto g = std::make_unique<TExpoGroup>("FInvoices_List", nullptr, extoExcel, false);
    TStringList head;
    TPrintStrings rows(g.get());
    FillReport(*g, head, rows);
    TMSO module(nullptr);
    module.ExportToExcel(head, rows, g.get());
    files.Xlsx = HostPath(module.LastFile);
    // A second export of the same title does not overwrite the first.
    module.ExportToExcel(head, rows, g.get());
    files.SecondXlsx = HostPath(module.LastFile);
    // The document gets its own group for the Word kind, but head and rows were built with the
    // first group, which therefore stays alive to the end.
    auto w = std::make_unique<TExpoGroup>("FInvoices_List", nullptr, extoWord, false);
    module.ExportToWord(head, rows, w.get());
    files.Docx = HostPath(module.LastFile);
    return files;
}

TEST_F(ExportTest, RealFilesReadBackByIndependentReaders) {
    const TRealFiles files = ExportBoth();
    ASSERT_FALSE(files.Xlsx.empty());
    const std::string& xlsx = files.Xlsx;
    EXPECT_EQ(std::filesystem::path(xlsx).filename(), "Invoices.xlsx");
    auto facts = test_support::OfficeFacts(xlsx);
    EXPECT_EQ(facts["sheet"], "Invoices");
    // The fact of a cell is its value, a bar and then its look, so comparing up to the bar proves
    // the whole value.
    EXPECT_EQ(facts["cell:A1"].substr(0, 9), "Invoices|");
    EXPECT_NE(facts["cell:A1"].find("|size=16|"), std::string::npos) << facts["cell:A1"];
    // The amount is a number shown as money; the date a date; the name text.
    EXPECT_EQ(facts["cell:C8"].substr(0, 5), "12.5|") << facts["cell:C8"];
    EXPECT_NE(facts["cell:C8"].find("|h=right|"), std::string::npos);
    EXPECT_EQ(facts["type:C8"], "float");
    // The report text holds the pound sign as one byte, A3; in the file it must be UTF-8, the two
    // bytes C2 A3.
    EXPECT_EQ(facts["format:C8"], "\"\xC2\xA3\"#,##0.00;-\"\xC2\xA3\"#,##0.00");
    EXPECT_EQ(facts["type:B8"], "datetime");
    EXPECT_EQ(facts["cell:B8"].substr(0, 20), "2010-11-02 00:00:00|");
    EXPECT_EQ(facts["type:A8"], "str");
    // The reader prints the line break as a backslash and an "n", and the "\r\n" of the cell comes
    // back as one break.
    EXPECT_NE(facts["cell:A9"].find("Bob\\nSmith"), std::string::npos);
    // Only the whole part of the width is compared, as the file may hold a fraction after it.
    EXPECT_EQ(facts["width:A"].substr(0, 3), "13.");

    EXPECT_NE(files.SecondXlsx, xlsx);
    EXPECT_TRUE(std::filesystem::exists(files.SecondXlsx));

    const auto lines = test_support::OfficeFactLines(files.Docx);
    ASSERT_GE(lines.size(), 10u);
    // 595.3 by 841.9 points is A4 upright, for a group that sets no paper of its own.
    EXPECT_EQ(lines[0], "page=595.3,841.9,0");
    EXPECT_EQ(lines[2].substr(0, 16), "para:0=Invoices|");
    bool rule = false;
    // One double-struck paragraph is enough to show that table rules survive into the real
    // document.
    for (const std::string& l : lines) rule = rule || l.find("dstrike=1") != std::string::npos;
    EXPECT_TRUE(rule);
}

TEST_F(ExportTest, WordCheckingFollowsTheSpellSetting) {
    struct Case {
        TMsoSpell spell;
        // Compared as a whole list, so an additional, missing or reordered setting fails the case.
        // In the Office format an on/off setting without a value means on, so the empty hide
        // settings of msoSpellOFF hide the error marks, while "val=false" shows them.
        std::vector<std::string> settings;
        const char* noproof;
    } cases[] = {
        {msoSpellDef, {}, "noproof=0"},
        {msoSpellON,
         {"setting:hideSpellingErrors=val=false", "setting:hideGrammaticalErrors=val=false",
          "setting:proofState=grammar=dirty,spelling=dirty"},
         "noproof=0"},
        {msoSpellOFF, {"setting:hideSpellingErrors=", "setting:hideGrammaticalErrors="}, "noproof=1"},
    };
    for (const Case& c : cases) {
        auto w = std::make_unique<TExpoGroup>("FInvoices_List", nullptr, extoWord, false);
        w->Spell = c.spell;
        TStringList head;
        TPrintStrings rows(w.get());
        FillReport(*w, head, rows);
        TMSO module(nullptr);
        module.ExportToWord(head, rows, w.get());
        std::vector<std::string> settings;
        std::string firstPara;
        for (const std::string& line : test_support::OfficeFactLines(HostPath(module.LastFile))) {
            // A match of rfind at position 0 means that the line starts with this prefix.
            if (line.rfind("setting:", 0) == 0) settings.push_back(line);
            if (line.rfind("para:0=", 0) == 0) firstPara = line;
        }
        EXPECT_EQ(settings, c.settings) << int(c.spell);
        EXPECT_NE(firstPara.find(c.noproof), std::string::npos) << int(c.spell) << " " << firstPara;
    }
}

TEST_F(ExportTest, LibreOfficeOpensBothDocuments) {
    const TRealFiles files = ExportBoth();
    const std::string& xlsx = files.Xlsx;
    const std::string& docx = files.Docx;

    test_support::TTempFolder work("tarvelix-lo");
    // The converted text shows what a reader would see on the page, so numbers are searched for in
    // their displayed form, not by value.
    const std::string sheetText = test_support::LibreOfficePdfText(xlsx, work.Path());
    EXPECT_NE(sheetText.find("Greenway Driving School"), std::string::npos) << sheetText;
    EXPECT_NE(sheetText.find("Ann Lee"), std::string::npos);
    // The number cells show as the report showed them, each column beside the others.
    EXPECT_NE(sheetText.find("02/11/2010"), std::string::npos) << sheetText;
    EXPECT_NE(sheetText.find("\xC2\xA3" "12.50"), std::string::npos) << sheetText;
    EXPECT_NE(sheetText.find("\xC2\xA3" "25.00"), std::string::npos) << sheetText;
    const std::string docText = test_support::LibreOfficePdfText(docx, work.Path());
    const size_t a = docText.find("Invoices"), b = docText.find("Ann Lee"), c = docText.find("The end"),
                 d = docText.find("Generated by Tarvelix");
    // Checking only the last position is enough: npos is the largest size_t, so if any earlier
    // text is missing, one of the comparisons below fails.
    ASSERT_NE(d, std::string::npos) << docText;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
}

} // namespace
