/*
 * Runs a six-page wizard that either prepares folders from which other computers can be set up
 * with a copy of the diary, or sets up this computer from such a folder. On the first way
 * FetchMirrorAccounts fills MirrorSlots, the pages edit them and settle OwnSlot, and
 * CreateMirrorConfiguration tests the accounts, sends the list to the server and writes the
 * folders. The second way is carried out by ApplyMirrorConfiguration while the first page is being
 * left. BEFORE_Page_Change decides whether a page may be left and AFTER_Page_Change starts the
 * work of the page reached. Server calls report through PageBad, PageDebug and the client's
 * FCancel, which are reset before a call and read after it.
 */
#include "net/connectmoel.h"

#include <stdexcept>

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "foundation/cc.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "net/dm_wan.h"
#include "net/mirrorconfig.h"
#include "net/net_pochta.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "shell/cc_users.h"
#include "shell/codeprint.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_parts.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/dm_seam.h"

namespace {

// The link targets are also the answers of the message: FetchMirrorAccounts compares the result
// with "#Set", so the two must be changed together. Another answer simply leaves the user on the
// first page.
const char* const kAccountRequired =
    "<H1>Diary switchboard account required</H1>Data transmission options can be selected only if diary "
    "switchboard account is enabled<p><ul><li><a href=\"#Set\">Set diary switchboard account</a></li><li><a "
    "href=\"#Abort\">Cancel</a></li></ul>";
const char* const kUnableToComplete = "Unable to complete operation, please try again";
const char* const kContacting = "Contacting Switchboard Server";
// TColor keeps its bytes in the order blue, green, red; with just the middle byte set this is a
// dark green.
const TColor kTickGreen = TColor(0x008000);

// The installation's Switchboard account: the synchronisation module's client's settings.
TConnectionIOMA* InstallationAccount() {
    // Points at the live settings inside WAN, so a change through it changes the installation's
    // account at once and Save makes it last. The caller must not free it and must expect null.
    return WAN && WAN->POCHTA ? &WAN->POCHTA->Connection() : nullptr;
}

// Handed to EditConnection as its test; without WAN a test fails.
bool TestAccount(TConnectionIOMA& account) {
    return WAN && WAN->OnTestAccount(account);
}

// The owner frees the control and the parent shows it. For controls on Leafs1 the tag is the
// number of their page, counted from 0.
template <class T> T* Place(TComponent* owner, TWinControl* parent, const char* name, int tag, int left, int top,
                            int width, int height) {
    auto* c = new T(owner);
    if (name && *name) c->SetName(name);
    c->SetParent(parent);
    c->SetTag(tag);
    c->SetBounds(left, top, width, height);
    return c;
}

// MakeCaptioned knows nothing of pages, so the page number is set as the tag afterwards, as Place
// does for other controls.
TfcLabel* AddText(TComponent* owner, TWinControl* parent, int page, int left, int top, const AnsiString& caption,
               bool bold = false) {
    auto* label = MakeCaptioned<TfcLabel>(parent, "", caption, left, top);
    label->SetTag(page);
    if (bold) label->Font()->SetStyle(fsBold);
    (void)owner;
    return label;
}

// One list entry becomes one line of the control. An empty list gives an empty paragraph to be
// filled later, as with eCompleteText.
TfcParagraph* Paragraph(TComponent* owner, TWinControl* parent, const char* name, int page, int left, int top,
                        int width, int height, std::initializer_list<const char*> lines) {
    auto* p = Place<TfcParagraph>(owner, parent, name, page, left, top, width, height);
    for (const char* line : lines) p->Lines()->Add(line);
    p->SetSpacing(6);
    p->SetJustify(false);
    return p;
}

TfcLink* Link(TComponent* owner, TWinControl* parent, const char* name, int page, int left, int top,
              const AnsiString& caption) {
    auto* link = MakeCaptioned<TfcLink>(parent, name, caption, left, top);
    link->SetTag(page);
    (void)owner;
    return link;
}

// Copies a folder's files; false when the destination could not be made, the user cancelled or any file
// could not be copied (a diary copy with files missing would be handed on as whole).
bool CopyWhole(const AnsiString& source, const AnsiString& dest, const TExclude* exclude) {
    return CopyFolder(source, dest, exclude, 0, true, false) >= 0 && CopyFolderFailures == 0;
}

// The account's settings into dest, which keeps its own section of the account file.
void TakeAccount(TConnectionIOMA& dest, const TConnectionIOMA& source) {
    // Assign copies the section too, and the section decides where Save writes. Without putting it
    // back, an installation account filled from a mirror slot would be saved under the slot's
    // section instead of its own.
    const AnsiString section = dest.Section;
    dest.Assign(&source);
    dest.Section = section;
}

// Diagonal lines over the rectangle, the controls beneath showing between them.
void PaintHatch(TCanvas* canvas, int width, int height, TColor color) {
    // Each line rises from the bottom edge to the top, moving right by the height. Starting at
    // minus the height fills the upper left corner as well: for a box of 184 by 64 the first line
    // starts at x = -64 and just reaches the corner at 0, and 42 lines follow at steps of 6.
    canvas->Pen()->SetColor(color);
    canvas->Pen()->SetWidth(1);
    for (int x = -height; x < width; x += 6) {
        canvas->MoveTo(x, height);
        canvas->LineTo(x + height, 0);
    }
}

} // namespace

