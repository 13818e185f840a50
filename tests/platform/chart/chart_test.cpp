// The chart layer: settings and view files (ranges, missing values, the pie tab), paging, and bar and pie
// charts drawn to pictures on white.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../../face/picture.h"
#include "platform/chart/chart.h"
#include "platform/vcl/graphics.h"

namespace {

TChartModel CashFlowModel(int points) {
    TChartModel m;
    m.Title = "Cash Flow";
    TChartSeries income{"Income", {}, {}}, expenses{"Expenses", {}, {}};
    for (int i = 0; i < points; ++i) {
        const AnsiString label = "0" + std::to_string(i + 1) + "/03";
        income.Labels.push_back(label);
        expenses.Labels.push_back(label);
        income.Values.push_back(20.0 + 10 * (i % 4));
        expenses.Values.push_back(i % 3 == 0 ? 12.5 : 0);
    }
    m.Series = {income, expenses};
    return m;
}

// How many pixels two pictures of the same size differ in.
int DifferingPixels(const TBitmap& a, const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (picture::At(a, x, y) != picture::At(b, x, y)) ++n;
    return n;
}

// A chart of one series on white, without marks or legend, so that only its bars or slices colour it.
TChartModel BareModel(const char* title, const TChartSeries& series) {
    TChartModel m;
    m.Title = title;
    m.Series = {series};
    m.Settings.SetValue("GradientDirection", 0);
    m.Settings.SetValue("MarkVisible", 0);
    m.Settings.SetValue("Legend", 0);
    return m;
}

// How many pixels below the title match.
template <class TMatch> int CountPixels(const TBitmap& b, TMatch&& match) {
    int n = 0;
    for (int y = 40; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (match(picture::At(b, x, y))) ++n;
    return n;
}

// Pixels of the bar's red family: pure red, its darker and lighter shades, not grey or white.
bool Reddish(TColor c) {
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    return r > 90 && r - g > 60 && r - b > 60;
}

TEST(ChartSettings, ViewFilesKeepRangesAndFillWhatIsMissing) {
    TChartSettings s;
    EXPECT_EQ(s.Value("Zoom"), 100);
    EXPECT_EQ(s.Value("MarkStyle"), 3) << "\"Label\"";
    s.SetValue("Zoom", 250);
    EXPECT_EQ(s.Value("Zoom"), 100) << "clamped";
    s.Kind = ckPie;
    TStringList saved;
    s.SaveView(saved);
    EXPECT_EQ(std::string(saved.Strings(0)), "Arrow=1");
    EXPECT_EQ(std::string(saved.Strings(saved.Count() - 1)), "BarPie=1");

    struct TCase {
        const char* line;
        const char* name;
        int expected;
    } cases[] = {
        {"", "Zoom", 50},            // missing number: the middle of 0..100
        {"Zoom=250", "Zoom", 100},   // out of range: clamped
        {"Zoom=x", "Zoom", 50},      // not a number
        {"", "Elevation", 180},      // the middle of 0..360
        {"Legend=7", "Legend", 1},   // a check is ticked for any number but 0
        {"", "Legend", 0},           // a missing check is not ticked
        {"D3Percent=0", "D3Percent", 1},
    };
    for (const TCase& c : cases) {
        TStringList lines;
        if (*c.line) lines.Add(c.line);
        TChartSettings loaded;
        loaded.LoadView(lines);
        EXPECT_EQ(loaded.Value(c.name), c.expected) << c.line << " " << c.name;
    }
    TChartSettings back;
    back.LoadView(saved);
    EXPECT_EQ(back.Kind, ckPie) << "a view saved with the pie tab reloads as a pie";
    EXPECT_EQ(back.StartColor, TColor(13624027));
    TStringList empty;
    back.LoadView(empty);
    EXPECT_EQ(back.StartColor, TColor(16777215));
    EXPECT_EQ(back.Kind, ckBar);
}

TEST(ChartModel, PagesSplitThePoints) {
    TChartModel m = CashFlowModel(25);
    EXPECT_EQ(m.PageCount(), 1);
    m.SetPointsPerPage(10);
    EXPECT_EQ(m.PageCount(), 3);
    EXPECT_EQ(m.PageRange(), (std::pair<int, int>{0, 10}));
    m.SetPage(3);
    EXPECT_EQ(m.PageRange(), (std::pair<int, int>{20, 25}));
    m.SetPage(9);
    EXPECT_EQ(m.Page(), 3);
    m.SetPointsPerPage(0);
    EXPECT_EQ(m.Page(), 1);
    EXPECT_EQ(m.PageCount(), 1);
}

TEST(ChartRender, BarAndPieChartsAreDrawnOnWhite) {
    TChartModel m = CashFlowModel(7);
    for (int style : {1, 3, 7}) {
        m.Settings.SetValue("MarkStyle", style);
        for (TChartKind kind : {ckBar, ckPie}) {
            m.Settings.Kind = kind;
            m.Settings.SetValue("GradientDirection", 0);
            std::unique_ptr<TBitmap> bmp = RenderChart(m, 640, 400);
            ASSERT_EQ(bmp->Width(), 640);
            EXPECT_EQ(picture::At(*bmp, 2, 2), TColor(0xFFFFFF)) << "white background";
            // Something other than white is drawn in the middle of the picture.
            int coloured = 0;
            for (int y = 40; y < 380; y += 4)
                for (int x = 40; x < 600; x += 4)
                    if (picture::At(*bmp, x, y) != TColor(0xFFFFFF)) ++coloured;
            EXPECT_GT(coloured, 100);
            picture::SaveGallery(*bmp, std::string("chart-") + (kind == ckBar ? "bar" : "pie") + "-marks" +
                                           std::to_string(style));
        }
    }
}

// Bar marks are boxes drawn above the bars: turning marks on changes the picture above the bars, the
// frame and the background each add to it, and the texts follow the mark style.
TEST(ChartRender, BarMarksAreDrawnAboveTheBars) {
    TChartModel m = CashFlowModel(7);
    m.Settings.SetValue("GradientDirection", 0);
    m.Settings.SetValue("MarkVisible", 0);
    const std::unique_ptr<TBitmap> none = RenderChart(m, 640, 400);
    m.Settings.SetValue("MarkVisible", 1);
    m.Settings.SetValue("MarkStyle", 1);
    const std::unique_ptr<TBitmap> framed = RenderChart(m, 640, 400);
    EXPECT_GT(DifferingPixels(*none, *framed), 700) << "eleven boxes with values";
    m.Settings.SetValue("FrameVisible", 0);
    m.Settings.SetValue("MarkTransparent", 1);
    m.Settings.SetValue("Arrow", 0);
    const std::unique_ptr<TBitmap> bare = RenderChart(m, 640, 400);
    EXPECT_GT(DifferingPixels(*none, *bare), 100) << "the texts alone";
    EXPECT_LT(DifferingPixels(*none, *bare), DifferingPixels(*none, *framed));
    // Style 0 ("[None]") hides the marks though they are visible.
    m.Settings.SetValue("MarkStyle", 0);
    EXPECT_EQ(DifferingPixels(*none, *RenderChart(m, 640, 400)), 0);
}

// Points with the same label stay separate bars: three red runs along a line just above the axis.
TEST(ChartRender, PointsWithTheSameLabelAreSeparateBars) {
    TChartModel m;
    m.Title = "Marks";
    m.Series = {TChartSeries{"Mark", {"", "", "Test"}, {1, 3, 7}}};
    m.Settings.SetValue("GradientDirection", 0);
    m.Settings.SetValue("MarkVisible", 0);
    const std::unique_ptr<TBitmap> bmp = RenderChart(m, 640, 400);
    int best = 0;
    for (int y = 300; y < 390; y += 5) {
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < 640; ++x) {
            const bool red = picture::At(*bmp, x, y) == TColor(0x0000FF);
            if (red && !inRun) ++runs;
            inRun = red;
        }
        best = std::max(best, runs);
    }
    EXPECT_EQ(best, 3);
}

// "Single colour" draws every bar or slice of a series in the series' colour; unticked, each point takes
// its own colour, for bars and pies, with one series and with two. Counted by the drawing colours that
// fill a fair area of the picture (the legend and marks hidden, so only bars and slices count).
TEST(ChartRender, SingleColourDrawsEachSeriesInOneColour) {
    // The drawing colours in order, as BGR: red, green, yellow, blue, orange, grey, magenta, teal.
    const TColor colours[] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0x0080FF, 0x808080, 0xFF00FF, 0x808000};
    struct TCase {
        TChartKind Kind;
        int Series;
        bool Single;
        int Expected; // colours 0 .. Expected - 1 drawn, none after
    };
    const TCase cases[] = {
        {ckBar, 2, true, 2}, {ckBar, 1, true, 1}, {ckBar, 2, false, 7}, {ckBar, 1, false, 7},
        {ckPie, 2, true, 2}, {ckPie, 1, true, 1}, {ckPie, 2, false, 7}, {ckPie, 1, false, 7},
    };
    for (const TCase& c : cases) {
        TChartModel m = CashFlowModel(7);
        m.Series.resize(std::size_t(c.Series));
        m.Settings.Kind = c.Kind;
        m.Settings.SetValue("GradientDirection", 0);
        m.Settings.SetValue("MarkVisible", 0);
        m.Settings.SetValue("Legend", 0);
        m.Settings.SetValue("SingleColor", c.Single ? 1 : 0);
        const std::unique_ptr<TBitmap> bmp = RenderChart(m, 640, 400);
        const std::string name = std::string(c.Kind == ckBar ? "bar" : "pie") + std::to_string(c.Series) +
                                 (c.Single ? "-single" : "-each");
        picture::SaveGallery(*bmp, "chart-colour-" + name);
        int counts[std::size(colours)] = {};
        // Below the title, which is written in blue.
        for (int y = 50; y < bmp->Height(); ++y)
            for (int x = 0; x < bmp->Width(); ++x)
                for (std::size_t i = 0; i < std::size(colours); ++i)
                    if (picture::At(*bmp, x, y) == colours[i]) ++counts[i];
        for (int i = 0; i < int(std::size(colours)); ++i) {
            if (i < c.Expected)
                EXPECT_GT(counts[i], 100) << name << ": colour " << i << " drawn";
            else
                EXPECT_LT(counts[i], 20) << name << ": colour " << i << " not drawn";
        }
    }
}

