// Record copies, row moves and sorting, and table structures.

#include "data/dat_records.h"

#include <functional>

#include "engine/access/vantor_table.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "platform/dataset/db.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "shell/codeprint.h"

namespace Dat {

namespace {

// Copies dataset records into memory and writes them back, and uses such copies to swap or sort
// the rows of a table without moving the rows themselves. A TRecord takes the current row through
// one TFieldOfRecord per field and remembers its bookmark; TTableData gathers one TRecord per row
// and can sort them. RecordMove and SortRecords capture everything first, then write through
// RunRewrite and TRowRewrite, which hold the lock, the transaction and the switched-off controls.
// TTableStruct stands apart and keeps a field layout as text lines. Error texts pass through the
// shared LastJixError.
enum TCaptureKind { ckNone, ckScalar, ckBlob };

// Capture and write-back both classify by this function, so they agree on how a type travels. A
// type that falls to the default is neither read nor written: on copying, such a target field
// keeps what it had.
TCaptureKind CaptureKindOf(TFieldType type) {
    switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return ckScalar;
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
        return ckBlob;
    default:
        return ckNone;
    }
}

} // namespace

// ------------------------------------------------------------------------------------------ TFieldOfRecord

TFieldOfRecord::TFieldOfRecord(TField* field) : fField(field) {
    switch (CaptureKindOf(field->DataType())) {
    case ckScalar:
        fValue = field->AsVariant();
        break;
    case ckBlob:
        // The data type alone does not prove the field's class, so the cast is tested. If it
        // fails, fBlob stays null and a later copy clears the target.
        if (auto* blob = dynamic_cast<TBlobField*>(field)) {
            fBlob = std::make_unique<TMemoryStream>();
            blob->SaveToStream(*fBlob);
        }
        break;
    case ckNone:
        break;
    }
}

// The type of the field written to, not of the one captured, decides how the value goes in. A memo
// captured as bytes and sent to a string field therefore clears it, because only fBlob was filled
// and fValue is still empty.
void TFieldOfRecord::CopyToField(TDataSet* target, const TStrings* nameMap) {
    TField* field = fField;
    if (target) {
        AnsiString name = fField->FieldName();
        // A map names the fields whose names differ; the others keep their own name.
        if (nameMap && nameMap->IndexOfName(name) >= 0) name = nameMap->Values(name);
        // A map line with nothing after the equals sign yields an empty name, which is how a map
        // leaves a field out of the copy.
        field = name.empty() ? nullptr : target->FindField(name);
    }
    if (!field) return;
    switch (CaptureKindOf(field->DataType())) {
    case ckScalar:
        if (fValue.IsClear())
            field->Clear();
        else
            field->SetAsVariant(fValue);
        break;
    case ckBlob:
        if (auto* blob = dynamic_cast<TBlobField*>(field); blob && fBlob) {
            // One captured stream may be written several times, and capturing leaves its position
            // wherever the save ended. The rewind makes each load start at the first byte.
            fBlob->SetPosition(0);
            blob->LoadFromStream(*fBlob);
        } else {
            // Without captured bytes the field is emptied, so that the target row does not keep
            // the memo or picture of the record it held before.
            field->Clear();
        }
        break;
    case ckNone:
        break;
    }
}

// ------------------------------------------------------------------------------------------------ TRecord

TRecord::TRecord(TDataSet* dataSet, bool dataFieldsOnly) : fDataSet(dataSet) {
    fItems.reserve(std::size_t(dataSet->FieldCount()));
    // The bookmark ties the copy to the row it came from; RecordMove and SortRecords use it to
    // return there after the cursor has moved.
    fBookmark = dataSet->GetBookmark();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        // Skipped fields leave no gap, so an item's index is not the dataset's field index: with
        // data field A, calculated field B and data field C, C becomes item 1, not 2.
        if (dataFieldsOnly && field->FieldKind() != fkData) continue;
        try {
            fItems.push_back(std::make_unique<TFieldOfRecord>(field));
        } catch (const Exception& e) {
            LastJixError = FmtECode("DAT-1600", e.Message());
            fReadFailed = true;
        }
    }
}

