// The themed mask edit.

#include "face/fcedit_mask.h"

#include "platform/rtl/format_settings.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/services.h"

namespace {
// Posted to the edit itself after a mouse release: the caret position to settle the cursor at.
constexpr Cardinal CheckCursorMessage = WM_USER + 0x141;
} // namespace

// Lays a fixed mask over a platform edit, so the widget shows literals and blanks while Text gives
// only the value the mask engine extracts. Keys, typed characters and clipboard messages are
// intercepted and turned into position edits: the edit text is read, changed at input positions,
// written back through PutEditText, and the cursor set again. Without a widget the edit text is
// kept in fEditText, and a new widget takes it over. fOldValue holds the text that Reset returns
// to. Without a mask, most work falls through to the base edit.
TCustomMaskEditCo::TCustomMaskEditCo(TComponent* owner) : JEditButton(owner) {}

void TCustomMaskEditCo::SetEditMask(const AnsiString& v) {
    if (v == fEditMask) return;
    // Read before the mask changes, so the value is extracted under the old mask and then laid out
    // again under the new one.
    const AnsiString value = Text();
    if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading) && !v.empty())
        fText.clear();
    fEditMask = v;
    fEngine.SetMask(v);
    SetMaxLength(IsMasked() ? fEngine.Length() : 0);
    if (IsMasked()) {
        fText = value;
        TextChanged();
    } else {
        PutEditText(value);
    }
    if (Focused()) CheckCursor();
}

// The widget holds the edit text once it exists; fEditText answers only for a masked edit that has
// no widget yet.
AnsiString TCustomMaskEditCo::EditText() const {
    if (!IsMasked() || HandleAllocated()) return JEditButton::GetText();
    return fEditText;
}

void TCustomMaskEditCo::SetEditText(const AnsiString& v) {
    if (!IsMasked()) {
        SetText(v);
        return;
    }
    PutEditText(v);
}

AnsiString TCustomMaskEditCo::GetText() const {
    if (!IsMasked()) return JEditButton::GetText();
    return fEngine.ValueOf(EditText());
}

// With a widget the base replaces its text. A masked edit without one updates fEditText and the
// extracted value in fText together, and runs Change only when the text differs.
void TCustomMaskEditCo::PutEditText(const AnsiString& text) {
    if (HandleAllocated()) {
        ReplaceText(text, true);
        return;
    }
    if (IsMasked()) {
        if (fEditText == text) return;
        fEditText = text;
        fText = fEngine.ValueOf(text);
        Change();
    } else {
        ReplaceText(text, true);
    }
}

void TCustomMaskEditCo::TextChanged() {
    // Read and cleared at once, so only the first call after InitWidget takes the stored edit text
    // unformatted.
    const bool starting = fWidgetStarting;
    fWidgetStarting = false;
    if (!IsMasked()) {
        JEditButton::TextChanged();
        return;
    }
    // A new widget shows the edit text kept meanwhile as it is: a data edit without focus keeps its
    // field's display text there, which the mask would cut and overwrite with its literals.
    if (starting && HandleAllocated()) {
        ReplaceText(fEditText, false);
        return;
    }
    // Text was set: the value laid out in the mask (validated only in the form designer).
    const AnsiString formatted = fEngine.FormatText(fText);
    int pos;
    if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading) && !fDataSetting &&
        !fEngine.Validate(formatted, pos))
        throw EDBEditErrorCo("Invalid input value");
    SetModified(false);
    if (HandleAllocated()) {
        ReplaceText(formatted, true);
    } else if (fEditText != formatted) {
        fEditText = formatted;
        Change();
    }
    // Set text becomes the new state to return to: Reset restores it, not what stood there before.
    fOldValue = formatted;
    if (Focused()) SetCursor(GetNextEditChar(0));
}

void TCustomMaskEditCo::InitWidget() {
    JEditButton::InitWidget();
    if (IsMasked()) SetMaxLength(fEngine.Length());
    // Set after the base call, so a TextChanged run from inside it cannot use up the flag.
    fWidgetStarting = true;
}

