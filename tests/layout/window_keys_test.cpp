// The keys of every window the main menu opens, and of the main window, pressed as a user presses them:
// the test program starts itself again as the program on a fresh home, opens one window after another
// and in each
//   - presses the shortcut of every menu item of the window (its main menu and its popup menus) and the
//     Alt key of every button and link with an underlined letter, and checks that the item or button ran
//     (its command is counted instead of run while the key is pressed, so that no further window opens);
//   - presses Alt with the underlined letter of every caption and checks that the focus went to the box
//     the caption names, on every page of the window's paged containers;
//   - presses Shift+F1 and then clicks a themed label, and checks that the press opened the label's help
//     and did not click it.
// The report says which windows were walked, with what, and what went wrong; the test reads it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "platform/vcl/caption_partner.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/fcmenu.h"
#include "foundation/fn_system.h"
#include "foundation/ini.h"
#include "layout_check.h"
#include "walk_diary.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/basewincpp.h"
#include "shell/dlg_base.h"
#include "shell/main_form.h"
#include "support/temp_folder.h"

namespace window_keys {
namespace {

TRoad& KeysRoad() {
    static TRoad road;
    return road;
}

bool ShowsNow(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

bool EnabledNow(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Enabled()) return false;
    return true;
}

std::string KeyName(TShortCut sc) {
    return std::string(ShortCutToText(sc));
}

// The control that has the focus now is the box or one of its parts.
bool FocusIn(const TWinControl* box) {
    for (const TControl* c = Screen->ActiveControl(); c; c = c->Parent())
        if (c == box) return true;
    return false;
}

// A command counted instead of run while its key is pressed.
class TCounted {
public:
    explicit TCounted(TMenuItem* item) : fItem(item), fClick(item->OnClick) {
        item->OnClick = [this](TObject*) { ++Runs; };
        if (TBasicAction* action = item->Action()) {
            fAction = action;
            fExecute = action->OnExecute;
            action->OnExecute = [this](TObject*) { ++Runs; };
        }
    }
    explicit TCounted(TControl* control) : fControl(control), fClick(control->OnClick) {
        control->OnClick = [this](TObject*) { ++Runs; };
        if (auto* b = dynamic_cast<TButton*>(control)) {
            fButton = b;
            fResult = b->ModalResult();
            b->SetModalResult(mrNone);
        }
    }
    ~TCounted() {
        if (fItem) fItem->OnClick = fClick;
        if (fControl) fControl->OnClick = fClick;
        if (fAction) fAction->OnExecute = fExecute;
        if (fButton) fButton->SetModalResult(fResult);
    }
    int Runs = 0;

private:
    TMenuItem* fItem = nullptr;
    TControl* fControl = nullptr;
    TNotifyEvent fClick;
    TBasicAction* fAction = nullptr;
    TNotifyEvent fExecute;
    TButton* fButton = nullptr;
    TModalResult fResult = mrNone;
};

struct TKeyCase {
    std::string Name;
    std::function<void()> Open;
};

class TKeyWalker {
public:
    explicit TKeyWalker(TRoad& road) : fRoad(road) {}

    void Start() {
        AnswerEveryModal([this](TCustomForm* form) {
            if (fPressing) {
                // A key that was to run a counted command opened a window instead.
                Fault(form, "a key opened the window \"" + std::string(form->Caption()) + "\"");
                form->SetModalResult(mrCancel);
                return;
            }
            Check(form);
            form->SetModalResult(mrCancel);
        });
        ShellOpenHook = [this](const AnsiString&, const AnsiString& target) {
            fOpened.push_back(std::string(target));
            return 0;
        };
    }
    void Stop() {
        AnswerEveryModal(nullptr);
        ShellOpenHook = nullptr;
    }

    void Walk(const TKeyCase& c) {
        fCase = c.Name;
        std::set<TCustomForm*> before = ShowingForms();
        try {
            c.Open();
        } catch (const std::exception& e) {
            fRoad.Note("error " + fCase + ": " + e.what());
        }
        ProcessPendingEvents();
        for (TCustomForm* form : ShowingForms())
            if (!before.count(form)) {
                Check(form);
                form->Close();
                ProcessPendingEvents();
            }
    }

