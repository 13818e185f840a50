#include "money/chartform.h"

#include <algorithm>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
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
#include "shell/dlg_parts.h"

using namespace money_parts;

namespace {
constexpr int PanelWidth = 220;
// The two halves of a chart column "field|title".
AnsiString FieldPart(const AnsiString& column) { return GetBefore(column, "|"); }
AnsiString TitlePart(const AnsiString& column) {
    const auto bar = column.find('|');
    return bar == AnsiString::npos ? column : column.substr(bar + 1);
}
} // namespace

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
        if (!fShown || fShown->Width() != Chart->Width() || fShown->Height() != Chart->Height()) fShown = Picture();
        Chart->Canvas()->Draw(0, 0, fShown.get());
    };

    int y = 44;
    TabBar = Button(this, this, "TabBar", "Bar", 10, y, 96);
    TabPie = Button(this, this, "TabPie", "Pie", 110, y, 96);
    TabBar->OnClick = [this](TObject*) { BuildSeries(0); };
    TabPie->OnClick = [this](TObject*) { BuildSeries(1); };
    y += 34;
    auto check = [this, &y](const char* name, const char* caption) {
        auto* c = new TCheckBox(this);
        c->SetName(name);
        c->SetParent(this);
        c->SetCaption(caption);
        c->SetBounds(12, y, 190, 20);
        c->OnClick = [this, c, name](TObject*) {
            Model.Settings.SetValue(name, c->Checked() ? 1 : 0);
            Redraw();
        };
        y += 24;
        return c;
    };
    MarkVisible = check("MarkVisible", "Marks Visible");
    Legend = check("Legend", "Legend");
    AxisVisible = check("AxisVisible", "Axis Visible");
    auto list = [this, &y](const char* name, const char* caption, std::initializer_list<const char*> items) {
        MakeCaptioned<TfcLabel>(this, "", caption, 12, y + 3);
        auto* c = new TComboBox(this);
        c->SetName(name);
        c->SetParent(this);
        c->SetBounds(90, y, 120, 22);
        for (const char* item : items) c->Items()->Add(item);
        c->OnChange = [this, c, name](TObject*) {
            Model.Settings.SetValue(name, c->ItemIndex());
            Redraw();
        };
        y += 28;
        return c;
    };
    MarkStyle = list("MarkStyle", "Marks:", {"[None]", "Value", "Percent", "Label", "Label Percent", "Label Value", "Legend",
                                             "Percent Total", "Label Percent Total", "X Value"});
    GradientDirection = list("GradientDirection", "Gradient:", {"[None]", "Top Bottom", "Bottom Top", "Left Right", "Right Left",
                                                                "From Center", "From Top Left", "From Bottom Left"});
    MakeCaptioned<TfcLabel>(this, "PointsLabel", "Points per page:", 12, y + 3);
    MaxPointsPerPage = new TEdit(this);
    MaxPointsPerPage->SetName("MaxPointsPerPage");
    MaxPointsPerPage->SetParent(this);
    MaxPointsPerPage->SetBounds(130, y, 80, 22);
    MaxPointsPerPage->SetText("0");
    MaxPointsPerPage->OnChange = [this](TObject*) {
        const int points = std::clamp(StrToIntDef(Trim(MaxPointsPerPage->Text()), 0), 0, 1000);
        Model.Settings.SetValue("MaxPointsPerPage", points);
        Model.SetPointsPerPage(points);
        UpdatePageInfo();
    };
    y += 32;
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
        (*navs[i])->SetBounds(12 + 50 * i, y, 46, 25);
        (*navs[i])->SetHint(navHints[i]);
        (*navs[i])->SetShowHint(true);
        (*navs[i])->OnClick = [this, i](TObject*) {
            const int page = i == 0 ? 1 : i == 1 ? Model.Page() - 1 : i == 2 ? Model.Page() + 1 : Model.PageCount();
            Model.SetPage(page);
            UpdatePageInfo();
        };
    }
    y += 30;
    PageNums = MakeCaptioned<TLabel>(this, "PageNums", "Page 1 of 1", 12, y);
    y += 30;
    auto link = [this, &y](const char* name, const char* caption, std::function<void()> click) {
        auto* l = MakeCaptioned<TfcLink>(this, name, caption, 12, y);
        l->OnClick = [click](TObject*) { click(); };
        y += 22;
        return l;
    };
    SaveAs = link("SaveAs", "Save bitmap as...", [this] {
        std::unique_ptr<TSaveDialog> d(new TSaveDialog(this));
        d->SetFilter("Picture (*.png)|*.png|Bitmap (*.bmp)|*.bmp");
        d->SetDefaultExt("png");
        d->SetInitialDir(Lif ? Lif->rStr("user", "img", "") : AnsiString());
        d->SetFileName(MakeValidFilename(Head1->Caption()));
        if (!d->Execute()) return;
        Picture()->SaveToFile(d->FileName());
        if (Lif) Lif->wStr("user", "img", ExtractFilePath(d->FileName()));
    });
    CopyBitmap = link("CopyBitmap", "Copy to Clipboard", [this] { CopyChartToClipboard(Model, Chart->Width(), Chart->Height()); });
    bPrint = link("bPrint", "Print", [this] {
        if (Ask("Send to Printer?")) PrintChart(Model, Model.Settings.Value("PrinterOrientation") == 1);
    });
    bSaveView = link("bSaveView", "Save view", [this] {
        std::unique_ptr<TSaveDialog> d(new TSaveDialog(this));
        d->SetFilter("Chart View (*.chartview)|*.chartview");
        d->SetDefaultExt("chartview");
        d->SetInitialDir(PathChartView());
        if (d->Execute()) SaveView(d->FileName());
    });
    LoadViewLink = link("LoadView", "Load view", [this] {
        std::unique_ptr<TOpenDialog> d(new TOpenDialog(this));
        d->SetFilter("Chart View (*.chartview)|*.chartview");
        d->SetInitialDir(PathChartView());
        if (d->Execute()) LoadView(d->FileName());
    });
    OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        TButton* b = key == VK_F5 ? NavFirst : key == VK_F6 ? NavPrev : key == VK_F7 ? NavNext : key == VK_F8 ? NavLast : nullptr;
        if (b) b->Click();
    };
    SetKeyPreview(true);
    ShowSettings();
}

