// The application options dialog, the week-day chooser, the missing-connection question, the locked
// audit file question and the password dialogs.

#include <algorithm>

#include "shell/dlg_options.h"

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/glob.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_input.h"
#include "shell/dlg_msgbox.h"

namespace {

// The bullet that password edits show.
constexpr char kBullet = char(0x95);

// The control is owned by the parent's form when there is one, so the form frees it even if it
// sits on a panel. Without a form the parent itself becomes the owner. A null or empty name leaves
// the box unnamed.
TfcCheck* MakeCheck(TWinControl* parent, const char* name, const AnsiString& caption, int left, int top,
                    int width) {
    TCustomForm* form = parent->GetParentForm();
    auto* c = new TfcCheck(form ? static_cast<TComponent*>(form) : parent);
    if (name && *name) c->SetName(name);
    c->SetParent(parent);
    c->SetCaption(caption);
    c->SetBounds(left, top, width, 20);
    return c;
}

// Goes through MakeCaptioned, which turns auto-size on, so a caller gives a position and no width.
// The empty name leaves the label unnamed, which lets one form hold several of them.
TfcLabel* MakeLabel(TWinControl* parent, const AnsiString& caption, int left, int top) {
    return MakeCaptioned<TfcLabel>(parent, "", caption, left, top);
}

// The edit starts masked. TFResetPassword::ShowClick later changes the mask of its new-password
// edit, while other edits made here keep the bullet.
TEditBox* MakePasswordEdit(TForm* form, const char* name, int left, int top) {
    auto* e = new TEditBox(form);
    e->SetName(name);
    e->SetParent(form);
    e->SetBounds(left, top, 180, 22);
    e->SetPasswordChar(kBullet);
    return e;
}

// Sets no position, so the caller places the button. The modal result alone closes the dialog on a
// click, without a handler.
TfcButton* MakeButton(TForm* form, const char* name, const AnsiString& caption, TModalResult result) {
    auto* b = new TfcButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetModalResult(result);
    return b;
}

// The plain box of the password dialogs: no icon, OK only.
void PasswordRequired(const AnsiString& text) {
    Application->MessageBox(text, Application->Title(), MB_OK);
}

} // namespace

// ============================================================================================ options

const TAploOption AploOptions[15] = {
    {"Audit Database", Audit},
    {"Prompt to make a backup on exit", PromptBkupOnExit},
    {"Log off before Screen Saver activated", SaveBeforeScreenSaver},
    {"Notify if battery power is low", NotifyBattery},
    {"Play Sound", PlaySound},
    {"Open each list in the same window", ListsSameWin},
    {"Allow new entries in Pickup lists", PickListAllowNewString},
    {"Reset Pickup lists on startup", PickListResetOnStartup},
    {"Verbose Status", VerboseStatus},
    {"Overwrite previous Export", OverwritePrevExport},
    {"Auto-refresh Cash Flow and Balance Sheet", AutoRefreshQueries},
    {"No start page", NoStartPage},
    {"On start sound off", NoStartSound},
    {"Use Windows Button", UseWinButton},
    {"Use Windows Message Boxes", UseWinMessageBox},
};