void TCustomMaskEditCo::GetSel(int& start, int& stop) const {
    start = HandleAllocated() ? SelStart() : 0;
    stop = start + (HandleAllocated() ? SelLength() : 0);
}

// An empty range sets only the start; a length is set afterwards, counted from that start.
void TCustomMaskEditCo::SetSel(int start, int stop) {
    if (!HandleAllocated()) return;
    SetSelStart(start);
    if (stop > start) SetSelLength(stop - start);
}

// Does not look for an input position itself; callers that need one pass a result of NextInput or
// PriorInput. With a mask of length 10, pos 3 selects 3 to 4, while pos 10 or more leaves an empty
// selection at 10.
void TCustomMaskEditCo::SetCursor(int pos) {
    if (!HandleAllocated()) return;
    // While this is set, KeyDown leaves keys alone after its base call.
    fSettingCursor = true;
    if (pos < 0) pos = 0;
    if (!IsMasked())
        SetSel(pos, pos);
    else if (pos >= fEngine.Length())
        SetSel(fEngine.Length(), fEngine.Length());
    else
        SetSel(pos, pos + 1);
    fSettingCursor = false;
}

void TCustomMaskEditCo::CheckCursor() {
    if (!HandleAllocated() || !IsMasked()) return;
    int start, stop;
    GetSel(start, stop);
    if (start == stop) SetCursor(start);
}

void TCustomMaskEditCo::Clear() {
    SetText("");
}

int TCustomMaskEditCo::GetFirstEditChar() const {
    return IsMasked() ? fEngine.NextInput(0) : 0;
}

int TCustomMaskEditCo::GetLastEditChar() const {
    if (!IsMasked()) return int(Text().size());
    const int p = fEngine.PriorInput(fEngine.Length());
    return p < 0 ? 0 : p;
}

int TCustomMaskEditCo::GetNextEditChar(int pos) const {
    return IsMasked() ? fEngine.NextInput(pos) : pos;
}

int TCustomMaskEditCo::GetPriorEditChar(int pos) const {
    if (!IsMasked()) return pos;
    // PriorInput looks strictly before its argument, hence the + 1 to include pos itself. In
    // "99/99", pos 2 is the slash, and PriorInput(3) gives 1.
    const int p = fEngine.PriorInput(pos + 1);
    return p < 0 ? GetFirstEditChar() : p;
}

void TCustomMaskEditCo::Reset() {
    if (!IsMasked() || !Modified()) return;
    PutEditText(fOldValue);
    SetModified(false);
    if (Focused()) SetCursor(GetFirstEditChar());
}

bool TCustomMaskEditCo::Validate(const AnsiString& text, int& pos) {
    return fEngine.Validate(text, pos);
}

