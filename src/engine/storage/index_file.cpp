/*
 * Keeps a table's index pages and the descriptions of its indexes. A header and a block of
 * definitions stand at the front of the file; both are held in memory, where changes only mark
 * them, and reach the file through WriteHeader and WriteIndexes. Slot 0 is the primary index,
 * slots 1 to IndexCount are the secondary ones, and the full-text index has a slot of its own.
 * Pages are decoded when read and rendered when written, with the table's cipher applied in
 * between. Page size and field definitions come from the table's data file, which must therefore
 * be ready first.
 */
#include "engine/storage/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "engine/storage/sort_keys.h"
#include "engine/storage/table_file.h"
#include "engine/storage/wildcard.h"
#include "platform/rtl/sysutils.h"

// --- TPage -----------------------------------------------------------------------------------------

// The page's contents live decoded in its entries; the raw block is only built while it is read or written.
TPage::TPage(TIndexFile* owner) : TBuffer(owner, 0), TPageData(owner->PageSize()) {}

// Copies the buffer's state and the decoded entries. The cast is unchecked, so other has to be a
// page as well.
void TPage::Copy(const TBuffer& other) {
    TBuffer::Copy(other);
    CopyPage(static_cast<const TPage&>(other));
}

void TPage::Initialize(Byte kind) {
    TIndexFile& file = *static_cast<TIndexFile*>(fOwner);
    SetPageSize(file.PageSize());
    InitializePage(file.SlotForKind(kind));
}

void TPage::Read(const Byte* image) {
    TIndexFile& file = *static_cast<TIndexFile*>(fOwner);
    // Decryption works in place and the image is read-only, so it runs on a copy. It has to come
    // before decoding, which would otherwise take enciphered bytes for a damaged page.
    std::vector<Byte> raw(image, image + file.PageSize());
    file.Table().Decrypt(raw.data(), file.PageSize());
    if (!DecodePage(raw.data())) file.CorruptError();
}

void TPage::Write(Byte* image) {
    TIndexFile& file = *static_cast<TIndexFile*>(fOwner);
    TDataTable& table = file.Table();
    TTableJournal& journal = table.Journal();
    // The file holds this page as it was last rendered when that rendering's write reached the files and
    // no other user has written the table since (their writes drop the cache): the entries before the
    // first changed one are the file's bytes. The file's bytes of an enciphered table are not the
    // rendering's.
    const Integer unchanged = UnchangedBytes();
    // The page number is compared because a buffer given another number would find a different
    // page's bytes in the file. ReadMappedPage stands last because it already fills part of the
    // image; if it fails, EncodePage renders the whole page.
    if (unchanged > 0 && fRenderedNumber == Number() && journal.WriteInFiles(fRenderedIn) &&
        !table.GetEncrypted() && file.ReadMappedPage(Number(), PageHeaderSize, image + PageHeaderSize, unchanged))
        EncodeChanged(image, unchanged);
    else
        EncodePage(image);
    // Remembers which write this rendering belongs to, so that the next one can ask the journal
    // whether it reached the files.
    fRenderedIn = journal.CollectingWrite();
    fRenderedNumber = Number();
    // Comes last, since the rendering needs plain bytes and the cipher covers the whole page in
    // place.
    table.Encrypt(image, file.PageSize());
}

