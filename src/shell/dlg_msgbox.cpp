// The themed message box and the HTML choice page.

#include "shell/dlg_msgbox.h"

#include <algorithm>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/pops.h"
#include "foundation/fn_drawing.h"
#include "foundation/fn_system.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/format.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/services.h"
#include "shell/dlg_parts.h"

namespace {

// Builds the themed message box and a small modal page that shows HTML. The message hooks lead to
// ShowMsg, which makes a fresh TFMsg, chooses its buttons with SetButtons and runs Execute;
// Execute fills the box through Prepare and shows it modally. Prepare records the kind, and
// Activate later reads it to choose the sound. ShowHtmlMessage stands apart: it hosts a browser in
// a form of its own and turns the clicked link into the answer.
constexpr TColor kMsgColor = 15660535; // the RGB colour F7F5EE
// A floor for the height: Prepare adds 99 to the paragraph's height, so a paragraph up to 128 high
// leaves the box at 227.
constexpr int kMinClientHeight = 227;

TResWav MsgKindSound(TMsgBoxType kind) {
    switch (kind) {
    case mbtINFO:
    case mbtQUEST:
        return wavREMIND;
    case mbtEXCL:
    case mbtWARN:
        return wavWARNING;
    case mbtACCESS:
    case mbtSTOP:
        return wavASTERISK;
    case mbtERR:
    case mbtAPPERR:
        return wavERROR;
    }
    return wavNone;
}

// The top is worked out from the form's current client height (227 gives 178), so the form must be
// sized first. The anchors are left and bottom: a button follows the lower edge when the box grows
// taller, but Prepare has to move it when the box grows wider.
TfcButton* MakeButton(TFMsg* form, const char* name, int left, const char* caption, TModalResult result) {
    auto* b = new TfcButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetBounds(left, form->ClientHeight() - 16 - 33, 97, 33);
    b->SetAnchors(akLeft | akBottom);
    b->SetCaption(caption);
    b->SetModalResult(result);
    return b;
}

} // namespace

// Used by Prepare only when the message brings no heading of its own.
AnsiString MsgKindHeading(TMsgBoxType kind) {
    switch (kind) {
    case mbtINFO:
    case mbtEXCL:
        return "Information";
    case mbtACCESS:
        return "Access Denied";
    case mbtERR:
        return "Error";
    case mbtAPPERR:
        return "Application Error";
    case mbtSTOP:
        return "Stop";
    case mbtQUEST:
        return "Question";
    case mbtWARN:
        return "Warning";
    }
    return "";
}

// The two error kinds share one picture, so only the heading tells them apart.
AnsiString MsgKindPicture(TMsgBoxType kind) {
    switch (kind) {
    case mbtINFO:
        return "IMG_INFO";
    case mbtEXCL:
        return "IMG_EXCL";
    case mbtACCESS:
        return "IMG_ACCESS";
    case mbtERR:
    case mbtAPPERR:
        return "IMG_ERR";
    case mbtSTOP:
        return "IMG_STOP";
    case mbtQUEST:
        return "IMG_QUEST";
    case mbtWARN:
        return "IMG_WARN";
    }
    return "";
}

// -------------------------------------------------------------------------------------------- TFMsg

