/*
 * Keeps a table's header, field definitions and records in one file, with the records cached as
 * blocks through TBufferedFile. TRecord holds each record deciphered in memory and passes through
 * the owning table's cipher on the way in and out. Header and definition setters change memory and
 * raise a changed flag; the data reaches disk when WriteHeader or WriteFields runs. Opening goes
 * in a fixed order, header, password, definitions, structure check, buffers, since each stage
 * relies on values the one before it loaded. Processes notice each other's work by comparing the
 * header's update stamp.
 */
#include "engine/storage/data_file.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/open_table.h"
#include "engine/storage/read_ahead.h"
#include "engine/storage/table_file.h"
#include "engine/storage/wildcard.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

// --- TRecord ---------------------------------------------------------------------------------------

namespace {

// The downcast holds because CreateBuffer and CreateBufferIn pass a TDataFile as the owner of the
// records they build. A TRecord owned by another kind of file would make this undefined behaviour.
TDataTable& TableOf(const TBufferedFile* file) {
    return static_cast<const TDataFile*>(file)->Table();
}

} // namespace

// The bytes are copied before Decrypt works in place, so the caller's image stays as it was on
// disk. The record ends up not dirty because it now matches that image.
void TRecord::Read(const Byte* image) {
    std::memcpy(Data(), image, static_cast<std::size_t>(Size()));
    TableOf(fOwner).Decrypt(Data(), Size());
    SetDirty(false);
}

// Encrypt runs on the output image and not on Data(), so the cached record stays readable after
// the write.
void TRecord::Write(Byte* image) {
    std::memcpy(image, Data(), static_cast<std::size_t>(Size()));
    TableOf(fOwner).Encrypt(image, Size());
    SetDirty(false);
}

// An enciphered table gives no pieces, because the cached plain bytes are not what the disk must
// hold; its image has to come from Write. A plain table gives one piece that points straight into
// the cache, so it is valid only as long as the record's buffer.
Integer TRecord::ImagePieces(TOSWritePiece* pieces) const {
    if (TableOf(fOwner).Enciphered()) return 0;
    pieces[0] = {Data(), Size()};
    return 1;
}

// The setters here fix the start of the record image: status in byte 0, a record number in bytes 1
// to 4, the ID in bytes 5 to 8 and the hash in bytes 9 to 24.
void TRecord::SetStatus(Byte status) {
    Data()[0] = status;
    SetDirty(true);
}

// The link to the next free record uses the same four bytes as the original number.
// GetNextFreeNumber reads them as a link only while the status is RecordFree and otherwise returns
// 0, so the status must be set as well.
void TRecord::SetNextFreeNumber(Integer n) {
    std::memcpy(Data() + 1, &n, 4);
    SetDirty(true);
}

// The number starts at byte 1 and so is not aligned; memcpy avoids a misaligned Integer access.
Integer TRecord::GetOriginalNumber() const {
    Integer n;
    std::memcpy(&n, Data() + 1, 4);
    return n;
}

// On a free record this overwrites the link to the next free one. A caller that needs the number
// stored must see that the record becomes dirty some other way.
void TRecord::SetOriginalNumber(Integer n) {
    std::memcpy(Data() + 1, &n, 4);
}

Integer TRecord::GetID() const {
    Integer n;
    std::memcpy(&n, Data() + 5, 4);
    return n;
}

void TRecord::SetID(Integer id) {
    std::memcpy(Data() + 5, &id, 4);
    SetDirty(true);
}

void TRecord::SetHash(const Byte* hash) {
    std::memcpy(Data() + 9, hash, 16);
    SetDirty(true);
}

// --- TDataFile: the block file ----------------------------------------------------------------------

TDataFile::TDataFile(TDataTable* table) : TBufferedFile(&TableEngine(), table) {
    // The table is referenced, not owned. It must outlive this file, which uses it for errors,
    // logging and the cipher.
    fTable = table;
}

TBuffer* TDataFile::CreateBuffer() {
    return new TRecord(this);
}

// Builds the record in memory the caller provides, which must have room for BufferObjectSize()
// bytes. The size of its data is the header's current RecordSize, so the header must be loaded or
// the fields added beforehand.
TBuffer* TDataFile::CreateBufferIn(void* object, TBlockSlab* slab, Byte* bytes) {
    return new (object) TRecord(this, slab, bytes, GetBufferSize());
}

