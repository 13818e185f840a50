/*
 * Holds the records in memory as byte images and serves them to the dataset base class through a
 * list of visible rows. fRows owns the live rows in physical order, fById finds them by id, and
 * fView lists those that pass range, master link and filter, with viewPos in the row mirroring its
 * place there. Opening computes field offsets first, because buffers, keys and filter build on
 * them. Edits collect in the active buffer and in separate blob slots until posting copies them
 * into the row and places it in the view again. With change logging on, earlier contents stay
 * available for undo.
 */
#include "platform/dataset/client_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/dataset/cds_filter.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/sysutils.h"

namespace {
const char SMissingDataPacket[] = "Missing data provider or data packet";
const char SKeyViolation[] = "Key violation";
} // namespace

// Trailer of a record buffer. The id names the row the buffer was filled from and doubles as the
// four bytes of a bookmark; flag holds a TBookmarkFlag as an integer.
struct TClientDataSet::Info {
    std::int32_t id;
    std::int32_t flag;
};

TClientDataSet::TClientDataSet(TComponent* owner)
    : TDataSet(owner), fIndexDefs(std::make_unique<TIndexDefs>(this)),
      fMasterLink(std::make_unique<TMasterDataLink>(this)) {
    // Both handlers capture this, so the link has to go before the members they use; the
    // destructor resets it ahead of FreeRows.
    fMasterLink->OnMasterChange = [this](TDataLink* link) { MasterChanged(link); };
    fMasterLink->OnMasterDisable = [this](TDataLink* link) { MasterDisabled(link); };
    // The definitions are whatever was created or loaded; there is nothing to read them from.
    FieldDefs().SetUpdated(true);
    fIndexDefs->SetUpdated(true);
}

// Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
// class's InternalClose. FreeRows afterwards covers rows held by a dataset that is not open.
TClientDataSet::~TClientDataSet() {
    Destroying();
    if (Active()) Close();
    fMasterLink.reset();
    FreeRows();
}

// ---------------------------------------------------------------------------------------------------
// Rows and buffers

// The record trailer follows the field and calculated-field bytes, rounded up so its integers are aligned.
std::size_t TClientDataSet::InfoOffset() const {
    // With an alignment of 4, 13 bytes of fields and calculated fields put the trailer at (13 + 3)
    // / 4 * 4 = 16, while 16 bytes leave it at 16.
    constexpr std::size_t align = alignof(Info);
    return (static_cast<std::size_t>(fRecordSize + CalcFieldsSize()) + align - 1) / align * align;
}

// Valid only for buffers allocated under the present layout, since the offset moves with
// fRecordSize and CalcFieldsSize(). A row's image has no trailer and must not be passed here.
TClientDataSet::Info* TClientDataSet::InfoOf(TRecordBuffer buffer) const {
    return reinterpret_cast<Info*>(buffer + InfoOffset());
}

// Returns null for an unknown id and also for a deleted record: rows kept in fDeleted are taken
// out of fById.
TClientDataSet::Row* TClientDataSet::FindRow(std::int32_t id) const {
    auto it = fById.find(id);
    return it == fById.end() ? nullptr : it->second;
}

TClientDataSet::Row* TClientDataSet::RowOf(TRecordBuffer buffer) const {
    return FindRow(InfoOf(buffer)->id);
}

// fView and fById hold bare pointers to rows owned by fRows, so they are emptied first. fNextId is
// left running, which keeps an old bookmark from matching a record added later.
void TClientDataSet::FreeRows() {
    fView.clear();
    fById.clear();
    fRows.clear();
    fDeleted.clear();
    fCursor = -1;
}

TRecordBuffer TClientDataSet::AllocRecordBuffer() {
    size_t n = InfoOffset() + sizeof(Info);
    auto* b = new Byte[n];
    // Zero in a field's flag byte means null, so a fresh buffer starts with its fields empty.
    std::memset(b, 0, n);
    return b;
}

void TClientDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

// Copies the field bytes and sets the trailer, but leaves the calculated bytes as they were;
// callers compute those afterwards. Blobs are not copied either and are looked up later through
// the id.
void TClientDataSet::FillBuffer(TRecordBuffer buffer, const Row* row) {
    std::memcpy(buffer, row->image.data(), static_cast<size_t>(fRecordSize));
    InfoOf(buffer)->id = row->id;
    InfoOf(buffer)->flag = bfCurrent;
}

// Lays the fields out one after another, each as a flag byte (0 for null) followed by its value.
// Two fields with value sizes 4 and 8 get offsets 0 and 5 and a record size of 14. Blob fields are
// also numbered from 0 for the blobs vector of a row; other fields get -1.
void TClientDataSet::ComputeLayout() {
    fOffsets.clear();
    fBlobIndex.clear();
    fRecordSize = 0;
    fBlobCount = 0;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        TFieldDef* d = FieldDefs()[i];
        fOffsets.push_back(fRecordSize);
        fRecordSize += 1 + FieldBufferSize(d->DataType(), d->Size());
        fBlobIndex.push_back(IsBlobType(d->DataType()) ? fBlobCount++ : -1);
    }
}

// ---------------------------------------------------------------------------------------------------
// Indexes, ranges and the visible records

namespace {

// Text order: letters compare without case first, then lower case before upper case.
int CompareText(const char* a, const char* b, bool caseInsensitive) {
    // Remembers the first difference in case, which counts only when the texts are otherwise
    // equal. "ab" sorts before "Ab", yet "Ab" sorts before "ac" because the second letter decides.
    // A text that is the beginning of the other sorts first.
    int tie = 0;
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (!ca || !cb) {
            if (ca != cb) return ca ? 1 : -1;
            return caseInsensitive ? 0 : tie;
        }
        char ua = AnsiUpperCase(ca), ub = AnsiUpperCase(cb);
        // Where char is signed, characters above 127 would be negative and sort before the
        // letters; the casts prevent that.
        if (ua != ub) return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub) ? -1 : 1;
        if (!tie && ca != cb) tie = ca == ua ? 1 : -1;
    }
}

