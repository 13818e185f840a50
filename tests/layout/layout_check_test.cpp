// The layout check on small windows made for it: each case lays a few controls out and names the fault
// the check must find, or none.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout_check.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace layout {
namespace {

// The parent is passed as the owner too, so the controls go with the form and a case never deletes
// them. The name matters: ControlPath puts it at the head of each fault, where the cases look for
// it.
template <class T> T* Put(TWinControl* parent, int left, int top, int width, int height, const char* name) {
    auto* c = new T(parent);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

TLabel* Label(TWinControl* parent, const char* caption, int left, int top, int width, const char* name = "Lab") {
    auto* l = Put<TLabel>(parent, left, top, width, 16, name);
    // With automatic sizing the label would grow to its caption and could never cut it; switched
    // off, the width given by the case stands.
    l->SetAutoSize(false);
    l->SetCaption(caption);
    return l;
}

// The check of a window built by the case, shown on its own; the faults found, one text.
std::string FaultsOf(const std::function<void(TForm*)>& build,
                     const std::vector<TAllowance>& allowed = {}) {
    TForm form(nullptr);
    form.SetName("FCase");
    form.SetClientWidth(300);
    // The cases place their controls against this 300x200 client area: a label 16 px high at top
    // 192 ends at 208, 8 px outside.
    form.SetClientHeight(200);
    build(&form);
    form.Show();
    // The checker keeps a reference to this list, and its entries point at the form's controls, so
    // the check has to run while both are alive.
    std::vector<TDrawnLine> lines;
    ProcessPendingEvents();
    // Whatever painting was pending is done before recording starts. Everything is then marked for
    // repainting, so that the grab draws every text again with the recorder on; a control not
    // repainted would leave no lines to check.
    InvalidateAll(&form);
    RecordDrawnText(&lines);
    GrabControl(&form);
    // Recording stops here because the list is local to this function and must not be written to
    // after it returns.
    RecordDrawnText(nullptr);
    std::string all;
    // Any value of LAYOUT_DEBUG, even an empty one, prints each recorded text with its ink and
    // visible rectangles, to show why a case fails.
    if (getenv("LAYOUT_DEBUG"))
        for (auto& l : lines) printf("%s %s ink %s vis %s\n", l.Control->Name().c_str(), l.Text.c_str(), RectText(l.Ink).c_str(), RectText(l.Visible).c_str());
    for (const std::string& f : TLayoutCheck(&form, lines, allowed).Run())
        all += f + "\n";
    form.Hide();
    return all;
}

// Long enough to need more than 90 px of height at a width of 200, yet to fit in 180; the two
// paragraph cases rest on that.
const char* const kDefaultsNote =
    "Tarvelix cannot function without three default courses: Default, DNB and TEST. If you try to delete one of "
    "them, the course will be inserted again into the list.";

// One window to build and a part of the fault text it must give. A part is enough, so a cut
// caption needs no measures that depend on the font.
struct TCase {
    const char* Name;
    std::function<void(TForm*)> Build;
    const char* Finds; // "" when the window is right
};

TEST(LayoutCheck, FindsWhatIsWrongAndOnlyThat) {
    const std::vector<TCase> cases = {
        {"a label wide enough", [](TForm* f) { Label(f, "Booking Status:", 8, 8, 140); }, ""},
        {"a caption cut by its label's width",
         [](TForm* f) { Label(f, "Application Reference Number:", 8, 8, 120); }, "Lab: \"Application Reference Number:\" is cut"},
        {"a caption cut by the window's bottom",
         [](TForm* f) { Label(f, "Total", 8, 192, 60); }, "Lab: lies at (8,192)-(68,208), out of its parent's client area"},
        {"an accelerator drawn as such", [](TForm* f) { Label(f, "&Date:", 8, 8, 60); }, ""},
        {"an accelerator mark drawn as a character",
         [](TForm* f) { Label(f, "&Date:", 8, 8, 60)->SetShowAccelChar(false); }, "shows its accelerator mark"},
        {"a hint separator in a caption", [](TForm* f) { Label(f, "Help on|new instructor", 8, 8, 200); },
         "shows its hint separator"},
        {"two buttons apart",
         [](TForm* f) {
             Put<TButton>(f, 8, 160, 97, 33, "BtnOK")->SetCaption("OK");
             Put<TButton>(f, 113, 160, 97, 33, "BtnCancel")->SetCaption("Cancel");
         },
         ""},
        {"two buttons on top of each other",
         [](TForm* f) {
             // BtnOK runs from 8 to 105 and BtnCancel starts at 90, which gives the 15 px overlap
             // over the full 33 px of height.
             Put<TButton>(f, 8, 160, 97, 33, "BtnOK")->SetCaption("OK");
             Put<TButton>(f, 90, 160, 97, 33, "BtnCancel")->SetCaption("Cancel");
         },
         "BtnOK: at (8,160)-(105,193) overlaps BtnCancel at (90,160)-(187,193) by 15x33 px"},
        {"a label running under the next one",
         [](TForm* f) {
             // A label is not one of the plain layers LaidOver accepts, so the bounds alone
             // decide: 208 lies past 120, whatever room the letters leave.
             Label(f, "Thursday, 13 March 2025", 8, 8, 200, "LabDate");
             Label(f, "Booking Status:", 120, 8, 100, "LabStatus");
         },
         "LabDate: at (8,8)-(208,24) overlaps LabStatus"},
        {"a frame drawn around a control",
         [](TForm* f) {
             Put<TShape>(f, 6, 6, 120, 30, "Frame")->Brush()->SetStyle(bsClear);
             Put<TEdit>(f, 8, 8, 116, 26, "Ed");
         },
         ""},
        {"a frame partly under a control",
         [](TForm* f) {
             // The frame ends at 66 and the edit at 124. LaidOver does not ask the layer to
             // enclose the control, only to lie beneath it with no text or child of its own
             // covered.
             Put<TShape>(f, 6, 6, 60, 30, "Frame")->Brush()->SetStyle(bsClear);
             Put<TEdit>(f, 8, 8, 116, 26, "Ed");
         },
         ""},
        {"a plain panel under a button, clear of its controls",
         [](TForm* f) {
             auto* links = Put<TPanel>(f, 150, 0, 150, 200, "Links");
             links->SetBevelOuter(bvNone);
             // In the form's coordinates this label covers (158,8)-(218,24), well above the button
             // at top 160, so the panel counts as a plain layer.
             Label(links, "Help", 8, 8, 60);
             Put<TButton>(f, 190, 160, 97, 33, "BtnOK")->SetCaption("OK");
         },
         ""},
        {"a button covering a control of the panel under it",
         [](TForm* f) {
             auto* links = Put<TPanel>(f, 150, 0, 150, 200, "Links");
             links->SetBevelOuter(bvNone);
             // Moved by the panel's place, the memo covers (158,120)-(292,190) and meets the
             // button at (190,160)-(287,193), so the panel no longer passes as a plain layer.
             Put<TMemo>(links, 8, 120, 134, 70, "Memo");
             Put<TButton>(f, 190, 160, 97, 33, "BtnOK")->SetCaption("OK");
         },
         "Links: at (150,0)-(300,200) overlaps BtnOK"},
        {"an edit with a knob handler and its knob",
         [](TForm* f) {
             auto* e = Put<TfcEditEllipsis>(f, 8, 8, 200, 22, "Folder");
             e->SetKnopkaKind(knopEllipsis);
             e->OnKnopkaClick = [](TObject*) {};
         },
         ""},
        {"an edit with a knob handler and no knob kind (it gets the ellipsis knob)",
         [](TForm* f) { Put<TfcEditEllipsis>(f, 8, 8, 200, 22, "Folder")->OnKnopkaClick = [](TObject*) {}; },
         ""},
        {"an edit given a knob handler after its window was made, without a knob",
         [](TForm* f) {
             auto* e = Put<TfcEditEllipsis>(f, 8, 8, 200, 22, "Folder");
             // Asking for the widget makes the edit's window while it has no handler yet. The
             // handler set afterwards brings no knob, unlike in the case before.
             e->Widget();
             e->OnKnopkaClick = [](TObject*) {};
         },
         "Folder: has a knob handler but shows no knob"},
        {"a paragraph with room for its text",
         [](TForm* f) { Put<TfcParagraph>(f, 8, 8, 200, 180, "Par")->Lines()->Add(kDefaultsNote); }, ""},
        {"a paragraph too short for its last lines",
         [](TForm* f) { Put<TfcParagraph>(f, 8, 8, 200, 90, "Par")->Lines()->Add(kDefaultsNote); },
         "Par: \"Tarvelix ...\" is cut"},
        {"a grid's titles and a free text cell longer than its column",
         [](TForm* f) {
             auto* g = Put<TStringGrid>(f, 8, 8, 280, 120, "Grid");
             g->SetColCount(2);
             g->SetRowCount(2);
             g->SetFixedCols(0);
             g->SetColWidths(0, 80);
             g->SetColWidths(1, 80);
             g->SetCells(0, 0, "Date");
             g->SetCells(1, 0, "Name");
             g->SetCells(0, 1, "14/03/2025");
             // This name may run past its 80 px column, being free text below the title row; the
             // titles and the date above must fit.
             g->SetCells(1, 1, "Annabelle Worthington-Smythe");
         },
         ""},
        {"a grid's title and a date cut by a narrow column",
         [](TForm* f) {
             auto* g = Put<TStringGrid>(f, 8, 8, 280, 120, "Grid");
             g->SetColCount(2);
             g->SetRowCount(2);
             g->SetFixedCols(0);
             g->SetColWidths(0, 40);
             g->SetCells(0, 0, "Payment Date");
             g->SetCells(0, 1, "14/03/2025");
         },
         "Grid: \"Payment Date\" is cut"},
    };
    for (const TCase& c : cases) {
        const std::string found = FaultsOf(c.Build);
        // An empty Finds demands no fault at all; otherwise the expected text has to appear
        // somewhere among the faults, and others beside it do not fail the case.
        if (std::string(c.Finds).empty())
            EXPECT_EQ(found, "") << c.Name;
        else
            EXPECT_NE(found.find(c.Finds), std::string::npos) << c.Name << "\n" << found;
    }
}

TEST(LayoutCheck, ADateCutInAGridRowIsFoundAsWellAsItsTitle) {
    const std::string found = FaultsOf([](TForm* f) {
        auto* g = Put<TStringGrid>(f, 8, 8, 280, 120, "Grid");
        g->SetColCount(2);
        g->SetRowCount(2);
        g->SetFixedCols(0);
        g->SetColWidths(0, 40);
        // Digits and slashes alone make this a fixed-format value, so it must fit its 40 px column
        // even in a data row. The name beside it has letters and is left alone.
        g->SetCells(0, 1, "14/03/2025");
        g->SetCells(1, 1, "Annabelle Worthington-Smythe");
    });
    EXPECT_NE(found.find("\"14/03/2025\" is cut"), std::string::npos) << found;
    EXPECT_EQ(found.find("Annabelle"), std::string::npos) << found;
}

TEST(LayoutCheck, AnAllowedPairIsNotAFault) {
    auto build = [](TForm* f) {
        Put<TButton>(f, 8, 160, 97, 33, "BtnOK")->SetCaption("OK");
        Put<TButton>(f, 90, 160, 97, 33, "BtnCancel")->SetCaption("Cancel");
    };
    // The pair is named in the reverse of the order in which the check meets the buttons, since
    // Allowed accepts either order.
    EXPECT_EQ(FaultsOf(build, {{"TForm", "BtnCancel", "BtnOK", "stacked on purpose"}}), "");
    // An allowance counts only for the window class it names, so here the overlap is still
    // reported.
    EXPECT_NE(FaultsOf(build, {{"TFOther", "BtnCancel", "BtnOK", "another window's pair"}}), "");
}

} // namespace
} // namespace layout
