#include "platform/chart/chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QApplication>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPolygonF>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "platform/rtl/sysutils.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qt_private.inl"

namespace {

enum TSettingKind { skCheck, skList, skNumber };
struct TSettingDef {
    const char* Name;
    TSettingKind Kind;
    int Min, Max, Default;
};
// The page menu's controls in order, then those of the bar and pie pages.
const TSettingDef Defs[] = {
    {"Arrow", skCheck, 0, 1, 1},          {"ArrowLength", skNumber, 0, 100, 20},   {"FrameVisible", skCheck, 0, 1, 1},
    {"MarkVisible", skCheck, 0, 1, 1},    {"MarkTransparent", skCheck, 0, 1, 0},   {"MarkStyle", skList, 0, 9, 3},
    {"Orthogonal", skCheck, 0, 1, 0},     {"Elevation", skNumber, 0, 360, 345},   {"Perspective", skNumber, 0, 1000, 15},
    {"Rotation", skNumber, 0, 360, 345},  {"Tilt", skNumber, 0, 360, 0},           {"GradientDirection", skList, 0, 7, 5},
    {"SingleColor", skCheck, 0, 1, 1},    {"D3", skCheck, 0, 1, 1},                {"D3Percent", skNumber, 1, 100, 25},
    {"D3Walls", skCheck, 0, 1, 0},        {"AxisVisible", skCheck, 0, 1, 1},       {"Dark3D", skCheck, 0, 1, 1},
    {"Legend", skCheck, 0, 1, 1},         {"Zoom", skNumber, 0, 100, 100},         {"MaxPointsPerPage", skNumber, 0, 1000, 0},
    {"PrinterOrientation", skList, 0, 1, 0}, {"BarStyle", skList, 0, 6, 0},        {"BarWPercent", skNumber, 1, 100, 70},
    {"ExplodeBig", skNumber, 0, 100, 20},
};
constexpr int DefCount = int(std::size(Defs));

int IndexOf(const AnsiString& name) {
    for (int i = 0; i < DefCount; ++i)
        if (name == Defs[i].Name) return i;
    return -1;
}

QColor ToQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

const QColor Palette[] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(255, 255, 0), QColor(0, 0, 255),
                          QColor(255, 128, 0), QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128)};

// With "single colour" ticked every bar or slice of a series takes the series' colour; unticked, each
// point takes its own colour, the same point the same colour in every series.
bool EachPointColoured(const TChartSettings& s) { return s.Value("SingleColor") == 0; }
QColor SeriesColor(int series) { return Palette[std::size_t(series) % std::size(Palette)]; }
QColor PointColor(const TChartSettings& s, int series, int point) {
    return SeriesColor(EachPointColoured(s) ? point : series);
}

// Where a bar stands in the plot: the category's slot, the group of bars taking the bar width percent of
// it, each series one equal part of the group, as the chart lays out its bar sets.
struct TBarPlace {
    double Slot, Group;
    int Series;
    double Centre(const QRectF& plot, int slotIndex, int series) const {
        return plot.left() + Slot * slotIndex + (Slot - Group) / 2 + Group * (series + 0.5) / Series;
    }
};
TBarPlace BarPlace(const TChartModel& model, const QRectF& plot, int points) {
    const double slot = plot.width() / std::max(1, points);
    return {slot, slot * model.Settings.Value("BarWPercent") / 100.0, std::max(1, int(model.Series.size()))};
}

// Mark texts by the mark style (list item 1 on): value, percent, label, label percent, label value,
// legend, percent total, label percent total, x value.
QString MarkText(int style, const AnsiString& label, double value, double total, int index) {
    const QString l = QString::fromLatin1(label.c_str());
    const QString v = QString::number(value, 'f', 2);
    const QString p = QString::number(total != 0 ? 100.0 * value / total : 0, 'f', 0) + "%";
    switch (style) {
    case 1: return v;
    case 2: return p;
    case 3: return l;
    case 4: return l + " " + p;
    case 5: return l + " " + v;
    case 6: return l;
    case 7: return p + " of " + QString::number(total, 'f', 2);
    case 8: return l + " " + p + " of " + QString::number(total, 'f', 2);
    case 9: return QString::number(index);
    default: return QString();
    }
}

// A chart made for drawing, with what the bar marks need to find their bars.
struct TBuiltChart {
    std::unique_ptr<QChart> Chart;
    QBarCategoryAxis* Categories = nullptr;
    double Low = 0, High = 1;
    // The value axis' lines, drawn again on the back wall of a 3D bar chart.
    int Ticks = 0;
    // The pies are painted in 3D over clear slices (DrawPies3D).
    bool Pies3D = false;
};

