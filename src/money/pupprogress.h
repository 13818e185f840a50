#pragma once
// The pupil's progress report: every lesson of one pupil with the mark and the comment the instructor
// gave, editable with the lesson's course and subject and saved back to the diary, charted, printed and
// exported; a lesson can be opened in the week diary from it.

#include <memory>

#include "shell/dlgbasecpp.h"

class BTbLsn;
class TAction;
class RLkPUL;
class TDataSource;
class TField;
class TfcButton;
class TfcDbMemo;
class TfcEditEllipsis;
class TfcSumDbGrid;
class TLabel;
class TProgressBar;
class TSumClientDataSet;

class TFPupProgress : public TFDlgBaseCpp {
public:
    explicit TFPupProgress(TComponent* owner);
    ~TFPupProgress() override;

    void BuildReport();
    // Writes every row back: course and subject to the lesson, mark and comment to the Groups row.
    bool SaveProgress();

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    TDateTime RecordDate() override;

    void ePupKnopkaClick(TObject* sender);
    void GridKnopkaClick(TObject* sender);
    void bGotoClick(TObject* sender);
    void BtnOKClick(TObject* sender);
    void bChartClick(TObject* sender);
    // Save (Ctrl+S) posts the row being edited and leaves the grid's editor; Undo (Ctrl+Z) cancels it.
    void aSaveExecute(TObject* sender);
    void aUndoExecute(TObject* sender);
    // Save and Undo are on exactly while the report's row is being edited or inserted.
    void DsPrgStateChange(TObject* sender);

    AnsiString PupSID, LessonSID;
    bool Modified = false, Cancelled = false;
    int GotoOvu = 0;
    AnsiString GotoLesson;

    TSumClientDataSet* LoT = nullptr;
    TDataSource* DsPrg = nullptr;
    TfcSumDbGrid* Grid = nullptr;
    TfcDbMemo* MemGrp = nullptr;
    TfcEditEllipsis* ePup = nullptr;
    TfcButton *BtnOK = nullptr, *BtnCancel = nullptr, *bGoto = nullptr, *bChart = nullptr, *bSave = nullptr,
              *bUndo = nullptr;
    TAction *aSave = nullptr, *aUndo = nullptr;
    TLabel* Saving = nullptr;
    TProgressBar* Bar = nullptr;

private:
    std::unique_ptr<BTbLsn> fLessons;
    std::unique_ptr<RLkPUL> fView;
    bool fBuilt = false;
};

// The report of the pupil in the main window's request text; true when the user went to a lesson.
bool ShowPupilProgress();
