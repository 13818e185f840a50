// The log-on and user administration dialogs.

#include "shell/cc_logon.h"

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit_value.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_input.h"

namespace {

// Builds and runs the modal dialogs that log a user on, ask for an administrator, edit the list of
// database users and change a password. TFUsersForm lays out the common frame; the derived
// constructors fill it and attach handlers to its buttons, and a handler closes its dialog by
// setting a modal result. The functions at the end create a dialog on the stack, set its public
// fields before ShowModal and read the outcome afterwards. A log-on is decided by
// DbUsers->SetUser, while the user list is edited on a private copy that reaches DbUsers and the
// file only through OkClick.
constexpr int kEditLeft = 188;
constexpr int kLinksWidth = 160;
constexpr const char* kMultiUserHelp = "Q_6110-Multi_User_Access.htm";

TfcLink* MakeLink(TForm* form, const char* name, const AnsiString& caption, int left, int top) {
    return MakeCaptioned<TfcLink>(form, name, caption, left, top);
}

TfcLabel* MakeLabel(TForm* form, const char* name, const AnsiString& caption, int left, int top) {
    return MakeCaptioned<TfcLabel>(form, name, caption, left, top);
}

} // namespace

// --------------------------------------------------------------------------------------- TFUsersForm

TFUsersForm::TFUsersForm(TComponent* owner, const AnsiString& caption, const AnsiString& heading,
                         const AnsiString& help)
    : TFBaseForm(owner) {
    SetCaption(caption);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    // Without a theme object the form keeps its default colour.
    if (THEME) SetColor(THEME->cFormBk);
    SetClientWidth(520);
    SetClientHeight(260);
    SetHelpKeyword(help);
    Head1 = MakeHeadBar(this, heading, 62);
    // The controls are created with the form as their owner, which frees them; the members are
    // plain pointers that live as long as the form.
    Image1 = new TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetBounds(8, 8, 48, 48);
    Image1->SetTransparent(true);
    Image1->Picture()->Bitmap()->LoadFromResourceName("IMG_ACCESS");
    Image1->Picture()->Bitmap()->SetTransparent(true);
    Image1->SetHelpKeyword(help);

    HelpTopic = MakeLinkColumn(MakeLinksPanel(this, kLinksWidth), 8, 12, "Help");
    HelpTopic->SetHelpKeyword(help);

    BtnOK = new TfcButton(this);
    BtnOK->SetName("BtnOK");
    BtnOK->SetParent(this);
    BtnOK->SetCaption("OK");
    BtnOK->SetDefault(true);
    BtnExit = new TfcButton(this);
    BtnExit->SetName("BtnExit");
    BtnExit->SetParent(this);
    BtnExit->SetCaption("Cancel");
    BtnExit->SetCancel(true);
    // This places the buttons for the 520 by 260 frame. A derived form that changes the client
    // size must call PlaceButtons again, as TFEditDbUsers does.
    PlaceButtons();
}

// Puts an edit box in the common column and its label to the left, 3 pixels lower so that the two
// texts line up. The label is tied to the box as its focus control. Text is limited to 20
// characters unless the caller lifts the limit afterwards.
TEditBox* TFUsersForm::MakeEdit(const char* name, const char* label, int top, bool secret) {
    auto* e = new TEditBox(this);
    e->SetName(name);
    e->SetParent(this);
    e->SetBounds(kEditLeft, top, 168, 22);
    e->SetMaxLength(20);
    if (secret) e->SetPasswordChar('*');
    auto* l = MakeLabel(this, "", label, 64, top + 3);
    l->SetFocusControl(e);
    return e;
}

// Works from the right edge leftwards, leaving the links column free: with a client width of 520
// the second button ends at 520 - 160 - 8 = 352, and OK ends 8 pixels before that button starts.
// The height comes from BtnExit, so both buttons must exist before the call.
void TFUsersForm::PlaceButtons() {
    const int right = ClientWidth() - kLinksWidth - 8;
    const int top = ClientHeight() - 8 - BtnExit->Height();
    BtnExit->SetBounds(right - BtnExit->Width(), top, BtnExit->Width(), BtnExit->Height());
    BtnOK->SetBounds(BtnExit->Left() - 8 - BtnOK->Width(), top, BtnOK->Width(), BtnOK->Height());
}

