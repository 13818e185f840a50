/*
 * Checks the e-mail files, the stored mail account, the mailing lists and the small header
 * helpers. The message tests write a real .eml file, find it in the output folder and let Python's
 * email package parse it, so the format is judged by an independent reader and not just by text
 * comparison. The account and list tests write their files under the temporary home and load them
 * back. The fixture freezes the clock and turns shell calls and messages into lists that the tests
 * can examine.
 */
#include "temp_home.h"

#include <array>
#include <cstdio>

#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/inifiles.h"

namespace {

class MailFilesTest : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        InitUtilities(false);
        // The time goes into the names of the e-mail files, so a fixed clock is needed for a name
        // that can be predicted.
        SetClock([] { return EncodeDateTime(2010, 11, 2, 14, 5, 9, 0); });
        ShellOpenHook = [this](const AnsiString& verb, const AnsiString& target) {
            opened.push_back(verb + " " + target);
            return 0;
        };
        OnExclaim = [this](const AnsiString& text) { warnings.push_back(text); };
        OnErrorMsg = [this](const AnsiString& text) { errors.push_back(text); };
    }
    void TearDown() override {
        ShellOpenHook = nullptr;
        // The clock is shared by the whole process and must run normally again for other tests.
        SetClock(nullptr);
        TempHome::TearDown();
    }
    // The only e-mail file written so far.
    std::string EmlFile() {
        TStringList files;
        for (const auto& n : ListFolder(OutputEmailOutlookEx(), "*.eml"))
            files.Add(n);
        // More than one file is a test failure here, so a test that writes a second message must
        // empty the folder first. With no file the answer is an empty string, which the caller has
        // to expect since EXPECT_EQ does not stop the test.
        EXPECT_EQ(files.Count(), 1);
        return files.Count() ? std::string(ToOSPath(OutputEmailOutlookEx() + files[0])) : std::string();
    }
    // Runs python3 with the script and the e-mail file; answers what it printed.
    static std::string Python(const std::string& script, const std::string& file) {
        // The process number in the name keeps test programs that run at the same time from
        // overwriting each other's script.
        const std::string py = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                               "/eml_check_" + std::to_string(getpid()) + ".py";
        Write(py, script);
        std::string out;
        if (FILE* p = popen(("python3 '" + py + "' '" + file + "'").c_str(), "r")) {
            std::array<char, 512> buf{};
            // A line longer than the buffer arrives in several pieces, which are simply joined. If
            // python3 cannot run, the output stays empty and the comparison in the test fails.
            while (fgets(buf.data(), buf.size(), p))
                out += buf.data();
            pclose(p);
        }
        std::remove(py.c_str());
        return out;
    }
    std::vector<std::string> opened, warnings, errors;
};

TEST_F(MailFilesTest, PlainEmailFileIsAValidMessageAndIsOpened) {
    EXPECT_FALSE(EmailPlain("a@x.test", "b@x.test", "Lesson: Monday?", "Hello\r\nSee you."));
    const std::string file = EmlFile();
    ASSERT_FALSE(file.empty());
    // The file name is the subject without the characters that a file name may not hold, so the
    // colon and the question mark are gone, followed by the time with points in place of colons.
    EXPECT_NE(file.find("Lesson Monday2010-11-02 14.05.09(0).eml"), std::string::npos) << file;
    ASSERT_EQ(opened.size(), 1u);
    // The file that was written is also handed to the shell to be opened, under the program's own
    // form of the path.
    EXPECT_EQ(opened[0], "open " + OutputEmailOutlookEx() + "Lesson Monday2010-11-02 14.05.09(0).eml");
    const std::string text = Read(file);
    // Cuts out the header up to and including the empty line; the 4 is the length of the two line
    // ends. The subject keeps its colon and question mark here, because the cleaning applies to
    // the file name alone.
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4),
              "To: a@x.test\r\nFrom: b@x.test\r\nSubject: Lesson: Monday?\r\nContent-Type: text/plain;\r\n"
              "\tcharset=\"iso-8859-1\"\r\nX-Unsent: 1\r\n\r\n");
    const std::string out = Python("import email,sys\n"
                                   "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                   "print(m['To'],m['Subject'],m.get_content_type(),m.get_content_charset(),"
                                   "m['X-Unsent'],sep='|')\n",
                                   file);
    EXPECT_EQ(out, "a@x.test|Lesson: Monday?|text/plain|iso-8859-1|1\n");
}

