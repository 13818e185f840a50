#pragma once
// The theme editor: a tool window that stays on top, with nineteen pages of themed sample controls above
// a grid of the selected face's properties. Clicking a sample selects its face; a value typed or chosen
// in the grid applies at once to the face and to every control of the program that uses it. Its File
// menu creates, opens, saves, deletes, reloads and resets themes and loads a preset. It opens only from
// the colour-scheme menu of a themed control ("Edit Themes"), on that control's page and face. The bitmap
// window shows one theme bitmap with the file it comes from.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "face/face_faces.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/forms.h"

class TColumn;
class TDataSource;
class TDBGridEx;
class TFaceBitmap;
class TImage;
class TLeafs;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TfcButton;
class TfcLabel;
class TfcMainMenu;
class TfcMenuItem;
class TfcSumDbGrid;
class TfcTitle;

// The kind of a property's value, chosen by the first letter of its theme-file tag.
enum TFacePropType {
    fptNone,          // any other letter: not listed
    fptInt,           // i
    fptColor,         // c
    fptRef,           // r: not listed
    fptPattern,       // p
    fptFontName,      // f
    fptBool,          // b
    fptBrushStyle,    // B
    fptGradDirection, // G
    fptGradShadeDir,  // S
    fptPenStyle,      // P
    fptExtPenEndCap,  // E
    ftpBitmap,        // x: shown as "(Bitmap)", read-only
};
TFacePropType FacePropType(const AnsiString& tag);

// The face a control draws with: a themed graphic or windowed control, button, list box or calendar its
// own face, a themed edit its face, the box of a boxed edit its inner edit's face, a themed data grid the
// Grid face; none for anything else.
TFaceSet* FaceOfControl(const TControl* control);

// The properties of one face (or, without a face, of the general colours) as records sorted by what the
// grid shows. Values are shown normalised (colours by name or "$" hex, Booleans and enumerations by name)
// and go back to the face in their stored form.
class TFaceReader : public TClientDataSet {
public:
    explicit TFaceReader(TComponent* owner);

    TField* Obj = nullptr;     // the element name, empty for a face-level property
    TField* Display = nullptr; // what the grid shows
    TField* Tag = nullptr;     // the theme-file tag
    TField* Prop = nullptr;    // the tag without its first letter
    TField* Value = nullptr;   // the value as shown
    TField* Type = nullptr;    // the TFacePropType

    // Lists the properties of the face, or of the general colours without one; sample is the control the
    // face was taken from (a memo lists no button bitmap). A failure shows its message in the error box.
    void Load(TControl* sample, TFaceBase* face);
    TFaceBase* Face() const { return fFace; }
    // The editor lines the records were made from.
    const TStringList& Lines() const { return fLines; }
    TFacePropType RecType() const;

    // Sets the current record's property (Obj and Tag) to a stored value: on the face, which tells its
    // controls, or on the general colours.
    void Apply(const AnsiString& stored);
    // The stored value of the property after the lines are built again; false when it is not listed.
    bool ReadBack(const AnsiString& obj, const AnsiString& tag, AnsiString& stored);

    // The names of a Boolean or enumerated kind; null for the other kinds.
    const TStrings* NameList(TFacePropType kind) const;
    // A shown value in its stored form: a name of a Boolean or enumerated kind becomes its index (the
    // brush style bsClear becomes bsSolid's); a name not in the list, and every other kind, stays.
    AnsiString StoredForm(TFacePropType kind, const AnsiString& shown) const;
    // How a stored value is listed: a colour normalised (an unreadable one as $808080's form), a Boolean
    // or enumeration by the name at its index (clamped), anything else as it stands.
    AnsiString ShownForm(TFacePropType kind, const AnsiString& stored) const;
    // What the grid shows after a value was typed and read back: a colour that does not read keeps the
    // previous text; a Boolean or enumeration made of digits (or empty) shows the name at that index,
    // one that is a name shows as it is, anything else keeps the previous text; other kinds show the
    // value read back.
    AnsiString TypedForm(TFacePropType kind, const AnsiString& stored, const AnsiString& previous) const;

private:
    void BuildLines(TStrings& lines) const;
    TFaceBase* fFace = nullptr;
    TStringList fLines;
    std::array<std::unique_ptr<TStringList>, 6> fNames;
};

// ------------------------------------------------------------------------------------------ the editor

class TFFaceEditor : public TForm {
public:
    static constexpr int PageCount = 19;
    explicit TFFaceEditor(TComponent* owner);
    ~TFFaceEditor() override;

    // ---- Components ----
    TLeafs* Leafs = nullptr;      // the sample panel
    TfcTitle* LabTitle = nullptr; // the page's name along the top of the panel
    TfcLabel* LabScheme = nullptr;
    TPanel* PanFormBack = nullptr; // page 0: the form's background
    TDBGridEx* Grid = nullptr;
    TColumn* ColName = nullptr;
    TColumn* ColValue = nullptr;
    TFaceReader* FR = nullptr;
    TDataSource* DSReader = nullptr;
    TfcMainMenu* MainMenu1 = nullptr;
    TfcMenuItem* File1 = nullptr;
    TfcMenuItem* NewTheme1 = nullptr;
    TfcMenuItem* OpenTheme1 = nullptr;
    TfcMenuItem* SaveAs1 = nullptr;
    TfcMenuItem* Save1 = nullptr;
    TfcMenuItem* DeleteTheme1 = nullptr;
    TfcMenuItem* PresetThemes1 = nullptr;
    TfcMenuItem* Reset1 = nullptr;
    TfcMenuItem* Refresh1 = nullptr;
    TfcMenuItem* HidePanel1 = nullptr;
    TfcMenuItem* Transparency1 = nullptr;
    TfcMenuItem* Help1 = nullptr;
    TfcMenuItem* Exit1 = nullptr;
    TfcMenuItem* Controls1 = nullptr;
    TfcMenuItem* Previous1 = nullptr;
    TfcMenuItem* Next1 = nullptr;
    // The sample popup menu and its information item.
    TPopupMenu* PopupSample = nullptr;
    TMenuItem* Info1 = nullptr;
    TfcButton* BtnMenuRadio = nullptr;
    TfcButton* BtnMenuCheck = nullptr;
    TfcButton* BtnMenuItems = nullptr;
    // The totals grid of page 12 and its four sample rows.
    TfcSumDbGrid* SampleGrid = nullptr;
    TClientDataSet* SampleData = nullptr;
    TDataSource* SampleSource = nullptr;

