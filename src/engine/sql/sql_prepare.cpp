// Preparation: sub-queries and merge queries first, then the query by its kind. The table statements
// turn their column and index items into the 768-byte field and index definitions that the cursor
// creates and restructures tables from; the other table statements set up their target cursor.

#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/directory_store.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/sysutils.h"

namespace {

// Index definition with the record header's RecordID as its single key field. CREATE TABLE without
// index clauses and ALTER TABLE when it drops the primary key both copy it into slot 0, so that
// slot never stays blank. The static is built once, on the first call, and must stay unmodified
// because its callers share it.
const TIndexDefinition& AutoPrimaryDefinition() {
    static const TIndexDefinition definition = [] {
        TIndexDefinition d;
        std::memset(&d, 0, sizeof d);
        d.FieldCount = 1;
        d.KeyFields[0] = RecordIDKeyField;
        return d;
    }();
    return definition;
}

} // namespace

// Recurses depth first, so nested sub-queries and merge queries are complete before their owner
// starts. PrepareInsertQuery depends on this when it processes the values of its sub-selects.
void TDataQuery::PrepareQuery() {
    for (TDataQuery* sub : SubQueries)
        sub->PrepareQuery();
    for (TDataQuery* merge : MergeQueries)
        merge->PrepareQuery();
    switch (StatementKind) {
    case skSelect:
        PrepareSelectQuery();
        break;
    case skInsert:
        PrepareInsertQuery();
        break;
    case skUpdate:
        PrepareUpdateQuery();
        break;
    case skDelete:
        PrepareDeleteQuery();
        break;
    case skCreateTable:
        PrepareCreateTableQuery();
        break;
    case skCreateIndex:
        PrepareCreateIndexQuery();
        break;
    case skAlterTable:
        PrepareAlterTableQuery();
        break;
    case skEmptyTable:
    case skOptimizeTable:
    case skExportTable:
    case skImportTable:
    case skVerifyTable:
    case skRepairTable:
    case skUpgradeTable:
    case skDropTable:
    case skRenameTable:
    case skDropIndex:
        PrepareTargetTableQuery();
        break;
    // Other statement kinds need nothing beyond the preparation of their sub-queries and merge
    // queries.
    default:
        break;
    }
}

// Ends in one of three ways: an identity query only gets a result table, a live result uses the
// source table's own cursor, and everything else goes through the join, WHERE, HAVING and grouping
// steps into a newly created result table.
void TDataQuery::PrepareSelectQuery() {
    if (SelectIdentity) {
        AssignResultTableParams();
        CreateResultTable();
        return;
    }
    if (Distinct && GroupByPresent) Distinct = false;
    OpenSourceTables();
    VerifyResultFields();
    Grouped = GroupByPresent;
    if (!GroupByPresent) {
        if (HavingPresent && HavingExpression) {
            TExpToken* at = GetLeftMostToken(HavingExpression.get());
            VerifierError("A GROUP BY clause must exist in order to use the HAVING clause", at->Line,
                          at->Column);
        }
        // Without GROUP BY the query may still yield one row. It is then marked Grouped although
        // it has no grouping columns, which is why the group check further down also tests
        // SingleRowResult.
        SingleRowResult = CanReturnSingleRowResult();
        if (SingleRowResult) Grouped = true;
        SimpleFunctionResult = SingleRowResult && CanReturnSimpleFunctionResult();
    }
    if (OrderByPresent) VerifyOrderByFields();
    CheckForLiveOrderBy();
    // A live result returns from inside this block, so none of the join, HAVING, grouping or
    // result table steps below run for it.
    if (CanReturnLiveResult()) {
        LiveResult = true;
        SharedResultCursor = true;
        if (WherePresent) {
            VerifyWhereExpression(true);
            ReduceWhereExpression();
        }
        TSourceTable* master = GetMasterSourceTable();
        TDataCursor& cursor = *master->Cursor;
        // Only an outermost query marks the cursor live and counts a client use. Sub-selects and
        // merged queries share the cursor without doing either.
        if (SubSelectType == stNone && MergeType == mtNone) {
            // The table stays open for the live result as long as the result does.
            cursor.LiveResult = true;
            Integer index = 0;
            if (master->Database->FindDataTable(cursor.TableName(), index))
                master->Database->Table(index)->IncClientUseCount();
        }
        OpenExtraTables();
        SetupLiveMapping();
        // Must come before the assignment to ResultCursor, which would otherwise overwrite the
        // pointer to the earlier result cursor.
        FreeResultTable();
        ResultCursor = &cursor;
        bool physical = SubSelectType == stSubSelect || MergeType != mtNone;
        // Sub-selects of kind stSubSelect and merged queries read in physical order. Other live
        // results follow the index that satisfies ORDER BY, or slot 0, the primary index, when
        // there is none.
        cursor.SetIndexPos(physical ? PhysicalOrder : (LiveOrderBy ? LiveOrderByIndexPos : Byte(0)));
        return;
    }
    // Reset explicitly, since an earlier preparation of the same query may have taken the live
    // path and left both flags set.
    LiveResult = false;
    SharedResultCursor = false;
    PrepareJoins();
    // An index order for ORDER BY is kept only when TopCount is zero or more. It is then
    // determined again, now that PrepareJoins has set up the joins and turned the right outer ones
    // round.
    if (TopCount < 0)
        LiveOrderBy = false;
    else
        CheckForLiveOrderBy();
    if (WherePresent) {
        VerifyWhereExpression(true);
        ReduceWhereExpression();
    }
    PrepareHaving();
    SortJoinOrders();
    SetJoinOrders();
    ReduceDefaultJoins();
    // A single-row result is Grouped without any GROUP BY columns, so it skips the group check and
    // goes on to the DISTINCT test. With GROUP BY present, Distinct was already cleared at the
    // top.
    if (Grouped && !SingleRowResult)
        VerifyGroupByFields();
    else if (Distinct)
        VerifyDistinctFields();
    if (ScanExpressionPresent) VerifyScanExpression(true);
    FinishJoins();
    // The result table is created only after the fields, expressions and joins have been verified
    // and reduced.
    AssignResultTableParams();
    CreateResultTable();
    OpenExtraTables();
}

