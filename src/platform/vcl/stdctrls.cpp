// Labels, buttons, check boxes, radio buttons, single-line edits and group boxes.

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <QWidget>

#include "platform/rtl/ansi.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/caption_partner.h"
#include "platform/vcl/edittext.h"

namespace {
// Implements the VCL's standard controls on Qt: labels, push, check and radio buttons and group
// boxes draw themselves on a TCanvas, while edits wrap a QLineEdit or QPlainTextEdit and keep
// their state in step with it. Keyboard access runs through Dispatch, where a dialog character is
// matched against the hot key in the caption and focuses, clicks or toggles the control. Edit
// settings live in fields, so they can be set before the widget exists and are pushed to it in
// InitWidget. The shared flag fSettingText marks text put in by the program, so that the widget's
// change signal is not taken for an edit.
bool HotkeyMatches(const AnsiString& caption, WPARAM ch) {
    char hot = GetHotkey(caption);
    // Zero means the caption has no hot key, so it must not match a zero character. Just the typed
    // character is upper-cased here, so the comparison relies on GetHotkey giving its letter in
    // upper case.
    return hot != 0 && hot == AnsiUpperCase(char(ch));
}

// Text of a disabled control: raised look in highlight over shadow.
void DrawCaption(TCanvas* c, const AnsiString& text, TRect r, Cardinal flags, bool enabled, TColor color) {
    c->Brush()->SetStyle(bsClear);
    // The highlight copy goes down first, one pixel right and below, and the shadow copy is drawn
    // over it in the true place. The canvas is left with a clear brush and a changed font colour,
    // so a caller that fills afterwards has to set its brush again.
    if (!enabled) {
        TRect shifted = r;
        OffsetRect(shifted, 1, 1);
        c->Font()->SetColor(clBtnHighlight);
        c->DrawText(text, shifted, flags);
        c->Font()->SetColor(clBtnShadow);
    } else {
        c->Font()->SetColor(color);
    }
    c->DrawText(text, r, flags);
}
} // namespace

// ---------------------------------------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
    SetControlStyle(ControlStyle() | csSetCaption);
}

void TLabel::SetAlignment(TAlignment v) {
    fAlignment = v;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout v) {
    fLayout = v;
    Invalidate();
}

void TLabel::SetAutoSize(bool v) {
    fAutoSize = v;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool v) {
    fWordWrap = v;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool v) {
    fTransparent = v;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool v) {
    fShowAccelChar = v;
    AdjustBounds();
    Invalidate();
}

// The label registers for the control's free notification, and Notification clears the pointer
// when that control goes away; without this the hot key could reach a destroyed control. The old
// link is dropped before the new one is made, so passing the same control again ends up
// registered.
void TLabel::SetFocusControl(TWinControl* c) {
    if (fFocusControl) fFocusControl->RemoveFreeNotification(this);
    fFocusControl = c;
    if (c) c->FreeNotification(this);
}

void TLabel::Notification(TComponent* c, TOperation op) {
    TGraphicControl::Notification(c, op);
    if (op == opRemove && c == fFocusControl) fFocusControl = nullptr;
}

// Builds the flags shared by measuring and painting. As in Win32 DrawText, vertical placement
// works for a single line, so a wrapped text gets no layout flag here and Paint moves it down
// itself.
Cardinal TLabel::TextFlags() const {
    Cardinal f = DT_EXPANDTABS;
    if (fAlignment == taCenter)
        f |= DT_CENTER;
    else if (fAlignment == taRightJustify)
        f |= DT_RIGHT;
    if (fWordWrap)
        f |= DT_WORDBREAK;
    else {
        if (fLayout == tlCenter)
            f |= DT_VCENTER | DT_SINGLELINE;
        else if (fLayout == tlBottom)
            f |= DT_BOTTOM | DT_SINGLELINE;
    }
    if (!fShowAccelChar) f |= DT_NOPREFIX;
    return f;
}

