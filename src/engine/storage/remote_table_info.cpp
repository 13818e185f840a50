// The static information of a table opened through a database server: the flags, headers and
// definitions that the server's open reply carries instead of the table's files. Each item must have
// exactly its size, and the headers pass the checks that a table file's pass at open.

#include <cstring>

#include "engine/storage/open_table.h"

namespace {

// Raises as soon as an item comes up short or long. The callers unpack into locals first, so a
// failed item leaves the members as they were.
void UnpackExact(const TUnpackItem& unpack, void* dest, Integer size, const TDataTable& table) {
    if (unpack(dest, size) != size)
        table.RaiseError(VANTOR_HEADERCORRUPT);
}

} // namespace

void TDataFile::UnpackStaticTableInfo(const TUnpackItem& unpack, bool withPassword, AnsiString& password) {
    TDataHeader header{};
    UnpackExact(unpack, &header, DataHeaderSize, *fTable);
    if (withPassword) {
        char text[256] = {};
        // The password is the one item of variable length: its length is what unpack returns, at
        // most 255, and no terminator is looked for.
        Integer length = unpack(text, 255);
        password.assign(text, std::size_t(length));
    }
    // The count has to be checked before it sizes the vector and decides how many definitions are
    // read.
    if (header.FieldCount > MaxFieldCount)
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    std::vector<TFieldDefinition> fields(header.FieldCount);
    for (TFieldDefinition& field : fields) {
        UnpackExact(unpack, &field, FieldDefinitionSize, *fTable);
        // Whatever the reply carried in this part of the definition is dropped, so it starts at
        // zero here.
        std::memset(field.InMemory, 0, sizeof field.InMemory);
    }
    fHeader = header;
    fFields = std::move(fields);
    fHeaderChanged = false;
    fFieldsChanged = false;
    // Comes after the assignments because it is handed neither the header nor the fields.
    CheckStructure(-1);
}

void TDataFile::SetVariableTableInfo(Integer physicalRecords, Integer lastAutoIncID, TDateTime lastUpdated,
                                     Integer recordCount) {
    // The header holds one more than the number passed in, so 10 physical records are stored as
    // 11.
    fHeader.PhysicalRecords = physicalRecords + 1;
    fHeader.LastAutoIncID = lastAutoIncID;
    fHeader.LastUpdated = lastUpdated - LastUpdatedShift;
    fHeader.RecordCount = recordCount;
}

void TIndexFile::UnpackStaticTableInfo(const TUnpackItem& unpack) {
    TIndexHeader header{};
    UnpackExact(unpack, &header, IndexHeaderSize, *fTable);
    if (header.IndexCount > MaxSecondaryIndexes)
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    std::array<TIndexDefinition, IndexSlotCount> slots{};
    // The bound is inclusive: an IndexCount of 2 reads slots 0, 1 and 2. The full-text definition
    // follows them in the reply and goes to its own slot.
    for (Integer slot = 0; slot <= header.IndexCount; ++slot)
        UnpackExact(unpack, &slots[std::size_t(slot)], IndexDefinitionSize, *fTable);
    UnpackExact(unpack, &slots[FullTextSlot], IndexDefinitionSize, *fTable);
    // The definitions are checked against the data file's fields and page size, so the data file
    // must have been unpacked before this.
    const auto& fields = fTable->DataFile().Fields();
    if (!ValidateIndexStructure(header, slots.data(), fields.data(), Integer(fields.size()),
                                fTable->DataFile().GetIndexPageSize(), -1)
             .empty())
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    fHeader = header;
    fSlots = slots;
    fDefinitionsModified = false;
}

void TBlobFile::UnpackStaticTableInfo(const TUnpackItem& unpack) {
    TBlobHeader header{};
    // The header is read even for a table without BLOB fields; only the check of its block numbers
    // depends on them.
    UnpackExact(unpack, &header, BlobHeaderSize, *fTable);
    // A table without BLOB fields has no BLOB file, and its header says nothing.
    if (fTable->HasBlobs() && (header.PhysicalBlocks < 1 || !ValidBlockNumber(header, header.NextFreeBlock)))
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    fHeader = header;
    fHeaderChanged = false;
}

// The items are taken one after another, so the order of these calls is the order of the reply and
// cannot be changed on one side alone. The flags and the password reach the table only after all
// three parts have been accepted.
void TDataTable::UnpackStaticTableInfo(const TUnpackItem& unpack, bool withPassword) {
    Byte flags[2] = {};
    UnpackExact(unpack, &flags[0], 1, *this);
    UnpackExact(unpack, &flags[1], 1, *this);
    AnsiString password;
    fDataFile->UnpackStaticTableInfo(unpack, withPassword, password);
    fIndexFile->UnpackStaticTableInfo(unpack);
    fBlobFile->UnpackStaticTableInfo(unpack);
    fReadOnlyAttribute = flags[1] != 0;
    // Either flag makes the table read-only, but only the second is also kept as the attribute.
    fReadOnly = flags[0] != 0 || fReadOnlyAttribute;
    fPassword = password;
}
