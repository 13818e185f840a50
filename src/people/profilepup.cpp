/*
 * Shows and edits one pupil at a time on the shared pupils table, TbPup, in a tabbed form with a
 * side menu. ShowPupilProfile is the way in: it moves the table to a pupil, then reuses an open
 * form or runs a modal one. The constructor builds the pages; scroll and post events then refresh
 * what is not bound to a field, chiefly the allocated instructor and the gearbox. The instructor
 * buttons store their choice through SetAllocation. The marketing counts come from a separate
 * query made on demand, and the ChartOutput flag turns the report overrides from the pupil to
 * those counts.
 */
#include "people/profilepup.h"

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "engine/access/vantor_query.h"
#include "face/fcmemo.h"
#include "data/dm_diary.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "data/dm_common.h"
#include "face/fcedit_combo.h"
#include "people/editsubjects.h"
#include "people/newpup.h"
#include "people/people_util.h"
#include "people/pickovu.h"
#include "people/pickpup.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "shell/diary_seam.h"
#include "shell/baseprint.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"
#include "foundation/fn_numbers.h"
#include "shell/main_form.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"

using people_detail::Place;

namespace {

// Page indexes of Folio1, in the order of the names the constructor hands to SetPages; "Contact"
// is page 0 and has no constant. Inserting a page there shifts these numbers, and with them the
// controls' tags and the test that opens the marketing query.
constexpr int kAvailability = 1, kSettings = 2, kRates = 3, kLicence = 4, kMarketing = 5;

} // namespace

