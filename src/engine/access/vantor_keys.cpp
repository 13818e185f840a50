// Key buffers, ranges, index switching, Locate and Lookup of the cursor dataset.

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_table.h"

namespace {

constexpr int kMaxLocateFields = 128;

// Restores the dataset's state when a temporary state ends, also on failure. The restoring call is held
// as it is, without a function object's allocation and indirect call on every search.
template <class TRestore> class TTempState {
public:
    TTempState(TDataSetState saved, TRestore restore) : fSaved(saved), fRestore(std::move(restore)) {}
    ~TTempState() { fRestore(fSaved); }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

private:
    TDataSetState fSaved;
    TRestore fRestore;
};

// Whether a field takes a text value exactly as the plain text field does, so that the value's own
// text may be handed to it without the copy that its Variant setter makes.
bool PlainTextField(const TField& field) {
    return typeid(field) == typeid(TStringField);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Index fields

TField* TVANTORDataSet::GetIndexField(int index) const {
    if (index < 0 || index >= fIndexFieldCount) DatabaseError(SFieldIndexError, this);
    const Word number = fIndexFieldMap[std::size_t(index)];
    TField* field = FieldByNumber(number);
    if (!field) {
        AnsiString name;
        if (number == RecordIDFieldNumber)
            name = "RecordID";
        else if (number == RecordHashFieldNumber)
            name = "RecordHash";
        else if (fHandle)
            for (Integer position = 1; position <= fHandle->FieldCount(); ++position)
                if (fHandle->GetFieldDefinitionByPos(position).FieldNumber == number)
                    name = fHandle->GetFieldDefinitionByPos(position).Name();
        DatabaseErrorFmt(SIndexFieldMissing, {name}, this);
    }
    return field;
}

void TVANTORDataSet::SetIndexField(int index, TField* field) {
    GetIndexField(index)->SetAsVariant(field->AsVariant());
}

// ---------------------------------------------------------------------------------------------------
// Key buffers

// An open only notes the key buffers' size: each is made, all bytes zero as InitKeyBuffer leaves one,
// when it is first asked for, so that an open that sets no key and no range zeroes none. The saved
// copies are left empty too: SaveKeyBuffers fills them, and RestoreKeyBuffers takes zeros for any copy
// not saved since this open.
void TVANTORDataSet::AllocKeyBuffers() {
    fKeyBufferBytes = sizeof(TKeyBufferHeader) + std::size_t(fRecordSize);
    fKeyBuffer = nullptr;
}

void TVANTORDataSet::FreeKeyBuffers() {
    for (int i = 0; i < KeyBufferCount; ++i) {
        fKeyBuffers[std::size_t(i)].clear();
        fSavedKeyBuffers[std::size_t(i)].clear();
    }
    fKeyBufferBytes = 0;
    fKeyBuffer = nullptr;
}

TKeyBufferHeader* TVANTORDataSet::GetKeyBuffer(TKeyIndex index) const {
    if (fKeyBufferBytes == 0) return nullptr;
    auto& buffer = const_cast<std::vector<Byte>&>(fKeyBuffers[std::size_t(index)]);
    if (buffer.empty()) buffer.assign(fKeyBufferBytes, 0);
    return reinterpret_cast<TKeyBufferHeader*>(buffer.data());
}

TKeyBufferHeader* TVANTORDataSet::InitKeyBuffer(TKeyBufferHeader* buffer) {
    // The header and the key record behind it, cleared as the cursor clears a record: all bytes zero.
    std::memset(buffer, 0, sizeof(TKeyBufferHeader) + std::size_t(fRecordSize));
    return buffer;
}

void TVANTORDataSet::SaveKeyBuffers() {
    for (int i = 0; i < KeyBufferCount; ++i) {
        fSavedKeyBuffers[std::size_t(i)] = fKeyBuffers[std::size_t(i)];
        std::fill(fKeyBuffers[std::size_t(i)].begin(), fKeyBuffers[std::size_t(i)].end(), 0);
    }
}

void TVANTORDataSet::RestoreKeyBuffers() {
    for (int i = 0; i < KeyBufferCount; ++i) {
        std::vector<Byte>& buffer = fKeyBuffers[std::size_t(i)];
        const std::vector<Byte>& saved = fSavedKeyBuffers[std::size_t(i)];
        if (saved.size() == buffer.size())
            buffer = saved;
        else
            std::fill(buffer.begin(), buffer.end(), 0);
    }
    // The applied range is forgotten, so that the next SetCursorRange gives it to the cursor again.
    for (TKeyIndex index : {kiCurRangeStart, kiCurRangeEnd})
        std::fill(fKeyBuffers[std::size_t(index)].begin(), fKeyBuffers[std::size_t(index)].end(), 0);
}

void TVANTORDataSet::SetKeyBuffer(TKeyIndex index, bool clear) {
    CheckBrowseMode();
    fKeyBuffer = GetKeyBuffer(index);
    std::memcpy(GetKeyBuffer(kiSave), fKeyBuffer, sizeof(TKeyBufferHeader) + std::size_t(fRecordSize));
    if (clear) InitKeyBuffer(fKeyBuffer);
    SetState(dsSetKey);
    SetModified(fKeyBuffer->Modified != 0);
    Notify(deDataSetChange, 0);
}

void TVANTORDataSet::PostKeyBuffer(bool commit) {
    Notify(deCheckBrowseMode, 0);
    if (commit)
        fKeyBuffer->Modified = Modified() ? 1 : 0;
    else
        std::memcpy(fKeyBuffer, GetKeyBuffer(kiSave), sizeof(TKeyBufferHeader) + std::size_t(fRecordSize));
    SetState(dsBrowse);
    Notify(deDataSetChange, 0);
}

void TVANTORDataSet::CheckSetKeyMode() const {
    if (State() != dsSetKey) DatabaseError(SNotEditing, this);
}

int TVANTORDataSet::GetKeyFieldCount() const {
    CheckSetKeyMode();
    return fKeyBuffer->FieldCount;
}

void TVANTORDataSet::SetKeyFieldCount(int value) {
    CheckSetKeyMode();
    fKeyBuffer->FieldCount = value;
}

template <class TFill> void TVANTORDataSet::FillKeyBuffer(TKeyBufferHeader* buffer, TFill&& fill) {
    const std::size_t size = sizeof(TKeyBufferHeader) + std::size_t(fRecordSize);
    // A value that does not convert, or more values than the index has fields, leaves the buffer and the
    // dataset's state as they were. The copy lives in kept scratch, taken out while the fill runs (a fill
    // started from a handler meanwhile makes its own).
    std::vector<Byte> before;
    before.swap(fKeyUndo);
    if (before.size() < size) before.resize(size);
    std::memcpy(before.data(), buffer, size);
    TKeyBufferHeader* previousKeyBuffer = fKeyBuffer;
    TDataSetState saved = SetTempState(dsSetKey);
    try {
        fKeyBuffer = InitKeyBuffer(buffer);
        fill(*buffer);
    } catch (...) {
        std::memcpy(buffer, before.data(), size);
        fKeyBuffer = previousKeyBuffer;
        RestoreState(saved);
        fKeyUndo.swap(before);
        throw;
    }
    fKeyBuffer = previousKeyBuffer;
    RestoreState(saved);
    fKeyUndo.swap(before);
}

void TVANTORDataSet::SetKeyFields(TKeyIndex index, const std::vector<Variant>& values) {
    SetKeyFields(GetKeyBuffer(index), values.data(), values.size());
}

void TVANTORDataSet::SetKeyFields(TKeyIndex index, const Variant* values, std::size_t count) {
    SetKeyFields(GetKeyBuffer(index), values, count);
}

void TVANTORDataSet::SetKeyFields(TKeyBufferHeader* buffer, const std::vector<Variant>& values) {
    SetKeyFields(buffer, values.data(), values.size());
}

void TVANTORDataSet::SetKeyFields(TKeyBufferHeader* buffer, const Variant* values, std::size_t count) {
    if (fIndexFieldCount == 0) DatabaseError(SNoFieldIndexFields, this);
    // Nothing hears a key field's store but the dataset's own change notice, which in the temporary
    // set-key state only marks the key modified: with no handler of the field's, no engine-calculated
    // field and no class of the dataset's own between, an integer goes to the key record directly.
    const bool quiet = typeid(*this) == typeid(TVANTORTable) && !fHandle->HasCalculatedFields();
    FillKeyBuffer(buffer, [&](TKeyBufferHeader& buffer) {
        for (std::size_t i = 0; i < count; ++i) {
            TField* field = GetIndexField(int(i));
            const Variant& value = values[i];
            if (quiet && value.Type() == varInteger && PutIntegerKey(*field, value.AsInteger(), buffer))
                continue;
            if (value.Type() == varInt64 && field->DataType() == ftLargeint)
                field->SetAsLargeInt(value.AsInt64());
            else
                field->SetAsVariant(value);
        }
        buffer.FieldCount = Integer(count);
        buffer.Modified = Modified() ? 1 : 0;
    });
}

bool TVANTORDataSet::PutIntegerKey(TField& field, Integer value, TKeyBufferHeader& buffer) {
    // The plain integer field, whose setter would check only the type's own range, which an Integer
    // value always meets, and store the value as the engine holds it.
    if (typeid(field) != typeid(TIntegerField) || field.FieldKind() != fkData || field.OnValidate || field.OnChange)
        return false;
    const auto& integer = static_cast<const TIntegerField&>(field);
    if (integer.MinValue() != 0 || integer.MaxValue() != 0) return false;
    const TFieldAccess* access = AccessOf(field.FieldNo());
    if (!access || !access->Direct) return false;
    fHandle->PutField(access->Position, KeyRecord(&buffer), &value);
    SetModified(true);
    return true;
}

bool TVANTORDataSet::ReadKeyRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues,
                                  const std::function<void()>& start, const std::function<void(const Byte*)>& each) {
    if (!fHandle || fIndexFieldCount == 0 || State() == dsSetKey || fKeyBufferBytes == 0) return false;
    // Two key buffers of its own, so that the dataset's search and range keys stay as they are.
    const std::size_t size = sizeof(TKeyBufferHeader) + std::size_t(fRecordSize);
    std::vector<Byte> low(size), high(size);
    auto* lowKey = reinterpret_cast<TKeyBufferHeader*>(low.data());
    auto* highKey = reinterpret_cast<TKeyBufferHeader*>(high.data());
    SetKeyFields(lowKey, startValues);
    SetKeyFields(highKey, endValues);
    return fHandle->ReadKeyRange(KeyRecord(lowKey), lowKey->FieldCount, KeyRecord(highKey), highKey->FieldCount,
                                 start, each);
}

bool TVANTORDataSet::ReadKeyRanges(const std::vector<std::vector<Variant>>& startValues,
                                   const std::vector<std::vector<Variant>>& endValues,
                                   const std::function<void()>& start,
                                   const std::function<void(std::size_t, const Byte*)>& each,
                                   const std::vector<int>& fieldsRead) {
    if (!fHandle || fIndexFieldCount == 0 || State() == dsSetKey || fKeyBufferBytes == 0 ||
        startValues.size() != endValues.size())
        return false;
    // Key buffers of its own, two a range, so that the dataset's search and range keys stay as they are;
    // each starts aligned for its header.
    const std::size_t align = alignof(TKeyBufferHeader);
    const std::size_t size = (sizeof(TKeyBufferHeader) + std::size_t(fRecordSize) + align - 1) / align * align;
    std::vector<Byte> keys(2 * startValues.size() * size);
    std::vector<TDataCursor::TKeyBounds> ranges(startValues.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        auto* lowKey = reinterpret_cast<TKeyBufferHeader*>(keys.data() + 2 * i * size);
        auto* highKey = reinterpret_cast<TKeyBufferHeader*>(keys.data() + (2 * i + 1) * size);
        SetKeyFields(lowKey, startValues[i]);
        SetKeyFields(highKey, endValues[i]);
        ranges[i] = {KeyRecord(lowKey), lowKey->FieldCount, KeyRecord(highKey), highKey->FieldCount};
    }
    // Each field's first and last byte in the record (its null mark, then its value); a field this
    // dataset cannot place leaves the whole record asked for.
    std::vector<Integer> offsets;
    for (const int fieldNo : fieldsRead) {
        const TFieldAccess* access = AccessOf(fieldNo);
        if (!access) {
            offsets.clear();
            break;
        }
        offsets.push_back(access->Offset);
        offsets.push_back(Integer(access->Offset) + access->DataSize);
    }
    return fHandle->ReadKeyRanges(ranges, start, each, offsets);
}

// ---------------------------------------------------------------------------------------------------
// Ranges

bool TVANTORDataSet::SetCursorRange(bool refind) {
    if (!fHandle) return false;
    const std::size_t size = sizeof(TKeyBufferHeader) + std::size_t(fRecordSize);
    TKeyBufferHeader* start = GetKeyBuffer(kiRangeStart);
    TKeyBufferHeader* end = GetKeyBuffer(kiRangeEnd);
    if (std::memcmp(start, GetKeyBuffer(kiCurRangeStart), size) == 0 &&
        std::memcmp(end, GetKeyBuffer(kiCurRangeEnd), size) == 0)
        return false;
    // The cursor takes the bounds' key values from the key buffers' records itself.
    fHandle->SetRange(false, start->Modified ? KeyRecord(start) : nullptr, start->FieldCount,
                      end->Modified ? KeyRecord(end) : nullptr, end->FieldCount, refind);
    std::memcpy(GetKeyBuffer(kiCurRangeStart), start, size);
    std::memcpy(GetKeyBuffer(kiCurRangeEnd), end, size);
    return true;
}

bool TVANTORDataSet::ResetCursorRange() {
    if (!fHandle || !fHandle->RangeActive()) return false;
    fHandle->ResetRange();
    for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd})
        InitKeyBuffer(GetKeyBuffer(index));
    return true;
}

