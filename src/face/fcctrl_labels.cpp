// Labels, framed labels, help boxes, titles, paragraphs and links drawn in the theme.

#include "face/fcctrl_labels.h"

#include "platform/vcl/caption_partner.h"

#include <algorithm>
#include <cctype>

#include "foundation/fn_canvas.h"
#include "foundation/fn_ui.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// While this is 1, the next press on a themed windowless control opens its help instead of acting
// as a click. That press, like HelpRequest, sets it back to 0, so the mode serves a single
// request.
Byte HTHELP_Mode = 0;

void ShowLearnWin(TControl* control) {
    GotoHelp(control);
}

// Leaves help mode before the help opens, so presses made meanwhile act normally.
void HelpRequest(TControl* control) {
    HTHELP_Mode = 0;
    ShowLearnWin(control);
}

namespace {

// A caption without an accelerator yields 0 and never matches. The key is raised to upper case
// before the comparison, through unsigned char because toupper is undefined for negative values.
bool IsAccelerator(const AnsiString& caption, char key) {
    const char hot = GetHotkey(caption);
    return hot != 0 && hot == char(std::toupper(static_cast<unsigned char>(key)));
}

// True while the form is being streamed in, when properties may be only partly set and a computed
// size would be premature.
bool Reading(const TComponent* c) {
    return c->ComponentState().Contains(csLoading) || c->ComponentState().Contains(csReading);
}

} // namespace

// ----------------------------------------------------------------------------------- JFaceGrfControl

JFaceGrfControl::JFaceGrfControl(TComponent* owner) : TGraphicControl(owner) {}

void JFaceGrfControl::ThemeChanged() {
    Invalidate();
}

bool JFaceGrfControl::DoDialogChar(char) {
    return false;
}

// A slash in a hint stands for a line break: "Open/a file" shows as two lines. The designer keeps
// the slash, so the stored property is not rewritten.
void JFaceGrfControl::Loaded() {
    TGraphicControl::Loaded();
    if (!ComponentState().Contains(csDesigning)) SetHint(StringReplace(Hint(), "/", "\r", rfReplaceAll));
}

// A theme notice ends here and is not passed on; NeedUpdate decides from the message and the
// current face whether it concerns this control. For a dialog character, a result of 1 reports the
// key as used, and otherwise the inherited handling gets its turn.
void JFaceGrfControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case UM_THEMECHANGED:
        if (NeedUpdate(m, GetFace())) ThemeChanged();
        break;
    case CM_DIALOGCHAR:
        if (DoDialogChar(char(m.WParam)))
            m.Result = 1;
        else
            TGraphicControl::Dispatch(m);
        break;
    default:
        TGraphicControl::Dispatch(m);
    }
}

void JFaceGrfControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (HTHELP_Mode == 1) {
        // The press opens the help page and does not become a click.
        HTHELP_Mode = 0;
        // The VCL sets csClicked before it calls MouseDown and fires Click on release only if it
        // is still set, so removing it here suppresses the click.
        SetControlState(ControlState() & ~csClicked);
        ShowLearnWin(this);
        return;
    }
    TGraphicControl::MouseDown(b, s, x, y);
}

// ------------------------------------------------------------------------------------- JLabelCaption

JLabelCaption::JLabelCaption(TComponent* owner, TFaceID firstFace)
    : JFaceGrfJanus(owner, firstFace), fCaption(std::make_unique<TaCaption>(this, [this] { UpdateCaption(); })) {
    SetBounds(0, 0, 65, 17);
}

JLabelCaption::~JLabelCaption() = default;

// Switching it off leaves the present size alone, since AdjustBounds returns at once then.
void JLabelCaption::SetAutoSize(bool v) {
    if (fAutoSize == v) return;
    fAutoSize = v;
    AdjustBounds();
}

void JLabelCaption::SetVersionFace(TVersionFace v) {
    JFaceGrfJanus::SetVersionFace(v);
    // The other scheme may use a different font, so the caption is measured again.
    AdjustBounds();
    Invalidate();
}

void JLabelCaption::ThemeChanged() {
    AdjustBounds();
    Invalidate();
}

