/*
 * Produces the report for one record or for the whole primary dataset, as text or as HTML pages.
 * ProduceReport writes the text header lines and then either handles a single record or hands over
 * to ListRecords. That loop walks the dataset with its scroll events detached, asks FilterRecord
 * about the records it reaches, and afterwards restores position and events. Report carries the
 * options, the record count and the cancel flag between these steps.
 */
#include "shell/dlgbasedbprint.h"

#include <algorithm>

#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_progress.h"
#include "shell/export_seam.h"

namespace {
// Stands in for the total, which is known only when the loop has ended.
const AnsiString CountMark = "<RECORDCOUNT>";
}

TFDlgBaseDbPrint::TFDlgBaseDbPrint(TComponent* owner, int mode, TDataSource* primary, TDataSource* secondary)
    : TFDlgBaseDb(owner, mode, primary, secondary) {
    aNew->SetHint("New record");
    aDelete->SetHint("Delete current record");
    aSave->SetHint("Save recent change");
    aUndo->SetHint("Undo recent change");
    aCancel->SetHint("Cancel");
}

void TFDlgBaseDbPrint::ResetReport() {
    // The count is set after the base reset; it sizes the progress and is passed on as the page
    // total for HTML.
    TFDlgBaseDb::ResetReport();
    Report.RecordCount = PrimarySet() ? PrimarySet()->RecordCount() : 0;
}

bool TFDlgBaseDbPrint::ProduceReport(TStrings& head, TPrintStrings& text, char separator) {
    TAutoBusy busy;
    // Relies on the order of the enumeration: values after extoCsv are treated as HTML.
    const bool html = Report.ExpoTo > extoCsv;
    if (!html) {
        if (!PrepareReport(text)) return false;
        if (Report.HeaderFilter == ftPeriod)
            AddPeriodFilterLine(text, Report.Period);
        else if (Report.HeaderFilter == ftAlpha)
            AddAlphaFilterLine(text, Report.AlphaLetter);
    }
    // A single record needs no loop; in HTML it is page 1 of 1.
    if (Report.RecordsChosen != oaAll)
        return html ? ExportHtmlRecordPages(head, text.Text(), 1, 1) : FillReport(head, text, separator);
    if (ListRecords(head, text, separator) > 0) return true;
    Warning("No records found for the period " + LowerCase(PeriodToStr(Report.Period, dfSmall)));
    return false;
}

int TFDlgBaseDbPrint::ListRecords(TStrings& head, TPrintStrings& text, char separator) {
    TDataSet* ds = PrimarySet();
    if (!ds) return 0;
    const bool html = Report.ExpoTo > extoCsv;
    // The window must not follow every record of the loop: the scroll events are taken off meanwhile.
    struct TScroll {
        TDataSet* ds;
        std::function<void(TDataSet*)> before, after;
    } scrolls[2] = {{PrimarySet(), {}, {}}, {SecondarySet(), {}, {}}};
    // Detached before the bookmark is taken and put back after the return to it, so neither the
    // loop nor the jump back triggers them.
    for (TScroll& s : scrolls)
        if (s.ds) {
            s.before = std::move(s.ds->BeforeScroll);
            s.after = std::move(s.ds->AfterScroll);
            // A moved-from std::function has an unspecified value, so both events are emptied
            // explicitly.
            s.ds->BeforeScroll = nullptr;
            s.ds->AfterScroll = nullptr;
        }
    const TBookmark place = ds->GetBookmark();
    const AnsiString templ = html ? text.Text() : AnsiString();
    // The range has spare steps beyond the records: 90 records give 120, and 6 give 9.
    if (!html)
        MakeProgress("Processing...", "Please wait", Report.RecordCount + std::max(3, Report.RecordCount / 3),
                     [this] { Report.Cancelled = true; });
    int n = 0;
    try {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Lets a click on Cancel be handled; the flag it sets is tested right after.
            Application->ProcessMessages();
            if (Report.Cancelled) break;
            // 0 ends the loop, 1 writes the record, and other answers skip it but still advance
            // the progress.
            const Byte answer = FilterRecord();
            if (answer == 0) {
                // The rest of the dataset lies past the period: the progress is complete.
                if (!html) SetProgress(Report.RecordCount);
                break;
            }
            if (answer == 1) {
                ++n;
                if (html) {
                    if (Exporthtml::OnAskCancel && !Exporthtml::OnAskCancel()) break;
                    if (!ExportHtmlRecordPages(head, templ, n, Report.RecordCount)) break;
                } else {
                    text.AddIndexed(Format("Record %d of ", {n}) + CountMark, expoiSubtitle);
                    FillReport(head, text, separator);
                    text.Add("\f");
                }
            }
            if (!html) ::StepProgress(1, false);
        }
    } catch (const std::exception& e) {
        // The error is shown and not passed on, so the clean-up below still runs.
        Application->ShowException(e);
    }
    // Puts the real total in place of the mark: if 3 of 10 records passed the filter, the first
    // heading reads "Record 1 of 3".
    if (!html)
        for (int i = 0; i < text.Count(); ++i)
            if (text.Strings(i).find(CountMark) != AnsiString::npos)
                text.SetStrings(i, StringReplace(text.Strings(i), CountMark, IntToStr(n), rfNone));
    // The bookmark is checked first, since its record may no longer be there.
    if (ds->BookmarkValid(place)) ds->GotoBookmark(place);
    if (!html) EndProgress(150);
    for (TScroll& s : scrolls)
        if (s.ds) {
            s.ds->BeforeScroll = std::move(s.before);
            s.ds->AfterScroll = std::move(s.after);
        }
    return n;
}
