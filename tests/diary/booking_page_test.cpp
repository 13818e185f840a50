// The booking page on a real diary: when it opens, what its lesson fields write, the overlap question
// before a post (also for a week the grid does not show), the kinds, the DNB to-do list and deleting.

#include <fstream>

#include "../face/picture.h"
#include "data/dm_diary.h"
#include "data/net_seam.h"
#include "data/netrec.h"
#include "data/dm_session.h"
#include "foundation/fn_files.h"
#include "platform/rtl/files.h"
#include "diary/celledit.h"
#include "diary/blockbook.h"
#include "face/fcedit_value.h"
#include "diary/booktest.h"
#include "diary/chargeback.h"
#include "foundation/fn_money.h"
#include "platform/rtl/format.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "platform/dataset/db.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "face/fcmemo.h"
#include "platform/vcl/actnlist.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "real_diary_fixture.h"
#include "shell/diary_seam.h"
#include "shell/people_seam.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "shell/reports_seam.h"
#include "platform/html/webbrowser.h"
#include "foundation/fn_system.h"
#include <algorithm>

namespace diary_test {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// Types the text into a data-aware edit as a user would: the record goes into editing and the edit's
// text is the one written when the row is posted.
void Type(TDBEditCo* edit, const AnsiString& text) {
    ASSERT_TRUE(edit->DataLink()->Edit());
    edit->SetText(text);
    edit->DataLink()->Modified();
}

// The diary's overlap question, answered and recorded.
class TOverlapDiary : public TDiaryNeighbour {
public:
    bool AskAcceptOverlap(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3, const AnsiString& t4,
                          const AnsiString& t5) override {
        Asked.push_back(t1 + "|" + t2 + "|" + t3 + "|" + t4 + "|" + t5);
        return Accept;
    }
    // The program's own block booking dialog, noted.
    bool BookLessonBlock(const AnsiString& pupKey, int start, TDateTime date) override {
        Blocks.push_back(pupKey + " " + IntToStr(start) + " " + FormatDateTime("yyyy-mm-dd", date));
        return ::BookLessonBlock(pupKey, start, date);
    }
    std::vector<AnsiString> Asked;
    std::vector<AnsiString> Blocks;
    bool Accept = false;
};

// Updates for the lesson's owner wait elsewhere.
class TWaitingNet : public TDataNetNeighbour {
public:
    int CheckImailWaits(int ovuID, char) override {
        Checked.push_back(ovuID);
        return Waiting;
    }
    std::vector<int> Checked;
    int Waiting = 3;
};

class BookingPage : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        InstallDiaryNeighbour(&diary);
        amy = OpenDiaryWithBob();
        // The grid's own overlap question goes to the same recorder, as the main window routes it.
        Grid()->OnShowOverlap = [this](const AnsiString& a, const AnsiString& b, const AnsiString& c,
                                       const AnsiString& d, const AnsiString& e) {
            return diary.AskAcceptOverlap(a, b, c, d, e);
        };
        Grid()->ResetDate(Day(12));
    }
    void TearDown() override {
        InstallDiaryNeighbour(nullptr);
        InstallDataNetNeighbour(nullptr);
        TRealDiaryTest::TearDown();
    }
    // Opens the page on the lesson with the action run once it shows; EditBooking's answer.
    bool Open(const AnsiString& lessonKey, std::function<void(TFCellEdit*)> action) {
        EXPECT_TRUE(TbLsn->LocateSID(lessonKey));
        AnswerNextModal([action](TCustomForm* form) {
            auto* page = dynamic_cast<TFCellEdit*>(form);
            ASSERT_NE(page, nullptr);
            ProcessPendingEvents();
            action(page);
        });
        const bool changed = EditBooking();
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
        return changed;
    }
    static void Exit(TFCellEdit* page) { page->BtnOK->Click(); }
    // The lesson's stored row read back.
    static AnsiString Row(const AnsiString& key) {
        EXPECT_TRUE(TbLsn->LocateSID(key));
        return FormatDateTime("yyyy-mm-dd", TbLsn->LsnDate->AsDateTime()) + " " + TbLsn->LsnTime->DisplayText() + "+" +
               IntToStr(TbLsn->Dura->AsInteger()) + " " + TbLsn->LsnKind->DisplayText() + " " +
               TbLsn->Status->DisplayText() + " [" + TbLsn->Course->AsString() + "] [" + TbLsn->Subject->AsString() +
               "]";
    }

    TOverlapDiary diary;
    AnsiString amy;
};

TEST_F(BookingPage, OpensOnceAndNotWhileUpdatesForTheLessonWaitElsewhere) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    // A second request while the page is open opens nothing.
    bool second = true;
    Open(key, [&](TFCellEdit* page) {
        second = EditBooking();
        Exit(page);
    });
    EXPECT_FALSE(second);

    // Updates for Bob's diary wait on the Switchboard: the lock's text as a warning, no page; OK asks the
    // main window for the diary-updates window.
    TWaitingNet net;
    InstallDataNetNeighbour(&net);
    const auto savedMode = Switchboard.Mode;
    Switchboard.Mode = sm_LiveData;
    ASSERT_TRUE(TbLsn->LocateSID(key));
    AnswerNextModalWith(mrOk);
    Boxes.Answers.push_back(false);
    EXPECT_FALSE(EditBooking());
    EXPECT_EQ(PendingModalAnswers(), 1) << "the page did not open";
    ClearTestAnswers();
    Switchboard.Mode = savedMode;
    EXPECT_EQ(net.Checked, std::vector<int>{7});
    EXPECT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back(), LastJixError);
}

TEST_F(BookingPage, TheLessonsFieldsAreSavedAndTheGridFollows) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    Grid()->RCourseList()->Add("Motorway");
    const bool changed = Open(key, [&](TFCellEdit* page) {
        EXPECT_EQ(page->Caption(), "Bookings");
        EXPECT_EQ(page->EdOvu->Text(), "Bob Baker");
        Type(page->EdDate, "13/03/2025");
        Type(page->EdTime, "11:30");
        Type(page->EdDura, "01:30");
        Type(page->CbCourse, "Motorway");
        Type(page->CbSubject, "Roundabouts");
        page->CbStatus->WPkStrsItemIndex(1);
        Exit(page);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(Row(key), "2025-03-13 11:30+90 Lesson Cancelled [Motorway] [Roundabouts]");
    // The grid shows the lesson where it went, selected.
    EXPECT_TRUE(Grid()->IsLessonDisplayed(key));
    EXPECT_EQ(Grid()->GetDate(), Day(13));
    EXPECT_TRUE(diary.Asked.empty());
}

// Ctrl+Enter is Exit's key wherever the focus is, the memos included; Enter alone exits from nowhere
// (in a memo it is a new line).
TEST_F(BookingPage, CtrlEnterExitsAlsoFromTheMemosAndEnterAloneDoesNot) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    struct TCase {
        const char* What;
        std::function<TWinControl*(TFCellEdit*)> Control;
        TShiftState Shift;
        bool Exits;
    };
    const TCase cases[] = {
        {"Ctrl+Enter in the instructor memo", [](TFCellEdit* p) { return p->MemoOvu; }, ssCtrl, true},
        {"Ctrl+Enter in the progress memo", [](TFCellEdit* p) { return p->MemoProgress; }, ssCtrl, true},
        {"Ctrl+Enter in an edit", [](TFCellEdit* p) { return p->EdSID; }, ssCtrl, true},
        {"Enter in the instructor memo", [](TFCellEdit* p) { return p->MemoOvu; }, 0, false},
        {"Enter in an edit", [](TFCellEdit* p) { return p->EdSID; }, 0, false},
    };
    for (const TCase& c : cases) {
        TModalResult result = mrNone;
        Open(key, [&](TFCellEdit* page) {
            TWinControl* control = c.Control(page);
            control->SetFocus();
            ProcessPendingEvents();
            SimulateKey(control, VK_RETURN, c.Shift);
            ProcessPendingEvents();
            result = page->ModalResult();
            if (result == mrNone) Exit(page);
        });
        EXPECT_EQ(result == mrOk, c.Exits) << c.What;
    }
}

// The status picked from its list with the keys: the red frame shows while the booking is cancelled, at
// once, and goes when it is booked again; the status chosen last is the one written on Exit.
TEST_F(BookingPage, TheRedFrameFollowsTheStatusPickedAndTheStatusIsWritten) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    auto pick = [](TFCellEdit* page, Word key) {
        page->CbStatus->SetFocus();
        SimulateKey(page->CbStatus, VK_DOWN, ssAlt);
        SimulateKey(page->CbStatus, key);
        SimulateKey(page->CbStatus, VK_RETURN);
        ProcessPendingEvents();
    };
    Open(key, [&](TFCellEdit* page) {
        EXPECT_FALSE(page->CancelFrame->Visible());
        pick(page, VK_DOWN);
        EXPECT_EQ(page->CbStatus->Text(), "Cancelled");
        EXPECT_TRUE(page->CancelFrame->Visible()) << "no red frame around a cancelled booking";
        pick(page, VK_UP);
        EXPECT_EQ(page->CbStatus->Text(), "Booked");
        EXPECT_FALSE(page->CancelFrame->Visible());
        pick(page, VK_DOWN);
        Exit(page);
    });
    EXPECT_EQ(Row(key), "2025-03-12 10:00+60 Lesson Cancelled [] []");
    Open(key, [&](TFCellEdit* page) {
        EXPECT_TRUE(page->CancelFrame->Visible()) << "reopened on a cancelled booking";
        Exit(page);
    });
}

