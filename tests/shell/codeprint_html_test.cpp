// HTML pages and e-mail of report windows: one page, a folder of record pages with its index, the
// shared tags, the style sheet linked or carried, missing templates, a cancelled export, a page that
// cannot be written, and the e-mail road. Pages are read back with libxml2's HTML parser.

#include "html_reader.h"
#include "platform/vcl/comctrls.h"
#include "record_fixture.h"
#include "shell/dlg_progress.h"

namespace {

// Exports run through one dialog over three pupils: Ann, Bob and Cath. Tests choose the kind of
// export in html (scope, cssLink, email) before they click, and find in opened what the export
// opened afterwards.
class HtmlTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        dialog = new TPupilDialog(Application, pupilSource, lessonSource);
    }
    void TearDown() override {
        // The dialog was built on the base's data sources, so it goes before the base is torn
        // down.
        delete dialog;
        RecordTest::TearDown();
    }
    // Reads every exported page back; each must parse and every file it names must exist.
    std::map<std::string, THtmlPage> ReadAll() {
        // Keys are names relative to the pages folder, so a record page in a subfolder carries
        // that folder in its key. Calling this is a check in itself, even where the result is not
        // used.
        std::map<std::string, THtmlPage> pages;
        for (const std::string& f : PageFiles()) {
            THtmlPage p = ReadHtmlPage(PagesDir() + f);
            EXPECT_TRUE(p.parsed) << f;
            EXPECT_TRUE(p.missing.empty()) << f << " names missing " << (p.missing.empty() ? "" : p.missing[0]);
            pages[f] = p;
        }
        return pages;
    }
    std::string Page(const std::string& f) { return Read(PagesDir() + f); }
    TPupilDialog* dialog = nullptr;
};

TEST_F(HtmlTest, OnePageCarriesTheSharedTagsAndItsStyle) {
    // Only the current record is exported, so moving on to Bob decides whose page is written.
    html.scope = oaOne;
    pupils->Next(); // Bob
    SetAPLO(OverwritePrevExport, true);
    EXPECT_TRUE(dialog->ShowHtmlExport());
    // With overwriting on, the second export lands on the same plain name: one file is left, but
    // it was opened twice.
    dialog->OneHtmlClick(nullptr); // the same name again
    ASSERT_EQ(PageFiles(), std::vector<std::string>{"Pupil_Record.htm"});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "open " + OutputTo("Pages") + "Pupil_Record.htm");

    const std::string page = Page("Pupil_Record.htm");
    EXPECT_NE(page.find("<h1>Safe Hands: Pupil record</h1><h2>Pupils Record</h2><p>All Records</p>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<p>Bob Stone of Bexley</p>"), std::string::npos);
    // The two marks stay next to each other in a page; what the template has between them is kept
    // for e-mails only.
    EXPECT_NE(page.find("<!--EMAIL_BLOCK--><!--EMAIL_END-->"), std::string::npos) << "pages drop the e-mail text";
    EXPECT_NE(page.find("<!--CSS_BLOCK--><style type=\"text/css\">body { color: #202020; }"), std::string::npos)
        << "the style sheet goes into the page";
    // A style sheet carried in the page must not be linked as well.
    EXPECT_EQ(page.find("../css/"), std::string::npos);
    auto read = ReadAll();
    EXPECT_EQ(read["Pupil_Record.htm"].title, "Pupil record");
    EXPECT_NE(read["Pupil_Record.htm"].text.find("Bob Stone of Bexley"), std::string::npos);

    // Without the overwrite option every export gets a name of its own.
    SetAPLO(OverwritePrevExport, false);
    dialog->OneHtmlClick(nullptr);
    dialog->OneHtmlClick(nullptr);
    auto files = PageFiles();
    ASSERT_EQ(files.size(), 3u);
    // The plain file of the first part is still there as the third name: '-' sorts before '.', so
    // the two new names with a suffix come first.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(files[i].rfind("Pupil_Record-", 0), 0u) << files[i];
    EXPECT_NE(files[0], files[1]);
}