void TDataFile::CorruptError() {
    fTable->RaiseError(VANTOR_FILECORRUPT);
}

// Called for one more record, so reaching the limit is already too many: with a limit of 1000, the
// check passes at 999 records and raises at 1000.
void TDataFile::CheckMaxBuffers() {
    if (GetIOBlocksUsed() >= fEngine->MaxRecordCount) fTable->RaiseError(VANTOR_TABLEFULL);
    CheckFileSizeLimit();
}

// Answers for several blocks at once and returns false where CheckMaxBuffers would raise. The sums
// are widened to Int64 first, so a large count cannot overflow Integer.
bool TDataFile::RoomForBlocks(Integer count) const {
    return Int64(GetIOBlocksUsed()) + count <= fEngine->MaxRecordCount &&
           GetHeaderSize() + (Int64(GetIOBlocksUsed()) + count) * GetIOBlockSize() <= fEngine->MaxFileSize;
}

// PhysicalRecords is kept one above the number of records in the file: three records are stored as
// 4, which is also the number the next appended record gets.
void TDataFile::IncNextBuffer() {
    ++fHeader.PhysicalRecords;
    MarkChanged();
}

Integer TDataFile::CalculateCapacity() {
    return CapacityFor(fEngine->MaxTableDataBufferSize, fEngine->MaxTableDataBufferCount);
}

// Half the cache at most goes to reading ahead. The floor of 1 matters for a capacity of 1, where
// the division gives 0.
Integer TDataFile::CalculateReadAhead() {
    return std::max(1, CalculateCapacity() / 2);
}

Integer TDataFile::GetReadAheadBuffers(TDataCursor* cursor, Byte direction) {
    return ReadAheadRecordsFor(cursor, ReadAheadLimit(), direction);
}

// --- Open, create, close ---------------------------------------------------------------------------

void TDataFile::OpenFile() {
    // A second open is a no-op, so the header and definitions in memory, with any unsaved changes,
    // survive it.
    if (fOpened) return;
    TEngineFile::OpenFile();
    fHeader = TDataHeader{};
    fFields.clear();
    // The size is tested before the header is read, so a file too short to hold one is reported as
    // a bad signature and not as a failed read.
    if (GetSize() < DataHeaderSize) fTable->RaiseError(VANTOR_BADSIGNATURE);
    ReadHeader();
    CheckVersionAndSignature(*fTable, fHeader.Version, fHeader.Signature);
    // GetHeaderSize depends on the FieldCount just read, so the count is bounded first; then the
    // file must be long enough to hold that many definitions.
    if (fHeader.FieldCount > MaxFieldCount || GetSize() < GetHeaderSize())
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    // The password has to be verified before ReadFields, which deciphers the definitions through
    // the table.
    if (fHeader.Encrypted) fTable->VerifyDigest(fHeader.PasswordCheck);
    ReadFields();
    if (!ForRepair && !ValidateDataStructure(fHeader, fFields.data(), -1, fEngine->MaxRecordCount).empty())
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    // Comes last because block and buffer sizes are taken from the header's RecordSize.
    InitializeBuffers();
}

void TDataFile::CreateFile() {
    // Starts from an empty header, so RecordSize and FieldCount stay 0 until AddFields sets them.
    fHeader = TDataHeader{};
    fFields.clear();
    TBufferedFile::CreateFile();
    fHeader.Version = TableFormatVersion;
    const TMD5Digest& digest = fEngine->EngineSignatureDigest();
    std::copy(digest.begin(), digest.end(), fHeader.Signature);
    // The value 1 stands for no records, as the count is kept one too high.
    fHeader.PhysicalRecords = 1;
    MarkChanged();
}

void TDataFile::CloseFile() {
    fFields.clear();
    TBufferedFile::CloseFile();
}

bool TDataFile::RepairHeader(TDataCursor* cursor, bool verifyOnly) {
    return RepairHeader([this, cursor](const AnsiString& text) { fTable->Log(cursor, text); }, verifyOnly);
}

// --- Header protocol -------------------------------------------------------------------------------

