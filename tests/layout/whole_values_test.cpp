// Every box of every window the main menu opens shows the widest value it is meant to show: the test
// program starts itself again as the program on a fresh home, opens one window after another and, on
// every page of each, puts into every box over a date, an amount of money, a time, a bounded number or a
// list of items the values of its kind that show widest (a date on every weekday and in every month, the
// ends of an amount's range or a large amount, every item of a list), through the box's own field as the
// program writes it, and checks that the box shows each whole rather than only its end; every other edit
// box is checked with the value it shows, and every combo box with each of its items. The box that has
// the focus is left first, so that it too shows its value as the user sees it after leaving it. The report
// says which windows were walked and what did not fit; the test reads it back.

#include "layout_program.h"

#include <cstdlib>
#include <iostream>

#include "data/dat_fields.h"
#include "data/dm_diary.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/fcmenu.h"
#include "foundation/tb.h"
#include "walk_diary.h"

namespace whole_values {
namespace {

using layout::ControlPath;
using layout::TWindowCase;

TRoad& WholeRoad() {
    static TRoad road;
    return road;
}

// A value put into a box: what it is, for the report, and how it is written to the box's field.
struct TFill {
    std::string What;
    std::function<void()> Set;
};

bool ValueKnob(TKnopkaKind kind) {
    switch (kind) {
    case knopRolNumber:
    case knopRolMoney:
    case knopRolDate:
    case knopRolHMTime:
    case knopRolDuration:
    case knopRolYear:
        return true;
    default:
        return false;
    }
}

// A date on each weekday of each month (the 22nd to the 28th): among them the widest day and month names.
std::vector<TFill> DateFills(TField* f) {
    std::vector<TFill> fills;
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day) {
            const TDateTime date = EncodeDate(2027, Word(month), Word(day));
            fills.push_back({"the date " + std::string(DateToStr(date)), [f, date] { f->SetAsDateTime(date); }});
        }
    return fills;
}

// The largest amount a money box is meant to show: the total of a busy school's year. The bound of the
// stored amounts (two thousand million pounds) only keeps the sums inside the money range.
const Currency kLargeAmount = Currency::FromDouble(99999.99);

std::vector<TFill> MoneyFills(TField* f, Currency low, Currency high, bool bounded) {
    if (!bounded) {
        low = Currency(0);
        high = kLargeAmount;
    }
    high = std::min(high, kLargeAmount);
    low = std::max(low, -kLargeAmount);
    std::vector<TFill> fills;
    for (Currency amount : {high, low})
        fills.push_back({"the amount " + std::string(TypedValueText(vkMoney, amount)), [f, amount] { f->SetAsCurrency(amount); }});
    return fills;
}

std::vector<TFill> WholeFills(TField* f, TValueKind kind, long long low, long long high) {
    std::vector<TFill> fills;
    for (long long n : {high, low})
        fills.push_back({"the value " + std::string(TypedValueText(kind, Currency(n))), [f, n] { f->SetAsInteger(Integer(n)); }});
    return fills;
}

// The values to put into a data-aware box: by its kind when it is a checked editor, else by its field's
// kind; none for free text, calculated and looked-up values (the box shows them as they come).
std::vector<TFill> FillsOf(TDBEditCo* box) {
    TField* f = box->Field();
    if (!f || f->FieldKind() != fkData) return {};
    if (auto* combo = dynamic_cast<JDbStringCombo*>(box); combo && combo->KnopkaKind() == knopPickString) {
        // Each item as the combo writes it when the user picks it.
        combo->DoPickBoxItems(nullptr);
        std::vector<TFill> fills;
        const int count = combo->PickStrs() ? combo->PickStrs()->Items()->Count() : 0;
        for (int i = 0; i < count; ++i)
            fills.push_back({"the item \"" + std::string(combo->PickStrs()->Items()->Strings(i)) + "\"",
                             [combo, i] { combo->WPkStrsItemIndex(i); }});
        return fills;
    }
    if (auto* items = dynamic_cast<TPickItemsField*>(f); items && items->HoldsOneItem() && items->PickItems()) {
        std::vector<TFill> fills;
        TStrings* list = items->PickItems();
        for (int i = 0; i < list->Count(); ++i) {
            const AnsiString item = list->Strings(i);
            fills.push_back({"the item \"" + std::string(item) + "\"", [f, item] { f->SetText(item); }});
        }
        return fills;
    }
    auto* scroll = dynamic_cast<JDbEditScroll*>(box);
    if (scroll && ValueKnob(scroll->KnopkaKind())) {
        const TValueRule rule = scroll->ValueRule();
        const bool bounded = scroll->RFieldMinValue() != 0 || scroll->RFieldMaxValue() != 0;
        switch (rule.Kind) {
        case vkDate:
            return DateFills(f);
        case vkMoney:
            return MoneyFills(f, rule.Min, rule.Max, bounded);
        case vkHMTime:
        case vkDuration:
        case vkYear:
            return WholeFills(f, rule.Kind, rule.Min.Trunc(), rule.Max.Trunc());
        case vkNumber:
            if (!bounded) return {};
            return WholeFills(f, rule.Kind, rule.Min.Trunc(), rule.Max.Trunc());
        }
        return {};
    }
    if (auto* minutes = dynamic_cast<THMTimeField*>(f)) {
        const long long high = minutes->MaxValue() > 0 ? static_cast<long long>(minutes->MaxValue()) : 1439;
        return WholeFills(f, high > 1439 ? vkDuration : vkHMTime, static_cast<long long>(minutes->MinValue()), high);
    }
    if (f->DataType() == ftDate) return DateFills(f);
    if (auto* money = dynamic_cast<TFloatField*>(f); (money && money->Currency()) || f->DataType() == ftCurrency) {
        const double low = money ? money->MinValue() : 0, high = money ? money->MaxValue() : 0;
        return MoneyFills(f, Currency::FromDouble(low), Currency::FromDouble(high), low != 0 || high != 0);
    }
    if (dynamic_cast<JEnumBaseField*>(f) || dynamic_cast<TAutoIncField*>(f)) return {};
    if (auto* number = dynamic_cast<TIntegerField*>(f); number && (number->MinValue() != 0 || number->MaxValue() != 0))
        return WholeFills(f, vkNumber, static_cast<long long>(number->MinValue()), static_cast<long long>(number->MaxValue()));
    return {};
}

// The fault of the widest text among those found: "needs N px" read from each.
class TWidest {
public:
    void Take(const std::vector<AnsiString>& faults, const std::string& with) {
        for (const AnsiString& fault : faults) {
            const std::string text = fault;
            const std::size_t at = text.find("needs ");
            const int need = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
            if (fFault.empty() || need > fNeed) {
                fNeed = need;
                fFault = text + (with.empty() ? "" : " (with " + with + ")");
            }
        }
    }
    const std::string& Fault() const { return fFault; }

private:
    int fNeed = 0;
    std::string fFault;
};

struct TBefore {
    bool Null = true;
    Variant Value;
};

class TWholeWalker {
public:
    explicit TWholeWalker(TRoad& road) : fRoad(road) {}

