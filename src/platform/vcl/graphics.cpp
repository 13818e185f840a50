// Font, pen, brush and the canvas: drawing with the platform's rules on Qt painters.

#include <QBrush>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QStaticText>
#include <QTransform>
#include <optional>
#include <unordered_map>
#include <QPen>
#include <QPolygon>
#include <cmath>
#include <cwchar>

#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/resources.h"

namespace detail {

struct CanvasPriv {
    QPainter* painter = nullptr;
    QImage* image = nullptr;
    std::function<QImage*()> lazy;
    std::function<void()> after;
    bool hasClip = false;
    QRect clip;
    // Scale and offset of what is drawn (a screen picture drawn onto a printed page).
    bool transformed = false;
    QTransform transform;
    // The bound painter's own clip region, taken when it was bound (none: it draws everywhere).
    bool hasPaintRegion = false;
    QRegion paintRegion;
    // The bound painter's font when it was bound, given back when it is unbound (text keeps its font
    // on the painter meanwhile).
    QFont boundFont;
    // The font of the last one-line text drawn, resolved with its metrics, and the pen of its colour:
    // cells of a grid draw text after text in one font and colour.
    struct TextFont {
        bool Valid = false;
        AnsiString Name;
        int Height = 0;
        TFontStyles Style = 0;
        TFontPitch Pitch = fpDefault;
        QFont Font;
        std::optional<QFontMetrics> Metrics;
        int LineHeight = 0, Leading = 0, Ascent = 0;
        TColor PenColor = clNone;
        QPen Pen;
    } text;
};

struct BitmapPriv {
    QImage img;
    std::unique_ptr<TCanvas> canvas;
};

} // namespace detail

namespace {

// One drawing operation: uses the bound painter or opens one on the lazy surface for the operation.
class Scope {
public:
    explicit Scope(const TCanvas& c) : fPriv(*c.Priv()) {
        if (fPriv.painter) {
            fPainter = fPriv.painter;
            fImage = fPriv.image;
            fPainter->save();
        } else {
            fImage = fPriv.lazy ? fPriv.lazy() : nullptr;
            if (!fImage || fImage->isNull()) {
                static QImage dummy(1, 1, QImage::Format_RGB32);
                fImage = nullptr;
                fOwn = std::make_unique<QPainter>(&dummy);
            } else {
                fOwn = std::make_unique<QPainter>(fImage);
            }
            fPainter = fOwn.get();
        }
        fPainter->setRenderHint(QPainter::Antialiasing, false);
        fPainter->setRenderHint(QPainter::TextAntialiasing, false);
        fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (fPriv.transformed) fPainter->setWorldTransform(fPriv.transform, true);
        if (fPriv.hasClip) fPainter->setClipRect(fPriv.clip, Qt::IntersectClip);
    }
    ~Scope() {
        if (fOwn) {
            fOwn->end();
            if (fPriv.after && fImage) fPriv.after();
        } else {
            fPainter->restore();
        }
    }
    QPainter& P() { return *fPainter; }
    QImage* Image() { return fImage; }

private:
    detail::CanvasPriv& fPriv;
    QPainter* fPainter = nullptr;
    QImage* fImage = nullptr;
    std::unique_ptr<QPainter> fOwn;
};

QPainter::CompositionMode ModeFor(TPenMode m) {
    switch (m) {
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmNotMask:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmNotMerge:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmMaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case pmMaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case pmMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

QColor PenColor(const TPen& pen) {
    if (pen.Mode() == pmBlack) return Qt::black;
    if (pen.Mode() == pmWhite) return Qt::white;
    return detail::ToQColor(pen.Color());
}

// On/off run lengths of the cosmetic pen styles, in pixels.
const std::vector<int>& DashPattern(TPenStyle s) {
    static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3};
    switch (s) {
    case psDash:
        return dash;
    case psDot:
        return dot;
    case psDashDot:
        return dashDot;
    case psDashDotDot:
        return dashDotDot;
    default:
        return solid;
    }
}

// Whether a hatch's line passes through a pixel; the pattern repeats every 8 pixels both ways.
bool HatchBit(TBrushStyle style, int x, int y) {
    x &= 7;
    y &= 7;
    const bool h = y == 0, v = x == 0, f = ((x - y) & 7) == 0, b = ((x + y) & 7) == 7;
    switch (style) {
    case bsHorizontal:
        return h;
    case bsVertical:
        return v;
    case bsFDiagonal:
        return f;
    case bsBDiagonal:
        return b;
    case bsCross:
        return h || v;
    case bsDiagCross:
        return f || b;
    default:
        return false;
    }
}

QImage HatchImage(TBrushStyle style, QColor color, QColor back) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(back);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (HatchBit(style, x, y)) img.setPixelColor(x, y, color);
    return img;
}

// What a pen's lines are filled with: its colour, or its hatch of the colour over the hatch background.
QBrush PenBrush(const TPen& pen) {
    const QColor c = PenColor(pen);
    if (!pen.Geometric() || !pen.Hatched()) return QBrush(c);
    const QColor back =
        pen.HatchBackground() == clNone ? QColor(0, 0, 0, 0) : detail::ToQColor(pen.HatchBackground());
    return QBrush(HatchImage(pen.Hatch(), c, back));
}

Qt::PenCapStyle CapFor(const TPen& pen) {
    if (!pen.Geometric()) return Qt::RoundCap;
    switch (pen.EndCap()) {
    case pecSquare:
        return Qt::SquareCap;
    case pecFlat:
        return Qt::FlatCap;
    default:
        return Qt::RoundCap;
    }
}

Qt::PenStyle DashFor(TPenStyle s) {
    switch (s) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// A wide geometric line, or a hatched one, is an area: Qt strokes it with the pen's brush and ends.
bool StrokedAsArea(const TPen& pen) {
    return pen.Geometric() && pen.Style() != psClear && pen.Width() > 1;
}

// The brush as Qt sees it; NoBrush for clear.
QBrush MakeBrush(const TBrush& b) {
    if (b.Bitmap() && b.Bitmap()->Image()) return QBrush(*b.Bitmap()->Image());
    QColor c = detail::ToQColor(b.Color());
    switch (b.Style()) {
    case bsSolid:
        return QBrush(c);
    case bsClear:
        return QBrush(Qt::NoBrush);
    default: {
        QColor back =
            b.HatchBackground() == clNone ? QColor(0, 0, 0, 0) : detail::ToQColor(b.HatchBackground());
        return QBrush(HatchImage(b.Style(), c, back));
    }
    }
}

// Pixels of a cosmetic line from a to b, the end point excluded.
void LinePoints(QPoint a, QPoint b, std::vector<QPoint>& out) {
    int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    int x = a.x(), y = a.y();
    while (x != b.x() || y != b.y()) {
        out.emplace_back(x, y);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

AnsiString StripPrefix(const AnsiString& text, int& hotIndex) {
    AnsiString out;
    hotIndex = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && hotIndex < 0) hotIndex = int(out.size());
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

// ------------------------------------------------------------------------------------- drawing objects

void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

TFont::TFont() = default;

void TFont::SetName(const AnsiString& v) {
    ChangeTo(fName, v);
}

int TFont::Size() const {
    return -int(std::lround(fHeight * 72.0 / fPixelsPerInch));
}

void TFont::SetSize(int points) {
    SetHeight(-int(std::lround(points * double(fPixelsPerInch) / 72.0)));
}

void TFont::SetHeight(int v) {
    ChangeTo(fHeight, v);
}

void TFont::SetColor(TColor v) {
    ChangeTo(fColor, v);
}

void TFont::SetStyle(TFontStyles v) {
    // Bold set or cleared outright takes the style's own weight again.
    if ((v ^ fStyle) & fsBold) fWeight = 0;
    ChangeTo(fStyle, v);
}

void TFont::SetWeight(int v) {
    v = std::clamp(v, 0, 1000);
    const TFontStyles style = v == 0 ? fStyle : TFontStyles((fStyle & ~fsBold) | (v >= 600 ? fsBold : 0));
    if (v == fWeight && style == fStyle) return;
    fWeight = v;
    fStyle = style;
    Changed();
}

void TFont::SetCharWidth(int v) {
    ChangeTo(fCharWidth, std::max(0, v));
}

void TFont::SetPitch(TFontPitch v) {
    ChangeTo(fPitch, v);
}

void TFont::SetOrientation(int v) {
    ChangeTo(fOrientation, v);
}

void TFont::Assign(const TFont& o) {
    if (*this == o && fPixelsPerInch == o.fPixelsPerInch) return;
    fName = o.fName;
    // The point size carries over between densities (a screen font assigned to the printer's canvas).
    fHeight = o.fPixelsPerInch == fPixelsPerInch
                  ? o.fHeight
                  : int(std::lround(double(o.fHeight) * fPixelsPerInch / o.fPixelsPerInch));
    fColor = o.fColor;
    fStyle = o.fStyle;
    fPitch = o.fPitch;
    fOrientation = o.fOrientation;
    fWeight = o.fWeight;
    fCharWidth = o.fCharWidth;
    Changed();
}

void TFont::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TFont*>(source))
        Assign(*f);
    else
        TGraphicsObject::Assign(source);
}

void TPen::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPen*>(source))
        Assign(*p);
    else
        TGraphicsObject::Assign(source);
}

