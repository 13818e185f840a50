// The input dialogs.

#include "shell/dlg_input.h"

#include <cmath>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_money.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// The parts of a caption-and-label text.
struct TCaptionLabel {
    AnsiString Caption;
    AnsiString Label;
    // Tells "Name" (false) from "Name|" (true, with an empty Label), which ApplyCaptionLabel
    // treats differently.
    bool HasLabel = false;
};

// Splits at the first bar only: "Name|A|B" gives the caption "Name" and the label "A|B".
TCaptionLabel SplitCaptionLabel(const AnsiString& text) {
    const size_t bar = text.find('|');
    if (bar == AnsiString::npos) return {text, AnsiString(), false};
    return {text.substr(0, bar), text.substr(bar + 1), true};
}

// The help text with the dialog's own page when it names none.
AnsiString HelpOr(const AnsiString& help, const char* page) {
    const size_t bar = help.find('|');
    const AnsiString topic = bar == AnsiString::npos ? help : help.substr(0, bar);
    if (!topic.empty()) return help;
    // An empty text becomes the page alone and "|More" becomes the page followed by "|More", so
    // the caller's link caption survives.
    return AnsiString(page) + (bar == AnsiString::npos ? AnsiString() : help.substr(bar));
}

// The dialog's caption and label from the caller's text and the dialog's defaults; the label falls back
// to the caption only for the text dialog.
void ApplyCaptionLabel(TFInput& dlg, const AnsiString& text, const char* caption, const char* label,
                       bool captionAsLabel) {
    const TCaptionLabel parts = SplitCaptionLabel(text);
    dlg.SetDialogCaption(parts.Caption.empty() ? AnsiString(caption) : parts.Caption);
    // With captionAsLabel set, "Name" labels the edit "Name", while "Name|" and an empty text both
    // get the default label.
    if (parts.HasLabel && !parts.Label.empty())
        dlg.Label1->SetCaption(parts.Label);
    else if (!parts.HasLabel && captionAsLabel && !parts.Caption.empty())
        dlg.Label1->SetCaption(parts.Caption);
    else
        dlg.Label1->SetCaption(label);
}

TKnopkaKind RollKnob(TRollKind kind) {
    switch (kind) {
    case rkYear:
        return knopRolYear;
    case rkMoney:
        return knopRolMoney;
    case rkHMTime:
        return knopRolHMTime;
    case rkDuration:
        return knopRolDuration;
    default:
        return knopRolNumber;
    }
}

const char* RollLabel(TRollKind kind) {
    switch (kind) {
    case rkYear:
        return "Year";
    case rkMoney:
        return "Amount";
    case rkHMTime:
    case rkDuration:
        return "Time";
    default:
        return "Number";
    }
}

} // namespace

// ----------------------------------------------------------------------------------------- TRollEdit

TRollEdit::TRollEdit(TComponent* owner) : TfcDbEditScroll(owner) {
    // fKind still has its initial value here, so the edit starts as a number edit until SetKind is
    // called.
    SetFakeDisplayLabel(RollLabel(fKind));
    SetKnopkaKind(RollKnob(fKind));
}

void TRollEdit::SetKind(TRollKind v) {
    fKind = v;
    // A label given through SetDisplayLabel outlives a change of kind; only the automatic one
    // follows the kind.
    if (!fLabelled) SetFakeDisplayLabel(RollLabel(v));
    // The limits depend on the kind as well as on the stored range, since money treats 0 to 0
    // specially, so they are worked out again.
    ApplyRange();
    SetKnopkaKind(RollKnob(v));
}

void TRollEdit::SetDisplayLabel(const AnsiString& v) {
    fLabelled = true;
    SetFakeDisplayLabel(v);
}

void TRollEdit::SetRange(Int64 minimum, Int64 maximum) {
    fMin = minimum;
    fMax = maximum;
    ApplyRange();
}

