/*
 * Exercises integer-keyed record lists, small helpers, desktop link files, downloads and the
 * placing of rectangles. The download tests talk over a real socket to a server thread inside the
 * test process, while the test body waits in DownloadFile. Messages to the user arrive through
 * OnErrorMsg and OnWarning, which the download fixture gathers into a vector, and cancelling is
 * driven from ProcessMessagesHook during the wait. Such hooks are process-wide, so
 * ProcessMessagesHook and PrimaryScreenSize are set back to null before later tests can meet them.
 */
#include "temp_home.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include "foundation/fn_forms.h"
#include "foundation/fn_system.h"
#include "foundation/fun.h"
#include "platform/rtl/files.h"

namespace {

// ---- Records ----

TEST(StructListTest, SortedTwinsWithAndWithoutDuplicates) {
    TTwinIntsList list;
    // Sorting is switched on while the list is empty, so AddItem places each record by its key: 7,
    // 3, 9, 5 are held as 3, 5, 7, 9.
    list.WSorted(true);
    for (int k : {7, 3, 9, 5})
        ASSERT_NE(list.AddItem(k, k * 10), nullptr);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.RTwin(0)->Key, 3);
    EXPECT_EQ(list.RTwin(3)->Key, 9);
    // Without the flag an equal key goes before the one found.
    TTwinInts* second = list.AddItem(5, 51);
    ASSERT_NE(second, nullptr);
    int index = -1;
    ASSERT_NE(list.FindItem(5, index), nullptr);
    // The keys are now 3, 5, 5, 7, 9: the new twin 51 took index 1 and pushed the older 50 to
    // index 2.
    EXPECT_EQ(list.RTwin(1)->Twin, 51);
    EXPECT_EQ(list.RTwin(2)->Twin, 50);
    list.NoDuplicates = true;
    // With the flag set a duplicate is refused with a null answer and the five records stay as
    // they were.
    EXPECT_EQ(list.AddItem(5, 52), nullptr);
    EXPECT_EQ(list.Count(), 5);
    // A missing key answers none and its insertion place.
    EXPECT_EQ(list.FindItem(8, index), nullptr);
    // 8 belongs between 7 at index 3 and 9 at index 4. A key below all others gives 0 and one
    // above all others gives the count, 5.
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.FindItem(1, index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.FindItem(100, index), nullptr);
    EXPECT_EQ(index, 5);
}

