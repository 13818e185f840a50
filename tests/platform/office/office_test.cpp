// The office writers: the files they write opened again (their XML through libzip, their content
// through openpyxl and python-docx), and the helpers they share.

#include <gtest/gtest.h>
#include <zip.h>

#include <regex>

#include "platform/office/office.h"
#include "support/office_peer.h"
#include "support/temp_folder.h"

namespace {

// Returns one member's bytes, or empty text when the archive does not open or lacks that member. A
// test that looks for a tag then fails at its own check instead of crashing.
std::string ZipMember(const std::string& file, const char* name) {
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!zip) return "";
    std::string data;
    if (zip_file_t* f = zip_fopen(zip, name, 0)) {
        char buf[8192];
        // zip_fread gives 0 at the end and -1 on an error; both end the loop.
        for (zip_int64_t got; (got = zip_fread(f, buf, sizeof buf)) > 0;) data.append(buf, size_t(got));
        zip_fclose(f);
    }
    zip_close(zip);
    return data;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(OfficeHelpers, ColumnNamesSheetNamesAndPapers) {
    // Indexes start at 0 and names have no zero digit: 26 one-letter and 676 two-letter names make
    // 702, so 701 is ZZ and 702 starts the three-letter names.
    const std::pair<int, const char*> columns[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {29, "AD"}, {51, "AZ"},
                                                   {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, name] : columns) {
        EXPECT_EQ(Office::ColumnName(index), name);
        EXPECT_EQ(Office::ColumnIndex(name), index);
    }
    // Small letters are accepted; empty text or a digit gives -1, not a partial result.
    EXPECT_EQ(Office::ColumnIndex("c"), 2);
    EXPECT_EQ(Office::ColumnIndex(""), -1);
    EXPECT_EQ(Office::ColumnIndex("A1"), -1);

    // A forbidden character becomes a space and is not dropped, so "]: " turns into three spaces.
    EXPECT_EQ(Office::ValidSheetName("Invoices [2026]: a/b\\c?*"), "Invoices  2026   a b c  ");
    // Excel allows 31 characters in a sheet name, so longer ones are cut there.
    EXPECT_EQ(Office::ValidSheetName(AnsiString(40, 'x')), AnsiString(31, 'x'));
    EXPECT_EQ(Office::ValidSheetName("'quoted'"), "quoted");
    EXPECT_EQ(Office::ValidSheetName(""), "Sheet1");

    double w = 0, h = 0;
    ASSERT_TRUE(PaperSize(7, w, h));
    EXPECT_NEAR(w, 595.3, 0.1);
    EXPECT_NEAR(h, 841.9, 0.1);
    ASSERT_TRUE(PaperSize(9, w, h));
    EXPECT_NEAR(w, 419.5, 0.1);
    ASSERT_TRUE(PaperSize(2, w, h));
    EXPECT_EQ(w, 612);
    EXPECT_FALSE(PaperSize(8, w, h));
    // Colours hold red in the lowest byte: 0x00336699 has red 99, green 66 and blue 33, and the
    // hex text puts red first.
    EXPECT_EQ(Office::HexRgb(0x00336699), "996633");
}

TEST(XlsxWriter, CellsFormatsWidthsAndHeightsReadBack) {
    test_support::TTempFolder dir;
    const std::string file = dir / "report.xlsx";
    auto w = NewSheetWriter();
    w->SetSheetName("Invoices / Payments [2026] list of all pupils");
    TOfficeCellFormat title;
    title.Font = {"Liberation Serif", 14, 0x000000FF, true, false};
    TOfficeCellFormat money;
    money.Font = {"Arial", 9, 0x00008000, false, true};
    money.Align = oalRight;
    TOfficeCellFormat band;
    band.Filled = true;
    band.Fill = 0x00FF0000; // blue
    const int t = w->AddFormat(title), m = w->AddFormat(money), b = w->AddFormat(band);
    EXPECT_EQ(w->AddFormat(money), m); // the same look is one format
    w->WriteText(2, 2, "Caf\xE9 list", t);
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the
    // "12" would become part of the \xA3 escape.
    w->WriteText(3, 3, "\xA3" "12.50", m);
    w->WriteText(4, 2, "", b);
    w->WriteText(4, 3, "", b);
    w->WriteText(5, 2, "two\r\nlines & <more>", t);
    // Rows and columns count from 0 here but rows from 1 in the file, so row 4 is read back as
    // "height:5".
    w->SetRowHeight(4, 2);
    w->SetRowHeight(2, 19);
    w->SetColumnWidth(2, 14);
    // Column 29 (AD) has no cells; its width must be written all the same.
    w->SetColumnWidth(29, 10);
    AnsiString error;
    ASSERT_TRUE(w->Save(file, error)) << error;

    EXPECT_EQ(Count(ZipMember(file, "xl/styles.xml"), "<xf "), 4 + 1); // three looks, the default, the style xf

    const auto facts = test_support::OfficeFacts(file);
    // Cleaned first, then cut: the text up to the end of "list" is exactly 31 characters.
    EXPECT_EQ(facts.at("sheet"), "Invoices   Payments  2026  list");
    EXPECT_EQ(facts.at("cell:C3"), "Caf\xC3\xA9 list|font=Liberation Serif|size=14|color=FF0000|bold=1|italic=0|fill=|h=left|v=top");
    EXPECT_EQ(facts.at("cell:D4"), "\xC2\xA3" "12.50|font=Arial|size=9|color=008000|bold=0|italic=1|fill=|h=right|v=top");
    // CR LF comes back as a single line feed, which the helper prints as \n, and the markup
    // characters survive their escaping.
    EXPECT_EQ(facts.at("cell:C6"), "two\\nlines & <more>|font=Liberation Serif|size=14|color=FF0000|bold=1|italic=0|fill=|h=left|v=top");
    EXPECT_EQ(facts.count("cell:C5"), 0u); // empty band cells hold no value ...
    // Style 0 is the default, and title, money and band follow in the order they were added, so
    // the band is 3.
    EXPECT_NE(ZipMember(file, "xl/worksheets/sheet1.xml").find("<c r=\"D5\" s=\"3\""), std::string::npos); // ... but their fill
    EXPECT_NE(ZipMember(file, "xl/styles.xml").find("<fgColor rgb=\"FF0000FF\""), std::string::npos);
    EXPECT_EQ(facts.at("width:C"), "14.7109"); // the file keeps the character width plus the cell padding
    EXPECT_EQ(facts.at("width:AD"), "10.7109");
    EXPECT_EQ(facts.at("height:5"), "2");
    EXPECT_EQ(facts.at("height:3"), "19");
}

// The parent folder does not exist, so saving fails whatever rights the user running the tests
// has. Save must return false and fill in the error text.
TEST(XlsxWriter, UnwritableFileIsReportedNotClaimed) {
    auto w = NewSheetWriter();
    w->WriteText(0, 0, "x", w->AddFormat({}));
    AnsiString error;
    EXPECT_FALSE(w->Save("/nonexistent-folder/sub/report.xlsx", error));
    EXPECT_FALSE(error.empty());
}

TEST(DocxWriter, ParagraphsPageAndRunsReadBack) {
    test_support::TTempFolder dir;
    const std::string file = dir / "report.docx";
    auto w = NewDocWriter();
    TPageSetup page;
    // The size is passed upright, 419.55 by 595.3 points; the Landscape flag makes the writer swap
    // the sides, as the page line read back shows.
    ASSERT_TRUE(PaperSize(9, page.Width, page.Height));
    page.Landscape = true;
    // 20 mm at 2.835 points each gives the 56.7 points expected below.
    page.Left = page.Right = page.Top = page.Bottom = 20 * 2.835;
    w->SetPage(page);
    TParaFormat head;
    head.Font = {"Liberation Sans", 16, 0x000000FF, true, true};
    head.Align = oalCenter;
    TParaFormat row;
    row.Font = {"Liberation Mono", 9.5, 0x00808080, false, false};
    row.TabStops = {80, 140, 240};
    row.NoProof = true;
    // A copy of the row format, tab stops included, so the two paragraphs differ in the double
    // strike alone.
    TParaFormat rule = row;
    rule.DoubleStrike = true;
    w->AddParagraph("Caf\xE9 & Co", head);
    // An empty paragraph keeps its place and alignment but has no run, so no font facts are read
    // back for it.
    w->AddParagraph("", head);
    w->AddParagraph("Name\tDate\t\xA3" "1.00", row);
    w->AddParagraph("\t\t\t", rule);
    w->AddParagraph("one\r\ntwo", row);
    AnsiString error;
    ASSERT_TRUE(w->Save(file, error)) << error;

    const auto lines = test_support::OfficeFactLines(file);
    // One page line, one margins line and five paragraphs. It is an ASSERT because the indexes
    // below would run past a shorter list.
    ASSERT_EQ(lines.size(), 7u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "page=595.3,419.55,1");
    EXPECT_EQ(lines[1], "margins=56.7,56.7,56.7,56.7");
    EXPECT_EQ(lines[2], "para:0=Caf\xC3\xA9 & Co|align=1|tabs=|font=Liberation Sans|size=16|color=FF0000|bold=1|italic=1|dstrike=0|noproof=0");
    EXPECT_EQ(lines[3], "para:1=|align=1|tabs=");
    EXPECT_EQ(lines[4], "para:2=Name\\tDate\\t\xC2\xA3" "1.00|align=0|tabs=80,140,240|font=Liberation Mono|size=9.5|color=808080|bold=0|italic=0|dstrike=0|noproof=1");
    EXPECT_EQ(lines[5], "para:3=\\t\\t\\t|align=0|tabs=80,140,240|font=Liberation Mono|size=9.5|color=808080|bold=0|italic=0|dstrike=1|noproof=1");
    EXPECT_EQ(lines[6], "para:4=one\\ntwo|align=0|tabs=80,140,240|font=Liberation Mono|size=9.5|color=808080|bold=0|italic=0|dstrike=0|noproof=1");

    const std::string xml = ZipMember(file, "word/document.xml");
    // The line break in "one\r\ntwo" must not start a sixth paragraph. The closing bracket in the
    // pattern keeps tags such as w:pPr out of the count.
    EXPECT_EQ(Count(xml, "<w:p>"), 5);
    // Word measures in twentieths of a point: 595.3 * 20 = 11906 and 419.55 * 20 = 8391. The tab
    // stop at 140 becomes 2800 in the same way.
    EXPECT_NE(xml.find("<w:pgSz w:w=\"11906\" w:h=\"8391\" w:orient=\"landscape\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:tab w:val=\"left\" w:pos=\"2800\"/>"), std::string::npos);
}

TEST(DocxWriter, UnwritableFileIsReportedNotClaimed) {
    auto w = NewDocWriter();
    w->AddParagraph("x", {});
    AnsiString error;
    EXPECT_FALSE(w->Save("/nonexistent-folder/sub/report.docx", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
