// The statements that change tables: INSERT with values or from a sub-select, UPDATE and DELETE, which
// walk rows under a transaction of their own when the caller has none and commit it in steps; and the
// table and index statements, which hand the prepared definitions to one cursor operation each.

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <unordered_set>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_tree_helpers.h"
#include "engine/storage/buffer_arena.h"
#include "engine/storage/data_engine.h"
#include "platform/rtl/sysutils.h"

using namespace sql_detail;

namespace {

// Values of INSERT ... VALUES name no column.
const TExpFieldCallback& NoColumnsCallback() {
    static const TExpFieldCallback callback = [](void*, const Byte*, TExpToken* field) {
        field->IsNull = true;
        return true;
    };
    return callback;
}

// The values of an insert from a sub-select read the sub-query's result row, or, for a live sub-query,
// the current row of its table.
const TExpFieldCallback& SubSelectValueCallback() {
    static const TExpFieldCallback callback = [](void* context, const Byte* record, TExpToken* field) {
        auto* query = static_cast<TDataQuery*>(context);
        if (BoundTable(field)) return query->EvaluateExpressionFieldData(record, field);
        return query->EvaluateResultFieldData(record, field);
    };
    return callback;
}

Integer RecordIDOfRow(const Byte* record) {
    Integer id;
    std::memcpy(&id, record + 5, sizeof id);
    return id;
}

} // namespace

// --- Columns and values ------------------------------------------------------------------------------------

void TDataQuery::AddAllUpdateFields(TSourceTable* table, Integer& position, Integer line, Integer column) {
    TDataCursor& cursor = *table->Cursor;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        if (field_mapping::Hidden(field) || field.Calculated) continue;
        auto* update = new TUpdateField(this);
        update->FieldName = field.Name();
        update->ColumnText = field.Name();
        auto* token = NewQueryToken(this, etFIELD);
        token->FieldName = field.Name();
        token->Text = field.Name();
        token->Line = line;
        token->Column = column;
        update->Expression.reset(token);
        UpdateFields.Insert(position++, update);
    }
}

void TDataQuery::VerifyUpdateFields(bool allowAllColumns) {
    TSourceTable* target = GetMasterSourceTable();
    for (Integer i = 0; i < UpdateFields.Count();) {
        TUpdateField* field = UpdateFields[i];
        TExpToken* token = field->Expression.get();
        if (field->FieldName == "*") {
            if (!allowAllColumns ||
                (!field->TableQualifier.empty() && !FindSourceTable(field->TableQualifier)))
                Verifier().ExpectedTokenTypesError(token, TokenKindBit(etFIELD));
            Integer line = token->Line, column = token->Column;
            delete UpdateFields.Extract(i);
            // The new columns are looked up like written ones.
            Integer at = i;
            AddAllUpdateFields(target, at, line, column);
            continue;
        }
        Word number = 0;
        TSourceTable* table = FindSourceTableForField(field->TableQualifier, field->FieldName, number, false);
        if (!table || number == 0) Verifier().ExpectedTokenTypesError(token, TokenKindBit(etFIELD));
        if (table != target)
            Verifier().GeneralError(token,
                                    "Only columns from the table being updated can be assigned a value");
        const TFieldDefinition& definition = target->Field(number);
        field->SourceTable = target;
        field->FieldName = definition.Name();
        field->FieldNumber = number;
        field->DataType = definition.DataType;
        field->SubType = definition.SubType;
        field->DataSize = definition.DataSize;
        field->Decimals = definition.DataDecimals;
        token->FieldName = definition.Name();
        BindFieldToken(token, target, number, definition);
        ++i;
    }
    Integer columns = UpdateFields.Count(), values = UpdateValues.Count();
    if (columns != values && columns > 0) {
        TUpdateField* at = columns < values ? UpdateFields[columns - 1] : UpdateFields[values];
        Verifier().GeneralError(at->Expression.get(),
                                "The number of columns must match match the number of values");
    }
    for (TUpdateField* field : UpdateFields)
        if (field->DataType == ntBlob) HasBlobResultColumns = true;
}

void TDataQuery::VerifyUpdateValues(bool verify) {
    (void)verify;
    TExpressionVerifier& verifier = Verifier();
    bool insertSelect = StatementKind == skInsert && !SubQueries.Empty();
    if (!insertSelect) {
        for (TUpdateValue* value : UpdateValues) {
            if (StatementKind == skInsert)
                verifier.SetFieldCallback(this, [](void*, TExpToken*) { return false; });
            else
                verifier.SetFieldCallback(this, WhereFieldCallback());
            verifier.CallbackQuery = this;
            verifier.VerifyExpression(value->Expression.get(), false, true);
        }
    }
    for (Integer i = 0; i < UpdateFields.Count() && i < UpdateValues.Count(); ++i) {
        TExpToken* column = UpdateFields[i]->Expression.get();
        TExpToken* value = UpdateValues[i]->Expression.get();
        verifier.VerifyDateTimeLiteral(column, value);
        if (value->DataType == 0) continue;
        if (column->DataType == ntBlob || value->DataType == ntBlob) {
            bool text = value->DataType == ntString || value->DataType == ntBlob;
            if (!(column->DataType == ntBlob &&
                  (text || value->DataType == ntBytes || value->DataType == ntVarBytes)) &&
                !(value->DataType == ntBlob && column->DataType == ntString))
                verifier.CheckBinaryTypes(eoEQ, column, value, false);
            continue;
        }
        verifier.CheckBinaryTypes(eoEQ, column, value, false);
    }
}

