// The LAN notices of one program: the datagram cut into its fields, the receive filter and the queue fed
// by real datagrams from the Python peer, the action of every code, what each sender broadcasts, and the
// failures that turn the option off.

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "data/dm_common.h"
#include "data/dm_tables.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "net/localnet.h"
#include "net_fixture.h"
#include "face/fcctrl_lists.h"
#include "face/fcmemo.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "support/temp_folder.h"

namespace net_test {
namespace {

TEST(LanRequest, CutsAtTheFirstOfEachSeparator) {
    const struct {
        const char* Datagram;
        int Code;
        const char* Host;
        const char* Target;
        const char* Date;
        const char* Diary;
        const char* Flag;
        const char* Text;
    } cases[] = {
        {"1001|B@ALL[1899-12-30*Ann]P&PA-1", 1001, "B", "ALL", "1899-12-30", "Ann", "P", "PA-1"},
        // The text may hold every separator; the fields before it end at their first one.
        {"401|B@ALL[1899-12-30*Ann]$&x|y@z[w*v]u&t", 401, "B", "ALL", "1899-12-30", "Ann", "$", "x|y@z[w*v]u&t"},
        {"100|B@ALL[*]&", 100, "B", "ALL", "", "", "", ""},
        // A target may hold "|", a diary "@", "[" or "*": they end other fields.
        {"400|B@C|D[1899-12-30*A@B[C*D]$&hi", 400, "B", "C|D", "1899-12-30", "A@B[C*D", "$", "hi"},
        // A zero byte ends the datagram.
        {"203|B@ALL[1899-12-30*Ann]$&\0ignored", 203, "B", "ALL", "1899-12-30", "Ann", "$", ""},
    };
    for (const auto& c : cases) {
        // The zero-byte case's datagram runs on past its zero byte to the end of the literal.
        std::string raw(c.Datagram);
        if (c.Code == 203) {
            raw.push_back('\0');
            raw += c.Datagram + raw.size();
        }
        const TLanRequest r(raw);
        SCOPED_TRACE(c.Datagram);
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_EQ(r.Host, c.Host);
        EXPECT_EQ(r.Target, c.Target);
        EXPECT_EQ(r.Date, c.Date);
        EXPECT_EQ(r.Diary, c.Diary);
        EXPECT_EQ(r.Flag, c.Flag);
        EXPECT_EQ(r.Text, c.Text);
    }
}

TEST(LanRequest, AMissingSeparatorOrCodeLeavesNoRequest) {
    for (const char* datagram :
         {"1001B@ALL[1899-12-30*Ann]P&x", "1001|BALL[1899-12-30*Ann]P&x", "1001|B@ALL1899-12-30*Ann]P&x",
          "1001|B@ALL[1899-12-30Ann]P&x", "1001|B@ALL[1899-12-30*AnnP&x", "1001|B@ALL[1899-12-30*Ann]Px",
          "x1001|B@ALL[1899-12-30*Ann]P&x", "|B@ALL[1899-12-30*Ann]P&x", ""}) {
        EXPECT_FALSE(TLanRequest(datagram).Valid()) << datagram;
    }
}

TEST(LanRequest, FormatsTheDatagramOfANotice) {
    EXPECT_EQ(FormatLanNotice(1000, "OFFICE1", "ALL", EncodeDate(2025, 3, 4), "Ann", "L", ""),
              "1000|OFFICE1@ALL[2025-03-04*Ann]L&");
    // A notice without a date carries the day count's zero date.
    EXPECT_EQ(FormatLanNotice(201, "OFFICE1", "ALL", 0, "Ann", "$", ""), "201|OFFICE1@ALL[1899-12-30*Ann]$&");
}

class LanNotices : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann")) << LastJixError << " | " << (Boxes.Shown.empty() ? AnsiString() : Boxes.Shown.back());
        ASSERT_TRUE(LAN && LAN->Active()) << "the diary's log-on notice starts the service";
    }
    // Sends the datagrams and then a marker; true once the marker is queued, which every datagram before it
    // from the same sender has passed.
    bool InjectAndWait(std::vector<std::string> datagrams) {
        datagrams.push_back(Notice(101, "MARKER", "OFFICE1", "Ann", "$", "MARKER=x"));
        Inject(Port, datagrams);
        return PumpUntil([] { return LAN->QueueCount() > 0 && LAN->Queued(LAN->QueueCount() - 1).Host == "MARKER"; });
    }
    // The queued requests as "code host text", the marker left out.
    std::vector<std::string> Queue() const {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < LAN->QueueCount(); ++i) {
            const TLanRequest& r = LAN->Queued(i);
            if (r.Host != "MARKER") list.push_back(std::to_string(r.Code) + " " + r.Host + " " + r.Text);
        }
        return list;
    }
    TServerTable* Table(char letter) {
        RegisterDiaryTables();
        return dynamic_cast<TServerTable*>(FindDiaryTableEntryByCode(letter)->Table);
    }
};