// Returns -1 when the whole page was rendered, otherwise how many stretches of the image are
// filled; stretches needs room for two. With 100 unchanged bytes the second stretch starts at
// PageHeaderSize + 100.
Integer TPage::WriteChanged(Byte* image, TStretch* stretches) {
    TIndexFile& file = *static_cast<TIndexFile*>(fOwner);
    TDataTable& table = file.Table();
    TTableJournal& journal = table.Journal();
    // As in Write, but the entries before the first changed one are not even copied: the journal takes
    // the file's bytes wherever the page renders none.
    const Integer unchanged = UnchangedBytes();
    if (unchanged <= 0 || fRenderedNumber != Number() || !journal.WriteInFiles(fRenderedIn) || table.GetEncrypted()) {
        Write(image);
        return -1;
    }
    const Integer from = PageHeaderSize + unchanged;
    const Integer end = EncodeChangedPart(image, unchanged);
    // No encryption is needed on this path: an enciphered table was sent to Write above.
    fRenderedIn = journal.CollectingWrite();
    // The header is handed over even when no entry bytes follow it.
    stretches[0] = {0, PageHeaderSize};
    // Nothing was rendered behind the unchanged bytes, so the header is the only stretch.
    if (end <= from) return 1;
    stretches[1] = {from, end};
    return 2;
}

// --- TIndexFile ------------------------------------------------------------------------------------

TIndexFile::TIndexFile(TDataTable* table) : TBufferedFile(&TableEngine(), table) {
    fTable = table;
}

Integer TIndexFile::PageSize() const {
    return fTable->DataFile().GetIndexPageSize();
}

// The offset counts from the start of the page. False also when no base file is attached, so a
// caller needs another way to get the bytes.
bool TIndexFile::ReadMappedPage(Integer number, Integer offset, Byte* to, Integer count) const {
    return BaseFile() && BaseFile()->ReadMapped(BlockPosition(number) + offset, to, count);
}

// The file's buffers are made here as pages, which is what the casts in TPage rely on.
TBuffer* TIndexFile::CreateBuffer() {
    return new TPage(this);
}

void TIndexFile::CorruptError() {
    fTable->RaiseError(VANTOR_INDEXCORRUPT);
}

// NextPage is the lowest page number not handed out yet. Marking the header gets the new value
// stored; otherwise a number could be given out twice after reopening.
void TIndexFile::IncNextBuffer() {
    ++fHeader.NextPage;
    MarkHeader();
}

Integer TIndexFile::CalculateCapacity() {
    return CapacityFor(fEngine->MaxTableIndexBufferSize, fEngine->MaxTableIndexBufferCount);
}

// Each check guards the step after it: the size before the header is read, the version before the
// definitions are read, the count before it bounds the loop over the slots. A second call on an
// open file does nothing.
void TIndexFile::OpenFile() {
    if (fOpened) return;
    TEngineFile::OpenFile();
    fHeader = TIndexHeader{};
    FreeIndexDefinitions();
    if (GetSize() < IndexFileHeaderSize) fTable->RaiseError(VANTOR_READERR);
    ReadHeader();
    CheckVersionAndSignature(*fTable, fHeader.Version, fHeader.Signature);
    if (fHeader.IndexCount > MaxSecondaryIndexes) fTable->RaiseError(VANTOR_HEADERCORRUPT);
    ReadIndexes();
    // A repair has to be able to open a file whose structure is damaged, since RepairHeader works
    // on the definitions loaded here.
    if (!ForRepair) {
        const auto& fields = fTable->DataFile().Fields();
        // The last argument is -1 here, where CheckHeader passes the file's size.
        if (!ValidateIndexStructure(fHeader, fSlots.data(), fields.data(),
                                    static_cast<Integer>(fields.size()), PageSize(), -1)
                 .empty())
            fTable->RaiseError(VANTOR_HEADERCORRUPT);
    }
    InitializeBuffers();
}

bool TIndexFile::RepairHeader(TDataCursor* cursor, bool verifyOnly) {
    return RepairHeader([this, cursor](const AnsiString& text) { fTable->Log(cursor, text); }, verifyOnly);
}

void TIndexFile::CreateFile() {
    fHeader = TIndexHeader{};
    FreeIndexDefinitions();
    TBufferedFile::CreateFile();
    fHeader.Version = TableFormatVersion;
    const TMD5Digest& digest = fEngine->EngineSignatureDigest();
    std::copy(digest.begin(), digest.end(), fHeader.Signature);
    // Page numbers start at 1, which leaves 0 free to mean "no page" in the roots and the
    // free-page pointer.
    fHeader.NextPage = 1;
    MarkHeader();
}

