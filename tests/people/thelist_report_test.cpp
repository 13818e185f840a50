// The filtered lists window's record menu and its page reports on a real diary: the main menu's
// instructor or pupil commands copied for the page, the invoices command taking the list's pupil; the
// report text of each page with its filter lines, the letter filter, the export file names, and the HTML
// page of a list filled by the program's HTML export and read back by libxml2.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

#include "../shell/html_reader.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/fcmenu.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "mail/exporthtml.h"
#include "mail/templsets.h"
#include "people/people_fixture.h"
#include "people/thelist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/menus.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/export_seam.h"
#include "shell/money_seam.h"

namespace people_test {
namespace {

// Records the invoices window the record menu asks for.
class TInvoicesSeen : public TMoneyNeighbour {
public:
    void ShowPupilInvoices(const AnsiString& pupKey, int mode) override { Shown.push_back(pupKey + "/" + IntToStr(mode)); }
    std::vector<AnsiString> Shown;
};

class ListReports : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        Amy = OpenDiaryWithBob();
        AddLesson(EncodeDate(2025, 3, 13), 600, 90, Amy);
        AddLesson(EncodeDate(2025, 3, 20), 840, 60, Amy);
        Ben = TbPup->AddPupil("Ben", "Bell");
        // Bob is active and teaches manual and automatic cars.
        EXPECT_TRUE(TbOvu->LocateOvuID(7) && TbOvu->Edit(true));
        TbOvu->OvuActive->SetAsBoolean(true);
        TbOvu->MotoCat->SetAsInteger(2 | 4);
        EXPECT_TRUE(TbOvu->Post(true));
        DMF->RefreshOvuList();
        Boxes.Shown.clear();
        DbUsers = new TDbUsers();
        InstallMoneyNeighbour(&Money);
    }
    void TearDown() override {
        if (TFTheList* list = FindTheList()) delete list;
        InstallMoneyNeighbour(nullptr);
        InstallExportNeighbour(nullptr);
        People->SetMenu(nullptr);
        delete DbUsers;
        DbUsers = nullptr;
        TPeopleTest::TearDown();
    }
    // A main menu like the program's: items with the keywords of the popups they appear in.
    void MakeMainMenu() {
        auto* menu = new TfcMainMenu(People);
        const auto add = [menu, this](TMenuItem* parent, const char* caption, const char* keywords, int context = 0) {
            auto* item = new TfcMenuItem(menu);
            item->SetCaption(caption);
            item->SetKeywords(keywords);
            item->SetHelpContext(context);
            if (*keywords) item->OnClick = [item, this](TObject* sender) {
                // The sender's window tells a handler whose record it acts on.
                TCustomForm* from = WhichFormYouFrom(sender);
                Clicked.push_back(AnsiString(item->Caption()) + " from " + (from ? from->Name() : AnsiString("?")));
            };
            parent->Add(item);
            return item;
        };
        TMenuItem* profiles = add(menu->Items(), "&Profiles", "");
        add(profiles, "&Instructor's Profile", "db;ovu");
        add(profiles, "&Pupil's Profile", "db;pup3;lsn2");
        TMenuItem* payments = add(menu->Items(), "Pay&ments", "");
        add(payments, "&New Invoice", "db;pup1;emp1");
        add(payments, "Show invoices for selected pupil", "db;pup1;lsn1", 999999);
        add(payments, "Franchise and Rental", "db;ovu");
        add(payments, "Refund", "db;lsn1");
        People->SetMenu(menu);
    }
    // The report of the page shown as printed text.
    // Rules are written with dashes here.
    std::string Report(TFTheList* list, char separator = ' ', char letter = 0, bool cancelled = false) {
        TPrintStrings text;
        TStringList head;
        list->Report.ExpoTo = extoPrint;
        list->ResetReport();
        if (letter) {
            list->Report.RecordFilter = ftAlpha;
            list->Report.AlphaLetter = letter;
        }
        list->Report.Cancelled = cancelled;
        EXPECT_TRUE(list->FillReport(head, text, separator));
        // The delimited outputs make cells of the rows' marked cells, as the export does.
        if (separator != ' ') TFCodePrint::ResolveCells(text, separator);
        list->Report.Cancelled = false;
        const char dash = MakeLine(1)[0];
        std::string all;
        for (int i = 0; i < text.Count(); ++i) {
            std::string line(TrimRight(text.Strings(i)));
            for (char& c : line)
                if (c == dash) c = '-';
            all += line + "\n";
        }
        return all;
    }
    AnsiString Amy, Ben;
    TInvoicesSeen Money;
    std::vector<AnsiString> Clicked;
};