void TBrush::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBrush*>(source))
        Assign(*b);
    else
        TGraphicsObject::Assign(source);
}

void TPen::SetColor(TColor v) {
    fColor = v;
    Changed();
}
void TPen::SetWidth(int v) {
    fWidth = std::max(0, v);
    Changed();
}
void TPen::SetStyle(TPenStyle v) {
    fStyle = v;
    Changed();
}
void TPen::SetMode(TPenMode v) {
    fMode = v;
    Changed();
}
void TPen::SetGeometric(bool v) {
    fGeometric = v;
    Changed();
}
void TPen::SetEndCap(TPenEndCap v) {
    fEndCap = v;
    Changed();
}
void TPen::SetHatch(TBrushStyle v) {
    fHatch = v;
    Changed();
}
void TPen::SetHatchBackground(TColor v) {
    fHatchBackground = v;
    Changed();
}
void TPen::Assign(const TPen& o) {
    fColor = o.fColor;
    fWidth = o.fWidth;
    fStyle = o.fStyle;
    fMode = o.fMode;
    fGeometric = o.fGeometric;
    fEndCap = o.fEndCap;
    fHatch = o.fHatch;
    fHatchBackground = o.fHatchBackground;
    Changed();
}

TBrush::TBrush() = default;
TBrush::~TBrush() = default;
void TBrush::SetColor(TColor v) {
    fColor = v;
    if (fStyle == bsClear) fStyle = bsSolid;
    Changed();
}
void TBrush::SetStyle(TBrushStyle v) {
    fStyle = v;
    Changed();
}
void TBrush::SetBitmap(TBitmap* v) {
    fBitmap = v;
    Changed();
}
void TBrush::SetHatchBackground(TColor v) {
    fHatchBackground = v;
    Changed();
}
void TBrush::Assign(const TBrush& o) {
    fColor = o.fColor;
    fStyle = o.fStyle;
    fBitmap = o.fBitmap;
    fHatchBackground = o.fHatchBackground;
    Changed();
}

AnsiString StripHotkey(const AnsiString& text) {
    int hot;
    return StripPrefix(text, hot);
}

char GetHotkey(const AnsiString& text) {
    int hot;
    AnsiString s = StripPrefix(text, hot);
    return hot < 0 ? 0 : AnsiUpperCase(s[size_t(hot)]);
}

// --------------------------------------------------------------------------------------------- TCanvas

