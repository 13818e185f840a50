/*
 * Drives TDataEngine's file calls over memory files and disk files, which both stand behind
 * TBaseFile. The engine hands out a file object together with a handle; the object keeps one
 * position per handle, so each read, write and seek names the handle it acts for. Tests build
 * their input with MakeFile and compare the result through Contents, which moves the position.
 * Calls that open, close, rename or copy report failure as a negative code: here -11013 for a file
 * in use or a name already taken, -11010 for one that is not found. Copies turn a file into an
 * image, raw or compressed, and back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"
#include "platform/rtl/classes.h"
#include "storage_test_support.h"

namespace {

// GoogleTest makes a new fixture object for each test, so the file registries and the handle
// numbers start afresh; checks such as the first handle being 1 rely on that.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { fEngine.Initialize("vantor.lck"); }

    // Creates a memory or physical file holding the bytes; returns its open handle.
    Integer MakeFile(const AnsiString& name, bool inMemory, const std::vector<Byte>& bytes,
                     TBaseFile*& file) {
        // The write starts at position 0 and leaves the handle's position behind the last byte. A
        // test that wants to read or overwrite from the start has to seek first.
        Integer handle = fEngine.CreateFile(name, inMemory, file, false, false);
        EXPECT_GT(handle, 0);
        if (!bytes.empty()) {
            EXPECT_EQ(file->Write(handle, bytes.data(), Integer(bytes.size())), Integer(bytes.size()));
        }
        return handle;
    }

    // Seeking by 0 from the end (origin 2) gives the size for the buffer. The old position is
    // lost: afterwards the handle stands at the end of the file.
    std::vector<Byte> Contents(TBaseFile* file, Integer handle) {
        std::vector<Byte> bytes(std::size_t(file->Seek(handle, 0, 2)));
        file->Seek(handle, 0, 0);
        EXPECT_EQ(file->Read(handle, bytes.data(), Integer(bytes.size())), Integer(bytes.size()));
        return bytes;
    }

    static std::vector<Byte> Pattern(std::size_t size) {
        std::vector<Byte> bytes(size);
        // i * 7 alone repeats every 256 bytes, so all 65,536-byte blocks would be equal and a
        // swapped block would pass unseen. The i / 251 term shifts them: byte 0 is 0, while byte
        // 65536 is (458752 + 261) % 256 = 5.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = Byte((i * 7 + i / 251) % 256);
        return bytes;
    }

    TDataEngine fEngine;
    TTempFolder fFolder;
};

TEST_F(FilesTest, MemoryFilePositionsSizesAndChunks) {
    TBaseFile* file;
    Integer h = MakeFile("\\Memory\\t.dat", true, {}, file);
    auto* memory = dynamic_cast<TMemoryFile*>(file);
    ASSERT_NE(memory, nullptr);
    // Seeking beyond the end is allowed and does not grow the file by itself; the write does. Ten
    // bytes at 70000 make 70,010, which needs two chunks of 65,536.
    file->Seek(h, 70000, 0);
    EXPECT_EQ(file->Write(h, "0123456789", 10), 10);
    EXPECT_EQ(file->GetFileSize(), 70010);
    EXPECT_EQ(memory->ChunkCount(), 2u);
    // Filled with ones, so that the zeros counted below must have come from the read of the gap
    // that was never written.
    std::vector<Byte> head(70000, 1);
    file->Seek(h, 0, 0);
    EXPECT_EQ(file->Read(h, head.data(), 70000), 70000);
    EXPECT_EQ(std::count(head.begin(), head.end(), 0), 70000);
    // Zeroed and larger than the ten bytes left, so the short read leaves a terminator behind the
    // digits for the string comparison.
    char tail[20] = {};
    EXPECT_EQ(file->Read(h, tail, 20), 10);
    EXPECT_STREQ(tail, "0123456789");
    EXPECT_EQ(file->Read(h, tail, 20), 0);
    // Origin 2 counts from the end, 70010 - 24 = 69986, and origin 1 from the current position,
    // 69986 + 4 = 69990.
    EXPECT_EQ(file->Seek(h, -24, 2), 69986);
    EXPECT_EQ(file->Seek(h, 4, 1), 69990);
    EXPECT_EQ(file->Seek(99, 4, 1), 0); // unknown handle

    // Cutting the file and growing it again reads zeros where the old content was.
    file->Seek(h, 100, 0);
    // A write of no bytes from a null buffer is the way to truncate: the file ends at the handle's
    // current position, here 100.
    EXPECT_EQ(file->Write(h, nullptr, 0), 0);
    EXPECT_EQ(file->GetFileSize(), 100);
    // The digits used to lie at 70000 to 70009. Growing the file to 70006 must not bring "01234"
    // back in the five bytes before the new one; the buffer starts as ones so that an untouched
    // byte would show.
    file->Seek(h, 70005, 0);
    file->Write(h, "z", 1);
    char again[5] = {1, 1, 1, 1, 1};
    file->Seek(h, 70000, 0);
    file->Read(h, again, 5);
    EXPECT_EQ(std::memcmp(again, "\0\0\0\0\0", 5), 0);
    // Cut at position 0, the file gives back its chunks as well, not just its size.
    file->Seek(h, 0, 0);
    file->Write(h, nullptr, 0);
    EXPECT_EQ(memory->ChunkCount(), 0u);
    EXPECT_EQ(memory->Capacity(), 0);
}

TEST_F(FilesTest, MemoryFilePositionsAndCapacityAreSixtyFourBit) {
    static_assert(std::is_same_v<decltype(std::declval<TMemoryFile>().Capacity()), Int64>);
    TMemoryFile file(&fEngine);
    Integer h = file.CreateNew();
    // A position kept in 32 bits would turn this into 5, inside or near real data, so both seeks
    // compare the full value.
    const Int64 far = (Int64(1) << 32) + 5;
    EXPECT_EQ(file.Seek(h, far, 0), far);
    // Nothing is copied beyond the end, which is why a null buffer will do; the next check shows
    // that the position has not moved either.
    EXPECT_EQ(file.Read(h, nullptr, 1), 0); // beyond the end
    EXPECT_EQ(file.Seek(h, 0, 1), far);
    file.Seek(h, 0, 0);
    EXPECT_EQ(file.Write(h, "a", 1), 1);
    // Space is taken by whole chunks: one byte written at 0 gives a capacity of 65,536, and the
    // earlier seek to the far position has added nothing.
    EXPECT_EQ(file.Capacity(), 65536);
}

TEST_F(FilesTest, EmulatedLocks) {
    TMemoryFile file(&fEngine);
    ASSERT_TRUE(file.Lock(100, 10));
    // Held is 100 to 109. {109, 1} touches its last byte and {95, 6} its first, since 95 + 6 - 1 =
    // 100. {110, 1} and {90, 10} only border on it and are granted; a lock of length 0 is refused.
    const std::tuple<Int64, Int64, bool> attempts[] = {
        {109, 1, false}, {95, 6, false}, {100, 1, false}, {110, 1, true}, {90, 10, true}, {0, 0, false},
    };
    // The order counts, because granted locks stay: after the loop three are held, covering 90 to
    // 110 without a gap.
    for (auto [offset, length, ok] : attempts)
        EXPECT_EQ(file.Lock(offset, length), ok) << offset << "," << length;
    // Unlocking goes by the start offset: length 1 releases the whole ten-byte lock, so the second
    // call finds nothing.
    EXPECT_TRUE(file.Unlock(100, 1)); // the length is not compared
    EXPECT_FALSE(file.Unlock(100, 10));
    EXPECT_TRUE(file.Lock(95, 10) == false); // 90..99 still held
    EXPECT_TRUE(file.Lock(100, 10));
    for (Int64 i = 0; i < 10000; ++i)
        ASSERT_TRUE(file.Lock(1000 + i * 2, 1));
    // The three from before, with 100 to 109 taken again, plus 10,000 single bytes at 1000, 1002
    // and so on. The gaps between them are why 1003 is not found below.
    EXPECT_EQ(file.Locks().size(), 10003u);
    Integer index;
    EXPECT_TRUE(file.FindLock(1002, index));
    EXPECT_FALSE(file.FindLock(1003, index));
}

TEST_F(FilesTest, PhysicalFilesShareOneHandleAndObject) {
    AnsiString name = fFolder / "t.dat";
    WriteWholeFile(name, "hello");
    TBaseFile *a, *b;
    bool roAttr = false, ro = false;
    Integer h1 = fEngine.OpenFile(name, false, a, roAttr, ro, false, false, false);
    Integer h2 = fEngine.OpenFile(name, false, b, roAttr, ro, false, false, false);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);
    // A second open of the same name joins the object already there and gets its own handle, so
    // the engine lists one physical file for two users.
    ASSERT_EQ(a, b);
    EXPECT_EQ(fEngine.PhysicalFiles().size(), 1u);
    // With the first of the three trailing flags set, an open is refused while others have the
    // file open. Deleting and renaming are refused for the same reason.
    EXPECT_EQ(fEngine.OpenFile(name, false, b, roAttr, ro, true, false, false), -11013);
    EXPECT_EQ(fEngine.DeleteFile(name, false), -11013);
    EXPECT_EQ(fEngine.RenameFile(name, false, fFolder / "u.dat"), -11013);
    // Each handle is closed separately. The object stays open for the remaining one and leaves the
    // list with the last close, after which a and b must not be used.
    EXPECT_EQ(fEngine.CloseFile(a, false, h1), 0);
    EXPECT_TRUE(a->IsOpen());
    EXPECT_EQ(fEngine.CloseFile(a, false, h2), 0);
    EXPECT_TRUE(fEngine.PhysicalFiles().empty());
    // An object the engine never registered is answered with the not-found code instead of being
    // closed.
    TBaseFile stranger(&fEngine);
    EXPECT_EQ(fEngine.CloseFile(&stranger, false, 1), -11010);

    TBaseFile* missing;
    EXPECT_EQ(fEngine.OpenFile(fFolder / "none.dat", false, missing, roAttr, ro, false, false, false),
              -11010);
    // A failed open sets the caller's pointer to null.
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(fEngine.FileExists(name, false));
    EXPECT_EQ(fEngine.RenameFile(name, false, fFolder / "u.dat"), 0);
    EXPECT_FALSE(fEngine.FileExists(name, false));
    EXPECT_EQ(fEngine.DeleteFile(fFolder / "u.dat", false), 0);
    EXPECT_EQ(fEngine.DeleteFile(fFolder / "u.dat", false), -11010);
}

TEST_F(FilesTest, ReadOnlyAttributeForcesReadOnlyOpen) {
    AnsiString name = fFolder / "ro.dat";
    WriteWholeFile(name, "data");
    chmod(name.c_str(), 0444);
    TBaseFile* file;
    // ro goes in as false and comes back true: the open succeeds but falls back to read-only, and
    // roAttr tells the caller that the file's own attribute was the cause.
    bool roAttr = false, ro = false;
    Integer h = fEngine.OpenFile(name, false, file, roAttr, ro, false, false, false);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(roAttr);
    EXPECT_TRUE(ro);
    fEngine.CloseFile(file, false, h);
}

TEST_F(FilesTest, RegistryOfMemoryFiles) {
    TBaseFile* file;
    Integer h = MakeFile("\\Memory\\b.dat", true, {1, 2, 3}, file);
    TBaseFile* other;
    MakeFile("\\Memory\\A.dat", true, {}, other);
    // A.dat was created second and yet comes first, so new files are put in their sorted place and
    // not appended.
    EXPECT_EQ(fEngine.MemoryFiles().front(), other); // sorted by name, case-insensitively
    // Names are compared without regard to case, so this is the b.dat that exists already.
    EXPECT_EQ(fEngine.CreateFile("\\memory\\B.DAT", true, other, false, false), -11013);
    EXPECT_EQ(fEngine.CloseFile(file, true, h), 0);
    // Unlike a temporary file, an ordinary memory file outlives its last close with its contents,
    // until it is deleted or the engine is reset.
    EXPECT_TRUE(fEngine.FileExists("\\Memory\\b.dat", true));
    bool roAttr = false, ro = false;
    // Blanks around the name are ignored when the file is looked up.
    Integer again = fEngine.OpenFile(" \\Memory\\b.dat ", true, file, roAttr, ro, false, false, false);
    ASSERT_GT(again, 0);
    EXPECT_EQ(Contents(file, again), (std::vector<Byte>{1, 2, 3}));
    fEngine.CloseFile(file, true, again);
    EXPECT_EQ(fEngine.OpenFile("\\Memory\\none.dat", true, file, roAttr, ro, false, false, false), -11010);
    EXPECT_EQ(fEngine.RenameFile("\\Memory\\b.dat", true, "\\Memory\\c.dat"), 0);
    EXPECT_EQ(fEngine.MemoryFiles().back()->Name(), "\\Memory\\c.dat");
    EXPECT_EQ(fEngine.RenameFile("\\Memory\\none.dat", true, "\\Memory\\d.dat"), -11010);

    TStringList names;
    // The names come back without folder and extension, but in the case they were created with.
    fEngine.GetFileNames(true, "\\Memory\\*.dat", false, names);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[1], "c");

    TBaseFile* temporary;
    Integer th = fEngine.CreateFile("\\Memory\\tmp.dat", true, temporary, true, false);
    fEngine.CloseFile(temporary, true, th);
    EXPECT_FALSE(fEngine.FileExists("\\Memory\\tmp.dat", true));
    EXPECT_EQ(fEngine.DeleteFile("\\Memory\\c.dat", true), 0);
    EXPECT_FALSE(fEngine.FileExists("\\Memory\\c.dat", true));

    // A.dat is still registered, and its handle was never closed; Reset drops it all the same. The
    // engine is then initialized again before its next use.
    fEngine.Reset();
    fEngine.Initialize("vantor.lck");
    EXPECT_TRUE(fEngine.MemoryFiles().empty());
}

TEST_F(FilesTest, TemporaryPhysicalFileGoesAtLastClose) {
    AnsiString name = fFolder / "work.dat";
    TBaseFile* file;
    Integer h = fEngine.CreateFile(name, false, file, true, false);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(OSFileExists(name));
    fEngine.CloseFile(file, false, h);
    EXPECT_FALSE(OSFileExists(name));
    // Gives a name that is free but creates nothing, so the file must not exist afterwards.
    AnsiString temp = fEngine.GetTempFileName(fFolder.Path(), ".tmp", false);
    EXPECT_FALSE(fEngine.FileExists(temp, false));
}

// One round trip: how many bytes, the compression level (0 stores them raw, without a header) and
// where the files live.
struct TImageCase {
    std::size_t Size;
    Integer Level;
    bool InMemory;
};

TEST_F(FilesTest, BlockCopyImagesRoundTrip) {
    // The sizes sit around the 65,536-byte block: nothing at all, exactly one block, one and a
    // part, and three and a part (200001 = 3 * 65536 + 3393).
    const TImageCase cases[] = {
        {0, 0, true},      {0, 6, true},      {100000, 0, true},
        {100000, 6, true}, {65536, 9, false}, {200001, 1, false},
    };
    for (const TImageCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Size << " level " << c.Level << (c.InMemory ? " memory" : " disk"));
        AnsiString dir = c.InMemory ? AnsiString("\\Memory\\") : fFolder.Path() + "/";
        TBaseFile* source;
        std::vector<Byte> bytes = Pattern(c.Size);
        // The source's position is at its end after this, so the copy has to begin at byte 0 of
        // its own accord.
        Integer sh = MakeFile(dir + "src.dat", c.InMemory, bytes, source);
        std::vector<Word> reported;
        auto progress = [&](Integer userData, const AnsiString&, Word percent) {
            EXPECT_EQ(userData, 42);
            reported.push_back(percent);
        };
        ASSERT_EQ(fEngine.CopyToFile(source, sh, c.InMemory, dir + "image.bin", c.Level, 42, progress, 10),
                  0);
        // Even an empty source has to report, or front() would be called on an empty vector.
        EXPECT_EQ(reported.front(), 0);
        EXPECT_EQ(reported.back(), 100);

        // Restore into a target that holds more than the image: afterwards it holds exactly the image.
        TBaseFile* target;
        Integer th = MakeFile(dir + "dst.dat", c.InMemory, std::vector<Byte>(c.Size + 5000, 0xEE), target);
        ASSERT_EQ(fEngine.CopyFromFile(target, th, c.InMemory, dir + "image.bin", 0, nullptr, 10), 0);
        EXPECT_EQ(Contents(target, th), bytes);
        if (!c.InMemory && c.Level == 0) {
            EXPECT_EQ(ReadWholeFile(dir + "image.bin").size(), c.Size);
        }
        fEngine.CloseFile(source, c.InMemory, sh);
        fEngine.CloseFile(target, c.InMemory, th);
        // The next case uses the same names again. Closed memory files would still be registered,
        // and creating them anew would give -11013.
        fEngine.DeleteFile(dir + "src.dat", c.InMemory);
        fEngine.DeleteFile(dir + "dst.dat", c.InMemory);
        fEngine.DeleteFile(dir + "image.bin", c.InMemory);
    }
}

TEST_F(FilesTest, CompressedImageIsReadableByZlib) {
    TBaseFile* source;
    std::vector<Byte> bytes = Pattern(150000);
    Integer sh = MakeFile(fFolder / "src.dat", false, bytes, source);
    ASSERT_EQ(fEngine.CopyToFile(source, sh, false, fFolder / "image.bin", 6, 0, nullptr, 10), 0);
    std::string image = ReadWholeFile(fFolder / "image.bin");
    // Layout of a compressed image: 16 bytes of this digest, one byte for the level, then for each
    // block a four-byte packed length followed by a zlib stream of its own. The loop below unpacks
    // it without the engine's help.
    TMD5Digest signature = MD5String("VANTOR_COMP");
    ASSERT_GT(image.size(), 17u);
    EXPECT_EQ(std::memcmp(image.data(), signature.data(), 16), 0);
    EXPECT_EQ(image[16], 6);
    std::vector<Byte> restored;
    std::size_t pos = 17;
    int chunks = 0;
    while (pos < image.size()) {
        Integer n;
        // Copied out byte by byte because the length can start at an odd offset, the first one at
        // 17.
        std::memcpy(&n, image.data() + pos, 4);
        ASSERT_GT(n, 0);
        std::vector<Byte> piece(65536);
        // Goes in as the room available and comes back as the bytes unpacked. A block holding more
        // than 65,536 bytes would make uncompress fail.
        uLongf length = piece.size();
        ASSERT_EQ(uncompress(piece.data(), &length, reinterpret_cast<const Byte*>(image.data()) + pos + 4,
                             uLong(n)),
                  Z_OK);
        restored.insert(restored.end(), piece.begin(), piece.begin() + long(length));
        pos += 4 + std::size_t(n);
        ++chunks;
    }
    // 150000 = 2 * 65536 + 18928, so two full blocks and a shorter one.
    EXPECT_EQ(chunks, 3);
    EXPECT_EQ(restored, bytes);
    fEngine.CloseFile(source, false, sh);

    TBaseFile* empty;
    Integer eh = MakeFile(fFolder / "empty.dat", false, {}, empty);
    ASSERT_EQ(fEngine.CopyToFile(empty, eh, false, fFolder / "empty.bin", 6, 0, nullptr, 10), 0);
    // Without content the image is the header alone, 16 + 1 bytes, with no empty block behind it.
    EXPECT_EQ(ReadWholeFile(fFolder / "empty.bin").size(), 17u);
    fEngine.CloseFile(empty, false, eh);
}

TEST_F(FilesTest, HostileImagesAreRefused) {
    TMD5Digest signature = MD5String("VANTOR_COMP");
    auto header = [&] { return std::string(reinterpret_cast<const char*>(signature.data()), 16) + char(6); };
    auto chunk = [](const std::vector<Byte>& packed) {
        Integer n = Integer(packed.size());
        return std::string(reinterpret_cast<const char*>(&n), 4) + std::string(packed.begin(), packed.end());
    };
    // A piece that inflates far beyond one block.
    std::vector<Byte> zeros(1 << 20, 0), bomb(compressBound(zeros.size()));
    // Holds the buffer's size going in and the packed size coming out; bomb is then cut to it,
    // since chunk() takes the length field from its size.
    uLongf bombLength = bomb.size();
    compress2(bomb.data(), &bombLength, zeros.data(), zeros.size(), 9);
    bomb.resize(bombLength);
    // The length fields are little-endian and contain zero bytes, hence the explicit count of 4:
    // without it the string would end at the first zero. The last image has a truthful length, 16,
    // so it gets past the length checks and fails only in zlib.
    const std::pair<std::string, Integer> images[] = {
        {header() + std::string("\xFF\xFF\xFF\x7F", 4) + std::string(64, 'x'),
         -8962}, // length beyond the buffer
        {header() + std::string("\x00\x00\x02\x00", 4) + std::string(64, 'x'),
         -8962},                         // 131,072: fits the buffer, but the image ends first
        {header() + chunk(bomb), -8962}, // inflates beyond 65,536 bytes
        {header() + std::string("\x10\x00\x00\x00", 4) + std::string(16, 'x'),
         -15002}, // not a compressed stream
    };
    TBaseFile* target;
    Integer th = MakeFile(fFolder / "target.dat", false, {}, target);
    for (const auto& [image, code] : images) {
        WriteWholeFile(fFolder / "hostile.bin", image);
        // A refusal may arrive as a return value or as an exception. The exception carries the
        // code without its sign, so it is negated before comparing.
        try {
            EXPECT_EQ(fEngine.CopyFromFile(target, th, false, fFolder / "hostile.bin", 0, nullptr, 10), code);
        } catch (const EVANTOREngineError& e) {
            EXPECT_EQ(-Integer(e.ErrorCode()), code);
        }
        EXPECT_TRUE(fEngine.PhysicalFiles().size() == 1) << "the image file is closed again";
    }
    fEngine.CloseFile(target, false, th);
}

TEST_F(FilesTest, ImagesThroughOpenHandles) {
    TBaseFile *source, *backup, *target;
    std::vector<Byte> bytes = Pattern(100000);
    Integer sh = MakeFile("\\Memory\\s.dat", true, bytes, source);
    Integer bh = MakeFile("\\Memory\\backup.bin", true, {9, 9, 9}, backup);
    // The image goes to the handle's current position, so the three nines stay in front of it: 3 +
    // 100000 = 100003.
    backup->Seek(bh, 3, 0);
    ASSERT_EQ(fEngine.CopyToHandle(source, sh, backup, bh, 0, 0, nullptr, 10), 0);
    EXPECT_EQ(backup->GetFileSize(), 100003);
    // No seek is needed: the copy leaves the position right behind the image, so other data can
    // follow it directly.
    backup->Write(bh, "end", 3);
    Int64 compressedStart = backup->Seek(bh, 0, 1);
    ASSERT_EQ(fEngine.CopyToHandle(source, sh, backup, bh, 4, 0, nullptr, 10), 0);
    backup->Write(bh, "tail", 4);

    backup->Seek(bh, 3, 0);
    // The size passed is that of the unpacked content. For a raw image this equals the bytes to
    // step over, from 3 to 100003.
    ASSERT_EQ(fEngine.SkipFromHandle(backup, bh, 100000), 0);
    EXPECT_EQ(backup->Seek(bh, 0, 1), 100003);
    char marker[3];
    backup->Read(bh, marker, 3);
    EXPECT_EQ(std::memcmp(marker, "end", 3), 0);

    EXPECT_EQ(backup->Seek(bh, 0, 1), compressedStart);
    Integer th = MakeFile("\\Memory\\t.dat", true, {}, target);
    // The image is recognized as compressed by its signature. It has no end mark, so the content
    // size tells the copy when to stop, and it must not read on into "tail".
    ASSERT_EQ(fEngine.CopyFromHandle(target, th, backup, bh, 100000, 0, nullptr, 10), 0);
    EXPECT_EQ(Contents(target, th), bytes);
    char tail[4];
    backup->Read(bh, tail, 4);
    EXPECT_EQ(std::memcmp(tail, "tail", 4), 0);

    // An image that does not start with the signature is read raw from its first byte.
    backup->Seek(bh, 0, 0);
    // The target holds 100,000 bytes and its position is at the end. The copy still writes from
    // byte 0 and cuts the file to the three bytes of the image.
    ASSERT_EQ(fEngine.CopyFromHandle(target, th, backup, bh, 3, 0, nullptr, 10), 0);
    EXPECT_EQ(Contents(target, th), (std::vector<Byte>{9, 9, 9}));
}



// Absolute seeks, relative seeks, reads, writes and truncation give the same positions and contents on a
// disk file as on a memory file, however the disk file carries its position to the system.
TEST_F(FilesTest, PhysicalAndMemoryFilesAgreeOnPositions) {
    const std::vector<Byte> pattern = Pattern(1000);
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "memory" : "disk");
        TBaseFile* file;
        Integer h = MakeFile(fFolder / (inMemory ? "m.dat" : "p.dat"), inMemory, pattern, file);
        Byte bytes[16] = {};
        EXPECT_EQ(file->Seek(h, 100, 0), 100);
        EXPECT_EQ(file->Read(h, bytes, 10), 10);
        EXPECT_EQ(std::memcmp(bytes, pattern.data() + 100, 10), 0);
        EXPECT_EQ(file->Seek(h, 0, 1), 110);
        EXPECT_EQ(file->Read(h, bytes, 4), 4); // carries on from where the last read ended
        EXPECT_EQ(std::memcmp(bytes, pattern.data() + 110, 4), 0);
        const Byte patch[5] = {1, 2, 3, 4, 5};
        file->Seek(h, 200, 0);
        EXPECT_EQ(file->Write(h, patch, 5), 5);
        // The write ended at 205, so five back is the start of the patch.
        EXPECT_EQ(file->Seek(h, -5, 1), 200);
        EXPECT_EQ(file->Read(h, bytes, 5), 5);
        EXPECT_EQ(std::memcmp(bytes, patch, 5), 0);
        file->Seek(h, 300, 0);
        EXPECT_EQ(file->Seek(h, 10, 1), 310); // a relative seek starts from the noted position
        file->Seek(h, 500, 0);
        EXPECT_EQ(file->Write(h, nullptr, 0), 0); // truncates at the noted position
        EXPECT_EQ(file->Seek(h, 0, 2), 500);
        // Seeking beyond the end and reading nothing there must not grow the file; the comparison
        // below still expects 500 bytes.
        file->Seek(h, 600, 0);
        EXPECT_EQ(file->Read(h, bytes, 4), 0);
        std::vector<Byte> expected(pattern.begin(), pattern.begin() + 500);
        std::memcpy(expected.data() + 200, patch, 5);
        EXPECT_EQ(Contents(file, h), expected);
        EXPECT_EQ(fEngine.CloseFile(file, inMemory, h), 0);
    }
}

// A gathered write puts its pieces one after another, on disk and in memory alike: more pieces than
// one call to the system takes, pieces of no bytes, and a write beyond the end that grows the file (and
// a map of it sees the new bytes). A failing file layer leaves it at no bytes written.
TEST_F(FilesTest, GatheredWritesPutTheirPiecesInOrder) {
    const std::vector<Byte> pattern = Pattern(60000);
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "memory" : "disk");
        TBaseFile* file;
        Integer h = MakeFile(fFolder / (inMemory ? "gm.dat" : "gp.dat"), inMemory, std::vector<Byte>(1000, 9), file);
        file->MapForReads();
        std::vector<TOSWritePiece> pieces;
        Integer total = 0;
        // Every seventh piece is empty, the others have 1 to 41 bytes: 1, 14, 27, 0, 12 and so on.
        // The total passes 50,000 by 40 at most, which keeps the pieces inside the pattern. Linux
        // takes 1,024 pieces in one call, so more than 2,000 need several.
        for (Integer i = 0; total < 50000; ++i) {
            const Integer count = i % 7 == 3 ? 0 : (i * 13) % 41 + 1;
            pieces.push_back({pattern.data() + total, count});
            total += count;
        }
        ASSERT_GT(pieces.size(), 2000u);
        // Starts in the middle of the 1,000 bytes, so one call both overwrites the last 500 and
        // grows the file.
        EXPECT_EQ(file->WritePiecesAt(h, 500, pieces.data(), Integer(pieces.size())), total);
        std::vector<Byte> expected(1000, 9);
        expected.resize(std::size_t(500 + total));
        std::memcpy(expected.data() + 500, pattern.data(), std::size_t(total));
        EXPECT_EQ(Contents(file, h), expected);
        std::vector<Byte> mapped(static_cast<std::size_t>(total));
        // ReadAt goes by the offset it is given: Contents has left the handle's position at the
        // end of the file.
        EXPECT_EQ(file->ReadAt(h, 500, mapped.data(), total), total);
        EXPECT_EQ(std::memcmp(mapped.data(), pattern.data(), std::size_t(total)), 0);
        if (!inMemory) {
            // Returning false makes the system write fail. Memory files make no such write, so
            // only the disk case is tried.
            OSSetWriteFailureHook([](TOSWriteKind, Integer) { return false; });
            EXPECT_LT(file->WritePiecesAt(h, 0, pieces.data(), 3), 0);
            // The hook is not tied to this file, so it has to be taken out before anything else
            // writes. The first three pieces are 42 bytes of pattern; had they reached offset 0,
            // the nines expected there would be gone.
            OSSetWriteFailureHook({});
            EXPECT_EQ(Contents(file, h), expected);
        }
        EXPECT_EQ(fEngine.CloseFile(file, inMemory, h), 0);
    }
}

} // namespace