// 3D bars: the depth adds tops and sides beside the flat fronts, "Dark side" draws them darker than the bar,
// the walls add the left wall and the floor, and the view's angles move the depth.
TEST(ChartRender, ThreeDBarsAreDrawnWithTheirDepthWallsAndView) {
    TChartModel m = BareModel("Depth", TChartSeries{"Amount", {"Jan", "Feb", "Mar"}, {30, 50, 20}});
    auto count = [](const TBitmap& b, auto&& match) { return CountPixels(b, match); };
    // A red darker than the bar's (colours are 0x00BBGGRR).
    auto darkRed = [](TColor c) { return ((c >> 8) & 0xFFFF) == 0 && (c & 0xFF) > 60 && (c & 0xFF) < 0xFF; };
    auto wallGrey = [](TColor c) { return c == TColor(0xD8E4E8); };
    m.Settings.SetValue("D3", 0);
    const std::unique_ptr<TBitmap> flat = RenderChart(m, 640, 400);
    EXPECT_LT(count(*flat, darkRed), 20) << "no sides when flat";
    m.Settings.SetValue("D3", 1);
    const std::unique_ptr<TBitmap> deep = RenderChart(m, 640, 400);
    picture::SaveGallery(*deep, "chart-bar-3d");
    EXPECT_GT(count(*deep, darkRed), 300) << "tops and sides in a darker red";
    EXPECT_LT(count(*deep, wallGrey), 20) << "no walls unless asked";
    m.Settings.SetValue("Dark3D", 0);
    EXPECT_LT(count(*RenderChart(m, 640, 400), darkRed), 20) << "the sides in the bar's own colour";
    m.Settings.SetValue("Dark3D", 1);
    m.Settings.SetValue("D3Walls", 1);
    const std::unique_ptr<TBitmap> walls = RenderChart(m, 640, 400);
    picture::SaveGallery(*walls, "chart-bar-3d-walls");
    EXPECT_GT(count(*walls, wallGrey), 300) << "the left wall and the floor";
    // A deeper chart, another rotation and the orthogonal view each draw the depth elsewhere.
    m.Settings.SetValue("D3Walls", 0);
    for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{{"D3Percent", 60}, {"Rotation", 20}, {"Orthogonal", 1}}) {
        TChartModel changed = m;
        changed.Settings.SetValue(name, value);
        EXPECT_GT(DifferingPixels(*deep, *RenderChart(changed, 640, 400)), 200) << name;
    }
}

