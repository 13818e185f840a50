// Table maintenance of the cursor: emptying a table or its indexes, rewriting a table in the order of an
// index (optimize), copying it into another table, the header of a table that is not open, and the
// statistics and header updates that the maintenance uses.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "platform/rtl/sysutils.h"

// --- Emptying -----------------------------------------------------------------------------------------

void TDataCursor::EmptyTable() {
    CheckOpen();
    if (fRemote)
        RaiseRemoteNotBuilt();
    CheckExclusive();
    CheckWritable();
    // The word-splitting parameters live in the index file: they are kept and written again.
    GetTextIndexParams();
    fTable->EmptyTable();
    fTable->FlushBuffers(false, true, true, true);
    WriteTextIndexParams();
    fTable->FlushBuffers(false, true, true, false);
    fTextParamsModified = false;
    fRangeActive = false;
    RefreshLayouts();
    SynchLastUpdateStamps();
    const Byte slot = fIndexSlot;
    fIndexSlot = NoIndexYet;
    InternalSetIndexPos(slot == NoIndexYet ? 0 : slot);
    RefreshRangeAndFilters();
    SetToBegin();
}

// The index file loses every key; the definitions stay (used by a repair that builds the indexes anew).
void TDataCursor::EmptyIndex() {
    CheckOpen();
    if (fRemote)
        RaiseRemoteNotBuilt();
    fTable->EmptyIndex();
    fTextParamsModified = true;
    RefreshLayouts();
}
