// Faces: the element sets, defaults, face-level values and the catalogue of the 45 faces.

#include "face/face_faces.h"

#include "face/face_text.h"
#include "face/face_theme.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

namespace {

// Face-level value lines stand three blanks in, as element values do.
constexpr int kIndent = 3;

// Cuts out the value after the key, up to the next semicolon or the end of the text. In
// Br:Strip1;Sd:Strip2; the key Sd: is found at 10, the value runs from 13 to the semicolon at 19,
// and the result is Strip2. An absent key gives def, which keeps the element's default name.
AnsiString NamePart(const AnsiString& names, const AnsiString& key, const AnsiString& def) {
    const std::size_t at = names.find(key);
    if (at == AnsiString::npos) return def;
    const std::size_t from = at + key.size();
    const std::size_t end = names.find(';', from);
    return names.substr(from, end == AnsiString::npos ? AnsiString::npos : end - from);
}

// These wrappers drop the success result: they rest on the theme text readers leaving v untouched
// when the tag is absent, so that defaults or earlier values show through.
void ReadColor(const AnsiString& b, const char* tag, TColor& v) {
    ReadThemeColor(b, tag, v);
}
void ReadInt(const AnsiString& b, const char* tag, int& v) {
    ReadThemeInt(b, tag, v);
}
void ReadBool(const AnsiString& b, const char* tag, bool& v) {
    ReadThemeBool(b, tag, v);
}
// An integer that may not fall below lo.
void ReadAtLeast(const AnsiString& b, const char* tag, int lo, int& v) {
    // Read into a separate variable so that only a value really found is limited and stored; for
    // iEdgeWidth, with lo 1, a theme value of 0 becomes 1.
    int x = 0;
    if (ReadThemeInt(b, tag, x)) v = std::max(x, lo);
}

} // namespace

// The row position is the face id: FaceIDName and CreateFace index the table with it, so rows must
// keep the order of TFaceID. After the name come the element bits and the largest font size. For
// example 0x8D7 is ebFont, ebFontColor, ebBrush, ebPen, ebShade, ebShadeWidth and ebCorners
// together, so such a face has no border.
const std::array<TFaceCatalogueRow, FaceCount> FaceCatalogue = {{
    {J_EditBox1, "J_EditBox1", 0x207, 12},
    {J_EditBox2, "J_EditBox2", 0x207, 12},
    {J_Link1, "J_Link1", 0x33, 12},
    {J_Link2, "J_Link2", 0x33, 12},
    {J_Label1, "J_Label1", 0x3, 12},
    {J_Label2, "J_Label2", 0x3, 12},
    {J_FramedLabel1, "J_FramedLabel1", 0x8D7, 12},
    {J_FramedLabel2, "J_FramedLabel2", 0x8D7, 12},
    {J_HelpBox1, "J_HelpBox1", 0x8D7, 12},
    {J_HelpBox2, "J_HelpBox2", 0x8D7, 12},
    {J_ActiveLabel1, "J_ActiveLabel1", 0x8D7, 12},
    {J_ActiveLabel2, "J_ActiveLabel2", 0x8D7, 12},
    {J_ToolButton1, "J_ToolButton1", 0x8D7, 12},
    {J_ToolButton2, "J_ToolButton2", 0x8D7, 12},
    {J_InfoBox1, "J_InfoBox1", 0x8D7, 20},
    {J_InfoBox2, "J_InfoBox2", 0x8D7, 20},
    {J_Title1, "J_Title1", 0x8D7, 12},
    {J_Title2, "J_Title2", 0x8D7, 12},
    {J_Box1, "J_Box1", 0x8D4, 20},
    {J_Box2, "J_Box2", 0x8D4, 20},
    {I_GroupBox, "I_GroupBox", 0x8FF, 20},
    {I_Tabs, "I_Tabs", 0x803, 24},
    {I_Pages, "I_Pages", 0x8D4, 20},
    {I_Accordion, "I_Accordion", 0x8D4, 20},
    {I_Portfolio, "I_Portfolio", 0x8D4, 20},
    {J_ListBox, "J_ListBox", 0x23F, 12},
    {J_PickList, "J_PickList", 0x23F, 12},
    {J_GridPick, "J_GridPick", 0x23F, 12},
    {I_Button, "I_Button", 0x3, 12},
    {I_Radio, "I_Radio", 0x3, 12},
    {I_Calendar, "I_Calendar", 0xF, 12},
    {G_Grid, "G_Grid", 0x20F, 12},
    {G_GridTitle, "G_GridTitle", 0x37, 12},
    {G_GridGroup, "G_GridGroup", 0x17, 12},
    {G_GridColumn, "G_GridColumn", 0x17, 12},
    {G_GridSummary, "G_GridSummary", 0x37, 12},
    {I_FormHeader, "I_FormHeader", 0x17, 20},
    {I_FormFooter, "I_FormFooter", 0x14, 20},
    {M_MenuInfo, "M_MenuInfo", 0x3, 12},
    {M_MenuItem, "M_MenuItem", 0x47, 12},
    {H_Hint, "H_Hint", 0x3, 24},
    {H_HintErr, "H_HintErr", 0x3, 24},
    {H_HintTrim, "H_HintTrim", 0x3, 24},
    {H_HintInfo, "H_HintInfo", 0x3, 24},
    {I_MessageBox, "I_MessageBox", 0x1, 12},
}};