TFMsg::TFMsg(TComponent* owner) : TFBaseForm(owner) {
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetColor(kMsgColor);
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    SetClientWidth(481);
    // The client size must be set before the buttons are made, because MakeButton reads it.
    SetClientHeight(kMinClientHeight);

    Head1 = MakeHeadBar(this, "", 62);
    Foot1 = MakeFootBar(this, 33);

    Image1 = new TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetBounds(8, 8, 48, 48);
    Image1->SetAutoSize(true);
    Image1->SetCenter(true);
    Image1->SetTransparent(true);

    fcParagraph1 = new TfcParagraph(this);
    fcParagraph1->SetName("fcParagraph1");
    fcParagraph1->SetParent(this);
    fcParagraph1->SetBounds(64, 49, 401, 100);
    fcParagraph1->SetSpacing(4);
    fcParagraph1->aFrame()->SetSides(0);
    fcParagraph1->aFrame()->SetNoBkground(true);

    // The rightmost button comes first in the tab order, so the focus starts there; none is the default.
    Btn3 = MakeButton(this, "Btn3", 368, "Cancel", mrCancel);
    // Btn3 is the one button visible in each set, so Escape has a button to press whatever
    // SetButtons chose.
    Btn3->SetCancel(true);
    Btn2 = MakeButton(this, "Btn2", 264, "No", mrNo);
    Btn2->SetVisible(false);
    Btn1 = MakeButton(this, "Btn1", 160, "Yes", mrYes);
    Btn1->SetVisible(false);
    Btn3->SetTabOrder(0);
    SetActiveControl(Btn3);

    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    // The timer stays off until Prepare meets a message that begins with "~".
    Timer1->SetEnabled(false);
    // Ticks are 400 ms apart and FlashForm runs on the odd ones, so its calls are 800 ms apart.
    Timer1->SetInterval(400);
    Timer1->SetOnTimer([this](TObject*) {
        // Every tick turns the caption's highlight over: one flash in two ticks.
        if (++fFlashes % 2) FlashForm(this);
    });
}

// Buttons are only shown here, never hidden again, so this is meant to be called once on a fresh
// box. Sets fill from the right: one answer uses Btn3, two use Btn2 and Btn3, three use all.
void TFMsg::SetButtons(TMsgButtons set) {
    const auto use = [](TfcButton* b, const char* caption, TModalResult result) {
        b->SetCaption(caption);
        b->SetModalResult(result);
        b->SetVisible(true);
    };
    switch (set) {
    case mbsSingle:
        use(Btn3, "OK", mrCancel);
        break;
    case mbsOKCancel:
        // In both two-button sets the agreeing button returns mrNo, not mrOk or mrYes. Callers
        // must therefore compare with mrCancel, as Two does.
        use(Btn2, "OK", mrNo);
        use(Btn3, "Cancel", mrCancel);
        break;
    case mbsYesNo:
        use(Btn2, "Yes", mrNo);
        use(Btn3, "No", mrCancel);
        break;
    case mbsYesNoCancel:
        use(Btn1, "Yes", mrYes);
        use(Btn2, "No", mrNo);
        use(Btn3, "Cancel", mrCancel);
        break;
    case mbsOKIgnoreCancel:
        use(Btn1, "OK", mrOk);
        use(Btn2, "Ignore", mrIgnore);
        use(Btn3, "Cancel", mrCancel);
        break;
    }
}