// The order of the steps counts: the client comes first, then the steps and pages, then the page
// handlers, and last the stored path and the list, which need the controls made by BuildPages.
TFConnectMOEL::TFConnectMOEL(TComponent* owner)
    : TFDlgBasePas1(owner, "Q_8010-Mirror_Diary.htm|Mirror Diary", "Mirror Diary Settings") {
    SetName("FConnectMOEL");
    Head1->SetCaption("Configure Mirror Diaries");
    SetClientWidth(760);
    SetClientHeight(440);
    // Filled in by AFTER_Page_Change: the first number is the count of accounts, the second this
    // computer's number.
    CompleteTemplate = "%d configuration file(s) created\nUse these files to configure corresponding computers\n"
                       "This computer is number %d and it is already fully configured";

    // A client of the wizard's own, apart from the one in WAN. Its connection is also what
    // IsOwnAccount compares with, so until FetchMirrorAccounts has set it no slot counts as this
    // computer's.
    POCHTA = new TwPochta(this);
    POCHTA->SetName("POCHTA");
    POCHTA->Connection().http_ver = "1.0";
    POCHTA->Connection().Enabled = false;
    POCHTA->OnError = [this](TObject* sender, const AnsiString& text) { POCHTAError(sender, text); };
    POCHTA->OnPageBad = [this](TwPerl* sender, TStrings* page) { POCHTAPageBad(sender, page); };
    POCHTA->OnPageDebug = [this](TwPerl* sender, TStrings* page) { POCHTAPageDebug(sender, page); };
    POCHTA->OnPochtaData2 = [this](TObject* sender, TStrings* lines) { POCHTAPochtaData2(sender, lines); };

    // The link panel: the help topic and the customer pages where further accounts are obtained.
    TWinControl* links = MakeLinksPanel(this, 150);
    auto* help = MakeCaptioned<TfcLink>(links, "HelpTopic", HelpEntry(), 8, 48);
    help->OnClick = [help](TObject*) { OpenWebLink(wlHelpTopic, help); };
    auto* login = MakeCaptioned<TfcLink>(links, "CustomerLogin", "Customer Login", 8, 68);
    login->OnClick = [login](TObject*) { OpenWebLink(wlLogin, login); };

    static const char* const stepCaptions[6] = {"Step 1 - Start",           "Step 2 - Add Accounts",
                                                "Step 3 - Assign Computer", "Step 4 - Directory",
                                                "Step 5 - Process",         "Step 6 - Complete"};
    for (int i = 0; i < 6; ++i) {
        // The buttons are 32 pixels apart: the first starts at 48 and the sixth at 208, ending at
        // 234, which leaves room for the links from 256 down.
        auto* step = Place<TActiveLabel>(this, this, ("Step" + std::to_string(i + 1)).c_str(), 0, 10, 48 + i * 32,
                                         180, 26);
        step->SetCaption(stepCaptions[i]);
        Steps[size_t(i)] = step;
    }
    // Created after the step buttons, so it paints over them.
    Disable234 = Place<TPaintBox>(this, this, "Disable234", 0, 8, 48 + 32 - 3, 184, 2 * 32);
    // The box reaches from 77 to 141 and so covers the second button (80 to 106) and the third
    // (112 to 138). The fourth, at 144, stays clear.
    Disable234->OnPaint = [this](TObject*) {
        PaintHatch(Disable234->Canvas(), Disable234->Width(), Disable234->Height(), clBtnShadow);
    };
    Disable234->SetVisible(false);
    Next1 = MakeCaptioned<TfcLink>(this, "Next1", "Next", 16, 256);
    Next1->OnClick = [this](TObject*) { Next1Click(); };
    TryAgain = MakeCaptioned<TfcLink>(this, "TryAgain", "Try again", 16, 280);
    TryAgain->OnClick = [this](TObject*) { TryAgainClick(); };
    TryAgain->SetEnabled(false);

    // Takes what is left between the steps and the link panel: 760 - 200 - 150 - 4 gives 406
    // pixels. BuildPages measures its controls from this width.
    Leafs1 = Place<TLeafs>(this, this, "Leafs1", 0, 200, 40, ClientWidth() - 200 - 150 - 4, 350);
    Leafs1->SetAllowPagesPopup(false);
    // Built before the handlers below are attached, so that setting up the pages cannot start the
    // checks or the work of a page change.
    BuildPages();
    Leafs1->BeforePageChange = [this](TObject*, int oldPage, int newPage, bool& allow) {
        allow = BEFORE_Page_Change(oldPage, newPage);
    };
    Leafs1->AfterPageChange = [this](TObject*, int oldPage, int newPage) { AFTER_Page_Change(oldPage, newPage); };
    Leafs1->DoControlOnPage();

    BtnOK->SetCaption("Exit");
    BtnOK->SetModalResult(mrNone);
    // The visible button is a way out and not a confirmation: it ends the wizard with mrCancel.
    BtnOK->OnClick = [this](TObject*) { CancelClick(false); };
    BtnCancel->SetVisible(false);
    PlaceButtons();
    // PlaceButtons lays out both buttons; with Cancel hidden, Exit moves into its place so that no
    // gap remains.
    BtnOK->SetLeft(BtnCancel->Left());
    // Above the link panel along the right edge.
    BtnOK->BringToFront();

    // The ini section is the form's name, so SetName has to come before this. The destructor
    // writes the same key.
    eConfigPath->SetText(Lif ? Lif->rStr(Name(), "path", MeFname("Mirror Diaries Configuration"))
                             : MeFname("Mirror Diaries Configuration"));
    ListComputers();
    Steps[0]->SetSelected(true);
}

TFConnectMOEL::~TFConnectMOEL() {
    // Written however the wizard ended, also after Exit. The edit still exists here, because the
    // form frees its components after this body has run.
    if (Lif) Lif->wStr(Name(), "path", eConfigPath->Text());
}

