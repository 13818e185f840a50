/*
 * Draws a data set as a bar or pie chart in a window with a settings panel, and prints, copies or
 * saves the picture. Setup stores the data set and its column names, BuildSeries copies the rows
 * into Model.Series, and painting renders Model into a cached bitmap. A setting control writes its
 * value into Model.Settings under its own name and calls SettingChanged; ShowSettings goes the
 * other way, with fShowing set so that the controls' events do not write back. A change to the
 * model must end in Redraw, directly or through UpdatePageInfo, or the old bitmap stays on screen.
 */
#include "money/chartform.h"

#include <algorithm>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "money/money_parts.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "money/report_parts.h"
#include "platform/dataset/db.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_parts.h"
#include "shell/preview.h"
#include "platform/vcl/printers.h"
#include "foundation/fn_help.h"

using namespace money_parts;

namespace {
constexpr int PanelWidth = 220;

// The ranges of the number settings.
std::pair<int, int> NumberRange(const AnsiString& name) {
    // The constructor looks up the bounds of each number box here by setting name. A missing name
    // yields {0, 0}, so a new number box needs an entry or its range holds only 0.
    static const std::pair<const char*, std::pair<int, int>> ranges[] = {
        {"ArrowLength", {0, 100}}, {"Elevation", {0, 360}},  {"Perspective", {0, 1000}}, {"Rotation", {0, 360}},
        {"Tilt", {0, 360}},        {"D3Percent", {1, 100}},  {"BarWPercent", {1, 100}},  {"ExplodeBig", {0, 100}},
        {"Zoom", {0, 100}},        {"MaxPointsPerPage", {0, 1000}}};
    for (const auto& [setting, range] : ranges)
        if (name == setting) return range;
    return {0, 0};
}
// The two halves of a chart column "field|title".
AnsiString FieldPart(const AnsiString& column) { return GetBefore(column, "|"); }
AnsiString TitlePart(const AnsiString& column) {
    const auto bar = column.find('|');
    return bar == AnsiString::npos ? column : column.substr(bar + 1);
}
} // namespace

