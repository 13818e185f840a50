// The Switchboard exchange of a resynchronisation: a school's diary sends 10,000 change records (pupils,
// invoices and lessons with their groups, from the deterministic generator of the diary benchmarks) to its
// instructor's diary through the tests' stand-in Switchboard, and the instructor's diary receives and
// applies them. SendOutbox, ReceiveUpdates and ApplyInbox are timed apart. In the same run libcurl makes
// the same requests to the same Switchboard, byte for byte, a new connection each, and the Switchboard
// reports the time it spent on requests itself.
//
// Printed: records per second and ms per record per phase and end to end, the client/libcurl ratio of
// sending and of receiving, and the Switchboard's own time. Targets: sending and receiving within 1.5x
// libcurl; at least 100 records per second end to end.
//
// The program runs in network and mount namespaces of its own (root needed), whose hosts file maps
// "www.switch.test" to 127.0.0.1: nothing leaves the machine.

#include <algorithm>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "diary_gen.h"
#include "switchboard_namespace.h"
#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/net_fixture.h"
#include "net/swb_fake.h"
#include "shell/diary_seam.h"
#include "support/net_namespace.h"

namespace {

// The change records sent: 10,000, or BENCH_RECORDS.
// At least one: a generated diary needs a pupil and a lesson to make changes from.
const int kRecords = std::max(1, std::getenv("BENCH_RECORDS") ? std::atoi(std::getenv("BENCH_RECORDS")) : 10000);
constexpr int kInstructor = 4001;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "swb bench: %s\n", what.c_str());
    std::exit(1);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A diary of the exchange in a program home of its own, started as the network tests start one.
class TBenchDiary : public net_test::TNetTest {
public:
    void TestBody() override {}
    void Start(TInstallRole role, const char* account, int own, int port) {
        LanOn = false;
        SetUp();
        Installation.Role = role;
        Installation.UserAccount = account;
        Installation.OvuID = own;
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(port);
        Inet.InetWaitTime = 60000;
        if (!NewDiary(role == irSchool ? "School" : "Instructor")) Fail("no diary");
        TConnectionIOMA& connection = NetNeighbour().Connection();
        connection.Email = Cc::Calc_Imail(account);
        connection.Pass = role == irSchool ? "office" : "lessons";
        connection.Port = Word(port);
        connection.cgi_bin = "Jix2";
        connection.http_ver = "1.0";
        connection.Enabled = true;
        SetINOP(4096, true);
        SetINOP(256, true);
    }
    void Stop() { TearDown(); }
};

// One recorded request: its path, content type and body, as the Switchboard's log holds them.
struct TRequest {
    std::string path, type, body;
};

// The JSON string value of the key in one log line (escapes undone; the log writes latin-1 text).
std::string JsonString(const std::string& line, const std::string& key) {
    std::size_t at = line.find("\"" + key + "\": \"");
    if (at == std::string::npos) return std::string();
    std::string value;
    for (at += key.size() + 5; at < line.size() && line[at] != '"'; ++at) {
        char c = line[at];
        if (c == '\\') {
            c = line[++at];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
            else if (c == 'b') c = '\b';
            else if (c == 'f') c = '\f';
            else if (c == 'u') {
                c = char(std::stoi(line.substr(at + 1, 4), nullptr, 16));
                at += 4;
            }
        }
        value += c;
    }
    return value;
}