namespace {
// Whether a master's value may pass to the detail's key field in the framework's own form, as it
// stands: fields of one type whose value needs no conversion and, for integers, no range of the
// detail's own to check. Other pairs pass the value as a Variant, which converts and checks it.
bool SameFormLink(const TField& master, const TField& detail) {
    if (master.DataType() != detail.DataType()) return false;
    switch (detail.DataType()) {
    case ftDate:
    case ftBoolean:
        return true;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        const auto* integer = dynamic_cast<const TIntegerField*>(&detail);
        return integer && integer->MinValue() == 0 && integer->MaxValue() == 0;
    }
    default:
        return false;
    }
}
} // namespace

void TVANTORDataSet::SetLinkRanges(const std::vector<TField*>& masterFields) {
    FillKeyBuffer(GetKeyBuffer(kiRangeStart), [&](TKeyBufferHeader& buffer) {
        buffer.Modified = 1;
        for (std::size_t i = 0; i < masterFields.size(); ++i) {
            TField* master = masterFields[i];
            TField* detail = GetIndexField(int(i));
            if (SameFormLink(*master, *detail)) {
                // A date, an integer or a Boolean of either dataset: eight bytes at most.
                alignas(8) Byte value[8] = {};
                if (master->GetData(value))
                    detail->SetData(value);
                else
                    detail->Clear();
            } else {
                detail->SetAsVariant(master->AsVariant());
            }
        }
        buffer.FieldCount = Integer(masterFields.size());
    });
    std::memcpy(GetKeyBuffer(kiRangeEnd), GetKeyBuffer(kiRangeStart),
                sizeof(TKeyBufferHeader) + std::size_t(fRecordSize));
}