// Builds the panel page by page: newLeaf starts a page and the helpers add rows to it from y
// downwards. The pages must be made in the order of the menu entries, because the menu index picks
// the page. The settings are shown last, once the controls exist.
TFChartForm::TFChartForm(TComponent* owner) : TFBaseWinCpp(owner, 2) {
    SetName("FChartForm");
    SetCaption("Data Chart");
    SetHelpTopic("Q_2550-Chart.htm");
    SetClientWidth(1021);
    SetClientHeight(563);
    Constraints().MinWidth = 1021;
    Constraints().MinHeight = 563;
    ForceDirectories(PathChartView());
    Head1 = MakeHeadBar(this, "Data Chart");

    Chart = new TPaintBox(this);
    Chart->SetName("Chart");
    Chart->SetParent(this);
    Chart->SetBounds(PanelWidth, 34, ClientWidth() - PanelWidth, ClientHeight() - 34);
    Chart->SetAnchors(akLeft | akTop | akRight | akBottom);
    Chart->OnPaint = [this](TObject*) {
        // The screen picture is rendered only when none is cached or the size has changed, so
        // several Redraw calls before one paint cost one rendering.
        if (!fShown || fShown->Width() != Chart->Width() || fShown->Height() != Chart->Height()) fShown = Picture();
        Chart->Canvas()->Draw(0, 0, fShown.get());
    };

    // The settings panel: the page menu, one page of controls at a time, then the page buttons.
    LeafMenu1 = new TComboBox(this);
    LeafMenu1->SetName("LeafMenu1");
    LeafMenu1->SetParent(this);
    LeafMenu1->SetStyle(csDropDownList);
    LeafMenu1->SetBounds(10, 44, PanelWidth - 20, 24);
    for (const char* page : {"Marks", "Perspective", "Colours", "View", "File", "Help"}) LeafMenu1->Items()->Add(page);
    LeafMenu1->OnChange = [this](TObject*) { ShowLeaf(LeafMenu1->ItemIndex()); };
    TPanel* leaf = nullptr;
    int y = 0;
    // leaf and y are shared by reference with the helpers below, so the order of their calls is
    // the layout. A page is 316 high; the fullest, LeafView, ends at y 270.
    auto newLeaf = [this, &leaf, &y](const char* name) {
        leaf = new TPanel(this);
        leaf->SetName(name);
        leaf->SetParent(this);
        leaf->SetBevelOuter(bvNone);
        leaf->SetCaption("");
        leaf->SetBounds(0, 74, PanelWidth, 316);
        leaf->SetParentColor(true);
        Leaves.push_back(leaf);
        y = 4;
    };
    auto label = [this, &leaf, &y](const char* name, const char* caption) {
        return MakeCaptioned<TfcLabel>(leaf, name, caption, 12, y + 3);
    };
    auto check = [this, &leaf, &y](const char* name, const char* caption) {
        auto* c = new TCheckBox(this);
        c->SetName(name);
        c->SetParent(leaf);
        c->SetCaption(caption);
        c->SetBounds(12, y, 196, 20);
        // The handler keeps name as a bare pointer beyond this call, so check, list and number
        // must be given string literals.
        c->OnClick = [this, c, name](TObject*) {
            // ShowSettings changes the controls too; without this test each of those changes would
            // be written back and redraw the chart.
            if (fShowing) return;
            Model.Settings.SetValue(name, c->Checked() ? 1 : 0);
            SettingChanged(name);
        };
        SettingControls.push_back({name, c});
        y += 24;
        return c;
    };
    // A list beside its caption, or below a caption too long to leave it room.
    auto list = [this, &leaf, &y, &label](const char* name, const char* caption, std::initializer_list<const char*> items,
                                          bool below = false) {
        label((AnsiString(name) + "Label").c_str(), caption);
        if (below) y += 20;
        auto* c = new TComboBox(this);
        c->SetName(name);
        c->SetParent(leaf);
        c->SetStyle(csDropDownList);
        c->SetBounds(90, y, 120, 22);
        for (const char* item : items) c->Items()->Add(item);
        c->OnChange = [this, c, name](TObject*) {
            if (fShowing) return;
            // The item index is the stored value, so the items must keep their order: "Percent",
            // the third item of MarkStyle, stores 2.
            Model.Settings.SetValue(name, c->ItemIndex());
            SettingChanged(name);
        };
        SettingControls.push_back({name, c});
        y += 28;
        return c;
    };
    // A number box: the checked editor of a whole number in the setting's range; a typed number is
    // applied as it is typed, what is no number of the range is refused (leaving the box says why).
    auto number = [this, &leaf, &y, &label](const char* name, const char* caption) {
        label((AnsiString(name) + "Label").c_str(), caption);
        const auto [min, max] = NumberRange(name);
        auto* c = new TfcDbEditScroll(this);
        c->SetName(name);
        c->SetParent(leaf);
        c->SetBounds(130, y, 80, 22);
        c->WFakeMin(min);
        c->WFakeMax(max);
        c->SetFakeDisplayLabel(AnsiString(caption).substr(0, AnsiString(caption).size() - 1));
        c->SetKnopkaKind(knopRolNumber);
        c->OnChange = [this, c, name](TObject*) {
            int value = 0;
            if (fShowing || !money_detail::PeekInteger(c, value)) return;
            Model.Settings.SetValue(name, value);
            SettingChanged(name);
        };
        SettingControls.push_back({name, c});
        y += 28;
        return c;
    };
    auto link = [this, &leaf, &y](const char* name, const char* caption, std::function<void()> click) {
        auto* l = MakeCaptioned<TfcLink>(leaf, name, caption, 12, y);
        l->OnClick = [click](TObject*) { click(); };
        y += 22;
        return l;
    };

    newLeaf("LeafMarks");
    check("Arrow", "Arrow");
    number("ArrowLength", "Arrow Length:");
    check("FrameVisible", "Frame Visible");
    MarkVisible = check("MarkVisible", "Visible");
    check("MarkTransparent", "Transparent");
    MarkStyle = list("MarkStyle", "Style:", {"[None]", "Value", "Percent", "Label", "Label Percent", "Label Value", "Legend",
                                             "Percent Total", "Label Percent Total", "X Value"});
    for (int i = 0; i < 2; ++i) {
        const AnsiString name = "MarkBack" + IntToStr(i + 1);
        MarkBackLinks[size_t(i)] = link(name.c_str(), ("Background Series " + IntToStr(i + 1)).c_str(), [this, i] {
            TColor color = MarkBacks[size_t(i)];
            if (!SelectColor(color)) return;
            // The colour is kept in MarkBacks, where BuildSeries finds it at the next rebuild, and
            // also given to the present series of this index, if there is one.
            MarkBacks[size_t(i)] = color;
            if (size_t(i) < Model.Series.size()) Model.Series[size_t(i)].MarkBack = color;
            Redraw();
        });
    }

    newLeaf("LeafAngles");
    check("Orthogonal", "Orthogonal");
    number("Elevation", "Elevation:");
    number("Perspective", "Perspective:");
    number("Rotation", "Rotation:");
    number("Tilt", "Tilt:");

    newLeaf("LeafColours");
    GradientDirection = list("GradientDirection", "Background Gradient:",
                             {"[None]", "Top Bottom", "Bottom Top", "Left Right", "Right Left", "From Center",
                              "From Top Left", "From Bottom Left"},
                             true);
    link("StartColour", "Start Colour", [this] {
        if (SelectColor(Model.Settings.StartColor)) Redraw();
    });
    link("EndColour", "End Colour", [this] {
        if (SelectColor(Model.Settings.EndColor)) Redraw();
    });
    check("SingleColor", "Bar/Slice single colour");

    newLeaf("LeafView");
    check("D3", "3D");
    number("D3Percent", "3D Percent:");
    check("D3Walls", "3D Walls");
    AxisVisible = check("AxisVisible", "Axis Visible");
    check("Dark3D", "Dark side");
    Legend = check("Legend", "Legend");
    TabBar = Button(leaf, this, "TabBar", "Bar", 10, y, 96);
    TabPie = Button(leaf, this, "TabPie", "Pie", 110, y, 96);
    TabBar->OnClick = [this](TObject*) { BuildSeries(0); };
    TabPie->OnClick = [this](TObject*) { BuildSeries(1); };
    y += 34;
    list("BarStyle", "Style:", {"Rectangle", "Pyramid", "Inverted Pyramid", "Cilinder", "Ellipse", "Arrow", "Gradient"});
    number("BarWPercent", "Width Percent:");
    number("ExplodeBig", "Explode biggest:");

    newLeaf("LeafFile");
    number("Zoom", "Zoom:");
    MaxPointsPerPage = number("MaxPointsPerPage", "Points per page:");
    list("PrinterOrientation", "Printer Orientation:", {"Portrait", "Landscape"}, true);
    y += 6;
    SaveAs = link("SaveAs", "Save bitmap as...", [this] {
        std::unique_ptr<TSaveDialog> d(new TSaveDialog(this));
        d->SetTitle("Save bitmap as");
        d->SetFilter("Picture (*.png)|*.png|Bitmap (*.bmp)|*.bmp");
        d->SetDefaultExt("png");
        d->SetInitialDir(Lif ? Lif->rStr("user", "img", "") : AnsiString());
        d->SetFileName(MakeValidFilename(Head1->Caption()));
        if (!d->Execute()) return;
        Picture()->SaveToFile(d->FileName());
        if (Lif) Lif->wStr("user", "img", ExtractFilePath(d->FileName()));
    });
    CopyBitmap = link("CopyBitmap", "Copy to Clipboard", [this] { CopyChartToClipboard(Model, Chart->Width(), Chart->Height()); });
    bPrint = link("bPrint", "Print", [this] { PrintClick(); });
    bSaveView = link("bSaveView", "Save view", [this] {
        std::unique_ptr<TSaveDialog> d(new TSaveDialog(this));
        d->SetTitle("Save view");
        d->SetFilter("Chart View (*.chartview)|*.chartview");
        d->SetDefaultExt("chartview");
        d->SetInitialDir(PathChartView());
        if (d->Execute()) SaveView(d->FileName());
    });
    LoadViewLink = link("LoadView", "Load view", [this] {
        std::unique_ptr<TOpenDialog> d(new TOpenDialog(this));
        d->SetTitle("Load view");
        d->SetFilter("Chart View (*.chartview)|*.chartview");
        d->SetInitialDir(PathChartView());
        if (d->Execute()) LoadView(d->FileName());
    });

    newLeaf("LeafHelp");
    link("HelpOnChart", "Help on Chart", [this] { GotoTopicHelp(HelpKeyword()); });

    const char* navNames[] = {"NavFirst", "NavPrev", "NavNext", "NavLast"};
    const char* navCaptions[] = {"|<", "<", ">", ">|"};
    const char* navHints[] = {"First page - F5 key", "Previous page - F6 key", "Next page - F7 key", "Last page - F8 key"};
    TButton** navs[] = {&NavFirst, &NavPrev, &NavNext, &NavLast};
    // Small push buttons side by side: the themed buttons keep their face's width, too wide for four.
    for (int i = 0; i < 4; ++i) {
        *navs[i] = new TButton(this);
        (*navs[i])->SetName(navNames[i]);
        (*navs[i])->SetParent(this);
        (*navs[i])->SetCaption(navCaptions[i]);
        (*navs[i])->SetBounds(12 + 50 * i, 400, 46, 25);
        (*navs[i])->SetHint(navHints[i]);
        (*navs[i])->SetShowHint(true);
        (*navs[i])->OnClick = [this, i](TObject*) {
            // From page 3 of 5 the four buttons ask for pages 1, 2, 4 and 5.
            const int page = i == 0 ? 1 : i == 1 ? Model.Page() - 1 : i == 2 ? Model.Page() + 1 : Model.PageCount();
            Model.SetPage(page);
            UpdatePageInfo();
        };
    }
    PageNums = MakeCaptioned<TLabel>(this, "PageNums", "Page 1 of 1", 12, 432);
    // F5 to F8 turn the pages; the other keys keep the base window's handling (Esc closes the chart).
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        TButton* b = key == VK_F5 ? NavFirst : key == VK_F6 ? NavPrev : key == VK_F7 ? NavNext : key == VK_F8 ? NavLast : nullptr;
        if (!b) {
            FormKeyDown(sender, key, shift);
            return;
        }
        // The key takes the same path as a click on the button; setting key to 0 afterwards marks
        // it as handled, so the focused control does not act on it.
        b->Click();
        key = 0;
    };
    SetKeyPreview(true);
    ShowSettings();
    // Opens on the File page. In a derived window this call still runs the version of this class,
    // as the derived part is not constructed yet.
    ShowLeaf(4);
}

