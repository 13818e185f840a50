// The road of a new user with the pupils and instructors windows: the program started through its
// entry with main()'s installs on a fresh home makes a diary; Profiles > New Pupil searches, adds Anna
// Smith and opens her profile, where her address, phones and availability are edited and Exit saves
// them; the pupil bar's picker finds her with them; Profiles > New Instructor adds an instructor whose
// profile opens, is edited and saved; allocating, deallocating and deleting ask their questions; the
// two cards float beside the main window and follow the selection. The program writes what it saw and
// pictures of its windows.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_modules.h"
#include "../data/road_fixture.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "diary/diary_neighbour.h"
#include "diary/diarycellformat.h"
#include "platform/vcl/stdctrls.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcedit.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_mailfiles.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "mail/exporthtml.h"
#include "net/net_modules.h"
#include "people/avatarovu.h"
#include "people/avatarpup.h"
#include "people/newovu.h"
#include "people/newpup.h"
#include "people/people_module.h"
#include "people/editsubjects.h"
#include "people/edittestcentre.h"
#include "people/imageman.h"
#include "people/pickemail.h"
#include "people/pickpup.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "people/thelist.h"
#include "data/dm_filter.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "foundation/fn_system.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_text.h"
#include "shell/prnstr.h"
#include "support/temp_folder.h"

namespace people_test {
namespace {

TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The form's picture into the gallery, and a line saying it was taken.
void Picture(TRoad& road, TControl* control, const std::string& name) {
    road.Picture(name, control);
    road.Note("picture: " + name);
}

// The next modal form is the question offering the current instructor to a pupil on the waiting list,
// which a profile asks as it opens on such a pupil: noted and declined.
void DeclineAllocation(TRoad& road) {
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("allocation offered: " + std::string(form->Caption()));
        form->SetModalResult(mrCancel);
    });
}

