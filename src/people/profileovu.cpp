/*
 * Shows and edits one instructor's record on seven pages, and from the last page connects that
 * instructor's diary through the Switchboard. The constructor builds the pages, chains its checks
 * in front of the base class's event handlers and binds the controls last. Row changes come in
 * through DoAfterScroll, and saving goes through SaveChanges, which also keeps the company address
 * in step. An action that calls for a synchronisation sets SyncPage and SyncAction and closes the
 * form; ShowOvuProfile copies them out and, once the form is destroyed, opens the next window.
 */
#include "people/profileovu.h"

#include "foundation/fn_help.h"

#include "data/dm_data.h"
#include "engine/access/vantor_query.h"
#include "face/fcmemo.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/dat.h"
#include "data/netrec_copy.h"
#include "face/datctrl.h"
#include "shell/cc_users.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "foundation/cc.h"
#include "foundation/fn_install.h"
#include "foundation/glob.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/im.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "people/newovu.h"
#include "people/people_util.h"
#include "people/pickovu.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/diary_seam.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"
#include "foundation/fn_numbers.h"
#include "shell/dlg_input.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_options.h"
#include "shell/dlg_progress.h"
#include "shell/dlg_status.h"
#include "shell/mail_seam.h"
#include "shell/main_form.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"

using people_detail::Place;

namespace {

// These numbers are the places of the names in the page list the constructor builds, with Contact
// as page 0. They also appear as digits in the tags of the controls shown on several pages, so a
// page inserted in between means changing the list, these constants and those tags together.
constexpr int kLicence = 1, kQualifications = 2, kOperating = 3, kWorkingDay = 4, kVehicle = 5, kSwitchboard = 6;

// A licence category's badge: its code in white on a rounded blue plate.
std::unique_ptr<TBitmap> LicenceBadge(const AnsiString& code) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(34, 20);
    TCanvas& c = *bmp->Canvas();
    c.Brush()->SetColor(clWhite);
    c.FillRect(TRect{0, 0, 34, 20});
    // A TColor holds its bytes as blue, green, red: 0x99, 0x44, 0x11 give blue 153, green 68 and
    // red 17.
    c.Brush()->SetColor(TColor(0x00994411));
    c.Pen()->SetColor(TColor(0x00772200));
    c.RoundRect(0, 0, 34, 20, 6, 6);
    c.Font()->SetName("DejaVu Sans");
    c.Font()->SetHeight(-10);
    c.Font()->SetStyle(fsBold);
    c.Font()->SetColor(clWhite);
    c.SetTextTransparent(true);
    TRect r{0, 0, 34, 20};
    c.DrawText(code, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return bmp;
}

// The trimmed text with the commas (and blanks) at its end removed.
AnsiString TrimCommas(AnsiString text) {
    // Commas and blanks come off in any mixture, so "Leeds, , " ends as "Leeds"; a text of nothing
    // else becomes empty.
    text = Trim(text);
    while (!text.empty() && (text.back() == ',' || text.back() == ' ')) text.pop_back();
    return text;
}

} // namespace

namespace {

// The first naming of a fresh installation's own instructor names the installation: install.ini's
// owner names (its other keys stay) and the copies in Global.
void RegisterInstallationNames(const AnsiString& first, const AnsiString& last) {
    Installation.UserName1 = first;
    Installation.UserName2 = last;
    // The values in memory serve the running program and the file serves later starts, so both are
    // set here. SaveChanges calls this only while Installation.FullName() is empty.
    TNetIniFile ini(MeFname("install.ini"));
    ini.wStr("install", "UserName1", first);
    ini.wStr("install", "UserName2", last);
    ini.UpdateFile();
    Global.UserName1 = first;
    Global.UserName2 = last;
}

} // namespace

