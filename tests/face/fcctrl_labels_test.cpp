// Themed labels, framed labels, paragraphs and links: drawing, colour schemes, help mode, accelerators.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "platform/vcl/stdctrls.h"

using picture::At;
using picture::InkBox;

// Both faces get their own font colour, so the ink found in the picture tells which scheme drew
// the label. The label starts out in navy, the colour of Label1, and an empty ink box means the
// colour does not occur in that area.
TEST_F(FaceTest, LabelDrawsInItsFaceAndSwitchesSchemeWithCtrlRightClick) {
    TStage stage(nullptr);
    auto* label = stage.Put<TfcLabel>(10, 10, 200, 24, "Instructor");
    THEME->Label1->Font()->SetColor(clNavy);
    THEME->Label2->Font()->SetColor(clMaroon);
    stage.Show();
    auto before = stage.Picture();
    EXPECT_FALSE(InkBox(*before, Area(label), clNavy, 0).IsEmpty());
    EXPECT_TRUE(InkBox(*before, Area(label), clMaroon, 0).IsEmpty());

    // A right click without Ctrl shows no scheme menu.
    int menus = 0;
    PStringsPopupCreate = [&](TStrings* strings) {
        ++menus;
        // The face start-up lets the scheme menu open the theme editor.
        EXPECT_EQ(strings->Text(), "Color Scheme 1\r\nColor Scheme 2\r\n-\r\nEdit Themes\r\n");
        return new TStringsPopup(nullptr, strings);
    };
    SimulateClick(label, 5, 5, mbRight, 0);
    EXPECT_EQ(menus, 0);

    // The answer is set up before the click, because the menu opens and is answered while the
    // click is still being simulated.
    AnswerNextPopup("Color Scheme 2");
    SimulateClick(label, 5, 5, mbRight, ssCtrl);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(label->VersionFace(), Face2);
    // Exactly one message may have arrived by now, so the plain right click above must have sent
    // none. The assertion stops the test here because the next line reads Got[0]; its WParam of 2
    // goes with Face2.
    ASSERT_EQ(stage.Got.size(), 1u);
    EXPECT_EQ(stage.Got[0].WParam, 2u); // the form hears of the scheme change
    auto after = stage.Picture();
    EXPECT_FALSE(InkBox(*after, Area(label), clMaroon, 0).IsEmpty());
    EXPECT_TRUE(InkBox(*after, Area(label), clNavy, 0).IsEmpty());
}

// Choosing the editor entry hands the clicked control to OnShowFaceEditor and must leave the
// scheme at Face1, unlike the scheme entries of the same menu.
TEST_F(FaceTest, SchemeMenuOffersTheEditorWhenOneCanOpen) {
    TStage stage(nullptr);
    auto* title = stage.Put<TfcTitle>(10, 10, 200, 24, "Week");
    TControl* edited = nullptr;
    OnShowFaceEditor = [&](TControl* c) { edited = c; };
    AnswerNextPopup("Edit Themes");
    SimulateClick(title, 5, 5, mbRight, ssCtrl);
    EXPECT_EQ(edited, title);
    EXPECT_EQ(title->VersionFace(), Face1);
}

