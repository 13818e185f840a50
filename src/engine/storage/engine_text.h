/*
 * Declares free functions that work only on their arguments, so they can be called in any order.
 * Text is passed in two forms: AnsiString functions manage their own memory, while the char* ones
 * rely on the caller for it. Positions in text count from 1, and 0 means not found. The
 * enumerations near the end serve the functions that turn them into words.
 */
#pragma once
// Small stateless routines shared by the whole engine: date intervals and the ISO calendar, rights
// masks, string routines behind the expression language and LIKE, quoting and literals, path and name
// normalisation (including the in-memory database's name), and fixed English texts.

#include <bitset>

#include "platform/rtl/types.h"

// Lists are only passed by reference here, so the name is enough and the header of the class is
// not pulled in.
class TStrings;

// A 256-bit set of characters (full-text space and include characters).
using TCharSet = std::bitset<256>;

// This and the next five return the whole distance in one unit, positive when second is later; 36
// hours are 1 day or 36 hours, not a day and 12 hours.
Int64 GetMilliSecondsBetween(TDateTime first, TDateTime second);
Int64 GetSecondsBetween(TDateTime first, TDateTime second);
Int64 GetMinutesBetween(TDateTime first, TDateTime second);
Int64 GetHoursBetween(TDateTime first, TDateTime second);
Int64 GetDaysBetween(TDateTime first, TDateTime second);
Int64 GetWeeksBetween(TDateTime first, TDateTime second);
// From here on each function returns one part of a duration, not the total: the hours, for
// instance, stay within 0 to 23 for a duration that is not negative.
Int64 GetYearsFromMilliseconds(Int64 ms);
Int64 GetDaysFromMilliseconds(Int64 ms);
Int64 GetHoursFromMilliseconds(Int64 ms);
Int64 GetMinutesFromMilliseconds(Int64 ms);
Int64 GetSecondsFromMilliseconds(Int64 ms);
Int64 GetMilliSecondsFromMilliseconds(Int64 ms);
AnsiString TextTimeInterval(Int64 seconds);
// occurrence: 32 first, 33 second, 34 third, 35 fourth, 36 last; weekday 1 = Sunday.
bool IsDayofMonth(TDateTime date, Integer occurrence, Integer weekday);
// Runs from 1 for Monday to 7 for Sunday, so its result must not be passed as the weekday of
// IsDayofMonth.
Integer ISODayOfWeek(TDateTime date);
Integer ISODayOfYear(TDateTime date);
Integer ISOWeekNumber(TDateTime date);

// right is a bit number from 0 to 31, not a mask with that bit set.
bool IsRightSet(Cardinal mask, Integer right);
void SetRight(Cardinal& mask, Integer right, bool on);

AnsiString PadLeft(const AnsiString& text, Integer length, char c);
AnsiString PadRight(const AnsiString& text, Integer length, char c);
AnsiString Replicate(const AnsiString& text, Integer count);
AnsiString GetLeft(const AnsiString& text, Integer count);
AnsiString GetRight(const AnsiString& text, Integer count);
AnsiString Substr(const AnsiString& text, Integer from, Integer count);
// The pattern comes first and the text second, in Rat as well; both are AnsiStrings, so the
// compiler does not notice a swap.
Integer At(const AnsiString& pattern, const AnsiString& text);
Integer Rat(const AnsiString& pattern, const AnsiString& text);
// text is changed by the call, here and in RightExtract, so pass a copy when the original is still
// needed.
AnsiString Extract(AnsiString& text, const AnsiString& delimiter);
AnsiString RightExtract(AnsiString& text, const AnsiString& delimiter);
// The list is cleared first, so earlier items are lost even when text is empty.
void StringToList(const AnsiString& text, const AnsiString& delimiter, TStrings& list);
AnsiString ListToString(const TStrings& list, const AnsiString& delimiter);
AnsiString ParseOriginTable(const AnsiString& name);
AnsiString ParseOriginField(const AnsiString& name);
AnsiString CharSetToString(const TCharSet& set);
TCharSet StringToCharSet(const AnsiString& text);

// Zero-terminated texts; destinations are large enough.
void LeftTrimString(char* text, char c);
void RightTrimString(char* text, char c);
void TrimString(char* text, char c);
void LeftString(const char* text, Integer count, char* destination);
void RightString(const char* text, Integer count, char* destination);
// The destination needs the length of text times count (at least 1), plus one byte, and must not
// overlap text.
void RepeatString(const char* text, Integer count, char* destination);
Integer PosString(const char* pattern, const char* text);
Integer OccursString(const char* pattern, const char* text);
// The terminator is not included, so a buffer for ReplaceString takes one byte more.
Integer CalculateReplaceSize(const char* oldText, const char* newText, const char* text);
void ReplaceString(const char* oldText, const char* newText, const char* text, char* destination);
// locale 0 makes it step byte by byte, any other value by multi-byte characters. Pass 0 as escape
// when the pattern has none.
bool LikeString(Cardinal locale, const char* text, const char* pattern, char escape);

AnsiString StripCRLFs(const AnsiString& text);
AnsiString StripQuotes(const AnsiString& text);
AnsiString StripDateTimeLiterals(const AnsiString& text);
AnsiString ExpandQuotes(char quote, const AnsiString& text);
AnsiString ConvertQuotes(char quote, const AnsiString& text);
AnsiString ConvertToLiteral(const AnsiString& text);
AnsiString Escape(const AnsiString& text);

AnsiString AddBS(const AnsiString& path);
AnsiString RemoveBS(const AnsiString& path);
AnsiString RemoveLeadingBS(const AnsiString& path);
AnsiString RemoveAllLeadingBS(const AnsiString& path);
AnsiString RemoveAllTrailingBS(const AnsiString& path);
AnsiString RemoveAllBS(const AnsiString& path);
AnsiString AddFS(const AnsiString& path);
AnsiString RemoveFS(const AnsiString& path);
AnsiString RemoveLastDir(const AnsiString& path);
AnsiString StripSlash(const AnsiString& path);
AnsiString ConvertSlashes(const AnsiString& path);
// The extension is given with its dot. An empty one means that whatever extension is there is
// removed; the directory stays in the result.
AnsiString ExtractFileRoot(const AnsiString& path, const AnsiString& extension);
AnsiString StripFilePathAndExtension(const AnsiString& path, const AnsiString& extension);
AnsiString EnsureFileExt(const AnsiString& name, const AnsiString& expectedExtension,
                         const AnsiString& newExtension);
AnsiString RemoveDriveRoot(const AnsiString& path);
bool ContainsDirectory(const AnsiString& name);
bool MemoryDirectory(const AnsiString& name);

// These enumerations take one byte each, and a value without a text of its own gives an empty one.
enum TOptimizeLevel : Byte { olNone, olPartial, olFull };
enum TJoinType : Byte { jtNone, jtInner, jtLeftOuter, jtRightOuter, jtFullOuter };
enum TMergeType : Byte { mtNone, mtUnion, mtUnionAll, mtIntersect, mtIntersectAll, mtExcept, mtExceptAll };
AnsiString GetOptimizeLevelText(TOptimizeLevel level);
AnsiString GetJoinTypeText(TJoinType joinType);
AnsiString GetMergeTypeText(TMergeType mergeType);
AnsiString NativeDataTypeToSQLString(Byte dataType, Byte subType, Integer size, Integer scale);
