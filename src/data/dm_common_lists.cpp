// Postcodes, courses and test centres: reference data every diary of the installation shares. Courses
// and test centres also travel as XML lists ("Hilite.xml", "TestCentres.xml") in backups and in older
// installations' configuration folders.

#include <algorithm>
#include <memory>
#include <vector>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_common.h"
#include "data/dm_hilite.h"
#include "data/dm_seam.h"
#include "data/dm_tables_util.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_random.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_status.h"

using namespace dm_tables_detail;

namespace {

// Takes a null pointer as well as a NULL field, so a caller may pass a field its own table does
// not have.
bool HasValue(TField* field) {
    return field && !field->IsNull();
}

// A missing field reads as an empty string, which lets the address methods below work with an
// incomplete set of fields.
AnsiString TextOf(TField* field) {
    return field ? field->AsString() : AnsiString();
}

// The courses the diary always knows.
struct TBuiltInCourse {
    const char* Course;
    const char* Abbreviation;
    TColor Text;
    TColor Background;
};
// LoadMemoryLists passes these entries to EnsureCourse after it has read the table. The three
// names are also spelled out there, in the test that keeps them out of the course list, so an
// entry added here needs adding there too.
constexpr std::array<TBuiltInCourse, 3> kBuiltInCourses{{
    {"Default", "", 0x000000, 0xC0C0C0},
    {"DNB", "DNB", 0xFFFFFF, 0xFF0000},
    {"TEST", "TEST", 0xFFFFFF, 0x0000FF},
}};

constexpr TColor kNewCourseBackground = 10727633; // A3B0D1
// ImportOldData puts this colour on the "Default" row of an older list before its rows are copied.
constexpr TColor kOlderDefaultBackground = 14737632; // E0E0E0

// The result can be null, so callers test it before they ask for a list.
TMiniDiary* Diary() {
    return DataDmNeighbour().Diary();
}

// An older installation's engine table opened on its own folder; null when it cannot be opened (the
// reason in LastJixError).
std::unique_ptr<TVANTORTable> OpenOlderTable(const AnsiString& path, const AnsiString& tableName) {
    auto table = std::make_unique<TVANTORTable>();
    // The engine wants folder and table name apart. Backslashes become slashes first, so that the
    // folder is cut off correctly whichever separator the path was built with.
    table->SetDatabaseName(ExtractFilePath(StringReplace(path, "\\", "/", rfReplaceAll)));
    table->SetTableName(tableName);
    // Read-only, because the older installation's data is just a source to copy from.
    table->SetReadOnly(true);
    table->Open();
    return table;
}

} // namespace

// ---------------------------------------------------------------------------------------------- Postcodes

CTbZip::CTbZip(TDataSource* dataSource) : CTbCommon(dataSource, "Postcodes") {}

// PostCode leads the primary key, which is what lets FindPostcode search by the postcode alone. ID
// closes the key and keeps two rows with the same address distinct.
void CTbZip::DefineFields() {
    TDataSet* ds = DataSet();
    PostCode = New_TStringField(fkData, ds, "PostCode", "Postcode", 10);
    County = New_TStringField(fkData, ds, "County", "County", 30);
    Town = New_TStringField(fkData, ds, "Town", "Town", 30);
    Street = New_TStringField(fkData, ds, "Street", "Street", 37);
    ID = New_TAutoIncField(fkData, ds, "ID", "ID");
    Dat::AddIndexDefs(ds, "Index1", "PostCode;County;Town;Street;ID", TIndexOptions{ixPrimary, ixUnique});
}

void CTbZip::BeforePost(TDataSet* dataSet) {
    CTbCommon::BeforePost(dataSet);
    // The postcode is stored trimmed and in capitals: " ls1 4ab" becomes "LS1 4AB".
    AnsiString code = UpperCase(Trim(PostCode->AsString()));
    // An empty postcode would collide with every other empty one: a made-up unique key stands in.
    if (code.empty())
        code = utoa62(static_cast<UInt64>(Random(1000000000)), 36) + IntToStr(Dat::LastAutoIncValue(dataSet) + 1);
    PostCode->SetAsString(code);
}

