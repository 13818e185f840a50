#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace detail {
// Stand-ins until the shared text and file routines are available.

// Windows-1252 bytes 0x80..0x9F as Unicode; 0 marks the five unassigned ones (kept as U+0080 + n).
static const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The operating system's form of a program file name: UTF-8 with '/' separators.
std::string OsFileName(const AnsiString& name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += '/';
        } else if (c < 0x80) {
            out += ch;
        } else {
            char32_t u = c;
            if (c < 0xA0 && kCp1252High[c - 0x80] != 0) u = kCp1252High[c - 0x80];
            if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            }
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

static AnsiString ErrorText(int error) {
    return std::strerror(error);
}

static int DefaultOpen(const AnsiString& fileName, Word mode, int& error) {
    int flags = O_CLOEXEC;
    if ((mode & fmCreate) == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 3) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
        }
    }
    // Share modes are enforced by the file layer's opener; plain opens share freely.
    int fd = ::open(OsFileName(fileName).c_str(), flags, 0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = EISDIR;
        return -1;
    }
    return fd;
}

static void DefaultClose(int fd) {
    ::close(fd);
}

static std::mutex openerLock;
static TFileStreamOpener& CurrentOpener() {
    static TFileStreamOpener opener{DefaultOpen, DefaultClose};
    return opener;
}

static TFileStreamOpener GetOpener() {
    std::lock_guard<std::mutex> guard(openerLock);
    return CurrentOpener();
}

// Shared by the streams that keep their bytes in a growable block (a byte vector or a text).
template <class Buffer> static Int64 BufferRead(const Buffer& data, Int64 pos, void* buffer, Int64 count) {
    Int64 size = static_cast<Int64>(data.size());
    if (pos < 0 || count <= 0 || pos >= size) return 0;
    Int64 n = std::min(count, size - pos);
    std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
    return n;
}

template <class Buffer> static Int64 BufferWrite(Buffer& data, Int64 pos, const void* buffer, Int64 count) {
    if (pos < 0 || count <= 0) return 0;
    Int64 end = pos + count;
    if (end > static_cast<Int64>(data.size())) data.resize(static_cast<size_t>(end));
    std::memcpy(data.data() + pos, buffer, static_cast<size_t>(count));
    return count;
}

static Int64 BufferSeek(Int64 size, Int64& pos, Int64 offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning:
        pos = offset;
        break;
    case soCurrent:
        pos += offset;
        break;
    case soEnd:
        pos = size + offset;
        break;
    }
    return pos;
}
} // namespace detail

// ---------------------------------------------------------------------------------------------------
// TStream

Int64 TStream::Size() {
    Int64 pos = Seek(0, soCurrent);
    Int64 size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(Int64) {}

void TStream::ReadBuffer(void* buffer, Int64 count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, Int64 count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

Int64 TStream::CopyFrom(TStream& source, Int64 count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr Int64 kChunk = 64 * 1024;
    std::vector<Byte> buffer(static_cast<size_t>(std::min(count, kChunk)));
    Int64 left = count;
    while (left > 0) {
        Int64 n = std::min(left, kChunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// TMemoryStream

Int64 TMemoryStream::Read(void* buffer, Int64 count) {
    Int64 n = detail::BufferRead(fData, fPosition, buffer, count);
    fPosition += n;
    return n;
}

Int64 TMemoryStream::Write(const void* buffer, Int64 count) {
    Int64 n = detail::BufferWrite(fData, fPosition, buffer, count);
    fPosition += n;
    return n;
}

Int64 TMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
    return detail::BufferSeek(Size(), fPosition, offset, origin);
}

void TMemoryStream::SetSize(Int64 newSize) {
    fData.resize(static_cast<size_t>(std::max<Int64>(newSize, 0)));
    if (fPosition > Size()) fPosition = Size();
}

void TMemoryStream::Clear() {
    fData.clear();
    fData.shrink_to_fit();
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    Int64 size = stream.Size();
    SetSize(size);
    if (size != 0) stream.ReadBuffer(fData.data(), size);
    fPosition = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TMemoryStream::SaveToStream(TStream& stream) const {
    if (!fData.empty()) stream.WriteBuffer(fData.data(), static_cast<Int64>(fData.size()));
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------------
// TFileStream

TFileStreamOpener SetFileStreamOpener(TFileStreamOpener opener) {
    std::lock_guard<std::mutex> guard(detail::openerLock);
    TFileStreamOpener previous = detail::CurrentOpener();
    if (!opener.Open || !opener.Close) opener = TFileStreamOpener{detail::DefaultOpen, detail::DefaultClose};
    detail::CurrentOpener() = std::move(opener);
    return previous;
}

TFileStream::TFileStream(const AnsiString& fileName, Word mode) : fFileName(fileName) {
    TFileStreamOpener opener = detail::GetOpener();
    int error = 0;
    fHandle = opener.Open(fileName, mode, error);
    fClose = opener.Close;
    if (fHandle < 0) {
        AnsiString reason = detail::ErrorText(error);
        if ((mode & fmCreate) == fmCreate)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    // Closed through the same opener that opened it, so the file layer can drop its share record.
    if (fHandle >= 0) fClose(fHandle);
}

Int64 TFileStream::Read(void* buffer, Int64 count) {
    auto* p = static_cast<char*>(buffer);
    Int64 done = 0;
    while (done < count) {
        ssize_t n = ::read(fHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

Int64 TFileStream::Write(const void* buffer, Int64 count) {
    auto* p = static_cast<const char*>(buffer);
    Int64 done = 0;
    while (done < count) {
        ssize_t n = ::write(fHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
    int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
    return ::lseek(fHandle, static_cast<off_t>(offset), whence);
}

void TFileStream::SetSize(Int64 newSize) {
    Int64 pos = Position();
    if (::ftruncate(fHandle, static_cast<off_t>(newSize)) != 0)
        throw EOSError("Cannot set the size of file \"" + fFileName + "\". " + detail::ErrorText(errno));
    if (pos > newSize) Seek(0, soEnd);
}

// ---------------------------------------------------------------------------------------------------
// TStringStream

Int64 TStringStream::Read(void* buffer, Int64 count) {
    Int64 n = detail::BufferRead(fData, fPosition, buffer, count);
    fPosition += n;
    return n;
}

Int64 TStringStream::Write(const void* buffer, Int64 count) {
    Int64 n = detail::BufferWrite(fData, fPosition, buffer, count);
    fPosition += n;
    return n;
}

Int64 TStringStream::Seek(Int64 offset, TSeekOrigin origin) {
    return detail::BufferSeek(Size(), fPosition, offset, origin);
}

void TStringStream::SetSize(Int64 newSize) {
    fData.resize(static_cast<size_t>(std::max<Int64>(newSize, 0)));
    if (fPosition > Size()) fPosition = Size();
}

AnsiString TStringStream::ReadString(Int64 count) {
    AnsiString s(static_cast<size_t>(std::max<Int64>(0, std::min(count, Size() - fPosition))), '\0');
    s.resize(static_cast<size_t>(Read(s.data(), static_cast<Int64>(s.size()))));
    return s;
}
