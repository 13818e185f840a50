#pragma once
// The diaries of the convergence tests and of their benchmark: a school and two of its instructors, each
// a program of its own with its own home, diary, role and account, exchanging through the stand-in
// Switchboard. The program answers the lines its parent sends:
//
//   work N           N random steps (pupils, lessons with one or two pupils, invoices, lesson moves and
//                    deletes, expenses, pupil changes)
//   addpupils N      N pupils of instructor 4001
//   edit TEXT [N]    the first N pupils of instructor 4001 get TEXT as mobile number
//   book             a lesson of instructor 4001 with its first pupil: "ok KEY"
//   move KEY         the lesson moved to another free slot
//   delete KEY       the lesson deleted
//   exchange         send, receive and apply: "ok OUTBOX INBOX WAITING ERRORS"
//   receive / apply  one of them: "ok INBOX" / "ok APPLIED INBOX"
//   kill STORED WRITES  the next exchange, receive or apply ends the program with kill -9 at that point
//   clock SECONDS    its clock runs that far ahead from now on
//   dump FILE        every row of the replicated tables, one line each
//
// "ready" comes first, once the diary is open (made at the first start, opened again after a kill).

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_query.h"
#include "engine/storage/os_layer.h"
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
#include "support/second_program.h"
#include "support/temp_folder.h"

namespace net_test {

// The test that runs a diary program's scenario (see TDiaryChild).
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
        std::string role, account, password, start;
        int port = 0;
        scenario >> role >> account >> password >> fOwn >> port >> fSeed >> start;
        fSchool = role == "school";
        // "open": the program starts again on the diary it made before (after it was killed).
        const bool again = start == "open";
        const std::string homePath = settings.Home;
        if (!again) WriteNetworkIni(homePath, FreeUdpPort(), false);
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
        // Every applied row is audited: the kills of the tests are placed by the files written.
        SetAPLO(Audit, true);
        if (again) {
            if (!DM->ConnectAndOpenDiary("", role.c_str(), "", 0)) return 13;
        } else if (!NewDiary(role.c_str())) {
            return 10;
        }
        AccountOnFake(NetNeighbour().Connection(), port, account.c_str(), password.c_str());
        // Track diary changes, with the options an accepted invitation sets.
        Switchboard.Mode = sm_SaveNetRecord;
        SetINOP(4096, true);
        SetINOP(512, false);
        SetINOP(1024, false);
        SetINOP(256, true);
        fCounters = homePath + "counters";
        fMade = homePath + "made.txt";
        if (again) std::ifstream(fCounters) >> fRound >> fSlot;
        if (fSchool && !again)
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
        std::string command, argument, more;
        in >> command >> argument >> more;
        try {
            if (command == "work") return Work(std::atoi(argument.c_str()));
            if (command == "addpupils") return AddPupils(std::atoi(argument.c_str()));
            if (command == "exchange") return Disarmed(Exchange());
            if (command == "receive") return Disarmed(Receive());
            if (command == "apply") return Disarmed(Apply());
            if (command == "edit") return EditPupils(argument, more.empty() ? 1 : std::atoi(more.c_str()));
            if (command == "book") return BookFirstPupil();
            if (command == "move") return MoveLesson(argument.c_str());
            if (command == "delete")
                return TbLsn->DeleteLesson(argument.c_str(), false) == 1 ? "ok" : "no delete " + std::string(LastJixError);
            if (command == "dump") return Dump(argument);
            if (command == "clock") return ShiftClock(std::atoi(argument.c_str()));
            if (command == "kill") return Arm(std::atoi(argument.c_str()), std::atoi(more.c_str()));
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
        return "unknown " + command;
    }

    // The next exchange, receive or apply ends this program (kill -9 of itself) where the count of stored
    // files (change records, audit lines, change stamps; from 1) reaches the first number and then, when
    // the second is not 0, at that file-layer write or flush of the engine after it. One that runs through
    // first survives.
    std::string Arm(int stored, int writes) {
        fStored = fWrites = 0;
        Netrec::OnStored = [this, stored, writes](const AnsiString&, const AnsiString&) {
            if (++fStored == stored && writes == 0) ::kill(::getpid(), SIGKILL);
        };
        OSSetWriteFailureHook([this, stored, writes](TOSWriteKind, Integer) {
            if (fStored >= stored && writes > 0 && ++fWrites == writes) ::kill(::getpid(), SIGKILL);
            return true;
        });
        return "ok";
    }
    std::string Disarmed(const std::string& answer) {
        Netrec::OnStored = nullptr;
        OSSetWriteFailureHook(nullptr);
        return answer;
    }

