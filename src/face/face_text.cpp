// Reading and writing the value lines and blocks of the theme text.

#include "face/face_text.h"

#include <algorithm>
#include <map>

#include "foundation/fn_drawing.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

// Converts between theme text and typed values, where a block is framed by <name> and </name> and
// a value line has the form tag:value;. Reading goes from ThemeBlock, which cuts out a block's
// content, through ThemeValue to the typed readers, which return false and leave the caller's
// variable alone when a value is absent or cannot be read. Writing runs the other way: the typed
// line functions go through ThemeValueLine, and ThemeBlockText frames the collected lines. This
// shared flag puts a caption before the tag in each line built while it is set, so it must be set
// before the lines are produced.
bool ThemeEditorMode = false;

// Tells a block that is present but empty from an absent one, since ThemeBlock returns an empty
// string for both.
bool HasThemeBlock(const AnsiString& text, const AnsiString& name) {
    return text.find("<" + name + ">") != AnsiString::npos;
}

// Both angle brackets belong to the search text, so asking for Box does not find <Box1>. The first
// opening tag wins, and the content ends at the first closing tag of that name after it, so a
// block cannot hold another block of its own name.
AnsiString ThemeBlock(const AnsiString& text, const AnsiString& name) {
    const AnsiString open = "<" + name + ">";
    const std::size_t start = text.find(open);
    if (start == AnsiString::npos) return AnsiString();
    const std::size_t from = start + open.size();
    const std::size_t end = text.find("</" + name + ">", from);
    // Without a closing tag the block runs to the end of the text.
    return text.substr(from, end == AnsiString::npos ? AnsiString::npos : end - from);
}

// Plain substring search for the first "tag:", which also works on editor lines because the
// caption stands before the tag: "Size/iSize: 10;" yields "10" for iSize. A line reading "iSize:;"
// succeeds with an empty value.
bool ThemeValue(const AnsiString& block, const AnsiString& tag, AnsiString& value) {
    const AnsiString key = tag + ":";
    const std::size_t at = block.find(key);
    if (at == AnsiString::npos) return false;
    const std::size_t from = at + key.size();
    const std::size_t end = block.find(';', from);
    // The semicolon is required; a value without one counts as absent, and value stays untouched.
    if (end == AnsiString::npos) return false;
    value = Trim(block.substr(from, end - from));
    return true;
}

bool ReadThemeColor(const AnsiString& block, const AnsiString& tag, TColor& value) {
    AnsiString text;
    if (!ThemeValue(block, tag, text)) return false;
    // StrToColor answers its default for an unreadable text; a second default tells the two apart.
    const TColor a = StrToColor(text, 0);
    // An unreadable text gives 0 above and 1 here, so the results differ; a readable colour gives
    // the same result twice, even when it is 0 or 1 itself.
    const TColor b = StrToColor(text, 1);
    if (a != b) return false;
    value = a;
    return true;
}

bool ReadThemeInt(const AnsiString& block, const AnsiString& tag, int& value) {
    AnsiString text;
    Integer v = 0;
    // Parsing into the local v keeps the caller's value intact when the text is not a number.
    if (!ThemeValue(block, tag, text) || !TryStrToInt(text, v)) return false;
    value = v;
    return true;
}

bool ReadThemeBool(const AnsiString& block, const AnsiString& tag, bool& value) {
    int v = 0;
    if (!ReadThemeInt(block, tag, v)) return false;
    // Any nonzero number is true. The return value only says whether a number was read, so a
    // stored 0 returns true and sets value to false.
    value = v != 0;
    return true;
}

bool ReadThemeEnum(const AnsiString& block, const AnsiString& tag, int lo, int hi, int& value) {
    int v = 0;
    if (!ReadThemeInt(block, tag, v)) return false;
    // An out-of-range number is pulled to the nearer bound and still counts as read: 9 with bounds
    // 0 to 5 gives 5. lo must not exceed hi, as std::clamp requires.
    value = std::clamp(v, lo, hi);
    return true;
}

