// The base forms of the shell's dialogs and the window-mode rules they share with the root form class.

#include "shell/dlg_base.h"

#include <vector>

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_parts.h"

// ------------------------------------------------------------------------------------- dialog count

void TDialogCount::Raise() {
    // A second call before Lower does nothing, so one object adds at most 1 to the count. Without
    // an application or a main form nothing is remembered, and the matching Lower then has nothing
    // to take back.
    if (fRaised || !Application) return;
    TCustomForm* main = Application->MainForm();
    if (!main) return;
    fRaised = main;
    main->SetTag(main->Tag() + 1);
}

void TDialogCount::Lower() {
    if (!fRaised) return;
    // The stored pointer is compared before it is used, so a main form that is gone or replaced is
    // not touched. Forgetting it afterwards makes a further call, such as the one from this
    // object's destructor, do nothing.
    if (Application && Application->MainForm() == fRaised) fRaised->SetTag(fRaised->Tag() - 1);
    fRaised = nullptr;
}

namespace detail {

AnsiString WindowKey(const TCustomForm* form) {
    return form->ClassName();
}

void ApplyFormBlend(TCustomForm* form, bool allow) {
    // A window whose class gives it a dialog border after the base was built must not keep the blending
    // the base turned on: dialogs never blend.
    if (!allow || form->BorderStyle() == bsDialog) {
        form->SetAlphaBlend(false);
        return;
    }
    // Clamped before the cast to a byte: a setting of 300 becomes 255, where the bare cast would
    // wrap it to 44. At 255 the window is opaque, so blending is switched off altogether.
    const Byte value = Byte(std::clamp(FormAlphaBlend, 0, 255));
    form->SetAlphaBlendValue(value);
    form->SetAlphaBlend(value < 255);
}

bool IsHelpModeKey(Word key, TShiftState shift) {
    // Shift must be the one modifier held: Ctrl+Shift+F1 does not match. Other bits of the shift
    // state, such as mouse buttons, are masked out and do not matter.
    return key == VK_F1 && (shift & (ssShift | ssCtrl | ssAlt)) == ssShift;
}

} // namespace detail

// ---------------------------------------------------------------------------------------- TFBaseForm

TFBaseForm::TFBaseForm(TComponent* owner) : TForm(owner) {
    if (Application && Application->MainForm() != this) fCount.Raise();
}

TFBaseForm::~TFBaseForm() {
    fCount.Lower();
}

// -------------------------------------------------------------------------------------- TFBaseWinPas

TFBaseWinPas::TFBaseWinPas(TComponent* owner, TBsWinStyle mode) : TForm(owner), fMode(mode) {
    PopupDropped = nullptr;
    if (THEME) SetColor(THEME->cFormBk);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    // BsWin_MODAL alone gets the dialog border, the centring and the dialog count, and loses the
    // stay-on-top style set above. BsWin_MODAL_SZ takes the other branch and is treated like the
    // non-modal modes, blending included.
    if (mode == BsWin_MODAL) {
        SetFormStyle(fsNormal);
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        fCount.Raise();
    } else if (!RemembersPlace()) {
        SetPosition(poDefaultPosOnly);
    }
    fTransparency = mode != BsWin_MODAL;
    ApplyAlphaBlend();
}

TFBaseWinPas::~TFBaseWinPas() {
    // A window that was never shown has no key and no place worth saving. The key was stored at
    // the first showing because here, in the base destructor, the object no longer has its derived
    // class.
    if (fPlaced && RemembersPlace() && Lif) Lif->wForm(this, fKey);
    fCount.Lower();
}

bool TFBaseWinPas::RemembersPlace() const {
    return fMode == BsWin_ONE || (fMode != BsWin_MODAL && GetAPLO(ListsSameWin));
}

namespace {

// Whether the control shows and takes input once its window shows.
bool ShowsWithWindow(TControl* c, TControl* window) {
    // Walks up the parents and stops below the window itself, which is not visible yet at this
    // point. One hidden or disabled parent is enough to rule the control out.
    for (TControl* p = c; p && p != window; p = p->Parent())
        if (!p->Visible() || !p->Enabled()) return false;
    return true;
}

} // namespace

