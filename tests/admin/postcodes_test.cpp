// The postcode window: single rows saved through the postcode dialog, and whole postcode tables merged
// from a file or from a download of the local web host, with Cancel in the download and in the merge.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../data/dm_fixture.h"
#include "../face/picture.h"
#include "../net/web_host.h"
#include "admin/admin_module.h"
#include "admin/postcodes.h"
#include "postcode_files.h"
#include "data/dat.h"
#include "data/dm_common.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/home.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "mail/exporthtml.h"
#include "mail/templsets.h"
#include "platform/html/webbrowser.h"
#include "platform/vcl/comctrls.h"
#include "shell/prnstr.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

// Each row stands for one case of a merge: a new postcode in lower case, one the table already
// holds with other values, a blank one, and a new one already in upper case.
const std::vector<TZipRow> kSource = {
    {"ab1 2cd", "Kent", "Ashford", "High Street"},
    {"ZZ9 9ZZ", "Other", "Elsewhere", "New Road"},
    {"  ", "Blank", "Nowhere", "No Road"},
    {"CT1 1AA", "Kent", "Canterbury", "Castle Street"},
};

// Each test starts with a new diary whose postcode table holds the single row ZZ9 9ZZ, and a
// postcode window made over it but not shown modally. The tests call the window's handlers
// directly, then read the shared table back through Rows() and the messages through Boxes. What
// they change in program-wide variables, the download sizes and the message loop hook, is put back
// in TearDown.
class TPostcodesTest : public data_test::TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        InstallAdmin();
        // The diary has to exist before Add, because the row goes into that diary's postcode table
        // through the shared TbZip.
        ASSERT_TRUE(NewDiary("Ann"));
        Add({"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"});
        TbZip->OpenView(0);
        window = std::make_unique<TFPostCodes>(Main, "");
        // The download tests overwrite these two globals with the sizes of their own small files,
        // so the program's values are kept here for TearDown.
        sizes = {PostcodesDatSize, PostcodesIdxSize};
        formerHook = ProcessMessagesHook;
        // Tests compare Boxes.Shown as a whole, so anything said during the set-up must not be
        // left in it.
        Boxes.Shown.clear();
    }
    void TearDown() override {
        // The hook goes first: one set by AtMessageLoop holds this fixture and may press a button
        // of the window, so it must not outlive either. The window then goes before the view it
        // was made over is closed, the reverse of SetUp.
        ProcessMessagesHook = formerHook;
        std::tie(PostcodesDatSize, PostcodesIdxSize) = sizes;
        window.reset();
        TbZip->CloseView();
        InstallAdminNeighbour(nullptr);
        TDmTest::TearDown();
    }
    // It has to return void, since ASSERT_TRUE leaves by a plain return. A failure here therefore
    // ends this function and is recorded, but does not by itself stop the caller.
    static void Add(const TZipRow& r) {
        ASSERT_TRUE(TbZip->AppendNew(true));
        TbZip->PostCode->SetAsString(r.PostCode.c_str());
        TbZip->County->SetAsString(r.County.c_str());
        TbZip->Town->SetAsString(r.Town.c_str());
        TbZip->Street->SetAsString(r.Street.c_str());
        ASSERT_TRUE(TbZip->Post(true));
    }
    // Walks the shared data set itself, so the rows come in its current order and its cursor is
    // left at the end. A test that needs a certain row afterwards has to move there again.
    static std::vector<TZipRow> Rows() {
        std::vector<TZipRow> rows;
        TDataSet* ds = TbZip->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            rows.push_back({std::string(TbZip->PostCode->AsString()), std::string(TbZip->County->AsString()),
                            std::string(TbZip->Town->AsString()), std::string(TbZip->Street->AsString())});
        return rows;
    }
    // The rows after a merge of kSource into the one row made at start.
    static std::vector<TZipRow> Merged() {
        // Four source rows and one old row give three: ab1 2cd is stored in upper case, CT1 1AA is
        // added, the blank one is dropped, and ZZ9 9ZZ keeps its old county, town and street.
        return {{"AB1 2CD", "Kent", "Ashford", "High Street"},
                {"CT1 1AA", "Kent", "Canterbury", "Castle Street"},
                {"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}};
    }
    // Calls to the message loop run the action at the nth call from now.
    void AtMessageLoop(int n, std::function<void()> action) {
        // The count is shared because std::function may copy the lambda, and each copy has to
        // advance the same number. The test for equality makes the action run once, at call n, and
        // the former hook still runs at each call.
        auto count = std::make_shared<int>(0);
        ProcessMessagesHook = [this, count, n, action] {
            if (++*count == n) action();
            if (formerHook) formerHook();
        };
    }
    static std::string Temp() { return std::string(ProgramHome().c_str()) + "merge-source/"; }

    std::unique_ptr<TFPostCodes> window;
    std::pair<Int64, Int64> sizes;
    std::function<void()> formerHook;
};

TEST_F(TPostcodesTest, AFileMergeAddsOnlyTheUnknownPostcodesAndAddsNothingTheSecondTime) {
    MakeZipFile(Temp(), "Postcodes", kSource);
    const AnsiString data = AnsiString(Temp().c_str()) + "Postcodes.dat";
    // A known postcode keeps its row; a blank one is skipped; a new one is stored in upper case.
    EXPECT_TRUE(window->DownloadAndMerge(data, ChangeFileExt(data, ".idx")));
    EXPECT_EQ(Rows(), Merged());
    // The source still says ab1 2cd while the table now holds AB1 2CD, so an unchanged result also
    // shows that a known postcode is recognised whatever its case.
    EXPECT_TRUE(window->DownloadAndMerge(data, ChangeFileExt(data, ".idx")));
    EXPECT_EQ(Rows(), Merged());
    EXPECT_FALSE(window->ProgressBar1->Visible()) << "idle again";
    EXPECT_TRUE(window->bExit->Enabled());
    picture::SaveGallery(*GrabControl(window.get()), "postcodes_window");
}

TEST_F(TPostcodesTest, FilesThatCannotBeMergedSayWhy) {
    const AnsiString own = Dat::GetDatabaseDirectory(TbZip->DataSet());
    // The program's own table reached through a link to its folder, and through a step up and back.
    fs::create_directories(Temp());
    fs::create_directory_symlink(std::string(DelSlash(LinuxPath(own)).c_str()), Temp() + "own-link");
    // For an own folder x/Ann/ this gives x/Ann/../Ann/Postcodes.dat: another spelling of the same
    // file.
    const AnsiString roundabout = AddSlash(own) + "../" + ExtractFileName(DelSlash(LinuxPath(own))) + "/Postcodes.dat";
    // The last three cases name one file by its plain path, through a link and by the roundabout
    // path. Comparing the names as text would catch the first of them at most.
    const struct {
        AnsiString data;
        const char* message;
    } cases[] = {
        {AnsiString(Temp().c_str()) + "Missing.dat", "Postcode table is corrupted"},
        {AddSlash(own) + "Postcodes.dat", "Source and destination postcodes table are the same, please select another source table"},
        {AnsiString(Temp().c_str()) + "own-link/Postcodes.dat",
         "Source and destination postcodes table are the same, please select another source table"},
        {roundabout, "Source and destination postcodes table are the same, please select another source table"},
    };
    for (const auto& c : cases) {
        Boxes.Shown.clear();
        EXPECT_FALSE(window->DownloadAndMerge(c.data, ChangeFileExt(c.data, ".idx"))) << c.data;
        EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{c.message}));
    }
    EXPECT_EQ(Rows(), (std::vector<TZipRow>{{"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}}));
}

TEST_F(TPostcodesTest, CancelInTheMergeKeepsTheRowsAddedSoFar) {
    MakeZipFile(Temp(), "Postcodes", kSource);
    const AnsiString data = AnsiString(Temp().c_str()) + "Postcodes.dat";
    // Cancel after the first two source rows (the blank one is first in key order): one row was added.
    AtMessageLoop(3, [this] { window->CancelDownloadClick(window->CancelDownload); });
    // A cancelled merge reports false although a row was stored, so false does not mean that the
    // table is unchanged.
    EXPECT_FALSE(window->DownloadAndMerge(data, ChangeFileExt(data, ".idx")));
    const std::vector<TZipRow> rows = Rows();
    // The start row and one added row. Which of the new postcodes came first is left open; the
    // next check makes sure that the old row is still whole.
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), TZipRow{"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}), rows.end());
    // Cancelling the merge is silent, unlike cancelling the download, which shows a box.
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_FALSE(window->ProgressBar1->Visible());
}

TEST_F(TPostcodesTest, TheExtendedTableIsDownloadedOnceAndAgainWhenItsSizesAreWrong) {
    web_host::WebHost host;
    Global.WebHost = host.Host().c_str();
    const std::string offered = host.dir.string() + "/download/Postcodes/";
    // The name has to agree with PostcodesDatName and PostcodesIdxName, otherwise file_size below
    // finds no file and throws.
    MakeZipFile(offered, "Postcodes27213", kSource);
    // The window judges files by these sizes, so they are set to those of the small table offered
    // here.
    PostcodesDatSize = Int64(fs::file_size(offered + PostcodesDatName));
    PostcodesIdxSize = Int64(fs::file_size(offered + PostcodesIdxName));
    const AnsiString folder = PostcodesDownloadFolder();
    const std::string kept = std::string(StringReplace(folder, "\\", "/", rfReplaceAll).c_str());

    // Files of other sizes are replaced by the download.
    fs::create_directories(kept);
    // Seven bytes, so the size cannot be the expected one. The unnamed stream is closed at the end
    // of the statement, which puts the text on disk before the window looks at it.
    std::ofstream(kept + PostcodesDatName) << "partial";
    std::ofstream(kept + PostcodesIdxName) << "partial";
    // Empty file names ask for the extended table from the web host instead of a file on this
    // computer.
    EXPECT_TRUE(window->DownloadAndMerge("", ""));
    EXPECT_EQ(Rows(), Merged());
    EXPECT_EQ(Int64(fs::file_size(kept + PostcodesDatName)), PostcodesDatSize);
    EXPECT_EQ(Int64(fs::file_size(kept + PostcodesIdxName)), PostcodesIdxSize);
    EXPECT_TRUE(Boxes.Shown.empty());

    // Complete files are taken as they are: the web host holds nothing any more.
    fs::remove_all(offered);
    // Rows() left the cursor at the end. Deleting the first row, AB1 2CD, gives the next merge
    // something to add, so the full list can come back only if the kept files were really read.
    TbZip->DataSet()->First();
    ASSERT_TRUE(Dat::DeleteRecord(TbZip->DataSet()));
    EXPECT_TRUE(window->DownloadAndMerge("", ""));
    EXPECT_EQ(Rows(), Merged());

    // A failed download shows what failed, not that it was cancelled.
    PostcodesDatSize += 1;
    Boxes.Shown.clear();
    // The expected size is now one byte more than the kept file has, so a new download is needed,
    // and the web host no longer has the files.
    EXPECT_FALSE(window->DownloadAndMerge("", ""));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].find("Download is cancelled"), AnsiString::npos) << Boxes.Shown[0];
}

TEST_F(TPostcodesTest, CancelInTheDownloadSaysSoAndMergesNothing) {
    web_host::WebHost host;
    Global.WebHost = host.Host().c_str();
    const std::string offered = host.dir.string() + "/download/Postcodes/";
    MakeZipFile(offered, "Postcodes27213", kSource);
    // The first call to the message loop comes while the download is under way. The picture is
    // taken before Cancel, while the window still shows its busy state.
    AtMessageLoop(1, [this] {
        picture::SaveGallery(*GrabControl(window.get()), "postcodes_downloading");
        window->CancelDownloadClick(window->CancelDownload);
    });
    EXPECT_FALSE(window->DownloadAndMerge("", ""));
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Download is cancelled"}));
    EXPECT_EQ(Rows(), (std::vector<TZipRow>{{"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}}));
    EXPECT_FALSE(window->CancelDownload->Visible());
}

TEST_F(TPostcodesTest, TheOptionBoxSetsTheLearningBitAndABusyWindowStaysOpen) {
    // The name with :: is the stored option, the window's member of the same name is its check
    // box. The test flips whatever value it finds and then puts it back, so it relies on no
    // default.
    const bool on = GetINOP(::UpdatePostCodes);
    EXPECT_EQ(window->UpdatePostCodes->Checked(), on);
    window->UpdatePostCodes->SetChecked(!on);
    EXPECT_EQ(GetINOP(::UpdatePostCodes), !on);
    window->UpdatePostCodes->SetChecked(on);
    EXPECT_EQ(GetINOP(::UpdatePostCodes), on);

    // The busy state is set directly, so no merge has to be running for these checks.
    window->SetBusyUi(true);
    // Starts as true, so a false afterwards can only come from the handler. The same goes for
    // allow below, and canClose is set again before the idle check because the busy one left it
    // false.
    bool canClose = true;
    window->FormCloseQuery(window.get(), canClose);
    EXPECT_FALSE(canClose);
    bool allow = true;
    window->NavigBeforeAct(window->NavNext, allow);
    EXPECT_FALSE(allow);
    for (TControl* c : std::initializer_list<TControl*>{window->bExit, window->Merge, window->UpdatePostCodes})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_FALSE(window->Locator->Visible());
    EXPECT_TRUE(window->CancelDownload->Visible());
    window->SetBusyUi(false);
    canClose = true;
    window->FormCloseQuery(window.get(), canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(window->Locator->Visible());
    EXPECT_FALSE(window->CancelDownload->Visible());
}

TEST_F(TPostcodesTest, TheListReportHoldsEveryRowOrThoseOfOneFirstLetter) {
    Add({"AB1 2CD", "Kent", "Ashford", "High Street"});
    // Called after the second row is added, so that the record count takes it in.
    window->ResetReport();
    EXPECT_EQ(window->Report.RecordCount, 2);
    EXPECT_EQ(window->Report.HeaderFilter, ftAlpha);
    const struct {
        char letter;
        std::vector<std::string> present, absent;
    } cases[] = {
        {0, {"Postcode", "County", "AB1 2CD", "Ashford", "ZZ9 9ZZ", "Oldtown"}, {}},
        {'Z', {"ZZ9 9ZZ", "Old Road"}, {"AB1 2CD"}},
    };
    for (const auto& c : cases) {
        // Letter 0 stands for no filter: the first case expects both postcodes, while 'Z' must
        // keep ZZ9 9ZZ and leave out AB1 2CD.
        window->Report.RecordFilter = c.letter ? ftAlpha : ftNoFilt;
        window->Report.AlphaLetter = c.letter;
        // New lists for each case, so text from the unfiltered report cannot be found in the
        // filtered one.
        TStringList head;
        TPrintStrings text;
        ASSERT_TRUE(window->FillReport(head, text, ' '));
        const std::string all = std::string(text.Text());
        for (const std::string& part : c.present) EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
        for (const std::string& part : c.absent) EXPECT_EQ(all.find(part), std::string::npos) << part << "\n" << all;
    }
}

// The HTML page of the list, made with the page template the program ships: one table row per postcode,
// every placeholder filled.
TEST_F(TPostcodesTest, TheHtmlPageOfTheShippedTemplateListsEveryRow) {
    InstallExportHtml();
    // The template set has to be on disk before the export, which takes its page from there.
    WriteMissingTemplateSets();
    Add({"AB1 2CD", "Kent", "Ashford", "High Street"});
    window->TemplateSet = "Pages Set1";
    window->StyleSheet = "Style.css";
    window->Report.CssLink = false;
    window->Report.ExpoTo = extoHtml;
    window->ResetReport();
    std::vector<AnsiString> opened;
    // Catches the path of the finished page instead of opening it. The lambda refers to the local
    // list, so the hook is cleared right after the export, before that list goes out of scope.
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 0;
    };
    window->ExportHtmlPages();
    ShellOpenHook = nullptr;
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
    ASSERT_EQ(opened.size(), 1u);
    std::string path(opened[0]);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream in(path, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"<td>AB1 2CD</td>", "<td>Ashford</td>", "<td>ZZ9 9ZZ</td>", "<td>Old Road</td>"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    EXPECT_EQ(page.find("[PostCode]"), std::string::npos) << page;
    EXPECT_EQ(page.find("[/"), std::string::npos) << page;
}

TEST_F(TPostcodesTest, SavingAPostcodeAddsReplacesOnlyWhenAskedOrLeavesAnEqualOne) {
    // The cases run in order on one table and build on each other: a new postcode is added, an
    // equal one passes without a question, a differing one is asked about and refused, then asked
    // about again and replaced. The last case needs the old row that the refusal kept.
    const struct {
        TZipRow typed;
        bool replace;
        std::vector<AnsiString> asked;
        TZipRow stored;
    } cases[] = {
        {{"ab1 2cd", "Kent", "Ashford", "High Street"}, true, {}, {"AB1 2CD", "Kent", "Ashford", "High Street"}},
        {{"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}, true, {}, {"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}},
        {{"ZZ9 9ZZ", "New", "Newtown", "New Road"}, false, {"The postcode exists. Would you like to replace it?"},
         {"ZZ9 9ZZ", "Old", "Oldtown", "Old Road"}},
        {{"ZZ9 9ZZ", "New", "Newtown", "New Road"}, true, {"The postcode exists. Would you like to replace it?"},
         {"ZZ9 9ZZ", "New", "Newtown", "New Road"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.PostCode + " " + c.typed.County);
        TFPostCodesNew dialog(window.get());
        dialog.ePostCode->SetText(c.typed.PostCode.c_str());
        dialog.eCounty->SetText(c.typed.County.c_str());
        dialog.eTown->SetText(c.typed.Town.c_str());
        dialog.eStreet->SetText(c.typed.Street.c_str());
        Boxes.Shown.clear();
        Boxes.Answers = {c.replace};
        window->SavePostcode(dialog);
        // The first two cases ask nothing and leave their answer unused; it must not answer a
        // later box.
        Boxes.Answers.clear();
        EXPECT_EQ(Boxes.Shown, c.asked);
        // Finding the postcode also moves TbZip to its row, which the field checks below read.
        ASSERT_TRUE(TbZip->FindPostcode(c.stored.PostCode.c_str()));
        EXPECT_EQ(std::string(TbZip->County->AsString()), c.stored.County);
        EXPECT_EQ(std::string(TbZip->Street->AsString()), c.stored.Street);
    }
    // Four saves, but only AB1 2CD was new: the start row was kept or replaced in place, never
    // doubled.
    EXPECT_EQ(Rows().size(), 2u);
    // The dialog refuses an empty postcode.
    TFPostCodesNew dialog(window.get());
    // Blanks alone count as empty. The result stays mrNone after OK, so the same dialog can be
    // corrected and accepted below.
    dialog.ePostCode->SetText("   ");
    Boxes.Shown.clear();
    dialog.BtnOK->Click();
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{PostcodeMissingText}));
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    dialog.ePostCode->SetText("cb2 1tn");
    dialog.BtnOK->Click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(dialog.ePostCode->Text(), "CB2 1TN") << "typed in upper case";
    picture::SaveGallery(*GrabControl(&dialog), "postcodes_new_dialog");
}

} // namespace
} // namespace admin_test
