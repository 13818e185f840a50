#pragma once
// Whole-table work on change records: TCopyTable writes a table into numbered snapshot or audit files,
// restores it from them and applies one record to a table; TBatchTable deletes every row of a dataset or
// runs an operation on the rows a condition accepts, pass after pass while other computers hold rows.

#include <functional>
#include <vector>

#include "data/netrec.h"
#include "platform/dataset/component.h"
#include "platform/dataset/db.h"

class TKernelTable;
class TVANTORDataSet;

using TOnNetRestore = std::function<void(TKernelTable* kernelTable, const AnsiString& sid, bool& success)>;
using TBkpOnFile = std::function<void(TObject* sender, const AnsiString& fileName, int index, int totalFiles)>;
using TBkpOnError = std::function<void(TObject* sender, const AnsiString& e)>;
using TSetPBarMax = std::function<void(TObject* sender, int total)>;
using TSnapOnPBar = std::function<void(TObject* sender, int total, int transferred)>;

// Rows per copy file.
constexpr int CopyRowsPerFile = 10000;

class TCopyTable : public TComponent {
public:
    explicit TCopyTable(TComponent* owner) : TComponent(owner) {}

    // Set by the owner to stop a running copy or restore; tested before every row and every file.
    bool Cancel = false;
    int ErrorCount = 0;
    int WarningCount = 0;

    TOnNetRestore OnNetEdit;
    TOnNetRestore OnNetPost;
    TBkpOnFile BeforeFile;
    TBkpOnFile AfterFile;
    TBkpOnError OnError;
    TBkpOnError OnWarning;
    TSetPBarMax OnFileProgressMax;
    TSnapOnPBar OnFileProgress;

    // Writes every row into "<destination>\<table>\<number>.snap" (or ".audit" with the audit flag),
    // 10000 rows to a file; the number of rows written. A row that cannot be written after a few tries
    // ends the run with NR-102.
    int TakeSnapshot(TKernelTable* table, const AnsiString& destination, bool audit);
    // Apply the ".snap" or ".audit" files of the table's folder under the source folder, in name order;
    // the number of lines read.
    int RestoreSnapshot(TKernelTable* table, const AnsiString& source);
    int RestoreAudit(TKernelTable* table, const AnsiString& source);
    // Applies one read record to the table: finds the row by its key, then adds, changes or deletes it.
    // Excluded fields: names separated by ";" that are not written.
    bool RestoreRecord(TKernelTable* table, const TNetRecord& record, const TFldVal* values, bool snapshot,
                       const AnsiString& excluded);
    // The name of a copy file: the destination, the table, the number of rows before it plus 10000 in ten
    // digits, the extension.
    static AnsiString CopyFileName(const AnsiString& destination, const AnsiString& tableName, int rowsBefore,
                                   const AnsiString& extension);

private:
    // The field a record's value at one place in its field list goes to, remembered across the rows of
    // one copy file: the rows of a table name their fields in the same order, so that each row finds its
    // fields by comparing names rather than searching the dataset's fields for every value.
    struct TFieldSlot {
        AnsiString Name;                    // as the record spells it
        TField* Field = nullptr;            // none: the table has no such field
        TIntegerField* Whole = nullptr;     // the field as a whole-number field, if it is one
        TFloatField* Fraction = nullptr;    // the field as a floating-point field, if it is one
        bool FlagBits = false;              // the "Flags" field, which a restore leaves alone
    };
    using TFieldSlots = std::vector<TFieldSlot>;

    // While a snapshot file is restored: the table's dataset, which keeps each filled row and writes
    // the rows a batch at a time (a snapshot only adds rows); none when each row is posted.
    TVANTORDataSet* fKeeper = nullptr;
    // Hands the filled row to the keeper; a row it refuses is reported and dropped.
    bool KeepRow();

    void Error(const AnsiString& code, const AnsiString& text);
    void Warning(const AnsiString& code, const AnsiString& text);
    int Restore(TKernelTable* table, const AnsiString& source, const AnsiString& extension);
    int RestoreFile(TKernelTable* table, const AnsiString& fileName, bool snapshot);
    bool RestoreRecord(TKernelTable* table, const TNetRecord& record, const TFldVal* values, const AnsiString& key,
                       bool snapshot, const AnsiString& excluded, TFieldSlots* slots);
    bool FillRow(TKernelTable* table, const AnsiString& key, const TFldVal* values, const AnsiString& excluded,
                 TFieldSlots* slots);
    bool PutInEdit(TKernelTable* table, const AnsiString& key);
    // 1 found, 0 not found, -1 the search failed.
    int FindRow(TKernelTable* table, const TNetRecord& record, const TFldVal* values, const AnsiString& key);
};

class TBatchTable : public TComponent {
public:
    explicit TBatchTable(TComponent* owner) : TComponent(owner) {}
    TDataSet* DataSet() const { return fDataSet; }

    TFilterRecordEvent OnConditions;
    TDataSetNotifyEvent OnProcess;

    // Deletes every row; true when the dataset is empty at the end.
    bool DeleteRecords(TDataSet* dataSet);
    // Runs OnProcess on every row OnConditions accepts; true when every row was handled.
    bool ProcessRecords(TDataSet* dataSet);

private:
    TDataSet* fDataSet = nullptr;
};
