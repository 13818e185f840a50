#pragma once
// Faces: the complete look of one kind of themed control, assembled from drawing elements (font, brush,
// pen, shade, border), a corner radius and the colours only that kind needs. The theme owns exactly one
// face per value of TFaceID; themed controls ask the theme for their face whenever they paint.

#include <array>
#include <memory>

#include "face/face_elements.h"

class TStrings;

enum TFaceID : Byte {
    J_EditBox1,
    J_EditBox2,
    J_Link1,
    J_Link2,
    J_Label1,
    J_Label2,
    J_FramedLabel1,
    J_FramedLabel2,
    J_HelpBox1,
    J_HelpBox2,
    J_ActiveLabel1,
    J_ActiveLabel2,
    J_ToolButton1,
    J_ToolButton2,
    J_InfoBox1,
    J_InfoBox2,
    J_Title1,
    J_Title2,
    J_Box1,
    J_Box2,
    I_GroupBox,
    I_Tabs,
    I_Pages,
    I_Accordion,
    I_Portfolio,
    J_ListBox,
    J_PickList,
    J_GridPick,
    I_Button,
    I_Radio,
    I_Calendar,
    G_Grid,
    G_GridTitle,
    G_GridGroup,
    G_GridColumn,
    G_GridSummary,
    I_FormHeader,
    I_FormFooter,
    M_MenuInfo,
    M_MenuItem,
    H_Hint,
    H_HintErr,
    H_HintTrim,
    H_HintInfo,
    I_MessageBox,
    N_Form, // carried by no face
    N_All,  // carried by no face
};
constexpr int FaceCount = 45;

// A control's colour scheme: the first or the second face of a "J" pair.
enum TVersionFace { Face1, Face2 };

// The enumeration name of a face id ("J_EditBox1").
AnsiString FaceIDName(TFaceID id);
// The face a control of the given scheme uses: the pair's second face for Face2 (faces without a
// partner stay as they are).
TFaceID VersionFaceID(TFaceID first, TVersionFace scheme);

class TFaceBase : public TPersistent {
public:
    TFaceBase(TFaceID id, TElementBits bits);
    const TFaceID FaceID;
    // The first letter of the enumeration name: 'J' (a pair chosen by the colour scheme), 'I', 'G',
    // 'M' or 'H'.
    const Word Kind;
    const TElementBits Bits;

    // The enumeration name after its first "_" ("EditBox1"): the face's block name in the theme text.
    AnsiString GetFaceName() const;
    bool IsJanus() const { return Kind == 'J'; }
    bool IsCorners() const { return Bits & ebCorners; }

    virtual void SetDefault() {}
    // Takes the face block out of the theme text into faceText (empty when the face is absent) and
    // reads the face from it; whatever the block lacks keeps its value.
    virtual void Init(const AnsiString& text, AnsiString& faceText);
    // The element blocks, for the theme writer and the editor.
    virtual AnsiString Collect() const { return AnsiString(); }
    // The face-level value lines.
    virtual AnsiString SpecificProps() const { return AnsiString(); }
    // The editor's property lines of the elements, each prefixed with the element name and ".".
    virtual void ObjectsProp(TStrings& list) const;
    virtual int RCorners() const { return 0; }
    virtual void WCorners(int) {}
    // The editor's lines: element lines, then the face-level lines.
    void CollectToEdit(TStrings& list) const;
    // Sets one property from the editor (an empty element name addresses a face-level property) and
    // tells the controls that use the face.
    void AssignProp(const AnsiString& element, const AnsiString& tag, const AnsiString& value);

protected:
    // Reads the face from its own block.
    virtual void ReadFace(const AnsiString& block) { (void)block; }
};

class TFaceSet : public TFaceBase {
public:
    // names: "Br:<brush>;Pn:<pen>;Sd:<shade>;", each part optional.
    TFaceSet(TFaceID id, const AnsiString& names, int largestFontSize, TElementBits bits);
    ~TFaceSet() override;

    TExtFont* Font() const { return fFont.get(); }
    TBkground* Brush() const { return fBrush.get(); }
    TExtPen* Pen() const { return fPen.get(); }
    TShade* Shade() const { return fShade.get(); }
    TBorder* Border() const { return fBorder.get(); }
    const AnsiString& BrushName() const { return fBrushName; }
    const AnsiString& PenName() const { return fPenName; }
    const AnsiString& ShadeName() const { return fShadeName; }
    int SmallestFontSize() const { return 6; }
    int LargestFontSize() const { return fLargest; }
    // The width of the shade, 0 without one.
    int ShadeWidth() const { return fShade ? fShade->Width() : 0; }

    // Assign into the element when the face has it.
    void SetFont(const TFont& v);
    void SetBrush(const TBkground& v);
    void SetPen(const TExPen& v);
    void SetShade(const TShade& v);
    void SetBorder(const TBorder& v);

    void SetDefault() override;
    AnsiString Collect() const override;
    AnsiString SpecificProps() const override;
    void ObjectsProp(TStrings& list) const override;
    int RCorners() const override { return fCorners; }
    void WCorners(int v) override;

protected:
    void ReadFace(const AnsiString& block) override;

private:
    std::unique_ptr<TExtFont> fFont;
    std::unique_ptr<TBkground> fBrush;
    std::unique_ptr<TExtPen> fPen;
    std::unique_ptr<TShade> fShade;
    std::unique_ptr<TBorder> fBorder;
    AnsiString fBrushName = "Brush", fPenName = "Pen", fShadeName = "Shade";
    int fCorners = 0;
    int fLargest;
};