SmallInt TVANTORDataSet::SwitchToIndex(const AnsiString& indexName) {
    ResetCursorRange();
    UpdateCursorPos();
    fHandle->SetIndexName(indexName);
    fKeySize = 0;
    fCaseInsIndex = false;
    fIndexFieldCount = 0;
    SetBufListSize(0);
    fRecordSize = fHandle->RecordSize();
    fBookmarkSize = fHandle->GetBookmarkSize();
    ComputeBufferLayout();
    try {
        fOldRecord.assign(std::size_t(fRecordBufferSize), 0);
        SetBufListSize(BufferCount() + 1);
    } catch (...) {
        SetState(dsInactive);
        CloseCursor();
        throw;
    }
    return GetIndexInfo();
}

// ---------------------------------------------------------------------------------------------------
// Find, Locate and Lookup

bool TVANTORDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    bool found = false;
    TRecordBuffer buffer = TempBuffer();
    const bool switchedOn = !Filtered();
    if (switchedOn) InternalSetFiltered(true);
    try {
        Word code;
        if (goForward) {
            if (restart) fHandle->SetToBegin();
            code = fHandle->GetNextRecord(buffer);
        } else {
            if (restart) fHandle->SetToEnd();
            code = fHandle->GetPriorRecord(buffer);
        }
        if (code == ResultOK) found = ResyncOnCursor(buffer);
    } catch (...) {
        if (switchedOn) InternalSetFiltered(false);
        throw;
    }
    if (switchedOn) InternalSetFiltered(false);
    SetFound(found);
    if (found) DoAfterScroll();
    return found;
}

