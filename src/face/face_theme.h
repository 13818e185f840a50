#pragma once
// The theme: twelve bitmaps, nine general colours and the 45 faces that describe the look of the whole
// program. It lives from the face start-up to its end as THEME, loads from a preset built into the
// program or from a custom theme folder ("Themes\<name>\Theme.xml" with its bitmaps), and tells every
// form and themed control through the message UM_THEMECHANGED (0x7400) when the look changed.

#include <functional>
#include <memory>

#include "face/face_bitmaps.h"
#include "face/face_faces.h"
#include "platform/vcl/forms.h"

class TStrings;

enum TThemeID { tiDEF, tiTVX, tiW98, tiCUS, tiPRIVATE };
// The presets offered to the user: "Default" and "Classic". The preset "Tarvelix" has neither text nor
// bitmaps in this program and is offered nowhere.
extern const std::array<TThemeID, 2> DesignThemes;

class TTheme : public TObject {
public:
    TTheme();
    ~TTheme() override;
    TTheme(const TTheme&) = delete;
    TTheme& operator=(const TTheme&) = delete;

    // The bitmaps, in the theme's order (also the order of loading and saving).
    TBtnBitmap* bkbBtn97x33 = nullptr;
    TBtnBitmap* bkbBtn97x24 = nullptr;
    TBtnBitmap* bkbCheck = nullptr;
    TBtnBitmap* bkbRadio = nullptr;
    TBtnBitmap* bkeScroll = nullptr;
    TBtnBitmap* bkeEllipsis = nullptr;
    TBtnBitmap* bkeFind = nullptr;
    TBtnBitmap* bkeFilter = nullptr;
    TBtnBitmap* bkeCombo = nullptr;
    TBtnBitmap* bkeDate = nullptr;
    TFaceBitmap* bkmCheck = nullptr;
    TFaceBitmap* bkmRadio = nullptr;
    int BitmapCount() const { return int(fBitmaps.size()); }
    TFaceBitmap* Bitmaps(int i) const { return fBitmaps.at(size_t(i)).get(); }
    // The bitmap of a kind.
    TFaceBitmap* Bitmap(TBtnBitmapKind kind) const;

    // The general colours (the learn-mode colours are not written to the theme file).
    TColor cFormBk = 0xEEF5F7;
    TColor cLearnModeBk = 0xF0FBFF;
    TColor cLearnModeFrame = 0x804000;
    TColor cLearnModeTitleTx = 0xFFFFFF;
    TColor cEmptyTxLab = 0x808080;
    TColor cStaticBk = 0xF3F3F3;
    TColor cDisabledTx = 0x808080;
    TColor cDisabledBk = 0xFAFAFA;
    TColor cRedStatus = 0x000080;

    // The faces, by id and by name.
    TFaceSet *EditBox1 = nullptr, *EditBox2 = nullptr;
    THover *Link1 = nullptr, *Link2 = nullptr;
    TFaceSet *Label1 = nullptr, *Label2 = nullptr;
    TFaceSet *FramedLabel1 = nullptr, *FramedLabel2 = nullptr;
    TFaceSet *HelpBox1 = nullptr, *HelpBox2 = nullptr;
    TFaceActive *ActiveLabel1 = nullptr, *ActiveLabel2 = nullptr;
    TFaceActive *ToolButton1 = nullptr, *ToolButton2 = nullptr;
    TFaceSet *InfoBox1 = nullptr, *InfoBox2 = nullptr;
    TFaceSet *Title1 = nullptr, *Title2 = nullptr;
    TFaceSet *Box1 = nullptr, *Box2 = nullptr;
    TFaceSet* GroupBox = nullptr;
    TTabsFace* Tabs = nullptr;
    TFaceSet* Pages = nullptr;
    TFaceSet* Accordion = nullptr;
    TFaceFolio* Portfolio = nullptr;
    TFaceSet *ListBox = nullptr, *PickList = nullptr, *GridPick = nullptr;
    TFaceSet* Button = nullptr;
    TFaceSet* Radio = nullptr;
    TFaceCalendar* Calendar = nullptr;
    TFaceSet* Grid = nullptr;
    TFaceSet* GridTitle = nullptr;
    TFaceSet* GridGroup = nullptr;
    TFaceColumn* GridColumn = nullptr;
    TFaceSet* GridSummary = nullptr;
    TFaceSet* FormHeader = nullptr;
    TFaceSet* FormFooter = nullptr;
    TFaceMenuInfo* MenuInfo = nullptr;
    TFaceMenuItem* MenuItem = nullptr;
    THintFace *Hint = nullptr, *HintErr = nullptr, *HintTrim = nullptr, *HintInfo = nullptr;
    TMsgBox* MessageBox = nullptr;

    // Creates the bitmaps and the faces with their defaults, and resets the general colours.
    void DoFaces();
    // None while the face start-up has not finished, or when nothing matches.
    TFaceBase* GetFace(TFaceID id) const;
    TFaceBase* GetFace(const AnsiString& name) const;

