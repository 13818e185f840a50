// Payment schedule runs: the dates on which each active schedule's payment fell due since it last ran,
// one job per date in an in-memory jobs dataset, handed to the schedule processor window.

#include <cmath>
#include <exception>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_popup.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/menus.h"
#include "shell/codeprint.h"
#include "shell/dlg_status.h"
#include "shell/reports_seam.h"

namespace {

AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

Integer Day(TDateTime date) {
    return Integer(std::floor(date));
}

// A schedule's weekdays (Monday 1 .. Sunday 64) as the calendar's weekday bits (Sunday 1 .. Saturday 64).
Byte SundayFirst(int mondayFirst) {
    const int days = mondayFirst & 0x7F;
    return Byte(((days << 1) | (days >> 6)) & 0x7F);
}

// The first date from which no schedule's payment can be due: before every start date.
const TDateTime kBeforeAnySchedule = EncodeDate(1957, 4, 21);

} // namespace

// ---------------------------------------------------------------------------------------------- jobs

CTbJob::CTbJob(TComponent* owner) : TClientDataSet(owner) {
    JobDate = New_TDateField(fkData, this, "JobDate", "Date", "");
    ScheduleSID = New_TStringField(fkData, this, "ScheduleSID", "Schedule ID", 29);
    JobName = New_TStringField(fkData, this, "JobName", "Schedule Name", 50);
    Account = New_TEnumField(fkData, this, "Account", "Account", "Franchise;Expenses");
    PayerID = New_TIntegerField(fkData, this, "PayerID", "PayerID", 0, 0);
    PayerName = New_TStringField(fkData, this, "PayerName", "Payer Name", 41);
    Amount = New_TCurrencyField(fkData, this, "Amount", "Amount", 0, 2000000000);
    PayMethod = New_TStringField(fkData, this, "PayMethod", "Payment Method", 20);
    Ignore = New_TBooleanField(fkData, this, "Ignore", "Ignore", "Yes;No");
    CreateDataSet();
}

void CTbJob::GetJobText(TStrings& lines) {
    auto line = [&lines](const char* label, const AnsiString& value) {
        lines.Add(AlignString(label, 16, jaLeft) + value);
    };
    line("Name:", JobName->AsString());
    line("Date:", FormatDateTime(Global.DateFormats[dfMedium], JobDate->AsDateTime()));
    line("Account:", Account->DisplayText());
    line("Payer Name:", PayerName->AsString());
    line("Payment Method:", PayMethod->AsString());
}

// ---------------------------------------------------------------------------------------------- runs

OTbSch::~OTbSch() = default;

void OTbSch::RunDueSchedules() {
    // The processor window is modal: never over the lesson popup while it is open, nor over the window
    // of a run under way (the clock or the editor asking meanwhile).
    if (fRunning) return;
    if (PopupDropped && PopupDropped->Name() == "LessonPopup") return;
    if (!DM || DM->ScheduleOffHere || !DM->SchedulesON || !DataSet() || DataSet()->IsEmpty()) return;
    struct TRun {
        OTbSch& sch;
        explicit TRun(OTbSch& s) : sch(s) { sch.fRunning = true; }
        ~TRun() {
            sch.fJobs.reset();
            sch.fRunning = false;
        }
    } run(*this);
    TAutoBusy busy(crHourGlass);
    RunDate = std::floor(Date());
    LastRunDay = RunDate;
    CollectJobs();
    if (fJobs && !fJobs->IsEmpty()) ReportsNeighbour().ShowScheduleJobs(DM, fJobs.get());
}

void OTbSch::RunDueSchedulesOfTheDay() {
    if (LastRunDay != std::floor(Date())) RunDueSchedules();
}

void OTbSch::CollectJobs() {
    TDataSet* ds = DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        try {
            if (ScheduleDisab->AsBoolean()) continue;
            if (DateTillEnab->AsBoolean() && Day(RunDate) > Day(DateTill->AsDateTime())) continue;
            if (Day(StaDate->AsDateTime()) > Day(RunDate)) continue;
            if (!fJobs) fJobs = std::make_unique<CTbJob>(DM);
            AddDueJobs();
        } catch (const std::exception& e) {
            WnStat_Error(FmtECode("DMT-2901", MessageOf(e)));
        }
    }
}

void OTbSch::AddDueJobs() {
    TDateTime from = kBeforeAnySchedule;
    if (!LastJobDate->IsNull()) {
        from = LastJobDate->AsDateTime();
        if (Day(from) >= Day(RunDate)) return;
    }
    const TDateTime start = StaDate->AsDateTime();
    switch (Interval->AsInteger()) {
    case 0: DueDatesDaily(start, from); break;
    case 1: DueDatesWeekly(WeekDays->AsInteger(), start, from); break;
    default: {
        Word year = 0, month = 0, day = 0;
        DecodeDate(start, year, month, day);
        DueDatesMonthly(day, start, from);
        break;
    }
    }
    // A franchise fee needs a payer; an expense is the school's own.
    if (Account->AsInteger() != 1 && PayerID->AsInteger() == 0) return;
    for (int i = 0; i < DueDates.Count(); ++i) {
        fJobs->Append();
        fJobs->JobDate->SetAsDateTime(TDateTime(DueDates.GetInteger(i)));
        fJobs->ScheduleSID->SetAsString(SIDField->AsString());
        fJobs->JobName->SetAsString(ScheduleName->AsString());
        fJobs->Account->SetAsInteger(Account->AsInteger());
        fJobs->PayerID->SetAsInteger(PayerID->AsInteger());
        fJobs->PayerName->SetAsString(PayerName->AsString());
        fJobs->Amount->SetAsCurrency(Amount->AsCurrency());
        fJobs->PayMethod->SetAsString(PayMethod->AsString());
        fJobs->Ignore->SetAsBoolean(false);
        fJobs->Post();
    }
}

namespace {
void AddDueDate(TStrIntList& dates, Integer day) {
    dates.AddInteger(FormatDateTime("dd mmm yyyy, ddd", TDateTime(day)), day);
}
} // namespace

void OTbSch::DueDatesDaily(TDateTime start, TDateTime from) {
    DueDates.Clear();
    for (Integer d = std::max(Day(start), Day(from) + 1); d <= Day(RunDate); ++d) AddDueDate(DueDates, d);
}

void OTbSch::DueDatesWeekly(int weekDays, TDateTime start, TDateTime from) {
    DueDates.Clear();
    const Byte days = SundayFirst(weekDays);
    for (Integer d = Day(start); d <= Day(RunDate); ++d) {
        d = Day(GetNextDay(TDateTime(d), days));
        if (d > Day(from)) {
            if (d > Day(RunDate)) break;
            AddDueDate(DueDates, d);
        }
    }
}

void OTbSch::DueDatesMonthly(int day, TDateTime start, TDateTime from) {
    DueDates.Clear();
    Word year = 0, month = 0, startDay = 0;
    DecodeDate(start, year, month, startDay);
    // Month by month from the start's; a day the month lacks falls on the month's last day (a schedule
    // started on the 31st is due on the 28th or 29th in February).
    for (;;) {
        if (Day(EncodeDate(year, month, 1)) > Day(RunDate)) break;
        const Word inMonth = DaysInAMonth(year, month);
        const Integer due = Day(EncodeDate(year, month, Word(std::min<int>(day, inMonth))));
        if (due > Day(from) && due <= Day(RunDate) && due >= Day(start)) AddDueDate(DueDates, due);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
}