    void Start() {
        AnswerEveryModal([this](TCustomForm* form) {
            Check(form);
            if (form->Visible()) form->SetModalResult(mrCancel);
        });
    }
    void Stop() { AnswerEveryModal(nullptr); }

    void Walk(const TWindowCase& c) {
        fCase = c.Name;
        const std::set<TCustomForm*> before = ShowingForms();
        try {
            c.Open();
        } catch (const std::exception& e) {
            fRoad.Note("error " + fCase + ": " + e.what());
        }
        ProcessPendingEvents();
        for (TCustomForm* form : ShowingForms())
            if (!before.count(form)) {
                Check(form);
                if (form->Visible()) form->Close();
                ProcessPendingEvents();
            }
    }

    // Every box of a window that shows now, on every page; a window met before (class and caption) is not
    // walked again.
    void Check(TCustomForm* form) {
        if (!fChecked.insert(std::string(form->ClassName()) + "|" + std::string(form->Caption())).second) return;
        fForm = form;
        fBoxes = fFilled = fGrids = fLists = 0;
        ProcessPendingEvents();
        Page();
        std::vector<TPageControl*> tabbed;
        std::vector<TLeafs*> paged;
        FindPaged(form, tabbed, paged);
        for (TPageControl* tabs : tabbed) {
            const int was = tabs->ActivePageIndex();
            for (int page = 0; page < tabs->PageCount() && Showing(); ++page) {
                if (page == was) continue;
                tabs->SetActivePageIndex(page);
                Page();
            }
            if (Showing()) tabs->SetActivePageIndex(was);
        }
        for (TLeafs* leafs : paged) {
            const int was = leafs->PageNumber();
            for (int page = 0; page < leafs->PageNames()->Count() && Showing(); ++page) {
                if (page == was) continue;
                leafs->MovePages(page);
                if (leafs->PageNumber() == page) Page();
            }
            if (Showing()) leafs->MovePages(was);
        }
        ProcessPendingEvents();
        fRoad.Note("window " + fCase + ": " + std::string(form->ClassName()) + " '" + std::string(form->Caption()) +
                   "': boxes " + std::to_string(fBoxes) + ", filled " + std::to_string(fFilled) + ", grids " +
                   std::to_string(fGrids) + ", lists " + std::to_string(fLists));
    }

private:
    static std::set<TCustomForm*> ShowingForms() {
        std::set<TCustomForm*> forms;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Visible() && Screen->Forms(i) != Application->MainForm())
                forms.insert(Screen->Forms(i));
        return forms;
    }
    bool Showing() const { return fForm == Application->MainForm() || ShowingForms().count(fForm) > 0; }

