#pragma once
// Parameter lists on the wire, as server procedures take and give them: the count (16 bits), one 768-byte
// definition per parameter, then each parameter's slot (its flag byte and data, DataSize + 1 bytes) and,
// after a BLOB's slot, one field with the BLOB's bytes. The 4 bytes after a BLOB's length name the value
// only on the side that packed it; the reader points them at its own copy. Client and server read lists
// through UnpackParams, which refuses (15002) more than 1,023 parameters, a slot that leaves the record
// and BLOB bytes whose count differs from the length in their slot.

#include <cstring>

#include "engine/cursor/remote_fields.h"
#include "engine/storage/param_record.h"

constexpr Integer MaxWireParams = 1023;

// The packer has Pack(const void*, Integer) and PackWord(Word).
template <class TPacker>
void PackParams(TPacker& packer, const TParamRecord& params) {
    packer.PackWord(Word(params.Count()));
    for (const TFieldDefinition& definition : params.Definitions)
        packer.Pack(&definition, FieldDefinitionSize);
    std::vector<Byte> slot;
    for (Integer i = 0; i < params.Count(); ++i) {
        const TFieldDefinition& definition = params.Definitions[std::size_t(i)];
        slot.assign(std::size_t(definition.DataSize) + 1, 0);
        if (params.SlotValid(i))
            std::memcpy(slot.data(), params.Record.data() + definition.Offset, slot.size());
        if (definition.DataType != ntBlob) {
            packer.Pack(slot.data(), Integer(slot.size()));
            continue;
        }
        // The length in the slot is the count of bytes that follow, whatever the copy holds.
        AnsiString value;
        params.BlobValue(i, value);
        Cardinal length = Cardinal(value.size());
        if (slot.size() >= 5)
            std::memcpy(slot.data() + 1, &length, 4);
        packer.Pack(slot.data(), Integer(slot.size()));
        packer.Pack(value.data(), Integer(value.size()));
    }
}

void UnpackParams(TFieldReader& reader, TParamRecord& params);
