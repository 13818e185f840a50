// Printing over Qt PrintSupport, with PDF output when no printer is available.

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qt_private.inl"

namespace detail {
// Members are destroyed in reverse order, so the painter goes before the printer it paints on.
// Keep this order.
struct PrinterPriv {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
};
} // namespace detail

TPrinter::TPrinter() : fPriv(std::make_unique<detail::PrinterPriv>()), fCanvas(std::make_unique<TCanvas>()) {
    fCanvas->Font()->SetPixelsPerInch(fResolution);
}

// A document still open is given up while the canvas and the painter both still exist.
TPrinter::~TPrinter() {
    if (fPrinting) Abort();
}

std::vector<AnsiString> TPrinter::Printers() const {
    detail::EnsureApp();
    std::vector<AnsiString> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        out.push_back(detail::FromQ(n));
    return out;
}

void TPrinter::SetPrinterIndex(int v) {
    if (fPrinting) throw EPrinter("Printing in progress");
    int n = int(Printers().size());
    // -1 is allowed and means no choice; BeginDoc then takes the first printer.
    if (v < -1 || v >= n) throw EPrinter("Printer selected is not valid");
    fPrinterIndex = v;
}

void TPrinter::SetOrientation(TPrinterOrientation v) {
    if (fPrinting) throw EPrinter("Printing in progress");
    fOrientation = v;
}

void TPrinter::SetPaperSize(double widthMm, double heightMm) {
    fPaperW = widthMm;
    fPaperH = heightMm;
}

void TPrinter::SetResolution(int dpi) {
    if (fPrinting) throw EPrinter("Printing in progress");
    fResolution = std::max(72, dpi);
    // The font must follow the resolution, or text would come out at the wrong size on the page.
    fCanvas->Font()->SetPixelsPerInch(fResolution);
}

int TPrinter::PageWidth() const {
    // The paper size is kept as for portrait, and landscape swaps the sides. A4 at 300 dpi: 210 /
    // 25.4 * 300 = 2480.3, so 2480 pixels wide in portrait and 3508 in landscape.
    double mm = fOrientation == poPortrait ? fPaperW : fPaperH;
    return int(mm / 25.4 * fResolution + 0.5);
}

int TPrinter::PageHeight() const {
    double mm = fOrientation == poPortrait ? fPaperH : fPaperW;
    return int(mm / 25.4 * fResolution + 0.5);
}

void TPrinter::BeginDoc() {
    if (fPrinting) throw EPrinter("Printing in progress");
    detail::EnsureApp();
    // Printer and painter are held in locals until begin has succeeded, so a failure throws with
    // the object still idle and ready for another BeginDoc.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    std::vector<AnsiString> names = Printers();
    AnsiString out = fOutputFileName;
    if (out.empty() && names.empty())
        out = Utf8ToAnsi(QDir::temp().filePath(QStringLiteral("tarvelix-print.pdf")).toStdString());
    if (!out.empty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(ToOSPath(out)));
    } else {
        // Reached only with at least one name in the list; an index of -1 becomes 0.
        printer->setPrinterName(detail::ToQ(names[size_t(std::max(0, fPrinterIndex))]));
    }
    printer->setResolution(fResolution);
    // Puts the origin at the paper's corner instead of inside the margins, matching PageWidth and
    // PageHeight, which measure the whole sheet.
    printer->setFullPage(true);
    printer->setPageSize(QPageSize(QSizeF(fPaperW, fPaperH), QPageSize::Millimeter));
    printer->setPageOrientation(fOrientation == poPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer->setDocName(detail::ToQ(fTitle));
    printer->setCopyCount(fCopies);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get())) throw EPrinter("Printer is not currently printing");
    fPriv->printer = std::move(printer);
    fPriv->painter = std::move(painter);
    fCanvas->BindPainter(fPriv->painter.get(), nullptr);
    fPrinting = true;
    fAborted = false;
    fPageNumber = 1;
}

// The same painter goes on to the new page, so the canvas stays bound.
void TPrinter::NewPage() {
    if (!fPrinting) throw EPrinter("Printer is not currently printing");
    fPriv->printer->newPage();
    ++fPageNumber;
}

void TPrinter::EndDoc() {
    if (!fPrinting) throw EPrinter("Printer is not currently printing");
    // The canvas lets go of the painter first, since it would otherwise point to a deleted one.
    // Ending the painter finishes the document, and the printer goes last.
    fCanvas->Unbind();
    fPriv->painter->end();
    fPriv->painter.reset();
    fPriv->printer.reset();
    fPrinting = false;
}

void TPrinter::Abort() {
    // Does nothing when idle, unlike EndDoc, which throws. Aborted then stays true until the next
    // BeginDoc.
    if (!fPrinting) return;
    fCanvas->Unbind();
    fPriv->printer->abort();
    fPriv->painter->end();
    fPriv->painter.reset();
    fPriv->printer.reset();
    fPrinting = false;
    fAborted = true;
}

TPrinter* Printer() {
    // Made on the first call and shared by all callers, so settings made through one are seen by
    // the others.
    static TPrinter printer;
    return &printer;
}
