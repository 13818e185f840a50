// The profiles on a real diary: the instructor's working day of at least an hour, the company address
// written from the installation's own instructor, the own instructor's locked name; the pupil's
// allocation offered once per pupil, deallocation to the waiting list and the delete question by the
// pupil's references.

#include "data/dat.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "face/fcmemo.h"
#include "foundation/fn_paths.h"
#include "data/dm_common.h"
#include "data/dm_session.h"
#include "platform/rtl/files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "people/people_fixture.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "people/editsubjects.h"
#include "people/edittestcentre.h"
#include "face/fcgrid.h"
#include "foundation/fn_system.h"
#include "shell/admin_seam.h"
#include "shell/diary_seam.h"
#include "shell/export_seam.h"
#include "shell/mail_seam.h"
#include "foundation/fn_mailfiles.h"

namespace people_test {
namespace {

// The mail client and the composer, recording the recipients handed to them.
class TRecordingMail : public TMailNeighbour {
public:
    bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString&, const AnsiString&, int,
                                const TStrings*) override {
        Sent.push_back(recipients);
        return true;
    }
    bool ComposeNewEmail(TMailList& list, const AnsiString&, const AnsiString&, const TStrings*) override {
        Sent.push_back(list.getAsString());
        return true;
    }
    std::vector<AnsiString> Sent;
};

// The e-mail template of an e-mail without a body.
class TTemplateExport : public TExportNeighbour {
public:
    bool LoadEmailTemplate(int, AnsiString& text) override {
        text = "<html><body><p>Dear pupil</p></body></html>";
        return true;
    }
};

// The booking dialogs as a recorder: the allocation dialog is never confirmed.
class TOfferDiary : public TDiaryNeighbour {
public:
    bool EnsureAllocatedOvu(const AnsiString& pupKey) override {
        Offers.push_back(pupKey);
        return false;
    }
    std::vector<AnsiString> Offers;
};

class Profiles : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        Amy = OpenDiaryWithBob();
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallDiaryNeighbour(nullptr);
        TPeopleTest::TearDown();
    }
    // Runs the check on the pupil's profile (0) and then the instructor's (1), each shown.
    void ForEachProfile(const std::function<void(int, TFDlgBaseProfile&)>& check) {
        ASSERT_TRUE(TbPup->LocateSID(Amy));
        for (int person = 0; person < 2; ++person) {
            std::unique_ptr<TFDlgBaseProfile> profile(
                person == 0 ? static_cast<TFDlgBaseProfile*>(new TFProfilePup(DM)) : new TFProfileOvu(DM));
            profile->Show();
            ProcessPendingEvents();
            check(person, *profile);
        }
    }
    AnsiString Amy;
};

// Records the postcode each list or instructor search was opened with.
class TPostcodeWatch : public TAdminNeighbour, public TDiaryNeighbour {
public:
    void ShowPostCodes(const AnsiString& preset) override { Lists.push_back(preset); }
    using TDiaryNeighbour::FindAvailableOvu;
    int FindAvailableOvu(const AnsiString&, const AnsiString& postcode, int, int, int, TDateTime) override {
        Searches.push_back(postcode);
        return 0;
    }
    std::vector<AnsiString> Lists, Searches;
};

// A postcode typed into the box and not yet taken (the box still has the focus: the "..." button and the
// links take none) is the one the postcode list and the instructor search open with.
TEST_F(Profiles, ThePostcodeCommandsTakeThePostcodeJustTyped) {
    TPostcodeWatch watch;
    InstallAdminNeighbour(&watch);
    InstallDiaryNeighbour(&watch);
    ForEachProfile([&](int person, TFDlgBaseProfile& profile) {
        watch.Lists.clear();
        watch.Searches.clear();
        profile.Folio1->MovePages(0);
        ProcessPendingEvents();
        auto type = [&](const char* text) {
            profile.ePostCode->SetFocus();
            ProcessPendingEvents();
            profile.ePostCode->SelectAll();
            SimulateKey(profile.ePostCode, VK_DELETE);
            SimulateText(profile.ePostCode, text);
            if (profile.ePostCode->Dropped()) SimulateKey(profile.ePostCode, VK_ESCAPE);
            ProcessPendingEvents();
        };
        type("ZZ9 9ZZ");
        ASSERT_EQ(profile.ePostCode->Text(), "ZZ9 9ZZ") << person;
        SimulateClick(profile.EditPostCodes, 5, 5);
        ProcessPendingEvents();
        EXPECT_EQ(watch.Lists, std::vector<AnsiString>{"ZZ9 9ZZ"}) << person;
        if (person != 0) return;
        // The pupil's instructor search, from the settings page, with the postcode box still holding it.
        auto& pupil = static_cast<TFProfilePup&>(profile);
        type("YY1 1YY");
        pupil.Folio1->MovePages(2);
        ProcessPendingEvents();
        auto* find = dynamic_cast<TControl*>(pupil.FindComponent("FindOvuBtn"));
        ASSERT_NE(find, nullptr);
        find->Click();
        EXPECT_EQ(watch.Searches, std::vector<AnsiString>{"YY1 1YY"});
        Dat::Cancel(TbPup->DataSet());
    });
    InstallAdminNeighbour(nullptr);
}

