#pragma once
// The base of every window that prints or exports what it shows. A derived window says what its report
// is (title, filter header, record count) and fills the report text; this base owns the four output
// commands, the header lines, the export settings group, the monospace print loop, the office and CSV
// exports, the "Applied Filter" and "Applied Period" lines, the record filter of report loops, and the
// progress and cancel plumbing. Also the scoped hourglass cursor.

#include <functional>
#include <memory>

#include "shell/basewincpp.h"
#include "shell/prnstr.h"

class TPopupMenu;
class TMenuItem;
class TActionList;
class TAction;

enum TFiltType : Byte { ftNoFilt, ftLocal, ftPeriod, ftAlpha };
enum TOneAll : Byte { oaNone, oaOne, oaList, oaAll };
enum TMonoModalResult : Byte {
    mmrNone,
    mmrCancel,
    mmrPreview,
    mmrPrint,
    mmrSaveTxt,
    mmrSaveCsv,
    mmrMsMonoWord,
    mmrRegenerate
};

// The report request of one window; the export dialogs and the print dialog read and change it.
struct TReportInfo {
    AnsiString Title;
    int RecordCount = 0;
    Byte RecordsOffered = oaNone;
    Byte RecordsChosen = oaNone;
    Byte HeaderFilter = ftNoFilt;
    Byte RecordFilter = ftNoFilt;
    Byte ExpoTo = extoPrint;
    TPeriod Period{NullDate, NullDate};
    char AlphaLetter = 0;
    bool Cancelled = false;
    bool CssLink = false;
};

// Sets a screen cursor while it lives and puts the one it found back.
class TAutoBusy {
public:
    explicit TAutoBusy(TCursor cursor = crHourGlass);
    ~TAutoBusy();
    TAutoBusy(const TAutoBusy&) = delete;
    TAutoBusy& operator=(const TAutoBusy&) = delete;

private:
    TCursor fSaved;
};

// The print dialog as the print loop drives it: a first pass without a document, then passes over the
// produced report with the command chosen before.
class TMonoPrintRun {
public:
    virtual ~TMonoPrintRun() = default;
    virtual TMonoModalResult ExecutePrint() = 0;
    virtual TMonoModalResult ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult preset) = 0;
};

class TFCodePrint;
// Makes the print dialog of a print output: (window, group, report request, caption). The monospace
// print dialog's unit fills it at start-up; while it is empty printing ends as cancelled.
extern std::function<std::unique_ptr<TMonoPrintRun>(TFCodePrint* owner, TExpoGroup* group, TReportInfo* report,
                                                    const AnsiString& caption)>
    MakeMonoPrintRun;

class TFCodePrint : public TFBaseWinCpp {
public:
    TFCodePrint(TComponent* owner, int mode);
    ~TFCodePrint() override;

    // The report contract.
    virtual AnsiString ReportFileName();
    virtual bool SaveChanges(bool closing);
    virtual AnsiString PageFileName();
    virtual AnsiString ReportName();
    virtual void ResetReport();
    virtual bool FillReport(TStrings& head, TPrintStrings& text, char separator);
    virtual void FillHtmlTemplate(AnsiString& page, AnsiString& link);
    virtual bool PrepareReport(TPrintStrings& text);
    virtual bool ProduceReport(TStrings& head, TPrintStrings& text, char separator);
    virtual TDateTime RecordDate();
    virtual Byte AlphaFilterTest();

    void OnePrintClick(TObject* sender);
    void OneHtmlClick(TObject* sender);
    void OneMswordClick(TObject* sender);
    void OneExcelClick(TObject* sender);

