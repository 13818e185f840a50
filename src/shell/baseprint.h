#pragma once
// The report window with the four output tool buttons (print, HTML, word processor, spreadsheet), and
// the small drawn pictures of the record windows' tool buttons.

#include "shell/codeprint.h"

class TfcToolBtn;
class TWinControl;

enum TDlgToolGlyph { dtgPrint, dtgHtml, dtgWord, dtgExcel, dtgFirst, dtgPrior, dtgNext, dtgLast, dtgChart, dtgSync };

// A 28 x 28 tool button with the drawn picture and its hint shown, on the parent at left, top; owned by
// owner and named.
TfcToolBtn* MakeDlgToolBtn(TWinControl* parent, TComponent* owner, const char* name, TDlgToolGlyph glyph,
                           const AnsiString& hint, int left, int top);

class TFBasePrint : public TFCodePrint {
public:
    TFBasePrint(TComponent* owner, int mode);

    TfcToolBtn* PrintBtn = nullptr;
    TfcToolBtn* HtmlBtn = nullptr;
    TfcToolBtn* ExportMsWord = nullptr;
    TfcToolBtn* ExportMsExcel = nullptr;

protected:
    // The tool buttons stand at the right of the top bar, anchored to the right edge; windows that add
    // buttons put them left of these, from this x leftwards.
    int ToolLeft() const { return ClientWidth() - fToolRight; }
    void SetToolLeft(int x) { fToolRight = ClientWidth() - x; }
    // Brings every tool button in front of a bar made after them.
    void RaiseToolButtons();

private:
    int fToolRight = 0; // from the right edge to the left of the leftmost tool button
};