// The values follow a flag byte and may lie at unaligned addresses, so they are copied out instead
// of being read through a cast pointer.
template <class T> int CompareAs(const Byte* a, const Byte* b) {
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Both pointers address the flag byte of a field slot. Two nulls count as equal, which lets a null
// master value match null detail values and makes two null keys collide in a unique index.
int CompareValueImages(const Byte* a, const Byte* b, TFieldType type, int size, bool caseInsensitive) {
    // Null sorts first.
    if (!a[0] || !b[0]) return a[0] == b[0] ? 0 : (a[0] ? 1 : -1);
    ++a;
    ++b;
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
        return CompareText(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                           caseInsensitive);
    case ftSmallint:
        return CompareAs<std::int16_t>(a, b);
    case ftWord:
    case ftBoolean:
        return CompareAs<std::uint16_t>(a, b);
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return CompareAs<std::int32_t>(a, b);
    case ftLargeint:
    case ftBCD:
        return CompareAs<std::int64_t>(a, b);
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
        return CompareAs<double>(a, b);
    case ftBytes: {
        int c = std::memcmp(a, b, static_cast<size_t>(size));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // The first two bytes hold the length. The common part decides first, then the shorter value
    // sorts first: lengths 2 and 3 with the same two leading bytes give -1.
    case ftVarBytes: {
        std::uint16_t la, lb;
        std::memcpy(&la, a, 2);
        std::memcpy(&lb, b, 2);
        int c = std::memcmp(a + 2, b + 2, std::min(la, lb));
        if (c) return c < 0 ? -1 : 1;
        return la < lb ? -1 : la > lb ? 1 : 0;
    }
    default:
        return 0;
    }
}

bool NameIn(const std::vector<AnsiString>& names, const AnsiString& name) {
    for (const AnsiString& n : names)
        if (SameText(n, name)) return true;
    return false;
}

} // namespace

// Translates the active index into keys for CompareImages, with fKeyFieldNos running parallel to
// fKeys. An index name takes precedence over a field list, and with neither the keys stay empty,
// meaning physical order. The offsets come from ComputeLayout, which must have run before.
void TClientDataSet::BuildIndexKeys() {
    fKeys.clear();
    fKeyFieldNos.clear();
    AnsiString fields;
    std::vector<AnsiString> desc, caseIns;
    bool allDesc = false, allCaseIns = false;
    if (!fIndexName.empty()) {
        TIndexDef* def = fIndexDefs->Find(fIndexName);
        fields = def->Fields();
        desc = SplitNameList(def->DescFields());
        caseIns = SplitNameList(def->CaseInsFields());
        // The option covers the whole index only if no fields are listed for it. For fields A and
        // B with B listed as descending, A ascends and B descends. Case works the same way below.
        allDesc = def->Options().Contains(ixDescending) && desc.empty();
        allCaseIns = def->Options().Contains(ixCaseInsensitive) && caseIns.empty();
    } else {
        fields = fIndexFieldNames;
    }
    for (const AnsiString& name : SplitNameList(fields)) {
        int i = FieldDefs().IndexOf(name);
        if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, this);
        TFieldDef* d = FieldDefs()[i];
        if (IsBlobType(d->DataType())) DatabaseErrorFmt(SBlobFieldNotAllowed, {name}, this);
        fKeys.push_back({fOffsets[static_cast<size_t>(i)], d->DataType(), d->Size(),
                         allDesc || NameIn(desc, name), allCaseIns || NameIn(caseIns, name)});
        // Field numbers count from 1, positions in the definitions from 0.
        fKeyFieldNos.push_back(i + 1);
    }
}

// A keyCount below the number of keys compares the leading keys alone, which is how partial ranges
// and master links match. The sign is turned per key, so a result below zero means "earlier in
// index order", not "smaller value".
int TClientDataSet::CompareImages(const Byte* a, const Byte* b, const std::vector<IndexKey>& keys,
                                  size_t keyCount) const {
    for (size_t i = 0; i < keyCount && i < keys.size(); ++i) {
        const IndexKey& k = keys[i];
        int c = CompareValueImages(a + k.offset, b + k.offset, k.type, k.size, k.caseInsensitive);
        if (c) return k.descending ? -c : c;
    }
    return 0;
}

bool TClientDataSet::RowInRange(const Row* row) const {
    const Byte* img = row->image.data();
    // The master restriction asks for equality on its keys, so their direction makes no
    // difference.
    if (fMasterRanged && CompareImages(img, fMasterKey.data(), fMasterKeys, fMasterKeyCount) != 0)
        return false;
    // Both bounds are inclusive, and a count of zero leaves that side open. Bounds follow index
    // order: on a descending key, a range from 9 to 3 contains 5.
    if (fRanged) {
        if (fRangeStartCount && CompareImages(img, fRangeStart.data(), fKeys, fRangeStartCount) < 0)
            return false;
        if (fRangeEndCount && CompareImages(img, fRangeEnd.data(), fKeys, fRangeEndCount) > 0) return false;
    }
    return true;
}

// Tests a row on a copy in fScratch, leaving the active buffer alone. The text filter comes first,
// and the event is run only for rows that pass it.
bool TClientDataSet::RowPassesFilter(Row* row) {
    if (!fFilterExpr && !fOnFilterRecord) return true;
    FillBuffer(fScratch, row);
    // Calculated fields have to be filled before the test, because the filter may refer to them.
    if (CalcFieldsSize() > 0) GetCalcFields(fScratch);
    if (fFilterExpr) {
        TRecordBuffer savedBuffer = fFilterBuffer;
        // State and filter buffer are switched together and restored on both ways out; after an
        // error the dataset would otherwise stay in dsFilter with its fields reading the scratch
        // copy.
        TDataSetState saved = SetTempState(dsFilter);
        fFilterBuffer = fScratch;
        bool ok = false;
        try {
            ok = fFilterExpr->Evaluate();
        } catch (...) {
            fFilterBuffer = savedBuffer;
            RestoreState(saved);
            throw;
        }
        fFilterBuffer = savedBuffer;
        RestoreState(saved);
        if (!ok) return false;
    }
    return RunFilterRecordEvent(fScratch);
}

