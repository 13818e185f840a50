#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// A dialog with an edit, an OK button (default) and a Cancel button.
struct Dialog : TForm {
    TEdit* Edit;
    TButton* Ok;
    TButton* Cancel;
    explicit Dialog(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 300, 120);
        Edit = new TEdit(this);
        Edit->SetParent(this);
        Edit->SetBounds(8, 8, 200, 21);
        Ok = new TButton(this);
        Ok->SetParent(this);
        Ok->SetCaption("&OK");
        Ok->SetBounds(8, 60, 75, 25);
        Ok->SetDefault(true);
        Ok->SetModalResult(mrOk);
        Cancel = new TButton(this);
        Cancel->SetParent(this);
        Cancel->SetCaption("Cancel");
        Cancel->SetBounds(90, 60, 75, 25);
        Cancel->SetCancel(true);
        Cancel->SetModalResult(mrCancel);
    }
};

class Forms : public ::testing::Test {
protected:
    void TearDown() override { ClearTestAnswers(); }
};

// Two windows of one name on one owner: the second takes the first free "_n" name instead of failing,
// the name is found again once its window is gone, and a form keeps its own name when it is set again.
TEST(FormNames, ASecondWindowOfOneNameOnOneOwnerTakesTheFirstFreeName) {
    TForm owner(nullptr);
    auto named = [&owner](const char* name) {
        auto* f = new TForm(&owner);
        f->SetName(name);
        return f;
    };
    TForm* first = named("FPreview");
    TForm* second = named("FPreview");
    TForm* third = named("fpreview");
    EXPECT_EQ(first->Name(), "FPreview");
    EXPECT_EQ(second->Name(), "FPreview_1");
    EXPECT_EQ(third->Name(), "fpreview_2");
    EXPECT_EQ(owner.FindComponent("FPreview"), first);
    first->SetName("FPreview");
    EXPECT_EQ(first->Name(), "FPreview");
    delete first;
    TForm* again = named("FPreview");
    EXPECT_EQ(again->Name(), "FPreview");
    // Another kind of component holding the name is passed over too.
    auto* button = new TButton(&owner);
    button->SetName("FList");
    EXPECT_EQ(named("FList")->Name(), "FList_1");
    // Windows of other owners, or of none, keep their names.
    TForm other(nullptr);
    TForm* elsewhere = new TForm(&other);
    elsewhere->SetName("FPreview");
    EXPECT_EQ(elsewhere->Name(), "FPreview");
    TForm alone(nullptr);
    alone.SetName("FPreview");
    EXPECT_EQ(alone.Name(), "FPreview");
}

TEST_F(Forms, ShowModalReturnsTheClickedButtonsResult) {
    Dialog d(nullptr);
    AnswerNextModal([&](TCustomForm*) { SimulateClick(d.Ok, 10, 10); });
    EXPECT_EQ(d.ShowModal(), mrOk);
    EXPECT_FALSE(d.Visible());
    AnswerNextModal([&](TCustomForm*) { SimulateClick(d.Cancel, 10, 10); });
    EXPECT_EQ(d.ShowModal(), mrCancel);
}

