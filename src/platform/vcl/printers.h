#pragma once
// The printer: a canvas over printed pages, written to a PDF file when no printer exists or one is asked
// for by name.

#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

namespace detail {
struct PrinterPriv;
}

enum TPrinterOrientation { poPortrait, poLandscape };
TARVELIX_DECLARE_EXCEPTION(EPrinter, Exception)

class TPrinter : public TPersistent {
public:
    TPrinter();
    ~TPrinter() override;
    // Names of the installed printers; empty when there are none.
    std::vector<AnsiString> Printers() const;
    int PrinterIndex() const { return fPrinterIndex; }
    void SetPrinterIndex(int v);
    TPrinterOrientation Orientation() const { return fOrientation; }
    void SetOrientation(TPrinterOrientation v);
    const AnsiString& Title() const { return fTitle; }
    void SetTitle(const AnsiString& v) { fTitle = v; }
    // The PDF file written instead of printing ("" prints to the chosen printer, or to a PDF in the temporary
    // folder when there is no printer).
    const AnsiString& OutputFileName() const { return fOutputFileName; }
    void SetOutputFileName(const AnsiString& v) { fOutputFileName = v; }
    // Paper size in millimetres (A4 by default).
    void SetPaperSize(double widthMm, double heightMm);
    int Copies() const { return fCopies; }
    void SetCopies(int v) { fCopies = std::max(1, v); }
    // Printable page in device pixels at the printer's resolution.
    int PageWidth() const;
    int PageHeight() const;
    int Resolution() const { return fResolution; }
    void SetResolution(int dpi);
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();
    bool Printing() const { return fPrinting; }
    bool Aborted() const { return fAborted; }
    int PageNumber() const { return fPageNumber; }
    TCanvas* Canvas() { return fCanvas.get(); }

private:
    std::unique_ptr<detail::PrinterPriv> fPriv;
    std::unique_ptr<TCanvas> fCanvas;
    int fPrinterIndex = -1;
    TPrinterOrientation fOrientation = poPortrait;
    AnsiString fTitle, fOutputFileName;
    int fCopies = 1;
    int fResolution = 300;
    double fPaperW = 210, fPaperH = 297;
    bool fPrinting = false, fAborted = false;
    int fPageNumber = 0;
};

// The program's printer.
TPrinter* Printer();

// What is drawn on the canvas from here on (clip rectangles included) is scaled, then moved by (dx, dy):
// a picture made in screen pixels drawn onto a printed page, where its texts stay text.
// SetCanvasTransform(canvas, 1, 0, 0) draws as given again.
void SetCanvasTransform(TCanvas& canvas, double scale, double dx, double dy);