// The option bits are captured in fOpened before any control exists, because the two "Use Windows"
// boxes change APLO while the dialog is still open and CancelClick needs the earlier value. The
// other controls are just filled from the current settings here and are read back in OkClick.
TFAplo::TFAplo(TComponent* owner)
    : TFDlgBasePasListHelp(owner, "Q_0100-Application_Options.htm|Options", "Application Options"), fOpened(APLO) {
    SetName("FAplo");
    SetClientWidth(770);
    SetClientHeight(366);
    // Two columns of check boxes, eight in the first.
    for (int i = 0; i < 15; ++i) {
        const int column = i < 8 ? 0 : 1;
        const int row = i < 8 ? i : i - 8;
        // For example i = 9 gives column 1, row 1, so the box lands at left 320, top 72. The
        // component names count from 1: that box is cbOption10.
        Checks[i] = MakeCheck(this, Format("cbOption%d", {i + 1}).c_str(), AploOptions[i].Caption, 16 + column * 304,
                              48 + row * 24, 296);
        Checks[i]->SetSelected(GetAPLO(AploOptions[i].Bit));
    }
    // These two handlers are attached after the loop has set the ticks, so filling the boxes
    // cannot trigger them and pop up the sample message.
    Check(UseWinMessageBox)->OnClick = [this](TObject*) { WinMessageBoxClick(); };
    Check(UseWinButton)->OnClick = [this](TObject*) { WinButtonClick(); };

    // The first row under the taller column of eight boxes: 48 + 192 + 12 = 252. The rows below it
    // follow at steps of 30.
    const int y = 48 + 8 * 24 + 12;
    MakeLabel(this, "Scroll grid by", 16, y + 3);
    auto* input = new TRollEdit(this);
    input->SetName("eGridWheel");
    input->SetParent(this);
    input->SetBounds(170, y, 50, 22);
    input->SetKind(rkNumber);
    input->SetRange(1, 100);
    input->SetDisplayLabel("Scroll grid by");
    input->SetValue(Currency(int(GridWheel)));
    eGridWheel = input;
    MakeLabel(this, "lines", 228, y + 3);

    MakeLabel(this, "Check upgrades every", 16, y + 33);
    eUpgradeGap = new TComboBox(this);
    eUpgradeGap->SetName("eUpgradeGap");
    eUpgradeGap->SetParent(this);
    eUpgradeGap->SetStyle(csDropDownList);
    eUpgradeGap->SetBounds(170, y + 30, 120, 22);
    // The item index is itself the stored UpgradeGap value, so the order of these strings is part
    // of the saved format. Reordering them would change the meaning of settings already stored.
    for (const char* gap : {"Never", "Day", "Week", "Fortnight", "Month"}) eUpgradeGap->Items()->Add(gap);
    // Caps a stored value beyond the last known gap at ugMonth, so that a damaged or foreign
    // setting does not become an index past it.
    eUpgradeGap->SetItemIndex(std::min<int>(UpgradeGap, ugMonth));

    // The school's name heads the printed reports and the pages made from templates.
    MakeLabel(this, "School name", 320, y + 3);
    eSchoolName = new TEdit(this);
    eSchoolName->SetName("eSchoolName");
    eSchoolName->SetParent(this);
    eSchoolName->SetBounds(420, y, 196, 22);
    eSchoolName->SetMaxLength(99);
    eSchoolName->SetText(Installation.SchoolName);

    LabMaintenance = MakeLabel(this, "Diary maintenance every", 16, y + 63);
    LabMaintenance->SetVisible(false);

    if (TWinControl* links = HelpTopic->Parent()) {
        // Below the link column, whose help link may take two lines.
        int bottom = 0;
        // Finds the lowest edge among the controls already in the column, so the extra link
        // follows them whatever their number and heights. With a lowest edge at 170 the link goes
        // to top 182.
        for (int i = 0; i < links->ControlCount(); ++i)
            bottom = std::max(bottom, links->Controls(i)->Top() + links->Controls(i)->Height());
        LinkSaveDiary = MakeCaptioned<TfcLink>(links, "LinkSaveDiary", "Saving your diary", 8, bottom + 12);
        LinkSaveDiary->SetHelpKeyword("Q_1012-Save_Diary.htm");
        LinkSaveDiary->OnClick = [](TObject*) { GotoTopicHelp("Q_1012-Save_Diary.htm"); };
    }
    // Both buttons lose their automatic result, so that a click runs the handler first. OkClick
    // can then refuse to close, and CancelClick can put the bits back before the dialog ends.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    BtnCancel->SetModalResult(mrNone);
    BtnCancel->OnClick = [this](TObject*) { CancelClick(); };
    OnCloseQuery = [this](TObject*, bool& canClose) {
        // Closing by the title bar or Esc counts as Cancel.
        if (ModalResult() != mrOk) CancelClick();
        // Closing is not vetoed here. A bad grid value is stopped earlier, in OkClick, which
        // returns before it sets a modal result.
        canClose = true;
    };
    PlaceButtons();
}

// Answers null for a bit that is not in AploOptions. The constructor and the two click handlers
// use the result without a test, so UseWinMessageBox and UseWinButton must stay in that table.
TfcCheck* TFAplo::Check(DWord bit) const {
    for (int i = 0; i < 15; ++i)
        if (AploOptions[i].Bit == bit) return Checks[i];
    return nullptr;
}