// Showing the list just means attaching the data source to the table; mode and callback are not
// used. The change flag is reset so that it tells about this view alone.
void CTbZip::OpenView(Byte /*mode*/, TCommonNotify /*notify*/) {
    fChanged = false;
    if (fDataSource) fDataSource->SetDataSet(DataSet());
}

// Detaches the data source again, so that bound controls no longer follow the table's cursor.
void CTbZip::CloseView() {
    if (fDataSource) fDataSource->SetDataSet(nullptr);
}

bool CTbZip::FindPostcode(const AnsiString& postcode) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    // A range left on the table would hide the rows outside it from the search.
    Dat::CancelRange(ds);
    // On success the cursor stands on the found row. UpdateFromAddress depends on that when it
    // compares the street and edits the row.
    return Dat::FindKey(ds, {Variant(postcode)});
}

void CTbZip::StoreAddress(TField* postcode, TField* county, TField* street, TField* town) {
    StoreAddress(TextOf(postcode), TextOf(county), TextOf(street), TextOf(town));
}

// The row must already be in edit or insert state, so callers go through Edit or AppendNew first.
// Mind the parameter order: street comes before town here, while the table defines town before
// street.
void CTbZip::StoreAddress(const AnsiString& postcode, const AnsiString& county, const AnsiString& street,
                          const AnsiString& town) {
    PostCode->SetAsString(postcode);
    County->SetAsString(county);
    Street->SetAsString(street);
    Town->SetAsString(town);
    Post(false);
}

// A missing or NULL postcode ends here; the other fields may be missing and are then passed on as
// empty strings.
void CTbZip::UpdateFromAddress(TField* postcode, TField* county, TField* street, TField* town) {
    if (HasValue(postcode)) UpdateFromAddress(TextOf(postcode), TextOf(county), TextOf(street), TextOf(town));
}

void CTbZip::UpdateFromAddress(const AnsiString& postcode, const AnsiString& county, const AnsiString& street,
                               const AnsiString& town) {
    // The UpdatePostCodes setting switches this upkeep of the list on or off, here and in
    // AddIfUnknown.
    if (!GetINOP(UpdatePostCodes) || postcode.empty() || !DataSet()) return;
    // An unknown postcode is appended without a question. For a known one only the street is
    // compared, so a different town or county alone changes nothing, and the user is asked only
    // while AddressEditing is set.
    if (FindPostcode(postcode)) {
        if (!AddressEditing || Street->AsString() == street) return;
        if (!AskYN("The postcode is different from the one found in the postcode list. Would you like to "
                   "update the pickup list?"))
            return;
        // Edit works on the row FindPostcode left current, so nothing may move the cursor between
        // the search and this line.
        if (Edit(false)) StoreAddress(postcode, county, street, town);
    } else if (AppendNew(false)) {
        StoreAddress(postcode, county, street, town);
    }
}

// The quiet counterpart of UpdateFromAddress: it adds a postcode that is not in the list yet, but
// never asks and never alters a row that is already there.
void CTbZip::AddIfUnknown(TField* postcode, TField* county, TField* street, TField* town) {
    if (!GetINOP(UpdatePostCodes) || !HasValue(postcode) || !DataSet()) return;
    if (!FindPostcode(postcode->AsString()) && AppendNew(true)) StoreAddress(postcode, county, street, town);
}

// The answer tells which folder layout was found, 0 meaning none, in which case the path is left
// as it was. The two names differ in letter case alone, so where the file system ignores case the
// first test already finds both.
Byte CTbZip::FindOldFile(AnsiString& path) {
    if (!DMC || DMC->OldConfigDir.empty()) return 0;
    const AnsiString folder = AddSlash(DMC->OldConfigDir);
    if (Dat::TableExists(folder + "Postcodes/Postcodes")) {
        path = folder + "Postcodes/Postcodes";
        return 4;
    }
    if (Dat::TableExists(folder + "PostCodes/PostCodes")) {
        path = folder + "PostCodes/PostCodes";
        return 2;
    }
    return 0;
}

