// The Switchboard client's scripts against the stand-in Switchboard. The account route asks for "www." and
// the address's domain, so these tests run in a network namespace whose hosts file maps "www.switch.test"
// to 127.0.0.1, where the stand-in listens.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "net/net_message.h"
#include "net/net_pochta.h"
#include "net/swb_fake.h"
#include "support/net_namespace.h"

namespace {

test_support::TNetNamespace SwitchboardHosts() {
    test_support::TNetNamespace setup;
    setup.Hosts = "127.0.0.1 www.switch.test\n";
    return setup;
}

// The stand-in with a school's office and one instructor, and a client on the instructor's account.
class Pochta {
public:
    Pochta() : fake({"smith_00=office", "smith_01=lessons"}) {
        savedInstallation = Installation;
        savedInet = Inet;
        Installation.SwitchboardHost = "www.switch.test";
        Installation.SwitchboardPort = std::to_string(fake.port);
        Installation.SwitchboardCgiBin = "Jix2";
        Installation.SwitchboardHttpVer = "1.0";
        Installation.SchoolName = "Smith School";
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        client = std::make_unique<TwPochta>(nullptr);
        UseAccount("smith_01", "lessons");
        client->OnError = [this](TObject*, const AnsiString& s) { errors.push_back(s); };
        client->OnStatus = [this](TObject*, const AnsiString& s) { status.push_back(s); };
    }
    ~Pochta() {
        client.reset();
        Installation = savedInstallation;
        Inet = savedInet;
    }
    void UseAccount(const AnsiString& account, const AnsiString& password) {
        TConnectionIOMA& c = client->Connection();
        c.Email = Cc::Calc_Imail(account);
        c.Pass = password;
        c.Port = Word(fake.port);
        c.Enabled = true;
    }
    bool HasLine(const std::vector<AnsiString>& lines, const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const AnsiString& l) { return l.find(part) != std::string::npos; });
    }
    // The recorded requests whose line holds the text.
    std::vector<std::string> Requests(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& line : fake.LogLines())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }
    // An update message of about the size given.
    static void FillMessage(TEmailBody& message, std::size_t size) {
        message.Subject = "Tarvelix.NET Binary Data Update/L";
        message.Account = "smith_00";
        message.RecVersion = 3;
        message.AttachName = "L00001.tvna";
        message.AttachText = AnsiString(size, 'q');
        TStringList body;
        body.Add("Tarvelix.NET");
        body.Add("Data Update");
        message.wBody(body);
    }

    FakeSwitchboard fake;
    std::unique_ptr<TwPochta> client;
    std::vector<AnsiString> errors, status;
    TInstallSettings savedInstallation;
    TInet savedInet;
};

TEST(SwitchboardClient, EachScriptPostsItsFieldsOnItsRoute) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Pochta p;
    TwPochta& c = *p.client;
    TStringList pageSeen;
    c.OnPochtaData2 = [&](TObject*, TStrings* page) { pageSeen.Assign(page); };
    TStringList row, mirrors;
    row.Add("DEF_MANU=25.00");
    mirrors.Add("office");
    mirrors.Add("laptop");
    const std::string address = "smith_01@switch+switch.test";
    const struct {
        const char* script;
        std::function<bool()> run;
        std::string fields; // as the stand-in decoded them
        std::string data;
    } cases[] = {
        {"Rates", [&] { return c.SWB_DoRates("default", row, "plug"); }, R"(["default_NEW", "plug"])",
         R"("data": "DEF_MANU=25.00\n")"},
        {"isimail", [&] { return c.SWB_IsImailWaits("0", '$') == 0; }, R"(["smith_01", "switch", "0", "$"])", ""},
        {"Moel", [&] { return c.SWB_SetMOEL(mirrors); }, R"(["SAVE"])", R"("data": "office;laptop;")"},
        {"Moel", [&] { return c.SWB_GetMOEL() && pageSeen.Count() == 2 && pageSeen[1] == "laptop"; },
         R"(["GET"])", ""},
        {"Test", [&] { return c.SWB_Test_Ioma("plug"); }, R"([")" + address + R"(=", "lessons", "TEST", "plug"])",
         ""},
        {"Dummy", [&] { return c.SWB_GetDummy(7, "plug") == 8; }, R"(["7", "plug"])", ""},
        {"LicID", [&] { return c.SWB_GetLicID("box 1&2") == 42; }, R"(["box 1&2"])", ""},
        {"ResetOvu", [&] { return c.SWB_Reset_Account("smith_02", "office", "a", "b", "c", "plug"); },
         R"(["smith_02", "office", "a", "b", "c", "Smith School", "plug"])", ""},
        {"Welcome", [&] { return c.SWB_Welcome(3, 4, "Join us"); }, R"(["3", "4", "INVITE"])",
         R"("data": "Join us")"},
        {"Welcome", [&] { return c.SWB_GetWelcome(4) && pageSeen.Count() == 1 && pageSeen[0] == "Join us"; },
         R"(["0", "4", "GET_INVITE"])", ""},
        {"Welcome", [&] { return c.SWB_ThanksWelcome(4); }, R"(["0", "4", "THANKS_FOR_INVITE"])", ""},
        {"UpdRecv", [&] { return c.SWB_RECV_Imail("plug"); },
         R"([")" + address + R"(=", "lessons", "DIR", "plug"])", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        p.fake.ClearLog();
        EXPECT_TRUE(k.run());
        const auto lines = p.fake.LogLines();
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        EXPECT_NE(last.find("\"path\": \"/Jix2/" + std::string(k.script) + ".pl\""), std::string::npos) << last;
        EXPECT_NE(lines.front().find("\"fields\": " + k.fields), std::string::npos) << lines.front();
        if (!k.data.empty()) {
            EXPECT_NE(lines.front().find(k.data), std::string::npos) << lines.front();
        }
        // Both routes name the Switchboard's host; the account route's port is the account's own.
        EXPECT_NE(last.find("\"Host: www.switch.test\""), std::string::npos) << last;
    }
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
}