TRecord::~TRecord() {
    Clear();
}

void TRecord::Clear() {
    fItems.clear();
    // The bookmark is released through the dataset that issued it, so the dataset must outlive
    // each TRecord made from it.
    fDataSet->FreeBookmark(fBookmark);
}

void TRecord::CopyToRecord(TDataSet* target, const TStrings* nameMap) {
    TDataSet* ds = target ? target : fDataSet;
    // Reset on each call, so WriteFailed speaks of the latest copy only.
    fWriteFailed = false;
    // Nothing is written when the row cannot be put into edit state. A dataset already in edit or
    // insert is used as it is.
    if (!Dat::Edit(ds)) {
        fWriteFailed = true;
        return;
    }
    for (auto& item : fItems) {
        try {
            // The original target is passed, not ds: null tells the item to write into its
            // captured field directly, without a lookup by name. That field then belongs to
            // whichever row is current now, which is how contents reach another row.
            item->CopyToField(target, nameMap);
        } catch (const Exception& e) {
            LastJixError = FmtECode("DAT-1601", e.Message());
            fWriteFailed = true;
        }
    }
    // The post runs even after some items failed, so the values that did go in are stored. The
    // caller learns of the loss through WriteFailed.
    if (!Dat::Post(ds)) fWriteFailed = true;
}

// --------------------------------------------------------------------------------------------- TTableData

TTableData::TTableData(TDataSet* dataSet) {
    try {
        const int count = dataSet->RecordCount();
        // The count only sizes the vector, while the loop below runs to Eof. The test keeps a
        // negative count from turning into a huge unsigned size.
        if (count > 0) fRecords.reserve(std::size_t(count));
        // Reading leaves the cursor at the end of the dataset; a caller that needs a certain row
        // must go back to it.
        dataSet->First();
        while (!dataSet->Eof()) {
            fRecords.push_back(std::make_unique<TRecord>(dataSet, true));
            dataSet->Next();
        }
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-1700", e.Message() + "\r\r" + _AbortDbOp);
        // A half-read table must not pass for a whole one, so the records read so far are dropped
        // and Count becomes 0, which SortRecords takes as nothing to do.
        ClearRecords();
    }
}

TTableData::~TTableData() = default;

void TTableData::ClearRecords() {
    fRecords.clear();
}

int TTableData::ColumnIndex(const AnsiString& columnName) const {
    if (fRecords.empty()) return -1;
    // The first record stands for the whole table, so a field it could not capture counts as
    // missing even if later records hold it.
    const TRecord& first = *fRecords.front();
    for (int i = 0; i < first.Count(); ++i)
        if (SameText(first.GetItem(i)->Field()->FieldName(), columnName)) return i;
    return -1;
}

bool TTableData::Sort(const AnsiString& columnName) {
    // Set before sorting because Compare reads the column from this member; it becomes -1 when the
    // column is not found.
    fSortColumn = ColumnIndex(columnName);
    if (fRecords.empty() || fSortColumn < 0) return false;
    QuickSort(0, Count() - 1);
    return true;
}

namespace {
// The value a record captured for the field; Empty when it captured none (a field it could not read).
const Variant& ValueOf(const TRecord& record, int column, const TField* field) {
    static const Variant none;
    // An unreadable field shifts the later items of its record, so the position is only a first
    // guess, checked by field identity. If B of A, B, C failed, C is item 1 instead of 2, and the
    // search below finds it.
    if (column < record.Count() && record.GetItem(column)->Field() == field) return record.GetItem(column)->Value();
    for (int i = 0; i < record.Count(); ++i)
        if (record.GetItem(i)->Field() == field) return record.GetItem(i)->Value();
    return none;
}
} // namespace