// The inherited call ends the loading state and may restore a stored scheme. AdjustBounds has to
// follow it, because it does nothing while the control is still loading.
void JLabelCaption::Loaded() {
    JFaceGrfJanus::Loaded();
    AdjustBounds();
}

void JLabelCaption::TextChanged() {
    JFaceGrfJanus::TextChanged();
    UpdateCaption();
}

// Runs both for a new text and, through the callback given to the caption object, for a change in
// the caption's settings.
void JLabelCaption::UpdateCaption() {
    AdjustBounds();
    Invalidate();
}

void JLabelCaption::Dispatch(TMessage& m) {
    // A style given to the label's own font changes the size of its caption.
    if (m.Msg == CM_FONTCHANGED) AdjustBounds();
    JFaceGrfJanus::Dispatch(m);
}

// Does nothing without auto size, during loading, or when no face font is available. A
// right-aligned caption keeps its right edge: with Left 100, Width 50 and a new width of 70, Left
// becomes 80 and the edge stays at 150. Other alignments keep Left.
void JLabelCaption::AdjustBounds() {
    if (!fAutoSize || Reading(this)) return;
    TFaceSet* face = GetFace();
    if (!face || !face->Font()) return;
    TCanvas measure;
    // Measured as drawn: the face's font with the label's own style on top.
    TFont font;
    font.Assign(*face->Font());
    font.SetStyle(TFontStyles(font.Style() | Font()->Style()));
    const TRect r = fCaption->GetAdjustBounds(measure, font);
    const int w = r.Width(), h = r.Height();
    if (fCaption->AlignHorz() == aRight)
        SetBounds(Left() - (w - Width()), Top(), w, h);
    else
        SetBounds(Left(), Top(), w, h);
}

// ------------------------------------------------------------------------------------------ frames

JLabelFrame::JLabelFrame(TComponent* owner, TFaceID firstFace)
    : JLabelCaption(owner, firstFace), fFrame(std::make_unique<TaFrame>(this)) {}

JLabelFrame::~JLabelFrame() = default;

// --------------------------------------------------------------------------------------------- JLabel

JLabel::JLabel(TComponent* owner, TFaceID firstFace) : JLabelCaption(owner, firstFace) {
    aCaption()->SetAlignHorz(aLeft);
}

void JLabel::Paint() {
    // The face gives the font; the label's own style (bold, italic, struck out) comes on top of it, so a
    // window that strikes a label out or makes it bold sees it drawn so.
    TCanvas& canvas = *Canvas();
    const TFaceSet* face = GetFace();
    if (Caption().empty()) return;
    if (face && face->Font()) canvas.Font()->Assign(*face->Font());
    // The styles are united, so the label can add bold or italic but cannot remove a style that
    // the face's font has.
    canvas.Font()->SetStyle(TFontStyles(canvas.Font()->Style() | Font()->Style()));
    aCaption()->DrawInternal(canvas, false, face);
}

// ------------------------------------------------------------------------------------------- TfcLabel

TfcLabel::TfcLabel(TComponent* owner) : TfcLabel(owner, J_Label1) {}

TfcLabel::TfcLabel(TComponent* owner, TFaceID firstFace) : JLabel(owner, firstFace) {}

// The free notification lets Notification clear the pointer when the target is destroyed, so a
// later accelerator cannot focus a dead control. The old target is released first, and null simply
// removes the link.
void TfcLabel::SetFocusControl(TWinControl* c) {
    if (fFocusControl) fFocusControl->RemoveFreeNotification(this);
    fFocusControl = c;
    if (c) c->FreeNotification(this);
}

void TfcLabel::Notification(TComponent* c, TOperation op) {
    JLabel::Notification(c, op);
    if (op == opRemove && c == fFocusControl) fFocusControl = nullptr;
}

// The partner is looked up at the first matching key and then kept in fFocusControl, so later
// presses skip the search. When there is no target, or it cannot take the focus, false lets the
// key travel on to other controls.
bool TfcLabel::DoDialogChar(char key) {
    if (!Enabled() || !aCaption()->ShowAccelChar() || !IsAccelerator(Caption(), key)) return false;
    // A caption given no control names the box beside it.
    if (!fFocusControl) SetFocusControl(CaptionPartner(this));
    if (!fFocusControl || !fFocusControl->CanFocus()) return false;
    fFocusControl->SetFocus();
    return true;
}

