// The data port's cursor requests: cursors made, opened, positioned and closed, records read and written
// one at a time or in blocks, BLOB values, ranges, lookups, locks and the table's read-only information.
// Every reply that moves the cursor ends with the cursor information block from which the client mirrors
// the cursor.

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/field_mapping.h"
#include "engine/cursor/remote_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "engine/storage/engine_text.h"

namespace {

// A value read from the request into a buffer of the given room, zero-filled behind a shorter field.
std::vector<Byte> UnpackBuffer(TFieldReader& request, Integer room) {
    // At least one byte, so data() gives a usable pointer even when the room is 0, as it can be
    // for a cursor without a record layout.
    std::vector<Byte> buffer(std::size_t(std::max(room, 1)), 0);
    request.Unpack(buffer.data(), room);
    return buffer;
}

// Reads N records of a block request only when the reply can hold them all.
void CheckBlockCount(Cardinal count, Integer recordSize, Integer bookmarkSize, Cardinal maxMessage) {
    // Computed in 64 bits, since the count comes from the client and a 32-bit product could wrap
    // to a small number. For example, 1000 records of 200 bytes with bookmarks of 56 give 1000 *
    // 264 = 264000 bytes to compare with the message limit.
    UInt64 bytes = UInt64(count) * UInt64(recordSize + bookmarkSize + 8);
    if (bytes > maxMessage)
        RaiseBadMessage();
}

} // namespace

// The BLOB values that travel with an append or a change: per value the handle of one of the cursor's
// open values, the client's temporary mark, the size and the bytes. Each goes into its value, which the
// record's field then names.
void TServerThread::UnpackBlobBuffers(TServerSession&, TDataCursor& cursor, Byte* record) {
    TFieldReader& request = Request();
    Cardinal count = request.UnpackCardinal();
    // Each entry must go to a value the cursor already has open, so a larger count cannot be
    // genuine. The check also bounds the loop before anything is read.
    if (count > Cardinal(cursor.OpenBlobCount()))
        RaiseInvalidRequest();
    for (Cardinal i = 0; i < count; ++i) {
        Cardinal handle = request.UnpackCardinal();
        bool temporary = request.UnpackCardinal() != 0;
        Cardinal size = request.UnpackCardinal();
        Integer length = 0;
        const Byte* bytes = nullptr;
        // A size of 0 has no bytes field behind it on the wire. Reading one anyway would take the
        // next entry's handle for it; the value is passed on as a null pointer with length 0.
        if (size > 0) {
            bytes = request.UnpackView(length);
            // The size travels twice, as a number and as the length of the field; a message in
            // which the two differ is refused.
            if (Cardinal(length) != size)
                RaiseBadMessage();
        }
        cursor.PutBlobValue(Integer(handle), record, temporary, bytes, length);
    }
}

// The values of a record's fields that name open values, in field order: size, and the bytes when there
// are any.
void TServerThread::PackBlobBuffers(TDataCursor& cursor, Byte* record) {
    // No count goes ahead of the values. The receiver has to work out from the record, which is
    // packed before them, which fields have a value following.
    for (Integer position = 1; position <= cursor.FieldCount(); ++position) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        Integer reference = 0;
        std::memcpy(&reference, record + field.Offset + 1, 4);
        // A negative reference marks a field that names an open value. Other BLOB fields add
        // nothing to the reply, not even a size of 0.
        if (field.DataType != ntBlob || reference >= 0)
            continue;
        PackBlobValue(cursor, position, record, false);
    }
}

// An empty value is sent as its size alone, without a bytes field, which is the same convention
// UnpackBlobBuffers reads.
void TServerThread::PackBlobValue(TDataCursor& cursor, Integer field, const Byte* record, bool physical) {
    Integer size = cursor.GetBlobSize(field, record, physical);
    fCodec.PackCardinal(Cardinal(size));
    if (size > 0) {
        std::vector<Byte> bytes(static_cast<std::size_t>(size));
        cursor.GetBlob(field, record, 0, bytes.data(), size, physical);
        fCodec.Pack(bytes.data(), size);
    }
}

// A value may grow on the server only as far as a message can carry it whole.
void TServerThread::CheckBlobGrowth(TDataCursor& cursor, UInt64 size) {
    // The size is 64 bits wide so that callers can pass the sum of an offset and a count without
    // it wrapping first.
    if (size > fServer->Limits.MaxMessageSize)
        fServer->Engine().RaiseError(VANTOR_INVALIDBLOBLEN, "", "", cursor.GetProperDataDirectoryName(),
                                     cursor.GetProperTableName());
}

// Reads the client's bookmark and its two end marks and hands them to the cursor, so that the
// operation that follows starts from where the client stands. These fields come before the
// operation's own, so it must be called first.
void TServerThread::UnpackClientPosition(TDataCursor& cursor) {
    TFieldReader& request = Request();
    std::vector<Byte> bookmark = UnpackBuffer(request, MaxKeySize);
    bool bof = request.UnpackBool();
    bool eof = request.UnpackBool();
    cursor.VerifyBookmarkPosition(bookmark.data(), bof, eof);
}

// The order of these fields is the protocol: five numbers, the time of the last update, the
// table's record count, the bookmark and the two end marks. It has to describe the cursor after
// the operation, so callers pack it once the work is done.
void TServerThread::PackCursorInfo(TDataCursor& cursor) {
    // A cursor that is not open has no table to ask. The table values then go out as zeros, so the
    // block keeps the same number of fields.
    TDataTable* table = cursor.Active() ? cursor.Table() : nullptr;
    fCodec.PackCardinal(Cardinal(cursor.GetRecordNumber()));
    fCodec.PackCardinal(Cardinal(cursor.GetPhysicalRecordNumber()));
    fCodec.PackCardinal(Cardinal(cursor.GetRecordCount()));
    fCodec.PackCardinal(Cardinal(table ? table->DataFile().GetPhysicalRecords() : 0));
    fCodec.PackCardinal(Cardinal(table ? table->DataFile().GetLastAutoIncID() : 0));
    fCodec.PackDouble(table ? table->DataFile().GetLastUpdated() : 0.0);
    fCodec.PackCardinal(Cardinal(table ? table->DataFile().GetRecordCount() : 0));
    std::vector<Byte> bookmark(std::size_t(std::max(cursor.GetBookmarkSize(), 1)), 0);
    // An inactive cursor sends the zeros the buffer was filled with.
    if (cursor.Active())
        cursor.GetBookmark(bookmark.data());
    fCodec.Pack(bookmark.data(), cursor.GetBookmarkSize());
    fCodec.PackBool(cursor.Bof());
    fCodec.PackBool(cursor.Eof());
}

