// Mirrored diaries: a school office and one or two instructors, each another program with a home and a
// diary of its own, its network options as an accepted invitation sets them. Each does bounded random work;
// this program carries every Outbox file to the others as an update message (shuffled, some twice, some
// held back for a later round), and each reads the message, stores the update in its Inbox and applies it.
// Once nothing is left to carry, the diaries hold the same rows.

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "data/dm_diary.h"
#include "foundation/cc.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_query.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "money/invoicelist.h"
#include "money/invoicerefund.h"
#include "net/net_message.h"
#include "net_computer.h"
#include "platform/rtl/files.h"
#include "shell/diary_seam.h"
#include "support/temp_folder.h"


namespace net_test {
namespace {

constexpr const char* kMirrorTest = "MirrorDiary.RunsItsScenario";
// Network options as an accepted invitation leaves them: compare record versions, delete processed
// updates, transfer images; neither "Do not delete" nor "Do not alter".
constexpr int kInvitedINOP = 4096 | 256 | 2048;

std::string OsPath(const AnsiString& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// One mirrored diary, as run by the second program:
//   folder                       its diary folder
//   instructors                  adds instructors 7 Bob Baker and 8 Cat Cole
//   addpupil NAME OVU            "ok KEY"
//   book PUPIL OVU DAY MINUTES   a lesson on June DAY 2024: "ok KEY"
//   join LESSON PUPIL            adds the pupil to the lesson
//   invoice PUPIL OVU AMOUNT     "ok KEY"
//   refund INVOICE AMOUNT        refunds the invoice, the pair linked: "ok KEY" of the refund
//   unlinked PUPIL OVU AMOUNT    a refund invoice of -AMOUNT linked to nothing: "ok KEY"
//   link REFUND INVOICE          links the refund to the invoice from the invoices window's picker
//   delinvoice INVOICE           deletes the invoice, answering yes
//   dellesson LESSON             deletes the booking
//   rename PUPIL NAME            changes the pupil's first name ("no" when the pupil is not here)
//   receive FILE                 reads the update message and stores its update in the Inbox
//   apply                        applies the Inbox: "APPLIED LEFT"
//   dump FILE                    writes the rows of the mirrored tables, sorted
class TMirrorChild : public TServedComputer {
public:
    void SetUp() override {}
    void TearDown() override {}
    void TestBody() override {}

    int Run() {
        const test_support::TChildSettings settings;
        std::istringstream scenario(settings.Scenario);
        std::string host, account, role;
        int number = 0;
        scenario >> host >> number >> account >> role;
        const std::string homePath = settings.Home;
        std::ofstream(homePath + "network.ini") << "[sesn]\r\nPortRefresh=" << FreeUdpPort()
                                                << "\r\nBroadcastAddress=127.255.255.255\r\n[user]\r\nINOP="
                                                << kInvitedINOP << "\r\n";
        std::ofstream(homePath + "install.ini") << "[install]\r\nDatabaseID=" << settings.Database
                                                << "\r\nOvuID=" << number << "\r\nUserAccount=" << account
                                                << "\r\nRole=" << role << "\r\nUserName1=Own\r\nUserName2="
                                                << host << "\r\n";
        StartProgram(homePath, false);
        // The home's own number and account, as the program loads them when its main window opens: the
        // stamps a home keeps for its own changes must be the ones the other homes read from its updates,
        // or two homes that changed a row in the same second each take the other's change.
        LoadInstallSettings();
        ThisHost = host.c_str();
        InstallNetModules();
        StartDataModule();
        DmPause = [](DWord) {};
        if (!NewDiary("Ann")) return 10;
        Switchboard.Mode = sm_SaveNetRecord;
        return ServeAndEnd(
            settings.Parent, 120000,
            [this](const std::string& line) {
                try {
                    return Execute(line);
                } catch (const std::exception& e) {
                    return std::string("exception ") + e.what();
                }
            },
            [] { Switchboard.Mode = sm_None; });
    }

private:
    std::string Execute(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "link") {
            std::string refund, invoice;
            in >> refund >> invoice;
            return LinkRefund(refund.c_str(), invoice.c_str(), 0) ? "ok" : "no " + std::string(LastJixError);
        }
        if (command == "delinvoice") {
            std::string invoice;
            in >> invoice;
            Boxes.Answers = {true, true};
            return DeleteInvoice(invoice.c_str()) ? "ok" : "no " + std::string(LastJixError);
        }
        if (command == "outbox") return ToOSPath(NetPath_Outbox(TbLsn->GetDatabaseFolder()));
        if (command == "instructors") {
            AddInstructorRow(7, "Bob", "Baker");
            AddInstructorRow(8, "Cat", "Cole");
            return "ok";
        }
        if (command == "addpupil") {
            std::string name;
            int ovu = 0;
            in >> name >> ovu;
            const AnsiString key = TbPup->AddPupil(name.c_str(), "Mirror");
            if (!TbPup->LocateSID(key) || !TbPup->Edit(true)) return "no";
            TbPup->AllocOVU->SetAsInteger(ovu);
            return TbPup->Post(true) ? "ok " + std::string(key) : "no";
        }
        if (command == "book") {
            std::string pupil;
            int ovu = 0, day = 0, minutes = 0;
            in >> pupil >> ovu >> day >> minutes;
            TbOvu->SelectInstructor(ovu);
            TBooking b;
            b.OvuID = ovu;
            b.PupSID = pupil.c_str();
            b.LsnDate = EncodeDate(2024, 6, Word(day));
            b.LsnTime = Word(minutes);
            b.Dura = 60;
            if (TbLsn->BookLesson(b)) return "ok " + std::string(b.LsnSID);
            return "no " + (Boxes.Shown.empty() ? std::string(LastJixError) : std::string(Boxes.Shown.back()));
        }
        if (command == "join") {
            std::string lesson, pupil;
            in >> lesson >> pupil;
            if (!TbLsn->LocateSID(lesson.c_str())) return "no lesson";
            TbOvu->SelectInstructor(TbLsn->OvuID->AsInteger());
            TbLsn->LocateSID(lesson.c_str());
            TBooking b;
            b.OvuID = TbLsn->OvuID->AsInteger();
            b.PupSID = pupil.c_str();
            b.LsnDate = TbLsn->LsnDate->AsDateTime();
            b.LsnTime = Word(TbLsn->LsnTime->AsInteger());
            b.Dura = 60;
            return TbGrp->AddPupilToLesson(lesson.c_str(), b) ? "ok" : "no " + std::string(LastJixError);
        }
        if (command == "invoice" || command == "unlinked") {
            std::string pupil;
            int ovu = 0, amount = 0;
            in >> pupil >> ovu >> amount;
            const bool refund = command == "unlinked";
            AnsiString key;
            if (TbInv->AppendWithID(key, true) == 0) return "no";
            TbInv->PupSID->SetAsString(pupil.c_str());
            TbInv->DateField->SetAsDateTime(EncodeDate(2024, 6, 1));
            TbInv->PayKind->SetAsInteger(refund ? 4 : 1);
            TbInv->Amount->SetAsCurrency(Currency(refund ? -amount : amount));
            TbInv->Rate->SetAsCurrency(Currency(25));
            TbInv->AllocOVU->SetAsInteger(ovu);
            return TbInv->Post(true) ? "ok " + std::string(key) : "no";
        }
        if (command == "refund") {
            std::string invoice;
            int amount = 0;
            in >> invoice >> amount;
            const AnsiString key = TbInv->CreateRefund(invoice.c_str(), "Cash", EncodeDate(2024, 6, 2), Currency(amount));
            return key.empty() ? "no " + std::string(LastJixError) : "ok " + std::string(key);
        }
        if (command == "dellesson") {
            std::string lesson;
            in >> lesson;
            if (!TbLsn->LocateSID(lesson.c_str())) return "no lesson";
            TbOvu->SelectInstructor(TbLsn->OvuID->AsInteger());
            return TbLsn->DeleteLesson(lesson.c_str(), false) ? "ok" : "no " + std::string(LastJixError);
        }
        if (command == "rename") {
            std::string pupil, name;
            in >> pupil >> name;
            TbPup->DataSet()->Refresh();
            if (!TbPup->LocateSID(pupil.c_str()) || !TbPup->Edit(true)) return "no";
            TbPup->Name1->SetAsString(name.c_str());
            return TbPup->Post(true) ? "ok" : "no";
        }
        if (command == "receive") {
            std::string file;
            in >> file;
            TStringList message;
            if (!LoadFromFileEx(file.c_str(), message)) return "no " + std::string(LastJixError);
            AnsiString update;
            if (!net::ProcessAttachments(message, TbLsn->GetDatabaseFolder(), update)) return "no message";
            TNetRecord record;
            if (!record.ReadNetString(update)) return "no " + std::string(record.GetNetErrorStr());
            const AnsiString path =
                NetPath_Inbox(TbLsn->GetDatabaseFolder()) + record.FmtIncomingNetFname(record.ReturnAddress);
            return SaveToFileEx(path, update) ? "ok" : "no " + std::string(LastJixError);
        }
        if (command == "apply") {
            const int applied = WAN->ApplyInbox();
            const auto left = ListFolder(NetPath_Inbox(TbLsn->GetDatabaseFolder()), "*.tvnu").size();
            return std::to_string(applied) + " " + std::to_string(left);
        }
        if (command == "dump") {
            std::string file;
            in >> file;
            std::vector<std::string> rows;
            for (const char* table : {"Instructors", "Pupils", "Lessons", "Groups", "Invoices"}) {
                std::unique_ptr<TVANTORQuery> q(
                    Dat::QueryCreate(nullptr, dtVANTOR, AnsiString("select * from ") + table));
                Dat::SetSessionName(q.get(), SESN->GetSessionName());
                Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
                q->Open();
                const bool lessons = std::string(table) == "Lessons";
                for (; !q->Eof(); q->Next()) {
                    // The first instructor row each new diary makes for itself stays local.
                    if (std::string(table) == "Instructors" && q->FieldByName("OvuID")->AsInteger() != 7 &&
                        q->FieldByName("OvuID")->AsInteger() != 8)
                        continue;
                    std::string row = table;
                    for (int i = 0; i < q->FieldCount(); ++i) {
                        TField* f = q->Fields(i);
                        // Numbered by each diary itself, and the lesson's local marks.
                        if (f->DataType() == ftAutoInc || (lessons && f->FieldName() == "Flags")) continue;
                        // A record carries a boolean as its value: an empty one arrives as false.
                        const std::string value =
                            f->DataType() == ftBoolean ? (f->AsBoolean() ? "1" : "0") : std::string(f->AsString());
                        row += "|" + std::string(f->FieldName()) + "=" + value;
                    }
                    rows.push_back(row);
                }
            }
            std::sort(rows.begin(), rows.end());
            std::ofstream out(file, std::ios::binary);
            for (const std::string& row : rows) out << row << "\n";
            return std::to_string(rows.size());
        }
        return "unknown command " + command;
    }
};

TEST(MirrorDiary, RunsItsScenario) {
    if (!test_support::TChildSettings().Scenario) GTEST_SKIP() << "runs only as a mirrored diary of a mirror test";
    test_support::ExitWithScenario<TMirrorChild>();
}

// A mirrored diary as this program drives it.
class THome {
public:
    THome(const std::string& host, int number, const std::string& account, const std::string& role, int database)
        : Number(number), Account(account), fHome("tarvelix-mirror-" + host),
          fProgram(kMirrorTest, host + " " + std::to_string(number) + " " + account + " " + role, fHome.Path(),
                   database, fHome.Path()) {}
    ~THome() { Ask("quit"); }

