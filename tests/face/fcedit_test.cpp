// The themed edit chain: caret kinds, the empty-text label, the in-grid requests, the frame box and its
// knob (halves, repeat, shortcuts), the text search and the period edit.

#include <functional>

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcmemo.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"

using picture::At;
using picture::InkBox;

namespace {

// An ellipsis edit that records the keys its knob sends and its knob clicks.
class TKeyedEdit : public TfcEditEllipsis {
public:
    using TfcEditEllipsis::TfcEditEllipsis;
    struct Key {
        Word key;
        TShiftState shift;
    };
    std::vector<Key> keys;
    int clicks = 0;
    void KnopkaClicked(TObject* sender) override {
        ++clicks;
        TfcEditEllipsis::KnopkaClicked(sender);
    }

protected:
    void KeyDown(Word& key, TShiftState s) override {
        if (key & KnopkaKeyBit) keys.push_back({key, s});
        TfcEditEllipsis::KeyDown(key, s);
    }
};

void Tick(TTimer* timer) {
    timer->OnTimer()(timer);
}

} // namespace

TEST_F(FaceTest, CaretKindsRefuseTypingAndColourTheBox) {
    struct Case {
        TCaret caret;
        const char* typed;    // the text after typing "ab" and Backspace
        bool beeps;           // refused keys beep
        bool highlighted;     // the focused box shows highlight colours
    };
    const Case cases[] = {
        {cCaret, "a", false, false},
        {cNoCaret, "", true, true},
        {cStatic, "", true, false},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* other = stage.Put<TfcEdit>(10, 60, 100, 22);
        auto* edit = stage.Put<TfcEdit>(10, 10, 100, 22);
        edit->SetCaret(c.caret);
        stage.Show();
        const TColor rest = c.caret == cStatic ? THEME->cStaticBk : THEME->EditBox1->Brush()->Color();
        EXPECT_EQ(edit->Color(), rest) << c.caret;
        edit->SetFocus();
        EXPECT_EQ(edit->Color(), c.highlighted ? clHighlight : rest) << c.caret;
        EXPECT_EQ(edit->CaretVisible(), c.caret == cCaret);
        const int beeps = BeepsHeard();
        SimulateText(edit, "ab");
        SimulateKey(edit, VK_BACK);
        EXPECT_EQ(edit->Text(), c.typed) << c.caret;
        EXPECT_EQ(BeepsHeard() - beeps, c.beeps ? 3 : 0) << c.caret;
        // Delete and the clipboard keys do nothing in a picker either.
        for (Word key : {Word(VK_DELETE), Word('X')}) {
            edit->SetText("x");
            edit->SelectAll();
            SimulateKey(edit, key, key == 'X' ? ssCtrl : 0);
            EXPECT_EQ(edit->Text(), c.caret == cCaret ? "" : "x") << c.caret << " " << key;
        }
        other->SetFocus();
        EXPECT_EQ(edit->Color(), rest) << c.caret;
    }
}

TEST_F(FaceTest, APickerTakesTheMouseItselfAndGetsTheFocus) {
    TStage stage(nullptr);
    auto* other = stage.Put<TfcEdit>(10, 60, 100, 22);
    auto* edit = stage.Put<TfcEdit>(10, 10, 100, 22, "Pick me");
    edit->SetCaret(cNoCaret);
    int downs = 0;
    edit->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) { downs += b == mbLeft; };
    stage.Show();
    other->SetFocus();
    SimulateClick(edit, 30, 8);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(edit->SelLength(), 0); // no text cursor placed, nothing selected by the press
}

