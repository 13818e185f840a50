// The HTML template engine: the placeholder grammar over a totalling in-memory dataset, values escaped,
// the hooks, the currency forms, the user tags, e-mail templates and style sheets.

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <fstream>

#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "face/data_grid_seam.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "mail/exporthtml.h"
#include "mail/templsets.h"
#include "mail_fixture.h"
#include "platform/rtl/files.h"
#include "shell/export_seam.h"

namespace {

// Gives the tests one totalling dataset with a column for each field class they fill, built afresh
// in SetUp. The engine has a scope of the same name, which is why the tests reach its hooks as
// ::Exporthtml with the leading colons.
class Exporthtml : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        name = New_TStringField(fkData, &ds, "Name", "Name", 40);
        amount = New_TSumMoneyField(fkData, &ds, "Amount", "Amount", 0, 0);
        minutes = New_TSumHMTimeField(fkData, &ds, "Minutes", "Minutes");
        start = New_TDateField(fkData, &ds, "Start", "Start", "");
        memo = New_TMemoField(fkData, &ds, "Memo", "Memo", 0);
        colour = New_TColorField(fkData, &ds, "Colour", "Colour");
        photo = New_TGraphicField(fkData, &ds, "Photo", "Photo");
        New_TStringField(fkData, &ds, "WkPoCo", "Postcodes", 40);
        // The fields are created and the totals switched on before CreateDataSet, which builds the
        // dataset from them; a new column belongs above this line.
        ds.WEnabledTotals(etAuto);
        ds.CreateDataSet();
    }
    // Appends one record and leaves the dataset on it, so tests go back with First before reading.
    // An empty note or picture is not written at all, which leaves that field unset, while the
    // codes are written even when empty.
    void Add(const AnsiString& who, double money, int mins, TDateTime date, const AnsiString& note = "",
             TColor color = 0, const AnsiString& picture = "", const AnsiString& codes = "") {
        ds.Append();
        name->SetAsString(who);
        amount->SetAsFloat(money);
        minutes->SetAsInteger(mins);
        start->SetAsDateTime(date);
        if (!note.empty()) memo->SetAsString(note);
        colour->SetAsInteger(Integer(color));
        if (!picture.empty()) photo->SetBlobData(picture);
        ds.FieldByName("WkPoCo")->SetAsString(codes);
        ds.Post();
    }

    TSumClientDataSet ds;
    TStringField* name = nullptr;
    TSumMoneyField* amount = nullptr;
    TSumHMTimeField* minutes = nullptr;
    TDateField* start = nullptr;
    TMemoField* memo = nullptr;
    TColorField* colour = nullptr;
    TGraphicField* photo = nullptr;
};

