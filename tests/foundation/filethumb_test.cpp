/*
 * Tests reading the pixel size of image files from their headers and fitting an image into a
 * square. The helpers build byte strings with just enough of each format to reach the size fields,
 * and ImageSizeTest writes them to a temporary folder and compares the result. Damaged or cut
 * input is covered as well: most formats then succeed with a size of 0 by 0, while a bitmap
 * throws.
 */
#include "temp_home.h"

#include "foundation/filethumb.h"
#include "foundation/fun.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"

namespace {

std::string BE16(int v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 255)};
}
std::string LE16(int v) {
    return {static_cast<char>(v & 255), static_cast<char>(v >> 8)};
}
std::string LE32(Int64 v) {
    return LE16(static_cast<int>(v & 0xFFFF)) + LE16(static_cast<int>((v >> 16) & 0xFFFF));
}
std::string BE32(Int64 v) {
    return BE16(static_cast<int>((v >> 16) & 0xFFFF)) + BE16(static_cast<int>(v & 0xFFFF));
}

// A JPEG stream up to its frame header: an APP0 segment, a table segment, restart and fill bytes, then
// the frame marker with the size.
std::string Jpeg(int frameMarker, int width, int height) {
    std::string s = "\xFF\xD8";
    s += "\xFF\xE0" + BE16(16) + std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
    s += "\xFF\xDB" + BE16(5) + std::string("\0\x01\x02", 3);
    s += "\xFF\xFF"; // a fill byte before the next marker
    // The frame segment stores the height before the width. Its length of 11 counts its own two
    // bytes, as the segment lengths above do.
    s += std::string("\xFF") + static_cast<char>(frameMarker) + BE16(11) + "\x08" + BE16(height) +
         BE16(width) + "\x01\x01\x11\x00";
    s += "\xFF\xD9";
    return s;
}

std::string Png(Int64 width, Int64 height) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + BE32(13) + "IHDR" + BE32(width) + BE32(height) +
           std::string("\x08\x02\0\0\0", 5) + BE32(0);
}

// Logical screen with an optional global table of 2^bits entries, a comment extension holding a ','
// only when asked, then the image descriptor.
std::string Gif(int width, int height, int tableBits, bool commaInExtension = false) {
    std::string s = "GIF89a" + LE16(999) + LE16(999);
    // The top bit announces a colour table and the low bits hold its size less one: 8 bits give
    // 0x87 and 3 * 256 = 768 bytes of table.
    s += static_cast<char>(tableBits ? 0x80 | (tableBits - 1) : 0);
    s += std::string("\0\0", 2);
    if (tableBits) s += std::string(3 * (1 << tableBits), '\x01');
    // With the extension, a reader that starts at the first comma is three bytes early. For a 16
    // by 9 image it takes 00 00 as the width and 00 10 as the height, which is 0 by 4096.
    if (commaInExtension) s += std::string("\x21\xFE\x02,,\0", 6);
    s += "," + LE16(0) + LE16(0) + LE16(width) + LE16(height) + std::string("\0\0", 2);
    return s + ";";
}

std::string Bmp(int width, int height) {
    // The 40-byte info header has 16 bytes of fields here, and 24 zero bytes fill the rest.
    std::string info = LE32(40) + LE32(width) + LE32(height) + LE16(1) + LE16(24) + std::string(24, '\0');
    return "BM" + LE32(14 + 40) + LE32(0) + LE32(54) + info;
}

class ImageSizeTest : public TempHome {
protected:
    AnsiString File(const std::string& name, const std::string& bytes) {
        Write(dir + "/" + name, bytes);
        return FromOSPath(dir + "/" + name);
    }
    void Expect(const AnsiString& file, bool ok, int width, int height) {
        // Both start at 77, so a call that fails without setting them to 0 is noticed.
        Word w = 77, h = 77;
        EXPECT_EQ(GetImageSize(file, w, h), ok) << file;
        EXPECT_EQ(w, width) << file;
        EXPECT_EQ(h, height) << file;
    }
};

