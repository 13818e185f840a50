#pragma once
// The driving test centres catalogue ("Driving Test Centres"): the centres in their own order with their
// phone, fax, address, comments and the time table of test start times offered there.

#include "shell/dlgbasexml.h"

class TDataSource;
class TfcDbEdit;
class TfcDbGrid;
class TfcDbMemo;
class TfcListBox;
class TImgLink;

class TFEditTestCentre : public TFDlgBaseXML {
public:
    TFEditTestCentre(TComponent* owner, TDataSource* source);
    ~TFEditTestCentre() override;

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    void NewRecord() override;
    AnsiString SortFields() override;

    // The time table list follows the current centre.
    void DSDataChange(TDataSource* sender, TField* field);
    void bNewTimeClick(TObject* sender);
    void bDelTimeClick(TObject* sender);

    TfcDbEdit* TestCentre = nullptr;
    TfcDbEdit* eTel = nullptr;
    TfcDbEdit* eFax = nullptr;
    TfcDbMemo* eAddr = nullptr;
    TfcDbMemo* eMemo = nullptr;
    TfcDbGrid* Grid = nullptr;
    TfcButton* BtnOK = nullptr;
    TImgLink* mNewTime = nullptr;
    TImgLink* bDelTime = nullptr;
    TfcListBox* LBTime = nullptr;

private:
    void LoadTimes();
    TDataSource* fSource;
};

// Runs the editor on the test centres table; the other computers hear of a change.
void EditTestCentreList();