// -------------------------------------------------------------------------------------------- TFSlovo

TFSlovo::TFSlovo(TComponent* owner) : TFSlovo(owner, "Tarvelix Login - Multi user access mode") {}

// Shared by the plain and the server log-on, which differ in the heading and in what the server
// form changes afterwards.
TFSlovo::TFSlovo(TComponent* owner, const AnsiString& heading)
    : TFUsersForm(owner, "Password", heading, "Q_6100-Passwords.htm") {
    HelpTopic->SetCaption("Help on password");
    eUserName = MakeEdit("eUserName", "User Name:", 80, false);
    ePassword = MakeEdit("ePassword", "Password:", 112, true);
    // Free access is read once, when the dialog is built; it only decides whether the hint and the
    // link are visible. OkClick asks DbUsers again.
    const bool free = DbUsers && DbUsers->FreeAccess;
    LabFree = MakeLabel(this, "LabFree", "Free Access is selected, just click OK", 64, 150);
    LinkHowTo = MakeLink(this, "LinkHowTo", "How to restrict the access to your diary", 64, 172);
    LinkHowTo->SetHelpKeyword(kMultiUserHelp);
    LinkHowTo->OnClick = [this](TObject*) { OpenWebLink(wlHelpTopic, LinkHowTo); };
    LabFree->SetVisible(free);
    LinkHowTo->SetVisible(free);
    BtnExit->SetCaption("Exit");
    BtnOK->OnClick = [this](TObject* s) { OkClick(s); };
    // ExitClick is virtual, so this one handler also serves TFSlovoServer and runs its override
    // there.
    BtnExit->OnClick = [this](TObject* s) { ExitClick(s); };
    SetActiveControl(eUserName);
}

namespace {

// After a refusal the focus goes back to the box the user has to mend, not the button just pressed.
void FocusBox(TCustomForm* form, TWinControl* box) {
    if (box->CanFocus()) box->SetFocus();
    form->SetActiveControl(box);
}

} // namespace

// Under free access or with a server diary the boxes are not looked at and nobody becomes current;
// the rights questions in TDbUsers pass on those two conditions by themselves. Otherwise SetUser
// decides, and a refusal leaves the dialog open for another try.
void TFSlovo::OkClick(TObject*) {
    if ((DbUsers && DbUsers->FreeAccess) || RemoteSesn) {
        SetModalResult(mrOk);
        return;
    }
    // With AdminOnly set, SetUser only tests the name and password and leaves the current user
    // alone.
    if (DbUsers && DbUsers->SetUser(eUserName->Text(), ePassword->Text(), AdminOnly)) {
        SetModalResult(mrOk);
        return;
    }
    AccessDenied("Access Denied");
    FocusBox(this, eUserName);
}

// Leaving the start-up log-on means leaving the program, so it is confirmed first. With AdminOnly
// the button merely cancels one operation and needs no question.
void TFSlovo::ExitClick(TObject*) {
    if (AdminOnly || AskYN(Format("Exit %s?", {Global.ProductCaption}))) SetModalResult(mrCancel);
}

// Reuses the log-on form and puts the host box at 48, above the user name at 80. The base
// constructor has already run, so the settings made here replace its own.
TFSlovoServer::TFSlovoServer(TComponent* owner) : TFSlovo(owner, "Server Login") {
    eHost = MakeEdit("eHost", "Server Name:", 48, false);
    // Zero lifts the limit of 20 characters set by MakeEdit, since a host name can be longer.
    eHost->SetMaxLength(0);
    // The host box is created last but stands first on the form, so its tab position is moved to
    // the front.
    eHost->SetTabOrder(0);
    LabFree->SetVisible(false);
    LinkHowTo->SetVisible(false);
    BtnExit->SetCaption("Cancel");
    // OkClick is not virtual, so the handler itself has to be replaced; otherwise OK would test
    // the entries against the local users.
    BtnOK->OnClick = [this](TObject* s) { ServerOkClick(s); };
    SetActiveControl(eHost);
}