// Works on copies, so Minimum and Maximum keep returning what the caller set, not the adjusted
// limits.
void TRollEdit::ApplyRange() {
    Int64 lo = fMin, hi = fMax;
    // A money edit has no open range of its own: 0 to 0 would take only 0.
    if (fKind == rkMoney && lo == 0 && hi == 0) {
        lo = -2000000000;
        hi = 2000000000;
    }
    // The underlying edit takes int limits. Clamping before the casts turns 5000000000 into
    // 2147483647 instead of a wrapped number.
    lo = std::clamp<Int64>(lo, INT32_MIN, INT32_MAX);
    hi = std::clamp<Int64>(hi, INT32_MIN, INT32_MAX);
    WFakeMin(int(lo));
    WFakeMax(int(hi));
}

void TRollEdit::SetValue(Currency v) {
    // Only money keeps its fraction; for the other kinds 12.75 is shown as 12.
    WFakeValue(fKind == rkMoney ? CurrToStr(v) : IntToStr(v.Trunc()));
}

bool TRollEdit::GetValue(Currency& v) {
    switch (fKind) {
    case rkMoney:
        return TryGetAsMoney(v);
    case rkHMTime:
    case rkDuration: {
        int minutes = 0;
        // The time kinds are read as whole minutes into a local, so v is untouched when the text
        // is refused.
        if (!TryGetAsShortTime(minutes)) return false;
        v = Currency(minutes);
        return true;
    }
    default: {
        int n = 0;
        if (!TryGetAsInteger(n)) return false;
        v = Currency(n);
        return true;
    }
    }
}

// -------------------------------------------------------------------------------------------- TFInput

TFInput::TFInput(TComponent* owner, const AnsiString& help, const AnsiString& caption)
    : TFDlgBasePas1(owner, help, caption) {
    SetClientWidth(400);
    SetClientHeight(150);
    Label1 = new TfcLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetAutoSize(true);
    Label1->SetBounds(16, 49, 120, 16);
    Edit1 = new TEditBox(this);
    Edit1->SetName("Edit1");
    Edit1->SetParent(this);
    Edit1->SetBounds(16, 69, 368, 22);
    Edit1->SetTabOrder(0);
    Label1->SetFocusControl(Edit1);
    LabRange = new TfcLabel(this);
    LabRange->SetName("LabRange");
    LabRange->SetParent(this);
    LabRange->SetAutoSize(true);
    LabRange->SetBounds(16, 95, 200, 16);
    // Stays hidden unless ShowRange has a real range to show.
    LabRange->SetVisible(false);
    PlaceButtons();
    SetActiveControl(Edit1);
}

// Call this before setting up the edit: text, length limit or handlers given to the old Edit1 are
// lost with it. The form owns the returned edit.
TRollEdit* TFInput::MakeRollEdit(TRollKind kind) {
    auto* roll = new TRollEdit(this);
    roll->SetKind(kind);
    roll->SetParent(this);
    // The place is copied from the old edit, so this must come before the delete.
    roll->SetBounds(Edit1->Left(), Edit1->Top(), 120, Edit1->Height());
    delete Edit1;
    Edit1 = roll;
    // Named only after the old edit is gone, because two components of one owner may not share a
    // name.
    roll->SetName("Edit1");
    // OK takes the value only when the edit holds one of its kind and range.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this, roll](TObject*) {
        Currency v;
        if (roll->GetValue(v)) SetModalResult(mrOk);
    };
    roll->SetTabOrder(0);
    // The constructor pointed the label and the active control at the edit just deleted, so both
    // are set again.
    Label1->SetFocusControl(roll);
    SetActiveControl(roll);
    return roll;
}

void TFInput::RequireText() {
    // Any character counts, so a single space enables OK; callers that need more must trim the
    // result themselves.
    const auto update = [this](TObject*) { BtnOK->SetEnabled(!Edit1->Text().empty()); };
    Edit1->OnChange = update;
    // Run once by hand so that the button is right for the text already in the edit, before any
    // change is made.
    update(nullptr);
}

