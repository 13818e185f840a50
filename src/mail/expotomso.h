#pragma once
// The export options base: which records a report takes, the report's filter and the colour scheme of
// print and export, over the report window's request (TReportInfo) and its export settings group. The
// spreadsheet, word-processor and HTML page dialogs derive from it.

#include "mail/htmlthememan.h"

class TButton;
class TExpoGroup;
class TGroupBox;
class TLabel;
class TRadioButton;
struct TReportInfo;

class TFExpoToMSO : public TFHtmlThemeMan {
public:
    TFExpoToMSO(TComponent* owner, TExpoGroup* group, TReportInfo* report);

    // Writes the dialog's choices into the report request and the colour scheme setting.
    void ApplyOptions();
    void bFilterClick(TObject* sender);
    void bThemeClick(int scheme);
    void FormatBtnClick(TObject* sender);
    virtual void OKBtnClick(TObject* sender);
    int SelectedScheme() const;

    TGroupBox* Records = nullptr;
    TRadioButton *TisRec = nullptr, *AllRec = nullptr;
    TLabel* FilterHelp = nullptr;
    TButton* bFilter = nullptr;
    TGroupBox* Schemes = nullptr;
    TRadioButton *bTheme1 = nullptr, *bTheme2 = nullptr, *bTheme3 = nullptr;
    TButton *FormatBtn = nullptr, *BtnOK = nullptr, *CancelBtn = nullptr;

    TExpoGroup* Group;
    TReportInfo* Report;

protected:
    // Places a control of the dialog (left, top, width, height inside parent).
    template <class T>
    T* Put(TWinControl* parent, const char* name, int left, int top, int width, int height);
    TLabel* Text(TWinControl* parent, const AnsiString& caption, int left, int top, int width);
    void ShowFilterHelp();
    // The office dialogs' "Page Format" button, and OK captioned "Export".
    void AddOfficeButtons();
};

template <class T>
T* TFExpoToMSO::Put(TWinControl* parent, const char* name, int left, int top, int width, int height) {
    auto* c = new T(this);
    if (name && *name) c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}
