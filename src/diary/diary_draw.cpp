// Painting the week grid: the time column, the lines, every booked cell with its head band, text, icons
// and marks, the selection, and the print pictures of the header and the page.

#include <algorithm>

#include "data/dm_hilite.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary/diarydef.h"
#include "foundation/fn_canvas.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/printers.h"

namespace {

// Takes dx off the left and right and dy off the top and bottom. A side pair that would cross
// collapses onto Left or Top: a 4 wide rectangle at 0 shrunk by 3 gives Left 3 and Right 1, so
// Right becomes 3 and the width 0 instead of negative.
TRect Shrunk(TRect r, int dx, int dy) {
    r.Left += dx;
    r.Right -= dx;
    r.Top += dy;
    r.Bottom -= dy;
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

// Dash patterns of the ex line styles (on, off, on, off ... pixels): fine one-pixel dashes, unlike the
// longer dashes of the canvas's pen styles.
const std::vector<int>& ExPattern(TLineStyle style) {
    // Each pattern has an even number of entries, so even positions stay "on" and odd ones "off"
    // when DrawLine wraps round. The vectors are static because the function hands out references
    // to them.
    static const std::vector<int> dash{4, 2}, dot{1, 1}, dashDot{4, 2, 1, 2}, dashDotDot{4, 2, 1, 2, 1, 2};
    switch (style) {
    case exDash: return dash;
    case exDashDot: return dashDot;
    case exDashDotDot: return dashDotDot;
    default: return dot;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------- TDiaryDraw

TDiaryDraw::TDiaryDraw(TComponent* owner) : TDiaryMatrix(owner) {
    // The position of a number in this list is its index in fIcons, so the order must stay in step
    // with whatever reads the icons by index.
    InitDiaryDefinitions();
    const int numbers[6] = {bmLock, bmPrepaid, bmHolding, bmInvoice, bmTopup, bmChargeback};
    for (int i = 0; i < 6; ++i) fIcons[size_t(i)].reset(LoadDiaryIcon(numbers[i]));
    if (PaintBox) PaintBox->OnPaint = [this](TObject* sender) { PagePaint(sender); };
}

TDiaryDraw::~TDiaryDraw() {
    // The paint handler set in the constructor captures this, so it is taken off before the object
    // goes away; a later paint would otherwise call into a destroyed diary.
    if (PaintBox) PaintBox->OnPaint = nullptr;
}

void TDiaryDraw::PagePaint(TObject*) {
    if (!PaintBox) return;
    PaintPage(*PaintBox->Canvas());
}

// Paints from back to front: time column, row lines and labels, column lines, then cells, so that
// a cell spanning several rows covers the lines beneath it. The same routine serves the screen and
// the print pictures; the Printing flag changes the colours and lines.
void TDiaryDraw::PaintPage(TCanvas& canvas) {
    canvas.Font()->Assign(*Font());
    FillTimeColBkground(canvas);
    DrawRows(canvas);
    DrawVert(canvas, GetColWidth(), PageHeight() - fRowHeight);
    if (!fMatrix) return;
    // The time labels use the control's own font, so the lessons font is set only after DrawRows
    // has finished.
    canvas.Font()->Assign(*fLessonsFont);
    // The booked cells and the selected one; empty cells show the background, except those asked for
    // (the old selection), which are painted as they are now.
    std::vector<TPoint> pending;
    // The swap empties the member list while this paint works on its own copy, so each request
    // from DrawCell is used by one paint only.
    pending.swap(fPendingCells);
    for (int r = 0; r < fMatrix->RRows(); ++r)
        for (int c = 0; c < 7; ++c) {
            TCell* cell = fMatrix->CELL(r, c);
            const bool selected = r == fSelRow && c == fSelCol;
            bool asked = false;
            for (const TPoint& p : pending) asked = asked || (p.X == c && p.Y == r);
            // A cell merged into another is skipped unless it is selected, since the cell it
            // belongs to paints the whole joined area.
            if ((cell->LessonsCount > 0 && !cell->MergedTo) || selected || (asked && !cell->MergedTo))
                PaintCell(canvas, r, c);
        }
}

int TDiaryDraw::PageHeight() const {
    // The extra row holds the "End" label under the last time row: 20 rows of 15 pixels give 21 *
    // 15 = 315. Without a matrix the height is 0.
    return fMatrix ? (fMatrix->RRows() + 1) * fRowHeight : 0;
}

void TDiaryDraw::FillTimeColBkground(TCanvas& canvas) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Printing ? clWhite : fTimeColBk);
    canvas.FillRect(TRect{0, 0, fTimeColWidth, PageHeight()});
}

void TDiaryDraw::DrawRows(TCanvas& canvas) {
    // A zero interval would leave t standing still and repeat the same time in every row, so
    // nothing is drawn for it.
    if (!fMatrix || fTimeInterval == 0) return;
    const int width = PaintBox ? PaintBox->ClientWidth() : 0;
    TRect label{0, 0, std::max(0, fTimeColWidth - 3), int(fRowHeight)};
    canvas.SetTextTransparent(true);
    const TColor fontColor = Font()->Color();
    // Times are minutes since midnight, and the loop stops at 1440, the end of the day, even if
    // the matrix has more rows.
    int t = fCurStart;
    for (int row = 0; row < fMatrix->RRows() && t < 1440; ++row) {
        // Full hours show hour and minutes, other rows the minutes alone. From 480 with an
        // interval of 30 the labels run "8:00", "30", "9:00".
        const AnsiString text =
            t % 60 ? Format("%.2d", {t % 60}) : Format("%d:%.2d", {t / 60, t % 60});
        if (canvas.RectVisible(label)) {
            // Rows before fDefStart or after fDefEnd take the overtime colour; a row exactly at
            // fDefEnd still takes the normal one.
            canvas.Font()->SetColor(t < fDefStart || t > fDefEnd ? OvertimeTx : fontColor);
            TRect r = label;
            canvas.DrawText(text, r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // The line is drawn even when the label is outside the visible area, because it runs
        // across the full width and may be visible further right.
        DrawRow(canvas, label.Top, t);
        label.Top += fRowHeight;
        label.Bottom += fRowHeight;
        t += fTimeInterval;
    }
    // The last row may have left the overtime colour in the font. After the loop label stands one
    // row below the last time, which is where "End" and the closing line belong.
    canvas.Font()->SetColor(fontColor);
    TRect end = label;
    canvas.DrawText("End", end, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    DrawHorzHour(canvas, width, label.Top);
}

void TDiaryDraw::DrawRow(TCanvas& canvas, int y, int minute) {
    // The first row has no line above it, as it starts at the top edge of the page.
    if (y == 0) return;
    const int width = PaintBox ? PaintBox->ClientWidth() : 0;
    if (minute % 60 == 0)
        DrawHorzHour(canvas, width, y);
    else
        DrawHorzMinu(canvas, width, y);
}

void TDiaryDraw::DrawLine(TCanvas& canvas, TLineStyle style, TColor color, int x1, int y1, int x2, int y2,
                          bool horizontal) {
    // Draws one straight grid line and puts the pen back as it was. The dashed branch steps from
    // the first point towards the second, so x2 or y2 must not be smaller than x1 or y1 there.
    if (style == lnClear) return;
    // The two extra pixels give a line without thickness an area that can be tested, and also take
    // in the second line of an etched edge.
    if (!canvas.RectVisible(TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 2, std::max(y1, y2) + 2}))
        return;
    TPen* pen = canvas.Pen();
    const TPenStyle oldStyle = pen->Style();
    const TColor oldColor = pen->Color();
    const int oldWidth = pen->Width();
    pen->SetWidth(1);
    if (style == lnEtched) {
        // An etched edge: a shadow line with a light line beside it.
        pen->SetStyle(psSolid);
        pen->SetColor(clBtnShadow);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
        pen->SetColor(clBtnHighlight);
        canvas.MoveTo(x1 + (horizontal ? 0 : 1), y1 + (horizontal ? 1 : 0));
        canvas.LineTo(x2 + (horizontal ? 0 : 1), y2 + (horizontal ? 1 : 0));
    } else if (style >= exDash && style <= exDashDotDot) {
        pen->SetStyle(psSolid);
        pen->SetColor(color);
        const std::vector<int>& pattern = ExPattern(style);
        const int length = horizontal ? x2 - x1 : y2 - y1;
        size_t part = 0;
        // Walks along the line run by run and cuts the last run at the end. A length of 10 with
        // the pattern 4, 2 draws 0 to 4, skips 4 to 6 and draws 6 to 10. LineTo leaves out its end
        // point, so each stroke is exactly run pixels long.
        for (int at = 0; at < length; ++part) {
            const int run = std::min(pattern[part % pattern.size()], length - at);
            if (part % 2 == 0) {
                if (horizontal) {
                    canvas.MoveTo(x1 + at, y1);
                    canvas.LineTo(x1 + at + run, y1);
                } else {
                    canvas.MoveTo(x1, y1 + at);
                    canvas.LineTo(x1, y1 + at + run);
                }
            }
            at += run;
        }
    } else {
        // The remaining line styles are cast straight to pen styles, so their numeric values must
        // match those of TPenStyle.
        pen->SetStyle(TPenStyle(style));
        pen->SetColor(color);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    }
    pen->SetStyle(oldStyle);
    pen->SetColor(oldColor);
    pen->SetWidth(oldWidth);
}

void TDiaryDraw::DrawHorzHour(TCanvas& canvas, int width, int y) {
    // On paper the configured style and colour give way to a solid gray line, but a cleared style
    // still means no line.
    if (Printing) {
        if (fLineHourStyle != lnClear) DrawLine(canvas, lnSolid, clGray, 0, y, width, y, true);
        return;
    }
    DrawLine(canvas, fLineHourStyle, fLineHourColor, 0, y, width, y, true);
}

void TDiaryDraw::DrawHorzMinu(TCanvas& canvas, int width, int y) {
    if (Printing) return;
    // Minute lines in an ex style cross the time column as well, while the other styles start at
    // its right edge. None of them are printed.
    const bool ex = fLineMinuStyle >= exDash && fLineMinuStyle <= exDashDotDot;
    DrawLine(canvas, fLineMinuStyle, fLineMinuColor, ex ? 0 : fTimeColWidth, y, width, y, true);
}

void TDiaryDraw::DrawVert(TCanvas& canvas, int columnWidth, int height) {
    for (int c = 0; c < 7; ++c) {
        const int x = c * columnWidth + fTimeColWidth;
        if (Printing) {
            if (fLineVertStyle != lnClear) DrawLine(canvas, lnSolid, clGray, x, 0, x, height, false);
        } else {
            DrawLine(canvas, fLineVertStyle, fLineVertColor, x, 0, x, height, false);
        }
    }
}

void TDiaryDraw::DrawCell(int row, int column) {
    if (!PaintBox || !fMatrix || row < 0 || row >= fMatrix->RRows() || column < 0 || column > 6) return;
    // A merged cell is replaced by the one it belongs to, so that the whole joined area is
    // repainted.
    TCell* cell = fMatrix->CELL(row, column)->MergedToCell();
    // PaintPage skips empty cells unless they are listed here. The cap of 64 keeps the list from
    // growing while no paint happens; beyond it the area is still invalidated.
    if (fPendingCells.size() < 64) fPendingCells.push_back(TPoint{cell->Column, cell->Row});
    PaintBox->InvalidateRect(GetBookedCellCoord(*cell));
}

void TDiaryDraw::PaintCell(TCanvas& canvas, int row, int column) {
    TCell* cell = fMatrix->CELL(row, column);
    TRect r = GetBookedCellCoord(*cell);
    // A booking may reach past the last time row; cutting it here keeps it out of the "End" row.
    r.Bottom = std::min(r.Bottom, fMatrix->RRows() * int(fRowHeight));
    if (!canvas.RectVisible(r)) return;
    ++CellsDrawn;
    // Leaves two pixels free at the left and top and one at the right and bottom, so the grid
    // lines stay visible. A cell from 100 to 200 across and 40 to 60 down is painted at 102 to 199
    // and 42 to 59.
    r = Shrunk(r, 1, 1);
    ++r.Left;
    ++r.Top;
    const bool selected = row == fSelRow && column == fSelCol;
    if (cell->LessonsCount > 0) {
        DrawBookedCell(canvas, *cell, r, selected);
        // The count is painted after the cell so that it lies on top of the head band.
        if (cell->LessonsCount >= 2) DrawDoubleBooked(canvas, r, cell->LessonsCount);
        return;
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Printing ? clWhite : selected ? LsnHeadSelectedBk : Color());
    canvas.FillRect(r);
}

void TDiaryDraw::DrawDoubleBooked(TCanvas& canvas, const TRect& rect, int count) {
    const int side = fLsnHeadHeight;
    const int left = rect.Left + (rect.Width() - side) / 2;
    TRect spot{left, rect.Top, left + side, rect.Top + side};
    // Reads the brush colour the cell painting has left behind, so this must run straight after
    // DrawBookedCell. If that equals the spot colour, the spot would vanish, and the inverted
    // colour is used as its background: 0x00FF0000 becomes 0x0000FFFF.
    if (ColorToRGB(canvas.Brush()->Color()) == ColorToRGB(DblBookSpotBk)) {
        canvas.Font()->SetColor(DblBookSpotBk);
        canvas.Brush()->SetColor(TColor(0x00FFFFFF - (ColorToRGB(DblBookSpotBk) & 0x00FFFFFF)));
    } else {
        canvas.Brush()->SetColor(DblBookSpotBk);
        canvas.Font()->SetColor(DblBookSpotTx);
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(spot);
    canvas.SetTextTransparent(true);
    canvas.DrawText(IntToStr(count), spot, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void TDiaryDraw::DrawBookedCell(TCanvas& canvas, const TCell& cell, const TRect& rect, bool selected) {
    DrawBookedCell(canvas, cell.ShownLesson(), rect, selected);
}

void TDiaryDraw::DrawBookedCell(TCanvas& canvas, const TLesson& lesson, const TRect& rect, bool selected) {
    // The result is used without a null check below, so every lesson must yield a hilite, even one
    // with no special marking.
    const THilite* hilite = fHilites.HiliteOfLesson(lesson);
    canvas.Pen()->SetStyle(psSolid);
    canvas.SetTextTransparent(true);
    TRect head = rect;
    // In a cell lower than the head band the head takes the whole height and the body is left
    // empty, which the height checks further down allow for.
    head.Bottom = std::min(rect.Bottom, rect.Top + int(fLsnHeadHeight));
    TRect body = rect;
    body.Top = head.Bottom;

    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(selected ? LsnHeadSelectedBk : LsnHeadBk);
    canvas.Font()->SetColor(selected ? LsnHeadSelectedTx : LsnHeadTx);
    canvas.FillRect(head);
    TRect headText = Shrunk(head, 3, 2);
    AnsiString title = hilite->Abbreviation;
    // The group size is added from two pupils up, giving for instance " Group of 3" after the
    // abbreviation.
    if (lesson.Pupils.Count() > 1) title += " Group of " + IntToStr(lesson.Pupils.Count());
    {
        TRect r = headText;
        canvas.DrawText(title, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (TBitmap* icon = hilite->Icon())
        canvas.Draw(headText.Right - icon->Width(), headText.Bottom - icon->Height(), icon);
    // The lock is placed by a fixed offset, which puts it to the left of the hilite icon's corner
    // so both can show in the head.
    if (lesson.RLocked() && GetLockBM()) canvas.Draw(headText.Right - 32, headText.Bottom - 16, GetLockBM());

    canvas.Brush()->SetColor(hilite->Background);
    canvas.FillRect(body);
    canvas.Font()->SetColor(hilite->Text);
    // Two nested focus rectangles make a border two pixels thick. The lesson text is inset by 3
    // and 2 pixels and so starts inside it.
    if (selected && body.Height() > 0) {
        canvas.DrawFocusRect(body);
        canvas.DrawFocusRect(Shrunk(body, 1, 1));
    }
    TRect crossArea = body;
    // This kind shows its subject as text, or a hatch when the subject is empty. It gets no
    // payment or chargeback marks.
    if (lesson.LsnKind == LsnKindDNB) {
        if (lesson.Subject.empty()) {
            DrawHatch(canvas, body, hilite->Text, hilite->Background);
        } else {
            TRect r = Shrunk(body, 2, 2);
            canvas.DrawText(lesson.Subject, r, DT_WORDBREAK | DT_NOPREFIX);
            crossArea = Shrunk(body, 2, 2);
        }
    } else {
        const TRect text = Shrunk(body, 3, 2);
        crossArea = text;
        TRect r = text;
        canvas.DrawText(lesson.GetDrawingText(lesson.LsnKind == LsnKindTest ? TstFrm : LsnFrm), r,
                        DT_WORDBREAK | DT_NOPREFIX);
        // One payment mark at most is shown. Pay kinds 1 to 3 win over the invoice mark, which
        // appears only when the pay kind is something else and an invoice id is present.
        TBitmap* pay = lesson.PayKind == 1   ? GetPrepaidBM()
                       : lesson.PayKind == 2 ? GetHoldingBM()
                       : lesson.PayKind == 3 ? GetTopupBM()
                       : !lesson.InvSID.empty() ? GetInvoiceBM()
                                                : nullptr;
        if (pay && text.Height() > 0) canvas.Draw(text.Right - 17, text.Bottom - 17, pay);
        if (!lesson.CbSID.empty() && GetChargebackBM() && text.Height() > 0)
            canvas.Draw(text.Left + 2, text.Bottom - 17, GetChargebackBM());
    }
    if (Printing) {
        canvas.Brush()->SetColor(TColor(0x00808080));
        canvas.FrameRect(rect);
    }
    // The cross comes last so that it lies over the text and marks, but it stays within the body
    // and leaves the head readable.
    if (lesson.Status == LsnStatusCancelled && crossArea.Height() > 0)
        DrawCross(canvas, crossArea, CancelledCross, 3, 5);
}

void TDiaryDraw::DrawHatch(TCanvas& canvas, const TRect& rect, TColor lines, TColor background) {
    static const Byte rows[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
    TBitmap pattern(8, 8);
    // A set bit paints the background colour and a clear bit the line colour; x counts from the
    // highest bit, so each byte reads from left to right.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pattern.Canvas()->SetPixel(x, y, (rows[y] >> (7 - x)) & 1 ? background : lines);
    TBrush* brush = canvas.Brush();
    TBrush old;
    old.Assign(*brush);
    brush->SetBitmap(&pattern);
    canvas.FillRect(Shrunk(rect, 6, 6));
    // The old brush is put back before the local pattern bitmap is destroyed, and later painting,
    // such as the colour test in DrawDoubleBooked, finds a plain brush again.
    brush->Assign(old);
}

// ---------------------------------------------------------------------------------------------- printing

std::unique_ptr<TBitmap> TDiaryDraw::GetControlPrintBitmap(TControl* control, int width, int height) {
    // A bitmap gets at least one pixel each way, even for an empty control. A control that is
    // neither the paint box nor a header yields a plain white picture. Printing is not set here,
    // so the screen colours apply unless the caller has set it.
    auto bitmap = std::make_unique<TBitmap>(std::max(1, width), std::max(1, height));
    TCanvas* canvas = bitmap->Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(TRect{0, 0, width, height});
    canvas->SetClipRect(TRect{0, 0, width, height});
    canvas->Font()->Assign(*control->Font());
    if (control == PaintBox)
        PaintPage(*canvas);
    else if (auto* header = dynamic_cast<TDiaryHeader*>(control))
        header->PaintOn(*canvas);
    canvas->ClearClip();
    return bitmap;
}

TSize TDiaryDraw::PrintPageSize(int topMargin, int bottomMargin) const {
    // Measured in screen pixels. The width comes from the control as it is now shown, so the
    // picture keeps the proportions of the screen.
    const int headerHeight = Header ? Header->ClientHeight() : 0;
    return TSize{std::max(1, ClientWidth()), topMargin + headerHeight + PageHeight() + bottomMargin};
}

void TDiaryDraw::PaintPrintPage(TCanvas& canvas, int topMargin, double scale, double dx, double dy) {
    // Header and cells read this flag and the two control colours while painting, so all three are
    // changed before the first part is drawn and put back after the last.
    Printing = true;
    const TColor color = Color();
    SetColor(clWhite);
    const TColor headerColor = Header ? Header->Color() : clWhite;
    if (Header) Header->SetColor(clWhite);
    // Each part is drawn in its own place, on white, cut to its own size.
    auto part = [&](TControl* control, int x, int y, int width, int height) {
        // x and y are picture units and are scaled, while dx and dy are already in target units.
        // With scale 2, dx 38 and x 1 the part starts at 40.
        SetCanvasTransform(canvas, scale, dx + x * scale, dy + y * scale);
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(clWhite);
        canvas.FillRect(TRect{0, 0, width, height});
        canvas.SetClipRect(TRect{0, 0, width, height});
        canvas.Font()->Assign(*control->Font());
        if (control == PaintBox)
            PaintPage(canvas);
        else if (auto* header = dynamic_cast<TDiaryHeader*>(control))
            header->PaintOn(canvas);
        canvas.ClearClip();
    };
    const int headerHeight = Header ? Header->ClientHeight() : 0;
    if (Header) part(Header, 1, topMargin, Header->ClientWidth(), headerHeight);
    if (PaintBox) part(PaintBox, 0, topMargin + headerHeight, PaintBox->ClientWidth(), PageHeight());
    // The canvas goes back to its plain transform, so a caller that wants to draw more in picture
    // units must set its own again.
    SetCanvasTransform(canvas, 1, 0, 0);
    SetColor(color);
    if (Header) Header->SetColor(headerColor);
    Printing = false;
}

std::unique_ptr<TBitmap> TDiaryDraw::GetPrintPageBitmap(int topMargin, int bottomMargin) {
    const TSize size = PrintPageSize(topMargin, bottomMargin);
    auto result = std::make_unique<TBitmap>(size.cx, size.cy);
    TCanvas* canvas = result->Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(TRect{0, 0, size.cx, size.cy});
    // Scale 1 without an offset makes one picture unit one bitmap pixel, so the bitmap size equals
    // PrintPageSize.
    PaintPrintPage(*canvas, topMargin, 1, 0, 0);
    return result;
}

void TDiaryDraw::PrintWeek(const std::vector<AnsiString>& titles) {
    TPrinter& printer = *Printer();
    // Each title takes a band of 20 pixels and 10 more separate them from the header: two titles
    // give 50.
    const int topMargin = 20 * int(titles.size()) + 10;
    const TSize size = PrintPageSize(topMargin, 0);
    // The picture's units are screen pixels: the page is measured in them, and the picture is turned with
    // the page and scaled to fill it within a margin of a centimetre.
    struct TKeep {
        TPrinter& Printer;
        TPrinterOrientation Orientation;
        int Resolution;
        // The printer object is shared, so its settings are put back on every way out of the
        // function, including an exception.
        ~TKeep() {
            Printer.SetOrientation(Orientation);
            Printer.SetResolution(Resolution);
        }
    } keep{printer, printer.Orientation(), printer.Resolution()};
    // Orientation and resolution are set before the page size is read, because that size depends
    // on both. A square picture counts as portrait.
    printer.SetOrientation(size.cx > size.cy ? poLandscape : poPortrait);
    printer.SetResolution(96);
    printer.BeginDoc();
    const int margin = 38;
    const double width = printer.PageWidth() - 2 * margin, height = printer.PageHeight() - 2 * margin;
    // The smaller ratio keeps the whole picture on the page undistorted. On a page of 800 by 1100
    // a picture of 600 by 1200 gets min(724 / 600, 1024 / 1200) = 0.853. It is then 512 wide, so
    // dx is 38 + 212 / 2 = 144.
    const double scale = std::min(width / size.cx, height / size.cy);
    const double dx = margin + (width - size.cx * scale) / 2, dy = margin;
    TCanvas& canvas = *printer.Canvas();
    PaintPrintPage(canvas, topMargin, scale, dx, dy);
    // PaintPrintPage has reset the transform, so it is set again to place the titles in the margin
    // left free above the header.
    SetCanvasTransform(canvas, scale, dx, dy);
    canvas.Font()->SetName("Arial");
    canvas.Font()->SetSize(10);
    canvas.Font()->SetStyle(fsBold);
    canvas.Font()->SetColor(clBlack);
    canvas.SetTextTransparent(true);
    for (size_t i = 0; i < titles.size(); ++i) {
        TRect band{0, int(i) * 20, size.cx, int(i) * 20 + 20};
        canvas.DrawText(titles[i], band, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SetCanvasTransform(canvas, 1, 0, 0);
    printer.EndDoc();
}