TEST_F(FaceTest, EmptyTextLabelDrawsInItalicsUntilThereIsText) {
    THEME->cEmptyTxLab = 0x0000C0;
    TStage stage(nullptr);
    auto* focus = stage.Put<TfcEdit>(10, 100, 100, 22);
    auto* edit = stage.Put<TfcEdit>(10, 10, 200, 40);
    edit->SetEmptyTextLabel("Type|here");
    stage.Show();
    focus->SetFocus();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    const TRect ink = InkBox(*pic, Area(edit), THEME->cEmptyTxLab, 60);
    ASSERT_FALSE(ink.IsEmpty());
    // The label as the edit should draw it: italic, two lines, from 2 pixels inside the frame.
    auto reference = [&](bool italic) {
        TBitmap bmp(edit->Width(), edit->Height());
        TCanvas& c = *bmp.Canvas();
        c.Brush()->SetColor(clWhite);
        c.FillRect(TRect{0, 0, bmp.Width(), bmp.Height()});
        c.Font()->Assign(*edit->Font());
        if (italic) c.Font()->SetStyle(c.Font()->Style() | fsItalic);
        c.Font()->SetColor(THEME->cEmptyTxLab);
        TRect r{4, 2, edit->Width() - 2, edit->Height() - 2};
        c.SetTextTransparent(true);
        c.DrawText("Type\r\nhere", r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        TRect box = InkBox(bmp, TRect{0, 0, bmp.Width(), bmp.Height()}, THEME->cEmptyTxLab, 60);
        OffsetRect(box, edit->Left(), edit->Top());
        return box;
    };
    EXPECT_EQ(ink, reference(true));
    EXPECT_NE(ink, reference(false));
    EXPECT_GT(ink.Height(), reference(false).Height() / 2 * 3 / 2); // two lines

    // A focused ordinary edit and an edit with text show no label.
    edit->SetFocus();
    ProcessPendingEvents();
    EXPECT_TRUE(InkBox(*stage.Picture(), Area(edit), THEME->cEmptyTxLab, 60).IsEmpty());
    focus->SetFocus();
    edit->SetText("x");
    ProcessPendingEvents();
    EXPECT_TRUE(InkBox(*stage.Picture(), Area(edit), THEME->cEmptyTxLab, 60).IsEmpty());
}

TEST_F(FaceTest, InGridEditAnswersTheControlRequestsAndKeepsItsColours) {
    TStage stage(nullptr);
    auto* other = stage.Put<TfcEdit>(10, 60, 100, 22);
    auto* edit = stage.Put<TfcEdit>(30, 20, 100, 22);
    edit->SetCaret(cNoCaret);
    stage.Show();
    EXPECT_EQ(edit->Perform(WM_JIX_REQUEST, 1, 0), 0);
    edit->SetInGrid(true);
    EXPECT_EQ(edit->GetFace(), THEME->GridColumn);
    EXPECT_EQ(edit->Perform(WM_JIX_REQUEST, 1, 0), 1);
    const TPoint below = stage.ClientToScreen(TPoint{30, 42});
    EXPECT_EQ(edit->Perform(WM_JIX_REQUEST, 2, 0), MakeLParam(Word(below.X), Word(below.Y)));
    EXPECT_EQ(edit->Perform(WM_JIX_REQUEST, 3, 0), 0);
    edit->SetFocus();
    EXPECT_EQ(edit->Color(), THEME->GridColumn->Brush()->Color());
    other->SetFocus();
    // The error hint stands at the point the in-grid edit names.
    ErrHint->ShowErrHint(edit, "Too long");
    EXPECT_EQ(ErrHint->Left(), below.X);
    ErrHint->HideHint();
}

TEST_F(FaceTest, FrameBoxCarriesTheEditAndItsKnob) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcEditEllipsis>(20, 30, 150, 22);
    TVistaBox* box = edit->Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(edit->Parent(), box);
    EXPECT_EQ(box->Parent(), &stage);
    EXPECT_EQ(edit->RBounds(), (TRect{20, 30, 170, 52}));
    EXPECT_EQ(edit->Width(), 150); // no knob yet

    edit->SetKnopkaKind(knopEllipsis);
    ASSERT_NE(edit->Knopka(), nullptr);
    const int bw = THEME->bkeEllipsis->Width(), ih = THEME->bkeEllipsis->RImageHeight();
    EXPECT_EQ(edit->KnopkaWidth(), bw);
    EXPECT_EQ(edit->KnopkaWidthMargin(), bw + 2);
    EXPECT_EQ(box->Height(), ih + 4);
    EXPECT_EQ(edit->Height(), ih + 4);
    EXPECT_EQ(edit->Width(), 150 - bw - 2);
    EXPECT_EQ(edit->Knopka()->BoundsRect(), Bounds(150 - bw - 2, 2, bw, ih));

    // Place, tag, order and visibility reach the box; the box never takes the focus.
    edit->SetTag(123);
    EXPECT_EQ(box->Tag(), 123);
    edit->SetBounds(40, 50, 120, 30);
    EXPECT_EQ(box->BoundsRect(), Bounds(40, 50, 120, ih + 4));
    edit->SetVisible(false);
    EXPECT_FALSE(box->Visible());
    box->SetVisible(true);
    EXPECT_TRUE(edit->Visible());
    EXPECT_FALSE(box->TabStop());
    EXPECT_TRUE(IsVista<TfcEditEllipsis>(box));
    EXPECT_FALSE(IsVista<TfcEditPeriod>(box));
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->Knopka()->Enabled());

    edit->SetKnopkaKind(knopNone);
    EXPECT_EQ(edit->Knopka(), nullptr);
    EXPECT_EQ(edit->Width(), 120);
}