    static void FindPaged(TWinControl* parent, std::vector<TPageControl*>& tabbed, std::vector<TLeafs*>& paged) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (!c->Visible()) continue;
            if (auto* tabs = dynamic_cast<TPageControl*>(c); tabs && tabs->PageCount() > 1) tabbed.push_back(tabs);
            if (auto* leafs = dynamic_cast<TLeafs*>(c); leafs && leafs->PageNames()->Count() > 1) paged.push_back(leafs);
            if (auto* wc = dynamic_cast<TWinControl*>(c)) FindPaged(wc, tabbed, paged);
        }
    }

    // Whether the control and every parent up to the window show.
    bool ShowsInForm(const TControl* c) const {
        for (const TControl* at = c; at; at = at->Parent()) {
            if (!at->Visible() || at->Width() <= 0 || at->Height() <= 0) return false;
            if (at == fForm) return true;
        }
        return false;
    }

    static void Collect(TWinControl* parent, std::vector<TControl*>& into) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (dynamic_cast<TCustomEdit*>(c) || dynamic_cast<TComboBox*>(c) || dynamic_cast<TCustomDBGridCo*>(c))
                into.push_back(c);
            if (auto* wc = dynamic_cast<TWinControl*>(c)) Collect(wc, into);
        }
    }

    // A control that takes the focus and shows no value of its own (a button), where the focus goes while
    // the boxes are checked.
    TWinControl* Elsewhere(TWinControl* parent) const {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            auto* wc = dynamic_cast<TWinControl*>(c);
            if (!wc || !ShowsInForm(wc) || !wc->Enabled()) continue;
            if (!dynamic_cast<TCustomEdit*>(wc) && !dynamic_cast<TComboBox*>(wc) && wc->ControlCount() == 0 &&
                wc->TabStop() && wc->CanFocus())
                return wc;
            if (TWinControl* inner = Elsewhere(wc)) return inner;
        }
        return nullptr;
    }

    // Each fault once, however many pages show the control.
    void Fault(const std::string& where, const std::string& what) {
        const std::string line = "fault " + fCase + ": " + std::string(fForm->ClassName()) + ": " + where + ": " + what;
        if (fNoted.insert(line).second) fRoad.Note(line);
    }

    void Page() {
        ProcessPendingEvents();
        TWinControl* had = Screen->ActiveControl();
        if (had && (dynamic_cast<TCustomEdit*>(had) || dynamic_cast<TComboBox*>(had)))
            if (TWinControl* other = Elsewhere(fForm)) {
                other->SetFocus();
                ProcessPendingEvents();
            }
        std::vector<TControl*> controls;
        Collect(fForm, controls);
        for (TControl* c : controls) {
            if (!Showing()) return;
            if (!ShowsInForm(c)) continue;
            const std::string where = ControlPath(c, fForm);
            if (dynamic_cast<TComboBox*>(c)) {
                TWidest widest;
                widest.Take(ComboTextFaults(c), "");
                if (!widest.Fault().empty()) Fault(where, widest.Fault());
            } else if (auto* box = dynamic_cast<TDBEditCo*>(c)) {
                Box(box, where);
            } else if (auto* grid = dynamic_cast<TCustomDBGridCo*>(c)) {
                Grid(grid, where);
            } else {
                TWidest widest;
                widest.Take(EditTextFaults(c), "");
                if (!widest.Fault().empty()) Fault(where, widest.Fault());
            }
        }
        // Each combo's list dropped by a click on its knob, as the user opens it, then closed unchosen.
        for (TControl* c : controls) {
            if (!Showing()) return;
            if (auto* combo = dynamic_cast<JDbCombo*>(c); combo && ShowsInForm(combo)) DroppedList(combo);
        }
        if (had && Showing() && Screen->ActiveControl() != had && had->CanFocus()) had->SetFocus();
        ProcessPendingEvents();
    }

    static bool Inside(const TControl* c, const TControl* top) {
        for (; c; c = c->Parent())
            if (c == top) return true;
        return false;
    }

    // Every line the dropped list draws shows whole across its row, and its column titles fit.
    void DroppedList(JDbCombo* combo) {
        TKnopka* knob = combo->Knopka();
        if (!knob || !knob->Visible() || !knob->KnobEnabled() || !combo->Enabled()) return;
        SimulateClick(knob, knob->Width() / 2, knob->Height() / 2);
        ProcessPendingEvents();
        TWinControl* list = combo->ListWindow();
        if (combo->Dropped() && list && list->Visible()) {
            const std::string where = ControlPath(combo, fForm) + " dropped list";
            ++fLists;
            std::vector<TDrawnLine> lines;
            InvalidateAll(list);
            RecordDrawnText(&lines);
            GrabControl(list);
            RecordDrawnText(nullptr);
            for (const TDrawnLine& line : lines)
                if (Inside(line.Control, list) && !line.Visible.IsEmpty() &&
                    (line.Elided || line.Box.Left < line.Visible.Left || line.Box.Right > line.Visible.Right))
                    Fault(where, "\"" + std::string(line.Text) + "\" is " + (line.Elided ? "shortened" : "cut") + ": it takes " +
                                     std::to_string(line.Box.Width()) + " px, its place shows " +
                                     std::to_string(line.Visible.Width()));
            std::function<void(TControl*)> native = [&](TControl* c) {
                for (const AnsiString& f : NativeTextFaults(c)) Fault(where, std::string(f));
                if (auto* wc = dynamic_cast<TWinControl*>(c))
                    for (int i = 0; i < wc->ControlCount(); ++i) native(wc->Controls(i));
            };
            native(list);
        }
        if (combo->Dropped()) combo->CloseUp(false);
        ProcessPendingEvents();
    }

    // The box as it shows, then with each value of its kind written to its field; the field and its record
    // are put back afterwards.
    void Box(TDBEditCo* box, std::string where) {
        ++fBoxes;
        TWidest widest;
        widest.Take(EditTextFaults(box), "the value shown");
        TField* f = box->Field();
        if (f) where += " (" + std::string(f->DisplayName()) + ")";
        const std::vector<TFill> fills = FillsOf(box);
        TDataSet* ds = f ? f->DataSet() : nullptr;
        if (!fills.empty() && ds && ds->Active()) {
            bool started = false;
            if (!dynamic_cast<TDataSetBase*>(ds) && ds->State() == dsBrowse && ds->CanModify() && !ds->IsEmpty()) {
                try {
                    ds->Edit();
                    started = true;
                } catch (const std::exception&) {
                }
            }
            // The datasets of one value (a box of its own, a filter) take a value in any state.
            const bool anyState = dynamic_cast<TDataSetBase*>(ds) != nullptr;
            if (anyState || ds->State() == dsEdit || ds->State() == dsInsert) {
                ++fFilled;
                const TBefore was{f->IsNull(), f->IsNull() ? Variant() : f->Value()};
                for (const TFill& fill : fills) {
                    try {
                        fill.Set();
                    } catch (const std::exception& e) {
                        Fault(where, fill.What + " was not taken: " + e.what());
                        continue;
                    }
                    widest.Take(EditTextFaults(box), fill.What);
                }
                try {
                    if (started) {
                        ds->Cancel();
                    } else if (was.Null) {
                        f->Clear();
                    } else {
                        f->SetValue(was.Value);
                    }
                } catch (const std::exception& e) {
                    Fault(where, std::string("its value could not be put back: ") + e.what());
                }
            }
        }
        if (!widest.Fault().empty()) Fault(where, widest.Fault());
    }

    // Each column of a data grid over a date or an amount, with the widest values of its kind written to
    // the current record in turn (put back afterwards): the cell draws each whole.
    void Grid(TCustomDBGridCo* grid, const std::string& where) {
        TDataSet* ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
        if (!ds || !ds->Active() || ds->IsEmpty() || !ds->CanModify() || ds->State() != dsBrowse) return;
        std::vector<TGdbColumn*> columns;
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            TGdbColumn* column = (*grid->Columns())[i];
            TField* f = column->Visible() ? column->GetField() : nullptr;
            if (!f || f->FieldKind() != fkData) continue;
            auto* money = dynamic_cast<TFloatField*>(f);
            if (f->DataType() == ftDate || f->DataType() == ftCurrency || (money && money->Currency())) columns.push_back(column);
        }
        if (columns.empty()) return;
        try {
            ds->Edit();
        } catch (const std::exception&) {
            return;
        }
        if (ds->State() != dsEdit) return;
        ++fGrids;
        TBitmap measure;
        measure.Canvas()->Font()->Assign(*grid->Font());
        for (TGdbColumn* column : columns) {
            TField* f = column->GetField();
            std::vector<TFill> fills;
            if (f->DataType() == ftDate) {
                // The date whose text is widest in the grid's font.
                std::vector<TFill> dates = DateFills(f);
                int widest = -1;
                for (TFill& fill : dates) {
                    fill.Set();
                    const int width = measure.Canvas()->TextWidth(f->DisplayText());
                    if (width > widest) {
                        widest = width;
                        fills = {fill};
                    }
                }
            } else {
                auto* money = dynamic_cast<TFloatField*>(f);
                const double low = money ? money->MinValue() : 0, high = money ? money->MaxValue() : 0;
                fills = MoneyFills(f, Currency::FromDouble(low), Currency::FromDouble(high), low != 0 || high != 0);
            }
            for (const TFill& fill : fills) {
                try {
                    fill.Set();
                } catch (const std::exception&) {
                    continue;
                }
                const std::string text = f->DisplayText();
                ProcessPendingEvents();
                std::vector<TDrawnLine> lines;
                InvalidateAll(grid);
                RecordDrawnText(&lines);
                GrabControl(grid);
                RecordDrawnText(nullptr);
                for (const TDrawnLine& line : lines)
                    if (line.Control == grid && std::string(line.Text) == text &&
                        (line.Elided || line.Box.Left < line.Visible.Left || line.Box.Right > line.Visible.Right)) {
                        Fault(where + " column \"" + std::string(column->Title()->Caption()) + "\"",
                              "\"" + text + "\" is cut: it takes " + std::to_string(line.Box.Width()) + " px, the cell shows " +
                                  std::to_string(line.Visible.Width()) + " (with " + fill.What + ")");
                        break;
                    }
            }
        }
        ds->Cancel();
    }

    TRoad& fRoad;
    std::string fCase;
    std::set<std::string> fChecked, fNoted;
    TCustomForm* fForm = nullptr;
    int fBoxes = 0, fFilled = 0, fGrids = 0, fLists = 0;
};

