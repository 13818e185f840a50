// The e-mail options dialog.

#include "mail/emailoptions.h"

#include <memory>

#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "mail/emailaccounts.h"
#include "mail/exporthtml.h"
#include "platform/vcl/comctrls.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Builds one control and gives it to owner, which frees it, so callers may drop the pointer. A
// null name leaves the component unnamed, as the static labels are, and an empty caption is not
// set at all.
template <class T>
T* Put(TComponent* owner, TWinControl* parent, const char* name, const AnsiString& caption, int left, int top,
       int width, int height) {
    auto* c = new T(owner);
    if (name) c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    if (!caption.empty()) c->SetCaption(caption);
    return c;
}

} // namespace

// Builds both pages in code, then shows the stored SEO value in the radio buttons. Nothing the
// user picks on the sending page reaches SEO until BtnOKClick reads the buttons back through
// ChosenMethod, so the mapping near the end of this constructor and the one in ChosenMethod must
// stay the reverse of each other.
TFEmailOptions::TFEmailOptions(TComponent* owner) : TFHtmlThemeMan(owner, 2, templEmails) {
    SetName("FEmailOptions");
    SetCaption("E-mail Options");
    SetHelpTopic("Q_8102-Email_Options.htm");
    SetClientWidth(640);
    SetClientHeight(480);

    Folio1 = Put<TPageControl>(this, this, "Folio1", "", 170, 44, 460, 386);
    // The order in which the sheets join Folio1 gives them their index: PageSend becomes 0 and
    // PageTemplates 1, the numbers EditEmailOptions passes to SetActivePageIndex.
    PageSend = new TTabSheet(this);
    PageSend->SetPageControl(Folio1);
    PageSend->SetCaption("Send e-mails using");
    PageTemplates = new TTabSheet(this);
    PageTemplates->SetPageControl(Folio1);
    PageTemplates->SetCaption("Templates");

    Group1 = Put<TGroupBox>(this, PageSend, "Group1", "", 10, 8, 430, 100);
    bSEO_OVU_SMTP = Put<TRadioButton>(this, Group1, "bSEO_OVU_SMTP", "Send directly using Tarvelix SMTP client", 10, 16,
                                      400, 22);
    bSEO_OUTLOOK_EXPRESS = Put<TRadioButton>(this, Group1, "bSEO_OUTLOOK_EXPRESS", "Outlook Express / Windows Mail", 10,
                                             42, 400, 22);
    bSEO_MS_OUTLOOK = Put<TRadioButton>(this, Group1, "bSEO_MS_OUTLOOK", "Microsoft Office Outlook", 10, 68, 400, 22);
    Group2 = Put<TGroupBox>(this, PageSend, "Group2", "Microsoft Office Outlook Options", 30, 114, 410, 100);
    bSEO_MS_OUTLOOK_PREVIEW = Put<TRadioButton>(this, Group2, "bSEO_MS_OUTLOOK_PREVIEW", "Preview e-mail", 10, 20, 390, 22);
    bSEO_MS_OUTLOOK_OUTBOX = Put<TRadioButton>(this, Group2, "bSEO_MS_OUTLOOK_OUTBOX", "Save e-mails in Inbox", 10, 44,
                                               390, 22);
    bSEO_MS_OUTLOOK_SEND = Put<TRadioButton>(this, Group2, "bSEO_MS_OUTLOOK_SEND", "Send immediately", 10, 68, 390, 22);
    OutlookNote = Put<TLabel>(this, PageSend, "OutlookNote", "", 30, 218, 410, 64);
    OutlookNote->SetWordWrap(true);
    OutlookNote->SetCaption("Without Outlook: \"Preview e-mail\" opens the e-mail in your mail program, \"Save "
                            "e-mails in Inbox\" keeps it in the Outgoing Mail Manager's Drafts, \"Send "
                            "immediately\" sends it through your SMTP account.");
    bSMTP = Put<TButton>(this, PageSend, "bSMTP", "Set outgoing mail (SMTP) account", 10, 288, 230, 26);
    // The accounts dialog keeps its own data. Cancel here does not take back what was changed
    // there, since this dialog's OK handler stores only SEO.
    bSMTP->OnClick = [](TObject*) { EditEmailAccounts(); };
    auto* note = Put<TLabel>(this, PageSend, nullptr, "", 10, 320, 430, 32);
    note->SetWordWrap(true);
    note->SetCaption("Please note: E-mails are redirected to Windows Mail or Microsoft Outlook only if they are auto "
                     "generated");
    // These numbers are choices of Group1, not SEO values: choice 3 covers the SEO values 3, 4 and
    // 5, which Group2 tells apart.
    bSEO_OVU_SMTP->OnClick = [this](TObject*) { OptionsClick(1); };
    bSEO_OUTLOOK_EXPRESS->OnClick = [this](TObject*) { OptionsClick(2); };
    bSEO_MS_OUTLOOK->OnClick = [this](TObject*) { OptionsClick(3); };

    Put<TLabel>(this, PageTemplates, nullptr, "Templates Sets", 10, 8, 200, 20);
    Put<TListBox>(this, PageTemplates, "LB_Sets", "", 10, 30, 200, 180)->SetSorted(true);
    // Makes a button that calls a theme manager method on this form. The click handler copies this
    // and the method pointer, so it stays valid after the constructor and this helper are gone.
    // Buttons come out 96 wide; callers with longer captions widen the returned one.
    auto link = [this](const char* name, const AnsiString& caption, int left, int top, int context,
                       void (TFHtmlThemeMan::*handler)(TObject*)) {
        auto* b = Put<TButton>(this, PageTemplates, name, caption, left, top, 96, 24);
        b->SetHelpContext(context);
        b->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        return b;
    };
    link("setsDup", "Duplicate", 10, 216, 1, &TFHtmlThemeMan::ThemeMan_SetsDupClick);
    link("setsDel", "Delete", 114, 216, 1, &TFHtmlThemeMan::ThemeMan_SetsDelClick);
    Put<TLabel>(this, PageTemplates, nullptr, "E-mail Templates", 230, 8, 200, 20);
    eTemplates = Put<TListBox>(this, PageTemplates, "eTemplates", "", 230, 30, 210, 130);
    // The list text doubles as the file name: TemplateFileName returns the selected line as it
    // stands, so these entries can't be reworded for display alone.
    for (const char* name : EmailTemplatesNames) eTemplates->Items()->Add(name);
    link("bView", "View", 230, 166, 1, &TFHtmlThemeMan::ThemeMan_TemplViewClick);
    link("bDesign", "Design", 340, 166, 1, &TFHtmlThemeMan::ThemeMan_TemplDesignClick);
    link("bBackup", "Backup", 230, 194, 1, &TFHtmlThemeMan::ThemeMan_TemplBackupClick);
    link("bRestore", "Restore", 340, 194, 1, &TFHtmlThemeMan::ThemeMan_TemplRestoreClick);
    auto* css = link("bCss", "View/Edit Cascading Style Sheets (CSS)", 10, 250, 1, &TFHtmlThemeMan::ThemeMan_ViewCssClick);
    css->SetWidth(300);
    auto* storage = link("bStorage", "Open template storage directory", 10, 278, 1, &TFHtmlThemeMan::ThemeMan_StorageClick);
    storage->SetWidth(280);
    link("bMore", "More templates online", 300, 278, 0, &TFHtmlThemeMan::ThemeMan_MoreTemplClick)->SetWidth(140);

    BtnOK = Put<TButton>(this, this, "BtnOK", "OK", 440, 442, 90, 28);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Put<TButton>(this, this, "CancelBtn", "Cancel", 540, 442, 90, 28);
    CancelBtn->SetCancel(true);
    // Closes the dialog through the modal result alone, without a handler, so SEO keeps its old
    // value.
    CancelBtn->SetModalResult(mrCancel);

    PlaceBesideLinks(this, "E-mail Options", "Help on E-mail Options", true);
    // SEO holds 1 for SMTP, 2 for the mail program, and 3, 4 or 5 for Outlook with preview, outbox
    // or immediate sending. Unexpected values still select something: 0 shows as SMTP and 6 as
    // Outlook with preview, and OK would then store 1 or 3.
    const int method = SEO;
    if (method < 3) {
        (method == 2 ? bSEO_OUTLOOK_EXPRESS : bSEO_OVU_SMTP)->SetChecked(true);
        // Group2 gets a choice even while it is disabled, so a user who switches to Outlook starts
        // from preview, value 3.
        bSEO_MS_OUTLOOK_PREVIEW->SetChecked(true);
        OptionsClick(method == 2 ? 2 : 1);
    } else {
        bSEO_MS_OUTLOOK->SetChecked(true);
        (method == 4 ? bSEO_MS_OUTLOOK_OUTBOX : method == 5 ? bSEO_MS_OUTLOOK_SEND : bSEO_MS_OUTLOOK_PREVIEW)
            ->SetChecked(true);
        OptionsClick(3);
    }
    InitSets();
}