bool TVANTORDataSet::LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    CursorPosChanged();
    // The fields of the names and their engine numbers are kept from the last search with the same names.
    // Fields are added, removed and renamed only while the dataset is closed, and the close forgets them;
    // while it is being loaded or designed, and inside a search of its own, nothing is kept or used.
    const TComponentState componentState = ComponentState();
    const bool keeping = !fLocateFields.Busy && !componentState.Contains(csLoading) &&
                         !componentState.Contains(csDesigning);
    const bool kept = keeping && fLocateFields.Valid && fLocateFields.Names == keyFields;
    std::vector<TField*> lookedUp;
    if (!kept) {
        GetFieldList(lookedUp, keyFields);
        if (lookedUp.empty()) DatabaseError(SNoFieldsForLocate, this);
        if (lookedUp.size() > std::size_t(kMaxLocateFields)) DatabaseError(STooManyLocateFields, this);
    }
    const std::vector<TField*>& fields = kept ? fLocateFields.Fields : lookedUp;
    TRecordBuffer buffer = TempBuffer();
    TRecordBuffer savedFilter = fFilterBuffer;
    const bool busy = fLocateFields.Busy;
    const unsigned openings = fLocateFields.Openings;
    TDataSetState saved = SetTempState(dsFilter);
    fFilterBuffer = buffer;
    fLocateFields.Busy = true;
    TTempState restore(saved, [this, savedFilter, busy](TDataSetState state) {
        fFilterBuffer = savedFilter;
        fLocateFields.Busy = busy;
        RestoreState(state);
    });
    fHandle->ClearRecord(buffer);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TField* field = fields[i];
        if (field->IsBlob()) DatabaseErrorFmt(SBlobFieldNotAllowed, {field->FieldName()}, this);
        // The field's value where the caller gave one; a missing one is Null.
        const Variant* value = nullptr;
        if (keyValues.IsArray()) {
            if (int(i) < keyValues.ArrayCount()) value = &keyValues[int(i)];
        } else if (i == 0) {
            value = &keyValues;
        }
        if (!value || value->IsClear())
            field->Clear();
        else if (field->DataType() == ftLargeint)
            field->SetAsLargeInt(value->AsInt64());
        else if (const AnsiString* text = value->StringRef(); text && PlainTextField(*field))
            field->SetAsString(*text);
        else
            field->SetAsVariant(*value);
    }
    Integer partialLength = 0;
    if (options.Contains(loPartialKey) && fields.back()->DataType() == ftString)
        partialLength = Integer(fields.back()->AsString().size());
    const std::vector<Word>* numbers = &fLocateFields.Numbers;
    std::vector<Word> lookedUpNumbers;
    if (!kept) {
        for (TField* field : fields) {
            const TFieldDefinition* definition = fHandle->GetPhysicalFieldDefinitionForFieldName(field->FieldName());
            if (!definition) DatabaseErrorFmt(SFieldNotFound, {field->FieldName()}, this);
            lookedUpNumbers.push_back(definition->FieldNumber);
        }
        if (keeping && openings == fLocateFields.Openings) {
            fLocateFields.Names = keyFields;
            fLocateFields.Fields = std::move(lookedUp);
            fLocateFields.Numbers = std::move(lookedUpNumbers);
            fLocateFields.Valid = true;
        } else {
            numbers = &lookedUpNumbers;
        }
    }
    return fHandle->Locate(Integer(numbers->size()), numbers->data(), buffer, options.Contains(loCaseInsensitive),
                           partialLength, buffer);
}

bool TVANTORDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    DoBeforeScroll();
    bool found = LocateRecord(keyFields, keyValues, options);
    if (!found) return false;
    // The search left the record it found in TempBuffer().
    found = ResyncOnCursor(TempBuffer());
    DoAfterScroll();
    return found;
}

Variant TVANTORDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues,
                               const AnsiString& resultFields) {
    Variant result = Variant::Null();
    if (!LocateRecord(keyFields, keyValues, {})) return result;
    TDataSetState saved = SetTempState(dsCalcFields);
    TTempState restore(saved, [this](TDataSetState state) { RestoreState(state); });
    CalculateFields(TempBuffer());
    result = FieldValues(resultFields);
    return result;
}