void TFBaseWinPas::BeforeShowing() {
    TForm::BeforeShowing();
    // A window that chose no control for the focus starts in the first control of its tab order, where
    // the user types first, not in the first control made (the OK button of the base).
    if (!ActiveControl()) {
        std::vector<TWinControl*> order;
        GetTabOrderList(order);
        for (TWinControl* c : order)
            if (c->TabStop() && ShowsWithWindow(c, this)) {
                SetActiveControl(c);
                break;
            }
    }
    if (fPlaced) return;
    // The class is known only once construction has finished: the first showing places the window.
    fPlaced = true;
    fKey = detail::WindowKey(this);
    ApplyAlphaBlend();
    if (!RemembersPlace()) return;
    CloseClassWindows(this);
    // AlignToScreen is virtual, so a derived window decides where it first appears when no place
    // is saved. Setting poDesigned afterwards keeps these bounds; another position mode would let
    // the platform move the window.
    if (!Lif || !Lif->rForm(this, fKey)) AlignToScreen();
    SetPosition(poDesigned);
}

void TFBaseWinPas::AlignToScreen() {
    AlignFormToScreen(d2Center, d2Middle, this, 0);
}

void TFBaseWinPas::ApplyAlphaBlend() {
    detail::ApplyFormBlend(this, fTransparency);
}

void TFBaseWinPas::ExitClick(TObject*) {
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TFBaseWinPas::HelpClick(TObject* sender) {
    auto* control = dynamic_cast<TControl*>(sender);
    // A sender that is no control, or has no keyword of its own, falls back to the window's
    // keyword. The help menu passes the form itself, which leads to the same page.
    GotoTopicHelp(control && !control->HelpKeyword().empty() ? control->HelpKeyword() : HelpKeyword());
}

void TFBaseWinPas::KeyDown(Word& key, TShiftState shift) {
    // The inherited handler runs first and may set the key to 0; then neither test below matches.
    // Clearing the key after handling it keeps it from going on to the focused control.
    TForm::KeyDown(key, shift);
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    } else if (detail::IsHelpModeKey(key, shift)) {
        key = 0;
        HTHELP_Mode = 1;
    }
}

void TFBaseWinPas::DoClose(TCloseAction& action) {
    // Set before the inherited call, which receives the action by reference and can still change
    // it. A modal window keeps the action it was given, because the caller of ShowModal still
    // holds the object.
    if (!IsModal()) action = caFree;
    TForm::DoClose(action);
}

void TFBaseWinPas::Dispatch(TMessage& m) {
    // Each press outside the client area sets the mode anew: the help button arms it, the caption
    // or the border disarms it. The message is still passed on, so the press has its normal
    // effect.
    if (m.Msg == WM_NCLBUTTONDOWN) HTHELP_Mode = m.WParam == WPARAM(HTHELP) ? 1 : 0;
    if (m.Msg == UM_ALPHABLEND) {
        ApplyAlphaBlend();
        return;
    }
    TForm::Dispatch(m);
}

// ------------------------------------------------------------------------------------- TFDlgBasePas1

AnsiString HelpTopicOf(const AnsiString& help) {
    const size_t bar = help.find('|');
    const AnsiString topic = bar == AnsiString::npos ? help : help.substr(0, bar);
    return topic.empty() ? AnsiString("index.htm") : topic;
}

AnsiString HelpEntryOf(const AnsiString& help, const AnsiString& caption) {
    const size_t bar = help.find('|');
    const AnsiString link = bar == AnsiString::npos ? AnsiString() : help.substr(bar + 1);
    if (!link.empty()) return "Help on " + link;
    // With no link caption, a caption "Font - Sample" gives "Help on Font". A hyphen without
    // spaces around it does not cut the caption.
    const size_t dash = caption.find(" - ");
    return "Help on " + (dash == AnsiString::npos ? caption : caption.substr(0, dash));
}

