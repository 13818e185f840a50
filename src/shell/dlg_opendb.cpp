// The open-diary, new-diary, database-type and Switchboard connection dialogs.

#include "shell/dlg_opendb.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit_value.h"
#include "foundation/cc.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/cc_users.h"
#include "shell/dlg_input.h"
#include "shell/dlg_msgbox.h"

namespace {

// Runs the dialogs that pick an existing diary or file, name a new diary, choose a database type
// and edit the Switchboard account. The open and new functions take a parent folder, fill the
// dialog's list from it, and on success replace it with the full path of the choice; on cancel
// they leave it as it was. The new-diary dialog builds on the open dialog and changes what it
// inherits, so the order of steps in its constructor matters. The connection dialog copies its
// boxes into the account only after they pass a check, and saves on OK.
constexpr int kListLeft = 12;
constexpr int kListTop = 44;

TfcLabel* AddLabel(TForm* form, const AnsiString& caption, int left, int top) {
    return MakeCaptioned<TfcLabel>(form, "", caption, left, top);
}

TfcLink* AddLink(TForm* form, const char* name, const AnsiString& caption, int left, int top) {
    return MakeCaptioned<TfcLink>(form, name, caption, left, top);
}

TEditBox* AddEdit(TForm* form, const char* name, int left, int top, int width) {
    auto* e = new TEditBox(form);
    e->SetName(name);
    e->SetParent(form);
    e->SetBounds(left, top, width, 22);
    return e;
}

// An empty folder stays empty, so joining it with "Mine" gives the relative "Mine" and not a path
// from the root.
AnsiString WithSeparator(const AnsiString& folder) {
    return folder.empty() ? folder : AddSlash(folder);
}

// A name of a folder right inside the one listed: no folder or drive part of its own, and neither "." nor
// "..".
bool IsPlainName(const AnsiString& name) {
    // "a\b", "C:x" and ".." are refused, "My Diary" passes. An empty name passes too, so callers
    // test for that themselves.
    return name.find_first_of("\\/") == AnsiString::npos && !(name.size() > 1 && name[1] == ':') && name != "." &&
           name != "..";
}

} // namespace

// ----------------------------------------------------------------------------------------------- open

TFOpenDb::TFOpenDb(TComponent* owner, const AnsiString& help, const AnsiString& caption, const AnsiString& heading)
    : TFDlgBasePasListHelp(owner, help.empty() ? AnsiString("Q_1011-Open_Diary.htm") : help, caption) {
    SetName("FOpenDb");
    SetClientWidth(470);
    SetClientHeight(300);
    SetDialogCaption(caption);
    Head1->SetCaption(heading);
    LB = new TfcListBox(this);
    LB->SetName("LB");
    LB->SetParent(this);
    LB->SetBounds(kListLeft, kListTop, 290, 200);
    LB->OnClick = [this](TObject*) { UpdateOk(); };
    LB->OnDblClick = [this](TObject*) {
        // A double click with no item chosen must not close the dialog as OK.
        if (LB->ItemIndex() >= 0) SetModalResult(mrOk);
    };
    LinkViewDir = AddLink(this, "LinkViewDir", "View directory", kListLeft, kListTop + 208);
    // Folder is read at the click, not now: the callers set it only after the constructor has run.
    LinkViewDir->OnClick = [this](TObject*) { DoShellExecute(seoExplore, Folder); };
    PlaceButtons();
    // The list is still empty here, so OK starts out disabled until an item is clicked.
    UpdateOk();
    // The choice is made in the list: the arrow keys choose a diary there at once, and Enter with none
    // chosen finds OK disabled and does nothing, where on the Cancel button it would close the dialog.
    SetActiveControl(LB);
}

void TFOpenDb::UpdateOk() {
    BtnOK->SetEnabled(LB->ItemIndex() >= 0);
}

// ------------------------------------------------------------------------------------------------ new