// Builds the view anew from fRows: reset positions, select, sort, number. If keep is still visible
// the cursor follows it; otherwise the cursor keeps its number, limited to -1 (before the first
// record) up to the view's size (behind the last).
void TClientDataSet::RebuildView(const Row* keep) {
    for (auto& r : fRows)
        r->viewPos = -1;
    fView.clear();
    fView.reserve(fRows.size());
    for (auto& r : fRows)
        if (RowInRange(r.get()) && (!fFiltered || RowPassesFilter(r.get()))) fView.push_back(r.get());
    if (!fKeys.empty()) {
        std::sort(fView.begin(), fView.end(), [this](const Row* a, const Row* b) { return IndexLess(a, b); });
    }
    for (size_t i = 0; i < fView.size(); ++i)
        fView[i]->viewPos = static_cast<int>(i);
    if (keep && keep->viewPos >= 0)
        fCursor = keep->viewPos;
    else
        fCursor = std::clamp(fCursor, -1, static_cast<int>(fView.size()));
}

// The id as last criterion leaves no two rows equal, so std::sort, which is not stable, still
// gives a repeatable order and PlaceInView finds the same place as a full rebuild.
bool TClientDataSet::IndexLess(const Row* a, const Row* b) const {
    // Records with equal keys keep the order in which they were added.
    int c = CompareImages(a->image.data(), b->image.data(), fKeys, fKeys.size());
    return c != 0 ? c < 0 : a->id < b->id;
}

// Positions below from must already be right; insertions and removals shift just the rows behind
// them.
void TClientDataSet::Renumber(size_t from) {
    for (size_t i = from; i < fView.size(); ++i)
        fView[i]->viewPos = static_cast<int>(i);
}

// Uses viewPos as the index to erase, so it relies on the numbering being up to date. Rows that
// are not visible are left alone.
void TClientDataSet::RemoveFromView(Row* row) {
    if (row->viewPos < 0) return;
    auto pos = static_cast<size_t>(row->viewPos);
    fView.erase(fView.begin() + static_cast<std::ptrdiff_t>(pos));
    row->viewPos = -1;
    Renumber(pos);
}

void TClientDataSet::PlaceInView(Row* row) {
    // The row may sit at a place that no longer fits its changed key, and the binary search below
    // needs the remaining view to be sorted. A row that now fails range or filter simply stays
    // out, with viewPos -1.
    RemoveFromView(row);
    if (!RowInRange(row) || (fFiltered && !RowPassesFilter(row))) return;
    size_t pos;
    if (!fKeys.empty()) {
        auto it = std::upper_bound(fView.begin(), fView.end(), row,
                                   [this](const Row* a, const Row* b) { return IndexLess(a, b); });
        pos = static_cast<size_t>(it - fView.begin());
    } else {
        // Physical order: before the next visible record that follows it.
        pos = fView.size();
        // With physical rows A, B, C, D and a view of A and D, placing B passes the hidden C,
        // finds D at position 1 and inserts there, giving A, B, D.
        bool after = false;
        for (auto& r : fRows) {
            if (r.get() == row) {
                after = true;
                continue;
            }
            if (after && r->viewPos >= 0) {
                pos = static_cast<size_t>(r->viewPos);
                break;
            }
        }
    }
    fView.insert(fView.begin() + static_cast<std::ptrdiff_t>(pos), row);
    Renumber(pos);
}

// Rebuilds and moves to the first record. Callers that want to stay on the current record pass it
// to RebuildView and call Resync instead. On a closed dataset nothing is needed, since
// InternalOpen builds the view.
void TClientDataSet::RefreshView() {
    if (!Active()) return;
    RebuildView();
    First();
}

// Encodes values in the format of a record image by assigning them through the field objects to a
// temporary buffer, so CompareImages can hold the key against rows directly. In dsSetKey,
// GetActiveRecBuf hands out fFilterBuffer, and SetFieldData neither validates nor notifies. Fewer
// values than fields are allowed; count then limits the comparison.
void TClientDataSet::WriteKey(std::vector<Byte>& key, const std::vector<int>& fieldNos,
                              const std::vector<Variant>& values, size_t& count) {
    key.assign(static_cast<size_t>(fRecordSize), 0);
    if (values.size() > fieldNos.size()) DatabaseError(SNoFieldIndexes, this);
    count = values.size();
    TRecordBuffer buffer = AllocRecordBuffer();
    TDataSetState saved = SetTempState(dsSetKey);
    fFilterBuffer = buffer;
    try {
        for (size_t i = 0; i < count; ++i) {
            TField* f = FieldByNumber(fieldNos[i]);
            if (!f) DatabaseErrorFmt(SIndexFieldMissing, {FieldDefs()[fieldNos[i] - 1]->Name()}, this);
            f->SetValue(values[i]);
        }
    } catch (...) {
        // State and pointer are reset before the buffer is freed, or later field access would go
        // to released memory.
        RestoreState(saved);
        fFilterBuffer = nullptr;
        FreeRecordBuffer(buffer);
        throw;
    }
    RestoreState(saved);
    fFilterBuffer = nullptr;
    std::memcpy(key.data(), buffer, static_cast<size_t>(fRecordSize));
    FreeRecordBuffer(buffer);
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& names) {
    // Field list and index name replace each other, so an unchanged list is a no-op only if no
    // name is active.
    if (names == fIndexFieldNames && fIndexName.empty()) return;
    ChangeIndex(names, AnsiString());
}

void TClientDataSet::SetIndexName(const AnsiString& name) {
    if (name == fIndexName && fIndexFieldNames.empty()) return;
    ChangeIndex(AnsiString(), name);
}

// Switches to the index given by field names or by name (the other one empty). On an open dataset a
// failing switch restores the previous index before the error goes on.
void TClientDataSet::ChangeIndex(const AnsiString& fieldNames, const AnsiString& indexName) {
    // A closed dataset just stores the choice; BuildIndexKeys checks it on opening.
    if (!Active()) {
        fIndexFieldNames = fieldNames;
        fIndexName = indexName;
        return;
    }
    CheckBrowseMode();
    AnsiString oldFields = fIndexFieldNames, oldName = fIndexName;
    fIndexFieldNames = fieldNames;
    fIndexName = indexName;
    try {
        BuildIndexKeys();
    } catch (...) {
        fIndexFieldNames = oldFields;
        fIndexName = oldName;
        // The failed attempt has already cleared or partly filled the keys, so restoring the names
        // alone would not bring the old index back.
        BuildIndexKeys();
        throw;
    }
    // The range was encoded for the fields of the previous index and means nothing under the new
    // one. The master restriction has its own copy of its keys and stays in force.
    fRanged = false;
    UpdateCursorPos();
    // The current record is handed over so that it remains current at its new position; an empty
    // dataset has none to look up.
    RebuildView(IsEmpty() ? nullptr : RowOf(ActiveBuffer()));
    Resync({});
}

