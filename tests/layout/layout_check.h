#pragma once
// The layout check of a window as it shows: every text a control draws lies whole inside the part of the
// control where it can show (neither cut nor shortened with "...", no "&" mark or "|" hint separator drawn
// as a character), no two visible sibling controls cover each other, every control lies inside its parent's
// client area, the page tabs and list column titles of the platform's own widgets fit their texts, and
// every paragraph draws every word of its text (it draws only the lines that fit its height, so a
// paragraph too short for its text leaves its last lines out rather than drawing them cut), every edit
// given a knob handler shows its knob (else what the knob opens cannot be reached), and every
// editable grid column over an enumeration, a Boolean, money or a date gives its cell editor a knob (the
// pick list, the money or the date knob), so that the cell is picked or rolled as a box of its kind is.
//
// The texts are those the controls really draw while the window is painted (recorded by the UI layer), so
// they are measured with each control's own font and drawing rules. Free text in the data area of a grid,
// list or diary may run past its cell, as a long name in a narrow column does; a date, time or amount there
// must fit, since its width never changes.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "face/fcctrl_boxes.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/data_grid_seam.h"
#include "face/fcgrid.h"
#include "shell/dlg_parts.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/preview.h"

namespace layout {

// A window's controls by name: "Panel1.BtnOK" from the form down, a control without a name by its class
// and its place among its parent's children.
inline std::string ControlPath(const TControl* c, const TControl* top) {
    std::string path;
    for (const TControl* at = c; at && at != top; at = at->Parent()) {
        std::string name = at->Name();
        if (name.empty()) {
            name = at->ClassName();
            if (const TWinControl* p = at->Parent())
                for (int i = 0; i < p->ControlCount(); ++i)
                    if (p->Controls(i) == at) name += "#" + std::to_string(i);
        }
        path = path.empty() ? name : name + "." + path;
    }
    return path.empty() ? std::string(c->ClassName()) : path;
}

inline TRect Moved(TRect r, TPoint by) {
    OffsetRect(r, by.X, by.Y);
    return r;
}

inline std::string RectText(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
}

// How far the ink runs out of the visible part, side by side ("12 px right, 3 px below").
inline std::string Overrun(const TRect& ink, const TRect& visible) {
    std::vector<std::string> sides;
    auto side = [&sides](int by, const char* where) {
        if (by > 0) sides.push_back(std::to_string(by) + " px " + where);
    };
    side(visible.Left - ink.Left, "left");
    side(ink.Right - visible.Right, "right");
    side(visible.Top - ink.Top, "above");
    side(ink.Bottom - visible.Bottom, "below");
    std::string out;
    for (const std::string& s : sides)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// A value whose width never changes: a date, a time, a number or an amount (digits with their separators,
// a currency sign or a sign).
inline bool FixedFormatValue(const std::string& text) {
    bool digit = false;
    for (unsigned char ch : text) {
        if (std::isdigit(ch)) digit = true;
        else if (!std::strchr(" /:.,-+%()\xA3$", ch)) return false;
    }
    return digit;
}

// Two sibling controls that cover each other on purpose, or a control that lies out of its parent on
// purpose: the window (its class name), the control's name, the other's name ("" for the parent) and why.
struct TAllowance {
    const char* Window;
    const char* Control;
    const char* Other;
    const char* Why;
};

class TLayoutCheck {
public:
    TLayoutCheck(TCustomForm* form, const std::vector<TDrawnLine>& lines, const std::vector<TAllowance>& allowed)
        : fForm(form), fLines(lines), fAllowed(allowed) {}

    // Every fault found once, each as "control: measure".
    std::vector<std::string> Run() {
        CheckPlaces(fForm);
        for (const TDrawnLine& line : fLines)
            CheckText(line);
        CheckNative(fForm);
        CheckParagraphs(fForm);
        CheckKnobs(fForm);
        CheckCellKnobs(fForm);
        std::vector<std::string> once;
        for (const std::string& f : fFaults)
            if (std::find(once.begin(), once.end(), f) == once.end()) once.push_back(f);
        return once;
    }

private:
    static bool Shows(const TControl* c) {
        return c->Visible() && c->Width() > 0 && c->Height() > 0;
    }
    // Whether the control and every parent up to the form are visible (a control on a hidden page is not).
    bool ShowsInForm(const TControl* c) const {
        for (const TControl* at = c; at; at = at->Parent()) {
            if (!Shows(at)) return false;
            if (at == fForm) return true;
        }
        return false;
    }
    static int ZOrder(const TControl* c) {
        const TWinControl* parent = c->Parent();
        for (int i = 0; parent && i < parent->ControlCount(); ++i)
            if (parent->Controls(i) == c) return i;
        return -1;
    }
    static bool Meets(const TRect& a, const TRect& b) {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
    }
    // A control laid over a plain layer beneath it: a band, frame, shape or backdrop picture drawn without a
    // window (the head and foot bands of a form, a group's frame), or a plain container (a panel, a paged
    // container) — as long as the control covers neither the layer's text nor any control the layer holds.
    // A title bar's own button lies on the bar by the paged container's design.
    bool LaidOver(const TControl* back, const TControl* front) const {
        if (auto* title = dynamic_cast<const TLeafTitle*>(back)) return title->Button() == front;
        const bool windowless = dynamic_cast<const THead*>(back) || dynamic_cast<const TFoot*>(back) ||
                                dynamic_cast<const TDlgBar*>(back) || dynamic_cast<const TfcGroupBox*>(back) ||
                                dynamic_cast<const TBox*>(back) || dynamic_cast<const TBevel*>(back) ||
                                dynamic_cast<const TShape*>(back) || dynamic_cast<const TPaintBox*>(back);
        const bool container = (dynamic_cast<const TPanel*>(back) && back->Caption().empty()) ||
                               dynamic_cast<const TLeafs*>(back) || dynamic_cast<const TContainer*>(back);
        if ((!windowless && !container) || ZOrder(back) > ZOrder(front)) return false;
        const TRect f = front->BoundsRect();
        const TPoint at{back->Left(), back->Top()};
        for (const TDrawnLine& line : fLines)
            if (line.Control == back && Meets(Moved(line.Ink, at), f)) return false;
        if (auto* holder = dynamic_cast<const TWinControl*>(back))
            for (int i = 0; i < holder->ControlCount(); ++i)
                if (Shows(holder->Controls(i)) && Meets(Moved(holder->Controls(i)->BoundsRect(), at), f)) return false;
        return true;
    }
    bool Allowed(const TControl* c, const TControl* other) const {
        if (other && (LaidOver(c, other) || LaidOver(other, c))) return true;
        const std::string window = fForm->ClassName();
        for (const TAllowance& a : fAllowed) {
            if (window != a.Window) continue;
            auto is = [](const TControl* x, const char* name) { return x && x->Name() == name; };
            if (!other && is(c, a.Control) && std::string(a.Other).empty()) return true;
            if (other && ((is(c, a.Control) && is(other, a.Other)) || (is(c, a.Other) && is(other, a.Control))))
                return true;
        }
        return false;
    }
    void Fault(const TControl* c, const std::string& measure) {
        fFaults.push_back(ControlPath(c, fForm) + ": " + measure);
    }

    // Children inside the client area and apart from each other, level by level.
    void CheckPlaces(TWinControl* parent) {
        std::vector<TControl*> shown;
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (Shows(parent->Controls(i))) shown.push_back(parent->Controls(i));
        // A scroll box's children may lie anywhere on its scrolled surface.
        const bool scrolls = dynamic_cast<TScrollBox*>(parent) != nullptr;
        const TRect client = parent->ClientRect();
        for (size_t i = 0; i < shown.size(); ++i) {
            TControl* c = shown[i];
            const TRect r = c->BoundsRect();
            if (!scrolls &&
                (r.Left < client.Left || r.Top < client.Top || r.Right > client.Right || r.Bottom > client.Bottom) &&
                !Allowed(c, nullptr))
                Fault(c, "lies at " + RectText(r) + ", out of its parent's client area " + RectText(client));
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const TRect o = shown[j]->BoundsRect();
                const TRect both{std::max(r.Left, o.Left), std::max(r.Top, o.Top), std::min(r.Right, o.Right),
                                 std::min(r.Bottom, o.Bottom)};
                if (both.Left < both.Right && both.Top < both.Bottom && !Allowed(c, shown[j]))
                    Fault(c, "at " + RectText(r) + " overlaps " + ControlPath(shown[j], fForm) + " at " + RectText(o) +
                                 " by " + std::to_string(both.Width()) + "x" + std::to_string(both.Height()) + " px");
            }
            if (auto* wc = dynamic_cast<TWinControl*>(c)) CheckPlaces(wc);
        }
    }

    // Where the titles of a grid end: the rows that never scroll.
    static int TitleBottom(const TCustomGrid* grid) {
        int bottom = 0;
        for (int row = 0; row < grid->FixedRows(); ++row)
            bottom += grid->RowHeights(row);
        return bottom;
    }
    // Whether the line is data that may run past its cell (free text in a grid's rows, a list's items or a
    // diary's lessons); a page preview is a picture of a page and not checked at all.
    static bool FreeData(const TDrawnLine& line, bool& skip) {
        skip = dynamic_cast<const TPreviewBox*>(line.Control) != nullptr;
        bool data = false;
        if (auto* grid = dynamic_cast<const TCustomGrid*>(line.Control))
            data = line.Ink.Top >= TitleBottom(grid);
        else
            data = dynamic_cast<const TCustomListBox*>(line.Control) ||
                   dynamic_cast<const TDiaryPaintBox*>(line.Control);
        return data && !FixedFormatValue(line.Text);
    }

    void CheckText(const TDrawnLine& line) {
        if (!ShowsInForm(line.Control)) return;
        bool skip = false;
        const bool freeData = FreeData(line, skip);
        if (skip) return;
        const std::string text = line.Text;
        const std::string quoted = "\"" + text + "\"";
        // Across, the box the drawing rules gave the text must show whole, and its letters may stand out
        // of it by a glyph's overhang (a pixel); down, the letters must show whole.
        const TRect& box = line.Box;
        const TRect& ink = line.Ink;
        const TRect& v = line.Visible;
        if (!freeData && line.Elided) Fault(line.Control, quoted + " is shortened to fit");
        // A list's rows scroll: a row half out at its foot is not cut, only one too wide for the list.
        const bool scrolls = dynamic_cast<const TCustomListBox*>(line.Control) != nullptr;
        if (scrolls && (v.IsEmpty() || ink.Bottom <= v.Top || ink.Top >= v.Bottom)) return;
        const bool cut = v.IsEmpty() || box.Left < v.Left || box.Right > v.Right || ink.Left < v.Left - 1 ||
                         ink.Right > v.Right + 1 || (!scrolls && (ink.Top < v.Top || ink.Bottom > v.Bottom));
        if (!freeData && !ink.IsEmpty() && cut) {
            const TRect drawn{std::min(box.Left, ink.Left), ink.Top, std::max(box.Right, ink.Right), ink.Bottom};
            Fault(line.Control, quoted + " is cut: it takes " + RectText(drawn) + " and runs " +
                                    (v.IsEmpty() ? std::string("where nothing shows") : Overrun(drawn, v)) +
                                    " out of " + RectText(v));
        }
        if (text.find('|') != std::string::npos) Fault(line.Control, quoted + " shows its hint separator \"|\"");
        // A caption with an accelerator mark drawn as it is: the "&" shows as a character.
        const std::string caption = line.Control->Caption();
        if (caption == text && StripHotkey(caption) != caption)
            Fault(line.Control, quoted + " shows its accelerator mark \"&\"");
    }

    void CheckNative(TControl* c) {
        if (!ShowsInForm(c)) return;
        for (const AnsiString& f : NativeTextFaults(c))
            Fault(c, f);
        if (auto* wc = dynamic_cast<TWinControl*>(c))
            for (int i = 0; i < wc->ControlCount(); ++i)
                CheckNative(wc->Controls(i));
    }

    static std::vector<std::string> Words(const std::string& text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string w; in >> w;) words.push_back(w);
        return words;
    }