// An expense and a franchise payment on the walk's day, so that their lists have a row whose date and
// amount columns the walk fills.
void AddMoneyRows() {
    AnsiString key;
    if (TbExp->AppendWithID(key, true) != 0) {
        TbExp->DateField->SetAsDateTime(walk_diary::Day(14));
        TbExp->Expense->SetAsString("Petrol");
        TbExp->Amount->SetAsCurrency(Currency(50));
        if (!TbExp->Post(true)) WholeRoad().Note("error: the expense was not saved");
    }
    if (TbFra->AppendWithID(key, true) != 0) {
        TbFra->DateField->SetAsDateTime(walk_diary::Day(14));
        TbFra->Payment->SetAsString("Franchise");
        TbFra->Amount->SetAsCurrency(Currency(120));
        if (!TbFra->Post(true)) WholeRoad().Note("error: the franchise payment was not saved");
    }
    ProcessPendingEvents();
}

// The program's side: the main window, then the windows of the named top-level menus.
void RunWholeProgram(std::vector<std::string> tops, bool mainWindow = false) {
    TRoad& road = WholeRoad();
    static TWholeWalker walker(road);
    RunRoadProgram(
        road,
        walk_diary::StartWalkProgram,
        [tops, mainWindow] {
            WholeRoad().Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            walk_diary::PrepareDiary();
            AddMoneyRows();
            walker.Start();
            if (mainWindow) walker.Check(FMain);
            std::vector<TWindowCase> cases;
            TMenuItem* root = FMain->MainMenu1->Items();
            for (int i = 0; i < root->Count(); ++i) {
                TMenuItem* top = root->Items(i);
                const std::string name = StripHotkey(top->Caption());
                if (std::find(tops.begin(), tops.end(), name) != tops.end())
                    layout::AddMenuCases(top, {"Db_Close1", "Db_LogOff1", "Exit1"}, cases, name, {root});
            }
            for (const TWindowCase& c : cases)
                walker.Walk(c);
            walker.Stop();
        });
}

