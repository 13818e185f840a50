// Filters of the cursor dataset and the saving and restoring of its range-and-filter state.

#include "engine/access/vantor_dataset.h"

void TVANTORDataSet::ActivateFilters() {}

void TVANTORDataSet::DeactivateFilters() {}

void TVANTORDataSet::InternalSetFiltered(bool on) {
    if (!Active()) return;
    CheckBrowseMode();
    if (fFiltersActive == on) return;
    fFiltersActive = on;
    if (on)
        ActivateFilters();
    else
        DeactivateFilters();
}

TFilterOptimizeLevel TVANTORDataSet::GetFilterOptimizeLevel() const {
    return foNone;
}

void TVANTORDataSet::SaveRangeAndFilterData() {
    fSavedFilter.Saved = true;
    fSavedFilter.Filtered = Filtered();
    fSavedFilter.FiltersActive = fFiltersActive;
    fSavedFilter.Filter = Filter();
    fSavedFilter.Options = FilterOptions();
    fSavedFilter.OnFilterRecord = OnFilterRecord();
    fFiltersActive = false;
    fFiltered = false;
    fFilterText.clear();
    fFilterOptions = TFilterOptions();
    SaveKeyBuffers();
}

void TVANTORDataSet::ClearRangeAndFilterData() {
    SetFiltered(false);
    InternalSetFiltered(false);
    SetOnFilterRecord(nullptr);
    SetFilterText("");
    SetFilterOptions({});
    ResetCursorRange();
}

void TVANTORDataSet::RestoreRangeAndFilterData() {
    if (!fSavedFilter.Saved) return;
    fFiltersActive = fSavedFilter.FiltersActive;
    fFilterText = fSavedFilter.Filter;
    fFilterOptions = fSavedFilter.Options;
    fFiltered = fSavedFilter.Filtered;
    fOnFilterRecord = fSavedFilter.OnFilterRecord;
    fSavedFilter = TSavedFilterState{};
    RestoreKeyBuffers();
    SetCursorRange();
}
