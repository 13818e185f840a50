// The theme editor: the property dataset, opening the editor from a control, sample clicks, values
// applied live to every control of a face, the File menu and closing.

#include "faceeditor_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/face_text.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "face/fcmenu.h"
#include "face/gridex.h"
#include "face/pops.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"

namespace {

// The displays of the records in their order.
std::vector<AnsiString> Displays(TFaceReader* fr) {
    // Walking the dataset moves its current record. The reader is left on the first record, so a
    // caller that needs another one has to locate it afterwards.
    std::vector<AnsiString> out;
    for (fr->First(); !fr->Eof(); fr->Next())
        out.push_back(fr->Display->AsString());
    fr->First();
    return out;
}

bool Has(const std::vector<AnsiString>& list, const AnsiString& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The first sample of exactly that class on the page, after skipping as many.
template <class C> C* SampleOn(TFFaceEditor* ed, int page, int skip = 0) {
    // The exact type is compared, so a sample of a derived class does not count. The order of the
    // conditions matters: skip is counted down just for samples that match in class and page. With
    // skip 1 the first match compares 1 with 0 and lowers it, and the second match is returned.
    for (TControl* c : ed->Samples())
        if (typeid(*c) == typeid(C) && ed->SamplePage(c) == page && skip-- == 0) return static_cast<C*>(c);
    return nullptr;
}

TColor Middle(TControl* c) {
    auto pic = GrabControl(c);
    // The point lies 30 pixels from the right edge at half height, away from the text at the left
    // and from the border: (120, 11) in an edit of 150 by 22. The control has to be at least 30
    // pixels wide.
    return picture::At(*pic, pic->Width() - 30, pic->Height() / 2);
}

} // namespace

// ------------------------------------------------------------------------------------ the property data

TEST_F(FaceEditorTest, TagLettersGiveTheKinds) {
    // The first letter of the tag decides, and its case counts: "bBold" is a boolean but "BHatch"
    // a brush style, "pPattern" a pattern but "PPenStyle" a pen style. "Color" starts with a
    // capital C, which stands for no kind, and an empty tag gives none either.
    const std::pair<const char*, TFacePropType> cases[] = {
        {"iSize", fptInt},           {"cColor", fptColor},         {"rLink", fptRef},
        {"pPattern", fptPattern},    {"fName", fptFontName},       {"bBold", fptBool},
        {"BHatch", fptBrushStyle},   {"GGradDirection", fptGradDirection}, {"SGradShadeDir", fptGradShadeDir},
        {"PPenStyle", fptPenStyle},  {"EEndCap", fptExtPenEndCap}, {"xBitmap", ftpBitmap},
        {"Color", fptNone},          {"", fptNone},
    };
    for (const auto& [tag, kind] : cases)
        EXPECT_EQ(FacePropType(tag), kind) << tag;
}

TEST_F(FaceEditorTest, TheRecordsOfAFaceFollowItsLinesAndTheirRules) {
    TFaceReader fr(nullptr);
    TComponent owner;
    // A memo shares the edit box face but has no button, so loading EditBox1 with the memo as the
    // sample must leave out the "Button Bitmap" line that the same face lists without a sample.
    auto* memo = new TfcMemo(&owner);
    struct TCase {
        TFaceBase* Face;
        TControl* Sample;
        std::vector<AnsiString> Listed, NotListed;
    };
    const TCase cases[] = {
        {THEME->EditBox1, nullptr, {"Button Bitmap", "Border.Outer Top Left", "Brush.Color", "Font.Name"}, {}},
        {THEME->EditBox2, nullptr, {"Button Bitmap"}, {}},
        {THEME->Button, nullptr, {"Button Bitmap", "Font.Size"}, {}},
        {THEME->Radio, nullptr, {"Button Bitmap"}, {}},
        {THEME->EditBox1, memo, {"Brush.Color"}, {"Button Bitmap"}},
        {THEME->Link1, nullptr, {"Pen.Color", "MouseOver text color"}, {"Button Bitmap"}},
        // The menu item's first strip by its colour alone, as "Background"; no gradient at all.
        {THEME->MenuItem, nullptr, {"Background", "Font.Color", "Strip1 width", "Title background"},
         {"Strip1.Color", "Strip1.Hatch", "Strip1.Bitmap pattern", "Strip2.Gradient direction",
          "Strip2.Gradient intensity for Red"}},
        {nullptr, nullptr, {"General.Form background", "General.Status Red"}, {"General.Learn mode frame"}},
    };
    for (const TCase& c : cases) {
        // A null face loads the general settings, which is why the last case has neither a face
        // nor a sample.
        fr.Load(c.Sample, c.Face);
        const std::vector<AnsiString> shown = Displays(&fr);
        const AnsiString name = c.Face ? c.Face->GetFaceName() : AnsiString("General");
        for (const AnsiString& d : c.Listed)
            EXPECT_TRUE(Has(shown, d)) << name << ": " << d;
        for (const AnsiString& d : c.NotListed)
            EXPECT_FALSE(Has(shown, d)) << name << ": " << d;
        // The table names a few gradient lines; this pass over the whole list also catches a
        // gradient line under another name.
        if (c.Face == THEME->MenuItem) {
            for (const AnsiString& d : shown)
                EXPECT_EQ(d.find("Gradient"), AnsiString::npos) << d;
        }
    }
    // The menu item's "Background" still addresses the first strip's colour.
    fr.Load(nullptr, THEME->MenuItem);
    // Just the display text is changed for the menu. Obj, Tag and Prop are what an edit uses to
    // find the value, so they must still name the strip and its colour.
    ASSERT_TRUE(fr.Locate("Display", Variant(AnsiString("Background")), {}));
    EXPECT_EQ(fr.Obj->AsString(), "Strip1");
    EXPECT_EQ(fr.Tag->AsString(), "cColor");
    EXPECT_EQ(fr.Prop->AsString(), "Color");
    // The bitmap line: shown as "(Bitmap)", face-level (no element).
    fr.Load(nullptr, THEME->Button);
    ASSERT_TRUE(fr.Locate("Display", Variant(AnsiString("Button Bitmap")), {}));
    EXPECT_EQ(fr.Value->AsString(), "(Bitmap)");
    EXPECT_EQ(fr.Obj->AsString(), "");
    EXPECT_EQ(fr.RecType(), ftpBitmap);
}

TEST_F(FaceEditorTest, RecordsAreInDisplayOrderWithValuesShownByName) {
    TFaceReader fr(nullptr);
    // The values are set before Load because the records are filled from the face at that moment;
    // they are the ones looked for in the table at the end.
    THEME->FramedLabel1->Brush()->WHatch(bsCross);
    THEME->FramedLabel1->Pen()->SetPenStyle(psDot);
    THEME->FramedLabel1->Font()->SetColor(0x00123456);
    fr.Load(nullptr, THEME->FramedLabel1);
    const std::vector<AnsiString> shown = Displays(&fr);
    ASSERT_FALSE(shown.empty());
    // The order is plain text order of the displays, which gives the groups their places: "Border"
    // comes before "Brush" since 'o' is before 'r', and then follow "Font" and "Pen".
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Gives the position of a display in the list; one that is not listed gives the size of the
    // list, which is beyond the last position.
    auto at = [&](const char* d) { return std::find(shown.begin(), shown.end(), d) - shown.begin(); };
    // Border before brush before font (this face has no border: brush before font before pen).
    EXPECT_LT(at("Brush.Color"), at("Font.Color"));
    EXPECT_LT(at("Font.Color"), at("Pen.Color"));
    fr.Load(nullptr, THEME->EditBox1);
    const std::vector<AnsiString> edit = Displays(&fr);
    EXPECT_LT(std::find(edit.begin(), edit.end(), "Border.Inner Bottom Right"),
              std::find(edit.begin(), edit.end(), "Brush.Color"));
    EXPECT_LT(std::find(edit.begin(), edit.end(), "Brush.Color"), std::find(edit.begin(), edit.end(), "Font.Bold"));

    fr.Load(nullptr, THEME->FramedLabel1);
    // Enumerations appear by name and booleans as words. A colour without a name, such as
    // 0x00123456, appears as "$" and eight hexadecimal digits.
    const std::pair<const char*, const char*> values[] = {
        {"Brush.Hatch", "bsCross"}, {"Pen.Pen style", "psDot"},   {"Font.Bold", "false"},
        {"Font.Color", "$00123456"}, {"Brush.Gradient direction", "gdNone"}, {"Pen.End caps", "ecRound"},
    };
    for (const auto& [display, value] : values) {
        ASSERT_TRUE(fr.Locate("Display", Variant(AnsiString(display)), {})) << display;
        EXPECT_EQ(fr.Value->AsString(), value) << display;
    }
}

TEST_F(FaceEditorTest, ShownValuesHaveTheirStoredAndTypedForms) {
    TFaceReader fr(nullptr);
    struct TStored {
        TFacePropType Kind;
        const char* Shown;
        const char* Stored;
    };
    // From the shown name to the text that is stored. Enumerations become their number, so
    // "bsHorizontal" gives "2"; the clear brush style gives "0", the number of the solid one. A
    // name that is not in the list, a colour or a number passes through unchanged.
    const TStored stored[] = {
        {fptBrushStyle, "bsClear (not used)", "0"}, {fptBrushStyle, "bsHorizontal", "2"},
        {fptBrushStyle, "bsNoSuchStyle", "bsNoSuchStyle"}, {fptBool, "true", "1"},
        {fptBool, "false", "0"},  {fptGradDirection, "gdDown", "4"}, {fptGradShadeDir, "gdRight", "2"},
        {fptPenStyle, "psDashDotDot", "4"}, {fptExtPenEndCap, "ecFlat", "2"}, {fptColor, "red", "red"},
        {fptInt, "12", "12"},
    };
    for (const TStored& s : stored)
        EXPECT_EQ(fr.StoredForm(s.Kind, s.Shown), s.Stored) << s.Shown;
    struct TTyped {
        TFacePropType Kind;
        const char* ReadBack;
        const char* Previous;
        const char* Shown;
    };
    // From the value read back to the text shown, with the previous text as the fallback. A brush
    // style of "99" is limited to the last one, 7, and shows "bsDiagCross"; "-1" and the colour
    // "banana" bring the previous text back; an empty brush style counts as 0 and shows "bsSolid".
    const TTyped typed[] = {
        {fptColor, "Red", "White", "Red"},          {fptColor, "banana", "White", "White"},
        {fptColor, "$00123456", "White", "$00123456"},
        {fptBrushStyle, "7", "bsSolid", "bsDiagCross"}, {fptBrushStyle, "99", "bsSolid", "bsDiagCross"},
        {fptBrushStyle, "", "bsCross", "bsSolid"},     {fptBrushStyle, "bsCross", "bsSolid", "bsCross"},
        {fptBrushStyle, "-1", "bsCross", "bsCross"},   {fptBool, "1", "false", "true"},
        {fptExtPenEndCap, "square", "ecRound", "ecRound"}, {fptInt, "12", "14", "12"},
    };
    for (const TTyped& t : typed)
        EXPECT_EQ(fr.TypedForm(t.Kind, t.ReadBack, t.Previous), t.Shown) << t.ReadBack;
}

// ------------------------------------------------------------------------------------------- opening

TEST_F(FaceEditorTest, EditThemesOnASchemeTwoEditOpensItsPageAndFaceAndASecondCallReusesTheEditor) {
    // The face start-up alone lets the scheme menu open the editor.
    ASSERT_TRUE(bool(OnShowFaceEditor));
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcEdit>(10, 10, 150, 22);
    // With the second scheme the editor must end on EditBox2. Page 4 selects EditBox1 when it is
    // opened by itself, so the result shows that the face of the control was used.
    edit->SetVersionFace(Face2);
    stage.Show();
    // The answer has to be queued before the click, because the popup opens and waits for its
    // choice while the click is being handled.
    AnswerNextPopup("Edit Themes");
    SimulateClick(edit, 5, 5, mbRight, ssCtrl);
    ProcessPendingEvents();
    TFFaceEditor* ed = FindFaceEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    EXPECT_TRUE(ed->Leafs->Visible());
    EXPECT_EQ(ed->Leafs->PageNumber(), 4);
    EXPECT_EQ(ed->LabTitle->Caption(), "Edit Boxes");
    EXPECT_EQ(ed->Face(), THEME->EditBox2);
    EXPECT_EQ(ed->FR->Face(), THEME->EditBox2);
    EXPECT_EQ(ed->ColName->Title()->Caption, "  Edit Box 2");
    EXPECT_TRUE(ed->LabScheme->Visible());
    EXPECT_EQ(ed->Caption(), "Opened Theme: Default");
    EXPECT_EQ(ed->FormStyle(), fsStayOnTop);

    // A second opening, from a grid of another form, reuses the one editor.
    auto* grid = stage.Put<TfcDbGrid>(10, 40, 200, 100);
    ShowFaceEditor(grid);
    EXPECT_EQ(FindFaceEditor(), ed);
    EXPECT_EQ(ed->Leafs->PageNumber(), 12);
    EXPECT_EQ(ed->Face(), THEME->Grid);
    EXPECT_EQ(ed->Sample(), ed->SampleGrid);
    // The forms on the screen are counted by name, adding 1 for each match, so a second editor
    // that FindFaceEditor did not return would still be noticed.
    int editors = 0;
    for (int i = 0; i < Screen->FormCount(); ++i)
        editors += Screen->Forms(i)->Name() == "FFaceEditor";
    EXPECT_EQ(editors, 1);

    // A control without a face opens the editor where it stands.
    TPanel plain(nullptr);
    ShowFaceEditor(&plain);
    EXPECT_EQ(ed->Leafs->PageNumber(), 12);
}

TEST_F(FaceEditorTest, PagesSelectTheirFacesAndPreviousAndNextStopAtTheEnds) {
    TFFaceEditor* ed = Open();
    struct TPage {
        int Page;
        TFaceBase* Face;
    };
    // The face that each of these pages selects by itself. Page 0 has a null face, which stands
    // for the general settings.
    const TPage pages[] = {{0, nullptr},       {1, THEME->Hint},      {2, THEME->MessageBox}, {3, THEME->MenuItem},
                           {4, THEME->EditBox1}, {7, THEME->PickList}, {8, THEME->Button},     {12, THEME->Grid},
                           {13, THEME->Calendar}, {16, THEME->Accordion}, {17, THEME->Portfolio}, {18, THEME->Tabs}};
    for (const TPage& p : pages) {
        ed->SelectPage(p.Page);
        EXPECT_EQ(ed->Face(), p.Face) << p.Page;
        EXPECT_EQ(ed->LabTitle->Caption(), ed->Leafs->PageNames()->Strings(p.Page));
    }
    ed->SelectPage(16);
    EXPECT_TRUE(ed->LabScheme->Visible()); // the accordion's page labels come in two schemes
    ed->SelectPage(8);
    EXPECT_FALSE(ed->LabScheme->Visible());
    ed->SelectPage(0);
    EXPECT_EQ(ed->ColName->Title()->Caption, "  General settings");
    EXPECT_FALSE(ed->Previous1->Enabled());
    EXPECT_TRUE(ed->Next1->Enabled());
    ed->Next1->Click();
    EXPECT_EQ(ed->Leafs->PageNumber(), 1);
    EXPECT_TRUE(ed->Previous1->Enabled());
    ed->SelectPage(TFFaceEditor::PageCount - 1);
    EXPECT_FALSE(ed->Next1->Enabled());
    // The button is disabled on the last page; a click sent to it anyway must not move past the
    // end.
    ed->Next1->Click();
    EXPECT_EQ(ed->Leafs->PageNumber(), TFFaceEditor::PageCount - 1);
    ed->Previous1->Click();
    EXPECT_EQ(ed->Leafs->PageNumber(), TFFaceEditor::PageCount - 2);
    // The pages popup of "&Controls".
    AnswerNextPopup("Calendar");
    ed->Controls1->Click();
    EXPECT_EQ(ed->Leafs->PageNumber(), 13);
    // Ctrl + right click on the page's sample switches its scheme, and the grid lists the new face.
    ed->SelectPage(9);
    // The starting face is checked first, since the change to Label2 below proves something just
    // when the page began with scheme 1.
    ASSERT_EQ(ed->Face(), THEME->Label1);
    auto* label = SampleOn<TfcLabel>(ed, 9);
    AnswerNextPopup("Color Scheme 2");
    SimulateClick(label, 3, 3, mbRight, ssCtrl);
    EXPECT_EQ(ed->Face(), THEME->Label2);
}

// -------------------------------------------------------------------------------------- sample clicks

TEST_F(FaceEditorTest, SampleClicksSelectTheirFaces) {
    TFFaceEditor* ed = Open();
    TfcSumDbGrid* grid = ed->SampleGrid;
    ed->SelectPage(12);
    ProcessPendingEvents();
    // The rectangles are taken while page 12 is shown and its events are handled, as the positions
    // depend on the laid-out grid. Row 0 is the title row; column 0 has a group title above its
    // own and column 2 has none.
    const TRect title0 = grid->CellRect(grid->DataToRawColumn(0), 0);
    const TRect title2 = grid->CellRect(grid->DataToRawColumn(2), 0);
    const TRect cell = grid->CellRect(grid->DataToRawColumn(1), 2);
    const TRect bar = grid->GetSumBarRect();
    struct TClick {
        const char* What;
        int Page;
        // A function instead of a pointer, so that the sample is looked up after the page of the
        // case has been selected.
        std::function<TControl*()> Sample;
        int X, Y;
        TFaceBase* Face;
    };
    auto gridAt = [grid] { return static_cast<TControl*>(grid); };
    // A grouped title is split at half its height: 3 pixels below the top selects the group face,
    // 3 pixels above the bottom the title face. The same upper spot of the plain title gives the
    // title face. The point 6 pixels above the totals bar is below the last row and so selects the
    // grid itself.
    const TClick clicks[] = {
        {"grid cell", 12, gridAt, cell.Left + 4, cell.Top + 4, THEME->GridColumn},
        {"upper half of a grouped title", 12, gridAt, title0.Left + 4, title0.Top + 3, THEME->GridGroup},
        {"lower half of a grouped title", 12, gridAt, title0.Left + 4, title0.Bottom - 3, THEME->GridTitle},
        {"upper half of a plain title", 12, gridAt, title2.Left + 4, title2.Top + 3, THEME->GridTitle},
        {"totals bar", 12, gridAt, bar.Left + 40, (bar.Top + bar.Bottom) / 2, THEME->GridSummary},
        {"grid below the rows", 12, gridAt, cell.Left + 4, bar.Top - 6, THEME->Grid},
        {"label", 9, [ed] { return SampleOn<TfcLabel>(ed, 9); }, 3, 3, THEME->Label1},
        {"second-scheme label", 9, [ed] { return SampleOn<TfcLabel>(ed, 9, 1); }, 3, 3, THEME->Label2},
        {"framed label", 9, [ed] { return SampleOn<TfcLabelFrame>(ed, 9); }, 3, 3, THEME->FramedLabel1},
        {"static edit", 9, [ed] { return SampleOn<TfcEdit>(ed, 9); }, 3, 3, nullptr},
        {"empty spot of a page", 9, [ed] { return static_cast<TControl*>(ed->Leafs); }, 350, 250, nullptr},
        {"edit box", 4, [ed] { return SampleOn<TfcEditEllipsis>(ed, 4); }, 3, 3, THEME->EditBox1},
        {"memo", 5, [ed] { return SampleOn<TfcMemo>(ed, 5, 1); }, 3, 3, THEME->EditBox2},
        {"push button", 8, [ed] { return SampleOn<TfcButton>(ed, 8); }, 3, 3, THEME->Button},
        {"check box", 8, [ed] { return SampleOn<TfcCheck>(ed, 8); }, 3, 3, THEME->Radio},
        {"second container", 15, [ed] { return SampleOn<TContainer>(ed, 15, 1); }, 60, 150, THEME->Box2},
        {"header bar", 0, [ed] { return ed->Samples()[0]; }, 20, 10, THEME->FormHeader},
    };
    for (const TClick& c : clicks) {
        ed->SelectPage(c.Page);
        // Starting from the face of the tabs makes a click without effect fail, also in the cases
        // that expect null, the general settings.
        ed->SelectFace(nullptr, THEME->Tabs); // a face no click below selects
        ProcessPendingEvents();
        TControl* sample = c.Sample();
        ASSERT_NE(sample, nullptr) << c.What;
        SimulateClick(sample, c.X, c.Y);
        EXPECT_EQ(ed->Face(), c.Face) << c.What;
        // The editor and its dataset each hold a face; both must follow the click, or the grid
        // would list the values of another face than the one selected.
        EXPECT_EQ(ed->FR->Face(), c.Face) << c.What;
    }
}

TEST_F(FaceEditorTest, LinksShowTheirBoxesAndInformationPopupsWithTheirFaces) {
    TFFaceEditor* ed = Open();
    ed->SelectPage(2);
    ClearTestAnswers();
    AnswerNextMessageBox(IDOK);
    // Skipping three links reaches the fourth one on the page, the one that shows an error box.
    SimulateClick(SampleOn<TfcLink>(ed, 2, 3), 3, 3); // "Error"
    EXPECT_EQ(ed->Face(), THEME->MessageBox);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Error"), AnsiString::npos);

    ed->SelectPage(1);
    // The faces stand in the order of the four links on the page, so that i picks both the link
    // and the face it must show.
    const TFaceID hints[] = {H_Hint, H_HintErr, H_HintTrim, H_HintInfo};
    for (int i = 0; i < 4; ++i) {
        auto* link = SampleOn<TfcLink>(ed, 1, i);
        SimulateClick(link, 3, 3);
        EXPECT_EQ(ed->Face(), THEME->GetFace(hints[i])) << i;
        EXPECT_TRUE(HW->Visible()) << i;
        EXPECT_EQ(HW->HintText(), link->Caption());
        EXPECT_EQ(HW->Face(), THEME->GetFace(hints[i])) << i;
        // The time a hint stays comes from its own face, so the window has to take over ShowTime
        // together with the colours. The cast relies on these four ids naming hint faces.
        EXPECT_EQ(HW->HideTime(), static_cast<THintFace*>(THEME->GetFace(hints[i]))->ShowTime);
    }
    // The hint window is shared, so it is hidden here and does not stay open after the test.
    HW->HideHint();
}

TEST_F(FaceEditorTest, MenuSamplesDropTheSampleMenuAndShowTheMenuBitmaps) {
    TFFaceEditor* ed = Open();
    ed->SelectPage(3);
    std::vector<AnsiString> captions;
    // The callback runs while the menu is open: it collects the captions and returns the item to
    // choose. Choosing the information item is what makes the MenuInfo face current.
    AnswerNextPopupWith([&](TPopupMenu* menu) -> TMenuItem* {
        for (int i = 0; i < menu->Items()->Count(); ++i)
            captions.push_back(menu->Items()->Items(i)->Caption());
        return menu->Items()->Items(0); // the information item
    });
    ed->BtnMenuItems->Click();
    EXPECT_EQ(captions, (std::vector<AnsiString>{"Information Menu Item\rLine2\rLine3\rLine4\r", "Item 1", "Item 2",
                                                 "-", "Item 3", "Item 4", "-", "Item 3", "Item 4"}));
    EXPECT_EQ(ed->Face(), THEME->MenuInfo);
    // The information item is drawn by the editor: framed, 8 pixels larger than its text.
    TBitmap pic(300, 100);
    int w = 0, h = 0;
    ed->Info1->MeasureItem(pic.Canvas(), w, h);
    // The caption has four lines, so the item must be higher than four text heights; the frame
    // makes up the rest.
    EXPECT_GT(h, 4 * pic.Canvas()->TextHeight("Wg"));
    ed->Info1->AdvancedDrawItem(pic.Canvas(), TRect{0, 0, w, h}, odMenuSelected, false);
    // Both points are at half height near the left edge: x 0 is on the frame, and x 2 is inside it
    // but still before the text, where the background of the selected item shows.
    EXPECT_EQ(picture::At(pic, 0, h / 2), ColorToRGB(THEME->MenuInfo->FrameColor));
    EXPECT_EQ(picture::At(pic, 2, h / 2), ColorToRGB(THEME->MenuInfo->SelectedBk));

    // The bitmaps of a preset cannot be edited.
    ClearTestAnswers();
    AnswerNextMessageBox(IDOK);
    ed->BtnMenuCheck->Click();
    // The click selects the face of the menu items even though the bitmap itself is refused.
    EXPECT_EQ(ed->Face(), THEME->MenuItem);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Cannot edit preset image"), AnsiString::npos);
}

// ------------------------------------------------------------------------------------ live edits

TEST_F(FaceEditorTest, AColourTypedOrChosenRepaintsEveryControlOfTheFace) {
    // The edit stands on a form of its own, outside the editor. It shares the face with the
    // sample, so a repaint of both proves that a change goes out to the whole program.
    TStage other(nullptr);
    auto* edit = other.Put<TfcEdit>(10, 10, 150, 22);
    other.Show();
    TFFaceEditor* ed = Open(edit);
    ASSERT_EQ(ed->Face(), THEME->EditBox1);
    TControl* sample = ed->Sample();
    ASSERT_NE(sample, nullptr);
    EXPECT_FALSE(ed->Altered());

    Type(ed, "Brush.Color", "yellow");
    ProcessPendingEvents();
    // The shown text is the colour read back from the face, so "yellow" comes back with the
    // spelling of its name.
    EXPECT_EQ(Shown(ed, "Brush.Color"), "Yellow");
    EXPECT_EQ(THEME->EditBox1->Brush()->Color(), clYellow);
    EXPECT_EQ(Middle(edit), ColorToRGB(clYellow));
    EXPECT_EQ(Middle(sample), ColorToRGB(clYellow));
    EXPECT_TRUE(ed->Altered());
    EXPECT_EQ(ed->Caption(), "Opened Theme: Default - Altered");

    // Typed into the grid's cell, as the user does, and taken when the row is left.
    ASSERT_TRUE(GoTo(ed, "Brush.Color"));
    ed->Grid->SetFocus();
    ed->Grid->SetSelectedIndex(1);
    // F2 opens the cell for typing, and the Down key leaves the row, which posts the record and so
    // applies the colour. Column 1 holds the values.
    SimulateKey(ed->Grid, VK_F2);
    ASSERT_TRUE(ed->Grid->EditorMode());
    SimulateText(ed->Grid, "aqua");
    SimulateKey(ed->Grid, VK_DOWN);
    EXPECT_EQ(THEME->EditBox1->Brush()->Color(), clAqua);
    EXPECT_EQ(Middle(edit), ColorToRGB(clAqua));
    EXPECT_EQ(Shown(ed, "Brush.Color"), "Aqua");
    // Back to yellow, the colour that the rejected text and the colour dialog below start from.
    Type(ed, "Brush.Color", "yellow");

    // A text that is no colour keeps the colour.
    Type(ed, "Brush.Color", "banana");
    EXPECT_EQ(Shown(ed, "Brush.Color"), "Yellow");
    EXPECT_EQ(THEME->EditBox1->Brush()->Color(), clYellow);

    // "..." opens the colour dialog at the editor's place with the editor hidden.
    int calls = 0;
    OnSelectColor = [&](TColor& color, int left, int top) {
        ++calls;
        EXPECT_EQ(color, clYellow);
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        // The editor stays on top of other windows, so it has to be hidden while the dialog is
        // open and shown again after it.
        EXPECT_FALSE(ed->Visible());
        color = clLime;
        return true;
    };
    ASSERT_TRUE(GoTo(ed, "Brush.Color"));
    ed->EditButtonClick(ed->Grid);
    ProcessPendingEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(Shown(ed, "Brush.Color"), "Lime");
    EXPECT_EQ(Middle(edit), ColorToRGB(clLime));
    EXPECT_EQ(Middle(sample), ColorToRGB(clLime));
    // Cancelled, nothing changes; with no dialog the button answers as cancelled.
    OnSelectColor = [](TColor& color, int, int) {
        // The colour is changed although the answer is false. The editor must go by the answer and
        // drop the new colour, so lime stays.
        color = clRed;
        return false;
    };
    ASSERT_TRUE(GoTo(ed, "Brush.Color"));
    ed->EditButtonClick(ed->Grid);
    OnSelectColor = nullptr;
    ed->EditButtonClick(ed->Grid);
    EXPECT_EQ(THEME->EditBox1->Brush()->Color(), clLime);

    // A name of a list chosen for the hatch: the clear style is stored and shown as solid.
    ed->SelectFace(nullptr, THEME->FramedLabel1);
    Type(ed, "Brush.Hatch", "bsClear (not used)");
    EXPECT_EQ(Shown(ed, "Brush.Hatch"), "bsSolid");
    EXPECT_EQ(THEME->FramedLabel1->Brush()->Hatch(), bsSolid);
    // A number is accepted for a hatch as well and turned into the name at that place, here 5 for
    // "bsBDiagonal".
    Type(ed, "Brush.Hatch", "5");
    EXPECT_EQ(Shown(ed, "Brush.Hatch"), "bsBDiagonal");
    EXPECT_EQ(THEME->FramedLabel1->Brush()->Hatch(), bsBDiagonal);

    // A general colour goes to the whole program: every form takes the form background.
    ed->SelectFace(nullptr, nullptr);
    Type(ed, "General.Form background", "silver");
    EXPECT_EQ(Shown(ed, "General.Form background"), "Silver");
    EXPECT_EQ(THEME->cFormBk, clSilver);
    EXPECT_EQ(other.Color(), clSilver);
    EXPECT_EQ(ed->Color(), clSilver);
}

TEST_F(FaceEditorTest, TheGridOffersEachKindItsEditor) {
    TFFaceEditor* ed = Open();
    ed->SelectFace(nullptr, THEME->FramedLabel1);
    struct TCase {
        const char* Display;
        TColumnButtonStyle Style;
        int Names; // items of the drop-down (-1: the screen fonts)
        bool ReadOnly;
    };
    // The hatch offers 8 names, one for each style from 0 to 7, and a boolean 2. A plain number
    // such as the radius has neither a list nor a button, and colours and patterns open a dialog
    // through the ellipsis.
    const TCase cases[] = {
        {"Brush.Color", cbsEllipsis, 0, false},   {"Brush.Bitmap pattern", cbsEllipsis, 0, false},
        {"Brush.Hatch", cbsAuto, 8, false},       {"Font.Bold", cbsAuto, 2, false},
        {"Shade.Gradient direction", cbsAuto, 3, false}, {"Font.Name", cbsAuto, -1, false},
        {"Corners Radius", cbsAuto, 0, false},
    };
    for (const TCase& c : cases) {
        // The column takes its button, list and read-only state from the current record, so moving
        // to the property is enough; no edit is started.
        ASSERT_TRUE(GoTo(ed, c.Display)) << c.Display;
        EXPECT_EQ(ed->ColValue->ButtonStyle(), c.Style) << c.Display;
        // A column without a list counts as 0 items.
        const int items = ed->ColValue->HasPickList() ? ed->ColValue->PickList()->Count() : 0;
        if (c.Names < 0)
            EXPECT_EQ(items, int(Screen->Fonts().size())) << c.Display;
        else
            EXPECT_EQ(items, c.Names) << c.Display;
        EXPECT_EQ(ed->ColValue->ReadOnly(), c.ReadOnly) << c.Display;
    }
    ed->SelectFace(nullptr, THEME->Button);
    ASSERT_TRUE(GoTo(ed, "Button Bitmap"));
    // A bitmap cannot be typed, so the cell is read-only and the button is the way to it.
    EXPECT_TRUE(ed->ColValue->ReadOnly());
    EXPECT_EQ(ed->ColValue->ButtonStyle(), cbsEllipsis);
}

TEST_F(FaceEditorTest, APatternComesFromItsEditorAndGradientsUnderRoundCornersAreToldButApplied) {
    TFFaceEditor* ed = Open();
    ed->SelectFace(nullptr, THEME->FramedLabel1);
    const AnsiString pattern = [] {
        AnsiString p;
        // 64 colours of six digits, each followed by a comma: even places are 00FF00 and odd ones
        // FF0000, which makes 448 characters. The text must come back unchanged, with its last
        // comma.
        for (int i = 0; i < 64; ++i)
            p += i % 2 ? "FF0000," : "00FF00,";
        return p;
    }();
    TFaceSet* given = nullptr;
    OnEditBrushPattern = [&](TFaceSet* face, AnsiString& text) {
        given = face;
        text = pattern;
        return true;
    };
    ASSERT_TRUE(GoTo(ed, "Brush.Bitmap pattern"));
    ed->EditButtonClick(ed->Grid);
    EXPECT_EQ(given, THEME->FramedLabel1);
    EXPECT_EQ(THEME->FramedLabel1->Brush()->Pattern(), pattern);
    EXPECT_EQ(Shown(ed, "Brush.Bitmap pattern"), pattern);
    EXPECT_TRUE(ed->Altered());

    ClearTestAnswers();
    AnswerBoxes(IDOK, 3);
    // A radius of 10 is set while the face has no gradient, so there is nothing to tell. The
    // gradient and then the hatch colour bring one box each and are still stored; the plain colour
    // at the end works with round corners and leaves the count at 2.
    Type(ed, "Corners Radius", "10");
    EXPECT_EQ(THEME->FramedLabel1->RCorners(), 10);
    EXPECT_TRUE(Boxes().empty());
    Type(ed, "Brush.Gradient direction", "gdDown");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Gradient and Hatch Color is not applicable if 'Corners Radius' is not equals to 0"),
              AnsiString::npos);
    EXPECT_EQ(THEME->FramedLabel1->Brush()->GradDirection(), gdDown);
    Type(ed, "Brush.Hatch color", "Red");
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(THEME->FramedLabel1->Brush()->HatchColor(), clRed);
    Type(ed, "Brush.Color", "Blue");
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(FaceEditorTest, ButtonBitmapsShowInTheBitmapWindowOfACustomThemeOnly) {
    TFFaceEditor* ed = Open();
    ClearTestAnswers();
    AnswerBoxes(IDOK, 3);
    // No sample control: nothing to show.
    ed->SelectFace(nullptr, THEME->Button);
    ASSERT_TRUE(GoTo(ed, "Button Bitmap"));
    ed->EditButtonClick(ed->Grid);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Please select a bitmap control"), AnsiString::npos);
    // A preset's knob.
    ed->SelectPage(4);
    ASSERT_TRUE(GoTo(ed, "Button Bitmap"));
    ed->EditButtonClick(ed->Grid);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[1].find("Cannot edit preset image"), AnsiString::npos);