TEST_F(BookingPage, AKindOtherThanLessonClearsTheSubjectAndPostsAtOnce) {
    struct {
        int kind;
        const char* row;
        int page;
    } cases[] = {{1, "2025-03-12 10:00+60 Test Booked [] []", 1},
                 {2, "2025-03-12 10:00+60 DNB Booked [] []", 2},
                 {0, "2025-03-12 10:00+60 Lesson Booked [] [Parking]", 0}};
    for (const auto& c : cases) {
        const AnsiString key = AddLesson(Day(12) + c.kind * 0, 600 + 0, 60, amy);
        ASSERT_TRUE(TbLsn->LocateSID(key));
        ASSERT_TRUE(TbLsn->Edit(true));
        TbLsn->Subject->SetAsString("Parking");
        ASSERT_TRUE(TbLsn->Post(true));
        // Only the kind's own booking on the day, so no overlap is asked.
        Open(key, [&](TFCellEdit* page) {
            page->CbKind->WPkStrsItemIndex(c.kind);
            EXPECT_EQ(TbLsn->DataSet()->State(), dsBrowse) << "posted at once";
            EXPECT_EQ(page->BookPages->PageNumber(), c.page);
            EXPECT_EQ(page->DnbPanel->Visible(), c.kind == 2);
            EXPECT_EQ(page->MemoProgress->Visible(), c.kind != 2);
            Exit(page);
        });
        EXPECT_EQ(Row(key), c.row) << c.kind;
        ASSERT_EQ(TbLsn->DeleteLesson(key, false), 1);
        Grid()->LoadWeekData();
    }
    EXPECT_TRUE(diary.Asked.empty());
}

TEST_F(BookingPage, ARefusedOverlapKeepsTheRowInEditAndWritesNothing) {
    const AnsiString first = AddLesson(Day(12), 540, 60, amy);
    const AnsiString key = AddLesson(Day(12), 660, 60, amy);
    Grid()->LoadWeekData();
    diary.Accept = false;
    Open(key, [&](TFCellEdit* page) {
        Type(page->EdTime, "09:30");
        page->SaveBtn->Click();
        EXPECT_EQ(TbLsn->DataSet()->State(), dsEdit);
        // The user puts the time back and leaves.
        Type(page->EdTime, "11:00");
        Exit(page);
    });
    ASSERT_EQ(diary.Asked.size(), 1u);
    EXPECT_EQ(diary.Asked[0], "Wed, 12 Mar 2025|09:00|10:00|09:30|10:30");
    EXPECT_EQ(Row(key), "2025-03-12 11:00+60 Lesson Booked [] []");

    // Accepted, the lesson is written over the other one.
    diary.Accept = true;
    Open(key, [&](TFCellEdit* page) {
        Type(page->EdTime, "09:30");
        Exit(page);
    });
    EXPECT_EQ(diary.Asked.size(), 2u);
    EXPECT_EQ(Row(key), "2025-03-12 09:30+60 Lesson Booked [] []");
    Grid()->LoadWeekData();
    EXPECT_TRUE(Grid()->IsLessonDisplayed(key));
    EXPECT_TRUE(Grid()->IsLessonDisplayed(first));
}

// A lesson booked in the shown week after the grid loaded it (another computer's booking) is not on the
// grid; the page still finds the clash in the database instead of writing a double booking unasked.
TEST_F(BookingPage, ALessonBookedSinceTheWeekWasLoadedIsStillAClash) {
    const AnsiString key = AddLesson(Day(12), 660, 60, amy);
    Grid()->LoadWeekData();
    const AnsiString later = AddLesson(Day(12), 540, 60, amy);
    ASSERT_FALSE(Grid()->IsLessonDisplayed(later));
    diary.Accept = false;
    Open(key, [&](TFCellEdit* page) {
        Type(page->EdTime, "09:30");
        page->SaveBtn->Click();
        EXPECT_EQ(TbLsn->DataSet()->State(), dsEdit) << "refused: still in edit";
        Type(page->EdTime, "11:00");
        Exit(page);
    });
    ASSERT_EQ(diary.Asked.size(), 1u);
    EXPECT_NE(diary.Asked[0].find("|09:00|10:00|09:30|10:30"), std::string::npos) << diary.Asked[0];
    EXPECT_EQ(Row(key), "2025-03-12 11:00+60 Lesson Booked [] []");
}

TEST_F(BookingPage, ALessonTakenToAWeekNotShownIsTestedAgainstTheDatabase) {
    // Next week's Wednesday has a lesson at 10:00; the grid shows this week.
    AddLesson(Day(19), 600, 60, amy);
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    const AnsiString other = AddLesson(Day(14), 600, 60, amy);
    Grid()->ResetDate(Day(12));
    Open(key, [&](TFCellEdit* page) {
        Type(page->EdDate, "19/03/2025");
        page->SaveBtn->Click();
        EXPECT_EQ(TbLsn->DataSet()->State(), dsEdit) << "refused: still in edit";
        // Back in the shown week, a free hour.
        Type(page->EdDate, "13/03/2025");
        Type(page->EdTime, "11:30");
        Exit(page);
    });
    EXPECT_EQ(TbLsn->SIDField->AsString(), key) << "the lesson stays current";
    EXPECT_EQ(Grid()->WeekStart(), Day(10));
    ASSERT_EQ(diary.Asked.size(), 1u);
    EXPECT_EQ(diary.Asked[0], "Wed, 19 Mar 2025|10:00|11:00|10:00|11:00");
    EXPECT_EQ(Row(key), "2025-03-13 11:30+60 Lesson Booked [] []");
    Grid()->LoadWeekData();
    EXPECT_TRUE(Grid()->IsLessonDisplayed(key));
    EXPECT_TRUE(Grid()->IsLessonDisplayed(other));
}

TEST_F(BookingPage, ALessonWithoutPupilsWarnsOnExitButADnbDoesNot) {
    const AnsiString lesson = AddLesson(Day(12), 600, 60, "");
    const AnsiString dnb = AddLesson(Day(13), 600, 60, "", LsnKindDNB);
    Open(lesson, [](TFCellEdit* page) { Exit(page); });
    EXPECT_TRUE(Boxes.Has("A pupil is not assigned to the lesson"));
    Boxes.Shown.clear();
    Open(dnb, [](TFCellEdit* page) { Exit(page); });
    EXPECT_FALSE(Boxes.Has("A pupil is not assigned to the lesson"));
}

TEST_F(BookingPage, ANewDnbSubjectJoinsTheToDoListOnlyWithTheOptionOn) {
    const AnsiString key = AddLesson(Day(12), 600, 60, "", LsnKindDNB);
    const std::string file = ToOSPath(PathPickLists() + "DnbToDo.lst");
    for (bool option : {false, true}) {
        SetAPLO(256, option);
        Open(key, [&](TFCellEdit* page) {
            Type(page->CbSubject, option ? "Car service" : "Dentist");
            Exit(page);
        });
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!option)
            EXPECT_TRUE(text.empty()) << "the list file is not touched";
        else
            EXPECT_EQ(text, "Birthday\r\nParty\r\nCar service\r\n");
    }
    SetAPLO(256, false);
}

