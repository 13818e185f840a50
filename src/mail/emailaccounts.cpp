// The e-mail accounts dialog and its account test.

#include "mail/emailaccounts.h"

#include <memory>

#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "face/datctrl.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcmemo.h"
#include "foundation/cc.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/smtp/mimemess.h"
#include "platform/smtp/smtpsend.h"
#include "platform/vcl/dbgrids.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/texthint.h"
#include "shell/codeprint.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_status.h"

namespace {

// Builds a modal window over the shared accounts table TbEma, whose bound editors change the
// current record directly, and keeps the mark of the default sending account. The constructor
// opens the table's view, creates the controls and ties them to the methods below. ValidateAccount
// guards both the test and the choice of default. TestAccount sends a short message through the
// account's server, sets Tested on success and offers SetDefaultAccount, which refuses an untested
// account and leaves the marking to MarkDefault. The box with the default account's name is not
// bound to the table, so methods that change the default refresh it themselves.
const char* const kReserved = "POP3 and IMAP accounts are reserved for future Tarvelix releases.\r\rPlease select SMTP account";

// Creates a control with the form as both owner and parent: the owner frees it, the parent shows
// it. The pointers kept in the form are therefore never deleted by hand.
template <class T>
T* Place(TFEmailAccounts* form, const char* name, int left, int top, int width, int height) {
    auto* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    c->SetBounds(left, top, width, height);
    return c;
}

TButton* Link(TFEmailAccounts* form, const char* name, const AnsiString& caption, int left, int top, int width = 90) {
    auto* b = Place<TButton>(form, name, left, top, width, 24);
    b->SetCaption(caption);
    return b;
}

TLabel* AddLabel(TFEmailAccounts* form, const AnsiString& text, int left, int top, int width = 110) {
    auto* l = new TLabel(form);
    l->SetParent(form);
    l->SetCaption(text);
    // Labels are set 3 pixels lower than the given top, so a label and an editor given the same
    // top line up by their text.
    l->SetBounds(left, top + 3, width, 20);
    return l;
}

// An editor of the form bound to a field of the accounts table.
template <class T>
T* Bound(TFEmailAccounts* form, const char* name, const char* field, int left, int top, int width, int height = 22) {
    T* c = Place<T>(form, name, left, top, width, height);
    c->SetDataSource(TbEma->DataSourceRef());
    c->SetDataField(field);
    return c;
}

// The 16-pixel mark of the state line: a green disc with a white tick, or a red one with a white cross.
TImage* StateIcon(TFEmailAccounts* form, const char* name, bool tested, int left, int top) {
    auto* image = Place<TImage>(form, name, left, top, 16, 16);
    TBitmap* b = image->Picture()->Bitmap();
    b->SetSize(16, 16);
    TCanvas* c = b->Canvas();
    // The square is first filled with the form's colour, so the corners outside the disc blend
    // into the window.
    c->Brush()->SetColor(form->Color());
    c->FillRect(TRect(0, 0, 16, 16));
    // TColor holds blue, green and red from the high byte down, so 0x002020C0 is a red with C0 in
    // its lowest byte, and 0x00208020 a green.
    c->Pen()->SetColor(tested ? TColor(0x00208020) : TColor(0x002020C0));
    c->Brush()->SetColor(tested ? TColor(0x0030A030) : TColor(0x003030E0));
    c->Ellipse(0, 0, 16, 16);
    c->Pen()->SetColor(clWhite);
    c->Pen()->SetWidth(2);
    if (tested) {
        c->MoveTo(4, 8);
        c->LineTo(7, 11);
        c->LineTo(12, 5);
    } else {
        c->MoveTo(5, 5);
        c->LineTo(11, 11);
        c->MoveTo(11, 5);
        c->LineTo(5, 11);
    }
    return image;
}

// The address between "<" and ">", or the whole text.
AnsiString AddressPart(const AnsiString& text) {
    // "Name <addr>" gives "addr". The ">" is looked for only after the "<", so a stray one in
    // front does not count, and a text without a complete pair is returned whole, trimmed.
    const size_t open = text.find('<');
    const size_t close = open == AnsiString::npos ? AnsiString::npos : text.find('>', open + 1);
    if (close == AnsiString::npos) return Trim(text);
    return Trim(text.substr(open + 1, close - open - 1));
}

} // namespace

