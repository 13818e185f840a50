// Source tables: name resolution, opening, record buffers, and the join reader that walks the joined
// tables as nested loops, record by record, forwards and backwards.

#include "engine/sql/source_table.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_support.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_tree_helpers.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/sysutils.h"

TSourceTable::TSourceTable(TDataQuery* query) : Query(query) {}

TSourceTable::~TSourceTable() {
    JoinScanExpression.reset();
    FreeJoins();
    FreeCurRecordBuffer();
    if (Cursor) {
        try {
            Cursor->CloseCursor(true);
        } catch (...) {
            // The cursor goes in any case.
        }
        delete Cursor;
        Cursor = nullptr;
    }
    if (Database) {
        TDataDirectory* database = Database;
        Database = nullptr;
        database->Session().CloseDataDirectory(database);
    }
}

namespace {

// What the records found by key of one execution may hold in memory.
constexpr std::size_t MaxKeyRecordBytes = std::size_t(1) << 20;

class TSourceCursorServices : public TExpCursorServices {
public:
    explicit TSourceCursorServices(TSourceTable& table) : fTable(table) {}
    bool TextSearch(Word fieldNumber, const AnsiString& fieldName, const char* words, Integer wordsLength,
                    const char* value, Integer valueLength) override {
        return fTable.Cursor->TextSearch(fieldNumber, fieldName, words, wordsLength, value, valueLength);
    }
    Integer TextOccurs(Word fieldNumber, const AnsiString& fieldName, const char* words, Integer wordsLength,
                       const char* value, Integer valueLength) override {
        return fTable.Cursor->TextOccurs(fieldNumber, fieldName, words, wordsLength, value, valueLength);
    }
    Integer GetLastAutoIncID() override { return fTable.Cursor->GetLastAutoIncID(); }
    AnsiString CursorTableName() const override { return fTable.TableName; }

private:
    TSourceTable& fTable;
};

} // namespace

TExpCursorServices* TSourceTable::SourceCursor() {
    if (!IsOpen()) return nullptr;
    if (!fServices) fServices = std::make_unique<TSourceCursorServices>(*this);
    return fServices.get();
}

bool TSourceTable::IsOpen() const {
    return Cursor && Cursor->Active();
}

// --- Names -------------------------------------------------------------------------------------------

void TSourceTable::SetTableName(const AnsiString& name) {
    if (IsOpen()) return;
    AnsiString path = ConvertSlashes(Trim(name));
    TDataEngine* engine = DataEngine();
    AnsiString extension = engine ? engine->TableDataExtension : AnsiString(".dat");
    TableName = StripFilePathAndExtension(path, extension);
    size_t separator = path.find_last_of("\\:");
    AnsiString directory = separator == AnsiString::npos ? AnsiString() : path.substr(0, separator + 1);
    TDataDirectory& statementDatabase = Query->GetDataDirectory();
    bool serving = Query->GetDataSession().GetIsServer();
    if (!directory.empty()) {
        if (serving) {
            DatabaseName = directory;
            DatabaseName.erase(std::remove(DatabaseName.begin(), DatabaseName.end(), '\\'), DatabaseName.end());
        } else {
            DatabaseName = MemoryDirectory(directory) ? AnsiString("Memory") : RemoveBS(directory);
        }
    } else if (serving) {
        DatabaseName = statementDatabase.Name();
    } else {
        DatabaseName = statementDatabase.GetInMemory() ? AnsiString("Memory") : statementDatabase.Path();
    }
    if (AliasName.empty()) AliasName = TableName;
}

void TSourceTable::SetAliasName(const AnsiString& alias) {
    if (IsOpen()) return;
    AliasName = alias;
}

// --- Opening -----------------------------------------------------------------------------------------

TDataDirectory* OpenServerDatabase(TDataSession& session, const AnsiString& name, bool keepTablesOpen) {
    AnsiString folder = name;
    session.DoGetPath(name, folder);
    TDataDirectory* database = session.OpenDataDirectory(name, folder, keepTablesOpen, false, true);
    Cardinal rights = database->Rights;
    session.DoGetRights(name, rights);
    database->Rights = rights;
    return database;
}