// N_Form and N_All have names but no catalogue row, so they are answered before the table is used.
// Other ids past the table give an empty name, for which the TFaceBase constructor sets Kind to 0.
AnsiString FaceIDName(TFaceID id) {
    if (id == N_Form) return "N_Form";
    if (id == N_All) return "N_All";
    return id < FaceCount ? AnsiString(FaceCatalogue[id].Name) : AnsiString();
}

// Picks the twin of a face for the second scheme. Adding 1 works because each listed id is
// directly followed by its twin: J_EditBox1 by J_EditBox2, and J_ListBox by J_PickList. Ids
// without a twin, and ids that are already a second one, such as J_Link2, come back unchanged.
TFaceID VersionFaceID(TFaceID first, TVersionFace scheme) {
    if (scheme != Face2) return first;
    switch (first) {
    case J_EditBox1:
    case J_Link1:
    case J_Label1:
    case J_FramedLabel1:
    case J_HelpBox1:
    case J_ActiveLabel1:
    case J_ToolButton1:
    case J_InfoBox1:
    case J_Title1:
    case J_Box1:
    case J_ListBox:
        return TFaceID(first + 1);
    default:
        return first;
    }
}

// Chooses the class that knows the face's own values; ids without special values get a plain
// TFaceSet. An id past the table makes at() throw std::out_of_range before anything is created.
std::unique_ptr<TFaceBase> CreateFace(TFaceID id) {
    const TFaceCatalogueRow& row = FaceCatalogue.at(id);
    std::unique_ptr<TFaceBase> f;
    switch (id) {
    case J_Link1:
    case J_Link2:
        f = std::make_unique<THover>(id, "", row.Largest, row.Bits);
        break;
    case J_ActiveLabel1:
    case J_ActiveLabel2:
    case J_ToolButton1:
    case J_ToolButton2:
        f = std::make_unique<TFaceActive>(id, "", row.Largest, row.Bits);
        break;
    case I_Tabs:
        f = std::make_unique<TTabsFace>(id, "", row.Largest, row.Bits);
        break;
    case I_Portfolio:
        f = std::make_unique<TFaceFolio>(id, "", row.Largest, row.Bits);
        break;
    case I_Calendar:
        f = std::make_unique<TFaceCalendar>(id, "", row.Largest, row.Bits);
        break;
    case G_GridColumn:
        f = std::make_unique<TFaceColumn>(id, "", row.Largest, row.Bits);
        break;
    case M_MenuInfo:
        f = std::make_unique<TFaceMenuInfo>(id, "", row.Largest, row.Bits);
        break;
    case M_MenuItem:
        // The menu item calls its brush Strip1 and its shade Strip2 in the theme text. Its bits
        // 0x47 hold no pen, so no Pn: part is needed.
        f = std::make_unique<TFaceMenuItem>(id, "Br:Strip1;Sd:Strip2;", row.Largest, row.Bits);
        break;
    case H_Hint:
    case H_HintErr:
    case H_HintTrim:
    case H_HintInfo:
        f = std::make_unique<THintFace>(id, "", row.Largest, row.Bits);
        break;
    case I_MessageBox:
        f = std::make_unique<TMsgBox>(id, "", row.Largest, row.Bits);
        break;
    default:
        f = std::make_unique<TFaceSet>(id, "", row.Largest, row.Bits);
    }
    // Done here and not in the constructor, where a virtual call would not reach the overrides of
    // a derived class.
    f->SetDefault();
    return f;
}