TCanvas::TCanvas()
    : fPen(std::make_unique<TPen>()), fBrush(std::make_unique<TBrush>()), fFont(std::make_unique<TFont>()),
      fPriv(std::make_unique<detail::CanvasPriv>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::BindPainter(QPainter* painter, QImage* image) {
    fPriv->painter = painter;
    fPriv->image = image;
    fPriv->hasPaintRegion = painter && painter->hasClipping();
    fPriv->paintRegion = fPriv->hasPaintRegion ? painter->clipRegion() : QRegion();
    if (painter) fPriv->boundFont = painter->font();
}

void TCanvas::Unbind() {
    if (QPainter* p = fPriv->painter; p && !(p->font() == fPriv->boundFont)) p->setFont(fPriv->boundFont);
    fPriv->painter = nullptr;
    fPriv->image = nullptr;
    fPriv->hasPaintRegion = false;
    fPriv->paintRegion = QRegion();
}

void TCanvas::SetLazyTarget(std::function<QImage*()> target, std::function<void()> after) {
    fPriv->lazy = std::move(target);
    fPriv->after = std::move(after);
}

bool TCanvas::HandleAllocated() const {
    return fPriv->painter != nullptr || bool(fPriv->lazy);
}

TRect TCanvas::ClipRect() const {
    if (fPriv->hasClip) return detail::FromQRect(fPriv->clip);
    if (fPriv->painter && fPriv->painter->hasClipping())
        return detail::FromQRect(fPriv->painter->clipBoundingRect().toAlignedRect());
    if (fPriv->image) return Rect(0, 0, fPriv->image->width(), fPriv->image->height());
    if (fPriv->lazy)
        if (QImage* img = fPriv->lazy()) return Rect(0, 0, img->width(), img->height());
    if (fPriv->painter && fPriv->painter->device())
        return Rect(0, 0, fPriv->painter->device()->width(), fPriv->painter->device()->height());
    return TRect{};
}

void detail::PaintOnCanvas(TCanvas& canvas, const std::function<void(QPainter&)>& draw) {
    Scope s(canvas);
    draw(s.P());
}

bool TCanvas::RectVisible(const TRect& r) const {
    const QRect q = detail::ToQRect(r);
    if (q.isEmpty()) return false;
    if (fPriv->hasClip && !fPriv->clip.intersects(q)) return false;
    if (fPriv->hasPaintRegion) return fPriv->paintRegion.intersects(q);
    if (fPriv->painter && fPriv->painter->hasClipping()) return fPriv->painter->clipRegion().intersects(q);
    return true;
}

void TCanvas::SetClipRect(const TRect& r) {
    fPriv->hasClip = !r.IsEmpty();
    fPriv->clip = detail::ToQRect(r);
}

void TCanvas::ClearClip() {
    fPriv->hasClip = false;
}

void SetCanvasTransform(TCanvas& canvas, double scale, double dx, double dy) {
    detail::CanvasPriv& priv = *canvas.Priv();
    priv.transformed = scale != 1 || dx != 0 || dy != 0;
    priv.transform = QTransform(scale, 0, 0, scale, dx, dy);
}

namespace {
// Plots cosmetic pixels in the pen's colour and mode, following its dash pattern from *phase.
void PlotCosmetic(QPainter& p, const TPen& pen, const std::vector<QPoint>& pts, int* phase) {
    if (pen.Style() == psClear || pen.Mode() == pmNop) return;
    const auto& pat = DashPattern(pen.Style());
    std::vector<QPoint> on;
    on.reserve(pts.size());
    int period = 0;
    for (int v : pat)
        period += v;
    for (const QPoint& q : pts) {
        bool draw = true;
        if (period) {
            int pos = (*phase) % period, acc = 0;
            for (size_t i = 0; i < pat.size(); ++i) {
                acc += pat[i];
                if (pos < acc) {
                    draw = (i % 2) == 0;
                    break;
                }
            }
        }
        ++*phase;
        if (draw) on.push_back(q);
    }
    if (on.empty()) return;
    p.setCompositionMode(ModeFor(pen.Mode()));
    QPen qp(pen.Mode() == pmNot ? QColor(Qt::white) : PenColor(pen), 1);
    qp.setCosmetic(true);
    if (pen.Geometric() && pen.Hatched() && pen.Mode() != pmNot) {
        // A hatched pen of one pixel: each pixel takes the hatch's colour where a hatch line passes it,
        // the hatch background elsewhere.
        std::vector<QPoint> back;
        std::vector<QPoint> lines;
        for (const QPoint& q : on)
            (HatchBit(pen.Hatch(), q.x(), q.y()) ? lines : back).push_back(q);
        p.setPen(qp);
        if (!lines.empty()) p.drawPoints(lines.data(), int(lines.size()));
        if (!back.empty() && pen.HatchBackground() != clNone) {
            qp.setColor(detail::ToQColor(pen.HatchBackground()));
            p.setPen(qp);
            p.drawPoints(back.data(), int(back.size()));
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    p.setPen(qp);
    p.drawPoints(on.data(), int(on.size()));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QPen AreaPen(const TPen& pen) {
    const Qt::PenStyle dash = pen.Geometric() ? DashFor(pen.Style()) : Qt::SolidLine;
    return QPen(PenBrush(pen), pen.Width(), dash, CapFor(pen), Qt::RoundJoin);
}

void WideLine(QPainter& p, const TPen& pen, QPoint a, QPoint b) {
    p.setCompositionMode(ModeFor(pen.Mode()));
    p.setPen(AreaPen(pen));
    p.drawLine(a, b);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QPen OutlinePen(const TPen& pen) {
    if (pen.Style() == psClear) return QPen(Qt::NoPen);
    if (StrokedAsArea(pen)) return AreaPen(pen);
    QPen qp(PenBrush(pen), std::max(1, pen.Width()));
    if (pen.Width() <= 1) qp.setCosmetic(true);
    return qp;
}
} // namespace

void TCanvas::MoveTo(int x, int y) {
    fPenPos = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    Scope s(*this);
    QPoint a(fPenPos.X, fPenPos.Y), b(x, y);
    if (StrokedAsArea(*fPen)) {
        WideLine(s.P(), *fPen, a, b);
    } else if (fPen->Width() <= 1 || fPen->Style() != psSolid) {
        std::vector<QPoint> pts;
        LinePoints(a, b, pts);
        int phase = 0;
        PlotCosmetic(s.P(), *fPen, pts, &phase);
    } else if (fPen->Style() != psClear) {
        WideLine(s.P(), *fPen, a, b);
    }
    fPenPos = {x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& pts) {
    if (pts.empty()) return;
    Scope s(*this);
    if (StrokedAsArea(*fPen)) {
        s.P().setCompositionMode(ModeFor(fPen->Mode()));
        s.P().setPen(AreaPen(*fPen));
        QPolygon line;
        for (const TPoint& p : pts)
            line << detail::ToQPoint(p);
        s.P().drawPolyline(line);
        s.P().setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (fPen->Width() <= 1 || fPen->Style() != psSolid) {
        std::vector<QPoint> all;
        for (size_t i = 1; i < pts.size(); ++i)
            LinePoints(detail::ToQPoint(pts[i - 1]), detail::ToQPoint(pts[i]), all);
        int phase = 0;
        PlotCosmetic(s.P(), *fPen, all, &phase);
    } else if (fPen->Style() != psClear) {
        for (size_t i = 1; i < pts.size(); ++i)
            WideLine(s.P(), *fPen, detail::ToQPoint(pts[i - 1]), detail::ToQPoint(pts[i]));
    }
    fPenPos = pts.back();
}

void TCanvas::Polygon(const std::vector<TPoint>& pts) {
    if (pts.size() < 2) return;
    QPolygon poly;
    for (const TPoint& p : pts)
        poly << detail::ToQPoint(p);
    {
        Scope s(*this);
        s.P().setPen(Qt::NoPen);
        s.P().setBrush(MakeBrush(*fBrush));
        s.P().drawPolygon(poly, Qt::OddEvenFill);
    }
    std::vector<TPoint> closed = pts;
    closed.push_back(pts.front());
    TPoint keep = fPenPos;
    Polyline(closed);
    fPenPos = keep;
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 - x1 <= 0 || y2 - y1 <= 0) return;
    Scope s(*this);
    QPainter& p = s.P();
    bool noPen = fPen->Style() == psClear;
    if (fBrush->Style() != bsClear || fBrush->Bitmap()) {
        // Without a pen the filled area is one pixel smaller, as on the platform.
        QRect fill = noPen ? QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1) : QRect(x1, y1, x2 - x1, y2 - y1);
        p.fillRect(fill, MakeBrush(*fBrush));
    }
    if (noPen) return;
    int w = std::max(1, fPen->Width());
    for (int i = 0; i < w; ++i) {
        int inset = fPen->Style() == psInsideFrame ? i : i - w / 2;
        int l = x1 + inset, t = y1 + inset, r = x2 - 1 - inset, b = y2 - 1 - inset;
        if (r < l || b < t) break;
        std::vector<QPoint> pts;
        LinePoints({l, t}, {r, t}, pts);
        LinePoints({r, t}, {r, b}, pts);
        LinePoints({r, b}, {l, b}, pts);
        LinePoints({l, b}, {l, t}, pts);
        if (pts.empty()) pts.emplace_back(l, t);
        TPen solid;
        solid.Assign(*fPen);
        if (w > 1 || fPen->Style() == psInsideFrame) solid.SetStyle(psSolid);
        int phase = 0;
        PlotCosmetic(p, solid, pts, &phase);
    }
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cx, int cy) {
    Scope s(*this);
    s.P().setPen(OutlinePen(*fPen));
    s.P().setBrush(MakeBrush(*fBrush));
    s.P().drawRoundedRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), cx / 2.0, cy / 2.0, Qt::AbsoluteSize);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Scope s(*this);
    s.P().setCompositionMode(ModeFor(fPen->Mode()));
    s.P().setPen(OutlinePen(*fPen));
    s.P().setBrush(MakeBrush(*fBrush));
    s.P().drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

namespace {
void ArcAngles(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int& start16, int& span16) {
    double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
    double a1 = std::atan2(-(y3 - cy), x3 - cx) * 180.0 / M_PI;
    double a2 = std::atan2(-(y4 - cy), x4 - cx) * 180.0 / M_PI;
    double span = a2 - a1;
    while (span <= 0)
        span += 360.0;
    start16 = int(std::lround(a1 * 16));
    span16 = int(std::lround(span * 16));
}
} // namespace

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    int a, span;
    ArcAngles(x1, y1, x2, y2, x3, y3, x4, y4, a, span);
    Scope s(*this);
    s.P().setPen(OutlinePen(*fPen));
    s.P().drawArc(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), a, span);
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    int a, span;
    ArcAngles(x1, y1, x2, y2, x3, y3, x4, y4, a, span);
    Scope s(*this);
    s.P().setPen(OutlinePen(*fPen));
    s.P().setBrush(MakeBrush(*fBrush));
    s.P().drawPie(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), a, span);
}

namespace {

// The picture a bound painter draws on, when setting its pixels straight gives the very pixels the painter
// would: the canvas's own picture (not shared) in a 32-bit format, moved only by whole pixels, drawn over at
// full opacity; dx and dy receive how far the painter moves what it draws. Null when the painter must draw.
QImage* DirectImage(const QPainter& p, const detail::CanvasPriv& priv, int& dx, int& dy) {
    QImage* image = priv.image;
    if (!image || p.device() != image || !image->isDetached()) return nullptr;
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform& m = p.deviceTransform();
    if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()))
        return nullptr;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() < 1.0) return nullptr;
    dx = int(m.dx());
    dy = int(m.dy());
    return image;
}