void TSourceTable::Open(TDataQuery* query, bool writable) {
    TDataSession& session = query->GetDataSession();
    bool keep = query->GetDataDirectory().KeepTablesOpen;
    // A server session names its databases by their configured names: a table of an open database of
    // the session opens there (the statement's own database first of all).
    if (!Database && session.GetIsServer()) {
        for (TDataDirectory* open : session.DataDirectories()) {
            if (SameText(Trim(open->Name()), Trim(DatabaseName))) {
                open->IncUseCount();
                Database = open;
                break;
            }
        }
    }
    // Otherwise a folder, or the in-memory database (on a server, the client's own, which its path hook
    // gives).
    if (!Database) {
        if (session.GetIsServer())
            Database = OpenServerDatabase(session, DatabaseName, keep);
        else if (MemoryDirectory(DatabaseName))
            Database = session.OpenDataDirectory("Memory", "", keep);
        else
            Database = session.OpenDataDirectory("", DatabaseName, keep);
    }
    auto* cursor = new TDataCursor(*Database);
    try {
        cursor->SetTableName(TableName);
        cursor->ReadOnly = !writable;
        cursor->Exclusive = Exclusive;
        cursor->SourceCursor = true;
        cursor->OpenCursor();
    } catch (...) {
        delete cursor;
        throw;
    }
    Cursor = cursor;
    FreeCurRecordBuffer();
}

Integer TSourceTable::FindField(const AnsiString& name) const {
    if (!Cursor || !Cursor->Active()) return 0;
    for (Integer i = 1; i <= Cursor->FieldCount(); ++i) {
        const TFieldDefinition& field = Cursor->GetFieldDefinitionByPos(i);
        if (SameText(field.Name(), name)) return field.FieldNumber;
    }
    return 0;
}

Integer TSourceTable::PositionOf(Integer number) const {
    if (!Cursor || !Cursor->Active()) return 0;
    if (number >= 1 && number <= Cursor->FieldCount() && Cursor->GetFieldDefinitionByPos(number).FieldNumber == number)
        return number;
    for (Integer i = 1; i <= Cursor->FieldCount(); ++i)
        if (Cursor->GetFieldDefinitionByPos(i).FieldNumber == number) return i;
    return 0;
}

const TFieldDefinition& TSourceTable::Field(Integer number) const {
    Integer position = PositionOf(number);
    return Cursor->GetFieldDefinitionByPos(position != 0 ? position : number);
}

bool TSourceTable::FindFirstFieldName(Word& number, AnsiString& name) const {
    if (!Cursor || !Cursor->Active() || Cursor->FieldCount() == 0) return false;
    number = Cursor->GetFieldDefinitionByPos(1).FieldNumber;
    name = Cursor->GetFieldDefinitionByPos(1).Name();
    return true;
}

void TSourceTable::InitializeCurRecordBuffer() {
    RecordBufferSize = Cursor ? Word(Cursor->RecordSize()) : 0;
    RecordBuffer.assign(RecordBufferSize, 0);
}

void TSourceTable::FreeCurRecordBuffer() {
    RecordBuffer.clear();
    RecordBufferSize = 0;
}

// --- Join lists --------------------------------------------------------------------------------------

void TSourceTable::AddJoin(TJoinType type, TExpToken* condition, TSourceTable* joined) {
    for (TJoin* join : Joins) {
        if (join->JoinedTable == joined && (join->JoinType == type || join->JoinType == jtNone)) {
            join->AddJoinTokens(type, condition);
            return;
        }
    }
    Joins.Add(new TJoin(this, type, joined, condition));
}

bool TSourceTable::IsJoinedTo(TJoinType type, TSourceTable* table) const {
    return GetJoin(type, table) != nullptr;
}

TJoin* TSourceTable::GetJoin(TJoinType type, TSourceTable* table) const {
    for (TJoin* join : Joins)
        if (join->JoinType == type && join->JoinedTable == table) return join;
    return nullptr;
}

void TSourceTable::BumpJoinOrders() {
    for (TJoin* join : Joins) {
        if (join->JoinType == jtNone) continue;
        join->JoinedTable->JoinOrder = Word(JoinOrder + 1);
        join->JoinedTable->BumpJoinOrders();
    }
}

void TSourceTable::ReduceJoins() {
    for (TJoin* join : Joins)
        if (join->Condition) join->ReduceJoinExpression();
}

void TSourceTable::VerifyJoins(bool parametersPending) {
    for (TJoin* join : Joins)
        if (join->Condition) Query->VerifyJoinExpression(join->Condition.get(), parametersPending);
}

Integer TSourceTable::GetJoinPosition(TJoin* join) {
    Integer position = 0;
    for (Integer i = 0; i < Joins.Count(); ++i)
        if (join->DependsUpon(Joins[i]->JoinedTable)) position = i + 1;
    return position;
}

void TSourceTable::AddJoinScanTokens(TExpToken* tokens) {
    if (!tokens) return;
    if (!JoinScanExpression) {
        JoinScanExpression.reset(tokens);
        return;
    }
    tokens->Parent = nullptr;
    JoinScanExpression.reset(NewAndExpressionTokens(Query, JoinScanExpression.release(), tokens));
}

namespace {

bool EvaluateCondition(TDataQuery* query, TExpToken* condition) {
    EvaluateExpressionToken(
        condition, nullptr, query,
        [](void* context, const Byte* record, TExpToken* field) {
            return static_cast<TDataQuery*>(context)->EvaluateExpressionFieldData(record, field);
        },
        query->LocaleID);
    return !condition->IsNull && ExpTokenIsTrue(condition);
}

} // namespace

