#pragma once
// The items of a parsed SQL statement: select columns, update columns and values, column and index
// definitions of the table statements, ORDER BY and GROUP BY entries and JOIN clauses. Each item keeps
// the query it belongs to and owns its expression trees.

#include <memory>
#include <vector>

#include "engine/expr/exp_token.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/index_format.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/types.h"

class TDataQuery;
class TSourceTable;

enum TFieldCharCase : Byte { fcNoChange, fcLowerCase, fcUpperCase };

// Texts the statement model keeps in short strings hold at most this many characters.
constexpr Integer MaxShortString = 255;
AnsiString ShortString(const AnsiString& text);

// Owns one expression tree and frees it with the item.
class TExpTree {
public:
    TExpTree() = default;
    explicit TExpTree(TExpToken* root) : fRoot(root) {}
    ~TExpTree() { FreeExpressionTokens(fRoot); }
    TExpTree(const TExpTree&) = delete;
    TExpTree& operator=(const TExpTree&) = delete;
    TExpToken* get() const { return fRoot; }
    TExpToken* operator->() const { return fRoot; }
    explicit operator bool() const { return fRoot != nullptr; }
    void reset(TExpToken* root = nullptr) {
        if (root != fRoot) FreeExpressionTokens(fRoot);
        fRoot = root;
    }
    TExpToken* release() {
        TExpToken* root = fRoot;
        fRoot = nullptr;
        return root;
    }

private:
    TExpToken* fRoot = nullptr;
};

class TQueryItem {
public:
    explicit TQueryItem(TDataQuery* query) : Query(query) {}
    virtual ~TQueryItem() = default;
    TQueryItem(const TQueryItem&) = delete;
    TQueryItem& operator=(const TQueryItem&) = delete;
    TDataQuery* Query;
};

// One column of a select list.
class TResultField : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    TSourceTable* SourceTable = nullptr;
    AnsiString FieldName;
    Word SourceFieldNumber = 0;
    AnsiString TableQualifier;
    Byte DataType = 0;
    Byte SubType = 0;
    Word DataSize = 0;
    Byte Decimals = 0;
    AnsiString DisplayLabel;
    bool DerivedLabel = true;
    Word ResultFieldNumber = 0;
    Byte AccumulatorDataType = 0;
    Byte AccumulatorSubType = 0;
    Word AccumulatorDataSize = 0;
    Byte AccumulatorDecimals = 0;
    bool IsExpression = false;
    TResultCalculation Calculation = rcNone;
    Word HiddenCountField = 0;
    Word HiddenSumField = 0;
    bool CountAll = false;
    AnsiString ListSeparator;
    bool ExtractedAggregate = false;
    bool AggregateExpression = false;
    AnsiString ExpressionText;
    TExpTree Expression;
    TExpTree Alias;
    // For a column extracted from a larger expression: the aggregate call in that expression that it
    // computes (owned by the other column's tree).
    TExpToken* ExtractedFrom = nullptr;

    // Stores a changed name, and makes it the display label while that is empty (not for "*").
    void SetFieldName(const AnsiString& name);
};

// One target column of INSERT or UPDATE.
class TUpdateField : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    TSourceTable* SourceTable = nullptr;
    AnsiString FieldName;
    Word FieldNumber = 0;
    AnsiString TableQualifier;
    Byte DataType = 0;
    Byte SubType = 0;
    Word DataSize = 0;
    Byte Decimals = 0;
    AnsiString ColumnText;
    TExpTree Expression;
};

// One value of INSERT ... VALUES or of UPDATE ... SET.
class TUpdateValue : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    AnsiString ValueText;
    TExpTree Expression;
};

