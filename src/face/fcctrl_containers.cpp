// Themed containers and the paged container.

#include "face/fcctrl_containers.h"

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "face/pops.h"
#include "foundation/fn_popup.h"
#include "platform/vcl/forms.h"

namespace {
bool Loading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading);
}
} // namespace

// ------------------------------------------------------------------------------------ JFaceWinControl

JFaceWinControl::JFaceWinControl(TComponent* owner) : TCustomControl(owner) {}

void JFaceWinControl::ThemeChanged() {
    Invalidate();
}

void JFaceWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_HELP:
        // The message is answered here and not passed on, so the default handling does not ask for
        // help a second time.
        HelpRequest(this);
        m.Result = 1;
        break;
    case UM_THEMECHANGED:
        if (NeedUpdate(m, GetFace())) ThemeChanged();
        break;
    default:
        TCustomControl::Dispatch(m);
    }
}

// ----------------------------------------------------------------------------------------- JContainer

JContainer::JContainer(TComponent* owner) : JFaceWinControl(owner), fFrame(std::make_unique<TaFrame>(this)) {
    SetControlStyle(csAcceptsControls | csClickEvents);
    SetTabStop(false);
    // A frame change can switch the background on or off, so the colour is worked out again before
    // the repaint. The constructor itself does not call SetBkgrdColor, because GetFace is still
    // pure virtual here; derived constructors call it.
    fFrame->OnChange = [this](TObject*) {
        SetBkgrdColor();
        Invalidate();
    };
    SetBounds(0, 0, 185, 105);
}

JContainer::~JContainer() = default;

// The order decides: disabled comes before a frame without background, and that before the face.
// With no face the colour stays as it is.
void JContainer::SetBkgrdColor() {
    if (!Enabled()) {
        SetColor(THEME ? THEME->cDisabledBk : clBtnFace);
    } else if (fFrame->NoBkground()) {
        // Showing the parent's colour follows it when it changes.
        if (Parent())
            SetParentColor(true);
        else
            SetColor(THEME ? THEME->cFormBk : clBtnFace);
    } else if (const TFaceSet* face = GetFace()) {
        SetColor(face->Brush()->Color());
    }
}

void JContainer::ThemeChanged() {
    SetBkgrdColor();
    Invalidate();
}

void JContainer::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // Tells Windows that the background is done, so nothing is wiped before Paint draws the
        // frame, which avoids flicker.
        m.Result = 1;
        break;
    case CM_ENABLEDCHANGED:
        // The base handles the change first; the colour then follows the new enabled state.
        JFaceWinControl::Dispatch(m);
        SetBkgrdColor();
        Invalidate();
        break;
    default:
        JFaceWinControl::Dispatch(m);
    }
}

void JContainer::Paint() {
    fFrame->DrawFrm(*Canvas(), GetFace());
}

// -------------------------------------------------------------------------------------- JFaceWinJanus

JFaceWinJanus::JFaceWinJanus(TComponent* owner, TFaceID firstFace) : JFaceJanus(owner, firstFace) {
    SetBkgrdColor();
}

void JFaceWinJanus::SetVersionFace(TVersionFace v) {
    StoreVersionFace(v);
    SetBkgrdColor();
    Invalidate();
    // Children showing this container's colour follow it.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* child = dynamic_cast<JFaceWinControl*>(Controls(i))) child->Invalidate();
}

// --------------------------------------------------------------------------------------------- TLeafs

TLeafs::TLeafs(TComponent* owner) : JContainer(owner), fPageNames(std::make_unique<TStringList>()) {
    fPageNames->OnChange = [this](TObject* sender) { PageNamesOnChange(sender); };
    SetBkgrdColor();
}

TLeafs::~TLeafs() {
    // The handler captures this object, so it is taken off before the list is destroyed.
    if (fPageNames) fPageNames->OnChange = nullptr;
}

TFaceSet* TLeafs::GetFace() const {
    return THEME ? THEME->Pages : nullptr;
}

void TLeafs::SetPageNames(const TStrings& names) {
    fPageNames->Assign(&names);
}

// A Tag from 0 to 99 names one page; from 100 on, each decimal digit names a page. Tag 12 is on
// page 12 only, while 135 is on pages 1, 3 and 5. A Tag of digits can therefore reach only pages 0
// to 9.
bool TLeafs::TagOnPage(std::intptr_t tag, int page) {
    if (tag < 0) return true;
    if (tag < 100) return tag == page;
    for (std::intptr_t t = tag; t > 0; t /= 10)
        if (t % 10 == page) return true;
    return false;
}