// Fits the label to its text when autosize is on. Nothing is measured while the component is
// loading or being destroyed. A wrapped label keeps its width and changes just its height; an
// unwrapped one takes both from the text.
void TLabel::AdjustBounds() {
    if (!fAutoSize || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    TCanvas* c = ControlCanvas();
    c->Font()->Assign(*Font());
    // With word wrap the current width is the limit to break at; otherwise the rectangle starts
    // with no width and the measuring widens it.
    TRect r = Rect(0, 0, fWordWrap ? Width() : 0, 0);
    AnsiString text = Caption();
    // An empty caption is measured as one space, so the label keeps the height of a text line
    // instead of shrinking to nothing.
    c->DrawText(text.empty() ? AnsiString(" ") : text, r,
                (TextFlags() & ~Cardinal(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
    int w = fWordWrap ? Width() : r.Width();
    int l = Left();
    // The edge or centre named by the alignment stays put while the width changes. With Left 10,
    // width 65 and a new width of 40, a right-justified label moves to 35 (right edge still 75)
    // and a centred one to 10 + 25 / 2 = 22.
    if (!fWordWrap && fAlignment == taRightJustify)
        l = Left() + Width() - w;
    else if (!fWordWrap && fAlignment == taCenter)
        l = Left() + (Width() - w) / 2;
    SetBounds(l, Top(), w, r.Height());
}

void TLabel::TextChanged() {
    AdjustBounds();
}

namespace {

// The control that takes what is typed in the control or, for a frame around one, in the frame: one
// that stops the Tab key, no button or check box. nullptr when there is none.
TWinControl* InputBox(TWinControl* c) {
    // Buttons are ruled out before the Tab stop is looked at, because they stop the Tab key too
    // and would otherwise pass for input boxes. An invisible control ends the search of its whole
    // branch.
    if (!c->Visible() || dynamic_cast<TButton*>(c) || dynamic_cast<TButtonControl*>(c)) return nullptr;
    if (c->TabStop()) return c;
    // A frame around one box holds few controls; with more than two it is taken for a panel of its
    // own and not searched. The search below goes depth first and takes the first box found.
    if (c->ControlCount() > 2) return nullptr;
    for (int i = 0; i < c->ControlCount(); ++i)
        if (auto* inner = dynamic_cast<TWinControl*>(c->Controls(i)))
            if (TWinControl* box = InputBox(inner)) return box;
    return nullptr;
}

} // namespace

// Finds the input box that a caption belongs to by looking at the places of its siblings. Each
// candidate gets a score, lowest wins, and on a tie the earlier one in the parent's control order
// stays. Returns nullptr for a null caption, one without a parent, or when nothing is near enough.
TWinControl* CaptionPartner(const TControl* caption) {
    TWinControl* parent = caption ? caption->Parent() : nullptr;
    if (!parent) return nullptr;
    const TRect l = caption->BoundsRect();
    // How far a box may stand from its caption: beside it on its row, or under it.
    constexpr int kBeside = 160, kUnder = 12;
    TWinControl* best = nullptr;
    int bestScore = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* frame = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (!frame || !frame->Visible()) continue;
        // A box may stand in a frame of its own: the frame's place is the box's.
        TWinControl* box = InputBox(frame);
        if (!box) continue;
        const TRect r = frame->BoundsRect();
        int score = -1;
        // Beside means sharing some height with the caption and starting no more than 8 pixels
        // inside its right edge or 160 beyond it. For a caption ending at 100, a box starting at
        // 108 scores 8 and one at 95 scores 0.
        if (r.Left >= l.Right - 8 && r.Left - l.Right <= kBeside && r.Top < l.Bottom && r.Bottom > l.Top)
            score = std::max(0, r.Left - l.Right);
        else if (r.Top >= l.Bottom - 4 && r.Top - l.Bottom <= kUnder && r.Left < l.Right && r.Right > l.Left)
            score = 1000 + std::max(0, r.Top - l.Bottom);
        if (score >= 0 && (!best || score < bestScore)) {
            best = box;
            bestScore = score;
        }
    }
    return best;
}

void TLabel::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_FONTCHANGED:
        AdjustBounds();
        Invalidate();
        break;
    case CM_DIALOGCHAR:
        // A caption given no control names the box beside it.
        if (!fFocusControl && fShowAccelChar && Enabled() && HotkeyMatches(Caption(), m.WParam))
            SetFocusControl(CaptionPartner(this));
        // The result is set only when the focus really moves; a partner that can't take it leaves
        // the message unanswered.
        if (fFocusControl && fShowAccelChar && Enabled() && HotkeyMatches(Caption(), m.WParam) &&
            fFocusControl->CanFocus()) {
            fFocusControl->SetFocus();
            m.Result = 1;
        }
        break;
    default:
        TGraphicControl::Dispatch(m);
    }
}

void TLabel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (!fTransparent) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(r);
    }
    Cardinal flags = TextFlags();
    // Wrapped text is measured first and its top moved by the spare height. In a label 50 high
    // with text 30 high, the centre layout moves it by 10 and the bottom layout by 20.
    if (fLayout != tlTop && fWordWrap) {
        TRect calc = r;
        c->DrawText(Caption(), calc, flags | DT_CALCRECT);
        int off = fLayout == tlCenter ? (r.Height() - calc.Height()) / 2 : r.Height() - calc.Height();
        r.Top += off;
    }
    DrawCaption(c, Caption(), r, flags, Enabled(), Font()->Color());
}

// --------------------------------------------------------------------------------------------- TButton

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
    SetControlStyle((ControlStyle() | csSetCaption) & ~TControlStyle(csDoubleClicks));
}

void TButton::InitWidget() {
    fWidget->setFocusPolicy(Qt::StrongFocus);
}

// fDefault records the wish, while fActive says which button answers Enter right now. Inside a
// form the form settles the styles of its buttons; without one the button simply takes its own
// setting.
void TButton::SetDefault(bool v) {
    fDefault = v;
    if (TCustomForm* f = GetParentForm())
        f->UpdateButtonStyles();
    else
        SetButtonStyle(v);
}

void TButton::SetButtonStyle(bool isDefault) {
    if (isDefault == fActive) return;
    fActive = isDefault;
    Invalidate();
}

void TButton::Click() {
    // The form's modal result is set before any handler runs, so a handler can still change it.
    if (fModalResult != mrNone)
        if (TCustomForm* f = GetParentForm()) f->SetModalResult(fModalResult);
    // An OnClick handler takes precedence over the linked action: the action is run from here only
    // when there is no handler.
    if (!OnClick && fAction) {
        fAction->Execute();
        return;
    }
    TCustomControl::Click();
}

void TButton::SetAction(TAction* a) {
    LinkAction(fAction, a, this, [this](TAction* act) {
        SetCaption(act->Caption());
        SetEnabled(act->Enabled());
        SetVisible(act->Visible());
        SetHint(act->Hint());
    });
}