// Checks only that a host and a user name are present; an empty password is let through. Nothing
// is connected here: the caller gets the texts and does the log-on. Trim serves the test alone, so
// the texts are handed back as typed.
void TFSlovoServer::ServerOkClick(TObject*) {
    if (Trim(eHost->Text()).empty()) {
        Exclaim("Server name required");
        FocusRefusedBox(eHost);
        return;
    }
    if (Trim(eUserName->Text()).empty()) {
        Exclaim("User name required");
        FocusRefusedBox(eUserName);
        return;
    }
    SetModalResult(mrOk);
}

// Giving up on a server does not end the program, so the question of the base class is left out.
void TFSlovoServer::ExitClick(TObject*) {
    SetModalResult(mrCancel);
}

// -------------------------------------------------------------------------------------- TFEditDbUsers

TFEditDbUsers::TFEditDbUsers(TComponent* owner)
    : TFUsersForm(owner, "Database Users", "Diary Users", kMultiUserHelp), fUsers(std::make_unique<TDbUsers>()) {
    // The base constructor placed the buttons for the smaller frame, hence the second PlaceButtons
    // call after the new size.
    SetClientWidth(680);
    SetClientHeight(410);
    PlaceButtons();
    HelpTopic->SetCaption("Help on database users");
    // The private copy is read from the file, not taken from DbUsers. If reading fails, the load
    // shows its message and the copy holds the owner alone.
    fUsers->LoadFromFile();

    MakeLabel(this, "LabUsers", "Users", 64, 44);
    LB = new TfcListBox(this);
    LB->SetName("LB");
    LB->SetParent(this);
    LB->SetBounds(64, 62, 170, 190);
    LB->OnChange = [this](TObject*) { ShowLevel(); };

    AccessLevel = new TGroupBox(this);
    AccessLevel->SetName("AccessLevel");
    AccessLevel->SetParent(this);
    AccessLevel->SetCaption("Access Level");
    AccessLevel->SetBounds(248, 56, 150, 118);
    // Makes one radio button whose index and position both follow from the level: ulDenied (0)
    // sits at 20 and ulAdmin (3) at 20 + 24 * 3 = 92. The enum values must therefore stay
    // consecutive from 0.
    const auto radio = [this](const char* name, const char* caption, TDbUsersLevel level) {
        auto* r = new TfcRadio(this);
        r->SetName(name);
        r->SetParent(AccessLevel);
        r->SetAutoSize(true);
        r->SetCaption(caption);
        r->SetRadioGroup(1);
        r->WRadioIndex(level);
        r->SetBounds(12, 20 + 24 * level, 120, 18);
        r->OnClick = [this, level](TObject*) {
            // ShowLevel also changes the radio buttons; without this test, merely selecting a user
            // could be taken for a click and rewrite the user's line.
            if (!fShowing) LevelClick(level);
        };
        return r;
    };
    rDenied = radio("rDenied", "Denied", ulDenied);
    rView = radio("rView", "View only", ulView);
    rOperator = radio("rOperator", "Operator", ulOperator);
    rAdmin = radio("rAdmin", "Administrator", ulAdmin);

    cFreeAccess = new TfcCheck(this);
    cFreeAccess->SetName("cFreeAccess");
    cFreeAccess->SetParent(this);
    cFreeAccess->SetAutoSize(true);
    cFreeAccess->SetCaption("Free Access");
    cFreeAccess->SetBounds(248, 186, 120, 18);
    // Remembered so that OkClick can tell whether free access was switched off in this dialog.
    fFreeAtOpen = DbUsers && DbUsers->FreeAccess;
    cFreeAccess->SetSelected(fFreeAtOpen);

    LinkNew = MakeLink(this, "LinkNew", "New user", 412, 62);
    LinkDelete = MakeLink(this, "LinkDelete", "Delete user", 412, 84);
    LinkRename = MakeLink(this, "LinkRename", "Rename user", 412, 106);
    LinkReset = MakeLink(this, "LinkReset", "Reset password", 412, 128);
    LinkSort = MakeLink(this, "LinkSort", "Sort", 412, 150);
    LinkNew->OnClick = [this](TObject* s) { NewClick(s); };
    LinkDelete->OnClick = [this](TObject* s) { DeleteClick(s); };
    LinkRename->OnClick = [this](TObject* s) { RenameClick(s); };
    LinkReset->OnClick = [this](TObject* s) { ResetClick(s); };
    LinkSort->OnClick = [this](TObject* s) { SortClick(s); };

    auto* notes = new TfcParagraph(this);
    notes->SetName("Notes");
    notes->SetParent(this);
    notes->SetBounds(56, 262, 470, 100);
    notes->aFrame()->SetSides(0);
    notes->aFrame()->SetNoBkground(true);
    notes->aMargin()->SetMarginTop(0);
    notes->SetSpacing(4);
    TStringList lines;
    lines.Add("/Users managed on this page valid only if Diary is opened locally or in File Sharing Mode.");
    lines.Add("/If you try opening a diary which is stored on a server all users on this page are ignored.");
    lines.Add("The server maintains its own list of users which is managed by 'Server Administration Utility'");
    notes->SetLines(lines);

    LabNotSaved = new TfcLabel(this);
    LabNotSaved->SetName("LabNotSaved");
    LabNotSaved->SetParent(this);
    LabNotSaved->aCaption()->SetMultiLine(true);
    LabNotSaved->SetCaption(UsersFileNotWritten);
    LabNotSaved->SetBounds(64, 210, 460, 46);
    LabNotSaved->SetVisible(false);
    // A users file that could not be read is never rewritten from a list that lacks its users.
    if (fUsers->LoadFailed() || (DbUsers && DbUsers->LoadFailed())) {
        BtnOK->SetEnabled(false);
        LabNotSaved->SetVisible(true);
        notes->SetVisible(false);
    }
    // The button must not close the form by itself: OkClick sets the result after it has saved.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject* s) { OkClick(s); };
    BtnExit->SetModalResult(mrCancel);
    FillList(0);
    SetActiveControl(LB);
}

