#pragma once
// The instructor profile ("Instructor Profile"): the instructors of the open diary one at a time on the
// shared instructors table: contact details and picture, licence, qualifications, operating area,
// working day and days, vehicle and the Switchboard page. Saving the installation's own instructor
// also rewrites the company address.

#include "people/dlgbaseprofile.h"

class TfcCheck;
class TfcDbEdit;
class TfcEdit;
class TfcLink;
class TfcRadio;

class TFProfileOvu : public TFDlgBaseProfile {
public:
    explicit TFProfileOvu(TComponent* owner);
    ~TFProfileOvu() override;

    bool SaveChanges(bool closing) override;
    void ShowImages() override;
    void ShowImagesAfterPost() override;
    void PageChanged(int newPage) override;
    void NewRecord() override;
    void UpdateActionStates() override;
    void DoAfterScroll(TDataSet* dataSet) override;

    void SelectTheManClick(TObject* sender);
    void LeafGridDblClick(TObject* sender);
    void FindOvuBtnClick(TObject* sender);
    // Writes the company address of company.ini from the current row (the own instructor only).
    void UpdateCompanyAddress();
    bool IsOwnInstructor();
    // The counter radios from the network option.
    void ShowCounter();

    TfcEdit* DS_Website = nullptr;
    TfcDbEdit* eWkHoursSta = nullptr;
    TfcDbEdit* eWkHoursEnd = nullptr;
    TImage* CarImage = nullptr;
    TfcRadio* GlobalCounter = nullptr;
    TfcRadio* LocalCounter = nullptr;
    TfcLink* ResetID = nullptr;
    TfcCheck* NotyOvu = nullptr;

    bool CardWasOpen() const { return fCardWasOpen; }
    // Set by the Switchboard page's operations: the synchronisation window to open once the profile has
    // closed (page -1: none).
    int SyncPage = -1;
    Word SyncAction = 0;

private:
    bool fCardWasOpen = false;
    bool fLoading = true;
};

// Moves the instructors table to the number (unless 0) and shows the profile on the page.
void ShowOvuProfile(int ovuID, int page);
