#pragma once
// Printing a report as plain text in a fixed-pitch font: head and body lines tagged with their export
// elements are cut into pages of whole characters and lines (a footer with the page count on each), and
// the print dialog, extended with the program's own choices (scope, filter, margins in characters, line
// spacing, output), previews, prints, saves as text or hands the pages to the word-processor export.

#include <functional>
#include <memory>

#include "shell/codeprint.h"
#include "platform/vcl/printdlg.h"

class TMonoPrintDlg;
class TPreviewForm;
class TProgressBar;
class TLabel;
class TButton;
class TEdit;
class TComboBox;
class TCheckBox;
class TRadioButton;
class TGroupBox;

// Margins of a printed page: left and right in characters, top and bottom in lines. Each writer that
// changes a value sets the owning dialog's changed flag.
class TPageCharMargin : public TPersistent {
public:
    explicit TPageCharMargin(TMonoPrintDlg* owner) : fOwner(owner) {}
    int Left = 4;
    int Right = 4;
    int Top = 6;
    int Bottom = 6;
    void WLeft(int v) { Write(Left, v); }
    void WRight(int v) { Write(Right, v); }
    void WTop(int v) { Write(Top, v); }
    void WBottom(int v) { Write(Bottom, v); }

private:
    void Write(int& field, int v);
    TMonoPrintDlg* fOwner;
};

class TJob;

// One printed page: body lines, two empty lines, the footer rule and the footer.
class TTextPage : public TPrintStringsRead {
public:
    explicit TTextPage(TJob& job);
    void AddLine(const AnsiString& text, int width, Byte tableAlign, TExportBas* element);
    int NextIndex = 0;
    int PageNumber = 0;
    bool Empty = true;
    bool Full = false;
};

class TJob : public TObjectListOf<TTextPage> {
public:
    TJob(int charsPerLine, int linesPerPage, TExpoGroup* group)
        : CharsPerLine(charsPerLine), LinesPerPage(linesPerPage), Group(group) {}
    TTextPage* RPages(int i) const { return Items(i); }
    void WPages(int i, TTextPage* page) { SetItems(i, page); }
    // The pages of the head and body; a form-feed body line starts a new page with pageBreak, else it
    // prints as a rule. A page with no room for one character or five lines gets no pages at all.
    void MakePage(const TStrings& head, const TStrings& body, bool pageBreak);
    // Every page right-trimmed with an empty line after it.
    void GetPages(TStrings& list) const;
    // Asks for the file (proposing path) and saves the pages under the monospace note; path becomes the
    // file saved. True when saved.
    bool SavePages(AnsiString& path) const;

    int CharsPerLine;
    int LinesPerPage;
    TExpoGroup* Group;

private:
    TTextPage* NewPage();
    void AddWrapped(const AnsiString& line, TExportBas* element);
};

using TOnShowFormat = std::function<bool(TMonoPrintDlg* sender, TExpoGroup* group)>;

class TMonoPrintDlg : public TPrintDialog, public TMonoPrintRun {
public:
    explicit TMonoPrintDlg(TComponent* owner);
    ~TMonoPrintDlg() override;

