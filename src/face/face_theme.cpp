// The theme object: presets, the theme file, custom theme folders, the theme-change broadcast, the
// colour-scheme menu and the face start-up.

#include "face/face_theme.h"

#include <algorithm>

#include "face/face_assets.h"
#include "face/face_text.h"
#include "face/faceeditor.h"
#include "face/fcmenu.h"
#include "face/pops.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_popup.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/resources.h"

// Holds the look of the program in memory and moves it between preset resources, theme folders and
// the screen. DoFaces builds bitmaps and faces with default values, Load overwrites them from a
// theme text, and xml_FromMemory with SaveToDisk goes the other way. The globals ThemeID and
// CustomFold name the theme in use, so an operation sets them before it saves or reloads. Loading
// and broadcasting are separate: after a load, ThemeChanged has to be called for open forms to
// follow. InitFace must run first, because face lookup and single-face notices stay off until it
// sets Loaded.
TTheme* THEME = nullptr;
TThemeID ThemeID = tiDEF;
AnsiString CustomFold;
bool Loaded = false;
bool Notify = true;

const std::array<TThemeID, 2> DesignThemes = {tiDEF, tiW98};

std::function<void(const AnsiString&, TStrings&)> OnMemoReport;
std::function<bool(AnsiString&, const AnsiString&, const AnsiString&)> OnOpenDbFold;
std::function<bool(AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&)> OnOpenNewDbFold;
std::function<bool(TColor&, int, int)> OnSelectColor;
std::function<bool(TFaceSet*, AnsiString&)> OnEditBrushPattern;
std::function<bool(int&, const AnsiString&, const AnsiString&, bool, int, int)> OnInputNumber;
std::function<void(TControl*)> OnShowFaceEditor;

namespace {

const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
const char* const kThemeHelp = "Q_0400-Theme.htm";

// The bitmaps in the theme's order, with their kinds and resource name parts.
struct TBitmapSlot {
    TBtnBitmapKind Kind;
    // Member of TTheme that DoFaces points at the new bitmap; it does not own it.
    TBtnBitmap* TTheme::*Member;
};
// The order here fixes the positions in fBitmaps, and Load pairs those positions with its own list
// of part names. Insert or move a row only together with the matching name there.
const TBitmapSlot kButtonSlots[] = {
    {::bkbBtn97x33, &TTheme::bkbBtn97x33}, {::bkbBtn97x24, &TTheme::bkbBtn97x24},
    {::bkbCheck, &TTheme::bkbCheck},       {::bkbRadio, &TTheme::bkbRadio},
    {::bkeScroll, &TTheme::bkeScroll},     {::bkeEllipsis, &TTheme::bkeEllipsis},
    {::bkeFind, &TTheme::bkeFind},         {::bkeFilter, &TTheme::bkeFilter},
    {::bkeCombo, &TTheme::bkeCombo},       {::bkeDate, &TTheme::bkeDate},
};

// A system-modal warning box captioned with the application title.
void WarningBox(const AnsiString& text) {
    if (Application) Application->MessageBox(text, Application->Title(), MB_ICONWARNING | MB_SYSTEMMODAL);
}

// Restores Notify when a load ends, also by an exception.
class TLoadingScope {
public:
    // Scopes must not be nested: the destructor sets Notify to true instead of restoring an
    // earlier value, so an inner scope would switch notices on while the outer load still runs.
    TLoadingScope() { Notify = false; }
    ~TLoadingScope() { Notify = true; }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;
};

AnsiString ThemeFile(const AnsiString& folder) {
    return GetThemesPath() + "/" + folder + "/" + "Theme.xml";
}

// Depth first, each control before its children.
void SendToTree(TWinControl* parent, TMessage& m) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        TMessage copy = m;
        c->Perform(copy.Msg, copy.WParam, copy.LParam);
        if (auto* w = dynamic_cast<TWinControl*>(c)) SendToTree(w, m);
    }
}

