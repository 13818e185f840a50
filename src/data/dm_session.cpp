/*
 * Opens the diary database and the common database on one engine session, from folders or from a
 * database server. Connect picks the route: with a host it logs on through ConnectServer and then
 * names the two remote databases; without one it turns UNC paths into local folders by way of the
 * mount table and points the databases at them. Disconnect ends either state, and the settings of
 * a new connection are written after it because it wipes them. Picture transfer, password change
 * and the server address all depend on IsRemote, which asks for a session that is both open and of
 * the remote type.
 */
#include "data/dm_session.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_seam.h"
#include "data/net_seam.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "face/face_theme.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/cc_logon.h"

// The destructor sets this back to null when it still points at the module being destroyed, so
// IsSharedDiary can go by a null test.
TSESN* SESN = nullptr;

namespace {

// A mount table field with its octal escapes ("\040" for a blank) undone.
AnsiString Unescape(const std::string& field) {
    AnsiString out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit may only be 0 to 3, which keeps three octal digits within a byte (3*64 +
        // 7*8 + 7 = 255). "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A backslash with fewer than
        // three characters after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            // Together with the loop's own step this passes over all four characters of the
            // escape.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// "//host/path" for an SMB source "//host/share" or an NFS source "host:/path"; empty for others.
AnsiString ShareOfSource(const AnsiString& source) {
    if (source.size() > 2 && source[0] == '/' && source[1] == '/') return DelSlash(source);
    const std::size_t colon = source.find(":/");
    // Sources such as "tmpfs" or "/dev/sda1" hold no ":/", and a colon in first place leaves no
    // host; neither is a network share.
    if (colon == AnsiString::npos || colon == 0) return AnsiString();
    // The export path loses its leading slashes before the host is put in front, so
    // "host:/export/a" becomes "//host/export/a" and compares like an SMB share.
    AnsiString path = source.substr(colon + 1);
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    return DelSlash("//" + source.substr(0, colon) + "/" + path);
}

// Source and MountPoint are held with their escapes undone; Type is the word as the table has it,
// or empty when the line ends early.
struct TMountEntry {
    AnsiString Source, MountPoint, Type;
};

// The lines of the mount table: source, mount point and file system type. Empty when it cannot be read,
// with readable cleared.
std::vector<TMountEntry> ReadMountTable(bool* readable = nullptr) {
    std::vector<TMountEntry> entries;
    std::ifstream table(ToOSPath(MountTableFile));
    // Lets a caller tell a table that could not be opened from one without entries, since both
    // give an empty list.
    if (readable) *readable = table.is_open();
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string source, mount, type;
        // The line is split first and unescaped afterwards: a blank inside a folder name is still
        // "\040" here and so cannot break the fields apart.
        if (!(fields >> source >> mount)) continue;
        fields >> type;
        entries.push_back({Unescape(source), Unescape(mount), type});
    }
    return entries;
}

// Whether the path lies at or below the prefix, compared as whole folder names.
bool IsBelow(const AnsiString& path, const AnsiString& prefix, bool ignoreCase) {
    // An empty prefix matches nothing, so a missing share or mount point is never taken for a
    // parent of every path.
    if (prefix.empty() || prefix.size() > path.size()) return false;
    const AnsiString head = path.substr(0, prefix.size());
    if (ignoreCase ? !SameText(head, prefix) : head != prefix) return false;
    // The match must end at a folder boundary: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". The
    // last test serves a prefix that ends in a slash itself, such as the root mount "/".
    return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix.back() == '/';
}

} // namespace

AnsiString MapUNCPath(const AnsiString& path) {
    if (!IsUNCpath(path)) return path;
    // The shares built by ShareOfSource use forward slashes, so the path is brought to the same
    // form before the comparison.
    AnsiString wanted = StringReplace(path, "\\", "/", rfReplaceAll);
    wanted = DelSlash(wanted);
    AnsiString best, bestMount;
    for (const TMountEntry& entry : ReadMountTable()) {
        const AnsiString share = ShareOfSource(entry.Source);
        // Only a strictly longer share replaces the best one, so of two equal ones the first in
        // the table stays. The same test drops entries that are no network share, as their empty
        // text is never longer than best. Letter case is ignored for the share.
        if (share.size() <= best.size() || !IsBelow(wanted, share, true)) continue;
        best = share;
        bestMount = entry.MountPoint;
    }
    if (best.empty()) return AnsiString();
    // The part after the share keeps its leading slash: "//srv/docs/diary/x" with "//srv/docs"
    // mounted on "/mnt/docs" gives "/mnt/docs" + "/diary/x".
    return DelSlash(bestMount) + wanted.substr(best.size());
}

bool ReadMountedShares(std::vector<TMountedShare>& shares) {
    // Cleared before reading, so a false result comes with an empty list and not with entries of
    // an earlier call.
    shares.clear();
    bool readable = false;
    for (const TMountEntry& entry : ReadMountTable(&readable)) {
        const AnsiString share = ShareOfSource(entry.Source);
        if (share.empty()) continue;
        shares.push_back({StringReplace(share, "/", "\\", rfReplaceAll), entry.MountPoint});
    }
    return readable;
}

AnsiString FolderNetworkHost(const AnsiString& folder) {
    // A UNC path names its host itself, so the answer does not depend on the share being mounted.
    if (IsUNCpath(folder)) return ExtractHostFromUNC(folder);
    const AnsiString native = StringReplace(folder, "\\", "/", rfReplaceAll);
    // The third character must not be a slash, otherwise the host cut out here would be empty.
    if (native.size() > 2 && native[0] == '/' && native[1] == '/' && native[2] != '/')
        return GetBefore(native.substr(2), '/');
    // A folder on a network file system mounted here: the host of the longest mount holding it.
    static const char* const kNetworkTypes[] = {"cifs", "smb3", "nfs", "nfs4"};
    AnsiString host, bestMount;
    for (const TMountEntry& entry : ReadMountTable()) {
        bool network = false;
        for (const char* type : kNetworkTypes) network = network || entry.Type == type;
        // Mount points are folders of this computer and are compared with letter case, unlike the
        // shares in MapUNCPath. The longest match wins, since a mount may lie inside another one.
        if (!network || entry.MountPoint.size() <= bestMount.size() || !IsBelow(native, entry.MountPoint, false))
            continue;
        const AnsiString share = ShareOfSource(entry.Source);
        if (share.empty()) continue;
        bestMount = entry.MountPoint;
        // The share starts with "//", so the host runs from the third character to the next slash.
        host = GetBefore(share.substr(2), '/');
    }
    return host;
}

const char* const CommonDatabaseName = "Common";

TSESN::TSESN(TComponent* owner) : TComponent(owner) {
    SetName("SESN");
    // The session is set up before the databases, because both of them are tied to it by its name.
    DSession = new TVANTORSession(this);
    DSession->SetName("DSession");
    DSession->SetAutoSessionName(true);
    DSession->SetRemotePing(true);
    DSession->SetRemoteEncryptionPassword("plumwickery");
    DSession->OnRemoteLogin = [this](TObject* s, AnsiString& u, AnsiString& p, bool& c) {
        DSessionRemoteLogin(s, u, p, c);
    };
    DSession->OnRemoteReconnect = [this](TObject* s, bool& c, bool& stop) { DSessionRemoteReconnect(s, c, stop); };

    DBvantor = new TVANTORDatabase(this);
    DBvantor->SetName("DBvantor");
    DBvantor->SetDatabaseName("vantorDB");
    DBvantor->SetSessionName(DSession->SessionName());
    DBvantor->SetKeepTablesOpen(true);
    DBvantor->AfterConnect = [this](TCustomConnection* c) { DBvantor_AfterConnect(c); };
    // Both databases share this handler, while only the diary's database has an AfterConnect.
    DBvantor->AfterDisconnect = [this](TCustomConnection* c) { DB_AfterDisconnect(c); };

    DBcommon = new TVANTORDatabase(this);
    DBcommon->SetName("DBcommon");
    DBcommon->SetDatabaseName("commonDB");
    DBcommon->SetRemoteDatabase(CommonDatabaseName);
    DBcommon->SetSessionName(DSession->SessionName());
    DBcommon->AfterDisconnect = [this](TCustomConnection* c) { DB_AfterDisconnect(c); };

    Dat::GetCacheImagesDir(fImageCache);
    // DownloadImage joins the folder and the file name without a separator, so the slash has to be
    // there.
    fImageCache = AddSlash(fImageCache);
    // The folder keeps its letter case: file names are case-sensitive here.
    AnsiString privateDir;
    Dat::GetPrivateDir(privateDir);
    DSession->SetPrivateDir(DelSlash(privateDir));
    // The client may come back null; ConnectServer then tries once more to make it, and the
    // picture methods check for it.
    FTPclient = DataNetNeighbour().NewFileTransferClient(this);
    if (FTPclient) FTPclient->SetName("FTPclient");
    ApplyNetSettings();
}

TSESN::~TSESN() {
    // Closing the databases may raise, and an exception leaving a destructor would end the
    // program.
    try {
        Disconnect();
    } catch (...) {
    }
    if (SESN == this) SESN = nullptr;
}

bool TSESN::Connect(const AnsiString& host, const AnsiString& diaryName, const AnsiString& folder) {
    try {
        if (!host.empty()) {
            // A diary on a database server: the session stays for a log-on to the same server.
            DataDmNeighbour().CloseDiary(false, true);
            // Copies are passed because ConnectServer takes both by reference and may have them
            // filled in by the log-on question; it stores them in the fields itself once it goes
            // ahead.
            AnsiString user = fUserName, password = fPassword;
            // A failed log-on is a failed connect, whatever is left connected.
            if (!ConnectServer(host, user, password)) return false;
            // The names are set after ConnectServer, whose Disconnect may close the databases, and
            // DB_AfterDisconnect blanks the remote name of a closed one.
            DBvantor->SetRemoteDatabase(diaryName);
            DBcommon->SetRemoteDatabase(CommonDatabaseName);
            DBvantor->Open();
            DBcommon->Open();
            return IsSessionActive() && IsConnected();
        }
        const AnsiString diaryFolder = folder.empty() ? MakeDbName(diaryName) : AddSlash(folder) + diaryName;
        const AnsiString diaryLocal = MapUNCPath(diaryFolder);
        // Both folders are looked up before anything is closed, so a missing folder leaves the
        // open diary as it was. An empty local path means a UNC path whose share is not mounted.
        if (diaryLocal.empty() || !DirectoryExists(diaryLocal)) {
            ErrorMsg("Cannot find directory:\r" + LinuxPath(diaryFolder));
            return false;
        }
        const AnsiString commonLocal = MapUNCPath(CommonTables);
        if (commonLocal.empty() || !DirectoryExists(commonLocal)) {
            ErrorMsg("Cannot find directory:\r" + LinuxPath(CommonTables));
            return false;
        }
        DataDmNeighbour().CloseDiary(false, false);
        Disconnect();
        // Follows Disconnect, which clears the host. The folder is passed as it was given, not its
        // mapped form, so that a UNC path yields the host written in it.
        fServerHost = FolderNetworkHost(diaryFolder);
        DBvantor->SetDirectory(diaryLocal);
        DBcommon->SetDirectory(commonLocal);
        DBvantor->Open();
        DBcommon->Open();
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        // An open that fails halfway, with perhaps one database connected, is taken back whole
        // before false is returned.
        DataDmNeighbour().CloseDiary(false, false);
        Disconnect();
        return false;
    }
    return IsSessionActive() && IsConnected();
}

bool SplitServerPort(const AnsiString& text, AnsiString& host, int& port) {
    // The defaults cover text without a port, which is returned whole: "srv" gives "srv" and 0,
    // while "srv:24005" gives "srv" and 24005.
    host = text;
    port = 0;
    const size_t colon = text.find(':');
    // No colon, or several (not a "name:port" form): the whole text is the server.
    if (colon == AnsiString::npos || text.find(':', colon + 1) != AnsiString::npos) return true;
    const AnsiString digits = Trim(text.substr(colon + 1));
    host = Trim(text.substr(0, colon));
    // Five digits at most keep the number within what stoi can hold; "70000" passes this test and
    // fails the range check at the end.
    bool number = !digits.empty() && digits.size() <= 5;
    for (char c : digits) number = number && c >= '0' && c <= '9';
    if (!number) return false;
    port = std::stoi(std::string(digits));
    return port >= 1 && port <= 65535;
}

bool TSESN::ConnectServer(const AnsiString& host, AnsiString& userName, AnsiString& password) {
    TDataNetNeighbour& net = DataNetNeighbour();
    // "server:port" names the port of this log-on; without one the port of the network settings.
    AnsiString name;
    int port = 0;
    if (!SplitServerPort(host, name, port)) {
        ErrorMsg(Format("The port of the server \"%s\" is not a number from 1 to 65535", {host}));
        return false;
    }
    // Port 0 stands for "not named", which works because SplitServerPort accepts no 0 after a
    // colon.
    const Integer remotePort = port != 0 ? Integer(port) : Integer(SesnConfig.PortRemote);
    AnsiString address, serverHost;
    // Both branches end with the address to connect to and the host name to show. When a lookup
    // fails, its output argument carries the error text, which is why it is passed to ErrorMsg.
    if (net.IsIP(name)) {
        address = name;
        if (!net.IpToHost(name, serverHost)) {
            ErrorMsg(serverHost);
            return false;
        }
    } else {
        if (!net.HostToIP(name, address)) {
            ErrorMsg(address);
            return false;
        }
        serverHost = name;
    }
    if (port != 0) serverHost += ":" + IntToStr(port);
    // Already logged on there as that user.
    if (IsRemote() && !userName.empty() && SameText(userName, fUserName) && DSession->RemoteAddress() == address &&
        DSession->RemotePort() == remotePort)
        return true;
    if (userName.empty() || password.empty()) {
        // The log-on question gets a copy, so serverHost is stored below as it was worked out
        // here.
        AnsiString shownHost = serverHost;
        // Declining the question returns before Disconnect, so the present session is not touched.
        if (!StoyKtoIdet(shownHost, userName, password)) return false;
    }

    // Has to come before the settings below: it puts the session type back to local and blanks the
    // address, user and password.
    Disconnect();
    fUserName = userName;
    fPassword = password;
    RemoteSesn = true;
    DSession->SetSessionType(stRemote);
    DBvantor->SetDirectory("");
    DBcommon->SetDirectory("");
    DSession->SetRemoteAddress(address);
    DSession->SetRemotePort(remotePort);
    fLogonPort = port;
    DSession->SetRemoteUser(userName);
    DSession->SetRemotePassword(password);
    // Passwords travel on this connection (a change of password sends the new one): it is encrypted.
    DSession->SetRemoteEncryption(true);
    fServerHost = serverHost;
    try {
        DSession->Open();
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        Disconnect();
        return false;
    }
    if (IsSessionActive()) {
        try {
            if (!FTPclient) FTPclient = net.NewFileTransferClient(this);
            if (!FTPclient) throw Exception("The file-transfer client is not available");
            // The session is open by now, so ApplyNetSettings leaves its port and timeout alone
            // and a port named for this log-on is not replaced by PortRemote. The client, perhaps
            // only just made, gets its port and timeout here.
            ApplyNetSettings();
            FTPclient->Host = address;
            FTPclient->SetActive(true);
        } catch (const std::exception& e) {
            ErrorMsg(e.what());
            Disconnect();
            return false;
        }
    }
    return IsSessionActive() && FTPclient && FTPclient->Active();
}

void TSESN::Disconnect() {
    RemoteSesn = false;
    if (FTPclient) FTPclient->SetActive(false);
    // The databases close before the session they run on, and each one's directory and remote name
    // are then blanked by DB_AfterDisconnect.
    DBvantor->Close();
    DBcommon->Close();
    DSession->Close();
    // The type goes back to local only after the session is closed. fUserName, fPassword and
    // fLogonPort are left as they are.
    DSession->SetSessionType(stLocal);
    DSession->SetRemoteAddress("");
    DSession->SetRemoteUser("");
    DSession->SetRemotePassword("");
    fServerHost.clear();
}

void TSESN::ApplyNetSettings() {
    SetNormalLockTimes();
    // Port and timeout are written only to a closed session; on an open one this call changes the
    // lock times and the client's settings alone.
    if (!DSession->Active()) {
        DSession->SetRemotePort(Integer(SesnConfig.PortRemote));
        DSession->SetRemoteTimeout(SesnConfig.TimeoutRemote);
    }
    if (FTPclient) {
        FTPclient->Port = Word(SesnConfig.PortFTP);
        FTPclient->ReceiveTimeout = DWord(SesnConfig.TimeoutFTP);
    }
}

// Puts the Sys lock values in place of the User ones. SetNormalLockTimes brings those back, and so
// does ApplyNetSettings, which calls it.
void TSESN::SetSyncLockTimes() {
    DSession->SetLockRetryCount(Byte(SesnConfig.RetryCountSys));
    DSession->SetLockWaitTime(SesnConfig.WaitTimeSys);
}

void TSESN::SetNormalLockTimes() {
    DSession->SetLockRetryCount(Byte(SesnConfig.RetryCountUser));
    DSession->SetLockWaitTime(SesnConfig.WaitTimeUser);
}

bool TSESN::ChangePassword() {
    if (IsRemote()) {
        // The new password travels as a plain field of the request: never over a connection that is not
        // encrypted.
        if (!DSession->RemoteEncryption()) {
            ErrorMsg("The password cannot be changed: the connection to the server is not encrypted.\r"
                     "Please log on to the server again.");
            return false;
        }
        // The question starts from the password in use and leaves the new one in the same
        // variable; nothing is sent when it is declined.
        AnsiString password = DSession->RemotePassword();
        if (!ChangeSlovo(password)) return false;
        try {
            DSession->ModifyRemoteUserPassword(DSession->RemoteUser(), password);
        } catch (const std::exception& e) {
            Application->ShowException(e);
            return false;
        }
        // The next log-on reuses it.
        fPassword = password;
    } else {
        if (!Ask("Only password for a local user can be changed\nTo change the password for a remote user, please "
                 "login to the diary server\nClick OK to continue"))
            return false;
        if (!::ChangeSlovo()) return false;
    }
    DataDmNeighbour().UpdateCaption();
    Inform("Password was successfully changed");
    return true;
}

bool IsSafeTransferName(const AnsiString& fileName) {
    if (fileName.empty() || fileName == "." || fileName == "..") return false;
    // Two dots are refused anywhere in the name, so "a..b.jpg" is turned down as well.
    if (fileName.find("..") != AnsiString::npos) return false;
    // Read as unsigned: the bytes of letters outside ASCII are 0x80 and above, and as negative
    // values they would count as control characters. "|" is refused because it parts the diary
    // from the file in the name sent to the server.
    for (unsigned char c : fileName)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '|') return false;
    return true;
}