void TIndexFile::CloseFile() {
    FreeIndexDefinitions();
    TBufferedFile::CloseFile();
}

// Replaces the header in memory, so changes not yet written are lost.
void TIndexFile::ReadHeader() {
    TIndexHeader image;
    ReadAt(*this, 0, &image, IndexHeaderSize);
    fTable->Decrypt(&image, IndexHeaderSize);
    fHeader = image;
    // The flag is part of the stored image and WriteHeader stores it while still set, so it must
    // be cleared here or a freshly read header would look changed.
    fHeader.HeaderModified = 0;
    NoteDiskBlocks();
}

bool TIndexFile::WriteHeader(bool force) {
    if (!force && !HeaderModified()) return false;
    // The raised stamp is how other users of the table find out, through CheckForChanges, that the
    // file was written.
    ++fHeader.UpdateStamp;
    // A copy is enciphered, because the header in memory must stay readable.
    TIndexHeader image = fHeader;
    fTable->Encrypt(&image, IndexHeaderSize);
    WriteBytes(0, &image, IndexHeaderSize);
    fOwner->MarkWritten();
    // Cleared only after the write, so a write that throws leaves the header marked for another
    // try.
    fHeader.HeaderModified = 0;
    return true;
}

// Raises the stamp in memory only. The WriteHeader that stores it raises it once more, which does
// no harm because CheckForChanges only asks whether the stamps differ.
void TIndexFile::UpdateHeaderStamp() {
    ++fHeader.UpdateStamp;
    MarkHeader();
    fOwner->MarkWritten();
}

// Reads the header anew and compares stamps. The definitions and cached pages are left alone, so
// refreshing them is up to the caller; unwritten header changes are lost.
bool TIndexFile::CheckForChanges() {
    const Integer stamp = fHeader.UpdateStamp;
    ReadHeader();
    return stamp != fHeader.UpdateStamp;
}

// Sets the file back to having no pages: every root and the free-page pointer become 0 and
// numbering starts at 1 again. The definitions in the slots are not touched here.
void TIndexFile::ClearHeader() {
    TBufferedFile::ClearHeader();
    fHeader.Version = TableFormatVersion;
    fHeader.UpdateStamp = 0;
    fHeader.NextPage = 1;
    fHeader.FreePage = 0;
    std::memset(fHeader.Roots, 0, sizeof fHeader.Roots); // packed: no Integer references
    std::memset(fHeader.DataRoots, 0, sizeof fHeader.DataRoots);
    MarkHeader();
}

// The structure check of OpenFile, but with the file's real size passed along.
void TIndexFile::CheckHeader() {
    const auto& fields = fTable->DataFile().Fields();
    if (!ValidateIndexStructure(fHeader, fSlots.data(), fields.data(), static_cast<Integer>(fields.size()),
                                PageSize(), GetSize())
             .empty())
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
}

void TIndexFile::ReadIndexes() {
    std::vector<TIndexDefinition> image(IndexSlotCount);
    ReadAt(*this, IndexHeaderSize, image.data(), IndexSlotCount * IndexDefinitionSize);
    fTable->Decrypt(image.data(), IndexSlotCount * IndexDefinitionSize);
    FreeIndexDefinitions();
    // The count comes from the file, so it is capped before it is used to index the slots.
    const Integer count = std::min<Integer>(fHeader.IndexCount, MaxSecondaryIndexes);
    // The bound is inclusive because IndexCount leaves out the primary index: a count of 3 means
    // slots 0 to 3.
    for (Integer slot = 0; slot <= count; ++slot)
        fSlots[static_cast<std::size_t>(slot)] = image[static_cast<std::size_t>(slot)];
    fSlots[FullTextSlot] = image[FullTextSlot];
    fDefinitionsModified = false;
}