void CTbZip::ImportOldData() {
    AnsiString path;
    if (FindOldFile(path) == 0) return;
    // The last part of the path is the table name: a path ending in "Postcodes/Postcodes" gives
    // the table "Postcodes" in the folder "Postcodes".
    const AnsiString name = ExtractFileName(StringReplace(path, "\\", "/", rfReplaceAll));
    try {
        std::unique_ptr<TVANTORTable> older = OpenOlderTable(path, name);
        WnStat_Max(older->RecordCount() + 3);
        CopyRecords(older.get(), DataSet(), nullptr);
    } catch (const std::exception& e) {
        // The failure is reported instead of passed on, so the caller's import can go on with
        // other tables.
        DataDmNeighbour().ReportTableError("C-2100; Table: " + name, MessageOf(e));
    }
}

// ---------------------------------------------------------------------------------------------- XML lists

namespace {

// Used for the Subjects table and for its XML list alike. CopyRows pairs fields by name, so
// sharing the definition is what keeps the columns of both in step.
void DefineSubjectFields(TDataSet* ds) {
    New_TStringField(fkData, ds, "Course", "Course", 50);
    New_TStringField(fkData, ds, "Abbreviation", "Abbreviation Code", 4);
    New_TColorField(fkData, ds, "ColorBk", "ColorBk");
    New_TColorField(fkData, ds, "ColorTx", "ColorTx");
    New_TGraphicField(fkData, ds, "Icon", "Icon");
    New_TMemoField(fkData, ds, "Subject", "Subject", 0);
}

// The address size is a parameter because the table holds 200 characters and the XML list 100. An
// address of 150 characters therefore loses its last 50 when CopyRows writes it to the list.
void DefineTestCentreFields(TDataSet* ds, int addressSize) {
    New_TStringField(fkData, ds, "TestCentre", "Test Centre", 50);
    New_TStringField(fkData, ds, "Address", "Address", addressSize);
    New_TStringField(fkData, ds, "Tel", "Tel", 13);
    New_TStringField(fkData, ds, "Fax", "Fax", 13);
    New_TStringField(fkData, ds, "TestTime", "Test Time", 196);
    New_TMemoField(fkData, ds, "Comments", "Comments", 0);
}

// Loads the list's file from the folder, when one is given, and moves to the first row.
void StartList(TXMLTable& list, const AnsiString& folder) {
    // The dataset is created even without a folder, so that the list can be filled from a table,
    // as ExchangeXml does on export. The fields must be defined by then.
    list.CreateDataSet();
    if (folder.empty()) return;
    list.SetXmlPath(folder);
    if (list.LoadTable()) list.First();
}

// Copies every row of the source into the target, field by field of the same name; texts longer than
// the target's field are cut to its size. Answers the rows that could not be stored.
int CopyRows(TDataSet* source, TDataSet* target) {
    int bad = 0;
    // This moves the source's own cursor and leaves it at the end; a caller that cares about the
    // position has to restore it.
    for (source->First(); !source->Eof(); source->Next()) {
        try {
            target->Append();
            for (int i = 0; i < target->FieldCount(); ++i) {
                TField* to = target->Fields(i);
                TField* from = source->FindField(to->FieldName());
                // Columns the source lacks keep what the new row already has. Auto-increment
                // numbers are not copied, so the target gives its own and cannot clash with those
                // it already holds.
                if (!from || to->FieldKind() != fkData || dynamic_cast<TAutoIncField*>(to)) continue;
                if (from->IsNull()) {
                    // NULL is written explicitly, because the appended row may already carry
                    // defaults, such as the test times from OnNewRecord, that the source row does
                    // not have.
                    to->Clear();
                } else if (auto* blob = dynamic_cast<TBlobField*>(to)) {
                    // Memos and pictures are tested for before strings and go over whole, without
                    // the cut to the field's size.
                    blob->SetBlobData(from->AsString());
                } else if (dynamic_cast<TStringField*>(to)) {
                    to->SetAsString(from->AsString().substr(0, static_cast<std::size_t>(to->Size())));
                } else {
                    to->SetAsVariant(from->AsVariant());
                }
            }
            target->Post();
        } catch (const std::exception& e) {
            LastJixError = MessageOf(e);
            // Takes the target out of insert state, so the half-filled row is dropped and the next
            // Append starts afresh. One bad row does not end the copy.
            Dat::Cancel(target);
            ++bad;
        }
        // Rows that failed count as well, so the progress display still reaches its end.
        WnStat_AddPosition(1);
    }
    return bad;
}

// The XML list of a table: loaded into the table (rows appended) or written from it.
template <class TList>
bool ExchangeXml(TDataSet* table, const AnsiString& folder, bool import) {
    if (!table || !table->Active()) {
        LastJixError = "The table is not open";
        return false;
    }
    if (import) {
        // The empty folder keeps the constructor from loading the file, which is then read once,
        // by the LoadTable call below.
        TList list(nullptr, AnsiString());
        list.SetXmlPath(folder);
        if (!list.LoadTable()) return true; // a missing list adds nothing
        CopyRows(&list, table);
        list.Close();
        return true;
    }
    TList list(nullptr, AnsiString());
    list.SetXmlPath(folder);
    // CopyRows runs through the live table, so the position the user had is noted here and put
    // back after the copy.
    const TBookmark mark = table->GetBookmark();
    CopyRows(table, &list);
    if (!mark.empty() && table->BookmarkValid(mark)) table->GotoBookmark(mark);
    const bool saved = list.SaveTable();
    list.Close();
    return saved;
}

} // namespace