void Drive(TRoad& road) {
    // Profiles > New Pupil: the search first, then the simple page with both names.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFNewPup*>(form);
        road.Note("new pupil: " + std::string(dialog ? dialog->Caption() : form->Name()));
        if (!dialog) return form->SetModalResult(mrCancel);
        dialog->Locator->SetText("Smith");
        road.Note("search page: " + std::to_string(dialog->Folio1->PageNumber()));
        Picture(road, dialog, "road-new-pupil");
        dialog->Folio1->MovePages(1);
        dialog->eName1->SetText("Anna");
        dialog->eName2->SetText("Smith");
        // Her profile comes next, offering an instructor first: address, phones and availability typed,
        // then Exit.
        DeclineAllocation(road);
        AnswerNextModal([&road](TCustomForm* form) {
            auto* profile = dynamic_cast<TFProfilePup*>(form);
            road.Note("profile: " + std::string(profile ? profile->Caption() : form->Name()) + " " +
                      std::string(profile ? profile->eFirstName->Text() + " " + profile->eLastName->Text() : ""));
            if (!profile) return form->SetModalResult(mrCancel);
            TbPup->Edit(false);
            TbPup->Street->SetAsString("1 Park Road");
            TbPup->Town->SetAsString("Leeds");
            TbPup->PoCo->SetAsString("LS1 4AB");
            TbPup->TelH->SetAsString("0113 496 0000");
            TbPup->TelM->SetAsString("07700 900123");
            profile->Folio1->MovePages(1);
            for (const char* check : {"Avail_0", "Avail_2", "Avail_7"})
                if (auto* box = dynamic_cast<TControl*>(profile->FindComponent(check))) box->Click();
            Picture(road, profile, "road-pupil-profile");
            profile->BtnOK->Click();
        });
        dialog->NewPupBtn2->Click();
    });
    road.Click("Pup_New_Pupil1");
    road.Note("saved: " + std::string(TbPup->Street->AsString()) + "; " + std::string(TbPup->TelM->AsString()) +
              "; avail " + std::to_string(TbPup->Avail->AsInteger()));

    // The pupil bar's picker finds her with her details.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* picker = dynamic_cast<TFPickPUP*>(form);
        if (!picker) return form->SetModalResult(mrCancel);
        picker->Locator->SetText("Smith");
        ProcessPendingEvents();
        TDataSet* ds = picker->ListDataSet();
        road.Note("picker row: " + std::string(ds->FieldByName("Name1")->AsString()) + " " +
                  std::string(ds->FieldByName("Name2")->AsString()) + ", " +
                  std::string(ds->FieldByName("Street")->AsString()) + ", " +
                  std::string(ds->FieldByName("TelM")->AsString()));
        Picture(road, picker, "road-pupil-picker");
        picker->BtnOK->Click();
    });
    FMain->PupCombo->OnKnopkaClick(FMain->PupCombo);
    road.State("picked");

    // Profiles > New Instructor: added, his profile opens, is edited and saved.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFNewOvu*>(form);
        road.Note("new instructor: " + std::string(dialog ? dialog->Caption() : form->Name()));
        if (!dialog) return form->SetModalResult(mrCancel);
        dialog->eName1->SetText("Carl");
        dialog->eName2->SetText("Cole");
        AnswerNextModal([&road](TCustomForm* form) {
            auto* profile = dynamic_cast<TFProfileOvu*>(form);
            road.Note("instructor profile: " + std::string(profile ? profile->Caption() : form->Name()) + " " +
                      std::string(profile ? profile->eFirstName->Text() : ""));
            if (!profile) return form->SetModalResult(mrCancel);
            TbOvu->Edit(false);
            TbOvu->WkPoCo->SetAsString("LS1, LS2");
            TbOvu->TelM->SetAsString("07700 900999");
            profile->Folio1->MovePages(3);
            Picture(road, profile, "road-instructor-profile");
            profile->BtnOK->Click();
        });
        dialog->BtnOK->Click();
    });
    road.Click("Instr_New_ovu1");
    road.Note("instructor saved: " + std::string(TbOvu->Name1->AsString()) + " " +
              std::string(TbOvu->WkPoCo->AsString()) + " current " + std::to_string(TbOvu->CurrentOvuID()));
    const int carl = TbOvu->CurrentOvuID();

    // Anna's profile, still on the waiting list: allocated to Carl with the picker, deallocated, and the
    // delete question declined.
    DeclineAllocation(road);
    AnswerNextModal([&road, carl](TCustomForm* form) {
        auto* profile = dynamic_cast<TFProfilePup*>(form);
        if (!profile) return form->SetModalResult(mrCancel);
        AnswerNextModal([carl](TCustomForm* picker) {
            auto* p = dynamic_cast<TFPickPUP*>(picker);
            if (p && p->ListDataSet()->Locate("OvuID", Variant(carl), TLocateOptions())) p->BtnOK->Click();
            else picker->SetModalResult(mrCancel);
        });
        profile->eAllocOVULookKnopkaClick(nullptr);
        road.Note("allocated: " + std::string(profile->eAllocOVULook->Text()));
        road.Box(mrYes);
        profile->DeallocateOvuClick(nullptr);
        road.Note("deallocated: [" + std::string(profile->eAllocOVULook->Text()) + "]");
        // The question's No button closes it as Cancel.
        road.Box(mrCancel);
        profile->DeleteRecord();
        road.Note(std::string("still there: ") + (TbPup->Name2->AsString() == "Smith" ? "yes" : "no"));
        profile->BtnOK->Click();
    });
    road.Click("Pup_Edit1");

    // The cards: a lesson for Anna in the week, the cell selected, both cards shown.
    TDiary* grid = dynamic_cast<TDiary*>(FMain->Diary);
    if (grid) {
        TBooking booking;
        booking.PupSID = TbPup->SIDField->AsString();
        booking.LsnDate = Day(12);
        booking.LsnTime = 600;
        booking.Dura = 60;
        TbLsn->BookLesson(booking);
        grid->ResetDate(Day(12));
        grid->SetVertScrollPos(0);
        grid->LoadWeekData();
        grid->MoveSelected((600 - grid->CurStart()) / grid->TimeInterval(), 2);
    }
    road.Click("AvatarOvu1");
    road.Click("AvatarPup1");
    ProcessPendingEvents();
    TPeopleNeighbour& people = PeopleNeighbour();
    road.Note(std::string("cards: ") + (people.CardVisible(0) ? "instructor " : "") + (people.CardVisible(1) ? "pupil" : ""));
    if (auto* card = dynamic_cast<TFAvatarOvu*>(FMain->FindComponent("FAvatarOvu"))) {
        road.Note("instructor card: " + std::string(card->dbName->Caption()) + "; " + std::string(card->dbPoCo->Caption()));
        Picture(road, card, "road-card-instructor");
    }
    if (auto* card = dynamic_cast<TFAvatarPup*>(FMain->FindComponent("FAvatarPup"))) {
        road.Note("pupil card: " + std::string(card->dbName->Caption()) + "; " + std::string(card->dbStreet->Caption()));
        Picture(road, card, "road-card-pupil");
    }
    Picture(road, FMain, "road-people-main");

    // F4: the filter list (open from the first start unless closed) on the pupils page; Anna's lesson row
    // jumps the diary back to her lesson.
    if (!PeopleNeighbour().TheListForm()) road.Click("ShowFilterList1");
    if (auto* list = dynamic_cast<TFTheList*>(PeopleNeighbour().TheListForm())) {
        road.Note("list: " + std::string(list->Caption()) + " page " + std::to_string(list->Folio1->PageNumber()));
        if (grid) grid->ResetDate(Day(26));
        if (DMF->PupList && DMF->PupList->LocateSID(TbPup->SIDField->AsString())) {
            list->Folio1->MovePages(3);
            road.Note("list locator: " + std::string(list->Locator->EmptyTextLabel()));
            Picture(road, list, "road-filter-list");
            list->GridDblClick(nullptr);
            road.Note("diary week of " + std::string(FormatDateTime("yyyy-mm-dd", grid ? grid->GetDate() : 0.0)));
        }
        list->Folio1->MovePages(2);
        // The record menu of the pupils page: the main menu's pupil commands; her profile opens from it.
        AnswerNextPopupWith([&road](TPopupMenu* popup) -> TMenuItem* {
            TMenuItem* profile = nullptr;
            std::string captions;
            for (int i = 0; i < popup->Items()->Count(); ++i) {
                TMenuItem* item = popup->Items()->Items(i);
                captions += std::string(captions.empty() ? "" : "; ") + std::string(item->Caption());
                if (item->Caption() == "Pupil's Profile") profile = item;
            }
            road.Note("record menu: " + captions);
            return profile;
        });
        AnswerNextModal([&road](TCustomForm* form) {
            auto* profile = dynamic_cast<TFProfilePup*>(form);
            road.Note("record menu opened: " + std::string(profile ? profile->eFirstName->Text() : form->Name()));
            form->SetModalResult(mrCancel);
        });
        list->GridMouseDown(list->Grid, mbRight, TShiftState(), 30, 40);
        // The pupils page printed as text and exported as an HTML page.
        TPrintStrings text;
        TStringList head;
        list->ResetReport();
        list->FillReport(head, text, ' ');
        for (int i = 0; i < text.Count(); ++i)
            if (text.Strings(i).find("Smith") != AnsiString::npos) road.Note("report row: " + std::string(TrimRight(text.Strings(i))));
        list->TemplateSet = "Pages Set1";
        list->StyleSheet = "Style.css";
        list->Report.ExpoTo = extoHtml;
        list->ResetReport();
        ShellOpenHook = [&road](const AnsiString&, const AnsiString& target) {
            road.Note("page opened: " + std::string(ExtractFileName(StringReplace(target, "\\", "/", rfReplaceAll))));
            return 0;
        };
        list->ExportHtmlPages();
        ShellOpenHook = nullptr;
        Picture(road, list, "road-filter-list-pupils");
    }

    // Tools > Images > Pupils: her photo shown, turned and saved as a JPEG file.
    {
        TBitmap photo;
        photo.SetSize(480, 360);
        photo.Canvas()->Brush()->SetColor(clGreen);
        photo.Canvas()->FillRect(TRect(0, 0, 480, 360));
        photo.Canvas()->Brush()->SetColor(clYellow);
        photo.Canvas()->FillRect(TRect(40, 40, 200, 160));
        ForceDirectories(TbPup->Img->GetImagePath());
        photo.SaveToFile(AddSlash(TbPup->Img->GetImagePath()) + TbPup->Img->GetFileNameOnly() + ".bmp");
        TbPup->Edit(false);
        TbPup->Img->SetAsString("bmp");
        TbPup->Post(false);
    }
    AnswerNextModal([&road](TCustomForm* form) {
        auto* images = dynamic_cast<TFImageMan*>(form);
        road.Note("images: " + std::string(form->Caption()));
        if (!images) return form->SetModalResult(mrCancel);
        road.Note("images record: " + std::string(images->RecordCombo->Text()) + "; " +
                  std::string(images->SBar->Panels(1)->Text()));
        Picture(road, images, "road-images");
        images->bRotateRightClick(nullptr);
        Picture(road, images, "road-images-turned");
        images->SaveImage();
        road.Note("images saved: " + std::string(TbPup->Img->AsString()) + "; " + std::string(images->SBar->Panels(3)->Text()));
        images->BtnOK->Click();
    });
    road.Click("PupImages1");

    // Anna's profile on the Marketing page: her source typed and saved, the counts follow.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* profile = dynamic_cast<TFProfilePup*>(form);
        if (!profile) return form->SetModalResult(mrCancel);
        profile->Folio1->MovePages(5);
        TbPup->Edit(false);
        TbPup->DataSet()->FieldByName("HAU")->SetAsString("Web");
        TbPup->Post(false);
        TDataSet* counts = profile->MarketingQuery();
        road.Note("marketing: " + (counts && counts->Active() && !counts->IsEmpty()
                                       ? std::string(counts->FieldByName("HAU")->AsString()) + "=" +
                                             std::string(counts->FieldByName("Counts")->AsString())
                                       : std::string("none")));
        Picture(road, profile, "road-pupil-marketing");
        profile->BtnOK->Click();
    });
    road.Click("Pup_Edit1");

    // Carl's profile: deleting him asks twice (he has Anna's lesson), then takes his lesson with him.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* profile = dynamic_cast<TFProfileOvu*>(form);
        if (!profile) return form->SetModalResult(mrCancel);
        road.Box(mrYes);
        road.Box(mrYes);
        road.Box(mrOk);
        profile->DelRec->Click();
        road.Note("after delete: " + std::to_string(TbOvu->OvuID->AsInteger()));
        Picture(road, profile, "road-instructor-deleted");
        profile->BtnOK->Click();
    });
    road.Click("Instr_Edit1");
    road.Note("carl's lessons: " + std::to_string(CountRecordsWhere("Lessons", "OvuID", "2")) + ", current " +
              std::to_string(TbOvu->CurrentOvuID()));
    road.State("deleted");

    // Mail > Mailing List: every pupil with an address included, then cancelled.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* picker = dynamic_cast<TFPickEmail*>(form);
        road.Note("mailing list: " + std::string(picker ? picker->Caption() : form->Name()));
        if (!picker) return form->SetModalResult(mrCancel);
        picker->IncAllClick(picker);
        road.Note("recipients: " + std::to_string(picker->MailList->Count()));
        Picture(road, picker, "road-mailing-list");
        picker->SetModalResult(mrCancel);
    });
    road.Click("MailingList1");
    // Tools > Courses and Subjects, then Tools > Test Centres.
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("courses: " + std::string(form->Caption()));
        Picture(road, form, "road-courses");
        form->SetModalResult(mrOk);
    });
    road.Click("Set_Subjects1");
    AnswerNextModal([&road](TCustomForm* form) {
        auto* editor = dynamic_cast<TFEditTestCentre*>(form);
        road.Note("test centres: " + std::string(form->Caption()));
        if (editor) road.Note("test times: " + std::to_string(editor->LBTime->Items()->Count()));
        Picture(road, form, "road-test-centres");
        form->SetModalResult(mrOk);
    });
    road.Click("Set_TestCentres1");
    // Settings > Booking Display Format: the hours counter on the last lesson line.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* dialog = dynamic_cast<TFCellFormat*>(form);
        road.Note("cell format: " + std::string(form->Caption()));
        if (!dialog) return form->SetModalResult(mrCancel);
        dialog->Fields[6]->SetItemIndex(7);
        dialog->Labels[6]->SetText("Hours: ");
        Picture(road, dialog, "road-cell-format");
        dialog->BtnOK->Click();
    });
    road.Click("Set_BookDisplayFrm1");
    if (auto* grid = dynamic_cast<TDiary*>(DM->Diary))
        road.Note(std::string("hours counted: ") + (grid->NeedHoursCount ? "yes" : "no"));
}