// Drops the pointer to a freed action, which Click would otherwise still execute.
void TButton::Notification(TComponent* c, TOperation op) {
    TCustomControl::Notification(c, op);
    if (op == opRemove && c == fAction) fAction = nullptr;
}

void TButton::Dispatch(TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) {
        // Enter clicks the active button (the focused one, else the default one), Esc the cancel button;
        // only without Shift, Ctrl or Alt.
        const Word key = Word(m.WParam);
        // m.Result is set just when the button acts, so an unanswered key can be told from a used
        // one. Both dialog messages end here and don't reach the base class.
        if (((key == VK_RETURN && fActive) || (key == VK_ESCAPE && fCancel)) && TShiftState(m.LParam) == 0 &&
            CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    }
    if (m.Msg == CM_DIALOGCHAR) {
        // The hot key clicks a push button without moving the focus to it, unlike check boxes and
        // radio buttons, which take the focus first.
        if (HotkeyMatches(Caption(), m.WParam) && CanFocus()) {
            Click();
            m.Result = 1;
        }
        return;
    }
    TCustomControl::Dispatch(m);
}

void TButton::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    bool focused = Focused();
    // A drawing handler replaces the whole painting, background and focus mark included.
    if (OnDrawButton) {
        OnDrawButton(this, c, r, fDown, focused);
        return;
    }
    c->Brush()->SetColor(clBtnFace);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    // The frame takes the outermost pixel ring, and the button face is drawn one pixel further in
    // on each side: a 75 by 25 button keeps 73 by 23 for its face. Caption and focus mark follow
    // the smaller rectangle.
    if (fActive || focused) {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(r);
        InflateRect(r, -1, -1);
    }
    c->DrawFrameControl(r, DFC_BUTTON, DFCS_BUTTONPUSH | (fDown ? Cardinal(DFCS_PUSHED) : 0u));
    TRect tr = r;
    // The caption moves with the pressed face, one pixel right and down.
    if (fDown) OffsetRect(tr, 1, 1);
    c->Font()->Assign(*Font());
    DrawCaption(c, Caption(), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Enabled(), Font()->Color());
    if (focused) {
        TRect fr = r;
        InflateRect(fr, -3, -3);
        c->DrawFocusRect(fr);
    }
}

void TButton::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (b == mbLeft) {
        fDown = true;
        Invalidate();
    }
    TCustomControl::MouseDown(b, s, x, y);
}

void TButton::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    // fDown is cleared and a repaint asked for before the base class handles the release, so code
    // run from there already finds the button raised.
    if (b == mbLeft && fDown) {
        fDown = false;
        Invalidate();
    }
    TCustomControl::MouseUp(b, s, x, y);
}

// The base class goes first and gets the key by reference, so a handler that changes it keeps the
// button from going down. Space only presses here; the click comes in KeyUp.
void TButton::KeyDown(Word& key, TShiftState s) {
    TCustomControl::KeyDown(key, s);
    if (key == VK_SPACE) {
        fDown = true;
        Invalidate();
    }
}

void TButton::KeyUp(Word& key, TShiftState s) {
    TCustomControl::KeyUp(key, s);
    // Clicks only if the button is still down. DoExit clears fDown, so a Space pressed here and
    // released after the focus has left and come back does nothing.
    if (key == VK_SPACE && fDown) {
        fDown = false;
        Invalidate();
        Click();
    }
}

void TButton::DoEnter() {
    Invalidate();
    TCustomControl::DoEnter();
}

void TButton::DoExit() {
    fDown = false;
    Invalidate();
    TCustomControl::DoExit();
}

// ------------------------------------------------------------------------------ check and radio buttons

TButtonControl::TButtonControl(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    SetParentColor(true);
    // With csClickEvents taken out of the style, clicks come from the state change instead:
    // MouseUp, KeyUp and the hot key call Toggle, which leads to Click through SetState or
    // SetChecked.
    SetControlStyle((ControlStyle() | csSetCaption) & ~TControlStyle(csClickEvents | csDoubleClicks));
}

void TButtonControl::InitWidget() {
    fWidget->setFocusPolicy(Qt::StrongFocus);
}

void TButtonControl::SetAlignment(TAlignment v) {
    fAlignment = v;
    Invalidate();
}

void TButtonControl::SetWordWrap(bool v) {
    fWordWrap = v;
    Invalidate();
}

