/*
 * Draws small bitmaps with canvas calls, so no image has to be loaded. Each public function
 * creates a new bitmap, sizes it, paints it from the back to the front and hands it to the caller,
 * who then owns it. The status icons start from a background that is later declared transparent,
 * while the category pictures start from white. The helpers paint on the canvas they are given and
 * leave their pen and brush settings behind, so the order of calls matters and colours are set
 * again where needed.
 */
#include "shell/main_logo.h"

#include "platform/vcl/graphics.h"

namespace {
// No shape may be painted in this colour, as its pixels would vanish with the background.
constexpr TColor kMask = 0x00FF00FF; // the transparent colour of the icons
}

std::unique_ptr<TBitmap> MakeBuiltInLogo() {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(36, 36);
    TCanvas* c = b->Canvas();
    // A TColor holds blue, green and red from the high byte to the low one, so 0x00A05010 has blue
    // A0, green 50 and red 10: a blue.
    c->Brush()->SetColor(0x00A05010);
    c->Pen()->SetColor(0x00703008);
    c->RoundRect(0, 0, 36, 36, 10, 10);
    // A steering wheel.
    c->Pen()->SetColor(clWhite);
    c->Pen()->SetWidth(3);
    // With a clear brush the rim is only an outline, and the plate's colour shows through the
    // wheel.
    c->Brush()->SetStyle(bsClear);
    c->Ellipse(6, 6, 30, 30);
    c->MoveTo(8, 18);
    c->LineTo(28, 18);
    c->MoveTo(18, 18);
    c->LineTo(18, 28);
    c->Pen()->SetWidth(1);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clWhite);
    // The hub comes last to cover the point where the spokes meet. The right and bottom edges are
    // exclusive, so it spans 15 to 21 with its centre at 18, where the spokes cross.
    c->Ellipse(15, 15, 22, 22);
    return b;
}

namespace {

// The red stroke across an icon that is off.
void StrikeOut(TCanvas* c) {
    // The pen stays red afterwards and only its width is restored, so the stroke belongs at the
    // end of a drawing.
    c->Pen()->SetColor(0x000000C0);
    c->Pen()->SetWidth(2);
    c->MoveTo(2, 14);
    c->LineTo(14, 2);
    c->Pen()->SetWidth(1);
}

// The instructor's two bar icons: a person, green when active, grey when not; a chain link, blue when
// connected to the Switchboard, grey and broken when not.
void DrawInstructorIcon(TCanvas* c, int id) {
    const bool on = id == 32200 || id == 32202;
    if (id == 32200 || id == 32201) {
        const TColor ink = on ? TColor(0x00209020) : TColor(0x00A0A0A0);
        c->Pen()->SetColor(ink);
        c->Brush()->SetColor(ink);
        c->Ellipse(5, 1, 11, 7);
        c->RoundRect(2, 8, 14, 16, 5, 5);
        // Only the person is struck out. The link shows its off state by its shape instead.
        if (!on) StrikeOut(c);
        return;
    }
    const TColor ink = on ? TColor(0x00C06010) : TColor(0x00A0A0A0);
    c->Pen()->SetColor(ink);
    c->Pen()->SetWidth(2);
    c->Brush()->SetStyle(bsClear);
    // Connected, the two rings overlap between x = 6 and x = 10. Disconnected, the first ends at 7
    // and the second begins at 9, which leaves a gap.
    if (on) {
        c->RoundRect(1, 5, 10, 11, 5, 5);
        c->RoundRect(6, 5, 15, 11, 5, 5);
    } else {
        c->RoundRect(0, 5, 7, 11, 5, 5);
        c->RoundRect(9, 5, 16, 11, 5, 5);
    }
    c->Pen()->SetWidth(1);
    c->Brush()->SetStyle(bsSolid);
}

} // namespace

// An id outside the listed ones is not refused: it gets the grey, struck-out globe, because it
// matches neither the instructor range nor an on state.
std::unique_ptr<TBitmap> MakeStatusIcon(int id) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(16, 16);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(kMask);
    c->FillRect(TRect{0, 0, 16, 16});
    if (id >= 32200 && id <= 32203) {
        DrawInstructorIcon(c, id);
        // This branch returns on its own, so the common ending does not add a second stroke to an
        // instructor icon.
        b->SetTransparentColor(kMask);
        b->SetTransparent(true);
        return b;
    }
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
        // A clear brush keeps the inner ellipse from painting over the line across the globe.
        c->Brush()->SetStyle(bsClear);
        c->Ellipse(5, 1, 11, 15);
        c->Brush()->SetStyle(bsSolid);
    }
    if (!on) StrikeOut(c);
    b->SetTransparentColor(kMask);
    b->SetTransparent(true);
    return b;
}

