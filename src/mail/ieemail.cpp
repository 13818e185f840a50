// The e-mail composer and the delivery of its e-mail.

#include "mail/ieemail.h"

#include <array>

#include "data/dm_common.h"
#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "mail/ie.h"
#include "mail/ieemail_store.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/smtp/mimemess.h"
#include "platform/smtp/smtpsend.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/mail_seam.h"
#include "shell/people_seam.h"

namespace {

const char* const kInsertTexts[] = {
    "Attention: ", "ATTN: ", "FAO: ", "-", "CONFIDENTIAL ", "PERSONAL ", "-", "Dear Madam, ", "Dear Sir, ",
    "To Whom It May Concern: ", "-", "In regards to: ", "In reply to: ", "Reference: ", "-", "Best regards, ",
    "Best wishes, ", "Regards, ", "Re\x73pectfully yours, ", "Re\x73pectfully, ", "Sincerely yours, ", "Sincerely, ",
    "Thank you, ", "Thanks, ", "Yours truly, "};
const char* const kDateFormats[] = {"dddd, d mmmm yyyy", "ddd, d mmm yyyy", "d mmm yyyy", "dd/mm/yyyy",
                                    "dddd, mmmm d, yyyy", "ddd, mmm d, yyyy", "mmm d, yyyy", "mm/dd/yyyy",
                                    "yyyy-mm-dd", "dd-mmm-yyyy", "dd.mm.yyyy"};
const char* const kDateTimeFormats[] = {"dddd, d mmmm yyyy hh:mm", "ddd, d mmm yyyy hh:mm", "dd/mm/yyyy hh:mm",
                                        "d mmm yyyy hh:mm", "dddd, mmmm d, yyyy hh:mm", "ddd, mmm d, yyyy hh:mm",
                                        "mmm d, yyyy hh:mm", "mm/dd/yyyy hh:mm"};
const char* const kDateAmPmFormats[] = {"dddd, d mmmm yyyy hh:mm am/pm", "ddd, d mmm yyyy hh:mm am/pm",
                                        "dd/mm/yyyy hh:mm am/pm", "d mmm yyyy hh:mm am/pm",
                                        "dddd, mmmm d, yyyy hh:mm am/pm", "ddd, mmm d, yyyy hh:mm am/pm",
                                        "mmm d, yyyy hh:mm am/pm", "mm/dd/yyyy hh:mm am/pm"};

TMenuItem* AddTo(TMenuItem* parent, const AnsiString& caption, std::function<void()> click) {
    auto* item = new TMenuItem(parent);
    item->SetCaption(caption);
    if (click) item->OnClick = [click](TObject*) { click(); };
    parent->Add(item);
    return item;
}

TButton* HeaderButton(TFIEemail* form, TWinControl* parent, const char* name, const AnsiString& caption, int left,
                      int top, int width) {
    auto* b = new TButton(form);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 24);
    return b;
}

AnsiString SubjectsFile() {
    return PathPickLists() + "Email Subjects.lst";
}

bool SameFolder(const AnsiString& file, const AnsiString& folder) {
    return AnsiLowerCase(ExtractFilePath(file)) == AnsiLowerCase(folder);
}

} // namespace

AnsiString InternetDateTime() {
    return MailDateText(Now());
}

TFIEemail::TFIEemail(TComponent* owner, const TStrings* attachments, TMailList* mailList, const AnsiString& fileName)
    : TFIEtemp(owner, fileName), Attachments(';'), MailList(mailList) {
    SetName("FIEemail");
    SetCaption("Send E-mail");
    SetHelpTopic("Q_8130-SMTP_Client.htm");
    fStatusText = " E-mail:";
    ShowFileName();
    bTemp->SetCaption("Print \x85");
    TempSave->SetVisible(false);
    TempSaveLine->SetVisible(false);
    BuildHeader();
    BuildInsertMenu();
    const bool toolbar = Lif ? Lif->ReadBool("FIEemail", "Toolbar", true) : true;
    ControlBar1->SetVisible(toolbar);
    RememberSubjects->SetChecked(Lif ? Lif->ReadBool("FIEemail", "Subjects", true) : true);
    eSubject->SetSorted(Lif ? Lif->ReadBool("FIEemail", "SortSubj", true) : true);
    if (FileExists(SubjectsFile())) eSubject->Items()->LoadFromFile(SubjectsFile());
    ShowRecipients();
    if (attachments)
        for (int i = 0; i < attachments->Count(); ++i)
            if (!Trim((*attachments)[i]).empty()) AddAttachment((*attachments)[i]);
    eAttach->SetVisible(!eAttach->Text().empty());
    eTo->OnChange = [this](TObject*) { Changed(); };
    eSubject->OnChange = [this](TObject*) { Changed(); };
    fHeaderReady = true;
}

