/*
 * Tests the stream classes over memory, strings and files, which share one position that every
 * read and write moves. Read returns what it could get, while ReadBuffer and WriteBuffer throw
 * when they cannot transfer the full count. The file tests work in a temporary folder and use
 * inner blocks to close one stream before the next opens the same file, because open streams
 * restrict each other through their share modes. They also cover name conversion, case-blind
 * lookup and offsets beyond 32 bits.
 */
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class StreamFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarvelix-streams-XXXXXX";
        fDir = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }
    AnsiString Path(const AnsiString& name) const { return fDir + "/" + name; }
    // Reads with the standard library and takes the name as it is on disk, so a result does not
    // depend on the stream classes under test.
    AnsiString ReadFile(const std::string& osName) const {
        std::ifstream f(fDir + "/" + osName, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    AnsiString fDir;
};

TEST(TMemoryStreamTest, GrowsSeeksAndStopsAtTheEnd) {
    TMemoryStream m;
    EXPECT_EQ(m.Size(), 0);
    m.WriteBuffer("hello", 5);
    EXPECT_EQ(m.Position(), 5);
    // Writing beyond the end fills the gap with zeros.
    m.Seek(3, soFromEnd);
    // Seeking past the end moves only the position: 5 + 3 = 8. The write then puts "!" at offset
    // 8, the size becomes 9 and offsets 5 to 7 read as zero.
    EXPECT_EQ(m.Position(), 8);
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 9);
    EXPECT_EQ(AnsiString(static_cast<const char*>(m.Memory()), 9), AnsiString("hello\0\0\0!", 9));

    char buf[16] = {};
    m.SetPosition(1);
    EXPECT_EQ(m.Read(buf, 3), 3);
    EXPECT_EQ(AnsiString(buf, 3), "ell");
    // The read moved the position from 1 to 4, and two back from there is 2.
    EXPECT_EQ(m.Seek(-2, soFromCurrent), 2);
    m.SetPosition(7);
    EXPECT_EQ(m.Read(buf, 16), 2); // only what is left
    EXPECT_EQ(m.Read(buf, 16), 0);
    m.SetPosition(100);
    EXPECT_EQ(m.Read(buf, 1), 0);
    // A negative position is accepted, but reads and writes there transfer nothing and return 0.
    m.SetPosition(-1);
    EXPECT_EQ(m.Read(buf, 1), 0);
    EXPECT_EQ(m.Write("x", 1), 0);

    m.SetPosition(1);
    // From position 1 only 8 of the 9 bytes remain, so the full count cannot be met. Read would
    // return the shorter count here.
    EXPECT_THROW(m.ReadBuffer(buf, 9), EReadError);
    try {
        m.SetPosition(8);
        m.ReadBuffer(buf, 2);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }

    m.SetPosition(6);
    m.SetSize(4); // position beyond the new end moves to the end
    EXPECT_EQ(m.Position(), 4);
    m.SetSize(1000000);
    EXPECT_EQ(m.Size(), 1000000);
    EXPECT_EQ(m.Position(), 4);
    // A size of 2 to the power 62 cannot be provided. The failed call must leave the stream as it
    // was, hence the size check after it.
    EXPECT_THROW(m.SetSize(Int64(1) << 62), EStreamError);
    EXPECT_EQ(m.Size(), 1000000);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
}

TEST(TMemoryStreamTest, ManySmallWritesKeepEveryByte) {
    TMemoryStream m;
    for (int i = 0; i < 100000; ++i) {
        // The cast keeps the low eight bits: i = 997 gives 30907, stored as 187. The check below
        // steps by 997 and so looks at places spread over the whole buffer.
        Byte b = static_cast<Byte>(i * 31);
        m.WriteBuffer(&b, 1);
    }
    ASSERT_EQ(m.Size(), 100000);
    const auto* p = static_cast<const Byte*>(m.Memory());
    for (int i = 0; i < 100000; i += 997)
        ASSERT_EQ(p[i], static_cast<Byte>(i * 31));
}

