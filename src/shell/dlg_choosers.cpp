// The colour, font and folder choosers and the transparency setting.

#include "shell/dlg_choosers.h"

#include <algorithm>
#include <cmath>

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/pops.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_input.h"

// ------------------------------------------------------------------------------------- named colours

namespace {

// Takes a colour written as red, green, blue and swaps the outer bytes, because TColor keeps red
// in the lowest byte: 0xFF8040 becomes 0x4080FF.
constexpr TColor Rgb(unsigned rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

} // namespace

// Built once, at the first call. The position is what links this list to the combo box of the
// colour dialog, which is filled in the same order, and entry 0 must stay "[None]", because index
// 0 is read as no choice.
const std::vector<TNamedColor>& NamedColors() {
    static const std::vector<TNamedColor> list = {
        {"[None]", clNone},
        {"Application workspace", clAppWorkSpace},
        {"Desktop background", clBackground},
        {"Title bar Active Caption", clActiveCaption},
        {"Title bar Active Caption Text", clCaptionText},
        {"Title bar Inactive Caption", clInactiveCaption},
        {"Title bar Inactive Caption Text", clInactiveCaptionText},
        {"Title bar Gradient Active Caption", clGradientActiveCaption},
        {"Title bar Gradient Inactive Caption", clGradientInactiveCaption},
        {"Windows Active Border", clActiveBorder},
        {"Windows Inactive Border", clInactiveBorder},
        {"Windows Background", clWindow},
        {"Windows frames", clWindowFrame},
        {"Windows Text", clWindowText},
        {"Button Face", clBtnFace},
        {"Button Highlight", clBtnHighlight},
        {"Button Shadow", clBtnShadow},
        {"Button Text", clBtnText},
        {"3D Dark shadow", cl3DDkShadow},
        {"3D Light color", cl3DLight},
        {"Menu Background", clMenu},
        {"Menu Bar", clMenuBar},
        {"Menu Highlight", clMenuHighlight},
        {"Menu Text", clMenuText},
        {"Highlight", clHighlight},
        {"Highlight Text", clHighlightText},
        {"Gray Text", clGrayText},
        {"Hot Light", clHotLight},
        {"Info Background", clInfoBk},
        {"Info Text", clInfoText},
        {"Scroll bar", clScrollBar},
        {"Red", Rgb(0xFF0000)},
        {"Maroon", Rgb(0x800000)},
        {"Fuchsia", Rgb(0xFF00FF)},
        {"Purple", Rgb(0x800080)},
        {"Yellow", Rgb(0xFFFF00)},
        {"Cream", Rgb(0xFFFBF0)},
        {"Green", Rgb(0x008000)},
        {"Olive green", Rgb(0x808000)},
        {"Lime green", Rgb(0x00FF00)},
        {"Mint green", Rgb(0xC0DCC0)},
        {"Teal", Rgb(0x008080)},
        {"Aqua", Rgb(0x00FFFF)},
        {"Sky blue", Rgb(0xA6CAF0)},
        {"Blue", Rgb(0x0000FF)},
        {"Navy blue", Rgb(0x000080)},
        {"White", Rgb(0xFFFFFF)},
        {"Black", Rgb(0x000000)},
        {"Silver", Rgb(0xC0C0C0)},
        {"Gray", Rgb(0x808080)},
        {"Medium Gray", Rgb(0xA0A0A4)},
        {"Dark Gray", Rgb(0x808080)},
        {"Light Gray", Rgb(0xC0C0C0)},
    };
    return list;
}

int NamedColorIndex(TColor color) {
    const auto& list = NamedColors();
    // Searches from the end, so of two entries with the same value the later one wins: 0x808080
    // gives "Dark Gray", not "Gray". Entry 0 is not compared; its index is the answer when nothing
    // matches. System colours are compared by their code, not by the colour they show at present.
    for (int i = int(list.size()) - 1; i > 0; --i)
        if (list[size_t(i)].Color == color) return i;
    return 0;
}

// ------------------------------------------------------------------------------------- colour dialog

namespace {

// The hue, saturation and luminance of the colour dialog, each 0 to 240 (hue 0 to 239).
struct THls {
    // The order is hue, luminance, saturation, while the dialog's edits show saturation before
    // luminance. The brace initialisers below rely on this order, so moving a field would silently
    // swap values.
    int H = 0, L = 0, S = 0;
};

constexpr int kHlsMax = 240;

// Finds luminance from the sum of the largest and smallest channel, saturation from their
// difference and hue from which channel is largest. Pure red (255, 0, 0) gives luminance 61455 /
// 510 = 120, saturation 240 and hue 0; pure green has hue 80 and pure blue hue 160.
THls RgbToHls(TColor c) {
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    THls out;
    out.L = ((mx + mn) * kHlsMax + 255) / (2 * 255);
    // A grey has no difference between its channels. It must leave here, because the difference is
    // a divisor below.
    if (mx == mn) {
        out.S = 0;
        out.H = 160; // undefined hue: the dialog's blue
        return out;
    }
    const int d = mx - mn;
    // Dark colours are measured against their distance from black, light ones against their
    // distance from white. Half of the divisor is added so that the integer division rounds.
    // Neither divisor can be 0, since the channels differ.
    out.S = out.L <= kHlsMax / 2 ? (d * kHlsMax + (mx + mn) / 2) / (mx + mn)
                                  : (d * kHlsMax + (2 * 255 - mx - mn) / 2) / (2 * 255 - mx - mn);
    const double rd = double(mx - r) / d, gd = double(mx - g) / d, bd = double(mx - b) / d;
    // Red, green and blue sit at 0, 2 and 4 sixths of the circle, and the other two channels pull
    // the hue to either side. For orange (255, 128, 0) this is 1 - 127 / 255 = 0.502, and times 40
    // gives hue 20.
    double h = r == mx ? bd - gd : g == mx ? 2 + rd - bd : 4 + gd - rd;
    h *= kHlsMax / 6.0;
    // Reds that lean to blue come out negative: (255, 0, 128) gives about -20 and becomes 220. The
    // remainder taken after rounding turns a 240 back into 0, so the hue stays within 0 to 239.
    if (h < 0) h += kHlsMax;
    out.H = int(std::lround(h)) % kHlsMax;
    return out;
}

// One channel's level for a hue: it rises from n1 to n2 between 0 and 40, stays at n2 up to 120,
// falls back to n1 at 160 and stays there. The callers shift a hue of 0 to 239 by 80 at most, so a
// single turn of the circle is enough to bring it into range.
double HueToRgb(double n1, double n2, double hue) {
    if (hue < 0) hue += kHlsMax;
    if (hue > kHlsMax) hue -= kHlsMax;
    if (hue < kHlsMax / 6.0) return n1 + (n2 - n1) * hue / (kHlsMax / 6.0);
    if (hue < kHlsMax / 2.0) return n2;
    if (hue < kHlsMax * 2 / 3.0) return n1 + (n2 - n1) * (kHlsMax * 2 / 3.0 - hue) / (kHlsMax / 6.0);
    return n1;
}

TColor HlsToRgb(const THls& hls) {
    int r, g, b;
    if (hls.S == 0) {
        r = g = b = hls.L * 255 / kHlsMax;
    } else {
        const double l = hls.L, s = hls.S;
        // m2 and m1 are the levels of the strongest and the weakest channel, on the scale of 240.
        // For hue 0, luminance 120 and saturation 240 they are 240 and 0; red is read at hue 80
        // and gets 240, green at 0 and blue at 160 get 0, which is pure red again.
        const double m2 = l <= kHlsMax / 2.0 ? l * (kHlsMax + s) / kHlsMax : l + s - l * s / kHlsMax;
        const double m1 = 2 * l - m2;
        const auto channel = [&](double hue) {
            // Brings a level from the scale of 240 to that of 255, rounded, and clamped so that a
            // rounding overshoot cannot spill into the neighbouring byte of the colour.
            return std::clamp(int(std::lround(HueToRgb(m1, m2, hue) * 255 / kHlsMax)), 0, 255);
        };
        r = channel(hls.H + kHlsMax / 3.0);
        g = channel(hls.H);
        b = channel(hls.H - kHlsMax / 3.0);
    }
    return TColor(r | (g << 8) | (b << 16));
}

// The 48 basic colours of the colour dialog, row by row.
const TColor kBasic[48] = {
    Rgb(0xFF8080), Rgb(0xFFFF80), Rgb(0x80FF80), Rgb(0x00FF80), Rgb(0x80FFFF), Rgb(0x0080FF), Rgb(0xFF80C0), Rgb(0xFF80FF),
    Rgb(0xFF0000), Rgb(0xFFFF00), Rgb(0x80FF00), Rgb(0x00FF40), Rgb(0x00FFFF), Rgb(0x0080C0), Rgb(0x8080C0), Rgb(0xFF00FF),
    Rgb(0x804040), Rgb(0xFF8040), Rgb(0x00FF00), Rgb(0x008080), Rgb(0x004080), Rgb(0x8080FF), Rgb(0x800040), Rgb(0xFF0080),
    Rgb(0x800000), Rgb(0xFF8000), Rgb(0x008000), Rgb(0x008040), Rgb(0x0000FF), Rgb(0x0000A0), Rgb(0x800080), Rgb(0x8000FF),
    Rgb(0x400000), Rgb(0x804000), Rgb(0x004000), Rgb(0x004040), Rgb(0x000080), Rgb(0x000040), Rgb(0x400040), Rgb(0x400080),
    Rgb(0x000000), Rgb(0x808000), Rgb(0x808040), Rgb(0x808080), Rgb(0x408080), Rgb(0xC0C0C0), Rgb(0x400040), Rgb(0xFFFFFF),
};

// The painting and the hit test of the swatches share these sizes, so a click finds the swatch
// that was drawn there.
constexpr int kCellW = 20, kCellH = 18, kCols = 8;
// Positions are scaled by the size less 1, so that the last pixel reaches the end of the range: x
// = 174 gives hue 239 and y = 150 gives saturation 0.
constexpr int kSpectrumW = 175, kSpectrumH = 151;

AnsiString CustomFile() {
    return MeFname("CDlg.ini");
}

AnsiString CustomKey(int i) {
    // The sixteen slots are stored under the keys ColorA to ColorP.
    return AnsiString("Color") + char('A' + i);
}

} // namespace

// The colour dialog: the basic and custom colours, the spectrum and luminance bar with their edits, and
// the list of named colours.
class TFColorDlg : public TForm {
public:
    explicit TFColorDlg(TComponent* owner);