TBuiltChart BuildChart(const TChartModel& model) {
    const TChartSettings& s = model.Settings;
    TBuiltChart built;
    built.Chart = std::make_unique<QChart>();
    QChart* chart = built.Chart.get();
    chart->setTitle(QString::fromLatin1(model.Title.c_str()));
    QFont titleFont("Verdana", 11, QFont::Bold);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(QBrush(QColor(0, 0, 255)));
    chart->setAnimationOptions(QChart::NoAnimation);
    if (s.Value("GradientDirection") > 0) {
        // Directions in list order: top-bottom, bottom-top, left-right, right-left, from the centre, from
        // the top left, from the bottom left.
        QLinearGradient g;
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        switch (s.Value("GradientDirection")) {
        case 1: g.setStart(0, 0), g.setFinalStop(0, 1); break;
        case 2: g.setStart(0, 1), g.setFinalStop(0, 0); break;
        case 3: g.setStart(0, 0), g.setFinalStop(1, 0); break;
        case 4: g.setStart(1, 0), g.setFinalStop(0, 0); break;
        case 6: g.setStart(0, 0), g.setFinalStop(1, 1); break;
        case 7: g.setStart(0, 1), g.setFinalStop(1, 0); break;
        default: g.setStart(0.5, 0.5), g.setFinalStop(1, 1);
        }
        g.setColorAt(0, ToQColor(s.StartColor));
        g.setColorAt(1, ToQColor(s.EndColor));
        chart->setBackgroundBrush(QBrush(g));
    } else {
        chart->setBackgroundBrush(QBrush(Qt::white));
    }
    // The legend beside the chart, one line per entry, so that many points still read.
    chart->legend()->setVisible(s.Value("Legend") != 0);
    chart->legend()->setAlignment(Qt::AlignRight);
    const auto [from, to] = model.PageRange();
    const int markStyle = s.Value("MarkVisible") ? s.Value("MarkStyle") : 0;
    if (s.Kind == ckPie) {
        // Pies side by side, one per series; the legend names the points of the first. A 3D pie is painted
        // by DrawPies3D over slices left clear, which still give the legend its entries.
        built.Pies3D = s.Value("D3") != 0;
        const int n = int(model.Series.size());
        for (int k = 0; k < n; ++k) {
            const TChartSeries& src = model.Series[std::size_t(k)];
            auto* pie = new QPieSeries();
            pie->setName(QString::fromLatin1(src.Title.c_str()));
            pie->setHorizontalPosition((k + 0.5) / std::max(1, n));
            pie->setPieSize(0.8 / std::max(1, n) + (n == 1 ? 0.0 : 0.1));
            double total = 0, biggest = -1;
            int big = -1;
            for (int i = from; i < to && i < int(src.Values.size()); ++i) {
                total += std::abs(src.Values[std::size_t(i)]);
                if (src.Values[std::size_t(i)] > biggest) biggest = src.Values[std::size_t(i)], big = i;
            }
            for (int i = from; i < to && i < int(src.Values.size()); ++i) {
                const double v = std::abs(src.Values[std::size_t(i)]);
                auto* slice = pie->append(QString::fromLatin1(src.Labels[std::size_t(i)].c_str()), v);
                slice->setColor(PointColor(s, k, i));
                // Slices of one colour stay apart by their white edges.
                slice->setBorderColor(Qt::white);
                if (built.Pies3D) {
                    slice->setColor(Qt::transparent);
                    slice->setBorderColor(Qt::transparent);
                    continue;
                }
                if (markStyle > 0) {
                    slice->setLabel(MarkText(markStyle, src.Labels[std::size_t(i)], v, total, i));
                    slice->setLabelVisible(true);
                    slice->setLabelArmLengthFactor(s.Value("ArrowLength") / 100.0);
                }
                if (i == big && s.Value("ExplodeBig") > 0) {
                    slice->setExploded(true);
                    slice->setExplodeDistanceFactor(s.Value("ExplodeBig") / 100.0);
                }
            }
            chart->addSeries(pie);
            const QList<QLegendMarker*> markers = chart->legend()->markers(pie);
            for (int m = 0; m < markers.size(); ++m) {
                markers[m]->setVisible(k == 0);
                if (built.Pies3D) markers[m]->setBrush(QBrush(PointColor(s, k, from + m)));
                if (from + m < int(src.Labels.size()))
                    markers[m]->setLabel(QString::fromLatin1(src.Labels[std::size_t(from + m)].c_str()));
            }
        }
        return built;
    }
    // A bar set draws all its bars in one colour. Each point in its own colour is, for one series, a
    // stack of one set per point holding only that point's value (its legend then names the points);
    // for more series the sets are drawn clear and the bars painted over them (DrawFlatBars).
    const bool eachPoint = EachPointColoured(s);
    // Bars of a style other than the rectangle, and every bar of a 3D chart, are painted over clear sets
    // (DrawFlatBars, DrawBars3D).
    const bool styled = s.Value("BarStyle") != bsRectangle || s.Value("D3") != 0;
    const bool pointSets = eachPoint && model.Series.size() == 1;
    QAbstractBarSeries* bars = pointSets ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries())
                                         : static_cast<QAbstractBarSeries*>(new QBarSeries());
    bars->setBarWidth(s.Value("BarWPercent") / 100.0);
    QStringList categories;
    double low = 0, high = 0;
    for (std::size_t k = 0; k < model.Series.size(); ++k) {
        const TChartSeries& src = model.Series[k];
        for (int i = from; i < to && i < int(src.Values.size()); ++i) {
            low = std::min(low, src.Values[std::size_t(i)]);
            high = std::max(high, src.Values[std::size_t(i)]);
        }
        if (pointSets) {
            for (int i = from; i < to && i < int(src.Values.size()); ++i) {
                auto* set = new QBarSet(QString::fromLatin1(src.Labels[std::size_t(i)].c_str()));
                set->setColor(PointColor(s, int(k), i));
                if (styled) set->setBorderColor(Qt::transparent), set->setColor(Qt::transparent);
                for (int j = from; j < to; ++j) set->append(j == i ? src.Values[std::size_t(i)] : 0.0);
                bars->append(set);
            }
            continue;
        }
        auto* set = new QBarSet(QString::fromLatin1(src.Title.c_str()));
        if (eachPoint || styled) {
            set->setColor(Qt::transparent);
            set->setBorderColor(Qt::transparent);
        } else {
            set->setColor(SeriesColor(int(k)));
        }
        for (int i = from; i < to && i < int(src.Values.size()); ++i) set->append(src.Values[std::size_t(i)]);
        bars->append(set);
    }
    // The category axis merges equal names into one bar: a repeated label gets trailing blanks, which
    // keep it apart and read the same.
    if (!model.Series.empty())
        for (int i = from; i < to && i < int(model.Series[0].Labels.size()); ++i) {
            QString label = QString::fromLatin1(model.Series[0].Labels[std::size_t(i)].c_str());
            while (categories.contains(label)) label += ' ';
            categories << label;
        }
    chart->addSeries(bars);
    // Clear sets keep their own colour in the legend: the series' or, for one series in a colour a point,
    // the point's.
    if (styled || (eachPoint && !pointSets)) {
        const QList<QLegendMarker*> markers = chart->legend()->markers(bars);
        for (int m = 0; m < markers.size(); ++m)
            markers[m]->setBrush(QBrush(pointSets ? PointColor(s, 0, from + m) : SeriesColor(m)));
    }
    auto* x = new QBarCategoryAxis();
    x->append(categories);
    auto* y = new QValueAxis();
    // Room above (and below) the bars for their marks, the same whether marks show or not.
    const double span = high - low == 0 ? 1 : high - low;
    const double pad = 0.15;
    built.High = high + span * pad;
    built.Low = low < 0 ? low - span * pad : low;
    y->setRange(built.Low, built.High);
    y->applyNiceNumbers();
    built.Low = y->min();
    built.High = y->max();
    built.Ticks = y->tickCount();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    x->setVisible(s.Value("AxisVisible") != 0);
    y->setVisible(s.Value("AxisVisible") != 0);
    built.Categories = x;
    return built;
}

// The boxes of the marks drawn so far on one picture: a new box that would lie on one of them moves away
// from its anchor's side (up over a bar, out from a pie's middle) until it lies clear, so that no mark
// is written over another.
// While set, every mark's box is noted there as it is placed (ChartMarkBoxes).
std::vector<TRect>* gMarkBoxes = nullptr;