std::vector<std::string> RunProgram(const std::string& home) {
    const std::string report = home + "road.txt";
    std::remove(report.c_str());
    const auto [ended, status] = LaunchRoadProgram("PeopleRoadProgram.Runs", home);
    std::vector<std::string> lines = ReadLines(report);
    lines.push_back("exit: " + std::to_string(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return lines;
}

} // namespace

TEST(PeopleRoadProgram, Runs) {
    TRoad road;
    RunRoadProgram(
        road,
        [&road] {
            SetClock([] { return EncodeDateTime(2025, 3, 12, 9, 0, 0, 0); });
            // main()'s last installs: the networking modules, the week grid, the HTML export engine and the
            // pupils and instructors windows.
            InstallProgramModules();
            road.NewDiaryDialog("People");
        },
        [&road] {
            road.Note(std::string("diary open: ") + (DmNeighbour().IsDiaryOpen() ? "yes" : "no"));
            if (DmNeighbour().IsDiaryOpen()) Drive(road);
        });
}

TEST(PeopleRoad, ANewUserAddsAPupilAndAnInstructorAndSeesThemOnTheCards) {
    test_support::TTempFolder folder{"tarvelix-people-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    std::ofstream(home + "install.ini") << "[install]\r\nRole=School\r\n";
    std::string all;
    for (const std::string& line : RunProgram(home)) all += line + "\n";
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    for (const char* line :
         {"diary open: yes", "new pupil: New Pupil", "search page: 0", "profile: Pupil Profile Anna Smith",
          "saved: 1 Park Road; 07700 900123; avail 133", "picker row: Anna Smith, 1 Park Road, 07700 900123",
          "allocation offered: Allocate Instructor", "new instructor: Add new instructor", "instructor saved: Carl LS1,LS2, current 2", "allocated: Carl Cole", "deallocated: []",
          "still there: yes", "cards: instructor pupil", "instructor card: Carl Cole; LS1,LS2,",
          "pupil card: Anna Smith; 1 Park Road", "list: Filter List page 2", "list locator: All lessons of Anna Smith",
          "diary week of 2025-03-12", "marketing: Web=1", "after delete: 1", "carl's lessons: 0, current 1",
          "mailing list: Mailing list", "courses: Pupils Categories and Lesson Subjects",
          "test centres: Driving Test Centres", "test times: 8", "cell format: Booking Display Format",
          "hours counted: yes", "record menu opened: Anna", "page opened: Filter_List_Pupils.htm",
          "images: Image Processor - Pupils", "images record: Anna Smith; Actual Size: 480 x 360 pixels",
          "exit: 0"})
        EXPECT_TRUE(has(line)) << line << "\n" << all;
    EXPECT_NE(all.find("instructor profile: Instructor Profile Carl"), std::string::npos) << all;
    EXPECT_NE(all.find("] Anna Smith (M) 07700 900123 (H) 0113 496 0000"), std::string::npos) << "the pupil bar\n" << all;
    EXPECT_NE(all.find("box: Are you sure you want to clear allocated instructor"), std::string::npos) << all;
    EXPECT_NE(all.find("box: No lessons found for the selected pupil."), std::string::npos) << all;
    EXPECT_NE(all.find("box: Are you sure you want to delete selected instructor from the database?!"), std::string::npos)
        << all;
    EXPECT_NE(all.find("box: Instructor has been successfully deleted"), std::string::npos) << all;
    EXPECT_NE(all.find("New Invoice; Show invoices for selected pupil; One Click Bookings"), std::string::npos) << all;
    EXPECT_NE(all.find("report row: Anna Smith "), std::string::npos) << all;
    EXPECT_NE(all.find("images saved: jpg; File Name: "), std::string::npos) << all;
    EXPECT_EQ(all.find("unexpected"), std::string::npos) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("no menu item"), std::string::npos) << all;
}

} // namespace people_test