    std::string Ask(const std::string& command) {
        if (fQuit) return std::string();
        fProgram.Channel().SendLine(command);
        if (command == "quit") {
            fQuit = true;
            fProgram.Wait();
            return std::string();
        }
        if (!PumpUntilLine(fProgram.Channel(), 120000)) return std::string();
        return fProgram.Channel().ReceiveLine();
    }
    // The first line: "ready" once the diary is open.
    std::string Ready() {
        if (!PumpUntilLine(fProgram.Channel(), 120000)) return std::string();
        return fProgram.Channel().ReceiveLine();
    }
    // "ok KEY": the key.
    std::string Key(const std::string& command) {
        const std::string answer = Ask(command);
        EXPECT_EQ(answer.substr(0, 3), "ok ") << command << ": " << answer;
        return answer.size() > 3 ? answer.substr(3) : std::string();
    }
    std::string Path() const { return fHome.Path(); }
    std::string ReturnAddress() const { return Account + "@switch+test"; }

    int Number;
    std::string Account, Outbox;
    int Mails = 0;

private:
    test_support::TTempFolder fHome;
    test_support::TSecondProgram fProgram;
    bool fQuit = false;
};

class MirrorDiaries : public TNetTest {
protected:
    struct TDelivery {
        std::size_t to, from;
        std::string update;
    };
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
    }