void TDataQuery::PrepareInsertQuery() {
    OpenSourceTables();
    InitializeSourceRecordBuffers();
    // On a server the rights are checked before any sub-select values are processed and before
    // columns and values are verified.
    if (GetDataSession().GetIsServer()) CheckResultRights(*GetMasterSourceTable()->Database);
    // Runs before VerifyUpdateValues, so the values that come from sub-selects are in place when
    // the value list is checked.
    if (!SubQueries.Empty()) ProcessSubSelectUpdateValues();
    VerifyUpdateFields(true);
    VerifyUpdateValues(true);
    OpenExtraTables();
}

void TDataQuery::PrepareUpdateQuery() {
    // PrepareDeleteQuery tests StatementKind and adds the column and value checks for UPDATE, so a
    // change to the shared steps there affects both statements.
    PrepareDeleteQuery();
}

// UPDATE and DELETE: the same steps; UPDATE also checks its columns and values.
void TDataQuery::PrepareDeleteQuery() {
    OpenSourceTables();
    PrepareJoins();
    // Unlike SELECT, which verifies first, WHERE is reduced here and verified only after the
    // default joins have been reduced.
    if (WherePresent) ReduceWhereExpression();
    PrepareHaving();
    SortJoinOrders();
    SetJoinOrders();
    if (GetDataSession().GetIsServer()) CheckResultRights(*GetMasterSourceTable()->Database);
    ReduceDefaultJoins();
    if (StatementKind == skUpdate) {
        VerifyUpdateFields(false);
        VerifyUpdateValues(true);
    }
    if (WherePresent) VerifyWhereExpression(true);
    if (ScanExpressionPresent) VerifyScanExpression(true);
    FinishJoins();
    OpenExtraTables();
}

// The joins of the FROM list and of the JOIN clauses hang from their tables, right outer ones turned round.
void TDataQuery::PrepareJoins() {
    // The source tables must already be open: both callers run OpenSourceTables first.
    InitializeSourceRecordBuffers();
    SetupDefaultJoins();
    SetupJoinExpressions(true);
    // Runs last here, so that SortJoinOrders and SetJoinOrders, which the callers invoke
    // afterwards, work on joins that are already turned round.
    FlipRightOuterJoins();
}