bool TIndexFile::WriteIndexes(bool force) {
    if (!force && !fDefinitionsModified) return false;
    // Starting from empty definitions keeps leftovers in unused slots out of the file. The block
    // is enciphered whole, as ReadIndexes deciphers it whole.
    std::vector<TIndexDefinition> image(IndexSlotCount, TIndexDefinition{});
    for (Integer slot = 0; slot <= fHeader.IndexCount; ++slot)
        image[static_cast<std::size_t>(slot)] = fSlots[static_cast<std::size_t>(slot)];
    image[FullTextSlot] = fSlots[FullTextSlot];
    fTable->Encrypt(image.data(), IndexSlotCount * IndexDefinitionSize);
    WriteBytes(IndexHeaderSize, image.data(), IndexSlotCount * IndexDefinitionSize);
    if (fOwner->ForceBufferFlush()) Flush();
    fDefinitionsModified = false;
    return true;
}

// Marks the header only on a real change, which saves a header write and a new stamp when the root
// stays the same.
void TIndexFile::SetRootPageNumber(Integer slot, Integer page) {
    if (fHeader.Roots[slot] != page) {
        fHeader.Roots[slot] = page;
        MarkHeader();
    }
}

void TIndexFile::SetDataRootPageNumber(Integer slot, Integer page) {
    if (fHeader.DataRoots[slot] != page) {
        fHeader.DataRoots[slot] = page;
        MarkHeader();
    }
}

void TIndexFile::SetNextFreePageNumber(Integer page) {
    if (fHeader.FreePage != page) {
        fHeader.FreePage = page;
        MarkHeader();
    }
}

void TIndexFile::SetIndexCount(Integer count) {
    if (fHeader.IndexCount != count) {
        // The count is stored in a single byte and its range is not tested here, so callers keep
        // it within MaxSecondaryIndexes.
        fHeader.IndexCount = static_cast<Byte>(count);
        MarkHeader();
    }
}

// Puts a new index into a slot, field by field. The slot's drop mark is kept, while marks not
// copied, such as the rebuild mark, start at zero. The slot is emptied before d is read, so d must
// not refer to the slot itself.
void TIndexFile::SetIndexDefinition(Integer slot, const TIndexDefinition& d) {
    TIndexDefinition& s = fSlots[static_cast<std::size_t>(slot)];
    const Byte dropMark = s.DropMark;
    s = TIndexDefinition{};
    s.SetName(d.Name().substr(0, MaxFieldNameLength));
    s.KeySize = d.KeySize;
    s.Descending = d.Descending;
    s.CaseInsensitive = d.CaseInsensitive;
    s.Unique = d.Unique;
    s.Compression = d.Compression;
    s.NoKeyStatistics = d.NoKeyStatistics;
    s.FieldCount = d.FieldCount;
    std::memcpy(s.KeyFields, d.KeyFields, sizeof s.KeyFields); // packed: no Word references
    std::copy(std::begin(d.DescendingFields), std::end(d.DescendingFields), s.DescendingFields);
    s.DropMark = dropMark;
    // The index's keys are built from now on, the way this engine builds wide text.
    s.WideKeyFormat = HasWideKeyField(s) ? WideKeysByCharacter : 0;
    // Pages built under the old definition do not fit the new one, so the index starts without a
    // root. The data root is left to the caller.
    fHeader.Roots[slot] = 0;
    MarkHeader();
    fDefinitionsModified = true;
}

// Changes the name, key fields and directions only. Root, key size and compression stay, so the
// existing pages remain in use; it suits only changes that leave the stored keys valid.
void TIndexFile::UpdateIndexDefinition(Integer slot, const TIndexDefinition& d) {
    TIndexDefinition& s = fSlots[static_cast<std::size_t>(slot)];
    std::memcpy(s.IndexName, d.IndexName, sizeof s.IndexName);
    std::memcpy(s.KeyFields, d.KeyFields, sizeof s.KeyFields); // packed: no Word references
    std::copy(std::begin(d.DescendingFields), std::end(d.DescendingFields), s.DescendingFields);
    fDefinitionsModified = true;
}