    TPaintBox* Basic = nullptr;
    TPaintBox* Custom = nullptr;
    TPaintBox* Spectrum = nullptr;
    TPaintBox* LumBar = nullptr;
    TPaintBox* Preview = nullptr;
    TEdit* EditHue = nullptr;
    TEdit* EditSat = nullptr;
    TEdit* EditLum = nullptr;
    TEdit* EditRed = nullptr;
    TEdit* EditGreen = nullptr;
    TEdit* EditBlue = nullptr;
    TButton* BtnAddCustom = nullptr;
    TComboBox* SystemColors = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;

    // Two rows of eight. SelectColor fills them from the settings file before the dialog shows,
    // and a slot without a readable entry stays white.
    std::vector<TColor> CustomColors = std::vector<TColor>(16, clWhite);
    // The palette's colour (plain RGB).
    TColor Current() const { return HlsToRgb(fHls); }
    // Shows the colour (a system colour by its value now) without touching the list.
    void ShowColor(TColor color);
    // What OK gives: the listed colour, or the palette's under "[None]".
    TColor Result() const;
    // Any command other than the list: the list goes back to "[None]".
    void OtherCommand();

private:
    void EditChanged(TEdit* edit);
    void PaintSwatches(TPaintBox* box, const TColor* colors, int count);
    int SwatchAt(int x, int y, int count) const;
    TEdit* MakeEdit(const char* name, const char* label, int left, int top);
    // The palette's colour is held here alone. Current converts it at each call, and the edits are
    // copies that EditChanged reads back after typing.
    THls fHls;
    // Set while code writes into the edits. Without it each written text would come back through
    // EditChanged, be converted again and put the list back to "[None]".
    bool fUpdating = false;
    // The slot the next "Add to Custom Colors" overwrites; a click on a custom swatch moves it
    // there.
    int fCustomSlot = 0;
};

TFColorDlg::TFColorDlg(TComponent* owner) : TForm(owner) {
    SetCaption("Color");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(452);
    SetClientHeight(330);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    if (THEME) SetColor(THEME->cFormBk);

    const auto label = [this](const char* text, int left, int top) {
        auto* l = new TLabel(this);
        l->SetParent(this);
        l->SetCaption(text);
        l->SetBounds(left, top, 160, 14);
        return l;
    };
    label("Basic colors:", 8, 8);
    Basic = new TPaintBox(this);
    Basic->SetName("Basic");
    Basic->SetParent(this);
    Basic->SetBounds(8, 24, kCols * kCellW, 6 * kCellH);
    Basic->OnPaint = [this](TObject*) { PaintSwatches(Basic, kBasic, 48); };
    Basic->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        const int i = SwatchAt(x, y, 48);
        if (i < 0) return;
        // ShowColor leaves the list alone, so OtherCommand has to follow: with a named colour
        // still selected, Result would return that one instead of the swatch.
        ShowColor(kBasic[i]);
        OtherCommand();
    };
    label("Custom colors:", 8, 140);
    Custom = new TPaintBox(this);
    Custom->SetName("Custom");
    Custom->SetParent(this);
    Custom->SetBounds(8, 156, kCols * kCellW, 2 * kCellH);
    Custom->OnPaint = [this](TObject*) { PaintSwatches(Custom, CustomColors.data(), 16); };
    Custom->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        const int i = SwatchAt(x, y, 16);
        if (i < 0) return;
        fCustomSlot = i;
        ShowColor(CustomColors[size_t(i)]);
        OtherCommand();
    };

    Spectrum = new TPaintBox(this);
    Spectrum->SetName("Spectrum");
    Spectrum->SetParent(this);
    Spectrum->SetBounds(184, 8, kSpectrumW, kSpectrumH);
    Spectrum->OnPaint = [this](TObject*) {
        TCanvas* c = Spectrum->Canvas();
        // Drawn in blocks of 2 by 2 pixels, which needs about a quarter of the colour conversions.
        // Hue runs from left to right and saturation from full at the top to none at the bottom,
        // at the fixed middle luminance of 120.
        for (int x = 0; x < kSpectrumW; x += 2)
            for (int y = 0; y < kSpectrumH; y += 2) {
                const THls p{x * (kHlsMax - 1) / (kSpectrumW - 1), kHlsMax / 2, kHlsMax - y * kHlsMax / (kSpectrumH - 1)};
                c->Brush()->SetColor(HlsToRgb(p));
                c->FillRect(Rect(x, y, x + 2, y + 2));
            }
        // The reverse of the mapping used for painting, to put the cross on the current hue and
        // saturation: hue 120 lies at 120 * 174 / 239 = 87. The four strokes leave a gap in the
        // middle, so the colour under the cross stays visible.
        const int cx = fHls.H * (kSpectrumW - 1) / (kHlsMax - 1), cy = (kHlsMax - fHls.S) * (kSpectrumH - 1) / kHlsMax;
        c->Pen()->SetColor(clBlack);
        c->MoveTo(cx - 6, cy);
        c->LineTo(cx - 2, cy);
        c->MoveTo(cx + 3, cy);
        c->LineTo(cx + 7, cy);
        c->MoveTo(cx, cy - 6);
        c->LineTo(cx, cy - 2);
        c->MoveTo(cx, cy + 3);
        c->LineTo(cx, cy + 7);
    };
    Spectrum->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        THls p = fHls;
        p.H = std::clamp(x * (kHlsMax - 1) / (kSpectrumW - 1), 0, kHlsMax - 1);
        p.S = std::clamp(kHlsMax - y * kHlsMax / (kSpectrumH - 1), 0, kHlsMax);
        // At luminance 0 or 240 any hue is plain black or white, so a pick would change nothing to
        // be seen. It moves to the middle, 120.
        if (p.L == 0 || p.L == kHlsMax) p.L = kHlsMax / 2;
        ShowColor(HlsToRgb(p));
        // ShowColor works the hue and saturation out again from rounded channels and may land
        // beside the picked ones. Putting the picked values back keeps the cross where the user
        // clicked.
        fHls.H = p.H;
        fHls.S = p.S;
        OtherCommand();
    };
    LumBar = new TPaintBox(this);
    LumBar->SetName("LumBar");
    LumBar->SetParent(this);
    LumBar->SetBounds(368, 8, 12, kSpectrumH);
    LumBar->OnPaint = [this](TObject*) {
        TCanvas* c = LumBar->Canvas();
        for (int y = 0; y < kSpectrumH; ++y) {
            const THls p{fHls.H, kHlsMax - y * kHlsMax / (kSpectrumH - 1), fHls.S};
            c->Brush()->SetColor(HlsToRgb(p));
            c->FillRect(Rect(0, y, 12, y + 1));
        }
    };
    LumBar->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int y) {
        THls p = fHls;
        p.L = std::clamp(kHlsMax - y * kHlsMax / (kSpectrumH - 1), 0, kHlsMax);
        // Black and white carry no hue, so ShowColor would leave hue 160 and saturation 0 at
        // either end of the bar. The values from before the click are put back, and a later click
        // in the middle of the bar brings the old tint back.
        const THls keep = fHls;
        ShowColor(HlsToRgb(p));
        fHls = {keep.H, p.L, keep.S};
        OtherCommand();
    };

    Preview = new TPaintBox(this);
    Preview->SetName("Preview");
    Preview->SetParent(this);
    Preview->SetBounds(184, 166, 60, 40);
    Preview->OnPaint = [this](TObject*) {
        TCanvas* c = Preview->Canvas();
        // The result may be a system colour, which is a code and not a colour value, so it is
        // resolved before it is painted.
        c->Brush()->SetColor(ColorToRGB(Result()));
        c->Pen()->SetColor(clBlack);
        c->Rectangle(0, 0, Preview->Width(), Preview->Height());
    };
    // The swatch shows the colour as it will be used: solid. (It is no control: its caption has no key.)
    label("Color/Solid", 184, 208)->SetWidth(66);

    EditHue = MakeEdit("EditHue", "Hu&e:", 252, 166);
    EditSat = MakeEdit("EditSat", "&Sat:", 252, 190);
    EditLum = MakeEdit("EditLum", "&Lum:", 252, 214);
    EditRed = MakeEdit("EditRed", "&Red:", 352, 166);
    EditGreen = MakeEdit("EditGreen", "&Green:", 352, 190);
    EditBlue = MakeEdit("EditBlue", "Bl&ue:", 352, 214);

    BtnAddCustom = new TButton(this);
    BtnAddCustom->SetName("BtnAddCustom");
    BtnAddCustom->SetParent(this);
    BtnAddCustom->SetCaption("&Add to Custom Colors");
    BtnAddCustom->SetBounds(184, 238, 160, 24);
    BtnAddCustom->OnClick = [this](TObject*) {
        // Stores the palette's colour as a plain value. For a listed system colour that is the
        // colour it had when it was chosen, not its code. The slot then moves on and wraps from 15
        // to 0, so repeated adding ends up replacing the earliest ones.
        CustomColors[size_t(fCustomSlot)] = Current();
        fCustomSlot = (fCustomSlot + 1) % 16;
        Custom->Invalidate();
        OtherCommand();
    };

    // The named colours sit under the custom colours' row and the Add button, as wide as the longest
    // name ("Title bar Gradient Inactive Caption") needs, left of the OK button.
    TLabel* systemCaption = label("Syste&m Colors:", 8, 262);
    SystemColors = new TComboBox(this);
    SystemColors->SetName("SystemColors");
    SystemColors->SetParent(this);
    SystemColors->SetStyle(csDropDownList);
    SystemColors->SetDropDownCount(16);
    SystemColors->SetBounds(8, 278, 226, 22);
    systemCaption->SetFocusControl(SystemColors);
    for (const TNamedColor& entry : NamedColors())
        SystemColors->Items()->Add(entry.Name);
    SystemColors->SetItemIndex(0);
    SystemColors->OnChange = [this](TObject*) {
        const int i = SystemColors->ItemIndex();
        if (i > 0) {
            // While the flag is up, writing the edits cannot reach OtherCommand, which would undo
            // the choice just made. Choosing "[None]" leaves the palette as it is, and the preview
            // then shows the palette's colour.
            fUpdating = true;
            ShowColor(NamedColors()[size_t(i)].Color);
            fUpdating = false;
        }
        Preview->Invalidate();
    };

    BtnOK = new TfcButton(this);
    BtnOK->SetName("BtnOK");
    BtnOK->SetParent(this);
    BtnOK->SetCaption("OK");
    BtnOK->SetDefault(true);
    BtnOK->SetModalResult(mrOk);
    // OK starts at 452 - 2 * 105 = 242, which is 8 to the right of the end of the colour list at
    // 234. Cancel starts at 347, 8 after the end of OK.
    BtnOK->SetBounds(ClientWidth() - 2 * (97 + 8), ClientHeight() - 41, 97, 33);
    BtnCancel = new TfcButton(this);
    BtnCancel->SetName("BtnCancel");
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption("Cancel");
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    BtnCancel->SetBounds(ClientWidth() - 97 - 8, ClientHeight() - 41, 97, 33);
}

