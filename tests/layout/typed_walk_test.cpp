// Values typed into every window the main menu opens, key by key as a user types them: the test program
// starts itself again as the program on a fresh home, opens one window after another and, on every page
// of each, types into every box and every grid cell over a time of day, a duration, a date, an amount of
// money or a number. Each text is typed over the selected value and left with Tab (a cell with Enter):
// what the user meant must be what the field then holds, or the text is refused with its reason shown
// under the box, the focus kept there and nothing written. A refused text is then typed again and Enter
// pressed (the window's default button must not take it), and Esc undoes it: the box shows its value
// again and the window stays open. The report says which windows were walked and what went wrong; the
// test reads it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "data/dat_fields.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "face/fcctrl_containers.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/fcgrid.h"
#include "face/fcmenu.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "layout_check.h"
#include "walk_diary.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "shell/dlg_opendb.h"
#include "shell/main_form.h"
#include "support/temp_folder.h"

namespace typed_walk {
namespace {

TRoad& TypedRoad() {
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

bool FocusIn(const TWinControl* box) {
    for (const TControl* c = Screen->ActiveControl(); c; c = c->Parent())
        if (c == box) return true;
    return false;
}

// What a box or cell takes: its kind, its range in the kind's unit and whether an empty text is a value
// (unknown for a bare field, whose emptiness may be refused or stored).
struct TTaking {
    TValueKind Kind = vkNumber;
    Currency Min, Max;
    bool Bounded = false;
    std::optional<bool> AllowEmpty;
};

// The kind of a field a user types into; none for fields that are not typed values (texts, lists,
// colours, flags, calculated and looked-up fields).
std::optional<TTaking> TakingOfField(TField* f) {
    if (!f || f->FieldKind() != fkData || f->ReadOnly()) return std::nullopt;
    TTaking t;
    if (auto* minutes = dynamic_cast<THMTimeField*>(f)) {
        int low = int(minutes->MinValue()), high = int(minutes->MaxValue());
        if (low == 0 && high == 0) high = 1439;
        t.Kind = low > 0 || high > 1439 ? vkDuration : vkHMTime;
        t.Min = Currency(low);
        t.Max = Currency(high);
        t.Bounded = true;
        return t;
    }
    if (dynamic_cast<TDateField*>(f)) {
        t.Kind = vkDate;
        return t;
    }
    if (auto* money = dynamic_cast<TFloatField*>(f)) {
        if (!money->Currency()) return std::nullopt;
        t.Kind = vkMoney;
        if (money->MinValue() != 0 || money->MaxValue() != 0) {
            t.Min = Currency::FromDouble(money->MinValue());
            t.Max = Currency::FromDouble(money->MaxValue());
            t.Bounded = true;
        }
        return t;
    }
    if (dynamic_cast<JEnumBaseField*>(f) || dynamic_cast<TColorField*>(f) || dynamic_cast<TAutoIncField*>(f))
        return std::nullopt;
    if (auto* number = dynamic_cast<TIntegerField*>(f)) {
        t.Kind = vkNumber;
        if (number->MinValue() != 0 || number->MaxValue() != 0) {
            t.Min = Currency(static_cast<long long>(number->MinValue()));
            t.Max = Currency(static_cast<long long>(number->MaxValue()));
            t.Bounded = true;
        }
        return t;
    }
    return std::nullopt;
}

// A checked editor knows its rule; a data-aware box takes its field's.
std::optional<TTaking> TakingOfBox(TDBEditCo* box) {
    if (auto* scroll = dynamic_cast<JDbEditScroll*>(box)) {
        switch (scroll->KnopkaKind()) {
        case knopRolNumber:
        case knopRolMoney:
        case knopRolDate:
        case knopRolHMTime:
        case knopRolDuration:
        case knopRolYear:
            break;
        default:
            return TakingOfField(box->Field());
        }
        const TValueRule rule = scroll->ValueRule();
        TTaking t;
        t.Kind = rule.Kind;
        t.Min = rule.Min;
        t.Max = rule.Max;
        t.Bounded = rule.Kind != vkDate;
        // A box of its own value says whether it may be empty; one over a table's field leaves it to the
        // field.
        if (scroll->FakeDataSet()) t.AllowEmpty = rule.AllowEmpty;
        return t;
    }
    return TakingOfField(box->Field());
}

// What a typed text means in a kind: a value in the kind's unit, the empty value, no value at all, or a
// value the kind may also refuse (a bare hour count where minutes are wanted).
struct TMeaning {
    enum { Value, Empty, NoValue, ValueOrRefused, Skip } What = Skip;
    Currency Is;
};

TMeaning Means(const TTaking& t, const std::string& text) {
    const auto value = [](Currency v) { return TMeaning{TMeaning::Value, v}; };
    const TMeaning none{TMeaning::NoValue, {}};
    if (text.empty()) return {TMeaning::Empty, {}};
    if (text == "abc" || text == "1e3") return none;
    switch (t.Kind) {
    case vkHMTime:
    case vkDuration:
        if (text == "1:30") return value(Currency(90));
        if (text == "0:45") return value(Currency(45));
        if (text == "7.30") return value(Currency(450));
        if (text == "5") return {TMeaning::ValueOrRefused, Currency(300)};
        if (text == "1:75") return none;
        return {};
    case vkDate:
        if (text == "31/02/2026" || text == "5" || text == "1:30") return none;
        if (text == "14/03/2025") return value(Currency(static_cast<long long>(EncodeDate(2025, 3, 14))));
        return {};
    case vkMoney:
        if (text == "5") return value(Currency(5));
        if (text == "-5") return value(Currency(-5));
        if (text == "12.50") return value(Currency::FromDouble(12.5));
        if (text == "12,50" || text == "1:30") return none;
        return {};
    case vkNumber:
    case vkYear:
        if (text == "5") return value(Currency(5));
        if (text == "-5") return value(Currency(-5));
        if (text == "12,50" || text == "1:30") return none;
        return {};
    }
    return {};
}

// The texts typed into a box of the kind: the common slips, and one past the top of its range.
std::vector<std::string> TextsFor(const TTaking& t) {
    std::vector<std::string> texts;
    switch (t.Kind) {
    case vkHMTime:
    case vkDuration:
        texts = {"1:30", "5", "0:45", "7.30", "abc", "", "1:75"};
        break;
    case vkDate:
        texts = {"14/03/2025", "31/02/2026", "5", "abc", "", "1:30"};
        break;
    default:
        texts = {"5", "12.50", "1:30", "abc", "", "12,50", "-5", "1e3"};
        break;
    }
    if (t.Bounded && (t.Kind == vkNumber || t.Kind == vkYear || t.Kind == vkMoney || t.Max < Currency(5999)))
        texts.push_back(std::string(TypedValueText(t.Kind == vkYear ? vkNumber : t.Kind, t.Max + Currency(1))));
    return texts;
}

// The field's value in the kind's unit (whole days for dates); nullopt while it is empty.
std::optional<Currency> ValueOf(TField* f, TValueKind kind) {
    if (f->IsNull()) return std::nullopt;
    switch (kind) {
    case vkMoney:
        return f->AsCurrency();
    case vkDate: {
        const double d = f->AsDateTime();
        if (d == 0 || d == -693594) return std::nullopt;
        return Currency(static_cast<long long>(std::floor(d)));
    }
    case vkHMTime:
    case vkDuration:
        if (f->AsInteger() == 0) return std::nullopt;
        return Currency(static_cast<long long>(f->AsInteger()));
    default:
        return Currency(static_cast<long long>(f->AsLargeInt()));
    }
}

std::string Show(const std::optional<Currency>& v, TValueKind kind) {
    return v ? std::string(TypedValueText(kind == vkYear ? vkNumber : kind, *v)) : std::string("empty");
}

struct TBefore {
    bool Null = true;
    Variant Value;
};
TBefore Keep(TField* f) {
    return {f->IsNull(), f->IsNull() ? Variant() : f->Value()};
}
// The field back to what it held before the walk typed into it, where its record is still being edited.
void PutBack(TField* f, const TBefore& was) {
    TDataSet* ds = f->DataSet();
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    try {
        if (was.Null)
            f->Clear();
        else
            f->SetValue(was.Value);
    } catch (const std::exception&) {
    }
}

struct TCaseInfo {
    std::string Name;
    std::function<void()> Open;
};

class TTypedWalker {
public:
    explicit TTypedWalker(TRoad& road) : fRoad(road) {}

    void Start() {
        AnswerEveryModal([this](TCustomForm* form) {
            Check(form);
            if (form->Visible()) form->SetModalResult(mrCancel);
        });
    }
    void Stop() { AnswerEveryModal(nullptr); }

    void Walk(const TCaseInfo& c) {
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
                if (form->Visible()) form->Close();
                ProcessPendingEvents();
            }
    }

    // Types into every box and cell of a window that shows now, on every page; a window met before (class
    // and caption) is not walked again.
    void Check(TCustomForm* form) {
        const std::string state = std::string(form->ClassName()) + "|" + std::string(form->Caption());
        if (!fChecked.insert(state).second) return;
        fForm = form;
        fBoxes = fCells = 0;
        fGone = false;
        ProcessPendingEvents();
        EveryPage(form, [&] {
            std::vector<TDBEditCo*> boxes;
            std::vector<TCustomDBGridCo*> grids;
            Find(form, boxes, grids);
            for (TDBEditCo* box : boxes)
                if (!fGone) Box(box);
            for (TCustomDBGridCo* grid : grids)
                if (!fGone) Grid(grid);
        });
        fRoad.Note("window " + fCase + ": " + std::string(form->ClassName()) + " '" + std::string(form->Caption()) +
                   "': boxes " + std::to_string(fBoxes) + ", cells " + std::to_string(fCells));
    }

private:
    static std::set<TCustomForm*> ShowingForms() {
        std::set<TCustomForm*> forms;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Visible() && Screen->Forms(i) != Application->MainForm())
                forms.insert(Screen->Forms(i));
        return forms;
    }

