#pragma once
// String, number and file-name helpers with the platform's semantics: positions count from 1, a
// position of 0 means "not found", and out-of-range indexes are clipped rather than thrown.

#include <string>

#include "platform/rtl/ansi.h"
#include "platform/rtl/types.h"

// ---- Searching and slicing (1-based) ----

// Position of the first occurrence of sub in s; 0 when absent or when sub is empty.
int Pos(const AnsiString& sub, const AnsiString& s);
int Pos(char c, const AnsiString& s);
// As Pos, starting the search at offset; 0 when offset is below 1 or past the end.
int PosEx(const AnsiString& sub, const AnsiString& s, int offset = 1);
int PosEx(char c, const AnsiString& s, int offset = 1);
// Up to count characters from index; an index below 1 counts as 1, a count past the end is clipped.
AnsiString Copy(const AnsiString& s, int index, int count);
// Removes up to count characters from index; nothing happens when index is outside the text.
void Delete(AnsiString& s, int index, int count);
// Inserts sub before index; an index below 1 inserts at the front, past the end appends.
void Insert(const AnsiString& sub, AnsiString& s, int index);
// 1-based index of the last character of s that is one of delimiters; 0 when none.
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s);
// Whether the character at 1-based index is one of delimiters; false when index is out of range.
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);

// ---- Trimming and case ----

// Remove characters up to and including the blank (control characters too) from the ends.
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
// ASCII-only case mappings; other bytes stay as they are.
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);

// ---- Comparison (all return <0, 0 or >0) ----

// Byte order.
int CompareStr(const AnsiString& a, const AnsiString& b);
// ASCII letters folded to capitals, then byte order.
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);
// Windows-1252 comparisons. Both fold letters to small (so punctuation such as '_' sorts before the
// letters) and then compare bytes; accented letters therefore sort after 'z', not beside their base
// letter. AnsiCompareStr breaks ties between texts that differ only in case by putting the small letter
// first, so "a" < "A" < "b".
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
bool AnsiSameStr(const AnsiString& a, const AnsiString& b);

// ---- Replacing, wrapping, quoting ----

enum TReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
constexpr TReplaceFlags operator|(TReplaceFlags a, TReplaceFlags b) {
    return static_cast<TReplaceFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Replaces the first (or with rfReplaceAll every) occurrence of oldPattern; rfIgnoreCase matches with
// the Windows-1252 case folding. An empty oldPattern replaces nothing.
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags = rfNone);

// Breaks a text into lines of at most maxCol characters by inserting breakStr after the last break
// character that fits. The break character stays at the end of its line. A run without any break
// character longer than maxCol is not split. Line breaks already in the text (CR or LF) start a new
// line count.
AnsiString WrapText(const AnsiString& line, const AnsiString& breakStr, const AnsiString& breakChars,
                    int maxCol);
AnsiString WrapText(const AnsiString& line, int maxCol = 45);

// The text in single quotes with embedded single quotes doubled.
AnsiString QuotedStr(const AnsiString& s);
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
// Reads a quoted text from the start of src: returns its content with doubled quotes made single and
// leaves in src what follows the closing quote. When src does not start with quote, returns "" and src
// stays. A missing closing quote takes the rest of src.
AnsiString AnsiExtractQuotedStr(AnsiString& src, char quote);
// The content of a text quoted with quote; a text that does not start with quote or lacks its closing
// quote comes back unchanged. Anything after the closing quote is dropped.
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

// Makes every line break (CR LF, lone CR, lone LF) a CR LF pair.
AnsiString AdjustLineBreaks(const AnsiString& s);

// ---- Numbers ----

AnsiString IntToStr(int value);
AnsiString IntToStr(long value);
AnsiString IntToStr(long long value);
AnsiString IntToStr(unsigned value);
AnsiString IntToStr(unsigned long value);
AnsiString IntToStr(unsigned long long value);
// Upper-case hexadecimal, zero-padded to at least digits. Negative values show their two's complement
// in the width of their type (8 digits for int, 16 for 64-bit types).
AnsiString IntToHex(int value, int digits);
AnsiString IntToHex(long value, int digits);
AnsiString IntToHex(long long value, int digits);
AnsiString IntToHex(unsigned value, int digits);
AnsiString IntToHex(unsigned long value, int digits);
AnsiString IntToHex(unsigned long long value, int digits);

// Integer texts: leading blanks, an optional sign, then decimal digits or hexadecimal digits after '$'
// or "0x". Nothing may follow the digits. Hexadecimal values may use the whole unsigned range of the
// type and are read as two's complement; decimal values must fit. Failures throw EConvertError
// "'<text>' is not a valid integer value".
Integer StrToInt(const AnsiString& s);
Integer StrToIntDef(const AnsiString& s, Integer def);
bool TryStrToInt(const AnsiString& s, Integer& value);
Int64 StrToInt64(const AnsiString& s);
Int64 StrToInt64Def(const AnsiString& s, Int64 def);
bool TryStrToInt64(const AnsiString& s, Int64& value);

// "True"/"False" in any case, or an integer (0 is false, any other value true). Failures throw
// EConvertError "'<text>' is not a valid boolean value".
bool StrToBool(const AnsiString& s);
bool StrToBoolDef(const AnsiString& s, bool def);
bool TryStrToBool(const AnsiString& s, bool& value);
// "-1"/"0", or "True"/"False" when useBoolStrs.
AnsiString BoolToStr(bool b, bool useBoolStrs = false);

// ---- File names ----
// Both '\' (stored texts) and '/' (the operating system) are path delimiters; a leading drive such as
// "C:" also ends the folder part.

AnsiString ExtractFileName(const AnsiString& path);
// The folder part including its trailing delimiter.
AnsiString ExtractFilePath(const AnsiString& path);
// The folder part without its trailing delimiter, except for a root ("\", "/", "C:\").
AnsiString ExtractFileDir(const AnsiString& path);
// The extension with its dot; "" when the name has none.
AnsiString ExtractFileExt(const AnsiString& path);
// Replaces the extension (ext includes its dot; "" removes it).
AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext);
// Adds a trailing delimiter unless there is one, in the style the path uses: its last delimiter, '\'
// after a bare drive ("C:"), otherwise '/'.
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
// Removes one trailing delimiter.
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
// Whether two file names are the same: case-insensitive (as file names are looked up) with '\' and '/'
// equal.
bool SameFileName(const AnsiString& a, const AnsiString& b);