// Controls are made first, mostly with field names only; the pupils data source, the picture and
// the allocation follow at the end, when the controls they fill exist.
TFProfilePup::TFProfilePup(TComponent* owner) : TFDlgBaseProfile(owner, DM ? DM->DsPup : nullptr, nullptr) {
    // The name is also a key: ShowPupilProfile looks for "FProfilePup" among DM's components, so
    // another name here would let a second profile open over the first.
    SetName("FProfilePup");
    SetCaption("Pupil Profile");
    Head1->SetCaption("Pupil Profile");
    SetHelpTopic("Q_2225-Profile_Pupil.htm");
    lID->SetCaption("Pupil No.");
    TStringList menu;
    for (const char* page : {"Help", "Pupils's List", "Edit Menu", "Reports"}) menu.Add(page);
    InternalLinks->SetPageNames(menu);
    HelpTopic->SetTag(0);
    people_detail::SetLinkLines(HelpTopic, "Help on|Pupil Profile", 150, true);
    HelpTopic->SetVisible(true);
    struct TLink {
        const char* name;
        const char* caption;
        void (TFProfilePup::*click)(TObject*);
    } reports[] = {{"bProgressReport", "Progress|Report", &TFProfilePup::bProgressReportClick},
                   {"bInvoices", "Invoices|List", &TFProfilePup::bInvoicesClick},
                   {"bFeesSummary", "Payments|Calculator", &TFProfilePup::bFeesSummaryClick},
                   {"bBalanceSheet", "Balance|Sheet", &TFProfilePup::bBalanceSheetClick}};
    // The captions have two parts divided by "|", and the row advances by two per link, so the
    // four links take rows 0, 2, 4 and 6.
    int row = 0;
    for (const TLink& l : reports) {
        auto* link = AddMenuLink<TfcLink>(l.name, l.caption, 3, row);
        people_detail::SetLinkLines(link, l.caption, 150);
        row += 2;
        // The member pointer is copied into the closure because the reports array is local and no
        // longer exists when the link is clicked.
        auto click = l.click;
        link->OnClick = [this, click](TObject* s) { (this->*click)(s); };
    }
    InternalLinks->DoControlOnPage();

    TStringList pages;
    for (const char* page : {"Contact", "Availability", "Settings", "Rates", "Licence", "Marketing"}) pages.Add(page);
    SetPages(pages);
    // The picture and the comments show on every page.
    for (TControl* c : std::initializer_list<TControl*>{lMemo, eMemo}) c->SetTag(-1);
    eTelW = AddEdit(0, "eTelW", "&Work:", "TelW", 440, 146, 100, 60);
    eTelO = AddEdit(0, "eTelO", "&Other:", "TelO", 440, 174, 100, 60);

    AddLabel(kAvailability, "lPickup", "Pickup address", 12, 38)->Font()->SetStyle(fsBold);
    auto* pick = Place<TfcDbMemo>(Folio1, this, "ePickAddr", kAvailability, 122, 60, 300, 54);
    pick->SetDataField("PickAddr");
    AddEdit(kAvailability, "ePoCoPk", "Pickup P&ostcode:", "PoCoPk", 12, 122, 120);
    AddLabel(kAvailability, "lAvail", "Availability", 12, 158)->Font()->SetStyle(fsBold);
    AddFlagChecks(kAvailability, "Avail_", "Avail",
                  {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "Morning",
                   "Early Afternoon", "Mid Afternoon", "Evening"},
                  122, 180, 7, 160);

    auto* enq = AddEdit(kSettings, "eEnqDate", "Enquiry Date:", "EnqDate", 12, 38, 140, 150);
    enq->SetReadOnly(true);
    // The status is one of the field's items, chosen from its list: nothing else is ever stored.
    eStatus = AddPickEdit(kSettings, "eStatus", "&Status:", "Status", 12, 66, 160, 150);
    eCourse = AddPickEdit(kSettings, "eCourse", "&Course:", "Course", 12, 94, 200, 150);
    ShowCourses();
    auto* editCourses = Place<TfcLink>(Folio1, this, "EditCource", kSettings, 380, 97, 180, 18);
    editCourses->SetCaption("Edit Courses and Subjects");
    editCourses->OnClick = [this](TObject* s) { EditCourceClick(s); };
    TfcLabel* lAllocOVULook = AddLabel(kSettings, "lAllocOVULook", "&Allocated Instructor:", 12, 126);
    // Displays the instructor's name, which is not a field of the pupil: ShowAllocation has to set
    // the text. The box below it is bound to the stored number. Both are read-only, so typing
    // cannot change the allocation; the ellipsis, a double click or the links do.
    eAllocOVULook = Place<TfcEditEllipsis>(Folio1, this, "eAllocOVULook", kSettings, 162, 122, 260, 22);
    eAllocOVULook->SetEmptyTextLabel("Instructor is not allocated to this pupil");
    eAllocOVULook->SetReadOnly(true);
    lAllocOVULook->SetFocusControl(eAllocOVULook);
    eAllocOVULook->SetKnopkaKind(knopEllipsis);
    eAllocOVULook->OnKnopkaClick = [this](TObject* s) { eAllocOVULookKnopkaClick(s); };
    eAllocOVULook->OnDblClick = [this](TObject* s) { eAllocOVULookKnopkaClick(s); };
    eAllocOVU = AddEdit(kSettings, "eAllocOVU", "Instructor No.", "AllocOVU", 12, 150, 80, 150);
    eAllocOVU->SetReadOnly(true);
    AddLabel(kSettings, "lGearbox", "Gearbox:", 12, 182);
    GearManual = Place<TfcRadio>(Folio1, this, "GearManual", kSettings, 162, 180, 90, 20);
    GearManual->SetCaption("Manual");
    GearManual->SetRadioGroup(2);
    GearAuto = Place<TfcRadio>(Folio1, this, "GearAuto", kSettings, 262, 180, 100, 20);
    GearAuto->SetCaption("Automatic");
    GearAuto->SetRadioGroup(2);
    // The gearbox is kept in MotoCat as 2 for manual and 4 for automatic. A click replaces the
    // whole value, so a pupil holding 6 has 2 after Manual is chosen. The record stays in edit
    // mode for a later save; if it can't be edited, nothing is stored.
    for (TfcRadio* radio : {GearManual, GearAuto})
        radio->OnClick = [this, radio](TObject*) {
            if (!TbPup || !TbPup->Edit(false)) return;
            TbPup->MotoCat->SetAsInteger(radio == GearManual ? 2 : 4);
        };
    FindOvuBtn = MakeCaptioned<TfcLink>(Folio1, "FindOvuBtn", "Find available instructor", 162, 214);
    FindOvuBtn->SetTag(kSettings);
    FindOvuBtn->OnClick = [this](TObject* s) { FindOvuBtnClick(s); };
    DeallocateOvu = MakeCaptioned<TfcLink>(Folio1, "DeallocateOvu", "Deallocate instructor", 362, 214);
    DeallocateOvu->SetTag(kSettings);
    DeallocateOvu->OnClick = [this](TObject* s) { DeallocateOvuClick(s); };

    AddLabel(kRates, "lMidweek", "Midweek", 122, 38);
    AddLabel(kRates, "lWeekend", "Weekend", 262, 38);
    AddValueEdit(kRates, "eMRate", "Lesson:", "MRate", knopRolMoney, 12, 60, 120);
    AddValueEdit(kRates, "eARate", "Pass Plus:", "ARate", knopRolMoney, 12, 88, 120);
    // The weekend rates stand beside the midweek ones on the same rows, 60 and 88. They may be
    // left empty, and that has a meaning of its own: as the note below tells the user, the charge
    // then comes from the postcode list or the default rate.
    for (auto [name, field, top] : {std::tuple{"eWRate", "WRate", 60}, std::tuple{"eBRate", "BRate", 88}}) {
        auto* weekend = Place<TfcDbEditScroll>(Folio1, this, name, kRates, 262, top, 120, 22);
        weekend->SetDataField(field);
        weekend->SetAllowEmpty(true);
        weekend->SetKnopkaKind(knopRolMoney);
    }
    auto* ratesLink = MakeCaptioned<TfcLink>(Folio1, "bEditPostcodeRates", "Click here to edit rates by postcode", 12, 130);
    ratesLink->SetTag(kRates);
    ratesLink->OnClick = [](TObject*) { MoneyNeighbour().EditDefaultRates(1); };
    auto* discount = MakeCaptioned<TfcLink>(Folio1, "EditDiscount", "Click here to edit discount list", 12, 154);
    discount->SetTag(kRates);
    discount->OnClick = [](TObject*) { MoneyNeighbour().EditDefaultRates(3); };
    AddNote(kRates, "lRatesNote",
            {"If rates are not set, the fee for the lesson or driving test is charged according to 'Rates by "
             "Postcode' list, taking into account the day of the week and the gearbox.",
             "If the postcode is not found in the list, then the default rate is charged.",
             "Otherwise enter the amount to override the default charges. The rates on this page apply to the "
             "selected pupil only.",
             "The discount is applicable to prepaid lessons only."},
            12, 186, 560);

    AddEdit(kLicence, "eDrvNum", "Driver Number:", "DrvNum", 12, 38, 200, 210);
    AddLabel(kLicence, "lTheory", "Theory Test", 12, 72)->Font()->SetStyle(fsBold);
    AddEdit(kLicence, "eTheoCert", "Certificate Number:", "TheoCert", 12, 94, 200, 210);
    AddValueEdit(kLicence, "eTheoPass", "Passed Date:", "TheoPass", knopRolDate, 12, 122, 140, 210);
    AddValueEdit(kLicence, "eTheoExp", "Expiry Date:", "TheoExp", knopRolDate, 12, 150, 140, 210);
    AddEdit(kLicence, "eTheoFail", "Failed:", "TheoFail", 12, 178, 120, 210);
    AddLabel(kLicence, "lPractical", "Practical Test", 12, 212)->Font()->SetStyle(fsBold);
    AddEdit(kLicence, "ePracFail", "Failed:", "PracFail", 12, 234, 120, 210);
    AddEdit(kLicence, "ePracAppl", "Application Reference Number:", "PracAppl", 12, 262, 200, 210);
    AddValueEdit(kLicence, "ePracPass", "Practical Test Passed Date:", "PracPass", knopRolDate, 12, 290, 140, 210);

    AddPickEdit(kMarketing, "eHAU", "How did you hear about us?", "HAU", 12, 38, 240, 180);
    auto* editHAU = people_detail::PlaceLowButton(Folio1, this, "EditHAU", "Edit", 440, 37, 60);
    editHAU->SetTag(kMarketing);
    editHAU->SetHint("Edit the list");
    editHAU->OnClick = [this](TObject* s) { EditHAUClick(s); };
    // The note wraps above the grid rather than run under the picture.
    TfcParagraph* heardNote = AddNote(kMarketing, "lHAUNote",
            {"Enter how the pupil heard about your driving school. The table below will show the counts for each source"},
            12, 68, 480);
    HeardDataSource = new TDataSource(this);
    HeardDataSource->SetName("HeardDataSource");
    // The grid starts 4 below the wrapped note and its height is what remains down to 420, so the
    // bottom edge stays put when the note grows. A note 30 high gives a top of 102 and a height of
    // 318.
    const int gridTop = heardNote->Top() + heardNote->Height() + 4;
    GridHAU = Place<TfcDbGrid>(Folio1, this, "GridHAU", kMarketing, 12, gridTop, 480, 420 - gridTop);
    GridHAU->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing));
    GridHAU->SetReadOnly(true);
    GridHAU->WZebra(true);
    GridHAU->SetDataSource(HeardDataSource);
    for (auto [field, title, width] : {std::tuple{"HAU", "Heard from", 294}, std::tuple{"Counts", "Counts", 140}}) {
        TGdbColumn* column = GridHAU->Columns()->Add();
        column->SetFieldName(field);
        column->Title()->SetCaption(title);
        column->SetWidth(width);
    }
    // The slot is a reference to the form's own button pointer, so the loop below fills the
    // members themselves. They must be set before the click handlers are attached further down.
    struct {
        TfcToolBtn*& slot;
        const char* name;
        TDlgToolGlyph glyph;
        const char* hint;
    } chartButtons[] = {{ChartHAU, "ChartHAU", dtgChart, "Marketing Chart"},
                        {PrintBtn2, "PrintBtn2", dtgPrint, "Print Chart"},
                        {HtmlBtn2, "HtmlBtn2", dtgHtml, "Export Chart to HTML"},
                        {ExportMsWord2, "ExportMsWord2", dtgWord, "Export Chart to MS Word"},
                        {ExportMsExcel2, "ExportMsExcel2", dtgExcel, "Export Chart to MS Excel"}};
    int buttonTop = gridTop;
    for (auto& b : chartButtons) {
        b.slot = MakeDlgToolBtn(Folio1, this, b.name, b.glyph, b.hint, 502, buttonTop);
        b.slot->SetTag(kMarketing);
        buttonTop += 34;
    }
    ChartHAU->OnClick = [this](TObject* s) { ChartHAUClick(s); };
    // The marketing query is made on the first visit of its page.
    Folio1->AfterPageChange = [this, chained = Folio1->AfterPageChange](TObject* s, int oldPage, int newPage) {
        // The earlier handler was copied into the closure before being replaced; without this call
        // its work on a page change would be lost.
        if (chained) chained(s, oldPage, newPage);
        if (newPage == kMarketing) OpenMarketing();
    };
    // One handler serves the four output buttons and tells them apart by the sender.
    for (TfcToolBtn* b : {PrintBtn2, HtmlBtn2, ExportMsWord2, ExportMsExcel2})
        b->OnClick = [this](TObject* s) { ChartOutputClick(s); };

    // The side list of active pupils.
    LeafGrid->OnDblClick = [this](TObject* s) { LeafGridDblClick(s); };
    // Sends the pupil to the other diaries, while the diary's changes are tracked.
    bSynchronise->SetEnabled(Switchboard.Mode != sm_None);
    bSynchronise->OnClick = [this](TObject* s) { bSynchroniseClick(s); };

    SetPersonTable(TbPup);
    if (TbPup) {
        TbPup->RefreshIfStale();
        // Set for as long as the form lives; the destructor clears the same flags, so the two
        // calls must keep the same value.
        TbPup->SetViewFlags(vfShown | 8, true);
    }
    // Comes after the last data control has been made, since the edits above have only been told
    // their field names.
    SetDataSourceToOwner(this, DM ? DM->DsPup : nullptr);
    // The side list reads a data set of its own, not the pupils table; PageChanged supplies it
    // later.
    LeafGrid->SetDataSource(LeafGridDataSource);
    PlacePagesBelowTitles();
    ShowImages();
    ShowAllocation();
}

