// The road of a user through the diary preferences: the program started through its entry with main()'s
// installs makes a diary. "&Diary Preferences" opens the dialog on its first page; a row height of 30 and
// the Yen symbol are stored by OK. "&World Currency Symbols" opens it on the currency page, where Cancel
// leaves the symbol as it was.
// The run is a child process that writes what it saw, line by line, and pictures of its windows.

#include <cstdlib>
#include <string>

#include "diary/diarypref.h"
#include "diary_road.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/ini.h"
#include "platform/rtl/format_settings.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

// The next modal window is the preferences dialog: the action runs in it.
void InPreferences(TDiaryRoad& road, std::function<void(TFPref*)> action) {
    AnswerNextModal([&road, action](TCustomForm* form) {
        auto* p = dynamic_cast<TFPref*>(form);
        if (!p) {
            road.Note("unexpected form: " + std::string(form->Name()));
            return form->SetModalResult(mrCancel);
        }
        ProcessPendingEvents();
        road.Note("preferences on page " + std::to_string(p->Folio1->PageNumber()));
        action(p);
    });
}

void Drive(TDiaryRoad& road) {
    TDiary* grid = road.Grid();
    InPreferences(road, [&road](TFPref* p) {
        road.Picture("road-preferences-header", p);
        p->Folio1->SetPageNumber(3);
        ProcessPendingEvents();
        p->eRowHeight->SetFocus();
        SimulateKey(p->eRowHeight, 'A', ssCtrl);
        SimulateText(p->eRowHeight, "30");
        SimulateKey(p->eRowHeight, VK_TAB);
        p->Folio1->SetPageNumber(2);
        p->rCurrency[0]->SetRadioIndex(4);
        ProcessPendingEvents();
        road.Picture("road-preferences-currency", p);
        p->BtnOK->Click();
    });
    road.Click("Set_Preference1");
    if (PendingModalAnswers() != 0) road.Note("unanswered preferences");
    ClearTestAnswers();
    road.Note("row height " + std::to_string(grid->RowHeight()) + ", stored " +
              std::to_string(Lif->rInt("Diary", "RowHeight", 0)));
    road.Note("currency " + std::string(FormatSettings().CurrencyString == "\xA5" ? "yen" : "other") + ", stored " +
              std::to_string(Nif->rInt("user", "CurrSym", -1)));

    InPreferences(road, [](TFPref* p) {
        p->rCurrency[0]->SetRadioIndex(1);
        p->CancelBtn->Click();
    });
    road.Click("CurrencySymbols1");
    if (PendingModalAnswers() != 0) road.Note("unanswered currency");
    ClearTestAnswers();
    road.Note("after cancel: currency " +
              std::string(FormatSettings().CurrencyString == "\xA5" ? "yen" : "other"));
}

} // namespace

TEST(PreferencesRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { Drive(road); });
}

TEST(PreferencesRoad, TheMenuOpensThePreferencesWhoseOkStoresAndCancelKeeps) {
    test_support::TTempFolder folder{"tarvelix-preferences-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("PreferencesRoadProgram.Runs", home);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    for (const char* line : {"diary open: yes", "preferences on page 0", "row height 30, stored 30",
                             "currency yen, stored 4", "preferences on page 2", "after cancel: currency yen"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

} // namespace diary_test
