#pragma once
// Placing forms on the screen and next to controls, closing groups of windows,
// sending messages to all forms or controls, finding forms, moving the focus to
// a control on a hidden page, the keyboard and mouse state, a form run as a
// local message loop, and a form shown as if modal while the caller runs.

#include "foundation/fn_forms.h"
#include "platform/vcl/forms.h"

// The control's bounds in screen coordinates.
TRect ControlToScreen(const TControl* control);
// Keeps a form inside the primary screen; whether it moved.
bool FormInScreen(TCustomForm* form);

bool AlignFormToControl(TAlignD2Horz horz, TAlignD2Vert vert, TCustomForm* form, int margin,
                        const TControl* control);
bool AlignFormToScreen(TAlignD2Horz horz, TAlignD2Vert vert, TCustomForm* form, int margin);
// As a drop-down (faAsPopup with a control), at the mouse (faMousePos) or
// centred as a dialog.
void AlignFormToControl(TCustomForm* form, TFormAlign align, const TControl* control);
// Left edge at the control's, below it (above when the form would leave the
// screen), as wide as it.
void AlignFormToControlAsCombo(TCustomForm* form, const TControl* control);
// The control's height becomes the font's height plus 8 times the border
// height.
void AdjustHeight(TControl* control, const TFont& font);

bool IsAnyModals();
bool IsMainFormForeground();
// Closes every open form for which the test holds, handling messages
// afterwards.
void CloseFormsWhere(const std::function<bool(TCustomForm*)>& test);
template <class T> void CloseClassWindows() {
    CloseFormsWhere([](TCustomForm* f) { return dynamic_cast<T*>(f) != nullptr; });
}
// Every other open form of the same class name.
void CloseClassWindows(TCustomForm* form);
// Every open form that is not modal, not the main form and not the given one.
void CloseWindows(TCustomForm* except = nullptr);
// Every open form but the main form.
void CloseAllForms();
void FormAnons(Cardinal msg, WPARAM wParam, LPARAM lParam);
// To every control of every open form, at every depth (with a class test: only
// those that pass).
void Anons(Cardinal msg, WPARAM wParam, LPARAM lParam);
void Anons(Cardinal msg, WPARAM wParam, LPARAM lParam, const std::function<bool(TControl*)>& isClass);
TCustomForm* FindForm(const AnsiString& name);
// The first open form other than excluded whose class name and caption equal the given ones and which
// carries the named window property (each tested only when given). Only this program's windows are
// searched.
TCustomForm* SearchWindow(const TCustomForm* excluded, const AnsiString& className, const AnsiString& title,
                          const AnsiString& property = AnsiString());
// Removes one posted message of that kind waiting for the window. A quit request is no queued message
// here (ending the loop is the application's flag), so there is none to take away or post again.
void KillMessage(HWND window, Cardinal msg);
// Shows the page that holds the control (portfolio containers get message
// 0x7411 with wParam 3 and the page's Tag), shows its form, then focuses the
// control.
void SetFocusEx(TWinControl* control);
// Shows the form and handles messages until it has a modal result or is hidden
// (Cancel when the application is ending).
TModalResult MessageLoop(TCustomForm* form);

TShiftState GetShiftKeys();
// The mouse buttons held down now (ssLeft, ssRight, ssMiddle).
TShiftState GetMouseDown();
bool IsMouseInsideControl(const TControl* control);

// A form shown as if modal: the other windows are disabled while it exists.
class TModalForm : public TObject {
public:
    TModalForm(TCustomForm* form, TCursor cursor);
    ~TModalForm() override;
    TModalForm(const TModalForm&) = delete;
    TModalForm& operator=(const TModalForm&) = delete;

    TCustomForm* Form() const { return fForm; }

private:
    TCustomForm* fForm;
    TCustomForm* fActiveBefore = nullptr;
    std::vector<TCustomForm*> fDisabled;
    TCursor fCursorBefore = crDefault;
};
TModalForm* ModalMake(TCustomForm* form, TCursor cursor);
void ModalFree(TModalForm*& modal);

constexpr Cardinal WM_JIX_REQUEST = 0x7411;
