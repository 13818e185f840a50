// The writer makers and the helpers both office writers share.

#include "platform/office/office.h"

#include <cstdio>

#include "platform/rtl/ansi.h"

// Decides which writer a caller gets and holds the text, colour and naming helpers for the file
// formats. Both makers start empty, which selects the file writers; a function installed here
// takes over from the next call on.
std::function<std::unique_ptr<TSheetWriter>()> SheetWriterMaker;
std::function<std::unique_ptr<TDocWriter>()> DocWriterMaker;

namespace detail {
std::unique_ptr<TSheetWriter> NewXlsxWriter();
std::unique_ptr<TDocWriter> NewDocxWriter();
}

std::unique_ptr<TSheetWriter> NewSheetWriter() {
    return SheetWriterMaker ? SheetWriterMaker() : detail::NewXlsxWriter();
}

std::unique_ptr<TDocWriter> NewDocWriter() { return DocWriterMaker ? DocWriterMaker() : detail::NewDocxWriter(); }

// Leaves width and height untouched for an unknown code, so a caller's preset values survive.
bool PaperSize(int code, double& width, double& height) {
    struct TPaper {
        int Code;
        double Width, Height;
    };
    // Inches are 72 points, millimetres 72 / 25.4.
    constexpr double mm = 72.0 / 25.4;
    static const TPaper papers[] = {
        {2, 612, 792},           {4, 612, 1008},          {5, 522, 756},          {7, 210 * mm, 297 * mm},
        {9, 148 * mm, 210 * mm}, {10, 257 * mm, 364 * mm}, {11, 182 * mm, 257 * mm}, {18, 612, 936},
        {19, 792, 1224},         {20, 612, 792},          {21, 215 * mm, 275 * mm}, {22, 396, 612},
    };
    for (const TPaper& p : papers)
        if (p.Code == code) {
            width = p.Width;
            height = p.Height;
            return true;
        }
    return false;
}

namespace Office {

// Red sits in the lowest byte of a TColor, so 0x000000FF gives "FF0000".
AnsiString HexRgb(TColor color) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return buf;
}

AnsiString ValidSheetName(const AnsiString& name) {
    AnsiString s = name;
    for (char& c : s)
        if (AnsiString("[]:*?/\\").find(c) != AnsiString::npos) c = ' ';
    // Cutting comes before the apostrophes are stripped, because the cut can leave one at the new
    // end.
    if (s.size() > 31) s.resize(31);
    while (!s.empty() && s.front() == '\'') s.erase(0, 1);
    while (!s.empty() && s.back() == '\'') s.pop_back();
    return s.empty() ? AnsiString("Sheet1") : s;
}

AnsiString ColumnName(int column) {
    AnsiString s;
    // Letters count from 1 with no zero digit, hence the n - 1. Column 27 starts as n = 28, gives
    // B, goes on with n = 1, gives A: "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
    return s;
}

int ColumnIndex(const AnsiString& name) {
    // Three letters at most keep the result within 18277 ("ZZZ").
    if (name.empty() || name.size() > 3) return -1;
    int n = 0;
    for (char c : name) {
        c = AnsiUpperCase(c);
        if (c < 'A' || c > 'Z') return -1;
        // "AD" gives 1, then 1 * 26 + 4 = 30, returned as 29.
        n = n * 26 + (c - 'A' + 1);
    }
    return n - 1;
}

std::string XmlText(const AnsiString& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters other than tab and line ends cannot stand in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            // Windows-1252 uses one byte per character, so each can be converted alone. The cast
            // matters where char is signed and high bytes would be negative.
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += AnsiToUtf8(AnsiString(1, c));
        }
    }
    return out;
}

} // namespace Office