// The reply of a lookup: whether it found, the cursor, and the record when it was asked for.
void TServerThread::PackLookup(TDataCursor& cursor, bool found, const Byte* record) {
    // The search has finished before the reply begins, so an error raised by it cannot leave a
    // partly packed lookup reply. A null record means the client did not ask for one, and the
    // field is then left out altogether.
    BeginReply();
    fCodec.PackBool(found);
    PackCursorInfo(cursor);
    if (record)
        fCodec.Pack(record, cursor.RecordSize());
}

// Sends what the client needs to mirror the table, in a fixed order: access marks, data header,
// fields, index header, index definitions and BLOB header. The structures go out as raw bytes, so
// their layouts are part of the protocol.
void TServerThread::PackTableInfo(TServerSession& session, TDataCursor& cursor, bool markHidden) {
    TDataTable& table = *cursor.Table();
    TDataDirectory& database = cursor.Database();
    // One of the three changing rights is enough to count as writable. A user with only the insert
    // right gets false in the first flag, unless the table itself is read-only.
    bool writable = IsRightSet(database.Rights, drInsert) || IsRightSet(database.Rights, drUpdate) ||
                    IsRightSet(database.Rights, drDelete);
    fCodec.PackBool(table.ReadOnly() || !writable);
    fCodec.PackBool(table.ReadOnlyAttribute());
    TDataHeader header = table.GetDataHeader();
    fCodec.Pack(&header, DataHeaderSize);
    // Clients before 41600 do not expect this field and would read all later ones shifted by one.
    // For newer clients it is present in every case, as an empty text when the table is not
    // encrypted or the session has no matching password.
    if (fClientVersion >= 41600) {
        TDataPassword* password = header.Encrypted ? session.EngineSession().CheckForDigest(header.PasswordCheck) : nullptr;
        fCodec.PackText(password ? password->Password() : AnsiString());
    }
    // Works on a copy of each definition, because the in-memory area is changed below and the
    // table's own definition must stay as it is.
    for (TFieldDefinition field : table.DataFile().Fields()) {
        // The in-memory area belongs to the process that holds the definition; a result's working columns
        // keep their hidden mark, which the client's cursor needs to leave them out as the server's does.
        bool hidden = false;
        // The table's fields and the cursor's are matched by field number, since their positions
        // need not agree. A field the cursor does not show stays unmarked.
        if (markHidden)
            for (Integer position = 1; position <= cursor.FieldCount(); ++position)
                if (cursor.GetFieldDefinitionByPos(position).FieldNumber == field.FieldNumber)
                    hidden = field_mapping::Hidden(cursor.GetFieldDefinitionByPos(position));
        // The clearing must come before SetHidden, which would otherwise have its mark wiped out
        // again.
        std::memset(field.InMemory, 0, sizeof field.InMemory);
        field_mapping::SetHidden(field, hidden);
        fCodec.Pack(&field, FieldDefinitionSize);
    }
    TIndexHeader indexHeader = table.GetIndexHeader();
    fCodec.Pack(&indexHeader, IndexHeaderSize);
    // The upper bound is inclusive, so one definition more than the index count is sent. With a
    // count of 2 these are slots 0, 1 and 2, followed by the full-text slot on its own.
    for (Integer slot = 0; slot <= table.IndexFile().GetIndexCount(); ++slot)
        fCodec.Pack(&table.IndexFile().GetIndexDefinition(slot), IndexDefinitionSize);
    fCodec.Pack(&table.IndexFile().GetIndexDefinition(FullTextSlot), IndexDefinitionSize);
    TBlobHeader blobHeader = table.GetBlobHeader();
    fCodec.Pack(&blobHeader, BlobHeaderSize);
}

void TServerThread::DoCreateCursor(TServerSession& session) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        auto* cursor = new TDataCursor(database);
        // Once added, the cursor belongs to the session's handle table and lives until
        // REQUEST_FREECURSOR or the end of that table's ownership.
        Cardinal handle = session.Handles.Add({THandleKind::Cursor, cursor, &database, nullptr, 0},
                                               std::size_t(fServer->Limits.MaxHandlesPerSession));
        // Handle 0 means that the session has reached its limit and the cursor was not taken over,
        // so it must be deleted here before the error is raised.
        if (handle == 0) {
            delete cursor;
            RaiseInvalidRequest();
        }
        BeginReply();
        fCodec.PackCardinal(handle);
    });
}

// A cursor's first reply: the table information only when this cursor is the session's first on the
// table (the client has none of it yet), then the cursor information and the active index position.
void TServerThread::DoOpenCursor(TServerSession& session, TDataCursor& cursor) {
    // The right to read is checked before the rest of the request is used, and the name before the
    // cursor gets it, so a refused request leaves the cursor's settings as they were.
    TFieldReader& request = Request();
    TDataDirectory& database = cursor.Database();
    CheckRight(session, database, drRead);
    AnsiString name = request.UnpackText();
    bool exclusive = request.UnpackBool();
    bool readOnly = request.UnpackBool();
    CheckTableName(database, name);
    cursor.SetTableName(name);
    // Both modes must be set before OpenCursor, which opens the table with them.
    cursor.Exclusive = exclusive;
    cursor.ReadOnly = readOnly;
    cursor.OpenCursor();
    Integer index = 0;
    // Asked after the opening, so the count already includes this cursor: 1 means it is the only
    // one, and a second cursor on the same table finds 2 and gets no table information.
    bool first = database.FindDataTable(cursor.TableName(), index) && database.Table(index)->ClientUseCount() == 1;
    BeginReply();
    if (first)
        PackTableInfo(session, cursor);
    PackCursorInfo(cursor);
    fCodec.PackByte(cursor.IndexPos());
}