    // A custom theme's push button: its strip and file, with the desktop's file manager and editor.
    NewCustomTheme("Mine");
    ed = Open();
    ed->SelectPage(8);
    ASSERT_EQ(ed->Face(), THEME->Button);
    ASSERT_TRUE(GoTo(ed, "Button Bitmap"));
    AnsiString file, shown;
    // The bitmap window is modal, so everything done in it is queued before the button opens it;
    // the last click closes it and lets EditButtonClick return.
    AnswerNextModal([&](TCustomForm* f) {
        auto* w = dynamic_cast<TFShowKnopku*>(f);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Caption(), "Button Image");
        file = w->FileName();
        shown = w->LabFile->Caption();
        EXPECT_EQ(w->Image1->Picture()->Width(), THEME->bkbBtn97x33->Width());
        w->BtnExplorer->Click();
        w->BtnEdit->Click();
        w->BtnExit->Click();
    });
    ed->EditButtonClick(ed->Grid);
    EXPECT_EQ(file, THEME->bkbBtn97x33->GetFileName());
    // The label shows the path with forward slashes, while FileName keeps the form in which the
    // bitmap holds it.
    EXPECT_EQ(shown, StringReplace(file, "\\", "/", rfReplaceAll));
    EXPECT_NE(file.find("Mine"), AnsiString::npos);
    // The requests to the desktop are recorded in the order of the clicks: the file is first
    // selected in the file manager and then opened in the editor for pictures.
    EXPECT_EQ(opened, (std::vector<AnsiString>{"select " + file, "open " + file}));
}

