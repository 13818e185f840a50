// The themed edit chain: faces and frames, caret kinds, the empty-text label and the text search.

#include "face/fcedit.h"

#include "face/fcedit_value.h"
#include "platform/vcl/edittext.h"

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/services.h"

// Builds a themed edit in layers and runs a text search that all edits share. JEdit takes its
// colours from the theme and turns keys into characters and clipboard messages; JCaretEdit refuses
// those that would change a box without a caret; JEditEmptyText paints a label where the text is
// empty. The search state lives in the variables below, not in the edits, so SearchReset or
// SearchNew is needed to start from the beginning in another edit. CancelSearch is true at rest: a
// search that finds it false sets it to true and returns -1.
bool CancelSearch = true;
bool Searching = false;
// The place of the last match counted from 1, or 0 for none. The next search begins one character
// after it.
int SearchPosition = 0;
AnsiString SearchLastText;

std::function<bool(AnsiString&, const AnsiString&, const AnsiString&, int, TControl*)> OnInputString;
std::function<int(TPeriod&, const AnsiString&, const AnsiString&, const AnsiString&)> OnSelectPeriod;

namespace {
// The width of the themed frame kept free round the text.
constexpr int FrameWidth = 2;

// The character a key gives while it is handled as a key, as the platform's edit sees it: Backspace,
// Esc, Enter and the clipboard shortcuts; 0 for other keys.
char ControlCharOf(Word key, TShiftState s) {
    // Other bits of the shift state, such as mouse buttons, are masked out so that the comparisons
    // below can be exact.
    const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
    if (mods == 0 || mods == ssShift) {
        switch (key) {
        case VK_BACK:
            return 8;
        case VK_ESCAPE:
            return 27;
        case VK_RETURN:
            return 13;
        default:
            return 0;
        }
    }
    // Ctrl with a letter gives the letter's place in the alphabet: C is 3, V is 22. Any
    // combination with Alt falls through to 0.
    if (mods == ssCtrl) {
        switch (key) {
        case 'C':
            return 3;
        case 'V':
            return 22;
        case 'X':
            return 24;
        case 'Z':
            return 26;
        case VK_BACK:
            return 127;
        default:
            return 0;
        }
    }
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------- JEdit

JEdit::JEdit(TComponent* owner) : TCustomEdit(owner) {
    SetOwnFrame(FrameWidth);
    SetPaintHooks(true);
    UpdateFace();
}

void JEdit::SetVersionFace(TVersionFace v) {
    fVersionFace = v;
    UpdateFaceAndFrame();
}

void JEdit::SetInGrid(bool v) {
    if (fInGrid == v) return;
    fInGrid = v;
    UpdateFaceAndFrame();
}

TFaceSet* JEdit::GetFace() const {
    if (!THEME) return nullptr;
    // Being in a grid outranks the chosen colour scheme, which counts again once SetInGrid(false)
    // is called.
    if (fInGrid) return THEME->GridColumn;
    return fVersionFace == Face2 ? THEME->EditBox2 : THEME->EditBox1;
}

void JEdit::UpdateFace() {
    ApplyColors();
}

void JEdit::ApplyColors() {
    const TFaceSet* face = GetFace();
    if (!face) return;
    if (face->Font()) Font()->Assign(*face->Font());
    // This has to follow the Assign above, which would overwrite the disabled colour with the
    // face's own.
    if (!Enabled()) Font()->SetColor(THEME->cDisabledTx);
    SetColor(fCaret == cStatic ? THEME->cStaticBk : face->Brush()->Color());
}

void JEdit::UpdateFaceAndFrame() {
    UpdateFace();
    Invalidate();
}

void JEdit::DrawFrame(TCanvas& canvas) {
    const TFaceSet* face = GetFace();
    // Without an own frame no room is kept round the text, so a border drawn here would run over
    // it.
    if (!face || !face->Border() || OwnFrame() == 0 || BorderStyle() == bsNoneStyle) return;
    face->Border()->Draw(canvas, TRect{0, 0, Width(), Height()});
}

void JEdit::PaintAfter(TCanvas* canvas) {
    DrawFrame(*canvas);
}

void JEdit::Loaded() {
    TCustomEdit::Loaded();
    if (ComponentState().Contains(csDesigning)) return;
    SetHint(StringReplace(Hint(), "/", "\r", rfReplaceAll));
    TVersionFace scheme = fVersionFace;
    if (OnLoaded_ReadVersionFace(this, scheme)) SetVersionFace(scheme);
}

void JEdit::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (UserSetVersionFace(this, fVersionFace, b, s, [this](TVersionFace v) { SetVersionFace(v); })) return;
    TCustomEdit::MouseDown(b, s, x, y);
}

void JEdit::HandleKeyDown(TMessage& m) {
    // The shift state and the key are read before the message goes to the inherited handler,
    // because a KeyDown handler that takes the key sets WParam to 0.
    const TShiftState s = EventShiftState();
    const Word key = Word(m.WParam);
    TCustomEdit::Dispatch(m);
    if (m.WParam == 0) return;
    // The clipboard keys of the platform's edit become its clipboard messages, so every edit of the chain
    // decides what they do.
    const TShiftState mods = s & (ssShift | ssAlt | ssCtrl);
    Cardinal clip = 0;
    if (key == VK_INSERT && mods == ssShift)
        clip = WM_PASTE;
    else if (key == VK_DELETE && mods == ssShift)
        clip = WM_CUT;
    else if (key == VK_INSERT && mods == ssCtrl)
        clip = WM_COPY;
    if (clip) {
        // Perform sends the message through this control's Dispatch, where JCaretEdit can drop a
        // cut or a paste.
        Perform(clip);
        m.WParam = 0;
        m.Result = 1;
        return;
    }
    // Keys that type a control character run the character handlers as well, as on the platform; a
    // handler that takes the character takes the key.
    const char ch = ControlCharOf(key, s);
    if (!ch) return;
    TMessage cm{WM_CHAR, WPARAM((unsigned char)ch), 0, 0};
    WndProc(cm);
    // A WParam still set means that no handler took the character. For Ctrl+V in a normal edit ch
    // is 22 and WM_PASTE follows; in a box without a caret KeyPress has cleared it, so the key
    // ends here with no paste.
    if (cm.WParam != 0) {
        if (ch == 22 || ch == 24 || ch == 3 || ch == 26) {
            // The platform's edit answers these characters with its clipboard messages.
            Perform(ch == 22 ? WM_PASTE : ch == 24 ? WM_CUT : ch == 3 ? WM_COPY : WM_UNDO);
        } else {
            // Backspace, Esc, Enter and Ctrl+Backspace leave with the key message intact, so it
            // still counts as unhandled.
            return;
        }
    }
    m.WParam = 0;
    m.Result = 1;
}

void JEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
        HandleKeyDown(m);
        break;
    case UM_THEMECHANGED:
        if (NeedUpdate(m, GetFace())) UpdateFaceAndFrame();
        break;
    case WM_JIX_REQUEST:
        if (m.WParam == 1) {
            m.Result = fInGrid ? 1 : 0;
        } else if (m.WParam == 2) {
            const TRect r = GridCellRect();
            // The place asked for is the lower left corner of the grid cell in screen coordinates,
            // or of the edit itself when it has no parent.
            const TPoint p = Parent() ? Parent()->ClientToScreen(TPoint{r.Left, r.Bottom})
                                      : ClientToScreen(TPoint{0, Height()});
            // Each coordinate is cut to 16 bits. On a screen left of the main one x can be -100,
            // which is packed as 65436, so the receiver has to read the halves as signed.
            m.Result = MakeLParam(Word(SmallInt(p.X)), Word(SmallInt(p.Y)));
        }
        break;
    case WM_HELP:
        HelpRequest(this);
        m.Result = 1;
        break;
    case CM_UNMAPPEDCHAR:
        // Typed text the diary cannot hold would be stored as "?": the character is refused, and why said.
        RefuseTypedChar(this, char32_t(m.WParam));
        m.Result = 1;
        break;
    case CM_ENABLEDCHANGED:
        // The inherited handler runs first; ApplyColors then chooses the font colour from
        // Enabled().
        TCustomEdit::Dispatch(m);
        ApplyColors();
        break;
    default:
        TCustomEdit::Dispatch(m);
    }
}