TEST_F(Forms, EnterAndEscapePickDefaultAndCancelButtons) {
    Dialog d(nullptr);
    int okClicks = 0;
    d.Ok->OnClick = [&](TObject*) { ++okClicks; };
    AnswerNextModal([&](TCustomForm*) {
        d.Edit->SetFocus();
        SimulateKey(&d, VK_RETURN);
    });
    EXPECT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(okClicks, 1);
    AnswerNextModal([&](TCustomForm*) { SimulateKey(&d, VK_ESCAPE); });
    EXPECT_EQ(d.ShowModal(), mrCancel);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(Forms, FocusedButtonTakesTheDefaultLook) {
    Dialog d(nullptr);
    d.Show();
    d.Edit->SetFocus();
    EXPECT_TRUE(d.Ok->Active());
    EXPECT_FALSE(d.Cancel->Active());
    d.Cancel->SetFocus();
    EXPECT_FALSE(d.Ok->Active());
    EXPECT_TRUE(d.Cancel->Active());
    SimulateKey(&d, VK_RETURN); // Enter clicks the focused button
    EXPECT_EQ(d.ModalResult(), mrCancel);
    d.Hide();
}

// A button that turns itself off while it works hands the focus to the next button (Cancel) meanwhile;
// turned on again, it has the focus back, so the next Enter is its own and not Cancel's. A focus moved on
// purpose while it was off stays where it was moved.
TEST_F(Forms, AButtonTurnedOffWhileItWorksHasTheFocusBackWhenOnAgain) {
    struct TCase {
        const char* Name;
        bool MoveFocusToEdit; // the handler puts the focus in the edit while the button is off
        const char* FocusedAfter;
    } cases[] = {{"the focus back", false, "Scan"}, {"the focus moved on purpose", true, "Edit"}};
    for (const TCase& c : cases) {
        // An edit, then Scan, then Cancel: Cancel is the next control after Scan.
        TForm d(nullptr);
        d.SetBounds(0, 0, 300, 120);
        auto put = [&d](const char* caption, int left, int top) {
            auto* b = new TButton(&d);
            b->SetParent(&d);
            b->SetCaption(caption);
            b->SetBounds(left, top, 75, 25);
            return b;
        };
        auto* edit = new TEdit(&d);
        edit->SetParent(&d);
        edit->SetBounds(8, 8, 200, 21);
        TButton* scan = put("Scan", 8, 60);
        TButton* cancel = put("Cancel", 90, 60);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        auto name = [&](TWinControl* w) {
            return std::string(w == scan ? "Scan" : w == edit ? "Edit" : w == cancel ? "Cancel" : "other");
        };
        int scans = 0;
        std::string focusWhileOff;
        scan->OnClick = [&](TObject*) {
            ++scans;
            scan->SetEnabled(false);
            focusWhileOff = name(d.ActiveControl());
            if (c.MoveFocusToEdit) edit->SetFocus();
            ProcessPendingEvents();
            scan->SetEnabled(true);
        };
        std::string focused;
        AnswerNextModal([&](TCustomForm*) {
            scan->SetFocus();
            ProcessPendingEvents();
            SimulateKey(scan, VK_RETURN);
            ProcessPendingEvents();
            TWinControl* now = d.ActiveControl();
            focused = name(now);
            if (now) SimulateKey(now, VK_RETURN);
            ProcessPendingEvents();
            if (d.ModalResult() == mrNone) d.SetModalResult(mrIgnore);
        });
        const TModalResult result = d.ShowModal();
        EXPECT_EQ(focusWhileOff, "Cancel") << c.Name << ": Cancel holds the focus meanwhile";
        EXPECT_EQ(focused, c.FocusedAfter) << c.Name;
        if (!c.MoveFocusToEdit) {
            EXPECT_NE(result, mrCancel) << c.Name << ": the second Enter pressed Cancel";
            EXPECT_EQ(scans, 2) << c.Name;
        }
    }
}

TEST_F(Forms, TheActiveControlChosenBeforeShowingHasTheFocus) {
    // Activating the window first focuses its first control (the edit); the choice made before stays.
    Dialog d(nullptr);
    d.SetActiveControl(d.Cancel);
    AnsiString seen;
    AnswerNextModal([&](TCustomForm*) {
        seen = d.ActiveControl() == d.Cancel ? "Cancel" : "other";
        EXPECT_TRUE(d.Cancel->Focused());
        SimulateKey(&d, VK_RETURN); // Enter clicks the focused button
    });
    EXPECT_EQ(d.ShowModal(), mrCancel);
    EXPECT_EQ(seen, "Cancel");
}

TEST_F(Forms, AcceleratorClicksTheButton) {
    Dialog d(nullptr);
    AnswerNextModal([&](TCustomForm*) { SimulateKey(&d, 'O', ssAlt); });
    EXPECT_EQ(d.ShowModal(), mrOk);
}

// Alt with a letter never types into the focused box, as an X server's key event would have it do: the
// letter is a caption's key (a label's box takes the focus) or nothing.
TEST_F(Forms, AltWithALetterTypesNothingAndMovesToTheCaptionsBox) {
    Dialog d(nullptr);
    auto* label = new TLabel(&d);
    label->SetParent(&d);
    label->SetCaption("&Name");
    label->SetBounds(8, 34, 60, 18);
    auto* name = new TEdit(&d);
    name->SetParent(&d);
    name->SetBounds(70, 32, 120, 21);
    label->SetFocusControl(name);
    d.Show();
    d.Edit->SetFocus();
    ProcessPendingEvents();
    struct {
        Word Key;
        TWinControl* Focused;
    } const cases[] = {{'I', d.Edit}, {'N', name}, {'X', name}};
    for (const auto& c : cases) {
        SimulateKey(&d, c.Key, ssAlt);
        EXPECT_TRUE(c.Focused->Focused()) << char(c.Key);
        EXPECT_EQ(d.Edit->Text(), "") << char(c.Key);
        EXPECT_EQ(name->Text(), "") << char(c.Key);
    }
    SimulateKey(&d, 'X');
    EXPECT_EQ(name->Text(), "x") << "a plain letter still types";
    d.Hide();
}

TEST_F(Forms, CloseQueryAndCloseActionCanKeepTheFormOpen) {
    Dialog d(nullptr);
    int queries = 0;
    bool visibleAfterRefusal = false;
    d.OnCloseQuery = [&](TObject*, bool& can) {
        can = ++queries > 1;
        if (!can) PostMessage(d.Handle(), WM_CLOSE, 0, 0); // try again once the refusal is done
    };
    std::vector<TCloseAction> seen;
    d.OnClose = [&](TObject*, TCloseAction& a) {
        seen.push_back(a);
        if (seen.size() == 1) {
            a = caNone; // the first agreed close is still cancelled by the close handler
            visibleAfterRefusal = d.Visible();
            PostMessage(d.Handle(), WM_CLOSE, 0, 0);
        }
    };
    AnswerNextModalWith(mrOk);
    EXPECT_EQ(d.ShowModal(), mrCancel); // closing a modal form gives Cancel
    EXPECT_EQ(queries, 3);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], caHide);
    EXPECT_TRUE(visibleAfterRefusal);
}

