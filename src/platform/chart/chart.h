#pragma once
// Charts: bar and pie series of labelled values, the appearance settings a user changes, paging of charts
// with many points, chart view files, and the pictures, clipboard copies and prints drawn from them. The
// model here holds everything and knows nothing of the screen; the renderer draws it with Qt Charts and,
// for what Qt Charts draws flat, its own painting: the bar styles, 3D bars in every style with their depth,
// walls and dark sides, seen in the orthogonal or angled (elevation, rotation, perspective) view, turned
// by the tilt and scaled by the zoom, and 3D pies with their walls, turned by the rotation and tilt and
// scaled by the zoom.

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"
#include "platform/vcl/messages.h"

class TBitmap;

enum TChartKind { ckBar, ckPie };
// The bar styles in the order of the "BarStyle" list.
enum TBarStyle { bsRectangle, bsPyramid, bsInvertedPyramid, bsCylinder, bsEllipse, bsArrow, bsGradient };

struct TChartSeries {
    AnsiString Title;
    std::vector<AnsiString> Labels;
    std::vector<double> Values;
    TColor MarkBack = 0x00FFFFFF;
};

// The settings of a chart by name, as the view file stores them: check boxes (0 or 1), list indexes and
// numbers within their ranges, plus the gradient colours and the bar or pie kind.
class TChartSettings {
public:
    TChartSettings();
    int Value(const AnsiString& name) const;
    // The value clamped to the setting's range; an unknown name is ignored.
    void SetValue(const AnsiString& name, int value);
    // The names in the order a view file writes them.
    static const std::vector<AnsiString>& Names();
    static bool IsKnown(const AnsiString& name);

    TColor StartColor = TColor(13624027);
    TColor EndColor = TColor(12910591);
    TChartKind Kind = ckBar;

    // "name=value" lines: every setting, then "StartColor", "EndColor" and "BarPie".
    void SaveView(TStrings& lines) const;
    // Missing or bad numbers give the middle of their range; checks and lists give 0; colours white; bar.
    void LoadView(const TStrings& lines);

private:
    std::vector<int> fValues;
};

class TChartModel {
public:
    AnsiString Title;
    std::vector<TChartSeries> Series;
    TChartSettings Settings;

    // Points per page (0: every point on one page), the current page from 1, and the number of pages.
    int PointsPerPage() const { return fPointsPerPage; }
    void SetPointsPerPage(int points);
    int Page() const { return fPage; }
    int PageCount() const;
    void SetPage(int page);
    int PointCount() const;
    // The first and one past the last point of the current page.
    std::pair<int, int> PageRange() const;

private:
    int fPointsPerPage = 0;
    int fPage = 1;
};

// The chart drawn at that size on white.
std::unique_ptr<TBitmap> RenderChart(const TChartModel& model, int width, int height);
// The boxes of the marks (value and label texts) as a picture of that size draws them, in the order
// drawn; no two of them lie over each other.
std::vector<TRect> ChartMarkBoxes(const TChartModel& model, int width, int height);
// The chart as a picture on the clipboard.
void CopyChartToClipboard(const TChartModel& model, int width, int height);
// Prints the chart on one page of the printer (a PDF when an output file is set), in landscape or portrait.
bool PrintChart(const TChartModel& model, bool landscape);
