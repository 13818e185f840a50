// The TFTP client against the real tftpd-hpa on 127.0.0.1, directly and through a relay that goes
// silent; and tftpd-hpa set up exactly as the README says, which serves the diaries' pictures only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/rtl/streams.h"
#include "platform/udp/tftp.h"
#include "support/temp_folder.h"
#include "support/tftpd.h"

namespace {

using test_support::TTempFolder;
using test_support::TTftpRelay;
using test_support::TTftpServer;

std::string Bytes(std::size_t size, int seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = char((i * 31 + std::size_t(seed) * 7 + i / 512) % 256);
    return text;
}

class Tftp : public ::testing::Test {
protected:
    Tftp() : server(folder.Path()) {
        std::filesystem::create_directories(folder.Path() + "Srv");
        client.Host = "127.0.0.1";
        client.Port = server.Port;
        client.ReceiveTimeout = 2000;
    }
    TTempFolder folder{"tarvelix-tftp"};
    TTftpServer server;
    TTftpClient client;
};

// Sizes around the block size and a few hundred blocks, written as "db|file" into the database's folder
// and read back.
TEST_F(Tftp, WritesAndReadsFilesOfEverySizeInTheDatabasesFolder) {
    for (std::size_t size : {std::size_t(0), std::size_t(511), std::size_t(512), std::size_t(513),
                             std::size_t(300 * 512 + 17), std::size_t(200 * 512)}) {
        SCOPED_TRACE(size);
        const std::string name = "pic-" + std::to_string(size) + ".bin";
        const std::string content = Bytes(size, int(size % 97));
        TMemoryStream out;
        out.Write(content.data(), Int64(content.size()));
        out.Seek(0, soBeginning);
        client.Put(out, "Srv|" + name);
        EXPECT_EQ(test_support::ReadWholeFile(folder.Path() + "Srv/" + name), content);

        TMemoryStream in;
        client.Get("Srv|" + name, in);
        ASSERT_EQ(std::size_t(in.Size()), content.size());
        EXPECT_EQ(std::string(static_cast<const char*>(in.Memory()), content.size()), content);
    }
}

TEST_F(Tftp, AMissingFileEndsTheReadWithTheServersError) {
    TMemoryStream in;
    try {
        client.Get("Srv|missing.jpg", in);
        FAIL() << "no error";
    } catch (const ETftpError& e) {
        EXPECT_EQ(e.Code, tftpErrNotFound);
        EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_EQ(in.Size(), 0);
}

// A relay that goes silent after block 2: both directions give "Timeout" after the receive time-out,
// with the last packet sent again meanwhile; the next transfer through the relay, back on, completes.
TEST_F(Tftp, ASilentServerGivesTimeoutAndTheNextTryCompletes) {
    const std::string content = Bytes(5 * 512 + 3, 4);
    std::ofstream(folder.Path() + "Srv/big.bin", std::ios::binary) << content;
    TTftpRelay relay(server.Port);
    client.Port = relay.Port;
    client.ReceiveTimeout = 400;
    client.RetransmitInterval = 100;

    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "write");
        relay.SilentAfterBlock = 2;
        relay.Silent = false;
        client.ReceiveTimeout = 400;
        client.RetransmitInterval = 100;
        TMemoryStream stream;
        if (!reading) {
            stream.Write(content.data(), Int64(content.size()));
            stream.Seek(0, soBeginning);
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            if (reading)
                client.Get("Srv|big.bin", stream);
            else
                client.Put(stream, "Srv|sent.bin");
            FAIL() << "no time-out";
        } catch (const ETftpTimeout& e) {
            EXPECT_EQ(e.Message(), "Timeout");
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
        if (reading) {
            EXPECT_EQ(stream.Size(), 2 * 512) << "two blocks arrived before the silence";
        }

        relay.SilentAfterBlock = -1;
        relay.Silent = false;
        // The server holds the file of a write it has not given up yet: a second write waits for it.
        client.ReceiveTimeout = 4000;
        client.RetransmitInterval = 200;
        TMemoryStream again;
        if (reading) {
            client.Get("Srv|big.bin", again);
            EXPECT_EQ(std::string(static_cast<const char*>(again.Memory()), std::size_t(again.Size())), content);
        } else {
            again.Write(content.data(), Int64(content.size()));
            again.Seek(0, soBeginning);
            client.Put(again, "Srv|sent.bin");
            EXPECT_EQ(test_support::ReadWholeFile(folder.Path() + "Srv/sent.bin"), content);
        }
    }
}

// A scripted server: nobody answers at first (the request is sent again on every interval until
// "Timeout"); then it answers from a transfer port of its own, while a stranger sends a block from
// another port, which gets "Unknown transfer ID" and does not disturb the transfer.
TEST_F(Tftp, StrangersAreRefusedAndNobodyListeningTimesOut) {
    TUdpSocket listener, transfer, stranger;
    listener.Bind("127.0.0.1", 0);
    transfer.Bind("127.0.0.1", 0);
    stranger.Bind("127.0.0.1", 0);
    client.Port = listener.Port();
    client.ReceiveTimeout = 300;
    client.RetransmitInterval = 50;
    TMemoryStream in;
    EXPECT_THROW(client.Get("Srv|x", in), ETftpTimeout);
    int requests = 0;
    AnsiString data, from;
    Word clientPort = 0;
    while (listener.RecvFrom(data, from, clientPort, 0)) ++requests;
    EXPECT_GE(requests, 3);

    client.ReceiveTimeout = 2000;
    client.RetransmitInterval = 1000;
    std::thread peer([&] {
        AnsiString packet, sender;
        Word port = 0;
        if (!listener.RecvFrom(packet, sender, port, 2000)) return;
        transfer.SendTo("127.0.0.1", port, TftpData(1, std::string(512, 'a')));
        transfer.RecvFrom(packet, sender, port, 2000); // ACK 1
        stranger.SendTo("127.0.0.1", port, TftpData(2, "intruder"));
        stranger.RecvFrom(packet, sender, port, 2000); // the refusal
        data = packet;
        transfer.SendTo("127.0.0.1", port, TftpData(2, "end"));
        transfer.RecvFrom(packet, sender, port, 2000); // ACK 2
    });
    TMemoryStream read;
    client.Get("Srv|x", read);
    peer.join();
    EXPECT_EQ(std::string(static_cast<const char*>(read.Memory()), std::size_t(read.Size())),
              std::string(512, 'a') + "end");
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(Byte(data[1]), tftpERROR);
    EXPECT_EQ(Byte(data[3]), tftpErrUnknownTid);
}

// The README's set-up over a data folder with the diary "Smith": a raw read or write of any name but a
// picture in a diary's "Images" folder is refused and changes nothing; a picture's round trip works and
// lands in "Images".
TEST(TftpReadmeSetUp, ServesTheDiariesPicturesAndNothingElse) {
    TTempFolder data{"tarvelix-tftp-data"};
    const std::string smith = data.Path() + "Smith/";
    std::filesystem::create_directories(smith + "Images");
    const std::vector<std::string> kept = {"Pupils.dat", "Pupils.idx", "Pupils.blb", "vantor.lck", "diary.ini",
                                           "Images/notes.txt"};
    for (const std::string& name : kept) std::ofstream(smith + name) << "kept " << name;
    std::ofstream(data.Path() + "network.ini") << "kept";
    const auto server = TTftpServer::AsReadme(data.Path());

    const std::vector<std::string> refused = {
        "Smith|Pupils.dat", "Smith|Pupils.idx", "Smith|Pupils.blb", "Smith|vantor.lck", "Smith|diary.ini",
        "Smith/Pupils.dat", "Smith|../Pupils.dat", "..|Smith/Pupils.dat", "Smith|notes.txt", "network.ini",
        "Smith|T7.jpg|x", ".Smith|T7.jpg", "Smith|.jpg"};
    TUdpSocket socket;
    socket.Bind("127.0.0.1", 0);
    for (TTftpOpcode opcode : {tftpRRQ, tftpWRQ}) {
        for (const std::string& name : refused) {
            SCOPED_TRACE((opcode == tftpRRQ ? "read " : "write ") + name);
            socket.SendTo("127.0.0.1", server->Port, TftpRequest(opcode, name));
            AnsiString reply, from;
            Word port = 0;
            ASSERT_TRUE(socket.RecvFrom(reply, from, port, 2000));
            ASSERT_GE(reply.size(), 4u);
            EXPECT_EQ(Byte(reply[1]), tftpERROR) << "answered with opcode " << int(Byte(reply[1]));
        }
    }
    for (const std::string& name : kept)
        EXPECT_EQ(test_support::ReadWholeFile(smith + name), "kept " + name) << name;
    EXPECT_FALSE(std::filesystem::exists(smith + "Images/Pupils.dat"));

    TTftpClient client;
    client.Host = "127.0.0.1";
    client.Port = server->Port;
    client.ReceiveTimeout = 2000;
    const std::string picture = Bytes(3 * 512 + 9, 5);
    TMemoryStream out;
    out.Write(picture.data(), Int64(picture.size()));
    out.Seek(0, soBeginning);
    client.Put(out, "Smith|T7.jpg");
    EXPECT_EQ(test_support::ReadWholeFile(smith + "Images/T7.jpg"), picture);
    TMemoryStream in;
    client.Get("Smith|T7.jpg", in);
    EXPECT_EQ(std::string(static_cast<const char*>(in.Memory()), std::size_t(in.Size())), picture);
}

} // namespace
