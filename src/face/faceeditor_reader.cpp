// The theme editor's property dataset: one record per editable property of a face or of the general
// colours, made from the editor lines of the face, with the value kinds and their name lists.

#include "face/faceeditor.h"

#include <algorithm>

#include "face/face_text.h"
#include "face/face_theme.h"
#include "face/fcedit.h"
#include "face/fcmemo.h"
#include "foundation/fn_drawing.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

// Turns the text lines a face reports into dataset records and sends edited values back. Load has
// BuildLines collect the lines, cuts them with SplitLine, takes the kind from the tag's first
// letter and appends a record holding ShownForm of the value. On the way back StoredForm and
// TypedForm convert edited text, Apply assigns a stored value through the current record, and
// ReadBack collects the lines again to see what is held now. The face set by Load decides whom
// Apply and ReadBack address: that face, or THEME when it is null.
const char* const kBitmapLine = "Button Bitmap/xBitmap:(Bitmap);";
// The colour an unreadable colour text is listed as.
constexpr TColor kFallbackColor = 0x808080;

// Name and size are set before the field joins the dataset; a size of 0 leaves the field's own
// default, as for the integer Type field.
TField* AddField(TClientDataSet* ds, TField* field, const char* name, int size) {
    field->SetFieldName(name);
    if (size) field->SetSize(size);
    field->SetDataSet(ds);
    return field;
}