TEST_F(FaceTest, KnobFrameContinuesTheEditFrame) {
    TBorder& b = *THEME->EditBox1->Border();
    b.OutLT = 0x0000A0;
    b.OutRB = 0x00A000;
    b.InsLT = 0xA00000;
    b.InsRB = 0xA0A000;
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcEditEllipsis>(20, 30, 150, 22);
    edit->SetKnopkaKind(knopFind);
    auto* plain = stage.Put<TfcEdit>(20, 80, 150, 22);
    stage.Show();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    const TRect r = edit->RBounds();
    // Top and bottom lines run across edit and knob area alike.
    for (int x : {r.Left + 5, r.Left + edit->Width() - 1, r.Right - 5}) {
        EXPECT_EQ(At(*pic, x, r.Top), b.OutLT) << x;
        EXPECT_EQ(At(*pic, x, r.Top + 1), b.InsLT) << x;
        EXPECT_EQ(At(*pic, x, r.Bottom - 1), b.OutRB) << x;
        EXPECT_EQ(At(*pic, x, r.Bottom - 2), b.InsRB) << x;
    }
    // No line between the text and the knob; the box's right edge closes the frame.
    const int mid = r.Top + r.Height() / 2;
    EXPECT_EQ(At(*pic, r.Left + edit->Width() - 1, mid), THEME->EditBox1->Brush()->Color());
    EXPECT_EQ(At(*pic, r.Right - 1, mid), b.OutRB);
    EXPECT_EQ(At(*pic, r.Right - 2, mid), b.InsRB);
    EXPECT_EQ(At(*pic, r.Left, mid), b.OutLT);
    // An edit without a box draws the whole frame itself.
    EXPECT_EQ(At(*pic, plain->Left() + plain->Width() - 1, plain->Top() + 10), b.OutRB);
    EXPECT_EQ(At(*pic, plain->Left() + plain->Width() - 2, plain->Top() + 10), b.InsRB);
}

TEST_F(FaceTest, SpinKnobSendsArrowKeysAndRepeatsWhileItsHalfIsHeld) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TKeyedEdit>(20, 30, 150, 22);
    edit->SetKnopkaKind(knopRolNumber);
    stage.Show();
    TKnopka* knob = edit->Knopka();
    const int h = knob->Height();

    SimulateMouseDown(knob, 5, h - 3, mbLeft, ssCtrl);
    ASSERT_EQ(edit->keys.size(), 1u);
    EXPECT_EQ(edit->keys[0].key, Word(VK_DOWN | KnopkaKeyBit));
    EXPECT_EQ(edit->keys[0].shift & ssCtrl, ssCtrl);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(knob->PressedPart(), -1);
    TTimer* timer = knob->RepeatTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 400u);
    Tick(timer);
    EXPECT_EQ(timer->Interval(), 100u);
    Tick(timer);
    EXPECT_EQ(edit->keys.size(), 3u);
    // The mouse moves to the upper half: the repeat stops there.
    SimulateMouseMove(knob, 5, 2, ssLeft);
    Tick(timer);
    EXPECT_EQ(edit->keys.size(), 3u);
    EXPECT_FALSE(timer->Enabled());
    SimulateMouseUp(knob, 5, 2);
    EXPECT_EQ(knob->PressedPart(), 0);

    SimulateMouseDown(knob, 5, 2);
    EXPECT_EQ(edit->keys.back().key, Word(VK_UP | KnopkaKeyBit));
    SimulateMouseUp(knob, 5, 2);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(edit->clicks, 0); // a spin knob is no button
}

TEST_F(FaceTest, KnobClicksAndShortcutsByKind) {
    struct Case {
        TKnopkaKind kind;
        bool clickOnPress;  // the click comes at the press (pick lists), else after the release
        bool shortcuts;     // Insert, Alt+Down and Ctrl+Enter click the knob
    };
    const Case cases[] = {
        {knopEllipsis, false, true}, {knopRolDate, false, true}, {knopFind, false, true},
        {knopFilter, false, true},   {knopPickString, true, false},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* edit = stage.Put<TKeyedEdit>(20, 30, 150, 22);
        edit->SetKnopkaKind(c.kind);
        int events = 0;
        edit->OnKnopkaClick = [&](TObject*) { ++events; };
        stage.Show();
        TKnopka* knob = edit->Knopka();
        SimulateMouseDown(knob, 4, 4);
        EXPECT_EQ(edit->clicks, c.clickOnPress ? 1 : 0) << c.kind;
        SimulateMouseUp(knob, 4, 4);
        EXPECT_EQ(edit->clicks, 1) << c.kind;
        EXPECT_EQ(events, 1) << c.kind;
        edit->SetFocus();
        SimulateKey(edit, VK_INSERT);
        SimulateKey(edit, VK_DOWN, ssAlt);
        SimulateKey(edit, VK_RETURN, ssCtrl);
        EXPECT_EQ(edit->clicks, c.shortcuts ? 4 : 1) << c.kind;
        // A knob turned off ignores everything.
        knob->wOff(true);
        SimulateClick(knob, 4, 4);
        SimulateKey(edit, VK_INSERT);
        EXPECT_EQ(edit->clicks, c.shortcuts ? 4 : 1) << c.kind;
    }
}