TFEmailAccounts::TFEmailAccounts(TComponent* owner) : TFBaseWinCpp(owner, 2) {
    SetName("FEmailAccounts");
    SetCaption("E-mail Accounts");
    SetHelpTopic("Q_8100-Email_Accounts.htm");
    SetClientWidth(950);
    SetClientHeight(606);
    // The help page and the maker's pages, in a column along the right edge.
    HelpTopic = MakeLinkColumn(MakeLinksPanel(this, 170), 8, 10, "Help on|E-mail Accounts");
    HelpTopic->SetHelpKeyword("Q_8100-Email_Accounts.htm");

    // The view is opened before the controls exist, because the bound editors need its data
    // source. The callback can therefore come while the control pointers are not set yet;
    // UpdateAccountState returns at once until fReady is set at the end of this constructor.
    TbEma->OpenView(0, [this] { UpdateAccountState(); });

    Grid = Place<TDBGrid>(this, "Grid", 10, 10, 250, 400);
    for (const char* field : {"AccountName", "Default"}) {
        TColumn* column = Grid->Columns()->Add();
        column->SetFieldName(field);
        // Both columns are read-only: a name is changed through the rename prompt, and the default
        // mark through MarkDefault, which keeps it on one account.
        column->SetWidth(AnsiString(field) == "Default" ? 50 : 170);
        column->SetReadOnly(true);
    }
    Grid->SetDataSource(TbEma->DataSourceRef());
    Grid->OnDblClick = [this](TObject*) {
        // The prompt starts with the present name, and nothing is written unless the user confirms
        // it.
        AnsiString name = TbEma->AccountName->AsString();
        if (InputString(name, "Rename Account", "", 30)) RenameAccount(name);
    };
    New1 = Link(this, "New1", "New", 10, 418, 58);
    Rename1 = Link(this, "Rename1", "Rename", 72, 418, 58);
    Copy1 = Link(this, "Copy1", "Copy", 134, 418, 58);
    Delete1 = Link(this, "Delete1", "Delete", 196, 418, 64);
    New1->OnClick = [this](TObject*) {
        AnsiString name;
        if (InputString(name, "New E-mail Account", "", 30)) NewAccount(name);
    };
    // Runs the grid's double-click handler, so the button and the double click share one rename
    // prompt.
    Rename1->OnClick = [this](TObject*) { Grid->OnDblClick(Grid); };
    Copy1->OnClick = [this](TObject*) { CopyAccount(); };
    Delete1->OnClick = [this](TObject*) { DeleteAccount(); };

    const int x = 280, ex = 390;
    // Both marks lie on the same spot, as do the two labels after them; UpdateAccountState shows
    // one of each pair.
    ImgTested = StateIcon(this, "ImgTested", true, x, 12);
    ImgNotTested = StateIcon(this, "ImgNotTested", false, x, 12);
    LabTested = AddLabel(this, "Tested", x + 22, 10);
    LabTested->Font()->SetColor(clGreen);
    LabNotTested = AddLabel(this, "Account is not tested", x + 22, 10, 200);
    LabNotTested->Font()->SetColor(clRed);
    AddLabel(this, "Account type:", x, 36);
    // The type is chosen from the list only; the choice is stored at once (AccountTypeChosen).
    eAccountType = Bound<TfcDbStringCombo>(this, "eAccountType", "AccountType", ex, 36, 240);
    eAccountType->SetKnopkaKind(knopPickString);
    eAccountType->SetCaret(cNoCaret);
    eAccountType->PkStrsSplitChars = " - ";
    // The position of an item is the number stored in AccountType: 0 blank, 1 SMTP, 2 POP3, 3
    // IMAP. The captions below, PortItems and ValidateAccount depend on the same order.
    eAccountType->PkStrsBeforeDrop = [](JDbStringCombo*, TStrings* items) {
        items->Clear();
        for (const char* item : {"", "SMTP - Outgoing mail server", "POP3 - Incoming mail server", "IMAP - Incoming mail server"})
            items->Add(item);
    };
    eAccountType->OnGetText = [](TObject*, AnsiString& text) {
        static const char* const captions[] = {"", "SMTP - Outgoing mail server", "POP3 - Incoming mail server",
                                               "IMAP - Incoming mail server"};
        // The stored number is limited to the four captions, so an unexpected value cannot read
        // past the array: 7 shows the IMAP caption and -1 the blank one.
        text = captions[MinMax(TbEma->AccountType->AsInteger(), 0, 3)];
    };
    eAccountType->OnDisplayText = eAccountType->OnGetText;
    eAccountType->OnComboValueSet = [this](JDbCombo*, const AnsiString&, TObject*, int index) {
        AccountTypeChosen(index);
    };
    AddLabel(this, "E-mail address:", x, 64);
    eEmail = Bound<TfcDbEdit>(this, "eEmail", "Email", ex, 64, 240);
    eEmail->SetEmptyTextLabel("E-mail address required");
    AddLabel(this, "Server:", x, 92);
    eHost = Bound<TfcDbEdit>(this, "eHost", "Host", ex, 92, 240);
    eHost->SetEmptyTextLabel("Mail server address required");
    AddLabel(this, "Port:", x, 120);
    ePort = Bound<TfcDbStringCombo>(this, "ePort", "Port", ex, 120, 110);
    ePort->SetKnopkaKind(knopPickString);
    ePort->SetEmptyTextLabel("Port required");
    // The list is filled anew each time it drops, so it follows the account type of the current
    // record.
    ePort->PkStrsBeforeDrop = [](JDbStringCombo*, TStrings* items) {
        items->SetText(PortItems(TbEma->AccountType->AsInteger()));
    };
    AddLabel(this, "Timeout:", x + 226, 120, 60);
    eTimeout = Bound<TfcDbEditScroll>(this, "eTimeout", "Timeout", x + 286, 120, 60);
    eTimeout->SetKnopkaKind(knopRolNumber);
    AddLabel(this, "sec", x + 352, 120, 30);
    eTLS = Bound<TfcDbCheck>(this, "eTLS", "TLS", ex, 148, 330);
    eSSL = Bound<TfcDbCheck>(this, "eSSL", "SSL", ex, 172, 330);
    AddLabel(this, "Username:", x, 198);
    eUsername = Bound<TfcDbEdit>(this, "eUsername", "Username", ex, 198, 240);
    eUsername->SetEmptyTextLabel("Usually your e-mail address");
    AddLabel(this, "Password:", x, 226);
    // Shown and typed plain by the field's text; stored scrambled.
    ePassword = Bound<TfcDbEdit>(this, "ePassword", "Password", ex, 226, 240);
    ePassword->SetPasswordChar('\x95');
    AddLabel(this, "Comments:", x, 254);
    eComments = Bound<TfcDbMemo>(this, "eComments", "Comments", ex, 254, 240, 60);
    Save1 = Link(this, "Save1", "Save", ex, 320, 70);
    Undo1 = Link(this, "Undo1", "Undo", ex + 76, 320, 70);
    Save1->OnClick = [this](TObject*) { SaveEditors(); };
    Undo1->OnClick = [this](TObject*) { UndoEditors(); };
    GotoWebmailLoginPage = AddLabel(this, "", x, 350, 400);
    EditWebmailLoginPage = Link(this, "EditWebmailLoginPage", "Edit", x + 410, 348, 60);
    EditWebmailLoginPage->OnClick = [this](TObject*) {
        AnsiString address = TbEma->WebmailLogin->AsString();
        if (InputString(address, "Webmail Login Page", "", 100)) SetWebmailLoginPage(address);
    };
    // Does nothing while no page is stored, though the label is still shown.
    GotoWebmailLoginPage->OnClick = [](TObject*) {
        if (!TbEma->WebmailLogin->AsString().empty()) DoShellExecute(seoOpen, TbEma->WebmailLogin->AsString());
    };

    AddLabel(this, "Default SMTP Account", x, 380, 160);
    eDefEmacc = Place<TEdit>(this, "eDefEmacc", ex + 50, 380, 190, 24);
    eDefEmacc->SetReadOnly(true);
    SetTextHint(eDefEmacc, "Default SMTP account required");
    bSetDef = Link(this, "bSetDef", "Set Default Account", ex + 50, 408, 140);
    ClearDefaults = Link(this, "ClearDefaults", "Clear Default Account", ex + 194, 408, 150);
    bSetDef->OnClick = [this](TObject*) { SetDefaultAccount(); };
    ClearDefaults->OnClick = [this](TObject*) { ClearDefaultAccount(); };

    eTest = Place<TEdit>(this, "eTest", 10, 452, 420, 24);
    SetTextHint(eTest, "Enter recipient e-mail address here to test your account");
    bTest2 = Link(this, "bTest2", "Test", 436, 452, 70);
    bTestLog = Link(this, "bTestLog", "Test Log", 510, 452, 80);
    bTest2->OnClick = [this](TObject*) { TestAccount(); };
    bTestLog->OnClick = [this](TObject*) { ShowTestLog(); };
    // The guide: its line, then the six steps in two columns.
    AddLabel(this, "Tarvelix needs to know which SMTP account you would like to use for sending your e-mails", 10, 482,
             760);
    const char* const steps[] = {"1. Select one of the accounts above",
                                 "2. If you cannot see your ESP provider in the list then click New",
                                 "3. Enter the details on the left",
                                 "4. Enter recipient e-mail address to test your account",
                                 "5. Click Test",
                                 "6. If successful, Default Account is set automatically"};
    // Steps 1 to 3 go to the left column and 4 to 6 to the right, each 20 pixels below the one
    // before. Step 5 has i = 4, so it stands at left 410 and top 503 + 20 * 1 = 523.
    for (int i = 0; i < 6; ++i) AddLabel(this, steps[i], i < 3 ? 20 : 410, 503 + 20 * (i % 3), i < 3 ? 385 : 360);
    auto* providers = Link(this, "CompatibleProviders", "List of compatible e-mail service providers (ESP)", 10, 572, 320);
    providers->OnClick = [](TObject*) { GotoTopicHelp("Q_8103-Compatible_email_providers.htm"); };
    Exit1 = Link(this, "Exit1", "Exit", 680, 572, 90);
    Exit1->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = CanClose(); };
    // Ctrl+S posts the current record; the other keys keep the base window's handling.
    SetKeyPreview(true);
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        // All three modifiers are compared, so Ctrl+Shift+S and Ctrl+Alt+S do not save. Setting
        // key to 0 keeps the keystroke from being handled further.
        if (key == 'S' && (shift & (ssCtrl | ssShift | ssAlt)) == ssCtrl) {
            SaveEditors();
            key = 0;
            return;
        }
        FormKeyDown(sender, key, shift);
    };

    eDefEmacc->SetText(TbEma->DefaultAccount.AccountName);
    if (Lif) eTest->SetText(Lif->ReadString("FEmailAccounts", "testsendto", ""));
    // From here on the table's callback may touch the controls. Calls that came earlier were
    // ignored, so the state is brought up to date once by hand.
    fReady = true;
    UpdateAccountState();
}

