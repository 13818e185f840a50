#pragma once
// The filtered lists window ("Filter List"): a narrow tool window beside the main window listing, on four
// pages, all instructors, the lessons of the instructor selected there, all pupils and the lesson rows of
// the pupil selected there, each list the filter module's own (DMF). A double click makes an instructor
// current or jumps the week diary to a lesson, a pupil dragged from it onto the week is booked there, and
// the main window's pupil commands act on the pupil selected in it.

#include <array>
#include <vector>

#include "shell/codeprint.h"

class JEditEmptyText;
class TfcButton;
class TfcEditEllipsis;
class TfcEditPeriod;
class TfcLabel;
class TfcLink;
class TfcToolBtn;
class TfcParagraph;
class TLeafs;
class TOpenDialog;
class TSaveDialog;
class TfcDbGrid;
class TfcEdit;
class TFolio;
class TImage;
class TPanel;
class TPopupMenu;
struct TBooking;

class TFTheList : public TFCodePrint {
public:
    explicit TFTheList(TComponent* owner);
    ~TFTheList() override;

    void AlignToScreen() override;
    void Dispatch(TMessage& message) override;

    // The main window's list commands (0x7408): the answer of the command.
    intptr_t OnListCommand(int command);
    // The diary's drag requests (0x7407): 1 over a cell (accepted), 2 the pupil written into the booking.
    intptr_t OnDiaryDrag(int request, TBooking* booking);

    void Folio1AfterPageChange(int newPage);
    void GridDblClick(TObject* sender);
    void GridMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void GridDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);
    void bAvatarClick(TObject* sender);
    // Clears the page's filter and its mark.
    void ClearPageFilter(int page);
    // Column 0 takes the name order fields again.
    void ApplyNameOrderColumn();
    // The filter marks of pages 0 to 2 from the filter module.
    void ShowFilterMarks();
    // The page's locator empty text: "Search" on the people pages, "All lessons of " and the name of the
    // person selected on the matching people page on the lesson pages.
    AnsiString LocatorLabel(int page);
    static AnsiString FirstColumnFields(int page);

    // ---- The filter panel ----
    // The boxes of the page brought in line with the filter module's filter of the page.
    void ShowOvuFilter();
    void ShowLessonFilter();
    void ShowPupFilter();
    void ShowPupilLessons();
    // Reads the filter file, applies the page's filter, shows its boxes and mark.
    void LoadPageFilter(const AnsiString& path, int page);
    // A choice of a box: the page's filter applied and its mark shown when something changed.
    void FilterBoxClick(TObject* sender);
    void FiltersClick(TObject* sender);
    void SaveFilterClick(TObject* sender);
    void ApplyFilterClick(TObject* sender);
    void LClearAllClick(TObject* sender);
    void CloseFilterClick(TObject* sender);
    bool FilterFolded() const;

    // ---- The record menu ----
    // The keywords of the main menu's items the page's record menu copies: the instructor commands on
    // the instructor pages, the pupil commands on the pupil pages.
    static AnsiString PageMenuKeywords(int page);
    // A new popup (owned by the main window, freed by the caller) with the page's record commands;
    // "Show invoices for selected pupil" shows the list's pupil's invoices. Null without a main menu.
    TPopupMenu* BuildPageMenu(bool rightAligned);
    void bMenuClick(TObject* sender);
    // Drops the report base's export menu (print and the three exports) under the Print button.
    void bPrintClick(TObject* sender);
    void GridMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ShowListPupilInvoices(TObject* sender);

    // ---- The reports of the page's list ----
    AnsiString ReportFileName() override;
    AnsiString PageFileName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    TDateTime RecordDate() override;
    Byte AlphaFilterTest() override;
    // The box's filter value (its text after the first " = ") and label (its empty text up to it).
    static AnsiString FilterBoxValue(const JEditEmptyText* box);
    static AnsiString FilterBoxLabel(const JEditEmptyText* box);
    // The report's letter filter as a text; empty without a letter.
    AnsiString LetterFilterText() const;

    // A pupil's lesson row whose lesson is missing is written back as a lesson from the copy the row
    // holds; true when the lesson exists afterwards. Refused without edit rights.
    bool RestoreMissingLesson();

    TFolio* Folio1 = nullptr;
    std::array<TImage*, 4> FilterMarks{};
    TPanel* Panel2 = nullptr;
    TfcButton* bMenu = nullptr;
    TfcButton* bPrint = nullptr;
    TfcButton* bAvatar = nullptr;
    TfcButton* HelpTopic = nullptr;
    TPanel* Panel1 = nullptr;
    TfcEdit* Locator = nullptr;
    TfcDbGrid* Grid = nullptr;
    TLeafs* FLeafs1 = nullptr;
    TfcLabel* FilterTitle = nullptr;
    TfcToolBtn* CloseFilter = nullptr;
    TfcLink* LFilters = nullptr;
    TfcLink* LSaveFilter = nullptr;
    TfcLink* LApplyFilter = nullptr;
    TfcLink* LClearAll = nullptr;
    TfcEditEllipsis *eOvu_Active = nullptr, *eOvu_Grade = nullptr, *eOvu_MotoCat = nullptr,
                    *eOvu_WorkDays = nullptr, *eOvu_CarModel = nullptr, *eOvu_WorkZip = nullptr;
    TfcEditPeriod* eLsn_Period = nullptr;
    TfcEditEllipsis *eLsn_Kind = nullptr, *eLsn_Status = nullptr, *eLsn_Course = nullptr;
    TfcEditEllipsis *ePup_AllocPup = nullptr, *ePup_Waiting = nullptr, *ePup_MotoCat = nullptr,
                    *ePup_Status = nullptr, *ePup_Course = nullptr, *ePup_PostCode = nullptr;
    TfcParagraph* hPupFilter = nullptr;
    TOpenDialog* OpenDlg1 = nullptr;
    TSaveDialog* SaveDlg1 = nullptr;
    // How many times a page's set-up ran (a page selected again runs nothing).
    int PageSetUps = 0;

private:
    // The page's list opened (the lesson pages open theirs) and the diary's tables marked as shown.
    void SetUpPage(int page);
    void BuildFilterPanel();
    // The filter boxes of a page.
    std::vector<JEditEmptyText*> PageBoxes(int page) const;
    bool fLoading = true;
    int fFilterHeight = 218;
};

// The window of the main window when it is open.
TFTheList* FindTheList();
// Finds or makes the window, selects the page, shows the filter marks and shows it non-modally.
TFTheList* ShowTheList(int page);
