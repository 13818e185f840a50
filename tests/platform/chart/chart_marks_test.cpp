// Marks of a bar chart with many labelled points, as the cash flow draws a month of movements: each mark
// stands over its own bar, none over another, the marks of bars of one height at one height, however
// many points the page holds; a point without a value has no mark.

#include <gtest/gtest.h>

#include <algorithm>

#include "../../face/picture.h"
#include "platform/chart/chart.h"
#include "platform/vcl/graphics.h"

namespace {

TChartModel MonthOfMovements(int points) {
    TChartModel m;
    m.Title = "Cash Flow";
    TChartSeries income{"Income", {}, {}}, expenses{"Expenses", {}, {}};
    for (int i = 0; i < points; ++i) {
        const AnsiString label = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + " Dec 2026";
        income.Labels.push_back(label);
        expenses.Labels.push_back(label);
        income.Values.push_back(i == 4 ? 0 : 30);
        expenses.Values.push_back(0);
    }
    m.Series = {income, expenses};
    return m;
}

TEST(ChartMarks, ManyLabelledBarsKeepTheirMarksOverThemselves) {
    for (int d3 : {0, 1})
        for (int points : {6, 17, 28}) {
            SCOPED_TRACE(std::to_string(points) + " points, 3D " + std::to_string(d3));
            TChartModel m = MonthOfMovements(points);
            m.Settings.SetValue("D3", d3);
            const std::vector<TRect> boxes = ChartMarkBoxes(m, 790, 520);
            // One mark per bar with a value: the income of every day but the fifth, no expenses.
            ASSERT_EQ(int(boxes.size()), points - 1);
            for (size_t i = 0; i < boxes.size(); ++i) {
                EXPECT_LE(std::abs(boxes[i].Bottom - boxes[0].Bottom), 1) << "mark " << i << " stands over its bar";
                if (i > 0) EXPECT_GE(boxes[i].Left, boxes[i - 1].Right - 1) << "marks " << i - 1 << " and " << i;
            }
            if (points == 17) picture::SaveGallery(*RenderChart(m, 790, 520), "chart-marks-month-3d" + std::to_string(d3));
        }
}

} // namespace
