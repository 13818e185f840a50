#pragma once
// Expression trees: the node every filter, range, field default or limit, calculated field and SQL
// expression is made of, the enumerations that classify nodes, the operations on whole trees and the
// packed byte form in which a tree travels between a client and a database server.

#include <cstddef>
#include <vector>

#include "engine/storage/engine_text.h" // TOptimizeLevel, TJoinType, TMergeType
#include "engine/storage/record_format.h" // TNativeType, TNativeSubType
#include "platform/rtl/types.h"

// The size of the BCD record in a value buffer.
constexpr Integer BCDRecordSize = 34;

enum TExpTokenType : Byte {
    etNULL,
    etUNARY,
    etBINARY,
    etCOMPARE,
    etEXTBINARY,
    etFIELD,
    etCONST,
    etTUPLE,
    etFUNC,
};

enum TExpOperator : Byte {
    eoNOTDEFINED,
    eoISBLANK,
    eoNOTBLANK,
    eoEQ,
    eoNE,
    eoGT,
    eoLT,
    eoGE,
    eoLE,
    eoNOT,
    eoAND,
    eoOR,
    eoTUPLE,
    eoFIELD,
    eoCONST,
    eoMINUS,
    eoPLUS,
    eoADD,
    eoSUB,
    eoMUL,
    eoDIV,
    eoSUM,
    eoRUNSUM,
    eoCOUNT,
    eoMIN,
    eoMAX,
    eoAVG,
    eoSTDDEV,
    eoLIKE,
    eoIN,
    eoSUBIN,
    eoUPPER,
    eoLOWER,
    eoBETWEEN,
    eoNOTBETWEEN,
    eoNOTLIKE,
    eoNOTIN,
    eoNOTSUBIN,
    eoSUBSTRING,
    eoREPLACE,
    eoPOS,
    eoOCCURS,
    eoTRIMLEADING,
    eoTRIMTRAILING,
    eoTRIMBOTH,
    eoLENGTH,
    eoLEFT,
    eoRIGHT,
    eoREPEAT,
    eoCONCAT,
    eoCAST,
    eoEXTRACTYEAR,
    eoEXTRACTMONTH,
    eoEXTRACTWEEK,
    eoEXTRACTDAY,
    eoEXTRACTDAYOFWEEK,
    eoEXTRACTDAYOFYEAR,
    eoEXTRACTHOUR,
    eoEXTRACTMINUTE,
    eoEXTRACTSECOND,
    eoEXTRACTMSECOND,
    eoMSECSYEARS,
    eoMSECSDAYS,
    eoMSECSHOURS,
    eoMSECSMINS,
    eoMSECSSECS,
    eoMSECSMSECS,
    eoIF,
    eoCOALESCE,
    eoIFNULL,
    eoABS,
    eoROUND,
    eoMOD,
    eoACOS,
    eoASIN,
    eoATAN,
    eoATAN2,
    eoCEILING,
    eoCOS,
    eoCOT,
    eoDEGREES,
    eoEXP,
    eoFLOOR,
    eoLOG,
    eoLOG10,
    eoPI,
    eoPOWER,
    eoRADIANS,
    eoRAND,
    eoSIGN,
    eoSIN,
    eoSQRT,
    eoTAN,
    eoTRUNCATE,
    eoTEXTSEARCH,
    eoTEXTOCCURS,
    eoLASTAUTOINC,
    eoIDENTCURRENT,
    eoCUSTOMFUNC,
    eoCURDATE,
    eoCURTIME,
    eoCURTIMESTAMP,
    eoCURGUID,
    eoSUBEXISTS,
    eoNOTSUBEXISTS,
    eoNULLIF,
    eoCASE,
    eoCASEOPTION,
    eoCASERESULT,
    eoLIST,
};
constexpr Byte ExpOperatorCount = 110;

enum TParseModifiers : Byte {
    pmAllowAggregates,
    pmAllowAllFields,
    pmAllowExtPredicates,
    pmAllowParameters,
    pmAllowSubSelects,
    pmAllowTableQualifier,
};
// A set of parse modifiers: bit n stands for modifier n.
using TParseOptions = Byte;
constexpr TParseOptions ParseOption(TParseModifiers m) {
    return static_cast<TParseOptions>(1u << m);
}
constexpr bool HasParseOption(TParseOptions options, TParseModifiers m) {
    return (options & ParseOption(m)) != 0;
}

// The modifier sets the engine's callers use.
constexpr TParseOptions FilterParseOptions = 4;
constexpr TParseOptions SelectColumnParseOptions = 39;
constexpr TParseOptions JoinParseOptions = 44;
constexpr TParseOptions WhereSubSelectParseOptions = 60;
constexpr TParseOptions HavingParseOptions = 37;