// -------------------------------------------------------------------------------------- TfcLabelFrame

TfcLabelFrame::TfcLabelFrame(TComponent* owner)
    : TfcLabel(owner, J_FramedLabel1), fFrame(std::make_unique<TaFrame>(this)) {}

TfcLabelFrame::~TfcLabelFrame() = default;

void TfcLabelFrame::SetSplit(int v) {
    if (fSplit == v) return;
    fSplit = v;
    Invalidate();
}

void TfcLabelFrame::SetSplitAlign(THAlignment v) {
    if (fSplitAlign == v) return;
    fSplitAlign = v;
    Invalidate();
}

// Splits at the first colon only, so "Time:10:30" gives "10:30". A caption without a colon has no
// second part.
AnsiString TfcLabelFrame::Caption2() const {
    const AnsiString c = Caption();
    const std::size_t colon = c.find(':');
    return colon == AnsiString::npos ? AnsiString() : c.substr(colon + 1);
}

// Keeps the text before the first colon. Without one, find returns npos and substr takes the whole
// caption, so "Size" with the value "5" becomes "Size:5".
void TfcLabelFrame::SetCaption2(const AnsiString& v) {
    const AnsiString c = Caption();
    SetCaption(c.substr(0, c.find(':')) + ":" + v);
}

void TfcLabelFrame::Paint() {
    TCanvas& c = *Canvas();
    TFaceSet* face = GetFace();
    fFrame->DrawFrm(c, face);
    if (face && face->Font()) c.Font()->Assign(*face->Font());
    const AnsiString caption = Caption();
    const std::size_t colon = caption.find(':');
    const AnsiString label = caption.substr(0, colon);
    const AnsiString value = colon == AnsiString::npos ? AnsiString() : caption.substr(colon + 1);
    // Without a value the label gets the full width and is drawn without its colon; the split
    // position and alignment play no part.
    if (value.empty()) {
        aCaption()->DrawCaption(c, label, TRect{0, 0, Width(), Height()}, false, Enabled());
        return;
    }
    DrawSplitCaption(*aCaption(), c, TRect{0, 0, Width(), Height()}, label + ":", value, fSplit, fSplitAlign,
                     Enabled());
}

// Draws the label from the left edge up to split and the value from there to the right edge. In a
// rectangle from 0 to 200 with a split of 80, the label gets 0 to 80 and the value 80 to 200.
void DrawSplitCaption(TaCaption& caption, TCanvas& c, const TRect& r, const AnsiString& label,
                      const AnsiString& value, int split, THAlignment splitAlign, bool enabled) {
    // Saved so that the value starts from the same colour as the label, whatever drawing the label
    // leaves in the canvas font.
    const TColor color = c.Font()->Color();
    caption.DrawCaption(c, label, TRect{r.Left, r.Top, r.Left + split, r.Bottom}, false, enabled);
    // The value part takes the split alignment; a copy keeps the caption's own settings untouched.
    TaCaption part(nullptr);
    part.Assign(&caption);
    part.SetAlignHorz(splitAlign);
    c.Font()->SetColor(color);
    part.DrawCaption(c, value, TRect{r.Left + split, r.Top, r.Right, r.Bottom}, false, enabled);
}

// ------------------------------------------------------------------------------------ help and title

TfcHelp::TfcHelp(TComponent* owner) : JLabelFrame(owner, J_HelpBox1) {
    // Without csCaptureMouse the VCL does not capture the mouse on a press, so dragging off the
    // box leaves other controls free to get the mouse. Without csDoubleClicks a double click
    // arrives as ordinary presses.
    SetControlStyle(ControlStyle() & ~(csCaptureMouse | csDoubleClicks));
}

void TfcHelp::Paint() {
    aFrame()->DrawFrm(*Canvas(), GetFace());
    aCaption()->DrawTxt(*Canvas(), false, GetFace());
}