// Draws the box, caption and focus mark for both check boxes and radio buttons. The background is
// filled first, since the caption is drawn with a clear brush.
void TButtonControl::PaintBox(bool radio, TCheckBoxState state) {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    const int box = 13;
    int top = (r.Height() - box) / 2;
    // The alignment names the side of the text, not of the box: taRightJustify puts the box on the
    // left. At the default 97 by 17 the box then covers x 0 to 13 with its top at (17 - 13) / 2 =
    // 2, and the text starts at 17. Otherwise the box covers 84 to 97 and the text ends at 80.
    bool left = fAlignment == taRightJustify;
    TRect br = left ? Bounds(0, top, box, box) : Bounds(r.Right - box, top, box, box);
    Cardinal st = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    // A grayed box gets both flags, checked and inactive, so it shows a mark in a dimmed box even
    // while the control is enabled.
    if (state != cbUnchecked) st |= DFCS_CHECKED;
    if (!Enabled() || state == cbGrayed) st |= DFCS_INACTIVE;
    c->DrawFrameControl(br, DFC_BUTTON, st);
    TRect tr = left ? Rect(box + 4, 0, r.Right, r.Bottom) : Rect(0, 0, r.Right - box - 4, r.Bottom);
    c->Font()->Assign(*Font());
    Cardinal flags = fWordWrap ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    TRect calc = tr;
    c->DrawText(Caption(), calc, flags | DT_CALCRECT);
    // A single line is centred by DT_VCENTER; wrapped text has to be moved by hand, for example by
    // (40 - 26) / 2 = 7 for text 26 high in a control 40 high.
    if (fWordWrap) OffsetRect(tr, 0, (tr.Height() - calc.Height()) / 2);
    DrawCaption(c, Caption(), tr, flags, Enabled(), Font()->Color());
    if (Focused()) {
        // The focus mark surrounds the measured text with one pixel to spare, not the whole text
        // area. In a control 17 high with text 13 high it runs from 2 - 1 = 1 to 15 + 1 = 16.
        TRect fr = Rect(tr.Left - 1, (r.Height() - calc.Height()) / 2 - 1, tr.Left + calc.Width() + 1,
                        (r.Height() + calc.Height()) / 2 + 1);
        c->DrawFocusRect(fr);
    }
}

void TButtonControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    TCustomControl::MouseUp(b, s, x, y);
    // Releasing the button outside the control cancels the toggle.
    if (b == mbLeft && ClientRect().Contains({x, y}) && Enabled()) Toggle();
}

void TButtonControl::KeyUp(Word& key, TShiftState s) {
    TCustomControl::KeyUp(key, s);
    if (key == VK_SPACE) Toggle();
}

void TButtonControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        if (HotkeyMatches(Caption(), m.WParam) && CanFocus()) {
            SetFocus();
            Toggle();
            m.Result = 1;
        }
        return;
    // The focus mark depends on Focused(), so a repaint is needed on both entering and leaving;
    // the message then goes on to the base class.
    case CM_ENTER:
    case CM_EXIT:
        Invalidate();
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {}

// Every real change of state raises Click, whether it comes from the user or from program code.
// Setting the present state again does nothing, which also stops a handler that sets the same
// state from looping.
void TCheckBox::SetState(TCheckBoxState v) {
    if (v == fState) return;
    fState = v;
    Invalidate();
    Click();
}

// Steps unchecked, checked, grayed, unchecked when graying is allowed, and otherwise skips the
// grayed step. A grayed state set by the program still leads back to unchecked.
void TCheckBox::Toggle() {
    switch (fState) {
    case cbUnchecked:
        SetState(cbChecked);
        break;
    case cbChecked:
        SetState(fAllowGrayed ? cbGrayed : cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbUnchecked);
        break;
    }
}