// The parts of a rectangle (in the painter's coordinates) the painter would draw in: inside its picture and
// its paint region; each is handed to put, the parts not overlapping.
template <class Put>
void InPaintRegion(const QImage& image, const detail::CanvasPriv& priv, const QRect& r, int dx, int dy,
                   Put&& put) {
    const QRect box = r & image.rect().translated(-dx, -dy);
    if (box.isEmpty()) return;
    if (!priv.hasPaintRegion) {
        put(box);
        return;
    }
    for (const QRect& pr : priv.paintRegion)
        if (const QRect part = box & pr; !part.isEmpty()) put(part);
}

QRgb OpaquePixel(TColor color) {
    return 0xFF000000u | (detail::ToQColor(color).rgb() & 0xFFFFFFu);
}

// Fills a rectangle with an opaque colour straight in a picture DirectImage gave.
void FillDirect(QImage& image, const detail::CanvasPriv& priv, const QRect& r, int dx, int dy, TColor color) {
    const QRgb px = OpaquePixel(color);
    InPaintRegion(image, priv, r, dx, dy, [&](const QRect& part) {
        // A line of 32-bit pixels is filled as wide characters are, which the C library does many at a time.
        static_assert(sizeof(wchar_t) == sizeof(QRgb));
        uchar* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::wmemset(reinterpret_cast<wchar_t*>(bits + stride * (y + dy)) + part.left() + dx, wchar_t(px),
                         size_t(part.width()));
    });
}

} // namespace

void TCanvas::FillRect(const TRect& r) {
    if (r.IsEmpty() || (fBrush->Style() == bsClear && !fBrush->Bitmap())) return;
    if (QPainter* p = fPriv->painter; p && !fPriv->transformed) {
        // A filled rectangle changes nothing of the painter's state: the canvas's clip is applied by
        // cutting the rectangle, which gives the same pixels as clipping it.
        QRect q = detail::ToQRect(r);
        if (fPriv->hasClip) q &= fPriv->clip;
        if (q.isEmpty()) return;
        // A solid colour is set straight in the control's picture where that gives the same pixels.
        int dx = 0, dy = 0;
        if (fBrush->Style() == bsSolid && !fBrush->Bitmap())
            if (QImage* image = DirectImage(*p, *fPriv, dx, dy)) {
                FillDirect(*image, *fPriv, q, dx, dy, fBrush->Color());
                return;
            }
        p->fillRect(q, MakeBrush(*fBrush));
        return;
    }
    Scope s(*this);
    s.P().fillRect(detail::ToQRect(r), MakeBrush(*fBrush));
}

void TCanvas::FrameRect(const TRect& r) {
    if (r.IsEmpty()) return;
    Scope s(*this);
    QBrush b = MakeBrush(*fBrush);
    QPainter& p = s.P();
    p.fillRect(QRect(r.Left, r.Top, r.Width(), 1), b);
    p.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), b);
    p.fillRect(QRect(r.Left, r.Top, 1, r.Height()), b);
    p.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), b);
}

void TCanvas::DrawFocusRect(const TRect& r) {
    if (r.IsEmpty()) return;
    // Every other pixel of the frame is inverted, so drawing it twice removes it.
    std::vector<QPoint> pts;
    for (int x = r.Left; x < r.Right; ++x) {
        if (((x + r.Top) & 1) == 0) pts.emplace_back(x, r.Top);
        if (r.Bottom - 1 > r.Top && ((x + r.Bottom - 1) & 1) == 0) pts.emplace_back(x, r.Bottom - 1);
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        if (((r.Left + y) & 1) == 0) pts.emplace_back(r.Left, y);
        if (r.Right - 1 > r.Left && ((r.Right - 1 + y) & 1) == 0) pts.emplace_back(r.Right - 1, y);
    }
    Scope s(*this);
    s.P().setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen qp(QColor(255, 255, 255), 1);
    qp.setCosmetic(true);
    s.P().setPen(qp);
    s.P().drawPoints(pts.data(), int(pts.size()));
}

namespace {
QFontMetrics Metrics(const TFont& f) {
    return QFontMetrics(detail::ToQFont(f));
}

bool OpaqueText(const TCanvas& c) {
    return !c.TextTransparent() && c.Brush()->Style() != bsClear;
}

// Gives the painter the font unless it has it: each new font of a painter is resolved anew.
void UseFont(QPainter& p, const QFont& qf) {
    if (!(p.font() == qf)) p.setFont(qf);
}

// A painter bound to the canvas for a paint keeps the text font between drawing operations (each of them
// restores the rest of the painter's state), so that text after text in one font sets it once.
void KeepTextFont(const TCanvas& c, QPainter* bound) {
    if (bound) UseFont(*bound, detail::ToQFont(*c.Font()));
}

// The laid-out glyphs of texts drawn lately, by font and text: a window draws the same texts again and
// again (a grid repainting its rows), and laying a text out costs more than drawing its glyphs. They
// draw the same pixels as the text drawn anew.
struct LaidOutKey {
    AnsiString Name;
    int Height;
    TFontStyles Style;
    TFontPitch Pitch;
    int Weight;
    int CharWidth;
    QString Text;
    bool operator==(const LaidOutKey&) const = default;
};
struct LaidOutHash {
    size_t operator()(const LaidOutKey& k) const {
        size_t h = qHash(k.Text);
        h = h * 31 + std::hash<std::string>()(k.Name);
        return h * 31 + size_t(k.Height) * 7 + size_t(k.Style) * 3 + size_t(k.Pitch) + size_t(k.Weight) * 11 +
               size_t(k.CharWidth) * 13;
    }
};
constexpr size_t kLaidOutTexts = 4096;

struct LaidOutText {
    QStaticText Glyphs;
    // The text's width as the font's metrics give it (-1 until asked for).
    int Advance = -1;
    // The pixels the text covers, drawn with its top-left corner at (0, 0) (none until asked for).
    std::optional<QRect> Ink;
    // The pixels it sets there, as runs along its lines (none until asked for; empty with Smooth when its
    // glyph edges blend with what lies under them).
    struct Run {
        int Y, X, Length;
    };
    std::optional<std::vector<Run>> Runs;
    // The same pixels as offsets from the text's top-left corner in a picture whose lines are
    // OffsetStride pixels apart (found at the first draw on such a picture).
    std::vector<int> Offsets;
    qsizetype OffsetStride = -1;
    bool Smooth = false;
    // How often it was drawn: the runs are found for a text drawn again, not for one drawn once.
    int Draws = 0;
};

LaidOutText& LaidOut(const TFont& f, const QFont& qf, const QString& text) {
    thread_local std::unordered_map<LaidOutKey, LaidOutText, LaidOutHash> cache;
    LaidOutKey key{f.Name(), f.Height(), f.Style(), f.Pitch(), f.Weight(), f.CharWidth(), text};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() >= kLaidOutTexts) cache.clear();
    LaidOutText t{QStaticText(text)};
    t.Glyphs.setTextFormat(Qt::PlainText);
    t.Glyphs.setPerformanceHint(QStaticText::AggressiveCaching);
    t.Glyphs.prepare(QTransform(), qf);
    return cache.emplace(std::move(key), std::move(t)).first->second;
}