TEST(SwitchboardClient, RatesGoInBatchesOfAHundred) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Pochta p;
    const struct {
        int rows;
        std::vector<std::string> commands; // with the number of rows each carried
    } cases[] = {
        {250, {"manual_NEW 100", "manual_ADD 100", "manual_ADD 50", "manual_DONE 0"}},
        {100, {"manual_NEW 100", "manual_DONE 0"}},
        {0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rows);
        p.fake.ClearLog();
        p.status.clear();
        TStringList rows;
        for (int i = 0; i < k.rows; ++i) rows.Add("PC" + std::to_string(i) + "=30.00");
        EXPECT_TRUE(p.client->SWB_DoRates("manual", rows, ""));
        const auto lines = p.fake.LogLines();
        ASSERT_EQ(lines.size(), k.commands.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string command = k.commands[i].substr(0, k.commands[i].find(' '));
            const int count = std::stoi(k.commands[i].substr(k.commands[i].find(' ') + 1));
            EXPECT_NE(lines[i].find("[\"" + command + "\", \"\"]"), std::string::npos) << lines[i];
            const std::size_t data = lines[i].find("\"data\": \"");
            ASSERT_NE(data, std::string::npos);
            std::size_t rowsCarried = 0;
            for (std::size_t at = lines[i].find("\\n", data); at != std::string::npos; at = lines[i].find("\\n", at + 2))
                ++rowsCarried;
            EXPECT_EQ(int(rowsCarried), count) << lines[i];
        }
        if (k.rows == 0) {
            EXPECT_TRUE(p.HasLine(p.status, "The list of manual rates is empty"));
        }
    }
    // A batch the Switchboard refuses ends the set: no further batch and no "_DONE".
    p.fake.ClearLog();
    p.fake.SetFault("err Rates:manual_ADD");
    TStringList rows;
    for (int i = 0; i < 250; ++i) rows.Add("r");
    EXPECT_FALSE(p.client->SWB_DoRates("manual", rows, ""));
    EXPECT_EQ(p.fake.LogLines().size(), 2u);
}

