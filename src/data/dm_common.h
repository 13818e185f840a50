#pragma once
// The common tables: nine tables that every diary of an installation shares (postcodes, courses, test
// centres, mail accounts, named defaults, postcode rates for manual and automatic cars, hour discounts
// for lessons and Pass Plus courses), kept in the common tables database. The module TDMC owns the nine
// table objects and the data sources through which windows show them; each table keeps the in-memory
// lists that bookings, invoices and the mail sender read, so that lookups never touch the database.
//
// A common table is closed except while an operation has it open, while a window shows it, or (for
// Postcodes) from the common-tables check at diary open on. Everything runs on the main thread.

#include <array>
#include <functional>
#include <vector>

#include "data/dm_seam.h"
#include "data/dm_tables.h"
#include "engine/access/vantor_table.h"
#include "platform/rtl/colors.h"
#include "foundation/fn_strlists.h"
#include "foundation/xmltable.h"
#include "platform/rtl/currency.h"

class TAutoIncField;
class TBooleanField;
class TColorField;
class TCurrencyField;
class TDataSource;
class TEnumField;
class TGraphicField;
class THMTimeField;
class TIntegerField;
class TMemoField;
class TStringField;

// ------------------------------------------------------------------------------------ rates in memory

// The six rates of a postcode, always in this order.
enum TRateKind { rkLesnMidweek, rkLesnWeekend, rkTestMidweek, rkTestWeekend, rkPlusMidweek, rkPlusWeekend };
constexpr int RateKinds = 6;
using TSixRates = std::array<Currency, RateKinds>;

// The file names of the four lists (the older installations' files of the same names).
inline constexpr const char* RatesManuFile = "rates-postcode-manual.ini";
inline constexpr const char* RatesAutoFile = "rates-postcode-automatic.ini";
inline constexpr const char* DiscountLesnFile = "rates-discount-lesson.ini";
inline constexpr const char* DiscountPlusFile = "rates-discount-passplus.ini";
inline constexpr const char* DefaultRatesKey = "(DEFAULT)";
inline constexpr const char* PostcodeNotFound = "Not found";

// Money as the rate lines write it: two decimals with "." whatever the computer's settings, because the
// lines travel to other computers.
AnsiString RateText(Currency value);
// A rate line's value: "." or "," as the decimal separator, read exactly; false for an empty or
// unreadable text.
bool ReadRateText(const AnsiString& text, Currency& value);

// Postcode rates: lines "key=r1(r2)r3[r4]r5<r6>" sorted by key without letter case, a key present once,
// and the six default rates for every postcode that is not listed.
class TRates : public TStr2List {
public:
    // The defaults by the file name: 23, 25, 60, 70, 25, 26 for the manual list, else 24, 26, 65, 75, 26, 27.
    explicit TRates(const AnsiString& fileName);

    const AnsiString& FileName() const { return fFileName; }
    TSixRates Defaults;

    // The weekday rate on Monday to Friday, the weekend rate on Saturday and Sunday. The postcode is
    // in-out: it ends as the key that was found, or "Not found".
    Currency LessonRate(AnsiString& postcode, TDateTime date);
    Currency TestRate(AnsiString& postcode, TDateTime date);
    Currency PlusRate(AnsiString& postcode, TDateTime date);
    Currency LessonMidweek(AnsiString& postcode);
    Currency LessonWeekend(AnsiString& postcode);
    Currency TestMidweek(AnsiString& postcode);
    Currency TestWeekend(AnsiString& postcode);
    Currency PlusMidweek(AnsiString& postcode);
    Currency PlusWeekend(AnsiString& postcode);
    // One rate of a postcode: the part before the first blank, trimmed, is looked up whole, then with its
    // trailing digits removed (AB12 then AB); unlisted or empty gives the default and "Not found".
    Currency FindRate(AnsiString& postcode, char open, char close, Currency def);
    // One rate of a postcode by kind, with its default.
    Currency FindRate(AnsiString& postcode, TRateKind kind);

