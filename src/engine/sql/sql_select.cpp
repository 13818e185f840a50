// The row loops of a canned SELECT: each joined row that passes the scan tests becomes a result row,
// stored as it is, kept once (DISTINCT), folded into its group (GROUP BY) or into the one row of the
// aggregates, and the results of UNION, INTERSECT and EXCEPT merged in afterwards.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_support.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_aggregates.h"
#include "engine/sql/sql_tree_helpers.h"
#include "engine/storage/crypto.h"
#include "engine/storage/sort_keys.h"
#include "platform/rtl/sysutils.h"

using namespace sql_detail;

namespace {

// A value buffer large enough for any non-BLOB value of the result. It is not cleared as a whole: the
// bytes of the value are copied in and the bytes behind them cleared (StoreColumnValue).
struct TValue {
    Byte Bytes[ConvertBufferSize + 8];
};

Integer WrapAdd(Integer a, Integer b) {
    return Integer(Cardinal(a) + Cardinal(b));
}

Int64 WrapAdd64(Int64 a, Int64 b) {
    return Int64(UInt64(a) + UInt64(b));
}

} // namespace

// The value as an aggregate keeps it: SUM, RUNSUM and AVG of small integers widened (SMALLINT and WORD to
// INTEGER, INTEGER to LARGEINT), the square of a STDDEV value, a FLOAT for the sum column of STDDEV, and 1
// for COUNT. Returns the type the value then has.
static Byte MassageCalculatedField(TResultCalculation calculation, Byte dataType, Byte* value) {
    switch (calculation) {
    case rcSum:
    case rcRunSum:
    case rcAvg:
        if (dataType == ntSmallInt) {
            WriteValue<Integer>(value, ReadValue<SmallInt>(value));
            return ntInteger;
        }
        if (dataType == ntWord) {
            WriteValue<Integer>(value, Integer(ReadValue<Word>(value)));
            return ntInteger;
        }
        if (dataType == ntInteger) {
            WriteValue<Int64>(value, ReadValue<Integer>(value));
            return ntLargeInt;
        }
        return dataType;
    case rcStdDev: {
        double v = ReadValue<double>(value);
        WriteValue<double>(value, v * v);
        return ntFloat;
    }
    case rcStdDevSum: {
        double v = dataType == ntBCD ? double(detail::TBCDToCurr(value)) / 10000.0
                                     : double(ConvertToExtended(dataType, value));
        WriteValue<double>(value, v);
        return ntFloat;
    }
    case rcCount:
        WriteValue<Integer>(value, 1);
        return ntInteger;
    default:
        return dataType;
    }
}

// A decimal value in the scale of the column it goes into: rows are told apart by their bytes (DISTINCT,
// GROUP BY, UNION, INTERSECT, EXCEPT), so 1.24 of a two-decimal column and 1.2400 of a four-decimal one must
// be one value, and a column never holds digits its scale does not show.
static void RepackDecimal(const TFieldDefinition& column, Byte* value) {
    detail::CurrToTBCD(column.DataDecimals, detail::TBCDToCurr(value), value);
}

// --- Building a result row ---------------------------------------------------------------------------------

void TDataQuery::StoreResultBlob(Word field, Byte* record, const Byte* bytes, Integer length, bool append) {
    TDataCursor& cursor = *ResultCursor;
    Integer size = cursor.OpenBlob(field, record, BlobOpenReadWrite);
    if (!append) {
        cursor.TruncateBlob(field, record, 0);
        size = 0;
    }
    if (length > 0) cursor.PutBlob(field, record, size, bytes, length);
}

void TDataQuery::StoreColumnValue(TResultField* column, Byte* record, const Byte* value, Byte dataType,
                                  Integer dataSize, bool isNull) {
    if (isNull) return;
    TDataCursor& cursor = *ResultCursor;
    Word number = column->ResultFieldNumber;
    const TFieldDefinition& target = cursor.GetFieldDefinitionByPos(number);
    if (target.DataType == ntBlob) {
        Integer length = dataSize;
        if (dataType == ntString || (dataType == ntBlob && column->SubType == sbMemo))
            length = Integer(
                strnlen(reinterpret_cast<const char*>(value), size_t(std::max<Integer>(dataSize, 0))));
        StoreResultBlob(number, record, value, length, false);
        return;
    }
    TValue buffer;
    // The value, then zeros behind it as far as the column reaches: a text without its closing zero ends
    // there, a narrow number widened to eight bytes reads zeros, and every byte stored is defined (the
    // row's hash covers them).
    const size_t copied = size_t(std::min<Integer>(std::max<Integer>(dataSize, 0), ConvertBufferSize));
    std::memcpy(buffer.Bytes, value, copied);
    const size_t reach = std::max<size_t>(copied + 16, size_t(std::max<Integer>(target.DataSize, 0)) + 8);
    std::memset(buffer.Bytes + copied, 0, std::min(reach, sizeof buffer.Bytes) - copied);
    Byte type = dataType;
    switch (column->Calculation) {
    case rcAvg: {
        type = MassageCalculatedField(rcAvg, dataType, buffer.Bytes);
        Integer one = 1;
        cursor.PutField(column->HiddenCountField, record, &one);
        if (column->HiddenSumField != 0) {
            const Int64 sum = ReadValue<Integer>(buffer.Bytes);
            cursor.PutField(column->HiddenSumField, record, &sum);
        }
        break;
    }
    case rcStdDev: {
        TValue sum;
        std::memcpy(sum.Bytes, buffer.Bytes, sizeof sum.Bytes);
        MassageCalculatedField(rcStdDevSum, dataType, sum.Bytes);
        cursor.PutField(column->HiddenSumField, record, sum.Bytes);
        std::memcpy(buffer.Bytes, sum.Bytes, 8);
        type = MassageCalculatedField(rcStdDev, ntFloat, buffer.Bytes);
        Integer one = 1;
        cursor.PutField(column->HiddenCountField, record, &one);
        break;
    }
    default:
        type = MassageCalculatedField(column->Calculation, dataType, buffer.Bytes);
        break;
    }
    if (type != target.DataType &&
        !ConvertExpression(type, std::max<Integer>(dataSize, 8), column->Decimals, target.DataType,
                           target.DataSize, target.DataDecimals, buffer.Bytes))
        ExecuteError("Internal error: type mismatch between column " + column->DisplayLabel +
                     " and its value");
    if (type == ntBCD && target.DataType == ntBCD) RepackDecimal(target, buffer.Bytes);
    cursor.PutField(number, record, buffer.Bytes);
}