TFChartForm::~TFChartForm() {
    // The number editors let their values go as they are freed: no setting changes meanwhile.
    for (const auto& [name, control] : SettingControls)
        if (auto* e = dynamic_cast<TfcDbEditScroll*>(control)) e->OnChange = nullptr;
}

// Gives a series column the form "field|title": "Amount" becomes "Amount|Amount" and
// "Amount|Total" stays. An empty column or the field MthNum becomes "|", which BuildSeries skips.
AnsiString TFChartForm::NormaliseColumn(const AnsiString& column) {
    if (FieldPart(column) == "MthNum" || column.empty()) return "|";
    return column.find('|') == AnsiString::npos ? column + "|" + column : column;
}

// series2 comes before series1 here. The data set is kept as a pointer and read again when Bar or
// Pie is clicked or a view is loaded, so it must outlive the window's use. The result is false
// only when reading the columns threw.
bool TFChartForm::Setup(const AnsiString& title, TDataSet* data, const AnsiString& series2, const AnsiString& series1,
                        const AnsiString& labels) {
    Head1->SetCaption(title);
    Model.Title = title;
    Data = data;
    LabelsColumn = labels;
    Series1Column = NormaliseColumn(series1);
    Series2Column = NormaliseColumn(series2);
    const bool built = BuildSeries(Model.Settings.Kind == ckPie ? 1 : 0);
    Model.SetPointsPerPage(0);
    UpdatePageInfo();
    return built;
}