TFEditDbUsers::~TFEditDbUsers() = default;

// Rebuilds the list box from the private copy after each change to its names or order. Row numbers
// and indexes in fUsers have to agree, because the handlers use the selected row directly as an
// index.
void TFEditDbUsers::FillList(int select) {
    LB->Items()->BeginUpdate();
    LB->Items()->Clear();
    for (int i = 0; i < fUsers->Count(); ++i)
        LB->Items()->Add(fUsers->GetUserName(i));
    LB->Items()->EndUpdate();
    // The empty list is handled first because std::clamp needs an upper bound that is not below
    // the lower one; with no users it would be -1 against 0.
    LB->SetItemIndex(fUsers->Count() == 0 ? -1 : std::clamp(select, 0, fUsers->Count() - 1));
    ShowLevel();
}

int TFEditDbUsers::Selected() {
    if (LB->Items()->Count() == 0) return -1;
    if (LB->ItemIndex() < 0) LB->SetItemIndex(0);
    return LB->ItemIndex();
}

// Brings the radio buttons into line with the selected user. fShowing is raised around the change
// so that the click handlers do nothing meanwhile.
void TFEditDbUsers::ShowLevel() {
    fShowing = true;
    const int i = LB->Items()->Count() == 0 ? -1 : Selected();
    // The level serves directly as the radio index; -1 stands for no user to show.
    rDenied->SetRadioIndex(i < 0 ? -1 : fUsers->GetLevel(i));
    fShowing = false;
}

// The names are compared exactly, which works because SetUser stores the spelling of the list and
// not the one typed. Callers must stop on true; the message has then been shown.
bool TFEditDbUsers::IsLoggedOn(int index) {
    if (!DbUsers || fUsers->GetUserName(index) != DbUsers->CurrentUserName) return false;
    Exclaim("Cannot alter user settings. The user is currently logged on. However, the password can be reset.");
    return true;
}

void TFEditDbUsers::LevelClick(TDbUsersLevel level) {
    const int i = Selected();
    if (i < 0) return;
    if (IsLoggedOn(i)) {
        // The click has already moved the radio button, so it is set back to the level still
        // stored.
        ShowLevel();
        return;
    }
    // A user is a single text line, so changing one part means writing the whole line again with
    // the other parts read back from it.
    fUsers->SetStrings(i, TDbUsers::FormatUser(fUsers->GetUserName(i), fUsers->GetPassword(i), level));
}

void TFEditDbUsers::NewClick(TObject*) {
    AnsiString name;
    if (!InputString(name, "New user", AnsiString(), 20)) return;
    name = Trim(name);
    if (name.empty()) return;
    if (fUsers->GetUserIndex(name) >= 0) {
        Inform(Format("User '%s' already exists", {name}));
        return;
    }
    // A new user starts with the default password and may only view. The line is appended, so the
    // last row is the one to select.
    fUsers->Add(TDbUsers::FormatUser(name, DefaultUserPassword, ulView));
    FillList(fUsers->Count() - 1);
}

