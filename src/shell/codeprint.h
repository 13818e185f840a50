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
    static AnsiString RowFormat(char separator, const AnsiString& format);
    static AnsiString AlphaFilterText(char letter);
    static AnsiString PeriodText(const TPeriod& period);
    void AddAlphaFilterLine(TPrintStrings& text, char letter);
    void AddPeriodFilterLine(TPrintStrings& text, const TPeriod& period);
    Byte FilterRecord();
    Byte MatchAlphaFilter(const AnsiString& text);
    void ExportCsv(TStrings& head, TPrintStrings& text);
    // Fills the head lines of an output: title, school, the company lines that are not empty.
    void MakeHeadLines(TStrings& head, TExpoGroup* group);

    // The one-page HTML export of the current report (record 1 of 1); the HTML export unit fills it.
    std::function<bool(TStrings& head, TPrintStrings& text)> OnHtmlProduce;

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

namespace Rs {
AnsiString FormatAlphaFilter(char letter);
AnsiString NumMsgWaiting(int n, const AnsiString& noun);
}
