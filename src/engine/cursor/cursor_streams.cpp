// Table streams: a head with the engine's signature, a version and the fields' descriptions, then the
// records, each field a presence byte and its data (a BLOB value length-prefixed). Mode 0 carries values
// only, mode 1 each record with its header (an exact copy), mode 2 the changed slots of a cached-updates
// table as a change set. Everything read from a stream is checked against what remains of it.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "engine/cursor/progress_steps.h"
#include "engine/expr/exp_convert.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/sysutils.h"

namespace {

// Streams written here state this version, which lies above both thresholds below, so they carry
// two-byte field sizes and record headers with a hash. The thresholds only matter when an older
// stream is loaded.
constexpr Int64 kStreamVersion = 42900;
constexpr Int64 kStreamSizesVersion = 40200;  // from here field sizes take 2 bytes
constexpr Int64 kStreamHashesVersion = 41800; // from here record headers carry the hash
// The largest signed 32-bit number, because the reader counts its size and position in an Integer.
constexpr Integer kMaxStreamSize = 0x7FFFFFFF;

// The largest physical size a field of the type can have; 0 for a type the tables do not know.
Integer LargestPhysicalSize(Byte type) {
    if (!IsKnownDataType(type))
        return 0;
    // A stream's field description carries no subtype, so the largest size over the three subtypes
    // is the tightest limit that can be set for a type.
    Integer largest = 0;
    for (Byte sub : {Byte(sbNone), Byte(sbWide), Byte(sbFixed)})
        if (IsKnownSubType(type, sub))
            largest = std::max(largest, PhysicalFieldSize(type, sub, MaxDeclaredSize(type, sub)));
    return largest;
}

// Appends raw bytes to a vector it borrows from the caller. Going over the size limit throws
// std::length_error, which SaveToStream turns into the stream error after emptying the vector.
class TStreamWriter {
public:
    explicit TStreamWriter(std::vector<Byte>& out) : fOut(out) {}
    void Bytes(const void* data, std::size_t count) {
        // Tested before anything is inserted, so a refused item leaves no part of itself behind.
        // With 0x7FFFFFF0 bytes written, 15 more still fit and 16 more throw.
        if (fOut.size() + count > std::size_t(kMaxStreamSize))
            throw std::length_error("stream");
        const Byte* p = static_cast<const Byte*>(data);
        fOut.insert(fOut.end(), p, p + count);
    }
    // The template type fixes the width in the stream, so callers spell it out, as in Value<Word>.
    // A type deduced from the argument could change the layout without a word from the compiler.
    template <class T>
    void Value(T value) {
        Bytes(&value, sizeof value);
    }

private:
    std::vector<Byte>& fOut;
};

} // namespace

// Reads the items of a stream, each checked against the bytes left; a short item raises the stream error
// with the item's message.
class TDataCursor::TStreamReader {
public:
    TStreamReader(TDataCursor& cursor, const Byte* data, Integer size) : fCursor(cursor), fData(data), fSize(size) {}
    // Cannot go below zero, as Take alone moves fAt and refuses a count larger than what is left.
    Integer Left() const { return fSize - fAt; }
    Integer Consumed() const { return fAt; }
    // Returns a pointer into the caller's buffer and not a copy, so the bytes must be used while
    // that buffer lives. The name in field only goes into the error message.
    const Byte* Take(Integer count, const char* message, const AnsiString& field = "") {
        // The count is compared with the rest and not added to fAt, so a huge count taken from the
        // stream cannot overflow the test.
        if (count < 0 || count > Left())
            Fail(message, field);
        const Byte* at = fData + fAt;
        fAt += count;
        return at;
    }
    template <class T>
    T Value(const char* message, const AnsiString& field = "") {
        T value;
        // Items follow one another without padding, so a value may start at an odd address.
        // Copying its bytes avoids an unaligned read.
        std::memcpy(&value, Take(Integer(sizeof value), message, field), sizeof value);
        return value;
    }
    [[noreturn]] void Fail(const char* message, const AnsiString& field = "") const {
        fCursor.RaiseMessageError(VANTOR_LOADSTREAMERROR, message, field);
    }

private:
    TDataCursor& fCursor;
    const Byte* fData;
    Integer fSize;
    Integer fAt = 0;
};