void TDataFile::ReadHeader() {
    // Replaces the whole header in memory, so changes not yet written are lost; the changed flag
    // is cleared to match.
    ReadAt(*this, 0, &fHeader, DataHeaderSize);
    fHeaderChanged = false;
    NoteDiskBlocks();
}

// Returns whether anything was written. A forced write advances the stamp even when nothing
// changed, so other processes that compare stamps will see a difference.
bool TDataFile::WriteHeader(bool force) {
    if (!force && !fHeaderChanged) return false;
    ++fHeader.UpdateStamp;
    // The time is stored shifted by LastUpdatedShift, and GetLastUpdated adds the shift back. Both
    // sides must use the same constant.
    fHeader.LastUpdated = Now() - LastUpdatedShift;
    fHeader.HeaderChanged = fHeaderChanged ? 1 : 0;
    WriteBytes(0, &fHeader, DataHeaderSize);
    fOwner->MarkWritten();
    // Cleared only after the write, so if WriteBytes raises, the header still counts as changed
    // and a later call tries again.
    fHeaderChanged = false;
    return true;
}

// Moves the stamp in memory only. The WriteHeader that follows adds one more, so 7 becomes 8 here
// and 9 on disk; that does no harm, because stamps are compared for difference and not for order.
void TDataFile::UpdateHeaderStamp() {
    ++fHeader.UpdateStamp;
    MarkChanged();
    fOwner->MarkWritten();
}

bool TDataFile::CheckForChanges() {
    // The old stamp is saved first because ReadHeader overwrites it. Unlike StampMovedOnDisk, this
    // call takes over the header from disk, including its counts and free chain.
    const Cardinal stamp = fHeader.UpdateStamp;
    ReadHeader();
    return stamp != fHeader.UpdateStamp;
}

bool TDataFile::StampMovedOnDisk() {
    Cardinal stamp = 0;
    // Reading from offset 0 relies on UpdateStamp being the first member of TDataHeader. A short
    // read counts as moved, so the caller refreshes rather than trusting old data.
    return ReadFrom(0, &stamp, Integer(sizeof stamp), true) != Integer(sizeof stamp) || stamp != fHeader.UpdateStamp;
}

// Resets the counters for an emptied table but keeps the definitions, the record size and
// LastBlobSignature, so BLOB signatures go on from the last one and do not repeat those of the
// removed records.
void TDataFile::ClearHeader() {
    TBufferedFile::ClearHeader();
    fHeader.UpdateStamp = 0;
    fHeader.NextFreeRecord = 0;
    fHeader.LastRecordID = 0;
    fHeader.LastAutoIncID = 0;
    fHeader.RecordCount = 0;
    fHeader.PhysicalRecords = 1;
    MarkChanged();
}

void TDataFile::CheckHeader() { CheckStructure(GetSize()); }

void TDataFile::CheckStructure(Int64 size) {
    const TDataEngine& e = *fEngine;
    if (!e.IsValidLocale(fHeader.LocaleID)) fTable->RaiseError(VANTOR_CANNOTLOADLDDRV);
    for (Integer p = 0; p < fHeader.FieldCount; ++p) {
        const TFieldDefinition& d = fFields[static_cast<std::size_t>(p)];
        const AnsiString name = d.Name();
        // FieldName is a length-prefixed string, so element 0 is its length. The empty test must
        // come first, as name[0] is read right after it.
        bool bad = name.empty() || !IsAlpha(name[0]) || d.FieldName[0] > MaxFieldNameLength ||
                   (d.DataType != ntBCD && d.DeclaredDecimals != 0) ||
                   !VerifyBasicExpression(d.DefaultValueText(), d.DataType) ||
                   !VerifyBasicExpression(d.MinValueText(), d.DataType) ||
                   !VerifyBasicExpression(d.MaxValueText(), d.DataType);
        // Two fields may share neither a number nor a name, where names are compared without
        // regard to case or surrounding blanks. The loop ends as soon as the field is known to be
        // bad.
        for (Integer q = 0; q < fHeader.FieldCount && !bad; ++q)
            if (q != p && (fFields[static_cast<std::size_t>(q)].FieldNumber == d.FieldNumber ||
                           SameText(Trim(fFields[static_cast<std::size_t>(q)].Name()), Trim(name))))
                bad = true;
        if (bad) fTable->RaiseError(VANTOR_HEADERCORRUPT);
    }
    const Int64 header = GetHeaderSize();
    if (!ValidateDataStructure(fHeader, fFields.data(), size, e.MaxRecordCount).empty())
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    // The bytes after the header must be whole records that agree with the stored count. With
    // 64-byte records, 640 bytes make 10 records, so PhysicalRecords must be 11.
    if (size >= 0 && size > header && ((size - header) % fHeader.RecordSize != 0 ||
                          (size - header) / fHeader.RecordSize + 1 != fHeader.PhysicalRecords))
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
}

