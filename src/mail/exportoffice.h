#pragma once
// The spreadsheet and word-processor export dialogs: the export options base plus each program's own
// settings, stored in the report's export settings group on "Export".

#include "mail/expotomso.h"

class TComboBox;
class TEdit;

class TFExportExcel : public TFExpoToMSO {
public:
    TFExportExcel(TComponent* owner, TExpoGroup* group, TReportInfo* report);
    void OKBtnClick(TObject* sender) override;
    TComboBox* eCol = nullptr;
    TEdit *eRow = nullptr, *eLines = nullptr;
};

class TFExportWord : public TFExpoToMSO {
public:
    TFExportWord(TComponent* owner, TExpoGroup* group, TReportInfo* report);
    void OKBtnClick(TObject* sender) override;
    // The paper code of the chosen entry of ePaper.
    int PaperCode() const;
    TRadioButton *Portrait = nullptr, *Landscape = nullptr;
    TComboBox *ePaper = nullptr, *eSpell = nullptr;
    TEdit *MarginL = nullptr, *MarginR = nullptr, *MarginT = nullptr, *MarginB = nullptr;
};

// The paper list of the word-processor dialog, sorted by name: entry and code.
struct TPaperEntry {
    const char* Name;
    int Code;
};
extern const TPaperEntry PaperEntries[12];

bool AskExportToExcel(TComponent* owner, TExpoGroup* group, TReportInfo* report);
bool AskExportToWord(TComponent* owner, TExpoGroup* group, TReportInfo* report);
