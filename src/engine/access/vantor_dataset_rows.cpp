// Filling a table with many new records: the dataset stays in insert mode while the caller's fields fill
// one blank record after another, and the finished records go to the cursor a batch at a time, so that a
// table in a transaction stores them together rather than one write, four key insertions and one
// repositioning per record.

#include <cstring>

#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_engine.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_session.h"
#include "platform/dataset/db_consts.h"

namespace {

// How many records are written at once: enough that the keys of a batch share their leaves, few
// enough that the batch stays a few megabytes for wide records.
constexpr Integer KeptRowsAtOnce = 4096;

// The engine component hands every write to its trigger and error handlers, and the cursor stores
// records together only when no hook can see them go. The component's callbacks are always installed but
// do nothing while no handler is assigned: the kept records then go without the hooks.
bool NoWriteHandlers(const TDataCursor& cursor) {
    const TVANTOREngine* engine = Engine();
    if (!engine || &engine->Core() != &cursor.Session().Engine()) return false;
    return !(engine->BeforeInsertTrigger || engine->AfterInsertTrigger || engine->BeforeUpdateTrigger ||
             engine->AfterUpdateTrigger || engine->BeforeDeleteTrigger || engine->AfterDeleteTrigger ||
             engine->OnInsertError || engine->OnUpdateError || engine->OnDeleteError);
}

} // namespace

void TVANTORDataSet::BeginAppendRows() {
    Append();
    fKeepingRows = fHandle != nullptr;
    fKeptRowCount = 0;
}

void TVANTORDataSet::KeepAppendRow() {
    if (State() != dsInsert) DatabaseError(SNotEditing, this);
    // A record given a BLOB value (one opened for writing) is posted at once, with the post's events,
    // after the records kept before it, so that the records still reach the table in the order they came.
    auto holdsWrittenBlob = [this](TRecordBuffer record) {
        for (int i = 0; i < FieldCount(); ++i) {
            TField* field = Fields(i);
            const TFieldAccess* access = field->IsBlob() ? AccessOf(field->FieldNo()) : nullptr;
            if (access && fHandle->ValidBlobHandle(access->Position, record)) return true;
        }
        return false;
    };
    if (!fKeepingRows || holdsWrittenBlob(ActiveBuffer())) {
        if (fKeepingRows) WriteKeptRows();
        Post();
        Append();
        return;
    }
    UpdateRecord();
    CheckRequiredFields();
    const std::size_t size = std::size_t(fHandle->RecordSize());
    const std::size_t at = std::size_t(fKeptRowCount) * size;
    if (fKeptRows.size() < at + size) fKeptRows.resize(at + size);
    TRecordBuffer buffer = ActiveBuffer();
    std::memcpy(fKeptRows.data() + at, buffer, size);
    ++fKeptRowCount;
    // The next record starts blank, where the appended one stood.
    const TBookmarkFlag flag = GetBookmarkFlag(buffer);
    InitRecord(buffer);
    SetBookmarkFlag(buffer, flag);
    DoOnNewRecord();
    Notify(deRecordChange, 0);
    if (fKeptRowCount == KeptRowsAtOnce) WriteKeptRows();
}

void TVANTORDataSet::WriteKeptRows() {
    const Integer count = fKeptRowCount;
    fKeptRowCount = 0;
    if (count == 0) return;
    const bool wasNoTriggers = fHandle->NoTriggers;
    if (NoWriteHandlers(*fHandle)) fHandle->NoTriggers = true;
    try {
        fHandle->AppendRecords(fKeptRows.data(), count);
    } catch (...) {
        fHandle->NoTriggers = wasNoTriggers;
        throw;
    }
    fHandle->NoTriggers = wasNoTriggers;
}

void TVANTORDataSet::EndAppendRows() {
    const bool kept = fKeepingRows;
    fKeepingRows = false;
    if (State() == dsInsert) Cancel();
    if (!kept || !fHandle) {
        fKeptRowCount = 0;
        return;
    }
    try {
        WriteKeptRows();
    } catch (...) {
        CursorPosChanged();
        Resync({});
        throw;
    }
    fKeptRows = std::vector<Byte>();
    // The dataset stands on the cursor's record: the last one written, as after a post.
    CursorPosChanged();
    Resync({});
}
