#pragma once
// The layout walk through the running program: the test program starts itself again as the program (with
// main()'s own installs) on a fresh home, makes a diary with an instructor, pupils, lessons and an
// invoice, and opens one window after another at the default theme and font. Every window that shows,
// modal or not, and every page of its paged containers, is painted and checked (layout_check.h), its
// picture written to the gallery, and closed. The report says which windows were checked and what was
// wrong with them; the test reads it back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "face/fcctrl_containers.h"
#include "layout_check.h"
#include "screen_check.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "platform/rtl/dateutils.h"
#include "shell/dlg_opendb.h"
#include "support/temp_folder.h"

namespace layout {

// One window of the program and how a user opens it (with the diary open and its data in place).
struct TWindowCase {
    std::string Name;
    std::function<void()> Open;
    // A menu command may show no window (it acts at once, or is disabled); any other case must.
    bool MustShow = true;
};

// Opens windows, checks each that shows and notes what it found in the road's report:
//   "window <case>: <class> '<caption>'"   a window (or a page of it) checked,
//   "fault <case>: <class>: <control>: <measure>"   what is wrong in it,
//   "none <case>"   the case showed no window ("missing <case>" when it had to).
class TWalker {
public:
    TWalker(TRoad& road, std::string group, const std::vector<TAllowance>& allowed)
        : fRoad(road), fGroup(std::move(group)), fAllowed(allowed), fCase("start") {}

    // From now on every modal form is checked and cancelled, and common dialogs, folder choosers, system
    // message boxes and popup menus are cancelled unasked.
    void Start() {
        AnswerEveryModal([this](TCustomForm* form) { OnModal(form); });
    }
    void Stop() { AnswerEveryModal(nullptr); }

    // Opens the case's window: modal forms are checked as they show, forms left showing afterwards are
    // checked and closed.
    void Walk(const TWindowCase& c) {
        fCase = c.Name;
        fShown = 0;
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
        if (fShown == 0) fRoad.Note((c.MustShow ? "missing " : "none ") + fCase);
    }

    // Checks a form that shows now (the main window, a window kept open). A window checked before in the
    // same state (class, caption, text) is not checked again.
    void Check(TCustomForm* form) {
        ++fShown;
        std::string state = std::string(form->ClassName()) + "|" + std::string(form->Caption());
        if (auto* box = dynamic_cast<TFMsg*>(form)) state += "|" + OneLine(box->fcParagraph1->Lines()->Text());
        if (!fChecked.insert(state).second) {
            fRoad.Note("again " + fCase + ": " + std::string(form->ClassName()));
            return;
        }
        Shot(form, "");
        // Every page of the paged containers that show on the window, then back to the page it had.
        std::vector<TLeafs*> paged;
        std::vector<TPageControl*> tabbed;
        Find(form, paged, tabbed);
        for (TLeafs* leafs : paged) {
            const int was = leafs->PageNumber();
            for (int page = 0; page < leafs->PageNames()->Count(); ++page) {
                if (page == was) continue;
                leafs->MovePages(page);
                if (leafs->PageNumber() != page) continue;
                Shot(form, std::string(leafs->Name()) + " page " + std::to_string(page) + " " +
                               std::string(leafs->PageNames()->Strings(page)));
            }
            leafs->MovePages(was);
        }
        for (TPageControl* tabs : tabbed) {
            const int was = tabs->ActivePageIndex();
            for (int page = 0; page < tabs->PageCount(); ++page) {
                if (page == was) continue;
                tabs->SetActivePageIndex(page);
                Shot(form, std::string(tabs->Name()) + " page " + std::to_string(page));
            }
            tabs->SetActivePageIndex(was);
        }
    }

private:
    static std::set<TCustomForm*> ShowingForms() {
        std::set<TCustomForm*> forms;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Visible() && Screen->Forms(i) != Application->MainForm())
                forms.insert(Screen->Forms(i));
        return forms;
    }
    static void Find(TWinControl* parent, std::vector<TLeafs*>& paged, std::vector<TPageControl*>& tabbed) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (!c->Visible()) continue;
            if (auto* leafs = dynamic_cast<TLeafs*>(c); leafs && leafs->PageNames()->Count() > 1)
                paged.push_back(leafs);
            if (auto* tabs = dynamic_cast<TPageControl*>(c); tabs && tabs->PageCount() > 1) tabbed.push_back(tabs);
            if (auto* wc = dynamic_cast<TWinControl*>(c)) Find(wc, paged, tabbed);
        }
    }

    void OnModal(TCustomForm* form) {
        if (OnStartForm && OnStartForm(form)) return;
        Check(form);
        form->SetModalResult(mrCancel);
    }

    // The form painted whole with its drawn texts recorded, its picture in the gallery, its faults noted.
    void Shot(TCustomForm* form, const std::string& page) {
        ProcessPendingEvents();
        std::vector<TDrawnLine> lines;
        InvalidateAll(form);
        RecordDrawnText(&lines);
        auto picture = GrabControl(form);
        RecordDrawnText(nullptr);
        const std::string title = fCase + (page.empty() ? "" : " / " + page);
        std::string text;
        if (auto* box = dynamic_cast<TFMsg*>(form)) text = ": " + OneLine(box->fcParagraph1->Lines()->Text());
        fRoad.Note("window " + title + ": " + std::string(form->ClassName()) + " '" + std::string(form->Caption()) +
                   "'" + text);
        std::string file = "layout-" + fGroup + "-" + std::to_string(++fPictures) + "-" + std::string(form->ClassName());
        picture::SaveGallery(*picture, file);
        for (const std::string& fault : TLayoutCheck(form, lines, fAllowed).Run())
            fRoad.Note("fault " + title + ": " + std::string(form->ClassName()) + ": " + fault);
        SettleOnRealDisplay(form, page.empty() ? "screen-" + file : "");
        if (const std::string off = OffScreen(form); !off.empty())
            fRoad.Note("fault " + title + ": " + std::string(form->ClassName()) + ": " + off);
    }