TEST_F(Profiles, TheWorkingDayMustBeAnHourLong) {
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    for (int end : {599, 600}) {
        Boxes.Shown.clear();
        ASSERT_TRUE(TbOvu->Edit(true));
        TbOvu->WkHoursSta->SetAsInteger(540);
        TbOvu->WkHoursEnd->SetAsInteger(end);
        EXPECT_EQ(profile.SaveChanges(false), end == 600) << end;
        EXPECT_EQ(Boxes.Has("The working day must be at least 1 hour long."), end == 599) << end;
    }
    EXPECT_EQ(TbOvu->WkHoursEnd->AsInteger(), 600);
    profile.Show();
    Shoot(&profile, "people-profile-instructor");
}

// A saved page of one person is named after the person, in the name order; the pages of every record
// keep the base name, which names their folder.
TEST_F(Profiles, ASavedPageIsNamedAfterThePerson) {
    ForEachProfile([](int person, TFDlgBaseProfile& profile) {
        const AnsiString base = person == 0 ? "Profile_Pupil.htm" : "Profile_Instructor.htm";
        ASSERT_EQ(profile.ReportFileName(), base);
        const AnsiString name = person == 0 ? "Amy Pond" : "Bob Baker";
        profile.Report.RecordsChosen = oaOne;
        EXPECT_EQ(profile.PageFileName(), InsertBeforeExt(base, " " + name));
        profile.Report.RecordsChosen = oaAll;
        EXPECT_EQ(profile.PageFileName(), base);
    });
}

// The notes of the pages that explain their fields, shown with their page.
TEST_F(Profiles, ThePagesNotesShowWithTheirPages) {
    ForEachProfile([](int person, TFDlgBaseProfile& profile) {
        struct Note {
            int page;
            const char* name;
            const char* starts;
            const char* picture;
        };
        const std::vector<Note> notes =
            person == 0
                ? std::vector<Note>{{3, "lRatesNote", "If rates are not set", "people-profile-pupil-rates"}}
                : std::vector<Note>{{3, "lWkPoCoNote", "The 'Operating Postcode'", "people-profile-instructor-operating"},
                                    {4, "lWorkingDayNote", "If a lesson is booked outside", nullptr},
                                    {4, "lWorkingDaysNote", "If a day is not selected", "people-profile-instructor-day"}};
        for (const Note& n : notes) {
            profile.Folio1->MovePages(n.page);
            ProcessPendingEvents();
            auto* note = dynamic_cast<TfcParagraph*>(profile.FindComponent(n.name));
            ASSERT_NE(note, nullptr) << n.name;
            EXPECT_TRUE(note->Visible()) << n.name;
            EXPECT_EQ(note->Lines()->Strings(0).rfind(n.starts, 0), 0u) << n.name;
            if (n.picture) Shoot(&profile, n.picture);
        }
    });
}