// --- Header fields ---------------------------------------------------------------------------------

void TDataFile::SetRecordCount(Integer n) {
    // An equal value leaves the flag alone, which spares a header write and a stamp change that
    // would make other processes refresh for nothing. The other compare-first setters work the
    // same way.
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
    // After the largest Integer the sequence restarts at 1, which avoids signed overflow and skips
    // 0. IDs can therefore repeat once the range has been used up.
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

// Numbered like record IDs: 41 gives 42, and 0x7FFFFFFF gives 1. The new value is only in memory
// until the header is written.
Integer TDataFile::GetNextBlobSignature() {
    fHeader.LastBlobSignature = fHeader.LastBlobSignature == 0x7FFFFFFF ? 1 : fHeader.LastBlobSignature + 1;
    MarkChanged();
    return fHeader.LastBlobSignature;
}

// Zero means the free chain is empty, and GetNextFreeRecordNumber then falls back to the append
// position.
void TDataFile::SetNextFreeRecordNumber(Integer n) {
    if (fHeader.NextFreeRecord != n) {
        fHeader.NextFreeRecord = n;
        MarkChanged();
    }
}

// Sets the encryption flag and password check but enciphers nothing itself: definitions and
// records already on disk keep their form until they are written again. The record layout is not
// touched either.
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
    // Replaces all definitions and derives the record size from them. Offsets are not assigned
    // here, so the definitions passed in must already carry them.
    fFields.assign(definitions, definitions + count);
    fHeader.FieldCount = static_cast<Word>(count);
    fHeader.BlobFieldCount = 0;
    Integer size = RecordHeaderSize;
    for (const TFieldDefinition& d : fFields) {
        if (d.DataType == ntBlob && ++fHeader.BlobFieldCount > MaxBlobFieldCount)
            fTable->RaiseError(VANTOR_BLOBLIMIT);
        // A stored field takes one byte more than its data; a calculated field takes no room in
        // the record.
        if (!d.Calculated) size += d.DataSize + 1;
    }
    // Rounds up to a multiple of 8: 61 becomes 64, and 64 stays 64. The limit is tested on the
    // rounded size, before the cast to Word could cut it.
    size = (size + 7) / 8 * 8;
    if (size > MaxRecordSize) fTable->RaiseError(VANTOR_RECTOOBIG);
    fHeader.RecordSize = static_cast<Word>(size);
    MarkChanged();
    fFieldsChanged = true;
}

void TDataFile::ReadFields() {
    // Needs a loaded header for FieldCount, and a verified password if the table is encrypted. The
    // definitions are deciphered as one block, the same span that WriteFields enciphers.
    const Integer bytes = FieldDefinitionSize * fHeader.FieldCount;
    fFields.assign(fHeader.FieldCount, TFieldDefinition{});
    if (bytes > 0) {
        ReadAt(*this, DataHeaderSize, fFields.data(), bytes);
        fTable->Decrypt(fFields.data(), bytes);
    }
    fFieldsChanged = false;
}

bool TDataFile::WriteFields() {
    if (!fFieldsChanged) return false;
    const Integer bytes = FieldDefinitionSize * static_cast<Integer>(fFields.size());
    // Enciphers a copy, because fFields must stay readable for lookups after the write.
    std::vector<TFieldDefinition> image(fFields);
    fTable->Encrypt(image.data(), bytes);
    WriteBytes(DataHeaderSize, image.data(), bytes);
    if (fOwner->ForceBufferFlush()) Flush();
    fFieldsChanged = false;
    return true;
}

