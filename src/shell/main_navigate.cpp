// The Navigate, Bookmarks and Help menus: the grid's keyboard commands as menu items and tool buttons,
// the ten bookmarks, the forced version check, the learn mode and the plug-in's command.

#include <cstring>

#include "face/fcctrl_labels.h"
#include "face/fcmenu.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/admin_seam.h"
#include "shell/diary_seam.h"
#include "shell/dlg_period.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/net_seam.h"

namespace {

// The buffer the plug-in's "about" entry point receives: the Switchboard host, at most 51 characters,
// and zeros up to its end.
struct TPbmAboutRecord {
    char SwitchboardHost[PBM_BUFFER_SIZE];
};
constexpr std::size_t kPbmHostLength = 51;

} // namespace

void TFMain::MenuNavigationKeysClick(TObject* sender) {
    // The three navigation tool buttons run the items whose keys they stand for.
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) {
        const char* name = nullptr;
        if (sender == FindComponent("ToolGoToday")) name = "Navig_GoToday1";
        if (sender == FindComponent("ToolPrevWk")) name = "Navig_Prev_Week1";
        if (sender == FindComponent("ToolNextWk")) name = "Navig_Next_Week1";
        item = name ? dynamic_cast<TMenuItem*>(FindComponent(name)) : nullptr;
    }
    if (!item || !item->ShortCut()) return;
    const TShortCut sc = item->ShortCut();
    Word key = Word(sc & 0xFF);
    TShiftState shift = 0;
    if (sc & scShift) shift |= ssShift;
    if (sc & scCtrl) shift |= ssCtrl;
    if (sc & scAlt) shift |= ssAlt;
    if (key == VK_F12 && shift == 0) {
        // Set Date drops the calendar once the menu that chose it has closed: dropped while the menu
        // closes, the calendar loses the focus to it and closes at once.
        PostMessage(Handle(), UM_SHOWWINDOW, 5, 0);
        return;
    }
    DiaryNeighbour().DoDiaryKeys(key, shift);
}

void TFMain::TOPMENU_NavigateClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_Navigate, "db", DmNeighbour().IsDiaryOpen());
    ShowYearCalendar1->SetChecked(FindYearCalendar() != nullptr);
}

void TFMain::TOPMENU_BookmarksClick(TObject*) {}

void TFMain::MHelpClick(TObject*) {}

void TFMain::BookmarkBeforeOpenClick(TObject* sender) {
    auto* menu = dynamic_cast<TMenuItem*>(sender);
    if (!menu) return;
    TDmNeighbour& dm = DmNeighbour();
    MainMenu1->EnabMenuItems(menu, "db", dm.IsDiaryOpen());
    for (int i = 0; i < menu->Count() && i < 10; ++i) {
        const TDiaryBookmark mark = dm.Bookmark(i);
        // A bookmark at 00:00 counts as unset.
        const bool set = mark.Time != 0;
        TMenuItem* item = menu->Items(i);
        item->SetChecked(set);
        item->SetHint(set ? FormatDateTime(FetchDateFormat(dfSmall), mark.Date) + " - " + MinutesToHours(mark.Time)
                          : AnsiString());
    }
}

void TFMain::ASetBookmark0Execute(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) DmNeighbour().ToggleBookmark(int(item->Tag()));
}

void TFMain::AGotoBookmark0Execute(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) DmNeighbour().GotoBookmark(int(item->Tag()));
}

void TFMain::LearnMode1Click(TObject*) {
    if (!ToolPan->Visible()) View_ShowToolsBar1Click(this);
    if (!OvuBar->Visible()) View_ShowOvuBar1Click(this);
    if (!PupBar->Visible()) View_ShowPupBar1Click(this);
    ShowLearnWin(this);
}

void TFMain::Checkfornewupgrade1Click(TObject*) {
    if (NetNeighbour().CheckForUpgrade(1) != 6) return;
    // The download of the new version started: close without questions and without saving the layout.
    DmNeighbour().QuitAtOnce = true;
    Close();
}

void TFMain::pbm_menuClick(TObject*) {
    const TAdminNeighbour::TPbmAbout about = AdminNeighbour().PbmAbout();
    if (!about) return;
    TPbmAboutRecord record{};
    const AnsiString& host = Installation.SwitchboardHost;
    const std::size_t n = std::min<std::size_t>(host.size(), kPbmHostLength);
    std::memcpy(record.SwitchboardHost, host.data(), n);
    about(&record);
}
