/*
 * Turns what the SQL layer does into plain strings that a test can compare. TSqlDatabase holds the
 * engine, session and database, and its statements are either parsed and dumped through DumpQuery
 * and ExprText, or taken through prepare and execute by TSqlRunner. Result rows become text
 * through CursorRows, RowText and FieldText, and ErrorOf does the same for a thrown engine error.
 * A TSqlRunner keeps a reference to its TSqlDatabase, so the database must be declared first and
 * outlive it.
 */
#pragma once
// Test support for the SQL layer: an engine, session and database on a temporary folder, a statement
// on it, a one-line dump of a parsed query (kind, targets, flags, options and items), a printer of
// expression trees, and the text of an engine error with its line and column.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "engine/cursor/table_store.h"
#include "engine/expr/exp_support.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/sysutils.h"
#include "support/temp_folder.h"

namespace sqltest {

// Owns everything a statement needs. Destruction goes from the inside out: the session first, then
// the engine's state, and the folder last, as the member order leaves it.
class TSqlDatabase {
public:
    // The order matters: the session is built on the initialized engine, and the database is
    // opened through that session.
    TSqlDatabase() {
        Engine.Initialize("vantor.lck");
        InstallTableStore();
        Session = std::make_unique<TDataSession>(Engine);
        Session->SetPrivateDirectory(Folder.Path());
        Database = Session->OpenDataDirectory("Main", Folder.Path(), false);
    }
    // The session refers to Engine, so it is released before the engine is reset.
    ~TSqlDatabase() {
        Session.reset();
        Engine.Reset();
    }
    // A statement on the database; the database owns it.
    TQueryStatement& NewStatement() { return *new TQueryStatement(*Database); }