// The definitions of each column's source field and result field, looked up once for the rows of a run.
void TDataQuery::LookUpColumnFields() {
    fColumnFields.clear();
    for (TResultField* column : ResultFields) {
        TSourceTable* table = column->SourceTable;
        if (column->IsExpression || column->CountAll || !table || !table->Cursor) {
            fColumnFields.push_back({nullptr, nullptr});
            continue;
        }
        fColumnFields.push_back({&table->Field(column->SourceFieldNumber),
                                 &ResultCursor->GetFieldDefinitionByPos(column->ResultFieldNumber)});
    }
    // The columns whose bytes go as they are stored, and the rest.
    fPlainColumns.clear();
    fOtherColumns.clear();
    for (Integer i = 0; i < ResultFields.Count(); ++i) {
        const TResultField* column = ResultFields[i];
        const auto& [field, target] = fColumnFields[std::size_t(i)];
        if (column->IsExpression) continue;
        // A text of two-byte characters goes whole: its zero bytes are not its end.
        if (field && column->Calculation == rcNone && field->DataType != ntBlob &&
            target->DataType == field->DataType && target->DataSize == field->DataSize)
            fPlainColumns.push_back({column->SourceTable, field->Offset, target->Offset, field->DataSize,
                                     field->DataType == ntString && !IsWideText(*field)});
        else
            fOtherColumns.push_back(i);
    }
}

void TDataQuery::PopulateResultRecord(Byte* record) {
    TDataCursor& result = *ResultCursor;
    // From a run's second row on, the definitions are looked up once for the rest.
    if (fPopulating && ++fPopulatedRows == 2) LookUpColumnFields();
    const bool looked = fColumnFields.size() == std::size_t(ResultFields.Count());
    if (looked) {
        // The bytes as stored, a string without what lies behind its end; a NULL leaves the field as the
        // cleared record has it.
        for (const TPlainColumn& plain : fPlainColumns) {
            const Byte* source = plain.Table->CurrentRecord();
            if (!source || source[plain.From] == 0) continue;
            Byte* to = record + plain.To;
            const Byte* from = source + plain.From;
            if (plain.Text) {
                to[0] = from[0];
                std::memcpy(to + 1, from + 1, strnlen(reinterpret_cast<const char*>(from + 1), size_t(plain.Size)));
            } else {
                std::memcpy(to, from, size_t(plain.Size) + 1);
            }
        }
    }
    const Integer columns = looked ? Integer(fOtherColumns.size()) : ResultFields.Count();
    for (Integer n = 0; n < columns; ++n) {
        const Integer i = looked ? fOtherColumns[std::size_t(n)] : n;
        TResultField* column = ResultFields[i];
        if (column->IsExpression) continue;
        TSourceTable* table = column->SourceTable;
        if (!table || !table->Cursor) continue;
        if (column->CountAll) {
            Integer one = 1;
            result.PutField(column->ResultFieldNumber, record, &one);
            continue;
        }
        Byte* source = table->CurrentRecord();
        const TFieldDefinition& field =
            looked ? *fColumnFields[std::size_t(i)].first : table->Field(column->SourceFieldNumber);
        if (!source || source[field.Offset] == 0) {
            // A NULL counts nothing: the row's count is 0, not NULL.
            if (column->Calculation == rcCount) {
                Integer zero = 0;
                result.PutField(column->ResultFieldNumber, record, &zero);
            }
            continue;
        }
        const TFieldDefinition& target =
            looked ? *fColumnFields[std::size_t(i)].second : result.GetFieldDefinitionByPos(column->ResultFieldNumber);
        if (field.DataType == ntBlob) {
            if (column->Calculation == rcCount) {
                Integer one = 1;
                result.PutField(column->ResultFieldNumber, record, &one);
                continue;
            }
            if (target.DataType != ntBlob) continue;
            TExpToken value;
            ReadCursorField(*table->Cursor, table->PositionOf(column->SourceFieldNumber), source, &value);
            Integer length = field.SubType == sbMemo ? value.DataSize - 1 : value.DataSize;
            StoreResultBlob(column->ResultFieldNumber, record, value.Value(), std::max<Integer>(length, 0),
                            false);
            continue;
        }
        if (column->Calculation == rcNone && target.DataType == field.DataType &&
            target.DataSize == field.DataSize) {
            // The same definition: the bytes as stored, a string without what lies behind its end.
            Byte* to = record + target.Offset;
            const Byte* from = source + field.Offset;
            if (field.DataType == ntString && !IsWideText(field)) {
                size_t length = strnlen(reinterpret_cast<const char*>(from + 1), size_t(field.DataSize));
                to[0] = from[0];
                std::memcpy(to + 1, from + 1, length);
            } else {
                std::memcpy(to, from, size_t(field.DataSize) + 1);
            }
            continue;
        }
        StoreColumnValue(column, record, source + field.Offset + 1, field.DataType, field.DataSize, false);
    }
}

void TDataQuery::EvaluateResultFields(Byte* record) {
    for (TResultField* column : ResultFields) {
        if (!column->IsExpression || column->AggregateExpression) continue;
        TExpToken* expression = column->Expression.get();
        EvaluateExpressionToken(expression, nullptr, this, QueryEvaluationCallback(), LocaleID);
        // An aggregate call evaluates to its argument's value for the row.
        TExpToken* value = expression;
        if (column->Calculation != rcNone && expression->GetArgumentExpToken(0))
            value = expression->GetArgumentExpToken(0);
        if (value->IsNull) {
            if (column->Calculation == rcCount) {
                Integer zero = 0;
                ResultCursor->PutField(column->ResultFieldNumber, record, &zero);
            }
            continue;
        }
        StoreColumnValue(column, record, value->Value(), value->DataType, value->DataSize, false);
    }
}

void TDataQuery::EvaluateAggregateResultFields(Byte* record) {
    TDataCursor& result = *ResultCursor;
    for (TResultField* column : ResultFields) {
        if (!column->AggregateExpression) continue;
        TExpToken* expression = column->Expression.get();
        EvaluateExpressionToken(expression, record, this, ResultFieldCallback(), LocaleID);
        if (expression->IsNull) {
            result.PutField(column->ResultFieldNumber, record, nullptr);
            continue;
        }
        StoreColumnValue(column, record, expression->Value(), expression->DataType, expression->DataSize,
                         false);
    }
}

