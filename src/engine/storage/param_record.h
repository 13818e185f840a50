#pragma once
// The engine form of a list of parameter values, as the components hand statement parameters, custom
// function arguments and procedure parameters to the engine and take them back:
// - one 768-byte field definition per parameter, in order: the number (from 1), the name, the type and
//   subtype, the slot's data size (DataSize), the scale (DataDecimals: 4 for BCD) and the slot's offset;
// - one record of slots, each a flag byte (1: the parameter carries a value, 0: null) and the data;
// - a BLOB value (type 3) has an 8-byte slot: its 32-bit length and a 32-bit handle, the position
//   (counted from 1) of the value's bytes in the list of BLOB copies that travels with the record.
// Offsets and sizes are 16-bit, so a record holds at most 65,535 bytes. Every read checks the slot
// against the record and the handle against the list, since a record may come from another process.

#include <vector>

#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

constexpr Integer ParamBlobSlotSize = 8;
constexpr Integer MaxParamRecordSize = 65535;

struct TParamRecord {
    std::vector<TFieldDefinition> Definitions;
    std::vector<Byte> Record;
    std::vector<AnsiString> Blobs;

    Integer Count() const { return Integer(Definitions.size()); }
    void Clear();
    // Whether the slot of parameter index (from 0) lies inside the record.
    bool SlotValid(Integer index) const;
    // Whether the parameter carries a value; false for a slot outside the record.
    bool HasValue(Integer index) const;
    // The slot's data (after the flag byte); null for a slot outside the record.
    const Byte* Data(Integer index) const;
    // A BLOB slot's value; false when the slot, the handle or the length does not fit.
    bool BlobValue(Integer index, AnsiString& value) const;
    // Appends a BLOB copy and answers its handle.
    Cardinal AddBlob(AnsiString bytes);
};