    AnsiString PostcodeAt(int index) const;
    // The rate between the delimiters of the line, or the default when it is empty or unreadable.
    Currency RateAt(int index, char open, char close, Currency def) const;
    Currency RateAt(int index, TRateKind kind) const;
    void AddPostcode(const AnsiString& postcode, const TSixRates& rates);
    // "key=r1|r2|r3|r4|r5|r6" lines of all postcodes (the list is cleared first), and of the defaults
    // under a key (added).
    void ExportList(TStrings& list) const;
    void ExportDefaults(TStrings& list, const AnsiString& key) const;

    // The opening and closing delimiter of each rate in a line.
    static char OpenOf(TRateKind kind);
    static char CloseOf(TRateKind kind);

private:
    Currency ByDay(AnsiString& postcode, TDateTime date, TRateKind midweek);
    AnsiString fFileName;
};

struct TDiscountEntry {
    Integer Minutes = 0;
    Currency Discount;
};

// Hour discounts by purchased length: entries in ascending order of length.
class TDiscount {
public:
    explicit TDiscount(const AnsiString& fileName) : fFileName(fileName) {}
    const AnsiString& FileName() const { return fFileName; }

    // The discount of the longest entry not longer than the minutes; 0 when there is none.
    Currency GetDiscount(int minutes) const;
    // Lines "minutes=discount": a key that is not a number counts as 600 minutes, an unreadable discount
    // as 0; the entries are made in ascending order of length.
    void LoadFromList(const TStrings& list);
    // Loads the file of the list's name in the folder; false when there is none.
    bool LoadFromFolder(const AnsiString& folder);
    // "minutes=discount" lines, sorted (the list is cleared first).
    void ExportList(TStrings& list) const;
    void Clear() { fEntries.clear(); }
    void SetCount(int n) { fEntries.assign(n > 0 ? n : 0, TDiscountEntry{}); }
    int Count() const { return static_cast<int>(fEntries.size()); }
    const TDiscountEntry& Item(int index) const { return fEntries.at(index); }

private:
    AnsiString fFileName;
    std::vector<TDiscountEntry> fEntries;
};

// ------------------------------------------------------------------------------------ common table base

class TDMC;

// Called after each post and each scroll of a table a window shows (the e-mail accounts window).
using TCommonNotify = std::function<void()>;

class CTbCommon : public TTableApe {
public:
    CTbCommon(TDataSource* dataSource, const AnsiString& tableName);

    // Opens the table in the mode (0 plain; any other value also makes the calculated and lookup fields).
    // Open in the same mode: true at once; in another mode the table is closed first. A missing table is
    // created (asking the user) and filled from the older installation.
    bool Open(Byte mode, TCommonNotify notify = nullptr);
    // Creates the table file and opens it; "C-1010" through the error report on failure.
    bool CreateTableFile();
    // A window starts and stops showing the table through the module's data source.
    virtual void OpenView(Byte mode, TCommonNotify notify = nullptr);
    virtual void CloseView();
    // Reopens the table after another computer changed it and rebuilds its lists.
    void Reload();
    // Fills a newly created table from the older installation; nothing here.
    virtual void ImportOldData() {}
    // Rebuilds the in-memory lists from the rows; nothing here.
    virtual void LoadMemoryLists() {}
    // Exports the table to a file in the folder, or imports it (appending the rows) when import is set.
    // False with the reason in LastJixError when the file cannot be written or read.
    virtual bool CsvExchange(const AnsiString& folder, bool import);
    // The older installation's data for the table: 0 none, else a kind 1 to 4 with its path.
    virtual Byte FindOldFile(AnsiString& /*path*/) { return 0; }

