// The catalogue editors on a real diary: the test centres with their time tables, and the notices the
// other computers hear after a change.

#include "data/dm_common.h"
#include "data/net_seam.h"
#include "face/fcctrl_lists.h"
#include "data/dm_data.h"
#include "data/dm_hilite.h"
#include "face/fcctrl_folio.h"
#include "face/fcmemo.h"
#include "people/editsubjects.h"
#include "people/edittestcentre.h"
#include "people/subjectselector.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/treeview.h"
#include "people/people_fixture.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"

namespace people_test {
namespace {

// Records the catalogue notices instead of sending them.
struct TNoticeRecorder : TDataNetNeighbour {
    void NotifySubjectsChanged() override { Notices.push_back(500); }
    void NotifyTestCentresChanged() override { Notices.push_back(501); }
    std::vector<int> Notices;
};

class Catalogues : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        InstallDataNetNeighbour(&Net);
        OpenDiaryWithBob();
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallDataNetNeighbour(nullptr);
        TPeopleTest::TearDown();
    }
    // Runs the editor with the action inside it.
    void RunCentres(std::function<void(TFEditTestCentre*)> action) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* editor = dynamic_cast<TFEditTestCentre*>(form);
            ASSERT_NE(editor, nullptr) << form->Name();
            action(editor);
            editor->SetModalResult(mrOk);
        });
        PeopleNeighbour().EditTestCentreList();
    }
    static void TypeNext(const AnsiString& text) {
        AnswerNextModal([text](TCustomForm* form) {
            auto* input = dynamic_cast<TFInput*>(form);
            ASSERT_NE(input, nullptr) << form->Name();
            input->Edit1->SetText(text);
            input->SetModalResult(mrOk);
        });
    }
    static AnsiString Times(TFEditTestCentre* editor) { return editor->LBTime->Items()->Text(); }
    TNoticeRecorder Net;
};

TEST_F(Catalogues, LeavingTheCentresUnchangedSendsNoNotice) {
    RunCentres([](TFEditTestCentre* editor) {
        EXPECT_EQ(editor->Caption(), "Driving Test Centres");
        EXPECT_EQ(editor->LBTime->Items()->Count(), 8) << "the default centre's times are listed";
    });
    EXPECT_TRUE(Net.Notices.empty());
    EXPECT_FALSE(TbTst->Shown());
}

TEST_F(Catalogues, CentresAreAddedByExactNameAndTheirTimesKeptWithAColon) {
    const char separator = FormatSettings().TimeSeparator;
    FormatSettings().TimeSeparator = '.';
    RunCentres([this](TFEditTestCentre* editor) {
        Shoot(editor, "people_test_centres");
        // An existing name is refused; another letter case is a new centre.
        TypeNext("Leeds");
        editor->NewRecord();
        TypeNext("Leeds");
        editor->NewRecord();
        EXPECT_EQ(Boxes.Shown.size(), 1u);
        TypeNext("LEEDS");
        editor->NewRecord();
        EXPECT_EQ(TbTst->TestCentre->AsString(), "LEEDS");
        EXPECT_EQ(TbTst->DataSet()->RecordCount(), 3);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 8);
        // A time typed with the locale's separator is stored and listed with ":".
        TypeNext("09.30");
        editor->bNewTimeClick(editor);
        EXPECT_NE(TbTst->TestTime->AsString().find("09:30\r\n"), AnsiString::npos) << TbTst->TestTime->AsString();
        EXPECT_EQ(editor->LBTime->Items()->Strings(editor->LBTime->ItemIndex()), "09:30");
        // A time already there selects it and adds nothing.
        const AnsiString before = TbTst->TestTime->AsString();
        TypeNext("08.20");
        editor->bNewTimeClick(editor);
        EXPECT_EQ(TbTst->TestTime->AsString(), before);
        EXPECT_EQ(editor->LBTime->ItemIndex(), 0);
        // Deleting the last entry selects the new last one.
        editor->LBTime->SetItemIndex(editor->LBTime->Items()->Count() - 1);
        Boxes.Answers.push_back(true);
        editor->bDelTimeClick(editor);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 8);
        EXPECT_EQ(editor->LBTime->ItemIndex(), 7);
    });
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0], "The Test Centre named 'Leeds' already exists");
    EXPECT_EQ(Boxes.Shown[1], "Delete test time entry?\rTime: 15:39");
    EXPECT_EQ(Net.Notices, std::vector<int>{501});
    FormatSettings().TimeSeparator = separator;
}

