// The MIME composer and the SMTP client against a real aiosmtpd server on 127.0.0.1.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/smtp/mimemess.h"
#include "platform/smtp/smtpsend.h"
#include "support/smtp_peer.h"
#include "support/temp_folder.h"

using test_support::TSmtpCerts;
using test_support::TSmtpPeer;

namespace {

// Control characters and text outside ASCII must not reach a header raw. CR and LF each become a
// space, so a value cannot start a header of its own, and other bytes go out as UTF-8 in Base64
// encoded words. A value that already looks like an encoded word is encoded again, so that the
// reader sees it literally.
TEST(MimeHeaders, ValuesAreEncodedAndCannotAddLines) {
    struct Case {
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        {"Lessons in May", "Lessons in May"},
        {"Price \x80 5", "=?UTF-8?B?UHJpY2Ug4oKsIDU=?="},
        {"a\r\nBcc: x@example.com", "a  Bcc: x@example.com"},
        {"=?looks encoded?=", "=?UTF-8?B?PT9sb29rcyBlbmNvZGVkPz0=?="},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeHeaderText(c.value), c.written) << c.value;
    struct Addr {
        const char* recipient;
        const char* header;
        const char* bare;
    };
    // Each recipient yields a form for the header and a bare address for the envelope. A plain
    // display name gains quotes, one already quoted is not quoted twice, and an accented name is
    // encoded without them.
    const Addr addrs[] = {
        {"ann@example.com", "ann@example.com", "ann@example.com"},
        {"Ann Lee <ann@example.com>", "\"Ann Lee\" <ann@example.com>", "ann@example.com"},
        {"\"Lee, Ann\" <ann@example.com>", "\"Lee, Ann\" <ann@example.com>", "ann@example.com"},
        {"Zo\xEB <zoe@example.com>", "=?UTF-8?B?Wm/Dqw==?= <zoe@example.com>", "zoe@example.com"},
        {" bob@example.com ", "bob@example.com", "bob@example.com"},
    };
    for (const Addr& a : addrs) {
        EXPECT_EQ(EncodeAddress(a.recipient), a.header) << a.recipient;
        EXPECT_EQ(EmailAddressOf(a.recipient), a.bare) << a.recipient;
    }
    // The type follows from the extension in any case, with a general binary type for unknown
    // ones.
    EXPECT_EQ(MimeTypeOfFile("x/Logo.GIF"), "image/gif");
    EXPECT_EQ(MimeTypeOfFile("notes.unknown"), "application/octet-stream");
}

// Holds the steps the delivery tests share: Compose builds the message from files in dir,
// Configure points a client at the test server, and Send runs one delivery. Each test gets a new
// fixture and so its own folder.
class SmtpTest : public ::testing::Test {
protected:
    // A message: HTML with "€" and a long line, one picture and two attachments (one binary).
    void Compose(TMimeMess& m, const std::vector<std::string>& to, const AnsiString& subject = "Price \x80 5") {
        // The length is explicit because the data contains a zero byte; 24 is 23 characters plus
        // the literal's closing zero. The temporary stream closes at the end of the statement, so
        // the file is complete before it is attached.
        std::ofstream(dir / "logo.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\nfake picture\0\x01\x02", 24);
        std::string binary;
        // As 7 and 256 share no factor, the bytes run through all 256 values, including zero, CR
        // and LF.
        for (int i = 0; i < 5000; ++i) binary += char(i * 7 % 256);
        std::ofstream(dir / "data file.bin", std::ios::binary) << binary;
        std::ofstream(dir / "notes.txt", std::ios::binary) << "line one\r\n.line with a dot\r\n";
        // The parts below are added in the order in which the delivery test later indexes them.
        TMimePart* top = m.AddPartMultipart("mixed");
        AnsiString html = "<html><body><p>Total \x80 12.50</p><img src=\"cid:logo@PC1\"><p>";
        // The forty words put 10 * 6 + 30 * 7 = 270 characters on one line, and the text must
        // survive any folding on the way.
        for (int i = 0; i < 40; ++i) html += "word" + std::to_string(i) + " ";
        // A line starting with a dot matters because SMTP ends the message with a lone dot, so the
        // sender doubles leading dots and the server removes the extra one.
        html += "</p>\r\n.<p>dot line</p></body></html>";
        m.AddPartHTML(html, top);
        // The id in angle brackets must match the cid: reference in the HTML, or the picture would
        // not be found. A failing ASSERT leaves Compose only; the calling test goes on.
        ASSERT_NE(m.AddPartHTMLBinaryFromFile(dir / "logo.png", "<logo@PC1>", top), nullptr);
        ASSERT_NE(m.AddPartBinaryFromFile(dir / "data file.bin", top), nullptr);
        ASSERT_NE(m.AddPartBinaryFromFile(dir / "notes.txt", top), nullptr);
        // A missing file gives null and must add no part, which the later count of four confirms.
        EXPECT_EQ(m.AddPartBinaryFromFile(dir / "missing.txt", top), nullptr);
        m.Header.From = "school@example.com";
        for (const std::string& r : to) m.Header.ToList.Add(r);
        m.Header.Subject = subject;
        m.Header.Organization = "Sch\xF6n Driving";
        m.Header.XMailer = "Melvo";
        m.Header.CustomHeaders.Add("X-Unsent: 1");
        // Has to follow the parts and headers it is meant to encode.
        m.EncodeMessage();
    }
    // Keeps the order SMTP demands: login, sender with the message size, recipients, then data.
    // The results of MailTo are ignored on purpose, so one refused address does not stop the
    // others. The envelope recipients in rcpt are independent of the To header set in Compose.
    bool Send(TSMTPSend& s, TMimeMess& m, const std::vector<std::string>& rcpt, std::function<bool()> onLine = nullptr) {
        if (!s.Login()) return false;
        if (!s.MailFrom("school@example.com", Int64(m.AsText().size()))) return false;
        for (const std::string& r : rcpt) s.MailTo(r);
        return s.MailData(m.Lines, onLine);
    }
    // With tls the client upgrades a plain connection through STARTTLS; with ssl it speaks TLS
    // from the start. CAFile names the test authority, against which the server's certificate is
    // checked.
    void Configure(TSMTPSend& s, const TSmtpPeer& peer, bool tls, bool ssl) {
        s.TargetHost = "127.0.0.1";
        s.TargetPort = std::to_string(peer.Port);
        s.UserName = "ann";
        s.Password = "s3cret";
        s.AutoTLS = tls;
        s.FullSSL = ssl;
        s.Timeout = 30000;
        s.CAFile = TSmtpCerts::Get().CA;
    }
    // Uses an external tool so that the expected hash does not depend on the code under test. It
    // reads the 64 hexadecimal digits and leaves the last byte of buf as terminator; a short read
    // gives an empty string. The quotes keep the blank in "data file.bin" from splitting the path.
    static std::string Sha(const std::string& file) {
        const std::string cmd = "sha256sum '" + file + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[65] = {0};
        if (p) {
            if (std::fread(buf, 1, 64, p) != 64) buf[0] = 0;
            ::pclose(p);
        }
        return buf;
    }
    test_support::TTempFolder dir{"tarvelix-smtp-files"};
};

TEST_F(SmtpTest, EachSecurityModeDeliversAWellFormedMessageWithAuth) {
    struct Case {
        TSmtpPeer::TMode mode;
        bool tls, ssl;
        const char* name;
    };
    const Case cases[] = {{TSmtpPeer::Plain, false, false, "plain"},
                          {TSmtpPeer::StartTls, true, false, "STARTTLS"},
                          {TSmtpPeer::Tls, false, true, "implicit TLS"}};
    for (const Case& c : cases) {
        // The values are the mode, the accepted user and password, the recipients to refuse, and
        // whether to present a certificate for another host.
        TSmtpPeer peer({c.mode, "ann", "s3cret", {}, false});
        TMimeMess m;
        Compose(m, {"\"Lee, Ann\" <ann@example.com>", "Zo\xEB <zoe@example.com>"});
        TStringList log;
        TSMTPSend s(&log);
        Configure(s, peer, c.tls, c.ssl);
        ASSERT_TRUE(Send(s, m, {"ann@example.com", "zoe@example.com"})) << c.name << "\n" << log.Text();
        ASSERT_EQ(peer.Count(), 1) << c.name;
        // The envelope lists the sender first and then each accepted recipient, one per line.
        EXPECT_EQ(peer.Envelope(1), "school@example.com\nann@example.com\nzoe@example.com\n") << c.name;
        EXPECT_NE(peer.AuthLog().find(c.mode == TSmtpPeer::Plain ? "tls=False" : "tls=True"), std::string::npos) << c.name;
        auto f = peer.Facts(1);
        // The server reports decoded headers as UTF-8, so the single byte 0x80 comes back as E2 82
        // AC.
        EXPECT_EQ(f["Subject"], std::vector<std::string>{"Price \xE2\x82\xAC 5"});
        EXPECT_EQ(f["To"], std::vector<std::string>{"\"Lee, Ann\" <ann@example.com>, Zo\xC3\xAB <zoe@example.com>"});
        EXPECT_EQ(f["Organization"], std::vector<std::string>{"Sch\xC3\xB6n Driving"});
        EXPECT_EQ(f["X-mailer"], std::vector<std::string>{"Melvo"});
        EXPECT_EQ(f["X-Unsent"], std::vector<std::string>{"1"});
        EXPECT_EQ(f["content-type"], std::vector<std::string>{"multipart/mixed"});
        for (const std::string& d : f["defects"]) EXPECT_EQ(d, "0") << c.name;
        // Stops the test on a wrong count, because the indexing below is unchecked.
        ASSERT_EQ(f["part"].size(), 4u) << c.name;
        EXPECT_EQ(f["part"][0].substr(0, 17), "text/html|inline|");
        // The fields are type, disposition, file name, content id and hash; equal hashes show that
        // the bytes arrived unchanged.
        EXPECT_EQ(f["part"][1], "image/png|inline|logo.png|<logo@PC1>|" + Sha(dir / "logo.png"));
        EXPECT_EQ(f["part"][2], "application/octet-stream|attachment|data file.bin||" + Sha(dir / "data file.bin"));
        // The first 32 characters cover the type, disposition and name, and the last 64 are the
        // hash, so whatever stands between is left open.
        EXPECT_EQ(f["part"][3].substr(0, 32), "text/plain|attachment|notes.txt|");
        EXPECT_EQ(f["part"][3].substr(f["part"][3].size() - 64), Sha(dir / "notes.txt"));
        ASSERT_FALSE(f["text"].empty());
        EXPECT_NE(f["text"][0].find("Total \xE2\x82\xAC 12.50"), std::string::npos);
        EXPECT_NE(f["text"][0].find("word39 </p> .<p>dot line</p>"), std::string::npos) << f["text"][0];
        // The log shows the exchange without the credentials.
        const AnsiString text = log.Text();
        EXPECT_NE(text.find("MAIL FROM:<school@example.com>"), AnsiString::npos) << text;
        EXPECT_NE(text.find("AUTH "), AnsiString::npos) << text;
        EXPECT_EQ(text.find("s3cret"), AnsiString::npos) << text;
        EXPECT_EQ(text.find("YW5u"), AnsiString::npos) << "no Base64 of the user name\n" << text;
    }
}

// One message serves all the cases, since none of them may deliver it. Each server lives in its
// own block and is gone before the next begins.
TEST_F(SmtpTest, FailuresAreReportedAndNothingLeaksBeforeASecureConnection) {
    TMimeMess m;
    Compose(m, {"ann@example.com"});
    {
        // A wrong password.
        TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {}, false});
        TStringList log;
        TSMTPSend s(&log);
        Configure(s, peer, false, false);
        s.Password = "wrong";
        EXPECT_FALSE(Send(s, m, {"ann@example.com"}));
        EXPECT_EQ(peer.Count(), 0);
        EXPECT_NE(s.ResultString(), "");
        EXPECT_EQ(log.Text().find("wrong"), AnsiString::npos);
        EXPECT_EQ(log.Text().find("d3Jvbmc"), AnsiString::npos) << log.Text();
    }
    {
        // TLS asked for, the server offers no STARTTLS: nothing is authenticated in clear.
        TSmtpPeer peer({TSmtpPeer::Plain, "ann", "s3cret", {}, false});
        TStringList log;
        TSMTPSend s(&log);
        Configure(s, peer, true, false);
        EXPECT_FALSE(Send(s, m, {"ann@example.com"}));
        // An empty log shows that the client gave up before it sent any credentials.
        EXPECT_EQ(peer.AuthLog(), "");
        EXPECT_EQ(peer.Count(), 0);
        EXPECT_NE(s.ResultString().find("STARTTLS"), AnsiString::npos) << s.ResultString();
    }
    // Both ways of starting TLS must refuse the certificate before login.
    for (bool ssl : {false, true}) {
        // A certificate for another host.
        TSmtpPeer peer({ssl ? TSmtpPeer::Tls : TSmtpPeer::StartTls, "ann", "s3cret", {}, true});
        TStringList log;
        TSMTPSend s(&log);
        Configure(s, peer, !ssl, ssl);
        EXPECT_FALSE(Send(s, m, {"ann@example.com"})) << ssl;
        EXPECT_EQ(peer.AuthLog(), "");
        EXPECT_EQ(peer.Count(), 0);
    }
    {
        // Nothing listens.
        TStringList log;
        TSMTPSend s(&log);
        // Set by hand, as there is no server whose port Configure could take; the timeout bounds
        // the attempt.
        s.TargetHost = "127.0.0.1";
        s.TargetPort = "1";
        s.Timeout = 10000;
        EXPECT_FALSE(Send(s, m, {"ann@example.com"}));
        EXPECT_NE(s.ResultString(), "");
    }
}

