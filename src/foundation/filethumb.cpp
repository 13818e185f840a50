// Picture sizes from file headers.

#include "foundation/filethumb.h"

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

// A read-only file read byte by byte through a small buffer.
class TByteReader {
public:
    explicit TByteReader(const AnsiString& name) : fHandle(FileOpen(name, fmOpenRead | fmShareDenyNone)) {}
    ~TByteReader() {
        if (fHandle != INVALID_HANDLE_VALUE) FileClose(fHandle);
    }
    // A copy would close the same handle a second time.
    TByteReader(const TByteReader&) = delete;
    TByteReader& operator=(const TByteReader&) = delete;

    bool Ok() const { return fHandle != INVALID_HANDLE_VALUE; }
    // The next byte, or -1 at the end.
    int Next() {
        // Equal positions mean that the buffer is used up, which also holds at the start. A failed
        // read leaves them equal, so a later call asks the file again instead of giving old bytes.
        if (fPos == fLen) {
            if (!Ok()) return -1;
            const Integer got = FileRead(fHandle, fBuf, sizeof fBuf);
            if (got <= 0) return -1;
            fLen = static_cast<std::size_t>(got);
            fPos = 0;
        }
        return static_cast<unsigned char>(fBuf[fPos++]);
    }
    bool Read(unsigned char* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const int b = Next();
            if (b < 0) return false;
            out[i] = static_cast<unsigned char>(b);
        }
        return true;
    }
    bool Skip(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (Next() < 0) return false;
        return true;
    }
    // A big-endian 16-bit word, or -1 at the end.
    int Word16BE() {
        const int hi = Next();
        const int lo = Next();
        return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
    }

private:
    THandle fHandle;
    char fBuf[4096];
    std::size_t fLen = 0;
    std::size_t fPos = 0;
};

Word LE16(const unsigned char* p) {
    return static_cast<Word>(p[0] | (p[1] << 8));
}
Word BE16(const unsigned char* p) {
    return static_cast<Word>((p[0] << 8) | p[1]);
}

// Start-of-frame markers of every coding kind: baseline, extended, progressive and lossless, Huffman
// or arithmetic coded. C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) are not.
bool IsFrameMarker(int c) {
    return c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
}

} // namespace

// Walks the marker segments up to the first frame header. True means that the file starts as a
// JPEG; the size stays 0 by 0 when no frame header is found or the file ends too early.
bool ReadJpegSize(const AnsiString& fileName, Word& width, Word& height) {
    width = height = 0;
    TByteReader in(fileName);
    if (in.Next() != 0xFF || in.Next() != 0xD8) return false;
    int m = in.Next();
    while (m == 0xFF) {
        const int c = in.Next();
        if (c < 0) break;
        if (c == 0xFF) continue; // fill byte
        if (IsFrameMarker(c)) {
            // Segment length and sample precision, then height and width.
            if (!in.Skip(3)) break;
            const int h = in.Word16BE();
            const int w = in.Word16BE();
            if (h >= 0 && w >= 0) {
                height = static_cast<Word>(h);
                width = static_cast<Word>(w);
            }
            break;
        }
        // m is still FF here, so the loop goes on. The FF that opens the next marker is then read
        // as c and passed over like a fill byte.
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue; // markers without a segment
        // The length counts its own two bytes, so a segment of length 16 has 14 more to skip, and
        // a length below 2 cannot be valid.
        const int len = in.Word16BE();
        if (len < 2 || !in.Skip(static_cast<std::size_t>(len - 2))) break;
        m = in.Next();
    }
    return true;
}

bool ReadPngSize(const AnsiString& fileName, Word& width, Word& height) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    width = height = 0;
    TByteReader in(fileName);
    unsigned char head[24];
    if (!in.Read(head, 8)) return false;
    for (int i = 0; i < 8; ++i)
        if (head[i] != sig[i]) return false;
    // After the signature come the length and type of the first chunk, then width and height at
    // offsets 16 and 20, four bytes each with the high byte first. Their lower halves, at 18 and
    // 22, fill a Word.
    if (in.Read(head + 8, 16)) {
        width = BE16(head + 18);
        height = BE16(head + 22);
    }
    return true;
}