void TFMsg::Prepare(const AnsiString& text, TMsgBoxType kind) {
    if (HW) HW->HideHint();
    if (ErrHint) ErrHint->HideHint();
    AnsiString message = text.empty() ? AnsiString("ERROR: DLG-9999") : text;
    // The mark is removed before the heading is split off, so it never shows in the heading.
    if (message[0] == '~') {
        message.erase(0, 1);
        Timer1->SetEnabled(true);
    }
    AnsiString heading;
    // Character 1 parts a custom heading from the text: "Backup\x01Done" gives the heading
    // "Backup" and the message "Done". With the character in first place there is no heading to
    // take, and the kind's own is used.
    const size_t one = message.find('\x01');
    if (one != AnsiString::npos && one > 0) {
        heading = message.substr(0, one);
        message = message.substr(one + 1);
    } else {
        heading = MsgKindHeading(kind);
    }
    // Kept for Activate, which runs once the box is shown and picks the sound by it.
    fKind = kind;
    SetCaption(Application->Title());
    Head1->SetCaption(heading);
    TBitmap* picture = Image1->Picture()->Bitmap();
    picture->LoadFromResourceName(MsgKindPicture(kind));
    picture->SetTransparent(true);
    // The image sizes itself to its picture, so its bounds are set again after loading.
    Image1->SetBounds(8, 8, 48, 48);

    TStringList lines;
    size_t start = 0;
    // A line ends at a carriage return, a line feed, or the two together.
    for (;;) {
        // For "a\r\nb" the first pass finds the break at 1, adds "a" and moves start to 2, then to
        // 3 past the line feed; the second pass finds no break, adds "b" and stops. A break at the
        // very end adds one empty last line.
        const size_t end = message.find_first_of("\r\n", start);
        AnsiString line = message.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
        // The paragraph takes a leading "/" or "\" as its mark for no spacing after the line: a line of
        // the message that starts so (a path) gives it twice, so the text shows whole.
        if (!line.empty() && (line[0] == '/' || line[0] == '\\')) line.insert(0, 1, line[0]);
        lines.Add(line);
        if (end == AnsiString::npos) break;
        start = end + 1;
        if (message[end] == '\r' && start < message.size() && message[start] == '\n') ++start;
    }
    fcParagraph1->SetLines(lines);
    // A word wider than the text (a long address) widens the box, as far as the screen allows; the
    // buttons keep their place at the right.
    const int wider = std::min(fcParagraph1->GetWidestWordWidth() - fcParagraph1->Width(),
                               Screen->Width() - 64 - ClientWidth());
    // The box is only ever widened. If the widest word needs 501 and the paragraph has 401, wider
    // is 100 on a large enough screen: the client width goes from 481 to 581 and Btn3 from 368 to
    // 468.
    if (wider > 0) {
        SetClientWidth(ClientWidth() + wider);
        fcParagraph1->SetWidth(fcParagraph1->Width() + wider);
        for (TControl* button : {static_cast<TControl*>(Btn1), static_cast<TControl*>(Btn2), static_cast<TControl*>(Btn3)})
            button->SetLeft(button->Left() + wider);
    }
    // The height is fitted after the width is final, since the wrapping depends on the width, and
    // before the next line reads it.
    fcParagraph1->SetJustifyHeight();
    // The 99 is the paragraph's top at 49 plus 50 for the button row. A paragraph 200 high gives
    // 299: the text ends at 249 and the buttons start at 250.
    SetClientHeight(std::max(kMinClientHeight, fcParagraph1->Height() + 99));
}

// SetButtons has to come first; without it the box offers only the "Cancel" button from the
// constructor.
int TFMsg::Execute(const AnsiString& text, TMsgBoxType kind) {
    Prepare(text, kind);
    return ShowModal();
}

void TFMsg::Activate() {
    TFBaseForm::Activate();
    PlayResWav(MsgKindSound(fKind));
}

// -------------------------------------------------------------------------------------------- hooks

int ShowMsg(const AnsiString& text, TMsgBoxType kind, TMsgButtons set) {
    TFMsg box(Application);
    box.SetButtons(set);
    return box.Execute(text, kind);
}

namespace {

void Single(const AnsiString& text, TMsgBoxType kind) {
    ShowMsg(text, kind, mbsSingle);
}

// True for the agreeing button. Escape presses Btn3, whose result is mrCancel, and so counts as a
// refusal.
bool Two(const AnsiString& text, TMsgBoxType kind, TMsgButtons set) {
    return ShowMsg(text, kind, set) != mrCancel;
}

} // namespace

void InitMsgBoxPtr() {
    OnInform = [](const AnsiString& t) { Single(t, mbtINFO); };
    OnExclaim = [](const AnsiString& t) { Single(t, mbtEXCL); };
    OnAccessDenied = [](const AnsiString& t) { Single(t, mbtACCESS); };
    OnErrorMsg = [](const AnsiString& t) { Single(t, mbtERR); };
    OnErrorOC = [](const AnsiString& t) { return Two(t, mbtERR, mbsOKCancel); };
    OnAplError = [](const AnsiString& t) { Single(t, mbtAPPERR); };
    OnStopMsg = [](const AnsiString& t) { Single(t, mbtSTOP); };
    OnAsk = [](const AnsiString& t) { return Two(t, mbtQUEST, mbsOKCancel); };
    OnAskYN = [](const AnsiString& t) { return Two(t, mbtQUEST, mbsYesNo); };
    // With three answers a bool is not enough, so these hooks pass on the modal result itself.
    OnAskYNC = [](const AnsiString& t) { return ShowMsg(t, mbtQUEST, mbsYesNoCancel); };
    OnAskOIC = [](const AnsiString& t) { return ShowMsg(t, mbtQUEST, mbsOKIgnoreCancel); };
    OnWarning = [](const AnsiString& t) { return Two(t, mbtWARN, mbsOKCancel); };
    OnWarningYN = [](const AnsiString& t) { return Two(t, mbtWARN, mbsYesNo); };
    OnWarningYNC = [](const AnsiString& t) { return ShowMsg(t, mbtWARN, mbsYesNoCancel); };
}

