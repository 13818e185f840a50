// Every window the main menu opens, checked as it shows, and the main window itself: the menus are
// walked in four program runs.

#include "layout_program.h"

#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "face/fcmenu.h"
#include "foundation/ini.h"
#include "shell/dlg_status.h"
#include "shell/main_form.h"
#include "shell/people_seam.h"
#include "support/temp_folder.h"
#include "desktop/desktop.h"

#include <fstream>
#include <optional>

namespace layout {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The diary's data: a named instructor, two pupils (one with an address), lessons this week, one of them
// selected, and a cash invoice.
void PrepareDiary() {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->LocateSID(amy);
    TbPup->Edit(true);
    TbPup->Addr->SetAsString("12 Mill Lane");
    TbPup->Town->SetAsString("Ashford");
    TbPup->Post(true);
    TbPup->AddPupil("Ben", "Bell");
    TbPup->SelectPupil(amy);
    for (int day : {12, 13}) {
        TBooking b;
        b.OvuID = TbOvu->OvuID->AsInteger();
        b.PupSID = amy;
        b.LsnDate = Day(day);
        b.LsnTime = 600;
        b.Dura = 60;
        TbLsn->BookLesson(b);
    }
    TbInv->CreateCashInvoice(amy, 60, Day(12), Currency(30), Currency(30), false);
    if (auto* grid = dynamic_cast<TDiary*>(FMain->Diary)) {
        grid->ResetDate(Day(12));
        grid->SetVertScrollPos(0);
        grid->LoadWeekData();
        grid->MoveSelected((600 - grid->CurStart()) / grid->TimeInterval(), 0);
    }
    ProcessPendingEvents();
}

// The commands of the named top-level menus. Closing the diary, logging off and leaving would end the walk.
std::function<std::vector<TWindowCase>()> MenusOf(std::vector<std::string> tops, bool mainWindow = false) {
    return [tops, mainWindow] {
        std::vector<TWindowCase> cases;
        if (mainWindow) cases.push_back({"main window", [] { LayoutWalker()->Check(FMain); }});
        TMenuItem* root = FMain->MainMenu1->Items();
        for (int i = 0; i < root->Count(); ++i) {
            TMenuItem* top = root->Items(i);
            const std::string name = StripHotkey(top->Caption());
            if (std::find(tops.begin(), tops.end(), name) == tops.end()) continue;
            AddMenuCases(top, {"Db_Close1", "Db_LogOff1", "Exit1"}, cases, name, {root});
        }
        return cases;
    };
}

// The booking dialogs as a user left them with the pupil's credit shown: the credit's figures push the
// notes and links under them down, and the row of buttons must make room for them. The block booking
// opens on a free cell (the week's last day has no lesson).
std::vector<TWindowCase> CreditShownCases() {
    std::vector<TWindowCase> cases;
    const std::pair<const char*, const char*> dialogs[] = {{"NewLesson1", "FBlockBook"}, {"BookTest1", "FBookTest"}};
    if (auto* grid = dynamic_cast<TDiary*>(FMain->Diary)) grid->MoveSelected((600 - grid->CurStart()) / grid->TimeInterval(), 6);
    for (const auto& [itemName, formName] : dialogs) {
        auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent(itemName));
        if (!item) {
            ADD_FAILURE() << "no menu item " << itemName;
            continue;
        }
        cases.push_back({std::string(StripHotkey(item->Caption())) + " with the credit shown", [item, formName] {
                             Lif->wBool("AutoCredit", formName, true);
                             for (TMenuItem* menu = item->Parent(); menu; menu = menu->Parent())
                                 if (menu->OnClick) menu->OnClick(menu);
                             if (item->Enabled()) item->Click();
                         }});
    }
    return cases;
}