// ------------------------------------------------------------------------------------------ File menu

TEST_F(FaceEditorTest, TheFileMenuMakesOpensSavesAndDeletesThemesInTheProgramHome) {
    TFFaceEditor* ed = Open();
    ed->SelectFace(nullptr, THEME->Label1);
    // Sets the answers of both folder dialogs, for a new folder and for an existing one, to the
    // same name. The hooks keep their own copy of the name, as they are called after this function
    // has returned.
    auto answerFolder = [](const AnsiString& name) {
        OnOpenNewDbFold = [name](AnsiString& folder, const AnsiString&, const AnsiString&, const AnsiString&) {
            folder += "\\" + name;
            return true;
        };
        OnOpenDbFold = [name](AnsiString& folder, const AnsiString&, const AnsiString&) {
            folder += "\\" + name;
            return true;
        };
    };
    // Save and Reset are offered only while altered.
    ed->File1->Click();
    EXPECT_FALSE(ed->Save1->Enabled());
    EXPECT_FALSE(ed->Reset1->Enabled());

    Type(ed, "Font.Color", "Navy");
    ed->File1->Click();
    EXPECT_TRUE(ed->Save1->Enabled());
    answerFolder("Navy Labels");
    ed->SaveAs1->Click();
    EXPECT_FALSE(ed->Altered());
    EXPECT_EQ(ed->Caption(), "Opened Theme: Navy Labels");
    const std::string file = ThemeDir("Navy Labels") + "Theme.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(Read(file).find("cColor:Navy;"), std::string::npos);

    // Save writes the custom theme's own folder without asking.
    Type(ed, "Font.Color", "Maroon");
    // With the hook gone a Save that asked for a folder would have nowhere to write, so Maroon in
    // the file shows that the theme's own folder was used.
    OnOpenNewDbFold = nullptr;
    ed->Save1->Click();
    EXPECT_FALSE(ed->Altered());
    EXPECT_NE(Read(file).find("cColor:Maroon;"), std::string::npos);

    // A preset, then the saved theme opened again.
    AnswerNextPopup("Default");
    ed->PresetThemes1->Click();
    EXPECT_EQ(ThemeID, tiDEF);
    // The theme and the record shown for it are checked separately: after a change of theme the
    // dataset has to be loaded again or it would go on showing Maroon.
    EXPECT_NE(THEME->Label1->Font()->Color(), clMaroon);
    EXPECT_NE(Shown(ed, "Font.Color"), "Maroon");
    // The hooks are set again because the one for new folders was cleared above.
    answerFolder("Navy Labels");
    ed->OpenTheme1->Click();
    EXPECT_EQ(ThemeID, tiCUS);
    EXPECT_EQ(THEME->Label1->Font()->Color(), clMaroon);
    EXPECT_EQ(Shown(ed, "Font.Color"), "Maroon");
    EXPECT_TRUE(ed->Visible());

    // A new theme starts as "Default".
    answerFolder("Fresh");
    ed->NewTheme1->Click();
    EXPECT_TRUE(std::filesystem::exists(ThemeDir("Fresh") + "Theme.xml"));
    EXPECT_EQ(GetThemeName(), "Fresh");
    // Maroon was the colour of the theme open until now; a new theme made from that one instead of
    // from the preset would still have it.
    EXPECT_NE(THEME->Label1->Font()->Color(), clMaroon);

    // Deleting it, after Yes.
    ClearTestAnswers();
    // Yes goes to the question and OK to the notice after the removal; the answers are used in the
    // order they are queued.
    AnswerNextMessageBox(IDYES);
    AnswerNextMessageBox(IDOK);
    ed->DeleteTheme1->Click();
    EXPECT_FALSE(std::filesystem::exists(ThemeDir("Fresh")));
    EXPECT_EQ(ThemeID, tiDEF);
    EXPECT_EQ(ed->Caption(), "Opened Theme: Default");
}