// The controls of the six pages share one parent and are told apart by their tags, 0 to 5. The
// step numbers that the user sees are one higher, so "Step 4" is page 3.
void TFConnectMOEL::BuildPages() {
    TStringList names;
    for (int i = 1; i <= 6; ++i) names.Add(Format("Step %d", {i}));
    Leafs1->SetPageNames(names);
    const int w = Leafs1->Width() - 16;
    auto title = [this](int page, const char* caption) {
        auto* t = Place<TfcTitle>(this, Leafs1, "", page, 8, 4, Leafs1->Width() - 16, 26);
        t->SetCaption(caption);
    };

    // Step 1: the way to configure.
    title(0, "Start");
    AddText(this, Leafs1, 0, 8, 40, "My office network is successfully configured", true);
    Paragraph(this, Leafs1, "StartText", 0, 8, 64, w, 110,
              {"If your computers are in different locations, you can synchronise them over the Internet. Up to "
               "10 computers can be connected to the same diary.",
               "If you are currently connected to a network, then receive any new diary data updates before "
               "proceeding"});
    opDoConfig = Place<TfcRadio>(this, Leafs1, "opDoConfig", 0, 8, 184, w, 22);
    opDoConfig->SetCaption("Configure Mirror Diary Computers");
    // Both choices carry group number 1, which makes them exclude each other.
    opDoConfig->SetRadioGroup(1);
    opDoConfig->SetSelected(true);
    // Attached after the choice was selected: the handler leads to ShowCover, which reads
    // opUseConfig, and that is not created until the next lines.
    opDoConfig->OnClick = [this](TObject*) { opDoConfigClick(); };
    opUseConfig = Place<TfcRadio>(this, Leafs1, "opUseConfig", 0, 8, 212, w, 22);
    opUseConfig->SetCaption("Use configuration file to configure this computer");
    opUseConfig->SetRadioGroup(1);
    opUseConfig->WRadioIndex(1);
    opUseConfig->OnClick = [this](TObject*) { opUseConfigClick(); };

    // Step 2: the accounts, one row per computer.
    title(1, "Add Remote Accounts");
    LB = Place<TfcListBox>(this, Leafs1, "LB", 1, 8, 40, w - 96, 196);
    // The margin of 22 pixels leaves room for the tick that LBCustomDraw paints beside this
    // computer's row.
    LB->SplitColumns()->SetSplitWidth(110);
    LB->SplitColumns()->SetColumn1Margin(22);
    LB->OnCustomDraw = [this](TObject*, TCanvas* canvas, TOwnerDrawState state, const TRect& rect, int index) {
        LBCustomDraw(canvas, state, rect, index);
    };
    LB->OnDblClick = [this](TObject*) { LBDblClick(); };
    Add = Link(this, Leafs1, "Add", 1, w - 72, 44, "Add");
    Add->OnClick = [this](TObject*) { AddClick(); };
    Remove = Link(this, Leafs1, "Remove", 1, w - 72, 68, "Remove");
    Remove->OnClick = [this](TObject*) { RemoveClick(); };
    Paragraph(this, Leafs1, "AccountTips", 1, 8, 242, w, 80,
              {"/\x95 One account per computer", "/\x95 Double click to edit",
               "/\x95 To obtain additional switchboard accounts click Customer Login"});
    PaintBox = Place<TPaintBox>(this, Leafs1, "PaintBox", 1, 8, 326, 16, 16);
    PaintBox->OnPaint = [this](TObject* sender) { PaintBoxPaint(sender); };
    AddText(this, Leafs1, 1, 30, 327, "Indicates the connection for this computer");

    // Step 3: this computer's number.
    title(2, "Assign computer number to this machine");
    eMachineNum = Place<TfcEditEllipsis>(this, Leafs1, "eMachineNum", 2, 8, 44, w - 40, 24);
    eMachineNum->SetKnopkaKind(knopEllipsis);
    eMachineNum->SetTag(2);
    eMachineNum->SetEmptyTextLabel("Please select computer number");
    // The text cannot be typed, so it changes together with OwnSlot through the popup or when page
    // 1 is left.
    eMachineNum->SetReadOnly(true);
    eMachineNum->OnKnopkaClick = [this](TObject*) { eMachineNumKnopkaClick(); };
    eMachineNum->OnClick = [this](TObject*) { eMachineNumKnopkaClick(); };
    Paragraph(this, Leafs1, "MachineTips", 2, 8, 84, w, 90,
              {"Do not assign the same account to more than one computer",
               "To obtain additional switchboard accounts click Customer Login"});

    // Step 4: where the configuration folders go.
    title(3, "Configuration directory");
    eConfigPath = Place<TfcEditEllipsis>(this, Leafs1, "eConfigPath", 3, 8, 44, w - 8, 24);
    eConfigPath->SetKnopkaKind(knopEllipsis);
    eConfigPath->SetTag(3);
    eConfigPath->OnKnopkaClick = [this](TObject*) { eConfigPathKnopkaClick(); };
    Paragraph(this, Leafs1, "DirectoryText", 3, 8, 84, w, 120,
              {"Before using Mirror Diary computers, diaries must be synchronised",
               "After completion of this operation, configuration files will be created in the directory above.",
               "Use these files to configure corresponding computers"});
    AddText(this, Leafs1, 3, 8, 214, "If synchronisation is not needed then click");
    SaveAndFinish = Link(this, Leafs1, "SaveAndFinish", 3, 8, 236, "Save and Finish");
    SaveAndFinish->OnClick = [this](TObject*) { SaveAndFinishClick(); };
    AddText(this, Leafs1, 3, 8, 260, "Otherwise click Next");

    // Step 5: the work.
    title(4, "Processing...");
    WorkLab = Place<TfcLabel>(this, Leafs1, "WorkLab", 4, 8, 44, w, 22);
    WorkLab->SetCaption("Please wait...");

    // Step 6: what was written and how to use it.
    title(5, "Complete");
    // Left empty here, because the number of files and this computer's number are not known until
    // the work is done.
    eCompleteText = Paragraph(this, Leafs1, "eCompleteText", 5, 8, 36, w, 78, {});
    ViewConfig = Link(this, Leafs1, "ViewConfig", 5, 8, 118, "1. Click here to view configuration directory");
    ViewConfig->OnClick = [this](TObject*) { ViewConfigClick(); };
    Paragraph(this, Leafs1, "CompleteSteps", 5, 8, 140, w, 196,
              {"/2. Copy Mirror Diary folders to a memory stick", "/3. On your mirror computer, start Tarvelix",
               "/4. Go to Network Menu", "/5. Click Mirror Diary",
               "/6. Select 'Use configuration file to configure this computer'", "/7. Click Next",
               "/8. Navigate to the memory stick", "/9. Open one of Mirror Diary folder", "/10. Click Open button",
               "", "Please Note:"});
}

