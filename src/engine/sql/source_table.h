#pragma once
// A table that a statement reads or changes: it resolves the written name into a database and a table,
// opens its own database object and cursor, keeps a record buffer, and reads records with the joins that
// hang from it as nested loops, forwards and backwards.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_token.h"
#include "engine/sql/sql_items.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TDataDirectory;
class TDataSession;

// A database a client of a server names in SQL: one of the server's databases by its name, its folder and
// the user's rights on it from the server (which refuses a name the user has no database of).
TDataDirectory* OpenServerDatabase(TDataSession& session, const AnsiString& name, bool keepTablesOpen);

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TSourceTable;

// A list of source-table aliases (correlation names), sorted and searched as the engine compares file
// names: Sort orders it that way and Find bisects it that way.
class TSourceAliasStringList : public TStringList {
protected:
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override {
        return OSCompareFileNames(s1.c_str(), s2.c_str());
    }
};

// A join from a driving table to a joined table: its type, its condition and the way the joined
// table's records are matched to the driving record.
class TJoin {
public:
    TJoin(TSourceTable* driving, TJoinType type, TSourceTable* joined, TExpToken* condition);
    ~TJoin();
    TJoin(const TJoin&) = delete;
    TJoin& operator=(const TJoin&) = delete;

    TSourceTable* DrivingTable;
    TJoinType JoinType;
    TSourceTable* JoinedTable;
    TExpTree Condition;
    // The joined cursor's filter for the condition; 0 while the condition is tested record by record.
    Cardinal FilterHandle = 0;
    TOptimizeLevel OptimizeLevel = olNone;
    bool ScanPlanWritten = false;
    // While set, the filter (made, and its plan written) stays inactive: the joined table's record for a
    // driving record is looked up in a unique index on the joined column (see KeySearchApplies). A
    // backward read goes back to the filter for the rest of the run.
    bool KeySearch = false;
    TExpToken* KeyDriving = nullptr; // the driving side's column
    Integer KeyPosition = 0;         // the joined column's position in the joined cursor
    Byte KeySlot = 0;                // the unique index whose only key field it is

    TExpToken* GetJoinTokens() const { return Condition.get(); }
    // With a condition: takes the type and ANDs the condition onto the present one.
    void AddJoinTokens(TJoinType type, TExpToken* tokens);
    // Mirrors every comparison of the condition (for a join turned around).
    void FlipJoinTokens();
    static void FlipNextJoinToken(TExpToken* token);
    // Moves what need not stay in the join to the query's WHERE condition or to the joined table's scan
    // expression.
    void ReduceJoinExpression();
    bool ReduceNextJoinToken(TExpToken* token, TExpToken* parent, bool underOr, bool top);
    TOptimizeLevel GetLeftOuterJoinTokenOptimizeLevel(TExpToken* token);
    bool DependsUpon(TSourceTable* table);
    static bool DependsUponNextJoinToken(TExpToken* token, TSourceTable* table);
    // The condition as a filter of the joined table's cursor, added on the first initialisation and
    // reset for every later driving record.
    void BuildJoinFilter();
    TExpToken* BuildNextJoinFilter(TExpToken* token, TDataQuery* query, Cardinal locale,
                                   const TExpFieldCallback& callback);
    void FreeJoinFilterHandle();
    // Positions the joined table on its first (forward) or last record matching the driving record; true
    // when one was found, and always for a left outer join.
    bool InitializeJoin(bool forward = true);
    void GenerateJoinScanTokensPlan();
    // True when the joined table's current record satisfies the condition.
    bool MatchesCondition();

private:
    bool KeySearchApplies();
    void LeaveKeySearch();
    friend class TSourceTable;
};

class TSourceTable : public TExpSourceTable {
public:
    explicit TSourceTable(TDataQuery* query);
    ~TSourceTable() override;
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

    TDataQuery* Query;
    TDataDirectory* Database = nullptr;
    TDataCursor* Cursor = nullptr;
    Word JoinOrder = 0;
    SmallInt SourceNumber = 0;
    AnsiString DatabaseName;
    AnsiString TableName;
    AnsiString AliasName;
    bool Exclusive = false;
    Word RecordBufferSize = 0;
    std::vector<Byte> RecordBuffer;
    TOwnedList<TJoin> Joins;
    bool AtBeginning = false;
    bool AtEnd = false;
    TExpTree JoinScanExpression;
    Integer Line = 0;
    Integer Column = 0;

