// The diary table registry, the format detection of diary folders and the maintenance utility.

#include <array>
#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dat_records.h"
#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// The lambda fills the array on the first call, and later calls return that same array, so entry
// pointers handed out by the functions below stay valid. Name and KeyPrefix are set here once;
// Table comes and goes with RegisterDiaryTables and UnregisterDiaryTables.
std::array<TDiaryTableEntry, DiaryTableCount>& Registry() {
    static std::array<TDiaryTableEntry, DiaryTableCount> entries = [] {
        static const char* const names[DiaryTableCount] = {"Instructors", "Pupils",   "Lessons",
                                                           "Groups",      "Invoices", "Memo",
                                                           "Franchise",   "Expenses", "Schedule"};
        // Runs parallel to names: position 3 is "Groups" and 'G'. CreateDiaryTableByCode switches
        // on the same letters, so a change here needs one there.
        static const char codes[DiaryTableCount] = {'T', 'P', 'L', 'G', 'I', 'M', 'F', 'E', 'S'};
        std::array<TDiaryTableEntry, DiaryTableCount> made;
        for (int i = 0; i < DiaryTableCount; ++i) {
            made[std::size_t(i)].Name = names[i];
            made[std::size_t(i)].KeyPrefix = codes[i];
        }
        return made;
    }();
    return entries;
}

} // namespace

// ---------------------------------------------------------------------------------------------- registry

void RegisterDiaryTables() {
    // Must keep the order of the names in Registry, or a table is filed under another's name and
    // letter. The pointers are copied as they stand now, so the globals have to be set before this
    // call.
    const std::array<TKernelTable*, DiaryTableCount> tables = {TbOvu, TbPup, TbLsn, TbGrp, TbInv,
                                                               TbMem, TbFra, TbExp, TbSch};
    for (int i = 0; i < DiaryTableCount; ++i) Registry()[std::size_t(i)].Table = tables[std::size_t(i)];
}

// Only forgets the pointers; the tables are not deleted here. Names and letters stay, so the title
// functions go on working.
void UnregisterDiaryTables() {
    for (TDiaryTableEntry& entry : Registry()) entry.Table = nullptr;
}

TDiaryTableEntry* GetDiaryTableEntry(int position) {
    if (position < 0 || position >= DiaryTableCount) return nullptr;
    return &Registry()[std::size_t(position)];
}

// Position -1, for instance, shows the message and returns null, so callers still have to test the
// result.
TDiaryTableEntry* SelectDiaryTableEntry(int position) {
    TDiaryTableEntry* entry = GetDiaryTableEntry(position);
    if (!entry) Exclaim("Please select an item");
    return entry;
}

// An entry without a registered table is passed over, so a known letter still gives null while no
// tables are registered.
TDiaryTableEntry* FindDiaryTableEntryByCode(char letter) {
    for (TDiaryTableEntry& entry : Registry())
        if (entry.Table && entry.KeyPrefix == letter) return &entry;
    return nullptr;
}

void FreeDiaryTableHelpers() {
    for (TDiaryTableEntry& entry : Registry()) {
        delete entry.Attached;
        // Cleared so that a second call deletes a null pointer, which does nothing.
        entry.Attached = nullptr;
    }
}

// Unlike FindDiaryTableEntryByCode, this answers whether or not a table is registered.
AnsiString GetDiaryTableNameByCode(char letter) {
    for (const TDiaryTableEntry& entry : Registry())
        if (entry.KeyPrefix == letter) return entry.Name;
    return "Unknown";
}

AnsiString GetUpdateTitle(char letter) {
    // '@' belongs to no table and is answered before the search; 'P' would give "Pupils Text
    // Update".
    if (letter == '@') return "Message";
    for (const TDiaryTableEntry& entry : Registry())
        if (entry.KeyPrefix == letter) return Format("%s Text Update", {entry.Name});
    return "Error";
}

TTableBase* CreateDiaryTableByIndex(int position) {
    const TDiaryTableEntry* entry = GetDiaryTableEntry(position);
    // A bad position becomes letter 0, which lands in the default case there, so both kinds of
    // failure set LastJixError and return null.
    return CreateDiaryTableByCode(entry ? entry->KeyPrefix : 0);
}