TEST_F(LanNotices, TheReceiverKeepsOnlyWhatConcernsItsDiaryAndOthersWork) {
    ASSERT_TRUE(InjectAndWait({
        Notice(1001, "B", "ALL", "Ann", "P", "PA-1"),
        Notice(1001, "OFFICE1", "ALL", "Ann", "P", "own"),          // its own table notice
        Notice(1001, "B", "ALL", "Other", "P", "other diary"),      // another diary's table notice
        Notice(1001, "B", "ALL", "ANN", "T", "same diary"),         // the diary's name in other letters
        Notice(401, "OFFICE1", "ALL", "Ann", "$", "own message"),   // its own message is shown
        Notice(400, "B", "C", "Ann", "$", "to C"),                  // queued; only C acts on it
        Notice(500, "B", "ALL", "Other", "$", "/cfg"),              // not a table notice: any diary
        "1001|B@ALL[1899-12-30*Ann]P no ampersand",                 // a separator missing
        Notice(1001, "B", "ALL", "Ann", "P", "PA-2"),               // the same refresh as the first
        Notice(401, "OFFICE1", "ALL", "Ann", "$", "own message"),   // messages are never merged
        Notice(1000, "B", "ALL", "Ann", "L", "", "2025-03-04"),
        Notice(1000, "B", "ALL", "Ann", "L", "", "2025-03-05"),     // another date: another refresh
    }));
    EXPECT_EQ(Queue(), (std::vector<std::string>{"1001 B PA-1", "1001 B same diary", "401 OFFICE1 own message",
                                                  "400 B to C", "500 B /cfg", "401 OFFICE1 own message", "1000 B ",
                                                  "1000 B "}));
}

TEST_F(LanNotices, WithTheOptionOffEverythingIsIgnored) {
    SetINOP(NotiLAN, false);
    LAN->RecvUDPUDPRead(Notice(401, "B", "ALL", "Ann", "$", "hello"));
    LAN->RecvUDPUDPRead(Notice(1001, "B", "ALL", "Ann", "P", "x"));
    EXPECT_EQ(LAN->QueueCount(), 0u);
    // Nothing is sent either: the service stops at the next notice.
    LAN->NotifyLogOn();
    EXPECT_FALSE(LAN->Active());
}

// The main window's activity panel as the reloads of the common tables drive it.
struct TActivityLog {
    TActivityLog() {
        OnLiveDataBegin = [this](const AnsiString& text, int) { Lines.push_back("begin " + std::string(text)); };
        OnLiveDataStep = [this](const AnsiString&, int) { Lines.push_back("step"); };
        OnLiveDataEnd = [this] { Lines.push_back("end"); };
    }
    ~TActivityLog() {
        OnLiveDataBegin = nullptr;
        OnLiveDataStep = nullptr;
        OnLiveDataEnd = nullptr;
    }
    std::vector<std::string> Lines;
};

struct TRatesDialogOpen : TMoneyNeighbour {
    bool IsDefaultRatesOpen() override { return true; }
};