int TTableData::Compare(const TRecord* a, const TRecord* b) const {
    const TField* field = fRecords.front()->GetItem(fSortColumn)->Field();
    const int c = VarCompareValues(ValueOf(*a, fSortColumn, field), ValueOf(*b, fSortColumn, field));
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Sorts the inclusive range in place around its middle record. For values 3, 1, 2 the pivot is 1:
// the first pass swaps 3 and 1 and leaves left at 1, and the next round orders 3, 2 into 2, 3.
// Records with equal values may change places, so their earlier order is not kept.
void TTableData::QuickSort(int first, int last) {
    while (first < last) {
        int left = first, right = last;
        // The pivot is held as a pointer to the record, not as an index: the swaps move only the
        // owning pointers, so it stays valid while its place changes.
        TRecord* pivot = fRecords[std::size_t((first + last) / 2)].get();
        do {
            while (Compare(fRecords[std::size_t(left)].get(), pivot) < 0)
                ++left;
            while (Compare(fRecords[std::size_t(right)].get(), pivot) > 0)
                --right;
            if (left <= right) {
                std::swap(fRecords[std::size_t(left)], fRecords[std::size_t(right)]);
                ++left;
                --right;
            }
        } while (left <= right);
        // Only the left part recurses; the right part is taken by the next turn of the outer loop.
        if (first < right) QuickSort(first, right);
        first = left;
    }
}

// ---------------------------------------------------------------------------------------- row order

namespace {

// What RecordMove and SortRecords share: the busy cursor, controls and totals switched off, the table lock
// and the transaction in which the rows are rewritten.
class TRowRewrite {
public:
    explicit TRowRewrite(TDataSet* dataSet) : fDataSet(dataSet), fBusy(crAppStart) {
        fDataSet->DisableControls();
        // The former mode is kept so that the destructor can restore it instead of simply
        // switching totals on.
        fTotals = Dat::EnabledTotals(fDataSet, etDisabled);
    }
    ~TRowRewrite() {
        // Still set only when the rewrite ended by neither Commit nor Undo, for instance through
        // an exception of another type. The transaction has to end before the lock is given up.
        if (fOwnTransaction) Dat::Rollback(fDataSet);
        if (fLocked) Dat::UnlockTable(fDataSet, true);
        Dat::EnabledTotals(fDataSet, fTotals);
        fDataSet->EnableControls();
    }
    TRowRewrite(const TRowRewrite&) = delete;
    TRowRewrite& operator=(const TRowRewrite&) = delete;

    // Runs the writes under the table lock (shown when refused) and in a transaction on the table (unless
    // one runs already); a failed write undoes them all and goes on.
    void Rewrite(const std::function<void()>& writes) {
        if (!Begin()) return;
        try {
            writes();
            Commit();
        } catch (const Exception&) {
            Undo();
            throw;
        }
    }

private:
    bool Begin() {
        fLocked = Dat::LockTable(fDataSet, true);
        if (!fLocked) return false;
        // Inside a transaction begun elsewhere the writes simply join it. fOwnTransaction stays
        // false, so neither Commit nor Undo ends what another caller started.
        if (Dat::InTransaction(fDataSet)) return true;
        fOwnTransaction = Dat::StartTransaction(fDataSet);
        if (!fOwnTransaction) throw Exception(LastJixError);
        return true;
    }
    // Commits the rewrite; a failed commit has been rolled back.
    void Commit() {
        if (!fOwnTransaction) return;
        // Cleared before the attempt because CommitTransaction rolls back by itself on failure;
        // Undo and the destructor must not try a second time.
        fOwnTransaction = false;
        if (!Dat::CommitTransaction(fDataSet)) throw Exception(LastJixError);
    }
    // Undoes a failed rewrite: the record being written is cancelled, the transaction rolled back and the
    // dataset read again.
    void Undo() {
        // Has to come first: Refresh posts a pending edit of a table, which would store the very
        // record that failed.
        Dat::Cancel(fDataSet);
        if (fOwnTransaction) {
            fOwnTransaction = false;
            Dat::Rollback(fDataSet);
        }
        Dat::Refresh(fDataSet);
    }

    TDataSet* fDataSet;
    TAutoBusy fBusy;
    TEnabledTotals fTotals = etDisabled;
    bool fLocked = false;
    bool fOwnTransaction = false;
};

// Raised inside a rewrite when a record could not be written; its text is the write's own error.
class EWriteRecord : public Exception {
public:
    using Exception::Exception;
};

void WriteRecord(TRecord& record) {
    record.CopyToRecord(nullptr, nullptr);
    // Turning the flag into an exception stops the rewrite at the first failed record. The text
    // travels inside the exception since the calls in Undo may overwrite LastJixError.
    if (record.WriteFailed()) throw EWriteRecord(LastJixError);
}

// A rewrite of rows with controls, totals and cursor put aside; a failure leaves the code's text in
// LastJixError and shows it.
void RunRewrite(TDataSet* dataSet, const char* code, const std::function<void(TRowRewrite&)>& work) {
    bool failed = false;
    {
        TRowRewrite rewrite(dataSet);
        try {
            work(rewrite);
        } catch (const Exception& e) {
            LastJixError = FmtECode(code, e.Message() + "\r\r" + _AbortDbOp);
            failed = true;
        }
    }
    // Shown only after the block has destroyed the rewrite, so the lock is released and the
    // controls are back while the message is on screen.
    if (failed) ErrorMsg(LastJixError);
}

} // namespace

void RecordMove(TDataSet* dataSet, TNav direction) {
    if (!dataSet || !dataSet->Active() || IsReadOnly(dataSet)) return;
    const int recNo = dataSet->RecNo();
    if (dataSet->IsEmpty() || recNo <= 0) return;
    if (recNo == 1 && (direction == nvFirst || direction == nvPrev)) return;
    if (recNo == dataSet->RecordCount() && (direction == nvNext || direction == nvLast)) return;
    // A pending edit is stored first, so the captured copy matches what the table holds.
    if (!Post(dataSet)) return;
    RunRewrite(dataSet, "DAT-1720", [&](TRowRewrite& rewrite) {
        TRecord start(dataSet, true);
        switch (direction) {
        case nvFirst:
            dataSet->First();
            break;
        case nvPrev:
            dataSet->Prior();
            break;
        case nvNext:
            dataSet->Next();
            break;
        case nvLast:
            dataSet->Last();
            break;
        }
        // Both rows are in memory before either is written. Moving row 1 (A) to row 2 (B) writes A
        // into row 2, goes back by bookmark to write B into row 1, and ends on row 2, where A now
        // is.
        TRecord target(dataSet, true);
        rewrite.Rewrite([&] {
            WriteRecord(start); // into the target record, which is current
            dataSet->GotoBookmark(start.Bookmark());
            WriteRecord(target);
            dataSet->GotoBookmark(target.Bookmark());
        });
    });
}

void SortRecords(TDataSet* dataSet, const AnsiString& columnName) {
    if (!dataSet || !dataSet->Active() || IsReadOnly(dataSet)) return;
    if (!Post(dataSet)) return;
    RunRewrite(dataSet, "DAT-1730", [&](TRowRewrite& rewrite) {
        TTableData data(dataSet);
        if (data.Count() == 0) return;
        // The rows keep their places: the sorted records go into the rows captured in the dataset's order,
        // found again by their bookmarks, so key changes during the rewrite move nothing.
        std::vector<TBookmark> places;
        // Taken before the sort, because each record carries its own bookmark along when it
        // changes position.
        for (int i = 0; i < data.Count(); ++i)
            places.push_back(data.GetItem(i)->Bookmark());
        if (!data.Sort(columnName)) return;
        rewrite.Rewrite([&] {
            for (int i = 0; i < data.Count(); ++i) {
                TRecord& record = *data.GetItem(i);
                // A record that already stands in its place needs no write. For rows C, A, B the
                // sorted A comes from row 2 and goes to row 1; C is lost nowhere, as its copy is
                // in memory.
                if (record.Bookmark() == places[std::size_t(i)]) continue;
                dataSet->GotoBookmark(places[std::size_t(i)]);
                WriteRecord(record);
            }
        });
    });
}

} // namespace Dat

