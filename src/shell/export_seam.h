#pragma once
// What the report windows ask of the office export and templates subsystem: the export option dialogs,
// the word-processor and spreadsheet exports, the HTML export dialog and the monospace page format
// dialog. Until that subsystem installs its own object every dialog answers "not confirmed" and nothing
// is written.

#include <functional>
#include <utility>

#include "platform/rtl/types.h"

class TComponent;
class TDataSet;
class TField;
class TFont;
class TExpoGroup;
class TStrings;
class TPrintStrings;
struct TReportInfo;
struct TPageInfo;

class TExportNeighbour {
public:
    virtual ~TExportNeighbour() = default;
    virtual bool AskExportToWord(TComponent* /*owner*/, TExpoGroup* /*group*/, TReportInfo* /*report*/) {
        return false;
    }
    virtual bool AskExportToExcel(TComponent* /*owner*/, TExpoGroup* /*group*/, TReportInfo* /*report*/) {
        return false;
    }
    virtual void ExportReportToWord(TStrings& /*head*/, TPrintStrings& /*text*/, TExpoGroup* /*group*/) {}
    virtual void ExportReportToExcel(TStrings& /*head*/, TPrintStrings& /*text*/, TExpoGroup* /*group*/) {}
    // The HTML export dialog over the report window; true when it ends with OK.
    virtual bool ShowExpoHtml(TComponent* /*owner*/) { return false; }
    // The monospace page format dialog on the group's page information; true when confirmed.
    virtual bool EditPageFormatMono(TExpoGroup* /*group*/) { return false; }

    // ---- Monospace word-processor export ----
    // Writes the pages of a monospace report into a new word-processor document named after the report
    // (the first head line) in the font and page orientation (0 portrait, 1 landscape) of the print
    // dialog. The stand-in writes nothing.
    virtual void ExportMonoToWord(TStrings& /*head*/, TStrings& /*pages*/, const TFont& /*font*/,
                                  Byte /*orientation*/) {}

    // ---- HTML pages and e-mail of report windows ----
    // Replaces the installation and company tags of an HTML template and "[/gitime]". The stand-in
    // leaves the text as it is.
    virtual void FormatTemplate(AnsiString& /*text*/) {}
    // Reads the style sheet and copies the background pictures it names from the images folder into the
    // output folder "images"; with embed the style goes into the page between "<!--CSS_BLOCK-->" and
    // "<!--CSS_END-->". False (after its own warning) when the style sheet cannot be read. The stand-in
    // leaves the page as it is and answers true.
    virtual bool MakeCssIndependent(const AnsiString& /*styleSheet*/, const AnsiString& /*imagesFolder*/,
                                    AnsiString& /*page*/, bool /*embed*/) {
        return true;
    }

    // ---- E-mail templates of the main window ----
    // E-mail template 0 (the standard e-mail) or 4 (the weekly table of lessons); true when loaded. The
    // stand-in loads none.
    virtual bool LoadEmailTemplate(int /*number*/, AnsiString& /*text*/) { return false; }
    // ---- Money in HTML pages ----
    // A money text made safe for an HTML page (the currency symbol as an entity where the export settings
    // ask for one). The stand-in only escapes the characters HTML itself reserves: "&", "<" and ">" (and the double quote).
    virtual AnsiString FormatHtmlMoney(const AnsiString& money);

    // ---- Filling HTML templates from datasets ----
    // Fills the "[Name]" placeholders of text with the current record of the dataset (the name field,
    // when given, names the picture files saved for picture fields); false when the lookup hook refused
    // the record. The stand-in leaves the text as it is and answers true.
    virtual bool RecordToHTML(TDataSet* /*dataSet*/, AnsiString& /*text*/, TField* /*nameField*/ = nullptr) {
        return true;
    }
    // Fills the repeat block of html once per record of the dataset, and the totals after it. The
    // stand-in leaves the template as it is.
    virtual void TableToHTML(TDataSet* /*dataSet*/, AnsiString& /*html*/, TField* /*nameField*/ = nullptr) {}
    // Fills the "[+Name]" column-total placeholders of text. The stand-in leaves the text as it is.
    virtual void TotalsToHTML(TDataSet* /*dataSet*/, AnsiString& /*text*/) {}
};

TExportNeighbour& ExportNeighbour();
void InstallExportNeighbour(TExportNeighbour* neighbour);

namespace Exporthtml {
// Asked before each record page of an HTML export; false stops the record loop. The page export points
// it at the exporting window's progress step for its duration; empty otherwise (the loops then go on).
extern std::function<bool()> OnAskCancel;
// Asked for the value text of each ordinary field a record fill writes; it may rewrite the text, and
// false leaves the whole record out. Report windows point it at their own value translation for one
// fill; empty otherwise (the text then stays the field's display text).
extern std::function<bool(TField* field, AnsiString& value)> OnAskLookup;
}

// Sets a hook for the life of the guard and puts back what it held before, also when the fill raises,
// so that no hook is left set for the next, unrelated fill.
template <class THook>
class TScopedHook {
public:
    TScopedHook(THook& hook, THook value) : fHook(hook), fSaved(std::move(hook)) { fHook = std::move(value); }
    ~TScopedHook() { fHook = std::move(fSaved); }
    TScopedHook(const TScopedHook&) = delete;
    TScopedHook& operator=(const TScopedHook&) = delete;

private:
    THook& fHook;
    THook fSaved;
};