    // Declared first so that its path exists for the constructor and the folder outlives the
    // engine and session that work in it.
    test_support::TTempFolder Folder{"tarvelix-sql"};
    TDataEngine Engine;
    std::unique_ptr<TDataSession> Session;
    // Obtained from Session and not deleted here.
    TDataDirectory* Database = nullptr;
};

// Parses the text and opens its source tables with their record buffers, without the verification and
// reduction steps of a prepare: the join and reduction tests drive those steps themselves.
inline void OpenSourcesOnly(TQueryStatement& statement, const std::string& text) {
    // Query() is read only after the parse that fills it, and the buffers are set up once the
    // source tables are open.
    statement.ParseStatement(text);
    statement.Query()->OpenSourceTables();
    statement.Query()->InitializeSourceRecordBuffers();
}

// The error of an action as "code: message (line, column)", or "" when it raised nothing.
inline std::string ErrorOf(const std::function<void()>& action) {
    // Only engine errors become text; an exception of another type passes through to the caller
    // and fails the test there.
    try {
        action();
    } catch (const EVANTOREngineError& e) {
        return std::to_string(e.ErrorCode()) + ": " + e.ErrorMessage() + " (" + std::to_string(e.ErrorLine()) +
               ", " + std::to_string(e.ErrorColumn()) + ")";
    }
    return "";
}

// Subtraction and negation share a sign; ExprText keeps them apart by shape, "(a - b)" against "(-
// a)". An operator without a case shows as "?".
inline const char* OperatorText(TExpOperator op) {
    switch (op) {
    case eoEQ: return "=";
    case eoNE: return "<>";
    case eoGT: return ">";
    case eoLT: return "<";
    case eoGE: return ">=";
    case eoLE: return "<=";
    case eoAND: return "AND";
    case eoOR: return "OR";
    case eoADD: return "+";
    case eoSUB: return "-";
    case eoMUL: return "*";
    case eoDIV: return "/";
    case eoNOT: return "NOT";
    case eoMINUS: return "-";
    case eoLIKE: return "LIKE";
    case eoIN: return "IN";
    case eoSUBIN: return "IN SELECT";
    case eoNOTSUBIN: return "NOT IN SELECT";
    case eoBETWEEN: return "BETWEEN";
    case eoCOUNT: return "COUNT";
    case eoSUM: return "SUM";
    case eoMIN: return "MIN";
    case eoMAX: return "MAX";
    case eoAVG: return "AVG";
    default: return "?";
    }
}

// A tree as text: fields with their qualifier, constants as written, operators in parentheses.
inline std::string ExprText(const TExpToken* t) {
    // A missing tree is legal input: a join without a condition is dumped as "ON -".
    if (!t) return "-";
    switch (t->TokenType) {
    case etFIELD:
        // Such a token has no field name to print, so its own text stands in; the line below would
        // give an empty name or a bare qualifier.
        if (t->Operator == eoNOTDEFINED && t->Query && !t->Text.empty() && t->FieldName.empty()) return t->Text;
        return (t->TableName.empty() ? "" : t->TableName + ".") + t->FieldName;
    case etCONST:
        // Written text wins even for a null constant. Without text, a null gives "NULL" and
        // another constant gives "?".
        if (t->IsNull && t->Text.empty()) return "NULL";
        return t->Text.empty() ? "?" : t->Text;
    case etUNARY: return std::string("(") + OperatorText(t->Operator) + " " + ExprText(t->Left) + ")";
    case etBINARY:
    case etCOMPARE:
        // A comparison with a null constant counts as an IS NULL test when the token's own text
        // contains NULL. It must be checked before the general form, which would print "(a =
        // NULL)". Equality gives IS NULL, and any other operator here gives IS NOT NULL.
        if (t->Left && t->Right && t->Right->TokenType == etCONST && t->Right->IsNull && t->Text.find("NULL") != std::string::npos)
            return "(" + ExprText(t->Left) + (t->Operator == eoEQ ? " IS NULL)" : " IS NOT NULL)");
        return "(" + ExprText(t->Left) + " " + OperatorText(t->Operator) + " " + ExprText(t->Right) + ")";
    default: {
        // Functions get the prefix f and the remaining token types x, so a function token for
        // COUNT with the field a as its argument reads "f[COUNT a]".
        std::string s = std::string(t->TokenType == etFUNC ? "f" : "x") + "[" + OperatorText(t->Operator);
        for (const TExpToken* a : t->Arguments)
            s += " " + ExprText(a);
        return s + "]";
    }
    }
}

inline std::string DumpQuery(const TDataQuery& q);

inline std::string JoinTypeName(TJoinType type) {
    // Indexed by the enum's value without a range check, so the names must stay in the order of
    // TJoinType.
    static const char* const names[] = {"CARTESIAN", "INNER", "LEFT", "RIGHT", "FULL"};
    return names[type];
}

inline std::string JoinList(const std::vector<std::string>& parts) {
    std::string s;
    // The separator depends on the text so far, so empty parts at the front leave no trace: "" and
    // "a" give "a", while "a", "" and "b" give "a, , b".
    for (const auto& p : parts)
        s += (s.empty() ? "" : ", ") + p;
    return s;
}

// Collects the parts in out and joins them with "; " at the end. Apart from the statement kind, a
// part appears only when it differs from its default or was given, which keeps expected strings
// short. The order of the add calls is part of the format that tests compare with.
inline std::string DumpQuery(const TDataQuery& q) {
    std::vector<std::string> out;
    out.push_back(TDataQuery::InternalStatementTypeToString(q.StatementKind));
    auto add = [&](const std::string& s) { out.push_back(s); };
    auto flag = [&](bool on, const char* name) {
        if (on) add(name);
    };
    if (q.MergeType != mtNone) add("merge=" + GetMergeTypeText(q.MergeType));
    if (!q.TargetTableName.empty()) add("target=" + q.TargetTableName);
    if (!q.NewTableName.empty()) add("new=" + q.NewTableName);
    if (!q.IndexName.empty()) add("index=" + q.IndexName);
    if (!q.FileName.empty()) add("file=" + q.FileName);
    flag(q.Parenthesised, "paren");
    flag(q.SelectIdentity, "identity");
    flag(q.Distinct, "distinct");
    flag(q.SingleStar, "star");
    flag(q.JoinsPresent, "joins");
    flag(q.CreateUnique, "unique");
    flag(q.CreateNoCase, "nocase");
    flag(q.IfExists, "ifexists");
    flag(q.IfNotExists, "ifnotexists");
    flag(q.Exclusive, "exclusive");
    flag(q.WithHeaders, "headers");
    flag(q.ForceIndexRebuild, "forcerebuild");
    flag(q.NoBackup, "nobackup");
    flag(q.Flush, "flush");
    flag(q.NoJoinOptimize, "nojoinoptimize");
    flag(q.JoinOptimizeCosts, "joinoptimizecosts");
    flag(q.RestructureNeeded, "restructure");
    flag(q.HasExpressionColumns, "exprcols");
    flag(q.HasAggregateExpressionColumns, "aggexprcols");
    // Zero is a real limit and is shown as "top=0"; only a negative count means that there is
    // none.
    if (q.TopCount >= 0) add("top=" + std::to_string(q.TopCount));
    // The Given flags let an option show even when its value is zero or equals the default.
    if (q.CommitIntervalGiven) add("commit=" + std::to_string(q.CommitInterval));
    if (q.LocaleGiven) add("locale=" + std::to_string(q.LocaleID));
    if (q.EncryptedGiven) add("encrypted=" + std::string(q.Encrypted ? "on:" : "off:") + q.Password);
    if (q.DescriptionGiven) add("desc=" + q.Description);
    if (q.IndexPageSizeGiven) add("pagesize=" + std::to_string(q.IndexPageSize));
    if (q.BlobBlockSizeGiven) add("blocksize=" + std::to_string(q.BlobBlockSize));
    if (q.UserMajorVersionGiven) add("major=" + std::to_string(q.UserMajorVersion));
    if (q.UserMinorVersionGiven) add("minor=" + std::to_string(q.UserMinorVersion));
    if (q.LastAutoIncValue != -1) add("lastautoinc=" + std::to_string(q.LastAutoIncValue));
    // From here to the decimal separator there is no Given flag, so a default that was written out
    // looks the same as one left out.
    if (q.Delimiter != ',') add(std::string("delim=") + q.Delimiter);
    if (q.DateFormat != "yyyy-mm-dd") add("date=" + q.DateFormat);
    if (q.TimeFormat != "hh:mm:ss.zzz ampm") add("time=" + q.TimeFormat);
    if (q.DecimalSeparator != '.') add(std::string("decimal=") + q.DecimalSeparator);
    // A null pointer means no list at all, whereas a list that is present but empty prints as
    // "columns=()".
    if (q.ColumnNames) add("columns=(" + JoinList(*q.ColumnNames) + ")");
    if (q.TransactionTables) add("tx=(" + JoinList(*q.TransactionTables) + ")");
    if (q.StopWordsGiven) add("stopwords=(" + JoinList(q.StopWords) + ")");
    if (q.SpaceCharsGiven) add("space=" + CharSetToString(q.SpaceChars));
    if (q.IncludeCharsGiven) add("include=" + CharSetToString(q.IncludeChars));
    std::vector<std::string> items;
    for (const TResultField* c : q.ResultFields) {
        // A column is its text followed by what was found out about it: the text a, the qualifier
        // t, the field ID and a derived label give "a=t.ID".
        std::string s = c->ExpressionText;
        // The calculation is printed as its enum number, so reordering that enum changes the
        // dumps.
        if (c->Calculation != rcNone) s += "#" + std::to_string(int(c->Calculation));
        if (!c->IsExpression && !c->FieldName.empty()) s += "=" + (c->TableQualifier.empty() ? "" : c->TableQualifier + ".") + c->FieldName;
        if (!c->DerivedLabel) s += " label " + c->DisplayLabel;
        if (c->Calculation == rcList) s += " sep '" + c->ListSeparator + "'";
        items.push_back(s);
    }
    for (const TResultField* h : q.HiddenAggregateFields)
        items.push_back("hidden " + h->ExpressionText + "#" + std::to_string(int(h->Calculation)));
    if (!items.empty()) add("cols=[" + JoinList(items) + "]");
    // One scratch list serves all sections. Without this clear, the columns would turn up again
    // among the tables.
    items.clear();
    for (const TSourceTable* t : q.SourceTables) {
        std::string s = t->TableName;
        if (t->AliasName != t->TableName) s += " " + t->AliasName;
        if (t->Exclusive) s += "!";
        items.push_back(s);
    }
    if (!items.empty()) add("from=[" + JoinList(items) + "]");
    items.clear();
    for (const TJoinExpression* j : q.JoinExpressions)
        items.push_back(JoinTypeName(j->JoinType) + " " + j->SourceTable->AliasName + " ON " +
                        ExprText(j->Condition.get()));
    if (!items.empty()) add("on=[" + JoinList(items) + "]");
    if (q.WhereExpression) add("where=" + ExprText(q.WhereExpression.get()));
    items.clear();
    // A position of 0 means the item was not resolved to a column number; text "2" with position 2
    // gives "2@2".
    for (const TGroupByField* g : q.GroupByFields)
        items.push_back(g->Text + (g->ColumnPosition ? "@" + std::to_string(g->ColumnPosition) : ""));
    if (!items.empty()) add("group=[" + JoinList(items) + "]");
    if (q.HavingExpression) add("having=" + ExprText(q.HavingExpression.get()));
    items.clear();
    for (const TOrderByField* o : q.OrderByFields)
        items.push_back(o->Text + (o->ColumnPosition ? "@" + std::to_string(o->ColumnPosition) : "") +
                        (o->Descending ? " desc" : ""));
    // The prefix and the suffix belong to the whole list, so they stand outside the brackets, as
    // in "implicit-order=[a desc] nocase".
    if (!items.empty())
        add(std::string(q.ImplicitOrderBy ? "implicit-" : "") + "order=[" + JoinList(items) + "]" +
            (q.OrderByNoCase ? " nocase" : ""));
    items.clear();
    for (const TUpdateField* f : q.UpdateFields)
        items.push_back((f->TableQualifier.empty() ? "" : f->TableQualifier + ".") + f->FieldName);
    if (!items.empty()) add("set=[" + JoinList(items) + "]");
    items.clear();
    for (const TUpdateValue* v : q.UpdateValues)
        items.push_back(v->ValueText);
    if (!items.empty()) add("values=[" + JoinList(items) + "]");
    items.clear();
    for (const TCreateField* f : q.CreateFields) {
        // The first flag set decides the prefix, and a column with none of them gets no prefix.
        std::string s = f->Add ? "ADD " : f->Redefine ? "REDEFINE " : f->Drop ? "DROP " : "";
        s += f->FieldName;
        if (!f->NewFieldName.empty()) s += "->" + f->NewFieldName;
        // Type, size and decimals are left out when zero. An added column c with type 1, subtype 0
        // and size 10 gives "ADD c 1/0 size 10".
        if (f->DataType) s += " " + std::to_string(f->DataType) + "/" + std::to_string(f->SubType);
        if (f->DataSize) s += " size " + std::to_string(f->DataSize);
        if (f->Decimals) s += " dec " + std::to_string(f->Decimals);
        if (f->NullabilityGiven) s += f->Required ? " notnull" : " nullable";
        if (f->DescriptionGiven) s += " desc '" + f->Description + "'";
        if (f->DefaultGiven) s += " default '" + f->DefaultText + "'";
        if (f->MinimumGiven) s += " min '" + f->MinimumText + "'";
        if (f->MaximumGiven) s += " max '" + f->MaximumText + "'";
        if (f->CharCaseGiven) s += " case " + std::to_string(f->CharCase);
        if (f->CompressionGiven) s += " compress " + std::to_string(f->CompressionLevel);
        if (f->Position) s += " at " + std::to_string(f->Position);
        if (f->IfExists) s += " ifexists";
        if (f->IfNotExists) s += " ifnotexists";
        items.push_back(s);
    }
    if (!items.empty()) add("fields=[" + JoinList(items) + "]");
    // Shared by the ordinary indexes and the text index, so both read alike in a dump.
    auto indexText = [](const TCreateIndex* x) {
        std::string s = x->Add ? "ADD " : x->Redefine ? "REDEFINE " : x->Drop ? "DROP " : "";
        s += "'" + x->IndexName + "'";
        if (x->Unique) s += " unique";
        if (x->CaseInsensitive) s += " nocase";
        if (x->Compression != icNone) s += " compress " + std::to_string(x->Compression);
        if (x->NoKeyStatistics) s += " nokeystats";
        std::vector<std::string> fields;
        for (const TCreateIndexField* f : x->Fields)
            fields.push_back(f->FieldName + (f->Descending ? " desc" : ""));
        return s + " (" + JoinList(fields) + ")";
    };
    items.clear();
    for (const TCreateIndex* x : q.CreateIndexes)
        items.push_back(indexText(x));
    if (!items.empty()) add("indexes=[" + JoinList(items) + "]");
    if (q.TextIndex) add("text=" + indexText(q.TextIndex.get()));
    // Each nested query is dumped whole inside braces, to any depth; the prefix tells the source
    // of an INSERT from an ordinary sub-select.
    for (const TDataQuery* sub : q.SubQueries)
        add(std::string(sub->SubSelectType == stInsertSelect ? "insert-select" : "sub") + "{" + DumpQuery(*sub) + "}");
    for (const TDataQuery* merge : q.MergeQueries)
        add("merge{" + DumpQuery(*merge) + "}");
    std::string s;
    for (const auto& p : out)
        s += (s.empty() ? "" : "; ") + p;
    return s;
}

} // namespace sqltest