// Works in two stages: the first switch lets through only the known cursor codes, the second,
// inside Serve, carries them out. A new request code has to be added to both.
void TServerThread::DoCursorRequest(TServerSession& session, Word code) {
    // All BLOB codes are folded into one label, so IsBlobRequest alone decides which of them are
    // accepted.
    switch (IsBlobRequest(code) ? REQUEST_OPENBLOB : code) {
    case REQUEST_OPENBLOB:
    case REQUEST_OPENCURSOR:
    case REQUEST_CLOSECURSOR:
    case REQUEST_FREECURSOR:
    case REQUEST_SETINDEXNAME:
    case REQUEST_SETTOBEGIN:
    case REQUEST_SETTOEND:
    case REQUEST_SETTORECNO:
    case REQUEST_SETTOCURSOR:
    case REQUEST_GETCURRECORD:
    case REQUEST_CLONECURRECORD:
    case REQUEST_GETNEXTRECORD:
    case REQUEST_GETPRIORRECORD:
    case REQUEST_APPENDRECORD:
    case REQUEST_MODIFYRECORD:
    case REQUEST_DELETERECORD:
    case REQUEST_CANCELRECORD:
    case REQUEST_FLUSHBUFFERS:
    case REQUEST_FLUSHOSBUFFERS:
    case REQUEST_REFRESH:
    case REQUEST_SETTOBOOKMARK:
    case REQUEST_FIND:
    case REQUEST_LOCATE:
    case REQUEST_SETRANGE:
    case REQUEST_RESETRANGE:
    case REQUEST_LOCKTABLE:
    case REQUEST_UNLOCKTABLE:
    case REQUEST_UNLOCKRECORD:
    case REQUEST_LOCKSEMAPHORE:
    case REQUEST_UNLOCKSEMAPHORE:
    case REQUEST_TABLESIZE:
    case REQUEST_TEXTINDEXPARAMS:
    case REQUEST_ADDEXPRFILTER:
    case REQUEST_ADDCALLBACKFILTER:
    case REQUEST_DROPFILTER:
    case REQUEST_ACTIVATEFILTER:
    case REQUEST_DEACTIVATEFILTER:
    case REQUEST_READNEXTRECORDBLOCK:
    case REQUEST_READPRIORRECORDBLOCK:
    case REQUEST_READFIRSTRECORDBLOCK:
    case REQUEST_READLASTRECORDBLOCK:
    case REQUEST_READABSOLUTERECORDBLOCK:
    case REQUEST_READBOOKMARKRECORDBLOCK:
    case REQUEST_REFRESHRECORDBLOCK:
    case REQUEST_ADDRECORDBLOCK:
    case REQUEST_UPDATERECORDBLOCK:
    case REQUEST_DELETERECORDBLOCK:
    case REQUEST_GETDATAHEADER:
    case REQUEST_CREATETABLE:
    case REQUEST_ALTERTABLE:
    case REQUEST_REPAIRTABLE:
    case REQUEST_UPGRADETABLE:
    case REQUEST_EMPTYTABLE:
    case REQUEST_DELETETABLE:
    case REQUEST_RENAMETABLE:
    case REQUEST_OPTIMIZETABLE:
    case REQUEST_COPYTABLE:
    case REQUEST_IMPORTTABLE:
    case REQUEST_EXPORTTABLE:
    case REQUEST_LOADFROMSTREAM:
    case REQUEST_SAVETOSTREAM:
    case REQUEST_ADDPRIMARYINDEX:
    case REQUEST_ADDSECONDARYINDEX:
    case REQUEST_DELETEINDEX:
    case REQUEST_DELETEALLINDEXES:
        break;
    default:
        // An unknown code is answered before anything is read from the request, so not even a
        // cursor handle is looked up.
        DoInvalidRequest();
        return;
    }
    Serve([&] {
        // The cursor's handle is the first field of all these requests; everything read later
        // follows it in the order of the code.
        TDataCursor& cursor = UnpackCursor(session);
        TFieldReader& request = Request();
        TDataDirectory& database = cursor.Database();
        // At least 1, because a cursor that is not open may have no record size yet and the
        // buffers below need room. Replies pack cursor.RecordSize() instead, so the extra byte is
        // never sent.
        Integer recordSize = std::max(cursor.RecordSize(), 1);
        // Stands before the checks for statement results, so BLOB requests work on the result of a
        // statement as well.
        if (IsBlobRequest(code))
            return DoBlobRequest(cursor, code);
        // A statement's result is opened, closed and freed by its statement only.
        if ((code == REQUEST_OPENCURSOR || code == REQUEST_CLOSECURSOR || code == REQUEST_FREECURSOR) &&
            session.Handles.IsStatementResult(&cursor))
            RaiseInvalidRequest();
        // The comparison relies on the codes from REQUEST_CREATETABLE to REQUEST_DELETEALLINDEXES
        // forming one unbroken range of table requests. A code numbered into that range is sent to
        // DoTableRequest whatever it means.
        if ((code >= REQUEST_CREATETABLE && code <= REQUEST_DELETEALLINDEXES) || code == REQUEST_GETDATAHEADER) {
            if (session.Handles.IsStatementResult(&cursor))
                RaiseInvalidRequest();
            return DoTableRequest(session, cursor, code);
        }
        switch (code) {
        case REQUEST_OPENCURSOR:
            return DoOpenCursor(session, cursor);
        case REQUEST_CLOSECURSOR:
            cursor.CloseCursor();
            // The handles that belong to this cursor go with the closing, while the cursor's own
            // handle stays valid, so the client can open it again.
            session.Handles.RemoveOwnedBy(&cursor);
            BeginReply();
            return;
        case REQUEST_FREECURSOR:
            // The handle goes first, so the session's table never holds a pointer to a deleted
            // cursor. After the delete the reference is dead, which is why this case returns
            // instead of going on to PackCursorInfo.
            session.Handles.RemoveCursor(&cursor);
            delete &cursor;
            BeginReply();
            return;
        case REQUEST_SETINDEXNAME: {
            UnpackClientPosition(cursor);
            cursor.SetIndexName(request.UnpackText());
            break;
        }
        case REQUEST_SETTOBEGIN:
            cursor.SetToBegin();
            break;
        case REQUEST_SETTOEND:
            cursor.SetToEnd();
            break;
        case REQUEST_SETTORECNO:
            cursor.SetToRecordNumber(Integer(request.UnpackCardinal()));
            break;
        // The wire order is the first cursor's position, the second cursor's handle, then the
        // second one's position. Both are aligned with the client before one is moved to the
        // other; the reply describes only the first.
        case REQUEST_SETTOCURSOR: {
            UnpackClientPosition(cursor);
            TDataCursor& other = UnpackCursor(session);
            UnpackClientPosition(other);
            cursor.SetToDataCursor(other);
            break;
        }
        case REQUEST_GETCURRECORD:
        case REQUEST_CLONECURRECORD: {
            UnpackClientPosition(cursor);
            std::vector<Byte> record(std::size_t(recordSize), 0);
            Word result;
            // Only the plain read gets the client's record and a lock flag in the request. A clone
            // starts from a zeroed buffer and has no such fields to read.
            if (code == REQUEST_GETCURRECORD) {
                request.Unpack(record.data(), recordSize);
                bool lock = request.UnpackBool();
                result = cursor.GetCurrentRecord(record.data(), lock);
            } else {
                result = cursor.CloneCurrentRecord(record.data());
            }
            BeginReply();
            fCodec.PackWord(result);
            PackCursorInfo(cursor);
            fCodec.Pack(record.data(), cursor.RecordSize());
            // The values follow only a successful clone. The client sees the result word first and
            // so knows whether to look for them.
            if (code == REQUEST_CLONECURRECORD && result == 0)
                PackBlobBuffers(cursor, record.data());
            return;
        }
        case REQUEST_GETNEXTRECORD:
        case REQUEST_GETPRIORRECORD: {
            UnpackClientPosition(cursor);
            Cardinal count = request.UnpackCardinal();
            // Counts 512 bytes per record in place of a bookmark: a record of 100 bytes is
            // reckoned as 620, so a request for 1000 of them needs a message limit of at least
            // 620000.
            CheckBlockCount(count, recordSize, 512, fServer->Limits.MaxMessageSize);
            if (count > 1)
                cursor.SetInStep(false);
            std::vector<Byte> record(std::size_t(recordSize), 0);
            BeginReply();
            // Each step is packed as result, cursor information and record. The first result other
            // than 0 is still sent, then the loop ends, so a reply may hold fewer steps than asked
            // for and its last result tells why.
            for (Cardinal i = 0; i < count; ++i) {
                Word result = code == REQUEST_GETNEXTRECORD ? cursor.GetNextRecord(record.data())
                                                            : cursor.GetPriorRecord(record.data());
                fCodec.PackWord(result);
                PackCursorInfo(cursor);
                fCodec.Pack(record.data(), cursor.RecordSize());
                if (result != 0)
                    break;
            }
            return;
        }
        case REQUEST_APPENDRECORD:
        case REQUEST_MODIFYRECORD:
        case REQUEST_DELETERECORD: {
            // The right matching the operation is checked before the request moves the cursor or
            // touches any value.
            CheckRight(session, database,
                       code == REQUEST_APPENDRECORD ? drInsert : code == REQUEST_MODIFYRECORD ? drUpdate : drDelete);
            UnpackClientPosition(cursor);
            std::vector<Byte> record = UnpackBuffer(request, recordSize);
            if (code == REQUEST_DELETERECORD) {
                bool reposition = request.UnpackBool();
                cursor.DeleteRecord(record.data(), reposition);
            } else if (code == REQUEST_MODIFYRECORD) {
                // The flags are read before the BLOB values because they stand before them on the
                // wire. The values must be in place before ModifyRecord, since storing them makes
                // the record's fields name them.
                bool unlock = request.UnpackBool();
                bool reposition = request.UnpackBool();
                UnpackBlobBuffers(session, cursor, record.data());
                cursor.ModifyRecord(record.data(), unlock, reposition);
            } else {
                bool reposition = request.UnpackBool();
                UnpackBlobBuffers(session, cursor, record.data());
                cursor.AppendRecord(record.data(), reposition);
            }
            break;
        }
        case REQUEST_CANCELRECORD:
            cursor.CancelRecord();
            BeginReply();
            return;
        // The five flags are first read into an array. Calling UnpackBool directly in the argument
        // list would leave the order open, since C++ does not fix the order in which arguments are
        // evaluated.
        case REQUEST_FLUSHBUFFERS: {
            bool flags[5];
            for (bool& flag : flags)
                flag = request.UnpackBool();
            cursor.FlushBuffers(flags[0], flags[1], flags[2], flags[3], flags[4]);
            BeginReply();
            return;
        }
        case REQUEST_FLUSHOSBUFFERS:
            cursor.FlushOSBuffers();
            BeginReply();
            return;
        case REQUEST_REFRESH:
            UnpackClientPosition(cursor);
            cursor.Refresh();
            break;
        case REQUEST_SETTOBOOKMARK: {
            // No client position comes with this request: the bookmark given is itself the target.
            // It is filled up with zeros to MaxKeySize if the client sends a shorter one.
            std::vector<Byte> bookmark = UnpackBuffer(request, MaxKeySize);
            bool acceptNearest = request.UnpackBool();
            request.UnpackBool(); // without change detection: every positioning runs it here
            bool found = cursor.SetToBookmark(bookmark.data(), acceptNearest);
            BeginReply();
            fCodec.PackBool(found);
            PackCursorInfo(cursor);
            return;
        }
        case REQUEST_FIND: {
            UnpackClientPosition(cursor);
            std::vector<Byte> key = UnpackBuffer(request, MaxKeySize);
            Integer fieldCount = Integer(request.UnpackCardinal());
            bool nearest = request.UnpackBool();
            Integer partial = request.UnpackWord();
            bool wantRecord = request.UnpackBool();
            std::vector<Byte> record(std::size_t(recordSize), 0);
            // The null pointer tells Find that no record is wanted, and PackLookup takes the same
            // null as the sign to leave the record out, so the two always agree.
            bool found = cursor.Find(true, key.data(), fieldCount, nearest, partial, wantRecord ? record.data() : nullptr);
            return PackLookup(cursor, found, wantRecord ? record.data() : nullptr);
        }
        case REQUEST_LOCATE: {
            UnpackClientPosition(cursor);
            Word fieldCount = request.UnpackWord();
            Word numbers[MaxIndexFields] = {};
            Integer numbersLength = request.Unpack(numbers, Integer(sizeof numbers));
            // The first test keeps the count within the fixed array. The second makes sure that
            // every number was really sent: 3 fields need 6 bytes, and with only 4 the third would
            // be the zero the array was filled with.
            if (fieldCount > MaxIndexFields || numbersLength < Integer(fieldCount) * 2)
                RaiseBadMessage();
            std::vector<Byte> search = UnpackBuffer(request, recordSize);
            bool caseInsensitive = request.UnpackBool();
            Integer partial = request.UnpackWord();
            bool wantRecord = request.UnpackBool();
            std::vector<Byte> record(std::size_t(recordSize), 0);
            bool found = cursor.Locate(fieldCount, numbers, wantRecord ? record.data() : nullptr, caseInsensitive,
                                       partial, search.data());
            return PackLookup(cursor, found, wantRecord ? record.data() : nullptr);
        }
        // Each key is followed by the number of its fields that count, and the start comes before
        // the end. The client's position is taken over before the range changes.
        case REQUEST_SETRANGE: {
            UnpackClientPosition(cursor);
            std::vector<Byte> start = UnpackBuffer(request, MaxKeySize);
            Integer startCount = Integer(request.UnpackCardinal());
            std::vector<Byte> end = UnpackBuffer(request, MaxKeySize);
            Integer endCount = Integer(request.UnpackCardinal());
            cursor.SetRange(true, start.data(), startCount, end.data(), endCount);
            break;
        }
        case REQUEST_RESETRANGE:
            UnpackClientPosition(cursor);
            cursor.ResetRange();
            break;
        case REQUEST_LOCKTABLE:
            // Locking answers with the cursor information through the common end below, whereas
            // unlocking returns an empty reply.
            cursor.LockTable();
            break;
        case REQUEST_UNLOCKTABLE:
            cursor.UnlockTable();
            BeginReply();
            return;
        case REQUEST_UNLOCKRECORD:
            UnpackClientPosition(cursor);
            cursor.UnlockRecord(Integer(request.UnpackCardinal()));
            BeginReply();
            return;
        case REQUEST_LOCKSEMAPHORE:
        case REQUEST_UNLOCKSEMAPHORE: {
            Integer number = Integer(request.UnpackCardinal());
            // Whether it worked goes back to the client as a flag, so a semaphore that is not
            // obtained is an ordinary reply.
            bool result = code == REQUEST_LOCKSEMAPHORE ? cursor.LockSemaphore(number) : cursor.UnlockSemaphore(number);
            BeginReply();
            fCodec.PackBool(result);
            return;
        }
        case REQUEST_TABLESIZE: {
            Int64 size = cursor.GetTableSize();
            BeginReply();
            fCodec.PackInt64(size);
            return;
        }
        case REQUEST_TEXTINDEXPARAMS: {
            // All three values are fetched before the reply begins, so an error in one of them
            // does not leave a reply with part of the parameters.
            std::vector<AnsiString> words = cursor.GetTextStopWords();
            AnsiString spaces = CharSetToString(cursor.GetTextSpaceChars());
            AnsiString includes = CharSetToString(cursor.GetTextIncludeChars());
            BeginReply();
            fCodec.PackTextList(words);
            fCodec.Pack(spaces.data(), Integer(spaces.size()));
            fCodec.Pack(includes.data(), Integer(includes.size()));
            return;
        }
        case REQUEST_ADDEXPRFILTER:
        case REQUEST_ADDCALLBACKFILTER:
            DoAddFilter(cursor, code);
            return;
        case REQUEST_DROPFILTER:
        case REQUEST_ACTIVATEFILTER:
        case REQUEST_DEACTIVATEFILTER: {
            UnpackClientPosition(cursor);
            Cardinal handle = request.UnpackCardinal();
            if (code == REQUEST_DROPFILTER) {
                cursor.DropFilter(handle);
            } else if (code == REQUEST_DEACTIVATEFILTER) {
                cursor.DeactivateFilter(handle);
            } else {
                // Activating has a reply of its own: clients from 40600 on expect the filter time
                // before the cursor information. Dropping and deactivating use the common end.
                cursor.ActivateFilter(handle);
                BeginReply();
                if (fClientVersion >= 40600)
                    fCodec.PackDouble(cursor.FilterTime());
                PackCursorInfo(cursor);
                return;
            }
            break;
        }
        case REQUEST_READNEXTRECORDBLOCK:
        case REQUEST_READPRIORRECORDBLOCK:
        case REQUEST_READFIRSTRECORDBLOCK:
        case REQUEST_READLASTRECORDBLOCK:
        case REQUEST_READABSOLUTERECORDBLOCK:
        case REQUEST_READBOOKMARKRECORDBLOCK:
        case REQUEST_REFRESHRECORDBLOCK:
            DoReadNextRecordBlock(session, cursor, code);
            return;
        case REQUEST_ADDRECORDBLOCK:
        case REQUEST_UPDATERECORDBLOCK:
        case REQUEST_DELETERECORDBLOCK:
            DoRecordBlockChange(session, cursor, code);
            return;
        default:
            // Reached by a code that the first switch accepts but that has no case here, for
            // instance one added to only one of the two lists.
            RaiseInvalidRequest();
        }
        // The common reply for all cases that break: nothing but the cursor's new state. Cases
        // with more to say, or less, have returned with their own reply.
        BeginReply();
        PackCursorInfo(cursor);
    });
}