// Changes the live bit and switches the message box routine before showing the sample, so the
// sample appears in the style just chosen. Nothing is saved yet; CancelClick undoes both steps.
void TFAplo::WinMessageBoxClick() {
    const bool system = Check(UseWinMessageBox)->Selected();
    SetAPLO(UseWinMessageBox, system);
    if (system)
        ClearMsgBoxPtr();
    else
        InitMsgBoxPtr();
    Inform("Sample Message Box");
}

// The bit must be set before the buttons are recreated, since the point of recreating them is to
// show the new choice on this dialog at once.
void TFAplo::WinButtonClick() {
    SetAPLO(UseWinButton, Check(UseWinButton)->Selected());
    BtnOK->Recreate();
    BtnCancel->Recreate();
}

void TFAplo::OkClick() {
    Currency wheel;
    // The one check that can refuse OK comes first. On failure the dialog stays open and none of
    // the settings below has been touched.
    if (!eGridWheel->GetValue(wheel)) return;
    // Writes the whole table, including the two bits their click handlers have already set;
    // setting those again changes nothing.
    for (int i = 0; i < 15; ++i) SetAPLO(AploOptions[i].Bit, Checks[i]->Selected());
    SaveAPLO();
    // The edit's range of 1 to 100 keeps the truncated value well within a Word.
    GridWheel = Word(wheel.Trunc());
    // An index of -1, meaning nothing selected, becomes 0, which is the "Never" entry.
    UpgradeGap = Byte(std::max(0, eUpgradeGap->ItemIndex()));
    // Without the settings file the new values still hold for this run, but they are not written.
    if (Lif) {
        Lif->wInt("user", "GridWheel", GridWheel);
        Lif->wInt("user", "UpgradeGap", UpgradeGap);
    }
    const AnsiString school = Trim(eSchoolName->Text());
    // The name is compared after trimming, so added blanks alone do not rewrite install.ini. When
    // it does change, the file and both copies in memory are updated together, so that code
    // reading either copy sees the same name.
    if (school != Installation.SchoolName) {
        TNetIniFile install(MeFname("install.ini"));
        install.wStr("install", "SchoolName", school);
        install.UpdateFile();
        Installation.SchoolName = school;
        Global.SchoolName = school;
    }
    SetModalResult(mrOk);
}

// May run twice for one cancel: from the button, and again from OnCloseQuery as the form closes.
// The second pass finds APLO equal to fOpened and a result already set, so it does nothing.
void TFAplo::CancelClick() {
    if (APLO != fOpened) {
        APLO = fOpened;
        // Restoring the bits does not by itself switch the message box routine, so it is set again
        // to match the restored bit.
        if (GetAPLO(UseWinMessageBox))
            ClearMsgBoxPtr();
        else
            InitMsgBoxPtr();
    }
    // Keeps a result that is already there, and supplies mrCancel when the form is closing without
    // one.
    if (ModalResult() == mrNone) SetModalResult(mrCancel);
}

bool EditAplo() {
    // With no user table loaded the answer is the same as for a user who is not an administrator.
    if (!DbUsers || !DbUsers->rIsAdmin()) return false;
    {
        // The dialog is gone before the other windows close, so that it is not among them.
        TFAplo dlg(Application);
        if (dlg.ShowModal() != mrOk) return false;
    }
    if (GetAPLO(ListsSameWin)) CloseWindows(Application->MainForm());
    return true;
}

// ========================================================================================== week days