TFEmailAccounts::~TFEmailAccounts() {
    // Turned off first, so a callback during the closing of the view no longer touches the
    // controls. The grid is detached before the view it shows is closed.
    fReady = false;
    if (Grid) Grid->SetDataSource(nullptr);
    if (TbEma) TbEma->CloseView();
    if (Lif && eTest) Lif->WriteString("FEmailAccounts", "testsendto", eTest->Text());
}

// Brings the parts that are not bound to a field in line with the current record: the tested
// marks, the webmail line and the captions of the two check boxes. The table calls it through the
// callback given to OpenView.
void TFEmailAccounts::UpdateAccountState() {
    if (!fReady || !TbEma || !TbEma->DataSet()) return;
    const bool tested = TbEma->Tested->AsBoolean();
    LabTested->SetVisible(tested);
    ImgTested->SetVisible(tested);
    LabNotTested->SetVisible(!tested);
    ImgNotTested->SetVisible(!tested);
    GotoWebmailLoginPage->SetCaption("Webmail Login Page:  " + TbEma->WebmailLogin->AsString());
    const int type = TbEma->AccountType->AsInteger();
    // Type 0, not chosen yet, is captioned like SMTP; only types 2 and 3 get the wording for
    // incoming mail.
    const bool smtp = type <= 1;
    eTLS->SetCaption(smtp ? "This server requires TLS connection" : "Log on using secure password authentication (SPA)");
    eSSL->SetCaption(smtp ? "This server requires secure connection (SSL)" : "This server can accept SSL connections");
}

