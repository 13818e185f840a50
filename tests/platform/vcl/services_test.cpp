/*
 * Runs dialogs, clipboard, image lists, printing, the instance marker, sounds and resources with
 * no user at the screen. A test that would open a dialog first queues an answer, then makes the
 * call, and the answer decides what the call returns. The fixture clears leftover answers after
 * each test, so none can reach a dialog of the next. The printer and sound tests write real files
 * and then look at them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/printdlg.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/services.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "support/temp_folder.h"

namespace {

class Services : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { ClearTestAnswers(); }
};

TEST_F(Services, FileDialogFiltersDefaultExtensionAndSeam) {
    TSaveDialog d(nullptr);
    d.SetFilter("Text (*.txt)|*.txt|Pictures|*.bmp;*.png");
    d.SetDefaultExt("txt");
    // The filter alternates descriptions and patterns. A description that names its pattern does
    // not get it twice; one without gets it added, so "Pictures" with "*.bmp;*.png" becomes
    // "Pictures (*.bmp *.png)".
    EXPECT_EQ(d.NameFilters(), (std::vector<AnsiString>{"Text (*.txt)", "Pictures (*.bmp *.png)"}));
    // The callback plays the user: returning true means OK, false means Cancel. The name it sets
    // has no extension, so Execute has to add the default one.
    AnswerNextDialog([](TCommonDialog* dlg) {
        static_cast<TOpenDialog*>(dlg)->SetFileName("/tmp/report");
        return true;
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), "/tmp/report.txt");
    AnswerNextDialog([](TCommonDialog*) { return false; });
    EXPECT_FALSE(d.Execute());
    TColorDialog cd(nullptr);
    AnswerNextDialog([](TCommonDialog* dlg) {
        static_cast<TColorDialog*>(dlg)->SetColor(clTeal);
        return true;
    });
    EXPECT_TRUE(cd.Execute());
    EXPECT_EQ(cd.Color(), clTeal);
    AnsiString folder = "/start";
    // An empty answer counts as a cancelled choice, which must leave the caller's folder as it
    // was.
    AnswerNextFolder("");
    EXPECT_FALSE(SelectDirectory("Pick", "", folder));
    EXPECT_EQ(folder, "/start");
}

TEST_F(Services, MessageDlgAndInputQueryRunThroughTheSeams) {
    AnswerNextMessageBox(mrNo);
    EXPECT_EQ(MessageDlg("Delete the lesson?", mtConfirmation, mbYes | mbNo, 0), mrNo);
    AnsiString value = "old";
    // Runs while the query's form is modal. The cast is unchecked, so the form must hold a TEdit
    // under the name "Edit".
    AnswerNextModal([](TCustomForm* f) {
        auto* edit = static_cast<TEdit*>(f->FindComponent("Edit"));
        edit->SetText("Smith");
        f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(InputQuery("Find", "Surname:", value));
    EXPECT_EQ(value, "Smith");
    AnswerNextModalWith(mrCancel);
    EXPECT_FALSE(InputQuery("Find", "Surname:", value));
    EXPECT_EQ(value, "Smith");
}

TEST_F(Services, ClipboardCarriesTextAndBitmaps) {
    Clipboard()->SetAsText("caf\xE9"); // cp1252 e acute survives the trip
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->AsText(), "caf\xE9");
    // The sides differ and the red pixel is in the lower row, so swapped sides or rows turned
    // upside down would fail SameAs.
    TBitmap b(3, 2);
    b.Canvas()->SetPixel(1, 1, clRed);
    Clipboard()->Assign(b);
    TBitmap back;
    ASSERT_TRUE(Clipboard()->GetBitmap(back));
    EXPECT_TRUE(back.SameAs(b));
}

TEST_F(Services, ImageListMasksAndDrawsGreyed) {
    TImageList il(nullptr);
    il.SetWidth(4);
    il.SetHeight(4);
    TBitmap strip(8, 4);
    strip.Canvas()->Brush()->SetColor(clFuchsia);
    strip.Canvas()->FillRect(Rect(0, 0, 8, 4));
    strip.Canvas()->Brush()->SetColor(clBlue);
    strip.Canvas()->FillRect(Rect(1, 1, 3, 3));
    // A strip 8 wide holds 8 / 4 = 2 images, and the call returns the index of the first. Rect
    // excludes its right and bottom edges, so the blue square covers pixels 1 and 2 each way, in
    // image 0 only.
    EXPECT_EQ(il.AddMasked(&strip, clFuchsia), 0);
    EXPECT_EQ(il.Count(), 2);
    TBitmap target(10, 10);
    il.Draw(target.Canvas(), 2, 2, 0);
    // Drawn at (2, 2), the image's blue pixel (1, 1) lands on (3, 3). Its corner has the mask
    // colour, so the target stays white there.
    EXPECT_EQ(target.Pixel(3, 3), clBlue);
    EXPECT_EQ(target.Pixel(2, 2), clWhite);
    TBitmap grey(10, 10);
    il.Draw(grey.Canvas(), 2, 2, 0, false);
    EXPECT_EQ(grey.Pixel(3, 3), ColorToRGB(clBtnShadow));
    // The blue shape covers 3 to 4 each way. (5, 5) lies one pixel beyond it, where the greyed
    // picture shows its highlight, offset down and right.
    EXPECT_EQ(grey.Pixel(5, 5), ColorToRGB(clBtnHighlight));
}

TEST_F(Services, PrinterWritesPdfPages) {
    std::string path = ::testing::TempDir() + "/printer_test.pdf";
    ::unlink(path.c_str());
    TPrinter p;
    p.SetOutputFileName(path);
    p.SetTitle("Lessons");
    EXPECT_EQ(p.PageWidth(), 2480); // A4 at 300 dpi
    p.SetOrientation(poLandscape);
    // Landscape puts the 297 mm side across: 297 / 25.4 * 300 is about 3508.
    EXPECT_EQ(p.PageWidth(), 3508);
    // A page can be added only between BeginDoc and EndDoc, while the orientation cannot be
    // changed there.
    EXPECT_THROW(p.NewPage(), EPrinter);
    p.BeginDoc();
    p.Canvas()->TextOut(100, 100, "Page one");
    p.NewPage();
    p.Canvas()->Rectangle(100, 100, 500, 400);
    EXPECT_EQ(p.PageNumber(), 2);
    EXPECT_THROW(p.SetOrientation(poPortrait), EPrinter);
    p.EndDoc();
    std::ifstream in(path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(Services, InstanceMarkerKeepsASecondCopyOut) {
    TInstanceMarker m("tarvelix-test-" + std::to_string(::getpid()));
    ASSERT_TRUE(m.Acquire());
    // The child is a real second process and builds the same marker name from its parent's id. Its
    // exit code carries the outcome, 0 when it was kept out; _exit ends it without running the
    // test program's own exit handlers.
    pid_t child = ::fork();
    if (child == 0) {
        TInstanceMarker other("tarvelix-test-" + std::to_string(::getppid()));
        ::_exit(other.Acquire() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    m.Release();
    TInstanceMarker again("tarvelix-test-" + std::to_string(::getpid()));
    EXPECT_TRUE(again.Acquire());
    ::unlink(again.Path().c_str());
}

TEST_F(Services, SoundsAndResourcesNeverFail) {
    EXPECT_FALSE(PlaySoundResource("NO_SUCH_SOUND"));
    // The length must be given: without it the string would end at the first zero byte, after
    // "RIFF".
    RegisterResource("Booked", std::string("RIFF\0\0\0\0WAVE", 12));
    PlaySoundResource("BOOKED"); // silent without an audio device; must not throw
    Beep();
    RegisterResource("Logo", "not a picture");
    TBitmap b;
    // The name is found whatever its case. The same bytes fail as a bitmap but can still be read
    // as text.
    EXPECT_THROW(b.LoadFromResourceName("logo"), EInvalidGraphic);
    EXPECT_EQ(LoadResourceText("LOGO"), "not a picture");
}

// A sound played again plays the file written the first time: a sound writes one temporary file, not one
// a play.
TEST_F(Services, EachSoundIsWrittenOnce) {
    test_support::TTempFolder folder{"tarvelix-sounds"};
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string before = saved ? saved : "";
    ::setenv("TMPDIR", folder.Path().c_str(), 1);
    RegisterResource("Chime1", std::string("RIFF\0\0\0\0WAVE", 12));
    RegisterResource("Chime2", std::string("RIFF\0\0\0\0WAVEfmt ", 16));
    // Six plays of two sounds must leave two files, also when the name's case differs from the
    // registered one.
    for (int i = 0; i < 3; ++i) {
        PlaySoundResource("CHIME1");
        PlaySoundResource("chime2");
    }
    if (saved)
        ::setenv("TMPDIR", before.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".wav") ++files;
    EXPECT_EQ(files, 2);
}

} // namespace

// OK of the print dialog takes the copies and pages only as whole numbers of their range: anything else
// is refused with a message and the dialog stays open with the box to mend; nothing is taken meanwhile.
TEST_F(Services, PrintDialogRefusesCopiesAndPagesThatAreNoNumbers) {
    TPrintDialog d(nullptr);
    d.SetOptions(poPageNums);
    d.SetMinPage(1);
    d.SetMaxPage(20);
    // The list may already hold boxes answered earlier, so the checks below count from here.
    const size_t boxesBefore = AnsweredMessageBoxes().size();
    AnswerNextModal([](TCustomForm* f) {
        auto* copies = dynamic_cast<TEdit*>(f->FindComponent("Copies"));
        auto* ok = dynamic_cast<TButton*>(f->FindComponent("BtnOK"));
        // In turn: letters, nothing, below the range, a number with a letter after it, and above
        // the range. Each click opens a message box, so its answer is queued first.
        for (const char* bad : {"abc", "", "0", "2x", "10000"}) {
            AnswerNextMessageBox(IDOK);
            copies->SetText(bad);
            ok->Click();
            EXPECT_EQ(f->ModalResult(), mrNone) << bad;
        }
        copies->SetText("3");
        dynamic_cast<TRadioButton*>(f->FindComponent("RangePages"))->SetChecked(true);
        dynamic_cast<TEdit*>(f->FindComponent("FromPage"))->SetText("5");
        auto* to = dynamic_cast<TEdit*>(f->FindComponent("ToPage"));
        // With 5 as the first page, 4 comes before it, 21 is past the maximum of 20 and x is no
        // number.
        for (const char* bad : {"4", "21", "x"}) {
            AnswerNextMessageBox(IDOK);
            to->SetText(bad);
            ok->Click();
            EXPECT_EQ(f->ModalResult(), mrNone) << bad;
        }
        to->SetText("7");
        ok->Click();
        EXPECT_EQ(f->ModalResult(), mrOk);
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Copies(), 3);
    EXPECT_EQ(d.PrintRange(), prPageNums);
    EXPECT_EQ(d.FromPage(), 5);
    EXPECT_EQ(d.ToPage(), 7);
    const std::vector<AnsiString>& boxes = AnsweredMessageBoxes();
    // Five refused copies and three refused last pages make eight boxes; the accepted values add
    // none.
    ASSERT_EQ(boxes.size() - boxesBefore, 8u);
    EXPECT_EQ(boxes[boxesBefore], "Number of copies: enter a whole number from 1 to 9999.");
    EXPECT_EQ(boxes.back(), "Pages: enter page numbers from 1 to 20. The last page is not before the first.");
}
