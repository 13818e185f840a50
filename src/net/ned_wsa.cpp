// The names and descriptions of the socket error numbers, which the address helpers and the socket
// client show after "WSA Error: %d - ". The numbers stay those the program stores, compares and exchanges
// with its peers; every number this system's sockets and resolver give speaks the system's own words (the
// errno or resolver name with its usual text). The numbers no Linux call gives keep their entries, so a
// number a peer reports is still described.

#include <algorithm>
#include <iterator>

#include "net/ned.h"

namespace {

// One socket error number with its name and description. The table below must stay in ascending
// order of Code, each number once, because WsaErrorText searches it by halves: an entry put in the
// wrong place can hide itself and others, with no error shown. Gaps are allowed, as between 10071
// and 10091. Name and Description must not be null, since both are joined into a text, and they
// must point to constant strings that outlive each call. A description may hold line breaks of its
// own, as that of 11004 does.
struct TWsaText {
    int Code;
    const char* Name;
    const char* Description;
};

// Sorted by number.
constexpr TWsaText kWsaTexts[] = {
    {10004, "EINTR", "Interrupted system call."},
    {10009, "EBADF", "Bad file descriptor."},
    {10013, "EACCES", "Permission denied."},
    {10014, "EFAULT", "Bad address."},
    {10022, "EINVAL", "Invalid argument."},
    {10024, "EMFILE", "Too many open files."},
    {10035, "EWOULDBLOCK", "Resource temporarily unavailable."},
    {10036, "EINPROGRESS", "Operation now in progress."},
    {10037, "EALREADY", "Operation already in progress."},
    {10038, "ENOTSOCK", "Socket operation on non-socket."},
    {10039, "EDESTADDRREQ", "Destination address required."},
    {10040, "EMSGSIZE", "Message too long."},
    {10041, "EPROTOTYPE", "Protocol wrong type for socket."},
    {10042, "ENOPROTOOPT", "Protocol not available."},
    {10043, "EPROTONOSUPPORT", "Protocol not supported."},
    {10044, "ESOCKTNOSUPPORT", "Socket type not supported."},
    {10045, "EOPNOTSUPP", "Operation not supported."},
    {10046, "EPFNOSUPPORT", "Protocol family not supported."},
    {10047, "EAFNOSUPPORT", "Address family not supported by protocol."},
    {10048, "EADDRINUSE", "Address already in use."},
    {10049, "EADDRNOTAVAIL", "Cannot assign requested address."},
    {10050, "ENETDOWN", "Network is down."},
    {10051, "ENETUNREACH", "Network is unreachable."},
    {10052, "ENETRESET", "Network dropped connection on reset."},
    {10053, "ECONNABORTED", "Software caused connection abort."},
    {10054, "ECONNRESET", "Connection reset by peer."},
    {10055, "ENOBUFS", "No buffer space available."},
    {10056, "EISCONN", "Transport endpoint is already connected."},
    {10057, "ENOTCONN", "Transport endpoint is not connected."},
    {10058, "ESHUTDOWN", "Cannot send after transport endpoint shutdown."},
    {10059, "ETOOMANYREFS", "Too many references: cannot splice."},
    {10060, "ETIMEDOUT", "Connection timed out."},
    {10061, "ECONNREFUSED", "Connection refused."},
    {10062, "ELOOP", "Too many levels of symbolic links."},
    {10063, "ENAMETOOLONG", "File name too long."},
    {10064, "EHOSTDOWN", "Host is down."},
    {10065, "EHOSTUNREACH", "No route to host."},
    {10066, "ENOTEMPTY", "Directory not empty."},
    {10067, "WSAEPROCLIM", "Too many processes."},
    {10068, "EUSERS", "Too many users."},
    {10069, "EDQUOT", "Disk quota exceeded."},
    {10070, "ESTALE", "Stale file handle."},
    {10071, "EREMOTE", "Object is remote."},
    {10091, "WSASYSNOTREADY", "Network subsystem is unavailable."},
    {10092, "WSAVERNOTSUPPORTED", "Winsock.dll version out of range."},
    {10093, "WSANOTINITIALISED", "Successful WSAStartup not yet performed."},
    {10101, "WSAEDISCON", "Graceful shutdown in progress."},
    {10102, "WSAENOMORE", "No more results."},
    {10103, "WSAECANCELLED", "Call has been canceled."},
    {10104, "WSAEINVALIDPROCTABLE", "Procedure call table is invalid."},
    {10105, "WSAEINVALIDPROVIDER", "Service provider is invalid."},
    {10106, "WSAEPROVIDERFAILEDINIT", "Service provider failed to initialize."},
    {10107, "WSASYSCALLFAILURE", "System call failure."},
    {10108, "WSASERVICE_NOT_FOUND", "Service not found."},
    {10109, "WSATYPE_NOT_FOUND", "Class type not found."},
    {10110, "WSA_E_NO_MORE", "No more results."},
    {10111, "WSA_E_CANCELLED", "Call was canceled."},
    {10112, "WSAEREFUSED", "Database query was refused."},
    {11001, "EAI_NONAME", "Name or service not known."},
    {11002, "EAI_AGAIN", "Temporary failure in name resolution."},
    {11003, "EAI_FAIL", "Non-recoverable failure in name resolution."},
    // A host that has no address: most often the connection itself, or a program that guards it.
    {11004, "EAI_NODATA",
     "No address associated with hostname.\nCheck your Internet connection and Firewall.\nInternet "
     "security programs such as McAfee or Norton AntiVirus\ncan prevent from connecting to the Local Network or the "
     "Internet."},
    {11005, "WSA_QOS_RECEIVERS", "QoS receivers."},
    {11006, "WSA_QOS_SENDERS", "QoS senders."},
    {11007, "WSA_QOS_NO_SENDERS", "No QoS senders."},
    {11008, "WSA_QOS_NO_RECEIVERS", "QoS no receivers."},
    {11009, "WSA_QOS_REQUEST_CONFIRMED", "QoS request confirmed."},
    {11010, "WSA_QOS_ADMISSION_FAILURE", "QoS admission error."},
    {11011, "WSA_QOS_POLICY_FAILURE", "QoS policy failure."},
    {11012, "WSA_QOS_BAD_STYLE", "QoS bad style."},
    {11013, "WSA_QOS_BAD_OBJECT", "QoS bad object."},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR", "QoS traffic control error."},
    {11015, "WSA_QOS_GENERIC_ERROR", "QoS generic error."},
    {11016, "WSA_QOS_ESERVICETYPE", "QoS service type error."},
    {11017, "WSA_QOS_EFLOWSPEC", "QoS flowspec error."},
    {11018, "WSA_QOS_EPROVSPECBUF", "Invalid QoS provider buffer."},
    {11019, "WSA_QOS_EFILTERSTYLE", "Invalid QoS filter style."},
    {11020, "WSA_QOS_EFILTERTYPE", "Invalid QoS filter type."},
    {11021, "WSA_QOS_EFILTERCOUNT", "Incorrect QoS filter count."},
    {11022, "WSA_QOS_EOBJLENGTH", "Invalid QoS object length."},
    {11023, "WSA_QOS_EFLOWCOUNT", "Incorrect QoS flow count."},
    {11024, "WSA_QOS_EUNKOWNPSOBJ", "Unrecognized QoS object."},
    {11025, "WSA_QOS_EPOLICYOBJ", "Invalid QoS policy object."},
    {11026, "WSA_QOS_EFLOWDESC", "Invalid QoS flow descriptor."},
    {11027, "WSA_QOS_EPSFLOWSPEC", "Invalid QoS provider-specific flowspec."},
    {11028, "WSA_QOS_EPSFILTERSPEC", "Invalid QoS provider-specific filterspec."},
    {11029, "WSA_QOS_ESDMODEOBJ", "Invalid QoS shape discard mode object."},
    {11030, "WSA_QOS_ESHAPERATEOBJ", "Invalid QoS shaping rate object."},
    {11031, "WSA_QOS_RESERVED_PETYPE", "Reserved policy QoS element type."},
};

} // namespace