void TCheckBox::Paint() {
    PaintBox(false, fState);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {}

// Checking a button unchecks the radio buttons directly under the same parent, so the parent is
// what makes a group. The calls on the siblings pass false and so go no further than their own
// state: they neither touch other buttons nor raise Click.
void TRadioButton::SetChecked(bool v) {
    if (v == fChecked) return;
    fChecked = v;
    SetTabStop(v);
    Invalidate();
    if (v) {
        if (TWinControl* p = Parent())
            for (int i = 0; i < p->ControlCount(); ++i)
                if (auto* rb = dynamic_cast<TRadioButton*>(p->Controls(i)); rb && rb != this)
                    rb->SetChecked(false);
        // Comes after the siblings are cleared, so a handler sees this button as the one checked
        // in its group.
        Click();
    }
}

void TRadioButton::Toggle() {
    // A checked radio button stays checked when clicked; it is cleared by checking another or by
    // the program.
    if (!fChecked) SetChecked(true);
}

void TRadioButton::Paint() {
    PaintBox(true, fChecked ? cbChecked : cbUnchecked);
}

// ----------------------------------------------------------------------------------------- TCustomEdit

namespace {
// Tells which kind of widget an edit has: at most one of LineEdit and PlainEdit gives a pointer.
// Both give null for a null widget, so callers can use them before the widget exists.
QLineEdit* LineEdit(QWidget* w) {
    return dynamic_cast<QLineEdit*>(w);
}
QPlainTextEdit* PlainEdit(QWidget* w) {
    return dynamic_cast<QPlainTextEdit*>(w);
}

AnsiString ApplyCase(const AnsiString& s, TEditCharCase cc) {
    return cc == ecUpperCase ? AnsiUpperCase(s) : cc == ecLowerCase ? AnsiLowerCase(s) : s;
}
} // namespace

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

QWidget* TCustomEdit::CreateQtWidget(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // Qt sends textEdited for the user's edits but not for setText, so it marks the text modified.
    // textChanged comes for both and calls Change unless fSettingText is set.
    QObject::connect(e, &QLineEdit::textEdited, detail::SignalContext(e), [this](const QString&) { fModified = true; });
    QObject::connect(e, &QLineEdit::textChanged, detail::SignalContext(e), [this](const QString&) {
        if (!fSettingText) detail::Guarded(this, [&] { Change(); });
    });
    return e;
}

namespace {
// The controls keep CR LF line breaks while the Qt box works with a bare LF: "a\nb" becomes
// "a\r\nb". The input must hold no CR yet, or it would be doubled; DropCr is the way back.
AnsiString LfToCrLf(const AnsiString& s) {
    AnsiString out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
AnsiString DropCr(const AnsiString& s) {
    AnsiString out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}
} // namespace

// Makes the box for several lines. Here fText is the reference copy in CR LF form, renewed on each
// accepted change, whereas a line edit's text is read from the widget.
QWidget* TCustomEdit::CreateMultiLineWidget(QWidget* parent) {
    auto* e = new QPlainTextEdit(parent);
    fMultiLine = true;
    QObject::connect(e, &QPlainTextEdit::textChanged, detail::SignalContext(e), [this, e] {
        if (fSettingText) return;
        // A new font or layout also signals; only a changed text counts.
        const AnsiString text = LfToCrLf(detail::FromQ(e->toPlainText()));
        if (text == fText) return;
        // The last test lets a text that is already over the limit, as one set by the program may
        // be, be shortened step by step; only growth is refused. With a limit of 5, "ab", a line
        // break and "c" count as 5, so one more letter is taken back.
        if (fMaxLength > 0 && int(text.size()) > fMaxLength && int(text.size()) > int(fText.size())) {
            // The box stops at its maximum length, line breaks counted as two characters, as a platform
            // edit does: what went past it is taken back and the caret stays where it was.
            const QString before = detail::ToQ(DropCr(fText));
            // Caret places count characters of the Qt text, where a line break is one, so the
            // growth is measured there and not on fText. Pasting "xy" after the "a" of "abc"
            // leaves the caret at 3 with a growth of 2, so it returns to 1.
            const int grown = int(e->toPlainText().size()) - int(before.size());
            const int caret = std::max(0, e->textCursor().position() - grown);
            // setPlainText signals textChanged again; the flag makes the nested call return at
            // once.
            fSettingText = true;
            e->setPlainText(before);
            QTextCursor c = e->textCursor();
            c.setPosition(std::min(caret, int(before.size())));
            e->setTextCursor(c);
            fSettingText = false;
            return;
        }
        fText = text;
        fModified = true;
        detail::Guarded(this, [&] { Change(); });
    });
    return e;
}

QWidget* TCustomEdit::EventWidget() {
    // In a QPlainTextEdit, a scroll area, mouse and paint events arrive at the viewport and not at
    // the outer widget.
    if (QPlainTextEdit* e = fMultiLine ? PlainEdit(fWidget) : nullptr) return e->viewport();
    return fWidget;
}

// Puts fText into the box without counting as a change: the flag keeps the signal handler from
// marking it modified or calling Change.
void TCustomEdit::ShowMultiLineText() {
    QPlainTextEdit* e = PlainEdit(fWidget);
    if (!e) return;
    fSettingText = true;
    e->setPlainText(detail::ToQ(DropCr(fText)));
    fSettingText = false;
}

void TCustomEdit::ApplyMultiLineStyle(bool wordWrap, TScrollStyle bars, bool wantTabs, TAlignment alignment) {
    QPlainTextEdit* e = PlainEdit(fWidget);
    if (!e) return;
    e->setReadOnly(fReadOnly);
    e->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Wrapped lines fit the width of the box, so a horizontal bar is not shown with word wrap even
    // if asked for.
    const bool h = (bars == ssHorizontal || bars == ssBoth) && !wordWrap;
    const bool v = bars == ssVertical || bars == ssBoth;
    e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setTabChangesFocus(!wantTabs);
    QTextOption opt = e->document()->defaultTextOption();
    opt.setAlignment(alignment == taRightJustify ? Qt::AlignRight
                     : alignment == taCenter     ? Qt::AlignHCenter
                                                 : Qt::AlignLeft);
    e->document()->setDefaultTextOption(opt);
}

// X is the column within a line and Y the line number, both from zero. Lines are those ended by a
// line break; rows made by word wrap don't count.
TPoint TCustomEdit::MultiLineCaret() const {
    SettleWindowText();
    QPlainTextEdit* e = PlainEdit(fWidget);
    if (!e) return {};
    const QTextCursor c = e->textCursor();
    return TPoint{c.positionInBlock(), c.blockNumber()};
}

void TCustomEdit::SetMultiLineCaret(const TPoint& p) {
    SettleWindowText();
    QPlainTextEdit* e = PlainEdit(Widget());
    if (!e) return;
    // A negative line counts as the first, while a line past the end leaves the caret where it is.
    const QTextBlock block = e->document()->findBlockByNumber(std::max(0, p.Y));
    if (!block.isValid()) return;
    QTextCursor c(block);
    // A block's length includes its line separator, so the last column is one less: for "abc" the
    // length is 4 and X is held between 0 and 3.
    c.setPosition(block.position() + std::clamp(p.X, 0, std::max(0, block.length() - 1)));
    e->setTextCursor(c);
}

void TCustomEdit::SetWindowUpdates(bool enabled) {
    if (fWidget) fWidget->setUpdatesEnabled(enabled);
}

namespace {
// Hides the text caret of the widget it is set on.
class NoCaretStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        return m == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(m, o, w);
    }
};

void ApplyCaret(QWidget* w, bool visible) {
    if (!w) return;
    if (visible) {
        // A null style gives the widget back the application's style.
        w->setStyle(nullptr);
        return;
    }
    // The style is built from a name, because a QProxyStyle given the application's style object
    // would take ownership of it. setStyle takes no ownership either, so the widget is made the
    // parent that destroys the new style.
    auto* style = new NoCaretStyle(QApplication::style()->name());
    style->setParent(w);
    w->setStyle(style);
}
} // namespace

