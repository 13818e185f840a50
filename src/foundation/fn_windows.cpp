// Form placement, window groups, broadcast messages, focus on hidden pages and
// modal-like forms.

#include "foundation/fn_windows.h"

#include <vector>

#include "foundation/fn_canvas.h"
#include "platform/vcl/windowframe.h"

// Places forms on the screen or beside controls, closes or messages groups of open forms, moves
// the focus to controls on hidden pages, and runs forms as if modal. The group functions walk a
// copy of Screen's form list, and those that close forms or send messages check StillOpen first,
// since an earlier step may have destroyed a form. Modal behaviour comes in two ways: MessageLoop
// waits for the result itself, while TModalForm disables the other windows for as long as it
// exists and lets its caller run on.
TRect ControlToScreen(const TControl* control) {
    const TPoint p = control->Parent()
                         ? control->Parent()->ClientToScreen(TPoint{control->Left(), control->Top()})
                         : TPoint{control->Left(), control->Top()};
    return Bounds(p.X, p.Y, control->Width(), control->Height());
}

bool FormInScreen(TCustomForm* form) {
    // The frame the window manager adds is kept on the screen too.
    const TSize frame = ExpectedFrameSize(form);
    TRect r = Bounds(form->Left(), form->Top(), form->Width() + frame.cx, form->Height() + frame.cy);
    const bool moved = RectInScreen(r);
    // Only the position is taken from r, because r includes the frame. With a frame of 8 x 30, a
    // form of 800 x 600 is checked as 808 x 630 but must be set to 800 x 600 again, or it would
    // grow with each move.
    if (moved) form->SetBounds(r.Left, r.Top, form->Width(), form->Height());
    return moved;
}

namespace {

// Aligns the form's own bounds to the reference without adding the window frame, unlike
// AlignFormToScreen. The bounds are set in either case; the result passes on what AlignD2 reports.
bool PlaceForm(TAlignD2Horz horz, TAlignD2Vert vert, TCustomForm* form, int margin, const TRect& reference) {
    TRect r;
    const bool moved = AlignD2(horz, vert, form->BoundsRect(), r, margin, reference);
    form->SetBoundsRect(r);
    return moved;
}

// The "Frame" component is optional: for a form without one the cast gives null and nothing
// happens.
void ShowFrame(TCustomForm* form, bool show) {
    if (auto* frame = dynamic_cast<TControl*>(form->FindComponent("Frame"))) frame->SetVisible(show);
}

} // namespace

bool AlignFormToControl(TAlignD2Horz horz, TAlignD2Vert vert, TCustomForm* form, int margin,
                        const TControl* control) {
    return PlaceForm(horz, vert, form, margin, ControlToScreen(control));
}

bool AlignFormToScreen(TAlignD2Horz horz, TAlignD2Vert vert, TCustomForm* form, int margin) {
    // The hook's answer goes before Screen, which is read only while no hook is set and must exist
    // then.
    const TSize s = PrimaryScreenSize ? PrimaryScreenSize() : TSize{Screen->Width(), Screen->Height()};
    // The window's place is its frame's corner and its size the client's: the frame the window manager
    // adds (its title bar above all) is aligned with it, so a window at the screen's foot shows whole.
    const TSize frame = ExpectedFrameSize(form);
    const TRect outer = Bounds(form->Left(), form->Top(), form->Width() + frame.cx, form->Height() + frame.cy);
    TRect r;
    const bool moved = AlignD2(horz, vert, outer, r, margin, TRect{0, 0, s.cx, s.cy});
    form->SetBounds(r.Left, r.Top, form->Width(), form->Height());
    return moved;
}

void AlignFormToControlAsCombo(TCustomForm* form, const TControl* control) {
    const TRect c = ControlToScreen(control);
    const int screenHeight = PrimaryScreenSize ? PrimaryScreenSize().cy : Screen->Height();
    const int h = form->Height();
    // Below the control if the form ends above the screen's foot, otherwise on top of it. On a
    // screen 768 high, with a control from 680 to 700, a form 60 high starts at 700, while one 100
    // high would reach 800 and so starts at 580.
    const int top = c.Bottom + h < screenHeight ? c.Bottom : c.Top - h;
    form->SetBounds(c.Left, top, c.Width(), h);
    // Only the height was considered so far; this also corrects a form that sticks out at a side
    // or at the top.
    FormInScreen(form);
}

