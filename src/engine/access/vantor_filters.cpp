// Filters of the cursor dataset and the saving and restoring of its range-and-filter state.

#include "engine/access/vantor_dataset.h"

// ---------------------------------------------------------------------------------------------------
// Cursor filters

Cardinal TVANTORDataSet::CreateExprFilter(const AnsiString& text, TFilterOptions options) {
    // Without a cursor the answer is 0, which SetFilterHandle treats as no filter.
    if (!fHandle) return 0;
    return fHandle->AddFilter(nullptr, text, nullptr, false, nullptr, false, true,
                              options.Contains(foCaseInsensitive), options.Contains(foNoPartialCompare));
}

// The cursor gets this dataset as a context pointer and hands it back to a captureless function,
// which forwards each record to RecordFilter. The dataset must therefore stay alive for as long as
// the filter exists in the cursor.
Cardinal TVANTORDataSet::CreateFuncFilter() {
    if (!fHandle) return 0;
    const Cardinal handle = fHandle->AddFilter(
        this, "", nullptr, false,
        [](void* dataSet, Integer, const Byte* record, Integer) {
            return static_cast<TVANTORDataSet*>(dataSet)->RecordFilter(record);
        },
        true, false, false, false);
    if (KeepRecordFilterResult && handle != 0) fHandle->KeepFilterResult(handle);
    return handle;
}

bool TVANTORDataSet::RecordFilter(const Byte* record) {
    // A function filter whose handler went accepts every record.
    return RunFilterRecordEvent(const_cast<Byte*>(record));
}

// Replaces one filter of the cursor and takes over the new handle. Callers create the new filter
// before calling, so a failed creation never reaches the drop. The filter is activated only while
// filtering is on; a handle of 0 just empties the slot.
void TVANTORDataSet::SetFilterHandle(Cardinal& slot, Cardinal handle) {
    const bool on = Filtered() || fFiltersActive;
    if (on) CursorPosChanged();
    if (slot != 0 && fHandle) fHandle->DropFilter(slot);
    slot = handle;
    if (on && slot != 0) fHandle->ActivateFilter(slot);
}

// Builds both filters afresh from the current text, options and handler, so changes stored while
// filtering was off take effect here. Handles left by an earlier deactivation are dropped in the
// process.
void TVANTORDataSet::ActivateFilters() {
    if (!fHandle) return;
    SetFilterHandle(fExprFilter, Filter().empty() ? 0 : CreateExprFilter(Filter(), FilterOptions()));
    SetFilterHandle(fFuncFilter, OnFilterRecord() ? CreateFuncFilter() : 0);
}

// The handles are kept, only switched off; the next ActivateFilters replaces them.
void TVANTORDataSet::DeactivateFilters() {
    if (!fHandle) return;
    if (fFuncFilter != 0) fHandle->DeactivateFilter(fFuncFilter);
    if (fExprFilter != 0) fHandle->DeactivateFilter(fExprFilter);
}

void TVANTORDataSet::InternalSetFiltered(bool on) {
    if (!Active()) return;
    CheckBrowseMode();
    if (fFiltersActive == on) return;
    // The flag must be set before ActivateFilters, because SetFilterHandle reads it to decide
    // whether to activate; fFiltered is still false at this point when called from SetFiltered.
    fFiltersActive = on;
    try {
        if (on)
            ActivateFilters();
        else
            DeactivateFilters();
    } catch (...) {
        // Puts the flag back so that a later attempt is not taken for a change already made.
        fFiltersActive = !on;
        throw;
    }
}

void TVANTORDataSet::SetFiltered(bool value) {
    if (!Active()) {
        fFiltered = value;
        return;
    }
    CheckBrowseMode();
    if (fFiltered != value) {
        // fFiltered follows only after success, so a filter text the engine refuses leaves the
        // property as it was.
        InternalSetFiltered(value);
        fFiltered = value;
    }
    First();
}