TEST_F(Profiles, TheOwnInstructorWritesTheCompanyAddressAndKeepsTheName) {
    Installation.OvuID = 7;
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    // A fresh installation names its own instructor here; once registered, the name is locked.
    profile.UpdateActionStates();
    EXPECT_FALSE(profile.eFirstName->ReadOnly()) << "a fresh installation's own instructor is named here";
    struct TKeepInstallation {
        const TInstallSettings saved = Installation;
        ~TKeepInstallation() { Installation = saved; }
    } keep;
    Installation.UserName1 = "Bob";
    Installation.UserName2 = "Baker";
    profile.UpdateActionStates();
    EXPECT_TRUE(profile.eFirstName->ReadOnly()) << "the own instructor's name is locked";
    struct {
        const char* addr;
        const char* street;
        const char* postcode;
        const char* address;
    } cases[] = {{nullptr, nullptr, "LS1 4AB", "LS1 4AB"},
                 {"Flat 2\r\n1 High Road\r\n\r\n", "Low Lane", "LS2 1CD", "Flat 2, 1 High Road, Low Lane, LS2 1CD"},
                 {"Unit 5", nullptr, nullptr, "Unit 5"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(TbOvu->Edit(true));
        for (auto [field, value] : {std::pair{static_cast<TField*>(TbOvu->Addr), c.addr},
                                    std::pair{static_cast<TField*>(TbOvu->Street), c.street},
                                    std::pair{static_cast<TField*>(TbOvu->PoCo), c.postcode}})
            value ? field->SetAsString(value) : field->Clear();
        TbOvu->TelH->SetAsString("0113 222");
        ASSERT_TRUE(profile.SaveChanges(false));
        TCompanyInfo info;
        CompanyAddress(true, info);
        EXPECT_EQ(info.Address, c.address);
        EXPECT_EQ(info.Phone, "Tel: 0113 222");
    }
    // Another instructor's save leaves the company alone and the names editable.
    ASSERT_TRUE(TbOvu->LocateOvuID(1) || TbOvu->LocateOvuID(Installation.OwnOvuID()));
    Installation.OvuID = 99;
    profile.UpdateActionStates();
    EXPECT_FALSE(profile.eFirstName->ReadOnly());
}

TEST_F(Profiles, TheAllocationIsOfferedOncePerPupil) {
    TOfferDiary diary;
    InstallDiaryNeighbour(&diary);
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TFProfilePup profile(DM);
    for (int i = 0; i < 3; ++i) profile.OfferAllocation(); // activations after the offer closed
    EXPECT_EQ(diary.Offers, std::vector<AnsiString>({Amy}));
    // Another waiting pupil is offered once too; an allocated one is not.
    ASSERT_TRUE(TbPup->LocateSID(ben));
    profile.OfferAllocation();
    profile.OfferAllocation();
    TbPup->AllocateIfUnallocated(Amy, 7);
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    profile.OfferAllocation();
    EXPECT_EQ(diary.Offers, std::vector<AnsiString>({Amy, ben}));
    // Deallocation asks, then puts the pupil on the waiting list (null).
    EXPECT_EQ(profile.AllocatedName(), "Bob Baker");
    Boxes.Answers = {true};
    profile.Folio1->MovePages(2);
    auto* deallocate = dynamic_cast<TControl*>(profile.FindComponent("DeallocateOvu"));
    ASSERT_NE(deallocate, nullptr);
    deallocate->Click();
    EXPECT_TRUE(Boxes.Has("Are you sure you want to clear allocated instructor"));
    // The number is emptied (null), not set to 0: both boxes are empty.
    EXPECT_TRUE(TbPup->AllocOVU->IsNull());
    EXPECT_EQ(profile.eAllocOVULook->Text(), "");
    EXPECT_EQ(profile.eAllocOVU->Text(), "") << "the Instructor No. box";
    profile.Folio1->MovePages(2);
    profile.Show();
    Shoot(&profile, "people-profile-pupil-settings");
}

TEST_F(Profiles, DeletingAPupilAsksByItsReferences) {
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    AddLesson(EncodeDate(2025, 3, 12), 600, 60, Amy);
    TFProfilePup profile(DM);
    // Amy has a lesson: two warnings, No to the second keeps her.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    Boxes.Answers = {true, false};
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("Confirm operation\x01" "Are you sure you want to delete selected pupil from the database?!"
                          "\r\rReferences found in the diary:\r    Lessons: 1\r    Invoices: 0"));
    EXPECT_TRUE(Boxes.Has("~Please Confirm Deletion"));
    EXPECT_TRUE(TbPup->LocateSID(Amy));
    // Ben has none: one question, then deleted.
    Boxes.Shown.clear();
    ASSERT_TRUE(TbPup->LocateSID(ben));
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("No lessons found for the selected pupil.\rRemove from the database?"));
    EXPECT_TRUE(Boxes.Has("Pupil has been successfully deleted"));
    EXPECT_FALSE(TbPup->LocateSID(ben));
}

// The status is chosen from the field's items only: letters pick the item they begin, arrows step through
// the list, and what no item begins with, digits, Delete and Backspace change nothing. Nothing outside the
// list is ever stored.
TEST_F(Profiles, ThePupilsStatusIsChosenFromItsList) {
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TFProfilePup profile(DM);
    profile.Show();
    profile.Folio1->MovePages(2);
    ProcessPendingEvents();
    struct {
        const char* typed;
        Word key;
        int stored;
    } cases[] = {{"x7", 0, 0}, {"", VK_DELETE, 0}, {"", VK_BACK, 0}, {"d", 0, 5},
                 {"", VK_UP, 4}, {"c", 0, 2},      {"P", 0, 3}};
    for (const auto& c : cases) {
        profile.eStatus->SetFocus();
        if (*c.typed) SimulateText(profile.eStatus, c.typed);
        if (c.key) SimulateKey(profile.eStatus, c.key);
        profile.eMemo->SetFocus();
        ProcessPendingEvents();
        ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
        EXPECT_EQ(TbPup->Status->AsInteger(), c.stored) << c.typed << " " << c.key;
        EXPECT_EQ(profile.eStatus->Text(), TbPup->Status->DisplayText());
    }
    // The list dropped by its knob: a row down and Enter.
    profile.eStatus->SetFocus();
    profile.eStatus->ClickKnopku();
    ProcessPendingEvents();
    EXPECT_TRUE(profile.eStatus->Dropped());
    SimulateKey(profile.eStatus, VK_DOWN);
    SimulateKey(profile.eStatus, VK_RETURN);
    ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
    EXPECT_EQ(TbPup->Status->AsInteger(), 4);
    Shoot(&profile, "people-profile-pupil-status");
}

