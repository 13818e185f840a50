#pragma once
// The period and filter strip of the payment lists: it filters one dataset by a date period and by the
// value of one pick-list field, offers the "Schedule" popup that shows or hides the rows made by payment
// schedules, writes both filters into printed reports and fills the period and filter tags of HTML
// reports. The dataset's filter text is the only filter state; the frame derives Filtered from it.

#include <functional>

#include "platform/vcl/controls.h"

class TDataSet;
class TField;
class TLabel;
class TImgLink;
class TfcEditPeriod;
class TfcDbStringCombo;
class TPrintStrings;
class TStrings;

// What the frame asks of the data layer: its filter builders and the items of a field's pick list.
// Until the data layer installs its own object nothing is added to a filter and no field has items.
class TFilterNeighbour {
public:
    virtual ~TFilterNeighbour() = default;
    // Sets (or removes, when the edit's period is empty) the period condition on the named date field.
    virtual void SetPeriod(TfcEditPeriod* /*edit*/, TDataSet* /*dataSet*/, const AnsiString& /*field*/) {}
    // Sets (or removes, when value is empty) the value condition on the named field; with a combo given,
    // the combo shows its empty text afterwards.
    virtual void SetStrVal(TfcDbStringCombo* /*combo*/, TDataSet* /*dataSet*/, const AnsiString& /*field*/,
                           const AnsiString& /*value*/) {}
    // The items of a pick-list field, or the names of an enumeration field; nothing for other fields.
    virtual void FieldItems(TField* /*field*/, TStrings* /*items*/) {}
};

TFilterNeighbour& FilterNeighbour();
void InstallFilterNeighbour(TFilterNeighbour* neighbour);

class TFFramePeriod : public TFrame {
public:
    explicit TFFramePeriod(TComponent* owner);
    ~TFFramePeriod() override;

    TLabel* FramePeriodLabel1 = nullptr;
    TfcEditPeriod* FramePeriodEditPeriod = nullptr;
    TImgLink* FramePeriodSetPeriod = nullptr;
    TLabel* FramePeriodLabel2 = nullptr;
    TfcDbStringCombo* FramePeriodEditFilter = nullptr;
    TImgLink* FramePeriodClearFilter = nullptr;
    TImgLink* FramePeriodSchedule = nullptr;

    // Set by the owning window before use.
    TDataSet* DataSet = nullptr;
    TField* PeriodField = nullptr;
    TField* FilterField = nullptr;
    std::function<void(TStrings* items)> OnSchedulePopup;
    std::function<void(int answer)> OnScheduleChoice;

    void FramePeriod_SetPeriodClick(TObject* sender);
    void FramePeriod_EditPeriod_PeriodChanged(TObject* sender);
    void FramePeriodEditFilterComboValueSet();
    void FramePeriod_ClearFilterClick(TObject* sender);
    void FramePeriodEditFilterPkStrsBeforeDrop(TStrings* items);
    void FramePeriodScheduleClick(TObject* sender);

    // "[/Period]" and "[/Filter]" become the period and the filter value ("None" when not set).
    void ReplaceReportTags(AnsiString& html) const;
    // The filter and period lines, a rule as wide as the longer one, and an empty line.
    void AddPrintHeader(TPrintStrings& text, char separator) const;

private:
    void UpdateFiltered();
    AnsiString FilterValue() const;
};