// The BLOB requests: field number, record, then what the operation needs; the physical flag comes last
// (for an open, after the mode, followed by the client's temporary mark).
void TServerThread::DoBlobRequest(TDataCursor& cursor, Word code) {
    TFieldReader& request = Request();
    Integer recordSize = std::max(cursor.RecordSize(), 1);
    // This request carries a single flag and neither field nor record, so it must be handled
    // before those two are read.
    if (code == REQUEST_FREEALLBLOBS) {
        cursor.FreeAllBlobs(request.UnpackBool());
        BeginReply();
        return;
    }
    Integer field = request.UnpackWord();
    std::vector<Byte> record = UnpackBuffer(request, recordSize);
    switch (code) {
    case REQUEST_OPENBLOB: {
        Byte mode = request.UnpackByte();
        bool physical = request.UnpackBool();
        // The temporary mark is optional: when no bytes are left in the request it counts as
        // false. The test must come first, since && then keeps UnpackBool from reading past the
        // end.
        bool temporary = request.Remaining() > 0 && request.UnpackBool();
        cursor.OpenBlob(field, record.data(), mode, physical, temporary);
        BeginReply();
        // The record goes back as OpenBlob left it, followed by the whole value, so the client can
        // go on reading without a second request.
        fCodec.Pack(record.data(), cursor.RecordSize());
        PackBlobValue(cursor, field, record.data(), physical);
        return;
    }
    case REQUEST_FREEBLOB:
        cursor.FreeBlob(field, record.data(), request.UnpackBool());
        BeginReply();
        return;
    case REQUEST_GETBLOB: {
        Cardinal offset = request.UnpackCardinal();
        Cardinal count = request.UnpackCardinal();
        bool physical = request.UnpackBool();
        Int64 size = cursor.GetBlobSize(field, record.data(), physical);
        // Limits the read to what the value holds. With a size of 1000, an offset of 900 and a
        // count of 500 give 100 bytes; an offset of 1200 gives -200, which becomes 0. The 64-bit
        // arithmetic keeps that difference from wrapping.
        Integer wanted = Integer(std::clamp<Int64>(std::min<Int64>(count, size - Int64(offset)), 0, size));
        std::vector<Byte> bytes(std::size_t(std::max(wanted, 1)));
        // With nothing to read the cursor is not asked, and the reply is a count of 0 with an
        // empty field.
        Integer read = wanted > 0 ? cursor.GetBlob(field, record.data(), offset, bytes.data(), wanted, physical) : 0;
        BeginReply();
        fCodec.PackCardinal(Cardinal(read));
        fCodec.Pack(bytes.data(), read);
        return;
    }
    case REQUEST_PUTBLOB: {
        Cardinal offset = request.UnpackCardinal();
        Cardinal count = request.UnpackCardinal();
        Integer length = 0;
        const Byte* bytes = request.UnpackView(length);
        // The count sent and the length of the bytes field must agree, because the size check
        // below uses the one and the write uses the other.
        if (Cardinal(length) != count)
            RaiseBadMessage();
        bool physical = request.UnpackBool();
        // The offset is widened before the addition: in 32 bits an offset of 4294967295 plus a
        // count of 2 would come out as 1 and pass the check.
        CheckBlobGrowth(cursor, UInt64(offset) + count);
        cursor.PutBlob(field, record.data(), offset, bytes, length, physical);
        break;
    }
    case REQUEST_TRUNCATEBLOB: {
        Cardinal size = request.UnpackCardinal();
        bool physical = request.UnpackBool();
        CheckBlobGrowth(cursor, size);
        cursor.TruncateBlob(field, record.data(), Integer(size), physical);
        break;
    }
    // The remaining BLOB requests ask for the size of a value and change nothing, so the record is
    // not sent back.
    default: {
        bool physical = request.UnpackBool();
        Integer size = cursor.GetBlobSize(field, record.data(), physical);
        BeginReply();
        fCodec.PackCardinal(Cardinal(size));
        return;
    }
    }
    // Writing and truncating end here. The record is returned as the cursor left it, so that the
    // client's copy keeps in step with the server's.
    BeginReply();
    fCodec.Pack(record.data(), cursor.RecordSize());
}

