// A version 1.4b diary of Paradox tables opened as a diary: its rows arrive in the engine's tables with
// the new keys and values, the old files wait in "Back14", and a copy that cannot be made leaves the old
// diary untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "admin_fixture.h"
#include "admin/admin_module.h"
#include "admin/import14.h"
#include "admin/import_prev.h"
#include "face/fcctrl_buttons.h"
#include "platform/vcl/testing.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "diary14_fixture.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_system.h"
#include "foundation/fn_ui.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_settings.h"
#include "shell/admin_seam.h"
#include "support/temp_folder.h"

namespace admin_test {
namespace {

namespace fs = std::filesystem;

class TImport14Test : public data_test::TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        InstallAdmin();
        // This installation is the instructor 7's own: the diary holds that instructor.
        Installation.OvuID = 7;
        Folder = std::string(PathDatabase) + "/Old14/";
        fs::create_directories(Folder);
    }
    void TearDown() override {
        InstallAdminNeighbour(nullptr);
        TDmTest::TearDown();
    }
    // Opens the old diary as the user does, agreeing to its conversion.
    bool OpenOld() {
        // The conversion window comes first: "Import".
        AnswerNextModal([](TCustomForm* form) {
            if (auto* w = dynamic_cast<TFImportPrev*>(form))
                w->OKClick(w->OK);
            else
                form->SetModalResult(mrCancel);
        });
        Boxes.Answers = {true};
        return DM->ConnectAndOpenDiary("", "Old14", "", 0);
    }
    // The fields of the row with the key, joined by '|'.
    static std::string Row(const char* table, const AnsiString& key, std::vector<const char*> fields) {
        std::unique_ptr<TVANTORTable> t(Dat::TableCreate(nullptr, dtVANTOR));
        t->SetSessionName(SESN->GetSessionName());
        t->SetDatabaseName(SESN->GetDatabaseName());
        t->SetTableName(table);
        t->Open();
        std::string out = "<none>";
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName("SID")->AsString() == key) {
                out.clear();
                for (std::size_t i = 0; i < fields.size(); ++i)
                    out += (i == 0 ? "" : "|") + std::string(t->FieldByName(fields[i])->AsString());
            }
        return out;
    }
    static int Count(const char* table) {
        std::unique_ptr<TVANTORTable> t(Dat::TableCreate(nullptr, dtVANTOR));
        t->SetSessionName(SESN->GetSessionName());
        t->SetDatabaseName(SESN->GetDatabaseName());
        t->SetTableName(table);
        t->Open();
        int n = 0;
        for (t->First(); !t->Eof(); t->Next()) ++n;
        return n;
    }
    std::string Shown() const {
        std::string all;
        for (const AnsiString& box : Boxes.Shown) all += "[" + std::string(box) + "] ";
        for (const AnsiString& line : StatusLines()) all += "{" + std::string(line) + "} ";
        return all;
    }
    std::string Folder;
};

