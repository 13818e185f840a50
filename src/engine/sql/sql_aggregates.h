#pragma once
// The running values of a grouped SELECT taken straight from the source records. A row that joins a
// group already held in memory need not be built as a result row and then folded into the group: for the
// aggregates whose row value is the source field's own value (COUNT, SUM and AVG of integers and floats,
// MIN and MAX of integers and floats, and COUNT(*)) the source value goes into the group's running value
// as folding the built row would put it. A row's group is known by the bytes of its grouping fields in
// the source records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/types.h"

class TDataQuery;
class TSourceTable;

namespace sql_detail {

// A value of type T at bytes that need not be aligned (a field of a record), and the same written.
template <class T> T ReadValue(const Byte* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <class T> void WriteValue(Byte* data, T value) {
    std::memcpy(data, &value, sizeof value);
}

class TDirectAggregates {
public:
    // Looks at the query's columns: true when every one of them is an aggregate of that kind, a column
    // that is the same for every row of its group, or a column worked out after the rows (an expression
    // of aggregates). keyed: the rows are grouped by GROUP BY columns, which must then be source fields.
    bool Prepare(TDataQuery& query, bool keyed);
    // The result is the same whatever the order of the rows: nothing keeps the value of a group's first
    // row that another row of the group could hold differently (texts, floats), and no text is compared.
    // The sums of floats are the exception: their last bits may depend on the order, as they may on
    // the index the rows are read along.
    bool AnyOrder() const { return fAnyOrder; }

    // The group held for the current source records' key, or null; the key stays for Remember. Without
    // grouping fields there is one group, known once remembered.
    Byte* FindGroup();
    // The group of the key FindGroup looked for last.
    void Remember(Byte* group);
    // The current source records' values added to the group's running values.
    void Apply(Byte* group) const;

    // Every grouping field and every aggregated field is one of the table's: a record of that table
    // read where it lies (a window of stored images) stands for the current source records.
    bool FromOneTable(const TSourceTable* table) const;
    // FindGroup and Apply for such a record, which need not be the table's current one.
    Byte* FindGroupOf(const Byte* record);
    void ApplyFrom(Byte* group, const Byte* record) const;

private:
    enum class TKind : Byte { CountOne, CountField, AddInteger, AddLargeInt, AddFloat, MinMaxInteger,
                              MinMaxSmallInt, MinMaxLargeInt, MinMaxFloat };
    struct TOperation {
        TKind Kind;
        bool Max = false;
        TSourceTable* Table = nullptr;
        Word SourceOffset = 0;      // of the source field's null byte
        Byte SourceType = 0;
        Word TargetOffset = 0;      // of the result field's null byte
        Word TargetSize = 0;
        Word CountOffset = 0;       // of AVG's hidden count field's null byte (0: none)
        bool Counted = false;
    };
    struct TKeyField {
        TSourceTable* Table;
        Word Offset;
        Word Size;
    };
    struct TSlot {
        std::uint64_t Hash = 0;
        std::size_t KeyAt = 0;
        std::uint32_t KeyLength = 0;
        Byte* Group = nullptr;
    };
    template <class TRecordOf> void BuildKey(const TRecordOf& recordOf);
    template <class TRecordOf> void ApplyWith(Byte* group, const TRecordOf& recordOf) const;
    Byte* Lookup();

    std::vector<TOperation> fOperations;
    std::vector<TKeyField> fKeyFields;
    std::size_t fKeyBytes = 0; // the most a key takes
    bool fAnyOrder = false;
    // The groups known by key: an open-addressed table of slots over the keys' bytes kept one after
    // another, each padded with zeros to whole words of 8 bytes so that keys compare word by word.
    std::vector<TSlot> fSlots;
    std::size_t fUsed = 0;
    std::vector<Byte> fKeys;
    // The key looked for last: fKeyLength bytes, zeros after them up to the next whole word.
    std::vector<Byte> fKey;
    std::size_t fKeyLength = 0;
    std::uint64_t fHash = 0;
    // The one group of a grouping without grouping fields, once remembered.
    Byte* fOnly = nullptr;
};

} // namespace sql_detail
