// HTML pages and e-mail of report windows: the report template of the chosen template set with the tags
// every report shares, the style sheet linked or carried, one page or a folder of record pages with an
// index page, and the page of the current record sent as an e-mail.

#include <algorithm>
#include <exception>

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "shell/codeprint.h"
#include "shell/dat_seam.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"

std::function<bool(const AnsiString&, const AnsiString&, const AnsiString&)> SendEmailHook;

namespace {

const AnsiString CssBlock = "<!--CSS_BLOCK-->", CssEnd = "<!--CSS_END-->";
const AnsiString EmailBlock = "<!--EMAIL_BLOCK-->", EmailEnd = "<!--EMAIL_END-->";

// Puts one more "../" in front of the value of each attribute written exactly as prefix (name, equals
// sign, opening quote and the start of the value); only the first one unless all.
void DeepenAttribute(AnsiString& text, size_t from, size_t to, const AnsiString& prefix, bool all) {
    const AnsiString quote = prefix.substr(0, prefix.find('"') + 1);
    for (size_t at = text.find(prefix, from); at != AnsiString::npos && at < to;
         at = text.find(prefix, at + prefix.size() + 3)) {
        text.insert(at + quote.size(), "../");
        if (to != AnsiString::npos) to += 3;
        if (!all) break;
    }
}

} // namespace

AnsiString TFCodePrint::HtmlOutputPath(const AnsiString& folder, const AnsiString& name, const AnsiString& suffix) {
    AnsiString file = Trim(name);
    if (file.empty()) file = Caption();
    file = MakeValidFilename(file);
    if (!suffix.empty() && !GetAPLO(OverwritePrevExport)) file = InsertBeforeExt(file, "-" + suffix);
    return OutputTo("Pages") + folder + file;
}

bool TFCodePrint::LoadIndexTemplate(AnsiString& text) {
    return LoadFromFile(PathTemplSet(TemplateSet) + "index.htm", text) >= 0;
}

void TFCodePrint::FillStandardTags(AnsiString& text, bool forEmail) {
    AnsiString header;
    if (auto* head = dynamic_cast<TControl*>(FindComponent("Head1")))
        header = StringReplace(head->Caption(), "|", " ", rfReplaceAll);
    TExportNeighbour& mail = ExportNeighbour();
    mail.FormatTemplate(text);
    AnsiString filter;
    if (Report.HeaderFilter == ftPeriod)
        filter = PeriodText(Report.Period);
    else if (Report.HeaderFilter == ftAlpha)
        filter = AlphaFilterText(Report.AlphaLetter);
    // The values (names of pupils and schools among them) show as they are: none adds markup to the page.
    text = StringReplace(text, "[/ReportName]", HtmlEscape(Report.Title), rfReplaceAll);
    text = StringReplace(text, "[/WinTitle]", HtmlEscape(Caption()), rfReplaceAll);
    text = StringReplace(text, "[/HeaderStr]", HtmlEscape(header), rfReplaceAll);
    text = StringReplace(text, "[/PrintFilter]", HtmlEscape(filter), rfReplaceAll);

    const AnsiString styleSheet = PathTemplCss(TemplateSet) + StyleSheet;
    const AnsiString images = PathTemplImages(TemplateSet);
    if (forEmail) {
        mail.MakeCssIndependent(styleSheet, images, text, true);
        return;
    }
    SetBetween(text, "", EmailBlock, EmailEnd);
    if (Report.CssLink) {
        SetBetween(text, Format("<link href=\"../css/%s\" rel=\"stylesheet\" type=\"text/css\">", {StyleSheet}),
                   CssBlock, CssEnd);
        const AnsiString css = OutputTo("css");
        ForceDirectory(css);
        CopyFile(styleSheet, css + StyleSheet, false);
        mail.MakeCssIndependent(styleSheet, images, text, false);
    } else
        mail.MakeCssIndependent(styleSheet, images, text, true);
}

bool TFCodePrint::LoadHtmlTemplate(TPrintStrings& text, bool forEmail) {
    const AnsiString name = ReportFileName();
    AnsiString page;
    if (LoadFromFile(PathTemplSet(TemplateSet) + name, page) < 0) {
        Warning(Format("HTML template '%s' is missing", {name}));
        return false;
    }
    FillStandardTags(page, forEmail);
    text.SetText(page);
    return true;
}

