#pragma once
// The office export module: report rows written into a spreadsheet workbook (.xlsx) or a word-processor
// document (.docx), saved in the output folder's "Office" folder and handed to the desktop, which opens
// them with the user's office program.
//
// Row conventions of the report text: cells are separated by tabs, 0x16 is a line break inside a cell,
// "[...]" is a paragraph heading, a row that is exactly a form feed a page break, and rule rows (the
// grid's top and bottom lines, filter rows starting with 0x97) are drawn as bands or struck tabs. In
// the spreadsheet the cells of table rows and totals that hold money, numbers, dates or hours and
// minutes are numbers with the number format that shows them as the report does.

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/office/office.h"
#include "platform/dataset/component.h"
#include "shell/prnexpo.h"

class TFont;

// Widths of the report's columns, measured over the rows one kind filter takes (0 all rows, 5 grid
// rows only, any other value the rows that are not grid rows). With a measure (pixel widths in a font)
// the widths become running tab positions; without one a cell of n characters measures n + 4, and a
// report without table rows has one column of 30.
class TMsoColumns {
public:
    static constexpr int MaxColumns = 26;
    using TMeasure = std::function<int(const AnsiString& text)>;
    TMsoColumns(const TMeasure& measure, const TPrintStringsRead& rows, int kindFilter);
    std::vector<int> Widths; // MaxColumns entries
    int Count = 0;
};

class TEasyMsOffice {
public:
    virtual ~TEasyMsOffice() = default;
    // The message box of an office file that cannot be made: the message, two line breaks and the
    // reason the office program cannot take it.
    static void NotiInstalled(const AnsiString& message);
    // The file for an export titled so: the title made a valid name in "Office" below the output
    // folder, numbered when taken; "" (after NotiInstalled) when the folder cannot be made.
    static AnsiString OfficeFileName(const AnsiString& title, const AnsiString& extension);
    // Saves the document (save answers false with the reason) as the export's file and opens it on
    // the desktop; false after NotiInstalled when it cannot be saved.
    bool SaveAndOpen(const AnsiString& title, const AnsiString& extension,
                     const std::function<bool(const AnsiString& name, AnsiString& error)>& save);
    bool Connected = false;
    // The file written by Finish; "" until then or when it could not be written.
    AnsiString FileName;
};

class TEasyExcel : public TEasyMsOffice {
public:
    TEasyExcel(TExpoGroup* group, const AnsiString& title);
    void InitColumnsWidth(const TPrintStringsRead& rows);
    // Width of a column counted from the start column: a measured one, else 10.
    int GetColWidth(const AnsiString& letter) const;
    AnsiString GetCell(const AnsiString& letter) const;
    static bool IsFilterLine(const TExportBas* element, const AnsiString& text);
    static bool IsGridLine(const TExportBas* element);
    void DoRow(const AnsiString& text, TExportBas* element);
    void Cell(const AnsiString& letter, const AnsiString& text, bool band, TExportBas* element);
    // Saves the workbook and opens it on the desktop; false after NotiInstalled when it cannot be saved.
    bool Finish();

    std::unique_ptr<TSheetWriter> Writer;
    std::unique_ptr<TMsoColumns> Columns;
    TExpoGroup* Group;
    AnsiString Title;
    int Row = 1;
    int StartColumn = 0;

private:
    int FormatOf(TExportBas* element, int look, bool right, const AnsiString& numFormat);
    std::map<std::tuple<int, int, bool, AnsiString>, int> fFormats;
};

class TEasyWord : public TEasyMsOffice {
public:
    TEasyWord(TExpoGroup* group, const AnsiString& title);
    // Text columns in the text element's font, table columns in the grid text's font, as running
    // pixel positions.
    void InitColumnsWidth(const TPrintStringsRead& rows);
    bool InsertPara(const AnsiString& text, TExportBas* element, TOfficeAlign alignment);
    void AddGeneratedOn(TExportBas* element);
    bool Finish();
    static TOfficeAlign ParaAlign(const TExportBas* element);

    std::unique_ptr<TDocWriter> Writer;
    TExpoGroup* Group;
    AnsiString Title;
    std::unique_ptr<TMsoColumns> TextColumns, GridColumns;
    int MaxTabPosition = 0;
    bool NoProof = false;
    // The pixel width of a text in a font; the screen's measure unless a test gives its own.
    static std::function<int(const TFont& font, const AnsiString& text)> MeasureHook;
};

class TMSO : public TComponent {
public:
    explicit TMSO(TComponent* owner);
    ~TMSO() override;
    void ExportToExcel(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group);
    void ExportToWord(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group);
    // A monospace report: the pages' lines in the given font, A4 in the given orientation with 10 mm
    // side and 25 mm top and bottom margins; the document is named after the report's title (the first
    // head line).
    void ExportMonoToWord(TStrings& head, TStrings& pages, const TFont& font, Byte orientation);
    bool Cancelled = false;
    // The file the last export wrote ("" when none).
    AnsiString LastFile;
};

extern TMSO* MSO;
void ExportReportToExcel(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group);
void ExportReportToWord(TStrings& head, TPrintStringsRead& rows, TExpoGroup* group);
// The title of an export: its first head line, else the generated-by text.
AnsiString ExportTitle(const TStrings& head);
