#pragma once
// Office documents written directly as files: a spreadsheet (.xlsx) of text and number cells and a
// word-processor
// document (.docx) of styled paragraphs. The export writers talk to these two interfaces only, so their
// headers stay free of the file libraries and tests can put a recording writer in their place.
//
// Texts are Windows-1252 bytes as everywhere in the program; the writers convert them for the file.

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"

struct TOfficeFont {
    AnsiString Name = "Arial";
    double Size = 10; // points
    TColor Color = 0; // 0x00BBGGRR
    bool Bold = false;
    bool Italic = false;
    bool operator==(const TOfficeFont&) const = default;
};

enum TOfficeAlign : Byte { oalLeft, oalCenter, oalRight, oalJustify };

// The look of a spreadsheet cell. A writer makes one file format per distinct look, so a caller
// describing the same look for many cells costs one format.
struct TOfficeCellFormat {
    TOfficeFont Font;
    TOfficeAlign Align = oalLeft;
    bool Filled = false; // the interior colour below is drawn
    TColor Fill = 0;
    bool AlignTop = true;
    // The spreadsheet's number format of a number cell ("0.00", "dd/mm/yyyy" ...); empty: General.
    AnsiString NumFormat;
    bool operator==(const TOfficeCellFormat&) const = default;
};

class TSheetWriter {
public:
    virtual ~TSheetWriter() = default;
    // The worksheet's name, given before the first cell (the writer makes it valid for the format).
    virtual void SetSheetName(const AnsiString& name) = 0;
    // A format handle for the look (the same look gives the same handle).
    virtual int AddFormat(const TOfficeCellFormat& format) = 0;
    // Row and column count from 0.
    virtual void WriteText(int row, int column, const AnsiString& text, int format) = 0;
    // A number (a date or a time is its day number, as TDateTime counts it) shown by its format's
    // number format.
    virtual void WriteNumber(int row, int column, double value, int format) = 0;
    virtual void SetRowHeight(int row, double points) = 0;
    virtual void SetColumnWidth(int column, double characters) = 0;
    // Writes the file; false with the reason when it cannot be written.
    virtual bool Save(const AnsiString& fileName, AnsiString& error) = 0;
};

// The look of one paragraph and its runs.
struct TParaFormat {
    TOfficeFont Font;
    TOfficeAlign Align = oalLeft;
    bool DoubleStrike = false;
    bool NoProof = false;       // the text is not spell-checked
    std::vector<int> TabStops;  // positions in points, from the left margin
    bool operator==(const TParaFormat&) const = default;
};

// Page set-up in points.
struct TPageSetup {
    double Width = 595.3;
    double Height = 841.9;
    bool Landscape = false;
    double Left = 72, Right = 72, Top = 72, Bottom = 72;
};

// Portrait width and height in points of a paper code of the word processor's paper-size list (2
// Letter, 4 Legal, 5 Executive, 7 A4, 9 A5, 10 B4, 11 B5, 18 Folio, 19 Ledger, 20 Note, 21 Quarto, 22
// Statement); false for any other code.
bool PaperSize(int code, double& width, double& height);

// Spelling and grammar checking of a document as it is read and typed: left to the word processor's own
// setting, switched on (the document asks to be checked when it opens), or switched off.
enum TDocProofing : Byte { dpDefault, dpOn, dpOff };

class TDocWriter {
public:
    virtual ~TDocWriter() = default;
    // The page of the whole document; may be given at any time before Save.
    virtual void SetPage(const TPageSetup& page) = 0;
    // The document's checking; may be given at any time before Save.
    virtual void SetProofing(TDocProofing proofing) = 0;
    // One paragraph: tabs become tab characters, CR LF (or a lone LF) a line break inside it.
    virtual void AddParagraph(const AnsiString& text, const TParaFormat& format) = 0;
    virtual bool Save(const AnsiString& fileName, AnsiString& error) = 0;
};

// New writers of the two kinds: the .xlsx and .docx file writers unless a test installed its own maker.
std::unique_ptr<TSheetWriter> NewSheetWriter();
std::unique_ptr<TDocWriter> NewDocWriter();
extern std::function<std::unique_ptr<TSheetWriter>()> SheetWriterMaker;
extern std::function<std::unique_ptr<TDocWriter>()> DocWriterMaker;

// ---- Helpers the writers share ----
namespace Office {
// "RRGGBB" of a colour.
AnsiString HexRgb(TColor color);
// The sheet name made valid: the characters []:*?/\ become blanks, at most 31 characters, "Sheet1" when
// empty; a name may not start or end with an apostrophe.
AnsiString ValidSheetName(const AnsiString& name);
// "A" ... "Z", "AA" ... for a column counted from 0.
AnsiString ColumnName(int column);
// The column counted from 0 of a name like "C" or "AD"; -1 when it is not one.
int ColumnIndex(const AnsiString& name);
// Text escaped for XML element content and attributes, converted to UTF-8.
std::string XmlText(const AnsiString& text);
}