// ----------------------------------------------------------------------------------------- TFaceBase

TFaceBase::TFaceBase(TFaceID id, TElementBits bits)
    : FaceID(id), Kind(Word(FaceIDName(id).empty() ? 0 : FaceIDName(id)[0])), Bits(bits) {}

// Drops everything up to the first underscore: J_EditBox1 becomes EditBox1. This short name is the
// tag of the face's block, in Init as well as in AssignProp. A name without an underscore comes
// back whole.
AnsiString TFaceBase::GetFaceName() const {
    const AnsiString n = FaceIDName(FaceID);
    const std::size_t bar = n.find('_');
    return bar == AnsiString::npos ? n : n.substr(bar + 1);
}

// Cuts out the face's own block first, because element names such as Font recur from face to face,
// then lets the virtual ReadFace pick its values from it. The block is also handed back through
// faceText. Controls are not told here; that is left to the caller.
void TFaceBase::Init(const AnsiString& text, AnsiString& faceText) {
    faceText = ThemeBlock(text, GetFaceName());
    ReadFace(faceText);
}

void TFaceBase::ObjectsProp(TStrings&) const {}

// ThemeEditorMode is a global switch, so its former value is kept and put back; text collected
// later for other uses would otherwise be made in editor mode. Element lines come first, then the
// face's own values without a prefix.
void TFaceBase::CollectToEdit(TStrings& list) const {
    const bool was = ThemeEditorMode;
    ThemeEditorMode = true;
    list.Clear();
    ObjectsProp(list);
    AddThemeEditorLines(list, "", SpecificProps());
    ThemeEditorMode = was;
}

// Wraps the single value in a small theme text and reads it through Init, so an edited value meets
// the same limits as one from a theme. For EditBox1, Font, iSize and 10 the text is an EditBox1
// block around a Font block around iSize:10; and nothing else is in it, so the other values stay.
void TFaceBase::AssignProp(const AnsiString& element, const AnsiString& tag, const AnsiString& value) {
    const AnsiString face = GetFaceName();
    const AnsiString text = "<" + face + "><" + element + ">" + tag + ":" + value + ";</" + element + "></" +
                            face + ">";
    AnsiString faceText;
    Init(text, faceText);
    NotifyControls(this);
}

// ------------------------------------------------------------------------------------------ TFaceSet

TFaceSet::TFaceSet(TFaceID id, const AnsiString& names, int largestFontSize, TElementBits bits)
    : TFaceBase(id, bits), fLargest(largestFontSize) {
    fBrushName = NamePart(names, "Br:", fBrushName);
    fPenName = NamePart(names, "Pn:", fPenName);
    fShadeName = NamePart(names, "Sd:", fShadeName);
    // An element exists only if its bit is set, so a null pointer means the face has none, and the
    // methods below test for that. Each element but the border gets the whole bit set, from which
    // its Collect decides what to write.
    if (bits & ebFont) {
        fFont = std::make_unique<TExtFont>();
        fFont->OwnerBits = bits;
    }
    if (bits & ebBrush) {
        fBrush = std::make_unique<TBkground>();
        fBrush->OwnerBits = bits;
    }
    if (bits & ebPen) {
        fPen = std::make_unique<TExtPen>();
        fPen->OwnerBits = bits;
    }
    if (bits & ebShade) {
        fShade = std::make_unique<TShade>();
        fShade->OwnerBits = bits;
    }
    if (bits & ebBorder) fBorder = std::make_unique<TBorder>();
}

TFaceSet::~TFaceSet() = default;

// In this and the next four setters, values for an element the face lacks are dropped silently.
// Otherwise the element copies the values and keeps its own OwnerBits.
void TFaceSet::SetFont(const TFont& v) {
    if (fFont) fFont->Assign(&v);
}
void TFaceSet::SetBrush(const TBkground& v) {
    if (fBrush) fBrush->Assign(&v);
}
void TFaceSet::SetPen(const TExPen& v) {
    if (fPen) fPen->Assign(&v);
}
void TFaceSet::SetShade(const TShade& v) {
    if (fShade) fShade->Assign(&v);
}
void TFaceSet::SetBorder(const TBorder& v) {
    if (fBorder) fBorder->Assign(&v);
}

