// The template engine in the seams of the layers below: the export neighbour's template operations and
// the grids' HTML export.

#include "face/data_grid_seam.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "mail/exporthtml.h"
#include "mail/templsets.h"
#include "shell/export_seam.h"

namespace {

class TExportHtml : public TExportNeighbour {
public:
    void FormatTemplate(AnsiString& text) override { ::FormatTemplate(text); }
    bool MakeCssIndependent(const AnsiString& styleSheet, const AnsiString& imagesFolder, AnsiString& page,
                            bool embed) override {
        return ::MakeCssIndependent(styleSheet, imagesFolder, page, embed);
    }
    bool LoadEmailTemplate(int number, AnsiString& text) override {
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

TExportHtml exportHtml;

} // namespace

void InstallExportHtml() {
    InstallExportNeighbour(&exportHtml);
    RegisterTemplateSets();
    OnFirstRunCopies = [] { WriteMissingTemplateSets(); };
    TableToHTMLHook = [](TDataSet* dataSet, AnsiString& html) {
        ::TableToHTML(dataSet, html);
        return true;
    };
}