class TMarkPlaces {
public:
    // The box moved clear of the boxes placed before, one step in the direction given (-1 up, +1 down);
    // kept as placed.
    QRectF Place(QRectF box, int direction) {
        for (int tries = 0; tries < 200; ++tries) {
            const QRectF* hit = nullptr;
            for (const QRectF& other : fPlaced)
                if (other.intersects(box)) {
                    hit = &other;
                    break;
                }
            if (!hit) break;
            if (direction < 0)
                box.moveBottom(hit->top() - 1);
            else
                box.moveTop(hit->bottom() + 1);
        }
        fPlaced.push_back(box);
        if (gMarkBoxes) gMarkBoxes->push_back(TRect{int(std::floor(box.left())), int(std::floor(box.top())),
                                                    int(std::ceil(box.right())), int(std::ceil(box.bottom()))});
        return box;
    }

private:
    std::vector<QRectF> fPlaced;
};

// A mark's box: its text on the series' mark background unless transparent, framed when asked.
void DrawMarkBox(QPainter& painter, const TChartSettings& s, const QRectF& box, const QString& text, TColor back) {
    if (!s.Value("MarkTransparent")) painter.fillRect(box, ToQColor(back));
    if (s.Value("FrameVisible")) {
        painter.setPen(QPen(QColor(0, 0, 0), 1));
        painter.drawRect(box);
    }
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(box, Qt::AlignCenter, text);
}

// Bar marks as the chart draws them: a box with the mark text above each bar (below a negative one), on
// the series' mark background unless transparent, framed when asked, joined to the bar by an arrow line.
// A point without a value has no bar and no mark. Marks wider than their bar's share of its slot stand
// upright (read from the bottom up), each over its own bar: side by side they would lie over each other
// and pile up into a column of boxes no one can read.
// A 3D chart turned by its tilt gives its view: each mark stands at its bar's end as the view places it.
void DrawBarMarks(QPainter& painter, const TChartModel& model, const QRectF& plot, double low, double high,
                  const QTransform& view = QTransform()) {
    const TChartSettings& s = model.Settings;
    const int markStyle = s.Value("MarkVisible") ? s.Value("MarkStyle") : 0;
    const auto [from, to] = model.PageRange();
    const int points = to - from;
    const int n = int(model.Series.size());
    if (markStyle <= 0 || points <= 0 || n == 0 || high <= low) return;
    QFont font("DejaVu Sans", 7);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const TBarPlace place = BarPlace(model, plot, points);
    const int arrow = s.Value("ArrowLength");
    struct TMark {
        int Series, Point;
        QString Text;
    };
    std::vector<TMark> marks;
    bool upright = false;
    for (int k = 0; k < n; ++k) {
        const TChartSeries& src = model.Series[std::size_t(k)];
        double total = 0;
        for (int i = from; i < to && i < int(src.Values.size()); ++i) total += std::abs(src.Values[std::size_t(i)]);
        for (int i = from; i < to && i < int(src.Values.size()); ++i) {
            const double v = src.Values[std::size_t(i)];
            if (v == 0) continue;
            const QString text = MarkText(markStyle, src.Labels[std::size_t(i)], v, total, i);
            if (text.isEmpty()) continue;
            marks.push_back({k, i, text});
            upright = upright || metrics.horizontalAdvance(text) + 6 > place.Slot / n;
        }
    }
    TMarkPlaces places;
    auto yOf = [&](double v) { return plot.bottom() - (v - low) / (high - low) * plot.height(); };
    for (const TMark& m : marks) {
        const TChartSeries& src = model.Series[std::size_t(m.Series)];
        const double v = src.Values[std::size_t(m.Point)];
        const QPointF end = view.map(QPointF(place.Centre(plot, m.Point - from, m.Series), yOf(v)));
        const double cx = end.x();
        const int dir = v < 0 ? 1 : -1;
        const double tip = end.y() + dir * arrow;
        if (s.Value("Arrow") && arrow > 0) {
            painter.setPen(QPen(QColor(0, 0, 0), 1));
            painter.drawLine(end, QPointF(cx, tip));
        }
        const QSizeF text(metrics.horizontalAdvance(m.Text) + 6, metrics.height() + 2);
        const QSizeF size = upright ? text.transposed() : text;
        const QRectF wanted(cx - size.width() / 2, dir < 0 ? tip - size.height() : tip, size.width(), size.height());
        const QRectF box = places.Place(wanted, dir);
        // A box moved away from its bar keeps its line to the bar.
        if (box != wanted && s.Value("Arrow") && arrow > 0) {
            painter.setPen(QPen(QColor(0, 0, 0), 1));
            painter.drawLine(QPointF(cx, tip), QPointF(cx, dir < 0 ? box.bottom() : box.top()));
        }
        if (!upright) {
            DrawMarkBox(painter, s, box, m.Text, src.MarkBack);
            continue;
        }
        painter.save();
        painter.translate(box.center());
        painter.rotate(-90);
        DrawMarkBox(painter, s, QRectF(-text.width() / 2, -text.height() / 2, text.width(), text.height()), m.Text,
                    src.MarkBack);
        painter.restore();
    }
}

// An arrow bar's outline: a shaft from the zero line and a head pointing at the value.
QPolygonF ArrowShape(const QRectF& bar, bool negative) {
    const double valueY = negative ? bar.bottom() : bar.top(), zeroY = negative ? bar.top() : bar.bottom();
    const double head = std::min(bar.width() * 0.6, bar.height());
    const double shaft = bar.width() / 4, cx = bar.center().x();
    const double neck = negative ? valueY - head : valueY + head;
    return QPolygonF{QPointF(cx - shaft, zeroY), QPointF(cx - shaft, neck), QPointF(bar.left(), neck),
                     QPointF(cx, valueY),        QPointF(bar.right(), neck), QPointF(cx + shaft, neck),
                     QPointF(cx + shaft, zeroY)};
}