    // --- TExpSourceTable -------------------------------------------------------------------------
    bool IsQuerySourceTable() const override { return true; }
    TExpCursorServices* SourceCursor() override;
    AnsiString SourceTableName() const override { return AliasName; }

    // --- Names and opening -----------------------------------------------------------------------
    void SetTableName(const AnsiString& name);
    void SetAliasName(const AnsiString& alias);
    void Open(TDataQuery* query, bool writable);
    bool IsOpen() const;
    // The number of the table's field of that name, or 0. Field numbers stay the table's own when a live
    // result shows the fields in another order.
    Integer FindField(const AnsiString& name) const;
    // The cursor's position of the field of that number (0 when there is none), and its definition.
    Integer PositionOf(Integer number) const;
    const TFieldDefinition& Field(Integer number) const;
    bool FindFirstFieldName(Word& number, AnsiString& name) const;
    void InitializeCurRecordBuffer();
    void FreeCurRecordBuffer();
    Byte* CurrentRecord() { return RecordBuffer.empty() ? nullptr : RecordBuffer.data(); }

    // --- Joins -----------------------------------------------------------------------------------
    void FreeJoins() { Joins.Clear(); }
    void AddJoin(TJoinType type, TExpToken* condition, TSourceTable* joined);
    void BumpJoinOrders();
    void ReduceJoins();
    void VerifyJoins(bool parametersPending);
    Integer GetJoinPosition(TJoin* join);
    void AddJoinScanTokens(TExpToken* tokens);
    bool EvaluateJoinScanExpression();
    bool IsJoinedTo(TJoinType type, TSourceTable* table) const;
    TJoin* GetJoin(TJoinType type, TSourceTable* table) const;

    // --- Reading ---------------------------------------------------------------------------------
    void ReadNextRecords();
    void ReadPriorRecords();
    void FirstRecord();
    void LastRecord();
    void NextRecord() { ReadNextRecords(); }
    void PriorRecord() { ReadPriorRecords(); }
    void RefreshRecord() { ReadNextRecords(); }
    bool FirstRecordRead();
    bool LastRecordRead();
    bool NextRecordRead();
    bool PriorRecordRead();
    bool PriorJoinReadNext(Integer index);
    bool PriorJoinReadPrior(Integer index);
    bool RefreshRecordRead();

private:
    // Reads one step; false at the end (the flag set and the buffer cleared).
    bool Step(bool forward);
    bool Passes();
    bool PastEnd(bool forward) const;
    bool EndRecordRead(bool first);
    bool StepRecordRead(bool forward);
    bool JoinStep(Integer index, bool forward);
    bool KeySearching() const { return fMatchingJoin && fMatchingJoin->KeySearch; }
    // The record whose joined column holds the driving value, looked up by its key (KeySearch); there
    // is no other, so the step after it ends the table.
    void FirstKeyRecord();
    // The join that is being initialised and whose condition this table's records must satisfy.
    TJoin* fMatchingJoin = nullptr;
    // A record of this table holding the driving value in the joined column (KeySearch).
    std::vector<Byte> fKeyRecord;
    // The records found by key in this execution, by the driving value's bytes (empty: none found), while
    // the table shows the data header stamp they were found under.
    std::unordered_map<std::string, std::vector<Byte>> fKeyRecords;
    std::size_t fKeyRecordBytes = 0;
    Cardinal fKeyRecordsStamp = 0;
    void ForgetKeyRecords();
    // What the functions of a table (TEXTSEARCH, LASTAUTOINC) ask of its cursor.
    std::unique_ptr<TExpCursorServices> fServices;
    friend class TJoin;
};

// Reads a field of a cursor's record into a field node: a BLOB whole (a memo with a closing zero, NULL as
// an empty value), a string up to its closing zero, any other type as stored.
void ReadCursorField(TDataCursor& cursor, Integer position, Byte* record, TExpToken* token);

// The evaluator's field callback that reads the columns of a query's source tables (the query is the
// context).
const TExpFieldCallback& QueryEvaluationCallback();

// Sorting lists of source tables.
bool CompareOutputOrders(const TSourceTable* a, const TSourceTable* b);
bool CompareJoinOrders(const TSourceTable* a, const TSourceTable* b);