    // ---- State ----
    // Unsaved changes (kept in the form's Tag).
    bool Altered() const { return Tag() != 0; }
    void SetAltered(bool altered);
    TFaceBase* Face() const { return fFace; }
    TControl* Sample() const { return fSample; }
    // Every sample control, in the order made; the first of a page marked htKeyword is its main sample.
    const std::vector<TControl*>& Samples() const { return fSamples; }
    // "Opened Theme: <name>" and " - Altered" while altered.
    AnsiString CaptionText() const;

    // Shows the page (and the panel) and selects its face: Hint, MessageBox and MenuItem for pages 1 to 3,
    // else the face of the page's main sample (the general colours when it has none).
    void SelectPage(int page);
    // Lists the face (the general colours for none) with the sample it came from: the grid's first
    // column is titled with the face's name, and the scheme label shows for faces of two schemes.
    void SelectFace(TControl* sample, TFaceBase* face);
    // The first sample drawn with the face (every face of a control has one), or null.
    TControl* FindSample(const TFaceBase* face);
    // The page a sample stands on (-1 for none).
    int SamplePage(const TControl* sample) const;
    // A click on a sample selects its own face.
    void SampleClick(TControl* sample);

    // ---- Grid events ----
    void ValueSetText(TField* sender, const AnsiString& text);
    void ReaderAfterScroll(TDataSet* dataSet);
    void ReaderAfterPost(TDataSet* dataSet);
    void EditButtonClick(TObject* sender);

    // ---- The File menu ----
    void File1Click(TObject* sender);
    void NewTheme1Click(TObject* sender);
    void OpenTheme1Click(TObject* sender);
    void SaveAs1Click(TObject* sender);
    void Save1Click(TObject* sender);
    void DeleteTheme1Click(TObject* sender);
    void PresetThemes1Click(TObject* sender);
    void Reset1Click(TObject* sender);
    void Refresh1Click(TObject* sender);
    void HidePanel1Click(TObject* sender);
    void Transparency1Click(TObject* sender);
    // While altered: "The Theme has been modified", saved on Yes; whether the answer was Yes.
    bool SaveQuestion();

    void Dispatch(TMessage& m) override;

protected:
    void DoClose(TCloseAction& action) override;

private:
    void BuildMenu();
    void BuildPanel();
    void BuildPages();
    void BuildSampleMenu();
    void BuildSampleGrid(int page);
    template <class C> C* Put(C* control, int page, int l, int t, int w, int h, const AnsiString& caption = "");
    void AddSample(TControl* control, bool main = false);
    TControl* MainSample(int page) const;
    // A left press that selects the general colours (an empty spot of a page, the form's background,
    // the static edit box, whose background is a general colour).
    TMouseEvent GeneralPress();
    // Runs a theme operation with the editor hidden; on success the editor is no longer altered.
    void HiddenRun(const std::function<bool()>& operation);
    void RefreshPage();
    void GridPick(TColumn* column, const TStrings* names);
    void InfoMeasure(TObject* sender, TCanvas* canvas, int& width, int& height);
    void InfoDraw(TObject* sender, TCanvas* canvas, const TRect& rect, unsigned state);
    // Selects the menu item face and shows the menu bullet (radio) or check mark bitmap.
    void MenuBitmapClick(TControl* sample, bool radio);
    void PageChanged(int page);
    void DropSampleMenu();

    TFaceBase* fFace = nullptr;
    TControl* fSample = nullptr;
    std::vector<TControl*> fSamples;
};

// Finds the open editor (form "FFaceEditor") or makes one owned by the application; when the control has
// a face, the first sample with that face selects its page and itself; shows the editor.
void ShowFaceEditor(TControl* control);
// The open editor, if any.
TFFaceEditor* FindFaceEditor();
// Frees an open editor without asking anything (the face start-up and end, before the theme goes).
void FreeFaceEditor();

// ---------------------------------------------------------------------------------- the bitmap window

class TFShowKnopku : public TForm {
public:
    explicit TFShowKnopku(TComponent* owner);
    TImage* Image1 = nullptr;
    TfcLabel* LabInfo = nullptr;
    TfcLabel* LabLocation = nullptr;
    TfcLabel* LabFile = nullptr;
    TfcButton* BtnExplorer = nullptr;
    TfcButton* BtnEdit = nullptr;
    TfcButton* BtnExit = nullptr;
    // Shows the bitmap and the path of its file.
    void SetBitmap(const TFaceBitmap* bitmap, const AnsiString& fileName);
    const AnsiString& FileName() const { return fFileName; }

private:
    AnsiString fFileName;
};

// With a custom theme loaded, the "Button Image" window on the bitmap and its file; with a preset, the
// exclamation box "Cannot edit preset image".
void ShowKnopku(const TFaceBitmap* bitmap);