// The floating windows that stand beside the main window and keep to the screen's edges: the filter
// list, the instructor's card, the lesson's contact card, the status window of a long operation and the
// one of errors, the year calendar and the local mail.
std::vector<TWindowCase> FloatingCases() {
    const auto menu = [](const char* name) {
        return [name] {
            auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent(name));
            if (!item) {
                ADD_FAILURE() << "no menu item " << name;
                return;
            }
            for (TMenuItem* parent = item->Parent(); parent; parent = parent->Parent())
                if (parent->OnClick) parent->OnClick(parent);
            if (item->Enabled()) item->Click();
        };
    };
    return {
        {"Show Filter List", menu("ShowFilterList1")},
        {"Instructor Avatar",
         [menu] {
             menu("AvatarOvu1")();
             // The card stands on the status bar: its frame's foot on the bar's top, once the window
             // manager has framed and sized the windows.
             TCustomForm* card = nullptr;
             for (int i = 0; i < Screen->FormCount(); ++i)
                 if (std::string(Screen->Forms(i)->ClassName()) == "TFAvatarOvu" && Screen->Forms(i)->Visible())
                     card = Screen->Forms(i);
             auto* bar = dynamic_cast<TControl*>(FMain->FindComponent("SBar"));
             if (!card || !bar) {
                 LayoutWalker()->Fault("no instructor card or status bar");
                 return;
             }
             SettleOnRealDisplay(card, "");
             const int foot = card->Top() + card->Height() + WindowFrameSize(card).cy;
             const int barTop = bar->ClientToScreen(TPoint{0, 0}).Y;
             if (std::abs(foot - barTop) > 8)
                 LayoutWalker()->Fault("the instructor card's foot at " + std::to_string(foot) +
                                       " is not on the status bar at " + std::to_string(barTop));
         }},
        // A lesson in the lowest rows the laptop's screen shows, its card beside its cell.
        {"contact card of the selected lesson",
         [] {
             auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
             if (!grid) return;
             TBooking b;
             b.OvuID = TbOvu->OvuID->AsInteger();
             b.PupSID = TbPup->CurrentPupSID();
             b.LsnDate = Day(14);
             b.LsnTime = 900;
             b.Dura = 30;
             TbLsn->BookLesson(b);
             grid->LoadWeekData();
             grid->MoveSelected(grid->TimeToRow(900), grid->DateToCol(Day(14)));
             ProcessPendingEvents();
             PeopleNeighbour().ShowCard(1, 0);
         }},
        // Each ended, so that the walk may close it.
        {"Errors",
         [] {
             WnStat_Error("[Error: NET-040] The update could not be sent");
             WnStat_End();
         }},
        {"Sending Updates",
         [] {
             WnStat_Start("Sending Updates");
             for (int i = 1; i <= 3; ++i) WnStat_Add("Sending diary update " + IntToStr(i));
             WnStat_End();
         }},
        {"Show Year Calendar", menu("ShowYearCalendar1")},
        {"Local Mail", menu("LocalNetwork1")},
    };
}