void TDataQuery::BuildResultRecord(Byte* record) {
    // Zeroed first: equal rows have equal bytes, and so equal hashes.
    ResultCursor->ClearRecord(record);
    PopulateResultRecord(record);
    if (HasExpressionColumns) EvaluateResultFields(record);
}

void TDataQuery::SetRowHash(Byte* record) const {
    TMD5Digest digest;
    ResultCursor->CalcRecordHash(record, digest);
    std::memcpy(record + 9, digest.data(), digest.size());
}

void TDataQuery::FreeSourceBlobs() {
    for (TSourceTable* table : SourceTables)
        if (table->Cursor && table->Cursor->Active()) table->Cursor->FreeAllBlobs(false);
}

bool TDataQuery::HitMaxRows(Integer count) const {
    if (MaxRows >= 0 && count >= MaxRows) return true;
    return TopCount >= 0 && MergeQueries.Empty() && !HavingPresent && !Grouped && !Distinct &&
           (!OrderByPresent || LiveOrderBy) && count >= TopCount;
}

// --- The common loop ---------------------------------------------------------------------------------------

bool TDataQuery::RunSelectLoop(const std::function<bool(Byte* record)>& take, const std::function<bool()>& absorb,
                               bool anyOrder, TDirectAggregates* direct, const std::function<Byte*()>& place) {
    TSourceTable* master = GetMasterSourceTable();
    TDataCursor& driver = *master->Cursor;
    fRow.assign(size_t(ResultCursor->RecordSize()), 0);
    fWorkRow.assign(size_t(ResultCursor->RecordSize()), 0);
    if (OrderByPresent && LiveOrderBy) driver.SetIndexPos(LiveOrderByIndexPos);
    fPopulating = true;
    fPopulatedRows = 0;
    struct TForget {
        TDataQuery& Query;
        ~TForget() {
            Query.fColumnFields.clear();
            Query.fPlainColumns.clear();
            Query.fOtherColumns.clear();
            Query.fPopulating = false;
        }
    } forget{*this};
    // One row of the source tables: false when the taker wants no more.
    auto row = [&] {
        if (EvaluateScanExpression() && EvaluateTempScanExpression()) {
            if (!absorb || !absorb()) {
                Byte* built = place ? place() : fRow.data();
                BuildResultRecord(built);
                if (!take(built)) return false;
            }
            StepResultBatch();
        }
        if (HasBlobResultColumns) FreeSourceBlobs();
        StepSourceReadLocks();
        return true;
    };
    StartProgress(driver.GetRecordCount());
    // A table walked in file order gives its rows in that order however they are read.
    if (!((anyOrder || driver.IndexPos() == PhysicalOrder) && ReadSourceInFileOrder(row, direct))) {
        bool found = FirstRecordRead();
        while (found && !Aborted) {
            StepProgress(driver.GetPhysicalRecordNumber());
            if (!row()) break;
            found = NextRecordRead();
        }
    }
    FinishProgress();
    return !Aborted;
}

// The rows of a single source table taken in the order of its file rather than along an index, for a
// taker to whom the order makes no difference: the records come in windows straight from the file (see
// TDataCursor::ReadStoredRecords), each one copied into the table's record buffer and tested as a step
// along the index would test it. False, with nothing read, when the table cannot be read so (it shows
// a part of itself only through a range, through a filter along an index, joins other tables, has BLOB
// fields, or is remote).
// direct: the running values of a grouping, into which a row whose group is held goes straight from its
// image in the window (no copy into the record buffer, no row built), as the row's absorb would put it,
// where no condition tests the rows and the grouping reads this table alone.
bool TDataQuery::ReadSourceInFileOrder(const std::function<bool()>& row, TDirectAggregates* direct) {
    TSourceTable* master = GetMasterSourceTable();
    if (SourceTables.Count() != 1 || !master->Joins.Empty() || !SubQueries.Empty() || (OrderByPresent && LiveOrderBy))
        return false;
    TDataCursor& cursor = *master->Cursor;
    if (!cursor.Table() || cursor.Table()->HasBlobs()) return false;
    // As many records as the cursor gives in one window (one read lock and change check each).
    constexpr Integer Window = 1024;
    const std::size_t size = std::size_t(cursor.RecordSize());
    std::vector<Byte>& window = fFileOrderWindow;
    window.resize(size * Window);
    Integer next = 1;
    Integer copied = 0;
    // A table walked in file order through the WHERE's filter gives the filter's members the same way.
    const bool filtered = !cursor.ReadStoredRecords(next, window.data(), Window, copied);
    if (filtered && !cursor.ReadFilteredStoredRecords(next, window.data(), Window, copied)) return false;
    auto read = [&] {
        return filtered ? cursor.ReadFilteredStoredRecords(next, window.data(), Window, copied)
                        : cursor.ReadStoredRecords(next, window.data(), Window, copied);
    };
    if (master->RecordBuffer.empty()) master->InitializeCurRecordBuffer();
    Byte* current = master->CurrentRecord();
    // A condition without fields that does not hold leaves no row, as the first read along the index
    // finds.
    bool rows = !(ScanExpression && !ContainsFields(ScanExpression.get()) && !EvaluateScanExpression()) &&
                !(TempScanExpression && !ContainsFields(TempScanExpression.get()) && !EvaluateTempScanExpression());
    const bool inPlace = direct && !ScanExpression && !TempScanExpression && !master->JoinScanExpression &&
                         !HasBlobResultColumns && direct->FromOneTable(master);
    while (rows && copied > 0) {
        for (Integer i = 0; i < copied && rows; ++i) {
            const Byte* image = window.data() + std::size_t(i) * size;
            if (image[0] != RecordInUse) continue;
            if (inPlace) {
                if (Byte* group = direct->FindGroupOf(image)) {
                    if (Aborted) {
                        rows = false;
                        break;
                    }
                    StepProgress(0, true);
                    direct->ApplyFrom(group, image);
                    StepResultBatch();
                    StepSourceReadLocks();
                    continue;
                }
            }
            std::memcpy(current, image, size);
            if (!master->EvaluateJoinScanExpression()) continue;
            if (Aborted) {
                rows = false;
                break;
            }
            StepProgress(0, true);
            rows = row();
        }
        if (rows && !read()) copied = 0;
    }
    // As at the end of a walk: no current record.
    cursor.ClearRecord(current);
    master->AtEnd = true;
    return true;
}