TEST(SwitchboardClient, AnUpdateMessageTravelsFromSchoolToInstructor) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Pochta p;
    p.UseAccount("smith_00", "office");
    TEmailBody small, large;
    Pochta::FillMessage(small, 10);
    Pochta::FillMessage(large, 2000);
    int afterSend = 0;
    p.client->AfterSend = [&](TObject*) { ++afterSend; };

    // A message shorter than a packet: NEW and DONE, no ADD; the delivery line names the recipient.
    EXPECT_TRUE(p.client->SWB_SEND_Imail(small, "", "smith_01", "", 5, 'L'));
    EXPECT_EQ(p.Requests("UpdSend.pl").size(), 2u);
    EXPECT_TRUE(p.Requests("\"ADD\"").empty());
    ASSERT_FALSE(p.Requests("\"NEW\"").empty());
    EXPECT_NE(p.Requests("\"NEW\"")[0].find(R"(["smith_01", "", "5", "L", "smith_00@switch+switch.test", "office", "", "NEW", ""])"),
              std::string::npos);
    EXPECT_EQ(afterSend, 1);
    ASSERT_GE(p.client->Page.Count(), 1);
    EXPECT_EQ(p.client->Page[0], "Ok+ smith_01=delivered");

    // A longer one in packets, INVITE first while the invitation mode is set; an unknown second recipient
    // is reported by an "Err-" line, which fails the send.
    p.fake.ClearLog();
    Inet.PacketSizeHTTP = 500;
    p.client->FInviteMode = true;
    EXPECT_FALSE(p.client->SWB_SEND_Imail(large, "", "smith_01", "smith_09", 5, 'L'));
    const auto sends = p.Requests("UpdSend.pl");
    ASSERT_GE(sends.size(), 4u);
    EXPECT_NE(sends.front().find("\"INVITE\""), std::string::npos);
    EXPECT_NE(sends.back().find("\"DONE\""), std::string::npos);
    EXPECT_EQ(p.Requests("\"ADD\"").size(), sends.size() - 2);
    EXPECT_EQ(p.client->Page[1], "Err- smith_09=no such account");

    // The instructor finds both messages waiting and fetches them whole; each is deleted once kept.
    p.UseAccount("smith_01", "lessons");
    EXPECT_EQ(p.client->SWB_IsImailWaits("0", '$'), 2);
    p.fake.ClearLog();
    TStringList listed;
    std::vector<TStringList> got(2);
    int fetched = 0;
    p.client->OnDIR = [&](TObject*, TStrings* list) { listed.Assign(list); };
    p.client->OnPochtaData = [&](TObject*, TPochtaSessionDataType type, TStrings* page, bool& canDelete) {
        EXPECT_EQ(type, psdImail);
        if (fetched < 2) got[fetched].Assign(page);
        ++fetched;
        canDelete = true;
    };
    EXPECT_TRUE(p.client->SWB_RECV_Imail(""));
    EXPECT_EQ(listed.Count(), 2);
    EXPECT_TRUE(p.HasLine(p.status, "2 data updates waiting"));
    ASSERT_EQ(fetched, 2);
    // The message's end mark leaves one empty line after the message's own lines.
    for (TStringList& page : got) {
        ASSERT_GT(page.Count(), 0);
        EXPECT_EQ(page[page.Count() - 1], "");
        page.Delete(page.Count() - 1);
    }
    small.FormatEmail(p.client->Connection()); // as the school composed it (the sender's address aside)
    EXPECT_EQ(got[0].Count(), small.Count());
    EXPECT_EQ(got[0][small.Count() - 1], small[small.Count() - 1]);
    EXPECT_EQ(got[1].Count(), large.Count());
    EXPECT_EQ(got[1].Text(), large.Text());
    EXPECT_EQ(p.Requests("\"DEL\"").size(), 2u);
    EXPECT_EQ(p.client->SWB_IsImailWaits("0", '$'), 0);
}

TEST(SwitchboardClient, ReceivingKeepsWhatWasNotFetchedWhole) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Pochta p;
    p.UseAccount("smith_00", "office");
    TEmailBody message;
    Pochta::FillMessage(message, 10);
    ASSERT_TRUE(p.client->SWB_SEND_Imail(message, "", "smith_01", "", 5, 'L'));
    ASSERT_TRUE(p.client->SWB_SEND_Imail(message, "", "smith_01", "", 5, 'L'));
    p.UseAccount("smith_01", "lessons");
    int fetched = 0;
    bool cancelOnFirst = false;
    p.client->OnPochtaData = [&](TObject*, TPochtaSessionDataType, TStrings*, bool& canDelete) {
        ++fetched;
        canDelete = true;
        if (cancelOnFirst) p.client->FCancel = true;
    };

    // A message cut mid-body is not handed on and not deleted.
    p.fake.SetFault("cut UpdRecv:RECV");
    EXPECT_TRUE(p.client->SWB_RECV_Imail(""));
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(p.Requests("\"DEL\"").empty());
    EXPECT_TRUE(p.HasLine(p.errors, "NET-130"));

    // The list of waiting messages refused: the receive failed.
    p.fake.SetFault("err UpdRecv:DIR");
    EXPECT_FALSE(p.client->SWB_RECV_Imail(""));

    // Cancelled while handling the first message: the second is not fetched.
    p.fake.SetFault("");
    p.fake.ClearLog();
    cancelOnFirst = true;
    p.status.clear();
    EXPECT_FALSE(p.client->SWB_RECV_Imail(""));
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(p.Requests("\"RECV\"").size(), 1u);
    EXPECT_TRUE(p.HasLine(p.status, "Terminated by user"));
    EXPECT_EQ(p.client->SWB_IsImailWaits("0", '$'), 1);
}