// HAVING checked against the source tables, its aggregates made readings of result columns, then checked
// against those.
void TDataQuery::PrepareHaving() {
    // Returning quietly when there is no HAVING lets the callers invoke this without a test of
    // their own.
    if (!HavingPresent || !HavingExpression) return;
    VerifyHavingExpression(false);
    ReduceHavingExpression();
    VerifyHavingExpression(true);
}

// Joins are verified before they are reduced. WHERE was already reduced earlier in both callers
// and is reduced once more here, after the joins have changed.
void TDataQuery::FinishJoins() {
    if (!JoinsPresent) return;
    VerifyJoins(true);
    ReduceJoins();
    if (WherePresent) ReduceWhereExpression();
}

// These statements build no field or index definitions, so the target cursor is only given its
// parameters and is not opened here.
void TDataQuery::PrepareTargetTableQuery() {
    AssignResultTableParams();
}

// Starts from blank slots each time, so a statement prepared twice keeps nothing from the first
// run. Field definitions are stored from slot 1, matching column positions, and index definitions
// from slot 0, the primary index.
void TDataQuery::AllocateDefinitions() {
    FreeFieldDefinitions();
    FreeIndexDefinitions();
    FieldDefinitions = std::make_unique<TFieldDefinitionSlots>();
    std::memset(FieldDefinitions->data(), 0, sizeof(TFieldDefinitionSlots));
    IndexDefinitions = std::make_unique<TIndexDefinitionSlots>();
    std::memset(IndexDefinitions->data(), 0, sizeof(TIndexDefinitionSlots));
}

// Builds a complete definition for a new column. The caller must have set item->FieldNumber first:
// CREATE TABLE uses the column position, ALTER TABLE the highest number in the table plus one.
void TDataQuery::FieldDefinitionFromItem(TFieldDefinition& definition, const TCreateField* item) {
    // Needed for ALTER TABLE, where the slot still holds the field that was just shifted up from
    // it.
    std::memset(&definition, 0, sizeof definition);
    definition.FieldNumber = item->FieldNumber;
    definition.SetName(item->FieldName);
    definition.SetDescription(item->Description);
    definition.DataType = item->DataType;
    definition.SubType = item->SubType;
    // Only strings and byte types carry a declared size, and only BCD carries decimals. For other
    // types both stay at the zero written above.
    if (item->DataType == ntString || item->DataType == ntBytes || item->DataType == ntVarBytes)
        definition.DeclaredSize = item->DataSize;
    if (item->DataType == ntBCD) definition.DeclaredDecimals = item->Decimals;
    definition.Required = item->Required ? 1 : 0;
    definition.CharCase = item->CharCase;
    definition.SetMinValueText(item->MinimumText);
    definition.SetMaxValueText(item->MaximumText);
    definition.SetDefaultValueText(item->DefaultText);
    definition.CompressionLevel = item->CompressionLevel;
    definition.Calculated = 0;
}

