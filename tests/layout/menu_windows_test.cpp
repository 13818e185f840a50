// Every window the main menu opens, checked as it shows, and the main window itself: the menus are
// walked in four program runs.

#include "layout_program.h"

#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "face/fcmenu.h"
#include "shell/main_form.h"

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
    RunLayoutProgram("money", kAllowed, PrepareDiary, MenusOf({"Payments", "Tools", "Settings"}));
}
TEST(LayoutProgram, NetworkMailAndHelpMenus) {
    RunLayoutProgram("network", kAllowed, PrepareDiary, MenusOf({"Network", "Server", "Mail", "Help"}));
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