// An expression filter comes as a packed tree, which the filter owns once made; a callback filter asks the
// client through the connection that serves the session when the filter runs.
void TServerThread::DoAddFilter(TDataCursor& cursor, Word code) {
    TFieldReader& request = Request();
    if (!cursor.Active())
        fServer->Engine().RaiseError(VANTOR_NOCURRREC, "", "", cursor.GetProperDataDirectoryName(),
                                     cursor.GetProperTableName());
    // A cursor takes at most 64 filters. This and the check above stand before the request is
    // unpacked, so a refusal costs no tree that would have to be freed.
    if (cursor.GetFilterHandles().size() >= 64)
        fServer->Engine().RaiseError(VANTOR_INTERNALLIMIT, "", "", cursor.GetProperDataDirectoryName(),
                                     cursor.GetProperTableName());
    Cardinal handle = 0;
    if (code == REQUEST_ADDCALLBACKFILTER) {
        bool chained = request.UnpackBool();
        // Clients before 41100 send one more field at this place, which must be passed over to
        // keep the following flag aligned.
        if (fClientVersion < 41100)
            request.SkipUnpack();
        bool estimateCosts = request.UnpackBool();
        // The filter lives in a cursor of this very session. A shared pointer kept in it could
        // hold the session alive through its own cursor, so the filter keeps a weak one and asks
        // for the session on each call.
        std::weak_ptr<TServerSession> weak = Session();
        // The callback needs the filter's handle, which is known only after AddFilter returns. The
        // shared cell is captured empty and filled afterwards, and the callback reads it at each
        // call.
        auto serverHandle = std::make_shared<Cardinal>(0);
        handle = cursor.AddFilter(
            nullptr, "", nullptr, false,
            [weak, serverHandle](void*, Integer recordSize, const Byte* record, Integer recordNumber) {
                auto owner = weak.lock();
                // The serving thread is looked up anew for every record, because another
                // connection may serve the session by then. Without a session or a thread the
                // callback answers false.
                TServerThread* serving = owner ? owner->ServingThread() : nullptr;
                return serving && serving->FilterCallback(record, recordSize, recordNumber, *serverHandle);
            },
            chained, estimateCosts, false, false);
        *serverHandle = handle;
        BeginReply();
        fCodec.PackCardinal(handle);
        return;
    }
    Cardinal size = request.UnpackCardinal();
    Integer length = 0;
    const Byte* packed = request.UnpackView(length);
    // The size sent must match the length of the tree's field before the bytes are taken apart as
    // an expression.
    if (Cardinal(length) != size)
        RaiseBadMessage();
    request.UnpackBool(); // whether the client's filter owns its tree: the server's always owns its own
    bool chained = request.UnpackBool();
    if (fClientVersion < 41100)
        request.SkipUnpack();
    bool estimateCosts = request.UnpackBool();
    TExpToken* tree = nullptr;
    // Clients up to and including 40500 pack their trees differently: the flag selects the way of
    // unpacking, and the finished tree is then converted once more before the cursor gets it.
    bool older = fClientVersion <= 40500;
    UnpackExpressionTokens(packed, length, tree, older);
    if (!tree)
        fServer->Engine().RaiseError(VANTOR_INVALIDFILTER, "", "", cursor.GetProperDataDirectoryName(),
                                     cursor.GetProperTableName());
    if (older)
        UntranslateExpressionTokens(tree);
    // The filter takes the tree over as soon as it is made; the checks that come before that passed above.
    handle = cursor.AddFilter(nullptr, "", tree, true, {}, chained, estimateCosts, false, false);
    // The filter is looked up again by its handle only to report its optimization level. If it is
    // not found, olNone is sent, so the reply keeps its form.
    const TFilter* filter = cursor.GetFilter(handle);
    BeginReply();
    fCodec.PackCardinal(handle);
    fCodec.PackByte(Byte(filter ? filter->OptimizeLevel : olNone));
}