TEST(StructListTest, CountCapacityDeleteAndSort) {
    TTriIntsList list;
    // Keys fall from 100 to 53 while Second rises from 0, so after sorting Second still tells when
    // a record was added.
    for (int i = 0; i < 48; ++i)
        list.AddItem(100 - i, i, -i);
    EXPECT_EQ(list.Capacity(), 48);
    // A count above the number held changes nothing, while a lower one drops records from the end.
    // With 24 left the last key is 100 - 23 = 77.
    list.WCount(60);
    EXPECT_EQ(list.Count(), 48);
    list.WCount(24);
    EXPECT_EQ(list.Count(), 24);
    EXPECT_EQ(list.RThree(23)->Key, 77);
    EXPECT_EQ(list.RThree(24), nullptr);
    EXPECT_EQ(list.RThree(-1), nullptr);
    // The list is not sorted yet, so a record can go to a chosen index; key 99, which was there,
    // moves up to index 2.
    TTriInts* t = list.InsertItem(1, 500, 6, 7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(list.RThree(1)->Key, 500);
    EXPECT_EQ(list.RThree(1)->Second, 6);
    EXPECT_EQ(list.RThree(1)->Third, 7);
    EXPECT_EQ(list.RThree(2)->Key, 99);
    list.Delete(1);
    // Index 99 is past the end and must be ignored: 25 records less the two real deletions leave
    // 23.
    list.Delete(99);
    list.Delete(list.Count() - 1);
    EXPECT_EQ(list.Count(), 23);
    // Switching sorting on reorders the records already held. Keys 100 down to 78 remain, so 78,
    // added with i = 22, comes first.
    list.WSorted(true);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(list.RThree(i - 1)->Key, list.RThree(i)->Key);
    EXPECT_EQ(list.RThree(0)->Second, 22); // the records travel whole
    // A capacity below the count cuts the list: 23 records become 10.
    list.WCapacity(10);
    EXPECT_EQ(list.Count(), 10);
    // A new record size empties the list and gives up its capacity. With a size of zero there is
    // no record to make, so Add answers null.
    list.WItemSize(4);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    list.WItemSize(0);
    EXPECT_EQ(list.Add(), nullptr);
}

TEST(StructListTest, CallbacksOfAPlainList) {
    int key = 0;
    // The first callback compares a record with the value sought, the second compares two records.
    // The first captures key by reference, so assigning key before Find chooses what is looked
    // for.
    TStructList list([&](TStructList*, const void* r) { return *static_cast<const int*>(r) - key; },
                     [](TStructList*, const void* a, const void* b) {
                         // The sign of the difference is the order: 1 - 3 = -2 puts 1 before 3.
                         return *static_cast<const int*>(a) - *static_cast<const int*>(b);
                     });
    // The size has to be known before the first Add, which answers a pointer to the room for one
    // record, here one int.
    list.WItemSize(sizeof(int));
    for (int v : {4, 1, 3})
        *static_cast<int*>(list.Add()) = v;
    // As added, 4, 1, 3, the value 3 stands at index 2; sorting brings it to index 1, which Find
    // must then report.
    list.Sort();
    key = 3;
    int index = -1;
    ASSERT_NE(list.Find(index), nullptr);
    EXPECT_EQ(index, 1);
}

// ---- Small services ----

TEST(FunTest, UuidForm) {
    // The fixed 4 is the version of a random UUID and the 8, 9, a or b its variant. regex_match
    // needs the whole text to fit, so braces or capital letters would fail.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const AnsiString a = GetUUID();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, GetUUID());
}

TEST(FunTest, FitRectAndAlignment) {
    int w = 400, h = 300;
    // Without the last flag the result keeps the way the input lies: 400 x 300 becomes 100 x 75,
    // and the upright 300 x 400 becomes 75 x 100 with the same ratio passed.
    FitRect(w, h, 100, 100, 0, 400.0 / 300.0, false);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 75);
    w = 300, h = 400;
    FitRect(w, h, 100, 100, 0, 400.0 / 300.0, false);
    EXPECT_EQ(w, 75);
    EXPECT_EQ(h, 100);
    w = 10, h = 10;
    // With the flag the ratio is width over height whatever the input's shape, so a square becomes
    // 40 x 16. The margin of 5 counts on both sides: 50 - 2 * 5 = 40.
    FitRect(w, h, 50, 200, 5, 2.5, true); // 40 / 2.5 = 16
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 16);
    w = 10, h = 1;
    FitRect(w, h, 10, 3, 0, 5.0 / 2.0, true); // 10 / 2.5 = 4 > 3: from the height, 3 * 2.5 = 7.5 -> 8
    EXPECT_EQ(h, 3);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(AlignD1(aCenter, 5, 10, 1, 1), 3);
    // Right and bottom measure from the far end with the last margin, 10 - 5 - 2 = 3, while top
    // answers the first margin, 1.
    EXPECT_EQ(AlignD1(aRight, 5, 10, 1, 2), 3);
    EXPECT_EQ(AlignD1(aBottom, 5, 10, 1, 2), 3);
    EXPECT_EQ(AlignD1(aTop, 5, 10, 1, 2), 1);
    // The argument acts as a key code rather than a character: 0x63, a small c in ASCII, answers
    // '3', and a small q answers 0, meaning no letter, digit or space.
    EXPECT_EQ(IsAlphaNum(0x63), '3');
    EXPECT_EQ(IsAlphaNum('Q'), 'Q');
    EXPECT_EQ(IsAlphaNum(' '), ' ');
    EXPECT_EQ(IsAlphaNum('q'), 0);
    EXPECT_EQ(IsAlphaNum(0x0D), 0);
}