// An edit given a knob handler and no knob kind shows the ellipsis knob once its window is made, so the
// handler can be reached by the mouse and by the knob's keys; an edit with a kind of its own keeps it, and
// one without a handler shows no knob.
TEST_F(FaceTest, AnEditWithAKnobHandlerShowsItsKnob) {
    struct Case {
        const char* what;
        std::function<JEditButton*(TStage&)> make;
        bool handler;
        TKnopkaKind shown;
    };
    const Case cases[] = {
        {"a plain ellipsis edit", [](TStage& s) { return s.Put<TfcEditEllipsis>(20, 30, 150, 22); }, true, knopEllipsis},
        {"a data edit", [](TStage& s) { return s.Put<TfcDbEdit>(20, 30, 150, 22); }, true, knopEllipsis},
        {"an edit with a kind of its own",
         [](TStage& s) {
             auto* e = s.Put<TfcEditEllipsis>(20, 30, 150, 22);
             e->SetKnopkaKind(knopFind);
             return e;
         },
         true, knopFind},
        {"an edit without a handler", [](TStage& s) { return s.Put<TfcEditEllipsis>(20, 30, 150, 22); }, false, knopNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStage stage(nullptr);
        JEditButton* edit = c.make(stage);
        int clicks = 0;
        if (c.handler) edit->OnKnopkaClick = [&](TObject*) { ++clicks; };
        stage.Show();
        EXPECT_EQ(edit->KnopkaKind(), c.shown);
        if (c.shown == knopNone) {
            EXPECT_EQ(edit->Knopka(), nullptr);
            continue;
        }
        TKnopka* knob = edit->Knopka();
        ASSERT_NE(knob, nullptr);
        EXPECT_TRUE(knob->Visible());
        EXPECT_GT(edit->KnopkaWidth(), 0);
        SimulateClick(knob, 4, 4);
        EXPECT_EQ(clicks, 1);
        edit->SetFocus();
        SimulateKey(edit, VK_INSERT);
        EXPECT_EQ(clicks, 2);
    }
}

TEST_F(FaceTest, SearchInTheEditsTextWalksItsHits) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TfcEdit>(20, 30, 150, 22, "xABxab");
    stage.Show();
    SearchReset();
    std::vector<int> found;
    for (int i = 0; i < 4; ++i)
        found.push_back(SearchText(edit, "ab"));
    EXPECT_EQ(found, (std::vector<int>{2, 5, 0, 2}));
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->SelStart(), 1);
    EXPECT_EQ(edit->SelLength(), 2);
    EXPECT_EQ(SearchLastText, "ab");

    // Find asks for the text (prefilled with the last one); a cancelled question searches nothing.
    AnsiString asked;
    OnInputString = [&](AnsiString& text, const AnsiString& caption, const AnsiString& help, int, TControl*) {
        asked = caption + "|" + help + "|" + text;
        text = "xa";
        return true;
    };
    EXPECT_EQ(SearchNext(edit, true), 1);
    EXPECT_EQ(asked, "Find Text|Q_3100-Find_Text.htm|ab");
    EXPECT_EQ(SearchNext(edit, false), 4);
    EXPECT_EQ(SearchNext(edit, false), 0);
    OnInputString = [](AnsiString&, const AnsiString&, const AnsiString&, int, TControl*) { return false; };
    EXPECT_EQ(SearchNext(edit, true), -1);
    // A search asked for while one runs only cancels it.
    CancelSearch = false;
    EXPECT_EQ(SearchText(edit, "ab"), -1);
    EXPECT_TRUE(CancelSearch);
    OnInputString = nullptr;
}