// ------------------------------------------------------------------------------------------- TTableStruct

TTableStruct::TTableStruct(TDataSet* dataSet) {
    DbType = TDatabaseType(Dat::GetTbType(dataSet));
    Init(dataSet);
}

TTableStruct::TTableStruct(const AnsiString& tableFileName, TDatabaseType type) {
    DbType = type == dtNone ? Dat::GetDbType(tableFileName) : type;
    // For other types the structure keeps the detected type but gets no field lines.
    if (DbType != dtVANTOR) return;
    TVANTORTable table;
    table.SetSessionName(AnsiString());
    // The file's folder, without its closing slash, serves as the database name, so no database
    // component has to exist.
    table.SetDatabaseName(DelSlash(ExtractFilePath(tableFileName)));
    table.SetTableName(ExtractFileName(tableFileName));
    Init(&table);
}

void TTableStruct::Init(TDataSet* dataSet) {
    try {
        if (auto* table = dynamic_cast<TVANTORTable*>(dataSet)) {
            table->FieldDefs().SetUpdated(false);
            table->FieldDefs().Update();
            TableVersion = Dat::GetTableVersion(table);
            const TVANTORFieldDefs& defs = table->FieldDefs();
            // Lines are appended, so a list that already has lines keeps them in front. A field
            // CODE with type number 1 and size 20 becomes "CODE=1|20".
            for (int i = 0; i < defs.Count(); ++i)
                Add(Format("%s=%d|%d", {defs[i]->Name(), int(defs[i]->DataType()), defs[i]->Size()}));
        } else if (dataSet) {
            dataSet->FieldDefs().SetUpdated(false);
            dataSet->FieldDefs().Update();
            TableVersion = Dat::GetTableVersion(dataSet);
            const TFieldDefs& defs = dataSet->FieldDefs();
            for (int i = 0; i < defs.Count(); ++i)
                Add(Format("%s=%d|%d", {defs[i]->Name(), int(defs[i]->DataType()), defs[i]->Size()}));
        }
    } catch (const Exception&) {
    }
}

