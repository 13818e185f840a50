// What a cursor tells about its table (from the open table, or from the data header of a closed
// cursor's table), its file sizes and buffers, single positions and keys, and the structure checks that
// span fields and indexes.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/sysutils.h"

// --- Table information ---------------------------------------------------------------------------------

// The data header of the table: the server's for a remote cursor, the open table's, or for a closed
// cursor the header read by an internal open of the table through the database.
TDataHeader TDataCursor::TableHeader() {
    if (fRemote) {
        TDataHeader header{};
        AnsiString password;
        TRemoteCursor::GetDataHeader(*this, header, password);
        return header;
    }
    if (fOpen && fTable)
        return fTable->GetDataHeader();
    TDirectoryTable* shared =
        fDatabase->OpenDataTable(fTableName, fDisplayName, false, Temporary, false, false, true, true);
    TDataHeader header{};
    try {
        if (!shared->Storage())
            RaiseError(VANTOR_OSENOENT);
        header = shared->Storage()->GetDataHeader();
    } catch (...) {
        fDatabase->CloseDataTable(shared, false, false, false, true);
        throw;
    }
    fDatabase->CloseDataTable(shared, false, false, false, true);
    return header;
}

Integer TDataCursor::GetLastAutoIncID() { return TableHeader().LastAutoIncID; }

void TDataCursor::SetLastAutoIncID(Integer value) {
    CheckWritable();
    fTable->DataFile().SetLastAutoIncID(value);
    FlushBuffers(false, false, true, false, false);
}

Integer TDataCursor::GetBlobBlockSize() { return TableHeader().BlobBlockSize; }
Integer TDataCursor::GetBlobBlockBufferSize() { return GetBlobBlockSize() - 18; }
Integer TDataCursor::GetIndexPageSize() { return TableHeader().IndexPageSize; }
Integer TDataCursor::GetIndexPageBufferSize() { return GetIndexPageSize() - PageHeaderSize; }
Cardinal TDataCursor::GetLocaleID() { return TableHeader().LocaleID; }
Word TDataCursor::GetUserMajorVersion() { return TableHeader().UserMajorVersion; }
Word TDataCursor::GetUserMinorVersion() { return TableHeader().UserMinorVersion; }
AnsiString TDataCursor::GetVersionNum() { return VersionToStr(TableHeader().Version); }

// --- Files and buffers -----------------------------------------------------------------------------------

Int64 TDataCursor::GetDataFileSize() const { return fOpen && fTable ? fTable->DataFile().GetFileSize() : 0; }
Int64 TDataCursor::GetIndexFileSize() const {
    return fOpen && fTable ? fTable->IndexFile().GetFileSize() : 0;
}
Int64 TDataCursor::GetBlobFileSize() const {
    return fOpen && fTable && fTable->HasBlobs() ? fTable->BlobFile().GetFileSize() : 0;
}

void TDataCursor::FlushOSBuffers() {
    if (fRemote)
        return TRemoteCursor::FlushOSBuffers(*this);
    CheckOpen();
    fTable->FlushOSBuffers();
}

void TDataCursor::FreeBuffers() {
    CheckOpen();
    fTable->FreeBuffers(false, false, false);
}

// --- Change detection ------------------------------------------------------------------------------------

bool TDataCursor::PerformChangeDetection() const { return fOpen && fTable && StampsChanged(); }

void TDataCursor::ForceRefresh() {
    CheckOpen();
    if (fRemote)
        return TRemoteCursor::Refresh(*this);
    Reading(false, [&] { RefreshAfterChange(); });
}

// --- Positions and keys -----------------------------------------------------------------------------------

void TDataCursor::ClearBookmark(Byte* bookmark) const {
    std::memset(bookmark, 0, std::size_t(GetBookmarkSize()));
}

// The key of the current entry (zeros when there is none, or in physical order).
void TDataCursor::GetKey(Byte* key) const {
    std::memset(key, 0, std::size_t(std::max(fLayout.KeySize, 0)));
    if (fIndexSlot != PhysicalOrder && fPosition.Valid())
        std::memcpy(key, fPosition.Key(), std::size_t(fLayout.KeySize));
}