// --- Saving -------------------------------------------------------------------------------------------

void TDataCursor::SaveToStream(std::vector<Byte>& stream, Byte mode, bool progressWanted) {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::SaveToStream(*this, stream, mode, progressWanted);
    stream.clear();
    // Mode 2 walks the table by record number, which needs physical order and no filter. The index
    // slot and the filter flag are remembered here for restore.
    const Byte slot = fIndexSlot;
    const bool filtered = fFilterActive;
    if (mode == 2) {
        InternalSetIndexPos(PhysicalOrder);
        fFilterActive = false;
    }
    // Runs on the normal way out and in both handlers. Modes 0 and 1 changed neither index nor
    // filter and have nothing to put back.
    auto restore = [&] {
        if (mode != 2)
            return;
        InternalSetIndexPos(slot);
        fFilterActive = filtered;
        CheckForActiveFilters();
    };
    try {
        TStreamWriter out(stream);
        // The head takes 16 bytes of signature, 8 of version and 2 of field count, 26 in all
        // before the first field description. LoadFromStream reads them in the same order.
        const TMD5Digest& signature = Session().Engine().EngineSignatureDigest();
        out.Bytes(signature.data(), signature.size());
        out.Value<Int64>(kStreamVersion);
        // One test decides for the field count, the descriptions and the values of each record. If
        // the three disagreed, the loader would take one field's bytes for another's.
        auto carried = [&](const TFieldDefinition& field) { return !fStreamSkipsHidden || !field_mapping::Hidden(field); };
        out.Value<Word>(Word(std::count_if(fFields.begin(), fFields.end(), carried)));
        for (const TFieldDefinition& field : fFields) {
            if (!carried(field))
                continue;
            // A description takes 5 bytes and the name: type 1, size 2, decimals 1, name length 1.
            // A field with a four-letter name needs 9 bytes.
            out.Value<Byte>(field.DataType);
            out.Value<Word>(field.DataSize);
            out.Value<Byte>(field.DataDecimals);
            const AnsiString name = field.Name();
            out.Value<Byte>(Byte(name.size()));
            out.Bytes(name.data(), name.size());
        }
        // Mode 2 counts physical slots, free ones included, since a deleted record is a change to
        // be carried too. The other modes follow the cursor's own order and count.
        const Integer total = mode == 2 ? fTable->DataFile().GetPhysicalRecords() : GetRecordCount();
        if (mode != 2)
            SetToBegin();
        TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());
        std::vector<Byte> record(std::size_t(fRecordSize), 0), value;
        for (Integer counter = 1;; ++counter) {
            if (mode == 2) {
                if (counter > total)
                    break;
                // A slot that cannot be read is tried once more, and a second failure in a row
                // ends the save as a corrupt file.
                if (!GetRecord(counter, true, 1, true, record.data()) && !GetRecord(counter, true, 1, true, record.data()))
                    RaiseError(VANTOR_FILECORRUPT);
                CalculateExpressionFields(record.data());
            } else {
                if (GetNextRecord(record.data()) != ResultOK)
                    break;
                // The record number is put into the buffer because the mode 1 header is written
                // from there.
                detail::SetRecordNumberOf(record.data(), GetPhysicalRecordNumber());
            }
            // In a change set a slot whose status is still RecordInUse has not changed and is left
            // out. Any other status, RecordFree included, is written. Modes 0 and 1 write each
            // record they reach.
            const bool written = mode != 2 || record[0] != RecordInUse;
            if (written && mode != 0) {
                // The header is number 4, ID 4, hash 16 and status 1, which gives the 25 bytes the
                // loader expects as headerSize. The hash lies at offset 9 of the record buffer.
                out.Value<Integer>(detail::RecordNumberOf(record.data()));
                out.Value<Integer>(detail::RecordIDOf(record.data()));
                out.Bytes(record.data() + 9, 16);
                out.Value<Byte>(record[0]);
            }
            for (Integer position = 1; position <= FieldCount() && written; ++position) {
                const TFieldDefinition& field = fFields[std::size_t(position - 1)];
                if (!carried(field))
                    continue;
                // The buffer is cleared for each field, so a short value is not followed by bytes
                // of the field before it.
                value.assign(std::size_t(field.DataSize) + 1, 0);
                const bool present = GetField(position, record.data(), value.data());
                // A NULL is the single byte 0 with no data after it. The loader must therefore
                // read this byte before it can know whether a value follows.
                out.Value<Byte>(present ? 1 : 0);
                if (!present)
                    continue;
                if (field.DataType != ntBlob) {
                    // Written at the field's full width without a length. The loader knows the
                    // width from the size in the field's description.
                    out.Bytes(value.data(), field.DataSize);
                    continue;
                }
                // OpenBlob gives the length and leaves the BLOB open, so it is freed on both ways
                // out, before an exception travels on and before the bytes are written.
                const Integer length = OpenBlob(position, record.data(), BlobOpenRead, false, true);
                try {
                    value.resize(std::size_t(length));
                    GetBlob(position, record.data(), 0, value.data(), length);
                } catch (...) {
                    FreeBlob(position, record.data());
                    throw;
                }
                FreeBlob(position, record.data());
                out.Value<Integer>(length);
                out.Bytes(value.data(), std::size_t(length));
            }
            progress.Done(counter, total);
        }
        progress.Finish();
    } catch (const std::length_error&) {
        // A failed save leaves an empty stream and no torn one. The index and filter are put back
        // before the error is raised, because nothing after the raise would run.
        stream.clear();
        restore();
        RaiseMessageError(VANTOR_SAVESTREAMERROR, "The stream would exceed its largest size");
    } catch (...) {
        stream.clear();
        restore();
        throw;
    }
    restore();
}