// The check of the values against their columns looks at types alone (a NULL value is not compared, so
// a value checked while NULL is checked again once it has one). An INSERT whose values are each a lone
// parameter or literal, executed again with values of the types its last full check passed, repeats
// only the conversion of a text given for a date or time column, whose value moves with each execution;
// any other statement, or other types, gets the full check.
void TDataQuery::VerifyExecutionValues() {
    const Integer pairs = std::min(UpdateFields.Count(), UpdateValues.Count());
    if (fValuesChecked && fCheckedValues.size() == std::size_t(pairs)) {
        bool same = true;
        for (Integer i = 0; i < pairs && same; ++i) {
            const TExpToken* column = UpdateFields[i]->Expression.get();
            const TExpToken* value = UpdateValues[i]->Expression.get();
            const TCheckedValue& checked = fCheckedValues[std::size_t(i)];
            same = column->DataType == checked.ColumnType && column->SubType == checked.ColumnSubType &&
                   value->DataType == checked.ValueType && value->SubType == checked.ValueSubType &&
                   (value->IsNull || !checked.CheckedNull);
        }
        if (same) {
            for (Integer i = 0; i < pairs; ++i)
                if (fCheckedValues[std::size_t(i)].DateText)
                    Verifier().VerifyDateTimeLiteral(UpdateFields[i]->Expression.get(),
                                                     UpdateValues[i]->Expression.get());
            return;
        }
    }
    fValuesChecked = false;
    bool bare = StatementKind == skInsert && SubQueries.Empty() && UpdateFields.Count() == UpdateValues.Count();
    for (Integer i = 0; i < UpdateValues.Count() && bare; ++i) {
        const TExpToken* value = UpdateValues[i]->Expression.get();
        bare = value && value->TokenType == etCONST;
    }
    for (Integer i = 0; i < pairs && bare; ++i)
        bare = UpdateFields[i]->Expression.get() != nullptr;
    // Taken before the check, which turns a date text into a date.
    std::vector<TCheckedValue> seen;
    if (bare) {
        seen.resize(std::size_t(pairs));
        for (Integer i = 0; i < pairs; ++i) {
            const TExpToken* column = UpdateFields[i]->Expression.get();
            const TExpToken* value = UpdateValues[i]->Expression.get();
            seen[std::size_t(i)] = {column->DataType, column->SubType,  value->DataType,
                                    value->SubType,   value->IsNull,
                                    (column->DataType == ntDate || column->DataType == ntTime || column->DataType == ntTimeStamp) &&
                                        value->DataType == ntString};
        }
    }
    VerifyUpdateValues(true);
    if (bare) {
        fCheckedValues = std::move(seen);
        fValuesChecked = true;
    }
}

void TDataQuery::ProcessSubSelectUpdateValues() {
    TDataQuery* sub = SubQueries.First();
    FreeUpdateValues();
    for (TResultField* column : sub->ResultFields) {
        if (column->ExtractedAggregate) continue;
        auto* value = new TUpdateValue(this);
        value->ValueText = column->ExpressionText;
        if (sub->LiveResult) {
            value->Expression.reset(CopyExpressionTokens(column->Expression.get()));
        } else {
            TExpToken* token = NewQueryToken(sub, etFIELD);
            token->TableName = column->TableQualifier;
            token->FieldNumber = column->ResultFieldNumber;
            token->FieldName = column->DisplayLabel;
            token->Text = column->DisplayLabel;
            token->DataType = column->AccumulatorDataType;
            token->SubType = column->AccumulatorSubType;
            token->DataSize = column->AccumulatorDataSize;
            token->Decimals = column->AccumulatorDecimals;
            if (const TExpToken* at = GetLeftMostToken(column->Expression.get())) {
                token->Line = at->Line;
                token->Column = at->Column;
            }
            value->Expression.reset(token);
        }
        UpdateValues.Add(value);
    }
}

// Evaluates the value and writes it into the column of the record: NULL, a BLOB written whole, or a value
// converted to the column's type.
void TDataQuery::PutUpdateValue(TUpdateField* field, TUpdateValue* value, Byte* record, bool update) {
    TExpToken* expression = value->Expression.get();
    if (StatementKind == skInsert && SubQueries.Empty())
        EvaluateExpressionToken(expression, nullptr, this, NoColumnsCallback(), LocaleID);
    else if (StatementKind == skInsert)
        EvaluateExpressionToken(expression, record, this, SubSelectValueCallback(), LocaleID);
    else
        EvaluateExpressionToken(expression, nullptr, this, QueryEvaluationCallback(), LocaleID);
    TSourceTable* target = GetMasterSourceTable();
    TDataCursor& cursor = *target->Cursor;
    Byte* row = target->CurrentRecord();
    Integer position = target->PositionOf(field->FieldNumber);
    const TFieldDefinition& definition = cursor.GetFieldDefinitionByPos(position);
    if (definition.DataType == ntBlob) {
        cursor.OpenBlob(position, row, BlobOpenReadWrite);
        cursor.TruncateBlob(position, row, 0);
        if (expression->IsNull) return;
        bool text = expression->DataType == ntString ||
                    (expression->DataType == ntBlob && expression->SubType == sbMemo);
        Integer length = text ? std::max<Integer>(expression->DataSize - 1, 0) : expression->DataSize;
        if (expression->DataType == ntString)
            length = Integer(strnlen(reinterpret_cast<const char*>(expression->Value()), size_t(length)));
        if (length > 0) cursor.PutBlob(position, row, 0, expression->Value(), length);
        return;
    }
    if (expression->IsNull) {
        cursor.PutField(position, row, nullptr);
        return;
    }
    if (expression->DataType == ntBCD && definition.DataType == ntBCD) {
        // A decimal goes into the column in the column's scale: a value read or computed with more
        // decimals is rounded to it, so the column never holds digits its scale does not show (nor
        // compares unequal to the value it shows).
        Byte packed[BCDRecordSize];
        detail::CurrToTBCD(definition.DataDecimals, detail::TBCDToCurr(expression->Value()), packed);
        cursor.PutField(position, row, packed);
        return;
    }
    if (expression->DataType == definition.DataType && expression->DataSize == definition.DataSize &&
        definition.DataType != ntString) {
        // Already the column's type and size: stored as it is.
        cursor.PutField(position, row, expression->Value());
        return;
    }
    if (expression->DataType == ntString && definition.DataType == ntString && expression->SubType != sbWide &&
        definition.SubType != sbWide) {
        // A text that ends within its own bytes, and within what the conversion buffer below would take of
        // it, is written from where it lies: the column reads it up to that end as it would read the copy.
        const Integer bound = std::min({expression->DataSize, expression->ValueCapacity(), ConvertBufferSize - 1});
        if (bound > 0 && std::memchr(expression->Value(), 0, size_t(bound))) {
            cursor.PutField(position, row, expression->Value());
            return;
        }
    }
    // One conversion buffer serves every value of the statement.
    std::vector<Byte>& buffer = fValueBuffer;
    buffer.assign(size_t(std::max<Integer>(std::max<Integer>(expression->DataSize, definition.DataSize),
                                           ConvertBufferSize)) +
                      8,
                  0);
    std::memcpy(buffer.data(), expression->Value(),
                size_t(std::min<Integer>(expression->DataSize, ConvertBufferSize)));
    if (expression->DataType == ntString) buffer[ConvertBufferSize - 1] = 0;
    if (expression->DataType != definition.DataType &&
        !ConvertExpression(expression->DataType, expression->DataSize, expression->Decimals,
                           definition.DataType, definition.DataSize, definition.DataDecimals, buffer.data()))
        ExecuteError("Internal error: type mismatch between column " + field->FieldName +
                     " and constant value " + value->ValueText +
                     (update ? " in UPDATE statement" : " in INSERT statement"));
    cursor.PutField(position, row, buffer.data());
}