// -------------------------------------------------------------------------------------------- JSearch

JSearch::JSearch(TComponent* owner) : JEdit(owner) {
    // The selection shows only while the edit has the focus, which is why DoSearchText focuses the
    // edit before selecting a match.
    SetHideSelection(true);
}

JSearch::~JSearch() {
    CancelSearch = true;
}

int JSearch::SearchText(const AnsiString& text) {
    return DoSearchText(this, text);
}

// ----------------------------------------------------------------------------------------- JCaretEdit

JCaretEdit::JCaretEdit(TComponent* owner) : JSearch(owner) {}

void JCaretEdit::WCaret(TCaret kind) {
    fCaret = kind;
    // Only a real caret selects the whole text on entry; the other kinds have no text cursor to
    // work with.
    SetAutoSelect(kind == cCaret);
    SetCaretVisible(!IsNoCaret());
    UpdateFace();
    Invalidate();
}

void JCaretEdit::ApplyColors() {
    // The inherited colours come first, because they would replace the highlight set below.
    JSearch::ApplyColors();
    // A focused picker shows its whole box highlighted (never a static one, nor an in-grid one).
    if (IsNoCaret() && fCaret != cStatic && !InGrid() && Focused()) {
        SetColor(clHighlight);
        Font()->SetColor(clHighlightText);
    }
}

