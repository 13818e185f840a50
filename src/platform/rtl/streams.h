#pragma once
// Byte streams: the abstract stream with 64-bit positions, a growable memory stream, a file stream and
// a stream over a text.

#include <functional>
#include <vector>

#include "platform/rtl/classes.h"

enum TSeekOrigin {
    soBeginning = 0,
    soCurrent = 1,
    soEnd = 2,
    soFromBeginning = 0,
    soFromCurrent = 1,
    soFromEnd = 2,
};

// File open modes: one access mode, optionally or-ed with one share mode. fmCreate creates or empties
// the file and opens it for reading and writing; it may be or-ed with a share mode too.
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;
constexpr Word fmCreate = 0xFF00;

class TStream : public TObject {
public:
    // Answers the number of bytes read or written (0 at the end or on failure).
    virtual Int64 Read(void* buffer, Int64 count) = 0;
    virtual Int64 Write(const void* buffer, Int64 count) = 0;
    // Answers the new position.
    virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

    Int64 Position() { return Seek(0, soCurrent); }
    void SetPosition(Int64 pos) { Seek(pos, soBeginning); }
    virtual Int64 Size();
    virtual void SetSize(Int64 newSize);

    // Exactly count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, Int64 count);
    void WriteBuffer(const void* buffer, Int64 count);
    // Copies count bytes from the source's position; count 0 copies the whole source from its start.
    // Answers the number of bytes copied.
    Int64 CopyFrom(TStream& source, Int64 count);
};

// A stream over a block of memory that grows as it is written. Writing past the end fills the gap with
// zero bytes.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return static_cast<Int64>(fData.size()); }
    // Keeps the position unless it lies beyond the new end, where it moves to the end.
    void SetSize(Int64 newSize) override;

    void* Memory() { return fData.data(); }
    const void* Memory() const { return fData.data(); }
    void Clear();
    // The whole of the source from its start (or of the file), replacing the content; position 0.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const AnsiString& fileName);
    // The whole content, whatever the position.
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const AnsiString& fileName) const;

private:
    std::vector<Byte> fData;
    Int64 fPosition = 0;
};

// A stream over a file on disk. The name is program text ('\' separators allowed); failures raise
// EFCreateError "Cannot create file "<name>". <reason>" or EFOpenError "Cannot open file "<name>". <reason>".
class TFileStream : public TStream {
public:
    TFileStream(const AnsiString& fileName, Word mode);
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    ~TFileStream() override;

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    // Keeps the position unless it lies beyond the new end, where it moves to the end.
    void SetSize(Int64 newSize) override;

    const AnsiString& FileName() const { return fFileName; }
    int Handle() const { return fHandle; }

private:
    AnsiString fFileName;
    int fHandle = -1;
    std::function<void(int)> fClose;
};

// How TFileStream opens and closes files at the operating system. The file layer installs its own pair
// to enforce share modes between openers; the default opens with plain POSIX calls. Open gets the
// program's file name and the full mode (fmCreate or an access mode, or-ed with a share mode) and answers
// a descriptor, or -1 with an errno value in error.
struct TFileStreamOpener {
    std::function<int(const AnsiString& fileName, Word mode, int& error)> Open;
    std::function<void(int handle)> Close;
};
// Installs an opener; an opener with empty functions restores the default. Answers the previous one.
TFileStreamOpener SetFileStreamOpener(TFileStreamOpener opener);

// A stream over a text held in memory. Writing overwrites and extends like a memory stream.
class TStringStream : public TStream {
public:
    explicit TStringStream(AnsiString data = AnsiString()) : fData(std::move(data)) {}

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return static_cast<Int64>(fData.size()); }
    void SetSize(Int64 newSize) override;

    const AnsiString& DataString() const { return fData; }
    // Up to count bytes from the position.
    AnsiString ReadString(Int64 count);
    void WriteString(const AnsiString& s) { Write(s.data(), static_cast<Int64>(s.size())); }

private:
    AnsiString fData;
    Int64 fPosition = 0;
};
