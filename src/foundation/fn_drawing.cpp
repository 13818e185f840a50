// Colour texts.

#include "foundation/fn_drawing.h"

#include <cctype>

#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// Turns colours into settings or HTML text and back; names lose their "cl" here and regain it in
// StrToColor, which also reads the "$" form.
AnsiString ColorToStr(TColor color) {
    AnsiString ident;
    if (ColorToIdent(color, ident)) {
        const std::size_t cl = ident.find("cl");
        if (cl != AnsiString::npos) ident.erase(cl, 2);
        return ident;
    }
    return "$" + IntToHex(static_cast<Int64>(color), 8);
}

TColor StrToColor(const AnsiString& text, TColor def) {
    Int64 v = 0;
    // Decimal wins: "10" gives ten, while "1F" fails the first try and gives 31.
    if (TryStrToInt64(text, v) || TryStrToInt64("$" + text, v)) return static_cast<TColor>(v);
    TColor c = 0;
    if (IdentToColor("cl" + text, c)) return c;
    return def;
}

TColor InvertColor(TColor color) {
    // The mask drops the top byte, so no channel borrows from another: 0x0000FF becomes 0xFFFF00.
    return 0xFFFFFF - (ColorToRGB(color) & 0xFFFFFF);
}

AnsiString ColorToHtml(TColor color) {
    const TColor c = ColorToRGB(color);
    return "#" + IntToHex(GetRValue(c), 2) + IntToHex(GetGValue(c), 2) + IntToHex(GetBValue(c), 2);
}

TColor HtmlToColor(const AnsiString& text, TColor def) {
    AnsiString s = Trim(text);
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.empty()) return def;
    s = s.substr(0, 6);
    // The cut above keeps this count from wrapping below zero.
    s.append(6 - s.size(), '0');
    for (char ch : s)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return def;
    Int64 v = 0;
    // TColor keeps red in the low byte, so the pairs swap: "FF8000" is read as "$0080FF".
    if (!TryStrToInt64("$" + s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2), v)) return def;
    return static_cast<TColor>(v);
}
