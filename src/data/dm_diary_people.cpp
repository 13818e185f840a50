// The Instructors and Pupils tables, the pupil's rates, the record listings of the diary tables and the
// diary context's defaults that work on the diary tables.

#include <memory>
#include <utility>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_seam.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_table.h"
#include "face/fcedit_db.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"
#include "shell/admin_seam.h"
#include "shell/dm_seam.h"
#include "shell/prnstr.h"

namespace {

const char* const kPersonTitles = "Mr;Mrs;Ms;Miss";
// The order matters because the place in the list gives the bit: Manual is 2, Automatic 4 and Pass
// Plus 64. Inserting or moving a name would change the meaning of stored values and of the numbers
// used for MotoCat below.
const char* const kCategories = "Theory;Manual;Automatic;Motorcycle;HGV;PCV;Pass Plus";

// Assigns just when the text really changes, so a value that is already tidy is left untouched.
void SetUpperTrim(TField* field) {
    const AnsiString value = UpperCase(Trim(field->AsString()));
    if (value != field->AsString()) field->SetAsString(value);
}

void SetTrimCR(TField* field) {
    const AnsiString value = TrimCR(field->AsString());
    if (value != field->AsString()) field->SetAsString(value);
}

// The extra fields the plug-in describes for the table, added after the table's own. The loader has
// already left out the descriptions it could not use.
void AddPlugInFields(TTableBase& table, TAdminNeighbour::TPbmTable which) {
    TAdminNeighbour& admin = AdminNeighbour();
    const int count = admin.PbmFieldCount(which);
    // The plug-in hands over plain C strings, and a null one becomes an empty AnsiString here
    // instead of reaching the string constructor.
    auto text = [](const char* s) { return s ? AnsiString(s) : AnsiString(); };
    for (int i = 0; i < count; ++i) {
        const TPbmFieldDescription* d = admin.PbmFieldDesc(which, i);
        if (!d) continue;
        TPbmFieldDesc field;
        field.Kind = d->Kind;
        field.Name = text(d->Name);
        field.Caption = text(d->Label);
        field.Size = d->Size;
        field.MinValue = d->Minimum;
        field.MaxValue = d->Maximum;
        field.Items = text(d->Items);
        field.PickList = text(d->PickList);
        table.AddCustomField(field);
    }
}

// The owner of a row that belongs to an instructor number: none for an empty number.
void OwnerOf(TNetTable& table, TField* number, AnsiString& account, AnsiString& ovuID) {
    // The base class is named explicitly because the overrides of GetNetOwner call this function;
    // going through an override again would never end.
    if (number->IsNull()) {
        table.TNetTable::GetNetOwner(account, ovuID);
        return;
    }
    // With a number such as 7, the owner is the text "7" and the account is whatever is known for
    // instructor 7.
    account = DataDmNeighbour().GetInstructorAccount(number->AsInteger());
    ovuID = IntToStr(number->AsInteger());
}

// The indexes of a table of people: the two name orders, each ending on the row's own number so that
// namesakes keep a fixed order, and the number alone.
void AddNameIndexes(TDataSet* dataSet, const AnsiString& number) {
    // The number at the end also makes the primary key unique, so two people with the same first
    // and last name can both be stored.
    Dat::AddIndexDefs(dataSet, "IndexName1", "Name1;Name2;" + number,
                      TIndexOptions{ixPrimary, ixUnique, ixCaseInsensitive});
    Dat::AddIndexDefs(dataSet, "IndexName2", "Name2;Name1;" + number, TIndexOptions{ixCaseInsensitive});
    Dat::AddIndexDefs(dataSet, "IndexSID", number, TIndexOptions{});
}

// Orders the table by name as the diary's name order asks.
bool FollowNameOrder(TDataSet* dataSet) {
    // A name order of 1 picks the second order, last name first; every other value falls back to
    // first name first.
    return Dat::SetIndexFieldNames(dataSet, DmNeighbour().GetNameOrder() == 1 ? 1 : 0);
}

bool IsWeekend(TDateTime date) {
    // DayOfTheWeek counts from Monday as 1 to Sunday as 7, so 6 and 7 are the weekend.
    return DayOfTheWeek(date) >= 6;
}

} // namespace