// File name and fields come first, because StartList creates the dataset from those fields and
// loads the file by that name.
TtbSubjects::TtbSubjects(TComponent* owner, const AnsiString& folder) : TXMLTable(owner) {
    SetXmlFname(SubjectsXmlFile);
    DefineSubjectFields(this);
    StartList(*this, folder);
}

// Same order as in TtbSubjects, and here the address is the shorter one of 100 characters.
TtbTestCentre::TtbTestCentre(TComponent* owner, const AnsiString& folder) : TXMLTable(owner) {
    SetXmlFname(TestCentresXmlFile);
    DefineTestCentreFields(this, 100);
    StartList(*this, folder);
}

// ---------------------------------------------------------------------------------------------- Subjects

CTbSub::CTbSub(TDataSource* dataSource) : CTbCommon(dataSource, "Subjects") {}

void CTbSub::DefineFields() {
    TDataSet* ds = DataSet();
    DefineSubjectFields(ds);
    // The shared definition returns no field pointers, so they are looked up by name. The casts
    // are unchecked: a field whose type changes in DefineSubjectFields needs its member and cast
    // changed here as well.
    Course = static_cast<TStringField*>(ds->FieldByName("Course"));
    Abbreviation = static_cast<TStringField*>(ds->FieldByName("Abbreviation"));
    ColorBk = static_cast<TColorField*>(ds->FieldByName("ColorBk"));
    ColorTx = static_cast<TColorField*>(ds->FieldByName("ColorTx"));
    Icon = static_cast<TGraphicField*>(ds->FieldByName("Icon"));
    Subject = static_cast<TMemoField*>(ds->FieldByName("Subject"));
}

// Starting colours for a course; code that appends a row with colours of its own, such as
// EnsureCourse, overwrites them.
void CTbSub::OnNewRecord(TDataSet* /*dataSet*/) {
    ColorBk->WAsColor(kNewCourseBackground);
    ColorTx->WAsColor(0);
}

void CTbSub::BeforePost(TDataSet* dataSet) {
    CTbCommon::BeforePost(dataSet);
    if (Trim(Course->AsString()).empty()) Course->SetAsString("[No Name]");
    if (!Subject->IsNull()) {
        TStringList lines;
        lines.SetText(Subject->AsString());
        // Runs backwards, since deleting a line shifts those after it, and going forwards would
        // skip the line that moves up.
        for (int i = lines.Count() - 1; i >= 0; --i)
            if (Trim(lines[i]).empty()) lines.Delete(i);
        Subject->SetAsString(lines.Text());
    }
}

