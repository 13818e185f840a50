/*
 * Drives the window, help, thumbnail, picture-dialog and folder-copy helpers against real forms
 * inside the test process. Code that would wait for a user is answered by callbacks queued
 * beforehand through the AnswerNext functions, which run while the form or dialog is active and
 * decide how it closes. Painted results are checked by reading single pixels of bitmaps filled
 * with plain colours. Several hooks and globals outlive a test, so the fixtures and some test
 * bodies reset them at the end.
 */
#include "temp_home.h"

#include <filesystem>

#include "foundation/filethumb.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_help.h"
#include "foundation/fn_system.h"
#include "foundation/fn_ui.h"
#include "foundation/fn_windows.h"
#include "foundation/thumbs.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

class WindowsTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        Application->Initialize();
        // A fixed 800 by 600 screen keeps placement results the same on any machine.
        PrimaryScreenSize = [] { return TSize{800, 600}; };
    }
    void TearDown() override {
        PrimaryScreenSize = nullptr;
        // An answer that was queued but not used must not reach a dialog of the next test.
        ClearTestAnswers();
        TempHome::TearDown();
    }
};

TEST_F(WindowsTest, ComboPlacementOpensAboveNearTheBottom) {
    TForm owner(Application);
    owner.SetBounds(0, 0, 800, 600);
    auto* edit = new TEdit(&owner);
    edit->SetParent(&owner);
    edit->SetBounds(100, 550, 120, 21);
    owner.Show();
    TForm popup(Application);
    popup.SetBounds(0, 0, 50, 100);
    // The edit starts at 550 and is 21 high, so a popup 100 high placed below it would run to 671,
    // past the screen's 600. It therefore opens above, and its width grows from 50 to the 120 of
    // the edit.
    AlignFormToControlAsCombo(&popup, edit);
    const TRect e = ControlToScreen(edit);
    EXPECT_EQ(popup.Top(), e.Top - 100);
    EXPECT_EQ(popup.Left(), e.Left);
    EXPECT_EQ(popup.Width(), 120);
    // Near the top there is room underneath, so the same call now places the popup at the edit's
    // bottom edge.
    edit->SetTop(10);
    AlignFormToControlAsCombo(&popup, edit);
    EXPECT_EQ(popup.Top(), ControlToScreen(edit).Bottom);
}

TEST_F(WindowsTest, CloseWindowsKeepsMainAndModalForms) {
    auto* main = new TForm(Application);
    Application->SetMainForm(main);
    main->Show();
    auto* a = new TForm(Application);
    a->SetName("ListA");
    a->Show();
    auto* b = new TForm(Application);
    EXPECT_EQ(FindForm("ListA"), a);
    // Form names are matched with their case.
    EXPECT_EQ(FindForm("lista"), nullptr);
    a->SetCaption("Pupils");
    EXPECT_EQ(SearchWindow(nullptr, "", "Pupils"), a);
    // The first argument is the form to continue after, and no form after this one has the
    // caption. An empty class or caption puts no limit on the search.
    EXPECT_EQ(SearchWindow(a, "", "Pupils"), nullptr);
    EXPECT_EQ(SearchWindow(nullptr, "TNoSuchForm", ""), nullptr);
    // Of two forms with the same caption, the property picks the one that carries it.
    b->SetCaption("Pupils");
    b->SetProp("TarvelixDiaryWindow", 1);
    EXPECT_EQ(SearchWindow(nullptr, "", "Pupils", "TarvelixDiaryWindow"), b);
    EXPECT_EQ(SearchWindow(b, "TForm", "", "TarvelixDiaryWindow"), nullptr);
    EXPECT_EQ(SearchWindow(nullptr, "", "", "NoSuchProperty"), nullptr);
    // Both flags start at the opposite of what is expected, so the test fails if the callback
    // never runs.
    bool sawMain = false, sawA = true;
    // The answer has to be queued before ShowModal, which does not return until the form closes.
    // CloseWindows thus runs while b is modal, and visibility is read there, before the modal
    // result ends the form.
    AnswerNextModal([&](TCustomForm*) {
        CloseWindows();
        sawMain = main->Visible();
        sawA = a->Visible();
        b->SetModalResult(mrOk);
    });
    b->ShowModal();
    EXPECT_TRUE(sawMain);
    EXPECT_FALSE(sawA);
    // Application must not keep a pointer to the main form once that form is deleted below.
    Application->SetMainForm(nullptr);
    delete a;
    delete b;
    delete main;
}

