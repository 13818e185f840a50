#pragma once
// Byte streams: the abstract stream with 64-bit positions, a growable memory stream, a file stream and
// a stream over a text.

#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"

enum TSeekOrigin {
    soBeginning = 0,
    soCurrent = 1,
    soEnd = 2,
    soFromBeginning = 0,
    soFromCurrent = 1,
    soFromEnd = 2,
};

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

// The reading, writing and seeking shared by the streams that keep their bytes in one growable block
// (a byte vector or a text). Writing past the end fills the gap with zero bytes.
template <class Buffer> class TBlockStream : public TStream {
public:
    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return static_cast<Int64>(fData.size()); }
    // Keeps the position unless it lies beyond the new end, where it moves to the end.
    void SetSize(Int64 newSize) override;

protected:
    TBlockStream() = default;
    explicit TBlockStream(Buffer data) : fData(std::move(data)) {}

    Buffer fData;
    Int64 fPosition = 0;
};

extern template class TBlockStream<std::vector<Byte>>;
extern template class TBlockStream<AnsiString>;

// A stream over a block of memory that grows as it is written. Writing past the end fills the gap with
// zero bytes.
class TMemoryStream : public TBlockStream<std::vector<Byte>> {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    void* Memory() { return fData.data(); }
    const void* Memory() const { return fData.data(); }
    void Clear();
    // The whole of the source from its start (or of the file), replacing the content; position 0.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const AnsiString& fileName);
    // The whole content, whatever the position.
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const AnsiString& fileName) const;
};

// A stream over a file on disk, opened through the file layer: the name is program text ('\' separators
// allowed, found without regard to case) and mode is fmCreate or an access mode, either or-ed with a share
// mode that other openers of the file are held to. Failures raise EFCreateError
// "Cannot create file "<name>". <reason>" or EFOpenError "Cannot open file "<name>". <reason>".
class TFileStream : public TStream {
public:
    TFileStream(const AnsiString& fileName, Cardinal mode);
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    ~TFileStream() override;

    Int64 Read(void* buffer, Int64 count) override;
    Int64 Write(const void* buffer, Int64 count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    // Keeps the position unless it lies beyond the new end, where it moves to the end.
    void SetSize(Int64 newSize) override;

    const AnsiString& FileName() const { return fFileName; }
    THandle Handle() const { return fHandle; }

private:
    AnsiString fFileName;
    THandle fHandle = INVALID_HANDLE_VALUE;
};

// A stream over a text held in memory. Writing overwrites and extends like a memory stream.
class TStringStream : public TBlockStream<AnsiString> {
public:
    explicit TStringStream(AnsiString data = AnsiString()) : TBlockStream(std::move(data)) {}

    const AnsiString& DataString() const { return fData; }
    // Up to count bytes from the position.
    AnsiString ReadString(Int64 count);
    void WriteString(const AnsiString& s) { Write(s.data(), static_cast<Int64>(s.size())); }
};
