// BLOB values of a table cursor.

#include "engine/cursor/cursor_internal.h"

void TDataCursor::BlobFieldValue(const TFieldDefinition& field, const Byte*, TExpToken* node) {
    node->IsNull = true;
    node->EnsureCapacity(1);
    node->Value()[0] = 0;
    node->DataSize = field.SubType == sbMemo ? 1 : 0;
}