TEST_F(Catalogues, TheTimeTableHoldsTwentyEightTimes) {
    RunCentres([this](TFEditTestCentre* editor) {
        // 27 times, then the 28th is accepted and the 29th refused naming 28.
        AnsiString times;
        for (int i = 0; i < 27; ++i) {
            const int hour = i / 2 + 7;
            times += AnsiString(hour < 10 ? "0" : "") + IntToStr(hour) + (i % 2 ? ":30" : ":00") + "\r\n";
        }
        ASSERT_TRUE(TbTst->Edit(true));
        TbTst->TestTime->SetAsString(times);
        ASSERT_TRUE(TbTst->Post(true));
        TypeNext("23:59");
        editor->bNewTimeClick(editor);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 28);
        EXPECT_EQ(editor->LBTime->ItemIndex(), 27);
        editor->bNewTimeClick(editor);
        EXPECT_EQ(editor->LBTime->Items()->Count(), 28);
    });
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0], "The maximum 28 entries in the Time List has been reached");
}

class Subjects : public Catalogues {
protected:
    // A course "Intensive" with six subjects, the second beginning with blanks.
    void AddCourse() {
        ASSERT_TRUE(TbSub->Open(0));
        ASSERT_TRUE(TbSub->AppendNew(true));
        TbSub->Course->SetAsString("Intensive");
        TbSub->Subject->SetAsString("S0\r\n  S1\r\nS2\r\nS3\r\nS4\r\nS5\r\n");
        ASSERT_TRUE(TbSub->Post(true));
        TbSub->LoadMemoryLists();
    }
    void RunSubjects(std::function<void(TFEditSubjects*)> action) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* editor = dynamic_cast<TFEditSubjects*>(form);
            ASSERT_NE(editor, nullptr) << form->Name();
            action(editor);
            editor->SetModalResult(mrOk);
        });
        PeopleNeighbour().EditCourseSubjects();
    }
    static void GoTo(const char* course) {
        ASSERT_TRUE(TbSub->DataSet()->Locate("Course", Variant(AnsiString(course)), TLocateOptions())) << course;
    }
    AnsiString WriteBitmap(int width, int height) {
        TBitmap bitmap;
        bitmap.SetSize(width, height);
        const AnsiString name = AnsiString(home.Path()) + "icon" + IntToStr(width) + ".bmp";
        bitmap.SaveToFile(name);
        return name;
    }
};

TEST_F(Subjects, TheSelectorAnswersASubjectWithItsCourseOnly) {
    AddCourse();
    AnsiString course = "unchanged", subject = "unchanged";
    AnswerNextModal([this](TCustomForm* form) {
        auto* selector = dynamic_cast<TFSubjectSelector*>(form);
        ASSERT_NE(selector, nullptr) << form->Name();
        TTreeView* tree = selector->TreeView1;
        TTreeNode* intensive = nullptr;
        for (int i = 0; i < tree->TopCount(); ++i)
            if (tree->TopItem(i)->Text() == "Intensive") intensive = tree->TopItem(i);
        ASSERT_NE(intensive, nullptr);
        // The subject that began with blanks is a trimmed child of its own course.
        ASSERT_EQ(intensive->Count(), 6);
        EXPECT_EQ(intensive->Item(1)->Text(), "S1");
        EXPECT_EQ(intensive->Item(2)->Parent(), intensive);
        Shoot(selector, "people_subject_selector");
        tree->SetSelected(nullptr);
        selector->OKClick(selector);
        tree->SetSelected(intensive);
        selector->OKClick(selector);
        EXPECT_EQ(selector->ModalResult(), mrNone);
        tree->SetSelected(intensive->Item(1));
        selector->OKClick(selector);
    });
    ASSERT_TRUE(PeopleNeighbour().SelectSubject(course, subject));
    EXPECT_EQ(course, "Intensive");
    EXPECT_EQ(subject, "S1");
    EXPECT_EQ(Boxes.Shown,
              (std::vector<AnsiString>{"Please select an item", "Subject Required. The format is Course - Subject"}));
}