TEST_F(FaceTest, PeriodEditLabelDialogAndPopup) {
    TStage stage(nullptr);
    auto* period = stage.Put<TfcEditPeriod>(20, 30, 220, 22);
    period->SetKnopkaKind(knopRolDate);
    int changed = 0, knob = 0, dbl = 0;
    period->OnPeriodChanged = [&](TObject*) { ++changed; };
    period->OnKnopkaClick = [&](TObject*) { ++knob; };
    period->OnDblClick = [&](TObject*) { ++dbl; };
    stage.Show();
    EXPECT_TRUE(period->ReadOnly());
    EXPECT_EQ(period->Caret(), cNoCaret);
    EXPECT_EQ(period->EmptyTextLabel(), "Double click here to set a period");
    EXPECT_EQ(period->Text(), "");

    const TPeriod march{EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31)};
    std::vector<int> answers = {mrOk, mrCancel, 5};
    AnsiString extra;
    OnSelectPeriod = [&](TPeriod& p, const AnsiString&, const AnsiString&, const AnsiString& e) {
        extra = e;
        const int r = answers.front();
        answers.erase(answers.begin());
        if (r == mrOk) p = march;
        return r;
    };
    period->ClickKnopku();
    EXPECT_EQ(extra, "Clear");
    EXPECT_EQ(period->Period().Start, march.Start);
    EXPECT_EQ(period->Text(), PeriodToStr(march, dfMedium));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(knob, 1);
    SimulateDblClick(period, 10, 8); // cancelled: no double-click event
    EXPECT_EQ(dbl, 0);
    SimulateDblClick(period, 10, 8); // "Clear"
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(period->Text(), "");
    EXPECT_EQ(period->Period().Start, NullDate);
    EXPECT_EQ(changed, 2);

    // Insert drops the period popup; "Clear" there empties the period.
    AnswerNextPopup("This Month");
    SimulateKey(period, VK_INSERT);
    EXPECT_NE(period->Period().Start, NullDate);
    EXPECT_EQ(changed, 3);

    // The label is kept only when it is one blank; an error shows its own label.
    period->SetEmptyTextLabel(" ");
    period->WPeriod(march);
    EXPECT_EQ(period->EmptyTextLabel(), " ");
    period->SetError();
    EXPECT_EQ(period->EmptyTextLabel(), "Date Error");
    EXPECT_EQ(period->Text(), "");
    OnSelectPeriod = nullptr;
}

// Ctrl with the right button drops the colour-scheme menu once; that menu answers the press, whatever
// is chosen in it, so the box's own edit menu (cut, copy, paste) does not drop after it. A right click
// without Ctrl still offers the edit menu. A box made of nested widgets (the memo) takes each press once.
TEST_F(FaceTest, TheColourSchemeMenuAnswersTheRightPressAndNoEditMenuFollowsIt) {
    struct Case {
        const char* name;
        std::function<JEdit*(TStage&)> make;
    };
    const std::vector<Case> cases = {
        {"edit", [](TStage& s) -> JEdit* { return s.Put<TfcEdit>(10, 10, 120, 22); }},
        {"memo", [](TStage& s) -> JEdit* { return s.Put<TfcMemo>(10, 10, 120, 60); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TStage stage(nullptr);
        JEdit* box = k.make(stage);
        stage.Show();
        int menus = 0;
        AnswerNextPopupWith([&](TPopupMenu* menu) {
            ++menus;
            return menu->Items()->Find("Color Scheme 2");
        });
        // A second drop of the menu would find this answer.
        AnswerNextPopupWith([&](TPopupMenu*) -> TMenuItem* {
            ++menus;
            return nullptr;
        });
        SimulateRightClick(box, 20, 8, ssCtrl);
        EXPECT_EQ(menus, 1);
        EXPECT_EQ(box->VersionFace(), Face2);
        EXPECT_FALSE(CloseOpenPopup()) << "the edit menu dropped after the colour-scheme menu";
        if (menus == 1) SimulateRightClick(box, 20, 8, ssCtrl); // the menu dismissed
        EXPECT_EQ(box->VersionFace(), Face2);
        EXPECT_FALSE(CloseOpenPopup()) << "the edit menu dropped after the dismissed colour-scheme menu";
        SimulateRightClick(box, 20, 8);
        EXPECT_TRUE(CloseOpenPopup()) << "a plain right click offers the edit menu";
        // The presses go to the box alone, once each: never on to the window it stands on.
        int downs = 0, ups = 0, formDowns = 0;
        box->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
        box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
        stage.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++formDowns; };
        SimulateClick(box, 20, 8);
        SimulateRightClick(box, 20, 8);
        CloseOpenPopup();
        EXPECT_EQ(downs, 2);
        EXPECT_EQ(ups, 2);
        EXPECT_EQ(formDowns, 0);
    }
}