// Touches only the corner radius; the elements keep the values they were constructed with.
void TFaceSet::SetDefault() {
    fCorners = 0;
}

// Stored in 16 bits, and the controls are told at once, unlike in ReadFace.
void TFaceSet::WCorners(int v) {
    fCorners = SmallInt(v);
    NotifyControls(this);
}

// An element whose block is missing keeps its values. The names used here must be the ones Collect
// writes, or a saved theme would not be read back.
void TFaceSet::ReadFace(const AnsiString& b) {
    if (fFont) fFont->Init(b, "Font", fLargest, SmallestFontSize());
    if (fBrush) fBrush->Init(b, fBrushName);
    if (fPen) fPen->Init(b, fPenName);
    if (fShade) fShade->Init(b, fShadeName);
    if (fBorder) fBorder->Init(b, "Border");
    // Read without telling the controls: loading tells them all at once, AssignProp tells them itself.
    int corners = fCorners;
    ReadThemeInt(b, "iCorners", corners);
    fCorners = SmallInt(corners);
}

// Returns only the element blocks. Face-level values come from SpecificProps, so whoever writes
// the whole face needs both.
AnsiString TFaceSet::Collect() const {
    AnsiString out;
    if (fFont) out += fFont->Collect("Font");
    if (fBrush) out += fBrush->Collect(fBrushName);
    if (fPen) out += fPen->Collect(fPenName);
    if (fShade) out += fShade->Collect(fShadeName);
    if (fBorder) out += fBorder->Collect("Border");
    return out;
}

AnsiString TFaceSet::SpecificProps() const {
    return IsCorners() ? ThemeIntLine(kIndent, "iCorners", fCorners) : AnsiString();
}

// Each element's text is split into editor lines marked with its name, giving prefixes such as
// Font. or, for the menu item, Strip1. and Strip2.
void TFaceSet::ObjectsProp(TStrings& list) const {
    if (fFont) AddThemeEditorLines(list, "Font.", fFont->Collect("Font"));
    if (fBrush) AddThemeEditorLines(list, fBrushName + ".", fBrush->Collect(fBrushName));
    if (fPen) AddThemeEditorLines(list, fPenName + ".", fPen->Collect(fPenName));
    if (fShade) AddThemeEditorLines(list, fShadeName + ".", fShade->Collect(fShadeName));
    if (fBorder) AddThemeEditorLines(list, "Border.", fBorder->Collect("Border"));
}

// -------------------------------------------------------------------------------------------- THover

void THover::SetDefault() {
    // The base defaults are set first, then the face's own; the other faces below follow the same
    // order. Colours hold red in the low byte, so 0x0000FF is pure red.
    TFaceSet::SetDefault();
    MouseOverTx = 0x0000FF;
    Underline = false;
}

// Reads the tags that SpecificProps writes. The two lists have to be kept in step: a field added
// to only one of them would not survive saving and loading.
void THover::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    ReadColor(b, "cMouseOverTx", MouseOverTx);
    ReadBool(b, "bUnderline", Underline);
}

AnsiString THover::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeColorLine(kIndent, "cMouseOverTx", MouseOverTx) +
           ThemeBoolLine(kIndent, "bUnderline", Underline);
}

// Alters the font it is given and does not undo it, so the caller should pass a font freshly set
// from the face. Only mouse-over counts here; pressed and selected are ignored.
void THover::GetActiveTxColors(TFont& font, bool mouseOver, bool, bool) const {
    if (!mouseOver) return;
    font.SetColor(MouseOverTx);
    if (Underline) font.SetStyle(TFontStyles(font.Style() | fsUnderline));
}

// --------------------------------------------------------------------------------------- TFaceActive

void TFaceActive::SetDefault() {
    THover::SetDefault();
    PressedTx = 0x0000FF;
    SelectedTx = 0xFF0000;
    SelectedBold = false;
    MouseOverBk = 0xC0DCC0;
    PressedBk = 0xC0DCC0;
    SelectedBk = 0xEAEAEA;
}

