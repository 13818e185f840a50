#pragma once
// Windows-1252 text: the byte <-> Unicode table, UTF-8 conversion at the program's edges, and the
// letter tests and case mappings of the 8-bit character set.
//
// The five bytes that have no character in Windows-1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// control code points of the same value, so every byte survives a trip through Unicode and back.

#include <string>

#include "platform/rtl/types.h"

// The Unicode code point of a Windows-1252 byte.
char32_t CharToUnicode(char c);
// The Windows-1252 byte of a code point; false when the character set has no such character.
bool TryUnicodeToChar(char32_t cp, char& out);
// The Windows-1252 byte of a code point, or the fallback when the character set has none.
char UnicodeToChar(char32_t cp, char fallback = '?');

// Windows-1252 bytes to UTF-8.
std::string AnsiToUtf8(const AnsiString& s);
// UTF-8 to Windows-1252 bytes. Characters the character set lacks become '?', and so does every byte
// that is not part of a well-formed UTF-8 sequence (overlong forms and surrogates included).
AnsiString Utf8ToAnsi(const std::string& s);

// Case mappings over the whole character set (e with acute <-> E with acute, s caron <-> S caron,
// oe <-> OE, y diaeresis -> Y diaeresis). Sharp s and micro sign have no capital here and stay.
char AnsiUpperCase(char c);
char AnsiLowerCase(char c);
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);

// Letter and digit tests over the whole character set. Letters are the ASCII ones, the accented
// capitals and smalls, sharp s, micro sign, f with hook and the ordinal indicators. Digits are 0-9 only.
bool IsCharAlpha(char c);
bool IsCharAlphaNumeric(char c);
bool IsCharUpper(char c);
bool IsCharLower(char c);
bool IsCharDigit(char c);