// The name lists, in the order of the kinds fptBool .. fptExtPenEndCap.
const std::vector<std::vector<const char*>>& NameTexts() {
    // A name's position in its list is the number that gets stored, so inserting or reordering
    // names changes the meaning of stored themes: "bsVertical" is 3.
    static const std::vector<std::vector<const char*>> texts = {
        {"false", "true"},
        {"bsSolid", "bsClear (not used)", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
         "bsDiagCross"},
        {"gdNone", "gdLeft", "gdRight", "gdUp", "gdDown"},
        {"gdNone", "gdLeft", "gdRight"},
        {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot"},
        {"ecRound", "ecSquare", "ecFlat"},
    };
    return texts;
}

// Relies on the named kinds being one unbroken run of enum values; NameList subtracts fptBool to
// get the list index.
bool IsNamedKind(TFacePropType kind) {
    return kind >= fptBool && kind <= fptExtPenEndCap;
}

// An empty text passes too, so TypedForm turns it into the first name of the list.
bool AllDigits(const AnsiString& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A colour text as the theme file reads it; false when it is no colour.
bool ReadColor(const AnsiString& text, TColor& color) {
    // The second argument comes back for an unreadable text, so two different defaults expose it:
    // a bad text gives 0 and 1, while a text that really means 0 gives 0 twice.
    const TColor a = StrToColor(text, 0), b = StrToColor(text, 1);
    if (a != b) return false;
    color = a;
    return true;
}

// One editor line cut into its parts: "<element>.<text>/<tag>:<value>;" (no element for a face-level
// line).
struct TEditorLine {
    AnsiString Obj, Display, Tag, Value;
};
// For example, "Strip1.Color/cBk:255;" gives Obj "Strip1", Display "Strip1.Color", Tag "cBk" and
// Value "255". A missing slash or colon rejects the line and leaves out untouched; a missing
// semicolon lets the value run to the end.
bool SplitLine(const AnsiString& line, TEditorLine& out) {
    const std::size_t slash = line.find('/');
    if (slash == AnsiString::npos) return false;
    const std::size_t colon = line.find(':', slash);
    if (colon == AnsiString::npos) return false;
    std::size_t semi = line.find(';', colon);
    if (semi == AnsiString::npos) semi = line.size();
    out.Display = line.substr(0, slash);
    const std::size_t dot = out.Display.find('.');
    out.Obj = dot == AnsiString::npos ? AnsiString() : out.Display.substr(0, dot);
    out.Tag = line.substr(slash + 1, colon - slash - 1);
    out.Value = line.substr(colon + 1, semi - colon - 1);
    return true;
}

} // namespace

// Case matters: 'b' is a bool and 'B' a brush style. An unknown letter gives fptNone, which Load
// skips.
TFacePropType FacePropType(const AnsiString& tag) {
    if (tag.empty()) return fptNone;
    switch (tag[0]) {
    case 'i': return fptInt;
    case 'c': return fptColor;
    case 'r': return fptRef;
    case 'p': return fptPattern;
    case 'f': return fptFontName;
    case 'b': return fptBool;
    case 'B': return fptBrushStyle;
    case 'G': return fptGradDirection;
    case 'S': return fptGradShadeDir;
    case 'P': return fptPenStyle;
    case 'E': return fptExtPenEndCap;
    case 'x': return ftpBitmap;
    default: return fptNone;
    }
}

TFaceReader::TFaceReader(TComponent* owner) : TClientDataSet(owner) {
    SetName("FR");
    Obj = AddField(this, new TStringField(this), "Obj", 20);
    Display = AddField(this, new TStringField(this), "Display", 50);
    Tag = AddField(this, new TStringField(this), "Tag", 21);
    Prop = AddField(this, new TStringField(this), "Prop", 20);
    Value = AddField(this, new TStringField(this), "Value", 512);
    Type = AddField(this, new TIntegerField(this), "Type", 0);
    // Records are ordered by their display text, not by the order in which the face reports its
    // lines.
    SetIndexFieldNames("Display");
    CreateDataSet();
    const auto& texts = NameTexts();
    // fNames may not hold more entries than NameTexts has lists, since texts[i] is not range
    // checked.
    for (size_t i = 0; i < fNames.size(); ++i) {
        fNames[i] = std::make_unique<TStringList>();
        for (const char* name : texts[i])
            fNames[i]->Add(name);
    }
}

TFacePropType TFaceReader::RecType() const {
    return IsEmpty() ? fptNone : TFacePropType(Type->AsInteger());
}

// Null tells the callers that the kind has no names; the reader keeps ownership of the list.
const TStrings* TFaceReader::NameList(TFacePropType kind) const {
    return IsNamedKind(kind) ? fNames[size_t(kind - fptBool)].get() : nullptr;
}

// Shown "bsCross" becomes "6". A text that is not in the list passes unchanged.
AnsiString TFaceReader::StoredForm(TFacePropType kind, const AnsiString& shown) const {
    const TStrings* names = NameList(kind);
    if (!names) return shown;
    int index = names->IndexOf(shown);
    if (index < 0) return shown;
    // A brush style cannot be clear: the second name is listed "(not used)" and stores the first.
    if (kind == fptBrushStyle && index == 1) index = 0;
    return IntToStr(index);
}

AnsiString TFaceReader::ShownForm(TFacePropType kind, const AnsiString& stored) const {
    if (kind == fptColor) return ThemeColorText(StrToColor(stored, kFallbackColor));
    if (const TStrings* names = NameList(kind)) {
        // Numbers out of range go to the nearest end, so "9" as a pen style shows "psDashDotDot";
        // a text that is no number shows the first name.
        const int index = std::clamp(StrToIntDef(Trim(stored), 0), 0, names->Count() - 1);
        return names->Strings(index);
    }
    return stored;
}

// Unlike ShownForm, this keeps the previous text when a colour or name cannot be read, so a typing
// slip does not replace the value with a default.
AnsiString TFaceReader::TypedForm(TFacePropType kind, const AnsiString& stored, const AnsiString& previous) const {
    if (kind == fptColor) {
        TColor color = 0;
        return ReadColor(stored, color) ? ThemeColorText(color) : previous;
    }
    if (const TStrings* names = NameList(kind)) {
        if (AllDigits(stored)) return ShownForm(kind, stored);
        return names->IndexOf(stored) >= 0 ? stored : previous;
    }
    return stored;
}

void TFaceReader::BuildLines(TStrings& lines) const {
    if (!fFace) {
        THEME->CollectGeneralToEdit(lines);
        return;
    }
    fFace->CollectToEdit(lines);
    switch (fFace->FaceID) {
    case J_EditBox1:
    case J_EditBox2:
    case I_Button:
    case I_Radio: lines.Add(kBitmapLine); break;
    default: break;
    }
}

void TFaceReader::Load(TControl* sample, TFaceBase* face) {
    THourglass busy;
    fFace = face;
    DisableControls();
    // Display is writable just while records are being filled in; the lines after the catch block
    // lock it again, also after a failure.
    Display->SetReadOnly(false);
    try {
        EmptyDataSet();
        BuildLines(fLines);
        const bool memo = dynamic_cast<TCustomMemoCo*>(sample) != nullptr;
        const bool menuItem = face && face->FaceID == M_MenuItem;
        for (int i = 0; i < fLines.Count(); ++i) {
            TEditorLine line;
            if (!SplitLine(fLines.Strings(i), line)) continue;
            const TFacePropType kind = FacePropType(line.Tag);
            if (kind == fptNone || kind == fptRef) continue;
            if (memo && kind == ftpBitmap) continue;
            // The menu item's first strip is edited by its colour alone, and its gradients not at all.
            if (menuItem) {
                if (line.Display.find("Gradient") != AnsiString::npos) continue;
                if (line.Obj == "Strip1") {
                    if (line.Display != "Strip1.Color") continue;
                    // Only the label changes: Obj keeps "Strip1", so Apply still reaches that
                    // element.
                    line.Display = "Background";
                }
            }
            Append();
            Obj->SetAsString(line.Obj);
            Display->SetAsString(line.Display);
            Tag->SetAsString(line.Tag);
            // Cutting off the kind letter is possible because an empty tag has already been
            // skipped as fptNone.
            Prop->SetAsString(line.Tag.substr(1));
            Value->SetAsString(ShownForm(kind, line.Value));
            Type->SetAsInteger(kind);
            Post();
        }
    } catch (const std::exception& e) {
        // A failure between Append and Post leaves a half-filled record in insert state; Cancel
        // drops it, while records already posted stay.
        if (State() != dsBrowse) Cancel();
        ErrorMsg(e.what());
    }
    First();
    Display->SetReadOnly(true);
    EnableControls();
}

// Expects the stored form, not the shown one, and takes element and tag from the current record,
// so the cursor must be on the property being changed.
void TFaceReader::Apply(const AnsiString& stored) {
    if (IsEmpty()) return;
    if (fFace)
        fFace->AssignProp(Obj->AsString(), Tag->AsString(), stored);
    else
        THEME->AssignProp(Obj->AsString(), Tag->AsString(), stored);
}

// Gives the first exact match of element and tag in raw stored form; when nothing matches, stored
// keeps its old content.
bool TFaceReader::ReadBack(const AnsiString& obj, const AnsiString& tag, AnsiString& stored) {
    BuildLines(fLines);
    for (int i = 0; i < fLines.Count(); ++i) {
        TEditorLine line;
        if (SplitLine(fLines.Strings(i), line) && line.Obj == obj && line.Tag == tag) {
            stored = line.Value;
            return true;
        }
    }
    return false;
}
