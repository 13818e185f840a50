#pragma once
// Keys exactly as a display hands them to the program, for tests of what the program makes of them.

#include <string>

#include "platform/vcl/controls.h"

// Presses and releases a key at the focused control of the target as the display reports it: Qt's key
// code (the character's code for a character key, so '!' for Shift+1 on a US keyboard and '"' on a UK
// one), the modifiers held, the display's own code of the key pressed (0 when the display gives none)
// and the text the key types (UTF-8).
void SimulateDisplayKey(TWinControl* target, int qtKey, TShiftState shift, unsigned keyCode,
                        const std::string& utf8Text);
