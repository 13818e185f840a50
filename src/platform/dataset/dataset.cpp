/*
 * Keeps a sliding window of records over a cursor that a concrete dataset class supplies through
 * its Internal hooks and GetRecord, and runs opening, scrolling, editing, filtering and searching
 * on top of it. The window is a list of record buffers with one spare: reads go into the spare,
 * which is then moved into place, while fActiveRecord marks the user's record and fCurrentRecord
 * the buffer the cursor stands on. Scrolls and edits put the cursor right first, call the hook,
 * rebuild the window with Resync where needed and tell the data sources through DataEvent. Fields
 * find their bytes by the dataset's state, so calculations, filters and searches switch the state
 * for a while and must put it back.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "platform/dataset/db.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// Upper limit for the buffers SetBufferCount will hold; the list itself is one longer for the
// spare, so at most 1025 buffers are allocated.
constexpr int kMaxBufferCount = 1024;

// Runs `body`, then `finally` whether or not body raised.
template <class Body, class Finally> void TryFinally(Body&& body, Finally&& finally) {
    // The second call of finally stands outside the try block, so a finally that throws after a
    // good body is not run twice. If it throws while the body's exception is being handled, its
    // own exception replaces the first.
    try {
        body();
    } catch (...) {
        finally();
        throw;
    } finally();
}

} // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fFields(std::make_unique<TFields>(this)),
      fFieldDefs(std::make_unique<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
    // Marks the component as csDestroying first, so that UpdateBufferCount returns at once when
    // the sources are detached below and no hook of the concrete class is called.
    Destroying();
    // The hooks of the concrete dataset are gone by now, so it closes itself in its own destructor.
    while (!fDataSources.empty())
        fDataSources.back()->SetDataSet(nullptr);
    // Detach every field; default fields are owned by the dataset and freed with it.
    for (int i = FieldCount() - 1; i >= 0; --i) {
        TField* f = fFields->fList[static_cast<size_t>(i)];
        f->fDataSet = nullptr;
    }
    fFields->Clear();
    // Kept fields are in no field list, so the loop above does not reach them. They are owned by
    // this component and freed later, and must not look back at the dataset then.
    for (TField* f : fKeptFields)
        f->fDataSet = nullptr;
    fKeptFields.clear();
}

// ---------------------------------------------------------------------------------------------------
// Open and close

void TDataSet::SetActive(bool value) {
    // While the component is being loaded only the wish is noted; Loaded carries it out once the
    // properties are in.
    if (ComponentState().Contains(csLoading)) {
        fStreamedActive = value;
        return;
    }
    if (Active() == value) return;
    if (value) {
        DoBeforeOpen();
        TryFinally([&] { OpenCursor(false); },
                   [&] {
                       // This also runs when OpenCursor threw, and OpenCursorComplete then decides
                       // between browsing and closing. A dataset left in dsOpening is not finished
                       // here: its real opening is still to come in OpenCursorComplete.
                       if (fState != dsOpening) OpenCursorComplete();
                   });
    } else {
        if (!ComponentState().Contains(csDestroying)) DoBeforeClose();
        // The sources hear of the inactive state before the cursor and the buffers go, so nothing
        // they do in answer meets a half-closed dataset that still claims to be open.
        SetState(dsInactive);
        CloseCursor();
        if (!ComponentState().Contains(csDestroying)) DoAfterClose();
    }
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (fStreamedActive) {
        // Cleared before the open, so a failing open is not tried again by a later call.
        fStreamedActive = false;
        SetActive(true);
    }
}

// With infoQuery only the field definitions are read and no records are fetched. In dsOpening
// nothing happens here, since OpenCursorComplete calls DoInternalOpen itself.
void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery)
        InternalInitFieldDefs();
    else if (fState != dsOpening)
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    // Asked before InternalOpen, which may create fields: only a dataset that had none of its own
    // counts as using default fields.
    fDefaultFields = FieldCount() == 0;
    InternalOpen();
    // Must be set before UpdateBufferCount, because SetBufferCount reads records only when it
    // finds this flag.
    fInternalOpenComplete = true;
    UpdateBufferCount();
    // Set last, since filling the buffers may pass through ActivateBuffers, which clears it.
    fBOF = true;
}

void TDataSet::OpenCursorComplete() {
    TryFinally(
        [&] {
            if (fState == dsOpening) DoInternalOpen();
        },
        [&] {
            // The flag, not the absence of an exception, decides. If InternalOpen succeeded but
            // the first read failed, the dataset still ends in dsBrowse and the exception goes on
            // to the caller; if InternalOpen itself failed, everything is closed again.
            if (fInternalOpenComplete) {
                SetState(dsBrowse);
                DoAfterOpen();
                if (!IsEmpty()) DoAfterScroll();
            } else {
                SetState(dsInactive);
                CloseCursor();
            }
        });
}

// The order matters. The open flag falls first so that nothing refills the buffers, the record
// counts are cleared before the buffers they index are freed, and the buffers are freed before
// InternalClose. fBufferCount returns to 0 because SetBufferCount would otherwise see an unchanged
// size at the next open and allocate nothing.
void TDataSet::CloseCursor() {
    fBlockReadSize = 0;
    fInternalOpenComplete = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    InternalClose();
    fBufferCount = 0;
    fDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        // A closed dataset is opened just far enough to read its definitions, and CloseCursor runs
        // even if that fails.
        TryFinally([&] { OpenCursor(true); }, [&] { CloseCursor(); });
    }
}

void TDataSet::CheckActive() const {
    if (fState == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) {
        // An active dataset passes this check while it is loading or being designed; at other
        // times it raises.
        if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning)) return;
        DatabaseError(SDataSetOpen, this);
    }
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// ---------------------------------------------------------------------------------------------------
// Events

void TDataSet::DoAfterCancel() {
    if (AfterCancel) AfterCancel(this);
}
void TDataSet::DoAfterClose() {
    if (AfterClose) AfterClose(this);
}
void TDataSet::DoAfterDelete() {
    if (AfterDelete) AfterDelete(this);
}
void TDataSet::DoAfterEdit() {
    if (AfterEdit) AfterEdit(this);
}
void TDataSet::DoAfterInsert() {
    if (AfterInsert) AfterInsert(this);
}
void TDataSet::DoAfterOpen() {
    if (AfterOpen) AfterOpen(this);
}
void TDataSet::DoAfterPost() {
    if (AfterPost) AfterPost(this);
}
void TDataSet::DoAfterRefresh() {
    if (AfterRefresh) AfterRefresh(this);
}
void TDataSet::DoAfterScroll() {
    if (AfterScroll) AfterScroll(this);
}
// An exception from a DoBefore event leaves the calling operation before its Internal hook has
// run. That is how a handler refuses a cancel, delete, post or scroll.
void TDataSet::DoBeforeCancel() {
    if (BeforeCancel) BeforeCancel(this);
}
void TDataSet::DoBeforeClose() {
    if (BeforeClose) BeforeClose(this);
}
void TDataSet::DoBeforeDelete() {
    if (BeforeDelete) BeforeDelete(this);
}
void TDataSet::DoBeforeEdit() {
    if (BeforeEdit) BeforeEdit(this);
}
void TDataSet::DoBeforeInsert() {
    if (BeforeInsert) BeforeInsert(this);
}
void TDataSet::DoBeforeOpen() {
    if (BeforeOpen) BeforeOpen(this);
}
void TDataSet::DoBeforePost() {
    if (BeforePost) BeforePost(this);
}
void TDataSet::DoBeforeRefresh() {
    if (BeforeRefresh) BeforeRefresh(this);
}
void TDataSet::DoBeforeScroll() {
    if (BeforeScroll) BeforeScroll(this);
}
void TDataSet::DoOnCalcFields() {
    if (OnCalcFields) OnCalcFields(this);
}
void TDataSet::DoOnNewRecord() {
    if (OnNewRecord) OnNewRecord(this);
}

// ---------------------------------------------------------------------------------------------------
// State and notification

void TDataSet::SetState(TDataSetState value) {
    // Setting the state it already has changes nothing, so fModified survives. A real change
    // clears the flags before the notice, and the sources therefore see an unmodified record in
    // the new state.
    if (fState != value) {
        fState = value;
        fModified = false;
        fDiscardUnchanged = false;
        Notify(deUpdateState, 0);
    }
}

// Switches the state without telling anyone: the disable count is raised directly, so DataEvent
// passes nothing on to the sources. fDisableState and fEnableEvent stay as they are, unlike with
// DisableControls. Each call must be paired with RestoreState, given the state returned here, even
// on an exception. Both calls clear fModified.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    TDataSetState old = fState;
    fState = value;
    ++fDisableCount;
    fModified = false;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) {
    fState = value;
    // Lowered directly and not through EnableControls, which would send a notice for a change of
    // state nobody was meant to see.
    --fDisableCount;
    fModified = false;
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    // The moves and checks of a walk, told to the single data source most datasets have, leave by a
    // jump without a frame of their own; the dataset's own events and the other cases take the full road.
    if (event != deFieldChange && event != dePropertyChange && fDisableCount == 0 && fState != dsBlockRead) {
        if (TDataLink* link = fLoneLink) {
            // A source with one link and no handlers of its own would only pass the event on.
            TDataSource* source = link->fDataSource;
            // A browse-mode check is only passed on by an active source, whatever its handlers: they
            // act on other events.
            if (event == deCheckBrowseMode) {
                if (source->fState != dsInactive) return link->DataEvent(event, info);
                return;
            }
            if (event != deUpdateState && source->fState != dsInactive && !source->OnDataChange &&
                !source->OnUpdateData)
                return link->DataEvent(event, info);
            return source->DataEvent(event, info);
        }
        if (fDataSources.size() == 1) return fDataSources[0]->DataEvent(event, info);
    }
    FullDataEvent(event, info);
}

[[gnu::noinline]] void TDataSet::FullDataEvent(TDataEvent event, std::intptr_t info) {
    switch (event) {
    case deFieldChange:
        // For this event info carries the address of the changed TField.
        FieldChanged(reinterpret_cast<TField*>(info));
        break;
    case dePropertyChange:
        // Marks the definitions as out of date, so that the next Update of them reads them again.
        fFieldDefs->SetUpdated(false);
        break;
    default:
        break;
    }
    if (!ControlsDisabled() && fState != dsBlockRead) {
        // One data source, the usual case, is told at once; with several, the last added goes first
        // and a source that goes away while others are told is passed over.
        const size_t count = fDataSources.size();
        if (count == 1) {
            fDataSources[0]->DataEvent(event, info);
            return;
        }
        for (size_t i = count; i-- > 0;) {
            if (i < fDataSources.size()) fDataSources[i]->DataEvent(event, info);
        }
    } else if ((event == deUpdateState && fState == dsInactive) || event == deLayoutChange) {
        // Notices are dropped while controls are disabled, but a close or a layout change may
        // leave the sources with stale fields. The event that EnableControls will send is
        // therefore raised from deDataSetChange to deLayoutChange.
        fEnableEvent = deLayoutChange;
    }
}

void TDataSet::DisableControls() {
    // Calls may be nested; only the outermost one notes the state to compare with later and resets
    // the pending event.
    if (fDisableCount == 0) {
        fDisableState = fState;
        fEnableEvent = deDataSetChange;
    }
    ++fDisableCount;
}

void TDataSet::EnableControls() {
    if (fDisableCount == 0) return;
    if (--fDisableCount == 0) {
        // A dataset closed and reopened while disabled ends in the state it started in, so no
        // deUpdateState is sent; the deLayoutChange noted in the meantime tells the sources
        // instead. If it was inactive at either end, the state notice alone is enough.
        if (fDisableState != fState) Notify(deUpdateState, 0);
        if (fDisableState != dsInactive && fState != dsInactive) DataEvent(fEnableEvent, 0);
    }
}

void TDataSet::AddDataSource(TDataSource* source) {
    fDataSources.push_back(source);
    // The shortcut link is settled before UpdateBufferCount, which may read records for the links
    // of the new source.
    UpdateLoneLink();
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    auto it = std::find(fDataSources.begin(), fDataSources.end(), source);
    // An unknown source is passed over, yet both updates below still run; they only work out again
    // what the list now says.
    if (it != fDataSources.end()) fDataSources.erase(it);
    UpdateLoneLink();
    UpdateBufferCount();
}

void TDataSet::UpdateLoneLink() {
    fLoneLink = fDataSources.size() == 1 ? fDataSources[0]->fLoneLink : nullptr;
    // A link of a derived class may act on any notice, and so may a dataset class that does not vouch
    // for its DataEvent.
    fQuietLink = fLoneLink && typeid(*fLoneLink) == typeid(TDataLink) && PassesMoveNotices() ? fLoneLink : nullptr;
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove) {
        for (int i = 0; i < FieldCount(); ++i) {
            // The lookup dataset may belong to another owner, so its pointer is cleared when it
            // goes and no field is left pointing at freed memory.
            TField* f = Fields(i);
            if (f->fLookupDataSet == component) f->fLookupDataSet = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Buffers

namespace {
// Free slots on each side of a buffer list of `size` entries: the window moves this far before it is
// put back to the middle, a copy of the list every `margin` turns.
std::size_t BufferSlotMargin(int size) {
    // A list of 2 gets max(2, 8) * 2 = 16 free slots on each side, 34 in all. A list of 10 gets 20
    // on each side, 50 in all.
    return std::size_t(std::max(size, 8)) * 2;
}
} // namespace

// fBuffers points into the middle of fBufferSlots, and fBufListSize counts the allocated buffers
// from there on. Growing moves only the pointers, never the record bytes. The new slots are
// complete before they are swapped in, so a failed allocation of them leaves the old list whole.
void TDataSet::SetBufListSize(int value) {
    const int old = fBufListSize;
    if (value == old) return;
    if (value > old) {
        const std::size_t margin = BufferSlotMargin(value);
        const std::size_t slotCount = std::size_t(value) + 2 * margin;
        // The slot count rises with every larger size, so an equal count means the list had
        // exactly this size before.
        if (old == 0 && fBufferSlots.size() == slotCount) {
            // A list emptied by a close and grown again to its size takes its slots back as they were
            // made: a reopen spends no allocation on them.
            std::fill(fBufferSlots.begin(), fBufferSlots.end(), nullptr);
            fBuffers = fBufferSlots.data() + margin;
        } else {
            std::vector<TRecordBuffer> slots(slotCount, nullptr);
            TRecordBuffer* list = slots.data() + margin;
            if (old > 0) std::copy(fBuffers, fBuffers + old, list);
            fBufferSlots.swap(slots);
            fBuffers = list;
        }
        // Each buffer counts once allocated: one that cannot be had leaves the list as long as it got.
        while (fBufListSize < value) {
            fBuffers[fBufListSize] = AllocRecordBuffer();
            ++fBufListSize;
        }
    } else {
        while (fBufListSize > value) {
            // Lowered before the buffer is freed, so the count never covers a freed buffer.
            --fBufListSize;
            FreeRecordBuffer(fBuffers[fBufListSize]);
        }
        // An emptied list keeps its slots for the next open of the same size.
        if (value == 0) fBuffers = nullptr;
    }
}

// With 10 entries in 50 slots the window starts at slot 20. After 20 forward turns it starts at 40
// and ends at the last slot, and this puts it back to 20. memmove is used because the old and the
// new place may overlap.
void TDataSet::CentreBufferList() {
    TRecordBuffer* list = fBufferSlots.data() + BufferSlotMargin(fBufListSize);
    std::memmove(list, fBuffers, std::size_t(fBufListSize) * sizeof(TRecordBuffer));
    fBuffers = list;
}

// Carries one end of the list to the other without shifting the rest: the pointer is copied to the
// free slot beyond the far end and the window moves by one. Forward, A B C becomes B C A, and
// fCurrentRecord goes from 0 to 2 or from 2 to 1; backward, it becomes C A B. A position of -1
// stays -1 both ways.
void TDataSet::TurnBufferList(bool forward) {
    const int last = fBufListSize - 1;
    if (forward) {
        if (fBuffers + fBufListSize == fBufferSlots.data() + fBufferSlots.size()) CentreBufferList();
        fBuffers[fBufListSize] = fBuffers[0];
        ++fBuffers;
        if (fCurrentRecord == 0)
            fCurrentRecord = last;
        else if (fCurrentRecord > 0)
            --fCurrentRecord;
    } else {
        if (fBuffers == fBufferSlots.data()) CentreBufferList();
        fBuffers[-1] = fBuffers[last];
        --fBuffers;
        if (fCurrentRecord == last)
            fCurrentRecord = 0;
        else if (fCurrentRecord >= 0)
            ++fCurrentRecord;
    }
}

// The links keep their first visible row as an index into the buffer list. When the records move
// within the list, that index has to move as far, or the link would show other records.
void TDataSet::AdjustFirstRecord(int delta) {
    if (delta == 0) return;
    for (TDataSource* ds : fDataSources)
        for (TDataLink* link : ds->fDataLinks)
            if (link->fActive) link->fFirstRecord += delta;
}

void TDataSet::SetBufferCount(int value) {
    if (value > kMaxBufferCount) value = kMaxBufferCount;
    if (fBufferCount == value) return;
    // When shrinking to 3 with 8 records held and record 5 active, delta is 5 - 3 + 1 = 3. Records
    // 3 to 5 move to 0 to 2, the active record becomes 2, and min(8 - 3, 3) = 3 records remain.
    if (fBufferCount > value && fRecordCount > 0) {
        // Drop records from the front only as far as needed to keep the active record.
        int delta = std::max(0, fActiveRecord - value + 1);
        // MoveBuffer keeps fCurrentRecord on its buffer while the kept records move down.
        for (int i = 0; i < value && i + delta < fRecordCount; ++i)
            MoveBuffer(i + delta, i);
        fActiveRecord -= delta;
        fRecordCount = std::min(fRecordCount - delta, value);
        // The cursor stood on a record that was dropped. With -1 the next SetCurrentRecord is
        // forced to position it again.
        if (fCurrentRecord >= fRecordCount) fCurrentRecord = -1;
        AdjustFirstRecord(-delta);
    }
    // One buffer more than records are held: fBuffers[fRecordCount] must exist even when the
    // window is full, since GetNextRecord, GetPriorRecord and Resync read into it.
    SetBufListSize(value + 1);
    fBufferCount = value;
    if (fInternalOpenComplete && IsCursorOpen()) {
        // Records after the window are fetched first, and those before it only fill what room is
        // left. Each one read in front pushes the active record down by one, so the links' first
        // rows are shifted by that number.
        GetNextRecords();
        AdjustFirstRecord(GetPriorRecords());
    }
}

void TDataSet::UpdateBufferCount() {
    // While the dataset is being freed its hooks are gone.
    if (ComponentState().Contains(csDestroying) || !IsCursorOpen()) return;
    // The link that wants the most rows decides, and with no links one buffer is held. Links with
    // fewer rows show a part of the same window.
    int count = 1;
    for (TDataSource* ds : fDataSources)
        for (TDataLink* link : ds->fDataLinks)
            if (link->fBufferCount > count) count = link->fBufferCount;
    SetBufferCount(count);
}

// The picture of an empty dataset: both end flags are set, and -1 says that the cursor stands on
// no held buffer. The buffers stay allocated.
void TDataSet::ClearBuffers() {
    fRecordCount = 0;
    fActiveRecord = 0;
    fCurrentRecord = -1;
    fBOF = true;
    fEOF = true;
}

// The picture of a window holding just one record, in slot 0, with the cursor on it. The caller
// must have the record there already.
void TDataSet::ActivateBuffers() {
    fRecordCount = 1;
    fActiveRecord = 0;
    fCurrentRecord = 0;
    fBOF = false;
    fEOF = false;
}

// Takes one buffer out of its place and puts it in at another, the ones between closing up by one.
// fCurrentRecord follows the buffer it named, so the cursor need not be moved. Both indexes must
// lie within the buffer list, where fRecordCount is allowed as the spare.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    if (newIndex == curIndex + 1 || newIndex == curIndex - 1) {
        // Neighbours, as every move of a dataset of one buffer: a swap.
        std::swap(fBuffers[curIndex], fBuffers[newIndex]);
        if (fCurrentRecord == curIndex)
            fCurrentRecord = newIndex;
        else if (fCurrentRecord == newIndex)
            fCurrentRecord = curIndex;
        return;
    }
    // One end of the whole list to the other, as every step of a walk past a full list: a turn.
    const int last = fBufListSize - 1;
    if ((curIndex == 0 && newIndex == last) || (curIndex == last && newIndex == 0)) {
        TurnBufferList(curIndex == 0);
        return;
    }
    // Moving 3 to 1 in A B C D E gives A D B C E; a cursor noted on B goes from 1 to 2, one on C
    // from 2 to 3, and one on D from 3 to 1.
    TRecordBuffer buffer = fBuffers[curIndex];
    if (curIndex < newIndex) {
        for (int i = curIndex; i < newIndex; ++i)
            fBuffers[i] = fBuffers[i + 1];
    } else {
        for (int i = curIndex; i > newIndex; --i)
            fBuffers[i] = fBuffers[i - 1];
    }
    fBuffers[newIndex] = buffer;
    if (fCurrentRecord == curIndex)
        fCurrentRecord = newIndex;
    else if (curIndex < newIndex && fCurrentRecord > curIndex && fCurrentRecord <= newIndex)
        --fCurrentRecord;
    else if (curIndex > newIndex && fCurrentRecord >= newIndex && fCurrentRecord < curIndex)
        ++fCurrentRecord;
}

// Puts the cursor on the record of the given buffer, by its bookmark or, for buffers flagged as
// lying at an end, by going to that end. The new index is noted only afterwards, so a failing hook
// does not leave a position claimed that was never reached.
void TDataSet::SetCurrentRecord(int index) {
    if (fCurrentRecord == index) return;
    TRecordBuffer buffer = fBuffers[index];
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    fCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
    // With no record held there is nothing to go to, and the cursor stays where it is.
    if (fRecordCount > 0) SetCurrentRecord(fActiveRecord);
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (fRecordCount > 0) {
        // The read goes on from the cursor, so it must first stand on the last record held.
        if (fCurrentRecord != fRecordCount - 1) SetCurrentRecord(fRecordCount - 1);
        // gmCurrent reads the record under the cursor itself and not the one after it. It is
        // chosen only during an insert, when the last buffer held is the active one and is flagged
        // bfCurrent.
        if (fState == dsInsert && fCurrentRecord == fActiveRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    const bool ok = GetRecord(fBuffers[fRecordCount], mode, true) == grOK;
    NextRecordRead(ok);
    return ok;
}

// Reads the record before the window into the spare and brings it to the front. With room left,
// the active index goes up by one and still names the same record. In a full window of r5 r6 r7
// the list becomes r4 r5 r6, r7 falls into the spare, and an active index of 0 now names r4.
bool TDataSet::GetPriorRecord() {
    CheckBiDirectional();
    if (fRecordCount > 0) SetCurrentRecord(0);
    bool ok = GetRecord(fBuffers[fRecordCount], gmPrior, true) == grOK;
    if (ok) {
        if (fRecordCount == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(fRecordCount, 0);
            if (fRecordCount < fBufferCount) {
                ++fRecordCount;
                ++fActiveRecord;
            }
        }
        fCurrentRecord = 0;
    } else {
        // After a failed read the cursor can no longer be taken to stand on the buffer noted.
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    while (fRecordCount < fBufferCount && GetNextRecord())
        ++n;
    return n;
}

// Stops at a full window or at the first failed read. The count returned is how far the records
// already held were pushed down, which SetBufferCount passes on to the links.
int TDataSet::GetPriorRecords() {
    int n = 0;
    while (fRecordCount < fBufferCount && GetPriorRecord())
        ++n;
    return n;
}

// Rebuilds the window around the place where the cursor stands, reusing the spare for the first
// read. With rmExact that very record must be readable or an error is raised. Otherwise the next
// record will do, then the prior one, as after a delete; when none can be read, the dataset is
// shown as empty. Scroll events are left to the callers.
void TDataSet::Resync(TResyncMode mode) {
    TRecordBuffer scratch = fBuffers[fRecordCount];
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK &&
               GetRecord(scratch, gmPrior, false) != grOK) {
        ClearBuffers();
        Notify(deDataSetChange, 0);
        return;
    }
    // How many records to read in front, so that the record lands on its old row or in the middle:
    // with 10 buffers and rmCenter, (10 - 1) / 2 = 4. It must be worked out before ActivateBuffers
    // sets fActiveRecord to 0.
    int count = mode.Contains(rmCenter) ? (fBufferCount - 1) / 2 : fActiveRecord;
    // The record read goes first; with one record held, as after every search of a dataset of one
    // buffer, the two buffers trade places (the current record is set by ActivateBuffers).
    if (fRecordCount == 1)
        std::swap(fBuffers[0], fBuffers[1]);
    else
        MoveBuffer(fRecordCount, 0);
    ActivateBuffers();
    TryFinally(
        [&] {
            // Each prior record read raises fActiveRecord by one, so the record moves down towards
            // its row. The loop ends early at the start of the data.
            while (count > 0 && GetPriorRecord())
                --count;
            // With every buffer held, as after each search of a dataset of one buffer, neither reads.
            if (fRecordCount < fBufferCount) GetNextRecords();
            // Near the end of the data the records after it do not fill the window, so more are
            // taken from in front.
            if (fRecordCount < fBufferCount) GetPriorRecords();
        },
        [&] { Notify(deDataSetChange, 0); });
}

// ---------------------------------------------------------------------------------------------------
// Navigation

bool TDataSet::IsEmpty() const {
    return fActiveRecord >= fRecordCount;
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    // The held records are dropped before the cursor moves. If the read then fails, the sources
    // are told of an empty window and not of records that no longer fit the cursor.
    ClearBuffers();
    TryFinally(
        [&] {
            InternalFirst();
            GetNextRecord();
            GetNextRecords();
        },
        [&] {
            fBOF = true;
            Notify(deDataSetChange, 0);
        });
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBiDirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    TryFinally(
        [&] {
            InternalLast();
            GetPriorRecord();
            GetPriorRecords();
        },
        [&] {
            // Reading the last record into an empty window calls ActivateBuffers, which clears
            // this flag, so it is set after the reads.
            fEOF = true;
            Notify(deDataSetChange, 0);
        });
    DoAfterScroll();
}

// Returns how far it really went, with the sign of the direction; near an end that is less than
// was asked. A distance of 0 still checks the mode and fires BeforeScroll, but moves nothing and
// fires no AfterScroll.
int TDataSet::MoveBy(int distance) {
    if (distance == 1) return StepForward();
    CheckBrowseMode();
    DoBeforeScroll();
    return ScrollBy(distance);
}

int TDataSet::StepForward() {
    CheckBrowseMode();
    DoBeforeScroll();
    // Moves within the window, and moves at its end, are left to ScrollBy. An empty window goes
    // there too, as its active index 0 is not equal to -1.
    if (fEOF || fActiveRecord != fRecordCount - 1) return ScrollBy(1);
    // One step past the last record held, as every Next of a walk: the record after it is read, with the
    // same notice as ScrollBy's loop gives, in a frame that holds only what this step needs.
    fBOF = false;
    const int oldRecordCount = fRecordCount;
    // In a full window the new record pushes the first one out, so every record kept slides down
    // one index and the links must follow by -1. With room left, the indexes stay.
    const int shift = fRecordCount < fBufferCount ? 0 : 1;
    bool moved = false;
    try {
        moved = GetNextRecord();
    } catch (...) {
        // The sources are told even when the read fails, since the end flag and the window may
        // have changed by then.
        Notify(fRecordCount != oldRecordCount ? deDataSetChange : deDataSetScroll, 0);
        throw;
    }
    if (!moved) fEOF = true;
    if (fRecordCount != oldRecordCount) {
        Notify(deDataSetChange, 0);
    } else if (TDataLink* link = QuietLink()) {
        // What the scroll does in a plain link: its window follows the active record.
        if (link->fActive) {
            link->fFirstRecord -= moved ? shift : 0;
            link->UpdateRange();
        }
    } else {
        Notify(deDataSetScroll, moved ? -shift : 0);
    }
    DoAfterScroll();
    return moved ? 1 : 0;
}

// Walks the active index inside the window first and reads only at its edge. With 3 full buffers,
// the last one active and a distance of 2, two records are read, scrollCount becomes -2 and the
// result is 2. A read that finds nothing sets the end flag and stops the walk.
[[gnu::noinline]] int TDataSet::ScrollBy(int distance) {
    int result = 0;
    if ((distance > 0 && !fEOF) || (distance < 0 && !fBOF)) {
        fBOF = false;
        fEOF = false;
        int oldRecordCount = fRecordCount;
        int scrollCount = 0;
        TryFinally(
            [&] {
                while (distance > 0) {
                    if (fActiveRecord < fRecordCount - 1) {
                        ++fActiveRecord;
                    } else {
                        int shift = fRecordCount < fBufferCount ? 0 : 1;
                        if (GetNextRecord()) {
                            scrollCount -= shift;
                        } else {
                            fEOF = true;
                            break;
                        }
                    }
                    --distance;
                    ++result;
                }
                while (distance < 0) {
                    if (fActiveRecord > 0) {
                        --fActiveRecord;
                    } else {
                        int shift = fRecordCount < fBufferCount ? 0 : 1;
                        if (GetPriorRecord()) {
                            scrollCount += shift;
                        } else {
                            fBOF = true;
                            break;
                        }
                    }
                    ++distance;
                    --result;
                }
            },
            [&] {
                // Once the number of held records has changed, a shift alone no longer describes
                // the window, so a full change is announced.
                if (fRecordCount != oldRecordCount)
                    Notify(deDataSetChange, 0);
                else
                    Notify(deDataSetScroll, scrollCount);
            });
        DoAfterScroll();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Editing

// With no error event there is nothing to ask on a failure: the operation runs once, without the loop
// and the function objects it needs.
template <class TRun> void TDataSet::RunOperation(TRun&& operation, const TDataSetErrorEvent& errorEvent) {
    if (errorEvent) {
        CheckOperation(operation, errorEvent);
        return;
    }
    UpdateCursorPos();
    operation();
}

// Repeats the operation until it succeeds or the handler gives up. The action starts as daFail, so
// a handler that sets nothing lets the error through, and daAbort leaves through Abort. Any other
// answer tries again, with the cursor set anew because the failed try may have moved it. Only
// EDatabaseError is caught.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent) errorEvent(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

void TDataSet::Edit() {
    if (fState == dsEdit || fState == dsInsert) return;
    // There is no record to change, so editing an empty dataset starts a new one.
    if (fRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // Runs while the state is still dsBrowse. A refusal leaves the dataset browsing, and the state
    // changes only after success.
    RunOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    Notify(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A handler that throws undoes the insert: the cursor is put back by the new buffer's flag
        // or bookmark, and Resync fills the window from the stored records again.
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values given by OnNewRecord do not count as the user's changes, so LeaveEditState cancels a
    // new record that was not touched afterwards.
    fModified = false;
    Notify(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

// The spare is moved in at the active index and the records from there on go down by one. In a
// full window of A B C with B active, the result is A, the new record and B, while C falls into
// the spare.
void TDataSet::Insert() {
    BeginInsertAppend();
    // Taken before the buffers move, because afterwards the active buffer is the new record.
    TBookmark oldCurrent = Bookmark();
    MoveBuffer(fRecordCount, fActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // The flag or bookmark tells SetCurrentRecord where the new record belongs: at the start of an
    // empty dataset, or at the record it pushed down.
    if (fRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else if (!oldCurrent.empty())
        SetBookmarkData(buffer, oldCurrent.data());
    if (fRecordCount < fBufferCount) ++fRecordCount;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = fBuffers[0];
    InitRecord(buffer);
    // The new record is alone in slot 0 for now. This flag makes SetCurrentRecord go to the end of
    // the data, from where GetPriorRecords reads backwards and pushes the new record down to the
    // last row.
    SetBookmarkFlag(buffer, bfEOF);
    fRecordCount = 1;
    fBOF = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    // Every post passes here: the list is walked as it stands, without the checked look-up by index,
    // and not at all while no field of the dataset was ever required.
    if (!fRequiredFieldsSeen) return;
    const std::vector<TField*>& fields = fFields->fList;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        // Only stored fields that can be written are asked for a value. The first empty one gets
        // the focus and ends the post with an error, before anything is written by this method.
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseErrorFmt(SFieldRequired, {f->DisplayName()}, this);
        }
    }
}

// UpdateRecord comes first because its notice lets the links write what is still being typed into
// the fields, and only then does fModified tell the truth. A failed InternalPost leaves the edit
// state as it was, so the record can be corrected and posted again.
void TDataSet::Post() {
    UpdateRecord();
    if (fState == dsInsert && fDiscardUnchanged && !fModified) {
        Cancel();
        return;
    }
    if (fState == dsEdit || fState == dsInsert) {
        Notify(deCheckBrowseMode, 0);
        DoBeforePost();
        RunOperation([this] { InternalPost(); }, OnPostError);
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        DoAfterPost();
    }
}

void TDataSet::Cancel() {
    if (fState != dsEdit && fState != dsInsert) return;
    Notify(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Remembered before SetState changes it. Giving up a new record moves to another one and so
    // counts as a scroll; giving up an edit does not.
    bool scrollEvents = fState == dsInsert;
    if (scrollEvents) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
    if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    // A record not yet stored, or a search key, is only dropped; nothing is deleted from the data.
    if (fState == dsInsert || fState == dsSetKey) {
        Cancel();
        return;
    }
    if (fRecordCount == 0) DatabaseError(SDataSetEmpty, this);
    Notify(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    RunOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    // The cursor's record is gone, so Resync settles on the next one, on the prior one after
    // deleting the last, or on an empty window.
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
    DoAfterRefresh();
}

void TDataSet::LeaveEditState() {
    switch (fState) {
    case dsEdit:
    case dsInsert:
        // Asked for before fModified is read, since pending input in a link may be the only
        // change. A modified record is posted and an untouched one cancelled.
        UpdateRecord();
        if (fModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord() {
    if (!dsWriteModes.Contains(fState)) DatabaseError(SNotEditing, this);
    Notify(deUpdateRecord, 0);
}

void TDataSet::ClearFields() {
    if (!dsEditModes.Contains(fState)) DatabaseError(SNotEditing, this);
    Notify(deCheckBrowseMode, 0);
    FreeFieldBuffers();
    InternalInitRecord(ActiveBuffer());
    // Search keys are no record, so nothing is calculated for them.
    if (fState != dsSetKey) GetCalcFields(ActiveBuffer());
    Notify(deRecordChange, 0);
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
    // Surplus values and surplus fields are ignored. An empty value skips its field: of three
    // values with the second one empty, fields 0 and 2 are set and field 1 keeps what it had.
    int n = std::min(static_cast<int>(values.size()), FieldCount());
    for (int i = 0; i < n; ++i) {
        const Variant& v = values[static_cast<size_t>(i)];
        if (!v.IsEmpty()) Fields(i)->SetAsVariant(v);
    }
}

void TDataSet::DoInternalSetRecord(const std::vector<Variant>& values, bool append) {
    if (append)
        Append();
    else
        Insert();
    // If a value is refused here, the exception leaves the dataset in dsInsert with the new record
    // still open.
    SetFields(values);
    Post();
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    DoInternalSetRecord(values, true);
}
void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    DoInternalSetRecord(values, false);
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
    return false;
}

void TDataSet::FreeFieldBuffers() {
    // Bound fields are data fields, counted in fBlobFieldCount when they hold BLOBs, or calculated and
    // lookup fields, each of which takes room in the calculated area: with neither, no field is a BLOB.
    if (fBlobFieldCount == 0 && fCalcFieldsSize == 0 && Active()) return;
    const std::vector<TField*>& fields = fFields->fList;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Only BLOB fields hold a pending change; a BLOB field always has a BLOB type, which is cheaper
        // to ask than its class on every post.
        TField* field = fields[i];
        if (!field->IsBlob()) continue;
        if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->SetModified(false);
    }
}

// Called by RunFilterRecordEvent for an exception in the filter handler. As it does nothing here,
// such an exception goes no further unless a descendant overrides this.
void TDataSet::InternalHandleException() {}

void TDataSet::CheckFieldWrite(TField* field) const {
    if (!dsWriteModes.Contains(fState)) DatabaseError(SNotEditing, this);
    // Stored fields cannot be written while fields are being calculated. Read-only ones may still
    // be given values for a search key or a filter, where no record is changed.
    if (field->FieldNo() > 0 || field->FieldKind() == fkData) {
        if (fState == dsCalcFields) DatabaseError(SNotEditing, this);
        if (field->ReadOnly() && fState != dsSetKey && fState != dsFilter)
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
    }
}

// ---------------------------------------------------------------------------------------------------
// Bookmarks

bool TDataSet::BookmarkAvailable() const {
    // A new record has no bookmark of its own yet, so beyond the state the buffer must also be
    // flagged bfCurrent.
    return (fState == dsBrowse || fState == dsEdit || fState == dsInsert) && !IsEmpty() &&
           const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
    // An empty bookmark stands for no place, and GotoBookmark ignores it; callers can save and
    // restore a place without asking whether there is one.
    if (!BookmarkAvailable() || fBookmarkSize <= 0) return TBookmark();
    TBookmark b(static_cast<size_t>(fBookmarkSize), '\0');
    const_cast<TDataSet*>(this)->GetBookmarkData(ActiveBuffer(), b.data());
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    // Exact, so a record that can no longer be read raises an error and the dataset does not
    // settle on a neighbour.
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
    return false;
}

// This class can tell only empty from not empty and puts the empty one last. Any two filled
// bookmarks compare as equal here, so a class that has real ones must override this.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return 1;
    if (b.empty()) return -1;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Fields

TField* TDataSet::FieldByName(const AnsiString& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {name}, this);
    return f;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const AnsiString& fieldNames) const {
    // Names are added to what the list already holds. An unknown name raises, with the fields
    // found before it left in the list.
    for (const AnsiString& name : SplitNameList(fieldNames))
        list.push_back(FieldByName(name));
}

void TDataSet::GetFieldNames(std::vector<AnsiString>& list) {
    if (FieldCount() == 0) {
        // With no fields made, the names come from the definitions, which are brought up to date
        // first.
        fFieldDefs->Update();
        for (int i = 0; i < fFieldDefs->Count(); ++i)
            list.push_back(fFieldDefs->Items(i)->Name());
    } else {
        for (int i = 0; i < FieldCount(); ++i)
            list.push_back(Fields(i)->FieldName());
    }
}

void TDataSet::GetFieldNames(TStrings& list) {
    std::vector<AnsiString> names;
    // Collected before BeginUpdate, so an error while reading the definitions leaves the caller's
    // list untouched.
    GetFieldNames(names);
    list.BeginUpdate();
    for (const AnsiString& n : names)
        list.Add(n);
    list.EndUpdate();
}

// Several names parted by semicolons give an array in the order of the names, while a single name
// gives the bare value and not an array of one. SetFieldValues expects the same shape.
Variant TDataSet::FieldValues(const AnsiString& fieldNames) const {
    if (fieldNames.find(';') != AnsiString::npos) {
        std::vector<TField*> list;
        GetFieldList(list, fieldNames);
        std::vector<Variant> values;
        values.reserve(list.size());
        for (TField* f : list)
            values.push_back(f->Value());
        return Variant::FromArray(std::move(values));
    }
    return FieldByName(fieldNames)->Value();
}

void TDataSet::SetFieldValues(const AnsiString& fieldNames, const Variant& value) {
    if (fieldNames.find(';') != AnsiString::npos) {
        std::vector<TField*> list;
        GetFieldList(list, fieldNames);
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->SetValue(value[static_cast<int>(i)]);
    } else {
        FieldByName(fieldNames)->SetValue(value);
    }
}

// The answer is a function that makes the field object, or null for a type that has no field class
// here.
TFieldClass TDataSet::GetFieldClass(TFieldType fieldType) const {
    switch (fieldType) {
    case ftString:
        return &NewFieldOf<TStringField>;
    case ftFixedChar:
        return &NewFieldOf<TStringField>;
    case ftWideString:
        return &NewFieldOf<TStringField>;
    case ftGuid:
        return &NewFieldOf<TGuidField>;
    case ftSmallint:
        return &NewFieldOf<TSmallintField>;
    case ftInteger:
        return &NewFieldOf<TIntegerField>;
    case ftWord:
        return &NewFieldOf<TWordField>;
    case ftAutoInc:
        return &NewFieldOf<TAutoIncField>;
    case ftLargeint:
        return &NewFieldOf<TLargeintField>;
    case ftBoolean:
        return &NewFieldOf<TBooleanField>;
    case ftFloat:
        return &NewFieldOf<TFloatField>;
    case ftCurrency:
        return &NewFieldOf<TCurrencyField>;
    case ftBCD:
        return &NewFieldOf<TBCDField>;
    case ftDate:
        return &NewFieldOf<TDateField>;
    case ftTime:
        return &NewFieldOf<TTimeField>;
    case ftDateTime:
        return &NewFieldOf<TDateTimeField>;
    case ftBytes:
        return &NewFieldOf<TBytesField>;
    case ftVarBytes:
        return &NewFieldOf<TVarBytesField>;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
        return &NewFieldOf<TBlobField>;
    case ftMemo:
    case ftFmtMemo:
        return &NewFieldOf<TMemoField>;
    case ftGraphic:
        return &NewFieldOf<TGraphicField>;
    default:
        return nullptr;
    }
}

namespace {
// Whether CreateFields makes a field of the definition.
bool MakesField(const TFieldDef& def) {
    return def.DataType() != ftUnknown && !def.Attributes().Contains(faHiddenCol);
}
} // namespace

void TDataSet::CreateFields() {
    for (int i = 0; i < fFieldDefs->Count(); ++i) {
        TFieldDef* def = fFieldDefs->Items(i);
        if (MakesField(*def)) def->CreateField(this);
    }
}

void TDataSet::DestroyFields() {
    // Backwards, because each field taken off the list would shift the ones after it. Only fields
    // the dataset owns are freed; the others are just detached.
    for (int i = FieldCount() - 1; i >= 0; --i) {
        TField* f = Fields(i);
        if (f->Owner() == this)
            delete f;
        else
            f->SetDataSet(nullptr);
    }
}

// Keeping is all or nothing: one field with another owner, or one that is calculated or looked up,
// sends the whole list through DestroyFields. Fields kept from an earlier close are freed first.
void TDataSet::KeepDefaultFields() {
    DiscardKeptFields();
    bool keep = FieldCount() > 0;
    for (int i = 0; keep && i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        keep = f->Owner() == this && f->FieldKind() == fkData;
    }
    if (!keep) {
        DestroyFields();
        return;
    }
    // The fields stay the dataset's own (their DataSet, their owner), out of its list of fields: a
    // closed dataset shows none, as after DestroyFields.
    fKeptFields.swap(fFields->fList);
    fFields->Clear();
}

// A false answer changes nothing: the kept fields stay put aside and the field list stays empty.
// With definitions A, a hidden B, and C, the kept fields must be exactly A and C in that order.
bool TDataSet::RestoreKeptFields() {
    if (fKeptFields.empty() || FieldCount() != 0) return false;
    // Anything set on a field while it was open or kept would have been lost with a new field.
    for (const TField* f : fKeptFields)
        if (!f->KeptAsOpened()) return false;
    // The fields CreateFields would make, one for one (a kept field freed meanwhile is missing).
    std::size_t kept = 0;
    for (int i = 0; i < fFieldDefs->Count(); ++i) {
        const TFieldDef* def = fFieldDefs->Items(i);
        if (!MakesField(*def)) continue;
        if (kept == fKeptFields.size() || fKeptFields[kept]->FieldName() != def->Name()) return false;
        ++kept;
    }
    if (kept != fKeptFields.size()) return false;
    fFields->fList.swap(fKeptFields);
    return true;
}

void TDataSet::DiscardKeptFields() {
    // The list is emptied before any field is deleted, so nothing that runs during a delete finds
    // a half-freed list.
    std::vector<TField*> kept;
    kept.swap(fKeptFields);
    for (auto f = kept.rbegin(); f != kept.rend(); ++f) {
        // Out of the list already: the field's destructor finds nothing to remove.
        (*f)->fDataSet = nullptr;
        delete *f;
    }
}

void TDataSet::MarkFieldsOpened() {
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        // Notes each field's change count as it stands at the open; a count that has moved on
        // since then means something was set on the field.
        f->fChangesAtOpen = f->fChanges;
    }
}

// Ties the fields to the definitions and lays out the calculated area, or undoes this. The totals
// are reset first in both cases, so after unbinding they are 0.
void TDataSet::BindFields(bool binding) {
    fCalcFieldsSize = 0;
    fBlobFieldCount = 0;
    fInternalCalcFields = false;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        if (binding) {
            if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
                f->fFieldNo = -1;
                // Each calculated or lookup field takes one byte for the null flag plus its value.
                // Sizes 4 and 8 give offsets 0 and 5 and a total of 14.
                f->fOffset = fCalcFieldsSize;
                fCalcFieldsSize += f->DataSize() + 1;
            } else {
                // Field definition names are unique regardless of case, so a definition at the field's
                // own position with its very name is the one the search by name finds; fields made from
                // the definitions stand in their order.
                const AnsiString& name = f->FieldName();
                int index = i < fFieldDefs->Count() && !name.empty() && fFieldDefs->Items(i)->Name() == name
                                ? i
                                : fFieldDefs->IndexOf(name);
                if (index < 0) DatabaseErrorFmt(SFieldNotFound, {f->DisplayName()}, this);
                TFieldDef* def = fFieldDefs->Items(index);
                f->fFieldNo = def->FieldNo();
                if (def->InternalCalcField()) fInternalCalcFields = true;
                if (f->IsBlob()) {
                    f->fSize = def->Size();
                    // For a BLOB field the offset is its running number among the BLOB fields and
                    // not a byte position.
                    f->fOffset = fBlobFieldCount++;
                }
                // The types must agree, except that a text field also takes fixed and wide text,
                // and a BLOB field takes a definition of any BLOB type.
                bool compatible = f->DataType() == def->DataType() ||
                                  (f->DataType() == ftString &&
                                   (def->DataType() == ftFixedChar || def->DataType() == ftWideString)) ||
                                  (f->IsBlob() && def->DataType() == ftBlob) ||
                                  (f->IsBlob() && IsBlobType(def->DataType()));
                if (!compatible)
                    DatabaseErrorFmt(
                        SFieldTypeMismatch,
                        {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType())},
                        this);
            }
            f->Bind(true);
        } else {
            f->Bind(false);
            // Everything found while binding is dropped, so that no read or write uses a slot of a
            // record layout that is gone.
            f->fFieldNo = 0;
            f->fBrowseOffset = -1;
            f->fBrowseRead = TField::TBrowseRead::None;
            f->fStoreOffset = -1;
        }
    }
}

void TDataSet::SetBrowseSlot(TField* field, int offset) {
    field->fBrowseOffset = offset;
    field->fBrowseSize = field->DataSize();
    // Only classes whose getters read a slot of this size as the inline reads do; a descendant may
    // read its values otherwise.
    const std::type_info& type = typeid(*field);
    using TRead = TField::TBrowseRead;
    // Starts with no fast read; a negative offset, another size or a derived class leaves it so.
    field->fBrowseRead = TRead::None;
    if (offset < 0) return;
    if (field->fBrowseSize == 4 && (type == typeid(TIntegerField) || type == typeid(TAutoIncField)))
        field->fBrowseRead = TRead::Integer;
    else if (field->fBrowseSize == 8 && (type == typeid(TFloatField) || type == typeid(TCurrencyField)))
        field->fBrowseRead = TRead::Float;
}

namespace {

// Whether a field is a text field (a TStringField or a descendant). The framework's own number,
// Boolean and text classes are told by their exact type; a failed dynamic_cast walks the whole class
// tree and costs some 350 instructions, paid at each open and close of a dataset for every field.
bool IsTextFieldObject(const TField* field) {
    const std::type_info& type = typeid(*field);
    if (type == typeid(TStringField)) return true;
    if (type == typeid(TIntegerField) || type == typeid(TAutoIncField) || type == typeid(TSmallintField) ||
        type == typeid(TWordField) || type == typeid(TLargeintField) || type == typeid(TFloatField) ||
        type == typeid(TCurrencyField) || type == typeid(TBooleanField))
        return false;
    return dynamic_cast<const TStringField*>(field) != nullptr;
}

} // namespace

void TDataSet::SetStoreSlot(TField* field, int offset, bool dropBlanks) {
    const int size = field->DataSize();
    field->fStoreSize = size;
    // A field given no slot stores nothing in place: what kind of field it is does not matter then.
    if (offset < 0) {
        field->fStoreOffset = -1;
        field->fStoreDropsBlanks = false;
        return;
    }
    const bool text = IsTextFieldObject(field);
    // Text may have any length, while other values are stored in place only if they fill 2, 4 or 8
    // bytes. A field of 6 bytes that is not text gets -1.
    field->fStoreOffset = text || size == 2 || size == 4 || size == 8 ? offset : -1;
    field->fStoreDropsBlanks = text && dropBlanks;
}

bool TDataSet::GetIsIndexField(const TField*) const {
    return false;
}

void TDataSet::CalculateInCalcState(TRecordBuffer buffer) {
    TDataSetState saved = fState;
    // Set directly, without SetState or SetTempState: no notice goes out, and fModified and the
    // disable count stay as they are while a record is calculated.
    fState = dsCalcFields;
    TryFinally([&] { CalculateFields(buffer); }, [&] { fState = saved; });
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    // GetActiveRecBuf hands out this buffer in the calculating states, so the fields read and
    // write the given record and not the active one.
    fCalcBuffer = buffer;
    if (fState != dsInternalCalc) {
        ClearCalcFields(fCalcBuffer);
        // Lookup values are worked out before the event, so that an OnCalcFields handler can use
        // them. In dsInternalCalc the area is not cleared and lookups are left alone.
        for (int i = 0; i < FieldCount(); ++i)
            if (Fields(i)->FieldKind() == fkLookup) Fields(i)->CalcLookupValue();
    }
    DoOnCalcFields();
}

bool TDataSet::ReadCalcField(const Byte* calcArea, const TField* field, void* buffer) const {
    return ReadFieldSlot(calcArea + field->Offset(), field, buffer);
}

void TDataSet::WriteCalcField(Byte* calcArea, const TField* field, const void* buffer) const {
    WriteFieldSlot(calcArea + field->Offset(), field, buffer);
}

// A slot is one byte saying whether there is a value, followed by the value. A null buffer only
// asks whether the field has one; when it has none, the buffer is left untouched.
bool TDataSet::ReadFieldSlot(const Byte* slot, const TField* field, void* buffer) {
    bool hasValue = slot[0] != 0;
    if (hasValue && buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
    return hasValue;
}

// A null buffer stores null, and the value bytes are zeroed so that no old content stays behind
// the flag.
void TDataSet::WriteFieldSlot(Byte* slot, const TField* field, const void* buffer) {
    slot[0] = buffer ? 1 : 0;
    if (buffer)
        std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
    else
        std::memset(slot + 1, 0, static_cast<size_t>(field->DataSize()));
}

// Decides by the state alone which record the fields work on. An empty dataset has none while
// browsing, but in the edit states the active buffer is there to be filled. States not named here,
// dsSetKey among them, give no buffer and false.
bool TDataSet::GetActiveRecBuf(TRecordBuffer& buffer) const {
    switch (fState) {
    case dsBrowse:
    case dsBlockRead:
        if (IsEmpty())
            buffer = nullptr;
        else
            buffer = ActiveBuffer();
        break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        buffer = ActiveBuffer();
        break;
    case dsCalcFields:
    case dsInternalCalc:
        buffer = fCalcBuffer;
        break;
    case dsFilter:
        buffer = fFilterBuffer;
        break;
    default:
        buffer = nullptr;
    }
    return buffer != nullptr;
}

bool TDataSet::GetFieldData(TField* field, void* buffer) {
    return GetFieldData(field->FieldNo(), buffer);
}

bool TDataSet::GetFieldData(int, void*) {
    return false;
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
    // The two formats differ only for dates and times, and a null buffer asks only about null, so
    // all other reads go straight through.
    if (nativeFormat || !buffer) return GetFieldData(field, buffer);
    TFieldType t = field->DataType();
    if (t != ftDate && t != ftTime && t != ftDateTime) return GetFieldData(field, buffer);
    Byte temp[8] = {0};
    bool ok = GetFieldData(field, temp);
    if (ok) DataConvert(field, temp, buffer, false);
    return ok;
}

void TDataSet::SetFieldData(TField*, const void*) {}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
    TFieldType t = field->DataType();
    if (nativeFormat || !buffer || (t != ftDate && t != ftTime && t != ftDateTime)) {
        SetFieldData(field, buffer);
        return;
    }
    Byte temp[8] = {0};
    DataConvert(field, buffer, temp, true);
    SetFieldData(field, temp);
}

// Outside the dataset dates and times are doubles, so that side needs 8 bytes. They are copied
// with memcpy because the buffers may not be aligned for a double.
void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    TFieldType t = field->DataType();
    if (t == ftDate || t == ftTime || t == ftDateTime) {
        if (toNative) {
            double d;
            std::memcpy(&d, source, 8);
            DateTimeToNative(t, d, dest);
        } else {
            double d = NativeToDateTime(t, source);
            std::memcpy(dest, &d, 8);
        }
        return;
    }
    std::memcpy(dest, source, static_cast<size_t>(field->DataSize()));
}

// Reads the field as another state sees it, since the state picks the buffer. The old state
// returns even if the read throws.
Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
    TDataSetState saved = SetTempState(state);
    Variant result;
    TryFinally([&] { result = field->AsVariant(); }, [&] { RestoreState(saved); });
    return result;
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    // When the state is already the right one, the write is an ordinary one and its notices go
    // out. Otherwise they are held back, and RestoreState clears fModified.
    if (fState == state) {
        field->SetAsVariant(value);
        return;
    }
    TDataSetState saved = SetTempState(state);
    TryFinally([&] { field->SetAsVariant(value); }, [&] { RestoreState(saved); });
}

int TDataSet::GetBlobFieldData(int, TBlobByteData& buffer) {
    buffer.clear();
    return 0;
}

// There is no BLOB storage at this level, so every write is refused.
void TDataSet::SetBlobFieldData(TField*, const AnsiString&) {
    DatabaseError(SNotEditing, this);
}

namespace {

// The content of one BLOB field held in memory while a caller reads or writes it.
class TDataSetBlobStream : public TMemoryStream {
public:
    TDataSetBlobStream(TBlobField* field, TBlobStreamMode mode) : fField(field), fMode(mode) {
        if (mode != bmWrite) {
            AnsiString data = field->BlobData();
            // Loaded through the base class, because this class's own Write refuses in bmRead and
            // would otherwise mark the content as changed.
            if (!data.empty()) TMemoryStream::Write(data.data(), static_cast<Int64>(data.size()));
            SetPosition(0);
        }
    }
    // The field gets the new content only here, when the stream is deleted. Field and dataset must
    // still exist then. A stream that was never written leaves the field alone.
    ~TDataSetBlobStream() override {
        if (fMode == bmRead || !fWritten) return;
        try {
            fField->SetBlobData(AnsiString(static_cast<const char*>(Memory()), static_cast<size_t>(Size())));
        } catch (...) {
            // A destructor cannot report; the field keeps its old content.
        }
    }
    Int64 Write(const void* buffer, Int64 count) override {
        if (fMode == bmRead) throw EStreamError("Stream write error");
        fWritten = true;
        return TMemoryStream::Write(buffer, count);
    }
    void SetSize(Int64 newSize) override {
        // A change of length counts as a write, so cutting the stream to 0 also reaches the field.
        if (fMode != bmRead) fWritten = true;
        TMemoryStream::SetSize(newSize);
    }

private:
    TBlobField* fField;
    TBlobStreamMode fMode;
    bool fWritten = false;
};

} // namespace

// The caller owns the stream and must delete it, which is also what stores the content. Whether
// the field may be written is checked before the stream is made, since an error on deletion would
// go unseen.
TStream* TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob) DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), "Blob"}, this);
    if (mode != bmRead) CheckFieldWrite(field);
    auto* stream = new TDataSetBlobStream(blob, mode);
    if (mode == bmWrite) stream->SetSize(0); // an empty write replaces the content
    return stream;
}

// A size above 0 enters dsBlockRead, in which DataEvent tells the sources nothing, so a walk runs
// without updating them. A size of 0 or less returns to dsBrowse.
void TDataSet::SetBlockReadSize(int value) {
    if (value > 0) {
        CheckActive();
        if (fState != dsBlockRead) {
            CheckBrowseMode();
            SetState(dsBlockRead);
        }
    } else if (fState == dsBlockRead) {
        SetState(dsBrowse);
    }
    fBlockReadSize = value;
}

// ---------------------------------------------------------------------------------------------------
// Filters and searching

void TDataSet::SetFiltered(bool value) {
    if (fFiltered == value) return;
    fFiltered = value;
    // The records held were chosen under the old setting, so the window is read again from the
    // start.
    if (Active()) First();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
    if (fFilterOptions == value) return;
    fFilterOptions = value;
    if (Active() && fFiltered) First();
}

void TDataSet::SetFilterText(const AnsiString& value) {
    if (fFilterText == value) return;
    fFilterText = value;
    if (Active() && fFiltered) First();
}

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& handler) {
    // Handlers are not compared, so each assignment on an open, filtered dataset goes back to the
    // first record.
    fOnFilterRecord = handler;
    if (Active() && fFiltered) First();
}

bool TDataSet::RunFilterRecordEvent(TRecordBuffer buffer) {
    bool accept = true;
    if (!fOnFilterRecord) return accept;
    // The old buffer and state are put back afterwards, so a filter may run while another
    // temporary state is in force.
    TRecordBuffer savedBuffer = fFilterBuffer;
    TDataSetState saved = SetTempState(dsFilter);
    fFilterBuffer = buffer;
    try {
        fOnFilterRecord(this, accept);
    } catch (...) {
        // The exception ends here, and the record keeps the answer the handler had given so far;
        // it starts as accepted.
        InternalHandleException();
    }
    fFilterBuffer = savedBuffer;
    RestoreState(saved);
    return accept;
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    fFound = false;
    UpdateCursorPos();
    // The reads below move the cursor away from the window. Forgetting the noted position makes
    // the next SetCurrentRecord set it again, which matters when nothing is found and the window
    // stays.
    CursorPosChanged();
    bool savedFind = fFindActive;
    fFindActive = true;
    bool ok = false;
    TryFinally(
        [&] {
            if (goForward) {
                if (restart) InternalFirst();
                // Read into a separate buffer, so the records held stay untouched until a match is
                // certain.
                ok = GetRecord(TempBuffer(), gmNext, true) == grOK;
            } else {
                if (restart) InternalLast();
                ok = GetRecord(TempBuffer(), gmPrior, true) == grOK;
            }
        },
        [&] { fFindActive = savedFind; });
    if (ok) {
        Resync({rmExact, rmCenter});
        fFound = true;
    }
    if (fFound) DoAfterScroll();
    return fFound;
}

namespace {

// Whether `value` matches the field value `have` under the locate options.
bool LocateMatch(const Variant& have, const Variant& want, TLocateOptions options, bool lastField) {
    // Null matches only null, whatever the options say.
    if (want.IsClear()) return have.IsClear();
    if (have.IsClear()) return false;
    bool ci = options.Contains(loCaseInsensitive);
    if (have.IsStr() || want.IsStr()) {
        AnsiString a = have.AsString(), b = want.AsString();
        // Only the last key field may match in part: "Smithson" is cut to the length of "Smith"
        // and then compared, while a value shorter than the one wanted cannot match.
        if (lastField && options.Contains(loPartialKey)) {
            if (a.size() < b.size()) return false;
            a.resize(b.size());
        }
        return ci ? AnsiCompareText(a, b) == 0 : a == b;
    }
    try {
        return VarCompareValues(have, want, ci) == 0;
    } catch (const EVariantError&) {
        // Values that cannot be compared with each other count as different and do not end the
        // search.
        return false;
    }
}

} // namespace

bool TDataSet::LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    if (fields.empty()) DatabaseError(SNoFieldsForLocate, this);
    for (TField* f : fields)
        if (f->IsBlob()) DatabaseErrorFmt(SBlobFieldNotAllowed, {f->FieldName()}, this);
    std::vector<Variant> wanted;
    if (keyValues.IsArray()) {
        // Key fields without a value are looked for as null: two fields and an array of one value
        // find only records whose second field is null.
        for (size_t i = 0; i < fields.size(); ++i)
            wanted.push_back(static_cast<int>(i) < keyValues.ArrayCount() ? keyValues[static_cast<int>(i)]
                                                                          : Variant::Null());
    } else {
        wanted.push_back(keyValues);
        for (size_t i = 1; i < fields.size(); ++i)
            wanted.push_back(Variant::Null());
    }
    UpdateCursorPos();
    CursorPosChanged();
    TRecordBuffer buffer = TempBuffer();
    // The search runs record by record from the start, so it finds the first match and takes time
    // in proportion to the records it passes. On success the cursor is left on the match for
    // Resync to pick up.
    InternalFirst();
    bool found = false;
    // In this state the fields take their values from fFilterBuffer, here the record just read,
    // and the active record is neither moved nor changed.
    TDataSetState saved = SetTempState(dsFilter);
    TRecordBuffer savedFilter = fFilterBuffer;
    fFilterBuffer = buffer;
    TryFinally(
        [&] {
            while (!found && GetRecord(buffer, gmNext, true) == grOK) {
                found = true;
                for (size_t i = 0; i < fields.size() && found; ++i)
                    found = LocateMatch(fields[i]->Value(), wanted[i], options, i + 1 == fields.size());
            }
        },
        [&] {
            fFilterBuffer = savedFilter;
            RestoreState(saved);
        });
    return found;
}

bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    // Fired before it is known whether there is a match; AfterScroll follows only if one is found.
    DoBeforeScroll();
    bool found = LocateRecord(keyFields, keyValues, options);
    if (found) {
        Resync({rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

Variant TDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues,
                         const AnsiString& resultFields) {
    Variant result = Variant::Null();
    if (!LocateRecord(keyFields, keyValues, {})) return result;
    TDataSetState saved = SetTempState(dsCalcFields);
    TryFinally(
        [&] {
            // The record found was only read, so its calculated and lookup fields are filled here
            // before the result fields are asked. The active record stays where it is, and no
            // match gives null.
            CalculateFields(TempBuffer());
            result = FieldValues(resultFields);
        },
        [&] { RestoreState(saved); });
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Master and detail

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    // Follows the chain from a source to its dataset and on to that dataset's own master. If A
    // takes its records from B and B from C, a source on A is linked to C, so C must not be given
    // it as master. The walk ends where a source has no dataset.
    while (source) {
        TDataSet* ds = source->DataSet();
        if (!ds) break;
        if (ds == this) return true;
        source = ds->DataSource();
    }
    return false;
}

void TDataSet::GetDetailDataSets(std::vector<TDataSet*>& list) const {
    for (TDataSource* ds : fDataSources)
        for (TDataLink* link : ds->fDataLinks)
            if (auto* detail = dynamic_cast<TDetailDataLink*>(link))
                if (TDataSet* d = detail->GetDetailDataSet()) list.push_back(d);
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
    // The lists are emptied even though no link fields are known here, so the caller never reads
    // old entries.
    masterFields.clear();
    detailFields.clear();
}