// Makes a new object that the caller owns, apart from the registered one. It is of the B layer, so
// the edit, post and delete rules of the E classes do not run on it.
TTableBase* CreateDiaryTableByCode(char letter) {
    switch (letter) {
    case 'T': return new BTbOvu(false);
    case 'P': return new BTbPup(false);
    case 'L': return new BTbLsn(false);
    case 'G': return new BTbGrp(false);
    case 'I': return new BTbInv(false);
    case 'M': return new BTbMem(false);
    case 'F': return new BTbFra(false);
    case 'E': return new BTbExp(false);
    case 'S': return new BTbSch(false);
    default:
        LastJixError = FmtECode("DM-0011", "Unknown Table");
        return nullptr;
    }
}

// The data layer's view of the registry.
TDiaryTableEntry& TDataDmNeighbour::DiaryTable(int number) {
    static TDiaryTableEntry none;
    TDiaryTableEntry* entry = GetDiaryTableEntry(number);
    if (entry) return *entry;
    none = TDiaryTableEntry{};
    return none;
}

TDiaryTableEntry* TDataDmNeighbour::FindDiaryTableEntryByCode(char letter) {
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::FindDiaryTableEntryByCode(letter);
}

// ---------------------------------------------------------------------------------------------- formats

int DetectDiaryFormat(const AnsiString& folder) {
    int format = 0;
    // The Instructors table alone decides the format for the whole folder.
    if (Dat::GetDbType(AddSlash(folder) + "Instructors") == dtVANTOR) {
        try {
            TVANTORTable table;
            table.SetSessionName(AnsiString());
            table.SetDatabaseName(DelSlash(folder));
            table.SetTableName("Instructors");
            if (Dat::GetTableVersion(&table) == GetTableVersionText()) {
                format = 5;
            } else {
                // Earlier formats are told apart by the size of a text field.
                const TTableStruct structure(&table);
                // The first match wins, so ONEL is tried before either size of TelH. A structure
                // that fits none leaves format at 0.
                if (structure.Count() > 0) {
                    if (structure.TableVersion == GetTableVersionText())
                        format = 5;
                    else if (structure.Values("ONEL") == "1|512")
                        format = 2;
                    else if (structure.Values("TelH") == "1|40")
                        format = 4;
                    else if (structure.Values("TelH") == "1|13")
                        format = 3;
                }
            }
        } catch (const std::exception& e) {
            ErrorMsg(e.what());
            // Back to 0, so a table that cannot be read still gets the test for the oldest format
            // below.
            format = 0;
        }
    }
    // Reached only when nothing newer was recognised: a folder holding both kinds of files keeps
    // its newer format.
    if (format == 0 && FileExists(AddSlash(folder) + "Ovus.DB")) format = 1;
    return format;
}

AnsiString GetDiaryFormatName(int format) {
    static const char* const names[] = {"Unknown", "1.4", "2.3", "3.6", "4.1", "4.2"};
    // The index is the result of DetectDiaryFormat, so 3 gives "3.6"; -1 or 6 gives "Unknown".
    return format >= 0 && format <= 5 ? AnsiString(names[format]) : AnsiString("Unknown");
}

AnsiString GetTableVersionText() {
    // Each part is padded to two digits, so 4 and 2 would give "0402". The text is compared for
    // equality with stored versions, so its form must not change.
    return Format("%.02d%.02d", {TableVersionMajor, TableVersionMinor});
}

bool IsDatabaseTypeInSet(unsigned types, int type) {
    if (type < 0 || type > 6) return false;
    // Bit n stands for type n: a set of 5 holds types 0 and 2. The range test above keeps the
    // shift within the word.
    return (types & (1u << unsigned(type))) != 0;
}

bool RunMaintenanceUtility(TDatabaseType type, const AnsiString& folder) {
    const char* name = std::size_t(type) < DatabaseTypes.size() ? DatabaseTypes[type] : nullptr;
    const AnsiString typeName = name ? AnsiString(name) : AnsiString();
    if (type != dtVANTOR) {
        Exclaim(Format("Database Type: %s\nNo Maintenance Utility is available for this type of database", {typeName}));
        return false;
    }
    const AnsiString program = MeFname(MaintenanceUtilityPath);
    if (FileExists(program)) {
        // The quotes keep a folder name with spaces in one argument. True means the program was
        // found and the start was requested, not that the maintenance succeeded.
        RunProgram(program, Format("\"%s\" -R", {folder}));
        return true;
    }
    if (AskYN(Format("Database Type: %s\nMaintenance Utility is not installed\nWould you like to download it?",
                     {typeName})))
        GotoPage(web_HomePage() + "/download/maintenance.htm");
    // False even when the user went to the download page, since nothing was run.
    return false;
}