TEST_F(TImport14Test, ConvertsEveryTableWithItsKeysAndValues) {
    ASSERT_TRUE(WriteDiary14(Folder, SampleDiary()));
    ASSERT_TRUE(OpenOld()) << LastJixError << Shown();
    EXPECT_EQ(SESN->GetDiaryName(), "Old14");

    struct Case {
        const char* table;
        const char* key;
        std::vector<const char*> fields;
        std::string expected;
    };
    const Case cases[] = {
        // Instructors keep their number as key; the counter runs over every row read.
        {"Instructors", "T3", {"Counter", "OvuID", "Name1", "Addr", "Street", "MotoCat", "ReqHours", "WkDays", "DsaNo"},
         "1|3|Ann|12|High Street|2|20|31|4411"},
        {"Instructors", "T7", {"Counter", "Addr", "Street", "MotoCat", "ReqHours", "WkHoursSta", "WkHoursEnd"},
         "2|Mill House||66|168|420|1439"},
        // One disabled weekly franchise schedule each, also without a fee.
        {"Schedule", "S1", {"ScheduleName", "ScheduleDisab", "Interval", "WeekDays", "Amount", "PayMethod", "PayerID",
                            "PayerName"},
         "Franchise - Ann Able|True|1|1|55|Cash|3|Ann Able"},
        {"Schedule", "S2", {"ScheduleName", "ScheduleDisab", "Amount", "PayerID"}, "Franchise - Bob Baker|True|0|7"},
        // Status 4 becomes 5; no instructor: the last instructor read; rates limited to their range.
        {"Pupils", "P3", {"Counter", "Name1", "Status", "AllocOVU", "MRate", "Addr", "Street", "MotoCat"},
         "3|Amy|5|3|25.5|12|High Street|2"},
        {"Pupils", "P4", {"Status", "AllocOVU", "MRate", "Addr", "Street", "Memo"},
         "1|7|9999|Rose Cottage||" + kLongMemo},
        {"Pupils", "P5", {"Addr", "Street"}, "Flat 2\r\n|The Mews"},
        // Kinds 600, 1450, 1440 and 0; times and durations limited; the lesson without a time skipped.
        {"Lessons", "L6", {"LsnKind", "TestTime", "LsnTime", "Dura", "Status", "Course"}, "1|600|600|60|0|Manual"},
        {"Lessons", "L7", {"LsnKind", "LsnTime", "Dura"}, "2|1425|15"},
        {"Lessons", "L8", {"LsnKind", "Status", "Memo"}, "0|1|Bring glasses"},
        {"Lessons", "L9", {"LsnKind"}, "<none>"},
        {"Lessons", "L10", {"LsnKind", "LsnTime"}, "0|720"},
        // A prepaid payment becomes an invoice; one of an unknown pupil is skipped.
        {"Invoices", "I11", {"PupSID", "PayKind", "PayMethod", "Hours", "Amount", "Rate", "AllocOVU", "Memo"},
         "P3|2|Other|120|60|30|3|<Imported from Prepaid table 1.4b>"},
        {"Invoices", "I12", {"PupSID"}, "<none>"},
        // Groups: paid from the prepaid invoice (in the past: fee and paid out; in the future: the key only),
        // the skipped lesson's group skipped, an unpaid group with its fee.
        {"Groups", "G13", {"LsnSID", "PupSID", "Charge", "InvSID", "IFee", "SPaidOut", "LsnTime", "LsnDura", "LsnOvuID"},
         "L6|P3|30|I11|30|30|600|60|3"},
        {"Groups", "G14", {"LsnSID", "InvSID", "IFee", "SPaidOut"}, "L8|I11||"},
        {"Groups", "G15", {"LsnSID"}, "<none>"},
        {"Groups", "G16", {"LsnSID", "PupSID", "InvSID", "IFee", "SPaidOut", "LsnTime", "LsnDura"}, "L7|P4||25||1425|15"},
        {"Memo", "M17", {"Memo"}, "Bank holiday\r\n\xA3" "5 parking"},
        // Pupil payments: the method's name, the hourly rate, the pupil's instructor.
        {"Invoices", "I18", {"PupSID", "PayKind", "PayMethod", "Hours", "Amount", "Rate", "AllocOVU", "Memo"},
         "P3|0|Credit Card|60|30|30|3|Deposit\n<Imported from Pupil's Account table 1.4b>"},
        {"Invoices", "I19", {"PayMethod", "Rate", "AllocOVU"}, "|0|7"},
        {"Expenses", "E20", {"Expense", "Amount"}, "Fuel|40"},
        // In an instructor's own diary a payment to the school is an expense.
        {"Expenses", "E21", {"Expense", "Amount"}, "Franchise|100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Row(c.table, c.key, c.fields), c.expected) << c.table << " " << c.key;
    EXPECT_EQ(Count("Franchise"), 0);

    // The old files wait in "Back14"; the diary folder holds the engine's tables.
    for (const char* name : {"Ovus.DB", "Pupils.DB", "Pupils.MB", "Lessons.DB", "Group.DB"}) {
        EXPECT_TRUE(fs::exists(Folder + "Back14/" + name)) << name;
        EXPECT_FALSE(fs::exists(Folder + name)) << name;
    }
    EXPECT_EQ(StatusLinesWith("Diary is imported with 0 errors"), 1);
}

TEST_F(TImport14Test, ASchoolDiaryKeepsPaymentsToTheSchoolAsFranchiseRows) {
    Installation.Role = irSchool;
    ASSERT_TRUE(WriteDiary14(Folder, SampleDiary()));
    ASSERT_TRUE(OpenOld()) << LastJixError << Shown();
    EXPECT_EQ(Row("Franchise", "F21", {"OvuID", "Payment", "PayMethod", "Amount", "Comment"}),
              "3|Franchise|Cheque|100|April");
    EXPECT_EQ(Row("Expenses", "E21", {"Expense"}), "<none>");
}

TEST_F(TImport14Test, FileNamesInCapitalsImportToo) {
    auto diary = SampleDiary();
    std::map<std::string, TPxRows> upper;
    for (auto& [name, rows] : diary) {
        std::string u = name;
        for (char& ch : u) ch = char(toupper(ch));
        upper[u] = rows;
    }
    ASSERT_TRUE(WriteDiary14(Folder, upper));
    ASSERT_TRUE(OpenOld()) << LastJixError << Shown();
    EXPECT_EQ(Row("Pupils", "P4", {"Memo"}), kLongMemo);
}

TEST_F(TImport14Test, RefusesWhatIsNotAWholeOldDiary) {
    struct Case {
        std::map<std::string, TPxRows> tables;
        const char* message;
    } cases[] = {
        {{{"Ovus.DB", {}}}, "This is not valid 1.4b version"},
        {{{"Ovus.DB", {}}, {"Pupils.DB", {}}, {"Lessons.DB", {}}, {"Group.DB", {}}}, "No instructors found in this diary"},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        ASSERT_TRUE(WriteDiary14(Folder, c.tables));
        Boxes.Shown.clear();
        EXPECT_FALSE(OpenOld());
        EXPECT_TRUE(Boxes.Has(c.message)) << c.message;
        EXPECT_FALSE(DM->IsDiaryOpen());
    }
}

TEST_F(TImport14Test, ATableWithMoreRowsThanItsHeaderSaysIsCutShort) {
    ASSERT_TRUE(WriteDiary14(Folder, SampleDiary()));
    test_support::PatchParadoxRowCount(Folder + "Lessons.DB", 3);
    ASSERT_TRUE(OpenOld()) << LastJixError << Shown();
    EXPECT_EQ(StatusLinesWith("Table corruption detected"), 1);
    EXPECT_EQ(StatusLinesWith("Table Lessons.DB imported with 1 errors"), 1);
    EXPECT_EQ(StatusLinesWith("Diary is imported with 1 errors"), 1);
    EXPECT_EQ(Row("Lessons", "L8", {"LsnKind"}), "0");   // rows up to the header's count arrive
    EXPECT_EQ(Row("Lessons", "L10", {"LsnKind"}), "<none>");
}

// The old files are removed only once every one of them, those the copy of a diary usually leaves out
// too, is safely in "Back14".
TEST_F(TImport14Test, TheOldFilesStayUntilEveryCopyIsSafe) {
    ASSERT_TRUE(WriteDiary14(Folder, SampleDiary()));
    std::ofstream(Folder + "notes.txt") << "kept";
    std::ofstream(Folder + "_draft.DB") << "x";
    std::ofstream(Folder + "PARADOX.NET") << "net";
    auto before = Files(Folder);

    // A "Back14" that is a file cannot hold the copies.
    std::ofstream(Folder + "Back14") << "in the way";
    EXPECT_FALSE(OpenOld());
    before.push_back("vantor.lck");  // the engine's lock of the connected diary stays where it is
    std::sort(before.begin(), before.end());
    EXPECT_EQ(Files(Folder).size(), before.size() + 1);

    // A copy already there that differs from the original (a full disk cut it short) stops the import.
    fs::remove(Folder + "Back14");
    fs::create_directories(Folder + "Back14");
    std::ofstream(Folder + "Back14/Pupils.DB") << "short";
    Boxes.Shown.clear();
    EXPECT_FALSE(OpenOld());
    EXPECT_TRUE(Boxes.Has("Pupils.DB"));
    EXPECT_EQ(Files(Folder), before);

    // With room for every copy the import goes on and "Back14" keeps them all.
    fs::remove(Folder + "Back14/Pupils.DB");
    ASSERT_TRUE(OpenOld()) << LastJixError << Shown();
    before.erase(std::find(before.begin(), before.end(), "vantor.lck"));
    EXPECT_EQ(Files(Folder + "Back14"), before);
    for (const std::string& name : before) EXPECT_FALSE(fs::exists(Folder + name)) << name;
}

// The copy of the old files into "Back14" shows the program's "Copying..." window, file by file and
// without a Cancel button, and takes it away when done.
TEST_F(TImport14Test, TheCopyIntoBack14ShowsTheCopyingWindow) {
    ASSERT_TRUE(WriteDiary14(Folder, SampleDiary()));
    // The program's window hooks, for this test only.
    const auto saved = std::make_tuple(MakeCopyProgressView, ProcessMessagesHook, PlaySoundHook, BeepHook, HourglassHook,
                                       PrimaryScreenSize, ResourceHook, OnTerminateRequest);
    InstallUiHooks();
    const auto window = MakeCopyProgressView;
    std::vector<std::string> seen;
    // The program's own window, watched as each file is shown in it.
    struct TWatched : TCopyProgressView {
        std::unique_ptr<TCopyProgressView> Real;
        std::vector<std::string>* Seen;
        void Start(const AnsiString& s, const AnsiString& d, int n, bool c) override {
            Seen->push_back("start " + std::string(ExtractFileName(d)) + (c ? " cancel" : "") + (n > 0 ? " files" : ""));
            Real->Start(s, d, n, c);
        }
        void ShowFile(const AnsiString& name) override {
            Real->ShowFile(name);
            TCustomForm* shown = nullptr;
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (Screen->Forms(i)->Caption() == "Copying..." && Screen->Forms(i)->Showing()) shown = Screen->Forms(i);
            if (shown && Seen->back() != "shown") Seen->push_back("shown");
            if (auto* cancel = shown ? dynamic_cast<TControl*>(shown->FindComponent("CancelButton")) : nullptr;
                cancel && cancel->Visible())
                Seen->push_back("cancel offered");
        }
        void ShowCopied(int copied) override { Real->ShowCopied(copied); }
        bool Cancelled() override { return Real->Cancelled(); }
        void Finish() override {
            Real->Finish();
            Seen->push_back("finished");
        }
    };
    MakeCopyProgressView = [&]() -> TCopyProgressView* {
        auto* watched = new TWatched;
        watched->Real.reset(window());
        watched->Seen = &seen;
        return watched;
    };
    const bool opened = OpenOld();
    std::tie(MakeCopyProgressView, ProcessMessagesHook, PlaySoundHook, BeepHook, HourglassHook, PrimaryScreenSize,
             ResourceHook, OnTerminateRequest) = saved;
    ASSERT_TRUE(opened) << LastJixError << Shown();
    EXPECT_EQ(seen, (std::vector<std::string>{"start Back14 files", "shown", "finished"}));
}

// One damaged byte in a table's header (inside its encryption key) is refused before the reader opens the
// table; the import stops with the table named and the old diary left in the folder, with no copies left
// in "Back14" that a later import would keep. Once the table is mended the import runs.
TEST_F(TImport14Test, ADamagedTableIsRefusedAndTheOldDiaryStays) {
    ASSERT_TRUE(WriteDiary14(Folder, SampleDiary()));
    const std::string original = test_support::ReadWholeFile(Folder + "Ovus.DB");
    std::string damaged = original;
    damaged[40] = char(0xCC);
    std::ofstream(Folder + "Ovus.DB", std::ios::binary | std::ios::trunc) << damaged;
    const auto before = Files(Folder);

    EXPECT_FALSE(OpenOld());
    EXPECT_TRUE(Boxes.Has("Unable to open table 'Ovus.DB'. The table could be locked or damaged.")) << Shown();
    EXPECT_TRUE(Boxes.Has("The old diary is left as it was.")) << Shown();
    EXPECT_FALSE(DM->IsDiaryOpen());
    for (const std::string& name : before) EXPECT_TRUE(fs::exists(Folder + name)) << name;
    EXPECT_EQ(test_support::ReadWholeFile(Folder + "Ovus.DB"), damaged);
    EXPECT_FALSE(fs::exists(Folder + "Back14"));

    std::ofstream(Folder + "Ovus.DB", std::ios::binary | std::ios::trunc) << original;
    Boxes.Shown.clear();
    ASSERT_TRUE(OpenOld()) << LastJixError << Shown();
    EXPECT_EQ(test_support::ReadWholeFile(Folder + "Back14/Ovus.DB"), original);
    EXPECT_EQ(Row("Instructors", "T3", {"Name1"}), "Ann");
}

TEST(Import14Rules, AddressSplitAndPaymentNames) {
    struct Case {
        const char* address;
        const char* addr;
        const char* street;
    } cases[] = {
        {"12 High Street", "12", "High Street"},
        {"12", "12", ""},
        {"Rose Cottage", "Rose Cottage", ""},
        {"12a Mill Lane", "12a Mill Lane", ""},
        {"0 Nowhere", "0 Nowhere", ""},
        {"Flat 2\r\nThe Mews\r\nHigh Street", "Flat 2\r\nThe Mews\r\n", "High Street"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        AnsiString addr = "x", street = "y";
        SplitOldAddress(c.address, addr, street);
        EXPECT_EQ(addr, c.addr) << c.address;
        EXPECT_EQ(street, c.street) << c.address;
    }
    const char* names[] = {"", "Cash", "Cheque", "Other", "Credit Card", "Voucher", "Debit Card", "Refund", "Prepaid", ""};
    for (int code = 0; code <= 9; ++code) EXPECT_EQ(OldPayMethodName(code), names[code]) << code;
}

} // namespace
} // namespace admin_test