    // While shown, the table stays open.
    void CloseTable() override;
    // The framework's check; the lists are built after the first successful one.
    bool CheckAndRepair() override;
    void AfterCreate() override;
    void AfterPost(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;

    TDataSource* DataSourceRef() const { return fDataSource; }
    Byte Mode() const { return fMode; }
    bool Shown() const { return fShown; }
    bool ChangedSinceShown() const { return fChanged; }
    bool ListsLoaded() const { return fListsLoaded; }

protected:
    // The dataset on the common tables database with its fields.
    bool CreateDataset();
    // Restores a position remembered before a walk over the rows; a failure is ignored.
    void RestorePosition(const TBookmark& mark);
    // Appends a row, sets it and posts it silently; false when any step fails.
    bool AppendRow(const std::function<void()>& set);

    TDataSource* fDataSource;
    TCommonNotify fNotify;
    bool fShown = false;
    Byte fMode = 0;
    bool fChanged = false;
    bool fListsLoaded = false;
};

// ------------------------------------------------------------------------------------ postcodes, courses, centres

class CTbZip : public CTbCommon {
public:
    explicit CTbZip(TDataSource* dataSource);
    void DefineFields() override;
    void BeforePost(TDataSet* dataSet) override;
    // Postcodes stays open from the common-tables check on: a view only binds and unbinds.
    void OpenView(Byte mode, TCommonNotify notify = nullptr) override;
    void CloseView() override;
    void ImportOldData() override;
    Byte FindOldFile(AnsiString& path) override;

    // Searches the index for the first row with the postcode, leaving the table on it.
    bool FindPostcode(const AnsiString& postcode);
    // After an instructor or pupil was posted: learns the address (option "Update Postcodes"); a null or
    // empty postcode learns nothing.
    void UpdateFromAddress(TField* postcode, TField* county, TField* street, TField* town);
    void UpdateFromAddress(const AnsiString& postcode, const AnsiString& county, const AnsiString& street,
                           const AnsiString& town);
    // For records received from other diaries: adds an unknown postcode only.
    void AddIfUnknown(TField* postcode, TField* county, TField* street, TField* town);
    // The four values into the current row, posted (errors shown).
    void StoreAddress(TField* postcode, TField* county, TField* street, TField* town);
    void StoreAddress(const AnsiString& postcode, const AnsiString& county, const AnsiString& street,
                      const AnsiString& town);

