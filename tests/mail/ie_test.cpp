// Link targets, image references turned into content identifiers, and the stored e-mail envelope.

#include <libxml/HTMLparser.h>

#include "foundation/fn_files.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_strlists.h"
#include "mail/ie.h"
#include "mail/ieemail_store.h"
#include "mail_fixture.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

// The text is scanned for "<a" in either case, which is rewritten as "<A". The target is added
// before the next closing bracket, unless one is found within the tag.
TEST(InsertTargetToHref, AnchorsGetABlankTargetUnlessTheyHaveOne) {
    struct Case {
        const char* in;
        const char* out;
    };
    // TARGET is put into small letters wherever it stands, even in running text. In the case with
    // "<p>" the anchor has no bracket of its own, so the scan takes the one of the following tag
    // and the target lands there.
    const Case cases[] = {
        {"<a href=\"x.htm\">x</a>", "<A href=\"x.htm\" target=\"_blank\">x</a>"},
        {"<a href=\"x\" target=\"_self\">x</a>", "<A href=\"x\" target=\"_self\">x</a>"},
        {"<a href=\"x\" TARGET=\"top\">x</a>", "<A href=\"x\" target=\"top\">x</a>"},
        {"<p>A TARGET of ours</p>", "<p>A target of ours</p>"},
        // Every tag starting with the letter a gets one, as the scan reads them.
        {"<area shape=\"rect\">", "<Area shape=\"rect\" target=\"_blank\">"},
        // No closing bracket ends the scan: later tags stay as they are.
        {"<A href=\"x\" <p>", "<A href=\"x\" <p target=\"_blank\">"},
        {"<a href=\"never closed", "<A href=\"never closed"},
        {"text <b>only</b>", "text <b>only</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(InsertTargetToHref(c.in), c.out) << c.in;
}

// The host name is part of each identifier, so the fixture fixes it at PC1 and restores the global
// afterwards.
class FixCidTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        savedHost = ThisHost;
        ThisHost = "PC1";
    }
    void TearDown() override {
        ThisHost = savedHost;
        MailTest::TearDown();
    }
    AnsiString savedHost;
};

TEST_F(FixCidTest, ImageReferencesBecomeOneIdentifierPerFile) {
    // The references cover a repeated file under another letter case, a web address, the same name
    // with another extension, a name without extension, two paths that leave the folder through
    // ".." or a double slash, and one whose quote is not closed.
    AnsiString html =
        "<img src=\"../images/logo.gif\"><img src=\"../IMAGES/logo.gif\">"
        "<img src=\"http://example.com/a.gif\"><img src=\"../images/logo.png\">"
        "<img src=\"../images/banner\"><img src=\"../images/../../etc/passwd\"><img src=\"../images//etc/x.gif\">"
        "<img src=\"../images/open";
    TStr2List images;
    // The last four arguments describe what surrounds a reference: the attribute, the sign after
    // it and the two quotes. The prefix must follow the opening quote and is compared without
    // regard to case.
    FixCid(html, "/out/images/", images, "../images/", "src", "=", "\"", "\"");
    EXPECT_EQ(html,
              "<img src=\"cid:logo@PC1\"><img src=\"cid:logo@PC1\">"
              "<img src=\"http://example.com/a.gif\"><img src=\"cid:logo-2@PC1\">"
              "<img src=\"cid:banner@PC1\"><img src=\"../images/../../etc/passwd\"><img src=\"../images//etc/x.gif\">"
              "<img src=\"../images/open");
    // Only converted references are listed, each file once. The first string is the path on disk
    // and the second the identifier used in the text. logo.png gets "logo-2" because logo.gif
    // already took the base name.
    ASSERT_EQ(images.Count(), 3);
    EXPECT_EQ(images.rStrings1(0), "/out/images/logo.gif");
    EXPECT_EQ(images.rStrings2(0), "logo@PC1");
    EXPECT_EQ(images.rStrings1(1), "/out/images/logo.png");
    EXPECT_EQ(images.rStrings2(1), "logo-2@PC1");
    EXPECT_EQ(images.rStrings2(2), "banner@PC1");

    // The style pass with single quotes adds to the same list and reuses its identifiers.
    AnsiString css = "body { background: url('../images/logo.gif') } td { background: url('../images/bg.jpg') }";
    // The list is carried over from the HTML pass, so logo.gif keeps its identifier and only
    // bg.jpg is added as the fourth entry.
    FixCid(css, "/out/images/", images, "../images/", "url", "(", "'", "'");
    EXPECT_EQ(css, "body { background: url('cid:logo@PC1') } td { background: url('cid:bg@PC1') }");
    EXPECT_EQ(images.Count(), 4);
}