// --- Implicit transactions ---------------------------------------------------------------------------------

void TDataQuery::StartImplicitTransaction(TSourceTable* target) {
    fTransactionTarget = target;
    fTransactionDatabase = target->Database;
    fImplicitTransaction = false;
    fChangedRows = 0;
    RowsAffected = 0;
    if (fTransactionDatabase->InTransaction()) return;
    if (!CommitIntervalGiven) {
        TDataEngine& engine = GetDataSession().Engine();
        Integer size = std::max<Integer>(target->Cursor->Table()->DataFile().GetRecordSize(), 1);
        CommitInterval =
            std::min<Integer>(2 * engine.MaxTableDataBufferSize / size, engine.MaxTableDataBufferCount);
    }
    if (!TransactionTables) TransactionTables.emplace();
    TransactionTables->clear();
    TransactionTables->push_back(target->TableName);
    fTransactionDatabase->StartTransaction(false, *TransactionTables);
    fImplicitTransaction = true;
}

void TDataQuery::CountChangedRow() {
    ++fChangedRows;
    // An interval of 0, given or derived for a record larger than twice the buffer size, commits every row.
    Integer interval = std::max<Integer>(CommitInterval, 1);
    if (fImplicitTransaction) {
        if (fChangedRows % interval == 0) {
            if (fKeyRemovals) fKeyRemovals->FlushKeyRemovals();
            fTransactionDatabase->CommitTransaction(Flush, false);
            fTransactionTarget->Cursor->TakeOverUpdateStamps();
            RowsAffected = fChangedRows;
        }
        return;
    }
    RowsAffected = fChangedRows;
    if (CommitIntervalGiven && fChangedRows % interval == 0) {
        if (fKeyRemovals) fKeyRemovals->FlushKeyRemovals();
        fTransactionDatabase->CommitTransaction(Flush, false);
        fTransactionTarget->Cursor->TakeOverUpdateStamps();
    }
}

void TDataQuery::FinishChangedRows(bool aborted) {
    if (aborted) {
        RollbackImplicitTransaction();
        return;
    }
    if (fImplicitTransaction) {
        fImplicitTransaction = false;
        fTransactionDatabase->CommitTransaction(Flush, true);
    }
    RowsAffected = fChangedRows;
    FinishProgress();
}

void TDataQuery::RollbackImplicitTransaction() {
    if (!fImplicitTransaction) return;
    fImplicitTransaction = false;
    if (fTransactionDatabase->InTransaction()) fTransactionDatabase->RollbackTransaction();
}

// --- INSERT, UPDATE, DELETE
// ----------------------------------------------------------------------------------

void TDataQuery::ExecuteInsertQuery() {
    RowsAffected = 0;
    TSourceTable* target = GetMasterSourceTable();
    TDataCursor& cursor = *target->Cursor;
    if (target->RecordBuffer.empty()) target->InitializeCurRecordBuffer();
    Byte* row = target->CurrentRecord();
    cursor.InitRecord(row);
    try {
        for (Integer i = 0; i < UpdateFields.Count(); ++i)
            PutUpdateValue(UpdateFields[i], UpdateValues[i], row, false);
        cursor.AppendRecord(row);
    } catch (...) {
        cursor.FreeAllBlobs(true);
        throw;
    }
    cursor.FreeAllBlobs(true);
    RowsAffected = 1;
}

namespace {

// A value of INSERT ... SELECT that is a column of the sub-select stored as it is: the column's bytes
// go from the row read to the row written without an evaluation, as the evaluation would put them.
struct TDirectValue {
    enum TKind { kNone, kBytes, kText } Kind = kNone;
    Integer Target = 0;               // the column's position in the written row
    const TFieldDefinition* From = nullptr; // the column read
};

bool AutoIncrement(const TFieldDefinition& field) {
    return field.DataType == ntInteger && field.SubType == sbAutoInc;
}

// The layout a row read can be written in as the table stores it, when its fields are as the
// column-wise copy would leave them (CanonicalRecord): each column of the written table, and no other,
// takes the column read at the same place of a record of the same size (type, subtype, size and scale
// alike), with nothing the write would add: no BLOB, calculated or auto-increment field, no change of
// character case. Its fields in the order of their places, and the bytes between and after them.
struct TWholeRecords {
    // What a field's bytes are checked for, kept apart from the field definitions so that the check of
    // each record reads a short array.
    enum TKind : Byte { kPlain, kBoolean, kText, kFixedText };
    struct TField {
        Integer Offset; // of the null flag; the data follows it
        Integer Size;   // of the data
        TKind Kind;
    };
    std::vector<TField> Fields;
    std::vector<std::pair<Integer, Integer>> Gaps; // from, to (exclusive)
    // The same fields by what their check needs: the null flags of the plain fields (a record whose plain
    // fields are all present needs only those looked at), the texts of at most 64 bytes with the bits of
    // their bytes, and the rest.
    struct TShortText {
        Integer Offset;
        Integer Size;
        std::uint64_t Bits; // one for each byte of the data
        bool Trimmed;       // not of fixed length: no trailing blank
    };
    std::vector<Integer> PlainFlags;
    std::vector<TShortText> ShortTexts;
    std::vector<TField> Others;
};

bool CopiesWholeRecords(const TDataCursor& from, const TDataCursor& to, const std::vector<TDirectValue>& direct,
                        TWholeRecords& layout) {
    const Integer size = to.Table()->DataFile().GetRecordSize();
    if (from.RecordSize() != size || to.RecordSize() != size || from.Table()->DataFile().GetRecordSize() != size ||
        from.HasCalculatedFields() || to.HasCalculatedFields() || from.Table()->HasBlobs() || to.Table()->HasBlobs() ||
        Integer(direct.size()) != to.FieldCount())
        return false;
    std::vector<bool> taken(direct.size() + 1, false);
    for (const TDirectValue& value : direct) {
        if (value.Kind == TDirectValue::kNone || value.Target < 1 || value.Target > to.FieldCount() ||
            taken[std::size_t(value.Target)])
            return false;
        taken[std::size_t(value.Target)] = true;
        const TFieldDefinition& read = *value.From;
        const TFieldDefinition& written = to.GetFieldDefinitionByPos(value.Target);
        if (read.Offset != written.Offset || read.DataType != written.DataType || read.SubType != written.SubType ||
            read.DataSize != written.DataSize || read.DataDecimals != written.DataDecimals ||
            AutoIncrement(written) || (written.DataType == ntString && written.CharCase != 0))
            return false;
    }
    std::vector<const TFieldDefinition*> fields;
    for (Integer i = 1; i <= to.FieldCount(); ++i)
        fields.push_back(&to.GetFieldDefinitionByPos(i));
    std::sort(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->Offset < b->Offset; });
    layout = TWholeRecords();
    Integer end = RecordHeaderSize;
    for (const TFieldDefinition* field : fields) {
        if (field->Offset < end) return false;
        if (field->Offset > end) layout.Gaps.emplace_back(end, field->Offset);
        end = field->Offset + 1 + field->DataSize;
        const TWholeRecords::TKind kind = field->DataType == ntBoolean ? TWholeRecords::kBoolean
                                          : field->DataType != ntString ? TWholeRecords::kPlain
                                          : field->SubType == sbFixed   ? TWholeRecords::kFixedText
                                                                        : TWholeRecords::kText;
        layout.Fields.push_back({field->Offset, field->DataSize, kind});
        if (kind == TWholeRecords::kPlain) {
            layout.PlainFlags.push_back(field->Offset);
        } else if (kind != TWholeRecords::kBoolean && field->DataSize <= 64) {
            const std::uint64_t bits = field->DataSize == 64 ? ~std::uint64_t(0)
                                                            : (std::uint64_t(1) << field->DataSize) - 1;
            layout.ShortTexts.push_back({field->Offset, field->DataSize, bits, kind == TWholeRecords::kText});
        } else {
            layout.Others.push_back(layout.Fields.back());
        }
    }
    if (end > size) return false;
    if (end < size) layout.Gaps.emplace_back(end, size);
    return true;
}