TFOpenDbNew::TFOpenDbNew(TComponent* owner, const AnsiString& help)
    : TFOpenDb(owner, help.empty() ? AnsiString("Q_1010-Create_Diary.htm|Create Diary") : help, "Create New Diary",
               "Create New Diary") {
    SetName("FOpenDbNew");
    // The form grows from 300 to 340 to make room for the name box and the examples, which is why
    // PlaceButtons is called again below.
    SetClientHeight(340);
    AddLabel(this, "Enter a name for your diary", kListLeft, kListTop);
    eLocator = AddEdit(this, "eLocator", kListLeft, kListTop + 18, 290);
    AddLabel(this, "For example:", kListLeft, kListTop + 46);
    AddLabel(this, "My Diary", kListLeft + 90, kListTop + 46);
    AddLabel(this, Format("Diary %s", {FormatDateTime("yyyy", Date())}), kListLeft + 90, kListTop + 62);
    AddLabel(this, "or your Name", kListLeft + 90, kListTop + 78);
    // The inherited list moves down under the examples and becomes lower, and the directory link
    // follows it.
    LB->SetBounds(kListLeft, kListTop + 100, 290, 140);
    LB->SetEnabled(false); // shown for reference only
    LinkViewDir->SetTop(kListTop + 246);
    TypeVantor = new TfcRadio(this);
    TypeVantor->SetName("TypeVantor");
    TypeVantor->SetParent(this);
    TypeVantor->SetCaption("VANTOR");
    // Selected but hidden: the user has nothing to choose, and the type check in CheckName still
    // finds a type.
    TypeVantor->SetSelected(true);
    TypeVantor->SetVisible(false);
    // With a result of its own the button would close the dialog at once; now it closes only when
    // CheckName accepts the name.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) {
        if (CheckName()) SetModalResult(mrOk);
    };
    // The base class's handler would disable OK whenever no list item is chosen, but here the name
    // box decides, not the list.
    LB->OnClick = nullptr;
    PlaceButtons();
    // The base constructor left OK disabled, since nothing was chosen in the list.
    BtnOK->SetEnabled(true);
    SetActiveControl(eLocator);
}

