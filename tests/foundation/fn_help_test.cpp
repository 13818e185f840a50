/*
 * Checks the addresses of the help and web pages, which are put together from the global host name
 * and the installation settings. The fixture sets a fixed host and replaces the shell call with a
 * recorder, so a page that would be opened ends up as text in a list. Since the addresses are
 * built from globals at the moment of the call, a test sets its values first and then asks for the
 * address.
 */
#include "temp_home.h"

#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_system.h"

namespace {

class HelpTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        Global.WebHost = "www.example.test";
        // Tests write to the global Installation, so it is kept here and put back in TearDown.
        savedInstall = Installation;
        // Records the verb and the target with a space between them, and no browser starts. The
        // hook holds a pointer to this fixture, so TearDown has to take it out.
        ShellOpenHook = [this](const AnsiString& verb, const AnsiString& target) {
            opened.push_back(verb + " " + target);
            return 0;
        };
    }
    void TearDown() override {
        ShellOpenHook = nullptr;
        Installation = savedInstall;
        TempHome::TearDown();
    }
    TInstallSettings savedInstall;
    std::vector<std::string> opened;
};

TEST_F(HelpTest, HelpAddressTakesControlThenFormThenIndex) {
    const AnsiString dir = "http://www.example.test/kb/";
    // The topic of the control wins over that of the form; the form's topic is used when the
    // control has none, and the index page when both are empty.
    EXPECT_EQ(HelpAddress("Q_0200-Edit.htm", "Q_0100-Application_Options.htm"), dir + "Q_0200-Edit.htm");
    EXPECT_EQ(HelpAddress("", "Q_0100-Application_Options.htm"), dir + "Q_0100-Application_Options.htm");
    EXPECT_EQ(HelpAddress("", ""), dir + "index.htm");
    GotoTopicHelp("Q_0011-QuickStart.htm");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "open " + dir + "Q_0011-QuickStart.htm");
}

TEST_F(HelpTest, FixedPages) {
    const AnsiString home = "http://www.example.test";
    // The functions run while this table is being built, so the host must already be set, which
    // SetUp has done.
    const std::pair<AnsiString, AnsiString> cases[] = {
        {web_HomePage(), home},
        {web_Upgrades(), home + "/upgrades.htm"},
        {web_Downloads(), home + "/downloads.htm"},
        {web_WishList(), home + "/internal_WishList.htm"},
        {web_ReportBugs(), home + "/internal_BugsReport.htm"},
        {web_Support(), home + "/support.htm"},
        {web_FAQ(), home + "/faq.htm"},
        {web_HelpIndex(), home + "/kb/index.htm"},
        {web_QuickStart(), home + "/kb/Q_0011-QuickStart.htm"},
        {web_Templates(), home + "/download/templates.htm"},
        {web_Newsletter(), home + "/newsletter/index.htm"},
        {web_Search(), home + "/search.htm"},
    };
    for (const auto& [got, want] : cases)
        EXPECT_EQ(got, want);
}

TEST_F(HelpTest, LogOnPagesDifferOnlyInSeparatorsAndEncodeTheirValues) {
    Installation.SwitchboardHost = "sb.example.test";
    Installation.SwitchboardCgiBin = "Jix2";
    Installation.UserAccount = "acme_jo";
    // The part before the underscore is the customer, here acme. Both addresses carry the customer
    // and the whole account, but the empty field lies between them in this one and at the end in
    // the next.
    EXPECT_EQ(web_CustomerLogin(), "http://sb.example.test/Jix2/login.pl?acme&&acme_jo");
    EXPECT_EQ(web_RuvoLogin(), "http://sb.example.test/Jix2/login.pl?acme&acme_jo&");
    // Without "_" the whole account is the customer part.
    Installation.UserAccount = "solo";
    EXPECT_EQ(web_CustomerLogin(), "http://sb.example.test/Jix2/login.pl?solo&&solo");
    // Characters that would change the query are encoded.
    Installation.UserAccount = "a&b c=d_x@y";
    // The account is split first and encoded afterwards: the customer part is a&b c=d, and each
    // part is then encoded by itself. The separating & signs stay as they are, and so does the
    // underscore.
    EXPECT_EQ(web_RuvoLogin(), "http://sb.example.test/Jix2/login.pl?a%26b%20c%3Dd&a%26b%20c%3Dd_x%40y&");
    // Encoding works byte by byte: the single byte E9 becomes %E9 and is not turned into a UTF-8
    // pair first. The four punctuation marks pass through unchanged.
    EXPECT_EQ(UrlEncode("\xE9-._~"), "%E9-._~");
}

TEST_F(HelpTest, MakeLocalPointsIntoTheProgramHome) {
    // The web host is replaced by the home folder and the rest of the path is kept.
    const AnsiString local = web_MakeLocal(web_HomePage() + "/kb/index.htm");
    EXPECT_EQ(local, dir + "/kb/index.htm");
}

} // namespace