TFDlgBasePas1::TFDlgBasePas1(TComponent* owner, const AnsiString& help, const AnsiString& caption)
    : TFBaseWinPas(owner, BsWin_MODAL) {
    SetHelpKeyword(HelpTopicOf(help));
    SetClientWidth(400);
    SetClientHeight(200);
    Head1 = MakeHeadBar(this, "");
    BtnOK = new TfcButton(this);
    BtnOK->SetName("BtnOK");
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->SetModalResult(mrOk);
    BtnCancel = new TfcButton(this);
    BtnCancel->SetName("BtnCancel");
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption("&Cancel");
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    if (!caption.empty()) SetDialogCaption(caption);
    // Reads the window's caption, so it must come after SetDialogCaption. The entry is made once:
    // changing the caption later leaves it as it is.
    fHelpEntry = HelpEntryOf(help, Caption());
    PlaceButtons();
}

void TFDlgBasePas1::SetDialogCaption(const AnsiString& caption) {
    SetCaption(caption);
    Head1->SetCaption(caption);
}

void TFDlgBasePas1::PlaceButtons() {
    const int top = ClientHeight() - 8 - BtnCancel->Height();
    // Cancel is placed first because OK is measured from its left edge. With a client width of 400
    // and buttons 97 wide, Cancel starts at 400 - 8 - 97 = 295 and OK at 295 - 8 - 97 = 190.
    BtnCancel->SetBounds(ClientWidth() - 8 - BtnCancel->Width(), top, BtnCancel->Width(), BtnCancel->Height());
    BtnOK->SetBounds(BtnCancel->Left() - 8 - BtnOK->Width(), top, BtnOK->Width(), BtnOK->Height());
}

namespace {

// The maker's pages offered after the help entry, in menu order.
const TWebLink kWebMenu[] = {wlSupport, wlSearch, wlNews, wlDownloads, wlUpgrades, wlLogin};

} // namespace

TFDlgBasePasMenuHelp::TFDlgBasePasMenuHelp(TComponent* owner, const AnsiString& help, const AnsiString& caption)
    : TFDlgBasePas1(owner, help, caption) {
    HelpBtn = new TfcToolBtn(this);
    HelpBtn->SetName("HelpBtn");
    HelpBtn->SetParent(this);
    HelpBtn->SetCaption("?");
    HelpBtn->SetMenuButton(true);
    HelpBtn->SetAnchors(akTop | akRight);
    HelpBtn->SetLeft(ClientWidth() - HelpBtn->Width() - 6);
    HelpBtn->SetTop((Head1->Height() - HelpBtn->Height()) / 2);
    HelpBtn->OnPopup = [this](TObject*, TStrings* list, TPopupAlignment& alignment) {
        alignment = paRight;
        list->Add(HelpEntry());
        for (TWebLink link : kWebMenu)
            list->Add(WebLinkCaption(link));
    };
    HelpBtn->MenuItemClick = [this](TMenuItem* item, const AnsiString&) {
        // Entry 0 is the help entry and the web pages follow in the order of kWebMenu, so the
        // index less 1 finds the page: 3 opens wlNews. OnPopup must add its entries in this same
        // order.
        const int index = item->MenuIndex();
        if (index == 0)
            HelpClick(this);
        else if (index > 0 && index <= int(std::size(kWebMenu)))
            OpenWebLink(kWebMenu[index - 1], this);
    };
}

TFDlgBasePasListHelp::TFDlgBasePasListHelp(TComponent* owner, const AnsiString& help, const AnsiString& caption)
    : TFDlgBasePas1(owner, help, caption) {
    HelpTopic = MakeLinkColumn(MakeLinksPanel(this, 150), 8, 8, HelpEntry());
    HelpTopic->SetHelpKeyword(HelpKeyword());
    // The links panel was made after the buttons of the base, so they are brought forward to keep
    // it from covering them.
    BtnOK->BringToFront();
    BtnCancel->BringToFront();
}