    // Walks the keys of a window that shows now; a window met before (class and caption) is not walked
    // again.
    void Check(TCustomForm* form) {
        const std::string state = std::string(form->ClassName()) + "|" + std::string(form->Caption());
        if (!fChecked.insert(state).second) return;
        fCounts = {};
        ProcessPendingEvents();
        Shortcuts(form);
        Accelerators(form);
        EveryPage(form, [&] { Captions(form); });
        NumberNames(form);
        HelpMode(form);
        fRoad.Note("window " + fCase + ": " + std::string(form->ClassName()) + " '" + std::string(form->Caption()) +
                   "': shortcuts " + std::to_string(fCounts.Shortcuts) + ", buttons " +
                   std::to_string(fCounts.Buttons) + ", captions " + std::to_string(fCounts.Captions) +
                   ", number boxes " + std::to_string(fCounts.Numbers) + ", help mode " + fCounts.Help);
    }

private:
    struct TCounts {
        int Shortcuts = 0;
        int Buttons = 0;
        int Captions = 0;
        int Numbers = 0;
        std::string Help = "not offered";
    };

    static std::set<TCustomForm*> ShowingForms() {
        std::set<TCustomForm*> forms;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Visible() && Screen->Forms(i) != Application->MainForm())
                forms.insert(Screen->Forms(i));
        return forms;
    }

    void Fault(TCustomForm* form, const std::string& what) {
        fRoad.Note("fault " + fCase + ": " + std::string(form->ClassName()) + ": " + what);
    }

    // Presses the key at the window's focused control, with no window opened by it left behind.
    void Press(TCustomForm* form, Word key, TShiftState shift) {
        const std::set<TCustomForm*> before = ShowingForms();
        fPressing = true;
        SimulateKey(form, key, shift);
        fPressing = false;
        for (TCustomForm* other : ShowingForms())
            if (!before.count(other) && other != form) {
                Fault(form, "a key opened the window \"" + std::string(other->Caption()) + "\"");
                other->Close();
                ProcessPendingEvents();
            }
    }

    static void MenuItems(TMenuItem* item, std::vector<TMenuItem*>& into) {
        for (int i = 0; i < item->Count(); ++i) {
            TMenuItem* sub = item->Items(i);
            if (!sub->Visible()) continue;
            if (sub->ShortCut() != 0) into.push_back(sub);
            MenuItems(sub, into);
        }
    }

    // The item that a key of the window runs: the main menu's first, then the popup menus' in turn.
    static TMenuItem* Holder(TCustomForm* form, TShortCut sc) {
        if (form->Menu())
            if (TMenuItem* it = form->Menu()->FindItem(sc)) return it;
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* pm = dynamic_cast<TPopupMenu*>(form->Components(i)))
                if (TMenuItem* it = pm->FindItem(sc)) return it;
        return nullptr;
    }

    // Closing the diary, logging off and leaving would end the walk.
    static bool Ends(const TMenuItem* item) {
        const std::string name = item->Name();
        return name == "Db_Close1" || name == "Db_LogOff1" || name == "Exit1";
    }