void TTableStruct::LoadFromFile(const AnsiString& fileName) {
    DbType = dtNone;
    if (!FileExists(fileName)) return;
    LoadFromFileEx(fileName, *this);
    // Text that is no number turns into 0 and so fails the range test like a wrong number.
    const int type = Count() > 0 ? StrToIntDef(Trim(Strings(0)), 0) : 0;
    if (type >= 1 && type <= 6) {
        DbType = TDatabaseType(type);
        // With the type line removed, a line's index is again the field's index.
        Delete(0);
    } else {
        Clear();
    }
}

void TTableStruct::SaveToFile(const AnsiString& fileName) const {
    TStringList lines;
    // The type must be the first line, where LoadFromFile looks for it. TableVersion is not
    // stored.
    lines.Add(IntToStr(int(DbType)));
    for (int i = 0; i < Count(); ++i)
        lines.Add(Strings(i));
    SaveToFileEx(fileName, lines);
}

bool TTableStruct::IsEquals(const TTableStruct& other) const {
    // Two empty structures do not count as equal. Lines must match in order and in letter case;
    // TableVersion plays no part.
    if (DbType != other.DbType || Count() == 0 || other.Count() == 0 || Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) != other.Strings(i)) return false;
    return true;
}

int TTableStruct::IndexOfFieldName(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FieldName(i), name)) return i;
    return -1;
}

AnsiString TTableStruct::FieldName(int index) const {
    const AnsiString& line = Strings(index);
    const auto eq = line.find('=');
    return eq == AnsiString::npos ? line : line.substr(0, eq);
}

int TTableStruct::FieldType(int index) const {
    const AnsiString& line = Strings(index);
    const auto eq = line.find('=');
    if (eq == AnsiString::npos) return 0;
    const auto bar = line.find('|', eq + 1);
    // In "CODE=1|20" the equals sign is at 4 and the bar at 6, so one character from 5 is taken:
    // "1". Without a bar the rest of the line is the type.
    return StrToIntDef(line.substr(eq + 1, bar == AnsiString::npos ? AnsiString::npos : bar - eq - 1), 0);
}

int TTableStruct::FieldSize(int index) const {
    const AnsiString& line = Strings(index);
    const auto bar = line.find('|');
    // -1 means no size is given, which keeps it apart from a stored size of 0.
    if (bar == AnsiString::npos) return -1;
    return StrToIntDef(line.substr(bar + 1), -1);
}