// Password and level stay with the renamed user. The user logged on cannot be renamed, since
// CurrentUserName would then no longer be found in the list.
void TFEditDbUsers::RenameClick(TObject*) {
    const int i = Selected();
    if (i < 0 || IsLoggedOn(i)) return;
    AnsiString name = fUsers->GetUserName(i);
    if (!InputString(name, "Rename user", AnsiString(), 20)) return;
    name = Trim(name);
    if (name.empty()) return;
    if (fUsers->GetUserIndex(name) >= 0) {
        Inform(Format("User '%s' already exists", {name}));
        return;
    }
    fUsers->SetStrings(i, TDbUsers::FormatUser(name, fUsers->GetPassword(i), fUsers->GetLevel(i)));
    FillList(i);
}

void TFEditDbUsers::DeleteClick(TObject*) {
    const int i = Selected();
    if (i < 0 || IsLoggedOn(i)) return;
    if (!AskYN("Are you sure you want to delete selected database user?")) return;
    fUsers->Delete(i);
    // The row that moves up into the gap is selected, or the new last one: deleting row 2 of three
    // gives min(2, 1) = 1. An empty list gives -1, which FillList handles.
    FillList(std::min(i, fUsers->Count() - 1));
}

// Unlike the other changes this one is allowed for the user logged on, as the message in
// IsLoggedOn says. The list box shows only names, so it need not be refilled.
void TFEditDbUsers::ResetClick(TObject*) {
    const int i = Selected();
    if (i < 0) return;
    if (!AskYN("Are you sure you want to reset password for the selected user?\rIf yes then the password will be "
               "set to \"quibtern\"\r\rPlease notify the user to change the password"))
        return;
    fUsers->SetStrings(i, TDbUsers::FormatUser(fUsers->GetUserName(i), DefaultUserPassword, fUsers->GetLevel(i)));
}

// Sorting moves the lines of the private copy, so the old row number no longer points to the same
// user and the selection returns to the top. The new order is stored on OK.
void TFEditDbUsers::SortClick(TObject*) {
    fUsers->Sort();
    FillList(0);
}

void TFEditDbUsers::OkClick(TObject*) {
    // A disabled OK means that a load failed; nothing may be copied into DbUsers then.
    if (!DbUsers || !BtnOK->Enabled()) return;
    // Free access is not part of the copied lines but is written by SaveUsers, so it has to be set
    // before the save.
    DbUsers->FreeAccess = cFreeAccess->Selected();
    DbUsers->Assign(*fUsers);
    DbUsers->SaveUsers();
    DbUsers->InsureOwner();
    if (fFreeAtOpen && !DbUsers->FreeAccess) {
        // The person who turned the accounts on goes on working as the owner.
        const int owner = DbUsers->GetUserIndex(OwnerName());
        // InsureOwner has just made sure that the owner is in the list as an administrator, so
        // this log-on with the stored password sets the current name and level. Without it the
        // level could still be ulDenied from StoyKtoIdet, which did no harm only while free access
        // was on.
        DbUsers->SetUser(OwnerName(), DbUsers->GetPassword(owner), false);
    }
    SetModalResult(mrOk);
}

// -------------------------------------------------------------------------------------- TFChangeSlovo

TFChangeSlovo::TFChangeSlovo(TComponent* owner)
    : TFUsersForm(owner, "Change password", "Change password", "Q_6100-Passwords.htm") {
    HelpTopic->SetCaption("Help on password");
    eOldSlovo = MakeEdit("eOldSlovo", "Old password:", 60, true);
    eNewSlovo = MakeEdit("eNewSlovo", "New Password:", 92, true);
    eConfirmSlovo = MakeEdit("eConfirmSlovo", "Confirm Password:", 124, true);
    BtnOK->OnClick = [this](TObject* s) { OkClick(s); };
    BtnExit->SetModalResult(mrCancel);
    SetActiveControl(eOldSlovo);
}

