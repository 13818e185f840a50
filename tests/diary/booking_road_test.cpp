// The road of a user changing a booking: the program started through its entry with main()'s installs
// on a fresh home makes a diary, books a pupil with One Click Bookings, and a double click on the booking
// opens "Bookings". There its time is moved onto another booking and into a booked hour of a week the
// grid does not show (both overlaps asked and refused), then to a free hour, which the week then shows.
// The run is a child process that writes what it saw, line by line, and pictures of its windows.

#include <cstdlib>
#include <string>
#include <vector>

#include "data/dm_tabfun.h"
#include "diary/celledit.h"
#include "diary/diary_neighbour.h"
#include "diary/overlapbooking.h"
#include "diary_road.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "net/net_modules.h"
#include "platform/vcl/stdctrls.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

void Type(TDBEditCo* edit, const AnsiString& text) {
    edit->DataLink()->Edit();
    edit->SetText(text);
    edit->DataLink()->Modified();
}

// The next modal form is the overlap question: its texts are noted and it is refused.
void RefuseOverlap(TDiaryRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        auto* f = dynamic_cast<TFOverlapBooking*>(form);
        if (!f) {
            road.Note("unexpected form: " + std::string(form->Name()));
            form->SetModalResult(mrCancel);
            return;
        }
        road.Note("overlap: " + std::string(f->LabDate->Caption()) + " booked " +
                  std::string(f->LabBookedStart->Caption()) + "-" + std::string(f->LabBookedEnd->Caption()) +
                  " new " + std::string(f->LabNewStart->Caption()) + "-" + std::string(f->LabNewEnd->Caption()));
        road.Picture("road-overlap", f);
        f->BtnCancel->Click();
    });
}

void Drive(TDiaryRoad& road) {
    TbOvu->Edit(true);
    TbOvu->WkDays->SetAsInteger(0x1F);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    TbOvu->ReselectInstructor();
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->SelectPupil(amy);
    TDiary* grid = road.Grid();
    grid->SetVertScrollPos(0);

    // One Click Bookings: Amy on Wednesday and Thursday at 10:00, and on the next Wednesday.
    road.Click("SeriesBook1");
    grid->ResetDate(Day(19));
    road.DoubleClick(600, Day(19));
    grid->ResetDate(Day(12));
    road.DoubleClick(600, Day(12));
    road.DoubleClick(600, Day(13));
    grid->SeriesBookingOFF();
    ProcessPendingEvents();
    road.Week("booked");

    // A double click on Wednesday's booking opens its page.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        if (!page) {
            road.Note("unexpected form: " + std::string(form->Name()));
            form->SetModalResult(mrCancel);
            return;
        }
        ProcessPendingEvents();
        road.Note("page: " + std::string(page->Caption()) + "; instructor " + std::string(page->EdOvu->Text()) +
                  "; " + std::string(page->LabLongDate->Caption()) + " " + std::string(page->EdTime->Text()) +
                  "; pupils " + std::to_string(TbGrp->DataSet()->RecordCount()));
        road.Picture("road-booking-page", page);
        // Onto Thursday's booking: asked and refused, nothing written.
        Type(page->EdDate, "13/03/2025");
        Type(page->EdTime, "10:30");
        RefuseOverlap(road);
        page->SaveBtn->Click();
        road.Note(std::string("after refusal: ") + (TbLsn->DataSet()->State() == dsEdit ? "editing" : "not editing"));
        // Into next week's booked hour, which the grid does not show: asked as well.
        Type(page->EdDate, "19/03/2025");
        Type(page->EdTime, "10:00");
        RefuseOverlap(road);
        page->SaveBtn->Click();
        // Wednesday at 11:30 for an hour and a half, with a subject.
        Type(page->EdDate, "12/03/2025");
        Type(page->EdTime, "11:30");
        Type(page->EdDura, "01:30");
        Type(page->CbSubject, "Roundabouts");
        page->BtnOK->Click();
    });
    road.DoubleClick(600, Day(12));
    if (PendingModalAnswers() != 0) road.Note("unanswered page");
    ClearTestAnswers();
    road.Week("changed");
    road.Picture("road-booking-week");

    // The main window's request 4 opens the page on the current lesson too.
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("request 4: " + std::string(form->Caption()));
        form->SetModalResult(mrCancel);
    });
    SendMessage(FMain->Handle(), UM_SHOWWINDOW, 4, 0);
    if (PendingModalAnswers() != 0) road.Note("unanswered request 4");
    ClearTestAnswers();
}

} // namespace

TEST(BookingRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { Drive(road); });
}

TEST(BookingRoad, ABookingIsChangedOnItsPageWithItsOverlapsAskedAlsoForAWeekNotShown) {
    test_support::TTempFolder folder{"tarvelix-booking-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("BookingRoadProgram.Runs", home);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    EXPECT_TRUE(has("diary open: yes")) << all;
    for (const char* line :
         {"booked lesson: 2 10:00+60 Lesson Amy Pond", "booked lesson: 3 10:00+60 Lesson Amy Pond",
          "page: Bookings; instructor Bob Baker; Wednesday, 12 March 2025 10:00; pupils 1",
          "overlap: Thu, 13 Mar 2025 booked 10:00-11:00 new 10:30-11:30", "after refusal: editing",
          "overlap: Wed, 19 Mar 2025 booked 10:00-11:00 new 10:00-11:00", "changed lesson: 2 11:30+90 Lesson Amy Pond",
          "changed lesson: 3 10:00+60 Lesson Amy Pond", "request 4: Bookings"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

} // namespace diary_test
