#pragma once
// One filter of a table cursor: an expression over the record's fields or a record test supplied by the
// caller, with the set of records that pass it. The cursor owns its filters and hands out a small
// integer handle for each.

#include <functional>

#include "engine/expr/exp_token.h"
#include "engine/storage/records_bitmap.h"
#include "platform/rtl/types.h"

class TDataCursor;

// The record test of a callback filter: the caller's data, the record size, the record (the cursor's
// record layout) and its physical number; true when the record passes.
using TFilterCallback =
    std::function<bool(void* userData, Integer recordSize, const Byte* record, Integer recordNumber)>;

class TFilter {
public:
    TFilter(TDataCursor* cursor, const AnsiString& expressionText, TExpToken* expression, bool ownsExpression,
            bool chained, void* callbackData, TFilterCallback callback);
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    TDataCursor* Cursor;
    Cardinal Handle = 0;
    bool OwnsExpression;
    AnsiString ExpressionText;
    TExpToken* Expression;
    void* CallbackData;
    TFilterCallback Callback;
    // The records that pass (physical record numbers); kept on a local cursor only.
    TRecordsBitmap Bitmap;
    bool Active = false;
    bool IsCallback;
    // A callback filter whose caller vouches that its answers change only with the records (or with a
    // new filter): its result is kept as an expression's is, rebuilt when the table changes or on a
    // refresh, instead of asking the callback again at every read lock.
    bool KeepsResult = false;
    // The bitmap was built within the range of the index current then (the range's records only).
    bool RangedBitmap = false;
    TOptimizeLevel OptimizeLevel = olNone;
    // Kept behind every unchained filter; unless fully optimised it is evaluated only over the records
    // that pass the active filters ahead of it.
    bool Chained;
    Cardinal RemoteHandle = 0;
    // The optimiser reordered the expression's AND terms.
    bool Rewritten = false;
};
