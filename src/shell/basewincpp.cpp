// The root form class of the program's windows.

#include "shell/basewincpp.h"

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "face/pops.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/grids.h"
#include "shell/dlg_status.h"

namespace {

constexpr const char* kBusyText = "Operation in progress, please wait";
constexpr TColor kDesignColor = 15660535;

} // namespace

// A mode out of range is clamped, so 7 acts as 3 and -1 as 0. Only modes 0 and 1 may be blended.
TFBaseWinCpp::TFBaseWinCpp(TComponent* owner, int mode)
    : TForm(owner), fWindowMode(Byte(std::clamp(mode, 0, 3))), fAllowBlend(mode < 2) {
    SetColor(kDesignColor);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    Font()->SetColor(clBlack);
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };

    // FormCloseQuery refuses to close while this is set, so a new window starts with it cleared.
    PopupDropped = nullptr;
    if (HW) HW->HideHint();
    if (THEME) SetColor(THEME->cFormBk);
    switch (fWindowMode) {
    case BsWin_MODAL:
        SetFormStyle(fsNormal);
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        break;
    case BsWin_MODAL_SZ:
        SetFormStyle(fsNormal);
        SetBorderStyle(bsSizeable);
        SetPosition(poScreenCenter);
        break;
    default:
        // A window that remembers its place is positioned later, in BeforeShowing.
        if (!RemembersPlace()) SetPosition(poDefaultPosOnly);
        break;
    }
    if (fWindowMode >= BsWin_MODAL) fCount.Raise();
    ApplyAlphaBlend();
    // Derived windows enable their controls in their own constructors; the base has none to enable.
}

TFBaseWinCpp::~TFBaseWinCpp() {
    WnStat_Close();
    // fKey is set only at the first showing, so a window that was never shown saves nothing. Mode
    // 2 is always centred and has no place to save.
    if (fPlaced && Lif && (fWindowMode == BsWin_MODAL_SZ || (fWindowMode < BsWin_MODAL && RemembersPlace())))
        Lif->wForm(this, fKey);
    fCount.Lower();
}

// For mode 0 the answer follows the user's setting at the time of the call, so it can differ
// between showing and closing the window.
bool TFBaseWinCpp::RemembersPlace() const {
    return fWindowMode == BsWin_ONE || (fWindowMode < BsWin_MODAL && GetAPLO(ListsSameWin));
}

void TFBaseWinCpp::BeforeShowing() {
    TForm::BeforeShowing();
    if (fPlaced) return;
    // The class is known only once construction has finished: the first showing places the window.
    fPlaced = true;
    fKey = detail::WindowKey(this);
    ApplyAlphaBlend();
    if (fWindowMode == BsWin_MODAL_SZ) {
        // Without a saved place the dialog keeps the screen centre set in the constructor.
        if (Lif && Lif->rForm(this, fKey)) SetPosition(poDesigned);
    } else if (fWindowMode < BsWin_MODAL && RemembersPlace()) {
        CloseClassWindows(this);
        if (!Lif || !Lif->rForm(this, fKey)) AlignToScreen();
        // Set in either case, so that the place just read or aligned is kept when the window
        // appears.
        SetPosition(poDesigned);
    }
    if (auto* ok = dynamic_cast<TControl*>(FindComponent("BtnOK"))) ok->BringToFront();
    // The help link's design caption is only a stand-in for the window's own: a window that gives none
    // shows a plain "Help", never the link's name.
    if (auto* help = dynamic_cast<TControl*>(FindComponent("HelpTopic")); help && help->Caption() == "HelpTopic")
        help->SetCaption("Help");
}

void TFBaseWinCpp::AlignToScreen() {
    AlignFormToScreen(d2Center, d2Middle, this, 0);
}

bool TFBaseWinCpp::BeforeDiaryReopen() {
    return true;
}
void TFBaseWinCpp::AfterDiaryReopen() {}
void TFBaseWinCpp::DataChanged() {}
void TFBaseWinCpp::DiaryOpened() {}
void TFBaseWinCpp::DiaryClosing() {}
void TFBaseWinCpp::DiaryClosed() {}
void TFBaseWinCpp::CancelBusy() {}
void TFBaseWinCpp::EnableControls(bool) {}