namespace sqltest {

// One field of a cursor's record as text: "NULL", the text of a string or memo, a number as printf's %g
// (integers as integers), a boolean as 0 or 1.
inline std::string FieldText(TDataCursor& cursor, Integer position, Byte* record) {
    // Positions count from 1, as the loop in RowText does.
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
    // The byte at the field's offset is zero for a null, and the value itself starts one byte
    // later.
    if (record[field.Offset] == 0) return "NULL";
    const Byte* data = record + field.Offset + 1;
    // The argument supplies only the type to read, since its value is overwritten. The copy is
    // needed because the data after the marker byte need not be aligned for that type.
    auto read = [&](auto value) {
        std::memcpy(&value, data, sizeof value);
        return value;
    };
    char text[64];
    switch (field.DataType) {
    // A string that fills its field may have no terminator, so the search for one stops at
    // DataSize.
    case ntString: return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), field.DataSize));
    case ntBlob: {
        // The blob is opened to learn its size, copied if it has content, and freed again before
        // the text is returned.
        Integer size = cursor.OpenBlob(position, record, BlobOpenRead);
        std::string bytes(size_t(size), '\0');
        if (size > 0) cursor.GetBlob(position, record, 0, bytes.data(), size);
        cursor.FreeBlob(position, record);
        return bytes;
    }
    case ntBoolean:
    // A boolean is read as a whole Word, like a ntWord field.
    case ntWord: return std::to_string(read(Word(0)));
    case ntSmallInt: return std::to_string(read(SmallInt(0)));
    case ntInteger:
    // Dates and times come out as their raw integers, not as formatted text.
    case ntDate:
    case ntTime: return std::to_string(read(Integer(0)));
    case ntLargeInt: return std::to_string(read(Int64(0)));
    case ntFloat:
    // Ten significant digits hide the rounding noise of a double: 0.1 + 0.2 prints as 0.3.
    case ntTimeStamp: std::snprintf(text, sizeof text, "%.10g", read(double(0))); return text;
    case ntBCD: {
        // The converted value counts ten-thousandths, so 12345 prints as "1.2345".
        Int64 value = detail::TBCDToCurr(data);
        std::snprintf(text, sizeof text, "%.4f", double(value) / 10000.0);
        return text;
    }
    default: return "?";
    }
}