TEST_F(ListReports, TheRecordMenuOffersThePagesCommandsAndActsOnTheListsRow) {
    MakeMainMenu();
    TFTheList* list = ShowTheList(2);
    ASSERT_TRUE(DMF->PupList->LocateSID(Ben));
    // The instructor pages copy the instructor commands, the pupil pages the pupil commands.
    const std::vector<std::string> ovu = {"Instructor's Profile", "Franchise and Rental"};
    const std::vector<std::string> pup = {"New Invoice", "Show invoices for selected pupil", "Pupil's Profile"};
    for (int page = 0; page < 4; ++page) {
        list->Folio1->MovePages(page);
        std::unique_ptr<TPopupMenu> popup(list->BuildPageMenu(page % 2 == 0));
        ASSERT_TRUE(popup) << page;
        std::vector<std::string> items;
        for (int i = 0; i < popup->Items()->Count(); ++i) items.push_back(std::string(popup->Items()->Items(i)->Caption()));
        EXPECT_EQ(items, page < 2 ? ovu : pup) << page;
    }

    // A right click on the grid drops the menu; a command copied from the main menu runs the main
    // window's handler, which learns that it came from the list window.
    list->Folio1->MovePages(2);
    AnswerNextPopup("Pupil's Profile");
    list->GridMouseDown(list->Grid, mbRight, TShiftState(), 20, 30);
    ASSERT_EQ(Clicked.size(), 1u);
    EXPECT_EQ(Clicked[0], "&Pupil's Profile from FTheList");

    // "Show invoices for selected pupil" goes to the list's pupil, not the diary's: refused while the
    // diary has no invoices, then shown for Ben.
    AnswerNextPopup("Show invoices for selected pupil");
    list->bMenu->Click();
    EXPECT_TRUE(Boxes.Has("Invoices list is empty"));
    EXPECT_TRUE(Money.Shown.empty());
    ASSERT_FALSE(TbInv->CreateCashInvoice(Amy, 60, EncodeDate(2025, 3, 12), Currency(25), Currency(25), false).empty());
    AnswerNextPopup("Show invoices for selected pupil");
    list->bMenu->Click();
    ASSERT_EQ(Money.Shown.size(), 1u);
    EXPECT_EQ(Money.Shown[0], Ben + "/1");
    EXPECT_EQ(Clicked.size(), 1u);
    EXPECT_NE(TbPup->SIDField->AsString(), Ben);
}

// The Print button drops the report commands under itself; the one chosen runs for the page shown.
TEST_F(ListReports, ThePrintButtonDropsThePrintAndExportCommands) {
    TFTheList* list = ShowTheList(2);
    list->Folio1->MovePages(0);
    std::vector<std::string> offered;
    TPopupAlignment alignment = paLeft;
    AnswerNextPopupWith([&](TPopupMenu* menu) {
        alignment = menu->Alignment();
        TMenuItem* print = nullptr;
        for (int i = 0; i < menu->Items()->Count(); ++i) {
            TMenuItem* item = menu->Items()->Items(i);
            offered.push_back(std::string(item->Caption()));
            if (item->Caption() == "Print") print = item;
        }
        return print;
    });
    std::vector<AnsiString> printed;
    auto saved = MakeMonoPrintRun;
    MakeMonoPrintRun = [&](TFCodePrint* owner, TExpoGroup*, TReportInfo*, const AnsiString& caption) {
        EXPECT_EQ(owner, list);
        printed.push_back(caption);
        return std::unique_ptr<TMonoPrintRun>();
    };
    SimulateClick(list->bPrint, 4, 4);
    MakeMonoPrintRun = saved;
    EXPECT_EQ(offered, (std::vector<std::string>{"Print", "Export to HTML", "-", "Export to MS Word", "Export to MS Excel"}));
    EXPECT_EQ(alignment, paRight);
    EXPECT_EQ(printed, std::vector<AnsiString>{"Print - Filter List - Instructors"});
}