    void Fault(const std::string& where, const std::string& what) {
        fRoad.Note("fault " + fCase + ": " + std::string(fForm->ClassName()) + ": " + where + ": " + what);
    }

    static void Find(TWinControl* parent, std::vector<TDBEditCo*>& boxes, std::vector<TCustomDBGridCo*>& grids) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (!c->Visible() || !c->Enabled()) continue;
            if (auto* box = dynamic_cast<TDBEditCo*>(c)) {
                boxes.push_back(box);
                continue;
            }
            if (auto* grid = dynamic_cast<TCustomDBGridCo*>(c)) {
                grids.push_back(grid);
                continue;
            }
            if (auto* wc = dynamic_cast<TWinControl*>(c)) Find(wc, boxes, grids);
        }
    }

    // The walk on every page of the window's paged containers, then back to the page each had.
    void EveryPage(TCustomForm* form, const std::function<void()>& walk) {
        walk();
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
        for (TPageControl* tabs : tabbed)
            for (int page = 0; page < tabs->PageCount() && !fGone; ++page) {
                if (page == tabs->ActivePageIndex()) continue;
                tabs->SetActivePageIndex(page);
                ProcessPendingEvents();
                walk();
            }
        for (TLeafs* leafs : paged) {
            const int was = leafs->PageNumber();
            for (int page = 0; page < leafs->PageNames()->Count() && !fGone; ++page) {
                if (page == was) continue;
                leafs->MovePages(page);
                if (leafs->PageNumber() != page) continue;
                ProcessPendingEvents();
                walk();
            }
        }
        ProcessPendingEvents();
    }

    bool Gone() {
        if (!fForm->Visible() || ShowingForms().count(fForm) == 0) fGone = true;
        return fGone;
    }

    // The box's text selected whole and replaced by the text as typed (an empty text deletes it).
    static void TypeOver(TWinControl* box, const std::string& text) {
        if (!FocusIn(box) && box->CanFocus()) box->SetFocus();
        ProcessPendingEvents();
        SimulateKey(box, 'A', ssCtrl);
        if (text.empty())
            SimulateKey(box, VK_DELETE);
        else
            SimulateText(box, AnsiString(text));
    }

    void Box(TDBEditCo* box) {
        if (!ShowsNow(box) || !EnabledNow(box) || box->ReadOnly() || !box->CanFocus() || !box->Field()) return;
        const std::optional<TTaking> taking = TakingOfBox(box);
        if (!taking) return;
        TField* f = box->Field();
        if (f->DataSet() && !f->DataSet()->CanModify()) return;
        ++fBoxes;
        const std::string where = layout::ControlPath(box, fForm) + " (" + std::string(f->DisplayName()) + ")";
        const TBefore original = Keep(f);
        bool enterTried = false;
        for (const std::string& text : TextsFor(*taking)) {
            const TMeaning meaning = Means(*taking, text);
            if (meaning.What == TMeaning::Skip) continue;
            const std::optional<Currency> before = ValueOf(f, taking->Kind);
            // The text the focused box shows (its value as it is edited, not as it is displayed).
            if (!FocusIn(box) && box->CanFocus()) box->SetFocus();
            ProcessPendingEvents();
            const AnsiString shown = box->Text();
            ErrHint->HideHint();
            TypeOver(box, text);
            const AnsiString typed = box->Text();
            const unsigned refusals = ValueRefusals;
            SimulateKey(box, VK_TAB);
            ProcessPendingEvents();
            if (Gone()) {
                Fault(where, "typed '" + text + "', Tab closed the window");
                return;
            }
            const bool refused = ValueRefusals > refusals;
            const std::string said = "typed '" + text + "' (the box showed '" + std::string(typed) + "'), Tab ";
            if (refused) {
                Refused(box, f, *taking, where, said, before, meaning);
                // Typed again, Enter: the window's default button does not take the refused text.
                if (!enterTried && typed != shown) {
                    enterTried = true;
                    TypeOver(box, text);
                    const unsigned again = ValueRefusals;
                    SimulateKey(box, VK_RETURN);
                    ProcessPendingEvents();
                    if (Gone()) {
                        Fault(where, "typed '" + text + "' again, Enter closed the window with the refused text");
                        return;
                    }
                    if (ValueRefusals == again)
                        Fault(where, "typed '" + text + "' again, Enter did not refuse it");
                    if (ValueOf(f, taking->Kind) != before)
                        Fault(where, "typed '" + text + "' again, Enter wrote " + Show(ValueOf(f, taking->Kind), taking->Kind));
                }
                // Esc undoes the refused text and leaves the window open.
                if (!FocusIn(box) && box->CanFocus()) box->SetFocus();
                SimulateKey(box, VK_ESCAPE);
                ProcessPendingEvents();
                if (Gone()) {
                    Fault(where, "typed '" + text + "', refused; Esc closed the window instead of undoing the text");
                    return;
                }
                if (box->Text() != shown)
                    Fault(where, "typed '" + text + "', refused; Esc left '" + std::string(box->Text()) +
                                     "' instead of the value shown before, '" + std::string(shown) + "'");
                ErrHint->HideHint();
            } else {
                Taken(text, where, said, f, *taking, before, meaning, typed, shown);
            }
            PutBack(f, original);
        }
    }

    void Refused(TWinControl* box, TField* f, const TTaking& taking, const std::string& where, const std::string& said,
                 const std::optional<Currency>& before, const TMeaning& meaning) {
        if (!FocusIn(box)) Fault(where, said + "refused it but the focus left the box");
        if (!ErrHint->ErrShowing() || ErrHint->HintText().empty())
            Fault(where, said + "refused it with no reason shown under the box");
        if (ValueOf(f, taking.Kind) != before)
            Fault(where, said + "refused it but wrote " + Show(ValueOf(f, taking.Kind), taking.Kind));
        if (meaning.What == TMeaning::Value && (!taking.Bounded || (meaning.Is >= taking.Min && meaning.Is <= taking.Max)))
            Fault(where, said + "refused a value in the range " + Show(taking.Min, taking.Kind) + " to " +
                             Show(taking.Max, taking.Kind) + ": " + OneLine(ErrHint->HintText()));
        if (meaning.What == TMeaning::Empty && taking.AllowEmpty.value_or(false))
            Fault(where, said + "refused an empty box that may be empty");
    }

    void Taken(const std::string& text, const std::string& where, const std::string& said, TField* f, const TTaking& taking,
               const std::optional<Currency>& before, const TMeaning& meaning, const AnsiString& typed,
               const AnsiString& shown) {
        const std::optional<Currency> now = ValueOf(f, taking.Kind);
        const std::string holds = "the field holds " + Show(now, taking.Kind);
        switch (meaning.What) {
        case TMeaning::Value:
        case TMeaning::ValueOrRefused:
            if (taking.Bounded && (meaning.Is < taking.Min || meaning.Is > taking.Max)) {
                if (now != before) Fault(where, said + "took a value outside the range: " + holds);
            } else if (now != std::optional<Currency>(meaning.Is)) {
                Fault(where, said + (typed == shown && now == before ? "took no keys: " : "") + holds + ", not " +
                                 Show(meaning.Is, taking.Kind));
            }
            break;
        case TMeaning::Empty:
            if (now) Fault(where, said + "left the box empty but " + holds);
            if (taking.AllowEmpty && !*taking.AllowEmpty) Fault(where, said + "took an empty box that needs a value");
            break;
        case TMeaning::NoValue: {
            // A box of numbers, money or times does not type letters: what is left of the text is read.
            const bool letters = std::any_of(text.begin(), text.end(), [](char ch) { return std::isalpha((unsigned char)ch); });
            if (now != before && !letters)
                Fault(where, said + "took a text that is no value without a word: " + holds);
            break;
        }
        case TMeaning::Skip:
            break;
        }
    }

    // Each editable cell over a typed value on the grid's current record, typed into and left with Enter;
    // the record is put back afterwards.
    void Grid(TCustomDBGridCo* grid) {
        if (!ShowsNow(grid) || !EnabledNow(grid) || grid->ReadOnly() || !(grid->Options() & goEditing) ||
            !grid->CanFocus() || !grid->DataSource() || !grid->DataSource()->DataSet())
            return;
        TDataSet* ds = grid->DataSource()->DataSet();
        if (!ds->Active() || ds->IsEmpty() || !ds->CanModify() || ds->State() != dsBrowse) return;
        TGdbColumns* columns = grid->Columns();
        for (int i = 0; i < columns->Count() && !fGone; ++i) {
            TGdbColumn* column = (*columns)[i];
            if (!column->Visible() || column->RReadOnly() || column->HasPickList()) continue;
            TField* f = column->Field();
            const std::optional<TTaking> taking = TakingOfField(f);
            if (!taking) continue;
            const std::string where = layout::ControlPath(grid, fForm) + " cell \"" +
                                      std::string(column->Title()->Caption()) + "\" (" + std::string(f->DisplayName()) + ")";
            bool counted = false;
            for (const std::string& text : TextsFor(*taking)) {
                const TMeaning meaning = Means(*taking, text);
                if (meaning.What == TMeaning::Skip) continue;
                if (!FocusIn(grid)) grid->SetFocus();
                grid->SetSelectedIndex(i);
                ProcessPendingEvents();
                if (grid->GetSelectedIndex() != i) break;
                const std::optional<Currency> before = ValueOf(f, taking->Kind);
                const AnsiString shown = f->Text();
                ErrHint->HideHint();
                if (text.empty()) {
                    SimulateKey(grid, VK_F2);
                } else {
                    SimulateText(grid, AnsiString(1, text[0]));
                }
                TInplaceEditor* editor = grid->InplaceEditor();
                if (!editor || !editor->Visible() || !grid->EditorMode()) {
                    // The cell takes no typing here (a cell of a list, a record that is not to be edited).
                    if (ds->State() != dsBrowse) ds->Cancel();
                    break;
                }
                if (!counted) {
                    counted = true;
                    ++fCells;
                }
                if (text.empty()) {
                    SimulateKey(editor, 'A', ssCtrl);
                    SimulateKey(editor, VK_DELETE);
                } else {
                    SimulateText(editor, AnsiString(text.substr(1)));
                }
                const AnsiString typed = editor->Text();
                const unsigned refusals = ValueRefusals;
                SimulateKey(editor, VK_RETURN);
                ProcessPendingEvents();
                if (Gone()) {
                    Fault(where, "typed '" + text + "', Enter closed the window");
                    return;
                }
                const bool refused = ValueRefusals > refusals;
                const std::string said = "typed '" + text + "' (the cell showed '" + std::string(typed) + "'), Enter ";
                if (refused) {
                    Refused(editor, f, *taking, where, said, before, meaning);
                    SimulateKey(editor, VK_ESCAPE);
                    ProcessPendingEvents();
                    if (Gone()) {
                        Fault(where, "typed '" + text + "', refused; Esc closed the window instead of undoing the text");
                        return;
                    }
                    if (grid->EditorMode() && grid->InplaceEditor() && grid->InplaceEditor()->Text() != shown)
                        Fault(where, "typed '" + text + "', refused; Esc left '" +
                                         std::string(grid->InplaceEditor()->Text()) + "' in the cell, not '" +
                                         std::string(shown) + "'");
                    ErrHint->HideHint();
                } else {
                    Taken(text, where, said, f, *taking, before, meaning, typed, shown);
                }
                grid->SetEditorMode(false);
                if (ds->State() != dsBrowse) ds->Cancel();
                ProcessPendingEvents();
            }
        }
    }

    TRoad& fRoad;
    std::string fCase;
    std::set<std::string> fChecked;
    TCustomForm* fForm = nullptr;
    bool fGone = false;
    int fBoxes = 0, fCells = 0;
};