TEST_F(BookingPage, DeletingTheOnlyLessonClosesThePageAndTheDiaryGoesToToday) {
    const AnsiString key = AddLesson(Day(19), 600, 60, amy);
    Grid()->ResetDate(Day(19));
    Boxes.Answers = {true, true};
    TModalResult result = mrNone;
    Open(key, [&](TFCellEdit* page) {
        page->DelRec->Click();
        result = page->ModalResult();
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(Boxes.Has("Are you sure you want to delete selected lesson?\rDate: "));
    EXPECT_TRUE(TbLsn->DataSet()->IsEmpty());
    EXPECT_EQ(Grid()->GetDate(), Day(12)) << "today";
}

// Deleting a lesson moves the page to the next one: the long date beside the date edit names the same
// day as the edit.
TEST_F(BookingPage, AfterADeleteTheLongDateAndTheDateEditShowTheSameLesson) {
    const AnsiString key = AddLesson(Day(13), 600, 60, amy);
    AddLesson(Day(14), 660, 60, amy);
    Grid()->LoadWeekData();
    Boxes.Answers = {true, true};
    AnsiString shown, longDate;
    Open(key, [&](TFCellEdit* page) {
        EXPECT_EQ(page->LabLongDate->Caption(), "Thursday, 13 March 2025");
        page->DelRec->Click();
        ProcessPendingEvents();
        shown = page->EdDate->Text();
        longDate = page->LabLongDate->Caption();
        Exit(page);
    });
    EXPECT_EQ(shown, "14/03/2025");
    EXPECT_EQ(longDate, "Friday, 14 March 2025");
}

// The lesson the page moves to after a delete shows its own kind and status: the test's page with its
// pick-up time and no course, and the red frame of a cancelled booking.
TEST_F(BookingPage, AfterADeleteThePageShowsTheKindAndStatusOfTheLessonItMovesTo) {
    AddLesson(Day(12), 540, 60, amy, LsnKindTest, LsnStatusCancelled);
    const AnsiString key = AddLesson(Day(13), 600, 60, amy);
    AddLesson(Day(14), 660, 60, amy, LsnKindTest, LsnStatusCancelled);
    Grid()->LoadWeekData();
    Boxes.Answers = {true, true};
    Open(key, [&](TFCellEdit* page) {
        EXPECT_EQ(page->BookPages->PageNumber(), 0);
        EXPECT_FALSE(page->CancelFrame->Visible());
        page->DelRec->Click();
        ProcessPendingEvents();
        EXPECT_EQ(page->ModalResult(), mrNone);
        EXPECT_NE(TbLsn->SIDField->AsString(), key);
        EXPECT_EQ(page->CbKind->Text(), "Test");
        EXPECT_EQ(page->BookPages->PageNumber(), 1) << "the test's page";
        EXPECT_EQ(page->LabTime->Caption(), "&Pickup:");
        EXPECT_FALSE(page->CbCourse->Visible()) << "a course offered for a test";
        EXPECT_TRUE(page->CancelFrame->Visible()) << "no red frame around the cancelled booking";
        Exit(page);
    });
}

// "New Lesson" and "New Test" open the block booking for the row's pupil at the lesson's start and date;
// "Book all" there books while the page is open underneath: no table error, the week stays where it was,
// and the page closes with OK. Cancel there books nothing and keeps the page open.
TEST_F(BookingPage, NewLessonAndNewTestBookABlockWhileThePageIsOpen) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    Grid()->LoadWeekData();
    struct TCase {
        const char* Link;
        const char* Time; // typed into the block booking's "Time:"; nullptr: Cancel
        int Lessons;      // on the day afterwards
    };
    const TCase cases[] = {{"NewRec", nullptr, 1}, {"NewRec", "1200", 2}, {"NewTest", "1400", 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Link) + " " + (c.Time ? c.Time : "cancel"));
        diary.Blocks.clear();
        Boxes.Shown.clear();
        TModalResult result = mrNone;
        Open(key, [&](TFCellEdit* page) {
            AnswerNextModal([&](TCustomForm* form) {
                auto* block = dynamic_cast<TFBlockBook*>(form);
                ASSERT_NE(block, nullptr);
                ProcessPendingEvents();
                EXPECT_EQ(block->eTime->Text(), "10:00");
                if (!c.Time) {
                    SimulateClick(block->BtnCancel, 4, 4);
                    return;
                }
                block->eTime->SetFocus();
                block->eTime->SelectAll();
                SimulateKey(block->eTime, VK_DELETE);
                SimulateText(block->eTime, c.Time);
                SimulateClick(block->BtnOK, 4, 4);
            });
            auto* link = dynamic_cast<TControl*>(page->FindComponent(c.Link));
            ASSERT_NE(link, nullptr);
            SimulateClick(link, 4, 4);
            ProcessPendingEvents();
            result = page->ModalResult();
            if (result == mrNone) Exit(page);
        });
        EXPECT_EQ(diary.Blocks, std::vector<AnsiString>{amy + " 600 2025-03-12"});
        EXPECT_EQ(result, c.Time ? mrOk : mrNone);
        EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
        int lessons = 0;
        TDataSet* ds = TbLsn->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            if (TbLsn->LsnDate->AsDateTime() == Day(12)) ++lessons;
        EXPECT_EQ(lessons, c.Lessons);
        // The week shown is the lesson's, with every lesson of the day in it.
        EXPECT_EQ(Grid()->WeekStart(), Day(10));
        EXPECT_EQ(Grid()->LessonsCount, c.Lessons);
    }
}

// The captions' keys lead to their boxes from wherever the keys are (the pupils grid here): Alt+D and
// Alt+T take what is then typed into the date and the start, which the page writes on Exit.
TEST_F(BookingPage, TheCaptionsKeysLeadToTheirBoxes) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    Open(key, [&](TFCellEdit* page) {
        struct {
            Word Key;
            TWinControl* Box;
        } const cases[] = {{'D', page->EdDate},  {'T', page->EdTime},     {'B', page->CbStatus},
                           {'C', page->CbCourse}, {'S', page->CbSubject}};
        for (const auto& c : cases) {
            page->PupGrid->SetFocus();
            ProcessPendingEvents();
            SimulateKey(page->PupGrid, c.Key, ssAlt);
            ProcessPendingEvents();
            EXPECT_TRUE(c.Box->Focused()) << "Alt+" << char(c.Key);
        }
        page->PupGrid->SetFocus();
        SimulateKey(page->PupGrid, 'D', ssAlt);
        page->EdDate->SelectAll();
        SimulateText(page->EdDate, "13032025");
        SimulateKey(page->EdDate, 'T', ssAlt);
        page->EdTime->SelectAll();
        SimulateText(page->EdTime, "1115");
        Exit(page);
    });
    EXPECT_EQ(Row(key), "2025-03-13 11:15+60 Lesson Booked [] []");
}

// What is typed into the date, start, duration and test start is read by the editor of its kind: an
// emptied or unreadable value is refused under the box, the focus stays there and nothing is written;
// Ctrl with Up or Down rolls the value.
TEST_F(BookingPage, TheLessonsValuesAreTypedAndRefusedByTheirKind) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    struct TCase {
        const char* What;
        TfcDbEditScroll* TFCellEdit::*Edit;
        const char* Typed; // after the box was emptied; nullptr: left empty
        const char* Message;
    };
    const TCase cases[] = {
        {"time emptied", &TFCellEdit::EdTime, nullptr, "Field 'Time' must have a value"},
        {"duration emptied", &TFCellEdit::EdDura, nullptr, "Field 'Duration' must have a value"},
        {"date emptied", &TFCellEdit::EdDate, nullptr, "Field 'Date' must have a value"},
        {"no 31 February", &TFCellEdit::EdDate, "31022026",
         "Invalid value for the field Date\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
        {"duration too short", &TFCellEdit::EdDura, "0010",
         "Invalid value for the field Duration\rThe allowed range is 00:15 to 23:45"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Open(key, [&](TFCellEdit* page) {
            TfcDbEditScroll* edit = page->*c.Edit;
            edit->SetFocus();
            ProcessPendingEvents();
            const AnsiString stored = edit->Text();
            edit->SelectAll();
            SimulateKey(edit, VK_DELETE);
            if (c.Typed) SimulateText(edit, c.Typed);
            const unsigned refusals = ValueRefusals;
            SimulateClick(page->BtnOK, 4, 4);
            ProcessPendingEvents();
            EXPECT_GT(ValueRefusals, refusals);
            EXPECT_EQ(ErrHint->HintText(), c.Message);
            EXPECT_TRUE(edit->Focused()) << "the focus is not back in the refused box";
            EXPECT_EQ(page->ModalResult(), mrNone) << "the page closed";
            // Esc drops what was typed: the box shows the lesson's value again and the page stays; a
            // second Esc closes it.
            SimulateKey(page, VK_ESCAPE);
            ProcessPendingEvents();
            EXPECT_EQ(edit->Text(), stored);
            EXPECT_FALSE(ErrHint->ErrShowing());
            EXPECT_EQ(page->ModalResult(), mrNone) << "the first Esc closed the page";
            SimulateKey(page, VK_ESCAPE);
            ProcessPendingEvents();
        });
        EXPECT_EQ(Row(key), "2025-03-12 10:00+60 Lesson Booked [] []");
    }
    EXPECT_TRUE(diary.Asked.empty());

    // Ctrl+Up a day later and a minute later, Ctrl+Down a quarter of an hour shorter; the long date
    // beside the date edit follows.
    AnsiString longDate;
    Open(key, [&](TFCellEdit* page) {
        for (auto [edit, key] : {std::pair{page->EdDate, VK_UP}, std::pair{page->EdTime, VK_UP},
                                 std::pair{page->EdDura, VK_DOWN}}) {
            edit->SetFocus();
            ProcessPendingEvents();
            SimulateKey(edit, Word(key), ssCtrl);
        }
        SimulateClick(page->BtnOK, 4, 4);
        longDate = page->LabLongDate->Caption();
    });
    EXPECT_EQ(Row(key), "2025-03-13 10:01+45 Lesson Booked [] []");
    EXPECT_EQ(longDate, "Thursday, 13 March 2025");
}

// Times typed so that the lesson would run past midnight: the page says what it is cut to before the row
// is written; Cancel keeps the row in edit and writes nothing, OK writes the lesson ending at 23:59.
TEST_F(BookingPage, ALessonPastMidnightIsCutOnlyAfterTheUserWasTold) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Boxes.Shown.clear();
        Boxes.Answers = {ok};
        Open(key, [&](TFCellEdit* page) {
            auto type = [&](const char* time, const char* duration) {
                for (auto [edit, text] : {std::pair{page->EdTime, time}, std::pair{page->EdDura, duration}}) {
                    edit->SetFocus();
                    ProcessPendingEvents();
                    edit->SelectAll();
                    SimulateKey(edit, VK_DELETE);
                    SimulateText(edit, text);
                }
            };
            type("2230", "0200");
            page->SaveBtn->Click();
            EXPECT_EQ(TbLsn->DataSet()->State(), ok ? dsBrowse : dsEdit);
            // Refused, the user goes back to the times the lesson had.
            if (!ok) type("1000", "0100");
            SimulateClick(page->BtnOK, 4, 4);
        });
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0], "A lesson at 22:30 for 02:00 would run past midnight.\rIt will end at 23:59 and last "
                                  "01:29, and it is charged for that time.");
        EXPECT_EQ(Row(key), ok ? "2025-03-12 22:30+89 Lesson Booked [] []" : "2025-03-12 10:00+60 Lesson Booked [] []");
    }
}

