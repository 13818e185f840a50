/*
 * Checks the text encodings, the request and reply scramblers, the account addresses and the
 * version details. The encoders are tested by round trip and against fixed vectors. For the
 * scramblers the tests hold their own counterpart, DecodeRequest and EncodeReply, written from the
 * layout, so a matching mistake in both directions of the library cannot hide. LastJixError is
 * global and is cleared before a test reads it.
 */
#include <gtest/gtest.h>

#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/classes.h"

namespace {

TEST(Cc, Base64MatchesRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Encode64(plain), coded);
        AnsiString back;
        EXPECT_TRUE(Decode64(coded, back));
        EXPECT_EQ(back, plain);
    }
    AnsiString all;
    // All 256 byte values, including zero, to show that the coding does not stop at or alter any
    // of them.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    AnsiString back;
    EXPECT_TRUE(Decode64(Encode64(all), back));
    EXPECT_EQ(back, all);
}

TEST(Cc, PageFormDecodesBack) {
    // 200 bytes code to 67 groups of 4, or 268 characters. At 76 a line that makes three full
    // lines and one of 40.
    const AnsiString text(200, 'x');
    TStringList lines;
    Encode64AsPage(text, lines);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[0].size(), 76u);
    const AnsiString page = Encode64AsPage(text);
    EXPECT_EQ(page, lines.Text());
    AnsiString back;
    EXPECT_TRUE(Decode64(page, back));
    EXPECT_EQ(back, text);
}

TEST(Cc, BadBase64Fails) {
    AnsiString back;
    LastJixError.clear();
    // The first group, "Zm9v", is whole and decodes to "foo"; the star opens the second group and
    // stops the decoding.
    EXPECT_FALSE(Decode64("Zm9v*mFy", back));
    EXPECT_EQ(back, "foo") << "bytes decoded before the bad character stay";
    EXPECT_EQ(LastJixError, "[Error: CC-001]\rInvalid string");
}

TEST(Cc, JxRoundTripsAndVaries) {
    const AnsiString text = "secret password \xA3\x01";
    const AnsiString a = EncodeJX(text);
    // The same text codes differently each time because each result carries its own shuffled
    // alphabet in front. That prefix is all the decoder needs, so both decode.
    const AnsiString b = EncodeJX(text);
    EXPECT_NE(a, b);
    // The first 64 characters are a permutation of the Base64 alphabet.
    AnsiString alphabet = a.substr(0, 64);
    std::sort(alphabet.begin(), alphabet.end());
    AnsiString sorted = base64;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(alphabet, sorted);
    AnsiString back;
    EXPECT_TRUE(DecodeJX(a, back));
    EXPECT_EQ(back, text);
    EXPECT_TRUE(DecodeJX(b, back));
    EXPECT_EQ(back, text);
    // The alphabet alone is a valid coding of the empty text. Input too short to hold an alphabet
    // also succeeds and gives an empty text.
    EXPECT_TRUE(DecodeJX(a.substr(0, 64), back));
    EXPECT_EQ(back, "");
    EXPECT_TRUE(DecodeJX("short", back));
    EXPECT_EQ(back, "");
}

int Hex(const AnsiString& s, std::size_t pos) {
    return std::stoi(s.substr(pos, 2), nullptr, 16);
}

// Reads a scrambled request as the relay does, from the layout alone.
AnsiString DecodeRequest(const AnsiString& req) {
    // A request is one leading letter, four characters for each byte and a tail of 12, so 25
    // characters hold (25 - 13) / 4 = 3 bytes.
    const std::size_t n = (req.size() - 13) / 4;
    const AnsiString tail = req.substr(req.size() - 12);
    // The tail consists of four groups of three digits. The first two of each group belong to the
    // key and the third is skipped.
    const int key[8] = {tail[0] - '0', tail[1] - '0', tail[3] - '0', tail[4] - '0',
                        tail[6] - '0', tail[7] - '0', tail[9] - '0', tail[10] - '0'};
    AnsiString plain(n, ' ');
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte is two hex digits of the code, followed by two for a random lower-case letter.
        // Adding the key digit modulo 256 undoes the scrambling, and the bytes are stored from
        // last to first.
        const int code = (Hex(req, 1 + 4 * i) + key[i % 8]) & 0xFF;
        const int filler = Hex(req, 3 + 4 * i);
        EXPECT_TRUE(filler >= 0x61 && filler <= 0x7A);
        plain[n - 1 - i] = static_cast<char>(code);
    }
    return plain;
}

// Builds a scrambled reply as the relay does.
AnsiString EncodeReply(const AnsiString& plain, const int (&key)[8]) {
    char buf[3];
    AnsiString body;
    for (std::size_t n = 0; n < plain.size(); ++n) {
        const unsigned char c = plain[plain.size() - 1 - n];
        // The mask keeps a difference below zero in one byte: 1 - 9 becomes F8.
        std::snprintf(buf, sizeof buf, "%02X", (c - key[n % 8]) & 0xFF);
        body += buf;
    }
    // The key follows the text as 24 characters: in each group of six, two digits as the hex of 65
    // plus the digit, then two filler letters. The second number is written in lower case, so 9
    // gives "4a".
    for (int k = 0; k < 8; k += 2) {
        std::snprintf(buf, sizeof buf, "%02X", 65 + key[k]);
        body += buf;
        std::snprintf(buf, sizeof buf, "%02x", 65 + key[k + 1]);
        body += buf;
        body += "zz";
    }
    return body;
}