// The record with that physical number becomes the current record whatever the index; a number outside
// the records in use gives an empty current record.
void TDataCursor::SetCurrentRecord(Integer number) {
    CheckOpen();
    Reading(false, [&] {
        if (number < 1 || number > fTable->DataFile().GetPhysicalRecords()) {
            std::fill(fCurrent.begin(), fCurrent.end(), 0);
            return;
        }
        fPhysical = number;
        ReadTableRecord(number, fCurrent);
        fBof = fEof = false;
    });
}

// Physical order only: to the record in use at or after the number (clamped to the records in use), else
// the last one before it.
void TDataCursor::GotoPhysicalRecordNumber(Integer number) {
    CheckOpen();
    if (fIndexSlot != PhysicalOrder || number == 0)
        return;
    Reading(false, [&] {
        fBof = fEof = false;
        const Integer last = fTable->DataFile().GetPhysicalRecords();
        fPhysical = std::clamp<Integer>(number, 1, std::max(last, 1));
        Integer at = NextPhysical(fPhysical, 1);
        if (at == 0)
            at = NextPhysical(fPhysical, -1);
        if (at == 0)
            ResetIndexPosition();
        else
            fPhysical = at;
        RefreshCurrentRecord();
    });
}

bool TDataCursor::IsUniqueIndex(Byte slot) const { return GetIndexDefinition(slot).Unique != 0; }

bool TDataCursor::SearchIndexKeys(const Byte* key) { return CheckForKeyViolation(key); }

int TDataCursor::CompareNumbers(Integer a, Integer b) { return a < b ? -1 : (a > b ? 1 : 0); }

// --- Structure checks --------------------------------------------------------------------------------------

void TDataCursor::VerifyStructureInformation(Cardinal localeID, bool encrypted, const AnsiString& password,
                                             Integer indexPageSize, Integer blobBlockSize,
                                             std::vector<TFieldDefinition>& fields,
                                             std::vector<TIndexDefinition>& indexes, bool allowCalculated) {
    if (encrypted && (Trim(password).empty() || Trim(password).size() > 128))
        RaiseError(VANTOR_INVALIDPASSWORD);
    if (localeID != 0 && !OSValidLocale(localeID))
        RaiseError(VANTOR_CANNOTLOADLDDRV);
    if (fields.empty() || fields.size() > MaxFieldCount)
        RaiseError(VANTOR_FLDLIMIT);
    if (indexPageSize < MinIndexPageSize || indexPageSize > MaxIndexPageSize)
        RaiseError(VANTOR_INDEXLIMIT);
    if (indexes.size() > std::size_t(MaxSecondaryIndexes) + 1)
        RaiseError(VANTOR_INDEXLIMIT);
    if (blobBlockSize < MinBlobBlockSize || blobBlockSize > MaxBlobBlockSize)
        RaiseError(VANTOR_BLOBLIMIT);
    VerifyFieldInformation(true, fields, allowCalculated);
    VerifyIndexInformation(indexPageSize, fields, indexes);
}

// The smallest page size that holds three of the largest key: 4096 up to 256 bytes, 8192 up to 512,
// else 16384. The definitions are those of a checked structure.
Integer TDataCursor::GetMaxPageSize(const std::vector<TFieldDefinition>& fields,
                                    const std::vector<TIndexDefinition>& indexes) const {
    Integer largest = 0;
    for (std::size_t slot = 0; slot < indexes.size(); ++slot) {
        const TIndexDefinition& index = slot == 0 && indexes[0].KeyFields[0] == 0 ? MakeAutoPrimaryIndex()
                                                                                   : indexes[slot];
        Integer size = 0;
        for (Integer i = 0; i < MaxIndexFields && index.KeyFields[i] != 0; ++i) {
            const Word number = index.KeyFields[i];
            if (number == RecordIDFieldNumber) {
                size += 5;
            } else if (number == RecordHashFieldNumber) {
                size += 17;
            } else {
                auto field = std::find_if(fields.begin(), fields.end(),
                                          [&](const TFieldDefinition& f) { return f.FieldNumber == number; });
                if (field != fields.end()) {
                    TFieldDefinition sized = *field;
                    UpdateFieldSize(sized);
                    size += GetIndexedSize(sized) + 1;
                }
            }
        }
        if (slot != 0 && !index.Unique)
            size += 4;
        largest = std::max(largest, size);
    }
    return largest <= 256 ? 4096 : largest <= 512 ? 8192 : 16384;
}