// Fills an index definition's name, flags and key fields from the item. Field names are looked up
// without regard to case among the given definitions in order; "RecordID" and "RecordHash" name the
// record header's fields and are tried right after the first definition.
void TDataQuery::IndexDefinitionFromItem(TIndexDefinition& definition, const TCreateIndex* item,
                                         const std::vector<const TFieldDefinition*>& fields,
                                         bool firstIsFirstColumn) {
    (void)firstIsFirstColumn;
    definition.SetName(item->IndexName);
    definition.Unique = item->Unique ? 1 : 0;
    definition.CaseInsensitive = item->CaseInsensitive ? 1 : 0;
    definition.Compression = item->Compression;
    definition.NoKeyStatistics = item->NoKeyStatistics ? 1 : 0;
    // An index holds at most 128 key fields; more would write past the key slots.
    if (Integer(item->Fields.size()) > MaxIndexFields) {
        // Index 128 is the 129th key column, the first one too many. Its token gives the error
        // position, or the index clause itself does when the column has no token.
        const TExpToken* at = item->Fields[MaxIndexFields]->NameToken.get();
        VerifierError("Maximum number of index columns (" + IntToStr(MaxIndexFields) + ") exceeded",
                      at ? at->Line : item->Line, at ? at->Column : item->Column);
    }
    // The limit check above also protects this conversion: a Byte would turn 300 key fields into
    // 44.
    definition.FieldCount = Byte(item->Fields.size());
    definition.Descending = 0;
    for (size_t j = 0; j < item->Fields.size(); ++j) {
        const TCreateIndexField* field = item->Fields[j];
        Word number = 0;
        bool found = false;
        auto systemField = [&] {
            if (SameText(field->FieldName, "RecordID")) {
                number = RecordIDKeyField;
                found = true;
            } else if (SameText(field->FieldName, "RecordHash")) {
                number = RecordHashKeyField;
                found = true;
            }
        };
        // For a table with columns ID and RecordID, the key name RecordID resolves to the record
        // header's field, because that is tried right after ID fails to match. If RecordID is the
        // first column, the column itself is taken.
        for (size_t i = 0; i < fields.size() && !found; ++i) {
            if (SameText(fields[i]->Name(), field->FieldName)) {
                number = fields[i]->FieldNumber;
                found = true;
            } else if (i == 0) {
                systemField();
            }
        }
        // With no definitions the loop never runs, so the two header names have to be tried here.
        if (fields.empty()) systemField();
        if (!found) Verifier().ExpectedTokenTypesError(field->NameToken.get(), TokenKindBit(etFIELD));
        definition.KeyFields[j] = number;
        definition.DescendingFields[j] = field->Descending ? 1 : 0;
        // One descending key field is enough to mark the whole index as descending;
        // DescendingFields keeps the direction of each key.
        if (field->Descending) definition.Descending = 1;
    }
}

// Works from the statement alone and opens no cursor. Columns come first, because the index
// clauses are resolved to field numbers through the definitions built from them.
void TDataQuery::PrepareCreateTableQuery() {
    AllocateDefinitions();
    AssignResultTableParams();
    // The field slots hold 1,024 definitions.
    if (CreateFields.Count() > Integer(MaxFieldCount)) {
        const TExpToken* at = CreateFields[MaxFieldCount]->NameToken.get();
        VerifierError("Maximum number of columns (" + IntToStr(MaxFieldCount) + ") exceeded", at->Line,
                      at->Column);
    }
    // Holds pointers into the field slots, not copies. They stay valid because the slots are one
    // fixed block that is not reallocated while the indexes are built.
    std::vector<const TFieldDefinition*> fields;
    for (Integer i = 0; i < CreateFields.Count(); ++i) {
        TCreateField* item = CreateFields[i];
        // Numbers follow the order of the clauses from 1: the third column gets number 3 and goes
        // into slot 3, leaving slot 0 unused.
        item->FieldNumber = Word(i + 1);
        FieldDefinitionFromItem((*FieldDefinitions)[i + 1], item);
        fields.push_back(&(*FieldDefinitions)[i + 1]);
        ++FieldDefinitionCount;
    }
    if (CreateIndexes.Empty()) {
        (*IndexDefinitions)[0] = AutoPrimaryDefinition();
        HighestIndexSlot = 0;
    } else {
        // Slots 0 to 30: slot 31 is the full-text index.
        if (CreateIndexes.Count() > FullTextIndexSlot) {
            // Index 31 is the 32nd clause, the first that no longer fits into slots 0 to 30.
            const TCreateIndex* extra = CreateIndexes[FullTextIndexSlot];
            VerifierError("Maximum number of indexes (" + IntToStr(FullTextIndexSlot) + ") exceeded",
                          extra->Line, extra->Column);
        }
        for (Integer k = 0; k < CreateIndexes.Count(); ++k)
            IndexDefinitionFromItem((*IndexDefinitions)[k], CreateIndexes[k], fields, true);
        // Three index clauses fill slots 0 to 2, so the highest slot is 2. The full-text slot is
        // not counted.
        HighestIndexSlot = Byte(CreateIndexes.Count() - 1);
    }
    (*IndexDefinitions)[FullTextIndexSlot] = MakeFullTextIndex();
    // Replaces the default full-text definition, so it must follow that assignment.
    if (TextIndex) BuildTextIndexDefinition(fields);
}