TEST(Cc, RequestScramblerLayout) {
    EXPECT_EQ(Zashifruy1(""), "");
    const AnsiString r = Zashifruy1("abc");
    ASSERT_EQ(r.size(), 25u);
    EXPECT_TRUE(r[0] >= 'a' && r[0] <= 'f');
    for (std::size_t i = 13; i < 25; ++i)
        EXPECT_TRUE(r[i] >= '0' && r[i] <= '9');
    for (std::size_t i : {13u, 14u, 16u, 17u, 19u, 20u, 22u, 23u})
        EXPECT_NE(r[i], '0') << "key digits are 1..9";
    EXPECT_EQ(DecodeRequest(r), "abc");
    const AnsiString longer = "user=someone@example.com&cmd=poll&n=12345";
    EXPECT_EQ(DecodeRequest(Zashifruy1(longer)), longer);
}

TEST(Cc, ReplyUnscrambler) {
    const int key[8] = {1, 9, 3, 7, 5, 2, 8, 4};
    const AnsiString plain = "+OK hello \x01world\xFF";
    AnsiString back;
    EXPECT_TRUE(Rashifruy1(EncodeReply(plain, key), back));
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(Rashifruy1(EncodeReply("", key), back));
    EXPECT_EQ(back, "");

    LastJixError.clear();
    EXPECT_FALSE(Rashifruy1("", back));
    EXPECT_EQ(LastJixError, "") << "an empty reply fails without a message";
    // An encoded empty text is just the key part, so the two characters put before it are read as
    // a byte, and G is not a hex digit. The lines below try an odd length and a reply shorter than
    // the key part.
    EXPECT_FALSE(Rashifruy1("G0" + EncodeReply("", key), back));
    EXPECT_EQ(LastJixError.rfind("[Error: CC-020]\r", 0), 0u);
    EXPECT_FALSE(Rashifruy1("A" + EncodeReply("", key), back));
    EXPECT_FALSE(Rashifruy1("ABC", back));
}

} // namespace

namespace {

// Sets the installation's Switchboard host for one test.
struct SwitchboardHostScope {
    // The host is a global setting. The destructor puts the old one back even when a failed
    // assertion leaves the test early.
    explicit SwitchboardHostScope(const AnsiString& host) : saved(Installation.SwitchboardHost) {
        Installation.SwitchboardHost = host;
    }
    ~SwitchboardHostScope() { Installation.SwitchboardHost = saved; }
    AnsiString saved;
};

TEST(CcAddresses, AccountNamesAndAddresses) {
    SwitchboardHostScope host("http://www.switch.test");
    EXPECT_EQ(Cc::GetImailType("school_0000"), itSchool);
    EXPECT_EQ(Cc::GetImailType("school_1234"), itInstructor);
    EXPECT_EQ(Cc::GetImailType("school"), itFree);
    EXPECT_EQ(Cc::GetImailType(""), itUnknown);

    EXPECT_EQ(Cc::Calc_Imail("School_12"), "school_12@switch+switch.test");
    EXPECT_EQ(Cc::Calc_Imail(""), "@switch+switch.test");
    EXPECT_EQ(Cc::Calc_SchoolImail("School_12"), "school_00@switch+switch.test");
    EXPECT_EQ(Cc::Calc_SCH_account("School_12"), "School_00");
    // An account without a suffix still gets the separator and no zeros.
    EXPECT_EQ(Cc::Calc_SCH_account("Solo"), "Solo_");
}

TEST(CcAddresses, HostWithoutWwwGivesNoDomain) {
    SwitchboardHostScope host("switch.test");
    EXPECT_EQ(Cc::Calc_Imail("Anna"), "anna@switch+");
    EXPECT_EQ(Cc::Calc_SchoolImail("Anna_7"), "anna_0@switch+");
}

TEST(CcAddresses, ValidAddressForAccount) {
    const struct {
        const char* account;
        const char* address;
        bool valid;
    } cases[] = {
        {"Anyone", "free@switch+x", true},          // no "_": any account
        {"Anyone", "school_@switch+x", true},       // empty suffix
        {"School_12", "school_12@switch+x", true},  // the lower-cased account
        {"School_12", "School_12@switch+x", false}, // case-sensitive comparison
        {"School_12", "school_13@switch+x", false},
        {"school_12", "school_12", true},           // no "@": the whole text is the account part
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cc::IsValidImail(c.account, c.address), c.valid) << c.account << " " << c.address;
}

TEST(CcVersion, ShortVersionAndFiles) {
    const struct {
        const char* file;
        const char* shortVersion;
    } cases[] = {{"4.2.1.0", "4.2"}, {"7", "7"}, {"..5..6.", "5.6"}, {"", ""}};
    // The short version joins the first two parts that are not empty, so stray dots are skipped
    // and "..5..6." gives "5.6".
    for (const auto& c : cases) {
        TAppVerInfo info;
        info.FileVersion = c.file;
        info.FileVerToProductVer();
        EXPECT_EQ(info.ShortVersion, c.shortVersion) << c.file;
    }

    const TAppVerInfo missing("/no/such/program");
    EXPECT_EQ(missing.FileVersion, "File not found");
    EXPECT_EQ(missing.Languages, "File not found");
    EXPECT_EQ(missing.ShortVersion, "");

    // A file that exists but has no version details leaves the fields empty, unlike a missing
    // file, which puts a message into them.
    const TAppVerInfo other("/bin/sh");
    EXPECT_EQ(other.FileVersion, "");
    EXPECT_EQ(other.CompanyName, "");

    const TAppVerInfo own(RunningProgramFile());
    EXPECT_EQ(own.FileVersion, BuildVersion());
    EXPECT_FALSE(own.ShortVersion.empty());
    EXPECT_NE(own.Languages, "");
}

} // namespace