// Records the diary notices it is handed, in order.
class TNoticeForm : public TForm {
public:
    using TForm::TForm;
    std::vector<WPARAM> Seen;
    void WndProc(TMessage& m) override {
        if (m.Msg == UM_DIARYNOTICE) Seen.push_back(m.WParam);
        // Passing every message on keeps the form's normal handling; the recording is just an
        // addition.
        TForm::WndProc(m);
    }
};

TEST_F(WindowsTest, KillMessageTakesOneWaitingMessageOfItsKind) {
    TNoticeForm form(Application);
    TNoticeForm other(Application);
    const HWND h = form.Handle();
    for (WPARAM notice : {1, 2, 3})
        ASSERT_TRUE(PostMessage(h, UM_DIARYNOTICE, notice, 0));
    ASSERT_TRUE(PostMessage(other.Handle(), UM_DIARYNOTICE, 9, 0));
    ASSERT_TRUE(PostMessage(h, UM_ALPHABLEND, 0, 0));
    // Five messages wait at this point: three notices for this form, one for the other form and
    // one of another kind. The call removes the oldest matching one, notice 1, and the quit
    // request removes none, so four remain. Notices 2 and 3 and the other form's 9 must still
    // arrive, which rules out clearing the whole queue.
    KillMessage(h, UM_DIARYNOTICE);
    KillMessage(h, WM_QUIT); // nothing is queued for a quit request
    EXPECT_EQ(PendingMessageCount(), 4);
    ProcessPendingEvents();
    EXPECT_EQ(form.Seen, (std::vector<WPARAM>{2, 3}));
    EXPECT_EQ(other.Seen, (std::vector<WPARAM>{9}));
    KillMessage(h, UM_DIARYNOTICE); // nothing waits: nothing happens
    EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(WindowsTest, AnonsReachesEveryControl) {
    TForm f(Application);
    auto* panel = new TPanel(&f);
    panel->SetParent(&f);
    auto* edit = new TEdit(&f);
    edit->SetParent(panel);
    f.Show();
    int seen = 0;
    edit->OnClick = nullptr;
    // The callback counts the controls it is handed and answers true for the edit alone. The check
    // is a lower bound, so further controls on the way do not break it.
    Anons(WM_NULL, 0, 0, [&](TControl* c) {
        ++seen;
        return c == edit;
    });
    EXPECT_GE(seen, 2);
}

TEST_F(WindowsTest, HelpOfAControlFallsBackToItsForm) {
    Global.WebHost = "www.example.test";
    std::vector<std::string> opened;
    ShellOpenHook = [&](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 0;
    };
    TForm f(Application);
    f.SetHelpKeyword("Q_0100-Application_Options.htm");
    auto* edit = new TEdit(&f);
    edit->SetParent(&f);
    GotoHelp(static_cast<const TControl*>(edit));
    // With neither the edit nor the form naming a page, help opens index.htm.
    f.SetHelpKeyword("");
    GotoHelp(static_cast<const TControl*>(edit));
    ShellOpenHook = nullptr;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "http://www.example.test/kb/Q_0100-Application_Options.htm");
    EXPECT_EQ(opened[1], "http://www.example.test/kb/index.htm");
}