bool TFBaseWinCpp::BeginBusy(const AnsiString& caption) {
    // An operation already runs: the caller must not start its own, nor call EndBusy, which would
    // end the running one.
    if (fBusy) {
        WnStat_StartIfNot(caption);
        WnStat_Add(kBusyText, true);
        return false;
    }
    Screen->SetCursor(crHourGlass);
    fBusy = true;
    EnableControls(false);
    AnsiString title = caption;
    // Drops the accelerator mark of a button caption, so "E&xport" shows as "Export".
    if (const size_t amp = title.find('&'); amp != AnsiString::npos) title.erase(amp, 1);
    WnStat_Start(title);
    // The base CancelBusy does nothing; a window whose operation can be stopped has to override
    // it.
    WnStat_WantCancel([this] { CancelBusy(); });
    return true;
}

// Call it once for each BeginBusy that returned true. fBusy is still set while
// EnableControls(true) runs, so an override should go by its argument and not by Busy().
void TFBaseWinCpp::EndBusy() {
    EnableControls(true);
    WnStat_End();
    fBusy = false;
    Screen->SetCursor(crDefault);
}

void TFBaseWinCpp::SetHelpTopic(const AnsiString& page) {
    SetHelpKeyword(page);
    if (auto* help = dynamic_cast<TControl*>(FindComponent("HelpTopic"))) help->SetHelpKeyword(page);
}

bool TFBaseWinCpp::IsBusyHint() {
    if (fBusy && HW) HW->ShowHint(kBusyText, hsError, 0, false, false);
    return fBusy;
}

void TFBaseWinCpp::AddColourFrame(TColor color) {
    // Size limits made for the unframed window could stop it from growing below.
    Constraints() = TSizeConstraints{};
    const int w = ClientWidth(), h = ClientHeight();
    // The children's places are taken before the window grows: a child anchored to the right or the
    // bottom would otherwise stretch or move with the margin and stand out of the frame.
    std::vector<std::pair<TControl*, TRect>> children;
    for (int i = 0; i < ControlCount(); ++i)
        children.emplace_back(Controls(i), Controls(i)->BoundsRect());
    auto* frame = new TPanel(this);
    frame->SetName("ColourFrame");
    frame->SetCaption("");
    frame->SetBevelInner(bvNone);
    frame->SetBevelOuter(bvNone);
    frame->SetBorderWidth(1);
    frame->SetColor(color);
    frame->SetParent(this);
    // For a client area of 400 x 300 the frame is 402 x 302 at 8, 8 and the window grows to 418 x
    // 318, which leaves a margin of 8 all round. A child at 10, 20 moves to 11, 21 in the frame,
    // inside its line. The frame's anchors are set last, or this growth would stretch it.
    frame->SetBounds(8, 8, w + 2, h + 2);
    SetClientWidth(w + 18);
    SetClientHeight(h + 18);
    for (const auto& [c, r] : children) {
        c->SetParent(frame);
        if (c->Align() == alNone)
            c->SetBounds(r.Left + 1, r.Top + 1, r.Width(), r.Height());
    }
    // The frame follows the window when it is resized, and its anchored children follow the frame.
    frame->SetAnchors(akLeft | akTop | akRight | akBottom);
}

void TFBaseWinCpp::ApplyAlphaBlend() {
    detail::ApplyFormBlend(this, fAllowBlend);
}

void TFBaseWinCpp::FormCloseQuery(TObject*, bool& canClose) {
    // An open popup refuses the close silently; a running operation refuses it with the busy hint.
    canClose = !(PopupDropped || IsBusyHint());
}

void TFBaseWinCpp::FormClose(TObject*, TCloseAction& action) {
    // A window that is not modal frees itself on closing. A modal one is left to its caller, which
    // may still read Modified.
    if (!IsModal()) action = caFree;
}