TFChartForm::~TFChartForm() = default;

AnsiString TFChartForm::NormaliseColumn(const AnsiString& column) {
    if (FieldPart(column) == "MthNum" || column.empty()) return "|";
    return column.find('|') == AnsiString::npos ? column + "|" + column : column;
}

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
                const TBookmark mark = Data->GetBookmark();
                Data->DisableControls();
                for (Data->First(); !Data->Eof(); Data->Next()) {
                    series.Labels.push_back(labels->DisplayText());
                    series.Values.push_back(values->AsFloat());
                }
                if (!mark.empty() && Data->BookmarkValid(mark)) Data->GotoBookmark(mark);
                Data->EnableControls();
                Model.Series.push_back(std::move(series));
            }
        }
    } catch (const std::exception& e) {
        Application->ShowException(e);
        Model.Series.clear();
        ok = false;
    }
    // After a rebuild every point is on one page again.
    Model.SetPointsPerPage(0);
    UpdatePageInfo();
    return ok;
}

void TFChartForm::ShowSettings() {
    const TChartSettings& s = Model.Settings;
    MarkVisible->SetChecked(s.Value("MarkVisible") != 0);
    Legend->SetChecked(s.Value("Legend") != 0);
    AxisVisible->SetChecked(s.Value("AxisVisible") != 0);
    MarkStyle->SetItemIndex(s.Value("MarkStyle"));
    GradientDirection->SetItemIndex(s.Value("GradientDirection"));
    MaxPointsPerPage->SetText(IntToStr(s.Value("MaxPointsPerPage")));
    Model.SetPointsPerPage(0);
}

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

std::unique_ptr<TBitmap> TFChartForm::Picture() {
    return RenderChart(Model, std::max(1, Chart->Width()), std::max(1, Chart->Height()));
}

void TFChartForm::SaveView(const AnsiString& file) {
    TStringList lines;
    Model.Settings.SaveView(lines);
    lines.SaveToFile(file);
}

bool TFChartForm::LoadView(const AnsiString& file) {
    TStringList lines;
    lines.LoadFromFile(file);
    Model.Settings.LoadView(lines);
    ShowSettings();
    return BuildSeries(Model.Settings.Kind == ckPie ? 1 : 0);
}

void ShowChart(const AnsiString& title, TDataSet* data, const AnsiString& labels, const AnsiString& series2,
               const AnsiString& series1) {
    std::unique_ptr<TFChartForm> form(new TFChartForm(Application));
    form->Setup(title, data, series2, series1, labels);
    form->ShowModal();
}
