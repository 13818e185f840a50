/*
 * Checks the users file of the shell: loading, saving, log-on, rights by level and the answer to a
 * damaged or unwritable file, with generated passwords and the installation settings besides. Most
 * tests write plain lines to "mua" through JxEncode, load them into a fresh TDbUsers and look at
 * its state and at the boxes the fixture recorded; saved files come back through JxDecode. The
 * owner's name and password come from the global Installation, so they must be set before a
 * TDbUsers loads. RemoteSesn and SesnConfig are further globals that tests set before they ask or
 * load.
 */
#include "shell_fixture.h"

#include <filesystem>
#include <set>

#include "foundation/im.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"

namespace {

// The keyless JX coder as the file format describes it, written here on its own so that the users file
// is checked by something other than the program's coder: 64 characters of a permuted Base64 alphabet,
// then the text in Base64 written with that alphabet.
const std::string kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Fails only on a character after position 64 that the line's own alphabet lacks; out then keeps
// the bytes decoded so far. A line of 64 characters or fewer has no text part and succeeds with an
// empty result.
bool JxDecode(const std::string& line, std::string& out) {
    out.clear();
    if (line.size() <= 64) return true;
    const std::string alphabet = line.substr(0, 64);
    unsigned acc = 0;
    int bits = 0;
    for (char c : line.substr(64)) {
        if (c == '\r' || c == '\n' || c == '=') continue;
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) return false;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        // Each character brings six bits, and a byte leaves as soon as eight are there. Four
        // characters run through bits = 6, 12 to 4, 10 to 2 and 8 to 0, which makes three bytes.
        if (bits > 7) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
            // Only the bits not yet written stay in acc. What is left after the last character is
            // filling and is dropped.
            acc &= (1u << bits) - 1;
        }
    }
    return true;
}

// The JX text of a plain text with a fixed alphabet (the reversed Base64 one).
std::string JxEncode(const std::string& text) {
    // Reversed, '/' stands for 0 and 'A' for 63, so a decoder that took the standard alphabet for
    // granted would read nonsense.
    const std::string alphabet(kBase64.rbegin(), kBase64.rend());
    std::string out = alphabet;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char b : text) {
        acc = (acc << 8) | b;
        bits += 8;
        // A byte can give two characters: three bytes leave 2, then 4, then 0 bits over, and the
        // third one runs this loop twice, for four characters in all.
        while (bits > 5) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
            acc &= (1u << bits) - 1;
        }
    }
    // The rest is moved to the upper end of a last group of six: one odd byte leaves 2 bits,
    // shifted by 4, and two leave 4 bits, shifted by 2.
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    // Fills the coded text up to a multiple of four characters. JxDecode skips the equals signs,
    // as they are not part of the alphabet.
    if (text.size() % 3 == 1) out += "==";
    if (text.size() % 3 == 2) out += "=";
    return out;
}

class UsersTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // These two values make up the owner's entry whenever the file has none, with the
        // administrator's level digit 3 behind the password.
        Installation.UserName1 = "Owner";
        Installation.OwnerPassword = "OwnerPw";
    }
    std::string Mua() const { return home / "mua"; }

    // Writes "mua" from plain lines through the test's own coder.
    void WriteMua(const std::vector<std::string>& lines) {
        std::string text;
        // Every line is coded by itself and the line ends stay outside the code, so the file can
        // be split into lines before anything is decoded.
        for (const std::string& l : lines)
            text += JxEncode(l) + "\r\n";
        Write(Mua(), text);
    }
    // The plain lines of "mua" through the test's own decoder.
    std::vector<std::string> ReadMua() const {
        std::vector<std::string> lines;
        std::istringstream in(Read(Mua()));
        std::string line;
        while (std::getline(in, line)) {
            // getline cuts at the line feed only, so the carriage return is still there.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string plain;
            // A line that fails to decode is reported but still added, which keeps the positions
            // in the result equal to those in the file.
            EXPECT_TRUE(JxDecode(line, plain)) << line;
            lines.push_back(plain);
        }
        return lines;
    }
};

