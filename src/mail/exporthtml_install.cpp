// The template engine in the seams of the layers below: the export neighbour's template operations and
// the grids' HTML export.

#include "face/data_grid_seam.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "mail/dm_mso.h"
#include "mail/expohtml.h"
#include "mail/exporthtml.h"
#include "mail/exportoffice.h"
#include "mail/pageformatmono.h"
#include "mail/templsets.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

namespace {

// Carries the shell's calls to the free functions of this layer, so that the shell needs only the
// TExportNeighbour interface. The leading "::" is essential: the methods have the same names as
// the functions, and without it a call would find the method itself. The class holds no state.
class TExportHtml : public TExportNeighbour {
public:
    bool AskExportToWord(TComponent* owner, TExpoGroup* group, TReportInfo* report) override {
        return ::AskExportToWord(owner, group, report);
    }
    bool AskExportToExcel(TComponent* owner, TExpoGroup* group, TReportInfo* report) override {
        return ::AskExportToExcel(owner, group, report);
    }
    void ExportReportToWord(TStrings& head, TPrintStrings& text, TExpoGroup* group) override {
        ::ExportReportToWord(head, text, group);
    }
    void ExportReportToExcel(TStrings& head, TPrintStrings& text, TExpoGroup* group) override {
        ::ExportReportToExcel(head, text, group);
    }
    bool ShowExpoHtml(TComponent* owner) override { return ::ShowExpoHtml(owner); }
    bool EditPageFormatMono(TExpoGroup* group) override { return ::EditPageFormatMono(group); }
    void ExportMonoToWord(TStrings& head, TStrings& pages, const TFont& font, Byte orientation) override {
        // The shared MSO object is used when there is one; otherwise a temporary one lives just
        // for this export.
        if (MSO)
            MSO->ExportMonoToWord(head, pages, font, orientation);
        else
            TMSO(nullptr).ExportMonoToWord(head, pages, font, orientation);
    }
    void FormatTemplate(AnsiString& text) override { ::FormatTemplate(text); }
    bool MakeCssIndependent(const AnsiString& styleSheet, const AnsiString& imagesFolder, AnsiString& page,
                            bool embed) override {
        return ::MakeCssIndependent(styleSheet, imagesFolder, page, embed);
    }
    bool LoadEmailTemplate(int number, AnsiString& text) override {
        // The interface passes a plain number, so it is checked before it is cast to the enum.
        // Accepted are 0 (etDefault) to 5 (etWelcome).
        if (number < etDefault || number > etWelcome) {
            Warning("E-mail template file is missing");
            return false;
        }
        return ::LoadEmailTemplate(static_cast<TEmailTemplates>(number), text);
    }
    // Callers hand a plain money text: it is escaped before its symbol takes the HTML form.
    AnsiString FormatHtmlMoney(const AnsiString& money) override { return ::FormatHtmlMoney(HtmlEscape(money)); }
    bool RecordToHTML(TDataSet* dataSet, AnsiString& text, TField* nameField) override {
        return ::RecordToHTML(dataSet, text, nameField);
    }
    void TableToHTML(TDataSet* dataSet, AnsiString& html, TField* nameField) override {
        ::TableToHTML(dataSet, html, nameField);
    }
    void TotalsToHTML(TDataSet* dataSet, AnsiString& text) override { ::TotalsToHTML(dataSet, text); }
};

// Its address is handed to InstallExportNeighbour, so it is a static object that lasts as long as
// the program.
TExportHtml exportHtml;

} // namespace

void InstallExportHtml() {
    InstallExportNeighbour(&exportHtml);
    RegisterTemplateSets();
    // Only stored here; the missing sets and schemes are written when the hook is called.
    OnFirstRunCopies = [] {
        WriteMissingTemplateSets();
        WriteMissingDefaultSchemes();
    };
    // No name field is passed, so pictures in a grid's export take their file names from
    // TimeName().
    TableToHTMLHook = [](TDataSet* dataSet, AnsiString& html) {
        ::TableToHTML(dataSet, html);
        // Returned after an error too: TableToHTML has then already shown its message and left
        // html as it was.
        return true;
    };
}