void JCaretEdit::KeyDown(Word& key, TShiftState s) {
    JSearch::KeyDown(key, s);
    // Handlers see Delete before it is dropped. Shift+Delete is dropped here too, so it never
    // becomes WM_CUT in HandleKeyDown.
    if (key == VK_DELETE && IsNoCaret()) key = 0;
}

void JCaretEdit::KeyPress(char& key) {
    JSearch::KeyPress(key);
    if (!IsNoCaret()) return;
    // As a signed char, a letter such as 0xE9 would be -23 and slip past the test for 32 and
    // above; unsigned it is 233.
    const unsigned char c = (unsigned char)key;
    // Enter, Esc and Tab pass through to the dialog. A character that a handler already set to 0
    // matches nothing here, so it causes no beep.
    if (c == 3 || c == 8 || c == 22 || c == 24 || c >= 32) {
        if (BeepOnRefusedChar()) Beep();
        key = 0;
    }
}

void JCaretEdit::DoEnter() {
    SetCaretVisible(!IsNoCaret());
    // The colours depend on the focus, so they are worked out again on entry, as in DoExit.
    if (IsNoCaret()) ApplyColors();
    JSearch::DoEnter();
}

void JCaretEdit::DoExit() {
    if (fCaret == cNoCaret) ApplyColors();
    JSearch::DoExit();
}

void JCaretEdit::Dispatch(TMessage& m) {
    if (IsNoCaret()) {
        switch (m.Msg) {
        case WM_CLEAR:
        case WM_CUT:
        case WM_PASTE:
            // Returning without the inherited call leaves the text as it is, whether the message
            // came from a key, a menu or other code.
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A picker takes the press itself: the focus comes, no text cursor is placed.
            if (CanFocus() && !Focused()) SetFocus();
            SetCaretVisible(false);
            JSearch::Dispatch(m);
            m.Result = 1;
            return;
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
            JSearch::Dispatch(m);
            m.Result = 1;
            return;
        default:
            break;
        }
    }
    JSearch::Dispatch(m);
}

// ------------------------------------------------------------------------------------- JEditEmptyText

JEditEmptyText::JEditEmptyText(TComponent* owner) : JCaretEdit(owner) {}

void JEditEmptyText::WEmptyTextLabel(const AnsiString& text) {
    fEmptyTextLabel = text;
    Invalidate();
}