    void Shortcuts(TCustomForm* form) {
        std::vector<TMenuItem*> items;
        if (form->Menu()) MenuItems(form->Menu()->Items(), items);
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* pm = dynamic_cast<TPopupMenu*>(form->Components(i))) MenuItems(pm->Items(), items);
        for (TMenuItem* item : items) {
            if (Ends(item)) continue;
            // The main window offers every key to its diary grid first: the Navigate items are the grid's
            // own keys, which the grid takes and acts on as the items would.
            if (form == FMain && GetTopLevelMenu(item) &&
                std::string(StripHotkey(GetTopLevelMenu(item)->Caption())) == "Navigate")
                continue;
            const TShortCut sc = item->ShortCut();
            // The menus on the way enable their items as they open, as for a user who opened them.
            std::vector<TMenuItem*> chain;
            for (TMenuItem* p = item->Parent(); p && p->Parent(); p = p->Parent()) chain.insert(chain.begin(), p);
            for (TMenuItem* p : chain)
                if (p->OnClick) p->OnClick(p);
            if (!item->Enabled() || item->ShortCut() != sc || Holder(form, sc) != item) continue;
            TShiftState shift = 0;
            if (sc & scShift) shift |= ssShift;
            if (sc & scCtrl) shift |= ssCtrl;
            if (sc & scAlt) shift |= ssAlt;
            int runs = 0;
            {
                TCounted counted(item);
                Press(form, Word(sc & 0xFF), shift);
                runs = counted.Runs;
            }
            ++fCounts.Shortcuts;
            if (runs != 1)
                Fault(form, "the shortcut " + KeyName(sc) + " of \"" + std::string(StripHotkey(item->Caption())) +
                                "\" ran it " + std::to_string(runs) + " times");
        }
    }

    static char Letter(const TControl* c) {
        return char(std::toupper(static_cast<unsigned char>(GetHotkey(c->Caption()))));
    }

    // Whether the control takes its letter when it is offered, as its own handling decides.
    static bool Takes(TControl* c) {
        if (auto* label = dynamic_cast<TfcLabel*>(c)) {
            if (!label->aCaption()->ShowAccelChar()) return false;
            TWinControl* box = label->FocusControl() ? label->FocusControl() : CaptionPartner(label);
            return box && box->CanFocus();
        }
        if (auto* label = dynamic_cast<TLabel*>(c)) {
            if (!label->ShowAccelChar()) return false;
            TWinControl* box = label->FocusControl() ? label->FocusControl() : CaptionPartner(label);
            return box && box->CanFocus();
        }
        if (auto* b = dynamic_cast<TButton*>(c)) return b->CanFocus();
        if (auto* b = dynamic_cast<TButtonControl*>(c)) return b->CanFocus();
        if (dynamic_cast<TfcLink*>(c)) {
            auto* parent = c->Parent();
            return parent && parent->CanFocus();
        }
        return false;
    }
    static TControl* FirstTaker(TWinControl* parent, char letter) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (!c->Visible() || !c->Enabled()) continue;
            if (!dynamic_cast<TCustomForm*>(c) && Letter(c) == letter && Takes(c)) return c;
            if (auto* wc = dynamic_cast<TWinControl*>(c))
                if (TControl* inner = FirstTaker(wc, letter)) return inner;
        }
        return nullptr;
    }
    // The control that Alt with the letter reaches: the first of the window's controls, in their order,
    // that takes it.
    static TControl* HolderOf(TCustomForm* form, char letter) {
        return FirstTaker(form, letter);
    }
    static void Underlined(TWinControl* parent, std::vector<TControl*>& into) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (!c->Visible() || !c->Enabled()) continue;
            if (Letter(c) != 0 && !dynamic_cast<TCustomForm*>(c)) into.push_back(c);
            if (auto* wc = dynamic_cast<TWinControl*>(c)) Underlined(wc, into);
        }
    }

    // A box of the window, other than the one given, to leave the focus in before a key is pressed.
    static TWinControl* OtherBox(TWinControl* parent, const TWinControl* notThis) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* wc = dynamic_cast<TWinControl*>(parent->Controls(i));
            if (!wc || !wc->Visible() || !wc->Enabled()) continue;
            if (wc != notThis && wc->TabStop() && wc->CanFocus() && !dynamic_cast<TButton*>(wc) &&
                !dynamic_cast<TButtonControl*>(wc) && !Inside(wc, notThis) && !Inside(notThis, wc))
                return wc;
            if (TWinControl* inner = OtherBox(wc, notThis)) return inner;
        }
        return nullptr;
    }
    static bool Inside(const TControl* outer, const TControl* c) {
        for (; c; c = c->Parent())
            if (c == outer) return true;
        return false;
    }

    // Alt with the underlined letter of every button and link that the letter reaches clicks it.
    void Accelerators(TCustomForm* form) {
        std::vector<TControl*> all;
        Underlined(form, all);
        for (TControl* c : all) {
            const bool button = dynamic_cast<TButton*>(c) != nullptr;
            const bool link = dynamic_cast<TfcLink*>(c) != nullptr;
            if (!(button || link) || !ShowsNow(c) || !EnabledNow(c)) continue;
            const char letter = Letter(c);
            if (HolderOf(form, letter) != c) continue;
            int runs = 0;
            {
                TCounted counted(c);
                Press(form, Word(letter), ssAlt);
                runs = counted.Runs;
            }
            ++fCounts.Buttons;
            if (runs != 1)
                Fault(form, "Alt+" + std::string(1, letter) + " of \"" + std::string(StripHotkey(c->Caption())) +
                                "\" (" + layout::ControlPath(c, form) + ") clicked it " + std::to_string(runs) +
                                " times");
        }
    }

    // A number box names its value in refusals by its caption, never "Number" nor its component name
    // (the input dialog for one number is named "Number" on purpose).
    void NumberNames(TCustomForm* form) {
        if (std::string(form->ClassName()) == "TFInput") return;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* box = dynamic_cast<JDbEditScroll*>(form->Components(i));
            if (!box || (box->KnopkaKind() != knopRolNumber && box->KnopkaKind() != knopRolYear)) continue;
            ++fCounts.Numbers;
            const AnsiString label = box->ValueRule().Label;
            if (label == "Number" || label == box->Name())
                Fault(form, "the number box " + layout::ControlPath(box, form) + " names its value \"" +
                                std::string(label) + "\" in refusals");
        }
    }

    // Alt with the underlined letter of every caption, pressed in another box of its page, focuses the
    // box it names.
    void Captions(TCustomForm* form) {
        std::vector<TControl*> all;
        Underlined(form, all);
        for (TControl* c : all) {
            TWinControl* box = nullptr;
            if (auto* label = dynamic_cast<TfcLabel*>(c)) {
                if (!label->aCaption()->ShowAccelChar()) continue;
                box = label->FocusControl() ? label->FocusControl() : CaptionPartner(label);
            } else if (auto* label = dynamic_cast<TLabel*>(c)) {
                if (!label->ShowAccelChar()) continue;
                box = label->FocusControl() ? label->FocusControl() : CaptionPartner(label);
            } else {
                continue;
            }
            if (!ShowsNow(c)) continue;
            const std::string caption = StripHotkey(c->Caption());
            const std::string key = "Alt+" + std::string(1, Letter(c));
            if (!box) {
                Fault(form, "the caption \"" + caption + "\" (" + layout::ControlPath(c, form) + ") names no box for " +
                                key);
                continue;
            }
            if (!box->CanFocus()) continue;
            TWinControl* other = OtherBox(c->Parent(), box);
            if (!other) other = OtherBox(form, box);
            if (other) other->SetFocus();
            ProcessPendingEvents();
            if (TControl* holder = HolderOf(form, Letter(c)); holder != c) {
                fRoad.Note("shared " + fCase + ": " + std::string(form->ClassName()) + ": " + key + " of \"" + caption +
                           "\" goes to " + (holder ? layout::ControlPath(holder, form) : std::string("nothing")));
                continue;
            }
            Press(form, Word(Letter(c)), ssAlt);
            ++fCounts.Captions;
            if (!FocusIn(box))
                Fault(form, key + " of the caption \"" + caption + "\" left the focus in " +
                                (Screen->ActiveControl() ? layout::ControlPath(Screen->ActiveControl(), form)
                                                         : std::string("nothing")) +
                                ", not in " + layout::ControlPath(box, form));
        }
    }

    // The check on every page of the window's paged containers, then back to the page each had.
    static void EveryPage(TCustomForm* form, const std::function<void()>& check) {
        check();
        std::vector<TPageControl*> tabbed;
        std::vector<TLeafs*> paged;
        std::function<void(TWinControl*)> find = [&](TWinControl* parent) {
            for (int i = 0; i < parent->ControlCount(); ++i) {
                TControl* c = parent->Controls(i);
                if (!c->Visible()) continue;
                if (auto* tabs = dynamic_cast<TPageControl*>(c); tabs && tabs->PageCount() > 1) tabbed.push_back(tabs);
                if (auto* leafs = dynamic_cast<TLeafs*>(c); leafs && leafs->PageNames()->Count() > 1)
                    paged.push_back(leafs);
                if (auto* wc = dynamic_cast<TWinControl*>(c)) find(wc);
            }
        };
        find(form);
        for (TPageControl* tabs : tabbed) {
            const int was = tabs->ActivePageIndex();
            for (int page = 0; page < tabs->PageCount(); ++page) {
                if (page == was) continue;
                tabs->SetActivePageIndex(page);
                ProcessPendingEvents();
                check();
            }
            tabs->SetActivePageIndex(was);
        }
        for (TLeafs* leafs : paged) {
            const int was = leafs->PageNumber();
            for (int page = 0; page < leafs->PageNames()->Count(); ++page) {
                if (page == was) continue;
                leafs->MovePages(page);
                if (leafs->PageNumber() != page) continue;
                ProcessPendingEvents();
                check();
            }
            leafs->MovePages(was);
        }
        ProcessPendingEvents();
    }

    // The first themed label of the window, else its first themed text of another kind (a link, a title).
    template <class T> static JFaceGrfControl* Themed(TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (!c->Visible() || !c->Enabled() || c->Width() < 4 || c->Height() < 4) continue;
            if (auto* label = dynamic_cast<T*>(c)) return label;
            if (auto* wc = dynamic_cast<TWinControl*>(c))
                if (JFaceGrfControl* inner = Themed<T>(wc)) return inner;
        }
        return nullptr;
    }
    static JFaceGrfControl* ThemedLabel(TWinControl* form) {
        if (JFaceGrfControl* label = Themed<TfcLabel>(form)) return label;
        return Themed<JLabelCaption>(form);
    }

    // Shift+F1, then a press on a themed label: the label's help opens and the press is no click.
    void HelpMode(TCustomForm* form) {
        if (!dynamic_cast<TFBaseWinCpp*>(form) && !dynamic_cast<TFBaseWinPas*>(form)) return;
        JFaceGrfControl* label = ThemedLabel(form);
        if (!label) {
            fCounts.Help = "no label";
            return;
        }
        HTHELP_Mode = 0;
        const size_t opened = fOpened.size();
        int clicks = 0;
        {
            TCounted counted(label);
            Press(form, VK_F1, ssShift);
            const bool on = HTHELP_Mode == 1;
            SimulateClick(label, 2, 2);
            ProcessPendingEvents();
            clicks = counted.Runs;
            fCounts.Help = on ? "taken" : "not taken";
            if (!on) Fault(form, "Shift+F1 did not start help mode");
        }
        if (clicks != 0)
            Fault(form, "the press on \"" + std::string(label->Caption()) + "\" in help mode clicked it");
        if (fOpened.size() != opened + 1)
            Fault(form, "the press on \"" + std::string(label->Caption()) + "\" in help mode opened no help");
        HTHELP_Mode = 0;
    }

    TRoad& fRoad;
    std::string fCase;
    std::set<std::string> fChecked;
    std::vector<std::string> fOpened;
    TCounts fCounts;
    bool fPressing = false;
};

