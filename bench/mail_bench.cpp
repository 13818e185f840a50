// Sending mail against Python's smtplib, and the picture references of an e-mail rewritten to
// Content-IDs at two sizes, in one run.
//
// Delivery: one message with a 20 MB attachment handed to a local aiosmtpd server (the tests' server, on
// 127.0.0.1 at a free port), built and sent by TMimeMess and TSMTPSend, against Python building the same
// message with its email package and sending it with smtplib to the same server. Each side runs three
// times; the fastest counts. Target: at most 1.2x Python's time.
//
// FixCid: an e-mail body with 1,000 and with 4,000 picture references (a tenth of them to distinct
// pictures) rewritten to "cid:" addresses. Target: the same time per reference at both sizes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "foundation/fn_strlists.h"
#include "mail/ie.h"
#include "platform/rtl/sysutils.h"
#include "platform/smtp/mimemess.h"
#include "platform/smtp/smtpsend.h"
#include "support/smtp_peer.h"
#include "support/temp_folder.h"

namespace {

constexpr int kRounds = 3;
constexpr std::size_t kAttachmentBytes = 20u * 1024u * 1024u;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Fastest(const std::function<double()>& round) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) best = std::min(best, round());
    return best;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "mail bench: %s\n", what.c_str());
    std::exit(1);
}

double SendOurs(int port, const std::string& attachment) {
    return Seconds([&] {
        TMimeMess mime;
        TMimePart* top = mime.AddPartMultipart("mixed");
        mime.AddPartHTML("<html><body><p>The lesson report is attached.</p></body></html>", top);
        if (!mime.AddPartBinaryFromFile(attachment.c_str(), top)) Fail("attachment not read");
        mime.Header.From = "school@example.com";
        mime.Header.ToList.Add("pupil@example.com");
        mime.Header.Subject = "Lesson report";
        mime.EncodeMessage();
        TStringList log;
        TSMTPSend smtp(&log);
        smtp.TargetHost = "127.0.0.1";
        smtp.TargetPort = IntToStr(port);
        if (!smtp.Login() || !smtp.MailFrom("school@example.com", Int64(kAttachmentBytes)) ||
            !smtp.MailTo("pupil@example.com") || !smtp.MailData(mime.Lines))
            Fail("our send failed: " + std::string(smtp.ResultString()));
        smtp.Logout();
    });
}

const char* const kPythonSender = R"(import sys, time, smtplib
from email.message import EmailMessage
port, path = int(sys.argv[1]), sys.argv[2]
start = time.perf_counter()
msg = EmailMessage()
msg['From'] = 'school@example.com'
msg['To'] = 'pupil@example.com'
msg['Subject'] = 'Lesson report'
msg.set_content('<html><body><p>The lesson report is attached.</p></body></html>', subtype='html')
with open(path, 'rb') as f:
    msg.add_attachment(f.read(), maintype='application', subtype='octet-stream', filename='report.bin')
with smtplib.SMTP('127.0.0.1', port) as s:
    s.send_message(msg)
print(time.perf_counter() - start)
)";

double SendPython(int port, const std::string& script, const std::string& attachment) {
    const std::string out = [&] {
        std::string text;
        const std::string command = test_support::SystemPython() + " '" + script + "' " + std::to_string(port) + " '" +
                                    attachment + "'";
        if (FILE* f = popen(command.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, f)) text += buf;
            if (pclose(f) != 0) Fail("python's send failed");
        }
        return text;
    }();
    return std::atof(out.c_str());
}

// FixCid over a body of n references, a tenth of them distinct pictures; seconds for the fastest round.
double FixCidTime(int n, const std::string& folder) {
    std::string body = "<html><body>";
    for (int i = 0; i < n; ++i)
        body += "<p>Lesson " + std::to_string(i) + "</p><img src=\"../images/pic" + std::to_string(i % (n / 10)) +
                ".png\" alt=\"\">";
    body += "</body></html>";
    return Fastest([&] {
        AnsiString html = body;
        TStr2List images(';');
        const double t = Seconds([&] { FixCid(html, folder.c_str(), images, "../images/", "src", "=", "\"", "\""); });
        if (images.Count() != n / 10) Fail("FixCid found " + std::to_string(images.Count()) + " pictures");
        return t;
    });
}

} // namespace

int main() {
    setenv("TARVELIX_TEST_SOURCE", TARVELIX_TESTS_DIR, 0);
    test_support::TTempFolder folder("mail-bench");
    const std::string attachment = folder.Path() + "report.bin";
    {
        std::mt19937 random(7);
        std::string bytes(kAttachmentBytes, '\0');
        for (char& c : bytes) c = char(random());
        std::ofstream(attachment, std::ios::binary) << bytes;
    }
    const std::string script = folder.Path() + "send.py";
    std::ofstream(script) << kPythonSender;

    test_support::TSmtpPeer peer(test_support::TSmtpPeer::TOptions{});
    // Both sides alternate, so that a busy moment of the machine falls on both.
    double ours = 1e30, python = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        ours = std::min(ours, SendOurs(peer.Port, attachment));
        python = std::min(python, SendPython(peer.Port, script, attachment));
    }
    if (peer.Count() != 2 * kRounds) Fail("the server received " + std::to_string(peer.Count()) + " messages");

    const std::string pictures = folder.Path() + "images";
    const double small = FixCidTime(1000, pictures), large = FixCidTime(4000, pictures);

    std::printf("send 20 MB attachment   TSMTPSend %8.3f s   smtplib %8.3f s   ratio %.2fx   (target at most 1.2x)\n",
                ours, python, ours / python);
    std::printf("FixCid   1000 references %8.3f ms (%.2f us each)   4000 references %8.3f ms (%.2f us each)   "
                "per-reference ratio %.2fx   (target 1x)\n",
                small * 1e3, small * 1e6 / 1000, large * 1e3, large * 1e6 / 4000, (large / 4000) / (small / 1000));
    std::printf("(fastest of %d rounds each)\n", kRounds);
    return 0;
}
