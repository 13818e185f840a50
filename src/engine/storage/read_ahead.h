#pragma once
// How many blocks a cursor's sequential read is worth reading from the file in one go. The cursor layer
// lies above the storage layer: it installs the two functions that answer for a cursor. Without them,
// or without a cursor, every read is of one block.

#include "platform/rtl/types.h"

class TDataCursor;

// Records from the one being read on, in the direction (1 forward, any other backward), at most maximum.
using TReadAheadRecordsFunction = Integer (*)(TDataCursor* cursor, Integer maximum, Byte direction);
// BLOB blocks from the one being read on, at most maximum.
using TReadAheadBlocksFunction = Integer (*)(TDataCursor* cursor, Integer maximum);

void SetReadAheadFunctions(TReadAheadRecordsFunction records, TReadAheadBlocksFunction blocks);

// The cursor's answer, kept between 1 and maximum.
Integer ReadAheadRecordsFor(TDataCursor* cursor, Integer maximum, Byte direction);
Integer ReadAheadBlocksFor(TDataCursor* cursor, Integer maximum);
