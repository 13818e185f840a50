// The missing invoice restore on a real diary: the kind the lessons give, the invoice re-created under its
// key from them, the account questions, a key that exists meanwhile made only once, and the dialog.

#include <filesystem>
#include <fstream>

#include "data/lessons_fixture.h"
#include "face/picture.h"
#include "data/dat_fields.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "face/fcedit_db.h"
#include "typing.h"
#include "money/invoicemissing.h"
#include "platform/vcl/stdctrls.h"
#include "shell/diary_seam.h"
#include "shell/people_seam.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/testing.h"
#include "support/second_program.h"

namespace data_test {
namespace {

// Amy's lessons are charged to an invoice key that has no row in Invoices, then the
// missing-invoice code collects those lessons and writes the row back. MissingInvoiceRows supplies
// the lessons, RestoreMissingInvoice or the dialog's OK button uses them, and the outcome is read
// through TbInv or by counting rows with that SID. Message boxes are scripted through
// Boxes.Answers and read from Boxes.Shown, so Shown is cleared before a call whose boxes are
// judged. The last part lets two child processes restore one key in a shared diary folder, held
// back by a ready/go exchange until both have it open.
class Missing : public TLessonsTest {
protected:
    // Amy's lessons charged to a key the Invoices table does not hold.
    void Orphans(const AnsiString& key, std::initializer_list<std::pair<int, int>> daysAndKinds) {
        // Minutes from midnight: the first lesson starts at 10:00 and each next one 60 later (600,
        // 660, 720), so lessons of one call don't overlap even when they share a day.
        int start = 600;
        for (const auto& [day, kind] : daysAndKinds) {
            const AnsiString lesson = Book(Amy, start, 60, EncodeDate(2024, 6, Word(day)));
            // TbGrp gets no locate of its own, so TbLsn has to stand on the new lesson before the
            // edit. A failed ASSERT here leaves only this helper; the calling test goes on.
            ASSERT_TRUE(TbLsn->LocateSID(lesson));
            ASSERT_TRUE(TbGrp->Edit(true));
            TbGrp->InvSID->SetAsString(key);
            TbGrp->PayKind->SetAsInteger(kind);
            TbGrp->Charge->SetAsCurrency(Currency(25));
            ASSERT_TRUE(TbGrp->Post(true));
            start += 60;
        }
    }
    const AnsiString key = "I1-1-MISSING";
};

// One kind is worked out for the whole invoice from its lessons. Two unreleased rows of kind 1
// give 1, but one released row among them turns the result into 2, as does a 3 beside a 2. No rows
// at all give 0.
TEST(MissingKind, FromTheRows) {
    struct TCase {
        std::vector<std::pair<int, bool>> rows; // kind, released
        int kind;
    } cases[] = {
        {{{1, false}, {1, false}}, 1},
        {{{3, false}, {2, false}}, 2},
        {{{1, false}, {1, true}}, 2},
        {{{0, false}}, 0},
        {{}, 0},
    };
    for (const TCase& c : cases) {
        std::vector<TMissingRow> rows;
        for (const auto& [kind, released] : c.rows) {
            TMissingRow r;
            r.PayKind = kind;
            r.Released = released;
            rows.push_back(r);
        }
        EXPECT_EQ(MissingInvoiceKind(rows), c.kind);
    }
}

TEST_F(Missing, ReCreatedUnderItsKeyPaidOnTheFirstLessonsDate) {
    // The days are booked out of order on purpose: 5 June at the front of the rows below proves
    // that they come sorted by date and not in booking order.
    Orphans(key, {{12, 1}, {5, 1}, {7, 1}});
    // An empty key means a lesson without an invoice, so it must not be reported as missing.
    EXPECT_FALSE(CheckMissingInvoice(""));
    const std::vector<TMissingRow> rows = MissingInvoiceRows(key);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(double(rows.front().LsnDate), double(EncodeDate(2024, 6, 5)));
    ASSERT_TRUE(RestoreMissingInvoice(key, rows, "Cheque", Currency(75), 0));
    ASSERT_TRUE(TbInv->LocateSID(key));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 1);
    // Hours is kept in minutes: three lessons of 60 make 180. The rate is per hour, so 75 over 3
    // hours gives 25.
    EXPECT_EQ(TbInv->Hours->AsInteger(), 180);
    EXPECT_EQ(TbInv->Rate->AsCurrency(), Currency(25));
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(75));
    EXPECT_EQ(TbInv->PayMethod->AsString(), "Cheque");
    EXPECT_EQ(TbInv->Paid->AsInteger(), 1);
    EXPECT_EQ(double(TbInv->PaidDate->AsDateTime()), double(EncodeDate(2024, 6, 5)));
    EXPECT_EQ(double(TbInv->DateField->AsDateTime()), double(EncodeDate(2024, 6, 5)));
    EXPECT_EQ(TbInv->MemoField->AsString(), "Recreated Invoices");
    // Restored again (as a second computer would after waiting for the semaphore): made once.
    Boxes.Shown.clear();
    // The rows were gathered before the first restore, so this call works from an outdated list.
    // It still returns true, because the invoice exists afterwards, but it only shows the box and
    // adds no second row.
    EXPECT_TRUE(RestoreMissingInvoice(key, rows, "Cash", Currency(75), 0));
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Similar operation was already performed on another computer!"});
    EXPECT_EQ(RowsWhere("Invoices", "SID", key), 1);
    EXPECT_FALSE(CheckMissingInvoice(key));
}