// One record's visible fields as text, joined by "|".
inline std::string RowText(TDataCursor& cursor, Byte* record) {
    std::string row;
    // A flag rather than a test for an empty row, because the first field's text may itself be
    // empty: "" and "x" must give "|x".
    bool first = true;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
        if (field_mapping::Hidden(cursor.GetFieldDefinitionByPos(i))) continue;
        row += (first ? "" : "|") + FieldText(cursor, i, record);
        first = false;
    }
    return row;
}

// The visible fields of every record of the cursor from its start, each row's fields joined by "|".
inline std::vector<std::string> CursorRows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    // One buffer serves all records; RowText turns its content into a string before the next read
    // overwrites it.
    std::vector<Byte> record(size_t(cursor.RecordSize()));
    cursor.SetToBegin();
    // Any result other than ResultOK ends the rows.
    while (cursor.GetNextRecord(record.data()) == ResultOK)
        rows.push_back(RowText(cursor, record.data()));
    return rows;
}

// The rows of a block read from record number n on (ReadAbsoluteRecordBlock), at most count of them; the
// read's result in code when given.
inline std::vector<std::string> BlockRows(TDataCursor& cursor, Integer n, Integer count, Word* code = nullptr) {
    std::vector<Byte> records(size_t(cursor.RecordSize()) * size_t(count));
    // The extra byte keeps the vector from being empty when the count or the bookmark size is
    // zero.
    std::vector<Byte> bookmarks(size_t(cursor.GetBookmarkSize()) * size_t(count) + 1);
    // Passed in as the number of records wanted and read back as the number delivered, which
    // bounds the loop below.
    Integer read = count;
    const Word result = cursor.ReadAbsoluteRecordBlock(n, read, records.data(), bookmarks.data());
    if (code) *code = result;
    std::vector<std::string> rows;
    for (Integer i = 0; i < read; ++i)
        rows.push_back(RowText(cursor, records.data() + size_t(i) * size_t(cursor.RecordSize())));
    return rows;
}

