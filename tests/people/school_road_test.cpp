// The road of a school's first day on a fresh home (no installation settings written): Profiles > New
// Instructor adds an instructor, Profiles > New Pupil adds a pupil whose status, course and postcode are
// chosen from their lists; a lesson is booked for her and a second pupil joins it on the booking page,
// where the second pupil is invoiced and his balance sheet and progress report open; with the audit trail
// on the pupils are reordered and every row of the lesson is audited; Filter > Apply Pupils Filter reads
// a saved filter into the filter list. The program writes what it saw and pictures of its windows.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../diary/diary_road.h"
#include "data/dm_common.h"
#include "data/dm_filter.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/netrec.h"
#include "diary/celledit.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "people/newovu.h"
#include "people/newpup.h"
#include "people/pickpup.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "people/thelist.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "shell/main_form.h"
#include "support/temp_folder.h"

namespace people_test {
namespace {

using diary_test::Day;
using diary_test::TDiaryRoad;

void Unexpected(TRoad& road, TCustomForm* form) {
    road.Note("unexpected form: " + std::string(form->Name()));
    form->SetModalResult(mrCancel);
}

// The next modal form is the offer of an instructor to a pupil on the waiting list: declined.
void DeclineAllocation(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("allocation offered: " + std::string(form->Caption()));
        form->SetModalResult(mrCancel);
    });
}

// The next modal form is an HTML page of choices: the link is followed.
void FollowLink(TRoad& road, const char* link) {
    AnswerNextModal([&road, link](TCustomForm* form) {
        auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
        if (!browser) return Unexpected(road, form);
        road.Note("choices page for " + std::string(link));
        bool cancel = false;
        browser->OnBeforeNavigate(browser, AnsiString("about:blank") + link, cancel);
    });
}

// The next modal form is the pupil picker: the pupil is chosen.
void PickPupil(TRoad& road, const AnsiString& pupil) {
    AnswerNextModal([&road, pupil](TCustomForm* form) {
        auto* picker = dynamic_cast<TFPickPUP*>(form);
        if (!picker) return Unexpected(road, form);
        if (picker->ListDataSet()->Locate("SID", Variant(pupil), TLocateOptions()))
            picker->BtnOK->Click();
        else
            picker->SetModalResult(mrCancel);
    });
}

void ClickLink(TRoad& road, TFCellEdit* page, const char* name) {
    if (auto* link = dynamic_cast<TfcLink*>(page->FindComponent(name)))
        link->Click();
    else
        road.Note(std::string("no link ") + name);
}

std::string Pupils() {
    std::string list;
    TDataSet* ds = TbGrp->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next())
        list += (list.empty() ? "" : ", ") + std::string(TbGrp->PupName->AsString());
    return list;
}