TEST_F(MailFilesTest, AttachmentsTravelWholeAndUnreadableOnesAreReported) {
    std::string bytes;
    // As 7 and 256 have no common factor, the first 256 steps produce every byte value once,
    // including zero, CR and LF. Any text conversion on the way would therefore damage the data
    // and be noticed.
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i * 7);
    Write(dir + "/pic one.bin", bytes);
    Write(dir + "/notes.txt", "short");
    TStringList files;
    files.Add(FromOSPath(dir + "/pic one.bin"));
    // The missing file stands between two good ones to show that the files after it are still
    // attached.
    files.Add(FromOSPath(dir + "/missing.doc"));
    files.Add(FromOSPath(dir + "/notes.txt"));
    EmailHtml("a@x.test", "\"Jo\" <b@x.test>", "Pictures", "<p>Two files</p>", &files);
    // One message covers the failed attachments, and it must name the missing file but not the
    // good one.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("missing.doc"), std::string::npos);
    EXPECT_EQ(warnings[0].find("notes.txt"), std::string::npos);
    // Each leaf part: its type, its file name and whether its bytes equal the file beside the test.
    const std::string out = Python("import email,sys,os\n"
                                   "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                   "print(m.get_content_type(),m['X-Unsent'])\n"
                                   "for p in m.walk():\n"
                                   "  if p.is_multipart(): continue\n"
                                   "  d=p.get_payload(decode=True)\n"
                                   "  n=p.get_filename()\n"
                                   "  if n is None: print(p.get_content_type(),repr(d)); continue\n"
                                   "  src=open(os.path.join(os.environ['TARVELIX_HOME'],n),'rb').read()\n"
                                   "  print(p.get_content_type(),n,len(d),d==src)\n",
                                   EmlFile());
    // The HTML body comes wrapped in a div that sets the font, and the missing file leaves no
    // empty part behind.
    EXPECT_EQ(out, "multipart/mixed 1\n"
                   "text/html b'<div style=\"font-family: Arial; font-size:12px;\"><p>Two files</p></div>'\n"
                   "application/octet-stream pic one.bin 300 True\n"
                   "application/octet-stream notes.txt 5 True\n");
}