TEdit* TFColorDlg::MakeEdit(const char* name, const char* label, int left, int top) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetCaption(label);
    l->SetBounds(left, top + 3, 44, 14);
    auto* e = new TEdit(this);
    e->SetName(name);
    e->SetParent(this);
    e->SetBounds(left + 46, top, 40, 20);
    e->SetMaxLength(3);
    // Ties the label's underlined letter to the edit: Alt with that letter puts the focus there.
    l->SetFocusControl(e);
    // Numbers only: a letter is not typed, and a value above the box's largest is shown as that.
    e->OnKeyPress = [](TObject*, char& key) {
        // Characters below the space, such as Backspace, must pass or the text could not be
        // corrected. Pasted text does not come through here; EditChanged reads what is not a
        // number as 0.
        if (key >= ' ' && (key < '0' || key > '9')) key = 0;
    };
    e->OnChange = [this, e](TObject*) { EditChanged(e); };
    return e;
}

void TFColorDlg::PaintSwatches(TPaintBox* box, const TColor* colors, int count) {
    TCanvas* c = box->Canvas();
    for (int i = 0; i < count; ++i) {
        // Swatch 10, for example, is in column 2 of row 1 and starts at (40, 18). The frame is
        // drawn 2 pixels inside the cell, which leaves a gap of 4 between neighbours.
        const int x = (i % kCols) * kCellW, y = (i / kCols) * kCellH;
        c->Pen()->SetColor(clGray);
        c->Brush()->SetColor(colors[i]);
        c->Rectangle(x + 2, y + 2, x + kCellW - 2, y + kCellH - 2);
    }
}