void TFBaseWinCpp::FormKeyDown(TObject*, Word& key, TShiftState shift) {
    // Clearing the key marks it as handled, and EscapeUnclaimed reads its result from that.
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    } else if (detail::IsHelpModeKey(key, shift)) {
        key = 0;
        HTHELP_Mode = 1;
    } else if (key == VK_RETURN && (shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl && CtrlEnterExit()) {
        key = 0;
    }
}

bool TFBaseWinCpp::CtrlEnterExit() {
    // Ctrl+Enter presses the window's default button (the Exit of a record window) from any control but
    // a grid's open cell editor, which keeps the key for its own knob.
    TButton* exit = DefaultButton();
    if (!exit || !exit->CanFocus() || dynamic_cast<TInplaceEdit*>(ActiveControl())) return false;
    exit->Click();
    return true;
}

// Runs the same Esc branch as a previewed key. That branch clears the key, so Esc counts as taken
// even when FormCloseQuery keeps the window open.
bool TFBaseWinCpp::EscapeUnclaimed() {
    Word key = VK_ESCAPE;
    FormKeyDown(this, key, 0);
    return key == 0;
}

// During an operation the Exit button asks to cancel it and leaves the window open; a second click
// is needed to leave.
void TFBaseWinCpp::ExitClick(TObject*) {
    if (fBusy)
        CancelBusy();
    else if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TFBaseWinCpp::Tabs1Change(TObject*, bool& allowChange) {
    if (IsBusyHint()) allowChange = false;
}

void TFBaseWinCpp::Folio1BeforePageChange(TObject*, bool& allowChange) {
    if (IsBusyHint()) allowChange = false;
}

void TFBaseWinCpp::LearnModeClick(TObject*) {
    ShowLearnWin(this);
}

void TFBaseWinCpp::web_HelpTopicClick(TObject* sender) {
    auto* control = dynamic_cast<TControl*>(sender);
    // The link's own help page wins; the window's page serves when the sender is no control or has
    // none.
    GotoTopicHelp(control && !control->HelpKeyword().empty() ? control->HelpKeyword() : HelpKeyword());
}

void TFBaseWinCpp::web_HomePageClick(TObject*) {
    GotoPage(web_HomePage());
}
void TFBaseWinCpp::web_LoginClick(TObject*) {
    GotoPage(web_CustomerLogin());
}
void TFBaseWinCpp::web_UpgradesClick(TObject*) {
    GotoPage(web_Upgrades());
}
void TFBaseWinCpp::web_DownloadsClick(TObject*) {
    GotoPage(web_Downloads());
}
void TFBaseWinCpp::web_HelpClick(TObject*) {
    GotoPage(web_HelpIndex());
}
void TFBaseWinCpp::web_NewsClick(TObject*) {
    GotoPage(web_Newsletter());
}
void TFBaseWinCpp::web_SearchClick(TObject*) {
    GotoPage(web_Search());
}
void TFBaseWinCpp::web_SupportClick(TObject*) {
    GotoPage(web_Support());
}

void TFBaseWinCpp::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCLBUTTONDOWN:
        // A press on the title bar's help button enters help mode, and a press elsewhere on the
        // window's frame leaves it. The form still gets the message for its normal handling.
        HTHELP_Mode = m.WParam == WPARAM(HTHELP) ? 1 : 0;
        TForm::Dispatch(m);
        return;
    case UM_DIARYNOTICE:
        switch (m.WParam) {
        case 1:
            DataChanged();
            break;
        case 2:
            DiaryOpened();
            break;
        case 3:
            DiaryClosing();
            break;
        case 4:
            DiaryClosed();
            break;
        default:
            break;
        }
        return;
    case UM_ALPHABLEND:
        ApplyAlphaBlend();
        return;
    case UM_DIARYREOPEN:
        // The first pass asks each window for consent and answers through Result, 0 being a
        // refusal; the second tells it that the reopening is over.
        if (m.WParam == 1)
            m.Result = BeforeDiaryReopen() ? 1 : 0;
        else if (m.WParam == 2)
            AfterDiaryReopen();
        return;
    default:
        TForm::Dispatch(m);
    }
}