TFProfilePup::~TFProfilePup() {
    if (TbPup) TbPup->SetViewFlags(vfShown | 8, false);
    // The data source must let go of the query before the query is destroyed, or the grid's source
    // would point at a deleted data set.
    HeardDataSource->SetDataSet(nullptr);
    fMarketing.reset();
}

// A null number and 0 both mean that no instructor is allocated, and both give an empty text, as
// does a missing instructors table.
AnsiString TFProfilePup::AllocatedName() {
    if (!TbPup || TbPup->AllocOVU->IsNull() || TbPup->AllocOVU->AsInteger() == 0 || !TbOvu) return AnsiString();
    return TbOvu->LookupName(TbPup->AllocOVU->AsString());
}

// Copies the unbound values of the current pupil to the screen. Each radio is compared with the
// whole of MotoCat, so 2 selects Manual and 4 Automatic, while a value such as 0 or 6 selects
// neither.
void TFProfilePup::ShowAllocation() {
    if (!TbPup || !TDM_Base::IsDiaryOpen()) return;
    eAllocOVULook->SetText(AllocatedName());
    const int gear = TbPup->MotoCat->AsInteger();
    GearManual->SetSelected(gear == 2);
    GearAuto->SetSelected(gear == 4);
}

void TFProfilePup::ShowImages() {
    if (TbPup && TDM_Base::IsDiaryOpen()) people_detail::ShowFieldPicture(TbPup->Img, ProfileImage, PictureWidth());
}