TEST_F(WindowsTest, ThumbnailsAndImages) {
    // Each side is held within limits on its own: 10 is raised to 32 and 5000 is cut to 2048.
    TFileThumb sizes(10, 5000);
    EXPECT_EQ(sizes.Width(), 32);
    EXPECT_EQ(sizes.Height(), 2048);
    TFileThumb frame(40, 40);
    // A file that does not exist still yields a bitmap, a white area inside a black frame.
    frame.SetFile(FromOSPath(dir + "/none.jpg"));
    EXPECT_EQ(frame.Bitmap()->Pixel(0, 0), clBlack);
    EXPECT_EQ(frame.Bitmap()->Pixel(20, 20), clWhite);

    TBitmap pic(200, 100);
    pic.Canvas()->Brush()->SetColor(clBlue);
    pic.Canvas()->FillRect(TRect{0, 0, 200, 100});
    pic.SaveToFile(FromOSPath(dir + "/p.bmp"));
    Word w = 0, h = 0;
    EXPECT_TRUE(GetImageSize(FromOSPath(dir + "/p.bmp"), w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    TFileThumb thumb(50, 50);
    thumb.SetFile(FromOSPath(dir + "/p.bmp"));
    // The picture keeps its proportions: 200 by 100 shrinks by 4 to fit 50, and the bitmap takes
    // the resulting 50 by 25 instead of staying square.
    EXPECT_EQ(thumb.Bitmap()->Width(), 50);
    EXPECT_EQ(thumb.Bitmap()->Height(), 25);
    EXPECT_EQ(thumb.Bitmap()->Pixel(10, 10), clBlue);

    TForm f(Application);
    auto* image = new TImage(&f);
    image->SetParent(&f);
    image->SetBounds(0, 0, 60, 60);
    EXPECT_FALSE(SetImageAfterScroll("", image, clRed));
    // clNone draws no frame, so the corner shows the picture. With clRed the corner turns red
    // while the pixel at 5,5 stays blue.
    EXPECT_TRUE(SetImageAfterScroll(FromOSPath(dir + "/p.bmp"), image, clNone));
    EXPECT_EQ(image->Picture()->Bitmap()->Pixel(0, 0), clBlue);
    EXPECT_TRUE(SetImageAfterScroll(FromOSPath(dir + "/p.bmp"), image, clRed));
    EXPECT_EQ(image->Picture()->Bitmap()->Pixel(0, 0), clRed);
    EXPECT_EQ(image->Picture()->Bitmap()->Pixel(5, 5), clBlue);

    auto* box = new TPanel(&f);
    box->SetBounds(0, 0, 10, 10);
    // The limit of 100 applies to the longer side, so 200 by 100 becomes 100 by 50 and the panel
    // is resized to match.
    EXPECT_TRUE(FitImage(FromOSPath(dir + "/p.bmp"), box, 100));
    EXPECT_EQ(box->Width(), 100);
    EXPECT_EQ(box->Height(), 50);
}

// An icon theme of the test's own: text files have a red 48-pixel icon, PDF files only a blue 32-pixel one.
class FileIconsTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        Write(dir + "/icons/tarvelix-test/index.theme",
              "[Icon Theme]\nName=Tarvelix test\nDirectories=48x48/mimetypes,32x32/mimetypes\n\n"
              "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
        MakeIcon("48x48/mimetypes/text-plain.png", 48, clRed);
        MakeIcon("32x32/mimetypes/application-pdf.png", 32, clBlue);
        // The index and the icons are written first, so whatever is read when the theme is chosen
        // is already on disk.
        UseIconTheme(FromOSPath(dir + "/icons"), "tarvelix-test");
    }
    void TearDown() override {
        UseIconTheme("", "");
        WindowsTest::TearDown();
    }
    void MakeIcon(const std::string& name, int size, TColor colour) {
        // The name contains subfolders, which must exist before the picture can be saved there.
        std::filesystem::create_directories(std::filesystem::path(dir + "/icons/tarvelix-test/" + name).parent_path());
        TBitmap icon(size, size);
        // One solid colour lets a single pixel tell which icon was drawn.
        icon.Canvas()->Brush()->SetColor(colour);
        icon.Canvas()->FillRect(Rect(0, 0, size, size));
        TPicture picture;
        picture.Assign(&icon);
        picture.SaveToFile(FromOSPath(dir + "/icons/tarvelix-test/" + name));
    }
};

TEST_F(FileIconsTest, ThumbnailShowsTheIconOfTheFilesType) {
    struct Case {
        const char* name;
        std::string content;
        int iconSize;
        TColor centre;
    };
    // The last content has a zero byte in it, so its length is passed explicitly; without the 5
    // the string would end after three bytes.
    const Case cases[] = {
        {"notes.txt", "Lesson notes\n", 48, clRed},          // the theme's 48-pixel icon
        {"report.pdf", "%PDF-1.4\n%\xE2\xE3\n", 32, clBlue}, // only 32 pixels there
        {"data.zzq", std::string("\x01\x02\x7F\x00\x05", 5), 32, clWhite}, // no icon: the drawn sheet
    };
    // The sheet is as wide as the three cases at 100 pixels each, so a new case needs a wider
    // sheet.
    TBitmap sheet(3 * 100, 100);
    int left = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(dir + "/" + c.name, c.content);
        TFileThumb thumb(100, 100);
        thumb.SetFile(FromOSPath(dir + "/" + c.name));
        EXPECT_EQ(thumb.IconWidth(), c.iconSize);
        EXPECT_EQ(thumb.IconHeight(), c.iconSize);
        const TBitmap* b = thumb.Bitmap();
        EXPECT_EQ(b->Pixel(50, 50), c.centre);
        // Centred: the icon's edges lie at 50 - size / 2 and 50 + size / 2.
        const int edge = 50 - c.iconSize / 2;
        // For 48 pixels the edge is 50 - 24 = 26, so column 25 must still be white; for 32 pixels
        // it is 34 and column 33. This also shows that the smaller icon is not stretched.
        EXPECT_EQ(b->Pixel(edge - 1, 50), clWhite);
        // The drawn sheet is white in the middle, so its corner cannot be checked against the
        // centre colour as with the solid icons.
        if (c.centre != clWhite) {
            EXPECT_EQ(b->Pixel(edge, edge), c.centre);
        }
        sheet.Canvas()->Draw(left, 0, const_cast<TBitmap*>(b));
        left += 100;
    }
    // This path is relative to the current folder, not to the test's dir.
    std::filesystem::create_directories("pictures");
    TPicture picture;
    picture.Assign(&sheet);
    picture.SaveToFile("pictures/file_thumbs.png");
}