// Restricts the view by leading index fields and moves to the first match. With an index on A and
// B, start {5} and end {5} show the records with A = 5 whatever B holds; an empty list leaves that
// side open.
void TClientDataSet::SetRange(const std::vector<Variant>& startValues,
                              const std::vector<Variant>& endValues) {
    CheckBrowseMode();
    if (fKeys.empty()) DatabaseError(SNoFieldIndexes, this);
    WriteKey(fRangeStart, fKeyFieldNos, startValues, fRangeStartCount);
    WriteKey(fRangeEnd, fKeyFieldNos, endValues, fRangeEndCount);
    fRanged = true;
    RefreshView();
}

// Unlike SetRange, this stays on the current record while the others come back.
void TClientDataSet::CancelRange() {
    CheckBrowseMode();
    if (!fRanged) return;
    fRanged = false;
    UpdateCursorPos();
    RebuildView(IsEmpty() ? nullptr : RowOf(ActiveBuffer()));
    Resync({});
}

bool TClientDataSet::GetIsIndexField(const TField* field) const {
    return field &&
           std::find(fKeyFieldNos.begin(), fKeyFieldNos.end(), field->FieldNo()) != fKeyFieldNos.end();
}

// ---------------------------------------------------------------------------------------------------
// Filters

std::unique_ptr<detail::TFilterExpression> TClientDataSet::BuildFilter(const AnsiString& text,
                                                                       TFilterOptions options) {
    // A blank text yields no expression, which RowPassesFilter treats as no condition. A faulty
    // text raises here, before the caller's assignment replaces the expression in use.
    if (Trim(text).empty()) return nullptr;
    return std::make_unique<detail::TFilterExpression>(text, this, options);
}

// The expression is built before the flag changes, so a faulty text leaves the dataset as it was.
// Switching the filter off keeps the expression, which FindRecord can go on using.
void TClientDataSet::SetFiltered(bool value) {
    if (value == fFiltered) return;
    if (Active()) {
        CheckBrowseMode();
        if (value) fFilterExpr = BuildFilter(fFilterText, fFilterOptions);
    }
    fFiltered = value;
    RefreshView();
}

void TClientDataSet::SetFilterText(const AnsiString& value) {
    if (value == fFilterText) return;
    if (Active() && fFiltered) {
        CheckBrowseMode();
        fFilterExpr = BuildFilter(value, fFilterOptions); // built first: a faulty text changes nothing
    } else {
        // Drops the expression of the old text; FindRecord, SetFiltered or InternalOpen builds the
        // new one when it is needed.
        fFilterExpr.reset();
    }
    fFilterText = value;
    if (fFiltered) RefreshView();
}

// The options are built into the expression, so changing them calls for a new one, built before
// the old options are given up.
void TClientDataSet::SetFilterOptions(TFilterOptions value) {
    if (value == fFilterOptions) return;
    if (Active() && fFiltered) {
        CheckBrowseMode();
        fFilterExpr = BuildFilter(fFilterText, value);
    } else {
        fFilterExpr.reset();
    }
    fFilterOptions = value;
    if (fFiltered) RefreshView();
}

void TClientDataSet::SetOnFilterRecord(const TFilterRecordEvent& handler) {
    if (Active() && fFiltered) CheckBrowseMode();
    fOnFilterRecord = handler;
    if (fFiltered) RefreshView();
}

// ---------------------------------------------------------------------------------------------------
// Master and detail

TDataSource* TClientDataSet::MasterSource() const {
    return fMasterLink ? fMasterLink->DataSource() : nullptr;
}

void TClientDataSet::SetMasterSource(TDataSource* source) {
    // A source that leads back to this dataset would make the two follow each other without end.
    if (source && IsLinkedTo(source)) DatabaseError(SCircularDataLink, this);
    fMasterLink->SetDataSource(source);
}

const AnsiString& TClientDataSet::MasterFields() const {
    return fMasterLink->FieldNames();
}

void TClientDataSet::SetMasterFields(const AnsiString& names) {
    fMasterLink->SetFieldNames(names);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    // The link can already be gone, because the destructor releases it before the base class is
    // torn down.
    if (operation == opRemove && fMasterLink && component == MasterSource())
        fMasterLink->SetDataSource(nullptr);
}

// Encodes the master's current values as the key that RowInRange compares with. Returns false,
// leaving the restriction as it is, when no master fields are set.
bool TClientDataSet::LoadMasterKey() {
    const std::vector<TField*>& masters = fMasterLink->Fields();
    if (masters.empty()) return false;
    fMasterKeys.clear();
    fMasterFieldNos.clear();
    // Matching is by position, not by name: with an index on two fields and one master field, the
    // first index field is the detail field. The copied keys carry the index's case setting, so a
    // case-insensitive index also links without regard to case.
    if (fKeys.size() >= masters.size()) {
        // The master fields match the leading fields of the active index.
        fMasterKeys.assign(fKeys.begin(), fKeys.begin() + static_cast<std::ptrdiff_t>(masters.size()));
        fMasterFieldNos.assign(fKeyFieldNos.begin(),
                               fKeyFieldNos.begin() + static_cast<std::ptrdiff_t>(masters.size()));
    } else {
        // Without such an index the detail fields are those named like the master fields.
        for (TField* m : masters) {
            int i = FieldDefs().IndexOf(m->FieldName());
            if (i < 0) DatabaseErrorFmt(SFieldNotFound, {m->FieldName()}, this);
            TFieldDef* d = FieldDefs()[i];
            fMasterKeys.push_back({fOffsets[static_cast<size_t>(i)], d->DataType(), d->Size(), false, false});
            fMasterFieldNos.push_back(i + 1);
        }
    }
    std::vector<Variant> values;
    values.reserve(masters.size());
    for (TField* f : masters)
        values.push_back(f->Value());
    // Both branches yield one field number per master field, so the values fit the key.
    WriteKey(fMasterKey, fMasterFieldNos, values, fMasterKeyCount);
    fMasterRanged = true;
    return true;
}

