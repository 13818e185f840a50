// Postcode rates and hour discounts: the in-memory lists every booking and invoice asks, and the four
// common tables that keep them.

#include <algorithm>
#include <memory>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_common.h"
#include "data/dm_seam.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_status.h"

namespace {

// Rate lines are written and read with "." whatever the computer's settings.
const TFormatSettings& LineFormat() {
    // Built once on the first call and shared afterwards. Only the separators differ from the
    // British settings, and dropping the thousands separator keeps a rate such as 1234.5 in the
    // plain form 1234.50 that ReadRateText can read back.
    static const TFormatSettings settings = [] {
        TFormatSettings s = TFormatSettings::EnglishGB();
        s.DecimalSeparator = '.';
        s.ThousandSeparator = '\0';
        return s;
    }();
    return settings;
}

// The characters that fence the six rates of a line. The rate of kind k stands between entry k and
// entry k + 1, so one more delimiter than kinds is needed. AB1 with six rates reads
// "AB1=24.00(26.00)65.00[75.00]26.00<27.00>", where kind 2 is the 65.00 between ")" and "[". The
// order is part of the stored line format: changing it makes existing lines unreadable.
constexpr std::array<char, RateKinds + 1> kDelimiters{'=', '(', ')', '[', ']', '<', '>'};

// The text between the first open after the key and the next close; empty when either is missing.
AnsiString Between(const AnsiString& line, char open, char close) {
    const std::size_t key = line.find('=');
    if (key == AnsiString::npos) return AnsiString();
    // The search starts on the "=" itself, not after it, because "=" is also the opening delimiter
    // of kind 0. Starting one character later would lose the first rate of every line.
    const std::size_t from = line.find(open, key);
    if (from == AnsiString::npos) return AnsiString();
    const std::size_t to = line.find(close, from + 1);
    if (to == AnsiString::npos) return AnsiString();
    return line.substr(from + 1, to - from - 1);
}

bool IsWeekend(TDateTime date) {
    const Word day = DayOfWeek(date); // Sunday 1 .. Saturday 7
    return day == 1 || day == 7;
}

// Passes on the text that the failed table call left in LastJixError, so call it before anything
// else overwrites that text.
void ReportError(const AnsiString& code) {
    DataDmNeighbour().ReportTableError(code, LastJixError);
}

} // namespace

AnsiString RateText(Currency value) {
    return Format(LineFormat(), "%.2f", {value});
}

// Accepts a comma as the decimal sign, so "24,50" reads as 24.50. A comma is therefore not usable
// for thousands: "1,234.50" turns into "1.234.50", with two points. Blank text answers false
// before value is touched.
bool ReadRateText(const AnsiString& text, Currency& value) {
    AnsiString s = Trim(text);
    if (s.empty()) return false;
    std::replace(s.begin(), s.end(), ',', '.');
    return TryStrToCurr(s, value, LineFormat());
}

// ---------------------------------------------------------------------------------------------- TRates

TRates::TRates(const AnsiString& fileName) : TStr2List('='), fFileName(fileName) {
    // Lookups go through Find, which needs the sorted order, and case is ignored so that "ab1"
    // finds "AB1".
    SetSorted(true);
    SetDuplicates(dupIgnore);
    SetCaseSensitive(false);
    if (SameText(fileName, RatesManuFile))
        Defaults = {Currency(23), Currency(25), Currency(60), Currency(70), Currency(25), Currency(26)};
    else
        Defaults = {Currency(24), Currency(26), Currency(65), Currency(75), Currency(26), Currency(27)};
}

// OpenOf and CloseOf turn a kind into its pair of delimiters. The closing one of a kind is the
// opening one of the next, hence the extra last entry in kDelimiters.
char TRates::OpenOf(TRateKind kind) {
    return kDelimiters[kind];
}

char TRates::CloseOf(TRateKind kind) {
    return kDelimiters[kind + 1];
}

// Looks for the part of the postcode before the space, then once more without its trailing digits.
// "AB12 3CD" tries "AB12" and then "AB"; "AB1" is not tried, since the digits go all together. The
// argument is also a result: it comes back as the list's key that matched, or as PostcodeNotFound
// together with the default rate. Callers that still need the full postcode must pass a copy.
Currency TRates::FindRate(AnsiString& postcode, char open, char close, Currency def) {
    AnsiString key = Trim(GetBefore(postcode, ' '));
    int index = 0;
    if (!key.empty() && !Find(key, index)) {
        while (!key.empty() && key.back() >= '0' && key.back() <= '9')
            key.pop_back();
        // An empty key marks "not found" from here on. It arises from blank input, from a key of
        // digits alone, and from a failed second search; "W1A" ends in a letter, so its second
        // search is the same as the first.
        if (key.empty() || !Find(key, index)) key.clear();
    }
    if (key.empty()) {
        postcode = PostcodeNotFound;
        return def;
    }
    postcode = PostcodeAt(index);
    return RateAt(index, open, close, def);
}

