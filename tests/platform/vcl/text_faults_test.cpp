// The checks the layout tests make of texts that controls show: an edit box's whole text, a combo box's
// items, and the items a list draws, recorded as the list's own painting.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// Each test gets a fresh form that is already shown. Controls made with new name the form as
// owner, so they are freed with it unless a test deletes them sooner.
class TextFaults : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        form->Show();
    }
    std::unique_ptr<TForm> form;
};

// The widths in the tests depend on this text: it must be too long for a box of 120 and fit in one
// of 300.
constexpr const char* kLong = "Title bar Gradient Inactive Caption";

TEST_F(TextFaults, ComboItemsAgainstTheRoomOfTheBox) {
    struct Case {
        TComboBoxStyle Style;
        int Width;
        bool Cut;
    };
    const Case cases[] = {{csDropDownList, 120, true}, {csDropDownList, 300, false},
                          {csDropDown, 120, true},     {csDropDown, 300, false}};
    for (const Case& c : cases) {
        auto* combo = new TComboBox(form.get());
        combo->SetParent(form.get());
        combo->SetStyle(c.Style);
        combo->SetBounds(8, 8, c.Width, 22);
        // Fits at both widths, so a narrow box must report exactly one fault, the one for the long
        // item.
        combo->Items()->Add("Red");
        combo->Items()->Add(kLong);
        ProcessPendingEvents();
        const std::vector<AnsiString> faults = ComboTextFaults(combo);
        const std::string at = "style " + std::to_string(int(c.Style)) + ", width " + std::to_string(c.Width);
        if (c.Cut) {
            // Stops the test here if the list is empty, since the next line reads its first entry.
            ASSERT_EQ(faults.size(), 1u) << at;
            EXPECT_NE(std::string(faults[0]).find(kLong), std::string::npos) << at;
        } else {
            EXPECT_TRUE(faults.empty()) << at << ": " << (faults.empty() ? "" : std::string(faults[0]));
        }
        // Every case puts its combo box at the same place, so the old one goes before the next is
        // made.
        delete combo;
    }
}

TEST_F(TextFaults, EditTextAgainstItsRoomWhileNotTypedIn) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(8, 60, 100, 22);
    edit->SetText(kLong);
    for (int width : {120, 300}) {
        edit->SetBounds(8, 8, width, 22);
        // Takes the focus away from the box under test, because a focused box reports no faults.
        other->SetFocus();
        ProcessPendingEvents();
        EXPECT_EQ(EditTextFaults(edit).size(), width < 300 ? 1u : 0u) << width;
    }
    // The box being typed in scrolls to its caret: it is not judged.
    edit->SetBounds(8, 8, 120, 22);
    edit->SetFocus();
    ProcessPendingEvents();
    // At this same width the loop found one fault; only the focus has changed.
    EXPECT_TRUE(EditTextFaults(edit).empty());
}

TEST_F(TextFaults, ListItemsAreRecordedAsTheListsPainting) {
    auto* list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(8, 8, 60, 120);
    list->Items()->Add("Red");
    list->Items()->Add(kLong);
    ProcessPendingEvents();
    std::vector<TDrawnLine> lines;
    InvalidateAll(list);
    // Recording must be on before GrabControl paints the list. The null call afterwards ends it,
    // so nothing more is written to the local vector.
    RecordDrawnText(&lines);
    GrabControl(list);
    RecordDrawnText(nullptr);
    const TDrawnLine* longLine = nullptr;
    int shortLines = 0;
    for (const TDrawnLine& line : lines) {
        if (line.Control != list) continue;
        // Points into the vector, which is safe to keep because recording has ended and the vector
        // no longer grows.
        if (line.Text == kLong) longLine = &line;
        if (line.Text == "Red") ++shortLines;
    }
    EXPECT_GT(shortLines, 0) << "the short item was not recorded";
    ASSERT_NE(longLine, nullptr) << "the long item was not recorded";
    // The long item runs out of the narrow list across.
    EXPECT_GT(longLine->Box.Right, longLine->Visible.Right);
}

} // namespace
