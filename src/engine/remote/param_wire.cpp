/*
 * Decodes a parameter list in two passes: definitions first, whose sizes fix the record's length,
 * then each slot into its place and each BLOB into the record's own store. A refusal midway leaves
 * params partly filled.
 */
#include "engine/remote/param_wire.h"

void UnpackParams(TFieldReader& reader, TParamRecord& params) {
    params.Clear();
    Word count = reader.UnpackWord();
    if (count > MaxWireParams)
        RaiseBadMessage();
    params.Definitions.resize(count);
    Integer recordSize = 0;
    // Each slot adds its flag byte: data sizes of 4 and 20 give 5 + 21 = 26 bytes.
    for (TFieldDefinition& definition : params.Definitions) {
        reader.UnpackExact(&definition, FieldDefinitionSize);
        recordSize += Integer(definition.DataSize) + 1;
    }
    if (recordSize > MaxParamRecordSize)
        RaiseBadMessage();
    params.Record.assign(std::size_t(recordSize), 0);
    for (Integer i = 0; i < Integer(count); ++i) {
        const TFieldDefinition& definition = params.Definitions[std::size_t(i)];
        if (!params.SlotValid(i))
            RaiseBadMessage();
        Byte* slot = params.Record.data() + definition.Offset;
        Integer slotSize = Integer(definition.DataSize) + 1;
        if (reader.Unpack(slot, slotSize) != slotSize)
            RaiseBadMessage();
        if (definition.DataType != ntBlob)
            continue;
        // Bytes 1 to 4 (length) and 5 to 8 (handle) are touched below, so the size is checked
        // first.
        if (definition.DataSize < ParamBlobSlotSize)
            RaiseBadMessage();
        Integer size = 0;
        const Byte* bytes = reader.UnpackView(size);
        Cardinal length = 0;
        std::memcpy(&length, slot + 1, 4);
        if (Cardinal(size) != length)
            RaiseBadMessage();
        Cardinal handle = params.AddBlob(AnsiString(reinterpret_cast<const char*>(bytes), std::size_t(size)));
        std::memcpy(slot + 5, &handle, 4);
    }
}
