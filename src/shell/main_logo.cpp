#include "shell/main_logo.h"

#include "platform/vcl/graphics.h"

namespace {
constexpr TColor kMask = 0x00FF00FF; // the transparent colour of the icons
}

std::unique_ptr<TBitmap> MakeBuiltInLogo() {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(36, 36);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(0x00A05010);
    c->Pen()->SetColor(0x00703008);
    c->RoundRect(0, 0, 36, 36, 10, 10);
    // A steering wheel.
    c->Pen()->SetColor(clWhite);
    c->Pen()->SetWidth(3);
    c->Brush()->SetStyle(bsClear);
    c->Ellipse(6, 6, 30, 30);
    c->MoveTo(8, 18);
    c->LineTo(28, 18);
    c->MoveTo(18, 18);
    c->LineTo(18, 28);
    c->Pen()->SetWidth(1);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    c->Ellipse(15, 15, 22, 22);
    return b;
}

std::unique_ptr<TBitmap> MakeStatusIcon(int id) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(16, 16);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(kMask);
    c->FillRect(TRect{0, 0, 16, 16});
    const bool on = id == 32204 || id == 32206;
    const TColor ink = on ? TColor(0x00208020) : TColor(0x00909090);
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink);
    if (id == 32204 || id == 32205) {
        // Two computers joined by a cable.
        c->Rectangle(0, 2, 7, 8);
        c->Rectangle(9, 2, 16, 8);
        c->MoveTo(3, 8);
        c->LineTo(3, 12);
        c->LineTo(12, 12);
        c->LineTo(12, 7);
    } else {
        // A globe.
        c->Brush()->SetColor(on ? TColor(0x00E0A040) : TColor(0x00C0C0C0));
        c->Ellipse(1, 1, 15, 15);
        c->MoveTo(1, 8);
        c->LineTo(15, 8);
        c->Brush()->SetStyle(bsClear);
        c->Ellipse(5, 1, 11, 15);
        c->Brush()->SetStyle(bsSolid);
    }
    if (!on) {
        c->Pen()->SetColor(0x000000C0);
        c->Pen()->SetWidth(2);
        c->MoveTo(2, 14);
        c->LineTo(14, 2);
        c->Pen()->SetWidth(1);
    }
    b->SetTransparentColor(kMask);
    b->SetTransparent(true);
    return b;
}