public:
    // Notes a fault of the case being walked that the case itself found.
    void Fault(const std::string& what) { fRoad.Note("fault " + fCase + ": " + what); }

    // Answers a form of the program's start (the new-diary dialog) instead of checking it; true when it
    // did.
    std::function<bool(TCustomForm*)> OnStartForm;

private:
    TRoad& fRoad;
    std::string fGroup;
    const std::vector<TAllowance>& fAllowed;
    std::string fCase;
    int fShown = 0;
    int fPictures = 0;
    std::set<std::string> fChecked;
};

// A case for every command of the menu below the item that is not skipped (by name): the menus on the
// way are opened first, as a user does, so that they enable their items; a disabled item is a case that
// shows no window.
inline void AddMenuCases(TMenuItem* item, const std::set<std::string>& skip, std::vector<TWindowCase>& cases,
                         const std::string& path = "", std::vector<TMenuItem*> chain = {}) {
    chain.push_back(item);
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        const std::string name = sub->Name();
        if (sub->IsLine() || !sub->Visible() || skip.count(name)) continue;
        const std::string title = path + (path.empty() ? "" : " > ") + std::string(StripHotkey(sub->Caption()));
        if (sub->Count() > 0) {
            AddMenuCases(sub, skip, cases, title, chain);
            continue;
        }
        cases.push_back({title,
                         [chain, sub] {
                             for (TMenuItem* menu : chain)
                                 if (menu->OnClick) menu->OnClick(menu);
                             if (sub->Enabled()) sub->Click();
                         },
                         false});
    }
}

// The program's side of a layout walk: a fresh home, the clock at 09:00 on 14 March 2025, a new diary
// "My Diary" made at the first start; then prepare (the data the windows show) and the walk through the
// cases.
inline TRoad& LayoutRoad() {
    static TRoad road;
    return road;
}
// The walker of the program's walk (one per program run).
inline TWalker*& LayoutWalker() {
    static TWalker* walker = nullptr;
    return walker;
}

inline void RunLayoutProgram(const std::string& group, const std::vector<TAllowance>& allowed,
                             const std::function<void()>& prepare,
                             const std::function<std::vector<TWindowCase>()>& cases) {
    TRoad& road = LayoutRoad();
    static TWalker walker(road, group, allowed);
    LayoutWalker() = &walker;
    RunRoadProgram(
        road,
        [] {
            const TDateTime now = EncodeDateTime(2025, 3, 14, 9, 0, 0, 0);
            SetClock([now] { return now; });
            InstallProgramModules();
            // The first start's windows are checked too; the new diary is named and every question of
            // the start answered with its first button.
            walker.OnStartForm = [](TCustomForm* form) {
                if (auto* dialog = dynamic_cast<TFOpenDbNew*>(form)) {
                    walker.Check(form);
                    dialog->eLocator->SetText("My Diary");
                    if (dialog->CheckName()) dialog->SetModalResult(mrOk);
                    return true;
                }
                if (dynamic_cast<TFMsg*>(form)) {
                    walker.Check(form);
                    form->SetModalResult(mrOk);
                    return true;
                }
                return false;
            };
            walker.Start();
        },
        [&] {
            walker.OnStartForm = nullptr;
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            if (prepare) prepare();
            for (const TWindowCase& c : cases())
                walker.Walk(c);
            walker.Stop();
        });
}

// The test's side: runs the program test on a fresh home and fails for every fault it noted, every case
// that had to show a window and showed none, and every error; the windows it checked are listed in the
// test's output.
inline void ExpectWindowsFit(const char* programTest) {
    test_support::TTempFolder folder{"tarvelix-layout"};
    const std::string home = folder.Path();
    // No Internet time server at start.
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
        if (line.rfind("fault ", 0) == 0 || line.rfind("missing ", 0) == 0 || line.rfind("error ", 0) == 0 ||
            line.rfind("modal form still showing", 0) == 0)
            ADD_FAILURE() << line;
    }
    EXPECT_TRUE(open) << "the program made and opened no diary";
    EXPECT_GT(windows, 0);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end by itself";
}

} // namespace layout