TEST_F(Subjects, LeavingTheCoursesUnchangedReloadsNothingAndSendsNoNotice) {
    RunSubjects([](TFEditSubjects* editor) {
        // The two groups of order links share their captions: each is headed by what it moves.
        auto top = [editor](const char* name) {
            auto* c = dynamic_cast<TControl*>(editor->FindComponent(name));
            return c ? c->Top() : -1;
        };
        EXPECT_EQ(dynamic_cast<TfcLabel*>(editor->FindComponent("lCourseMoves"))->Caption(), "Courses");
        EXPECT_EQ(dynamic_cast<TfcLabel*>(editor->FindComponent("lSubjectMoves"))->Caption(), "Subjects");
        EXPECT_LT(top("lCourseMoves"), editor->BtnFirst->Top());
        EXPECT_LT(editor->BtnSort->Top(), top("lSubjectMoves"));
        EXPECT_LT(top("lSubjectMoves"), editor->SbjFirst->Top());
        GoTo("TEST");
        editor->BuildSample();
        // The test sample: a two-hour test at 9:00 with its test time 10:00.
        EXPECT_EQ(editor->SampleLesson.LsnKind, LsnKindTest);
        EXPECT_EQ(int(editor->SampleLesson.LsnTime.Minutes()), 540);
        EXPECT_EQ(int(editor->SampleLesson.TestTime.Minutes()), 600);
        EXPECT_EQ(int(editor->SampleLesson.Dura.Minutes()), 120);
    });
    EXPECT_TRUE(Net.Notices.empty());
}

TEST_F(Subjects, SubjectMovesIconsAndTheNoticeAfterAChange) {
    AddCourse();
    const AnsiString small = WriteBitmap(16, 16), wide = WriteBitmap(17, 16);
    RunSubjects([&](TFEditSubjects* editor) {
        GoTo("Intensive");
        struct {
            int line, kind;
            const char* after;
        } moves[] = {
            {0, 1, "S0|  S1|S2|S3|S4|S5|"}, // Move Up on the first line: nothing
            {5, 2, "S0|  S1|S2|S3|S4|S5|"}, // Move Down on the last line: nothing
            {4, 0, "S4|  S1|S2|S3|S0|S5|"}, // Move First on line 4 of 6 swaps lines 4 and 0
            {1, 3, "S4|S5|S2|S3|S0|  S1|"}, // Move Last swaps with the last line
            {2, 1, "S4|S2|S5|S3|S0|  S1|"}, // Move Up
        };
        for (auto& m : moves) {
            editor->Memo->SetCaretPos(TPoint{0, m.line});
            editor->MoveSubjects(m.kind);
            AnsiString joined = TbSub->Subject->AsString();
            joined = StringReplace(joined, "\r\n", "|", {rfReplaceAll});
            EXPECT_EQ(joined, m.after) << "line " << m.line << " kind " << m.kind;
        }
        // The moved line is the selection: the last move put "S2" on line 1.
        EXPECT_EQ(editor->Memo->GetCaretPos().Y, 1);
        EXPECT_EQ(editor->Memo->SelText(), "S2");
        // A 17 x 16 picture is refused, 16 x 16 becomes the course's icon.
        editor->SetIconFromFile(wide);
        EXPECT_TRUE(TbSub->Icon->IsNull());
        editor->SetIconFromFile(small);
        EXPECT_FALSE(TbSub->Icon->IsNull());
        THilite* hilite = DM->Diary->RHiliteList()->FindHilite("Intensive");
        ASSERT_NE(hilite, nullptr);
        EXPECT_NE(hilite->Icon(), nullptr);
        EXPECT_EQ(editor->SampleLesson.Subject, "S4");
        Shoot(editor, "people_edit_subjects");
        editor->InternalLinks->SetPageNumber(2);
        Shoot(editor, "people_edit_subjects_highlights");
    });
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"The image is too large\rMax size is 16x16 pixels"});
    EXPECT_EQ(Net.Notices, std::vector<int>{500});
}