void TCustomMaskEditCo::ValidateError() {
    Beep();
    throw EDBEditErrorCo("Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEditCo::ValidateEdit() {
    if (!IsMasked() || !Modified()) return;
    int pos = 0;
    if (Validate(EditText(), pos)) return;
    if (!ComponentState().Contains(csDesigning)) {
        // Must be set before SetFocus: DoEnter then keeps fOldValue, where otherwise it would save
        // the invalid text as the one Escape restores.
        fReEntered = true;
        if (!Focused() && CanFocus()) SetFocus();
    }
    SetCursor(pos);
    ValidateError();
}

// Overwrites with blanks instead of removing characters, so later positions never shift: blanking
// 1 to 4 of "12/34/____" gives "1_/_4/____". It does not ask whether editing is allowed; callers
// check EditCanModify and ReadOnly first.
void TCustomMaskEditCo::DeleteSelection(int start, int stop) {
    AnsiString t = EditText();
    if (int(t.size()) < fEngine.Length()) t += fEngine.EmptyText().substr(t.size());
    for (int i = std::max(0, start); i < stop && i < int(t.size()); ++i)
        if (!fEngine.IsLiteral(i)) t[size_t(i)] = fEngine.Blank();
    PutEditText(t);
    SetModified(true);
}

void TCustomMaskEditCo::PasteMasked() {
    if (!EditCanModify() || ReadOnly()) return;
    int start, stop;
    GetSel(start, stop);
    // The one-character cursor counts as a selection here, so the position under it is blanked as
    // well. EditText is read again afterwards for the same reason.
    if (stop > start) DeleteSelection(start, stop);
    int end = start;
    const AnsiString t = fEngine.Feed(EditText(), start, Clipboard()->AsText(), end);
    PutEditText(t);
    SetModified(true);
    SetCursor(end);
}

void TCustomMaskEditCo::KeyDown(Word& key, TShiftState s) {
    JEditButton::KeyDown(key, s);
    if (key == 0 || fSettingCursor || !IsMasked() || (s & ssAlt)) return;
    int start, stop;
    GetSel(start, stop);
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        if (s & (ssShift | ssCtrl)) return; // the platform's edit moves and selects
        if (key == VK_LEFT) {
            // With no input position to the left, the cursor stays where it is.
            const int p = fEngine.PriorInput(start);
            SetCursor(p < 0 ? start : p);
        } else {
            SetCursor(fEngine.NextInput(start + 1));
        }
        key = 0;
        return;
    case VK_UP:
    case VK_DOWN:
        key = 0;
        return;
    case VK_HOME:
    case VK_END:
        if (s & ssShift) return;
        SetCursor(key == VK_HOME ? GetFirstEditChar() : GetLastEditChar());
        key = 0;
        return;
    case VK_DELETE:
    case VK_BACK: {
        if (key == VK_DELETE && (s & ssShift)) return;
        const bool back = key == VK_BACK;
        // Cleared before the read-only check, so a refused key does not reach the platform's edit,
        // which would delete characters and shift the literals.
        key = 0;
        if (!EditCanModify() || ReadOnly()) return;
        // A length of one is just the cursor; only a wider range is a real selection.
        if (stop - start > 1) {
            DeleteSelection(start, stop);
            SetCursor(fEngine.NextInput(start));
        } else if (back) {
            // Backspace jumps over literals: in "12/34/____" with the cursor at 3 it blanks
            // position 1, giving "1_/34/____".
            const int p = fEngine.PriorInput(start);
            if (p < 0) return;
            DeleteSelection(p, p + 1);
            SetCursor(p);
        } else {
            const int p = fEngine.NextInput(start);
            if (p >= fEngine.Length()) return;
            DeleteSelection(p, p + 1);
            SetCursor(fEngine.NextInput(p));
        }
        return;
    }
    default:
        CheckCursor();
    }
}

void TCustomMaskEditCo::KeyUp(Word& key, TShiftState s) {
    JEditButton::KeyUp(key, s);
    // KeyDown leaves Ctrl with an arrow to the platform's edit, which can end on a bare caret;
    // this restores the one-character cursor.
    if ((key == VK_LEFT || key == VK_RIGHT) && (s & ssCtrl)) CheckCursor();
}

void TCustomMaskEditCo::KeyPress(char& key) {
    JEditButton::KeyPress(key);
    if (key == 0 || !IsMasked()) return;
    switch (key) {
    case 3:
    case 22:
    case 24:
        return; // the clipboard messages follow
    case 27:
        Reset();
        key = 0;
        return;
    case 13:
        // Cleared first, because ValidateEdit may throw.
        key = 0;
        ValidateEdit();
        return;
    default:
        break;
    }
    // Drops control characters such as Backspace (8), already handled in KeyDown. The cast keeps
    // characters above 127 from counting as negative where char is signed.
    if ((unsigned char)key < 32) {
        key = 0;
        return;
    }
    CharKeys(key);
}

