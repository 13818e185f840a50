// Table streams and cached updates of the cursor dataset. A stream carries the records in the engine's
// plain stream form; cached updates move the dataset onto a private copy of its records and apply the
// changes to the table later, each failing change answered by OnCachedUpdateError.

#include <cstring>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_dataset.h"
#include "engine/storage/engine_errors.h"

// ---------------------------------------------------------------------------------------------------
// Streams

void TVANTORDataSet::LoadDataFromStream(TDataCursor& cursor, TStream& stream) {
    // CheckBrowseMode settles a pending edit before the records are replaced beneath it. A closed
    // dataset skips this, since the cursor comes from the caller.
    if (Active()) CheckBrowseMode();
    try {
        TRelayScope relays(*this, cursor);
        relays.Progress(OnLoadFromStreamProgress);
        const Int64 size = stream.Size();
        // A negative reported size counts as zero. An empty stream skips ReadBuffer, yet the
        // cursor still gets a load call with length 0.
        std::vector<Byte> buffer(std::size_t(size > 0 ? size : 0));
        stream.SetPosition(0);
        if (!buffer.empty()) stream.ReadBuffer(buffer.data(), Int64(buffer.size()));
        cursor.LoadFromStream(buffer.data(), Integer(buffer.size()), 0, bool(OnLoadFromStreamProgress));
    } catch (...) {
        // A load that fails partway may already have changed the table, so the dataset resyncs on
        // this path too before the exception goes on.
        FollowCursorOperation(true);
        throw;
    }
    FollowCursorOperation(true);
}

void TVANTORDataSet::SaveDataToStream(TDataCursor& cursor, TStream& stream) {
    if (Active()) CheckBrowseMode();
    try {
        TRelayScope relays(*this, cursor);
        relays.Progress(OnSaveToStreamProgress);
        std::vector<Byte> buffer;
        // The records are gathered in memory first, so an exception from the cursor leaves the
        // target stream as it was.
        cursor.SaveToStream(buffer, 0, bool(OnSaveToStreamProgress));
        // The stream's earlier content is replaced, not overwritten in part.
        stream.SetSize(0);
        stream.SetPosition(0);
        if (!buffer.empty()) stream.WriteBuffer(buffer.data(), Int64(buffer.size()));
    } catch (...) {
        FollowCursorOperation(false);
        throw;
    }
    // Saving leaves the records alone, so the dataset only realigns its position with the cursor
    // and skips the resync.
    FollowCursorOperation(false);
}

void TVANTORDataSet::LoadFromStream(TStream& stream) {
    CheckActive();
    LoadDataFromStream(*fHandle, stream);
}

void TVANTORDataSet::SaveToStream(TStream& stream) {
    CheckActive();
    SaveDataToStream(*fHandle, stream);
}

// ---------------------------------------------------------------------------------------------------
// Cached updates

void TVANTORDataSet::BeginCachedUpdates() {
    CheckActive();
    if (fCaching) return;
    CheckBrowseMode();
    TDataCursor* base = fHandle;
    TDataCursor* cache = base->GetCachedUpdatesCursor();
    if (cache->RecordSize() != base->RecordSize() || cache->GetBookmarkSize() != base->GetBookmarkSize()) {
        // The dataset's buffers are laid out for the table's records: a copy of another shape (a result
        // that hides fields) cannot stand in for it.
        base->FreeCachedUpdates();
        DatabaseError(SCachedUpdatesUnavailable, this);
    }
    fBaseCursor = base;
    fHandle = cache;
    fCaching = true;
    SaveRangeAndFilterData();
    FollowCursorOperation(true);
}

void TVANTORDataSet::EndCachedUpdates() {
    if (!fCaching) return;
    fHandle = fBaseCursor;
    fBaseCursor = nullptr;
    fCaching = false;
}

// Replays the cached changes on the table's cursor. Caching ends however this returns: the changes
// are not kept for a second attempt.
void TVANTORDataSet::ApplyCachedUpdates() {
    if (!fCaching) return;
    // Declared ahead of CheckBrowseMode, so even a failure there leaves cached mode. On a normal
    // exit an error from the cancel reaches the caller, which is why the destructor is
    // noexcept(false); during unwinding it is swallowed so that the first exception survives.
    struct TFinish {
        TVANTORDataSet* DataSet;
        ~TFinish() noexcept(false) {
            if (std::uncaught_exceptions() == 0) {
                DataSet->CancelCachedUpdates();
                return;
            }
            try {
                DataSet->CancelCachedUpdates();
            } catch (...) {
            }
        }
    } finish{this};
    CheckBrowseMode();
    TDataCursor* cache = fHandle;
    // From here fHandle is the table's cursor, so CacheErrorCallback builds its record on that
    // one. fCaching stays true, otherwise CancelCachedUpdates would return at once.
    fHandle = fBaseCursor;
    if (OnCachedUpdateError)
        fHandle->SetCacheErrorCallback(
            [this](void*, Integer number, Word, Byte* record, Byte* old, const std::exception& failure,
                   Byte updateType, bool keep, Byte& action) {
                CacheErrorCallback(number, record, old, failure, updateType, keep, action);
            },
            nullptr);
    try {
        cache->ApplyCachedUpdatesToCursor(*fHandle);
    } catch (...) {
        // The callback captures this dataset, so it must not stay on the cursor after the apply,
        // whether that succeeds or throws.
        fHandle->SetCacheErrorCallback(nullptr, nullptr);
        EndCacheRecord();
        throw;
    }
    fHandle->SetCacheErrorCallback(nullptr, nullptr);
    EndCacheRecord();
}

void TVANTORDataSet::CancelCachedUpdates() {
    if (!fCaching) return;
    if (State() == dsEdit || State() == dsInsert) Cancel();
    // In a direct cancel the clear runs while fHandle is still the copy and the restore once it is
    // the table's cursor, so these calls must stay on either side of EndCachedUpdates.
    ClearRangeAndFilterData();
    EndCachedUpdates();
    RestoreRangeAndFilterData();
    fHandle->Refresh();
    FollowCursorOperation(true);
}

bool TVANTORDataSet::CacheErrorCallback(Integer recordNumber, Byte* record, Byte* oldRecord,
                                        const std::exception& failure, Byte updateType, bool keep, Byte& action) {
    // Failing is the preset answer, and it stands when no handler is assigned.
    action = UpdateActionToByte(uaFail);
    if (!OnCachedUpdateError) return false;
    if (!fCacheRecord) fCacheRecord = std::make_unique<TVANTORRecord>();
    // With keep set, the record prepared by an earlier call is offered again as it stands.
    // Otherwise the previous one is closed before the buffers of the new failure are attached.
    if (!keep) {
        EndCacheRecord();
        // The cursor frees these copies when the callback returns.
        fHandle->CreateBlobCopies(oldRecord);
        fCacheRecord->Initialize(fHandle, recordNumber, record, oldRecord, false);
        fCacheRecord->StartUpdateableTrigger();
    }
    TUpdateAction answer = uaFail;
    // 0 is an insert and 2 a delete; any other value, such as 1, is reported as an update.
    const TUpdateType type = updateType == 0 ? utInsert : updateType == 2 ? utDelete : utUpdate;
    OnCachedUpdateError(this, *fCacheRecord, failure, type, answer);
    action = UpdateActionToByte(answer);
    return true;
}

void TVANTORDataSet::EndCacheRecord() {
    // The Updating test makes this harmless when no change failed or the record is already closed.
    if (fCacheRecord && fCacheRecord->Updating()) fCacheRecord->EndUpdateableTrigger();
}