void TLeafs::SetPageNumber(int value) {
    // While the form loads, the names and children may not be there yet, so the number is stored
    // without clamping or moving anything.
    if (Loading(this)) {
        fPageNumber = value;
        return;
    }
    const int last = fPageNames->Count() - 1;
    // The lower bound is applied first, so that an empty list, with last = -1, ends at -1.
    if (value < 0) value = 0;
    if (value > last) value = last;
    MovePages(value);
    // Runs even when the move was refused, and then marks the page that is still current.
    HiliteLab();
}

void TLeafs::MovePages(int page) {
    // This return also ends the round trip when marking a label clicks it and the click asks for
    // the page already shown.
    if (page == fPageNumber) return;
    // A rolling edit being left writes its value first, with its range check.
    for (int i = 0; i < ControlCount(); ++i)
        if (IsVista<JDbEditScroll>(Controls(i)))
            if (auto* edit = dynamic_cast<JDbEditScroll*>(static_cast<TVistaBox*>(Controls(i))->GetJEdit()))
                if (edit->CheckTrim()) break;
    if (ErrHint && ErrHint->ErrShowing()) return;
    const int old = fPageNumber;
    // Both refusals come before any state changes, so a refused switch leaves the page as it was.
    if (!DoBeforePageChange(old, page)) return;
    // The number must change before DoControlOnPage, which reads it to decide what to show. The
    // page being left is set only for that call.
    fPageNumber = page;
    fLeavingPage = old;
    DoControlOnPage();
    fLeavingPage = -1;
    DoAfterPageChange(old, page);
}

// A negative Left is the mark of a control moved away, so a second call does not shift it again. A
// control at 20 goes to -9980 and comes back to 20. Controls with a negative Tag or an alignment
// are left alone.
void TLeafs::DoControlOnPage() {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (c->Tag() < 0 || c->Align() != alNone) continue;
        if (TagOnPage(c->Tag(), fPageNumber)) {
            if (c->Left() < 0) {
                c->SetLeft(c->Left() + 10000);
                // Hidden by the program when its page was left: shown only if the program showed it since.
                const bool wasHidden = fHiddenOnPage.erase(c) > 0;
                // A control the program has made visible in the meantime is shown even if it was
                // recorded as hidden.
                c->SetVisible(c->Visible() || !wasHidden);
            }
        } else if (c->Left() >= 0) {
            // Only a control of the page the user leaves counts as hidden by the program; one given to a
            // page while another showed waits hidden for its page like every other.
            if (c->Visible() || fLeavingPage < 0 || !TagOnPage(c->Tag(), fLeavingPage)) {
                fHiddenOnPage.erase(c);
            } else {
                fHiddenOnPage.insert(c);
                // Asks to be told when the control is freed, so that Notification can drop the
                // pointer from the set.
                c->FreeNotification(this);
            }
            c->SetLeft(c->Left() - 10000);
            c->SetVisible(false);
        }
    }
}

void TLeafs::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove) fHiddenOnPage.erase(component);
    JContainer::Notification(component, operation);
}

// Adds to the list without clearing it. The Tag is compared as a whole number, so a control with
// Tag 135 is not listed on page 3 although TagOnPage puts it there.
void TLeafs::GetPageControls(std::vector<TControl*>& list) const {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (c->Tag() == fPageNumber || c->Tag() < 0 || c->Align() != alNone) list.push_back(c);
    }
}

bool TLeafs::DoBeforePageChange(int oldPage, int newPage) {
    bool allow = true;
    // Without a handler, or while loading, the change is allowed.
    if (BeforePageChange && !Loading(this)) BeforePageChange(this, oldPage, newPage, allow);
    return allow;
}

void TLeafs::DoAfterPageChange(int oldPage, int newPage) {
    if (AfterPageChange && !Loading(this)) AfterPageChange(this, oldPage, newPage);
}

bool TLeafs::PagesPopup() {
    if (fPageNames->Count() == 0) return false;
    const int chosen = Popup(fPageNames.get(), fPageNumber);
    if (chosen < 0) return false;
    SetPageNumber(chosen);
    // True means that a name was picked; the switch itself may still have been refused in
    // MovePages.
    return true;
}

void TLeafs::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    JContainer::MouseDown(b, s, x, y);
    if (b == mbRight && fAllowPagesPopup) PagesPopup();
}

void TLeafs::Dispatch(TMessage& m) {
    if (m.Msg == UM_CONTROLREQUEST) {
        if (m.WParam == 3) SetPageNumber(int(m.LParam));
        // Requests with another wParam end here too and do not reach the base.
        return;
    }
    JContainer::Dispatch(m);
}

// ---------------------------------------------------------------------------------- TLabVersionControl

void TLabVersionControl::Loaded() {
    TLeafs::Loaded();
    // The current scheme goes in as the starting value and is applied only when the reader answers
    // true.
    TVersionFace scheme = fLabVersion;
    if (OnLoaded_ReadVersionFace(this, scheme)) WLabVersion(scheme);
}