    TMonoModalResult ExecutePrint() override;
    TMonoModalResult ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult preset) override;

    AnsiString DlgCaption;
    TFont* Font() const { return fFont.get(); }
    void WFont(const TFont& font);
    TPrinterOrientation Orientation() const { return fOrientation; }
    void WOrientation(TPrinterOrientation v);
    TLineSpacing LineSpacing() const { return fLineSpacing; }
    void WLineSpacing(TLineSpacing v);
    bool PageBreak = false;
    bool NoPageFormat = false;
    TPageCharMargin* CharMargins() const { return fMargins.get(); }
    TOnShowFormat OnShowFormat;
    TExpoGroup* ExpoGroup() const { return fGroup; }
    void WExpoGroup(TExpoGroup* group);
    TReportInfo* ReportInfo = nullptr;
    bool Changed = false;
    int Command = 1201;
    TJob* Job() const { return fJob.get(); }

    bool CheckPrinter();
    bool DoShowFormat();
    // Paginates anew; false (after a message) when the margins leave less than one character or five
    // lines on the page.
    bool PrepareJob();
    void Preview();
    void Print();
    // The PDF file the user names for a print without a printer; empty when cancelled.
    AnsiString AskPdfFile(const AnsiString& title);
    void SaveToAsText();
    void ExpoToMSWord();
    void DrawPage(TCanvas* canvas, int page, TProgressBar* bar);
    // Printer pixels per preview pixel while the preview shows; 1 on the printer.
    double PreviewZoom() const;
    void ShowSetupDlg();

    // The template's controls while the dialog shows.
    TLabel* LabState = nullptr;          // 1250
    TButton* BtnPrinterSetup = nullptr;  // 1241
    TGroupBox* GrpMargins = nullptr;     // 1230
    TEdit* EdLeft = nullptr;             // 1235
    TEdit* EdRight = nullptr;            // 1237
    TEdit* EdTop = nullptr;              // 1236
    TEdit* EdBottom = nullptr;           // 1238
    TGroupBox* GrpLayout = nullptr;      // 1210
    TComboBox* CbOrientation = nullptr;  // 1212
    TComboBox* CbSpacing = nullptr;      // 1221
    TRadioButton* RbCurrent = nullptr;   // 1400
    TRadioButton* RbAll = nullptr;       // 1401
    TCheckBox* CbPageBreak = nullptr;    // 1402
    TLabel* LabFilter = nullptr;         // 1410
    TButton* BtnFilter = nullptr;        // 1420
    TGroupBox* GrpOutput = nullptr;      // 1200
    TRadioButton* RbPreview = nullptr;   // 1201
    TRadioButton* RbPrinter = nullptr;   // 1202
    TRadioButton* RbFile = nullptr;      // 1203
    TGroupBox* GrpUnformatted = nullptr; // 1300
    TRadioButton* RbWord = nullptr;      // 1205
    TRadioButton* RbCsv = nullptr;       // 1204
    TButton* BtnPageFormat = nullptr;    // 1243
    TButton* BtnHelp = nullptr;          // 1240

    // Character width and line height in printer pixels.
    int CharWidth = 0;
    int LineHeight = 0;

private:
    bool RunDialog();
    void BuildControls(TObject* sender);
    void ReadControls(TObject* sender);
    // Whether each margin box holds a whole number of characters or lines (0 to 999); else says which
    // does not, gives it the focus back and answers false.
    bool MarginsAreNumbers();
    void SetValues();
    void SetParams();
    void GetValues();
    void GetParams();
    void AllRecordsClick(TObject* sender);
    void FilterClick(TObject* sender);
    void PreviewFormResize(TObject* sender);
    void PreviewBoxPaint(TObject* sender);
    TMonoModalResult CommandResult() const;

    std::unique_ptr<TFont> fFont;
    TPrinterOrientation fOrientation = poPortrait;
    TLineSpacing fLineSpacing = lsNone;
    std::unique_ptr<TPageCharMargin> fMargins;
    TExpoGroup* fGroup = nullptr;
    TStrings* fHead = nullptr;
    TStrings* fBody = nullptr;
    std::unique_ptr<TJob> fJob;
    TPreviewForm* fPreview = nullptr;
    int fPreviewWidth = 0;
    // What the controls said when the dialog closed with OK.
    struct TChoices {
        int command = 1201;
        bool allRecords = false;
        bool pageBreak = false;
        int orientation = 0, spacing = 0;
        AnsiString margins[4];
    } fChoices;
    bool fAccepted = false;
};

namespace Monoprint {
// Hands the report's pages with the dialog's font and orientation to the word-processor export; set by
// the program's start-up (InstallMonoPrint), empty until then (the export then does nothing).
extern std::function<void(TMonoPrintDlg* dialog, TStrings& head, TStrings& pages)> PrintExportToMSWord;
// Prints head and body with a dialog of its own over a temporary group "dummy".
TMonoModalResult ExecutePrint(TStrings& head, TStrings& body);
TMonoModalResult ExecutePrint(const AnsiString& head, TStrings& body);
// Makes the report windows' print dialogs and the status window's Print use this unit, and sends the
// dialog's word-processor output to the office export.
void InstallMonoPrint();
}