Currency TRates::FindRate(AnsiString& postcode, TRateKind kind) {
    return FindRate(postcode, OpenOf(kind), CloseOf(kind), Defaults[kind]);
}

// Relies on each weekend kind following its midweek kind directly in TRateKind. A Saturday lesson
// takes rkLesnMidweek + 1, which is rkLesnWeekend; a new kind placed between the two would
// silently price weekends wrongly.
Currency TRates::ByDay(AnsiString& postcode, TDateTime date, TRateKind midweek) {
    return FindRate(postcode, IsWeekend(date) ? TRateKind(midweek + 1) : midweek);
}

// Like the lookups below, this overwrites postcode with the matched key or PostcodeNotFound.
Currency TRates::LessonRate(AnsiString& postcode, TDateTime date) {
    return ByDay(postcode, date, rkLesnMidweek);
}
Currency TRates::TestRate(AnsiString& postcode, TDateTime date) {
    return ByDay(postcode, date, rkTestMidweek);
}
Currency TRates::PlusRate(AnsiString& postcode, TDateTime date) {
    return ByDay(postcode, date, rkPlusMidweek);
}
// The Midweek and Weekend lookups fix the kind themselves, for callers that want one particular
// rate whatever the date.
Currency TRates::LessonMidweek(AnsiString& postcode) {
    return FindRate(postcode, rkLesnMidweek);
}
Currency TRates::LessonWeekend(AnsiString& postcode) {
    return FindRate(postcode, rkLesnWeekend);
}
Currency TRates::TestMidweek(AnsiString& postcode) {
    return FindRate(postcode, rkTestMidweek);
}
Currency TRates::TestWeekend(AnsiString& postcode) {
    return FindRate(postcode, rkTestWeekend);
}
Currency TRates::PlusMidweek(AnsiString& postcode) {
    return FindRate(postcode, rkPlusMidweek);
}
Currency TRates::PlusWeekend(AnsiString& postcode) {
    return FindRate(postcode, rkPlusWeekend);
}

AnsiString TRates::PostcodeAt(int index) const {
    return rStrings1(index);
}

// A rate that is missing or does not read gives def for that kind alone; the other rates of the
// same line still count.
Currency TRates::RateAt(int index, char open, char close, Currency def) const {
    Currency value;
    return ReadRateText(Between(Strings(index), open, close), value) ? value : def;
}

Currency TRates::RateAt(int index, TRateKind kind) const {
    return RateAt(index, OpenOf(kind), CloseOf(kind), Defaults[kind]);
}

// Builds the value part of a line, which RateAt later takes apart again. The "=" before the first
// rate is the separator of the list, so the loop adds a delimiter only from the second rate on.
// Rates are kept with two decimals.
void TRates::AddPostcode(const AnsiString& postcode, const TSixRates& rates) {
    AnsiString value;
    for (int kind = 0; kind < RateKinds; ++kind) {
        if (kind > 0) value += kDelimiters[kind];
        value += RateText(rates[kind]);
    }
    // Without this closing ">" Between would find no end for the sixth rate, and the Pass Plus
    // weekend rate would always fall back to its default.
    value += kDelimiters[RateKinds];
    Add2(postcode, value);
}

namespace {

// The exported form uses one separator throughout, as in
// "AB1=24.00|26.00|65.00|75.00|26.00|27.00", so it cannot be read back by RateAt, which expects
// the delimiters of kDelimiters.
AnsiString ExportLine(const AnsiString& key, const TSixRates& rates) {
    AnsiString line = key + "=";
    for (int kind = 0; kind < RateKinds; ++kind) {
        if (kind > 0) line += '|';
        line += RateText(rates[kind]);
    }
    return line;
}

} // namespace