using walk_diary::Day;
using walk_diary::PrepareDiary;

void AddCases(TMenuItem* item, std::vector<TKeyCase>& cases, const std::string& path,
              std::vector<TMenuItem*> chain) {
    chain.push_back(item);
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        const std::string name = sub->Name();
        if (sub->IsLine() || !sub->Visible() || name == "Db_Close1" || name == "Db_LogOff1" || name == "Exit1")
            continue;
        const std::string title = path + " > " + std::string(StripHotkey(sub->Caption()));
        if (sub->Count() > 0) {
            AddCases(sub, cases, title, chain);
            continue;
        }
        cases.push_back({title, [chain, sub] {
                             for (TMenuItem* menu : chain)
                                 if (menu->OnClick) menu->OnClick(menu);
                             if (sub->Enabled()) sub->Click();
                         }});
    }
}

// The program's side: the windows of the named top-level menus, and the main window first when asked.
void RunKeysProgram(std::vector<std::string> tops, bool mainWindow) {
    TRoad& road = KeysRoad();
    static TKeyWalker walker(road);
    RunRoadProgram(
        road,
        [] {
            const TDateTime now = EncodeDateTime(2025, 3, 14, 9, 0, 0, 0);
            SetClock([now] { return now; });
            InstallProgramModules();
            // The first start's new diary is named, and its questions answered with their first button.
            AnswerEveryModal([](TCustomForm* form) {
                if (auto* dialog = dynamic_cast<TFOpenDbNew*>(form)) {
                    dialog->eLocator->SetText("My Diary");
                    if (dialog->CheckName()) dialog->SetModalResult(mrOk);
                    return;
                }
                form->SetModalResult(dynamic_cast<TFMsg*>(form) ? mrOk : mrCancel);
            });
        },
        [tops, mainWindow] {
            KeysRoad().Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            PrepareDiary();
            walker.Start();
            if (mainWindow) {
                if (auto* grid = dynamic_cast<TWinControl*>(FMain->Diary); grid && grid->CanFocus()) grid->SetFocus();
                ProcessPendingEvents();
                walker.Check(FMain);
            }
            std::vector<TKeyCase> cases;
            TMenuItem* root = FMain->MainMenu1->Items();
            for (int i = 0; i < root->Count(); ++i) {
                TMenuItem* top = root->Items(i);
                const std::string name = StripHotkey(top->Caption());
                if (std::find(tops.begin(), tops.end(), name) != tops.end()) AddCases(top, cases, name, {root});
            }
            for (const TKeyCase& c : cases)
                walker.Walk(c);
            walker.Stop();
        });
}