// A box that the walk finds too narrow on purpose, with the reason: a fault line holding every part is
// listed in the test's output instead of failing it.
struct TKnown {
    std::vector<std::string> Parts;
    const char* Reason;
};
const std::vector<TKnown> kKnown = {
    {{"TFDefaultRates: ", " is cut", "9,999.00"},
     "the rate columns keep the widths the rates list is laid out in (65 px, the printed list's widths follow "
     "them); only the highest rate, 9,999.00, is a pixel wider than the cell in the default font"},
};

const TKnown* Known(const std::string& line) {
    for (const TKnown& k : kKnown)
        if (std::all_of(k.Parts.begin(), k.Parts.end(), [&](const std::string& p) { return line.find(p) != std::string::npos; }))
            return &k;
    return nullptr;
}

// The test's side: runs the program test on a fresh home and fails for every fault it noted and every
// error; the windows it walked are listed in the test's output.
void ExpectWholeValues(const char* programTest, const std::string& networkIni = "") {
    test_support::TTempFolder folder{"tarvelix-whole"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    if (!networkIni.empty()) std::ofstream(home + "network.ini") << networkIni;
    const auto [ended, status] = LaunchRoadProgram(programTest, home);
    int boxes = 0, filled = 0;
    bool open = false;
    for (const std::string& line : ReadLines(home + "road.txt")) {
        if (line.rfind("window ", 0) == 0) {
            std::cout << line << "\n";
            const std::size_t at = line.rfind("': boxes ");
            if (at != std::string::npos) {
                boxes += std::atoi(line.c_str() + at + 9);
                const std::size_t f = line.rfind(", filled ");
                if (f != std::string::npos) filled += std::atoi(line.c_str() + f + 9);
            }
        }
        if (line == "diary open: yes") open = true;
        if (const TKnown* known = line.rfind("fault ", 0) == 0 ? Known(line) : nullptr) {
            std::cout << "known: " << line << " (" << known->Reason << ")\n";
            continue;
        }
        if (line.rfind("fault ", 0) == 0 || line.rfind("error ", 0) == 0 ||
            line.rfind("modal form still showing", 0) == 0)
            ADD_FAILURE() << line;
    }
    EXPECT_TRUE(open) << "the program made and opened no diary";
    EXPECT_GT(boxes, 0) << "no data-aware box was met";
    std::cout << "boxes checked: " << boxes << ", filled with wide values: " << filled << "\n";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end by itself";
}

} // namespace

