#include <gtest/gtest.h>

#include <vector>

#include "platform/html/webbrowser.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(Application);
        form->SetBounds(0, 0, 400, 300);
        browser = new TCppWebBrowser(form);
        browser->SetParent(form);
        browser->SetAlign(alClient);
        browser->OnBeforeNavigate = [this](TObject*, const AnsiString& url, bool& cancel) {
            asked.push_back(url);
            cancel = cancelAll;
        };
        form->Show();
        ProcessPendingEvents();
    }
    void TearDown() override { delete form; }

    // Clicks the middle of the first link to href as the user does.
    void ClickLink(const AnsiString& href) {
        const TRect r = browser->LinkRect(href);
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
    cancelAll = true;
    browser->Navigate("about:blank");
    EXPECT_FALSE(browser->HasDocument()) << "a cancelled navigation shows nothing";
    cancelAll = false;
    browser->Navigate("about:blank");
    EXPECT_TRUE(browser->HasDocument());
    EXPECT_EQ(browser->LocationURL(), "about:blank");
    EXPECT_EQ(browser->DocumentText(), "");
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
    EXPECT_EQ(asked, (std::vector<AnsiString>{"about:blank#New", "http://www.example.com/x"}));
    EXPECT_EQ(browser->LocationURL(), "about:blank");
    EXPECT_NE(browser->DocumentText().find("New diary"), AnsiString::npos);
}

TEST_F(BrowserTest, AllowedNavigationsStayInsideTheDocument) {
    browser->LoadFromString("<p><a href=\"#Two\">down</a></p><p><a name=\"Two\">Two</a></p>"
                            "<p><a href=\"mailto:someone@example.com\">mail</a></p>");
    ClickLink("#Two");
    EXPECT_EQ(browser->LocationURL(), "about:blank#Two");
    // Another page is not shown: the document stays as it was.
    ClickLink("mailto:someone@example.com");
    EXPECT_NE(browser->DocumentText().find("down"), AnsiString::npos);
    EXPECT_EQ(asked.back(), "mailto:someone@example.com");
    EXPECT_TRUE(browser->LinkRect("#Missing").IsEmpty());
}

TEST_F(BrowserTest, TextKeepsItsWindowsCharacters) {
    // cp1252: 0xA3 is the pound sign, 0x80 the euro sign.
    browser->LoadFromString("<p>\xA3" "5 or \x80" "6</p>");
    EXPECT_EQ(browser->DocumentText(), "\xA3" "5 or \x80" "6");
    EXPECT_EQ(browser->DocumentSource(), "<p>\xA3" "5 or \x80" "6</p>");
}

} // namespace