bool TSourceTable::EvaluateJoinScanExpression() {
    return !JoinScanExpression || EvaluateCondition(Query, JoinScanExpression.get());
}

bool TJoin::MatchesCondition() {
    return !Condition || EvaluateCondition(DrivingTable->Query, Condition.get());
}

// --- Reading one table -------------------------------------------------------------------------------

bool TSourceTable::Passes() {
    if (fMatchingJoin && fMatchingJoin->FilterHandle == 0 && !fMatchingJoin->MatchesCondition()) return false;
    return EvaluateJoinScanExpression();
}

// One step in a direction: the next record that is active and passes the join's condition and the scan
// expression. The ends of the table are 8706 forwards and 8705 backwards; any other code from the cursor
// (a lock time-out, a damaged record) is that error, not an end. At an end the buffer is cleared, so
// that the columns of a table without a current record read as NULL.
bool TSourceTable::Step(bool forward) {
    AtBeginning = false;
    AtEnd = false;
    Byte* record = CurrentRecord();
    if (KeySearching()) {
        if (forward) {
            // The record found by its key was the only one.
            AtEnd = true;
            Cursor->ClearRecord(record);
            return false;
        }
        fMatchingJoin->LeaveKeySearch();
    }
    for (;;) {
        Word code = forward ? Cursor->GetNextRecord(record) : Cursor->GetPriorRecord(record);
        if (code == (forward ? VANTOR_EOF : VANTOR_BOF)) {
            (forward ? AtEnd : AtBeginning) = true;
            Cursor->ClearRecord(record);
            return false;
        }
        if (code != ResultOK) Cursor->RaiseError(code);
        if (record[0] != RecordInUse) continue;
        if (Passes()) return true;
    }
}

void TSourceTable::FirstKeyRecord() {
    using sql_detail::BoundTable;
    AtBeginning = false;
    AtEnd = false;
    if (RecordBuffer.empty()) InitializeCurRecordBuffer();
    TJoin& join = *fMatchingJoin;
    const TExpToken* other = join.KeyDriving;
    TSourceTable* driving = BoundTable(other);
    const TFieldDefinition& from =
        driving->Cursor->GetFieldDefinitionByPos(driving->PositionOf(other->FieldNumber));
    const TFieldDefinition& field = Cursor->GetFieldDefinitionByPos(join.KeyPosition);
    fKeyRecord.assign(std::size_t(Cursor->RecordSize()), 0);
    const Byte* value = driving->RecordBuffer.empty() ? nullptr : driving->CurrentRecord() + from.Offset;
    if (value && value[0] != 0) {
        fKeyRecord[std::size_t(field.Offset)] = 1;
        std::memcpy(&fKeyRecord[std::size_t(field.Offset)] + 1, value + 1, std::size_t(field.DataSize));
    }
    Byte* record = CurrentRecord();
    // The same driving value finds the same record again while the table is as it was: a record found
    // before is taken from memory (a table with BLOB values is always searched, as its values are read
    // through the cursor's own record).
    TDataTable* table = Cursor->Table();
    const bool remembered = table && !table->HasBlobs();
    std::string key;
    if (remembered) {
        if (!fKeyRecords.empty() &&
            (table->GetLastDataUpdateStamp() != fKeyRecordsStamp || table->DataFile().StampMovedOnDisk()))
            ForgetKeyRecords();
        key.assign(1, char(join.KeySlot));
        key.append(reinterpret_cast<const char*>(&join.KeyPosition), sizeof join.KeyPosition);
        key.append(reinterpret_cast<const char*>(&fKeyRecord[std::size_t(field.Offset)]),
                   std::size_t(field.DataSize) + 1);
        auto known = fKeyRecords.find(key);
        if (known != fKeyRecords.end()) {
            if (!known->second.empty()) {
                std::memcpy(record, known->second.data(), known->second.size());
                if (Passes()) return;
            }
            AtEnd = true;
            Cursor->ClearRecord(record);
            return;
        }
    }
    const bool found = Cursor->FindUniqueRecord(join.KeySlot, fKeyRecord.data(), record);
    if (remembered && fKeyRecordBytes < MaxKeyRecordBytes) {
        if (fKeyRecords.empty()) fKeyRecordsStamp = table->GetLastDataUpdateStamp();
        std::vector<Byte>& kept = fKeyRecords[key];
        if (found) kept.assign(record, record + Cursor->RecordSize());
        fKeyRecordBytes += key.size() + kept.size();
    }
    if (!found || !Passes()) {
        AtEnd = true;
        Cursor->ClearRecord(record);
    }
}

void TSourceTable::ForgetKeyRecords() {
    fKeyRecords.clear();
    fKeyRecordBytes = 0;
}