namespace {

// The sentence is left open at the end; each caller adds where the file will not arrive.
const char* const kWaitQuestion = "\nWould you like to wait until server respond? If you click No then the image file "
                                  "will not be transferred to ";

// Refuses a file name that could name a place outside the image cache or the server's folder.
bool CheckTransferName(const AnsiString& fileName) {
    if (IsSafeTransferName(fileName)) return true;
    ErrorMsg("The image file name \"" + fileName + "\" cannot be transferred: a file name must not hold a "
             "folder, a drive or control characters.");
    return false;
}

bool IsTimeout(const std::exception& e) {
    // A time-out is known only by this exact message; any other text is handled as a failure
    // without the offer to wait.
    return std::string(e.what()) == "Timeout";
}

} // namespace

void TSESN::FetchImage(const AnsiString& fileName, const AnsiString& localPath) {
    if (!IsRemote() || !FTPclient) throw Exception("The diary is not on a server");
    if (!IsSafeTransferName(fileName))
        throw Exception("The image file name \"" + fileName + "\" cannot be transferred: it names a folder");
    // The fetch lands under a temporary name, so that a broken transfer never leaves a part of the file
    // where a complete one is expected.
    const AnsiString partial = localPath + ".part";
    try {
        FTPclient->Get(GetDiaryName() + "|" + fileName, partial);
        // Both names lie in the same folder, so the rename puts the whole file in place in one
        // step and replaces an older copy.
        if (::rename(ToOSPath(partial).c_str(), ToOSPath(localPath).c_str()) != 0)
            throw Exception("Cannot write the image file " + localPath);
    } catch (...) {
        DeleteFile(partial);
        throw;
    }
}

