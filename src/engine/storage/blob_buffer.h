#pragma once
// The in-memory copy of one open BLOB value of a cursor: its bytes, the saved copy that full-text
// indexed fields compare against, and compression through the engine's hooks by the field's level.

#include <vector>

#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

class TDataCursor;

class TBlobBuffer {
public:
    explicit TBlobBuffer(TDataCursor* cursor) : Cursor(cursor) {}

    TDataCursor* Cursor;
    bool Modified = false;
    Cardinal Signature = 0;
    TFieldDefinition Field{};
    Integer FirstBlock = 0;
    Integer RecordNumber = 0;
    std::vector<Byte> Value;
    std::vector<Byte> Saved;
    Byte OpenMode = 0;
    Word UseCount = 0;
    Byte Mode = 0;
    Cardinal RemoteHandle = 0;

    Integer Size() const { return static_cast<Integer>(Value.size()); }
    // Resizes to exactly n bytes (growing zero-fills) and marks the value modified when n differs.
    void SetSize(Integer n);
    void SaveBuffer() { Saved = Value; }
    // With a compression level above 0 and a value, replaces the value by its compressed or expanded
    // form through the engine's hooks.
    void Compress();
    void Decompress();
    void IncUseCount() { ++UseCount; }
    void DecUseCount() {
        if (UseCount > 0) --UseCount;
    }
};