namespace {

// A wheel: tyre and hub.
void Wheel(TCanvas* c, int cx, int cy, int r, TColor tyre, TColor hub) {
    // The + 1 makes up for the exclusive right and bottom edges. With cx = 10 and r = 5 the tyre
    // covers 5 to 15, and the hub, with r / 2 = 2, covers 8 to 12. The brush is left in the hub's
    // colour.
    c->Brush()->SetColor(tyre);
    c->Pen()->SetColor(tyre);
    c->Ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
    c->Brush()->SetColor(hub);
    c->Ellipse(cx - r / 2, cy - r / 2, cx + r / 2 + 1, cy + r / 2 + 1);
}

} // namespace

std::unique_ptr<TBitmap> MakeCategoryPicture(int index, bool enabled) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(48, 48);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 48, 48});
    // Each category's colour; a disabled picture draws in greys.
    static const TColor kColors[7] = {0x00B06020, 0x002060C0, 0x00208040, 0x000030C0,
                                      0x00006090, 0x00804080, 0x0000A0D0};
    // The index must not be negative. One above 6 wraps round for the colour, so 7 takes the
    // first, but its shape is that of the default case.
    const TColor body = enabled ? kColors[index % 7] : TColor(0x00A0A0A0);
    const TColor dark = enabled ? TColor(0x00303030) : TColor(0x00808080);
    const TColor light = enabled ? TColor(0x00F0F0F0) : TColor(0x00E0E0E0);
    c->Pen()->SetColor(dark);
    c->Brush()->SetColor(body);
    switch (index) {
    case 0: // Theory: an open book.
        c->Polygon({{4, 12}, {23, 16}, {23, 40}, {4, 36}});
        c->Polygon({{25, 16}, {44, 12}, {44, 36}, {25, 40}});
        c->Pen()->SetColor(light);
        // Four lines a page, at y = 20, 24, 28 and 32, each tilted by 2 to follow the slope of the
        // page.
        for (int y = 20; y <= 32; y += 4) {
            c->MoveTo(8, y - 2);
            c->LineTo(20, y);
            c->MoveTo(28, y);
            c->LineTo(40, y - 2);
        }
        break;
    case 1: // Manual: a gear knob with its H gate.
        c->Pen()->SetWidth(3);
        c->MoveTo(12, 14);
        c->LineTo(12, 38);
        c->MoveTo(24, 14);
        c->LineTo(24, 38);
        c->MoveTo(36, 14);
        c->LineTo(36, 38);
        c->MoveTo(12, 26);
        c->LineTo(36, 26);
        c->Pen()->SetWidth(1);
        c->Ellipse(18, 4, 31, 17);
        break;
    case 2: { // Automatic: the selector's letters.
        c->RoundRect(14, 4, 34, 44, 8, 8);
        c->Font()->SetName("Arial");
        c->Font()->SetHeight(-9);
        c->Font()->SetStyle(fsBold);
        c->Font()->SetColor(light);
        c->SetTextTransparent(true);
        const char* letters[] = {"P", "R", "N", "D"};
        // The letters stand 9 apart, at y = 6, 15, 24 and 33, inside the frame that ends at 44.
        for (int i = 0; i < 4; ++i) c->TextOut(21, 6 + i * 9, letters[i]);
        break;
    }
    case 3: // Motorcycle: two wheels, a frame and handlebars.
        Wheel(c, 11, 34, 8, dark, light);
        Wheel(c, 37, 34, 8, dark, light);
        // Wheel has left the brush light, so the body colour is set again for the frame.
        c->Brush()->SetColor(body);
        c->Polygon({{11, 34}, {20, 22}, {32, 22}, {37, 34}, {28, 30}, {18, 30}});
        c->Pen()->SetWidth(2);
        c->MoveTo(32, 22);
        c->LineTo(34, 14);
        c->LineTo(40, 14);
        c->Pen()->SetWidth(1);
        break;
    case 4: // HGV: a lorry with its cab.
        c->Rectangle(2, 12, 32, 34);
        c->Rectangle(32, 18, 46, 34);
        c->Brush()->SetColor(light);
        c->Rectangle(35, 21, 43, 27);
        Wheel(c, 10, 37, 5, dark, light);
        Wheel(c, 22, 37, 5, dark, light);
        Wheel(c, 39, 37, 5, dark, light);
        break;
    case 5: // PCV: a bus with its windows.
        c->RoundRect(2, 10, 46, 36, 6, 6);
        c->Brush()->SetColor(light);
        // Windows start at x = 6, 15, 24 and 33, each 7 wide with a gap of 2.
        for (int x = 6; x < 42; x += 9) c->Rectangle(x, 14, x + 7, 22);
        Wheel(c, 12, 37, 5, dark, light);
        Wheel(c, 36, 37, 5, dark, light);
        break;
    default: // Pass Plus: a plus in a badge.
        c->Ellipse(4, 4, 44, 44);
        c->Brush()->SetColor(light);
        // The pen is made light too, so no dark outline cuts through the plus where its two bars
        // cross.
        c->Pen()->SetColor(light);
        c->Rectangle(20, 12, 28, 36);
        c->Rectangle(12, 20, 36, 28);
        break;
    }
    return b;
}
