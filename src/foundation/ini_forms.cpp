// The settings accessors of fonts, window positions and control positions.

#include "foundation/ini.h"

#include <algorithm>

#include "foundation/fn_text.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/windowframe.h"

namespace {

// The number between label and the next ';', or fallback when missing or not a number.
int Labelled(const AnsiString& text, const AnsiString& label, int fallback) {
    // rForm passes a fallback that marks a missing number, while rCtrl passes the control's
    // current coordinate.
    if (text.find(label) == AnsiString::npos) return fallback;
    return StrToIntDef(GetBetween(text, label, ";"), fallback);
}

bool IsInstalledFont(const AnsiString& name) {
    // Without a screen object no font counts as installed, so rFont then picks Verdana.
    if (!Screen) return false;
    for (const AnsiString& f : Screen->Fonts())
        if (AnsiSameText(f, name)) return true;
    return false;
}

// Moves a form fully onto the screen's work area.
void FitOnScreen(TCustomForm* form) {
    if (!Screen) return;
    const TRect area = Screen->WorkAreaRect();
    // The size is cut to the work area first, since std::clamp requires a lower bound no greater
    // than the upper one. On an area from 0 to 1920, a form 800 wide at left 1500 moves to 1920 -
    // 800 = 1120.
    const int w = std::min(form->Width(), area.Width());
    const int h = std::min(form->Height(), area.Height());
    const int l = std::clamp(form->Left(), area.Left, area.Right - w);
    const int t = std::clamp(form->Top(), area.Top, area.Bottom - h);
    form->SetBounds(l, t, w, h);
}

} // namespace

bool TNetIniFile::rFont(const AnsiString& section, const AnsiString& key, TFont* font) const {
    const AnsiString text = ReadString(section, key, AnsiString());
    // Nothing has been applied yet, so the caller's font keeps its settings when there is no
    // stored text.
    if (text.empty() || !font) return false;
    AnsiString name = GetBetween(text, "nm:", ";");
    if (name.empty() || !IsInstalledFont(name)) name = "Verdana";
    TColor color = clBlack;
    try {
        // A missing colour part keeps the black set above; only text that StringToColor rejects
        // reaches the handler.
        const AnsiString colText = GetBetween(text, "cl:", ";");
        if (!colText.empty()) color = StringToColor(colText);
    } catch (const Exception&) {
        color = clBlack;
    }
    TFontStyles style = 0;
    // Only the exact text "1" turns a style on; a missing part leaves it off.
    if (GetBetween(text, "b:", ";") == "1") style |= fsBold;
    if (GetBetween(text, "i:", ";") == "1") style |= fsItalic;
    if (GetBetween(text, "u:", ";") == "1") style |= fsUnderline;
    if (GetBetween(text, "s:", ";") == "1") style |= fsStrikeOut;
    font->SetName(name);
    // A missing or unreadable size becomes 10 before the clamp, and a stored 200 becomes 72.
    font->SetSize(std::clamp(StrToIntDef(GetBetween(text, "sz:", ";"), 10), 4, 72));
    font->SetColor(color);
    font->SetStyle(style);
    return true;
}

void TNetIniFile::wFont(const AnsiString& section, const AnsiString& key, const TFont* font) {
    // With the key gone, rFont finds empty text and answers false.
    if (!font) {
        DeleteKey(section, key);
        return;
    }
    const TFontStyles s = font->Style();
    // Turns one style flag into the digit rFont compares with "1". Bold black Arial of size 9 is
    // stored as "nm:Arial;sz:9;cl:clBlack;b:1;i:0;u:0;s:0;".
    auto bit = [&](TFontStyles f) { return AnsiString((s & f) ? "1" : "0"); };
    WriteString(section, key,
                "nm:" + font->Name() + ";sz:" + IntToStr(font->Size()) +
                    ";cl:" + ColorToString(font->Color()) + ";b:" + bit(fsBold) + ";i:" + bit(fsItalic) +
                    ";u:" + bit(fsUnderline) + ";s:" + bit(fsStrikeOut) + ";");
}

void TNetIniFile::rwFont(bool read, const AnsiString& section, const AnsiString& key, TFont* font) {
    // The answer of rFont is dropped: with nothing stored, the font stays as the caller set it up,
    // which serves as the default.
    if (read)
        rFont(section, key, font);
    else
        wFont(section, key, font);
}

bool TNetIniFile::rForm(TCustomForm* form, const AnsiString& key) const {
    const AnsiString text = ReadString("wpos", key.empty() ? form->ClassName() : key, AnsiString());
    if (text.empty()) return false;
    // The fallback is -2 because -1 is already used by the text for a maximised window.
    const int l = Labelled(text, "L:", -2), t = Labelled(text, "T:", -2);
    const int w = Labelled(text, "W:", -2), h = Labelled(text, "H:", -2);
    if (l == -2 || t == -2 || w == -2 || h == -2) return false;
    // All four must be -1; a left edge of -1 with a real size is an ordinary position.
    if (l == -1 && t == -1 && w == -1 && h == -1) {
        form->SetWindowState(wsMaximized);
        return true;
    }
    // The state is set to normal before the bounds, so that they apply to a normal window.
    // FitOnScreen must come last because it reads the bounds back from the form.
    form->SetWindowState(wsNormal);
    form->SetBounds(l, t, w, h);
    FitOnScreen(form);
    return true;
}

void TNetIniFile::wForm(const TCustomForm* form, const AnsiString& key) {
    const AnsiString name = key.empty() ? form->ClassName() : key;
    // What is saved is the window as the user left it on the screen, maximised, restored or moved through
    // the window manager.
    if (ShownWindowState(form) == wsMaximized) {
        // rForm recognises exactly these four values and then restores only the state, so no size
        // is stored for a maximised window.
        WriteString("wpos", name, "L:-1;T:-1;W:-1;H:-1;");
        return;
    }
    const TRect at = ShownBounds(form);
    WriteString("wpos", name,
                "L:" + IntToStr(at.Left) + ";T:" + IntToStr(at.Top) + ";W:" + IntToStr(at.Width()) +
                    ";H:" + IntToStr(at.Height()) + ";");
}

bool TNetIniFile::rCtrl(TControl* control) const {
    // The form's name is the section, so a control outside a form has no place to read from.
    if (!control || !control->Parent()) return false;
    const TCustomForm* form = GetParentForm(control);
    if (!form) return false;
    const AnsiString text = ReadString(form->Name(), control->Name(), AnsiString());
    if (text.empty()) return false;
    // A missing number keeps the current coordinate, so "L:40;" moves the control only sideways.
    // The size is passed back unchanged because wCtrl stores none.
    control->SetBounds(Labelled(text, "L:", control->Left()), Labelled(text, "T:", control->Top()),
                       control->Width(), control->Height());
    return true;
}

void TNetIniFile::wCtrl(const TControl* control) {
    // A null control and one without a form both end in a null form, and nothing is written.
    const TCustomForm* form = control ? GetParentForm(control) : nullptr;
    if (!form) return;
    WriteString(form->Name(), control->Name(),
                "L:" + IntToStr(control->Left()) + ";T:" + IntToStr(control->Top()) + ";");
}