    // This program's clock runs the seconds ahead of the system's from now on (its change stamps with it).
    static std::string ShiftClock(int seconds) {
        SetClockUTC(nullptr);
        const TDateTime from = NowUTC() + seconds / 86400.0;
        const auto start = std::chrono::steady_clock::now();
        SetClockUTC([from, start] {
            return from + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 86400.0;
        });
        return "ok";
    }

    // The next free slot: each diary books its own month, each booking its own slot.
    TDateTime NextSlot(Word& time) {
        ++fSlot;
        time = Word(480 + 60 * (fSlot % 10));
        return EncodeDate(2025, Word(fSchool ? 3 : (fOwn == 4001 ? 4 : 5)), Word(1 + fSlot / 10 % 28));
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

    // Pupils of instructor 4001, one post each.
    std::string AddPupils(int count) {
        for (int i = 0; i < count; ++i) {
            AnsiString key;
            if (TbPup->AppendWithID(key, true) == 0) return "no pupil " + std::string(LastJixError);
            TbPup->Name1->SetAsString("Pupil" + IntToStr(i));
            TbPup->AllocOVU->SetAsInteger(4001);
            if (!TbPup->Post(true)) return "no pupil post " + std::string(LastJixError);
        }
        return "ok";
    }

    // N random steps: pupils, lessons with one or two pupils, invoices, lesson changes and deletes, and
    // expenses, each on this diary's own days so that bookings of different diaries never overlap. Diaries
    // that share an instructor change the same pupils and lessons between two exchanges. The keys of the
    // rows made that are never deleted are noted in the home ("made.txt": letter, owner, key), and the
    // counters kept for a program started again.
    std::string Work(int steps) {
        std::mt19937 random(fSeed * 1000 + unsigned(++fRound));
        std::ofstream made(fMade, std::ios::app);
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
                made << "P\t" << number << '\t' << std::string(key) << '\n';
            } else if (kind <= 2) {
                TBooking b;
                b.OvuID = number;
                b.PupSID = pupils[random() % pupils.size()];
                Word time = 0;
                b.LsnDate = NextSlot(time);
                b.LsnTime = time;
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
                made << "I\t" << number << '\t' << std::string(key) << '\n';
            } else if (kind == 4 && !lessons.empty()) {
                // A lesson moved to another free slot of this diary's month, in its instructor's diary.
                TbOvu->SelectInstructor(number);
                Word time = 0;
                const TDateTime date = NextSlot(time);
                if (!TbLsn->MoveLesson(lessons[random() % lessons.size()], time, date))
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
                made << "E\t-\t" << std::string(key) << '\n';
            } else {
                // A pupil change.
                if (!TbPup->LocateSID(pupils[random() % pupils.size()]) || !TbPup->Edit(true))
                    return "no pupil edit " + std::string(LastJixError);
                TbPup->DataSet()->FieldByName("TelM")->SetAsString("0770 " + IntToStr(int(random() % 100000)));
                if (!TbPup->Post(true)) return "no pupil edit post " + std::string(LastJixError);
            }
        }
        std::ofstream(fCounters) << fRound << ' ' << fSlot;
        return "ok";
    }

    // A lesson of instructor 4001 with the first of its pupils (by key): "ok KEY".
    std::string BookFirstPupil() {
        const std::vector<AnsiString> pupils = Keys("Pupils", "AllocOVU", 4001);
        if (pupils.empty()) return "no pupils";
        TBooking b;
        b.OvuID = 4001;
        b.PupSID = pupils.front();
        Word time = 0;
        b.LsnDate = NextSlot(time);
        b.LsnTime = time;
        b.Dura = 60;
        std::ofstream(fCounters) << fRound << ' ' << fSlot;
        if (!TbLsn->BookLesson(b)) return "no booking " + std::string(LastJixError);
        return "ok " + std::string(b.LsnSID);
    }
    // The lesson moved to the next free slot, in its instructor's diary.
    std::string MoveLesson(const AnsiString& key) {
        TbOvu->SelectInstructor(4001);
        Word time = 0;
        const TDateTime date = NextSlot(time);
        std::ofstream(fCounters) << fRound << ' ' << fSlot;
        return TbLsn->MoveLesson(key, time, date) ? "ok" : "no lesson move " + std::string(LastJixError);
    }

    // Receive only: "ok INBOX", the files waiting to be applied.
    std::string Receive() {
        WAN->ReceiveUpdates();
        WnStat_Clear();
        return "ok " + std::to_string(CountUpdateFiles(NetPath_Inbox(WAN->DiaryFolder())));
    }
    // Apply only: "ok APPLIED INBOX".
    std::string Apply() {
        const int applied = WAN->ApplyInbox();
        WnStat_Clear();
        return "ok " + std::to_string(applied) + " " + std::to_string(CountUpdateFiles(NetPath_Inbox(WAN->DiaryFolder())));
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

    // The first pupils of instructor 4001 (by key, as many as asked) get the text as mobile number, each in
    // one edit and one more for every "+" in it.
    std::string EditPupils(const std::string& text, int count) {
        const std::vector<AnsiString> pupils = Keys("Pupils", "AllocOVU", 4001);
        if (int(pupils.size()) < count) return "too few pupils";
        const auto edits = 1 + std::count(text.begin(), text.end(), '+');
        for (int p = 0; p < count; ++p)
            for (int i = 0; i < edits; ++i) {
                if (!TbPup->LocateSID(pupils[p]) || !TbPup->Edit(true)) return "no edit " + std::string(LastJixError);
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
    int fStored = 0, fWrites = 0; // counted by an armed kill
    unsigned fSeed = 0;
    int fRound = 0;
    int fSlot = 0;
    std::string fCounters, fMade;
};

// A diary program as the parent drives it: started on its home, and started again on the same home after
// it was killed.
struct TDiaryRun {
    TDiaryRun(const std::string& n, std::string settings) : name(n), home("tarvelix-" + n), scenario(std::move(settings)) {}
    std::string name;
    test_support::TTempFolder home;
    std::string scenario;
    std::unique_ptr<test_support::TSecondProgram> program;
    int starts = 0;

    // Starts the program (on its diary again after the first start); whether it came up.
    bool Start() {
        program.reset();
        program = std::make_unique<test_support::TSecondProgram>(kDiaryProgram, scenario + (starts++ ? " open" : " new"),
                                                                 home.Path(), 0, "");
        return program->Channel().ReceiveLine() == "ready";
    }
    std::string Ask(const std::string& line) {
        program->Channel().SendLine(line);
        return program->Channel().ReceiveLine();
    }
    // Asks a line that may end the program (an armed kill): its answer, or empty when the program was
    // killed on the way.
    std::string AskOrDie(const std::string& line, bool& killed) {
        const std::string answer = Ask(line);
        killed = answer.empty() && program->Wait() == -1;
        return answer;
    }
    // Every row of its replicated tables, written by the program to a file of its home.
    std::string Dump() {
        const std::string file = home.Path() + "rows.txt";
        return Ask("dump " + file) == "ok" ? file : std::string();
    }
    void Quit() {
        program->Channel().SendLine("quit");
        program->WaitOrKill(120000);
    }
};

// The school (instructors 4001 and 4002 on its diary) and the two instructors' diaries of the
// Switchboard's accounts below, each started as a program of its own; the seed makes each one's random
// work.
inline std::vector<std::unique_ptr<TDiaryRun>> StartDiaries(int port, unsigned seed, int count = 3) {
    const struct {
        const char *name, *account, *password;
        int own;
    } diaries[] = {{"school", "acme_0000", "office", 1}, {"one", "acme_4001", "one", 4001}, {"two", "acme_4002", "two", 4002}};
    std::vector<std::unique_ptr<TDiaryRun>> runs;
    for (int i = 0; i < count; ++i) {
        const auto& d = diaries[i];
        const std::string scenario = std::string(d.own == 1 ? "school" : "instructor") + " " + d.account + " " +
                                     d.password + " " + std::to_string(d.own) + " " + std::to_string(port) + " " +
                                     std::to_string(seed + unsigned(i));
        runs.push_back(std::make_unique<TDiaryRun>(d.name, scenario));
        if (!runs.back()->Start()) runs.pop_back();
    }
    return runs;
}
inline const std::vector<std::string> kAccounts = {"acme_0000=office", "acme_4001=one", "acme_4002=two"};

// Exchanges until every Outbox, Inbox and mailbox is empty twice in a row (at most a dozen passes); false
// when they never are, with what went wrong in trouble.
inline bool Settle(std::vector<std::unique_ptr<TDiaryRun>>& runs, std::string& trouble) {
    int quiet = 0;
    for (int pass = 0; pass < 12 && quiet < 2; ++pass) {
        bool empty = true;
        for (auto& run : runs) {
            const std::string answer = run->Ask("exchange");
            if (answer.rfind("ok ", 0) != 0) trouble += run->name + ": " + answer + "\n";
            if (answer.rfind("ok 0 0 0 ", 0) != 0) empty = false;
        }
        quiet = empty ? quiet + 1 : 0;
    }
    return quiet >= 2;
}

// The rows of a dump by key.
inline std::map<std::string, std::string> Rows(const std::string& file, char letter, const std::string& owner) {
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

inline std::string Difference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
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

// What a run of random rounds did.
struct TRandomRounds {
    int failures = 0;     // errors the exchanges counted: the Switchboard's drops and cuts noticed
    int kills = 0;        // times the chosen program was killed
    std::string trouble;  // answers that were not as expected
};

// Rounds of random work: each diary does its steps, then each exchanges while the Switchboard drops or cuts
// a quarter of its connections at random points. One program, drawn from the seed, is armed before each of
// its exchanges to be killed at a random point of it (a number of files stored, then of the engine's
// writes), and is started again on its diary after it was.
inline TRandomRounds RandomRounds(std::vector<std::unique_ptr<TDiaryRun>>& runs, const FakeSwitchboard& fake,
                                  unsigned seed, int rounds, int steps) {
    TRandomRounds result;
    std::mt19937 random(seed);
    TDiaryRun* victim = runs[random() % runs.size()].get();
    for (int round = 0; round < rounds; ++round) {
        for (auto& run : runs) {
            const std::string answer = run->Ask("work " + std::to_string(steps));
            if (answer != "ok") result.trouble += run->name + " round " + std::to_string(round) + ": " + answer + "\n";
        }
        fake.SetFault("random 0.25");
        for (auto& run : runs) {
            if (run.get() == victim) {
                const unsigned stored = random() % 6;
                const unsigned writes = stored == 0 ? 1 + random() % 400 : random() % 100;
                run->Ask("kill " + std::to_string(stored) + " " + std::to_string(writes));
            }
            bool killed = false;
            const std::string answer = run->AskOrDie("exchange", killed);
            if (killed) {
                ++result.kills;
                if (!run->Start()) result.trouble += run->name + " did not start again\n";
            } else if (answer.rfind("ok ", 0) != 0) {
                result.trouble += run->name + ": " + answer + "\n";
            } else {
                result.failures += std::atoi(answer.substr(answer.rfind(' ') + 1).c_str());
            }
        }
        fake.SetFault("");
    }
    return result;
}

// What differs between the school's dump and the instructors' (the rows of each instructor, field by
// field; expenses stay home), and the rows noted as made that a diary lacks: empty when they agree.
inline std::string CompareDiaries(const std::vector<std::string>& dumps, const std::vector<std::string>& made) {
    std::string text;
    for (std::size_t i = 1; i < dumps.size(); ++i) {
        const std::string number = std::to_string(4000 + i);
        for (const TCompared& t : kTables) {
            if (t.letter == 'E') continue;
            const std::string difference = Difference(Rows(dumps[0], t.letter, number), Rows(dumps[i], t.letter, ""));
            if (!difference.empty()) text += std::string(t.table) + " of " + number + ":\n" + difference;
        }
        const auto schoolExpenses = Rows(dumps[0], 'E', ""), expenses = Rows(dumps[i], 'E', "");
        for (const auto& [key, row] : expenses)
            if (schoolExpenses.count(key)) text += "an instructor's expense at the school: " + row + "\n";
        for (const auto& [key, row] : schoolExpenses)
            if (expenses.count(key)) text += "the school's expense at an instructor: " + row + "\n";
    }
    // Pupils, invoices and expenses are never deleted: each one made is on its diary and, with its
    // instructor, at the school.
    std::map<std::pair<std::size_t, char>, std::map<std::string, std::string>> rows;
    const auto held = [&](std::size_t diary, char letter, const std::string& key) {
        auto found = rows.find({diary, letter});
        if (found == rows.end()) found = rows.emplace(std::make_pair(diary, letter), Rows(dumps[diary], letter, "")).first;
        return found->second.count(key) > 0;
    };
    for (std::size_t i = 0; i < made.size() && i < dumps.size(); ++i) {
        std::ifstream in(made[i]);
        for (std::string letter, owner, key; in >> letter >> owner >> key;) {
            if (!held(i, letter[0], key)) text += "lost where it was made: " + letter + " " + key + "\n";
            if (i != 0 && letter != "E" && !held(0, letter[0], key))
                text += "lost at the school: " + letter + " " + key + "\n";
        }
    }
    return text;
}

} // namespace net_test