    void Start(int count) {
        const struct {
            const char* host;
            int number;
            const char* account;
            const char* role;
        } homes[] = {{"OFFICE", 1, "drive_000", "School"}, {"BOB", 7, "drive_007", "Instructor"},
                     {"CAT", 8, "drive_008", "Instructor"}};
        for (int i = 0; i < count; ++i) {
            Homes.push_back(std::make_unique<THome>(homes[i].host, homes[i].number, homes[i].account, homes[i].role,
                                                    40 + i));
            ASSERT_EQ(Homes.back()->Ready(), "ready") << "program " << i << " runs";
            Homes.back()->Outbox = Homes.back()->Ask("outbox");
        }
    }

    // Sends one update as a message to the home: composed here, read there.
    void Deliver(THome& to, const std::string& update, const THome& from) {
        TEmailBody message;
        TConnectionIOMA account;
        account.Email = from.ReturnAddress().c_str();
        message.AttachText = EncodeJX(update.c_str());
        message.AttachName = "update.tvna";
        message.Account = from.ReturnAddress().c_str();
        message.Subject = "Update";
        message.FormatEmail(account);
        const std::string file = to.Path() + "mail" + std::to_string(++to.Mails) + ".eml";
        std::ofstream(file, std::ios::binary) << std::string(message.Text());
        EXPECT_EQ(to.Ask("receive " + file), "ok");
    }