// The runs of pixels a text sets, found once by drawing it on a clear picture.
const std::vector<LaidOutText::Run>* InkRuns(LaidOutText& t, const QFont& qf) {
    if (!t.Runs) {
        std::vector<LaidOutText::Run> runs;
        const QRect ink = t.Ink ? *t.Ink : QRect();
        if (!ink.isEmpty()) {
            QImage mask(ink.size(), QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            QPainter mp(&mask);
            mp.setFont(qf);
            mp.setPen(Qt::black);
            mp.drawStaticText(-ink.left(), -ink.top(), t.Glyphs);
            mp.end();
            const int w = mask.width(), h = mask.height();
            for (int y = 0; y < h && !t.Smooth; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                for (int x = 0; x < w;) {
                    const int a = qAlpha(line[x]);
                    if (a == 0) {
                        ++x;
                        continue;
                    }
                    if (a != 255) {
                        t.Smooth = true;
                        break;
                    }
                    int e = x + 1;
                    while (e < w && qAlpha(line[e]) == 255)
                        ++e;
                    runs.push_back({ink.top() + y, ink.left() + x, e - x});
                    x = e;
                }
            }
        }
        if (t.Smooth) runs.clear();
        t.Runs = std::move(runs);
    }
    return t.Smooth ? nullptr : &*t.Runs;
}

// Sets the pixels of a text's runs, placed at (x, y), straight in a picture DirectImage gave, those inside
// clip only: the pixels the painter would set with that clip.
void SetInk(QImage& image, const detail::CanvasPriv& priv, LaidOutText& t,
            const std::vector<LaidOutText::Run>& runs, int x, int y, const QRect& covers, const QRect& clip,
            int dx, int dy, TColor color) {
    const QRgb px = OpaquePixel(color);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    InPaintRegion(image, priv, clip & covers, dx, dy, [&](const QRect& part) {
        if (part == covers) {
            // The whole text is inside: every pixel is set where its offset in the picture's lines says.
            const qsizetype pitch = stride / qsizetype(sizeof(QRgb));
            if (t.OffsetStride != pitch) {
                t.Offsets.clear();
                for (const auto& r : runs)
                    for (int i = 0; i < r.Length; ++i)
                        t.Offsets.push_back(int(r.Y * pitch + r.X + i));
                t.OffsetStride = pitch;
            }
            QRgb* origin = reinterpret_cast<QRgb*>(bits + stride * (y + dy)) + x + dx;
            for (const int o : t.Offsets)
                origin[o] = px;
            return;
        }
        for (const auto& r : runs) {
            const int ry = y + r.Y;
            if (ry < part.top() || ry > part.bottom()) continue;
            const int from = std::max(x + r.X, part.left()),
                      to = std::min(x + r.X + r.Length, part.right() + 1);
            if (from < to)
                std::fill_n(reinterpret_cast<QRgb*>(bits + stride * (ry + dy)) + from + dx, to - from, px);
        }
    });
}

int Advance(LaidOutText& t, const QFontMetrics& fm) {
    if (t.Advance < 0) t.Advance = fm.horizontalAdvance(t.Glyphs.text());
    return t.Advance;
}

// Whether a text may be drawn from its laid-out glyphs: on pictures and windows (printers and PDF files
// take the text itself), without lines through or under it.
bool DrawsLaidOut(QPainter& p, const TFont& f) {
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
           !(f.Style() & (fsUnderline | fsStrikeOut));
}

// Whether the line DrawText draws now was shortened to end in "..." (for the record of drawn text).
bool gLineElided = false;

// Draws one line of text with its top-left corner at (x, y); hot is the index of the underlined
// character or -1.
void DrawLine(QPainter& p, const TCanvas& c, int x, int y, const QString& text, int hot, bool opaque) {
    QFont qf = detail::ToQFont(*c.Font());
    // Scaled (a screen picture on a printed page), glyphs go where the font's own advances put them: the
    // whole pixels of hinting, scaled, would open gaps inside the printed words.
    if (p.worldTransform().isScaling()) qf.setHintingPreference(QFont::PreferNoHinting);
    QFontMetrics fm(qf);
    if (opaque)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
                   detail::ToQColor(c.Brush()->Color()));
    UseFont(p, qf);
    p.setPen(detail::ToQColor(c.Font()->Color()));
    if (c.Font()->Orientation() != 0) {
        p.save();
        p.translate(x, y);
        p.rotate(-c.Font()->Orientation() / 10.0);
        p.drawText(0, fm.ascent(), text);
        p.restore();
        return;
    }
    if (DrawsLaidOut(p, *c.Font()))
        p.drawStaticText(x, y, LaidOut(*c.Font(), qf, text).Glyphs);
    else
        p.drawText(x, y + fm.ascent(), text);
    detail::NoteDrawnLine(p, c, fm, QPoint(x, y + fm.ascent()), text, nullptr, gLineElided);
    if (hot >= 0 && hot < text.size()) {
        int ux = x + fm.horizontalAdvance(text.left(hot));
        int uw = fm.horizontalAdvance(text.mid(hot, 1));
        p.fillRect(QRect(ux, y + fm.ascent() + 1, uw, 1), detail::ToQColor(c.Font()->Color()));
    }
}
} // namespace

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    KeepTextFont(*this, fPriv->painter);
    Scope s(*this);
    DrawLine(s.P(), *this, x, y, detail::ToQ(text), -1, OpaqueText(*this));
    fPenPos = {x + TextWidth(text), y};
}

