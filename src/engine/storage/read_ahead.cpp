/*
 * Keeps the two installed cursor callbacks in atomics; each query loads its callback once, falls
 * back to one block when there is nothing to ask, and clamps the answer.
 */
#include "engine/storage/read_ahead.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<TReadAheadRecordsFunction> RecordsFunction{nullptr};
std::atomic<TReadAheadBlocksFunction> BlocksFunction{nullptr};

// Raising the maximum to 1 keeps the bounds in order, as std::clamp requires. With maximum 8,
// answers 0, 5 and 20 become 1, 5 and 8.
Integer Bounded(Integer count, Integer maximum) {
    return std::clamp(count, 1, std::max(maximum, 1));
}

} // namespace

void SetReadAheadFunctions(TReadAheadRecordsFunction records, TReadAheadBlocksFunction blocks) {
    RecordsFunction.store(records);
    BlocksFunction.store(blocks);
}

Integer ReadAheadRecordsFor(TDataCursor* cursor, Integer maximum, Byte direction) {
    TReadAheadRecordsFunction ask = RecordsFunction.load();
    if (!cursor || !ask || maximum <= 1) return 1;
    return Bounded(ask(cursor, maximum, direction), maximum);
}

Integer ReadAheadBlocksFor(TDataCursor* cursor, Integer maximum) {
    TReadAheadBlocksFunction ask = BlocksFunction.load();
    if (!cursor || !ask || maximum <= 1) return 1;
    return Bounded(ask(cursor, maximum), maximum);
}