// No file is written first. A missing file counts as a successful load: free access is on, the
// owner is the current user and the list holds the owner's entry alone, with no box shown.
TEST_F(UsersTest, WithoutAUsersFileEveryoneMayDoEverythingAsTheOwner) {
    TDbUsers users;
    EXPECT_TRUE(users.LoadFromFile());
    EXPECT_TRUE(users.FreeAccess);
    EXPECT_EQ(users.CurrentUserName, "Owner");
    EXPECT_EQ(users.CurrentLevel, ulAdmin);
    EXPECT_TRUE(users.rCanEdit());
    EXPECT_TRUE(users.rIsAdmin());
    EXPECT_TRUE(users.rIsOperator());
    EXPECT_FALSE(users.rAccessDenied());
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users[0], "Owner=OwnerPw|3");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UsersTest, SavedFileHoldsTheFreeAccessLineThenEveryUserEachWithItsOwnAlphabet) {
    TDbUsers users;
    users.LoadFromFile();
    // The empty password does not stay empty: the line read back below carries the default one.
    users.Add(TDbUsers::FormatUser("Mary", "", ulView));
    users.FreeAccess = false;
    ASSERT_TRUE(users.SaveToFile());
    EXPECT_EQ(ReadMua(), (std::vector<std::string>{"[Free Access]=0", "Owner=OwnerPw|3", "Mary=quibtern|1"}));
    // The same list is saved twice, so a difference in the raw bytes can only come from the
    // coding, while the decoded line for Mary has to stay the same.
    const std::string first = Read(Mua());
    ASSERT_TRUE(users.SaveToFile());
    EXPECT_NE(Read(Mua()), first) << "every save draws new alphabets";
    // The raw file must not show a user's name in plain text.
    EXPECT_EQ(Read(Mua()).find("Mary"), std::string::npos);
    EXPECT_EQ(ReadMua()[2], "Mary=quibtern|1");
}

TEST_F(UsersTest, LogOnRules) {
    // The free-access line stands second here and must still be recognised. "Broken" has neither
    // password nor level, and "NoLevel" has a password without the bar and digit.
    WriteMua({"Owner=OwnerPw|3", "[Free Access]=0", "Mary Smith=Secret1|2", "Dennis=pw|0", "Viewer=v|1",
              "Boss=b|3", "Seven=s|7", "Letter=l|x", "Broken", "NoLevel=n"});
    struct Case {
        const char* name;
        const char* password;
        bool adminOnly;
        bool ok;
        const char* current; // the current user afterwards
        TDbUsersLevel level;
    };
    const Case cases[] = {
        {"Mary Smith", "Secret1", false, true, "Mary Smith", ulOperator},
        {"MARY SMITH", "Secret1", false, true, "Mary Smith", ulOperator}, // the name as stored
        {"mary smith", "secret1", false, false, "", ulDenied},            // passwords match exactly
        {"Dennis", "pw", false, false, "", ulDenied},                     // denied users never log on
        {"Mary Smith", "Secret1", true, false, "", ulDenied},             // not an administrator
        {"Boss", "b", true, true, "", ulDenied},                          // admin only changes nobody
        {"Boss", "b", false, true, "Boss", ulAdmin},
        {"Seven", "s", false, false, "", ulDenied},                       // level 7 reads as denied
        {"Letter", "l", false, false, "", ulDenied},                      // so does a level "x"
        {"Broken", "", false, false, "", ulDenied},
        {"NoLevel", "n", false, false, "", ulDenied},
        {"Nobody", "", false, false, "", ulDenied},
        {"Viewer", "v", false, true, "Viewer", ulView},
    };
    // Each case loads its own TDbUsers, because a successful log-on changes the current user and
    // would colour the next case.
    for (const Case& c : cases) {
        TDbUsers users;
        ASSERT_TRUE(users.LoadFromFile());
        EXPECT_FALSE(users.FreeAccess);
        // Loading may already have set a current user. Starting from nobody makes the empty name
        // and ulDenied in the table mean that SetUser admitted no one.
        users.CurrentUserName.clear();
        users.CurrentLevel = ulDenied;
        EXPECT_EQ(users.SetUser(c.name, c.password, c.adminOnly), c.ok) << c.name << " / " << c.password;
        EXPECT_EQ(users.CurrentUserName, c.current) << c.name;
        EXPECT_EQ(users.CurrentLevel, c.level) << c.name;
    }
}