// The checks run in order and the first failure decides the message and the box that gets the
// focus. The dialog closes only when all of them pass.
void TFChangeSlovo::OkClick(TObject*) {
    // The trimmed text is put back into the boxes because ChangeSlovo reads eNewSlovo after the
    // dialog has closed; it then gets exactly the password that was compared here.
    for (TEditBox* e : {eOldSlovo, eNewSlovo, eConfirmSlovo})
        e->SetText(Trim(e->Text()));
    if (eOldSlovo->Text() != Expected) {
        AccessDenied("Access Denied");
        FocusBox(this, eOldSlovo);
    } else if (eNewSlovo->Text().empty()) {
        AccessDenied("Please specify password");
        FocusBox(this, eNewSlovo);
    } else if (eNewSlovo->Text() != eConfirmSlovo->Text()) {
        AccessDenied("Passwords do not match");
        FocusBox(this, eConfirmSlovo);
    } else {
        if (StoreInUsers && !RemoteSesn && DbUsers) {
            const int i = DbUsers->GetUserIndex(DbUsers->CurrentUserName);
            if (i >= 0) {
                // Name and level are read back from the line, so only the password changes.
                DbUsers->SetStrings(i, TDbUsers::FormatUser(DbUsers->GetUserName(i), eNewSlovo->Text(),
                                                            DbUsers->GetLevel(i)));
                DbUsers->SaveUsers();
            }
        }
        SetModalResult(mrOk);
    }
}

// ------------------------------------------------------------------------------------------ functions

bool StoyKtoIdet() {
    // A cancelled log-on thus leaves no rights from an earlier user. After a successful one
    // SetUser has set the level again; under free access it stays ulDenied, but the rights
    // questions pass anyway.
    if (DbUsers) DbUsers->CurrentLevel = ulDenied;
    TFSlovo dlg(Application);
    return dlg.ShowModal() == mrOk;
}

bool AdminAccess() {
    if ((DbUsers && DbUsers->FreeAccess) || RemoteSesn) return true;
    TFSlovo dlg(Application);
    // The dialog is built as an ordinary log-on and altered before it is shown. AdminOnly changes
    // both the test behind OK and the behaviour of the second button.
    dlg.AdminOnly = true;
    dlg.Head1->SetCaption("Administrator access only");
    dlg.BtnExit->SetCaption("Cancel");
    return dlg.ShowModal() == mrOk;
}

bool StoyKtoIdet(AnsiString& host, AnsiString& user, AnsiString& password) {
    TFSlovoServer dlg(Application);
    dlg.eHost->SetText(host);
    dlg.eUserName->SetText(user);
    dlg.ePassword->SetText(password);
    const bool ok = dlg.ShowModal() == mrOk;
    host = dlg.eHost->Text();
    user = dlg.eUserName->Text();
    password = dlg.ePassword->Text();
    return ok;
}

bool EditDbUsers() {
    TFEditDbUsers dlg(Application);
    return dlg.ShowModal() == mrOk;
}

// Goes through the reasons for refusal before any dialog appears: no users object, free access, a
// current user who is not in the list, a denied level, and a users file that could not be read.
bool ChangeSlovo() {
    if (!DbUsers) return false;
    if (DbUsers->FreeAccess) {
        Inform("All users have free access. To restrict the access, please click File menu and select Users");
        return false;
    }
    const int i = DbUsers->GetUserIndex(DbUsers->CurrentUserName);
    if (i < 0) return false;
    if (DbUsers->GetLevel(i) == ulDenied) {
        AccessDenied("Access Denied");
        return false;
    }
    // SaveToFile refuses to write after a failed load, so a new password would be lost at the end
    // of the session.
    if (DbUsers->LoadFailed() && !RemoteSesn) {
        ErrorMsg(UsersFileNotWritten);
        return false;
    }
    TFChangeSlovo dlg(Application);
    dlg.Expected = RemoteSesn ? AnsiString() : DbUsers->GetPassword(i);
    return dlg.ShowModal() == mrOk;
}

bool ChangeSlovo(AnsiString& password) {
    TFChangeSlovo dlg(Application);
    dlg.Expected = password;
    // The password belongs to the caller, so the users list and its file stay untouched; on Cancel
    // the caller's text is unchanged too.
    dlg.StoreInUsers = false;
    if (dlg.ShowModal() != mrOk) return false;
    password = dlg.eNewSlovo->Text();
    return true;
}
