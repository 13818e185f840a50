#pragma once
// The theme text: one format for the built-in preset and for "Theme.xml". A block opens with "<name>"
// and closes with "</name>"; a value line is a tag, ":", the value and ";". Reading looks a block up by
// the first occurrence of its opening tag and a value by the first occurrence of "tag:" in its block, so
// nothing else of the text (header, indentation, line breaks, unknown tags, block order) matters.
// Writing indents block lines and value lines by blanks and ends every line with CR LF.

#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"

class TStrings;

// ---- Reading ----

// Whether the opening tag of the block occurs in the text.
bool HasThemeBlock(const AnsiString& text, const AnsiString& name);
// The text between the first opening tag and the next closing tag after it (to the end of the text when
// the closing tag is missing); empty when the block is absent.
AnsiString ThemeBlock(const AnsiString& text, const AnsiString& name);
// The trimmed text after the first "tag:" up to the next ";"; false when the tag is absent or no ";"
// follows, and value is left alone.
bool ThemeValue(const AnsiString& block, const AnsiString& tag, AnsiString& value);
// Each reader leaves the value as it was when the tag is absent or its text does not read.
// A colour: a decimal or "$" hexadecimal number, else the text read as hexadecimal, else a colour name.
bool ReadThemeColor(const AnsiString& block, const AnsiString& tag, TColor& value);
// An integer: decimal or "$" hexadecimal.
bool ReadThemeInt(const AnsiString& block, const AnsiString& tag, int& value);
// A Boolean: an integer, non-zero being true.
bool ReadThemeBool(const AnsiString& block, const AnsiString& tag, bool& value);
// An enumeration ordinal, clamped to lo .. hi.
bool ReadThemeEnum(const AnsiString& block, const AnsiString& tag, int lo, int hi, int& value);
// A text: the trimmed value (which may be empty).
bool ReadThemeText(const AnsiString& block, const AnsiString& tag, AnsiString& value);

// ---- Writing ----

// In editor mode every value line reads "<editor text>/<tag>:<value>;" so that the theme editor can show
// the property's name; the editor switches it on while it collects a face's lines.
extern bool ThemeEditorMode;
// The text the theme editor shows for a tag (the tag itself when it has none).
AnsiString ThemeEditorText(const AnsiString& tag);

AnsiString ThemeColorText(TColor color); // a colour name without "cl", else "$" and eight hex digits
AnsiString ThemeValueLine(int indent, const AnsiString& tag, const AnsiString& value);
AnsiString ThemeColorLine(int indent, const AnsiString& tag, TColor value);
AnsiString ThemeIntLine(int indent, const AnsiString& tag, int value);
AnsiString ThemeBoolLine(int indent, const AnsiString& tag, bool value);
// "<name>" at indent, the body as it stands, "</name>" at indent.
AnsiString ThemeBlockText(int indent, const AnsiString& name, const AnsiString& body);

// The value lines of a text as the editor lists them: each non-empty trimmed line that is no block tag,
// prefixed with prefix (which may be empty).
void AddThemeEditorLines(TStrings& list, const AnsiString& prefix, const AnsiString& lines);

constexpr const char* ThemeLineBreak = "\r\n";