TFIEemail::~TFIEemail() {
    if (Lif) {
        Lif->WriteBool("FIEemail", "Toolbar", ControlBar1->Visible());
        Lif->WriteBool("FIEemail", "Subjects", RememberSubjects->Checked());
        Lif->WriteBool("FIEemail", "SortSubj", eSubject->Sorted());
    }
}

void TFIEemail::BuildHeader() {
    Header = new TPanel(this);
    Header->SetName("Header");
    Header->SetParent(this);
    Header->SetAlign(alTop);
    Header->SetHeight(92);
    Header->SetBevelOuter(bvNone);
    Header->SetCaption("");
    Header->SetTop(0);
    ControlBar1->SetTop(Header->Height());

    bSend = HeaderButton(this, Header, "bSend", "Send", 6, 6, 64);
    bSave = HeaderButton(this, Header, "bSave", "Save", 6, 34, 64);
    bInsert = HeaderButton(this, Header, "bInsert", "Insert \x85", 6, 62, 64);
    bTo = HeaderButton(this, Header, "bTo", "To:", 78, 6, 70);
    bSubject = HeaderButton(this, Header, "bSubject", "Subject: \x85", 78, 34, 70);
    bAttachment = HeaderButton(this, Header, "bAttachment", "File: \x85", 78, 62, 70);

    eTo = new TEdit(this);
    eTo->SetName("eTo");
    eTo->SetParent(Header);
    eTo->SetReadOnly(true);
    eTo->SetBounds(154, 6, 600, 24);
    eTo->SetAnchors(akLeft | akTop | akRight);
    eTo->OnDblClick = [this](TObject*) {
        if (MailList->FileName.empty()) {
            PickRecipients();
            return;
        }
        AnsiString dir;
        if (!TempPath(dir)) return;
        const AnsiString file = IncludeTrailingPathDelimiter(dir) + ChangeFileExt(MailList->FileName, ".txt");
        AnsiString text = "Mailing List: " + MailList->FileName +
                          "\r\nDO NOT EDIT THIS FILE\r\nUse Mailing List command from Mail Menu\r\n"
                          "---------------------------------------\r\n\r\n" + MailList->Text();
        // Shown by the desktop's own handler of text files (its text editor).
        if (SaveToFile(file, text)) DoShellExecute(seoOpen, file);
    };

    eSubject = new TComboBox(this);
    eSubject->SetName("eSubject");
    eSubject->SetParent(Header);
    eSubject->SetMaxLength(150);
    eSubject->SetDropDownCount(16);
    eSubject->SetBounds(154, 34, 600, 24);
    eSubject->SetAnchors(akLeft | akTop | akRight);

    eAttach = new TEdit(this);
    eAttach->SetName("eAttach");
    eAttach->SetParent(Header);
    eAttach->SetReadOnly(true);
    eAttach->Font()->SetColor(clBlue);
    eAttach->Font()->SetStyle(fsUnderline);
    eAttach->SetBounds(154, 62, 600, 24);
    eAttach->SetAnchors(akLeft | akTop | akRight);
    eAttach->OnDblClick = [this](TObject*) {
        AnsiString name = Trim(Trim(Trim(eAttach->SelText()), ';'));
        for (int i = 0; i < Attachments.Count(); ++i)
            if (AnsiLowerCase(Attachments.rStrings1(i)) == AnsiLowerCase(name)) {
                DoShellExecute(seoOpen, Attachments.rStrings2(i));
                return;
            }
    };

    PopSend = new TPopupMenu(this);
    PopSend->SetName("PopSend");
    SendOne1 = new TMenuItem(PopSend);
    SendOne1->SetCaption("Send single email to all recipients");
    SendOne1->OnClick = [this](TObject*) { SendOne(); };
    PopSend->Items()->Add(SendOne1);
    SendSeparate1 = new TMenuItem(PopSend);
    fSendSeparateFormat = "Send %d separate emails";
    SendSeparate1->SetHint(fSendSeparateFormat);
    SendSeparate1->SetCaption(Format(fSendSeparateFormat, {MailList->Count()}));
    SendSeparate1->OnClick = [this](TObject*) { SendSeparate(); };
    PopSend->Items()->Add(SendSeparate1);
    PopSend->OnPopup = [this](TObject*) { SendSeparate1->SetCaption(Format(SendSeparate1->Hint(), {MailList->Count()})); };

    PopSubject = new TPopupMenu(this);
    PopSubject->SetName("PopSubject");
    AddTo(PopSubject->Items(), "Edit Subjects List", [this] {
        TStringList items;
        items.Assign(eSubject->Items());
        bool sorted = eSubject->Sorted();
        if (!EditStrings(items, eSubject->MaxLength(), sorted)) return;
        eSubject->SetSorted(sorted);
        eSubject->Items()->Assign(&items);
        eSubject->Items()->SaveToFile(SubjectsFile());
    });
    RememberSubjects = AddTo(PopSubject->Items(), "Remember Subjects", [this] {
        RememberSubjects->SetChecked(!RememberSubjects->Checked());
    });
    bSubject->OnClick = [this](TObject*) {
        const TPoint p = bSubject->ClientToScreen(Point(0, bSubject->Height()));
        PopSubject->Popup(p.X, p.Y);
    };

    PopAttachment = new TPopupMenu(this);
    PopAttachment->SetName("PopAttachment");
    AddTo(PopAttachment->Items(), "Insert Attachment", [this] {
        std::unique_ptr<TOpenDialog> open(new TOpenDialog(this));
        open->SetName("OpenAttach");
        open->SetTitle("Attachment");
        open->SetFilter("All Files|*.*");
        open->SetOptions(open->Options() | ofPathMustExist | ofFileMustExist);
        open->SetInitialDir(ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Personal"));
        if (!open->Execute()) return;
        AddAttachment(open->FileName());
        eAttach->SetVisible(true);
        Changed();
    });
    AddTo(PopAttachment->Items(), "Clear Attachments", [this] {
        Attachments.Clear();
        eAttach->SetText("");
        eAttach->SetVisible(false);
        Changed();
    });
    bAttachment->OnClick = [this](TObject*) {
        const TPoint p = bAttachment->ClientToScreen(Point(0, bAttachment->Height()));
        PopAttachment->Popup(p.X, p.Y);
    };
    bTo->OnClick = [this](TObject*) { PickRecipients(); };
    bSave->OnClick = [this](TObject*) { SaveDocument(); };
}

void TFIEemail::BuildInsertMenu() {
    PopInsert = new TPopupMenu(this);
    PopInsert->SetName("PopInsert");
    TMenuItem* text = AddTo(PopInsert->Items(), "Text", nullptr);
    for (const char* t : kInsertTexts) {
        const AnsiString caption = t;
        TMenuItem* item = AddTo(text, caption, caption == "-" ? std::function<void()>() : [this, caption] { TypeText(caption); });
        // No accelerator characters: the caption is typed as it is.
        item->SetAutoHotkeys(maManual);
    }
    auto dateMenu = [&](const char* caption, const auto& formats) {
        TMenuItem* menu = AddTo(PopInsert->Items(), caption, nullptr);
        for (const char* f : formats) {
            TMenuItem* item = AddTo(menu, f, nullptr);
            item->SetHint(f); // the format stays in the hint; the caption shows a sample
            item->SetAutoHotkeys(maManual);
            item->OnClick = [this, item](TObject*) { TypeText(item->Caption()); };
        }
        AddTo(menu, "-", nullptr)->SetTag(1);
        for (int i = 0; i < 3; ++i) {
            TMenuItem* item = AddTo(menu, "Internet Date Time", [this] { TypeText(InternetDateTime()); });
            item->SetTag(1);
            if (i > 0) item->SetVisible(false);
        }
        menu->OnClick = [this, menu](TObject*) { ShowDateSamples(menu); };
        return menu;
    };
    DateMenu = dateMenu("Date", kDateFormats);
    DateTimeMenu = dateMenu("Date and Time", kDateTimeFormats);
    DateAmPmMenu = dateMenu("Date and am/pm", kDateAmPmFormats);
    AddTo(PopInsert->Items(), "-", nullptr);
    EditToolbar = AddTo(PopInsert->Items(), "Edit Toobar", [this] {
        ControlBar1->SetVisible(!ControlBar1->Visible());
    });
    PopInsert->OnPopup = [this](TObject*) {
        EditToolbar->SetChecked(ControlBar1->Visible());
        for (TMenuItem* m : {DateMenu, DateTimeMenu, DateAmPmMenu}) ShowDateSamples(m);
    };
    bInsert->OnClick = [this](TObject*) {
        const TPoint p = bInsert->ClientToScreen(Point(0, bInsert->Height()));
        PopInsert->Popup(p.X, p.Y);
    };
}

void TFIEemail::ShowDateSamples(TMenuItem* menu) {
    const TDateTime now = Now();
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        if (item->Tag() != 0 || item->Hint().empty()) continue;
        AnsiString f = item->Hint();
        item->SetCaption(FormatDateTime(f, now));
    }
}

