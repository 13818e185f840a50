#pragma once
// The e-mail composer: the template editor with a header of recipients, subject and attached files, an
// Insert menu and the send commands. Every e-mail being written is a file in the Drafts folder, edited
// in place; sending delivers it through the default SMTP account and keeps a copy in the Sent folder.

#include <memory>

#include "foundation/fn_mailfiles.h"
#include "foundation/fn_strlists.h"
#include "mail/ietemp.h"

class TEdit;
class TStrings;

class TFIEemail : public TFIEtemp {
public:
    // The window does not own the mail list.
    TFIEemail(TComponent* owner, const TStrings* attachments, TMailList* mailList, const AnsiString& fileName);
    ~TFIEemail() override;

    // Saves to Drafts and says so.
    void SaveDocument() override;
    // Never keeps the window open; asks to keep a changed e-mail in Drafts, and removes an untouched new
    // one.
    bool QueryUnsaved() override;

    void SaveToDrafts();
    void ShowRecipients();
    void AddAttachment(const AnsiString& path);
    // Every attachment's path followed by ";  ".
    AnsiString AttachmentsText() const;
    AnsiString DraftsFileName() const;
    // Adds the subject to the remembered subjects when Remember Subjects is ticked.
    void RememberSubject(const AnsiString& subject);
    // Delivers the e-mail to the recipients of the list as one message; true when the server took it.
    bool SendMailMessage(TMailList& list);
    // Send to all recipients at once, or one message per recipient.
    void SendOne();
    void SendSeparate();
    // The recipients picker, then the e-mail written to Drafts with its new envelope and reloaded.
    void PickRecipients();
    // Inserts the text at the cursor and counts one change.
    void TypeText(const AnsiString& text);
    // Sets each date item's caption to now in the item's format.
    void ShowDateSamples(TMenuItem* menu);

    bool IsNew = false;
    bool Sent = false;
    bool CancelRequest = false;

    TPanel* Header = nullptr;
    TButton *bSend = nullptr, *bSave = nullptr, *bInsert = nullptr, *bTo = nullptr, *bSubject = nullptr,
            *bAttachment = nullptr;
    TEdit* eTo = nullptr;
    TComboBox* eSubject = nullptr;
    TEdit* eAttach = nullptr;
    TPopupMenu *PopSend = nullptr, *PopSubject = nullptr, *PopAttachment = nullptr, *PopInsert = nullptr;
    TMenuItem *SendOne1 = nullptr, *SendSeparate1 = nullptr, *RememberSubjects = nullptr, *EditToolbar = nullptr,
              *DateMenu = nullptr, *DateTimeMenu = nullptr, *DateAmPmMenu = nullptr;
    TStr2List Attachments; // (display name, full path)
    TMailList* MailList;

protected:
    AnsiString SettingsSection() const override { return "FIEemail"; }

private:
    void BuildHeader();
    void BuildInsertMenu();
    void Changed() { CountChange(); }
    AnsiString fSendSeparateFormat;
    bool fHeaderReady = false;
};

// True when a default SMTP account is there to send with; asks to set one (the accounts dialog) when
// there is none, as sending from the composer does.
bool DefaultSmtpAccountReady();
// Delivers an HTML e-mail through the default SMTP account as one message to every recipient of the
// list: the envelope's values are taken out of the body the recipients see, pictures the body refers
// to travel inside the message, each attachment (display name, path) is attached; a picture or an
// attachment that cannot be read is shown in the error box and nothing is sent. A delivered e-mail
// leaves its copy, envelope and all, in the Sent folder; a failure or a refused recipient shows the
// delivery log. The progress window's Cancel sets cancel and stops the transfer. True when the server
// took the message.
bool DeliverEmail(const TMailList& list, const AnsiString& subject, const AnsiString& html, const TStr2List& attachments,
                  bool& cancel);
// Writes a new e-mail into the Drafts folder and opens the composer on it; true when it was sent.
bool ComposeNewEmail(TMailList& list, const AnsiString& subject, const AnsiString& html, const TStrings* attachments);
// Opens a stored e-mail in the composer; the file name follows the window's file when it closes.
bool OpenStoredEmail(AnsiString& fileName);
// The current time as an e-mail date: "Sun, 13 Dec 2026 14:05:09 +0000".
AnsiString InternetDateTime();