// Works on two places, the memory list and the table. A course the memory list already has keeps
// its colours and just gets the abbreviation set; one already in the table is left untouched. The
// cursor ends up elsewhere, so LoadMemoryLists restores it afterwards.
void CTbSub::EnsureCourse(const AnsiString& course, const AnsiString& abbreviation, TColor text,
                          TColor background) {
    if (TMiniDiary* diary = Diary(); diary && diary->RHiliteList()) {
        THiliteList* hilites = diary->RHiliteList();
        if (THilite* hilite = hilites->FindHilite(course))
            hilite->Abbreviation = abbreviation;
        else
            hilites->AddHilite(course, new THilite(abbreviation, background, text));
    }
    TDataSet* ds = DataSet();
    // With the table closed, the memory list has still been brought up to date.
    if (!ds || !ds->Active()) return;
    for (ds->First(); !ds->Eof(); ds->Next())
        if (Course->AsString() == course) return;
    AppendRow([&] {
        Course->SetAsString(course);
        Abbreviation->SetAsString(abbreviation);
        ColorBk->WAsColor(background);
        ColorTx->WAsColor(text);
    });
}

void CTbSub::LoadMemoryLists() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    TMiniDiary* diary = Diary();
    THiliteList* hilites = diary ? diary->RHiliteList() : nullptr;
    TStrings* courses = diary ? diary->RCourseList() : nullptr;
    // Both lists are emptied together, because the entries of the course list carry icon pointers
    // obtained from the hilites.
    if (hilites) hilites->Clear();
    if (courses) courses->Clear();
    // Noted before the loop and before EnsureCourse, as both move the cursor.
    const TBookmark mark = ds->GetBookmark();
    if (hilites) {
        // Keeps bound controls from following the cursor through the whole table.
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            auto* hilite = new THilite(Icon);
            hilite->Abbreviation = Abbreviation->AsString();
            hilite->Background = ColorBk->RAsColor();
            hilite->Text = ColorTx->RAsColor();
            hilite->Subjects.SetText(Subject->AsString());
            const AnsiString course = Course->AsString();
            TBitmap* icon = hilite->Icon();
            hilites->AddHilite(course, hilite);
            // The built-in courses get a hilite like the others, but do not appear among the
            // courses on offer.
            if (courses && course != "Default" && course != "DNB" && course != "TEST")
                courses->AddObject(course, static_cast<TObject*>(icon));
        }
        ds->EnableControls();
    }
    // Comes after the rows, so that a built-in course stored in the table keeps its stored colours
    // and EnsureCourse adds just what is missing. It also runs without a diary, and then completes
    // the table alone.
    for (const TBuiltInCourse& builtIn : kBuiltInCourses)
        EnsureCourse(builtIn.Course, builtIn.Abbreviation, builtIn.Text, builtIn.Background);
    RestorePosition(mark);
}

// The XML list in the configuration folder is preferred to "Courses.DB" in the data folder. The
// number tells the caller which was found, and 0 leaves the path untouched.
Byte CTbSub::FindOldFile(AnsiString& path) {
    if (!DMC) return 0;
    if (!DMC->OldConfigDir.empty() && FileExists(AddSlash(DMC->OldConfigDir) + SubjectsXmlFile)) {
        path = AddSlash(DMC->OldConfigDir) + SubjectsXmlFile;
        return 4;
    }
    if (!DMC->OldDataDir.empty() && FileExists(AddSlash(DMC->OldDataDir) + "Courses.DB")) {
        path = AddSlash(DMC->OldDataDir) + "Courses.DB";
        return 1;
    }
    return 0;
}