// The title is picked from the field's list, dropped by the box's knob, in both profiles.
TEST_F(Profiles, TheTitleIsPickedFromItsList) {
    ForEachProfile([&](int person, TFDlgBaseProfile& profile) {
        SCOPED_TRACE(person);
        for (const char* title : {"Miss", "Mr", "Ms"}) {
            SCOPED_TRACE(title);
            profile.eMrs->SetFocus();
            ASSERT_NE(profile.eMrs->Knopka(), nullptr) << "no knob to drop the titles";
            SimulateClick(profile.eMrs->Knopka(), 3, 3);
            ProcessPendingEvents();
            ASSERT_TRUE(profile.eMrs->Dropped());
            TStrings* items = profile.eMrs->PickStrs()->Items();
            ASSERT_EQ(items->Text(), "Mr\r\nMrs\r\nMs\r\nMiss\r\n");
            int at = profile.eMrs->PickStrs()->ItemIndex();
            const int target = items->IndexOf(title);
            if (at < 0) {
                SimulateKey(profile.eMrs, VK_DOWN);
                at = 0;
            }
            for (; at < target; ++at) SimulateKey(profile.eMrs, VK_DOWN);
            for (; at > target; --at) SimulateKey(profile.eMrs, VK_UP);
            SimulateKey(profile.eMrs, VK_RETURN);
            ProcessPendingEvents();
            ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
            TDataSet* ds = person == 0 ? TbPup->DataSet() : TbOvu->DataSet();
            EXPECT_EQ(ds->FieldByName("Mrs")->AsString(), title);
        }
    });
}

// The course, how the pupil heard of the school and the postcode come from their lists: the diary's
// courses, the pick list and the postcode table, whose choice fills the address.
TEST_F(Profiles, ThePupilsCourseSourceAndPostcodeComeFromTheirLists) {
    Grid()->RCourseList()->Add("Motorway");
    ASSERT_TRUE(TbZip->AppendNew(true)) << LastJixError;
    TbZip->PostCode->SetAsString("LS1 4AB");
    TbZip->County->SetAsString("West Yorkshire");
    TbZip->Town->SetAsString("Leeds");
    TbZip->Street->SetAsString("Park Road");
    ASSERT_TRUE(TbZip->Post(true)) << LastJixError;
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TFProfilePup profile(DM);
    profile.Show();
    ProcessPendingEvents();
    EXPECT_GE(profile.eCourse->PkStrsItems()->IndexOf("Motorway"), 0);
    profile.eCourse->WPkStrsItemIndex(profile.eCourse->PkStrsItems()->IndexOf("Motorway"));
    auto* heard = dynamic_cast<TfcDbStringCombo*>(profile.FindComponent("eHAU"));
    ASSERT_NE(heard, nullptr);
    heard->DoPickBoxItems(nullptr);
    ASSERT_GT(heard->PickStrs()->Items()->Count(), 0);
    const AnsiString source = heard->PickStrs()->Items()->Strings(0);
    heard->WPkStrsItemIndex(0);
    // The postcode typed drops the table narrowed to it; Enter takes the row and its address.
    profile.Folio1->MovePages(0);
    ProcessPendingEvents();
    profile.ePostCode->SetFocus();
    SimulateText(profile.ePostCode, "LS1");
    ProcessPendingEvents();
    EXPECT_TRUE(profile.ePostCode->Dropped());
    SimulateKey(profile.ePostCode, VK_RETURN);
    ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
    EXPECT_EQ(TbPup->Course->AsString(), "Motorway");
    EXPECT_EQ(TbPup->DataSet()->FieldByName("HAU")->AsString(), source);
    EXPECT_EQ(TbPup->PoCo->AsString(), "LS1 4AB");
    EXPECT_EQ(TbPup->Town->AsString(), "Leeds");
    EXPECT_EQ(TbPup->Street->AsString(), "Park Road");
    Shoot(&profile, "people-profile-pupil-contact");
    // "Edit Courses and Subjects" opens the courses editor.
    AnsiString opened;
    AnswerNextModal([&opened](TCustomForm* form) {
        opened = form->Caption();
        form->SetModalResult(mrCancel);
    });
    profile.Folio1->MovePages(2);
    dynamic_cast<TControl*>(profile.FindComponent("EditCource"))->Click();
    EXPECT_FALSE(opened.empty());
}