TEST_F(FaceEditorTest, ResetAndRefreshAskFirstAndThePanelAndTransparencyFollowTheMenu) {
    TFFaceEditor* ed = Open();
    NewCustomTheme("Work");
    ed->SelectFace(nullptr, THEME->Label1);
    const TColor loaded = THEME->Label1->Font()->Color();
    Type(ed, "Font.Color", "Teal");

    // Reset: No keeps the edit, Yes reloads.
    ClearTestAnswers();
    AnswerNextMessageBox(IDNO);
    ed->Reset1->Click();
    EXPECT_EQ(THEME->Label1->Font()->Color(), clTeal);
    EXPECT_TRUE(ed->Altered());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Reset Theme?"), AnsiString::npos);
    // The earlier box stays in the list, as nothing is cleared in between; just another answer is
    // added for the second question.
    AnswerNextMessageBox(IDYES);
    ed->Reset1->Click();
    EXPECT_EQ(THEME->Label1->Font()->Color(), loaded);
    EXPECT_FALSE(ed->Altered());
    // ThemeColorText gives the loaded colour in the form in which the grid shows it, by name or in
    // hexadecimal.
    EXPECT_EQ(Shown(ed, "Font.Color"), ThemeColorText(loaded));

    // Refresh: only a Yes to the save question saves and reloads.
    Type(ed, "Font.Color", "Olive");
    ClearTestAnswers();
    AnswerNextMessageBox(IDNO);
    ed->Refresh1->Click();
    EXPECT_TRUE(ed->Altered());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("The Theme has been modified"), AnsiString::npos);
    // After a No the file must not hold the new colour, while the editor keeps it and stays
    // altered.
    EXPECT_EQ(Read(ThemeDir("Work") + "Theme.xml").find("cColor:Olive;"), std::string::npos);
    AnswerNextMessageBox(IDYES);
    ed->Refresh1->Click();
    EXPECT_FALSE(ed->Altered());
    EXPECT_NE(Read(ThemeDir("Work") + "Theme.xml").find("cColor:Olive;"), std::string::npos);
    // The reload after the save reads the file just written, so Olive is still the colour and no
    // longer counts as a change.
    EXPECT_EQ(THEME->Label1->Font()->Color(), clOlive);
    // Not altered: nothing is asked.
    ClearTestAnswers();
    ed->Refresh1->Click();
    EXPECT_TRUE(Boxes().empty());

    // The panel hides and shows.
    ed->SelectPage(3);
    // The caption says what the next click will do. It is set when the File menu opens, so the
    // menu is clicked before each look at it.
    ed->File1->Click();
    EXPECT_EQ(ed->HidePanel1->Caption(), "Hide Controls Panel");
    ed->HidePanel1->Click();
    EXPECT_FALSE(ed->Leafs->Visible());
    ed->File1->Click();
    EXPECT_EQ(ed->HidePanel1->Caption(), "Show Controls Panel");
    ed->HidePanel1->Click();
    EXPECT_TRUE(ed->Leafs->Visible());

    // Transparency from the number dialog, 1 to 255; cancelled, nothing changes.
    int asked = 0;
    OnInputNumber = [&](int& value, const AnsiString& caption, const AnsiString& help, bool, int maximum, int minimum) {
        ++asked;
        // The dialog starts from 255, fully opaque, as long as no transparency was chosen.
        EXPECT_EQ(value, 255);
        EXPECT_EQ(caption, "Edit forms transparency");
        EXPECT_EQ(help, "Q_0150-Alpha_Blend.htm");
        EXPECT_EQ(minimum, 1);
        EXPECT_EQ(maximum, 255);
        value = 128;
        return true;
    };
    ed->Transparency1->Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ed->AlphaBlend());
    EXPECT_EQ(ed->AlphaBlendValue(), 128);
    OnInputNumber = nullptr;
    // Without a hook the request counts as cancelled, so the 128 from before stays.
    ed->Transparency1->Click();
    EXPECT_EQ(ed->AlphaBlendValue(), 128);
}