TEST(FunTest, DelayEndsWhenTheFlagIsSet) {
    bool flag = false;
    int pumps = 0;
    // Delay has to call the hook while it waits. The third call sets the flag, and Delay must end
    // before a fourth, long before its ten seconds are over; true tells that the flag ended it,
    // false that the time ran out.
    ProcessMessagesHook = [&] {
        if (++pumps == 3) flag = true;
    };
    EXPECT_TRUE(Delay(10000, flag));
    EXPECT_EQ(pumps, 3);
    flag = false;
    // The hook refers to local variables of this test, so it must be gone before they are.
    ProcessMessagesHook = nullptr;
    EXPECT_FALSE(Delay(5, flag));
}

class LinksTest : public TempHome {};

TEST_F(LinksTest, LinksAreDesktopEntries) {
    const char* oldHome = std::getenv("HOME");
    // The value is copied because setenv may make the pointer from getenv useless.
    const std::string saved = oldHome ? oldHome : "";
    // These variables lead the desktop, configuration and data folders into the test's own folder,
    // so no link lands on the desktop of whoever runs the tests.
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    Write(dir + "/My Doc.txt", "x");
    EXPECT_TRUE(CreateDesktopLink(FromOSPath(dir + "/My Doc.txt"), "Notes"));
    const std::string entry = Read(dir + "/Desktop/Notes.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=Notes\n"), std::string::npos);
    EXPECT_NE(entry.find("Type=Link\n"), std::string::npos);
    // A document becomes an entry of type Link with a file URL, its space written as %20; the
    // program below becomes an Application with a quoted Exec line.
    EXPECT_NE(entry.find("URL=file://" + dir + "/My%20Doc.txt\n"), std::string::npos);
    EXPECT_NE(entry.find("Comment=Shortcut to " + dir + "/\n"), std::string::npos);
    EXPECT_TRUE(CreateStartMenuLink("/bin/sh", "Tarvelix", "Shell"));
    const std::string app = Read(dir + "/data/applications/Tarvelix/Shell.desktop");
    EXPECT_NE(app.find("Type=Application\nExec=\"/bin/sh\"\n"), std::string::npos);
    // A link whose folder does not exist must be refused with false.
    EXPECT_FALSE(CreateLink("/bin/sh", FromOSPath(dir + "/no/such/folder/x.desktop")));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", saved.c_str(), 1);
}

// ---- Downloads from a local server ----

// A one-request-at-a-time HTTP server on 127.0.0.1 with a few fixed answers.
class TestServer {
public:
    TestServer() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
        // tells which; test runs side by side do not collide.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns, even if Run has not reached accept yet.
        listen(fd, 4);
        worker = std::thread([this] { Run(); });
    }
    ~TestServer() {
        // The flag ends a slow answer that is still waiting, and shutdown wakes a thread blocked
        // in accept, which close alone need not do. The join comes last because Run uses the
        // members until it returns.
        stop = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        worker.join();
    }
    AnsiString Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    std::string body = std::string(100000, 'x');
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    // Written by the server thread and, unlike the two members above, not atomic, so a test may
    // read it only when no request is under way.
    std::string lastRequest;