void ClearMsgBoxPtr() {
    ClearMessageHooks();
}

// ----------------------------------------------------------------------------------- the HTML page

namespace {

constexpr const char* kBlank = "about:blank";
// The two %s take the background and the text colour, in that order. Only this head goes through
// Format; the caller's fragment is appended afterwards, so a percent sign in it does no harm.
constexpr const char* kHtmlHead =
    "<html><head><title></title><style type=\"text/css\"><!--body {font-family: Arial, Helvetica, "
    "sans-serif;font-size: 14px;background: %s;margin: 0;padding: 10px 10px 10px 10px;color: %s;}H1 "
    "{font-size:18px;font-weight:bold;color:#808080}H2 {font-size:14px;font-weight:bold;color:#808080}#lab "
    "{color:#808080}a{color:#03586e; text-decoration:none;font-weight:bold;}a:hover{text-decoration:"
    "underline;}--></style></head><body>";

} // namespace

AnsiString ShowHtmlMessage(const AnsiString& html, int width, int height) {
    TForm form(Application);
    form.SetCaption(Application->Title());
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    form.SetWidth(width);
    form.SetHeight(height);
    form.Font()->SetSize(10);

    TDlgBar* foot = MakeFootBar(&form, 52);
    auto* exit = new TfcButton(&form);
    exit->SetName("BtnExit");
    exit->SetParent(&form);
    exit->SetCaption("Exit");
    exit->SetModalResult(mrCancel);
    exit->SetCancel(true);
    exit->SetBounds(form.ClientWidth() - 8 - exit->Width(), form.ClientHeight() - 8 - exit->Height(), exit->Width(),
                    exit->Height());
    // The button's parent is the form, not the bar it lies over, so it must be in front to be
    // seen.
    exit->BringToFront();
    (void)foot;

    auto* browser = new TCppWebBrowser(&form);
    browser->SetName("WebBrowser1");
    browser->SetParent(&form);
    browser->SetAlign(alClient);
    AnsiString answer;
    // A link "#Mode1" in the blank page arrives as "about:blank#Mode1". Skipping the 11 characters
    // of "about:blank" leaves "#Mode1", which becomes the answer; the navigation is cancelled and
    // the form closes. The first load of the bare address leaves nothing over and goes through, as
    // does an address without "about:blank".
    browser->OnBeforeNavigate = [&](TObject*, const AnsiString& url, bool& cancel) {
        const size_t at = url.find(kBlank);
        const AnsiString rest = at == AnsiString::npos ? AnsiString() : url.substr(at + 11);
        if (rest.empty()) return;
        cancel = true;
        answer = rest;
        form.SetModalResult(-1);
    };

    PlayResWav(wavREMIND);
    // The handler is already in place here, and the blank page is opened first to give the browser
    // a document to load the HTML into.
    browser->Navigate(kBlank);
    // A page whose document could not be made stays blank.
    if (browser->HasDocument())
        browser->LoadFromString(Format(kHtmlHead, {ColorToHtml(clWhite), ColorToHtml(clBlack)}) + html +
                            "</body></html>");
    // The handler's -1 differs from the Exit button's mrCancel, so an answer is returned only when
    // a link was followed.
    return form.ShowModal() == -1 ? answer : AnsiString("#Abort");
}