void TCustomEdit::SetCaretVisible(bool v) {
    if (v == fCaretVisible) return;
    fCaretVisible = v;
    ApplyCaret(fWidget, v);
}

void TCustomEdit::SetTextMargins(int left, int right) {
    fMarginLeft = left;
    fMarginRight = right;
    ApplyMargins();
}

// A negative fOwnFrame means that no frame of the control's own was set. The width is raised to at
// least 0, so after this call Qt's frame stays off in InitWidget and SetBorderStyle too, even with
// a width of 0.
void TCustomEdit::SetOwnFrame(int width) {
    fOwnFrame = std::max(0, width);
    if (QLineEdit* e = LineEdit(fWidget)) e->setFrame(false);
    ApplyMargins();
}

void TCustomEdit::ApplyMargins() {
    QLineEdit* e = LineEdit(fWidget);
    if (!e) return;
    const int f = std::max(0, fOwnFrame);
    // The own frame's width is added on all four sides, so the text keeps clear of it: margins of
    // 2 and 2 with a frame of 1 give 3 left and right, 1 above and below.
    e->setTextMargins(fMarginLeft + f, f, fMarginRight + f, f);
}

namespace {
// The maximum length limits what the user types, not what the program puts in the box: a longer text
// set by the program (a formatted date shown beside a shorter input mask) shows whole. QLineEdit cuts
// any text to its limit, so the limit is raised to fit such a text and lowered again with a shorter one.
void SetLineText(QLineEdit* e, const QString& q, int maxLength) {
    // With a maximum of 8, a text of 10 characters raises the limit to 10, and a later one of 5
    // brings it back to 8. Raising must come before setText, or the new text is cut; lowering must
    // come after, or the old text is cut first and signals a change of its own.
    const int limit = maxLength > 0 ? std::max<int>(maxLength, int(q.size())) : 32767;
    if (limit > e->maxLength()) e->setMaxLength(limit);
    e->setText(q);
    if (limit < e->maxLength()) e->setMaxLength(limit);
}
}  // namespace

// Swaps the text, with the caller choosing whether Change runs. For a line edit Change comes
// through the textChanged signal, which the flag lets through or holds back, and an equal text
// ends early without it. Otherwise fText is set and Change called directly. fModified is left
// alone.
void TCustomEdit::ReplaceText(const AnsiString& text, bool change) {
    if (QLineEdit* e = LineEdit(fWidget)) {
        const QString q = detail::ToQ(text);
        if (e->text() == q) return;
        fSettingText = !change;
        SetLineText(e, q, fMaxLength);
        fSettingText = false;
        return;
    }
    fText = text;
    if (change) Change();
}

// Brings a new widget up to date with the settings stored in fields before it existed.
void TCustomEdit::InitWidget() {
    if (!fCaretVisible) ApplyCaret(fWidget, false);
    if (QLineEdit* e = LineEdit(fWidget)) {
        e->setMaxLength(fMaxLength > 0 ? fMaxLength : 32767);
        e->setEchoMode(fPasswordChar ? QLineEdit::Password : QLineEdit::Normal);
        e->setReadOnly(fReadOnly);
        e->setFrame(fOwnFrame < 0 && fBorderStyle != bsNoneStyle);
        ApplyMargins();
    }
}

AnsiString TCustomEdit::GetText() const {
    // The line edit's signal handlers don't write fText, so what the user typed is found only in
    // the widget.
    if (QLineEdit* e = LineEdit(fWidget)) return detail::FromQ(e->text());
    return fText;
}

// Takes over a newly set fText: applies the letter case and clears the modified mark. With a line
// edit, Change follows from the widget's signal and so only if the text differs; with no widget
// yet it is called here.
void TCustomEdit::TextChanged() {
    fText = ApplyCase(fText, fCharCase);
    fModified = false;
    if (QLineEdit* e = LineEdit(fWidget)) {
        QString q = detail::ToQ(fText);
        if (e->text() != q) SetLineText(e, q, fMaxLength);
    } else if (!fWidget) {
        Change();
    }
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::KeyPress(char& key) {
    // The base class sees the character first and may set it to zero, which means it was used up
    // and there is nothing to convert.
    TWinControl::KeyPress(key);
    if (key == 0) return;
    if (fCharCase == ecUpperCase)
        key = AnsiUpperCase(key);
    else if (fCharCase == ecLowerCase)
        key = AnsiLowerCase(key);
}

void TCustomEdit::DoEnter() {
    if (fAutoSelect)
        if (QLineEdit* e = LineEdit(fWidget)) e->selectAll();
    TWinControl::DoEnter();
}

int TCustomEdit::SelStart() const {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(fWidget)) return m->textCursor().selectionStart();
    QLineEdit* e = LineEdit(fWidget);
    if (!e) return 0;
    // QLineEdit gives -1 as the selection start when nothing is selected, so the caret position
    // stands in for it.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TCustomEdit::SetSelStart(int v) {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(Widget())) {
        QTextCursor c = m->textCursor();
        c.setPosition(v);
        m->setTextCursor(c);
    }
    if (QLineEdit* e = LineEdit(Widget())) {
        // Setting the start also drops the selection, so a caller sets SelStart first and
        // SelLength after it.
        e->deselect();
        e->setCursorPosition(v);
    }
}