// The full-text definition of a TEXT INDEX clause: "Sys Text", neither unique nor descending,
// case-sensitive, fully compressed, without key statistics.
void TDataQuery::BuildTextIndexDefinition(const std::vector<const TFieldDefinition*>& fields) {
    TIndexDefinition& text = (*IndexDefinitions)[FullTextIndexSlot];
    // Discards the previous definition first. IndexDefinitionFromItem writes only as many key
    // slots as the clause has fields, so a shorter new list would leave old key fields behind it.
    text = MakeFullTextIndex();
    IndexDefinitionFromItem(text, TextIndex.get(), fields, true);
    // The fixed settings are applied after IndexDefinitionFromItem, which writes the clause's own
    // name and flags and would overwrite them in the reverse order. Only the key field list of the
    // clause survives.
    text.SetName("Sys Text");
    text.Unique = 0;
    text.Descending = 0;
    text.CaseInsensitive = 0;
    text.Compression = icFull;
    text.NoKeyStatistics = 1;
    std::memset(text.DescendingFields, 0, sizeof text.DescendingFields);
}

// Can be called from an exception handler whether or not the open succeeded, since an inactive or
// absent cursor is left alone.
void TDataQuery::CloseTargetCursor() {
    if (ResultCursor && ResultCursor->Active()) ResultCursor->CloseCursor();
}

void TDataQuery::PrepareCreateIndexQuery() {
    AllocateDefinitions();
    AssignResultTableParams();
    // Only the field definitions are read here. With IF NOT EXISTS the table is opened shared: the
    // statement must run while others use the table whenever the index is there already.
    ResultCursor->Exclusive = !IfNotExists;
    ResultCursor->Temporary = false;
    ResultCursor->LiveResult = false;
    try {
        ResultCursor->OpenCursor();
        std::vector<const TFieldDefinition*> fields;
        // These pointers refer to definitions obtained from the open cursor, so the index must be
        // resolved before the cursor is closed.
        for (Integer i = 1; i <= ResultCursor->FieldCount(); ++i)
            fields.push_back(&ResultCursor->GetFieldDefinitionByPos(i));
        // The new index is always described in slot 0 of IndexDefinitions, which here says nothing
        // about the slot it will occupy in the table.
        IndexDefinitionFromItem((*IndexDefinitions)[0], CreateIndexes[0], fields, false);
    } catch (...) {
        // The table must not stay open after a failure, for instance when a key names an unknown
        // column. The bare throw then passes on the same exception.
        CloseTargetCursor();
        throw;
    }
    CloseTargetCursor();
}

// Changes only what the clause states and sets RestructureNeeded for each such change. FieldNumber
// is left alone, so index keys, which refer to fields by number, still match after a column is
// renamed.
void TDataQuery::ApplyRedefine(TFieldDefinition& definition, const TCreateField* item) {
    // A data type of 0 means the clause gave no type, so type, size and decimals keep their
    // values.
    if (item->DataType != 0) {
        definition.DataType = item->DataType;
        definition.SubType = item->SubType;
        // Size and decimals are set to 0 where the new type has none. Otherwise a string of 20
        // redefined as a number would keep the declared size 20.
        definition.DeclaredSize =
            item->DataType == ntString || item->DataType == ntBytes || item->DataType == ntVarBytes
                ? item->DataSize
                : 0;
        definition.DeclaredDecimals = item->DataType == ntBCD ? item->Decimals : 0;
        RestructureNeeded = true;
    }
    if (!item->NewFieldName.empty()) {
        definition.SetName(item->NewFieldName);
        RestructureNeeded = true;
    }
    if (item->DescriptionGiven) {
        definition.SetDescription(item->Description);
        RestructureNeeded = true;
    }
    if (item->CharCaseGiven) {
        definition.CharCase = item->CharCase;
        RestructureNeeded = true;
    }
    if (item->NullabilityGiven) {
        definition.Required = item->Required ? 1 : 0;
        RestructureNeeded = true;
    }
    if (item->DefaultGiven) {
        definition.SetDefaultValueText(item->DefaultText);
        RestructureNeeded = true;
    }
    if (item->MinimumGiven) {
        definition.SetMinValueText(item->MinimumText);
        RestructureNeeded = true;
    }
    if (item->MaximumGiven) {
        definition.SetMaxValueText(item->MaximumText);
        RestructureNeeded = true;
    }
    if (item->CompressionGiven) {
        definition.CompressionLevel = item->CompressionLevel;
        RestructureNeeded = true;
    }
    definition.Calculated = 0;
}