// Runs the floating windows' walk with the variables the program run takes set to the values given,
// and puts them back afterwards. The program run takes its platform from TARVELIX_TEST_QPA.
void ExpectFloatingWindowsFitWith(const std::vector<std::pair<const char*, std::string>>& variables) {
    std::vector<std::pair<const char*, std::optional<std::string>>> kept;
    for (const auto& [name, value] : variables) {
        const char* was = getenv(name);
        kept.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ExpectWindowsFit("LayoutProgram.FloatingWindows");
    for (const auto& [name, was] : kept)
        if (was)
            setenv(name, was->c_str(), 1);
        else
            unsetenv(name);
}

// The floating windows checked on an offscreen desktop of the size: its description for the platform
// is written beside the test's files and handed to the program run.
void ExpectFloatingWindowsFit(int width, int height) {
    test_support::TTempFolder folder{"tarvelix-layout-screen"};
    const std::string config = folder.Path() + "screen.json";
    std::ofstream(config) << "{\"screens\": [{\"name\": \"Desktop\", \"x\": 0, \"y\": 0, \"width\": " << width
                          << ", \"height\": " << height
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    ExpectFloatingWindowsFitWith({{"TARVELIX_TEST_QPA", "offscreen:configfile=" + config}});
}

// The floating windows checked on a real desktop of the size: an X server with the window manager, whose
// frames and work area the program meets as a user's desktop gives them; each window's place is checked
// once the window manager has framed it, and a picture of the screen with it saved.
void ExpectFloatingWindowsFitOnADesktop(int width, int height) {
    const std::string gallery = "gallery/desktop-" + std::to_string(width) + "x" + std::to_string(height);
    desktop_test::TDesktop desk(gallery, 0, width, height);
    ExpectFloatingWindowsFitWith({{"TARVELIX_TEST_QPA", "xcb"}, {"DISPLAY", desk.Display()}});
}

// The notice of a server not connected lies over the diary list, which stays empty until it connects.
const std::vector<TAllowance> kAllowed = {
    {"TFOpenServer", "Panel1", "DBs", "the notice stands over the empty list while no server is connected"},
};

} // namespace

TEST(LayoutProgram, FileAndViewMenus) {
    RunLayoutProgram("file", kAllowed, PrepareDiary, MenusOf({"File", "View", "Navigate", "Bookmarks"}, true));
}
TEST(LayoutProgram, PeopleAndBookingMenus) {
    RunLayoutProgram("people", kAllowed, PrepareDiary, MenusOf({"Search", "Filter", "Profiles", "Bookings"}));
}
TEST(LayoutProgram, MoneyAndToolsMenus) {
    RunLayoutProgram("money", kAllowed, PrepareDiary, [] {
        std::vector<TWindowCase> cases = MenusOf({"Payments", "Tools", "Settings"})();
        for (TWindowCase& c : CreditShownCases()) cases.push_back(std::move(c));
        return cases;
    });
}
TEST(LayoutProgram, NetworkMailAndHelpMenus) {
    RunLayoutProgram("network", kAllowed, PrepareDiary, MenusOf({"Network", "Server", "Mail", "Help"}));
}

TEST(LayoutProgram, FloatingWindows) {
    RunLayoutProgram("floating", kAllowed, PrepareDiary, FloatingCases);
}

TEST(Layout, TheFloatingWindowsStayOnAWideScreen) {
    ExpectFloatingWindowsFit(1920, 1080);
}
TEST(Layout, TheFloatingWindowsStayOnALaptopScreen) {
    ExpectFloatingWindowsFit(1366, 768);
}
TEST(Layout, TheFloatingWindowsStayOnAnOfficeScreen) {
    ExpectFloatingWindowsFit(1600, 900);
}

TEST(Layout, TheFloatingWindowsStayOnAWideDesktop) {
    ExpectFloatingWindowsFitOnADesktop(1920, 1080);
}
TEST(Layout, TheFloatingWindowsStayOnALaptopDesktop) {
    ExpectFloatingWindowsFitOnADesktop(1366, 768);
}
TEST(Layout, TheFloatingWindowsStayOnAnOfficeDesktop) {
    ExpectFloatingWindowsFitOnADesktop(1600, 900);
}

TEST(Layout, TheMainWindowAndTheFileAndViewMenusWindowsFit) {
    ExpectWindowsFit("LayoutProgram.FileAndViewMenus");
}
TEST(Layout, TheSearchFilterProfilesAndBookingsMenusWindowsFit) {
    ExpectWindowsFit("LayoutProgram.PeopleAndBookingMenus");
}
TEST(Layout, ThePaymentsToolsAndSettingsMenusWindowsFit) {
    ExpectWindowsFit("LayoutProgram.MoneyAndToolsMenus");
}
TEST(Layout, TheNetworkServerMailAndHelpMenusWindowsFit) {
    ExpectWindowsFit("LayoutProgram.NetworkMailAndHelpMenus");
}

} // namespace layout