// The instructor box has its ellipsis knob: the picker opens on the current instructor.
TEST_F(BookingPage, TheInstructorsKnobOpensThePicker) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    struct TPicker : TPeopleNeighbour {
        bool PickOvuID(int& ovu) override {
            Opened.push_back(ovu);
            return false;
        }
        std::vector<int> Opened;
    } people;
    InstallPeopleNeighbour(&people);
    Open(key, [&](TFCellEdit* page) {
        ASSERT_NE(page->EdOvu->Knopka(), nullptr);
        EXPECT_TRUE(page->EdOvu->Knopka()->Visible());
        SimulateClick(page->EdOvu->Knopka(), 4, 4);
        Exit(page);
    });
    InstallPeopleNeighbour(nullptr);
    EXPECT_EQ(people.Opened, std::vector<int>{7});
}

TEST_F(BookingPage, ADiaryErrorLineOpensItsLessonOnThePage) {
    const AnsiString other = AddLesson(Day(11), 600, 60, amy);
    const AnsiString lost = AddLesson(Day(12), 1380, 90, amy);
    ASSERT_TRUE(TbLsn->LocateSID(other));
    TStringList errors;
    errors.Add(lost + "=Overflow; Date: 12/03/2025; Time: 23:00 - 00:30");
    AnsiString opened;
    AnswerNextModal([](TCustomForm* form) {
        auto* f = dynamic_cast<TFDiaryErrors*>(form);
        ASSERT_NE(f, nullptr);
        f->List->SetItemIndex(0);
        f->BtnEdit->Click();
        EXPECT_EQ(f->List->Items()->Count(), 1) << "the list stays";
        f->BtnClose->Click();
    });
    AnswerNextModal([&](TCustomForm* form) {
        opened = TbLsn->SIDField->AsString();
        dynamic_cast<TFCellEdit*>(form)->BtnOK->Click();
    });
    ShowDiaryErrors(&errors);
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(opened, lost);
}

TEST_F(BookingPage, TheLinksPanelReopensOnThePageLastUsed) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    int first = -1, second = -1;
    Open(key, [&](TFCellEdit* page) {
        first = page->InternalLinks->PageNumber();
        page->InternalLinks->SetPageNumber(1);
        Exit(page);
    });
    Open(key, [&](TFCellEdit* page) {
        second = page->InternalLinks->PageNumber();
        Exit(page);
    });
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 1);
}

// The lessons lists keep their own lists when the page unbinds and binds its controls again around an
// operation (here "Edit Courses"): they never take the diary's Lessons table.
TEST_F(BookingPage, TheLessonsListsKeepTheirOwnListsAcrossAnOperation) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    const TDataSet *ovuBefore = nullptr, *ovuAfter = nullptr, *pupBefore = nullptr, *pupAfter = nullptr;
    Open(key, [&](TFCellEdit* page) {
        for (int leaf : {2, 3}) {
            page->InternalLinks->SetPageNumber(leaf);
            ProcessPendingEvents();
        }
        ovuBefore = page->OvuLsnGrid->DataSource()->DataSet();
        pupBefore = page->PupLsnGrid->DataSource()->DataSet();
        page->lEditCourses->Click();
        ovuAfter = page->OvuLsnGrid->DataSource() ? page->OvuLsnGrid->DataSource()->DataSet() : nullptr;
        pupAfter = page->PupLsnGrid->DataSource() ? page->PupLsnGrid->DataSource()->DataSet() : nullptr;
        Exit(page);
    });
    ASSERT_NE(ovuBefore, nullptr);
    ASSERT_NE(pupBefore, nullptr);
    EXPECT_NE(ovuBefore, TbLsn->DataSet());
    EXPECT_EQ(ovuAfter, ovuBefore);
    EXPECT_EQ(pupAfter, pupBefore);
}

TEST_F(BookingPage, TheLessonsPagesTakeThePageToTheLessonChosen) {
    const AnsiString first = AddLesson(Day(10), 600, 60, amy);
    const AnsiString second = AddLesson(Day(12), 540, 90, amy);
    const AnsiString third = AddLesson(Day(20), 660, 120, "");
    std::string calendarOn, title, hours, afterCalendar, afterOvu, afterPupil;
    int ovuRows = 0, pupRows = 0;
    Open(second, [&](TFCellEdit* page) {
        // Calendar: opens on the diary's date; a booked date chosen goes to its first lesson.
        page->InternalLinks->SetPageNumber(1);
        ProcessPendingEvents();
        calendarOn = FormatDateTime("yyyy-mm-dd", page->Calendar1->Date());
        picture::SaveGallery(*GrabControl(page), "booking-page-calendar");
        page->Calendar1->SetDate(Day(20));
        page->CalendarChosen();
        afterCalendar = TbLsn->SIDField->AsString();
        // The instructor's lessons: all three; the first chosen.
        page->InternalLinks->SetPageNumber(2);
        ProcessPendingEvents();
        TDataSet* ovuList = page->OvuLsnGrid->DataSource()->DataSet();
        ovuRows = ovuList->RecordCount();
        picture::SaveGallery(*GrabControl(page), "booking-page-instructor-lessons");
        ovuList->First();
        page->OvuLessonChosen();
        afterOvu = TbLsn->SIDField->AsString();
        // The pupil's lessons: Amy's two, with their hours; the last one chosen.
        page->InternalLinks->SetPageNumber(3);
        ProcessPendingEvents();
        TDataSet* pupList = page->PupLsnGrid->DataSource()->DataSet();
        pupRows = pupList->RecordCount();
        title = page->LabPupLessons->Caption();
        hours = page->LabPupHours->Caption();
        picture::SaveGallery(*GrabControl(page), "booking-page-pupil-lessons");
        pupList->Last();
        page->PupilLessonChosen();
        afterPupil = TbLsn->SIDField->AsString();
        Exit(page);
    });
    EXPECT_EQ(calendarOn, "2025-03-12");
    EXPECT_EQ(afterCalendar, third);
    EXPECT_EQ(ovuRows, 3);
    EXPECT_EQ(afterOvu, first);
    EXPECT_EQ(pupRows, 2);
    EXPECT_EQ(title, "Lessons for Amy Pond");
    EXPECT_EQ(hours, "Total Hours: 02:30");
    EXPECT_EQ(afterPupil, second);
}

TEST_F(BookingPage, SynchroniseIsOnWhileDiaryChangesAreTracked) {
    const AnsiString key = AddLesson(Day(12), 600, 60, amy);
    const Byte saved = Switchboard.Mode;
    for (TSwitchboardMode mode : {sm_None, sm_SaveNetRecord, sm_LiveData}) {
        Switchboard.Mode = mode;
        bool enabled = mode == sm_None;
        Open(key, [&](TFCellEdit* page) {
            enabled = page->bSynchronise->Enabled();
            Exit(page);
        });
        EXPECT_EQ(enabled, mode != sm_None) << int(mode);
    }
    Switchboard.Mode = saved;
}


// ============================================================================================ pupils

TEST(PaymentIconRule, PrepaidWinsThenHoldingThenTopUpThenInvoice) {
    struct TCase {
        int payKind;
        bool paidOut, invoice;
        TPaymentIcon icon;
    };
    for (const TCase& c : {TCase{1, true, true, piPrepaid}, TCase{1, false, false, piPrepaid},
                           TCase{2, false, false, piHolding}, TCase{2, false, true, piHolding},
                           TCase{0, true, true, piHolding}, TCase{3, true, true, piHolding},
                           TCase{3, false, true, piTopUp}, TCase{0, false, true, piInvoice},
                           TCase{4, false, true, piInvoice}, TCase{0, false, false, piNone},
                           TCase{4, false, false, piNone}})
        EXPECT_EQ(PaymentIcon(c.payKind, c.paidOut, c.invoice), c.icon)
            << c.payKind << " " << c.paidOut << " " << c.invoice;
}

// The pupil picker answers the next key of its script and records what it opened on.
class TPickingPeople : public TPeopleNeighbour {
public:
    bool PickPupilSID(AnsiString& pupil) override {
        OpenedOn.push_back(pupil);
        if (Picks.empty()) return false;
        pupil = Picks.front();
        Picks.pop_front();
        return true;
    }
    void ShowPupilProfile(const AnsiString& pupil, int page) override {
        Windows.push_back("profile " + pupil + " " + IntToStr(page));
    }
    void InsertNewPupil() override { Windows.push_back("new pupil"); }
    std::deque<AnsiString> Picks;
    std::vector<AnsiString> OpenedOn;
    std::vector<AnsiString> Windows;
};

class BookingPupils : public BookingPage {
protected:
    void SetUp() override {
        BookingPage::SetUp();
        InstallPeopleNeighbour(&people);
        rory = TbPup->AddPupil("Rory", "Williams");
        clara = TbPup->AddPupil("Clara", "Oswald");
        lesson = AddLesson(Day(12), 600, 60, amy, LsnKindLesson, LsnStatusBooked, 25);
        Grid()->LoadWeekData();
    }
    void TearDown() override {
        InstallPeopleNeighbour(nullptr);
        BookingPage::TearDown();
    }
    // The lesson's pupils in their order, each with its payment kind and invoice key when set.
    AnsiString Pupils() {
        EXPECT_TRUE(TbLsn->LocateSID(lesson));
        AnsiString list;
        TDataSet* ds = TbGrp->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (!list.empty()) list += ", ";
            list += TbGrp->PupName->AsString();
            if (TbGrp->PayKind->AsInteger() != 0) list += " kind " + IntToStr(TbGrp->PayKind->AsInteger());
            if (!TbGrp->InvSID->AsString().empty()) list += " inv " + TbGrp->InvSID->AsString();
        }
        return list;
    }
    // Gives the lesson's first row an invoice of the kind.
    void Invoice(const AnsiString& key, int kind) {
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        TbGrp->DataSet()->First();
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(key);
        TbGrp->PayKind->SetAsInteger(kind);
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    static void FirstRow() { TbGrp->DataSet()->First(); }

    TPickingPeople people;
    AnsiString rory, clara, lesson;
};