// --- Executors
// -----------------------------------------------------------------------------------------------

void TDataQuery::AddTopRow(Byte* record) {
    TDataCursor& result = *ResultCursor;
    Byte previous = result.IndexPos();
    result.SetIndexPos(0);
    if (result.GetRecordCount() < TopCount) {
        result.AppendRecord(record, false);
    } else if (TopCount > 0) {
        Integer keys = std::min<Integer>(OrderByFields.Count(), MaxIndexFields - 1);
        result.CompareFind(record, keys);
        if (!result.Eof() && result.GetRecordNumber() <= TopCount) {
            result.AppendRecord(record, false);
            result.SetToEnd();
            if (result.GetPriorRecord(fWorkRow.data()) == ResultOK)
                result.DeleteRecord(fWorkRow.data(), false);
        }
    }
    result.SetIndexPos(previous);
}

void TDataQuery::DeleteResultRows(const std::function<bool(const Byte* record)>& doomed) {
    TDataCursor& result = *ResultCursor;
    std::vector<Byte> row(size_t(result.RecordSize()), 0);
    std::vector<std::vector<Byte>> rows;
    // The primary index ends with RecordID: each row is found again by its whole key.
    result.SetIndexPos(0);
    result.SetToBegin();
    while (result.GetNextRecord(row.data()) == ResultOK)
        if (doomed(row.data())) rows.push_back(row);
    for (std::vector<Byte>& record : rows)
        if (result.ExactFind(record.data(), row.data())) result.DeleteRecord(row.data(), false);
}

void TDataQuery::TrimResultRows(Integer count) {
    TDataCursor& result = *ResultCursor;
    result.SetIndexPos(0);
    std::vector<Byte> row(size_t(result.RecordSize()), 0);
    for (Integer have = result.GetRecordCount(); have > count; --have) {
        result.SetToEnd();
        if (result.GetPriorRecord(row.data()) != ResultOK) break;
        result.DeleteRecord(row.data(), false);
    }
}

bool TDataQuery::ExecuteSelectQuery() {
    TDataCursor& result = *ResultCursor;
    TSourceTable* master = GetMasterSourceTable();
    bool keepIDs = SourceTables.Count() == 1 && IsAutoPrimaryIndex(result.GetIndexDefinition(0));
    bool top = TopCount >= 0 && MergeQueries.Empty() && !(OrderByPresent && LiveOrderBy);
    // The result's only index ends with RecordID, new for every row (or the single source table's own):
    // no key can be there already, so the unique-key search is left out.
    const TIndexDefinition& primary = result.GetIndexDefinition(0);
    bool uniqueByID = result.GetIndexCount() == 0 && primary.FieldCount >= 1 &&
                      primary.KeyFields[primary.FieldCount - 1] == RecordIDKeyField;
    Integer taken = 0;
    result.KeepRecordIDs = keepIDs;
    // The result's index is built whole from its first batch's sorted keys rather than key by key.
    result.BuildKeysFull = true;
    struct TRestore {
        TDataCursor& Cursor;
        ~TRestore() {
            Cursor.KeepRecordIDs = false;
            Cursor.BuildKeysFull = false;
        }
    } restore{result};
    if (top)
        return RunSelectLoop([&](Byte* row) {
            if (HitMaxRows(taken)) return false;
            if (keepIDs) std::memcpy(row + 5, master->CurrentRecord() + 5, 4);
            AddTopRow(row);
            ++taken;
            return true;
        });
    // Nothing reads the result while it fills: its rows are gathered and stored in batches of up to
    // 16 MB, which lets the table add a batch's keys in key order (a result of a few thousand rows is
    // one batch, its index built along its right edge) and compute their digests side by side. A
    // failure keeps the rows gathered before it, as storing each row at once would.
    const std::size_t size = std::max<std::size_t>(std::size_t(result.RecordSize()), 1);
    const std::size_t batch = std::clamp<std::size_t>((std::size_t(16) << 20) / size, 1, 65536);
    std::size_t held = 0;
    auto store = [&] {
        const std::size_t count = held;
        held = 0;
        if (count > 0) result.AppendRecords(fPendingRows.get(), Integer(count), true, uniqueByID, true);
    };
    // The room grows with the rows and stays for the statement's next run, which then neither grows it
    // again nor touches fresh memory; what a large result took is given back after its run.
    struct TRelease {
        TDataQuery& Query;
        ~TRelease() {
            if (Query.fPendingSize > (std::size_t(4) << 20)) {
                Query.fPendingRows.reset();
                Query.fPendingSize = 0;
            }
        }
    } release{*this};
    // Each row is built straight in the next free place of the gathered rows, and taken there.
    auto place = [&] {
        if ((held + 1) * size > fPendingSize) {
            const std::size_t room = std::min(batch, std::max<std::size_t>(2 * held, 64)) * size;
            std::unique_ptr<Byte[]> grown = std::make_unique_for_overwrite<Byte[]>(room);
            if (held > 0) std::memcpy(grown.get(), fPendingRows.get(), held * size);
            fPendingRows = std::move(grown);
            fPendingSize = room;
        }
        return fPendingRows.get() + held * size;
    };
    bool completed;
    try {
        completed = RunSelectLoop(
            [&](Byte* row) {
                if (HitMaxRows(taken)) return false;
                if (keepIDs) std::memcpy(row + 5, master->CurrentRecord() + 5, 4);
                if (++held == batch) store();
                ++taken;
                return true;
            },
            {}, false, nullptr, place);
    } catch (...) {
        try {
            store();
        } catch (...) {
        }
        throw;
    }
    store();
    return completed;
}

bool TDataQuery::ExecuteDistinctSelectQuery() {
    TDataCursor& result = *ResultCursor;
    // The caller's maximum bounds the rows read, not the rows kept: every candidate row counts, also
    // one that repeats a row already in the result.
    Integer candidates = 0;
    bool completed = RunSelectLoop([&](Byte* row) {
        if (HitMaxRows(candidates)) return false;
        ++candidates;
        SetRowHash(row);
        if (!result.ExactFind(row, nullptr)) result.AppendRecord(row, false, false);
        return true;
    });
    result.SetIndexPos(0);
    if (TopCount >= 0 && MergeQueries.Empty()) TrimResultRows(TopCount);
    return completed;
}

