// The diary's cell formats.

#include "diary/diarybase.h"

#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"

// One row per line: an item number, a blank, then the caption, with underscores standing for
// blanks. Item 0 marks an unused row.
const char* const DefaultLessonFormat = "1 \r\n4 Duration:_\r\n5 \r\n7 Hours:_\r\n0 \r\n0 \r\n0 ";
const char* const DefaultTestFormat = "2 Pickup:_\r\n1 \r\n5 in_\r\n3 at_\r\n4 Duration:_";

void CellFormatAssign(TCellFormat& target, const TCellFormat& source) {
    target = source;
}

// The line "4 Duration:_" gives item 4 with the caption "Duration: ". A line without a blank has
// no caption, and one that does not start with a number gives item 0. Rows beyond the text's last
// line keep what they had.
void CellFormatFromText(TCellFormat& format, const AnsiString& text) {
    TStringList lines;
    lines.SetText(text);
    for (int i = 0; i < lines.Count() && i < CellFormatItems; ++i) {
        const AnsiString line = lines[i];
        const std::size_t blank = line.find(' ');
        format.Items[i] = StrToIntDef(line.substr(0, blank), 0);
        format.Captions[i] =
            StringReplace(blank == AnsiString::npos ? AnsiString() : line.substr(blank + 1), "_", " ", rfReplaceAll);
    }
}

void CellFormatIni(TCellFormat& format, bool load, const AnsiString& section, bool flush, TNetIniFile* ini) {
    if (!ini) return;
    for (int i = 0; i < CellFormatItems; ++i) {
        const AnsiString item = "I" + IntToStr(i), caption = "S" + IntToStr(i);
        if (load) {
            format.Items[i] = ini->rInt(section, item, format.Items[i]);
            // Captions are stored with underscores so that blanks at their ends survive in the
            // file; the default is converted the same way.
            format.Captions[i] =
                ini->rStr(section, caption, StringReplace(format.Captions[i], " ", "_", rfReplaceAll));
        } else {
            ini->wInt(section, item, format.Items[i]);
            ini->wStr(section, caption, StringReplace(format.Captions[i], " ", "_", rfReplaceAll));
        }
        format.Captions[i] = StringReplace(format.Captions[i], "_", " ", rfReplaceAll);
    }
    // Runs after the writing, so a saved file keeps the empty rows while the format in memory
    // closes them up.
    CellFormatCompact(format);
    if (!load && flush) ini->UpdateFile();
}

// Moves the used rows together in their order: items 4, 0, 5 become 4, 5.
void CellFormatCompact(TCellFormat& format) {
    TCellFormat packed;
    int n = 0;
    for (int i = 0; i < CellFormatItems; ++i) {
        if (format.Items[i] == 0) continue;
        packed.Items[n] = format.Items[i];
        packed.Captions[n] = format.Captions[i];
        ++n;
    }
    format = packed;
}