// True means that there is a current record and it holds no unposted changes. An empty table gives
// false without any error, so callers that can work on an empty table must tell that case from a
// refused post.
bool TFEmailAccounts::SaveEditors() {
    TDataSet* ds = TbEma->DataSet();
    if (ds->IsEmpty() || ds->State() == dsBrowse) return !ds->IsEmpty();
    return TbEma->Post(false);
}

void TFEmailAccounts::UndoEditors() {
    TDataSet* ds = TbEma->DataSet();
    // In browse state there is nothing to take back, so Cancel is called only during an edit or an
    // insert.
    if (ds->State() != dsBrowse) ds->Cancel();
}

// Stops at the first field that fails, shows one message and moves the focus there. It reads the
// values of the current record, so TestAccount posts the editors before calling it. Only type 1
// can pass.
bool TFEmailAccounts::ValidateAccount() {
    const int type = TbEma->AccountType->AsInteger();
    auto refuse = [](const AnsiString& text, TWinControl* field) {
        Exclaim(text);
        // Focusing a control that is hidden or disabled is an error in the VCL, hence the question
        // first.
        if (field->CanFocus()) field->SetFocus();
        return false;
    };
    if (type <= 0) return refuse("Account Type Required", eAccountType);
    if (type >= 2) return refuse(kReserved, eAccountType);
    if (Trim(TbEma->Email->AsString()).empty()) return refuse("E-mail Required", eEmail);
    if (Trim(TbEma->Host->AsString()).empty()) return refuse("SMTP Server Address Required", eHost);
    if (TbEma->Port->IsNull() || TbEma->Port->AsInteger() <= 0) return refuse("Port Required", ePort);
    return true;
}