// Prepares a dataset for a lookup in itself: the place is remembered, the controls stop following
// and the scroll handlers are taken off, so moving the cursor has no side effects. Each Begin
// needs its End before the next one, since there is room for one saved state and a second Begin
// would save the emptied handlers over the real ones.
void dm_diary_detail::TSelfLookup::Begin(TDataSet* dataSet) {
    fMark = dataSet->GetBookmark();
    dataSet->DisableControls();
    fBefore = std::exchange(dataSet->BeforeScroll, nullptr);
    fAfter = std::exchange(dataSet->AfterScroll, nullptr);
}

void dm_diary_detail::TSelfLookup::End(TDataSet* dataSet) {
    // Going back comes before the handlers are restored, so the return move doesn't fire them
    // either. If the marked row has gone, the cursor stays where the lookup left it.
    if (!fMark.empty() && dataSet->BookmarkValid(fMark)) dataSet->GotoBookmark(fMark);
    dataSet->BeforeScroll = fBefore;
    dataSet->AfterScroll = fAfter;
    dataSet->EnableControls();
}

// Prints the current row with one chosen field moved to the top. Pending edits are posted first so
// that the listing shows what is stored, and a refused post prints nothing.
void PrintRecordFirst(TAuditTable& table, TPrintStrings* report, char flag, const AnsiString& firstField) {
    if (!report || !table.Post(false)) return;
    TDataSet* dataSet = table.DataSet();
    std::unique_ptr<TSnapshot> temporary;
    TSnapshot* writer = table.Snapshot();
    if (!writer) {
        temporary = std::make_unique<TSnapshot>(dataSet, table.KeyPrefix());
        writer = temporary.get();
    }
    // Calculated fields are wanted in a printed listing, unlike in the change records, hence true.
    const AnsiString text = writer->GetRecord(true);
    TStringList lines;
    std::size_t start = 0;
    int first = -1;
    // Cuts the record at each field separator. A line is taken when its closing separator is
    // found, so the last field must end with one as well.
    for (std::size_t at; (at = text.find(RecFieldSep, start)) != AnsiString::npos; start = at + 1) {
        AnsiString line = text.substr(start, at - start);
        const std::size_t sep = line.find(RecNameSep);
        // Just the first name separator turns into an equals sign, which makes the line a name and
        // value pair; any later one is part of the value and stays.
        if (sep != AnsiString::npos) {
            if (line.substr(0, sep) == firstField) first = lines.Count();
            line[sep] = '=';
        }
        lines.Add(line);
    }
    // Zero means the field is already on top and -1 that the record doesn't have it; neither needs
    // a move.
    if (first > 0) {
        const AnsiString moved = lines[first];
        lines.Delete(first);
        lines.Insert(0, moved);
    }
    report->FmtRecord(dataSet, lines, nullptr, flag);
}

// ---------------------------------------------------------------------------------------------- BTbOvu

BTbOvu::BTbOvu(bool events) : TNetTable("Instructors", "Instructor Profile") {
    SetOptions(0, events, 0, 'T', 'T');
}

