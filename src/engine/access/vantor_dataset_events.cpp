// The cursor dataset's relays of long engine operations, its update object and its provider operations.

#include "engine/access/vantor_dataset.h"

// ---------------------------------------------------------------------------------------------------
// Relays

TVANTORDataSet::TRelayScope::~TRelayScope() {
    // All four callbacks are cleared, including ones this scope never set, so a relay installed on
    // the cursor by other means does not outlast the scope.
    fCursor.SetProgressCallback(nullptr, nullptr);
    fCursor.SetSteppedProgressCallback(nullptr, nullptr);
    fCursor.SetLogCallback(nullptr, nullptr);
    fCursor.SetDataLostCallback(nullptr, nullptr);
}

// Without a handler no callback is installed. The lambda holds the event by reference, so the
// event object must outlive the scope; the callers pass members of the dataset.
void TVANTORDataSet::TRelayScope::Progress(const TProgressEvent& event) {
    if (!event) return;
    TVANTORDataSet* dataSet = &fDataSet;
    fCursor.SetProgressCallback([dataSet, &event](void*, Word percent) { event(dataSet, percent); }, nullptr);
}

void TVANTORDataSet::TRelayScope::SteppedProgress(const TSteppedProgressEvent& event) {
    if (!event) return;
    TVANTORDataSet* dataSet = &fDataSet;
    fCursor.SetSteppedProgressCallback(
        [dataSet, &event](void*, const AnsiString& step, Word percent) { event(dataSet, step, percent); }, nullptr);
}

void TVANTORDataSet::TRelayScope::Log(const TLogEvent& event) {
    if (!event) return;
    TVANTORDataSet* dataSet = &fDataSet;
    fCursor.SetLogCallback([dataSet, &event](void*, const AnsiString& line) { event(dataSet, line); }, nullptr);
}

void TVANTORDataSet::TRelayScope::DataLost() {
    if (!fDataSet.OnDataLost) return;
    TVANTORDataSet* dataSet = &fDataSet;
    fCursor.SetDataLostCallback(
        [dataSet](void*, Byte cause, const AnsiString& context, bool& stopAsking, bool& continueWork) {
            // A cause beyond dlFieldConversion has no matching enumerator here and is reported as
            // dlUnknown rather than cast.
            const TDataLossCause kind = cause <= dlFieldConversion ? TDataLossCause(cause) : dlUnknown;
            dataSet->OnDataLost(dataSet, kind, context, continueWork, stopAsking);
        },
        nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Update object

void TVANTORDataSet::SetUpdateObject(TVANTORDataSetUpdateObject* value) {
    if (value == fUpdateObject) return;
    // An old object that already points to another dataset is left alone, so that its newer link
    // is not cut.
    if (fUpdateObject && fUpdateObject->GetDataSet() == this) fUpdateObject->SetDataSet(nullptr);
    fUpdateObject = value;
    if (!value) return;
    if (TVANTORDataSet* other = value->GetDataSet(); other && other != this) other->SetUpdateObject(nullptr);
    value->SetDataSet(this);
}

// ---------------------------------------------------------------------------------------------------
// Provider operations

bool TVANTORDataSet::PSUpdateRecord(TUpdateKind kind, TDataSet& delta) {
    if (!OnUpdateRecord) return false;
    // A handler that leaves the action untouched makes this return false, as does any answer but
    // uaApplied.
    TUpdateAction action = uaFail;
    OnUpdateRecord(&delta, kind, action);
    return action == uaApplied;
}

// Rethrows the stored exception to learn its type. An engine error keeps its own code, another
// standard exception gets code 0, and a null or foreign one also gets an empty message. The
// original pointer is passed along each time.
EUpdateError TVANTORDataSet::PSGetUpdateException(std::exception_ptr error, const EUpdateError* previous) const {
    const int previousError = previous ? previous->ErrorCode() : 0;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const EVANTOREngineError& e) {
        return EUpdateError(e.Message(), AnsiString(), e.ErrorCode(), previousError, error);
    } catch (const std::exception& e) {
        return EUpdateError(e.what(), AnsiString(), 0, previousError, error);
    } catch (...) {
    }
    return EUpdateError(AnsiString(), AnsiString(), 0, previousError, error);
}

void TVANTORDataSet::PSReset() {
    if (fHandle) fHandle->Refresh();
}

Byte TVANTORDataSet::UpdateActionToByte(TUpdateAction action) {
    switch (action) {
    case uaAbort:
        return 1;
    case uaRetry:
        return 2;
    case uaSkip:
    // Skipped and applied share 3, so the cursor cannot tell them apart; uaFail falls to the
    // default, 0.
    case uaApplied:
        return 3;
    default:
        return 0;
    }
}
