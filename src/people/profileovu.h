#pragma once
// The instructor profile ("Instructor Profile"): the instructors of the open diary one at a time on the
// shared instructors table: contact details and picture, licence, qualifications, operating area,
// working day and days, vehicle and the Switchboard page. Saving the installation's own instructor
// also rewrites the company address.

#include "people/dlgbaseprofile.h"

class TBatchTable;
class TDataSet;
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
    TImageField* PictureField() const override;
    void PageChanged(int newPage) override;
    void NewRecord() override;
    void DeleteRecord() override;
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
    // The Switchboard page: the counter choice is stored at once; the reset asks the Switchboard.
    void GlobalCounterClick(TObject* sender);
    void ResetIDClick(TObject* sender);

    // Deletes the instructor numbered by the batch key with his lessons and their pupil rows, and puts his
    // pupils on the waiting list: all of it or, when a step fails, none of it. True when deleted.
    bool DeleteInstructor(int ovuID);
    void BatchTable1Conditions(TDataSet* dataSet, bool& accept);
    void BatchTable1Process(TDataSet* dataSet);

    // While a Switchboard operation runs the form's actions are suspended: closing the form, changing a
    // page of the pages or of the side menu and the record navigation are refused meanwhile.
    class TSuspendActions {
    public:
        explicit TSuspendActions(TFProfileOvu* form) : fForm(form) { ++fForm->fSuspended; }
        ~TSuspendActions() { --fForm->fSuspended; }
        TSuspendActions(const TSuspendActions&) = delete;
        TSuspendActions& operator=(const TSuspendActions&) = delete;

    private:
        TFProfileOvu* fForm;
    };
    bool ActionsSuspended() const { return fSuspended > 0; }

    TfcEdit* DS_Website = nullptr;
    TfcDbEdit* eWkHoursSta = nullptr;
    TfcDbEdit* eWkHoursEnd = nullptr;
    TImage* CarImage = nullptr;
    TfcRadio* GlobalCounter = nullptr;
    TfcRadio* LocalCounter = nullptr;
    TfcLink* ResetID = nullptr;
    TfcCheck* NotyOvu = nullptr;
    TBatchTable* BatchTable1 = nullptr;

    bool CardWasOpen() const { return fCardWasOpen; }
    // Set by the Switchboard page's operations: the synchronisation window to open once the profile has
    // closed (page -1: none).
    int SyncPage = -1;
    Word SyncAction = 0;

private:
    bool fCardWasOpen = false;
    bool fLoading = true;
    int fSuspended = 0;
    // The instructor number the batch steps of a deletion work on.
    int fBatchKey = 0;
};

// Moves the instructors table to the number (unless 0) and shows the profile on the page.
void ShowOvuProfile(int ovuID, int page);