TEST_F(UsersTest, TheOwnerIsPutBackAsAnAdministratorKeepingItsPassword) {
    struct Case {
        std::vector<std::string> lines;
        const char* ownerLine;
        int count; // users held afterwards (the free-access line is none)
    };
    // In the first case Mary and the added owner make 2. In the second the line "OWNER" is found
    // in spite of its case and rewritten under the installed name, so the count stays 1 and no
    // second owner appears.
    const Case cases[] = {
        {{"[Free Access]=0", "Mary=m|2"}, "Owner=OwnerPw|3", 2},              // missing: the owner password
        {{"[Free Access]=0", "OWNER=changed|1"}, "Owner=changed|3", 1},       // demoted: admin again, own name
        {{"[Free Access]=1", "Mary=m|2", "owner=|0"}, "Owner=quibtern|3", 2}, // no password: the default one
    };
    for (const Case& c : cases) {
        WriteMua(c.lines);
        TDbUsers users;
        ASSERT_TRUE(users.LoadFromFile());
        // Asked in small letters although the entry reads "Owner", so the look-up has to ignore
        // case.
        const int i = users.GetUserIndex("owner");
        ASSERT_GE(i, 0);
        EXPECT_EQ(users[i], c.ownerLine);
        EXPECT_EQ(users.Count(), c.count);
    }
    // With no first user name the signed-in user is the owner.
    Installation.UserName1.clear();
    EXPECT_EQ(OwnerName(), UserName());
}

TEST_F(UsersTest, RightsByLevelFreeAccessAndServerDiaries) {
    struct Case {
        bool freeAccess;
        TDbUsersLevel level;
        bool remote;
        bool canEdit;
        bool isAdmin;
    };
    // Free access and a remote session each give full rights even at ulDenied. Without them ulView
    // may not edit, ulOperator may edit but is no administrator, and ulAdmin may do both.
    const Case cases[] = {
        {true, ulDenied, false, true, true},   {false, ulDenied, false, false, false},
        {false, ulView, false, false, false},  {false, ulOperator, false, true, false},
        {false, ulAdmin, false, true, true},   {false, ulView, true, true, true},
        {false, ulDenied, true, true, true},
    };
    for (const Case& c : cases) {
        ClearTestAnswers();
        // Five answers are more than the three boxes a fully refused case shows, so no question is
        // left without one.
        AnswerBoxes(IDOK, 5);
        TDbUsers users;
        users.FreeAccess = c.freeAccess;
        users.CurrentLevel = c.level;
        RemoteSesn = c.remote;
        // The order of these calls fixes the order of the boxes compared below. The first three
        // questions together give two boxes when editing is refused, and rIsAdmin adds its own at
        // the end.
        EXPECT_EQ(users.rCanEdit(), c.canEdit);
        EXPECT_EQ(users.rIsOperator(), c.canEdit);
        EXPECT_EQ(users.rAccessDenied(), !c.canEdit);
        EXPECT_EQ(users.rIsAdmin(), c.isAdmin);
        std::vector<AnsiString> expected;
        if (!c.canEdit) {
            expected.push_back("Access Denied");
            expected.push_back("Access Denied. You do not have permission to edit this database");
        }
        // An operator therefore sees this box alone, a viewer or a denied user all three.
        if (!c.isAdmin) expected.push_back("Access Denied. This operation can only be done by Administrator");
        EXPECT_EQ(Boxes(), expected) << c.level << " free " << c.freeAccess << " remote " << c.remote;
    }
}

TEST_F(UsersTest, ADamagedFileAdmitsOnlyTheOwnerAndIsNeverWritten) {
    // A short time-out keeps the wait for the held file brief.
    SesnConfig.FileTimeout = 100;
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {{"unreadable", "CC-210"}, {"third line scrambled", "CC-211"}};
    for (const Case& c : cases) {
        // The file offers free access and makes Mary an administrator, so any use of its content
        // after a failed load would show in the checks below.
        WriteMua({"[Free Access]=1", "Owner=OwnerPw|3", "Mary=m|3"});
        std::unique_ptr<TFileStream> holder;
        if (std::string(c.name) == "unreadable") {
            // Another computer holds the file for writing longer than the file time-out.
            holder = std::make_unique<TFileStream>(Mua(), fmOpenReadWrite | fmShareExclusive);
        } else {
            std::string text = Read(Mua());
            // The inner find gives the end of the first line, the outer one the end of the second;
            // two more characters lead to the start of the third.
            const size_t third = text.find("\r\n", text.find("\r\n") + 2) + 2;
            text[third + 70] = '*'; // no character of any alphabet
            Write(Mua(), text);
        }
        const std::string before = Read(Mua());
        ClearTestAnswers();
        AnswerBoxes(IDOK, 5);
        TDbUsers users;
        EXPECT_FALSE(users.LoadFromFile()) << c.name;
        ASSERT_EQ(Boxes().size(), 1u) << c.name;
        EXPECT_NE(Boxes()[0].find(AnsiString("[Error: ") + c.code + "]"), AnsiString::npos) << Boxes()[0];
        EXPECT_NE(Boxes()[0].find("Reset Multi User Access"), AnsiString::npos);
        EXPECT_TRUE(users.LoadFailed());
        EXPECT_FALSE(users.FreeAccess) << "a damaged file never gives free access";
        EXPECT_FALSE(users.rCanEdit()) << "nobody is logged on yet";
        // Only the owner's entry is held, made from the installation settings and not from the
        // file.
        ASSERT_EQ(users.Count(), 1);
        EXPECT_FALSE(users.SetUser("Mary", "m", false)) << "the file's other users are not admitted";
        EXPECT_TRUE(users.SetUser("Owner", "OwnerPw", false));
        EXPECT_TRUE(users.rIsAdmin());
        // A change worth saving, so that the refusal below comes from the failed load and not from
        // a lack of anything to write.
        users.FreeAccess = true;
        EXPECT_FALSE(users.SaveToFile());
        EXPECT_NE(LastJixError.find("nothing is written"), AnsiString::npos);
        // Lets go of the file in the first case. In the second holder is null and this does
        // nothing.
        holder.reset();
        EXPECT_EQ(Read(Mua()), before) << "the damaged file stays byte for byte";
        // Once the file reads again, the state is a normal one.
        std::filesystem::remove_all(Mua());
        // With the file gone the load succeeds like any first start. That clears the failed state,
        // and with it the bar on saving.
        EXPECT_TRUE(users.LoadFromFile());
        EXPECT_FALSE(users.LoadFailed());
        EXPECT_TRUE(users.SaveToFile());
    }
}

