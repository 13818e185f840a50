#pragma once
// The courses and lesson subjects catalogue ("Pupils Categories and Lesson Subjects"): courses in their
// own order with their subject lists, highlight colours and icons, and a sample lesson painted as the
// diary paints it.

#include "data/dm_lesson.h"
#include "shell/dlgbasexml.h"

class TDataSource;
class TfcDbGrid;
class TfcGroupBox;
class TfcDbMemo;
class TfcTitle;
class TImgLink;
class TOpenDialog;
class TPaintBox;

class TFEditSubjects : public TFDlgBaseXML {
public:
    TFEditSubjects(TComponent* owner, TDataSource* source);
    ~TFEditSubjects() override;

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    bool CanExit() override { return true; }
    void NewRecord() override;
    void DoAfterScroll(TDataSet* dataSet) override;
    AnsiString SortFields() override;

    // Move kinds 0 first, 1 up, 2 down, 3 last of the memo's current line.
    void MoveSubjects(int kind);
    void MoveSubjectsClick(TObject* sender);
    void SbjSortClick(TObject* sender);
    void ColorBkClick(TObject* sender);
    void ColorTxClick(TObject* sender);
    // The picture file chosen in the dialog (tests give it directly).
    void SetIconFromFile(const AnsiString& fileName);
    void IconClick(TObject* sender);
    void IconClearClick(TObject* sender);
    void BookDisplayFormatClick(TObject* sender);
    void SamplePaint(TObject* sender);
    void BuildSample();

    TfcDbGrid* Grid = nullptr;
    TfcTitle* fcTitle1 = nullptr;
    TfcDbMemo* Memo = nullptr;
    TfcButton* BtnOK = nullptr;
    TImgLink* SbjFirst = nullptr;
    TImgLink* SbjUp = nullptr;
    TImgLink* SbjDown = nullptr;
    TImgLink* SbjLast = nullptr;
    TImgLink* SbjSort = nullptr;
    TfcGroupBox* SampleBox = nullptr;
    TPaintBox* Sample = nullptr;
    TOpenDialog* OpenPicDlg = nullptr;
    TLesson SampleLesson;

private:
    void ChangeColour(bool background);
    TDataSource* fSource;
};

// Runs the editor on the courses table; after a change the current pupil, the week and the other
// computers follow.
void EditCourseSubjects();