// One bar's front in its style: a rectangle; a pyramid standing on the zero line (its point at the value) or
// inverted (its point on the zero line); a cylinder shaded round with its top ellipse; an ellipse; an arrow
// pointing at the value; or a rectangle shaded from white at the value's end to the colour. negative turns
// the shapes that point for a bar below the zero line.
void DrawBarFront(QPainter& painter, const QRectF& bar, const QColor& colour, int style, bool negative) {
    if (bar.height() <= 0 || bar.width() <= 0) return;
    const QPen edge(QColor(64, 64, 64), 1);
    const double valueY = negative ? bar.bottom() : bar.top(), zeroY = negative ? bar.top() : bar.bottom();
    painter.save();
    painter.setPen(edge);
    painter.setBrush(colour);
    switch (style) {
    case bsPyramid:
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPolygon(QPolygonF{QPointF(bar.left(), zeroY), QPointF(bar.center().x(), valueY), QPointF(bar.right(), zeroY)});
        break;
    case bsInvertedPyramid:
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPolygon(QPolygonF{QPointF(bar.left(), valueY), QPointF(bar.right(), valueY), QPointF(bar.center().x(), zeroY)});
        break;
    case bsCylinder: {
        painter.setRenderHint(QPainter::Antialiasing);
        const double cap = std::min(bar.width() / 4, bar.height() / 2);
        QLinearGradient round(bar.topLeft(), bar.topRight());
        round.setColorAt(0, colour.darker(130));
        round.setColorAt(0.35, colour.lighter(140));
        round.setColorAt(1, colour.darker(170));
        painter.setBrush(round);
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(bar.left(), bar.top() + cap / 2, bar.width(), bar.height() - cap));
        painter.drawEllipse(QRectF(bar.left(), bar.bottom() - cap, bar.width(), cap));
        painter.setPen(edge);
        painter.setBrush(colour.lighter(115));
        painter.drawEllipse(QRectF(bar.left(), bar.top(), bar.width(), cap));
        break;
    }
    case bsEllipse:
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(bar);
        break;
    case bsArrow:
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPolygon(ArrowShape(bar, negative));
        break;
    case bsGradient: {
        QLinearGradient shade(QPointF(0, valueY), QPointF(0, zeroY));
        shade.setColorAt(0, Qt::white);
        shade.setColorAt(1, colour);
        painter.fillRect(bar, shade);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
        break;
    }
    default:
        painter.fillRect(bar, colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
    }
    painter.restore();
}

// Flat bars that the chart leaves clear are painted here, from the zero line up (or down) to the value:
// bars of a style other than the rectangle, and the bars of several series each point in its own colour.
// A 3D chart paints all its bars with their depth instead (DrawBars3D).
void DrawFlatBars(QPainter& painter, const TChartModel& model, const QRectF& plot, double low, double high) {
    const TChartSettings& s = model.Settings;
    const auto [from, to] = model.PageRange();
    const int style = s.Value("BarStyle");
    const bool pointColours = EachPointColoured(s) && model.Series.size() >= 2;
    if (s.Value("D3") || (style == bsRectangle && !pointColours) || to <= from || high <= low) return;
    const TBarPlace place = BarPlace(model, plot, to - from);
    auto yOf = [&](double v) { return plot.bottom() - (std::clamp(v, low, high) - low) / (high - low) * plot.height(); };
    const double half = place.Group / place.Series / 2;
    painter.save();
    painter.setClipRect(plot);
    for (int k = 0; k < int(model.Series.size()); ++k) {
        const TChartSeries& src = model.Series[std::size_t(k)];
        for (int i = from; i < to && i < int(src.Values.size()); ++i) {
            const double cx = place.Centre(plot, i - from, k);
            const double top = yOf(src.Values[std::size_t(i)]), base = yOf(0);
            const QRectF bar(QPointF(cx - half, std::min(top, base)), QPointF(cx + half, std::max(top, base)));
            DrawBarFront(painter, bar, PointColor(s, k, i), style, src.Values[std::size_t(i)] < 0);
        }
    }
    painter.restore();
}

// The depth of a 3D bar chart as the offset from a front point to its back point: the 3D percent of a
// quarter of the plot's width, turned by the view. The orthogonal view looks at it from the right and
// above at 45 degrees; otherwise the rotation turns the depth sideways and the elevation upwards (both as
// degrees short of a full turn, scaled so that the usual 15 degrees show a fair part of the depth).
// The tilt of a 3D view in degrees; the orthogonal view has none, as it has no angles.
int ViewTilt(const TChartSettings& s) { return s.Value("Orthogonal") ? 0 : s.Value("Tilt"); }

QPointF DepthOffset(const TChartSettings& s, const QRectF& plot) {
    const double depth = plot.width() * s.Value("D3Percent") / 400.0;
    constexpr double toRadians = 3.14159265358979323846 / 180;
    if (s.Value("Orthogonal")) return {depth * std::cos(45 * toRadians), -depth * std::sin(45 * toRadians)};
    const double side = std::clamp(std::sin((360 - s.Value("Rotation")) * toRadians) * 2.5, -1.0, 1.0);
    const double up = std::clamp(std::sin((360 - s.Value("Elevation")) * toRadians) * 2.5, -1.0, 1.0);
    return {depth * side, -depth * up};
}

// Where the points of a 3D bar chart's front plane go back by its depth: the depth offset, and the back
// points drawn towards the plot's centre by the perspective of an angled view.
struct TDepth {
    QPointF Offset, Centre;
    double Perspective = 0;
    TDepth(const TChartSettings& s, const QRectF& plot)
        : Offset(DepthOffset(s, plot)), Centre(plot.center()),
          Perspective(s.Value("Orthogonal") ? 0.0 : s.Value("Perspective") / 2000.0) {}
    QPointF Back(const QPointF& front) const {
        const QPointF b = front + Offset;
        return b + (Centre - b) * Perspective;
    }
    // Half way back: the axis of a round or pointed bar.
    QPointF Middle(const QPointF& front) const { return (front + Back(front)) / 2; }
    bool ToRight() const { return Offset.x() >= 0; }
    bool FromAbove() const { return Offset.y() <= 0; }
};

// The walls of a 3D bar chart: the left wall and the floor, and the clear back wall's outline, with the value
// axis' lines drawn along the left wall and across the back, so that the bars' heights read against them.
void DrawWalls3D(QPainter& painter, const TDepth& depth, const QRectF& plot, double low, double high, int ticks) {
    const QPen edge(QColor(64, 64, 64), 1);
    const QColor wall(232, 228, 216);
    auto back = [&](const QPointF& p) { return depth.Back(p); };
    painter.save();
    painter.setPen(edge);
    painter.setBrush(wall);
    painter.drawPolygon(QPolygonF{plot.topLeft(), back(plot.topLeft()), back(plot.bottomLeft()), plot.bottomLeft()});
    painter.drawPolygon(QPolygonF{plot.bottomLeft(), back(plot.bottomLeft()), back(plot.bottomRight()), plot.bottomRight()});
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(QPolygonF{back(plot.topLeft()), back(plot.topRight()), back(plot.bottomRight()),
                                  back(plot.bottomLeft())});
    painter.setPen(QPen(QColor(160, 160, 160), 1));
    for (int i = 1; i + 1 < ticks && high > low; ++i) {
        const double y = plot.bottom() - plot.height() * i / (ticks - 1);
        const QPointF left(plot.left(), y), right(plot.right(), y);
        painter.drawLine(left, back(left));
        painter.drawLine(back(left), back(right));
    }
    painter.restore();
}