void TFEmailAccounts::AccountTypeChosen(int type) {
    TDataSet* ds = TbEma->DataSet();
    if (ds->IsEmpty()) return;
    // A reserved type is refused with the message and SMTP is stored in its place, so the account
    // does not keep its former type: picking item 3 on an account of type 0 leaves it at 1.
    if (type == 2 || type == 3) {
        Exclaim(kReserved);
        type = 1;
    }
    // A record already being edited goes on with that edit; one in browse state must be put into
    // edit state before a field can be set.
    if (ds->State() == dsBrowse && !TbEma->Edit(false)) return;
    TbEma->AccountType->SetAsInteger(type);
    // An earlier test says nothing about the newly chosen type, so the account has to pass a new
    // one before it can become the default.
    TbEma->Tested->SetAsBoolean(false);
    // The combo shows the stored type again, not the item picked.
    eAccountType->DataLink()->Reset();
    TbEma->Post(false);
}

void TFEmailAccounts::NewAccount(const AnsiString& name) {
    // An empty table makes SaveEditors return false but leaves the table in browse state, and the
    // first account must still be possible. Only a record that could not be posted stops the
    // method.
    if (!SaveEditors() && TbEma->DataSet()->State() != dsBrowse) return;
    if (!TbEma->AppendNew(false)) return;
    // The cut to 30 characters repeats the limit of the prompt, for callers that come without it.
    TbEma->AccountName->SetAsString(name.substr(0, 30));
    if (!TbEma->Post(false)) return;
    // The name is posted by now, so the new record exists before the user starts on the address.
    if (eEmail->CanFocus()) eEmail->SetFocus();
}

