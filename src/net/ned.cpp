/*
 * Converts between dotted IPv4 texts, packed numbers and host names through the system's resolver,
 * and runs the TFTP client of a server diary. IpToBytes alone decides what a dotted address is;
 * IsIP, IpToHost and SetActive rely on it. The list form of HostToIP does the look-up, and the
 * other two forms reduce its answer to one text. TGFtpClient makes its TTftpClient on first use
 * and keeps it when switched off.
 */
#include "net/ned.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <vector>

#include "face/face_theme.h"
#include "foundation/fn_system.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sockets.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace {

// At most this many addresses of one host are listed.
constexpr int kMaxAddresses = 11;

// The socket error number of a resolver failure.
int WsaOfResolver(int herr) {
    // A value not listed here also becomes 11003, so each failure leads to a number that has a
    // text.
    switch (herr) {
    case HOST_NOT_FOUND: return 11001;
    case TRY_AGAIN: return 11002;
    case NO_RECOVERY: return 11003;
    case NO_DATA: return 11004;
    default: return 11003;
    }
}

AnsiString Dotted(const void* address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, address, text, sizeof text);
    return text;
}

} // namespace

namespace Ned {

bool IpToBytes(const AnsiString& text, TIpStruct& ip) {
    DWord packed = 0;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const AnsiString part = text.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start);
        // The length limit also protects std::stoi below, which would throw on an empty part or on
        // a number too large for an int. "1.2..4" ends here at its empty third part.
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        const int value = std::stoi(part);
        if (value > 255 || ++parts > 4) return false;
        packed = (packed << 8) | DWord(value);
        if (dot == AnsiString::npos) break;
        start = dot + 1;
    }
    if (parts != 4) return false;
    ip.Address = packed;
    return true;
}

bool IsIP(const AnsiString& text) {
    TIpStruct ip;
    return IpToBytes(text, ip);
}

bool HostToIP(const AnsiString& host, TStrings& list, AnsiString& error) {
    THourglass hourglass;
    list.Clear();
    const AnsiString name = host.empty() ? ComputerName() : host;
    hostent entry{};
    hostent* result = nullptr;
    // The entry's names and addresses point into this buffer, so it has to live until they are
    // copied. It doubles while the resolver reports ERANGE, from 16 KB up to 1 MB.
    std::vector<char> buffer(16384);
    int herr = 0;
    // The look-up of one host name, IPv4 addresses only, in the resolver's order.
    while (::gethostbyname_r(name.c_str(), &entry, buffer.data(), buffer.size(), &result, &herr) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!result) {
        error = GetWsaErrorStr(WsaOfResolver(herr));
        return false;
    }
    if (result->h_addrtype == AF_INET && result->h_length == 4)
        for (int i = 0; result->h_addr_list[i] && list.Count() < kMaxAddresses; ++i)
            list.Add(Dotted(result->h_addr_list[i]));
    if (list.Count() == 0) {
        error = GetWsaErrorStr(11004);
        return false;
    }
    return true;
}

bool HostToIP(const AnsiString& host, AnsiString& address) {
    TStringList list;
    AnsiString error;
    if (!HostToIP(host, list, error)) {
        address = error;
        return false;
    }
    address = list[0];
    return true;
}

AnsiString HostToIP(const AnsiString& host) {
    AnsiString address;
    HostToIP(host, address);
    return address;
}

bool IpToHost(const AnsiString& address, AnsiString& host) {
    THourglass hourglass;
    in_addr binary{};
    // Both tests are needed: IsIP takes a part with leading zeros such as "010", which inet_pton
    // can refuse.
    if (!IsIP(address) || ::inet_pton(AF_INET, address.c_str(), &binary) != 1) {
        host = GetWsaErrorStr(10022);
        return false;
    }
    hostent entry{};
    hostent* result = nullptr;
    std::vector<char> buffer(16384);
    int herr = 0;
    while (::gethostbyaddr_r(&binary, sizeof binary, AF_INET, &entry, buffer.data(), buffer.size(), &result,
                             &herr) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!result || !result->h_name || !*result->h_name) {
        // A result without a name counts as "no data"; herr has a meaning only when there is no
        // result at all.
        host = GetWsaErrorStr(result ? 11004 : WsaOfResolver(herr));
        return false;
    }
    host = result->h_name;
    return true;
}

} // namespace Ned

TGFtpClient::TGFtpClient(TComponent* owner) : TFileTransferClient(owner) {}

TGFtpClient::~TGFtpClient() = default;

TTftpClient& TGFtpClient::Client() {
    if (!fClient) fClient = std::make_unique<TTftpClient>();
    // Host, port and time-out are copied again on each call, because the owner may change them
    // after the client was made.
    fClient->Host = Host;
    fClient->Port = Port;
    fClient->ReceiveTimeout = ReceiveTimeout;
    return *fClient;
}

void TGFtpClient::SetActive(bool value) {
    if (!value) {
        if (fClient) fClient->Close();
        fActive = false;
        return;
    }
    if (fActive) return;
    if (!Ned::IsIP(Host)) throw ESocketError("The file-transfer host is not an IPv4 address: " + Host);
    Client().Open();
    // Set only after Open returned, so an exception leaves the client inactive and a later call
    // tries again.
    fActive = true;
}

void TGFtpClient::Get(const AnsiString& remoteName, const AnsiString& localFile) {
    TFileStream file(localFile, fmCreate);
    Client().Get(remoteName, file);
}

void TGFtpClient::Put(const AnsiString& localFile, const AnsiString& remoteName) {
    TFileStream file(localFile, fmOpenRead | fmShareDenyWrite);
    Client().Put(file, remoteName);
}