private:
    void Run() {
        for (int served = 0; served < 20 && !stop; ++served) {
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0) return;
            // A silent client makes recv fail after two seconds, which ends the reading loop.
            timeval tv{2, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::string req;
            char buf[2048];
            // A request can arrive in several pieces, so bytes are gathered up to the blank line
            // that closes the headers.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            lastRequest = req;
            ++requests;
            // The path follows the four characters "GET " and ends at the next space: "GET /full
            // HTTP/1.1" gives "/full".
            const std::string path = req.substr(4, req.find(' ', 4) - 4);
            const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: ";
            if (path == "/full") {
                Send(c, head + std::to_string(body.size()) + "\r\n\r\n" + body);
            } else if (path == "/short") {
                // The header promises 100000 bytes, but the connection closes after 5000, so the
                // client sees the body break off.
                Send(c, head + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5000));
            } else if (path == "/slow") {
                // Sends 3000 of the promised 100000 bytes and keeps the connection open, which
                // leaves the client waiting until it cancels.
                Send(c, head + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 3000));
                // Waits (bounded) for the client to give up.
                for (int i = 0; i < 300 && !stop; ++i) {
                    char probe;
                    // A result of 0 means the client has closed its side; with nothing to read the
                    // call answers -1 at once. 300 rounds of 10 ms make about three seconds at the
                    // longest.
                    if (recv(c, &probe, 1, MSG_DONTWAIT) == 0) break;
                    usleep(10000);
                }
            } else if (path == "/empty") {
                Send(c, head + "0\r\n\r\n");
            } else {
                Send(c, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 9\r\n\r\nnot found");
            }
            close(c);
        }
    }
    static void Send(int c, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            // send may take only part of the text, so the loop goes on from off. MSG_NOSIGNAL
            // turns a connection closed by the client into an error result, where SIGPIPE would
            // end the whole test program.
            const ssize_t n = send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }
    int fd = -1;
    int port = 0;
    std::thread worker;
};

// Records what DownloadFile reports. The values start at -1, so a reported zero differs from no
// report at all.
struct Bar : TDownloadBar {
    Int64 max = -1, position = -1;
    int moves = 0;
    void SetMax(Int64 m) override { max = m; }
    void SetPosition(Int64 p) override {
        position = p;
        ++moves;
    }
};

class DownloadTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // A proxy set in the environment could take over the requests meant for the local server.
        for (const char* v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(v);
        OnErrorMsg = [this](const AnsiString& t) { errors.push_back(t); };
        // Warnings go into the same vector as errors, so an empty vector proves that neither was
        // shown.
        OnWarning = [this](const AnsiString& t) {
            errors.push_back(t);
            return true;
        };
        target = FromOSPath(dir + "/out.bin");
    }
    void TearDown() override {
        // TearDown runs even when an assertion ended the test early, so a hook that refers to the
        // test's locals cannot outlive them.
        ProcessMessagesHook = nullptr;
        TempHome::TearDown();
    }
    std::vector<std::string> errors;
    AnsiString target;
};

TEST_F(DownloadTest, WholeBodyArrives) {
    TestServer server;
    Bar bar;
    bool cancel = false;
    EXPECT_TRUE(DownloadFile(server.Url("/full"), target, &bar, cancel));
    EXPECT_EQ(Read(dir + "/out.bin"), server.body);
    EXPECT_EQ(bar.max, 100000);
    EXPECT_EQ(bar.position, 100000); // advanced by the bytes read
    EXPECT_TRUE(errors.empty());
    EXPECT_NE(server.lastRequest.find("Accept: */*\r\n"), std::string::npos);
    EXPECT_NE(server.lastRequest.find("Pragma: no-cache\r\n"), std::string::npos);
    // The target still holds the 100000 bytes from before. A body of length zero counts as success
    // and must leave an empty file in their place.
    EXPECT_TRUE(DownloadFile(server.Url("/empty"), target, &bar, cancel));
    EXPECT_TRUE(FileExists(target));
    EXPECT_EQ(FileSize(target), 0);
}

TEST_F(DownloadTest, ShortBodyFailsAndLeavesNoFile) {
    TestServer server;
    bool cancel = false;
    // The progress bar may be null. A body shorter than announced is a failure: the part received
    // is removed and one error is shown.
    EXPECT_FALSE(DownloadFile(server.Url("/short"), target, nullptr, cancel));
    EXPECT_FALSE(FileExists(target));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("FN-1600"), std::string::npos);
    EXPECT_FALSE(DownloadFile(server.Url("/missing"), target, nullptr, cancel));
    EXPECT_FALSE(FileExists(target));
    // The vector still holds the first failure, so the message about the missing page is the
    // second entry.
    EXPECT_NE(errors[1].find("HTTP error 404"), std::string::npos);
}