// 3D bars under every view: each point in its own colour, the front faces keep the shares of the values
// (the same width, so their areas go as their heights) whatever the depth, walls, angles, tilt or zoom;
// the tilt and zoom move the picture and the zoom scales it; a flat chart ignores every 3D setting.
TEST(ChartRender, ThreeDBarsKeepTheirHeightsAndFollowTheView) {
    TChartModel m = BareModel("Heights", TChartSeries{"Amount", {"Jan", "Feb", "Mar"}, {30, 50, 20}});
    m.Settings.SetValue("SingleColor", 0);
    // Red, green and yellow as BGR: the fronts of the three bars.
    const TColor fronts[] = {0x0000FF, 0x008000, 0x00FFFF};
    auto areas = [&](const TBitmap& b) {
        std::vector<int> n(3);
        for (int y = 40; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                for (int i = 0; i < 3; ++i)
                    if (picture::At(b, x, y) == fronts[i]) ++n[std::size_t(i)];
        return n;
    };
    const std::unique_ptr<TBitmap> standard = RenderChart(m, 640, 400);
    const std::vector<int> standardArea = areas(*standard);
    struct TCase {
        const char* Name;
        int Value;
    };
    const TCase cases[] = {{"Tilt", 0},        {"Tilt", 20},       {"Tilt", 340},     {"Tilt", 90},      {"Zoom", 50},
                           {"Elevation", 350}, {"Rotation", 20},   {"Perspective", 200},
                           {"Orthogonal", 1},  {"D3Percent", 80},  {"D3Walls", 1}};
    for (const TCase& c : cases) {
        TChartModel changed = m;
        changed.Settings.SetValue(c.Name, c.Value);
        const std::unique_ptr<TBitmap> bmp = RenderChart(changed, 640, 400);
        const std::string name = std::string(c.Name) + "=" + std::to_string(c.Value);
        picture::SaveGallery(*bmp, "chart-bar-3d-" + std::string(c.Name) + std::to_string(c.Value));
        if (std::string(c.Name) == "Tilt" && c.Value == 0)
            EXPECT_EQ(DifferingPixels(*standard, *bmp), 0) << "no tilt draws the standard view";
        else
            EXPECT_GT(DifferingPixels(*standard, *bmp), 300) << name << " moves the picture";
        const std::vector<int> area = areas(*bmp);
        ASSERT_GT(area[0], 500) << name;
        EXPECT_NEAR(double(area[1]) / area[0], 50.0 / 30, 0.1) << name;
        EXPECT_NEAR(double(area[2]) / area[0], 20.0 / 30, 0.06) << name;
        if (std::string(c.Name) == "Zoom")
            EXPECT_NEAR(double(area[0] + area[1] + area[2]) / (standardArea[0] + standardArea[1] + standardArea[2]),
                        0.25, 0.05)
                << "half the zoom, a quarter of the area";
        if (std::string(c.Name) == "Tilt" && c.Value != 0) {
            // The turned plot fits the picture: no bar reaches its edge.
            for (int y = 0; y < bmp->Height(); ++y)
                for (int x : {0, bmp->Width() - 1})
                    for (TColor f : fronts) EXPECT_NE(picture::At(*bmp, x, y), f) << name;
            for (int x = 0; x < bmp->Width(); ++x)
                for (TColor f : fronts) EXPECT_NE(picture::At(*bmp, x, bmp->Height() - 1), f) << name;
        }
    }
    // The orthogonal view has no angles: the tilt leaves it as it is.
    TChartModel orthogonal = m;
    orthogonal.Settings.SetValue("Orthogonal", 1);
    const std::unique_ptr<TBitmap> square = RenderChart(orthogonal, 640, 400);
    orthogonal.Settings.SetValue("Tilt", 30);
    EXPECT_EQ(DifferingPixels(*square, *RenderChart(orthogonal, 640, 400)), 0);
    // Flat, no 3D setting changes the picture.
    m.Settings.SetValue("D3", 0);
    const std::unique_ptr<TBitmap> flat = RenderChart(m, 640, 400);
    TChartModel turned = m;
    for (const TCase& c : cases) turned.Settings.SetValue(c.Name, c.Value + 7);
    turned.Settings.SetValue("Dark3D", 0);
    EXPECT_EQ(DifferingPixels(*flat, *RenderChart(turned, 640, 400)), 0);
}

// Every bar style in 3D shows faces turned aside, darker than its front with "Dark side" and in the bar's
// own colours without it, and its front keeps its flat shape's place: the tallest bar reaches as high in
// every style.
TEST(ChartRender, ThreeDBarStylesShowTheirDarkerSides) {
    TChartModel m = BareModel("Styles", TChartSeries{"Amount", {"Jan", "Feb", "Mar"}, {40, 50, 30}});
    // A red darker than the bar's (colours are 0x00BBGGRR).
    auto darkRed = [](TColor c) {
        const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
        return r > 60 && r < 0xF0 && g < 12 && b < 12;
    };
    auto count = [](const TBitmap& b, auto&& match) { return CountPixels(b, match); };
    // The highest row holding a red of the bars' family.
    auto highest = [](const TBitmap& b) {
        for (int y = 40; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                if (Reddish(picture::At(b, x, y))) return y;
            }
        return -1;
    };
    const int rectangleTop = highest(*RenderChart(m, 640, 400));
    const struct {
        TBarStyle style;
        const char* name;
    } cases[] = {{bsRectangle, "rectangle"}, {bsPyramid, "pyramid"}, {bsInvertedPyramid, "inverted"},
                 {bsCylinder, "cylinder"},   {bsEllipse, "ellipse"}, {bsArrow, "arrow"},
                 {bsGradient, "gradient"}};
    for (const auto& c : cases) {
        TChartModel styled = m;
        styled.Settings.SetValue("BarStyle", c.style);
        const std::unique_ptr<TBitmap> dark = RenderChart(styled, 640, 400);
        picture::SaveGallery(*dark, std::string("chart-bar-3d-") + c.name);
        styled.Settings.SetValue("Dark3D", 0);
        const std::unique_ptr<TBitmap> light = RenderChart(styled, 640, 400);
        const int darkSides = count(*dark, darkRed);
        EXPECT_GT(darkSides, 250) << c.name;
        EXPECT_LT(count(*light, darkRed), darkSides / 3) << c.name << " without dark sides";
        EXPECT_NEAR(highest(*dark), rectangleTop, c.style == bsRectangle || c.style == bsGradient ? 1 : 12) << c.name;
    }
}

// 3D pies: each slice's top keeps its share of the pie whatever the view, tilt, rotation or zoom; the walls
// show in the slices' darker colours; every setting of the view moves the picture, and the zoom scales it.
TEST(ChartRender, ThreeDPiesKeepTheirSharesAndFollowTheView) {
    TChartModel m = BareModel("Shares", TChartSeries{"Pupils", {"Radio", "Friend", "Web"}, {30, 10, 20}});
    m.Settings.Kind = ckPie;
    m.Settings.SetValue("SingleColor", 0);
    m.Settings.SetValue("ExplodeBig", 0);
    // Red, green and yellow as BGR, then the same darker, as the walls draw them.
    const TColor tops[] = {0x0000FF, 0x008000, 0x00FFFF};
    const TColor walls[] = {0x0000AA, 0x005500, 0x00AAAA};
    auto count = [](const TBitmap& b, TColor c) { return CountPixels(b, [c](TColor x) { return x == c; }); };
    const std::unique_ptr<TBitmap> standard = RenderChart(m, 640, 400);
    picture::SaveGallery(*standard, "chart-pie-3d");
    int wallPixels = 0;
    for (TColor c : walls) wallPixels += count(*standard, c);
    EXPECT_GT(wallPixels, 300) << "the walls in darker colours";
    int standardArea = 0;
    for (TColor c : tops) standardArea += count(*standard, c);
    // One slice alone stands on the same wall, whole from end to end.
    TChartModel single = m;
    single.Series[0].Labels.resize(1);
    single.Series[0].Values.resize(1);
    single.Settings.SetValue("ExplodeBig", 20);
    EXPECT_NEAR(double(count(*RenderChart(single, 640, 400), walls[0])) / wallPixels, 1.0, 0.15);

    struct TCase {
        const char* Name;
        int Value;
    };
    const TCase cases[] = {{"Tilt", 45}, {"Tilt", 90}, {"Zoom", 50}, {"Elevation", 330}, {"Elevation", 355},
                           {"Rotation", 90}, {"Orthogonal", 1}, {"D3Percent", 80}, {"D3", 0}};
    for (const TCase& c : cases) {
        TChartModel changed = m;
        changed.Settings.SetValue(c.Name, c.Value);
        const std::unique_ptr<TBitmap> bmp = RenderChart(changed, 640, 400);
        const std::string name = std::string(c.Name) + "=" + std::to_string(c.Value);
        picture::SaveGallery(*bmp, "chart-pie-3d-" + std::string(c.Name) + std::to_string(c.Value));
        EXPECT_GT(DifferingPixels(*standard, *bmp), 300) << name << " moves the picture";
        int area[3];
        for (int i = 0; i < 3; ++i) area[i] = count(*bmp, tops[i]);
        ASSERT_GT(area[1], 100) << name;
        EXPECT_NEAR(double(area[0]) / area[1], 3.0, 0.3) << name;
        EXPECT_NEAR(double(area[2]) / area[1], 2.0, 0.2) << name;
        if (std::string(c.Name) == "Zoom") {
            EXPECT_NEAR(double(area[0] + area[1] + area[2]) / standardArea, 0.25, 0.05)
                << "half the zoom, a quarter of the area";
        }
        if (std::string(c.Name) == "Orthogonal") {
            changed.Settings.SetValue("Tilt", 45);
            EXPECT_EQ(DifferingPixels(*bmp, *RenderChart(changed, 640, 400)), 0) << "no tilt in the orthogonal view";
        }
        if (std::string(c.Name) == "D3") {
            int flatWalls = 0;
            for (TColor w : walls) flatWalls += count(*bmp, w);
            EXPECT_LT(flatWalls, 20) << "no walls when flat";
        }
    }
}

// Bar styles: each draws its own shape in the bar's place, flat and in 3D. A pyramid, inverted or not,
// covers about half a rectangle bar, an ellipse about three quarters, an arrow less than the rectangle; a
// gradient bar whitens towards its value; a cylinder is shaded lighter and darker than its colour.
TEST(ChartRender, BarStylesDrawTheirShapes) {
    TChartModel m = BareModel("Styles", TChartSeries{"Amount", {"Jan", "Feb", "Mar"}, {40, 50, 30}});
    m.Settings.SetValue("D3", 0);
    auto count = [](const TBitmap& b, auto&& match) { return CountPixels(b, match); };
    const int rectangle = count(*RenderChart(m, 640, 400), Reddish);
    ASSERT_GT(rectangle, 5000);
    const struct {
        TBarStyle style;
        const char* name;
        double low, high;  // the share of the rectangle's red
    } cases[] = {
        {bsPyramid, "pyramid", 0.35, 0.65},   {bsInvertedPyramid, "inverted", 0.35, 0.65},
        {bsEllipse, "ellipse", 0.65, 0.9},    {bsArrow, "arrow", 0.4, 0.9},
        {bsCylinder, "cylinder", 0.6, 1.05},  {bsGradient, "gradient", 0.3, 0.95},
    };
    for (const auto& c : cases) {
        m.Settings.SetValue("BarStyle", c.style);
        const std::unique_ptr<TBitmap> bmp = RenderChart(m, 640, 400);
        picture::SaveGallery(*bmp, std::string("chart-bar-") + c.name);
        const double share = double(count(*bmp, Reddish)) / rectangle;
        EXPECT_GT(share, c.low) << c.name;
        EXPECT_LT(share, c.high) << c.name;
        // In 3D the shape is drawn too, not a rectangle over it.
        m.Settings.SetValue("D3", 1);
        const double deep = double(count(*RenderChart(m, 640, 400), Reddish)) / rectangle;
        EXPECT_LT(deep, c.style == bsGradient || c.style == bsCylinder ? 2.0 : c.high) << c.name << " in 3D";
        m.Settings.SetValue("D3", 0);
    }
    // The gradient whitens towards the value: near-white pinks inside the bars.
    m.Settings.SetValue("BarStyle", bsGradient);
    auto pink = [](TColor c) {
        const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
        return r > 240 && g > 150 && g < 235 && g == b;
    };
    EXPECT_GT(count(*RenderChart(m, 640, 400), pink), 200);
    // A negative value's pyramid points down: its red lies below the zero line.
    m.Settings.SetValue("BarStyle", bsPyramid);
    m.Series[0].Values = {-40, -50, -30};
    const std::unique_ptr<TBitmap> down = RenderChart(m, 640, 400);
    picture::SaveGallery(*down, "chart-bar-pyramid-negative");
    EXPECT_GT(count(*down, Reddish), rectangle / 4);
}

} // namespace