void TCanvas::ExtTextOutW(int x, int y, const std::u16string& text) {
    KeepTextFont(*this, fPriv->painter);
    Scope s(*this);
    QString q = QString::fromUtf16(text.data(), qsizetype(text.size()));
    DrawLine(s.P(), *this, x, y, q, -1, OpaqueText(*this));
    fPenPos = {x + Metrics(*fFont).horizontalAdvance(q), y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
    KeepTextFont(*this, fPriv->painter);
    Scope s(*this);
    s.P().setClipRect(detail::ToQRect(r), Qt::IntersectClip);
    if (OpaqueText(*this)) s.P().fillRect(detail::ToQRect(r), detail::ToQColor(fBrush->Color()));
    DrawLine(s.P(), *this, x, y, detail::ToQ(text), -1, false);
}

int TCanvas::TextWidth(const AnsiString& text) {
    return TextExtent(text).cx;
}
int TCanvas::TextHeight(const AnsiString& text) {
    return TextExtent(text).cy;
}

TSize TCanvas::TextExtent(const AnsiString& text) {
    detail::EnsureApp();
    QFontMetrics fm = Metrics(*fFont);
    return TSize{fm.horizontalAdvance(detail::ToQ(text)), fm.height()};
}

// The canvas's font resolved, with its metrics; kept while the font stays the same.
const detail::CanvasPriv::TextFont& TextFontOf(detail::CanvasPriv& priv, const TFont& f) {
    auto& t = priv.text;
    if (t.Valid && t.Height == f.Height() && t.Style == f.Style() && t.Pitch == f.Pitch() && t.Name == f.Name())
        return t;
    t.Valid = true;
    t.Name = f.Name();
    t.Height = f.Height();
    t.Style = f.Style();
    t.Pitch = f.Pitch();
    t.Font = detail::ToQFont(f);
    t.Metrics.emplace(t.Font);
    t.LineHeight = t.Metrics->height();
    t.Leading = t.Metrics->leading();
    t.Ascent = t.Metrics->ascent();
    return t;
}

// One line of plain text drawn during a paint, the case of every grid cell: drawn straight from its
// laid-out glyphs, without saving the painter, when every pixel it covers lies inside the clip.
bool TCanvas::DrawOneLine(const AnsiString& rawText, const TRect& r, Cardinal flags) {
    QPainter* p = fPriv->painter;
    // A scaled or moved canvas draws its text on the general road, which applies the transform.
    if (!p || fPriv->transformed || fFont->Orientation() != 0 || !DrawsLaidOut(*p, *fFont)) return false;
    auto& tf = TextFontOf(*fPriv, *fFont);
    const QFontMetrics& fm = *tf.Metrics;
    QString q = detail::ToQ(rawText);
    for (QChar& ch : q)
        if (ch == u'\r' || ch == u'\n') ch = u' ';
    LaidOutText& t = LaidOut(*fFont, tf.Font, q);
    const int lineHeight = tf.LineHeight + ((flags & DT_EXTERNALLEADING) ? tf.Leading : 0);
    int y = r.Top;
    if (flags & DT_VCENTER)
        y = r.Top + (r.Height() - lineHeight) / 2;
    else if (flags & DT_BOTTOM)
        y = r.Bottom - lineHeight;
    const bool opaque = OpaqueText(*this);
    int x = r.Left;
    if (flags & DT_CENTER)
        x = r.Left + (r.Width() - Advance(t, fm)) / 2;
    else if (flags & DT_RIGHT)
        x = r.Right - Advance(t, fm);
    const bool unbounded = (flags & DT_NOCLIP) && !fPriv->hasClip;
    QRect clip = (flags & DT_NOCLIP) ? QRect(-100000, -100000, 200000, 200000) : detail::ToQRect(r);
    if (fPriv->hasClip) clip &= fPriv->clip;
    // Whether every pixel the text covers lies inside the clip, so that the painter may draw it without
    // being cut. That takes the text's bounding rectangle, which costs as much as laying the text out
    // again: it is found for a text drawn again only, and a text drawn the first time is cut to the clip.
    bool inside = unbounded;
    if (++t.Draws > 1) {
        // The metrics' bounding rectangle of a text: the pixels its glyphs set in almost every font, but
        // not all of them in some (a glyph's edge a pixel beyond it).
        if (!t.Ink) t.Ink = fm.boundingRect(q).translated(0, tf.Ascent);
        QRect covers = t.Ink->translated(x, y);
        if (opaque) covers |= QRect(x, y, Advance(t, fm), tf.LineHeight);
        inside = inside || covers.isEmpty() || clip.contains(covers);
        // Sharp glyphs of a text drawn before are set straight in the picture, cut to the clip: they are the
        // same pixels the painter would set.
        int dx = 0, dy = 0;
        if (const auto* runs = InkRuns(t, tf.Font))
            if (QImage* image = DirectImage(*p, *fPriv, dx, dy)) {
                if (opaque)
                    FillDirect(*image, *fPriv, QRect(x, y, Advance(t, fm), tf.LineHeight) & clip, dx, dy,
                               fBrush->Color());
                SetInk(*image, *fPriv, t, *runs, x, y, covers, clip, dx, dy, fFont->Color());
                detail::NoteDrawnLine(*p, *this, fm, QPoint(x, y + tf.Ascent), q, &clip, false);
                return true;
            }
    }
    // The font is set outside the clip's save, so that the painter keeps it for the next text.
    UseFont(*p, tf.Font);
    // Cut to the clip, the painter sets the pixels inside it that it sets drawing the whole text.
    if (!inside) {
        p->save();
        p->setClipRect(clip, Qt::IntersectClip);
    }
    if (opaque) p->fillRect(QRect(x, y, Advance(t, fm), tf.LineHeight), detail::ToQColor(fBrush->Color()));
    const QPen pen = p->pen();
    if (tf.PenColor != fFont->Color()) {
        fPriv->text.PenColor = fFont->Color();
        fPriv->text.Pen = QPen(detail::ToQColor(fFont->Color()));
    }
    p->setPen(tf.Pen);
    p->drawStaticText(x, y, t.Glyphs);
    if (inside)
        p->setPen(pen);
    else
        p->restore();
    detail::NoteDrawnLine(*p, *this, fm, QPoint(x, y + tf.Ascent), q, &clip, false);
    return true;
}

int TCanvas::DrawText(const AnsiString& rawText, TRect& r, Cardinal flags) {
    detail::EnsureApp();
    if ((flags & DT_SINGLELINE) && (flags & DT_NOPREFIX) && !(flags & (DT_CALCRECT | DT_END_ELLIPSIS)) &&
        DrawOneLine(rawText, r, flags)) {
        const auto& tf = fPriv->text;
        return tf.LineHeight + ((flags & DT_EXTERNALLEADING) ? tf.Leading : 0);
    }
    QFontMetrics fm = Metrics(*fFont);
    int hot = -1;
    AnsiString text = (flags & DT_NOPREFIX) ? rawText : StripPrefix(rawText, hot);
    if (flags & DT_HIDEPREFIX) hot = -1;
    struct Line {
        QString Text;
        int Hot;
    };
    std::vector<Line> lines;
    int lineHeight = fm.height() + ((flags & DT_EXTERNALLEADING) ? fm.leading() : 0);
    int maxWidth = r.Width();
    // Splits into lines and, with word breaks, wraps at spaces; a word wider than the rectangle keeps
    // a line of its own.
    {
        std::vector<std::pair<AnsiString, int>> paragraphs;
        if (flags & DT_SINGLELINE) {
            AnsiString one;
            for (char ch : text)
                one.push_back(ch == '\r' || ch == '\n' ? ' ' : ch);
            paragraphs.push_back({one, hot});
        } else {
            size_t start = 0;
            for (size_t i = 0; i <= text.size(); ++i) {
                if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
                    int h = (hot >= int(start) && hot < int(i)) ? hot - int(start) : -1;
                    paragraphs.push_back({text.substr(start, i - start), h});
                    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
                    start = i + 1;
                }
            }
        }
        for (auto& [para, phot] : paragraphs) {
            if (!(flags & DT_WORDBREAK) || (flags & DT_SINGLELINE)) {
                lines.push_back({detail::ToQ(para), phot});
                continue;
            }
            size_t pos = 0;
            if (para.empty()) lines.push_back({QString(), -1});
            while (pos < para.size()) {
                size_t end = pos, lastFit = std::string::npos;
                while (end <= para.size()) {
                    size_t next = para.find(' ', end);
                    if (next == std::string::npos) next = para.size();
                    QString candidate = detail::ToQ(para.substr(pos, next - pos));
                    if (fm.horizontalAdvance(candidate) <= maxWidth || lastFit == std::string::npos) {
                        lastFit = next;
                        if (fm.horizontalAdvance(candidate) > maxWidth) break;
                    } else {
                        break;
                    }
                    if (next == para.size()) break;
                    end = next + 1;
                }
                int h = (phot >= int(pos) && phot < int(lastFit)) ? phot - int(pos) : -1;
                lines.push_back({detail::ToQ(para.substr(pos, lastFit - pos)), h});
                pos = lastFit;
                while (pos < para.size() && para[pos] == ' ')
                    ++pos;
            }
        }
    }
    if (flags & DT_END_ELLIPSIS) {
        for (Line& l : lines) {
            if (fm.horizontalAdvance(l.Text) <= maxWidth) continue;
            QString t = l.Text;
            while (!t.isEmpty() && fm.horizontalAdvance(t + "...") > maxWidth)
                t.chop(1);
            l.Text = t + "...";
            if (l.Hot >= t.size()) l.Hot = -1;
        }
    }
    int textHeight = int(lines.size()) * lineHeight;
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l.Text));
        r.Right = r.Left + widest;
        r.Bottom = r.Top + textHeight;
        return textHeight;
    }
    int y = r.Top;
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = r.Top + (r.Height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = r.Bottom - lineHeight;
    }
    KeepTextFont(*this, fPriv->painter);
    Scope s(*this);
    if (!(flags & DT_NOCLIP)) s.P().setClipRect(detail::ToQRect(r), Qt::IntersectClip);
    bool opaque = OpaqueText(*this);
    for (const Line& l : lines) {
        gLineElided = (flags & DT_END_ELLIPSIS) && l.Text.endsWith(QStringLiteral("..."));
        // Only centred and right-aligned lines need their width.
        int x = r.Left;
        if (flags & DT_CENTER)
            x = r.Left + (r.Width() - fm.horizontalAdvance(l.Text)) / 2;
        else if (flags & DT_RIGHT)
            x = r.Right - fm.horizontalAdvance(l.Text);
        DrawLine(s.P(), *this, x, y, l.Text, l.Hot, opaque);
        y += lineHeight;
    }
    gLineElided = false;
    return textHeight;
}

