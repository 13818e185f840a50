#pragma once
// The pupil profile ("Pupil Profile"): the pupils of the open diary one at a time on the shared pupils
// table: contact details, availability, settings with the allocated instructor, rates, licence and
// marketing; allocating and deallocating, deleting after counting the pupil's lessons and invoices, and
// the pupil's reports.

#include <memory>

#include "people/dlgbaseprofile.h"
#include "platform/dataset/variant.h"

class TfcDbEdit;
class TfcDbGrid;
class TfcToolBtn;
class TVANTORQuery;
class TfcEditEllipsis;
class TfcLink;
class TfcRadio;

class TFProfilePup : public TFDlgBaseProfile {
public:
    explicit TFProfilePup(TComponent* owner);
    ~TFProfilePup() override;

    void ShowImages() override;
    void ShowImagesAfterPost() override;
    TImageField* PictureField() const override;
    void PageChanged(int newPage) override;
    void NewRecord() override;
    void DeleteRecord() override;
    void DoAfterScroll(TDataSet* dataSet) override;
    void DoAfterPost(TDataSet* dataSet) override;
    // The allocated instructor by name and the gearbox by its category name on the record's page.
    bool HtmlValue(TField* field, AnsiString& value) override;
    // With chart output the reports print and export the marketing table instead of the pupil.
    AnsiString ReportName() override;
    AnsiString PageFileName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    // The count of pupils by how they heard of the school, made on the first visit of the marketing page.
    void OpenMarketing();
    TDataSet* MarketingQuery() const;
    void ChartHAUClick(TObject* sender);
    void EditHAUClick(TObject* sender);
    // The chart buttons' outputs: the marketing table printed or exported.
    void ChartOutputClick(TObject* sender);
    // Set while a chart button's output runs: the outputs then carry the marketing table.
    bool ChartOutput = false;

    // Offers the allocation of an instructor to a pupil on the waiting list, once per pupil shown.
    void OfferAllocation();
    void eAllocOVULookKnopkaClick(TObject* sender);
    void FindOvuBtnClick(TObject* sender);
    void DeallocateOvuClick(TObject* sender);
    void SelectTheManClick(TObject* sender) override;
    void EditCourceClick(TObject* sender);
    // Sends the pupil's record to the other diaries.
    void bSynchroniseClick(TObject* sender);
    void LeafGridDblClick(TObject* sender);
    void bProgressReportClick(TObject* sender);
    void bInvoicesClick(TObject* sender);
    void bFeesSummaryClick(TObject* sender);
    void bBalanceSheetClick(TObject* sender);
    // The allocated instructor's name (empty on the waiting list).
    AnsiString AllocatedName();

    TfcDbStringCombo* eStatus = nullptr;
    TfcDbStringCombo* eCourse = nullptr;
    TfcDbEdit* eTelW = nullptr;
    TfcDbEdit* eTelO = nullptr;
    TfcEditEllipsis* eAllocOVULook = nullptr;
    TfcDbEdit* eAllocOVU = nullptr;
    TfcRadio* GearManual = nullptr;
    TfcRadio* GearAuto = nullptr;
    TfcLink* FindOvuBtn = nullptr;
    TfcLink* DeallocateOvu = nullptr;
    TDataSource* HeardDataSource = nullptr;
    TfcDbGrid* GridHAU = nullptr;
    TfcToolBtn* ChartHAU = nullptr;
    TfcToolBtn* PrintBtn2 = nullptr;
    TfcToolBtn* HtmlBtn2 = nullptr;
    TfcToolBtn* ExportMsWord2 = nullptr;
    TfcToolBtn* ExportMsExcel2 = nullptr;
    // How many times the allocation was offered (for the record of a run).
    int AllocationOffers = 0;

protected:
    void Activate() override;

private:
    void ShowAllocation();
    // The course list takes the diary's courses.
    void ShowCourses();
    bool SetAllocation(const Variant& ovu);
    // The pupil whose allocation was offered last: activations for that pupil offer nothing more.
    AnsiString fOfferedFor;
    bool fOffering = false;
    std::unique_ptr<TVANTORQuery> fMarketing;
};

// Moves the pupils table to the key (unless empty) and shows the profile on the page.
void ShowPupilProfile(const AnsiString& pupSID, int page);