TEST_F(MailFilesTest, HtmlWithoutAttachmentsIsSinglePartAndAllFailedIsMultipart) {
    TStringList none;
    // An empty list counts as no attachments, so the body is the whole message.
    EmailHtml("a@x.test", "b@x.test", "S1", "<b>x</b>", &none);
    std::string text = Read(EmlFile());
    EXPECT_NE(text.find("Content-Type: text/html;\r\n"), std::string::npos);
    EXPECT_EQ(text.find("multipart"), std::string::npos);
    // EmlFile accepts a single file, so the first message has to go. The folder goes with it, and
    // the next call must create it again.
    std::filesystem::remove_all(std::string(ToOSPath(OutputEmailOutlookEx())));
    TStringList gone;
    gone.Add(FromOSPath(dir + "/nothing.bin"));
    EmailHtml("a@x.test", "b@x.test", "S2", "<b>x</b>", &gone);
    text = Read(EmlFile());
    // The form is chosen by whether attachments were asked for, not by how many could be read. The
    // one that failed leaves a multipart message with just the body in it.
    EXPECT_NE(text.find("multipart/mixed"), std::string::npos);
    EXPECT_EQ(text.find("application/octet-stream"), std::string::npos);
    // The closing boundary line is 29 characters long, line end included. Without it a reader
    // would take the message as cut short.
    EXPECT_EQ(text.substr(text.size() - 29), "--===_NextPart_boundary_1--\r\n");
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(MailFilesTest, AccountRoundTripScramblesThePassword) {
    // A port setting that is not a number must fall back to 80 when the account object is
    // constructed, so it is set before that.
    Installation.SwitchboardPort = "x";
    TConnectionIOMA a;
    EXPECT_EQ(a.Port, 80);
    EXPECT_EQ(a.cgi_bin, "Jix2");
    EXPECT_EQ(a.http_ver, "1.0");
    a.Email = "me@x.test";
    a.Pass = "s3cret";
    a.Port = 8080;
    a.Enabled = true;
    a.Save();
    const std::string ini = Read(home + "ioma.ini");
    EXPECT_NE(ini.find("[IIOM]"), std::string::npos);
    // The file must not contain the password in readable form; that it can still be recovered is
    // shown by loading it into a second object.
    EXPECT_EQ(ini.find("s3cret"), std::string::npos);
    EXPECT_NE(ini.find("Enab=1"), std::string::npos);
    TConnectionIOMA b;
    b.Load();
    EXPECT_EQ(b.Email, "me@x.test");
    EXPECT_EQ(b.Pass, "s3cret");
    EXPECT_EQ(b.Port, 8080);
    EXPECT_TRUE(b.Enabled);
    TConnectionIOMA c;
    c.Assign(&b);
    EXPECT_EQ(c.Pass, "s3cret");
    // This fixture does not save Installation as a whole, so the test puts back the defaults after
    // changing the port.
    Installation = TInstallSettings{};
}

TEST_F(MailFilesTest, LoadingAnotherAccountLeavesNothingOfTheOldOne) {
    struct Case {
        std::string file;
        int port;
    };
    // Without the keys, and with a secret that does not decode (its letters are not in its own
    // alphabet), the account and secret are empty; the other keys keep the values held before.
    const Case cases[] = {
        {"[IIOM]\r\nPort=81\r\n", 81},
        {"[IIOM]\r\nEmail=\r\nPass=" + std::string(64, 'a') + "!!\r\n", 8080},
        {"", 8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The object is filled with old values first, because an empty one could not show whether
        // Load clears them.
        TConnectionIOMA account;
        account.Email = "old@x.test";
        account.Pass = "old secret";
        account.Port = 8080;
        Write(home + "ioma.ini", c.file);
        // Loading the first file gives port 81 from its key; the other two have no such key and
        // leave 8080 standing.
        account.Load();
        EXPECT_EQ(account.Email, "");
        EXPECT_EQ(account.Pass, "");
        EXPECT_EQ(account.Port, c.port);
    }
}

TEST_F(MailFilesTest, MailListsKeepOneCopyOfEachAddress) {
    TMailList list;
    // Add answers the index of the address. An empty one is refused with -1, and one that is
    // already there, compared without regard to case, gives its existing index, here 0.
    EXPECT_EQ(list.Add(""), -1);
    EXPECT_EQ(list.Add("Jo@X.test"), 0);
    EXPECT_EQ(list.Add("jo@x.test"), 0);
    // A temporary added through the base class meets the same rules.
    TStringList& base = list;
    EXPECT_EQ(base.Add(AnsiString("JO@x.TEST")), 0);
    EXPECT_EQ(base.Add(AnsiString()), -1);
    EXPECT_EQ(list.Count(), 1);
    // Five lines with one blank, one repeat in other letters and one plain repeat shrink to two
    // addresses, in the order of their first appearance.
    Write(std::string(ToOSPath(PathMailingList())) + "club.lst", "a@x\r\n\r\nb@x\r\nA@X\r\nb@x\r\n");
    EXPECT_FALSE(list.LoadList(""));
    EXPECT_FALSE(list.LoadList("nothere"));
    // A load that fails must leave the current list as it was; the address added above is still
    // there.
    EXPECT_EQ(list.Count(), 1);
    // The extension is replaced by .lst whatever the caller gives, so club.txt finds club.lst in
    // the mailing list folder. The loaded list replaces the old addresses.
    ASSERT_TRUE(list.LoadList("club.txt"));
    EXPECT_EQ(list.FileName, "club.lst");
    EXPECT_EQ(list.Text(), "a@x\r\nb@x\r\n");
    // The separator follows each address, the last one included.
    EXPECT_EQ(list.getAsString(), "a@x; b@x; ");
    list.Add("c@x");
    // The folder and the extension given here are dropped: the list goes to the mailing list
    // folder as team.lst, and the object takes over that name.
    list.SaveToFile("C:\\elsewhere\\team.doc");
    EXPECT_EQ(list.FileName, "team.lst");
    EXPECT_EQ(Read(std::string(ToOSPath(PathMailingList())) + "team.lst"), "a@x\r\nb@x\r\nc@x\r\n");

    // When the user says no, DeleteList answers false and keeps the three addresses.
    OnWarningYN = [](const AnsiString& text) {
        EXPECT_EQ(text, "~Delete 'team.lst'?\rPlease Confirm!");
        return false;
    };
    EXPECT_FALSE(list.DeleteList());
    EXPECT_EQ(list.Count(), 3);
    OnWarningYN = [](const AnsiString&) { return true; };
    // When the user agrees, the file, the addresses and the remembered name all go together.
    EXPECT_TRUE(list.DeleteList());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.FileName.empty());
    EXPECT_FALSE(FileExists(PathMailingList() + "team.lst"));
}

TEST_F(MailFilesTest, HeaderHelpers) {
    // A name made of blanks counts as no name, and the address then stands alone without quotes or
    // angle brackets.
    EXPECT_EQ(FormatEmailAddr(" ", "", "a@x"), "a@x");
    EXPECT_EQ(FormatEmailAddr("", " Smith ", "a@x"), "\"Smith\" <a@x>");
    EXPECT_EQ(FormatEmailAddr("Jo", "Smith", "a@x"), "\"Jo Smith\" <a@x>");
    TStringList lines;
    // The field name is matched exactly, so the first line in small letters is passed over. Of
    // several matches the first wins, and blanks around the value are cut off.
    lines.SetText("to: lower@x\r\nTo:  first@x \r\nTo: second@x\r\nSubject:Hi: there\r\nX-Mailer: M\r\n");
    EXPECT_EQ(GetEmailTo(lines), "first@x");
    // The value starts after the first colon, so a colon inside the subject is kept, and no blank
    // is needed after the field name.
    EXPECT_EQ(GetEmailSubject(lines), "Hi: there");
    EXPECT_EQ(GetEmailXMailer(lines), "M");
    EXPECT_EQ(GetEmailFrom(lines), "");
    // The start of a field name is not enough: T must not find To.
    EXPECT_EQ(GetEmailFieldValue(lines, "T"), "");
}

} // namespace