TEST(TStreamTest, CopyFromAndLoadSave) {
    TStringStream src("0123456789");
    TMemoryStream dst;
    src.SetPosition(2);
    EXPECT_EQ(dst.CopyFrom(src, 3), 3);
    EXPECT_EQ(src.Position(), 5);
    EXPECT_EQ(dst.CopyFrom(src, 0), 10); // 0 copies the whole source from its start
    // The first copy left dst at position 3, so the whole source lands behind "234": 3 + 10 = 13
    // bytes.
    EXPECT_EQ(AnsiString(static_cast<const char*>(dst.Memory()), 13), "2340123456789");
    // Only "89" is left from position 8, so a request for 5 bytes throws instead of copying less.
    src.SetPosition(8);
    EXPECT_THROW(dst.CopyFrom(src, 5), EReadError);

    // A copy bigger than the copy buffer.
    TMemoryStream big;
    big.SetSize(300000);
    // Marking the very last byte shows that the final, partly filled round of the copy loop is not
    // lost.
    static_cast<Byte*>(big.Memory())[299999] = 7;
    TMemoryStream copy;
    copy.CopyFrom(big, 0);
    EXPECT_EQ(copy.Size(), 300000);
    EXPECT_EQ(static_cast<const Byte*>(copy.Memory())[299999], 7);

    TMemoryStream loaded;
    src.SetPosition(4);
    loaded.LoadFromStream(src); // the whole source, whatever its position
    EXPECT_EQ(loaded.Size(), 10);
    EXPECT_EQ(loaded.Position(), 0);
    TStringStream out;
    loaded.SetPosition(5);
    loaded.SaveToStream(out); // the whole content, whatever the position
    EXPECT_EQ(out.DataString(), "0123456789");
}

TEST(TStringStreamTest, OverwritesAndExtendsLikeMemory) {
    TStringStream s("abcdef");
    // Writing in the middle replaces bytes and inserts none: "cd" becomes "XY" and the length
    // stays 6.
    s.SetPosition(2);
    s.WriteString("XY");
    EXPECT_EQ(s.DataString(), "abXYef");
    s.Seek(0, soFromEnd);
    s.WriteString("!");
    EXPECT_EQ(s.DataString(), "abXYef!");
    s.SetPosition(1);
    EXPECT_EQ(s.ReadString(3), "bXY");
    // Asking for more than is left gives the rest, and at the end an empty string, without an
    // exception.
    EXPECT_EQ(s.ReadString(100), "ef!");
    EXPECT_EQ(s.ReadString(1), "");
    s.SetSize(2);
    EXPECT_EQ(s.DataString(), "ab");
    EXPECT_EQ(s.Position(), 2);
}

TEST_F(StreamFileTest, CreateWriteReopenAndRead) {
    {
        TFileStream f(Path("data.bin"), fmCreate);
        f.WriteBuffer("abcdef", 6);
        EXPECT_EQ(f.Size(), 6);
        f.SetSize(4);
        // The position stood at 6 after the write, and cutting the file to 4 pulls it back to the
        // new end.
        EXPECT_EQ(f.Position(), 4);
    }
    {
        TFileStream f(Path("data.bin"), fmOpenReadWrite | fmShareDenyWrite);
        f.Seek(0, soFromEnd);
        f.WriteBuffer("Z", 1);
    }
    TFileStream f(Path("data.bin"), fmOpenRead | fmShareDenyNone);
    char buf[8] = {};
    // Four bytes survived the cut and "Z" was appended, so a request for 8 returns 5.
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_EQ(AnsiString(buf, 5), "abcdZ");
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError); // opened for reading only
    EXPECT_EQ(f.FileName(), Path("data.bin"));

    TMemoryStream m;
    m.LoadFromFile(Path("data.bin"));
    EXPECT_EQ(m.Size(), 5);
    m.SaveToFile(Path("copy.bin"));
    EXPECT_EQ(ReadFile("copy.bin"), "abcdZ");
}