int TFColorDlg::SwatchAt(int x, int y, int count) const {
    // Integer division rounds towards zero, so a point just left of or above the box would
    // otherwise count as the first column or row.
    if (x < 0 || y < 0) return -1;
    const int i = (y / kCellH) * kCols + x / kCellW;
    // The column is checked as well as the index: a point at x = 165 in the first row works out as
    // index 8, which is the first swatch of the second row.
    return x < kCols * kCellW && i < count ? i : -1;
}

void TFColorDlg::ShowColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    fHls = RgbToHls(rgb);
    // The earlier state is restored instead of being cleared, because the list's handler calls
    // this with the flag already set and relies on it until it has finished.
    const bool was = fUpdating;
    fUpdating = true;
    EditHue->SetText(IntToStr(fHls.H));
    EditSat->SetText(IntToStr(fHls.S));
    EditLum->SetText(IntToStr(fHls.L));
    EditRed->SetText(IntToStr(int(rgb & 0xFF)));
    EditGreen->SetText(IntToStr(int((rgb >> 8) & 0xFF)));
    EditBlue->SetText(IntToStr(int((rgb >> 16) & 0xFF)));
    fUpdating = was;
    Spectrum->Invalidate();
    LumBar->Invalidate();
    Preview->Invalidate();
}

void TFColorDlg::EditChanged(TEdit* edit) {
    if (fUpdating) return;
    // An empty or unreadable text counts as 0, and a number beyond the box's range as the nearest
    // end: 300 typed for red is taken as 255.
    const auto value = [](TEdit* e, int hi) { return std::clamp(StrToIntDef(Trim(e->Text()), 0), 0, hi); };
    if (edit == EditHue || edit == EditSat || edit == EditLum) {
        // Reads all three boxes, not just the changed one, since the colour needs the full set.
        // Afterwards only the other group is rewritten, so the text the user is typing in is not
        // replaced under the cursor.
        const THls p{value(EditHue, kHlsMax - 1), value(EditLum, kHlsMax), value(EditSat, kHlsMax)};
        const TColor rgb = HlsToRgb(p);
        fUpdating = true;
        EditRed->SetText(IntToStr(int(rgb & 0xFF)));
        EditGreen->SetText(IntToStr(int((rgb >> 8) & 0xFF)));
        EditBlue->SetText(IntToStr(int((rgb >> 16) & 0xFF)));
        fUpdating = false;
        // Keeps the typed values themselves. Working them out again from the rounded channels
        // could give different numbers from those in the boxes.
        fHls = p;
    } else {
        const TColor rgb = TColor(value(EditRed, 255) | (value(EditGreen, 255) << 8) | (value(EditBlue, 255) << 16));
        fHls = RgbToHls(rgb);
        fUpdating = true;
        EditHue->SetText(IntToStr(fHls.H));
        EditSat->SetText(IntToStr(fHls.S));
        EditLum->SetText(IntToStr(fHls.L));
        fUpdating = false;
    }
    Spectrum->Invalidate();
    LumBar->Invalidate();
    // Must come after the flag is down again: OtherCommand returns at once while it is set, and
    // then neither the list nor the preview would follow the typing.
    OtherCommand();
}

