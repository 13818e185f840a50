#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_session.h"

bool TDataCursor::CheckForKeyViolation(const Byte* key) {
    CheckOpen();
    return Tree(fIndexSlot).Tree.SearchKey(key, fLayout.KeySize);
}

void TDataCursor::RaiseKeyViolationError() const { RaiseKeyViolationError(fIndex); }

void TDataCursor::RaiseKeyViolationError(const TIndexDefinition& index) const {
    AnsiString name = index.Name();
    RaiseError(VANTOR_KEYVIOL, "", name.empty() ? AnsiString("Primary") : name);
}

bool TDataCursor::Find(bool isKey, const Byte* keyOrRecord, Integer fieldCount, bool nearest,
                       Integer partialLength, Byte* result) {
    CheckOpen();
    if (!keyOrRecord || fIndexSlot == PhysicalOrder)
        return false;
    return Reading(false, [&] {
        const Integer fields = Integer(fLayout.Fields.size());
        std::vector<Byte> key(MaxKeySize, 0);
        if (isKey)
            std::memcpy(key.data(), keyOrRecord, std::size_t(fLayout.KeySize));
        else
            GetKeyValues(keyOrRecord, key.data());
        Integer length = fLayout.KeySize;
        bool found;
        const bool prefix = (fieldCount > 0 && fieldCount < fields) || !fLayout.Unique ||
                            (fieldCount == 0 && partialLength > 0);
        if (prefix) {
            if (!fLayout.Unique && fieldCount == 0 && partialLength == 0)
                fieldCount = fields;
            length = PrefixLength(fieldCount, partialLength);
            SetLowBytes(key.data(), length);
            FindIndexKey(key.data(), true);
            found = GetRecordCount() != 0 && fPosition.Valid() &&
                    CompareKeys(fLayout, fPosition.Key(), key.data(), length) == 0;
        } else {
            found = FindIndexKey(key.data(), nearest);
        }
        RefreshCurrentRecord();
        if (fEof) {
            GotoLastIndexPosition();
            RefreshCurrentRecord();
            if (fPosition.Valid())
                fEof = true;
        }
        if (found && !nearest) {
            std::vector<Byte> current(MaxKeySize, 0);
            GetKeyValues(fCurrent.data(), current.data());
            found = CompareKeys(fLayout, current.data(), key.data(), length) == 0;
        }
        if (result && fPosition.Valid())
            std::memcpy(result, fCurrent.data(), std::size_t(fRecordSize));
        return found;
    });
}
