#pragma once
// The audit trail browser: for each of the nine diary tables the daily audit files of the open diary,
// and for a chosen file one row per recorded change (time, computer, user, database user), deleted
// records in white on red. A chosen change shows in full as a text report. The window only reads.

#include <memory>

#include "platform/vcl/stdctrls.h"

#include "data/netrec.h"
#include "shell/basenoprint.h"

class TfcLabel;
class TfcLink;
class TfcListBox;
class TListBox;
class TPaintBox;

class TFAudit : public TFBaseNoPrint {
public:
    explicit TFAudit(TComponent* owner);
    ~TFAudit() override;

    TfcListBox* eFolders = nullptr;
    TfcListBox* eDates = nullptr;
    TListBox* LB = nullptr;
    TPaintBox* PB = nullptr;
    TfcLink* ViewRecord = nullptr;
    TfcLink* bExit = nullptr;
    // "How Audit is saved": the help page on the trail's files.
    TfcLink* HowAudit = nullptr;

    // The diary's audit folder and the lines of the file on show.
    AnsiString AuditFolder;
    TStringList Lines;

    void eFoldersClick(TObject* sender);
    void eDatesClick(TObject* sender);
    void ViewRecordClick(TObject* sender);
    void LBDrawItem(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state);
    void PBPaint(TObject* sender);
    // The audit file names of the table at the position, listed once per window in name (date) order.
    TStrings* TableFiles(int position);
    // The report text of the change on that row; false (after the error box) when it does not parse.
    bool RecordReport(int row, TStrings& report);

private:
    void LoadFile();
    std::unique_ptr<TNetRecord> fRecord;
};

void ShowAudit();
