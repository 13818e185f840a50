#pragma once
// Test drivers for text beyond the program's 8-bit character set: what a user types or pastes may hold
// any letter, while the program's own strings hold Windows-1252 only.

#include <string>

class TWinControl;

// Types the text, given in UTF-8, character by character into the focused control, as a keyboard
// layout with those letters would.
void SimulateUnicodeText(TWinControl* target, const std::string& utf8);
// An input method's step in the focused control (or the control itself), texts in UTF-8: the text it is
// composing (shown, not yet typed) and the text it hands over as typed (either may be empty).
void SimulateComposition(TWinControl* target, const std::string& preeditUtf8, const std::string& commitUtf8);
// Puts the text, given in UTF-8, on the clipboard, as another program's copy would.
void SetClipboardUnicode(const std::string& utf8);