TEST_F(BookingPupils, PupilsAreAddedOrderedSortedAndRemoved) {
    people.Picks = {rory, clara};
    Open(lesson, [&](TFCellEdit* page) {
        page->AddPupilClick();
        page->AddPupilClick();
        // The picker opens on the current row's pupil.
        ASSERT_EQ(people.OpenedOn.size(), 2u);
        EXPECT_EQ(people.OpenedOn[0], amy);
        // Clara, the last, one place up; then Amy, the first, one place down.
        TbGrp->LocatePupil(clara);
        page->MovePupilClick(1);
        FirstRow();
        page->MovePupilClick(2);
        Exit(page);
    });
    EXPECT_EQ(Pupils(), "Clara Oswald, Amy Pond, Rory Williams");
    Open(lesson, [&](TFCellEdit* page) {
        page->SortPupilsClick();
        Exit(page);
    });
    EXPECT_EQ(Pupils(), "Amy Pond, Clara Oswald, Rory Williams");
    // Removing asks once while others stay; No keeps the row.
    Boxes.Shown.clear();
    Boxes.Answers = {false, true};
    Open(lesson, [&](TFCellEdit* page) {
        TbGrp->LocatePupil(rory);
        page->RemovePupilClick();
        TbGrp->LocatePupil(rory);
        page->RemovePupilClick();
        Exit(page);
    });
    EXPECT_EQ(Pupils(), "Amy Pond, Clara Oswald");
    EXPECT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_TRUE(Boxes.Has("Remove 'Rory Williams' from the list?"));
}

// With the audit trail on, a move and a sort each write one 'A' record per row of the lesson, in the
// rows' new order: the rows are rewritten with their after-post work off.
TEST_F(BookingPupils, ReorderingWritesTheAuditOfEveryRowOfTheLesson) {
    for (const AnsiString& pupil : {rory, clara}) {
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
        TbGrp->PupSID->SetAsString(pupil);
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    SetAPLO(Audit, true);
    const AnsiString file = AuditTbPath(SESN->GetDirectory(), "Groups") + "2025-03-12.audit";
    const auto lines = [&file] {
        TStringList list;
        if (FileExists(file)) LoadFromFileEx(file, list);
        std::vector<AnsiString> all;
        for (int i = 0; i < list.Count(); ++i) all.push_back(list[i]);
        return all;
    };
    // The pupils each new line names, in the lines' order; empty when a line is not an 'A' record.
    const auto named = [&](size_t from) {
        std::vector<AnsiString> pupils;
        const std::vector<AnsiString> all = lines();
        for (size_t i = from; i < all.size(); ++i) {
            const AnsiString command = AnsiString(1, RecCommandSep) + "A" + AnsiString(1, RecCommandSep);
            AnsiString who;
            for (const AnsiString& p : {amy, rory, clara})
                if (all[i].find(p) != AnsiString::npos) who = p;
            pupils.push_back(all[i].find(command) != AnsiString::npos ? who : AnsiString());
        }
        return pupils;
    };
    size_t before = lines().size();
    Open(lesson, [&](TFCellEdit* page) {
        TbGrp->LocatePupil(clara);
        page->MovePupilClick(1);
        EXPECT_EQ(named(before), (std::vector<AnsiString>{amy, clara, rory}));
        before = lines().size();
        page->SortPupilsClick();
        EXPECT_EQ(named(before), (std::vector<AnsiString>{amy, clara, rory})) << "sorted by first name";
        Exit(page);
    });
    SetAPLO(Audit, false);
    EXPECT_EQ(Pupils(), "Amy Pond, Clara Oswald, Rory Williams");
    // With the trail off nothing is written.
    before = lines().size();
    Open(lesson, [&](TFCellEdit* page) {
        page->MovePupilClick(2);
        Exit(page);
    });
    EXPECT_EQ(lines().size(), before);
}

TEST_F(BookingPupils, TheOnlyPupilIsRemovedAfterTwoYeses) {
    for (const auto& answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
        Boxes.Shown.clear();
        Boxes.Answers = answers;
        Open(lesson, [&](TFCellEdit* page) {
            page->RemovePupilClick();
            Boxes.Answers = {true};  // the exit's own question, if any
            Exit(page);
        });
        EXPECT_EQ(Pupils(), "Amy Pond");
        EXPECT_TRUE(Boxes.Has("This is the only pupil in the group."));
    }
    Boxes.Answers = {true, true, false};
    Open(lesson, [&](TFCellEdit* page) {
        page->RemovePupilClick();
        Boxes.Answers = {true};
        Exit(page);
    });
    EXPECT_EQ(Pupils(), "");
}

TEST_F(BookingPupils, APupilWithAnInvoiceIsNotChangedButAnotherOneIs) {
    Invoice("INV1", 0);
    people.Picks = {rory};
    Open(lesson, [&](TFCellEdit* page) {
        page->ChangePupilClick();
        Exit(page);
    });
    EXPECT_TRUE(people.OpenedOn.empty());
    EXPECT_TRUE(Boxes.Has("Cannot change pupil with an Invoice."));
    EXPECT_EQ(Pupils(), "Amy Pond inv INV1");
    // Without the invoice the picker's choice replaces the pupil.
    Invoice("", 0);
    Open(lesson, [&](TFCellEdit* page) {
        page->ChangePupilClick();
        Exit(page);
    });
    EXPECT_EQ(Pupils(), "Rory Williams");
}

TEST_F(BookingPupils, RemovingAPaymentMakesItCashOnlyAfterOk) {
    // A cash row without an invoice is only told so.
    Open(lesson, [&](TFCellEdit* page) {
        page->RemovePaymentClick();
        Exit(page);
    });
    EXPECT_TRUE(Boxes.Has("This payment is not assigned to any invoice"));
    Invoice("INV7", 1);
    for (const bool ok : {false, true}) {
        Boxes.Shown.clear();
        Boxes.Answers = {ok};
        Open(lesson, [&](TFCellEdit* page) {
            EXPECT_EQ(page->CurrentPaymentIcon(), piPrepaid);
            // The "Invoice" page's link.
            auto* link = dynamic_cast<TfcLink*>(page->FindComponent("lRemovePayment"));
            ASSERT_NE(link, nullptr);
            link->Click();
            Exit(page);
        });
        EXPECT_TRUE(Boxes.Has("Remove this payment from the Invoice and count it as cash"));
        EXPECT_EQ(Pupils(), ok ? "Amy Pond" : "Amy Pond kind 1 inv INV7");
    }
}

// A picture of the pupils' part: rows with the prepaid, holding-fee and invoice icons and a chargeback.
TEST_F(BookingPupils, Gallery) {
    Invoice("INV1", 1);
    struct TRow {
        AnsiString pupil, invoice, chargeback;
        int kind, charge, paid;
    };
    for (const TRow& r : {TRow{rory, "INV2", "", 2, 30, 30}, TRow{clara, "INV3", "EXP1", 0, 10, 0}}) {
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
        TbGrp->PupSID->SetAsString(r.pupil);
        TbGrp->InvSID->SetAsString(r.invoice);
        if (!r.chargeback.empty()) TbGrp->CbSID->SetAsString(r.chargeback);
        TbGrp->PayKind->SetAsInteger(r.kind);
        TbGrp->Charge->SetAsCurrency(Currency(r.charge));
        if (r.paid) TbGrp->IFee->SetAsCurrency(Currency(r.paid));
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    Open(lesson, [&](TFCellEdit* page) {
        ProcessPendingEvents();
        picture::SaveGallery(*GrabControl(page), "booking-page-pupils");
        for (const auto& [links, name] : {std::pair{6, "booking-page-group-links"}, std::pair{5, "booking-page-invoice-links"}}) {
            page->InternalLinks->SetPageNumber(links);
            ProcessPendingEvents();
            picture::SaveGallery(*GrabControl(page), name);
        }
        Exit(page);
    });
}

// The progress memo's grey label shows only while the memo is empty: going by the keys from a pupil
// with no comment to one with a comment leaves nothing of the label on the screen under the comment (a
// new text repaints only the lines it touched), and back again nothing of the comment under the label.
TEST_F(BookingPupils, TheProgressMemosLabelShowsOnlyWhileItIsEmpty) {
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    TbGrp->DataSet()->First();
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->DataSet()->FieldByName("PupProg")->SetAsString("Nervous at roundabouts");
    ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    ASSERT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
    TbGrp->PupSID->SetAsString(rory);
    ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    Open(lesson, [&](TFCellEdit* page) {
        page->PupGrid->SetFocus();
        ProcessPendingEvents();
        struct TStep {
            Word Key;
            const char* Comment;
        } steps[] = {{VK_DOWN, ""}, {VK_UP, "Nervous at roundabouts"}, {VK_DOWN, ""}};
        for (const TStep& step : steps) {
            SimulateKey(page->PupGrid, step.Key);
            ProcessPendingEvents();
            ASSERT_EQ(page->MemoProgress->Text(), step.Comment);
            const auto shown = GrabShownControl(page->MemoProgress);
            const auto fresh = GrabControl(page->MemoProgress);
            ASSERT_EQ(shown->Width(), fresh->Width());
            ASSERT_EQ(shown->Height(), fresh->Height());
            int differ = 0;
            for (int y = 0; y < fresh->Height(); ++y)
                for (int x = 0; x < fresh->Width(); ++x)
                    if (picture::At(*shown, x, y) != picture::At(*fresh, x, y)) ++differ;
            EXPECT_EQ(differ, 0) << "pixels the screen shows otherwise than a fresh paint, with '" << step.Comment
                                 << "'";
            if (::testing::Test::HasFailure()) {
                picture::SaveGallery(*shown, "booking-page-progress-memo-shown");
                break;
            }
        }
        Exit(page);
    });
}

// A lesson of three pupils shows all three in the pupils' grid as the page opens, above the totals bar.
TEST_F(BookingPupils, ThreePupilsShowAtOnceWhenThePageOpens) {
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    for (const AnsiString& pupil : {rory, clara}) {
        ASSERT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
        TbGrp->PupSID->SetAsString(pupil);
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    TbGrp->DataSet()->First();
    Open(lesson, [&](TFCellEdit* page) {
        ProcessPendingEvents();
        EXPECT_EQ(page->PupGrid->RowCount(), 4) << "the title and three pupils";
        EXPECT_EQ(page->PupGrid->VisibleRowCount(), 3);
        Exit(page);
    });
}

// A lesson made longer on the page is charged for its length at the pupil's rate it was charged at, and
// the pupils' grid totals the charges and the payments of the lesson.
TEST_F(BookingPupils, ALongerLessonIsChargedForItsLengthAndTheGridTotalsItsPupils) {
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    ASSERT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
    TbGrp->PupSID->SetAsString(rory);
    TbGrp->Charge->SetAsCurrency(Currency(30));
    TbGrp->IFee->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    AnsiString charges, paid;
    int bar = 0;
    Open(lesson, [&](TFCellEdit* page) {
        bar = page->PupGrid->SumBarHeight();
        Type(page->EdDura, "01:30");
        ASSERT_TRUE(page->SaveChanges(false));
        charges = TbGrp->Charge->GetSumStr();
        paid = TbGrp->IFee->GetSumStr();
        Exit(page);
    });
    EXPECT_EQ(bar, 39);
    EXPECT_EQ(charges, ValToMoney(Currency::FromRaw(375000 + 450000)));
    EXPECT_EQ(paid, ValToMoney(Currency(30)));
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    EXPECT_EQ(TbLsn->Dura->AsInteger(), 90);
    std::vector<std::string> rows;
    for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next())
        rows.push_back(std::string(CurrToStr(TbGrp->Charge->AsCurrency())));
    EXPECT_EQ(rows, (std::vector<std::string>{"37.5", "45"}));
}

// A comment typed for the pupil after the lesson was made longer (the pupil's row saved before the
// lesson) still charges the row for the new length when the page is left.
TEST_F(BookingPupils, AProgressCommentAfterALongerLengthStillChargesTheNewLength) {
    Open(lesson, [&](TFCellEdit* page) {
        page->EdDura->SetFocus();
        ProcessPendingEvents();
        SimulateKey(page->EdDura, 'A', ssCtrl);
        SimulateText(page->EdDura, "01:30");
        SimulateKey(page->EdDura, VK_TAB);
        ProcessPendingEvents();
        page->MemoProgress->SetFocus();
        ProcessPendingEvents();
        SimulateText(page->MemoProgress, "Good mirrors");
        page->EdDura->SetFocus();
        ProcessPendingEvents();
        Exit(page);
    });
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    EXPECT_EQ(TbLsn->Dura->AsInteger(), 90);
    TbGrp->DataSet()->First();
    EXPECT_EQ(std::string(CurrToStr(TbGrp->Charge->AsCurrency())), "37.5");
    EXPECT_EQ(TbGrp->DataSet()->FieldByName("PupProg")->AsString(), "Good mirrors");
}

TEST_F(BookingPupils, AddSubjectNeedsAPupilAndAddsARowWithoutACharge) {
    const AnsiString empty = AddLesson(Day(13), 600, 60, "");
    Open(empty, [&](TFCellEdit* page) {
        page->AddSubjectClick();
        Boxes.Answers = {true};
        Exit(page);
    });
    EXPECT_TRUE(Boxes.Has("Pupils list is empty"));
    AnsiString caption;
    Open(lesson, [&](TFCellEdit* page) {
        AnswerNextModal([&](TCustomForm* f) {
            caption = f->Caption();
            auto* edit = dynamic_cast<TCustomEdit*>(f->FindComponent("Edit1"));
            ASSERT_NE(edit, nullptr);
            edit->SetText("Roundabouts");
            f->SetModalResult(mrOk);
        });
        page->AddSubjectClick();
        Exit(page);
    });
    EXPECT_EQ(caption, "Add Subject");
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    AnsiString rows;
    TDataSet* ds = TbGrp->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next())
        rows += TbGrp->PupName->AsString() + (TbGrp->Charge->IsNull() ? " no charge" : " charged") + " [" +
                ds->FieldByName("PupProg")->AsString() + "];";
    EXPECT_EQ(rows, "Amy Pond charged [];Amy Pond no charge [Roundabouts];");
}

TEST_F(BookingPupils, PupilIdNumbersShowTheRowAndPupilKeys) {
    Open(lesson, [&](TFCellEdit* page) {
        page->PupilIdsClick();
        EXPECT_TRUE(Boxes.Has("Group ID: " + TbGrp->SIDField->AsString() + "\nPupil ID: " + amy));
        Exit(page);
    });
}

// A chargeback as the user enters it: name, amount and the OK button.
void AnswerChargeback(const AnsiString& name, Currency amount) {
    AnswerNextModal([name, amount](TCustomForm* form) {
        auto* d = dynamic_cast<TFChargeback*>(form);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->eDate->Field()->AsDateTime(), Day(12));
        d->eChargeback->SetText(name);
        d->eAmount->Field()->SetAsCurrency(amount);
        picture::SaveGallery(*GrabControl(d), "chargeback");
        d->BtnOK->Click();
    });
}