// Marks of neighbouring bars and slices that would lie over each other are moved apart: a week of dated
// points with their labels as marks shows every label whole, in the bar charts flat and in 3D and in a
// 3D pie.
TEST(ChartRender, MarksNeverLieOverEachOther) {
    TChartModel m = CashFlowModel(12);
    for (auto& series : m.Series)
        for (size_t i = 0; i < series.Labels.size(); ++i) series.Labels[i] = std::to_string(10 + i) + " Mar 2025";
    m.Settings.SetValue("MarkVisible", 1);
    m.Settings.SetValue("MarkStyle", 3); // the label
    struct TCase {
        const char* name;
        TChartKind kind;
        int d3;
    };
    for (const TCase& c : {TCase{"bar", ckBar, 0}, TCase{"bar 3D", ckBar, 1}, TCase{"pie 3D", ckPie, 1}}) {
        SCOPED_TRACE(c.name);
        m.Settings.Kind = c.kind;
        m.Settings.SetValue("D3", c.d3);
        const std::vector<TRect> boxes = ChartMarkBoxes(m, 640, 400);
        EXPECT_GE(boxes.size(), 12u);
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const TRect& a = boxes[i];
                const TRect& b = boxes[j];
                // Boxes may touch where a fraction of a pixel was rounded outwards; they may not cover each other.
                const int across = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
                const int down = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
                const bool overlap = across > 1 && down > 1;
                EXPECT_FALSE(overlap) << i << " and " << j;
            }
        picture::SaveGallery(*RenderChart(m, 640, 400), std::string("chart-marks-apart-") + (c.kind == ckBar ? "bar" : "pie") + std::to_string(c.d3));
    }
}