// Each field class as a placeholder of one record, and what it becomes.
TEST_F(Exporthtml, RecordPlaceholdersByFieldClass) {
    // The colour's lowest byte is red: 0x00332211 holds red 11, green 22 and blue 33, which the
    // page shows as #112233.
    Add("Ann Lee", 12.5, 90, EncodeDate(2024, 3, 7), "line one\r\nline two", TColor(0x00332211), "BMDATA",
        "AB1,AB2");
    Add("", 0, 0, 0);
    // This date and the 0 of the record above are both expected to show as &nbsp;, so the engine
    // takes either one as no date.
    Add("Bob", 1, 1, -693594);
    // The record counts from 1. The cases fix these rules: only the first of two equal
    // placeholders is filled, an unknown name stays as typed, and an empty value becomes &nbsp;.
    // The part after the colon is a format for a date, a width for a picture and is ignored for a
    // string.
    struct TCase {
        int record;
        AnsiString text, expected;
    } cases[] = {
        {1, "[Name]", "Ann Lee"},
        {1, "[Amount]", "&pound;12.50"},
        {1, "[Start]", "07 Mar 2024"}, // the small date format of the display settings
        {1, "[Start:yyyy-mm-dd]", "2024-03-07"},
        {1, "[Memo]", "line one<br>line two"},
        {1, "[Colour]", "#112233"},
        {1, "[WkPoCo]", "AB1, AB2"},
        {1, "[Photo]", "<img src=\"../images_data/Ann Lee.bmp\" alt=\"\" border=\"0\">"},
        {1, "[Photo:120]", "<img src=\"../images_data/Ann Lee.bmp\" alt=\"\" border=\"0\" width=\"120\">"},
        {1, "[Name] and [Name]", "Ann Lee and [Name]"},
        {1, "[Missing] [Name:ignored]", "[Missing] Ann Lee"},
        {2, "[Name]|[Memo]|[Start]|[Photo]", "&nbsp;|&nbsp;|&nbsp;|&nbsp;"},
        {3, "[Start]", "&nbsp;"},
    };
    for (const TCase& c : cases) {
        ds.First();
        // Record 1 moves by 0 and record 3 by 2; First in the line above makes the move
        // independent of the case before.
        ds.MoveBy(c.record - 1);
        AnsiString text = c.text;
        // The text is changed in place, so each case works on its own copy. The name field is
        // passed as well, and the picture of record 1 is expected under that field's value, "Ann
        // Lee.bmp".
        EXPECT_TRUE(RecordToHTML(&ds, text, name)) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
    ds.First();
    AnsiString saved;
    // The file exists because filling [Photo] in the loop saved it; the placeholder both writes
    // the picture and links to it.
    LoadFromFile(OutputTo("images_data") + "Ann Lee.bmp", saved);
    EXPECT_EQ(saved, "BMDATA") << "the picture is saved in its own bytes";
}

// What a user typed shows as it is: no value adds markup; the engine's own markup stays raw.
TEST_F(Exporthtml, ValuesAreEscapedAndMarkupOfTheEngineIsNot) {
    Add("<b>O'Brien & \"Sons\"</b>", 5, 30, EncodeDate(2024, 1, 2), "Tom & Jerry\r\n<script>x</script>");
    AnsiString page = "<html><body><p id=\"n\">[Name]</p><p id=\"m\">[Memo]</p><p id=\"a\">[Amount]</p>"
                      "<img alt=\"[Name]\"></body></html>";
    ds.First();
    ASSERT_TRUE(RecordToHTML(&ds, page));
    EXPECT_EQ(page.find("<b>"), AnsiString::npos);
    EXPECT_EQ(page.find("<script>"), AnsiString::npos);
    // The line break of the memo became a raw <br> while the user's own brackets around it became
    // entities: escaping the value after adding the <br> would have spoiled the tag.
    EXPECT_NE(page.find("Tom &amp; Jerry<br>&lt;script&gt;"), AnsiString::npos) << page;

    // The page is in single-byte text, so the parser is told the code page; without it bytes above
    // 127 could be read as something else.
    htmlDocPtr doc = htmlReadMemory(page.data(), int(page.size()), nullptr, "windows-1252",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    xmlXPathContextPtr xp = xmlXPathNewContext(doc);
    // Gives the content of the first node the path finds, or an empty string when the result holds
    // no nodes.
    auto text = [&](const char* path) {
        xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST path, xp);
        std::string s;
        if (r && r->nodesetval && r->nodesetval->nodeNr > 0) {
            // xmlNodeGetContent returns a copy owned by the caller, hence the xmlFree after it has
            // been moved into the string.
            xmlChar* c = xmlNodeGetContent(r->nodesetval->nodeTab[0]);
            s = reinterpret_cast<const char*>(c);
            xmlFree(c);
        }
        xmlXPathFreeObject(r);
        return s;
    };
    EXPECT_EQ(text("//p[@id='n']"), "<b>O'Brien & \"Sons\"</b>");
    // libxml2 returns UTF-8, where the pound sign is the two bytes C2 A3. The literal is split
    // because a hex escape takes every hex digit that follows and would swallow the 5.
    EXPECT_EQ(text("//p[@id='a']"), "\xC2\xA3" "5.00") << "the pound entity reads as the pound sign";
    EXPECT_EQ(text("count(//b)"), "");
    // The XPath context refers to the document, so it is released first.
    xmlXPathFreeContext(xp);
    xmlFreeDoc(doc);
}

TEST_F(Exporthtml, TableFillsTheRepeatBlockAndTheTotals) {
    // With the next record this makes 10.005 + 2.5 = 12.505, expected as 12.50, and 90 + 45 = 135
    // minutes, expected as 02:15. [+Name] has no total and shows &nbsp;.
    Add("Ann", 10.005, 90, EncodeDate(2024, 1, 1));
    Add("Bob", 2.5, 45, EncodeDate(2024, 1, 2));
    // A fill splits the template into head, repeat block and tail. The block is written once per
    // record and its two markers disappear; a CR LF is put between the head and the first row, or
    // after the whole text when there is no block.
    struct TCase {
        AnsiString templ, expected;
    } cases[] = {
        {"<t><!--DATA REPEAT--><r>[Name]</r><!--UNTIL--><f>[+Amount] [+Minutes] [+Name]</f>",
         "<t>\r\n<r>Ann</r><r>Bob</r><f>&pound;12.50 02:15 &nbsp;</f>"},
        // Without a repeat block the template comes back whole, followed by CR LF.
        {"<p>[Name]</p>", "<p>[Name]</p>\r\n"},
        // One block per fill: a second pair stays in the tail with its markers; a repeat marker inside the
        // block is copied as text.
        {"A<!--DATA REPEAT-->[Name]<!--UNTIL-->B<!--DATA REPEAT-->[Name]<!--UNTIL-->",
         "A\r\nAnnBobB<!--DATA REPEAT-->[Name]<!--UNTIL-->"},
        {"<!--DATA REPEAT-->x<!--DATA REPEAT-->[Name];<!--UNTIL-->",
         "\r\nx<!--DATA REPEAT-->Ann;x<!--DATA REPEAT-->Bob;"},
        // An end marker without its start adds nothing twice.
        {"head<!--UNTIL-->tail", "head<!--UNTIL-->tail\r\n"},
    };
    for (const TCase& c : cases) {
        AnsiString html = c.templ;
        TableToHTML(&ds, html);
        EXPECT_EQ(html, c.expected) << c.templ;
    }
    // The fill walks through the records with the controls disabled, so both the position and the
    // disabling have to be undone at its end.
    EXPECT_EQ(ds.RecNo(), 1) << "the dataset ends on its first record";
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST_F(Exporthtml, HooksHideRefuseAndCancel) {
    // Four records of 60 minutes each give the 04:00 expected in both blocks below.
    for (const char* who : {"Ann", "Bob", "Cy", "Di"}) Add(who, 1, 60, EncodeDate(2024, 1, 1));
    // A pair of equal comments bearing a field's name encloses a section that can be hidden with
    // that field. There is one in the head, one in the repeat block and one around a total in the
    // tail.
    const AnsiString templ = "H<!--Name-->[Name]<!--Name-->|<!--DATA REPEAT-->(<!--Amount-->[Amount]<!--Amount-->"
                             "[Name])<!--UNTIL-->T<!--Amount-->[+Amount]<!--Amount-->[+Minutes]";
    {
        // The guard sets the hook for this block and clears it when the block ends. Returning
        // false for Amount removes the text between its markers, in the rows and in the tail, but
        // leaves the markers themselves.
        TScopedHook<std::function<bool(TField*)>> hide(OnAskVisibleHook,
                                                       [](TField* f) { return f->FieldName() != "Amount"; });
        AnsiString html = templ;
        TableToHTML(&ds, html);
        EXPECT_EQ(html, "H<!--Name-->[Name]<!--Name-->|\r\n(<!--Amount--><!--Amount-->Ann)"
                        "(<!--Amount--><!--Amount-->Bob)(<!--Amount--><!--Amount-->Cy)(<!--Amount--><!--Amount-->Di)"
                        "T<!--Amount--><!--Amount-->04:00")
            << "the head keeps its placeholders; the hidden sections are emptied everywhere";
    }
    EXPECT_FALSE(OnAskVisibleHook);
    {
        // The lookup may replace the value through its reference, and returning false drops the
        // whole row. What it supplies is still escaped: "<Ann>" arrives on the page as
        // &lt;Ann&gt;.
        TScopedHook<std::function<bool(TField*, AnsiString&)>> lookup(
            ::Exporthtml::OnAskLookup, [](TField* f, AnsiString& v) {
                if (f->FieldName() != "Name") return true;
                v = v == "Bob" ? AnsiString() : "<" + v + ">";
                return !v.empty();
            });
        int asked = 0;
        // Asked once for each record, and false stops the fill. The count passes for Ann, Bob and
        // Cy (1, 2, 3) and fails for Di at 4; a refused record is counted too.
        TScopedHook<std::function<bool()>> cancel(::Exporthtml::OnAskCancel, [&asked] { return ++asked < 4; });
        AnsiString html = "<!--DATA REPEAT-->[Name];<!--UNTIL-->[+Minutes]";
        TableToHTML(&ds, html);
        // The total is 04:00 although only two rows were written: it comes from the dataset's four
        // records, not from the rows on the page.
        EXPECT_EQ(html, "\r\n&lt;Ann&gt;;&lt;Cy&gt;;04:00")
            << "Bob refused, Di cancelled, the totals still filled";
    }
    EXPECT_FALSE(::Exporthtml::OnAskLookup);
    EXPECT_FALSE(::Exporthtml::OnAskCancel);
}

// A fill that raises shows its error, keeps the template and leaves no hook set behind its guard.
TEST_F(Exporthtml, AFillThatRaisesKeepsTheTemplateAndClearsItsHooks) {
    // The picture must not be empty, or there would be nothing to save and the failure wanted
    // below would not occur.
    Add("Ann", 1, 60, EncodeDate(2024, 1, 1), "", 0, "PIC");
    // The Output folder's "images_data" is a file: the picture cannot be saved.
    ForceDirectory(OutputTo(""));
    SaveToFile(OutputTo("") + "images_data", "x");
    AnsiString html = "<!--DATA REPEAT-->[Photo]<!--UNTIL-->";
    const AnsiString templ = html;
    try {
        // The hook raises while its guard is alive, so the guard's destructor has to clear it as
        // the exception leaves the block.
        TScopedHook<std::function<bool(TField*, AnsiString&)>> lookup(::Exporthtml::OnAskLookup,
                                                                      [](TField*, AnsiString&) -> bool {
                                                                          throw Exception("lookup failed");
                                                                      });
        AnsiString row = "[Name]";
        // RecordToHTML lets the exception through to its caller, whereas TableToHTML further down
        // catches it and shows a message box.
        RecordToHTML(&ds, row);
        FAIL() << "the lookup raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "lookup failed");
    }
    EXPECT_FALSE(::Exporthtml::OnAskLookup);
    // Disabling is counted. The test takes one level before the fill, which adds and removes its
    // own; a fill that forced the controls on would fail the check below.
    ds.DisableControls();
    TableToHTML(&ds, html);
    EXPECT_EQ(html, templ);
    EXPECT_TRUE(boxes.Has("Cannot save the picture")) << "the error is shown";
    EXPECT_EQ(ds.ControlsDisabled(), true) << "only the fill's own disabling is undone";
    ds.EnableControls();
}

// The export form picks the notation and the currency setting picks the entity or the three-letter
// code. The ISO form puts a space after the code, cexNone drops the symbol, and csWinDef finds GBP
// from the symbol itself. Each text holds the symbol twice to show that both are replaced.
TEST_F(Exporthtml, CurrencySymbolForms) {
    struct TCase {
        Byte exportForm, sym;
        AnsiString symbol, expected;
    } cases[] = {
        {cexDefault, csPound, "\xA3", "&pound;12.50 or &pound;1"},
        {cexDefault, csEuro, "\x80", "&euro;12.50 or &euro;1"},
        {cexDefault, csYen, "\xA5", "&yen;12.50 or &yen;1"},
        {cexDefault, csGeneric, "\xA4", "&curren;12.50 or &curren;1"},
        {cexDefault, csDollar, "$", "$12.50 or $1"},
        {cexISO_4217, csPound, "\xA3", "GBP 12.50 or GBP 1"},
        {cexISO_4217, csEuro, "\x80", "EUR 12.50 or EUR 1"},
        {cexISO_4217, csYen, "\xA5", "JPY 12.50 or JPY 1"},
        {cexISO_4217, csGeneric, "\xA4", "XXX 12.50 or XXX 1"},
        {cexISO_4217, csWinDef, "\xA3", "GBP 12.50 or GBP 1"},
        {cexNone, csPound, "\xA3", "12.50 or 1"},
    };
    for (const TCase& c : cases) {
        Global.CurrExport = c.exportForm;
        Global.CurrSym = c.sym;
        // The symbol is looked for as the current currency string, so it has to be set for each
        // case before the call.
        FormatSettings().CurrencyString = c.symbol;
        EXPECT_EQ(FormatHtmlMoney(c.symbol + "12.50 or " + c.symbol + "1"), c.expected) << c.expected;
    }
    // Through the seam a plain money text is escaped first.
    InstallExportHtml();
    Global.CurrExport = cexDefault;
    FormatSettings().CurrencyString = "\xA3";
    // Escaping comes first: the brackets become entities, then the pound sign becomes &pound;. The
    // other way round the ampersand of &pound; would itself be escaped. The literal is split so
    // that the 1 does not join the hex escape.
    EXPECT_EQ(ExportNeighbour().FormatHtmlMoney("<\xA3" "1>"), "&lt;&pound;1&gt;");
    // The seam and the hook are global, so both are emptied again for the tests that follow.
    InstallExportNeighbour(nullptr);
    TableToHTMLHook = nullptr;
}

TEST_F(Exporthtml, UserAndSchoolTagsAtAFixedClock) {
    // Installation is global; the copy is put back straight after the fill, before the result is
    // compared.
    const TInstallSettings saved = Installation;
    Installation.UserName1 = "Pat";
    Installation.UserName2 = "O'Neil & Co";
    Installation.OvuID = 7;
    Installation.UserAccount = "acme_0001";
    Installation.SchoolName = "<Acme>";
    TCompanyInfo company{"1 High St", "0123", "a@b.c", "www.acme"};
    CompanyAddress(false, company);
    // [/UserName1] stands at both ends and is filled both times, unlike a record placeholder,
    // which is filled once. The names are escaped as record values are.
    AnsiString text = "[/UserName1] [/UserName2] [/UserID] [/UserAccount] [/CompanyName] [/CompanyAddress] "
                      "[/CompanyPhone] [/CompanyEmail] [/CompanyWebsite] [/gitime] [/UserName1]";
    FormatTemplate(text);
    Installation = saved;
    EXPECT_EQ(text, "Pat O'Neil &amp; Co 7 acme_0001 &lt;Acme&gt; 1 High St 0123 a@b.c www.acme "
                    "Tue, 2 Nov 2010 14:05:09 +0000 Pat");
}

TEST_F(Exporthtml, EmailTemplatesAndStyleSheets) {
    AnsiString text = "unchanged";
    // No template folder exists yet, so the load fails with a message; the same call succeeds once
    // the file is written below.
    EXPECT_FALSE(LoadEmailTemplate(etWeekLSN, text));
    EXPECT_TRUE(boxes.Has("E-mail template file is missing"));
    ASSERT_TRUE(ForceDirectory(PathTemplEmail()));
    ASSERT_TRUE(SaveToFile(PathTemplEmail() + "Weekly-Table.htm", "<p>week</p>"));
    EXPECT_NE(PathTemplEmail().find("Emails Set1"), AnsiString::npos);
    EXPECT_TRUE(LoadEmailTemplate(etWeekLSN, text));
    EXPECT_EQ(text, "<p>week</p>");

    // The background pictures are copied beside the output, also one of a shorthand "background:" rule;
    // the style text stays as it was.
    const AnsiString set = PathTemplSet("Pages Set1");
    ASSERT_TRUE(ForceDirectory(PathTemplCss("Pages Set1")) && ForceDirectory(PathTemplImages("Pages Set1")));
    // The three rules vary the reference: a plain path, one with mixed separators and another
    // folder, and the shorthand form. Each picture is taken by its file name from the images
    // folder passed in, so "../img\\deep/b.png" is found as b.png there.
    const AnsiString css = "body{background-image:url('../images/a.gif');}\r\n"
                           "h1{background-image:url('../img\\deep/b.png');}\r\n"
                           "p{background: #ffffff url('../images/c.png') repeat-x;}";
    SaveToFile(PathTemplCss("Pages Set1") + "Style.css", css);
    SaveToFile(PathTemplImages("Pages Set1") + "a.gif", "GIF");
    SaveToFile(PathTemplImages("Pages Set1") + "b.png", "PNG");
    SaveToFile(PathTemplImages("Pages Set1") + "c.png", "PNG");
    AnsiString page = "<head><!--CSS_BLOCK-->old<!--CSS_END--></head>";
    // With true the style sheet is placed between the two CSS markers, replacing "old"; the
    // markers stay, so the page can be processed again.
    EXPECT_TRUE(MakeCssIndependent(PathTemplCss("Pages Set1") + "Style.css", PathTemplImages("Pages Set1"), page,
                                   true));
    EXPECT_EQ(page, "<head><!--CSS_BLOCK-->\r\n<style type=\"text/css\">\r\n<!--\r\n" + css +
                        "\r\n-->\r\n</style><!--CSS_END--></head>");
    AnsiString copied;
    // LoadFromFile returns the number of bytes read, and each picture was written with three.
    EXPECT_EQ(LoadFromFile(OutputTo("images") + "a.gif", copied), 3);
    EXPECT_EQ(LoadFromFile(OutputTo("images") + "b.png", copied), 3);
    EXPECT_EQ(LoadFromFile(OutputTo("images") + "c.png", copied), 3);

    AnsiString linked = "<head><!--CSS_BLOCK-->link<!--CSS_END--></head>";
    EXPECT_TRUE(MakeCssIndependent(PathTemplCss("Pages Set1") + "Style.css", PathTemplImages("Pages Set1"),
                                   linked, false));
    // With false the call still succeeds but leaves the page's link as it was.
    EXPECT_EQ(linked, "<head><!--CSS_BLOCK-->link<!--CSS_END--></head>");
    // Earlier messages are cleared so that the count below covers the missing style sheet alone.
    boxes.Shown.clear();
    EXPECT_FALSE(MakeCssIndependent(set + "none.css", PathTemplImages("Pages Set1"), linked, true));
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

} // namespace

namespace {

// The shipped page set is written where it is missing and left alone where the user has one.
TEST_F(Exporthtml, ShippedTemplateSetsAreWrittenOnlyWhereMissing) {
    RegisterTemplateSets();
    const AnsiString set = PathTemplSet("Pages Set1");
    // Registering only makes the sets known; no folder appears before WriteMissingTemplateSets
    // runs.
    EXPECT_FALSE(DirectoryExists(set)) << set;
    EXPECT_FALSE(DirectoryExists(PathTemplSet("Emails Set1")));
    // Both shipped sets: the pages and the e-mails.
    EXPECT_EQ(WriteMissingTemplateSets(), 2);
    EXPECT_TRUE(DirectoryExists(PathTemplSet("Emails Set1")));
    for (const char* file : {"Invoice.htm", "Invoices_List.htm", "index.htm", "css\\Style.css"})
        EXPECT_TRUE(FileExists(set + file)) << file;
    AnsiString page;
    // Fatal when nothing was read, because the markers below are searched for in this text.
    ASSERT_GT(LoadFromFile(set + "Invoice.htm", page), 0);
    for (const char* marker : {"<!--MASTER_BLOCK-->", "<!--MASTER_END-->", "<!--DATA REPEAT-->", "<!--UNTIL-->",
                               "<!--CSS_BLOCK-->", "<!--CSS_END-->", "[InvNumber]", "[+Charge]"})
        EXPECT_NE(page.find(marker), AnsiString::npos) << marker;
    // One file is changed and another removed. The check is made per set folder, not per file, so
    // the second run writes no set and does not bring index.htm back.
    SaveToFile(set + "Invoice.htm", "mine");
    DeleteFile(set + "index.htm");
    EXPECT_EQ(WriteMissingTemplateSets(), 0);
    ASSERT_GT(LoadFromFile(set + "Invoice.htm", page), 0);
    EXPECT_EQ(page, "mine");
    EXPECT_FALSE(FileExists(set + "index.htm")) << "a set the user has is not touched";
}

} // namespace