void TFEmailAccounts::RenameAccount(const AnsiString& name) {
    if (TbEma->DataSet()->IsEmpty() || !TbEma->Edit(false)) return;
    TbEma->AccountName->SetAsString(name.substr(0, 30));
    TbEma->Post(false);
}

void TFEmailAccounts::SetWebmailLoginPage(const AnsiString& address) {
    if (TbEma->DataSet()->IsEmpty() || !SaveEditors() || !TbEma->Edit(false)) return;
    TbEma->WebmailLogin->SetAsString(address.substr(0, 100));
    TbEma->Post(false);
    // The webmail line is a plain label and not a bound editor, so it is refreshed by hand.
    UpdateAccountState();
}

void TFEmailAccounts::CopyAccount() {
    TDataSet* ds = TbEma->DataSet();
    // Pending edits are posted before the question, so the copy is taken from what is stored.
    if (ds->IsEmpty() || !SaveEditors() || !Ask("Duplicate selected account?")) return;
    // The values of the current account, the password as stored.
    std::vector<TField*> copied;
    // The list leaves out ID, the name and Default. Without Default the copy does not become a
    // second default account, while Tested is carried over because the connection settings are the
    // same.
    for (TField* f : {static_cast<TField*>(TbEma->AccountType), static_cast<TField*>(TbEma->Email),
                      static_cast<TField*>(TbEma->Host), static_cast<TField*>(TbEma->Port),
                      static_cast<TField*>(TbEma->Timeout), static_cast<TField*>(TbEma->Username),
                      static_cast<TField*>(TbEma->Password), static_cast<TField*>(TbEma->TLS),
                      static_cast<TField*>(TbEma->SSL), static_cast<TField*>(TbEma->Tested),
                      static_cast<TField*>(TbEma->WebmailLogin), static_cast<TField*>(TbEma->Comments)})
        copied.push_back(f);
    std::vector<Variant> saved;
    // The values are taken before the loop below moves the table off the record; after it the
    // fields would belong to another position.
    for (TField* f : copied) saved.push_back(f->Value());
    AnsiString name = TbEma->AccountName->AsString();
    // An older copy mark is removed before the new one is added, so marks do not pile up. With 7
    // as the highest ID, "Office (copy 3)" becomes "Office (copy 8)".
    if (const size_t at = name.find(" (copy"); at != AnsiString::npos) name = name.substr(0, at);
    int lastId = 0;
    // Walks through the whole view for the highest ID. The number serves only for the name here;
    // the ID field itself is not set.
    for (ds->First(); !ds->Eof(); ds->Next()) lastId = std::max(lastId, TbEma->ID->AsInteger());
    name += Format(" (copy %d)", {lastId + 1});
    try {
        if (!TbEma->AppendNew(false)) return;
        TbEma->AccountName->SetAsString(name.substr(0, 30));
        for (size_t i = 0; i < copied.size(); ++i) copied[i]->SetValue(saved[i]);
        if (!TbEma->Post(false)) {
            // Takes back the half-made record, so a refused post does not leave the table in
            // insert state. The handler below does the same for an exception, but first asks
            // whether an insert or edit is still open.
            ds->Cancel();
            return;
        }
    } catch (const Exception& e) {
        if (ds->State() != dsBrowse) ds->Cancel();
        AplError(e.Message());
    }
}

void TFEmailAccounts::DeleteAccount() {
    if (TbEma->DataSet()->IsEmpty() || !Warning("Delete selected record?")) return;
    TbEma->Delete(false);
    // The default account may be the one deleted.
    TbEma->LoadMemoryLists();
    eDefEmacc->SetText(TbEma->DefaultAccount.AccountName);
}