    TStringField* PostCode = nullptr;
    TStringField* County = nullptr;
    TStringField* Town = nullptr;
    TStringField* Street = nullptr;
    TAutoIncField* ID = nullptr;
    // Set by the profile windows while an address edit has the focus at a post.
    bool AddressEditing = false;
};

// The XML lists of courses ("Hilite.xml") and test centres ("TestCentres.xml"): how backups carry them
// and how older installations kept them. An empty folder gives an empty list.
class TtbSubjects : public TXMLTable {
public:
    TtbSubjects(TComponent* owner, const AnsiString& folder);
};

class TtbTestCentre : public TXMLTable {
public:
    TtbTestCentre(TComponent* owner, const AnsiString& folder);
};

inline constexpr const char* SubjectsXmlFile = "Hilite.xml";
inline constexpr const char* TestCentresXmlFile = "TestCentres.xml";

class CTbSub : public CTbCommon {
public:
    explicit CTbSub(TDataSource* dataSource);
    void DefineFields() override;
    void BeforePost(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void ImportOldData() override;
    void LoadMemoryLists() override;
    bool CsvExchange(const AnsiString& folder, bool import) override;
    Byte FindOldFile(AnsiString& path) override;

    // A built-in course: its highlight in the diary's list, and a row when the table has none.
    void EnsureCourse(const AnsiString& course, const AnsiString& abbreviation, TColor text, TColor background);

    TStringField* Course = nullptr;
    TStringField* Abbreviation = nullptr;
    TColorField* ColorBk = nullptr;
    TColorField* ColorTx = nullptr;
    TGraphicField* Icon = nullptr;
    TMemoField* Subject = nullptr;
};

// The eight test start times a new centre gets, one per line.
inline constexpr const char* DefaultTestTimes =
    "08:20\r\n09:17\r\n10:24\r\n11:21\r\n12:48\r\n13:45\r\n14:42\r\n15:39\r\n";

class CTbTst : public CTbCommon {
public:
    explicit CTbTst(TDataSource* dataSource);
    void DefineFields() override;
    void BeforePost(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void ImportOldData() override;
    void LoadMemoryLists() override;
    bool CsvExchange(const AnsiString& folder, bool import) override;
    Byte FindOldFile(AnsiString& path) override;

    // Moves to the centre of exactly that name.
    bool LocateTestCentre(const AnsiString& name);
    // Adds a start time to the current centre; its index in the sorted times, -1 for minutes outside a day.
    int AddTestTime(int minutes);
    // Removes a start time; the index it had, or -1.
    int DeleteTestTime(const AnsiString& timeText);

    TStringField* TestCentre = nullptr;
    TStringField* Address = nullptr;
    TStringField* Tel = nullptr;
    TStringField* Fax = nullptr;
    TStringField* TestTime = nullptr;
    TMemoField* Comments = nullptr;
};

// ------------------------------------------------------------------------------------ mail accounts, defaults

// The account that the mail sender uses: the first one both tested and marked default.
struct TDefaultMailAccount {
    AnsiString AccountName;
    Byte AccountType = 0; // 0 none, 1 SMTP, 2 POP3, 3 IMAP
    AnsiString Email;
    AnsiString Host;
    Integer Port = 0;
    Integer Timeout = 0; // seconds
    AnsiString Username;
    AnsiString Password; // scrambled, as stored
    bool TLS = false;
    bool SSL = false;
};

// A built-in mail account of a public provider.
struct TPresetMailAccount {
    const char* AccountName;
    const char* Host;
    int Port;
    bool TLS;
    const char* WebmailLogin;
};
extern const std::array<TPresetMailAccount, 8> PresetMailAccounts;

class CTbEma : public CTbCommon {
public:
    explicit CTbEma(TDataSource* dataSource);
    void DefineFields() override;
    void HookEvents() override;
    void AfterPost(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void ImportOldData() override;
    void LoadMemoryLists() override;
    Byte FindOldFile(AnsiString& path) override;

    // Adds the built-in accounts that the table lacks.
    void AddPresetAccounts();

    TStringField* AccountName = nullptr;
    TEnumField* AccountType = nullptr;
    TAutoIncField* ID = nullptr;
    TStringField* Email = nullptr;
    TStringField* Host = nullptr;
    TIntegerField* Port = nullptr;
    TIntegerField* Timeout = nullptr;
    TStringField* Username = nullptr;
    TStringField* Password = nullptr;
    TBooleanField* TLS = nullptr;
    TBooleanField* SSL = nullptr;
    TBooleanField* Tested = nullptr;
    TBooleanField* Default = nullptr;
    TStringField* WebmailLogin = nullptr;
    TMemoField* Comments = nullptr;

    TDefaultMailAccount DefaultAccount;
};

class CTbDef : public CTbCommon {
public:
    explicit CTbDef(TDataSource* dataSource);
    void DefineFields() override;
    // Nothing, not even the framework's busy cursor.
    void BeforePost(TDataSet* /*dataSet*/) override {}
    void ImportOldData() override;
    // The durations and the test centre from their rows; a row whose value is not a whole number keeps
    // the value held and writes a warning to the status window.
    void LoadMemoryLists() override;
    Byte FindOldFile(AnsiString& path) override;

    // The Value of the row of that name (letter case ignored), or the default.
    AnsiString ReadString(const AnsiString& name, const AnsiString& def);
    // The same read as a whole number; a value that is not one raises EConvertError.
    int ReadInteger(const AnsiString& name, int def);
    // Edits or appends the row and posts it (errors shown); false when a step failed.
    bool WriteString(const AnsiString& name, const AnsiString& value);
    bool WriteInteger(const AnsiString& name, int value);
    // The start and length of the booking around a driving test at testTime (minutes).
    void GetTestBookingStart(int testTime, int& start, int& duration) const;

    TStringField* Name = nullptr;
    TStringField* Value = nullptr;

    SmallInt Lsn1Duration = 60;
    SmallInt Lsn2Duration = 120;
    SmallInt TestDuration = 120;
    AnsiString TestCentre;
};

// ------------------------------------------------------------------------------------ rates and discounts tables

class CTbRates : public CTbCommon {
public:
    // The manual table for RatesManuFile, else the automatic one; its list is RatesManu or RatesAuto.
    CTbRates(TDataSource* dataSource, const AnsiString& fileName);
    void DefineFields() override;
    void DefineCalcFields() override;
    void BeforePost(TDataSet* dataSet) override;
    void BeforeDelete(TDataSet* dataSet) override;
    void OnNewRecord(TDataSet* dataSet) override;
    void ImportOldData() override;
    void LoadMemoryLists() override;
    Byte FindOldFile(AnsiString& path) override;