TEST_F(HtmlTest, ThreeRecordsMakeAFolderOfPagesAndAnIndex) {
    // The style sheet is linked this time, so the export has to put a copy where the links point.
    html.cssLink = true;
    SetAPLO(OverwritePrevExport, false);
    dialog->OneHtmlClick(nullptr);
    auto files = PageFiles();
    // Three record pages and the index. The capital P of the folder sorts before the small i of
    // "index", which makes the index the last name.
    ASSERT_EQ(files.size(), 4u);
    // index <name>-<suffix>.htm beside the folder <name>-<suffix>/ holding the three pages.
    const std::string index = files[3];
    ASSERT_EQ(index.rfind("index Pupil_Record-", 0), 0u) << index;
    // "index Pupil_Record-" is 19 characters long and ".htm" is 4. From "index
    // Pupil_Record-abc.htm" with 26 characters, 26 - 19 - 4 = 3 are left: "abc".
    const std::string suffix = index.substr(19, index.size() - 19 - 4);
    const std::string folder = "Pupil_Record-" + suffix + "/";
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(files[i - 1], folder + Format("Pupil_Record Record %d of 3.htm", {i})) << suffix;
    // Only the index is opened, not each record page.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "open " + OutputTo("Pages") + index);
    EXPECT_TRUE(std::filesystem::exists(ToOSPath(OutputTo("css")) + "Style.css")) << "the linked sheet is copied";

    const std::string first = Page(files[0]);
    // Record pages lie in a folder below the pages folder and need two steps up to reach css; the
    // index, checked further down, needs one.
    EXPECT_NE(first.find("<!--CSS_BLOCK--><link href=\"../../css/Style.css\" rel=\"stylesheet\""), std::string::npos)
        << first;
    EXPECT_NE(first.find("<img src=\"../../images_data/x.png\"><img src=\"../../images_data/x.png\">"),
              std::string::npos)
        << "the pictures one folder deeper";
    EXPECT_NE(first.find("Ann Lee of Ashford"), std::string::npos);
    EXPECT_NE(Page(files[2]).find("Cath Hill of Crayford"), std::string::npos);

    const std::string idx = Page(index);
    EXPECT_NE(idx.find("Goto('" + folder + "Pupil_Record Record 1 of 3.htm')\""), std::string::npos) << idx;
    EXPECT_NE(idx.find("<a href=\"javascript:Goto('" + folder + "Pupil_Record Record 2 of 3.htm')\">Bob Stone</a><br>"),
              std::string::npos);
    // The template has the mark more than once, and a later one must come through untouched.
    EXPECT_NE(idx.find("<p><INDEX_LIST></p>"), std::string::npos) << "only the first list mark is replaced";
    EXPECT_NE(idx.find("<link href=\"../css/Style.css\""), std::string::npos);
    auto read = ReadAll();
    EXPECT_EQ(read[index].links.size(), 4u) << "the style sheet and the three pages";
    // The export walks through all the records, so it has to return to the one it started from.
    EXPECT_EQ(pupils->RecNo(), 1) << "the current record is kept";
}

TEST_F(HtmlTest, OneRecordOfAllWritesOnePageWithoutIndex) {
    // Deleting the last record twice leaves Ann alone. The scope is not narrowed to one record; it
    // is the count that makes a folder and an index needless.
    pupils->Last();
    pupils->Delete();
    pupils->Last();
    pupils->Delete();
    SetAPLO(OverwritePrevExport, true);
    dialog->OneHtmlClick(nullptr);
    EXPECT_EQ(PageFiles(), std::vector<std::string>{"Pupil_Record.htm"});
    // A single page lies directly in the pages folder, so the picture path goes up one step and
    // not two.
    EXPECT_NE(Page("Pupil_Record.htm").find("src=\"../images_data/x.png\""), std::string::npos);
    ReadAll();
}

TEST_F(HtmlTest, MissingTemplatesWriteNothingOrOnlyThePages) {
    const std::string set = ToOSPath(PathTemplSet("Set1"));
    // The index template is only needed after the record pages are written, so its absence leaves
    // three pages behind and nothing is opened.
    std::filesystem::remove(set + "index.htm");
    dialog->OneHtmlClick(nullptr);
    EXPECT_TRUE(BoxShown("HTML template index.htm is missing"));
    EXPECT_EQ(PageFiles().size(), 3u) << "the record pages stay";
    EXPECT_TRUE(opened.empty());

    std::filesystem::remove(set + "Pupil_Record.htm");
    // Clears the pages of the first half; otherwise the empty list below would prove nothing about
    // the second export.
    std::filesystem::remove_all(PagesDir());
    dialog->OneHtmlClick(nullptr);
    EXPECT_TRUE(BoxShown("HTML template 'Pupil_Record.htm' is missing"));
    EXPECT_TRUE(PageFiles().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Exporthtml::OnAskCancel, nullptr) << "the hook points at the window only during an export";
}