// The instructor's grade, activity and car come from their lists, the car's lists with their editors;
// a licence category's picture toggles its box.
TEST_F(Profiles, TheInstructorsListsAndLicencePictures) {
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    TFProfileOvu profile(DM);
    profile.Show();
    ProcessPendingEvents();
    const auto combo = [&profile](const char* name) {
        auto* c = dynamic_cast<TfcDbStringCombo*>(profile.FindComponent(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    };
    profile.Folio1->MovePages(2);
    combo("eGrade")->WPkStrsItemIndex(0);
    profile.Folio1->MovePages(3);
    combo("eOvuActive")->WPkStrsItemIndex(1);
    profile.Folio1->MovePages(5);
    TfcDbStringCombo* model = combo("eCarModel");
    model->DoPickBoxItems(nullptr);
    ASSERT_GT(model->PickStrs()->Items()->Count(), 0);
    const AnsiString car = model->PickStrs()->Items()->Strings(0);
    model->WPkStrsItemIndex(0);
    ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
    EXPECT_EQ(TbOvu->Grade->AsString(), "PDI");
    EXPECT_FALSE(TbOvu->OvuActive->AsBoolean());
    EXPECT_EQ(TbOvu->CarModel->AsString(), car);
    Shoot(&profile, "people-profile-instructor-vehicle");
    for (const char* button : {"EditCarModel", "EditCarColor"}) {
        bool opened = false;
        AnswerNextModal([&opened](TCustomForm* form) {
            opened = true;
            form->SetModalResult(mrCancel);
        });
        dynamic_cast<TControl*>(profile.FindComponent(button))->Click();
        EXPECT_TRUE(opened) << button;
        ClearTestAnswers();
    }
    // Licence: B+E's picture ticks its box, a second click clears it.
    profile.Folio1->MovePages(1);
    ProcessPendingEvents();
    auto* picture = dynamic_cast<TControl*>(profile.FindComponent("icEnt_8"));
    ASSERT_NE(picture, nullptr);
    for (bool ticked : {true, false}) {
        picture->Click();
        ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
        EXPECT_EQ((TbOvu->LicEnt->AsInteger() >> 8) & 1, ticked ? 1 : 0);
    }
    Shoot(&profile, "people-profile-instructor-licence");
}

// "Synchronise" sends the person's record to the other diaries while the diary's changes are tracked;
// the e-mail knob sends an e-mail; the name knobs pick another person; an empty first name keeps the
// profile open.
TEST_F(Profiles, SynchroniseTheMailKnobAndTheNames) {
    const Byte mode = Switchboard.Mode;
    const auto outbox = [] { return ListFolder(NetPath_Outbox(SESN->GetDirectory()), "*.tvnu").size(); };
    // A pupil allocated to no instructor travels nowhere, and the click says why.
    Switchboard.Mode = sm_SaveNetRecord;
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->AllocOVU->Clear();
    ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    {
        TFProfilePup alone(DM);
        const size_t before = outbox();
        Boxes.Shown.clear();
        alone.bSynchronise->Click();
        EXPECT_EQ(outbox(), before);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown[0].find("not allocated to an instructor"), AnsiString::npos) << Boxes.Shown[0];
    }
    // A pupil travels to the diary of the instructor she is allocated to.
    Switchboard.Mode = sm_None;
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->AllocOVU->SetAsInteger(7);
    ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    for (int person = 0; person < 2; ++person) {
        Switchboard.Mode = sm_None;
        std::unique_ptr<TFDlgBaseProfile> off(person == 0 ? static_cast<TFDlgBaseProfile*>(new TFProfilePup(DM))
                                                          : new TFProfileOvu(DM));
        EXPECT_FALSE(off->bSynchronise->Enabled()) << person;
        off.reset();
        Switchboard.Mode = sm_SaveNetRecord;
        ASSERT_TRUE(person == 0 ? TbPup->LocateSID(Amy) : TbOvu->LocateOvuID(7));
        std::unique_ptr<TFDlgBaseProfile> on(person == 0 ? static_cast<TFDlgBaseProfile*>(new TFProfilePup(DM))
                                                         : new TFProfileOvu(DM));
        ASSERT_TRUE(on->bSynchronise->Enabled()) << person;
        const size_t before = outbox();
        Boxes.Shown.clear();
        on->bSynchronise->Click();
        EXPECT_EQ(outbox(), before + 1) << person << ": " << (Boxes.Shown.empty() ? "" : Boxes.Shown.back());
        EXPECT_FALSE(Boxes.Shown.empty()) << "the send is told";
    }
    Switchboard.Mode = mode;

    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TFProfilePup profile(DM);
    profile.Show();
    ProcessPendingEvents();
    // The name knob opens the pupil picker.
    bool picked = false;
    AnswerNextModal([&picked](TCustomForm* form) {
        picked = true;
        form->SetModalResult(mrCancel);
    });
    profile.eLastName->ClickKnopku();
    EXPECT_TRUE(picked);
    ClearTestAnswers();
    // The e-mail knob sends to the pupil by the method of the settings.
    TRecordingMail mail;
    InstallMailNeighbour(&mail);
    TTemplateExport templates;
    InstallExportNeighbour(&templates);
    const Word method = SEO;
    for (Word m : {Word(1), Word(3)}) {
        SEO = m;
        profile.eMail->ClickKnopku();
    }
    SEO = method;
    InstallMailNeighbour(nullptr);
    InstallExportNeighbour(nullptr);
    ASSERT_EQ(mail.Sent.size(), 2u);
    for (const AnsiString& to : mail.Sent) EXPECT_EQ(to.find("\"Amy Pond\" <>"), 0u) << to;
    // An emptied first name: Exit stays on it.
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Name1->SetAsString("");
    profile.BtnOK->Click();
    EXPECT_EQ(profile.ModalResult(), mrNone);
    EXPECT_EQ(profile.ActiveControl(), profile.eFirstName);
    TbPup->DataSet()->Cancel();
}

// Both profiles keep Exit whole at the foot of the side menu, clear of every other control on it (the
// page titles folded to the bottom included), on the menu's pages as they are opened.
TEST_F(Profiles, ExitStandsWholeBelowTheSideMenusTitles) {
    ForEachProfile([](int person, TFDlgBaseProfile& shown) {
        TFDlgBaseProfile* profile = &shown;
        TWinControl* menu = profile->InternalLinks;
        const TRect exit = profile->BtnOK->BoundsRect();
        EXPECT_EQ(profile->BtnOK->Parent(), menu);
        EXPECT_GE(exit.Top, 0);
        EXPECT_LE(exit.Bottom, menu->Height()) << person;
        for (int page = 0; page < 3; ++page) {
            profile->InternalLinks->SetPageNumber(page);
            ProcessPendingEvents();
            for (int i = 0; i < menu->ControlCount(); ++i) {
                TControl* c = menu->Controls(i);
                if (c == profile->BtnOK || !c->Visible() || c->Left() < 0) continue;
                const TRect r = c->BoundsRect();
                const bool overlaps = r.Left < exit.Right && exit.Left < r.Right && r.Top < exit.Bottom && exit.Top < r.Bottom;
                EXPECT_FALSE(overlaps) << person << " page " << page << ": " << c->Name();
            }
        }
    });
}

TEST_F(Profiles, TheCaptionsUnderlinedLettersTakeTheUserToTheirEdits) {
    ForEachProfile([](int person, TFDlgBaseProfile& shown) {
        TFDlgBaseProfile* profile = &shown;
        const std::pair<Word, TWinControl*> keys[] = {
            {'L', profile->eLastName}, {'F', profile->eFirstName}, {'A', profile->eAddr},
            {'S', profile->eStreet},   {'P', profile->ePostCode},  {'B', profile->eMob}};
        for (auto [key, edit] : keys) {
            SimulateKey(profile->ActiveControl() ? profile->ActiveControl() : profile, key, ssAlt);
            ProcessPendingEvents();
            EXPECT_EQ(profile->ActiveControl(), edit) << person << ": Alt+" << char(key) << " went to "
                                                      << (profile->ActiveControl() ? profile->ActiveControl()->Name() : "nothing");
        }
    });
}

// The dates, money, times and numbers of the profiles are checked as typed: a text that is no value of its
// kind, or lies outside the field's range, is refused with the reason under the edit and nothing is
// written; a value of the kind is stored.
TEST_F(Profiles, TypedDatesMoneyTimesAndNumbersAreCheckedBeforeTheyAreWritten) {
    struct Case {
        int person; // 0 the pupil, 1 the instructor
        int page;
        const char* edit;
        const char* field;
        const char* typed;
        const char* stored; // the field's text afterwards; nullptr when the text is refused
    } cases[] = {
        {0, 3, "eMRate", "MRate", "12,50", nullptr},
        {0, 3, "eMRate", "MRate", "-5", nullptr},
        {0, 3, "eARate", "ARate", "10000", nullptr},
        {0, 3, "eWRate", "WRate", "38.50", "38.5"},
        {0, 4, "eTheoPass", "TheoPass", "31/02/2024", nullptr},
        {0, 4, "eTheoExp", "TheoExp", "14/12/2026", "14/12/2026"},
        {1, 1, "eLicEx", "LicEx", "29/02/2023", nullptr},
        {1, 3, "eReqHours", "ReqHours", "200", nullptr},
        {1, 3, "eReqHours", "ReqHours", "40", "40"},
        {1, 4, "eWkHoursSta", "WkHoursSta", "25:00", nullptr},
        {1, 4, "eWkHoursSta", "WkHoursSta", "08:30", "510"},
    };
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " '" + c.typed + "'");
        ASSERT_TRUE(TbPup->LocateSID(Amy));
        std::unique_ptr<TFDlgBaseProfile> profile(
            c.person == 0 ? static_cast<TFDlgBaseProfile*>(new TFProfilePup(DM)) : new TFProfileOvu(DM));
        TDataSet* ds = (c.person == 0 ? TbPup->DataSet() : TbOvu->DataSet());
        const AnsiString before = ds->FieldByName(c.field)->AsString();
        profile->Show();
        profile->Folio1->MovePages(c.page);
        ProcessPendingEvents();
        auto* edit = dynamic_cast<TfcDbEditScroll*>(profile->FindComponent(c.edit));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->Visible());
        edit->SetFocus();
        edit->SelectAll();
        SimulateKey(edit, VK_DELETE);
        if (edit->IsMasked()) edit->SetCursor(0);
        SimulateText(edit, c.typed);
        const unsigned refusals = ValueRefusals;
        const bool saved = profile->SaveChanges(false);
        EXPECT_EQ(saved, c.stored != nullptr) << LastJixError;
        if (c.stored) {
            EXPECT_EQ(ds->FieldByName(c.field)->AsString(), c.stored);
            EXPECT_EQ(ValueRefusals, refusals);
        } else {
            EXPECT_EQ(ValueRefusals, refusals + 1);
            EXPECT_TRUE(edit->Focused());
            ASSERT_NE(ErrHint, nullptr);
            EXPECT_TRUE(ErrHint->ErrShowing());
            ErrHint->HideHint();
            ds->Cancel();
            EXPECT_EQ(ds->FieldByName(c.field)->AsString(), before);
        }
    }
}