bool TFCodePrint::ExportHtmlRecordPages(TStrings& pages, const AnsiString& templ, int n, int m) {
    AnsiString page = templ, link;
    FillHtmlTemplate(page, link);
    AnsiString suffix = pages.Count() ? pages.Strings(0) : AnsiString();
    AnsiString name = PageFileName(), folder;
    if (m > 1) {
        // Several records: a folder of their own, one page per record.
        AnsiString base = Trim(name);
        base = RemoveFileExt(MakeValidFilename(base.empty() ? Caption() : base));
        folder = base + (suffix.empty() || GetAPLO(OverwritePrevExport) ? AnsiString() : "-" + suffix) + "/";
        name = InsertBeforeExt(name, Format(" Record %d of %d", {n, m}));
        suffix.clear();
    }
    const AnsiString path = HtmlOutputPath(folder, name, suffix);
    if (m > 1) {
        // The page lies one folder deeper than the template's relative addresses expect.
        if (Report.CssLink) {
            size_t from = page.find(CssBlock), to = from == AnsiString::npos ? from : page.find(CssEnd, from);
            if (from != AnsiString::npos && to != AnsiString::npos) DeepenAttribute(page, from, to, "href=\"../", false);
        }
        DeepenAttribute(page, 0, AnsiString::npos, "src=\"../images_data", true);
    }
    if (!ForceDirectory(ExtractPath(path)) || !SaveToFile(path, page)) {
        const AnsiString error = LastJixError;
        ErrorMsg(error + "\r" + GetLastErrorStr());
        return false;
    }
    if (m > 1)
        pages.Add(Format("<a href=\"javascript:Goto('%s')\">%s</a><br>",
                         {HtmlEscape(StringReplace(folder + ExtractFile(path), "\\", "/", rfReplaceAll)),
                          HtmlEscape(link)}));
    return true;
}

void TFCodePrint::ExportHtmlPages() {
    TAutoBusy busy;
    SaveChanges(false);
    Exporthtml::OnAskCancel = [this] { return StepProgress(0); };
    bool progress = false;
    // However the export ends (an error raised while a page is filled included), the progress window
    // closes and the hook no longer points at this window.
    struct TExportEnd {
        bool& progress;
        void Now() {
            // While an error unwinds, the window goes at once: no messages are handled then.
            if (progress && std::uncaught_exceptions() > 0)
                EndProgress();
            else if (progress)
                EndProgress(150);
            progress = false;
            Exporthtml::OnAskCancel = nullptr;
        }
        ~TExportEnd() { Now(); }
    } end{progress};
    Report.Cancelled = false;
    TStringList pages;
    pages.Add(GetAPLO(OverwritePrevExport) ? AnsiString() : TimeName());
    TPrintStrings text;
    AnsiString opened;
    if (LoadHtmlTemplate(text, false)) {
        if (ShowProgress) {
            const int count = Report.RecordCount;
            MakeProgress("Export", "Exporting to HTML", count + std::max(3, count / 3),
                         [this] { Report.Cancelled = true; });
            progress = true;
        }
        if (ProduceReport(pages, text, ' ')) {
            const AnsiString suffix = pages.Strings(0);
            pages.Delete(0);
            if (pages.Count() == 0)
                opened = HtmlOutputPath("", PageFileName(), suffix);
            else {
                AnsiString index;
                if (!LoadIndexTemplate(index))
                    Warning("HTML template index.htm is missing");
                else {
                    FillStandardTags(index, false);
                    index = StringReplace(index, "<RECORD1>", GetBetween(pages.Strings(0), "javascript:Goto('", "'"),
                                          rfNone);
                    AnsiString list;
                    for (int i = 0; i < pages.Count(); ++i) list += (i ? "\r\n" : "") + pages.Strings(i);
                    index = StringReplace(index, "<INDEX_LIST>", list, rfNone);
                    const AnsiString path = HtmlOutputPath("", "index " + PageFileName(), suffix);
                    if (ForceDirectory(ExtractPath(path)) && SaveToFile(path, index)) opened = path;
                }
            }
        }
    }
    end.Now();
    // A record loop whose first page could not be written leaves no page to open.
    if (!opened.empty() && FileExists(opened)) DoShellExecute(seoOpen, opened);
}

bool TFCodePrint::EmailReport() {
    TPrintStrings text;
    if (!LoadHtmlTemplate(text, true)) return false;
    AnsiString page = text.Text(), link;
    FillHtmlTemplate(page, link);
    if (!SendEmailHook) return false;
    return SendEmailHook(DatNeighbour().GetEmailAddress(), Installation.SchoolName, page);
}
