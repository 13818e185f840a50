// The side menus of the catalogue editors as a user meets them: the "Help" page with the window's help and
// the maker's web links, and the course editor's highlights page with its sample lesson in its group box
// and the note on the default courses shown whole.

#include <algorithm>
#include <functional>
#include <sstream>

#include "face/fcctrl_boxes.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_help.h"
#include "foundation/fn_system.h"
#include "people/editsubjects.h"
#include "people/edittestcentre.h"
#include "people/people_fixture.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/testing.h"
#include "shell/people_seam.h"

namespace people_test {
namespace {

class CataloguePages : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        OpenDiaryWithBob();
        ShellOpenHook = [this](const AnsiString&, const AnsiString& target) {
            Opened.push_back(std::string(target));
            return 0;
        };
    }
    void TearDown() override {
        ShellOpenHook = nullptr;
        ClearTestAnswers();
        TPeopleTest::TearDown();
    }
    // Runs the editor the people neighbour opens, with the action inside it, and closes it.
    template <class T> void Run(void (TPeopleNeighbour::*open)(), std::function<void(T*)> action) {
        bool ran = false;
        AnswerNextModal([&](TCustomForm* form) {
            auto* editor = dynamic_cast<T*>(form);
            ran = editor != nullptr;
            if (editor) action(editor);
            form->SetModalResult(mrOk);
        });
        (PeopleNeighbour().*open)();
        EXPECT_TRUE(ran);
    }
    // A click on the title bar of a page of the side menu, as the user opens the page.
    static void OpenMenuPage(TLeafMenu* menu, int page) {
        TLeafTitle* bar = menu->GetTitleBar(page);
        ASSERT_NE(bar, nullptr);
        SimulateClick(bar, 10, bar->Height() / 2);
        ProcessPendingEvents();
        ASSERT_EQ(menu->PageNumber(), page);
    }
    // The links the menu shows on its page, top to bottom, by caption.
    static std::vector<std::string> ShownLinks(TLeafMenu* menu) {
        std::vector<TControl*> shown;
        for (int i = 0; i < menu->ControlCount(); ++i) {
            TControl* c = menu->Controls(i);
            if (dynamic_cast<TfcLink*>(c) && c->Visible() && c->Left() >= 0 && c->Top() < menu->Height()) shown.push_back(c);
        }
        std::sort(shown.begin(), shown.end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
        std::vector<std::string> captions;
        for (TControl* c : shown) captions.push_back(std::string(c->Caption()));
        return captions;
    }
    // The help page shows the window's help, then the six web links, each a row of its own, and a click
    // on "Support" opens the maker's support page.
    void CheckHelpPage(TFDlgBaseCpp* window, const std::vector<std::string>& help) {
        window->Show();
        ProcessPendingEvents();
        OpenMenuPage(window->InternalLinks, 0);
        std::vector<std::string> expected = help;
        for (TfcLink* web : {window->web1, window->web2, window->web3, window->web4, window->web5, window->web6})
            expected.push_back(std::string(web->Caption()));
        EXPECT_EQ(ShownLinks(window->InternalLinks), expected);
        EXPECT_EQ(window->web1->Caption(), "Support");
        for (TfcLink* web : {window->web1, window->web2, window->web3, window->web4, window->web5, window->web6}) {
            EXPECT_LE(window->HelpTopic->Top() + window->HelpTopic->Height(), web->Top()) << web->Caption();
            EXPECT_LE(web->Top() + web->Height(), window->InternalLinks->Height()) << web->Caption();
        }
        Opened.clear();
        SimulateClick(window->web1, 5, 5);
        ProcessPendingEvents();
        EXPECT_EQ(Opened, std::vector<std::string>{std::string(web_Support())});
        // Another page hides them again.
        OpenMenuPage(window->InternalLinks, 1);
        EXPECT_FALSE(window->web1->Visible());
    }
    std::vector<std::string> Opened;
};

TEST_F(CataloguePages, TheCourseEditorsHelpPageHoldsTheWebLinks) {
    Run<TFEditSubjects>(&TPeopleNeighbour::EditCourseSubjects, [this](TFEditSubjects* editor) {
        CheckHelpPage(editor, {"Help on Courses"});
        OpenMenuPage(editor->InternalLinks, 0);
        Shoot(editor, "people_courses_help_page");
    });
}

TEST_F(CataloguePages, TheTestCentresHelpPageHoldsTheWebLinks) {
    Run<TFEditTestCentre>(&TPeopleNeighbour::EditTestCentreList, [this](TFEditTestCentre* editor) {
        CheckHelpPage(editor, {"Help on Test Centres", "How to book a driving test|with one click"});
        OpenMenuPage(editor->InternalLinks, 0);
        Shoot(editor, "people_test_centres_help_page");
    });
}

// The highlights page: the sample lesson framed by its group box "Sample lesson", the links under it, and
// the note on the default courses with every word of it drawn.
TEST_F(CataloguePages, TheHighlightsPageFramesTheSampleAndShowsTheNoteWhole) {
    Run<TFEditSubjects>(&TPeopleNeighbour::EditCourseSubjects, [](TFEditSubjects* editor) {
        editor->Show();
        ProcessPendingEvents();
        OpenMenuPage(editor->InternalLinks, 2);
        TLeafMenu* menu = editor->InternalLinks;

        auto* box = dynamic_cast<TfcGroupBox*>(editor->FindComponent("SampleBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Caption(), "Sample lesson");
        EXPECT_TRUE(box->Visible());
        const TRect inner = editor->Sample->BoundsRect();
        const TRect frame = box->BoundsRect();
        EXPECT_TRUE(frame.Left < inner.Left && frame.Top < inner.Top && inner.Right < frame.Right &&
                    inner.Bottom < frame.Bottom)
            << "the box " << frame.Left << "," << frame.Top << "-" << frame.Right << "," << frame.Bottom
            << " around the sample " << inner.Left << "," << inner.Top << "-" << inner.Right << "," << inner.Bottom;
        auto* colours = dynamic_cast<TControl*>(editor->FindComponent("lColorBk"));
        ASSERT_NE(colours, nullptr);
        EXPECT_GE(colours->Top(), frame.Bottom) << "the links stand under the box";

        auto* note = dynamic_cast<TfcParagraph*>(editor->FindComponent("lDefaults"));
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(note->Visible());
        // Every word the note holds is drawn, the last ones too.
        std::vector<TDrawnLine> lines;
        InvalidateAll(editor);
        RecordDrawnText(&lines);
        GrabControl(editor);
        RecordDrawnText(nullptr);
        std::string drawn;
        for (const TDrawnLine& line : lines)
            if (line.Control == note) drawn += std::string(line.Text) + " ";
        std::istringstream words(std::string(note->Lines()->Text()));
        int count = 0;
        for (std::string w; words >> w; ++count)
            EXPECT_NE(drawn.find(w), std::string::npos) << "\"" << w << "\" is not drawn: " << drawn;
        EXPECT_NE(drawn.find("dropdown lists."), std::string::npos) << drawn;
        EXPECT_GT(count, 40);
        EXPECT_LE(note->GetJustifyHeight(), note->Height());
        EXPECT_LE(note->Top() + note->Height(), menu->Height()) << "the note ends inside the menu";
        Shoot(editor, "people_courses_highlights_page");
    });
}

} // namespace
} // namespace people_test