void TFColorDlg::OtherCommand() {
    if (fUpdating) return;
    SystemColors->SetItemIndex(0);
    Preview->Invalidate();
}

TColor TFColorDlg::Result() const {
    const int i = SystemColors->ItemIndex();
    // A named colour is returned as it stands in the list, so a system colour stays a code and
    // goes on following the desktop's colours.
    return i > 0 ? NamedColors()[size_t(i)].Color : Current();
}

bool SelectColor(TColor& color, int left, int top) {
    TFColorDlg dlg(Application);
    TMemIniFile ini(CustomFile());
    for (int i = 0; i < 16; ++i) {
        const AnsiString text = ini.ReadString("CDlg.ini", CustomKey(i), "");
        Int64 v = 0;
        // The file holds hexadecimal digits without a prefix, and "$" makes the conversion read
        // them as such. Anything above the 24 colour bits is cut off, and an unreadable entry
        // leaves the slot white.
        if (!text.empty() && TryStrToInt64("$" + text, v)) dlg.CustomColors[size_t(i)] = TColor(v & 0xFFFFFF);
    }
    dlg.ShowColor(color);
    // Comes after ShowColor, so that both the palette and the list start on the caller's colour. A
    // colour without a name selects "[None]", and OK then takes the palette's colour.
    dlg.SystemColors->SetItemIndex(NamedColorIndex(color));
    // A negative left or top leaves the dialog centred on the screen. With a given place the
    // position mode has to change too, or the centring would override the bounds.
    if (left >= 0 && top >= 0) {
        TRect place = Bounds(left, top, dlg.Width(), dlg.Height());
        RectInScreen(place);
        dlg.SetPosition(poDesigned);
        dlg.SetBounds(place.Left, place.Top, dlg.Width(), dlg.Height());
    }
    // Anything but OK leaves before the writing, so custom colours added in this session are
    // dropped and the caller's colour stays unchanged.
    if (dlg.ShowModal() != mrOk) return false;
    // Written as six digits in TColor's own byte order, blue first: the brown with red 128, green
    // 64 and blue 0 is stored as 004080. The ini object keeps the entries in memory until
    // UpdateFile writes them to disk.
    for (int i = 0; i < 16; ++i)
        ini.WriteString("CDlg.ini", CustomKey(i), Format("%.6x", {int(dlg.CustomColors[size_t(i)])}));
    ini.UpdateFile();
    color = dlg.Result();
    return true;
}

bool SelectColor(TControl* control, int left, int top) {
    TColor color = control->Color();
    if (!SelectColor(color, left, top)) return false;
    control->SetColor(color);
    return true;
}

// ---------------------------------------------------------------------------------------- font dialog

namespace {

// The order is a bit pattern: 1 for italic, 2 for bold, so "Bold Italic" is 3. StyleIndex builds
// this number and the click on the style list takes it apart, so all three must change together.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

int StyleIndex(TFontStyles s) {
    return ((s & fsBold) ? 2 : 0) + ((s & fsItalic) ? 1 : 0);
}

} // namespace

class TFFontDlg : public TForm {
public:
    TFFontDlg(TComponent* owner, TFontDlg& component);

    TEdit* EditFace = nullptr;
    TListBox* ListFace = nullptr;
    TEdit* EditStyle = nullptr;
    TListBox* ListStyle = nullptr;
    TEdit* EditSize = nullptr;
    TListBox* ListSize = nullptr;
    TGroupBox* Effects = nullptr;
    TCheckBox* CheckStrike = nullptr;
    TCheckBox* CheckUnderline = nullptr;
    TfcButton* BtnColor = nullptr;
    TGroupBox* Sample = nullptr;
    TLabel* SampleLeft = nullptr;
    TLabel* SampleRight = nullptr;
    TLabel* SampleCenter = nullptr;
    TRadioButton* RadioLeft = nullptr;
    TRadioButton* RadioCenter = nullptr;
    TRadioButton* RadioRight = nullptr;
    TLabel* LabScript = nullptr;
    TComboBox* Script = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
    TfcButton* BtnApply = nullptr;
    TfcButton* BtnHelp = nullptr;

    // The working copy that the controls change. The component's font receives it on Apply, or
    // after OK through Execute.
    TFont Chosen;
    TPrintAlignment Alignment;
    // Shows the font's face, style, size and effects and the samples.
    void ShowFont();
    // Whether the size box holds a whole number of points within the dialog's range (the chosen size
    // then); else says what it must hold and gives it the focus back.
    bool SizeIsRight();
    // Whether a face name typed into the face box is one of the listed faces (the chosen face then, as
    // the list spells it); else says so and gives the box the focus back.
    bool FaceIsRight();
    // Applies every choice to the samples.
    void UpdateSamples();

private:
    TListBox* MakeList(const char* name, int left, int top, int width, int height);
    // The index of the listed face of that name in any letter case, or -1.
    int ListedFace(const AnsiString& face) const;
    // Only a reference, so the component has to outlive the dialog. Execute sees to that by making
    // the dialog as a local object.
    TFontDlg& fComponent;
    bool fUpdating = false;
    // The face box was typed into since a face was last picked from the list.
    bool fFaceTyped = false;
};