TfcTitle::TfcTitle(TComponent* owner) : JLabelFrame(owner, J_Title1) {
    SetControlStyle(ControlStyle() & ~(csCaptureMouse | csDoubleClicks));
}

void TfcTitle::Paint() {
    aFrame()->DrawFrm(*Canvas(), GetFace());
    aCaption()->DrawTxt(*Canvas(), false, GetFace());
}

// --------------------------------------------------------------------------------------- TfcParagraph

TfcParagraph::TfcParagraph(TComponent* owner)
    : JFaceGrfJanus(owner, J_InfoBox1), fMargin(std::make_unique<TaMargin>(this)),
      fFrame(std::make_unique<TaFrame>(this)), fLines(std::make_unique<TStringList>()) {
    SetControlStyle(ControlStyle() & ~(csCaptureMouse | csDoubleClicks));
    fMargin->SetMarginLeft(16);
    fMargin->SetMarginTop(16);
    fMargin->SetMarginRight(16);
    SetBounds(0, 0, 200, 100);
}

TfcParagraph::~TfcParagraph() = default;

// The strings are copied, so the caller keeps ownership of its list.
void TfcParagraph::SetLines(const TStrings& v) {
    fLines->Assign(&v);
    Invalidate();
}

void TfcParagraph::SetSpacing(int v) {
    fSpacing = v;
    Invalidate();
}

void TfcParagraph::SetJustify(bool v) {
    fJustify = v;
    Invalidate();
}

// Painting and measuring share this walk, so the measured height matches the drawn text.
// DrawJustify gives the bottom of each paragraph, which with the spacing becomes the top of the
// next. A leading slash or backslash is stripped and cancels the gap after that paragraph: with a
// bottom at 30 and spacing 6, the next starts at 30 rather than 36. The spacing also follows the
// last paragraph, and an empty list returns rect.Top.
int TfcParagraph::WalkParagraphs(TCanvas& canvas, const TRect& rect, bool measureOnly) {
    int y = rect.Top;
    for (int i = 0; i < fLines->Count(); ++i) {
        AnsiString line = fLines->Strings(i);
        int spacing = fSpacing;
        if (!line.empty() && (line[0] == '/' || line[0] == '\\')) {
            line.erase(0, 1);
            spacing = 0;
        }
        const TRect r{rect.Left, y, rect.Right, rect.Bottom};
        y = DrawJustify(canvas, r, line, fJustify, measureOnly) + spacing;
    }
    return y;
}

void TfcParagraph::Paint() {
    TCanvas& c = *Canvas();
    TFaceSet* face = GetFace();
    fFrame->DrawFrm(c, face);
    if (face && face->Font()) c.Font()->Assign(*face->Font());
    c.SetTextTransparent(true);
    // Must come after the font is assigned, since the assignment replaces the colour as well.
    if (!Enabled() && THEME) c.Font()->SetColor(THEME->cDisabledTx);
    TRect r = ClientRect();
    fMargin->DoMargin(r);
    WalkParagraphs(c, r, false);
}

// Wraps at the control's present width, so set the width before asking. The walk starts below the
// top margin, so its result already includes that margin; only the bottom margin and 4 spare
// pixels are added. Text ending at 80 with no bottom margin gives 84. Without lines the current
// height is returned, so SetJustifyHeight changes nothing.
int TfcParagraph::GetJustifyHeight() {
    if (fLines->Count() == 0) return Height();
    TCanvas measure;
    if (TFaceSet* face = GetFace(); face && face->Font()) measure.Font()->Assign(*face->Font());
    TRect r = ClientRect();
    fMargin->DoMargin(r);
    return WalkParagraphs(measure, r, true) + fMargin->MarginBottom() + 4;
}

