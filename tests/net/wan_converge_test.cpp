// Three diaries kept in step through the stand-in Switchboard: a school and two of its instructors, each
// a program of its own with its own home, diary, role and account, in one network namespace with the
// Switchboard. They do bounded random work (pupils, lessons with groups, invoices, lesson changes and
// deletes, expenses) while the Switchboard drops connections at random points, then exchange until every
// Outbox, Inbox and mailbox is empty; then one pupil is changed on two diaries from the same version and
// from different versions. Each instructor's diary must then hold exactly the school's rows of that
// instructor (expenses stay home), no row may differ, and nothing may be lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_query.h"
#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/dm_wan.h"
#include "net/swb_fake.h"
#include "net_computer.h"
#include "net_fixture.h"
#include "shell/diary_seam.h"
#include "shell/dlg_status.h"
#include "shell/net_seam.h"
#include "support/net_namespace.h"
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

constexpr const char* kDiaryProgram = "SwitchboardDiary.RunsItsScenario";

// The tables compared, with the field naming the row's instructor, and the fields that belong to one
// diary only (its own running counter).
struct TCompared {
    const char* table;
    char letter;
    const char* owner;
};
constexpr TCompared kTables[] = {{"Instructors", 'T', "OvuID"}, {"Pupils", 'P', "AllocOVU"},
                                 {"Lessons", 'L', "OvuID"},     {"Groups", 'G', "LsnOvuID"},
                                 {"Invoices", 'I', "AllocOVU"}, {"Expenses", 'E', ""}};

// One diary of the exchange, as run by a program of its own.
class TDiaryChild : public TServedComputer {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}

    int Run() {
        const test_support::TChildSettings settings;
        std::istringstream scenario(settings.Scenario);
        std::string role, account, password;
        int port = 0;
        scenario >> role >> account >> password >> fOwn >> port >> fSeed;
        fSchool = role == "school";
        const std::string homePath = settings.Home;
        WriteNetworkIni(homePath, FreeUdpPort(), false);
        StartProgram(homePath, false);
        Installation.Role = fSchool ? irSchool : irInstructor;
        Installation.UserAccount = account.c_str();
        Installation.OvuID = fOwn;
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(port).c_str();
        ThisHost = role.c_str();
        net::WaitProcessing = [](DWord) { Application->ProcessMessages(); };
        InstallNetModules();
        StartDataModule();
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        if (!NewDiary(role.c_str())) return 10;
        AccountOnFake(NetNeighbour().Connection(), port, account.c_str(), password.c_str());
        // Track diary changes, with the options an accepted invitation sets.
        Switchboard.Mode = sm_SaveNetRecord;
        SetINOP(4096, true);
        SetINOP(512, false);
        SetINOP(1024, false);
        SetINOP(256, true);
        if (fSchool)
            for (int number : {4001, 4002}) {
                AddInstructorRow(number, "Instructor", IntToStr(number));
                if (!TbOvu->LocateOvuID(number) || !TbOvu->Edit(true)) return 11;
                TbOvu->OvuActive->SetAsBoolean(true);
                TbOvu->Con->SetAsBoolean(true);
                if (!TbOvu->Post(true)) return 12;
            }
        return ServeAndEnd(settings.Parent, 300000, [this](const std::string& line) { return Execute(line); });
    }

