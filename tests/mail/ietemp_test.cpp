// The template editor, offscreen: shipped templates kept whole, edits saved, the change count and the
// close question, Ctrl+S, and a missing template re-created from the default one.

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "../face/picture.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "mail/exporthtml.h"
#include "mail/ie.h"
#include "mail/ietemp.h"
#include "mail/templsets.h"
#include "mail_fixture.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/files.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/resources.h"
#include "foundation/fn_system.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/printdlg.h"
#include "platform/vcl/printers.h"
#include "shell/preview.h"
#include "face/fcctrl_labels.h"
#include "../shell/outside_tools.h"

namespace {

// Counts the saves.
class TCountingEditor : public TFIEtemp {
public:
    using TFIEtemp::TFIEtemp;
    // Overrides the virtual save so that saves the window starts itself, such as the one for
    // Ctrl+S, are counted as well as direct calls. The count rises before the inherited save runs,
    // so it records attempts, not successful writes.
    void SaveDocument() override {
        ++Saves;
        TFIEtemp::SaveDocument();
    }
    int Saves = 0;
};

// Each test gets a fresh home filled with the shipped templates, edits them through a real but
// non-modal editor window, and compares the file on disk with what the editor reports. Questions
// with Yes, No and Cancel take their answers from the ync queue and are logged in boxes.Shown, the
// same list the tests search for message texts. A test therefore has to fill ync before the action
// that asks.
class EditorTest : public MailTest {
protected:
    // The order matters: the inherited set-up points the program at the temporary home and resets
    // the message hooks, so OnAskYNC has to be installed after it. The resource hook must be in
    // place before the template sets are written out.
    void SetUp() override {
        MailTest::SetUp();
        Application->Initialize();
        RegisterTemplateSets();
        ResourceHook = [](const AnsiString& name, AnsiString& bytes) {
            std::string data;
            if (!FindResourceData(name, data)) return false;
            bytes = data;
            return true;
        };
        WriteMissingTemplateSets();
        // Takes one answer from the front of the queue per question. With the queue empty the
        // answer is No, so an unexpected question cannot stall a test, yet its text is still
        // recorded.
        OnAskYNC = [this](const AnsiString& text) {
            boxes.Shown.push_back(text);
            if (ync.empty()) return int(idNo);
            const int answer = ync.front();
            ync.pop_front();
            return answer;
        };
    }
    void TearDown() override {
        ResourceHook = nullptr;
        MailTest::TearDown();
    }
    AnsiString Template(const char* name) { return PathTemplSet("Emails Set1") + name; }
    // The load result is dropped, so a caller that depends on the file being there must check the
    // text itself, as the first test does with its check for an empty one.
    static AnsiString Read(const AnsiString& path) {
        AnsiString text;
        LoadFromFile(path, text);
        return text;
    }
    // Shows the window without a modal loop and runs the queued events before handing it over, so
    // the test keeps control. The caller owns the editor, and it is freed when the pointer leaves
    // scope.
    std::unique_ptr<TCountingEditor> Open(const AnsiString& path) {
        auto e = std::make_unique<TCountingEditor>(Application, path);
        // Closed, the window hides and stays the test's to free.
        e->OnClose = [](TObject*, TCloseAction& action) { action = caHide; };
        e->Show();
        ProcessPendingEvents();
        return e;
    }
    std::deque<int> ync;
};

TEST_F(EditorTest, ShippedTemplatesAndAStoredEmailSaveUneditedWithEverything) {
    std::vector<AnsiString> files;
    for (const char* name : EmailTemplatesNames) files.push_back(Template(name));
    // A stored e-mail: envelope values filled in.
    AnsiString stored = Read(Template("Default.htm"));
    // The subject below holds %2D, the percent form of a hyphen, in place of a literal one next to
    // the ">". Saving must give this envelope text back exactly as stored.
    SetBetween(stored, "Ann &lt;ann@example.com&gt;; ", "<!--EMAILTO[", "]EMAILTO-->");
    SetBetween(stored, "Lessons %2D> May", "<!--SUBJECT[", "]SUBJECT-->");
    const AnsiString storedPath = AnsiString(home.Path()) + "/stored.htm";
    SaveToFile(storedPath, stored);
    files.push_back(storedPath);
    for (const AnsiString& path : files) {
        const AnsiString before = Read(path);
        ASSERT_FALSE(before.empty()) << path;
        auto editor = Open(path);
        ASSERT_NE(editor->CWBrowser->Document(), nullptr) << path;
        EXPECT_EQ(editor->CWBrowser->Document()->designMode(), "On") << path;
        editor->SaveDocument();
        // The expected text is not the raw original but the original passed through
        // InsertTargetToHref, the one difference a save without edits may make. Everything else
        // has to match character for character.
        EXPECT_EQ(Read(path), InsertTargetToHref(before)) << path;
    }
}

TEST_F(EditorTest, ABoldWordIsSavedBoldAndTypingCountsChanges) {
    const AnsiString path = Template("Default.htm");
    auto editor = Open(path);
    EXPECT_EQ(editor->SBar->SimpleText(), " Template: Default.htm");
    // Finding the word also selects it, so Bold applies to "message" and the typing further down
    // replaces it, keeping the bold.
    ASSERT_TRUE(editor->CWBrowser->FindText("message"));
    editor->Bold->Click();
    EXPECT_EQ(editor->ChangeCount(), 1);
    EXPECT_EQ(editor->Bold->Tag(), 1) << "the Bold button shows the selection's state";
    SimulateText(editor->CWBrowser, "note");
    // Bold counted as one change and each typed character as one more: 1 + 4 for "note" gives 5.
    EXPECT_EQ(editor->ChangeCount(), 5);
    editor->SaveDocument();
    EXPECT_EQ(editor->ChangeCount(), 0);
    const AnsiString saved = Read(path);
    EXPECT_NE(saved.find("<b>note</b>"), AnsiString::npos) << saved;
    // Markers, placeholders, the stylesheet link and the footer are not what the user edited, so
    // they must survive the save; the last entry is the link target added on saving.
    for (const char* kept : {"<!--SUBJECT[]SUBJECT-->", "<!--DEAR_NAMEs--><!--DEAR_NAMEe-->", "<!--EMAIL_BLOCK-->",
                             "<!--EMAIL_END-->", "[/UserName1]", "<!--CSS_BLOCK--><link href=\"../css/Email.css\"",
                             "<div class=\"footer\">", "target=\"_blank\""})
        EXPECT_NE(saved.find(kept), AnsiString::npos) << kept << "\n" << saved;

    // The gallery picture of the editor with its edit.
    std::unique_ptr<TBitmap> shot = GrabControl(editor.get());
    picture::SaveGallery(*shot, "mail_template_editor");
}

TEST_F(EditorTest, UndoAndTheCloseQuestion) {
    const AnsiString path = Template("Weekly-Table.htm");
    const AnsiString before = Read(path);
    auto editor = Open(path);
    // Undo after loading leaves nothing to ask.
    editor->PopEdit->Items()->Items(0)->Click();
    EXPECT_EQ(editor->ChangeCount(), 0);
    SimulateText(editor->CWBrowser, "x");
    EXPECT_EQ(editor->ChangeCount(), 1);
    ync = {idCancel};
    editor->Close();
    ProcessPendingEvents();
    EXPECT_TRUE(editor->Visible()) << "Cancel keeps the window";
    EXPECT_TRUE(boxes.Has("The file has been modified. Would you like to save it?"));
    // The same unsaved change is asked about again, since Cancel left it pending. This time No
    // closes the window, clears the count and never calls SaveDocument.
    ync = {idNo};
    editor->Close();
    ProcessPendingEvents();
    EXPECT_FALSE(editor->Visible());
    EXPECT_EQ(Read(path), before) << "No leaves the file as it was";
    EXPECT_EQ(editor->ChangeCount(), 0);
    EXPECT_EQ(editor->Saves, 0);
}

TEST_F(EditorTest, CtrlSSavesOnceAndDoesNotReachTheDocument) {
    const AnsiString path = Template("Instructor-Welcome.htm");
    auto editor = Open(path);
    ASSERT_TRUE(editor->CWBrowser->FindText("Welcome to"));
    SimulateText(editor->CWBrowser, "Hello and welcome to");
    // Taken after the edit and before the shortcut: if the key also reached the document, the text
    // compared below would differ.
    const AnsiString text = editor->CWBrowser->EditText();
    SimulateKey(editor->CWBrowser, 'S', ssCtrl);
    EXPECT_EQ(editor->Saves, 1);
    EXPECT_EQ(editor->ChangeCount(), 0);
    EXPECT_EQ(editor->CWBrowser->EditText(), text);
    EXPECT_NE(Read(path).find("Hello and welcome to"), AnsiString::npos);
    // Empties the log so that the check after closing sees only questions raised by Close.
    boxes.Shown.clear();
    editor->Close();
    ProcessPendingEvents();
    EXPECT_TRUE(boxes.Shown.empty()) << "nothing to ask after saving";
}

TEST_F(EditorTest, AMissingTemplateIsRecreatedFromTheDefaultOnYes) {
    const AnsiString path = AnsiString(home.Path()) + "/Missing.htm";
    boxes.Answers = {false};
    EXPECT_FALSE(EditHtmlTemplate(path));
    EXPECT_FALSE(FileExists(path));
    ASSERT_TRUE(boxes.Has("File 'Missing.htm' does not exists"));
    boxes.Answers = {true};
    bool opened = false;
    // Queued before the call because the editor runs modally inside EditHtmlTemplate. A failed
    // ASSERT in here leaves only the lambda, in which case opened stays false and the check after
    // the call fails too.
    AnswerNextModal([&](TCustomForm* form) {
        auto* editor = dynamic_cast<TFIEtemp*>(form);
        ASSERT_NE(editor, nullptr);
        opened = editor->CWBrowser->EditText().find("Your message here...") != AnsiString::npos;
        form->SetModalResult(mrCancel);
    });
    // Returns true although the editor was dismissed with mrCancel, so the result does not tell
    // whether the user saved. The re-created file stays on disk.
    EXPECT_TRUE(EditHtmlTemplate(path));
    EXPECT_TRUE(opened);
    const AnsiString text = Read(path);
    for (const char* part : {"<!--NAME1s--><!--NAME1e-->", "<!--NAME2s--><!--NAME2e-->", "Your message here...",
                             "[/UserName1] [/UserName2]", "[/CompanyName]", "class=\"footer\""})
        EXPECT_NE(text.find(part), AnsiString::npos) << part;
}


// Printing from the editor: the print dialog's pages of the document as shown go to the printer (a PDF
// here), the preview pages through them and its Print prints, and "PDF file" with no file set writes one
// in the output folder and opens it.
TEST_F(EditorTest, PrintAndPreviewShowTheDocumentPageByPage) {
    AnsiString html = "<html><head><title>Long</title></head><body><h1>Lesson notes</h1>";
    // Enough paragraphs to fill at least three pages, which the page range of 2 to 3 needs.
    for (int i = 1; i <= 150; ++i) html += "<p>Line " + IntToStr(i) + " of the notes</p>";
    html += "</body></html>";
    const AnsiString path = AnsiString(home.Path()) + "/Long.htm";
    ASSERT_TRUE(SaveToFile(path, html));
    auto editor = Open(path);
    const int pages = editor->CWBrowser->PrintPageCount();
    ASSERT_GE(pages, 3);
    // Reads the count from pdfinfo's "Pages:" line, skipping the label's six characters; atoi
    // passes over the blanks. Without that line it gives -1, which can never equal a real count.
    auto pdfPages = [](const std::string& pdf) {
        const std::string info = RunTool("pdfinfo '" + pdf + "'");
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    };

    // Every page, then pages 2 to 3 only.
    const std::string all = std::string(home.Path()) + "/all.pdf", some = std::string(home.Path()) + "/some.pdf";
    Printer()->SetOutputFileName(all.c_str());
    AnswerNextDialog([](TCommonDialog*) { return true; });
    editor->aTempPrint->Execute();
    EXPECT_EQ(pdfPages(all), pages);
    const std::string allText = RunTool("pdftotext -layout '" + all + "' -");
    for (const char* line : {"Lesson notes", "Line 1 of the notes", "Line 150 of the notes"})
        EXPECT_NE(allText.find(line), std::string::npos) << line << "\n" << allText;
    Printer()->SetOutputFileName(some.c_str());
    AnswerNextDialog([](TCommonDialog* dialog) {
        auto* print = dynamic_cast<TPrintDialog*>(dialog);
        print->SetPrintRange(prPageNums);
        print->SetFromPage(2);
        print->SetToPage(3);
        return true;
    });
    editor->aTempPrint->Execute();
    EXPECT_EQ(pdfPages(some), 2);
    // The heading stands on page 1 only, so its absence shows that the range began at page 2 and
    // not merely that two pages came out.
    EXPECT_EQ(RunTool("pdftotext -layout '" + some + "' -").find("Lesson notes"), std::string::npos);

    // The preview: paged, then Print.
    const std::string previewed = std::string(home.Path()) + "/previewed.pdf";
    Printer()->SetOutputFileName(previewed.c_str());
    std::vector<std::string> captions;
    // Both answers are queued before Execute: the preview's handler runs first, and its Print
    // click then raises the print dialog that the second one accepts. Although the preview was
    // moved to page 2, the whole document is printed.
    AnswerNextModal([&](TCustomForm* form) {
        auto* preview = dynamic_cast<TPreviewForm*>(form);
        ASSERT_NE(preview, nullptr);
        captions.push_back(std::string(preview->Page1of->Caption()));
        preview->LinkNext->Click();
        captions.push_back(std::string(preview->Page1of->Caption()));
        picture::SaveGallery(*GrabControl(form), "mail-editor-preview");
        preview->LinkPrint->Click();
    });
    AnswerNextDialog([](TCommonDialog*) { return true; });
    editor->aTempPrintPreview->Execute();
    const std::string n = std::to_string(pages);
    EXPECT_EQ(captions, (std::vector<std::string>{"Page 1 of " + n, "Page 2 of " + n}));
    EXPECT_EQ(pdfPages(previewed), pages);

    // "PDF file" with no file set: a PDF in the output folder, opened, and the printer left as it was.
    Printer()->SetOutputFileName("");
    AnsiString opened;
    // Records the target instead of starting a viewer. The hook holds a reference to the local
    // variable opened, so it is removed right after the print.
    ShellOpenHook = [&](const AnsiString&, const AnsiString& target) {
        opened = target;
        return 1;
    };
    AnswerNextDialog([](TCommonDialog*) { return true; });
    editor->aTempPrint->Execute();
    ShellOpenHook = nullptr;
    EXPECT_NE(opened.find("Long"), AnsiString::npos) << opened;
    EXPECT_EQ(ExtractFileExt(opened), ".pdf");
    EXPECT_TRUE(FileExists(opened)) << opened;
    EXPECT_EQ(Printer()->OutputFileName(), "");
    EXPECT_EQ(editor->ChangeCount(), 0) << "printing changes nothing";
}

} // namespace