TImageField* TFProfilePup::PictureField() const {
    return TbPup ? TbPup->Img : nullptr;
}

void TFProfilePup::ShowImagesAfterPost() {
    ShowImages();
}

// The name box and the radios don't follow the table by themselves, so each move to another pupil
// has to refresh them.
void TFProfilePup::DoAfterScroll(TDataSet* dataSet) {
    TFDlgBaseProfile::DoAfterScroll(dataSet);
    ShowAllocation();
}

// A post may have changed the allocation or the pupil's source, so both displays are renewed. The
// counts are run again only while the Marketing page is shown, and an error there is displayed
// here instead of reaching the code that posted.
void TFProfilePup::DoAfterPost(TDataSet* dataSet) {
    TFDlgBaseProfile::DoAfterPost(dataSet);
    ShowAllocation();
    if (fMarketing && Folio1->PageNumber() == kMarketing) {
        THourglass wait;
        try {
            // The counts are a result set: run again, not re-read.
            fMarketing->Close();
            fMarketing->Open();
        } catch (const std::exception& e) {
            Application->ShowException(e);
        }
    }
}

// Puts words in place of two stored numbers: the instructor's number becomes the name, and the
// MotoCat bits become a list, where 2 reads "Manual", in line with the radios. Other fields keep
// the value they came with.
bool TFProfilePup::HtmlValue(TField* field, AnsiString& value) {
    if (field == TbPup->AllocOVU) value = AllocatedName();
    if (field == TbPup->MotoCat)
        value = FlagsToString(DWord(TbPup->MotoCat->AsInteger()),
                              {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus"}, ", ");
    return true;
}

// The list of active pupils is opened on the first call with an open diary and kept afterwards; a
// data set already attached is the sign that it has been done.
void TFProfilePup::PageChanged(int newPage) {
    TFDlgBaseProfile::PageChanged(newPage);
    if (!LeafGridDataSource->DataSet() && TDM_Base::IsDiaryOpen()) LeafGridDataSource->SetDataSet(OpenActivePupilsQuery());
}

// ---- Marketing ----

namespace {

// Gives one row per source with the number of pupils naming it. A pupil whose HAU is null does not
// pass the comparison and is not counted. The names HAU and Counts are used by the grid, the chart
// and the printed table, so they must change together.
constexpr const char* kMarketingSql = "SELECT\nHAU,\nCOUNT(HAU) as Counts\nFROM Pupils\nWHERE (HAU <> '')\nGROUP BY HAU\nORDER BY HAU";
constexpr const char* kHeardCaption = "How did you hear about us?";

} // namespace

TDataSet* TFProfilePup::MarketingQuery() const {
    return fMarketing.get();
}

// Makes the query once; later calls return at the first test, so callers may call it freely. When
// opening fails, the query object remains but is not active, which is why the users of
// MarketingQuery test Active() as well as the pointer.
void TFProfilePup::OpenMarketing() {
    if (fMarketing || !TDM_Base::IsDiaryOpen() || !SESN) return;
    THourglass wait;
    try {
        fMarketing.reset(Dat::QueryCreate(nullptr, TDM_Base::GetDatabaseType(), AnsiString(kMarketingSql)));
        if (!fMarketing) return;
        // Session and database have to be set before Open, so that the query runs on the open
        // diary's connection.
        Dat::SetSessionName(MarketingQuery(), SESN->GetSessionName());
        Dat::SetDatabaseName(MarketingQuery(), SESN->GetDatabaseName());
        HeardDataSource->SetDataSet(MarketingQuery());
        MarketingQuery()->Open();
        // The columns take the widths of the page, not those of the fields' sizes.
        if (GridHAU->Columns()->Count() == 2) {
            (*GridHAU->Columns())[0]->SetWidth(294);
            (*GridHAU->Columns())[1]->SetWidth(140);
        }
    } catch (const std::exception& e) {
        // The page stays usable with an empty table.
        Application->ShowException(e);
    }
}

void TFProfilePup::ChartHAUClick(TObject*) {
    OpenMarketing();
    if (TDataSet* query = MarketingQuery(); query && query->Active())
        ReportsNeighbour().ShowChart(kHeardCaption, query, "HAU", AnsiString(), "Counts");
}

void TFProfilePup::EditHAUClick(TObject*) {
    // The cast gives null when the field is missing or is not a pick field, and the click then
    // does nothing.
    if (auto* pick = TbPup ? dynamic_cast<TPickField*>(TbPup->DataSet()->FindField("HAU")) : nullptr) pick->EditItems();
}

// Runs the ordinary print and export commands with ChartOutput raised, which makes the report
// overrides below deliver the marketing counts. The flag is lowered on an exception too; left up,
// the next print of the pupil would produce the marketing table instead.
void TFProfilePup::ChartOutputClick(TObject* sender) {
    OpenMarketing();
    ChartOutput = true;
    try {
        if (sender == PrintBtn2) OnePrintClick(sender);
        else if (sender == HtmlBtn2) OneHtmlClick(sender);
        else if (sender == ExportMsWord2) OneMswordClick(sender);
        else if (sender == ExportMsExcel2) OneExcelClick(sender);
    } catch (...) {
        ChartOutput = false;
        throw;
    }
    ChartOutput = false;
}

AnsiString TFProfilePup::ReportName() {
    return ChartOutput ? AnsiString("FPrintHAU") : TFDlgBaseProfile::ReportName();
}

AnsiString TFProfilePup::PageFileName() {
    return ChartOutput ? AnsiString("Marketing.htm") : TFDlgBaseProfile::PageFileName();
}

// The base sets up the pupil's report first, and the chart then overrides the title, the record
// count and the filter. With no open query the count is 0.
void TFProfilePup::ResetReport() {
    TFDlgBaseProfile::ResetReport();
    if (!ChartOutput) return;
    Report.Title = "Marketing";
    TDataSet* query = MarketingQuery();
    Report.RecordCount = query && query->Active() ? query->RecordCount() : 0;
    Report.HeaderFilter = ftNoFilt;
}

// For the chart, writes a heading line and then one line per source. False means there is no
// complete table: either the query is not open or StepProgress stopped the run.
bool TFProfilePup::FillReport(TStrings& head, TPrintStrings& text, char separator) {
    if (!ChartOutput) return TFDlgBaseProfile::FillReport(head, text, separator);
    TDataSet* query = MarketingQuery();
    if (!query || !query->Active()) return false;
    const AnsiString format = RowFormat(separator, "%s | %s");
    text.Add(Format(format, {AnsiString("Heard from"), AnsiString("Counts")}));
    for (query->First(); !query->Eof(); query->Next()) {
        text.Add(Format(format, {query->FieldByName("HAU")->AsString(), query->FieldByName("Counts")->AsString()}));
        if (!StepProgress(1)) return false;
    }
    // The grid shows this same query, so the loop has moved its cursor to the end; this takes it
    // back to the first row.
    query->First();
    return true;
}

void TFProfilePup::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    if (!ChartOutput) {
        TFDlgBaseProfile::FillHtmlTemplate(page, link);
        return;
    }
    // With no open query the page text is left as it came, while the link name is still set.
    if (TDataSet* query = MarketingQuery(); query && query->Active()) ExportNeighbour().TableToHTML(query, page);
    link = "Marketing";
}

void TFProfilePup::Activate() {
    TFDlgBaseProfile::Activate();
    OfferAllocation();
}

void TFProfilePup::OfferAllocation() {
    // Offered once per pupil shown: closing the offer (or any modal window of the profile) activates the
    // profile again, and asking again would keep the user from working on a waiting-list pupil.
    if (fOffering || !TbPup || !TDM_Base::IsDiaryOpen() || TbPup->DataSet()->IsEmpty()) return;
    if (!TbPup->AllocOVU->IsNull() && TbPup->AllocOVU->AsInteger() != 0) return;
    // Only the last key offered is remembered: going from pupil A to B and back to A offers A
    // again, but activating the form repeatedly on A does not.
    const AnsiString key = TbPup->SIDField->AsString();
    if (key == fOfferedFor) return;
    // Both marks are set before the call, because the window it may open activates this form again
    // while the call is still running.
    fOfferedFor = key;
    fOffering = true;
    ++AllocationOffers;
    const bool allocated = DiaryNeighbour().EnsureAllocatedOvu(key);
    fOffering = false;
    ShowAllocation();
    if (!allocated && eAllocOVULook->CanFocus()) eAllocOVULook->SetFocus();
}

// Stores the instructor and posts at once, so an allocation does not wait for the profile's save.
// A number such as 7 is written as it is; a null or empty variant clears the field. Returns false
// when the record can't be edited or posted.
bool TFProfilePup::SetAllocation(const Variant& ovu) {
    if (!TbPup || !TbPup->Edit(false)) return false;
    // No instructor (null, or no value at all) empties the number: the pupil is on the waiting list.
    if (ovu.IsNull() || ovu.IsEmpty())
        TbPup->AllocOVU->Clear();
    else
        TbPup->AllocOVU->SetAsInteger(ovu.AsInteger());
    const bool ok = TbPup->Post(false);
    // Called whatever the post returned, so the name box shows what the record now holds.
    ShowAllocation();
    return ok;
}

// The picker starts from the current instructor, or 0 when there is none, and hands its choice
// back in the same variable. Unless it returns true the record is not touched.
void TFProfilePup::eAllocOVULookKnopkaClick(TObject*) {
    int ovu = TbPup && !TbPup->AllocOVU->IsNull() ? TbPup->AllocOVU->AsInteger() : 0;
    if (PickOvuID(ovu)) SetAllocation(Variant(ovu));
}

void TFProfilePup::FindOvuBtnClick(TObject*) {
    if (!TbPup) return;
    // Searches by the pupil's postcode and gearbox as of today. A result below 1 means that no
    // instructor was chosen, and the present allocation stays.
    const int ovu = DiaryNeighbour().FindAvailableOvu(AnsiString(), TbPup->PoCo->AsString(),
                                                      TbPup->MotoCat->AsInteger(), 480, 1020, Date());
    if (ovu < 1) return;
    if (eAllocOVU->CanFocus()) eAllocOVU->SetFocus();
    SetAllocation(Variant(ovu));
}

void TFProfilePup::DeallocateOvuClick(TObject*) {
    if (!AskYN("Are you sure you want to clear allocated instructor and insert the pupil into waiting list?")) return;
    SetAllocation(Variant::Null());
}

// The bookmark brings the table back to the pupil shown when the choice is cancelled. It is tested
// first because that row may no longer be there, and it is freed on either path.
void TFProfilePup::SelectTheManClick(TObject*) {
    if (!TbPup) return;
    TDataSet* ds = TbPup->DataSet();
    TBookmark mark = ds->GetBookmark();
    AnsiString key = TbPup->CurrentPupSID();
    if (PickPupilSID(key))
        TbPup->SelectPupil(key);
    else if (ds->BookmarkValid(mark))
        ds->GotoBookmark(mark);
    ds->FreeBookmark(mark);
}

void TFProfilePup::LeafGridDblClick(TObject*) {
    TDataSet* list = LeafGridDataSource->DataSet();
    if (list && list->Active() && !list->IsEmpty() && TbPup) TbPup->LocateSID(list->FieldByName("SID")->AsString());
}

// The key is read after the insert, so that it belongs to the new pupil. The base's part runs only
// once an instructor is allocated; otherwise the focus goes to the instructor box so that the user
// can choose one.
void TFProfilePup::NewRecord() {
    if (!InsertNewPupil()) return;
    if (TbPup && DiaryNeighbour().EnsureAllocatedOvu(TbPup->SIDField->AsString()))
        TFDlgBaseProfile::NewRecord();
    else if (eAllocOVULook->CanFocus())
        eAllocOVULook->SetFocus();
}

// Counts what refers to the pupil before asking, since the question depends on it. With 0 lessons
// and 2 invoices the user must agree twice, the second question being asked only after a Yes to
// the first; with no references a single question is enough.
void TFProfilePup::DeleteRecord() {
    if (!TbPup) return;
    const AnsiString key = TbPup->SIDField->AsString();
    int lessons = 0, invoices = 0;
    {
        // The inner block ends the hourglass before a question appears.
        THourglass wait;
        lessons = PupilHasLessons(key);
        invoices = TbInv ? TbInv->CountPupilInvoices(key) : 0;
    }
    bool confirmed = false;
    if (lessons + invoices != 0) {
        confirmed = people_detail::WarningYNHeading(
                        "Confirm operation",
                        Format("Are you sure you want to delete selected pupil from the database?!\r\rReferences found "
                               "in the diary:\r    Lessons: %d\r    Invoices: %d\r\rIf you proceed, all lessons and "
                               "invoices for the pupil will be marked as <Pupil not found>\r\rClick Yes to proceed.\rTo "
                               "cancel the operation click No",
                               {lessons, invoices})) &&
                    WarningYN("~Please Confirm Deletion");
    } else {
        confirmed = AskYN("No lessons found for the selected pupil.\rRemove from the database?");
    }
    if (!confirmed || !TbPup->Delete(false)) return;
    Modified = true;
    // The loaded week may still show lessons of the deleted pupil, so it is read again.
    if (DM && DM->Diary) DM->Diary->LoadWeekData();
    Inform("Pupil has been successfully deleted");
}

// The report is not made here: the pupil's key is left in ProgressReportRequest, the main form is
// notified and the profile closes with mrOk. Unsaved changes are stored first, and if that fails
// the profile stays open.
void TFProfilePup::bProgressReportClick(TObject*) {
    if (!SaveChanges(false) || !TbPup) return;
    ProgressReportRequest = TbPup->SIDField->AsString() + "|";
    // Posted rather than sent, so this handler finishes and sets the modal result before the main
    // form acts on the message.
    if (TCustomForm* main = Application->MainForm()) PostMessage(main->Handle(), UM_SHOWWINDOW, 1, 0);
    SetModalResult(mrOk);
}

// The pupils table is shared, so the row is bookmarked and restored in case the invoices window
// moves it.
void TFProfilePup::bInvoicesClick(TObject*) {
    if (!TbPup) return;
    TDataSet* ds = TbPup->DataSet();
    TBookmark mark = ds->GetBookmark();
    MoneyNeighbour().ShowPupilInvoices(TbPup->SIDField->AsString(), 1);
    if (ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    ds->FreeBookmark(mark);
}

void TFProfilePup::bFeesSummaryClick(TObject*) {
    if (TbPup) ReportsNeighbour().ShowPaymentsReport(TbPup->SIDField->AsString(), nullptr);
}

// The list is emptied first, so without a diary or a course list it ends up empty rather than out
// of date.
void TFProfilePup::ShowCourses() {
    eCourse->PkStrsItems()->Clear();
    if (DM && DM->Diary)
        if (TStrings* courses = DM->Diary->RCourseList()) eCourse->PkStrsItems()->Assign(*courses);
}

void TFProfilePup::EditCourceClick(TObject*) {
    EditCourseSubjects();
    // The editor may have changed the courses, so the pick list is filled again.
    ShowCourses();
}

void TFProfilePup::bSynchroniseClick(TObject*) {
    if (TbPup && TDM_Base::IsDiaryOpen() && !TbPup->DataSet()->IsEmpty()) TbPup->ReplicateUI();
}

void TFProfilePup::bBalanceSheetClick(TObject*) {
    if (TbPup) ReportsNeighbour().ShowBalanceSheet(TbPup->SIDField->AsString(), 1);
}

// An empty key keeps the pupil the table is on. Nothing happens unless the diary is open and the
// pupils table exists.
void ShowPupilProfile(const AnsiString& pupSID, int page) {
    if (!DM || !TbPup || !TDM_Base::IsDiaryOpen()) return;
    if (!pupSID.empty()) TbPup->LocateSID(pupSID);
    // The constructor's name and the owner DM make an open profile findable here. It is only
    // turned to the page asked for, without a second modal window.
    if (auto* open = dynamic_cast<TFProfilePup*>(DM->FindComponent("FProfilePup"))) {
        open->Folio1->MovePages(page);
        open->Folio1->DoControlOnPage();
        return;
    }
    {
        TFProfilePup profile(DM);
        profile.Folio1->SetPageNumber(page);
        profile.Folio1->DoControlOnPage();
        profile.Folio1->SelectLab();
        // Called by hand for the side menu's current page, so the list of active pupils is opened
        // before the form is shown.
        profile.PageChanged(profile.InternalLinks->PageNumber());
        profile.ShowModal();
    }
    // The inner block has already destroyed the form and cleared its view flags. The pupil the
    // user ended on now becomes the selected one; an empty table has no key to select.
    if (!TbPup->DataSet()->IsEmpty()) TbPup->SelectPupil(TbPup->SIDField->AsString());
    TbPup->ReselectPupil();
}