private:
    std::string Execute(const std::string& line) {
        std::istringstream in(line);
        std::string command, argument;
        in >> command >> argument;
        try {
            if (command == "work") return Work(std::atoi(argument.c_str()));
            if (command == "exchange") return Exchange();
            if (command == "edit") return EditFirstPupil(argument);
            if (command == "dump") return Dump(argument);
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
        return "unknown " + command;
    }

    // Instructors whose rows this diary makes.
    std::vector<int> Instructors() const { return fSchool ? std::vector<int>{4001, 4002} : std::vector<int>{fOwn}; }

    // The keys of a table's rows owned by the instructor (all rows for 0).
    static std::vector<AnsiString> Keys(const char* table, const char* owner, int number) {
        std::unique_ptr<TVANTORQuery> query = Query(Format("select SID from %s%s order by SID",
                                                         {table, number ? Format(" where %s=%d", {owner, number}) : ""}));
        std::vector<AnsiString> keys;
        for (query->First(); !query->Eof(); query->Next()) keys.push_back(query->FieldByName("SID")->AsString());
        return keys;
    }
    static std::unique_ptr<TVANTORQuery> Query(const AnsiString& sql) {
        TStringList lines;
        lines.Add(sql);
        std::unique_ptr<TVANTORQuery> query(Dat::QueryCreate(nullptr, TDM_Base::GetDatabaseType(), lines));
        Dat::SetSessionName(query.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(query.get(), SESN->GetDatabaseName());
        query->Open();
        return query;
    }

    // N random steps: pupils, lessons with one or two pupils, invoices, lesson changes and deletes, and
    // expenses, each on this diary's own days so that bookings of different diaries never overlap.
    std::string Work(int steps) {
        std::mt19937 random(fSeed * 1000 + unsigned(++fRound));
        for (int step = 0; step < steps; ++step) {
            const std::vector<int> numbers = Instructors();
            const int number = numbers[random() % numbers.size()];
            const std::vector<AnsiString> pupils = Keys("Pupils", "AllocOVU", number);
            const std::vector<AnsiString> lessons = Keys("Lessons", "OvuID", number);
            const int kind = int(random() % 8);
            if (kind == 0 || pupils.empty()) {
                // Made with its instructor in one post: a row without one belongs to no diary's mailbox.
                AnsiString key;
                if (TbPup->AppendWithID(key, true) == 0) return "no pupil " + std::string(LastJixError);
                TbPup->Name1->SetAsString("Pupil" + IntToStr(int(random() % 1000)));
                TbPup->Name2->SetAsString(IntToStr(fOwn));
                TbPup->AllocOVU->SetAsInteger(number);
                if (!TbPup->Post(true)) return "no pupil post " + std::string(LastJixError);
            } else if (kind <= 2) {
                TBooking b;
                b.OvuID = number;
                b.PupSID = pupils[random() % pupils.size()];
                // Each diary books its own month; each booking its own slot.
                ++fSlot;
                b.LsnDate = EncodeDate(2025, Word(fSchool ? 3 : (fOwn == 4001 ? 4 : 5)), Word(1 + fSlot / 10 % 28));
                b.LsnTime = Word(480 + 60 * (fSlot % 10));
                b.Dura = 60;
                if (!TbLsn->BookLesson(b)) return "no booking " + std::string(LastJixError);
                if (kind == 2 && pupils.size() > 1) {
                    TBooking second = b;
                    second.PupSID = pupils[random() % pupils.size()];
                    if (second.PupSID != b.PupSID && !TbGrp->AddPupilToLesson(b.LsnSID, second))
                        return "no second pupil " + std::string(LastJixError);
                }
            } else if (kind == 3) {
                TbOvu->SelectInstructor(number); // the invoice is the current instructor's
                const AnsiString key = TbInv->CreateCashInvoice(pupils[random() % pupils.size()], 60, EncodeDate(2025, 3, 3),
                                                                Currency(30), Currency(30 + int(random() % 20)), false);
                if (key.empty()) return "no invoice " + std::string(LastJixError);
            } else if (kind == 4 && !lessons.empty()) {
                // A lesson moved to another free slot of this diary's month, in its instructor's diary.
                TbOvu->SelectInstructor(number);
                ++fSlot;
                if (!TbLsn->MoveLesson(lessons[random() % lessons.size()], 480 + 60 * (fSlot % 10),
                                       EncodeDate(2025, Word(fSchool ? 3 : (fOwn == 4001 ? 4 : 5)), Word(1 + fSlot / 10 % 28))))
                    return "no lesson move " + std::string(LastJixError);
            } else if (kind == 5 && !lessons.empty()) {
                if (TbLsn->DeleteLesson(lessons[random() % lessons.size()], false) != 1)
                    return "no delete " + std::string(LastJixError);
            } else if (kind == 6) {
                AnsiString key;
                if (TbExp->AppendWithID(key, true) == 0) return "no expense " + std::string(LastJixError);
                TbExp->DateField->SetAsDateTime(EncodeDate(2025, 3, 3));
                TbExp->Expense->SetAsString("Petrol");
                TbExp->Amount->SetAsCurrency(Currency(10 + int(random() % 50)));
                if (!TbExp->Post(true)) return "no expense post " + std::string(LastJixError);
            } else {
                // A pupil change.
                if (!TbPup->LocateSID(pupils[random() % pupils.size()]) || !TbPup->Edit(true))
                    return "no pupil edit " + std::string(LastJixError);
                TbPup->DataSet()->FieldByName("TelM")->SetAsString("0770 " + IntToStr(int(random() % 100000)));
                if (!TbPup->Post(true)) return "no pupil edit post " + std::string(LastJixError);
            }
        }
        return "ok";
    }

    // Send, receive, apply: "ok OUTBOX INBOX WAITING ERRORS", the files and messages left after it and the
    // errors the send and the receive counted.
    std::string Exchange() {
        WAN->SendOutbox();
        int errors = WAN->ErrorCount();
        WAN->ReceiveUpdates();
        errors += WAN->ErrorCount();
        WAN->ApplyInbox();
        const AnsiString folder = WAN->DiaryFolder();
        // The status window would grow with every session.
        WnStat_Clear();
        return "ok " + std::to_string(CountUpdateFiles(NetPath_Outbox(folder))) + " " +
               std::to_string(CountUpdateFiles(NetPath_Inbox(folder))) + " " +
               std::to_string(WAN->CheckImailWaits("0", '$')) + " " + std::to_string(errors);
    }

    // The first pupil of instructor 4001 (by key) gets the text as mobile number, in one edit and one more
    // for every "+" in it.
    std::string EditFirstPupil(const std::string& text) {
        const std::vector<AnsiString> pupils = Keys("Pupils", "AllocOVU", 4001);
        if (pupils.empty()) return "no pupils";
        const auto edits = 1 + std::count(text.begin(), text.end(), '+');
        for (int i = 0; i < edits; ++i) {
            if (!TbPup->LocateSID(pupils.front()) || !TbPup->Edit(true)) return "no edit " + std::string(LastJixError);
            TbPup->DataSet()->FieldByName("TelM")->SetAsString(text.c_str());
            if (!TbPup->Post(true)) return "no post " + std::string(LastJixError);
        }
        return "ok " + std::string(pupils.front());
    }

    // Every row of the compared tables, one line each: letter, owner, key, then the data fields as
    // name=value, in field order.
    std::string Dump(const std::string& file) {
        std::ofstream out(file, std::ios::binary);
        for (const TCompared& t : kTables) {
            std::unique_ptr<TVANTORQuery> query = Query(Format("select * from %s order by SID", {t.table}));
            for (query->First(); !query->Eof(); query->Next()) {
                out << t.letter << '\t' << (*t.owner ? std::string(query->FieldByName(t.owner)->AsString()) : "-")
                    << '\t' << std::string(query->FieldByName("SID")->AsString());
                for (int i = 0; i < query->FieldCount(); ++i) {
                    TField* f = query->Fields(i);
                    if (f->FieldName() == "Counter") continue; // each diary's own running number
                    out << '\t' << std::string(f->FieldName()) << '=';
                    // A lesson's "Need Update" bit (2) marks the posts of the diary itself; received rows
                    // are written without it.
                    if (t.letter == 'L' && f->FieldName() == "Flags")
                        out << (f->AsInteger() & ~2);
                    else
                        out << std::string(f->AsString());
                }
                out << '\n';
            }
        }
        return "ok";
    }

    bool fSchool = false;
    int fOwn = 0;
    unsigned fSeed = 0;
    int fRound = 0;
    int fSlot = 0;
};

struct TDiaryRun {
    explicit TDiaryRun(const std::string& n) : name(n), home("tarvelix-" + n) {}
    std::string name;
    test_support::TTempFolder home;
    std::unique_ptr<test_support::TSecondProgram> program;
    std::string Ask(const std::string& line) {
        program->Channel().SendLine(line);
        return program->Channel().ReceiveLine();
    }
};

// The rows of a dump by key.
std::map<std::string, std::string> Rows(const std::string& file, char letter, const std::string& owner) {
    std::map<std::string, std::string> rows;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string l, o, key;
        std::getline(fields, l, '\t');
        std::getline(fields, o, '\t');
        std::getline(fields, key, '\t');
        if (l[0] == letter && (owner.empty() || o == owner)) rows[key] = line;
    }
    return rows;
}