TEST_F(ListReports, EachPageReportsItsFilterLinesAndRows) {
    TFTheList* list = ShowTheList(2);
    ASSERT_TRUE(DMF->PupList->LocateSID(Amy));
    // The instructors page: active ones teaching manual and automatic cars.
    list->Folio1->MovePages(0);
    AnswerNextPopup("Yes");
    list->FilterBoxClick(list->eOvu_Active);
    DMF->OvuMC = 2 | 4;
    DMF->ApplyOvuFilter();
    list->ShowOvuFilter();
    ASSERT_TRUE(DMF->OvuList->LocateOvuID(7));
    const std::string rule(80, '-');
    struct {
        int page;
        char letter;
        char separator;
        bool cancelled;
        std::string text;
    } cases[] = {
        {0, 0, ' ', false,
         rule + "\nApplied Filter:\nActive:        Yes\nGrade:\nCategory:      Manual, Automatic\nWorking days:\n"
                "Car Model:\nPostcode:\n" + rule + "\n\n"
                "Instructors                               | Mobile\n" + std::string(64, '-') + "\n"
                "Bob Baker                                 |\n" + std::string(64, '-') + "\n"},
        {2, 'B', ' ', false,
         rule + "\nApplied Filter:          Starting with 'B'\nAllocated pupils only:\nWaiting list:\nCategory:\n"
                "Status:\nCourse:\nPostcode:\n" + rule + "\n\n"
                "Pupils                                    | Mobile\n" + std::string(64, '-') + "\n"
                "Ben Bell                                  |\n" + std::string(64, '-') + "\n"},
        {3, 0, ' ', false,
         rule + "\nApplied Period:\nPupil:           Amy Pond\n" + rule + "\n\n"
                "Date            | Time/Fee\n" + std::string(48, '-') + "\n"
                "13 Mar 2025     | 10:00 - \xA3" "0.00\n20 Mar 2025     | 14:00 - \xA3" "0.00\n" + std::string(48, '-') + "\n"},
        // Cancelled before the first row: the text is finished all the same.
        {3, 0, ' ', true,
         rule + "\nApplied Period:\nPupil:           Amy Pond\n" + rule + "\n\n"
                "Date            | Time/Fee\n" + std::string(48, '-') + "\n" + std::string(48, '-') + "\n"},
        {1, 0, ',', false,
         rule + "\n\"Applied Period:\",\"\",\n\"Applied Period:\",\"\",\n\"Kind:\",\"\",\n\"Status:\",\"\",\n"
                "\"Course:\",\"\",\n" + rule + "\n\n\"Date\",\"Time\"\n" + std::string(47, '-') + "\n"
                "\"13 Mar 2025\",\"10:00 - Lesson\"\n\"20 Mar 2025\",\"14:00 - Lesson\"\n" + std::string(47, '-') + "\n"},
    };
    for (const auto& c : cases) {
        list->Folio1->MovePages(c.page);
        EXPECT_EQ(Report(list, c.separator, c.letter, c.cancelled), c.text) << c.page << " " << c.letter;
    }
    // An empty list gives its filter lines, rules and title, and no rows.
    AnswerNextPopup("Passed");
    list->Folio1->MovePages(2);
    list->FilterBoxClick(list->ePup_Status);
    const std::string empty = Report(list);
    EXPECT_NE(empty.find("Status:                  Passed\n"), std::string::npos) << empty;
    EXPECT_NE(empty.find("Pupils                                    | Mobile\n" + std::string(64, '-') + "\n" +
                         std::string(64, '-') + "\n"),
              std::string::npos)
        << empty;
}

