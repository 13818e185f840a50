/*
 * Reads parameter values out of a record by way of their definitions, with SlotValid as the one
 * bounds check that the flag, data and BLOB readers go through first.
 */
#include "engine/storage/param_record.h"

#include <cstring>

void TParamRecord::Clear() {
    Definitions.clear();
    Record.clear();
    Blobs.clear();
}

bool TParamRecord::SlotValid(Integer index) const {
    if (index < 0 || index >= Count()) return false;
    const TFieldDefinition& definition = Definitions[std::size_t(index)];
    // The 1 is the flag byte: a slot at offset 10 with 4 data bytes needs a record of at least 15.
    return std::size_t(definition.Offset) + 1 + definition.DataSize <= Record.size();
}

bool TParamRecord::HasValue(Integer index) const {
    return SlotValid(index) && Record[Definitions[std::size_t(index)].Offset] != 0;
}

const Byte* TParamRecord::Data(Integer index) const {
    return SlotValid(index) ? Record.data() + Definitions[std::size_t(index)].Offset + 1 : nullptr;
}

bool TParamRecord::BlobValue(Integer index, AnsiString& value) const {
    value.clear();
    if (!SlotValid(index) || Definitions[std::size_t(index)].DataSize < ParamBlobSlotSize) return false;
    const Byte* data = Data(index);
    Cardinal length = 0;
    Cardinal handle = 0;
    std::memcpy(&length, data, 4);
    std::memcpy(&handle, data + 4, 4);
    // Handles count from 1, so 0 never names a copy.
    if (handle == 0 || handle > Blobs.size()) return false;
    const AnsiString& copy = Blobs[handle - 1];
    if (length > copy.size()) return false;
    value.assign(copy.data(), length);
    return true;
}

Cardinal TParamRecord::AddBlob(AnsiString bytes) {
    Blobs.push_back(std::move(bytes));
    // The size after appending is the new copy's position counted from 1.
    return Cardinal(Blobs.size());
}