TEST_F(BookingPage, TheChargebackDialogRefusesOnlyAnEmptyNameAndAZeroAmount) {
    struct TCase {
        const char* name;
        int amount;
        const char* warning; // empty: accepted
    };
    test_support::TBoxes& boxes = Boxes;
    for (const TCase& c : {TCase{"", 10, "Chargeback name required"}, TCase{"Fuel", 0, "Amount required"},
                           TCase{"   ", 10, ""}, TCase{"Refund", -5, ""}}) {
        boxes.Shown.clear();
        TFChargeback d(nullptr);
        d.eDate->Field()->SetAsDateTime(Day(12));
        d.eChargeback->SetText(c.name);
        d.eAmount->Field()->SetAsCurrency(Currency(c.amount));
        d.OkClick();
        EXPECT_EQ(d.ModalResult(), *c.warning ? mrNone : mrOk) << c.name << " " << c.amount;
        EXPECT_EQ(boxes.Has(c.warning), *c.warning != 0) << c.name << " " << c.amount;
    }
    // Typed amounts are read whole: what is no amount is refused at the edit, never taken as zero or as
    // another amount; an emptied one is the zero amount.
    struct TTyped {
        const char* typed;
        const char* refusal; // the error hint; empty: accepted or warned
        const char* warning;
        int cents;
    };
    for (const TTyped& c : {TTyped{"12,50", "Invalid value for the field Amount\r'12,50' is not an amount of money", "", 0},
                            TTyped{"1.2.3", "Invalid value for the field Amount\r'1.2.3' is not an amount of money", "", 0},
                            TTyped{"", "", "Amount required", 0}, TTyped{"12.50", "", "", 1250}}) {
        SCOPED_TRACE(c.typed);
        boxes.Shown.clear();
        TFChargeback d(nullptr);
        d.eDate->Field()->SetAsDateTime(Day(12));
        d.Show();
        d.eChargeback->SetText("Fuel");
        d.eAmount->SetFocus();
        d.eAmount->SelectAll();
        SimulateKey(d.eAmount, VK_DELETE);
        SimulateText(d.eAmount, c.typed);
        d.eChargeback->SetFocus();
        ErrHint->HideHint();
        d.OkClick();
        EXPECT_EQ(d.ModalResult(), c.cents ? mrOk : mrNone);
        EXPECT_EQ(ErrHint->ErrShowing(), *c.refusal != 0);
        if (*c.refusal) {
            EXPECT_EQ(ErrHint->HintText(), c.refusal);
        }
        EXPECT_EQ(boxes.Has(c.warning), *c.warning != 0);
        if (c.cents) {
            EXPECT_EQ(d.Amount, Currency::FromRaw(c.cents * 100));
        }
        ErrHint->HideHint();
    }
}

TEST_F(BookingPupils, AChargebackAddsARowOfThePupilAndAnExpenseThatPointAtEachOther) {
    int rows = 0;
    AnsiString groupKey, groupCb, memo;
    bool viewEnabled = false;
    Open(lesson, [&](TFCellEdit* page) {
        AnswerChargeback("Fuel", Currency(10));
        page->ChargebackClick();
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        rows = TbGrp->DataSet()->RecordCount();
        TbGrp->DataSet()->Last();
        groupKey = TbGrp->SIDField->AsString();
        groupCb = TbGrp->CbSID->AsString();
        EXPECT_EQ(TbGrp->PupSID->AsString(), amy);
        EXPECT_EQ(TbGrp->Charge->AsCurrency(), Currency(10));
        page->UpdateActionStates();
        viewEnabled = page->lViewChargeback->Enabled();
        memo = TbLsn->DataSet()->FieldByName("Memo")->AsString();
        Exit(page);
    });
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(viewEnabled);
    ASSERT_TRUE(TbExp->LocateSID(groupCb));
    EXPECT_EQ(TbExp->CbSID->AsString(), groupKey);
    EXPECT_EQ(TbExp->Amount->AsCurrency(), Currency(10));
    EXPECT_EQ(TbExp->Expense->AsString().substr(0, 32), "Chargeback: Amy Pond (see bookin");
    EXPECT_NE(memo.find("Lesson Charge: " + ValToMoney(Currency(25))), AnsiString::npos) << memo;
    EXPECT_NE(memo.find("Chargeback: " + ValToMoney(Currency(10)) + " (Fuel)"), AnsiString::npos) << memo;
    EXPECT_NE(memo.find("Total: " + ValToMoney(Currency(35))), AnsiString::npos) << memo;
}

