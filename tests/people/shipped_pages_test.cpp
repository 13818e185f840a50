// The HTML pages of the people windows' lists, made from the template set the program ships: the pupil
// and instructor pickers, the mailing list's names and its chosen recipients, and the test centres.
// Every page is there to fill, holds the rows of its list and leaves no field placeholder behind.

#include <regex>

#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "mail/exporthtml.h"
#include "mail/templsets.h"
#include "people/edittestcentre.h"
#include "people/people_fixture.h"
#include "people/pickemail.h"
#include "people/pickovu.h"
#include "people/pickpup.h"
#include "platform/rtl/files.h"
#include "shell/export_seam.h"

namespace people_test {
namespace {

class ShippedPages : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        InstallExportHtml();
        RegisterTemplateSets();
        WriteMissingTemplateSets();
        OpenDiaryWithBob();
        const AnsiString anna = TbPup->AddPupil("Anna", "Smith");
        TbPup->SelectPupil(anna);
        EXPECT_TRUE(TbPup->Edit(true));
        TbPup->Email->SetAsString("anna@example.org");
        TbPup->TelM->SetAsString("07700 900123");
        EXPECT_TRUE(TbPup->Post(true));
    }
    void TearDown() override {
        InstallExportNeighbour(nullptr);
        TPeopleTest::TearDown();
    }
    // The window's page filled from the shipped template of its report; fails when the set has none.
    static std::string Filled(TFCodePrint& window) {
        AnsiString page, link;
        const AnsiString path = PathTemplSet("Pages Set1") + window.ReportFileName();
        EXPECT_GE(LoadFromFile(path, page), 0) << "no shipped template " << std::string(window.ReportFileName());
        window.ResetReport();
        window.FillHtmlTemplate(page, link);
        return page;
    }
};

TEST_F(ShippedPages, EveryListPageIsShippedAndFilled) {
    TMailList list;
    list.Add("\"Cara Jones\" <cara@example.org>");
    struct TCase {
        const char* page;
        std::function<std::unique_ptr<TFCodePrint>()> make;
        std::vector<const char*> shown;
    } cases[] = {
        {"List_Pupils.htm", [&] { return std::make_unique<TFPickPUP>(Main, AnsiString()); },
         {">Anna<", ">Smith<", ">07700 900123<"}},
        {"List_Instructors.htm", [&] { return std::make_unique<TFPickOVU>(Main, 0); }, {">Bob<", ">7<"}},
        {"Mailing_List1.htm", [&] { return std::make_unique<TFPickEmail>(Main, &list, AnsiString()); },
         {">Anna<", ">anna@example.org<"}},
        {"Mailing_List2.htm",
         [&] {
             auto picker = std::make_unique<TFPickEmail>(Main, &list, AnsiString());
             picker->ListOutput = true;
             return picker;
         },
         {">Cara Jones<", ">cara@example.org<"}},
    };
    const std::regex leftover(R"(\[\+?[A-Za-z][A-Za-z0-9_]*(:[^\]]*)?\])");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.page);
        std::unique_ptr<TFCodePrint> window = c.make();
        EXPECT_EQ(std::string(window->ReportFileName()), c.page);
        const std::string html = Filled(*window);
        for (const char* part : c.shown) EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(html, m, leftover)) << m.str() << "\n" << html;
    }

    // The test centres' page, from the editor the Tools menu opens.
    TbTst->OpenView(0);
    {
        TFEditTestCentre editor(Main, TbTst->DataSourceRef());
        EXPECT_EQ(std::string(editor.ReportFileName()), "Test_Centers.htm");
        const std::string html = Filled(editor);
        EXPECT_NE(html.find(">" + std::string(TbTst->TestCentre->AsString()) + "<"), std::string::npos) << html;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(html, m, leftover)) << m.str() << "\n" << html;
    }
    TbTst->CloseView();
}

} // namespace
} // namespace people_test
