// A bounded mutation run over the frame decoder: valid messages of many shapes (plain, compressed,
// enciphered) with bytes flipped, set, cut off and lengths bent. The decoder either reads the message or
// refuses it as a bad frame (ERemoteFrameError) or a bad field (15002); it never reads or writes outside
// the message. The same kind of frames sent to the real server end only their own connections.

#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "engine/cursor/remote_requests.h"
#include "remote_support.h"

namespace remote_test {
namespace {

// The flag travels with the bytes because the receiver has to be set to clear or enciphered before
// it decodes them.
struct TSample {
    std::vector<Byte> Bytes;
    bool Enciphered;
};

// Builds 48 messages whose shape follows from the index: every third is enciphered and every fifth
// carries peer version 41000. Message 15, for example, is both. The codec keeps a pointer to the
// cipher, so the cipher must outlive its use.
std::vector<TSample> ValidMessages(TMessageCodec& codec, TCipherData& cipher, std::mt19937& random) {
    std::vector<TSample> samples;
    for (int i = 0; i < 48; ++i) {
        codec.Cipher = &cipher;
        codec.InClear = i % 3 != 0;
        codec.PeerVersion = i % 5 == 0 ? 41000 : RemoteEngineVersion;
        codec.BeginPack(Word(random() % 1400));
        int fields = int(random() % 12);
        for (int f = 0; f < fields; ++f) {
            // Every fourth field may be up to 2999 bytes long, the others up to 39; a length of 0
            // is possible in both. Odd messages draw from only four byte values, which compresses
            // well, and even ones from all 256.
            std::vector<Byte> value(random() % (f % 4 == 0 ? 3000 : 40));
            for (Byte& b : value)
                b = Byte(random() % (i % 2 ? 4 : 256));
            codec.Pack(value.data(), Integer(value.size()));
        }
        codec.EndPack(Byte(random() % 10));
        // The bytes are copied out because the same codec builds the next message.
        samples.push_back({std::vector<Byte>(codec.SendData(), codec.SendData() + codec.SendLength()), !codec.InClear});
    }
    return samples;
}

// Applies one random change in place. Calls are stacked on the same bytes, so each case must cope
// with a message that an earlier cut left short or empty; it then changes nothing.
void Mutate(std::vector<Byte>& bytes, std::mt19937& random) {
    int kind = int(random() % 6);
    // Avoids a division by zero on an empty message. Otherwise the position lies inside the
    // message, so the cut in case 2 removes at least one byte.
    std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (kind) {
    case 0:
        if (!bytes.empty())
            bytes[at] ^= Byte(1u << (random() % 8));
        break;
    case 1:
        if (!bytes.empty())
            bytes[at] = Byte(random());
        break;
    case 2:
        bytes.resize(at);
        break;
    case 3: { // a field length or the payload length bent
        std::size_t where = MessageHeaderSize + (random() % 64);
        if (random() % 2)
            where = 23;
        // All four bytes must fit inside the message: writing at 23 needs at least 27 bytes.
        if (where + 4 <= bytes.size()) {
            Cardinal value = random() % 3 == 0 ? 0xFFFFFFFFu : Cardinal(random() % 70000);
            std::memcpy(bytes.data() + where, &value, 4);
        }
        break;
    }
    case 4: { // the total length bent
        if (bytes.size() >= 20) {
            // Mixes very small totals, the largest value and totals just off the real size: 100
            // bytes give 108 and 92. The size check above also keeps the subtraction from
            // wrapping.
            const Cardinal totals[] = {0, 26, 27, 33, Cardinal(bytes.size() + 8), 0xFFFFFFFFu, Cardinal(bytes.size() - 8)};
            std::memcpy(bytes.data() + 16, &totals[random() % 7], 4);
        }
        break;
    }
    default: // the compression code
        if (bytes.size() > 20)
            bytes[20] = Byte(random() % 100);
        break;
    }
}

TEST(FrameFuzz, TheDecoderReadsOrRefusesEveryMutatedFrame) {
    TDataEngine& engine = TClientEngine::Get();
    TCipherData cipher;
    TMD5Digest key = MD5String("fuzz");
    engine.CryptoInit(key.data(), Integer(key.size()), cipher);
    std::mt19937 random(7);
    TMessageCodec sender(engine);
    std::vector<TSample> samples = ValidMessages(sender, cipher, random);
    TMessageCodec receiver(engine);
    receiver.MaxMessageSize = 1 << 20;
    receiver.Cipher = &cipher;
    int read = 0, refusedFrames = 0, refusedFields = 0;
    for (int round = 0; round < 40000; ++round) {
        const TSample& sample = samples[random() % samples.size()];
        // Works on a copy, so the samples stay valid for later rounds.
        std::vector<Byte> bytes = sample.Bytes;
        for (int m = 0, n = 1 + int(random() % 3); m < n; ++m)
            Mutate(bytes, random);
        receiver.InClear = !sample.Enciphered;
        try {
            // The length is checked first, because the signature and then the total at offset 16
            // are read straight from the bytes.
            if (bytes.size() < MessageClearSize || !receiver.AcceptsSignature(bytes.data())) {
                ++refusedFrames;
                continue;
            }
            Cardinal total = 0;
            std::memcpy(&total, bytes.data() + 16, 4);
            // A total larger than the bytes at hand counts as refused, since the copy below would
            // read past their end. A smaller one goes on, with only that many bytes copied.
            if (!receiver.AcceptsTotal(total) || total > bytes.size()) {
                ++refusedFrames;
                continue;
            }
            Byte* buffer = receiver.PrepareReceive(total);
            std::memcpy(buffer, bytes.data(), total);
            receiver.BeginUnpack();
            TFieldReader& reader = receiver.Reader();
            // Fields are read as randomly chosen types, whatever they were packed as. The loop
            // ends only when nothing remains, so each read has to consume something or throw.
            while (reader.Remaining() > 0) {
                switch (random() % 4) {
                case 0:
                    reader.UnpackCardinal();
                    break;
                case 1:
                    reader.UnpackText();
                    break;
                case 2:
                    reader.UnpackTextList();
                    break;
                default: {
                    // Fields can be far longer than these 64 bytes, so this also tries values that
                    // do not fit the room given.
                    Byte room[64];
                    reader.Unpack(room, Integer(sizeof room));
                }
                }
            }
            ++read;
        } catch (const ERemoteFrameError&) {
            ++refusedFrames;
        } catch (const EVANTOREngineError& error) {
            // Any other engine code fails the test.
            ASSERT_EQ(error.ErrorCode(), 15002);
            ++refusedFields;
        }
    }
    // The lower limits make sure that all three outcomes really occurred in the 40000 rounds; a
    // decoder that refused everything would fail here.
    EXPECT_GT(read, 50);
    EXPECT_GT(refusedFrames, 100);
    EXPECT_GT(refusedFields, 100);
    engine.CryptoReset(cipher);
}

TEST(FrameFuzz, MutatedFramesEndOnlyTheirOwnConnections) {
    TServerOptions options;
    options.ReceiveTimeout = 2;
    TServerProcess server(options);
    MakePeople(server.DataFolder(), "People", 20);
    TRemoteClient worker(server);
    TDataCursor& cursor = worker.NewCursor("People");
    cursor.OpenCursor();
    TDataEngine& engine = TClientEngine::Get();
    TCipherData cipher;
    TMD5Digest key = MD5String("plumwickery");
    engine.CryptoInit(key.data(), Integer(key.size()), cipher);
    TMessageCodec codec(engine);
    std::mt19937 random(11);
    for (int round = 0; round < 120; ++round) {
        // A handshake, then a mutated request.
        codec.InClear = true;
        codec.BeginPack(REQUEST_CONNECTPARAMS);
        codec.PackInt64(RemoteEngineVersion);
        codec.PackBool(false);
        codec.PackText("FUZZ" + std::to_string(round));
        codec.PackCardinal(1);
        codec.EndPack(0);
        // Copied before the codec starts the request. The handshake stays intact so that the
        // server gets as far as the mutated request.
        std::vector<Byte> handshake(codec.SendData(), codec.SendData() + codec.SendLength());
        codec.BeginPack(Word(random() % 1400));
        for (int f = 0, n = int(random() % 6); f < n; ++f)
            codec.PackCardinal(Cardinal(random()));
        codec.EndPack(Byte(random() % 3 == 0 ? 6 : 0));
        std::vector<Byte> request(codec.SendData(), codec.SendData() + codec.SendLength());
        Mutate(request, random);
        // A plain socket sends the bytes exactly as mutated. The results of the sends are ignored
        // because the server may already have closed the connection, and MSG_NOSIGNAL keeps that
        // from raising a signal. No reply is read.
        int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.MainPort);
        ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        (void)!::send(sock, handshake.data(), handshake.size(), MSG_NOSIGNAL);
        (void)!::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(sock, SHUT_WR);
        ::close(sock);
        // Checked in every tenth round, 12 times in all, over the connection that was opened
        // before the first mutated frame.
        if (round % 10 == 0) {
            // The working client is served all along.
            cursor.SetToBegin();
            std::vector<Byte> record(std::size_t(cursor.RecordSize()));
            ASSERT_EQ(cursor.GetNextRecord(record.data()), 0) << round;
            EXPECT_EQ(IDOf(cursor, record.data()), 1);
        }
    }
    engine.CryptoReset(cipher);
    // The count shows that no mutated request added or removed a record, and the result of Stop
    // that the server was still able to end normally.
    EXPECT_EQ(cursor.GetRecordCount(), 20);
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace
} // namespace remote_test