// Loads the table's present options, fields and indexes, applies the clauses to these copies in
// memory and closes the cursor again. RestructureNeeded records whether anything calls for a
// rebuild of the table.
void TDataQuery::PrepareAlterTableQuery() {
    AllocateDefinitions();
    AssignResultTableParams();
    ResultCursor->Exclusive = true;
    ResultCursor->Temporary = false;
    ResultCursor->LiveResult = false;
    // With IF EXISTS a missing table is no error: preparation ends with blank definitions and
    // without opening the cursor.
    if (IfExists && !ResultDatabase->DataTableExists(ResultCursor->TableName(), false, false)) return;
    try {
        TDataCursor& cursor = *ResultCursor;
        cursor.OpenCursor();
        // Table options: given ones change the table, the others keep its values.
        TDataTable& table = *cursor.Table();
        if (EncryptedGiven)
            RestructureNeeded = true;
        else {
            // Encryption flag and password are carried over as a pair.
            Encrypted = table.GetEncrypted();
            Password = table.GetPassword();
        }
        if (LocaleGiven)
            RestructureNeeded = true;
        else
            LocaleID = cursor.GetLocaleID();
        if (IndexPageSizeGiven)
            RestructureNeeded = true;
        else
            IndexPageSize = cursor.GetIndexPageSize();
        if (BlobBlockSizeGiven)
            RestructureNeeded = true;
        else
            BlobBlockSize = cursor.GetBlobBlockSize();
        if (DescriptionGiven)
            RestructureNeeded = true;
        else
            Description = table.DataFile().GetDescription();
        if (UserMajorVersionGiven)
            RestructureNeeded = true;
        else
            UserMajorVersion = cursor.GetUserMajorVersion();
        if (UserMinorVersionGiven)
            RestructureNeeded = true;
        else
            UserMinorVersion = cursor.GetUserMinorVersion();
        if (StopWordsGiven || SpaceCharsGiven || IncludeCharsGiven) RestructureNeeded = true;

        // The table's fields, whole, by position.
        TFieldDefinitionSlots& slots = *FieldDefinitions;
        Integer count = cursor.FieldCount();
        // Highest field number in use, which can exceed the column count once columns have been
        // dropped.
        Word highest = 0;
        for (Integer i = 1; i <= count; ++i) {
            slots[i] = cursor.GetFieldDefinitionByPos(i);
            if (slots[i].FieldNumber > highest) highest = slots[i].FieldNumber;
        }
        // Returns a position from 1, or 0 when the name is absent. It reads count and the slots as
        // they stand, so each clause sees the effect of the earlier ones: a column renamed by one
        // clause is found by the next only under its new name.
        auto findField = [&](const AnsiString& name) {
            for (Integer i = 1; i <= count; ++i)
                if (SameText(slots[i].Name(), name)) return i;
            return 0;
        };
        auto columnNameError = [&](TCreateField* item) {
            Verifier().ExpectedTokenTypesError(item->NameToken.get(), TokenKindBit(etFIELD));
        };
        for (TCreateField* item : CreateFields) {
            Integer at = findField(item->FieldName);
            if (item->Add) {
                if (at != 0) {
                    if (item->IfNotExists) continue;
                    Verifier().GeneralError(item->NameToken.get(),
                                            "Duplicate " + item->FieldName + " column not allowed");
                }
                // The slots hold 1,024 fields.
                if (count >= Integer(MaxFieldCount))
                    VerifierError("Maximum number of columns (" + IntToStr(MaxFieldCount) + ") exceeded",
                                  item->NameToken->Line, item->NameToken->Column);
                RestructureNeeded = true;
                ++count;
                // Position 0 or one beyond the end appends. With three columns, count is now 4:
                // position 2 moves the fields in slots 3 and 2 to 4 and 3 and frees slot 2, while
                // position 9 gives slot 4.
                Integer place = item->Position != 0 && item->Position <= count ? item->Position : count;
                // Runs from the top down so that each field is copied before its slot is
                // overwritten.
                for (Integer i = count; i > place; --i)
                    slots[i] = slots[i - 1];
                // Fields numbered 1, 2 and 5 give the new column 6, wherever it is placed. The
                // number is not lowered by a DROP, so a column added later in the same statement
                // does not take over a dropped column's number.
                item->FieldNumber = ++highest;
                FieldDefinitionFromItem(slots[place], item);
            } else if (item->Redefine) {
                if (at == 0) {
                    if (item->IfExists) continue;
                    columnNameError(item);
                }
                if (item->Position != 0) {
                    Integer place = item->Position <= count ? item->Position : count;
                    // The copy is needed because the shifting overwrites slot at. Moving from 4 to
                    // 2 pushes slots 3 and 2 up by one; moving from 2 to 4 pulls slots 3 and 4
                    // down by one.
                    TFieldDefinition moved = slots[at];
                    if (place < at)
                        for (Integer i = at; i > place; --i)
                            slots[i] = slots[i - 1];
                    else
                        for (Integer i = at; i < place; ++i)
                            slots[i] = slots[i + 1];
                    slots[place] = moved;
                    if (place != at) RestructureNeeded = true;
                    // The field now sits in its new slot, and the remaining changes must be
                    // applied there.
                    at = place;
                }
                ApplyRedefine(slots[at], item);
            } else if (item->Drop) {
                if (at == 0) {
                    if (item->IfExists) continue;
                    columnNameError(item);
                }
                RestructureNeeded = true;
                // Closes the gap: dropping column 2 of 4 moves slots 3 and 4 to 2 and 3. The
                // fields keep their numbers, and the duplicate left in slot 4 is cleared next.
                for (Integer i = at; i < count; ++i)
                    slots[i] = slots[i + 1];
                std::memset(&slots[count], 0, sizeof(TFieldDefinition));
                --count;
            }
        }
        FieldDefinitionCount = Word(count);

        // The table's indexes, then the primary-key clauses.
        TIndexDefinitionSlots& indexes = *IndexDefinitions;
        Integer indexCount = cursor.GetIndexCount();
        // GetIndexCount is used as the highest slot, so a value of 2 copies slots 0, 1 and 2. The
        // full-text slot is left out and copied separately below.
        for (Integer slot = 0; slot <= indexCount && slot < FullTextIndexSlot; ++slot)
            indexes[slot] = cursor.GetIndexDefinition(slot);
        HighestIndexSlot = Byte(std::min(indexCount, FullTextIndexSlot - 1));
        // Has to be read before the clauses below overwrite slot 0.
        bool autoPrimary = IsAutoPrimaryIndex(indexes[0]);
        bool dropped = false;
        // Collected only after the column clauses are finished, because adding, moving or dropping
        // a column shifts what the slots hold. Index clauses can therefore name columns added or
        // renamed by this statement.
        std::vector<const TFieldDefinition*> fields;
        for (Integer i = 1; i <= count; ++i)
            fields.push_back(&slots[i]);
        for (TCreateIndex* item : CreateIndexes) {
            RestructureNeeded = true;
            if (item->Drop) {
                // Dropping the primary key puts the RecordID index back instead of leaving slot 0
                // empty. The dropped flag lets a following ADD in the same statement pass.
                indexes[0] = AutoPrimaryDefinition();
                dropped = true;
                continue;
            }
            // ADD is accepted over the automatic RecordID index or after a DROP, but not over a
            // primary key that was defined explicitly.
            if (item->Add && !autoPrimary && !dropped)
                VerifierError("Cannot REDEFINE an existing primary index using the ADD keyword", item->Line,
                              item->Column);
            TIndexDefinition& primary = indexes[0];
            primary.Descending = 0;
            // Going from three key fields to one would otherwise leave the old second and third
            // entries behind the new key.
            std::memset(primary.KeyFields, 0, sizeof primary.KeyFields);
            std::memset(primary.DescendingFields, 0, sizeof primary.DescendingFields);
            IndexDefinitionFromItem(primary, item, fields, false);
        }

        // The table's own full-text definition is kept unless a TEXT INDEX clause replaces it.
        indexes[FullTextIndexSlot] = cursor.GetIndexDefinition(FullTextIndexSlot);
        if (TextIndex) {
            RestructureNeeded = true;
            BuildTextIndexDefinition(fields);
        }
    } catch (...) {
        CloseTargetCursor();
        throw;
    }
    CloseTargetCursor();
}