// Creates the columns of the Instructors table. The order of the statements counts: the picture
// fields are given other fields as arguments, and the indexes name columns that must exist by
// then.
void BTbOvu::DefineFields() {
    TDataSet* ds = DataSet();
    Name1 = New_TStringField(fkData, ds, "Name1", "First Name", 20);
    Name2 = New_TStringField(fkData, ds, "Name2", "Last Name", 20);
    OvuID = New_TIntegerField(fkData, ds, "OvuID", "Instructor No.", 0, 0);
    OvuID->SetAlignment(taLeftJustify);
    OdiID = New_TIntegerField(fkData, ds, "OdiID", " OdiID", 0, 0);
    SIDField = New_TStringField(fkData, ds, "SID", "Record ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    Mrs = New_TPickField(fkData, ds, "Mrs", "Person Title", 4, kPersonTitles, "Mrs", true);
    TelH = New_TStringField(fkData, ds, "TelH", "[Contact] Phone", 40);
    TelM = New_TStringField(fkData, ds, "TelM", "[Contact] Mobile", 40);
    Fax = New_TStringField(fkData, ds, "Fax", "[Contact] Fax", 40);
    Email = New_TStringField(fkData, ds, "Email", "[Contact] E-mail", 40);
    Addr = New_TStringField(fkData, ds, "Addr", "[Address] Address", 80);
    Street = New_TStringField(fkData, ds, "Street", "[Address] Street", 37);
    Town = New_TStringField(fkData, ds, "Town", "[Address] Town", 30);
    County = New_TStringField(fkData, ds, "County", "[Address] County/State", 30);
    PoCo = New_TStringField(fkData, ds, "PoCo", "[Address] Postcode", 10);
    Grade = New_TPickField(fkData, ds, "Grade", "Grade", 8, "PDI;No Grade;4;5;6", "Grade", false);
    MotoCat = New_TFlagsField(fkData, ds, "MotoCat", "Category", kCategories);
    OvuActive = New_TBooleanField(fkData, ds, "OvuActive", "Active", "Yes;No");
    StaDate = New_TDateField(fkData, ds, "StaDate", "Diary started on", "");
    FinDate = New_TDateField(fkData, ds, "FinDate", "Diary ended on", "");
    // The upper limit of 168 is the number of hours in a week.
    ReqHours = New_TSmallintField(fkData, ds, "ReqHours", "Requested Hours", 0, 168);
    WkDays = New_TFlagsField(fkData, ds, "WkDays", "Working Days", "Mon;Tue;Wed;Thu;Fri;Sat;Sun");
    // Working times are minutes since midnight: 1425 is 23:45 and 1439 is 23:59. The finish can't
    // be earlier than 00:15.
    WkHoursSta = New_THMTimeField(fkData, ds, "WkHoursSta", "Start time", 0, 1425);
    WkHoursEnd = New_THMTimeField(fkData, ds, "WkHoursEnd", "Finish time", 15, 1439);
    // Table type 2 gets room for 512 characters and the other types 255, so a long district list
    // may fit one kind of database and not another.
    WkPoCo = New_TStringField(fkData, ds, "WkPoCo", "Operating Postcode", Dat::GetTbType(ds) == 2 ? 512 : 255);
    DrvLic = New_TStringField(fkData, ds, "DrvLic", "Driving Licence", 20);
    LicEx = New_TDateField(fkData, ds, "LicEx", "Driving licence expiry date", "");
    LicCat = New_TStringField(fkData, ds, "LicCat", "Licence Categories", 53);
    LicEnt = New_TFlagsField(fkData, ds, "LicEnt", "Licence Entitlement",
                             "A1;A;B1;B;C1;C;D1;D;B+E;C1+E;C+E;D1+E;D+E");
    CkTest = New_TDateField(fkData, ds, "CkTest", "Last check test date", "");
    PPdt = New_TDateField(fkData, ds, "PPdt", "Pass Plus registration date", "");
    DsaNo = New_TIntegerField(fkData, ds, "DsaNo", "OVU registration No.", 0, 0);
    DsaNo->SetAlignment(taLeftJustify);
    OvuSince = New_TDateField(fkData, ds, "OvuSince", "OVU since", "");
    CarModel = New_TPickField(fkData, ds, "CarModel", "[Car] Model", 20,
                              "Ford;Nissan;Peugeot;Renault;Rover;Skoda;Toyota;Vauxhall;Volkswagen;Citroen",
                              "CarModel", true);
    CarColor = New_TPickField(fkData, ds, "CarColor", "[Car] Color", 10,
                              "Black;Blue;Green;Maroon;Navy;Red;Silver;White;Yellow", "CarColor", true);
    CarReg = New_TStringField(fkData, ds, "CarReg", "[Car] Reg", 12);
    Imgd4 = New_TDateTimeField(fkData, ds, "Imgd4", " Image Stamp", "");
    ImgCard4 = New_TDateTimeField(fkData, ds, "ImgCard4", " Vehicle image Stamp", "");
    // OvuID and the stamp field are passed as pointers, so both must have been created above. The
    // vehicle picture uses the same OvuID, with its own stamp and the "v" to tell it apart.
    Img = New_TImageField(fkData, ds, "Img", " Image filename", 4, OvuID, Imgd4, "");
    ImgCar = New_TImageField(fkData, ds, "ImgCar", " Vehicle image filename", 4, OvuID, ImgCard4, "v");
    Con = New_TBooleanField(fkData, ds, "Con", "Connected", "Yes;No");
    MemoField = New_TMemoField(fkData, ds, "Memo", "Comments", 240);
    AddPlugInFields(*this, TAdminNeighbour::pbmInstructors);
    DefineIndexes();
}

void BTbOvu::DefineIndexes() {
    AddNameIndexes(DataSet(), "OvuID");
}

void BTbOvu::AfterRefresh() {
    TAutoBusy busy(crHourGlass);
    DataDmNeighbour().RefreshList('T');
}

void BTbOvu::PrintRecord(TPrintStrings* report, char flag) {
    PrintRecordFirst(*this, report, flag, "Mrs");
}

// An instructor's row belongs to that same instructor, so the row's own number decides the owner.
void BTbOvu::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    OwnerOf(*this, OvuID, account, ovuID);
}