// Returns a copy, so that the broadcast loops keep a stable list while message handlers open or
// close forms. Empty when there is no Screen.
std::vector<TCustomForm*> ScreenForms() {
    std::vector<TCustomForm*> forms;
    if (Screen)
        for (int i = 0; i < Screen->FormCount(); ++i)
            forms.push_back(Screen->Forms(i));
    return forms;
}

// Compares the pointer only and never follows it, so it may be asked about a form that has already
// been destroyed.
bool StillOnScreen(TCustomForm* f) {
    const auto forms = ScreenForms();
    return std::find(forms.begin(), forms.end(), f) != forms.end();
}

} // namespace

AnsiString ThemePrefix(TThemeID id) {
    switch (id) {
    case tiDEF:
        return "DEF";
    case tiTVX:
        return "TVX";
    case tiW98:
        return "W98";
    case tiCUS:
        return "CUS";
    default:
        return "PRIVATE";
    }
}

AnsiString GetThemesPath() {
    return MeFname("Themes");
}

// For both tiCUS and tiPRIVATE the answer is the folder in CustomFold, which belongs to the theme
// loaded or saved last, whichever of the two ids is passed.
AnsiString GetThemeName(TThemeID id) {
    switch (id) {
    case tiDEF:
        return "Default";
    case tiTVX:
        return "Tarvelix";
    case tiW98:
        return "Classic";
    default:
        return CustomFold;
    }
}

AnsiString GetThemeName() {
    return GetThemeName(ThemeID);
}

// ------------------------------------------------------------------------------------------- TTheme

TTheme::TTheme() = default;
TTheme::~TTheme() = default;

// Works before Loaded is set, unlike GetFace; null when no bitmap has the kind.
TFaceBitmap* TTheme::Bitmap(TBtnBitmapKind kind) const {
    for (const auto& b : fBitmaps)
        if (b->Kind() == kind) return b.get();
    return nullptr;
}