TEST_F(BookingPupils, AChargebackWhoseExpenseFailsLeavesNeitherRow) {
    const int expenses = TbExp->DataSet()->RecordCount();
    BeforeChargebackExpense = [](TDataSet*) { throw Exception("disk full"); };
    int rows = 0;
    AnsiString memo;
    Open(lesson, [&](TFCellEdit* page) {
        AnswerChargeback("Fuel", Currency(10));
        page->ChargebackClick();
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        rows = TbGrp->DataSet()->RecordCount();
        memo = TbLsn->DataSet()->FieldByName("Memo")->AsString();
        Exit(page);
    });
    BeforeChargebackExpense = nullptr;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(TbExp->DataSet()->RecordCount(), expenses);
    EXPECT_EQ(memo.find("Chargeback"), AnsiString::npos) << memo;
    EXPECT_TRUE(Boxes.Has("The chargeback was not recorded: disk full"));
}

// The reports and the invoices windows as recorders of what the page asks of them.
class TRecordingReports : public TReportsNeighbour {
public:
    void ShowBalanceSheet(const AnsiString& pupil, int mode) override {
        Windows.push_back("balance " + pupil + " " + IntToStr(mode));
    }
    void ShowPaymentsReport(const AnsiString& pupil, const TPeriod*) override { Windows.push_back("payments " + pupil); }
    std::vector<AnsiString> Windows;
};

class TRecordingMoney : public TMoneyNeighbour {
public:
    void ShowInvoice(const AnsiString& invoice) override { Windows.push_back("invoice " + invoice); }
    AnsiString SelectInvoice(const AnsiString& pupil, SmallInt& kind, Currency requested) override {
        Windows.push_back("select " + pupil + " " + CurrToStr(requested));
        kind = ChosenKind;
        return Chosen;
    }
    bool RefundInvoice(TComponent* owner, const AnsiString& invoice) override {
        Windows.push_back(AnsiString(owner == DM ? "refund by the data module " : "refund by the page ") + invoice);
        return false;
    }
    std::vector<AnsiString> Windows;
    AnsiString Chosen;
    SmallInt ChosenKind = 0;
};

// The next modal form is an HTML page: the link is followed.
void FollowLink(const char* link) {
    AnswerNextModal([link](TCustomForm* form) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
        ASSERT_NE(browser, nullptr) << form->Name();
        bool cancel = false;
        browser->OnBeforeNavigate(browser, AnsiString("about:blank") + link, cancel);
    });
}

// The group lesson of Amy (25.00) and Rory (30.00), with the reports and invoices windows recorded.
class BookingLinks : public BookingPupils {
protected:
    void SetUp() override {
        BookingPupils::SetUp();
        InstallReportsNeighbour(&reports);
        InstallMoneyNeighbour(&money);
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->AppendNew(true)) << LastJixError;
        TbGrp->PupSID->SetAsString(rory);
        TbGrp->Charge->SetAsCurrency(Currency(30));
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallReportsNeighbour(nullptr);
        InstallMoneyNeighbour(nullptr);
        BookingPupils::TearDown();
    }
    static void Click(TFCellEdit* page, const char* link) {
        auto* l = dynamic_cast<TfcLink*>(page->FindComponent(link));
        ASSERT_NE(l, nullptr) << link;
        l->Click();
    }
    // An invoice of the pupil of the kind: its key.
    static AnsiString AddInvoice(const AnsiString& pupil, int kind) {
        AnsiString key;
        EXPECT_NE(TbInv->AppendWithID(key, true), 0) << LastJixError;
        TbInv->PupSID->SetAsString(pupil);
        TbInv->DateField->SetAsDateTime(Day(1));
        TbInv->PayKind->SetAsInteger(kind);
        TbInv->Amount->SetAsCurrency(Currency(100));
        TbInv->AllocOVU->SetAsInteger(7);
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return key;
    }
    // Gives Rory's row an invoice of the kind.
    void InvoiceRory(const AnsiString& key, int kind) {
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->LocatePupil(rory));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(key);
        TbGrp->PayKind->SetAsInteger(kind);
        ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
    }
    TRecordingReports reports;
    TRecordingMoney money;
};

TEST_F(BookingLinks, ThePagesOfTheLinksPanelHoldTheirLinksOneUnderAnother) {
    const std::vector<std::vector<AnsiString>> expected = {
        {"Progress Report", "New Pupil", "Profile", "Pupil Details", "Add Subject", "Chargeback", "View Chargeback"},
        {"View\\Assign Invoice", "New Cash Invoice", "New Refund", "Balance Sheet",
         "Remove this payment\rfrom the Invoice and\rcount it as cash", "Payments Calculator"},
        {"Add pupil to group", "Remove from group", "Move Up", "Move Down", "Sort", "Change pupil"}};
    Open(lesson, [&](TFCellEdit* page) {
        for (int p = 4; p <= 6; ++p) {
            page->InternalLinks->SetPageNumber(p);
            ProcessPendingEvents();
            std::vector<TfcLink*> links;
            for (int i = 0; i < page->InternalLinks->ControlCount(); ++i)
                if (auto* l = dynamic_cast<TfcLink*>(page->InternalLinks->Controls(i)); l && l->Tag() == p)
                    links.push_back(l);
            std::sort(links.begin(), links.end(), [](TfcLink* a, TfcLink* b) { return a->Top() < b->Top(); });
            std::vector<AnsiString> captions;
            for (size_t i = 0; i < links.size(); ++i) {
                captions.push_back(links[i]->Caption());
                EXPECT_TRUE(links[i]->Visible()) << links[i]->Name();
                if (i > 0) {
                    EXPECT_GE(links[i]->Top(), links[i - 1]->Top() + links[i - 1]->Height()) << links[i]->Name();
                }
            }
            EXPECT_EQ(captions, expected[size_t(p - 4)]) << p;
            picture::SaveGallery(*GrabControl(page), "booking-page-links-" + std::to_string(p));
        }
        Exit(page);
    });
}

TEST_F(BookingLinks, TheRowsPupilIsHandedToTheOtherWindows) {
    TModalResult result = mrNone;
    Open(lesson, [&](TFCellEdit* page) {
        ASSERT_TRUE(TbGrp->LocatePupil(rory));
        for (const char* link : {"lProfile", "lBalanceSheet", "lPaymentsCalculator", "lNewPupil"}) Click(page, link);
        // The lesson's own progress request, and the page closes for the report.
        Click(page, "lProgressReport");
        result = page->ModalResult();
    });
    EXPECT_EQ(people.Windows, (std::vector<AnsiString>{"profile " + rory + " 0", "new pupil"}));
    EXPECT_EQ(reports.Windows, (std::vector<AnsiString>{"balance " + rory + " 1", "payments " + rory}));
    EXPECT_EQ(ProgressReportRequest, rory + "|" + lesson);
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(Boxes.Shown.empty());

    // A DNB has no pupil to hand over.
    const AnsiString dnb = AddLesson(Day(14), 600, 60, "", LsnKindDNB);
    people.Windows.clear();
    reports.Windows.clear();
    Open(dnb, [&](TFCellEdit* page) {
        for (const char* link : {"lProfile", "lBalanceSheet", "lProgressReport", "lViewInvoice"}) Click(page, link);
        result = page->ModalResult();
        Exit(page);
    });
    EXPECT_EQ(result, mrNone);
    EXPECT_TRUE(people.Windows.empty());
    EXPECT_TRUE(reports.Windows.empty());
    EXPECT_TRUE(money.Windows.empty());
    EXPECT_EQ(std::count(Boxes.Shown.begin(), Boxes.Shown.end(), AnsiString("Please select a pupil")), 3);
    EXPECT_TRUE(Boxes.Has("Cannot create Invoice for DNB (Do Not Book)"));
}