TEST_F(StreamFileTest, FailuresNameTheFile) {
    AnsiString missing = Path("missing.bin");
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + missing + "\". The system cannot find the file specified.");
    }
    AnsiString bad = Path("no-folder/new.bin");
    try {
        TFileStream f(bad, fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        // rfind with start 0 matches only at the very beginning. The system's reason after the
        // file name is left open, and is printed if the check fails.
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + bad + "\". ", 0), 0u) << e.Message();
    }
    // A folder is not a file.
    EXPECT_THROW(TFileStream(fDir, fmOpenRead), EFOpenError);
}

TEST_F(StreamFileTest, NamesAreConvertedAtTheSystemEdge) {
    std::filesystem::create_directory(fDir + "/sub");
    // cp1252 "£€.txt" behind a backslash separator.
    AnsiString name = fDir + "\\sub\\\xA3\x80.txt";
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("ok", 2);
    }
    // The two name bytes are cp1252: A3 becomes C2 A3 and 80 becomes E2 82 AC in UTF-8, and both
    // backslashes become slashes. The file is therefore found under its UTF-8 name in "sub".
    EXPECT_EQ(ReadFile("sub/\xC2\xA3\xE2\x82\xAC.txt"), "ok");
}

TEST_F(StreamFileTest, SixtyFourBitPositionsInASparseFile) {
    // 5 * 2^30 + 123 is 5368709243, above 2^32, so an offset cut to 32 bits anywhere would give a
    // different value. The 64-bit cast has to come before the shift, or an int would overflow.
    const Int64 far = (Int64(5) << 30) + 123; // beyond 4 GiB
    {
        TFileStream f(Path("sparse.bin"), fmCreate);
        EXPECT_EQ(f.Seek(far, soFromBeginning), far);
        f.WriteBuffer("end", 3);
        EXPECT_EQ(f.Size(), far + 3);
        EXPECT_EQ(f.Position(), far + 3);
    }
    TFileStream f(Path("sparse.bin"), fmOpenRead);
    EXPECT_EQ(f.Size(), far + 3);
    EXPECT_EQ(f.Seek(-3, soFromEnd), far);
    char buf[4] = {};
    f.ReadBuffer(buf, 3);
    EXPECT_EQ(AnsiString(buf, 3), "end");
    // Offset 2^32 lies in the gap that was skipped and never written, which reads as zero.
    f.SetPosition(Int64(1) << 32);
    f.ReadBuffer(buf, 1);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(StreamFileTest, ShareModesHoldOtherOpenersToThem) {
    AnsiString name = Path("shared.bin");
    {
        TFileStream create(name, fmCreate); // creating holds the file exclusively
        EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
    }
    struct Case {
        Cardinal first;
        Cardinal second;
        bool allowed;
    };
    // An open must satisfy both sides: the first stream's share mode has to permit the second's
    // access, and the second's has to permit the access the first already holds. So row two fails
    // because the first denies writing, and row four because the second denies it while the first
    // can write. The last row fails although the first denies nothing, since creating wants the
    // file exclusively.
    const Case cases[] = {
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
        {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmCreate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        TFileStream first(name, c.first);
        if (c.allowed) {
            // The temporary stream closes at the end of the statement, so it holds no share when
            // the next row starts.
            EXPECT_NO_THROW(TFileStream(name, c.second));
        } else {
            try {
                TFileStream second(name, c.second);
                // FAIL returns from the test at once, so the rows after a wrongly allowed open are
                // not tried.
                FAIL() << "second open allowed";
            } catch (const EStreamError& e) {
                // Catching the base class covers both kinds of failure, as one row creates the
                // file while the others open it.
                EXPECT_NE(e.Message().find("\"" + name + "\""), AnsiString::npos) << e.Message();
            }
        }
    }
    // Closing releases the share: nothing is held any more.
    TFileStream again(name, fmOpenReadWrite | fmShareExclusive);
}

TEST_F(StreamFileTest, NamesAreFoundWithoutRegardToCase) {
    {
        TFileStream f(Path("Mixed.DAT"), fmCreate);
        f.WriteBuffer("m", 1);
    }
    // On a case-sensitive file system the exact name does not exist, so the open has to find
    // "Mixed.DAT" by comparing names without case. Size 1 shows it is that file.
    TFileStream f(Path("mixed.dat"), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.Size(), 1);
}

} // namespace