void TDataQuery::GroupRecords(const Byte* newRecord, Byte* groupRecord) {
    TDataCursor& result = *ResultCursor;
    for (TResultField* column : ResultFields) {
        if (column->Calculation == rcNone) continue;
        const TFieldDefinition& field = result.GetFieldDefinitionByPos(column->ResultFieldNumber);
        bool present = newRecord[field.Offset] != 0;
        if (column->Calculation == rcList) {
            if (!present) continue;
            TExpToken value;
            ReadCursorField(result, column->ResultFieldNumber, const_cast<Byte*>(newRecord), &value);
            Integer length =
                Integer(strnlen(reinterpret_cast<const char*>(value.Value()), size_t(value.DataSize)));
            if (groupRecord[field.Offset] == 0) {
                StoreResultBlob(column->ResultFieldNumber, groupRecord, value.Value(), length, false);
            } else {
                AnsiString text = column->ListSeparator +
                                  AnsiString(reinterpret_cast<const char*>(value.Value()), size_t(length));
                StoreResultBlob(column->ResultFieldNumber, groupRecord,
                                reinterpret_cast<const Byte*>(text.data()), Integer(text.size()), true);
            }
            continue;
        }
        if (present) {
            Byte* group = groupRecord + field.Offset;
            const Byte* value = newRecord + field.Offset;
            bool groupNull = group[0] == 0;
            Byte* accumulator = group + 1;
            const Byte* incoming = value + 1;
            switch (column->Calculation) {
            case rcSum:
            case rcRunSum:
            case rcAvg:
            case rcStdDev:
                if (groupNull) {
                    std::memcpy(accumulator, incoming, field.DataSize);
                    break;
                }
                switch (field.DataType) {
                case ntDate:
                case ntInteger:
                case ntTime:
                    WriteValue<Integer>(accumulator, WrapAdd(ReadValue<Integer>(accumulator), ReadValue<Integer>(incoming)));
                    break;
                case ntFloat:
                case ntTimeStamp:
                    WriteValue<double>(accumulator, ReadValue<double>(accumulator) + ReadValue<double>(incoming));
                    break;
                case ntBCD: {
                    Int64 sum = detail::TBCDToCurr(accumulator) + detail::TBCDToCurr(incoming);
                    detail::CurrToTBCD(field.DataDecimals, detail::RoundCurr(field.DataDecimals, sum),
                                       accumulator);
                    break;
                }
                case ntLargeInt:
                    WriteValue<Int64>(accumulator, WrapAdd64(ReadValue<Int64>(accumulator), ReadValue<Int64>(incoming)));
                    break;
                default:
                    break;
                }
                break;
            case rcMin:
            case rcMax: {
                if (groupNull) {
                    std::memcpy(accumulator, incoming, field.DataSize);
                    break;
                }
                int order = 0;
                switch (field.DataType) {
                case ntString:
                    order = detail::CompareStrings(LocaleID, reinterpret_cast<const char*>(incoming),
                                                   reinterpret_cast<const char*>(accumulator), 0, false);
                    break;
                case ntDate:
                case ntInteger:
                case ntTime:
                    order = (ReadValue<Integer>(incoming) > ReadValue<Integer>(accumulator)) -
                            (ReadValue<Integer>(incoming) < ReadValue<Integer>(accumulator));
                    break;
                case ntSmallInt:
                    order = (ReadValue<SmallInt>(incoming) > ReadValue<SmallInt>(accumulator)) -
                            (ReadValue<SmallInt>(incoming) < ReadValue<SmallInt>(accumulator));
                    break;
                case ntWord:
                case ntBoolean:
                    order = (ReadValue<Word>(incoming) > ReadValue<Word>(accumulator)) -
                            (ReadValue<Word>(incoming) < ReadValue<Word>(accumulator));
                    break;
                case ntFloat:
                case ntTimeStamp:
                    order = (ReadValue<double>(incoming) > ReadValue<double>(accumulator)) -
                            (ReadValue<double>(incoming) < ReadValue<double>(accumulator));
                    break;
                case ntLargeInt:
                    order = (ReadValue<Int64>(incoming) > ReadValue<Int64>(accumulator)) -
                            (ReadValue<Int64>(incoming) < ReadValue<Int64>(accumulator));
                    break;
                case ntBCD: {
                    Int64 a = detail::TBCDToCurr(incoming), b = detail::TBCDToCurr(accumulator);
                    order = (a > b) - (a < b);
                    break;
                }
                default:
                    order = std::memcmp(incoming, accumulator, field.DataSize);
                    break;
                }
                if ((column->Calculation == rcMin && order < 0) ||
                    (column->Calculation == rcMax && order > 0))
                    std::memcpy(accumulator, incoming, field.DataSize);
                break;
            }
            case rcCount:
                WriteValue<Integer>(accumulator,
                               groupNull ? ReadValue<Integer>(incoming)
                                         : WrapAdd(ReadValue<Integer>(accumulator), ReadValue<Integer>(incoming)));
                break;
            default:
                break;
            }
            group[0] = 1;
        }
        if (column->Calculation == rcStdDev) {
            const TFieldDefinition& sum = result.GetFieldDefinitionByPos(column->HiddenSumField);
            if (newRecord[sum.Offset] != 0) {
                double incoming = ReadValue<double>(newRecord + sum.Offset + 1);
                double current =
                    groupRecord[sum.Offset] != 0 ? ReadValue<double>(groupRecord + sum.Offset + 1) : 0.0;
                WriteValue<double>(groupRecord + sum.Offset + 1, current + incoming);
                groupRecord[sum.Offset] = 1;
            }
        }
        if (column->Calculation == rcAvg && column->HiddenSumField != 0) {
            const TFieldDefinition& sum = result.GetFieldDefinitionByPos(column->HiddenSumField);
            if (newRecord[sum.Offset] != 0) {
                const Int64 incoming = ReadValue<Int64>(newRecord + sum.Offset + 1);
                const Int64 current = groupRecord[sum.Offset] != 0 ? ReadValue<Int64>(groupRecord + sum.Offset + 1) : 0;
                WriteValue<Int64>(groupRecord + sum.Offset + 1, WrapAdd64(current, incoming));
                groupRecord[sum.Offset] = 1;
            }
        }
        if ((column->Calculation == rcAvg || column->Calculation == rcStdDev) && present) {
            const TFieldDefinition& count = result.GetFieldDefinitionByPos(column->HiddenCountField);
            Integer current =
                groupRecord[count.Offset] != 0 ? ReadValue<Integer>(groupRecord + count.Offset + 1) : 0;
            WriteValue<Integer>(groupRecord + count.Offset + 1, current + 1);
            groupRecord[count.Offset] = 1;
        }
    }
}