TFWeekDays::TFWeekDays(TComponent* owner, Byte days) : TFBaseForm(owner) {
    SetName("FWeekDays");
    SetCaption("Week days");
    SetBorderStyle(bsDialog);
    SetClientWidth(150);
    SetClientHeight(7 * 22 + 50);
    static const char* const kNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        Days[i] = MakeCheck(this, kNames[i], kNames[i], 12, 8 + i * 22, 126);
        // Bit i belongs to row i, so days = 0x41 ticks Monday (bit 0) and Sunday (bit 6). The
        // order of kNames therefore fixes the meaning of the bits.
        Days[i]->SetSelected((days >> i) & 1);
    }
    BtnOK = MakeButton(this, "BtnOK", "&OK", mrOk);
    BtnOK->SetDefault(true);
    BtnCancel = MakeButton(this, "BtnCancel", "&Cancel", mrCancel);
    BtnCancel->SetCancel(true);
    const int top = ClientHeight() - 8 - BtnOK->Height();
    BtnOK->SetButtonSize(btn97x24);
    BtnCancel->SetButtonSize(btn97x24);
    // The dialog must hold both buttons and three gaps of 8. This has to follow SetButtonSize,
    // which settles the widths: two buttons 97 wide need 218, more than the initial 150.
    SetClientWidth(std::max(ClientWidth(), BtnOK->Width() + BtnCancel->Width() + 24));
    BtnOK->SetBounds(8, top, BtnOK->Width(), BtnOK->Height());
    BtnCancel->SetBounds(ClientWidth() - 8 - BtnCancel->Width(), top, BtnCancel->Width(), BtnCancel->Height());
}

// The reverse of the constructor's ticking: Monday and Wednesday ticked give 1 | 4 = 5. No ticks
// give 0, which is a valid answer and not an error.
Byte TFWeekDays::ChosenDays() const {
    Byte days = 0;
    for (int i = 0; i < 7; ++i)
        if (Days[i]->Selected()) days |= Byte(1u << i);
    return days;
}

// The caller's set is changed on OK alone; any other way of closing leaves it as it was. An empty
// choice confirmed with OK still answers true with days = 0.
bool GetWeekDays(TControl* control, Byte& days, TFormAlign placement) {
    TFWeekDays dlg(Application, days);
    if (THEME) {
        const bool popup = placement == faAsPopup;
        // The menu face and its brush may each be absent; the popup then falls back to the form
        // colour.
        dlg.SetColor(popup && THEME->MenuItem && THEME->MenuItem->Brush() ? THEME->MenuItem->Brush()->Color()
                                                                           : THEME->cFormBk);
    }
    AlignFormToControl(&dlg, placement, control);
    if (dlg.ShowModal() != mrOk) return false;
    days = dlg.ChosenDays();
    return true;
}

// ====================================================================================== no connection

TFNoConn::TFNoConn(TComponent* owner)
    : TFDlgBasePasListHelp(owner, "Q_8099-Internet_Connection.htm|Internet Connection", "Telephone Connection") {
    SetName("FNoConn");
    // The help link's caption is a long one: the links column is wider here.
    if (TWinControl* links = HelpTopic->Parent()) links->SetWidth(190);
    SetClientWidth(600);
    // Tall enough for the whole links column above the buttons.
    SetClientHeight(260);
    Head1->SetCaption("Connection to telephone line cannot be detected");
    auto* text = new TfcParagraph(this);
    text->SetName("Paragraph1");
    text->SetParent(this);
    text->SetBounds(16, 48, 380, 110);
    TStringList lines;
    lines.Add("Please make sure that you are connected to the Internet");
    lines.Add("If you have a permanent connection to the Internet such as Broadband then select 'Do not ask me "
              "again' and click OK");
    text->SetLines(lines);
    // The tick is stored nowhere by this form. AskNoConnection turns it into its answer.
    cbDoNotAsk = MakeCheck(this, "cbDoNotAsk", "Do not ask me again", 16, 160, 240);
    PlaceButtons();
}

void TFNoConn::BeforeShowing() {
    TFDlgBasePasListHelp::BeforeShowing();
    PlayResWav(wavWARNING);
}

// The tick counts together with OK alone: ticking the box and then cancelling still answers
// ancCancel. Remembering ancDoNotAsk is left to the caller.
TAskNoConn AskNoConnection() {
    TFNoConn dlg(Application);
    if (dlg.ShowModal() != mrOk) return ancCancel;
    return dlg.cbDoNotAsk->Selected() ? ancDoNotAsk : ancOk;
}

// ======================================================================================= locked file