// Serves the five plain block reads, the read from a bookmark and the refresh. Each code first
// reads the fields that only it has, then all read the number of records wanted, so the order of
// the two tests below follows the wire.
void TServerThread::DoReadNextRecordBlock(TServerSession&, TDataCursor& cursor, Word code) {
    TFieldReader& request = Request();
    Integer recordSize = cursor.RecordSize();
    Integer recordNumber = 0;
    Integer offset = 0;
    std::vector<Byte> bookmark;
    bool stay = false;
    if (code == REQUEST_READABSOLUTERECORDBLOCK) {
        // Record numbers are positive 32-bit numbers: a larger one names no record and is refused.
        Cardinal number = request.UnpackCardinal();
        if (number > Cardinal(std::numeric_limits<Integer>::max()))
            RaiseBadMessage();
        recordNumber = Integer(number);
    }
    if (code == REQUEST_READBOOKMARKRECORDBLOCK) {
        // Travels as an unsigned number and is taken back as a signed one, so an offset backwards
        // is possible: 4294967293 becomes -3.
        offset = Integer(request.UnpackCardinal());
        bookmark = UnpackBuffer(request, MaxKeySize);
        stay = request.UnpackBool();
    }
    Cardinal wanted = request.UnpackCardinal();
    // The bookmarks of a block are those of the index the cursor reads along.
    Integer bookmarkSize = std::max(cursor.GetBookmarkSize(), 1);
    // Stands before the buffers are made, so the memory a request can claim is bounded by the
    // message limit and the products in Integer below work on a checked count.
    CheckBlockCount(wanted, recordSize, bookmarkSize, fServer->Limits.MaxMessageSize);
    // The extra byte keeps data() usable when no records are wanted; it is never part of a reply.
    std::vector<Byte> records(std::size_t(wanted) * std::size_t(recordSize) + 1, 0);
    std::vector<Byte> bookmarks(std::size_t(wanted) * std::size_t(bookmarkSize) + 1, 0);
    // A refresh goes both ways: the client sends its records and bookmarks, the cursor brings them
    // up to date, and the same number comes back. No count is needed in the reply, since it is the
    // one asked for.
    if (code == REQUEST_REFRESHRECORDBLOCK) {
        Integer recordsLength = request.Unpack(records.data(), Integer(wanted) * recordSize);
        Integer bookmarksLength = request.Unpack(bookmarks.data(), Integer(wanted) * bookmarkSize);
        // Both fields must have their full length. With 10 records of 50 bytes, 499 bytes are
        // refused, as the rest of the last record would be made of zeros.
        if (recordsLength != Integer(wanted) * recordSize || bookmarksLength != Integer(wanted) * bookmarkSize)
            RaiseBadMessage();
        cursor.RefreshRecordBlock(Integer(wanted), records.data(), bookmarks.data());
        BeginReply();
        PackCursorInfo(cursor);
        fCodec.Pack(records.data(), Integer(wanted) * recordSize);
        fCodec.Pack(bookmarks.data(), Integer(wanted) * bookmarkSize);
        return;
    }
    // Goes in as the number wanted and comes back as the number read, which may be smaller near
    // either end of the table.
    Integer count = Integer(wanted);
    Word result = 0;
    switch (code) {
    case REQUEST_READNEXTRECORDBLOCK:
        result = cursor.ReadNextRecordBlock(count, records.data(), bookmarks.data());
        break;
    case REQUEST_READPRIORRECORDBLOCK:
        result = cursor.ReadPriorRecordBlock(count, records.data(), bookmarks.data());
        break;
    case REQUEST_READFIRSTRECORDBLOCK:
        result = cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
        break;
    case REQUEST_READLASTRECORDBLOCK:
        result = cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data());
        break;
    case REQUEST_READABSOLUTERECORDBLOCK:
        result = cursor.ReadAbsoluteRecordBlock(recordNumber, count, records.data(), bookmarks.data());
        break;
    // Only REQUEST_READBOOKMARKRECORDBLOCK gets here: DoCursorRequest passes seven codes, the
    // refresh has returned above and the other five have their own cases.
    default:
        result = cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), stay, count, records.data(), bookmarks.data());
        break;
    }
    // The count is used below to measure out the two buffers. Holding it between 0 and the number
    // wanted keeps Pack from reading past their ends, whatever the cursor returned.
    count = std::clamp<Integer>(count, 0, Integer(wanted));
    BeginReply();
    fCodec.PackWord(result);
    PackCursorInfo(cursor);
    fCodec.PackCardinal(Cardinal(count));
    // Only the records actually read are sent, so a request for 50 that finds 12 costs the space
    // of 12.
    fCodec.Pack(records.data(), count * recordSize);
    fCodec.Pack(bookmarks.data(), count * bookmarkSize);
}