// Goes through RateAt, so a gap in a stored line is exported as the default rate and each exported
// line carries six values.
void TRates::ExportList(TStrings& list) const {
    list.Clear();
    for (int i = 0; i < Count(); ++i) {
        TSixRates rates;
        for (int kind = 0; kind < RateKinds; ++kind)
            rates[kind] = RateAt(i, TRateKind(kind));
        list.Add(ExportLine(PostcodeAt(i), rates));
    }
}

// Adds to the list without clearing it, whereas ExportList clears first. To have both in one list,
// call ExportList before this.
void TRates::ExportDefaults(TStrings& list, const AnsiString& key) const {
    list.Add(ExportLine(key, Defaults));
}

// ---------------------------------------------------------------------------------------------- TDiscount

Currency TDiscount::GetDiscount(int minutes) const {
    // Walks from the longest entry down and takes the first one the length reaches. With entries
    // 60=1.00 and 120=2.00, 90 minutes gives 1.00, 120 gives 2.00 and 30 gives zero. The entries
    // must be in ascending order, as LoadFromList leaves them; of two equal lengths the one loaded
    // later wins.
    for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it)
        if (it->Minutes <= minutes) return it->Discount;
    return Currency();
}

// Replaces all entries with the lines given, each "minutes=discount". A line is dropped only when
// it is blank: a length that does not read counts as 600 minutes, and a discount that does not
// read counts as zero.
void TDiscount::LoadFromList(const TStrings& list) {
    fEntries.clear();
    for (int i = 0; i < list.Count(); ++i) {
        const AnsiString line = list.Strings(i);
        if (Trim(line).empty()) continue;
        TDiscountEntry entry;
        entry.Minutes = StrToIntDef(Trim(GetBefore(line, '=')), 600);
        if (!ReadRateText(GetAfter(line, '='), entry.Discount)) entry.Discount = Currency();
        fEntries.push_back(entry);
    }
    // Ascending length; equal lengths keep their order.
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const TDiscountEntry& a, const TDiscountEntry& b) { return a.Minutes < b.Minutes; });
}

bool TDiscount::LoadFromFolder(const AnsiString& folder) {
    const AnsiString file = AddSlash(folder) + fFileName;
    // With no file the entries already in memory stay as they are.
    if (!FileExists(file)) return false;
    TStringList lines;
    lines.LoadFromFile(file);
    LoadFromList(lines);
    return true;
}

void TDiscount::ExportList(TStrings& list) const {
    std::vector<AnsiString> lines;
    for (const TDiscountEntry& entry : fEntries)
        lines.push_back(Format(LineFormat(), "%d=%s", {entry.Minutes, RateText(entry.Discount)}));
    // Sorts the finished lines as text, not by length, so "120=2.00" comes before "60=1.00".
    // LoadFromList sorts by number again when it reads them.
    std::sort(lines.begin(), lines.end());
    list.Clear();
    for (const AnsiString& line : lines)
        list.Add(line);
}

// ---------------------------------------------------------------------------------------------- CTbRates

namespace {

// The order must match the rate kinds, because the position is the kind. The names serve twice: as
// fields of the rates tables and as keys that ImportOldData reads from the old defaults file, so
// renaming one affects both.
const std::array<const char*, RateKinds> kRateFields{"Lesn_Midweek", "Lesn_Weekend", "Test_Midweek",
                                                     "Test_Weekend", "Plus_Midweek", "Plus_Weekend"};
const std::array<const char*, RateKinds> kRateLabels{"Lesson Midweek Rate", "Lesson Weekend Rate",
                                                     "Test Midweek Rate",   "Test Weekend Rate",
                                                     "Pass Plus Midweek Rate", "Pass Plus Weekend Rate"};

} // namespace

// The initialiser of List reads Manual. Members are initialised in the order the class declares
// them, so Manual has to be declared before List.
CTbRates::CTbRates(TDataSource* dataSource, const AnsiString& fileName)
    : CTbCommon(dataSource, fileName), Manual(SameText(fileName, RatesManuFile)),
      List(Manual ? RatesManu : RatesAuto) {}

void CTbRates::DefineFields() {
    TDataSet* ds = DataSet();
    Postcode = New_TStringField(fkData, ds, "Postcode", "Postcode", 10);
    for (int kind = 0; kind < RateKinds; ++kind)
        Rates[kind] = New_TCurrencyField(fkData, ds, kRateFields[kind], kRateLabels[kind], 0, 9999);
    // One row per postcode, with "ab1" and "AB1" counting as the same.
    Dat::AddIndexDefs(ds, "Index1", "Postcode", TIndexOptions{ixPrimary, ixUnique, ixCaseInsensitive});
}

