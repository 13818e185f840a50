#pragma once
// The instructor profile ("Instructor Profile"): the instructors of the open diary one at a time on the
// shared instructors table: contact details and picture, licence, qualifications, operating area,
// working day and days, vehicle and the Switchboard page. Saving the installation's own instructor
// also rewrites the company address.

#include "people/dlgbaseprofile.h"
#include "shell/dlg_base.h"

class TBatchTable;
class TField;
class TfcLabel;
class TDataSet;
class TfcCheck;
class TfcDbEdit;
class TfcDbEditScroll;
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
    AnsiString PersonName() override;
    void PageChanged(int newPage) override;
    void NewRecord() override;
    void DeleteRecord() override;
    void UpdateActionStates() override;
    void DoAfterScroll(TDataSet* dataSet) override;

    void SelectTheManClick(TObject* sender) override;
    // Sends the instructor's record to the other diaries.
    void bSynchroniseClick(TObject* sender);
    // A licence category's picture toggles the category's check box and focuses it.
    void icEnt_A1Click(TObject* sender);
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

    // ---- The Switchboard page's "Diaries Synchronisation" box ----
    // Welcome (school): resets the instructor's account, places a digital invitation, mails the instructor
    // and resynchronises; Receive (instructor): takes the school's invitation; Clear: empties the
    // instructor's online diary; the connection flag by hand; the e-mail templates.
    void doit_WelcomeInstructorClick(TObject* sender);
    void doit_ReceiveInvitationClick(TObject* sender);
    void doit_ClearOnlineClick(TObject* sender);
    void bChangeConnectionStatusClick(TObject* sender);
    void EmailTemplateClick(TObject* sender);

    // "Error: code; text" in the status window, shown at once.
    void LogStatusError(const AnsiString& code, const AnsiString& text);
    // Sets the instructor's connection flag without storing a change record; true when it holds the value.
    bool SetConnected(bool connected);
    // True when the field holds a value, else asks for one ("caption|label") and stores it.
    bool EnsureField(TField* field, const AnsiString& prompt);
    // Asks for the passwords and the confirmation, then clears the account on the Switchboard (with a new
    // password when asked for). An empty account has nothing to clear: true.
    bool ResetOnlineAccount(const AnsiString& confirmation, const AnsiString& account, AnsiString& newPassword,
                            bool askNewPassword, const AnsiString& lastName, const AnsiString& firstName);
    bool ClearSwitchboardAccount(const AnsiString& confirmation, const AnsiString& account, bool askNewPassword,
                                 const AnsiString& lastName, const AnsiString& firstName);
    bool SendInvitation(const AnsiString& mail, const AnsiString& newPassword);
    bool ReceiveInvitation();
    void ShowAccountPage(const AnsiString& account, const AnsiString& userName, const AnsiString& extra);
    // The Switchboard account of the instructor shown.
    AnsiString InstructorAccount();
    // The connection status line of the instructor shown.
    void ShowConnection();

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
    TfcDbEditScroll* eWkHoursSta = nullptr;
    TfcDbEditScroll* eWkHoursEnd = nullptr;
    TShape* CarImageFrame = nullptr;
    TImage* CarImage = nullptr;
    TfcRadio* GlobalCounter = nullptr;
    TfcRadio* LocalCounter = nullptr;
    TfcLink* ResetID = nullptr;
    TfcCheck* NotyOvu = nullptr;
    TfcLabel* lConnection = nullptr;
    TfcLink* bChangeConnectionStatus = nullptr;
    TfcLink* doit_WelcomeInstructor = nullptr;
    TfcLink* doit_ReceiveInvitation = nullptr;
    TfcLink* doit_ClearOnline = nullptr;
    TfcLink* ConnectionProcess = nullptr;
    TfcLink* EmailTemplate = nullptr;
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

// "Digital Invitation": asked before a connected instructor is welcomed again.
class TFInvitation2 : public TFDlgBasePas1 {
public:
    explicit TFInvitation2(TComponent* owner);
    TfcLabel* Label1 = nullptr;
    TfcLabel* Label2 = nullptr;
    TfcRadio* rbRenew = nullptr;
    TfcRadio* rbResync = nullptr;
};

// The welcome of a connected instructor: 1 renews the invitation, 3 resynchronises the instructor's new
// computer, 0 after Cancel.
int AskInvitationMode();

// Moves the instructors table to the number (unless 0) and shows the profile on the page.
void ShowOvuProfile(int ovuID, int page);