void TFInput::PlaceBelow(TControl* control) {
    fBelow = control;
    // Without this the form's own positioning could override the place chosen in BeforeShowing. A
    // null control leaves the default position.
    if (control) SetPosition(poDesigned);
}

void TFInput::BeforeShowing() {
    TFDlgBasePas1::BeforeShowing();
    if (!fBelow) return;
    const TRect r = ControlToScreen(fBelow);
    // The window's top-left corner goes to the control's bottom-left: a control at left 100 with
    // bottom 300 puts a window 400 wide at 100 to 500, starting at 300. RectInScreen may then
    // shift it.
    TRect place = Bounds(r.Left, r.Bottom, Width(), Height());
    RectInScreen(place);
    SetBounds(place.Left, place.Top, Width(), Height());
}

// ------------------------------------------------------------------------------------ input functions

bool InputString(AnsiString& text, const AnsiString& captionLabel, const AnsiString& help, int maxLength,
                 TControl* control) {
    TFInput dlg(Application, HelpOr(help, "Q_0200-Input_string.htm"), "Text Input");
    ApplyCaptionLabel(dlg, captionLabel, "Text Input", "Text:", true);
    dlg.Edit1->SetMaxLength(maxLength);
    dlg.Edit1->SetText(text);
    // Comes after the text is set, since it takes the first state of OK from the edit.
    dlg.RequireText();
    dlg.PlaceBelow(control);
    if (dlg.ShowModal() != mrOk) return false;
    text = dlg.Edit1->Text();
    return true;
}

namespace {

// Shared by both filter dialogs; the caller has already set the labels and limits. RequireText is
// not used here, so OK with an empty edit is possible and means no filter.
int RunFilter(TFInput& dlg, AnsiString& text) {
    dlg.Edit1->SetText(text);
    // Cancel gets a result of its own, so the switch below can tell it (-1) from the window being
    // closed in another way (2).
    dlg.BtnCancel->SetModalResult(mrCancelFilter);
    auto* clear = new TfcButton(&dlg);
    clear->SetName("BtnClear");
    clear->SetParent(&dlg);
    clear->SetCaption("C&lear");
    clear->SetModalResult(mrClearFilter);
    clear->SetBounds(8, dlg.BtnOK->Top(), clear->Width(), clear->Height());
    switch (dlg.ShowModal()) {
    case mrOk:
        text = dlg.Edit1->Text();
        // An emptied edit is reported like Clear, so callers have one code for "no filter".
        return text.empty() ? -2 : 0;
    case mrClearFilter:
        text.clear();
        return -2;
    case mrCancelFilter:
        return -1;
    default:
        return 2;
    }
}

} // namespace

int InputFilter(AnsiString& text, const AnsiString& captionLabel, const AnsiString& help, TControl* control,
                int maxLength) {
    TFInput dlg(Application, HelpOr(help, "Q_3000-Input_Filter.htm"), "Input filter parameter");
    ApplyCaptionLabel(dlg, captionLabel, "Input filter parameter", "Filter:", false);
    dlg.Edit1->SetMaxLength(maxLength);
    dlg.PlaceBelow(control);
    return RunFilter(dlg, text);
}

int InputFilterZip(AnsiString& text, TControl* control) {
    TFInput dlg(Application, "Q_3010-Input_Postcode.htm", "Postcode filter");
    dlg.Label1->SetCaption("Postcode:");
    dlg.Edit1->SetCharCase(ecUpperCase);
    dlg.Edit1->SetMaxLength(10);
    dlg.Edit1->SetWidth(120);
    dlg.PlaceBelow(control);
    return RunFilter(dlg, text);
}