TEST_F(DownloadTest, CancelStopsAndKeepsThePart) {
    TestServer server;
    Bar bar;
    bool cancel = false;
    // The hook waits until the bar has moved, which makes sure that some bytes have arrived, and
    // then sets the variable DownloadFile holds as its cancel flag.
    ProcessMessagesHook = [&] {
        if (bar.position > 0) cancel = true;
    };
    EXPECT_FALSE(DownloadFile(server.Url("/slow"), target, &bar, cancel));
    // Unlike a body that broke off, a cancelled one keeps what was received, at most the 3000
    // bytes sent, and shows no message.
    EXPECT_TRUE(FileExists(target));
    EXPECT_GT(FileSize(target), 0);
    EXPECT_LE(FileSize(target), 3000);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DownloadTest, OutputFileThatCannotBeMade) {
    TestServer server;
    bool cancel = false;
    // The server would answer this address in full, so the failure comes from the output path
    // alone, whose folders do not exist.
    EXPECT_FALSE(DownloadFile(server.Url("/full"), FromOSPath(dir + "/no/such/out.bin"), nullptr, cancel));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot open output file");
}

} // namespace

namespace {

TEST(FormsPlacementTest, RectInRectAndAlignD2) {
    // This rectangle is 300 wide in bounds of 100. RectInRect moves it without resizing it and
    // answers true when it had to move something.
    TRect wide{-50, 10, 250, 20};
    EXPECT_TRUE(RectInRect(wide, TRect{0, 0, 100, 100}));
    EXPECT_EQ(wide.Left, 0); // larger than the bounds: the left edge wins
    EXPECT_EQ(wide.Width(), 300);
    TRect inside{10, 10, 20, 20};
    EXPECT_FALSE(RectInRect(inside, TRect{0, 0, 100, 100}));
    // Despite its name IsRectInRect answers true when the rectangle sticks out: the right edge 101
    // passes the bound 100, while the one that fits gives false.
    EXPECT_FALSE(IsRectInRect(inside, TRect{0, 0, 100, 100}));
    EXPECT_TRUE(IsRectInRect(TRect{90, 0, 101, 5}, TRect{0, 0, 100, 100}));

    // A fixed screen size keeps the expected numbers independent of the machine.
    PrimaryScreenSize = [] { return TSize{800, 600}; };
    const TRect ref{100, 100, 200, 150};
    TRect r;
    // Left of the reference with a gap of 2: 100 - 2 - 40 = 58; below it: 150 + 2 = 152. False
    // tells that the screen forced no correction.
    EXPECT_FALSE(AlignD2(d2LeftOUT, d2BottomOUT, TRect{0, 0, 40, 30}, r, 2, ref));
    EXPECT_EQ(r, (TRect{58, 152, 98, 182}));
    // Centred, 100 + (100 - 41) / 2 = 129.5 comes out as 130, and 100 + (50 - 31) / 2 = 109.5 as
    // 110.
    AlignD2(d2Center, d2Middle, TRect{0, 0, 41, 31}, r, 0, ref);
    EXPECT_EQ(r, (TRect{130, 110, 171, 141}));
    // Inside the reference the distance counts inwards: the right edge is 200 - 5 = 195 and the
    // top 100 + 5 = 105.
    AlignD2(d2RightIN, d2TopIN, TRect{0, 0, 40, 30}, r, 5, ref);
    EXPECT_EQ(r, (TRect{155, 105, 195, 135}));
    // Below the bottom of the screen it is moved up into it.
    EXPECT_TRUE(AlignD2(d2RightOUT, d2BottomOUT, TRect{0, 0, 40, 30}, r, 0, TRect{100, 500, 200, 590}));
    // The bottom would be 590 + 30 = 620 on a screen 600 high, so the top becomes 570; true
    // reports the correction.
    EXPECT_EQ(r, (TRect{200, 570, 240, 600}));
    PrimaryScreenSize = nullptr;
}

} // namespace