enum TFieldExpressionType : Byte { feDefault, feMinimum, feMaximum };
enum TResultCalculation : Byte {
    rcNone,
    rcSum,
    rcRunSum,
    rcMin,
    rcMax,
    rcAvg,
    rcStdDev,
    rcStdDevSum,
    rcCount,
    rcList,
};
enum TSubSelectType : Byte { stNone, stInsertSelect, stSubSelect };

struct TFunctionDefinition;
class TExpToken;

// What a function of a table needs from the cursor of that table: the full-text search of a field and
// the last auto-increment value. The cursor layer implements it.
class TExpCursorServices {
public:
    virtual ~TExpCursorServices() = default;
    virtual bool TextSearch(Word fieldNumber, const AnsiString& fieldName, const char* words,
                            Integer wordsLength, const char* value, Integer valueLength) = 0;
    virtual Integer TextOccurs(Word fieldNumber, const AnsiString& fieldName, const char* words,
                               Integer wordsLength, const char* value, Integer valueLength) = 0;
    virtual Integer GetLastAutoIncID() = 0;
    virtual AnsiString CursorTableName() const = 0;
};

// What a node's source-table reference points at: either a source table of an SQL query (which has a
// cursor and a name in its statement) or a table cursor itself (filters).
class TExpSourceTable {
public:
    virtual ~TExpSourceTable() = default;
    // True for a source table of a query, false for a cursor.
    virtual bool IsQuerySourceTable() const = 0;
    // The cursor behind it; none when the query has not opened it.
    virtual TExpCursorServices* SourceCursor() = 0;
    // The table's name or alias in the statement (a query source table) or the cursor's table name.
    virtual AnsiString SourceTableName() const = 0;
};

// A query of the SQL layer as the expression code sees it: the context of a parse and, for a sub-select
// inside IN, the sub-query.
class TExpQuery {
public:
    virtual ~TExpQuery() = default;
    // The statement text of the query (a sub-select's text is copied into its node).
    virtual AnsiString QueryText() const = 0;
    // Builds or resets the sub-query's filter from the IN node (argument 0 is the tested value, evaluated
    // by the sub-query in the outer context), so that its result shows the matching records.
    virtual void BuildSubSelectFilter(TExpToken* inNode) = 0;
    // The number of records the sub-query's result cursor shows.
    virtual Integer GetRecordCount() = 0;
    // For LASTAUTOINC and IDENT_CURRENT: a new source table of this query named by the table name, kept
    // in the query's list of such tables (the query owns it).
    virtual TExpSourceTable* AddAutoIncSourceTable(const AnsiString& tableName) = 0;
};

class TExpressionParser;

// The SQL statement that owns a parser: it numbers the "?" parameters and parses sub-selects.
class TExpStatement {
public:
    virtual ~TExpStatement() = default;
    // Appends a "?" placeholder node to the statement's parameter list (not owned).
    virtual void AddParameter(TExpToken* token) = 0;
    // Creates a query for a sub-select inside IN, registered as a sub-query of the outer query (which
    // owns it) and marked as a sub-select.
    virtual TExpQuery* CreateSubQuery(TExpQuery* outerQuery) = 0;
    // Parses the SELECT statement at the parser's current token into the sub-query and returns with the
    // token after the statement as the current token.
    virtual void ParseSubQuery(TExpQuery* subQuery, TExpQuery* outerQuery, TExpressionParser& parser) = 0;
};

class TExpToken {
public:
    TExpToken();
    ~TExpToken() = default;
    TExpToken(const TExpToken&) = delete;
    TExpToken& operator=(const TExpToken&) = delete;

    AnsiString Text;
    TExpTokenType TokenType = etNULL;
    TExpOperator Operator = eoNOTDEFINED;
    TOptimizeLevel OptimizeLevel = olNone;
    Integer EstimatedRecords = 0;
    Int64 EstimatedBytes = 0;
    Integer Depth = 0;
    AnsiString FieldName;
    Word FieldNumber = 0;
    AnsiString TableName;
    TExpSourceTable* SourceTable = nullptr;
    void* Query = nullptr; // the parse context; for a sub-select node the sub-query (a TExpQuery)
    bool IsNull = false;
    bool ValueClamped = false;
    // The last conversion of a constant to another type dropped a fraction (or the time of a timestamp);
    // kept beside ValueClamped so that a filter can tell an exact constant from an adjusted one.
    bool ValueTruncated = false;
    // Where the exact value of a clamped or truncated number lies against the stored one: +1 above it,
    // -1 below it, 0 when the value is exact (or its adjustment keeps its meaning, as a timestamp's date).
    // A comparison with the constant then gives the answer of the exact value.
    signed char ExactSide = 0;
    Integer PartialLength = 0;
    bool CaseInsensitive = false;
    Byte Reserved = 0;
    Byte DataType = 0;
    Byte SubType = 0;
    Integer DataSize = 0;
    Byte Decimals = 0;
    Integer Line = 0;
    Integer Column = 0;
    TExpToken* Parent = nullptr;
    TExpToken* Left = nullptr;
    TExpToken* Right = nullptr;
    TExpToken* ValueSource = nullptr;
    const TFunctionDefinition* FunctionDefinition = nullptr;
    std::vector<TExpToken*> Arguments;
    // Packing positions.
    Integer LeftOffset = 0;
    Integer RightOffset = 0;
    Integer ArgumentsOffset = 0;
    Integer PackPos = 0;
    Integer UnpackPos = 0;

