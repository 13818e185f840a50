// The themed data grid against Qt's table view, on the offscreen platform, in one run: 20,000 records of
// 8 columns in a client dataset for the grid and the same texts in a standard item model for the view.
// Each pair runs the same user steps (one-row scrolls, page scrolls, a jump to the end, full repaints),
// with zebra rows off and on, and prints both times and their ratio (grid / view; the fastest of 5 rounds,
// the two sides taking turns).
// After each step both sides paint what the step left waiting. A zebra grid repaints every row when it
// scrolls (its stripes stay on the window's odd rows), where the view's stripes move with its rows.

#include <QAbstractItemView>
#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "face/face_theme.h"
#include "face/fcgrid.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kRows = 20000, kCols = 8;
int kRounds = 5;

double Timed(const std::function<void()>& prepare, const std::function<void()>& run) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

AnsiString Text(int r, int c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "R%05d C%d", r, c);
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TARVELIX_HOME", "/tmp/tarvelix-grid-bench", 1);
    QApplication app(argc, argv);
    InitFace();
    // GRID_BENCH_SIDE=grid or view times only that side (for profiling one of them); GRID_BENCH_ROUNDS sets
    // the rounds of each pair; GRID_BENCH_ZEBRA=0 or 1 runs only the pairs with zebra rows off or on.
    const char* sideEnv = std::getenv("GRID_BENCH_SIDE");
    const std::string side = sideEnv ? sideEnv : "";
    if (const char* r = std::getenv("GRID_BENCH_ROUNDS")) kRounds = std::max(1, std::atoi(r));
    // GRID_BENCH_PAIR=text runs only the pairs whose name holds the text.
    const char* pairEnv = std::getenv("GRID_BENCH_PAIR");
    const std::string only = pairEnv ? pairEnv : "";

    TComponent owner;
    auto* ds = new TClientDataSet(&owner);
    for (int c = 0; c < kCols; ++c)
        ds->FieldDefs().Add(("F" + std::to_string(c)).c_str(), ftString, 12);
    ds->CreateDataSet();
    ds->DisableControls();
    for (int r = 0; r < kRows; ++r) {
        ds->Append();
        for (int c = 0; c < kCols; ++c)
            ds->Fields(c)->SetAsString(Text(r, c));
        ds->Post();
    }
    ds->First();
    ds->EnableControls();
    auto* src = new TDataSource(&owner);
    src->SetDataSet(ds);
    TForm form(nullptr);
    form.SetBounds(0, 0, 820, 620);
    auto* grid = new TfcDbGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 800, 600);
    grid->SetOptions(grid->Options() & ~TfcGridOptions(goEditing));
    grid->SetDataSource(src);
    form.Show();
    app.processEvents();

    QStandardItemModel model(kRows, kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            model.setItem(r, c, new QStandardItem(QString::fromLatin1(Text(r, c).c_str())));
    QTableView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    app.processEvents();

    const int visible = std::max(1, grid->RowCount() - 1);
    // After each step both sides paint what the step left waiting, and nothing more.
    auto gridRepaint = [&] { grid->Update(); };
    auto viewRepaint = [&] { QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest); };
    auto viewGo = [&](int row) {
        view.setCurrentIndex(model.index(row, 0));
        viewRepaint();
    };

    struct Pair {
        const char* name;
        std::function<void()> gridPrep, gridRun, viewPrep, viewRun;
    };
    const Pair pairs[] = {
        {"one-row scrolls x400",
         [&] { ds->First(); gridRepaint(); },
         [&] { for (int i = 0; i < 400; ++i) { ds->Next(); gridRepaint(); } },
         [&] { viewGo(0); },
         [&] { for (int i = 1; i <= 400; ++i) viewGo(i); }},
        {"page scrolls x100",
         [&] { ds->First(); gridRepaint(); },
         [&] { for (int i = 0; i < 100; ++i) { ds->MoveBy(visible); gridRepaint(); } },
         [&] { viewGo(0); },
         [&] { for (int i = 1; i <= 100; ++i) viewGo(i * visible); }},
        {"jump to the end x20",
         [&] {},
         [&] { for (int i = 0; i < 20; ++i) { ds->First(); gridRepaint(); ds->Last(); gridRepaint(); } },
         [&] {},
         [&] { for (int i = 0; i < 20; ++i) { viewGo(0); viewGo(kRows - 1); } }},
        {"full repaints x100",
         [&] { ds->First(); },
         [&] { for (int i = 0; i < 100; ++i) grid->Repaint(); },
         [&] { viewGo(0); },
         [&] { for (int i = 0; i < 100; ++i) { view.viewport()->update(); view.viewport()->repaint(); } }},
    };
    std::printf("%-24s %-6s %12s %12s %8s\n", "pair", "zebra", "grid ms", "view ms", "ratio");
    const char* zebraEnv = std::getenv("GRID_BENCH_ZEBRA");
    for (int zebra = 0; zebra < 2; ++zebra) {
        if (zebraEnv && std::atoi(zebraEnv) != zebra) continue;
        grid->WZebra(zebra != 0);
        view.setAlternatingRowColors(zebra != 0);
        for (const Pair& p : pairs) {
            if (!only.empty() && std::string(p.name).find(only) == std::string::npos) continue;
            // The two sides take turns round by round, so that both meet the same load on a shared
            // machine; each keeps its fastest round.
            double g = side == "view" ? 0 : 1e30, v = side == "grid" ? 0 : 1e30;
            for (int r = 0; r < kRounds; ++r) {
                if (side != "view") g = std::min(g, Timed(p.gridPrep, p.gridRun));
                if (side != "grid") v = std::min(v, Timed(p.viewPrep, p.viewRun));
            }
            std::printf("%-24s %-6s %12.2f %12.2f %8.2f\n", p.name, zebra ? "on" : "off", g, v, g / std::max(v, 1e-6));
        }
    }
    DoneFace();
    return 0;
}