TListBox* TFFontDlg::MakeList(const char* name, int left, int top, int width, int height) {
    auto* l = new TListBox(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetBounds(left, top, width, height);
    return l;
}

TFFontDlg::TFFontDlg(TComponent* owner, TFontDlg& component)
    : TForm(owner), Alignment(component.Alignment()), fComponent(component) {
    Chosen.Assign(*component.Font());
    const TFontDlgTemplate kind = component.ResTemplate();
    SetCaption(kind == fdtStyleOnly ? "Font Styles" : "Font");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // The lists and, on their right, a column of themed buttons with a margin.
    SetClientWidth(342 + 97 + 8);
    SetClientHeight(330);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    if (THEME) SetColor(THEME->cFormBk);

    const auto label = [this](const char* text, int left, int top, TWinControl* focus) {
        auto* l = new TLabel(this);
        l->SetParent(this);
        l->SetCaption(text);
        l->SetBounds(left, top, 120, 14);
        l->SetFocusControl(focus);
        return l;
    };
    EditFace = new TEdit(this);
    EditFace->SetName("EditFace");
    EditFace->SetParent(this);
    EditFace->SetBounds(8, 24, 150, 20);
    ListFace = MakeList("ListFace", 8, 46, 150, 100);
    std::vector<AnsiString> faces = Screen->Fonts();
    std::sort(faces.begin(), faces.end(), [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; });
    // With FixedPitchOnly the proportional faces are left out. FaceIsRight accepts only listed
    // names, so they cannot be typed in either.
    for (const AnsiString& f : faces)
        if (!component.FixedPitchOnly || Screen->IsFixedPitch(f)) ListFace->Items()->Add(f);
    auto* labFace = label("&Font:", 8, 8, EditFace);

    EditStyle = new TEdit(this);
    EditStyle->SetName("EditStyle");
    EditStyle->SetParent(this);
    EditStyle->SetBounds(166, 24, 110, 20);
    EditStyle->SetReadOnly(true);
    ListStyle = MakeList("ListStyle", 166, 46, 110, 100);
    for (const char* s : kStyles)
        ListStyle->Items()->Add(s);
    auto* labStyle = label("Font st&yle:", 166, 8, EditStyle);

    EditSize = new TEdit(this);
    EditSize->SetName("EditSize");
    EditSize->SetParent(this);
    EditSize->SetBounds(284, 24, 50, 20);
    ListSize = MakeList("ListSize", 284, 46, 50, 100);
    // A limit of 0 means no limit on that side. With 9 and 12 the list offers 9, 10, 11 and 12. A
    // size that is not listed, such as 13, can still be typed if it lies within the limits.
    for (int s : kSizes)
        if ((component.MinFontSize == 0 || s >= component.MinFontSize) &&
            (component.MaxFontSize == 0 || s <= component.MaxFontSize))
            ListSize->Items()->Add(IntToStr(s));
    auto* labSize = label("&Size:", 284, 8, EditSize);

    Effects = new TGroupBox(this);
    Effects->SetName("Effects");
    Effects->SetParent(this);
    Effects->SetCaption("Effects");
    Effects->SetBounds(8, 154, 150, 96);
    CheckStrike = new TCheckBox(this);
    CheckStrike->SetName("CheckStrike");
    CheckStrike->SetParent(Effects);
    CheckStrike->SetCaption("Stri&keout");
    CheckStrike->SetBounds(10, 20, 120, 18);
    CheckUnderline = new TCheckBox(this);
    CheckUnderline->SetName("CheckUnderline");
    CheckUnderline->SetParent(Effects);
    CheckUnderline->SetCaption("&Underline");
    CheckUnderline->SetBounds(10, 42, 120, 18);
    BtnColor = new TfcButton(this);
    BtnColor->SetName("BtnColor");
    BtnColor->SetParent(Effects);
    BtnColor->SetButtonSize(btn97x24);
    BtnColor->SetCaption("Color");
    BtnColor->SetBounds(10, 64, 97, 24);
    BtnColor->SetVisible(component.ShowEffects);

    Sample = new TGroupBox(this);
    Sample->SetName("Sample");
    Sample->SetParent(this);
    Sample->SetCaption("Sample");
    Sample->SetBounds(166, 154, 256, 96);
    const auto sample = [this](const char* name, TAlignment align) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(Sample);
        l->SetAutoSize(false);
        l->SetCaption("AaBbYyZz");
        l->SetAlignment(align);
        l->SetLayout(tlCenter);
        l->SetBounds(8, 18, 170, 70);
        l->SetTransparent(false);
        // Each sample needs its own font, because UpdateSamples assigns the chosen one to it. The
        // three labels lie on the same spot, so they start hidden and UpdateSamples shows one of
        // them.
        l->SetParentFont(false);
        l->SetVisible(false);
        return l;
    };
    SampleLeft = sample("SampleLeft", taLeftJustify);
    SampleRight = sample("SampleRight", taRightJustify);
    SampleCenter = sample("SampleCenter", taCenter);
    const auto radio = [this](const char* name, const char* caption, int top, TPrintAlignment value) {
        auto* r = new TRadioButton(this);
        r->SetName(name);
        r->SetParent(Sample);
        r->SetCaption(caption);
        r->SetBounds(184, top, 66, 18);
        r->SetVisible(false);
        r->OnClick = [this, value](TObject*) {
            if (fUpdating) return;
            Alignment = value;
            UpdateSamples();
        };
        return r;
    };
    RadioLeft = radio("RadioLeft", "Left", 20, pnLeft);
    RadioCenter = radio("RadioCenter", "Center", 44, pnCenter);
    RadioRight = radio("RadioRight", "Right", 68, pnRight);

    Script = new TComboBox(this);
    Script->SetName("Script");
    Script->SetParent(this);
    Script->SetStyle(csDropDownList);
    Script->SetBounds(166, 274, 150, 22);
    Script->Items()->Add("Western");
    Script->SetItemIndex(0);
    LabScript = label("Sc&ript:", 166, 258, Script);

    const auto button = [this](const char* name, const char* caption, int left, int top) {
        auto* b = new TfcButton(this);
        b->SetName(name);
        b->SetParent(this);
        b->SetButtonSize(btn97x24);
        b->SetCaption(caption);
        b->SetBounds(left, top, 97, 24);
        return b;
    };
    BtnOK = button("BtnOK", "OK", 342, 24);
    BtnOK->SetDefault(true);
    // OK has no modal result of its own, so the dialog stays open until both checks pass. The size
    // is checked only once the face is right, which gives one message at a time.
    BtnOK->OnClick = [this](TObject*) {
        if (FaceIsRight() && SizeIsRight()) SetModalResult(mrOk);
    };
    BtnCancel = button("BtnCancel", "Cancel", 342, 52);
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    BtnApply = button("BtnApply", "&Apply", 342, 80);
    BtnHelp = button("BtnHelp", "&Help", 342, 108);
    BtnApply->SetVisible(kind == fdtNormal);
    BtnHelp->SetVisible(kind == fdtNormal);
    // Help opens the page of the window the dialog serves (its owner, else the window that was active).
    TCustomForm* served = dynamic_cast<TCustomForm*>(component.Owner());
    if (!served && Screen) served = Screen->ActiveForm();
    const AnsiString servedHelp = served ? served->HelpKeyword() : AnsiString();
    BtnHelp->OnClick = [servedHelp](TObject*) { GotoHelp(HelpAddress("", servedHelp)); };
    BtnApply->OnClick = [this](TObject*) {
        // Apply gives the font as OK would: a face or size typed wrong is mended first.
        if (!FaceIsRight() || !SizeIsRight()) return;
        // The component's font is filled before the event, so that the handler can read it there.
        // A Cancel afterwards does not take it back. The alignment is handed over only after OK,
        // in Execute.
        fComponent.Font()->Assign(Chosen);
        if (fComponent.OnApply) fComponent.OnApply(&fComponent);
    };

    // The style-only dialog hides faces and sizes, the font-only dialog hides styles and effects,
    // and other templates show both. The controls are made in any case, so ShowFont can fill them
    // without asking which kind it is.
    const bool showFaces = kind != fdtStyleOnly, styles = kind != fdtFontOnly;
    for (TControl* c : std::initializer_list<TControl*>{labFace, EditFace, ListFace, labSize, EditSize, ListSize})
        c->SetVisible(showFaces);
    for (TControl* c : std::initializer_list<TControl*>{labStyle, EditStyle, ListStyle, Effects})
        c->SetVisible(styles);
    LabScript->SetVisible(kind == fdtNormal);
    Script->SetVisible(kind == fdtNormal);

    ListFace->OnClick = [this](TObject*) {
        if (fUpdating || ListFace->ItemIndex() < 0) return;
        Chosen.SetName(ListFace->Items()->Strings(ListFace->ItemIndex()));
        // A name picked from the list needs no check, so FaceIsRight lets it through until the box
        // is typed into again.
        fFaceTyped = false;
        ShowFont();
    };
    // A typed face shows in the samples at once; the list follows when it holds the name.
    EditFace->OnChange = [this](TObject*) {
        if (fUpdating) return;
        fFaceTyped = true;
        const AnsiString face = Trim(EditFace->Text());
        const int listed = ListedFace(face);
        // The flag keeps the list's click handler from answering this change of selection and
        // rewriting the box during typing.
        fUpdating = true;
        ListFace->SetItemIndex(listed);
        fUpdating = false;
        if (face.empty()) return;
        // A name that is not in the list is still tried in the samples; OK and Apply are where it
        // is refused. An empty box leaves the last face in place.
        Chosen.SetName(listed >= 0 ? ListFace->Items()->Strings(listed) : face);
        UpdateSamples();
    };
    ListStyle->OnClick = [this](TObject*) {
        if (fUpdating || ListStyle->ItemIndex() < 0) return;
        const int i = ListStyle->ItemIndex();
        // Underline and strikeout have check boxes of their own and are carried over; bold and
        // italic are set anew from the two bits of the list index.
        TFontStyles s = Chosen.Style() & TFontStyles(fsUnderline | fsStrikeOut);
        if (i & 2) s |= fsBold;
        if (i & 1) s |= fsItalic;
        Chosen.SetStyle(s);
        ShowFont();
    };
    ListSize->OnClick = [this](TObject*) {
        if (fUpdating || ListSize->ItemIndex() < 0) return;
        Chosen.SetSize(StrToIntDef(ListSize->Items()->Strings(ListSize->ItemIndex()), Chosen.Size()));
        ShowFont();
    };
    EditSize->OnChange = [this](TObject*) {
        if (fUpdating) return;
        // The limits are not applied while typing, since "1" on the way to "12" may lie below the
        // smallest size. SizeIsRight checks the finished number on OK and Apply.
        const int size = StrToIntDef(Trim(EditSize->Text()), 0);
        if (size > 0) {
            Chosen.SetSize(size);
            UpdateSamples();
        }
    };
    const auto effect = [this](TFontStyles bit, TCheckBox* box) {
        box->OnClick = [this, bit, box](TObject*) {
            if (fUpdating) return;
            // Sets or clears just the bit of this check box, so the other effect and the bold and
            // italic bits stay as they are.
            Chosen.SetStyle(box->Checked() ? TFontStyles(Chosen.Style() | bit) : TFontStyles(Chosen.Style() & ~bit));
            UpdateSamples();
        };
    };
    effect(fsStrikeOut, CheckStrike);
    effect(fsUnderline, CheckUnderline);
    BtnColor->OnClick = [this](TObject*) {
        TColor c = Chosen.Color();
        if (!SelectColor(c)) return;
        Chosen.SetColor(c);
        UpdateSamples();
    };
    // Comes last because it fills the controls and samples made above.
    ShowFont();
}