// Creates a first profile with working defaults and returns its number, or 0 when the row can't be
// appended or posted. Zero is therefore not usable as an instructor number here.
int BTbOvu::AddOwnerInstructor(int ovuID, const AnsiString& name1, const AnsiString& name2) {
    if (!AppendNew(false)) return 0;
    Name1->SetAsString(name1);
    Name2->SetAsString(name2);
    OvuID->SetAsInteger(ovuID);
    StaDate->SetAsDateTime(Date());
    // 66 is 2 + 64, Manual and Pass Plus in the category list.
    MotoCat->SetAsInteger(66);
    OvuActive->SetAsBoolean(true);
    Con->SetAsBoolean(false);
    ReqHours->SetAsInteger(40);
    // 127 sets all seven day bits, Monday to Sunday.
    WkDays->SetAsInteger(127);
    // 480 and 1020 minutes are 08:00 and 17:00, the same hours that BeforePost falls back to.
    WkHoursSta->SetAsInteger(480);
    WkHoursEnd->SetAsInteger(1020);
    if (Post(false)) {
        // The name enters the lookup list after the post has succeeded, so a refused row leaves no
        // name behind.
        AddLookupName(IntToStr(ovuID), name1, name2);
        return ovuID;
    }
    // Drops the unposted row, so the table isn't left in the middle of an insert.
    Dat::Cancel(DataSet());
    return 0;
}

bool BTbOvu::LocateOvuID(int ovuID) {
    if (ovuID == 0 || !DataSet()) return false;
    // When the wanted row is already current the search is skipped and the cursor doesn't move.
    // The null test keeps an empty number from being compared as a value.
    if (!OvuID->IsNull() && OvuID->AsInteger() == ovuID) return true;
    return DataSet()->Locate("OvuID", Variant(ovuID), TLocateOptions());
}

AnsiString BTbOvu::GetEmailAddress() {
    if (Email->AsString().empty()) return AnsiString();
    return FormatEmailAddr(Name1->AsString(), Name2->AsString(), Email->AsString());
}

// Sends the current profile to another instructor, given by number, as an 'R' record. It does
// nothing without an audit writer or when the switchboard mode is below sm_SaveNetRecord. The
// row's own owner goes along as the sender's side, next to the target number.
void BTbOvu::SendRecordTo(int ovuID) {
    if (!fAudit || Switchboard.Mode < sm_SaveNetRecord) return;
    AnsiString account, owner;
    GetNetOwner(account, owner);
    const AnsiString record = fAudit->FmtAudiRecord('R', AnsiString());
    fAudit->SaveNetRecord(fCaption, IntToStr(VERField->AsInteger()), account, AnsiString(), owner,
                                     IntToStr(ovuID), record, NetType());
}

// ---------------------------------------------------------------------------------------------- ETbOvu

namespace {
// Pictures of a diary on a server are fetched through the session into the image cache.
void DownloadThroughSession(TImageField* field) {
    // The handler looks at SESN each time a picture is wanted, not when it is attached, so the
    // session may come and go. Without one the cache file name is left as it was.
    field->OnCacheImage = [](TImageField* sender, const AnsiString& name, AnsiString& cacheFileName) {
        if (SESN) SESN->DownloadImage(sender, name, cacheFileName);
    };
}
} // namespace

void ETbOvu::HookEvents() {
    BTbOvu::HookEvents();
    // A table made without events keeps its picture fields unhooked and so doesn't fetch through
    // the session.
    if (!EventsFlag()) return;
    DownloadThroughSession(Img);
    DownloadThroughSession(ImgCar);
}

void ETbOvu::BeforePost(TDataSet* dataSet) {
    BTbOvu::BeforePost(dataSet);
    // A working day shorter than an hour, or one that ends before it starts, is replaced by 08:00
    // to 17:00. For example, 600 to 650 is 50 minutes and gets replaced, while 600 to 660 stays.
    if (WkHoursEnd->AsInteger() - WkHoursSta->AsInteger() < 60) {
        WkHoursSta->SetAsInteger(480);
        WkHoursEnd->SetAsInteger(1020);
    }
    SetTrimCR(Addr);
    SetUpperTrim(PoCo);
    // Brings the district list to one form, in capitals, without spaces and with a comma after
    // each entry: "n1; n2" becomes "N1,N2,". The closing comma lets "N1," be told from "N10,".
    AnsiString districts = UpperCase(WkPoCo->AsString());
    if (!districts.empty()) {
        districts = StringReplace(districts, " ", "", rfReplaceAll);
        districts = StringReplace(districts, ";", ",", rfReplaceAll);
        // A field holding nothing but spaces is empty by now, so the test for empty must come
        // before back(). Such a field ends up as a single comma.
        if (districts.empty() || districts.back() != ',') districts += ',';
        if (districts != WkPoCo->AsString()) WkPoCo->SetAsString(districts);
    }
}

