// The booking page's pupil cells as a user types and picks in them: the DSA mark from its list, the
// pupil changed by the name's ellipsis knob, the charge and payment read as money, and a row that Tab
// added and nobody filled in.

#include <deque>

#include "data/dm_diary.h"
#include "diary/celledit.h"
#include "face/fcedit_value.h"
#include "face/fcgrid.h"
#include "face/pops.h"
#include "platform/rtl/format.h"
#include "real_diary_fixture.h"
#include "shell/people_seam.h"

namespace diary_test {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The pupil picker answers with the next pupil of its script.
class TPickerPeople : public TPeopleNeighbour {
public:
    bool PickPupilSID(AnsiString& pupil) override {
        if (Picks.empty()) return false;
        pupil = Picks.front();
        Picks.pop_front();
        return true;
    }
    std::deque<AnsiString> Picks;
};

class BookingCells : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        InstallPeopleNeighbour(&people);
        amy = OpenDiaryWithBob();
        rory = TbPup->AddPupil("Rory", "Williams");
        Grid()->ResetDate(Day(12));
        lesson = AddLesson(Day(12), 600, 60, amy, LsnKindLesson, LsnStatusBooked, 25);
        Grid()->LoadWeekData();
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallPeopleNeighbour(nullptr);
        TRealDiaryTest::TearDown();
    }
    // Opens the booking page on the lesson, runs the action on it and leaves it by Exit.
    void Open(const std::function<void(TFCellEdit*, TfcSumDbGrid*)>& action) {
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        AnswerNextModal([action](TCustomForm* form) {
            auto* page = dynamic_cast<TFCellEdit*>(form);
            ASSERT_NE(page, nullptr);
            ProcessPendingEvents();
            action(page, page->PupGrid);
            page->BtnOK->Click();
        });
        EditBooking();
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
    }
    static int Column(TfcDbGrid* grid, const char* field) {
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            if ((*grid->Columns())[i]->FieldName() == field) return i;
        ADD_FAILURE() << "no column " << field;
        return 0;
    }
    // Clicks the cell of the field in the grid's first row.
    static void ClickCell(TfcDbGrid* grid, const char* field) {
        const TRect r = grid->CellRect(grid->DataToRawColumn(Column(grid, field)), grid->TitleOffset());
        SimulateClick(grid, r.Left + 4, (r.Top + r.Bottom) / 2);
    }
    // The lesson's pupil rows, each as "name mark paid".
    std::vector<std::string> Rows() {
        EXPECT_TRUE(TbLsn->LocateSID(lesson));
        std::vector<std::string> rows;
        TDataSet* ds = TbGrp->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            rows.push_back(std::string(TbGrp->PupName->AsString()) + " " + IntToStr(TbGrp->DSAMark->AsInteger()) + " " +
                           std::string(TbGrp->IFee->AsString()));
        return rows;
    }

    TPickerPeople people;
    AnsiString amy, rory, lesson;
};

// "2" typed on the mark's cell picks "2 - Under full instruction" (not a mark of -1 and a blank cell);
// F4 and Alt+Down drop the mark's list, and Down and Enter pick from it.
TEST_F(BookingCells, TheMarkIsTypedOrPickedFromItsList) {
    Open([](TFCellEdit*, TfcSumDbGrid* grid) {
        ClickCell(grid, "DSAMark");
        SimulateText(grid, "2");
        TInplaceEditor* ed = grid->InplaceEditor();
        ASSERT_TRUE(ed && ed->Visible());
        EXPECT_EQ(ed->KnopkaKind(), knopPickString);
        EXPECT_EQ(ed->Text(), "2 - Under full instruction");
        SimulateKey(ed, VK_RETURN);
    });
    EXPECT_EQ(Rows(), std::vector<std::string>{"Amy Pond 2 "});
    struct Case {
        const char* name;
        Word key;
        TShiftState shift;
        int mark;
    };
    for (const Case& c : {Case{"F4", VK_F4, 0, 3}, Case{"Alt+Down", VK_DOWN, ssAlt, 4}}) {
        Open([&c](TFCellEdit*, TfcSumDbGrid* grid) {
            ClickCell(grid, "DSAMark");
            SimulateKey(grid, c.key, c.shift);
            TInplaceEditor* ed = grid->InplaceEditor();
            ASSERT_TRUE(ed && ed->Dropped()) << c.name;
            SimulateKey(ed, VK_DOWN);
            SimulateKey(ed, VK_RETURN);
            SimulateKey(ed, VK_RETURN);
        });
        EXPECT_EQ(Rows(), std::vector<std::string>{"Amy Pond " + std::to_string(c.mark) + " "}) << c.name;
    }
}