// Makes one pass over the rows for each value column, pairing the value with the label text of the
// same row. Kind 1 is a pie, any other number a bar. Without an active data set the chart is empty
// and the result is still true.
bool TFChartForm::BuildSeries(int kind) {
    Model.Series.clear();
    Model.Settings.Kind = kind == 1 ? ckPie : ckBar;
    bool ok = true;
    try {
        if (Data && Data->Active()) {
            TField* labels = Data->FieldByName(FieldPart(LabelsColumn));
            for (const AnsiString& column : {Series1Column, Series2Column}) {
                if (FieldPart(column).empty()) continue;
                TField* values = Data->FieldByName(FieldPart(column));
                TChartSeries series;
                series.Title = TitlePart(column);
                // The number of series built so far is the index this one will get, so the first
                // series drawn takes the first background even if Series1Column was skipped.
                series.MarkBack = MarkBacks[Model.Series.size()];
                // The scan moves the data set's cursor, which a grid may share: the bookmark
                // brings the old row back, and disabled controls keep the grid from following
                // every step.
                const TBookmark mark = Data->GetBookmark();
                Data->DisableControls();
                for (Data->First(); !Data->Eof(); Data->Next()) {
                    series.Labels.push_back(labels->DisplayText());
                    series.Values.push_back(values->AsFloat());
                }
                if (!mark.empty() && Data->BookmarkValid(mark)) Data->GotoBookmark(mark);
                Data->EnableControls();
                // Labels and values are copies, so later painting does not read the data set.
                Model.Series.push_back(std::move(series));
            }
        }
    } catch (const std::exception& e) {
        Application->ShowException(e);
        // A failure in the second column drops the first series too, so no half-built chart is
        // shown.
        Model.Series.clear();
        ok = false;
    }
    // After a rebuild every point is on one page again.
    Model.SetPointsPerPage(0);
    UpdatePageInfo();
    // The open page is shown again because the number of series decides which background links are
    // enabled. The call is virtual, so a derived window renews its layout here as well.
    if (LeafMenu1) ShowLeaf(LeafMenu1->ItemIndex());
    return ok;
}