// Counted from 0, like the tags and the numbers given to MovePages.
int TFConnectMOEL::CurrentPage() const {
    return Leafs1->PageNumber();
}

// ------------------------------------------------------------------------------------------------- pages

void TFConnectMOEL::Next1Click() {
    const int page = CurrentPage();
    // With a configuration file the target page is not reached: BEFORE_Page_Change does the work
    // while page 0 is being left and then refuses the move. On the last page Next1 is disabled, so
    // page + 1 stays within the six pages.
    Leafs1->MovePages(page == 0 && opUseConfig->Selected() ? 4 : page + 1);
}

void TFConnectMOEL::TryAgainClick() {
    // With the events off, the way back to the start passes neither the checks of the page being
    // left nor the work tied to a page reached. The accounts entered so far are kept in
    // MirrorSlots.
    fEventsAttached = false;
    Leafs1->MovePages(0);
    fEventsAttached = true;
    // Called by hand because the handler was off during the move: it marks the first step again.
    // It also enables Try again at its end, so the line that disables that link must come after
    // it.
    AFTER_Page_Change(0, 0);
    TryAgain->SetEnabled(false);
    Next1->SetEnabled(true);
}

// Judges by the page being left, so its checks hold for a step back as well. For pages 0 and 1 it
// does more than check: leaving page 0 fetches the accounts, and leaving page 1 works out this
// computer's slot.
bool TFConnectMOEL::BEFORE_Page_Change(int oldPage, int newPage) {
    (void)newPage;
    if (!fEventsAttached) return true;
    switch (oldPage) {
    case 0:
        SaveOnly = false;
        if (DbUsers && !DbUsers->rIsAdmin()) return false;
        if (opUseConfig->Selected()) {
            // The result mrYes is what ConfigureMirrorDiary reports as success. The move is
            // refused in either case, since no further page belongs to this way.
            if (ApplyMirrorConfiguration()) SetModalResult(mrYes);
            return false;
        }
        return FetchMirrorAccounts();
    case 1: {
        if (FindDuplicateAccounts()) return false;
        if (CountMirrorAccounts() == 0) {
            Exclaim("At least one connection required");
            if (LB->CanFocus()) LB->SetFocus();
            return false;
        }
        // Worked out anew each time, because adding or removing accounts may have shifted the
        // numbers. A number picked earlier on page 2 is therefore replaced by the slot whose
        // address matches, or cleared if there is none.
        eMachineNum->SetText("");
        OwnSlot = FindOwnSlot();
        if (OwnSlot >= 0)
            eMachineNum->SetText(Format("Computer %d (%s)", {OwnSlot + 1, MirrorSlots[size_t(OwnSlot)].Email}));
        return true;
    }
    case 2:
        // A negative OwnSlot means that no number is settled. CreateMirrorConfiguration uses it as
        // an index into MirrorSlots, so the wizard does not go on without one.
        if (OwnSlot < 0) {
            Exclaim("Please assign a computer number to this machine");
            if (eMachineNum->CanFocus()) eMachineNum->SetFocus();
            return false;
        }
        return true;
    default:
        return true;
    }
}

// Marks the step reached and does the work that belongs to it. The work of page 4 runs inside the
// event, so the page change is not over until the folders are written or have failed.
void TFConnectMOEL::AFTER_Page_Change(int oldPage, int newPage) {
    (void)oldPage;
    if (!fEventsAttached) return;
    for (int i = 0; i < 6; ++i) Steps[size_t(i)]->SetSelected(i == newPage);
    Next1->SetEnabled(true);
    if (newPage == 1) ListComputers();
    if (newPage == 4) {
        WorkLab->SetCaption("Please wait...");
        // Lets the page and "Please wait..." be painted before the long work keeps the program
        // busy.
        Application->ProcessMessages();
        if (opDoConfig->Selected()) {
            if (CreateMirrorConfiguration()) {
                // This move calls the handler again for page 5, and that inner call writes the
                // closing text and disables Next. The outer call returns right after, as its own
                // page is already left.
                Leafs1->MovePages(5);
                TryAgain->SetEnabled(true);
                return;
            }
            WorkLab->SetCaption(kUnableToComplete);
            // After a failure Next would only lead to a page that speaks of success, so Try again
            // is the way on.
            Next1->SetEnabled(false);
        }
    }
    if (newPage == 5) {
        // With three accounts and OwnSlot 0 the text reads "3 configuration file(s) created" and
        // "computer is number 1". The count fits the folders because WriteMirrorFolders makes one
        // for each filled slot. The line breaks become CR LF for the Lines property.
        eCompleteText->Lines()->SetText(
            StringReplace(Format(CompleteTemplate, {CountMirrorAccounts(), OwnSlot + 1}), "\n", "\r\n", rfReplaceAll));
        eCompleteText->Invalidate();
        Next1->SetEnabled(false);
    }
    TryAgain->SetEnabled(true);
}

void TFConnectMOEL::opDoConfigClick() {
    ShowCover();
}

void TFConnectMOEL::opUseConfigClick() {
    ShowCover();
}

// With a configuration file to use, the steps of the accounts and the computer number do not apply.
void TFConnectMOEL::ShowCover() {
    // Reads the state of the choice and not which button was clicked, so both handlers can share
    // it.
    const bool use = opUseConfig->Selected();
    Steps[1]->SetEnabled(!use);
    Steps[2]->SetEnabled(!use);
    Disable234->SetVisible(use);
    if (use) Disable234->BringToFront();
}

