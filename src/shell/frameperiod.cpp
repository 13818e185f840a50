/*
 * Lays out a two-row strip and turns its choices into a filter on the owning window's dataset. A
 * changed period or a chosen value goes to the filter neighbour, which edits the filter text; the
 * strip then switches filtering on or off by whether that text is empty. The schedule popup
 * instead replaces the whole filter text and clears the period and value shown. The period and
 * value handlers do nothing until the window has set the dataset and the matching field. The
 * report methods read what the edits show, not the filter text.
 */
#include "shell/frameperiod.h"

#include <cmath>
#include <memory>

#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_text.h"
#include "platform/dataset/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"
#include "shell/prnexpo.h"
#include "shell/prnstr.h"

namespace {
TFilterNeighbour standIn;
TFilterNeighbour* installed = nullptr;

// The frame is both owner and parent of the control, so it frees the control and the class needs
// no delete for its pointers.
template <class T> T* Put(TFFramePeriod* frame, int left, int top, int width, int height) {
    auto* c = new T(frame);
    c->SetParent(frame);
    c->SetBounds(left, top, width, height);
    return c;
}

// A day number that says "no date": zero or the null date.
bool IsNoDay(TDateTime d) {
    // Only the day part counts: 0.5, a time on day zero, truncates to 0 and is also no date.
    double day = std::trunc(d);
    return day == 0 || day == std::trunc(NullDate);
}
} // namespace

TFilterNeighbour& FilterNeighbour() { return installed ? *installed : standIn; }
void InstallFilterNeighbour(TFilterNeighbour* neighbour) { installed = neighbour; }

TFFramePeriod::TFFramePeriod(TComponent* owner) : TFrame(owner) {
    SetBounds(0, 0, 853, 63);
    FramePeriodLabel1 = Put<TLabel>(this, 8, 10, 100, 16);
    FramePeriodLabel1->SetCaption("Period Filter:");
    FramePeriodEditPeriod = Put<TfcEditPeriod>(this, 112, 6, 360, 22);
    FramePeriodEditPeriod->SetKnopkaKind(knopEllipsis);
    FramePeriodEditPeriod->SetCaret(cNoCaret);
    FramePeriodEditPeriod->OnPeriodChanged = [this](TObject* s) { FramePeriod_EditPeriod_PeriodChanged(s); };
    FramePeriodSetPeriod = Put<TImgLink>(this, 484, 9, 80, 18);
    FramePeriodSetPeriod->SetCaption("Set period");
    FramePeriodSetPeriod->OnClick = [this](TObject* s) { FramePeriod_SetPeriodClick(s); };
    FramePeriodSchedule = Put<TImgLink>(this, 576, 9, 80, 18);
    FramePeriodSchedule->SetCaption("Schedule");
    FramePeriodSchedule->OnClick = [this](TObject* s) { FramePeriodScheduleClick(s); };

    FramePeriodLabel2 = Put<TLabel>(this, 8, 38, 100, 16);
    FramePeriodLabel2->SetCaption("Expenses Filter:");
    FramePeriodEditFilter = Put<TfcDbStringCombo>(this, 112, 34, 360, 22);
    FramePeriodEditFilter->SetKnopkaKind(knopPickString);
    FramePeriodEditFilter->SetCaret(cNoCaret);
    FramePeriodEditFilter->SetEmptyTextLabel("Filter is not set");
    // The label gives the combo its own one-field dataset, so that a chosen item becomes its text.
    FramePeriodEditFilter->SetFakeDisplayLabel("Filter");
    FramePeriodEditFilter->PkStrsSplitChars = "=";
    FramePeriodEditFilter->OnComboValueSet = [this](JDbCombo*, const AnsiString&, TObject*, int) {
        FramePeriodEditFilterComboValueSet();
    };
    FramePeriodEditFilter->PkStrsBeforeDrop = [this](JDbStringCombo*, TStrings* items) {
        FramePeriodEditFilterPkStrsBeforeDrop(items);
    };
    FramePeriodClearFilter = Put<TImgLink>(this, 484, 37, 48, 18);
    FramePeriodClearFilter->SetCaption("All");
    FramePeriodClearFilter->OnClick = [this](TObject* s) { FramePeriod_ClearFilterClick(s); };
}

TFFramePeriod::~TFFramePeriod() {
    // The window closes: its dataset is left with no filter.
    if (DataSet) {
        // The dataset must outlive the strip, or DataSet must be null by then, because both calls
        // reach into it.
        DataSet->SetFiltered(false);
        DataSet->SetFilter("");
    }
}