// One 3D bar in its style, in the box from its front rectangle back by the depth. Rectangle and gradient bars
// are boxes with their top and near side; pyramids have a flat end (on the zero line, or at the value when
// inverted) and their point half way back, showing their front, near side and, when it faces the viewer,
// their flat end; a cylinder stands on the middle of the depth with round ends as deep as the view shows
// the depth; an ellipse is a shaded ball there; an arrow is its outline with its edges drawn back by the
// depth. Faces turned aside are darker with "Dark side" (tops less than sides).
void DrawBarSolid(QPainter& painter, const TDepth& depth, const QRectF& bar, const QColor& colour, int style,
                  bool negative, bool dark) {
    if (bar.height() <= 0 || bar.width() <= 0) return;
    const QPen edge(QColor(64, 64, 64), 1);
    const QColor side = dark ? colour.darker(160) : colour, top = dark ? colour.darker(125) : colour;
    const bool toRight = depth.ToRight();
    auto back = [&](const QPointF& p) { return depth.Back(p); };
    const double valueY = negative ? bar.bottom() : bar.top(), zeroY = negative ? bar.top() : bar.bottom();
    painter.save();
    painter.setPen(edge);
    switch (style) {
    case bsPyramid:
    case bsInvertedPyramid: {
        painter.setRenderHint(QPainter::Antialiasing);
        const double flatY = style == bsPyramid ? zeroY : valueY, pointY = style == bsPyramid ? valueY : zeroY;
        const QPointF left(bar.left(), flatY), right(bar.right(), flatY);
        const QPointF point = depth.Middle(QPointF(bar.center().x(), pointY));
        if ((flatY < pointY) == depth.FromAbove()) {
            painter.setBrush(top);
            painter.drawPolygon(QPolygonF{left, right, back(right), back(left)});
        }
        const QPointF near = toRight ? right : left;
        painter.setBrush(side);
        painter.drawPolygon(QPolygonF{near, back(near), point});
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF{left, right, point});
        break;
    }
    case bsCylinder: {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF upper = depth.Middle(QPointF(bar.center().x(), bar.top()));
        const QPointF lower = depth.Middle(QPointF(bar.center().x(), bar.bottom()));
        const double rx = bar.width() / 2;
        const double ry = std::max(2.0, std::abs(back(bar.topLeft()).y() - bar.top()) / 2);
        QLinearGradient round(QPointF(upper.x() - rx, 0), QPointF(upper.x() + rx, 0));
        round.setColorAt(0, toRight ? colour : side);
        round.setColorAt(0.35, colour.lighter(130));
        round.setColorAt(1, toRight ? side : colour);
        painter.setBrush(round);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(lower, rx, ry);
        painter.drawRect(QRectF(QPointF(upper.x() - rx, upper.y()), QPointF(upper.x() + rx, lower.y())));
        painter.setPen(edge);
        painter.setBrush(top);
        painter.drawEllipse(depth.FromAbove() ? upper : lower, rx, ry);
        break;
    }
    case bsEllipse: {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ball = bar.translated(depth.Middle(bar.center()) - bar.center());
        QRadialGradient shade(ball.center(), std::max(ball.width(), ball.height()) / 2,
                              ball.center() - (depth.Offset / 2));
        shade.setColorAt(0, colour.lighter(130));
        shade.setColorAt(0.6, colour);
        shade.setColorAt(1, side);
        painter.setBrush(shade);
        painter.drawEllipse(ball);
        break;
    }
    case bsArrow: {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPolygonF front = ArrowShape(bar, negative);
        double turn = 0;
        for (int i = 0; i < front.size(); ++i) {
            const QPointF a = front[i], b = front[(i + 1) % front.size()];
            turn += a.x() * b.y() - b.x() * a.y();
        }
        for (int i = 0; i < front.size(); ++i) {
            const QPointF a = front[i], b = front[(i + 1) % front.size()];
            // The edge's outward normal: its face shows when it turns towards the depth, as a top when it
            // faces up.
            const QPointF normal = (turn >= 0 ? 1.0 : -1.0) * QPointF(b.y() - a.y(), a.x() - b.x());
            if (QPointF::dotProduct(normal, depth.Offset) <= 0) continue;
            painter.setBrush(normal.y() < 0 ? top : side);
            painter.drawPolygon(QPolygonF{a, b, back(b), back(a)});
        }
        painter.setBrush(colour);
        painter.drawPolygon(front);
        break;
    }
    default: {
        const QPointF near1 = toRight ? bar.topRight() : bar.topLeft();
        const QPointF near2 = toRight ? bar.bottomRight() : bar.bottomLeft();
        const QPointF end1 = depth.FromAbove() ? bar.topLeft() : bar.bottomLeft();
        const QPointF end2 = depth.FromAbove() ? bar.topRight() : bar.bottomRight();
        painter.setBrush(side);
        painter.drawPolygon(QPolygonF{near1, back(near1), back(near2), near2});
        painter.setBrush(top);
        painter.drawPolygon(QPolygonF{end1, end2, back(end2), back(end1)});
        painter.restore();
        DrawBarFront(painter, bar, colour, style, negative);
        return;
    }
    }
    painter.restore();
}