std::string Difference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string text;
    for (const auto& [key, row] : a) {
        const auto other = b.find(key);
        if (other == b.end())
            text += "only in the first: " + row + "\n";
        else if (other->second != row)
            text += "differs:\n  " + row + "\n  " + other->second + "\n";
    }
    for (const auto& [key, row] : b)
        if (!a.count(key)) text += "only in the second: " + row + "\n";
    return text;
}

} // namespace

TEST(SwitchboardDiary, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as a diary of the convergence test";
    test_support::ExitWithScenario<TDiaryChild>();
}

TEST(SwitchboardConvergence, ASchoolAndTwoInstructorsEndEqualRowForRow) {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    RUN_IN_NET_NAMESPACE(setup);
    FakeSwitchboard fake({"acme_0000=office", "acme_4001=one", "acme_4002=two"});
    const struct {
        const char *name, *account, *password;
        int own;
    } diaries[] = {{"school", "acme_0000", "office", 1}, {"one", "acme_4001", "one", 4001}, {"two", "acme_4002", "two", 4002}};
    std::vector<std::unique_ptr<TDiaryRun>> runs;
    for (const auto& d : diaries) {
        auto run = std::make_unique<TDiaryRun>(d.name);
        const std::string scenario = std::string(d.own == 1 ? "school" : "instructor") + " " + d.account + " " +
                                     d.password + " " + std::to_string(d.own) + " " + std::to_string(fake.port) + " " +
                                     std::to_string(runs.size() + 7);
        run->program = std::make_unique<test_support::TSecondProgram>(kDiaryProgram, scenario, run->home.Path(), 0, "");
        ASSERT_EQ(run->program->Channel().ReceiveLine(), "ready") << d.name;
        runs.push_back(std::move(run));
    }
    TDiaryRun& school = *runs[0];
    TDiaryRun& one = *runs[1];

    // Exchanges until every Outbox, Inbox and mailbox is empty twice in a row; false when they never are.
    const auto settle = [&runs]() {
        int quiet = 0;
        for (int pass = 0; pass < 12 && quiet < 2; ++pass) {
            bool empty = true;
            for (auto& run : runs) {
                const std::string answer = run->Ask("exchange");
                EXPECT_EQ(answer.rfind("ok ", 0), 0u) << run->name << ": " << answer;
                if (answer.rfind("ok 0 0 0 ", 0) != 0) empty = false;
            }
            quiet = empty ? quiet + 1 : 0;
        }
        return quiet >= 2;
    };

    // Random work, exchanged while the Switchboard drops a quarter of its connections at random points:
    // before acting, after acting and before replying, or in the middle of a reply.
    int failures = 0;
    for (int round = 0; round < 5; ++round) {
        for (auto& run : runs) EXPECT_EQ(run->Ask("work 10"), "ok") << run->name << " round " << round;
        fake.SetFault("random 0.25");
        for (auto& run : runs) {
            const std::string answer = run->Ask("exchange");
            EXPECT_EQ(answer.rfind("ok ", 0), 0u) << run->name << ": " << answer;
            failures += std::atoi(answer.substr(answer.rfind(' ') + 1).c_str());
        }
        fake.SetFault("");
    }
    EXPECT_GT(failures, 0) << "the dropped connections were noticed";
    ASSERT_TRUE(settle()) << "the diaries kept exchanging";

    // One row changed on two diaries from the same version, then from different versions: each time both
    // diaries keep the same one.
    EXPECT_EQ(school.Ask("edit school").rfind("ok ", 0), 0u);
    EXPECT_EQ(one.Ask("edit one").rfind("ok ", 0), 0u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(school.Ask("edit school+twice").rfind("ok ", 0), 0u);
    EXPECT_EQ(one.Ask("edit one-once").rfind("ok ", 0), 0u);
    ASSERT_TRUE(settle());

    std::vector<std::string> dumps;
    for (auto& run : runs) {
        dumps.push_back(run->home.Path() + "rows.txt");
        EXPECT_EQ(run->Ask("dump " + dumps.back()), "ok");
    }
    for (auto& run : runs) {
        run->program->Channel().SendLine("quit");
        EXPECT_EQ(run->program->WaitOrKill(120000), 0) << run->name;
    }

    // Each instructor's diary holds exactly the school's rows of that instructor, equal field by field;
    // the expenses of each diary stay home.
    for (int i = 1; i <= 2; ++i) {
        const std::string number = std::to_string(4000 + i);
        for (const TCompared& t : kTables) {
            if (t.letter == 'E') continue;
            const auto atSchool = Rows(dumps[0], t.letter, number);
            const auto atInstructor = Rows(dumps[std::size_t(i)], t.letter, "");
            EXPECT_FALSE(atSchool.empty() && t.letter != 'I') << t.table << " of " << number << ": no rows made";
            EXPECT_EQ(Difference(atSchool, atInstructor), "") << t.table << " of " << number;
        }
        const auto schoolExpenses = Rows(dumps[0], 'E', ""), expenses = Rows(dumps[std::size_t(i)], 'E', "");
        for (const auto& [key, row] : expenses) EXPECT_EQ(schoolExpenses.count(key), 0u) << row;
        for (const auto& [key, row] : schoolExpenses) EXPECT_EQ(expenses.count(key), 0u) << row;
    }
    // The edited pupil holds the change of the later version on both diaries.
    const auto pupils = Rows(dumps[0], 'P', "4001");
    int edited = 0;
    for (const auto& [key, row] : pupils) edited += row.find("TelM=school+twice") != std::string::npos;
    EXPECT_EQ(edited, 1);
}

} // namespace net_test