void ETbOvu::BeforeDelete(TDataSet* dataSet) {
    BTbOvu::BeforeDelete(dataSet);
    // The pictures go only with the row: a delete that another computer's lock refuses keeps them.
    fPicturesOfDeleted.clear();
    // The file names are worked out now, while the row is still current; once it is deleted, the
    // fields show another row or none.
    if (!Img->AsString().empty()) fPicturesOfDeleted.push_back(Img->GetFileName());
    if (!ImgCar->AsString().empty()) fPicturesOfDeleted.push_back(ImgCar->GetFileName());
    // The number is likewise read before the row goes, for the instructor's days and for the
    // lookup name.
    DataDmNeighbour().DropInstructorDays(OvuID->AsInteger());
    RemoveLookupName(OvuID->AsString());
}

// Runs once the row is really gone and deletes the files noted by BeforeDelete. The list is
// emptied afterwards so that no name is carried into a later delete.
void ETbOvu::AfterDelete(TDataSet* dataSet) {
    BTbOvu::AfterDelete(dataSet);
    for (const AnsiString& file : fPicturesOfDeleted)
        if (!file.empty()) DeleteFile(file);
    fPicturesOfDeleted.clear();
}

void ETbOvu::AfterPost(TDataSet* dataSet) {
    BTbOvu::AfterPost(dataSet);
    DataDmNeighbour().LearnAddress(PoCo->AsString(), County->AsString(), Street->AsString(), Town->AsString());
    // Reloads the cached name, so a renamed instructor shows correctly wherever names are looked
    // up by number.
    LoadLookupName(OvuID->AsString());
}

bool ETbOvu::Open(bool initialize, const AnsiString& databaseName) {
    if (!BTbOvu::Open(initialize, databaseName)) return false;
    // Made without opening its dataset, the table has no rows to look at yet.
    if (!initialize) return true;
    // The owner's row has to exist before the table is put in name order and handed out; a failure
    // here fails the whole Open.
    if (!EnsureOwnerInstructor()) return false;
    return FollowNameOrder(DataSet());
}

// Makes sure the table has at least one instructor. Existing rows are enough, whoever they are; an
// empty table gets a profile for this diary's own number. A result of 0 means failure, which
// covers a semaphore that couldn't be had, a row that couldn't be added and an own number of 0.
// The user is then told and the program is asked to quit.
bool ETbOvu::EnsureOwnerInstructor() {
    TDataSet* ds = DataSet();
    int result = 0;
    const int own = DataDmNeighbour().InstructorNumber();
    ds->First();
    if (!ds->Eof()) {
        result = own;
    } else if (Dat::TrySemaphore(ds, 2)) {
        // Another computer may have added the first row between the check above and the semaphore,
        // so the table is read again before anything is added.
        ds->Refresh();
        ds->First();
        if (ds->Eof()) {
            // Tracking is switched off around the automatic row and back on whether or not the row
            // was added.
            DataDmNeighbour().SetNoTracking(true);
            result = AddOwnerInstructor(own, Installation.UserName1, Installation.UserName2);
            DataDmNeighbour().SetNoTracking(false);
        } else {
            result = own;
        }
        // Must name the same semaphore that TrySemaphore took, and is reached from both branches.
        Dat::UnlockSemaphore(ds, 2);
    }
    if (result != 0) return true;
    ErrorMsg(_FailedInit);
    DataDmNeighbour().QuitAtOnce();
    return false;
}

AnsiString ETbOvu::GetCurrentAccount() {
    AnsiString account, ovuID;
    GetNetOwner(account, ovuID);
    return account;
}

void ETbOvu::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('T', OvuID->AsString());
}

bool ETbOvu::SendNetRecord(bool byHand) {
    // A record sent by hand marks both pictures for sending too. This has to happen before the
    // base class builds and sends the record.
    if (byHand) {
        Img->NeedNetUpdate(true);
        ImgCar->NeedNetUpdate(true);
    }
    return BTbOvu::SendNetRecord(byHand);
}