// A pending edit in the detail is settled before the visible records change underneath it.
void TClientDataSet::MasterChanged(TDataLink*) {
    if (!Active()) return;
    CheckBrowseMode();
    if (LoadMasterKey()) RefreshView();
}

// Without its master the dataset shows the records of all masters again, still subject to range
// and filter.
void TClientDataSet::MasterDisabled(TDataLink*) {
    if (!Active() || !fMasterRanged) return;
    fMasterRanged = false;
    RefreshView();
}

// Both lists come out empty while the link is inactive. The detail fields follow the order of the
// master fields; a number without a field object is skipped.
void TClientDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                         std::vector<TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
    if (!fMasterLink->Active()) return;
    masterFields = fMasterLink->Fields();
    for (int no : fMasterFieldNos)
        if (TField* f = FieldByNumber(no)) detailFields.push_back(f);
}

// Copies the master's values into the new record before the inherited step. Without them the
// record would normally fall outside the master restriction and vanish from the view when posted.
void TClientDataSet::DoOnNewRecord() {
    if (fMasterLink->Active() && fMasterRanged) {
        const std::vector<TField*>& masters = fMasterLink->Fields();
        for (size_t i = 0; i < masters.size() && i < fMasterFieldNos.size(); ++i)
            if (TField* f = FieldByNumber(fMasterFieldNos[i])) f->SetValue(masters[i]->Value());
    }
    TDataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------------------------------------------
// Opening and closing

void TClientDataSet::CreateDataSet() {
    CheckInactive();
    // Existing definitions take precedence; the field objects are the source only when there are
    // none. Calculated and other non-data fields are left out, as they occupy no space in the
    // stored image.
    if (FieldDefs().Count() == 0) {
        if (FieldCount() == 0) DatabaseError(SFieldNameMissing, this);
        for (int i = 0; i < FieldCount(); ++i) {
            TField* f = Fields(i);
            if (f->FieldKind() != fkData) continue;
            TFieldDef* d = FieldDefs().AddFieldDef();
            d->SetName(f->FieldName());
            d->SetDataType(f->DataType());
            // A size is carried over just for types whose length varies; for the others it is 0.
            d->SetSize(f->IsBlob() || f->DataType() == ftBCD || dynamic_cast<TStringField*>(f) ||
                               dynamic_cast<TBinaryField*>(f)
                           ? f->Size()
                           : 0);
            d->SetRequired(f->Required());
        }
    }
    FreeRows();
    // The counter is raised before use, so the first automatic number is 1.
    fAutoIncValue = 0;
    fHasData = true;
    Open();
}

// FreeRows also clears fDeleted, so the removed records do not count as changes and CancelUpdates
// cannot bring them back. The auto-increment counter runs on.
void TClientDataSet::EmptyDataSet() {
    CheckActive();
    CheckBrowseMode();
    FreeRows();
    RebuildView();
    Resync({});
    First();
}

void TClientDataSet::InternalInitFieldDefs() {}

// A find also works with the filter switched off, when the expression may not have been built yet.
// GetRecord then applies it while moving.
bool TClientDataSet::FindRecord(bool restart, bool goForward) {
    if (!fFilterExpr && !Trim(fFilterText).empty()) fFilterExpr = BuildFilter(fFilterText, fFilterOptions);
    return TDataSet::FindRecord(restart, goForward);
}

void TClientDataSet::InternalOpen() {
    if (!fHasData) DatabaseError(SMissingDataPacket, this);
    fCursorOpen = true;
    try {
        // The order of these steps matters: the layout fixes the offsets, the buffer needs the
        // final record size, and keys and filter must be ready before RebuildView tests and sorts
        // the rows.
        ComputeLayout();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        fScratch = AllocRecordBuffer();
        // A bookmark is the 32-bit record id.
        fBookmarkSize = 4;
        fEditBlobs.assign(static_cast<size_t>(fBlobCount), AnsiString());
        fEditBlobSet.assign(static_cast<size_t>(fBlobCount), false);
        BuildIndexKeys();
        fRanged = false;
        fMasterRanged = false;
        if (fFiltered) fFilterExpr = BuildFilter(fFilterText, fFilterOptions);
        for (auto& r : fRows) {
            // An image shorter than the layout is extended with zeros, so added fields read as
            // null.
            if (r->image.size() != static_cast<size_t>(fRecordSize))
                r->image.resize(static_cast<size_t>(fRecordSize), 0);
            r->blobs.resize(static_cast<size_t>(fBlobCount));
        }
        fCursor = -1;
        RebuildView();
    } catch (...) {
        InternalClose();
        throw;
    }
    // A detail opened under an active master starts on the master's records.
    if (fMasterLink->Active() && LoadMasterKey()) RebuildView();
    // Set last, because InternalClose uses it to tell a real closing from a failed opening.
    fOpened = true;
}

// Also cleans up after an opening that stopped halfway, hence the test for a scratch buffer that
// may not have been allocated.
void TClientDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    if (fScratch) FreeRecordBuffer(fScratch);
    fFilterExpr.reset();
    fKeys.clear();
    fKeyFieldNos.clear();
    // Closing an open dataset discards its records; a failed open keeps them for the next try.
    if (fOpened) {
        FreeRows();
        fHasData = false;
    }
    fOpened = false;
    fRanged = fMasterRanged = false;
    fCursorOpen = false;
}

// ---------------------------------------------------------------------------------------------------
// Navigation

TGetResult TClientDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool) {
    // At the ends the cursor rests at -1 or n, one step outside the view, so turning round lands
    // on the outermost record: from n, gmPrior gives n - 1.
    int n = static_cast<int>(fView.size());
    // A find operation on an unfiltered dataset applies the filter while it moves.
    bool filterNow = FilterActive() && !fFiltered;
    for (;;) {
        switch (getMode) {
        case gmCurrent:
            if (fCursor < 0 || fCursor >= n) return grError;
            break;
        case gmNext:
            if (fCursor < n) ++fCursor;
            if (fCursor >= n) {
                fCursor = n;
                return grEOF;
            }
            break;
        case gmPrior:
            if (fCursor >= 0) --fCursor;
            if (fCursor < 0) {
                fCursor = -1;
                return grBOF;
            }
            break;
        }
        Row* row = fView[static_cast<size_t>(fCursor)];
        // A rejected row makes gmNext and gmPrior move on, but gmCurrent may not move and would
        // loop forever, so it reports an error.
        if (filterNow && !RowPassesFilter(row)) {
            if (getMode == gmCurrent) return grError;
            continue;
        }
        FillBuffer(buffer, row);
        GetCalcFields(buffer);
        return grOK;
    }
}