    // The value buffer.
    Byte* Value() { return fValue.empty() ? nullptr : fValue.data(); }
    const Byte* Value() const { return fValue.empty() ? nullptr : fValue.data(); }
    Integer ValueCapacity() const { return fValue.empty() ? 0 : static_cast<Integer>(fValue.size()) - 1; }
    // 0 frees the buffer; 1..1024 makes it exactly 1024 bytes; above grows it (never shrinks).
    void ResizeValueBuffer(Integer size);
    // Resizes the buffer and sets DataSize when size differs from DataSize.
    void SetDataSize(Integer size);
    // Makes sure the buffer holds at least size bytes without touching DataSize.
    void EnsureCapacity(Integer size);

    // The value as text (up to the first zero byte within the buffer).
    const char* AsText() const;
    Integer TextLength() const;
    // Stores a zero-terminated text and sets DataSize to its length + 1.
    void SetText(const AnsiString& text);

    void Copy(const TExpToken& source);
    void CopyValue(const TExpToken& source);
    TExpToken* GetArgumentExpToken(Integer index) const;
    void SetArgumentExpToken(Integer index, TExpToken* token);
    Integer ArgumentCount() const { return static_cast<Integer>(Arguments.size()); }
    bool Compare(const TExpToken& other) const;

    // Values handed to a custom function. A text longer than 512 characters and a BLOB travel as a memo
    // or BLOB slot: their 32-bit length and a 32-bit handle, the position (from 1) of a copy of their
    // bytes that GetParamData appends to `blobs`, the list that goes with the parameter record.
    Byte GetParamDataType() const;
    Byte GetParamSubType() const;
    Integer GetParamDataSize() const;
    void GetParamData(Byte* destination, std::vector<AnsiString>& blobs) const;

    // The packed size of this node's record.
    Integer GetTotalPackSize() const;
    static Integer GetPackSize(Integer length) { return length + 4; }

private:
    std::vector<Byte> fValue;
};

// Whole trees.
TExpToken* CopyExpressionTokens(const TExpToken* root);
void FreeExpressionTokens(TExpToken*& root);
bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b);
// Packs the tree into buffer (which must be empty) and returns its length; none packs nothing.
Integer PackExpressionTokens(const TExpToken* root, std::vector<Byte>& buffer);
// Builds a tree from a packed buffer and returns the number of bytes read. A malformed buffer raises
// engine error 10051 ("invalid packed expression ...") and leaves root alone.
Integer UnpackExpressionTokens(const Byte* buffer, Integer length, TExpToken*& root);
// The same for a tree from a peer of version 4.05 or older, whose token kinds the caller renumbers
// afterwards with UntranslateExpressionTokens.
Integer UnpackExpressionTokens(const Byte* buffer, Integer length, TExpToken*& root, bool olderNumbering);
// Packs the tree for a peer, renumbered on a copy when the peer is of version 4.05 or older.
Integer PackExpressionTokens(const TExpToken* root, std::vector<Byte>& buffer, bool olderNumbering);
// Renumbering of token kinds to and from the numbering of peers of version 4.05 and older.
void TranslateExpressionTokens(TExpToken* root);
void UntranslateExpressionTokens(TExpToken* root);
TExpToken* GetFieldToken(TExpToken* root);
TExpToken* GetAggregateToken(TExpToken* root);
TExpToken* GetLeftMostToken(TExpToken* root);
TExpOperator GetOperatorForAggregate(const AnsiString& name);
bool IsAggregateOperator(TExpOperator op);

// The deepest nesting a packed tree may have, and the largest value a packed node may carry.
constexpr Integer MaxExpressionDepth = 256;
constexpr Integer MaxPackedValueSize = 64 * 1024 * 1024;