void CTbSub::ImportOldData() {
    AnsiString path;
    if (FindOldFile(path) == 4) {
        TtbSubjects older(nullptr, DMC->OldConfigDir);
        // Changed in the loaded list before the copy, so the row reaches the table with the new
        // background. A list that did not load is not active and is passed over.
        if (older.Active() && older.Locate("Course", Variant(AnsiString("Default")), TLocateOptions())) {
            older.Edit();
            older.FieldByName("ColorBk")->SetAsInteger(static_cast<Integer>(kOlderDefaultBackground));
            older.Post();
        }
        WnStat_Max(older.RecordCount() + 3);
        if (older.Active()) CopyRows(&older, DataSet());
    }
    // Runs even when nothing was found to import, and so puts the built-in courses into an empty
    // table.
    LoadMemoryLists();
}

// Despite the name, the format is the XML list, read from or written to the given folder.
bool CTbSub::CsvExchange(const AnsiString& folder, bool import) {
    return ExchangeXml<TtbSubjects>(DataSet(), folder, import);
}

// ---------------------------------------------------------------------------------------------- TestCentres

CTbTst::CTbTst(TDataSource* dataSource) : CTbCommon(dataSource, "TestCentres") {}

void CTbTst::DefineFields() {
    TDataSet* ds = DataSet();
    // The table takes addresses of up to 200 characters, twice what its XML list holds. The
    // pointers are then fetched by name, with casts that must match DefineTestCentreFields.
    DefineTestCentreFields(ds, 200);
    TestCentre = static_cast<TStringField*>(ds->FieldByName("TestCentre"));
    Address = static_cast<TStringField*>(ds->FieldByName("Address"));
    Tel = static_cast<TStringField*>(ds->FieldByName("Tel"));
    Fax = static_cast<TStringField*>(ds->FieldByName("Fax"));
    TestTime = static_cast<TStringField*>(ds->FieldByName("TestTime"));
    Comments = static_cast<TMemoField*>(ds->FieldByName("Comments"));
}

// A new centre starts with the default times, so ImportOldData need not set them for its "Default"
// row.
void CTbTst::OnNewRecord(TDataSet* /*dataSet*/) {
    TestTime->SetAsString(DefaultTestTimes);
}

void CTbTst::BeforePost(TDataSet* dataSet) {
    CTbCommon::BeforePost(dataSet);
    AnsiString name = Trim(TestCentre->AsString());
    // Must come before the capital is set, which needs a first character. "leeds" is stored as
    // "Leeds".
    if (name.empty()) name = "[No Name]";
    name[0] = UpperCase(name.substr(0, 1))[0];
    TestCentre->SetAsString(name);
}

void CTbTst::LoadMemoryLists() {
    TDataSet* ds = DataSet();
    TMiniDiary* diary = Diary();
    TTestCentreList* centres = diary ? diary->RTestCntrList() : nullptr;
    // The times are loaded for the diary's list alone, so without a diary there is nothing to do.
    if (!ds || !ds->Active() || !centres) return;
    centres->Clear();
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        centres->AddCentre(TestCentre->AsString(), TestTime->AsString());
    ds->EnableControls();
    // The diary is never left with an empty list. This entry exists in memory only; the table gets
    // no row from it.
    if (centres->Count() == 0) centres->AddCentre("Default", DefaultTestTimes);
    RestorePosition(mark);
}

// On success the centre's row is current, ready for AddTestTime or DeleteTestTime. After a failed
// search the cursor stands at the end of the table, not where it was.
bool CTbTst::LocateTestCentre(const AnsiString& name) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    // Names are compared exactly, letter case included: "Leeds" and "LEEDS" are two centres.
    if (ds->Locate("TestCentre", Variant(name), TLocateOptions()) && TestCentre->AsString() == name) return true;
    // Locate is just the quick way. If it finds nothing, or a name that is not identical, this
    // pass through the table decides.
    for (ds->First(); !ds->Eof(); ds->Next())
        if (TestCentre->AsString() == name) return true;
    return false;
}

