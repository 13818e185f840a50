#pragma once
// Small network helpers (HTTP packet cutting, URL coding, the dial-up and Internet connection checks, the
// network adapters' hardware addresses) and the list of the computers of the local network with their
// shared folders.
//
// The computer list is made from what this computer can know: itself, the computers that answer the LAN
// notices' on-line query within a short wait, and the hosts of the network shares mounted here (the mount
// table), each share as "\\host\share" under its computer. This computer's own program folder counts as
// its share of the program's name.

#include <functional>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"
#include "platform/vcl/controls.h"

namespace net {

// The index-th piece of PacketSizeHTTP bytes of the text (0 first) into the buffer, which holds
// PacketSizeHTTP + 1 bytes, ended by a zero; the last piece is shorter. False, the buffer untouched, when
// the piece would start at or after the text's end.
bool GetHttpPacket(char* buffer, const AnsiString& text, int index);
// Letters and digits stay, a blank becomes "+", every other byte "%" and two upper-case hex digits.
AnsiString UrlEncode(const AnsiString& text);
// Every byte as "%" and two upper-case hex digits.
AnsiString UrlEncodeAll(const AnsiString& text);
// Appends the decoded text to out: "+" a blank, "%" and two hexadecimal digits their byte, any other
// character itself. A "%" without two hexadecimal digits after it ends the decoding with the error box
// "Error during URL decode" and false, out keeping what was decoded before it.
bool UrlDecode(const AnsiString& text, AnsiString& out);
// The error box with the system's text for the code; the last system error when it has none.
void ShowRasError(int code);
// The dial-up (ppp) connections: 1 when one is up, 0 when none is, -1 when they cannot be listed (after
// ShowRasError).
int IsTelConnected();
// With "Check Telephone Connection" on and no dial-up connection up, asks "Telephone Connection"; the
// option stays on unless "Do not ask me again" was ticked. False when the user cancelled.
bool WarnInternetConn();
// Adds the hardware address ("00-11-22-33-44-55") of every network interface of this computer that is
// up and not the loopback. An empty server name or this computer's name means this computer; another
// computer's addresses cannot be read from here: false and nothing added. False with the system's text
// added when the interfaces cannot be listed.
bool GetMacAddress(const AnsiString& server, TStrings& list);
// The first line the list form gives and its result; "Cannot find Network Interface Controller. Please
// check connections" and false when it gives none.
bool GetMacAddress(const AnsiString& server, AnsiString& address);

// Waits the milliseconds while handling window messages and the LAN queue, so that answers arrive and are
// acted on meanwhile.
void Wait(DWord ms);
// Replaces that wait (tests); empty: the real one.
extern std::function<void(DWord ms)> WaitProcessing;

// Holds the flushes of the files this thread writes until End, which flushes them all with one wait and
// answers whether every one reached the disk. Ends itself on leaving the scope, so that a hold never
// outlives the work it covers.
class TFlushHold {
public:
    TFlushHold();
    ~TFlushHold();
    TFlushHold(const TFlushHold&) = delete;
    TFlushHold& operator=(const TFlushHold&) = delete;
    bool End();

private:
    bool fHeld = true;
    bool fFlushed = true;
};

} // namespace net

// The name under which a computer shares its program folder.
inline constexpr const char* ProgramShareName = "Tarvelix-V4";

enum TNetComputersScope { ncsRESOURCE_CONNECTED, ncsRESOURCE_GLOBALNET, ncsRESOURCE_REMEMBERED };
enum TNetComputersType { nctRESOURCETYPE_ANY, nctRESOURCETYPE_DISK, nctRESOURCETYPE_PRINT };
enum TNetComputersUsage { ncuRESOURCEUSAGE_ALL, ncuRESOURCEUSAGE_CONNECTABLE, ncuRESOURCEUSAGE_CONTAINER };

// Display types, resource types and usage bits of the entries the walk hands out.
constexpr int ResourceDisplayServer = 2;
constexpr int ResourceDisplayShare = 3;
constexpr int ResourceTypeDisk = 1;
constexpr int ResourceUsageConnectable = 1;
constexpr int ResourceUsageContainer = 2;

// One entry of the walk: a computer (a container of its shares) or a shared folder.
struct TNetResource {
    int Scope = 0;
    int Type = 0;
    int DisplayType = 0;
    int Usage = 0;
    AnsiString LocalName;  // where a share is mounted here
    AnsiString RemoteName; // "\\host" or "\\host\share"
    AnsiString Comment;
    AnsiString Provider;
};

class TNetComputers : public TComponent {
public:
    using TAllEvent = std::function<void(TObject* sender, const TNetResource& resource, bool& aContinue)>;
    using TNameEvent = std::function<void(TObject* sender, const AnsiString& s, bool& aContinue)>;
    using TErrorEvent = std::function<void(TObject* sender, const AnsiString& s)>;

    // Global network, any type, all usages.
    explicit TNetComputers(TComponent* owner);
    ~TNetComputers() override;

    TNetComputersScope ParamScope = ncsRESOURCE_GLOBALNET;
    TNetComputersType ParamType = nctRESOURCETYPE_ANY;
    TNetComputersUsage ParamUsage = ncuRESOURCEUSAGE_ALL;
    // "\\name" per computer found, sorted, each once; its object is the list of its shared folders
    // (owned, made with the first one).
    TStringList Computers;
    TAllEvent OnAll;
    TNameEvent OnComputer;
    TNameEvent OnPath;
    TErrorEvent OnError;
    // How long the on-line query's answers are waited for, in milliseconds.
    DWord AnswerWait = 400;

    // Forgets the last scan.
    void Clear();
    // Clear, then the walk from the top.
    void Scan();
    // Walks the entries below the container (the top when none) depth first.
    void EnumerateFunc(const TNetResource* container);
    // One entry: OnAll, a computer into Computers with OnComputer, a disk share of a listed computer into
    // its list with OnPath. False skips the rest of the batch.
    bool AddResource(const TNetResource& resource);
    // The text for the error code, " at " and the entry's name when there is one, to OnError.
    void AddError(int code, const TNetResource* resource);
    // The shares of a computer entry ("\\name"), or null.
    TStrings* Shares(const AnsiString& computer) const;

private:
    // The computers and shares as known now: this computer, the LAN answers, the mounted shares.
    void Gather();
    std::vector<AnsiString> fHosts;
    std::vector<TNetResource> fShares;
    int fScanError = 0;
};
