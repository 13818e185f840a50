#pragma once
// The real SMTP server of the tests: python3-aiosmtpd on 127.0.0.1 at a free port, plain, requiring
// STARTTLS, or TLS from the start, with AUTH for one user and chosen recipients refused with 550. Each
// message it receives is written to its folder as N.eml with N.env (MAIL FROM, then the recipients).
// The certificates (a CA, a server certificate for 127.0.0.1 and localhost, and one for another host)
// are made by openssl when first asked for.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace test_support {

// Debian's interpreter, which has the aiosmtpd package.
inline std::string SystemPython() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// A script beside this header, found from the test's source folder (somewhere below "tests").
inline std::string SmtpScript(const char* name) {
    const char* env = std::getenv("TARVELIX_TEST_SOURCE");
    std::string src = env ? env : ".";
    const size_t at = (src + "/").rfind("/tests/");
    if (at != std::string::npos) src = src.substr(0, at) + "/tests";
    return src + "/support/" + name;
}

// A CA and two server certificates, made once per test program.
struct TSmtpCerts {
    std::string Dir, CA, ServerCert, ServerKey, OtherCert, OtherKey;
    static const TSmtpCerts& Get() {
        static TSmtpCerts certs = Make();
        return certs;
    }

private:
    static TSmtpCerts Make() {
        static TTempFolder folder("tarvelix-certs");
        TSmtpCerts c;
        c.Dir = folder.Path();
        c.CA = c.Dir + "ca.pem";
        c.ServerCert = c.Dir + "server.pem";
        c.ServerKey = c.Dir + "server.key";
        c.OtherCert = c.Dir + "other.pem";
        c.OtherKey = c.Dir + "other.key";
        const std::string d = c.Dir;
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string script =
            "cd '" + d + "' && "
            "openssl req -x509 " + key + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Tarvelix Test CA' && "
            "openssl req " + key + " -keyout server.key -out server.csr -subj '/CN=localhost' && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > server.ext && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile server.ext && "
            "openssl req " + key + " -keyout other.key -out other.csr -subj '/CN=other.example' && "
            "printf 'subjectAltName=DNS:other.example' > other.ext && "
            "openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out other.pem -days 2 "
            "-extfile other.ext";
        if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("openssl could not make the test certificates");
        return c;
    }
};

class TSmtpPeer {
public:
    enum TMode { Plain, StartTls, Tls };
    struct TOptions {
        TMode Mode = Plain;
        std::string User, Password;
        std::vector<std::string> Refuse;
        bool OtherHostCert = false; // the certificate names another host
    };

    explicit TSmtpPeer(const TOptions& o) : fFolder("tarvelix-smtp") {
        std::vector<std::string> args = {SystemPython(), SmtpScript("smtp_server.py"), "--dir", fFolder.Path(), "--mode",
                                         o.Mode == Plain ? "plain" : o.Mode == StartTls ? "starttls" : "tls"};
        if (o.Mode != Plain) {
            const TSmtpCerts& c = TSmtpCerts::Get();
            args.insert(args.end(), {"--cert", o.OtherHostCert ? c.OtherCert : c.ServerCert, "--key",
                                     o.OtherHostCert ? c.OtherKey : c.ServerKey});
        }
        if (!o.User.empty()) args.insert(args.end(), {"--user", o.User, "--password", o.Password});
        if (!o.Refuse.empty()) {
            args.push_back("--refuse");
            args.insert(args.end(), o.Refuse.begin(), o.Refuse.end());
        }
        fPid = ::fork();
        if (fPid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::execvp("python3", argv.data());
            ::_exit(96);
        }
        // Python and the event loop start slowly on a loaded machine: a generous wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(fFolder / "port")) {
            int status = 0;
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = 0;
                throw std::runtime_error("the SMTP server ended at its start");
            }
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the SMTP server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Port = std::stoi(ReadWholeFile(fFolder / "port"));
    }
    ~TSmtpPeer() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            int status = 0;
            ::waitpid(fPid, &status, 0);
        }
    }
    TSmtpPeer(const TSmtpPeer&) = delete;
    TSmtpPeer& operator=(const TSmtpPeer&) = delete;

    // The messages received so far (the bytes as sent), and their envelopes.
    int Count() const {
        int n = 0;
        while (std::filesystem::exists(fFolder / (std::to_string(n + 1) + ".eml"))) ++n;
        return n;
    }
    std::string MessageFile(int n) const { return fFolder / (std::to_string(n) + ".eml"); }
    std::string Envelope(int n) const { return ReadWholeFile(fFolder / (std::to_string(n) + ".env")); }
    // One line per AUTH attempt: the mechanism and whether the connection was secure.
    std::string AuthLog() const { return ReadWholeFile(fFolder / "auth.log"); }

    // What Python's email module reads from message n: "key=value" lines (mail_facts.py).
    std::map<std::string, std::vector<std::string>> Facts(int n) const {
        std::map<std::string, std::vector<std::string>> facts;
        const std::string cmd = SystemPython() + " '" + SmtpScript("mail_facts.py") + "' '" + MessageFile(n) + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return facts;
        std::string all;
        char buf[4096];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, got);
        ::pclose(p);
        size_t start = 0;
        while (start < all.size()) {
            size_t nl = all.find('\n', start);
            if (nl == std::string::npos) nl = all.size();
            const std::string line = all.substr(start, nl - start);
            const size_t eq = line.find('=');
            if (eq != std::string::npos) facts[line.substr(0, eq)].push_back(line.substr(eq + 1));
            start = nl + 1;
        }
        return facts;
    }

    int Port = 0;

private:
    TTempFolder fFolder;
    pid_t fPid = 0;
};

} // namespace test_support
