// The e-mail road of the main window (by the e-mail method setting) and the Mail menu: a new e-mail, a
// mailing list and the weekly table of lessons.

#include "menu_fixture.h"

#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "outside_tools.h"
#include "shell/codeprint.h"

namespace {

const char* const kStandard = "<html><body><!--CSS_BLOCK--><!--CSS_END-->Hello from [/CompanyName]</body></html>";
const char* const kWeekly =
    "<h1>[/InstructorName]</h1><p>[/Period]</p><table><!--DATA REPEAT--><tr><td>[/Lesson]</td></tr>"
    "<!--UNTIL--></table>";

} // namespace

class MailTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The main window reads the installation settings from this file.
        Write(home.Path() + "/install.ini", "[install]\r\nSchoolName=Lee Driving School\r\n");
        mexport.templates[0] = kStandard;
        mexport.templates[4] = kWeekly;
        savedSEO = SEO;
    }
    void TearDown() override {
        SEO = savedSEO;
        MenuTest::TearDown();
    }
    Word savedSEO = 0;
};

TEST_F(MailTest, SendEmailGoesByTheEmailMethod) {
    MakeMain();
    // The mail client: an empty body takes the standard template and sending mode 3, an empty subject
    // the school name.
    SEO = 3;
    Calls().clear();
    EXPECT_TRUE(SendEmail("ann@example.org", "", "", nullptr));
    ASSERT_EQ(mmail.sent.size(), 1u);
    EXPECT_EQ(mmail.sent[0].to, "ann@example.org; ");
    EXPECT_EQ(mmail.sent[0].subject, "Lee Driving School");
    EXPECT_EQ(mmail.sent[0].mode, 3);
    EXPECT_NE(mmail.sent[0].body.find("Hello from Lee Driving"), AnsiString::npos);
    EXPECT_NE(mmail.sent[0].body.find("<style/>"), AnsiString::npos) << "the style sheet is part of the page";
    EXPECT_EQ(Calls(), (std::vector<AnsiString>{"LoadEmailTemplate 0", "FormatTemplate", "MakeCssIndependent Email.css 1",
                                                "SendMailThroughOutlook 3"}));
    // A body of its own keeps the method's mode.
    SEO = 5;
    EXPECT_TRUE(SendEmail("ann@example.org", "Invoice", "<p>Due</p>", nullptr));
    EXPECT_EQ(mmail.sent[1].mode, 5);
    EXPECT_EQ(mmail.sent[1].body, "<p>Due</p>");
    // The program's composer, with recipients the user picks.
    SEO = 1;
    mpeople.recipients = {"bob@example.org", "cy@example.org"};
    EXPECT_TRUE(SendEmail("", "Notice", "<p>x</p>", nullptr));
    EXPECT_EQ(mmail.sent[2].to, "bob@example.org; cy@example.org; ");
    EXPECT_TRUE(Called("ComposeNewEmail"));
    // A cancelled picker sends nothing; a missing template neither.
    mpeople.recipientsOk = false;
    EXPECT_FALSE(SendEmail("", "Notice", "<p>x</p>", nullptr));
    mexport.templates.erase(0);
    EXPECT_FALSE(SendEmail("ann@example.org", "", "", nullptr));
    EXPECT_EQ(mmail.sent.size(), 3u);
}

TEST_F(MailTest, NewEmailAsADraftForTheMailProgram) {
    MakeMain();
    SEO = 2;
    opened.clear();
    Choose("NewEmail1");
    ASSERT_EQ(opened.size(), 1u);
    std::string file = opened[0].substr(opened[0].find(' ') + 1);
    std::replace(file.begin(), file.end(), '\\', '/');
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string script = R"(
import email, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
print(m['Subject'])
print(m['To'])
print(m['From'])
part = m.get_body(preferencelist=('html',))
print(part.get_content_type())
print(part.get_content().strip())
)";
    const std::string out = RunPython(home.Path() + "/read_draft.py", script, "'" + file + "'");
    EXPECT_NE(out.find("Lee Driving School\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ann@example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("school@example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("text/html"), std::string::npos) << out;
    EXPECT_NE(out.find("Hello from Lee Driving"), std::string::npos) << out;
}