namespace Ned {

// Finds the first entry whose number is not below the code and then checks that it is the very
// number asked for. 10061 lands on its own entry and gives "ECONNREFUSED", a line break and
// "Connection refused.". 10100 falls into a gap: the search stops at 10101, the numbers differ,
// and the result is empty. Nothing is stored between calls, and the table is constant.
AnsiString WsaErrorText(int code) {
    // The comparison takes an entry on its left and a plain number on its right, the order in
    // which lower_bound passes them, so no dummy entry has to be built for the search. It must
    // follow the same order as the table, ascending by Code.
    const auto* found = std::lower_bound(std::begin(kWsaTexts), std::end(kWsaTexts), code,
                                         [](const TWsaText& text, int value) { return text.Code < value; });
    // The end test has to come first. A code above the last entry, such as 12000, gives the end of
    // the table, where there is no entry to read. A code below the first, such as 0, gives the
    // entry 10004 and is turned away by the second test.
    if (found == std::end(kWsaTexts) || found->Code != code) return AnsiString();
    // The name is made an AnsiString first because two plain C strings cannot be joined with "+".
    // The first line break parts the name from the description; more may follow, so a caller that
    // wants the description has to take all that comes after the first one.
    return AnsiString(found->Name) + "\n" + found->Description;
}

// The number stays in the text even when the table does not know it: 12000 gives "WSA Error: 12000
// - " with nothing after the dash. The result is therefore never empty and cannot serve as a test
// for a known number; WsaErrorText can. HostToIP and IpToHost hand this text out on failure, some
// of them in the place of the address or host name, so their callers must look at the success
// value before using the text as an address.
AnsiString GetWsaErrorStr(int code) {
    return "WSA Error: " + std::to_string(code) + " - " + WsaErrorText(code);
}

} // namespace Ned
