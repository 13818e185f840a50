/*
 * Compares the engine's MD5, Blowfish and older XOR scrambler with published vectors, with OpenSSL
 * on random input, or with bytes worked out by hand. The random generators have fixed seeds, so a
 * failing buffer comes back on the next run. The Blowfish state carries a chaining vector from one
 * block to the next, so the tests reset it between encrypting and decrypting. The last test
 * digests streams and files and checks that they agree with the in-memory digest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#pragma GCC diagnostic pop

#include "engine/storage/crypto.h"
#include "platform/rtl/streams.h"
#include "storage_test_support.h"

namespace {

// Reads two digits at a time. The loop tests the first character before the second, so it stops at
// the terminator without reading past it, and an odd last digit is dropped.
std::vector<Byte> FromHex(const char* hex) {
    std::vector<Byte> bytes;
    for (; hex[0] && hex[1]; hex += 2)
        bytes.push_back(Byte(std::stoi(std::string(hex, 2), nullptr, 16)));
    return bytes;
}

// The reference result: the library writes the 16 digest bytes straight into the array.
TMD5Digest OpenSslMD5(const std::vector<Byte>& data) {
    TMD5Digest digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

TEST(MD5, RfcSuite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (auto [text, digest] : suite) {
        EXPECT_EQ(MD5DigestToString(MD5String(text)), digest) << text;
        // The pointer-and-length form and the string form must agree on the same bytes.
        EXPECT_TRUE(MD5DigestCompare(MD5Buffer(text, std::strlen(text)), MD5String(text)));
    }
    EXPECT_FALSE(MD5DigestCompare(MD5String("a"), MD5String("b")));
}

TEST(MD5, MatchesOpenSslAtPaddingBoundariesAndOnRandomBuffers) {
    std::mt19937 random(12345);
    // MD5 appends one marker byte and an 8-byte length, then fills up to 64 bytes. A 55-byte
    // message just fits one block (55 + 1 + 8 = 64), while 56 bytes need a second. 119 and 120
    // meet the same edge one block later.
    std::vector<std::size_t> sizes = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 4096, 100000};
    for (int i = 0; i < 40; ++i)
        sizes.push_back(random() % 5000);
    for (std::size_t size : sizes) {
        std::vector<Byte> data(size);
        for (Byte& b : data)
            b = Byte(random());
        EXPECT_EQ(MD5Buffer(data.data(), data.size()), OpenSslMD5(data)) << size;
    }
}

// Several buffers of one length digested side by side give each buffer its own digest: every lane keeps
// to its message, whole groups and the ones left over alike, at each padding boundary.
TEST(MD5, BuffersOfOneLengthDigestEachAsAlone) {
    std::mt19937 random(777);
    for (std::size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 155, 180, 1000}) {
        for (std::size_t count : {1, 3, 4, 5, 8, 11}) {
            // The outer vector gets its full size here and never grows, so the pointers collected
            // below stay valid.
            std::vector<std::vector<Byte>> messages(count, std::vector<Byte>(length));
            std::vector<const Byte*> pointers;
            for (auto& message : messages) {
                for (Byte& b : message)
                    b = Byte(random());
                pointers.push_back(message.data());
            }
            std::vector<TMD5Digest> digests(count);
            MD5Buffers(pointers.data(), count, length, digests.data());
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(digests[i], OpenSslMD5(messages[i])) << length << " " << count << " " << i;
        }
    }
}

TEST(Blowfish, PublishedVectorsAndSelfTest) {
    EXPECT_TRUE(BFTest());
    // Each row holds the key, the plain block and the expected cipher block.
    const std::array<const char*, 3> vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    auto data = std::make_unique<TBlowfishData>();
    for (const auto& v : vectors) {
        std::vector<Byte> key = FromHex(v[0]), plain = FromHex(v[1]), cipher = FromHex(v[2]);
        BFInit(*data, key.data(), int(key.size()), nullptr);
        Byte block[8];
        BFEncrypt(*data, plain.data(), block); // zero chaining vector: the raw block function
        EXPECT_EQ(std::vector<Byte>(block, block + 8), cipher) << v[0];
        // Encrypting moved the chaining vector on to the cipher block. Without a reset, decryption
        // would combine its result with that vector and miss the plain text.
        BFReset(*data);
        BFDecrypt(*data, block, block);
        EXPECT_EQ(std::vector<Byte>(block, block + 8), plain) << v[0];
    }
}

// The engine encrypts one 8-byte block per call and keeps the chain in its state, whereas OpenSSL
// takes the whole buffer in one CBC call. Equal output shows that the chain passes correctly
// between calls.
TEST(Blowfish, ChainingMatchesOpenSslForRandomKeysAndBuffers) {
    std::mt19937 random(777);
    auto ours = std::make_unique<TBlowfishData>();
    for (int round = 0; round < 60; ++round) {
        // Gives key lengths from 1 to 56 bytes, the range Blowfish accepts.
        std::vector<Byte> key(1 + random() % 56);
        for (Byte& b : key)
            b = Byte(random());
        // Whole blocks only, 8 to 512 bytes, since neither side pads here.
        std::vector<Byte> plain(8 * (1 + random() % 64));
        for (Byte& b : plain)
            b = Byte(random());

        BFInit(*ours, key.data(), int(key.size()), nullptr);
        std::vector<Byte> mine(plain.size());
        for (std::size_t i = 0; i < plain.size(); i += 8)
            BFEncrypt(*ours, plain.data() + i, mine.data() + i);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        BF_KEY schedule;
        BF_set_key(&schedule, int(key.size()), key.data());
        // The zero vector matches the null vector given to BFInit; both chains must start alike.
        unsigned char iv[8] = {};
        std::vector<Byte> theirs(plain.size());
        BF_cbc_encrypt(plain.data(), theirs.data(), long(plain.size()), &schedule, iv, BF_ENCRYPT);
#pragma GCC diagnostic pop
        ASSERT_EQ(mine, theirs) << "key length " << key.size();

        BFReset(*ours);
        // Decrypts in place, so each cipher block has to be remembered before it is overwritten:
        // the next block is chained to it.
        for (std::size_t i = 0; i < mine.size(); i += 8)
            BFDecrypt(*ours, mine.data() + i, mine.data() + i);
        EXPECT_EQ(mine, plain);
    }
}

TEST(Blowfish, EqualBlocksGiveDifferentCipherBlocksAndShortKeysRepeat) {
    auto a = std::make_unique<TBlowfishData>();
    auto b = std::make_unique<TBlowfishData>();
    const Byte one[1] = {0x5A};
    const Byte four[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    BFInit(*a, one, 1, nullptr);
    BFInit(*b, four, 4, nullptr);
    // The key bytes are repeated to fill the key schedule, so one 0x5A and four of them build the
    // same subkeys.
    EXPECT_EQ(std::memcmp(a->PArray, b->PArray, sizeof a->PArray), 0);
    // Both blocks are zero. The second is mixed with the cipher text of the first, so the two
    // results must differ although key and input are equal.
    Byte blocks[16] = {};
    BFEncrypt(*a, blocks, blocks);
    BFEncrypt(*a, blocks + 8, blocks + 8);
    EXPECT_NE(std::memcmp(blocks, blocks + 8, 8), 0);
    const Byte iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BFInit(*a, four, 4, iv);
    // A vector passed to BFInit becomes the start of the chain unchanged.
    EXPECT_EQ(std::memcmp(a->ChainVector, iv, 8), 0);
}

TEST(OldScrambler, RoundTripsZeroLengthAndKeyWrap) {
    // Seven bytes are enough for both running keys to wrap, the first upwards past 255 and the
    // second downwards past 0.
    std::vector<Byte> data = {0, 1, 2, 3, 250, 251, 252};
    std::vector<Byte> original = data;
    V123EncryptBuffer(data.data(), data.size(), 254, 1);
    // k1 runs 254, 255, 0 ...; k2 runs 1, 0, 255 ...
    EXPECT_EQ(data[0], Byte(0 ^ 254 ^ 1));
    EXPECT_EQ(data[1], Byte(1 ^ 255 ^ 0));
    EXPECT_EQ(data[2], Byte(2 ^ 0 ^ 255));
    // Decryption has to start from the same two keys, because both change with each byte.
    V123DecryptBuffer(data.data(), data.size(), 254, 1);
    EXPECT_EQ(data, original);
    // A length of zero must leave the data as it was.
    V123EncryptBuffer(data.data(), 0, 7, 9);
    EXPECT_EQ(data, original);
}

} // namespace

namespace {

TEST(MD5, StreamsAndFilesDigestEverythingAndKeepThePosition) {
    TMemoryStream stream;
    std::string text(10000, 'q');
    stream.WriteBuffer(text.data(), Int64(text.size()));
    // Starts in the middle on purpose: the digest must cover all 10000 bytes from the beginning,
    // and the position must then return to 1234.
    stream.SetPosition(1234);
    EXPECT_EQ(MD5Stream(stream), MD5String(text));
    EXPECT_EQ(stream.Position(), 1234);
    TTempFolder folder;
    WriteWholeFile(folder / "data.bin", text);
    EXPECT_EQ(MD5File(folder / "data.bin"), MD5String(text));
    // A file that is not there raises an error and is not digested as if it were empty.
    EXPECT_THROW(MD5File(folder / "missing.bin"), EFOpenError);
}

} // namespace