void CTbRates::DefineCalcFields() {
    TDataSet* ds = DataSet();
    County = New_TStringField(fkLookup, ds, "County", "County", 30);
    Town = New_TStringField(fkLookup, ds, "Town", "Town", 30);
    // The two lookup fields get their source only when the postcode table already has its dataset,
    // so that table has to be set up before this one.
    if (TbZip && TbZip->DataSet()) {
        SetLookupField(TbZip->DataSet(), County, "PostCode", "Postcode", "County");
        SetLookupField(TbZip->DataSet(), Town, "PostCode", "Postcode", "Town");
    }
}

void CTbRates::BeforePost(TDataSet* dataSet) {
    CTbCommon::BeforePost(dataSet);
    // Stored postcodes are in capitals. This also applies to the default row, and LoadMemoryLists
    // searches for DefaultRatesKey without any locate options, so that constant should stay in
    // capitals too.
    Postcode->SetAsString(UpperCase(Postcode->AsString()));
}

// The default row holds the rates for unlisted postcodes, so its deletion is stopped by an
// exception before the common handler runs. The reason is left in LastJixError even when a silent
// table shows no message.
void CTbRates::BeforeDelete(TDataSet* dataSet) {
    if (SameText(Postcode->AsString(), DefaultRatesKey)) {
        LastJixError = "Cannot delete (DEFAULT) record";
        if (!Silent()) Exclaim(LastJixError);
        throw EAbort(LastJixError);
    }
    CTbCommon::BeforeDelete(dataSet);
}

// A new row starts with the current default rates. AddDefaultRow depends on this, as it sets
// nothing but the key.
void CTbRates::OnNewRecord(TDataSet* /*dataSet*/) {
    if (!List) return;
    for (int kind = 0; kind < RateKinds; ++kind)
        Rates[kind]->SetAsCurrency(List->Defaults[kind]);
}

void CTbRates::AddDefaultRow() {
    const bool ok = AppendRow([this] { Postcode->SetAsString(DefaultRatesKey); });
    if (!ok) ReportError("C-3110");
}

// Rebuilds the list that bookings ask from the table's rows. An inactive table leaves the list as
// it was. The default row is created if it is missing, and its rates go to Defaults instead of the
// list, so its key never matches as a postcode and ExportList leaves it out.
void CTbRates::LoadMemoryLists() {
    TDataSet* ds = DataSet();
    if (!List || !ds || !ds->Active()) return;
    List->Clear();
    if (!ds->Locate("Postcode", Variant(AnsiString(DefaultRatesKey)), TLocateOptions())) AddDefaultRow();
    const TBookmark mark = ds->GetBookmark();
    // Keeps bound controls from following the cursor through the whole table during the scan.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TSixRates rates;
        for (int kind = 0; kind < RateKinds; ++kind)
            rates[kind] = Rates[kind]->AsCurrency();
        const AnsiString key = Postcode->AsString();
        if (SameText(key, DefaultRatesKey))
            List->Defaults = rates;
        else
            List->AddPostcode(key, rates);
    }
    ds->EnableControls();
    RestorePosition(mark);
}

// The path is filled in even when the answer is 0 because the file does not exist; only 4 means
// that it can be loaded.
Byte CTbRates::FindOldFile(AnsiString& path) {
    if (!DMC || DMC->OldConfigDir.empty() || !List) return 0;
    path = AddSlash(DMC->OldConfigDir) + List->FileName();
    return FileExists(path) ? 4 : 0;
}

// Reads the old file into the memory list, copies it row by row into the table and finally reloads
// the list from the table. The reload runs without an old file too, which gives a new table its
// default row.
void CTbRates::ImportOldData() {
    AnsiString path;
    if (FindOldFile(path) == 4 && List) {
        List->Clear();
        List->LoadFromFile(path);
        AnsiString defaultsPath;
        if (TbDef && TbDef->FindOldFile(defaultsPath) > 0) {
            TNetIniFile ini(defaultsPath);
            const AnsiString section = Manual ? "manu" : "auto";
            // A key absent from the old file keeps the default in force so far. This must come
            // before AddDefaultRow, whose rates are taken from Defaults, and before the rows
            // below, where RateAt fills gaps from the same values.
            for (int kind = 0; kind < RateKinds; ++kind)
                List->Defaults[kind] = ini.rMoney(section, kRateFields[kind], List->Defaults[kind]);
        }
        AddDefaultRow();
        WnStat_Max(List->Count() + 4);
        WnStat_AddPosition(1);
        for (int i = 0; i < List->Count(); ++i) {
            AppendRow([this, i] {
                Postcode->SetAsString(List->PostcodeAt(i));
                for (int kind = 0; kind < RateKinds; ++kind)
                    Rates[kind]->SetAsCurrency(List->RateAt(i, TRateKind(kind)));
            });
            WnStat_AddPosition(1);
        }
    }
    LoadMemoryLists();
}