bool ReadThemeText(const AnsiString& block, const AnsiString& tag, AnsiString& value) {
    return ThemeValue(block, tag, value);
}

AnsiString ThemeEditorText(const AnsiString& tag) {
    // Built once, on the first call. Captions need not be unique: GGradDirection and SGradShadeDir
    // share one, so only the tag identifies a property.
    static const std::map<AnsiString, const char*> texts = {
        // Drawing elements.
        {"pPattern", "Bitmap pattern"},
        {"cHatchColor", "Hatch color"},
        {"BHatch", "Hatch"},
        {"GGradDirection", "Gradient direction"},
        {"SGradShadeDir", "Gradient direction"},
        {"iGradDepth", "Gradient depth"},
        {"iGradRed", "Gradient intensity for Red"},
        {"iGradGreen", "Gradient intensity for Green"},
        {"iGradBlue", "Gradient intensity for Blue"},
        {"PPenStyle", "Pen style"},
        {"EEndCap", "End caps"},
        {"cOLT", "Outer Top Left"},
        {"cORB", "Outer Bottom Right"},
        {"cILT", "Inner Top Left"},
        {"cIRB", "Inner Bottom Right"},
        {"fName", "Name"},
        {"iSize", "Size"},
        {"bBold", "Bold"},
        {"bItalic", "Italic"},
        {"bUnder", "Underline"},
        {"cColor", "Color"},
        {"iWidth", "Width"},
        // Faces.
        {"iCorners", "Corners Radius"},
        {"cMouseOverTx", "MouseOver text color"},
        {"bUnderline", "If selected then Underline"},
        {"cPressedTx", "Pressed text color"},
        {"cSelectedTx", "Selected text color"},
        {"bSelectedBold", "If selected then show in bold"},
        {"cMouseOverBk", "MouseOver background"},
        {"cPressedBk", "Pressed background"},
        {"cSelectedBk", "Selected background"},
        {"cNoEditBk", "Fixed column background"},
        {"cZebraBk", "Zebra background"},
        {"cHiliteBk", "Highlight background"},
        {"cHiliteTx", "Highlight text color"},
        {"cHiliteNotFoundBk", "Highlight background (Not found indicator)"},
        {"cHiliteNotFoundTx", "Highlight text color (Not found indicator)"},
        {"cNotFocusedTx", "Text color (Lost Focus)"},
        {"cRedTx", "Emphasis text color"},
        {"cNotFocusedRedTx", "Emphasis text color (Lost Focus)"},
        {"cTitleBk", "Title background"},
        {"cTitleTx", "Title text color"},
        {"cMonthBk", "Month background"},
        {"cTrailTx", "Trail color"},
        {"cBkgrd", "Background"},
        {"cFrmColor", "Frame color"},
        {"iStrip1Width", "Strip1 width"},
        {"iIconMargins", "Icon Margins"},
        {"iTextMargin", "Text Margin"},
        {"cSeparator", "Item separator color"},
        {"iMarginX", "Margin X"},
        {"iMarginY", "Margin Y"},
        {"iShowTime", "Info display time"},
        {"iBkdropSize", "Backdrop Size"},
        {"iBkdropOffset", "Backdrop Offset"},
        {"iEdgeWidth", "Edge width"},
        {"iTabHeight", "Tab height"},
        {"iMarginStart", "Margin start"},
        {"iMarginEnd", "Margin end"},
        {"iMarginText", "Margin text"},
        {"cColorPen", "Color Pen"},
        {"cColorEdge", "Color Edge"},
        {"cColorSelected", "Color Selected"},
        {"cColorUnselected", "Color Unselected"},
        {"iSlopeLeftX1", "Slope Left X1"},
        {"iSlopeLeftX2", "Slope Left X2"},
        {"iSlopeLeftY1", "Slope Left Y1"},
        {"iSlopeLeftY2", "Slope Left Y2"},
        {"iSlopeRightX1", "Slope Right X1"},
        {"iSlopeRightX2", "Slope Right X2"},
        {"iSlopeRightY1", "Slope Right Y1"},
        {"iSlopeRightY2", "Slope Right Y2"},
        {"cBInform", "Information background"},
        {"cBExclaim", "Exclamation background"},
        {"cBAccDenied", "Access Denied background"},
        {"cBErrorMsg", "Error Message background"},
        {"cBAplError", "Application Error background"},
        {"cBStopMsg", "Stop Message background"},
        {"cBAsk", "Question background"},
        {"cBWarning", "Warning background"},
        {"cCInform", "Information text color"},
        {"cCExclaim", "Exclamation text color"},
        {"cCAccDenied", "Access Denied text color"},
        {"cCErrorMsg", "Error Message text color"},
        {"cCAplError", "Application Error text color"},
        {"cCStopMsg", "Stop Message text color"},
        {"cCAsk", "Question text color"},
        {"cCWarning", "Warning text color"},
        // General colours of the theme.
        {"cFormBk", "Form background"},
        {"cLearnModeBk", "Learn mode background"},
        {"cLearnModeFrame", "Learn mode frame"},
        {"cLearnModeTitleTx", "Learn mode title color"},
        {"cEmptyTxLab", "Empty edit box text color"},
        {"cStaticBk", "Static edit box background"},
        {"cDisabledTx", "Disabled control text color"},
        {"cDisabledBk", "Disabled control background"},
        {"cRedStatus", "Status Red"},
    };
    auto it = texts.find(tag);
    // A tag without an entry serves as its own caption.
    return it == texts.end() ? tag : AnsiString(it->second);
}