// Calling this again destroys the former bitmaps and faces, so pointers taken from them earlier
// become invalid.
void TTheme::DoFaces() {
    fBitmaps.clear();
    for (const TBitmapSlot& slot : kButtonSlots) {
        auto b = std::make_unique<TBtnBitmap>(slot.Kind);
        // The raw pointer is taken before the move below. Moving the unique_ptr, or growing the
        // vector, does not move the bitmap itself, so the member stays valid for as long as
        // fBitmaps holds it.
        this->*slot.Member = b.get();
        fBitmaps.push_back(std::move(b));
    }
    // The member pointers share their names with the kinds they hold.
    fBitmaps.push_back(std::make_unique<TFaceBitmap>(::bkmCheck));
    bkmCheck = fBitmaps.back().get();
    fBitmaps.push_back(std::make_unique<TFaceBitmap>(::bkmRadio));
    bkmRadio = fBitmaps.back().get();
    bkmRadio->SetTransparent(true);

    // TColor keeps red in the lowest byte: 0x000080 is red 128 with no green or blue, and 0x804000
    // is blue 128, green 64, red 0.
    cFormBk = 0xEEF5F7;
    cLearnModeBk = 0xF0FBFF;
    cLearnModeFrame = 0x804000;
    cLearnModeTitleTx = 0xFFFFFF;
    cEmptyTxLab = 0x808080;
    cStaticBk = 0xF3F3F3;
    cDisabledTx = 0x808080;
    cDisabledBk = 0xFAFAFA;
    cRedStatus = 0x000080;

    for (int i = 0; i < FaceCount; ++i)
        fFaces[size_t(i)] = CreateFace(TFaceID(i));
    // Casts the face to the member's own declared type. If CreateFace made another type for that
    // id, the member becomes null instead of pointing at the wrong class. The array must be filled
    // before the first call, and a new named face needs its own line below.
    auto as = [this](TFaceID id, auto*& member) {
        member = dynamic_cast<std::remove_reference_t<decltype(member)>>(fFaces[id].get());
    };
    as(J_EditBox1, EditBox1);
    as(J_EditBox2, EditBox2);
    as(J_Link1, Link1);
    as(J_Link2, Link2);
    as(J_Label1, Label1);
    as(J_Label2, Label2);
    as(J_FramedLabel1, FramedLabel1);
    as(J_FramedLabel2, FramedLabel2);
    as(J_HelpBox1, HelpBox1);
    as(J_HelpBox2, HelpBox2);
    as(J_ActiveLabel1, ActiveLabel1);
    as(J_ActiveLabel2, ActiveLabel2);
    as(J_ToolButton1, ToolButton1);
    as(J_ToolButton2, ToolButton2);
    as(J_InfoBox1, InfoBox1);
    as(J_InfoBox2, InfoBox2);
    as(J_Title1, Title1);
    as(J_Title2, Title2);
    as(J_Box1, Box1);
    as(J_Box2, Box2);
    as(I_GroupBox, GroupBox);
    as(I_Tabs, Tabs);
    as(I_Pages, Pages);
    as(I_Accordion, Accordion);
    as(I_Portfolio, Portfolio);
    as(J_ListBox, ListBox);
    as(J_PickList, PickList);
    as(J_GridPick, GridPick);
    as(I_Button, Button);
    as(I_Radio, Radio);
    as(I_Calendar, Calendar);
    as(G_Grid, Grid);
    as(G_GridTitle, GridTitle);
    as(G_GridGroup, GridGroup);
    as(G_GridColumn, GridColumn);
    as(G_GridSummary, GridSummary);
    as(I_FormHeader, FormHeader);
    as(I_FormFooter, FormFooter);
    as(M_MenuInfo, MenuInfo);
    as(M_MenuItem, MenuItem);
    as(H_Hint, Hint);
    as(H_HintErr, HintErr);
    as(H_HintTrim, HintTrim);
    as(H_HintInfo, HintInfo);
    as(I_MessageBox, MessageBox);
}

TFaceBase* TTheme::GetFace(TFaceID id) const {
    if (!::Loaded || id >= FaceCount) return nullptr;
    return fFaces[id].get();
}

TFaceBase* TTheme::GetFace(const AnsiString& name) const {
    if (!::Loaded) return nullptr;
    for (const auto& f : fFaces)
        if (f && f->GetFaceName() == name) return f.get();
    return nullptr;
}

void TTheme::LoadIni() {
    LoadIni(tiDEF, AnsiString());
}

// Relies on the order of TThemeID: ids up to tiW98 are presets, the later ones live in folders. An
// id outside the enum, such as 7 or -1, becomes tiDEF. For a folder theme Default is loaded first,
// so tags missing from the file have Default's values, and Default stays in use if the file is
// refused.
void TTheme::LoadIni(int id, const AnsiString& folder) {
    if (id < tiDEF || id > tiPRIVATE) id = tiDEF;
    if (id <= tiW98) {
        LoadTheme_Res(TThemeID(id));
        return;
    }
    LoadTheme_Res(tiDEF);
    LoadTheme_File(TThemeID(id), folder);
}

AnsiString TTheme::Getxml_Res(TThemeID id) const {
    return LoadResourceText("FACE_" + ThemePrefix(id) + "_THEME");
}

// An empty resource text is not refused: ThemeID still changes and the bitmaps are loaded again,
// while colours and faces keep their values.
void TTheme::LoadTheme_Res(TThemeID id) {
    Load(id, Getxml_Res(id));
}