    void RunOutput(TExpoTo kind);
    bool ShowHtmlExport();
    bool StepProgress(int n);
    // A report window's row pattern ("%s | %s | %s") for the output kind: unchanged for the monospace
    // print (blank); for the delimited outputs (tab, comma) without its bars and blanks, each "%s" (or
    // other conversion) followed by a cell mark, so that the cells the window fills for the print, padded
    // with blanks, still come out as cells of their own (ResolveCells).
    static AnsiString RowFormat(char separator, const AnsiString& format);
    // The character that ends each cell of a delimited row pattern.
    static constexpr char CellMark = 0x1F;
    // Every row holding cell marks becomes delimited cells: each cell without its padding blanks, written
    // as the output writes a cell (tab: cells joined by tabs; comma: each cell quoted, quotes doubled,
    // joined by commas). A cell that a window already ended with the output's own separator (and, for
    // the comma, quoted) is taken as that value. Text after the last mark is one more cell when it is not
    // blank. Rows without marks stay as they are.
    static void ResolveCells(TStrings& text, char separator);
    static AnsiString ResolveRow(const AnsiString& row, char separator);
    static AnsiString AlphaFilterText(char letter);
    static AnsiString PeriodText(const TPeriod& period);
    void AddAlphaFilterLine(TPrintStrings& text, char letter);
    void AddPeriodFilterLine(TPrintStrings& text, const TPeriod& period);
    // Whether the report was chosen as one record of a list that offers that choice.
    bool ReportOfOneRecord() const;
    Byte FilterRecord();
    Byte MatchAlphaFilter(const AnsiString& text);
    void ExportCsv(TStrings& head, TPrintStrings& text);
    // Fills the head lines of an output: title, school, the company lines that are not empty.
    void MakeHeadLines(TStrings& head, TExpoGroup* group);

    // ---- HTML pages and e-mail ----
    // The page export, called by the HTML export dialog once it has set TemplateSet, StyleSheet and
    // Report.CssLink: one page, or a folder of record pages with an index page, opened when done.
    void ExportHtmlPages();
    // Sends the current record's page to the current instructor; true when it was handed on.
    bool EmailReport();
    // Writes the page of the current record from the template: record n of m (several records go into
    // a folder of their own and add their link line to the page list). False after the error box when
    // the page cannot be written.
    bool ExportHtmlRecordPages(TStrings& pages, const AnsiString& templ, int n, int m);
    // The report template, its shared tags filled, as the report text; false after a warning when the
    // template is missing.
    bool LoadHtmlTemplate(TPrintStrings& text, bool forEmail);
    void FillStandardTags(AnsiString& text, bool forEmail);
    // The output file under "Pages": folder (ending with "\" or empty) and the valid file name, the
    // suffix inserted before the extension unless it is empty or exports overwrite.
    AnsiString HtmlOutputPath(const AnsiString& folder, const AnsiString& name, const AnsiString& suffix);
    bool LoadIndexTemplate(AnsiString& text);

    TPopupMenu* PopExport = nullptr;
    TMenuItem* expoOnePrint = nullptr;
    TMenuItem* expoOneHTML = nullptr;
    TMenuItem* expoOneSeparator = nullptr;
    TMenuItem* expoOneMsword = nullptr;
    TMenuItem* expoOneExcel1 = nullptr;
    TActionList* ActionPrint = nullptr;
    TAction* aPrint = nullptr;
    TAction* aHtml = nullptr;
    TAction* aMsword = nullptr;
    TAction* aExcel = nullptr;

    int LabelWidth = 0;
    bool PrintFilterLine = false;
    bool ShowProgress = false;
    TReportInfo Report;
    AnsiString TemplateSet;
    AnsiString StyleSheet;
};

// The main window's road for sending an e-mail (address, subject, HTML body): true when the e-mail was
// handed on. The main window fills it; while it is empty a report's e-mail is not sent (false).
extern std::function<bool(const AnsiString& address, const AnsiString& subject, const AnsiString& body)>
    SendEmailHook;

namespace Rs {
AnsiString FormatAlphaFilter(char letter);
AnsiString NumMsgWaiting(int n, const AnsiString& noun);
}