int TFFontDlg::ListedFace(const AnsiString& face) const {
    for (int i = 0; i < ListFace->Items()->Count(); ++i)
        if (SameText(ListFace->Items()->Strings(i), face)) return i;
    return -1;
}

bool TFFontDlg::FaceIsRight() {
    // Only a name the user typed is checked. A font that came in with a face missing from the list
    // therefore passes unchanged, as does the style-only dialog, where the face box is hidden.
    if (!fFaceTyped || !EditFace->Visible()) return true;
    const int listed = ListedFace(Trim(EditFace->Text()));
    if (listed >= 0) {
        // Takes the list's spelling, so that "verdana" typed in small letters is stored as
        // "Verdana".
        Chosen.SetName(ListFace->Items()->Strings(listed));
        return true;
    }
    Exclaim("There is no font with that name.\rChoose a font from the list of fonts.");
    if (EditFace->CanFocus()) EditFace->SetFocus();
    EditFace->SelectAll();
    return false;
}

bool TFFontDlg::SizeIsRight() {
    const AnsiString text = Trim(EditSize->Text());
    // A limit that is not set becomes 1 or 999, so that the range in the message has two real
    // ends.
    const int low = fComponent.MinFontSize > 0 ? fComponent.MinFontSize : 1;
    const int high = fComponent.MaxFontSize > 0 ? fComponent.MaxFontSize : 999;
    int size = 0;
    // Digits only, and one to three of them, so std::stoi below cannot throw: there is no empty
    // text, no sign and no overflow.
    const bool number = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == AnsiString::npos;
    if (number) size = std::stoi(text);
    if (number && size >= low && size <= high) {
        Chosen.SetSize(size);
        return true;
    }
    Exclaim(number ? Format("Size must be between %d and %d points.", {low, high}) : AnsiString("Size must be a number."));
    if (EditSize->CanFocus()) EditSize->SetFocus();
    EditSize->SelectAll();
    return false;
}