// A 3D bar chart's walls and bars, in the plot the chart's axes stand by: each bar a solid in its style going
// back by the depth, and with "3D Walls" the walls behind them. Bars are drawn from the back of the view to
// its front, so that a bar hides the side of the one behind it.
void DrawBars3D(QPainter& painter, const TChartModel& model, const QRectF& plot, double low, double high, int ticks) {
    const TChartSettings& s = model.Settings;
    const auto [from, to] = model.PageRange();
    const int n = int(model.Series.size());
    if (!s.Value("D3") || n == 0 || to <= from || high <= low) return;
    const TDepth depth(s, plot);
    if (s.Value("D3Walls")) DrawWalls3D(painter, depth, plot, low, high, ticks);
    const TBarPlace place = BarPlace(model, plot, to - from);
    auto yOf = [&](double v) { return plot.bottom() - (std::clamp(v, low, high) - low) / (high - low) * plot.height(); };
    const double half = place.Group / place.Series / 2;
    const bool eachPoint = EachPointColoured(s);
    for (int step = 0; step < (to - from) * n; ++step) {
        // Every front stands in the front plane, before the sides of its neighbours going back: with the
        // depth going right, a bar's side reaches behind the bar on its right, so bars are drawn from the left.
        const int at = depth.ToRight() ? step : (to - from) * n - 1 - step;
        const int i = from + at / n, k = at % n;
        const TChartSeries& src = model.Series[std::size_t(k)];
        if (i >= int(src.Values.size())) continue;
        const double cx = place.Centre(plot, i - from, k);
        const double top = yOf(src.Values[std::size_t(i)]), base = yOf(0);
        const QRectF bar(QPointF(cx - half, std::min(top, base)), QPointF(cx + half, std::max(top, base)));
        DrawBarSolid(painter, depth, bar, eachPoint ? PointColor(s, k, i) : SeriesColor(k), s.Value("BarStyle"),
                     src.Values[std::size_t(i)] < 0, s.Value("Dark3D") != 0);
    }
}

