// The spreadsheet writer: cells are gathered and written as one .xlsx workbook by libxlsxwriter when
// the file is saved (its file name is known only then).

#include <map>
#include <vector>

#include <xlsxwriter.h>

#include "platform/office/office.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"

namespace {

// libxlsxwriter takes 0 as "no colour": black has its own value.
lxw_color_t LxwColor(TColor color) {
    // The channels are packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
    const lxw_color_t rgb = (lxw_color_t(GetRValue(color)) << 16) | (lxw_color_t(GetGValue(color)) << 8) |
                            lxw_color_t(GetBValue(color));
    return rgb == 0 ? LXW_COLOR_BLACK : rgb;
}

// Line ends inside a cell are kept as the spreadsheet's own line feed.
std::string CellText(const AnsiString& text) {
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the '\r' of a "\r\n" pair is dropped, since its '\n' is copied on the next turn; a
        // lone '\r' becomes '\n'. So "a\r\nb\rc" ends as "a\nb\nc".
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            s += '\n';
        } else
            s += text[i];
    }
    return AnsiToUtf8(s);
}

// Everything is held in memory until Save replays it into a new workbook. Cells refer to formats
// by index rather than by pointer, because an lxw_format belongs to one workbook and none exists
// before Save.
class TXlsxWriter : public TSheetWriter {
public:
    void SetSheetName(const AnsiString& name) override { fSheetName = Office::ValidSheetName(name); }
    int AddFormat(const TOfficeCellFormat& format) override {
        // An equal format gets the index it already has, so repeated calls do not add styles to
        // the workbook. The list only grows, which keeps every index handed out earlier valid.
        for (size_t i = 0; i < fFormats.size(); ++i)
            if (fFormats[i] == format) return int(i);
        fFormats.push_back(format);
        return int(fFormats.size()) - 1;
    }
    void WriteText(int row, int column, const AnsiString& text, int format) override {
        // A cell outside the sheet is dropped without a report. The check also protects the casts
        // in Save: lxw_col_t has 16 bits, so column 65536 would otherwise land in column 0.
        if (row < 0 || column < 0 || row >= LXW_ROW_MAX || column >= LXW_COL_MAX) return;
        // Cells are appended without a search for an earlier one at the same place; Save writes
        // them in this order, so the later value replaces the earlier.
        fCells.push_back({row, column, format, CellText(text), false, 0});
    }
    void WriteNumber(int row, int column, double value, int format) override {
        if (row < 0 || column < 0 || row >= LXW_ROW_MAX || column >= LXW_COL_MAX) return;
        fCells.push_back({row, column, format, {}, true, value});
    }
    void SetRowHeight(int row, double points) override {
        // A second height for the same row replaces the first.
        if (row >= 0) fRowHeights[row] = points;
    }
    void SetColumnWidth(int column, double characters) override {
        if (column >= 0) fWidths[column] = characters;
    }
    bool Save(const AnsiString& fileName, AnsiString& error) override;

private:
    struct TCell {
        int Row, Column, Format;
        std::string Text;
        bool IsNumber;
        double Number;
    };
    AnsiString fSheetName = "Sheet1";
    std::vector<TOfficeCellFormat> fFormats;
    std::vector<TCell> fCells;
    std::map<int, double> fRowHeights;
    std::map<int, double> fWidths;
};

lxw_format* MakeFormat(lxw_workbook* book, const TOfficeCellFormat& f) {
    lxw_format* x = workbook_add_format(book);
    const std::string font = AnsiToUtf8(f.Font.Name);
    if (!font.empty()) format_set_font_name(x, font.c_str());
    if (f.Font.Size > 0) format_set_font_size(x, f.Font.Size);
    format_set_font_color(x, LxwColor(f.Font.Color));
    if (f.Font.Bold) format_set_bold(x);
    if (f.Font.Italic) format_set_italic(x);
    // Indexed by f.Align, so the order here must match the enumeration up to oalJustify; a greater
    // value falls back to left.
    static const uint8_t aligns[] = {LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT, LXW_ALIGN_JUSTIFY};
    format_set_align(x, aligns[f.Align <= oalJustify ? f.Align : 0]);
    // libxlsxwriter keeps horizontal and vertical alignment apart, so this second call leaves the
    // one set above in place.
    if (f.AlignTop) format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
    if (f.Filled) {
        format_set_pattern(x, LXW_PATTERN_SOLID);
        format_set_bg_color(x, LxwColor(f.Fill));
    }
    if (!f.NumFormat.empty()) format_set_num_format(x, AnsiToUtf8(f.NumFormat).c_str());
    return x;
}

bool TXlsxWriter::Save(const AnsiString& fileName, AnsiString& error) {
    const std::string path = ToOSPath(fileName);
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) {
        error = "The workbook could not be made";
        return false;
    }
    const std::string sheetName = AnsiToUtf8(fSheetName);
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.c_str());
    // A name the library refuses gives null; with no name given, the library picks a default one,
    // so the cells are still saved.
    if (!sheet) sheet = workbook_add_worksheet(book, nullptr);
    std::vector<lxw_format*> formats;
    formats.reserve(fFormats.size());
    // Built in list order, so formats[i] belongs to the index i that AddFormat returned.
    for (const TOfficeCellFormat& f : fFormats) formats.push_back(MakeFormat(book, f));
    for (const auto& [column, width] : fWidths)
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
    for (const auto& [row, height] : fRowHeights) worksheet_set_row(sheet, lxw_row_t(row), height, nullptr);
    for (const TCell& c : fCells) {
        // An index outside the list, such as -1, gives the cell the default look instead of
        // reading past the vector.
        lxw_format* f = c.Format >= 0 && size_t(c.Format) < formats.size() ? formats[c.Format] : nullptr;
        if (c.IsNumber)
            worksheet_write_number(sheet, lxw_row_t(c.Row), lxw_col_t(c.Column), c.Number, f);
        else
            worksheet_write_string(sheet, lxw_row_t(c.Row), lxw_col_t(c.Column), c.Text.c_str(), f);
    }
    // The file is written only here, so an unwritable path shows up now and not at workbook_new.
    // The call also frees the book with its sheet and formats, even on failure, so none of them
    // may be used afterwards.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        error = Utf8ToAnsi(lxw_strerror(result));
        return false;
    }
    return true;
}

} // namespace

namespace detail {
std::unique_ptr<TSheetWriter> NewXlsxWriter() { return std::make_unique<TXlsxWriter>(); }
}