TEST_F(ListReports, ReportNamesAndLetterTexts) {
    TFTheList* list = ShowTheList(2);
    ASSERT_TRUE(DMF->PupList->LocateSID(Amy));
    ASSERT_TRUE(DMF->OvuList->LocateOvuID(7));
    struct {
        int page;
        const char* title;
        const char* templateName;
        const char* fileName;
    } names[] = {
        {0, "Filter List - Instructors", "Filter_List_Instructors.htm", "Filter_List_Instructors.htm"},
        {1, "Filter List - Instructor's Lessons", "Filter_List_Instructors_Lessons.htm",
         "Filter_List_Instructors_LessonsAll lessons of Bob Baker.htm"},
        {2, "Filter List - Pupils", "Filter_List_Pupils.htm", "Filter_List_Pupils.htm"},
        {3, "Filter List - Pupil's Lessons", "Filter_List_Pupils_Lessons.htm",
         "Filter_List_Pupils_LessonsAll lessons of Amy Pond.htm"},
    };
    for (const auto& n : names) {
        list->Folio1->MovePages(n.page);
        list->ResetReport();
        EXPECT_EQ(list->Report.Title, n.title);
        EXPECT_EQ(list->ReportFileName(), n.templateName);
        EXPECT_EQ(list->PageFileName(), n.fileName);
        EXPECT_EQ(list->Report.HeaderFilter, n.page % 2 == 0 ? ftAlpha : ftPeriod);
        EXPECT_FALSE(list->PrintFilterLine);
    }
    EXPECT_EQ(list->Report.RecordCount, 2);
    for (auto [letter, text] : {std::pair{'\0', ""}, std::pair{'9', "Starting with '0..9' and punctuation"},
                                std::pair{'K', "Starting with 'K'"}}) {
        list->Report.AlphaLetter = letter;
        EXPECT_EQ(list->LetterFilterText(), text);
    }
}

TEST_F(ListReports, TheHtmlPageCarriesTheFilterAndEveryRow) {
    InstallExportHtml();
    WriteMissingTemplateSets();
    TFTheList* list = ShowTheList(2);
    list->Folio1->MovePages(0);
    DMF->OvuMC = 2 | 4;
    DMF->ApplyOvuFilter();
    list->ShowOvuFilter();
    list->TemplateSet = "Pages Set1";
    list->StyleSheet = "Style.css";
    list->Report.CssLink = false;
    list->Report.ExpoTo = extoHtml;
    list->ResetReport();
    std::vector<AnsiString> opened;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 0;
    };
    list->ExportHtmlPages();
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Filter_List_Instructors"), AnsiString::npos) << opened[0];
    std::string path(opened[0]);
    std::replace(path.begin(), path.end(), '\\', '/');
    const THtmlPage page = ReadHtmlPage(path);
    ASSERT_TRUE(page.parsed) << opened[0];
    EXPECT_NE(page.text.find("Manual, Automatic"), std::string::npos) << page.text;
    EXPECT_NE(page.text.find("BobBaker"), std::string::npos) << page.text;
    EXPECT_EQ(page.text.find("[/"), std::string::npos) << page.text;
    EXPECT_EQ(page.text.find("[Name"), std::string::npos) << page.text;

    // The pupils page keeps the category as the box shows it.
    list->Folio1->MovePages(2);
    AnswerNextPopup("Automatic");
    list->FilterBoxClick(list->ePup_MotoCat);
    AnsiString templ = "[/FMotoCat]|[/FWaiting]", link;
    list->FillHtmlTemplate(templ, link);
    EXPECT_EQ(std::string(Trim(templ)), "Automatic|");
}

} // namespace
} // namespace people_test