// 3D pies, one per series side by side as the flat ones stand: each pie a disc seen from above at the
// view's angle (the orthogonal view at 45 degrees, otherwise steeper as the elevation falls below a full
// turn), so that its top is an ellipse and its rim a wall as high as the 3D percent of the radius, darker
// with "Dark side". The rotation turns the slices about the pie's axis, the tilt (none in the orthogonal
// view) turns the whole picture of the pie about its centre, and the zoom scales it (100 the size of the
// flat pie). Every slice takes the angle of its share of the total, the biggest drawn out from the centre
// by "Explode biggest". Walls are painted from the back of the view to its front, then the tops, then the
// marks.
void DrawPies3D(QPainter& painter, const TChartModel& model, const QRectF& plot) {
    const TChartSettings& s = model.Settings;
    const auto [from, to] = model.PageRange();
    const int n = int(model.Series.size());
    if (n == 0 || to <= from) return;
    constexpr double toRadians = 3.14159265358979323846 / 180;
    const double view = s.Value("Orthogonal") ? 45.0 : std::clamp((360 - s.Value("Elevation")) % 360 * 3.0, 10.0, 90.0);
    const double flatten = std::sin(view * toRadians);
    const double zoom = std::max(5, s.Value("Zoom")) / 100.0;
    const double rotation = s.Value("Orthogonal") ? 0.0 : s.Value("Rotation");
    const bool dark = s.Value("Dark3D") != 0;
    const int markStyle = s.Value("MarkVisible") ? s.Value("MarkStyle") : 0;
    const int arrow = s.Value("ArrowLength");
    QFont font("DejaVu Sans", 7);
    const QFontMetrics metrics(font);
    const QPen edge(QColor(64, 64, 64), 1);
    TMarkPlaces pieMarks;
    for (int k = 0; k < n; ++k) {
        const TChartSeries& src = model.Series[std::size_t(k)];
        struct TSlice {
            int Point;
            double Start, Sweep, Value;
            QPointF Shift;
        };
        std::vector<TSlice> slices;
        double total = 0, biggest = -1;
        int big = -1;
        for (int i = from; i < to && i < int(src.Values.size()); ++i) {
            const double v = std::abs(src.Values[std::size_t(i)]);
            total += v;
            if (src.Values[std::size_t(i)] > biggest) biggest = src.Values[std::size_t(i)], big = i;
        }
        if (total <= 0) continue;
        // The size of the flat pie, as the flat series lays them out side by side.
        const double width = plot.width() / n;
        const double radius = std::min(plot.width(), plot.height()) * (0.8 / n + (n == 1 ? 0.0 : 0.1)) / 2 * zoom;
        const double rx = radius, ry = radius * flatten;
        const double wall = radius * s.Value("D3Percent") / 100.0 * std::cos(view * toRadians);
        const QPointF centre(plot.left() + width * (k + 0.5), plot.center().y() - wall / 2);
        double angle = rotation;
        for (int i = from; i < to && i < int(src.Values.size()); ++i) {
            const double v = std::abs(src.Values[std::size_t(i)]);
            const double sweep = 360.0 * v / total;
            QPointF shift;
            if (i == big && s.Value("ExplodeBig") > 0) {
                const double mid = (angle + sweep / 2) * toRadians;
                const double out = radius * s.Value("ExplodeBig") / 100.0 / 2;
                shift = QPointF(out * std::cos(mid), -out * flatten * std::sin(mid));
            }
            slices.push_back({i, angle, sweep, v, shift});
            angle += sweep;
        }
        // A point of the rim at an angle (degrees, counter-clockwise from the right), on the top or at the
        // foot of the wall.
        auto rim = [&](const TSlice& sl, double degrees, double down) {
            return QPointF(rx * std::cos(degrees * toRadians), -ry * std::sin(degrees * toRadians) + down) + sl.Shift;
        };
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(centre);
        painter.rotate(-ViewTilt(s));
        // Back to front: a slice whose middle lies lower on the screen is nearer.
        std::vector<const TSlice*> order;
        for (const TSlice& sl : slices) order.push_back(&sl);
        std::sort(order.begin(), order.end(), [](const TSlice* a, const TSlice* b) {
            return std::sin((a->Start + a->Sweep / 2) * toRadians) > std::sin((b->Start + b->Sweep / 2) * toRadians);
        });
        for (const TSlice* sl : order) {
            const QColor colour = PointColor(s, k, sl->Point);
            painter.setPen(edge);
            painter.setBrush(dark ? colour.darker(150) : colour);
            // The cut faces, from the centre out to the rim at both edges of the slice.
            for (double edgeAngle : {sl->Start, sl->Start + sl->Sweep}) {
                const QPointF c = sl->Shift, r = rim(*sl, edgeAngle, 0);
                painter.drawPolygon(QPolygonF{c, r, r + QPointF(0, wall), c + QPointF(0, wall)});
            }
            // The outer wall where the rim faces the viewer (the lower half of the ellipse), one piece for
            // each run of the slice's rim on that half.
            const int steps = std::max(2, int(sl->Sweep / 3));
            QPolygonF top, foot;
            auto flush = [&] {
                if (top.size() >= 2) painter.drawPolygon(top + foot);
                top.clear();
                foot.clear();
            };
            for (int j = 0; j <= steps; ++j) {
                const double a = sl->Start + sl->Sweep * j / steps;
                if (std::sin(a * toRadians) > 1e-9) {
                    flush();
                    continue;
                }
                top << rim(*sl, a, 0);
                foot.prepend(rim(*sl, a, wall));
            }
            flush();
        }
        for (const TSlice& sl : slices) {
            const QColor colour = PointColor(s, k, sl.Point);
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(colour);
            const QRectF ellipse(sl.Shift.x() - rx, sl.Shift.y() - ry, 2 * rx, 2 * ry);
            if (sl.Sweep >= 360) painter.drawEllipse(ellipse);
            else painter.drawPie(ellipse, int(std::lround(sl.Start * 16)), int(std::lround(sl.Sweep * 16)));
        }
        // Marks upright whatever the tilt: each outside the rim at the middle of its slice.
        const QTransform placed = painter.transform();
        painter.restore();
        if (markStyle <= 0) continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(font);
        for (const TSlice& sl : slices) {
            const QString text = MarkText(markStyle, src.Labels[std::size_t(sl.Point)], sl.Value, total, sl.Point);
            if (text.isEmpty()) continue;
            const double mid = sl.Start + sl.Sweep / 2;
            const QPointF anchor = placed.map(rim(sl, mid, std::sin(mid * toRadians) < 0 ? wall : 0));
            QPointF out = placed.map(rim(sl, mid, 0)) - placed.map(sl.Shift);
            const double length = std::hypot(out.x(), out.y());
            out = length > 0 ? out / length : QPointF(0, -1);
            const QPointF tip = anchor + out * arrow;
            if (s.Value("Arrow") && arrow > 0) {
                painter.setPen(QPen(QColor(0, 0, 0), 1));
                painter.drawLine(anchor, tip);
            }
            const QSizeF size(metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
            const double left = out.x() >= 0 ? tip.x() : tip.x() - size.width();
            const QRectF box = pieMarks.Place(QRectF(left, tip.y() - size.height() / 2, size.width(), size.height()),
                                              out.y() < 0 ? -1 : 1);
            DrawMarkBox(painter, s, box, text, src.MarkBack);
        }
        painter.restore();
    }
}

// The share of its room a 3D bar chart's front takes by its zoom: 100 the whole, never less than a tenth.
double BarZoom(const TChartSettings& s) { return std::clamp(s.Value("Zoom"), 10, 100) / 100.0; }

// A 3D bar chart drawn from its laid-out chart. The front of the plot gives up room for the depth, so that
// the walls stay within the chart's plot, and the zoom shrinks it about its centre, the axes keeping their
// places beside it and their labels their size. The background, title and legend are drawn first; the
// axes and their lines then on a clear layer, which is drawn with the walls and bars turned by the tilt
// about the plot's centre; the marks last, upright at their bars.
void RenderBars3D(QPainter& painter, QGraphicsScene& scene, QChart& chart, const TBuiltChart& built,
                  const TChartModel& model, const QRectF& area) {
    const TChartSettings& s = model.Settings;
    const QRectF full = chart.plotArea();
    const QPointF reach = DepthOffset(s, full);
    const QRectF front = full.adjusted(std::max(0.0, -reach.x()), std::max(0.0, -reach.y()), std::min(0.0, -reach.x()),
                                       std::min(0.0, -reach.y()));
    const double zoom = BarZoom(s);
    const QRectF plot(front.center() - QPointF(front.width(), front.height()) * zoom / 2, front.size() * zoom);
    const QList<QAbstractAxis*> axes = chart.axes();
    auto layOut = [&] {
        chart.setPlotArea(plot);
        chart.layout()->invalidate();
        chart.layout()->activate();
        QCoreApplication::sendPostedEvents();
    };
    for (QAbstractAxis* axis : axes) axis->setVisible(false);
    layOut();
    scene.render(&painter, area, area);

    chart.setTitle(QString());
    chart.setTitleBrush(Qt::transparent);
    chart.legend()->setVisible(false);
    chart.setBackgroundVisible(false);
    for (QAbstractAxis* axis : axes) {
        axis->setVisible(s.Value("AxisVisible") != 0);
        // With walls the value lines are drawn on them (DrawWalls3D) rather than in the front plane.
        if (s.Value("D3Walls")) axis->setGridLineVisible(false);
    }
    layOut();
    QImage layer(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        scene.render(&layerPainter, area, area);
    }
    // The tilt turns the plot with its axes about their middle, made smaller where needed so that the turned
    // drawing still fits the room they had.
    int left = int(full.left()), top = int(full.top()), right = int(full.right()), bottom = int(full.bottom());
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    }
    const QRectF room(QPointF(left, top), QPointF(right, bottom));
    constexpr double toRadians = 3.14159265358979323846 / 180;
    const int tilt = ViewTilt(s);
    const double turn = tilt * toRadians;
    const double c = std::abs(std::cos(turn)), sn = std::abs(std::sin(turn));
    const double fit = std::min({1.0, room.width() / (room.width() * c + room.height() * sn),
                                 room.height() / (room.width() * sn + room.height() * c)});
    QTransform view;
    view.translate(room.center().x(), room.center().y());
    view.rotate(-tilt);
    view.scale(fit, fit);
    view.translate(-room.center().x(), -room.center().y());
    painter.save();
    painter.setTransform(view, true);
    if (tilt % 360 != 0) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area.topLeft(), layer);
    painter.setRenderHint(QPainter::Antialiasing, tilt % 360 != 0);
    DrawBars3D(painter, model, plot, built.Low, built.High, built.Ticks);
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawBarMarks(painter, model, plot, built.Low, built.High, view);
}

