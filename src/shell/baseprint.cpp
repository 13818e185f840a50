/*
 * Draws the pictures of the tool buttons in code and builds the report window's four output
 * buttons from them. DrawGlyph paints a command on a small bitmap and returns a strip of two
 * pictures, normal and disabled; MakeDlgToolBtn puts that strip on a new button. The TFBasePrint
 * constructor lays its buttons out from the right edge and records where they end, so that derived
 * windows can place more to the left.
 */
#include "shell/baseprint.h"

#include "face/fcctrl_grbuttons.h"
#include "platform/vcl/graphics.h"

namespace {

constexpr int kSize = 28;
constexpr TColor kKey = 0x00FF00FF; // the transparent colour of the pictures

// The picture of one command, drawn on a 28 x 28 bitmap whose key colour shows the button through.
std::unique_ptr<TBitmap> DrawGlyph(TDlgToolGlyph glyph) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(kSize, kSize);
    TCanvas& c = *bmp->Canvas();
    c.Brush()->SetStyle(bsSolid);
    // Whatever the drawing below leaves in the key colour becomes transparent, so no shape may be
    // filled with it.
    c.Brush()->SetColor(kKey);
    c.FillRect(TRect{0, 0, kSize, kSize});
    c.Pen()->SetColor(TColor(0x00404040));
    c.Pen()->SetWidth(1);
    // A page with its top right corner cut off, and the two short lines that make the fold. It
    // uses the current pen, so it has to come before letter, which changes the pen.
    auto sheet = [&](TColor fill) {
        c.Brush()->SetColor(fill);
        c.Polygon({{7, 4}, {17, 4}, {21, 8}, {21, 23}, {7, 23}});
        c.MoveTo(17, 4);
        c.LineTo(17, 8);
        c.LineTo(21, 8);
    };
    auto letter = [&](TColor fill, const char* text) {
        c.Brush()->SetColor(fill);
        c.Pen()->SetColor(fill);
        c.Rectangle(4, 10, 15, 20);
        c.Font()->SetName("DejaVu Sans");
        c.Font()->SetHeight(-9);
        c.Font()->SetStyle(fsBold);
        c.Font()->SetColor(clWhite);
        c.SetTextTransparent(true);
        c.TextOut(6, 10, text);
    };
    // x is the left edge whichever way the arrow points, and the arrow is 7 pixels wide.
    auto triangle = [&](bool right, int x) {
        c.Brush()->SetColor(TColor(0x00A05A1E));
        c.Pen()->SetColor(TColor(0x00A05A1E));
        if (right)
            c.Polygon({{x, 8}, {x + 7, 14}, {x, 20}});
        else
            c.Polygon({{x + 7, 8}, {x, 14}, {x + 7, 20}});
    };
    auto bar = [&](int x) {
        c.Brush()->SetColor(TColor(0x00A05A1E));
        c.Pen()->SetColor(TColor(0x00A05A1E));
        c.Rectangle(x, 8, x + 2, 21);
    };
    switch (glyph) {
    case dtgPrint:
        c.Brush()->SetColor(clWhite);
        c.Rectangle(9, 4, 19, 11);
        c.Brush()->SetColor(TColor(0x00909090));
        c.Rectangle(5, 11, 23, 20);
        c.Brush()->SetColor(clWhite);
        c.Rectangle(9, 17, 19, 24);
        c.Brush()->SetColor(TColor(0x0000C000));
        c.Pen()->SetColor(TColor(0x0000C000));
        c.Rectangle(19, 13, 21, 15);
        break;
    case dtgHtml:
        sheet(clWhite);
        c.Brush()->SetColor(TColor(0x00D08030));
        c.Pen()->SetColor(TColor(0x00904010));
        c.Ellipse(10, 11, 21, 22);
        c.MoveTo(10, 16);
        c.LineTo(21, 16);
        c.MoveTo(15, 11);
        c.LineTo(15, 22);
        break;
    case dtgWord:
        sheet(clWhite);
        letter(TColor(0x00B05A2B), "W");
        break;
    case dtgExcel:
        sheet(clWhite);
        letter(TColor(0x00457321), "X");
        break;
    // The bar starts at 8 and is 2 wide, so the arrow begins at 11, just clear of it; dtgLast
    // mirrors this with the arrow from 10 to 17 and the bar at 18.
    case dtgFirst:
        bar(8);
        triangle(false, 11);
        break;
    case dtgPrior: triangle(false, 10); break;
    case dtgNext: triangle(true, 11); break;
    case dtgLast:
        triangle(true, 10);
        bar(18);
        break;
    case dtgChart:
        c.Pen()->SetColor(TColor(0x00404040));
        c.MoveTo(5, 4);
        c.LineTo(5, 23);
        c.LineTo(24, 23);
        c.Brush()->SetColor(TColor(0x000080FF));
        c.Rectangle(8, 14, 12, 23);
        c.Brush()->SetColor(TColor(0x00A05A1E));
        c.Rectangle(13, 8, 17, 23);
        c.Brush()->SetColor(TColor(0x0000A000));
        c.Rectangle(18, 11, 22, 23);
        break;
    case dtgSync:
        // Two arrows turning round each other.
        c.Pen()->SetColor(TColor(0x00A05A1E));
        c.Pen()->SetWidth(2);
        // A clear brush and a wider pen serve the arcs only; both are put back before the solid
        // arrow heads.
        c.Brush()->SetStyle(bsClear);
        c.Arc(6, 6, 22, 22, 22, 10, 6, 12);
        c.Arc(6, 6, 22, 22, 6, 18, 22, 16);
        c.Pen()->SetWidth(1);
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(TColor(0x00A05A1E));
        c.Polygon({{3, 11}, {10, 11}, {6, 15}});
        c.Polygon({{18, 17}, {25, 17}, {22, 13}});
        break;
    }
    // The strip: the picture, then its disabled look in light greys.
    auto strip = std::make_unique<TBitmap>();
    strip->SetSize(2 * kSize, kSize);
    TCanvas& s = *strip->Canvas();
    s.Draw(0, 0, bmp.get());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The background is copied unchanged, so the disabled half is transparent in the same
            // places as the normal one.
            const TColor p = c.Pixels(x, y);
            if (p == kKey) {
                s.SetPixel(kSize + x, y, kKey);
                continue;
            }
            // A TColor holds red in its lowest byte, then green, then blue.
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            // The weighted brightness is halved and lifted into 128 to 255, which keeps the shades
            // apart but pale: black gives 128, the outline's 0x404040 gives 160 and white 255.
            // Three equal channels can never equal the key colour.
            const int grey = 128 + (r * 30 + g * 59 + b * 11) / 100 / 2;
            s.SetPixel(kSize + x, y, TColor(grey | grey << 8 | grey << 16));
        }
    strip->SetTransparentColor(kKey);
    strip->SetTransparent(true);
    return strip;
}

} // namespace

