// Themed push buttons, check boxes and radio buttons.

#include "face/fcctrl_buttons.h"

#include <algorithm>

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

namespace {
bool Reading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading) || c->ComponentState().Contains(csReading);
}
} // namespace

// ---------------------------------------------------------------------------------------- JButtonBase

JButtonBase::JButtonBase(TComponent* owner)
    : TButton(owner), fCaption(std::make_unique<TaCaption>(this, [this] { UpdateCaption(); })) {}

JButtonBase::~JButtonBase() = default;

void JButtonBase::SetUseLocalFont(bool v) {
    if (fUseLocalFont == v) return;
    fUseLocalFont = v;
    ThemeChanged();
}

void JButtonBase::ThemeChanged() {
    Invalidate();
}

void JButtonBase::UpdateCaption() {
    Invalidate();
}

const TFont& JButtonBase::GetFaceFont() const {
    const TFaceSet* face = GetFace();
    if (fUseLocalFont || !face || !face->Font()) return *Font();
    return *face->Font();
}

TColor JButtonBase::BackgroundColor() const {
    if (Parent()) return Parent()->Color();
    return THEME ? THEME->cFormBk : clBtnFace;
}

void JButtonBase::SetButtonStyle(bool isDefault) {
    TButton::SetButtonStyle(isDefault);
}

void JButtonBase::Loaded() {
    TButton::Loaded();
    if (!ComponentState().Contains(csDesigning)) SetHint(StringReplace(Hint(), "/", "\r", rfReplaceAll));
}

void JButtonBase::TextChanged() {
    TButton::TextChanged();
    UpdateCaption();
}

void JButtonBase::Paint() {
    DrawButton(Down(), Focused() || Active());
}

void JButtonBase::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY:
        // A focused check box or radio button is the form's active button but is no push button: Enter
        // clicks the form's default button, as in any dialog, instead of ticking the box.
        if (dynamic_cast<JRadioBase*>(this) && Word(m.WParam) == VK_RETURN && Active() &&
            TShiftState(m.LParam) == 0) {
            TCustomForm* form = GetParentForm();
            TButton* button = form ? form->DefaultButton() : nullptr;
            if (button && button != this && button->CanFocus()) {
                button->Click();
                m.Result = 1;
            }
            return;
        }
        TButton::Dispatch(m);
        break;
    case CM_MOUSEENTER:
        fMouseOver = true;
        Invalidate();
        TButton::Dispatch(m);
        break;
    case CM_MOUSELEAVE:
        fMouseOver = false;
        Invalidate();
        TButton::Dispatch(m);
        break;
    case UM_THEMECHANGED:
        if (NeedUpdate(m, GetFace())) ThemeChanged();
        break;
    case WM_HELP:
        HelpRequest(this);
        m.Result = 1;
        break;
    default:
        TButton::Dispatch(m);
    }
}

// ------------------------------------------------------------------------------------------ TfcButton

namespace {

// The state image drawn to another width: its two ends (the rounded corners and the frame's sides) as
// they are, its middle stretched or shrunk between them.
std::unique_ptr<TBitmap> ToWidth(TBitmap& image, int width) {
    const int w = image.Width(), h = image.Height();
    const int end = std::min({8, w / 2, width / 2});
    auto out = std::make_unique<TBitmap>(width, h);
    TCanvas& c = *out->Canvas();
    c.CopyRect(TRect{0, 0, end, h}, image.Canvas(), TRect{0, 0, end, h});
    c.CopyRect(TRect{end, 0, width - end, h}, image.Canvas(), TRect{end, 0, w - end, h});
    c.CopyRect(TRect{width - end, 0, width, h}, image.Canvas(), TRect{w - end, 0, w, h});
    out->SetTransparent(image.Transparent());
    return out;
}

} // namespace

TfcButton::TfcButton(TComponent* owner) : JButtonBase(owner), fWindowsButton(GetAPLO(UseWinButton)) {
    ApplyFaceFont();
    SetBounds(Left(), Top(), Width(), Height());
}

void TfcButton::Recreate() {
    fWindowsButton = GetAPLO(UseWinButton);
    ApplyFaceFont();
    Invalidate();
}

void TfcButton::ApplyFaceFont() {
    const TFaceSet* face = GetFace();
    if (!UseLocalFont() && face && face->Font()) Font()->Assign(*face->Font());
}