namespace {

// Runs a rolling input dialog; on OK the value read from the edit. The window stays open while the edit
// refuses its text, and the caller's value is left as it was unless OK is taken.
bool RunRoll(TFInput& dlg, Currency& value) {
    // Needs MakeRollEdit to have been called first; with the plain edit RollEdit gives null.
    TRollEdit* edit = dlg.RollEdit();
    edit->SetValue(value);
    // The close handler fills this copy, and value is written only after OK. The handler refers to
    // locals of this function, so the dialog must not be shown again once it returns.
    Currency taken = value;
    dlg.OnCloseQuery = [&](TObject*, bool& canClose) {
        if (dlg.ModalResult() == mrOk && !edit->GetValue(taken)) canClose = false;
    };
    if (dlg.ShowModal() != mrOk) return false;
    value = taken;
    return true;
}

void ShowRange(TFInput& dlg, bool show, Int64 minimum, Int64 maximum) {
    // A range of 0 to 0 means no limits of the caller's, so there is nothing to show; 1 to 12
    // reads "Min: 1 - Max: 12".
    if (!show || minimum >= maximum) return;
    dlg.LabRange->SetCaption("Min: " + IntToStr(minimum) + " - Max: " + IntToStr(maximum));
    dlg.LabRange->SetVisible(true);
}

} // namespace

// Takes the maximum before the minimum, the reverse of SetRange and ShowRange; swapped arguments
// would still compile.
bool InputNumber(int& value, const AnsiString& captionLabel, const AnsiString& help, bool showRange, int maximum,
                 int minimum) {
    TFInput dlg(Application, HelpOr(help, "Q_0205-Scroll_control.htm"), "Input Number");
    ApplyCaptionLabel(dlg, captionLabel, "Input Number", "Value:", false);
    TRollEdit* edit = dlg.MakeRollEdit(rkNumber);
    edit->SetRange(minimum, maximum);
    edit->SetDisplayLabel("Number");
    ShowRange(dlg, showRange, minimum, maximum);
    Currency v(value);
    if (!RunRoll(dlg, v)) return false;
    value = int(v.Trunc());
    return true;
}

bool InputYear(int& value, const AnsiString& captionLabel, const AnsiString& help) {
    TFInput dlg(Application, HelpOr(help, "Q_0205-Scroll_control.htm"), "Input Number");
    ApplyCaptionLabel(dlg, captionLabel, "Input Number", "Value:", false);
    TRollEdit* edit = dlg.MakeRollEdit(rkYear);
    // The limits are fixed here, so no range is taken from the caller or shown.
    edit->SetRange(1, 9999);
    edit->SetDisplayLabel("Year");
    Currency v(value);
    if (!RunRoll(dlg, v)) return false;
    value = int(v.Trunc());
    return true;
}

bool InputMoney(Currency& value, const AnsiString& captionLabel, const AnsiString& help, bool showRange,
                int maximum, int minimum) {
    TFInput dlg(Application, HelpOr(help, "Q_0205-Scroll_control.htm"), "Input Currency");
    ApplyCaptionLabel(dlg, captionLabel, "Input Currency", "Amount:", false);
    TRollEdit* edit = dlg.MakeRollEdit(rkMoney);
    // With 0 and 0 the edit accepts -2000000000 to 2000000000, and ShowRange then shows nothing.
    edit->SetRange(minimum, maximum);
    edit->SetDisplayLabel("Amount");
    ShowRange(dlg, showRange, minimum, maximum);
    Currency v = value;
    if (!RunRoll(dlg, v)) return false;
    value = v;
    return true;
}

bool InputHMTime(int& minutes, const AnsiString& captionLabel, const AnsiString& help, int maximum, int minimum) {
    TFInput dlg(Application, HelpOr(help, "Q_0205-Scroll_control.htm"), "Input Time");
    ApplyCaptionLabel(dlg, captionLabel, "Input Time", "Time:", false);
    // The test is for exactly 5940; a maximum of 1439, for example, gives the time-of-day kind.
    TRollEdit* edit = dlg.MakeRollEdit(maximum == 5940 ? rkDuration : rkHMTime);
    edit->SetRange(minimum, maximum);
    edit->SetDisplayLabel("Time");
    Currency v(minutes);
    if (!RunRoll(dlg, v)) return false;
    minutes = int(v.Trunc());
    return true;
}