void AlignFormToControl(TCustomForm* form, TFormAlign align, const TControl* control) {
    // faAsPopup without a control has nothing to hang from and ends up as the centred dialog
    // below.
    if (align == faAsPopup && control) {
        ShowFrame(form, true);
        // Read before the border is removed. The borderless form then gets this as its full
        // height, so the room for its contents stays the same.
        const int clientHeight = form->ClientHeight();
        form->SetBorderStyle(bsNone);
        form->SetHeight(clientHeight);
        AlignFormToControlAsCombo(form, control);
        return;
    }
    ShowFrame(form, false);
    if (align == faMousePos) {
        form->SetBorderStyle(bsToolWindow);
        const TPoint p = Mouse->CursorPos();
        form->SetBounds(p.X, p.Y, form->Width(), form->Height());
        FormInScreen(form);
        return;
    }
    form->SetBorderStyle(bsDialog);
    AlignFormToScreen(d2Center, d2Middle, form, 0);
}

void AdjustHeight(TControl* control, const TFont& font) {
    // A font height of 16 gives a control height of 24, whatever border the control has.
    control->SetHeight(GetFontHeight(font) + 8);
}

bool IsAnyModals() {
    return IsAnyFormModal();
}

bool IsMainFormForeground() {
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    return main && main->Active();
}

namespace {

// Returns a copy, because Screen's own list changes while forms close, and walking it by index
// would then skip entries.
std::vector<TCustomForm*> OpenForms() {
    std::vector<TCustomForm*> forms;
    if (!Screen) return forms;
    for (int i = 0; i < Screen->FormCount(); ++i)
        forms.push_back(Screen->Forms(i));
    return forms;
}

// Compares addresses only and never looks into the form, so it can be asked about a pointer whose
// form is already gone.
bool StillOpen(TCustomForm* form) {
    for (TCustomForm* f : OpenForms())
        if (f == form) return true;
    return false;
}

void Pump() {
    if (Application) Application->ProcessMessages();
}

} // namespace

void CloseFormsWhere(const std::function<bool(TCustomForm*)>& test) {
    for (TCustomForm* f : OpenForms())
        if (StillOpen(f) && test(f)) f->Close();
    Pump();
}

void CloseClassWindows(TCustomForm* form) {
    const AnsiString name = form->ClassName();
    CloseFormsWhere([&](TCustomForm* f) { return f != form && f->ClassName() == name; });
}

void CloseWindows(TCustomForm* except) {
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    for (TCustomForm* f : OpenForms()) {
        // StillOpen has to come first, since FormState reads from the form. Modal forms are left
        // open here, while CloseAllForms closes them too.
        if (!StillOpen(f) || f == main || f == except || (f->FormState() & fsModal)) continue;
        f->Close();
        // Messages are handled after each close, so a form whose deletion was postponed can leave
        // Screen's list before the next StillOpen check.
        Pump();
    }
}

void CloseAllForms() {
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    for (TCustomForm* f : OpenForms()) {
        if (!StillOpen(f) || f == main) continue;
        f->Close();
        Pump();
    }
}

void FormAnons(Cardinal msg, WPARAM wParam, LPARAM lParam) {
    for (TCustomForm* f : OpenForms())
        if (StillOpen(f)) f->Perform(msg, wParam, lParam);
}

namespace {

// A control gets the message before its children do, and the parent passed in gets none itself. A
// control that fails the class test is still searched, so matching controls inside it are reached.
void SendDown(TWinControl* parent, Cardinal msg, WPARAM wParam, LPARAM lParam,
              const std::function<bool(TControl*)>& isClass) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!isClass || isClass(c)) c->Perform(msg, wParam, lParam);
        if (auto* w = dynamic_cast<TWinControl*>(c)) SendDown(w, msg, wParam, lParam, isClass);
    }
}

} // namespace

void Anons(Cardinal msg, WPARAM wParam, LPARAM lParam) {
    // The null pointer becomes an empty function, which SendDown takes as no class test.
    Anons(msg, wParam, lParam, nullptr);
}

void Anons(Cardinal msg, WPARAM wParam, LPARAM lParam, const std::function<bool(TControl*)>& isClass) {
    for (TCustomForm* f : OpenForms())
        if (StillOpen(f)) SendDown(f, msg, wParam, lParam, isClass);
}

TCustomForm* FindForm(const AnsiString& name) {
    for (TCustomForm* f : OpenForms())
        if (f->Name() == name) return f;
    return nullptr;
}

TCustomForm* SearchWindow(const TCustomForm* excluded, const AnsiString& className, const AnsiString& title,
                          const AnsiString& property) {
    for (TCustomForm* f : OpenForms()) {
        if (f == excluded) continue;
        if (!className.empty() && f->ClassName() != className) continue;
        if (!title.empty() && f->Caption() != title) continue;
        // A property whose value is 0 counts as not present.
        if (!property.empty() && f->GetProp(property) == 0) continue;
        return f;
    }
    return nullptr;
}