// The eight bytes that end at end, as one word read low byte first. The ranges checked below lie in a
// record past its header, so the word never starts before the record.
static_assert(RecordHeaderSize >= 8, "a word ending in a field or gap starts within the record");
inline std::uint64_t WordEndingAt(const Byte* end) {
    std::uint64_t word;
    std::memcpy(&word, end - 8, sizeof word);
    return word;
}

// Whether the bytes (of a record, past its header) are all zero, looked at eight at a time; a last piece
// shorter than a word is the top of the word that ends with it.
bool AllZero(const Byte* bytes, std::size_t count) {
    std::uint64_t any = 0;
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        any |= word;
    }
    if (at < count) any |= WordEndingAt(bytes + count) >> (8 * (8 - (count - at)));
    return any == 0;
}

// The length of a text (of a record, past its header) that ends within its field with nothing but zeros
// after its end, looked at eight bytes at a time; -1 when the field holds no end or something follows it.
std::ptrdiff_t TextEndedByZeros(const Byte* data, std::size_t size) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words are read low byte first");
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    for (std::size_t at = 0; at < size; at += 8) {
        const std::size_t here = std::min<std::size_t>(8, size - at);
        std::uint64_t word;
        if (here == 8)
            std::memcpy(&word, data + at, sizeof word);
        else // the field's last bytes, zeros shifted in above them
            word = WordEndingAt(data + size) >> (8 * (8 - here));
        // The lowest flagged byte is the first zero byte (bytes above it may be flagged wrongly).
        const std::uint64_t zeros = (word - Ones) & ~word & Highs;
        if (zeros == 0) continue;
        const unsigned first = unsigned(__builtin_ctzll(zeros)) / 8;
        if (first >= here) return -1; // only the zeros shifted in: the field holds no end
        if ((word >> (8 * first)) != 0 || !AllZero(data + at + here, size - at - here)) return -1;
        return std::ptrdiff_t(at + first);
    }
    return -1;
}

// The zero bytes among the count (at most 64) bytes from bytes on, bit i for bytes[i], looked at sixteen
// at a time; the last sixteen are those that end with the count, which for a count below sixteen start
// before the bytes, within the record (the bytes checked lie past its header).
static_assert(RecordHeaderSize >= 16, "sixteen bytes ending in a field or gap start within the record");
inline std::uint64_t ZeroBytes(const Byte* bytes, std::size_t count) {
#if !defined(__SSE2__)
    std::uint64_t bits = 0;
    for (std::size_t at = 0; at < count; ++at)
        bits |= std::uint64_t(bytes[at] == 0) << at;
    return bits;
#else
    const __m128i zero = _mm_setzero_si128();
    auto zeros = [&](const Byte* at) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, zero))));
    };
    if (count <= 16) return zeros(bytes + count - 16) >> (16 - count);
    std::uint64_t bits = 0;
    for (std::size_t at = 0; at + 16 < count; at += 16)
        bits |= zeros(bytes + at) << at;
    return bits | zeros(bytes + count - 16) << (count - 16);
#endif
}

// One field of the record as CanonicalRecord looks at it.
bool CanonicalField(const Byte* record, const TWholeRecords::TField& field) {
    const Byte* data = record + field.Offset + 1;
    const std::size_t size = std::size_t(field.Size);
    const Byte flag = record[field.Offset];
    if (flag == 0) return AllZero(data, size);
    if (flag != 1) return false;
    switch (field.Kind) {
    case TWholeRecords::kPlain:
        return true;
    case TWholeRecords::kBoolean: {
        Word value;
        std::memcpy(&value, data, sizeof value);
        return value <= 1;
    }
    case TWholeRecords::kText:
    case TWholeRecords::kFixedText: {
        const std::ptrdiff_t length = TextEndedByZeros(data, size);
        return length > 0 && length < std::ptrdiff_t(ConvertBufferSize) &&
               !(field.Kind == TWholeRecords::kText && data[length - 1] == ' ');
    }
    }
    return false;
}