// Positions count from 1, so position 1 is fFields[0]; 0 and anything past the end give null.
const TFieldDefinition* TDataFile::GetFieldDefinitionByPos(Integer position) const {
    if (position == -1) return &RecordIDDefinition();
    if (position == -2) return &RecordHashDefinition();
    if (position < 1 || position > static_cast<Integer>(fFields.size())) return nullptr;
    return &fFields[static_cast<std::size_t>(position - 1)];
}

// Searches by the number stored in the definition, which need not equal the field's position.
const TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(Word number) const {
    if (number == RecordIDFieldNumber) return &RecordIDDefinition();
    if (number == RecordHashFieldNumber) return &RecordHashDefinition();
    for (const TFieldDefinition& d : fFields)
        if (d.FieldNumber == number) return &d;
    return nullptr;
}

// Returns the position, not the stored FieldNumber, with 0 for an unknown name. The two
// pseudo-fields are tested first, so a real field of the same name could not be found through
// here.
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

// Copies only what leaves existing records readable: data type, sizes and offset keep their old
// values. A position outside the table is ignored without an error.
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
    // Each record number maps to one byte of the lock space, so locks on different records can be
    // held at the same time.
    return LockRegion(fEngine->RecordLockOffset(n), 1, true);
}

bool TDataFile::UnlockRecord(Integer n) {
    return LockRegion(fEngine->RecordLockOffset(n), 1, false);
}

bool TDataFile::LockTable() {
    // Takes a range of MaxRecordCount bytes in one request; UnlockTable must release exactly the
    // same range.
    return LockRegion(fEngine->TableLockOffset(), fEngine->MaxRecordCount, true);
}

bool TDataFile::UnlockTable() {
    return LockRegion(fEngine->TableLockOffset(), fEngine->MaxRecordCount, false);
}

bool TDataFile::LockSemaphore(Integer s) {
    return LockRegion(fEngine->SemaphoreOffset(s), 1, true);
}

bool TDataFile::UnlockSemaphore(Integer s) {
    return LockRegion(fEngine->SemaphoreOffset(s), 1, false);
}

// --- Repair ----------------------------------------------------------------------------------------