bool TTheme::LoadTheme_File(TThemeID id, const AnsiString& name) {
    const AnsiString path = ThemeFile(name);
    AnsiString text;
    if (!LoadFromFileExIfExists(path, text)) {
        WarningBox(LastJixError);
        return false;
    }
    // A file in which no block of a theme is found (empty, cut short before its first block, another
    // file) is refused, so the theme and its folder name stay as they were.
    bool any = HasThemeBlock(text, "General");
    for (const auto& f : fFaces)
        any = any || HasThemeBlock(text, f->GetFaceName());
    if (!any) {
        LastJixError = Format("Cannot load Theme file: %s", {path});
        WarningBox(LastJixError);
        return false;
    }
    // Set only once the file is accepted, yet before Load, because LoadImage is given neither a
    // folder nor a theme id and both globals must be current by then.
    CustomFold = name;
    Load(id, text);
    return true;
}

// Bitmap errors are reported but do not stop the load; the text is applied all the same. A private
// theme skips the bitmaps and keeps the images already in memory.
void TTheme::Load(TThemeID id, const AnsiString& text) {
    TLoadingScope loading;
    ThemeID = id;
    // LastJixError is not cleared here, so its former text is kept for comparison after the
    // bitmaps have loaded.
    const AnsiString errorBefore = LastJixError;
    if (id != tiPRIVATE) {
        // Indexed in step with fBitmaps: the ten rows of kButtonSlots, then the two menu marks
        // that DoFaces appends. Another bitmap needs a name at the same position, or the loop
        // reads past the end of this array.
        static const char* const parts[] = {"BTN97x33", "BTN97x24", "CHECK",  "RADIO",  "SCROLL",    "ELLIPSIS",
                                            "FIND",     "FILTER",   "COMBO",  "DATE",   "MENUCHECK", "MENURADIO"};
        // Gathers the failures of all bitmaps so that the user sees one report instead of a box
        // for each.
        TStringList errors;
        for (size_t i = 0; i < fBitmaps.size(); ++i)
            fBitmaps[i]->LoadImage(parts[i], errors);
        if (errors.Count() > 0) {
            if (OnMemoReport)
                OnMemoReport("Errors", errors);
            else
                WarningBox(TrimRight(errors.Text()));
        }
    }
    // Only an error that arose while the bitmaps loaded is shown, not one an earlier operation left.
    if (!LastJixError.empty() && LastJixError != errorBefore) WarningBox(LastJixError);
    InitGeneral(text);
    AnsiString faceText;
    for (const auto& f : fFaces)
        f->Init(text, faceText);
}

// Without a General block the text b is empty, each read fails and every colour keeps its value.
// The learn-mode colours are read here although CollectGeneral does not write them, so a theme
// text may still set them.
void TTheme::InitGeneral(const AnsiString& text) {
    const AnsiString b = ThemeBlock(text, "General");
    ReadThemeColor(b, "cFormBk", cFormBk);
    ReadThemeColor(b, "cLearnModeBk", cLearnModeBk);
    ReadThemeColor(b, "cLearnModeFrame", cLearnModeFrame);
    ReadThemeColor(b, "cLearnModeTitleTx", cLearnModeTitleTx);
    ReadThemeColor(b, "cEmptyTxLab", cEmptyTxLab);
    ReadThemeColor(b, "cStaticBk", cStaticBk);
    ReadThemeColor(b, "cDisabledTx", cDisabledTx);
    ReadThemeColor(b, "cDisabledBk", cDisabledBk);
    ReadThemeColor(b, "cRedStatus", cRedStatus);
}

// Produces lines that InitGeneral can read back, for example "cStaticBk:$00F3F3F3;" for the
// default static background.
AnsiString TTheme::CollectGeneral(const AnsiString& name) const {
    AnsiString body;
    body += ThemeColorLine(2, "cFormBk", cFormBk);
    body += ThemeColorLine(2, "cEmptyTxLab", cEmptyTxLab);
    body += ThemeColorLine(2, "cStaticBk", cStaticBk);
    body += ThemeColorLine(2, "cDisabledTx", cDisabledTx);
    body += ThemeColorLine(2, "cDisabledBk", cDisabledBk);
    body += ThemeColorLine(2, "cRedStatus", cRedStatus);
    return ThemeBlockText(1, name, body);
}