TEST_F(MailTest, TheEmailHooksSendThroughTheMainWindow) {
    MakeMain();
    SEO = 3;
    // The utilities' hook: recipients the user picks.
    ASSERT_TRUE(OnEmail != nullptr);
    OnEmail("Status", "<pre>done</pre>");
    ASSERT_EQ(mmail.sent.size(), 1u);
    EXPECT_EQ(mmail.sent[0].subject, "Status");
    EXPECT_EQ(mmail.sent[0].body, "<pre>done</pre>");
    EXPECT_TRUE(Called("PickEmailRecipients []"));
    // The report windows' hook: to the address given, with its answer.
    ASSERT_TRUE(SendEmailHook != nullptr);
    EXPECT_TRUE(SendEmailHook("ann@example.org", "Report", "<p>r</p>"));
    ASSERT_EQ(mmail.sent.size(), 2u);
    EXPECT_EQ(mmail.sent[1].to, "ann@example.org; ");
    FreeMain();
    EXPECT_TRUE(OnEmail == nullptr);
    EXPECT_TRUE(SendEmailHook == nullptr);
}

TEST_F(MailTest, MailingListPreselectsTheCommandPupil) {
    MakeMain();
    SEO = 3;
    Select(nullptr);
    Calls().clear();
    Choose("MailingList1");
    EXPECT_TRUE(Called("PickEmailRecipients [bar-pupil]"));
    ASSERT_EQ(mmail.sent.size(), 1u);
    EXPECT_EQ(mmail.sent[0].subject, "Lee Driving School");
    EXPECT_EQ(mmail.sent[0].mode, 3);
}

TEST_F(MailTest, WeeklyTableOfThreeLessons) {
    MakeMain();
    SEO = 3;
    mdat.email = "\"Ann Lee\" <ann@example.org>";
    grid.week = {MakeLesson("L-Mon", 1), MakeLesson("L-Wed", 2), MakeLesson("L-Fri", 1)};
    Choose("Emailthisweektoinstructor1");
    ASSERT_EQ(mmail.sent.size(), 1u);
    const AnsiString& body = mmail.sent[0].body;
    EXPECT_EQ(mmail.sent[0].subject, "Lessons Reminder from Lee Driving School");
    EXPECT_EQ(mmail.sent[0].to, "\"Ann Lee\" <ann@example.org>; ");
    EXPECT_NE(body.find("<h1>Ann Lee</h1>"), AnsiString::npos);
    EXPECT_NE(body.find("<p>" + WeekdayDateText(EncodeDate(2024, 6, 3)) + " - " +
                        WeekdayDateText(EncodeDate(2024, 6, 9)) + "</p>"),
              AnsiString::npos);
    EXPECT_NE(body.find("<!--DATA REPEAT--><tr><td>L-Mon</td></tr>\r\n<tr><td>L-Wed</td></tr>\r\n"
                        "<tr><td>L-Fri</td></tr>\r\n<!--UNTIL-->"),
              AnsiString::npos)
        << body;
    EXPECT_TRUE(mdm.lists.empty());

    // An instructor without an address: the recipients are picked.
    mdat.email = "";
    Calls().clear();
    Choose("Emailthisweektoinstructor1");
    EXPECT_TRUE(Called("PickEmailRecipients []"));
    EXPECT_EQ(mmail.sent.size(), 2u);

    // An empty week: the message and nothing sent; a missing template: nothing at all.
    grid.week.clear();
    Choose("Emailthisweektoinstructor1");
    EXPECT_TRUE(BoxShown("No lessons found in this week"));
    mexport.templates.erase(4);
    ClearTestAnswers();
    Choose("Emailthisweektoinstructor1");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(mmail.sent.size(), 2u);
}