bool ReadGifSize(const AnsiString& fileName, Word& width, Word& height) {
    width = height = 0;
    TByteReader in(fileName);
    unsigned char head[13];
    if (!in.Read(head, 13) || head[0] != 'G' || head[1] != 'I' || head[2] != 'F') return false;
    if (head[10] & 0x80) {
        // The low three bits give the size of the global colour table: 7 means 256 entries of
        // three bytes, so 768 to skip. If the file ends inside the table, the result is true with
        // a size of 0 by 0.
        if (!in.Skip(3u * (1u << ((head[10] & 7) + 1)))) return true;
    }
    for (int b = in.Next(); b >= 0; b = in.Next()) {
        if (b != 0x2C) continue;
        unsigned char d[10];
        if (in.Read(d, 10)) {
            // The four bytes before the width are the left and top position of the image.
            width = LE16(d + 4);
            height = LE16(d + 6);
        }
        break;
    }
    return true;
}

void ReadBmpSize(const AnsiString& fileName, Word& width, Word& height) {
    width = height = 0;
    TByteReader in(fileName);
    unsigned char h[26];
    if (!in.Read(h, 18) || h[0] != 'B' || h[1] != 'M') throw EReadError("Bitmap image is not valid");
    const DWord infoSize = h[14] | (h[15] << 8) | (h[16] << 16) | (static_cast<DWord>(h[17]) << 24);
    // A header of 12 bytes is the old core form, which holds 16-bit sizes. Headers from 40 bytes
    // on hold signed 32-bit ones.
    if (infoSize == 12) {
        if (!in.Read(h + 18, 4)) throw EReadError("Bitmap image is not valid");
        width = LE16(h + 18);
        height = LE16(h + 20);
        return;
    }
    if (infoSize < 40 || !in.Read(h + 18, 8)) throw EReadError("Bitmap image is not valid");
    auto le32 = [](const unsigned char* p) {
        return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                         (static_cast<DWord>(p[3]) << 24));
    };
    const std::int32_t w = le32(h + 18);
    const std::int32_t hh = le32(h + 22); // negative for top-down bitmaps
    if (w <= 0 || hh == 0) throw EReadError("Bitmap image is not valid");
    width = static_cast<Word>(w);
    // Widened before the sign is changed, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    height = static_cast<Word>(hh < 0 ? -static_cast<Int64>(hh) : hh);
}

bool IsImageExtSupported(const AnsiString& ext) {
    AnsiString e = ext;
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    return SameText(e, "jpg") || SameText(e, "png") || SameText(e, "gif") || SameText(e, "bmp");
}

// The extension, not the content, picks the reader, and the readers' own results are not passed
// on, so true can come with a size of 0 by 0. An EReadError from ReadBmpSize goes through to the
// caller.
bool GetImageSize(const AnsiString& fileName, Word& width, Word& height) {
    width = height = 0;
    if (fileName.empty() || !FileExists(fileName)) return false;
    const AnsiString ext = LowerCase(ExtractFileExt(fileName));
    if (ext == ".jpg") {
        ReadJpegSize(fileName, width, height);
    } else if (ext == ".png") {
        ReadPngSize(fileName, width, height);
    } else if (ext == ".gif") {
        ReadGifSize(fileName, width, height);
    } else if (ext == ".bmp") {
        ReadBmpSize(fileName, width, height);
    } else {
        return false;
    }
    return true;
}

bool GetImageMaxSize(const AnsiString& fileName, Word& size) {
    Word w = 0, h = 0;
    const bool ok = GetImageSize(fileName, w, h);
    size = ok ? (w > h ? w : h) : 0;
    return ok;
}
