// Theme bitmaps: loading from resources, custom theme folders or the system look, and the state image
// a control paints.

#include "face/face_bitmaps.h"

#include <algorithm>

#include "face/face_theme.h"
#include "foundation/fn_canvas.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"

// Each strip is made in one of three ways, chosen by the current theme: drawn with system
// controls, read from a custom theme's file, or taken from a resource. This table gives each kind
// its size, number of state rows, transparency, file name and resource part, and it is indexed by
// the kind's enum value, so its rows must keep the enum's order. Painting then goes through
// DrawRow, which turns a control's state into a row number, and GetDrawImage, which copies that
// row out. The drawing code must therefore lay out its rows in the order DrawRow counts them.
const std::array<TBitmapMapRow, 12> BitmapMap = {{
    {15, 100, 5, false, false, "UpDown.bmp", "SCROLL"},
    {15, 80, 4, false, false, "Ellipsis.bmp", "ELLIPSIS"},
    {15, 80, 4, false, false, "Find.bmp", "FIND"},
    {15, 80, 4, false, false, "Filter.bmp", "FILTER"},
    {15, 80, 4, false, false, "Date.bmp", "DATE"},
    {15, 80, 4, false, false, "Combo.bmp", "COMBO"},
    {97, 165, 5, true, false, "Button97x33.bmp", "BTN97x33"},
    {97, 120, 5, true, false, "Button97x24.bmp", "BTN97x24"},
    {13, 65, 5, false, false, "Check.bmp", "CHECK"},
    {13, 65, 5, true, true, "Radio.bmp", "RADIO"},
    {16, 16, 1, false, false, "MenuCheck.bmp", "MENUCHECK"},
    {8, 8, 1, false, false, "MenuRadio.bmp", "MENURADIO"},
}};

namespace {

// The operating system's name of a stored path ('\' separators, case-insensitive lookup).
AnsiString OsName(const AnsiString& path) {
    return FromOSPath(ToOSPath(path));
}

} // namespace

// ---------------------------------------------------------------------------------------- TFaceBitmap

TFaceBitmap::TFaceBitmap(TBtnBitmapKind kind) : fKind(kind) {}

void TFaceBitmap::LoadImage(const AnsiString& resPart, TStrings& errors) {
    if (ThemeID == tiW98) {
        // Passing through an empty size drops the former picture, so the drawing starts on a fresh
        // strip of the map's size.
        SetSize(0, 0);
        SetSize(Map().Width, Map().Height);
        DrawSystemLook();
    } else if (ThemeID == tiCUS) {
        GetImageFromFile(errors);
    } else {
        // Only this way uses resPart; the other two take their size or file name from the map.
        GetImageFromRes(resPart);
    }
}

void TFaceBitmap::GetImageFromRes(const AnsiString& resPart) {
    // With the theme prefix "DEF" and the part "CHECK" the name is "FACE_DEF_CHECK".
    LoadFromResourceName("FACE_" + ThemePrefix(ThemeID) + "_" + resPart);
}

AnsiString TFaceBitmap::GetFileName() const {
    return GetThemesPath() + "/" + CustomFold + "/" + Map().FileName;
}

bool TFaceBitmap::GetImageFromFile(TStrings& errors) {
    const AnsiString path = GetFileName();
    // The file is read into a temporary bitmap, so a file that fails to load or has the wrong size
    // leaves the current image untouched.
    TBitmap loaded;
    try {
        loaded.LoadFromFile(OsName(path));
    } catch (const std::exception&) {
        errors.Add(Format("Cannot load Bitmap file: %s", {path}));
        return false;
    }
    // Rows are found by dividing the height by the image count, so another height would cut the
    // states in the wrong places: a check strip of 65 with 5 images has rows of 13.
    if (loaded.Width() != Map().Width || loaded.Height() != Map().Height) {
        errors.Add(Format("Cannot load Bitmap file: %s. The size of bitmap must be %d by %d",
                          {path, Map().Width, Map().Height}));
        return false;
    }
    // Assign can bring over the loaded bitmap's own transparency, so this bitmap's setting is kept
    // aside and put back.
    const bool transparent = Transparent();
    Assign(loaded);
    SetTransparent(transparent);
    return true;
}

