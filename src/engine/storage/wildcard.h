#pragma once
// Character classes of engine names and full-text defaults, wildcard matching for file masks and server
// access lists, and two small helpers over string lists.

#include "platform/rtl/types.h"

class TStrings;

// 'A'..'Z', '_', 'a'..'z' and codes 128..254.
bool IsAlpha(char c);
bool IsNumeric(char c);
bool IsAlphaNumeric(char c);
// '!', '$', '@'.
bool IsNonLeading(char c);
// The separators * + , - . / : ; < = > \ and `.
bool IsSpace(char c);

// Matches value against pattern. The multi-character wildcard is '*' (or '%' with sqlWildcards), '_'
// matches one character with sqlWildcards, and a one-character escape (empty = none) makes the next
// pattern character literal. Characters compare case-insensitively unless caseSensitive. Runs in time
// proportional to value length x pattern length, whatever the pattern.
bool MatchString(const AnsiString& value, const AnsiString& pattern, bool sqlWildcards,
                 const AnsiString& escape, bool caseSensitive);

// True when both lists have the same count and equal texts at every position (locale comparison,
// ignoring case); false when exactly one is absent.
bool CompareTStrings(Cardinal locale, const TStrings* a, const TStrings* b);
// Removes the first entry equal to text (the list's own search); true when one was removed.
bool RemoveFromTStrings(const AnsiString& text, TStrings& list);