int TCustomEdit::SelLength() const {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(fWidget))
        return m->textCursor().selectionEnd() - m->textCursor().selectionStart();
    QLineEdit* e = LineEdit(fWidget);
    return e && e->hasSelectedText() ? int(e->selectedText().size()) : 0;
}

void TCustomEdit::SetSelLength(int v) {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(Widget())) {
        QTextCursor c = m->textCursor();
        int start = c.selectionStart();
        // The first call drops the anchor at the start of the selection, the second moves the
        // caret away from it: start 2 with length 3 selects from 2 to 5 and leaves the caret at 5.
        c.setPosition(start);
        c.setPosition(start + v, QTextCursor::KeepAnchor);
        m->setTextCursor(c);
    }
    if (QLineEdit* e = LineEdit(Widget())) e->setSelection(SelStart(), v);
}

AnsiString TCustomEdit::SelText() const {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(fWidget)) return detail::FromQ(m->textCursor().selectedText());
    QLineEdit* e = LineEdit(fWidget);
    return e ? detail::FromQ(e->selectedText()) : AnsiString();
}

void TCustomEdit::SetSelText(const AnsiString& s) {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->insertPlainText(detail::ToQ(ApplyCase(s, fCharCase)));
    if (QLineEdit* e = LineEdit(Widget())) e->insert(detail::ToQ(ApplyCase(s, fCharCase)));
}

void TCustomEdit::SelectAll() {
    SettleWindowText();
    if (QLineEdit* e = LineEdit(Widget())) e->selectAll();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->selectAll();
}

// A line edit has to be given the limit, whereas the box for several lines reads fMaxLength at
// each change. A limit of 5 set over a text of 8 gives the line edit 8 for now; SetLineText lowers
// it when a shorter text is set.
void TCustomEdit::SetMaxLength(int v) {
    fMaxLength = v;
    // A text already in the box stays whole; the new limit holds for what the user types.
    if (QLineEdit* e = LineEdit(fWidget)) e->setMaxLength(v > 0 ? std::max<int>(v, int(e->text().size())) : 32767);
}

void TCustomEdit::SetPasswordChar(char c) {
    fPasswordChar = c;
    if (QLineEdit* e = LineEdit(fWidget)) e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetReadOnly(bool v) {
    SettleWindowText();
    fReadOnly = v;
    if (QLineEdit* e = LineEdit(fWidget)) e->setReadOnly(v);
    if (QPlainTextEdit* m = PlainEdit(fWidget)) m->setReadOnly(v);
}

// The text already there is converted too, through SetText, while later typing is converted in
// KeyPress.
void TCustomEdit::SetCharCase(TEditCharCase v) {
    fCharCase = v;
    SetText(ApplyCase(GetText(), v));
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
    fBorderStyle = v;
    if (QLineEdit* e = LineEdit(fWidget)) e->setFrame(fOwnFrame < 0 && v != bsNoneStyle);
}

void TCustomEdit::CopyToClipboard() {
    SettleWindowText();
    if (QLineEdit* e = LineEdit(Widget())) e->copy();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->copy();
}

void TCustomEdit::CutToClipboard() {
    SettleWindowText();
    if (QLineEdit* e = LineEdit(Widget())) e->cut();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->cut();
}

void TCustomEdit::PasteFromClipboard() {
    SettleWindowText();
    if (QLineEdit* e = LineEdit(Widget())) e->paste();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->paste();
}

void TCustomEdit::ClearSelection() {
    SettleWindowText();
    // Without a selection, del() would delete the character after the caret, hence the test.
    // removeSelectedText does nothing in that case and needs none.
    if (QLineEdit* e = LineEdit(Widget()); e && e->hasSelectedText()) e->del();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->textCursor().removeSelectedText();
}

void TCustomEdit::Undo() {
    SettleWindowText();
    if (QLineEdit* e = LineEdit(Widget())) e->undo();
    if (QPlainTextEdit* m = PlainEdit(Widget())) m->undo();
}

bool TCustomEdit::CanUndo() const {
    SettleWindowText();
    if (QPlainTextEdit* m = PlainEdit(fWidget)) return m->document()->isUndoAvailable();
    QLineEdit* e = LineEdit(fWidget);
    return e && e->isUndoAvailable();
}

// Lists the characters in the box that have no counterpart in the program's character set, each
// once and in order of first appearance. It reads the widget, since the converted text no longer
// holds them, and gives an empty string while there is no widget.
std::u32string UnmappedChars(const TCustomEdit* edit) {
    QString q;
    QWidget* w = edit->WidgetIfAllocated();
    if (QLineEdit* e = LineEdit(w))
        q = e->text();
    else if (QPlainTextEdit* m = PlainEdit(w))
        q = m->toPlainText();
    std::u32string lost;
    // Walks whole code points, so a character stored as a surrogate pair is tested and reported as
    // one.
    for (uint cp : q.toUcs4()) {
        char c;
        if (!TryUnicodeToChar(char32_t(cp), c) && lost.find(char32_t(cp)) == std::u32string::npos)
            lost.push_back(char32_t(cp));
    }
    return lost;
}

void TCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_CUT:
        CutToClipboard();
        break;
    case WM_COPY:
        CopyToClipboard();
        break;
    case WM_PASTE:
        PasteFromClipboard();
        break;
    case WM_CLEAR:
        ClearSelection();
        break;
    case WM_UNDO:
        Undo();
        break;
    case WM_GETDLGCODE:
        m.Result = DialogCode();
        break;
    default:
        TWinControl::Dispatch(m);
    }
}

