#pragma once
// The pupil picker ("Pupils List") and the base of the instructor picker: a modal list of pupils or
// instructors with a locator, the list filters switch, the picture and contact details of the current
// row, and the free functions every window calls to choose a pupil or an instructor.

#include <memory>

#include "people/people_util.h"
#include "platform/rtl/types.h"
#include "shell/dlgbasecpp.h"

class BTbOvu;
class TDataSet;
class TDataSource;
class TField;
class TfcButton;
class TfcCheck;
class TfcDbGrid;
class TfcDbText;
class TfcEdit;
class TfcEditEllipsis;
class TImage;
class TPanel;

class TFPickPUP : public TFDlgBaseCpp {
public:
    // Pupil mode, the key preselected (empty: the first row).
    TFPickPUP(TComponent* owner, const AnsiString& pupSID);
    // Instructor mode, the number preselected (0: the first row).
    TFPickPUP(TComponent* owner, int ovuID);
    ~TFPickPUP() override;

    virtual void InitPicker();
    virtual void StoreChoice();
    virtual void BindSource();

    AnsiString ReportFileName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    Byte AlphaFilterTest() override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    void FilterONClick(TObject* sender);
    void GridDblClick(TObject* sender);
    void BtnOKClick(TObject* sender);
    virtual void GridDataSetScrolled(TObject* sender);

    bool InstructorMode() const { return fInstructorMode; }
    TDataSet* ListDataSet() const;

    TfcEdit* Locator = nullptr;
    TPanel* Container1 = nullptr;
    TfcCheck* FilterON = nullptr;
    TfcDbGrid* Grid = nullptr;
    TImage* ProfileImage = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* CancelBtn = nullptr;
    std::vector<TfcDbText*> ContactTexts;

    // The result of the last confirmation.
    int ChosenOvuID = 0;
    AnsiString ChosenPupSID;
    AnsiString ChosenName;
    AnsiString Name1Text, Name2Text;

protected:
    void ShowPicture();
    // Switches the list between pupils and instructors and binds it anew.
    void SetInstructorMode(bool on);
    void Preselect(int ovuID, const AnsiString& pupSID);

private:
    void Build();
    int fImageWidth = 204;
    TField* fName1 = nullptr;
    TField* fName2 = nullptr;
    TField* fImage = nullptr;
    bool fInstructorMode = false;
    BTbOvu* fOwnOvu = nullptr;
    TDataSource* fOwnOvuSource = nullptr;
    // The grid's row, followed for the picture (and the categories of the instructor picker).
    std::unique_ptr<people_detail::TRowWatch> fRowWatch;
};

// The show functions: each runs the picker modally and answers true only when the user confirmed.
bool PickPupilWithName(AnsiString& pupSID, AnsiString& name);
bool PickPupilEdit(TfcEditEllipsis* edit);
bool PickPupilSID(AnsiString& pupSID);
bool PickOvuWithName(int& ovuID, AnsiString& name);
bool PickOvuEdit(TfcEditEllipsis* edit);
bool PickOvuID(int& ovuID);
