#pragma once
// The road of a user through the program with the week grid: cells found by time and date, double clicks
// on them, and the shown week written out line by line.

#include <functional>
#include <string>

#include "../data/road_fixture.h"
#include "app/program_modules.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "platform/rtl/dateutils.h"

namespace diary_test {

// A day of March 2025.
inline TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The program's first start on the roads' day (Wednesday 12 March 2025, 9:00), with main()'s modules above
// the data layer: the first start finds no diary and makes "My Diary".
inline void StartWithNewDiary(TRoad& road) {
    SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
    InstallProgramModules();
    road.NewDiaryDialog("My Diary");
}

// The road with the week grid: cells found by time and date, the week written out.
class TDiaryRoad : public TRoad {
public:
    void Click(const char* item) {
        TRoad::Click(item);
        ProcessPendingEvents();
    }
    TDiary* Grid() const { return dynamic_cast<TDiary*>(FMain->Diary); }
    TPoint Middle(int minutes, TDateTime date) const {
        TDiary* g = Grid();
        const TRect r =
            g->GetCellCoord((minutes - g->CurStart()) / g->TimeInterval(), int(date - g->WeekStart()));
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void DoubleClick(int minutes, TDateTime date, TShiftState shift = 0) {
        const TPoint p = Middle(minutes, date);
        SimulateDblClick(Grid()->PaintBox, p.X, p.Y, shift);
    }
    // The shown week, one line a booking, and the week's figures.
    void Week(const std::string& step) {
        TStringList week;
        Grid()->GetWeekLessons(&week);
        for (int i = 0; i < week.Count(); ++i) {
            auto* l = static_cast<TLesson*>(week.Objects(i));
            Note(step + " lesson: " + LessonLine(*l, Grid()->WeekStart()));
        }
        TDiaryHeader* header = dynamic_cast<TDiaryHeader*>(FMain->Header);
        std::string counts, crosses;
        for (int d = 0; d < 7; ++d) {
            counts += std::to_string(header->LessonCounts[size_t(d)]);
            crosses += header->WorkDays[size_t(TDiaryHeader::ColumnToWeekDay(d))] ? "-" : "x";
        }
        Note(step + " counts: " + counts + " days off: " + crosses);
        Note(step + " totals: " + std::to_string(Grid()->LessonsCount) + " lessons, " +
             std::to_string(Grid()->DoubleCount) + " double");
    }
};

// The diary roads' program side: the first start makes "My Diary"; the road notes whether the diary
// opened, then drives once the diary and its week grid are there.
inline void RunDiaryRoadProgram(TDiaryRoad& road, const std::function<void()>& drive) {
    RunRoadProgram(
        road, [&road] { StartWithNewDiary(road); },
        [&road, drive] {
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            if (DmNeighbour().IsDiaryOpen() && road.Grid()) drive();
        });
}

} // namespace diary_test