void Drive(TDiaryRoad& road) {
    road.Note(std::string("stand-alone: ") + (Installation.IsMaster() ? "yes" : "no"));
    // The postcode list knows Park Road in Leeds.
    TbZip->AppendNew(true);
    TbZip->PostCode->SetAsString("LS1 4AB");
    TbZip->County->SetAsString("West Yorkshire");
    TbZip->Town->SetAsString("Leeds");
    TbZip->Street->SetAsString("Park Road");
    TbZip->Post(true);

    // Profiles > New Instructor: OK is on; Carl Cole is added and his profile opens.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFNewOvu*>(form);
        if (!dialog) return Unexpected(road, form);
        road.Note(std::string("new instructor OK: ") + (dialog->BtnOK->Enabled() ? "on" : "off"));
        dialog->eName1->SetText("Carl");
        dialog->eName2->SetText("Cole");
        AnswerNextModal([&road](TCustomForm* form) {
            auto* profile = dynamic_cast<TFProfileOvu*>(form);
            if (!profile) return Unexpected(road, form);
            road.Note("instructor profile: " + std::string(profile->eFirstName->Text()) + " " +
                      std::string(profile->eLastName->Text()));
            profile->Folio1->MovePages(1);
            road.Picture("road-school-instructor-licence", profile);
            profile->BtnOK->Click();
        });
        dialog->BtnOK->Click();
    });
    road.Click("Instr_New_ovu1");
    const int carl = TbOvu->CurrentOvuID();
    road.Note("current instructor: " + std::string(TbOvu->GetFullName()));

    // The school teaches an intensive course: the course list offers it.
    if (TbSub->Open(0) && TbSub->AppendNew(true)) {
        TbSub->Course->SetAsString("Intensive");
        if (!TbSub->Post(true)) road.Note("course not added: " + std::string(LastJixError));
    } else {
        road.Note("course not added: " + std::string(LastJixError));
    }
    TbSub->LoadMemoryLists();
    // Profiles > New Pupil: Anna Smith; in her profile the status, the course and the postcode are chosen
    // from their lists with the keys.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFNewPup*>(form);
        if (!dialog) return Unexpected(road, form);
        dialog->Folio1->MovePages(1);
        dialog->eName1->SetText("Anna");
        dialog->eName2->SetText("Smith");
        DeclineAllocation(road);
        AnswerNextModal([&road](TCustomForm* form) {
            auto* profile = dynamic_cast<TFProfilePup*>(form);
            if (!profile) return Unexpected(road, form);
            profile->Folio1->MovePages(2);
            ProcessPendingEvents();
            profile->eStatus->SetFocus();
            SimulateText(profile->eStatus, "p");
            profile->eCourse->SetFocus();
            profile->eCourse->ClickKnopku();
            ProcessPendingEvents();
            SimulateKey(profile->eCourse, VK_DOWN);
            SimulateKey(profile->eCourse, VK_RETURN);
            road.Picture("road-school-pupil-settings", profile);
            profile->Folio1->MovePages(0);
            ProcessPendingEvents();
            profile->ePostCode->SetFocus();
            SimulateText(profile->ePostCode, "LS1");
            ProcessPendingEvents();
            SimulateKey(profile->ePostCode, VK_RETURN);
            road.Picture("road-school-pupil-contact", profile);
            profile->BtnOK->Click();
        });
        dialog->NewPupBtn2->Click();
    });
    road.Click("Pup_New_Pupil1");
    const AnsiString anna = TbPup->SIDField->AsString();
    road.Note("pupil saved: " + std::string(TbPup->Name1->AsString()) + " " + std::string(TbPup->Name2->AsString()) +
              "; status " + std::string(TbPup->Status->DisplayText()) + "; course " +
              std::string(TbPup->Course->AsString().empty() ? AnsiString("none") : TbPup->Course->AsString()) + "; " + std::string(TbPup->PoCo->AsString()) +
              " " + std::string(TbPup->Town->AsString()));
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");

    // Anna's lesson with Carl on Wednesday at 10:00; its page adds Ben to the group and invoices him, then
    // opens his balance sheet and, closing, his progress report on this lesson.
    TbOvu->SelectInstructor(carl);
    TBooking booking;
    booking.OvuID = carl;
    booking.PupSID = anna;
    booking.LsnDate = Day(12);
    booking.LsnTime = 600;
    booking.Dura = 60;
    TbLsn->BookLesson(booking);
    TDiary* grid = road.Grid();
    grid->ResetDate(Day(12));
    grid->SetVertScrollPos(0);
    grid->LoadWeekData();
    AnswerNextModal([&road, ben](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        if (!page) return Unexpected(road, form);
        ProcessPendingEvents();
        PickPupil(road, ben);
        ClickLink(road, page, "lPupAdd");
        road.Note("group: " + Pupils());
        TbGrp->LocatePupil(ben);
        FollowLink(road, "#Create");
        road.Box(mrOk);
        ClickLink(road, page, "lViewInvoice");
        TbGrp->LocatePupil(ben);
        road.Note(std::string("ben invoiced: ") + (TbGrp->InvSID->AsString().empty() ? "no" : "yes"));
        AnswerNextModal([&road](TCustomForm* form) {
            road.Note("balance sheet: " + std::string(form->Caption()));
            road.Picture("road-school-balance-sheet", form);
            form->SetModalResult(mrCancel);
        });
        ClickLink(road, page, "lBalanceSheet");
        for (int links : {4, 5}) {
            page->InternalLinks->SetPageNumber(links);
            road.Picture("road-school-booking-links-" + std::to_string(links), page);
        }
        // The report opens once the page has closed.
        AnswerNextModal([&road](TCustomForm* form) {
            road.Note("progress report: " + std::string(form->Caption()));
            road.Picture("road-school-progress", form);
            form->SetModalResult(mrCancel);
        });
        TbGrp->LocatePupil(ben);
        ClickLink(road, page, "lProgressReport");
    });
    road.DoubleClick(600, Day(12));
    ProcessPendingEvents();
    road.Note(std::string("progress request: ") +
              (ProgressReportRequest == ben + "|" + TbLsn->SIDField->AsString() ? "ben's lesson" : "other"));
    if (PendingModalAnswers() != 0) road.Note("unanswered booking page");
    ClearTestAnswers();
    if (TbInv->LocateSID(TbGrp->InvSID->AsString()))
        road.Note("invoice: " + std::string(TbInv->PayMethod->AsString()) + " " +
                  std::string(CurrToStr(TbInv->Amount->AsCurrency())));

    // With the audit trail on, Ben is moved up: each row of the lesson writes its audit record.
    SetAPLO(Audit, true);
    const AnsiString audit = AuditTbPath(SESN->GetDirectory(), "Groups") + "2025-03-12.audit";
    const auto auditRows = [&audit] {
        TStringList lines;
        if (FileExists(audit)) LoadFromFileEx(audit, lines);
        const AnsiString command = AnsiString(1, RecCommandSep) + "A" + AnsiString(1, RecCommandSep);
        int rows = 0;
        for (int i = 0; i < lines.Count(); ++i) rows += lines[i].find(command) != AnsiString::npos ? 1 : 0;
        return rows;
    };
    const int before = auditRows();
    AnswerNextModal([&road, ben](TCustomForm* form) {
        auto* page = dynamic_cast<TFCellEdit*>(form);
        if (!page) return Unexpected(road, form);
        TbGrp->LocatePupil(ben);
        ClickLink(road, page, "lPupUp");
        road.Note("reordered: " + Pupils());
        page->BtnOK->Click();
    });
    road.DoubleClick(600, Day(12));
    road.Note("audit rows: " + std::to_string(auditRows() - before));
    SetAPLO(Audit, false);

    // Filter > Apply Pupils Filter: the saved "Passed" filter leaves Anna.
    AnswerNextDialog([](TCommonDialog* dialog) {
        static_cast<TOpenDialog*>(dialog)->SetFileName(PathFilters() + "Passed.pfilter");
        return true;
    });
    road.Click("ApplyFilterPup1");
    if (auto* list = dynamic_cast<TFTheList*>(PeopleNeighbour().TheListForm())) {
        TDataSet* pupils = DMF->PupList->DataSet();
        road.Note("list page " + std::to_string(list->Folio1->PageNumber()) + ", marked " +
                  (list->FilterMarks[ListPup]->Visible() ? "yes" : "no") + ", pupils " +
                  std::to_string(pupils->RecordCount()) + ": " + std::string(pupils->FieldByName("Name1")->AsString()));
        road.Picture("road-school-filter-list", list);
    } else {
        road.Note("no filter list");
    }
}

} // namespace