// Whether the record's fields are what writing them column by column would leave: a null field with
// zero data, a present one flagged 1 with its value as it stands (a boolean 0 or 1; a text ended
// within its field, followed by zeros, not empty, without trailing blanks unless of fixed length); and
// nothing between and after them.
bool CanonicalRecord(const Byte* record, const TWholeRecords& layout) {
    for (const auto& [from, to] : layout.Gaps)
        if (!AllZero(record + from, std::size_t(to - from))) return false;
    // A present plain field holds any value: when every flag says present, the plain fields are done.
    unsigned absent = 0;
    for (const Integer flag : layout.PlainFlags)
        absent |= record[flag] ^ 1u;
    if (absent != 0)
        for (const TWholeRecords::TField& field : layout.Fields)
            if (field.Kind == TWholeRecords::kPlain && !CanonicalField(record, field)) return false;
    for (const TWholeRecords::TShortText& text : layout.ShortTexts) {
        const Byte* data = record + text.Offset + 1;
        const Byte flag = data[-1];
        if (flag != 1) {
            if (flag != 0 || !AllZero(data, std::size_t(text.Size))) return false;
            continue;
        }
        // A text ended within its field, not empty, with every byte from its end on zero.
        const std::uint64_t zeros = ZeroBytes(data, std::size_t(text.Size));
        if (zeros == 0 || (zeros & 1) != 0) return false;
        const unsigned length = unsigned(__builtin_ctzll(zeros));
        if (zeros != (text.Bits & (~std::uint64_t(0) << length)) || (text.Trimmed && data[length - 1] == ' '))
            return false;
    }
    for (const TWholeRecords::TField& field : layout.Others)
        if (!CanonicalField(record, field)) return false;
    return true;
}

} // namespace

void TDataQuery::ExecuteSubSelectInsertQuery() {
    TDataQuery* sub = SubQueries.First();
    TSourceTable* target = GetMasterSourceTable();
    TDataCursor& cursor = *target->Cursor;
    TDataCursor& source = *sub->ResultCursor;
    if (target->RecordBuffer.empty()) target->InitializeCurRecordBuffer();
    TSourceTable* live = sub->LiveResult ? sub->GetMasterSourceTable() : nullptr;
    if (live) live->InitializeCurRecordBuffer();
    std::vector<Byte> subRow(size_t(source.RecordSize()), 0);
    Byte* read = live ? live->CurrentRecord() : subRow.data();
    Byte* row = target->CurrentRecord();
    // The values that read one column of the row read (the live table's record, or the sub-query's
    // result row) into a column of the same type and size, or text into text.
    std::vector<TDirectValue> direct(size_t(UpdateFields.Count()));
    for (Integer i = 0; i < UpdateFields.Count() && i < UpdateValues.Count(); ++i) {
        const TExpToken* value = UpdateValues[i]->Expression.get();
        if (!value || value->TokenType != etFIELD) continue;
        TDataCursor* from = nullptr;
        Integer position = 0;
        if (live && BoundTable(value) == live) {
            from = live->Cursor;
            position = live->PositionOf(value->FieldNumber);
        } else if (!live && !BoundTable(value) && QueryOfToken(value) == sub) {
            from = sub->ResultCursor;
            position = value->FieldNumber;
        }
        if (!from || position < 1 || position > from->FieldCount()) continue;
        Integer to = target->PositionOf(UpdateFields[i]->FieldNumber);
        if (to < 1 || to > cursor.FieldCount()) continue;
        const TFieldDefinition& read = from->GetFieldDefinitionByPos(position);
        const TFieldDefinition& written = cursor.GetFieldDefinitionByPos(to);
        if (read.DataType == ntBlob || written.DataType == ntBlob || read.Calculated || written.Calculated ||
            value->DataType != read.DataType)
            continue;
        TDirectValue& entry = direct[size_t(i)];
        if (read.DataType == ntString && written.DataType == ntString) {
            entry = {TDirectValue::kText, to, &read};
        } else if (read.DataType != ntString && read.DataType == written.DataType &&
                   read.DataSize == written.DataSize && value->DataSize == written.DataSize &&
                   (read.DataType != ntBCD || read.DataDecimals == written.DataDecimals)) {
            entry = {TDirectValue::kBytes, to, &read};
        }
    }
    auto putValue = [&](Integer i) {
        const TDirectValue& entry = direct[size_t(i)];
        if (entry.Kind == TDirectValue::kNone) {
            PutUpdateValue(UpdateFields[i], UpdateValues[i], read, false);
            return;
        }
        const Byte* from = read + entry.From->Offset;
        if (from[0] == 0) {
            cursor.PutField(entry.Target, row, nullptr);
        } else if (entry.Kind == TDirectValue::kBytes) {
            cursor.PutField(entry.Target, row, from + 1);
        } else {
            // The text up to its end, at most the 512 characters a value holds.
            char text[ConvertBufferSize + 1];
            const size_t length = std::min<size_t>(
                strnlen(reinterpret_cast<const char*>(from + 1), size_t(entry.From->DataSize)), ConvertBufferSize - 1);
            std::memcpy(text, from + 1, length);
            text[length] = 0;
            cursor.PutField(entry.Target, row, text);
        }
    };
    // Rows whose stored record the table would store again field for field are copied whole, digest
    // and all (the digest covers the fields only); the others are built column by column.
    TWholeRecords layout;
    const bool whole = live && CopiesWholeRecords(source, cursor, direct, layout);
    // The rows are stored in batches, which never cross a step of the commit interval, unless a BLOB
    // value is open on the target's row while it is written or the table gives auto-increment values
    // (which change a record after the digest computed here): those go one by one.
    bool batches = !HasBlobResultColumns && !cursor.Table()->HasBlobs();
    for (Integer i = 1; batches && i <= cursor.FieldCount(); ++i)
        if (AutoIncrement(cursor.GetFieldDefinitionByPos(i))) batches = false;
    const size_t size = size_t(cursor.RecordSize());
    // Rows taken whole without an order asked for, when the whole source goes into the table as one
    // batch (up to 32 MB of rows, within one step of the commit interval), come in the file's order,
    // straight from its pages into the batch, rather than one by one along an index: their keys are then
    // sorted once and added in order. Smaller batches of rows in file order would give each batch's keys
    // all over the index, so those go along the index as before. The room is not cleared: every row is
    // read in before it is used (untouched, the room of a batch that stays small costs no memory).
    const Integer sourceRows = std::max<Integer>(source.GetRecordCount(), 0);
    const size_t mostRows = std::max<size_t>((size_t(32) << 20) / std::max<size_t>(size, 1), 256);
    bool fileOrder = whole && batches && !sub->OrderByPresent && !sub->WherePresent && size_t(sourceRows) < mostRows;
    constexpr Integer RowsABatch = 256;
    Integer batch = !batches ? 1 : fileOrder ? std::max<Integer>(sourceRows + 1, RowsABatch) : RowsABatch;
    // A large room is a mapping kept for the next one when freed (as the cache's tables are), so that
    // statement after statement finds its memory ready instead of having the system clear it anew.
    const std::size_t roomBytes = size * size_t(batch);
    struct TRoomRelease {
        std::size_t Bytes;
        void operator()(Byte* room) const { buffer_arena::FreeTable(room, Bytes); }
    };
    const std::unique_ptr<Byte, TRoomRelease> rows(static_cast<Byte*>(buffer_arena::AllocateTable(roomBytes)),
                                                   TRoomRelease{roomBytes});
    Integer held = 0;
    StartImplicitTransaction(target);
    const Integer interval = std::max<Integer>(CommitInterval, 1);
    const bool steps = fImplicitTransaction || CommitIntervalGiven;
    if (fileOrder && steps && sourceRows >= interval) {
        fileOrder = false;
        batch = RowsABatch;
    }
    auto store = [&] {
        const Integer count = held;
        held = 0;
        if (count == 0) return;
        if (batches)
            cursor.AppendRecords(rows.get(), count, false);
        else
            cursor.AppendRecord(row, false);
        cursor.FreeAllBlobs(true);
        for (Integer i = 0; i < count; ++i)
            CountChangedRow();
    };
    // The rows left before the next step of the commit interval.
    auto room = [&] {
        if (!batches) return Integer(1);
        return steps ? std::min<Integer>(batch, interval - fChangedRows % interval) : batch;
    };
    // A row read into its place in the batch (or into the read row), made the stored record to write.
    auto prepare = [&](Byte* into) {
        if (whole && CanonicalRecord(into, layout)) {
            // The header is the table's to fill, but for the digest.
            std::memset(into, 0, 9);
            return;
        }
        if (whole) std::memcpy(read, into, size);
        cursor.InitRecord(row);
        for (Integer i = 0; i < UpdateFields.Count(); ++i)
            putValue(i);
        if (batches) {
            std::memcpy(into, row, size);
            TMD5Digest digest;
            cursor.CalcRecordHash(into, digest);
            std::memcpy(into + 9, digest.data(), digest.size());
        }
    };
    Integer nextStored = 1;
    StartProgress(source.GetRecordCount());
    try {
        source.SetToBegin();
        while (!Aborted) {
            if (fileOrder) {
                Integer copied = 0;
                // A window of the file at a time, so that each row is checked while it is near.
                Byte* into = rows.get() + size_t(held) * size;
                if (!source.ReadStoredRecords(nextStored, into, std::min<Integer>(room() - held, 1024), copied)) {
                    fileOrder = false;
                    continue;
                }
                if (copied == 0) break;
                // An abort asked for at a row keeps the rows up to it, as the walk row by row does.
                Integer taken = 0;
                while (taken < copied) {
                    StepProgress(0, true);
                    prepare(into + size_t(taken++) * size);
                    if (Aborted) break;
                }
                held += taken;
                if (held >= room()) store();
                continue;
            }
            Byte* into = batches ? rows.get() + size_t(held) * size : row;
            // Where rows may be taken whole, each is read straight into its place in the batch.
            if (source.GetNextRecord(whole ? into : read) != ResultOK) break;
            StepProgress(0, true);
            if ((whole ? into : read)[0] == RecordFree) continue;
            prepare(into);
            if (++held >= room()) store();
        }
        store();
    } catch (...) {
        // The rows taken before the failure are stored, as one by one they would have been.
        try {
            store();
        } catch (...) {
        }
        cursor.FreeAllBlobs(true);
        RollbackImplicitTransaction();
        throw;
    }
    FinishChangedRows(Aborted);
}