TEST_F(WindowsTest, PictureDialogPreview) {
    TBitmap pic(64, 48);
    pic.SaveToFile(FromOSPath(dir + "/p.bmp"));
    TOpenPictureDialogEx dialog(Application);
    EXPECT_EQ(dialog.Filter().substr(0, 38), "All Graphics (*.jpg;*.png;*.gif;*.bmp)");
    int events = 0;
    dialog.OnSelectionChange = [&](TObject*) { ++events; };
    // The preview code is called directly, without showing the dialog.
    dialog.SelectionChange(FromOSPath(dir + "/p.bmp"));
    EXPECT_EQ(dialog.PictureLabel()->Caption(), " (64x48)");
    EXPECT_TRUE(dialog.PreviewButton()->Enabled());
    EXPECT_EQ(dialog.PicturePanel()->Caption(), "");
    dialog.SelectionChange(FromOSPath(dir + "/p.bmp")); // the same file: only the event
    // No such file exists, as happens with a name that is just being typed, so the preview returns
    // to its empty state.
    dialog.SelectionChange(FromOSPath(dir + "/typed name.jpg"));
    EXPECT_EQ(dialog.PictureLabel()->Caption(), "Picture:");
    EXPECT_FALSE(dialog.PreviewButton()->Enabled());
    EXPECT_EQ(dialog.PicturePanel()->Caption(), "(None)");
    // Each of the three calls raises the event, including the repeated one.
    EXPECT_EQ(events, 3);

    // Returning true stands for accepting the dialog and false for cancelling it. After a cancel
    // OpenPic must leave the caller's string as it was.
    AnswerNextDialog([&](TCommonDialog* d) {
        static_cast<TOpenDialog*>(d)->SetFileName(FromOSPath(dir + "/p.bmp"));
        return true;
    });
    AnsiString chosen;
    EXPECT_TRUE(OpenPic(chosen, FromOSPath(dir)));
    EXPECT_EQ(chosen, FromOSPath(dir + "/p.bmp"));
    AnswerNextDialog([](TCommonDialog*) { return false; });
    AnsiString kept = "x";
    EXPECT_FALSE(OpenPic(kept, FromOSPath(dir)));
    EXPECT_EQ(kept, "x");
}