// One column of CREATE TABLE, or one ADD, REDEFINE or DROP column clause of ALTER TABLE.
class TCreateField : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    AnsiString FieldName;
    AnsiString NewFieldName;
    Word FieldNumber = 0;
    Byte DataType = 0;
    Byte SubType = 0;
    Word DataSize = 0;
    Byte Decimals = 0;
    AnsiString Description;
    bool DescriptionGiven = false;
    bool Required = false;
    bool NullabilityGiven = false;
    TFieldCharCase CharCase = fcNoChange;
    bool CharCaseGiven = false;
    Byte CompressionLevel = 0;
    bool CompressionGiven = false;
    AnsiString MinimumText;
    bool MinimumGiven = false;
    AnsiString MaximumText;
    bool MaximumGiven = false;
    AnsiString DefaultText;
    bool DefaultGiven = false;
    bool Add = false;
    bool Redefine = false;
    bool Drop = false;
    Word Position = 0;
    AnsiString ColumnText;
    TExpTree NameToken;
    TExpTree NewNameToken;
    bool IfExists = false;
    bool IfNotExists = false;
};

class TCreateIndexField : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    AnsiString FieldName;
    bool Descending = false;
    AnsiString Text;
    TExpTree NameToken;
};

// One index definition: CREATE INDEX, a PRIMARY KEY or UNIQUE column or constraint, an ALTER TABLE
// primary-key clause, or the text index.
class TCreateIndex : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    ~TCreateIndex() override { FreeIndexFields(); }
    AnsiString IndexName;
    std::vector<TCreateIndexField*> Fields;
    bool Unique = false;
    bool CaseInsensitive = false;
    TIndexCompression Compression = icNone;
    bool NoKeyStatistics = false;
    bool Add = false;
    bool Redefine = false;
    bool Drop = false;
    Integer Line = 0;
    Integer Column = 0;

    void FreeIndexFields();
};

class TOrderByField : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    AnsiString FieldName;
    AnsiString TableQualifier;
    Word ColumnPosition = 0;
    bool Descending = false;
    AnsiString Text;
    TExpTree Expression;
};

class TGroupByField : public TQueryItem {
public:
    using TQueryItem::TQueryItem;
    AnsiString FieldName;
    AnsiString TableQualifier;
    Word ColumnPosition = 0;
    AnsiString Text;
    TExpTree Expression;
};

// One JOIN clause as parsed, waiting to be attached to the table it hangs from.
class TJoinExpression : public TQueryItem {
public:
    TJoinExpression(TDataQuery* query, TJoinType type, TSourceTable* table, TExpToken* condition)
        : TQueryItem(query), JoinType(type), SourceTable(table), Condition(condition) {}
    TJoinType JoinType;
    TSourceTable* SourceTable;
    TExpTree Condition;
};

// A list that owns its objects and frees them from the last to the first.
template <class T>
class TOwnedList {
public:
    TOwnedList() = default;
    ~TOwnedList() { Clear(); }
    TOwnedList(const TOwnedList&) = delete;
    TOwnedList& operator=(const TOwnedList&) = delete;
    void Add(T* item) { fItems.push_back(item); }
    void Insert(Integer index, T* item) { fItems.insert(fItems.begin() + index, item); }
    // Takes the item out without freeing it.
    T* Extract(Integer index) {
        T* item = fItems[index];
        fItems.erase(fItems.begin() + index);
        return item;
    }
    void Clear() {
        while (!fItems.empty()) {
            T* item = fItems.back();
            fItems.pop_back();
            delete item;
        }
    }
    Integer Count() const { return Integer(fItems.size()); }
    bool Empty() const { return fItems.empty(); }
    T* operator[](Integer index) const { return fItems[index]; }
    T* First() const { return fItems.empty() ? nullptr : fItems.front(); }
    T* Last() const { return fItems.empty() ? nullptr : fItems.back(); }
    Integer IndexOf(const T* item) const {
        for (Integer i = 0; i < Count(); ++i)
            if (fItems[i] == item) return i;
        return -1;
    }
    typename std::vector<T*>::const_iterator begin() const { return fItems.begin(); }
    typename std::vector<T*>::const_iterator end() const { return fItems.end(); }
    std::vector<T*>& Items() { return fItems; }

private:
    std::vector<T*> fItems;
};