// The test's side: runs the program test on a fresh home and fails for every fault it noted and every
// error; the windows it walked are listed in the test's output.
void ExpectKeysWork(const char* programTest) {
    test_support::TTempFolder folder{"tarvelix-keys"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ended, status] = LaunchRoadProgram(programTest, home);
    const std::vector<std::string> lines = ReadLines(home + "road.txt");
    int windows = 0;
    bool open = false;
    for (const std::string& line : lines) {
        if (line.rfind("window ", 0) == 0) {
            ++windows;
            std::cout << line << "\n";
        }
        if (line == "diary open: yes") open = true;
        if (line.rfind("fault ", 0) == 0 || line.rfind("error ", 0) == 0 ||
            line.rfind("modal form still showing", 0) == 0)
            ADD_FAILURE() << line;
    }
    EXPECT_TRUE(open) << "the program made and opened no diary";
    EXPECT_GT(windows, 0);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end by itself";
}

} // namespace

TEST(KeysProgram, FileAndViewMenus) {
    RunKeysProgram({"File", "View", "Navigate", "Bookmarks"}, true);
}
TEST(KeysProgram, PeopleAndBookingMenus) {
    RunKeysProgram({"Search", "Filter", "Profiles", "Bookings"}, false);
}
TEST(KeysProgram, MoneyAndToolsMenus) {
    RunKeysProgram({"Payments", "Tools", "Settings"}, false);
}
TEST(KeysProgram, NetworkMailAndHelpMenus) {
    RunKeysProgram({"Network", "Server", "Mail", "Help"}, false);
}

TEST(WindowKeys, TheMainWindowAndTheFileAndViewMenusWindows) {
    ExpectKeysWork("KeysProgram.FileAndViewMenus");
}
TEST(WindowKeys, TheSearchFilterProfilesAndBookingsMenusWindows) {
    ExpectKeysWork("KeysProgram.PeopleAndBookingMenus");
}
TEST(WindowKeys, ThePaymentsToolsAndSettingsMenusWindows) {
    ExpectKeysWork("KeysProgram.MoneyAndToolsMenus");
}
TEST(WindowKeys, TheNetworkServerMailAndHelpMenusWindows) {
    ExpectKeysWork("KeysProgram.NetworkMailAndHelpMenus");
}

} // namespace window_keys
