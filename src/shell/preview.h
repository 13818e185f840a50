#pragma once
// The print preview: one page of a print job at a time, paged with First, Previous, Next and Last; Print
// closes it with OK for the caller to print. The caller says how many pages there are and paints them.

#include "shell/dlg_base.h"
#include "platform/vcl/controls.h"

class TfcLink;
class TfcLabel;
class TScrollBox;
class TWinControl;

class TPreviewBox : public TGraphicControl {
public:
    explicit TPreviewBox(TComponent* owner) : TGraphicControl(owner) {}
    TNotifyEvent OnPaint;

protected:
    void Paint() override {
        if (OnPaint) OnPaint(this);
    }
};

class TPreviewForm : public TFBaseForm {
public:
    explicit TPreviewForm(TComponent* owner);
    ~TPreviewForm() override;

    void CenterPage();
    void MovePage(int delta);
    int PageCount = 0;
    int CurPage = 0;
    TPreviewBox* Box = nullptr;
    TScrollBox* ScrollBox1 = nullptr;
    TWinControl* Bar = nullptr;
    TfcLabel* Page1of = nullptr;
    TfcLink* LinkFirst = nullptr;
    TfcLink* LinkPrevious = nullptr;
    TfcLink* LinkNext = nullptr;
    TfcLink* LinkLast = nullptr;
    TfcLink* LinkPrint = nullptr;
    TfcLink* LinkExit = nullptr;
    TfcLink* LinkHelp = nullptr;

protected:
    void BeforeShowing() override;
    void KeyDown(Word& key, TShiftState shift) override;
};

// The file a print to "PDF file" writes: the title made a valid name in the output folder's "Pdf" folder,
// dated unless earlier exports are overwritten.
AnsiString PdfOutputFile(const AnsiString& title);
// Asks for the PDF file a print without a printer writes: a save dialog with the caption given, offering
// PdfOutputFile of the title and asking before it replaces a file. The name chosen (with ".pdf"), or ""
// when cancelled.
AnsiString AskPdfOutputFile(TComponent* owner, const AnsiString& caption, const AnsiString& title);
