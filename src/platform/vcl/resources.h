#pragma once
// Named resources of the program: bitmaps, cursors, sounds and texts, registered in memory or built in
// as Qt resources (":/<name>").

#include <string>
#include <vector>

#include "platform/rtl/types.h"

// Registers (or replaces) a resource under a name; names compare case-insensitively.
void RegisterResource(const AnsiString& name, const std::string& bytes);
// The bytes of a resource; false when there is none.
bool FindResourceData(const AnsiString& name, std::string& bytes);
// A text resource (cp1252 bytes); empty when there is none.
AnsiString LoadResourceText(const AnsiString& name);
std::vector<AnsiString> ResourceNames();
