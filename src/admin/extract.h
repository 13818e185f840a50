#pragma once
// Extract Records: copies the records of one instructor, of all active instructors or of all
// instructors (their row and pictures, their lessons, groups and franchise rows, and the pupils and
// invoices the groups name, each once), optionally limited to a period, from the open diary into a new
// diary made beside it in the data folder. The open diary stays open and unchanged.

#include <memory>

#include "platform/rtl/classes.h"
#include "shell/basenoprint.h"

class TfcButton;
class TfcDbEditScroll;
class TfcEditEllipsis;
class TfcLabel;
class TfcLink;
class TfcRadio;
class TfcWinGroupBox;
class TProgressBar;
class TTableBase;
class TDateTimePicker;

class TFExtractRecords : public TFBaseNoPrint {
public:
    explicit TFExtractRecords(TComponent* owner);
    ~TFExtractRecords() override;

    TfcRadio* rOvu_All = nullptr;
    TfcRadio* rOvu_AllActive = nullptr;
    TfcRadio* rOvu_Selected = nullptr;
    TfcEditEllipsis* eOvu = nullptr;
    TfcDbEditScroll* eFrom = nullptr;
    TfcDbEditScroll* eTill = nullptr;
    TfcLink* ClearPeriod = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
    TfcWinGroupBox* WinGroup = nullptr;
    TfcLabel* LabNewDiary = nullptr;
    TfcLabel* Ovu1of1 = nullptr;
    TProgressBar* PBar = nullptr;
    TfcLabel* Lsnrec = nullptr;
    TfcLabel* Grprec = nullptr;
    TfcLabel* Puprec = nullptr;
    TfcLabel* Frarec = nullptr;

    AnsiString NewDiaryDir;
    TStringList OvuList;
    TStringList CopiedPupils;
    TStringList CopiedInvoices;
    TDateTime PeriodFrom = 0;
    TDateTime PeriodTill = 0;
    bool Stopped = true;
    int ErrorCount = 0;
    int RecordCount = 0;

    void BtnOKClick(TObject* sender);
    void BtnCancelClick(TObject* sender);
    void eOvuKnopkaClick(TObject* sender);
    void rOvu_SelectedClick(TObject* sender);
    void rOvu_AllClick(TObject* sender);
    void rOvu_AllActiveClick(TObject* sender);
    void ClearPeriodClick(TObject* sender);

    // The period as typed into the two date edits (empty: not set).
    void SetPeriod(const AnsiString& from, const AnsiString& till);

    void ListInstructors(bool activeOnly);
    bool MakeNewDiaryFolder(const AnsiString& name);
    void ExtractDiary(const AnsiString& name);
    void ExtractTable(char code, const AnsiString& filter);
    bool CopyRowWithPictures(TTableBase* source, TTableBase* target, const char* image1, const char* image2);
    void CopyImageFile(TTableBase* source, TTableBase* target, const char* field);
    AnsiString AddPeriodFilter(const AnsiString& dateField, const AnsiString& filter);
    void StartCounter(char code, int maximum);
    void ShowCounter(char code);
    void ShowInstructorStep(int index, int count);

private:
    TfcLabel* CounterLabel(char code) const;
    TTableBase* fSrcOvu = nullptr;
    TTableBase* fSrcPup = nullptr;
    TTableBase* fSrcInv = nullptr;
    TTableBase* fDstOvu = nullptr;
    TTableBase* fDstPup = nullptr;
    TTableBase* fDstInv = nullptr;
};

void ShowExtractRecords();