// A face with a mouse-over colour (links).
class THover : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    TColor MouseOverTx = 0x0000FF;
    bool Underline = false;

    void SetDefault() override;
    AnsiString SpecificProps() const override;
    // Adjusts the font for the control's state: mouse over gives MouseOverTx and, with Underline,
    // underlined text.
    virtual void GetActiveTxColors(TFont& font, bool mouseOver, bool pressed, bool selected) const;

protected:
    void ReadFace(const AnsiString& block) override;
};

// A face with pressed, selected and mouse-over colours (active labels, tool buttons).
class TFaceActive : public THover {
public:
    using THover::THover;
    TColor PressedTx = 0x0000FF;
    TColor SelectedTx = 0xFF0000;
    bool SelectedBold = false;
    TColor MouseOverBk = 0xC0DCC0;
    TColor PressedBk = 0xC0DCC0;
    TColor SelectedBk = 0xEAEAEA;

    void SetDefault() override;
    AnsiString SpecificProps() const override;
    // Pressed before selected before mouse over; bold for selected where SelectedBold says so.
    void GetActiveTxColors(TFont& font, bool mouseOver, bool pressed, bool selected) const override;
    // The background for the state, clNone when no state is set.
    TColor GetActiveBkColors(bool mouseOver, bool pressed, bool selected) const;

protected:
    void ReadFace(const AnsiString& block) override;
};

// Grid cells.
class TFaceColumn : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    TColor NoEditBk = 0xF8F8F8;
    TColor ZebraBk = 0xF0F0F0;
    TColor HiliteBk = clHighlight;
    TColor HiliteTx = 0;
    TColor HiliteNotFoundBk = clInactiveCaption;
    TColor HiliteNotFoundTx = clInactiveCaptionText;
    TColor NotFocusedTx = 0xC0C0C0;
    TColor RedTx = 0x0000FF;
    TColor NotFocusedRedTx = 0xC0C0FF;

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

class TFaceCalendar : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    TColor TitleBk = 0x800000;
    TColor TitleTx = 0xFFFFFF;
    TColor MonthBk = 0xF0FBFF;
    TColor TrailTx = 0xC0C0C0;

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

// Information items of menus.
class TFaceMenuInfo : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    TColor Background = 0xF0FBFF;
    TColor FrameColor = 0xC0C0C0;
    TColor SelectedTx = 0;
    TColor SelectedBk = 0xB7EBFF;

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

class TFaceMenuItem : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    TColor SelectedTx = 0;
    TColor SelectedBk = 0xB7EBFF;
    int Strip1Width = 2;
    int IconMargins = 8;
    int TextMargin = 12;
    TColor ItemSeparator = 0xC0C0C0;
    TColor ItemTitleTx = 0xFFFFFF;
    TColor ItemTitleBk = 0x808080;

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

class THintFace : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    TColor Bkgrd = 0xF0FBFF;
    Word MarginX = 4;
    Word MarginY = 2;
    int ShowTime = 4000; // milliseconds

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

// The portfolio container: a face with a backdrop brush and pen.
class TFaceFolio : public TFaceSet {
public:
    TFaceFolio(TFaceID id, const AnsiString& names, int largestFontSize, TElementBits bits);
    TBkground* BkdropBrush() const { return fBkdropBrush.get(); }
    TExtPen* BkdropPen() const { return fBkdropPen.get(); }
    int BkdropSize = 30;
    int BkdropOffset = 4;

    void SetDefault() override;
    AnsiString Collect() const override;
    AnsiString SpecificProps() const override;
    void ObjectsProp(TStrings& list) const override;

protected:
    void ReadFace(const AnsiString& block) override;

private:
    std::unique_ptr<TBkground> fBkdropBrush;
    std::unique_ptr<TExtPen> fBkdropPen;
};

class TTabsFace : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    int EdgeWidth = 9;   // at least 1
    int TabHeight = 0;   // at least 0
    int MarginStart = 5; // at least 0
    int MarginEnd = 5;   // at least 0
    int MarginText = 16; // at least 0
    TColor ColorPen = 0x808080;
    TColor ColorEdge = 0xC0C0C0;
    TColor ColorSelected = 0xFFFFFF;
    TColor ColorUnselected = 0xEEEEEE;
    int SlopeLeftX1 = 4, SlopeLeftX2 = 4, SlopeLeftY1 = 3, SlopeLeftY2 = 3;
    int SlopeRightX1 = 4, SlopeRightX2 = 4, SlopeRightY1 = 3, SlopeRightY2 = 3;

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

// The themed message box: a background and a text colour per message kind, in the order information,
// exclamation, access denied, error message, application error, stop message, question, warning.
class TMsgBox : public TFaceSet {
public:
    using TFaceSet::TFaceSet;
    std::array<TColor, 8> Bkgrd{};
    std::array<TColor, 8> TxColor{};

    void SetDefault() override;
    AnsiString SpecificProps() const override;

protected:
    void ReadFace(const AnsiString& block) override;
};

// One row of the face catalogue.
struct TFaceCatalogueRow {
    TFaceID Id;
    const char* Name; // the enumeration name
    TElementBits Bits;
    int Largest; // largest font size
};
extern const std::array<TFaceCatalogueRow, FaceCount> FaceCatalogue;

// A new face of the catalogue's class, bits and sizes with its defaults set.
std::unique_ptr<TFaceBase> CreateFace(TFaceID id);