// ---------------------------------------------------------------------------------------- TEditPainter

TEditPainter::TEditPainter(TCustomEdit* edit) : fEdit(edit) {}

TEditPainter::~TEditPainter() = default;

// Paints a given text as the edit would show it, without touching the edit's own text. A hidden
// second widget, kept in fWindow between calls, copies the edit's look each time, gets the text
// and is rendered. Does nothing without a canvas, an edit or a widget of a known kind.
void TEditPainter::Paint(TCanvas* canvas, const AnsiString& text) {
    if (!canvas || !fEdit) return;
    QWidget* source = fEdit->Widget();
    QWidget* shown = nullptr;
    if (QPlainTextEdit* m = PlainEdit(source)) {
        // A window of the memo's size, frame and scroll bars, so that its text area matches the memo's;
        // only that area is painted.
        auto* w = dynamic_cast<QPlainTextEdit*>(fWindow.get());
        // The cast also fails when the kept window is of the other kind, in which case it is
        // replaced; assigning to fWindow destroys the old one.
        if (!w) {
            fWindow = std::make_unique<QPlainTextEdit>();
            w = static_cast<QPlainTextEdit*>(fWindow.get());
            w->setReadOnly(true);
        }
        w->setFrameStyle(m->frameStyle());
        w->setLineWidth(m->lineWidth());
        w->setMidLineWidth(m->midLineWidth());
        w->setHorizontalScrollBarPolicy(m->horizontalScrollBarPolicy());
        w->setVerticalScrollBarPolicy(m->verticalScrollBarPolicy());
        w->setFont(m->font());
        w->setPalette(m->palette());
        w->viewport()->setPalette(m->viewport()->palette());
        w->setLineWrapMode(m->lineWrapMode());
        w->document()->setDocumentMargin(m->document()->documentMargin());
        w->document()->setDefaultTextOption(m->document()->defaultTextOption());
        w->setPlainText(detail::ToQ(DropCr(text)));
        w->resize(m->size());
        shown = w->viewport();
    } else if (QLineEdit* e = LineEdit(source)) {
        auto* w = dynamic_cast<QLineEdit*>(fWindow.get());
        if (!w) {
            fWindow = std::make_unique<QLineEdit>();
            w = static_cast<QLineEdit*>(fWindow.get());
            w->setReadOnly(true);
        }
        w->setFrame(e->hasFrame());
        w->setFont(e->font());
        w->setPalette(e->palette());
        w->setAlignment(e->alignment());
        w->setTextMargins(e->textMargins());
        w->setText(detail::ToQ(text));
        w->resize(e->size());
        shown = w;
    } else {
        return;
    }
    // Laid out as a shown window would be before it is painted.
    QResizeEvent laid(fWindow->size(), fWindow->size());
    QCoreApplication::sendEvent(fWindow.get(), &laid);
    // Painted on a picture first: a window painted straight onto a painter that is itself painting a
    // window loses that painter's place.
    QImage picture(shown->size(), QImage::Format_RGB32);
    shown->render(&picture);
    detail::PaintOnCanvas(*canvas, [&](QPainter& p) { p.drawImage(0, 0, picture); });
}

// ------------------------------------------------------------------------------------------- group box

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 105);
    SetParentColor(true);
    SetControlStyle(ControlStyle() | csAcceptsControls | csSetCaption);
}

// The area left for child controls: below the caption line and 2 pixels in from the other edges.
// At 185 by 105 with a text height of 13 it is 2, 13, 183, 103. The max calls keep right and
// bottom from falling before left and top in a very small box.
TRect TCustomGroupBox::ClientRect() const {
    auto* self = const_cast<TCustomGroupBox*>(this);
    TCanvas* c = self->ControlCanvas();
    // The canvas may still carry another font, and the height must be that of the box's own font,
    // as in Paint.
    c->Font()->Assign(*Font());
    int h = c->TextHeight("0");
    return Rect(2, h, std::max(2, Width() - 2), std::max(h, Height() - 2));
}

void TCustomGroupBox::Paint() {
    TCanvas* c = Canvas();
    // Uses the full size, because ClientRect leaves out the caption and the border drawn here.
    TRect r = Rect(0, 0, Width(), Height());
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    c->Font()->Assign(*Font());
    int h = c->TextHeight("0");
    // The frame starts at half the text height, so its top line runs through the middle of the
    // caption: at y 6 for a height of 13.
    TRect frame = Rect(0, h / 2, r.Right, r.Bottom);
    c->DrawEdge(frame, EDGE_ETCHED, BF_RECT);
    if (!Caption().empty()) {
        // Starts with no width at x 8 and is widened by the measuring. The fill then wipes the
        // frame line behind the caption with one pixel to spare on each side, so it must come
        // after DrawEdge and before the text.
        TRect tr = Rect(8, 0, 8, h);
        c->DrawText(Caption(), tr, DT_SINGLELINE | DT_CALCRECT);
        c->Brush()->SetColor(Color());
        c->FillRect(Rect(tr.Left - 1, 0, tr.Right + 1, h));
        DrawCaption(c, Caption(), tr, DT_SINGLELINE, Enabled(), Font()->Color());
    }
}