// Goes through THover and not straight to TFaceSet, so that cMouseOverTx and bUnderline are read
// too.
void TFaceActive::ReadFace(const AnsiString& b) {
    THover::ReadFace(b);
    ReadColor(b, "cPressedTx", PressedTx);
    ReadColor(b, "cSelectedTx", SelectedTx);
    ReadBool(b, "bSelectedBold", SelectedBold);
    ReadColor(b, "cMouseOverBk", MouseOverBk);
    ReadColor(b, "cPressedBk", PressedBk);
    ReadColor(b, "cSelectedBk", SelectedBk);
}

AnsiString TFaceActive::SpecificProps() const {
    return THover::SpecificProps() + ThemeColorLine(kIndent, "cPressedTx", PressedTx) +
           ThemeColorLine(kIndent, "cSelectedTx", SelectedTx) +
           ThemeBoolLine(kIndent, "bSelectedBold", SelectedBold) +
           ThemeColorLine(kIndent, "cMouseOverBk", MouseOverBk) +
           ThemeColorLine(kIndent, "cPressedBk", PressedBk) + ThemeColorLine(kIndent, "cSelectedBk", SelectedBk);
}

// Pressed outranks selected, and selected outranks mouse-over, so only one colour is used. Bold is
// decided apart from that: a face both pressed and selected gets PressedTx and, with SelectedBold,
// also bold.
void TFaceActive::GetActiveTxColors(TFont& font, bool mouseOver, bool pressed, bool selected) const {
    if (pressed)
        font.SetColor(PressedTx);
    else if (selected)
        font.SetColor(SelectedTx);
    else if (mouseOver)
        font.SetColor(MouseOverTx);
    if (SelectedBold && selected) font.SetStyle(TFontStyles(font.Style() | fsBold));
}

// Follows the same ranking as the text colour, so both belong to one state. clNone means no state
// applies; TBkground::Paint takes clNone as no override and shows the brush's own fill or
// gradient.
TColor TFaceActive::GetActiveBkColors(bool mouseOver, bool pressed, bool selected) const {
    if (pressed) return PressedBk;
    if (selected) return SelectedBk;
    if (mouseOver) return MouseOverBk;
    return clNone;
}

// --------------------------------------------------------------------------------------- TFaceColumn

void TFaceColumn::SetDefault() {
    TFaceSet::SetDefault();
    NoEditBk = 0xF8F8F8;
    ZebraBk = 0xF0F0F0;
    // The cl values name system colours, so they follow the user's scheme until a theme sets a
    // colour; the hexadecimal values are fixed.
    HiliteBk = clHighlight;
    HiliteTx = 0;
    HiliteNotFoundBk = clInactiveCaption;
    HiliteNotFoundTx = clInactiveCaptionText;
    NotFocusedTx = 0xC0C0C0;
    RedTx = 0x0000FF;
    NotFocusedRedTx = 0xC0C0FF;
}

void TFaceColumn::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    ReadColor(b, "cNoEditBk", NoEditBk);
    ReadColor(b, "cZebraBk", ZebraBk);
    ReadColor(b, "cHiliteBk", HiliteBk);
    ReadColor(b, "cHiliteTx", HiliteTx);
    ReadColor(b, "cHiliteNotFoundBk", HiliteNotFoundBk);
    ReadColor(b, "cHiliteNotFoundTx", HiliteNotFoundTx);
    ReadColor(b, "cNotFocusedTx", NotFocusedTx);
    ReadColor(b, "cRedTx", RedTx);
    ReadColor(b, "cNotFocusedRedTx", NotFocusedRedTx);
}

AnsiString TFaceColumn::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeColorLine(kIndent, "cNoEditBk", NoEditBk) +
           ThemeColorLine(kIndent, "cZebraBk", ZebraBk) + ThemeColorLine(kIndent, "cHiliteBk", HiliteBk) +
           ThemeColorLine(kIndent, "cHiliteTx", HiliteTx) +
           ThemeColorLine(kIndent, "cHiliteNotFoundBk", HiliteNotFoundBk) +
           ThemeColorLine(kIndent, "cHiliteNotFoundTx", HiliteNotFoundTx) +
           ThemeColorLine(kIndent, "cNotFocusedTx", NotFocusedTx) + ThemeColorLine(kIndent, "cRedTx", RedTx) +
           ThemeColorLine(kIndent, "cNotFocusedRedTx", NotFocusedRedTx);
}

