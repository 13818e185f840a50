#pragma once
// The stream through which a BLOB field of an engine dataset is read and written in the record being
// browsed or edited. It works on the BLOB value open in the dataset's active record buffer: reads and
// writes go to the cursor's BLOB calls at the stream's position. What is written stays in the record
// buffer until the record is posted or cancelled.

#include "engine/access/vantor_dataset.h"

class TVANTORBlobStream : public TStream {
public:
    // Mode bmWrite starts with an empty value. Writing needs a field that may be modified and, on a
    // cursor dataset, the edit, insert or set-key state.
    TVANTORBlobStream(TBlobField* field, TBlobStreamMode mode);
    ~TVANTORBlobStream() override;
    TVANTORBlobStream(const TVANTORBlobStream&) = delete;
    TVANTORBlobStream& operator=(const TVANTORBlobStream&) = delete;

    Int64 Read(void* buffer, Int64 count) override;
    // Nothing is written by a stream that reads only (0).
    Int64 Write(const void* buffer, Int64 count) override;
    // A position before the start (or beyond 32 bits) is refused with engine error 9998; the position
    // stays where it was.
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return GetBlobSize(); }
    void SetSize(Int64 newSize) override;
    // Cuts the value at the position.
    void Truncate();
    Integer GetBlobSize();

private:
    TBlobField* fField;
    TVANTORBaseDataSet* fDataSet;
    TRecordBuffer fBuffer = nullptr;
    Integer fFieldNo = 0;
    bool fOpened = false;
    bool fModified = false;
    bool fWritable = false;
    Integer fPosition = 0;
    // The cursor's field reference of the BLOB.
    Integer fCursorField = 0;
    bool fPhysical = false;
};