AnsiString TFEmailAccounts::TestLogName() {
    // In these format strings "nn" stands for minutes, as "mm" is the month. Dots part the time
    // because Windows allows no colon in a file name: 9:07:30 becomes "09.07.30".
    return "Last Session Log " + FormatDateTime("yyyy-mm-dd hh.nn.ss", Now()) + ".txt";
}

// One port to a line, since SetText turns each line into an item. An account without a chosen type
// gets an empty list.
AnsiString TFEmailAccounts::PortItems(int type) {
    switch (type) {
    case 1: return "25\r\n587\r\n465\r\n";
    case 2: return "110\r\n995\r\n";
    case 3: return "143\r\n993\r\n";
    default: return "";
    }
}

// Returns true only when the server took the message for the recipient. The order counts: the
// editors are posted first, so that the check and the session use what is stored, and Tested is
// set only after the session has ended.
bool TFEmailAccounts::TestAccount() {
    TAutoBusy busy(crAppStart);
    if (TbEma->DataSet()->IsEmpty()) return false;
    if (!SaveEditors()) return false;
    if (!ValidateAccount()) return false;
    const AnsiString own = TbEma->Email->AsString();
    AnsiString recipient = Trim(eTest->Text());
    if (recipient.empty()) {
        // With no recipient given the account writes to itself. The address is put into the box,
        // so the user sees where the message went, and the destructor stores it for the next time.
        recipient = own;
        eTest->SetText(recipient);
    }
    // Lets the window repaint with the filled-in recipient before the session starts.
    Application->ProcessMessages();

    TStringList lines;
    lines.Add("From: " + EncodeAddress(SenderText(TbEma->AccountName->AsString(), own)));
    lines.Add("To: " + recipient);
    lines.Add("Date: " + MailDateText(Now()));
    lines.Add("Message-ID: " + NewMessageID(own));
    lines.Add("Subject: Tarvelix SMTP Test");
    lines.Add("X-mailer: Tarvelix");
    // The empty line ends the headers; what follows is the body.
    lines.Add("");
    lines.Add("This is a test email sent by Tarvelix");
    lines.Add("If you can read this e-mail then your Tarvelix is ready to generate and send e-mails");

    bool passed = false;
    {
        TSMTPSend smtp(&TestLog);
        // The log of the previous test is dropped, so ShowTestLog shows one session only.
        TestLog.Clear();
        smtp.TargetHost = TbEma->Host->AsString();
        smtp.TargetPort = IntToStr(TbEma->Port->AsInteger());
        smtp.UserName = TbEma->Username->AsString();
        // Text gives the plain password, which the server needs, while the stored value is
        // scrambled.
        smtp.Password = TbEma->Password->Text();
        smtp.AutoTLS = TbEma->TLS->AsBoolean();
        smtp.FullSSL = TbEma->SSL->AsBoolean();
        // The field holds seconds and the SMTP object takes milliseconds: 30 becomes 30000.
        smtp.Timeout = TbEma->Timeout->AsInteger() * 1000;
        if (Lif) smtp.CAFile = Lif->ReadString("SMTP", "CAFile", "");
        // Keeps the window alive while the session waits for the server.
        smtp.OnIdle = [] { Application->ProcessMessages(); };
        // Each step runs only when the one before succeeded. The envelope takes the bare address
        // out of the recipient, while the "To:" header above shows the text as typed.
        if (smtp.Login() && smtp.MailFrom(own, Int64(lines.Text().size())) && smtp.MailTo(AddressPart(recipient))) {
            passed = smtp.MailData(lines);
            // A refused recipient counts as a failed test even when the server accepted the
            // message data.
            if (smtp.Refused().Count() > 0) {
                passed = false;
                Exclaim("SMTP server did not accept following e-mail address: " + recipient);
            }
        }
        // Called after a failed step too, so the session is closed in either case.
        smtp.Logout();
    }
    if (!passed) {
        // The log opens by itself on failure, since the server's answers tell more than a message
        // box could.
        ShowTestLog();
        return false;
    }
    if (TbEma->Edit(false)) {
        TbEma->Tested->SetAsBoolean(true);
        // The question comes only after the mark is stored, because SetDefaultAccount reads Tested
        // from the record and refuses an account without it.
        if (TbEma->Post(false) &&
            Ask("The account has been successfully tested.\n\nWould you like to set it as the default account?"))
            SetDefaultAccount();
    }
    return true;
}