// The same file name in the two picture folders is two files: the second pass lists its own path with an
// identifier of its own, and each pass's references keep their folder's identifier.
TEST_F(FixCidTest, TheSameNameInTwoFoldersIsTwoPictures) {
    AnsiString html = "<img src=\"../images_data/logo.gif\"><img src=\"../images/logo.gif\"><img src=\"../images_data/logo.gif\">";
    TStr2List images;
    // Both passes share one list, which is how the second knows that "logo" is taken. The prefix
    // ends in a slash, so "../images/" does not match "../images_data/".
    FixCid(html, "/out/images_data/", images, "../images_data/", "src", "=", "\"", "\"");
    FixCid(html, "/out/images/", images, "../images/", "src", "=", "\"", "\"");
    EXPECT_EQ(html, "<img src=\"cid:logo@PC1\"><img src=\"cid:logo-2@PC1\"><img src=\"cid:logo@PC1\">");
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.rStrings1(0), "/out/images_data/logo.gif");
    EXPECT_EQ(images.rStrings1(1), "/out/images/logo.gif");
    EXPECT_EQ(images.rStrings2(1), "logo-2@PC1");
}

TEST_F(FixCidTest, AGrowingTextWithManyReferences) {
    // The long name makes each replacement longer than what it replaces: "../images_data/p49.png"
    // has 22 characters and its identifier with "cid:" has 50. The scan must keep its place while
    // the text grows.
    ThisHost = "a-computer-with-a-rather-long-network-name";
    AnsiString html;
    // 500 references to 50 files, each used ten times, so the list must end with 50 entries.
    for (int i = 0; i < 500; ++i) html += "<img src=\"../images_data/p" + IntToStr(i % 50) + ".png\">";
    TStr2List images;
    FixCid(html, "d/", images, "../images_data/", "src", "=", "\"", "\"");
    EXPECT_EQ(images.Count(), 50);
    EXPECT_EQ(html.find("../images_data/"), AnsiString::npos);
    EXPECT_NE(html.find("<img src=\"cid:p49@a-computer-with-a-rather-long-network-name\">"), AnsiString::npos);
}

// ---- Stored e-mails ----

class StoredEmailTest : public MailTest {};

// Each of the four envelope pairs holds its value between the square brackets, inside a single
// HTML comment. They stand first in the body, which the comment count below relies on.
const char* const kEnvelopeHtml =
    "<html><head><title>t</title></head><body>"
    "<!--MAILLIST[]MAILLIST--><!--EMAILTO[]EMAILTO--><!--SUBJECT[]SUBJECT--><!--ATTACH[]ATTACH-->"
    "<p>Dear <!--DEAR_NAMEs--><!--DEAR_NAMEe-->,</p><!--EMAIL_BLOCK--><p>Body</p><!--EMAIL_END--></body></html>";