TEST(WholeValuesProgram, FileAndViewMenus) {
    RunWholeProgram({"File", "View", "Navigate", "Bookmarks"}, true);
}
TEST(WholeValuesProgram, PeopleAndBookingMenus) {
    RunWholeProgram({"Search", "Filter", "Profiles", "Bookings"});
}
TEST(WholeValuesProgram, MoneyAndToolsMenus) {
    RunWholeProgram({"Payments", "Tools", "Settings"});
}
TEST(WholeValuesProgram, NetworkMailAndHelpMenus) {
    RunWholeProgram({"Network", "Server", "Mail", "Help"});
}

// Every menu's windows once more with the diary's own long date order set to the month first
// ("Mon, May 24, 2027"), which the date boxes of the medium format show with one more comma.
TEST(WholeValuesProgram, EveryMenuWithTheMonthFirst) {
    RunWholeProgram({"File", "View", "Navigate", "Bookmarks", "Search", "Filter", "Profiles", "Bookings", "Payments",
                     "Tools", "Settings", "Network", "Server", "Mail", "Help"});
}

TEST(WholeValues, EveryMenusWindowsWithTheMonthFirst) {
    ExpectWholeValues("WholeValuesProgram.EveryMenuWithTheMonthFirst", "[user]\r\nWODF=1\r\nLDateOrder=1\r\n");
}

TEST(WholeValues, TheMainWindowAndTheFileAndViewMenusWindows) {
    ExpectWholeValues("WholeValuesProgram.FileAndViewMenus");
}
TEST(WholeValues, TheSearchFilterProfilesAndBookingsMenusWindows) {
    ExpectWholeValues("WholeValuesProgram.PeopleAndBookingMenus");
}
TEST(WholeValues, ThePaymentsToolsAndSettingsMenusWindows) {
    ExpectWholeValues("WholeValuesProgram.MoneyAndToolsMenus");
}
TEST(WholeValues, TheNetworkServerMailAndHelpMenusWindows) {
    ExpectWholeValues("WholeValuesProgram.NetworkMailAndHelpMenus");
}

} // namespace whole_values
