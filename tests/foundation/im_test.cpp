/*
 * Checks the default filter files byte for byte, the sentence about a locked record, the
 * information pages and the numbered strings. Pages open no window here: OnShowHtmlMessage
 * receives the HTML and its size and answers with the link the user would have clicked, which
 * decides what the info function returns. The fixture runs InitUtilities once the temporary home
 * is set up and clears the page hooks after each test.
 */
#include "temp_home.h"

#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/im.h"

namespace {

class CatalogueTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        InitUtilities(false);
    }
    void TearDown() override {
        // The page hooks may refer to local variables of the finished test, so they are cleared
        // before anything else can call them.
        OnShowHtmlMessage = nullptr;
        OnOpenWebLink = nullptr;
        OnIsSchoolInstallation = nullptr;
        TempHome::TearDown();
    }
};

TEST_F(CatalogueTest, DefaultFiltersExactBytes) {
    SaveDefaultFilters();
    const std::string folder = home + "Common Files/Configuration/Filters/";
    int files = 0;
    // Each regular file adds 1 and anything else 0, so a subfolder would not disturb the count.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file();
    EXPECT_EQ(files, 21);
    EXPECT_EQ(Read(folder + "Waiting list.pfilter"),
              "[DMF]\r\nPup=(AllocOVU=NULL or AllocOVU=0)\r\nAlloc=0\r\nPupPC=\r\nPupMC=0\r\n");
    EXPECT_EQ(Read(folder + "Active.ifilter"),
              "[DMF]\r\nOvuWZ=\r\nOvuWD=0\r\nOvuMC=0\r\nOvu=OvuActive=1\r\n");
    EXPECT_EQ(Read(folder + "Tests.lfilter"), "[DMF]\r\nADLK=1\r\nADL=\r\n");
    EXPECT_EQ(Read(folder + "Working on Saturdays and Sundays.ifilter"),
              "[DMF]\r\nOvuWZ=\r\nOvuWD=96\r\nOvuMC=0\r\nOvu=\r\n");
    EXPECT_EQ(Read(folder + "Partly Trained.lfilter"), "[DMF]\r\nADLK=0\r\nADL=Course='Partly Trained'\r\n");
}

TEST_F(CatalogueTest, PresentFiltersFolderIsLeftAlone) {
    std::filesystem::create_directories(home + "Common Files/Configuration/Filters");
    // Even an empty folder counts as present. Defaults are written only where the folder is
    // missing, so filters a user has deleted do not come back.
    SaveDefaultFilters();
    EXPECT_TRUE(std::filesystem::is_empty(home + "Common Files/Configuration/Filters"));
}

TEST_F(CatalogueTest, RemoteLockSentence) {
    // Only 1 takes the singular "update is"; 0 and 2 take the plural. A lone carriage return
    // separates the lines.
    EXPECT_EQ(RemoteLock(1), "The record is locked by a remote user.\r1 data update is waiting.\r"
                             "Click OK to update the record now.");
    EXPECT_NE(RemoteLock(0).find("0 data updates are waiting."), AnsiString::npos);
    EXPECT_NE(RemoteLock(2).find("2 data updates are waiting."), AnsiString::npos);
}

TEST_F(CatalogueTest, InformationPages) {
    AnsiString page;
    // Captured by reference, so assigning answer later changes the next click without setting the
    // hook again.
    AnsiString answer = "#OK";
    int width = 0, height = 0;
    OnShowHtmlMessage = [&](const AnsiString& html, int w, int h) {
        page = html;
        width = w;
        height = h;
        return answer;
    };
    EXPECT_TRUE(info_Clear_ruvo("Clear|Account"));
    EXPECT_EQ(width, 740);
    EXPECT_EQ(height, 563);
    // The bar in the title comes out as a space. Searching with rfind from position 0 matches only
    // at the very start of the page.
    EXPECT_EQ(page.rfind("<H1>Clear Account</H1>", 0), 0u);
    EXPECT_NE(page.find("<a href=\"#OK\">Clear Account</a><br><a href=\"#Abort\">Cancel</a>"),
              AnsiString::npos);

    OnIsSchoolInstallation = [] { return false; };
    info_Welcome_Instructor("Welcome", "acc1");
    EXPECT_EQ(page.find("#OK"), AnsiString::npos) << "only a school's installation can confirm";
    EXPECT_NE(page.find("acc1"), AnsiString::npos);
    // The invitation page offers its #OK link even while the hook still says this is no school
    // installation.
    EXPECT_TRUE(info_Receive_invitation("Receive"));
    EXPECT_NE(page.find("#OK"), AnsiString::npos);

    AnsiString opened;
    OnOpenWebLink = [&](const AnsiString& url) { opened = url; };
    answer = "#www";
    Global.WebHost = "www.tarvelix.example";
    EXPECT_FALSE(info_Receive_invitation("Receive"));
    EXPECT_EQ(opened, "http://www.tarvelix.example");
    answer = "#Abort";
    EXPECT_FALSE(info_Clear_ruvo("x"));
}

} // namespace

// FmtRcStr answers the text kept under its number, formatted with its argument: the catalogue's own texts
// from the start, a unit's text added later, the hook's answer for a number nobody keeps, else nothing.
TEST_F(CatalogueTest, NumberedStringsAnswerTheirTexts) {
    EXPECT_EQ(LoadResString(id_PayMethods), _PayMethods);
    // This text has no placeholder, so the argument 0 leaves no trace in it.
    EXPECT_EQ(FmtRcStr(id_ConfirmDel, 0), "~Please Confirm Deletion");
    AddResString(9001, "Lesson %d of the week");
    AddResString(9002, "Hello %s");
    EXPECT_EQ(FmtRcStr(9001, 3), "Lesson 3 of the week");
    EXPECT_EQ(FmtRcStr(9002, AnsiString("Ann")), "Hello Ann");
    // The hook supplies the raw text and FmtRcStr still formats it, turning %d into 7. Answering
    // false means the number is unknown, which gives an empty text for 9004.
    ResourceStringHook = [](int id, AnsiString& text) {
        if (id != 9003) return false;
        text = "From the hook: %d";
        return true;
    };
    EXPECT_EQ(FmtRcStr(9003, 7), "From the hook: 7");
    EXPECT_EQ(FmtRcStr(9004, 7), "");
    // The fixture's own TearDown does not clear this hook, so the test does.
    ResourceStringHook = nullptr;
}