// Stands before the first record, so that the following gmNext delivers it; InternalLast mirrors
// this for gmPrior.
void TClientDataSet::InternalFirst() {
    fCursor = -1;
}
void TClientDataSet::InternalLast() {
    fCursor = static_cast<int>(fView.size());
}

// The cursor stays put if the buffer's record has been deleted or is hidden.
void TClientDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    Row* row = RowOf(buffer);
    if (row && row->viewPos >= 0) fCursor = row->viewPos;
}

// A record that exists but is hidden by range or filter raises the same error as a deleted one,
// since the cursor can stand on visible rows alone.
void TClientDataSet::InternalGotoBookmark(const void* bookmark) {
    std::int32_t id;
    std::memcpy(&id, bookmark, 4);
    Row* row = FindRow(id);
    if (!row || row->viewPos < 0) DatabaseError(SRecordNotFound, this);
    fCursor = row->viewPos;
}

void TClientDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    std::memcpy(data, &InfoOf(buffer)->id, 4);
}
// Writing the id changes which row the buffer refers to. For an inserted buffer, InternalPost
// takes it as the record to insert before.
void TClientDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(&InfoOf(buffer)->id, data, 4);
}
TBookmarkFlag TClientDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(InfoOf(buffer)->flag);
}
void TClientDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
    InfoOf(buffer)->flag = value;
}

// Applies the same conditions as InternalGotoBookmark, so a hidden record counts as invalid.
bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (bookmark.size() != 4 || !Active()) return false;
    std::int32_t id;
    std::memcpy(&id, bookmark.data(), 4);
    Row* row = FindRow(id);
    return row && row->viewPos >= 0;
}

// Orders by position in the view. Records that are hidden or gone count as -1 and come before
// visible ones; two such records are ordered by id.
int TClientDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
    std::int32_t x, y;
    std::memcpy(&x, a.data(), 4);
    std::memcpy(&y, b.data(), 4);
    Row* ra = FindRow(x);
    Row* rb = FindRow(y);
    int pa = ra ? ra->viewPos : -1, pb = rb ? rb->viewPos : -1;
    if (pa != pb) return pa < pb ? -1 : 1;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Counts the visible records, not the stored ones.
int TClientDataSet::GetRecordCount() const {
    CheckActive();
    return static_cast<int>(fView.size());
}

int TClientDataSet::GetRecNo() const {
    TRecordBuffer b;
    if (!GetActiveRecBuf(b) || State() == dsOldValue || State() == dsCurValue || State() == dsSetKey)
        return -1;
    // The id in an inserted buffer belongs to a neighbouring record, so a new record would
    // otherwise report that record's number.
    if (InfoOf(b)->flag != bfCurrent) return -1;
    Row* row = FindRow(InfoOf(b)->id);
    return row && row->viewPos >= 0 ? row->viewPos + 1 : -1;
}

void TClientDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    // Numbers outside the view are ignored without an error, and the current number triggers no
    // scroll events.
    if (value < 1 || value > static_cast<int>(fView.size()) || value == RecNo()) return;
    DoBeforeScroll();
    fCursor = value - 1;
    Resync({rmCenter});
    DoAfterScroll();
}

void TClientDataSet::InternalRefresh() {
    RebuildView(IsEmpty() ? nullptr : RowOf(ActiveBuffer()));
}

// ---------------------------------------------------------------------------------------------------
// Field access

bool TClientDataSet::GetActiveRecBuf(TRecordBuffer& buffer) const {
    switch (State()) {
    case dsOldValue:
    case dsCurValue: {
        // A record being inserted has no stored row, so it has neither an old nor a current value.
        if (IsEmpty() || InfoOf(ActiveBuffer())->flag != bfCurrent) {
            buffer = nullptr;
            return false;
        }
        // During an edit the row still holds the last posted values while the changes sit in the
        // active buffer. The pointer returned goes straight into the row's image, which ends after
        // fRecordSize bytes and has neither calculated fields nor a trailer.
        Row* row = FindRow(InfoOf(ActiveBuffer())->id);
        buffer = row ? row->image.data() : nullptr;
        return buffer != nullptr;
    }
    case dsSetKey:
        buffer = fFilterBuffer;
        return buffer != nullptr;
    default:
        return TDataSet::GetActiveRecBuf(buffer);
    }
}

bool TClientDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer b;
    if (!GetActiveRecBuf(b)) return false;
    if (field->FieldNo() > 0) {
        return ReadFieldSlot(b + fOffsets[static_cast<size_t>(field->FieldNo() - 1)], field, buffer);
    }
    // In these states the buffer is a bare image or a key, so calculated fields have no value to
    // read.
    if (State() == dsOldValue || State() == dsCurValue || State() == dsSetKey) return false;
    return ReadCalcField(b + fRecordSize, field, buffer);
}