// UPDATE and DELETE: the WHERE conditions filter the tables, the joins take their order, and the walk of
// the changed table starts under an implicit transaction when the caller has none.
// The implicit transaction starts before the WHERE is evaluated: its hold on the target's transaction
// byte keeps every other writer out, so the index reads of the evaluation need no read lock of their own
// (two system calls a statement), and they see the table as the walk will.
void TDataQuery::StartChangeWalk() {
    bool plan = GetGeneratePlan();
    TSourceTable* target = GetMasterSourceTable();
    StartImplicitTransaction(target);
    try {
        if (WherePresent) {
            if (plan) GenerateWherePlan();
            EvaluateWhereExpression(true);
        }
        if (JoinsPresent) ProcessJoins();
        if (WherePresent) EvaluateWhereExpression(false);
        if (plan && ScanExpression) GenerateScanPlan();
    } catch (...) {
        RollbackImplicitTransaction();
        throw;
    }
    StartProgress(target->Cursor->GetRecordCount());
}

namespace {

// UPDATE and DELETE under their own implicit transaction lock the changed table once, when it can be had
// at once, so that no changed row takes a record lock of its own (a system call each, kept to the
// commit). Where the table lock is in the way of someone else's record locks, or of this session's,
// rows are locked one by one as before. The lock ends after the transaction, whichever way it ended.
class TChangeTableLock {
public:
    TChangeTableLock(TDataCursor& cursor, bool ownTransaction)
        : fCursor(cursor), fLocked(ownTransaction && cursor.TryLockTable()) {}
    ~TChangeTableLock() {
        if (!fLocked) return;
        try {
            fCursor.UnlockTable();
        } catch (...) {
        }
    }
    TChangeTableLock(const TChangeTableLock&) = delete;
    TChangeTableLock& operator=(const TChangeTableLock&) = delete;

private:
    TDataCursor& fCursor;
    bool fLocked;
};

} // namespace