using walk_diary::Day;
using walk_diary::PrepareDiary;

void AddCases(TMenuItem* item, std::vector<TCaseInfo>& cases, const std::string& path, std::vector<TMenuItem*> chain) {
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

// The program's side: the windows of the named top-level menus.
void RunTypedProgram(std::vector<std::string> tops) {
    TRoad& road = TypedRoad();
    static TTypedWalker walker(road);
    RunRoadProgram(
        road,
        [] {
            const TDateTime now = EncodeDateTime(2025, 3, 14, 9, 0, 0, 0);
            SetClock([now] { return now; });
            InstallProgramModules();
            AnswerEveryModal([](TCustomForm* form) {
                if (auto* dialog = dynamic_cast<TFOpenDbNew*>(form)) {
                    dialog->eLocator->SetText("My Diary");
                    if (dialog->CheckName()) dialog->SetModalResult(mrOk);
                    return;
                }
                form->SetModalResult(dynamic_cast<TFMsg*>(form) ? mrOk : mrCancel);
            });
        },
        [tops] {
            TypedRoad().Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            PrepareDiary();
            walker.Start();
            std::vector<TCaseInfo> cases;
            TMenuItem* root = FMain->MainMenu1->Items();
            for (int i = 0; i < root->Count(); ++i) {
                TMenuItem* top = root->Items(i);
                const std::string name = StripHotkey(top->Caption());
                if (std::find(tops.begin(), tops.end(), name) != tops.end()) AddCases(top, cases, name, {root});
            }
            for (const TCaseInfo& c : cases)
                walker.Walk(c);
            walker.Stop();
        });
}

// What the walk notes that is not a fault, with the reason: a fault line holding every part is listed
// in the test's output instead of failing it.
struct TKnown {
    std::vector<std::string> Parts;
    const char* Reason;
};
const std::vector<TKnown> kKnown = {};

const TKnown* Known(const std::string& line) {
    for (const TKnown& k : kKnown)
        if (std::all_of(k.Parts.begin(), k.Parts.end(), [&](const std::string& p) { return line.find(p) != std::string::npos; }))
            return &k;
    return nullptr;
}

// The test's side: runs the program test on a fresh home and fails for every fault it noted and every
// error; the windows it walked are listed in the test's output.
void ExpectTypedValuesRead(const char* programTest, bool boxesMet = true) {
    test_support::TTempFolder folder{"tarvelix-typed"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ended, status] = LaunchRoadProgram(programTest, home);
    const std::vector<std::string> lines = ReadLines(home + "road.txt");
    int boxes = 0;
    bool open = false;
    for (const std::string& line : lines) {
        if (line.rfind("window ", 0) == 0) {
            std::cout << line << "\n";
            const std::size_t at = line.rfind("': boxes ");
            if (at != std::string::npos) boxes += std::atoi(line.c_str() + at + 9);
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
    if (boxesMet) EXPECT_GT(boxes, 0) << "no box over a typed value was met";
    std::cout << "boxes typed into: " << boxes << "\n";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end by itself";
}

} // namespace

TEST(TypedProgram, FileAndViewMenus) {
    RunTypedProgram({"File", "View", "Navigate", "Bookmarks"});
}
TEST(TypedProgram, PeopleAndBookingMenus) {
    RunTypedProgram({"Search", "Filter", "Profiles", "Bookings"});
}
TEST(TypedProgram, MoneyAndToolsMenus) {
    RunTypedProgram({"Payments", "Tools", "Settings"});
}
TEST(TypedProgram, NetworkMailAndHelpMenus) {
    RunTypedProgram({"Network", "Server", "Mail", "Help"});
}

TEST(TypedWalk, TheFileAndViewMenusWindows) {
    ExpectTypedValuesRead("TypedProgram.FileAndViewMenus", false);
}
TEST(TypedWalk, TheSearchFilterProfilesAndBookingsMenusWindows) {
    ExpectTypedValuesRead("TypedProgram.PeopleAndBookingMenus");
}
TEST(TypedWalk, ThePaymentsToolsAndSettingsMenusWindows) {
    ExpectTypedValuesRead("TypedProgram.MoneyAndToolsMenus");
}
TEST(TypedWalk, TheNetworkServerMailAndHelpMenusWindows) {
    ExpectTypedValuesRead("TypedProgram.NetworkMailAndHelpMenus", false);
}

} // namespace typed_walk