void TFFramePeriod::UpdateFiltered() {
    if (DataSet) DataSet->SetFiltered(!DataSet->Filter().empty());
}

void TFFramePeriod::FramePeriod_SetPeriodClick(TObject*) {
    FramePeriodEditPeriod->DropValuePopup(FramePeriodSetPeriod);
}

void TFFramePeriod::FramePeriod_EditPeriod_PeriodChanged(TObject*) {
    if (!DataSet || !PeriodField) return;
    FilterNeighbour().SetPeriod(FramePeriodEditPeriod, DataSet, PeriodField->FieldName());
    UpdateFiltered();
}

void TFFramePeriod::FramePeriodEditFilterComboValueSet() {
    if (!DataSet || !FilterField) return;
    // No combo is passed, since the neighbour would make it show its empty text and the chosen
    // value would vanish from view.
    FilterNeighbour().SetStrVal(nullptr, DataSet, FilterField->FieldName(), FramePeriodEditFilter->Text());
    UpdateFiltered();
}

void TFFramePeriod::FramePeriod_ClearFilterClick(TObject*) {
    if (!DataSet || !FilterField) return;
    // The empty value removes the condition on this field alone, so a period condition stays in
    // force.
    FilterNeighbour().SetStrVal(FramePeriodEditFilter, DataSet, FilterField->FieldName(), "");
    FramePeriodEditFilter->SetText("");
    UpdateFiltered();
}

void TFFramePeriod::FramePeriodEditFilterPkStrsBeforeDrop(TStrings* items) {
    if (FilterField) FilterNeighbour().FieldItems(FilterField, items);
}

void TFFramePeriod::FramePeriodScheduleClick(TObject*) {
    auto items = std::make_unique<TStringList>();
    items->Add("Show All");
    items->Add("Show schedule payments only");
    items->Add("Hide schedule payments");
    // The window may add items of its own, but the three above must keep positions 0 to 2 because
    // the answer is used as an index into the filters.
    if (OnSchedulePopup) OnSchedulePopup(items.get());
    int answer = Popup(items.get(), FramePeriodSchedule);
    // Answer 1, for example, sets "ScheduleName is not null" and turns filtering on, while 0
    // empties the text and leaves it off. Other answers go to OnScheduleChoice, including the
    // negative one of a dismissed popup, so that handler must accept it.
    if (answer >= 0 && answer <= 2 && DataSet) {
        static const char* const filters[] = {"", "ScheduleName is not null", "ScheduleName is null"};
        // Filtering is off while the text changes, so the new condition takes effect once, in the
        // last call.
        DataSet->SetFiltered(false);
        DataSet->SetFilter(filters[answer]);
        DataSet->SetFiltered(answer != 0);
    } else if (OnScheduleChoice) {
        OnScheduleChoice(answer);
    }
    // A dismissed popup changed no filter, so the period and value shown still describe the rows.
    if (answer < 0) return;
    FramePeriodEditPeriod->ClearDates();
    FramePeriodEditFilter->SetText("");
}

AnsiString TFFramePeriod::FilterValue() const {
    // Only the part after the separator is reported: "Type = Fuel" yields "Fuel".
    return GetAfter(FramePeriodEditFilter->Text(), " = ");
}

void TFFramePeriod::ReplaceReportTags(AnsiString& html) const {
    AnsiString period = FramePeriodEditPeriod->Text();
    AnsiString filter = FramePeriodEditFilter->Text().empty() ? AnsiString("None") : FilterValue();
    html = StringReplace(html, "[/Period]", period.empty() ? AnsiString("None") : period, rfReplaceAll);
    html = StringReplace(html, "[/Filter]", filter, rfReplaceAll);
}

void TFFramePeriod::AddPrintHeader(TPrintStrings& text, char separator) const {
    AnsiString filter = FramePeriodEditFilter->Text().empty() ? AnsiString("All Records") : FilterValue();
    int w1 = text.AddFilter("Filter", filter, separator);
    const TPeriod& p = FramePeriodEditPeriod->Period();
    // One missing end is enough to count as no period, so a start without an end prints "All
    // Records".
    AnsiString period =
        IsNoDay(p.Start) || IsNoDay(p.End) ? AnsiString("All Records") : PeriodToStr(p, dfSmall);
    int w2 = text.AddFilter("Period", period, separator);
    // With line widths of 24 and 31 the rule is drawn 31 wide.
    text.AddLine(std::max(w1, w2), expoiFilter);
    text.Add("");
}
