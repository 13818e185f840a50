#pragma once
// The HTML page generator: a report window's page or e-mail made from the chosen page template set
// and style sheet, with the commands on the set's style sheets.

#include "mail/expotomso.h"

class TEdit;
class TFCodePrint;
class TListBox;

class TFExpoHtml : public TFExpoToMSO {
public:
    TFExpoHtml(TFCodePrint* owner, TReportInfo* report);
    ~TFExpoHtml() override;

    AnsiString TemplateFileName() override;
    AnsiString StyleSheetName() override;
    void UpdateControls() override;
    void FillStyles(const AnsiString& name);
    void LB_SetsClick(TObject* sender);
    void stylesDupClick(TObject* sender);
    void styleRenameClick(TObject* sender);
    void stylesDelClick(TObject* sender);
    // Hands the choices to the report window; false when there is no set or style sheet.
    bool PrepareGeneration(const AnsiString& styleSheet, bool asEmail);
    void GenerateHTMLtemplClick(TObject* sender);
    void GenerateEmailTemplClick(TObject* sender);
    void bViewGeneratedClick(TObject* sender);
    // "Generate" makes the page; the dialog stays open.
    void OKBtnClick(TObject* sender) override { GenerateHTMLtemplClick(sender); }
    // The new file name of a style sheet renamed to the typed name ("Blue" and "Blue.txt" give Blue.css).
    static AnsiString StyleFileName(const AnsiString& typed);

    TFCodePrint* Window;
    TEdit* eTempl = nullptr;
    TListBox* LB_Styles = nullptr;
    TRadioButton* LinkCss() const { return bTheme1; }
    bool EmailMade = false;
};

bool ShowExpoHtml(TComponent* owner);