void TFIEemail::TypeText(const AnsiString& text) {
    CWBrowser->TypeText(text);
    Changed();
}

void TFIEemail::ShowRecipients() {
    eTo->SetText("");
    if (MailList->Count() > 0) {
        if (!MailList->FileName.empty()) {
            eTo->Font()->Assign(eAttach->Font());
            eTo->SetText("Mailing_List:_" + StringReplace(MailList->FileName, " ", "_", rfReplaceAll));
        } else {
            eTo->Font()->Assign(eSubject->Font());
            eTo->SetText(MailList->getAsString());
        }
    }
    if (MailList->Count() < 2) {
        bSend->OnClick = [this](TObject*) { SendOne(); };
        bSend->SetCaption("Send");
    } else {
        bSend->OnClick = [this](TObject*) {
            const TPoint p = bSend->ClientToScreen(Point(0, bSend->Height()));
            PopSend->Popup(p.X, p.Y);
        };
        bSend->SetCaption("Send \x85");
    }
}

void TFIEemail::AddAttachment(const AnsiString& path) {
    const AnsiString name = StringReplace(ExtractFileName(path), " ", "_", rfReplaceAll);
    Attachments.Add2(name, path);
    eAttach->SetText(eAttach->Text() + name + ";  ");
}

AnsiString TFIEemail::AttachmentsText() const {
    AnsiString text;
    for (int i = 0; i < Attachments.Count(); ++i)
        if (!Attachments.rStrings2(i).empty()) text += Attachments.rStrings2(i) + ";  ";
    return text;
}