// ------------------------------------------------------------------------------------- TFaceCalendar

void TFaceCalendar::SetDefault() {
    TFaceSet::SetDefault();
    // Only the high, blue byte is set, to 128, which gives navy.
    TitleBk = 0x800000;
    TitleTx = 0xFFFFFF;
    MonthBk = 0xF0FBFF;
    TrailTx = 0xC0C0C0;
}

void TFaceCalendar::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    ReadColor(b, "cTitleBk", TitleBk);
    ReadColor(b, "cTitleTx", TitleTx);
    ReadColor(b, "cMonthBk", MonthBk);
    ReadColor(b, "cTrailTx", TrailTx);
}

AnsiString TFaceCalendar::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeColorLine(kIndent, "cTitleBk", TitleBk) +
           ThemeColorLine(kIndent, "cTitleTx", TitleTx) + ThemeColorLine(kIndent, "cMonthBk", MonthBk) +
           ThemeColorLine(kIndent, "cTrailTx", TrailTx);
}

// ------------------------------------------------------------------------------------- TFaceMenuInfo

void TFaceMenuInfo::SetDefault() {
    TFaceSet::SetDefault();
    Background = 0xF0FBFF;
    FrameColor = 0xC0C0C0;
    SelectedTx = 0;
    SelectedBk = 0xB7EBFF;
}

void TFaceMenuInfo::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    // cBkgrd and cFrmColor are tags of the theme text and differ from the field names. A field can
    // be renamed freely, while changing a tag makes existing themes lose that value.
    ReadColor(b, "cBkgrd", Background);
    ReadColor(b, "cFrmColor", FrameColor);
    ReadColor(b, "cSelectedTx", SelectedTx);
    ReadColor(b, "cSelectedBk", SelectedBk);
}

AnsiString TFaceMenuInfo::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeColorLine(kIndent, "cBkgrd", Background) +
           ThemeColorLine(kIndent, "cFrmColor", FrameColor) + ThemeColorLine(kIndent, "cSelectedTx", SelectedTx) +
           ThemeColorLine(kIndent, "cSelectedBk", SelectedBk);
}

// ------------------------------------------------------------------------------------- TFaceMenuItem

void TFaceMenuItem::SetDefault() {
    TFaceSet::SetDefault();
    SelectedTx = 0;
    SelectedBk = 0xB7EBFF;
    Strip1Width = 2;
    IconMargins = 8;
    TextMargin = 12;
    ItemSeparator = 0xC0C0C0;
    ItemTitleTx = 0xFFFFFF;
    ItemTitleBk = 0x808080;
}

void TFaceMenuItem::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    ReadColor(b, "cSelectedTx", SelectedTx);
    ReadColor(b, "cSelectedBk", SelectedBk);
    ReadInt(b, "iStrip1Width", Strip1Width);
    ReadInt(b, "iIconMargins", IconMargins);
    ReadInt(b, "iTextMargin", TextMargin);
    // cSeparator, cTitleTx and cTitleBk fill the Item fields. TFaceCalendar uses the last two tags
    // as well, without a clash, as each face reads only its own block.
    ReadColor(b, "cSeparator", ItemSeparator);
    ReadColor(b, "cTitleTx", ItemTitleTx);
    ReadColor(b, "cTitleBk", ItemTitleBk);
}

AnsiString TFaceMenuItem::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeColorLine(kIndent, "cSelectedTx", SelectedTx) +
           ThemeColorLine(kIndent, "cSelectedBk", SelectedBk) + ThemeIntLine(kIndent, "iStrip1Width", Strip1Width) +
           ThemeIntLine(kIndent, "iIconMargins", IconMargins) + ThemeIntLine(kIndent, "iTextMargin", TextMargin) +
           ThemeColorLine(kIndent, "cSeparator", ItemSeparator) + ThemeColorLine(kIndent, "cTitleTx", ItemTitleTx) +
           ThemeColorLine(kIndent, "cTitleBk", ItemTitleBk);
}

// ----------------------------------------------------------------------------------------- THintFace

void THintFace::SetDefault() {
    TFaceSet::SetDefault();
    Bkgrd = 0xF0FBFF;
    MarginX = 4;
    MarginY = 2;
    ShowTime = 4000;
}

