// Update messages: composed and read back, read by Python's email module, written by Python in the same
// layout for our reader, pictures with Transfer Images on and off, hostile picture names, NET-001 to 003.

#include <cstdio>
#include <memory>
#include <fstream>
#include <sstream>

#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "net/net_message.h"
#include "net_fixture.h"

namespace net_test {
namespace {

// A change record as an update file holds it, with its return address.
const AnsiString kUpdate = AnsiString("\x01\x09t\x09Memo\x09" "1\x09" "7\x09" "0\x09" "1\x09" "3\x09\x09") +
                           "\x06" "6\x0BM\x0B" "2026-03-04\x0B" "10:00:00\x0BPC\x0Bpat\x0B\x0B\x05\x0E" "A\x0E\x02"
                           "SID\x1CM7-1\x1D\x03\x0C" "ann@school+1\x0C";

// Each test gets a fresh diary "Ann". The tests hand the diary's directory to
// net::ProcessAttachments, which gives back the update through its last argument and saves
// pictures below that directory. The account is what FormatEmail composes with.
class Messages : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        // The diary has to be open before SESN->GetDirectory() is read below. When this assertion
        // fails, googletest skips the test body but still runs TearDown.
        ASSERT_TRUE(NewDiary("Ann"));
        folder = SESN->GetDirectory();
        account.Email = "ann@school+1";
    }
    void TearDown() override {
        // INOP is global, so the Transfer Images bit would outlive a test that set it, even one
        // stopped halfway by a failed ASSERT. Clearing it here gives the next test the option off.
        INOP &= ~DWord(2048);
        TNetTest::TearDown();
    }
    // Runs Python on a script with the file; its standard output.
    static std::string Python(const std::string& script, const std::string& file) {
        // The script is written beside its file, so "message.eml" gets "message.eml.py". Both
        // paths go to the shell in single quotes and must therefore hold none themselves.
        const std::string scriptPath = file + ".py";
        // The unnamed stream is closed at the end of this statement, so the script is complete on
        // disk before python3 starts.
        std::ofstream(scriptPath) << script;
        std::string out;
        // A failed popen gives an empty string. The exit status is dropped and standard error is
        // not captured, so callers notice a failing script by its missing output or file.
        if (FILE* p = popen(("python3 '" + scriptPath + "' '" + file + "'").c_str(), "r")) {
            char buffer[4096];
            // Appending by length keeps zero bytes and needs no terminator in the buffer.
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }
    // The caller owns the list and must keep the pointer for as long as it uses a reference to the
    // lines.
    static std::unique_ptr<TStringList> Lines(const std::string& text) {
        auto lines = std::make_unique<TStringList>();
        lines->SetText(text);
        return lines;
    }

    AnsiString folder;
    TConnectionIOMA account;
};

// The update is wrapped twice: EncodeJX first, Base64 in the message second. Our reader undoes
// both and returns kUpdate; Python undoes Base64 alone and so returns AttachText.
TEST_F(Messages, AComposedMessageReadsBackAndPythonReadsItToo) {
    TEmailBody message;
    message.AttachText = EncodeJX(kUpdate);
    message.AttachName = "M7-1 Memo to Instructor No. 7 [PC].tvna";
    message.Account = "ann@school+1";
    message.RecVersion = 3;
    message.Subject = "Update";
    // The fields above must be set first, because this call composes the lines that the checks
    // below read by index.
    message.FormatEmail(account);
    const std::vector<AnsiString> head = {"X-TVN-REC-VER: 3", "X-OVU-ACCOUNT: ann@school+1", "X-Mailer: Melvo",
                                          "From: ann@school+1", "To: ", "Subject: Update",
                                          "Content-Type: multipart/mixed;", "\tboundary=\"===_NextPart_boundary_1\""};
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(message[int(i)], head[i]) << i;
    // The boundary followed by two more dashes closes a multipart message, and it has to be the
    // very last line.
    EXPECT_EQ(message[message.Count() - 1], "--===_NextPart_boundary_1--");

    AnsiString update;
    ASSERT_TRUE(net::ProcessAttachments(message, folder, update));
    EXPECT_EQ(update, kUpdate);

    // Python's email module finds the ".tvna" part and its Base64 content.
    const std::string file = home.Path() + "message.eml";
    std::ofstream(file, std::ios::binary) << std::string(message.Text());
    // The script prints the name, a bar and the decoded content. Latin-1 has a character for each
    // byte value, so that decoding cannot fail.
    const std::string out = Python("import email, sys\n"
                                   "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                                   "for p in m.walk():\n"
                                   "    n = p.get_filename()\n"
                                   "    if n and n.endswith('.tvna'):\n"
                                   "        sys.stdout.write(n + '|' + p.get_payload(decode=True).decode('latin-1'))\n",
                                   file);
    EXPECT_EQ(out, "M7-1 Memo to Instructor No. 7 [PC].tvna|" + std::string(message.AttachText));
}

TEST_F(Messages, PythonWritesAMessageOurReaderTakesWithItsPictures) {
    const std::string file = home.Path() + "python.eml";
    // The encoded update reaches the script through a side file, since Python has no EncodeJX of
    // its own.
    std::ofstream(file + ".update", std::ios::binary) << std::string(EncodeJX(kUpdate));
    // Python writes the layout line by line with its own Base64: an update, two pictures (one with a name
    // that would leave the folder) and a part without Base64.
    Python("import base64, sys\n"
           "f = sys.argv[1]\n"
           "update = open(f + '.update', 'rb').read()\n"
           "png = bytes([137, 80, 78, 71, 13, 10, 26, 10]) + bytes(range(40))\n"
           "b = '===_NextPart_boundary_1'\n"
           "def part(name, data, enc='base64'):\n"
           "    body = base64.encodebytes(data).decode() if enc == 'base64' else data.decode() + '\\r\\n'\n"
           "    return ('--' + b + '\\r\\nContent-Type: application/octet-stream;\\r\\n\\tname=\"' + name + '\"\\r\\n'\n"
           "            'Content-Transfer-Encoding: ' + enc + '\\r\\nContent-Disposition: attachment;\\r\\n'\n"
           "            '\\tfilename=\"' + name + '\"\\r\\n\\r\\n' + body.replace('\\n', '\\r\\n').replace('\\r\\r', '\\r') + '\\r\\n')\n"
           "text = ('X-TVN-REC-VER: 3\\r\\nX-OVU-ACCOUNT: a\\r\\nX-Mailer: Python\\r\\nFrom: a@b\\r\\nTo: \\r\\n'\n"
           "        'Subject: U\\r\\nContent-Type: multipart/mixed;\\r\\n\\tboundary=\"' + b + '\"\\r\\n\\r\\n'\n"
           "        'This is a multi-part message in MIME format.\\r\\n\\r\\n--' + b + '\\r\\n'\n"
           "        'Content-Type: text/plain;\\r\\n\\tcharset=iso-8859-1\\r\\n\\r\\nhello\\r\\n'\n"
           "        + part('face.png', png) + part('..\\\\..\\\\evil.png', png) + part('notes.txt', b'plain', 'plain')\n"
           "        + part('u.tvna', update) + '--' + b + '--\\r\\n')\n"
           "open(f, 'wb').write(text.encode('latin-1'))\n",
           file);
    // Binary mode keeps the CRLF line ends as Python wrote them.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto owned = Lines(text.str());
    const TStringList& lines = *owned;
    // If Python did not run, the file is missing and the text empty; the test then stops here and
    // not at a misleading check further down.
    ASSERT_GT(lines.Count(), 20);
    const AnsiString images = ImageFieldPath(folder) + "\\";

    // Transfer Images off: no picture is written; the update is read.
    INOP &= ~DWord(2048);
    AnsiString update;
    ASSERT_TRUE(net::ProcessAttachments(lines, folder, update));
    EXPECT_EQ(update, kUpdate);
    // The pass with the option off has to come first: once face.png is saved it stays in the
    // folder and this check would mean nothing.
    EXPECT_FALSE(FileExists(images + "face.png"));

    // On: the pictures are saved by their base names inside the picture folder, never beside or above it.
    INOP |= 2048;
    ASSERT_TRUE(net::ProcessAttachments(lines, folder, update));
    ASSERT_TRUE(FileExists(images + "face.png"));
    AnsiString png;
    ASSERT_TRUE(LoadFromFileEx(images + "face.png", png));
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    // The script builds 8 signature bytes and 40 more, so 48 in all; a wrong Base64 end would
    // change the size.
    EXPECT_EQ(png.size(), 48u);
    EXPECT_TRUE(FileExists(images + "evil.png"));
    EXPECT_FALSE(FileExists(folder + "\\evil.png"));
    // Dropping the last character before ExtractPath gives the parent folder whether or not the
    // diary's folder ends in a separator.
    EXPECT_FALSE(FileExists(ExtractPath(folder.substr(0, folder.size() - 1)) + "evil.png"));
}

TEST_F(Messages, HostilePictureNamesAndBadMessages) {
    // An empty Safe means that the name is refused. A path in either style is cut down to its last
    // part, and the extension counts in capitals too, as face.JPG shows.
    struct TName {
        const char* Name;
        const char* Safe;
    } names[] = {{"face.png", "face.png"}, {"C:\\pics\\face.JPG", "face.JPG"}, {"../../x.png", "x.png"},
                 {"..png", ""},           {"a\x01.png", ""},                  {"notes.txt", ""},
                 {".png", ""},            {"", ""}};
    for (const TName& n : names) EXPECT_EQ(net::SafePictureName(n.Name), n.Safe) << n.Name;
    // 204 characters with the extension: too long a name is refused, not shortened.
    EXPECT_EQ(net::SafePictureName(AnsiString(200, 'a') + ".png"), "");

    TEmailBody message;
    message.AttachText = EncodeJX(kUpdate);
    message.AttachName = "u.tvna";
    message.FormatEmail(account);
    const std::string text = message.Text();
    // The temporary list lives until ProcessAttachments returns, so no owner is needed here. The
    // update itself is dropped, as these cases look at the result and the status line.
    auto read = [&](const std::string& t) {
        AnsiString update;
        return net::ProcessAttachments(*Lines(t), folder, update);
    };
    // Two of the cases change one place in a message that is otherwise valid. Their search texts
    // must match what FormatEmail writes; if they did not, the message would stay readable and
    // EXPECT_FALSE would fail.
    struct TCase {
        const char* What;
        std::string Text;
        const char* Code;
    } cases[] = {
        {"no multipart body", "Subject: x\r\n\r\nhello\r\n", "NET-001"},
        {"a disposition line with a trailing blank",
         std::string(StringReplace(text, "Content-Disposition: attachment;", "Content-Disposition: attachment; ",
                                   rfReplaceAll)),
         "NET-003"},
        {"Base64 that does not decode",
         std::string(StringReplace(text, "\tfilename=\"u.tvna\"\r\n\r\n", "\tfilename=\"u.tvna\"\r\n\r\n#!\r\n",
                                   rfReplaceAll)),
         "NET-002"},
    };
    for (const TCase& c : cases) {
        // Status lines of earlier reads may still be there, so the check is on the difference:
        // with 0 lines before, one failed read must leave exactly 1.
        const int before = StatusLinesWith(c.Code);
        EXPECT_FALSE(read(c.Text)) << c.What;
        EXPECT_EQ(StatusLinesWith(AnsiString("[Error: ") + c.Code + "] Invalid Attachment"), before + 1) << c.What;
    }
}

} // namespace
} // namespace net_test