// --- Logical fields ----------------------------------------------------------------------------------------

// The database named in field origins: its name on a database server, else its folder.
AnsiString TDataCursor::OriginDatabaseName() const {
    return Session().GetIsServer() ? fDatabase->Name() : fDatabase->Path();
}

// Each logical field's origin: the table and field it comes from. A query's live result keeps only the
// source field number (its origins are the query's business).
void TDataCursor::SetFieldOrigins() {
    for (TFieldDefinition& field : fFields) {
        if (LiveResult && SourceCursor)
            continue;
        field_mapping::SetSourceNumber(field, field.FieldNumber);
        if (LiveResult)
            continue;
        field_mapping::SetOriginName(field, fTableName + "." + field.Name());
        field_mapping::SetOriginDatabase(field, OriginDatabaseName());
    }
}

// Calculated fields take their places behind the physical record, in order; the record buffers grow.
void TDataCursor::PlaceCalculatedFields() {
    Integer size = fTable->DataFile().GetRecordSize();
    fHasCalculated = false;
    for (TFieldDefinition& field : fFields) {
        if (!field.Calculated)
            continue;
        fHasCalculated = true;
        field.Offset = Word(size);
        size += field.DataSize + 1;
    }
    fRecordSize = size;
    for (std::vector<Byte>* buffer : {&fCurrent, &fOriginal, &fWork})
        buffer->resize(std::size_t(fRecordSize), 0);
}

void TDataCursor::SetFieldMapping(std::vector<TFieldDefinition> fields) {
    CheckOpen();
    VerifyFieldInformation(false, fields, true);
    fFields = std::move(fields);
    PlaceCalculatedFields();
    MapFieldNumbers();
}

void TDataCursor::SetDefaultFieldMapping() {
    CheckOpen();
    PlaceCalculatedFields();
    for (TFieldDefinition& field : fFields) {
        field_mapping::SetOriginName(field, fTableName + "." + field.Name());
        field_mapping::SetSourceNumber(field, field.FieldNumber);
        field_mapping::SetOriginDatabase(field, OriginDatabaseName());
    }
}

const TFieldDefinition& TDataCursor::GetFieldDefinitionByNumber(Integer number) const {
    for (const TFieldDefinition& field : fFields)
        if (field.FieldNumber == number)
            return field;
    RaiseError(VANTOR_OUTOFRANGE, IntToStr(number));
}

// The table's definition of the field the named logical field comes from; none when it has no source.
const TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionForFieldName(const AnsiString& name) const {
    const Word source = field_mapping::SourceNumber(GetFieldDefinitionByName(name));
    for (const TFieldDefinition& field : fTable->DataFile().Fields())
        if (source != 0 && field.FieldNumber == source)
            return &field;
    return nullptr;
}

// --- Calculated fields ------------------------------------------------------------------------------------

namespace {

// The context of a calculated field's field fetches: the cursor (which reads BLOB values) and the
// table's physical fields.
struct TCalculationContext {
    TDataCursor* Cursor;
    const std::vector<TFieldDefinition>* Fields;
};

// Fills a field node of a calculated field's expression from the record: a string as its characters and
// closing zero, a BLOB as its whole value (a memo with a closing zero; a NULL one empty), any other type as
// its stored data; the node is NULL when the field is.
bool EvaluateCalculatedFieldData(void* context, const Byte* record, TExpToken* node) {
    const auto& calculation = *static_cast<const TCalculationContext*>(context);
    const TFieldDefinition* field = nullptr;
    for (const TFieldDefinition& candidate : *calculation.Fields)
        if (!candidate.Calculated && candidate.FieldNumber == node->FieldNumber)
            field = &candidate;
    if (!field) {
        node->IsNull = true;
        return false;
    }
    node->IsNull = record[field->Offset] == 0;
    const Byte* data = record + field->Offset + 1;
    if (field->DataType == ntString) {
        node->SetText(node->IsNull ? AnsiString() : AnsiString(reinterpret_cast<const char*>(data),
                                                               strnlen(reinterpret_cast<const char*>(data),
                                                                       field->DataSize)));
    } else if (field->DataType == ntBlob) {
        calculation.Cursor->BlobFieldValue(*field, record, node);
    } else {
        node->EnsureCapacity(field->DataSize);
        std::memcpy(node->Value(), data, field->DataSize);
        if (node->IsNull)
            std::memset(node->Value(), 0, field->DataSize);
    }
    return true;
}

} // namespace