void TClientDataSet::SetFieldData(TField* field, const void* buffer) {
    TRecordBuffer b;
    if (!GetActiveRecBuf(b) || State() == dsOldValue || State() == dsCurValue)
        DatabaseError(SNotEditing, this);
    CheckFieldWrite(field);
    if (field->FieldNo() > 0) {
        // Validation precedes the write, so a refused value leaves the buffer unchanged. Key
        // values are search values and are not validated.
        if (State() != dsSetKey) field->Validate(buffer);
        WriteFieldSlot(b + fOffsets[static_cast<size_t>(field->FieldNo() - 1)], field, buffer);
    } else {
        WriteCalcField(b + fRecordSize, field, buffer);
    }
    // In the excluded states the write goes to calculated, filter or key data rather than being an
    // edit, so no field change is announced.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue && State() != dsSetKey)
        Notify(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// Reads the pending value while editing if that slot was written, otherwise the blob stored in the
// row. Returns the length, and 0 as well for a null blob, a field that is no blob or a missing
// record.
int TClientDataSet::GetBlobFieldData(int fieldNo, TBlobByteData& out) {
    out.clear();
    if (fieldNo < 1 || fieldNo > static_cast<int>(fBlobIndex.size())) return 0;
    int slot = fBlobIndex[static_cast<size_t>(fieldNo - 1)];
    if (slot < 0) return 0;
    const AnsiString* data = nullptr;
    TDataSetState st = State();
    if ((st == dsEdit || st == dsInsert || st == dsNewValue) && fEditBlobSet[static_cast<size_t>(slot)]) {
        data = &fEditBlobs[static_cast<size_t>(slot)];
    } else if (st == dsOldValue || st == dsCurValue) {
        TRecordBuffer b;
        // The test guarantees that the row exists. The id is taken from the active buffer because
        // b points at an image without a trailer.
        if (GetActiveRecBuf(b)) data = &RowOf(ActiveBuffer())->blobs[static_cast<size_t>(slot)];
    } else {
        TRecordBuffer b;
        if (GetActiveRecBuf(b) && st != dsSetKey) {
            Row* row = RowOf(b);
            if (row) data = &row->blobs[static_cast<size_t>(slot)];
        }
    }
    if (!data) return 0;
    out.assign(data->begin(), data->end());
    return static_cast<int>(data->size());
}

// Keeps the new blob in the edit slot, so cancelling leaves the row untouched. An empty text is
// recorded as null in the buffer's flag byte.
void TClientDataSet::SetBlobFieldData(TField* field, const AnsiString& data) {
    if (State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing, this);
    CheckFieldWrite(field);
    int slot = fBlobIndex[static_cast<size_t>(field->FieldNo() - 1)];
    if (slot < 0) DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), "Blob"}, this);
    fEditBlobs[static_cast<size_t>(slot)] = data;
    fEditBlobSet[static_cast<size_t>(slot)] = true;
    ActiveBuffer()[fOffsets[static_cast<size_t>(field->FieldNo() - 1)]] = data.empty() ? 0 : 1;
    Notify(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TClientDataSet::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + fRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---------------------------------------------------------------------------------------------------
// Editing

void TClientDataSet::InternalInitRecord(TRecordBuffer buffer) {
    // Clears the field bytes alone; the id and flag in the trailer survive, and InternalPost needs
    // them to place an inserted record.
    std::memset(buffer, 0, static_cast<size_t>(fRecordSize));
}

// With no slot marked, blobs are read from the row until one is written, and InternalPost leaves
// the unmarked ones alone.
void TClientDataSet::InternalEdit() {
    std::fill(fEditBlobSet.begin(), fEditBlobSet.end(), false);
}

void TClientDataSet::InternalInsert() {
    std::fill(fEditBlobs.begin(), fEditBlobs.end(), AnsiString());
    // Marks each slot as pending although it is empty. Otherwise GetBlobFieldData would follow the
    // id in the buffer and show the blobs of a neighbouring record.
    std::fill(fEditBlobSet.begin(), fEditBlobSet.end(), true);
}

void TClientDataSet::InternalCancel() {
    std::fill(fEditBlobs.begin(), fEditBlobs.end(), AnsiString());
    std::fill(fEditBlobSet.begin(), fEditBlobSet.end(), false);
}

// Must run before the row is overwritten. It acts on the first logged change only, so after three
// edits the original is still the state before the first. Inserted rows keep no original, since
// undoing them means removing them.
void TClientDataSet::SaveOriginal(Row* row) {
    if (!fLogChanges || row->status != usUnmodified) return;
    row->original =
        std::make_unique<std::pair<std::vector<Byte>, std::vector<AnsiString>>>(row->image, row->blobs);
    row->status = usModified;
}

// Checks the unique and primary indexes whether active or not, against the stored rows including
// hidden ones. row is the record being edited, which may keep its own key, or null for a new one.
// Running it before the row is changed means a violation leaves the data intact.
void TClientDataSet::CheckUniqueKeys(const Row* row, const Byte* image) {
    for (int i = 0; i < fIndexDefs->Count(); ++i) {
        TIndexDef* def = fIndexDefs->Items(i);
        if (!def->Options().Contains(ixUnique) && !def->Options().Contains(ixPrimary)) continue;
        std::vector<IndexKey> keys;
        for (const AnsiString& name : SplitNameList(def->Fields())) {
            int f = FieldDefs().IndexOf(name);
            if (f < 0) DatabaseErrorFmt(SFieldNotFound, {name}, this);
            keys.push_back({fOffsets[static_cast<size_t>(f)], FieldDefs()[f]->DataType(),
                            FieldDefs()[f]->Size(), false, def->Options().Contains(ixCaseInsensitive)});
        }
        for (auto& other : fRows) {
            if (other.get() == row) continue;
            bool same = true;
            for (const IndexKey& k : keys) {
                if (CompareValueImages(image + k.offset, other->image.data() + k.offset, k.type, k.size,
                                       k.caseInsensitive) != 0) {
                    same = false;
                    break;
                }
            }
            if (same) DatabaseError(SKeyViolation, this);
        }
    }
}

void TClientDataSet::InternalPost() {
    TDataSet::InternalPost();
    TRecordBuffer b = ActiveBuffer();
    Row* row = nullptr;
    if (State() == dsEdit) {
        row = RowOf(b);
        if (!row) DatabaseError(SRecordChanged, this);
        // The key check may raise and SaveOriginal needs the old contents, so both come before the
        // copy.
        CheckUniqueKeys(row, b);
        SaveOriginal(row);
        std::memcpy(row->image.data(), b, static_cast<size_t>(fRecordSize));
    } else {
        // Auto-increment fields left empty take the next number.
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            if (FieldDefs()[i]->DataType() != ftAutoInc) continue;
            Byte* p = b + fOffsets[static_cast<size_t>(i)];
            std::int32_t v;
            // With the counter at 7, an empty field gets 8; a given value of 20 raises the counter
            // to 20, so the next empty one gets 21. A smaller given value leaves it alone.
            if (!p[0]) {
                v = static_cast<std::int32_t>(++fAutoIncValue);
                p[0] = 1;
                std::memcpy(p + 1, &v, 4);
            } else {
                std::memcpy(&v, p + 1, 4);
                fAutoIncValue = std::max<Int64>(fAutoIncValue, v);
            }
        }
        // Follows the numbering because an auto-increment field may be part of a unique key.
        CheckUniqueKeys(nullptr, b);
        auto fresh = std::make_unique<Row>();
        fresh->id = fNextId++;
        fresh->image.assign(b, b + fRecordSize);
        fresh->blobs.assign(static_cast<size_t>(fBlobCount), AnsiString());
        fresh->status = fLogChanges ? usInserted : usUnmodified;
        row = fresh.get();
        auto pos = fRows.end();
        // An inserted buffer carries the id of the record it goes in front of; if that row is not
        // found, or the record was appended, the new one goes to the end.
        if (InfoOf(b)->flag == bfInserted) {
            Row* before = FindRow(InfoOf(b)->id);
            if (before)
                pos = std::find_if(fRows.begin(), fRows.end(),
                                   [before](const std::unique_ptr<Row>& r) { return r.get() == before; });
        }
        // The bare pointer stays good after the move into fRows, because moving a unique_ptr does
        // not move the row itself.
        fById[row->id] = row;
        fRows.insert(pos, std::move(fresh));
    }
    for (size_t i = 0; i < fEditBlobSet.size(); ++i)
        if (fEditBlobSet[i]) row->blobs[i] = fEditBlobs[i];
    InternalCancel();
    // Comes after the blobs are stored and the edit slots cleared, so that the filter judges the
    // finished record.
    PlaceInView(row);
    if (row->viewPos >= 0)
        fCursor = row->viewPos;
    else
        fCursor = std::clamp(fCursor, -1, static_cast<int>(fView.size()));
}

