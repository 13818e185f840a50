/*
 * Binds a stream to the BLOB value that a cursor keeps in the dataset's active record buffer. The
 * constructor finds the buffer and the cursor's field reference, opens the value and settles
 * whether writing is allowed; reads and writes then go through the cursor at one shared position.
 * Without a buffer, cursor or reference the stream stays unopened, so reads and writes return 0
 * and the size is 0. On destruction the field's modified flag decides whether the value is
 * released or stays in the record.
 */
#include "engine/access/vantor_blob_stream.h"

#include <limits>

#include "engine/storage/engine_errors.h"

TVANTORBlobStream::TVANTORBlobStream(TBlobField* field, TBlobStreamMode mode)
    : fField(field), fDataSet(dynamic_cast<TVANTORBaseDataSet*>(field->DataSet())) {
    if (!fDataSet) DatabaseErrorFmt(SDataSetMissing, {field->DisplayName()});
    fFieldNo = field->FieldNo();
    if (!fDataSet->GetActiveRecBuf(fBuffer)) return;
    TDataCursor* cursor = fDataSet->Handle();
    if (!cursor || !fDataSet->BlobFieldReference(fFieldNo, fCursorField, fPhysical)) return;
    const TDataSetState state = fDataSet->State();
    // In these two states the value is opened here and freed by the destructor whatever the
    // field's modified flag says.
    const bool snapshot = state == dsFilter || state == dsOldValue;
    Byte openMode = BlobOpenRead;
    if (mode != bmRead) {
        if (field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, fDataSet);
        const bool editing = state == dsEdit || state == dsInsert || state == dsSetKey;
        if (!editing && dynamic_cast<TVANTORDataSet*>(fDataSet)) DatabaseError(SNotEditing, fDataSet);
        // Another engine dataset that is not editing reads only.
        if (editing)
            openMode = BlobOpenReadWrite;
        else
            mode = bmRead;
    }
    // A value this record already changed is open in the record buffer and used as it is.
    if (snapshot || !field->Modified()) cursor->OpenBlob(fCursorField, fBuffer, openMode, fPhysical);
    fOpened = true;
    fWritable = mode != bmRead;
    // The position is still 0, so the whole value is cut, and the stream counts as modified even
    // if nothing is written afterwards.
    if (mode == bmWrite) Truncate();
}

TVANTORBlobStream::~TVANTORBlobStream() {
    if (!fOpened) return;
    try {
        // Must precede the test below: with the flag set, a written value stays open in the record
        // (filter and old-value states aside), while one that was only read is freed.
        if (fModified) fField->SetModified(true);
        const TDataSetState state = fDataSet->State();
        if (state == dsFilter || state == dsOldValue || !fField->Modified())
            fDataSet->Handle()->FreeBlob(fCursorField, fBuffer, fPhysical);
        if (fModified) fDataSet->Notify(deFieldChange, reinterpret_cast<std::intptr_t>(fField));
    } catch (...) {
        // An exception leaving a destructor would end the program, so a failure goes to the
        // dataset's handler and whatever that throws is dropped.
        try {
            fDataSet->InternalHandleException();
        } catch (...) {
        }
    }
}

Int64 TVANTORBlobStream::Read(void* buffer, Int64 count) {
    if (!fOpened || count <= 0) return 0;
    const Integer wanted = Integer(std::min<Int64>(count, std::numeric_limits<Integer>::max()));
    const Integer read = fDataSet->Handle()->GetBlob(fCursorField, fBuffer, fPosition, buffer, wanted, fPhysical);
    fPosition += read;
    return read;
}

Int64 TVANTORBlobStream::Write(const void* buffer, Int64 count) {
    // A stream that reads only writes nothing and changes nothing: a field marked modified would keep
    // its value open in the record after the stream is gone.
    if (!fOpened || !fWritable || count <= 0) return 0;
    // Keeps the end of the write within 32 bits: at position 2147483000 a count of 1000 is cut to
    // 647, and the caller learns this from the result.
    const Integer length = Integer(std::min<Int64>(count, std::numeric_limits<Integer>::max() - Int64(fPosition)));
    fDataSet->Handle()->PutBlob(fCursorField, fBuffer, fPosition, buffer, length, fPhysical);
    fPosition += length;
    fModified = true;
    return length;
}

Int64 TVANTORBlobStream::Seek(Int64 offset, TSeekOrigin origin) {
    Int64 target = offset;
    if (origin == soCurrent)
        target = Int64(fPosition) + offset;
    else if (origin == soEnd)
        target = Int64(GetBlobSize()) + offset;
    // A position outside the value's range would reach the cursor's BLOB calls as a negative offset.
    if (target < 0 || target > std::numeric_limits<Integer>::max()) {
        // Seek also runs on an unopened stream, where the dataset may have no cursor to name the
        // table.
        const AnsiString table = fDataSet->Handle() ? fDataSet->Handle()->GetProperTableName() : AnsiString();
        Engine()->Core().RaiseError(VANTOR_INVALIDBLOBOFFSET, "", "", "", table, fField->FieldName());
    }
    fPosition = Integer(target);
    return fPosition;
}

void TVANTORBlobStream::SetSize(Int64 newSize) {
    if (!fOpened || !fWritable) return;
    if (newSize < 0 || newSize > std::numeric_limits<Integer>::max()) {
        Engine()->Core().RaiseError(VANTOR_INVALIDBLOBLEN, "", "", "", fDataSet->Handle()->GetProperTableName(),
                                    fField->FieldName());
    }
    const Integer size = Integer(newSize);
    const Integer current = GetBlobSize();
    if (size == current) return;
    // Growing puts zero bytes at the new end, shrinking cuts there; the stream position does not
    // move in either case.
    if (size > current)
        fDataSet->Handle()->PutBlob(fCursorField, fBuffer, size, nullptr, 0, fPhysical);
    else
        fDataSet->Handle()->TruncateBlob(fCursorField, fBuffer, size, fPhysical);
    fModified = true;
}

void TVANTORBlobStream::Truncate() {
    if (!fOpened || !fWritable) return;
    fDataSet->Handle()->TruncateBlob(fCursorField, fBuffer, fPosition, fPhysical);
    fModified = true;
}

Integer TVANTORBlobStream::GetBlobSize() {
    if (!fOpened) return 0;
    return fDataSet->Handle()->GetBlobSize(fCursorField, fBuffer, fPhysical);
}