AnsiString TFIEemail::DraftsFileName() const {
    return OutputEmailDrafts() + ExtractFileName(fFileName);
}

void TFIEemail::SaveToDrafts() {
    AnsiString html = GetHtmlDataFmt(CWBrowser);
    fFileName = DraftsFileName();
    WriteEmailEnvelope(fFileName, *MailList, eSubject->Text(), AttachmentsText(), html);
    IsNew = false;
    fChanges = 0;
}

void TFIEemail::SaveDocument() {
    SaveToDrafts();
    Inform("The e-mail has been saved to draft folder");
}

bool TFIEemail::QueryUnsaved() {
    if (!Sent && fChanges != 0) {
        if (AskYN("Would you like to save this e-mail to Drafts folder?")) SaveToDrafts();
    } else if (IsNew && SameFolder(fFileName, OutputEmailDrafts())) {
        DeleteFile(fFileName);
    }
    return false;
}

void TFIEemail::PickRecipients() {
    if (!PeopleNeighbour().PickEmailRecipients(*MailList, "")) return;
    ShowRecipients();
    AnsiString html = GetHtmlDataFmt(CWBrowser);
    fFileName = DraftsFileName();
    WriteEmailEnvelope(fFileName, *MailList, eSubject->Text(), AttachmentsText(), html);
    CWBrowser->Navigate("file://" + fFileName);
    ShowFileName();
    Changed();
}

void TFIEemail::RememberSubject(const AnsiString& subject) {
    if (!RememberSubjects->Checked() || subject.empty() || eSubject->Items()->IndexOf(subject) >= 0) return;
    eSubject->Items()->Add(subject);
    ForceDirectories(ExtractFilePath(SubjectsFile()));
    eSubject->Items()->SaveToFile(SubjectsFile());
}

void TFIEemail::SendOne() {
    TAutoBusy busy;
    if (SendMailMessage(*MailList) && Sent) {
        Inform("E-mail has been sent");
        SetModalResult(mrOk);
    }
}