TEST_F(Missing, AccountQuestionsAndRefusals) {
    // The account is the last argument of RestoreMissingInvoice and picks the question. Answering
    // no leaves the invoice unmade, as for account 1. Yes is not enough by itself: account 3
    // refuses kind 2 and makes kind 1. An empty second text means that no second box is checked.
    struct TCase {
        int account;
        int kind;
        bool answer;
        const char* first;
        bool made;
        const char* second = "";
    } cases[] = {
        {1, 1, false, "If you are using Mirror-Diaries", false},
        // The warning on a school's diary asks for attention.
        {2, 1, true, "Before attempting to restore the invoice, please contact Instructor", true,
         "~This is a non Holding Invoice. Please contact Instructor to resynchronise."},
        {3, 2, true, "Before attempting to restore the invoice, please contact Driving School", false},
        {3, 1, true, "Before attempting to restore the invoice, please contact Driving School", true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // The cases share one diary, and each books the same slot on 5 June, so a key of its own
        // (I1-1-M1, I1-1-M2 and so on) keeps the lessons and invoices of one case out of the next.
        const AnsiString k = "I1-1-M" + IntToStr(++n);
        Orphans(k, {{5, c.kind}});
        Boxes.Shown.clear();
        // The first answer goes to the account question, the second to a box that may follow.
        // Assigning the list also drops an answer the previous case left unused.
        Boxes.Answers = {c.answer, true};
        EXPECT_EQ(RestoreMissingInvoice(k, MissingInvoiceRows(k), "Cash", Currency(25), c.account), c.made) << n;
        ASSERT_FALSE(Boxes.Shown.empty()) << n;
        // The table holds only the beginning of the text, so just that many characters are
        // compared.
        EXPECT_EQ(Boxes.Shown[0].substr(0, std::string(c.first).size()), c.first) << n;
        if (*c.second) {
            ASSERT_GE(Boxes.Shown.size(), 2u) << n;
            EXPECT_EQ(Boxes.Shown[1].substr(0, std::string(c.second).size()), c.second) << n;
        }
        EXPECT_EQ(RowsWhere("Invoices", "SID", k), c.made ? 1 : 0) << n;
    }
}

TEST_F(Missing, DialogListsTheLessonsAndRestores) {
    Orphans(key, {{5, 1}, {7, 1}});
    {
        // With no lessons behind the key, OK must show the message and not end the dialog with
        // mrOk.
        TFInvoiceMissing none(Main, "I1-1-NONE");
        Boxes.Shown.clear();
        none.BtnOKClick(nullptr);
        EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"No lessons found"});
        EXPECT_NE(none.ModalResult(), mrOk);
    }
    TFInvoiceMissing dialog(Main, key);
    // Column 4, row 3: row 0 is the heading, rows 1 and 2 are the two lessons, and the next row
    // holds their total, 25 + 25. The literal is split because the hex escape would otherwise take
    // the digits 5 and 0 as part of itself.
    EXPECT_EQ(dialog.GridLessons->Cells(4, 3), "\xA3" "50.00");
    dialog.Show();
    ProcessPendingEvents();
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*GrabControl(&dialog), "invoice-missing")));
    dialog.BtnOKClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(RowsWhere("Invoices", "SID", key), 1);
}

