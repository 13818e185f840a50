// Faces: the catalogue, reading and writing, the editor's lines and the state colours.

#include "face_fixture.h"

#include "face/face_text.h"
#include "platform/rtl/classes.h"

// Checks faces, the named sets of drawing elements and colours that controls paint with. Tests of
// a single face build it with CreateFace, feed it text through Init and look at its elements or
// its Collect output. Tests of limits and editor lines go through THEME instead, and use the
// fixture because it starts the faces afresh each time. The last tests follow a face's values
// outwards, into a control's font and back colour and into the lines of the theme editor.
TEST(Faces, CatalogueGivesClassesElementsAndPairs) {
    // The returned object owns the face; the pointers cast from it here and in later tests are
    // borrowed and valid only as long as it lives.
    auto link = CreateFace(J_Link1);
    auto* hover = dynamic_cast<THover*>(link.get());
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(link->GetFaceName(), "Link1");
    EXPECT_TRUE(link->IsJanus());
    EXPECT_NE(hover->Font(), nullptr);
    EXPECT_NE(hover->Pen(), nullptr);
    EXPECT_EQ(hover->Brush(), nullptr);
    EXPECT_EQ(hover->Border(), nullptr);

    auto menu = CreateFace(M_MenuItem);
    auto* item = dynamic_cast<TFaceMenuItem*>(menu.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->BrushName(), "Strip1");
    EXPECT_EQ(item->ShadeName(), "Strip2");
    EXPECT_EQ(item->Kind, 'M');

    EXPECT_TRUE(CreateFace(I_GroupBox)->IsCorners());
    EXPECT_FALSE(CreateFace(J_EditBox1)->IsCorners());
    EXPECT_NE(dynamic_cast<TMsgBox*>(CreateFace(I_MessageBox).get()), nullptr);
    EXPECT_NE(dynamic_cast<TFaceFolio*>(CreateFace(I_Portfolio).get()), nullptr);

    struct Pair {
        TFaceID first;
        TFaceID second;
    };
    // The last two pairs have no second version, so asking for Face2 gives the same face back
    // instead of an error.
    for (const Pair p : {Pair{J_EditBox1, J_EditBox2}, Pair{J_Box1, J_Box2}, Pair{J_ListBox, J_PickList},
                         Pair{J_GridPick, J_GridPick}, Pair{I_Button, I_Button}})
        EXPECT_EQ(VersionFaceID(p.first, Face2), p.second) << FaceIDName(p.first);
    EXPECT_EQ(VersionFaceID(J_Title1, Face1), J_Title1);
}

TEST(Faces, MissingFaceBlockKeepsEveryValue) {
    auto face = CreateFace(J_Label1);
    auto* set = dynamic_cast<TFaceSet*>(face.get());
    set->Font()->SetColor(clTeal);
    // Starts non-empty to show that Init clears it when the face's block is absent, instead of
    // leaving the caller with old text.
    AnsiString block = "x";
    face->Init("<Label2><Font>cColor:Red;</Font></Label2>", block);
    EXPECT_EQ(block, "");
    EXPECT_EQ(set->Font()->Color(), clTeal);
}

TEST(Faces, FaceWithoutBorderIgnoresABorderBlock) {
    auto face = CreateFace(J_Link1);
    AnsiString block;
    // The Border block comes first on purpose: it has to be passed over without stopping the Pen
    // block after it from being read.
    face->Init("<Link1><Border>cOLT:Red;</Border><Pen>cColor:Lime;</Pen></Link1>", block);
    auto* link = dynamic_cast<THover*>(face.get());
    EXPECT_EQ(link->Border(), nullptr);
    EXPECT_EQ(link->Pen()->Color(), clLime);
    EXPECT_EQ(face->Collect().find("Border"), AnsiString::npos);
}

TEST(Faces, TabsFaceKeepsItsSizesWithinTheirRules) {
    auto face = CreateFace(I_Tabs);
    auto* tabs = dynamic_cast<TTabsFace*>(face.get());
    AnsiString block;
    // Each size has its own floor: the edge width stops at 1 and the text margin at 0, while a
    // slope may be negative. MarginStart isn't in the text and keeps its default of 5.
    face->Init("<Tabs>iEdgeWidth:0;iMarginText:-4;iSlopeLeftX1:-2;</Tabs>", block);
    EXPECT_EQ(tabs->EdgeWidth, 1);
    EXPECT_EQ(tabs->MarginText, 0);
    EXPECT_EQ(tabs->SlopeLeftX1, -2);
    EXPECT_EQ(tabs->MarginStart, 5);
}