TEST_F(Forms, OtherFormsAreDisabledWhileModal) {
    TForm main(nullptr);
    main.Show();
    Dialog d(nullptr);
    bool mainEnabled = true;
    bool modalFlag = false;
    AnswerNextModal([&](TCustomForm* f) {
        mainEnabled = main.Enabled();
        modalFlag = IsAnyFormModal();
        f->SetModalResult(mrYes);
    });
    EXPECT_EQ(d.ShowModal(), mrYes);
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(modalFlag);
    EXPECT_TRUE(main.Enabled());
    EXPECT_FALSE(IsAnyFormModal());
}

TEST_F(Forms, ShowModalOnVisibleFormFails) {
    TForm f(nullptr);
    f.Show();
    EXPECT_THROW(f.ShowModal(), EInvalidOperation);
}

TEST_F(Forms, KeyPreviewSeesKeysFirst) {
    Dialog d(nullptr);
    d.SetKeyPreview(true);
    std::string order;
    d.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key == VK_F2) {
            order += "form;";
        }
    };
    d.Edit->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key == VK_F2) order += "edit;";
    };
    d.Show();
    d.Edit->SetFocus();
    SimulateKey(&d, VK_F2);
    EXPECT_EQ(order, "form;edit;");
    d.OnKeyDown = [&](TObject*, Word& key, TShiftState) { key = 0; };
    order.clear();
    SimulateKey(&d, VK_F2);
    EXPECT_EQ(order, "");
    d.Hide();
}

TEST_F(Forms, TypedTextReachesTheEditThroughKeyPress) {
    Dialog d(nullptr);
    d.Edit->SetCharCase(ecUpperCase);
    int changes = 0;
    d.Edit->OnChange = [&](TObject*) { ++changes; };
    d.Show();
    d.Edit->SetFocus();
    SimulateText(&d, "ab1");
    EXPECT_EQ(d.Edit->Text(), "AB1");
    EXPECT_TRUE(d.Edit->Modified());
    EXPECT_EQ(changes, 3);
    d.Hide();
}