// Deleting works on many records at once, whereas adding and updating take one record, its
// bookmark and a stream of field values. The two forms share only the check of rights.
void TServerThread::DoRecordBlockChange(TServerSession& session, TDataCursor& cursor, Word code) {
    TFieldReader& request = Request();
    TDataDirectory& database = cursor.Database();
    // The block changes pass the same rights as the single-record ones.
    CheckRight(session, database,
               code == REQUEST_ADDRECORDBLOCK ? drInsert : code == REQUEST_UPDATERECORDBLOCK ? drUpdate : drDelete);
    Integer recordSize = cursor.RecordSize();
    Integer bookmarkSize = std::max(cursor.GetBookmarkSize(), 1);
    if (code == REQUEST_DELETERECORDBLOCK) {
        Cardinal wanted = request.UnpackCardinal();
        CheckBlockCount(wanted, recordSize, bookmarkSize, fServer->Limits.MaxMessageSize);
        std::vector<Byte> records(std::size_t(wanted) * std::size_t(recordSize) + 1, 0);
        std::vector<Byte> bookmarks(std::size_t(wanted) * std::size_t(bookmarkSize) + 1, 0);
        // The records stand before the bookmarks on the wire, and || evaluates from left to right,
        // so the two reads happen in that order. If the records are short, the bookmarks are not
        // read at all.
        if (request.Unpack(records.data(), Integer(wanted) * recordSize) != Integer(wanted) * recordSize ||
            request.Unpack(bookmarks.data(), Integer(wanted) * bookmarkSize) != Integer(wanted) * bookmarkSize)
            RaiseBadMessage();
        Integer count = Integer(wanted);
        cursor.DeleteRecordBlock(count, bookmarks.data(), records.data());
        BeginReply();
        PackCursorInfo(cursor);
        // The count tells how many records the cursor reports as handled, while the records go
        // back in full, at the number the client sent.
        fCodec.PackCardinal(Cardinal(count));
        fCodec.Pack(records.data(), Integer(wanted) * recordSize);
        return;
    }
    std::vector<Byte> record = UnpackBuffer(request, recordSize);
    std::vector<Byte> bookmark = UnpackBuffer(request, MaxKeySize);
    // The field stream: per logical field its null byte and data; a BLOB field 9 bytes (flag, length, 4
    // empty bytes) followed on the wire by one more field with the value's bytes, which stay here for the
    // call and whose address the cursor's stream entry takes.
    std::vector<Byte> stream(std::size_t(std::max(cursor.FieldStreamSize(), 1)), 0);
    std::vector<std::vector<Byte>> blobs;
    // One slot per field is enough for every BLOB, so the outer vector does not grow while
    // addresses into its elements are being collected.
    blobs.reserve(std::size_t(cursor.FieldCount()));
    // The running offset into the stream. Two plain fields with data sizes 4 and 20 take 5 and 21
    // bytes with their null bytes, so a BLOB field after them starts at 26.
    Integer at = 0;
    for (Integer position = 1; position <= cursor.FieldCount(); ++position) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        if (field.DataType == ntBlob) {
            // The entry on the wire is 9 bytes, but in memory the last part holds an address
            // instead. On a 64-bit system that address takes bytes 5 to 12 of the entry, so the
            // offset advances by BlobStreamEntrySize and not by 9.
            Byte head[9];
            request.UnpackExact(head, 9);
            Cardinal length = 0;
            std::memcpy(&length, head + 1, 4);
            Integer bytesLength = 0;
            const Byte* bytes = request.UnpackView(bytesLength);
            // The length inside the entry is the one the cursor will read by, so it must equal the
            // number of bytes that came with it.
            if (Cardinal(bytesLength) != length)
                RaiseBadMessage();
            blobs.emplace_back(bytes, bytes + bytesLength);
            // An empty value is given a null address, since data() of an empty vector points to
            // nothing that may be read.
            const Byte* kept = bytesLength > 0 ? blobs.back().data() : nullptr;
            stream[std::size_t(at)] = head[0];
            std::memcpy(stream.data() + at + 1, &length, 4);
            // Copied with memcpy because the place behind a 1-byte flag and a 4-byte length is not
            // aligned for a pointer.
            std::memcpy(stream.data() + at + 5, &kept, sizeof kept);
            at += BlobStreamEntrySize;
        } else {
            // UnpackExact asks for exactly the null byte and the field's data, so a client whose
            // field layout differs does not shift the fields that follow.
            request.UnpackExact(stream.data() + at, field.DataSize + 1);
            at += field.DataSize + 1;
        }
    }
    // Starts at 0 and is filled in by the cursor; the reply passes it on as the number of records
    // changed.
    Integer count = 0;
    if (code == REQUEST_ADDRECORDBLOCK)
        cursor.AddRecordBlock(count, stream.data(), bookmark.data(), record.data());
    else
        cursor.UpdateRecordBlock(count, stream.data(), bookmark.data(), record.data());
    BeginReply();
    PackCursorInfo(cursor);
    fCodec.PackCardinal(Cardinal(count));
    // The cursor gets both buffers to write to, so the record and the bookmark are sent back as it
    // left them. The bookmark buffer has room for MaxKeySize bytes, of which only the cursor's
    // bookmark size is sent.
    fCodec.Pack(record.data(), recordSize);
    fCodec.Pack(bookmark.data(), cursor.GetBookmarkSize());
}