void TfcButton::SetButtonSize(TButtonSize v) {
    if (fButtonSize == v) return;
    fButtonSize = v;
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

TBtnBitmap* TfcButton::GetFaceBitmap() const {
    if (!THEME) return nullptr;
    return fButtonSize == btn97x24 ? THEME->bkbBtn97x24 : THEME->bkbBtn97x33;
}

TFaceSet* TfcButton::GetFace() const {
    return THEME ? THEME->Button : nullptr;
}

void TfcButton::SetOwnWidth(bool v) {
    if (fOwnWidth == v) return;
    fOwnWidth = v;
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

void TfcButton::SetBounds(int l, int t, int w, int h) {
    if (const TBtnBitmap* strip = GetFaceBitmap(); strip && strip->Width() > 0) {
        if (!fOwnWidth) w = strip->Width();
        h = strip->RImageHeight();
    }
    JButtonBase::SetBounds(l, t, w, h);
}

void TfcButton::VisibleChanging() {
    JButtonBase::VisibleChanging();
    SetBounds(Left(), Top(), Width(), Height());
}

void TfcButton::ThemeChanged() {
    ApplyFaceFont();
    SetBounds(Left(), Top(), Width(), Height());
    JButtonBase::ThemeChanged();
}

void TfcButton::Paint() {
    if (fWindowsButton)
        TButton::Paint();
    else
        JButtonBase::Paint();
}

void TfcButton::DrawButton(bool pressed, bool focused) {
    TBtnBitmap* strip = GetFaceBitmap();
    if (!strip) return;
    auto image = strip->GetDrawImage(this, MouseOver(), pressed ? 1 : 0, focused);
    if (fOwnWidth && Width() != image->Width()) image = ToWidth(*image, Width());
    TCanvas& ic = *image->Canvas();
    ic.Font()->Assign(GetFaceFont());
    aCaption()->DrawCaption(ic, Caption(), ClientRect(), pressed, Enabled());
    TCanvas& c = *Canvas();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(BackgroundColor());
    c.FillRect(ClientRect());
    c.Draw(0, 0, image.get());
}

void TfcButton::Dispatch(TMessage& m) {
    if (m.Msg == CM_DIALOGKEY && fExitButton == exCtrlExit) {
        // Such a button answers Ctrl+Enter alone; Enter and Esc pass it by, default or not.
        if (Word(m.WParam) == VK_RETURN && TShiftState(m.LParam) == ssCtrl && !Cancel()) {
            Click();
            m.Result = 1;
        }
        return;
    }
    if (m.Msg == CM_DIALOGKEY && Word(m.WParam) == VK_RETURN && Screen) {
        TWinControl* box = Screen->ActiveControl();
        // The box's caret and selection, so that the user goes on typing where Enter was pressed.
        auto* edit = dynamic_cast<TCustomEdit*>(box);
        const int selStart = edit ? edit->SelStart() : 0, selLength = edit ? edit->SelLength() : 0;
        JButtonBase::Dispatch(m);
        if (!m.Result) return;
        const bool onButton = Focused();
        FocusBackAfterEnter(box);
        // Moved back into the box (which is then known to be alive): its caret as it was.
        if (onButton && !Focused() && edit && edit->Focused()) {
            edit->SetSelStart(selStart);
            edit->SetSelLength(selLength);
        }
        return;
    }
    JButtonBase::Dispatch(m);
}

namespace {

bool HoldsControl(TWinControl* parent, const TWinControl* control) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (child && (child == control || HoldsControl(child, control))) return true;
    }
    return false;
}

} // namespace

void TfcButton::FocusBackAfterEnter(TWinControl* box) {
    // As on Windows, Enter clicks the default button without moving the focus: after a question or a
    // refusal that keeps the window open, the user types on in the box where Enter was pressed.
    if (!box || box == this || !Focused()) return;
    TCustomForm* form = ::GetParentForm(this);
    if (!form || form->ModalResult() != mrNone || !form->Showing() || !HoldsControl(form, box)) return;
    if (box->CanFocus()) box->SetFocus();
}

bool TfcButton::CheckRequiredFields() {
    // An edit being left commits its value; one that refuses it keeps the focus and stops the click.
    const unsigned refusals = ValueRefusals;
    if (CanFocus() && !Focused()) SetFocus();
    if (ValueRefusals != refusals) return false;
    TCustomForm* form = GetParentForm();
    if (!form) return true;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* query = dynamic_cast<TRequiredValueQuery*>(form->Components(i));
        if (!query || !query->RequiresValue() || !Trim(query->RequiredText()).empty()) continue;
        TWinControl* edit = query->RequiredControl();
        SetFocusEx(edit);
        if (ErrHint) ErrHint->ShowErrHint(edit, Format("Field '%s' must have a value", {query->RequiredFieldLabel()}));
        return false;
    }
    return true;
}

void TfcButton::Click() {
    const bool cancelling = Cancel() || ModalResult() == mrCancel;
    if (fExitButton != exNone && !Cancel() && ErrHint && ErrHint->ErrShowing()) return;
    // A cancel button leaves without the check, so an empty required edit never keeps a dialog open.
    if (!cancelling && !CheckRequiredFields()) return;
    // The hint left from before the click goes; one that the click's own check has just shown on a box
    // stays, or the user would see the focus come back to the box with no reason given.
    const unsigned shows = ErrHint ? ErrHint->Shows() : 0;
    JButtonBase::Click();
    if (ErrHint && ErrHint->ErrShowing() && ErrHint->Shows() == shows) ErrHint->HideHint();
}