TFProfileOvu::TFProfileOvu(TComponent* owner) : TFDlgBaseProfile(owner, DM ? DM->DsOvu : nullptr, nullptr) {
    SetName("FProfileOvu");
    SetCaption("Instructor Profile");
    Head1->SetCaption("Instructor Profile");
    // The card would stand over the profile: closed while it is open.
    fCardWasOpen = MainRequest(41, 0) != 0;
    SetHelpTopic("Q_2200-Profile_Instructor.htm");
    lID->SetCaption("Instructor No.");
    // The longer caption takes room from the number, which stays short.
    eID->SetBounds(732, 74, 72, 22);
    eID->SetDataField("OvuID");
    TStringList menu;
    for (const char* page : {"Help", "Allocated pupils", "Edit"}) menu.Add(page);
    InternalLinks->SetPageNames(menu);
    HelpTopic->SetTag(0);
    people_detail::SetLinkLines(HelpTopic, "Help on|Instructor Profile", 150, true);
    HelpTopic->SetVisible(true);
    auto* carLink = AddMenuLink<TImgLink>("CarImageBtn", "Car Image", 2, 7);
    InternalLinks->DoControlOnPage();

    TStringList pages;
    for (const char* page : {"Contact", "Licence", "Qualifications", "Operating", "Working Day", "Vehicle", "Switchboard"})
        pages.Add(page);
    SetPages(pages);
    // The picture shows on pages 0 to 6, the comments on pages 0 to 4.
    ProfileImage->SetTag(6543210);
    ProfileImageFrame2->SetTag(6543210);
    lMemo->SetTag(43210);
    eMemo->SetTag(43210);

    AddLabel(0, "lWebsite", "Driving School &Website:", 12, 254);
    DS_Website = Place<TfcEdit>(Folio1, this, "DS_Website", 0, 180, 250, 300, 22);
    DS_Website->SetEmptyTextLabel("The website will appear on all your reports");
    TCompanyInfo company;
    CompanyAddress(true, company);
    DS_Website->SetText(company.Web);
    // The website is no bound field of the instructor's table, so typing in it does not touch the
    // record by itself. Edit puts the record into edit state, as typing in a bound field would,
    // and SaveChanges then stores the text through UpdateCompanyAddress.
    DS_Website->OnChange = [this](TObject*) {
        if (!fLoading && TbOvu) TbOvu->Edit(true);
    };

    AddEdit(kLicence, "eDrvLic", "Dri&ving Licence:", "DrvLic", 12, 38, 200, 150);
    AddEdit(kLicence, "eLicCat", "Additional categories", "LicCat", 12, 66, 200, 150);
    AddValueEdit(kLicence, "eLicEx", "Expiry date:", "LicEx", knopRolDate, 12, 94, 140, 150);
    AddLabel(kLicence, "lLicEnt", "Licence categories", 12, 130)->Font()->SetStyle(fsBold);
    // Each licence category's picture stands left of its check box and toggles it.
    const std::vector<AnsiString> licenceCodes{"A1", "A", "B1", "B", "C1", "C", "D1", "D", "B+E", "C1+E", "C+E", "D1+E", "D+E"};
    const std::vector<TControl*> licence = AddFlagChecks(kLicence, "LicEnt_", "LicEnt", licenceCodes, 52, 152, 7, 180, 100);
    // Place i in licenceCodes ties three things together: the badge's text, the check box LicEnt_i
    // and the picture icEnt_i. icEnt_A1Click relies on the equal numbers. The picture is 34 wide
    // and starts 40 left of its box, which leaves a gap of 6.
    for (size_t i = 0; i < licence.size(); ++i) {
        TControl* check = licence[i];
        auto* picture = Place<TImage>(Folio1, this, ("icEnt_" + IntToStr(int(i))).c_str(), kLicence, check->Left() - 40,
                                      check->Top(), 34, 20);
        picture->Picture()->Bitmap()->Assign(*LicenceBadge(licenceCodes[i]));
        picture->SetHint("Licence category " + licenceCodes[i]);
        picture->SetShowHint(true);
        picture->SetCursor(crHandPoint);
        picture->OnClick = [this](TObject* s) { icEnt_A1Click(s); };
    }

    AddEdit(kQualifications, "eDsaNo", "OVU registration No.", "DsaNo", 12, 38, 160, 170)
        ->SetEmptyTextLabel("Numerical input only");
    AddPickEdit(kQualifications, "eGrade", "&Grade:", "Grade", 12, 66, 120, 170);
    AddValueEdit(kQualifications, "eCkTest", "Last check test:", "CkTest", knopRolDate, 12, 94, 140, 170);
    AddValueEdit(kQualifications, "eOvuSince", "PDI/OVU since:", "OvuSince", knopRolDate, 12, 122, 140, 170);
    AddLabel(kQualifications, "lMotoCat", "Instructor qualified in highlighted categories", 12, 158)
        ->Font()->SetStyle(fsBold);
    AddFlagChecks(kQualifications, "MotoCat_", "MotoCat",
                  {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus registration"}, 12, 180, 7,
                  220);
    AddValueEdit(kQualifications, "ePPdt", "Pass Plus registration date", "PPdt", knopRolDate, 240, 324, 140, 190);

    AddValueEdit(kOperating, "eStaDate", "Diary started on:", "StaDate", knopRolDate, 12, 38, 140, 150);
    AddValueEdit(kOperating, "eFinDate", "Diary ended on:", "FinDate", knopRolDate, 12, 66, 140, 150);
    AddPickEdit(kOperating, "eOvuActive", "Instructor active:", "OvuActive", 12, 94, 80, 150);
    AddEdit(kOperating, "eWkPoCo", "&Operating Postcode", "WkPoCo", 12, 122, 400, 150);
    TfcParagraph* postcodes = AddNote(kOperating, "lWkPoCoNote",
                                      {"The 'Operating Postcode' enables you to find an instructor in a particular area",
                                       "Enter postcodes separated by commas, eg. SW1, SW2, SW4 (up to 512 characters)"},
                                      12, 150, 560);
    // The controls under the note are placed from its real bottom edge and not at fixed positions,
    // so a longer or differently wrapped text does not run into them.
    const int below = postcodes->Top() + postcodes->Height() + 10;
    AddValueEdit(kOperating, "eReqHours", "Requested hours:", "ReqHours", knopRolNumber, 12, below, 80, 150);
    auto* find = MakeCaptioned<TfcLink>(Folio1, "FindOvuBtn", "", 12, below + 36);
    people_detail::SetLinkLines(find, "Find|available|instructor", 120);
    find->SetTag(kOperating);
    find->OnClick = [this](TObject* s) { FindOvuBtnClick(s); };
    auto* codes = MakeCaptioned<TfcLink>(Folio1, "PostcodeList", "", 160, below + 36);
    people_detail::SetLinkLines(codes, "Postcode|List", 100);
    codes->SetTag(kOperating);
    codes->OnClick = [this](TObject* s) { EditPostCodesClick(s); };

    AddLabel(kWorkingDay, "lWorkingDay", "Working Day", 12, 38)->Font()->SetStyle(fsBold);
    eWkHoursSta = AddValueEdit(kWorkingDay, "eWkHoursSta", "S&tart time:", "WkHoursSta", knopRolHMTime, 12, 60, 80);
    eWkHoursEnd = AddValueEdit(kWorkingDay, "eWkHoursEnd", "F&inish time:", "WkHoursEnd", knopRolHMTime, 12, 88, 80);
    AddNote(kWorkingDay, "lWorkingDayNote",
            {"If a lesson is booked outside of this time then the Diary will show the time in red, indicating that "
             "the instructor is working overtime and will not be included in the 'Find available instructor' "
             "operation"},
            240, 60, 330);
    AddLabel(kWorkingDay, "lWorkingDays", "Working Days", 12, 150)->Font()->SetStyle(fsBold);
    AddFlagChecks(kWorkingDay, "WkDays_", "WkDays",
                  {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}, 12, 172, 7, 160);
    AddNote(kWorkingDay, "lWorkingDaysNote",
            {"If a day is not selected then the Diary will display a crossed header for this day, indicating that "
             "the instructor has a regular day off and will not be included in the 'Find available instructor' "
             "operation"},
            240, 172, 330);

    // The vehicle's picture in its frame, which also shows where the picture goes while there is none.
    CarImageFrame = Place<TShape>(Folio1, this, "CarImageFrame", kVehicle, 368, 34, 208, 140);
    CarImageFrame->Pen()->SetColor(ProfileImageFrame2->Pen()->Color());
    CarImageFrame->Brush()->SetStyle(bsClear);
    CarImage = Place<TImage>(Folio1, this, "CarImage", kVehicle, 370, 36, 204, 136);
    CarImage->SetHint("Vehicle Image");
    CarImage->SetCenter(true);
    CarImage->SetProportional(true);
    CarImage->SetStretch(true);
    // The vehicle's picture is edited from the vehicle page.
    const auto editCar = [this](TObject*) {
        Folio1->MovePages(kVehicle);
        OpenImageManager(TbOvu ? TbOvu->ImgCar : nullptr);
    };
    carLink->OnClick = editCar;
    CarImage->OnDblClick = editCar;
    // The car's make and colour from their pick lists, each with the editor of its list beside it.
    AddListEditButton(kVehicle, "EditCarModel", "CarModel",
                      AddPickEdit(kVehicle, "eCarModel", "&Make and Model:", "CarModel", 12, 224, 200, 122));
    AddListEditButton(kVehicle, "EditCarColor", "CarColor",
                      AddPickEdit(kVehicle, "eCarColor", "&Colour:", "CarColor", 12, 254, 200, 122));
    AddEdit(kVehicle, "eCarReg", "&Registration:", "CarReg", 12, 284, 120, 122);

    AddLabel(kSwitchboard, "lCounter", "Temporary ID counter", 12, 38)->Font()->SetStyle(fsBold);
    GlobalCounter = Place<TfcRadio>(Folio1, this, "GlobalCounter", kSwitchboard, 12, 62, 140, 20);
    GlobalCounter->SetCaption("Global Counter");
    GlobalCounter->SetRadioGroup(3);
    LocalCounter = Place<TfcRadio>(Folio1, this, "LocalCounter", kSwitchboard, 160, 62, 140, 20);
    LocalCounter->SetCaption("Local Counter");
    LocalCounter->SetRadioGroup(3);
    ResetID = MakeCaptioned<TfcLink>(Folio1, "ResetID", "Reset Global ID counter", 12, 90);
    ResetID->SetTag(kSwitchboard);
    AddLabel(kSwitchboard, "lDiariesSync", "Diaries Synchronisation", 12, 128)->Font()->SetStyle(fsBold);
    lConnection = AddLabel(kSwitchboard, "lConnection", "", 12, 152);
    const auto addLink = [this](const char* name, const char* caption, int top) {
        auto* link = MakeCaptioned<TfcLink>(Folio1, name, caption, 12, top);
        link->SetTag(kSwitchboard);
        return link;
    };
    bChangeConnectionStatus = addLink("bChangeConnectionStatus", "Change connection status", 176);
    doit_WelcomeInstructor = addLink("doit_WelcomeInstructor", "Welcome instructor to this diary", 206);
    doit_ReceiveInvitation = addLink("doit_ReceiveInvitation", "Receive digital invitation from a driving school", 230);
    NotyOvu = Place<TfcCheck>(Folio1, this, "NotyOvu", kSwitchboard, 12, 262, 240, 20);
    NotyOvu->SetCaption("Notify instructor by e-mail");
    NotyOvu->SetSelected(Lif && Lif->rBool(Name(), "NotyOvu", false));
    EmailTemplate = MakeCaptioned<TfcLink>(Folio1, "EmailTemplate", "E-mail templates", 270, 264);
    EmailTemplate->SetTag(kSwitchboard);
    doit_ClearOnline = addLink("doit_ClearOnline", "Clear instructor's online diary", 292);
    // How an instructor's diary is connected to the school's, on its help page.
    ConnectionProcess = addLink("ConnectionProcess", "Connection Process", 322);
    ConnectionProcess->SetHelpKeyword("Q_8012-Connection_process.htm");
    ConnectionProcess->OnClick = [](TObject* s) {
        GotoTopicHelp(static_cast<TfcLink*>(s)->HelpKeyword());
    };
    // The radios get their state before their click handlers are set, so this first display cannot
    // be mistaken for a choice by the user.
    ShowCounter();
    GlobalCounter->OnClick = [this](TObject* s) { GlobalCounterClick(s); };
    LocalCounter->OnClick = [this](TObject* s) { GlobalCounterClick(s); };
    ResetID->OnClick = [this](TObject* s) { ResetIDClick(s); };
    bChangeConnectionStatus->OnClick = [this](TObject* s) { bChangeConnectionStatusClick(s); };
    doit_WelcomeInstructor->OnClick = [this](TObject* s) { doit_WelcomeInstructorClick(s); };
    doit_ReceiveInvitation->OnClick = [this](TObject* s) { doit_ReceiveInvitationClick(s); };
    EmailTemplate->OnClick = [this](TObject* s) { EmailTemplateClick(s); };
    doit_ClearOnline->OnClick = [this](TObject* s) { doit_ClearOnlineClick(s); };

    // The batch table calls back into the form: Conditions decides which pupil rows are taken and
    // Process changes them. Both work for the instructor whose number DeleteInstructor has put in
    // fBatchKey.
    BatchTable1 = new TBatchTable(this);
    BatchTable1->SetName("BatchTable1");
    BatchTable1->OnConditions = [this](TDataSet* d, bool& accept) { BatchTable1Conditions(d, accept); };
    BatchTable1->OnProcess = [this](TDataSet* d) { BatchTable1Process(d); };

    // A running Switchboard operation holds the form where it is.
    const auto refusePage = [this](TObject*, int, int, bool& allow) {
        if (ActionsSuspended()) allow = false;
    };
    // The capture copies the handler already set before the assignment replaces it. The form's own
    // check runs first and the former handler only if the change is still allowed, so a refused
    // change does not set off the former handler's work. The next three hooks follow the same
    // pattern.
    Folio1->BeforePageChange = [this, refusePage, chained = Folio1->BeforePageChange](TObject* s, int o, int n, bool& allow) {
        refusePage(s, o, n, allow);
        if (allow && chained) chained(s, o, n, allow);
    };
    InternalLinks->BeforePageChange = [this, refusePage, chained = InternalLinks->BeforePageChange](TObject* s, int o, int n,
                                                                                                   bool& allow) {
        refusePage(s, o, n, allow);
        if (allow && chained) chained(s, o, n, allow);
    };
    Navig->BeforeAct = [this, chained = Navig->BeforeAct](TControl* button, bool& allow) {
        if (ActionsSuspended()) allow = false;
        if (allow && chained) chained(button, allow);
    };
    OnCloseQuery = [this, chained = OnCloseQuery](TObject* s, bool& canClose) {
        if (ActionsSuspended()) {
            canClose = false;
            return;
        }
        if (chained) chained(s, canClose);
    };
    PlacePagesBelowTitles();
    Folio1->DoControlOnPage();

    LeafGrid->OnDblClick = [this](TObject* s) { LeafGridDblClick(s); };
    // Sends the instructor to the other diaries, while the diary's changes are tracked.
    bSynchronise->SetEnabled(Switchboard.Mode != sm_None);
    bSynchronise->OnClick = [this](TObject* s) { bSynchroniseClick(s); };

    // The data is connected after the controls have been created. Until the last line fLoading
    // tells handlers such as the website's that changes come from the form being filled.
    SetPersonTable(TbOvu);
    if (TbOvu) {
        TbOvu->RefreshIfStale();
        TbOvu->SetViewFlags(vfShown, true);
    }
    SetDataSourceToOwner(this, DM ? DM->DsOvu : nullptr);
    LeafGrid->SetDataSource(LeafGridDataSource);
    ShowImages();
    UpdateActionStates();
    ShowConnection();
    fLoading = false;
}

TFProfileOvu::~TFProfileOvu() {
    if (Lif) Lif->wBool(Name(), "NotyOvu", NotyOvu->Selected());
    if (TbOvu) TbOvu->SetViewFlags(vfShown, false);
    WnStat_Close();
    // The card comes back only if it was open before, and with the instructor who is current now,
    // who may differ from the one at opening.
    if (fCardWasOpen && TbOvu) MainRequest(40, TbOvu->CurrentOvuID());
}

// ::GlobalCounter is the stored option, while GlobalCounter alone is this form's radio button.
// Only a master installation that uses the global counter can reset it.
void TFProfileOvu::ShowCounter() {
    const bool global = GetINOP(::GlobalCounter);
    GlobalCounter->SetSelected(global);
    LocalCounter->SetSelected(!global);
    ResetID->SetEnabled(global && Installation.IsMaster());
}

void TFProfileOvu::GlobalCounterClick(TObject* sender) {
    // An instructor's own diary takes its numbers from the school: the choice is not its to make.
    if (!Installation.IsMaster()) {
        ShowCounter();
        return;
    }
    const bool global = sender == GlobalCounter;
    // The option is saved only when it really changes; clicking the selected radio again writes
    // nothing.
    if (GetINOP(::GlobalCounter) != global) {
        SetINOP(::GlobalCounter, global);
        SaveINOP();
    }
    ShowCounter();
}

void TFProfileOvu::ResetIDClick(TObject*) {
    if (!ResetID->Enabled()) return;
    TSuspendActions suspended(this);
    people_detail::ResetGlobalCounter();
}

bool TFProfileOvu::IsOwnInstructor() {
    return TbOvu && TDM_Base::IsDiaryOpen() && !TbOvu->DataSet()->IsEmpty() &&
           TbOvu->OvuID->AsInteger() == Installation.OwnOvuID();
}

// The length of the day is checked before the base class saves, so a bad pair of times is not
// posted here. Times are in minutes: 540 to 1020 gives 480 and passes, 540 to 590 gives 50 and is
// refused. A finish before the start gives a negative difference and is refused too, so a working
// day cannot run past midnight. The user is taken to the finish time.
bool TFProfileOvu::SaveChanges(bool closing) {
    if (TbOvu && TDM_Base::IsDiaryOpen() && !TbOvu->DataSet()->IsEmpty() &&
        TbOvu->WkHoursEnd->AsInteger() - TbOvu->WkHoursSta->AsInteger() < 60) {
        ErrorMsg("The working day must be at least 1 hour long.");
        Folio1->MovePages(kWorkingDay);
        if (eWkHoursEnd->CanFocus()) eWkHoursEnd->SetFocus();
        return false;
    }
    if (!TFDlgBaseProfile::SaveChanges(closing)) return false;
    // Runs only after a successful save, for the own instructor of an installation without a name,
    // and when at least one part of the name is filled. UpdateActionStates then locks the name
    // fields, since the installation now has a name.
    if (IsOwnInstructor() && Installation.FullName().empty() &&
        !(Trim(TbOvu->Name1->AsString()).empty() && Trim(TbOvu->Name2->AsString()).empty())) {
        RegisterInstallationNames(Trim(TbOvu->Name1->AsString()), Trim(TbOvu->Name2->AsString()));
        UpdateActionStates();
    }
    UpdateCompanyAddress();
    return true;
}

void TFProfileOvu::UpdateCompanyAddress() {
    if (!IsOwnInstructor()) return;
    AnsiString address;
    if (!TbOvu->Addr->IsNull()) {
        // Line ends at the end of the address would turn into an empty part, because the later
        // replacement makes ", " of each CR LF. With "Flat 2" and "5 Mill Lane" on two lines, town
        // "Leeds", postcode "LS1 1AA" and no street or county, the result is "Flat 2, 5 Mill Lane,
        // Leeds, LS1 1AA".
        AnsiString addr = TbOvu->Addr->AsString();
        while (!addr.empty() && (addr.back() == '\r' || addr.back() == '\n')) addr.pop_back();
        address = addr + ", ";
    }
    for (TField* f : {static_cast<TField*>(TbOvu->Street), static_cast<TField*>(TbOvu->Town),
                      static_cast<TField*>(TbOvu->County)})
        if (!f->IsNull()) address += Trim(f->DisplayText()) + ", ";
    if (!TbOvu->PoCo->IsNull()) address += Trim(TbOvu->PoCo->AsString());
    address = StringReplace(address, "\r\n", ", ", rfReplaceAll);
    TCompanyInfo info;
    info.Address = TrimCommas(address);
    AnsiString phone;
    // A telephone without a fax leaves ", " at the end, which TrimCommas removes below; with
    // neither, the phone text stays empty.
    if (!TbOvu->TelH->IsNull()) phone = "Tel: " + Trim(TbOvu->TelH->AsString()) + ", ";
    if (!TbOvu->Fax->IsNull()) phone += "Fax: " + Trim(TbOvu->Fax->AsString());
    info.Phone = TrimCommas(phone);
    info.Email = TbOvu->Email->DisplayText();
    info.Web = Trim(DS_Website->Text());
    CompanyAddress(false, info);
}

// Called again after a scroll and after the names are registered, because whether the name may be
// edited depends on the row shown and on the installation having a name.
void TFProfileOvu::UpdateActionStates() {
    TFDlgBaseProfile::UpdateActionStates();
    // The installation's own instructor keeps the name the installation was registered with; a fresh
    // installation has none yet, and its own instructor is named here (SaveChanges registers it).
    const bool own = IsOwnInstructor() && !Installation.FullName().empty();
    for (TfcDbEdit* edit : {eFirstName, eLastName}) {
        edit->SetReadOnly(own);
        edit->WCaret(own ? cNoCaret : cCaret);
    }
}

TImageField* TFProfileOvu::PictureField() const {
    return TbOvu ? TbOvu->Img : nullptr;
}

AnsiString TFProfileOvu::PersonName() {
    return TbOvu && TDM_Base::IsDiaryOpen() ? TbOvu->GetFullName() : AnsiString();
}

void TFProfileOvu::ShowImages() {
    if (!TbOvu || !TDM_Base::IsDiaryOpen()) return;
    people_detail::ShowFieldPicture(TbOvu->Img, ProfileImage, PictureWidth());
    // The vehicle picture is loaded only while its control is visible, which is when the vehicle
    // page is open. 204 is the width CarImage was created with.
    if (CarImage && CarImage->Visible()) people_detail::ShowFieldPicture(TbOvu->ImgCar, CarImage, 204);
}

void TFProfileOvu::ShowImagesAfterPost() {
    ShowImages();
}

void TFProfileOvu::DoAfterScroll(TDataSet* dataSet) {
    TFDlgBaseProfile::DoAfterScroll(dataSet);
    UpdateActionStates();
    ShowConnection();
    // The cast gives null for a list not opened yet, so scrolling before that skips this part. The
    // query runs again only while the Allocated pupils page is in view, which spares the work when
    // moving through the records on other pages.
    auto* query = dynamic_cast<TVANTORQuery*>(LeafGridDataSource->DataSet());
    if (query && InternalLinks->PageNumber() == 1 && TbOvu) SetQueryInstructorAndRefresh(query, TbOvu->OvuID->AsInteger());
}

void TFProfileOvu::PageChanged(int newPage) {
    TFDlgBaseProfile::PageChanged(newPage);
    if (!TbOvu || !TDM_Base::IsDiaryOpen()) return;
    // The query is opened at the first page change with an open diary and then kept. Later changes
    // refresh it only for page 0; another instructor is put into it by DoAfterScroll.
    if (!LeafGridDataSource->DataSet())
        LeafGridDataSource->SetDataSet(OpenAllocatedPupilsQuery(TbOvu->OvuID->AsInteger()));
    else if (newPage == 0)
        LeafGridDataSource->DataSet()->Refresh();
}

void TFProfileOvu::NewRecord() {
    InsertNewOvu();
    ShowCounter();
}

// Guards first, then a count of what refers to the instructor, then a question whose weight
// depends on that count. DeleteInstructor does the work; afterwards the tables it touched are read
// anew and the row the table now stands on becomes the current instructor.
void TFProfileOvu::DeleteRecord() {
    if (!TbOvu || !TDM_Base::IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return;
    if (DbUsers && DbUsers->rAccessDenied()) return;
    if (TbOvu->DataSet()->RecordCount() == 1) {
        Exclaim("This is the only instructor in the database.\rPlease do not delete.");
        return;
    }
    const int number = TbOvu->OvuID->AsInteger();
    int pupils = 0, lessons = 0, invoices = 0;
    {
        THourglass wait;
        pupils = CountRecordsWhere("Pupils", "AllocOVU", IntToStr(number));
        lessons = CountRecordsWhere("Lessons", "OvuID", IntToStr(number));
        invoices = CountRecordsWhere("Invoices", "AllocOVU", IntToStr(number));
    }
    bool confirmed = false;
    // Lessons or invoices lead to two confirmations in a row, the second asked only if the first
    // is answered Yes. Allocated pupils alone do not: they stay in the diary and only lose their
    // allocation.
    if (lessons + invoices != 0) {
        confirmed =
            people_detail::WarningYNHeading(
                "Confirm operation",
                Format("Are you sure you want to delete selected instructor from the database?!\r\rReferences found in "
                       "the diary:\r    Pupils: %d\r    Lessons: %d\r    Invoices: %d\r\rLessons in the instructor's "
                       "diary will also be deleted. However, the pupils - the instructor had lessons with - will remain "
                       "but all links to their lessons will be lost. This will alter pupil's records of lessons, their "
                       "accounts and reports.\r\rClick Yes to proceed.\rTo cancel the operation click No",
                       {pupils, lessons, invoices})) &&
            WarningYN("~Please Confirm Deletion");
    } else {
        confirmed = AskYN("The instructor has no references neither to lessons nor invoices.\rRemove from the database?");
    }
    if (!confirmed || !DeleteInstructor(number)) return;
    // Tells ShowOvuProfile to select the instructor again after the form closes, even when the
    // number has not changed.
    Modified = true;
    for (TTableBase* table : {static_cast<TTableBase*>(TbLsn), static_cast<TTableBase*>(TbGrp),
                              static_cast<TTableBase*>(TbPup)})
        if (table) table->Refresh();
    TbOvu->SelectInstructor(TbOvu->DataSet()->IsEmpty() ? 0 : TbOvu->OvuID->AsInteger());
    Inform("Instructor has been successfully deleted");
}

namespace {

// Deletes the rows of the diary table that the filter keeps through the batch table; true when none is
// left.
bool DeleteFilteredRows(TBatchTable* batch, TTableBase* table, const AnsiString& filter) {
    if (!table || !table->DataSet()) return false;
    // Works on a clone, so that the filter and the moves of the deletion leave the shared table's
    // own filter and row alone.
    std::unique_ptr<TDataSet> rows(Dat::CloneTable(table->DataSet()));
    if (!rows) return false;
    rows->SetFilter(filter);
    rows->SetFiltered(true);
    return batch->DeleteRecords(rows.get());
}

} // namespace

bool TFProfileOvu::DeleteInstructor(int ovuID) {
    if (!TbOvu || !TbPup || !TbLsn || !TbGrp) return false;
    fBatchKey = ovuID;
    // One transaction over the four tables: a step that fails takes back the steps before it, so the diary
    // never keeps an instructor without his lessons or lessons whose pupils lost their rows.
    TDiaryTransaction transaction({TbOvu, TbPup, TbLsn, TbGrp});
    if (!transaction.Started()) {
        ErrorMsg(LastJixError);
        return false;
    }
    bool done = false;
    try {
        // The order goes from the dependent rows to the instructor: the rows of TbGrp, the
        // lessons, the pupils' allocation, the record itself. For number 7 the filters read
        // "LsnOvuID=7" and "OvuID=7". A failing step stops the chain, since each next one needs
        // done to be true.
        done = DeleteFilteredRows(BatchTable1, TbGrp, Format("LsnOvuID=%d", {ovuID})) &&
               DeleteFilteredRows(BatchTable1, TbLsn, Format("OvuID=%d", {ovuID}));
        if (done) {
            THourglass wait;
            TbPup->BeginUpdate(true);
            done = BatchTable1->ProcessRecords(TbPup->DataSet());
            TbPup->EndUpdate(true);
        }
        if (done) done = TbOvu->Delete(false);
        if (done && !transaction.Commit()) {
            ErrorMsg(LastJixError);
            done = false;
        }
    } catch (const std::exception& e) {
        ErrorMsg(AnsiString(e.what()));
        done = false;
    }
    // Refusals, a failed commit and exceptions all end here. The steps may have moved the table,
    // so after the rollback the same instructor is located again and the profile goes on showing
    // that record.
    if (!done) {
        transaction.Rollback();
        TbOvu->LocateOvuID(ovuID);
    }
    return done;
}

void TFProfileOvu::BatchTable1Conditions(TDataSet* dataSet, bool& accept) {
    TField* alloc = dataSet->FindField("AllocOVU");
    // A pupil without an allocation is passed over explicitly, because a null read as an integer
    // would be 0.
    accept = alloc && !alloc->IsNull() && alloc->AsInteger() == fBatchKey;
}

void TFProfileOvu::BatchTable1Process(TDataSet* dataSet) {
    dataSet->FieldByName("AllocOVU")->Clear();
}

void TFProfileOvu::SelectTheManClick(TObject*) {
    if (!TbOvu) return;
    TDataSet* ds = TbOvu->DataSet();
    // The row is marked before the picker runs, so a cancelled choice returns to it, provided the
    // mark is still valid. The mark is freed on both paths.
    TBookmark mark = ds->GetBookmark();
    int ovu = TbOvu->CurrentOvuID();
    if (PickOvuID(ovu))
        TbOvu->SelectInstructor(ovu);
    else if (ds->BookmarkValid(mark))
        ds->GotoBookmark(mark);
    ds->FreeBookmark(mark);
}

void TFProfileOvu::LeafGridDblClick(TObject*) {
    TDataSet* list = LeafGridDataSource->DataSet();
    if (list && list->Active() && !list->IsEmpty()) PeopleNeighbour().ShowPupilProfile(list->FieldByName("SID")->AsString(), 0);
}

// One handler serves all the badges. "icEnt_" has six characters, so substr(6) of "icEnt_12" is
// "12" and the box is LicEnt_12. The box is clicked and not set directly, so that its own click
// handling runs as it does for the user.
void TFProfileOvu::icEnt_A1Click(TObject* sender) {
    auto* picture = dynamic_cast<TComponent*>(sender);
    if (!picture) return;
    // icEnt_<n> toggles LicEnt_<n>.
    auto* check = dynamic_cast<TWinControl*>(FindComponent("LicEnt_" + picture->Name().substr(6)));
    if (!check) return;
    check->Click();
    if (check->CanFocus()) check->SetFocus();
}

void TFProfileOvu::bSynchroniseClick(TObject*) {
    if (TbOvu && TDM_Base::IsDiaryOpen() && !TbOvu->DataSet()->IsEmpty()) TbOvu->ReplicateUI();
}

void TFProfileOvu::FindOvuBtnClick(TObject*) {
    if (!TbOvu) return;
    // Only the first postcode of the list is searched: "SW1, SW2" gives "SW1". Without a comma the
    // whole text is used.
    AnsiString postcode = TbOvu->WkPoCo->AsString();
    const size_t comma = postcode.find(',');
    if (comma != AnsiString::npos) postcode = postcode.substr(0, comma);
    DiaryNeighbour().FindAvailableOvu(AnsiString(), postcode, TbOvu->MotoCat->AsInteger(), 480, 1020, Date());
}

// Locates the record before anything is shown; 0 keeps the row as it is. The form is owned by DM
// under a fixed name, which is how a second call finds an open profile and just turns its page.
void ShowOvuProfile(int ovuID, int page) {
    if (!DM || !TbOvu || !TDM_Base::IsDiaryOpen()) return;
    if (ovuID != 0) TbOvu->LocateOvuID(ovuID);
    if (auto* open = dynamic_cast<TFProfileOvu*>(DM->FindComponent("FProfileOvu"))) {
        open->Folio1->MovePages(page);
        open->Folio1->DoControlOnPage();
        return;
    }
    int syncPage = -1;
    Word syncAction = 0;
    bool changed = false;
    {
        // The form lives only inside this block. What it leaves is copied out before its
        // destructor runs, and the destructor in turn has finished, with the card back in place,
        // before the instructor is selected and the synchronisation window opens.
        TFProfileOvu profile(DM);
        profile.Folio1->SetPageNumber(page);
        profile.Folio1->DoControlOnPage();
        profile.Folio1->SelectLab();
        profile.ShowModal();
        syncPage = profile.SyncPage;
        syncAction = profile.SyncAction;
        changed = profile.Modified;
    }
    // The user may have moved to another instructor in the profile: then that one is selected. The
    // same instructor is selected again only after a change. A SyncPage of -1 means no
    // synchronisation was asked for.
    const int shown = TbOvu->DataSet()->IsEmpty() ? 0 : TbOvu->OvuID->AsInteger();
    if (shown != TbOvu->CurrentOvuID())
        TbOvu->SelectInstructor(shown);
    else if (changed)
        TbOvu->ReselectInstructor();
    if (syncPage >= 0) NetNeighbour().ShowWanup(syncPage, syncAction);
}

// ---------------------------------------------------------------------------------------------- the Switchboard page

namespace {

constexpr const char* kConnectionHelp = "Q_8012-Connection_process.htm|Connection process";
constexpr const char* kNotAllocated = "This account is not allocated to a driving school network";

bool IsAdministrator() {
    // Without a user table there are no separate rights, so the user counts as an administrator.
    return !DbUsers || DbUsers->rIsAdmin();
}

// Edits the instructor shown, lets the change be made and posts it, with no change record stored:
// the connection and the missing details are this diary's own business. An exception reaches the caller
// after the edit was cancelled.
bool PostUnreplicated(const std::function<void()>& change) {
    if (!DM || !TbOvu) return false;
    // The flag belongs to DM and affects other posts too, so its former value, which may already
    // be true, is put back on the normal path and in the catch block alike.
    const bool saved = DM->NoChangeRecords;
    DM->NoChangeRecords = true;
    bool posted = false;
    try {
        if (TbOvu->Edit(true)) {
            change();
            posted = TbOvu->Post(true);
        }
    } catch (...) {
        DM->NoChangeRecords = saved;
        if (TbOvu->DataSet()->State() != dsBrowse) TbOvu->DataSet()->Cancel();
        throw;
    }
    DM->NoChangeRecords = saved;
    // A refused post leaves the record in edit state; cancelling it keeps half-made changes from
    // being posted later with something else.
    if (!posted && TbOvu->DataSet()->State() != dsBrowse) TbOvu->DataSet()->Cancel();
    return posted;
}

} // namespace

// Asked only when the instructor is already connected. Renewal is preselected, OK is not the
// default button and Cancel has the focus, so pressing Enter straight away sends nothing.
TFInvitation2::TFInvitation2(TComponent* owner) : TFDlgBasePas1(owner, kConnectionHelp, "Digital Invitation") {
    SetName("FInvitation2");
    SetClientWidth(440);
    SetClientHeight(210);
    Label1 = MakeCaptioned<TfcLabel>(this, "Label1", "The instructor is already connected to your diary", 16, 44);
    Label1->Font()->SetStyle(fsBold);
    Label2 = MakeCaptioned<TfcLabel>(this, "Label2", "Would you like to send digital invitation again?", 16, 70);
    rbRenew = people_detail::Place<TfcRadio>(this, this, "rbRenew", 0, 24, 100, 400, 20);
    rbRenew->SetCaption("Renew Invitation due to 48 hours expiration");
    rbRenew->SetRadioGroup(1);
    rbRenew->SetSelected(true);
    rbResync = people_detail::Place<TfcRadio>(this, this, "rbResync", 0, 24, 126, 400, 20);
    // The escape \x92 is the typographic apostrophe of Windows-1252. It ends there because s is no
    // hexadecimal digit.
    rbResync->SetCaption("Resynchronize instructor\x92s new computer");
    rbResync->SetRadioGroup(1);
    BtnOK->SetCaption("Invite");
    BtnOK->SetDefault(false);
    PlaceButtons();
    SetActiveControl(BtnCancel);
}

// 0 is a cancelled dialog, 1 a renewed invitation, 3 a new synchronisation. The missing 2 is the
// mode doit_WelcomeInstructorClick uses for a first connection.
int AskInvitationMode() {
    TFInvitation2 dialog(people_detail::ModalOwner());
    if (dialog.ShowModal() != mrOk) return 0;
    return dialog.rbResync->Selected() ? 3 : 1;
}

AnsiString TFProfileOvu::InstructorAccount() {
    if (!TbOvu || !TDM_Base::IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return AnsiString();
    const int number = TbOvu->OvuID->AsInteger();
    AnsiString account = TbOvu->GetInstructorAccount(number);
    // The school's diary holds only its own account settings: an instructor of the school has the
    // school's account name with the instructor's number as its suffix, as wide as the school's zeros.
    if (account.empty() && number > 0 && Installation.Role == irSchool &&
        Cc::GetImailType(Installation.UserAccount) == itSchool) {
        const AnsiString& own = Installation.UserAccount;
        // Everything after the last underscore is the number part, and its width is kept. With
        // "abc_00" bar is 3 and width is 6 - 3 - 1 = 2, so number 7 becomes "abc_07". A longer
        // number is not cut: 123 becomes "abc_123".
        const size_t bar = own.rfind('_');
        AnsiString suffix = IntToStr(number);
        const size_t width = own.size() - bar - 1;
        if (suffix.size() < width) suffix.insert(0, width - suffix.size(), '0');
        account = own.substr(0, bar + 1) + suffix;
    }
    return account;
}

void TFProfileOvu::ShowConnection() {
    if (!lConnection) return;
    const bool shown = TbOvu && TDM_Base::IsDiaryOpen() && !TbOvu->DataSet()->IsEmpty();
    const bool connected = shown && TbOvu->Con->AsBoolean();
    lConnection->SetCaption(!shown ? AnsiString()
                            : connected ? AnsiString("The instructor's diary is connected to this diary")
                                        : AnsiString("The instructor's diary is not connected to this diary"));
    bChangeConnectionStatus->SetEnabled(shown);
    // The information pages of the two actions tell which installation may run them.
    doit_WelcomeInstructor->SetEnabled(shown);
    doit_ReceiveInvitation->SetEnabled(shown);
    doit_ClearOnline->SetEnabled(shown);
}

void TFProfileOvu::LogStatusError(const AnsiString& code, const AnsiString& text) {
    WnStat_Add(Format("Error: %s; %s", {code, text}), true);
}

// Sets the flag without a change record and answers whether it now has the wanted value; an
// instructor who already has it needs no post. An exception is turned into LastJixError, where the
// caller can find it, and the page is brought up to date after a failed attempt as well.
bool TFProfileOvu::SetConnected(bool connected) {
    WnStat_Add(connected ? "Connecting Account" : "Disconnecting Account", true);
    if (!TbOvu) return false;
    if (TbOvu->Con->AsBoolean() == connected) return true;
    bool posted = false;
    try {
        posted = PostUnreplicated([connected] { TbOvu->Con->SetAsBoolean(connected); });
    } catch (const std::exception& e) {
        LastJixError = AnsiString(e.what());
    }
    ShowConnection();
    return posted;
}

// Asks for a detail that the operation cannot do without, but only when the field is null. A
// cancelled input answers false without a message; a value that cannot be saved is logged and
// shown. The caller stops on false.
bool TFProfileOvu::EnsureField(TField* field, const AnsiString& prompt) {
    if (!field) return false;
    if (!field->IsNull()) return true;
    AnsiString value;
    if (!InputString(value, prompt, kConnectionHelp, field->Size())) return false;
    // A refused post is reported as a failure to save, whether the table raised it or answered it.
    AnsiString failure;
    bool posted = false;
    try {
        posted = PostUnreplicated([field, &value] { field->SetAsString(value); });
        if (!posted) failure = LastJixError;
    } catch (const std::exception& e) {
        failure = AnsiString(e.what());
    }
    if (!posted) {
        LogStatusError("IPROF-10", failure);
        ErrorMsg(failure);
    }
    return posted;
}

bool TFProfileOvu::ResetOnlineAccount(const AnsiString& confirmation, const AnsiString& account,
                                      AnsiString& newPassword, bool askNewPassword, const AnsiString& lastName,
                                      const AnsiString& firstName) {
    // Nothing to reset without an account name: this counts as success, with no password asked and
    // no server contacted.
    if (account.empty()) return true;
    AnsiString password;
    // With askNewPassword the free function ResetPassword is given both passwords to fill, and the
    // invitation needs the new one later; otherwise a single password is asked for. The
    // confirmation follows, so each way to cancel lies before the server is contacted.
    if (askNewPassword) {
        if (!::ResetPassword(password, newPassword, Installation.UserAccount, account)) return false;
    } else if (!InputPassword(password)) {
        return false;
    }
    if (!Warning(confirmation)) return false;
    WnStat_StartIfNot("Contacting Switchboard Server");
    WnStat_Add("Clearing account: " + account, true);
    return NetNeighbour().ResetSwitchboardAccount(account, password, newPassword, firstName, lastName);
}

bool TFProfileOvu::ClearSwitchboardAccount(const AnsiString& confirmation, const AnsiString& account,
                                           bool askNewPassword, const AnsiString& lastName,
                                           const AnsiString& firstName) {
    AnsiString newPassword;
    return ResetOnlineAccount(confirmation, account, newPassword, askNewPassword, lastName, firstName);
}

bool TFProfileOvu::SendInvitation(const AnsiString& mail, const AnsiString& newPassword) {
    return NetNeighbour().SendInvitation(TbOvu->OvuID->AsInteger(), TbOvu->GetFullName(), mail, newPassword);
}

bool TFProfileOvu::ReceiveInvitation() {
    return NetNeighbour().ReceiveInvitation(Installation.OwnOvuID());
}

void TFProfileOvu::ShowAccountPage(const AnsiString& account, const AnsiString& userName, const AnsiString& extra) {
    // The account and the names are typed text, so they are escaped: an angle bracket or an
    // ampersand in them would otherwise be read as markup.
    AnsiString html = "<H2>Account has been successfully processed</H2><TABLE>"
                      "<TR><TD>Account Name:</TD><TD><B>" +
                      HtmlEscape(account) + "</B></TD></TR><TR><TD>User Name:</TD><TD><B>" + HtmlEscape(userName) +
                      "</B></TD></TR></TABLE>";
    if (!extra.empty()) html += "<P>" + HtmlEscape(extra);
    ShowHtmlMessage(html, 500, 360);
}

// Runs in stages: questions and checks that change nothing on the server, then the account reset
// and invitation, the welcome e-mail, the connection flag and the resynchronisation. A later stage
// starts only when the ones it depends on have succeeded; a missing e-mail does not stop it. mode
// is 1 for a renewal, 2 for a first connection and 3 for a new computer.
void TFProfileOvu::doit_WelcomeInstructorClick(TObject*) {
    if (!TbOvu || !TDM_Base::IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return;
    const AnsiString account = InstructorAccount();
    int mode = 2;
    if (TbOvu->Con->AsBoolean()) {
        mode = AskInvitationMode();
        if (mode == 0) return;
    } else if (!info_Welcome_Instructor(doit_WelcomeInstructor->Caption(), account)) {
        return;
    }
    if (!IsAdministrator()) return;
    const int number = TbOvu->OvuID->AsInteger();
    if (number == Installation.OwnOvuID()) {
        Exclaim("This profile is the school's own: only the instructors of the school can be welcomed to this "
                "diary");
        return;
    }
    if (Cc::GetImailType(account) == itSchool) {
        Exclaim("The instructor has an invalid account name. This account name is reserved for office use only");
        return;
    }
    if (Cc::GetImailType(Installation.UserAccount) != itSchool || Cc::GetImailType(account) != itInstructor) {
        Exclaim(kNotAllocated);
        return;
    }
    const bool notify = NotyOvu->Selected();
    // An e-mail address is demanded only if a message is to be sent; both names are needed for the
    // account reset and for the texts.
    if (notify && !EnsureField(TbOvu->Email, "Instructor E-mail|E-mail")) return;
    if (!EnsureField(TbOvu->Name1, "Instructor First Name|Instructor First Name") ||
        !EnsureField(TbOvu->Name2, "Instructor Last Name|Instructor Last Name"))
        return;
    // Cleared at the start, so values left by an earlier attempt in the same form cannot trigger a
    // synchronisation now.
    SyncPage = -1;
    SyncAction = 0;
    const AnsiString mail = Cc::Calc_Imail(account);
    const AnsiString first = TbOvu->Name1->AsString(), last = TbOvu->Name2->AsString();
    const AnsiString fullName = TbOvu->GetFullName();
    {
        // The suspension lasts for this block only. It has to end before SetModalResult below,
        // because OnCloseQuery refuses to close while actions are suspended.
        TSuspendActions suspended(this);
        AnsiString newPassword;
        const AnsiString confirmation =
            Format("You are about to reset the Switchboard account of %s (instructor No. %d, %s) and send a "
                   "digital invitation to connect the instructor's diary to this diary.\r\rPlease confirm sending "
                   "the digital invitation.",
                   {fullName, number, mail});
        // The invitation goes out only after the reset succeeded, since it carries the new
        // password the reset produced.
        if (ResetOnlineAccount(confirmation, account, newPassword, true, last, first) &&
            SendInvitation(mail, newPassword)) {
            bool sent = false;
            if (notify) {
                AnsiString page;
                TExportNeighbour& expo = ExportNeighbour();
                if (expo.LoadEmailTemplate(5, page)) {
                    expo.FormatTemplate(page);
                    page = StringReplace(page, "[Account Name]", account, rfReplaceAll);
                    page = StringReplace(page, "[Password]", newPassword, rfReplaceAll);
                    expo.MakeCssIndependent(
                        EmailCssName(), PathTemplImages(ExtractFileName(ExcludeTrailingPathDelimiter(PathTemplEmail()))),
                        page, true);
                    if (SendEmail(TbOvu->GetEmailAddress(), "Digital Diary Invitation - " + Installation.SchoolName,
                                  page, nullptr)) {
                        sent = true;
                        WnStat_Add("Welcome e-mail is successfully generated", true);
                    }
                }
            }
            // Reached both when no e-mail was wanted and when it could not be made or sent. The
            // account details then appear in the status window, for the user to pass on by hand.
            if (!sent) {
                LogStatusError("IPROF-40", "Welcome e-mail is not sent");
                WnStat_Add(Format("Please pass to %s %s following information:", {first, last}), true);
                WnStat_Add(Format("Account Name: %s", {account}), true);
                WnStat_Add(Format("Password: %s", {newPassword}), true);
            }
            // The invitation is already out at this point, so a failure here is only logged. A
            // renewal, mode 1, is done once the flag is set; modes 2 and 3 go on to resend the
            // lessons.
            if (!SetConnected(true)) {
                LogStatusError("IPROF-42", LastJixError);
            } else if (mode == 2 || mode == 3) {
                WnStat_Add("Re-synchronising...", true);
                // The lessons table follows the instructor shown while it resends them.
                if (TbOvu->CurrentOvuID() != number) TbOvu->SelectInstructor(number);
                AnsiString message;
                const int count = TbLsn ? TbLsn->Resynchronise(TPeriod{NullDate, NullDate}, message) : -1;
                if (count < 0) {
                    LogStatusError("IPROF-41", message);
                } else {
                    // clang-format off
                    const char* const notified = "A notification e-mail has been sent to %s with full details of the account including passwords";
                    // clang-format on
                    ShowAccountPage(account, fullName,
                                    sent ? Format(notified, {TbOvu->Email->AsString()}) : AnsiString());
                    // Left for ShowOvuProfile, which opens the synchronisation window with them
                    // after this form has closed.
                    SyncPage = 3;
                    SyncAction = 4;
                    if (mode == 3) NetNeighbour().SetInviteMode();
                    Inform("This page will now exit and automatically execute diary synchronisation");
                }
            }
        }
    }
    WnStat_Add("END", true);
    // SyncAction is still 0 after a failure or a cancellation, so the form then stays open with
    // the status messages in view.
    if (SyncAction != 0) SetModalResult(mrOk);
}

// The counterpart of the welcome, run on the instructor's own installation: only its own profile
// and an instructor account are accepted. The profile is overwritten by what arrives, which is why
// the last question says so before the server is contacted.
void TFProfileOvu::doit_ReceiveInvitationClick(TObject*) {
    if (!TbOvu || !TDM_Base::IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return;
    if (!info_Receive_invitation(doit_ReceiveInvitation->Caption()) || !IsAdministrator()) return;
    if (TbOvu->OvuID->AsInteger() != Installation.OwnOvuID()) {
        Exclaim("A digital invitation connects the diary of its owner: please receive it on your own profile");
        return;
    }
    if (Cc::GetImailType(InstructorAccount()) != itInstructor) {
        Exclaim(kNotAllocated);
        return;
    }
    // clang-format off
    if (!AskYN("Would you like to attempt to connect to a driving school diary?\n\nPLEASE NOTE: Your profile will be overwritten"))
        return;
    // clang-format on
    WnStat_Start("Contacting Switchboard Server");
    {
        TSuspendActions suspended(this);
        SyncPage = -1;
        SyncAction = 0;
        if (ReceiveInvitation()) {
            SetConnected(true);
            SyncPage = 0;
            SyncAction = 4;
        } else {
            EndProgress();
        }
    }
    WnStat_Add("END", true);
    if (SyncAction != 0) SetModalResult(mrOk);
}

// Clears only the account on the server; the records of this diary are left alone. No new password
// is asked for, so the user goes through one password prompt and the warning.
void TFProfileOvu::doit_ClearOnlineClick(TObject*) {
    if (!TbOvu || !TDM_Base::IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return;
    if (!info_Clear_ruvo(doit_ClearOnline->Caption()) || !IsAdministrator()) return;
    const AnsiString account = InstructorAccount();
    const AnsiString fullName = TbOvu->GetFullName();
    {
        TSuspendActions suspended(this);
        const AnsiString confirmation =
            Format("~The online diary of %s (account %s) will be cleared and all data in it will be lost.\r\rNo "
                   "record of this diary is deleted.\r\rPlease confirm.",
                   {fullName, account});
        if (ClearSwitchboardAccount(confirmation, account, false, AnsiString(), AnsiString())) {
            if (Installation.Role == irSchool)
                ShowAccountPage(account, fullName, AnsiString());
            else
                Inform("The account has been successfully reset");
        }
    }
    WnStat_Add("END", true);
}

// Turns the flag over without a reset, an invitation or a resynchronisation. Unlike SetConnected
// it posts the ordinary way and does not touch NoChangeRecords.
void TFProfileOvu::bChangeConnectionStatusClick(TObject*) {
    if (!TbOvu || !TDM_Base::IsDiaryOpen() || TbOvu->DataSet()->IsEmpty()) return;
    const bool connected = TbOvu->Con->AsBoolean();
    if (!Ask(connected ? AnsiString("Disconnect this diary?")
                       : AnsiString("It is recommended to use 'Welcome instructor to this diary', which synchronises "
                                    "the diary\n\nClick OK to connect the diary without synchronisation")))
        return;
    if (TbOvu->Edit(false)) {
        TbOvu->Con->SetAsBoolean(!connected);
        if (!TbOvu->Post(false) && TbOvu->DataSet()->State() != dsBrowse) TbOvu->DataSet()->Cancel();
    }
    ShowConnection();
}

void TFProfileOvu::EmailTemplateClick(TObject*) {
    MailNeighbour().EditEmailOptions(1);
}