TEST_F(ImageSizeTest, JpegFramesOfEveryKind) {
    Expect(File("base.jpg", Jpeg(0xC0, 640, 480)), true, 640, 480);
    Expect(File("ext.JPG", Jpeg(0xC1, 10, 20)), true, 10, 20);
    // Progressive and other frame kinds report their real size.
    Expect(File("prog.jpg", Jpeg(0xC2, 1024, 768)), true, 1024, 768);
    Expect(File("arith.jpg", Jpeg(0xC9, 33, 44)), true, 33, 44);
    Expect(File("four.jpeg", Jpeg(0xC0, 640, 480)), false, 0, 0);
    Expect(File("bad.jpg", "\xFF\xD9 not a jpeg"), true, 0, 0);
    // A segment length below 2 ends the reading instead of looping.
    Expect(File("loop.jpg", std::string("\xFF\xD8\xFF\xE0\0\0", 6)), true, 0, 0);
    // The first 33 bytes end just after the length of the frame segment, so the size itself is
    // missing.
    Expect(File("cut.jpg", Jpeg(0xC0, 640, 480).substr(0, 33)), true, 0, 0);
}

TEST_F(ImageSizeTest, PngGifAndBmp) {
    // The result is a 16-bit Word, so a width of 70000 comes back as 70000 - 65536 = 4464.
    Expect(File("a.png", Png(70000, 10)), true, 4464, 10);
    Expect(File("b.png", "not a png at all, no"), true, 0, 0);
    Expect(File("t.gif", Gif(320, 200, 8)), true, 320, 200);
    Expect(File("n.gif", Gif(16, 9, 0)), true, 16, 9);
    // The first ',' counts, even inside an extension block.
    Expect(File("c.gif", Gif(16, 9, 0, true)), true, 0, 16 << 8);
    Expect(File("x.gif", "PNG no"), true, 0, 0);
    // A negative height marks a bitmap stored from the top down; its size is the absolute value.
    Expect(File("p.bmp", Bmp(31, -17)), true, 31, 17);
    Word w = 0, h = 0;
    const AnsiString bad = File("bad.bmp", "hello, not a bitmap");
    EXPECT_THROW(GetImageSize(bad, w, h), EReadError);
    Expect("", false, 0, 0);
    Expect(FromOSPath(dir + "/none.png"), false, 0, 0);
    Expect(File("t.tif", "II*"), false, 0, 0);
    Word size = 0;
    EXPECT_TRUE(GetImageMaxSize(FromOSPath(dir + "/t.gif"), size));
    // The larger side of the 320 by 200 image written above.
    EXPECT_EQ(size, 320);
}

TEST_F(ImageSizeTest, SupportedExtensions) {
    for (const char* e : {"jpg", ".JPG", "png", ".Gif", "bmp"})
        EXPECT_TRUE(IsImageExtSupported(e)) << e;
    for (const char* e : {"", ".", "jpeg", "tif"})
        EXPECT_FALSE(IsImageExtSupported(e)) << e;
}

TEST_F(ImageSizeTest, FitImageTreatsAZeroSideAsNoSize) {
    int w = 10, h = 50;
    // The longer side takes the limit and the other follows the ratio: 300 * 100 / 400 = 75.
    EXPECT_TRUE(FitImage(File("l.png", Png(400, 300)), w, h, 100));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 75);
    EXPECT_TRUE(FitImage(File("p.png", Png(300, 400)), w, h, 100));
    EXPECT_EQ(w, 75);
    EXPECT_EQ(h, 100);
    EXPECT_TRUE(FitImage(File("prog.jpg", Jpeg(0xC2, 400, 300)), w, h, 100));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 75);
    // No size: landscape with ratio 1.5, never a division by zero.
    EXPECT_FALSE(FitImage(File("z.png", Png(0, 300)), w, h, 90));
    EXPECT_EQ(w, 90);
    EXPECT_EQ(h, 60);
    // GetImageSize throws on such a bitmap, but FitImage reports false and still sets the fallback
    // size, 90 by 90 / 1.5 = 60.
    EXPECT_FALSE(FitImage(File("bad.bmp", "nope"), w, h, 90));
    EXPECT_FALSE(FitImage("", w, h, 90));
    EXPECT_EQ(h, 60);
}

} // namespace