void TDataQuery::CalculateGroupRecord(Byte* groupRecord) {
    TDataCursor& result = *ResultCursor;
    for (TResultField* column : ResultFields) {
        if (column->Calculation != rcAvg && column->Calculation != rcStdDev) continue;
        const TFieldDefinition& field = result.GetFieldDefinitionByPos(column->ResultFieldNumber);
        const TFieldDefinition& countField = result.GetFieldDefinitionByPos(column->HiddenCountField);
        Integer count =
            groupRecord[countField.Offset] != 0 ? ReadValue<Integer>(groupRecord + countField.Offset + 1) : 0;
        Byte* value = groupRecord + field.Offset + 1;
        if (column->Calculation == rcAvg) {
            if (groupRecord[field.Offset] == 0) continue;
            switch (field.DataType) {
            case ntDate:
            case ntTime:
                if (column->HiddenSumField != 0) {
                    const TFieldDefinition& sumField = result.GetFieldDefinitionByPos(column->HiddenSumField);
                    const Int64 sum = ReadValue<Int64>(groupRecord + sumField.Offset + 1);
                    WriteValue<Integer>(value, count == 0 ? 0 : Integer(sum / count));
                    break;
                }
                [[fallthrough]];
            case ntInteger:
                WriteValue<Integer>(value, count == 0 ? 0 : ReadValue<Integer>(value) / count);
                break;
            case ntFloat:
            case ntTimeStamp:
                WriteValue<double>(value, count == 0 ? 0.0 : ReadValue<double>(value) / count);
                break;
            case ntBCD: {
                Int64 sum = detail::TBCDToCurr(value);
                Int64 average = 0;
                if (count != 0) {
                    // Rounded to the nearest currency unit, halves away from zero.
                    Int64 quotient = sum / count, remainder = sum % count;
                    if (2 * (remainder < 0 ? -remainder : remainder) >= count) quotient += sum < 0 ? -1 : 1;
                    average = quotient;
                }
                detail::CurrToTBCD(field.DataDecimals, detail::RoundCurr(field.DataDecimals, average), value);
                break;
            }
            case ntLargeInt:
                WriteValue<Int64>(value, count == 0 ? 0 : ReadValue<Int64>(value) / count);
                break;
            default:
                break;
            }
            continue;
        }
        const TFieldDefinition& sumField = result.GetFieldDefinitionByPos(column->HiddenSumField);
        if (groupRecord[sumField.Offset] == 0) continue;
        double s = ReadValue<double>(groupRecord + sumField.Offset + 1);
        double q = ReadValue<double>(value);
        double deviation = 0;
        if (count != 1) {
            double square = count == 0 ? 0.0 : s * s / count;
            // Rounding can take the radicand just below zero; the deviation is then 0, never NaN.
            double radicand = (q - square) / double(count - 1);
            deviation = radicand > 0 ? std::sqrt(radicand) : 0.0;
        }
        WriteValue<double>(value, deviation);
        groupRecord[field.Offset] = 1;
    }
}

bool TDataQuery::HavingRecord(const Byte* record) {
    return EvaluateHavingExpression(record);
}

bool TDataQuery::ExecuteGroupedSelectQuery() {
    TDataCursor& result = *ResultCursor;
    result.SetIndexName("GroupBy");
    // Without BLOB columns (whose values live in the result's own BLOB file) a group's running values
    // stay in memory, under the number of its record, while the rows come, and each group's record is
    // written once at the end instead of once for every row that joins it.
    bool held = true;
    for (Integer i = 1; i <= result.FieldCount(); ++i)
        if (result.GetFieldDefinitionByPos(i).DataType == ntBlob) held = false;
    std::unordered_map<Integer, std::vector<Byte>> groups;
    std::vector<Integer> changed;
    // The groups held in memory by the bytes of their search key: a row whose key bytes were found
    // before joins that group without another search of the index (the search would find the same
    // record; a key that merely compares equal is still searched).
    std::unordered_map<std::string, Integer> numbers;
    std::vector<Byte> key(size_t(std::max<Integer>(result.KeySize(), 1)), 0);
    const size_t keyLength = size_t(std::clamp<Integer>(result.ExactKeyLength(), 0, result.KeySize()));
    // A row whose group is held and known by the bytes of its grouping fields adds its values to the
    // group straight from the source records, where the columns allow it; the group's first rows are
    // built and found as before, which teaches the direct way the group of their key bytes.
    TDirectAggregates direct;
    const bool directly = held && MaxRows < 0 && direct.Prepare(*this, true);
    std::function<bool()> absorb;
    if (directly)
        absorb = [&] {
            Byte* group = direct.FindGroup();
            if (!group) return false;
            direct.Apply(group);
            return true;
        };
    Integer taken = 0;
    bool completed = RunSelectLoop(
        [&](Byte* row) {
            if (HitMaxRows(taken++)) return false;
            std::string bytes;
            if (held) {
                result.GetKeyValues(row, key.data());
                bytes.assign(reinterpret_cast<const char*>(key.data()), keyLength);
                auto known = numbers.find(bytes);
                if (known != numbers.end()) {
                    Byte* group = groups[known->second].data();
                    if (directly) direct.Remember(group);
                    GroupRecords(row, group);
                    return true;
                }
            }
            if (!result.ExactFind(row, fWorkRow.data())) {
                result.AppendRecord(row, false);
            } else if (!held) {
                GroupRecords(row, fWorkRow.data());
                result.ModifyRecord(fWorkRow.data(), true, false);
            } else {
                auto [group, added] = groups.try_emplace(result.GetPhysicalRecordNumber());
                if (added) {
                    group->second = fWorkRow;
                    changed.push_back(group->first);
                }
                numbers.emplace(std::move(bytes), group->first);
                if (directly) direct.Remember(group->second.data());
                GroupRecords(row, group->second.data());
            }
            return true;
        },
        absorb, directly && direct.AnyOrder(), directly ? &direct : nullptr);
    // The groups' keys never change, so each record is found again by its own.
    for (Integer number : changed) {
        std::vector<Byte>& group = groups[number];
        if (!result.ExactFind(group.data(), fWorkRow.data()) || result.GetPhysicalRecordNumber() != number)
            ExecuteError("Internal error: group record " + IntToStr(number) + " not found");
        result.ModifyRecord(group.data(), true, false);
    }
    if (!completed) return false;
    std::vector<Byte>& row = fWorkRow;
    if (HasRunSum) {
        result.SetIndexPos(0);
        result.SetToBegin();
        std::vector<Byte> running(row.size(), 0);
        bool first = true;
        while (result.GetNextRecord(row.data()) == ResultOK) {
            for (TResultField* column : ResultFields) {
                if (column->Calculation != rcRunSum) continue;
                const TFieldDefinition& field = result.GetFieldDefinitionByPos(column->ResultFieldNumber);
                Byte* own = row.data() + field.Offset;
                Byte* total = running.data() + field.Offset;
                if (first) {
                    if (own[0] != 0) std::memcpy(total, own, size_t(field.DataSize) + 1);
                    continue;
                }
                bool wasSet = total[0] != 0;
                if (own[0] != 0) {
                    if (!wasSet) {
                        std::memcpy(total, own, size_t(field.DataSize) + 1);
                    } else {
                        switch (field.DataType) {
                        case ntInteger:
                            WriteValue<Integer>(total + 1,
                                           WrapAdd(ReadValue<Integer>(total + 1), ReadValue<Integer>(own + 1)));
                            break;
                        case ntFloat:
                            WriteValue<double>(total + 1, ReadValue<double>(total + 1) + ReadValue<double>(own + 1));
                            break;
                        case ntBCD: {
                            Int64 sum = detail::TBCDToCurr(total + 1) + detail::TBCDToCurr(own + 1);
                            detail::CurrToTBCD(field.DataDecimals, detail::RoundCurr(field.DataDecimals, sum),
                                               total + 1);
                            break;
                        }
                        case ntLargeInt:
                            WriteValue<Int64>(total + 1, WrapAdd64(ReadValue<Int64>(total + 1), ReadValue<Int64>(own + 1)));
                            break;
                        default:
                            break;
                        }
                    }
                }
                if (wasSet) std::memcpy(own, total, size_t(field.DataSize) + 1);
            }
            first = false;
            result.ModifyRecord(row.data(), true, false);
        }
    }
    if (HasAvg || HasStdDev || HasAggregateExpressionColumns) {
        result.SetIndexName("GroupBy");
        result.SetToBegin();
        while (result.GetNextRecord(row.data()) == ResultOK) {
            CalculateGroupRecord(row.data());
            EvaluateAggregateResultFields(row.data());
            result.ModifyRecord(row.data(), true, false);
        }
    }
    if (HavingPresent && HavingExpression)
        DeleteResultRows([&](const Byte* record) { return !HavingRecord(record); });
    result.SetIndexPos(0);
    if (TopCount >= 0 && MergeQueries.Empty()) TrimResultRows(TopCount);
    return true;
}