// --- Loading ------------------------------------------------------------------------------------------

void TDataCursor::LoadFromStream(const Byte* buffer, Integer size, Byte mode, bool progressWanted,
                                 bool cacheErrorWanted) {
    CheckOpen();
    TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());
    // An empty buffer loads nothing and is no error. The progress is still finished for whoever
    // watches it.
    if (size < 1) {
        progress.Finish();
        return;
    }
    if (fRemote)
        return TRemoteCursor::LoadFromStream(*this, buffer, size, mode, progressWanted, cacheErrorWanted);
    TStreamReader in(*this, buffer, size);

    // Head.
    const TMD5Digest& signature = Session().Engine().EngineSignatureDigest();
    // Either of two signatures is accepted: the engine's own, or the digest of this fixed text.
    const TMD5Digest standard = MD5String("VANTOR_SIG");
    const Byte* head = in.Take(16, "Invalid signature in stream data");
    if (std::memcmp(head, signature.data(), 16) != 0 && std::memcmp(head, standard.data(), 16) != 0)
        in.Fail("Invalid signature in stream data");
    const Int64 version = in.Value<Int64>("Invalid engine version number in stream data");
    const Word count = in.Value<Word>("Invalid field count in stream data");
    if (count > MaxFieldCount)
        in.Fail("Invalid field count in stream data");

    // Field descriptions: each matched by name with a field of the cursor.
    struct TStreamField {
        Byte Type;
        Integer Size;
        Byte Decimals;
        // Position counts from 1 in the cursor's field list. Values are read in the stream's order
        // and put by this position, so the stream's fields may stand in another order than the
        // cursor's.
        Integer Position;
    };
    std::vector<TStreamField> described;
    for (Word i = 0; i < count; ++i) {
        TStreamField f{};
        const char* invalid = "Invalid field definitions in stream data";
        f.Type = in.Value<Byte>(invalid);
        // Version 40199 still has a one-byte size here, version 40200 the two-byte one. Reading
        // the wrong width would shift everything that follows.
        f.Size = version < kStreamSizesVersion ? in.Value<Byte>(invalid) : in.Value<Word>(invalid);
        f.Decimals = in.Value<Byte>(invalid);
        const Byte length = in.Value<Byte>(invalid);
        const Byte* name = in.Take(length, invalid);
        // A size no field of the type can have would overrun the value buffers.
        if (f.Size > LargestPhysicalSize(f.Type))
            in.Fail(invalid);
        const TFieldDefinition& field = GetFieldDefinitionByName(AnsiString(reinterpret_cast<const char*>(name), length));
        // The definition is an element of fFields, so its distance from the first element is its
        // index. The third field has distance 2 and position 3.
        f.Position = Integer(&field - fFields.data()) + 1;
        described.push_back(f);
        progress.Done(in.Consumed(), size);
    }
    // A stream that ends after its descriptions is complete and stands for a table without
    // records.
    if (in.Left() == 0) {
        progress.Finish();
        return;
    }
    // Records without any field would be read for ever.
    if (described.empty())
        in.Fail("Invalid field count in stream data");

    const Byte slot = fIndexSlot;
    const bool filtered = fFilterActive;
    if (mode == 2) {
        InternalSetIndexPos(PhysicalOrder);
        fFilterActive = false;
    }
    // Only the exact copy of mode 1 keeps the record IDs of the stream. The flag belongs to the
    // cursor, so finish clears it on each way out.
    KeepRecordIDs = mode == 1;
    // On a database server loading a stream needs the right to insert; a change set also modifies and
    // deletes records, each of which needs its own right as the single requests do.
    auto checkRight = [&](TDatabaseRight right) {
        if (Session().GetIsServer())
            Session().DoCheckRights(*fDatabase, right);
    };
    // record is the one being built, kept holds its new values while a locking read overwrites
    // record, and old holds the stored values that the error callback is shown.
    std::vector<Byte> record(std::size_t(fRecordSize), 0), kept(record.size(), 0), old(record.size(), 0);
    std::vector<Byte> value;
    // Number 4, ID 4 and status 1 make 9 bytes, and the 16 bytes of the hash make it 25.
    const Integer headerSize = version >= kStreamHashesVersion ? 25 : 9;
    bool ended = false;
    // Whatever happens: the flags and the index as they were, and the cursor caught up with the table.
    auto finish = [&] {
        KeepRecordIDs = false;
        if (mode == 2) {
            InternalSetIndexPos(slot);
            fFilterActive = filtered;
            CheckForActiveFilters();
        }
        if (mode != 1)
            ForceRefresh();
    };
    try {
        while (in.Left() > 0) {
            Integer number = 0, id = 0;
            Byte status = 0, hash[16] = {};
            // These live outside the retry loop below. repeat tells that the stream's bytes for
            // this record are already used up, locked that the record's locking read has been
            // done.
            bool repeat = false, locked = false, hasHash = version >= kStreamHashesVersion;
            // Fills the record from the stream's values.
            auto fill = [&] {
                for (const TStreamField& f : described) {
                    const TFieldDefinition& field = fFields[std::size_t(f.Position - 1)];
                    const AnsiString name = field.Name();
                    const Byte presence = in.Value<Byte>("Invalid NULL byte in stream data", name);
                    // Any byte other than 1 means NULL. With status RecordFree nothing is put into
                    // the record, but the items are still read, so that the reader stands at the
                    // next record afterwards.
                    if (presence != 1) {
                        if (status != RecordFree)
                            PutField(f.Position, record.data(), nullptr, true);
                        continue;
                    }
                    if (field.DataType == ntBlob) {
                        // BLOB and plain values are not converted into each other: both sides must
                        // be BLOBs or neither.
                        if (f.Type != ntBlob)
                            in.Fail("Invalid data value in stream data", name);
                        // The length is read unsigned and compared before the cast. 0x80000000 is
                        // thus refused as too long and never becomes a negative Integer.
                        const Cardinal length = in.Value<Cardinal>("Invalid BLOB field size in stream data", name);
                        if (length > Cardinal(in.Left()))
                            in.Fail("Invalid BLOB data value in stream data", name);
                        const Byte* data = in.Take(Integer(length), "Invalid BLOB data value in stream data", name);
                        if (status == RecordFree)
                            continue;
                        OpenBlob(f.Position, record.data(), BlobOpenReadWrite, false, true);
                        PutBlob(f.Position, record.data(), 0, data, Integer(length));
                        // An update starts from the stored record, whose BLOB may be longer than
                        // the new one. Putting 40 bytes over 100 would leave 60 old ones at the
                        // end without this cut.
                        TruncateBlob(f.Position, record.data(), Integer(length));
                        continue;
                    }
                    if (f.Type == ntBlob)
                        in.Fail("Invalid data value in stream data", name);
                    const Byte* data = in.Take(f.Size, "Invalid data value in stream data", name);
                    if (status == RecordFree)
                        continue;
                    // A shorter value leaves zeros behind it.
                    value.assign(std::max<std::size_t>({513, std::size_t(field.DataSize) + 1, std::size_t(f.Size) + 1}), 0);
                    std::memcpy(value.data(), data, std::size_t(f.Size));
                    // The conversion works inside the value buffer, which is why that was sized
                    // for the wider of the two. A 20-byte value for a 600-byte field gets 601
                    // bytes, and no buffer is smaller than 513.
                    if ((f.Type != field.DataType || f.Size != field.DataSize) &&
                        !ConvertExpression(f.Type, f.Size, f.Decimals, field.DataType, field.DataSize,
                                           field.DataDecimals, value.data()))
                        in.Fail("Invalid data value in stream data", name);
                    PutField(f.Position, record.data(), value.data(), true);
                }
            };
            // Must run after fill: for a stream without hashes the hash is computed from the
            // values just put into the record.
            auto putHeader = [&] {
                detail::SetRecordIDOf(record.data(), id);
                if (hasHash) {
                    std::memcpy(record.data() + 9, hash, 16);
                } else {
                    TMD5Digest digest;
                    CalcRecordHash(record.data(), digest);
                    std::memcpy(record.data() + 9, digest.data(), digest.size());
                }
            };
            // Mode 0 has no headers, so number, id and status keep their zeros.
            if (mode != 0) {
                if (in.Left() < headerSize)
                    in.Fail("Invalid record header in stream data");
                number = in.Value<Integer>("Invalid record header in stream data");
                id = in.Value<Integer>("Invalid record header in stream data");
                if (hasHash)
                    std::memcpy(hash, in.Take(16, "Invalid record header in stream data"), 16);
                status = in.Value<Byte>("Invalid record header in stream data");
            }
            // Runs once for a record that succeeds, as action is reset at the start of each pass.
            // Only a callback answering 2 brings another pass.
            for (Byte action = 2; action == 2;) {
                action = 0;
                // Tells the callback what was tried: 0 an insert, 1 an update, 2 a delete. Number
                // 0 decides first, since such a record has no slot in the table yet.
                Byte updateType = number == 0 ? 0 : status == RecordFree ? 2 : 1;
                try {
                    if (mode == 0) {
                        // fill takes its bytes from the stream for good. Calling it again for the
                        // same record would read the next record's bytes as this one's.
                        if (!repeat) {
                            InitRecord(record.data());
                            fill();
                        }
                        AppendRecord(record.data(), true, true, false, false, false);
                    } else if (mode == 1) {
                        if (!repeat) {
                            InitRecord(record.data());
                            fill();
                            // An exact copy also takes over the record number, which fill does not
                            // set.
                            detail::SetRecordNumberOf(record.data(), number);
                            putHeader();
                        }
                        AppendRecord(record.data(), false, false, false, false, true);
                    } else if (number != 0 && status != RecordFree) {
                        checkRight(drUpdate);
                        if (!repeat) {
                            // The change goes over the stored record: fields the stream does not carry
                            // (those of a cache that left them out) keep their values.
                            SetCurrentRecord(number);
                            std::memcpy(record.data(), fCurrent.data(), record.size());
                            fill();
                            putHeader();
                            kept = record;
                        }
                        if (!locked) {
                            try {
                                // The locking read puts the stored record into the buffer, so
                                // afterwards fCurrent is saved as the old values and the new
                                // values come back from kept. The handler does the same, so that
                                // the callback sees both sides even when the lock fails.
                                GetCurrentRecord(record.data(), true);
                                locked = true;
                            } catch (...) {
                                std::memcpy(old.data(), fCurrent.data(), old.size());
                                record = kept;
                                throw;
                            }
                            std::memcpy(old.data(), fCurrent.data(), old.size());
                            record = kept;
                        }
                        ModifyRecord(record.data(), true, false, false);
                        locked = false;
                    } else if (number != 0) {
                        checkRight(drDelete);
                        if (!repeat) {
                            // With status RecordFree this only reads past the values. The record
                            // to delete is found by its number below.
                            fill();
                            putHeader();
                            SetCurrentRecord(number);
                        }
                        try {
                            DeleteRecord(record.data(), false);
                        } catch (...) {
                            std::memcpy(old.data(), fCurrent.data(), old.size());
                            throw;
                        }
                    } else if (status != RecordFree) {
                        if (!repeat) {
                            InitRecord(record.data());
                            fill();
                            detail::SetRecordIDOf(record.data(), id);
                            putHeader();
                            // An insert has no stored values, so the callback gets the new ones as
                            // the old ones too.
                            old = record;
                        }
                        AppendRecord(record.data(), false, false, false, false, false);
                    } else if (!repeat) {
                        fill(); // inserted and deleted again in the cache: nothing to apply
                    }
                } catch (const std::exception& failure) {
                    // Modes 0 and 1 stop at the first failure, and an abort goes through in mode 2
                    // as well, without asking the callback.
                    if (mode != 2 || dynamic_cast<const EAbort*>(&failure))
                        throw;
                    if (dynamic_cast<const EVANTOREngineError*>(&failure) &&
                        static_cast<const EVANTOREngineError&>(failure).ErrorCode() == VANTOR_LOADSTREAMERROR)
                        throw; // a damaged stream is no failure of the record
                    // The answer in action decides: 0 raises the failure again, 1 aborts the load,
                    // 2 tries again with the values the callback left. Any other number, such as
                    // 3, gives this record up and the load goes on with the next.
                    CacheError(number, record.data(), old.data(), failure, updateType, repeat, action);
                    if (action == 0)
                        throw;
                    if (action == 1)
                        Abort();
                    if (action == 2) {
                        repeat = true;
                        kept = record; // the values as the callback left them
                    }
                }
            }
            // The BLOBs that fill opened stay open until the record has been dealt with, retries
            // included, and are freed before the next record uses the buffer.
            FreeAllBlobs(false);
            progress.Done(in.Consumed(), size);
        }
        ended = true;
    } catch (...) {
        FreeAllBlobs(false);
        finish();
        throw;
    }
    finish();
    if (ended)
        progress.Finish();
}

// --- Cache errors -------------------------------------------------------------------------------------

void TDataCursor::SetCacheErrorCallback(TCacheErrorCallback callback, void* userData) {
    // An empty function switches the callback off, and failures then end the load. userData is
    // only handed back to the callback.
    fCacheError.Function = std::move(callback);
    fCacheError.UserData = userData;
}

void TDataCursor::CacheError(Integer recordNumber, Byte* newValues, Byte* oldValues, const std::exception& failure,
                             Byte updateType, bool retry, Byte& action) {
    // Without a callback the action stays 0, which makes LoadFromStream raise the failure again.
    action = 0;
    if (!fCacheError.Function)
        return;
    try {
        // Both buffers are passed writable, so the callback can correct the new values in place
        // before it asks for another try.
        fCacheError.Function(fCacheError.UserData, recordNumber, Word(fRecordSize), newValues, oldValues, failure,
                             updateType, retry, action);
    } catch (...) {
        // The BLOB copies of the old values are freed whether the callback returns or throws, so a
        // callback must not keep pointers to them.
        if (fTable && fTable->HasBlobs())
            FreeBlobCopies(oldValues);
        throw;
    }
    if (fTable && fTable->HasBlobs())
        FreeBlobCopies(oldValues);
}