void KillMessage(HWND window, Cardinal msg) {
    if (msg == WM_QUIT) return;
    RemovePendingMessage(window, msg);
}

void SetFocusEx(TWinControl* control) {
    // A control that already has the focus ends the call here, before any page or form is touched.
    if (!control || control->Focused()) return;
    TControl* child = control;
    // Walks outward from the control, with child always the ancestor directly below p. For a
    // control in a panel on a page with Tag 2, child is that page when p reaches the TFolio, so 2
    // is sent and not the control's own Tag.
    for (TWinControl* p = control->Parent(); p; child = p, p = p->Parent()) {
        if (p->ClassName() == "TFolio") p->Perform(WM_JIX_REQUEST, 3, child->Tag());
        if (auto* f = dynamic_cast<TCustomForm*>(p); f && !(f->FormState() & fsModal)) f->Show();
    }
    // Tested last, because a control on a hidden page can take the focus only after the walk above
    // has shown its page and form.
    if (control->CanFocus()) control->SetFocus();
}

TModalResult MessageLoop(TCustomForm* form) {
    const TCursor before = Screen->Cursor();
    // The caller may have set an hourglass; the form gets the normal cursor while it waits, and
    // the old one returns at the end.
    Screen->SetCursor(crDefault);
    // The form runs as if modal: it belongs to the window it was opened from, and Esc cancels it.
    form->SetLocalModal(true);
    form->Show();
    // Clears a result left from an earlier run, which would otherwise end the loop at once.
    form->SetModalResult(mrNone);
    RunModalTestAnswer(form);
    Application->ProcessMessages();
    // A form hidden without a result also ends the loop, and the answer is then mrNone.
    while (form->ModalResult() == mrNone && form->Visible()) {
        if (Application->Terminated()) {
            form->SetModalResult(mrCancel);
            break;
        }
        Application->HandleMessage();
    }
    form->SetLocalModal(false);
    Screen->SetCursor(before);
    return form->ModalResult();
}

TShiftState GetShiftKeys() {
    return static_cast<TShiftState>(GetShiftState() & (ssShift | ssAlt | ssCtrl));
}

TShiftState GetMouseDown() {
    return static_cast<TShiftState>(GetShiftState() & (ssLeft | ssRight | ssMiddle));
}

bool IsMouseInsideControl(const TControl* control) {
    return ControlToScreen(control).Contains(Mouse->CursorPos());
}

TModalForm::TModalForm(TCustomForm* form, TCursor cursor) : fForm(form) {
    fCursorBefore = Screen->Cursor();
    Screen->SetCursor(cursor);
    // A control in the middle of a drag would keep receiving the mouse although its window is
    // about to be disabled. It is told to cancel first, then the capture is taken away.
    if (Mouse->Capture()) {
        Mouse->Capture()->Perform(WM_CANCELMODE, 0, 0);
        Mouse->SetCapture(nullptr);
    }
    // Has to be read before Show below, which makes the new form the active one.
    fActiveBefore = Screen->ActiveForm();
    for (TCustomForm* f : OpenForms()) {
        // Forms that are already disabled are not recorded, so the destructor leaves them so. With
        // two of these objects nested, ending the inner one does not enable windows the outer one
        // still holds disabled.
        if (f == form || !f->Enabled()) continue;
        f->SetEnabled(false);
        fDisabled.push_back(f);
    }
    form->Show();
    form->Perform(CM_ACTIVATE, 0, 0);
    form->SetModalResult(mrNone);
}

// The form must outlive this object, as fForm is used here without a check. The other windows are
// enabled before the form is hidden; otherwise Windows would find no enabled window of this
// program to activate and could bring another program to the front.
TModalForm::~TModalForm() {
    fForm->Perform(CM_DEACTIVATE, 0, 0);
    for (TCustomForm* f : fDisabled)
        if (StillOpen(f)) f->SetEnabled(true);
    fForm->Hide();
    // The form active before may have been closed meanwhile, so it is looked up again before it
    // gets the focus.
    if (fActiveBefore && StillOpen(fActiveBefore) && fActiveBefore->CanFocus()) fActiveBefore->SetFocus();
    Screen->SetCursor(fCursorBefore);
}

TModalForm* ModalMake(TCustomForm* form, TCursor cursor) {
    return new TModalForm(form, cursor);
}

// Ends the modal state through the destructor and clears the caller's own pointer; a null pointer
// is allowed.
void ModalFree(TModalForm*& modal) {
    delete modal;
    modal = nullptr;
}
