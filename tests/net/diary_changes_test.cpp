// The "Diary Changes" window over session files of the changes folder: reading lines, the newest session,
// Go to, Clear All, the printed grid and its picture.

#include <filesystem>

#include "../face/picture.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "net/diary_changes.h"
#include "net_fixture.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/net_seam.h"
#include "shell/codeprint.h"
#include "shell/prnstr.h"

namespace net_test {
namespace {

class DiaryChanges : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        AddInstructorRow(7, "Bob", "Baker");
    }
    void TearDown() override {
        delete FindDiaryChanges();
        TNetTest::TearDown();
    }
    static void Session(const AnsiString& name, const std::vector<AnsiString>& lines) {
        for (const AnsiString& line : lines) ASSERT_TRUE(AppendLineToFileEx(DM->GetChangesLogName(name), line));
    }
    static std::vector<std::string> Shown(TFDiaryChanges* window) {
        std::vector<std::string> shown;
        for (int i = 0; i < window->Entries().Count(); ++i) {
            AnsiString text;
            window->LBData(window->LB, i, text);
            shown.push_back(text);
        }
        return shown;
    }
};

TEST(DiaryChangeLines, EachLineReadsAsItsEntryOrNotAtAll) {
    struct TCase {
        const char* Line;
        const char* Entry; // empty: the line is not listed
    } cases[] = {
        {"2026-03-04.09:30.3.L3-12.1", "04/03/2026 09:30 - Modified=3|L3-12"},
        {"2026-03-04.14:00.7.L7-1.0", "04/03/2026 14:00 - New lesson=7|L7-1"},
        {"2026-03-04.14:00.7.L7-1.7", "04/03/2026 14:00 - Error=7|L7-1"},
        {"2026-03-04.14:00.7.L7-1.x", "04/03/2026 14:00 - Error=7|L7-1"},
        // A time written with "." between hours and minutes.
        {"2026-03-04.09.30.3.L3-12.1", "04/03/2026 09:30 - Modified=3|L3-12"},
        {"2026-02-30.09:30.3.L3-12.1", ""},
        {"04/03/2026.09:30.3.L3-12.1", ""},
        {"2026-03-04.09:30.3", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        AnsiString entry;
        EXPECT_EQ(ReadDiaryChangeLine(c.Line, entry), *c.Entry != 0) << c.Line;
        if (*c.Entry) EXPECT_EQ(entry, c.Entry) << c.Line;
    }
}

TEST_F(DiaryChanges, TheNewestSessionOpensAndGoToHandsOverTheLesson) {
    // No session yet: an empty list under the form's heading; Go to does nothing.
    NetNeighbour().ShowDiaryChanges("");
    TFDiaryChanges* window = FindDiaryChanges();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Entries().Count(), 0);
    EXPECT_EQ(window->Head1->Caption(), "Diary Changes: ");
    const std::size_t boxes = Boxes.Shown.size();
    window->GotoClick(nullptr);
    EXPECT_EQ(Boxes.Shown.size(), boxes);
    delete window;

    Session("2026-03-03 (data transmission)", {"2026-03-03.10:00.7.L7-9.0"});
    Session("2026-03-04 (copy operation)",
            {"2026-03-11.09:30.7.L7-5.0", "2026-03-04.09:30.3.L3-12.1", "bad line", "2026-03-18.09:30.7.L7-6.0"});
    NetNeighbour().ShowDiaryChanges("");
    window = FindDiaryChanges();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Head1->Caption(), "Diary Changes: 2026-03-04 (copy operation)");
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"04/03/2026 09:30 - Modified", "11/03/2026 09:30 - New lesson",
                                                       "18/03/2026 09:30 - New lesson"}));
    // The window exists once: showing it again keeps its session.
    NetNeighbour().ShowDiaryChanges("2026-03-03 (data transmission)");
    EXPECT_EQ(FindDiaryChanges(), window);
    EXPECT_EQ(window->Entries().Count(), 3);
    window->LoadSession("2026-03-03 (data transmission).txt");
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"03/03/2026 10:00 - New lesson"}));

    // Go to with nothing selected takes the first entry: its instructor and lesson go to the lesson table.
    window->LoadSession("2026-03-04 (copy operation)");
    window->LB->SetItemIndex(-1);
    window->GotoClick(nullptr);
    EXPECT_EQ(window->LB->ItemIndex(), 0);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back(), "Cannot find instructor") << "instructor 3 is not in this diary";
    window->LB->SetItemIndex(1);
    window->GotoClick(nullptr);
    EXPECT_EQ(Boxes.Shown.back(), "Cannot find lesson") << "instructor 7 exists, lesson L7-5 does not";

    // The printed grid: a title row and one row per entry, the instructor's name looked up.
    TPrintStrings text;
    TStringList head;
    ASSERT_TRUE(window->FillReport(head, text, '\t'));
    TFCodePrint::ResolveCells(text, '\t');
    ASSERT_EQ(text.Count(), 6) << "the title, the rule, three rows, the rule";
    EXPECT_EQ(text[0], "Date\tInstructor Name\tRecord ID");
    EXPECT_EQ(text[3], "11/03/2026 09:30 - New lesson\t" + std::string(TbOvu->LookupName("7")) + "\tL7-5");
    EXPECT_FALSE(TbOvu->LookupName("7").empty());

    window->Show();
    Application->ProcessMessages();
    picture::SaveGallery(*GrabControl(window), "net-diary-changes");

    // Clear All: the folder goes, the list empties; a new session makes the folder again.
    Boxes.Answers.push_back(true);
    window->ClearListLabClick(nullptr);
    EXPECT_EQ(window->Entries().Count(), 0);
    EXPECT_FALSE(DirectoryExists(NetPath_Changes(SESN->GetDirectory())));
    Session("", {"2026-03-05.08:00.7.L7-8.0"});
    EXPECT_TRUE(DirectoryExists(NetPath_Changes(SESN->GetDirectory())));
}