// Serves two callers. Exit ends the wizard; a cancel in a progress window leaves the wizard open
// and sets a flag that the running work looks at between its steps, so the work stops there and
// not at once.
void TFConnectMOEL::CancelClick(bool fromProgress) {
    if (!fromProgress) {
        SetModalResult(mrCancel);
        return;
    }
    POCHTA->FCancel = true;
    CancelProgress();
}

// ---------------------------------------------------------------------------------------------- accounts

int TFConnectMOEL::CountMirrorAccounts() const {
    int n = 0;
    // A slot without an address is a free one; the other methods go by the same rule, whatever
    // else the slot holds.
    for (const TConnectionIOMA& slot : MirrorSlots) n += slot.Email.empty() ? 0 : 1;
    return n;
}

bool TFConnectMOEL::IsOwnAccount(int slot) const {
    // Both addresses must be present: otherwise a client without an account would match the first
    // free slot. Letter case does not matter.
    const AnsiString& own = POCHTA->Connection().Email;
    const AnsiString& email = MirrorSlots[size_t(slot)].Email;
    return !own.empty() && !email.empty() && CompareText(own, email) == 0;
}

// Gives the first slot that matches, counted from 0, or -1 if this computer is not in the list.
int TFConnectMOEL::FindOwnSlot() const {
    for (int i = 0; i < MirrorSlotCount; ++i)
        if (IsOwnAccount(i)) return i;
    return -1;
}

int TFConnectMOEL::FindFreeSlot() const {
    for (int i = 0; i < MirrorSlotCount; ++i)
        if (MirrorSlots[size_t(i)].Email.empty()) return i;
    return -1;
}

void TFConnectMOEL::ListComputers() {
    // Clearing the list loses the selection, so it is kept and put back. That works because the
    // list has a row for each slot, filled or not, and so has the same length every time. The row
    // number is the slot number, on which LBDblClick, RemoveClick and LBCustomDraw rely.
    const int index = LB->ItemIndex();
    LB->Items()->BeginUpdate();
    LB->Items()->Clear();
    for (int i = 0; i < MirrorSlotCount; ++i)
        LB->Items()->Add(Format("Computer %d=%s", {i + 1, MirrorSlots[size_t(i)].Email}));
    LB->Items()->EndUpdate();
    LB->SetItemIndex(index);
}

void TFConnectMOEL::LBCustomDraw(TCanvas* canvas, unsigned state, const TRect& rect, int index) {
    if (index < 0 || index >= MirrorSlotCount || !IsOwnAccount(index)) return;
    // The tick's box is a square as high as the row, 2 pixels from the left: a row 18 pixels high
    // gives a box from 2 to 20. On a selected row the tick is white, to stand out from the
    // highlight.
    const int side = rect.Bottom - rect.Top;
    const TRect box{rect.Left + 2, rect.Top, rect.Left + 2 + side, rect.Bottom};
    DrawTick(*canvas, box, (state & odSelected) ? clWhite : kTickGreen, 3);
}

// Compares trimmed addresses in lower case, so entries that differ only in case or outer spaces
// count as the same. On a match the later of the two rows is selected. MirrorEmails serves as a
// scratch list here; TestMirrorAccounts fills it again before it is sent to the server.
bool TFConnectMOEL::FindDuplicateAccounts() {
    MirrorEmails.Clear();
    for (int i = 0; i < MirrorSlotCount; ++i) {
        const AnsiString email = LowerCase(Trim(MirrorSlots[size_t(i)].Email));
        if (email.empty()) continue;
        if (MirrorEmails.IndexOf(email) >= 0) {
            LB->SetItemIndex(i);
            Exclaim("Duplicate accounts found. Please review your list.");
            if (LB->CanFocus()) LB->SetFocus();
            return true;
        }
        MirrorEmails.Add(email);
    }
    return false;
}

void TFConnectMOEL::EditSlot(int slot) {
    // The account dialog saves what it edits: a slot is edited under a section of its own, so that the
    // installation's own account ("IIOM") is never overwritten by a mirror slot.
    TConnectionIOMA edited;
    edited.Assign(&MirrorSlots[size_t(slot)]);
    edited.Section = Format("Mirror%d", {slot + 1});
    // The dialog works on a copy, so cancelling leaves the slot as it was. The number passed is
    // the computer's number, one above the slot.
    if (!EditConnection(edited, IsOwnAccount(slot), slot + 1, TestAccount)) return;
    TakeAccount(MirrorSlots[size_t(slot)], edited);
    ListComputers();
    // Points out a duplicate at once but keeps the entry; it is the way out of page 1 that stays
    // closed until the duplicate is gone.
    FindDuplicateAccounts();
}

void TFConnectMOEL::AddClick() {
    const int slot = FindFreeSlot();
    if (slot < 0) {
        Exclaim("The list is full");
        return;
    }
    EditSlot(slot);
}

void TFConnectMOEL::LBDblClick() {
    const int row = LB->ItemIndex();
    if (row < 0 || row >= MirrorSlotCount) return;
    // A double click on an empty row fills the first free slot, which may be a higher row: with
    // three accounts, a click on row 7 edits Computer 4. This keeps the accounts together at the
    // top.
    if (MirrorSlots[size_t(row)].Email.empty())
        AddClick();
    else
        EditSlot(row);
}

void TFConnectMOEL::RemoveClick() {
    const int row = LB->ItemIndex();
    if (row < 0 || row >= MirrorSlotCount) {
        Exclaim("Please select an item");
        if (LB->CanFocus()) LB->SetFocus();
        return;
    }
    if (MirrorSlots[size_t(row)].Email.empty()) {
        Exclaim("Connection is blank");
        if (LB->CanFocus()) LB->SetFocus();
        return;
    }
    if (!Ask("Delete selected item?")) return;
    // The emptied slot goes to the end: the later computers move up one number.
    TConnectionIOMA removed;
    // Copied before the shift, which overwrites this slot. The copy, with address, password and
    // enabled mark cleared, then becomes the last slot.
    removed.Assign(&MirrorSlots[size_t(row)]);
    removed.Email.clear();
    removed.Pass.clear();
    removed.Enabled = false;
    // Goes upwards, so each slot is read before it is overwritten. Removing Computer 2 of four
    // makes 3 the new 2 and 4 the new 3. OwnSlot is not adjusted here, as leaving page 1 finds it
    // again.
    for (int i = row; i + 1 < MirrorSlotCount; ++i) MirrorSlots[size_t(i)].Assign(&MirrorSlots[size_t(i + 1)]);
    MirrorSlots[MirrorSlotCount - 1].Assign(&removed);
    ListComputers();
}