bool TDataQuery::ExecuteSingleRowSelectQuery() {
    TDataCursor& result = *ResultCursor;
    fRow.assign(size_t(result.RecordSize()), 0);
    fWorkRow.assign(size_t(result.RecordSize()), 0);
    Byte* group = fWorkRow.data();
    result.ClearRecord(group);
    bool completed = true;
    if (SimpleFunctionResult) {
        TSourceTable* master = GetMasterSourceTable();
        TDataCursor& driver = *master->Cursor;
        TResultField* column = ResultFields[0];
        if (column->CountAll) {
            Integer count = driver.GetRecordCount();
            result.PutField(column->ResultFieldNumber, group, &count);
        } else {
            Byte previous = driver.IndexPos();
            driver.SetIndexPos(SimpleFunctionIndexPos);
            const TIndexDefinition& index = driver.GetIndexDefinition(SimpleFunctionIndexPos);
            bool descending =
                index.DescendingFields[0] != 0 || (index.Descending && CountKeyFields(index) == 1);
            bool fromStart = (column->Calculation == rcMin) != descending;
            Byte* record = master->CurrentRecord();
            if (!record) {
                master->InitializeCurRecordBuffer();
                record = master->CurrentRecord();
            }
            const TFieldDefinition& field = master->Field(column->SourceFieldNumber);
            if (fromStart)
                driver.SetToBegin();
            else
                driver.SetToEnd();
            for (;;) {
                Word code = fromStart ? driver.GetNextRecord(record) : driver.GetPriorRecord(record);
                if (code != ResultOK) break;
                if (record[0] != RecordInUse || record[field.Offset] == 0) continue;
                PopulateResultRecord(group);
                break;
            }
            driver.SetIndexPos(previous);
        }
    } else {
        bool first = true;
        // After the first row, which is built, the rows' values go straight into the one group where
        // the columns allow it.
        TDirectAggregates direct;
        const bool directly = !HasBlobResultColumns && direct.Prepare(*this, false);
        std::function<bool()> absorb;
        if (directly)
            absorb = [&] {
                Byte* known = direct.FindGroup();
                if (!known) return false;
                direct.Apply(known);
                return true;
            };
        completed = RunSelectLoop(
            [&](Byte* row) {
                if (first) {
                    std::memcpy(group, row, fRow.size());
                    first = false;
                    if (directly) direct.Remember(group);
                } else {
                    GroupRecords(row, group);
                }
                return true;
            },
            absorb, directly && direct.AnyOrder(), directly ? &direct : nullptr);
        if (first) {
            result.ClearRecord(group);
            for (TResultField* column : ResultFields) {
                if (column->Calculation != rcCount) continue;
                Integer zero = 0;
                result.PutField(column->ResultFieldNumber, group, &zero);
            }
        }
    }
    if (!completed) return false;
    CalculateGroupRecord(group);
    if (HasAggregateExpressionColumns) EvaluateAggregateResultFields(group);
    result.AppendRecord(group, false);
    FinishProgress();
    return true;
}

bool TDataQuery::ExecuteIdentityQuery() {
    TDataCursor& result = *ResultCursor;
    std::vector<Byte> row(size_t(result.RecordSize()), 0);
    Integer identity = GetDataSession().LastAutoIncValue;
    result.PutField(1, row.data(), &identity);
    result.AppendRecord(row.data(), false);
    return true;
}

// --- Merging
// ---------------------------------------------------------------------------------------------------