void THintFace::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    ReadColor(b, "cBkgrd", Bkgrd);
    int v = 0;
    // The margins are narrower than the int the reader fills, so the value goes through v and is
    // converted only when the tag was found.
    if (ReadThemeInt(b, "iMarginX", v)) MarginX = Word(v);
    if (ReadThemeInt(b, "iMarginY", v)) MarginY = Word(v);
    ReadInt(b, "iShowTime", ShowTime);
}

AnsiString THintFace::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeColorLine(kIndent, "cBkgrd", Bkgrd) +
           ThemeIntLine(kIndent, "iMarginX", MarginX) + ThemeIntLine(kIndent, "iMarginY", MarginY) +
           ThemeIntLine(kIndent, "iShowTime", ShowTime);
}

// ---------------------------------------------------------------------------------------- TFaceFolio

TFaceFolio::TFaceFolio(TFaceID id, const AnsiString& names, int largestFontSize, TElementBits bits)
    : TFaceSet(id, names, largestFontSize, bits), fBkdropBrush(std::make_unique<TBkground>()),
      fBkdropPen(std::make_unique<TExtPen>()) {}

void TFaceFolio::SetDefault() {
    TFaceSet::SetDefault();
    BkdropSize = 30;
    BkdropOffset = 4;
}

void TFaceFolio::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    // The backdrop blocks have names of their own, so they can stand in one text with the face's
    // ordinary brush and pen blocks.
    fBkdropBrush->Init(b, "BackdropBrush");
    fBkdropPen->Init(b, "BackdropPen");
    int v = 0;
    if (ReadThemeInt(b, "iBkdropSize", v)) BkdropSize = SmallInt(v);
    if (ReadThemeInt(b, "iBkdropOffset", v)) BkdropOffset = SmallInt(v);
}

// The constructor leaves OwnerBits of both backdrop elements at 0, so they are written in the long
// form with all their values, whatever the bits of the face say.
AnsiString TFaceFolio::Collect() const {
    return TFaceSet::Collect() + fBkdropBrush->Collect("BackdropBrush") + fBkdropPen->Collect("BackdropPen");
}

// Size 30 is written as $0000001E and offset 4 as $00000004, so ReadThemeInt has to accept the
// dollar form.
AnsiString TFaceFolio::SpecificProps() const {
    // The two sizes are written in the colour form and read back as integers.
    return TFaceSet::SpecificProps() +
           ThemeValueLine(kIndent, "iBkdropSize", "$" + IntToHex(BkdropSize, 8)) +
           ThemeValueLine(kIndent, "iBkdropOffset", "$" + IntToHex(BkdropOffset, 8));
}

// Has to list the same extra elements as Collect, or they would be saved but not shown for
// editing.
void TFaceFolio::ObjectsProp(TStrings& list) const {
    TFaceSet::ObjectsProp(list);
    AddThemeEditorLines(list, "BackdropBrush.", fBkdropBrush->Collect("BackdropBrush"));
    AddThemeEditorLines(list, "BackdropPen.", fBkdropPen->Collect("BackdropPen"));
}

// ----------------------------------------------------------------------------------------- TTabsFace

void TTabsFace::SetDefault() {
    TFaceSet::SetDefault();
    EdgeWidth = 9;
    TabHeight = 0;
    MarginStart = 5;
    MarginEnd = 5;
    MarginText = 16;
    ColorPen = 0x808080;
    ColorEdge = 0xC0C0C0;
    ColorSelected = 0xFFFFFF;
    ColorUnselected = 0xEEEEEE;
    SlopeLeftX1 = SlopeLeftX2 = 4;
    SlopeLeftY1 = SlopeLeftY2 = 3;
    SlopeRightX1 = SlopeRightX2 = 4;
    SlopeRightY1 = SlopeRightY2 = 3;
}