void TCustomMaskEditCo::CharKeys(char& key) {
    char ch = key;
    // The character is always consumed; whatever enters the text is written below through
    // PutEditText.
    key = 0;
    // A full stop typed in a time box stands for the time separator ("7.30" is half past seven), where
    // the mask has that separator and no full stop of its own.
    const char timeSeparator = FormatSettings().TimeSeparator;
    if (ch == '.' && timeSeparator != '.' && fEngine.FindLiteral(0, '.') < 0 && fEngine.FindLiteral(0, timeSeparator) >= 0)
        ch = timeSeparator;
    int start, stop;
    GetSel(start, stop);
    // A character typed on a literal: the literal itself passes, anything else goes to the next input.
    int pos = start;
    if (fEngine.IsLiteral(pos) && ch == fEngine.LiteralAt(pos)) {
        SetCursor(fEngine.NextInput(pos + 1));
        return;
    }
    // A digit typed on the slash of "12/__" at position 2 therefore lands at 3.
    pos = fEngine.NextInput(pos);
    char stored = 0;
    const bool fits = pos < fEngine.Length() && fEngine.Accepts(pos, ch, stored);
    // The separator the cursor has just passed by itself ("14" then "/" in a date): taken as typed, so the
    // next part is not skipped.
    if (!fits && start > 0 && fEngine.IsLiteral(start - 1) && ch == fEngine.LiteralAt(start - 1)) return;
    if (!fits) {
        const int literal = fEngine.FindLiteral(start + 1, ch);
        if (literal < 0) {
            Beep();
            return;
        }
        // The places jumped over are left empty, not holding what stood there before: "1/" in a date
        // is day 1.
        if (EditCanModify() && !ReadOnly()) DeleteSelection(start, literal);
        // The cursor rests on the literal itself; the next character typed moves on to the input
        // after it.
        SetCursor(literal);
        return;
    }
    // The text changes only now: a data edit puts its record into editing first.
    if (!EditCanModify() || ReadOnly()) return;
    if (stop - start > 1) DeleteSelection(start, stop);
    AnsiString t = EditText();
    // Text shorter than the mask is padded from the empty mask, so that index pos exists for the
    // write below.
    if (int(t.size()) < fEngine.Length()) t += fEngine.EmptyText().substr(t.size());
    t[size_t(pos)] = stored;
    PutEditText(t);
    SetModified(true);
    SetCursor(fEngine.NextInput(pos + 1));
}

// Clear, cut and paste are taken over in masked mode, since the platform's edit would remove or
// insert characters and move the literals.
void TCustomMaskEditCo::Dispatch(TMessage& m) {
    if (IsMasked()) {
        switch (m.Msg) {
        case WM_CLEAR: {
            if (!EditCanModify() || ReadOnly()) return;
            int start, stop;
            GetSel(start, stop);
            DeleteSelection(start, stop);
            SetCursor(fEngine.NextInput(start));
            return;
        }
        case WM_CUT: {
            if (!EditCanModify() || ReadOnly()) return;
            // The copy must come before WM_CLEAR blanks the selection.
            CopyToClipboard();
            Perform(WM_CLEAR);
            return;
        }
        case WM_PASTE:
            PasteMasked();
            return;
        case CheckCursorMessage:
            // Collapses the selection to a caret, which CheckCursor then widens to one character;
            // it leaves existing selections alone.
            SetSel(int(m.WParam), int(m.WParam));
            CheckCursor();
            return;
        case CM_WANTSPECIALKEY:
            // Esc belongs to a changed masked edit (it undoes the change), not to the cancel button.
            if (Word(m.WParam) == VK_ESCAPE && Modified()) {
                m.Result = 1;
                return;
            }
            break;
        default:
            break;
        }
    }
    JEditButton::Dispatch(m);
}

void TCustomMaskEditCo::DoEnter() {
    JEditButton::DoEnter();
    if (!IsMasked() || ComponentState().Contains(csDesigning)) return;
    if (!fReEntered) fOldValue = EditText();
    fReEntered = false;
    CheckCursor();
}

void TCustomMaskEditCo::DoExit() {
    // Runs before the base exit; when validation throws, the base DoExit is not reached.
    ValidateEdit();
    JEditButton::DoExit();
}

void TCustomMaskEditCo::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    JEditButton::MouseDown(b, s, x, y);
    if (b == mbLeft) fBtnDownX = x;
}

void TCustomMaskEditCo::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    JEditButton::MouseUp(b, s, x, y);
    if (b != mbLeft || !IsMasked() || !HandleAllocated()) return;
    int start, stop;
    GetSel(start, stop);
    // The platform's edit still handles the release; the cursor is placed once it has.
    PostMessage(Handle(), CheckCursorMessage, WPARAM(x < fBtnDownX ? start : stop), 0);
}