TEST_F(Forms, EscapeWithoutCancelButtonReachesThePreview) {
    TForm f(nullptr);
    f.SetKeyPreview(true);
    auto* e = new TEdit(&f);
    e->SetParent(&f);
    f.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        if (key == VK_ESCAPE) f.Close();
    };
    AnswerNextModal([&](TCustomForm*) {
        e->SetFocus();
        SimulateKey(&f, VK_ESCAPE);
    });
    EXPECT_EQ(f.ShowModal(), mrCancel);
}

TEST_F(Forms, TabMovesThroughTabStopsInTabOrder) {
    TForm f(nullptr);
    TEdit* edits[3];
    for (int i = 0; i < 3; ++i) {
        edits[i] = new TEdit(&f);
        edits[i]->SetParent(&f);
        edits[i]->SetTop(i * 30);
    }
    edits[2]->SetTabOrder(0); // order now 2, 0, 1
    edits[0]->SetTabStop(false);
    EXPECT_EQ(edits[2]->TabOrder(), 0);
    f.Show();
    edits[2]->SetFocus();
    SimulateKey(&f, VK_TAB);
    EXPECT_TRUE(edits[1]->Focused());
    SimulateKey(&f, VK_TAB);
    EXPECT_TRUE(edits[2]->Focused());
    SimulateKey(&f, VK_TAB, ssShift);
    EXPECT_TRUE(edits[1]->Focused());
    EXPECT_EQ(Screen->ActiveControl(), edits[1]);
    EXPECT_EQ(f.ActiveControl(), edits[1]);
    f.Hide();
}

TEST_F(Forms, WindowPropertiesAndHandlesBelongToTheLiveWindow) {
    auto* f = new TForm(nullptr);
    HWND h = f->Handle();
    f->SetProp("Tarvelix", 1);
    EXPECT_EQ(TWinControl::FindControl(h), f);
    EXPECT_EQ(f->GetProp("Tarvelix"), 1);
    EXPECT_EQ(f->GetProp("Other"), 0);
    delete f;
    EXPECT_EQ(TWinControl::FindControl(h), nullptr);
    TForm g(nullptr);
    EXPECT_NE(g.Handle(), h); // ids are never reused
}

TEST_F(Forms, MessageBoxSeamAnswersAndRecords) {
    AnswerNextMessageBox(IDNO);
    EXPECT_EQ(Application->MessageBox("Save changes?", "Tarvelix", MB_YESNO), IDNO);
    ASSERT_EQ(AnsweredMessageBoxes().size(), 1u);
    EXPECT_EQ(AnsweredMessageBoxes()[0], "Save changes?");
    // Only what the box's buttons (or closing it) give: another answer is the test's fault.
    AnswerNextMessageBox(IDIGNORE);
    EXPECT_THROW(Application->MessageBox("Save changes?", "Tarvelix", MB_YESNO), std::logic_error);
    AnswerNextMessageBox(IDNO); // closing a Yes/No box answers No
    EXPECT_EQ(Application->MessageBox("Save changes?", "Tarvelix", MB_YESNO), IDNO);
    AnswerNextMessageBox(mrIgnore);
    EXPECT_EQ(MessageDlg("Keep it?", mtConfirmation, mbOK | mbCancel | mbIgnore, 0), mrIgnore);
}

// A 32 x 32 monochrome cursor file, all white and opaque, with the given hot spot.
std::string WhiteCursorFile(int hotX, int hotY) {
    auto le = [](std::string& out, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    std::string image;
    for (unsigned v : {40u, 32u, 64u})
        le(image, v, 4);
    le(image, 1, 2); // planes
    le(image, 1, 2); // bits per pixel
    for (int i = 0; i < 6; ++i)
        le(image, 0, 4);
    image += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8); // black and white
    image += std::string(128, '\xFF');                      // colour bits: white
    image += std::string(128, '\0');                        // mask bits: opaque
    std::string file;
    le(file, 0, 2);
    le(file, 2, 2); // a cursor
    le(file, 1, 2);
    file += std::string("\x20\x20\x02\0", 4);
    le(file, unsigned(hotX), 2);
    le(file, unsigned(hotY), 2);
    le(file, unsigned(image.size()), 4);
    le(file, 22, 4);
    return file + image;
}