void TFChartForm::ShowSettings() {
    const TChartSettings& s = Model.Settings;
    fShowing = true;
    for (const auto& [name, control] : SettingControls) {
        if (auto* c = dynamic_cast<TCheckBox*>(control)) c->SetChecked(s.Value(name) != 0);
        else if (auto* l = dynamic_cast<TComboBox*>(control)) l->SetItemIndex(s.Value(name));
        else if (auto* e = dynamic_cast<TfcDbEditScroll*>(control)) e->WFakeValue(IntToStr(s.Value(name)));
    }
    fShowing = false;
    // Orthogonal may just have changed while fShowing kept SettingChanged from running, so the
    // angle boxes are brought in line here.
    ShowAngleBoxesState();
    Model.SetPointsPerPage(0);
}

// Expects the new value to be in Model.Settings already. Points per page change the number of
// pages, so that setting goes through UpdatePageInfo, which also redraws.
void TFChartForm::SettingChanged(const AnsiString& name) {
    if (name == "MaxPointsPerPage") {
        Model.SetPointsPerPage(Model.Settings.Value(name));
        UpdatePageInfo();
        return;
    }
    if (name == "Orthogonal") ShowAngleBoxesState();
    Redraw();
}

void TFChartForm::ShowAngleBoxesState() {
    // An orthogonal view has no viewing angles to set.
    const bool free = Model.Settings.Value("Orthogonal") == 0;
    for (const char* name : {"Elevation", "Perspective", "Rotation", "Tilt"})
        for (const AnsiString& part : {AnsiString(name), AnsiString(name) + "Label"})
            if (auto* c = dynamic_cast<TControl*>(FindComponent(part))) c->SetEnabled(free);
}