    // The start theme: always "Default". The general form clamps the id to the five ids and, for a
    // custom or private theme, loads "Default" first and then the folder.
    void LoadIni();
    void LoadIni(int id, const AnsiString& folder);
    // The theme text of a preset ("FACE_<prefix>_THEME"); empty when the program has none.
    AnsiString Getxml_Res(TThemeID id) const;
    void LoadTheme_Res(TThemeID id);
    // Loads Themes\<name>\Theme.xml; false after a warning box when the file is missing or holds no
    // block of a theme.
    bool LoadTheme_File(TThemeID id, const AnsiString& name);
    // Reads the bitmaps (unless private) and then the general colours and the faces from the text.
    // Whatever the text lacks keeps its value; nothing is broadcast.
    void Load(TThemeID id, const AnsiString& text);
    void InitGeneral(const AnsiString& text);
    AnsiString CollectGeneral(const AnsiString& name) const;
    // The whole theme text, lines ending in CR LF.
    AnsiString xml_FromMemory() const;
    void ChangeTheme(TThemeID id);
    void Reload();
    bool OpenCustom();
    bool LoadCustom(TThemeID id, const AnsiString& name);
    bool NewTheme();
    bool SaveAs();
    bool Save();
    bool SavePrivate(const AnsiString& name);
    bool SaveToDisk();
    bool Delete();
    // Sets one general colour from the editor.
    void AssignProp(const AnsiString& element, const AnsiString& tag, const AnsiString& value);
    void CollectGeneralToEdit(TStrings& list) const;
    // The application's exception box.
    static void ApplOnException(TObject* sender, const std::exception& e);

private:
    std::vector<std::unique_ptr<TFaceBitmap>> fBitmaps;
    std::array<std::unique_ptr<TFaceBase>, FaceCount> fFaces;
};

extern TTheme* THEME;
extern TThemeID ThemeID;
// The folder name of the current custom or private theme.
extern AnsiString CustomFold;
// False until the face start-up has finished: no face is found and no change is broadcast.
extern bool Loaded;
// False while a theme text is being loaded: single-face changes are not broadcast.
extern bool Notify;

// Shows the hourglass while it exists and puts the previous cursor back.
class THourglass {
public:
    THourglass() : fKeep(Screen ? Screen->Cursor() : TCursor(crDefault)) {
        if (Screen) Screen->SetCursor(crHourGlass);
    }
    ~THourglass() {
        if (Screen) Screen->SetCursor(fKeep);
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    TCursor fKeep;
};

// The theme prefix in resource names: "DEF", "TVX", "W98" (the id's name without "ti").
AnsiString ThemePrefix(TThemeID id);
// The folder "Themes" in the program home.
AnsiString GetThemesPath();
// "Default", "Tarvelix", "Classic", else the custom folder's name.
AnsiString GetThemeName(TThemeID id);
AnsiString GetThemeName();

// Tells every form (which takes the form background colour) and every control of every form that all
// faces may have changed.
void ThemeChanged();
// Tells the controls owned by forms that one face changed (only after start-up and outside loading).
void NotifyControls(const TFaceBase* face);
// Whether a UM_THEMECHANGED message concerns the face.
bool NeedUpdate(const TMessage& msg, const TFaceBase* face);

// The colour-scheme menu of themed controls: a right click with Ctrl shows "Color Scheme 1", "Color
// Scheme 2" and, when the theme editor can open, "Edit Themes". Choosing a scheme calls setter and tells
// the control's form; answers whether the mouse press was used.
bool UserSetVersionFace(TControl* control, TVersionFace current, TMouseButton button, TShiftState shift,
                        const std::function<void(TVersionFace)>& setter);
// Storing a control's chosen scheme: nothing is stored, so a choice lasts until the window closes.
void WriteVersionFace(TControl* control, TVersionFace scheme);
bool OnLoaded_ReadVersionFace(TControl* control, TVersionFace& scheme);

// ---- Hooks the shell fills (its dialogs lie above this unit) ----

// Shows lines in the modal text report captioned caption. Empty: the lines show in one warning box.
extern std::function<void(const AnsiString& caption, TStrings& lines)> OnMemoReport;
// Chooses an existing sub-folder of folder (which becomes "<folder>\<name>"); false on cancel. Empty:
// the theme operations that need it fail as on cancel.
extern std::function<bool(AnsiString& folder, const AnsiString& caption, const AnsiString& help)> OnOpenDbFold;
// Asks for a new sub-folder name of folder (which becomes "<folder>\<name>"); false on cancel.
extern std::function<bool(AnsiString& folder, const AnsiString& proposed, const AnsiString& caption,
                          const AnsiString& help)>
    OnOpenNewDbFold;
// The colour dialog opened at left, top on the colour, which it changes on OK; false on cancel. Empty:
// every request counts as cancelled.
extern std::function<bool(TColor& color, int left, int top)> OnSelectColor;
// The brush pattern editor on the face's background brush: on OK the pattern text (emptied by "Clear")
// and true; false on cancel. Empty: every request counts as cancelled.
extern std::function<bool(TFaceSet* face, AnsiString& pattern)> OnEditBrushPattern;
// The number dialog: caption and label, help topic, whether the range line shows, maximum and minimum;
// false when cancelled. Empty: every request counts as cancelled.
extern std::function<bool(int& value, const AnsiString& captionLabel, const AnsiString& help, bool showRange,
                          int maximum, int minimum)>
    OnInputNumber;
// Opens the theme editor on the control's face. The face start-up sets it to ShowFaceEditor; empty, the
// scheme menu offers no "Edit Themes".
extern std::function<void(TControl* control)> OnShowFaceEditor;

// The face start-up: registers the theme resources, creates THEME with its faces, installs the
// application's exception box, loads "Default" and lets the scheme menu open the theme editor. The
// program entry calls it once; tests call it before each test, which replaces THEME with a fresh one
// (faces taken from the old one are gone, and so is an open theme editor).
void InitFace();
// Frees an open theme editor and THEME.
void DoneFace();