    // Carries every Outbox file to every other home, shuffled; with holding, some go twice and some wait
    // for the next carry. Then each home applies its Inbox. Answers how many updates were carried.
    int Carry(bool holding) {
        std::vector<TDelivery> batch;
        batch.swap(Held);
        for (std::size_t h = 0; h < Homes.size(); ++h) {
            const std::string outbox = Homes[h]->Outbox;
            for (const AnsiString& name : ListFolder(outbox.c_str(), "*.tvnu")) {
                std::ifstream in(outbox + "/" + std::string(name), std::ios::binary);
                // The sender's return address closes the update as its message carries it.
                const std::string update = std::string(std::istreambuf_iterator<char>(in), {}) +
                                           std::string(Netrec::FormatFooter(Homes[h]->ReturnAddress().c_str()));
                for (std::size_t g = 0; g < Homes.size(); ++g)
                    if (g != h) batch.push_back({g, h, update});
                std::remove((outbox + "/" + std::string(name)).c_str());
            }
        }
        std::shuffle(batch.begin(), batch.end(), Random);
        int carried = 0;
        for (const TDelivery& d : batch) {
            if (holding && Random() % 5 == 0) {
                Held.push_back(d);
                continue;
            }
            Deliver(*Homes[d.to], d.update, *Homes[d.from]);
            ++carried;
            if (holding && Random() % 6 == 0) Deliver(*Homes[d.to], d.update, *Homes[d.from]);
        }
        for (auto& home : Homes) {
            const std::string applied = home->Ask("apply");
            EXPECT_NE(applied, "") << "apply answered";
        }
        return carried + int(Held.size());
    }

    // Carries until nothing is left to carry; false when it does not settle.
    bool Settle() {
        for (int round = 0; round < 15; ++round) {
            if (Carry(false) == 0) {
                for (auto& home : Homes)
                    if (home->Ask("apply") != "0 0") return false;
                return true;
            }
        }
        return false;
    }

    // The lines of a that b lacks.
    static std::string OnlyIn(const std::string& a, const std::string& b) {
        std::istringstream in(a);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (b.find(line + "\n") == std::string::npos) out += line + "\n";
        return out;
    }