void TSESN::DownloadImage(TField* imageField, const AnsiString& fileName, AnsiString& localPath) {
    // Only a server diary keeps its images beside the server's databases.
    if (!IsRemote() || !FTPclient) return;
    THourglass hourglass;
    if (!CheckTransferName(fileName)) {
        // An empty path tells the caller that there is no picture to load.
        localPath.clear();
        return;
    }
    localPath = fImageCache + fileName;
    // The cast is not checked at run time, so a non-null imageField has to be a TImageField.
    const TField* stampField = imageField ? static_cast<TImageField*>(imageField)->ImgStampField() : nullptr;
    // Bounded: each round after the first is the user's choice to wait again.
    for (int round = 0; round < 1000; ++round) {
        if (FileExists(localPath)) {
            // Without a stamp the value is 0, so a cached copy is used whatever its age. With one,
            // the copy counts only if its file time is not earlier.
            const TDateTime stamp = stampField && !stampField->IsNull() ? stampField->AsDateTime() : 0;
            if (stamp <= GetFileD4(localPath)) return;
        }
        try {
            ForceDirectories(fImageCache);
            FetchImage(fileName, localPath);
            return;
        } catch (const std::exception& e) {
            if (IsTimeout(e)) {
                if (AskYN(AnsiString("Timeout") + kWaitQuestion + "your computer.")) continue;
                // When the user stops waiting, an outdated cached copy is still better than none
                // and its path is kept. A failure of another kind empties the path in any case.
                if (!FileExists(localPath)) localPath.clear();
                return;
            }
            Application->ShowException(e);
            localPath.clear();
            return;
        }
    }
}