// Help mode lasts for one press: the first click opens the help topic, sets HTHELP_Mode back to 0
// and never reaches OnClick, so the second click works as usual.
TEST_F(FaceTest, PressInHelpModeOpensHelpInsteadOfClicking) {
    TStage stage(nullptr);
    auto* link = stage.Put<TfcLink>(10, 10, 120, 20, "Rates");
    link->SetHelpKeyword("Q_2100-Default_Rates.htm");
    int clicks = 0;
    link->OnClick = [&](TObject*) { ++clicks; };
    stage.Show();
    HTHELP_Mode = 1;
    SimulateClick(link, 5, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(HTHELP_Mode, 0);
    ASSERT_EQ(opened.size(), 1u);
    // The keyword is looked for inside the opened string, so the test does not depend on what
    // surrounds it.
    EXPECT_NE(opened[0].find("Q_2100-Default_Rates.htm"), AnsiString::npos);
    SimulateClick(link, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FaceTest, AcceleratorsFocusTheLabelsControlOrClickTheLink) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(120, 10, 100, 22);
    auto* other = stage.Put<TEdit>(120, 40, 100, 22);
    auto* label = stage.Put<TfcLabel>(10, 10, 100, 20, "&Surname");
    label->SetFocusControl(edit);
    auto* link = stage.Put<TfcLink>(10, 80, 100, 20, "&Print");
    int clicks = 0;
    link->OnClick = [&](TObject*) { ++clicks; };
    stage.Show();
    // Focus starts on the other edit, so finding it on the first one later can only be the work of
    // the accelerator.
    other->SetFocus();
    ProcessPendingEvents();

    // The characters differ in case from their captions or match them: 's' finds "&Surname" and
    // 'P' finds "&Print", while 'x' below belongs to neither caption and is reported as not
    // handled.
    EXPECT_TRUE(stage.DialogChar('s'));
    ProcessPendingEvents();
    EXPECT_TRUE(edit->Focused());
    EXPECT_TRUE(stage.DialogChar('P'));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(stage.DialogChar('x'));

    // Focus leaves the edit before it is disabled, so the check that it is not focused really
    // tests the refused accelerator.
    other->SetFocus();
    edit->SetEnabled(false);
    EXPECT_FALSE(stage.DialogChar('s')); // a disabled control is not focused
    EXPECT_FALSE(edit->Focused());
    delete edit; // the label forgets a freed control
    EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST_F(FaceTest, FramedLabelSplitsItsValueAtSplit) {
    TStage stage(nullptr);
    auto* both = stage.Put<TfcLabelFrame>(10, 10, 250, 24, "Total:42");
    auto* alone = stage.Put<TfcLabelFrame>(10, 50, 250, 24, "Totals:");
    alone->aCaption()->SetAlignHorz(aRight);
    both->SetSplitAlign(aRight);
    const TColor ink = THEME->FramedLabel1->Font()->Color();
    stage.Show();
    auto pic = stage.Picture();
    // The frame starts at x = 10 and the split lies 100 pixels into it, so the label part is
    // searched from 10 to 110 and the value part from 110 to the right edge at 10 + 250 = 260.
    const TRect label = InkBox(*pic, TRect{10, 10, 110, 34}, ink, 0);
    const TRect value = InkBox(*pic, TRect{110, 10, 260, 34}, ink, 0);
    ASSERT_FALSE(label.IsEmpty());
    ASSERT_FALSE(value.IsEmpty());
    EXPECT_LT(label.Right, 110);
    EXPECT_GT(value.Right, 240); // the value aligned right in its part
    // A caption ending in ":" shows the word alone (without its colon) across the whole width.
    const TRect word = InkBox(*pic, TRect{10, 50, 260, 74}, ink, 0);
    // Ink starting beyond 110 shows that the split does not apply here; a word confined to the
    // label part would have to end there.
    EXPECT_GT(word.Left, 110);
    EXPECT_GT(word.Right, 240);

    // Caption2 is the text after the colon, and setting it replaces just that part: "Total:42"
    // becomes "Total:57.50". A caption without a colon has an empty Caption2 and gains the colon
    // when a value is set.
    EXPECT_EQ(both->Caption2(), "42");
    both->SetCaption2("57.50");
    EXPECT_EQ(both->Caption(), "Total:57.50");
    auto* plain = stage.Put<TfcLabelFrame>(10, 90, 250, 24, "Balance");
    EXPECT_EQ(plain->Caption2(), "");
    plain->SetCaption2("0.00");
    EXPECT_EQ(plain->Caption(), "Balance:0.00");
}

TEST_F(FaceTest, FramesOfLabelsTakeTheFaceBrushAndDisabledColour) {
    TStage stage(nullptr);
    // Without the gradient the background is one flat colour, so a single pixel can be compared
    // exactly.
    THEME->HelpBox1->Brush()->SetGradDirection(gdNone);
    THEME->HelpBox1->Brush()->SetColor(clYellow);
    auto* help = stage.Put<TfcHelp>(10, 10, 200, 40, "Click a day to book");
    auto* title = stage.Put<TfcTitle>(10, 60, 200, 30, "Lessons");
    title->SetEnabled(false);
    stage.Show();
    auto pic = stage.Picture();
    // The probes at x = 15 lie near the lower left of each box, inside the frame and clear of the
    // text, while (10, 10) is the corner pixel of the frame itself.
    EXPECT_EQ(At(*pic, 15, 45), clYellow);
    EXPECT_EQ(At(*pic, 10, 10), THEME->HelpBox1->Pen()->Color());
    EXPECT_EQ(At(*pic, 15, 85), THEME->cDisabledBk);
    EXPECT_FALSE(InkBox(*pic, Area(title), THEME->cDisabledTx, 0).IsEmpty());
    (void)help;
}

TEST_F(FaceTest, ParagraphSpacingAndHeights) {
    TStage stage(nullptr);
    auto* p = stage.Put<TfcParagraph>(10, 10, 280, 150);
    const int start = p->Height();
    p->SetJustifyHeight();
    EXPECT_EQ(p->Height(), start); // no lines: unchanged

    // Replaces the lines of the paragraph and returns the height they need; the control keeps
    // these lines until the next call.
    auto heightOf = [&](std::initializer_list<const char*> lines) {
        TStringList list;
        for (const char* l : lines)
            list.Add(l);
        p->SetLines(list);
        return p->GetJustifyHeight();
    };
    const int two = heightOf({"Lessons last an hour.", "Tests last forty minutes."});
    // Two paragraphs are separated by one Spacing. A leading slash removes that gap, and an empty
    // line adds one more Spacing rather than the height of a text line.
    EXPECT_EQ(heightOf({"Lessons last an hour.", "/Tests last forty minutes."}), two - p->Spacing());
    EXPECT_EQ(heightOf({"Lessons last an hour.", "", "Tests last forty minutes."}), two + p->Spacing());
    // A long paragraph wraps within the margins.
    const int wrapped = heightOf({"Every pupil has a record of lessons, payments and tests that the instructor "
                                  "keeps up to date after each lesson, so the balance is always known."});
    EXPECT_GT(wrapped, heightOf({"Short."}));

    // Called for its effect of setting the lines; the height is then applied by SetJustifyHeight.
    heightOf({"/Slash dropped", "Second"});
    p->SetJustifyHeight();
    stage.Show();
    auto pic = stage.Picture();
    const TColor ink = THEME->InfoBox1->Font()->Color();
    const TRect text = InkBox(*pic, Area(p), ink, 0);
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_GE(text.Left, 10 + 16); // the left margin
    EXPECT_GE(text.Top, 10 + 16);
}

// A positive value is the x where the underline starts, running to the right edge. A negative one
// counts back from the right edge: with a width of 100, -10 draws from 0 up to 89 and leaves 90
// blank. Both links have Left 0, so picture and control x agree, and the line lies in the bottom
// row: 10 + 20 - 1 = 29 and 40 + 20 - 1 = 59.
TEST_F(FaceTest, LinkUnderlineRunsFromUnderlineToTheEdge) {
    TStage stage(nullptr);
    auto* right = stage.Put<TfcLink>(0, 10, 100, 20, "Week");
    right->SetUnderline(30);
    auto* left = stage.Put<TfcLink>(0, 40, 100, 20, "Day");
    left->SetUnderline(-10);
    stage.Show();
    auto pic = stage.Picture();
    const TColor pen = THEME->Link1->Pen()->Color();
    EXPECT_EQ(At(*pic, 29, 29), clWhite);
    EXPECT_EQ(At(*pic, 30, 29), pen);
    EXPECT_EQ(At(*pic, 98, 29), pen);
    EXPECT_EQ(At(*pic, 0, 59), pen);
    EXPECT_EQ(At(*pic, 89, 59), pen);
    EXPECT_EQ(At(*pic, 90, 59), clWhite);
}

TEST_F(FaceTest, LinkShowsItsMouseOverLookWhileTheMouseIsOverIt) {
    TStage stage(nullptr);
    auto* link = stage.Put<TfcLink>(10, 10, 150, 20, "Open diary");
    THEME->Link1->MouseOverTx = clRed;
    THEME->Link1->Underline = true;
    stage.Show();
    const TColor normal = THEME->Link1->Font()->Color();
    auto before = stage.Picture();
    EXPECT_FALSE(InkBox(*before, Area(link), normal, 0).IsEmpty());
    // The message is sent straight to the link, so the look does not depend on where the real
    // pointer is.
    link->Perform(CM_MOUSEENTER);
    auto over = stage.Picture();
    EXPECT_TRUE(InkBox(*over, Area(link), normal, 0).IsEmpty());
    const TRect red = InkBox(*over, Area(link), clRed, 0);
    ASSERT_FALSE(red.IsEmpty());
    link->Perform(CM_MOUSELEAVE);
    auto after = stage.Picture();
    EXPECT_TRUE(InkBox(*after, Area(link), clRed, 0).IsEmpty());
}

// Resizing keeps the edge the caption is aligned to: a left-aligned label grows to the right, a
// right-aligned one moves its Left instead.
TEST_F(FaceTest, AutoSizedLabelsFollowCaptionAndFace) {
    TStage stage(nullptr);
    auto* left = stage.Put<TfcLabel>(10, 10, 20, 20, "Pupil");
    left->SetAutoSize(true);
    const int w1 = left->Width();
    left->SetCaption("Pupil and instructor");
    EXPECT_GT(left->Width(), w1);
    EXPECT_EQ(left->Left(), 10);

    auto* right = stage.Put<TfcLabel>(100, 40, 50, 20, "Due");
    right->aCaption()->SetAlignHorz(aRight);
    right->SetAutoSize(true);
    // Measured after AutoSize has taken effect, so the comparison covers the caption change alone.
    const int edge = right->Left() + right->Width();
    right->SetCaption("Due this week");
    EXPECT_EQ(right->Left() + right->Width(), edge);

    // A larger font in the face resizes the label once the change reaches it.
    stage.Show();
    const int height = left->Height();
    // The height is read right after this call with no events processed in between, so the resize
    // must not wait for a posted message.
    THEME->Label1->AssignProp("Font", "iSize", "12");
    EXPECT_GT(left->Height(), height);
}