// A course added in the editor is given its colours at once: Background on the new course opens the colour
// chooser and the chosen colour is stored and painted, without closing the editor first.
TEST_F(Subjects, ACourseJustAddedTakesItsBackgroundColour) {
    TColor stored = 0, painted = 0;
    bool chooserShown = false;
    RunSubjects([&](TFEditSubjects* editor) {
        AnswerNextModal([](TCustomForm* f) {
            auto* edit = dynamic_cast<TCustomEdit*>(f->FindComponent("Edit1"));
            ASSERT_NE(edit, nullptr) << f->Name();
            ProcessPendingEvents(); // the dialog is the active window, as when the user types
            edit->SetFocus();
            SimulateText(edit, "Motorway");
            SimulateKey(edit, VK_RETURN);
        });
        dynamic_cast<TImgLink*>(editor->FindComponent("NewRec"))->Click();
        ASSERT_EQ(TbSub->Course->AsString(), "Motorway");
        AnswerNextModal([&](TCustomForm* f) {
            chooserShown = true;
            auto* list = dynamic_cast<TComboBox*>(f->FindComponent("SystemColors"));
            ASSERT_NE(list, nullptr) << f->Name();
            list->SetItemIndex(NamedColorIndex(TColor(0x0000FF)));
            f->SetModalResult(mrOk);
        });
        editor->InternalLinks->SetPageNumber(2);
        dynamic_cast<TImgLink*>(editor->FindComponent("lColorBk"))->Click();
        stored = TbSub->ColorBk->RAsColor();
        if (THilite* hilite = DM->Diary->RHiliteList()->FindHilite("Motorway")) painted = hilite->Background;
    });
    EXPECT_TRUE(chooserShown);
    EXPECT_EQ(stored, TColor(0x0000FF));
    EXPECT_EQ(painted, TColor(0x0000FF));
    // Once the editor is closed the diary's list still holds the course with its colour.
    THilite* hilite = DM->Diary->RHiliteList()->FindHilite("Motorway");
    ASSERT_NE(hilite, nullptr);
    EXPECT_EQ(hilite->Background, TColor(0x0000FF));
}

// The subject links work on the lines the box shows: a line typed and not yet saved is moved and sorted
// with the others, never dropped by the move's write.
TEST_F(Subjects, TheSubjectLinksKeepTheLinesJustTyped) {
    AddCourse();
    RunSubjects([&](TFEditSubjects* editor) {
        GoTo("Intensive");
        editor->Memo->SetFocus();
        editor->Memo->SetCaretPos(TPoint{2, 5});
        SimulateKey(editor->Memo, VK_RETURN);
        SimulateText(editor->Memo, "Alpha");
        ASSERT_EQ(editor->Memo->GetCaretPos().Y, 6);
        editor->SbjUp->Click();
        const auto stored = [] { return std::string(StringReplace(TbSub->Subject->AsString(), "\r\n", "|", {rfReplaceAll})); };
        EXPECT_EQ(stored(), "S0|  S1|S2|S3|S4|Alpha|S5|");
        EXPECT_EQ(editor->Memo->SelText(), "Alpha");
        // A word typed at the end of a line, then Sort: the word stays.
        editor->Memo->SetCaretPos(TPoint{2, 0});
        SimulateText(editor->Memo, "x");
        editor->SbjSort->Click();
        EXPECT_EQ(stored(), "  S1|Alpha|S0x|S2|S3|S4|S5|");
    });
}

} // namespace
} // namespace people_test