void TSESN::UploadImage(const AnsiString& localPath, const AnsiString& fileName) {
    if (!IsRemote() || !FTPclient) return;
    THourglass hourglass;
    if (!CheckTransferName(fileName)) return;
    // Works like the loop in DownloadImage, with nothing to compare first. The method has no
    // result, so a caller does not learn that the user gave up.
    for (int round = 0; round < 1000; ++round) {
        try {
            FTPclient->Put(localPath, GetDiaryName() + "|" + fileName);
            return;
        } catch (const std::exception& e) {
            if (IsTimeout(e)) {
                if (AskYN(AnsiString("Timeout") + kWaitQuestion + "the server.")) continue;
                return;
            }
            Application->ShowException(e);
            return;
        }
    }
}

AnsiString TSESN::GetServerAddress() const {
    return IsRemote() ? DSession->RemoteAddress() : AnsiString();
}

AnsiString TSESN::ServerAddressToKeep() const {
    // Tested first because fLogonPort outlives Disconnect and would otherwise describe a log-on
    // that has ended.
    if (!IsRemote()) return AnsiString();
    return fLogonPort != 0 ? DSession->RemoteAddress() + ":" + IntToStr(fLogonPort) : DSession->RemoteAddress();
}

bool TSESN::IsSessionActive() const {
    return DSession->Active();
}

