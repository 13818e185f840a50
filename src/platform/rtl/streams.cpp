/*
 * Implements streams over memory blocks, strings and files behind one interface of Read, Write and
 * Seek. The base class builds its size query, its exact-count transfers and its copying on those
 * three calls. Block streams share the detail helpers, which work on a buffer and a position,
 * while file streams pass pieces to the file layer and leave the position to the file handle. Read
 * and Write report a short count, and ReadBuffer and WriteBuffer turn it into an exception.
 */
#include "platform/rtl/streams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <unistd.h>

#include "platform/rtl/format.h"

namespace detail {
// The largest block a stream may hold: the machine's memory. A larger one cannot be held, and asking the
// allocator for it may end the program instead of failing (as it does under AddressSanitizer).
static Int64 LargestBlock() {
    // Computed once, on first use. For example 4194304 pages of 4096 bytes give 17179869184 bytes
    // (16 GiB). If the system cannot tell, there is no limit here and the allocator decides.
    static const Int64 largest = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? Int64(pages) * pageSize : std::numeric_limits<Int64>::max();
    }();
    return largest;
}

// Resizes a stream's block, reporting a size the memory cannot hold as a stream error.
template <class Buffer> static void ResizeBuffer(Buffer& data, Int64 size) {
    if (size > LargestBlock()) throw EStreamError("Out of memory while expanding memory stream");
    try {
        // A negative size counts as 0. Added bytes are zero, and a resize that fails leaves the
        // old content in place.
        data.resize(static_cast<size_t>(std::max<Int64>(size, 0)));
    } catch (const std::bad_alloc&) {
        throw EStreamError("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
}

// Shared by the streams that keep their bytes in a growable block (a byte vector or a text).
template <class Buffer> static Int64 BufferRead(const Buffer& data, Int64 pos, void* buffer, Int64 count) {
    Int64 size = static_cast<Int64>(data.size());
    // Tested before the subtraction below, so size - pos is at least 1. With 10 bytes, position 8
    // and count 5, 2 bytes are copied.
    if (pos < 0 || count <= 0 || pos >= size) return 0;
    Int64 n = std::min(count, size - pos);
    std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
    return n;
}

template <class Buffer> static Int64 BufferWrite(Buffer& data, Int64 pos, const void* buffer, Int64 count) {
    if (pos < 0 || count <= 0) return 0;
    Int64 end = pos + count;
    // Grows just when the write passes the end. A position beyond the end leaves a gap of zeros:
    // with 4 bytes, writing 2 at position 6 gives 8 bytes, of which 4 and 5 are zero.
    if (end > static_cast<Int64>(data.size())) ResizeBuffer(data, end);
    std::memcpy(data.data() + pos, buffer, static_cast<size_t>(count));
    return count;
}

// The position is not limited to the block: it may end up negative or past the end, which
// BufferRead and BufferWrite check for. From the end, a size of 10 and an offset of -4 give 6.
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
    // The size is the position reached at the end, and the old position is then restored. A stream
    // whose Seek asks for Size needs its own Size, or the two would call each other endlessly.
    Int64 pos = Seek(0, soCurrent);
    Int64 size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// Does nothing unless overridden, so a stream without a settable size ignores the request.
void TStream::SetSize(Int64) {}

// All or an exception. After a short read the bytes that did arrive are in the buffer and the
// position has moved.
void TStream::ReadBuffer(void* buffer, Int64 count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, Int64 count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

Int64 TStream::CopyFrom(TStream& source, Int64 count) {
    // A count of 0 means the whole source from its start; other counts copy from the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr Int64 kChunk = 64 * 1024;
    std::vector<Byte> buffer(static_cast<size_t>(std::min(count, kChunk)));
    Int64 left = count;
    while (left > 0) {
        // 150000 bytes go as 65536, 65536 and 18928. If a piece fails, the exception leaves the
        // earlier pieces written.
        Int64 n = std::min(left, kChunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// TBlockStream

template <class Buffer> Int64 TBlockStream<Buffer>::Read(void* buffer, Int64 count) {
    Int64 n = detail::BufferRead(fData, fPosition, buffer, count);
    fPosition += n;
    return n;
}

template <class Buffer> Int64 TBlockStream<Buffer>::Write(const void* buffer, Int64 count) {
    Int64 n = detail::BufferWrite(fData, fPosition, buffer, count);
    fPosition += n;
    return n;
}

template <class Buffer> Int64 TBlockStream<Buffer>::Seek(Int64 offset, TSeekOrigin origin) {
    return detail::BufferSeek(Size(), fPosition, offset, origin);
}

template <class Buffer> void TBlockStream<Buffer>::SetSize(Int64 newSize) {
    detail::ResizeBuffer(fData, newSize);
    // Without this a position past the new end would make the next write fill the gap with zeros.
    if (fPosition > Size()) fPosition = Size();
}

// The member templates are defined in this file, so other files can link just to the kinds
// instantiated here. A new buffer type needs its own line.
template class TBlockStream<std::vector<Byte>>;
template class TBlockStream<AnsiString>;

// ---------------------------------------------------------------------------------------------------
// TMemoryStream

void TMemoryStream::Clear() {
    fData.clear();
    // clear alone keeps the memory reserved; this asks for it to be given back.
    fData.shrink_to_fit();
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    Int64 size = stream.Size();
    // The old content is replaced from here on, so a read that fails below does not bring it back.
    SetSize(size);
    if (size != 0) stream.ReadBuffer(fData.data(), size);
    fPosition = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

// Writes the whole block whatever this stream's position is, and starts at the target's current
// position.
void TMemoryStream::SaveToStream(TStream& stream) const {
    if (!fData.empty()) stream.WriteBuffer(fData.data(), static_cast<Int64>(fData.size()));
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) const {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const AnsiString& fileName, Cardinal mode) : fFileName(fileName) {
    // fmCreate is compared as a whole bit pattern, so a mode sharing some of its bits does not
    // create a file. Just the low byte of the mode is passed on to FileCreate.
    if ((mode & fmCreate) == fmCreate) {
        fHandle = FileCreate(fileName, mode & 0xFF);
        if (fHandle == INVALID_HANDLE_VALUE)
            throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {fileName, SysErrorMessage(GetLastError())}));
    } else {
        fHandle = FileOpen(fileName, mode);
        if (fHandle == INVALID_HANDLE_VALUE)
            throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {fileName, SysErrorMessage(GetLastError())}));
    }
}

TFileStream::~TFileStream() {
    if (fHandle != INVALID_HANDLE_VALUE) FileClose(fHandle);
}

// The file layer moves at most a 32-bit count at a time.
constexpr Int64 kMaxTransfer = Int64(1) << 30;

// Moves count bytes in pieces the file layer takes, until done or a piece comes up short.
template <class Bytes, class Transfer> static Int64 TransferAll(Bytes* p, Int64 count, Transfer transfer) {
    // With pieces of at most 1 GiB, 2.5 GiB moves as 1, 1 and 0.5 GiB.
    Int64 done = 0;
    while (done < count) {
        auto want = static_cast<Cardinal>(std::min(count - done, kMaxTransfer));
        Integer n = transfer(p + done, want);
        // Zero or a negative result ends the transfer. An error thus shows up as a count lower
        // than asked, which ReadBuffer and WriteBuffer raise.
        if (n <= 0) break;
        done += n;
        if (static_cast<Cardinal>(n) < want) break;
    }
    return done;
}

Int64 TFileStream::Read(void* buffer, Int64 count) {
    return TransferAll(static_cast<char*>(buffer), count,
                       [this](char* p, Cardinal n) { return FileRead(fHandle, p, n); });
}

Int64 TFileStream::Write(const void* buffer, Int64 count) {
    return TransferAll(static_cast<const char*>(buffer), count,
                       [this](const char* p, Cardinal n) { return FileWrite(fHandle, p, n); });
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
    // The origin is passed on as a number, so the values of TSeekOrigin must match those FileSeek
    // takes.
    return FileSeek(fHandle, offset, static_cast<Integer>(origin));
}

void TFileStream::SetSize(Int64 newSize) {
    if (!FileSetSize(fHandle, newSize))
        throw EOSError(
            Format("Cannot set the size of file \"%s\". %s", {fFileName, SysErrorMessage(GetLastError())}));
    // A cut file can leave the position past its end, so it is moved back to the end, as the block
    // streams do.
    if (Position() > newSize) Seek(0, soEnd);
}

// ---------------------------------------------------------------------------------------------------
// TStringStream

AnsiString TStringStream::ReadString(Int64 count) {
    // Limited to what is left before allocating, so a huge count costs nothing: with 10
    // characters, position 7 and count 100, room for 3 is made. A position past the end gives an
    // empty string.
    AnsiString s(static_cast<size_t>(std::max<Int64>(0, std::min(count, Size() - fPosition))), '\0');
    // Read fills the string and moves the position; the string is then cut to the count really
    // read.
    s.resize(static_cast<size_t>(Read(s.data(), static_cast<Int64>(s.size()))));
    return s;
}
