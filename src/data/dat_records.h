#pragma once
// Record copies, row order and table structure: a copy of a dataset record in memory that can be written
// back into the same or another dataset, field by field and by name (table repair carries every readable
// record of a damaged table into a fresh one this way); moving a row up or down and sorting the rows of a
// small list table by rewriting record contents in place; and a table file's fields as a text list
// (TTableStruct) by which the conversion of old diaries recognises their layout.

#include <memory>
#include <vector>

#include "data/dat.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/streams.h"

// The engine's storage layer has a TRecord of its own, so the record copies live in the module's namespace.
namespace Dat {

// One captured field value: scalars as a variant, memo and graphic contents as bytes; other types (word,
// BCD, bytes, auto-increment, plain BLOB ...) keep nothing.
class TFieldOfRecord {
public:
    explicit TFieldOfRecord(TField* field);
    TFieldOfRecord(const TFieldOfRecord&) = delete;
    TFieldOfRecord& operator=(const TFieldOfRecord&) = delete;

    // Writes the value into the field of that name (mapped through nameMap's Values when given) of the
    // target's current record, or into the captured field itself without a target. A missing target field
    // is skipped.
    void CopyToField(TDataSet* target, const TStrings* nameMap);

    TField* Field() const { return fField; }
    const Variant& Value() const { return fValue; }
    bool HasBlob() const { return fBlob != nullptr; }

private:
    std::unique_ptr<TMemoryStream> fBlob;
    TField* fField;
    Variant fValue;
};

// A copy of one record with its bookmark.
class TRecord {
public:
    // Captures the current record (with dataFieldsOnly, data fields only). A field that cannot be read leaves
    // "DAT-1600" in LastJixError and sets ReadFailed; the others are still captured.
    TRecord(TDataSet* dataSet, bool dataFieldsOnly);
    ~TRecord();
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    // Writes every value as one edit and post into the target's current record (or the current record of
    // the dataset it was read from). A value that cannot be written leaves "DAT-1601" and goes on; a failed
    // item or post sets WriteFailed.
    void CopyToRecord(TDataSet* target, const TStrings* nameMap);
    // Frees the items and the bookmark.
    void Clear();

    int Count() const { return int(fItems.size()); }
    TFieldOfRecord* GetItem(int index) const { return fItems[std::size_t(index)].get(); }
    void SetItem(int index, std::unique_ptr<TFieldOfRecord> item) { fItems[std::size_t(index)] = std::move(item); }
    TDataSet* DataSet() const { return fDataSet; }
    const TBookmark& Bookmark() const { return fBookmark; }
    bool ReadFailed() const { return fReadFailed; }
    bool WriteFailed() const { return fWriteFailed; }

private:
    TDataSet* fDataSet;
    TBookmark fBookmark;
    bool fReadFailed = false;
    bool fWriteFailed = false;
    std::vector<std::unique_ptr<TFieldOfRecord>> fItems;
};

// Copies of every record of a dataset, in its order.
class TTableData {
public:
    // Reads every record from the first (the dataset ends after its last). A failure leaves "DAT-1700" and an
    // empty table.
    explicit TTableData(TDataSet* dataSet);
    virtual ~TTableData();
    TTableData(const TTableData&) = delete;
    TTableData& operator=(const TTableData&) = delete;

    virtual void ClearRecords();
    int Count() const { return int(fRecords.size()); }
    TRecord* GetItem(int index) const { return fRecords[std::size_t(index)].get(); }
    // The position among the first record's items of the field of that name (ignoring case); -1 for an
    // empty table or no such field.
    int ColumnIndex(const AnsiString& columnName) const;
    // Sorts the records ascending by that column; false (unsorted) for an empty table or no such column.
    bool Sort(const AnsiString& columnName);
    int SortColumn() const { return fSortColumn; }

private:
    int Compare(const TRecord* a, const TRecord* b) const;
    void QuickSort(int first, int last);

    std::vector<std::unique_ptr<TRecord>> fRecords;
    int fSortColumn = -1;
};

} // namespace Dat

enum TNav { nvFirst, nvPrev, nvNext, nvLast };

namespace Dat {
// Exchanges the current record's contents with the first, previous, next or last record's; the moved
// contents stay current. The two rows are rewritten in one transaction on the table, rolled back when
// either write fails; failures show "DAT-1720".
void RecordMove(TDataSet* dataSet, TNav direction);
// Rewrites the records so that the dataset's own order yields them sorted by the column; each sorted record
// goes into the row captured for its place, all in one transaction rolled back on failure ("DAT-1730").
void SortRecords(TDataSet* dataSet, const AnsiString& columnName);
} // namespace Dat

// A table's fields as lines "name=type|size" (the field type's number and the size), with the database type
// and the table's version text.
class TTableStruct : public TStringList {
public:
    TTableStruct() = default;
    explicit TTableStruct(TDataSet* dataSet);
    // Of a table file; type 0 finds the type from the file's extension.
    TTableStruct(const AnsiString& tableFileName, TDatabaseType type);

    // Reads the dataset's field definitions again and fills the version and the lines; any failure ends it
    // silently with the lines made so far.
    void Init(TDataSet* dataSet);
    // A structure file: first line the database type, then the field lines; a first line outside 1..6 empties
    // the list. A missing file leaves the lines as they were (type 0).
    void LoadFromFile(const AnsiString& fileName) override;
    void SaveToFile(const AnsiString& fileName) const override;
    bool IsEquals(const TTableStruct& other) const;
    int IndexOfFieldName(const AnsiString& name) const;
    AnsiString FieldName(int index) const;
    int FieldType(int index) const;
    int FieldSize(int index) const;

    TDatabaseType DbType = dtNone;
    AnsiString TableVersion;
};
