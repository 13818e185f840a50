#pragma once
// What an edit box holds beyond its 8-bit text, and the two messages the key handling asks a focused
// control: whether its drop-down list is open, and whether it takes a typed character that the
// program's text (Windows-1252) cannot hold.

#include <string>

#include "platform/vcl/messages.h"

class TCustomEdit;

enum : Cardinal {
    // Answered non-zero by a control whose drop-down list is open.
    CB_GETDROPPEDSTATE = 0x0157,
    // A typed character Windows-1252 cannot hold (WParam: its code point); a non-zero answer takes the
    // key, so the character is not typed.
    CM_UNMAPPEDCHAR = CM_BASE + 70,
};

// The characters in the edit's box that Windows-1252 cannot hold, each once, in the order they stand;
// the edit's Text gives each of them as "?".
std::u32string UnmappedChars(const TCustomEdit* edit);