bool JEditEmptyText::DrawEmptyTextLabel(TCanvas& canvas) {
    if (!Text().empty() || fEmptyTextLabel.empty()) return false;
    const bool focused = Focused();
    // With a caret in the box the label gives way to typing; the other kinds keep it while
    // focused.
    if (focused && fCaret == cCaret) return false;
    canvas.Font()->Assign(*Font());
    canvas.Font()->SetStyle(canvas.Font()->Style() | fsItalic);
    if (focused && fCaret != cStatic) {
        canvas.Brush()->SetColor(clHighlight);
        canvas.Font()->SetColor(clHighlightText);
    } else {
        canvas.Brush()->SetColor(Color());
        canvas.Font()->SetColor(THEME ? THEME->cEmptyTxLab : clGray);
    }
    canvas.Brush()->SetStyle(bsSolid);
    const int f = OwnFrame();
    // The fill stays inside the frame, and the text starts 2 further in: in an edit 100 wide with
    // a frame of 2, the fill runs from 2 to 98 and the text starts at 4.
    TRect r{f, f, Width() - f, Height() - f};
    canvas.FillRect(r);
    r.Left += 2;
    canvas.SetTextTransparent(true);
    canvas.DrawText(StringReplace(fEmptyTextLabel, "|", "\r\n", rfReplaceAll), r,
                    DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    return true;
}

bool JEditEmptyText::PaintInstead(TCanvas* canvas) {
    const bool shown = DrawEmptyTextLabel(*canvas);
    // fLabelShown is updated before the repaint is requested, so the next paint finds no change
    // and does not request another.
    if (shown != fLabelShown) {
        // The part painted now may be only the lines the new text touched: the rest of the box still
        // shows the label or the text of before.
        fLabelShown = shown;
        InvalidateRect(TRect{0, 0, Width(), Height()});
    }
    if (!shown) return false;
    // The label covers only the area inside the frame, so the border is drawn separately.
    DrawFrame(*canvas);
    return true;
}

void JEditEmptyText::Dispatch(TMessage& m) {
    JCaretEdit::Dispatch(m);
    // Focus decides whether the label shows and in which colours, so an empty box is painted again
    // on entering and leaving.
    if ((m.Msg == CM_ENTER || m.Msg == CM_EXIT) && Text().empty()) Invalidate();
}

// -------------------------------------------------------------------------------------------- search

void SearchReset() {
    CancelSearch = true;
    SearchPosition = 0;
    SearchLastText.clear();
}

int SearchNew(TWinControl* edit) {
    if (!CancelSearch) {
        CancelSearch = true;
        return -1;
    }
    // The last text is offered as the starting value, and it is replaced only if the user
    // confirms.
    AnsiString text = SearchLastText;
    if (!OnInputString || !OnInputString(text, "Find Text", "Q_3100-Find_Text.htm", 0, edit)) return -1;
    SearchLastText = text;
    SearchPosition = 0;
    return SearchText(edit, text);
}

int SearchNext(TWinControl* edit, bool isNew) {
    // SearchPosition is left alone here, so the search goes on after the last match.
    if (!isNew && !SearchLastText.empty()) return SearchText(edit, SearchLastText);
    return SearchNew(edit);
}

int SearchText(TWinControl* edit, const AnsiString& text) {
    SearchLastText = text;
    if (auto* s = dynamic_cast<JSearch*>(edit)) return s->SearchText(text);
    return DoSearchText(edit, text);
}

int MatchText(const AnsiString& content, const AnsiString& text, int position) {
    // The step past the last match finds the next one. For "bc" in "abcabc", position 0 gives 2,
    // position 2 gives 5 and position 5 gives 0, after which a further search starts again from
    // the beginning.
    ++position;
    if (text.empty() || position > int(content.size())) return 0;
    const AnsiString lower = AnsiLowerCase(content);
    const size_t at = lower.find(AnsiLowerCase(text), size_t(std::max(0, position - 1)));
    return at == AnsiString::npos ? 0 : int(at) + 1;
}

int DoSearchText(TWinControl* edit, const AnsiString& text) {
    if (!CancelSearch) {
        CancelSearch = true;
        return -1;
    }
    Searching = true;
    // A null edit counts as empty text and gives 0. When nothing is found, the edit's selection
    // stays as it was.
    SearchPosition = MatchText(edit ? edit->Text() : AnsiString(), text, SearchPosition);
    if (SearchPosition > 0) {
        if (auto* e = dynamic_cast<TCustomEdit*>(edit)) {
            // The focus comes before the selection, since an edit with AutoSelect selects all its
            // text on entry and would undo it.
            if (e->CanFocus() && !e->Focused()) e->SetFocus();
            // SelStart counts from 0, so a match at 5 starts at 4. The start is set before the
            // length because setting it collapses the selection.
            e->SetSelStart(SearchPosition - 1);
            e->SetSelLength(int(text.size()));
        }
    }
    Searching = false;
    return SearchPosition;
}