void TFChartForm::ShowLeaf(int page) {
    // An index of -1, a menu with nothing selected, or one past the last page leaves the present
    // page as it is.
    if (page < 0 || page >= int(Leaves.size())) return;
    LeafMenu1->SetItemIndex(page);
    for (size_t i = 0; i < Leaves.size(); ++i) Leaves[i]->SetVisible(int(i) == page);
    // The series' background links serve only the series there are.
    for (size_t i = 0; i < MarkBackLinks.size(); ++i) MarkBackLinks[i]->SetEnabled(i < Model.Series.size());
}

// Ends in Redraw, so callers that change the page or the page count need no redraw of their own.
void TFChartForm::UpdatePageInfo() {
    PageNums->SetCaption(Format("Page %d of %d", {Model.Page(), Model.PageCount()}));
    const bool paged = Model.PageCount() > 1;
    for (TButton* b : {NavFirst, NavPrev, NavNext, NavLast}) b->SetEnabled(paged);
    Redraw();
}

void TFChartForm::Redraw() {
    fShown.reset();
    if (Chart) Chart->Invalidate();
}

// The lower bound of 1 keeps a chart squeezed to no width or height from asking for an empty
// bitmap.
std::unique_ptr<TBitmap> TFChartForm::Picture() {
    return RenderChart(Model, std::max(1, Chart->Width()), std::max(1, Chart->Height()));
}

void TFChartForm::PrintClick() {
    if (!Ask("Send to Printer?")) return;
    // Without a printer the chart becomes a PDF file, as a report does: the user names it (the chart's title
    // in the output folder is offered) and is told where it went.
    TPrinter* printer = Printer();
    // Stays empty when a printer or an output file name already set is used. Below, it decides
    // whether the name is reset and whether the success message appears.
    AnsiString pdf;
    if (printer->OutputFileName().empty() && printer->Printers().empty()) {
        pdf = AskPdfOutputFile(this, "Save the chart as a PDF file", Head1->Caption().empty() ? AnsiString("Chart") : Head1->Caption());
        if (pdf.empty()) return;
        printer->SetOutputFileName(pdf);
    }
    const bool printed = PrintChart(Model, Model.Settings.Value("PrinterOrientation") == 1);
    // Printer() is shared by the whole program, so a name left behind would send the next print to
    // this file as well.
    if (!pdf.empty()) printer->SetOutputFileName("");
    if (!printed)
        ErrorMsg("The chart could not be printed.\rCheck that a printer is installed and ready.");
    else if (!pdf.empty())
        Inform("The chart was saved as a PDF file:\r" + FromOSPath(ToOSPath(pdf)));
}

void TFChartForm::SaveView(const AnsiString& file) {
    TStringList lines;
    Model.Settings.SaveView(lines);
    lines.SaveToFile(file);
}

// The loaded settings go into the panel first, then the series are rebuilt for the loaded kind,
// which also redraws; any kind but pie ends as bar.
bool TFChartForm::LoadView(const AnsiString& file) {
    TStringList lines;
    lines.LoadFromFile(file);
    Model.Settings.LoadView(lines);
    ShowSettings();
    return BuildSeries(Model.Settings.Kind == ckPie ? 1 : 0);
}

// The labels column comes before the series here, while Setup takes it last. The form is freed
// once ShowModal returns, so data need only live for this call. The window opens even if Setup
// returns false, then with an empty chart.
void ShowChart(const AnsiString& title, TDataSet* data, const AnsiString& labels, const AnsiString& series2,
               const AnsiString& series1) {
    std::unique_ptr<TFChartForm> form(new TFChartForm(Application));
    form->Setup(title, data, series2, series1, labels);
    form->ShowModal();
}