// Names the dataset and the key field that the name lookup searches; LookupText then gives the
// text for the row found.
TField* ETbOvu::LookupSource() {
    fLookupSource = DataSet();
    return OvuID;
}

AnsiString ETbOvu::LookupText() {
    return FULL_NAME(Name1, Name2);
}

// ---------------------------------------------------------------------------------------------- BTbPup

BTbPup::BTbPup(bool events) : TNetTable("Pupils", "Pupil Profile") {
    SetOptions(0, events, 1, 'P', 'P');
}

void BTbPup::DefineFields() {
    TDataSet* ds = DataSet();
    Name1 = New_TStringField(fkData, ds, "Name1", "First Name", 20);
    Name2 = New_TStringField(fkData, ds, "Name2", "Last Name", 20);
    SIDField = New_TStringField(fkData, ds, "SID", "Pupil ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    // May be empty for a pupil without an instructor; GetNetOwner then uses the table's general
    // owner.
    AllocOVU = New_TIntegerField(fkData, ds, "AllocOVU", "Allocated instructor", 0, 0);
    AllocOVU->SetAlignment(taLeftJustify);
    Mrs = New_TPickField(fkData, ds, "Mrs", "Person Title", 4, kPersonTitles, "Mrs", true);
    EnqDate = New_TDateField(fkData, ds, "EnqDate", "Enquiry Date", "");
    // Stored as the position in this list, counted from 0, so the 0 set for new pupils means
    // Active.
    Status = New_TEnumField(fkData, ds, "Status", "Status", "Active;Not Active;Completed;Passed;Failed;Dropped out");
    MotoCat = New_TFlagsField(fkData, ds, "MotoCat", "Category", kCategories);
    Course = New_TStringField(fkData, ds, "Course", "Course", 50);
    // In these four rates empty and zero differ: empty means the pupil has no rate of their own
    // and the postcode rate applies, while zero is a real rate. The lower limit of 0 also keeps -1
    // free as the sign for none in GetOwnRate.
    MRate = New_TCurrencyField(fkData, ds, "MRate", "[Rates] Midweek Rate", 0, 9999);
    WRate = New_TCurrencyField(fkData, ds, "WRate", "[Rates] Weekend Rate", 0, 9999);
    ARate = New_TCurrencyField(fkData, ds, "ARate", "[Rates] Pass Plus Midweek Rate", 0, 9999);
    BRate = New_TCurrencyField(fkData, ds, "BRate", "[Rates] Pass Plus Weekend Rate", 0, 9999);
    TelH = New_TStringField(fkData, ds, "TelH", "[Contact] Home", 40);
    TelW = New_TStringField(fkData, ds, "TelW", "[Contact] Work", 40);
    TelM = New_TStringField(fkData, ds, "TelM", "[Contact] Mobile", 40);
    TelO = New_TStringField(fkData, ds, "TelO", "[Contact] Other", 40);
    Fax = New_TStringField(fkData, ds, "Fax", "[Contact] Fax", 40);
    Email = New_TStringField(fkData, ds, "Email", "[Contact] E-mail", 40);
    Addr = New_TStringField(fkData, ds, "Addr", "[Address] Address", 80);
    Street = New_TStringField(fkData, ds, "Street", "[Address] Street", 37);
    Town = New_TStringField(fkData, ds, "Town", "[Address] Town", 30);
    County = New_TStringField(fkData, ds, "County", "[Address] County/State", 30);
    PoCo = New_TStringField(fkData, ds, "PoCo", "[Address] Postcode", 10);
    PoCoPk = New_TStringField(fkData, ds, "PoCoPk", "Pickup Postcode", 10);
    PickAddr = New_TStringField(fkData, ds, "PickAddr", "Pickup Address", 100);
    Avail = New_TFlagsField(fkData, ds, "Avail", "Availability",
                            "Mon;Tue;Wed;Thu;Fri;Sat;Sun;Morning;Early Afternoon;Mid Afternoon;Evening");
    DrvNum = New_TStringField(fkData, ds, "DrvNum", "Driver Number", 20);
    TheoFail = New_TStringField(fkData, ds, "TheoFail", "[Theory Test] Failed", 40);
    TheoCert = New_TStringField(fkData, ds, "TheoCert", "[Theory Test] Certificate Number", 20);
    TheoPass = New_TDateField(fkData, ds, "TheoPass", "[Theory Test] Passed Date", "");
    TheoExp = New_TDateField(fkData, ds, "TheoExp", "[Theory Test] Expiry Date", "");
    PracFail = New_TStringField(fkData, ds, "PracFail", "[Practical Test] Failed", 40);
    PracAppl = New_TStringField(fkData, ds, "PracAppl", "[Practical Test] Application Number", 20);
    PracPass = New_TDateField(fkData, ds, "PracPass", "[Practical Test] Passed Date", "");
    Imgd4 = New_TDateTimeField(fkData, ds, "Imgd4", " Image Stamp", "");
    // The pupil's picture goes by the record ID, so SIDField and Imgd4 must be created first.
    Img = New_TImageField(fkData, ds, "Img", " Image file name", 4, SIDField, Imgd4, "");
    HAU = New_TPickField(fkData, ds, "HAU", "How did you hear about us?", 30,
                         "From a friend;Leaflet;Newspaper ad;Newspaper insert;Direct mail;Local sponsorship;"
                         "Test Centre;Yellow Pages;Thomson Local;Internet;Google;Yahoo;AltaVista;Lycos",
                         "HAU", true);
    MemoField = New_TMemoField(fkData, ds, "Memo", "Comments", 240);
    AddPlugInFields(*this, TAdminNeighbour::pbmPupils);
    DefineIndexes();
}

void BTbPup::DefineIndexes() {
    AddNameIndexes(DataSet(), "SID");
}

void BTbPup::AfterRefresh() {
    TAutoBusy busy(crHourGlass);
    DataDmNeighbour().RefreshList('P');
}

void BTbPup::PrintRecord(TPrintStrings* report, char flag) {
    PrintRecordFirst(*this, report, flag, "Mrs");
}

// A pupil's row belongs to the allocated instructor, so changing the allocation changes who owns
// the record.
void BTbPup::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    OwnerOf(*this, AllocOVU, account, ovuID);
}