// Faces follow in id order. ThemeEditorMode must be off, otherwise the value lines carry the
// editor's texts.
AnsiString TTheme::xml_FromMemory() const {
    AnsiString out = AnsiString(kXmlHeader) + ThemeLineBreak + ThemeLineBreak + "<Data>" + ThemeLineBreak;
    out += CollectGeneral("General") + ThemeLineBreak;
    for (const auto& f : fFaces)
        out += ThemeBlockText(1, f->GetFaceName(), f->Collect() + f->SpecificProps()) + ThemeLineBreak;
    return out + "</Data>" + ThemeLineBreak;
}

void TTheme::ChangeTheme(TThemeID id) {
    LoadTheme_Res(id);
}

// Reads the current theme again from its source, which drops unsaved changes to whatever that
// source defines. A folder theme is read over the present values, without loading Default first as
// LoadIni does.
void TTheme::Reload() {
    if (ThemeID <= tiW98)
        LoadTheme_Res(ThemeID);
    else
        LoadCustom(ThemeID, CustomFold);
}

bool TTheme::LoadCustom(TThemeID id, const AnsiString& name) {
    if (LoadTheme_File(id, name)) return true;
    // A missing file is told once more by name; a damaged one has been told already.
    if (!FileExists(ThemeFile(name))) {
        LastJixError = Format("File '%s' not found", {name + "/Theme.xml"});
        WarningBox(LastJixError);
    }
    return false;
}

bool TTheme::OpenCustom() {
    AnsiString folder = GetThemesPath();
    if (!OnOpenDbFold || !OnOpenDbFold(folder, "Open Theme", kThemeHelp)) return false;
    const AnsiString name = GetDbFold(folder);
    const bool ok = LoadCustom(tiCUS, name);
    // After a failed load ThemeID and CustomFold still name the former theme, so this brings that
    // one back.
    Reload();
    ThemeChanged();
    return ok;
}

bool TTheme::NewTheme() {
    AnsiString folder = GetThemesPath();
    if (!OnOpenNewDbFold || !OnOpenNewDbFold(folder, "", "Create new Theme", kThemeHelp)) return false;
    if (!ForceDirectory(folder)) return false;
    // Loading Default sets ThemeID to tiDEF, so the id and folder of the new theme can only be set
    // afterwards. SaveToDisk then writes Default's values into the new folder.
    LoadTheme_Res(tiDEF);
    ThemeID = tiCUS;
    CustomFold = GetDbFold(folder);
    const bool ok = SaveToDisk();
    Reload();
    ThemeChanged();
    return ok;
}

// Nothing is reloaded or broadcast, since the look stays the same and only the name and place of
// the theme change.
bool TTheme::SaveAs() {
    if (!ForceDirectory(GetThemesPath())) return false;
    AnsiString folder = GetThemesPath();
    if (!OnOpenNewDbFold || !OnOpenNewDbFold(folder, "", "Save Theme", "")) return false;
    ThemeID = tiCUS;
    CustomFold = GetDbFold(folder);
    return SaveToDisk();
}

// Only a custom theme is written back to its own folder; a preset or private theme asks for a new
// folder through SaveAs.
bool TTheme::Save() {
    if (ThemeID == tiCUS) return SaveToDisk();
    return SaveAs();
}

bool TTheme::SavePrivate(const AnsiString& name) {
    if (!ForceDirectory(GetThemesPath())) return false;
    ThemeID = tiPRIVATE;
    CustomFold = name;
    return SaveToDisk();
}