void TFaceBitmap::SaveImageToFile() const {
    SaveToFile(OsName(GetFileName()));
}

void TFaceBitmap::DrawSystemLook() {
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clMenu);
    c->FillRect(TRect{0, 0, w, h});
    c->Pen()->SetColor(clMenuText);
    c->Brush()->SetColor(clMenuText);
    if (fKind == bkmRadio) {
        // The menu bullet: a small filled dot.
        c->Ellipse(w / 2 - 2, h / 2 - 2, w / 2 + 2, h / 2 + 2);
    } else {
        // The menu check mark: a tick of three pixels' thickness.
        const int x = w / 2 - 3, y = h / 2;
        // Three copies of the same stroke, each one pixel lower, give the thickness. On the 16 by
        // 16 check mark x is 5 and y is 8, so the first stroke runs from (5,7) through (7,9) to
        // (12,4).
        for (int d = 0; d < 3; ++d) {
            c->MoveTo(x, y - 1 + d);
            c->LineTo(x + 2, y + 1 + d);
            c->LineTo(x + 7, y - 4 + d);
        }
    }
}

// ----------------------------------------------------------------------------------------- TBtnBitmap

TBtnBitmap::TBtnBitmap(TBtnBitmapKind kind)
    : TFaceBitmap(kind), fImages(BitmapMap[size_t(kind)].Images),
      fTransparentFlag(BitmapMap[size_t(kind)].TransparentLoaded) {}

void TBtnBitmap::LoadImage(const AnsiString& resPart, TStrings& errors) {
    // The base method calls the virtual DrawSystemLook, so a "Classic" strip is drawn by this
    // class's override.
    TFaceBitmap::LoadImage(resPart, errors);
    // Each way of making the strip has its own transparency, so a strip loaded after "Classic" does not
    // keep the drawn strip's value.
    fTransparentFlag = ThemeID == tiW98 ? Map().TransparentDrawn : Map().TransparentLoaded;
}