AnsiString BTbPup::GetEmailAddress() {
    if (Email->AsString().empty()) return AnsiString();
    return FormatEmailAddr(Name1->AsString(), Name2->AsString(), Email->AsString());
}

// ---------------------------------------------------------------------------------------------- ETbPup

void ETbPup::HookEvents() {
    BTbPup::HookEvents();
    if (EventsFlag()) DownloadThroughSession(Img);
}

void ETbPup::BeforePost(TDataSet* dataSet) {
    BTbPup::BeforePost(dataSet);
    // Raises the first letter of each name when it is a plain a to z: "anna" becomes "Anna". The
    // rest of the name and accented first letters stay as typed.
    for (TField* name : {static_cast<TField*>(Name1), static_cast<TField*>(Name2)}) {
        AnsiString text = name->AsString();
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
            text[0] = char(text[0] - 'a' + 'A');
            name->SetAsString(text);
        }
    }
    SetTrimCR(Addr);
    SetTrimCR(PickAddr);
    SetUpperTrim(PoCo);
    SetUpperTrim(PoCoPk);
    // A pupil without a first name gets a visible placeholder, so the lists have something to
    // show.
    Dat::DefValueIfEmpty(Name1, "[No name]");
    // Covers rows whose status was left empty or cleared after OnNewRecord had set it.
    if (Status->IsNull()) Status->SetAsInteger(0);
}

void ETbPup::BeforeDelete(TDataSet* dataSet) {
    BTbPup::BeforeDelete(dataSet);
    // The picture goes only with the row: a delete that another computer's lock refuses keeps it.
    fPicturesOfDeleted.clear();
    // Noted while the row is still current, for AfterDelete to remove.
    if (!Img->AsString().empty()) fPicturesOfDeleted.push_back(Img->GetFileName());
    RemoveLookupName(SIDField->AsString());
}

void ETbPup::AfterDelete(TDataSet* dataSet) {
    BTbPup::AfterDelete(dataSet);
    for (const AnsiString& file : fPicturesOfDeleted)
        if (!file.empty()) DeleteFile(file);
    fPicturesOfDeleted.clear();
}

// After a stored change the address and the cached name are brought up to date. If the name
// differs from the one cached before, the week's data is loaded again, as the diary shows pupils
// by name.
void ETbPup::AfterPost(TDataSet* dataSet) {
    BTbPup::AfterPost(dataSet);
    DataDmNeighbour().LearnAddress(PoCo->AsString(), County->AsString(), Street->AsString(), Town->AsString());
    const AnsiString sid = SIDField->AsString();
    // The old name must be taken before LoadLookupName replaces it; afterwards there would be
    // nothing to compare with.
    const AnsiString cached = LookupName(sid);
    LoadLookupName(sid);
    if (FULL_NAME(Name1, Name2) == cached) return;
    TMiniDiary* diary = DataDmNeighbour().Diary();
    if (!diary) return;
    TDataSet* lessons = TbLsn ? TbLsn->DataSet() : nullptr;
    // Loading the week can move the lesson table, so its place is kept and restored. With no open
    // lesson table the mark stays empty.
    const TBookmark mark = lessons && lessons->Active() ? lessons->GetBookmark() : TBookmark();
    diary->LoadWeekData();
    // The mark can be non-empty just when lessons was set, so testing it first also guards the
    // pointer.
    if (!mark.empty() && lessons->BookmarkValid(mark)) lessons->GotoBookmark(mark);
}