std::vector<TRequest> Requests(const std::vector<std::string>& log, std::size_t from, std::size_t to) {
    std::vector<TRequest> requests;
    for (std::size_t i = from; i < to && i < log.size(); ++i)
        requests.push_back({JsonString(log[i], "path"), JsonString(log[i], "content-type"), JsonString(log[i], "body")});
    return requests;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The requests made again with libcurl, each on a new connection; the seconds they took.
double Replay(const std::vector<TRequest>& requests, int port) {
    const auto start = std::chrono::steady_clock::now();
    for (const TRequest& r : requests) {
        CURL* curl = curl_easy_init();
        const std::string url = "http://www.switch.test:" + std::to_string(port) + r.path;
        curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + r.type).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(r.body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        if (curl_easy_perform(curl) != CURLE_OK) Fail("libcurl request " + r.path);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    return Seconds(start);
}

std::size_t Append(char* data, std::size_t size, std::size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// The seconds the Switchboard has spent on requests so far.
double FakeBusy(int port) {
    std::string text;
    CURL* curl = curl_easy_init();
    const std::string url = "http://www.switch.test:" + std::to_string(port) + "/busy";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
    if (curl_easy_perform(curl) != CURLE_OK) Fail("the Switchboard's time");
    curl_easy_cleanup(curl);
    return std::atof(text.c_str());
}

// The school's diary: the instructor connected, then the generated rows posted with change records
// tracked until the Outbox holds kRecords of them; the number written.
int MakeSchoolChanges(const diary_gen::TDiary& d) {
    if (!TbOvu->AppendNew(true)) Fail("instructor");
    TbOvu->OvuID->SetAsInteger(kInstructor);
    TbOvu->Name1->SetAsString("Instructor");
    TbOvu->Name2->SetAsString("One");
    TbOvu->OvuActive->SetAsBoolean(true);
    TbOvu->Con->SetAsBoolean(true);
    if (!TbOvu->Post(true)) Fail("instructor post");
    int written = 0;
    Netrec::OnStored = [&written](const AnsiString& file, const AnsiString&) {
        if (file.find("Outbox") != AnsiString::npos) ++written;
    };
    Switchboard.Mode = sm_SaveNetRecord;
    std::map<std::string, AnsiString> pupils; // generated key -> the diary's key
    for (const diary_gen::TGenPupil& p : d.Pupils) {
        AnsiString key;
        if (TbPup->AppendWithID(key, true) == 0) Fail("pupil");
        TbPup->Name1->SetAsString(p.Name1);
        TbPup->Name2->SetAsString(p.Name2);
        TbPup->DataSet()->FieldByName("TelH")->SetAsString(p.TelH);
        TbPup->DataSet()->FieldByName("TelM")->SetAsString(p.TelM);
        TbPup->DataSet()->FieldByName("Addr")->SetAsString(p.Addr);
        TbPup->DataSet()->FieldByName("Town")->SetAsString(p.Town);
        TbPup->DataSet()->FieldByName("PoCo")->SetAsString(p.PoCo);
        // Every pupil is the instructor's: a resynchronisation sends the instructor's rows.
        TbPup->AllocOVU->SetAsInteger(kInstructor);
        if (!TbPup->Post(true)) Fail("pupil post");
        pupils[p.SID] = key;
    }
    TbOvu->SelectInstructor(kInstructor); // invoices are the current instructor's
    for (const diary_gen::TGenInvoice& v : d.Invoices)
        if (TbInv->CreateCashInvoice(pupils[v.PupSID], 60, v.Day, Currency(30),
                                     Currency(20 + int(std::llabs(v.Amount / 10000) % 30)), false).empty())
            Fail("invoice");
    std::map<std::string, AnsiString> lessons; // generated key -> the diary's key
    for (const diary_gen::TGenGroup& g : d.Groups) {
        if (written >= kRecords) break;
        TBooking b;
        b.OvuID = kInstructor;
        b.PupSID = pupils[g.PupSID];
        b.LsnDate = g.Day;
        b.LsnTime = Word(g.Time);
        b.Dura = Word(g.Dura);
        const auto lesson = lessons.find(g.LsnSID);
        if (lesson == lessons.end()) {
            if (TbLsn->BookLesson(b)) lessons[g.LsnSID] = b.LsnSID;
        } else {
            TbGrp->AddPupilToLesson(lesson->second, b);
        }
    }
    Switchboard.Mode = sm_None;
    Netrec::OnStored = nullptr;
    return written;
}

struct TPhase {
    const char* name;
    int records;
    double seconds, libcurl, fake;
};

void Print(const TPhase& p) {
    std::printf("%-11s %8d %9.2f %10.1f %10.3f", p.name, p.records, p.seconds, p.records / p.seconds,
                1000.0 * p.seconds / p.records);
    if (p.libcurl > 0)
        std::printf(" %10.2f %8.2fx %8.2f\n", p.libcurl, p.seconds / p.libcurl, p.fake);
    else
        std::printf(" %10s %9s %8s\n", "-", "-", "-");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    setenv("TARVELIX_TEST_SOURCE", TARVELIX_TESTS_NET_DIR, 0); // where the Switchboard's script is
    EnterSwitchboardNamespaces("swb");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    FakeSwitchboard fake({"acme_0000=office", "acme_4001=lessons"});
    if (fake.port == 0) Fail("the Switchboard did not start");
    // A year of lessons, most with one pupil; enough rows that the Outbox reaches kRecords.
    const diary_gen::TDiary d = diary_gen::Generate({1, std::max(1, kRecords * 15 / 100), std::max(1, kRecords * 8 / 10),
                                                      std::max(1, kRecords * 9 / 10), std::max(1, kRecords * 15 / 100)});

    TBenchDiary school;
    school.Start(irSchool, "acme_0000", 1, fake.port);
    const int written = MakeSchoolChanges(d);
    std::printf("change records in the school's Outbox: %d\n", written);
    fake.ClearLog();
    double busy = FakeBusy(fake.port);
    auto start = std::chrono::steady_clock::now();
    if (!WAN->SendOutbox()) Fail("SendOutbox");
    TPhase send{"send", WAN->SentCount(), Seconds(start), 0, 0};
    send.fake = FakeBusy(fake.port) - busy;
    const std::vector<TRequest> sendRequests = Requests(fake.LogLines(), 0, fake.LogLines().size());
    school.Stop();

    TBenchDiary instructor;
    instructor.Start(irInstructor, "acme_4001", kInstructor, fake.port);
    fake.ClearLog();
    busy = FakeBusy(fake.port);
    start = std::chrono::steady_clock::now();
    if (!WAN->ReceiveUpdates()) Fail("ReceiveUpdates");
    TPhase receive{"receive", WAN->SavedCount(), Seconds(start), 0, 0};
    receive.fake = FakeBusy(fake.port) - busy;
    const std::vector<TRequest> receiveRequests = Requests(fake.LogLines(), 0, fake.LogLines().size());
    start = std::chrono::steady_clock::now();
    // Rows of an instructor not yet in the diary wait for the instructor's own record: a second walk
    // applies them.
    int applied = 0;
    for (int walk = 0; walk < 3; ++walk) {
        const int n = WAN->ApplyInbox();
        applied += n;
        if (n == 0) break;
    }
    TPhase apply{"apply", applied, Seconds(start), 0, 0};
    instructor.Stop();

    // The same requests with libcurl; the receive's again answered as they were.
    busy = FakeBusy(fake.port);
    send.libcurl = Replay(sendRequests, fake.port);
    fake.SetFault("replay");
    receive.libcurl = Replay(receiveRequests, fake.port);
    fake.SetFault("");
    const double libcurlFake = FakeBusy(fake.port) - busy;

    std::printf("requests: send %zu, receive %zu; the Switchboard spent %.2f s on libcurl's\n", sendRequests.size(),
                receiveRequests.size(), libcurlFake);
    std::printf("%-11s %8s %9s %10s %10s %10s %9s %8s\n", "phase", "records", "seconds", "records/s", "ms/record",
                "libcurl s", "ratio", "fake s");
    Print(send);
    Print(receive);
    Print(apply);
    TPhase whole{"end to end", written, send.seconds + receive.seconds + apply.seconds, 0, 0};
    Print(whole);
    std::printf("targets: send and receive within 1.5x libcurl; end to end at least 100 records/s\n");
    if (receive.records != written || applied < written)
        std::printf("NOTE: %d saved and %d applied of %d written\n", receive.records, applied, written);
    curl_global_cleanup();
    return 0;
}