void TDataQuery::AddMergeIndex(TMergeType mergeType) {
    TIndexDefinition index{};
    index.SetName("Merge");
    index.KeyFields[0] = RecordHashKeyField;
    index.FieldCount = 1;
    index.Compression = icDuplicateByte;
    index.NoKeyStatistics = 1;
    bool unique = mergeType == mtUnion || mergeType == mtIntersect || mergeType == mtExcept;
    index.Unique = unique ? 1 : 0;
    // A unique index over rows that repeat a hash keeps one of them: the merge without ALL leaves no
    // duplicates of the first result either.
    ResultCursor->AddSecondaryIndex(index, unique);
    ResultCursor->SetIndexName("Merge");
}

void TDataQuery::RemoveMergeIndex() {
    TDataCursor& result = *ResultCursor;
    for (Integer slot = 1; slot <= result.GetIndexCount(); ++slot)
        if (SameText(result.GetIndexDefinition(slot).Name(), "Merge")) {
            result.SetIndexPos(0);
            result.DeleteIndex("Merge");
            break;
        }
    result.SetIndexPos(0);
}

void TDataQuery::ExecuteMerge() {
    if (MergeQueries.Empty()) return;
    TDataCursor& result = *ResultCursor;
    result.ForceRefresh();
    std::vector<Byte> row(size_t(result.RecordSize()), 0);
    std::vector<Byte> found(row.size(), 0);
    Integer visible = VisibleResultFieldCount();
    // The working columns have served the groups; cleared, they leave the rows' hashes to the columns shown.
    bool hidden = false;
    for (Integer i = 1; i <= result.FieldCount(); ++i)
        if (i > visible && Word(i) != IntersectMarkField) hidden = true;
    if (hidden) {
        result.SetIndexPos(0);
        result.SetToBegin();
        while (result.GetNextRecord(row.data()) == ResultOK) {
            for (Integer i = visible + 1; i <= result.FieldCount(); ++i)
                if (Word(i) != IntersectMarkField) result.PutField(i, row.data(), nullptr);
            result.ModifyRecord(row.data(), true, false);
        }
    }
    TMergeType last = MergeQueries.Last()->MergeType;
    Word mark = IntersectMarkField;
    auto marked = [&](const Byte* record) {
        return mark != 0 && record[result.GetFieldDefinitionByPos(mark).Offset] != 0;
    };
    for (TDataQuery* merge : MergeQueries) {
        TMergeType type = merge->MergeType;
        bool intersect = type == mtIntersect || type == mtIntersectAll;
        if (intersect && mark != 0) {
            // Each INTERSECT keeps the rows that match its own query: earlier marks are cleared.
            result.SetIndexPos(0);
            result.SetToBegin();
            while (result.GetNextRecord(row.data()) == ResultOK) {
                if (!marked(row.data())) continue;
                result.PutField(mark, row.data(), nullptr);
                result.ModifyRecord(row.data(), true, false);
            }
        }
        bool indexed = !(type == mtUnionAll && last == mtUnionAll);
        if (indexed) AddMergeIndex(type);
        TDataCursor& source = *merge->ResultCursor;
        std::vector<Byte> sourceRow(size_t(source.RecordSize()), 0);
        source.SetToBegin();
        while (source.GetNextRecord(sourceRow.data()) == ResultOK) {
            if (sourceRow[0] != RecordInUse) continue;
            result.ClearRecord(row.data());
            for (Integer k = 1; k <= visible; ++k) {
                const TFieldDefinition& from = source.GetFieldDefinitionByPos(k);
                const TFieldDefinition& to = result.GetFieldDefinitionByPos(k);
                if (from.Calculated) source.CalculateExpressionFields(sourceRow.data());
                if (sourceRow[from.Offset] == 0) continue;
                if (from.DataType == ntBlob || to.DataType == ntBlob) {
                    if (from.DataType != ntBlob || to.DataType != ntBlob)
                        ExecuteError(
                            "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
                            "operation");
                    TExpToken value;
                    ReadCursorField(source, k, sourceRow.data(), &value);
                    Integer length = from.SubType == sbMemo ? value.DataSize - 1 : value.DataSize;
                    StoreResultBlob(Word(k), row.data(), value.Value(), std::max<Integer>(length, 0), false);
                    continue;
                }
                TValue buffer{};
                std::memcpy(buffer.Bytes, sourceRow.data() + from.Offset + 1, from.DataSize);
                if (from.DataType != to.DataType &&
                    !ConvertExpression(from.DataType, from.DataSize, from.DataDecimals, to.DataType,
                                       to.DataSize, to.DataDecimals, buffer.Bytes))
                    ExecuteError(
                        "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
                        "operation");
                if (from.DataType == ntBCD && to.DataType == ntBCD) RepackDecimal(to, buffer.Bytes);
                result.PutField(k, row.data(), buffer.Bytes);
            }
            if (type != mtUnionAll) SetRowHash(row.data());
            switch (type) {
            case mtUnion:
                if (!result.ExactFind(row.data(), nullptr)) result.AppendRecord(row.data(), false, false);
                break;
            case mtUnionAll:
                result.AppendRecord(row.data(), false);
                break;
            case mtIntersect:
                if (result.ExactFind(row.data(), found.data()) && !marked(found.data())) {
                    Word on = 1;
                    result.PutField(mark, found.data(), &on);
                    result.ModifyRecord(found.data(), true, false);
                }
                break;
            case mtIntersectAll: {
                if (!result.ExactFind(row.data(), found.data())) break;
                // Back to the first row of the hash, then on to the first one not marked yet.
                while (result.GetPriorRecord(found.data()) == ResultOK &&
                       std::memcmp(found.data() + 9, row.data() + 9, 16) == 0) {
                }
                while (result.GetNextRecord(found.data()) == ResultOK &&
                       std::memcmp(found.data() + 9, row.data() + 9, 16) == 0) {
                    if (marked(found.data())) continue;
                    Word on = 1;
                    result.PutField(mark, found.data(), &on);
                    result.ModifyRecord(found.data(), true, false);
                    break;
                }
                break;
            }
            case mtExcept:
            case mtExceptAll:
                if (result.ExactFind(row.data(), found.data())) result.DeleteRecord(found.data(), false);
                break;
            default:
                break;
            }
        }
        if (intersect) DeleteResultRows([&](const Byte* record) { return !marked(record); });
        if (indexed) RemoveMergeIndex();
        result.SetIndexPos(0);
    }
    if (TopCount >= 0) TrimResultRows(TopCount);
}
