#pragma once
// The brush pattern editor of the theme editor: an 8 by 8 grid of colour cells painted with the left
// and right mouse buttons, and a sample filled with the pattern.

#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TFaceSet;
class TfcButton;
class TfcLabel;
class TPaintBox;
class TShape;

// The result of "Clear".
constexpr TModalResult mrClearPattern = 3;

class TFEditBrushPattern : public TFDlgBasePas1 {
public:
    TFEditBrushPattern(TComponent* owner, TFaceSet* face);
    static constexpr int CellSize = 24;
    TPaintBox* Grid = nullptr;
    TPaintBox* Sample = nullptr;
    TShape* ColorLeft = nullptr;
    TShape* ColorRight = nullptr;
    TfcLabel* LabPos = nullptr;
    TfcButton* BtnClear = nullptr;

    TColor Cell(int column, int row) const { return fCells[row][column]; }
    void SetCell(int column, int row, TColor color);
    // Paints the cell under a grid point with the button's colour (left, right, any other: black) and
    // shows its 1-based column and row.
    void PaintAt(int x, int y, TMouseButton button);
    // The 8 x 8 bitmap rebuilt from the cells; the sample repaints with it as its brush.
    void RebuildPattern();
    // 64 colours, rows from the top, left to right, each "RRGGBB" followed by a comma.
    AnsiString PatternText() const;
    // Clicking a colour box brings it to the front and, on release, opens the colour chooser for it.
    void ColorBoxClick(TShape* box);

private:
    TColor fCells[8][8];
    std::unique_ptr<TBitmap> fPattern;
    TMouseButton fHeld = mbLeft;
    bool fPainting = false;
};

// Edits the pattern of the face set's background brush: on OK the text receives the pattern, on
// "Clear" it becomes empty; true for both.
bool EditBrushPattern(TFaceSet* face, AnsiString& pattern);
