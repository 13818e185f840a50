#include "engine/storage/data_file.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "engine/storage/wildcard.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

// --- TRecord ---------------------------------------------------------------------------------------

void TRecord::Copy(const TRecord& other) {
    BufferNumber = other.BufferNumber;
    fDirty = other.fDirty;
    std::copy_n(other.fData.begin(), std::min(fData.size(), other.fData.size()), fData.begin());
}

void TRecord::SetStatus(Byte status) {
    fData[0] = status;
    fDirty = true;
}

void TRecord::SetNextFreeNumber(Integer n) {
    std::memcpy(fData.data() + 1, &n, 4);
    fDirty = true;
}

Integer TRecord::GetOriginalNumber() const {
    Integer n;
    std::memcpy(&n, fData.data() + 1, 4);
    return n;
}

void TRecord::SetOriginalNumber(Integer n) {
    std::memcpy(fData.data() + 1, &n, 4);
}

Integer TRecord::GetID() const {
    Integer n;
    std::memcpy(&n, fData.data() + 5, 4);
    return n;
}

void TRecord::SetID(Integer id) {
    std::memcpy(fData.data() + 5, &id, 4);
    fDirty = true;
}

void TRecord::SetHash(const Byte* hash) {
    std::memcpy(fData.data() + 9, hash, 16);
    fDirty = true;
}

// --- TDataFile: geometry and buffers ----------------------------------------------------------------

void TDataFile::IncNextBuffer() {
    ++fHeader.PhysicalRecords;
    MarkChanged();
}

Word TDataFile::CorruptCode() const {
    return VANTOR_FILECORRUPT;
}

Integer TDataFile::CalculateCapacity() const {
    const TDataEngine& e = TableEngine();
    const Integer size = GetIOBlockSize();
    if (size == 0) return e.MaxTableDataBufferCount;
    return std::clamp<Integer>(e.MaxTableDataBufferSize / (size + static_cast<Integer>(sizeof(TRecord))), 1,
                               e.MaxTableDataBufferCount);
}

void TDataFile::CheckMaxBuffers() {
    if (GetIOBlocksUsed() >= TableEngine().MaxRecordCount) RaiseFileError(VANTOR_TABLEFULL);
    TTableFile::CheckMaxBuffers();
}

std::unique_ptr<TTableBuffer> TDataFile::CreateBuffer() {
    return std::make_unique<TRecord>(fHeader.RecordSize);
}

void TDataFile::InitializeBuffer(TTableBuffer& buffer, Byte) {
    static_cast<TRecord&>(buffer).Initialize();
}

bool TDataFile::ReadBuffer(TTableBuffer& buffer, Byte* image) {
    TRecord& record = static_cast<TRecord&>(buffer);
    fOwner->Decrypt(image, record.Size());
    std::memcpy(record.Data(), image, static_cast<std::size_t>(record.Size()));
    record.SetDirty(false);
    return true;
}

void TDataFile::WriteBuffer(TTableBuffer& buffer, Byte* image) {
    TRecord& record = static_cast<TRecord&>(buffer);
    std::memcpy(image, record.Data(), static_cast<std::size_t>(record.Size()));
    fOwner->Encrypt(image, record.Size());
    record.SetDirty(false);
}

// --- Open, create, close ---------------------------------------------------------------------------

void TDataFile::OpenFile(bool exclusive, bool readOnly, bool forRepair) {
    OpenIO(exclusive, readOnly);
    fHeader = TDataHeader{};
    fFields.clear();
    if (fIO.Size() < DataHeaderSize) RaiseFileError(VANTOR_BADSIGNATURE);
    ReadHeader();
    CheckVersionAndSignature(fHeader.Version, fHeader.Signature);
    if (fHeader.FieldCount > MaxFieldCount) RaiseFileError(VANTOR_HEADERCORRUPT);
    if (fIO.Size() < GetHeaderSize()) RaiseFileError(VANTOR_HEADERCORRUPT);
    if (fHeader.Encrypted) fOwner->VerifyDigest(fHeader.PasswordCheck);
    ReadFields();
    if (!forRepair &&
        !ValidateDataStructure(fHeader, fFields.data(), -1, TableEngine().MaxRecordCount).empty())
        RaiseFileError(VANTOR_HEADERCORRUPT);
    InitializeBuffers();
}