void TSourceTable::ReadNextRecords() {
    if (RecordBuffer.empty()) InitializeCurRecordBuffer();
    Step(true);
}

void TSourceTable::ReadPriorRecords() {
    if (RecordBuffer.empty()) InitializeCurRecordBuffer();
    Step(false);
}

void TSourceTable::FirstRecord() {
    if (KeySearching()) return FirstKeyRecord();
    Cursor->SetToBegin();
    ReadNextRecords();
}

void TSourceTable::LastRecord() {
    if (KeySearching()) fMatchingJoin->LeaveKeySearch();
    Cursor->SetToEnd();
    ReadPriorRecords();
}

// --- Reading with joins ------------------------------------------------------------------------------

namespace {

// A table that found no record stands past its end, and so do the tables joined below it: an unmatched
// row of a left outer join shows NULL for the whole branch.
void PositionPastEnd(TSourceTable* table, bool end) {
    for (TJoin* join : table->Joins) {
        TSourceTable* joined = join->JoinedTable;
        join->BuildJoinFilter();
        if (end)
            joined->Cursor->SetToEnd();
        else
            joined->Cursor->SetToBegin();
        if (joined->RecordBuffer.empty()) joined->InitializeCurRecordBuffer();
        joined->Cursor->ClearRecord(joined->CurrentRecord());
        joined->AtEnd = end;
        joined->AtBeginning = !end;
        PositionPastEnd(joined, end);
    }
}

} // namespace

bool TSourceTable::FirstRecordRead() {
    return EndRecordRead(true);
}

bool TSourceTable::LastRecordRead() {
    return EndRecordRead(false);
}

bool TSourceTable::NextRecordRead() {
    return StepRecordRead(true);
}

bool TSourceTable::PriorRecordRead() {
    return StepRecordRead(false);
}

bool TSourceTable::PriorJoinReadNext(Integer index) {
    return JoinStep(index, true);
}

bool TSourceTable::PriorJoinReadPrior(Integer index) {
    return JoinStep(index, false);
}

bool TSourceTable::PastEnd(bool forward) const {
    return forward ? AtEnd : AtBeginning;
}

// The first (last) record with every join initialised in its order; a record whose joins do not all
// succeed is passed over.
bool TSourceTable::EndRecordRead(bool first) {
    if (first)
        FirstRecord();
    else
        LastRecord();
    if (PastEnd(first)) {
        if (!first || this != Query->GetMasterSourceTable()) PositionPastEnd(this, first);
        return false;
    }
    if (Joins.Empty()) return true;
    for (;;) {
        bool all = true;
        for (TJoin* join : Joins)
            if (!join->InitializeJoin(first)) all = false;
        if (all) return true;
        first ? NextRecord() : PriorRecord();
        if (PastEnd(first)) {
            PositionPastEnd(this, first);
            return false;
        }
    }
}

// The next (prior) joined row: the joins advance from the last one; when they are exhausted this table
// moves to its next (prior) record and the joins start again there.
bool TSourceTable::StepRecordRead(bool forward) {
    if (Joins.Empty()) {
        forward ? NextRecord() : PriorRecord();
        return !PastEnd(forward);
    }
    // The joined tables advance only while this table stands on a record.
    if (!AtEnd && !AtBeginning && JoinStep(Joins.Count() - 1, forward)) return true;
    for (;;) {
        forward ? NextRecord() : PriorRecord();
        if (PastEnd(forward)) {
            PositionPastEnd(this, forward);
            return false;
        }
        bool all = true;
        for (TJoin* join : Joins) {
            if (!join->InitializeJoin(forward)) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
}

bool TSourceTable::JoinStep(Integer index, bool forward) {
    if (index < 0) return false;
    TJoin* join = Joins[index];
    if (join->JoinedTable->StepRecordRead(forward)) return true;
    // This join's table is exhausted: advance the joins before it, then start this one again.
    if (JoinStep(index - 1, forward)) return join->InitializeJoin(forward);
    return false;
}

bool TSourceTable::RefreshRecordRead() {
    RefreshRecord();
    if (AtEnd) {
        PositionPastEnd(this, true);
        return false;
    }
    if (Joins.Empty()) return true;
    for (;;) {
        bool all = true;
        for (TJoin* join : Joins) {
            if (!join->InitializeJoin(true)) {
                all = false;
                break;
            }
        }
        if (all) return true;
        NextRecord();
        if (AtEnd) {
            PositionPastEnd(this, true);
            return false;
        }
    }
}

bool CompareOutputOrders(const TSourceTable* a, const TSourceTable* b) {
    return a->SourceNumber < b->SourceNumber;
}

bool CompareJoinOrders(const TSourceTable* a, const TSourceTable* b) {
    return a->JoinOrder < b->JoinOrder;
}