TEST_F(UsersTest, AFileThatCannotBeWrittenIsToldAndTheListStays) {
    SesnConfig.FileTimeout = 100;
    // A folder that is not empty can be neither opened as a file nor replaced by one, so the save
    // must fail.
    std::filesystem::create_directories(home / "mua/x"); // "mua" is a folder with something in it
    TDbUsers users;
    users.Add(TDbUsers::FormatUser("Mary", "m", ulView));
    EXPECT_FALSE(users.SaveToFile());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("[Error: CC-220]"), AnsiString::npos);
    // Nothing was loaded, so Mary is the only entry, and the failed save must not drop her.
    EXPECT_EQ(users.Count(), 1);
}

TEST_F(UsersTest, GeneratedPasswordsAvoidCharactersThatLookAlike) {
    const AnsiString allowed = "23456789qwertyuiopasdfghjkzxcvbnmQWERTYUPASDFGHJKLZXCVBNM";
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        const AnsiString p = RandomMixChar(8);
        ASSERT_EQ(p.size(), 8u);
        for (char ch : p) {
            EXPECT_NE(allowed.find(ch), AnsiString::npos) << ch;
            seen.insert(ch);
        }
    }
    // 200 passwords of 8 make 1600 draws from 57 characters; asking for more than 40 different
    // ones leaves ample room for chance.
    EXPECT_GT(seen.size(), 40u) << "every character can be drawn";
    EXPECT_EQ(RandomMixChar(0), "");
}

TEST_F(UsersTest, InstallationSettingsComeFromInstallIni) {
    // Only the owner password is coded in the ini file; the other values stand there as plain
    // text.
    Write(home / "install.ini", "[install]\r\nSchoolName=Hill Top Driving\r\nUserName1=Ann\r\nUserName2=Lee\r\n"
                                "Role=school\r\nOvuID=7\r\nOwnerPassword=" + JxEncode("Top Secret") + "\r\n");
    LoadInstallSettings();
    EXPECT_EQ(Installation.SchoolName, "Hill Top Driving");
    EXPECT_EQ(Installation.FullName(), "Ann Lee");
    EXPECT_EQ(Installation.Role, irSchool);
    EXPECT_EQ(Installation.OvuID, 7);
    EXPECT_EQ(Installation.OwnerPassword, "Top Secret");
    EXPECT_EQ(Global.UserName1, "Ann");
    EXPECT_EQ(OwnerName(), "Ann");
    // The hook is tested for being set before it is called, so a missing one fails the check
    // instead of the program.
    EXPECT_TRUE(OnIsSchoolInstallation && OnIsSchoolInstallation());
    // The second file leaves out the role and the first name. The role falls back to instructor,
    // the full name gets no leading blank, and a password of one character, too short to hold an
    // alphabet, reads as empty.
    Write(home / "install.ini", "[install]\r\nUserName2=Lee\r\nOwnerPassword=*\r\n");
    LoadInstallSettings();
    EXPECT_EQ(Installation.FullName(), "Lee");
    EXPECT_EQ(Installation.Role, irInstructor);
    EXPECT_EQ(Installation.OwnerPassword, "");
}

} // namespace