bool TIndexFile::HasWideKeyField(const TIndexDefinition& d) const {
    const TDataFile& data = fTable->DataFile();
    // A zero ends the list of key fields, unless all MaxIndexFields places are used. A number
    // without a field definition is passed over.
    for (Integer i = 0; i < MaxIndexFields && d.KeyFields[i] != 0; ++i) {
        const TFieldDefinition* f = data.GetFieldDefinitionByNumber(d.KeyFields[i]);
        if (f && IsWideText(*f)) return true;
    }
    return false;
}

// True when the keys may still be in an earlier wide-text format. Indexes without a wide field
// have nothing to rebuild, and the full-text slot is left out.
bool TIndexFile::HasOldWideKeys(Integer slot) const {
    const TIndexDefinition& d = fSlots[static_cast<std::size_t>(slot)];
    return slot != FullTextSlot && d.WideKeyFormat != WideKeysByCharacter && HasWideKeyField(d);
}

// Only records the format; it builds no keys, so it belongs after the rebuild.
void TIndexFile::MarkWideKeysRebuilt(Integer slot) {
    TIndexDefinition& s = fSlots[static_cast<std::size_t>(slot)];
    if (s.WideKeyFormat != WideKeysByCharacter) {
        s.WideKeyFormat = WideKeysByCharacter;
        fDefinitionsModified = true;
    }
}

void TIndexFile::SetRebuildMark(Integer slot, Byte mark) {
    TIndexDefinition& s = fSlots[static_cast<std::size_t>(slot)];
    if (s.RebuildMark != mark) {
        s.RebuildMark = mark;
        // The mark is part of the definition, so it reaches the file with the next WriteIndexes.
        fDefinitionsModified = true;
    }
}

// Turns away too many fields and BLOB fields as keys. A field number the table does not know
// passes this check.
void TIndexFile::CheckKeyFields(const TIndexDefinition& d) const {
    if (d.FieldCount > MaxIndexFields) fTable->RaiseError(VANTOR_INDEXLIMIT);
    const TDataFile& data = fTable->DataFile();
    for (Integer i = 0; i < MaxIndexFields && d.KeyFields[i] != 0; ++i) {
        const TFieldDefinition* f = data.GetFieldDefinitionByNumber(d.KeyFields[i]);
        if (f && f->DataType == ntBlob) fTable->RaiseError(VANTOR_SEARCHCOLREQD, f->Name(), d.Name());
    }
}

void TIndexFile::AddPrimaryIndex(const TIndexDefinition& d) {
    // An automatic primary index may be replaced, and so may an empty slot; one defined on purpose
    // may not.
    if (!GetAutoPrimaryIndex() && fSlots[0].KeyFields[0] != 0) fTable->RaiseError(VANTOR_PRIMARYKEYREDEFINE);
    CheckKeyFields(d);
    TIndexDefinition primary = d;
    // The primary index has no name and is unique, whatever the caller gave; RepairHeader tests
    // for the same.
    primary.SetName("");
    primary.Unique = 1;
    SetIndexDefinition(0, primary);
    // SetIndexDefinition has already marked the header, so this change is stored with it.
    fHeader.DataRoots[0] = 0;
}