// The pupil's name has the ellipsis knob that changes the pupil.
TEST_F(BookingCells, ThePupilIsChangedByTheNamesEllipsisKnob) {
    people.Picks = {rory};
    Open([](TFCellEdit*, TfcSumDbGrid* grid) {
        // The name is the current cell as the page opens: a click on it opens its editor.
        ClickCell(grid, "PupName");
        TInplaceEditor* ed = grid->InplaceEditor();
        ASSERT_TRUE(ed && ed->Visible());
        ASSERT_EQ(ed->KnopkaKind(), knopEllipsis);
        ASSERT_TRUE(ed->Knopka() && ed->Knopka()->Visible());
        SimulateClick(ed->Knopka(), ed->Knopka()->Width() / 2, ed->Knopka()->Height() / 2);
    });
    EXPECT_EQ(Rows(), std::vector<std::string>{"Rory Williams 0 "});
}

// The charge and the payment take the money knob and read what is typed as money: "12,50" in "Paid
// (if cash)" is refused once under the cell and nothing is paid (not £1,250.00); letters are not typed;
// "12.50" is paid, dated today.
TEST_F(BookingCells, ChargeAndPaymentCellsReadWhatIsTypedAsMoney) {
    unsigned refused = 0;
    AnsiString reason;
    Open([&](TFCellEdit*, TfcSumDbGrid* grid) {
        ClickCell(grid, "Charge");
        SimulateKey(grid, VK_RETURN);
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
        EXPECT_EQ(grid->InplaceEditor()->KnopkaKind(), knopRolMoney);
        SimulateKey(grid->InplaceEditor(), VK_ESCAPE);
        ClickCell(grid, "IFee");
        SimulateText(grid, "1");
        TInplaceEditor* ed = grid->InplaceEditor();
        ASSERT_TRUE(ed && ed->Visible());
        EXPECT_EQ(ed->KnopkaKind(), knopRolMoney);
        SimulateText(ed, "2,50");
        const unsigned before = ValueRefusals;
        SimulateKey(ed, VK_TAB);
        refused = ValueRefusals - before;
        reason = ErrHint->HintText();
        EXPECT_TRUE(ed->Visible()) << "the cell stays open for mending";
        EXPECT_TRUE(TbGrp->IFee->IsNull());
        // A second try is refused again, once.
        SimulateKey(ed, VK_TAB);
        EXPECT_EQ(ValueRefusals - before, 2u);
        ed->SelectAll();
        SimulateText(ed, "abc12.50");
        EXPECT_EQ(ed->Text(), "12.50");
        SimulateKey(ed, VK_TAB);
    });
    EXPECT_EQ(refused, 1u);
    EXPECT_NE(reason.find("'12,50' is not an amount of money"), AnsiString::npos) << reason;
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
    EXPECT_EQ(Rows(), std::vector<std::string>{"Amy Pond 0 12.5"});
    EXPECT_EQ(TbGrp->IFeeDate->AsDateTime(), Day(12));
}

// Tab out of the mark's cell adds a row after the only pupil; saved with nothing typed into it, that
// row is not stored: the lesson keeps one pupil.
TEST_F(BookingCells, TabOutOfTheLastCellAndSaveStoreNoBlankPupil) {
    Open([](TFCellEdit* page, TfcSumDbGrid* grid) {
        ClickCell(grid, "DSAMark");
        SimulateText(grid, "2");
        SimulateKey(grid->InplaceEditor(), VK_TAB);
        EXPECT_EQ(TbGrp->DataSet()->State(), dsInsert);
        page->SaveBtn->Click();
        EXPECT_EQ(TbGrp->DataSet()->State(), dsBrowse);
    });
    EXPECT_EQ(Rows(), std::vector<std::string>{"Amy Pond 2 "});
}

} // namespace
} // namespace diary_test