// "Total Amount:" takes money of nothing or more: anything else is refused by its editor, the dialog stays
// open and nothing is written; an amount is the invoice's.
TEST_F(Missing, TheTotalAmountTypedIsChecked) {
    Orphans(key, {{5, 1}, {7, 1}});
    TFInvoiceMissing dialog(Main, key);
    dialog.Show();
    ProcessPendingEvents();
    // Letters, an amount below nothing, a decimal comma and an empty box. The same dialog takes
    // them one after another, so a refusal must leave it usable.
    for (const char* typed : {"abc", "-75", "12,50", ""}) {
        money_test::TypeInto(dialog.eAmount, typed);
        // ValueRefusals only counts up, so it is noted after the typing and compared after the
        // click; the rise then belongs to OK.
        const unsigned refusals = ValueRefusals;
        dialog.BtnOKClick(nullptr);
        EXPECT_GT(ValueRefusals, refusals) << typed;
        EXPECT_EQ(dialog.ModalResult(), mrNone) << typed;
        EXPECT_EQ(RowsWhere("Invoices", "SID", key), 0) << typed;
    }
    // The two lessons add up to 50, so an invoice of 75 shows that the typed amount wins over the
    // calculated one.
    money_test::TypeInto(dialog.eAmount, "75");
    dialog.BtnOKClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    ASSERT_TRUE(TbInv->LocateSID(key));
    EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(75));
}

// Records the pupil profile and the booking page the dialog opens.
class TViewingNeighbours : public TPeopleNeighbour, public TDiaryNeighbour {
public:
    void ShowPupilProfile(const AnsiString& pupil, int page) override {
        Opened.push_back("profile " + std::string(pupil) + " page " + std::to_string(page));
    }
    // Notes the lesson TbLsn stands on, which shows whether the dialog moved the table to the
    // selected lesson before asking for the page.
    bool EditBooking() override {
        Opened.push_back("booking " + std::string(TbLsn->SIDField->AsString()));
        return true;
    }
    std::vector<std::string> Opened;
};

// "View Pupil" opens the pupil's profile on its first page and "View Lesson" the booking page of the
// selected lesson, which is off while a booking page is open; the tool button edits the payment methods,
// which the drop-down offers at once; the dialog shows with the exclamation sound.
TEST_F(Missing, LinksPaymentMethodsAndTheSound) {
    Orphans(key, {{5, 1}, {7, 1}});
    const std::vector<TMissingRow> rows = MissingInvoiceRows(key);
    TViewingNeighbours seen;
    InstallPeopleNeighbour(&seen);
    InstallDiaryNeighbour(&seen);
    std::vector<AnsiString> sounds;
    const bool sound = GetAPLO(PlaySound);
    SetAPLO(PlaySound, true);
    PlaySoundHook = [&sounds](const AnsiString& name) {
        sounds.push_back(name);
        return true;
    };
    {
        TFInvoiceMissing dialog(Main, key);
        dialog.Show();
        ProcessPendingEvents();
        EXPECT_EQ(sounds, std::vector<AnsiString>{"WAV_WARNING"});
        EXPECT_EQ(dialog.EditPayMethod->Hint(), "Edit payment method");
        SimulateClick(dialog.ViewPupil, 5, 5);
        // Grid row 2 is the second lesson, rows[1], because row 0 is the heading.
        dialog.GridLessons->SetRow(2);
        ASSERT_TRUE(dialog.ViewLesson->Enabled());
        SimulateClick(dialog.ViewLesson, 5, 5);
        EXPECT_EQ(seen.Opened, (std::vector<std::string>{"profile " + std::string(Amy) + " page 0",
                                                         "booking " + std::string(rows[1].LsnSID)}));
        // The list editor adds a method; the drop-down offers it, the method chosen stays.
        AnswerNextModal([](TCustomForm* editor) {
            // Stands in for the user's work in the list editor: the method goes straight into the
            // field's list, and the editor is then closed.
            TbInv->PayMethod->RItems()->Add("Bank Transfer");
            editor->SetModalResult(mrCancel);
        });
        dialog.ePayMethod->SetText("Cheque");
        SimulateClick(dialog.EditPayMethod, 5, 5);
        ClearTestAnswers();
        // Added behind the dialog's back, without the tool button, so only a refill in OnDropDown
        // can bring it into the list.
        TbInv->PayMethod->RItems()->Add("Gift");
        dialog.ePayMethod->OnDropDown(dialog.ePayMethod);
        EXPECT_GE(dialog.ePayMethod->Items()->IndexOf("Gift"), 0) << "the list is filled again at each drop";
        EXPECT_EQ(dialog.ePayMethod->Text(), "Cheque");
    }
    // A booking page open: the lesson cannot be opened over it.
    TCustomForm* main = Application->MainForm();
    auto* page = new TForm(main ? static_cast<TComponent*>(main) : Application);
    // A bare form with this name is enough to count as an open booking page. It has to exist
    // before the dialog is built, since the link's state is checked without showing it.
    page->SetName("FCellEdit");
    {
        TFInvoiceMissing dialog(Main, key);
        EXPECT_FALSE(dialog.ViewLesson->Enabled());
    }
    delete page;
    // The list belongs to the TbInv field and outlives the dialog, so the added methods are taken
    // out again.
    for (const char* added : {"Bank Transfer", "Gift"})
        if (const int i = TbInv->PayMethod->RItems()->IndexOf(added); i >= 0) TbInv->PayMethod->RItems()->Delete(i);
    // The hook and both neighbours refer to locals of this test and must be gone before those are.
    PlaySoundHook = nullptr;
    SetAPLO(PlaySound, sound);
    InstallPeopleNeighbour(nullptr);
    InstallDiaryNeighbour(nullptr);
}

} // namespace
} // namespace data_test