void TFConnectMOEL::eMachineNumKnopkaClick() {
    TStringList items;
    for (int i = 0; i < MirrorSlotCount; ++i)
        if (!MirrorSlots[size_t(i)].Email.empty())
            items.Add(Format("Computer %d (%s)", {i + 1, MirrorSlots[size_t(i)].Email}));
    // The popup answers with a position among the filled slots, which is used as the slot number.
    // The two agree only while the filled slots stand at the top without gaps, as AddClick and
    // RemoveClick keep them. A negative answer clears the text and leaves OwnSlot negative, so
    // page 2 cannot be left.
    const int chosen = Popup(&items, eMachineNum, OwnSlot, TStringsPopup::TItemDatEvent(), nullptr);
    OwnSlot = chosen;
    eMachineNum->SetText(chosen >= 0 && chosen < items.Count() ? items[chosen] : AnsiString());
}

void TFConnectMOEL::eConfigPathKnopkaClick() {
    AnsiString path = eConfigPath->Text();
    if (SelectPath("Destination Directory", path)) eConfigPath->SetText(path);
}

void TFConnectMOEL::ViewConfigClick() {
    DoShellExecute(seoExplore, eConfigPath->Text());
}

void TFConnectMOEL::SaveAndFinishClick() {
    // Makes CreateMirrorConfiguration stop once the server has the list and the passwords are
    // stored, before a folder is written.
    SaveOnly = true;
    const bool saved = CreateMirrorConfiguration();
    // Only this run stops before the folders: a later Next writes them.
    SaveOnly = false;
    if (saved) {
        // Closes with mrOk, not mrYes: this computer was not set up from a file, so
        // ConfigureMirrorDiary returns false.
        SetModalResult(mrOk);
        return;
    }
    WorkLab->SetCaption(kUnableToComplete);
    Next1->SetEnabled(false);
}

// ------------------------------------------------------------------------------------------ Switchboard

void TFConnectMOEL::ResetSwitchboardState() {
    // The marks of an earlier call would otherwise decide the outcome of the next one: an old
    // cancel would make a good answer count as cancelled, and an old error text would be shown for
    // a new failure.
    PageDebug = false;
    PageBad = false;
    POCHTA->FCancel = false;
    LastJixError.clear();
}

void TFConnectMOEL::ShowSwitchboardFailure() {
    // Goes from the most telling source to the least: the page itself, the server's reply, the
    // last error text, and then a general sentence. With neither mark set it shows nothing. It has
    // to run before the next ResetSwitchboardState.
    if (PageDebug) {
        POCHTA->ShowPage();
    } else if (PageBad) {
        if (!POCHTA->rReplyStr().empty())
            ErrorMsg(POCHTA->rReplyStr());
        else if (!LastJixError.empty())
            ErrorMsg(LastJixError);
        else
            ErrorMsg("Unable to connect. Please check your Internet connection");
    }
}

void TFConnectMOEL::POCHTAError(TObject*, const AnsiString& text) {
    WnStat_Error(text);
}

void TFConnectMOEL::POCHTAPageBad(TwPerl*, TStrings*) {
    // Merely noted, since the event arrives while the progress window is up;
    // ShowSwitchboardFailure speaks after that window has closed.
    PageBad = true;
}

void TFConnectMOEL::POCHTAPageDebug(TwPerl*, TStrings*) {
    PageDebug = true;
}

void TFConnectMOEL::PaintBoxPaint(TObject*) {
    DrawTick(*PaintBox->Canvas(), TRect{0, 0, PaintBox->Width(), PaintBox->Height()}, kTickGreen, 2);
}

void TFConnectMOEL::POCHTAPochtaData2(TObject*, TStrings* lines) {
    // Puts the server's list of addresses into the slots. The list brings no passwords, so these
    // are looked up in the file that SaveMirrorsIni wrote on this computer.
    TStringList mirrors;
    if (FileExists(MirrorsIniName())) LoadFromFileEx(MirrorsIniName(), mirrors);
    int slot = 0;
    for (int i = 0; i < lines->Count() && slot < MirrorSlotCount; ++i) {
        const AnsiString email = Trim((*lines)[i]);
        if (email.empty()) continue;
        // The slot number moves on only for lines with an address, so blank lines leave no gaps:
        // an address, a blank line and a second address fill slots 0 and 1. Addresses beyond the
        // last slot are not taken.
        TConnectionIOMA& account = MirrorSlots[size_t(slot++)];
        account.Email = email;
        AnsiString scrambled, pass;
        if (FindMirrorPass(mirrors, email, scrambled) && DecodeJX(scrambled, pass)) account.Pass = pass;
    }
}