TEST_F(LanNotices, EachCodeDoesItsOwnWork) {
    TActivityLog activity;
    const std::string config = std::string(PathConfig);
    ASSERT_TRUE(InjectAndWait({
        Notice(203, "B", "ALL", "Ann", "$", ""),
        Notice(1001, "B", "ALL", "Ann", "P", "PA-1"),
        Notice(1000, "B", "ALL", "Ann", "L", "", "2025-13-45"),    // not a date: ignored
        Notice(400, "B", "OFFICE1", "Ann", "$", "Bob says: to me"),
        Notice(400, "B", "C", "Ann", "$", "Bob says: to C"),
        Notice(401, "OFFICE1", "ALL", "Ann", "$", "Me says: to all"),
        Notice(500, "B", "ALL", "Other", "$", config + "/"),        // the same configuration folder
        Notice(501, "B", "ALL", "Ann", "$", "/elsewhere/Configuration"),
        Notice(999, "B", "ALL", "Ann", "$", "unknown code"),
    }));
    LAN->DrainLanQueue();
    EXPECT_EQ(LAN->QueueCount(), 0u);
    EXPECT_EQ(Main->Grid->Calls.back(), "SetAlarm 0");
    EXPECT_TRUE(Table('P')->ViewFlags() & vfStale) << "a pupils notice marks the table not shown";
    EXPECT_FALSE(Table('L')->ViewFlags() & vfStale) << "a lessons notice without a date is ignored";
    TFLocalNet* window = FindLocalNet();
    ASSERT_NE(window, nullptr) << "a message opens the messages window";
    EXPECT_EQ(std::string(window->M->Lines()->Text()), "Bob says: to me\r\nMe says: to all\r\n");
    EXPECT_EQ(activity.Lines, (std::vector<std::string>{"begin Updating Subjects", "end"}));

    // A lessons notice with its date refreshes the table (the date is not shown: a refresh is marked).
    ASSERT_TRUE(InjectAndWait({Notice(1000, "B", "ALL", "Ann", "L", "", "2025-03-04")}));
    LAN->DrainLanQueue();
    EXPECT_TRUE(Table('L')->ViewFlags() & vfStale);
    // The main window back in front loads the week with the change, once.
    const int loads = Main->Grid->WeekLoads;
    DM->ShowRemoteChanges();
    EXPECT_EQ(Main->Grid->WeekLoads, loads + 1);
    EXPECT_FALSE(Table('L')->ViewFlags() & vfStale);
    DM->ShowRemoteChanges();
    EXPECT_EQ(Main->Grid->WeekLoads, loads + 1) << "nothing changed since: the week stays";

    // The rates are reloaded unless this computer's rates dialog is open.
    TRatesDialogOpen rates;
    InstallMoneyNeighbour(&rates);
    ASSERT_TRUE(InjectAndWait({Notice(502, "B", "ALL", "Ann", "$", config)}));
    LAN->DrainLanQueue();
    EXPECT_EQ(activity.Lines.size(), 2u);
    InstallMoneyNeighbour(nullptr);
    ASSERT_TRUE(InjectAndWait({Notice(502, "B", "ALL", "Ann", "$", config)}));
    LAN->DrainLanQueue();
    EXPECT_EQ(activity.Lines, (std::vector<std::string>{"begin Updating Subjects", "end", "begin Updating Rates", "step",
                                                         "step", "step", "step", "step", "end"}));
}

TEST_F(LanNotices, RefreshAllShowsRowsAnotherComputerAdded) {
    TDataSet* pupils = TbPup->DataSet();
    const int before = pupils->RecordCount();
    // Another program's row, written through a table component of its own.
    std::unique_ptr<TDataSet> other(Dat::CloneTable(pupils));
    other->Open();
    other->Append();
    other->FieldByName("SID")->SetAsString("PZ-99");
    other->FieldByName("Name1")->SetAsString("Zoe");
    other->Post();
    other->Close();
    ASSERT_TRUE(InjectAndWait({Notice(204, "B", "ALL", "Ann", "$", "")}));
    LAN->DrainLanQueue();
    EXPECT_EQ(pupils->RecordCount(), before + 1);
}

TEST_F(LanNotices, AnOnlineQueryIsAnsweredToTheAskingComputer) {
    const std::string heard = home.Path() + "heard.txt";
    TPeer listener("listen " + std::to_string(Port) + " 60 " + Quoted(heard));
    ASSERT_TRUE(listener.Ready());
    ASSERT_TRUE(InjectAndWait({Notice(100, "PEER", "ALL", "Other", "$", "")}));
    LAN->DrainLanQueue();
    Inject(Port, {Notice(999, "END", "ALL", "", "$", "")});
    listener.Wait();
    std::ifstream in(heard);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("127.0.0.1\t101|OFFICE1@PEER[1899-12-30*Ann]$&OFFICE1=" + std::string(UserName()) + "\n"),
              std::string::npos)
        << all;
}

