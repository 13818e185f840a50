/*
 * Drives a browser control on a shown form: pages are loaded from strings or files, links are
 * clicked, text is edited, and the outcome is read back as plain text, saved HTML or pixels. The
 * fixture's OnBeforeNavigate handler records each address it is asked about and answers with
 * cancelAll, so a test sets that flag before it navigates or clicks. Editing tests keep to one
 * order: load a page, switch design mode on, select with FindText or select-all, change the
 * selection by command or typing, then save and search the HTML for what must have changed and
 * what must have stayed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/html/webbrowser.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(Application);
        form->SetBounds(0, 0, 400, 300);
        // The form is the browser's owner and so frees it; that is why TearDown deletes the form
        // alone.
        browser = new TCppWebBrowser(form);
        browser->SetParent(form);
        browser->SetAlign(alClient);
        // The handler captures the fixture. This holds because TearDown deletes the form, and the
        // browser with it, while the fixture still exists.
        browser->OnBeforeNavigate = [this](TObject*, const AnsiString& url, bool& cancel) {
            asked.push_back(url);
            cancel = cancelAll;
        };
        form->Show();
        // Runs the events that showing the form has queued, so tests start with a window that is
        // already on display.
        ProcessPendingEvents();
    }
    void TearDown() override { delete form; }

    // Clicks the middle of the first link to href as the user does.
    void ClickLink(const AnsiString& href) {
        const TRect r = browser->LinkRect(href);
        // LinkRect answers an empty rectangle for an unknown href, and clicking its middle would
        // hit an unrelated point. The assertion leaves only this helper; the calling test carries
        // on with the failure recorded.
        ASSERT_FALSE(r.IsEmpty()) << href;
        SimulateClick(browser, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    TForm* form = nullptr;
    TCppWebBrowser* browser = nullptr;
    std::vector<AnsiString> asked;
    bool cancelAll = false;
};

TEST_F(BrowserTest, NavigatingToBlankGivesAnEmptyDocumentAndAsksFirst) {
    EXPECT_FALSE(browser->HasDocument());
    EXPECT_EQ(browser->LocationURL(), "");
    // The handler reads this flag at the moment of navigation, so it must be set before Navigate
    // is called.
    cancelAll = true;
    browser->Navigate("about:blank");
    EXPECT_FALSE(browser->HasDocument()) << "a cancelled navigation shows nothing";
    cancelAll = false;
    browser->Navigate("about:blank");
    EXPECT_TRUE(browser->HasDocument());
    EXPECT_EQ(browser->LocationURL(), "about:blank");
    EXPECT_EQ(browser->DocumentText(), "");
    // Two entries: the cancelled navigation was asked about as well as the allowed one.
    EXPECT_EQ(asked, (std::vector<AnsiString>{"about:blank", "about:blank"}));
}

TEST_F(BrowserTest, LinksAreOfferedAsAddressesAndNeverFollowedWhenCancelled) {
    browser->LoadFromString("<html><body><p>Pick one:</p><p><a href=\"#New\">New diary</a></p>"
                            "<p><a href=\"http://www.example.com/x\">Site</a></p></body></html>");
    EXPECT_TRUE(browser->HasDocument());
    EXPECT_NE(browser->DocumentText().find("New diary"), AnsiString::npos);
    cancelAll = true;
    ClickLink("#New");
    ClickLink("http://www.example.com/x");
    // A bare fragment is joined to the current address, so #New is asked as about:blank#New, while
    // a full address is passed on unchanged. There are just two entries, so loading from a string
    // asks nothing.
    EXPECT_EQ(asked, (std::vector<AnsiString>{"about:blank#New", "http://www.example.com/x"}));
    EXPECT_EQ(browser->LocationURL(), "about:blank");
    EXPECT_NE(browser->DocumentText().find("New diary"), AnsiString::npos);
}

TEST_F(BrowserTest, AllowedNavigationsStayInsideTheDocument) {
    browser->LoadFromString("<p><a href=\"#Two\">down</a></p><p><a name=\"Two\">Two</a></p>"
                            "<p><a href=\"mailto:someone@example.com\">mail</a></p>");
    // cancelAll is still false here, so the control itself decides what to do with the click.
    ClickLink("#Two");
    EXPECT_EQ(browser->LocationURL(), "about:blank#Two");
    // Another page is not shown: the document stays as it was.
    ClickLink("mailto:someone@example.com");
    EXPECT_NE(browser->DocumentText().find("down"), AnsiString::npos);
    // The handler is asked about a mail address too, which lets a program act on it even though
    // the page stays.
    EXPECT_EQ(asked.back(), "mailto:someone@example.com");
    EXPECT_TRUE(browser->LinkRect("#Missing").IsEmpty());
}

TEST_F(BrowserTest, TextKeepsItsWindowsCharacters) {
    // cp1252: 0xA3 is the pound sign, 0x80 the euro sign.
    browser->LoadFromString("<p>\xA3" "5 or \x80" "6</p>");
    // The literals are split because a hex escape takes in every hex digit that follows: "\xA35"
    // would be read as one character code, not as a pound sign and a 5.
    EXPECT_EQ(browser->DocumentText(), "\xA3" "5 or \x80" "6");
    EXPECT_EQ(browser->DocumentSource(), "<p>\xA3" "5 or \x80" "6</p>");
}

// A page draws its text smoothed, as a browser does. Drawn aliased with full hinting, the small digits
// of the common page faces lose their curves: the zeros of "10:00" and "25.00" meet point to point and
// read as a line struck through the times and prices of e-mails.
TEST_F(BrowserTest, PageTextIsDrawnSmoothed) {
    for (const char* face : {"Arial", "Verdana"}) {
        browser->LoadFromString(AnsiString("<p style=\"font-family: ") + face +
                                "; font-size: 13px\">10:00 \xA3" "25.00</p>");
        // Lets the page just loaded be painted before its picture is taken.
        ProcessPendingEvents();
        const std::unique_ptr<TBitmap> picture = GrabControl(browser);
        int dark = 0, between = 0;
        // Only the top left corner, 150 by 40 pixels, is examined; the single line of text starts
        // there.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 150; ++x) {
                const TColor c = picture->Canvas()->Pixels(x, y);
                // Adds the three colour channels, giving 0 for black up to 765 for white. A sum
                // below 120 counts as dark and one from 120 to 644 as shaded; a grey of 128 in
                // each channel gives 384 and is shaded. Lighter pixels are taken as background.
                const int light = int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF);
                if (light < 3 * 40) ++dark;
                else if (light < 3 * 215) ++between;
            }
        EXPECT_GT(dark, 20) << face << ": the text is drawn";
        // The limit follows the amount of text drawn: with 100 dark pixels at least 26 shaded ones
        // are needed. Aliased text would have next to none.
        EXPECT_GT(between, dark / 4) << face << ": the edges of the glyphs are shaded";
    }
}

// Pages of older times hide their style sheet from old browsers inside comment marks; the rules hold
// all the same, as they do with bare rules.
TEST_F(BrowserTest, StyleSheetsInsideCommentMarksAreApplied) {
    const struct {
        const char* style;
        // TColor keeps red in the lowest byte and blue in the third, the reverse of the CSS order,
        // so #0000FF is expected as 0x00FF0000.
        TColor background;
    } cases[] = {
        {"<!--body {background: #00FF00;} H1 {color:#808080}-->", TColor(0x0000FF00)},
        {"\n<!--\nbody { background: #0000FF }\n-->\n", TColor(0x00FF0000)},
        {"body {background: #FF0000}", TColor(0x000000FF)},
    };
    for (const auto& c : cases) {
        browser->LoadFromString(AnsiString("<html><head><title></title><style type=\"text/css\">") + c.style +
                                "</style></head><body><p>Text</p></body></html>");
        ProcessPendingEvents();
        const std::unique_ptr<TBitmap> picture = GrabControl(browser);
        // Takes a point in the middle near the bottom edge, well below the one short paragraph, so
        // that the background is read and not a glyph.
        const int x = picture->Width() / 2, y = picture->Height() - 20;
        EXPECT_EQ(picture->Canvas()->Pixels(x, y) & 0xFFFFFF, c.background) << c.style;
    }
}

} // namespace

// ---- The document: its tree, design mode and commands ----

namespace {

// Mixes what an edit could easily lose: a doctype, a head with styles, comments inside and between
// texts, a classed block and a cp1252 byte within a comment. The tests compare saved text with
// this literal, so a change here may need their fragments changed too.
const char* const kTemplate =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<html><head><title>Mail</title><style>body { font-family: Arial; font-size: 14px }</style></head>\n"
    "<body><!--MAILLIST[]MAILLIST--><!--EMAILTO[]EMAILTO--><!--SUBJECT[Price \x80 5]SUBJECT-->\n"
    "<p>Dear <!--DEAR_NAMEs-->Ann<!--DEAR_NAMEe-->,</p>\n"
    "<p>Your message here...</p>\n"
    "<p>Regards, [/UserName1]</p>\n"
    "<div class=\"footer\">Made by <a href=\"http://example.com\">us</a></div>\n"
    "</body></html>\n";

// Returns the document as Save writes it. Saving this way also clears the dirty state, so a test
// that wants to see IsDirty true must ask before calling this.
AnsiString SavedHtml(TCppWebBrowser* b) {
    TMemoryStream m;
    b->Document()->Save(m, true);
    AnsiString out(size_t(m.Size()), '\0');
    // Writing leaves the stream at its end; without going back to the start the read would find
    // nothing.
    m.SetPosition(0);
    if (!out.empty()) m.Read(out.data(), Int64(out.size()));
    return out;
}

bool Has(const AnsiString& text, const AnsiString& part) {
    return text.find(part) != AnsiString::npos;
}

int CountOf(const AnsiString& text, const AnsiString& part) {
    int n = 0;
    // Goes on one character after each hit, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (size_t at = text.find(part); at != AnsiString::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

TEST_F(BrowserTest, FileDocumentIsKeptWholeUntilEdited) {
    const AnsiString dir = AnsiString(::testing::TempDir()) + "browser_file/";
    ForceDirectories(dir);
    const AnsiString path = dir + "mail.htm";
    {
        // The file is written from the literal's own bytes, so the comparison at the end of the
        // test is exact.
        TMemoryStream m;
        m.Write(kTemplate, Int64(std::strlen(kTemplate)));
        m.SaveToFile(path);
    }
    EXPECT_EQ(browser->Document(), nullptr);
    int completes = 0;
    browser->OnDocumentComplete = [&](TObject*) { ++completes; };
    browser->Navigate("file://" + dir + "missing.htm");
    EXPECT_EQ(browser->Document(), nullptr) << "a missing file shows nothing";
    browser->Navigate("file://" + path);
    ASSERT_NE(browser->Document(), nullptr);
    // Counted after both navigations: the missing file raised no completion, the existing one
    // raised exactly one.
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(browser->LocationURL(), "file://" + path);
    EXPECT_EQ(browser->Document()->designMode(), "Off");
    // Switching design mode on and off without typing gives the file back byte for byte.
    browser->Document()->SetDesignMode("On");
    EXPECT_EQ(browser->Document()->designMode(), "On");
    // The name stands between two comments in the source, yet the editable text runs on as one
    // phrase without them.
    EXPECT_TRUE(Has(browser->EditText(), "Dear Ann,")) << browser->EditText();
    EXPECT_FALSE(browser->Document()->IsDirty());
    EXPECT_EQ(SavedHtml(browser), AnsiString(kTemplate));
}

TEST_F(BrowserTest, EditedBodyKeepsCommentsHeadAndProtectedMarkup) {
    browser->LoadFromString(kTemplate);
    browser->Document()->SetDesignMode("On");
    // A word made bold.
    auto* doc = browser->Document();
    // FindText selects what it finds, and the command then works on that selection. Without a
    // match there would be nothing to make bold, hence the assertion.
    ASSERT_TRUE(browser->FindText("message"));
    EXPECT_TRUE(doc->execCommand("Bold", false, Variant()));
    EXPECT_TRUE(doc->queryCommandValue("Bold").AsBoolean());
    EXPECT_TRUE(doc->IsDirty());
    const AnsiString html = SavedHtml(browser);
    EXPECT_FALSE(doc->IsDirty());
    // Only the chosen word may gain a tag. The other fragments lie before, around and after it and
    // have to come back exactly as the template has them.
    for (const char* part : {"<!--MAILLIST[]MAILLIST-->", "<!--EMAILTO[]EMAILTO-->", "<!--SUBJECT[Price \x80 5]SUBJECT-->",
                             "<!--DEAR_NAMEs-->Ann<!--DEAR_NAMEe-->", "<b>message</b>", "[/UserName1]",
                             "<title>Mail</title>", "font-family: Arial", "<div class=\"footer\">Made by <a href=\"http://example.com\">us</a></div>",
                             "<!DOCTYPE HTML PUBLIC"})
        EXPECT_TRUE(Has(html, part)) << part << "\n" << html;
    // Saved twice gives the same text: the markers go back into the tree each time.
    browser->TypeText("!");
    const AnsiString again = SavedHtml(browser);
    EXPECT_TRUE(Has(again, "<div class=\"footer\">")) << again;
    EXPECT_TRUE(Has(again, "<!--SUBJECT[Price \x80 5]SUBJECT-->")) << again;
}

TEST_F(BrowserTest, CommandsChangeTheSelectionAndAreQueried) {
    browser->LoadFromString("<html><body><p>one two three</p></body></html>");
    auto* doc = browser->Document();
    // A refused command reports false rather than raising, and the same call can succeed once
    // design mode is on.
    EXPECT_FALSE(doc->execCommand("Bold", false, Variant())) << "no editing outside design mode";
    doc->SetDesignMode("On");
    ASSERT_TRUE(browser->FindText("two"));
    struct Case {
        const char* command;
        Variant value;
        const char* query;
        const char* saved;
    };
    const Case cases[] = {
        {"Italic", Variant(), "Italic", "<i>two</i>"},
        {"Underline", Variant(), "Underline", "<u>two</u>"},
        {"FontSize", Variant("5"), "FontSize", "size=\"5\""},
        {"ForeColor", Variant("#FF0000"), "ForeColor", "color=\"#FF0000\""},
        {"FontName", Variant("Courier New"), "FontName", "face=\"Courier New\""},
        {"JustifyCenter", Variant(), "JustifyCenter", "align=\"center\""},
    };
    // The selection made above serves every case, so the formats pile up on one word. Each
    // fragment must hold with the earlier formats still applied, and saving in between must not
    // lose the selection.
    for (const Case& c : cases) {
        EXPECT_TRUE(doc->execCommand(c.command, false, c.value)) << c.command;
        EXPECT_TRUE(Has(SavedHtml(browser), c.saved)) << c.command << "\n" << SavedHtml(browser);
    }
    // The size was given as the text "5" but can be read back as a number.
    EXPECT_EQ(doc->queryCommandValue("FontSize").AsInteger(), 5);
    // Red was set as #FF0000; with red in the low byte the answer is 0x0000FF, that is 255.
    EXPECT_EQ(doc->queryCommandValue("ForeColor").AsInteger(), 0x0000FF) << "a colour is answered as BGR";
    EXPECT_EQ(doc->queryCommandValue("FontName").AsString(), "Courier New");
    EXPECT_TRUE(doc->queryCommandValue("JustifyCenter").AsBoolean());
    EXPECT_FALSE(doc->queryCommandValue("JustifyLeft").AsBoolean());
    // A selection over two sizes answers 0.
    browser->ExecWB(OLECMDID_SELECTALL);
    // Only the middle word was given size 5, so the whole line now holds two sizes.
    EXPECT_EQ(doc->queryCommandValue("FontSize").AsInteger(), 0);
    // An unknown command is no error: a query gives an empty variant and execution gives false.
    EXPECT_TRUE(doc->queryCommandValue("NoSuchCommand").IsEmpty());
    EXPECT_FALSE(doc->execCommand("NoSuchCommand", false, Variant()));
}

TEST_F(BrowserTest, ExecWBEditsUndoesAndRefreshes) {
    EXPECT_FALSE(browser->ExecWB(OLECMDID_SELECTALL)) << "no document yet";
    browser->LoadFromString("<html><body><p>keep this</p></body></html>");
    browser->Document()->SetDesignMode("On");
    // Delete acts on the selection, so everything is selected first.
    browser->ExecWB(OLECMDID_SELECTALL);
    EXPECT_TRUE(browser->ExecWB(OLECMDID_DELETE));
    EXPECT_EQ(browser->EditText(), "");
    // One undo brings back the whole deleted text.
    EXPECT_TRUE(browser->ExecWB(OLECMDID_UNDO));
    EXPECT_EQ(browser->EditText(), "keep this");
    browser->TypeText("X");
    EXPECT_TRUE(Has(SavedHtml(browser), "X"));
    int printed = 0;
    // The control hands printing to this handler together with the command number, which lets one
    // handler tell a preview from other print commands.
    browser->OnPrint = [&](TCppWebBrowser*, int command) { printed = command; };
    EXPECT_TRUE(browser->ExecWB(OLECMDID_PRINTPREVIEW));
    EXPECT_EQ(printed, OLECMDID_PRINTPREVIEW);
    // Refresh shows the page as it was loaded, out of design mode, edits gone.
    EXPECT_TRUE(browser->ExecWB(OLECMDID_REFRESH));
    EXPECT_EQ(browser->Document()->designMode(), "Off");
    EXPECT_FALSE(browser->Document()->IsDirty());
    // The X had already been saved above, yet refresh goes back to the text given to
    // LoadFromString, not to the last save.
    EXPECT_EQ(SavedHtml(browser), "<html><body><p>keep this</p></body></html>");
    browser->Find();
    EXPECT_TRUE(browser->FindBarVisible());
}

namespace {

// A table with the awkward cases: a label with line breaks around its text, an empty cell, a row
// spanning two columns, and comments standing between rows. It has four rows and seven cells,
// which the test below counts.
const char* const kTableTemplate =
    "<html><head><style>td.label { color: #505050 }</style></head>\n"
    "<body><!--EMAIL_BLOCK-->\n"
    "<p>Dear <span class=\"name\">Ann</span>,</p>\n"
    "<table class=\"fields\">\n"
    "<tr><td class=\"label\">Date</td><td>[LsnDate]</td></tr>\n"
    "<!--DATA REPEAT-->\n"
    "<tr><td class=\"label\">\n  Time\n</td><td>[LsnTime]</td></tr>\n"
    "<!--UNTIL-->\n"
    "<tr><td class=\"label\">Duration</td><td></td></tr>\n"
    "<tr class=\"total\"><td colspan=\"2\">Totals:</td></tr>\n"
    "</table>\n"
    "<!--EMAIL_END-->\n"
    "<div class=\"footer\">Made by <a href=\"http://example.com\">us</a></div>\n"
    "<script>var shown = 'never';</script>\n"
    "</body></html>\n";

} // namespace

TEST_F(BrowserTest, TextInTablesAndClassedElementsIsEditedAndTheStructureStays) {
    browser->LoadFromString(kTableTemplate);
    browser->Document()->SetDesignMode("On");
    // Every text shows and can be found, the script's excepted.
    const AnsiString shown = browser->EditText();
    // Two of these phrases cross element borders: "Dear Ann," runs through a span and "Made by us"
    // into a link.
    for (const char* text : {"Dear Ann,", "Date", "[LsnTime]", "Totals:", "Made by us"})
        EXPECT_TRUE(Has(shown, text)) << text << "\n" << shown;
    EXPECT_FALSE(Has(shown, "never"));
    struct Edit {
        const char* find;
        const char* type;
    } edits[] = {{"Duration", "Length"}, {"Totals:", "Sum:"}, {"Made by", "Sent by"}, {"Ann", "Amy"}};
    // Typing replaces the text just found. Each search is for wording that the earlier edits have
    // left alone, so the order does not spoil a later match.
    for (const Edit& e : edits) {
        ASSERT_TRUE(browser->FindText(e.find)) << e.find;
        browser->TypeText(e.type);
    }
    // A cell emptied and typed into again keeps its text in its own cell.
    ASSERT_TRUE(browser->FindText("Date"));
    // The word Date also occurs inside [LsnDate]. The label cell is expected to change, so the
    // first match must be the one taken.
    EXPECT_TRUE(browser->ExecWB(OLECMDID_DELETE));
    browser->TypeText("Day");
    const AnsiString html = SavedHtml(browser);
    // The fragments include the surrounding tags, so text that landed in the wrong cell would
    // fail. The empty cell after Length must stay empty, and the link after "Sent by" must keep
    // its own text.
    for (const char* part :
         {"<span class=\"name\">Amy</span>", "<table class=\"fields\">", "<td class=\"label\">Day</td>",
          "<td class=\"label\">Length</td><td></td>", "<tr class=\"total\"><td colspan=\"2\">Sum:</td></tr>",
          "<!--DATA REPEAT-->", "<!--UNTIL-->", "<!--EMAIL_BLOCK-->", "<!--EMAIL_END-->",
          "<div class=\"footer\">Sent by <a href=\"http://example.com\">us</a></div>",
          "<script>var shown = 'never';</script>"})
        EXPECT_TRUE(Has(html, part)) << part << "\n" << html;
    // An unchanged text keeps its own line ends; nothing the rich text adds around a table is written.
    EXPECT_TRUE(Has(html, "<td class=\"label\">\n  Time\n</td>")) << html;
    EXPECT_FALSE(Has(html, "<p><br></p>")) << html;
    // Date, Time and Duration have two cells each and the totals row has one: four rows, seven
    // cells. Searching for fragments alone would not notice an added row or cell.
    EXPECT_EQ(CountOf(html, "<tr"), 4) << html;
    EXPECT_EQ(CountOf(html, "<td"), 7) << html;
    // Saved again without edits: the same text.
    EXPECT_EQ(SavedHtml(browser), html);
}