TfcToolBtn* MakeDlgToolBtn(TWinControl* parent, TComponent* owner, const char* name, TDlgToolGlyph glyph,
                           const AnsiString& hint, int left, int top) {
    auto* b = new TfcToolBtn(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption("");
    auto picture = DrawGlyph(glyph);
    // Tells the button that the strip holds two pictures side by side, enabled and disabled.
    b->aGlyph()->SetBmpNum(gnEnabDisab);
    b->aGlyph()->SetTransparent(true);
    b->aGlyph()->SetPicture(picture.get());
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetLeft(left);
    b->SetTop(top);
    return b;
}

TFBasePrint::TFBasePrint(TComponent* owner, int mode) : TFCodePrint(owner, mode) {
    // Right to left across the top: Excel, Word, HTML, Print.
    struct TButton {
        // A reference to the window's own member, so that the loop below fills PrintBtn and the
        // others directly.
        TfcToolBtn*& slot;
        const char* name;
        TDlgToolGlyph glyph;
        const char* hint;
        void (TFCodePrint::*click)(TObject*);
    } buttons[] = {
        {ExportMsExcel, "ExportMsExcel", dtgExcel, "Export to MS Excel (Ctrl+Q)", &TFCodePrint::OneExcelClick},
        {ExportMsWord, "ExportMsWord", dtgWord, "Export to MS Word (Ctrl+W)", &TFCodePrint::OneMswordClick},
        {HtmlBtn, "HtmlBtn", dtgHtml, "Export to HTML (Ctrl+H)", &TFCodePrint::OneHtmlClick},
        {PrintBtn, "PrintBtn", dtgPrint, "Print (Ctrl+P)", &TFCodePrint::OnePrintClick},
    };
    // Each button takes 30 pixels, its 28 and a gap of 2. In a client width W the four stand at W
    // - 34, W - 64, W - 94 and W - 124.
    int x = ClientWidth() - 4;
    for (TButton& b : buttons) {
        x -= kSize + 2;
        b.slot = MakeDlgToolBtn(this, this, b.name, b.glyph, b.hint, x, 3);
        b.slot->SetAnchors(akTop | akRight);
        // Copied because the buttons array is gone once the constructor returns, while the click
        // handler lives on.
        auto click = b.click;
        b.slot->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    }
    // Leaves 8 pixels before the next button, W - 132. It is kept as a distance from the right
    // edge, 132, so ToolLeft stays right after the window is resized.
    SetToolLeft(x - 8);
}

void TFBasePrint::RaiseToolButtons() {
    // Collected first: raising reorders the list.
    std::vector<TControl*> tools;
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TfcToolBtn*>(Controls(i))) tools.push_back(Controls(i));
    // Raised in list order, so the buttons keep their order among themselves.
    for (TControl* t : tools) t->BringToFront();
}
