/*
 * Connects the dataset framework's fields to the engine's record buffers and converts values
 * between the two forms. On opening, the base dataset builds a table indexed by field number from
 * the cursor's definitions; field and blob access looks there first and yields nothing for a
 * number without an entry. The record dataset on top of it presents a single record whose cursor
 * and buffers are set from outside. The record object wraps that dataset: Initialize must come
 * first, then a trigger may read fields, and changes go between StartUpdateableTrigger and
 * EndUpdateableTrigger.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_blob_stream.h"
#include "engine/access/vantor_dataset.h"
#include "engine/cursor/field_mapping.h"
#include "engine/storage/crypto.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/sort_keys.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"

// Optional hook for exceptions that have nowhere else to go. While it is empty,
// PassExceptionToApplication drops them.
std::function<void(const std::exception& error)> ApplicationHandleException;

namespace {

// The engine keeps a wide text as two-byte characters, low byte first, up to a zero character; the
// field's buffer holds the same text in Windows-1252 and its zero. A character the character set lacks
// reads as '?' (a pair of surrogates is one such character); at most size - 1 characters are read.
void WideTextToAnsi(const Byte* data, Integer dataSize, char* text, std::size_t size) {
    const Integer length = WideTextLength(data, dataSize);
    std::size_t count = 0;
    // A character needs two bytes, so offset + 1 must still lie inside the length, and count + 1 <
    // size keeps the last place for the zero. A buffer of 11 takes ten characters.
    for (Integer offset = 0; offset + 1 < length && count + 1 < size; offset += 2) {
        char32_t c = WideCharAt(data, offset);
        // A high surrogate is joined with the low one after it, if that lies inside the text. D83D
        // and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of the offset skips the
        // low half, which would otherwise be read as a second character.
        if (c >= 0xD800 && c < 0xDC00 && offset + 3 < length) {
            const char32_t low = WideCharAt(data, offset + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                offset += 2;
            }
        }
        text[count++] = UnicodeToChar(c);
    }
    text[count] = 0;
}

// A Windows-1252 text of at most characters characters written as the engine's two-byte characters into
// a zero-filled buffer of at least 2 * characters bytes.
void AnsiToWideText(const char* text, std::size_t characters, Byte* data) {
    // The limit also stops the scan when the text has no closing zero. What lies behind the text
    // stays zero from the caller's clearing.
    const std::size_t length = strnlen(text, characters);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t c = CharToUnicode(text[i]);
        // The euro sign, U+20AC, is stored as the bytes AC 20.
        data[2 * i] = Byte(c & 0xFF);
        data[2 * i + 1] = Byte((c >> 8) & 0xFF);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Base dataset

void TVANTORBaseDataSet::PassExceptionToApplication() {
    // Rethrows the exception being handled to learn its type, so this may be called only from
    // within a handler; with no exception under way the bare throw ends the program. Exceptions
    // not derived from std::exception are swallowed.
    try {
        throw;
    } catch (const std::exception& error) {
        if (ApplicationHandleException) ApplicationHandleException(error);
    } catch (...) {
    }
}

TVANTORBaseDataSet::TVANTORBaseDataSet(TComponent* owner) : TDataSet(owner) {}

void TVANTORBaseDataSet::AddFieldDefinition(TVANTORFieldInfo& info) {
    // A field type with no framework counterpart is left out without an error.
    if (info.DataType == ftUnknown) return;
    TFieldDefs& defs = TDataSet::FieldDefs();
    defs.BeginUpdate();
    try {
        // The new definition enters itself into the list, which owns it from then on. A required
        // field left empty fails the framework's check on posting, so an auto-increment field is
        // entered as not required even when its definition says otherwise.
        new TFieldDef(&defs, info.Name, info.DataType, info.Size, info.Required && info.DataType != ftAutoInc,
                      info.FieldNo);
    } catch (...) {
        // BeginUpdate must be matched on the failing path too, or the list would stay locked in
        // its updating state.
        defs.EndUpdate();
        throw;
    }
    defs.EndUpdate();
}

void TVANTORBaseDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    const TFieldType type = field->DataType();
    switch (type) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // The engine's stored forms: day number (1 January of year 1 is day 1), milliseconds since
        // midnight, and day number x 86,400,000 + milliseconds.
        if (toNative) {
            // Noon on 31 December 1899 is the TDateTime 1.5. As a date it is stored as day 693595,
            // as a time as 43,200,000, and as both together as 693595 x 86,400,000 + 43,200,000 =
            // 59,926,651,200,000.
            TDateTime value;
            std::memcpy(&value, source, sizeof value);
            TTimeStamp stamp = DateTimeToTimeStamp(value);
            if (type == ftDate) {
                std::memcpy(dest, &stamp.Date, 4);
            } else if (type == ftTime) {
                std::memcpy(dest, &stamp.Time, 4);
            } else {
                double msecs = TimeStampToMSecs(stamp);
                std::memcpy(dest, &msecs, 8);
            }
        } else {
            TTimeStamp stamp{0, 0};
            if (type == ftDate) {
                std::memcpy(&stamp.Date, source, 4);
            } else if (type == ftTime) {
                std::memcpy(&stamp.Time, source, 4);
                // DateDelta is the day on which TDateTime counts zero, so the result is the bare
                // fraction of a day: 21,600,000 milliseconds become 0.25.
                stamp.Date = DateDelta;
            } else {
                double msecs;
                std::memcpy(&msecs, source, 8);
                stamp = MSecsToTimeStamp(msecs);
            }
            TDateTime value = TimeStampToDateTime(stamp);
            std::memcpy(dest, &value, sizeof value);
        }
        return;
    }
    // The amount passes through here byte for byte. The change to and from the engine's TBCD is
    // made in ReadRecordField and WriteRecordField.
    case ftBCD:
        if (toNative) std::memset(dest, 0, std::size_t(field->DataSize()));
        std::memcpy(dest, source, std::size_t(field->DataSize()));
        return;
    default:
        TDataSet::DataConvert(field, source, dest, toNative);
        return;
    }
}

// Tells how the cursor must be asked for the blob: by field number with physical access, otherwise
// by position in the cursor. On false the two results are left unset.
bool TVANTORBaseDataSet::BlobFieldReference(int fieldNo, Integer& field, bool& physical) const {
    const TFieldAccess* access = AccessOf(fieldNo);
    if (!access) return false;
    physical = fPhysicalAccess;
    field = fPhysicalAccess ? fieldNo : access->Position;
    return true;
}

TStream* TVANTORBaseDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    auto* blob = dynamic_cast<TBlobField*>(field);
    // Raises an error for a field that is not a blob, so the stream is never made on a null field.
    // The caller frees the stream.
    if (!blob) DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), "Blob"}, this);
    return new TVANTORBlobStream(blob, mode);
}

// Copies a blob out of the record and answers its length. The buffer grows but never shrinks: a
// 40-byte blob read into a buffer of 100 leaves it at 100, so the caller must go by the returned
// length and not by the buffer's size.
int TVANTORBaseDataSet::ReadRecordBlob(int fieldNo, Byte* record, TBlobByteData& buffer) {
    const TFieldAccess* access = AccessOf(fieldNo);
    if (!access || !record || !fHandle) return 0;
    const Integer field = fPhysicalAccess ? fieldNo : access->Position;
    const Integer size = fHandle->OpenBlob(field, record, BlobOpenRead, fPhysicalAccess);
    try {
        if (size > 0) {
            if (buffer.size() < std::size_t(size)) buffer.resize(std::size_t(size));
            fHandle->GetBlob(field, record, 0, buffer.data(), size, fPhysicalAccess);
        }
    } catch (...) {
        // Each OpenBlob is paired with one FreeBlob, also when growing the buffer or reading
        // fails.
        fHandle->FreeBlob(field, record, fPhysicalAccess);
        throw;
    }
    fHandle->FreeBlob(field, record, fPhysicalAccess);
    return size;
}

// Works out once per opening how each field lies in the record, so that reads and writes need no
// search. The entries keep pointers to the definitions of the cursor or its table and must
// therefore be cleared before those go away. Physical access takes the table's stored fields,
// other access the cursor's fields with their positions from 1.
void TVANTORBaseDataSet::BuildFieldAccess(bool physical) {
    fFieldAccess.clear();
    fPhysicalAccess = physical;
    if (!fHandle) return;
    auto add = [&](const TFieldDefinition& definition, Integer position) {
        const std::size_t number = definition.FieldNumber;
        if (number == 0) return;
        // The field number is the index itself: fields 2 and 5 alone give six entries, of which 0,
        // 1, 3 and 4 stay at their defaults.
        if (fFieldAccess.size() <= number) fFieldAccess.resize(number + 1);
        TFieldAccess& access = fFieldAccess[number];
        access.Position = position;
        access.Definition = &definition;
        access.Offset = definition.Offset;
        access.DataSize = definition.DataSize;
        access.DataType = definition.DataType;
        TFieldType type;
        int size;
        FieldTypeAndSize(definition, type, size);
        access.FrameworkSize = FieldBufferSize(type, size);
        // Direct means that both sides hold the same bytes and a plain copy will do. BCD and wide
        // text are ruled out even when their sizes happen to match, because their contents differ.
        access.Direct = definition.DataType != ntBCD && !IsWideText(definition) &&
                        access.FrameworkSize == definition.DataSize;
    };
    if (physical) {
        for (const TFieldDefinition& definition : fHandle->Table()->DataFile().Fields())
            add(definition, 0);
    } else {
        for (Integer position = 1; position <= fHandle->FieldCount(); ++position)
            add(fHandle->GetFieldDefinitionByPos(position), position);
    }
}

// A field starts with one byte that tells whether it has a value, and its data follows: at offset
// 25 the flag is byte 25 and the data begins at 26. A null buffer just asks whether there is a
// value. The buffer is filled even when the answer is false, so callers must go by the result.
bool TVANTORBaseDataSet::ReadRecordField(int fieldNo, const Byte* record, void* buffer) const {
    const TFieldAccess* access = AccessOf(fieldNo);
    if (!access || !record) return false;
    const Byte* data = record + access->Offset + 1;
    const bool present = record[access->Offset] != 0;
    if (!buffer || access->FrameworkSize == 0) return present;
    if (access->Direct) {
        // Numbers have fixed sizes: copies the compiler does in place.
        switch (access->DataSize) {
        case 2:
            std::memcpy(buffer, data, 2);
            break;
        case 4:
            std::memcpy(buffer, data, 4);
            break;
        case 8:
            std::memcpy(buffer, data, 8);
            break;
        default:
            std::memcpy(buffer, data, access->DataSize);
            break;
        }
        return present;
    }
    const TFieldDefinition& definition = *access->Definition;
    if (definition.DataType == ntBCD) {
        TBCD bcd;
        std::memcpy(&bcd, data, sizeof bcd);
        // Without a value the stored bytes are not interpreted; the amount is zero.
        Currency value = present ? TBCDToCurr(bcd) : Currency();
        std::memcpy(buffer, &value, sizeof value);
    } else if (IsWideText(definition)) {
        WideTextToAnsi(data, definition.DataSize, static_cast<char*>(buffer), std::size_t(access->FrameworkSize));
    } else {
        // Texts of other widths and byte values: as much as both sides hold, a text closed by a zero.
        const std::size_t size = std::size_t(access->FrameworkSize);
        // With a framework size of 21 and 30 bytes stored, 21 bytes are copied and the last one is
        // then set to zero, which leaves at most 20 characters.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, data, std::min<std::size_t>(size, definition.DataSize));
        if (definition.DataType == ntString) static_cast<char*>(buffer)[size - 1] = 0;
    }
    return present;
}

// Brings the value into the engine's form where needed, then either hands it to the cursor or,
// with physical access, puts it into the record itself together with its presence byte. A null
// buffer clears the field.
void TVANTORBaseDataSet::WriteRecordField(int fieldNo, Byte* record, const void* buffer) const {
    const TFieldAccess* access = AccessOf(fieldNo);
    if (!access || !record) return;
    const TFieldDefinition& definition = *access->Definition;
    const void* value = buffer;
    // A value of another form or size is converted into a buffer of the engine's size: on the stack for
    // the usual sizes, so that the setters of numbers and texts allocate nothing.
    std::array<Byte, 256> small;
    // Both buffers are declared outside the block below because value still points into one of
    // them when the field is finally stored.
    std::vector<Byte> large;
    if (buffer && !access->Direct && access->FrameworkSize > 0) {
        // A whole TBCD is copied in below whatever size the definition gives, so there must be
        // room for one.
        const std::size_t size = std::max<std::size_t>(definition.DataSize, sizeof(TBCD));
        Byte* converted = small.data();
        if (size > small.size()) {
            large.resize(size);
            converted = large.data();
        }
        std::memset(converted, 0, size);
        if (definition.DataType == ntBCD) {
            Currency amount;
            std::memcpy(&amount, buffer, sizeof amount);
            TBCD bcd = CurrToTBCD(definition.DataDecimals, amount);
            std::memcpy(converted, &bcd, sizeof bcd);
        } else if (IsWideText(definition)) {
            // The field's size counts characters: as many as both the buffer and the engine's field hold.
            const std::size_t characters = std::min<std::size_t>(std::size_t(access->FrameworkSize - 1),
                                                                 std::size_t(definition.DataSize) / 2);
            // With a framework size of 21 and 42 bytes in the engine, min(20, 21) gives 20
            // characters. They fill 40 bytes, and the cleared pair behind them closes the text.
            AnsiToWideText(static_cast<const char*>(buffer), characters, converted);
        } else {
            std::memcpy(converted, buffer, std::min<std::size_t>(std::size_t(access->FrameworkSize), definition.DataSize));
        }
        value = converted;
    }
    // The cursor stores the value by position here; the code below is for physical access alone.
    if (!fPhysicalAccess) {
        fHandle->PutField(access->Position, record, value);
        return;
    }
    // A stored field of the table, written as the record holds it.
    Byte* data = record + definition.Offset + 1;
    if (!value) {
        // A blob being cleared loses its presence byte only; the bytes behind it are left as they
        // are.
        if (definition.DataType != ntBlob) std::memset(data, 0, definition.DataSize);
        record[definition.Offset] = 0;
        return;
    }
    // Blob contents do not pass through this method. Given a value, it leaves the record
    // untouched, presence byte included.
    if (definition.DataType == ntBlob) return;
    if (IsWideText(definition)) {
        std::memset(data, 0, definition.DataSize);
        const Integer length = WideTextLength(static_cast<const Byte*>(value), definition.DataSize - 1);
        std::memcpy(data, value, std::size_t(length));
        // An empty text counts as no value, so it reads back as absent; the same holds for the
        // plain strings below.
        record[definition.Offset] = length > 0 ? 1 : 0;
        return;
    }
    if (definition.DataType == ntString) {
        std::memset(data, 0, definition.DataSize);
        const char* text = static_cast<const char*>(value);
        // One byte is held back so that a zero always closes the text in the cleared field. The
        // lower bound of 0 keeps a field of size 0 from turning into a huge unsigned length.
        std::memcpy(data, text, strnlen(text, std::size_t(std::max<Integer>(definition.DataSize - 1, 0))));
        record[definition.Offset] = data[0] != 0 ? 1 : 0;
        return;
    }
    std::memcpy(data, value, definition.DataSize);
    // The engine's boolean takes two bytes. Whatever is not zero becomes 1, so a true passed as
    // 0xFFFF is stored the same as one passed as 1.
    if (definition.DataType == ntBoolean) {
        Word flag;
        std::memcpy(&flag, data, sizeof flag);
        flag = flag != 0 ? 1 : 0;
        std::memcpy(data, &flag, sizeof flag);
    }
    record[definition.Offset] = 1;
}

// ---------------------------------------------------------------------------------------------------
// Record dataset

TVANTORRecordDataSet::TVANTORRecordDataSet(TComponent* owner) : TVANTORBaseDataSet(owner) {}

// The dataset closes here and not in a base destructor, where calls to InternalClose would no
// longer reach this class. Errors are swallowed because an exception leaving a destructor ends the
// program.
TVANTORRecordDataSet::~TVANTORRecordDataSet() {
    Destroying();
    try {
        Close();
    } catch (...) {
    }
}

// Only notes the cursor and the kind of access; definitions and the field table are built from
// them in InternalOpen.
void TVANTORRecordDataSet::SetHandle(TDataCursor* cursor, bool physicalFields) {
    fHandle = cursor;
    fPhysicalFields = physicalFields;
}

Word TVANTORRecordDataSet::GetRecordSize() const {
    return fHandle ? Word(fHandle->RecordSize()) : 0;
}

void TVANTORRecordDataSet::InternalClearFieldDefs() {
    TDataSet::FieldDefs().Clear();
}

void TVANTORRecordDataSet::InternalInitFieldDefs() {
    InternalClearFieldDefs();
    if (!fHandle) return;
    auto add = [&](const TFieldDefinition& definition) {
        // A hidden field gets no framework definition, yet BuildFieldAccess still gives it an
        // entry, so it can be read by its number.
        if (field_mapping::Hidden(definition)) return;
        TVANTORFieldInfo info = ConvertFieldDefinition(definition);
        AddFieldDefinition(info);
    };
    if (fPhysicalFields) {
        for (const TFieldDefinition& definition : fHandle->Table()->DataFile().Fields())
            add(definition);
    } else {
        for (Integer position = 1; position <= fHandle->FieldCount(); ++position)
            add(fHandle->GetFieldDefinitionByPos(position));
    }
}

void TVANTORRecordDataSet::GetIndexInfo() {
    fIndexFieldCount = 0;
    fKeySize = 0;
    fCaseInsIndex = false;
    fIndexFieldMap.fill(0);
    if (!fHandle || !fHandle->Active()) return;
    Byte slot = fHandle->IndexPos();
    // In physical order, or before an index is set, there is no slot to describe, and the
    // definition in slot 0 is used instead.
    if (slot == PhysicalOrder || slot == NoIndexYet) slot = 0;
    const TIndexDefinition& index = fHandle->GetIndexDefinition(slot);
    fCaseInsIndex = index.CaseInsensitive != 0;
    fIndexFieldCount = index.FieldCount;
    // The definition is packed: its field numbers may sit at odd addresses, so they are copied as bytes.
    static_assert(sizeof index.KeyFields == sizeof fIndexFieldMap);
    std::memcpy(fIndexFieldMap.data(), index.KeyFields, sizeof index.KeyFields);
    fKeySize = SmallInt(fHandle->KeySize());
}

// The steps build on each other. Marking the definitions as not updated makes Update read them
// anew from the present cursor, the fields are created from them, then bound, and the access table
// comes last. Position 0 stands before the record, ready for the first move forward. Without a
// cursor nothing is set up.
void TVANTORRecordDataSet::InternalOpen() {
    if (!fHandle) return;
    TDataSet::FieldDefs().SetUpdated(false);
    TDataSet::FieldDefs().Update();
    GetIndexInfo();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    BuildFieldAccess(fPhysicalFields);
    fBookmarkSize = 0;
    fRecordPosition = 0;
}

void TVANTORRecordDataSet::InternalClose() {
    // The fields are unbound before they are destroyed, and the access table is emptied because
    // its pointers lead into the cursor's definitions.
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    ClearFieldAccess();
    fIndexFieldCount = 0;
    fKeySize = 0;
    fCaseInsIndex = false;
}

void TVANTORRecordDataSet::InternalHandleException() {
    PassExceptionToApplication();
}

TBookmarkFlag TVANTORRecordDataSet::GetBookmarkFlag(TRecordBuffer) {
    return bfCurrent;
}

// Plays a dataset of one record with three positions: 0 before it, 1 on it, 2 behind it. From 0,
// gmNext gives 1 and grOK, the next gmNext 2 and grEOF; gmPrior then returns to 1, and another one
// to 0 with grBOF. Holding the position at 0 or 2 makes one step back enough however often the end
// was hit. The buffer passed in is not filled, as fields read from the record buffers set
// beforehand.
TGetResult TVANTORRecordDataSet::GetRecord(TRecordBuffer, TGetMode getMode, bool doCheck) {
    if (!fHandle) {
        if (doCheck) DatabaseError(SDataSetClosed, this);
        return grError;
    }
    switch (getMode) {
    case gmCurrent:
        break;
    case gmNext:
        ++fRecordPosition;
        break;
    case gmPrior:
        --fRecordPosition;
        break;
    }
    if (fRecordPosition < 1) {
        fRecordPosition = 0;
        return grBOF;
    }
    if (fRecordPosition > 1) {
        fRecordPosition = 2;
        return grEOF;
    }
    return grOK;
}

// While old values are asked for, the fields read the old record. The answer is true even when the
// buffer is null, so the callers have to cope with a null record.
bool TVANTORRecordDataSet::GetActiveRecBuf(TRecordBuffer& buffer) const {
    buffer = State() == dsOldValue ? fOldRecordBuffer : fRecordBuffer;
    return true;
}

bool TVANTORRecordDataSet::GetFieldData(TField* field, void* buffer) {
    if (field->FieldNo() > 0) return GetFieldData(field->FieldNo(), buffer);
    return false;
}

bool TVANTORRecordDataSet::GetFieldData(int fieldNo, void* buffer) {
    TRecordBuffer record;
    if (!GetActiveRecBuf(record)) return false;
    return ReadRecordField(fieldNo, record, buffer);
}

// Outside edit, insert and set-key state the value is dropped without an error. A field without a
// positive number has no place in the record, so nothing is written for it, but the change is
// still announced.
void TVANTORRecordDataSet::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState state = State();
    if (state != dsEdit && state != dsInsert && state != dsSetKey) return;
    if (field->FieldNo() > 0) {
        TRecordBuffer record;
        if (GetActiveRecBuf(record) && record) WriteRecordField(field->FieldNo(), record, buffer);
    }
    Notify(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TVANTORRecordDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    // The old record is for reading only; an attempt to set one of its values is ignored.
    if (state == dsOldValue) return;
    TDataSet::SetStateFieldValue(state, field, value);
}

int TVANTORRecordDataSet::GetBlobFieldData(int fieldNo, TBlobByteData& buffer) {
    TRecordBuffer record;
    GetActiveRecBuf(record);
    return ReadRecordBlob(fieldNo, record, buffer);
}

bool TVANTORRecordDataSet::GetIsIndexField(const TField* field) const {
    const int number = field->FieldNo();
    if (number <= 0) return false;
    for (int i = 0; i < fIndexFieldCount; ++i)
        if (fIndexFieldMap[std::size_t(i)] == number) return true;
    return false;
}

TField* TVANTORRecordDataSet::GetIndexField(int index) const {
    if (index < 0 || index >= fIndexFieldCount) DatabaseError(SFieldIndexError, this);
    const Word number = fIndexFieldMap[std::size_t(index)];
    TField* field = FieldByNumber(number);
    // The index may use a field for which the dataset has no field object. What follows only finds
    // a name for the error: first the two system fields, then the cursor's definitions. It always
    // ends in the raise.
    if (!field) {
        AnsiString name = number == RecordIDFieldNumber     ? AnsiString("RecordID")
                          : number == RecordHashFieldNumber ? AnsiString("RecordHash")
                                                            : AnsiString();
        if (name.empty() && fHandle) {
            for (Integer position = 1; position <= fHandle->FieldCount(); ++position)
                if (fHandle->GetFieldDefinitionByPos(position).FieldNumber == number)
                    name = fHandle->GetFieldDefinitionByPos(position).Name();
        }
        DatabaseErrorFmt(SIndexFieldMissing, {name}, this);
    }
    return field;
}

void TVANTORRecordDataSet::SetIndexField(int index, TField* field) {
    // The index position picks the target field; an index out of range raises in GetIndexField
    // before anything is assigned.
    GetIndexField(index)->SetAsVariant(field->AsVariant());
}

Integer TVANTORRecordDataSet::GetRecordID() const {
    if (!fRecordBuffer) return 0;
    Integer id;
    // The ID lies in the record's header at byte 5, an odd place for an Integer, so it is copied
    // as bytes.
    std::memcpy(&id, fRecordBuffer + 5, sizeof id);
    return id;
}

AnsiString TVANTORRecordDataSet::GetRecordHash() const {
    TMD5Digest digest{};
    // The hash follows the ID directly, 5 + 4 = 9, and its 16 bytes end before byte 25.
    if (fRecordBuffer) std::memcpy(digest.data(), fRecordBuffer + 9, digest.size());
    return MD5DigestToString(digest);
}

// ---------------------------------------------------------------------------------------------------
// Record object

TVANTORRecord::TVANTORRecord() : fDataSet(std::make_unique<TVANTORRecordDataSet>(nullptr)) {}

TVANTORRecord::~TVANTORRecord() = default;

// Points the inner dataset at another record. With the same cursor an open dataset stays open and
// just refreshes, which spares building the fields again. With another cursor it is closed first,
// while the old one is still set, since its fields belong to that one. The buffers are set before
// opening or refreshing, because both may already read the record.
void TVANTORRecord::Initialize(TDataCursor* cursor, Integer recordNumber, Byte* recordBuffer, Byte* oldRecordBuffer,
                               bool physicalFields) {
    TVANTORRecordDataSet& dataSet = *fDataSet;
    const bool sameSource = dataSet.Handle() == cursor;
    if (dataSet.Active() && !sameSource) dataSet.Close();
    dataSet.SetHandle(cursor, physicalFields);
    dataSet.SetRecordNumber(recordNumber);
    dataSet.SetRecordBuffer(recordBuffer);
    dataSet.SetOldRecordBuffer(oldRecordBuffer);
    if (dataSet.Active())
        dataSet.Refresh();
    else
        dataSet.Open();
}

// Puts the record into edit state so that field values can be set. The dataset must be open, so
// Initialize comes first.
void TVANTORRecord::StartUpdateableTrigger() {
    fDataSet->Edit();
}

void TVANTORRecord::EndUpdateableTrigger() {
    // Nothing is left to do if the trigger has already posted or cancelled the edit itself.
    if (fDataSet->State() != dsEdit) return;
    // An edit without changes is cancelled, so that no needless post takes place. Either way the
    // record leaves edit state.
    if (fDataSet->Modified())
        fDataSet->Post();
    else
        fDataSet->Cancel();
}

bool TVANTORRecord::Updating() const {
    return fDataSet->State() == dsEdit;
}

int TVANTORRecord::GetFieldCount() const {
    return fDataSet->FieldCount();
}

TFields& TVANTORRecord::GetFields() {
    return fDataSet->Fields();
}

Variant TVANTORRecord::GetFieldValue(const AnsiString& name) const {
    return fDataSet->FieldValues(name);
}

// Needs the edit state set by StartUpdateableTrigger; in browse state SetFieldData writes nothing
// into the record.
void TVANTORRecord::SetFieldValue(const AnsiString& name, const Variant& value) {
    fDataSet->SetFieldValues(name, value);
}

// An unknown name raises an error here, while FindField answers null for it.
TField* TVANTORRecord::FieldByName(const AnsiString& name) const {
    return fDataSet->FieldByName(name);
}

TField* TVANTORRecord::FindField(const AnsiString& name) const {
    return fDataSet->FindField(name);
}

void TVANTORRecord::GetFieldNames(TStrings& list) const {
    fDataSet->GetFieldNames(list);
}

bool TVANTORRecord::GetModified() const {
    return fDataSet->Modified();
}

Integer TVANTORRecord::GetRecNo() const {
    return fDataSet->RecNo();
}

Integer TVANTORRecord::GetRecordID() const {
    return fDataSet->GetRecordID();
}

// Gives 0 as long as no cursor has been set.
Integer TVANTORRecord::GetRecordSize() const {
    return fDataSet->RecordSize();
}

AnsiString TVANTORRecord::GetRecordHash() const {
    return fDataSet->GetRecordHash();
}

TStream* TVANTORRecord::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return fDataSet->CreateBlobStream(field, mode);
}

// Answers the number of valid bytes, or 0 for a field without an entry; one buffer may serve
// several calls.
int TVANTORRecord::GetBlobFieldData(int fieldNo, TBlobByteData& buffer) {
    return fDataSet->GetBlobFieldData(fieldNo, buffer);
}
