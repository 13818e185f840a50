#pragma once
// The import of a version 1.4b diary: a diary folder of Paradox tables becomes a diary of the engine's
// tables in the same folder. The old files are first copied into the sub-folder "Back14" (every one of
// them, each copy checked by its size), every old table is read from its copy (a damaged one stops the
// import with the old diary as it was), and only then are the originals removed from the diary folder;
// the nine diary tables are created there and the old rows converted table by table, with progress and
// errors in the status window.

#include <map>
#include <memory>

#include "platform/paradox/paradox_table.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

class TField;
class TTableBase;

// The old payment method code as the name of a payment method ("Cash", "Cheque" ...); empty for 0 and
// any unknown code.
AnsiString OldPayMethodName(int code);
// The address of one text split into the house (Addr) and the street (Street).
void SplitOldAddress(const AnsiString& address, AnsiString& addr, AnsiString& street);
// The value limited to the field's declared minimum and maximum (when the minimum lies below the
// maximum); a money field without a range is limited to the widest currency range less one unit at each
// end.
Int64 ClampToField(TField* field, Int64 value);
Currency ClampToField(TField* field, Currency value);

class TFImport14 {
public:
    explicit TFImport14(const AnsiString& folder);
    ~TFImport14();

    // Whether the folder holds the four tables of a version 1.4b diary.
    bool IsValid() const;
    // Runs the import; true when it ran to its end without a fatal failure.
    bool Import();

    // The old tables in their file order.
    static constexpr int kOldTables = 12;
    static const char* const OldTableNames[kOldTables];

    int TotalErrors() const { return fTotalErrors; }

private:
    struct TLessonInfo {
        AnsiString Key;
        TDateTime Date = 0;
        int Time = 0;
        int Duration = 0;
        int OvuID = 0;
    };
    struct TPupilInfo {
        AnsiString Key;
        int OvuID = 0;
    };

    // Copies the old files into "Back14"; false (LastJixError says which) when a copy is missing or short.
    bool CopyOldFiles();
    // Removes the old files from the diary folder once every table has been read.
    void RemoveOldFiles();
    // Removes the copies this run made in "Back14" after the import stopped before reading every table.
    void RemoveCopies();
    bool OpenOldTables(int& total);
    bool CreateNewTables();
    void RunPass(int table, void (TFImport14::*convert)(TParadoxTable&));
    void Merge(int table, const char* commonTable, const char* caption, bool courses);
    void Finalize();
    void CountError(const AnsiString& text);
    // Appends a row to the new table with the key made of its code and the running counter.
    bool AppendKeyed(TTableBase* table);
    TTableBase* Table(char code) const;

    void ConvertOvu(TParadoxTable& t);
    void ConvertPup(TParadoxTable& t);
    void ConvertLsn(TParadoxTable& t);
    void ConvertPrepaid(TParadoxTable& t);
    void ConvertGroup(TParadoxTable& t);
    void ConvertMemo(TParadoxTable& t);
    void ConvertPupPayment(TParadoxTable& t);
    void ConvertExpense(TParadoxTable& t);
    void ConvertOvuPayment(TParadoxTable& t);
    void MergeTestCentre(TParadoxTable& t);
    void MergeCourse(TParadoxTable& t);

    AnsiString fFolder;
    AnsiString fBackFolder;
    // The old files copied into "Back14", and those of them this run copied (not already there).
    TStringList fOldFiles;
    TStringList fCopied;
    std::unique_ptr<TParadoxTable> fOld[kOldTables];
    std::map<char, std::unique_ptr<TTableBase>> fNew;
    int fCounter = 1;
    int fOvuRows = 0;
    int fTableErrors = 0;
    int fTotalErrors = 0;
    int fLastOvuID = 0;
    std::map<int, TPupilInfo> fPupils;
    std::map<int, TLessonInfo> fLessons;
    TStringList fPrepaid; // old prepaid key = new invoice key, sorted, not case-sensitive
};

// Imports the version 1.4b diary in the folder of the diary being opened; true when imported.
bool ImportDiary14();