TEST_F(HtmlTest, CancelInTheProgressStopsAtTheNextRecord) {
    struct TCancelling : TPupilDialog {
        using TPupilDialog::TPupilDialog;
        // Cancel is pressed while the first record is being filled. That page is still finished,
        // the loop stops before the second, and the index is made for what is there.
        void FillHtmlTemplate(AnsiString& page, AnsiString& link) override {
            TPupilDialog::FillHtmlTemplate(page, link);
            ASSERT_NE(Progress, nullptr);
            EXPECT_EQ(Progress->Form()->Caption(), "Export");
            Progress->Form()->BtnCancel->Click();
        }
    } cancelling(&owner, pupilSource, lessonSource);
    cancelling.OneHtmlClick(nullptr);
    auto files = PageFiles();
    ASSERT_EQ(files.size(), 2u) << "one record page and its index";
    EXPECT_NE(files[0].find("Record 1 of 3"), std::string::npos);
    EXPECT_EQ(Progress, nullptr) << "the progress window closed";
}

TEST_F(HtmlTest, AnErrorWhileAPageIsFilledClosesTheProgressAndTheHook) {
    struct TFailing : TPupilDialog {
        using TPupilDialog::TPupilDialog;
        // Throws before there is a page to write, at a point where the progress window and the
        // cancel hook are both in place.
        void FillHtmlTemplate(AnsiString&, AnsiString&) override {
            EXPECT_NE(Progress, nullptr);
            EXPECT_NE(Exporthtml::OnAskCancel, nullptr);
            throw EDatabaseError("Field 'Town' not found");
        }
    } failing(&owner, pupilSource, lessonSource);
    html.scope = oaOne;
    // The error has to reach the caller, and the clean-up has to happen on the way out; a hook
    // left set would point at a window that is gone.
    EXPECT_THROW(failing.OneHtmlClick(nullptr), EDatabaseError);
    EXPECT_EQ(Progress, nullptr) << "the progress window closed";
    EXPECT_EQ(Exporthtml::OnAskCancel, nullptr) << "the hook no longer points at the window";
    EXPECT_TRUE(PageFiles().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(HtmlTest, APageThatCannotBeWrittenStopsTheExport) {
    std::string pages = PagesDir();
    // PagesDir ends in a separator. Without it the path names the folder itself, and a plain file
    // can take that name so that no folder can be made there.
    pages.pop_back();
    Write(pages, "a file where the output folder should be");
    dialog->OneHtmlClick(nullptr);
    EXPECT_TRUE(opened.empty());
    ASSERT_FALSE(Boxes().empty());
    // The failure is told in a box that carries the system's error number, and no exception leaves
    // the click.
    EXPECT_NE(Boxes().back().find("errno"), AnsiString::npos) << Boxes().back();
}

// Values with the characters of markup (a window title, a heading, a pupil's name in the index) go into
// the pages as text; the template's own markup stays.
TEST_F(HtmlTest, TagValuesShowAsTheyAreAndAddNoMarkup) {
    const AnsiString title = "Tom & \"Jerry\" <b>";
    const AnsiString pupil = "Ann <script>x()</script> & Co";
    dialog->SetCaption(title);
    // The bar in a heading caption parts its two halves and comes out as a blank:
    // "Pupils|<i>Record</i>" is expected as "Pupils <i>Record</i>" with its brackets escaped.
    dynamic_cast<TControl*>(dialog->FindComponent("Head1"))->SetCaption("Pupils|<i>Record</i>");
    pupils->First();
    pupils->Edit();
    pupils->FieldByName("Name")->SetAsString(pupil);
    pupils->Post();
    SetAPLO(OverwritePrevExport, true);
    dialog->OneHtmlClick(nullptr);
    auto files = PageFiles();
    ASSERT_EQ(files.size(), 4u);
    const std::string first = Page(files[0]);
    EXPECT_NE(first.find("<title>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</title>"), std::string::npos) << first;
    EXPECT_NE(first.find(": Tom &amp; &quot;Jerry&quot; &lt;b&gt;</h1><h2>Pupils &lt;i&gt;Record&lt;/i&gt;</h2>"),
              std::string::npos)
        << first;
    const std::string index = Page(files[3]);
    // The template has no such tag itself, so one in the index could only come from the pupil's
    // name.
    EXPECT_EQ(index.find("<script>"), std::string::npos) << index;
    EXPECT_NE(index.find(">Ann &lt;script&gt;x()&lt;/script&gt; &amp; Co</a><br>"), std::string::npos) << index;
    auto read = ReadAll();
    // Read through a parser the escapes turn back into the original characters, which shows that
    // the values were escaped once and not twice.
    EXPECT_EQ(read[files[0]].title, title);
    EXPECT_EQ(read[files[3]].title, title);
    EXPECT_NE(read[files[3]].text.find(pupil), std::string::npos) << read[files[3]].text;
}

TEST_F(HtmlTest, OutputNamesAndFilterTags) {
    SetAPLO(OverwritePrevExport, false);
    // An empty name is the window caption (a name without extension ends in a point).
    EXPECT_EQ(dialog->HtmlOutputPath("", "  ", "abc"), OutputTo("Pages") + "Pupil record-abc.");
    // Characters a file name may not have become blanks and a blank at the end is dropped: "a*b?"
    // gives "a b". The suffix goes before the extension, and the folder is kept in front.
    EXPECT_EQ(dialog->HtmlOutputPath("F\\", "a*b?.htm", "abc"), OutputTo("Pages") + "F\\a b-abc.htm");
    // An empty suffix adds no dash either.
    EXPECT_EQ(dialog->HtmlOutputPath("", "a.htm", ""), OutputTo("Pages") + "a.htm");
    SetAPLO(OverwritePrevExport, true);
    // With overwriting on the suffix is ignored, which is what makes a repeated export hit the
    // same file.
    EXPECT_EQ(dialog->HtmlOutputPath("", "a.htm", "abc"), OutputTo("Pages") + "a.htm");

    dialog->Report.HeaderFilter = ftAlpha;
    dialog->Report.AlphaLetter = 'B';
    AnsiString text = "[/PrintFilter]|[/HeaderStr]|[/ReportName]";
    dialog->Report.Title = "Pupils";
    dialog->FillStandardTags(text, false);
    // The text is changed in place. The three tags take the filter wording, the heading bar with
    // its halves joined, and Report.Title, which here differs from the window caption.
    EXPECT_EQ(text, "Starting with 'B'|Pupils Record|Pupils");
    // This filter has no wording, so its tag has to vanish and not stay in the page.
    dialog->Report.HeaderFilter = ftLocal;
    text = "[/PrintFilter]";
    dialog->FillStandardTags(text, false);
    EXPECT_EQ(text, "");
    TFCodePrint bare(nullptr, 2);
    text = "<[/HeaderStr]>";
    bare.FillStandardTags(text, false);
    EXPECT_EQ(text, "<>") << "a window without a heading bar";
}

TEST_F(HtmlTest, EmailGoesToTheCurrentInstructorThroughTheMainWindowsRoad) {
    html.email = true;
    Installation.SchoolName = "Safe Hands Driving School";
    // Without the hook the export reports failure and does not fall back to writing a page.
    EXPECT_FALSE(dialog->ShowHtmlExport()) << "nothing is sent while the main window's road is not set";
    struct TSent {
        AnsiString address, subject, body;
    } sent;
    // The hook is global and holds a reference to the local sent. The hook set further down
    // captures nothing, so it no longer depends on this test's variables.
    SendEmailHook = [&](const AnsiString& a, const AnsiString& s, const AnsiString& b) {
        sent = {a, s, b};
        return true;
    };
    pupils->Last();
    EXPECT_TRUE(dialog->ShowHtmlExport());
    EXPECT_EQ(sent.address, "Jo Banks <jo@example.org>");
    EXPECT_EQ(sent.subject, "Safe Hands Driving School");
    EXPECT_NE(sent.body.find("<p>Cath Hill of Crayford</p>"), AnsiString::npos) << sent.body;
    // This is the part that written pages leave out between the two e-mail marks.
    EXPECT_NE(sent.body.find("<p>Only in e-mails</p>"), AnsiString::npos);
    EXPECT_NE(sent.body.find("<style type=\"text/css\">body"), AnsiString::npos) << "the style is carried";
    EXPECT_TRUE(PageFiles().empty()) << "an e-mail writes no page";
    SendEmailHook = [](const AnsiString&, const AnsiString&, const AnsiString&) { return false; };
    // The hook's own answer is handed back, so a refused message is not reported as sent.
    EXPECT_FALSE(dialog->EmailReport());
}

} // namespace