void TTabsFace::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    // The edge width may not fall below 1, while the height and margins may be 0. A lower theme
    // value is raised and not refused, so -5 for iMarginStart is stored as 0.
    ReadAtLeast(b, "iEdgeWidth", 1, EdgeWidth);
    ReadAtLeast(b, "iTabHeight", 0, TabHeight);
    ReadAtLeast(b, "iMarginStart", 0, MarginStart);
    ReadAtLeast(b, "iMarginEnd", 0, MarginEnd);
    ReadAtLeast(b, "iMarginText", 0, MarginText);
    ReadColor(b, "cColorPen", ColorPen);
    ReadColor(b, "cColorEdge", ColorEdge);
    ReadColor(b, "cColorSelected", ColorSelected);
    ReadColor(b, "cColorUnselected", ColorUnselected);
    ReadInt(b, "iSlopeLeftX1", SlopeLeftX1);
    ReadInt(b, "iSlopeLeftX2", SlopeLeftX2);
    ReadInt(b, "iSlopeLeftY1", SlopeLeftY1);
    ReadInt(b, "iSlopeLeftY2", SlopeLeftY2);
    ReadInt(b, "iSlopeRightX1", SlopeRightX1);
    ReadInt(b, "iSlopeRightX2", SlopeRightX2);
    ReadInt(b, "iSlopeRightY1", SlopeRightY1);
    ReadInt(b, "iSlopeRightY2", SlopeRightY2);
}

AnsiString TTabsFace::SpecificProps() const {
    return TFaceSet::SpecificProps() + ThemeIntLine(kIndent, "iEdgeWidth", EdgeWidth) +
           ThemeIntLine(kIndent, "iTabHeight", TabHeight) + ThemeIntLine(kIndent, "iMarginStart", MarginStart) +
           ThemeIntLine(kIndent, "iMarginEnd", MarginEnd) + ThemeIntLine(kIndent, "iMarginText", MarginText) +
           ThemeColorLine(kIndent, "cColorPen", ColorPen) + ThemeColorLine(kIndent, "cColorEdge", ColorEdge) +
           ThemeColorLine(kIndent, "cColorSelected", ColorSelected) +
           ThemeColorLine(kIndent, "cColorUnselected", ColorUnselected) +
           ThemeIntLine(kIndent, "iSlopeLeftX1", SlopeLeftX1) + ThemeIntLine(kIndent, "iSlopeLeftX2", SlopeLeftX2) +
           ThemeIntLine(kIndent, "iSlopeLeftY1", SlopeLeftY1) + ThemeIntLine(kIndent, "iSlopeLeftY2", SlopeLeftY2) +
           ThemeIntLine(kIndent, "iSlopeRightX1", SlopeRightX1) +
           ThemeIntLine(kIndent, "iSlopeRightX2", SlopeRightX2) +
           ThemeIntLine(kIndent, "iSlopeRightY1", SlopeRightY1) + ThemeIntLine(kIndent, "iSlopeRightY2", SlopeRightY2);
}

// -------------------------------------------------------------------------------------------- TMsgBox

namespace {
// The position in this list is the index into Bkgrd and TxColor, and the name is part of the theme
// tag. Reordering the list moves the colours to other slots, and renaming an entry changes its
// tags.
const char* const kMsgKinds[8] = {"Inform",   "Exclaim",  "AccDenied", "ErrorMsg",
                                  "AplError", "StopMsg",  "Ask",       "Warning"};
}

void TMsgBox::SetDefault() {
    TFaceSet::SetDefault();
    Bkgrd.fill(0xFFFFFF);
    TxColor.fill(0);
}

// Each kind gives two tags: for index 6, Ask, they are cBAsk for the background and cCAsk for the
// text.
void TMsgBox::ReadFace(const AnsiString& b) {
    TFaceSet::ReadFace(b);
    for (int i = 0; i < 8; ++i) {
        ReadThemeColor(b, AnsiString("cB") + kMsgKinds[i], Bkgrd[size_t(i)]);
        ReadThemeColor(b, AnsiString("cC") + kMsgKinds[i], TxColor[size_t(i)]);
    }
}

// Writes the eight backgrounds before the eight text colours, whereas ReadFace takes them in
// pairs; the order does not matter, as values are found by tag.
AnsiString TMsgBox::SpecificProps() const {
    AnsiString out = TFaceSet::SpecificProps();
    for (int i = 0; i < 8; ++i)
        out += ThemeColorLine(kIndent, AnsiString("cB") + kMsgKinds[i], Bkgrd[size_t(i)]);
    for (int i = 0; i < 8; ++i)
        out += ThemeColorLine(kIndent, AnsiString("cC") + kMsgKinds[i], TxColor[size_t(i)]);
    return out;
}