TEST_F(SmtpTest, RefusedRecipientsAndCancelThenResend) {
    TSmtpPeer peer({TSmtpPeer::Plain, "", "", {"nobody@example.com"}, false});
    TMimeMess m;
    Compose(m, {"ann@example.com", "nobody@example.com"});
    TStringList log;
    TSMTPSend s(&log);
    Configure(s, peer, false, false);
    // This server has no accounts, so the client is left without a user name to log in with.
    s.UserName.clear();
    ASSERT_TRUE(Send(s, m, {"ann@example.com", "nobody@example.com"})) << log.Text();
    // The send succeeds as long as one recipient is accepted; the others are collected in Refused,
    // whose text ends each line with CR LF.
    EXPECT_EQ(s.Refused().Text(), "nobody@example.com\r\n");
    EXPECT_EQ(peer.Envelope(1), "school@example.com\nann@example.com\n");
    // Everyone refused.
    EXPECT_FALSE(Send(s, m, {"nobody@example.com"}));
    // With no recipient left MailData fails, and the server still holds only the first message.
    EXPECT_EQ(peer.Count(), 1);
    // Cancel after ten lines, then the same client sends again.
    int lines = 0;
    // The callback runs once per line, and returning false cancels. The tenth call finds 10 < 10
    // false, so lines stops at 10 and the partial message must not count as delivered.
    EXPECT_FALSE(Send(s, m, {"ann@example.com"}, [&] { return ++lines < 10; }));
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(peer.Count(), 1);
    lines = 0;
    // The same client must recover from the cancelled transfer. This callback always returns true,
    // so its count ends at the number of lines in the message.
    EXPECT_TRUE(Send(s, m, {"ann@example.com"}, [&] { return ++lines > 0; }));
    EXPECT_EQ(lines, m.Lines.Count());
    EXPECT_EQ(peer.Count(), 2);
}

} // namespace