// Prepares and runs statements on one database; the statement of the last run stays for its result.
class TSqlRunner {
public:
    explicit TSqlRunner(TSqlDatabase& database) : fDatabase(database) {}
    // The statement belongs to the database, so the runner has to be gone before the database is.
    ~TSqlRunner() { Free(); }
    // Runs the text and returns the rows of a SELECT's result (nothing for other statements).
    std::vector<std::string> Run(const std::string& text, bool live = false, bool plan = false) {
        Prepare(text, live);
        return Execute(plan);
    }
    // Run in two steps: the prepare tells whether the result will be live.
    bool Prepare(const std::string& text, bool live) {
        // The previous statement goes first, and with it whatever a caller still held through
        // Statement().
        Free();
        // Stored before the prepare, so that a statement whose prepare throws is still deleted by
        // the next Free.
        fStatement = &fDatabase.NewStatement();
        // Must be set before the prepare, which settles whether the result will be live.
        fStatement->RequestLive = live;
        fStatement->PrepareStatement(text);
        return fStatement->ResultIsLive;
    }
    std::vector<std::string> Execute(bool plan = false) {
        // Stays null for a statement without a result set, and the rows returned are then empty.
        TDataCursor* cursor = nullptr;
        // Cleared before the run, so a failed run does not leave the plan of an earlier one.
        Plan.clear();
        fStatement->ExecuteStatement(cursor, 0, nullptr, 0, nullptr, plan, &Plan);
        // Copied out so that the count can still be read after the statement is freed; if the run
        // throws, the earlier count stays.
        RowsAffected = fStatement->RowsAffected;
        return cursor ? CursorRows(*cursor) : std::vector<std::string>{};
    }
    // The error of running the text, as ErrorOf gives it.
    std::string Error(const std::string& text, bool live = false) {
        // The rows are dropped, but the statement stays for inspection until the next prepare or
        // Free.
        return ErrorOf([&] { Run(text, live); });
    }
    // Valid only between a Prepare and the next Free, as the pointer is null otherwise.
    TQueryStatement& Statement() { return *fStatement; }
    void Free() {
        delete fStatement;
        // Resetting the pointer makes a second Free harmless, such as the destructor's after an
        // explicit call.
        fStatement = nullptr;
    }
    AnsiString Plan;
    Integer RowsAffected = 0;

private:
    TSqlDatabase& fDatabase;
    TQueryStatement* fStatement = nullptr;
};

} // namespace sqltest