void TIndexFile::AddSecondaryIndex(const TIndexDefinition& d) {
    if (fHeader.IndexCount >= MaxSecondaryIndexes || d.FieldCount > MaxIndexFields)
        fTable->RaiseError(VANTOR_INDEXLIMIT);
    const AnsiString name = Trim(d.Name());
    if (name.empty()) fTable->RaiseError(VANTOR_INDEXNAMEREQUIRED);
    if (!IsAlpha(name[0])) fTable->RaiseError(VANTOR_INVALIDINDEXNAME, "", name);
    // Starts at 1 because the primary index has no name to clash with. Both names are trimmed, so
    // blanks at the ends do not make a name different.
    for (Integer slot = 1; slot <= fHeader.IndexCount; ++slot)
        if (SameText(Trim(fSlots[static_cast<std::size_t>(slot)].Name()), name))
            fTable->RaiseError(VANTOR_INDEXEXISTS, "", name);
    CheckKeyFields(d);
    // New indexes go right behind the last one, which keeps the slots free of gaps: with 2
    // secondary indexes the next takes slot 3.
    const Integer slot = fHeader.IndexCount + 1;
    fHeader.IndexCount = static_cast<Byte>(slot);
    SetIndexDefinition(slot, d);
    fHeader.DataRoots[slot] = 0;
}

// With shift, a secondary index is removed and those above it move down: deleting slot 2 of 4
// moves 3 to 2 and 4 to 3. Otherwise the slot stays and only its root is cleared. The index's
// pages are not touched here.
void TIndexFile::DeleteIndex(Integer slot, bool shift) {
    if (shift && slot >= 1 && slot <= MaxSecondaryIndexes) {
        for (Integer s = slot; s < MaxSecondaryIndexes; ++s) {
            // The definition and both roots must move together, or an index would be searched
            // through another one's pages.
            fSlots[static_cast<std::size_t>(s)] = fSlots[static_cast<std::size_t>(s + 1)];
            fHeader.Roots[s] = fHeader.Roots[s + 1];
            fHeader.DataRoots[s] = fHeader.DataRoots[s + 1];
        }
        fSlots[MaxSecondaryIndexes] = TIndexDefinition{};
        fHeader.Roots[MaxSecondaryIndexes] = 0;
        fHeader.DataRoots[MaxSecondaryIndexes] = 0;
        // Removing a slot above the count must not lower it.
        if (slot <= fHeader.IndexCount && fHeader.IndexCount > 0) --fHeader.IndexCount;
    } else {
        fHeader.Roots[slot] = 0;
        // A table keeps a primary index at all times, so a deleted one gives way to the automatic
        // one.
        if (slot == 0 && !GetAutoPrimaryIndex()) fSlots[0] = MakeAutoPrimaryIndex();
    }
    MarkHeader();
    fDefinitionsModified = true;
}

// Starts at slot 0, so an empty name finds the nameless primary index. The full-text slot is not
// searched, and names are compared untrimmed.
bool TIndexFile::IndexExists(const AnsiString& name) const {
    for (Integer slot = 0; slot <= fHeader.IndexCount; ++slot)
        if (SameText(fSlots[static_cast<std::size_t>(slot)].Name(), name)) return true;
    return false;
}

void TIndexFile::SetDefaultDefinitions() {
    FreeIndexDefinitions();
    fSlots[0] = MakeAutoPrimaryIndex();
    fSlots[FullTextSlot] = MakeFullTextIndex();
    fHeader.IndexCount = 0;
    MarkHeader();
    fDefinitionsModified = true;
}

