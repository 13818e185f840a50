#pragma once
// Colour texts of the settings files and HTML output.

#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"

// The standard name without its first "cl" ("Red", "BtnFace"), else "$" and eight upper-case
// hexadecimal digits.
AnsiString ColorToStr(TColor color);
// A number (decimal, or hexadecimal with "$"), else the text read as hexadecimal after "$", else the
// standard colour "cl" + text, else def.
TColor StrToColor(const AnsiString& text, TColor def);
// 0xFFFFFF minus the colour's RGB value (system colours resolved first).
TColor InvertColor(TColor color);
// "#RRGGBB" in upper case (system colours resolved first).
AnsiString ColorToHtml(TColor color);
// "#RRGGBB" (the "#" optional, cut or padded with "0" on the right to six digits); def for an empty
// or non-hexadecimal text.
TColor HtmlToColor(const AnsiString& text, TColor def);
