/*
 * Draws the tool bar's buttons with plain canvas shapes. The glyph given at construction picks the
 * picture, and the enabled state picks its colours. Dispatch keeps the hot state from the mouse
 * enter and leave messages and asks for a repaint, and Paint reads that state to draw the lit face
 * before the picture. The pictures are laid out as offsets from the button's centre, so a new one
 * needs no more than a new case in Paint.
 */
#include "shell/main_toolbtn.h"

#include "platform/vcl/graphics.h"

TToolBtn::TToolBtn(TComponent* owner, TToolGlyph glyph) : TGraphicControl(owner), fGlyph(glyph) {
    SetWidth(36);
    SetHeight(36);
}

void TToolBtn::Dispatch(TMessage& m) {
    if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
        // A leave message clears the mark, and so does an enter message on a disabled button, so a
        // disabled button does not light up.
        fHot = m.Msg == CM_MOUSEENTER && Enabled();
        Invalidate();
    }
    TGraphicControl::Dispatch(m);
}

namespace {

// Arrow pointing left (dir -1) or right (1) centred at cx, cy.
void Arrow(TCanvas& c, int cx, int cy, int dir) {
    // With dir 1 the tip is at cx + 6 and the base at cx - 4; with dir -1 the signs turn, giving a
    // tip at cx - 6 and a base at cx + 4.
    c.Polygon({TPoint{cx + 6 * dir, cy}, TPoint{cx - 4 * dir, cy - 8}, TPoint{cx - 4 * dir, cy + 8}});
}

void Person(TCanvas& c, int cx, int cy) {
    c.Ellipse(cx - 5, cy - 11, cx + 5, cy - 1);
    // The pie runs counter-clockwise from the right end of the middle line to the left end, which
    // leaves the upper half of the ellipse: shoulders from cy down to cy + 10.
    c.Pie(cx - 10, cy, cx + 10, cy + 20, cx + 10, cy + 10, cx - 10, cy + 10);
}

} // namespace

void TToolBtn::Paint() {
    TCanvas& c = *Canvas();
    const int w = Width(), h = Height();
    const bool on = Enabled();
    if (fHot) {
        c.Brush()->SetColor(0x00F5E6D6);
        c.Pen()->SetColor(0x00C08040);
        c.Rectangle(0, 0, w, h);
    }
    // Colours are written blue, green, red: 0x000080E0 has red E0 and green 80, an orange. Pen and
    // brush are both set again below because the lit face has changed them.
    const TColor ink = on ? TColor(0x00804000) : TColor(0x00B0B0B0);
    const TColor accent = on ? TColor(0x000080E0) : TColor(0x00C8C8C8);
    c.Pen()->SetColor(ink);
    c.Brush()->SetColor(ink);
    const int cx = w / 2, cy = h / 2;
    switch (fGlyph) {
    case tgToday:
        c.Brush()->SetColor(clWhite);
        c.Rectangle(cx - 10, cy - 9, cx + 10, cy + 10);
        c.Brush()->SetColor(accent);
        c.Rectangle(cx - 10, cy - 9, cx + 10, cy - 4);
        c.Brush()->SetColor(ink);
        c.Rectangle(cx - 3, cy, cx + 3, cy + 6);
        break;
    case tgPrevWeek: Arrow(c, cx, cy, -1); break;
    case tgNextWeek: Arrow(c, cx, cy, 1); break;
    case tgInstructor:
        Person(c, cx, cy);
        c.Brush()->SetColor(accent);
        c.Rectangle(cx + 4, cy + 2, cx + 12, cy + 10);
        break;
    case tgPupil:
        c.Brush()->SetColor(accent);
        Person(c, cx, cy);
        break;
    case tgEditCell:
        c.Brush()->SetColor(clWhite);
        c.Rectangle(cx - 11, cy - 8, cx + 11, cy + 9);
        c.Pen()->SetColor(accent);
        c.Brush()->SetColor(accent);
        c.Polygon({TPoint{cx - 4, cy + 6}, TPoint{cx + 8, cy - 6}, TPoint{cx + 10, cy - 4}, TPoint{cx - 2, cy + 8}});
        break;
    case tgTest:
        c.Brush()->SetColor(accent);
        c.Ellipse(cx - 10, cy - 10, cx + 10, cy + 10);
        c.Brush()->SetColor(clWhite);
        c.Ellipse(cx - 4, cy - 4, cx + 4, cy + 4);
        break;
    case tgDelete:
        c.Pen()->SetWidth(3);
        c.Pen()->SetColor(on ? TColor(0x000000C0) : ink);
        c.MoveTo(cx - 8, cy - 8);
        c.LineTo(cx + 8, cy + 8);
        c.MoveTo(cx + 8, cy - 8);
        c.LineTo(cx - 8, cy + 8);
        // The width goes back to 1 because no other picture sets it, nor does the lit face; a pen
        // left at 3 would thicken whatever is drawn next with it.
        c.Pen()->SetWidth(1);
        break;
    case tgSeries:
        // Three squares of 6 by 6, each 7 to the right of and 3 below the one before: the first
        // starts at cx - 10, cy - 6, the last at cx + 4, cy.
        for (int i = 0; i < 3; ++i) c.Rectangle(cx - 10 + i * 7, cy - 6 + i * 3, cx - 4 + i * 7, cy + i * 3);
        break;
    case tgFilter:
        c.Polygon({TPoint{cx - 11, cy - 9}, TPoint{cx + 11, cy - 9}, TPoint{cx + 2, cy + 1}, TPoint{cx + 2, cy + 10},
                   TPoint{cx - 2, cy + 8}, TPoint{cx - 2, cy + 1}});
        break;
    case tgInvoices:
        c.Brush()->SetColor(clWhite);
        c.Rectangle(cx - 8, cy - 11, cx + 8, cy + 11);
        // Four text lines, at cy - 6, cy - 2, cy + 2 and cy + 6.
        for (int y = cy - 6; y <= cy + 6; y += 4) {
            c.MoveTo(cx - 5, y);
            c.LineTo(cx + 5, y);
        }
        break;
    case tgPrint:
        c.Brush()->SetColor(clWhite);
        c.Rectangle(cx - 6, cy - 11, cx + 6, cy - 2);
        c.Brush()->SetColor(ink);
        c.Rectangle(cx - 11, cy - 3, cx + 11, cy + 7);
        c.Brush()->SetColor(clWhite);
        c.Rectangle(cx - 6, cy + 3, cx + 6, cy + 11);
        break;
    case tgSend:
    case tgReceive: {
        c.Brush()->SetColor(clWhite);
        c.Rectangle(cx - 11, cy - 3, cx + 9, cy + 11);
        c.MoveTo(cx - 11, cy - 3);
        c.LineTo(cx - 1, cy + 5);
        c.LineTo(cx + 9, cy - 3);
        c.Brush()->SetColor(accent);
        c.Pen()->SetColor(accent);
        // A small arrow above the envelope: out for send, in for receive.
        const int dir = fGlyph == tgSend ? 1 : -1;
        // For send the tip is at cx + 9 and the base at cx + 1; for receive the tip is at cx - 1
        // and the base at cx + 7.
        c.Polygon({TPoint{cx + 4 + 5 * dir, cy - 9}, TPoint{cx + 4 - 3 * dir, cy - 14}, TPoint{cx + 4 - 3 * dir, cy - 4}});
        break;
    }
    case tgDrop:
        c.Polygon({TPoint{cx - 4, cy - 2}, TPoint{cx + 4, cy - 2}, TPoint{cx, cy + 3}});
        break;
    }
}