    // Every shown paragraph drew each word of its text. A paragraph lays its words out in lines and
    // draws only the lines that fit inside its margins, so the lines it has no room for are never drawn
    // and no drawn line shows them cut: the words it drew are counted against the words it holds (a
    // paragraph painted twice draws each word twice).
    void CheckParagraphs(TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (auto* paragraph = dynamic_cast<TfcParagraph*>(c); paragraph && ShowsInForm(paragraph)) {
                std::vector<std::string> held;
                for (int k = 0; k < paragraph->Lines()->Count(); ++k) {
                    std::string line = paragraph->Lines()->Strings(k);
                    if (!line.empty() && (line[0] == '/' || line[0] == '\\')) line.erase(0, 1);
                    for (const std::string& w : Words(line)) held.push_back(w);
                }
                std::map<std::string, int> drawn;
                for (const TDrawnLine& line : fLines)
                    if (line.Control == paragraph)
                        for (const std::string& w : Words(line.Text)) ++drawn[w];
                // The text in its order, each word taken from those drawn: the first one missing is where
                // the paragraph stops.
                size_t shown = 0;
                while (shown < held.size() && drawn[held[shown]] > 0) --drawn[held[shown++]];
                if (shown < held.size()) {
                    std::string last;
                    for (size_t k = shown >= 4 ? shown - 4 : 0; k < shown; ++k)
                        last += (last.empty() ? "" : " ") + held[k];
                    Fault(c, "\"" + held.front() + " ...\" is cut: " + std::to_string(held.size() - shown) + " of its " +
                                 std::to_string(held.size()) + " words are not drawn, it stops after \"" + last +
                                 "\" (needs " + std::to_string(paragraph->GetJustifyHeight()) + " px, has " +
                                 std::to_string(paragraph->Height()) + ")");
                }
            }
            if (auto* wc = dynamic_cast<TWinControl*>(c)) CheckParagraphs(wc);
        }
    }

    // Every themed edit with a knob handler, on any page, has a knob of a kind with a picture.
    void CheckKnobs(TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (auto* edit = dynamic_cast<JEditButton*>(c); edit && edit->OnKnopkaClick) {
                TKnopka* knob = edit->Knopka();
                // A knob without its picture (none loaded) cannot be seen, and is judged by its kind.
                if (edit->KnopkaKind() == knopNone || !knob ||
                    (KnopkaBitmap(edit->KnopkaKind()) && (!knob->Visible() || edit->KnopkaWidth() <= 0)))
                    Fault(c, "has a knob handler but shows no knob");
            }
            if (auto* wc = dynamic_cast<TWinControl*>(c)) CheckKnobs(wc);
        }
    }

    // What a field's value is, when it is a kind whose cells need a knob to be picked or rolled; null
    // for other kinds and for fields a cell cannot write.
    static const char* KnobbedKind(const TField* f) {
        if (!f || f->FieldKind() != fkData || f->ReadOnly()) return nullptr;
        if (auto* items = dynamic_cast<const TPickItemsField*>(f); items && items->HoldsOneItem()) return "an enumeration";
        if (dynamic_cast<const TBooleanField*>(f)) return "a Boolean";
        if (auto* number = dynamic_cast<const TFloatField*>(f); (number && number->Currency()) || f->DataType() == ftCurrency)
            return "money";
        if (f->DataType() == ftDate) return "a date";
        return nullptr;
    }

    // Every editable column of a shown data grid, over a field of a kind that needs a knob, gives its
    // cell editor a knob.
    void CheckCellKnobs(TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (auto* grid = dynamic_cast<TCustomDBGridCo*>(c); grid && ShowsInForm(grid)) {
                const TfcGridOptions o = grid->Options();
                if (!(o & goEditing) || (o & goRowSelect) || grid->ReadOnly()) continue;
                for (int k = 0; k < grid->Columns()->Count(); ++k) {
                    TGdbColumn* column = (*grid->Columns())[k];
                    if (!column->Visible() || column->Options() != coNormal) continue;
                    const char* kind = KnobbedKind(column->GetField());
                    if (!kind) continue;
                    const TKnopkaKind knob = column->EditorKnopkaKind();
                    if (knob == knopNone)
                        Fault(c, "column \"" + std::string(column->Title()->ShownCaption()) + "\" edits " + kind +
                                     " in a cell editor without a knob");
                }
            }
            if (auto* wc = dynamic_cast<TWinControl*>(c)) CheckCellKnobs(wc);
        }
    }

    TCustomForm* fForm;
    const std::vector<TDrawnLine>& fLines;
    const std::vector<TAllowance>& fAllowed;
    std::vector<std::string> fFaults;
};

} // namespace layout
