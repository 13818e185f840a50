#pragma once
// Address helpers and the file-transfer client of a diary on a database server.
//
// The free functions turn dotted IPv4 addresses, 32-bit numbers and host names into one another through
// the system's resolver (IPv4 only). They never throw: a failure gives false and a text made by
// GetWsaErrorStr from the socket error number. TGFtpClient moves the files kept beside a server's
// databases (the pictures of instructors and pupils) over TFTP.

#include <memory>

#include "data/net_seam.h"
#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"
#include "platform/udp/tftp.h"

// An IPv4 address: the four parts of a dotted address packed most significant first.
struct TIpStruct {
    DWord Address = 0;
};

namespace Ned {

// True when the text is a dotted IPv4 address (IpToBytes succeeds).
bool IsIP(const AnsiString& text);
// Exactly four parts separated by ".", each a decimal number from 0 to 255; true and the packed address.
bool IpToBytes(const AnsiString& text, TIpStruct& ip);
// Every IPv4 address of the host (this computer's name when empty), at most eleven, in the resolver's
// order, as dotted texts in list (cleared first). False with the error text when none is found.
bool HostToIP(const AnsiString& host, TStrings& list, AnsiString& error);
// The host's first address, or the error text in its place; true on success.
bool HostToIP(const AnsiString& host, AnsiString& address);
// The same without the success value.
AnsiString HostToIP(const AnsiString& host);
// The official host name of a dotted address, or the error text in its place; true on success. An
// address without a name is a failure.
bool IpToHost(const AnsiString& address, AnsiString& host);
// "WSA Error: %d - " with the code, followed by the code's name, a line break and its description; only
// the first part for a number without text.
AnsiString GetWsaErrorStr(int code);
// The code's name, a line break and its description, or empty.
AnsiString WsaErrorText(int code);

} // namespace Ned

// The file-transfer client of the session module: the TFTP client with the component's design values,
// port 12008 and a receive time-out of 4000 ms. The session sets host, port and time-out and makes it
// active when it logs on to a server.
class TGFtpClient : public TFileTransferClient {
public:
    explicit TGFtpClient(TComponent* owner = nullptr);
    ~TGFtpClient() override;

    bool Active() const override { return fActive; }
    // Starts (binds the client's socket) or stops the client; an address that is not a dotted IPv4
    // address, or a socket that cannot be bound, raises an exception.
    void SetActive(bool value) override;
    // Fetches the server file into the local file; the transfer's exception on failure (the local file
    // may then hold part of the data).
    void Get(const AnsiString& remoteName, const AnsiString& localFile) override;
    // Sends the local file to the server under the name.
    void Put(const AnsiString& localFile, const AnsiString& remoteName) override;

private:
    TTftpClient& Client();
    std::unique_ptr<TTftpClient> fClient;
    bool fActive = false;
};

// The address helpers and the file-transfer client in the data layer's networking seam, over the
// networking object's own base.
template <class Base>
class TNedAnswers : public Base {
public:
    bool IsIP(const AnsiString& text) override { return Ned::IsIP(text); }
    bool HostToIP(const AnsiString& host, AnsiString& address) override { return Ned::HostToIP(host, address); }
    bool IpToHost(const AnsiString& address, AnsiString& host) override { return Ned::IpToHost(address, host); }
    TFileTransferClient* NewFileTransferClient(TComponent* owner) override { return new TGFtpClient(owner); }
};