void TFEmailAccounts::ShowTestLog() {
    // The hint is written into the log itself, so the report is not empty; the next test clears
    // it.
    if (TestLog.Count() == 0) TestLog.Add("To view Session Log, please click Test button");
    const AnsiString name = TestLogName();
    MemoReport(name, TestLog, name);
}

// Makes the current account the only default, or with clearAll leaves none. Returns false when the
// starting record can no longer be found afterwards.
bool TFEmailAccounts::MarkDefault(bool clearAll) {
    TDataSet* ds = TbEma->DataSet();
    // The ID is remembered before the loop moves the table. It serves both to recognise the chosen
    // record and to find the way back to it.
    const int id = TbEma->ID->AsInteger();
    // The bound controls stand still during the walk; otherwise the grid and editors would follow
    // every record passed.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const bool wanted = !clearAll && TbEma->ID->AsInteger() == id;
        // Records that are already right are not written. With account 3 as the old default and 7
        // chosen, only those two are posted.
        if (TbEma->Default->AsBoolean() == wanted) continue;
        if (!TbEma->Edit(false)) break;
        TbEma->Default->SetAsBoolean(wanted);
        if (!TbEma->Post(false)) break;
    }
    // The default held in memory is read again from the table, also after the loop broke off, so
    // the box shows what was really stored.
    TbEma->LoadMemoryLists();
    eDefEmacc->SetText(TbEma->DefaultAccount.AccountName);
    const bool back = ds->Locate("ID", Variant(id), TLocateOptions());
    // Switched on again before the error box, so the window is live whether or not the record was
    // found.
    ds->EnableControls();
    if (!back)
        ErrorMsg(Format("Record has been changed or deleted by another user, session, or table cursor in the table '%s'",
                        {TbEma->TableName()}));
    UpdateAccountState();
    return back;
}

void TFEmailAccounts::SetDefaultAccount() {
    if (TbEma->DataSet()->IsEmpty() || !ValidateAccount()) return;
    // Tested is set by TestAccount, so a new account must pass a test before it can be used for
    // sending.
    if (!TbEma->Tested->AsBoolean()) {
        Exclaim("The account is not tested");
        return;
    }
    MarkDefault(false);
}

void TFEmailAccounts::ClearDefaultAccount() {
    if (!Warning("Clearing default account will stop Tarvelix sending e-mails.")) return;
    // With an empty table there are no marks to clear, but the default in memory and the box are
    // still emptied below.
    if (!TbEma->DataSet()->IsEmpty()) MarkDefault(true);
    TbEma->DefaultAccount = TDefaultMailAccount{};
    eDefEmacc->SetText("");
}

// Asked through OnCloseQuery; false keeps the window open. Without a data set or without accounts
// there is nothing to post, so closing is allowed.
bool TFEmailAccounts::CanClose() {
    TDataSet* ds = TbEma->DataSet();
    if (!ds || ds->IsEmpty()) return true;
    // What was typed is kept: a post the table refuses keeps the dialog open on it.
    if (ds->State() != dsBrowse && !TbEma->Post(false)) return false;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (!TbEma->Tested->AsBoolean()) continue;
        if (TbEma->AccountType->AsInteger() != 1)
            return Warning("E-mails cannot be sent.\nClick Cancel to set a valid default SMTP account.");
        return true;
    }
    return true;
}

void EditEmailAccounts() {
    // The constructor uses the table without checking it, so the dialog is not opened without one.
    if (!TbEma) return;
    // The form is modal and deleted at the end of this function; its destructor closes the view
    // and stores the test recipient.
    std::unique_ptr<TFEmailAccounts> form(new TFEmailAccounts(Application));
    form->ShowModal();
}