// Stops at the first failed test, shows its message and puts the user back at the box concerned.
// It uses NameRequired, AlreadyExists and the list's items, which RunNew fills in before showing
// the dialog.
bool TFOpenDbNew::CheckName() {
    const AnsiString name = Trim(eLocator->Text());
    if (name.empty()) {
        Exclaim(NameRequired);
        eLocator->SetFocus();
        return false;
    }
    // The new folder must lie right inside the folder listed.
    if (!IsPlainName(name)) {
        Exclaim(Format("'%s' is not a plain name.\rPlease type the name alone, without folders, such as My Diary",
                       {name}));
        eLocator->SetFocus();
        return false;
    }
    // The list holds the folders already there. The comparison ignores case, so "my diary" is
    // refused when "My Diary" exists.
    for (int i = 0; i < LB->Items()->Count(); ++i)
        if (SameText(LB->Items()->Strings(i), name)) {
            // AlreadyExists must contain one %s, which takes the name.
            Exclaim(Format(AlreadyExists, {name}));
            FocusRefusedBox(eLocator);
            return false;
        }
    if (!TypeVantor->Selected()) {
        Exclaim("Please select database type");
        FocusRefusedBox(TypeVantor);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------ db types

TFSelectDbType::TFSelectDbType(TComponent* owner)
    : TFDlgBasePas1(owner, "Q_1000-Database_Types.htm", "Database Types") {
    SetName("FSelectDbType");
    Head1->SetCaption("Select database type");
    TypeVantor = new TfcRadio(this);
    TypeVantor->SetName("TypeVantor");
    TypeVantor->SetParent(this);
    TypeVantor->SetCaption("VANTOR");
    TypeVantor->SetBounds(24, 60, 200, 20);
    // The one type is preselected, so pressing OK straight away gives a valid choice.
    TypeVantor->SetSelected(true);
}

// ----------------------------------------------------------------------------------------- functions

bool OpenDbFold(AnsiString& folder, const AnsiString& caption, const AnsiString& help) {
    // The heading says what the choice is for: "Rename Diary", "Delete Diary", "Open Theme" ...
    TFOpenDb dlg(Application, help, caption.empty() ? AnsiString("Open") : caption,
                 caption.empty() ? AnsiString("Open Diary") : caption);
    // Only the "View directory" link uses this; the list is filled separately on the next line.
    dlg.Folder = folder;
    ScanFolders(*dlg.LB->Items(), folder);
    // The index is tested as well as the result, because it is used below to fetch the item.
    if (dlg.ShowModal() != mrOk || dlg.LB->ItemIndex() < 0) return false;
    folder = WithSeparator(folder) + dlg.LB->Items()->Strings(dlg.LB->ItemIndex());
    return true;
}

bool OpenDbFile(AnsiString& folder, const AnsiString& mask, const AnsiString& caption, const AnsiString& help) {
    TFOpenDb dlg(Application, help, caption.empty() ? AnsiString("Open") : caption,
                 caption.empty() ? AnsiString("Open Diary") : caption);
    dlg.Folder = folder;
    // Only the part after the last dot counts: "*.txt" gives "txt", and a mask without a dot is
    // taken whole. Both "*.*" and "*" end up as an empty extension.
    AnsiString ext = mask;
    if (const auto dot = ext.rfind('.'); dot != AnsiString::npos) ext = ext.substr(dot + 1);
    if (ext == "*") ext.clear();
    ScanFiles(*dlg.LB->Items(), folder, ext);
    if (dlg.ShowModal() != mrOk || dlg.LB->ItemIndex() < 0) return false;
    folder = WithSeparator(folder) + dlg.LB->Items()->Strings(dlg.LB->ItemIndex());
    return true;
}

namespace {

// Shared by the two new-diary functions, which differ in their messages and in the type they
// return. It only works out the path; true means the name was accepted.
bool RunNew(AnsiString& folder, const AnsiString& proposed, const AnsiString& caption, const AnsiString& help,
            const AnsiString& nameRequired, const AnsiString& alreadyExists) {
    TFOpenDbNew dlg(Application, help);
    if (!caption.empty()) dlg.SetDialogCaption(caption);
    dlg.Folder = folder;
    dlg.NameRequired = nameRequired;
    dlg.AlreadyExists = alreadyExists;
    // This list is also what CheckName searches for duplicates, so it must be filled before the
    // dialog is shown.
    ScanFolders(*dlg.LB->Items(), folder);
    dlg.eLocator->SetText(proposed);
    if (dlg.ShowModal() != mrOk) return false;
    const AnsiString name = Trim(dlg.eLocator->Text());
    // The text is read and tested again after closing, since the path below is built from this
    // reading and not from the one in CheckName.
    if (name.empty() || !IsPlainName(name)) return false;
    // Only the name is made valid, before it is joined; the folder keeps its separators.
    folder = WithSeparator(folder) + MakeValidFilename(name);
    return true;
}

} // namespace

bool OpenNewDbFold(AnsiString& folder, const AnsiString& proposed, const AnsiString& caption,
                   const AnsiString& help) {
    return RunNew(folder, proposed, caption, help, "Please specify name", "An item named '%s' already exists");
}

// Acceptance can be turned straight into dtVANTOR, because CheckName lets no name through unless
// that type is selected.
TDatabaseType OpenNewTypeDbFold(AnsiString& folder, const AnsiString& proposed, const AnsiString& caption,
                                const AnsiString& help) {
    return RunNew(folder, proposed, caption, help, "Please specify database name",
                  "A database named '%s' already exists")
               ? dtVANTOR
               : dtNone;
}

TDatabaseType SelectDbType() {
    TFSelectDbType dlg(Application);
    return dlg.ShowModal() == mrOk && dlg.TypeVantor->Selected() ? dtVANTOR : dtNone;
}

// ---------------------------------------------------------------------------------------- connection

TFConnectionBase::TFConnectionBase(TComponent* owner, TConnectionIOMA& account, bool askEnable,
                                   const AnsiString& help, const AnsiString& caption)
    : TFDlgBasePasListHelp(owner, help, caption), fAccount(account), fAskEnable(askEnable), fPort(account.Port),
      fHttpVer(account.http_ver), fCgiBin(account.cgi_bin) {
    SetClientWidth(520);
    SetClientHeight(280);
    Head1->SetCaption(caption);
    AddLabel(this, "Password:", 12, 80);
    ePass = AddEdit(this, "ePass", 100, 78, 120);
    // fPort, fHttpVer and fCgiBin are working copies changed by the links; they reach the account
    // only through ValidateAndCopy.
    ePass->SetPasswordChar('\x95'); // a bullet
    ePass->SetMaxLength(16);
    eEnabled = new TfcCheck(this);
    eEnabled->SetName("eEnabled");
    eEnabled->SetParent(this);
    eEnabled->SetCaption("Account Enabled");
    eEnabled->SetBounds(100, 110, 160, 20);
    AddLabel(this, "Advanced", 12, 146);
    LinkPort = AddLink(this, "LinkPort", "Set Port", 100, 146);
    // The number is edited in a local int and kept only when InputNumber returns true. The 65535
    // passed to it is the largest value a Word can hold.
    LinkPort->OnClick = [this](TObject*) {
        int port = fPort;
        if (InputNumber(port, "Select HTTP Port|Port:", "Q_8101-Email_Ports.htm|Email Ports", false, 65535, 0))
            fPort = Word(port);
    };
    ePass->SetText(account.Pass);
    eEnabled->SetSelected(account.Enabled);
}

TFConnectionIOMA::TFConnectionIOMA(TComponent* owner, TConnectionIOMA& account, bool askEnable,
                                   TConnectionTest test)
    : TFConnectionBase(owner, account, askEnable, "Q_8000-IOMA_Connection.htm|Connection",
                       "Diary-Switchboard Connection"),
      fTest(std::move(test)) {
    SetName("FConnectionIOMA");
    Head1->SetCaption("Diary-Switchboard Account");
    AddLabel(this, "Account:", 12, 50);
    eAccount = AddEdit(this, "eAccount", 100, 48, 110);
    AddLabel(this, "@", 214, 50);
    eHost = AddEdit(this, "eHost", 228, 48, 130);
    LinkHttp = AddLink(this, "LinkHttp", "Set http version", 100, 166);
    LinkCgi = AddLink(this, "LinkCgi", "Set cgi-bin", 100, 186);
    LinkHttp->OnClick = [this](TObject*) {
        InputString(fHttpVer, "Set Http Version|Http Version:", "Q_8000-IOMA_Connection.htm");
    };
    LinkCgi->OnClick = [this](TObject*) { InputString(fCgiBin, "Set cgi-bin|cgi-bin:", "Q_8000-IOMA_Connection.htm"); };
    BtnTest = new TfcButton(this);
    BtnTest->SetName("BtnTest");
    BtnTest->SetParent(this);
    BtnTest->SetCaption("Test");
    // Without a test function there is nothing to run, so the button is hidden.
    BtnTest->SetVisible(fTest != nullptr);
    BtnTest->OnClick = [this](TObject*) { TestClick(); };

    AnsiString email = account.Email;
    // A lone "@" is an address with both halves missing, so it is replaced like an empty one.
    if (email.empty() || email == "@") email = Cc::Calc_Imail("");
    // Splits at the first "@": "1234@host" fills the boxes with "1234" and "host". An address
    // without "@" goes whole into the account box and leaves the host empty.
    const auto at = email.find('@');
    eAccount->SetText(at == AnsiString::npos ? email : email.substr(0, at));
    eHost->SetText(at == AnsiString::npos ? AnsiString() : email.substr(at + 1));
    // The account comes first in the tab order, as it does on the window.
    eAccount->SetTabOrder(0);
    eHost->SetTabOrder(1);

    // OkClick sets the result itself, so a refused entry keeps the dialog open.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    PlaceButtons();
    // Must follow PlaceButtons, since it lines up with the top of OK.
    BtnTest->SetBounds(12, BtnOK->Top(), BtnTest->Width(), BtnTest->Height());
}

// Password and account must be given together. Both empty means the account is being cleared,
// which is allowed and stores it disabled; one alone is refused with a message naming the other.
// Nothing is copied before this test is passed.
bool TFConnectionIOMA::ValidateAndCopy() {
    const AnsiString pass = Trim(ePass->Text()), name = Trim(eAccount->Text()), host = Trim(eHost->Text());
    const bool clearing = pass.empty() && name.empty();
    if (!clearing) {
        TEditBox* missing = pass.empty() ? ePass : name.empty() ? eAccount : nullptr;
        if (missing) {
            StopMsg(Format("Field '%s' must have a value", {missing == ePass ? "Password:" : "Account:"}));
            eEnabled->SetSelected(false);
            missing->SetFocus();
            return false;
        }
    }
    fAccount.Pass = pass;
    fAccount.Port = fPort;
    fAccount.http_ver = Trim(fHttpVer);
    fAccount.cgi_bin = Trim(fCgiBin);
    fAccount.Enabled = !clearing && eEnabled->Selected();
    // A missing host is not refused, but half an address is never stored: without both parts Email
    // becomes empty.
    fAccount.Email = name.empty() || host.empty() ? AnsiString() : name + "@" + host;
    return true;
}

void TFConnectionIOMA::OkClick() {
    if (!ValidateAndCopy()) return;
    // The question comes last, so it appears only when the account is off, the caller asked for it
    // and a name was typed. Clearing an account therefore asks nothing.
    if (!fAccount.Enabled && fAskEnable && !Trim(eAccount->Text()).empty() &&
        AskYN("The account is disabled. Would you like to enable this account?")) {
        eEnabled->SetSelected(true);
        // ValidateAndCopy has already run, so ticking the box alone would not reach the account.
        fAccount.Enabled = true;
    }
    fAccount.Save();
    SetModalResult(mrOk);
}

// The test runs on the values now in the boxes, copied by ValidateAndCopy. Its outcome sets both
// the account's flag and the check box, so a later OK copies the same state; nothing is saved
// here.
void TFConnectionIOMA::TestClick() {
    if (!fTest || !ValidateAndCopy()) return;
    const bool works = fTest(fAccount);
    fAccount.Enabled = works;
    eEnabled->SetSelected(works);
}

namespace {

// The page shown after the account was saved while no data transmission mode is chosen.
constexpr const char* kNoTransmissionMode =
    "<H1>Data transmission mode</H1>"
    "<p>The data transmission mode is set to None: this diary records no changes to send. To synchronise "
    "other computers with this diary, the online diary service included, the mode must be at least "
    "<b>Mode 1 - Track diary changes</b>.</p>"
    "<H2>Options</H2>"
    "<ul><li><a href=\"#Mode1\">Set Mode 1 now</a></li><li><a href=\"#Abort\">Cancel</a></li></ul>"
    "<p>After Cancel, set the mode yourself in the Remote Network Configuration of the Network menu.</p>";

} // namespace

bool EditConnection(TConnectionIOMA& account, bool askEnable, int accountNumber, TConnectionTest test) {
    // Only an administrator may edit the account. With no user data or without that right the
    // function returns false and shows no dialog.
    if (!DbUsers || !DbUsers->rIsAdmin()) return false;
    TFConnectionIOMA dlg(Application, account, askEnable, std::move(test));
    // Numbers from 1 up are added to the heading, so 2 gives " (account #2)"; 0 or less leaves it
    // as it is.
    if (accountNumber > 0) dlg.Head1->SetCaption(dlg.Head1->Caption() + Format(" (account #%d)", {accountNumber}));
    if (dlg.ShowModal() != mrOk) return false;
    // Reached only after OkClick has saved the account. The page is shown only in mode sm_None,
    // and "#Mode1" is the target of its first link; with another answer the mode stays, and the
    // result is true all the same.
    if (Switchboard.Mode == sm_None && ShowHtmlMessage(kNoTransmissionMode, 500, 380) == "#Mode1") {
        Switchboard.Mode = sm_SaveNetRecord;
        SaveSwitchboard();
    }
    return true;
}