// Writes to the folder in CustomFold, so callers set ThemeID and CustomFold first. The theme text
// goes before the bitmaps; if saving a bitmap throws, the result is false but Theme.xml has
// already been written.
bool TTheme::SaveToDisk() {
    THourglass busy;
    AnsiString text = xml_FromMemory();
    if (text.find(kXmlHeader) == AnsiString::npos)
        text = AnsiString(kXmlHeader) + ThemeLineBreak + ThemeLineBreak + text;
    TStringList lines;
    lines.SetText(text);
    const AnsiString path = ThemeFile(CustomFold);
    // A failed write is told, and the caller learns of it instead of counting the theme as saved.
    if (!ForceDirectory(ExtractPath(path)) || !SaveToFileEx(path, lines)) {
        WarningBox(LastJixError);
        return false;
    }
    // Private themes consist of the text alone, matching Load, which reads no bitmaps for them.
    if (ThemeID == tiPRIVATE) return true;
    try {
        for (const auto& b : fBitmaps)
            b->SaveImageToFile();
    } catch (const std::exception& e) {
        LastJixError = e.what();
        WarningBox(LastJixError);
        return false;
    }
    return true;
}

// True means that the user agreed and Default is now in use, even when part of the folder
// remained; false means that nothing was touched.
bool TTheme::Delete() {
    if (ThemeID != tiCUS) {
        Exclaim("Cannot delete preset Theme");
        return false;
    }
    if (!AskYN("Are you sure you want to delete currently selected Theme?")) return false;
    bool gone = false;
    {
        // The inner block ends the hourglass before the message boxes below appear.
        THourglass busy;
        const AnsiString folder = GetThemesPath() + "/" + CustomFold;
        DeleteFile(folder + "/Theme.xml");
        // Deletes only the files a theme consists of. Any other file in the folder stays, keeps
        // the folder from being removed and leads to the "completely" message.
        for (const TBitmapMapRow& row : BitmapMap)
            DeleteFile(folder + "/" + row.FileName);
        // Windows does not remove a directory that is the current one of a process, so the program
        // steps out of it first.
        SetCurrentDir(ProgramHome());
        RemoveDir(folder);
        gone = !DirectoryExists(folder);
    }
    if (gone)
        Inform("The Theme has been removed from your computer");
    else
        ErrorMsg("Theme could not be deleted completely");
    LoadTheme_Res(tiDEF);
    ThemeChanged();
    return true;
}

// Wraps the value in a miniature theme text and reads it like a file: General, cFormBk and
// $00FFFFFF give "<General>cFormBk:$00FFFFFF;</General>". Another element name, an unknown tag or
// an unreadable value changes nothing, and nothing is broadcast.
void TTheme::AssignProp(const AnsiString& element, const AnsiString& tag, const AnsiString& value) {
    InitGeneral("<" + element + ">" + tag + ":" + value + ";</" + element + ">");
}

void TTheme::CollectGeneralToEdit(TStrings& list) const {
    // The mode is global and also affects saving, so the former state is put back at the end.
    const bool was = ThemeEditorMode;
    ThemeEditorMode = true;
    list.Clear();
    AddThemeEditorLines(list, "General.", CollectGeneral("General"));
    ThemeEditorMode = was;
}

void TTheme::ApplOnException(TObject*, const std::exception& e) {
    AnsiString text;
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        text = ex->Message();
    else
        text = e.what();
    // Adds a full stop when the last character sorts after it, as letters, digits and "?" do:
    // "Disk full" becomes "Disk full." while "Stop!" stays. The unsigned casts make accented
    // letters above 127 count as greater; as signed characters they would be negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += ".";
    AplError(text);
}

// ------------------------------------------------------------------------------------ broadcasting

void ThemeChanged() {
    THourglass busy;
    for (TCustomForm* f : ScreenForms()) {
        // A handler of an earlier form may have closed this one since the list was taken.
        if (!StillOnScreen(f)) continue;
        // A form that answers non-zero has dealt with the message itself and keeps its colour.
        if (f->Perform(UM_THEMECHANGED, 0, 0) == 0 && THEME) f->SetColor(THEME->cFormBk);
        // WParam 0 stands for all faces, which NeedUpdate accepts for every face.
        TMessage m{UM_THEMECHANGED, 0, 0, 0};
        SendToTree(f, m);
    }
}