bool TDataFile::RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly) {
    // Works on the definitions in memory, so the file must be open with its fields read; ForRepair
    // lets a damaged one get that far. The result stays false once anything is reported, even if
    // it was fixed, so it tells whether damage was found and not whether any is left.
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
        // The derived size and decimals are recomputed before the checks, in verifyOnly mode too,
        // since DataSize feeds the expected offsets of the fields that follow.
        UpdateFieldSize(d);
        UpdateFieldDecimals(d);
        AnsiString name = d.Name();
        if (Trim(name).empty()) {
            report("Invalid field name (blank) for field # " + IntToStr(d.FieldNumber), fixedEnding);
            // Assigning to name inside the call keeps the local copy in step, so the checks and
            // messages below use the repaired name.
            if (!verifyOnly) d.SetName(name = "Repaired_Fld" + IntToStr(d.FieldNumber));
        } else if (!IsAlpha(name[0])) {
            report("Invalid field name (first character) for field " + name, fixedEnding);
            if (!verifyOnly) d.SetName(name = ("_" + name).substr(0, MaxFieldNameLength));
        }
        if (d.FieldName[0] > MaxFieldNameLength) {
            report("Invalid field name (too long) for field " + name, fixedEnding);
            if (!verifyOnly) d.SetName(name = name.substr(0, MaxFieldNameLength));
        }
        // Compares with earlier fields only, so the first of several equal names is kept and the
        // later ones are renamed.
        for (Integer q = 1; q < p; ++q)
            if (SameText(Trim(fFields[static_cast<std::size_t>(q - 1)].Name()), Trim(name))) {
                report("Invalid field name (duplicate) for field " + name, fixedEnding);
                if (!verifyOnly) d.SetName(name = (IntToStr(p) + name).substr(0, MaxFieldNameLength));
                break;
            }
        // Nothing else in the definition tells what the type was, so this is reported but left as
        // it is.
        if (d.DataType == 0)
            report("Invalid field data type (Unknown) for field " + name,
                   verifyOnly ? " in table header" : " in table header, error cannot be fixed");
        const Word maxSize = MaxDeclaredSize(d.DataType, d.SubType);
        // A maxSize of 0 marks a type that takes no declared length. For the others, a length
        // above the maximum is cut to it, but a length of 0 gives no hint of the right value and
        // is only reported.
        if (maxSize != 0 && (d.DeclaredSize == 0 || d.DeclaredSize > maxSize)) {
            const AnsiString text =
                "Invalid field length for field " + name + " in table header (" + IntToStr(d.DeclaredSize);
            if (d.DeclaredSize == 0) {
                report(text, verifyOnly ? ")" : "), error cannot be fixed");
            } else {
                report(text, verifyOnly ? ")" : "), error fixed");
                if (!verifyOnly) {
                    d.DeclaredSize = maxSize;
                    // The new length changes DataSize, which must be current before it is added to
                    // the running offset.
                    UpdateFieldSize(d);
                }
            }
        } else if (maxSize == 0 && d.DeclaredSize != 0) {
            report("Invalid field length for field " + name, fixedEnding);
            if (!verifyOnly) d.DeclaredSize = 0;
        }
        // Defaults and limits must be literals of the field's type; one that is not is cleared.
        const struct {
            // A pointer to the matching setter lets one loop check and clear all three texts.
            const char* What;
            AnsiString Text;
            void (TFieldDefinition::*Clear)(const AnsiString&);
        } literals[] = {{"default", d.DefaultValueText(), &TFieldDefinition::SetDefaultValueText},
                        {"minimum", d.MinValueText(), &TFieldDefinition::SetMinValueText},
                        {"maximum", d.MaxValueText(), &TFieldDefinition::SetMaxValueText}};
        for (const auto& literal : literals)
            if (!VerifyBasicExpression(literal.Text, d.DataType)) {
                report(AnsiString("Invalid ") + literal.What + " value for field " + name, fixedEnding);
                if (!verifyOnly) (d.*literal.Clear)("");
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
        // After a repair, field numbers equal positions, so lookups by number and by position
        // agree.
        if (d.FieldNumber != p) {
            report("Invalid field number for field " + name, fixedEnding);
            if (!verifyOnly) d.FieldNumber = static_cast<Word>(p);
        }
        offset += d.DataSize + 1;
        if (d.DataType == ntBlob) ++blobFields;
    }
    // Rounded as in AddFields, but capped at MaxRecordSize instead of raising, so that the repair
    // can continue.
    const Integer recordSize = std::min((offset + 7) / 8 * 8, MaxRecordSize);
    const AnsiString fixed = verifyOnly ? "" : ", error fixed";
    if (fHeader.RecordSize != recordSize) {
        report("Invalid physical record length in table header", fixed);
        if (!verifyOnly) fHeader.RecordSize = static_cast<Word>(recordSize);
    }
    // The sizes are measured with the computed record size: a damaged stored size divides nothing.
    const Int64 header = GetHeaderSize();
    Int64 size = GetSize();
    if (size > header && (size - header) % recordSize != 0) {
        report("Physical records not aligned on even record size boundaries", fixed);
        if (!verifyOnly) {
            // Drops the incomplete record at the end: with 64-byte records, 650 bytes after the
            // header lose 10 and leave 10 records. The local size shrinks even when RepairInMemory
            // leaves the file alone, so the count below fits the repaired state.
            size -= (size - header) % recordSize;
            if (!RepairInMemory) {
                TruncateAt(*this, size);
                if (fOwner->ForceBufferFlush()) Flush();
            }
        }
    }
    const Int64 records = size > header ? (size - header) / recordSize : 0;
    if (records + 1 != fHeader.PhysicalRecords) {
        report("Physical record count not correct", fixed);
        if (!verifyOnly) fHeader.PhysicalRecords = static_cast<Integer>(records + 1);
    }
    // Zero is allowed and means no free records; any other value must be the number of a record
    // the file really holds.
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
        // Every repair empties the free chain, even a valid one, so new records are appended and
        // old free slots are not reused through this head.
        fHeader.NextFreeRecord = 0;
        MarkChanged();
        // Both flags are set even when nothing was wrong, so a repair run always leads to the
        // header and definitions being stored at the next write.
        fFieldsChanged = true;
    }
    return sound;
}