// Gets the group's accounts from the server with the installation's own account. True lets the
// wizard go on to page 1; after a failure it stays on page 0, with the reason shown.
bool TFConnectMOEL::FetchMirrorAccounts() {
    TConnectionIOMA* own = InstallationAccount();
    if (!own || !own->Enabled || own->Email.empty() || own->Pass.empty()) {
        // Setting up the account does not carry on with the fetch: the user presses Next again,
        // and the account is then checked afresh. The 0 stands where EditSlot passes a computer's
        // number.
        if (ShowHtmlMessage(kAccountRequired, 500, 360) == "#Set" && own) EditConnection(*own, true, 0, TestAccount);
        return false;
    }
    TAutoBusy busy(crHourGlass);
    ResetSwitchboardState();
    WaitProgress(kContacting, AnsiString(), Inet.InetWaitTime, [this] { CancelClick(true); });
    // Gives the wizard's client the installation's account. Besides logging in, this is what lets
    // FindOwnSlot recognise this computer below.
    POCHTA->WConnection(*own);
    // A cancel counts as a failure even when the server's answer still came in.
    const bool ok = POCHTA->SWB_GetMOEL() && !POCHTA->FCancel;
    if (ok) {
        const int slot = FindOwnSlot();
        // The list gave this slot an address and perhaps a stored password; the client's
        // connection holds the complete settings, so they replace what is there.
        if (slot >= 0) TakeAccount(MirrorSlots[size_t(slot)], POCHTA->Connection());
    } else {
        PageBad = true;
    }
    // An empty group starts with this computer as computer 1.
    if (CountMirrorAccounts() == 0 && !POCHTA->Connection().Email.empty()) TakeAccount(MirrorSlots[0], POCHTA->Connection());
    if (ok) {
        EndWaiting();
        ListComputers();
        return true;
    }
    EndProgress();
    ShowSwitchboardFailure();
    return false;
}

// Tests the filled slots one after another and stops at the first that fails. On success
// MirrorEmails holds their addresses in slot order, which is the list that
// CreateMirrorConfiguration sends next.
bool TFConnectMOEL::TestMirrorAccounts() {
    MirrorEmails.Clear();
    MakeProgress("Testing accounts", AnsiString(), MirrorSlotCount, [this] { CancelClick(true); });
    for (int i = 0; i < MirrorSlotCount; ++i) {
        // Lets a click on the progress window's Cancel be handled between two tests; without it
        // FCancel could not change while the loop runs.
        Application->ProcessMessages();
        if (POCHTA->FCancel) {
            EndProgress();
            return false;
        }
        TConnectionIOMA& slot = MirrorSlots[size_t(i)];
        if (!slot.Email.empty()) {
            AnsiString message;
            slot.Enabled = WAN && WAN->TestSwitchboardAccount(slot, message);
            if (!slot.Enabled) {
                EndProgress();
                Warning(message);
                return false;
            }
            MirrorEmails.Add(slot.Email);
        }
        // Free slots move the bar as well, because its length is the number of slots and not of
        // accounts.
        StepProgress(1, false);
    }
    EndProgress();
    return true;
}

// ------------------------------------------------------------------------------- configuration folders

AnsiString TFConnectMOEL::MirrorFolder(int slot) const {
    // Slots count from 0, the folders from 1, like the computer numbers on screen. Callers append
    // names directly, so the result has to end in a separator.
    return MirrorFolderOf(eConfigPath->Text(), slot + 1);
}

void TFConnectMOEL::SaveMirrorsIni() {
    // Writes one line for each filled slot: the address, "=" and the encoded password, to be found
    // again by address on the next fetch. The file is written as a whole, so a removed computer
    // drops out of it. A failed save is reported but does not stop the caller.
    TStringList lines;
    for (const TConnectionIOMA& slot : MirrorSlots)
        if (!slot.Email.empty()) lines.Add(slot.Email + "=" + EncodeJX(slot.Pass));
    if (!SaveToFileEx(MirrorsIniName(), lines)) ErrorMsg(LastJixError);
}

// Tests the accounts, takes over this computer's one, sends the list, stores the passwords and
// then writes the folders. Each step needs the one before it, and nothing is rolled back: if the
// server refuses the list, the installation already has the account of the chosen slot.
bool TFConnectMOEL::CreateMirrorConfiguration() {
    TAutoBusy busy(crHourGlass);
    if (!TestMirrorAccounts()) return false;
    TConnectionIOMA* own = InstallationAccount();
    if (!own || OwnSlot < 0 || OwnSlot >= MirrorSlotCount) return false;
    // The chosen slot becomes the installation's account, but under the installation's own
    // section, so Save writes it where the program looks for it.
    TakeAccount(*own, MirrorSlots[size_t(OwnSlot)]);
    own->Enabled = true;
    own->Save();

    ResetSwitchboardState();
    WaitProgress(kContacting, AnsiString(), Inet.InetWaitTime, [this] { CancelClick(true); });
    // Set again because the lines above may have changed the account since the list was fetched.
    POCHTA->WConnection(*own);
    if (!POCHTA->SWB_SetMOEL(MirrorEmails) || POCHTA->FCancel) {
        EndProgress();
        PageBad = true;
        ShowSwitchboardFailure();
        return false;
    }
    EndWaiting();
    SaveMirrorsIni();
    // Save and Finish ends here: the server and the password file are up to date, and no folder is
    // written.
    if (SaveOnly) return true;

    const AnsiString diary = SESN ? SESN->GetDiaryName() : AnsiString();
    const AnsiString source = SESN ? SESN->GetDirectory() : AnsiString();
    if (diary.empty() || source.empty()) {
        ErrorMsg("No diary is open");
        return false;
    }
    // The diary is closed while it is copied, so that each copy holds every table as written.
    bool written = false;
    // The outcome is also kept in written, because the answer of ReopenDiary is not looked at:
    // what counts below is whether the folders were written. Without DM they are written directly.
    const auto writeFolders = [&](AnsiString&) {
        written = WriteMirrorFolders(diary, source);
        return written;
    };
    if (DM)
        DM->ReopenDiary(writeFolders);
    else
        written = WriteMirrorFolders(diary, source);
    if (!written) return false;
    WriteMirrorSettings();
    return true;
}