TFLockedAudiFile::TFLockedAudiFile(TComponent* owner, const AnsiString& fileName, const AnsiString& error,
                                   const AnsiString& noteFileName)
    : TFBaseWinPas(owner, BsWin_MODAL) {
    SetName("FLockedAudiFile");
    SetCaption("Locked File");
    SetHelpKeyword("Q_1200-Locked_File.htm");
    SetClientWidth(560);
    SetClientHeight(380);
    Head1 = MakeHeadBar(this, "Cannot append record into an Audit file");
    FileFrame = new TPanel(this);
    FileFrame->SetName("FileFrame");
    FileFrame->SetParent(this);
    FileFrame->SetCaption("");
    FileFrame->SetBevelOuter(bvLowered);
    FileFrame->SetParentColor(true);
    FileFrame->SetBounds(16, 42, 528, 24);
    LabFile = MakeCaptioned<TfcLabel>(FileFrame, "LabFile", fileName, 6, 4);
    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetBounds(16, 74, 528, 110);
    Memo1->SetReadOnly(true);
    TStringList lines;
    lines.Add("Audit save procedure returned an error:");
    lines.Add(error);
    lines.Add("");
    lines.Add("The lock could be left there as a result of an error, for ");
    lines.Add("example: computer unexpectedly terminated due to power ");
    lines.Add("loss.");
    // Assign copies the strings, so the memo does not depend on the local list once the
    // constructor ends.
    Memo1->Lines()->Assign(lines);

    // Each button with its note beside it: the note's first part, and the rest below it.
    const AnsiString fileNote = Format("File Name:|%s", {noteFileName});
    const AnsiString notes[3] = {"Repeat the operation", fileNote,
                                 "Cancel the operation|the record will not be saved in audit file"};
    // These result numbers are what ShowLockedAudiFile passes on to its caller, so they must agree
    // with the test there.
    BtnTryAgain = MakeButton(this, "BtnTryAgain", "Try again", TModalResult(4));
    BtnTryAgain->SetDefault(true);
    BtnSave = MakeButton(this, "BtnSave", "Save", TModalResult(6));
    BtnIgnore = MakeButton(this, "BtnIgnore", "Ignore", TModalResult(2));
    TfcButton* buttons[3] = {BtnTryAgain, BtnSave, BtnIgnore};
    for (int i = 0; i < 3; ++i) {
        const int top = 196 + i * 44;
        buttons[i]->SetBounds(16, top, buttons[i]->Width(), buttons[i]->Height());
        const AnsiString& note = notes[i];
        // A note without a bar, such as "Repeat the operation", gives one label. One with a bar
        // gives two, at 2 and 18 pixels below the button's top, which fits the 44 pixel step
        // between buttons.
        const std::size_t bar = note.find('|');
        MakeLabel(this, bar == AnsiString::npos ? note : note.substr(0, bar), 130, top + 2);
        if (bar != AnsiString::npos) MakeLabel(this, note.substr(bar + 1), 130, top + 18);
    }
    // "Learn how to release|a record lock": the bar breaks the caption in two lines.
    LinkRelease = MakeCaptioned<TfcLink>(this, "LinkRelease", "", 16, 330);
    // MakeCaptioned has turned auto-size on. It goes off before the bounds are set, so the link
    // keeps the fixed 34 pixel height that its two lines need.
    LinkRelease->SetAutoSize(false);
    LinkRelease->aCaption()->SetMultiLine(true);
    LinkRelease->SetBounds(16, 330, 220, 34);
    LinkRelease->SetCaption("Learn how to release\ra record lock");
    LinkRelease->SetHelpKeyword("Q_1100-Locked_Record.htm");
    LinkRelease->OnClick = [](TObject*) { GotoTopicHelp("Q_1100-Locked_Record.htm"); };
    SetActiveControl(BtnTryAgain);
}

void TFLockedAudiFile::BeforeShowing() {
    TFBaseWinPas::BeforeShowing();
    PlayResWav(wavWARNING);
}

int ShowLockedAudiFile(const AnsiString& fileName, const AnsiString& error, const AnsiString& noteFileName) {
    TFLockedAudiFile dlg(Application, fileName, error, noteFileName);
    // Any result other than 4 or 6 is folded into 2, so the caller has three cases to handle
    // however the dialog was closed.
    const TModalResult result = dlg.ShowModal();
    // Esc and the title bar close with "Ignore".
    return result == 4 || result == 6 ? int(result) : 2;
}

// ========================================================================================== passwords