void TDataFile::CreateFile(bool exclusive) {
    CreateIO(exclusive);
    fHeader = TDataHeader{};
    fFields.clear();
    fHeader.Version = TableFormatVersion;
    const TMD5Digest& digest = TableEngine().EngineSignatureDigest();
    std::copy(digest.begin(), digest.end(), fHeader.Signature);
    fHeader.PhysicalRecords = 1;
    MarkChanged();
}

void TDataFile::CloseFile() {
    fFields.clear();
    CloseIO();
}

// --- Header protocol -------------------------------------------------------------------------------

void TDataFile::ReadHeader() {
    ReadAt(0, &fHeader, DataHeaderSize);
    fHeaderChanged = false;
}

bool TDataFile::WriteHeader(bool force) {
    if (!force && !fHeaderChanged) return false;
    ++fHeader.UpdateStamp;
    fHeader.LastUpdated = Now() - LastUpdatedShift;
    fHeader.HeaderChanged = fHeaderChanged ? 1 : 0;
    WriteAt(0, &fHeader, DataHeaderSize);
    fOwner->SetWritten();
    fHeaderChanged = false;
    return true;
}

void TDataFile::UpdateHeaderStamp() {
    ++fHeader.UpdateStamp;
    MarkChanged();
    fOwner->SetWritten();
}

bool TDataFile::CheckForChanges() {
    const Cardinal stamp = fHeader.UpdateStamp;
    ReadHeader();
    return stamp != fHeader.UpdateStamp;
}

void TDataFile::ClearHeader() {
    TruncateToHeader();
    fHeader.UpdateStamp = 0;
    fHeader.NextFreeRecord = 0;
    fHeader.LastRecordID = 0;
    fHeader.LastAutoIncID = 0;
    fHeader.RecordCount = 0;
    fHeader.PhysicalRecords = 1;
    MarkChanged();
}

void TDataFile::CheckHeader() {
    const TDataEngine& e = TableEngine();
    if (!e.IsValidLocale(fHeader.LocaleID)) RaiseFileError(VANTOR_CANNOTLOADLDDRV);
    for (Integer p = 0; p < fHeader.FieldCount; ++p) {
        const TFieldDefinition& d = fFields[static_cast<std::size_t>(p)];
        const AnsiString name = d.Name();
        bool bad = name.empty() || !IsAlpha(name[0]) || d.FieldName[0] > MaxFieldNameLength ||
                   (d.DataType != ntBCD && d.DeclaredDecimals != 0);
        for (Integer q = 0; q < fHeader.FieldCount && !bad; ++q)
            if (q != p && (fFields[static_cast<std::size_t>(q)].FieldNumber == d.FieldNumber ||
                           SameText(Trim(fFields[static_cast<std::size_t>(q)].Name()), Trim(name))))
                bad = true;
        if (bad) RaiseFileError(VANTOR_HEADERCORRUPT);
    }
    const Int64 size = fIO.Size();
    const Int64 header = GetHeaderSize();
    if (!ValidateDataStructure(fHeader, fFields.data(), size, e.MaxRecordCount).empty())
        RaiseFileError(VANTOR_HEADERCORRUPT);
    if (size > header && ((size - header) % fHeader.RecordSize != 0 ||
                          (size - header) / fHeader.RecordSize + 1 != fHeader.PhysicalRecords))
        RaiseFileError(VANTOR_HEADERCORRUPT);
}

// --- Header fields ---------------------------------------------------------------------------------

void TDataFile::SetRecordCount(Integer n) {
    if (fHeader.RecordCount != n) {
        fHeader.RecordCount = n;
        MarkChanged();
    }
}

void TDataFile::SetLastRecordID(Integer n) {
    if (fHeader.LastRecordID != n) {
        fHeader.LastRecordID = n;
        MarkChanged();
    }
}