TEST_F(LanNotices, EverySenderBroadcastsItsDatagram) {
    const std::string heard = home.Path() + "heard.txt";
    TPeer listener("listen " + std::to_string(Port) + " 60 " + Quoted(heard));
    ASSERT_TRUE(listener.Ready());
    const std::string user = UserName();
    LAN->NotifyLogOn();
    LAN->NotifyDiaryClosed();
    LAN->NotifyUpdatesReceived();
    LAN->NotifySubjectsChanged();
    LAN->NotifyTestCentresChanged();
    LAN->NotifyRatesChanged();
    LAN->QueryOnline();
    LAN->NotifyLessonsChanged('G', EncodeDate(2025, 3, 4));
    LAN->NotifyTableChanged('P', "PA-1");
    LAN->SendMessageTo("OFFICE2", "Hello");
    LAN->BroadcastMessage("Hi all");
    // Muted, nothing goes out.
    LAN->SetMute(true);
    LAN->NotifyTableChanged('P', "muted");
    LAN->SetMute(false);
    // Leaving stops the service after its one datagram.
    LAN->NotifyLogOff();
    EXPECT_FALSE(LAN->Active());
    Inject(Port, {Notice(999, "END", "ALL", "", "$", "")});
    listener.Wait();
    const std::string config = std::string(PathConfig);
    std::vector<std::string> lines;
    std::ifstream in(heard);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('\t') + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "201|OFFICE1@ALL[1899-12-30*Ann]$&",
                         "202|OFFICE1@ALL[1899-12-30*Ann]$&",
                         "203|OFFICE1@ALL[1899-12-30*Ann]$&",
                         "500|OFFICE1@ALL[1899-12-30*Ann]$&" + config,
                         "501|OFFICE1@ALL[1899-12-30*Ann]$&" + config,
                         "502|OFFICE1@ALL[1899-12-30*Ann]$&" + config,
                         "100|OFFICE1@ALL[1899-12-30*Ann]$&",
                         "1000|OFFICE1@ALL[2025-03-04*Ann]G&",
                         "1001|OFFICE1@ALL[1899-12-30*Ann]P&PA-1",
                         "400|OFFICE1@OFFICE2[1899-12-30*Ann]$&" + user + " says: Hello",
                         "401|OFFICE1@ALL[1899-12-30*Ann]$&" + user + " says: Hi all",
                         "200|OFFICE1@ALL[1899-12-30*Ann]$&",
                         "999|END@ALL[1899-12-30*]$&",
                     }));
}

TEST_F(LanNotices, APortThatCannotBeBoundStopsTheServiceAndTurnsTheOptionOff) {
    LAN->Stop();
    // Another program holds the port without sharing it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(Port));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Boxes.Shown.clear();
    EXPECT_FALSE(LAN->Start(false));
    ::close(holder);
    EXPECT_FALSE(LAN->Active());
    EXPECT_FALSE(GetINOP(NotiLAN));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].find("UDP ports " + std::to_string(Port) +
                                  " could be reserved by another application.\nTemporary disabling option 'LAN "
                                  "Notification'"),
              AnsiString::npos)
        << Boxes.Shown[0];
    // The option stays off: the next notice starts nothing.
    LAN->NotifyLogOn();
    EXPECT_FALSE(LAN->Active());
}

TEST_F(LanNotices, AFloodKeepsTheQueueWithinItsBound) {
    // Ten thousand messages (never merged) and ten thousand equal refresh notices, read as they come.
    const std::string flood = "python3 " + Quoted(PeerScript()) + " flood " + std::to_string(Port) +
                              " 127.255.255.255 10000 ";
    for (const std::string& datagram :
         {Notice(401, "B", "ALL", "Ann", "$", "spam"), Notice(1001, "B", "ALL", "Ann", "P", "PA-1")}) {
        FILE* pipe = ::popen((flood + Quoted(datagram)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::size_t most = 0;
        // Reads while the peer sends: the socket is watched by the event loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            ::pclose(pipe);
            done = true;
        });
        while (!done && std::chrono::steady_clock::now() < deadline) {
            Application->ProcessMessages();
            most = std::max(most, LAN->QueueCount());
        }
        waiter.join();
        for (int i = 0; i < 50; ++i) Application->ProcessMessages();
        most = std::max(most, LAN->QueueCount());
        EXPECT_LE(most, TLAN::MaxQueue);
        EXPECT_GT(most, 0u);
        if (datagram[0] == '1') EXPECT_EQ(LAN->QueueCount(), 1u) << "equal refresh notices wait once";
        LAN->DrainLanQueue();
        EXPECT_EQ(LAN->QueueCount(), 0u);
    }
}

} // namespace
} // namespace net_test
