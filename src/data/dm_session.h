#pragma once
// The database session module: the one engine session of the program and the two databases through
// which every table is reached, the open diary's and the common tables'. A diary opens from a folder on
// this computer or from a shared folder of another computer (a UNC path, reached through the mount of
// that share in the system's mount table), or from a database server: a remote session on which the diary
// and the common tables are remote databases, with the pictures kept beside the server's databases moved
// over TFTP.

#include <vector>

#include "foundation/fn_paths.h"
#include "platform/dataset/db.h"

class TField;
class TFileTransferClient;
class TVANTORDatabase;
class TVANTORSession;

// The name under which a database server serves the common tables.
extern const char* const CommonDatabaseName;

// A server given as "name:port" or "address:port": the name and the port; any other text is the whole
// server with port 0. False when the text after the one colon is not a port from 1 to 65535.
bool SplitServerPort(const AnsiString& text, AnsiString& host, int& port);

class TSESN : public TComponent {
public:
    // Disconnected; the image cache folder and the session's private folder made; the network settings
    // applied.
    explicit TSESN(TComponent* owner = nullptr);
    // Disconnects.
    ~TSESN() override;

    TVANTORSession* DSession = nullptr;
    TVANTORDatabase* DBvantor = nullptr;
    TVANTORDatabase* DBcommon = nullptr;
    // Made by the networking subsystem (none without it: no server log-on then).
    TFileTransferClient* FTPclient = nullptr;

    // Connects the diary (the folder f\d, or d below the data folder when f is empty) and the common
    // tables; a message and false when a folder is missing or anything fails. With a host, the diary d and
    // the database "Common" on that database server, logged on with the module's user and password.
    bool Connect(const AnsiString& host, const AnsiString& diaryName, const AnsiString& folder);
    // Logs on to a database server given by name or address (the other form looked up), asking for a
    // missing user name or password; true at once when already logged on there as that user (in any
    // case). A port after a colon ("server:24005") is the port of this log-on, kept with the server
    // host; without one the network settings' PortRemote. The connection is encrypted; the file-transfer
    // client starts on the server's address. Errors are shown; false.
    bool ConnectServer(const AnsiString& host, AnsiString& userName, AnsiString& password);
    // Everything off, the session back to local; the user name and password stay.
    void Disconnect();

    void ApplyNetSettings();
    void SetSyncLockTimes();
    void SetNormalLockTimes();
    // On a server: the server user's own password, only over an encrypted connection; otherwise the
    // local user's. True when changed.
    bool ChangePassword();
    // Image files kept beside a server's databases, named on the wire "diary|file"; nothing happens for a
    // diary in a folder. A name holding a folder, a drive or control characters is refused before anything
    // is sent. The fetch brings the file into the image cache unless the cached copy is not older than the
    // image field's time stamp; it lands under a temporary name first, so a broken fetch leaves the cache
    // as it was. A time-out asks whether to wait again; other failures are shown and leave localPath empty.
    // Fetches a file of the server diary's pictures into the local path, under a temporary name until it
    // is whole; raises the transfer's failure (or when the session is not on a server).
    void FetchImage(const AnsiString& fileName, const AnsiString& localPath);
    void DownloadImage(TField* imageField, const AnsiString& fileName, AnsiString& localPath);
    void UploadImage(const AnsiString& localPath, const AnsiString& fileName);

    AnsiString GetServerAddress() const;
    // The server's address as the next start reopens it: with ":port" when the log-on named its port.
    AnsiString ServerAddressToKeep() const;
    TDatabaseType GetDatabaseType() const { return dtVANTOR; }
    bool IsSessionActive() const;
    bool IsConnected() const;
    bool IsLocalSession() const;
    bool IsRemote() const;
    AnsiString GetSessionName() const;
    AnsiString GetDatabaseName() const;
    AnsiString GetDirectory() const;
    AnsiString GetDiaryName() const;

    // The server host: the server's host name after a server log-on, the network host of the diary folder
    // (FolderNetworkHost), or empty. The last log-on's user name and password stay after Disconnect.
    const AnsiString& ServerHost() const { return fServerHost; }
    const AnsiString& ImageCacheFolder() const { return fImageCache; }
    const AnsiString& UserName() const { return fUserName; }
    const AnsiString& Password() const { return fPassword; }

private:
    void DBvantor_AfterConnect(TCustomConnection* sender);
    void DB_AfterDisconnect(TCustomConnection* sender);
    void DSessionRemoteLogin(TObject* sender, AnsiString& userName, AnsiString& password, bool& continueLogin);
    void DSessionRemoteReconnect(TObject* sender, bool& continueAsking, bool& stopAsking);

    AnsiString fImageCache;
    AnsiString fServerHost;
    AnsiString fUserName;
    AnsiString fPassword;
    // The port the last log-on named after the server ("server:port"), or 0.
    int fLogonPort = 0;
};

// Whether a file name may travel between the image cache and a server's folder: not empty, and no "\",
// "/", ":", "|", ".." or control characters.
bool IsSafeTransferName(const AnsiString& fileName);

// The session module of the program; the main data module creates and frees it.
extern TSESN* SESN;
// Whether the open diary is shared with other computers: on a database server or in a network folder (a
// UNC path or a network mount, as the session found when it connected).
bool IsSharedDiary();

// The folder on this computer for a folder text: a UNC path "\\host\share\rest" becomes the mount point
// of that share (an SMB mount "//host/share" or an NFS mount "host:/share", the longest match) followed by
// the rest; any other path stays as it is. Empty when a UNC path has no mount. The mount table read is the
// utilities' MountTableFile.
AnsiString MapUNCPath(const AnsiString& path);
// A network share mounted on this computer: "\\host\share" (an SMB share, or the exported path of an NFS
// mount, its separators as backslashes) and the folder it is mounted on.
struct TMountedShare {
    AnsiString Share;
    AnsiString MountPoint;
};
// The network shares of the mount table MapUNCPath reads, in its order; false when it cannot be read.
bool ReadMountedShares(std::vector<TMountedShare>& shares);
// The host of a network folder: written "\\host\share..." or "//host/share...", or lying on a cifs, smb3,
// nfs or nfs4 mount of the mount table (the host of the mount's source); empty for a folder of this
// computer. The diary's caption and the edit watch of shared diaries go by it.
AnsiString FolderNetworkHost(const AnsiString& folder);