// Esc in the open postcode list closes the list only: what was typed in the profile stays, unsaved, and
// the profile stays open. A second Esc, with no list open, undoes the edits.
TEST_F(Profiles, EscInThePostcodeListClosesTheListOnly) {
    for (const char* postcode : {"LS1 4AB", "LS2 7QQ"}) {
        ASSERT_TRUE(TbZip->AppendNew(true)) << LastJixError;
        TbZip->PostCode->SetAsString(postcode);
        TbZip->Town->SetAsString("Leeds");
        ASSERT_TRUE(TbZip->Post(true)) << LastJixError;
    }
    ForEachProfile([this](int person, TFDlgBaseProfile& profile) {
        SCOPED_TRACE(person);
        TDataSet* ds = person == 0 ? TbPup->DataSet() : TbOvu->DataSet();
        const AnsiString town = ds->FieldByName("Town")->AsString();
        profile.Folio1->MovePages(0);
        ProcessPendingEvents();
        profile.eTown->SetFocus();
        SimulateText(profile.eTown, "Harrogate");
        profile.eStreet->SetFocus();
        SimulateText(profile.eStreet, "2 Mill Lane");
        profile.ePostCode->SetFocus();
        SimulateText(profile.ePostCode, "LS");
        ProcessPendingEvents();
        ASSERT_TRUE(profile.ePostCode->Dropped());
        SimulateKey(profile.ePostCode, VK_ESCAPE);
        ProcessPendingEvents();
        EXPECT_FALSE(profile.ePostCode->Dropped());
        EXPECT_TRUE(profile.Visible());
        EXPECT_EQ(profile.eTown->Text(), "Harrogate");
        EXPECT_EQ(profile.eStreet->Text(), "2 Mill Lane");
        EXPECT_TRUE(ds->State() == dsEdit) << "the edits wait to be saved or undone";
        ds->Cancel();
        EXPECT_EQ(ds->FieldByName("Town")->AsString(), town);
        (void)this;
    });
}

} // namespace
} // namespace people_test