Integer TDataFile::GetNextRecordID() {
    fHeader.LastRecordID = fHeader.LastRecordID == 0x7FFFFFFF ? 1 : fHeader.LastRecordID + 1;
    MarkChanged();
    return fHeader.LastRecordID;
}

void TDataFile::SetLastAutoIncID(Integer n) {
    if (fHeader.LastAutoIncID != n) {
        fHeader.LastAutoIncID = n;
        MarkChanged();
    }
}

void TDataFile::SetLastBlobSignature(Integer n) {
    if (fHeader.LastBlobSignature != n) {
        fHeader.LastBlobSignature = n;
        MarkChanged();
    }
}

Integer TDataFile::GetNextBlobSignature() {
    fHeader.LastBlobSignature = fHeader.LastBlobSignature == 0x7FFFFFFF ? 1 : fHeader.LastBlobSignature + 1;
    MarkChanged();
    return fHeader.LastBlobSignature;
}

void TDataFile::SetNextFreeRecordNumber(Integer n) {
    if (fHeader.NextFreeRecord != n) {
        fHeader.NextFreeRecord = n;
        MarkChanged();
    }
}

void TDataFile::UpdateHeader(Cardinal localeID, Word userMajor, Word userMinor, bool encrypted,
                             const TMD5Digest& check, const AnsiString& description, Integer indexPageSize,
                             Integer blobBlockSize, Integer lastAutoInc) {
    fHeader.LocaleID = localeID;
    fHeader.UserMajorVersion = userMajor;
    fHeader.UserMinorVersion = userMinor;
    fHeader.Encrypted = encrypted ? 1 : 0;
    std::copy(check.begin(), check.end(), fHeader.PasswordCheck);
    SetShortText(fHeader.Description, MaxDescriptionLength, description);
    fHeader.IndexPageSize = indexPageSize;
    fHeader.BlobBlockSize = blobBlockSize;
    fHeader.LastAutoIncID = lastAutoInc;
    MarkChanged();
}

// --- Field definitions -----------------------------------------------------------------------------

void TDataFile::AddFields(Integer count, const TFieldDefinition* definitions) {
    fFields.assign(definitions, definitions + count);
    fHeader.FieldCount = static_cast<Word>(count);
    fHeader.BlobFieldCount = 0;
    Integer size = RecordHeaderSize;
    for (const TFieldDefinition& d : fFields) {
        if (d.DataType == ntBlob && ++fHeader.BlobFieldCount > MaxBlobFieldCount)
            RaiseFileError(VANTOR_BLOBLIMIT);
        if (!d.Calculated) size += d.DataSize + 1;
    }
    size = (size + 7) / 8 * 8;
    if (size > MaxRecordSize) RaiseFileError(VANTOR_RECTOOBIG);
    fHeader.RecordSize = static_cast<Word>(size);
    MarkChanged();
    fFieldsChanged = true;
}

void TDataFile::ReadFields() {
    const Integer bytes = FieldDefinitionSize * fHeader.FieldCount;
    fFields.assign(fHeader.FieldCount, TFieldDefinition{});
    if (bytes > 0) {
        ReadAt(DataHeaderSize, fFields.data(), bytes);
        fOwner->Decrypt(fFields.data(), bytes);
    }
    fFieldsChanged = false;
}

bool TDataFile::WriteFields() {
    if (!fFieldsChanged) return false;
    const Integer bytes = FieldDefinitionSize * static_cast<Integer>(fFields.size());
    std::vector<TFieldDefinition> image(fFields);
    fOwner->Encrypt(image.data(), bytes);
    WriteAt(DataHeaderSize, image.data(), bytes);
    if (fOwner->Settings.ForceBufferFlush) fIO.Flush();
    fFieldsChanged = false;
    return true;
}

const TFieldDefinition* TDataFile::GetFieldDefinitionByPos(Integer position) const {
    if (position == -1) return &RecordIDDefinition();
    if (position == -2) return &RecordHashDefinition();
    if (position < 1 || position > static_cast<Integer>(fFields.size())) return nullptr;
    return &fFields[static_cast<std::size_t>(position - 1)];
}

const TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(Word number) const {
    if (number == RecordIDFieldNumber) return &RecordIDDefinition();
    if (number == RecordHashFieldNumber) return &RecordHashDefinition();
    for (const TFieldDefinition& d : fFields)
        if (d.FieldNumber == number) return &d;
    return nullptr;
}

Integer TDataFile::GetFieldNumber(const AnsiString& name) const {
    if (SameText(name, "RecordID")) return -1;
    if (SameText(name, "RecordHash")) return -2;
    for (std::size_t i = 0; i < fFields.size(); ++i)
        if (AnsiSameText(fFields[i].Name(), name)) return static_cast<Integer>(i) + 1;
    return 0;
}

const TFieldDefinition* TDataFile::GetFieldDefinitionByName(const AnsiString& name) const {
    const Integer position = GetFieldNumber(name);
    return position == 0 ? nullptr : GetFieldDefinitionByPos(position);
}

void TDataFile::UpdateFieldDefinitionByPos(Integer position, const TFieldDefinition& definition) {
    if (position < 1 || position > static_cast<Integer>(fFields.size())) return;
    TFieldDefinition& d = fFields[static_cast<std::size_t>(position - 1)];
    d.FieldNumber = definition.FieldNumber;
    std::memcpy(d.FieldName, definition.FieldName, sizeof d.FieldName);
    d.SubType = definition.SubType;
    std::memcpy(d.Description, definition.Description, sizeof d.Description);
    d.Required = definition.Required;
    std::memcpy(d.MinValue, definition.MinValue, sizeof d.MinValue);
    std::memcpy(d.MaxValue, definition.MaxValue, sizeof d.MaxValue);
    std::memcpy(d.DefaultValue, definition.DefaultValue, sizeof d.DefaultValue);
    fFieldsChanged = true;
}

// --- Locks -----------------------------------------------------------------------------------------

bool TDataFile::LockRecord(Integer n) {
    return fIO.LockRegion(TableEngine().RecordLockOffset(n), 1);
}

bool TDataFile::UnlockRecord(Integer n) {
    return fIO.UnlockRegion(TableEngine().RecordLockOffset(n), 1);
}

bool TDataFile::LockTable() {
    return fIO.LockRegion(TableEngine().TableLockOffset(), TableEngine().MaxRecordCount);
}

bool TDataFile::UnlockTable() {
    return fIO.UnlockRegion(TableEngine().TableLockOffset(), TableEngine().MaxRecordCount);
}

bool TDataFile::LockSemaphore(Integer s) {
    return fIO.LockRegion(TableEngine().SemaphoreOffset(s), 1);
}

bool TDataFile::UnlockSemaphore(Integer s) {
    return fIO.UnlockRegion(TableEngine().SemaphoreOffset(s), 1);
}

// --- Repair ----------------------------------------------------------------------------------------