AnsiString ThemeColorText(TColor color) {
    return ColorToStr(color);
}

// With indent 2, iSize and 10 give "  iSize:10;", or "  Size/iSize:10;" in editor mode. The value
// goes in unescaped, so it must not contain a semicolon, where ThemeValue would stop reading.
AnsiString ThemeValueLine(int indent, const AnsiString& tag, const AnsiString& value) {
    // A negative indent is raised to 0 first, because the cast would turn it into an enormous
    // length.
    AnsiString line(static_cast<std::size_t>(std::max(indent, 0)), ' ');
    if (ThemeEditorMode) line += ThemeEditorText(tag) + "/";
    return line + tag + ":" + value + ";" + ThemeLineBreak;
}

AnsiString ThemeColorLine(int indent, const AnsiString& tag, TColor value) {
    return ThemeValueLine(indent, tag, ThemeColorText(value));
}

AnsiString ThemeIntLine(int indent, const AnsiString& tag, int value) {
    return ThemeValueLine(indent, tag, IntToStr(value));
}

// Writes the numeric form that ReadThemeBool parses; words such as "true" would not be read back.
AnsiString ThemeBoolLine(int indent, const AnsiString& tag, bool value) {
    return ThemeValueLine(indent, tag, value ? "1" : "0");
}

// Only the two tags are indented here. The body is inserted as it stands, so its lines must carry
// their own indentation, and the last one must end with a line break to keep the closing tag on
// its own line.
AnsiString ThemeBlockText(int indent, const AnsiString& name, const AnsiString& body) {
    const AnsiString pad(static_cast<std::size_t>(std::max(indent, 0)), ' ');
    return pad + "<" + name + ">" + ThemeLineBreak + body + pad + "</" + name + ">" + ThemeLineBreak;
}

// Appends to list without clearing it, so several elements can be gathered in turn. With the
// prefix "Font." the line "  Size/iSize:10;" becomes "Font.Size/iSize:10;". The caption is there
// only if ThemeEditorMode was set when the lines were built.
void AddThemeEditorLines(TStrings& list, const AnsiString& prefix, const AnsiString& lines) {
    TStringList split;
    split.SetText(lines);
    for (int i = 0; i < split.Count(); ++i) {
        const AnsiString line = Trim(split[i]);
        // Drops blank lines and block tags, so values inside nested blocks end up in one flat
        // list. The empty test must come first, as line[0] needs a character to look at.
        if (line.empty() || line[0] == '<') continue;
        list.Add(prefix + line);
    }
}