void TFIEemail::SendSeparate() {
    const AnsiString status = SBar->SimpleText();
    TMailList one;
    const int n = MailList->Count();
    {
        TAutoBusy busy;
        for (int i = 0; i < n; ++i) {
            SBar->SetSimpleText(Format(" Sending %d of %d", {i + 1, n}));
            one.Clear();
            one.Add((*MailList)[i]);
            if (!SendMailMessage(one)) {
                Sent = false;
                break;
            }
        }
    }
    if (Sent) {
        if (SameFolder(fFileName, OutputEmailDrafts())) DeleteFile(fFileName);
        Inform("E-mail has been sent");
        SetModalResult(mrOk);
    } else {
        SBar->SetSimpleText(status);
    }
}

bool DefaultSmtpAccountReady() {
    TDefaultMailAccount none;
    auto account = [&]() -> TDefaultMailAccount& { return TbEma ? TbEma->DefaultAccount : none; };
    if (account().AccountType != 1) {
        if (TbEma) TbEma->Open(0);
        if (Ask("Tarvelix requires default SMTP account to send e-mail. Would you like to set it now?")) {
            MailNeighbour().EditEmailAccounts();
            if (account().AccountType != 1) return false;
        }
    }
    if (account().AccountName.empty()) {
        Exclaim("Outgoing mail (SMTP) account required");
        MailNeighbour().EditEmailAccounts();
        return false;
    }
    return true;
}

bool DeliverEmail(const TMailList& list, const AnsiString& subject, const AnsiString& html, const TStr2List& attachments,
                  bool& cancel) {
    cancel = false;
    TDefaultMailAccount none;
    const TDefaultMailAccount& account = TbEma ? TbEma->DefaultAccount : none;
    TAutoBusy busy;
    // The body the recipients see: the envelope's values are for this program only.
    AnsiString body = html;
    ClearEmailEnvelope(body);
    // Each message greets its own first recipient.
    SetGreetingName(list, body);
    TStr2List images(';');
    FixCid(body, OutputTo("images_data"), images, "../images_data/", "src", "=", "\"", "\"");
    FixCid(body, OutputTo("images"), images, "../images/", "src", "=", "\"", "\"");
    FixCid(body, OutputTo("images"), images, "../images/", "url", "(", "'", "'");

    // A picture or an attachment that cannot be read stops the e-mail before anything is sent: the
    // recipients would get a message without it, and the Sent copy would still name it.
    TMimeMess mime;
    TMimePart* top = mime.AddPartMultipart("mixed");
    mime.AddPartHTML(body, top);
    for (int i = 0; i < images.Count(); ++i)
        if (!mime.AddPartHTMLBinaryFromFile(images.rStrings1(i), "<" + images.rStrings2(i) + ">", top)) {
            AplError(mime.LastError);
            return false;
        }
    AnsiString attachText;
    for (int i = 0; i < attachments.Count(); ++i) {
        const AnsiString& path = attachments.rStrings2(i);
        if (path.empty()) continue;
        if (!mime.AddPartBinaryFromFile(path, top)) {
            AplError(mime.LastError);
            return false;
        }
        attachText += path + ";  ";
    }
    // The account's name stands beside its address, as the recipient's program shows the sender.
    mime.Header.From = SenderText(account.AccountName, account.Email);
    for (int i = 0; i < list.Count(); ++i) mime.Header.ToList.Add(list[i]);
    mime.Header.Subject = subject;
    mime.Header.Organization = Global.SchoolName;
    mime.Header.XMailer = "Melvo";
    // No "X-Unsent: 1" here: that header marks a draft file still to be sent (the mail program's
    // hand-off), and a message the server took is sent; a recipient's program would open it as a draft.
    mime.EncodeMessage();

    bool sent = false;
    TStringList log;
    TStringList refused;
    {
        TSMTPSend smtp(&log);
        smtp.TargetHost = account.Host;
        smtp.TargetPort = IntToStr(account.Port);
        smtp.UserName = account.Username;
        AnsiString password;
        if (!account.Password.empty() && !DecodeJX(account.Password, password)) password.clear();
        smtp.Password = password;
        smtp.AutoTLS = account.TLS;
        smtp.FullSSL = account.SSL;
        smtp.Timeout = account.Timeout * 1000;
        if (Lif) smtp.CAFile = Lif->ReadString("SMTP", "CAFile", "");
        smtp.OnIdle = [] { Application->ProcessMessages(); };
        if (smtp.Login() && smtp.MailFrom(account.Email, Int64(mime.AsText().size()))) {
            int accepted = 0;
            for (int i = 0; i < list.Count(); ++i)
                if (smtp.MailTo(EmailAddressOf(list[i]))) ++accepted;
            if (accepted > 0) {
                MakeProgress("Tarvelix SMTP", "Sending E-mail...", mime.Lines.Count(), [&cancel] { cancel = true; });
                sent = smtp.MailData(mime.Lines, [&cancel] {
                    StepIt();
                    Application->ProcessMessages();
                    return !cancel;
                });
                EndProgress();
            }
            // The recipient texts whose address the server refused.
            for (int r = 0; r < smtp.Refused().Count(); ++r)
                for (int i = 0; i < list.Count(); ++i)
                    if (AnsiLowerCase(EmailAddressOf(list[i])) == AnsiLowerCase(smtp.Refused()[r])) refused.Add(list[i]);
        }
        smtp.Logout();
    }
    if (refused.Count() > 0) {
        refused.Insert(0, "-----------------------------------------------------");
        refused.Insert(0, "SMTP server did not accept following e-mail addresses:");
    }
    if (sent && ForceDirectories(OutputEmailSent())) {
        AnsiString copy = html;
        WriteEmailEnvelope(OutputEmailSent() + MakeMailFileName(), list, subject, attachText, copy);
    }
    if (!sent || refused.Count() > 0) {
        TStringList report;
        report.AddStrings(refused);
        if (refused.Count() > 0) report.Add("");
        report.AddStrings(log);
        MemoReport("", report, "");
    }
    return sent;
}

