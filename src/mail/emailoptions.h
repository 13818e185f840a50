#pragma once
// The e-mail options: how the program sends the e-mails it generates (the "SEO" setting) and, on a
// second page, the e-mail template sets.

#include "mail/htmlthememan.h"

class TButton;
class TGroupBox;
class TLabel;
class TListBox;
class TPageControl;
class TRadioButton;
class TTabSheet;

class TFEmailOptions : public TFHtmlThemeMan {
public:
    explicit TFEmailOptions(TComponent* owner);

    AnsiString TemplateFileName() override;
    AnsiString StyleSheetName() override { return "Email.css"; }
    // Group 1's choice: 1 SMTP client, 2 mail program, 3 Outlook (whose three options it enables).
    void OptionsClick(int choice);
    void BtnOKClick(TObject* sender);
    // The value OK stores.
    int ChosenMethod() const;

    TPageControl* Folio1 = nullptr;
    TTabSheet *PageSend = nullptr, *PageTemplates = nullptr;
    TGroupBox *Group1 = nullptr, *Group2 = nullptr;
    TRadioButton *bSEO_OVU_SMTP = nullptr, *bSEO_OUTLOOK_EXPRESS = nullptr, *bSEO_MS_OUTLOOK = nullptr;
    TRadioButton *bSEO_MS_OUTLOOK_PREVIEW = nullptr, *bSEO_MS_OUTLOOK_OUTBOX = nullptr, *bSEO_MS_OUTLOOK_SEND = nullptr;
    TLabel* OutlookNote = nullptr;
    TButton* bSMTP = nullptr;
    TListBox* eTemplates = nullptr;
    TButton *BtnOK = nullptr, *CancelBtn = nullptr;
};

// Runs the dialog on page 0 (sending) or 1 (templates).
void EditEmailOptions(int page);