void TCanvas::Draw(int x, int y, TGraphic* g) {
    if (!g || g->Empty() || !g->Image()) return;
    Scope s(*this);
    QImage img = *g->Image();
    if (auto* b = dynamic_cast<TBitmap*>(g); b && b->Transparent()) {
        QRgb key = detail::ToQColor(b->TransparentColor()).rgb();
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int yy = 0; yy < img.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
            for (int xx = 0; xx < img.width(); ++xx)
                if ((line[xx] | 0xFF000000u) == (key | 0xFF000000u)) line[xx] = 0;
        }
    }
    s.P().drawImage(x, y, img);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* g) {
    if (!g || g->Empty() || !g->Image()) return;
    Scope s(*this);
    s.P().drawImage(detail::ToQRect(r), *g->Image());
}

void TCanvas::CopyRect(const TRect& dst, TCanvas* src, const TRect& srcRect) {
    if (!src) return;
    QImage copy;
    if (src->fPriv->image)
        copy = src->fPriv->image->copy(detail::ToQRect(srcRect));
    else if (src->fPriv->lazy)
        if (QImage* img = src->fPriv->lazy()) copy = img->copy(detail::ToQRect(srcRect));
    if (copy.isNull()) return;
    Scope s(*this);
    s.P().drawImage(detail::ToQRect(dst), copy);
}

TColor TCanvas::Pixels(int x, int y) const {
    QImage* img = fPriv->image;
    if (!img && fPriv->lazy) img = fPriv->lazy();
    if (!img || !img->valid(x, y)) return CLR_INVALID;
    return detail::FromQColor(img->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    // A 32-bit picture that is not being painted takes the pixel straight: the painter's one-pixel point
    // of an opaque colour sets just that pixel to it. A picture drawn pixel by pixel (a tool button's
    // glyph strip) would otherwise start a painter for each.
    if (!fPriv->painter && fPriv->lazy) {
        QImage* image = fPriv->lazy();
        const QImage::Format format = image ? image->format() : QImage::Format_Invalid;
        if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
            format == QImage::Format_ARGB32_Premultiplied) {
            if (image->valid(x, y) && (!fPriv->hasClip || fPriv->clip.contains(x, y))) {
                image->setPixel(x, y, OpaquePixel(c));
                if (fPriv->after) fPriv->after();
            }
            return;
        }
    }
    Scope s(*this);
    s.P().setPen(QPen(detail::ToQColor(c), 1));
    s.P().drawPoint(x, y);
}

void TCanvas::DrawEdge(TRect& r, Cardinal edge, Cardinal flags) {
    auto frame = [&](TRect& rc, TColor tl, TColor br) {
        Scope s(*this);
        QPainter& p = s.P();
        QColor a = detail::ToQColor(tl), b = detail::ToQColor(br);
        if (flags & BF_MONO) a = b = detail::ToQColor(clWindowFrame);
        if (flags & BF_TOP) p.fillRect(QRect(rc.Left, rc.Top, rc.Width(), 1), a);
        if (flags & BF_LEFT) p.fillRect(QRect(rc.Left, rc.Top, 1, rc.Height()), a);
        if (flags & BF_BOTTOM) p.fillRect(QRect(rc.Left, rc.Bottom - 1, rc.Width(), 1), b);
        if (flags & BF_RIGHT) p.fillRect(QRect(rc.Right - 1, rc.Top, 1, rc.Height()), b);
        if (flags & BF_LEFT) ++rc.Left;
        if (flags & BF_TOP) ++rc.Top;
        if (flags & BF_RIGHT) --rc.Right;
        if (flags & BF_BOTTOM) --rc.Bottom;
    };
    TRect rc = r;
    bool flat = flags & BF_FLAT;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (flat)
            frame(rc, clBtnShadow, clBtnShadow);
        else if (edge & BDR_RAISEDOUTER)
            frame(rc, cl3DLight, cl3DDkShadow);
        else
            frame(rc, clBtnShadow, clBtnHighlight);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (flat)
            frame(rc, clBtnFace, clBtnFace);
        else if (edge & BDR_RAISEDINNER)
            frame(rc, clBtnHighlight, clBtnShadow);
        else
            frame(rc, cl3DDkShadow, cl3DLight);
    }
    if (flags & BF_MIDDLE) {
        Scope s(*this);
        s.P().fillRect(detail::ToQRect(rc), detail::ToQColor(clBtnFace));
    }
    if (flags & 0x2000) r = rc; // BF_ADJUST
}