void NotifyControls(const TFaceBase* face) {
    if (!::Loaded || !Notify || !face) return;
    THourglass busy;
    // The low word carries the face id, which NeedUpdate compares, and the high word the face's
    // kind.
    const LPARAM lp = MakeLParam(Word(face->FaceID), face->Kind);
    for (TCustomForm* f : ScreenForms()) {
        if (!StillOnScreen(f) || f->ComponentState().Contains(csLoading)) continue;
        // Goes through the components the form owns, not the tree of child controls that
        // ThemeChanged walks, so a control owned by something other than the form is not reached.
        for (int i = 0; i < f->ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TControl*>(f->Components(i))) c->Perform(UM_THEMECHANGED, 1, lp);
    }
}

// WParam 0 concerns every face and 1 only the face whose id is in the low word. Other values, such
// as the 2 sent after a scheme choice, concern none.
bool NeedUpdate(const TMessage& msg, const TFaceBase* face) {
    if (msg.WParam == 0) return true;
    return msg.WParam == 1 && face && LoWord(std::uintptr_t(msg.LParam)) == face->FaceID;
}

bool UserSetVersionFace(TControl* control, TVersionFace current, TMouseButton button, TShiftState shift,
                        const std::function<void(TVersionFace)>& setter) {
    if (button != mbRight || !(shift & ssCtrl)) return false;
    AnsiString items = "Color Scheme 1;Color Scheme 2";
    if (OnShowFaceEditor) items += ";-;Edit Themes";
    // The result is a position in the item list: 0 and 1 are the schemes, 2 is the separator and 3
    // is "Edit Themes". A new item shifts these numbers.
    const int chosen = Popup(items, current == Face2 ? 1 : 0);
    if (chosen == 0 || chosen == 1) {
        const TVersionFace scheme = chosen == 0 ? Face1 : Face2;
        // Runs before the form is told, so that its handler already finds the new scheme in the
        // control.
        if (setter) setter(scheme);
        if (TCustomForm* f = control ? GetParentForm(control) : nullptr) {
            f->Perform(UM_THEMECHANGED, 2, 0);
            WriteVersionFace(control, scheme);
        }
        return true;
    }
    if (chosen == 3 && OnShowFaceEditor) OnShowFaceEditor(control);
    return false;
}

void WriteVersionFace(TControl*, TVersionFace) {}

// False tells the caller that no stored scheme exists; the scheme passed in is left alone.
bool OnLoaded_ReadVersionFace(TControl*, TVersionFace&) {
    return false;
}

// ---------------------------------------------------------------------------------------- start-up

void InitFace() {
    // Comes before LoadIni, which takes the Default text and bitmaps from the registered
    // resources.
    RegisterFaceAssets();
    // An editor left open holds faces of the theme about to be replaced.
    FreeFaceEditor();
    ::Loaded = false;
    Notify = true;
    delete THEME;
    THEME = new TTheme;
    // Must precede LoadIni, since Load calls Init on each face without checking for null.
    THEME->DoFaces();
    if (Application) Application->OnException = &TTheme::ApplOnException;
    THEME->LoadIni();
    ::Loaded = true;
    // The themed menus make every strings popup themed, and the hint windows are made.
    InitFcmenu();
    InitPops();
    OnShowFaceEditor = ShowFaceEditor;
}

void DoneFace() {
    // The editor goes first because it holds faces that are destroyed with THEME.
    FreeFaceEditor();
    OnShowFaceEditor = nullptr;
    DonePops();
    ::Loaded = false;
    delete THEME;
    // ThemeChanged tests this pointer before it uses the form colour, so it must not keep the old
    // address.
    THEME = nullptr;
}