// Walks the target's rows that pass the WHERE under the table lock and hands each row to change once:
// a row whose key moved ahead of the walk comes round again. change returns true when the row left its
// place (a delete), so the walk goes on from where it stood. A failure rolls the implicit transaction back.
void TDataQuery::WalkChangedRows(const std::function<bool(TDataCursor& cursor, Byte* row)>& change,
                                 bool keysTogether) {
    StartChangeWalk();
    TSourceTable* target = GetMasterSourceTable();
    TDataCursor& cursor = *target->Cursor;
    TChangeTableLock tableLock(cursor, fImplicitTransaction);
    std::unordered_set<Integer> seen;
    // Only the walk itself reads the table meanwhile: no join and no sub-query reads it through an index.
    keysTogether = keysTogether && SourceTables.Count() == 1 && !JoinsPresent && SubQueries.Empty();
    // Whatever way the walk ends, the deletes' keys are removed (or, the transaction condemned, dropped).
    struct TKeyRemovals {
        TDataQuery& Query;
        TDataCursor* Cursor;
        void End() {
            Query.fKeyRemovals = nullptr;
            if (TDataCursor* cursor = std::exchange(Cursor, nullptr)) cursor->EndKeyRemovals();
        }
        ~TKeyRemovals() {
            try {
                End();
            } catch (...) {
            }
        }
    } keyRemovals{*this, keysTogether && cursor.BeginKeyRemovals() ? &cursor : nullptr};
    fKeyRemovals = keyRemovals.Cursor;
    try {
        bool found = FirstRecordRead();
        while (found && !Aborted) {
            StepProgress(cursor.GetPhysicalRecordNumber());
            Byte* row = target->CurrentRecord();
            bool moved = false;
            if (EvaluateScanExpression() && EvaluateTempScanExpression() &&
                seen.insert(RecordIDOfRow(row)).second) {
                moved = change(cursor, row);
                // The keys waiting are removed every so many rows as well, so that their memory stays
                // bounded however many rows one step deletes.
                constexpr Integer KeyRemovalRows = 65536;
                if (keyRemovals.Cursor && (fChangedRows + 1) % KeyRemovalRows == 0) cursor.FlushKeyRemovals();
                CountChangedRow();
            }
            FreeSourceBlobs();
            found = moved ? RefreshRecordRead() : NextRecordRead();
        }
        keyRemovals.End();
    } catch (...) {
        // The rows changed before the failure stay changed, keys and all, in a caller's transaction.
        try {
            keyRemovals.End();
        } catch (...) {
        }
        RollbackImplicitTransaction();
        throw;
    }
    FinishChangedRows(Aborted);
}

void TDataQuery::ExecuteUpdateQuery() {
    WalkChangedRows([this](TDataCursor& cursor, Byte* row) {
        try {
            cursor.GetCurrentRecord(row, true);
            for (Integer i = 0; i < UpdateFields.Count(); ++i)
                PutUpdateValue(UpdateFields[i], UpdateValues[i], row, true);
            cursor.ModifyRecord(row, true, false);
            cursor.GetCurrentRecord(row, false);
        } catch (...) {
            cursor.FreeAllBlobs(true);
            cursor.CancelRecord();
            throw;
        }
        cursor.FreeAllBlobs(true);
        return false;
    });
}

void TDataQuery::ExecuteDeleteQuery() {
    WalkChangedRows(
        [](TDataCursor& cursor, Byte* row) {
            cursor.DeleteRecord(row, false);
            return true;
        },
        true);
}

// --- Table and index statements
// --------------------------------------------------------------------------------

namespace {

void OpenTarget(TDataCursor& cursor, bool exclusive) {
    if (cursor.Active()) cursor.CloseCursor();
    cursor.Exclusive = exclusive;
    cursor.ReadOnly = false;
    cursor.Temporary = false;
    cursor.LiveResult = false;
    cursor.OpenCursor();
}

bool TargetMissing(TDataQuery& query) {
    return query.IfExists &&
           !query.ResultDatabase->DataTableExists(query.ResultCursor->TableName(), false, false);
}

// Closes the target cursor when the statement leaves, whatever happened.
struct TTargetClose {
    TDataCursor& Cursor;
    ~TTargetClose() {
        try {
            Cursor.CloseCursor();
        } catch (...) {
        }
    }
};

// Maintenance works on the closed table, which it opens exclusively for writing.
void CloseForExclusiveWork(TDataCursor& cursor) {
    if (cursor.Active()) cursor.CloseCursor();
    cursor.Exclusive = true;
    cursor.ReadOnly = false;
    cursor.Temporary = false;
}

void SetProgress(TDataQuery& query, TDataCursor& cursor) {
    cursor.SetProgressCallback(
        [](void* data, Word percent) { static_cast<TDataQuery*>(data)->Progress(percent); }, &query);
}

void SetSteppedProgressAndLog(TDataQuery& query, TDataCursor& cursor) {
    cursor.SetSteppedProgressCallback(
        [](void* data, const AnsiString& step, Word percent) {
            static_cast<TDataQuery*>(data)->SteppedProgress(step, percent);
        },
        &query);
    cursor.SetLogCallback(
        [](void* data, const AnsiString& message) { static_cast<TDataQuery*>(data)->Log(message); }, &query);
}

void SetDataLost(TDataQuery& query, TDataCursor& cursor) {
    cursor.SetDataLostCallback(
        [](void* data, Byte cause, const AnsiString& message, bool& stopAsking, bool& continueWork) {
            static_cast<TDataQuery*>(data)->DataLost(cause, message, continueWork, stopAsking);
        },
        &query);
}

} // namespace

// The table that CREATE TABLE and ALTER TABLE give the cursor: the prepared options, fields and indexes
// (primary first) and, when any of them was given, the word-splitting parameters of the text index.
TTableStructure TDataQuery::DefinedStructure(TTextIndexParams& text, bool& withText) const {
    TTableStructure structure = TableOptions();
    structure.IndexPageSize = IndexPageSize;
    structure.BlobBlockSize = BlobBlockSize;
    for (Integer i = 1; i <= FieldDefinitionCount; ++i)
        structure.Fields.push_back((*FieldDefinitions)[size_t(i)]);
    for (Integer i = 0; i <= HighestIndexSlot; ++i)
        structure.Indexes.push_back((*IndexDefinitions)[size_t(i)]);
    structure.FullTextIndex = (*IndexDefinitions)[FullTextIndexSlot];
    withText = StopWordsGiven || SpaceCharsGiven || IncludeCharsGiven;
    if (withText) {
        text.HasStopWords = StopWordsGiven;
        text.StopWords = StopWords;
        text.SpaceChars = SpaceChars;
        text.IncludeChars = IncludeChars;
    }
    return structure;
}

void TDataQuery::ExecuteCreateTableQuery() {
    TDataCursor& cursor = *ResultCursor;
    if (IfNotExists && ResultDatabase->DataTableExists(cursor.TableName(), false, false)) return;
    TTextIndexParams text;
    bool withText = false;
    TTableStructure structure = DefinedStructure(text, withText);
    structure.LastAutoIncValue = std::max<Integer>(LastAutoIncValue, 0);
    if (cursor.Active()) cursor.CloseCursor();
    cursor.Exclusive = true;
    cursor.Temporary = false;
    cursor.CreateTable(structure, false, false, withText ? &text : nullptr);
}

void TDataQuery::ExecuteAlterTableQuery() {
    if (!RestructureNeeded) return;
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    TTextIndexParams text;
    bool withText = false;
    TTableStructure structure = DefinedStructure(text, withText);
    // -1 (no LAST AUTOINC given) keeps the table's value.
    structure.LastAutoIncValue = LastAutoIncValue;
    CloseForExclusiveWork(cursor);
    cursor.LiveResult = false;
    SetProgress(*this, cursor);
    SetDataLost(*this, cursor);
    cursor.AlterTable(structure, withText ? &text : nullptr, NoBackup);
}