namespace {

// The test times of a centre as sorted lines.
void SortTimes(TStringList& lines) {
    // Plain text order is also time order as long as hours have two digits: "09:30" sorts before
    // "10:05", while "9:30" would come after it.
    lines.CustomSort([](TStringList& list, int a, int b) { return CompareStr(list[a], list[b]); });
}

} // namespace

// Works on the current centre. The answer is the position of the time in the sorted list, or -1
// when the table is closed or the time is out of range.
int CTbTst::AddTestTime(int minutes) {
    if (!DataSet() || !DataSet()->Active()) return -1;
    // Minutes since midnight; the last valid value, 1439, is 23 * 60 + 59.
    if (minutes < 0 || minutes > 1439) {
        StopMsg("Time is invalid");
        return -1;
    }
    // Always "hh:mm" with a colon: the diary reads the times with ":" whatever the locale's separator.
    const auto two = [](int n) { return AnsiString(n < 10 ? "0" : "") + IntToStr(n); };
    // 545 minutes, for example, give 9 hours and 5 minutes, hence "09:05".
    const AnsiString time = two(minutes / 60) + ":" + two(minutes % 60);
    TStringList lines;
    lines.SetText(TestTime->AsString());
    bool present = false;
    // A time already in the list is not added twice; the row is then not edited and the existing
    // position is returned.
    for (int i = 0; i < lines.Count() && !present; ++i)
        present = SameText(lines[i], time);
    if (!present) {
        lines.Add(time);
        SortTimes(lines);
        if (Edit(false)) {
            TestTime->SetAsString(lines.Text());
            Post(false);
        }
    }
    // Sorting may have moved the new line away from the end, so its position is looked up afresh.
    for (int i = 0; i < lines.Count(); ++i)
        if (SameText(lines[i], time)) return i;
    return -1;
}

int CTbTst::DeleteTestTime(const AnsiString& timeText) {
    if (!DataSet() || !DataSet()->Active()) return -1;
    TStringList lines;
    lines.SetText(TestTime->AsString());
    int index = -1;
    for (int i = 0; i < lines.Count() && index < 0; ++i)
        if (lines[i] == timeText) index = i;
    // Leaves before Edit, so an unknown time does not touch the row.
    if (index < 0) return -1;
    lines.Delete(index);
    SortTimes(lines);
    if (Edit(false)) {
        TestTime->SetAsString(lines.Text());
        Post(false);
    }
    // The position the time had before it was removed. If the list was sorted already, the time
    // that followed it now stands there.
    return index;
}

// Works like the search for old courses: the XML list first, then the older table file, 0 if
// neither exists.
Byte CTbTst::FindOldFile(AnsiString& path) {
    if (!DMC) return 0;
    if (!DMC->OldConfigDir.empty() && FileExists(AddSlash(DMC->OldConfigDir) + TestCentresXmlFile)) {
        path = AddSlash(DMC->OldConfigDir) + TestCentresXmlFile;
        return 4;
    }
    if (!DMC->OldDataDir.empty() && FileExists(AddSlash(DMC->OldDataDir) + "TestCntr.DB")) {
        path = AddSlash(DMC->OldDataDir) + "TestCntr.DB";
        return 1;
    }
    return 0;
}

void CTbTst::ImportOldData() {
    AnsiString path;
    TDataSet* ds = DataSet();
    if (FindOldFile(path) == 4) {
        TtbTestCentre older(nullptr, DMC->OldConfigDir);
        WnStat_Max(older.RecordCount() + 3);
        if (older.Active()) CopyRows(&older, ds);
    }
    // Covers both an import that found nothing and one that stored nothing. The table gets one
    // centre, with its times coming from OnNewRecord.
    if (ds && ds->Active() && ds->IsEmpty()) {
        if (!AppendRow([this] { TestCentre->SetAsString("Default"); }))
            DataDmNeighbour().ReportTableError("C-6100", LastJixError);
    }
    LoadMemoryLists();
}

// Reads or writes the XML list, as for the courses, whatever the name says.
bool CTbTst::CsvExchange(const AnsiString& folder, bool import) {
    return ExchangeXml<TtbTestCentre>(DataSet(), folder, import);
}
