// The in-memory database of the data port: each client process has its own, and a client removes only
// the in-memory tables of its own computer. The server runs in a forked child that holds the server
// object, so that the test can make and list in-memory tables on the server's side.

#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_support.h"
#include "engine/server/data_server.h"
#include "engine/storage/base_file.h"

namespace remote_test {
namespace {

// A server engine in a child process. Commands over a pipe: 'l' lists the in-memory files, 'q' ends.
class TServerChild {
public:
    explicit TServerChild(const std::vector<std::string>& memoryFolders) {
        int command[2], reply[2];
        if (::pipe(command) != 0 || ::pipe(reply) != 0)
            std::abort();
        fPid = ::fork();
        if (fPid == 0) {
            ::close(command[1]);
            ::close(reply[0]);
            Run(memoryFolders, command[0], reply[1]);
            ::_exit(0);
        }
        ::close(command[0]);
        ::close(reply[1]);
        fCommand = command[1];
        fReply = ::fdopen(reply[0], "r");
        char line[64] = {};
        if (!std::fgets(line, sizeof line, fReply))
            throw std::runtime_error("the server child did not start");
        Port = Word(std::atoi(line));
    }
    ~TServerChild() {
        (void)!::write(fCommand, "q", 1);
        ::waitpid(fPid, nullptr, 0);
        ::close(fCommand);
        std::fclose(fReply);
    }

    Word Port = 0;

    // The in-memory files of the server, one name a line.
    std::string MemoryFiles() {
        (void)!::write(fCommand, "l", 1);
        std::string names;
        char line[512];
        while (std::fgets(line, sizeof line, fReply) && std::string(line) != ".\n")
            names += line;
        return names;
    }

private:
    static void Run(const std::vector<std::string>& memoryFolders, int command, int reply) {
        TTempFolder folder("tarvelix-server-child");
        std::filesystem::create_directories(folder.Path() + "data");
        std::filesystem::create_directories(folder.Path() + "temp");
        // The child's engine becomes a server engine.
        TDataEngine& engine = TClientEngine::Get();
        engine.Reset();
        engine.EngineType = etServer;
        InstallDataServer();
        WriteTestConfiguration(engine, folder.Path(), TServerOptions{});
        TServerStartParams params;
        params.ServerName = "CHILD";
        params.MainAddress = "127.0.0.1";
        params.AdminAddress = "127.0.0.1";
        params.ConfigFileName = folder.Path() + "server.scf";
        params.ConfigPassword = "test-config";
        params.EncryptionPassword = "plumwickery";
        engine.Initialize("vantor.lck", params);
        TDataServer& server = *engine.Server();
        {
            TDataSession session(engine);
            for (const std::string& memoryFolder : memoryFolders) {
                TDataDirectory* database = session.OpenDataDirectory("Memory", memoryFolder, false);
                auto* cursor = new TDataCursor(*database);
                cursor->SetTableName("T");
                cursor->Exclusive = true;
                TTableStructure structure = PeopleStructure();
                cursor->CreateTable(structure);
                cursor->CloseCursor();
            }
        }
        server.StartMainServer();
        std::string port = std::to_string(server.BoundMainPort()) + "\n";
        (void)!::write(reply, port.data(), port.size());
        char c = 0;
        while (::read(command, &c, 1) == 1 && c != 'q') {
            std::string names;
            engine.LockMemoryFileList();
            for (TBaseFile* file : engine.MemoryFiles())
                names += file->Name() + "\n";
            engine.UnlockMemoryFileList();
            names += ".\n";
            (void)!::write(reply, names.data(), names.size());
        }
        engine.Reset();
    }

    pid_t fPid = 0;
    int fCommand = -1;
    std::FILE* fReply = nullptr;
};

void RemoveMemoryTables(TRemoteClient& client, const AnsiString& computer) {
    client.Session->RunRemote([&](TRemoteLink& link) {
        link.Call(REQUEST_DELALLMEMTABLES, [&] { link.PackText(computer); });
    });
}

TEST(Memory, EachClientHasItsOwnAndRemovesOnlyItsComputers) {
    std::string own = OSGetComputerName() + IntToStr(Int64(OSGetProcessID()));
    TServerChild child({own, "OTHERPC4242", "*STAR1"});
    TRemoteClient::TOptions options;
    options.OpenMain = false;
    TRemoteClient client(child.Port, options);
    // "memory" in lower case is the client's own in-memory database, with every right.
    TDataDirectory* memory = client.Session->OpenDataDirectory("memory", "", false);
    TStringList names;
    memory->ListTableNames(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], "T");
    TDataCursor& cursor = *new TDataCursor(*memory);
    cursor.SetTableName("T");
    cursor.OpenCursor();
    EXPECT_FALSE(cursor.ReadOnly);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    FillPerson(cursor, record.data(), 1, "In memory", 1);
    cursor.AppendRecord(record.data());
    cursor.CloseCursor();

    // Names that are not the beginning of the client's own identity remove nothing; "*" is a name.
    for (const char* name : {"", "*", "OTHERPC", "*STAR"}) {
        RemoveMemoryTables(client, name);
        std::string files = child.MemoryFiles();
        EXPECT_NE(files.find("OTHERPC4242"), std::string::npos) << name;
        EXPECT_NE(files.find(own + "\\T"), std::string::npos) << name << files;
        EXPECT_NE(files.find("*STAR1"), std::string::npos) << name;
    }
    RemoveMemoryTables(client, OSGetComputerName());
    std::string files = child.MemoryFiles();
    EXPECT_EQ(files.find(own + "\\T"), std::string::npos) << files;
    EXPECT_NE(files.find("OTHERPC4242"), std::string::npos) << files;
    EXPECT_NE(files.find("*STAR1"), std::string::npos) << files;
}

} // namespace
} // namespace remote_test