// Checks the definitions one by one against the table's fields and returns true only if nothing
// was reported. With verifyOnly faults are logged but the definitions keep their contents apart
// from the drop marks. Otherwise corrections are made in memory, and WriteHeader and WriteIndexes
// still have to store them.
bool TIndexFile::RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly) {
    bool sound = true;
    auto report = [&](const AnsiString& text, const AnsiString& repairSuffix) {
        sound = false;
        if (log) log(verifyOnly ? text : text + repairSuffix);
    };
    const TDataFile& data = fTable->DataFile();
    const auto& fields = data.Fields();
    const Integer fieldCount = static_cast<Integer>(fields.size());
    const Integer pageSize = PageSize();
    const AnsiString fixed = ", error fixed";
    // A mark left from an earlier run would get a sound index deleted at the end.
    for (TIndexDefinition& slot : fSlots)
        slot.DropMark = 0;
    if (!ValidPageNumber(fHeader, fHeader.FreePage)) report("Invalid free index page pointer", fixed);
    const Integer count = std::min<Integer>(fHeader.IndexCount, MaxSecondaryIndexes);

    // Removes the invalid entries of a key-field list; fullText skips the BLOB test.
    auto repairFields = [&](TIndexDefinition& d, const AnsiString& name, bool fullText) {
        // The index advances only past entries that stay. After a removal the next field has moved
        // into place i and must be tested there: from 3, 99, 5 with 99 unknown, 5 moves to place
        // 1.
        for (Integer i = 0; i < MaxIndexFields;) {
            const Word number = d.KeyFields[i];
            // A zero with fields behind it is a hole and is removed like a bad number; a zero with
            // nothing behind it ends the list.
            bool laterFields = false;
            for (Integer j = i + 1; j < MaxIndexFields && !laterFields; ++j)
                laterFields = d.KeyFields[j] != 0;
            if (number == 0 && !laterFields) break;
            const TFieldDefinition* f =
                number == 0 ? nullptr : FindFieldByNumber(fields.data(), fieldCount, number);
            // A full-text index takes string fields and memo BLOBs; other indexes take anything
            // but BLOBs.
            bool valid =
                f != nullptr &&
                (fullText ? (f->DataType == ntString || (f->DataType == ntBlob && f->SubType == sbMemo))
                          : f->DataType != ntBlob);
            if (valid) {
                ++i;
                continue;
            }
            report("Invalid field number " + IntToStr(number) + " in index " + name,
                   ", error fixed and field removed from index");
            // Nothing is removed while verifying, so the loop has to step past the bad entry or it
            // would test it forever.
            if (verifyOnly) {
                ++i;
                continue;
            }
            for (Integer j = i; j + 1 < MaxIndexFields; ++j) {
                d.KeyFields[j] = d.KeyFields[j + 1];
                // The directions move along with the fields, so each remaining field keeps its
                // own.
                d.DescendingFields[j] = d.DescendingFields[j + 1];
            }
            // Clearing the last place shortens the list by one with each removal, which is what
            // brings the loop to an end.
            d.KeyFields[MaxIndexFields - 1] = 0;
            d.DescendingFields[MaxIndexFields - 1] = 0;
        }
    };
    auto repairRoots = [&](Integer slot, const AnsiString& name) {
        if (!ValidPageNumber(fHeader, fHeader.Roots[slot]))
            report("Invalid root page pointer for index " + name, fixed);
        if (!ValidPageNumber(fHeader, fHeader.DataRoots[slot]))
            report("Invalid data root page pointer for index " + name, fixed);
    };
    auto repairFieldCount = [&](TIndexDefinition& d, const AnsiString& name) {
        const Integer found = CountKeyFields(d);
        if (d.FieldCount != found) {
            report("Invalid key field count of " + IntToStr(d.FieldCount) + " for index " + name, fixed);
            if (!verifyOnly) d.FieldCount = static_cast<Byte>(found);
        }
    };

    for (Integer slot = 0; slot <= count; ++slot) {
        TIndexDefinition& d = fSlots[static_cast<std::size_t>(slot)];
        AnsiString name = d.Name();
        if (slot == 0) {
            if (!name.empty() || !d.Unique || d.KeyFields[0] == 0) {
                report("Invalid primary index definition", fixed);
                if (!verifyOnly) {
                    // Without a key field there is nothing to mend, so the automatic definition
                    // takes its place.
                    if (d.KeyFields[0] == 0) d = MakeAutoPrimaryIndex();
                    d.SetName("");
                    d.Unique = 1;
                }
                name = "";
            }
        } else {
            const AnsiString upper = UpperCase(Trim(name));
            if (upper.empty() || !IsAlpha(upper[0])) {
                report("Invalid index name for index " + name, fixed);
                if (!verifyOnly) d.SetName(name = ("_" + name).substr(0, MaxFieldNameLength));
            }
            // The first byte of IndexName is the name's length.
            if (d.IndexName[0] > MaxFieldNameLength) {
                report("Invalid index name (too long) for index " + name, fixed);
                if (!verifyOnly) d.SetName(name = name.substr(0, MaxFieldNameLength));
            }
            // Only earlier slots are compared, so the first of two equal names stays and the later
            // one changes: a second "ByDate" becomes "_ByDate".
            for (Integer other = 1; other < slot; ++other)
                if (SameText(Trim(fSlots[static_cast<std::size_t>(other)].Name()), Trim(name))) {
                    report("Duplicate index name for index " + name, fixed);
                    if (!verifyOnly) d.SetName(name = ("_" + name).substr(0, MaxFieldNameLength));
                    break;
                }
        }
        repairFields(d, name, false);
        // The key takes each field's indexed size plus one byte: fields of 4 and 20 bytes give 5 +
        // 21 = 26. An index that is not unique adds 4 bytes, so its KeySize has to be 30.
        Integer sum = 0;
        for (Integer i = 0; i < MaxIndexFields && d.KeyFields[i] != 0; ++i)
            if (const TFieldDefinition* f = FindFieldByNumber(fields.data(), fieldCount, d.KeyFields[i]))
                sum += GetIndexedSize(*f) + 1;
        // Three keys have to fit into a page behind its header; an index with larger keys, or
        // without a usable field, cannot be kept.
        if (sum == 0 || sum > MaxKeySize || sum > (pageSize - PageHeaderSize) / 3) {
            report("Invalid key size of " + IntToStr(sum) + " for index " + name,
                   ", error fixed and index removed");
            // Only marked here, because deleting now would shift the slots this loop is walking
            // through.
            d.DropMark = 1;
        } else if (d.KeySize != sum + (d.Unique ? 0 : 4)) {
            report("Invalid key size of " + IntToStr(d.KeySize) + " for index " + name, fixed);
            if (!verifyOnly) d.KeySize = static_cast<Word>(sum + (d.Unique ? 0 : 4));
        }
        // Comes after repairFields, whose removals change the number of fields.
        repairFieldCount(d, name);
        repairRoots(slot, name);
    }

    // The full-text slot lies outside the count, so the loop above did not reach it. Its name, key
    // size and compression are fixed values and can simply be restored.
    TIndexDefinition& text = fSlots[FullTextSlot];
    const AnsiString textName = text.Name();
    if (!SameText(textName, FullTextIndexName) || text.KeySize != FullTextKeySize ||
        text.Compression != icFull || !text.NoKeyStatistics) {
        report("Invalid index definition for index " + textName, fixed);
        if (!verifyOnly) {
            text.SetName(FullTextIndexName);
            text.KeySize = FullTextKeySize;
            text.Compression = icFull;
            text.NoKeyStatistics = 1;
        }
    }
    repairFields(text, text.Name(), true);
    repairFieldCount(text, text.Name());
    repairRoots(FullTextSlot, text.Name());

    if (!verifyOnly) {
        // Runs downwards because DeleteIndex moves higher slots down. With 2 and 3 marked, going
        // upwards would move 3 into slot 2 and then step past it.
        for (Integer slot = count; slot >= 0; --slot)
            if (fSlots[static_cast<std::size_t>(slot)].DropMark) {
                // Cleared before the deletion, so the mark does not stay in a slot that
                // DeleteIndex leaves in place, as it can with slot 0.
                fSlots[static_cast<std::size_t>(slot)].DropMark = 0;
                DeleteIndex(slot, true);
            }
        fHeader.Version = TableFormatVersion;
        MarkHeader();
        fDefinitionsModified = true;
    }
    return sound;
}