void TVANTORDataSet::SetFilterData(const AnsiString& text, TFilterOptions options) {
    // When not live, the text and options are only stored, and ActivateFilters uses them later.
    // When live with nothing changed, the filter is kept but the cursor still goes to the first
    // record.
    const bool live = Active() && Filtered();
    if (live) {
        CheckBrowseMode();
        // The new filter is built before anything is stored: a text the engine refuses leaves the
        // previous filter and text in force.
        if (text != Filter() || !(options == FilterOptions()))
            SetFilterHandle(fExprFilter, text.empty() ? 0 : CreateExprFilter(text, options));
    }
    fFilterText = text;
    fFilterOptions = options;
    if (live) First();
}

void TVANTORDataSet::SetFilterText(const AnsiString& value) {
    SetFilterData(value, FilterOptions());
}

void TVANTORDataSet::SetFilterOptions(TFilterOptions value) {
    SetFilterData(Filter(), value);
}

void TVANTORDataSet::SetOnFilterRecord(const TFilterRecordEvent& handler) {
    if (!Active() || !Filtered()) {
        fOnFilterRecord = handler;
        return;
    }
    CheckBrowseMode();
    // Stored before the new filter exists, since that filter reaches the handler through the
    // dataset. An empty handler passes 0 and so removes the function filter.
    fOnFilterRecord = handler;
    SetFilterHandle(fFuncFilter, handler ? CreateFuncFilter() : 0);
    First();
}

TFilterOptimizeLevel TVANTORDataSet::GetFilterOptimizeLevel() const {
    if (!fHandle) return foNone;
    switch (fHandle->GetFilterOptimizeLevel()) {
    case olFull:
        return foFull;
    case olPartial:
        return foPartial;
    // Any level other than full or partial is reported as none.
    default:
        return foNone;
    }
}

// ---------------------------------------------------------------------------------------------------
// The range-and-filter state

void TVANTORDataSet::SaveRangeAndFilterData() {
    fSavedFilter.Saved = true;
    fSavedFilter.Filtered = Filtered();
    fSavedFilter.FiltersActive = fFiltersActive;
    fSavedFilter.Filter = Filter();
    fSavedFilter.Options = FilterOptions();
    fSavedFilter.ExprFilter = fExprFilter;
    fSavedFilter.FuncFilter = fFuncFilter;
    fSavedFilter.OnFilterRecord = OnFilterRecord();
    // Put aside without touching the cursor: its filters stay where they are.
    fExprFilter = 0;
    fFuncFilter = 0;
    fFiltersActive = false;
    fFiltered = false;
    fFilterText.clear();
    fFilterOptions = TFilterOptions();
    SaveKeyBuffers();
}

void TVANTORDataSet::ClearRangeAndFilterData() {
    SetFiltered(false);
    // SetFiltered does nothing to the cursor's filters when fFiltered is already false, yet they
    // may still be active through InternalSetFiltered; this call covers that case. With both flags
    // off, the setters below only store their values.
    InternalSetFiltered(false);
    SetOnFilterRecord(nullptr);
    SetFilterText("");
    SetFilterOptions({});
    ResetCursorRange();
}

void TVANTORDataSet::RestoreRangeAndFilterData() {
    // Without a saved state this does nothing, and because the state is reset below, a second
    // restore has no effect either.
    if (!fSavedFilter.Saved) return;
    // The handles are put back as they were and no filter is built again, which relies on the
    // cursor still holding them.
    fExprFilter = fSavedFilter.ExprFilter;
    fFuncFilter = fSavedFilter.FuncFilter;
    fFiltersActive = fSavedFilter.FiltersActive;
    fFilterText = fSavedFilter.Filter;
    fFilterOptions = fSavedFilter.Options;
    fFiltered = fSavedFilter.Filtered;
    fOnFilterRecord = fSavedFilter.OnFilterRecord;
    fSavedFilter = TSavedFilterState{};
    RestoreKeyBuffers();
    SetCursorRange();
}