void TCanvas::DrawFrameControl(const TRect& r, Cardinal type, Cardinal state) {
    TRect rc = r;
    if (type == DFC_BUTTON && (state & 0xFF) == DFCS_BUTTONPUSH) {
        DrawEdge(rc, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED,
                 BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? Cardinal(BF_FLAT) : 0u));
        return;
    }
    if (type == DFC_BUTTON && (state & 0xFF) == DFCS_BUTTONRADIO) {
        Scope s(*this);
        QPainter& p = s.P();
        int d = std::min(rc.Width(), rc.Height());
        QRect box(rc.Left, rc.Top, d - 1, d - 1);
        p.setPen(detail::ToQColor(clBtnShadow));
        p.setBrush(detail::ToQColor((state & DFCS_INACTIVE) ? clBtnFace : clWindow));
        p.drawEllipse(box);
        if (state & DFCS_CHECKED) {
            p.setPen(Qt::NoPen);
            p.setBrush(detail::ToQColor((state & DFCS_INACTIVE) ? clGrayText : clWindowText));
            int c = d / 2, k = std::max(2, d / 3);
            p.drawEllipse(QRect(rc.Left + c - k / 2, rc.Top + c - k / 2, k, k));
        }
        return;
    }
    if (type == DFC_BUTTON) { // check box
        DrawEdge(rc, EDGE_SUNKEN, BF_RECT);
        Scope s(*this);
        QPainter& p = s.P();
        p.fillRect(detail::ToQRect(rc), detail::ToQColor((state & DFCS_INACTIVE) ? clBtnFace : clWindow));
        if (state & DFCS_CHECKED) {
            QColor mark = detail::ToQColor((state & DFCS_INACTIVE) ? clGrayText : clWindowText);
            int cx = rc.Left + (rc.Width() - 7) / 2, cy = rc.Top + (rc.Height() - 7) / 2;
            // A tick three pixels thick: down-right then up-right.
            for (int i = 0; i < 7; ++i) {
                int y = i < 2 ? cy + 2 + i : cy + 4 - (i - 2);
                if (i >= 2) y = cy + 3 - (i - 2) + 1;
                p.fillRect(QRect(cx + i, y, 1, 3), mark);
            }
        }
        return;
    }
    if (type == DFC_SCROLL) {
        DrawEdge(rc, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
        Scope s(*this);
        QPainter& p = s.P();
        QColor mark = detail::ToQColor((state & DFCS_INACTIVE) ? clGrayText : clBtnText);
        int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2,
            n = std::max(2, std::min(r.Width(), r.Height()) / 4);
        int kind = state & 0xFF;
        for (int i = 0; i < n; ++i) {
            switch (kind) {
            case DFCS_SCROLLUP:
                p.fillRect(QRect(cx - i, cy - n / 2 + i, 2 * i + 1, 1), mark);
                break;
            case DFCS_SCROLLLEFT:
                p.fillRect(QRect(cx - n / 2 + i, cy - i, 1, 2 * i + 1), mark);
                break;
            case DFCS_SCROLLRIGHT:
                p.fillRect(QRect(cx + n / 2 - i, cy - i, 1, 2 * i + 1), mark);
                break;
            default:
                p.fillRect(QRect(cx - i, cy + n / 2 - i, 2 * i + 1, 1), mark);
                break;
            }
        }
        return;
    }
    if (type == DFC_CAPTION) {
        DrawEdge(rc, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        Scope s(*this);
        QPainter& p = s.P();
        QColor mark = detail::ToQColor(clBtnText);
        int n = std::min(r.Width(), r.Height()) / 2, x0 = r.Left + (r.Width() - n) / 2,
            y0 = r.Top + (r.Height() - n) / 2;
        for (int i = 0; i < n; ++i) {
            p.fillRect(QRect(x0 + i, y0 + i, 2, 1), mark);
            p.fillRect(QRect(x0 + n - 1 - i, y0 + i, 2, 1), mark);
        }
    }
}

// --------------------------------------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : fPriv(std::make_unique<detail::BitmapPriv>()) {}

TBitmap::TBitmap(int w, int h) : TBitmap() {
    SetSize(w, h);
}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
    return fPriv->img.width();
}
int TBitmap::Height() const {
    return fPriv->img.height();
}
bool TBitmap::Empty() const {
    return fPriv->img.isNull();
}
void TBitmap::SetWidth(int w) {
    SetSize(w, Height());
}
void TBitmap::SetHeight(int h) {
    SetSize(Width(), h);
}

void TBitmap::SetSize(int w, int h) {
    if (w == Width() && h == Height()) return;
    detail::EnsureApp();
    if (w <= 0 || h <= 0) {
        fPriv->img = QImage();
    } else {
        QImage img(w, h, fFormat == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        img.fill(Qt::white);
        if (!fPriv->img.isNull()) {
            QPainter p(&img);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, fPriv->img);
        }
        fPriv->img = img;
    }
    if (OnChange) OnChange(this);
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
    fFormat = f;
    if (!fPriv->img.isNull())
        fPriv->img = fPriv->img.convertToFormat(f == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

TCanvas* TBitmap::Canvas() {
    if (!fPriv->canvas) {
        fPriv->canvas = std::make_unique<TCanvas>();
        fPriv->canvas->SetLazyTarget([this] { return fPriv->img.isNull() ? nullptr : &fPriv->img; }, nullptr);
    }
    return fPriv->canvas.get();
}

TColor TBitmap::TransparentColor() const {
    if (fTransparentMode == tmFixed && fTransparentColor != clDefault) return fTransparentColor;
    if (fPriv->img.isNull()) return clDefault;
    return detail::FromQColor(fPriv->img.pixelColor(0, fPriv->img.height() - 1));
}

void TBitmap::SetTransparentColor(TColor c) {
    fTransparentColor = c;
    fTransparentMode = tmFixed;
}

void TBitmap::LoadFromFile(const AnsiString& fileName) {
    detail::EnsureApp();
    QImage img;
    // The program's names use '\' as separator and were often written on Windows: the system's name of the
    // file, found without regard to letter case.
    if (!img.load(QString::fromStdString(ToOSPath(FindFileCaseInsensitive(fileName)))))
        throw EInvalidGraphic("Cannot load the picture " + fileName);
    fPriv->img = img.convertToFormat(img.hasAlphaChannel() && fFormat == pf32bit ? QImage::Format_ARGB32
                                                                                 : QImage::Format_RGB32);
    if (OnChange) OnChange(this);
}

bool TBitmap::LoadFromBytes(const std::string& bytes) {
    detail::EnsureApp();
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))) return false;
    fPriv->img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.hasAlphaChannel()) fFormat = pf32bit;
    if (OnChange) OnChange(this);
    return true;
}

void TBitmap::LoadFromResourceName(const AnsiString& name) {
    std::string bytes;
    if (!FindResourceData(name, bytes) || !LoadFromBytes(bytes))
        throw EInvalidGraphic("Resource not found: " + name);
}

void TBitmap::SaveToFile(const AnsiString& fileName) const {
    // A ".png" or ".jpg" name gets that format; every other name a bitmap file.
    QString name = QString::fromStdString(ToOSPath(fileName));
    const char* format = "BMP";
    if (name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        format = "PNG";
    else if (name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) ||
             name.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive))
        format = "JPEG";
    if (!fPriv->img.save(name, format))
        throw EInvalidGraphic("Cannot save the picture " + fileName);
}

void TBitmap::Assign(const TBitmap& o) {
    fPriv->img = o.fPriv->img.copy();
    fFormat = o.fFormat;
    fTransparent = o.fTransparent;
    fTransparentColor = o.fTransparentColor;
    fTransparentMode = o.fTransparentMode;
    if (OnChange) OnChange(this);
}

TColor TBitmap::Pixel(int x, int y) const {
    if (!fPriv->img.valid(x, y)) return CLR_INVALID;
    return detail::FromQColor(fPriv->img.pixelColor(x, y));
}

bool TBitmap::SameAs(const TBitmap& o) const {
    if (Width() != o.Width() || Height() != o.Height()) return false;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
            if (Pixel(x, y) != o.Pixel(x, y)) return false;
    return true;
}

const QImage* TBitmap::Image() const {
    return &fPriv->img;
}
QImage* TBitmap::MutableImage() {
    return &fPriv->img;
}

// -------------------------------------------------------------------------------------------- TPicture

TPicture::TPicture() : fBitmap(std::make_unique<TBitmap>()) {}
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
    return fBitmap.get();
}
int TPicture::Width() const {
    return fBitmap->Width();
}
int TPicture::Height() const {
    return fBitmap->Height();
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
    fBitmap->SetPixelFormat(pf32bit);
    fBitmap->LoadFromFile(fileName);
    if (OnChange) OnChange(this);
}

void TPicture::SaveToFile(const AnsiString& fileName) const {
    detail::EnsureApp();
    if (!fBitmap->Image()->save(QString::fromStdString(ToOSPath(fileName))))
        throw EInvalidGraphic("Cannot save the picture " + fileName);
}

void TPicture::Assign(TGraphic* g) {
    if (!g) {
        Clear();
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(g)) fBitmap->Assign(*b);
    if (OnChange) OnChange(this);
}

void TPicture::Clear() {
    fBitmap = std::make_unique<TBitmap>();
    if (OnChange) OnChange(this);
}
