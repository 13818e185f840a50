#pragma once
// A week grid on a form of its own, in a home of its own, with the clock fixed on Wednesday 12 March
// 2025 10:00 and English display settings; the shown week is 10 to 16 March. Bookings come from a small
// in-memory Lessons dataset whose rows point into a list of lesson records; message boxes are recorded
// and questions answered from a queue (yes when it is empty).

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/dat_factories.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "face/face_theme.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "support/temp_folder.h"
#include "support/test_boxes.h"

namespace diary_test {

inline TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}
// Monday 10 March 2025: the shown week's first day.
inline const TDateTime Monday = EncodeDate(2025, 3, 10);

using test_support::TBoxes;

// A home with the utilities and the face started, boxes recorded, the clock fixed.
class TDiaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("TARVELIX_HOME", home.Path().c_str(), 1);
        FormatSettings() = TFormatSettings::EnglishGB();
        Global.FirstDayOfWeek = 0;
        Global.DateFormats = {};
        const TDateTime now = EncodeDateTime(2025, 3, 12, 10, 0, 0, 0);
        SetClock([now] { return now; });
        ClearMessageHooks();
        Boxes.InstallHooks();
        Application->Initialize();
        InitUtilities(false);
        InitFace();
    }
    void TearDown() override {
        ClearTestAnswers();
        DoneFace();
        DoneUtilities();
        ClearMessageHooks();
        SetClock(nullptr);
        if (Screen) Screen->SetCursor(crDefault);
        Global.FirstDayOfWeek = 0;
    }

    test_support::TTempFolder home{"tarvelix-diary"};
    TBoxes Boxes;
};

// The grid, its header and the bookings.
class TGridTest : public TDiaryHome {
protected:
    void SetUp() override {
        TDiaryHome::SetUp();
        MakeLessons();
        MakeGrid();
    }
    void TearDown() override {
        delete Form;
        Form = nullptr;
        TDiaryHome::TearDown();
    }

    void MakeLessons() {
        New_TIntegerField(fkData, &Lessons, "OvuID", "OvuID", 0, 0);
        New_TDateField(fkData, &Lessons, "LsnDate", "Date", "");
        New_TIntegerField(fkData, &Lessons, "LsnTime", "Time", 0, 0);
        New_TIntegerField(fkData, &Lessons, "Idx", "Idx", 0, 0);
        Lessons.CreateDataSet();
        Lessons.SetIndexFieldNames("OvuID;LsnDate;LsnTime;Idx");
    }

    virtual void MakeGrid(int width = 900, int height = 620) {
        Form = new TForm(nullptr);
        Form->SetBounds(0, 0, width, height);
        Header = new TDiaryHeader(Form);
        Header->SetName("Header");
        Header->SetParent(Form);
        Header->SetHeight(44);
        Header->SetAlign(alTop);
        Grid = new TDiary(Form);
        Grid->SetParent(Form);
        Grid->SetAlign(alClient);
        Header->WDiary(Grid);
        Grid->SetTbLsn(&Lessons);
        Grid->OnGetLesson = [this](TLesson& lesson, bool, bool, bool) {
            lesson.Assign(*Rows.at(size_t(Lessons.FieldByName("Idx")->AsInteger())));
        };
        Form->Show();
        ProcessPendingEvents();
        Grid->OvuChanged(0x1F, 480, 1020);
        Grid->ResetDate(Date());
    }

    // A booking of the shown week's instructor; its record stays editable until the next load.
    TLesson& Book(TDateTime date, int start, int duration, std::vector<AnsiString> pupils = {"Amy Pond"},
                  Word kind = LsnKindLesson, Word status = LsnStatusBooked) {
        auto lesson = std::make_unique<TLesson>();
        lesson->LsnSID = "L" + std::to_string(Rows.size() + 1);
        lesson->LsnDate = date;
        lesson->LsnTime = start;
        lesson->Dura = duration;
        lesson->LsnKind = kind;
        lesson->Status = status;
        lesson->Pupils.Clear();
        for (size_t i = 0; i < pupils.size(); ++i)
            AddGroupItem(lesson->Pupils, pupils[i], "P" + std::to_string(i + 1), "G" + std::to_string(Rows.size() + 1));
        if (pupils.empty()) AddGroupItem(lesson->Pupils, "<No Pupil>", "", "");
        Lessons.AppendRecord({Variant(1), Variant::FromDateTime(date), Variant(start), Variant(int(Rows.size()))});
        Rows.push_back(std::move(lesson));
        return *Rows.back();
    }

    // The client point of the paint box in the middle of a cell.
    TPoint CellMiddle(int row, int column) const {
        const TRect r = Grid->GetCellCoord(row, column);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    int RowOf(int minutes) const { return (minutes - Grid->CurStart()) / Grid->TimeInterval(); }

    TClientDataSet Lessons;
    std::vector<std::unique_ptr<TLesson>> Rows;
    TForm* Form = nullptr;
    TDiaryHeader* Header = nullptr;
    TDiary* Grid = nullptr;
};

} // namespace diary_test