bool TDataFile::RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly) {
    bool sound = true;
    auto report = [&](const AnsiString& text, const AnsiString& ending) {
        sound = false;
        if (log) log(text + ending);
    };
    const AnsiString fixedEnding = verifyOnly ? " in table header" : " in table header, error fixed";
    Integer offset = RecordHeaderSize;
    Integer blobFields = 0;
    for (Integer p = 1; p <= static_cast<Integer>(fFields.size()); ++p) {
        TFieldDefinition& d = fFields[static_cast<std::size_t>(p - 1)];
        UpdateFieldSize(d);
        UpdateFieldDecimals(d);
        AnsiString name = d.Name();
        if (Trim(name).empty()) {
            report("Invalid field name (blank) for field # " + IntToStr(d.FieldNumber), fixedEnding);
            if (!verifyOnly) d.SetName(name = "Repaired_Fld" + IntToStr(d.FieldNumber));
        } else if (!IsAlpha(name[0])) {
            report("Invalid field name (first character) for field " + name, fixedEnding);
            if (!verifyOnly) d.SetName(name = ("_" + name).substr(0, MaxFieldNameLength));
        }
        if (d.FieldName[0] > MaxFieldNameLength) {
            report("Invalid field name (too long) for field " + name, fixedEnding);
            if (!verifyOnly) d.SetName(name = name.substr(0, MaxFieldNameLength));
        }
        for (Integer q = 1; q < p; ++q)
            if (SameText(Trim(fFields[static_cast<std::size_t>(q - 1)].Name()), Trim(name))) {
                report("Invalid field name (duplicate) for field " + name, fixedEnding);
                if (!verifyOnly) d.SetName(name = (IntToStr(p) + name).substr(0, MaxFieldNameLength));
                break;
            }
        if (d.DataType == 0)
            report("Invalid field data type (Unknown) for field " + name,
                   verifyOnly ? " in table header" : " in table header, error cannot be fixed");
        const Word maxSize = MaxDeclaredSize(d.DataType, d.SubType);
        if (maxSize != 0 && (d.DeclaredSize == 0 || d.DeclaredSize > maxSize)) {
            const AnsiString text =
                "Invalid field length for field " + name + " in table header (" + IntToStr(d.DeclaredSize);
            if (d.DeclaredSize == 0) {
                report(text, verifyOnly ? ")" : "), error cannot be fixed");
            } else {
                report(text, verifyOnly ? ")" : "), error fixed");
                if (!verifyOnly) {
                    d.DeclaredSize = maxSize;
                    UpdateFieldSize(d);
                }
            }
        } else if (maxSize == 0 && d.DeclaredSize != 0) {
            report("Invalid field length for field " + name, fixedEnding);
            if (!verifyOnly) d.DeclaredSize = 0;
        }
        if (d.DataType != ntBCD && d.DeclaredDecimals != 0) {
            report("Invalid field decimals for field " + name, fixedEnding);
            if (!verifyOnly) {
                d.DeclaredDecimals = 0;
                UpdateFieldDecimals(d);
            }
        }
        if (d.Offset != offset) {
            report("Invalid field offset for field " + name, fixedEnding);
            if (!verifyOnly) d.Offset = static_cast<Word>(offset);
        }
        if (d.FieldNumber != p) {
            report("Invalid field number for field " + name, fixedEnding);
            if (!verifyOnly) d.FieldNumber = static_cast<Word>(p);
        }
        offset += d.DataSize + 1;
        if (d.DataType == ntBlob) ++blobFields;
    }
    const Integer recordSize = std::min((offset + 7) / 8 * 8, MaxRecordSize);
    const AnsiString fixed = verifyOnly ? "" : ", error fixed";
    if (fHeader.RecordSize != recordSize) {
        report("Invalid physical record length in table header", fixed);
        if (!verifyOnly) fHeader.RecordSize = static_cast<Word>(recordSize);
    }
    // The sizes are measured with the computed record size: a damaged stored size divides nothing.
    const Int64 header = GetHeaderSize();
    Int64 size = fIO.Size();
    if (size > header && (size - header) % recordSize != 0) {
        report("Physical records not aligned on even record size boundaries", fixed);
        if (!verifyOnly) {
            size -= (size - header) % recordSize;
            fIO.Truncate(size);
            if (fOwner->Settings.ForceBufferFlush) fIO.Flush();
        }
    }
    const Int64 records = size > header ? (size - header) / recordSize : 0;
    if (records + 1 != fHeader.PhysicalRecords) {
        report("Physical record count not correct", fixed);
        if (!verifyOnly) fHeader.PhysicalRecords = static_cast<Integer>(records + 1);
    }
    if (fHeader.NextFreeRecord < 0 || fHeader.NextFreeRecord > records) {
        report("Invalid next free record pointer", fixed);
        if (!verifyOnly) fHeader.NextFreeRecord = 0;
    }
    if (fHeader.BlobFieldCount != blobFields) {
        report("Invalid BLOB field count in table header", fixed);
        if (!verifyOnly) fHeader.BlobFieldCount = static_cast<Word>(blobFields);
    }
    if (!verifyOnly) {
        fHeader.Version = TableFormatVersion;
        fHeader.NextFreeRecord = 0;
        MarkChanged();
        fFieldsChanged = true;
    }
    return sound;
}