TEST(SwitchboardClient, ReceivedMessagesAreDeletedABatchAtATimeAfterTheyAreKept) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Pochta p;
    p.UseAccount("smith_00", "office");
    TEmailBody message;
    Pochta::FillMessage(message, 3);
    constexpr int kMessages = 20; // more than one batch of 16
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(p.client->SWB_SEND_Imail(message, "", "smith_01", "", 5, 'L'));
    p.UseAccount("smith_01", "lessons");
    p.fake.ClearLog();
    // The DEL requests the Switchboard has seen as each message is handed on; the second message is not kept.
    std::vector<int> deletedAt;
    p.client->OnPochtaData = [&](TObject*, TPochtaSessionDataType, TStrings*, bool& canDelete) {
        deletedAt.push_back(int(p.Requests("\"DEL\"").size()));
        canDelete = deletedAt.size() != 2;
    };
    EXPECT_TRUE(p.client->SWB_RECV_Imail(""));
    ASSERT_EQ(int(deletedAt.size()), kMessages);
    // A batch is 16 messages kept: the first ends with the 17th handed on.
    EXPECT_EQ(deletedAt[16], 0) << "none deleted while the first batch is handled";
    EXPECT_EQ(deletedAt[17], 16) << "the first batch's messages deleted before the next is fetched";
    EXPECT_EQ(deletedAt.back(), 16);
    EXPECT_EQ(int(p.Requests("\"DEL\"").size()), kMessages - 1);
    EXPECT_EQ(p.client->SWB_IsImailWaits("0", '$'), 1) << "the message not kept stays on the Switchboard";
}

TEST(SwitchboardClient, RepliesAndAccountChecks) {
    RUN_IN_NET_NAMESPACE(SwitchboardHosts());
    Pochta p;
    TwPochta& c = *p.client;

    // A notice line, then "+OK 12": the count is the reply text.
    p.fake.SetFault("noti12");
    EXPECT_EQ(c.SWB_IsImailWaits("0", '$'), 12);
    // "+OK" without a text: no number.
    p.fake.SetFault("bare");
    EXPECT_EQ(c.SWB_GetDummy(1, ""), -1);
    EXPECT_EQ(c.SWB_GetLicID("x"), 0);
    // A refused question.
    p.fake.SetFault("err");
    EXPECT_EQ(c.SWB_IsImailWaits("0", '$'), 0);
    EXPECT_TRUE(p.HasLine(p.errors, "Unabled to contact Diary Switchboard"));
    p.fake.SetFault("");

    // A wrong password is not confirmed; a disabled account asks nothing.
    c.Connection().Pass = "wrong";
    EXPECT_FALSE(c.SWB_Test_Ioma(""));
    EXPECT_EQ(c.ReplyText(), "Invalid account or password");
    c.Connection().Enabled = false;
    p.fake.ClearLog();
    EXPECT_EQ(c.SWB_IsImailWaits("0", '$'), 0);
    EXPECT_TRUE(p.fake.LogLines().empty());

    // The account route's checks stop a request before anything is sent.
    const struct {
        const char* email;
        const char* pass;
        const char* code;
    } checks[] = {
        {"smith_01@switch", "lessons", "NET-320"},
        {"smith_01+switch.test", "lessons", "NET-320"},
        {"smith_01@switch+switch.test", "", "NET-321"},
    };
    for (const auto& k : checks) {
        SCOPED_TRACE(k.email);
        p.errors.clear();
        c.Connection().Email = k.email;
        c.Connection().Pass = k.pass;
        EXPECT_FALSE(c.SWB_Test_Ioma(""));
        EXPECT_FALSE(c.SWB_RECV_Imail(""));
        EXPECT_TRUE(p.HasLine(p.errors, k.code));
        EXPECT_TRUE(p.fake.LogLines().empty());
    }
}

} // namespace
