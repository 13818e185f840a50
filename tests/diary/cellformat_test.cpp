// The booking display format dialog on a real diary: the rows of both pages, codes outside the list,
// the lines stored in local.ini, the week reloaded only when a need changes, and the refusal of a user
// without edit rights.

#include "../face/picture.h"
#include "diary/diarycellformat.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "foundation/ini.h"
#include "platform/vcl/stdctrls.h"
#include "real_diary_fixture.h"
#include "shell/cc_users.h"

namespace diary_test {
namespace {

class CellFormats : public TRealDiaryTest {
protected:
    // The next dialog runs the action, then OK.
    static void Answer(std::function<void(TFCellFormat*)> action) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFCellFormat*>(form);
            ASSERT_NE(dialog, nullptr) << form->Name();
            action(dialog);
            if (dialog->ModalResult() == mrNone) dialog->BtnOK->Click();
        });
    }
    bool Run() { return EditCellFormats(Main->Grid, Main->Grid->LsnFrm, Main->Grid->TstFrm); }
    static TCellFormat Format(std::initializer_list<std::pair<int, const char*>> lines) {
        TCellFormat f;
        int i = 0;
        for (auto [code, caption] : lines) {
            f.Items[i] = code;
            f.Captions[i++] = caption;
        }
        return f;
    }
};

TEST_F(CellFormats, RowsShowReadBackAndSwitchPages) {
    TDiary* grid = Main->Grid;
    grid->LsnFrm = Format({{1, "Pupil: "}, {18, "odd"}, {-1, "neg"}, {5, ""}});
    grid->TstFrm = Format({{3, "Test: "}});
    const TCellFormat test = grid->TstFrm;
    Answer([](TFCellFormat* dialog) {
        EXPECT_EQ(dialog->Caption(), "Booking Display Format");
        // Codes outside 1..17 show "[None]" with an empty label.
        EXPECT_EQ(dialog->Fields[0]->ItemIndex(), 1);
        EXPECT_EQ(dialog->Labels[0]->Text(), "Pupil: ");
        for (int i : {1, 2}) {
            EXPECT_EQ(dialog->Fields[i]->ItemIndex(), 0) << i;
            EXPECT_EQ(dialog->Labels[i]->Text(), "") << i;
        }
        picture::SaveGallery(*GrabControl(dialog), "diary_cell_format");
        // A caption typed beside "[None]" is dropped; two page switches change nothing.
        dialog->Labels[6]->SetText("dropped");
        dialog->Folio1->SetPageNumber(1);
        EXPECT_EQ(dialog->Fields[0]->ItemIndex(), 3);
        dialog->Folio1->SetPageNumber(0);
        EXPECT_EQ(dialog->Labels[6]->Text(), "");
    });
    ASSERT_TRUE(Run());
    // Stored with the empty lines moved to the end.
    const TCellFormat expected = Format({{1, "Pupil: "}, {5, ""}});
    EXPECT_EQ(grid->LsnFrm.Items, expected.Items);
    EXPECT_EQ(grid->LsnFrm.Captions, expected.Captions);
    EXPECT_EQ(grid->TstFrm.Items, test.Items);
    // Stored in local.ini as another run reads them back.
    TCellFormat stored;
    CellFormatIni(stored, true, "LF", false, Lif);
    EXPECT_EQ(stored.Items[0], 1);
    EXPECT_EQ(stored.Items[1], 5);
}

TEST_F(CellFormats, TheHoursNeedTurnsOnOnceAndCancelChangesNothing) {
    TDiary* grid = Main->Grid;
    grid->LsnFrm = Format({{1, ""}});
    grid->TstFrm = Format({{3, ""}});
    grid->UpdateFormatNeeds();
    ASSERT_FALSE(grid->NeedHoursCount);
    // Cancel: false, nothing taken.
    AnswerNextModal([](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFCellFormat*>(form);
        dialog->Fields[0]->SetItemIndex(7);
        dialog->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(grid->LsnFrm.Items[0], 1);
    // Hours counter on the test page turns the need on.
    Answer([](TFCellFormat* dialog) {
        dialog->Folio1->SetPageNumber(1);
        dialog->Fields[1]->SetItemIndex(7);
    });
    ASSERT_TRUE(Run());
    EXPECT_TRUE(grid->NeedHoursCount);
    EXPECT_FALSE(grid->NeedPupilDetails);
    EXPECT_EQ(grid->TstFrm.Items[1], 7);
}

TEST_F(CellFormats, AUserWithoutEditRightsIsRefusedAndTheAnswerIsFalse) {
    TDiary* grid = Main->Grid;
    grid->LsnFrm = Format({{1, ""}});
    ASSERT_NE(DbUsers, nullptr);
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    Answer([](TFCellFormat* dialog) { dialog->Fields[0]->SetItemIndex(5); });
    const bool answer = Run();
    DbUsers->FreeAccess = true;
    DbUsers->CurrentLevel = ulAdmin;
    EXPECT_FALSE(answer);
    EXPECT_EQ(grid->LsnFrm.Items[0], 1);
}

} // namespace
} // namespace diary_test