// Evaluates every calculated field that has a compiled expression on the record and stores its value,
// converted to the field's type (none when NULL). A calculation never starts another.
void TDataCursor::CalculateExpressionFields(Byte* record) const {
    if (!fHasCalculated || fComputing || !fTable)
        return;
    fComputing = true;
    try {
        const Cardinal locale = fTable->DataFile().GetLocaleID();
        // Reading a BLOB value for a calculation opens nothing the caller sees: the cursor stays as it was.
        TCalculationContext calculation{const_cast<TDataCursor*>(this), &fTable->DataFile().Fields()};
        void* context = &calculation;
        for (Integer position = 1; position <= FieldCount(); ++position) {
            const TFieldDefinition& field = fFields[std::size_t(position - 1)];
            TExpToken* expression = field.Calculated ? field_mapping::Expression(field) : nullptr;
            if (!expression)
                continue;
            EvaluateExpressionToken(expression, record, context, EvaluateCalculatedFieldData, locale);
            TExpToken value;
            value.DataType = field.DataType;
            value.SubType = field.SubType;
            value.Decimals = field.DataDecimals;
            value.SetDataSize(field.DataSize);
            EvaluateExpression(&value, expression);
            PutField(position, record, value.IsNull ? nullptr : value.Value(), true);
        }
    } catch (...) {
        fComputing = false;
        throw;
    }
    fComputing = false;
}

// --- Index definitions and repair checks ----------------------------------------------------------------

void TDataCursor::SetIndexDefinition(Byte slot, const TIndexDefinition& definition) {
    CheckOpen();
    fTable->IndexFile().SetIndexDefinition(slot, definition);
    RefreshKeyInformation(slot);
}

void TDataCursor::UpdateIndexDefinition(Byte slot, const TIndexDefinition& definition) {
    CheckOpen();
    fTable->IndexFile().UpdateIndexDefinition(slot, definition);
    RefreshKeyInformation(slot);
}

// The key layouts follow the definitions; the active slot takes its new key information.
void TDataCursor::RefreshKeyInformation(Byte slot) {
    RefreshLayouts();
    if (slot == fIndexSlot) {
        fIndexSlot = NoIndexYet;
        InternalSetIndexPos(slot);
    }
}

// Runs a repair check of the active index: a bad tree answers false, never an error.
template <class F>
bool TDataCursor::CheckActiveIndex(F&& check) {
    CheckOpen();
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return false;
    try {
        return Reading(false, [&] {
            auto access = Tree(fIndexSlot);
            return check(access.Tree);
        });
    } catch (const EVANTOREngineError&) {
        return false;
    }
}

// The key exists in the active index and leads to the record number.
bool TDataCursor::VerifyIndexKey(const Byte* key, Integer recordNumber) {
    return CheckActiveIndex([&](TIndexTree& tree) {
        TIndexPosition position;
        return tree.Descend(isSearch, key, fLayout.KeySize, false, position) && position.Valid() &&
               position.RecordNumber() == recordNumber;
    });
}

// The whole active index is sound and holds the expected number of keys, each leading to a record
// within the records in use.
bool TDataCursor::VerifyIndexPages(Integer expectedCount) {
    return CheckActiveIndex([&](TIndexTree& tree) {
        return tree.VerifyTree(expectedCount, fTable->DataFile().GetPhysicalRecords());
    });
}

// --- Keeping a server's cursor in step with its client -----------------------------------------------------

// Unless the cursor is in step, it takes the client's ends and, when its own bookmark differs, goes to
// the client's (or nearest to it); then it is in step again.
void TDataCursor::VerifyBookmarkPosition(const Byte* bookmark, bool bof, bool eof) {
    CheckOpen();
    if (fInStep)
        return;
    ++fMoveSerial;
    fBof = bof;
    fEof = eof;
    std::vector<Byte> own(std::size_t(std::max(GetBookmarkSize(), 1)), 0);
    GetBookmark(own.data());
    if (std::memcmp(own.data(), bookmark, own.size()) != 0) {
        SetToBookmark(bookmark, true);
        fBof = bof;
        fEof = eof;
    }
    fInStep = true;
}