    // Appends the "(DEFAULT)" row with the list's defaults; "C-3110" through the error report on failure.
    void AddDefaultRow();

    bool Manual;
    TRates* List;
    TStringField* Postcode = nullptr;
    std::array<TCurrencyField*, RateKinds> Rates{};
    TStringField* County = nullptr;
    TStringField* Town = nullptr;
};

class CTbDiscount : public CTbCommon {
public:
    // The lesson discounts for DiscountLesnFile, else the Pass Plus ones.
    CTbDiscount(TDataSource* dataSource, const AnsiString& fileName);
    void DefineFields() override;
    void OnNewRecord(TDataSet* dataSet) override;
    void ImportOldData() override;
    void LoadMemoryLists() override;
    Byte FindOldFile(AnsiString& path) override;

    TDiscount* List;
    THMTimeField* Hours = nullptr;
    TCurrencyField* Discount = nullptr;
};

// ------------------------------------------------------------------------------------ the module

class TDMC : public TComponent {
public:
    // Creates the four lists, then the nine tables.
    explicit TDMC(TComponent* owner = nullptr);
    // CloseAll, then frees the tables in reverse order and the lists.
    ~TDMC() override;

    // Opens the nine tables in mode 0 in their order; false at the first failure.
    bool OpenAll();
    // Closes the nine tables in reverse order and empties the rates and discount lists.
    void CloseAll();
    // Whether the folder holds the nine tables: 0 all of them, 1 none, 2 some (missing then names the last
    // one missing; empty otherwise).
    int CountMissingTables(const AnsiString& folder, AnsiString& missing) const;
    // At diary open: asks once when tables are missing, opens (creating what is missing) and closes all
    // but Postcodes.
    bool VerifyCommonTables();
    // Creates the nine table files in their order; false at the first failure.
    bool CreateCommonTables();
    // A folder for new common tables: the current one when it holds none of them, else a new unique one
    // stored in local.ini.
    bool PrepareCommonFolder();
    // The nine tables in the order of OpenAll.
    std::array<CTbCommon*, 9> Tables() const;

    TDataSource* DsZip;
    TDataSource* DsSub;
    TDataSource* DsTst;
    TDataSource* DsEma;
    TDataSource* DsDef;
    TDataSource* DsManu;
    TDataSource* DsAuto;
    TDataSource* DsDiscLsn;
    TDataSource* DsDiscPls;

    // The older installation from which new tables are filled: its program, data and configuration
    // folders (empty until the import window sets them).
    AnsiString OldInstallDir;
    AnsiString OldDataDir;
    AnsiString OldConfigDir;
};

extern TDMC* DMC;
extern CTbZip* TbZip;
extern CTbSub* TbSub;
extern CTbTst* TbTst;
extern CTbEma* TbEma;
extern CTbDef* TbDef;
extern CTbRates* TbManu;
extern CTbRates* TbAuto;
extern CTbDiscount* TbDiscLsn;
extern CTbDiscount* TbDiscPls;
extern TRates* RatesManu;
extern TRates* RatesAuto;
extern TDiscount* Discount_Lesn;
extern TDiscount* Discount_Plus;

// The pause that keeps a quick import's status line readable, and the defaults import's pauses; tests
// replace it.
extern std::function<void(DWord)> CommonPause;

// The diary context's answers from the common tables: postcode rates and discounts from the lists in
// memory, and the postcode table learning the addresses of posted instructors and pupils. The program
// installs it as the main data module's neighbour; while the module does not exist, rates are the built-in
// defaults, discounts 0 and nothing is learnt.
class TCommonDataDm : public TDataDmNeighbour {
public:
    Currency PostcodeRate(TRateKind kind, bool automatic, const AnsiString& postcode, TDateTime date) override;
    Currency DiscountPercent(bool passPlus, int minutes) override;
    void LearnAddress(const AnsiString& postcode, const AnsiString& county, const AnsiString& street,
                      const AnsiString& town) override;
};