TEST_F(FaceEditorTest, ClosingAfterChangesWithNoRestoresTheThemeAndWritesThePanelAndPosition) {
    TStage other(nullptr);
    auto* edit = other.Put<TfcEdit>(10, 10, 150, 22);
    other.Show();
    NewCustomTheme("Kept");
    const std::string file = ThemeDir("Kept") + "Theme.xml";
    const std::string before = Read(file);
    const TColor loaded = THEME->EditBox1->Brush()->Color();
    TFFaceEditor* ed = Open(edit);
    // These bounds are looked for again in the settings when the editor closes, and in its place
    // when it is opened the next time.
    ed->SetBounds(40, 50, 386, 500);
    Type(ed, "Brush.Color", "Fuchsia");
    ASSERT_EQ(Middle(edit), ColorToRGB(clFuchsia));

    ClearTestAnswers();
    AnswerNextMessageBox(IDNO);
    ed->Close();
    ProcessPendingEvents();
    // Closing also frees the editor once the pending events have run, so the old pointer must not
    // be used after this and Open gives a new one.
    EXPECT_EQ(FindFaceEditor(), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    // No has two effects: the file is untouched, and the theme is put back to its loaded state, so
    // the edit on the other form gets its old colour again.
    EXPECT_EQ(Read(file), before);
    EXPECT_EQ(THEME->EditBox1->Brush()->Color(), loaded);
    EXPECT_EQ(Middle(edit), ColorToRGB(loaded));
    // The default given is the opposite of the value expected, here and in the check for false
    // below, so a setting that was not written cannot pass.
    EXPECT_TRUE(Lif->rBool("user", "SkinPage", false));
    EXPECT_EQ(Lif->ReadString("wpos", "TFFaceEditor", ""), "L:40;T:50;W:386;H:500;");

    // Opened again: the position and the panel as they were left.
    ed = Open();
    EXPECT_EQ(ed->Left(), 40);
    EXPECT_EQ(ed->Top(), 50);
    EXPECT_TRUE(ed->Leafs->Visible());
    ed->HidePanel1->Click();
    ClearTestAnswers();
    ed->Close(); // not altered: no question
    ProcessPendingEvents();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(Lif->rBool("user", "SkinPage", true));
    // A Yes saves before the editor goes.
    ed = Open(edit);
    Type(ed, "Brush.Color", "Aqua");
    AnswerNextMessageBox(IDYES);
    ed->Close();
    ProcessPendingEvents();
    EXPECT_EQ(THEME->EditBox1->Brush()->Color(), clAqua);
    // The colour is in the file and in the theme, so a Yes saves and leaves the change in place
    // after the editor is gone.
    EXPECT_NE(Read(file).find("cColor:Aqua;"), std::string::npos);
}