// The name is taken from the text before the angle bracket, without its quotes, or from the
// parentheses after the address. A bare address gives an empty name.
TEST(EmailDisplayName, NamesFromTheRecipientText) {
    struct Case {
        const char* recipient;
        const char* name;
    };
    const Case cases[] = {
        {"\"Ann Lee\" <ann@example.com>", "Ann Lee"},
        {"Bob Ray <bob@example.com>", "Bob Ray"},
        {"carl@example.com (Carl Po)", "Carl Po"},
        {"dora@example.com", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EmailDisplayName(c.recipient), c.name) << c.recipient;
}

TEST_F(StoredEmailTest, EnvelopeRoundTripsEvenValuesThatLookLikeMarkers) {
    struct Case {
        const char* subject;
    };
    // The subjects hold what could break the storage if written raw: the end of a comment, the
    // pair's own closing marker, a percent sequence, dashes and a byte above 127. Each must read
    // back unchanged.
    const Case cases[] = {{"Lessons for May"}, {"a --> b"}, {"x ]SUBJECT--> y"}, {"100% sure %41"},
                          {"--- dashes ---"}, {"Price \x80 5"}, {""}};
    const AnsiString file = Host(OutputEmailDrafts()) + "mail.htm";
    ForceDirectories(Host(OutputEmailDrafts()));
    for (const Case& c : cases) {
        TMailList list;
        list.Add("\"Ann <Lee>\" & Co <ann@example.com>");
        list.Add("bob@example.com");
        AnsiString html = kEnvelopeHtml;
        // The attachments come as one text in which a semicolon and two spaces end each file; the
        // single space in "a b.pdf" belongs to the name.
        ASSERT_TRUE(WriteEmailEnvelope(file, list, c.subject, "/tmp/a b.pdf;  /tmp/c.txt;  ", html));
        AnsiString stored;
        ASSERT_GT(LoadFromFile(file, stored), 0);
        // The envelope is written into the caller's text as well as into the file, so the two must
        // be equal.
        EXPECT_EQ(stored, html);
        const TEmailEnvelope e = ReadEmailEnvelope(stored);
        EXPECT_EQ(e.Subject, c.subject);
        // Recipients read back one to a line, each ended by CR LF, including the last.
        EXPECT_EQ(e.Recipients, "\"Ann <Lee>\" & Co <ann@example.com>\r\nbob@example.com\r\n");
        EXPECT_EQ(e.Attachments, "/tmp/a b.pdf\r\n/tmp/c.txt\r\n");
        EXPECT_EQ(e.ListName, "");
        // The greeting is text, not markup; the rest of the body is untouched.
        EXPECT_NE(stored.find("<!--DEAR_NAMEs-->Ann &lt;Lee&gt;<!--DEAR_NAMEe-->"), AnsiString::npos) << stored;
        EXPECT_NE(stored.find("<!--EMAIL_BLOCK--><p>Body</p><!--EMAIL_END-->"), AnsiString::npos);
        // For an HTML parser each envelope value stays one comment, so the body shows none of it.
        htmlDocPtr doc = htmlReadMemory(stored.data(), int(stored.size()), nullptr, "windows-1252",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        ASSERT_NE(doc, nullptr);
        xmlNodePtr body = xmlDocGetRootElement(doc)->children;
        while (body && xmlStrcmp(body->name, BAD_CAST "body") != 0) body = body->next;
        ASSERT_NE(body, nullptr);
        int comments = 0;
        // Counts the comments at the start of the body and stops at the first other node. If "a
        // --> b" ended its comment early, the rest would become text and the count would fall
        // below 4.
        for (xmlNodePtr n = body->children; n && n->type == XML_COMMENT_NODE; n = n->next) ++comments;
        EXPECT_EQ(comments, 4) << c.subject;
        xmlFreeDoc(doc);
    }
}

// A recipient or a file whose own text holds the separator reads back whole, and a file written before
// such texts were encoded reads as it did.
TEST_F(StoredEmailTest, ARecipientHoldingTheSeparatorReadsBackWhole) {
    TMailList list;
    list.Add("\"Lee; Ann\" <ann@example.com>");
    list.Add("bob@example.com");
    AnsiString html = kEnvelopeHtml;
    const AnsiString file = AnsiString(home.Path()) + "/semi.htm";
    // The first file's name contains the attachment separator and comes back as two entries, while
    // the semicolon without two spaces in "z;w.txt" does not split. For recipients the separator
    // inside a name is kept.
    ASSERT_TRUE(WriteEmailEnvelope(file, list, "S", "/tmp/x;  y.pdf;  /tmp/z;w.txt;  ", html));
    TEmailEnvelope e = ReadEmailEnvelope(html);
    EXPECT_EQ(e.Recipients, "\"Lee; Ann\" <ann@example.com>\r\nbob@example.com\r\n");
    EXPECT_EQ(e.Attachments, "/tmp/x\r\ny.pdf\r\n/tmp/z;w.txt\r\n") << "the attachment text's own separators";
    EXPECT_NE(html.find("<!--DEAR_NAMEs-->Lee; Ann<!--DEAR_NAMEe-->"), AnsiString::npos);

    // Stored texts with plain "; " between recipients, with or without one at the end. A percent
    // sequence is decoded on reading, so "100%25" gives "100%".
    const struct {
        const char* Stored;
        const char* Recipients;
    } older[] = {
        {"ann@example.com; \"Bo Ray\" <bo@example.com>; ", "ann@example.com\r\n\"Bo Ray\" <bo@example.com>\r\n"},
        {"ann@example.com", "ann@example.com\r\n"},
        {"100%25 <ann@example.com>; ", "100% <ann@example.com>\r\n"},
        {"", ""},
    };
    for (const auto& c : older) {
        const AnsiString stored = AnsiString("<!--EMAILTO[") + c.Stored + "]EMAILTO--><!--ATTACH[/tmp/a.pdf;  ]ATTACH-->";
        e = ReadEmailEnvelope(stored);
        EXPECT_EQ(e.Recipients, c.Recipients) << c.Stored;
        EXPECT_EQ(e.Attachments, "/tmp/a.pdf\r\n");
    }
}

TEST_F(StoredEmailTest, MissingPairsStoreNothingAndAListNameIsKept) {
    TMailList list;
    list.Add("ann@example.com");
    list.FileName = "Pupils.lst";
    // Only the list name's pair is present, so the subject and the recipients have no place to go:
    // the write still succeeds and they read back empty.
    AnsiString html = "<html><body><!--MAILLIST[]MAILLIST--><p>Hi</p></body></html>";
    const AnsiString file = AnsiString(home.Path()) + "/plain.htm";
    ASSERT_TRUE(WriteEmailEnvelope(file, list, "Subject", "", html));
    EXPECT_EQ(html, "<html><body><!--MAILLIST[Pupils.lst]MAILLIST--><p>Hi</p></body></html>");
    const TEmailEnvelope e = ReadEmailEnvelope(html);
    EXPECT_EQ(e.ListName, "Pupils.lst");
    EXPECT_EQ(e.Subject, "");
    EXPECT_EQ(e.Recipients, "");
    // Clearing leaves the markers.
    AnsiString full = kEnvelopeHtml;
    ASSERT_TRUE(WriteEmailEnvelope(file, list, "S", "a;  ", full));
    // Empties the values between the brackets but keeps the pairs, so that the same text can take
    // a new envelope.
    ClearEmailEnvelope(full);
    EXPECT_NE(full.find("<!--MAILLIST[]MAILLIST--><!--EMAILTO[]EMAILTO--><!--SUBJECT[]SUBJECT--><!--ATTACH[]ATTACH-->"),
              AnsiString::npos);
}

TEST_F(StoredEmailTest, FileNameStartsWithTheTimeAndIsUnique) {
    const AnsiString savedHost = ThisHost;
    // A question mark cannot stand in a Windows file name; it is expected as a space, "PC 1".
    ThisHost = "PC?1";
    const AnsiString a = MakeMailFileName();
    const AnsiString b = MakeMailFileName();
    ThisHost = savedHost;
    // The first 21 characters are the date (10), a space, the time (5), the tilde and the host
    // (4). The time is written with a dot, as a colon is not allowed in a Windows file name
    // either.
    EXPECT_EQ(a.substr(0, 21), "2010-11-02 14.05~PC 1") << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".htm");
    // Both names carry the same minute and host, so the part after them has to tell them apart.
    EXPECT_NE(a, b);
}

} // namespace