// The dialog really shows; choosing files in its list moves the preview along.
TEST_F(WindowsTest, PictureDialogPreviewFollowsTheCurrentFile) {
    auto picture = [&](const char* name, int w, int h, TColor colour) {
        TBitmap pic(w, h);
        pic.Canvas()->Brush()->SetColor(colour);
        pic.Canvas()->FillRect(Rect(0, 0, w, h));
        pic.SaveToFile(FromOSPath(dir + "/" + name));
    };
    picture("lesson.bmp", 64, 48, clRed);
    picture("road.bmp", 30, 20, clBlue);
    std::filesystem::create_directories(dir + "/older");
    TOpenPictureDialogEx dialog(Application);
    dialog.SetInitialDir(FromOSPath(dir));
    std::vector<AnsiString> labels;
    // The label is read inside the event, so the list also shows that the preview is already
    // updated when the event fires.
    dialog.OnSelectionChange = [&](TObject*) { labels.push_back(dialog.PictureLabel()->Caption()); };
    // This runs inside Execute, while the dialog is on screen. Returning true at the end accepts
    // whatever is selected last, which is road.bmp.
    AnswerNextShownDialog([&](TCommonDialog*) {
        EXPECT_TRUE(SelectInFileDialog(FromOSPath(dir + "/lesson.bmp")));
        EXPECT_EQ(dialog.PictureLabel()->Caption(), " (64x48)");
        EXPECT_TRUE(dialog.PreviewButton()->Enabled());
        EXPECT_EQ(dialog.PicturePanel()->Caption(), "");
        EXPECT_TRUE(dialog.PicturePanel()->Showing());
        auto shown = GrabControl(dialog.PicturePanel());
        std::filesystem::create_directories("pictures");
        TPicture png;
        png.Assign(shown.get());
        png.SaveToFile("pictures/picture_dialog_panel.png");
        const TRect thumb = dialog.PreviewImage()->BoundsRect();
        // The rectangle is relative to the image's parent, so its centre can be used directly as a
        // position in the grabbed panel.
        EXPECT_EQ(shown->Pixel((thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2), clRed);
        // The button shows the picture itself at its size.
        AnsiString previewCaption;
        // Queued before the click, because the click opens a modal form that would otherwise wait
        // for a user.
        AnswerNextModal([&](TCustomForm* f) {
            previewCaption = f->Caption();
            f->SetModalResult(mrOk);
        });
        dialog.PreviewButton()->Click();
        EXPECT_EQ(previewCaption, "lesson.bmp");
        // A folder has no picture, so the preview empties just as it does for a missing file.
        EXPECT_TRUE(SelectInFileDialog(FromOSPath(dir + "/older")));
        EXPECT_EQ(dialog.PicturePanel()->Caption(), "(None)");
        EXPECT_FALSE(dialog.PreviewButton()->Enabled());
        EXPECT_TRUE(SelectInFileDialog(FromOSPath(dir + "/road.bmp")));
        return true;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(ExtractFileName(dialog.FileName()), "road.bmp");
    EXPECT_EQ(labels, (std::vector<AnsiString>{" (64x48)", "Picture:", " (30x20)"}));
    EXPECT_FALSE(dialog.PicturePanel()->Showing()) << "the panel leaves with the dialog";
    // With no dialog open there is nothing to select in, and the call returns false.
    EXPECT_FALSE(SelectInFileDialog(FromOSPath(dir + "/lesson.bmp")));
}

TEST_F(WindowsTest, SaveBitmapRemembersTheFolder) {
    InitUtilities(false);
    // Set after InitUtilities, so that call cannot overwrite it. The folder does not exist yet;
    // SaveBitmap is expected to create it.
    MyPic = FromOSPath(dir + "/Pictures");
    TBitmap pic(8, 8);
    AnsiString suggested;
    AnswerNextDialog([&](TCommonDialog* d) {
        auto* save = static_cast<TSaveDialog*>(d);
        suggested = save->FileName();
        EXPECT_EQ(save->InitialDir(), MyPic);
        EXPECT_EQ(save->DefaultExt(), "bmp");
        save->SetFileName(FromOSPath(dir + "/Chosen/pic.bmp"));
        return true;
    });
    // The folder has to exist before SaveBitmap runs the queued answer, which picks a file inside
    // it.
    std::filesystem::create_directories(dir + "/Chosen");
    SaveBitmap(pic, "My: pic.bmp");
    // The colon is dropped from the suggested name.
    EXPECT_EQ(suggested, "My pic.bmp");
    EXPECT_TRUE(std::filesystem::exists(dir + "/Pictures"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/Chosen/pic.bmp"));
    // The chosen file's folder becomes the new MyPic, with a slash at the end. The settings file
    // gets the same folder in its operating-system form, which is why no FromOSPath is used there.
    EXPECT_EQ(MyPic, FromOSPath(dir + "/Chosen/"));
    EXPECT_NE(Read(home + "local.ini").find("img=" + dir + "/Chosen/"), std::string::npos);
}

TEST_F(WindowsTest, CopyProgressWindowCancels) {
    InstallUiHooks();
    for (int i = 0; i < 3; ++i)
        Write(dir + "/src/f" + std::to_string(i) + ".dat", "x");
    std::vector<std::string> asked;
    OnAskYN = [&](const AnsiString& text) {
        asked.push_back(text);
        return true;
    };
    // The cancel button is pressed while the first file shows.
    bool pressed = false;
    // The hook stands in for message processing during the copy. It first lets the window handle
    // its messages, then finds the form by its caption and calls the cancel button's handler. The
    // pressed flag ends the search after one press, so the question is asked once.
    ProcessMessagesHook = [&] {
        Application->ProcessMessages();
        for (int i = 0; i < Screen->FormCount() && !pressed; ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f->Caption() != "Copying...") continue;
            EXPECT_TRUE(f->Visible());
            if (auto* b = dynamic_cast<TButton*>(f->FindComponent("CancelButton"))) {
                pressed = true;
                b->OnClick(b);
            }
        }
    };
    TExclude ex;
    // A result of -2 means that the user cancelled; the reason is left in LastJixError.
    EXPECT_EQ(CopyFolder(FromOSPath(dir + "/src"), FromOSPath(dir + "/dst"), &ex, 1, true, false), -2);
    EXPECT_EQ(asked, (std::vector<std::string>{"Cancel Operation?"}));
    EXPECT_EQ(LastJixError, "Operation is cancelled");
    // The lambda captures locals of this test, so it must go before they do. The hooks below are
    // not among those the fixture's TearDown resets, so they are emptied here.
    ProcessMessagesHook = nullptr;
    PlaySoundHook = nullptr;
    BeepHook = nullptr;
    HourglassHook = nullptr;
    ResourceHook = nullptr;
    MakeCopyProgressView = nullptr;
    ClearTestAnswers();
}

} // namespace