TEST(SchoolRoadProgram, Runs) {
    TDiaryRoad road;
    RunDiaryRoadProgram(road, [&road] { Drive(road); });
}

TEST(SchoolRoad, AFreshHomeAddsItsPeopleBooksAGroupAndInvoicesItsSecondPupil) {
    test_support::TTempFolder folder{"tarvelix-school-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("SchoolRoadProgram.Runs", home);
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(ok) << all;
    // The program keeps its database number there; the installation's role is never written.
    std::ifstream install(home + "install.ini");
    const std::string settings((std::istreambuf_iterator<char>(install)), std::istreambuf_iterator<char>());
    EXPECT_EQ(settings.find("Role"), std::string::npos) << settings;
    for (const char* line :
         {"diary open: yes", "stand-alone: yes", "new instructor OK: on", "instructor profile: Carl Cole",
          "current instructor: Carl Cole", "pupil saved: Anna Smith; status Passed; course Intensive; LS1 4AB Leeds",
          "group: Anna Smith, Ben Bell", "choices page for #Create", "ben invoiced: yes",
          "balance sheet: Balance Sheet", "progress request: ben's lesson", "reordered: Ben Bell, Anna Smith",
          "audit rows: 2", "list page 2, marked yes, pupils 1: Anna"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_NE(all.find("progress report: "), std::string::npos) << all;
    EXPECT_NE(all.find("box: Create a Cash Invoice for the selected lesson?"), std::string::npos) << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no link"), std::string::npos) << all;
}

} // namespace people_test