// Selects the first template when none is selected (index -1), so the caller gets a name without
// the user having clicked. It counts on the constructor having filled the list.
AnsiString TFEmailOptions::TemplateFileName() {
    if (eTemplates->ItemIndex() <= 0) eTemplates->SetItemIndex(0);
    return eTemplates->Items()->Strings(eTemplates->ItemIndex());
}

// Only enables or disables the three Outlook options. Their check marks stay, so going to another
// method and back to Outlook brings the earlier option up again.
void TFEmailOptions::OptionsClick(int choice) {
    for (TRadioButton* r : {bSEO_MS_OUTLOOK_PREVIEW, bSEO_MS_OUTLOOK_OUTBOX, bSEO_MS_OUTLOOK_SEND})
        r->SetEnabled(choice == 3);
}

// Group1 has to be asked first because Group2 keeps its check mark while disabled. With Outlook
// Express chosen and "Send immediately" still checked below, the result is 2, not 5.
int TFEmailOptions::ChosenMethod() const {
    if (bSEO_MS_OUTLOOK->Checked())
        return bSEO_MS_OUTLOOK_OUTBOX->Checked() ? 4 : bSEO_MS_OUTLOOK_SEND->Checked() ? 5 : 3;
    return bSEO_OUTLOOK_EXPRESS->Checked() ? 2 : 1;
}

void TFEmailOptions::BtnOKClick(TObject*) {
    // The setting changes in memory first, so the choice holds for the running program even when
    // there is no settings file (Lif is null) to write it to.
    SEO = Word(ChosenMethod());
    if (Lif) {
        Lif->wInt("user", "SEO", SEO);
        Lif->UpdateFile();
    }
    SetModalResult(mrOk);
}

void EditEmailOptions(int page) {
    auto form = std::make_unique<TFEmailOptions>(nullptr);
    // A page other than 1 opens the sending page, so an unknown number can't select a missing tab.
    form->Folio1->SetActivePageIndex(page == 1 ? 1 : 0);
    form->ShowModal();
}