TFInputPassword::TFInputPassword(TComponent* owner) : TFDlgBasePas1(owner, "", "Password") {
    SetName("FInputPassword");
    SetClientWidth(320);
    SetClientHeight(130);
    MakeLabel(this, "Password:", 16, 53);
    ePassword = MakePasswordEdit(this, "ePassword", 100, 50);
    // With no automatic result, OK closes the dialog only through OkClick, which can hold it open
    // for an empty password.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    PlaceButtons();
    SetActiveControl(ePassword);
}

// The text is tested untrimmed, so a password made of blanks counts as given.
void TFInputPassword::OkClick() {
    if (ePassword->Text().empty()) {
        PasswordRequired("Password required");
        ePassword->SetFocus();
        return;
    }
    SetModalResult(mrOk);
}

// The caller's string is written just before answering true; on cancel it keeps its earlier value.
bool InputPassword(AnsiString& password) {
    TFInputPassword dlg(Application);
    if (dlg.ShowModal() != mrOk || dlg.ePassword->Text().empty()) return false;
    password = dlg.ePassword->Text();
    return true;
}

TFResetPassword::TFResetPassword(TComponent* owner, const AnsiString& schoolAccount, const AnsiString& ovuAccount)
    : TFDlgBasePas1(owner, "", "Reset Password") {
    SetName("FResetPassword");
    SetClientWidth(420);
    SetClientHeight(236);
    LabSchool = MakeLabel(this, "Password for   " + schoolAccount, 16, 46);
    eSchool = MakePasswordEdit(this, "eSchool", 16, 64);
    LabNew = MakeLabel(this, "New password for   " + ovuAccount, 16, 96);
    eNew = MakePasswordEdit(this, "eNew", 16, 114);
    MakeLabel(this, "(at least 6 characters)", 204, 117);
    BtnGenerate = new TActiveLabel(this);
    BtnGenerate->SetName("BtnGenerate");
    BtnGenerate->SetParent(this);
    BtnGenerate->SetCaption("Generate Password");
    BtnGenerate->SetBounds(16, 146, 150, 26);
    BtnGenerate->OnClick = [this](TObject*) { GenerateClick(); };
    cbShow = MakeCheck(this, "cbShow", "Show Password", 204, 150, 160);
    // The stored choice is set before OnClick is attached, so the call to ShowClick below is what
    // applies it to the edit. Without that call a ticked box could stand beside a masked password.
    cbShow->SetSelected(Lif && Lif->rBool("resetpsw", "show", false));
    cbShow->OnClick = [this](TObject*) { ShowClick(); };
    ShowClick();
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    PlaceButtons();
    SetActiveControl(eSchool);
}

// A password character of 0 turns masking off. This affects the new password alone; the school
// account's password stays masked whatever the box says.
void TFResetPassword::ShowClick() {
    eNew->SetPasswordChar(cbShow->Selected() ? char(0) : kBullet);
}

// Unmasks the field first, because a generated password is of no use to a user who cannot read it.
// ShowClick is called directly, so this does not depend on SetSelected raising OnClick.
void TFResetPassword::GenerateClick() {
    cbShow->SetSelected(true);
    ShowClick();
    eNew->SetText(RandomMixChar(8));
}

// Empty fields are reported before the length is looked at, and the focus goes to the first field
// at fault. The length rule covers the new password alone: "abcde" is refused and "abcdef" passes.
void TFResetPassword::OkClick() {
    if (eSchool->Text().empty() || eNew->Text().empty()) {
        PasswordRequired("Password required");
        (eSchool->Text().empty() ? eSchool : eNew)->SetFocus();
        return;
    }
    if (eNew->Text().size() < 6) {
        PasswordRequired("New password must be at least 6 characters");
        eNew->SetFocus();
        return;
    }
    SetModalResult(mrOk);
}

// On cancel neither password is written, and a changed "Show Password" tick is not remembered
// either.
bool ResetPassword(AnsiString& schoolPassword, AnsiString& newPassword, const AnsiString& schoolAccount,
                   const AnsiString& ovuAccount) {
    TFResetPassword dlg(Application, schoolAccount, ovuAccount);
    if (dlg.ShowModal() != mrOk) return false;
    schoolPassword = dlg.eSchool->Text();
    newPassword = dlg.eNew->Text();
    if (Lif) Lif->wBool("resetpsw", "show", dlg.cbShow->Selected());
    return true;
}