void TClientDataSet::InternalAddRecord(const void* buffer, bool append) {
    auto fresh = std::make_unique<Row>();
    fresh->id = fNextId++;
    fresh->image.assign(static_cast<const Byte*>(buffer), static_cast<const Byte*>(buffer) + fRecordSize);
    fresh->blobs.assign(static_cast<size_t>(fBlobCount), AnsiString());
    fresh->status = fLogChanges ? usInserted : usUnmodified;
    Row* row = fresh.get();
    auto pos = fRows.end();
    // The physical place shows only when no index is active; with one, equal keys follow the ids.
    if (!append && fCursor >= 0 && fCursor < static_cast<int>(fView.size())) {
        Row* before = fView[static_cast<size_t>(fCursor)];
        pos = std::find_if(fRows.begin(), fRows.end(),
                           [before](const std::unique_ptr<Row>& r) { return r.get() == before; });
    }
    fById[row->id] = row;
    fRows.insert(pos, std::move(fresh));
    PlaceInView(row);
    if (row->viewPos >= 0) fCursor = row->viewPos;
}

// Takes the row out of the view, fRows and fById, then either keeps it in fDeleted or lets it be
// destroyed at the end of the method.
void TClientDataSet::InternalDelete() {
    Row* row = RowOf(ActiveBuffer());
    if (!row) DatabaseError(SRecordChanged, this);
    RemoveFromView(row);
    auto it = std::find_if(fRows.begin(), fRows.end(),
                           [row](const std::unique_ptr<Row>& r) { return r.get() == row; });
    // Ownership is taken first, since erasing the entry would otherwise destroy the row that the
    // following lines still use.
    std::unique_ptr<Row> owned = std::move(*it);
    fRows.erase(it);
    fById.erase(row->id);
    // A record added since the last merge disappears without trace, as insertion and deletion
    // cancel out. Others are logged with their original contents, so an edit before the deletion
    // is undone along with it.
    if (fLogChanges && row->status != usInserted) {
        if (row->original) {
            row->image = row->original->first;
            row->blobs = row->original->second;
            row->original.reset();
        }
        row->status = usDeleted;
        row->viewPos = -1;
        fDeleted.push_back(std::move(owned));
    }
    // The cursor number now denotes the record that followed. After deleting the last of three
    // records, 2 equals the new size and stands behind the end.
    fCursor = std::clamp(fCursor, -1, static_cast<int>(fView.size()));
}

// ---------------------------------------------------------------------------------------------------
// Change log

int TClientDataSet::ChangeCount() const {
    // A record counts once however often it was edited, and one that was inserted and deleted
    // again does not count.
    int n = static_cast<int>(fDeleted.size());
    for (auto& r : fRows)
        if (r->status != usUnmodified) ++n;
    return n;
}

// Makes the present contents the new baseline: CancelUpdates cannot go back beyond this point, and
// logged deletions become final.
void TClientDataSet::MergeChangeLog() {
    for (auto& r : fRows) {
        r->status = usUnmodified;
        r->original.reset();
    }
    fDeleted.clear();
}

// Inserted rows are dropped, edited ones get their original contents back, and deleted ones return
// under their old ids, so earlier bookmarks find them again. They return at the end of the
// physical order, not at their former place.
void TClientDataSet::CancelUpdates() {
    CheckBrowseMode();
    std::vector<std::unique_ptr<Row>> kept;
    for (auto& r : fRows) {
        if (r->status == usInserted) {
            fById.erase(r->id);
            continue;
        }
        if (r->original) {
            r->image = r->original->first;
            r->blobs = r->original->second;
            r->original.reset();
        }
        r->status = usUnmodified;
        kept.push_back(std::move(r));
    }
    for (auto& r : fDeleted) {
        r->status = usUnmodified;
        fById[r->id] = r.get();
        kept.push_back(std::move(r));
    }
    fDeleted.clear();
    // This destroys the dropped inserted rows while fView may still point to them, so nothing may
    // read the view before RebuildView.
    fRows = std::move(kept);
    if (Active()) {
        RebuildView();
        First();
    }
}

// Reports an edit only once it is posted, because SaveOriginal sets the status then; a record
// being inserted has no row yet and is answered from the state.
TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (State() == dsInsert) return usInserted;
    if (!Active() || IsEmpty()) return usUnmodified;
    Row* row = FindRow(InfoOf(ActiveBuffer())->id);
    return row ? row->status : usUnmodified;
}

void TClientDataSet::SetReadOnly(bool v) {
    if (v == fReadOnly) return;
    // Settles a pending edit before the setting changes.
    if (Active()) CheckBrowseMode();
    fReadOnly = v;
    if (Active()) Notify(deDataSetChange, 0);
}