void ETbPup::OnNewRecord(TDataSet*) {
    Status->SetAsInteger(0);
    EnqDate->SetAsDateTime(Date());
    // 2 is Manual alone in the category list.
    MotoCat->SetAsInteger(2);
}

bool ETbPup::Open(bool initialize, const AnsiString& databaseName) {
    // The name order is set only if the table opened; a failure of either step is reported with
    // the last error.
    const bool ok = BTbPup::Open(initialize, databaseName) && FollowNameOrder(DataSet());
    if (!ok) DataDmNeighbour().ReportTableError("T-102100", LastJixError);
    return ok;
}

void ETbPup::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('P', SIDField->AsString());
}

bool ETbPup::SendNetRecord(bool byHand) {
    // As with the instructors, the picture is marked before the base class sends the record.
    if (byHand) Img->NeedNetUpdate(true);
    return BTbPup::SendNetRecord(byHand);
}

TField* ETbPup::LookupSource() {
    fLookupSource = DataSet();
    return SIDField;
}

AnsiString ETbPup::LookupText() {
    return FULL_NAME(Name1, Name2);
}

// The course text decides, not the Pass Plus category. The words may stand anywhere in it but the
// case must match, so "Pass Plus 6h" counts and "pass plus" doesn't.
bool ETbPup::IsPassPlus() {
    return Course->AsString().find("Pass Plus") != AnsiString::npos;
}

AnsiString ETbPup::GetRatePostcode() {
    // Lessons start at the pickup address, so its postcode wins over the home one when it is
    // filled in.
    return PoCoPk->AsString().empty() ? PoCo->AsString() : PoCoPk->AsString();
}

bool ETbPup::UsesAutomaticRates() {
    // True when Automatic is the sole category. A pupil with Manual and Automatic has 2 + 4 = 6
    // and gets the ordinary rates.
    return MotoCat->AsInteger() == 4;
}

// The pupil's own rate for the day, or -1 when that field is empty. Pass Plus on a Saturday reads
// BRate and an ordinary lesson on a Tuesday MRate; there is no fallback from one field to another.
Currency ETbPup::GetOwnRate(TDateTime date) {
    const bool weekend = IsWeekend(date);
    TField* field = IsPassPlus() ? (weekend ? BRate : ARate) : (weekend ? WRate : MRate);
    if (field->IsNull()) return Currency(-1);
    return field->AsCurrency();
}

// The pupil's own rate comes first and the postcode rate second. The source tells the caller which
// it was: "N/A" for an own rate, otherwise the postcode used for the lookup.
Currency ETbPup::GetLessonRateEx(TDateTime date, AnsiString& source) {
    const Currency own = GetOwnRate(date);
    // Zero passes this test, so a pupil with a rate of 0 is charged nothing instead of the
    // postcode rate.
    if (own >= Currency()) {
        source = "N/A";
        return own;
    }
    source = GetRatePostcode();
    return DataDmNeighbour().PostcodeRate(IsPassPlus() ? TDataDmNeighbour::rkPassPlus : TDataDmNeighbour::rkLesson,
                                          UsesAutomaticRates(), source, date);
}

Currency ETbPup::GetLessonRate(TDateTime date) {
    AnsiString source;
    return GetLessonRateEx(date, source);
}

// Test fees have no field on the pupil, so they come straight from the postcode rates, with the
// same postcode and automatic rules as lessons.
Currency ETbPup::GetTestFee(TDateTime date) {
    return DataDmNeighbour().PostcodeRate(TDataDmNeighbour::rkTest, UsesAutomaticRates(), GetRatePostcode(), date);
}

// The discount depends on the kind of course and the length in minutes; the pupil's own rate plays
// no part.
Currency ETbPup::GetDiscountPercent(int minutes) {
    return DataDmNeighbour().DiscountPercent(IsPassPlus(), minutes);
}

