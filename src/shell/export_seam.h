#pragma once
// What the report windows ask of the office export and templates subsystem: the export option dialogs,
// the word-processor and spreadsheet exports, the HTML export dialog and the monospace page format
// dialog. Until that subsystem installs its own object every dialog answers "not confirmed" and nothing
// is written.

#include "platform/rtl/types.h"

class TComponent;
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
};

TExportNeighbour& ExportNeighbour();
void InstallExportNeighbour(TExportNeighbour* neighbour);