// Words are separated by spaces only. The margins and 2 spare pixels are added, giving a control
// width at which the longest word fits on a line.
int TfcParagraph::GetWidestWordWidth() {
    TCanvas measure;
    if (TFaceSet* face = GetFace(); face && face->Font()) measure.Font()->Assign(*face->Font());
    int widest = 0;
    for (int i = 0; i < fLines->Count(); ++i) {
        const AnsiString& line = (*fLines)[i];
        size_t start = 0;
        while (start < line.size()) {
            size_t end = line.find(' ', start);
            if (end == AnsiString::npos) end = line.size();
            // Two spaces in a row give an empty word, with end equal to start, which is skipped.
            if (end > start) widest = std::max(widest, measure.TextWidth(line.substr(start, end - start)));
            start = end + 1;
        }
    }
    return widest + fMargin->MarginLeft() + fMargin->MarginRight() + 2;
}

void TfcParagraph::SetJustifyHeight() {
    SetHeight(GetJustifyHeight());
    Invalidate();
}

// -------------------------------------------------------------------------------------------- TfcLink

TfcLink::TfcLink(TComponent* owner) : JLabelCaption(owner, J_Link1) {
    SetCursor(crHandPoint);
    aCaption()->SetAlignHorz(aLeft);
}

void TfcLink::SetUnderline(int v) {
    if (fUnderline == v) return;
    fUnderline = v;
    Invalidate();
}

// The sign of the underline value picks the end that is shortened. At a width of 100, the value 10
// draws from 10 to 99, and -10 draws from 0 to 90. Zero, or a face without a hover pen, draws no
// line.
void TfcLink::Paint() {
    TCanvas& c = *Canvas();
    auto* face = dynamic_cast<THover*>(GetFace());
    aCaption()->DrawAct(c, fMouseOver, false, false, face);
    if (fUnderline == 0 || !face || !face->Pen()) return;
    // The canvas pen is copied and put back at the end, so the underline's colour and style do not
    // leak into later drawing such as the glyph of an image link.
    TPen keep;
    keep.Assign(*c.Pen());
    c.Pen()->SetColor(face->Pen()->Color());
    c.Pen()->SetWidth(1);
    c.Pen()->SetStyle(psSolid);
    const int y = Height() - 1;
    if (fUnderline > 0) {
        c.MoveTo(fUnderline, y);
        c.LineTo(Width() - 1, y);
    } else {
        c.MoveTo(0, y);
        c.LineTo(Width() + fUnderline, y);
    }
    c.Pen()->Assign(keep);
}

void TfcLink::MouseEntered() {
    fMouseOver = true;
    Invalidate();
}

// The inherited handling runs before the flag changes, so handlers called from it still read the
// previous mouse state.
void TfcLink::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_MOUSEENTER:
        JLabelCaption::Dispatch(m);
        MouseEntered();
        break;
    case CM_MOUSELEAVE:
        JLabelCaption::Dispatch(m);
        fMouseOver = false;
        Invalidate();
        break;
    default:
        JLabelCaption::Dispatch(m);
    }
}

// The link cannot take the focus itself, so the accelerator clicks it, provided that the parent
// could take the focus.
bool TfcLink::DoDialogChar(char key) {
    if (!Parent() || !Enabled() || !Visible() || !Parent()->CanFocus()) return false;
    if (!IsAccelerator(Caption(), key)) return false;
    Click();
    return true;
}

// ------------------------------------------------------------------------------------------- TImgLink

TImgLink::TImgLink(TComponent* owner) : TfcLink(owner), fGlyph(std::make_unique<TaGlyph>(this)) {}

TImgLink::~TImgLink() = default;

// The picture is painted after the text and underline and so lies on top; the link has no pressed
// look to pass on.
void TImgLink::Paint() {
    TfcLink::Paint();
    fGlyph->DrawImg(*Canvas(), MouseOver(), false);
}

// Replaces the label's sizing so that the picture is not cut off: the height is the larger of text
// and picture, so 17 and 24 give 24. The width comes from the caption alone, and the left edge
// stays put for every alignment.
void TImgLink::AdjustBounds() {
    if (!AutoSize() || Reading(this)) return;
    TFaceSet* face = GetFace();
    if (!face || !face->Font()) return;
    TCanvas measure;
    const TRect r = aCaption()->GetAdjustBounds(measure, *face->Font());
    const int h = std::max(r.Height(), fGlyph->Picture()->Height());
    SetBounds(Left(), Top(), r.Width(), h);
}