TEST(Faces, PortfolioWritesItsSizesInTheColourFormAndReadsThemBack) {
    auto face = CreateFace(I_Portfolio);
    auto* folio = dynamic_cast<TFaceFolio*>(face.get());
    const AnsiString props = face->SpecificProps();
    // Sizes are written as eight hex digits, as colours are: 30 is 1E.
    EXPECT_NE(props.find("iBkdropSize:$0000001E;"), AnsiString::npos) << props;
    // Spoils the value first, so that the 30 found afterwards can only have come from the text.
    folio->BkdropSize = 1;
    AnsiString block;
    face->Init("<Portfolio>" + face->Collect() + props + "</Portfolio>", block);
    EXPECT_EQ(folio->BkdropSize, 30);
    EXPECT_EQ(folio->BkdropOffset, 4);
}

TEST_F(FaceTest, AssignPropChangesOneValueWithinTheFaceLimits) {
    struct Case {
        TFaceID id;
        const char* size;
        int expected;
    };
    // The same change meets different limits: the info box takes 14, the edit box stops at 12, and
    // the label raises 3 to 6.
    for (const Case c : {Case{J_InfoBox1, "14", 14}, Case{J_EditBox1, "14", 12}, Case{J_Label1, "3", 6}}) {
        auto* face = dynamic_cast<TFaceSet*>(THEME->GetFace(c.id));
        const AnsiString name = face->Font()->Name();
        const TColor color = face->Font()->Color();
        face->AssignProp("Font", "iSize", c.size);
        EXPECT_EQ(face->Font()->Size(), c.expected) << face->GetFaceName();
        EXPECT_EQ(face->Font()->Name(), name);
        EXPECT_EQ(face->Font()->Color(), color);
    }
    // An empty element name addresses a value of the face itself rather than one of its elements.
    // The neighbouring SelectedBk shows that nothing else moved.
    THEME->ActiveLabel1->AssignProp("", "cPressedBk", "Red");
    EXPECT_EQ(THEME->ActiveLabel1->PressedBk, clRed);
    EXPECT_EQ(THEME->ActiveLabel1->SelectedBk, TColor(0x00AD9F94));
}

TEST(Faces, HoverAndActiveColoursFollowTheState) {
    auto hoverFace = CreateFace(J_Link1);
    auto* link = dynamic_cast<THover*>(hoverFace.get());
    link->MouseOverTx = clRed;
    link->Underline = true;
    TFont font;
    font.SetColor(clBlack);
    link->GetActiveTxColors(font, false, true, true);
    EXPECT_EQ(font.Color(), clBlack); // a link changes only under the mouse
    link->GetActiveTxColors(font, true, false, false);
    EXPECT_EQ(font.Color(), clRed);
    EXPECT_TRUE(font.Style() & fsUnderline);

    auto activeFace = CreateFace(J_ActiveLabel1);
    auto* active = dynamic_cast<TFaceActive*>(activeFace.get());
    active->PressedTx = clRed;
    active->SelectedTx = clBlue;
    active->MouseOverTx = clLime;
    active->SelectedBold = true;
    struct Case {
        bool over, pressed, selected;
        TColor text;
        bool bold;
        TColor back;
    };
    // Pressed outranks selected, which outranks the mouse being over. Bold goes by selection
    // alone, so the last row has the pressed colour and is bold as well. With no state set, the
    // font keeps its black and the back colour is clNone.
    const Case cases[] = {
        {false, false, false, clBlack, false, clNone},
        {true, false, false, clLime, false, active->MouseOverBk},
        {true, false, true, clBlue, true, active->SelectedBk},
        {true, true, true, clRed, true, active->PressedBk},
    };
    for (const Case& c : cases) {
        // A new font for each case, since a call with no state set leaves the font as it was and
        // would otherwise show the previous case's colour.
        TFont f;
        f.SetColor(clBlack);
        active->GetActiveTxColors(f, c.over, c.pressed, c.selected);
        EXPECT_EQ(f.Color(), c.text);
        EXPECT_EQ(bool(f.Style() & fsBold), c.bold);
        EXPECT_EQ(active->GetActiveBkColors(c.over, c.pressed, c.selected), c.back);
        EXPECT_FALSE(f.Style() & fsUnderline);
    }
}

TEST_F(FaceTest, EditorLinesNameTheirElementAndProperty) {
    TStringList lines;
    THEME->Link1->CollectToEdit(lines);
    // An ASSERT, because the lines below index up to 8 and must not run on a shorter list.
    ASSERT_GE(lines.Count(), 9);
    EXPECT_EQ(lines[0], "Font.Name/fName:Verdana;");
    EXPECT_EQ(lines[2], "Font.Color/cColor:$00804000;");
    EXPECT_EQ(lines[6], "Pen.Color/cColor:Silver;");
    EXPECT_EQ(lines[7], "MouseOver text color/cMouseOverTx:$000080FF;");
    EXPECT_EQ(lines[8], "If selected then Underline/bUnderline:1;");
    EXPECT_FALSE(ThemeEditorMode);

    // The list still holds the link's nine or more lines, so a count of 6 shows that collecting
    // replaces the contents instead of adding to them.
    THEME->CollectGeneralToEdit(lines);
    ASSERT_EQ(lines.Count(), 6);
    EXPECT_EQ(lines[0], "General.Form background/cFormBk:$00EEF5F7;");
}