    std::string Dump(THome& home) {
        const std::string file = home.Path() + "dump.txt";
        EXPECT_NE(home.Ask("dump " + file), "");
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Bounded random work on every home, carried with shuffles, duplicates and held-back updates.
    void RandomWork(int rounds) {
        THome& office = *Homes[0];
        ASSERT_EQ(office.Ask("instructors"), "ok");
        ASSERT_TRUE(Settle());
        std::vector<std::string> shared;
        for (int round = 1; round <= rounds; ++round) {
            for (std::size_t h = 0; h < Homes.size(); ++h) {
                THome& home = *Homes[h];
                const int ovu = home.Number == 1 ? 7 + int(Random() % 2) : home.Number;
                const std::string tag = std::to_string(round) + "x" + std::to_string(h);
                const std::string a = home.Key("addpupil A" + tag + " " + std::to_string(ovu));
                const std::string b = home.Key("addpupil B" + tag + " " + std::to_string(ovu));
                Kept.insert(Kept.end(), {a, b});
                if (h == 0) shared.push_back(a);
                const int start = 480 + int(h) * 90 + int(Random() % 3) * 300;
                const std::string lesson = home.Key("book " + a + " " + std::to_string(ovu) + " " +
                                                    std::to_string(10 + round) + " " + std::to_string(start));
                EXPECT_EQ(home.Ask("join " + lesson + " " + b), "ok");
                Kept.push_back(lesson);
                const std::string invoice =
                    home.Key("invoice " + b + " " + std::to_string(ovu) + " " + std::to_string(100 + int(Random() % 50)));
                Kept.push_back(invoice);
                // Some invoices are refunded: the pair's links travel with the refund.
                if (Random() % 2 == 0) Kept.push_back(home.Key("refund " + invoice + " 20"));
                // A lesson that is booked and deleted again: the deletion travels after the booking.
                const std::string gone = home.Key("book " + a + " " + std::to_string(ovu) + " " +
                                                  std::to_string(20 + round) + " " + std::to_string(start));
                if (Random() % 2 == 0) {
                    EXPECT_EQ(home.Ask("dellesson " + gone), "ok");
                    Deleted.push_back(gone);
                } else {
                    Kept.push_back(gone);
                }
            }
            // One pupil changed on two homes from the same version, and on a third twice.
            if (round >= 2 && !shared.empty()) {
                const std::string& pupil = shared[shared.size() - 2];
                Homes[0]->Ask("rename " + pupil + " Office" + std::to_string(round));
                Homes[1]->Ask("rename " + pupil + " Bob" + std::to_string(round));
                if (Homes.size() > 2) {
                    Homes[2]->Ask("rename " + pupil + " Cat" + std::to_string(round));
                    Homes[2]->Ask("rename " + pupil + " Cat" + std::to_string(round) + "b");
                }
            }
            Carry(true);
        }
        ASSERT_TRUE(Settle()) << "every Outbox and Inbox empties";
        const std::string first = Dump(*Homes[0]);
        // Nothing is lost, and deleted bookings stay deleted.
        for (const std::string& key : Kept) EXPECT_NE(first.find("|SID=" + key + "|"), std::string::npos) << key;
        for (const std::string& key : Deleted) EXPECT_EQ(first.find("SID=" + key + "|"), std::string::npos) << key;
        EXPECT_FALSE(Deleted.empty());
        for (std::size_t h = 1; h < Homes.size(); ++h) {
            const std::string other = Dump(*Homes[h]);
            EXPECT_EQ(other, first) << "home " << h << "; rows here only, then there only:\n"
                                    << OnlyIn(first, other) << "--\n"
                                    << OnlyIn(other, first);
        }
    }

    std::vector<std::unique_ptr<THome>> Homes;
    std::vector<TDelivery> Held;
    std::vector<std::string> Kept, Deleted;
    std::mt19937 Random{20240603};
};

// A refund linked to its invoice on one diary is linked on the other, both halves; deleting the refund there
// clears the invoice's link here (only a lesson's deletion travels: the refund row itself stays here).
TEST_F(MirrorDiaries, ARefundLinkAndItsClearingReachTheOtherDiary) {
    Start(2);
    THome& office = *Homes[0];
    THome& bob = *Homes[1];
    ASSERT_EQ(office.Ask("instructors"), "ok");
    ASSERT_TRUE(Settle());
    const std::string pupil = office.Key("addpupil Amy 7");
    const std::string invoice = office.Key("invoice " + pupil + " 7 100");
    const std::string refund = office.Key("unlinked " + pupil + " 7 30");
    ASSERT_TRUE(Settle());
    auto row = [this](THome& home, const std::string& key) {
        const std::string dump = Dump(home);
        const std::size_t key_at = dump.find("|SID=" + key + "|");
        const std::size_t at = key_at == std::string::npos ? key_at : dump.rfind('\n', key_at) + 1;
        return at == std::string::npos || dump.compare(at, 9, "Invoices|") != 0
                   ? std::string()
                   : dump.substr(at, dump.find('\n', at) - at);
    };
    ASSERT_NE(row(bob, refund).find("|RfndL=|"), std::string::npos) << row(bob, refund);

    ASSERT_EQ(office.Ask("link " + refund + " " + invoice), "ok");
    ASSERT_TRUE(Settle());
    EXPECT_NE(row(bob, invoice).find("|RfndL=" + refund + "|"), std::string::npos) << row(bob, invoice);
    EXPECT_NE(row(bob, refund).find("|RfndL=" + invoice + "|"), std::string::npos) << row(bob, refund);
    EXPECT_EQ(Dump(bob), Dump(office));

    ASSERT_EQ(bob.Ask("delinvoice " + refund), "ok");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(row(bob, refund), "");
    EXPECT_EQ(row(office, invoice), row(bob, invoice));
    EXPECT_NE(row(office, invoice).find("|RfndL=|"), std::string::npos) << row(office, invoice);
}

TEST_F(MirrorDiaries, TwoDiariesHoldTheSameRowsOnceEveryUpdateIsCarried) {
    Random.seed(11);
    Start(2);
    RandomWork(3);
}

TEST_F(MirrorDiaries, ThreeDiariesHoldTheSameRowsWhateverTheCarryingOrder) {
    Random.seed(29);
    Start(3);
    RandomWork(3);
}

} // namespace
} // namespace net_test
