// The brush pattern editor.

#include "shell/dlg_pattern.h"

#include "face/face_faces.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "platform/rtl/format.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_choosers.h"

namespace {

// Lets the user paint an 8 by 8 grid of colours with the mouse and turns it into a pattern text.
// fCells is the shared state: the mouse handlers write it through PaintAt and SetCell, the grid's
// paint handler draws it, RebuildPattern makes the sample's bitmap from it and PatternText writes
// it out. SetCell does not touch that bitmap, so the sample follows only once RebuildPattern runs.
// EditBrushPattern runs the dialog and maps its result to the caller's text.
constexpr int kGridLeft = 16;
constexpr int kGridTop = 48;

} // namespace

TFEditBrushPattern::TFEditBrushPattern(TComponent* owner, TFaceSet* face)
    : TFDlgBasePas1(owner, "", "Edit Brush Pattern") {
    SetName("FEditBrushPattern");
    SetClientWidth(520);
    SetClientHeight(300);
    // The cells start as the face set's pattern bitmap (white without a pattern).
    TBitmap* source = face && face->Brush() ? face->Brush()->GetPatternBmpForEdit() : nullptr;
    // The mask drops the high byte of a pixel value, so a cell holds just the three colour bytes.
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            fCells[row][column] = source ? TColor(source->Canvas()->Pixels(column, row) & 0xFFFFFF) : clWhite;

    Grid = new TPaintBox(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    Grid->SetBounds(kGridLeft, kGridTop, 8 * CellSize, 8 * CellSize);
    Grid->OnPaint = [this](TObject*) {
        TCanvas* c = Grid->Canvas();
        c->Pen()->SetColor(clGray);
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(fCells[row][column]);
                // The extra pixel makes neighbours share one gray line: the right edge of column 0
                // is drawn at x 24, where column 1 begins.
                c->Rectangle(column * CellSize, row * CellSize, (column + 1) * CellSize + 1, (row + 1) * CellSize + 1);
            }
    };
    Grid->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        // A move event does not say which button is down, so the press remembers it for the rest
        // of the stroke.
        fHeld = button;
        fPainting = true;
        PaintAt(x, y, button);
    };
    Grid->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
        if (fPainting) PaintAt(x, y, fHeld);
    };
    Grid->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        fPainting = false;
        // The bitmap is rebuilt once per stroke, on release, not for each cell crossed.
        RebuildPattern();
    };

    const int right = kGridLeft + 8 * CellSize + 20;
    MakeCaptioned<TfcLabel>(this, "", "Click on a color box to assign color for the:", right, kGridTop);
    auto colorBox = [this, right](const char* name, const char* caption, TColor color, int top) {
        auto* box = new TShape(this);
        box->SetName(name);
        box->SetParent(this);
        box->SetBounds(right, top, 28, 22);
        box->Brush()->SetColor(color);
        box->OnMouseUp = [this, box](TObject*, TMouseButton, TShiftState, int, int) { ColorBoxClick(box); };
        MakeCaptioned<TfcLabel>(this, "", caption, right + 36, top + 3);
        return box;
    };
    ColorLeft = colorBox("ColorLeft", "Left mouse button", clBlack, kGridTop + 22);
    ColorRight = colorBox("ColorRight", "Right mouse button", clWhite, kGridTop + 50);
    LabPos = MakeCaptioned<TfcLabel>(this, "LabPos", "X: 0, Y: 0", right, kGridTop + 84);
    MakeCaptioned<TfcLabel>(this, "", "Sample:", right, kGridTop + 110);
    Sample = new TPaintBox(this);
    Sample->SetName("Sample");
    Sample->SetParent(this);
    Sample->SetBounds(right, kGridTop + 128, 120, 64);
    Sample->OnPaint = [this](TObject*) {
        TCanvas* c = Sample->Canvas();
        c->Brush()->SetBitmap(fPattern.get());
        c->FillRect(TRect{0, 0, Sample->Width(), Sample->Height()});
        // Taken off again after the fill, because RebuildPattern frees this bitmap when it
        // replaces fPattern.
        c->Brush()->SetBitmap(nullptr);
    };
    BtnClear = new TfcButton(this);
    BtnClear->SetName("BtnClear");
    BtnClear->SetParent(this);
    BtnClear->SetCaption("Clear");
    BtnClear->SetModalResult(mrClearPattern);
    PlaceButtons();
    BtnClear->SetBounds(BtnOK->Left() - 8 - BtnClear->Width(), BtnOK->Top(), BtnClear->Width(), BtnClear->Height());
    // Needs Sample, which it invalidates, and gives fPattern its first bitmap before anything is
    // painted.
    RebuildPattern();
}

void TFEditBrushPattern::SetCell(int column, int row, TColor color) {
    if (column < 0 || column > 7 || row < 0 || row > 7) return;
    fCells[row][column] = color;
    Grid->Invalidate();
}

void TFEditBrushPattern::PaintAt(int x, int y, TMouseButton button) {
    // Division truncates toward zero, so x = -5 would give column 0; without this test a drag just
    // left of the grid would paint its first column.
    if (x < 0 || y < 0) return;
    const int column = x / CellSize, row = y / CellSize;
    if (column > 7 || row > 7) return;
    TColor color = clBlack;
    if (button == mbLeft) color = ColorLeft->Brush()->Color();
    if (button == mbRight) color = ColorRight->Brush()->Color();
    SetCell(column, row, color);
    LabPos->SetCaption(Format("X: %d, Y: %d", {column + 1, row + 1}));
}

void TFEditBrushPattern::RebuildPattern() {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(8, 8);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) bmp->Canvas()->SetPixel(column, row, fCells[row][column]);
    fPattern = std::move(bmp);
    Sample->Invalidate();
}

AnsiString TFEditBrushPattern::PatternText() const {
    AnsiString text;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            // ColorToRGB turns system colours into real ones before the bytes are split. Pure red,
            // 0x0000FF, becomes "FF0000,", and the 64 cells make 448 characters.
            const TColor c = ColorToRGB(fCells[row][column]);
            // TColor keeps red in the low byte; the text has red first.
            text += Format("%.2X%.2X%.2X,", {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)});
        }
    return text;
}

void TFEditBrushPattern::ColorBoxClick(TShape* box) {
    box->BringToFront();
    TColor color = box->Brush()->Color();
    // SelectColor works on a copy, so the box keeps its colour when the chooser returns false.
    if (SelectColor(color)) {
        box->Brush()->SetColor(color);
        box->Invalidate();
    }
}

bool EditBrushPattern(TFaceSet* face, AnsiString& pattern) {
    TFEditBrushPattern dlg(Application, face);
    const TModalResult result = dlg.ShowModal();
    if (result == mrOk) {
        pattern = dlg.PatternText();
        return true;
    }
    // Any result other than OK and Clear falls through to false and leaves the caller's text as it
    // was.
    if (result == mrClearPattern) {
        pattern.clear();
        return true;
    }
    return false;
}