void TBtnBitmap::DrawSystemLook() {
    TCanvas* c = Canvas();
    const int w = Width();
    const int ih = RImageHeight();
    // For the 97 by 165 button strip ih is 33, so row 3 spans 99 to 132.
    auto row = [&](int r) { return TRect{0, r * ih, w, (r + 1) * ih}; };
    auto dots = [&](const TRect& r, int dx, TColor color) {
        TRect t{r.Left + dx, r.Top + dx, r.Right + dx, r.Bottom + dx};
        c->SetTextTransparent(true);
        c->Font()->SetColor(color);
        c->DrawText("...", t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    switch (Kind()) {
    case bkbBtn97x33:
    case bkbBtn97x24: {
        const Cardinal push = DFCS_BUTTONPUSH;
        // Indexed by DrawRow's result: 1 is disabled and 3 pressed. Row 2 repeats the normal face,
        // and row 4 gets its focus rectangle below.
        const Cardinal states[5] = {push, push | DFCS_INACTIVE, push, push | DFCS_PUSHED, push};
        for (int r = 0; r < 5; ++r)
            c->DrawFrameControl(row(r), DFC_BUTTON, states[r]);
        TRect focus = row(4);
        InflateRect(focus, -4, -4);
        c->DrawFocusRect(focus);
        break;
    }
    case bkbCheck:
    case bkbRadio: {
        c->Brush()->SetStyle(bsSolid);
        // Whatever the round radio glyph leaves uncovered stays one flat colour that transparent
        // drawing can drop; the map marks the drawn radio strip transparent, the drawn check strip
        // not.
        c->Brush()->SetColor(clYellow);
        c->FillRect(TRect{0, 0, w, Height()});
        const Cardinal kind = Kind() == bkbCheck ? DFCS_BUTTONCHECK : DFCS_BUTTONRADIO;
        // Rows 3 and 4 are both checked, so modes 1 and -1 look the same here.
        const Cardinal states[5] = {kind, kind | DFCS_INACTIVE, kind, kind | DFCS_CHECKED, kind | DFCS_CHECKED};
        for (int r = 0; r < 5; ++r)
            c->DrawFrameControl(row(r), DFC_BUTTON, states[r]);
        break;
    }
    case bkeCombo: {
        const Cardinal s = DFCS_SCROLLCOMBOBOX;
        const Cardinal states[4] = {s, s | DFCS_INACTIVE, s, s | DFCS_PUSHED};
        for (int r = 0; r < 4; ++r)
            c->DrawFrameControl(row(r), DFC_SCROLL, states[r]);
        break;
    }
    case bkeScroll: {
        // Mode 1 picks row 3, with the upper arrow pushed, and mode -1 picks row 4, with the lower
        // one pushed; row 1 greys both.
        const Cardinal up[5] = {0, DFCS_INACTIVE, 0, DFCS_PUSHED, 0};
        const Cardinal down[5] = {0, DFCS_INACTIVE, 0, 0, DFCS_PUSHED};
        for (int r = 0; r < 5; ++r) {
            const TRect all = row(r);
            const int mid = all.Top + ih / 2;
            c->DrawFrameControl(TRect{0, all.Top, w, mid}, DFC_SCROLL, DFCS_SCROLLUP | up[r]);
            c->DrawFrameControl(TRect{0, mid, w, all.Bottom}, DFC_SCROLL, DFCS_SCROLLDOWN | down[r]);
        }
        break;
    }
    default: {
        // Ellipsis, find, filter and date knobs: a push-button face with "...".
        c->Font()->SetName("Tahoma");
        // A negative height asks for the character height in pixels, not the cell height.
        c->Font()->SetHeight(-11);
        c->DrawFrameControl(row(0), DFC_BUTTON, DFCS_BUTTONPUSH);
        dots(row(0), 0, clBtnText);
        c->DrawFrameControl(row(1), DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_INACTIVE);
        // The highlight copy, one pixel down and right, must come before the shadow copy that
        // partly covers it; together they look engraved.
        dots(row(1), 1, clBtnHighlight);
        dots(row(1), 0, clBtnShadow);
        c->DrawFrameControl(row(2), DFC_BUTTON, DFCS_BUTTONPUSH);
        dots(row(2), 0, clBtnText);
        c->DrawFrameControl(row(3), DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
        dots(row(3), 1, clBtnText);
        break;
    }
    }
}

int TBtnBitmap::DrawRow(bool enabled, bool first, int mode, bool second) const {
    // A strip of four has a single pressed row, so mode -1 shares row 3 with mode 1.
    if (fImages == 4 && mode == -1) mode = 1;
    int r = 0;
    if (!enabled)
        r = 1;
    else if (mode == 1)
        r = 3;
    else if (mode == -1)
        r = 4;
    else if (first)
        r = 2;
    else if (second)
        r = 4;
    // A strip without the row asked for shows its last one rather than an empty picture.
    return std::min(r, std::max(fImages - 1, 0));
}

std::unique_ptr<TBitmap> TBtnBitmap::GetDrawImage(const TControl* control, bool first, int mode,
                                                 bool second) const {
    const int r = DrawRow(!control || control->Enabled(), first, mode, second);
    const int ih = RImageHeight();
    auto out = std::make_unique<TBitmap>(Width(), ih);
    out->Canvas()->CopyRect(TRect{0, 0, Width(), ih}, const_cast<TBtnBitmap*>(this)->Canvas(),
                            TRect{0, r * ih, Width(), (r + 1) * ih});
    out->SetTransparent(fTransparentFlag);
    return out;
}