QImage RenderImage(const TChartModel& model, int width, int height) {
    // The chart is drawn by widgets: the UI layer starts the application when none runs yet.
    if (!QApplication::instance()) Clipboard()->HasFormat(CF_TEXT);
    TBuiltChart built = BuildChart(model);
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // The chart laid out at the picture's size in a scene of its own, then drawn into the picture.
    QGraphicsScene scene;
    QChart* item = built.Chart.release();
    scene.addItem(item);
    item->setGeometry(QRectF(0, 0, width, height));
    item->layout()->activate();
    QCoreApplication::sendPostedEvents();
    item->layout()->activate();
    if (built.Categories) {
        // Category names that do not fit side by side under the bars (the front of a 3D chart, zoomed) are
        // turned upright rather than cut short.
        const QFontMetrics metrics(built.Categories->labelsFont());
        int widest = 0;
        for (const QString& c : built.Categories->categories()) widest = std::max(widest, metrics.horizontalAdvance(c));
        const int count = std::max<int>(1, int(built.Categories->count()));
        double room = item->plotArea().width();
        if (model.Settings.Value("D3"))
            room = (room - std::abs(DepthOffset(model.Settings, item->plotArea()).x())) * BarZoom(model.Settings);
        if (widest + 12 > room / count) {
            built.Categories->setLabelsAngle(-90);
            item->layout()->invalidate();
            item->layout()->activate();
            QCoreApplication::sendPostedEvents();
            item->layout()->activate();
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (built.Categories && model.Settings.Value("D3")) {
        RenderBars3D(painter, scene, *item, built, model, QRectF(0, 0, width, height));
        return image;
    }
    scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
    if (built.Categories) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        DrawFlatBars(painter, model, item->plotArea(), built.Low, built.High);
        DrawBarMarks(painter, model, item->plotArea(), built.Low, built.High);
    }
    if (built.Pies3D) DrawPies3D(painter, model, item->plotArea());
    return image;
}

} // namespace

// ---- Settings ------------------------------------------------------------------------------------------

TChartSettings::TChartSettings() {
    for (const TSettingDef& d : Defs) fValues.push_back(d.Default);
}

int TChartSettings::Value(const AnsiString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? 0 : fValues[std::size_t(i)];
}

void TChartSettings::SetValue(const AnsiString& name, int value) {
    const int i = IndexOf(name);
    if (i >= 0) fValues[std::size_t(i)] = std::clamp(value, Defs[i].Min, Defs[i].Max);
}

const std::vector<AnsiString>& TChartSettings::Names() {
    static const std::vector<AnsiString> names = [] {
        std::vector<AnsiString> n;
        for (const TSettingDef& d : Defs) n.push_back(d.Name);
        return n;
    }();
    return names;
}

bool TChartSettings::IsKnown(const AnsiString& name) { return IndexOf(name) >= 0; }

void TChartSettings::SaveView(TStrings& lines) const {
    for (int i = 0; i < DefCount; ++i) lines.Add(AnsiString(Defs[i].Name) + "=" + IntToStr(fValues[std::size_t(i)]));
    lines.Add("StartColor=" + IntToStr(int(StartColor)));
    lines.Add("EndColor=" + IntToStr(int(EndColor)));
    lines.Add("BarPie=" + IntToStr(Kind == ckPie ? 1 : 0));
}

void TChartSettings::LoadView(const TStrings& lines) {
    auto read = [&lines](const AnsiString& name, bool& ok) {
        const AnsiString text = lines.Values(name);
        int value = 0;
        ok = TryStrToInt(text, value);
        return value;
    };
    for (int i = 0; i < DefCount; ++i) {
        bool ok = false;
        const int v = read(Defs[i].Name, ok);
        if (Defs[i].Kind == skNumber)
            fValues[std::size_t(i)] = ok ? std::clamp(v, Defs[i].Min, Defs[i].Max) : Defs[i].Min + (Defs[i].Max - Defs[i].Min) / 2;
        else
            fValues[std::size_t(i)] = ok ? std::clamp(Defs[i].Kind == skCheck ? int(v != 0) : v, Defs[i].Min, Defs[i].Max) : 0;
    }
    bool ok = false;
    int v = read("StartColor", ok);
    StartColor = ok ? TColor(v) : TColor(16777215);
    v = read("EndColor", ok);
    EndColor = ok ? TColor(v) : TColor(16777215);
    v = read("BarPie", ok);
    Kind = ok && v == 1 ? ckPie : ckBar;
}

// ---- Model ---------------------------------------------------------------------------------------------

int TChartModel::PointCount() const {
    int n = 0;
    for (const TChartSeries& s : Series) n = std::max(n, int(s.Values.size()));
    return n;
}

void TChartModel::SetPointsPerPage(int points) {
    fPointsPerPage = std::max(0, points);
    fPage = 1;
}

int TChartModel::PageCount() const {
    if (fPointsPerPage <= 0) return 1;
    return std::max(1, (PointCount() + fPointsPerPage - 1) / fPointsPerPage);
}

void TChartModel::SetPage(int page) { fPage = std::clamp(page, 1, PageCount()); }

std::pair<int, int> TChartModel::PageRange() const {
    if (fPointsPerPage <= 0) return {0, PointCount()};
    const int from = (fPage - 1) * fPointsPerPage;
    return {from, std::min(PointCount(), from + fPointsPerPage)};
}

// ---- Output --------------------------------------------------------------------------------------------

std::vector<TRect> ChartMarkBoxes(const TChartModel& model, int width, int height) {
    std::vector<TRect> boxes;
    gMarkBoxes = &boxes;
    try {
        RenderImage(model, width, height);
    } catch (...) {
        gMarkBoxes = nullptr;
        throw;
    }
    gMarkBoxes = nullptr;
    return boxes;
}

std::unique_ptr<TBitmap> RenderChart(const TChartModel& model, int width, int height) {
    const QImage image = RenderImage(model, width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto bmp = std::make_unique<TBitmap>();
    bmp->LoadFromBytes(std::string(bytes.constData(), std::size_t(bytes.size())));
    return bmp;
}

void CopyChartToClipboard(const TChartModel& model, int width, int height) {
    Clipboard()->Assign(*RenderChart(model, width, height));
}

bool PrintChart(const TChartModel& model, bool landscape) {
    // Through the program's printer, as every report prints: to the chosen printer, or to the PDF file it
    // has been given. The chart is drawn as a picture of a wide window, scaled to the page within a margin
    // of a centimetre.
    TPrinter* printer = Printer();
    const TPrinterOrientation was = printer->Orientation();
    try {
        printer->SetOrientation(landscape ? poLandscape : poPortrait);
        printer->SetTitle(model.Title);
        printer->BeginDoc();
    } catch (const std::exception&) {
        printer->SetOrientation(was);
        return false;
    }
    const QImage image = RenderImage(model, landscape ? 1400 : 1000, landscape ? 990 : 1414);
    const int margin = int(printer->Resolution() / 2.54 + 0.5);
    const QRect area(margin, margin, printer->PageWidth() - 2 * margin, printer->PageHeight() - 2 * margin);
    detail::PaintOnCanvas(*printer->Canvas(), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(area.topLeft(), image.size().scaled(area.size(), Qt::KeepAspectRatio)), image);
    });
    printer->EndDoc();
    printer->SetOrientation(was);
    return true;
}
