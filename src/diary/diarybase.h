#pragma once
// The diary's cell formats: the lesson and test formats that decide the text inside booked cells, read
// from and written to the settings sections "LF" and "TF", and what the host's cell-format editor gets.
// The time values, the lesson record and the highlights are the data layer's (data/dm_lesson.h,
// data/dm_hilite.h).

#include "data/dm_hilite.h"
#include "data/dm_lesson.h"

class TComponent;
class TNetIniFile;

// The built-in formats, as lines of an item number, a blank and a caption ("_" stands for a blank).
extern const char* const DefaultLessonFormat;
extern const char* const DefaultTestFormat;

void CellFormatAssign(TCellFormat& target, const TCellFormat& source);
// Each of the first seven lines: the item number before the first blank (0 when it is none), the
// caption after it.
void CellFormatFromText(TCellFormat& format, const AnsiString& text);
// Reads (load) or writes the format in the section of the settings: keys "I0".."I6" with the items and
// "S0".."S6" with the captions, blanks stored as "_"; then compacts it; flush saves the file after a
// write.
void CellFormatIni(TCellFormat& format, bool load, const AnsiString& section, bool flush, TNetIniFile* ini);
// Items 0 removed, the rest moved up in order; freed places at the end get item 0 and no caption.
void CellFormatCompact(TCellFormat& format);

// What the host's cell-format editor gets: the diary and its two formats, which it may change.
class TCellFormatArgs {
public:
    TComponent* Owner = nullptr;
    TCellFormat* LsnFrm = nullptr;
    TCellFormat* TstFrm = nullptr;
};
