#pragma once
// Small text routines used all over the program: parts of a text around separators, slashes, trimming
// given characters, indenting and aligning in fixed-width columns, splitting texts into lists and back,
// and a few name and number forms. Texts are Windows-1252 bytes; positions count from 1; searches are
// case-sensitive and find the first occurrence.

#include "foundation/glob.h"
#include "platform/rtl/types.h"

class TStrings;

// ---- Parts of a text ----

// The part before the first separator; the whole text when the separator does not occur.
AnsiString GetBefore(const AnsiString& s, const AnsiString& sep);
AnsiString GetBefore(const AnsiString& s, char sep);
// The part before the first separator; empty when the separator does not occur.
AnsiString GetBefor(const AnsiString& s, const AnsiString& sep);
AnsiString GetBefor(const AnsiString& s, char sep);
// The part after the first separator; empty when the separator does not occur.
AnsiString GetAfter(const AnsiString& s, const AnsiString& sep);
AnsiString GetAfter(const AnsiString& s, char sep);
// The part after the first occurrence of first up to the next occurrence of second; empty when either is
// missing.
AnsiString GetBetween(const AnsiString& s, const AnsiString& first, const AnsiString& second);
AnsiString GetBetween(const AnsiString& s, char first, char second);
// Replaces the part between first and the next second by value, keeping both separators; the text stays
// as it is when either is missing.
void SetBetween(AnsiString& s, const AnsiString& value, const AnsiString& first, const AnsiString& second);

// A value for an HTML page: the characters that HTML reads as markup ("&", "<", ">" and the double quote
// that ends an attribute) written as entities, so that the value shows as it is and adds no markup.
AnsiString HtmlEscape(const AnsiString& s);

// ---- Slashes ----

// Appends '/' unless the text ends with '/' or with the '\' of a folder kept by an older installation (an
// empty text becomes "/"); a network name ("\\host\share") gets '\'.
AnsiString AddSlash(const AnsiString& s);
// Removes one trailing '\' or '/'.
AnsiString DelSlash(const AnsiString& s);
// Removes one leading '/' or '\'.
AnsiString DelFirstSlash(const AnsiString& s);
// Appends '/' unless the text ends with one (an empty text becomes "/").
AnsiString AddForwardSlash(const AnsiString& s);

// ---- Trimming given characters ----

AnsiString Trim(const AnsiString& s, char c);
AnsiString TrimLeft(const AnsiString& s, char c);
AnsiString TrimRight(const AnsiString& s, char c);
AnsiString Trim(const AnsiString& s, char c1, char c2);
AnsiString TrimLeft(const AnsiString& s, char c1, char c2);
AnsiString TrimRight(const AnsiString& s, char c1, char c2);
// CR and LF removed from the end / from both ends.
AnsiString TrimBtmCR(const AnsiString& s);
AnsiString TrimCR(const AnsiString& s);
// Deletes the leading and trailing lines that are blank, then trailing blanks and control characters of
// every remaining line.
void TrimLines(TStrings& list);
// Deletes every line that is empty after trimming.
void RemoveEmptyLines(TStrings& list);

// ---- Indenting and lists ----

AnsiString Indent(int n);
void IndentSL(TStrings& list, int n);
void AppendIndentSL(TStrings& list, const AnsiString& text, int n);
void AppendSL(TStrings& list, const AnsiString& text);
// The list's text with every CR LF replaced by sep (a non-empty list gives a text ending with sep).
AnsiString ListToStr(const TStrings& list, const AnsiString& sep);
// Every sep of the text becomes a line break; the list takes the resulting lines.
void StrToList(TStrings& list, const AnsiString& sep, const AnsiString& text);
// Cuts the text into pieces of width characters (the last may be shorter); answers the number of lines.
int StrToPage(const AnsiString& text, TStrings& list, int width);
// Character 26 becomes CR LF, then the text is wrapped at width (80 when width <= 1) with a single CR after
// a blank, tab, '-' or '.', never inside a part quoted with '"' or '\''.
AnsiString StrToMemo(const AnsiString& text, int width);
// Splits content into list at the separators; white space, CR and LF before an item are skipped; quoted
// parts may hold separators; an empty item between adjacent separators is kept. Answers the item count.
int ExtractStrings2(const AnsiString& separators, const AnsiString& whiteSpace, const AnsiString& content,
                    TStrings& list);

// ---- Column layout ----

// fill '\t': the text and a tab; fill ',': the text in double quotes (inner quotes doubled) and a comma;
// any other fill pads the text to width by the alignment (a longer text is not cut).
AnsiString AlignString(const AnsiString& s, int width, TJAlignment alignment, char fill = ' ');
// The text cut to width first, then AlignString.
AnsiString AlignStrChop(const AnsiString& s, int width, TJAlignment alignment, char fill = ' ');
// Trims blanks, then widens the word gaps from the left until the text is width long; a text without a
// blank stays. Answers the number of blanks inserted.
int JustifyString(AnsiString& s, int width);
// width long dashes (character 0x97).
AnsiString MakeLine(int width);
// The largest 1-based position of a line's first tab; 0 when no line has one.
int TabulaColumn1MaxLength(const AnsiString& text);
// In each line with text after its first tab, the part before the tab is padded to width and followed by
// the rest; a line whose only tab ends it loses the tab.
void ReplaceTabsWithSpaces(TStrings& list, int width);
AnsiString ReplaceTabsWithSpaces(const AnsiString& text, int width);

// ---- Names and numbers as text ----

// Lower case, then the first letter of every word (after a blank) in capitals.
AnsiString TitleString(const AnsiString& s);
// "StartDate" -> "Start Date": sep before every later character not above 'Z'.
AnsiString VarNameToStr(const AnsiString& name, const AnsiString& sep = " ");
// The value in base 2..62 (clamped) with the digits 0-9A-Za-z, most significant first.
AnsiString utoa62(UInt64 value, int base);
AnsiString reverse(const AnsiString& s);
// Removes and answers the last character (character 0 for an empty text).
char chop(AnsiString& s);