// ----------------------------------------------------------------------------------------- JRadioBase

JRadioBase::JRadioBase(TComponent* owner) : JButtonBase(owner) {
    aCaption()->SetPressable(false);
    aCaption()->SetAlignHorz(aLeft);
    aCaption()->SetMarginLeft(4);
    SetBounds(0, 0, 97, 17);
}

void JRadioBase::SetSelected(bool v) {
    if (fSelected == v) return;
    fSelected = v;
    Invalidate();
}

void JRadioBase::SetAutoSize(bool v) {
    if (fAutoSize == v) return;
    fAutoSize = v;
    AdjustBounds();
}

TFaceSet* JRadioBase::GetFace() const {
    return THEME ? THEME->Radio : nullptr;
}

void JRadioBase::ThemeChanged() {
    AdjustBounds();
    JButtonBase::ThemeChanged();
}

void JRadioBase::UpdateCaption() {
    AdjustBounds();
    JButtonBase::UpdateCaption();
}

void JRadioBase::Loaded() {
    JButtonBase::Loaded();
    AdjustBounds();
}

void JRadioBase::AdjustBounds() {
    if (!fAutoSize || Reading(this)) return;
    const TBtnBitmap* strip = GetFaceBitmap();
    const int imageW = strip ? strip->Width() : 0, imageH = strip ? strip->RImageHeight() : 0;
    TCanvas measure;
    const TRect r = aCaption()->GetAdjustBounds(measure, GetFaceFont());
    SetBounds(Left(), Top(), r.Width() + imageW, std::max(r.Height(), imageH));
}

void JRadioBase::DrawButton(bool pressed, bool focused) {
    TBtnBitmap* strip = GetFaceBitmap();
    if (!strip) return;
    const bool checked = pressed || fSelected;
    auto image = strip->GetDrawImage(this, MouseOver(), checked ? (MouseOver() ? -1 : 1) : 0, false);
    const int iw = image->Width(), ih = image->Height();
    TBitmap work(Width(), Height());
    TCanvas& wc = *work.Canvas();
    wc.Brush()->SetStyle(bsSolid);
    wc.Brush()->SetColor(BackgroundColor());
    wc.FillRect(TRect{0, 0, Width(), Height()});
    const bool right = aCaption()->AlignHorz() == aRight;
    const int x = right ? Width() - iw : 0;
    int y = 0;
    if (aCaption()->AlignVert() == aMiddle)
        y = Height() / 2 - ih / 2;
    else if (aCaption()->AlignVert() == aBottom)
        y = Height() - ih;
    wc.Draw(x, y, image.get());
    // The focus frame inverts what shows around the image once it is drawn: on the image itself it
    // would turn the transparent colour into a visible one.
    if (focused) wc.DrawFocusRect(TRect{x, y, x + iw, y + ih});
    wc.Font()->Assign(GetFaceFont());
    TRect text = ClientRect();
    if (right)
        text.Right = Width() - iw;
    else
        text.Left = iw;
    aCaption()->DrawCaption(wc, Caption(), text, pressed, Enabled());
    Canvas()->Draw(0, 0, &work);
}

// ---------------------------------------------------------------------------------- check and radio

TBtnBitmap* TfcCheck::GetFaceBitmap() const {
    return THEME ? THEME->bkbCheck : nullptr;
}

void TfcCheck::Click() {
    SetSelected(!Selected());
    JRadioBase::Click();
}

TBtnBitmap* TfcRadio::GetFaceBitmap() const {
    return THEME ? THEME->bkbRadio : nullptr;
}

void TfcRadio::Click() {
    if (Parent() && fRadioGroup != 0) SelectOnClick();
    JRadioBase::Click();
}

void TfcRadio::SelectOnClick() {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TfcRadio*>(Parent()->Controls(i));
        if (other && other != this && other->fRadioGroup == fRadioGroup) other->SetSelected(false);
    }
    SetSelected(true);
}

int TfcRadio::GetRadioIndex() const {
    if (!Parent() || fRadioGroup == 0) return -1;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* r = dynamic_cast<TfcRadio*>(Parent()->Controls(i));
        if (r && r->fRadioGroup == fRadioGroup && r->Selected()) return r->fRadioIndex;
    }
    return -1;
}

void TfcRadio::SetRadioIndex(int value) {
    if (!Parent() || fRadioGroup == 0) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TfcRadio*>(Parent()->Controls(i)); r && r->fRadioGroup == fRadioGroup)
            r->SetSelected(r->fRadioIndex == value);
}
