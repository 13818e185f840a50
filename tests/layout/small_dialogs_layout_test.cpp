// The layout check on the small dialogs that no menu opens by itself (they come up in the middle of
// another road: a connection that cannot be found, a locked audit file, a password to give): each is
// opened through the function the program calls and checked as it shows.

#include "../shell/shell_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "layout_check.h"
#include "foundation/fn_mailfiles.h"
#include "shell/dlg_diskinfo.h"
#include "shell/dlg_input.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_options.h"
#include "shell/dlg_pattern.h"
#include "shell/dlg_period.h"
#include "platform/rtl/dateutils.h"

namespace layout {
namespace {

std::string FaultsOfShown(TCustomForm* form) {
    std::vector<TDrawnLine> lines;
    ProcessPendingEvents();
    InvalidateAll(form);
    RecordDrawnText(&lines);
    GrabControl(form);
    RecordDrawnText(nullptr);
    std::string all;
    for (const std::string& f : TLayoutCheck(form, lines, {}).Run())
        all += f + "\n";
    // An edit box shows its whole value, not just its end.
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(form->Components(i)))
            for (const AnsiString& f : EditTextFaults(control))
                all += std::string(control->Name()) + ": " + f + "\n";
    return all;
}

class SmallDialogsLayout : public ShellTest {};

TEST_F(SmallDialogsLayout, EveryTextAndControlShowsWhole) {
    AnsiString text = "x";
    int number = 1;
    TStringList lines;
    lines.Add("a");
    bool sorted = false;
    TPeriod period;
    TPeriod dates{EncodeDate(2027, 1, 1), EncodeDate(2027, 9, 29)};
    AnsiString folder = home.Path();
    TConnectionIOMA account;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"no connection", [&] { AskNoConnection(); }},
        {"locked audit file", [&] { ShowLockedAudiFile("C:\\Diary\\Audit.dat", "Lock time-out", "Audit.dat"); }},
        {"password", [&] { InputPassword(text); }},
        {"reset password", [&] { ResetPassword(text, text, "school@example.com", "ann@example.com"); }},
        {"brush pattern", [&] { EditBrushPattern(nullptr, text); }},
        {"disk info", [&] { DiskInfo('C'); }},
        {"connection", [&] { EditConnection(account, false, 1, [](TConnectionIOMA&) { return true; }); }},
        {"new diary", [&] { OpenNewDbFold(folder, "Mine"); }},
        {"list editor", [&] { EditStrings(lines, 20, sorted); }},
        {"number input", [&] { InputNumber(number, "Count", "", true, 10, 0); }},
        {"period", [&] { SelectPeriod(period, "", "", "All records"); }},
        // The longest dates the boxes show: a Friday and a Wednesday with two-digit days.
        {"period of dates", [&] { SelectPeriod(dates, "", "", "All records"); }},
    };
    for (const auto& [what, open] : cases) {
        std::string faults = "not shown";
        AnswerNextModal([&](TCustomForm* f) {
            faults = FaultsOfShown(f);
            f->SetModalResult(mrCancel);
        });
        open();
        EXPECT_EQ(faults, "") << what;
    }
}

} // namespace
} // namespace layout