void TFFontDlg::ShowFont() {
    // The writes below set off the controls' own handlers. Without the flag, filling the face box
    // would count as typing, and half-filled controls would be read back into the chosen font.
    fUpdating = true;
    EditFace->SetText(Chosen.Name());
    // IndexOf gives -1 for a face or size that is not in its list; nothing is then selected there,
    // and the edit alone shows the value.
    ListFace->SetItemIndex(ListFace->Items()->IndexOf(Chosen.Name()));
    EditStyle->SetText(kStyles[StyleIndex(Chosen.Style())]);
    ListStyle->SetItemIndex(StyleIndex(Chosen.Style()));
    EditSize->SetText(IntToStr(Chosen.Size()));
    ListSize->SetItemIndex(ListSize->Items()->IndexOf(IntToStr(Chosen.Size())));
    CheckStrike->SetChecked((Chosen.Style() & fsStrikeOut) != 0);
    CheckUnderline->SetChecked((Chosen.Style() & fsUnderline) != 0);
    // The three buttons are offered only when the alignment is one of their own values. With
    // another one, such as pnLeftOnly, they stay hidden and the alignment cannot be changed here.
    const bool choice = Alignment == pnLeft || Alignment == pnRight || Alignment == pnCenter;
    for (TRadioButton* r : {RadioLeft, RadioCenter, RadioRight})
        r->SetVisible(choice);
    RadioLeft->SetChecked(Alignment == pnLeft);
    RadioCenter->SetChecked(Alignment == pnCenter);
    RadioRight->SetChecked(Alignment == pnRight);
    fUpdating = false;
    UpdateSamples();
}

void TFFontDlg::UpdateSamples() {
    // Exactly one sample is shown. pnLeftOnly looks like pnLeft, and a value that is neither left
    // nor right is shown centred.
    TLabel* shown = Alignment == pnLeft || Alignment == pnLeftOnly ? SampleLeft
                    : Alignment == pnRight                         ? SampleRight
                                                                   : SampleCenter;
    for (TLabel* s : {SampleLeft, SampleRight, SampleCenter}) {
        s->Font()->Assign(Chosen);
        s->SetColor(fComponent.SampleBackground);
        s->SetVisible(s == shown);
        s->Invalidate();
    }
}

TFontDlg::TFontDlg(TComponent* owner) : TComponent(owner), fFont(std::make_unique<TFont>()) {}
TFontDlg::~TFontDlg() = default;

bool TFontDlg::Execute() {
    TFFontDlg dlg(Application, *this);
    if (dlg.ShowModal() != mrOk) return false;
    // OK takes a typed size only within the range; a result given otherwise is brought within it.
    TFont chosen;
    chosen.Assign(dlg.Chosen);
    // A limit of 0 is skipped. With a smallest size of 8, a chosen size of 6 becomes 8. The bounds
    // are applied to a local copy, so the component's font is assigned just once, with the final
    // size.
    if (MinFontSize > 0 && chosen.Size() < MinFontSize) chosen.SetSize(MinFontSize);
    if (MaxFontSize > 0 && chosen.Size() > MaxFontSize) chosen.SetSize(MaxFontSize);
    fFont->Assign(chosen);
    fAlignment = dlg.Alignment;
    return true;
}

bool SelectFont(TFont* font, int minSize, int maxSize, bool fixedOnly, TColor background) {
    // Made without an owner, so the Help button uses the page of the form that is active when the
    // dialog is built. The caller's font is copied in and is written back only after OK.
    TFontDlg dlg(nullptr);
    dlg.Font()->Assign(*font);
    // With both limits 0 the component keeps the limits it was made with. If either is given, both
    // are set, and a 0 among them means no limit on that side.
    if (minSize != 0 || maxSize != 0) {
        dlg.MinFontSize = minSize;
        dlg.MaxFontSize = maxSize;
    }
    dlg.FixedPitchOnly = fixedOnly;
    dlg.SampleBackground = background;
    if (!dlg.Execute()) return false;
    font->Assign(*dlg.Font());
    return true;
}

// ---------------------------------------------------------------------------------------- folders

bool SelectPath(const AnsiString& title, AnsiString& path) {
    TFolderDialog dlg(nullptr);
    dlg.SetTitle(title);
    // A folder that no longer exists is not passed on as the starting point. On Cancel the
    // caller's path keeps its old value.
    dlg.SetFolder(DirectoryExists(path) ? path : AnsiString());
    if (!dlg.Execute()) return false;
    path = dlg.Folder();
    return true;
}

bool SelectBackup(AnsiString& path, TBackupType kind) {
    TFolderDialog dlg(nullptr);
    // The kind is used as an index, so the names have to stand in the order of TBackupType.
    dlg.SetTitle(Format("Select %s Directory", {AnsiString(BackupNames[size_t(kind)])}));
    dlg.SetFolder(DirectoryExists(path) ? path : AnsiString());
    dlg.OnFolderChange = [kind](TFolderDialog* d, const AnsiString& folder) {
        // Runs when the folder in the dialog changes. OK is enabled only for a backup of the
        // wanted kind, and this is settled before the test for the hint window, so it also holds
        // without one.
        const TIsBackup test = IsBackup(folder, kind);
        d->SetOKEnabled(test == ibMyBackup);
        if (!HW) return;
        if (test == ibPathEmpty) {
            HW->HideHint();
            return;
        }
        TPoint at = d->MousePos();
        at.X += 100;
        // The hint shows LastJixError as it stands after IsBackup, for a good folder as well as a
        // bad one, so a call that sets that text must not come between them. It appears 100 to the
        // right of the mouse.
        HW->ShowHint(LastJixError, at, test == ibMyBackup ? hsInfo : hsError, 0, false, false);
        // The hint asks for a click on OK: it must not lie over it.
        HW->KeepClearOf(d->ButtonsRect());
    };
    const bool ok = dlg.Execute();
    // Hidden after OK and Cancel alike, or the last hint would stay on the screen when the dialog
    // is gone.
    if (HW) HW->HideHint();
    if (!ok) return false;
    path = dlg.Folder();
    return true;
}

void EditAlphaBlend() {
    // The input works on a copy, so Cancel leaves the setting and the open windows as they are.
    int value = FormAlphaBlend;
    if (!InputNumber(value, "Edit forms transparency", "Q_0150-Alpha_Blend.htm", true, 255, 50)) return;
    // Must be set before the message goes out: windows based on TFBaseWinPas answer it by reading
    // this setting again. Without a settings object the new value still applies, but it is not
    // written under "FormBlend".
    FormAlphaBlend = value;
    FormAnons(UM_ALPHABLEND, 0, 0);
    if (Lif) Lif->wInt("user", "FormBlend", value);
}