// A print that keeps the body it was given instead of printing.
struct TKeptPrint : TMonoPrintRun {
    AnsiString* Body;
    explicit TKeptPrint(AnsiString* body) : Body(body) {}
    TMonoModalResult ExecutePrint() override { return mmrPrint; }
    TMonoModalResult ExecutePrint(TStrings&, TStrings& body, TMonoModalResult) override {
        *Body = body.Text();
        return mmrCancel;
    }
};

// "Print": each row's three values in their widths, parted by " | ", under the title row and its rule.
TEST_F(DiaryChanges, PrintedRowsPartTheirValuesWithBars) {
    Session("2026-03-04 (copy operation)", {"2026-03-11.09:30.7.L7-5.0", "2026-03-04.09:30.3.L3-12.1"});
    NetNeighbour().ShowDiaryChanges("");
    TFDiaryChanges* window = FindDiaryChanges();
    ASSERT_NE(window, nullptr);
    ProcessPendingEvents();
    AnsiString body;
    MakeMonoPrintRun = [&body](TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&) {
        return std::make_unique<TKeptPrint>(&body);
    };
    SimulateClick(window->PrintButton, 5, 5);
    ProcessPendingEvents();
    MakeMonoPrintRun = nullptr;
    const auto padded = [](const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); };
    const std::string bob = std::string(TbOvu->LookupName("7"));
    ASSERT_FALSE(bob.empty());
    const std::string printed = std::string(body);
    for (const std::string& row :
         {padded("Date", 40) + " | " + padded("Instructor Name", 41) + " | " + padded("Record ID", 29),
          padded("04/03/2026 09:30 - Modified", 40) + " | " + padded("<Name not found>", 41) + " | " + padded("L3-12", 29),
          padded("11/03/2026 09:30 - New lesson", 40) + " | " + padded(bob, 41) + " | " + padded("L7-5", 29)})
        EXPECT_NE(printed.find(row + "\r\n"), std::string::npos) << "[" << row << "]\n" << printed;
}

} // namespace
} // namespace net_test