// ---------------------------------------------------------------------------------------------- CTbDiscount

CTbDiscount::CTbDiscount(TDataSource* dataSource, const AnsiString& fileName)
    : CTbCommon(dataSource, fileName), List(SameText(fileName, DiscountLesnFile) ? Discount_Lesn : Discount_Plus) {}

void CTbDiscount::DefineFields() {
    TDataSet* ds = DataSet();
    // The field's integer value is minutes: 5940 is 99 hours.
    Hours = New_THMTimeField(fkData, ds, "Hours", "Hours", 0, 5940);
    Discount = New_TCurrencyField(fkData, ds, "Discount", "Discount", 0, 9999);
    // Lengths are unique here, while the memory list allows equal ones.
    Dat::AddIndexDefs(ds, "Index1", "Hours", TIndexOptions{ixPrimary, ixUnique});
}

void CTbDiscount::OnNewRecord(TDataSet* /*dataSet*/) {
    Discount->SetAsCurrency(Currency(1));
}

// Turns the rows into text lines such as "120=1.50" and hands them to LoadFromList, so table and
// file share one parser and one sort. The old entries are replaced only after the scan is
// complete.
void CTbDiscount::LoadMemoryLists() {
    TDataSet* ds = DataSet();
    if (!List || !ds || !ds->Active()) return;
    const TBookmark mark = ds->GetBookmark();
    TStringList lines;
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        lines.Add(Format(LineFormat(), "%d=%s", {Hours->AsInteger(), RateText(Discount->AsCurrency())}));
    ds->EnableControls();
    List->LoadFromList(lines);
    RestorePosition(mark);
}

Byte CTbDiscount::FindOldFile(AnsiString& path) {
    if (!DMC || DMC->OldConfigDir.empty() || !List) return 0;
    path = AddSlash(DMC->OldConfigDir) + List->FileName();
    return FileExists(path) ? 4 : 0;
}

void CTbDiscount::ImportOldData() {
    AnsiString path;
    // LoadFromFolder fills the memory list, which then serves as the source of the new rows. As in
    // the rates import, the final reload makes the list agree with what the table really holds.
    if (FindOldFile(path) == 4 && List && List->LoadFromFolder(DMC->OldConfigDir)) {
        WnStat_Max(List->Count() + 3);
        for (int i = 0; i < List->Count(); ++i) {
            const TDiscountEntry entry = List->Item(i);
            AppendRow([this, entry] {
                Hours->SetAsInteger(entry.Minutes);
                Discount->SetAsCurrency(entry.Discount);
            });
            WnStat_AddPosition(1);
        }
    }
    LoadMemoryLists();
}

// ---------------------------------------------------------------------------------------------- diary context

Currency TCommonDataDm::PostcodeRate(TRateKind kind, bool automatic, const AnsiString& postcode, TDateTime date) {
    static TRates builtInManual(RatesManuFile);
    static TRates builtInAutomatic(RatesAutoFile);
    TRates* rates = automatic ? RatesAuto : RatesManu;
    if (!rates) rates = automatic ? &builtInAutomatic : &builtInManual;
    // The rate lookups overwrite their postcode argument, so they get a copy and the caller's text
    // stays whole.
    AnsiString found = postcode;
    switch (kind) {
    case rkPassPlus:
        return rates->PlusRate(found, date);
    case rkTest:
        return rates->TestRate(found, date);
    default:
        return rates->LessonRate(found, date);
    }
}

Currency TCommonDataDm::DiscountPercent(bool passPlus, int minutes) {
    TDiscount* discount = passPlus ? Discount_Plus : Discount_Lesn;
    // A missing list means no discount, not an error.
    return discount ? discount->GetDiscount(minutes) : Currency();
}

void TCommonDataDm::LearnAddress(const AnsiString& postcode, const AnsiString& county, const AnsiString& street,
                                 const AnsiString& town) {
    if (TbZip) TbZip->UpdateFromAddress(postcode, county, street, town);
}