bool TSESN::IsConnected() const {
    return DBvantor->Connected() && DBcommon->Connected();
}

bool TSESN::IsLocalSession() const {
    return DSession->SessionType() == stLocal;
}

bool TSESN::IsRemote() const {
    // The type alone is not enough: ConnectServer sets it to remote before the session is open.
    return DSession->Active() && DSession->SessionType() == stRemote;
}

AnsiString TSESN::GetSessionName() const {
    return DSession->SessionName();
}

AnsiString TSESN::GetDatabaseName() const {
    return DBvantor->DatabaseName();
}

// The engine keeps a directory with backslashes, as its database names travel; the program works with
// its Linux form.
AnsiString TSESN::GetDirectory() const {
    return LinuxPath(DBvantor->Directory());
}

AnsiString TSESN::GetDiaryName() const {
    // Besides naming the diary, this is the first half of the "diary|file" name in picture
    // transfers, where the session is remote and the database's remote name is used.
    return IsRemote() ? DBvantor->RemoteDatabase() : GetDbFold(DBvantor->Directory());
}

void TSESN::DBvantor_AfterConnect(TCustomConnection* /*sender*/) {
    // Computers sharing a server diary tell each other about their changes.
    if (IsRemote()) SetINOP(NotiLAN, true);
}

void TSESN::DB_AfterDisconnect(TCustomConnection* sender) {
    // The cast holds because the constructor attaches this handler only to the two TVANTORDatabase
    // objects.
    auto* database = static_cast<TVANTORDatabase*>(sender);
    if (database->Connected()) return;
    // Blanking both means that each Connect has to name its source again and cannot reopen the
    // previous one by accident.
    database->SetRemoteDatabase("");
    database->SetDirectory("");
}

void TSESN::DSessionRemoteLogin(TObject* /*sender*/, AnsiString& /*userName*/, AnsiString& /*password*/,
                                bool& continueLogin) {
    // Log-on data come only from ConnectServer.
    continueLogin = false;
}

void TSESN::DSessionRemoteReconnect(TObject* /*sender*/, bool& continueAsking, bool& stopAsking) {
    ErrorMsg(Format("The connection to server at %s is lost.\nTerminating Application.",
                    {DSession->RemoteAddress()}));
    // A lost connection is final: no further attempt is asked for, and the program is told to end
    // once the network side has been notified.
    continueAsking = false;
    stopAsking = true;
    DataNetNeighbour().NotifyDiaryClosed();
    Application->Terminate();
}

bool IsSharedDiary() {
    // Without a session module the answer is false, so this can be asked before the module exists.
    return SESN && (SESN->IsRemote() || !SESN->ServerHost().empty());
}
