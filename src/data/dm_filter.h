#pragma once
// The list filter module DMF: the four cursors of the filtered lists window (all instructors, the lessons
// of the instructor chosen there, all pupils, the lesson rows of the pupil chosen there), each with its
// own table object so that filtering a list never moves or filters the diary's own tables. A list's filter
// has two halves: the engine's filter text of the cursor, and a few values that the module's record tests
// check. Filters are kept in filter files (settings-file text with one section "[DMF]") in the filters
// folder; local.ini section "Filter" remembers which file each list read or wrote last.
//
// List kinds, also the pages of the list window: 0 instructors (".ifilter"), 1 an instructor's lessons
// (".lfilter"), 2 pupils (".pfilter"), 3 a pupil's lessons (no filter of its own: always filtered by its
// master).

#include <array>

#include "platform/vcl/datamodule.h"
#include "platform/rtl/types.h"

class BTbLsn;
class BTbOvu;
class BTbPup;
class RLkPUL;
class TDataSet;
class TDataSource;
class TTableBase;

constexpr int ListOvu = 0;
constexpr int ListLessons = 1;
constexpr int ListPup = 2;
constexpr int ListPupilLessons = 3;

class TDMF : public TDataModule {
public:
    // The four data sources and the per-kind tables; the default filter files are written when the filters
    // folder is missing.
    explicit TDMF(TComponent* owner);
    // Closes every list, remembering their filter files.
    ~TDMF() override;

    // ---- Lists ----
    // Nothing when open. Otherwise the cursor opens in the name order, reads the remembered filter file,
    // applies the filter and binds its data source.
    void OpenOvuList();
    void OpenPupList();
    // The same for the instructor's lessons, a detail of the instructor list.
    void OpenLessonList();
    // The pupil's lesson rows, a detail of the pupil list; no filter file.
    void OpenPupilLessonList();
    // Closing a list remembers its filter title in local.ini and forgets it.
    void SaveOvuListFilter();
    void SavePupListFilter();
    void SaveLessonListFilter();
    void FreePupilLessonList();
    void CloseLessonLists();
    void CloseAllLists();
    void RefreshOvuList();
    void RefreshPupList();
    void RefreshLessonList();
    void RefreshPupilLessonList();
    void RefreshDateFormats();
    // The open list's name index: surname first when the program's name order is 1.
    void ApplyOvuNameOrder();
    void ApplyPupNameOrder();

    // ---- The lists' current rows (the list must be open) ----
    int GetListOvuID();
    AnsiString GetListPupSID();
    // The pupil list's filter text holds the waiting-list condition.
    bool IsUnallocatedFilterOn();

    // ---- Filter state ----
    bool HasOvuFilter();
    bool HasPupFilter();
    bool HasLessonFilter();
    bool IsOvuListFiltered();
    bool IsPupListFiltered();
    bool IsLessonListFiltered();
    // Installs the record test when its values ask for one (removes it otherwise) and filters the cursor
    // when it has a filter text or a record test; the filtered state, false when the list is closed. A
    // filter text that the engine refuses is cleared (the list stays open) with a status warning.
    bool ApplyOvuFilter();
    bool ApplyPupFilter();
    bool ApplyLessonFilter();
    // Filtering off and filter text cleared when open; in every case the record-test values and the
    // current title of the kind are reset.
    void ClearOvuFilter();
    void ClearPupFilter();
    void ClearLessonFilter();
    void ClearAllFilters();
    // Clears every filter and forgets the remembered filter files.
    void ForgetFilters();
    // The pupil list on the list window's pupils page follows the current instructor when "allocated
    // pupils only" is set (a school installation only); the waiting-list condition is left alone.
    void SyncPupilAllocationFilter();

    // The list window's bound operations by kind (kind 3: nothing, true, true).
    void ClearFilter(int kind);
    bool ApplyFilter(int kind);
    bool IsListFiltered(int kind);

    // ---- Filter files ----
    // Reads or writes the file of the kind its extension names; nothing for an empty path or another
    // extension.
    void LoadSaveFilterFile(bool read, const AnsiString& path);
    // Reads (nothing when the file is missing) or writes the kind's values and filter text; the kind's
    // title becomes the file's. Reading does not switch the filter on.
    void ExchangeOvuFilter(bool read, const AnsiString& path);
    void ExchangePupFilter(bool read, const AnsiString& path);
    void ExchangeLessonFilter(bool read, const AnsiString& path);
    // The name with "errext" and the three extensions removed and the kind's extension appended; empty
    // stays empty.
    static AnsiString SetFilterFileExt(const AnsiString& name, int kind);
    // The file name of the path without folder and extension.
    static AnsiString FilterTitle(const AnsiString& path);

    // ---- Record tests ----
    bool OvuFilterRecord(TDataSet* dataSet);
    bool PupFilterRecord(TDataSet* dataSet);
    bool LessonFilterRecord(TDataSet* dataSet);

    TDataSource* DsOvu;
    TDataSource* DsADL;
    TDataSource* DsPup;
    TDataSource* DsPUL;

    // The cursors, null while closed.
    BTbOvu* OvuList = nullptr;
    BTbPup* PupList = nullptr;
    BTbLsn* LessonList = nullptr;
    RLkPUL* PupilLessonList = nullptr;

    // Record-test values: the instructors' operating postcodes hold OvuWZ after the start or a comma;
    // they work every day of OvuWD and teach every category of OvuMC; the pupils are allocated to the
    // current instructor (Alloc), their postcode begins with PupPC and their categories hold PupMC; the
    // instructor's lessons are of kind ADLK. Empty and 0 test nothing.
    AnsiString OvuWZ;
    int OvuWD = 0;
    int OvuMC = 0;
    bool Alloc = false;
    AnsiString PupPC;
    int PupMC = 0;
    int ADLK = 0;

    // Per kind: the file extension, the file dialog filter and the current filter title.
    static const std::array<const char*, 4> FileExt;
    static const std::array<const char*, 4> DialogFilter;
    std::array<AnsiString, 4> CurrentTitle;

private:
    // The shared steps of the three filtered lists.
    bool ApplyListFilter(int kind, TTableBase* list, bool hasTest);
    void ClearListFilter(TTableBase* list);
    void SaveListFilter(int kind, TTableBase*& list);
    void ExchangeFilter(int kind, bool read, const AnsiString& path);
    // The remembered file of the kind read into its list.
    void ReadRememberedFilter(int kind);
};

// The filter module of the program; the main data module creates and frees it.
extern TDMF* DMF;