// Builds one folder for each filled slot, this computer's included, and stops at the first
// failure; folders finished before that stay on the disk.
bool TFConnectMOEL::WriteMirrorFolders(const AnsiString& diary, const AnsiString& source) {
    TExclude exclude;
    exclude.Init();
    try {
        for (int i = 0; i < MirrorSlotCount; ++i) {
            const TConnectionIOMA& slot = MirrorSlots[size_t(i)];
            if (slot.Email.empty()) continue;
            const AnsiString folder = MirrorFolder(i);
            // The layout must match what ApplyMirrorConfiguration reads: "Data/" with the diary's
            // name, "Common Tables" beside it and the configuration file at the top.
            const AnsiString copy = folder + "Data/" + diary;
            // The images lie in a subfolder and get a copy step of their own, without the
            // exclusions used for the tables. A diary without images skips the step.
            const AnsiString images = AddSlash(source) + "Images";
            if (!CopyWhole(source, copy, &exclude) || !CopyWhole(CommonTables, folder + "Common Tables", &exclude) ||
                (DirectoryExists(images) && !CopyWhole(images, copy + "/Images", nullptr))) {
                Warning(LastJixError);
                return false;
            }
            MakeMirrorConfig(ConfigValues, i + 1, slot, diary);
            // Saved after the copies of the same folder have succeeded, so a failed copy ends the
            // run before this computer's file is written.
            if (!SaveToFileEx(folder + MirrorFileName, ConfigValues)) {
                ErrorMsg(LastJixError);
                return false;
            }
        }
    } catch (const std::exception& e) {
        // An exception ends in a message and false, like the other failures, so the caller has one
        // answer to deal with.
        AplError(e.what());
        return false;
    }
    return true;
}

// Sets up this computer from a folder made by WriteMirrorFolders: picks the file, checks it, takes
// over the account, copies the diary into a folder of its own and opens it there. True is returned
// only when the copied diary has opened.
bool TFConnectMOEL::ApplyMirrorConfiguration() {
    // The configuration file of one computer's folder (on the memory stick).
    TOpenDialog open(this);
    open.SetTitle("Open Mirror Diary Configuration");
    open.SetFilter("Mirror Diary Configuration (*.mdc)|*.mdc");
    open.SetFileName(MirrorFileName);
    // The wizard's configuration folder, or the nearest folder above it that exists (on a computer to be
    // configured the folder is usually not there: the files come on a memory stick).
    AnsiString start = DelSlash(eConfigPath->Text());
    // Climbs one level at a time: with just the drive present, "D:\A\B" becomes "D:\A" and then
    // "D:\". At the root the parent equals the folder itself, and that test keeps the loop from
    // running on.
    while (!start.empty() && !DirectoryExists(start) && ExtractFileDir(start) != start)
        start = ExtractFileDir(start);
    open.SetInitialDir(start);
    open.SetOptions(open.Options() | ofPathMustExist | ofFileMustExist);
    if (!open.Execute()) return false;
    const AnsiString file = open.FileName();
    if (!LoadFromFileEx(file, ConfigValues)) {
        ErrorMsg(LastJixError);
        return false;
    }
    // The other folders are found from where the file lies, so it does not matter which drive
    // letter the memory stick was given.
    const AnsiString source = ExtractPath(file);
    // Every value is checked before anything changes: a bad file leaves the account and folders alone.
    TMirrorConfig config;
    AnsiString message;
    if (!CheckMirrorConfig(ConfigValues, source, config, message)) {
        Exclaim(message);
        return false;
    }
    try {
        TConnectionIOMA* own = InstallationAccount();
        if (!own) return false;
        // As in CreateMirrorConfiguration, the installation's section is kept, so the account from
        // the file replaces the one in use.
        TakeAccount(*own, config.Account);
        own->Save();

        // The database folder goes back to its default, and the ini file is told, so the new diary
        // is also looked for there at the next start.
        PathDatabase = DelSlash(DefPathDatabase());
        if (Lif) Lif->wStr("dir", "Data", PathDatabase);
        if (!ForceDir(PathDatabase)) return false;
        AnsiString target = AddSlash(PathDatabase) + config.Db;
        // From here on target names the new diary's folder, and config.Db only the source, since
        // GetUniqueDirectory may have altered target.
        if (!GetUniqueDirectory(target) || !ForceDirectory(target)) {
            ErrorMsg(LastJixError);
            return false;
        }
        const AnsiString diary = AddSlash(source) + "Data/" + config.Db;
        const struct {
            AnsiString from, to;
        } copies[] = {{diary, target},
                      {diary + "/Images", target + "/Images"},
                      {AddSlash(source) + "Common Files\\Configuration", PathConfig},
                      {AddSlash(source) + "Common Tables", CommonTables}};
        // The open diary and the common tables hold their files: both close while the copies replace them.
        DmNeighbour().CloseDiary();
        if (DMC) DMC->CloseAll();
        for (const auto& c : copies) {
            // Not every source has to be there: a diary may have no images, and WriteMirrorFolders
            // makes no "Common Files" folder, so those pairs are passed over.
            if (!DirectoryExists(c.from)) continue;
            if (!CopyWhole(c.from, c.to, nullptr)) {
                ErrorMsg(LastJixError);
                return false;
            }
        }
        // The open's own answer decides: an error text a side step left behind (a time server out of
        // reach while the new diary's keys were stamped) does not undo a diary that opened.
        LastJixError.clear();
        if (!DmNeighbour().ConnectAndOpenDiary("", MakeDbName(GetDbFold(target)), "", 0)) {
            if (!LastJixError.empty()) ErrorMsg(LastJixError);
            return false;
        }
        WriteMirrorSettings();
        // The message box starts its lines at carriage returns.
        Inform(Format("This computer is configured as part of your office\rComputer No: %s\r\rThe diary will "
                      "perform the final synchronisation and then exit\rPlease restart diary",
                      {config.Machine}));
        // Makes BEFORE_Page_Change close the wizard with mrYes.
        return true;
    } catch (const std::exception& e) {
        AplError(e.what());
        return false;
    }
}

// True means that this computer was set up from a configuration file. Writing folders for others,
// Save and Finish and Exit give false, so a caller can tell when the diary itself was exchanged.
bool ConfigureMirrorDiary() {
    TFConnectMOEL wizard(Application);
    return wizard.ShowModal() == mrYes;
}
