/*
 * Gathers the network helpers: timed waiting, URL coding, connection checks, hardware addresses,
 * held file flushes and the search for computers and shares. In TNetComputers, Scan first lets
 * Gather collect hosts and shares into plain lists, then EnumerateFunc walks them, each computer
 * followed by its shares, and AddResource records each entry and raises the events. Gather waits
 * through net::Wait, which by default keeps processing messages, so other program code can run in
 * the middle of a scan.
 */
#include "net/net.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "data/dm_session.h"
#include "engine/storage/write_batch.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "net/dm_lan.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"
#include "platform/udp/netif.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_options.h"

namespace net {

namespace {

const char* const kHex = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendHex(AnsiString& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

bool IsThisComputer(const AnsiString& name) {
    AnsiString host = Trim(name);
    while (!host.empty() && host[0] == '\\') host.erase(0, 1);
    // A blank name, or one of backslashes only, means this computer.
    return host.empty() || SameText(host, ThisHost) || SameText(host, ComputerName());
}

} // namespace

std::function<void(DWord ms)> WaitProcessing;

void Wait(DWord ms) {
    // A handler set here replaces the whole wait, including the message processing and the
    // draining of the LAN queue below.
    if (WaitProcessing) {
        WaitProcessing(ms);
        return;
    }
    const DWord start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    while (GetTickCount() - start < ms) {
        if (Application) Application->ProcessMessages();
        if (LAN) LAN->DrainLanQueue();
        Sleep(5);
    }
}

// Copies the piece number index, counted from 0, and ends it with a zero byte, so the buffer needs
// one byte more than the packet size. With a size of 1000 and 2500 characters, index 2 copies the
// last 500 and index 3 returns false; an empty text has no piece at all.
bool GetHttpPacket(char* buffer, const AnsiString& text, int index) {
    const int size = std::max(1, Inet.PacketSizeHTTP);
    const std::size_t start = std::size_t(index) * std::size_t(size);
    if (index < 0 || start >= text.size()) return false;
    const std::size_t count = std::min(std::size_t(size), text.size() - start);
    std::memcpy(buffer, text.data() + start, count);
    buffer[count] = '\0';
    return true;
}

AnsiString UrlEncode(const AnsiString& text) {
    AnsiString out;
    for (const char c : text) {
        // Without the unsigned type a byte above 127 could be negative, and AppendHex would read
        // outside its digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
            out += c;
        else if (c == ' ')
            out += '+';
        else
            AppendHex(out, byte);
    }
    return out;
}

AnsiString UrlEncodeAll(const AnsiString& text) {
    AnsiString out;
    for (const char c : text) AppendHex(out, static_cast<unsigned char>(c));
    return out;
}

// The decoded text is appended to out, which is not cleared first; after a failure it holds what
// was decoded up to the faulty "%".
bool UrlDecode(const AnsiString& text, AnsiString& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // Both digits must lie inside the text: "%41" passes and gives "A", "%4" is an error.
            const bool complete = i + 2 < text.size();
            const int high = complete ? HexValue(text[i + 1]) : -1;
            const int low = complete ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                ErrorMsg("Error during URL decode");
                return false;
            }
            out += char(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

void ShowRasError(int code) {
    const AnsiString text = code != 0 ? AnsiString(std::strerror(code)) : AnsiString();
    if (text.empty())
        ShowLastError();
    else
        ErrorMsg(text.substr(0, 512));
}

// Returns 1 when a point-to-point or "ppp" interface is up, 0 when none is, and -1 after showing
// the error when the interfaces cannot be listed.
int IsTelConnected() {
    std::vector<TNetInterface> interfaces;
    if (!ListNetInterfaces(interfaces)) {
        ShowRasError(errno);
        return -1;
    }
    for (const TNetInterface& i : interfaces)
        if (i.Up && (i.PointToPoint || i.Name.rfind("ppp", 0) == 0)) return 1;
    return 0;
}

bool WarnInternetConn() {
    if (!GetINOP(CheckTeleConnection)) return true;
    if (IsTelConnected() == 1) return true;
    const TAskNoConn answer = AskNoConnection();
    // "Do not ask" switches the check off for good and also lets this call go on; later calls
    // return at the first test.
    SetINOP(CheckTeleConnection, answer != ancDoNotAsk);
    SaveINOP();
    return answer == ancOk || answer == ancDoNotAsk;
}

bool GetMacAddress(const AnsiString& server, TStrings& list) {
    if (!IsThisComputer(server)) return false;
    std::vector<TNetInterface> interfaces;
    if (!ListNetInterfaces(interfaces)) {
        list.Add(std::strerror(errno));
        return false;
    }
    for (const TNetInterface& i : interfaces)
        if (i.Up && !i.Loopback && !i.Mac.empty()) list.Add(i.Mac);
    return true;
}

bool GetMacAddress(const AnsiString& server, AnsiString& address) {
    TStringList list;
    const bool result = GetMacAddress(server, list);
    if (list.Count() > 0) {
        // The first line is either an address or the error text of the list form; the passed-on
        // result tells which.
        address = list[0];
        return result;
    }
    address = "Cannot find Network Interface Controller. Please check connections";
    return false;
}

TFlushHold::TFlushHold() {
    HoldWriteThroughFlushes();
}

TFlushHold::~TFlushHold() {
    End();
}

// Can be called more than once: the first call does the work and later ones, the destructor's
// included, return its result. A caller that must know whether the data reached the disk calls
// this itself, as the destructor drops the answer.
bool TFlushHold::End() {
    if (!fHeld) return fFlushed;
    fHeld = false;
    const THeldFiles files = ReleaseWriteThroughFlushes();
    fFlushed = OSFileFlushBatch(files.First.data(), Integer(files.First.size()));
    // The files that refer to the others follow once those are on disk.
    if (fFlushed) fFlushed = OSFileFlushBatch(files.Then.data(), Integer(files.Then.size()));
    // Reached after a failed flush too, so the held files are closed either way.
    CloseHeldFiles(files);
    return fFlushed;
}

} // namespace net

// ---------------------------------------------------------------------------------------------- computers

TNetComputers::TNetComputers(TComponent* owner) : TComponent(owner) {
    Computers.SetSorted(true);
    // Duplicates are ignored only in a sorted list, so both settings belong together.
    Computers.SetDuplicates(dupIgnore);
}

TNetComputers::~TNetComputers() {
    Clear();
}

void TNetComputers::Clear() {
    // The share lists are owned through the Objects pointers and must be deleted before the names
    // go. A pointer obtained from Shares is invalid after this, and so after the next Scan.
    for (int i = 0; i < Computers.Count(); ++i) delete static_cast<TStringList*>(Computers.Objects(i));
    Computers.Clear();
}

TStrings* TNetComputers::Shares(const AnsiString& computer) const {
    const int index = Computers.IndexOf(computer);
    return index < 0 ? nullptr : static_cast<TStrings*>(Computers.Objects(index));
}

void TNetComputers::Gather() {
    fHosts.clear();
    fShares.clear();
    fScanError = 0;
    auto addHost = [this](const AnsiString& name) {
        for (const AnsiString& known : fHosts)
            if (SameText(known, name)) return;
        if (!name.empty()) fHosts.push_back(name);
    };
    auto addShare = [this](const AnsiString& remote, const AnsiString& local) {
        TNetResource share;
        share.Scope = int(ParamScope) + 1;
        share.Type = ResourceTypeDisk;
        share.DisplayType = ResourceDisplayShare;
        share.Usage = ResourceUsageConnectable;
        share.RemoteName = remote;
        share.LocalName = local;
        fShares.push_back(share);
    };
    // This computer, with its program folder.
    addHost(ThisHost);
    addShare("\\\\" + ThisHost + "\\" + ProgramShareName, ProgramHome());
    // The computers that run the program with LAN notices on.
    if (LAN) {
        auto previous = LAN->OnOnlineAnswer;
        // This handler refers to the local addHost, so the previous one has to be back before
        // Gather returns. Until then answers come here and not to the previous handler.
        LAN->OnOnlineAnswer = [&addHost](const AnsiString& text) { addHost(Trim(GetBefore(text, "="))); };
        LAN->QueryOnline();
        net::Wait(AnswerWait);
        // Takes in answers still queued when the wait ended.
        LAN->DrainLanQueue();
        LAN->OnOnlineAnswer = previous;
    }
    // The hosts of the network shares mounted here.
    std::vector<TMountedShare> mounted;
    // Zero means "no error" to Scan, so a failure that left errno at zero is given ENOENT.
    if (!ReadMountedShares(mounted)) fScanError = errno != 0 ? errno : ENOENT;
    for (const TMountedShare& share : mounted) {
        addHost(ExtractHostFromUNC(share.Share));
        addShare(share.Share, share.MountPoint);
    }
}

void TNetComputers::Scan() {
    Clear();
    Gather();
    if (fScanError != 0) AddError(fScanError, nullptr);
    EnumerateFunc(nullptr);
}

void TNetComputers::EnumerateFunc(const TNetResource* container) {
    std::vector<TNetResource> batch;
    if (!container) {
        for (const AnsiString& host : fHosts) {
            TNetResource computer;
            computer.Scope = int(ParamScope) + 1;
            computer.DisplayType = ResourceDisplayServer;
            computer.Usage = ResourceUsageContainer;
            computer.RemoteName = "\\\\" + host;
            batch.push_back(computer);
        }
    } else if (ParamType != nctRESOURCETYPE_PRINT) {
        // Drops the two leading backslashes that the branch above put before the host name.
        const AnsiString host = container->RemoteName.substr(2);
        for (const TNetResource& share : fShares)
            if (SameText(ExtractHostFromUNC(share.RemoteName), host)) batch.push_back(share);
    }
    if (Application) Application->ProcessMessages();
    for (const TNetResource& entry : batch) {
        // A refusal ends this level only: stopped at a share, the walk skips the rest of that
        // computer's shares and goes on with the next computer.
        if (!AddResource(entry)) break;
        if (entry.Usage & ResourceUsageContainer) EnumerateFunc(&entry);
    }
}

bool TNetComputers::AddResource(const TNetResource& resource) {
    bool proceed = true;
    if (OnAll) OnAll(this, resource, proceed);
    if (!proceed) return false;
    if (resource.DisplayType == ResourceDisplayServer) {
        // Recorded before OnComputer is asked, so a computer refused there stays in the list,
        // though without its shares.
        Computers.Add(resource.RemoteName);
        if (OnComputer) OnComputer(this, resource.RemoteName, proceed);
    }
    if (proceed && resource.DisplayType == ResourceDisplayShare && resource.Type == ResourceTypeDisk) {
        const AnsiString computer = "\\\\" + ExtractHostFromUNC(resource.RemoteName);
        const int index = Computers.IndexOf(computer);
        // A share whose computer is not in the list is passed over without OnPath. The share list
        // is made with the first share, so Shares gives null for a computer that has none.
        if (index >= 0) {
            auto* shares = static_cast<TStringList*>(Computers.Objects(index));
            if (!shares) {
                shares = new TStringList;
                Computers.SetObjects(index, shares);
            }
            shares->Add(resource.RemoteName);
            if (OnPath) OnPath(this, resource.RemoteName, proceed);
        }
    }
    return proceed;
}

void TNetComputers::AddError(int code, const TNetResource* resource) {
    if (!OnError) return;
    AnsiString text = std::strerror(code);
    if (resource && !resource->RemoteName.empty()) text += " at " + resource->RemoteName;
    OnError(this, text);
}