namespace people_test {
namespace {

// Ctrl+Enter is Exit's key in the record editors whose Exit names it: from an edit, a memo (which keeps
// plain Enter for its lines), an edit with a knob and a grid that is not editing a cell.
TEST_F(Profiles, CtrlEnterLeavesTheEditorsByExit) {
    struct TCase {
        const char* What;
        std::function<void()> Open;
        std::function<TWinControl*(TCustomForm*)> Control;
    };
    const AnsiString amy = Amy;
    const auto centres = [] { PeopleNeighbour().EditTestCentreList(); };
    const auto subjects = [] { PeopleNeighbour().EditCourseSubjects(); };
    const auto ovu = [] { PeopleNeighbour().ShowOvuProfile(7, 0); };
    const auto pup = [amy] { PeopleNeighbour().ShowPupilProfile(amy, 0); };
    const auto profile = [](TCustomForm* f) { return dynamic_cast<TFDlgBaseProfile*>(f); };
    const TCase cases[] = {
        {"test centres, phone edit", centres, [](TCustomForm* f) -> TWinControl* { return dynamic_cast<TFEditTestCentre*>(f)->eTel; }},
        {"test centres, address memo", centres, [](TCustomForm* f) -> TWinControl* { return dynamic_cast<TFEditTestCentre*>(f)->eAddr; }},
        {"test centres, list", centres, [](TCustomForm* f) -> TWinControl* { return dynamic_cast<TFEditTestCentre*>(f)->Grid; }},
        {"subjects, course grid", subjects, [](TCustomForm* f) -> TWinControl* { return dynamic_cast<TFEditSubjects*>(f)->Grid; }},
        {"subjects, subjects memo", subjects, [](TCustomForm* f) -> TWinControl* { return dynamic_cast<TFEditSubjects*>(f)->Memo; }},
        {"instructor profile, first name", ovu, [profile](TCustomForm* f) -> TWinControl* { return profile(f)->eFirstName; }},
        {"instructor profile, comments", ovu, [profile](TCustomForm* f) -> TWinControl* { return profile(f)->eMemo; }},
        {"pupil profile, town", pup, [profile](TCustomForm* f) -> TWinControl* { return profile(f)->eTown; }},
        {"pupil profile, comments", pup, [profile](TCustomForm* f) -> TWinControl* { return profile(f)->eMemo; }},
    };
    for (const TCase& c : cases) {
        TModalResult result = mrNone;
        bool shown = false;
        AnswerNextModal([&](TCustomForm* form) {
            shown = true;
            TWinControl* control = c.Control(form);
            ASSERT_NE(control, nullptr) << c.What;
            control->SetFocus();
            ProcessPendingEvents();
            ASSERT_EQ(form->ActiveControl(), control) << c.What;
            SimulateKey(control, VK_RETURN, ssCtrl);
            ProcessPendingEvents();
            result = form->ModalResult();
            if (result == mrNone) form->SetModalResult(mrCancel);
        });
        c.Open();
        ClearTestAnswers();
        EXPECT_TRUE(shown) << c.What;
        EXPECT_EQ(result, mrOk) << c.What;
    }
}


// The Switchboard page's "Connection Process" opens the help page on connecting an instructor's diary.
TEST_F(Profiles, TheConnectionProcessLinkOpensItsHelpPage) {
    std::vector<AnsiString> opened;
    const auto shell = ShellOpenHook;
    ShellOpenHook = [&opened](const AnsiString&, const AnsiString& target) {
        opened.push_back(target);
        return 0;
    };
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    TFProfileOvu profile(DM);
    profile.Show();
    profile.Folio1->SetPageNumber(6);
    profile.Folio1->DoControlOnPage();
    ProcessPendingEvents();
    auto* link = dynamic_cast<TfcLink*>(profile.FindComponent("ConnectionProcess"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->Visible());
    EXPECT_EQ(link->Caption(), "Connection Process");
    SimulateClick(link, 4, link->Height() / 2);
    ShellOpenHook = shell;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_8012-Connection_process.htm"), AnsiString::npos) << opened[0].c_str();
}


// The refusal's hint hangs under the refused box, over the next one: a click there (once the value was
// mended) reaches the next box, and what is typed next goes there, not into the mended box.
TEST_F(Profiles, AClickOnARefusalsHintReachesTheBoxUnderIt) {
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TFProfilePup profile(DM);
    profile.Show();
    profile.Folio1->MovePages(3);
    ProcessPendingEvents();
    auto* refused = dynamic_cast<TfcDbEditScroll*>(profile.FindComponent("eMRate"));
    auto* next = dynamic_cast<TfcDbEditScroll*>(profile.FindComponent("eARate"));
    ASSERT_TRUE(refused && next);
    refused->SetFocus();
    refused->SelectAll();
    SimulateKey(refused, VK_DELETE);
    SimulateText(refused, "12,50");
    SimulateKey(refused, VK_TAB);
    ProcessPendingEvents();
    ASSERT_TRUE(ErrHint && ErrHint->ErrShowing());
    ASSERT_TRUE(refused->Focused());
    refused->SelectAll();
    SimulateKey(refused, VK_DELETE);
    SimulateText(refused, "12.50");
    // Where the hint covers the next box.
    const TPoint hint = ErrHint->ClientToScreen(TPoint{0, 0}), box = next->ClientToScreen(TPoint{0, 0});
    const TRect over{std::max(hint.X, box.X), std::max(hint.Y, box.Y),
                     std::min(hint.X + ErrHint->Width(), box.X + next->Width()),
                     std::min(hint.Y + ErrHint->Height(), box.Y + next->Height())};
    ASSERT_TRUE(over.Right > over.Left && over.Bottom > over.Top) << "the hint covers the next box";
    const TPoint at = ErrHint->ScreenToClient(TPoint{(over.Left + over.Right) / 2, (over.Top + over.Bottom) / 2});
    SimulateClick(ErrHint, at.X, at.Y);
    ProcessPendingEvents();
    EXPECT_FALSE(ErrHint->ErrShowing());
    EXPECT_TRUE(next->Focused());
    ASSERT_TRUE(profile.SaveChanges(false)) << LastJixError;
    EXPECT_EQ(TbPup->DataSet()->FieldByName("MRate")->AsString(), "12.5");
}

} // namespace
} // namespace people_test