// Two programs restoring the same missing invoice at once make it once.
namespace data_test {
using namespace test_support;
namespace {

// Suite and test name of the child's entry; it has to match the TEST below.
constexpr const char* kMissingChild = "MissingSecondProgram.RunsItsScenario";
const AnsiString kSharedKey = "I1-1-SHARED";

class TMissingChild : public TDmTest {
public:
    // The child builds this object itself and calls Run, which starts and stops the program by
    // hand, so the fixture's own set-up and tear-down are switched off. TestBody is needed only
    // because it is pure virtual in the base.
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}
    int Run() {
        const TChildSettings settings;
        // Gives each program its own database ID. The temporary stream closes at the end of the
        // statement, so the file is complete before StartProgram.
        std::ofstream(std::string(settings.Home) + "install.ini")
            << "[install]\r\nDatabaseID=" << settings.Database << "\r\n";
        StartProgram(settings.Home, false);
        StartDataModule();
        Boxes.Answers.push_back(true);
        // The exit code tells the parent how far the child came: 10 for a diary that didn't open,
        // 11 for a missing go signal, 0 for a full run.
        if (!DM->ConnectAndOpenDiary("", "Shared", "", 0, settings.Folder)) return 10;
        // Reports ready only with the diary open, then waits, so that the slow opening doesn't
        // keep the two restores apart.
        settings.Parent.Send('r');
        if (settings.Parent.Receive() != 'g') return 11;
        const bool ok = RestoreMissingInvoice(kSharedKey, MissingInvoiceRows(kSharedKey), "Cash", Currency(25), 0);
        settings.Parent.Send(ok ? 'y' : 'n');
        delete Main;
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        StopProgram();
        return 0;
    }
};

TEST(MissingSecondProgram, RunsItsScenario) {
    if (!TChildSettings().Scenario) GTEST_SKIP() << "runs only as the second program of a two-program test";
    ExitWithScenario<TMissingChild>();
}

class MissingTwoPrograms : public TDmTest {};

TEST_F(MissingTwoPrograms, RestoringTheSameKeyAtOnceMakesOneInvoice) {
    ASSERT_TRUE(NewDiary("Shared"));
    AddInstructorRow(7, "Bob", "Baker");
    TbOvu->SelectInstructor(7);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TBooking b;
    b.OvuID = 7;
    b.PupSID = amy;
    b.LsnDate = EncodeDate(2024, 6, 10);
    b.LsnTime = 600;
    b.Dura = 60;
    ASSERT_TRUE(TbLsn->BookLesson(b));
    ASSERT_TRUE(TbLsn->LocateSID(b.LsnSID));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->SetAsString(kSharedKey);
    TbGrp->Charge->SetAsCurrency(Currency(25));
    ASSERT_TRUE(TbGrp->Post(true));
    // The parent lets go of the diary before the children open it.
    DM->CloseDiary(false, false);
    TTempFolder homeA{"tarvelix-missing-a"}, homeB{"tarvelix-missing-b"};
    const std::string folder = std::string(PathDatabase);
    TSecondProgram a(kMissingChild, "restore", homeA.Path(), 36, folder);
    TSecondProgram c(kMissingChild, "restore", homeB.Path(), 37, folder);
    // Both ready signals are awaited before either go is sent; otherwise the first child could
    // finish before the second had started.
    ASSERT_EQ(a.Receive(), 'r');
    ASSERT_EQ(c.Receive(), 'r');
    a.Send('g');
    c.Send('g');
    // Both must answer y: the one that comes second finds the invoice there and still returns
    // true.
    EXPECT_EQ(a.Receive(), 'y');
    EXPECT_EQ(c.Receive(), 'y');
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(c.Wait(), 0);
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Shared", "", 0));
    EXPECT_EQ(CountRecordsWhere("Invoices", "SID", "'" + kSharedKey + "'"), 1);
}

} // namespace
} // namespace data_test
