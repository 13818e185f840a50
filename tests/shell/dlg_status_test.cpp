/*
 * Exercises the status window and the progress dialog through their global functions, from adding
 * lines to cancelling, saving and closing. One status window, WinStat, and one progress object,
 * Progress, are shared by these calls, which is why the fixture ends both after each test. Answers
 * to modal and save dialogs are queued before the call that opens them, and the checks inside an
 * answer run while its dialog is up. Closing the status window is finished by pending events, so
 * tests run these before they look whether it is gone.
 */
#include <stdexcept>

#include "shell_fixture.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/picture.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_progress.h"
#include "platform/vcl/windowframe.h"
#include "shell/dlg_status.h"

namespace {

class StatusTest : public ShellTest {
protected:
    // The window and the progress are ended, and the events that finish their closing are run,
    // before the base fixture takes its own state down.
    void TearDown() override {
        WnStat_Close();
        EndProgress();
        ProcessPendingEvents();
        ShellTest::TearDown();
    }
    static std::vector<AnsiString> Text() {
        TStringList lines;
        WnStat_Get(lines);
        std::vector<AnsiString> out;
        for (int i = 0; i < lines.Count(); ++i)
            out.push_back(lines[i]);
        return out;
    }
};

// With no window open, adding gives -1, reading gives nothing and the setters return without
// effect, so callers need not ask IsWnStart_Visible first.
TEST_F(StatusTest, FunctionsAreSafeWithoutTheWindow) {
    EXPECT_FALSE(IsWnStart_Visible());
    EXPECT_EQ(WnStat_Add("x", true), -1);
    WnStat_End();
    WnStat_Max(10);
    WnStat_Position(3);
    WnStat_Set(0, "y");
    WnStat_SetLast("z");
    WnStat_Close();
    EXPECT_EQ(WnStat_Get(0), "");
    EXPECT_TRUE(Text().empty());
}

TEST_F(StatusTest, LinesAddedByForceOrVerboseAndBreaks) {
    WnStat_Start("Import of pupils");
    EXPECT_TRUE(IsWnStart_Visible());
    EXPECT_EQ(WinStat->Caption(), "Import of pupils");
    EXPECT_NE(WinStat->DefaultFileName.find("Import of pupils.txt"), AnsiString::npos);
    // Without force a line is taken only while VerboseStatus is on; a line left out gives -1.
    SetAPLO(VerboseStatus, false);
    EXPECT_EQ(WnStat_Add("quiet", false), -1);
    EXPECT_EQ(WnStat_Add("one<br>two", true), 2);
    SetAPLO(VerboseStatus, true);
    EXPECT_EQ(WnStat_Add("verbose", false), 3);
    EXPECT_EQ(WnStat_Add("", true), 4) << "an empty text is an empty line";
    TStringList more;
    more.Add("[Error: X-1] a<br>b");
    more.Add("c");
    EXPECT_EQ(WnStat_Add(more, true), 7);
    EXPECT_EQ(more[0], "[Error: X-1] a\r\nb") << "the list keeps its replaced text";
    EXPECT_EQ(Text(), (std::vector<AnsiString>{"Import of pupils", "one", "two", "verbose", "", "[Error: X-1] a", "b",
                                               "c"}));
    WnStat_SetLast("c!");
    WnStat_Set(1, "ONE");
    // An index past the end is ignored by WnStat_Set and read as an empty text by WnStat_Get; the
    // eight lines end at index 7.
    WnStat_Set(99, "nothing");
    EXPECT_EQ(WnStat_Get(1), "ONE");
    EXPECT_EQ(WnStat_Get(7), "c!");
    EXPECT_EQ(WnStat_Get(8), "");
    // Starting again on the open window clears it and begins with the new caption.
    TFWinStatBar* same = WinStat;
    WnStat_Start("Second");
    EXPECT_EQ(WinStat, same);
    EXPECT_EQ(Text(), (std::vector<AnsiString>{"Second"}));
    WnStat_Clear();
    // With no lines left, WnStat_SetLast adds its text instead of replacing one.
    WnStat_SetLast("only");
    EXPECT_EQ(Text(), (std::vector<AnsiString>{"only"}));
}

TEST_F(StatusTest, RunningWindowRefusesItsCloseBoxUntilExit) {
    WnStat_Error("[Error: DAT-1] Table missing");
    ASSERT_TRUE(IsWnStart_Visible());
    EXPECT_EQ(WinStat->Caption(), "Errors");
    EXPECT_EQ(Text().back(), "[Error: DAT-1] Table missing");
    // Close is refused as long as the window counts as running; ExitClick is the way that ends it.
    WinStat->Close();
    ProcessPendingEvents();
    EXPECT_TRUE(IsWnStart_Visible()) << "refused while running";
    EXPECT_EQ(StripHotkey(WinStat->LabExit->Caption()), "Exit");
    WinStat->ExitClick(nullptr);
    ProcessPendingEvents();
    EXPECT_FALSE(IsWnStart_Visible());
}

TEST_F(StatusTest, CancelIsCalledOnceThenExitCloses) {
    WnStat_Start("Backup");
    int cancelled = 0;
    WnStat_WantCancel([&] { ++cancelled; });
    EXPECT_EQ(StripHotkey(WinStat->LabExit->Caption()), "Cancel");
    // The wider caption pushes the labels after it along: none is drawn over its neighbour.
    const std::vector<TControl*> labels{WinStat->LabFindNext, WinStat->LabExit, WinStat->LabEmail, WinStat->LabHelp,
                                        WinStat->BtnColor};
    // Each label's right edge has to lie before the next one's left edge. Equality fails too, so
    // at least one pixel stays free between neighbours.
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_LT(labels[i - 1]->Left() + labels[i - 1]->Width(), labels[i]->Left()) << labels[i]->Name();
    WinStat->Show();
    // The first Esc calls the cancel action and uses it up: the caption returns to Exit and the
    // window stays, so the later ExitClick closes it without calling again.
    SimulateKey(WinStat, VK_ESCAPE);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(StripHotkey(WinStat->LabExit->Caption()), "Exit");
    EXPECT_TRUE(IsWnStart_Visible());
    WinStat->ExitClick(nullptr);
    ProcessPendingEvents();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(IsWnStart_Visible());
    // With a cancel action still stored, closing only hides the window.
    WnStat_Start("Sync");
    WnStat_WantCancel([&] { ++cancelled; });
    WnStat_Close();
    // Despite its name, IsWnStart_Visible tells that the window still exists; Visible is what goes
    // false when it is hidden.
    EXPECT_TRUE(IsWnStart_Visible());
    EXPECT_FALSE(WinStat->Visible());
}

TEST_F(StatusTest, ProgressBarUnderTheCommands) {
    WnStat_Start("Repair");
    // The height is taken before the bar appears, because WnStat_Max(0) has to bring back exactly
    // this value; with the bar it is 40 + 17 + 8 = 65.
    const int designed = WinStat->Box1->Height();
    WnStat_Max(40);
    EXPECT_TRUE(WinStat->PBar->Visible());
    EXPECT_EQ(WinStat->Box1->Height(), 40 + 17 + 8);
    WnStat_Position(10);
    WnStat_AddPosition(5);
    EXPECT_EQ(WinStat->PBar->Position(), 15);
    EXPECT_EQ(WinStat->PBar->Max(), 40);
    WnStat_Max(0);
    EXPECT_FALSE(WinStat->PBar->Visible());
    EXPECT_EQ(WinStat->Box1->Height(), designed);
}

TEST_F(StatusTest, EmailEscapesTheStatusTextInsideItsMarkup) {
    AnsiString subject, body;
    // LabEmail is enabled only if this hook is there when the window starts, so it is set before
    // WnStat_Start. It refers to locals and is cleared below.
    OnEmail = [&](const AnsiString& s, const AnsiString& b) {
        subject = s;
        body = b;
    };
    WnStat_Start("Mailing");
    EXPECT_TRUE(WinStat->LabEmail->Enabled());
    WnStat_Add("a < b & c > d", true);
    WinStat->EmailClick(nullptr);
    EXPECT_EQ(subject, "Mailing");
    // The lines are joined with a line break after each and escaped before the markup goes round
    // them, so its own tags stay as they are.
    EXPECT_EQ(body, "<div style=\"font-size:12px;\"><PRE>Mailing\r\na &lt; b &amp; c &gt; d\r\n</PRE></div>");
    WnStat_Close();
    ProcessPendingEvents();
    OnEmail = nullptr;
    WnStat_Start("No mail");
    EXPECT_FALSE(WinStat->LabEmail->Enabled());
}

TEST_F(StatusTest, SavingFindingAndPrinting) {
    WnStat_Start("Audit");
    WnStat_Add("first line with Pupil", true);
    WnStat_Add("pupil again", true);
    const AnsiString file = home / "out/status.txt";
    WnStat_Save(file);
    EXPECT_EQ(Read(file), "Audit\r\nfirst line with Pupil\r\npupil again\r\n");
    SesnConfig.FileTimeout = 50;
    // A directory with an entry in it stands where the file should go, so it can be neither opened
    // for writing nor simply replaced.
    std::filesystem::create_directories(home / "blocked.txt/x");
    WnStat_Save(home / "blocked.txt");
    const std::vector<AnsiString> after = Text();
    ASSERT_GE(after.size(), 5u);
    EXPECT_NE((after[3] + after[4]).find("FN-97"), AnsiString::npos) << "the error text follows the lines";

    // Find asks for the text, then Find Next goes on after the last hit; "Not found" at the end.
    AnswerNextModal([](TCustomForm* f) {
        auto* edit = dynamic_cast<TCustomEdit*>(f->FindComponent("Edit1"));
        ASSERT_NE(edit, nullptr);
        edit->SetText("PUPIL");
        f->SetModalResult(mrOk);
    });
    WinStat->FindClick(nullptr);
    // The memo counts a line break as one character: "Audit" and its break take 6, then 16 more
    // come before "Pupil", which gives 22. The next hit is at 22 + 5 + 1 = 28. Case is ignored.
    EXPECT_EQ(WinStat->Memo1->SelStart(), 22);
    EXPECT_EQ(WinStat->Memo1->SelLength(), 5);
    WinStat->FindNextClick(nullptr);
    EXPECT_EQ(WinStat->Memo1->SelStart(), 28);
    WinStat->FindNextClick(nullptr);
    EXPECT_TRUE(BoxShown("Not found"));

    // Print goes to the print dialog's hook, which may hand the saving back.
    AnsiString head;
    int lines = 0;
    // Returning true hands the job back, and the window then opens its save dialog; the queued
    // answer cancels that with false.
    OnStatusPrint = [&](const AnsiString& h, TStrings& text) {
        head = h;
        lines = text.Count();
        return true;
    };
    bool saveAsked = false;
    AnswerNextDialog([&](TCommonDialog*) {
        saveAsked = true;
        return false;
    });
    WinStat->PrintClick(nullptr);
    OnStatusPrint = nullptr;
    EXPECT_EQ(head, "Audit");
    EXPECT_EQ(lines, WinStat->Lines()->Count());
    EXPECT_TRUE(saveAsked);
}

TEST_F(StatusTest, MemoReportLeavesTheStatusWindowUsable) {
    WnStat_Start("Working");
    TStringList lines;
    lines.Add("Report line 1");
    lines.Add("Report line 2");
    AnsiString proposed, caption, firstLine;
    AnswerNextModal([&](TCustomForm* f) {
        auto* report = dynamic_cast<TFMemoReport*>(f);
        ASSERT_NE(report, nullptr);
        proposed = report->DefaultFileName;
        caption = report->Caption();
        firstLine = report->Lines()->Strings(0);
        EXPECT_EQ(report->Memo1->CaretPos().Y, 0);
        report->ExitClick(nullptr);
    });
    MemoReport("Errors: week 12", lines, "");
    EXPECT_EQ(caption, "Errors: week 12");
    EXPECT_EQ(firstLine, "Report line 1");
    // A colon cannot stand in a Windows file name, so it is dropped and the rest of the caption
    // kept.
    EXPECT_NE(proposed.find("Errors week 12.txt"), AnsiString::npos) << proposed;
    ASSERT_TRUE(IsWnStart_Visible());
    EXPECT_EQ(WnStat_Add("still here", true), 1);
    // From a file: its text, and its own name proposed.
    Write(home / "notes.txt", "alpha\r\nbeta\r\n");
    AnswerNextModal([&](TCustomForm* f) {
        auto* report = dynamic_cast<TFMemoReport*>(f);
        proposed = report->DefaultFileName;
        firstLine = report->Lines()->Strings(1);
        f->Close();
    });
    MemoReport("Notes", home / "notes.txt");
    EXPECT_EQ(proposed, home / "notes.txt");
    EXPECT_EQ(firstLine, "beta");
    // The face start-up's errors report goes here.
    ASSERT_TRUE(bool(OnMemoReport));
    AnswerNextModal([&](TCustomForm* f) {
        caption = f->Caption();
        f->Close();
    });
    OnMemoReport("Errors", lines);
    EXPECT_EQ(caption, "Errors");
}

// Ctrl+S offers the window's own name in a folder that exists, so the save dialog opens there and not in
// whatever folder the program was started from; a report keeps its whole caption in the name.
TEST_F(StatusTest, SaveAsOffersItsNameInAnExistingFolder) {
    AnsiString offered;
    auto answer = [&] {
        AnswerNextDialog([&](TCommonDialog* d) {
            auto* save = dynamic_cast<TOpenDialog*>(d);
            EXPECT_NE(save, nullptr);
            if (save) offered = save->FileName();
            return false;
        });
    };
    WnStat_Start("Pupils imported");
    answer();
    SimulateKey(WinStat->Memo1, 'S', ssCtrl);
    EXPECT_TRUE(DirectoryExists(ExtractFileDir(offered))) << offered;
    EXPECT_EQ(ExtractFileName(offered), "Pupils imported.txt");

    TStringList lines;
    lines.Add("Lesson 1.5 hours");
    offered.clear();
    AnswerNextModal([&](TCustomForm* f) {
        auto* report = dynamic_cast<TFMemoReport*>(f);
        ASSERT_NE(report, nullptr);
        // The save answer is queued inside the report's own answer, because its save dialog opens
        // while the report is still modal.
        answer();
        SimulateKey(report->Memo1, 'S', ssCtrl);
        report->ExitClick(nullptr);
    });
    MemoReport("Totals 1.5", lines, "");
    EXPECT_TRUE(DirectoryExists(ExtractFileDir(offered))) << offered;
    // The ".5" is part of the caption and must not be taken for an extension that .txt replaces.
    EXPECT_EQ(ExtractFileName(offered), "Totals 1.5.txt");
}

TEST_F(StatusTest, TheWindowTakesItsSavedPlaceAndColours) {
    Lif->WriteString("wpos", "TFWinStatBar", "L:30;T:40;W:500;H:200;");
    Lif->wCol("TFWinStatBar", "col", clNavy);
    WnStat_Start("Placed");
    EXPECT_EQ(WinStat->BoundsRect(), Bounds(30, 40, 500, 200));
    EXPECT_EQ(WinStat->Memo1->Color(), clNavy);
    WinStat->SetBounds(31, 41, 510, 210);
    WnStat_Close();
    ProcessPendingEvents();
    EXPECT_EQ(Lif->ReadString("wpos", "TFWinStatBar", ""), "L:31;T:41;W:510;H:210;");
    // Without a saved place: at the left and bottom edges of the screen, 4 pixels in.
    Lif->EraseSection("wpos");
    WnStat_Start("Unplaced");
    EXPECT_EQ(WinStat->Left(), 4);
    // Its place is its frame's corner and its height the client's: the frame's foot is 4 pixels in.
    EXPECT_EQ(WinStat->Top() + WinStat->Height() + ExpectedFrameSize(WinStat).cy, 768 - 4);
}

// ----------------------------------------------------------------------------------------- progress

TEST_F(StatusTest, ProgressStepsStopAtTheMaximum) {
    MakeProgress("Printing invoices", "", 10);
    ASSERT_NE(Progress, nullptr);
    // Use this pointer only up to the next MakeProgress, which ends this progress; after that the
    // form is fetched from Progress again.
    TFProgress* form = Progress->Form();
    EXPECT_EQ(form->Caption(), "Printing invoices");
    EXPECT_EQ(form->LabTitle->Caption(), "Operation in progress, please wait");
    EXPECT_FALSE(form->BtnCancel->Visible());
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    StepIt();
    StepProgress(0, false);
    EXPECT_EQ(form->PBar->Position(), 2);
    // StepIt and the step of 0 have brought the bar to 2, so 5 more make record 7; a further 50
    // stops at the maximum of 10.
    StepProgress(5, true);
    EXPECT_EQ(form->CountLab->Caption(), "Record 7 of 10");
    EXPECT_TRUE(form->CountLab->Visible());
    StepProgress(50, true);
    EXPECT_EQ(form->PBar->Position(), 10);
    SetProgress(99);
    EXPECT_EQ(form->PBar->Position(), 10);
    // A new progress ends the old one; cancelling a plain one ends it.
    int cancelled = 0;
    MakeProgress("", "Title", 5, [&] { ++cancelled; });
    EXPECT_EQ(Progress->Form()->Caption(), "Printing...");
    EXPECT_TRUE(Progress->Form()->BtnCancel->Visible());
    Progress->Form()->BtnCancel->Click();
    EXPECT_EQ(cancelled, 1);
    CancelProgress();
    EXPECT_EQ(Progress, nullptr);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(StatusTest, WaitingStepsAndEndsWithFewStepsLeft) {
    struct Case {
        int maximum;
        int step;
    };
    // The cases fit a step of a 150th of the maximum, but at least 1: 3000 gives 20, 300 gives 2,
    // 100 and 0 give 1.
    for (const Case& c : {Case{3000, 20}, Case{300, 2}, Case{100, 1}, Case{0, 1}}) {
        WaitProgress("Waiting", "", c.maximum);
        auto* waiting = dynamic_cast<TWaiting*>(Progress);
        ASSERT_NE(waiting, nullptr);
        EXPECT_EQ(waiting->TimerStep(), c.step) << c.maximum;
        EndProgress();
    }
    // One and two steps left: the bar still reaches its end and EndWaiting returns.
    for (int left : {1, 2}) {
        WaitProgress("Waiting", "", 100);
        SetProgress(100 - left);
        EndWaiting();
        EXPECT_EQ(Progress, nullptr) << left;
    }
    // The timer never wraps the bar round to its start.
    WaitProgress("Waiting", "", 300);
    auto* waiting = dynamic_cast<TWaiting*>(Progress);
    // From 299 a step of 2 would pass the end; the bar stops at 300 and the second tick leaves it
    // there.
    SetProgress(299);
    waiting->Tick();
    waiting->Tick();
    EXPECT_EQ(Progress->Form()->PBar->Position(), 300);
    // A cancelled waiting progress stops waiting at once.
    SetProgress(0);
    // Cancelling a waiting progress only marks it: the object lives on, so Cancelled can be read,
    // until EndWaiting removes it. A plain progress is gone after CancelProgress.
    CancelProgress();
    EXPECT_TRUE(waiting->Cancelled);
    EndWaiting();
    EXPECT_EQ(Progress, nullptr);
}

// The progress dialog has no close box: the window manager's close request (Alt+F4) leaves it up, with
// its Cancel button, until the operation ends it; otherwise the other windows would stay disabled with
// nothing on the screen to cancel.
TEST_F(StatusTest, ProgressDialogCannotBeClosedFromItsTitleBar) {
    int cancelled = 0;
    MakeProgress("Importing", "", 10, [&] { ++cancelled; });
    TFProgress* form = Progress->Form();
    EXPECT_FALSE(HasCloseBox(form));
    SimulateCloseBox(form);
    ASSERT_NE(Progress, nullptr);
    EXPECT_TRUE(form->Visible()) << "the close request is refused";
    EXPECT_EQ(cancelled, 0);
    SimulateKey(form, VK_ESCAPE);
    EXPECT_EQ(cancelled, 1) << "Esc is its Cancel button";
    EndProgress();
    // A dialog that offers its close box still closes by it.
    TForm box(Application);
    box.SetBorderStyle(bsDialog);
    box.Show();
    EXPECT_TRUE(HasCloseBox(&box));
    SimulateCloseBox(&box);
    EXPECT_FALSE(box.Visible());
}

TEST_F(StatusTest, ClosingProgressDoesTheLastWorkOnceWhileTheWindowStands) {
    struct Case {
        const char* what;
        bool shown;
        int position; // of a maximum of 12
        int ms;
    };
    // The work runs once in each case: with the bar short of its end, at its end, without a wait,
    // and even when no progress was made.
    for (const Case& c : {Case{"steps left", true, 9, 1}, Case{"bar at its end", true, 12, 1},
                          Case{"no wait", true, 3, 0}, Case{"no progress", false, 0, 1}}) {
        if (c.shown) {
            MakeProgress("Busy", "Working", 12);
            SetProgress(c.position);
        }
        int calls = 0;
        EndProgress(c.ms, [&] {
            ++calls;
            // The window still shows the bar where the task left it.
            EXPECT_EQ(Progress != nullptr, c.shown) << c.what;
            if (c.shown && Progress) EXPECT_EQ(Progress->Form()->PBar->Position(), c.position) << c.what;
        });
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(Progress, nullptr) << c.what;
    }
    // Work that fails still ends the progress, and the failure reaches the caller.
    MakeProgress("Busy", "Working", 12);
    EXPECT_THROW(EndProgress(1, [] { throw std::runtime_error("commit failed"); }), std::runtime_error);
    EXPECT_EQ(Progress, nullptr);
}

TEST_F(StatusTest, ProgressDisablesTheOtherWindows) {
    // The window is made and shown first, because the progress disables windows that are already
    // open; EndProgress enables it again.
    auto* other = new TForm(Application);
    other->Show();
    MakeProgress("Busy", "Working", 3);
    EXPECT_FALSE(other->Enabled());
    EndProgress(1);
    EXPECT_TRUE(other->Enabled());
    delete other;
}

TEST_F(StatusTest, GalleryOfTheStatusWindowAndProgress) {
    WnStat_Start("Backup of the diary");
    WnStat_Add("Copying table Lessons ... 1,204 records<br>Copying table Pupils ... 310 records", true);
    WnStat_Add("[Warning: BK-12] Picture folder missing", true);
    WnStat_Max(100);
    WnStat_Position(60);
    WinStat->SetBounds(0, 0, 700, 300);
    // Painting may still wait in the event queue, so the queue is run before the window is
    // grabbed; otherwise the picture could lack the new lines.
    ProcessPendingEvents();
    auto status = GrabControl(WinStat);
    picture::SaveGallery(*status, "status-window");
    // Lime text on black below the command bar.
    EXPECT_FALSE(picture::InkBox(*status, Rect(0, 70, 700, 120), clLime).IsEmpty());

    MakeProgress("Printing invoices", "Invoices of March", 10);
    StepProgress(4, true);
    ProcessPendingEvents();
    auto progress = GrabControl(Progress->Form());
    picture::SaveGallery(*progress, "progress");
    EndProgress();
}

} // namespace