TEST_F(Forms, ScreenCursorsComeFromCursorResources) {
    RegisterResource("test/hot.cur", WhiteCursorFile(5, 7));
    Screen->SetCursors(300, "test/hot.cur");
    ASSERT_TRUE(Screen->HasCursor(300));
    EXPECT_EQ(Screen->CursorHotSpot(300), (TPoint{5, 7}));
    ASSERT_NE(Screen->CursorImage(300), nullptr);
    EXPECT_EQ(Screen->CursorImage(300)->Width(), 32);
    EXPECT_EQ(Screen->CursorImage(300)->Pixel(3, 3), clWhite);
    // A control shows it; a number without a cursor shows the default one.
    TForm f(nullptr);
    f.SetCursor(300);
    f.Show();
    f.SetCursor(301);
    // Any other picture has its hot spot at the top left; a missing or unreadable resource removes it.
    TBitmap square(16, 16);
    square.SaveToFile(AnsiString(testing::TempDir()) + "square.bmp");
    std::string bmp;
    {
        std::ifstream in(testing::TempDir() + "square.bmp", std::ios::binary);
        bmp.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    RegisterResource("test/square.bmp", bmp);
    Screen->SetCursors(300, "test/square.bmp");
    EXPECT_EQ(Screen->CursorHotSpot(300), (TPoint{0, 0}));
    EXPECT_EQ(Screen->CursorImage(300)->Width(), 16);
    RegisterResource("test/broken.cur", "not a picture");
    Screen->SetCursors(300, "test/broken.cur");
    EXPECT_FALSE(Screen->HasCursor(300));
    Screen->SetCursors(301, "test/missing.cur");
    EXPECT_EQ(Screen->CursorImage(301), nullptr);
}

TEST_F(Forms, ScreenKeepsFormsInActivationOrder) {
    TForm a(nullptr), b(nullptr);
    a.Show();
    b.Show();
    ProcessPendingEvents();
    EXPECT_EQ(Screen->Forms(0), &b);
    a.BringToFront();
    ProcessPendingEvents();
    EXPECT_EQ(Screen->ActiveForm(), &a);
    EXPECT_EQ(Screen->PixelsPerInch(), 96);
}

// A window opened from a report (a window that stays above the others) or from a modal dialog belongs to
// that window from the moment it is put on the screen, so the window manager shows it in front; when a
// question box closes, the keys go back to the modal dialog still running, not to a status log that
// opened beside it meanwhile.
TEST_F(Forms, AWindowBelongsToItsOpenerFromItsFirstShowAndTheKeysReturnToTheDialog) {
    std::vector<std::pair<TCustomForm*, TCustomForm*>> owners;
    RecordWindowOwners(&owners);
    TForm report(nullptr), status(nullptr), box(nullptr);
    Dialog dialog(nullptr);
    report.SetFormStyle(fsStayOnTop);
    status.SetFormStyle(fsStayOnTop);
    report.Show();
    ProcessPendingEvents();
    bool dialogHadTheKeys = false;
    AnswerNextModal([&](TCustomForm*) {
        status.Show();
        ProcessPendingEvents();
        AnswerNextModalWith(mrOk);
        box.ShowModal();
        ProcessPendingEvents();
        dialogHadTheKeys = Screen->ActiveForm() == &dialog;
        dialog.SetModalResult(mrOk);
    });
    dialog.ShowModal();
    RecordWindowOwners(nullptr);
    auto ownerOf = [&](TCustomForm* form) {
        for (const auto& [shown, owner] : owners)
            if (shown == form) return owner;
        return static_cast<TCustomForm*>(nullptr);
    };
    EXPECT_EQ(ownerOf(&report), nullptr);
    EXPECT_EQ(ownerOf(&dialog), &report);
    // A window that stays above the others by itself belongs to no other window.
    EXPECT_EQ(ownerOf(&status), nullptr);
    EXPECT_EQ(ownerOf(&box), &status);
    EXPECT_TRUE(dialogHadTheKeys) << Screen->ActiveForm()->Caption();
}

// A loop that handled an event returns to its caller at once; only a loop that found nothing waiting runs
// the idle handlers and waits. (Waiting after handling would hold a caller whose condition the event just
// met until some later event, here a tick seconds away.)
// Every size asked of a window, a remembered one included, keeps to its constraints; a window of fixed
// size (dialog border) takes a new size while it shows, which the window itself then has.
TEST_F(Forms, AWindowKeepsToItsConstraintsAndAFixedWindowTakesItsNewSize) {
    struct TCase {
        int Width, Height, WantWidth, WantHeight;
    } const cases[] = {
        {100, 100, 400, 300}, // below the minimum both ways
        {500, 120, 500, 300}, // too low only
        {1200, 500, 800, 500}, // wider than the maximum
        {600, 350, 600, 350}, // within
    };
    TForm sized(nullptr);
    sized.Constraints().MinWidth = 400;
    sized.Constraints().MinHeight = 300;
    sized.Constraints().MaxWidth = 800;
    for (const TCase& c : cases) {
        sized.SetBounds(10, 10, c.Width, c.Height);
        EXPECT_EQ(sized.Width(), c.WantWidth) << c.Width << "x" << c.Height;
        EXPECT_EQ(sized.Height(), c.WantHeight) << c.Width << "x" << c.Height;
    }

    Dialog fixed(nullptr);
    fixed.SetBorderStyle(bsDialog);
    fixed.Show();
    ProcessPendingEvents();
    const int height = fixed.ClientHeight();
    for (int grow : {72, 0, -20}) {
        fixed.SetClientHeight(height + grow);
        ProcessPendingEvents();
        EXPECT_EQ(fixed.ClientHeight(), height + grow);
        EXPECT_EQ(GrabControl(&fixed)->Height(), fixed.Height()) << "the window kept its old size, grown by " << grow;
    }
    fixed.Hide();
}

TEST_F(Forms, HandleMessageWaitsOnlyWhenNothingWasWaiting) {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
    int idles = 0, soon = 0, late = 0;
    Application->OnIdle = [&](TObject*, bool&) { ++idles; };
    TTimer far(nullptr);
    far.SetInterval(5000);
    far.SetOnTimer([&](TObject*) { ++late; });
    TTimer near(nullptr);
    near.SetInterval(1);
    near.SetOnTimer([&](TObject*) {
        ++soon;
        near.SetEnabled(false);
    });
    // The near tick is due before the loop starts: handled, and nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Application->HandleMessage();
    EXPECT_EQ(soon, 1);
    EXPECT_EQ(idles, 0);
    EXPECT_EQ(late, 0);
    // Nothing waiting: the idle handlers run and the loop waits for the next tick.
    near.SetInterval(20);
    near.SetEnabled(true);
    while (soon < 2) Application->HandleMessage();
    EXPECT_GE(idles, 1);
    EXPECT_EQ(late, 0);
    Application->OnIdle = nullptr;
}

} // namespace

// A form is told when it comes to show and when it goes (CM_SHOWINGCHANGED), once it is on the screen in
// its place: a maximised window has its working size by then.
TEST_F(Forms, AFormIsToldWhenItComesToShowWithItsPlaceSet) {
    struct TTold : TForm {
        using TForm::TForm;
        std::vector<std::pair<bool, int>> told; // showing, height
        void Dispatch(TMessage& m) override {
            if (m.Msg == CM_SHOWINGCHANGED) told.push_back({Showing(), Height()});
            TForm::Dispatch(m);
        }
    } form(nullptr);
    form.SetBounds(0, 0, 320, 240);
    form.SetWindowState(wsMaximized);
    form.Show();
    form.Hide();
    ASSERT_EQ(form.told.size(), 2u);
    EXPECT_TRUE(form.told[0].first);
    EXPECT_GT(form.told[0].second, 240) << "the maximised height, not the designed one";
    EXPECT_FALSE(form.told[1].first);
}