TEST_F(BookingLinks, TheRowsInvoiceIsShownAssignedOrCreated) {
    // Rory's row without an invoice: the page of choices; an invoice of his is assigned with its kind.
    money.Chosen = "INV9";
    money.ChosenKind = 2;
    Open(lesson, [&](TFCellEdit* page) {
        ASSERT_TRUE(TbGrp->LocatePupil(rory));
        FollowLink("#Assign");
        Click(page, "lViewInvoice");
        EXPECT_EQ(TbGrp->PupSID->AsString(), rory) << "the row stays current";
        Exit(page);
    });
    EXPECT_EQ(money.Windows, (std::vector<AnsiString>{"select " + rory + " 30"}));
    EXPECT_EQ(Pupils(), "Amy Pond, Rory Williams kind 2 inv INV9");
    // With an invoice the link shows it.
    money.Windows.clear();
    Open(lesson, [&](TFCellEdit* page) {
        ASSERT_TRUE(TbGrp->LocatePupil(rory));
        Click(page, "lViewInvoice");
        Exit(page);
    });
    EXPECT_EQ(money.Windows, (std::vector<AnsiString>{"invoice INV9"}));
    // A paid row is not assigned; "Create a cash invoice" makes one for the row's charge.
    InvoiceRory("", 0);
    ASSERT_TRUE(TbGrp->LocatePupil(rory));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->IFee->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbGrp->Post(true));
    money.Windows.clear();
    Open(lesson, [&](TFCellEdit* page) {
        ASSERT_TRUE(TbGrp->LocatePupil(rory));
        FollowLink("#Assign");
        Click(page, "lViewInvoice");
        EXPECT_TRUE(Boxes.Has("This booking has already been paid."));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->IFee->Clear();
        ASSERT_TRUE(TbGrp->Post(true));
        FollowLink("#Create");
        Boxes.Answers = {true};
        Click(page, "lViewInvoice");
        Exit(page);
    });
    EXPECT_TRUE(money.Windows.empty());
    EXPECT_TRUE(Boxes.Has("Create a Cash Invoice for the selected lesson?"));
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    ASSERT_TRUE(TbGrp->LocatePupil(rory));
    const AnsiString created = TbGrp->InvSID->AsString();
    ASSERT_FALSE(created.empty());
    ASSERT_TRUE(TbInv->LocateSID(created));
    EXPECT_EQ(TbInv->PupSID->AsString(), rory);
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(30));
    // "New Cash Invoice" does the same for Amy's row.
    Boxes.Answers = {true};
    Open(lesson, [&](TFCellEdit* page) {
        ASSERT_TRUE(TbGrp->LocatePupil(amy));
        Click(page, "lNewCashInvoice");
        Exit(page);
    });
    EXPECT_EQ(Pupils().find("Amy Pond inv "), 0u) << Pupils();
}

TEST_F(BookingLinks, ARefundOfAHoldingInvoiceOpensTheRefundDialogElseTheLessonIsRefunded) {
    const AnsiString holding = AddInvoice(rory, 2), cash = AddInvoice(amy, 0);
    InvoiceRory(holding, 2);
    ASSERT_TRUE(TbGrp->LocatePupil(amy));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->SetAsString(cash);
    ASSERT_TRUE(TbGrp->Post(true));
    Open(lesson, [&](TFCellEdit* page) {
        for (const AnsiString& pupil : {rory, amy}) {
            ASSERT_TRUE(TbGrp->LocatePupil(pupil));
            Click(page, "lNewRefund");
        }
        Exit(page);
    });
    EXPECT_EQ(money.Windows,
              (std::vector<AnsiString>{"refund by the page " + holding, "refund by the data module " + cash}));
}

// The lessons lists draw the lessons after today in the theme's colour for future rows.
TEST_F(BookingLinks, TheLessonsListsColourTheFutureLessons) {
    AddLesson(Day(10), 600, 60, amy);
    AddLesson(Day(20), 600, 60, amy);
    std::vector<std::string> coloured;
    Open(lesson, [&](TFCellEdit* page) {
        for (int p : {2, 3}) {
            page->InternalLinks->SetPageNumber(p);
            ProcessPendingEvents();
            TfcDbGrid* grid = p == 2 ? page->OvuLsnGrid : page->PupLsnGrid;
            TDataSet* ds = grid->DataSource()->DataSet();
            TBitmap canvas;
            canvas.SetSize(10, 10);
            for (ds->First(); !ds->Eof(); ds->Next()) {
                canvas.Canvas()->Font()->SetColor(clBlack);
                bool handled = false;
                grid->OnCellColors((*grid->Columns())[0], canvas.Canvas(), false, false, handled);
                if (handled && canvas.Canvas()->Font()->Color() != clBlack)
                    coloured.push_back(std::to_string(p) + FormatDateTime(" dd", ds->FieldByName("LsnDate")->AsDateTime()));
            }
            picture::SaveGallery(*GrabControl(page), "booking-page-future-" + std::to_string(p));
        }
        // The payment's title opens its help page.
        AnsiString opened;
        ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
            opened = target;
            return 0;
        };
        page->PupGrid->TitleClick((*page->PupGrid->Columns())[2]);
        ShellOpenHook = nullptr;
        EXPECT_NE(opened.find("Q_2101-PaidFee.htm"), AnsiString::npos) << opened;
        Exit(page);
    });
    EXPECT_EQ(coloured, (std::vector<std::string>{"2 20", "3 20"}));
}

TEST_F(BookingPage, TheTestBookingStartsBeforeTheTestSoThePupilCanDriveThere) {
    struct TCase {
        int testTime, duration, start, length;
    };
    TFBookTest d(nullptr, amy, 600, Day(13));
    for (const TCase& c : {TCase{600, 120, 540, 120}, TCase{602, 90, 575, 90}, TCase{30, 120, 0, 120},
                           TCase{600, 45, 540, 120}}) {
        d.eTestTime->Field()->SetAsInteger(c.testTime);
        d.eDuration->Field()->SetAsInteger(c.duration);
        int start = 0, length = 0;
        ASSERT_TRUE(d.GetStart(start, length));
        EXPECT_EQ(start, c.start) << c.testTime << "/" << c.duration;
        EXPECT_EQ(length, c.length) << c.testTime << "/" << c.duration;
    }
}

TEST_F(BookingPage, ATestIsBookedOnlyWithACentreAndNoDeclinedOverlap) {
    AddLesson(Day(13), 540, 30, amy);
    const int before = TbLsn->DataSet()->RecordCount();
    TFBookTest d(nullptr, amy, 600, Day(13));
    d.eDuration->Field()->SetAsInteger(120);
    // No centre: refused before any overlap question.
    d.eCentre->Field()->SetAsString("");
    d.OkClick();
    EXPECT_TRUE(Boxes.Has("Please select a Test Centre"));
    EXPECT_TRUE(diary.Asked.empty());
    // 09:00 to 11:00 clashes with the 09:00 lesson: declined, nothing booked, the dialog stays.
    d.eCentre->Field()->SetAsString("Leeds");
    diary.Accept = false;
    d.OkClick();
    EXPECT_EQ(diary.Asked.size(), 1u);
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_EQ(TbLsn->DataSet()->RecordCount(), before);
    picture::SaveGallery(*GrabControl(&d), "book-test");
    // Accepted: the test is booked and current.
    diary.Accept = true;
    d.OkClick();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_EQ(TbLsn->DataSet()->RecordCount(), before + 1);
    EXPECT_EQ(Row(TbLsn->SIDField->AsString()), "2025-03-13 09:00+120 Test Booked [] [Leeds]");
    EXPECT_EQ(TbLsn->TestTime->AsInteger(), 600);
}

// The test booking's caption keys lead to their boxes; OK without a centre says so and leads back to the
// centre's box, where the centre is then typed.
TEST_F(BookingPage, TheTestBookingsKeysAndItsRefusalLeadToTheTestCentre) {
    bool shown = false;
    AnswerNextModal([&](TCustomForm* form) {
        auto* d = dynamic_cast<TFBookTest*>(form);
        ASSERT_NE(d, nullptr);
        ProcessPendingEvents();
        shown = true;
        struct {
            Word Key;
            TWinControl* Box;
        } const cases[] = {{'D', d->eDate}, {'T', d->eTestTime}, {'U', d->eDuration}};
        for (const auto& c : cases) {
            d->eCentre->SetFocus();
            ProcessPendingEvents();
            SimulateKey(d->eCentre, c.Key, ssAlt);
            ProcessPendingEvents();
            EXPECT_TRUE(c.Box->Focused()) << "Alt+" << char(c.Key);
            ASSERT_EQ(d->ModalResult(), mrNone) << "Alt+" << char(c.Key) << " closed the dialog";
        }
        d->eCentre->Field()->SetAsString("");
        // Enter in a box presses OK, the dialog's default button.
        d->eTestTime->SetFocus();
        ProcessPendingEvents();
        SimulateKey(d->eTestTime, VK_RETURN);
        ProcessPendingEvents();
        EXPECT_TRUE(Boxes.Has("Please select a Test Centre"));
        EXPECT_EQ(d->ModalResult(), mrNone);
        EXPECT_TRUE(d->eCentre->Focused()) << "the focus stayed where Enter was pressed";
        SimulateText(d->eCentre, "Leeds");
        SimulateClick(d->BtnOK, 4, 4);
        ProcessPendingEvents();
        EXPECT_EQ(d->ModalResult(), mrOk);
    });
    EXPECT_TRUE(BookDrivingTest(amy, 600, Day(13)));
    ClearTestAnswers();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Row(TbLsn->SIDField->AsString()), "2025-03-13 09:00+120 Test Booked [] [Leeds]");
}

} // namespace
} // namespace diary_test

namespace diary_test {
namespace {

// Pictures of the page for a person to look at: a lesson with its pupil, a driving test and a DNB.
TEST_F(BookingPage, Gallery) {
    const AnsiString lesson = AddLesson(Day(12), 600, 90, amy, LsnKindLesson, LsnStatusBooked, 30);
    const AnsiString test = AddLesson(Day(13), 540, 120, amy, LsnKindTest);
    const AnsiString dnb = AddLesson(Day(14), 780, 60, "", LsnKindDNB, LsnStatusCancelled);
    Grid()->LoadWeekData();
    for (const auto& [key, name] : {std::pair{lesson, "booking-page-lesson"}, std::pair{test, "booking-page-test"},
                                    std::pair{dnb, "booking-page-dnb"}}) {
        Open(key, [&, name = name](TFCellEdit* page) {
            ProcessPendingEvents();
            picture::SaveGallery(*GrabControl(page), name);
            Exit(page);
        });
    }
}

} // namespace
} // namespace diary_test