bool TFIEemail::SendMailMessage(TMailList& list) {
    Sent = false;
    CancelRequest = false;
    if (!DefaultSmtpAccountReady()) return false;
    if (list.Count() == 0) {
        Exclaim("Recipient e-mail address required");
        return false;
    }
    AnsiString subject = Trim(eSubject->Text());
    if (subject.empty() &&
        Ask("This e-mail has no subject. Would you like to insert the name of your driving school as a default subject?")) {
        subject = Global.SchoolName;
        eSubject->SetText(subject);
    }
    RememberSubject(subject);
    Sent = DeliverEmail(list, subject, GetHtmlDataFmt(CWBrowser), Attachments, CancelRequest);
    // The draft goes only when the whole run has been delivered: with separate e-mails, the caller
    // removes it after the last one.
    if (Sent && &list == MailList && SameFolder(fFileName, OutputEmailDrafts())) DeleteFile(fFileName);
    return Sent;
}

bool ComposeNewEmail(TMailList& list, const AnsiString& subject, const AnsiString& html, const TStrings* attachments) {
    if (!ForceDirectories(OutputEmailDrafts())) return false;
    const AnsiString file = OutputEmailDrafts() + MakeMailFileName();
    AnsiString attachText;
    if (attachments)
        for (int i = 0; i < attachments->Count(); ++i) attachText += (*attachments)[i] + ";  ";
    AnsiString text = html;
    WriteEmailEnvelope(file, list, subject, attachText, text);
    std::unique_ptr<TFIEemail> form(new TFIEemail(Application, attachments, &list, file));
    form->IsNew = true;
    form->eSubject->SetText(subject);
    form->ResetChanges();
    return form->ShowModal() == mrOk;
}

bool OpenStoredEmail(AnsiString& fileName) {
    AnsiString html;
    LoadFromFile(fileName, html);
    const TEmailEnvelope e = ReadEmailEnvelope(html);
    TMailList list;
    if (!e.ListName.empty()) {
        list.LoadList(e.ListName);
    } else {
        TStringList lines;
        lines.SetText(e.Recipients);
        for (int i = 0; i < lines.Count(); ++i) list.Add(lines[i]);
    }
    TStringList attachments;
    attachments.SetText(e.Attachments);
    std::unique_ptr<TFIEemail> form(new TFIEemail(Application, &attachments, &list, fileName));
    form->IsNew = false;
    form->eSubject->SetText(e.Subject);
    form->ResetChanges();
    const bool ok = form->ShowModal() == mrOk;
    fileName = form->FileName();
    return ok;
}