void TDataQuery::ExecuteEmptyTableQuery() {
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    TTargetClose close{cursor};
    OpenTarget(cursor, true);
    RowsAffected = cursor.GetRecordCount();
    cursor.EmptyTable();
}

void TDataQuery::ExecuteOptimizeTableQuery() {
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    CloseForExclusiveWork(cursor);
    SetProgress(*this, cursor);
    RowsAffected = cursor.OptimizeTable(IndexName, NoBackup);
}

// The text file of EXPORT and IMPORT. A database server's client names it inside the database's folder:
// drive letters, a leading separator and ".." are refused, so that no other file of the server is reached,
// and so is every name in the in-memory database, whose folder on the server would be the client's own
// text. That the file is none of the database's own is checked where the table opens it.
AnsiString TDataQuery::TextFileName() const {
    AnsiString name = FileName;
    if (!GetDataSession().GetIsServer()) return name;
    AnsiString path = ConvertSlashes(name);
    bool refused = GetDataDirectory().GetInMemory() || path.empty() || path.find(':') != AnsiString::npos ||
                   path[0] == '\\';
    size_t start = 0;
    while (!refused && start <= path.size()) {
        size_t end = path.find('\\', start);
        AnsiString part = path.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
        if (part == "..") refused = true;
        if (end == AnsiString::npos) break;
        start = end + 1;
    }
    if (refused)
        ExecuteError("Invalid file name " + name + " for the " +
                     InternalStatementTypeToString(StatementKind) + " statement");
    return AddBS(GetDataDirectory().Path()) + path;
}

std::vector<const TFieldDefinition*> TDataQuery::TextFileColumns(TDataCursor& cursor) {
    std::vector<const TFieldDefinition*> fields;
    if (ColumnNames) {
        for (const AnsiString& name : *ColumnNames) {
            if (!cursor.FieldExists(name)) cursor.RaiseError(VANTOR_OUTOFRANGE, name);
            fields.push_back(&cursor.GetFieldDefinitionByName(name));
        }
        return fields;
    }
    for (Integer i = 1; i <= cursor.FieldCount(); ++i)
        fields.push_back(&cursor.GetFieldDefinitionByPos(i));
    return fields;
}

// EXPORT and IMPORT: the table opened exclusively only with EXCLUSIVE, the columns named (or all of them),
// the rows written or read counted.
void TDataQuery::TransferTextFile(bool exporting) {
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    AnsiString file = TextFileName();
    TTargetClose close{cursor};
    OpenTarget(cursor, Exclusive);
    std::vector<const TFieldDefinition*> fields = TextFileColumns(cursor);
    SetProgress(*this, cursor);
    RowsAffected = exporting ? cursor.ExportTable(file, Delimiter, fields, DateFormat, TimeFormat,
                                                  DecimalSeparator, WithHeaders)
                             : cursor.ImportTable(file, Delimiter, fields, DateFormat, TimeFormat,
                                                  DecimalSeparator, WithHeaders);
}

void TDataQuery::ExecuteExportTableQuery() {
    TransferTextFile(true);
}

void TDataQuery::ExecuteImportTableQuery() {
    TransferTextFile(false);
}

void TDataQuery::ExecuteVerifyTableQuery() {
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    if (cursor.Active()) cursor.CloseCursor();
    cursor.Exclusive = true;
    cursor.Temporary = false;
    SetSteppedProgressAndLog(*this, cursor);
    cursor.RepairTable(true);
}

void TDataQuery::ExecuteRepairTableQuery() {
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    CloseForExclusiveWork(cursor);
    SetSteppedProgressAndLog(*this, cursor);
    cursor.RepairTable(false, false, false, false, ForceIndexRebuild);
}

void TDataQuery::ExecuteUpgradeTableQuery() {
    if (TargetMissing(*this)) return;
    TDataCursor& cursor = *ResultCursor;
    CloseForExclusiveWork(cursor);
    SetSteppedProgressAndLog(*this, cursor);
    cursor.UpgradeTable();
}

void TDataQuery::ExecuteDropTableQuery() {
    TDataCursor& cursor = *ResultCursor;
    if (IfExists && !ResultDatabase->DataTableExists(cursor.TableName(), false, false)) return;
    if (cursor.Active()) cursor.CloseCursor();
    cursor.Exclusive = true;
    cursor.DeleteTable();
}

void TDataQuery::ExecuteRenameTableQuery() {
    TDataCursor& cursor = *ResultCursor;
    if (IfExists && !ResultDatabase->DataTableExists(cursor.TableName(), false, false)) return;
    if (cursor.Active()) cursor.CloseCursor();
    cursor.Exclusive = true;
    TDataEngine* engine = DataEngine();
    AnsiString extension = engine ? engine->TableDataExtension : AnsiString(".dat");
    cursor.RenameTable(StripFilePathAndExtension(ConvertSlashes(NewTableName), extension));
}

void TDataQuery::ExecuteCreateIndexQuery() {
    TDataCursor& cursor = *ResultCursor;
    TTargetClose close{cursor};
    OpenTarget(cursor, false);
    if (IfNotExists) {
        AnsiString name = (*IndexDefinitions)[0].Name();
        for (Integer slot = 1; slot <= cursor.GetIndexCount(); ++slot)
            if (SameText(Trim(cursor.GetIndexDefinition(slot).Name()), Trim(name))) return;
    }
    OpenTarget(cursor, true);
    SetProgress(*this, cursor);
    SetDataLost(*this, cursor);
    TIndexDefinition definition = (*IndexDefinitions)[0];
    cursor.AddSecondaryIndex(definition);
}

void TDataQuery::ExecuteDropIndexQuery() {
    TDataCursor& cursor = *ResultCursor;
    TTargetClose close{cursor};
    OpenTarget(cursor, true);
    if (SameText(IndexName, "PRIMARY")) {
        if (IfExists && IsAutoPrimaryIndex(cursor.GetIndexDefinition(0))) return;
        cursor.DeleteIndexByPos(0, true, false);
        return;
    }
    if (IfExists) {
        bool exists = false;
        for (Integer slot = 1; slot <= cursor.GetIndexCount(); ++slot)
            if (SameText(Trim(cursor.GetIndexDefinition(slot).Name()), Trim(IndexName))) exists = true;
        if (!exists) return;
    }
    cursor.DeleteIndex(IndexName);
}
